// Text in appearances: the default-appearance parser (fonts from the form's resources, short
// names, synonyms, the last Tf), and the appearance generator's measuring (line breaking,
// leading compression, automatic size), placement by quadding, comb cells (a field without
// a positive maximum length laid out as one line), the check glyph, font selection per
// document kind and script, and the device colour spaces of a document being created.
// Glyph positions are judged by mutool trace, fonts by pdffonts, files by qpdf --check.
#include <rudadu/annotation/pdfapgenerator.h>

#include <rudadu/colour/pdfcolor.h>
#include <rudadu/content/pdfcontentstate.h>
#include <rudadu/document/pdfdoc.h>
#include <rudadu/font/pdffont.h>
#include <rudadu/syntax/pdffile.h>
#include <rudadu/syntax/pdflibrary.h>
#include <rudadu/tables/pdftables.h>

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

constexpr int kCourier = 0;
constexpr int kHelvetica = 4;
constexpr int kTimesBold = 9;
constexpr int kTimesRoman = 12;
constexpr int kZapfDingbats = 13;

// Whether the run holds a test of this file: the program holds the tests of other files,
// which must not see the font configuration set up here.
bool RunsTestsOfThisFile()
{
    testing::UnitTest const& unit = *testing::UnitTest::GetInstance();
    for (int i = 0; i < unit.total_test_suite_count(); ++i) {
        testing::TestSuite const& suite = *unit.GetTestSuite(i);
        for (int j = 0; j < suite.total_test_count(); ++j) {
            testing::TestInfo const& test = *suite.GetTestInfo(j);
            if (test.should_run() && std::strcmp(test.file(), __FILE__) == 0)
                return true;
        }
    }
    return false;
}

// The Windows names of the standard fonts stand for the Liberation fonts (the fonts of
// fonts-liberation2 and fonts-urw-base35 are installed).
class CFontEnvironment : public testing::Environment {
public:
    void SetUp() override
    {
        if (!RunsTestsOfThisFile())
            return;
        std::string const dir = vorlex_test::NewScratchFolder("apgen-fonts");
        vorlex_test::WriteFile(dir + "/fonts.ini", "[Replace]\n"
                                                   "Arial=Liberation Sans\n"
                                                   "TimesNewRoman=Liberation Serif\n"
                                                   "Times New Roman=Liberation Serif\n"
                                                   "CourierNew=Liberation Mono\n"
                                                   "Courier New=Liberation Mono\n");
        setenv("PDFFONTDIR", dir.c_str(), 1);
    }
};

testing::Environment* const g_pEnvironment = testing::AddGlobalTestEnvironment(new CFontEnvironment());

// A plain new document (not a document being created) with one page.
struct CPlainDocument {
    vorlex_test::CRecordingHandler handler;
    CDocument document{&handler};
    CByteStreamPtr pOutput{new RUV::CMemoryStream()};
    CPlainDocument()
    {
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

SOutput Generate(CDocument* pDocument, std::function<bool(CAPGenerator&)> const& write)
{
    SOutput out;
    RUV::CObjectPtr<RUV::CMemoryStream> const pStream(new RUV::CMemoryStream());
    out.pResources = CObjectPtr(new CDictionaryObject());
    {
        CAPGenerator generator(pDocument, out.pResources, pStream.get(), false);
        out.bResult = write(generator);
        generator.EndStream();
    }
    out.content = Bytes(pStream.get());
    return out;
}

// Replaces the first page's content by the text and resources (so that peers see what a
// generator wrote as page content), keeping the page's media box.
void SetPageContent(CDocument& document, std::string const& content, CObjectPtr const& pResources)
{
    CObjectPtr const pPage = document.GetCatalog()->GetEntry("Pages")->GetEntry("Kids")->GetAt(0);
    RUV::CObjectPtr<RUV::CMemoryStream> const pData(
        new RUV::CMemoryStream(content.data(), static_cast<unsigned long>(content.size())));
    CObjectPtr const pContents = document.GetFile()->CreateObject(0, 0, eObjStmCategoryNone);
    pContents->Encode(pData.get(), "FlateDecode", CObjectPtr());
    pPage->AddEntry("Contents", pContents);
    pPage->AddEntry("Resources", pResources);
}

std::string WritePlain(CPlainDocument& doc, std::string const& name)
{
    EXPECT_TRUE(doc.document.Close()) << doc.handler.Dump();
    std::string const path = vorlex_test::ScratchPath("apgen-" + name + ".pdf");
    vorlex_test::WriteFile(path, pdfdoctest::Bytes(doc.pOutput.get()));
    return path;
}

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
};

std::vector<SGlyph> Trace(std::string const& path)
{
    std::string const out = RunCommand("mutool trace " + ShellQuote(path) + " 2>&1");
    std::vector<SGlyph> glyphs;
    std::regex const span("<span font=\"([^\"]*)\"[^>]*trm=\"([-0-9.e]+) ");
    std::regex const glyph("<g unicode=\"([^\"]*)\"[^>]*x=\"([-0-9.e]+)\" y=\"([-0-9.e]+)\"");
    std::string font;
    double size = 0;
    size_t at = 0;
    while (at < out.size()) {
        size_t const end = out.find('\n', at);
        std::string const line = out.substr(at, end == std::string::npos ? std::string::npos : end - at);
        at = end == std::string::npos ? out.size() : end + 1;
        std::smatch m;
        if (std::regex_search(line, m, span)) {
            font = m[1];
            size = std::atof(m[2].str().c_str());
        } else if (std::regex_search(line, m, glyph)) {
            SGlyph g;
            g.text = m[1];
            g.x = std::atof(m[2].str().c_str());
            g.y = std::atof(m[3].str().c_str());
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
    CFont* pHelv = nullptr;
    CFont* pF1 = nullptr;
    CFormDocument()
    {
        CFile* pFile = document.GetFile();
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

std::string BaseFont(CFont* pFont)
{
    if (!pFont)
        return "none";
    CObjectPtr const pDict(*pFont);
    char const* sz = pDict->GetEntry("BaseFont")->GetName();
    return sz ? sz : "";
}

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
        CFormDocument withForm;
        CPlainDocument plain;
        CDocument* pDocument = c.nDocument == 0 ? nullptr : c.nDocument == 1 ? &plain.document : &withForm.document;
        CDAParser parser(pDocument, CString(c.szDA));
        EXPECT_EQ(parser.Parse(), c.bParsed);
        ASSERT_NE(parser.GetStandardFont(), nullptr);
        EXPECT_EQ(parser.GetStandardFont(), &g_StandardFont[c.nRow]);
        EXPECT_DOUBLE_EQ(parser.GetFontSize(), c.dSize);
        CColor const& fill = parser.GetGraphicsState().m_fillColor;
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
            ASSERT_NE(parser.GetFont(), nullptr);
            EXPECT_EQ("new:" + BaseFont(parser.GetFont()), want);
            CObjectPtr const pDict(*parser.GetFont());
            EXPECT_STREQ(pDict->GetEntry("Encoding")->GetName(), "WinAnsiEncoding");
        }
    }
}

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
constexpr double kMargins = 3.9;

struct SBreakCase {
    char const* szName;
    char16_t const* szText;
    bool bMultiLine;
    int nChars; // the available width in characters (multi-line)
    std::vector<std::string> lines;
};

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
            EXPECT_NE(g.SetFont(&g_StandardFont[kCourier], text.c_str(), -1), nullptr);
            g.SetFontSize(10);
            CRect const rect(0, 0, c.nChars * kCell + kMargins, 500);
            g.TryLayoutText(rect, text.c_str(), c.bMultiLine, false);
            EXPECT_EQ(LineTexts(g, text), c.lines);
            double dMax = 0;
            for (CAPGenerator::CLineEntry const& line : g.GetLines()) {
                EXPECT_DOUBLE_EQ(line.m_dWidth, line.m_nLength * kCell);
                dMax = std::max(dMax, line.m_dWidth);
            }
            EXPECT_DOUBLE_EQ(g.GetMaxLineWidth(), dMax);
            EXPECT_DOUBLE_EQ(g.GetNeededWidth(), dMax + kMargins);
            double const dTop = c.bMultiLine ? 6 : 3.2005;
            double const dBottom = c.bMultiLine ? 14 : -0.4995;
            EXPECT_NEAR(g.GetTextHeight(), static_cast<double>(c.lines.size()) * 11.5, 1e-9);
            EXPECT_NEAR(g.GetNeededHeight(), g.GetTextHeight() + dTop + dBottom, 1e-9);
            return true;
        });
    }
}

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
        EXPECT_DOUBLE_EQ(g.GetState().m_dLeading, 11.5);
        // H' = 36 - 6: 33 > 30, (30 - 10) / 2 = 10.
        g.TryLayoutText(CRect(0, 0, 100, 36), text.c_str(), true, true);
        EXPECT_DOUBLE_EQ(g.GetState().m_dLeading, 10);
        // Switched off: the full leading.
        g.TryLayoutText(CRect(0, 0, 100, 30), text.c_str(), true, false);
        EXPECT_DOUBLE_EQ(g.GetState().m_dLeading, 11.5);
        EXPECT_DOUBLE_EQ(g.GetTextHeight(), 34.5);
        return true;
    });
}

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

} // namespace
