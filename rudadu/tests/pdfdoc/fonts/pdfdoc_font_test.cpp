// The font wrappers and the font lookups of the caches: formats by program kind, embedding,
// the ToUnicode entry, character collections, CID-to-glyph tables (also into short
// slices), Type 3 box, matrix, resources, glyph procedures and context dependency;
// metrics from descriptors, standard fonts and Type 3 boxes; widths of simple and CID
// fonts and vertical metrics; one wrapper per font, encodings by model, Type 3 fonts per
// context. The fonts of pdfdoc_font_fixtures.py are compared with pdffonts, mutool info,
// fontTools' advances, mutool trace and pdftotext.
#include <rudadu/pdfdoc/pdfdocfont.h>

#include <rudadu/pdfdoc/pdfdoccharproc.h>
#include <rudadu/pdfdoc/pdfdocencoding.h>
#include <rudadu/pdfdoc/pdfdocresources.h>

#include <rudadu/document/pdfdoc.h>
#include <rudadu/document/pdfpage.h>
#include <rudadu/font/pdffont.h>
#include <rudadu/syntax/pdfobject.h>
#include <rudadu/tables/pdftables.h>

#include <libdoc/doctexthelper.h>

#include <duzuru/core/ruverror.h>

#include "document/pdfdoc_testutil.h"
#include "document/pdftrees_testutil.h"
#include "vorlex_test_env.h"
#include "vorlex_test_records.h"
#include "vorlex_test_tools.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

using vorlex_test::CLogCapture;

// The code carried by the RUV::CError that GetMetrics is expected to throw for a font with neither
// a descriptor nor a standard font name. It is compared exactly, so another error thrown from the
// same place fails the test.
constexpr TPDFErrorCode c_unexpected = 0x8030FFFF;

// The length is passed on explicitly, so bytes after an embedded zero are kept. A null data
// pointer is replaced by "" because std::string must not be built from null; the size then has to
// be 0, or the copy would run past the literal.
std::string Text(RUV::CBasicString<char> const& s)
{
    return std::string(s.data() ? s.data() : "", static_cast<size_t>(s.size()));
}

// Unlike Text, this hands on the pointer alone, so the conversion ends at the terminating zero and
// needs one to be there. A null pointer gives the empty string.
std::string Utf8(RUV::CBasicString<unsigned short> const& s)
{
    return s.data() ? vorlex_test::Utf8(s.data()) : std::string();
}

// /Length counts the data alone; the line feed before endstream is not part of it. "0 0 d0"
// therefore gives /Length 6. The caller's dict text is put into the same dictionary and must not
// bring a /Length of its own.
std::string StreamObject(std::string const& dict, std::string const& data)
{
    return "<< /Length " + std::to_string(data.size()) + " " + dict + " >>\nstream\n" + data + "\nendstream";
}

// A document over PDF objects given as text (numbered from 4); the catalog names them /O4,
// /O5... A standalone cache serves the wrappers (no format-neutral document is needed for
// fonts other than Type 3 glyph procedures).
struct CObjects {
    // Declared before the document, which takes its address while being constructed. Members are
    // destroyed in reverse order, so the handler is still there when the document goes.
    vorlex_test::CRecordingHandler handler;
    PDF::CDocument document{&handler};
    // Declared after the document, so the cache and the wrappers it holds are destroyed while the
    // PDF objects they were made from still exist.
    PDFDOC::CResources resources;
    PDFDOC::CGraphicsState state;

    // The position of a string in the list fixes its object number: extra[0] becomes object 4,
    // extra[1] object 5 and so on. References inside the strings must follow this numbering, and
    // inserting a string shifts the numbers of all after it.
    explicit CObjects(std::vector<std::string> const& extra)
    {
        std::string keys;
        // For two strings this gives " /O4 4 0 R /O5 5 0 R", which is put into the catalog so that
        // Object() can reach them.
        for (size_t i = 0; i < extra.size(); ++i)
            keys += " /O" + std::to_string(i + 4) + " " + std::to_string(i + 4) + " 0 R";
        // The counter is shared by all instances in the process, which gives each one its own file
        // name. Tests that build several documents in a loop, or two at the same time, would
        // otherwise reuse one file.
        static int n = 0;
        EXPECT_TRUE(pdftreetest::OpenBytes(document, "font" + std::to_string(n++) + ".pdf",
                                           pdfdoctest::OnePagePdf(keys, extra)));
    }
    // The object is found through its catalog key, not through the cross-reference table. n runs
    // from 4 to 3 plus the number of strings given to the constructor.
    PDF::CObjectPtr Object(int n) { return document.GetCatalog()->GetEntry(("O" + std::to_string(n)).c_str()); }
    PDF::CFont* PdfFont(int n) { return PDF::CFont::Create(&document, Object(n)); }
    // The wrapper is asked for with the fixture's current state, so a test that wants other text
    // or fill settings must change state before this call. Both the format-neutral document and
    // the last argument are null.
    RUV::CObjectPtr<PDFDOC::CFont> Font(int n, bool bKnockout = false)
    {
        return resources.CreateFont(PdfFont(n), nullptr, state, bKnockout, nullptr);
    }
};

// Writes the table as text so that one string comparison covers the order, the kind, the bounds
// and the values of its ranges. Kind 0 holds one value for all its codes: "[10 c11 300]" means
// codes 10 to 20 with 300. Other kinds hold one value per code: "[1 e2 500 600]" means 500 for
// code 1 and 600 for code 2. An empty range prints no values, as in "[256 e0]".
template <class T>
std::string Ranges(DOC::CGlyphMetrics<T> const& table, std::string (*value)(T const&))
{
    std::string out;
    for (auto const& r : table.m_Ranges) {
        out += "[" + std::to_string(r.m_nFirst) + (r.m_iKind == 0 ? " c" : " e") + std::to_string(r.m_nCount);
        if (r.m_iKind == 0)
            out += " " + value(r.m_Value);
        else
            for (uint64_t i = 0; i < r.m_nCount; ++i)
                out += " " + value(r.m_pValues[i]);
        out += "]";
    }
    return out;
}

// Takes a reference so that its type fits the value parameter of Ranges. The stream's default
// precision of six significant digits prints 718.0 as "718" and hides rounding noise in the last
// places of a double.
std::string Num(double const& d)
{
    std::ostringstream s;
    s << d;
    return s.str();
}

// The order is that of a /W2 entry: vertical advance, then the x and y of the position vector. In
// /DW2 the y comes first, so [900 -1000] prints as "-1000/0/900".
std::string Vert(DOC::CVerticalGlyphMetric const& m)
{
    return Num(m.m_dW1y) + "/" + Num(m.m_dVx) + "/" + Num(m.m_dVy);
}

// Prints in the order of a /FontBBox array, so the expected strings can be read against the PDF
// source of the test.
std::string Box(RUV::CRect const& r)
{
    return Num(r.left) + " " + Num(r.bottom) + " " + Num(r.right) + " " + Num(r.top);
}

// --- the fixture file

struct SFixturePage {
    // The raw bytes of the text shown on the page, decoded from the script's hex digits. Fonts
    // with longer codes have several bytes per glyph here.
    std::string codes;
    // One advance per glyph in thousandths of text space. It stays empty when the script gives
    // "-", and the width test then leaves out this comparison.
    std::vector<double> advances;
};

// Both members stay empty when the script fails; CFixtureFile takes the wrong page count as the
// sign to skip.
struct SFixture {
    std::string path;
    std::vector<SFixturePage> pages;
};

// Runs the script at the first call and keeps the result for the rest of the process, so the
// returned reference, and slices over its strings, stay valid. A failure is kept as well: the
// script is not tried again by later tests.
SFixture const& Fixture()
{
    static SFixture const fixture = [] {
        SFixture f;
        std::string const p = vorlex_test::NewScratchFolder("pdfdocfont") + "/fixture.pdf";
        std::string const script = vorlex_test::SourceDir() + "/pdfdoc_font_fixtures.py";
        int status = 0;
        std::string const out = vorlex_test::RunCommand(
            "/usr/bin/python3 " + vorlex_test::ShellQuote(script) + " " + vorlex_test::ShellQuote(p) + " 2>/dev/null",
            &status);
        // A failing script, for example for want of a Python module, yields a fixture without
        // pages. That leads to skipped tests, not to failed ones.
        if (status != 0)
            return f;
        std::istringstream lines(out);
        for (std::string line; std::getline(lines, line);) {
            std::istringstream words(line);
            std::string page, n, codes, advances;
            // A line has the form "page 1 4142 600,650". Other lines are passed over. The page
            // number is read but not stored: the place in the vector stands for it, so the script
            // must print its pages in order.
            if (!(words >> page >> n >> codes >> advances) || page != "page")
                continue;
            SFixturePage entry;
            // Two hex digits make one byte: "4142" gives 0x41 and 0x42. The bound i + 1 < size
            // drops a single digit left at the end.
            for (size_t i = 0; i + 1 < codes.size(); i += 2)
                entry.codes += static_cast<char>(std::stoi(codes.substr(i, 2), nullptr, 16));
            // The dash is needed as a placeholder, since reading four words from a line with an
            // empty last field would fail and lose the page.
            if (advances != "-") {
                std::istringstream list(advances);
                for (std::string a; std::getline(list, a, ',');)
                    entry.advances.push_back(std::stod(a));
            }
            f.pages.push_back(entry);
        }
        f.path = p;
        return f;
    }();
    return fixture;
}

// The number of pages the script has to deliver. It is compared for equality, so adding a page to
// the script without raising this value makes the fixture tests skip.
constexpr int kPages = 11;

// Opens the shared fixture file afresh with a cache and a state of its own, so wrappers made in
// one test cannot be found again in another. As in CObjects, the member order matters: handler,
// document, cache.
struct CFixtureFile {
    vorlex_test::CRecordingHandler handler;
    PDF::CDocument document{&handler};
    PDFDOC::CResources resources;
    PDFDOC::CGraphicsState state;
    bool bOpen = false;

    CFixtureFile()
    {
        // Set before a font is asked for, because wrappers of predefined CMaps take over the
        // compliance of the cache when they are made.
        resources.SetCompliance(0x1700);
        // The page count is checked first, and the short circuit keeps Open from being tried with
        // the empty path of a failed script.
        bOpen = Fixture().pages.size() == static_cast<size_t>(kPages) && pdftreetest::Open(document, Fixture().path);
    }
    // Pages are counted from 1, here as in the calls of GetPage, while Fixture().pages counts from
    // 0. Each fixture page has its font under the resource name F1.
    PDF::CObjectPtr FontObject(int nPage)
    {
        return document.GetPage(nPage).GetResources()->GetEntry("Font")->GetEntry("F1");
    }
    RUV::CObjectPtr<PDFDOC::CFont> Font(int nPage)
    {
        return resources.CreateFont(PDF::CFont::Create(&document, FontObject(nPage)), nullptr, state, false, nullptr);
    }
};

// A macro because GTEST_SKIP returns from the function it stands in; inside a helper function it
// would leave just the helper and the test would go on without a file. The do/while makes it one
// statement that takes a semicolon.
#define SKIP_WITHOUT_FIXTURE(fx)                                                                            \
    do {                                                                                                    \
        if (!(fx).bOpen)                                                                                    \
            GTEST_SKIP() << "pikepdf, fontTools and fonts-urw-base35 are needed for the font fixtures";    \
    } while (0)

// Views the string's chars as the unsigned bytes the decoders take. The callers pass strings of
// the static fixture, which outlive the slice.
DOC::CToUnicodeDecoder::TSlice Codes(std::string const& codes)
{
    return DOC::CToUnicodeDecoder::TSlice(reinterpret_cast<unsigned char const*>(codes.data()), codes.size());
}

// The glyphs of a page as mutool trace gives them: pen origin (x, y) per glyph.
std::vector<std::pair<double, double>> TraceGlyphs(std::string const& path, int nPage)
{
    // When mutool fails its output is empty and so is the list; the callers compare the number of
    // glyphs before they use an index.
    std::string const trace = vorlex_test::RunCommand("mutool trace " + vorlex_test::ShellQuote(path) + " " +
                                                      std::to_string(nPage) + " 2>/dev/null");
    std::vector<std::pair<double, double>> glyphs;
    // The blank after "<g" keeps longer element names that begin with g from matching, and [^>]*
    // lets other attributes stand before x. y has to follow x directly.
    std::regex const g("<g [^>]*x=\"([-0-9.e]+)\" y=\"([-0-9.e]+)\"");
    for (std::sregex_iterator it(trace.begin(), trace.end(), g), end; it != end; ++it)
        glyphs.emplace_back(std::stod((*it)[1]), std::stod((*it)[2]));
    return glyphs;
}

// Line breaks, blanks and the form feed that pdftotext puts after a page come from layout and not
// from the font, so both sides of the text comparison go through here.
std::string NoSpace(std::string const& s)
{
    std::string out;
    for (char c : s)
        if (c != ' ' && c != '\n' && c != '\f' && c != '\r' && c != '\t')
            out += c;
    return out;
}

} // namespace

// ---------------------------------------------------------------------------------------
// Fonts: kinds, formats, files, ToUnicode

TEST(PdfDocFont, NonEmbeddedFontsHaveNoFileAndTheFormatOfTheirKind)
{
    // Object 5 has a descriptor but no font file entry in it, object 4 not even a descriptor. In
    // both cases the format has to come from the font's Subtype, as there is no program to look
    // at.
    CObjects fx({"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
                 "<< /Type /Font /Subtype /TrueType /BaseFont /Arial /FontDescriptor 6 0 R >>",
                 "<< /Type /FontDescriptor /FontName /Arial /Flags 32 /FontBBox [0 0 1000 1000] >>"});
    struct SCase {
        int nObject;
        DOC::IStreamFont::TFormat format;
    };
    for (SCase const c : {SCase{4, DOC::IStreamFont::eFormatType1}, SCase{5, DOC::IStreamFont::eFormatTrueType}}) {
        RUV::CObjectPtr<PDFDOC::CFont> const pFont = fx.Font(c.nObject);
        ASSERT_TRUE(pFont) << c.nObject;
        auto* const pStream = dynamic_cast<DOC::ISimpleStreamFont*>(pFont.get());
        ASSERT_NE(pStream, nullptr);
        EXPECT_FALSE(pStream->IsEmbedded());
        EXPECT_FALSE(pStream->GetFontFile());
        EXPECT_EQ(pStream->GetFontFileFormat(), c.format);
        // 0 is the answer for a font that is not symbolic; DescriptorEntriesWeightAndSymbolicFlag
        // has the Symbol font, which answers 1.
        EXPECT_EQ(pStream->GetType(), 0);
    }
    RUV::CBasicString<unsigned short> name;
    fx.Font(5)->GetName(name);
    EXPECT_EQ(Utf8(name), "Arial");
}

TEST(PdfDocFont, EmbeddedProgramsGiveTheirFormatAndBytes)
{
    CFixtureFile fx;
    SKIP_WITHOUT_FIXTURE(fx);
    // Pages 3 to 7, 9 and 10: TrueType, bare CFF, OpenType CFF, TrueType under FontFile3,
    // Type 1 and CID TrueType fonts; page 1 a standard font and page 8 a CIDFontType0 font
    // without program.
    std::map<int, DOC::IStreamFont::TFormat> const expected = {
        {1, DOC::IStreamFont::eFormatType1},
        {3, DOC::IStreamFont::eFormatTrueType},
        {4, DOC::IStreamFont::eFormatCFF},
        {5, DOC::IStreamFont::eFormatOpenTypeCFF},
        // A TrueType program under FontFile3 /OpenType is read as TrueType, as pdffonts
        // names it; only an "OTTO" program is an OpenType program.
        {6, DOC::IStreamFont::eFormatTrueType},
        {7, DOC::IStreamFont::eFormatType1},
        {8, DOC::IStreamFont::eFormatNone},
        {9, DOC::IStreamFont::eFormatTrueType},
        {10, DOC::IStreamFont::eFormatTrueType},
    };
    for (auto const& [nPage, format] : expected) {
        RUV::CObjectPtr<PDFDOC::CFont> const pFont = fx.Font(nPage);
        auto* const pStream = dynamic_cast<DOC::IStreamFont*>(pFont.get());
        ASSERT_NE(pStream, nullptr) << nPage;
        EXPECT_EQ(pStream->GetFontFileFormat(), format) << "page " << nPage;
        // Page 1 has a format although nothing is embedded, so the format alone does not tell
        // whether there is a program. Both IsEmbedded and the presence of a stream are held
        // against this value.
        bool const bEmbedded = nPage != 1 && nPage != 8;
        EXPECT_EQ(pStream->IsEmbedded(), bEmbedded) << nPage;
        RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> const pFile = pStream->GetFontFile();
        EXPECT_EQ(static_cast<bool>(pFile), bEmbedded) << nPage;
        if (pFile) {
            unsigned char head[4] = {};
            // Rewinds first, so that the four bytes are the start of the program whatever has been
            // read from the stream before.
            pFile->Reset();
            EXPECT_EQ(pFile->Read(head, 4), 4u);
            // sfnt, OTTO, a CFF header or the start of a Type 1 program.
            EXPECT_TRUE(head[0] == 0 || head[0] == 'O' || head[0] == 1 || head[0] == '%') << nPage;
        }
    }
}

TEST(PdfDocFont, ToUnicodeEntryStreamNameAndNone)
{
    // Three cases: object 4 points to a stream (object 7, the fourth string), object 5 gives a
    // predefined name, and object 6 has no entry at all. A name and a missing entry both give no
    // map, but the name leaves a message in the log.
    CObjects fx({"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /ToUnicode 7 0 R >>",
                 "<< /Type /Font /Subtype /Type0 /BaseFont /X /Encoding /Identity-H /ToUnicode /Identity-H "
                 "/DescendantFonts [8 0 R] >>",
                 "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
                 StreamObject("", "/CIDInit /ProcSet findresource begin 12 dict begin begincmap "
                                  "1 begincodespacerange <00> <FF> endcodespacerange 1 beginbfchar <41> <0042> "
                                  "endbfchar endcmap end end"),
                 "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /X /CIDSystemInfo << /Registry (Adobe) "
                 "/Ordering (Identity) /Supplement 0 >> >>"});
    // One capture spans all three fonts, so its counts add up. The count goes from 0 to 1 at the
    // named entry and staying at 1 afterwards shows that the font without an entry logs nothing.
    CLogCapture log({"rudadu"});
    RUV::CObjectPtr<DOC::IToUnicode> const pMap = fx.Font(4)->GetToUnicode();
    ASSERT_TRUE(pMap);
    EXPECT_TRUE(pMap->GetCMap());
    EXPECT_EQ(log.Count("TODO: Predefined ToUnicode entry not yet supported."), 0);
    EXPECT_FALSE(fx.Font(5)->GetToUnicode());
    EXPECT_EQ(log.Count("TODO: Predefined ToUnicode entry not yet supported."), 1);
    EXPECT_FALSE(fx.Font(6)->GetToUnicode());
    EXPECT_EQ(log.Count("TODO: Predefined ToUnicode entry not yet supported."), 1);
}

TEST(PdfDocFont, CidSystemInfoOfTheDescendant)
{
    // Object 4 has a descendant with a character collection; object 6 is a Type 0 font without
    // /DescendantFonts, which must still give a wrapper and an empty collection.
    CObjects fx({"<< /Type /Font /Subtype /Type0 /BaseFont /X /Encoding /Identity-H /DescendantFonts [5 0 R] >>",
                 "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /X /CIDSystemInfo << /Registry (Adobe) "
                 "/Ordering (Japan1) /Supplement 6 >> >>",
                 "<< /Type /Font /Subtype /Type0 /BaseFont /Y /Encoding /Identity-H >>"});
    DOC::CCidSystemInfo info;
    auto* pCid = dynamic_cast<DOC::ICidKeyedFont*>(fx.Font(4).get());
    ASSERT_NE(pCid, nullptr);
    pCid->GetCidSystemInfo(info);
    EXPECT_EQ(Text(info.m_Registry), "Adobe");
    EXPECT_EQ(Text(info.m_Ordering), "Japan1");
    EXPECT_EQ(info.m_iSupplement, 6);
    // -1 says that the font has no table at all, which differs from a table with 0 entries. The
    // empty slice asks for the count without taking any values.
    EXPECT_EQ(pCid->GetCidToGidMap(RUV::CSlice<unsigned short>()), -1);
    RUV::CObjectPtr<PDFDOC::CFont> const pBare = fx.Font(6);
    pCid = dynamic_cast<DOC::ICidKeyedFont*>(pBare.get());
    ASSERT_NE(pCid, nullptr);
    // Set to a value the font cannot supply. The 0 expected below then shows that the call resets
    // the structure instead of leaving the values of the first font in it.
    info.m_iSupplement = 9;
    pCid->GetCidSystemInfo(info);
    EXPECT_EQ(Text(info.m_Registry), "");
    EXPECT_EQ(Text(info.m_Ordering), "");
    EXPECT_EQ(info.m_iSupplement, 0);
}

TEST(PdfDocFont, CidToGidMapCopiesAtMostTheSlice)
{
    CFixtureFile fx;
    SKIP_WITHOUT_FIXTURE(fx);
    RUV::CObjectPtr<PDFDOC::CFont> const pFont = fx.Font(9);
    auto* const pCid = dynamic_cast<DOC::ICidKeyedFont*>(pFont.get());
    ASSERT_NE(pCid, nullptr);
    // The map stream holds 4 CIDs: 0 and 1..3 to glyphs 4, 3, 2.
    EXPECT_EQ(pCid->GetCidToGidMap(RUV::CSlice<unsigned short>()), 4);
    // The filler 0xEEEE is none of the expected glyphs, so an entry that was not written would
    // show.
    std::vector<unsigned short> whole(4, 0xEEEE);
    EXPECT_EQ(pCid->GetCidToGidMap(RUV::CSlice<unsigned short>(whole.data(), whole.size())), 4);
    EXPECT_EQ(whole, (std::vector<unsigned short>{0, 4, 3, 2}));
    // A slice shorter than the count takes its length and nothing past it.
    std::vector<unsigned short> buffer(6, 0xEEEE);
    // The slice covers elements 1 and 2 of six. CIDs 0 and 1 are written there as 0 and 4, and the
    // filler on both sides must survive. The return value is still the full count of 4, by which a
    // caller can tell that its slice was too short.
    EXPECT_EQ(pCid->GetCidToGidMap(RUV::CSlice<unsigned short>(buffer.data() + 1, 2)), 4);
    EXPECT_EQ(buffer, (std::vector<unsigned short>{0xEEEE, 0, 4, 0xEEEE, 0xEEEE, 0xEEEE}));
    // Identity (page 10) and a CIDFontType0 font (page 8) have none.
    for (int nPage : {8, 10}) {
        auto* const pOther = dynamic_cast<DOC::ICidKeyedFont*>(fx.Font(nPage).get());
        ASSERT_NE(pOther, nullptr);
        EXPECT_EQ(pOther->GetCidToGidMap(RUV::CSlice<unsigned short>(buffer.data(), buffer.size())), -1) << nPage;
    }
}

// ---------------------------------------------------------------------------------------
// Type 3 fonts

TEST(PdfDocFont, Type3BoxAndMatrixDefaults)
{
    // Object 4 has both entries, object 5 has neither, and object 6 has a box without area and a
    // matrix that is one number short.
    CObjects fx({"<< /Type /Font /Subtype /Type3 /FontMatrix [0.01 0 0 0.02 1 2] /FontBBox [10 -20 300 400] "
                 "/CharProcs << >> /Encoding << /Differences [65 /a] >> >>",
                 "<< /Type /Font /Subtype /Type3 /CharProcs << >> /Encoding << /Differences [65 /a] >> >>",
                 "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 0 0] /FontMatrix [1 0 0 1 0] /CharProcs << >> "
                 "/Encoding << /Differences [65 /a] >> >>"});
    RUV::CObjectPtr<PDFDOC::CFont> const p4 = fx.Font(4);
    auto* const pFull = dynamic_cast<PDFDOC::CType3Font*>(p4.get());
    ASSERT_NE(pFull, nullptr);
    // The sevens show whether the call writes the rectangle. They are set again before each of the
    // following fonts, since a result left from the last one could pass for a new one.
    RUV::CRect rect(7, 7, 7, 7);
    EXPECT_TRUE(pFull->GetBoundingBox(rect));
    EXPECT_EQ(Box(rect), "10 -20 300 400");
    RUV::CTransformMatrix const m = pFull->GetMatrix();
    EXPECT_EQ(Num(m.a) + " " + Num(m.d) + " " + Num(m.e) + " " + Num(m.f), "0.01 0.02 1 2");

    RUV::CObjectPtr<PDFDOC::CFont> const p5 = fx.Font(5);
    auto* const pBare = dynamic_cast<PDFDOC::CType3Font*>(p5.get());
    ASSERT_NE(pBare, nullptr);
    rect = RUV::CRect(7, 7, 7, 7);
    // Without a /FontBBox the answer is false and the caller's rectangle is left as it was.
    EXPECT_FALSE(pBare->GetBoundingBox(rect));
    EXPECT_EQ(Box(rect), "7 7 7 7");
    RUV::CTransformMatrix const identity = pBare->GetMatrix();
    // Each element prints as one digit, so a to f of the identity matrix 1 0 0 1 0 0 join to
    // "100100".
    EXPECT_EQ(Num(identity.a) + Num(identity.b) + Num(identity.c) + Num(identity.d) + Num(identity.e) +
                  Num(identity.f),
              "100100");
    EXPECT_FALSE(pBare->IsEmbedded());

    RUV::CObjectPtr<PDFDOC::CFont> const p6 = fx.Font(6);
    auto* const pZero = dynamic_cast<PDFDOC::CType3Font*>(p6.get());
    ASSERT_NE(pZero, nullptr);
    rect = RUV::CRect(7, 7, 7, 7);
    // False again, but unlike the missing entry this one does write the rectangle. A caller has to
    // go by the return value and not by whether the rectangle has changed.
    EXPECT_FALSE(pZero->GetBoundingBox(rect));
    EXPECT_EQ(Box(rect), "0 0 0 0");
    // Five elements are no matrix.
    EXPECT_EQ(pZero->GetMatrix().e, 0);
    EXPECT_EQ(pZero->GetMatrix().a, 1);
}

// Follows the dependency mask through its three stages: no procedures in the list, one procedure
// of two with a known mask, and both known. The values differ in each stage, and the last one is
// kept by the font.
TEST(PdfDocFont, Type3DependencyIsConservativeUntilTheProceduresKnowTheirs)
{
    CObjects fx({"<< /Type /Font /Subtype /Type3 /FontMatrix [0.001 0 0 0.001 0 0] /FontBBox [0 0 1 1] "
                 "/CharProcs << /a 5 0 R /b 6 0 R >> /Encoding << /Differences [65 /a /b] >> >>",
                 StreamObject("", "0 0 d0"), StreamObject("", "0 0 d0")});
    // Size and leading are set before the wrapper is made, so that the zeros checked below can
    // come only from the wrapper clearing its copy of the state.
    fx.state.m_TextParams.m_dFontSize = 12;
    fx.state.m_dLeading = 3;
    RUV::CObjectPtr<PDFDOC::CFont> const p = fx.Font(4, true);
    auto* const pFont = dynamic_cast<PDFDOC::CType3Font*>(p.get());
    ASSERT_NE(pFont, nullptr);
    EXPECT_TRUE(pFont->GetParentKnockout());
    EXPECT_TRUE(pFont->GetKnockoutDependency());
    // The text state of the use is not the glyphs'.
    EXPECT_EQ(pFont->GetInitialGraphicsState().m_TextParams.m_dFontSize, 0);
    EXPECT_EQ(pFont->GetInitialGraphicsState().m_dLeading, 0);
    {
        CLogCapture log({"rudadu"});
        // While the list of procedures is empty the font cannot ask any of them and answers with a
        // fixed mask, with one log message that names its object number.
        EXPECT_EQ(pFont->GetContextDependency(), 0xF007FFFFu);
        EXPECT_EQ(log.Count("Context dependency of type 3 font (4 0 obj) is requested but not yet determined. "
                            "Using conservative approximation."),
                  1);
    }
    // The glyph procedures as the factory would make them.
    RUV::CObjectPtr<PDFDOC::CCharProc> const pA(
        new PDFDOC::CCharProc("a", fx.Object(4)->GetEntry("CharProcs")->GetEntry("a"), nullptr, nullptr, true, 0,
                              RUV::CRect()));
    RUV::CObjectPtr<PDFDOC::CCharProc> const pB(
        new PDFDOC::CCharProc("b", fx.Object(4)->GetEntry("CharProcs")->GetEntry("b"), nullptr, nullptr, true, 0,
                              RUV::CRect()));
    // The wrappers go straight into the list, past FillCharProcs, which gives the test full
    // control over which of them know their dependency.
    pFont->GetCharProcs().Add(pA.get());
    pFont->GetCharProcs().Add(pB.get());
    // a now has a mask of its own while b has none, so the font has something to combine but
    // cannot settle its answer yet.
    pA->SetContextDependency(PDFDOC::CGraphicsState::eFillColor);
    {
        CLogCapture log({"rudadu"});
        // b is still unknown: its conservative value counts.
        EXPECT_EQ(pFont->GetContextDependency(), 0xFFFFFFFFu);
        EXPECT_FALSE(pFont->IsContextDependencyKnown());
        EXPECT_EQ(log.Count("Context dependency of type 3 font"), 1);
        EXPECT_EQ(log.Count("Context dependency of char proc"), 0);
    }
    pB->SetContextDependency(PDFDOC::CGraphicsState::eFillAlpha);
    CLogCapture log({"rudadu"});
    // With both masks known the answer is their union, exactly two flags, and from here on the
    // font keeps it.
    EXPECT_EQ(pFont->GetContextDependency(), PDFDOC::CGraphicsState::eFillColor | PDFDOC::CGraphicsState::eFillAlpha);
    EXPECT_TRUE(pFont->IsContextDependencyKnown());
    // Known once: later changes of a procedure are not looked at again.
    pB->SetContextDependency(PDFDOC::CGraphicsState::eFlatnessTolerance);
    EXPECT_EQ(pFont->GetContextDependency(), PDFDOC::CGraphicsState::eFillColor | PDFDOC::CGraphicsState::eFillAlpha);
    EXPECT_EQ(log.Count("Context dependency"), 0);
    // Filled already: the factory is not asked again.
    pFont->FillCharProcs(nullptr);
    EXPECT_EQ(pFont->GetCharProcs().size(), 2);
}

TEST(PdfDocFont, Type3FillWithoutGlyphFactoryKeepsTheSlots)
{
    // Without a document no procedure wrapper is made: the slots stay empty, the
    // extractor passes over them, and the dependency stays conservative.
    CObjects fx({"<< /Type /Font /Subtype /Type3 /FontMatrix [0.001 0 0 0.001 0 0] /FontBBox [0 0 1 1] "
                 "/CharProcs << /a 5 0 R >> /Encoding << /Differences [65 /a] >> >>",
                 StreamObject("", "0 0 d0")});
    RUV::CObjectPtr<PDFDOC::CFont> const p = fx.Font(4);
    auto* const pFont = dynamic_cast<PDFDOC::CType3Font*>(p.get());
    ASSERT_NE(pFont, nullptr);
    // Asking for the extractor is what fills the list. size() counts the slot of /a although it
    // holds no wrapper, while GetNext passes over it and is at the end at once.
    CLogCapture log({"rudadu"});
    RUV::CObjectPtr<DOC::IExtractor<RUV::CObjectPtr<DOC::ICharProc>>> const pExtractor =
        static_cast<DOC::IType3Font*>(pFont)->GetCharProcExtractor(nullptr);
    ASSERT_TRUE(pExtractor);
    EXPECT_EQ(pFont->GetCharProcs().size(), 1);
    EXPECT_FALSE(pExtractor->GetNext());
    EXPECT_EQ(pFont->GetContextDependency(), 0xF007FFFFu);
    EXPECT_FALSE(pFont->IsContextDependencyKnown());
}

// The font dictionary starts without /CharProcs. Both wrappers carry the name "a" but stand for
// different streams, objects 5 and 6, so the object number under /a tells which of them is
// entered.
TEST(PdfDocFont, AddCharProcMakesCharProcsAndReplacesByName)
{
    CObjects fx({"<< /Type /Font /Subtype /Type3 /FontMatrix [0.001 0 0 0.001 0 0] /FontBBox [0 0 1 1] "
                 "/Encoding << /Differences [65 /a] >> >>",
                 StreamObject("", "0 0 d0"), StreamObject("", "1 0 d0")});
    RUV::CObjectPtr<PDFDOC::CFont> const p = fx.Font(4);
    auto* const pFont = dynamic_cast<DOC::IType3Font*>(p.get());
    ASSERT_NE(pFont, nullptr);
    RUV::CObjectPtr<PDFDOC::CCharProc> const pFirst(
        new PDFDOC::CCharProc("a", fx.Object(5), nullptr, nullptr, true, 0, RUV::CRect()));
    RUV::CObjectPtr<PDFDOC::CCharProc> const pSecond(
        new PDFDOC::CCharProc("a", fx.Object(6), nullptr, nullptr, true, 1, RUV::CRect()));
    pFont->AddCharProc(pFirst.get());
    // Fetched after the first AddCharProc, as there is no such entry before. The same pointer
    // shows the second change too, which means the dictionary is edited in place and not replaced
    // by a new one.
    PDF::CObjectPtr const pCharProcs = fx.Object(4)->GetEntry("CharProcs");
    ASSERT_TRUE(pCharProcs->IsDictionary());
    EXPECT_EQ(pCharProcs->GetEntry("a")->GetObjNumber(), 5);
    pFont->AddCharProc(pSecond.get());
    EXPECT_EQ(pCharProcs->GetEntry("a")->GetObjNumber(), 6);
    int nEntries = 0;
    // Counts the entries by walking the dictionary. A second entry of the same name would not show
    // in GetEntry, but it would here.
    for (int i = pCharProcs->GetBegin(); i != pCharProcs->GetEnd(); i = pCharProcs->GetNext(i))
        ++nEntries;
    EXPECT_EQ(nEntries, 1);
    // The wrapper's list is not changed.
    EXPECT_EQ(dynamic_cast<PDFDOC::CType3Font*>(p.get())->GetCharProcs().size(), 0);
    // Resources made on request.
    auto* const pType3 = dynamic_cast<PDFDOC::CType3Font*>(p.get());
    // With false, no object comes back for a font without /Resources. With true the dictionary is
    // made, and the lookup in the font dictionary after it shows that it was entered there and not
    // just handed out.
    EXPECT_FALSE(RUV::IsObjectAddress(pType3->GetResources(false).get()));
    EXPECT_TRUE(pType3->GetResources(true)->IsDictionary());
    EXPECT_TRUE(fx.Object(4)->GetEntry("Resources")->IsDictionary());
}

// ---------------------------------------------------------------------------------------
// Metrics

TEST(PdfDocFontMetrics, StandardFontWithoutDescriptor)
{
    CObjects fx({"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
                 "<< /Type /Font /Subtype /Type1 /BaseFont /NoSuchFont >>"});
    DOC::CFontMetrics metrics;
    // Stale values in two fields the standard font has nothing for. They must come back as 0, so a
    // caller may use one CFontMetrics for several fonts.
    metrics.m_dLeading = 5;
    metrics.m_dAvgWidth = 5;
    fx.Font(4)->GetMetrics(metrics);
    static unsigned short const kHelvetica[] = {'H', 'e', 'l', 'v', 'e', 't', 'i', 'c', 'a', 0};
    int const nHelvetica = PDF::FindStandardFont(kHelvetica);
    // A negative index means that the name is not a standard font, so this has to stop the test
    // before the table is indexed.
    ASSERT_GE(nHelvetica, 0);
    PDF::CStandardFont const& helvetica = PDF::g_StandardFont[nHelvetica];
    EXPECT_EQ(Utf8(metrics.m_FontFamily), vorlex_test::Utf8(helvetica.m_szFamily));
    EXPECT_EQ(Utf8(metrics.m_FontStretch), "");
    EXPECT_EQ(metrics.m_iFontWeight, helvetica.m_nWeight);
    // The symbolic bit is masked out on both sides and checked on its own in the next line,
    // because it is taken from the font and not from the table's flags.
    EXPECT_EQ(metrics.m_iFlags & ~DOC::c_fontSymbolic, static_cast<uint32_t>(helvetica.m_nFlags) & ~DOC::c_fontSymbolic);
    EXPECT_EQ(metrics.m_iFlags & DOC::c_fontSymbolic, 0u);
    // Written as numbers and not read from the table entry, so a wrong value in the table itself
    // would show as well.
    EXPECT_EQ(Box(metrics.m_FontBBox), "-166 -225 1000 931");
    EXPECT_EQ(metrics.m_dAscent, 718);
    EXPECT_EQ(metrics.m_dDescent, -207);
    EXPECT_EQ(metrics.m_dCapHeight, 718);
    EXPECT_EQ(metrics.m_dXHeight, 523);
    EXPECT_EQ(metrics.m_dLeading, 0);
    EXPECT_EQ(metrics.m_dAvgWidth, 0);
    EXPECT_EQ(metrics.m_dMaxWidth, 0);

    // /NoSuchFont has neither a descriptor nor a table entry to fall back on. The 42 must survive,
    // so the error is raised before the ascent is written.
    DOC::CFontMetrics untouched;
    untouched.m_dAscent = 42;
    try {
        fx.Font(5)->GetMetrics(untouched);
        // Reached only when GetMetrics returns normally. An exception of another type is not
        // caught here and fails the test through the framework.
        ADD_FAILURE() << "no error";
    } catch (RUV::CError const& error) {
        EXPECT_EQ(error.GetCode(), c_unexpected);
    }
    EXPECT_EQ(untouched.m_dAscent, 42);
}

// Three fonts with their descriptors in pairs: 4 and 5, 6 and 7, 8 and 9. The first has all
// entries filled with different numbers, so that two swapped fields would show; the other two deal
// with the symbolic flag.
TEST(PdfDocFontMetrics, DescriptorEntriesWeightAndSymbolicFlag)
{
    CObjects fx({"<< /Type /Font /Subtype /Type1 /BaseFont /Fx /FontDescriptor 5 0 R >>",
                 "<< /Type /FontDescriptor /FontName /Fx /FontFamily (Fx Family) /FontStretch /Condensed "
                 "/FontWeight 700.9 /Flags 262178 /FontBBox [1 -2 3 4] /ItalicAngle -12 /Ascent 700 /Descent -210 "
                 "/Leading 30 /CapHeight 650 /XHeight 480 /StemV 90 /StemH 40 /AvgWidth 500 /MaxWidth 1100 >>",
                 "<< /Type /Font /Subtype /Type1 /BaseFont /Symbol /FontDescriptor 7 0 R >>",
                 "<< /Type /FontDescriptor /FontName /Symbol /Flags 0 /FontBBox [0 0 1 1] >>",
                 "<< /Type /Font /Subtype /TrueType /BaseFont /Fz /FontDescriptor 9 0 R >>",
                 "<< /Type /FontDescriptor /FontName /Fz /Flags 36 /FontBBox [0 0 1 1] >>"});
    DOC::CFontMetrics metrics;
    RUV::CObjectPtr<PDFDOC::CFont> const pFont = fx.Font(4);
    EXPECT_TRUE(pFont->GetMetricsFromFontDescriptor(metrics));
    EXPECT_EQ(Utf8(metrics.m_FontFamily), "Fx Family");
    EXPECT_EQ(Utf8(metrics.m_FontStretch), "Condensed");
    // The weight is an integer and the fraction is cut off, not rounded: 700.9 gives 700.
    EXPECT_EQ(metrics.m_iFontWeight, 700);
    // The descriptor's own symbolic bit is not trusted. It is cleared and set again from
    // IsSymbolic, and the remaining bits of 262178 pass through unchanged.
    uint32_t const symbolic = pFont->GetPdfFont()->IsSymbolic() ? DOC::c_fontSymbolic : 0;
    EXPECT_EQ(metrics.m_iFlags, (262178u & ~DOC::c_fontSymbolic) | symbolic);
    EXPECT_EQ(Box(metrics.m_FontBBox), "1 -2 3 4");
    EXPECT_EQ(Num(metrics.m_dItalicAngle) + " " + Num(metrics.m_dAscent) + " " + Num(metrics.m_dDescent) + " " +
                  Num(metrics.m_dLeading) + " " + Num(metrics.m_dCapHeight) + " " + Num(metrics.m_dXHeight) + " " +
                  Num(metrics.m_dStemV) + " " + Num(metrics.m_dStemH) + " " + Num(metrics.m_dAvgWidth) + " " +
                  Num(metrics.m_dMaxWidth),
              "-12 700 -210 30 650 480 90 40 500 1100");
    // Flags 0 leave it to the name: the Symbol font is symbolic.
    RUV::CObjectPtr<PDFDOC::CFont> const pSymbol = fx.Font(6);
    ASSERT_TRUE(pSymbol->GetPdfFont()->IsSymbolic());
    pSymbol->GetMetrics(metrics);
    EXPECT_EQ(metrics.m_iFlags, DOC::c_fontSymbolic);
    EXPECT_EQ(dynamic_cast<DOC::ISimpleFont*>(pSymbol.get())->GetType(), 1);
    // The same metrics object was filled by the first font. An empty family and a width of 0 show
    // that the entries missing in this descriptor were reset and not carried over from "Fx Family"
    // and 1100.
    EXPECT_EQ(Utf8(metrics.m_FontFamily), "");
    EXPECT_EQ(metrics.m_dMaxWidth, 0);
    // A TrueType font marked nonsymbolic is not symbolic: the symbolic bit goes.
    RUV::CObjectPtr<PDFDOC::CFont> const pPlain = fx.Font(8);
    ASSERT_FALSE(pPlain->GetPdfFont()->IsSymbolic());
    pPlain->GetMetrics(metrics);
    // The descriptor has 36, which is 32 and 4 together, the nonsymbolic and the symbolic bit at
    // once. Only the first is left after the bit has been set from IsSymbolic.
    EXPECT_EQ(metrics.m_iFlags, DOC::c_fontNonsymbolic);
    EXPECT_EQ(dynamic_cast<DOC::ISimpleFont*>(pPlain.get())->GetType(), 0);
}

// The box is carried through /FontMatrix into thousandths of text space. Ascent, descent and
// greatest width are then read off the result, since a Type 3 font here has no descriptor to
// supply them.
TEST(PdfDocFontMetrics, Type3BoxThroughTheFontMatrix)
{
    struct SCase {
        char const* szMatrix;
        char const* szBox;
    };
    // With 0.01 the factor is 0.01 * 1000 = 10, so -200 becomes -2000. A matrix without an inverse
    // leaves the box as it is: all zeros, or 1 2 2 4 with 1 * 4 - 2 * 2 = 0. The last one turns by
    // 90 degrees: x is -y, so y from -200 to 800 gives x from -800 to 200, and the corners have to
    // be put in order again.
    SCase const cases[] = {
        {"[0.001 0 0 0.001 0 0]", "0 -200 1000 800"},
        {"[0.01 0 0 0.01 0 0]", "0 -2000 10000 8000"},
        {"[0 0 0 0 0 0]", "0 -200 1000 800"},
        {"[1 2 2 4 0 0]", "0 -200 1000 800"},
        {"[0 0.001 -0.001 0 0 0]", "-800 0 200 1000"},
    };
    for (SCase const& c : cases) {
        CObjects fx({std::string("<< /Type /Font /Subtype /Type3 /FontMatrix ") + c.szMatrix +
                     " /FontBBox [0 -200 1000 800] /CharProcs << >> /Encoding << /Differences [65 /a] >> >>"});
        DOC::CFontMetrics metrics;
        // Weight and flags are filled beforehand to show that the Type 3 path clears what it does
        // not derive from the box.
        metrics.m_iFontWeight = 400;
        metrics.m_iFlags = 7;
        fx.Font(4)->GetMetrics(metrics);
        EXPECT_EQ(Box(metrics.m_FontBBox), c.szBox) << c.szMatrix;
        EXPECT_EQ(metrics.m_dAscent, metrics.m_FontBBox.top) << c.szMatrix;
        EXPECT_EQ(metrics.m_dDescent, metrics.m_FontBBox.bottom) << c.szMatrix;
        EXPECT_EQ(metrics.m_dMaxWidth, metrics.m_FontBBox.right - metrics.m_FontBBox.left) << c.szMatrix;
        EXPECT_EQ(metrics.m_iFontWeight, 0);
        EXPECT_EQ(metrics.m_iFlags, 0u);
        EXPECT_EQ(metrics.m_dStemV, 0);
        EXPECT_EQ(metrics.m_dCapHeight, 0);
    }
}

// ---------------------------------------------------------------------------------------
// Widths

TEST(PdfDocFontMetrics, CidWidthsFromDwAndW)
{
    struct SCase {
        char const* szEntries;
        double dDefault;
        char const* szRanges;
    };
    // /W mixes two forms: "1 [500 600]" gives single widths from code 1 on, "10 20 300" one width
    // for codes 10 to 20, which are 11 codes. Without /DW the default is 1000. In the third case
    // 100 comes before 5 in the PDF, and the table has them sorted by first code.
    SCase const cases[] = {
        {"", 1000, ""},
        {"/DW 800 /W [1 [500 600] 10 20 300]", 800, "[1 e2 500 600][10 c11 300]"},
        {"/W [100 [250] 5 [300]]", 1000, "[5 e1 300][100 e1 250]"},
        // A range whose last code is below its first is passed over; so is a negative code.
        {"/W [20 10 500 -4 2 700 30 [1]]", 1000, "[30 e1 1]"},
        {"/W [7 [1 /x]]", 1000, "[7 e2 1 0]"},
    };
    for (SCase const& c : cases) {
        CObjects fx({"<< /Type /Font /Subtype /Type0 /BaseFont /X /Encoding /Identity-H /DescendantFonts [5 0 R] >>",
                     std::string("<< /Type /Font /Subtype /CIDFontType2 /BaseFont /X /CIDSystemInfo << /Registry "
                                 "(Adobe) /Ordering (Identity) /Supplement 0 >> ") +
                         c.szEntries + " >>"});
        DOC::CGlyphMetrics<double> widths;
        // A width that is not a number, like /x in the last case, counts as 0 and keeps its place.
        // Dropping it would move the following widths to the wrong codes. Passing over a bad range
        // likewise takes all three numbers, so "30 [1]" is still read properly.
        fx.Font(4)->GetGlyphWidths(widths);
        EXPECT_EQ(widths.m_Default, c.dDefault) << c.szEntries;
        EXPECT_EQ(Ranges(widths, Num), c.szRanges) << c.szEntries;
    }
}

// Codes at either end whose width equals the default are cut off, those inside stay. In the first
// font the zeros at 33 and 125 equal /MissingWidth but lie between other widths, so the range
// keeps all codes from 32 to 126.
TEST(PdfDocFontMetrics, SimpleWidthsAsOneTrimmedRange)
{
    std::string widths;
    // Width 500 + c for most codes, which makes a shift by one code visible: 126 must give 626.
    // Code 50 has a value of its own, and 33 and 125 have the default 0.
    for (int c = 32; c <= 126; ++c)
        widths += c == 50 ? " 333" : " " + std::to_string(c == 33 || c == 125 ? 0 : 500 + c);
    CObjects fx({"<< /Type /Font /Subtype /Type1 /BaseFont /Fx /FirstChar 32 /LastChar 126 /Widths [" + widths +
                     "] /FontDescriptor 5 0 R >>",
                 "<< /Type /FontDescriptor /FontName /Fx /Flags 32 /FontBBox [0 0 1 1] /MissingWidth 0 >>",
                 "<< /Type /Font /Subtype /Type1 /BaseFont /Fy /FirstChar 32 /LastChar 33 /Widths [250 250] "
                 "/FontDescriptor 7 0 R >>",
                 "<< /Type /FontDescriptor /FontName /Fy /Flags 32 /FontBBox [0 0 1 1] /MissingWidth 250 >>"});
    DOC::CGlyphMetrics<double> table;
    fx.Font(4)->GetGlyphWidths(table);
    EXPECT_EQ(table.m_Default, 0);
    ASSERT_EQ(table.m_Ranges.size(), 1);
    EXPECT_EQ(table.m_Ranges[0].m_iKind, 1);
    EXPECT_EQ(table.m_Ranges[0].m_nFirst, 32u);
    // 126 - 32 + 1 = 95 codes. If the zeros next to the ends split or shortened the range, this
    // count would change.
    EXPECT_EQ(table.m_Ranges[0].m_nCount, 95u);
    EXPECT_EQ(table[33], 0);
    EXPECT_EQ(table[50], 333);
    EXPECT_EQ(table[126], 626);
    // Code 200 lies outside the range and takes the default.
    EXPECT_EQ(table[200], 0);

    DOC::CGlyphMetrics<double> flat;
    fx.Font(6)->GetGlyphWidths(flat);
    EXPECT_EQ(flat.m_Default, 250);
    // Both widths equal /MissingWidth, so nothing is left after the trimming. What remains is one
    // empty range that starts at 256, one past the last single-byte code, and not an empty list of
    // ranges.
    EXPECT_EQ(Ranges(flat, Num), "[256 e0]");
}

TEST(PdfDocFontMetrics, VerticalMetricsOfCidType2Only)
{
    struct SCase {
        char const* szSubtype;
        char const* szEntries;
        char const* szDefault;
        char const* szRanges;
    };
    // In the first case a CIDFontType0 font ignores both of its entries. 880 and -1000 stand in
    // for a missing /DW2. The 7 in the fourth case does not make up a full group of three and is
    // dropped. In the last case "20 30" covers 11 codes, and "9 5 -1 2 3" is passed over with all
    // five numbers. A /DW2 with one number sets the vector's y and leaves the advance at 0.
    SCase const cases[] = {
        {"CIDFontType0", "/DW2 [900 -1000] /W2 [1 1 -500 1 2]", "-1000/0/880", ""},
        {"CIDFontType2", "/DW2 [900 -1000]", "-1000/0/900", ""},
        {"CIDFontType2", "", "-1000/0/880", ""},
        {"CIDFontType2", "/W2 [1 [-1000 500 880 -1000 500 880 7]]", "-1000/0/880",
         "[1 e2 -1000/500/880 -1000/500/880]"},
        // Kept in their order; a backward range is passed over.
        {"CIDFontType2", "/DW2 [800] /W2 [20 30 -900 400 800 9 5 -1 2 3 2 [1 2 3]]", "0/0/800",
         "[20 c11 -900/400/800][2 e1 1/2/3]"},
    };
    for (SCase const& c : cases) {
        CObjects fx({"<< /Type /Font /Subtype /Type0 /BaseFont /X /Encoding /Identity-V /DescendantFonts [5 0 R] >>",
                     std::string("<< /Type /Font /Subtype /") + c.szSubtype +
                         " /BaseFont /X /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> " +
                         c.szEntries + " >>"});
        RUV::CObjectPtr<PDFDOC::CFont> const pFont = fx.Font(4);
        auto* const pCid = dynamic_cast<DOC::ICidKeyedFont*>(pFont.get());
        ASSERT_NE(pCid, nullptr) << c.szEntries;
        DOC::CGlyphMetrics<DOC::CVerticalGlyphMetric> metrics;
        pCid->GetVerticalGlyphMetrics(metrics);
        EXPECT_EQ(Vert(metrics.m_Default), c.szDefault) << c.szSubtype << " " << c.szEntries;
        // These ranges stay in the order of the PDF, 20 before 2, whereas the horizontal widths
        // come out sorted. The expected strings depend on that.
        EXPECT_EQ(Ranges(metrics, Vert), c.szRanges) << c.szSubtype << " " << c.szEntries;
    }
}

// ---------------------------------------------------------------------------------------
// The font lookups of the caches

TEST(PdfDocFontResources, OneWrapperPerFontWithItsEncoding)
{
    // Objects 4 to 7 go through the forms of /Encoding: a name, a dictionary with a base, a
    // dictionary without one, and no entry. Object 8 is a bare CID font, which can stand only
    // below a Type 0 font.
    CObjects fx({"<< /Type /Font /Subtype /TrueType /BaseFont /Arial /Encoding /WinAnsiEncoding >>",
                 "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding << /BaseEncoding /MacRomanEncoding "
                 "/Differences [65 /Alpha] >> >>",
                 "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding << /Differences [65 /Alpha] >> >>",
                 "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
                 "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /X /CIDSystemInfo << /Registry (Adobe) "
                 "/Ordering (Identity) /Supplement 0 >> >>"});
    RUV::CObjectPtr<PDFDOC::CFont> const pFirst = fx.Font(4);
    ASSERT_TRUE(pFirst);
    RUV::CObjectPtr<DOC::ISimpleEncoding> const pEncoding =
        dynamic_cast<DOC::ISimpleFont*>(pFirst.get())->GetEncoding();
    RUV::CObjectPtr<PDFDOC::CFont> const pSecond = fx.Font(4);
    // Compares addresses: the second request has to find the wrapper in the cache, not make an
    // equal one. Wrappers are thus shared, and a change to one is seen by all who hold it.
    EXPECT_EQ(pFirst.get(), pSecond.get());
    EXPECT_EQ(fx.resources.GetWrapperCount(), 1);
    // The second request made no new encoding wrapper.
    EXPECT_EQ(dynamic_cast<DOC::ISimpleFont*>(pSecond.get())->GetEncoding().get(), pEncoding.get());
    auto* const pWinAnsi = dynamic_cast<DOC::IPredefinedSimpleEncoding*>(pEncoding.get());
    ASSERT_NE(pWinAnsi, nullptr);
    EXPECT_EQ(pWinAnsi->GetType(), DOC::IPredefinedSimpleEncoding::eWinAnsiEncoding);

    RUV::CObjectPtr<DOC::ISimpleEncoding> const pOverMac = dynamic_cast<DOC::ISimpleFont*>(fx.Font(5).get())->GetEncoding();
    auto* const pDifferences = dynamic_cast<DOC::IDifferenceEncoding*>(pOverMac.get());
    ASSERT_NE(pDifferences, nullptr);
    // The base is checked before it is used, because a difference encoding may come without one,
    // as object 6 shows below.
    ASSERT_TRUE(pDifferences->GetBase());
    EXPECT_EQ(pDifferences->GetBase()->GetType(), DOC::IPredefinedSimpleEncoding::eMacRomanEncoding);

    // Over the built-in standard encoding: no base wrapper, but the differences still
    // compare against the model's base.
    RUV::CObjectPtr<DOC::ISimpleEncoding> const pOverStandard =
        dynamic_cast<DOC::ISimpleFont*>(fx.Font(6).get())->GetEncoding();
    auto* const pNoBase = dynamic_cast<DOC::IDifferenceEncoding*>(pOverStandard.get());
    ASSERT_NE(pNoBase, nullptr);
    EXPECT_FALSE(pNoBase->GetBase());
    // All entries start as null, and GetDifferences leaves those null whose name is the same as in
    // the base. The count of one set entry shows that Alpha at code 65 is the only difference
    // reported.
    char const* names[256] = {};
    pNoBase->GetDifferences(names);
    int nSet = 0;
    for (char const* sz : names)
        nSet += sz ? 1 : 0;
    EXPECT_EQ(nSet, 1);
    ASSERT_NE(names[65], nullptr);
    EXPECT_STREQ(names[65], "Alpha");

    // The standard encoding has no wrapper.
    EXPECT_FALSE(dynamic_cast<DOC::ISimpleFont*>(fx.Font(7).get())->GetEncoding());

    // Taken before the two refused requests. An unchanged count shows that a null font and a bare
    // CID font give null without leaving an entry in the cache.
    int const nBefore = fx.resources.GetWrapperCount();
    EXPECT_FALSE(fx.resources.CreateFont(nullptr, nullptr, fx.state, false, nullptr));
    // A CID font on its own is no font of content.
    EXPECT_FALSE(fx.Font(8));
    EXPECT_EQ(fx.resources.GetWrapperCount(), nBefore);
}

TEST(PdfDocFontResources, Type0FontsWithPredefinedAndEmbeddedCMaps)
{
    CObjects fx({"<< /Type /Font /Subtype /Type0 /BaseFont /X /Encoding /UniJIS-UCS2-H /DescendantFonts [7 0 R] >>",
                 "<< /Type /Font /Subtype /Type0 /BaseFont /Y /Encoding 6 0 R /DescendantFonts [7 0 R] >>",
                 StreamObject("/Type /CMap /CMapName /Fx-Used /UseCMap /UniGB-UCS2-H /CIDSystemInfo << /Registry "
                              "(Adobe) /Ordering (GB1) /Supplement 2 >>",
                              "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CIDSystemInfo << "
                              "/Registry (Adobe) /Ordering (GB1) /Supplement 2 >> def /CMapName /Fx-Used def "
                              "/UniGB-UCS2-H usecmap 1 begincodespacerange <0000> <FFFF> endcodespacerange "
                              "1 begincidrange <0041> <0041> 99 endcidrange endcmap CMapName currentdict /CMap "
                              "defineresource pop end end"),
                 "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /X /CIDSystemInfo << /Registry (Adobe) "
                 "/Ordering (Japan1) /Supplement 4 >> >>"});
    // The supplement of a predefined CMap depends on the compliance: 2 for 0x1300 and 4 for
    // 0x1400. The descendant says 4 in both rounds, so the 2 can come only from the encoding.
    for (TPDFCompliance const compliance : {TPDFCompliance(0x1300), TPDFCompliance(0x1400)}) {
        CObjects again({"<< /Type /Font /Subtype /Type0 /BaseFont /X /Encoding /UniJIS-UCS2-H /DescendantFonts "
                        "[5 0 R] >>",
                        "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /X /CIDSystemInfo << /Registry (Adobe) "
                        "/Ordering (Japan1) /Supplement 4 >> >>"});
        // Must come before Font(4), since the encoding wrapper made there takes over the value.
        // Each round has its own cache, so no wrapper from the round before can answer.
        again.resources.SetCompliance(compliance);
        RUV::CObjectPtr<DOC::ICmapEncoding> const pEncoding =
            dynamic_cast<DOC::ICidKeyedFont*>(again.Font(4).get())->GetEncoding();
        auto* const pStandard = dynamic_cast<PDFDOC::CStandardCmapEncoding*>(pEncoding.get());
        ASSERT_NE(pStandard, nullptr);
        EXPECT_EQ(pStandard->GetCompliance(), compliance);
        DOC::CCidSystemInfo info;
        pStandard->GetCidSystemInfo(info);
        EXPECT_EQ(Text(info.m_Ordering), "Japan1");
        EXPECT_EQ(info.m_iSupplement, compliance == 0x1300 ? 2 : 4);
    }
    // The embedded CMap builds on UniGB-UCS2-H, named both in the stream dictionary and by usecmap
    // in the program. The wrapper must offer that CMap as its base, again as a standard encoding.
    // Its collection GB1 differs from the descendant's Japan1, which does not keep the font from
    // being made.
    RUV::CObjectPtr<DOC::ICmapEncoding> const pCustom = dynamic_cast<DOC::ICidKeyedFont*>(fx.Font(5).get())->GetEncoding();
    auto* const pEmbedded = dynamic_cast<DOC::ICustomCmapEncoding*>(pCustom.get());
    ASSERT_NE(pEmbedded, nullptr);
    EXPECT_TRUE(pEmbedded->GetCMap());
    RUV::CObjectPtr<DOC::ICmapEncoding> const pUsed = pEmbedded->GetBase();
    ASSERT_TRUE(pUsed);
    EXPECT_NE(dynamic_cast<DOC::IStandardCmapEncoding*>(pUsed.get()), nullptr);
    RUV::CBasicString<char> name;
    pUsed->GetName(name);
    EXPECT_EQ(Text(name), "UniGB-UCS2-H");
}

TEST(PdfDocFontResources, Type3FontsPerContextAndKnockout)
{
    CObjects fx({"<< /Type /Font /Subtype /Type3 /FontMatrix [0.001 0 0 0.001 0 0] /FontBBox [0 0 1 1] "
                 "/CharProcs << >> /Encoding << /Differences [65 /a] >> >>"});
    CLogCapture log({"rudadu"});
    // One PDF font is used for all requests, so the wrappers can differ only through the state and
    // the knockout flag.
    PDF::CFont* const pPdf = fx.PdfFont(4);
    PDFDOC::CGraphicsState state;
    RUV::CObjectPtr<PDFDOC::CFont> const pFirst = fx.resources.CreateFont(pPdf, nullptr, state, false, nullptr);
    ASSERT_NE(dynamic_cast<PDFDOC::CType3Font*>(pFirst.get()), nullptr);
    // Only the font size differs: the same wrapper.
    state.m_TextParams.m_dFontSize = 30;
    // The size belongs to the text state, which a Type 3 wrapper clears in its initial state. Were
    // it compared, a page that uses the font in many sizes would get a wrapper for each.
    EXPECT_EQ(fx.resources.CreateFont(pPdf, nullptr, state, false, nullptr).get(), pFirst.get());
    // Another fill alpha: another wrapper, and that one again for the same state.
    PDFDOC::CGraphicsState other = state;
    other.m_Fill.m_dAlpha = 0.5;
    // Nothing is known about the glyph procedures, so the conservative mask applies and the fill
    // alpha counts as relevant. Two glyph renderings must then not share a wrapper, even if the
    // alpha should turn out to have no effect.
    RUV::CObjectPtr<PDFDOC::CFont> const pSecond = fx.resources.CreateFont(pPdf, nullptr, other, false, nullptr);
    EXPECT_NE(pSecond.get(), pFirst.get());
    EXPECT_EQ(fx.resources.CreateFont(pPdf, nullptr, other, false, nullptr).get(), pSecond.get());
    // The parent's knockout flag tells wrappers apart.
    RUV::CObjectPtr<PDFDOC::CFont> const pKnockout = fx.resources.CreateFont(pPdf, nullptr, state, true, nullptr);
    EXPECT_NE(pKnockout.get(), pFirst.get());
    EXPECT_TRUE(dynamic_cast<PDFDOC::CType3Font*>(pKnockout.get())->GetParentKnockout());
    // The first wrapper, the one for alpha 0.5 and the knockout one. The repeated requests added
    // none.
    EXPECT_EQ(fx.resources.GetWrapperCount(), 3);
    // Besides the knockout getter, the test calls just CreateFont, so the message shows that the
    // lookup itself asks the font for its mask when it compares states.
    EXPECT_GT(log.Count("Context dependency of type 3 font"), 0);
}

// ---------------------------------------------------------------------------------------
// The fixture fonts against the peers

TEST(PdfDocFontPeers, KindsEmbeddingAndToUnicodeMatchPdffonts)
{
    CFixtureFile fx;
    SKIP_WITHOUT_FIXTURE(fx);
    if (!vorlex_test::HaveTool("pdffonts"))
        GTEST_SKIP() << "pdffonts is not installed";
    std::string const listing =
        vorlex_test::RunCommand("pdffonts " + vorlex_test::ShellQuote(Fixture().path) + " 2>/dev/null");
    struct SRow {
        std::string type, emb, uni;
    };
    // Keyed by object number, as the listing need not follow the page order. The size check below
    // also requires that each page has a font object of its own.
    std::map<int, SRow> byObject;
    // The type may contain single blanks, as in "CID Type 0C", so it ends at the first run of two
    // or more. The groups are type, embedded, subset, ToUnicode and object number; the subset
    // column, m[3], is not used. The header lines do not match and fall away.
    std::regex const row("^\\S+\\s+(.+?)\\s{2,}\\S+\\s+(yes|no)\\s+(yes|no)\\s+(yes|no)\\s+(\\d+)\\s+0\\s*$");
    std::istringstream lines(listing);
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        if (std::regex_search(line, m, row))
            byObject[std::stoi(m[5])] = {m[1], m[2], m[4]};
    }
    ASSERT_EQ(byObject.size(), static_cast<size_t>(kPages)) << listing;
    for (int nPage = 1; nPage <= kPages; ++nPage) {
        PDF::CObjectPtr const pObject = fx.FontObject(nPage);
        RUV::CObjectPtr<PDFDOC::CFont> const pFont = fx.Font(nPage);
        ASSERT_TRUE(pFont) << nPage;
        SRow const& peer = byObject[pObject->GetObjNumber()];
        std::string kind;
        // Asked first because a Type 3 font has no program format; everything else must be a
        // stream font.
        if (dynamic_cast<DOC::IType3Font*>(pFont.get())) {
            kind = "Type 3";
        } else {
            auto* const pStream = dynamic_cast<DOC::IStreamFont*>(pFont.get());
            ASSERT_NE(pStream, nullptr);
            bool const bCid = dynamic_cast<DOC::ICidKeyedFont*>(pFont.get()) != nullptr;
            switch (pStream->GetFontFileFormat()) {
            // No format and a CID font is the unembedded CIDFontType0 font. A simple font should
            // not get here, and "?" matches no type that pdffonts prints, so it would fail the
            // comparison.
            case DOC::IStreamFont::eFormatNone:
                kind = bCid ? "CID Type 0" : "?";
                break;
            case DOC::IStreamFont::eFormatType1:
                kind = bCid ? "CID Type 0" : "Type 1";
                break;
            case DOC::IStreamFont::eFormatTrueType:
            // pdffonts names a TrueType program under FontFile3 /OpenType plain TrueType.
            case DOC::IStreamFont::eFormatOpenTypeTrueType:
                kind = bCid ? "CID TrueType" : "TrueType";
                break;
            case DOC::IStreamFont::eFormatCFF:
                kind = bCid ? "CID Type 0C" : "Type 1C";
                break;
            case DOC::IStreamFont::eFormatOpenTypeCFF:
                kind = bCid ? "CID Type 0C (OT)" : "Type 1C (OT)";
                break;
            }
        }
        EXPECT_EQ(kind, peer.type) << "page " << nPage;
        // pdffonts counts every Type 3 font as embedded; its glyphs are in the file, but
        // there is no font program.
        if (kind != "Type 3") {
            EXPECT_EQ(pFont->IsEmbedded() ? "yes" : "no", peer.emb) << "page " << nPage;
        } else {
            EXPECT_FALSE(pFont->IsEmbedded());
        }
        EXPECT_EQ(pFont->GetToUnicode() ? "yes" : "no", peer.uni) << "page " << nPage;
    }
}

// mutool names the font dictionaries and not the programs, so this checks the wrapper classes and
// names, while the pdffonts test checks the program formats.
TEST(PdfDocFontPeers, KindsAndNamesMatchMutoolInfo)
{
    CFixtureFile fx;
    SKIP_WITHOUT_FIXTURE(fx);
    if (!vorlex_test::HaveTool("mutool"))
        GTEST_SKIP() << "mutool is not installed";
    std::string const listing =
        vorlex_test::RunCommand("mutool info -F " + vorlex_test::ShellQuote(Fixture().path) + " 2>/dev/null");
    std::map<int, std::pair<std::string, std::string>> byObject;
    // The first parentheses hold the page object and the last ones the font object, which becomes
    // the key. The greedy .* runs on to the last pair, passing over an encoding or descendant in
    // between.
    std::regex const row("\\(\\d+ 0 R\\):\\s+(\\S+) '([^']*)'.*\\((\\d+) 0 R\\)");
    std::istringstream lines(listing);
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        if (std::regex_search(line, m, row))
            byObject[std::stoi(m[3])] = {m[1], m[2]};
    }
    ASSERT_EQ(byObject.size(), static_cast<size_t>(kPages)) << listing;
    for (int nPage = 1; nPage <= kPages; ++nPage) {
        RUV::CObjectPtr<PDFDOC::CFont> const pFont = fx.Font(nPage);
        ASSERT_TRUE(pFont);
        auto const& peer = byObject[fx.FontObject(nPage)->GetObjNumber()];
        std::string kind;
        if (dynamic_cast<DOC::IType3Font*>(pFont.get()))
            kind = "Type3";
        else if (dynamic_cast<DOC::ICidKeyedFont*>(pFont.get()))
            kind = "Type0";
        else
            kind = fx.FontObject(nPage)->GetEntry("Subtype")->GetName();
        EXPECT_EQ(kind, peer.first) << "page " << nPage;
        RUV::CBasicString<unsigned short> name;
        pFont->GetName(name);
        // Our Type 3 font without BaseFont answers "Unknown", mutool the empty name; the
        // PDF font of a Type 0 font names it without the CMap suffix mutool shows.
        if (kind == "Type0") {
            // rfind with position 0 can match only at the start, which makes it a test for a
            // prefix: "X-Identity-H" begins with "X".
            EXPECT_EQ(peer.second.rfind(Utf8(name), 0), 0u) << "page " << nPage << ": " << Utf8(name);
        } else if (kind != "Type3") {
            EXPECT_EQ(Utf8(name), peer.second) << "page " << nPage;
        }
    }
}

TEST(PdfDocFontPeers, WidthsMatchFontToolsAndMutoolTrace)
{
    CFixtureFile fx;
    SKIP_WITHOUT_FIXTURE(fx);
    // A flag and not a skip, as the comparison with the fontTools advances needs no mutool and
    // should still run without it.
    bool const bMutool = vorlex_test::HaveTool("mutool");
    for (int nPage = 1; nPage <= kPages; ++nPage) {
        if (nPage == 10)
            continue; // vertical: see the next test
        RUV::CObjectPtr<PDFDOC::CFont> const pFont = fx.Font(nPage);
        ASSERT_TRUE(pFont);
        DOC::CWidthsDecoder decoder;
        decoder.LoadFont(pFont.get(), nullptr);
        SFixturePage const& page = Fixture().pages[static_cast<size_t>(nPage - 1)];
        RUV::CBuffer<double> widths;
        DOC::CWidthsDecoder::TSlice codes = Codes(page.codes);
        decoder.Decode(widths, codes);
        // Glyph units to thousandths of text space.
        auto* const pType3 = dynamic_cast<PDFDOC::CType3Font*>(pFont.get());
        // Type 3 widths are in glyph space and need the font matrix: with a = 0.001 the factor is
        // 1, with 0.01 it is 10. Taking a alone is enough for a matrix without rotation. The other
        // fonts are in thousandths already.
        double const dScale = pType3 ? pType3->GetMatrix().a * 1000 : 1.0;
        if (!page.advances.empty()) {
            ASSERT_EQ(widths.size(), page.advances.size()) << nPage;
            for (size_t i = 0; i < page.advances.size(); ++i)
                EXPECT_NEAR(widths[i] * dScale, page.advances[i], 1e-3) << "page " << nPage << " glyph " << i;
        }
        if (!bMutool)
            continue;
        // The pen moves by the width times the font size (20) from glyph to glyph.
        std::vector<std::pair<double, double>> const glyphs = TraceGlyphs(Fixture().path, nPage);
        // One width per glyph is needed before the lists can be compared by index. A wrong code
        // length in the decoder, one byte instead of two, shows here first.
        ASSERT_EQ(glyphs.size(), widths.size()) << nPage;
        // The last glyph has no successor, so n glyphs give n - 1 steps. A width of 600 at size 20
        // moves the pen by 12, and 12 / 20 * 1000 is 600 again. The division enlarges rounding in
        // the trace by 50, which is why 0.02 is allowed here and 0.001 above.
        for (size_t i = 0; i + 1 < glyphs.size(); ++i)
            EXPECT_NEAR((glyphs[i + 1].first - glyphs[i].first) / 20 * 1000, widths[i] * dScale, 1e-3 * 20)
                << "page " << nPage << " glyph " << i;
    }
}

TEST(PdfDocFontPeers, VerticalMetricsMatchMutoolTrace)
{
    CFixtureFile fx;
    SKIP_WITHOUT_FIXTURE(fx);
    if (!vorlex_test::HaveTool("mutool"))
        GTEST_SKIP() << "mutool is not installed";
    RUV::CObjectPtr<PDFDOC::CFont> const pFont = fx.Font(10);
    auto* const pCid = dynamic_cast<DOC::ICidKeyedFont*>(pFont.get());
    ASSERT_NE(pCid, nullptr);
    DOC::CVerticalMetricsDecoder decoder;
    decoder.LoadFont(pCid, nullptr);
    RUV::CBuffer<DOC::CVerticalGlyphMetric> metrics;
    // Index 9 is page 10, the vertical font that the width test leaves out.
    DOC::CVerticalMetricsDecoder::TSlice codes = Codes(Fixture().pages[9].codes);
    decoder.Decode(metrics, codes);
    std::vector<std::pair<double, double>> const glyphs = TraceGlyphs(Fixture().path, 10);
    ASSERT_EQ(glyphs.size(), metrics.size());
    // mutool places each glyph at the pen minus its position vector, and moves the pen
    // down by w1y; the text starts at (72, 600) at size 20.
    double dPen = 600;
    // With a vector y of 880 the first glyph stands at 600 - 880 * 20 / 1000 = 582.4. An advance
    // of -1000 then takes the pen to 580. The advance is negative and is added, and it must come
    // after the check, because a glyph is placed before the pen moves on.
    for (size_t i = 0; i < glyphs.size(); ++i) {
        EXPECT_NEAR(glyphs[i].second, dPen - metrics[i].m_dVy * 20 / 1000, 1e-3) << i;
        dPen += metrics[i].m_dW1y * 20 / 1000;
    }
    // The explicit position vectors of W2.
    EXPECT_NEAR(glyphs[1].first, 72 - 325.0 * 20 / 1000, 1e-3);
    // The x of the vector moves the glyph to the left of the line at 72: 360 thousandths at size
    // 20 are 7.2, so this glyph stands at 64.8 and the one before it, with 325, at 65.5.
    EXPECT_NEAR(glyphs[2].first, 72 - 360.0 * 20 / 1000, 1e-3);
}

// Goes through LoadFont and Decode as a user of the wrappers would, so it covers the ToUnicode
// maps and the encodings together, for the Type 3 and CID fonts as well as the simple ones.
TEST(PdfDocFontPeers, TextThroughTheDecoderMatchesPdftotext)
{
    CFixtureFile fx;
    SKIP_WITHOUT_FIXTURE(fx);
    if (!vorlex_test::HaveTool("pdftotext"))
        GTEST_SKIP() << "pdftotext is not installed";
    std::string const file = vorlex_test::ShellQuote(Fixture().path);
    for (int nPage = 1; nPage <= kPages; ++nPage) {
        RUV::CObjectPtr<PDFDOC::CFont> const pFont = fx.Font(nPage);
        ASSERT_TRUE(pFont);
        DOC::CToUnicodeDecoder decoder;
        decoder.LoadFont(pFont.get(), 0, nullptr);
        RUV::CBasicString<unsigned short> text;
        DOC::CToUnicodeDecoder::TSlice codes = Codes(Fixture().pages[static_cast<size_t>(nPage - 1)].codes);
        decoder.Decode(text, codes);
        std::string const n = std::to_string(nPage);
        // -f and -l with the same number limit the output to one page, -raw keeps the order of the
        // content stream, which is that of the codes, and the dash sends the text to standard
        // output.
        std::string const peer =
            NoSpace(vorlex_test::RunCommand("pdftotext -q -raw -f " + n + " -l " + n + " " + file + " - 2>/dev/null"));
        EXPECT_EQ(NoSpace(Utf8(text)), peer) << "page " << nPage;
    }
}
