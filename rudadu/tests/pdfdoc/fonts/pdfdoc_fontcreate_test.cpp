// What the document writes for new fonts besides the font dictionaries: named and
// Differences encodings, predefined and embedded CMaps, ToUnicode maps, the value by which
// a CMap is referred to, and the width entries of simple fonts and CIDFonts. The objects
// are checked as we hold them and as qpdf reads the written file (key order in the
// written bytes); hand-written pages with fonts that use them are read by pdftotext,
// mutool show and mutool trace, and the maps are read back through the wrappers and
// libdoc's decoder.
#include <rudadu/pdfdoc/pdfdocdocument.h>
#include <rudadu/pdfdoc/pdfdocencoding.h>
#include <rudadu/pdfdoc/pdfdocpage.h>

#include <rudadu/content/pdfresources.h>
#include <rudadu/font/pdfencoding.h>
#include <rudadu/syntax/pdffile.h>
#include <rudadu/syntax/pdfobject.h>

#include <libdoc/docdriver.h>
#include <libdoc/doctexthelper.h>

#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvstream.h>

#include "document/pdfdoc_testutil.h"
#include <memdoc.h>
#include "vorlex_test_env.h"
#include "vorlex_test_records.h"
#include "vorlex_test_tools.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <regex>
#include <string>
#include <vector>

namespace {

using vorlex_test::CLogCapture;
using TWidths = DOC::CGlyphMetrics<double>;
using TVertical = DOC::CGlyphMetrics<DOC::CVerticalGlyphMetric>;

// The code that UnknownStandardCmapThrows expects on the RUV::CError it catches. It is compared as
// a number, so the test notices when another error class or code is thrown for the same condition.
constexpr TPDFErrorCode c_errNotImplemented = 0x80300050;

RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> Program(std::string const& text)
{
    // Callers write Program(text).get() inside the call they make, so this pointer holds the
    // stream just until the end of that full expression. A callee that wants the stream later must
    // keep its own reference.
    return RUV::CObjectPtr<RUV::IBasicStream<unsigned char>>(new RUV::CMemoryStream(
        reinterpret_cast<unsigned char const*>(text.data()), static_cast<unsigned long>(text.size())));
}

std::string ReadAll(RUV::IBasicStream<unsigned char>* pStream)
{
    std::string out;
    // A missing stream gives a marker text and not an empty string, so a comparison with an
    // expected program fails with a readable message and cannot be mistaken for an empty program.
    if (!RUV::IsObjectAddress(pStream))
        return "(none)";
    // The comparisons are of whole programs, so reading starts over here and does not go on from
    // where an earlier reader stopped.
    pStream->Reset();
    unsigned char buffer[4096];
    for (;;) {
        uint64_t const n = pStream->Read(buffer, sizeof buffer);
        // Zero ends the data. A count larger than the buffer can only be a failure value, and
        // passing it to append would read past the end of the array, so it ends the loop too. What
        // was read up to then is returned, and the caller's comparison shows the loss.
        if (n == 0 || n > sizeof buffer)
            break;
        out.append(reinterpret_cast<char const*>(buffer), static_cast<size_t>(n));
    }
    return out;
}

std::string Text(RUV::CBasicString<char> const& s)
{
    // Building a std::string from a null pointer is undefined behaviour, so a string without a
    // buffer is given a literal to point at. The length is passed along, so the copy does not
    // depend on a terminating zero.
    return std::string(s.data() ? s.data() : "", static_cast<size_t>(s.size()));
}

DOC::CCidSystemInfo Info(char const* szRegistry, char const* szOrdering, int iSupplement)
{
    DOC::CCidSystemInfo info;
    info.m_Registry = szRegistry;
    info.m_Ordering = szOrdering;
    info.m_iSupplement = iSupplement;
    return info;
}

// A compact text of a direct object as we hold it: names with a slash, numbers as %g,
// strings in parentheses, references as "N R", arrays and dictionaries in written order.
std::string Show(PDF::CObjectPtr const& p)
{
    char sz[64];
    switch (p->GetType()) {
    // An entry that a dictionary does not have also arrives here when asked for by GetEntry:
    // DifferenceModelsRecordTheGivenNames relies on this when it expects "null" for the
    // BaseEncoding of an encoding without a base.
    case PDF::CObject::eNull:
        return "null";
    case PDF::CObject::eInteger:
        return std::to_string(p->Tell());
    case PDF::CObject::eReal:
        // The "r" added below keeps reals and integers apart: a width of 250 shows as 250r, a
        // FirstChar of 32 as 32. An entry that changes its number type therefore fails the
        // comparison even when the value is the same. %g keeps six significant digits, and a NaN
        // shows as nanr.
        std::snprintf(sz, sizeof sz, "%g", p->GetRealValue());
        return std::string(sz) + "r";
    case PDF::CObject::eName:
        return std::string("/") + p->GetName();
    case PDF::CObject::eString: {
        // The length is passed explicitly, so bytes after an embedded zero still appear in the
        // text.
        PDF::CString const& s = p->GetStringValue();
        return "(" + std::string(reinterpret_cast<char const*>(s.GetData()), static_cast<size_t>(s.GetLength())) + ")";
    }
    case PDF::CObject::eArray: {
        std::string out = "[";
        for (int i = 0; i < p->GetSize(); ++i)
            out += (i ? " " : "") + Show(p->GetAt(i));
        return out + "]";
    }
    case PDF::CObject::eDictionary:
    case PDF::CObject::eStream: {
        std::string out = "<<";
        // Keys are taken in the order in which the dictionary steps through them, without sorting,
        // so the expected strings also fix the key order. Of a stream this shows the dictionary
        // alone; the data is compared separately with ReadAll.
        for (int i = p->GetBegin(); i != p->GetEnd(); i = p->GetNext(i))
            out += std::string(" /") + p->GetKey(i) + " " + Show(p->GetValue(i));
        return out + " >>";
    }
    default:
        // A reference is shown by its number and not followed. This tells a nested direct object
        // from an indirect one in the expected strings, and it keeps the recursion finite when
        // objects refer to each other.
        if (p->IsReference())
            return std::to_string(p->GetObjNumber()) + " R";
        return "?";
    }
}

// The entries of an indirect object in written order (its value's keys).
std::string ShowIndirect(PDF::CObjectPtr const& p)
{
    // Show on the indirect object itself would give no more than "N R", so the value behind it is
    // fetched first. References nested inside that value still show as "N R".
    return Show(p->GetValueObject());
}

// A new document with one page of 300 by 200.
class CNew {
public:
    CNew()
    {
        m_pDocument = PDFDOC::CDocument::Create(m_pOutput, &m_handler);
        // A constructor cannot use the ASSERT macros of GoogleTest, since they return from the
        // function with a value expression. The failure is recorded here and the early return
        // below leaves the page pointer empty.
        EXPECT_TRUE(m_pDocument);
        if (!m_pDocument)
            return;
        m_pPage = m_pDocument->AppendNewPage(RUV::CRect(0, 0, 300, 200));
    }
    PDFDOC::CDocument* operator->() { return m_pDocument.get(); }
    PDFDOC::CDocument& operator*() { return *m_pDocument; }
    DOC::IResourceContainer* Container() { return m_pDocument.get(); }
    // The page is held through the libdoc interface, while GetResources and SetContent are called
    // on the PDFDOC class, hence the cast. It gives null when the constructor made no page, and
    // AddFont and SetContent need one.
    PDFDOC::CPage* Page() { return dynamic_cast<PDFDOC::CPage*>(m_pPage.get()); }

    PDF::CObjectPtr NewObject(PDF::CObjectPtr const& pValue)
    {
        // The handle returned is the indirect object, not its value. Placed in an array or
        // dictionary it stands for the object by number, and its GetObjNumber is how the tests
        // find the same object again in the written file.
        PDF::CObjectPtr const p = m_pDocument->GetFile()->CreateObject(0, 0, PDF::eObjStmCategoryNone);
        p->SetValueObject(pValue);
        return p;
    }
    // Names the font in the page's resources.
    void AddFont(char const* szName, PDF::CObjectPtr const& pFont)
    {
        PDF::CResources& resources = Page()->GetResources(true);
        PDF::CObjectPtr pFonts = resources->GetEntry("Font");
        // GetEntry gives an object even for a missing key, so the test is for the type and not for
        // null. The first font creates the Font dictionary; later ones find it and join it, so F1
        // to F4 stand side by side.
        if (!pFonts->IsDictionary()) {
            pFonts = new PDF::CDictionaryObject();
            resources->AddEntry("Font", pFonts);
        }
        pFonts->AddEntry(szName, pFont);
    }
    void SetContent(std::string const& content) { EXPECT_TRUE(Page()->SetContent(Program(content).get())); }
    // Tests take this count before and after a factory call. No change proves that the result is a
    // direct value to be written inside its font, and a change of one proves that a single stream
    // was added.
    int Objects() { return m_pDocument->GetFile()->GetXRefTable().GetCount(); }
    // Closes the document and writes the file; its path.
    std::string Write(std::string const& name)
    {
        // The page is finalized before the document that holds it, and the document before the
        // file is closed. Call this once, as the last use of the document, and read object numbers
        // from the handles beforehand, as the tests do.
        m_pPage->Finalize();
        m_pDocument->Finalize();
        // The qualified name selects the Close of the PDF::CCreator base directly. The output
        // bytes are picked up after it has returned, because the file is complete only then.
        EXPECT_TRUE(m_pDocument->PDF::CCreator::Close());
        std::string const path = vorlex_test::ScratchPath(name);
        vorlex_test::WriteFile(path, pdfdoctest::Bytes(m_pOutput.get()));
        return path;
    }

    // Declared before the document because the constructor passes its address to Create. Members
    // are destroyed in reverse order, so the handler is still alive while the document goes away.
    vorlex_test::CRecordingHandler m_handler;

private:
    // Also declared ahead of the document, for the same reason: it has to exist when Create is
    // called, and the reference kept here lets Write read the bytes after Close.
    RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> m_pOutput{new RUV::CMemoryStream()};
    RUV::CObjectPtr<PDFDOC::CDocument> m_pDocument;
    RUV::CObjectPtr<DOC::IPage> m_pPage;
};

bool HaveQpdf()
{
    return vorlex_test::HaveTool("qpdf");
}

// Object n of the file as qpdf --json reads it (compact, keys sorted; streams with their
// decoded data).
std::string PeerObject(std::string const& path, int n)
{
    // The script sits beside the test sources and does the reading through qpdf, so the result
    // does not depend on the library under test. Paths are quoted for the shell, and standard
    // error is merged into the output so that a failing run explains itself in the message below.
    std::string const script = vorlex_test::SourceDir() + "/pdfdoc_fontcreate_peer.py";
    int status = 0;
    std::string out = vorlex_test::RunCommand("/usr/bin/python3 " + vorlex_test::ShellQuote(script) + " object " +
                                                  vorlex_test::ShellQuote(path) + " " + std::to_string(n) + " 2>&1",
                                              &status);
    EXPECT_EQ(status, 0) << out;
    // Trailing newlines are removed so that callers can compare the whole result with EXPECT_EQ.
    while (!out.empty() && out.back() == '\n')
        out.pop_back();
    return out;
}

void ExpectClean(std::string const& path)
{
    int status = 0;
    // Both the exit status and the wording are checked. qpdf judges syntax and stream coding here;
    // it does not judge whether a CMap, an encoding or a width array means the right thing, which
    // is why the tests go on to read the objects and the text.
    std::string const check =
        vorlex_test::RunCommand("qpdf --check " + vorlex_test::ShellQuote(path) + " 2>&1", &status);
    EXPECT_EQ(status, 0) << check;
    EXPECT_NE(check.find("No syntax or stream encoding errors found"), std::string::npos) << check;
}

// Text as JSON writes it inside a string (the programs hold no other escapes).
std::string Json(std::string const& text)
{
    // Newline, quote and backslash are escaped and other characters pass unchanged, so the input
    // has to be plain text without other control characters. A line end in a program becomes the
    // two characters backslash and n, as in the JSON output it is compared with.
    std::string out;
    for (char ch : text) {
        if (ch == '\n')
            out += "\\n";
        else if (ch == '"' || ch == '\\')
            out += std::string("\\") + ch;
        else
            out += ch;
    }
    return out;
}

// The text of object n as written in the file, from "n 0 obj" to "endobj".
std::string WrittenObject(std::string const& path, int n)
{
    std::string const bytes = vorlex_test::ReadFile(path);
    // The leading newline anchors the number at the start of a line. Without it a search for
    // object 2 would also stop at "12 0 obj".
    std::string const head = "\n" + std::to_string(n) + " 0 obj";
    size_t const start = bytes.find(head);
    if (start == std::string::npos)
        return "";
    size_t const end = bytes.find("endobj", start);
    // The text starts after that newline, hence start + 1, and the length is reduced by one to
    // stop right before "endobj". The empty result for an object not found makes InOrder fail,
    // since its first part is then missing too.
    return bytes.substr(start + 1, end == std::string::npos ? std::string::npos : end - start - 1);
}

// Whether the texts stand in the written object in this order.
bool InOrder(std::string const& written, std::vector<std::string> const& parts)
{
    size_t at = 0;
    for (auto const& part : parts) {
        // Taking the earliest match after the previous one is enough: if the parts can be found in
        // this order at all, this finds them. Other text may lie between. A part is matched as a
        // plain substring, so "/W" would also match the start of "/W2", and the lists are arranged
        // with that in mind. A repeated part needs a second occurrence, as with /Encoding as key
        // and as Type.
        size_t const found = written.find(part, at);
        if (found == std::string::npos)
            return false;
        at = found + part.size();
    }
    return true;
}

std::string Pdftotext(std::string const& path)
{
    // With -raw the text comes in the order of the content stream, so the lines of the result
    // follow the order of the Tj operators and not a guess about the page layout.
    int status = 0;
    std::string out =
        vorlex_test::RunCommand("pdftotext -raw -q " + vorlex_test::ShellQuote(path) + " - 2>&1", &status);
    EXPECT_EQ(status, 0) << out;
    // pdftotext ends a page with a form feed, so this is trimmed together with the line ends.
    // Newlines between the shown strings stay and are part of the expected text.
    while (!out.empty() && (out.back() == '\n' || out.back() == '\f'))
        out.pop_back();
    return out;
}

// The text of the codes through libdoc's decoder over the ToUnicode map.
std::string DecodeToUnicode(DOC::IToUnicode* pMap, std::string const& codes)
{
    // Goes through the IToUnicode interface alone, so the same helper serves maps just created and
    // maps read from a reopened file. The UTF-16 text is turned into UTF-8 to be compared with
    // plain literals.
    DOC::CToUnicodeDecoder decoder;
    decoder.LoadToUnicode(pMap, nullptr);
    RUV::CBasicString<unsigned short> text;
    DOC::CToUnicodeDecoder::TSlice slice(reinterpret_cast<unsigned char const*>(codes.data()), codes.size());
    decoder.Decode(text, slice);
    return vorlex_test::Utf8(text.data());
}

std::string CMapProgram(char const* szName, std::string const& codespace, std::string const& body,
                        char const* szOrdering = "Japan1", int iSupplement = 4)
{
    // The program names its own CMap and collection, independently of the arguments given to the
    // factory, so a test can tell which of the two reached the dictionary. It holds neither a
    // usecmap operator nor a WMode entry: the base and the vertical mode are therefore carried by
    // the stream dictionary alone.
    return "%!PS-Adobe-3.0 Resource-CMap\n/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
           "/CIDSystemInfo << /Registry (Adobe) /Ordering (" +
           std::string(szOrdering) + ") /Supplement " + std::to_string(iSupplement) + " >> def\n/CMapName /" + szName +
           " def\n/CMapType 1 def\n" + codespace + "\n" + body +
           "\nendcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
}

std::string ToUnicodeProgram(std::string const& codespace, std::string const& body)
{
    // The hexadecimal targets in the body are UTF-16BE: <00660069> is the two letters "fi", and
    // <D83DDE00> is one character written as a surrogate pair. As in CMapProgram, there is no
    // usecmap operator, so a base is known through UseCMap in the dictionary alone.
    return "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
           "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
           "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n" +
           codespace + "\n" + body + "\nendcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
}

// A Type 0 font over a non-embedded Adobe-Japan1 CIDFont (pdftotext maps its CIDs to
// text through the collection), with the encoding given; the CIDFont dictionary is
// returned through pCidFont.
PDF::CObjectPtr Type0Font(CNew& doc, PDF::CObjectPtr const& pEncoding, PDF::CObjectPtr* pCidFont = nullptr)
{
    using namespace pdfdoctest;
    // The descriptor has no font file entry, which is what makes the font non-embedded. Readers
    // then depend on the collection named in the CIDFont.
    PDF::CObjectPtr const pDescriptor =
        doc.NewObject(Dict({{"Type", Name("FontDescriptor")},
                            {"FontName", Name("KozMinPro-Regular")},
                            {"Flags", Int(4)},
                            {"FontBBox", Array({Int(0), Int(-120), Int(1000), Int(880)})},
                            {"ItalicAngle", Int(0)},
                            {"Ascent", Int(880)},
                            {"Descent", Int(-120)},
                            {"CapHeight", Int(700)},
                            {"StemV", Int(80)}}));
    // No DW or W entry is set here. WidthsInAWrittenFile takes this dictionary through pCidFont
    // and lets SetCidGlyphMetrics add them, so a default written here would get in the way of what
    // that test observes.
    PDF::CObjectPtr const pCid = doc.NewObject(Dict(
        {{"Type", Name("Font")},
         {"Subtype", Name("CIDFontType0")},
         {"BaseFont", Name("KozMinPro-Regular")},
         {"CIDSystemInfo", Dict({{"Registry", Str("Adobe")}, {"Ordering", Str("Japan1")}, {"Supplement", Int(4)}})},
         {"FontDescriptor", pDescriptor}}));
    if (pCidFont)
        *pCidFont = pCid;
    // The encoding may be a name such as Identity-H or the object of an embedded CMap stream; both
    // are legal values of this key. DescendantFonts must be an array, though it holds a single
    // font.
    return doc.NewObject(Dict({{"Type", Name("Font")},
                               {"Subtype", Name("Type0")},
                               {"BaseFont", Name("KozMinPro-Regular")},
                               {"Encoding", pEncoding},
                               {"DescendantFonts", Array({pCid})}}));
}

// A non-embedded Helvetica with the encoding given (may be empty).
PDF::CObjectPtr Helvetica(CNew& doc, PDF::CObjectPtr const& pEncoding)
{
    using namespace pdfdoctest;
    // Helvetica is one of the standard 14 fonts, so it may stand without a descriptor and widths.
    // The width test adds both to get control over the advances.
    PDF::CObjectPtr const pFont =
        doc.NewObject(Dict({{"Type", Name("Font")}, {"Subtype", Name("Type1")}, {"BaseFont", Name("Helvetica")}}));
    // An empty pointer leaves the key out altogether, so a reader falls back to the encoding built
    // into the font. ToUnicodeInAWrittenFile uses this for the code that its map does not cover.
    if (pEncoding)
        pFont->AddEntry("Encoding", pEncoding);
    return pFont;
}

std::vector<char const*> NoNames()
{
    // Index is the character code. A null pointer means that no name is given for the code, while
    // an empty string is a name that was given and is empty; the tests below show that the two are
    // treated differently.
    return std::vector<char const*>(256, nullptr);
}

} // namespace

// ---------------------------------------------------------------------------------------
// Named encodings

TEST(PdfDocFontCreate, PredefinedEncodingsAreDirectNames)
{
    CNew doc;
    struct SCase {
        DOC::IPredefinedSimpleEncoding::TType iType;
        char const* szName;
    };
    SCase const cases[] = {{DOC::IPredefinedSimpleEncoding::eMacRomanEncoding, "MacRomanEncoding"},
                           {DOC::IPredefinedSimpleEncoding::eMacExpertEncoding, "MacExpertEncoding"},
                           {DOC::IPredefinedSimpleEncoding::eWinAnsiEncoding, "WinAnsiEncoding"}};
    // Taken before the loop and compared after it: three encodings are created in between, and
    // none may add an object to the file.
    int const nObjects = doc.Objects();
    for (SCase const& c : cases) {
        // The capture lives for one turn of the loop, so an error message belongs to the type
        // being tested and cannot leak into the next case.
        CLogCapture log({"rudadu"}, RUV::Logging::error);
        auto const p = doc.Container()->CreatePredefinedSimpleEncoding(c.iType);
        ASSERT_TRUE(p) << c.szName;
        EXPECT_EQ(p->GetType(), c.iType) << c.szName;
        // The factory returns the libdoc interface. What would be written, and the model behind
        // it, can be reached only through the PDFDOC class.
        auto* const pWrapper = dynamic_cast<PDFDOC::CPredefinedSimpleEncoding*>(p.get());
        ASSERT_NE(pWrapper, nullptr);
        EXPECT_TRUE(pWrapper->IsOwner());
        EXPECT_EQ(Show(pWrapper->GetObject()), std::string("/") + c.szName);
        EXPECT_FALSE(pWrapper->GetObject()->IsReference());
        ASSERT_NE(pWrapper->GetModel(), nullptr);
        EXPECT_STREQ(pWrapper->GetModel()->GetName(), c.szName);
        EXPECT_TRUE(log.Messages().empty());
        p->Finalize();
    }
    EXPECT_EQ(doc.Objects(), nObjects) << "a name is written where a font names it";
}

// A type of no name is refused: its empty name would be written as a font's Encoding.
TEST(PdfDocFontCreate, PredefinedEncodingOfNoKnownTypeIsRefused)
{
    CNew doc;
    // The values are cast to the enumeration to get past the compiler. The refusal is reported by
    // an empty pointer and a log message that contains the number, so counting the exact text also
    // proves that the right value was reported.
    for (int iType : {3, -1, 1000}) {
        CLogCapture log({"rudadu"}, RUV::Logging::error);
        auto const p =
            doc.Container()->CreatePredefinedSimpleEncoding(static_cast<DOC::IPredefinedSimpleEncoding::TType>(iType));
        EXPECT_FALSE(p) << iType;
        EXPECT_EQ(log.Count("Unknown predefined simple encoding type " + std::to_string(iType)), 1) << iType;
    }
}

// ---------------------------------------------------------------------------------------
// Differences encodings

TEST(PdfDocFontCreate, DifferencesAreWrittenInRuns)
{
    CNew doc;
    auto const pWinAnsi =
        doc.Container()->CreatePredefinedSimpleEncoding(DOC::IPredefinedSimpleEncoding::eWinAnsiEncoding);
    auto const pMacRoman =
        doc.Container()->CreatePredefinedSimpleEncoding(DOC::IPredefinedSimpleEncoding::eMacRomanEncoding);
    // A null szWritten marks the case whose 256 names are generated in the loop; its array is then
    // checked by size and first element rather than by a long literal.
    struct SCase {
        char const* szWhat;
        std::vector<std::pair<int, char const*>> names;
        DOC::IPredefinedSimpleEncoding* pBase;
        char const* szWritten;
    };
    // The names are stored by code, so the order in the table does not matter: 65, 66, 67, 32
    // gives a run at 32 and one at 65. A new number is written where the codes are not
    // consecutive. With B empty, 65 is a run of one and C needs its own number 67. The "ends" case
    // covers the first and last codes, 0 and 255, where an off-by-one error would show.
    SCase const cases[] = {
        {"runs",
         {{65, "A"}, {66, "B"}, {67, "C"}, {32, "space"}},
         nullptr,
         "<< /Type /Encoding /Differences [32 /space 65 /A /B /C] >>"},
        {"empty name ends a run",
         {{65, "A"}, {66, ""}, {67, "C"}},
         pWinAnsi.get(),
         "<< /Type /Encoding /BaseEncoding /WinAnsiEncoding /Differences [65 /A 67 /C] >>"},
        {"none", {}, pWinAnsi.get(), "<< /Type /Encoding /BaseEncoding /WinAnsiEncoding /Differences [] >>"},
        {"ends",
         {{0, "g0"}, {1, "g1"}, {254, "y"}, {255, "z"}},
         pMacRoman.get(),
         "<< /Type /Encoding /BaseEncoding /MacRomanEncoding /Differences [0 /g0 /g1 254 /y /z] >>"},
        {"every code", {}, nullptr, nullptr},
    };
    int const nObjects = doc.Objects();
    for (SCase const& c : cases) {
        std::vector<char const*> names = NoNames();
        std::vector<std::string> every;
        if (!c.szWritten) {
            for (int i = 0; i < 256; ++i)
                every.push_back("c" + std::to_string(i));
            // The pointers are taken in a second loop, after the vector has reached its final
            // size. Taken while it was still growing, they would be left dangling when a
            // reallocation moves the strings, as short strings keep their characters inside the
            // object.
            for (int i = 0; i < 256; ++i)
                names[i] = every[i].c_str();
        }
        for (auto const& [code, szName] : c.names)
            names[code] = szName;
        auto const p = doc.Container()->CreateDifferenceEncoding(names.data(), c.pBase);
        ASSERT_TRUE(p) << c.szWhat;
        auto* const pWrapper = dynamic_cast<PDFDOC::CDifferenceEncoding*>(p.get());
        ASSERT_NE(pWrapper, nullptr);
        EXPECT_FALSE(pWrapper->GetObject()->IsReference()) << c.szWhat;
        std::string const shown = Show(pWrapper->GetObject());
        if (c.szWritten) {
            EXPECT_EQ(shown, c.szWritten) << c.szWhat;
        } else {
            // All 256 codes are consecutive, so there is one run: a single starting number and 256
            // names, 257 elements in all.
            EXPECT_EQ(pWrapper->GetObject()->GetEntry("Differences")->GetSize(), 257) << shown;
            EXPECT_EQ(Show(pWrapper->GetObject()->GetEntry("Differences")->GetAt(0)), "0");
        }
        // The comparison is of addresses: the encoding hands back the very base object it was
        // given, or none when there was none.
        EXPECT_EQ(p->GetBase().get(), c.pBase) << c.szWhat;
    }
    EXPECT_EQ(doc.Objects(), nObjects) << "the dictionary is written inside its font";
}

// The model records every given name, an empty one too; without a base the codes left
// out have the empty name, with one the base's.
TEST(PdfDocFontCreate, DifferenceModelsRecordTheGivenNames)
{
    CNew doc;
    auto const pWinAnsi =
        doc.Container()->CreatePredefinedSimpleEncoding(DOC::IPredefinedSimpleEncoding::eWinAnsiEncoding);
    // The same array serves both encodings below. It holds a name that differs from WinAnsi at 65,
    // an empty one at 66, and two, at 67 and 32, that agree with it.
    std::vector<char const*> names = NoNames();
    names[65] = "Alpha";
    names[66] = "";
    names[67] = "C";
    names[32] = "space";

    auto const pOver = doc.Container()->CreateDifferenceEncoding(names.data(), pWinAnsi.get());
    auto* const pOverWrapper = dynamic_cast<PDFDOC::CDifferenceEncoding*>(pOver.get());
    ASSERT_NE(pOverWrapper, nullptr);
    PDF::CEncoding* const pModel = pOverWrapper->GetModel();
    EXPECT_STREQ(pModel->Decode(65), "Alpha");
    EXPECT_STREQ(pModel->Decode(66), "") << "the empty name does not take the base's B";
    EXPECT_STREQ(pModel->Decode(68), "D") << "a code without name takes the base's";
    // The glyph name is translated to its character: Alpha is Greek capital alpha, U+0391,
    // although the code itself is that of a Latin A.
    EXPECT_EQ(pModel->GetUnicode32(65), 0x391u);
    // Against the base: Alpha and the empty name differ, space and C do not.
    std::vector<char const*> differences = NoNames();
    // The array starts with null pointers, so codes that stay null are those the encoding does not
    // report. C was given explicitly but equals the base's name, and therefore is not reported as
    // a difference.
    pOver->GetDifferences(differences.data());
    for (int c = 0; c < 256; ++c) {
        if (c == 65)
            EXPECT_STREQ(differences[c], "Alpha");
        else if (c == 66)
            EXPECT_STREQ(differences[c], "");
        else
            EXPECT_EQ(differences[c], nullptr) << c;
    }
    // Two classes share this name: the wrapper in PDFDOC tested above and the model in PDF, which
    // knows its base as an encoding of its own.
    auto* const pDifferenceModel = dynamic_cast<PDF::CDifferenceEncoding*>(pModel);
    ASSERT_NE(pDifferenceModel, nullptr);
    ASSERT_NE(pDifferenceModel->GetBaseEncoding(), nullptr);
    EXPECT_STREQ(pDifferenceModel->GetBaseEncoding()->GetName(), "WinAnsiEncoding");

    // Without a base: all 256 names, the empty name where none was given.
    auto const pBare = doc.Container()->CreateDifferenceEncoding(names.data(), nullptr);
    ASSERT_TRUE(pBare);
    EXPECT_FALSE(pBare->GetBase());
    std::vector<char const*> all = NoNames();
    // With no base to compare against, codes that were never named come back as empty strings and
    // not as null, such as 0 and 68.
    pBare->GetDifferences(all.data());
    EXPECT_STREQ(all[65], "Alpha");
    EXPECT_STREQ(all[0], "");
    EXPECT_STREQ(all[68], "");
    EXPECT_EQ(Show(dynamic_cast<PDFDOC::CDifferenceEncoding*>(pBare.get())->GetObject()->GetEntry("BaseEncoding")),
              "null");

    // No names at all: an empty Differences array.
    auto const pNone = doc.Container()->CreateDifferenceEncoding(nullptr, pWinAnsi.get());
    // A null array is accepted and means the same as 256 null names: nothing is changed from the
    // base.
    ASSERT_TRUE(pNone);
    EXPECT_EQ(Show(dynamic_cast<PDFDOC::CDifferenceEncoding*>(pNone.get())->GetObject()),
              "<< /Type /Encoding /BaseEncoding /WinAnsiEncoding /Differences [] >>");
}

// The encodings in fonts of a written page: qpdf reads the dictionaries as made, the
// bytes hold the keys in order, and pdftotext reads the text through them.
TEST(PdfDocFontCreate, EncodingsInAWrittenFile)
{
    if (!HaveQpdf() || !vorlex_test::HaveTool("pdftotext"))
        GTEST_SKIP() << "qpdf and pdftotext are needed";
    CNew doc;
    DOC::IResourceContainer* const c = doc.Container();
    auto const pWinAnsi = c->CreatePredefinedSimpleEncoding(DOC::IPredefinedSimpleEncoding::eWinAnsiEncoding);
    auto const pMacRoman = c->CreatePredefinedSimpleEncoding(DOC::IPredefinedSimpleEncoding::eMacRomanEncoding);
    // A becomes Z, the space an asterisk and C a Y, so the extracted text can tell the Differences
    // entries from the base encoding. A mapping that repeated the base's names would prove
    // nothing.
    std::vector<char const*> names = NoNames();
    names[65] = "Z";
    names[66] = "";
    names[67] = "Y";
    names[32] = "asterisk";
    auto const pDifferences = c->CreateDifferenceEncoding(names.data(), pWinAnsi.get());
    std::vector<char const*> lower = NoNames();
    lower[65] = "a";
    lower[66] = "b";
    auto const pBare = c->CreateDifferenceEncoding(lower.data(), nullptr);
    // The two factories return different interface types. Converting to the common ISimpleEncoding
    // first gives one polymorphic pointer, from which the cast across to the PDFDOC base class
    // works for both.
    auto object = [](auto const& p) {
        return dynamic_cast<PDFDOC::CEncodingBase*>(static_cast<DOC::ISimpleEncoding*>(p.get()))->GetObject();
    };
    PDF::CObjectPtr const pF1 = Helvetica(doc, object(pWinAnsi));
    PDF::CObjectPtr const pF2 = Helvetica(doc, object(pMacRoman));
    PDF::CObjectPtr const pF3 = Helvetica(doc, object(pDifferences));
    PDF::CObjectPtr const pF4 = Helvetica(doc, object(pBare));
    doc.AddFont("F1", pF1);
    doc.AddFont("F2", pF2);
    doc.AddFont("F3", pF3);
    doc.AddFont("F4", pF4);
    // 0x80 is the Euro in WinAnsi and A-dieresis in MacRoman.
    doc.SetContent("BT /F1 12 Tf 10 150 Td (W\\200) Tj ET BT /F2 12 Tf 10 120 Td (M\\200) Tj ET "
                   "BT /F3 12 Tf 10 90 Td (AB CD) Tj ET BT /F4 12 Tf 10 60 Td (AB) Tj ET");
    // The numbers are read while the document is still open; Write finalizes and closes it.
    int const n1 = pF1->GetObjNumber(), n3 = pF3->GetObjNumber(), n4 = pF4->GetObjNumber();
    std::string const path = doc.Write("fontcreate-encodings.pdf");
    ExpectClean(path);

    EXPECT_NE(PeerObject(path, n1).find("\"/Encoding\":\"/WinAnsiEncoding\""), std::string::npos);
    std::string const f3 = PeerObject(path, n3);
    // The JSON has its keys sorted, so BaseEncoding comes before Differences and Type last. That
    // is not the order in the file, which is why the raw bytes are checked separately below.
    EXPECT_NE(f3.find("\"/Encoding\":{\"/BaseEncoding\":\"/WinAnsiEncoding\",\"/Differences\":"
                      "[32,\"/asterisk\",65,\"/Z\",67,\"/Y\"],\"/Type\":\"/Encoding\"}"),
              std::string::npos)
        << f3;
    std::string const f4 = PeerObject(path, n4);
    EXPECT_NE(f4.find("\"/Encoding\":{\"/Differences\":[65,\"/a\",\"/b\"],\"/Type\":\"/Encoding\"}"), std::string::npos)
        << f4;
    std::string const written = WrittenObject(path, n3);
    // /Encoding appears twice on purpose, first as the key in the font and then as the value of
    // Type. The search moves past each match, so both must be there.
    EXPECT_TRUE(InOrder(written, {"/Encoding", "<<", "/Type", "/Encoding", "/BaseEncoding", "/WinAnsiEncoding",
                                  "/Differences", "[", "32", "/asterisk", "65", "/Z", "67", "/Y", "]", ">>"}))
        << written;

    // The empty name of code 66 is not written, so a reader of the file sees the base's B
    // there (only our model records it); D keeps the base's glyph.
    EXPECT_EQ(Pdftotext(path), "W\xE2\x82\xAC\nM\xC3\x84\nZB*YD\nab");
}

// ---------------------------------------------------------------------------------------
// Predefined CMaps

TEST(PdfDocFontCreate, StandardCmapsByName)
{
    CNew doc;
    int const nObjects = doc.Objects();
    // A collection that fits no real CMap, so a result taken from this argument could not be
    // confused with the one derived from the name.
    DOC::CCidSystemInfo ignored = Info("Foo", "Bar", 9);
    auto const p = doc.Container()->CreateStandardCmapEncoding("UniJIS-UCS2-H", ignored);
    ASSERT_TRUE(p);
    auto* const pWrapper = dynamic_cast<PDFDOC::CStandardCmapEncoding*>(p.get());
    ASSERT_NE(pWrapper, nullptr);
    // There is no PDF object to hold: the name is made when a font asks for it through
    // CreateCmapEncoding.
    EXPECT_FALSE(pWrapper->GetObject());
    EXPECT_TRUE(pWrapper->IsOwner());
    EXPECT_EQ(pWrapper->GetCompliance(), doc->PDF::CDocument::GetCompliance().GetCompliance());
    RUV::CBasicString<char> name;
    p->GetName(name);
    EXPECT_EQ(Text(name), "UniJIS-UCS2-H");
    // The collection follows from the name, not from the argument.
    DOC::CCidSystemInfo info;
    p->GetCidSystemInfo(info);
    EXPECT_EQ(Text(info.m_Registry), "Adobe");
    EXPECT_EQ(Text(info.m_Ordering), "Japan1");
    // The argument is left as the caller filled it; the real collection is obtained through
    // GetCidSystemInfo and is not written back into it.
    EXPECT_EQ(Text(ignored.m_Registry), "Foo");

    auto const pIdentity = doc.Container()->CreateStandardCmapEncoding("Identity-H", ignored);
    ASSERT_TRUE(pIdentity);
    // The same function that gives a stream for an embedded CMap gives a direct name here, so code
    // that builds a font need not tell the two kinds apart.
    EXPECT_EQ(Show(doc->CreateCmapEncoding(pIdentity.get())), "/Identity-H");
    EXPECT_EQ(doc.Objects(), nObjects) << "a predefined CMap is only a name";
}

TEST(PdfDocFontCreate, UnknownStandardCmapThrows)
{
    CNew doc;
    int const nObjects = doc.Objects();
    std::string const longName(400, 'x');
    struct SCase {
        char const* szName;
        std::string feature;
    };
    // The feature text is cut at 255 characters. "encoding type " takes 14 of them, so 241 of the
    // 400 letters remain in the second case. The empty name is refused like an unknown one and
    // leaves just the prefix.
    SCase const cases[] = {
        {"Foo-H", "encoding type Foo-H"},
        {longName.c_str(), ("encoding type " + longName).substr(0, 255)},
        {"", "encoding type "},
    };
    for (SCase const& c : cases) {
        DOC::CCidSystemInfo info;
        // Records that the handler was entered. Without the flag a call that returned normally
        // would pass this test with no check made.
        bool bThrown = false;
        try {
            doc.Container()->CreateStandardCmapEncoding(c.szName, info);
        } catch (RUV::CError const& error) {
            bThrown = true;
            EXPECT_EQ(error.GetCode(), c_errNotImplemented);
            // The feature is stored as a property and put into the message when that is formatted,
            // so both are checked: the property for code that evaluates the error, the message for
            // what a user reads.
            RUV::CErrorProperty const* pFeature = error.GetProperties().Get("feature");
            ASSERT_NE(pFeature, nullptr);
            EXPECT_EQ(vorlex_test::A(pFeature->GetString()), c.feature);
            // The array is zeroed and far longer than the longest expected message, which is the
            // 255 characters of the feature plus a short sentence around it.
            unsigned short szMessage[1024] = {};
            const_cast<RUV::CError&>(error).FormatMessage(szMessage, 1024);
            EXPECT_EQ(vorlex_test::A(szMessage), "Feature '" + c.feature + "' is not implemented.");
        }
        EXPECT_TRUE(bThrown) << c.szName;
    }
    // The failed attempts must not leave objects behind in the file.
    EXPECT_EQ(doc.Objects(), nObjects);
}

// ---------------------------------------------------------------------------------------
// How CMaps are referred to

namespace {

// A CMap encoding of no kind this layer knows.
class CForeignCmap : public RUV::CObject, public DOC::ICmapEncoding {
public:
    using RUV::CObject::AddRef;
    using RUV::CObject::Release;

protected:
    // The name is not empty, so when CreateCmapEncoding refuses this object the reason is its
    // class and not a missing name.
    void OnGetName(RUV::CBasicString<char>& name) override { name = "Foreign"; }
    void OnGetCidSystemInfo(DOC::CCidSystemInfo&) override {}
    void OnFinalize() override {}
};

} // namespace

TEST(PdfDocFontCreate, CmapEncodingValues)
{
    CNew doc;
    // A second, independent file. Its CMap is built from the same name and program as the one in
    // the first, so the two differ in their owner alone.
    CNew other;
    DOC::CCidSystemInfo info = Info("Adobe", "Identity", 0);
    std::string const program = CMapProgram("Test-A", "1 begincodespacerange <00> <FF> endcodespacerange",
                                            "1 begincidrange <41> <5A> 34 endcidrange");
    auto const pEmbedded = doc.Container()->CreateEmbeddedCMapEncoding("Test-A", Program(program).get(), nullptr,
                                                                       DOC::eWritingHorizontal, info);
    auto const pOtherEmbedded = other.Container()->CreateEmbeddedCMapEncoding("Test-A", Program(program).get(), nullptr,
                                                                              DOC::eWritingHorizontal, info);
    auto const pStandard = doc.Container()->CreateStandardCmapEncoding("UniGB-UCS2-V", info);
    ASSERT_TRUE(pEmbedded && pOtherEmbedded && pStandard);
    RUV::CObjectPtr<CForeignCmap> const pForeign(new CForeignCmap());

    CLogCapture log({"rudadu"}, RUV::Logging::error);
    // No encoding gives no value, and this is not an error: the log is still empty at the check
    // further down.
    EXPECT_FALSE(doc->CreateCmapEncoding(nullptr));
    EXPECT_EQ(Show(doc->CreateCmapEncoding(pStandard.get())), "/UniGB-UCS2-V");
    PDF::CObjectPtr const pStream = doc->CreateCmapEncoding(pEmbedded.get());
    // The addresses are equal, so fonts that use one CMap share a single stream object and no copy
    // is made on each call.
    EXPECT_EQ(pStream.get(), dynamic_cast<PDFDOC::CCustomCmapEncoding*>(pEmbedded.get())->GetObject().get());
    EXPECT_TRUE(log.Messages().empty());
    // The log capture spans the rest of the test, so the expected counts add up: one message after
    // the unknown class and two after the CMap of the other document.
    EXPECT_FALSE(doc->CreateCmapEncoding(pForeign.get()));
    EXPECT_EQ(log.Count("Unknown/invalid CMap encoding type"), 1);
    // The stream of another file would be written as a dangling reference.
    EXPECT_FALSE(doc->CreateCmapEncoding(pOtherEmbedded.get()));
    EXPECT_EQ(log.Count("Unknown/invalid CMap encoding type"), 2);
}

// ---------------------------------------------------------------------------------------
// Embedded CMaps

TEST(PdfDocFontCreate, EmbeddedCmapObjectsAndModels)
{
    CNew doc;
    DOC::IResourceContainer* const c = doc.Container();
    DOC::CCidSystemInfo info = Info("Adobe", "Japan1", 4);
    // The range starts at CID 34 for code 0x41, so 0x42 gives 35 and 0x43 gives 36. The checks on
    // both models below use these values.
    std::string const lowerProgram = CMapProgram("Test-Lower", "1 begincodespacerange <00> <FF> endcodespacerange",
                                                 "1 begincidrange <41> <5A> 34 endcidrange");
    std::string const upperProgram = CMapProgram("Test-Upper", "1 begincodespacerange <00> <FF> endcodespacerange",
                                                 "1 begincidchar <41> 35 endcidchar");
    int const nObjects = doc.Objects();
    auto const pLower = c->CreateEmbeddedCMapEncoding("Test-Lower", Program(lowerProgram).get(), nullptr,
                                                      DOC::eWritingHorizontal, info);
    ASSERT_TRUE(pLower);
    // One stream is added per embedded CMap; its CIDSystemInfo is a direct dictionary inside it
    // and adds no object.
    EXPECT_EQ(doc.Objects(), nObjects + 1);
    auto* const pLowerWrapper = dynamic_cast<PDFDOC::CCustomCmapEncoding*>(pLower.get());
    ASSERT_NE(pLowerWrapper, nullptr);
    EXPECT_TRUE(pLowerWrapper->IsOwner());
    PDF::CObjectPtr const pLowerObject = pLowerWrapper->GetObject();
    EXPECT_TRUE(pLowerObject->IsReference());
    EXPECT_EQ(ShowIndirect(pLowerObject),
              "<< /Type /CMap /CMapName /Test-Lower /WMode 0 /CIDSystemInfo "
              "<< /Registry (Adobe) /Ordering (Japan1) /Supplement 4 >> /Filter /FlateDecode >>");
    // The dictionary names a Flate filter, yet GetCMap gives the program as it was passed in, so
    // callers never handle the compressed form.
    EXPECT_EQ(ReadAll(pLower->GetCMap().get()), lowerProgram);
    EXPECT_EQ(pLower->GetWritingMode(), DOC::eWritingHorizontal);
    EXPECT_FALSE(pLower->GetBase());
    auto* const pLowerModel = dynamic_cast<PDF::CEmbeddedCMapEncoding*>(pLowerWrapper->GetModel());
    ASSERT_NE(pLowerModel, nullptr);
    EXPECT_STREQ(pLowerModel->GetName(), "Test-Lower");
    EXPECT_EQ(pLowerModel->GetCID1(0x41), 34);
    EXPECT_EQ(pLowerModel->GetCID1(0x42), 35);

    // Writing mode 5 is vertical; the used embedded CMap is a reference to its stream,
    // and the model follows it.
    DOC::CCidSystemInfo other = Info("Vorlex", "Test", -3);
    auto const pUpper = c->CreateEmbeddedCMapEncoding("Test-Upper", Program(upperProgram).get(), pLower.get(),
                                                      static_cast<DOC::TWritingMode>(5), other);
    ASSERT_TRUE(pUpper);
    auto* const pUpperWrapper = dynamic_cast<PDFDOC::CCustomCmapEncoding*>(pUpper.get());
    // Registry, Ordering and Supplement come from the arguments, a negative supplement included,
    // although the program text itself says Adobe, Japan1 and 4. The unknown writing mode 5 is
    // written as 1 and not passed through.
    EXPECT_EQ(ShowIndirect(pUpperWrapper->GetObject()),
              "<< /Type /CMap /CMapName /Test-Upper /WMode 1 /CIDSystemInfo << /Registry (Vorlex) /Ordering (Test) "
              "/Supplement -3 >> /UseCMap " +
                  std::to_string(pLowerObject->GetObjNumber()) + " R /Filter /FlateDecode >>");
    EXPECT_EQ(pUpper->GetWritingMode(), DOC::eWritingVertical);
    EXPECT_EQ(pUpper->GetBase().get(), static_cast<DOC::ICmapEncoding*>(pLower.get()));
    PDF::CEncoding* const pUpperModel = pUpperWrapper->GetModel();
    EXPECT_EQ(pUpperModel->GetCID1(0x41), 35) << "its own code wins";
    // 0x43 is not in the upper program, so it is looked up in the used CMap: 34 plus the distance
    // of 2 from 0x41 gives 36.
    EXPECT_EQ(pUpperModel->GetCID1(0x43), 36) << "the used CMap's code";

    // A used predefined CMap is its name.
    auto const pIdentity = c->CreateStandardCmapEncoding("Identity-H", info);
    std::string const twoByte = CMapProgram("Test-Two", "1 begincodespacerange <0000> <FFFF> endcodespacerange",
                                            "1 begincidchar <0041> 7 endcidchar", "Identity", 0);
    auto const pOverIdentity = c->CreateEmbeddedCMapEncoding("Test-Two", Program(twoByte).get(), pIdentity.get(),
                                                             DOC::eWritingHorizontal, info);
    ASSERT_TRUE(pOverIdentity);
    auto* const pTwoWrapper = dynamic_cast<PDFDOC::CCustomCmapEncoding*>(pOverIdentity.get());
    EXPECT_EQ(Show(pTwoWrapper->GetObject()->GetEntry("UseCMap")), "/Identity-H");
    EXPECT_EQ(pTwoWrapper->GetModel()->GetCID2(0x0041), 7);
    // The program maps 0x0041 alone to 7. Any other two-byte code falls through to Identity-H,
    // which returns the code itself as CID.
    EXPECT_EQ(pTwoWrapper->GetModel()->GetCID2(0x1234), 0x1234);

    // A used CMap that cannot be referred to is left out, and is no base.
    RUV::CObjectPtr<CForeignCmap> const pForeign(new CForeignCmap());
    // Created here, so the counts that follow belong to the foreign base and to the missing
    // program.
    CLogCapture log({"rudadu"}, RUV::Logging::error);
    auto const pOverForeign = c->CreateEmbeddedCMapEncoding("Test-F", Program(upperProgram).get(), pForeign.get(),
                                                            DOC::eWritingHorizontal, info);
    ASSERT_TRUE(pOverForeign);
    EXPECT_EQ(log.Count("Unknown/invalid CMap encoding type"), 1);
    // Looked up by index, because GetEntry would give a null object both for a missing key and for
    // one with the value null. The key must not be there at all.
    EXPECT_EQ(dynamic_cast<PDFDOC::CCustomCmapEncoding*>(pOverForeign.get())->GetObject()->GetIndex("UseCMap"), -1);
    EXPECT_FALSE(pOverForeign->GetBase());

    // Without a program nothing is made.
    EXPECT_FALSE(c->CreateEmbeddedCMapEncoding("Test-N", nullptr, nullptr, DOC::eWritingHorizontal, info));
    EXPECT_EQ(log.Count("An embedded CMap needs a program"), 1);
}

// Written: qpdf reads the CMap streams as made and their keys stand in order; mutool
// show gives the programs back; pdftotext reads a page through fonts that use them, and
// mutool trace shows the CIDs they give.
TEST(PdfDocFontCreate, EmbeddedCmapsInAWrittenFile)
{
    if (!HaveQpdf() || !vorlex_test::HaveTool("pdftotext") || !vorlex_test::HaveTool("mutool"))
        GTEST_SKIP() << "qpdf, pdftotext and mutool are needed";
    CNew doc;
    DOC::IResourceContainer* const c = doc.Container();
    DOC::CCidSystemInfo info = Info("Adobe", "Japan1", 4);
    // One- and two-byte codes: 41..5A and 8041..805A are A..Z (Japan1 CIDs 34..59).
    std::string const lowerProgram =
        CMapProgram("Test-Lower", "2 begincodespacerange <00> <7F> <8000> <80FF> endcodespacerange",
                    "2 begincidrange <41> <5A> 34 <8041> <805A> 34 endcidrange");
    // Over it: A is B, and <8041> is Z.
    std::string const upperProgram =
        CMapProgram("Test-Upper", "2 begincodespacerange <00> <7F> <8000> <80FF> endcodespacerange",
                    "2 begincidchar <41> 35 <8041> 59 endcidchar");
    // Vertical, over a predefined CMap: <0041> is B, the rest as UniJIS-UCS2-V has it.
    std::string const verticalProgram =
        CMapProgram("Test-Vertical", "1 begincodespacerange <0000> <FFFF> endcodespacerange",
                    "1 begincidchar <0041> 35 endcidchar");
    auto const pLower = c->CreateEmbeddedCMapEncoding("Test-Lower", Program(lowerProgram).get(), nullptr,
                                                      DOC::eWritingHorizontal, info);
    auto const pUpper = c->CreateEmbeddedCMapEncoding("Test-Upper", Program(upperProgram).get(), pLower.get(),
                                                      DOC::eWritingHorizontal, info);
    auto const pUniJIS = c->CreateStandardCmapEncoding("UniJIS-UCS2-V", info);
    auto const pVertical = c->CreateEmbeddedCMapEncoding("Test-Vertical", Program(verticalProgram).get(), pUniJIS.get(),
                                                         static_cast<DOC::TWritingMode>(5), info);
    ASSERT_TRUE(pLower && pUpper && pVertical);
    // These handles are obtained before the encodings are finalized below; the fonts, the object
    // numbers and the later checks depend on them and not on the encodings.
    PDF::CObjectPtr const pLowerObject = doc->CreateCmapEncoding(pLower.get());
    PDF::CObjectPtr const pUpperObject = doc->CreateCmapEncoding(pUpper.get());
    PDF::CObjectPtr const pVerticalObject = doc->CreateCmapEncoding(pVertical.get());
    doc.AddFont("F1", Type0Font(doc, pLowerObject));
    doc.AddFont("F2", Type0Font(doc, pUpperObject));
    doc.AddFont("F3", Type0Font(doc, pVerticalObject));
    // The codespace splits the first string into 41, 42, 8043, 8044 and 5A: a byte up to 7F stands
    // alone, and 80 starts a pair. Their CIDs are 34, 35, 36, 37 and 59. The second string gives
    // 35 by its own entry, 35 from the used CMap and 59. The third gives 35 by its own entry and
    // 36 from UniJIS-UCS2-V.
    doc.SetContent("BT /F1 12 Tf 10 150 Td <4142804380445A> Tj ET BT /F2 12 Tf 10 120 Td <41428041> Tj ET "
                   "BT /F3 12 Tf 200 150 Td <00410043> Tj ET");
    int const nLower = pLowerObject->GetObjNumber(), nUpper = pUpperObject->GetObjNumber();
    int const nVertical = pVerticalObject->GetObjNumber();
    for (auto const& p : {pLower, pUpper, pVertical})
        p->Finalize();
    std::string const path = doc.Write("fontcreate-cmaps.pdf");
    ExpectClean(path);

    // Builds the tail of the expected JSON with the keys in sorted order. UseCMap sorts between
    // Type and WMode, so the text for it is inserted there and has to bring its own trailing
    // comma; an empty text leaves the key out.
    auto dict = [](char const* szName, int nMode, std::string const& use) {
        return ",\"dict\":{\"/CIDSystemInfo\":{\"/Ordering\":\"u:Japan1\",\"/Registry\":\"u:Adobe\",\"/Supplement\":4},"
               "\"/CMapName\":\"/" +
               std::string(szName) + "\",\"/Type\":\"/CMap\"," + use + "\"/WMode\":" + std::to_string(nMode) + "}}";
    };
    EXPECT_EQ(PeerObject(path, nLower), "{\"data\":\"" + Json(lowerProgram) + "\"" + dict("Test-Lower", 0, ""));
    EXPECT_EQ(PeerObject(path, nUpper),
              "{\"data\":\"" + Json(upperProgram) + "\"" +
                  dict("Test-Upper", 0, "\"/UseCMap\":\"" + std::to_string(nLower) + " 0 R\","));
    EXPECT_EQ(PeerObject(path, nVertical), "{\"data\":\"" + Json(verticalProgram) + "\"" +
                                               dict("Test-Vertical", 1, "\"/UseCMap\":\"/UniJIS-UCS2-V\","));
    // The JSON has lost the order of the keys, so the order is checked in the bytes of the file.
    // The upper CMap is used because it has every key, UseCMap included.
    std::string const written = WrittenObject(path, nUpper);
    EXPECT_TRUE(InOrder(written, {"/Type /CMap", "/CMapName /Test-Upper", "/WMode 0", "/CIDSystemInfo", "<<",
                                  "/Registry (Adobe)", "/Ordering (Japan1)", "/Supplement 4", ">>",
                                  "/UseCMap " + std::to_string(nLower) + " 0 R", "/Filter /FlateDecode", "stream"}))
        << written;

    // mutool reads the stream back as given.
    for (auto const& [n, program] : {std::pair{nLower, lowerProgram}, std::pair{nUpper, upperProgram}}) {
        std::string const shown =
            vorlex_test::RunCommand("mutool show " + vorlex_test::ShellQuote(path) + " " + std::to_string(n) + " 2>&1");
        // The program ends with a newline, so "endstream" follows it directly. Any byte added or
        // lost at either end of the data breaks the match.
        EXPECT_NE(shown.find("stream\n" + program + "endstream"), std::string::npos) << shown;
        EXPECT_NE(shown.find("/Type /CMap"), std::string::npos) << shown;
    }

    // The text through the CMaps (the used CMaps followed), and the CIDs they give.
    EXPECT_EQ(Pdftotext(path), "ABCDZ\nBBZ\nBC");
    std::string const trace = vorlex_test::RunCommand("mutool trace " + vorlex_test::ShellQuote(path) + " 2>&1");
    std::string cids;
    std::regex const glyph("glyph=\"([0-9]+)\"");
    // Collects the glyph attributes in drawing order into one line, so a wrong CID shows its
    // position among the others.
    for (auto it = std::sregex_iterator(trace.begin(), trace.end(), glyph); it != std::sregex_iterator(); ++it)
        cids += (cids.empty() ? "" : " ") + (*it)[1].str();
    // Five CIDs for the first string, three for the second and two for the third. The text alone
    // would not be enough here, as a reader could reach the right letters by another way than
    // these CIDs.
    EXPECT_EQ(cids, "34 35 36 37 59 35 35 59 35 36") << trace;
    EXPECT_NE(trace.find("wmode=\"1\""), std::string::npos) << trace;
}

// ---------------------------------------------------------------------------------------
// ToUnicode maps

TEST(PdfDocFontCreate, ToUnicodeStreamsReadBack)
{
    CNew doc;
    CNew other;
    DOC::IResourceContainer* const c = doc.Container();
    std::string const baseProgram = ToUnicodeProgram("1 begincodespacerange <00> <FF> endcodespacerange",
                                                     "2 beginbfchar <43> <0051> <44> <D83DDE00> endbfchar");
    // Three kinds of entry: one code to one character, one code to two characters ("fi"), and a
    // range in which 61, 62 and 63 become x, y and z. Codes 43 and 44 are left to the base.
    std::string const program = ToUnicodeProgram(
        "1 begincodespacerange <00> <FF> endcodespacerange",
        "2 beginbfchar <41> <0416> <42> <00660069> endbfchar 1 beginbfrange <61> <63> <0078> endbfrange");
    int const nObjects = doc.Objects();
    auto const pBase = c->CreateToUnicode(Program(baseProgram).get(), nullptr);
    ASSERT_TRUE(pBase);
    // Like an embedded CMap, a ToUnicode map is one stream and costs one object.
    EXPECT_EQ(doc.Objects(), nObjects + 1);
    auto* const pBaseWrapper = dynamic_cast<PDFDOC::CToUnicode*>(pBase.get());
    ASSERT_NE(pBaseWrapper, nullptr);
    EXPECT_TRUE(pBaseWrapper->GetObject()->IsReference());
    EXPECT_EQ(ShowIndirect(pBaseWrapper->GetObject()), "<< /Filter /FlateDecode >>") << "no UseCMap without a base";
    EXPECT_FALSE(pBase->GetBase());
    EXPECT_EQ(ReadAll(pBase->GetCMap().get()), baseProgram);

    auto const pMap = c->CreateToUnicode(Program(program).get(), pBase.get());
    ASSERT_TRUE(pMap);
    auto* const pWrapper = dynamic_cast<PDFDOC::CToUnicode*>(pMap.get());
    EXPECT_EQ(ShowIndirect(pWrapper->GetObject()), "<< /UseCMap " +
                                                       std::to_string(pBaseWrapper->GetObject()->GetObjNumber()) +
                                                       " R /Filter /FlateDecode >>");
    EXPECT_EQ(ReadAll(pMap->GetCMap().get()), program);
    RUV::CObjectPtr<DOC::IToUnicode> const pBack = pMap->GetBase();
    ASSERT_TRUE(pBack);
    // The base is identified by its content: its program is read through the map that uses it.
    EXPECT_EQ(ReadAll(pBack->GetCMap().get()), baseProgram);

    // Through libdoc's decoder: the map's own codes, and the base's where it has none.
    EXPECT_EQ(DecodeToUnicode(pMap.get(), "ABabc"), "\xD0\x96"
                                                    "fixyz");
    // Neither code is in the map itself. C is found in the base as Q, and D as the surrogate pair,
    // which arrives as one four-byte UTF-8 character.
    EXPECT_EQ(DecodeToUnicode(pMap.get(), "CD"), "Q\xF0\x9F\x98\x80");
    EXPECT_EQ(DecodeToUnicode(pBase.get(), "C"), "Q");

    // A base of another file, or none of this layer's, is not referred to.
    CLogCapture log({"rudadu"}, RUV::Logging::error);
    auto const pForeignBase = other.Container()->CreateToUnicode(Program(baseProgram).get(), nullptr);
    auto const pOverForeign = c->CreateToUnicode(Program(program).get(), pForeignBase.get());
    // The map is still made, without its base and with a message in the log, so the font keeps the
    // codes that the map has itself.
    ASSERT_TRUE(pOverForeign);
    EXPECT_EQ(ShowIndirect(dynamic_cast<PDFDOC::CToUnicode*>(pOverForeign.get())->GetObject()),
              "<< /Filter /FlateDecode >>");
    EXPECT_EQ(log.Count("The base ToUnicode map is none of this document's: no UseCMap is written"), 1);
    EXPECT_FALSE(c->CreateToUnicode(nullptr, nullptr));
    EXPECT_EQ(log.Count("A ToUnicode map needs a program"), 1);
}

// Written: qpdf reads the streams as made; pdftotext reads the text through a map, and
// mutool through a map and its base.
TEST(PdfDocFontCreate, ToUnicodeInAWrittenFile)
{
    if (!HaveQpdf() || !vorlex_test::HaveTool("pdftotext") || !vorlex_test::HaveTool("mutool"))
        GTEST_SKIP() << "qpdf, pdftotext and mutool are needed";
    CNew doc;
    DOC::IResourceContainer* const c = doc.Container();
    // The base maps C to Q, a letter that the font's encoding would not give for this code. The
    // extracted text therefore shows whether a reader followed UseCMap.
    std::string const baseProgram =
        ToUnicodeProgram("1 begincodespacerange <00> <FF> endcodespacerange", "1 beginbfchar <43> <0051> endbfchar");
    std::string const program = ToUnicodeProgram("1 begincodespacerange <00> <FF> endcodespacerange",
                                                 "2 beginbfchar <41> <0416> <42> <00660069> endbfchar");
    auto const pBase = c->CreateToUnicode(Program(baseProgram).get(), nullptr);
    auto const pMap = c->CreateToUnicode(Program(program).get(), pBase.get());
    // The same program without a base, as a control: F1 shows what the map does on its own, F2
    // what the base adds.
    auto const pAlone = c->CreateToUnicode(Program(program).get(), nullptr);
    ASSERT_TRUE(pBase && pMap && pAlone);
    auto object = [](auto const& p) { return dynamic_cast<PDFDOC::CToUnicode*>(p.get())->GetObject(); };
    PDF::CObjectPtr const pF1 = Helvetica(doc, PDF::CObjectPtr());
    pF1->AddEntry("ToUnicode", object(pAlone));
    PDF::CObjectPtr const pF2 = Helvetica(doc, PDF::CObjectPtr());
    pF2->AddEntry("ToUnicode", object(pMap));
    doc.AddFont("F1", pF1);
    doc.AddFont("F2", pF2);
    doc.SetContent("BT /F1 12 Tf 10 150 Td (AB) Tj ET BT /F2 12 Tf 10 120 Td (ABC) Tj ET");
    int const nBase = object(pBase)->GetObjNumber(), nMap = object(pMap)->GetObjNumber();
    for (auto const& p : {pMap, pBase, pAlone})
        p->Finalize();
    std::string const path = doc.Write("fontcreate-tounicode.pdf");
    ExpectClean(path);

    // The entries of the stream's own dictionary are none: the map without a base has nothing but
    // its filter, and that does not appear beside the decoded data.
    EXPECT_EQ(PeerObject(path, nBase), "{\"data\":\"" + Json(baseProgram) + "\",\"dict\":{}}");
    EXPECT_EQ(PeerObject(path, nMap),
              "{\"data\":\"" + Json(program) + "\",\"dict\":{\"/UseCMap\":\"" + std::to_string(nBase) + " 0 R\"}}");
    std::string const written = WrittenObject(path, nMap);
    EXPECT_TRUE(InOrder(written, {"/UseCMap " + std::to_string(nBase) + " 0 R", "/Filter /FlateDecode", "stream"}))
        << written;

    // pdftotext does not follow UseCMap (C is then read through the font's encoding);
    // mutool does.
    EXPECT_EQ(Pdftotext(path), "\xD0\x96"
                               "fi\n\xD0\x96"
                               "fiC");
    // Standard error is discarded, not merged as in the other commands, because the output is
    // searched as page text.
    std::string const text =
        vorlex_test::RunCommand("mutool draw -q -F txt -o - " + vorlex_test::ShellQuote(path) + " 2>/dev/null");
    EXPECT_NE(text.find("\xD0\x96"
                        "fiQ"),
              std::string::npos)
        << text;

    // Reopened: the fonts' maps through the wrapper and libdoc's decoder give the text.
    vorlex_test::CRecordingHandler handler;
    // The written file is read again as a new document, so the maps checked below come from the
    // bytes and not from the objects that were used for writing.
    RUV::CObjectPtr<PDFDOC::CDocument> const pRead =
        PDFDOC::CDocument::Open(pdfdoctest::ReadStream(path).get(), PDF::CTextString(), &handler, false);
    ASSERT_TRUE(pRead);
    PDF::CObjectPtr const pFonts = pRead->PDF::CDocument::GetPage(1).GetResources()->GetEntry("Font");
    // The map is taken from the font dictionary. Its base has to be found by the UseCMap reference
    // in the file, which the decoded Q for C proves.
    RUV::CObjectPtr<PDFDOC::CToUnicode> const pReadMap = PDFDOC::CToUnicode::FromFont(pFonts->GetEntry("F2"));
    ASSERT_TRUE(pReadMap);
    EXPECT_EQ(ReadAll(pReadMap->GetCMap().get()), program);
    EXPECT_EQ(DecodeToUnicode(pReadMap.get(), "ABC"), "\xD0\x96"
                                                      "fiQ");
    RUV::CObjectPtr<PDFDOC::CToUnicode> const pReadAlone = PDFDOC::CToUnicode::FromFont(pFonts->GetEntry("F1"));
    ASSERT_TRUE(pReadAlone);
    // F1's map was written without UseCMap, so the reading side must not invent a base for it.
    EXPECT_FALSE(pReadAlone->GetBase());
    EXPECT_EQ(DecodeToUnicode(pReadAlone.get(), "AB"), "\xD0\x96"
                                                       "fi");
}

// ---------------------------------------------------------------------------------------
// Copies through the document driver

// Encodings and maps of the in-memory document copied into a PDF document by the driver
// (through the factories here), and from there into a second in-memory document: each
// copy compares equal with what it was made from.
TEST(PdfDocFontCreate, CopiedThroughTheDriverEqual)
{
    RUV::CObjectPtr<MemDoc::CMemContainer> const pMem(new MemDoc::CMemContainer());
    RUV::CObjectPtr<MemDoc::CMemContainer> const pBack(new MemDoc::CMemContainer());
    CNew doc;
    auto const pWinAnsi = pMem->CreatePredefinedSimpleEncoding(DOC::IPredefinedSimpleEncoding::eWinAnsiEncoding);
    std::vector<char const*> names = NoNames();
    names[65] = "Alpha";
    // This empty name is not written into the Differences array but is kept by the model, which is
    // what allows it to come through the PDF document and still compare equal.
    names[66] = "";
    names[200] = "zcaron";
    auto const pDifferences = pMem->CreateDifferenceEncoding(names.data(), pWinAnsi.get());
    DOC::CCidSystemInfo japan = Info("Adobe", "Japan1", 2);
    auto const pStandard = pMem->CreateStandardCmapEncoding("90ms-RKSJ-H", japan);
    DOC::CCidSystemInfo info = Info("Adobe", "Japan1", 4);
    std::string const program = CMapProgram("Test-Lower", "1 begincodespacerange <00> <FF> endcodespacerange",
                                            "1 begincidrange <41> <5A> 34 endcidrange");
    // Vertical, while the CMap that uses it is horizontal, so a copy that took the writing mode
    // from the wrong one of the two would be noticed.
    auto const pLower =
        pMem->CreateEmbeddedCMapEncoding("Test-Lower", Program(program).get(), nullptr, DOC::eWritingVertical, info);
    std::string const upperProgram = CMapProgram("Test-Upper", "1 begincodespacerange <00> <FF> endcodespacerange",
                                                 "1 begincidchar <41> 35 endcidchar");
    auto const pUpper = pMem->CreateEmbeddedCMapEncoding("Test-Upper", Program(upperProgram).get(), pLower.get(),
                                                         DOC::eWritingHorizontal, info);
    std::string const tounicode =
        ToUnicodeProgram("1 begincodespacerange <00> <FF> endcodespacerange", "1 beginbfchar <41> <0416> endbfchar");
    auto const pBaseMap = pMem->CreateToUnicode(Program(tounicode).get(), nullptr);
    auto const pMap = pMem->CreateToUnicode(Program(tounicode).get(), pBaseMap.get());
    // Plain pointers; the variables above own the resources and live until the end of the test.
    // For the two kinds with a base, the upper one is listed, and its base is reached through it.
    std::vector<std::pair<char const*, DOC::IResource*>> const resources = {{"WinAnsi", pWinAnsi.get()},
                                                                            {"Differences", pDifferences.get()},
                                                                            {"standard CMap", pStandard.get()},
                                                                            {"embedded CMap", pUpper.get()},
                                                                            {"ToUnicode", pMap.get()}};
    for (auto const& [szWhat, pResource] : resources) {
        ASSERT_TRUE(RUV::IsObjectAddress(pResource)) << szWhat;
        vorlex_test::CRecordingHandler handler;
        // A new driver and handler for each resource, so nothing that was copied or reported for
        // one can affect the next.
        DOC::CDriver driver(&handler);
        DOC::CDriver::TResourcePtr const pCopy = driver.CopyResource(pResource, pMem.get(), doc.Container());
        ASSERT_TRUE(pCopy) << szWhat << handler.Dump();
        MemDoc::CComparer comparer;
        EXPECT_TRUE(comparer.Resources(pResource, pCopy.get())) << szWhat << ": " << comparer.m_Difference;
        DOC::CDriver back(&handler);
        DOC::CDriver::TResourcePtr const pAgain = back.CopyResource(pCopy.get(), doc.Container(), pBack.get());
        ASSERT_TRUE(pAgain) << szWhat << handler.Dump();
        MemDoc::CComparer again;
        // Compared with the first original and not with the intermediate PDF copy, so a loss in
        // either direction is found.
        EXPECT_TRUE(again.Resources(pResource, pAgain.get())) << szWhat << ": " << again.m_Difference;
        // Equality is not enough: the copies must also be made without a message to the handler.
        EXPECT_TRUE(handler.m_records.empty()) << szWhat << handler.Dump();
    }
}

// ---------------------------------------------------------------------------------------
// Widths of simple fonts

namespace {

TWidths Explicit(double dDefault, uint64_t nFirst, std::vector<double> const& values)
{
    // One range of consecutive codes that starts at nFirst, with a width for each code. An empty
    // list still adds a range, of length zero, which is different from having no range at all; the
    // table below tests both.
    TWidths widths(dDefault);
    widths.AddExplicitRange(nFirst, values.size(), values.data());
    return widths;
}

} // namespace

TEST(PdfDocFontCreate, SimpleFontWidths)
{
    using namespace pdfdoctest;
    std::vector<double> const all(256, 600.0);
    // Two ranges, at 32 and at 40, with a gap between them. The Widths array of a simple font is
    // one consecutive run of codes, so this has to be refused.
    TWidths two = Explicit(500, 32, {250});
    two.AddExplicitRange(40, 1, all.data());
    TWidths constant(500);
    constant.AddConstantRange(32, 3, 250.0);
    char const* const szOne = "simple fonts must have exactly one width range";
    char const* const szRange = "simple fonts must have explicit width range and must not exceed 255";
    std::string allWidths = "[";
    for (int i = 0; i < 256; ++i)
        allWidths += (i ? " " : "") + std::string("600r");
    allWidths += "]";
    // A null szMessage stands for success with an empty log. On refusal the expected font is the
    // empty dictionary: the checks come before the first entry is written.
    struct SCase {
        char const* szWhat;
        TWidths widths;
        bool bResult;
        std::string font;
        char const* szMessage;
    };
    // LastChar is first + count - 1: 32 with three widths gives 34. The end, first + count, may be
    // at most 256, so 0 with 256 widths passes and 1 with 256 does not. A range of no codes
    // becomes one width, the default, at code 0, and it obeys the same limit: 256 passes, 257 does
    // not. Two codes from the largest 64-bit value have an end that wraps to 1, and must be
    // refused all the same.
    SCase const cases[] = {
        {"one explicit range", Explicit(500, 32, {250, 333, 500}), true,
         "<< /Widths [250r 333r 500r] /FirstChar 32 /LastChar 34 >>", nullptr},
        {"the whole range", Explicit(0, 0, all), true, "<< /Widths " + allWidths + " /FirstChar 0 /LastChar 255 >>",
         nullptr},
        {"no code", Explicit(321, 17, {}), true, "<< /Widths [321r] /FirstChar 0 /LastChar 0 >>", nullptr},
        {"no code at 256", Explicit(321, 256, {}), true, "<< /Widths [321r] /FirstChar 0 /LastChar 0 >>", nullptr},
        {"past 255", Explicit(0, 1, all), false, "<< >>", szRange},
        {"first code past 256", Explicit(0, 257, {}), false, "<< >>", szRange},
        {"a sum that wraps", Explicit(0, std::numeric_limits<uint64_t>::max(), {1, 2}), false, "<< >>", szRange},
        {"constant", constant, false, "<< >>", szRange},
        {"no range", TWidths(500), false, "<< >>", szOne},
        {"two ranges", two, false, "<< >>", szOne},
    };
    for (SCase const& c : cases) {
        CLogCapture log({"rudadu"}, RUV::Logging::error);
        PDF::CObjectPtr const pFont = Dict({});
        PDF::CObjectPtr const pDescriptor = Dict({});
        EXPECT_EQ(PDFDOC::CDocument::SetSimpleFontWidths(c.widths, pFont, pDescriptor), c.bResult) << c.szWhat;
        EXPECT_EQ(Show(pFont), c.font) << c.szWhat;
        // The default is in the descriptor before any check.
        char sz[32];
        std::snprintf(sz, sizeof sz, "%g", c.widths.m_Default);
        EXPECT_EQ(Show(pDescriptor), std::string("<< /MissingWidth ") + sz + "r >>") << c.szWhat;
        if (c.szMessage) {
            EXPECT_EQ(log.Count(c.szMessage), 1) << c.szWhat;
            // The exact count proves that a refused range is reported once and that no further
            // error follows from it.
            EXPECT_EQ(log.Messages().size(), 1u) << c.szWhat;
        } else {
            EXPECT_TRUE(log.Messages().empty()) << c.szWhat;
        }
    }
    // Either object may be missing.
    TWidths const widths = Explicit(500, 65, {100, 200});
    PDF::CObjectPtr const pFont = Dict({});
    EXPECT_TRUE(PDFDOC::CDocument::SetSimpleFontWidths(widths, pFont, PDF::CObjectPtr()));
    EXPECT_EQ(Show(pFont), "<< /Widths [100r 200r] /FirstChar 65 /LastChar 66 >>");
    PDF::CObjectPtr const pDescriptor = Dict({});
    EXPECT_TRUE(PDFDOC::CDocument::SetSimpleFontWidths(widths, PDF::CObjectPtr(), pDescriptor));
    EXPECT_EQ(Show(pDescriptor), "<< /MissingWidth 500r >>");
}

// ---------------------------------------------------------------------------------------
// Metrics of CIDFonts

TEST(PdfDocFontCreate, CidGlyphMetrics)
{
    using namespace pdfdoctest;
    // The argument order is that of W2: advance, then the two parts of the position vector. DW2
    // has another order, vy before the advance, so {-900, 0, 880} is expected as [880 -900].
    auto vertical = [](double w1y, double vx, double vy) {
        DOC::CVerticalGlyphMetric m;
        m.m_dW1y = w1y;
        m.m_dVx = vx;
        m.m_dVy = vy;
        return m;
    };
    TWidths mixed(1000);
    // Five codes from 10 are written as first and last code with one width, "10 14 500". The
    // explicit range further down becomes its first code and an array, "20 [600 700]". W may mix
    // the two forms.
    mixed.AddConstantRange(10, 5, 500.0);
    double const explicitWidths[] = {600, 700};
    mixed.AddExplicitRange(20, 2, explicitWidths);
    TVertical verticalRanges(vertical(-1000, 0, 880));
    verticalRanges.AddConstantRange(5, 3, vertical(-900, 250, 800));
    DOC::CVerticalGlyphMetric const pair[] = {vertical(-1000, 500, 880), vertical(-950, 480, 870)};
    verticalRanges.AddExplicitRange(30, 2, pair);

    // Ranges of no code in the first-last form and of another kind would corrupt the
    // arrays: they are left out.
    TWidths odd(1000);
    // With no codes the last code would be 0 - 1, one before the first. The explicit range at 9
    // also has no codes but is kept, because "9 []" is still well formed.
    odd.AddConstantRange(0, 0, 300.0);
    odd.AddConstantRange(7, 1, 400.0);
    odd.AddExplicitRange(9, 0, nullptr);
    odd.AddConstantRange(12, 2, 450.0);
    // The last range, at 12, is given a kind that none of the writing forms covers. It has to
    // disappear as a whole, since a code number without its widths would shift the reading of what
    // follows.
    odd.m_Ranges[odd.m_Ranges.size() - 1].m_iKind = 7;
    TVertical oddVertical(vertical(-1000, 0, 880));
    oddVertical.AddConstantRange(3, 0, vertical(-1, 2, 3));
    oddVertical.AddConstantRange(4, 1, vertical(-2, 3, 4));
    oddVertical.m_Ranges[oddVertical.m_Ranges.size() - 1].m_iKind = 2;

    // NaN is unequal to everything, so a vertical advance of NaN counts as different from the
    // default and DW2 is written.
    double const nan = std::numeric_limits<double>::quiet_NaN();
    struct SCase {
        char const* szWhat;
        TWidths widths;
        TVertical vertical;
        char const* szFont;
    };
    // DW2 is left out when it would be [880 -1000], the value PDF assumes anyway. The vx of 500 in
    // "both forms" does not change that, as DW2 has no place for it. W is written even when empty,
    // whereas W2 appears once there are vertical ranges, and then stays as an empty array if they
    // are all left out.
    SCase const cases[] = {
        {"default only", TWidths(1000), TVertical(vertical(-1000, 0, 880)), "<< /DW 1000r /W [] >>"},
        {"both forms", mixed, TVertical(vertical(-1000, 500, 880)), "<< /DW 1000r /W [10 14 500r 20 [600r 700r]] >>"},
        {"other vertical default", TWidths(1000), TVertical(vertical(-900, 0, 880)),
         "<< /DW 1000r /W [] /DW2 [880r -900r] >>"},
        {"other vy", TWidths(1000), TVertical(vertical(-1000, 0, 900)), "<< /DW 1000r /W [] /DW2 [900r -1000r] >>"},
        {"NaN", TWidths(1000), TVertical(vertical(nan, 0, 880)), "<< /DW 1000r /W [] /DW2 [880r nanr] >>"},
        {"vertical ranges", TWidths(500), verticalRanges,
         "<< /DW 500r /W [] /W2 [5 7 -900r 250r 800r 30 [-1000r 500r 880r -950r 480r 870r]] >>"},
        {"left out", odd, oddVertical, "<< /DW 1000r /W [7 7 400r 9 []] /W2 [] >>"},
    };
    for (SCase const& c : cases) {
        PDF::CObjectPtr const pFont = Dict({});
        EXPECT_TRUE(PDFDOC::CDocument::SetCidGlyphMetrics(pFont, c.widths, c.vertical)) << c.szWhat;
        EXPECT_EQ(Show(pFont), c.szFont) << c.szWhat;
    }
    // A missing font object is accepted and counts as success, as it does for SetSimpleFontWidths.
    EXPECT_TRUE(PDFDOC::CDocument::SetCidGlyphMetrics(PDF::CObjectPtr(), mixed, verticalRanges));
}

// Written: qpdf reads the width entries as given, and mutool places the glyphs by them.
TEST(PdfDocFontCreate, WidthsInAWrittenFile)
{
    if (!HaveQpdf() || !vorlex_test::HaveTool("mutool"))
        GTEST_SKIP() << "qpdf and mutool are needed";
    using namespace pdfdoctest;
    CNew doc;
    PDF::CObjectPtr const pDescriptor =
        doc.NewObject(Dict({{"Type", Name("FontDescriptor")},
                            {"FontName", Name("Helvetica")},
                            {"Flags", Int(32)},
                            {"FontBBox", Array({Int(0), Int(-200), Int(1000), Int(900)})},
                            {"ItalicAngle", Int(0)},
                            {"Ascent", Int(900)},
                            {"Descent", Int(-200)},
                            {"CapHeight", Int(700)},
                            {"StemV", Int(80)}}));
    PDF::CObjectPtr const pSimple = Helvetica(doc, Name("WinAnsiEncoding"));
    pSimple->AddEntry("FontDescriptor", pDescriptor);
    // The widths cover A, B and C, codes 65 to 67. D, shown on the page as well, lies outside and
    // falls under the MissingWidth of 500.
    ASSERT_TRUE(PDFDOC::CDocument::SetSimpleFontWidths(Explicit(500, 65, {250, 333.5, 600}), pSimple, pDescriptor));

    PDF::CObjectPtr pCid;
    // With Identity-H the two-byte codes in the content are the CIDs themselves, so the widths can
    // be checked without a CMap in between.
    PDF::CObjectPtr const pType0 = Type0Font(doc, Name("Identity-H"), &pCid);
    TWidths widths(1000);
    widths.AddConstantRange(34, 3, 500.0);
    double const explicitWidths[] = {600, 725.25};
    widths.AddExplicitRange(40, 2, explicitWidths);
    // vx is not set because the DW2 entry checked below consists of vy and the advance alone.
    DOC::CVerticalGlyphMetric dflt;
    dflt.m_dW1y = -900;
    dflt.m_dVy = 800;
    TVertical vertical(dflt);
    DOC::CVerticalGlyphMetric constant;
    constant.m_dW1y = -1100;
    constant.m_dVx = 250;
    constant.m_dVy = 820;
    vertical.AddConstantRange(34, 2, constant);
    ASSERT_TRUE(PDFDOC::CDocument::SetCidGlyphMetrics(pCid, widths, vertical));

    doc.AddFont("F1", pSimple);
    doc.AddFont("F2", pType0);
    // The second string holds the CIDs 34, 35, 40, 41, 1, 34 and 0. It meets the constant range,
    // both explicit widths and, with CID 1, the default. The last glyph is there to mark where the
    // one before it ended.
    doc.SetContent("BT /F1 10 Tf 10 150 Td (ABCD) Tj ET BT /F2 10 Tf 10 100 Td <0022002300280029000100220000> Tj ET");
    int const nSimple = pSimple->GetObjNumber(), nDescriptor = pDescriptor->GetObjNumber();
    int const nCid = pCid->GetObjNumber();
    std::string const path = doc.Write("fontcreate-widths.pdf");
    ExpectClean(path);

    std::string const simple = PeerObject(path, nSimple);
    EXPECT_NE(simple.find("\"/FirstChar\":65"), std::string::npos) << simple;
    EXPECT_NE(simple.find("\"/LastChar\":67"), std::string::npos) << simple;
    EXPECT_NE(simple.find("\"/Widths\":[250,333.5,600]"), std::string::npos) << simple;
    std::string const descriptor = PeerObject(path, nDescriptor);
    EXPECT_NE(descriptor.find("\"/MissingWidth\":500"), std::string::npos) << descriptor;
    std::string const cid = PeerObject(path, nCid);
    // The comma is part of the search text, so that a longer number starting with 1000 does not
    // match.
    EXPECT_NE(cid.find("\"/DW\":1000,"), std::string::npos) << cid;
    EXPECT_NE(cid.find("\"/W\":[34,36,500,40,[600,725.25]]"), std::string::npos) << cid;
    EXPECT_NE(cid.find("\"/DW2\":[800,-900]"), std::string::npos) << cid;
    EXPECT_NE(cid.find("\"/W2\":[34,35,-1100,250,820]"), std::string::npos) << cid;
    std::string const written = WrittenObject(path, nCid);
    EXPECT_TRUE(InOrder(written, {"/DW", "/W", "/DW2", "/W2"})) << written;
    EXPECT_TRUE(InOrder(WrittenObject(path, nSimple), {"/Widths", "/FirstChar", "/LastChar"}));

    // The pen advances of mutool's glyphs are the widths (10-point text; mutool keeps
    // whole units, so 333.5 and 725.25 are within one unit).
    std::string const trace = vorlex_test::RunCommand("mutool trace " + vorlex_test::ShellQuote(path) + " 2>&1");
    // Takes the x and y positions of each glyph element in the trace; x alone is used. The text is
    // horizontal, so the vertical metrics do not take part in this check.
    std::regex const glyph("<g [^>]* x=\"([-0-9.e]+)\" y=\"([-0-9.e]+)\"");
    std::vector<double> xs;
    for (auto it = std::sregex_iterator(trace.begin(), trace.end(), glyph); it != std::sregex_iterator(); ++it)
        xs.push_back(std::stod((*it)[1].str()));
    // Four glyphs in the first line and seven in the second. This has to stop the test on failure,
    // because the loop below would otherwise read beyond the ten expected values.
    ASSERT_EQ(xs.size(), 11u) << trace;
    // Width times font size over 1000: 333.5 at 10 points is 3.335, and 725.25 is 7.2525. The 0 at
    // index 3 is a placeholder for the step from D to the next line, so the width of D is not
    // measured here.
    double const expected[] = {2.5, 3.335, 6.0, 0, 5.0, 5.0, 6.0, 7.2525, 10.0, 5.0};
    for (size_t i = 0; i + 1 < xs.size(); ++i) {
        if (i == 3)
            continue; // the second line starts
        // One unit of glyph space is 0.01 at this size. The tolerance is slightly above that, to
        // leave room for floating-point rounding.
        EXPECT_NEAR(xs[i + 1] - xs[i], expected[i], 0.0101) << i << "\n" << trace;
    }
}
