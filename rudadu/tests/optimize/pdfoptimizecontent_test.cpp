// The optimizer's content rewriting: one generated page per case, optimized through a
// copier whose page hook rewrites the content (the optimizer's own page hook comes with
// the page copy), the output read back by qpdf --qdf (content), by the library (resources),
// qpdf --check and qpdf --json; converted pages rendered by pdftoppm -gray against the
// input's (ImageMagick compare, PSNR), clipped images sized by pdfimages -list.
#include <rudadu/optimize/pdfoptimizecontent.h>

#include <rudadu/colour/pdfcolor.h>
#include <rudadu/content/pdfcontentgenex.h>
#include <rudadu/document/pdfdoc.h>
#include <rudadu/document/pdfpage.h>
#include <rudadu/optimize/pdfoptimizer.h>
#include <rudadu/syntax/pdffile.h>

#include <duzuru/core/ruvstream.h>
#include <duzuru/system/ruvfilestream.h>

#include "document/pdfdoc_testutil.h"
#include "document/pdftrees_testutil.h"
#include "vorlex_test_records.h"
#include "vorlex_test_tools.h"

#include "optimize/optimize_testutil.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <vector>

using namespace PDF;
using vorlex_test::CRecordingHandler;
using vorlex_test::RunCommand;
using vorlex_test::ShellQuote;
using optimizetest::QdfContent;

namespace {

// The tests count these codes in what the recording handler collected, so each value must be
// exactly the one the library passes to its handler.
constexpr TPDFErrorCode c_errEmptyForm = 0x80410515;
constexpr TPDFErrorCode c_errMarkedContentStack = 0x80410519;
constexpr TPDFErrorCode c_errFormContainsItself = 0x8041080E;

bool HaveQpdf()
{
    return vorlex_test::HaveTool("qpdf");
}

// A macro and not a function, because GTEST_SKIP returns from the function it stands in: inside a
// helper it would leave the helper while the test ran on. The do-while makes it one statement that
// takes a semicolon.
#define REQUIRE_QPDF()                                                                                               \
    do {                                                                                                             \
        if (!HaveQpdf())                                                                                             \
            GTEST_SKIP() << "needs qpdf";                                                                            \
    } while (0)

// /Length is counted from the data itself and leaves out the line break before endstream. The data
// may hold raw bytes, such as image samples, since a std::string knows its size without a
// terminator. What is given as extra goes into the stream's dictionary as it stands.
std::string Stream(std::string const& data, std::string const& extra = "")
{
    return "<< /Length " + std::to_string(data.size()) + " " + extra + " >>\nstream\n" + data + "\nendstream";
}

// Pages with their content and resources (objects 1 and 2 are the catalog and the page
// tree, then page and content per page; extra objects follow and are numbered from
// 3 + 2 x pages).
std::string Pages(std::vector<std::pair<std::string, std::string>> const& pages,
                  std::vector<std::string> const& extra = {}, std::string const& catalogExtra = "")
{
    std::string kids;
    // With two pages the kids are 3 0 R and 5 0 R, their contents are objects 4 and 6, and the
    // first extra object is 7, the number the forms test uses for its form. With one page the
    // extras start at 5.
    for (size_t i = 0; i < pages.size(); ++i)
        kids += std::to_string(3 + 2 * i) + " 0 R ";
    std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R " + catalogExtra + " >>",
                                        "<< /Type /Pages /Kids [" + kids + "] /Count " +
                                            std::to_string(pages.size()) + " >>"};
    // An object's number follows from its place in this vector, so the page must be pushed just
    // before its content: page i lands on 3 + 2i and its stream on 4 + 2i, as the reference
    // written into the page expects.
    for (size_t i = 0; i < pages.size(); ++i) {
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents " +
                          std::to_string(4 + 2 * i) + " 0 R /Resources " + pages[i].second + " >>");
        objects.push_back(Stream(pages[i].first));
    }
    objects.insert(objects.end(), extra.begin(), extra.end());
    return pdfdoctest::MakePdf(objects, "1.6");
}

// The optimizer with a page hook that rewrites every page's content through the
// content copier, and an image stage the test may replace.
class CTestOptimizer : public COptimizer {
public:
    using COptimizer::COptimizer;

    // Copies one page by hand: bind to the two files, create the output page, give it a box, let
    // the content copier fill in content and resources, then add it to the output. Each test's
    // settings reach the copier through the optimizer passed as this.
    bool OnCopyPage(int nPage) override
    {
        // Comes before the first use of m_pInput and m_pOutput. If it fails, the page is given up
        // before an output page exists.
        if (!Bind())
            return false;
        CPage const input = m_pInput->GetPage(nPage);
        CObjectPtr const& pInput = input;
        if (!RUV::IsObjectAddress(pInput.get()))
            return false;
        CPage output = m_pOutput->CreatePage(input);
        CObjectPtr const& pOutput = output;
        // The box is asked for as a page attribute, not as an entry of the page's own dictionary:
        // in PageEntryWithoutContent only the page tree node holds one. OnDictionaryElement turns
        // the input value into one for the output.
        pOutput->AddEntry("MediaBox", OnDictionaryElement("MediaBox", input.GetAttribute("MediaBox")));
        bool const bCopied = COptContentCopier::CopyPageContent(this, pInput, pOutput);
        // AddPage stands first in the condition, so the page joins the output even when its
        // content could not be copied. The failure is still reported through the return value.
        return m_pOutput->AddPage(output) && bCopied;
    }

    // Uses the test's own image stage if one was set, else the library's. The stage has to be in
    // place before the save, so tests assign it in their setup function.
    CObjectPtr ProcessImage(CObjectPtr const& pImage) override
    {
        return m_imageStage ? m_imageStage(*this, pImage) : COptimizer::ProcessImage(pImage);
    }

    // A new output object for the input image, filled as the plain copy would be.
    CObjectPtr CopyImage(CObjectPtr const& pImage)
    {
        // CreateOutputObject tells through this flag whether it made the object just now. Only
        // then is it filled, so a second call for the same image gives back the existing object
        // without copying into it again.
        bool bCreated = false;
        CObjectPtr const pOutput =
            GetOutputFile()->CreateOutputObject(pImage->GetFile(), pImage->GetObjNumber(), bCreated, 0);
        if (bCreated)
            CopyInto(pImage, pOutput);
        return pOutput;
    }

    // Left empty, images take the library's normal path. The stage is handed the optimizer so that
    // it can look up image records, create output objects and register layers, as CutImage and the
    // MRC test do.
    std::function<CObjectPtr(CTestOptimizer&, CObjectPtr const&)> m_imageStage;
};

// What one run leaves for the checks. The path stays usable after the optimizer is gone, so
// external tools can read the file. The codes cover the whole run, analysis as well as saving, and
// the content stays empty where qpdf is missing.
struct CResult {
    bool bSaved = false;
    std::string path;
    std::string content;  // page 1's content as qpdf --qdf writes it
    std::vector<TPDFErrorCode> codes;
};

std::string Out(std::string const& name)
{
    // Names become files in the scratch area, so each run needs a name of its own, or one run
    // would overwrite the input, output or rendered pages of another.
    return vorlex_test::ScratchPath("optcontent-" + name);
}

// Runs one complete optimization: the PDF is written to a scratch file, opened, configured by the
// setup function and saved beside the input. The input is kept as name-in.pdf because several
// tests read or render it again afterwards.
CResult Optimize(std::string const& name, std::string const& pdf, std::function<void(CTestOptimizer&)> const& setup)
{
    CResult result;
    std::string const input = Out(name + "-in.pdf");
    vorlex_test::WriteFile(input, pdf);
    result.path = Out(name + ".pdf");
    // Declared outside the inner block because the optimizer holds its address and must be
    // destroyed first. Leaving the block also finishes with the output before qpdf reads it.
    CRecordingHandler handler;
    {
        CTestOptimizer optimizer(&handler);
        // ASSERT_TRUE cannot stand in a function that returns a value, so a failed open is only
        // recorded here. Callers assert bSaved before they look at anything else.
        EXPECT_TRUE(optimizetest::Open(optimizer, input));
        // Settings are changed after the file is open and before the save, which is when the page
        // hook and the image stage run. An empty setup function leaves the defaults.
        if (setup)
            setup(optimizer);
        result.bSaved = optimizetest::Save(optimizer, result.path);
        optimizer.Close();
    }
    result.codes = handler.Codes();
    if (HaveQpdf())
        result.content = QdfContent(result.path, 1);
    return result;
}

int Count(std::vector<TPDFErrorCode> const& codes, TPDFErrorCode code)
{
    int n = 0;
    for (TPDFErrorCode c : codes)
        n += c == code ? 1 : 0;
    return n;
}

bool Contains(std::string const& s, std::string const& part)
{
    return s.find(part) != std::string::npos;
}

// The two output streams are joined because qpdf writes its warnings to the error stream, and the
// report has to hold them for CheckClean to find them.
std::string Check(std::string const& path)
{
    return RunCommand("qpdf --check " + ShellQuote(path) + " 2>&1");
}

bool CheckClean(std::string const& path)
{
    // Asking for the success phrase as well as for the absence of warnings matters: an empty
    // report, as when the command could not run, holds no warning either and must still fail.
    std::string const report = Check(path);
    return Contains(report, "No syntax or stream encoding errors") && !Contains(report, "WARNING");
}

// The output read back by the library.
struct CReadBack {
    // Must stay declared before the document. Members are built in this order and destroyed in
    // reverse, so the handler whose address the document was given outlives it.
    CRecordingHandler handler;
    CDocument document{&handler};
    explicit CReadBack(std::string const& path)
    {
        EXPECT_TRUE(pdftreetest::Open(document, path));
    }
    CObjectPtr Resources(int nPage) { return document.GetPage(nPage).GetAttribute("Resources"); }
    // Counts the names in one resource category of a page, pages being numbered from 1. A missing
    // category and an empty one both give 0, so a check for 0 says that nothing is listed, not
    // that the category's dictionary is absent.
    int Entries(int nPage, char const* szCategory)
    {
        CObjectPtr const p = Resources(nPage)->GetEntry(szCategory);
        return p->IsDictionary() ? p->GetSize() : 0;
    }
};

// A plain function, so it can be passed as the whole setup or called from a lambda that sets more.
// The tests for structure removal, clipping and MRC layers do not call it: their own switches
// already cause the content to be rewritten.
void EnableRewrite(CTestOptimizer& o)
{
    o.m_bRewriteContent = true;
}

// ---------------------------------------------------------------------------------------
// Colours

std::string const kSeparation =
    "[/Separation /Spot /DeviceRGB << /FunctionType 2 /Domain [0 1] /C0 [1 1 1] /C1 [0.2 0.6 0.9] /N 1 >>]";
// /N 3 makes this a space of three components, which is why sc and SC take three operands where it
// is used. As the single extra object of a one-page file it is object 5.
std::string const kICC = "<< /N 3 /Alternate /DeviceRGB /Length 0 >>\nstream\n\nendstream";

TEST(OptContentCopier, GrayConversionWritesDeviceOperators)
{
    REQUIRE_QPDF();
    // Three ways of setting a colour are converted: a device operator, a space set by name with a
    // tint, and a stroke colour. The spot colour's function takes tint 0.5 halfway from white to
    // its full colour, that is to 0.6 0.8 0.95 in RGB, and this too must end as one gray value.
    CResult const r = Optimize("gray",
                               Pages({{"1 0 0 rg 0 0 10 10 re f /CS1 cs 0.5 scn 10 10 10 10 re f "
                                       "0 0 1 RG 0 0 m 50 50 l S",
                                       "<< /ColorSpace << /CS1 " + kSeparation + " >> >>"}}),
                               [](CTestOptimizer& o) {
                                   EnableRewrite(o);
                                   o.m_iColorConversion = 3;
                               });
    ASSERT_TRUE(r.bSaved);
    EXPECT_TRUE(CheckClean(r.path)) << Check(r.path);
    // The values ColorToGray gives.
    CRecordingHandler scratchHandler;
    // The expected gray is worked out by the library while the test runs, not written down as a
    // number, so a change in the colour profiles moves the expected and the actual value together.
    CDocument scratch(&scratchHandler);
    CColorSpace* const pRGB = scratch.CreateColorSpace(DOC::CColorSpace::eDeviceRGB);
    ASSERT_NE(pRGB, nullptr);
    DOC::CColor red;
    red.m_nCount = 3;
    red.m_aComponents[0] = 1;
    double dRed = -1;
    ASSERT_TRUE(pRGB->ColorToGray(red, dRed));
    char expected[64];
    // Six significant digits equal six decimals for a value from 0.1 up to 1, which is the
    // precision the content writer uses, and trailing zeros are dropped in both. A much darker
    // test colour would need another format.
    std::snprintf(expected, sizeof expected, "%.6g g\n", dRed);
    EXPECT_TRUE(Contains(r.content, expected)) << r.content;
    EXPECT_FALSE(Contains(r.content, " rg")) << r.content;
    EXPECT_FALSE(Contains(r.content, " RG")) << r.content;
    // The device operators g and G imply their space, so neither the selection of a space nor the
    // tint operator may remain. The check at the end of the test finds the space gone from the
    // resources too.
    EXPECT_FALSE(Contains(r.content, " cs")) << r.content;
    EXPECT_FALSE(Contains(r.content, "scn")) << r.content;
    EXPECT_TRUE(Contains(r.content, " G\n")) << r.content;
    // Three gray operators: the rg, the Separation colour and the RG.
    std::regex const gray("(^|\n)[0-9.]+ [gG]\n");
    // A match takes in the line breaks on both sides of the operator. That counts correctly here
    // because path operators stand between the three colours; two gray operators on neighbouring
    // lines would share a line break.
    EXPECT_EQ(std::distance(std::sregex_iterator(r.content.begin(), r.content.end(), gray), std::sregex_iterator()),
              3)
        << r.content;
    CReadBack back(r.path);
    EXPECT_EQ(back.Entries(1, "ColorSpace"), 0);
}

TEST(OptContentCopier, WithoutConversionSpacesAreCopiedOnce)
{
    REQUIRE_QPDF();
    // The same ICC space is set for filling and for stroking, which must lead to one resource
    // entry and not two. The device space selected by name needs no resource at all.
    CResult const r = Optimize("noconv",
                               Pages({{"/CS0 cs 0.1 0.2 0.3 sc 0 0 10 10 re f /CS0 CS 0.3 0.2 0.1 SC 0 0 m 9 9 l S "
                                       "/DeviceRGB cs 0.5 0.5 0.5 sc 20 20 5 5 re f",
                                       "<< /ColorSpace << /CS0 [/ICCBased 5 0 R] >> >>"}},
                                     {kICC}),
                               EnableRewrite);
    ASSERT_TRUE(r.bSaved);
    EXPECT_TRUE(CheckClean(r.path)) << Check(r.path);
    // Either sc or scn is accepted, since both can set a colour in an ICCBased space. What counts
    // is that the space keeps its name and the components their values.
    EXPECT_TRUE(std::regex_search(r.content, std::regex("/CS0 cs\n0.1 0.2 0.3 scn?\n"))) << r.content;
    EXPECT_TRUE(std::regex_search(r.content, std::regex("/CS0 CS\n0.3 0.2 0.1 SCN?\n"))) << r.content;
    // A device space chosen by name and then given a colour comes out as the single operator that
    // does both, so the name /DeviceRGB is gone from the content.
    EXPECT_TRUE(Contains(r.content, "0.5 0.5 0.5 rg\n")) << r.content;
    EXPECT_FALSE(Contains(r.content, "/DeviceRGB")) << r.content;
    CReadBack back(r.path);
    EXPECT_EQ(back.Entries(1, "ColorSpace"), 1);
    EXPECT_TRUE(back.Resources(1)->GetEntry("ColorSpace")->GetEntry("CS0")->IsArray());
}

TEST(OptContentCopier, PatternsAreCopiedOnceWhateverTheConversion)
{
    REQUIRE_QPDF();
    std::string const pattern =
        Stream("0 0 1 rg 0 0 5 5 re f", "/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 10 10] /XStep 10 "
                                        "/YStep 10 /Resources << >>");
    // 0 leaves colours as they are and 3 converts them to gray. The page-level result must be the
    // same in both, because a pattern is painted by name and has no components to convert there.
    // The number is also part of the file name, so the two runs do not overwrite each other.
    for (int iConversion : {0, 3}) {
        SCOPED_TRACE(iConversion);
        CResult const r = Optimize("pattern" + std::to_string(iConversion),
                                   Pages({{"/Pattern cs /P0 scn 0 0 100 100 re f /P0 scn 0 100 100 100 re f",
                                           "<< /Pattern << /P0 5 0 R >> >>"}},
                                         {pattern}),
                                   [iConversion](CTestOptimizer& o) {
                                       EnableRewrite(o);
                                       o.m_iColorConversion = iConversion;
                                   });
        ASSERT_TRUE(r.bSaved);
        EXPECT_TRUE(CheckClean(r.path)) << Check(r.path);
        EXPECT_TRUE(Contains(r.content, "/Pattern cs\n/P0 scn\n")) << r.content;
        CReadBack back(r.path);
        // The page paints with the pattern twice, yet a single entry may appear.
        EXPECT_EQ(back.Entries(1, "Pattern"), 1);
        EXPECT_TRUE(back.Resources(1)->GetEntry("Pattern")->GetEntry("P0")->IsStream());
    }
}

TEST(OptContentCopier, NumbersHaveAtMostSixDecimals)
{
    REQUIRE_QPDF();
    CResult const r =
        Optimize("decimals", Pages({{"0.1234567891 0 0 1 0.5 0 cm 0.00000012 0 10.9876543219 1 re f", "<< >>"}}),
                 EnableRewrite);
    ASSERT_TRUE(r.bSaved);
    // The limit is on decimals, not on significant digits. 0.1234567891 rounds to 0.123457, while
    // 10.9876543219 keeps eight digits as 10.987654, and 0.00000012 has nothing left within six
    // decimals and is written as a plain 0 without an exponent.
    EXPECT_TRUE(Contains(r.content, "0.123457 0 0 1 0.5 0 cm\n")) << r.content;
    EXPECT_TRUE(Contains(r.content, "0 0 10.987654 1 re\n")) << r.content;
}

// A converted space set without a colour paints in its initial colour, written as a
// device colour only when something is painted in it.
TEST(OptContentCopier, ConvertedInitialColours)
{
    REQUIRE_QPDF();
    // The tint function gives C0 + t x (C1 - C0). A space set without a colour starts at tint 1,
    // hence 1 - 0.75 = 0.25; for tint 0.2 it is 1 - 0.2 x 0.75 = 0.85.
    CResult const r = Optimize("initial",
                               Pages({{"0.5 g /CS1 cs 0 0 10 10 re f /CS1 cs 0.2 scn 5 5 5 5 re f "
                                       "/CS1 CS q 0 0 m 5 5 l S Q 0 0 m 9 9 l S /CS1 cs Q",
                                       "<< /ColorSpace << /CS1 [/Separation /S /DeviceGray << /FunctionType 2 "
                                       "/Domain [0 1] /C0 [1] /C1 [0.25] /N 1 >>] >> >>"}}),
                               [](CTestOptimizer& o) {
                                   EnableRewrite(o);
                                   o.m_iColorConversion = 3;
                               });
    ASSERT_TRUE(r.bSaved);
    // Full tint 1 gives 0.25; tint 0.2 gives 0.85. The stroke's initial colour is written
    // before the save, once.
    EXPECT_TRUE(Contains(r.content, "0.25 g\n0 0 10 10 re\nf\n0.85 g\n5 5 5 5 re\nf\n0.25 G\nq\n")) << r.content;
    // Equal first and last positions mean one occurrence. Had the value been written after the
    // save, the restore would have undone it and the second stroke would need it again; written
    // before, it holds for both strokes.
    EXPECT_EQ(r.content.find("0.25 G"), r.content.rfind("0.25 G")) << r.content;
    // Device spaces alike: DeviceCMYK starts black, DeviceRGB too.
    CResult const device = Optimize("initialdevice",
                                    Pages({{"/DeviceCMYK cs 0 0 5 5 re f /DeviceRGB CS 0 0 m 5 5 l S", "<< >>"}}),
                                    [](CTestOptimizer& o) {
                                        EnableRewrite(o);
                                        o.m_iColorConversion = 3;
                                    });
    ASSERT_TRUE(device.bSaved);
    // CMYK's black is K alone, which the colour module's CMYK profile prints a little
    // lighter than the darkest black (as poppler shows it, 35,31,32).
    std::smatch black;
    // The fill value is captured instead of being fixed, as it depends on the CMYK profile. The
    // stroke's black comes from DeviceRGB and must be exactly 0.
    ASSERT_TRUE(std::regex_search(device.content, black, std::regex("^([0-9.]+) g\n0 0 5 5 re\nf\n0 G\n")))
        << device.content;
    // The 35, 31, 32 of 255 mentioned above are about 0.12 to 0.14, so this bound admits that
    // near-black but not a clearly lighter gray.
    EXPECT_LE(std::atof(black[1].str().c_str()), 0.15) << device.content;
    // The last space set is never painted in: nothing is written for it.
    EXPECT_TRUE(std::regex_search(r.content, std::regex("9 9 l\nS\n\\s*$"))) << r.content;
}

// Rendered in gray, the converted page looks as the input does. The conversions are
// colorimetric (the colour module's profiles) where poppler's gray rendering weighs the
// components plainly, so saturated colours are compared after conversion to RGB only;
// the gray and CMYK targets are compared on colours both models agree on (gray levels,
// and spot colours whose alternate space is gray).
TEST(OptContentCopier, ConvertedPagesRenderAsTheInput)
{
    REQUIRE_QPDF();
    if (!vorlex_test::HaveTool("pdftoppm") || !vorlex_test::HaveTool("compare"))
        GTEST_SKIP() << "needs pdftoppm and ImageMagick compare";
    // Covers three quarters of the page with saturated colours set by rg and by a tint, then adds
    // a CMYK fill, a gray fill and a blue stroke, so an error in one kind of colour changes a
    // visible area.
    std::string const saturated = "1 0 0 rg 0 0 100 100 re f 0 0.5 0 rg 100 0 100 100 re f "
                                  "/CS1 cs 0.7 scn 0 100 100 100 re f 0.2 0.3 0.4 0.1 k 100 100 50 50 re f "
                                  "0.3 g 150 150 50 50 re f 4 w 0 0 1 RG 10 190 m 190 110 l S";
    // Gray levels and a gray spot colour only, so that a colorimetric conversion and a plain
    // weighing of components agree. The later strokes rely on a space set inside a save being
    // undone by the restore: the last line must be drawn in the earlier DeviceGray colour again.
    std::string const neutral = "0.25 g 0 0 100 100 re f /CS2 cs 0.6 scn 100 0 100 100 re f "
                                "/DeviceGray CS 0.8 SC 6 w 0 150 m 200 150 l S 0.55 g 50 50 100 100 re f "
                                // A spot colour set without a tint paints in full tint.
                                "0.9 g /CS2 cs 120 20 30 30 re f q /CS2 CS 0 10 m 200 10 l S Q 0 30 m 200 30 l S";
    std::string const resources = "<< /ColorSpace << /CS1 " + kSeparation +
                                  " /CS2 [/Separation /Gray /DeviceGray << /FunctionType 2 /Domain [0 1] "
                                  "/C0 [1] /C1 [0] /N 1 >>] >> >>";
    // The saturated page's CMYK fill is converted by the colour module's CMYK profile,
    // which poppler's gray rendering of the input replaces by a formula of its own: a
    // little further apart than the other pages.
    struct {
        // Going by the tests here, 1 converts to RGB, 2 to CMYK and 3 to gray. The saturated page
        // is therefore paired with 1 alone.
        int iConversion;
        std::string const& content;
        // The lowest accepted PSNR in decibels. 40 stands for a root mean square error of 1% of
        // the range, about 2.6 levels of 255, and 38 for about 3.2 levels.
        double dMinPsnr;
    } const cases[] = {{1, saturated, 38.0}, {1, neutral, 40.0}, {2, neutral, 40.0}, {3, neutral, 40.0}};
    int n = 0;
    for (auto const& c : cases) {
        SCOPED_TRACE(c.iConversion);
        // The running number and not the conversion goes into the name, because conversion 1
        // occurs twice in the table.
        std::string const name = "render" + std::to_string(n++);
        CResult const r = Optimize(name, Pages({{c.content, resources}}), [&c](CTestOptimizer& o) {
            EnableRewrite(o);
            o.m_iColorConversion = c.iConversion;
        });
        ASSERT_TRUE(r.bSaved);
        EXPECT_FALSE(Contains(r.content, "scn")) << r.content;
        std::string const a = Out(name + "-a");
        std::string const b = Out(name + "-b");
        // With -gray and a one-page document pdftoppm adds -1.pgm to the name it is given, which
        // is the name the comparison below looks for.
        RunCommand("pdftoppm -gray -r 72 " + ShellQuote(Out(name + "-in.pdf")) + " " + ShellQuote(a));
        RunCommand("pdftoppm -gray -r 72 " + ShellQuote(r.path) + " " + ShellQuote(b));
        // compare prints the metric on the error stream, so that has to be captured. The output
        // null: throws the difference image away.
        std::string const psnr =
            RunCommand("compare -metric PSNR " + ShellQuote(a + "-1.pgm") + " " + ShellQuote(b + "-1.pgm") +
                       " null: 2>&1");
        // Identical images give inf, which is counted as 1000 and so passes every bound in the
        // table. Text that does not begin with a number, such as an error message, reads as 0 and
        // fails.
        double const d = psnr.rfind("inf", 0) == 0 ? 1000 : std::atof(psnr.c_str());
        EXPECT_GE(d, c.dMinPsnr) << psnr << "\n" << r.content;
    }
}

// ---------------------------------------------------------------------------------------
// Forms

std::string Form(std::string const& content, std::string const& resources)
{
    // Builds a form whose box of 100 x 100 units is large enough for what the tests draw in it. A
    // form that needs further entries, like the one with /OC, is put together with Stream
    // directly.
    return Stream(content, "/Type /XObject /Subtype /Form /BBox [0 0 100 100] /Resources " + resources);
}

TEST(OptContentCopier, FormsAreRewrittenOnce)
{
    REQUIRE_QPDF();
    // Two pages invoke the form twice each; its colour is converted inside.
    CResult const r = Optimize(
        "forms", Pages({{"/Fm Do 1 0 0 1 50 0 cm /Fm Do", "<< /XObject << /Fm 7 0 R >> >>"},
                        {"/Fm Do", "<< /XObject << /Fm 7 0 R >> >>"}},
                       {Form("1 0 0 rg 0 0 10 10 re f", "<< >>")}),
        [](CTestOptimizer& o) {
            EnableRewrite(o);
            o.m_iColorConversion = 3;
        });
    ASSERT_TRUE(r.bSaved);
    EXPECT_TRUE(CheckClean(r.path)) << Check(r.path);
    EXPECT_TRUE(Contains(r.content, "/Fm Do\n")) << r.content;
    CReadBack back(r.path);
    CObjectPtr const pForm1 = back.Resources(1)->GetEntry("XObject")->GetEntry("Fm");
    CObjectPtr const pForm2 = back.Resources(2)->GetEntry("XObject")->GetEntry("Fm");
    ASSERT_TRUE(pForm1->IsStream());
    // Equal object numbers show that both pages point to one rewritten form, not to a copy for
    // each page or each invocation.
    EXPECT_EQ(pForm1->GetObjNumber(), pForm2->GetObjNumber());
    EXPECT_TRUE(pForm1->GetEntry("Filter")->NameIs("FlateDecode"));
    // The content kept in the result is the page's alone, so the form's stream is decoded through
    // the library to see whether the colour inside it was converted.
    CByteStreamPtr const pData = pForm1->GetDecodedStream();
    std::string text;
    unsigned char buffer[256];
    for (uint64_t n; (n = pData->Read(buffer, sizeof buffer)) > 0;)
        text.append(reinterpret_cast<char*>(buffer), n);
    EXPECT_TRUE(Contains(text, " g\n")) << text;
    EXPECT_FALSE(Contains(text, "rg")) << text;
}

TEST(OptContentCopier, SelfInvokingAndEmptyForms)
{
    REQUIRE_QPDF();
    // Fx is object 5 and invokes itself through its own resources; Fe is object 6 and has
    // operators but paints nothing. The copier has to break the loop without losing what Fx draws,
    // and may drop Fe altogether.
    CResult const r = Optimize("selfform",
                               Pages({{"/Fx Do /Fe Do 0 0 5 5 re f", "<< /XObject << /Fx 5 0 R /Fe 6 0 R >> >>"}},
                                     {Form("0 0 10 10 re f /Fx Do", "<< /XObject << /Fx 5 0 R >> >>"),
                                      Form("q Q", "<< >>")}),
                               EnableRewrite);
    ASSERT_TRUE(r.bSaved);
    EXPECT_TRUE(CheckClean(r.path)) << Check(r.path);
    // The analysis meets the form too: one report more than the analysis makes alone.
    CRecordingHandler analysis;
    {
        // A plain optimizer that only analyses the same input gives the baseline. Whatever number
        // of reports the analysis makes then drops out of the comparison, and just the one made by
        // copying is left to check.
        COptimizer optimizer(&analysis);
        RUV::CObjectPtr<RUV::CFileStream> const pInput(
            new RUV::CFileStream(Out("selfform-in.pdf").c_str(), RUV::CFileStream::eRead));
        ASSERT_TRUE(optimizer.Open(pInput.get(), CTextString()));
        EXPECT_TRUE(optimizer.Analyze());
        optimizer.Close();
    }
    EXPECT_EQ(Count(r.codes, c_errFormContainsItself), analysis.Count(c_errFormContainsItself) + 1);
    EXPECT_EQ(Count(r.codes, c_errEmptyForm), analysis.Count(c_errEmptyForm) + 1);
    EXPECT_TRUE(Contains(r.content, "/Fx Do\n")) << r.content;
    // The page still invokes the form that contains itself, since it paints a rectangle, while the
    // invocation of the empty form disappears.
    EXPECT_FALSE(Contains(r.content, "/Fe Do")) << r.content;
    CReadBack back(r.path);
    CObjectPtr const pForm = back.Resources(1)->GetEntry("XObject")->GetEntry("Fx");
    ASSERT_TRUE(pForm->IsStream());
    CByteStreamPtr const pData = pForm->GetDecodedStream();
    std::string text;
    unsigned char buffer[256];
    for (uint64_t n; (n = pData->Read(buffer, sizeof buffer)) > 0;)
        text.append(reinterpret_cast<char*>(buffer), n);
    EXPECT_TRUE(Contains(text, "re\nf\n")) << text;
    // Inside the copied form the recursive invocation is gone and the rectangle before it stays,
    // so the output no longer contains a loop.
    EXPECT_FALSE(Contains(text, "Do")) << text;
}

// ---------------------------------------------------------------------------------------
// Marked content

TEST(OptContentCopier, StructureMarkedContentIsRemoved)
{
    REQUIRE_QPDF();
    // Covers the cases side by side: a mark with nothing but an MCID, one that also has
    // /ActualText, a layer, an artifact, a property list named from the resources, the two marked
    // points and an EMC that closes nothing.
    std::string const content = "/P << /MCID 0 >> BDC 0 0 10 10 re f EMC "
                                "/Span << /ActualText (Hi) /MCID 1 >> BDC 10 10 5 5 re f EMC "
                                "/OC /oc1 BDC 20 20 5 5 re f EMC "
                                "/Artifact BMC 30 30 5 5 re f EMC /P /MC0 BDC 40 40 5 5 re f EMC "
                                "/Tag MP /Tag << /MCID 3 >> DP EMC";
    std::string const resources = "<< /Properties << /oc1 6 0 R /MC0 7 0 R >> >>";
    // On a one-page file these are objects 5, 6 and 7. The catalog refers to 5 as the structure
    // tree, and the resources name 6 as oc1 and 7 as MC0, so the order must not change.
    std::vector<std::string> const extra = {
        "<< /Type /StructTreeRoot >>", "<< /Type /OCG /Name (Layer) >>", "<< /MCID 2 /ActualText (Yo) >>"};
    // Only the removal bit is added, with the other flags left alone. That is enough to have the
    // content rewritten, without the switch EnableRewrite sets.
    CResult const r = Optimize("structure", Pages({{content, resources}}, extra, "/StructTreeRoot 5 0 R"),
                               [](CTestOptimizer& o) { o.m_iRemoveFlags |= COptimizerSettings::c_iRemoveStructure; });
    ASSERT_TRUE(r.bSaved);
    EXPECT_TRUE(CheckClean(r.path)) << Check(r.path);
    // The one report comes from the last EMC, for which no begin is open. The marks that were
    // removed must not add to it, so their ends have to be matched with their begins even though
    // neither is written.
    EXPECT_EQ(Count(r.codes, c_errMarkedContentStack), 1);
    EXPECT_FALSE(Contains(r.content, "MCID")) << r.content;
    EXPECT_FALSE(Contains(r.content, "/P ")) << r.content;
    EXPECT_FALSE(Contains(r.content, "/Artifact")) << r.content;
    EXPECT_FALSE(Contains(r.content, " MP")) << r.content;
    EXPECT_FALSE(Contains(r.content, " DP")) << r.content;
    // The mark that had just an MCID vanishes with its EMC and the painting between them stays.
    // The mark with /ActualText survives without its MCID, since the replacement text is needed
    // for text extraction and not just for the structure.
    EXPECT_TRUE(Contains(r.content, "0 0 10 10 re\nf\n/Span <</ActualText (Hi)>>BDC\n10 10 5 5 re\nf\nEMC\n"))
        << r.content;
    // Optional content decides what is visible, so its mark and its name must come through
    // unchanged.
    EXPECT_TRUE(Contains(r.content, "/OC /oc1 BDC\n20 20 5 5 re\nf\nEMC\n")) << r.content;
    // A property list named from the resources keeps its own object unchanged.
    EXPECT_TRUE(Contains(r.content, "/Span <</ActualText (Yo)>>BDC\n40 40 5 5 re\nf\nEMC\n")) << r.content;
    // Begins and ends balance: the unmatched EMC is dropped.
    size_t nBegins = 0, nEnds = 0;
    for (size_t at = 0; (at = r.content.find("BDC", at)) != std::string::npos; ++at)
        ++nBegins;
    for (size_t at = 0; (at = r.content.find("EMC", at)) != std::string::npos; ++at)
        ++nEnds;
    // Of the five begins in the input, the paragraph that had only an MCID and the artifact go,
    // which leaves two /Span marks and one layer. The six ends shrink to three: those two lose
    // theirs and the unmatched one is left out.
    EXPECT_EQ(nBegins, 3u);
    EXPECT_EQ(nEnds, 3u);
    // The JSON shows the file's objects, so this finds an MCID left in a dictionary, such as a
    // copied property list, which the check of the page content would miss.
    std::string const json = RunCommand("qpdf --json " + ShellQuote(r.path) + " 2>&1");
    EXPECT_FALSE(Contains(json, "/MCID")) << json.substr(0, 2000);
    // The input's property list keeps its MCID.
    EXPECT_TRUE(Contains(vorlex_test::ReadFile(Out("structure-in.pdf")), "<< /MCID 2 /ActualText (Yo) >>"));
}

// Content in optional content that is hidden by default is rewritten too, as are forms
// marked hidden.
TEST(OptContentCopier, HiddenOptionalContentIsKept)
{
    REQUIRE_QPDF();
    // The layer is object 5 and is listed under /OFF, so a viewer starts with it hidden. It
    // applies once through marked content and once through the form's own /OC entry, and dropping
    // either would lose content that a reader can switch on.
    CResult const r = Optimize("hiddenoc",
                               Pages({{"/OC /oc1 BDC 0 0 10 10 re f EMC /Fh Do",
                                       "<< /Properties << /oc1 5 0 R >> /XObject << /Fh 6 0 R >> >>"}},
                                     {"<< /Type /OCG /Name (Hidden) >>",
                                      Stream("1 0 0 rg 5 5 5 5 re f", "/Type /XObject /Subtype /Form /BBox [0 0 100 "
                                                                      "100] /OC 5 0 R /Resources << >>")},
                                     "/OCProperties << /OCGs [5 0 R] /D << /OFF [5 0 R] >> >>"),
                               [](CTestOptimizer& o) {
                                   EnableRewrite(o);
                                   o.m_iColorConversion = 3;
                               });
    ASSERT_TRUE(r.bSaved);
    EXPECT_TRUE(CheckClean(r.path)) << Check(r.path);
    EXPECT_TRUE(Contains(r.content, "/OC /oc1 BDC\n0 0 10 10 re\nf\nEMC\n/Fh Do\n")) << r.content;
    CReadBack back(r.path);
    CObjectPtr const pForm = back.Resources(1)->GetEntry("XObject")->GetEntry("Fh");
    ASSERT_TRUE(pForm->IsStream());
    // The rewritten form must keep its /OC entry. Without it the form would show permanently.
    EXPECT_TRUE(pForm->GetEntry("OC")->IsDictionary());
}

TEST(OptContentCopier, MarkedContentKeptWithoutTheRemovalBit)
{
    REQUIRE_QPDF();
    CResult const r =
        Optimize("keepmc", Pages({{"/P << /MCID 0 >> BDC 0 0 10 10 re f EMC /Tag MP", "<< >>"}}), EnableRewrite);
    ASSERT_TRUE(r.bSaved);
    // The counterpart to the structure test: with rewriting on but the removal bit off, the MCID,
    // the tag and the marked point all come through.
    EXPECT_TRUE(Contains(r.content, "/P <</MCID 0 >>BDC\n0 0 10 10 re\nf\nEMC\n/Tag MP\n")) << r.content;
    EXPECT_EQ(Count(r.codes, c_errMarkedContentStack), 0);
}

// ---------------------------------------------------------------------------------------
// Default colour spaces

std::string const kDefaultRGB = "[/CalRGB << /WhitePoint [0.9505 1 1.089] >>]";

TEST(OptContentCopier, DefaultSpacesOnlyForPdfA)
{
    REQUIRE_QPDF();
    // An entry named DefaultRGB changes what rg means without being named in the content, so a
    // copier that collects only the names it meets would leave it out. In this ordinary output
    // that is the expected result.
    CResult const r = Optimize("defaults",
                               Pages({{"1 0 0 rg 0 0 10 10 re f", "<< /ColorSpace << /DefaultRGB " + kDefaultRGB +
                                                                      " /DefaultGray /DeviceGray >> >>"}}),
                               EnableRewrite);
    ASSERT_TRUE(r.bSaved);
    CReadBack back(r.path);
    EXPECT_EQ(back.Entries(1, "ColorSpace"), 0);

    // For a PDF/A output the copier's own default-space copy runs.
    CRecordingHandler handler;
    CDocument source(&handler);
    ASSERT_TRUE(pdftreetest::OpenBytes(source, "defaults-direct.pdf",
                                      Pages({{"1 0 0 rg 0 0 10 10 re f",
                                              "<< /ColorSpace << /DefaultRGB " + kDefaultRGB + " >> >>"}})));
    // Apart from the compliance both rounds are the same, so a difference in the resources can
    // only come from it.
    for (TPDFCompliance compliance : {ePDF17, ePDFA2b}) {
        SCOPED_TRACE(compliance);
        CDocument target(&handler);
        target.SetCompliance(compliance);
        ASSERT_TRUE(target.Create(CByteStreamPtr(new RUV::CMemoryStream()), CTextString(), CTextString(), -1, 0,
                                  nullptr, nullptr, CString(), false));
        // This optimizer has opened no file. It is there because the copier takes one, while the
        // source and the target are handed over separately.
        COptimizer optimizer(&handler);
        CPage page = source.GetPage(1);
        CByteStreamPtr const pContent = page.GetContent();
        // Built directly, without the page entry, so that the test can choose the target document.
        // The rectangle equals the 200 x 200 page box that Pages writes.
        COptContentCopier copier(&source, pContent.get(), CRect(0, 0, 200, 200), 0, &target, &optimizer);
        CParserContext context(&source, page.GetResources());
        // Starts empty and is given to the generator context, so whatever it holds after the copy
        // was put there by the copier.
        CObjectPtr const pResources(new CDictionaryObject());
        CGeneratorContext targetContext(pResources);
        RUV::CObjectPtr<RUV::CMemoryStream> const pOut(new RUV::CMemoryStream());
        EXPECT_TRUE(copier.CopyContent(&context, &targetContext, pOut.get(), false));
        CObjectPtr const pSpaces = pResources->GetEntry("ColorSpace");
        // Checks for a dictionary first, because without PDF/A nothing may have been added and
        // there is then no ColorSpace category to look into.
        bool const bCopied = pSpaces->IsDictionary() && pSpaces->GetEntry("DefaultRGB")->IsArray();
        EXPECT_EQ(bCopied, compliance == ePDFA2b);
    }
}

// ---------------------------------------------------------------------------------------
// Images

// An RGB image of 8 bits per sample, W x H, whose samples the test knows.
std::string ImageData(int w, int h)
{
    // The samples follow from x and y alone, so CutImage can produce any part again without
    // decoding the input image. Three bytes per sample, rows from the top.
    std::string data;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Neighbouring columns differ by 7 levels and neighbouring rows by 5, so an image
            // shifted by a single sample shows up in a comparison that allows one level. The
            // values wrap round: column 31 gives 257 and is stored as 1.
            data += static_cast<char>((40 + 7 * x) % 256);
            data += static_cast<char>((200 + 5 * y) % 256);
            // A checkerboard with fields of 10 x 10 samples. Its strong edges make a wrong scale
            // or offset visible.
            data += static_cast<char>(((x / 10 + y / 10) % 2) ? 230 : 20);
        }
    return data;
}

// The samples are stored without a filter, so the stream is as long as the samples themselves: 4 x
// 2 gives 24 bytes.
std::string Image(int w, int h)
{
    return Stream(ImageData(w, h), "/Type /XObject /Subtype /Image /Width " + std::to_string(w) + " /Height " +
                                       std::to_string(h) + " /ColorSpace /DeviceRGB /BitsPerComponent 8");
}

// The image stage cut to the record's visible part (y counted from the bottom, rows
// stored from the top), as the image stage does.
CObjectPtr CutImage(CTestOptimizer& o, CObjectPtr const& pImage)
{
    // The record is found by the image's object number in the input. It holds the visible part
    // gathered over all paintings of the image, with upper limits that are not included.
    COptimizer::CImageInfo* const pInfo = o.FindImage(static_cast<uint32_t>(pImage->GetObjNumber()));
    if (!pInfo)
        return pImage;
    int const w = pInfo->m_iWidth;
    int const h = pInfo->m_iHeight;
    // Makes the samples anew instead of reading the stream, so this stage fits only images built
    // by Image.
    std::string const all = ImageData(w, h);
    std::string cut;
    // Turns the record's y round. For an image 2 rows high with only its upper half visible, the
    // range 1 to 2 gives row 2 - 2 = 0, the first one stored. With the full height visible the
    // loop runs over all rows.
    for (int row = h - pInfo->m_iMaxY; row < h - pInfo->m_iMinY; ++row)
        cut += all.substr(static_cast<size_t>((row * w + pInfo->m_iMinX) * 3),
                          static_cast<size_t>((pInfo->m_iMaxX - pInfo->m_iMinX) * 3));
    bool bCreated = false;
    CObjectPtr const pOutput =
        o.GetOutputFile()->CreateOutputObject(pImage->GetFile(), pImage->GetObjNumber(), bCreated, 0);
    // The object needs a dictionary as its value before entries can be added to it.
    pOutput->SetValueObject(CObjectPtr(new CDictionaryObject()));
    pOutput->AddEntry("Type", CObjectPtr(new CNameObject("XObject")));
    pOutput->AddEntry("Subtype", CObjectPtr(new CNameObject("Image")));
    pOutput->AddEntry("Width", CObjectPtr(new CIntegerObject(pInfo->m_iMaxX - pInfo->m_iMinX)));
    pOutput->AddEntry("Height", CObjectPtr(new CIntegerObject(pInfo->m_iMaxY - pInfo->m_iMinY)));
    pOutput->AddEntry("ColorSpace", CObjectPtr(new CNameObject("DeviceRGB")));
    pOutput->AddEntry("BitsPerComponent", CObjectPtr(new CIntegerObject(8)));
    // The stream is read by Encode just below, and the cut samples stay alive until then.
    CByteStreamPtr const pData(new RUV::CMemoryStream(reinterpret_cast<unsigned char const*>(cut.data()),
                                                      static_cast<unsigned long>(cut.size())));
    pOutput->Encode(pData.get(), "FlateDecode", CObjectPtr());
    pOutput->Store(true);
    // Tells the copier that the object now holds just the visible part, so the painting has to be
    // scaled to it. Where the stage does not cut, as in the second run of the next test, no clip
    // matrix may appear.
    pInfo->m_bClipped = true;
    return pOutput;
}

TEST(OptContentCopier, ClippedImagesAreDrawnUnderTheClipMatrix)
{
    REQUIRE_QPDF();
    // Image 7 shows its left half (the clip), image 8 lies off the page.
    std::string const content = "q 0 0 50 100 re W n 100 0 0 100 0 0 cm /Im Do Q "
                                "q 100 0 0 100 1000 1000 cm /Off Do Q "
                                "q 0 100 200 100 re W n 200 0 0 100 0 100 cm /Im Do Q";
    // With one page the images are objects 5 and 6. The first is painted twice, once half clipped
    // and once in full, and the second is placed at 1000, 1000, far outside the 200 x 200 page.
    CResult const r = Optimize("clip",
                               Pages({{content, "<< /XObject << /Im 5 0 R /Off 6 0 R >> >>"}}, {Image(4, 2), Image(4, 2)}),
                               [](CTestOptimizer& o) {
                                   o.m_bClipImages = true;
                                   o.m_imageStage = CutImage;
                               });
    ASSERT_TRUE(r.bSaved);
    EXPECT_TRUE(CheckClean(r.path)) << Check(r.path);
    // An image that lies wholly off the page is not worth an operator, so its invocation is
    // dropped.
    EXPECT_FALSE(Contains(r.content, "/Off Do")) << r.content;
    // Visible part: the left half on the first painting, all of it on the second; the
    // record holds the union, so the whole image stays and no clip matrix is written.
    EXPECT_FALSE(Contains(r.content, "0.5 0 0 1 0 0 cm")) << r.content;
    EXPECT_EQ(std::string::npos, r.content.find("q\nq\n")) << r.content;

    // Left half visible but the image stage kept the whole image: no clip matrix.
    CResult const kept = Optimize("clipkept",
                                  Pages({{"q 0 0 50 100 re W n 100 0 0 100 0 0 cm /Im Do Q",
                                          "<< /XObject << /Im 5 0 R >> >>"}},
                                        {Image(4, 2)}),
                                  [](CTestOptimizer& o) { o.m_bClipImages = true; });
    ASSERT_TRUE(kept.bSaved);
    EXPECT_TRUE(Contains(kept.content, "100 0 0 100 0 0 cm\n/Im Do\nQ\n")) << kept.content;
    EXPECT_FALSE(Contains(kept.content, "0.5 0 0 1 0 0 cm")) << kept.content;
}

TEST(OptContentCopier, CutImagesRenderAsTheInput)
{
    REQUIRE_QPDF();
    if (!vorlex_test::HaveTool("mutool") || !vorlex_test::HaveTool("compare") || !vorlex_test::HaveTool("pdfimages"))
        GTEST_SKIP() << "needs mutool, pdfimages and ImageMagick compare";
    // One sample per pixel at 72 dpi: the left half is visible.
    CResult const r = Optimize("cut",
                               Pages({{"q 0 0 100 100 re W n 200 0 0 100 0 0 cm /Im Do Q",
                                       "<< /XObject << /Im 5 0 R >> >>"}},
                                     {Image(200, 100)}),
                               [](CTestOptimizer& o) {
                                   o.m_bClipImages = true;
                                   o.m_imageStage = CutImage;
                               });
    ASSERT_TRUE(r.bSaved);
    EXPECT_TRUE(CheckClean(r.path)) << Check(r.path);
    // The cut image still fills the unit square, so it has to be shrunk to the part it came from:
    // 100 of 200 columns give the factor 0.5, the full height gives 1, and the part starts at 0,
    // 0. The save and restore keep this matrix from reaching later operators.
    EXPECT_TRUE(Contains(r.content, "q\n0.5 0 0 1 0 0 cm\n/Im Do\nQ\n")) << r.content;
    // pdfimages lists the cut image: 100 x 100 samples.
    std::string const list = RunCommand("pdfimages -list " + ShellQuote(r.path) + " 2>&1");
    // The fields are page, image number, type, width, height and colour. A width of 100 proves
    // that samples were really removed and not just hidden by the clip.
    std::regex const row("\\n\\s*1\\s+0\\s+image\\s+100\\s+100\\s+rgb");
    EXPECT_TRUE(std::regex_search(list, row)) << list;
    // Rendered by mutool draw (pdftoppm resamples the whole and the cut image apart
    // and differs by up to a third of the range at sample edges, where mutool and gs
    // render both alike).
    std::string const a = Out("cut-a.ppm");
    std::string const b = Out("cut-b.ppm");
    RunCommand("mutool draw -q -r 72 -o " + ShellQuote(a) + " " + ShellQuote(Out("cut-in.pdf")));
    RunCommand("mutool draw -q -r 72 -o " + ShellQuote(b) + " " + ShellQuote(r.path));
    // The peak difference of any sample, normalised: at most one level of 255.
    std::string const pae =
        RunCommand("compare -metric PAE " + ShellQuote(a) + " " + ShellQuote(b) + " null: 2>&1");
    // compare prints the absolute error first and then the normalised one in brackets, which runs
    // from 0 to 1 whatever depth ImageMagick was built with. The small addition below allows for
    // rounding in the printed number.
    size_t const open = pae.find('(');
    ASSERT_NE(open, std::string::npos) << pae;
    EXPECT_LE(std::atof(pae.c_str() + open + 1), 1.0 / 255 + 1e-6) << pae;
}

TEST(OptContentCopier, MrcLayersArePaintedInOrder)
{
    REQUIRE_QPDF();
    CResult const r = Optimize(
        "mrc", Pages({{"100 0 0 100 0 0 cm /Im Do", "<< /XObject << /Im 5 0 R >> >>"}}, {Image(4, 2)}),
        [](CTestOptimizer& o) {
            o.m_iCntCompr = eComprAttemptMRC;
            // Returns the plain copy of the image and records extra layers for it, so the copier
            // must paint all of them in place of the one invocation in the input.
            o.m_imageStage = [](CTestOptimizer& opt, CObjectPtr const& pImage) {
                CObjectPtr const pOutput = opt.CopyImage(pImage);
                auto pLayers = std::make_unique<COptimizer::CMrcLayers>();
                // Makes a small image of the given size directly in the output file, with no
                // counterpart in the input. The sizes matter, because the test later tells the
                // layers apart by their widths.
                auto const layer = [&opt](int w, int h) {
                    CObjectPtr const p = opt.GetOutputFile()->CreateObject(0, 0, eObjStmCategoryNone);
                    p->SetValueObject(CObjectPtr(new CDictionaryObject()));
                    p->AddEntry("Type", CObjectPtr(new CNameObject("XObject")));
                    p->AddEntry("Subtype", CObjectPtr(new CNameObject("Image")));
                    p->AddEntry("Width", CObjectPtr(new CIntegerObject(w)));
                    p->AddEntry("Height", CObjectPtr(new CIntegerObject(h)));
                    p->AddEntry("ColorSpace", CObjectPtr(new CNameObject("DeviceRGB")));
                    p->AddEntry("BitsPerComponent", CObjectPtr(new CIntegerObject(8)));
                    std::string const data = ImageData(w, h);
                    CByteStreamPtr const pData(new RUV::CMemoryStream(
                        reinterpret_cast<unsigned char const*>(data.data()), static_cast<unsigned long>(data.size())));
                    p->Encode(pData.get(), "FlateDecode", CObjectPtr());
                    return p;
                };
                pLayers->m_pBackground = layer(2, 1);
                pLayers->m_aPictures = {layer(1, 1), layer(1, 1)};
                // Sizes and positions are fractions of the image's unit square, and entry i of
                // each list belongs to picture i. The first picture is 0.25 x 0.5 at 0, 0.5 and
                // the second 0.5 x 0.25 at 0.5, 0.
                pLayers->m_aWidth = {0.25, 0.5};
                pLayers->m_aHeight = {0.5, 0.25};
                pLayers->m_aX = {0, 0.5};
                // The second picture's y is missing: 0.
                pLayers->m_aY = {0.5};
                // The key is the number of the output object, not of the input image, and the map
                // takes over ownership of the layers.
                opt.m_mapMrcLayers[static_cast<uint32_t>(pOutput->GetObjNumber())] = std::move(pLayers);
                return pOutput;
            };
        });
    ASSERT_TRUE(r.bSaved);
    EXPECT_TRUE(CheckClean(r.path)) << Check(r.path);
    // The background and the image are painted straight under the image's matrix. Each picture
    // gets its own save and restore, since its matrix would otherwise also scale the one after it.
    // The four captured names are looked up below.
    std::regex const order("100 0 0 100 0 0 cm\\n/(\\w+) Do\\n/(\\w+) Do\\nq\\n0.25 0 0 0.5 0 0.5 cm\\n/(\\w+) Do\\nQ\\n"
                           "q\\n0.5 0 0 0.25 0.5 0 cm\\n/(\\w+) Do\\nQ\\n");
    std::smatch match;
    ASSERT_TRUE(std::regex_search(r.content, match, order)) << r.content;
    CReadBack back(r.path);
    EXPECT_EQ(back.Entries(1, "XObject"), 4);
    // Background (2 x 1), the image itself (4 x 2), then the pictures (1 x 1).
    CObjectPtr const pXObjects = back.Resources(1)->GetEntry("XObject");
    // The names are chosen by the copier, so the order is checked through the widths of the
    // objects behind them.
    int const widths[] = {2, 4, 1, 1};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(pXObjects->GetEntry(match[i + 1].str().c_str())->GetEntry("Width")->GetIntegerValue(), widths[i])
            << match[i + 1].str();
    // Both pictures are 1 x 1 and their widths cannot tell them apart, so different names have to
    // show that they are two resources.
    EXPECT_NE(match[3].str(), match[4].str());
}

// A copy stopped by its work bound still ends balanced, with what it wrote so far.
TEST(OptContentCopier, StoppedCopyEndsBalanced)
{
    CRecordingHandler handler;
    CDocument source(&handler);
    ASSERT_TRUE(pdftreetest::OpenBytes(source, "stopped.pdf",
                                       Pages({{"q 1 0 0 1 5 5 cm q 0 0 10 10 re f BT /F1 9 Tf (a) Tj "
                                               "0 0 20 20 re f 1 1 m 5 5 l S Q Q",
                                               "<< /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont "
                                               "/Helvetica >> >> >>"}})));
    CDocument target(&handler);
    ASSERT_TRUE(target.Create(CByteStreamPtr(new RUV::CMemoryStream()), CTextString(), CTextString(), -1, 0, nullptr,
                              nullptr, CString(), false));
    COptimizer optimizer(&handler);
    CPage page = source.GetPage(1);
    CByteStreamPtr const pContent = page.GetContent();
    COptContentCopier copier(&source, pContent.get(), CRect(0, 0, 200, 200), 0, &target, &optimizer);
    // The first eight operators are q, cm, q, re, f, BT, Tf and Tj. The copy thus stops inside a
    // text object with two saves open, which leaves three things to close.
    copier.SetOperatorLimit(8);
    CParserContext context(&source, page.GetResources());
    CObjectPtr const pResources(new CDictionaryObject());
    CGeneratorContext targetContext(pResources);
    RUV::CObjectPtr<RUV::CMemoryStream> const pOut(new RUV::CMemoryStream());
    // Stopping counts as a failure, yet the stream keeps what was written, and the rest of the
    // test looks at that.
    EXPECT_FALSE(copier.Copy(&context, &targetContext, pOut.get()));
    std::string text;
    // Writing left the position at the end, so the stream has to be set back before it is read.
    pOut->Seek(0);
    unsigned char buffer[256];
    for (uint64_t n; (n = pOut->Read(buffer, sizeof buffer)) > 0;)
        text.append(reinterpret_cast<char*>(buffer), n);
    EXPECT_TRUE(Contains(text, "0 0 10 10 re\nf\n")) << text;
    size_t nSaves = 0, nRestores = 0;
    // Counting single letters works because nothing else in this page's output holds a q or a Q. A
    // resource name or a string with one would spoil the count.
    for (char const c : text) {
        nSaves += c == 'q' ? 1 : 0;
        nRestores += c == 'Q' ? 1 : 0;
    }
    EXPECT_EQ(nSaves, 2u) << text;
    EXPECT_EQ(nRestores, 2u) << text;
    EXPECT_FALSE(Contains(text, "20 20 re")) << text;
    // The text object is closed before the saves, as a restore is not allowed between BT and ET.
    EXPECT_TRUE(std::regex_search(text, std::regex("ET\nQ\nQ\n$"))) << text;
}

// ---------------------------------------------------------------------------------------
// Real documents

// Rewritten without conversion, with the structure removed, real pages render as before
// (text, vector graphics, shadings, images, forms); qpdf finds nothing wrong.
TEST(OptContentCopier, RealPagesRenderAsBefore)
{
    REQUIRE_QPDF();
    if (!vorlex_test::HaveTool("pdftoppm") || !vorlex_test::HaveTool("compare"))
        GTEST_SKIP() << "needs pdftoppm and ImageMagick compare";
    // The documents come from an installed TeX package. Those that cannot be read are left out,
    // and the test is skipped if none remains.
    std::vector<std::string> files;
    for (char const* sz : {"/usr/share/doc/texlive-doc/latex/hyperref/slides.pdf",
                           "/usr/share/doc/texlive-doc/latex/hyperref/paper.pdf",
                           "/usr/share/doc/texlive-doc/latex/base/clsguide.pdf",
                           "/usr/share/doc/texlive-doc/latex/blochsphere/example.pdf",
                           "/usr/share/doc/texlive-doc/latex/callouts/callouts.pdf"})
        if (vorlex_test::RunCommand("test -r " + ShellQuote(sz) + " && echo 1") == "1\n")
            files.push_back(sz);
    if (files.empty())
        GTEST_SKIP() << "needs texlive-latex-base-doc";
    int n = 0;
    for (std::string const& file : files) {
        SCOPED_TRACE(file);
        std::string const name = "real" + std::to_string(n++);
        CResult const r = Optimize(name, vorlex_test::ReadFile(file), [](CTestOptimizer& o) {
            EnableRewrite(o);
            o.m_iRemoveFlags |= COptimizerSettings::c_iRemoveStructure;
        });
        ASSERT_TRUE(r.bSaved);
        // Looks only for the success phrase, without the ban on warnings that CheckClean adds for
        // the generated files.
        std::string const check = Check(r.path);
        EXPECT_TRUE(Contains(check, "No syntax or stream encoding errors")) << check;
        std::string const a = Out(name + "-a");
        std::string const b = Out(name + "-b");
        RunCommand("pdftoppm -r 72 -l 3 " + ShellQuote(file) + " " + ShellQuote(a));
        RunCommand("pdftoppm -r 72 -l 3 " + ShellQuote(r.path) + " " + ShellQuote(b));
        // Looks at the first three pages, the ones rendered above. If a page is found under
        // neither name, as in a shorter document, it is passed over.
        for (int page = 1; page <= 3; ++page) {
            std::string suffix = "-" + std::to_string(page) + ".ppm";
            if (vorlex_test::RunCommand("test -r " + ShellQuote(a + suffix) + " && echo 1") != "1\n") {
                // pdftoppm numbers pages with as many digits as the last page has.
                suffix = "-0" + std::to_string(page) + ".ppm";
                if (vorlex_test::RunCommand("test -r " + ShellQuote(a + suffix) + " && echo 1") != "1\n")
                    continue;
            }
            // AE is the number of pixels that differ at all, whatever the size of the difference.
            std::string const ae = RunCommand("compare -metric AE " + ShellQuote(a + suffix) + " " +
                                              ShellQuote(b + suffix) + " null: 2>&1");
            std::string const size = RunCommand("identify -format '%w %h' " + ShellQuote(a + suffix));
            // Both stay 0 if the size cannot be read, and the bound is then 0 too, so only
            // identical pages pass. Normally one pixel in a thousand may differ: 484 on a page of
            // 612 x 792.
            int w = 0, h = 0;
            std::sscanf(size.c_str(), "%d %d", &w, &h);
            EXPECT_LE(std::atof(ae.c_str()), 0.001 * w * h) << "page " << page << ": " << ae;
        }
    }
}

// Converted to gray, a colourful real page keeps no colour operator of another space.
TEST(OptContentCopier, RealPageConvertedToGray)
{
    REQUIRE_QPDF();
    std::string const file = "/usr/share/doc/texlive-doc/latex/hyperref/slides.pdf";
    if (vorlex_test::RunCommand("test -r " + ShellQuote(file) + " && echo 1") != "1\n")
        GTEST_SKIP() << "needs texlive-latex-base-doc";
    std::string const input = vorlex_test::ReadFile(file);
    // The run without conversion is the control. It shows that the page does hold colour
    // operators, without which their absence from the gray output would prove nothing.
    CResult const plain = Optimize("realplain", input, EnableRewrite);
    CResult const gray = Optimize("realgray", input, [](CTestOptimizer& o) {
        EnableRewrite(o);
        o.m_iColorConversion = 3;
    });
    ASSERT_TRUE(plain.bSaved);
    ASSERT_TRUE(gray.bSaved);
    // Finds an operator at the end of a line that sets a colour or a space. The gray operators g
    // and G are missing from the list on purpose, as they are what the conversion should leave.
    std::regex const colour("(^|\n)[^\n]*( rg| RG| k| K| sc| SC| scn| SCN| cs| CS)\n");
    EXPECT_TRUE(std::regex_search(plain.content, colour)) << plain.content.substr(0, 2000);
    EXPECT_FALSE(std::regex_search(gray.content, colour)) << gray.content.substr(0, 2000);
    EXPECT_TRUE(std::regex_search(gray.content, std::regex("[0-9.]+ g\n"))) << gray.content.substr(0, 2000);
}

// ---------------------------------------------------------------------------------------
// The page entry

TEST(OptContentCopier, PageEntryWithoutContent)
{
    REQUIRE_QPDF();
    // The page inherits its box and resources; it has no content.
    CResult const r = Optimize("nocontent",
                               pdfdoctest::MakePdf({"<< /Type /Catalog /Pages 2 0 R >>",
                                                    "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 300 300] "
                                                    "/Resources << /Font << >> >> >>",
                                                    "<< /Type /Page /Parent 2 0 R >>"}),
                               EnableRewrite);
    ASSERT_TRUE(r.bSaved);
    EXPECT_TRUE(CheckClean(r.path)) << Check(r.path);
    CReadBack back(r.path);
    CObjectPtr const pPage = back.document.GetPage(1);
    EXPECT_TRUE(pPage->GetEntry("Resources")->IsDictionary());
    // The output page gets a resource dictionary of its own, and it is empty: resources are
    // collected from what the content uses, and here nothing uses the inherited ones. No content
    // stream is made up either.
    EXPECT_EQ(pPage->GetEntry("Resources")->GetSize(), 0);
    EXPECT_FALSE(RUV::IsObjectAddress(pPage->GetEntry("Contents").get()));

    // The page entry must refuse a missing optimizer, a missing output page and an output object
    // that is not a dictionary, each with a plain false and without a crash.
    CRecordingHandler handler;
    COptimizer optimizer(&handler);
    CObjectPtr const pInput(new CDictionaryObject());
    EXPECT_FALSE(COptContentCopier::CopyPageContent(nullptr, pInput, CObjectPtr(new CDictionaryObject())));
    EXPECT_FALSE(COptContentCopier::CopyPageContent(&optimizer, pInput, CObjectPtr()));
    EXPECT_FALSE(COptContentCopier::CopyPageContent(&optimizer, pInput, CObjectPtr(new CArrayObject())));
}

} // namespace
