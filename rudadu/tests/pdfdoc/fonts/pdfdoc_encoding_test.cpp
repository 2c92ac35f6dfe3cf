// The encoding and ToUnicode wrappers: the type of the named encodings, the differences of
// a Differences encoding against its base, the character collections of predefined CMaps
// by name and document version, embedded CMaps with their writing mode, collection,
// program and used CMap, ToUnicode streams with UseCMap bases, the ToUnicode entry of a
// font, NameIs and Finalize. The fonts of pdfdoc_encoding_fixtures.py are decoded through
// the wrappers and libdoc's CToUnicodeDecoder and compared with pdftotext and mutool, and
// their kinds with pdffonts.
#include <rudadu/pdfdoc/pdfdocencoding.h>

#include <rudadu/document/pdfdoc.h>
#include <rudadu/document/pdfpage.h>
#include <rudadu/font/pdfencoding.h>
#include <rudadu/font/pdffont.h>
#include <rudadu/syntax/pdffile.h>
#include <rudadu/syntax/pdfobject.h>
#include <rudadu/tables/pdftables.h>

#include <libdoc/doctexthelper.h>

#include <duzuru/core/ruvstream.h>

#include "document/pdfdoc_testutil.h"
#include "document/pdftrees_testutil.h"
#include "vorlex_test_env.h"
#include "vorlex_test_records.h"
#include "vorlex_test_tools.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

using vorlex_test::CLogCapture;

// Reads a stream from its start whatever its position was, and leaves it at the end. A null stream
// gives "(none)", so a comparison can tell it from a stream that is empty.
std::string Bytes(RUV::IBasicStream<unsigned char>* pStream)
{
    if (!pStream)
        return "(none)";
    std::string out;
    pStream->Reset();
    unsigned char buffer[4096];
    for (;;) {
        uint64_t const n = pStream->Read(buffer, sizeof buffer);
        // A count above the buffer size, such as a negative error value seen as unsigned, ends the
        // loop too; appending it would read past the buffer.
        if (n == 0 || n > sizeof buffer)
            break;
        out.append(reinterpret_cast<char const*>(buffer), static_cast<size_t>(n));
    }
    return out;
}

// An empty string may have no buffer, and std::string must not be built from a null pointer. The
// size is passed on, so bytes after an embedded zero are kept.
std::string Text(RUV::CBasicString<char> const& s)
{
    return std::string(s.data() ? s.data() : "", static_cast<size_t>(s.size()));
}

// A document over PDF objects given as text; the catalog names objects 4 on as /O4, /O5...
struct CObjectsFixture {
    // The handler is declared before the document that keeps its address, so it is still there
    // when the document is destroyed.
    vorlex_test::CRecordingHandler handler;
    PDF::CDocument document{&handler};

    explicit CObjectsFixture(std::vector<std::string> const& extra)
    {
        std::string keys;
        // For the first extra object this adds " /O4 4 0 R" to the catalog, for the second " /O5 5
        // 0 R". The numbering has to agree with the place OnePagePdf gives the extra objects.
        for (size_t i = 0; i < extra.size(); ++i)
            keys += " /O" + std::to_string(i + 4) + " " + std::to_string(i + 4) + " 0 R";
        // The counter gives every fixture of the process its own file name, so two fixtures alive
        // in one test do not share a file.
        static int n = 0;
        EXPECT_TRUE(pdftreetest::OpenBytes(document, "encoding" + std::to_string(n++) + ".pdf",
                                           pdfdoctest::OnePagePdf(keys, extra)));
    }
    // Takes the PDF object number, so the first entry of extra is Object(4). The object is reached
    // through the catalog key of the same number.
    PDF::CObjectPtr Object(int n) { return document.GetCatalog()->GetEntry(("O" + std::to_string(n)).c_str()); }
};

// Length counts only the bytes of data; the line break before endstream is not part of them. For
// "abc" the dictionary says 3. Callers pass dictionary entries without the enclosing brackets and
// without a Length of their own.
std::string StreamObject(std::string const& dict, std::string const& data)
{
    return "<< /Length " + std::to_string(data.size()) + " " + dict + " >>\nstream\n" + data + "\nendstream";
}

// Text in head lands before the codespace range, where CIDSystemInfo, CMapName and WMode belong,
// and body after it, for the mappings. The head has to define CMapName, since the closing line
// uses it to register the resource.
std::string CMapText(std::string const& head, std::string const& body)
{
    return "/CIDInit /ProcSet findresource begin 12 dict begin begincmap " + head +
           " 1 begincodespacerange <0000> <FFFF> endcodespacerange " + body +
           " endcmap CMapName currentdict /CMap defineresource pop end end";
}

// --- the wrappers a font's encoding model gets (as the resource container builds them)

RUV::CObjectPtr<DOC::ISimpleEncoding> WrapSimple(PDF::CEncoding* pModel)
{
    // Recurses through the base of a differences encoding. The models are only borrowed (the last
    // argument is false), as they belong to the font. A null model fails all the casts and gives
    // an empty pointer.
    if (auto* pDifferences = dynamic_cast<PDF::CDifferenceEncoding*>(pModel)) {
        RUV::CObjectPtr<DOC::ISimpleEncoding> pBase =
            WrapSimple(const_cast<PDF::CEncoding*>(pDifferences->GetBaseEncoding()));
        // Only a named base can serve as the wrapper's base. Over StandardEncoding, or over
        // another differences encoding, the cast gives null and the wrapper is built without a
        // base.
        auto* pPredefined = dynamic_cast<DOC::IPredefinedSimpleEncoding*>(pBase.get());
        return RUV::CObjectPtr<DOC::ISimpleEncoding>(
            new PDFDOC::CDifferenceEncoding(pPredefined, pModel, PDF::CObjectPtr(), false));
    }
    if (dynamic_cast<PDF::CWinAnsiEncoding*>(pModel) || dynamic_cast<PDF::CMacRomanEncoding*>(pModel) ||
        dynamic_cast<PDF::CMacExpertEncoding*>(pModel))
        return RUV::CObjectPtr<DOC::ISimpleEncoding>(
            new PDFDOC::CPredefinedSimpleEncoding(pModel, PDF::CObjectPtr(), false));
    // StandardEncoding ends here as well: it has no wrapper, and DecodeWithWrappers answers the
    // empty pointer by loading the standard encoding into the decoder.
    return RUV::CObjectPtr<DOC::ISimpleEncoding>();
}

// Follows the model and the PDF entry side by side. The entry matters only for embedded CMaps, so
// it may be null for a predefined one. The compliance is handed down because the supplement of
// some predefined CMaps depends on it.
RUV::CObjectPtr<DOC::ICmapEncoding> WrapCmap(PDF::CObjectPtr const& pEntry, PDF::CEncoding* pModel,
                                             TPDFCompliance compliance)
{
    if (dynamic_cast<PDF::CStandardCMapEncoding*>(pModel))
        return RUV::CObjectPtr<DOC::ICmapEncoding>(
            new PDFDOC::CStandardCmapEncoding(pModel, PDF::CObjectPtr(), compliance, false));
    if (auto* pEmbedded = dynamic_cast<PDF::CEmbeddedCMapEncoding*>(pModel)) {
        RUV::CObjectPtr<DOC::ICmapEncoding> pUsed;
        // The used CMap is wrapped first, as the wrapper of the CMap that uses it takes it in its
        // constructor. Without a base pUsed stays null.
        if (pEmbedded->GetBase())
            pUsed = WrapCmap(pEntry->GetEntry("UseCMap"), pEmbedded->GetBase(), compliance);
        return RUV::CObjectPtr<DOC::ICmapEncoding>(new PDFDOC::CCustomCmapEncoding(pUsed.get(), pModel, pEntry, false));
    }
    return RUV::CObjectPtr<DOC::ICmapEncoding>();
}

// Reads the collection from the first entry of DescendantFonts, because a Type 0 font dictionary
// itself has no CIDSystemInfo. All the entries on the way are expected to be there, as they are in
// the fixture fonts.
DOC::CCidSystemInfo DescendantInfo(PDF::CObjectPtr const& pFont)
{
    PDF::CObjectPtr const pInfo = pFont->GetEntry("DescendantFonts")->GetAt(0)->GetEntry("CIDSystemInfo");
    auto text = [&](char const* szKey) {
        PDF::CString const& s = pInfo->GetEntry(szKey)->GetStringValue();
        // PDF strings carry a length and need not end in a zero, so the text is copied by its
        // length before it is used as a C string.
        return std::string(reinterpret_cast<char const*>(s.GetData()), static_cast<size_t>(s.GetLength()));
    };
    DOC::CCidSystemInfo info;
    info.m_Registry = text("Registry").c_str();
    info.m_Ordering = text("Ordering").c_str();
    info.m_iSupplement = pInfo->GetEntry("Supplement")->GetIntegerValue();
    return info;
}

// The text of the codes in the font, loaded the way libdoc loads a font: its ToUnicode
// map first, else its CMap through the collections, else its simple encoding.
std::string DecodeWithWrappers(PDF::CDocument& document, PDF::CObjectPtr const& pFont, std::string const& codes)
{
    PDF::CFont* const pPdfFont = PDF::CFont::Create(&document, pFont);
    // ASSERT_NE cannot be used in a function that returns a value, so the failure is recorded here
    // and the next lines leave with an empty text.
    EXPECT_NE(pPdfFont, nullptr);
    if (!pPdfFont)
        return "";
    DOC::CToUnicodeDecoder decoder;
    vorlex_test::CRecordingHandler handler;
    if (RUV::CObjectPtr<PDFDOC::CToUnicode> pMap = PDFDOC::CToUnicode::FromFont(pFont)) {
        decoder.LoadToUnicode(pMap.get(), nullptr);
    } else if (pPdfFont->IsCID()) {
        // The compliance of the document itself is used, so the wrapper gives the supplement that
        // fits the version of the file being decoded.
        RUV::CObjectPtr<DOC::ICmapEncoding> const pEncoding =
            WrapCmap(pFont->GetEntry("Encoding"), pPdfFont->GetEncoding(), document.GetCompliance());
        EXPECT_TRUE(pEncoding);
        decoder.LoadCmapEncoding(pEncoding.get(), DescendantInfo(pFont), nullptr);
    } else {
        RUV::CObjectPtr<DOC::ISimpleEncoding> const pEncoding = WrapSimple(pPdfFont->GetEncoding());
        auto* pDifferences = dynamic_cast<DOC::IDifferenceEncoding*>(pEncoding.get());
        // The cast result is kept in a counted pointer of its own beside pEncoding, so the same
        // variable can later take the base returned by GetBase.
        RUV::CObjectPtr<DOC::IPredefinedSimpleEncoding> pPredefined(
            dynamic_cast<DOC::IPredefinedSimpleEncoding*>(pEncoding.get()));
        // A differences encoding is not a predefined one, so the cast above gave null for it; its
        // base then decides what lies underneath. If that is missing too, the standard encoding is
        // loaded.
        if (!pPredefined && pDifferences)
            pPredefined = pDifferences->GetBase();
        if (pPredefined)
            decoder.LoadPredefinedSimpleEncoding(pPredefined.get());
        else
            decoder.LoadStandardEncoding();
        // The differences go in after the base because they replace single codes of it. In the
        // other order the base would cover them again.
        if (pDifferences)
            decoder.LoadDifferences(pDifferences, 0);
    }
    RUV::CBasicString<unsigned short> text;
    // The slice takes the length explicitly: two-byte codes such as 0x0041 contain zero bytes that
    // would end a C string early.
    DOC::CToUnicodeDecoder::TSlice slice(reinterpret_cast<unsigned char const*>(codes.data()), codes.size());
    decoder.Decode(text, slice);
    return vorlex_test::Utf8(text.data());
}

// The tools lay out lines and pages in their own way, and pdftotext ends each page with a form
// feed. Dropping white space on both sides leaves only the decoded characters to compare.
std::string NoSpace(std::string const& s)
{
    std::string out;
    for (char c : s)
        if (c != ' ' && c != '\n' && c != '\f' && c != '\r' && c != '\t')
            out += c;
    return out;
}

// Two digits make one byte, so "0041" gives a zero byte and "A". An odd digit at the end is
// dropped. The input must be hexadecimal, as std::stoi throws otherwise.
std::string Unhex(std::string const& hex)
{
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return out;
}

// The fixture file, written once per run.
std::string const& FixturePath()
{
    // The static is initialized once, also when the script fails: the empty path is then
    // remembered and each test that needs the fixture skips without starting Python again.
    static std::string const path = [] {
        std::string const p = vorlex_test::NewScratchFolder("pdfdocencoding") + "/fixture.pdf";
        std::string const script = vorlex_test::SourceDir() + "/pdfdoc_encoding_fixtures.py";
        int status = 0;
        vorlex_test::RunCommand("/usr/bin/python3 " + vorlex_test::ShellQuote(script) + " " +
                                    vorlex_test::ShellQuote(p) + " 2>&1",
                                &status);
        return status == 0 ? p : std::string();
    }();
    return path;
}

struct CFixtureFile {
    vorlex_test::CRecordingHandler handler;
    PDF::CDocument document{&handler};
    // Set in the constructor body, after the document exists. The && keeps an empty path from
    // being opened, so bOpen is false both when the script failed and when the file could not be
    // read.
    bool bOpen = false;

    CFixtureFile() { bOpen = !FixturePath().empty() && pdftreetest::Open(document, FixturePath()); }
    // Pages are counted from 1, and the font of a page is found under the resource name F1.
    PDF::CObjectPtr Font(int nPage) { return document.GetPage(nPage).GetResources()->GetEntry("Font")->GetEntry("F1"); }
    // Takes the codes from the page itself, the first hexadecimal string shown with Tj, so the
    // wrappers decode the same bytes as the external tools. Without a match the test fails with
    // the content in its message, and an empty string comes back.
    std::string Codes(int nPage)
    {
        PDF::CByteStreamPtr const pContent = document.GetPage(nPage).GetContents()->GetDecodedStream();
        std::string const content = Bytes(pContent.get());
        std::smatch m;
        EXPECT_TRUE(std::regex_search(content, m, std::regex("<([0-9A-Fa-f]+)> Tj"))) << content;
        return Unhex(m[1]);
    }
};

// A macro and not a function, because GTEST_SKIP returns from the function it stands in; only
// inside the test body does that end the test. The do and while make it one statement that takes a
// semicolon.
#define SKIP_WITHOUT_FIXTURE(fx)                                                                 \
    do {                                                                                         \
        if (!(fx).bOpen)                                                                         \
            GTEST_SKIP() << "pikepdf under /usr/bin/python3 is needed for the encoding fixtures"; \
    } while (0)

// One font per page. The tests compare this number with the page count and with the rows parsed
// from the tool listings, so a change in the fixture script has to be followed here.
constexpr int kPages = 15;

} // namespace

// ---------------------------------------------------------------------------------------
// Named single-byte encodings

TEST(PdfDocEncoding, PredefinedTypeByModel)
{
    struct SCase {
        char const* szWhat;
        PDF::CEncoding* pModel;
        DOC::IPredefinedSimpleEncoding::TType type;
        // Only WinAnsi, MacRoman and MacExpert have a type of their own. Any other model, or none,
        // answers MacRoman and logs one error, so a caller always gets a usable type.
        int nErrors;
    };
    // The models are created in the table and each is handed to an owning wrapper in the loop, so
    // every row may be visited only once.
    SCase const cases[] = {
        {"WinAnsi", new PDF::CWinAnsiEncoding(), DOC::IPredefinedSimpleEncoding::eWinAnsiEncoding, 0},
        {"MacRoman", new PDF::CMacRomanEncoding(), DOC::IPredefinedSimpleEncoding::eMacRomanEncoding, 0},
        {"MacExpert", new PDF::CMacExpertEncoding(), DOC::IPredefinedSimpleEncoding::eMacExpertEncoding, 0},
        {"Standard", new PDF::CStandardEncoding(), DOC::IPredefinedSimpleEncoding::eMacRomanEncoding, 1},
        {"PDFDoc", new PDF::CPDFDocEncoding(), DOC::IPredefinedSimpleEncoding::eMacRomanEncoding, 1},
        {"none", nullptr, DOC::IPredefinedSimpleEncoding::eMacRomanEncoding, 1},
    };
    for (SCase const& c : cases) {
        // Started before the wrapper is built and anew for each row, so the count covers the
        // constructor as well as GetType, and no error carries over to the next row.
        CLogCapture log({"rudadu"});
        // Owned: the wrapper deletes the model (the leak check sees it).
        RUV::CObjectPtr<PDFDOC::CPredefinedSimpleEncoding> const p(
            new PDFDOC::CPredefinedSimpleEncoding(c.pModel, PDF::CObjectPtr(), true));
        EXPECT_EQ(p->GetType(), c.type) << c.szWhat;
        EXPECT_EQ(log.Count("invalid predefined simple encoding"), c.nErrors) << c.szWhat;
        EXPECT_FALSE(p->IsInline());
        p->Finalize(); // no object: nothing to write
    }
    // Borrowed: the model outlives the wrapper.
    auto const pModel = std::make_unique<PDF::CWinAnsiEncoding>();
    {
        // The inner block destroys the wrapper before the model's name is read below. If the
        // wrapper had deleted a borrowed model, that read would touch freed memory.
        RUV::CObjectPtr<PDFDOC::CPredefinedSimpleEncoding> const p(
            new PDFDOC::CPredefinedSimpleEncoding(pModel.get(), pdfdoctest::Name("WinAnsiEncoding"), false));
        EXPECT_EQ(p->GetModel(), pModel.get());
        EXPECT_TRUE(p->GetObject()->NameIs("WinAnsiEncoding"));
        p->Finalize(); // a direct name: nothing to write
    }
    EXPECT_STREQ(pModel->GetName(), "WinAnsiEncoding");
}

TEST(PdfDocEncoding, DifferencesOnlyWhereTheBaseDiffers)
{
    // Over WinAnsi, code 32 is set to its own name and 65 changed: only 65 is reported.
    PDF::CObjectPtr const pDict = pdfdoctest::Dict(
        {{"BaseEncoding", pdfdoctest::Name("WinAnsiEncoding")},
         {"Differences", pdfdoctest::Array({pdfdoctest::Int(32), pdfdoctest::Name("space"), pdfdoctest::Int(65),
                                            pdfdoctest::Name("Alpha")})}});
    RUV::CObjectPtr<DOC::IPredefinedSimpleEncoding> const pBase(
        new PDFDOC::CPredefinedSimpleEncoding(new PDF::CWinAnsiEncoding(), PDF::CObjectPtr(), true));
    RUV::CObjectPtr<PDFDOC::CDifferenceEncoding> const p(new PDFDOC::CDifferenceEncoding(
        pBase.get(), new PDF::CDifferenceEncoding(pDict, nullptr), pDict, true));
    // Starts with null pointers, so an entry that is still null afterwards is one the wrapper did
    // not report. Code 32 stays null, as its name "space" is what WinAnsi has there anyway.
    char const* names[256] = {};
    p->GetDifferences(names);
    int nSet = 0;
    for (int c = 0; c < 256; ++c)
        nSet += names[c] ? 1 : 0;
    EXPECT_EQ(nSet, 1);
    ASSERT_NE(names[65], nullptr);
    EXPECT_STREQ(names[65], "Alpha");
    EXPECT_EQ(p->GetBase().get(), pBase.get());
    // Entries the encoding keeps from the base are left as the caller set them.
    char const* sentinel = "keep";
    // Filled with a marker instead of null, to tell "left alone" from "set to null". The check of
    // entry 32 compares pointers, not text, so only the very same marker passes.
    char const* again[256];
    for (auto& n : again)
        n = sentinel;
    p->GetDifferences(again);
    EXPECT_EQ(again[32], sentinel);
    EXPECT_STREQ(again[65], "Alpha");
    // A null array is accepted and ignored.
    p->GetDifferences(nullptr);

    // Without BaseEncoding the model lies over StandardEncoding and is compared with it,
    // though it has no base wrapper.
    PDF::CObjectPtr const pOverStandard = pdfdoctest::Dict(
        {{"Differences", pdfdoctest::Array({pdfdoctest::Int(39), pdfdoctest::Name("quotesingle"),
                                            pdfdoctest::Name("parenleft")})}});
    // Codes 39 and 40 are listed. StandardEncoding has quoteright at 39, so quotesingle is
    // reported; it has parenleft at 40, so that name is not. The missing base wrapper does not
    // turn the comparison off.
    RUV::CObjectPtr<PDFDOC::CDifferenceEncoding> const pStandard(new PDFDOC::CDifferenceEncoding(
        nullptr, new PDF::CDifferenceEncoding(pOverStandard, nullptr), PDF::CObjectPtr(), true));
    char const* standard[256] = {};
    pStandard->GetDifferences(standard);
    EXPECT_FALSE(pStandard->GetBase());
    nSet = 0;
    for (int c = 0; c < 256; ++c)
        nSet += standard[c] ? 1 : 0;
    EXPECT_EQ(nSet, 1) << "code 40 is parenleft in StandardEncoding too";
    EXPECT_STREQ(standard[39], "quotesingle");
}

TEST(PdfDocEncoding, Type3DifferencesKeepTheNamesTheyList)
{
    // A Type 3 font without BaseEncoding: its copy is written without one, and readers
    // give such a font no glyph but those its Differences list, so 32 /space and 65 /A
    // (StandardEncoding's names there) are given too; 97 (not listed) is not.
    PDF::CObjectPtr const pDict = pdfdoctest::Dict(
        {{"Differences", pdfdoctest::Array({pdfdoctest::Int(32), pdfdoctest::Name("space"), pdfdoctest::Int(65),
                                            pdfdoctest::Name("A"), pdfdoctest::Name("g1")})}});
    struct SCase {
        bool bType3;
        char const* szExpected;
    };
    // The names run on from 65, so "g1" falls on 66, where StandardEncoding has B. As a simple
    // font only this one differs; as a Type 3 font all three listed codes are given.
    for (SCase const c : {SCase{false, "66 g1"}, SCase{true, "32 space 65 A 66 g1"}}) {
        SCOPED_TRACE(c.bType3 ? "Type 3" : "simple");
        // The pointer is kept for the IsListed questions, while the wrapper below takes over the
        // model and deletes it. IsListed tells what the dictionary names, not what the encoding
        // holds: 97 has a name from StandardEncoding but is not listed.
        auto* const pModel = new PDF::CDifferenceEncoding(pDict, nullptr);
        EXPECT_TRUE(pModel->IsListed(32));
        EXPECT_FALSE(pModel->IsListed(97));
        RUV::CObjectPtr<PDFDOC::CDifferenceEncoding> const p(
            new PDFDOC::CDifferenceEncoding(nullptr, pModel, PDF::CObjectPtr(), true));
        // Has to be set before GetDifferences, whose answer depends on it.
        if (c.bType3)
            p->SetType3();
        char const* names[256] = {};
        p->GetDifferences(names);
        std::string given;
        // Joins code and name in rising order of codes, such as "65 A 66 g1", so one comparison
        // checks which codes are set, their names and that there are no others.
        for (int code = 0; code < 256; ++code)
            if (names[code])
                given += (given.empty() ? "" : " ") + std::to_string(code) + " " + names[code];
        EXPECT_EQ(given, c.szExpected);
    }

    // Over a named base that is written as BaseEncoding, only what differs from it.
    PDF::CObjectPtr const pOverWinAnsi = pdfdoctest::Dict(
        {{"BaseEncoding", pdfdoctest::Name("WinAnsiEncoding")},
         {"Differences", pdfdoctest::Array({pdfdoctest::Int(32), pdfdoctest::Name("space"), pdfdoctest::Name("g1")})}});
    RUV::CObjectPtr<DOC::IPredefinedSimpleEncoding> const pBase(
        new PDFDOC::CPredefinedSimpleEncoding(new PDF::CWinAnsiEncoding(), PDF::CObjectPtr(), true));
    RUV::CObjectPtr<PDFDOC::CDifferenceEncoding> const pOver(new PDFDOC::CDifferenceEncoding(
        pBase.get(), new PDF::CDifferenceEncoding(pOverWinAnsi, nullptr), pOverWinAnsi, true));
    // Even for a Type 3 font a base wrapper brings the plain comparison back: 32 is listed, but
    // equals WinAnsi and stays null, while 33 changes from exclam to "g1".
    pOver->SetType3();
    char const* over[256] = {};
    pOver->GetDifferences(over);
    EXPECT_EQ(over[32], nullptr);
    ASSERT_NE(over[33], nullptr);
    EXPECT_STREQ(over[33], "g1");

    // A nested base dictionary's listed codes count as listed: its names reach the copy.
    PDF::CObjectPtr const pNested = pdfdoctest::Dict(
        {{"BaseEncoding",
          pdfdoctest::Dict({{"Differences", pdfdoctest::Array({pdfdoctest::Int(66), pdfdoctest::Name("B")})}})},
         {"Differences", pdfdoctest::Array({pdfdoctest::Int(67), pdfdoctest::Name("g2")})}});
    // The outer list has only 67 and the nested base only 66. Both have to count as listed,
    // because a base that is itself a dictionary gets no base wrapper, and the name "B" would
    // otherwise be lost with it. Code 65 is in neither list and stays null.
    auto* const pNestedModel = new PDF::CDifferenceEncoding(pNested, nullptr);
    EXPECT_TRUE(pNestedModel->IsListed(66));
    EXPECT_TRUE(pNestedModel->IsListed(67));
    RUV::CObjectPtr<PDFDOC::CDifferenceEncoding> const pOverNested(
        new PDFDOC::CDifferenceEncoding(nullptr, pNestedModel, PDF::CObjectPtr(), true));
    pOverNested->SetType3();
    char const* nested[256] = {};
    pOverNested->GetDifferences(nested);
    ASSERT_NE(nested[66], nullptr);
    EXPECT_STREQ(nested[66], "B");
    ASSERT_NE(nested[67], nullptr);
    EXPECT_STREQ(nested[67], "g2");
    EXPECT_EQ(nested[65], nullptr);
}

TEST(PdfDocEncoding, DifferencesWithoutBaseModelGiveAllNames)
{
    // The cast picks the constructor that takes the name of a base encoding; a bare nullptr would
    // not say which overload is meant. With a null name there is no base model to compare with, so
    // every entry is handed on.
    auto* pModel = new PDF::CDifferenceEncoding(static_cast<char const*>(nullptr));
    pModel->AddCode(65, "A");
    pModel->AddCode(66, "");
    // Finish closes the list after the last AddCode, before the model is given to the wrapper and
    // read.
    pModel->Finish();
    RUV::CObjectPtr<PDFDOC::CDifferenceEncoding> const p(
        new PDFDOC::CDifferenceEncoding(nullptr, pModel, PDF::CObjectPtr(), true));
    char const* names[256] = {};
    p->GetDifferences(names);
    // EXPECT_EQ on char pointers compares addresses: the wrapper hands out the model's own strings
    // and makes no copies. The names are therefore valid only as long as the model lives.
    for (int c = 0; c < 256; ++c)
        EXPECT_EQ(names[c], pModel->GetEncoding()[c]) << c;
    EXPECT_STREQ(names[65], "A");
    // An empty name is an entry like any other and is not turned into null.
    EXPECT_STREQ(names[66], "");

    // A model that is no single-byte encoding has no names to give: nothing is touched.
    RUV::CObjectPtr<PDFDOC::CDifferenceEncoding> const pCMap(new PDFDOC::CDifferenceEncoding(
        nullptr, PDF::CStandardCMapEncoding::Create("Identity-H"), PDF::CObjectPtr(), true));
    char const* untouched[256] = {};
    pCMap->GetDifferences(untouched);
    for (auto const* sz : untouched)
        EXPECT_EQ(sz, nullptr);
    // No model and nothing owned: the call returns without touching the array, which is still all
    // null from the check above.
    RUV::CObjectPtr<PDFDOC::CDifferenceEncoding> const pNone(
        new PDFDOC::CDifferenceEncoding(nullptr, nullptr, PDF::CObjectPtr(), false));
    pNone->GetDifferences(untouched);
    EXPECT_EQ(untouched[0], nullptr);
}

namespace {
// Counts the questions for its name.
class CCountingEncoding : public PDF::CWinAnsiEncoding {
public:
    char const* GetName() const override
    {
        ++m_nAsked;
        return PDF::CWinAnsiEncoding::GetName();
    }
    // Mutable because GetName is const in the base class and the override has to count its calls.
    mutable int m_nAsked = 0;
};
} // namespace

TEST(PdfDocEncoding, NameIsComparesBytes)
{
    CCountingEncoding model;
    EXPECT_FALSE(model.NameIs(nullptr));
    // A null argument is answered before the model is asked for its name, so the counter is still
    // 0.
    EXPECT_EQ(model.m_nAsked, 0);
    EXPECT_TRUE(model.NameIs("WinAnsiEncoding"));
    EXPECT_FALSE(model.NameIs("winansiencoding"));
    EXPECT_FALSE(model.NameIs("WinAnsiEncodin"));
    EXPECT_FALSE(model.NameIs(""));
    // One question for each of the four calls with a text. The comparison is exact: another case,
    // a missing last letter and the empty string all fail.
    EXPECT_EQ(model.m_nAsked, 4);
    // A CMap model without a name of its own.
    PDF::CEmbeddedCMapEncoding embedded{PDF::CObjectPtr()};
    EXPECT_TRUE(embedded.NameIs("Unknown"));
}

// ---------------------------------------------------------------------------------------
// Predefined CMaps

TEST(PdfDocEncoding, StandardCmapCollectionsByNameAndVersion)
{
    struct SCase {
        char const* szName;
        // The supplement of the UCS-2 CMaps grows with the version: UniJIS-UCS2-H gives 2 under
        // PDF 1.3 and 4 under 1.4. PDF/A-1b counts like 1.4, and an unknown version like the old
        // ones. UniGB-UTF16-H gives 4 even under 1.3.
        TPDFCompliance compliance;
        char const* szOrdering;
        int nSupplement;
    };
    SCase const cases[] = {
        {"UniJIS-UCS2-H", ePDF13, "Japan1", 2},   {"UniJIS-UCS2-H", ePDF14, "Japan1", 4},
        {"UniJIS-UCS2-HW-V", ePDFUnk, "Japan1", 2}, {"UniJIS-UCS2-V", ePDFA1b, "Japan1", 4},
        {"UniGB-UCS2-H", ePDF13, "GB1", 2},       {"UniGB-UCS2-V", ePDF17, "GB1", 4},
        {"UniCNS-UCS2-H", ePDF12, "CNS1", 0},     {"UniCNS-UCS2-V", ePDF14, "CNS1", 3},
        {"Identity-H", ePDF13, "Identity", 0},    {"Identity-V", ePDF17, "Identity", 0},
        {"GBpc-EUC-V", ePDF17, "GB1", 0},         {"GBKp-EUC-H", ePDF17, "GB1", 2},
        {"GBK2K-V", ePDF13, "GB1", 4},            {"UniGB-UTF16-H", ePDF13, "GB1", 4},
        {"ETenms-B5-V", ePDF17, "CNS1", 0},       {"CNS-EUC-H", ePDF17, "CNS1", 0},
        {"HKscs-B5-V", ePDF17, "CNS1", 3},        {"UniCNS-UTF16-V", ePDF13, "CNS1", 4},
        {"H", ePDF17, "Japan1", 1},               {"V", ePDF13, "Japan1", 1},
        {"83pv-RKSJ-H", ePDF17, "Japan1", 1},     {"90msp-RKSJ-V", ePDF17, "Japan1", 2},
        {"Ext-RKSJ-H", ePDF13, "Japan1", 2},      {"UniJIS-UTF16-V", ePDF13, "Japan1", 5},
        {"KSCpc-EUC-H", ePDF17, "Korea1", 0},     {"KSCms-UHC-HW-V", ePDF17, "Korea1", 1},
        {"UniKS-UCS2-H", ePDF13, "Korea1", 1},    {"UniKS-UTF16-V", ePDF17, "Korea1", 2},
    };
    for (SCase const& c : cases) {
        // Create looks the name up among the predefined CMaps; the ASSERT stops the test before a
        // null model reaches the wrapper, which would then answer "Unknown". The wrapper owns the
        // model (last argument true).
        PDF::CStandardCMapEncoding* pModel = PDF::CStandardCMapEncoding::Create(c.szName);
        ASSERT_NE(pModel, nullptr) << c.szName;
        CLogCapture log({"rudadu"});
        RUV::CObjectPtr<PDFDOC::CStandardCmapEncoding> const p(
            new PDFDOC::CStandardCmapEncoding(pModel, PDF::CObjectPtr(), c.compliance, true));
        RUV::CBasicString<char> name;
        p->GetName(name);
        EXPECT_EQ(Text(name), c.szName);
        DOC::CCidSystemInfo info;
        p->GetCidSystemInfo(info);
        EXPECT_EQ(Text(info.m_Registry), "Adobe") << c.szName;
        EXPECT_EQ(Text(info.m_Ordering), c.szOrdering) << c.szName;
        EXPECT_EQ(info.m_iSupplement, c.nSupplement) << c.szName << " at " << std::hex << c.compliance;
        EXPECT_EQ(log.Count("Invalid standard CMap encoding"), 0) << c.szName;
    }
}

TEST(PdfDocEncoding, StandardCmapOfNoGroupIsUnknown)
{
    // Predefined CMaps the table has but no group names, and no model at all.
    for (char const* szName : {"ETHK-B5-H", "GBT-EUC-V", "HKm471-B5-H", static_cast<char const*>(nullptr)}) {
        // The null name stands for a wrapper without a model. It takes the same way as a CMap
        // outside the known groups and ends with the same collection and the same single error.
        PDF::CEncoding* const pModel = szName ? PDF::CStandardCMapEncoding::Create(szName) : nullptr;
        if (szName) {
            ASSERT_NE(pModel, nullptr) << szName;
        }
        CLogCapture log({"rudadu"});
        RUV::CObjectPtr<PDFDOC::CStandardCmapEncoding> const p(
            new PDFDOC::CStandardCmapEncoding(pModel, PDF::CObjectPtr(), ePDF17, true));
        DOC::CCidSystemInfo info;
        // Preset to a value that is not the expected one, so the 0 checked below must have been
        // written by the call.
        info.m_iSupplement = 7;
        p->GetCidSystemInfo(info);
        EXPECT_EQ(Text(info.m_Registry), "Unknown");
        EXPECT_EQ(Text(info.m_Ordering), "Unknown");
        EXPECT_EQ(info.m_iSupplement, 0);
        EXPECT_EQ(log.Count("Invalid standard CMap encoding"), 1) << (szName ? szName : "(none)");
        EXPECT_EQ(log.Messages().size(), 1u);
        RUV::CBasicString<char> name;
        p->GetName(name);
        // Only the collection is unknown; the CMap still answers its own name. Without a model the
        // name is empty.
        EXPECT_EQ(Text(name), szName ? szName : "");
    }
    // A predefined model that holds no record answers the name Unknown.
    PDF::CStandardCMap const* none[] = {nullptr};
    // An array of one null record: the model exists, but has nothing to take a name from. This
    // differs from the missing model above, whose name is empty.
    RUV::CObjectPtr<PDFDOC::CStandardCmapEncoding> const pEmpty(new PDFDOC::CStandardCmapEncoding(
        new PDF::CStandardCMapEncoding(none, 1), PDF::CObjectPtr(), ePDF14, true));
    RUV::CBasicString<char> name;
    pEmpty->GetName(name);
    EXPECT_EQ(Text(name), "Unknown");
    EXPECT_EQ(pEmpty->GetCompliance(), ePDF14);
}

// ---------------------------------------------------------------------------------------
// Embedded CMaps

TEST(PdfDocEncoding, EmbeddedCmapWritingModeCollectionProgramAndBase)
{
    // This program carries a collection, a name and writing mode 1 itself. The dictionary of
    // object 4 has no WMode, so its vertical mode can only come from here.
    std::string const vertical =
        CMapText("/CIDSystemInfo << /Registry (Adobe) /Ordering (Japan1) /Supplement 2 >> def /CMapName /V-Test def "
                 "/WMode 1 def",
                 "1 begincidrange <0041> <005A> 34 endcidrange");
    // Only the name is in this program. Objects 5, 6 and 7 share it, so what differs between them
    // comes from their dictionaries. Object 7 has no CMapName there and still answers "H-Test",
    // taken from the program.
    std::string const horizontal = CMapText("/CMapName /H-Test def", "1 begincidrange <0041> <005A> 34 endcidrange");
    CObjectsFixture fx({
        // The program's collection wins over the dictionary's.
        StreamObject("/Type /CMap /CMapName /V-Test /UseCMap /UniJIS-UCS2-V /CIDSystemInfo << /Registry (Other) "
                     "/Ordering (Korea1) /Supplement 1 >>",
                     vertical),
        StreamObject("/Type /CMap /CMapName /H-Test", horizontal),
        // The writing mode stands only in the dictionary.
        StreamObject("/Type /CMap /CMapName /H-Test /WMode 1", horizontal),
        // So does the collection.
        StreamObject("/Type /CMap /CIDSystemInfo << /Registry (Adobe) /Ordering (GB1) /Supplement 4 >>", horizontal),
    });
    struct SCase {
        int nObject;
        DOC::TWritingMode mode;
        char const* szName;
        char const* szRegistry;
        char const* szOrdering;
        int nSupplement;
        // Points to the string the stream was built from, to check that GetCMap returns the whole
        // program unchanged.
        std::string const* pProgram;
    };
    SCase const cases[] = {
        {4, DOC::eWritingVertical, "V-Test", "Adobe", "Japan1", 2, &vertical},
        {5, DOC::eWritingHorizontal, "H-Test", "", "Identity", 0, &horizontal},
        {6, DOC::eWritingVertical, "H-Test", "", "Identity", 0, &horizontal},
        {7, DOC::eWritingHorizontal, "H-Test", "Adobe", "GB1", 4, &horizontal},
    };
    for (SCase const& c : cases) {
        PDF::CObjectPtr const pStream = fx.Object(c.nObject);
        ASSERT_TRUE(pStream->IsStream());
        auto* pModel = new PDF::CEmbeddedCMapEncoding(pStream);
        RUV::CObjectPtr<DOC::ICmapEncoding> pUsed;
        // Only object 4 has a UseCMap entry, so only there is a base wrapped; for the others pUsed
        // stays null and GetBase has to return null as well.
        if (pModel->GetBase())
            pUsed = WrapCmap(pStream->GetEntry("UseCMap"), pModel->GetBase(), ePDF17);
        RUV::CObjectPtr<PDFDOC::CCustomCmapEncoding> const p(
            new PDFDOC::CCustomCmapEncoding(pUsed.get(), pModel, pStream, true));
        EXPECT_EQ(p->GetWritingMode(), c.mode) << c.nObject;
        RUV::CBasicString<char> name;
        p->GetName(name);
        EXPECT_EQ(Text(name), c.szName);
        DOC::CCidSystemInfo info;
        p->GetCidSystemInfo(info);
        EXPECT_EQ(Text(info.m_Registry), c.szRegistry) << c.nObject;
        EXPECT_EQ(Text(info.m_Ordering), c.szOrdering) << c.nObject;
        EXPECT_EQ(info.m_iSupplement, c.nSupplement) << c.nObject;
        RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> const pProgram = p->GetCMap();
        EXPECT_EQ(Bytes(pProgram.get()), *c.pProgram);
        // Compares addresses: the wrapper gives back the very base it was built with, or null.
        EXPECT_EQ(p->GetBase().get(), pUsed.get());
    }
    // The used CMap of the first is the predefined UniJIS-UCS2-V.
    auto* pModel = new PDF::CEmbeddedCMapEncoding(fx.Object(4));
    // The entry can be null here, since the base is predefined and WrapCmap reads the entry only
    // for embedded CMaps. Under PDF 1.3 the collection of UniJIS-UCS2-V has supplement 2, as
    // checked at the end; the loop above wrapped it for 1.7.
    RUV::CObjectPtr<DOC::ICmapEncoding> const pUsed = WrapCmap(PDF::CObjectPtr(), pModel->GetBase(), ePDF13);
    // The wrapper takes over the model, so its base has to be wrapped before, while pModel is
    // still the test's own.
    RUV::CObjectPtr<PDFDOC::CCustomCmapEncoding> const p(
        new PDFDOC::CCustomCmapEncoding(pUsed.get(), pModel, fx.Object(4), true));
    RUV::CObjectPtr<DOC::ICmapEncoding> const pBase = p->GetBase();
    ASSERT_TRUE(dynamic_cast<DOC::IStandardCmapEncoding*>(pBase.get()));
    RUV::CBasicString<char> name;
    pBase->GetName(name);
    EXPECT_EQ(Text(name), "UniJIS-UCS2-V");
    DOC::CCidSystemInfo info;
    pBase->GetCidSystemInfo(info);
    EXPECT_EQ(Text(info.m_Ordering), "Japan1");
    EXPECT_EQ(info.m_iSupplement, 2);
}

TEST(PdfDocEncoding, EmbeddedCmapWithoutStreamOrOfAnotherKind)
{
    // A model of another kind leaves the collection as it was; without an object there is
    // no program, and the writing mode is the model's.
    RUV::CObjectPtr<PDFDOC::CCustomCmapEncoding> const p(new PDFDOC::CCustomCmapEncoding(
        nullptr, PDF::CStandardCMapEncoding::Create("Identity-V"), PDF::CObjectPtr(), true));
    DOC::CCidSystemInfo info;
    // The three values are arbitrary markers. They must come through unchanged, which shows that
    // the call wrote nothing at all and did not reset the structure.
    info.m_Registry = "R";
    info.m_Ordering = "O";
    info.m_iSupplement = 9;
    p->GetCidSystemInfo(info);
    EXPECT_EQ(Text(info.m_Registry), "R");
    EXPECT_EQ(Text(info.m_Ordering), "O");
    EXPECT_EQ(info.m_iSupplement, 9);
    EXPECT_FALSE(p->GetCMap());
    EXPECT_FALSE(p->GetBase());
    // The vertical mode comes from the model, Identity-V, as there is no dictionary that could
    // hold a WMode.
    EXPECT_EQ(p->GetWritingMode(), DOC::eWritingVertical);
    p->Finalize();

    // No model, and an object that is not a stream: the name is empty, the writing mode falls back
    // to horizontal, and the collection in info still holds the markers from above.
    RUV::CObjectPtr<PDFDOC::CCustomCmapEncoding> const pNone(
        new PDFDOC::CCustomCmapEncoding(nullptr, nullptr, pdfdoctest::Name("X"), false));
    RUV::CBasicString<char> name;
    pNone->GetName(name);
    EXPECT_EQ(Text(name), "");
    EXPECT_EQ(pNone->GetWritingMode(), DOC::eWritingHorizontal);
    EXPECT_FALSE(pNone->GetCMap()) << "a name has no stream data";
    pNone->GetCidSystemInfo(info);
    EXPECT_EQ(Text(info.m_Registry), "R");
}

// ---------------------------------------------------------------------------------------
// ToUnicode maps

TEST(PdfDocEncoding, ToUnicodeBasesByUseCMap)
{
    // The two maps cover different codes: this one turns "A" (0x41) into "B", the next "C" (0x43)
    // into "D". A decoded "D" thus proves that the base was read.
    std::string const used = "1 begincodespacerange <00> <FF> endcodespacerange 1 beginbfchar <41> <0042> endbfchar";
    std::string const base = "1 begincodespacerange <00> <FF> endcodespacerange 1 beginbfchar <43> <0044> endbfchar";
    CObjectsFixture fx({
        StreamObject("/UseCMap 5 0 R", used),
        StreamObject("", base),
        StreamObject("/UseCMap /UniJIS-UCS2-H", used),
        StreamObject("/UseCMap 7 0 R", used), // itself
    });
    RUV::CObjectPtr<PDFDOC::CToUnicode> const p(new PDFDOC::CToUnicode(fx.Object(4)));
    EXPECT_EQ(Bytes(p->GetCMap().get()), used);
    RUV::CObjectPtr<DOC::IToUnicode> const pBase = p->GetBase();
    ASSERT_TRUE(pBase);
    EXPECT_EQ(Bytes(pBase->GetCMap().get()), base);
    EXPECT_FALSE(pBase->GetBase());
    // pBase is still held, so a second wrapper cannot reuse its address; different pointers really
    // mean different objects. Callers should not compare bases by pointer.
    EXPECT_NE(p->GetBase().get(), pBase.get()) << "a new wrapper on every call";

    // A predefined name as the base: a wrapper without stream data.
    RUV::CObjectPtr<PDFDOC::CToUnicode> const pNamed(new PDFDOC::CToUnicode(fx.Object(6)));
    RUV::CObjectPtr<DOC::IToUnicode> const pNameBase = pNamed->GetBase();
    ASSERT_TRUE(pNameBase);
    // A CMap name has no program to return, and the chain of bases ends here.
    EXPECT_FALSE(pNameBase->GetCMap());
    EXPECT_FALSE(pNameBase->GetBase());

    // Without a stream: nothing.
    RUV::CObjectPtr<PDFDOC::CToUnicode> const pEmpty(new PDFDOC::CToUnicode(PDF::CObjectPtr()));
    EXPECT_FALSE(pEmpty->GetCMap());
    EXPECT_FALSE(pEmpty->GetBase());
    pEmpty->Finalize();

    // The decoder follows the bases, the used map winning, and ends on a map that uses
    // itself.
    auto decode = [](DOC::IToUnicode* pMap) {
        // Decodes the two codes 0x41 and 0x43 with a decoder of its own for each map, so nothing
        // loaded for the first map can help the second.
        DOC::CToUnicodeDecoder decoder;
        decoder.LoadToUnicode(pMap, nullptr);
        RUV::CBasicString<unsigned short> text;
        DOC::CToUnicodeDecoder::TSlice codes(reinterpret_cast<unsigned char const*>("AC"), 2);
        decoder.Decode(text, codes);
        return vorlex_test::Utf8(text.data());
    };
    // "A" is found in the map itself and "C" only in its base, so "BD" needs both.
    EXPECT_EQ(decode(p.get()), "BD");
    RUV::CObjectPtr<PDFDOC::CToUnicode> const pLoop(new PDFDOC::CToUnicode(fx.Object(7)));
    // Object 7 names itself as its base, so "C" is mapped nowhere and becomes U+FFFD, the bytes EF
    // BF BD. That the call returns at all shows that the loop is cut.
    EXPECT_EQ(decode(pLoop.get()), "B\xEF\xBF\xBD");
}

TEST(PdfDocEncoding, ToUnicodeOfAFontEntry)
{
    CObjectsFixture fx({StreamObject("", "1 beginbfchar <41> <0042> endbfchar")});
    struct SCase {
        char const* szWhat;
        PDF::CObjectPtr pFont;
        bool bMap;
        int nTodo;
    };
    // FromFont gives a map only when the entry is a stream. A missing entry, a null font and a
    // font object that is no dictionary give an empty pointer without a message.
    SCase const cases[] = {
        {"stream", pdfdoctest::Dict({{"ToUnicode", fx.Object(4)}}), true, 0},
        {"name", pdfdoctest::Dict({{"ToUnicode", pdfdoctest::Name("Identity-H")}}), false, 1},
        {"integer", pdfdoctest::Dict({{"ToUnicode", pdfdoctest::Int(3)}}), false, 0},
        {"missing", pdfdoctest::Dict({}), false, 0},
        {"no dictionary", PDF::CObjectPtr(), false, 0},
        {"a name for a font", pdfdoctest::Name("F1"), false, 0},
    };
    for (SCase const& c : cases) {
        CLogCapture log({"rudadu"});
        RUV::CObjectPtr<PDFDOC::CToUnicode> const p = PDFDOC::CToUnicode::FromFont(c.pFont);
        EXPECT_EQ(static_cast<bool>(p), c.bMap) << c.szWhat;
        EXPECT_EQ(log.Count("TODO: Predefined ToUnicode entry not yet supported."), c.nTodo) << c.szWhat;
        // The total is compared too, so a message with any other text fails the row.
        EXPECT_EQ(static_cast<int>(log.Messages().size()), c.nTodo) << c.szWhat;
        if (p) {
            // The wrapper holds the stream object of the document itself and not a copy, so
            // Finalize later writes that object.
            EXPECT_EQ(p->GetObject().get(), fx.Object(4).get());
        }
    }
}

TEST(PdfDocEncoding, FinalizeWritesTheHeldObject)
{
    vorlex_test::CRecordingHandler handler;
    PDF::CDocument document(&handler);
    PDF::CByteStreamPtr const pOutput(new RUV::CMemoryStream());
    ASSERT_TRUE(document.Create(pOutput, PDF::CTextString(), PDF::CTextString(), -1, 0, nullptr, nullptr,
                                PDF::CString(), false));
    // The document is built in memory because both objects must be new and not yet stored; objects
    // read from an existing file already have a place in it.
    PDF::CObjectPtr const pStream = document.GetFile()->CreateObject(0, 0, PDF::eObjStmCategoryNone);
    std::string const program = "1 beginbfchar <41> <0042> endbfchar";
    RUV::CObjectPtr<RUV::CMemoryStream> const pData(new RUV::CMemoryStream(program.data(), program.size()));
    ASSERT_TRUE(pStream->Encode(pData.get(), nullptr, PDF::CObjectPtr()));
    PDF::CObjectPtr const pDict = document.GetFile()->CreateObject(0, 0, PDF::eObjStmCategoryNone);
    pDict->SetValueObject(pdfdoctest::Dict({{"Type", pdfdoctest::Name("Encoding")}}));
    // A stored object has its place in the file (the bytes wait in the writer's buffer).
    auto written = [&](PDF::CObjectPtr const& p) { return p->Tell() >= 0; };
    // Checked first, or the test could not tell a write by Finalize from one that happened while
    // the object was filled.
    ASSERT_FALSE(written(pStream));
    RUV::CObjectPtr<PDFDOC::CToUnicode> const pMap(new PDFDOC::CToUnicode(pStream));
    pMap->Finalize();
    EXPECT_TRUE(written(pStream));
    ASSERT_FALSE(written(pDict));
    RUV::CObjectPtr<PDFDOC::CDifferenceEncoding> const pEncoding(
        new PDFDOC::CDifferenceEncoding(nullptr, new PDF::CDifferenceEncoding("WinAnsiEncoding"), pDict, true));
    // The wrapper writes the object it was given, pDict, and not the model, which here comes from
    // a name and has no object.
    pEncoding->Finalize();
    EXPECT_TRUE(written(pDict));
    // Close has to come before the bytes are read, because it empties the writer's buffer into
    // pOutput.
    EXPECT_TRUE(document.Close());
    std::string const bytes = pdfdoctest::Bytes(pOutput.get());
    EXPECT_NE(bytes.find(std::to_string(pStream->GetObjNumber()) + " 0 obj"), std::string::npos);
}

// ---------------------------------------------------------------------------------------
// The fixture fonts against the peers

TEST(PdfDocEncodingPeers, TextThroughTheWrappersMatchesPdftotextAndMutool)
{
    CFixtureFile fx;
    SKIP_WITHOUT_FIXTURE(fx);
    bool const bPdftotext = vorlex_test::HaveTool("pdftotext");
    bool const bMutool = vorlex_test::HaveTool("mutool");
    // One of the two tools is enough; the test is skipped only when both are missing, and each
    // comparison below asks for its own tool.
    if (!bPdftotext && !bMutool)
        GTEST_SKIP() << "neither pdftotext nor mutool is installed";
    // Stops the test if the file has another number of pages, before the loop asks for pages that
    // do not exist.
    ASSERT_EQ(fx.document.GetPageCount(), kPages);
    std::string const file = vorlex_test::ShellQuote(FixturePath());
    for (int nPage = 1; nPage <= kPages; ++nPage) {
        std::string const ours = NoSpace(DecodeWithWrappers(fx.document, fx.Font(nPage), fx.Codes(nPage)));
        // Without this check a page on which both sides decode nothing would pass as equal.
        EXPECT_FALSE(ours.empty()) << nPage;
        std::string const n = std::to_string(nPage);
        // pdftotext does not follow the UseCMap entry of a ToUnicode stream (page 7).
        if (bPdftotext && nPage != 7) {
            std::string const peer =
                NoSpace(vorlex_test::RunCommand("pdftotext -q -raw -f " + n + " -l " + n + " " + file + " - 2>/dev/null"));
            EXPECT_EQ(ours, peer) << "page " << nPage << " against pdftotext";
        }
        if (bMutool) {
            std::string const peer =
                NoSpace(vorlex_test::RunCommand("mutool draw -q -F txt -o - " + file + " " + n + " 2>/dev/null"));
            EXPECT_EQ(ours, peer) << "page " << nPage << " against mutool";
        }
    }
}

TEST(PdfDocEncodingPeers, KindsNamesAndToUnicodeMatchPdffonts)
{
    CFixtureFile fx;
    SKIP_WITHOUT_FIXTURE(fx);
    if (!vorlex_test::HaveTool("pdffonts"))
        GTEST_SKIP() << "pdffonts is not installed";
    std::string const listing =
        vorlex_test::RunCommand("pdffonts " + vorlex_test::ShellQuote(FixturePath()) + " 2>/dev/null");
    // name type... encoding emb sub uni object: the last five columns by object number.
    std::map<int, std::pair<std::string, std::string>> byObject;
    // Matched from the end of the line, because font names and types may contain spaces while the
    // last columns do not. Group 1 is the encoding, group 4 the uni column and group 5 the object
    // number. Header lines have no such ending and drop out.
    std::regex const row("(\\S+)\\s+(yes|no)\\s+(yes|no)\\s+(yes|no)\\s+(\\d+)\\s+0\\s*$");
    std::istringstream lines(listing);
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        if (std::regex_search(line, m, row))
            byObject[std::stoi(m[5])] = {m[1], m[4]};
    }
    // Fails with the whole listing when a row was not recognized or two pages share a font object,
    // since the map has one entry per object number.
    ASSERT_EQ(byObject.size(), static_cast<size_t>(kPages)) << listing;
    for (int nPage = 1; nPage <= kPages; ++nPage) {
        PDF::CObjectPtr const pFont = fx.Font(nPage);
        auto const it = byObject.find(pFont->GetObjNumber());
        ASSERT_NE(it, byObject.end()) << nPage;
        std::string const& encoding = it->second.first;
        // The uni column says whether the font has a ToUnicode map, which has to agree with
        // whether FromFont finds one.
        EXPECT_EQ(static_cast<bool>(PDFDOC::CToUnicode::FromFont(pFont)), it->second.second == "yes") << nPage;
        PDF::CFont* const pPdfFont = PDF::CFont::Create(&fx.document, pFont);
        ASSERT_NE(pPdfFont, nullptr);
        std::string ours;
        if (pPdfFont->IsCID()) {
            RUV::CObjectPtr<DOC::ICmapEncoding> const p =
                WrapCmap(pFont->GetEntry("Encoding"), pPdfFont->GetEncoding(), fx.document.GetCompliance());
            RUV::CBasicString<char> name;
            p->GetName(name);
            // pdffonts shows an embedded CMap as "Custom" whatever its own name is, so the name is
            // used only for the predefined ones.
            ours = dynamic_cast<DOC::ICustomCmapEncoding*>(p.get()) ? "Custom" : Text(name);
        } else {
            RUV::CObjectPtr<DOC::ISimpleEncoding> const p = WrapSimple(pPdfFont->GetEncoding());
            // WrapSimple builds predefined wrappers for three models only, so what is neither
            // WinAnsi nor MacRoman is MacExpert. A differences encoding counts as "Custom",
            // whatever its base.
            if (auto* pPredefined = dynamic_cast<DOC::IPredefinedSimpleEncoding*>(p.get()))
                ours = pPredefined->GetType() == DOC::IPredefinedSimpleEncoding::eWinAnsiEncoding ? "WinAnsi"
                       : pPredefined->GetType() == DOC::IPredefinedSimpleEncoding::eMacRomanEncoding ? "MacRoman"
                                                                                                      : "MacExpert";
            else if (dynamic_cast<DOC::IDifferenceEncoding*>(p.get()))
                ours = "Custom";
        }
        EXPECT_EQ(ours, encoding) << "page " << nPage;
    }
}

TEST(PdfDocEncodingPeers, BaseAndCmapNamesMatchMutoolInfo)
{
    // mutool names a simple font's base encoding (that of its Differences too) and a
    // Type 0 font's predefined CMap; nothing for the StandardEncoding base and for an
    // embedded CMap.
    CFixtureFile fx;
    SKIP_WITHOUT_FIXTURE(fx);
    if (!vorlex_test::HaveTool("mutool"))
        GTEST_SKIP() << "mutool is not installed";
    std::string const listing =
        vorlex_test::RunCommand("mutool info -F " + vorlex_test::ShellQuote(FixturePath()) + " 2>/dev/null");
    std::map<int, std::string> byObject;
    // Group 1, the encoding name, is optional: mutool leaves it out for some fonts, and the
    // unmatched group then becomes an empty string. Group 2 is the object number of the font.
    std::regex const row("\\(\\d+ 0 R\\):\\s+\\S+ '[^']*'(?: (\\S+))? \\((\\d+) 0 R\\)");
    std::istringstream lines(listing);
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        if (std::regex_search(line, m, row))
            byObject[std::stoi(m[2])] = m[1];
    }
    ASSERT_EQ(byObject.size(), static_cast<size_t>(kPages)) << listing;
    // Turns the type back into the PDF name that mutool prints. Null stands for a base without a
    // wrapper, StandardEncoding among them, and gives the empty name that the listing has there.
    auto predefinedName = [](DOC::IPredefinedSimpleEncoding* p) -> std::string {
        if (!p)
            return "";
        switch (p->GetType()) {
        case DOC::IPredefinedSimpleEncoding::eWinAnsiEncoding:
            return "WinAnsiEncoding";
        case DOC::IPredefinedSimpleEncoding::eMacRomanEncoding:
            return "MacRomanEncoding";
        default:
            return "MacExpertEncoding";
        }
    };
    for (int nPage = 1; nPage <= kPages; ++nPage) {
        PDF::CObjectPtr const pFont = fx.Font(nPage);
        PDF::CFont* const pPdfFont = PDF::CFont::Create(&fx.document, pFont);
        ASSERT_NE(pPdfFont, nullptr);
        std::string ours;
        if (pPdfFont->IsCID()) {
            RUV::CObjectPtr<DOC::ICmapEncoding> const p =
                WrapCmap(pFont->GetEntry("Encoding"), pPdfFont->GetEncoding(), fx.document.GetCompliance());
            // For an embedded CMap the cast fails and the name stays empty, in line with mutool,
            // which prints none.
            if (dynamic_cast<DOC::IStandardCmapEncoding*>(p.get())) {
                RUV::CBasicString<char> name;
                p->GetName(name);
                ours = Text(name);
            }
        } else {
            RUV::CObjectPtr<DOC::ISimpleEncoding> const p = WrapSimple(pPdfFont->GetEncoding());
            // Differences are looked at first, because here the name of the base is wanted, not
            // "Custom" as in the pdffonts test. The pointer from GetBase lives to the end of the
            // statement, long enough for the call.
            if (auto* pDifferences = dynamic_cast<DOC::IDifferenceEncoding*>(p.get()))
                ours = predefinedName(pDifferences->GetBase().get());
            else
                ours = predefinedName(dynamic_cast<DOC::IPredefinedSimpleEncoding*>(p.get()));
        }
        EXPECT_EQ(ours, byObject[pFont->GetObjNumber()]) << "page " << nPage;
    }
}

TEST(PdfDocEncodingPeers, CollectionsOfTheFixtureCmapsAgreeWithTheirFonts)
{
    // The CIDSystemInfo the peers decoded the pages with is what the CMap wrappers give
    // (the supplement at most the font's).
    CFixtureFile fx;
    SKIP_WITHOUT_FIXTURE(fx);
    for (int nPage = 1; nPage <= kPages; ++nPage) {
        PDF::CObjectPtr const pFont = fx.Font(nPage);
        PDF::CFont* const pPdfFont = PDF::CFont::Create(&fx.document, pFont);
        // Simple fonts have no CMap and no descendant font, so there is no collection to compare.
        if (!pPdfFont || !pPdfFont->IsCID())
            continue;
        RUV::CObjectPtr<DOC::ICmapEncoding> const p =
            WrapCmap(pFont->GetEntry("Encoding"), pPdfFont->GetEncoding(), ePDF17);
        DOC::CCidSystemInfo info;
        p->GetCidSystemInfo(info);
        DOC::CCidSystemInfo const font = DescendantInfo(pFont);
        EXPECT_EQ(Text(info.m_Registry), "Adobe") << nPage;
        // An Identity CMap passes codes through as CIDs and goes with a font of any collection, so
        // its ordering need not equal that of the font. Only the other CMaps are compared.
        if (Text(info.m_Ordering) != "Identity") {
            EXPECT_EQ(Text(info.m_Ordering), Text(font.m_Ordering)) << nPage;
        }
    }
}
