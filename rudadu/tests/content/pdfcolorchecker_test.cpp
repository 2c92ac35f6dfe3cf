// Page colour, annotation and pop-up questions over the documents of
// pdfcolorchecker_fixtures.py: every case's verdicts, pages called colourless render
// grey in mutool, annotation answers match what qpdf --json reports, a shared image is
// decoded once, and self-painting or deeply chained forms and patterns end with a report.
#include <rudadu/content/pdfcolorchecker.h>
#include <rudadu/document/pdfdoc.h>
#include <rudadu/document/pdfpage.h>

#include <duzuru/core/ruvstream.h>

#include "document/pdftrees_testutil.h"
#include "vorlex_test_env.h"
#include "vorlex_test_records.h"
#include "vorlex_test_tools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using PDF::CObjectPtr;

constexpr TPDFErrorCode kErrFormContainsItself = 0x8041080E;

struct SCase {
    std::string name;
    int nPage = 0;
    bool bColor = false;
    bool bAnnots = false;
    bool bPopups = false;
};

class ColorChecker : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_folder = vorlex_test::NewScratchFolder("pdf-colorcheck");
        int status = 0;
        vorlex_test::RunCommand(vorlex_test::Python() + " " +
                                    vorlex_test::ShellQuote(vorlex_test::SourceDir() + "/pdfcolorchecker_fixtures.py") +
                                    " " + vorlex_test::ShellQuote(s_folder),
                                &status);
        std::ifstream in(s_folder + "/cases.txt");
        s_cases.clear(); // the suite may be set up again in the process (--gtest_repeat)
        SCase c;
        int colour, annots, popups;
        while (in >> c.name >> c.nPage >> colour >> annots >> popups) {
            c.bColor = colour != 0;
            c.bAnnots = annots != 0;
            c.bPopups = popups != 0;
            s_cases.push_back(c);
        }
        s_bReady = status == 0 && !s_cases.empty();
    }
    static void TearDownTestSuite() { vorlex_test::RunCommand("rm -rf " + vorlex_test::ShellQuote(s_folder)); }

    void SetUp() override
    {
        if (!s_bReady)
            GTEST_SKIP() << "the fixture script did not run";
    }

    static std::string Path(std::string const& name) { return s_folder + "/" + name + ".pdf"; }

    static std::string s_folder;
    static std::vector<SCase> s_cases;
    static bool s_bReady;
};

std::string ColorChecker::s_folder;
std::vector<SCase> ColorChecker::s_cases;
bool ColorChecker::s_bReady = false;

TEST_F(ColorChecker, EveryCase)
{
    EXPECT_GE(s_cases.size(), 50u);
    for (auto const& c : s_cases) {
        vorlex_test::CRecordingHandler handler;
        PDF::CDocument document(&handler);
        ASSERT_TRUE(pdftreetest::Open(document, Path(c.name))) << c.name;
        EXPECT_EQ(document.HasColor(c.nPage), c.bColor) << c.name << " page " << c.nPage;
        EXPECT_EQ(document.HasAnnotations(c.nPage), c.bAnnots) << c.name << " page " << c.nPage;
        EXPECT_EQ(document.HasPopups(c.nPage), c.bPopups) << c.name << " page " << c.nPage;
    }
}

TEST_F(ColorChecker, PagesThatNameNoPage)
{
    vorlex_test::CRecordingHandler handler;
    PDF::CDocument document(&handler);
    ASSERT_TRUE(pdftreetest::Open(document, Path("annots-popup-only")));
    for (int n : {0, -1, 2, 1000}) {
        EXPECT_FALSE(document.HasColor(n)) << n;
        EXPECT_FALSE(document.HasAnnotations(n)) << n;
        EXPECT_FALSE(document.HasPopups(n)) << n;
    }
    PDF::CDocument closed(&handler);
    EXPECT_FALSE(closed.HasAnnotations(1));
    EXPECT_FALSE(closed.HasPopups(1));
    EXPECT_FALSE(closed.HasColor(1));
}

// Colour values tested by space type: exact comparisons, NaN counts as a difference,
// the K of CMYK is never looked at, Lab looks at a and b only.
TEST_F(ColorChecker, ColourValuesBySpaceType)
{
    double const nan = std::nan("");
    struct {
        char const* space;
        std::vector<double> values;
        bool bColor;
    } const cases[] = {
        {"DeviceRGB", {0.5, 0.5, 0.5}, false},      {"DeviceRGB", {0.5, nan, 0.5}, true},
        {"DeviceRGB", {0.5, 0.5, 0.51}, true},      {"DeviceCMYK", {0.2, 0.2, 0.2, nan}, false},
        {"DeviceCMYK", {0, 0, 0, 1}, false},        {"DeviceCMYK", {nan, nan, nan, 0}, true},
        {"DeviceCMYK", {0, 0.1, 0, 0}, true},       {"DeviceGray", {nan}, false},
        {"L", {50, 0, 0}, false},                   {"L", {nan, 0, 0}, false},
        {"L", {50, 0, nan}, true},                  {"L", {50, 0, -1}, true},
    };
    vorlex_test::CRecordingHandler handler;
    PDF::CDocument document(&handler);
    ASSERT_TRUE(pdftreetest::Open(document, Path("lab-grey")));
    PDF::CPage page = document.GetPage(1);
    for (auto const& c : cases) {
        PDF::CByteStreamPtr const pEmpty(new RUV::CMemoryStream("", 0));
        PDF::CColorChecker checker(&document, pEmpty.get(), PDF::CRect::Null, 0);
        PDF::CParserContext context(&document, page.GetAttribute("Resources"));
        checker.SetContext(&context);
        checker.OnFillColorSpace(c.space);
        PDF::CColor color;
        color.m_nCount = static_cast<int32_t>(c.values.size());
        for (size_t i = 0; i < c.values.size(); ++i)
            color.m_aComponents[i] = c.values[i];
        checker.OnFillColor(color, nullptr);
        EXPECT_EQ(checker.HasColor(), c.bColor) << c.space << " " << c.values[0] << " " << c.values.back();
        // The stroking colour is judged the same way.
        PDF::CColorChecker stroke(&document, pEmpty.get(), PDF::CRect::Null, 0);
        stroke.SetContext(&context);
        stroke.OnStrokeColorSpace(c.space);
        stroke.OnStrokeColor(color, nullptr);
        EXPECT_EQ(stroke.HasColor(), c.bColor) << "stroke " << c.space;
        checker.SetContext(nullptr);
        stroke.SetContext(nullptr);
    }
}

// A form or pattern that paints with itself is reported once per meeting and skipped;
// chains deeper than the parser's form depth are cut the same way.
TEST_F(ColorChecker, SelfPaintingAndDeepChainsEndWithAReport)
{
    struct {
        char const* name;
        bool bReport;
    } const cases[] = {
        {"self-form-grey", true},     {"self-form-then-red", true}, {"self-pattern-grey", true},
        {"self-pattern-then-red", true}, {"form-chain-20", false},  {"form-chain-100", true},
        {"pattern-chain-20", false},  {"pattern-chain-100", true},  {"tiling-grey", false},
    };
    for (auto const& c : cases) {
        vorlex_test::CRecordingHandler handler;
        PDF::CDocument document(&handler);
        ASSERT_TRUE(pdftreetest::Open(document, Path(c.name))) << c.name;
        document.HasColor(1);
        EXPECT_EQ(handler.Has(kErrFormContainsItself), c.bReport) << c.name;
    }
}

// Counts the nested checkers made for forms and patterns.
class CCountingChecker : public PDF::CColorChecker {
public:
    using PDF::CColorChecker::CColorChecker;
    PDF::CContentParser* OnCreate(PDF::CDocument* pDocument, RUV::IBasicStream<unsigned char>* pStream,
                                  PDF::CRect const& rect, int nRotation) override
    {
        ++s_nCreated;
        return new CCountingChecker(pDocument, pStream, rect, nRotation);
    }
    static int s_nCreated;
};
int CCountingChecker::s_nCreated = 0;

// A form or pattern that paints with itself is entered once, not down to the depth cap.
TEST_F(ColorChecker, SelfPaintingIsEnteredOnce)
{
    struct {
        char const* name;
        int nCreated;
    } const cases[] = {
        {"self-form-grey", 1},
        {"self-pattern-grey", 1},
        {"form-chain-100", PDF::CContentParser::c_nMaxFormDepth},
        {"pattern-chain-100", PDF::CContentParser::c_nMaxFormDepth},
    };
    for (auto const& c : cases) {
        vorlex_test::CRecordingHandler handler;
        PDF::CDocument document(&handler);
        ASSERT_TRUE(pdftreetest::Open(document, Path(c.name))) << c.name;
        PDF::CPage page = document.GetPage(1);
        PDF::CByteStreamPtr const pContent = page.GetContent();
        CCountingChecker::s_nCreated = 0;
        CCountingChecker checker(&document, pContent.get(), PDF::CRect::Null, 0);
        PDF::CParserContext context(&document, page.GetAttribute("Resources"));
        checker.SetIgnoreOptionalContent(true);
        EXPECT_TRUE(checker.ParseContent(&context, false)) << c.name;
        EXPECT_FALSE(checker.HasColor()) << c.name;
        EXPECT_EQ(CCountingChecker::s_nCreated, c.nCreated) << c.name;
        EXPECT_EQ(handler.Count(kErrFormContainsItself), 1) << c.name;
    }
}

// The verdict of an image is kept by object number: once the first page judged the
// image grey, new coloured samples of the same object do not change the second page's
// answer, while a new document decodes them again.
TEST_F(ColorChecker, SharedImageIsDecodedOnce)
{
    static char const kRed[] = "\xff\x00\x00\xff\x00\x00\xff\x00\x00\xff\x00\x00";
    auto const paintRed = [](PDF::CDocument& document) {
        PDF::CPage page = document.GetPage(2);
        CObjectPtr const pImage = page.GetAttribute("Resources")->GetEntry("XObject")->GetEntry("Im");
        ASSERT_TRUE(pImage->IsStream());
        RUV::CObjectPtr<RUV::CMemoryStream> pRed(new RUV::CMemoryStream(kRed, 12));
        pImage->Encode(pRed.get(), nullptr, CObjectPtr::Null);
    };
    vorlex_test::CRecordingHandler handler;
    {
        PDF::CDocument document(&handler);
        ASSERT_TRUE(pdftreetest::Open(document, Path("shared-image")));
        ASSERT_FALSE(document.HasColor(1));
        paintRed(document);
        EXPECT_FALSE(document.HasColor(2));
        EXPECT_FALSE(document.HasColor(1));
    }
    {
        PDF::CDocument document(&handler);
        ASSERT_TRUE(pdftreetest::Open(document, Path("shared-image")));
        paintRed(document);
        EXPECT_TRUE(document.HasColor(2));
        EXPECT_TRUE(document.HasColor(1));
    }
}

// A page called colourless renders grey: every pixel of mutool's RGB rendering has
// |R - G| and |G - B| at most 3.
TEST_F(ColorChecker, ColourlessPagesRenderGrey)
{
    if (!vorlex_test::HaveTool("mutool"))
        GTEST_SKIP() << "mutool is not installed";
    int nChecked = 0;
    for (auto const& c : s_cases) {
        // Hostile sizes are beyond what a renderer is asked to draw.
        if (c.bColor || c.name.rfind("hostile-", 0) == 0)
            continue;
        std::string const out = s_folder + "/render.pnm";
        int status = 0;
        vorlex_test::RunCommand("mutool draw -q -c rgb -r 36 -o " + vorlex_test::ShellQuote(out) + " " +
                                    vorlex_test::ShellQuote(Path(c.name)) + " " + std::to_string(c.nPage) + " 2>&1",
                                &status);
        ASSERT_EQ(status, 0) << c.name;
        std::string const pnm = vorlex_test::ReadFile(out);
        ASSERT_GT(pnm.size(), 2u) << c.name;
        ASSERT_EQ(pnm.substr(0, 2), "P6") << c.name;
        std::size_t i = 2;
        for (int f = 0; f < 3; ++f) {
            while (i < pnm.size() && std::isspace(static_cast<unsigned char>(pnm[i])))
                ++i;
            while (i < pnm.size() && std::isdigit(static_cast<unsigned char>(pnm[i])))
                ++i;
        }
        ++i;
        int nWorst = 0;
        for (; i + 2 < pnm.size(); i += 3) {
            int const r = static_cast<unsigned char>(pnm[i]);
            int const g = static_cast<unsigned char>(pnm[i + 1]);
            int const b = static_cast<unsigned char>(pnm[i + 2]);
            nWorst = std::max({nWorst, std::abs(r - g), std::abs(g - b)});
        }
        EXPECT_LE(nWorst, 3) << c.name << " page " << c.nPage;
        ++nChecked;
    }
    EXPECT_GT(nChecked, 10);
}

// Annotation answers equal the counts qpdf's JSON gives for each page.
TEST_F(ColorChecker, AnnotationsMatchQpdfJson)
{
    if (!vorlex_test::HaveTool("qpdf"))
        GTEST_SKIP() << "qpdf is not installed";
    std::map<std::string, int> seen;
    for (auto const& c : s_cases) {
        if (c.nPage != 1 || c.name.rfind("annots-", 0) != 0)
            continue;
        int status = 0;
        std::string const counts = vorlex_test::RunCommand(
            vorlex_test::Python() + " " +
                vorlex_test::ShellQuote(vorlex_test::SourceDir() + "/pdfcolorchecker_fixtures.py") +
                " --qpdf-annots " + vorlex_test::ShellQuote(Path(c.name)),
            &status);
        ASSERT_EQ(status, 0) << c.name;
        std::istringstream in(counts);
        int nAnnots = -1, nPopups = -1;
        in >> nAnnots >> nPopups;
        vorlex_test::CRecordingHandler handler;
        PDF::CDocument document(&handler);
        ASSERT_TRUE(pdftreetest::Open(document, Path(c.name)));
        EXPECT_EQ(document.HasAnnotations(1), nAnnots > 0) << c.name;
        EXPECT_EQ(document.HasPopups(1), nPopups > 0) << c.name;
        ++seen[c.name];
    }
    EXPECT_EQ(seen.size(), 4u);
}

} // namespace
