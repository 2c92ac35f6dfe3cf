// Text in appearances: the default-appearance parser (fonts from the form's resources, short
// names, synonyms, the last Tf), and the appearance generator's measuring (line breaking,
// leading compression, automatic size), placement by quadding, comb cells (a field without
// a positive maximum length laid out as one line), the check glyph, font selection per
// document kind and script, and the device colour spaces of a document being created.
// Glyph positions are judged by mutool trace, fonts by pdffonts, files by qpdf --check.
#include <rudadu/annotation/pdfapgenerator.h>

#include <rudadu/colour/pdfcolor.h>
#include <rudadu/content/pdfcontentstate.h>
#include <rudadu/document/pdfannotation.h>
#include <rudadu/document/pdfdoc.h>
#include <rudadu/font/pdffont.h>
#include <rudadu/syntax/pdffile.h>
#include <rudadu/syntax/pdflibrary.h>
#include <rudadu/tables/pdftables.h>

#include "annotation/drawing/pdfannotation_fonts_testutil.h"
#include "creator/pdfcreator_testutil.h"
#include "document/pdfdoc_testutil.h"

#include <vorlex_test_records.h>
#include <vorlex_test_tools.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <regex>
#include <string>
#include <vector>

using namespace PDF;
using vorlex_test::RunCommand;
using vorlex_test::ShellQuote;
using vorlex_test::U;
using vorlex_test::U16;
using vorlex_test::U8;

namespace {

// Indices into g_StandardFont. The tests index that table with them and the parser test compares
// the addresses of its rows, so a reordered table must be followed here. Two more rows appear as
// bare numbers in the cases below: 1 for the row a Courier-Bold font resolves to and 8 for Symbol.
constexpr int kCourier = 0;
constexpr int kHelvetica = 4;
constexpr int kTimesBold = 9;
constexpr int kTimesRoman = 12;
constexpr int kZapfDingbats = 13;

// A namespace-scope variable, so the aliases are set up during static initialisation, before any
// test asks for a font. The two extra lines give the bold faces their own alias; the Times-Bold
// cases with Cyrillic text expect LiberationSerif-Bold and depend on the first one.
testing::Environment* const g_pEnvironment = annotfonttest::AddLiberationAliases(__FILE__,
                                                                        "TimesNewRoman-Bold=Liberation Serif Bold\n"
                                                                        "Arial-Bold=Liberation Sans Bold\n");

// A plain new document (not a document being created) with one page.
struct CPlainDocument {
    // Declared before the document, which takes its address: members are built in the order of
    // declaration and destroyed in reverse, so the handler exists before the document and outlives
    // it.
    vorlex_test::CRecordingHandler handler;
    CDocument document{&handler};
    CByteStreamPtr pOutput{new RUV::CMemoryStream()};
    CPlainDocument()
    {
        // EXPECT rather than ASSERT, because the fatal macros return from the function and cannot
        // be used in a constructor. A failed creation is therefore reported, but the constructor
        // goes on to add the page.
        EXPECT_TRUE(document.Create(pOutput, CTextString(), CTextString(), -1, 0, nullptr, nullptr, PDF::CString(),
                                    false));
        pdfdoctest::AddPage(document);
    }
};

using CCreatorDocument = pdfcreatortest::CNewDocument<>;

std::string Bytes(RUV::CMemoryStream* pStream)
{
    return pdfdoctest::Bytes(pStream);
}

// What one generator wrote, with the resources it used.
struct SOutput {
    std::string content;
    CObjectPtr pResources;
    bool bResult = false;
};

// Runs one callback against a fresh generator with an empty stream and an empty resource
// dictionary. The callback's result lands in bResult, so a test can look at a refusal and at the
// bytes written up to it. The document may be null, which the tests for missing fonts use. Lines
// and state live in the generator, so they must be examined inside the callback.
SOutput Generate(CDocument* pDocument, std::function<bool(CAPGenerator&)> const& write)
{
    SOutput out;
    RUV::CObjectPtr<RUV::CMemoryStream> const pStream(new RUV::CMemoryStream());
    out.pResources = CObjectPtr(new CDictionaryObject());
    {
        // The inner scope ends the generator's life before the stream is read. The dictionary
        // handed over is the one returned in the output, so the resource names in the content can
        // be resolved later by SetPageContent.
        CAPGenerator generator(pDocument, out.pResources, pStream.get(), false);
        out.bResult = write(generator);
        // Called whatever the callback answered, so the content of a failed layout is finished in
        // the same way as that of a successful one and the two can be compared.
        generator.EndStream();
    }
    out.content = Bytes(pStream.get());
    return out;
}

// Replaces the first page's content by the text and resources (so that peers see what a
// generator wrote as page content), keeping the page's media box.
void SetPageContent(CDocument& document, std::string const& content, CObjectPtr const& pResources)
{
    // Goes straight to the first entry of Kids, which holds for the flat page tree of these
    // one-page documents. With nested page nodes this would reach a node instead of a page.
    CObjectPtr const pPage = document.GetCatalog()->GetEntry("Pages")->GetEntry("Kids")->GetAt(0);
    RUV::CObjectPtr<RUV::CMemoryStream> const pData(
        new RUV::CMemoryStream(content.data(), static_cast<unsigned long>(content.size())));
    // A PDF stream has to be an indirect object, so the contents get an object of their own in the
    // file and the page entry refers to it.
    CObjectPtr const pContents = document.GetFile()->CreateObject(0, 0, eObjStmCategoryNone);
    pContents->Encode(pData.get(), "FlateDecode", CObjectPtr());
    pPage->AddEntry("Contents", pContents);
    pPage->AddEntry("Resources", pResources);
}

// Closing the document is what completes the file in pOutput, so it must come before the bytes are
// fetched, and the page content must be in place before this call. The name becomes part of the
// scratch path: two calls with the same name would write the same file.
std::string WritePlain(CPlainDocument& doc, std::string const& name)
{
    EXPECT_TRUE(doc.document.Close()) << doc.handler.Dump();
    std::string const path = vorlex_test::ScratchPath("apgen-" + name + ".pdf");
    vorlex_test::WriteFile(path, pdfdoctest::Bytes(doc.pOutput.get()));
    return path;
}

// True when every listed tool is found. The tests that need peers call it first and skip
// themselves, so a machine without them shows skipped tests instead of failures.
bool HaveTools(std::initializer_list<char const*> tools)
{
    for (char const* sz : tools)
        if (!vorlex_test::HaveTool(sz))
            return false;
    return true;
}

// The glyphs mutool trace shows: text, origin x and y (page space) and the font size.
struct SGlyph {
    std::string text;
    double x = 0;
    double y = 0;
    double size = 0;
    std::string font;
    std::string glyph;
};

// Reads the trace line by line. A span line sets the font and size, and the glyph lines after it
// inherit both until the next span. Lines matching neither pattern are passed over, so an error
// message from the tool yields an empty list, which the callers notice by the glyph count or the
// text.
std::vector<SGlyph> Trace(std::string const& path)
{
    std::string const out = RunCommand("mutool trace " + ShellQuote(path) + " 2>&1");
    std::vector<SGlyph> glyphs;
    // The first number of trm is the horizontal scale of the text matrix. It equals the font size
    // here because the text is neither turned nor stretched; for rotated text it would not.
    std::regex const span("<span font=\"([^\"]*)\"[^>]*trm=\"([-0-9.e]+) ");
    std::regex const glyph("<g unicode=\"([^\"]*)\" glyph=\"([^\"]*)\"[^>]*x=\"([-0-9.e]+)\" y=\"([-0-9.e]+)\"");
    std::string font;
    double size = 0;
    size_t at = 0;
    while (at < out.size()) {
        size_t const end = out.find('\n', at);
        // Without a further line feed the rest of the output is the last line, and the position is
        // then set to the end so that the loop stops.
        std::string const line = out.substr(at, end == std::string::npos ? std::string::npos : end - at);
        at = end == std::string::npos ? out.size() : end + 1;
        std::smatch m;
        if (std::regex_search(line, m, span)) {
            font = m[1];
            size = std::atof(m[2].str().c_str());
        } else if (std::regex_search(line, m, glyph)) {
            SGlyph g;
            g.text = m[1];
            g.glyph = m[2];
            g.x = std::atof(m[3].str().c_str());
            g.y = std::atof(m[4].str().c_str());
            g.size = size;
            g.font = font;
            glyphs.push_back(g);
        }
    }
    return glyphs;
}

// The lines of the last measurement as texts.
std::vector<std::string> LineTexts(CAPGenerator const& generator, U16 const& text)
{
    std::vector<std::string> lines;
    // Lines are stored as start and length into the measured text, so the text passed in must be
    // the same one that was laid out. Each UTF-16 unit is cut to a char, which is enough for the
    // ASCII texts of the breaking cases but would garble others.
    for (CAPGenerator::CLineEntry const& line : generator.GetLines()) {
        std::string s;
        for (int i = 0; i < line.m_nLength; ++i)
            s += static_cast<char>(text[static_cast<size_t>(line.m_iStart + i)]);
        lines.push_back(s);
    }
    return lines;
}

double FontSize(CAPGenerator const& generator)
{
    return generator.GetState().m_dFontSize;
}

// --- The default-appearance parser ----------------------------------------------------

// A document whose form has default resources with Helv (Helvetica) and F1 (Courier-Bold).
struct CFormDocument : CPlainDocument {
    // Kept so that the parser cases can compare pointers: a name found in DR must give the very
    // font object made here from the same dictionary, not a second font that looks alike.
    CFont* pHelv = nullptr;
    CFont* pF1 = nullptr;
    CFormDocument()
    {
        CFile* pFile = document.GetFile();
        // Builds each font dictionary as an indirect object of the file, so the form's resources
        // and the CFont made from it share one dictionary.
        auto font = [&](char const* szBase) {
            CObjectPtr const p = pFile->CreateObject(0, 0, eObjStmCategoryNone);
            p->AddEntry("Type", pdfdoctest::Name("Font"));
            p->AddEntry("Subtype", pdfdoctest::Name("Type1"));
            p->AddEntry("BaseFont", pdfdoctest::Name(szBase));
            p->AddEntry("Encoding", pdfdoctest::Name("WinAnsiEncoding"));
            return p;
        };
        CObjectPtr const pHelvDict = font("Helvetica");
        CObjectPtr const pF1Dict = font("Courier-Bold");
        CObjectPtr const pDR =
            pdfdoctest::Dict({{"Font", pdfdoctest::Dict({{"Helv", pHelvDict}, {"F1", pF1Dict}})}});
        document.GetCatalog()->AddEntry("AcroForm", pdfdoctest::Dict({{"DR", pDR}, {"Fields", pdfdoctest::Array({})}}));
        pHelv = CFont::Create(&document, pHelvDict);
        pF1 = CFont::Create(&document, pF1Dict);
    }
};

// One default-appearance string with what the parser must answer. The row and the size are
// expected even when no font results, since the parser reports them separately from the font. For
// "new:" the rest of szFont is the BaseFont of a font the parser had to make itself.
struct SDACase {
    char const* szName;
    char const* szDA;
    int nDocument; // 0 none, 1 without form, 2 with DR
    bool bParsed;
    int nRow;
    double dSize;
    std::vector<double> fill; // expected fill colour components
    char const* szFont;       // "helv", "f1", "new:<BaseFont>", "none"
};

// Tells a missing font from a font without a name: the first gives "none", the second an empty
// string, so a mismatch shows which of the two happened.
std::string BaseFont(CFont* pFont)
{
    if (!pFont)
        return "none";
    CObjectPtr const pDict(*pFont);
    char const* sz = pDict->GetEntry("BaseFont")->GetName();
    return sz ? sz : "";
}

// Covers where the font comes from and what survives a failed parse. "/F1 10 Tf" finds F1 in DR,
// and since that font is Courier-Bold the standard row is 1, although the name F1 says nothing
// about it. A string that breaks off, such as "/TiBo 12 Tf 0 0 1 rg <zz>", answers false and gives
// no font and the Helvetica row, yet keeps size 12 and the blue fill read before the error.
TEST(DAParser, Cases)
{
    std::vector<SDACase> const cases = {
        {"helv from DR, size 0, gray 0", "/Helv 0 Tf 0 g", 2, true, kHelvetica, 0, {0}, "helv"},
        {"a DR font named otherwise", "/F1 10 Tf 1 0 0 rg", 2, true, 1, 10, {1, 0, 0}, "f1"},
        {"TiBo without DR", "/TiBo 10 Tf", 1, true, kTimesBold, 10, {0}, "new:Times-Bold"},
        {"TiBo, DR without it", "/TiBo 10 Tf", 2, true, kTimesBold, 10, {0}, "new:Times-Bold"},
        {"synonym ArialMT", "/ArialMT 9 Tf", 1, true, kHelvetica, 9, {0}, "new:Helvetica"},
        {"synonym TimesNewRoman", "/TimesNewRoman 7 Tf", 1, true, kTimesRoman, 7, {0}, "new:Times-Roman"},
        {"unknown name", "/NoSuchFont 9 Tf", 1, true, kHelvetica, 9, {0}, "new:Helvetica"},
        {"no Tf", "0.5 g", 1, true, kHelvetica, 1, {0.5}, "new:Helvetica"},
        {"two Tf, the last decides", "/Cour 8 Tf 0 0 1 rg /TiRo 11 Tf", 1, true, kTimesRoman, 11, {0, 0, 1},
         "new:Times-Roman"},
        {"CMYK fill", "/ZaDb 0 Tf 0 0 0 1 k", 1, true, kZapfDingbats, 0, {0, 0, 0, 1}, "new:ZapfDingbats"},
        {"short names are case-sensitive", "/helv 9 Tf", 1, true, kHelvetica, 9, {0}, "new:Helvetica"},
        {"short name Cour", "/Cour 9 Tf", 1, true, kCourier, 9, {0}, "new:Courier"},
        {"no document", "/TiBo 10 Tf", 0, true, kTimesBold, 10, {0}, "none"},
        // Read as a compatibility section: an unknown operator is skipped with its operands.
        {"unknown operator", "/TiBo 12 Tf 0.5 g 1 foo", 1, true, kTimesBold, 12, {0.5}, "new:Times-Bold"},
        {"a stray closing bracket", "/TiBo 12 Tf >", 1, false, kHelvetica, 12, {0}, "none"},
        {"a bad hexadecimal string", "/TiBo 12 Tf 0 0 1 rg <zz>", 1, false, kHelvetica, 12, {0, 0, 1}, "none"},
        {"operands the wrong way round", "12 /TiBo Tf", 1, true, kHelvetica, 1, {0}, "new:Helvetica"},
        {"empty string", "", 1, true, kHelvetica, 1, {0}, "new:Helvetica"},
    };
    for (SDACase const& c : cases) {
        SCOPED_TRACE(c.szName);
        // Both documents are made anew for each case, so a font the parser created in one case
        // cannot be found again in the next.
        CFormDocument withForm;
        CPlainDocument plain;
        CDocument* pDocument = c.nDocument == 0 ? nullptr : c.nDocument == 1 ? &plain.document : &withForm.document;
        CDAParser parser(pDocument, CString(c.szDA));
        // Parse comes before the getters, which are then checked even if it answered false: the
        // row is never null, and the size and colour are those read so far or the defaults, size 1
        // and black.
        EXPECT_EQ(parser.Parse(), c.bParsed);
        ASSERT_NE(parser.GetStandardFont(), nullptr);
        EXPECT_EQ(parser.GetStandardFont(), &g_StandardFont[c.nRow]);
        EXPECT_DOUBLE_EQ(parser.GetFontSize(), c.dSize);
        CColor const& fill = parser.GetGraphicsState().m_fillColor;
        // Fatal, because the loop below indexes the components by the expected count. With a
        // differing count the comparison would run over unset entries or miss some.
        ASSERT_EQ(fill.m_nCount, static_cast<int>(c.fill.size()));
        for (size_t i = 0; i < c.fill.size(); ++i)
            EXPECT_DOUBLE_EQ(fill.m_aComponents[i], c.fill[i]);
        std::string const want = c.szFont;
        if (want == "helv")
            EXPECT_EQ(parser.GetFont(), withForm.pHelv);
        else if (want == "f1")
            EXPECT_EQ(parser.GetFont(), withForm.pF1);
        else if (want == "none")
            EXPECT_EQ(parser.GetFont(), nullptr);
        else {
            // Fatal as well: the next lines dereference the font.
            ASSERT_NE(parser.GetFont(), nullptr);
            EXPECT_EQ("new:" + BaseFont(parser.GetFont()), want);
            CObjectPtr const pDict(*parser.GetFont());
            // A font made by the parser names WinAnsiEncoding, and the CMYK case shows that this
            // holds even for ZapfDingbats.
            EXPECT_STREQ(pDict->GetEntry("Encoding")->GetName(), "WinAnsiEncoding");
        }
    }
}

// The font name is the one written in the string, while the standard font is the one its synonym
// leads to: "ArialMT" stays "ArialMT" but selects the Helvetica row. A null pointer is read like
// an empty string, so it parses and leaves the name empty.
TEST(DAParser, CharPointerFormAndFontName)
{
    CDAParser parser(nullptr, "/ArialMT 9 Tf");
    EXPECT_TRUE(parser.Parse());
    EXPECT_EQ(parser.GetFontName(), "ArialMT");
    EXPECT_EQ(parser.GetStandardFont(), &g_StandardFont[kHelvetica]);
    CDAParser none(nullptr, static_cast<char const*>(nullptr));
    EXPECT_TRUE(none.Parse());
    EXPECT_EQ(none.GetFontName(), "");
}

// --- Measuring ---------------------------------------------------------------------------

// Courier advances 0.6 em: 6 units a character at size 10, a margin of 1.95 each side.
constexpr double kCell = 6;
// Both margins at size 10. One margin is 0.025 times the size plus 1.7, so 0.25 + 1.7 = 1.95 and
// twice that is 3.9.
constexpr double kMargins = 3.9;

// The width is counted in Courier characters, so the expected lines can be checked by counting
// letters. Single-line cases mostly pass 0, since the width plays no part in breaking them.
struct SBreakCase {
    char const* szName;
    char16_t const* szText;
    bool bMultiLine;
    int nChars; // the available width in characters (multi-line)
    std::vector<std::string> lines;
};

// Checks the lines and the measures derived from them. For "aaa bbb ccc" in 7 characters the
// rectangle is 7 * 6 + 3.9 = 45.9 wide, the margins leave 42, and "aaa bbb" takes exactly 42. The
// space at the break is dropped and "ccc" starts the next line. At a wrap one further space is
// dropped too, so of three spaces in a row one remains at the start of the next line.
TEST(APGeneratorMeasure, LineBreaking)
{
    std::vector<SBreakCase> const cases = {
        {"LF between words", u"ab\ncd", false, 0, {"ab", "cd"}},
        {"CR LF between words", u"ab\r\ncd", false, 0, {"ab", "cd"}},
        {"CR alone", u"ab\rcd", false, 0, {"ab", "cd"}},
        {"LF CR is two line ends", u"ab\n\rcd", false, 0, {"ab", "", "cd"}},
        {"trailing line feed adds no line", u"ab\n", false, 0, {"ab"}},
        {"two line feeds make an empty line", u"ab\n\ncd", false, 0, {"ab", "", "cd"}},
        {"a lone line feed", u"\n", false, 0, {""}},
        {"single-line never wraps", u"aaa bbb ccc", false, 3, {"aaa bbb ccc"}},
        {"wrap at the last space", u"aaa bbb ccc", true, 7, {"aaa bbb", "ccc"}},
        {"a word wider than the width breaks", u"abcdefg hi", true, 5, {"abcde", "fg hi"}},
        {"one character per line at least", u"ab", true, 0, {"a", "b"}},
        {"one further space skipped", u"aaa  bbb", true, 3, {"aaa", "bbb"}},
        {"only one space skipped", u"aaa   bbb", true, 3, {"aaa", " bb", "b"}},
        {"line feeds inside multi-line", u"aa\nbbbbbb", true, 4, {"aa", "bbbb", "bb"}},
        {"a wrap before a line feed", u"aaaa \nb", true, 4, {"aaaa", "", "b"}},
        {"exact fit", u"abcd", true, 4, {"abcd"}},
    };
    CPlainDocument doc;
    for (SBreakCase const& c : cases) {
        SCOPED_TRACE(c.szName);
        U16 const text = U(c.szText);
        Generate(&doc.document, [&](CAPGenerator& g) {
            // The text goes to SetFont because the font is chosen for the characters it has to
            // show. The size is set before measuring, since 0 would ask for the automatic one.
            EXPECT_NE(g.SetFont(&g_StandardFont[kCourier], text.c_str(), -1), nullptr);
            g.SetFontSize(10);
            // The height of 500 is far more than any case needs and compression is off in the call
            // below, so the width alone decides the result.
            CRect const rect(0, 0, c.nChars * kCell + kMargins, 500);
            g.TryLayoutText(rect, text.c_str(), c.bMultiLine, false);
            EXPECT_EQ(LineTexts(g, text), c.lines);
            double dMax = 0;
            for (CAPGenerator::CLineEntry const& line : g.GetLines()) {
                // Spaces inside a line count like letters, so in Courier the width is the number
                // of characters times 6.
                EXPECT_DOUBLE_EQ(line.m_dWidth, line.m_nLength * kCell);
                dMax = std::max(dMax, line.m_dWidth);
            }
            EXPECT_DOUBLE_EQ(g.GetMaxLineWidth(), dMax);
            EXPECT_DOUBLE_EQ(g.GetNeededWidth(), dMax + kMargins);
            // The space above and below the text differs by mode. Multi-line at size 10 has 0.4 *
            // 10 + 2 = 6 above and 0.8 * 10 + 6 = 14 below. Single-line has 0.32 * 10 + 0.0005 =
            // 3.2005 above and -0.05 * 10 + 0.0005 = -0.4995 below, so there the needed height can
            // reach slightly into the line itself.
            double const dTop = c.bMultiLine ? 6 : 3.2005;
            double const dBottom = c.bMultiLine ? 14 : -0.4995;
            // Every line counts with a full leading of 1.15 * 10 = 11.5, including empty lines and
            // the last one.
            EXPECT_NEAR(g.GetTextHeight(), static_cast<double>(c.lines.size()) * 11.5, 1e-9);
            EXPECT_NEAR(g.GetNeededHeight(), g.GetTextHeight() + dTop + dBottom, 1e-9);
            return true;
        });
    }
}

// Three lines at size 10 in boxes of different heights. H' is the box height less the allowance
// above the text, 0.4 * 10 + 2 = 6; the allowance below does not enter. The text fits uncompressed
// when two leadings and one size, 2 * 11.5 + 10 = 33, are no more than H'. Otherwise the leading
// shrinks to what fits, but not below the font size.
TEST(APGeneratorMeasure, LeadingCompression)
{
    CPlainDocument doc;
    U16 const text = U(u"a\nb\nc");
    Generate(&doc.document, [&](CAPGenerator& g) {
        g.SetFont(&g_StandardFont[kCourier], text.c_str(), -1);
        g.SetFontSize(10);
        // H' = 30 - 6: two leadings of 11.5 and 10 do not fit; (24 - 10) / 2 = 7 is below
        // the size, so the leading is the size.
        g.TryLayoutText(CRect(0, 0, 100, 30), text.c_str(), true, true);
        EXPECT_DOUBLE_EQ(g.GetState().m_dLeading, 10);
        EXPECT_DOUBLE_EQ(g.GetTextHeight(), 30);
        // H' = 40 - 6: (34 - 10) / 2 = 12 > 11.5 fits: unchanged.
        g.TryLayoutText(CRect(0, 0, 100, 40), text.c_str(), true, true);
        // The call before left the leading at 10, and this one is back at 11.5: each measurement
        // starts from the full leading, so a compressed one does not carry over to the next box.
        EXPECT_DOUBLE_EQ(g.GetState().m_dLeading, 11.5);
        // H' = 36 - 6: 33 > 30, (30 - 10) / 2 = 10.
        g.TryLayoutText(CRect(0, 0, 100, 36), text.c_str(), true, true);
        EXPECT_DOUBLE_EQ(g.GetState().m_dLeading, 10);
        // Switched off: the full leading.
        g.TryLayoutText(CRect(0, 0, 100, 30), text.c_str(), true, false);
        EXPECT_DOUBLE_EQ(g.GetState().m_dLeading, 11.5);
        // Three full leadings, 3 * 11.5, though they exceed the box: without compression the
        // height is reported as it is.
        EXPECT_DOUBLE_EQ(g.GetTextHeight(), 34.5);
        return true;
    });
}

// A null text clears the lines and both widths but leaves the text height of the measurement
// before it. Code that reads the height after an empty text gets the old value, so the order of
// the two calls matters here.
TEST(APGeneratorMeasure, EmptyTextKeepsHeights)
{
    CPlainDocument doc;
    U16 const text = U(u"abc");
    Generate(&doc.document, [&](CAPGenerator& g) {
        g.SetFont(&g_StandardFont[kCourier], text.c_str(), -1);
        g.SetFontSize(10);
        g.TryLayoutText(CRect(0, 0, 100, 30), text.c_str(), false, true);
        double const dHeight = g.GetTextHeight();
        g.TryLayoutText(CRect(0, 0, 100, 30), nullptr, false, true);
        EXPECT_TRUE(g.GetLines().empty());
        EXPECT_EQ(g.GetMaxLineWidth(), 0);
        EXPECT_EQ(g.GetNeededWidth(), 0);
        EXPECT_EQ(g.GetTextHeight(), dHeight);
        return true;
    });
}

// --- Automatic size ------------------------------------------------------------------------

double SizeAfter(CRect const& rect, char16_t const* szText, bool bMultiLine, double* pLeading = nullptr,
                 CAPGenerator* pOut = nullptr)
{
    // Lays out one Courier text with size 0, which asks for the automatic size, and returns the
    // size the layout settled on. A fresh document for each call keeps the calls independent.
    CPlainDocument doc;
    U16 const text = U(szText);
    double dSize = -1;
    Generate(&doc.document, [&](CAPGenerator& g) {
        g.SetFont(&g_StandardFont[kCourier], text.c_str(), -1);
        g.SetFontSize(0);
        EXPECT_TRUE(g.LayoutText(rect, text.c_str(), bMultiLine, CAnnotation::eQuaddingLeft));
        // Read inside the callback, because the generator is gone when Generate returns. The
        // initial -1 would remain if the callback never ran.
        dSize = FontSize(g);
        if (pLeading)
            *pLeading = g.GetState().m_dLeading;
        (void)pOut;
        return true;
    });
    return dSize;
}

// The nine-step search as the layout describes it, for lines that never wrap, in Courier.
double ModelSearch(double W, double H, std::vector<int> const& chars)
{
    // An independent calculation of the size the multi-line layout must find. It takes only the
    // number of characters of each line, which is why it holds solely for text that does not wrap:
    // wrapping would change the line count with the size.
    double const n = static_cast<double>(chars.size());
    auto measure = [&](double s, bool bCompress, double& nw, double& nh) {
        int nMax = 0;
        for (int c : chars)
            nMax = std::max(nMax, c);
        double dLeading = 1.15 * s;
        double const dTop = 0.4 * s + 2;
        // Compression needs at least two lines, since a single one has no distance to shrink, and
        // the divisor n - 1 would be 0. The lower bound s keeps neighbouring lines from
        // overlapping.
        if (n > 1 && bCompress && (n - 1) * dLeading + s > H - dTop)
            dLeading = std::max(s, (H - dTop - s) / (n - 1));
        // The widest line at 0.6 em a character plus two margins. The height below adds the
        // allowance above and the one of 0.8 s + 6 under the text.
        nw = nMax * 0.6 * s + 2 * (0.025 * s + 1.7);
        nh = n * dLeading + dTop + 0.8 * s + 6;
    };
    double s = 12, nw = 0, nh = 0;
    // The first measurement at 12 is made without compression. If the text fits, 12 is final, so
    // automatic size never goes above 12 unless the search below has been entered.
    measure(s, false, nw, nh);
    if (!(nw > W || nh > H))
        return s;
    // Each step grows or shrinks the size by half the share of the step before, depending on the
    // last measurement. For two lines in a height of 40, size 12 needs 27.6 + 6.8 + 15.6 = 50 and
    // is too high; step 1 halves it to 6, which needs 29 and fits; step 2 gives 6 * 1.25 = 7.5,
    // step 3 gives 7.5 * 1.125 = 8.4375, and so on.
    for (int k = 1; k <= 9; ++k) {
        bool const bFits = !(nw > W || nh > H);
        s = std::max(4.0, (bFits ? 1 + std::ldexp(1.0, -k) : 1 - std::ldexp(1.0, -k)) * s);
        measure(s, true, nw, nh);
        // The comparison with 4 is exact because the lower bound sets the value 4.0 itself. A
        // search that reaches it stops there and does not grow again. After the ninth step the
        // size is returned as it is, without another check that it fits.
        if (s == 4)
            break;
    }
    return s;
}

// The multi-line results are compared with ModelSearch, the single-line ones with a closed
// formula. The boxes of the search are 1000 wide, so the height alone drives it.
TEST(APGeneratorSize, Automatic)
{
    // Multi-line text that fits at 12 keeps 12.
    EXPECT_EQ(SizeAfter(CRect(0, 0, 200, 100), u"abc def", true), 12);
    // Text that never fits ends at 4, where the search stops.
    EXPECT_EQ(SizeAfter(CRect(0, 0, 10, 10), u"a long text that never fits in the box", true), 4);
    // In between: the search of nine halvings of the step.
    for (double H : {40.0, 30.0, 25.0}) {
        SCOPED_TRACE(H);
        EXPECT_NEAR(SizeAfter(CRect(0, 0, 1000, H), u"abc\ndef", true), ModelSearch(1000, H, {3, 3}), 1e-9);
    }
    EXPECT_NEAR(SizeAfter(CRect(0, 0, 1000, 40), u"a\nbb\nccc\ndddd", true), ModelSearch(1000, 40, {1, 2, 3, 4}),
                1e-9);

    // Single-line: one step from the measurement at 12.
    double const dByWidth = (100 - 3.4) / (36.0 / 12 + 0.05);
    // Solves the needed measures for the size. "abcde" is 36 wide at 12, or 3 per unit of size,
    // and the margins add 0.05 s + 3.4; the height is 1.15 s for the line plus 0.27 s + 0.001 for
    // the allowances. In the 100 x 20 box this gives about 31.67 by width and 14.08 by height, so
    // the height decides.
    double const dByHeight = (20 - 0.001) / (13.8 / 12 + 0.27);
    EXPECT_NEAR(SizeAfter(CRect(0, 0, 100, 20), u"abcde", false), std::min(dByWidth, dByHeight), 1e-9);
    // Here the width decides: 26.6 / 3.05 is about 8.72, while the height of 200 would allow more
    // than 140.
    EXPECT_NEAR(SizeAfter(CRect(0, 0, 30, 200), u"abcde", false), (30 - 3.4) / (36.0 / 12 + 0.05), 1e-9);
    // A very small rectangle: 4, leading 4.6.
    double dLeading = 0;
    EXPECT_EQ(SizeAfter(CRect(0, 0, 5, 3), u"abcde", false, &dLeading), 4);
    // The leading follows the raised size, 1.15 * 4, and not the smaller size that the formula
    // would give for this box.
    EXPECT_DOUBLE_EQ(dLeading, 4.6);
}

// After the single-line step the stored measures are rescaled to the new size instead of being
// measured again. This test fixes which of them follow: line widths and heights do, the needed
// width does not.
TEST(APGeneratorSize, SingleLineRescaleAtTheMinimum)
{
    CPlainDocument doc;
    U16 const text = U(u"abcde");
    Generate(&doc.document, [&](CAPGenerator& g) {
        g.SetFont(&g_StandardFont[kCourier], text.c_str(), -1);
        g.SetFontSize(0);
        // Answers true although the text at size 4 is 12 wide and needs a height of 5.681 in a box
        // of 5 x 3: overflowing the box is no failure.
        EXPECT_TRUE(g.LayoutText(CRect(0, 0, 5, 3), text.c_str(), false, CAnnotation::eQuaddingLeft));
        EXPECT_EQ(FontSize(g), 4);
        EXPECT_EQ(g.GetLines().size(), 1u);
        // The EXPECT above only reports, so this return keeps the index below from reaching into
        // an empty list.
        if (g.GetLines().size() != 1)
            return false;
        EXPECT_NEAR(g.GetLines()[0].m_dWidth, 5 * 0.6 * 4, 1e-9);
        // One line at 1.15 * 4. The next check adds the single-line allowances for size 4: 0.32 *
        // 4 + 0.0005 = 1.2805 above and -0.05 * 4 + 0.0005 = -0.1995 below.
        EXPECT_NEAR(g.GetTextHeight(), 4.6, 1e-9);
        EXPECT_NEAR(g.GetNeededHeight(), 4.6 + 1.2805 - 0.1995, 1e-9);
        // The needed width stays that of the measurement at 12.
        EXPECT_NEAR(g.GetNeededWidth(), 36 + 2 * (0.025 * 12 + 1.7), 1e-9);
        // UpdateSize rescales to any size.
        g.UpdateSize(8, true);
        EXPECT_EQ(FontSize(g), 8);
        EXPECT_NEAR(g.GetLines()[0].m_dWidth, 5 * 0.6 * 8, 1e-9);
        EXPECT_NEAR(g.GetNeededHeight(), 9.2 + (0.4 * 8 + 2) + (0.8 * 8 + 6), 1e-9);
        return true;
    });
}

// --- Placement, judged by mutool trace -------------------------------------------------------

// The glyphs mutool sees when what the generator wrote is the page content.
std::vector<SGlyph> Glyphs(std::function<bool(CAPGenerator&)> const& write, bool* pResult = nullptr,
                           std::string* pContent = nullptr)
{
    // Makes what the generator wrote the content of a real page, has qpdf check the file and
    // returns the glyphs found by mutool. Positions thus come from an independent reader, not from
    // the generator's own numbers. The result and the raw content are handed out only when the
    // caller passes pointers for them.
    CPlainDocument doc;
    SOutput const out = Generate(&doc.document, write);
    if (pResult)
        *pResult = out.bResult;
    if (pContent)
        *pContent = out.content;
    SetPageContent(doc.document, out.content, out.pResources);
    // Counts across all tests of the process, so every trace gets its own file and none overwrites
    // the file of an earlier case.
    static int s_nFile = 0;
    std::string const path = WritePlain(doc, "trace-" + std::to_string(++s_nFile));
    int status = 0;
    // qpdf ends with a status other than 0 for warnings as well as errors, so a file that is
    // merely repaired on reading fails here too.
    std::string const check = RunCommand("qpdf --check " + ShellQuote(path) + " 2>&1", &status);
    EXPECT_EQ(status, 0) << check;
    return Trace(path);
}

// Joins the glyphs in the order of the trace without any mark between lines, so two lines "ab" and
// "cd" are expected as "abcd"; the line positions are checked separately.
std::string Text(std::vector<SGlyph> const& glyphs)
{
    std::string s;
    for (SGlyph const& g : glyphs)
        s += g.text;
    return s;
}

// One layout with the origins it must produce. The quadding is a plain int, so that a case can
// pass a value outside the enumeration's usual ones, such as 7.
struct SPlaceCase {
    char const* szName;
    char16_t const* szText;
    CRect rect;
    bool bMultiLine;
    int nQuadding;
    double dSize;
    std::string shown;
    std::vector<std::pair<double, double>> starts; // origin of each line's first glyph
};

// Expected origins follow from the box. Left is 10 + 1.95 = 11.95, centred 10 + (190 - 18) / 2 =
// 96, right 200 - 1.95 - 18 = 180.05. The baseline lies 0.75 of the size below the top of the
// line. A single line in the 30 high box has 30 - 14.201 = 15.799 to spare; half of it, the
// allowance 3.2005 and 7.5 taken from 40 give 21.4. Multi-line text starts at 100 - 6 - 7.5 =
// 86.5.
TEST(APGeneratorPlace, Quadding)
{
    if (!HaveTools({"mutool", "qpdf"}))
        GTEST_SKIP() << "mutool or qpdf missing";
    // Courier at 10: 6 a character, margin 1.95, single-line allowances 3.2005 and -0.4995
    // (needed height 14.201 for a line), multi-line top allowance 6.
    std::vector<SPlaceCase> const cases = {
        {"left, centred vertically", u"abc", CRect(10, 10, 200, 40), false, 0, 10, "abc", {{11.95, 21.4}}},
        {"centred", u"abc", CRect(10, 10, 200, 40), false, 1, 10, "abc", {{96, 21.4}}},
        {"right", u"abc", CRect(10, 10, 200, 40), false, 2, 10, "abc", {{180.05, 21.4}}},
        {"centred single-line wider than the box starts at the margin", u"abcdefghij", CRect(10, 10, 40, 40),
         false, 1, 10, "abcdefghij", {{11.95, 21.4}}},
        {"right single-line wider than the box starts at the margin", u"abcdefghij", CRect(10, 10, 40, 40), false,
         2, 10, "abcdefghij", {{11.95, 21.4}}},
        {"centred multi-line is not moved", u"ab", CRect(10, 10, 15, 100), true, 1, 10, "ab",
         {{9.5, 86.5}, {9.5, 75}}},
        {"multi-line from the top, 1.15 s apart", u"ab\ncd", CRect(10, 10, 200, 100), true, 0, 10, "abcd",
         {{11.95, 86.5}, {11.95, 75}}},
        {"single-line too high for the box", u"ab", CRect(10, 10, 200, 20), false, 0, 10, "ab", {{11.95, 11.25}}},
        {"a box lower than the ascent", u"ab", CRect(10, 10, 200, 15), false, 0, 10, "ab", {{11.95, 13.148}}},
        {"multi-line in a low box", u"ab", CRect(10, 10, 200, 20), true, 0, 10, "ab", {{11.95, 11.25}}},
        {"trailing blanks are not shown", u"ab  \n   \ncd", CRect(10, 10, 200, 100), true, 0, 10, "abcd",
         {{11.95, 86.5}, {11.95, 63.5}}},
        {"the other quadding values keep the last x", u"ab\ncd", CRect(10, 10, 200, 100), true, 7, 10, "abcd",
         {{0, 86.5}, {0, 75}}},
        {"compressed leading still steps 1.15 s", u"a\nb\nc", CRect(10, 10, 200, 40), true, 0, 10, "abc",
         {{11.95, 26.5}, {11.95, 15}, {11.95, 3.5}}},
    };
    // Some cases leave the box on purpose. "ab" in a box 5 wide breaks into one letter a line,
    // centred at 10 + (5 - 6) / 2 = 9.5, left of the edge. The compressed text is measured with a
    // leading of 10 but placed in steps of 11.5, so its third line is at 3.5, below the bottom of
    // 10. A blank line shows no glyph yet takes its step: 86.5 - 2 * 11.5 = 63.5.
    for (SPlaceCase const& c : cases) {
        SCOPED_TRACE(c.szName);
        U16 const text = U(c.szText);
        bool bResult = false;
        std::vector<SGlyph> const glyphs = Glyphs(
            [&](CAPGenerator& g) {
                g.SetFont(&g_StandardFont[kCourier], text.c_str(), -1);
                g.SetFontSize(c.dSize);
                return g.LayoutText(c.rect, text.c_str(), c.bMultiLine,
                                    static_cast<CAnnotation::TQuadding>(c.nQuadding));
            },
            &bResult);
        EXPECT_TRUE(bResult);
        EXPECT_EQ(Text(glyphs), c.shown);
        // The first glyph of each line: where y changes.
        std::vector<std::pair<double, double>> starts;
        // Glyphs of one line share their baseline, so a change of y starts a new line. The small
        // tolerance keeps rounding in the trace from splitting a line.
        for (size_t i = 0; i < glyphs.size(); ++i)
            if (i == 0 || std::fabs(glyphs[i].y - glyphs[i - 1].y) > 1e-6)
                starts.emplace_back(glyphs[i].x, glyphs[i].y);
        ASSERT_EQ(starts.size(), c.starts.size());
        for (size_t i = 0; i < starts.size(); ++i) {
            EXPECT_NEAR(starts[i].first, c.starts[i].first, 1e-3) << "line " << i;
            EXPECT_NEAR(starts[i].second, c.starts[i].second, 1e-3) << "line " << i;
        }
        for (SGlyph const& g : glyphs)
            EXPECT_NEAR(g.size, c.dSize, 1e-6);
    }
}

// Separates the outcomes a caller must tell apart: no font is a failure, an empty text is a
// success that shows nothing, and a rectangle with an infinite or NaN edge is refused by all three
// kinds of layout.
TEST(APGeneratorPlace, FailuresAndEmptyText)
{
    CPlainDocument doc;
    U16 const text = U(u"abc");
    // No font: false, nothing written.
    SOutput out = Generate(&doc.document, [&](CAPGenerator& g) {
        return g.LayoutText(CRect(0, 0, 100, 20), text.c_str(), false, CAnnotation::eQuaddingLeft);
    });
    EXPECT_FALSE(out.bResult);
    EXPECT_EQ(out.content, "");
    // An empty text: an empty text object, true.
    out = Generate(&doc.document, [&](CAPGenerator& g) {
        g.SetFont(&g_StandardFont[kCourier], nullptr, -1);
        g.SetFontSize(10);
        return g.LayoutText(CRect(0, 0, 100, 20), U(u"").c_str(), false, CAnnotation::eQuaddingLeft);
    });
    EXPECT_TRUE(out.bResult);
    EXPECT_EQ(out.content.find("Tj"), std::string::npos);
    // A rectangle that is no finite box: refused, nothing written.
    double const dInf = HUGE_VAL;
    // One box has an infinite edge and one has a NaN, since the two behave differently in
    // comparisons: a NaN makes every ordered comparison false, so a plain size check could let it
    // through.
    for (CRect const& rect : {CRect(0, 0, dInf, 20), CRect(0, std::nan(""), 10, 20)}) {
        out = Generate(&doc.document, [&](CAPGenerator& g) {
            g.SetFont(&g_StandardFont[kCourier], text.c_str(), -1);
            g.SetFontSize(0);
            bool const bText = g.LayoutText(rect, text.c_str(), true, CAnnotation::eQuaddingLeft);
            bool const bComb = g.LayoutCombText(rect, text.c_str(), 3);
            bool const bCheck = g.LayoutCheck(rect, '4');
            // Each result was stored first, so all three layouts run for the box. Joining the
            // calls themselves with || would stop at the first that succeeds. The combined result
            // is false only if every one refused.
            return bText || bComb || bCheck;
        });
        EXPECT_FALSE(out.bResult);
        // Looks for a text object rather than for empty content, so the check concerns the layouts
        // and leaves open what else the stream holds.
        EXPECT_EQ(out.content.find("BT"), std::string::npos);
    }
}

// A line with a character the font cannot encode makes the layout answer false, but it does not
// stop it: the other lines are still written. A caller that gets false may therefore have visible
// text in its stream.
TEST(APGeneratorPlace, AnUnencodableLineFailsTheOthersAreShown)
{
    if (!HaveTools({"mutool", "qpdf"}))
        GTEST_SKIP() << "mutool or qpdf missing";
    // The font is selected with this text and the layout is done with the other one. Selecting it
    // with the Cyrillic text would choose a font that has the letter, and the failure would not
    // occur.
    U16 const latin = U(u"abc");
    U16 const text = U(u"xy\na\u0416b\nzz");
    bool bResult = true;
    std::vector<SGlyph> const glyphs = Glyphs(
        [&](CAPGenerator& g) {
            // A font made for Latin text (PDFDocEncoding) cannot show the Cyrillic letter.
            g.SetFont(&g_StandardFont[kHelvetica], latin.c_str(), -1);
            g.SetFontSize(10);
            return g.LayoutText(CRect(0, 0, 200, 100), text.c_str(), true, CAnnotation::eQuaddingLeft);
        },
        &bResult);
    EXPECT_FALSE(bResult);
    std::string const shown = Text(glyphs);
    // Only the beginning and the end are compared, which leaves open what the reader reports for
    // the letter that could not be encoded between "a" and "b".
    EXPECT_EQ(shown.substr(0, 3), "xya");
    EXPECT_EQ(shown.substr(shown.size() - 3), "bzz");
}

// The rectangle has edges with nine digits and the size is automatic, so the positions come out of
// divisions and would print long fractions if nothing limited them.
TEST(APGeneratorPlace, NumbersCarrySixDigits)
{
    CPlainDocument doc;
    U16 const text = U(u"abc");
    SOutput const out = Generate(&doc.document, [&](CAPGenerator& g) {
        g.SetFont(&g_StandardFont[kHelvetica], text.c_str(), -1);
        g.SetFontSize(0);
        return g.LayoutText(CRect(0.123456789, 0.987654321, 123.456789, 33.3333333), text.c_str(), false,
                            CAnnotation::eQuaddingCentered);
    });
    EXPECT_TRUE(out.bResult);
    std::regex const number("[-+]?[0-9]*\\.?[0-9]+");
    for (std::sregex_iterator it(out.content.begin(), out.content.end(), number), end; it != end; ++it) {
        std::string digits;
        for (char ch : it->str())
            if (ch >= '0' && ch <= '9')
                digits += ch;
        // Leading zeros are no significant digits: 0.0125 has the digits 00125 and counts as
        // three. A number of zeros alone finds no other digit and is passed over.
        size_t const first = digits.find_first_not_of('0');
        if (first != std::string::npos) {
            EXPECT_LE(digits.size() - first, 6u) << it->str() << " in\n" << out.content;
        }
    }
}

// --- Font selection -----------------------------------------------------------------------

// pdffonts rows of a file: name, type and encoding, "emb" when embedded.
std::vector<std::string> Fonts(std::string const& path)
{
    // Turns each row of the pdffonts table into one string that a case can compare. The rows keep
    // the order in which the tool lists them, so the expected lists depend on that order.
    std::string const out = RunCommand("pdffonts " + ShellQuote(path) + " 2>&1");
    std::vector<std::string> rows;
    // The table starts after the rule of dashes under the headings. Without a rule, as in an error
    // message, the position is set to the end and the list stays empty.
    size_t at = out.find("-----");
    at = at == std::string::npos ? out.size() : out.find('\n', at);
    while (at != std::string::npos && at + 1 < out.size()) {
        size_t const end = out.find('\n', at + 1);
        std::string const row = out.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
        at = end;
        // name type... encoding emb sub uni object generation; names hold no spaces.
        std::vector<std::string> cols;
        // Splits at spaces and drops the empty pieces that the padding between columns leaves.
        for (size_t i = 0; i < row.size();) {
            size_t const j = std::min(row.find(' ', i), row.size());
            if (j > i)
                cols.push_back(row.substr(i, j - i));
            i = j + 1;
        }
        // A row has a name, at least one word of type, and six more columns. Anything shorter is
        // no font row, and the indices below would not fit it.
        if (cols.size() < 8)
            continue;
        size_t const n = cols.size();
        std::string name = cols[0];
        // A subset tag is random.
        if (name.size() > 7 && name[6] == '+')
            name = name.substr(7);
        std::string type;
        // The type may be several words, so the columns are counted from the end: the last six are
        // encoding, emb, sub, uni, object and generation. In "Helvetica Type 1 Custom no no no 8
        // 0" there are nine, so words 1 and 2 form the type and word 3 is the encoding.
        for (size_t k = 1; k + 6 < n; ++k)
            type += (type.empty() ? "" : " ") + cols[k];
        std::string const encoding = cols[n - 6];
        bool const bEmbedded = cols[n - 5] == "yes";
        rows.push_back(name + " | " + type + " | " + encoding + (bEmbedded ? " | emb" : ""));
    }
    return rows;
}

// One standard font and text with the fonts expected in the finished file. bShown is also the
// expected answer of the layout: false when the chosen font lacks glyphs for the text.
struct SFontCase {
    char const* szName;
    int nKind; // 0 plain document, 1 document being created, 2 the same as PDF/A-2b
    int nRow;
    char16_t const* szText;
    bool bShown; // every character shown
    std::vector<std::string> fonts;
};

// The same standard font leads to different real fonts by document and script. A plain document
// keeps Helvetica for "Straße" and goes to a font with Identity-H for Cyrillic; a document being
// created uses the installed font, adding a sub-font for another code page; with PDF/A every
// expected font is embedded. Where a created document finds a CJK font, the plain one stays with
// Arial and the layout fails.
TEST(APGeneratorFont, PerDocumentKindAndScript)
{
    if (!HaveTools({"pdffonts", "pdftotext", "qpdf"}))
        GTEST_SKIP() << "poppler-utils or qpdf missing";
    std::vector<SFontCase> const cases = {
        {"plain, German: PDFDocEncoding", 0, kHelvetica, u"Straße", true, {"Helvetica | Type 1 | Custom"}},
        {"plain, no text", 0, kTimesBold, nullptr, true, {"Times-Bold | Type 1 | Custom"}},
        {"plain, Cyrillic: non-embedded Arial, Identity-H", 0, kHelvetica, u"Привет мир", true,
         {"LiberationSans-Identity-H | CID TrueType | Identity-H"}},
        {"plain, Greek in Times: Times New Roman", 0, kTimesRoman, u"Καλημέρα", true,
         {"LiberationSerif-Identity-H | CID TrueType | Identity-H"}},
        {"plain, Cyrillic in Times-Bold: the alias with its style", 0, kTimesBold, u"Привет", true,
         {"LiberationSerif-Bold-Identity-H | CID TrueType | Identity-H"}},
        {"plain, Cyrillic in Courier: Courier New", 0, kCourier, u"Привет", true,
         {"LiberationMono-Identity-H | CID TrueType | Identity-H"}},
        {"plain, CJK: Arial has no such glyphs", 0, kHelvetica, u"日本語", false,
         {"LiberationSans-Identity-H | CID TrueType | Identity-H"}},
        {"plain, Symbol keeps its own encoding", 0, 8, u"abc", true, {"Symbol | Type 1 | Symbol"}},
        {"created, German: the installed font, WinAnsi", 1, kHelvetica, u"Straße", true,
         {"LiberationSans | TrueType | WinAnsi"}},
        {"created, Cyrillic: a code-page sub-font", 1, kHelvetica, u"Привет", true,
         {"LiberationSans | TrueType | WinAnsi", "LiberationSans | TrueType | Custom"}},
        {"created, Greek in Times", 1, kTimesRoman, u"Καλημέρα", true,
         {"LiberationSerif | TrueType | WinAnsi", "LiberationSerif | TrueType | Custom"}},
        {"created, CJK: a font of the code page, embedded with CIDs", 1, kHelvetica, u"日本語", true,
         {"NotoSansCJKjp-Regular-Identity-H | CID Type 0C | Identity-H | emb"}},
        {"created, ZapfDingbats stays standard", 1, kZapfDingbats, u"abc", true,
         {"ZapfDingbats | Type 1 | ZapfDingbats"}},
        {"PDF/A, German: embedded, Identity-H", 2, kHelvetica, u"Straße", true,
         {"LiberationSans-Identity-H | CID TrueType | Identity-H | emb"}},
        {"PDF/A, Cyrillic in Times", 2, kTimesBold, u"Привет", true,
         {"LiberationSerif-Bold-Identity-H | CID TrueType | Identity-H | emb"}},
        {"PDF/A, CJK", 2, kHelvetica, u"日本語", true,
         {"NotoSansCJKjp-Regular-Identity-H | CID Type 0C | Identity-H | emb"}},
    };
    int nFile = 0;
    for (SFontCase const& c : cases) {
        SCOPED_TRACE(c.szName);
        // Only one of the two documents is made for a case, and pDocument points into it. Both
        // pointers live until the file is written, as the fonts and resources belong to the
        // document.
        std::unique_ptr<CPlainDocument> pPlain;
        std::unique_ptr<CCreatorDocument> pCreated;
        CDocument* pDocument = nullptr;
        if (c.nKind == 0) {
            pPlain = std::make_unique<CPlainDocument>();
            pDocument = &pPlain->document;
        } else {
            pCreated = std::make_unique<CCreatorDocument>(c.nKind == 2 ? ePDFA2b : 0);
            pDocument = &pCreated->creator;
        }
        U16 const text = c.szText ? U(c.szText) : U16();
        // With a null text the font is selected without a hint, but some text must still be laid
        // out, so "Text" stands in. The font is thus really used on the page.
        U16 const shown = c.szText ? text : U(u"Text");
        SOutput const out = Generate(pDocument, [&](CAPGenerator& g) {
            CFont* pFont = g.SetFont(&g_StandardFont[c.nRow], c.szText ? text.c_str() : nullptr, -1);
            EXPECT_NE(pFont, nullptr);
            if (!pFont)
                return false;
            EXPECT_EQ(g.GetState().m_pFont, pFont);
            g.SetFontSize(12);
            return g.LayoutText(CRect(0, 0, 300, 40), shown.c_str(), false, CAnnotation::eQuaddingLeft);
        });
        // For CJK in the plain document this is false, yet the file is still written and its font
        // list checked below: the font was selected before the layout failed.
        EXPECT_EQ(out.bResult, c.bShown);
        // Only the plain document's PDF/A flag could go: the created ones embed.
        EXPECT_EQ(pDocument->GetCompliance().IsPDFA(), c.nKind == 2);
        SetPageContent(*pDocument, out.content, out.pResources);
        std::string const name = "font-" + std::to_string(++nFile);
        std::string const path = pPlain ? WritePlain(*pPlain, name) : pCreated->Write(name + ".pdf");
        int status = 0;
        std::string const check = RunCommand("qpdf --check " + ShellQuote(path) + " 2>&1", &status);
        EXPECT_EQ(status, 0) << check;
        EXPECT_EQ(Fonts(path), c.fonts);
        // Symbol and ZapfDingbats are left out because they show other signs for the codes of
        // "abc", so the extracted words would not equal the input.
        if (c.bShown && c.nRow != 8 && c.nRow != kZapfDingbats) {
            std::string words = RunCommand("pdftotext " + ShellQuote(path) + " - 2>&1");
            // pdftotext ends its output with line feeds and a form feed, which are no part of the
            // shown text. If nothing else is there, the search gives npos, npos + 1 is 0, and the
            // whole string is erased.
            words.erase(words.find_last_not_of("\n\f ") + 1);
            EXPECT_EQ(words, vorlex_test::Utf8(shown.c_str()));
        }
    }
}

// A null standard font and a missing document both give a null font and leave the state without
// one. Characters that have no code page, or share none, are reported in the log, but a font is
// still returned.
TEST(APGeneratorFont, NullFontNoDocumentAndTheCodePageMessages)
{
    U16 const text = U(u"abc");
    Generate(nullptr, [&](CAPGenerator& g) {
        EXPECT_EQ(g.SetFont(nullptr, text.c_str(), -1), nullptr);
        // Without a document no font can be made.
        EXPECT_EQ(g.SetFont(&g_StandardFont[kHelvetica], text.c_str(), -1), nullptr);
        EXPECT_EQ(g.GetState().m_pFont, nullptr);
        return true;
    });
    CCreatorDocument doc;
    // The capture begins after the document was made, so messages from its creation cannot enter
    // the counts.
    vorlex_test::CLogCapture log({"rudadu"});
    // U+E000 lies in no code page; Hebrew and Thai share none.
    U16 const odd = U(u"a\uE000\u05D0\u0E01b");
    Generate(&doc.creator, [&](CAPGenerator& g) {
        EXPECT_NE(g.SetFont(&g_StandardFont[kHelvetica], odd.c_str(), -1), nullptr);
        return true;
    });
    EXPECT_EQ(log.Count("No code page found for Unicode U+E000."), 1);
    EXPECT_EQ(log.Count("Abort, text cannot be represented using single code page."), 1);
}

// A plain document can only be given a font that is not embedded, which PDF/A does not permit.
// Selecting one therefore takes the PDF/A mark away from the document but leaves its version as it
// was.
TEST(APGeneratorFont, PDFAFlagGoesWhenOnlyANonEmbeddedFontCanBeMade)
{
    CPlainDocument doc;
    doc.document.SetCompliance(ePDFA2b);
    ASSERT_TRUE(doc.document.GetCompliance().IsPDFA());
    // Taken as a value before the font is selected, because the compliance changes inside the
    // callback.
    RUV::CMajorMinorVersion const version = doc.document.GetCompliance().GetVersion();
    U16 const text = U(u"abc");
    Generate(&doc.document, [&](CAPGenerator& g) {
        EXPECT_NE(g.SetFont(&g_StandardFont[kHelvetica], text.c_str(), -1), nullptr);
        return true;
    });
    EXPECT_FALSE(doc.document.GetCompliance().IsPDFA());
    EXPECT_TRUE(doc.document.GetCompliance().GetVersion() == version);
}

// --- Comb cells and the check glyph ----------------------------------------------------------

struct SCombCase {
    // The expected start of each glyph is written as the cell's centre less half the advance, so
    // the entries show the rule as well as the number.
    char const* szName;
    int nRow;
    char16_t const* szText;
    CRect rect;
    int nMaxLength;
    double dSize; // 0: automatic
    double dWantSize;
    std::vector<std::pair<std::string, double>> glyphs; // text (glyph name in ZapfDingbats), origin x
    double dY;
};

// A cell is the width divided by the maximum length. With 50 / 5 = 10 the automatic size is 7, the
// advance 4.2, and "a" starts at 5 - 2.1 = 2.9, "b" one cell further. The baseline is the top less
// half the sum of the box height and 0.75 of the size: 20 - (5.25 + 20) / 2 = 7.375. Text beyond
// the maximum length goes on in cells right of the box, so "c" is at 22.9 in a box 20 wide.
TEST(APGeneratorComb, Cells)
{
    if (!HaveTools({"mutool", "qpdf"}))
        GTEST_SKIP() << "mutool or qpdf missing";
    std::vector<SCombCase> const cases = {
        // Cells of 10, automatic size 7, Courier advance 4.2.
        {"two letters in five cells", kCourier, u"ab", CRect(0, 0, 50, 20), 5, 0, 7, {{"a", 2.9}, {"b", 12.9}},
         20 - (5.25 + 20) / 2},
        {"beyond the maximum length, further cells", kCourier, u"abcd", CRect(0, 0, 20, 20), 2, 0, 7,
         {{"a", 2.9}, {"b", 12.9}, {"c", 22.9}, {"d", 32.9}}, 20 - (5.25 + 20) / 2},
        // Helvetica: i 0.222, W 0.944; cells of 20 at 14, moved by the rectangle.
        {"proportional advances centred", kHelvetica, u"iW", CRect(100, 50, 140, 70), 2, 0, 14,
         {{"i", 110 - 0.5 * 0.222 * 14}, {"W", 130 - 0.5 * 0.944 * 14}}, 70 - (10.5 + 20) / 2},
        {"a small cell keeps size 4", kCourier, u"a", CRect(0, 0, 10, 20), 5, 0, 4, {{"a", 1 - 1.2}},
         20 - (3.0 + 20) / 2},
        {"a given size is kept", kCourier, u"a", CRect(0, 0, 50, 20), 5, 10, 10, {{"a", 5 - 3}},
         20 - (7.5 + 20) / 2},
        // Symbolic: codes as they are while PDFDocEncoding holds them all, else Unicode.
        {"symbolic font, codes", kZapfDingbats, u"4", CRect(0, 0, 50, 20), 5, 10, 10,
         {{"a20", 5 - 0.5 * 0.846 * 10}}, 20 - (7.5 + 20) / 2},
        {"symbolic font, Unicode", kZapfDingbats, u"\u2714\u2713", CRect(0, 0, 50, 20), 5, 10, 10,
         {{"a20", 5 - 0.5 * 0.846 * 10}, {"a19", 15 - 0.5 * 0.755 * 10}}, 20 - (7.5 + 20) / 2},
    };
    for (SCombCase const& c : cases) {
        SCOPED_TRACE(c.szName);
        U16 const text = U(c.szText);
        bool bResult = false;
        std::vector<SGlyph> const glyphs = Glyphs(
            [&](CAPGenerator& g) {
                // ZapfDingbats is selected without a text, so the hint cannot influence the
                // choice; the layout then has to work out by itself whether the text holds codes
                // or Unicode.
                g.SetFont(&g_StandardFont[c.nRow], c.nRow == kZapfDingbats ? nullptr : text.c_str(), -1);
                g.SetFontSize(c.dSize);
                return g.LayoutCombText(c.rect, text.c_str(), c.nMaxLength);
            },
            &bResult);
        EXPECT_TRUE(bResult);
        ASSERT_EQ(glyphs.size(), c.glyphs.size());
        for (size_t i = 0; i < glyphs.size(); ++i) {
            // For ZapfDingbats the glyph name is compared, since codes and Unicode must lead to
            // the same sign: "4" and U+2714 both give a20.
            EXPECT_EQ(c.nRow == kZapfDingbats ? glyphs[i].glyph : glyphs[i].text, c.glyphs[i].first);
            EXPECT_NEAR(glyphs[i].x, c.glyphs[i].second, 2e-3) << i;
            EXPECT_NEAR(glyphs[i].y, c.dY, 2e-3) << i;
            EXPECT_NEAR(glyphs[i].size, c.dWantSize, 1e-6) << i;
        }
    }
}

// A field whose MaxLen is 0 or negative has no cells: its text is one left-aligned line,
// and every number written is finite.
TEST(APGeneratorComb, NoPositiveMaximumLengthIsOneLine)
{
    // The cell width would be a division by 0 or have a negative result, so such lengths must not
    // reach the cell calculation. The one-line layout of the same text serves as the reference.
    if (!HaveTools({"mutool", "qpdf"}))
        GTEST_SKIP() << "mutool or qpdf missing";
    U16 const text = U(u"12345");
    CRect const rect(10, 10, 110, 30);
    std::string line;
    std::vector<SGlyph> const want = Glyphs(
        [&](CAPGenerator& g) {
            g.SetFont(&g_StandardFont[kCourier], text.c_str(), -1);
            g.SetFontSize(0);
            return g.LayoutText(rect, text.c_str(), false, CAnnotation::eQuaddingLeft);
        },
        nullptr, &line);
    // Makes sure that the reference itself shows all five digits; otherwise two empty results
    // would agree and prove nothing.
    ASSERT_EQ(want.size(), 5u);
    for (int nMaxLength : {0, -1, -1000}) {
        SCOPED_TRACE(nMaxLength);
        bool bResult = false;
        std::string content;
        std::vector<SGlyph> const glyphs = Glyphs(
            [&](CAPGenerator& g) {
                g.SetFont(&g_StandardFont[kCourier], text.c_str(), -1);
                g.SetFontSize(0);
                return g.LayoutCombText(rect, text.c_str(), nMaxLength);
            },
            &bResult, &content);
        EXPECT_TRUE(bResult);
        // Compares the whole content, so operators and resource names must agree too, not merely
        // the positions that the trace shows.
        EXPECT_EQ(content, line);
        for (char const* sz : {"nan", "inf", "NaN", "Inf"})
            EXPECT_EQ(content.find(sz), std::string::npos) << content;
        ASSERT_EQ(glyphs.size(), want.size());
        // A check that does not rest on the reference: the first digit starts one margin right of
        // the box's left edge, with the margin for the size the layout chose.
        EXPECT_NEAR(glyphs[0].x, rect.left + CAPGenerator::Margin(glyphs[0].size), 1e-3);
        for (size_t i = 0; i < glyphs.size(); ++i) {
            EXPECT_NEAR(glyphs[i].x, want[i].x, 1e-6);
            EXPECT_NEAR(glyphs[i].y, want[i].y, 1e-6);
        }
    }
}

// An empty comb text succeeds without opening a text object. Without a font the layout fails and
// the stream stays empty, so nothing half-written is left behind.
TEST(APGeneratorComb, EmptyTextAndNoFont)
{
    CPlainDocument doc;
    SOutput out = Generate(&doc.document, [&](CAPGenerator& g) {
        g.SetFont(&g_StandardFont[kCourier], nullptr, -1);
        return g.LayoutCombText(CRect(0, 0, 50, 20), U(u"").c_str(), 5);
    });
    EXPECT_TRUE(out.bResult);
    EXPECT_EQ(out.content.find("BT"), std::string::npos);
    out = Generate(&doc.document, [&](CAPGenerator& g) { return g.LayoutCombText(CRect(0, 0, 50, 20), U(u"ab").c_str(), 5); });
    EXPECT_FALSE(out.bResult);
    EXPECT_EQ(out.content, "");
}

// The check glyph is treated as 0.83 of the size wide and 0.65 high and centred by these measures.
// The automatic size is the smaller of 0.9 of the height and 0.8 of the width divided by 0.83. In
// the 20 x 20 box at (5, 5) this is 18, and the origin is (20 - 14.94) / 2 + 5 = 7.53 and (20 -
// 11.7) / 2 + 5 = 9.15.
TEST(APGeneratorCheck, CentredZapfDingbats)
{
    if (!HaveTools({"mutool", "qpdf"}))
        GTEST_SKIP() << "mutool or qpdf missing";
    struct SCase {
        CRect rect;
        double dSize;
        double dWant;
    };
    // 20 x 20: min(18, 16 / 0.83) = 18; 10 x 40: min(36, 8 / 0.83).
    for (SCase const& c : {SCase{CRect(5, 5, 25, 25), 0, 18}, SCase{CRect(0, 0, 10, 40), 0, 8 / 0.83},
                           SCase{CRect(0, 0, 20, 20), 10, 10}}) {
        SCOPED_TRACE(c.dWant);
        bool bResult = false;
        std::vector<SGlyph> const glyphs = Glyphs(
            [&](CAPGenerator& g) {
                // No font is selected here: the layout brings in ZapfDingbats itself, which the
                // font check below confirms.
                g.SetFontSize(c.dSize);
                return g.LayoutCheck(c.rect, '4');
            },
            &bResult);
        EXPECT_TRUE(bResult);
        ASSERT_EQ(glyphs.size(), 1u);
        EXPECT_EQ(glyphs[0].glyph, "a20");
        EXPECT_EQ(glyphs[0].font, "ZapfDingbats");
        double const W = c.rect.right - c.rect.left;
        double const H = c.rect.top - c.rect.bottom;
        EXPECT_NEAR(glyphs[0].size, c.dWant, 1e-4);
        EXPECT_NEAR(glyphs[0].x, (W - 0.83 * c.dWant) / 2 + c.rect.left, 1e-3);
        EXPECT_NEAR(glyphs[0].y, (H - 0.65 * c.dWant) / 2 + c.rect.bottom, 1e-3);
    }
}

// --- Default appearance and colour spaces ----------------------------------------------------

TEST(APGeneratorDA, FontSizeAndColours)
{
    // Applies a default-appearance string to the generator: size, font, both colours and their
    // colour spaces all come from the one string.
    CPlainDocument doc;
    U16 const text = U(u"abc");
    Generate(&doc.document, [&](CAPGenerator& g) {
        EXPECT_TRUE(g.DefaultAppearance(CString("/TiBo 9 Tf 1 0 0 rg 0 0 1 RG"), text.c_str()));
        CGraphicsState const& gs = g.GetState();
        EXPECT_DOUBLE_EQ(gs.m_dFontSize, 9);
        EXPECT_EQ(BaseFont(gs.m_pFont), "Times-Bold");
        EXPECT_TRUE(gs.m_fillColor == CColor::CreateRgbColor(1, 0, 0));
        EXPECT_TRUE(gs.m_strokeColor == CColor::CreateRgbColor(0, 0, 1));
        EXPECT_EQ(gs.m_pFillColorSpace->GetType(), DOC::CColorSpace::eDeviceRGB);
        return true;
    });
    // An unparsable string: Helvetica, still a font.
    Generate(&doc.document, [&](CAPGenerator& g) {
        // Succeeds where the parser alone answers false and has no font: the generator makes a
        // font from the standard row the parser still reports, which is Helvetica after a failure.
        EXPECT_TRUE(g.DefaultAppearance(CString("/TiBo 9 Tf >"), text.c_str()));
        EXPECT_EQ(BaseFont(g.GetState().m_pFont), "Helvetica");
        return true;
    });
    // The font is chosen for the text.
    U16 const cyrillic = U(u"Привет");
    Generate(&doc.document, [&](CAPGenerator& g) {
        // The parser would make plain Courier from this string. The generator selects the font
        // again for the text, and Cyrillic needs the fallback with Identity-H. The size of 0 is
        // kept, so a later layout still chooses it automatically.
        EXPECT_TRUE(g.DefaultAppearance(CString("/Cour 0 Tf 0 g"), cyrillic.c_str()));
        EXPECT_EQ(BaseFont(g.GetState().m_pFont), "LiberationMono-Identity-H");
        EXPECT_EQ(g.GetState().m_dFontSize, 0);
        return true;
    });
}

// When no font can be made, the string is not applied in part: the size remains the initial 1
// instead of 9 and the fill does not turn red, although both could be read from the string. The
// error is logged once.
TEST(APGeneratorDA, NoFontIsAnError)
{
    vorlex_test::CLogCapture log({"rudadu"});
    SOutput const out = Generate(nullptr, [&](CAPGenerator& g) {
        bool const b = g.DefaultAppearance(CString("/Helv 9 Tf 1 0 0 rg"), U(u"abc").c_str());
        EXPECT_EQ(g.GetState().m_dFontSize, 1);
        EXPECT_FALSE(g.GetState().m_fillColor == CColor::CreateRgbColor(1, 0, 0));
        return b;
    });
    EXPECT_FALSE(out.bResult);
    EXPECT_EQ(out.content, "");
    EXPECT_EQ(log.Count("Failed to create font."), 1);
}

TEST(APGeneratorColour, DeviceSpacesOfACreatedDocument)
{
    using T = DOC::CColorSpace;
    // PDF/A without an output intent, so that a suitable space differs from the plain device
    // space; in a document where both were the same the comparison would show nothing.
    CCreatorDocument created(ePDFA2b);
    CPlainDocument plain;
    for (int nType : {T::eDeviceGray, T::eDeviceRGB, T::eDeviceCMYK}) {
        SCOPED_TRACE(nType);
        // Made before the generator runs and compared by address, so the document must hand out
        // the same object when the generator asks for it again.
        CColorSpace* const pApt = created.creator.CreateAptDeviceColorSpace(nType);
        ASSERT_NE(pApt, nullptr);
        Generate(&created.creator, [&](CAPGenerator& g) {
            // Given the plain device space, the generator stores the suitable one instead. The
            // fill and the stroke are checked separately because each has its own setter.
            g.SetFillColorSpace(created.creator.CreateColorSpace(nType));
            g.SetStrokeColorSpace(created.creator.CreateColorSpace(nType));
            EXPECT_EQ(g.GetState().m_pFillColorSpace, pApt);
            EXPECT_EQ(g.GetState().m_pStrokeColorSpace, pApt);
            // A PDF/A document without output intent has no device spaces.
            EXPECT_NE(pApt->GetType(), nType);
            return true;
        });
        CColorSpace* const pDevice = plain.document.CreateColorSpace(nType);
        Generate(&plain.document, [&](CAPGenerator& g) {
            g.SetFillColorSpace(pDevice);
            // In a plain document the space is kept as given, so the replacement depends on the
            // document being one that is created, not on the type of the space.
            EXPECT_EQ(g.GetState().m_pFillColorSpace, pDevice);
            return true;
        });
    }
    // Other spaces are kept.
    CColorSpace* const pLab = created.creator.CreateColorSpace(T::eLab);
    // Lab is not a device space and passes through unchanged even in the PDF/A document.
    ASSERT_NE(pLab, nullptr);
    Generate(&created.creator, [&](CAPGenerator& g) {
        g.SetFillColorSpace(pLab);
        EXPECT_EQ(g.GetState().m_pFillColorSpace, pLab);
        return true;
    });
}

// An annotation's colour space follows its colour's component count, from the creator's
// spaces that suit its output intent, or from the plain document's own.
TEST(APGeneratorColour, AnnotationSpacesFollowTheColourCount)
{
    using T = DOC::CColorSpace;
    // Runs the same colours through both kinds of document. One, three and four components select
    // gray, RGB and CMYK; two or none select no space, which the cases mark by a type of -1.
    CCreatorDocument created(ePDFA2b);
    CPlainDocument plain;
    struct {
        std::vector<double> components;
        int nType;
    } const cases[] = {{{0.5}, T::eDeviceGray}, {{1, 0, 0}, T::eDeviceRGB}, {{0, 0, 0, 1}, T::eDeviceCMYK},
                       {{0.1, 0.2}, -1}, {{}, -1}};
    // The cast gives both entries the same pointer type, without which the element type of the
    // braced list could not be deduced.
    for (CDocument* pDocument : {static_cast<CDocument*>(&created.creator), &plain.document}) {
        bool const bCreator = pDocument == &created.creator;
        for (auto const& c : cases) {
            SCOPED_TRACE(c.components.size());
            // A new dictionary for each colour, as the annotation reads its colour from the entry
            // C that is filled in below.
            CObjectPtr const pDictionary = pDocument->GetFile()->CreateObject(0, 0, eObjStmCategoryNone);
            pDictionary->AddEntry("Type", CObjectPtr(new CNameObject("Annot")));
            pDictionary->AddEntry("Subtype", CObjectPtr(new CNameObject("Square")));
            pDictionary->AddEntry("Rect", CObjectPtr(CRect(10, 10, 50, 50)));
            CObjectPtr const pColour(new CArrayObject());
            for (double d : c.components)
                pColour->Add(CObjectPtr(new CRealObject(d)));
            pDictionary->AddEntry("C", pColour);
            RUV::CObjectPtr<CAnnotation> const pAnnotation(CAnnotation::Create(pDictionary.get(), pDocument));
            ASSERT_TRUE(pAnnotation);
            CColorSpace* const pSpace = pAnnotation->GetColorSpace();
            // A count that fits no device space gives a null pointer, so callers of GetColorSpace
            // have to expect one. There is nothing further to compare for such a case.
            if (c.nType < 0) {
                EXPECT_EQ(pSpace, nullptr);
                continue;
            }
            CColorSpace* const pExpected = bCreator ? created.creator.CreateAptDeviceColorSpace(c.nType)
                                                    : plain.document.CreateColorSpace(c.nType);
            ASSERT_NE(pExpected, nullptr);
            EXPECT_EQ(pSpace, pExpected);
            // Asking the annotation for the type directly must lead to the same object as the way
            // over its colour.
            EXPECT_EQ(pAnnotation->CreateColorSpace(c.nType), pExpected);
            // A PDF/A creator without output intent has no device space; a plain document has.
            EXPECT_EQ(pSpace->GetType() == c.nType, !bCreator);
        }
        // Other kinds are the document's own.
        CObjectPtr const pPlain = pDocument->GetFile()->CreateObject(0, 0, eObjStmCategoryNone);
        pPlain->AddEntry("Subtype", CObjectPtr(new CNameObject("Square")));
        RUV::CObjectPtr<CAnnotation> const pAny(CAnnotation::Create(pPlain.get(), pDocument));
        ASSERT_TRUE(pAny);
        // For Lab the annotation passes on what its document makes, in the creator as well as in
        // the plain document. The annotation here has no colour at all, so the type asked for is
        // the only input.
        EXPECT_EQ(pAny->CreateColorSpace(T::eLab), pDocument->CreateColorSpace(T::eLab));
    }
}

} // namespace
