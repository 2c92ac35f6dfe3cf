// The content extractor: text of forms at their matrix, a form that draws itself
// reported once and skipped, unbalanced saves inside a form repaired, the cell of a
// coloured tiling pattern entered once when it is selected, long chains of forms, and
// the pulls of text, images, paths and items of any kind.
#include "extract/pdftextextract_testutil.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using extracttest::CExtractFixture;
using Strings = std::vector<std::string>;

// The length is counted from the data, so a test can change its content freely. The newline before
// endstream is not part of it.
std::string Stream(std::string const& dict, std::string const& data)
{
    return "<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

// A form gets no resources unless extra names them. Forms drawn without their own still find /F1,
// which the page's resources supply.
std::string Form(std::string const& data, std::string const& extra = "")
{
    return Stream("/Type /XObject /Subtype /Form /BBox [0 0 500 500] " + extra, data);
}

// x and y are where the run starts on the page, with the matrices of the forms around it already
// applied.
struct CPulled {
    std::string text;
    double x, y;
};

// Reads the content to its end with a fresh extractor and context, so no state passes from one
// pull to the next.
std::vector<CPulled> PullTexts(CExtractFixture& f, std::string const& content, bool bAnnotations = true)
{
    PDF::CByteStreamPtr const pStream(new RUV::CMemoryStream(content.data(), static_cast<unsigned long>(content.size())));
    PDF::CContentExtractor extractor(&f.document, pStream.get(), PDF::CRect(0, 0, 612, 792), 0);
    PDF::CExtractorContext context(&f.document, f.page.GetResources(), f.page);
    extractor.SetContext(&context);
    extractor.Reset(true);
    extractor.SetExtractAnnotations(bAnnotations);
    extractor.SetJoinOptions(8);
    std::vector<CPulled> out;
    // The bound makes a pull that never runs dry end in a failed comparison instead of a hang. It
    // lies far above the 300 runs of the longest test.
    for (int i = 0; i < 100000; ++i) {
        PDF::CText* p = extractor.GetNextText(true);
        if (!p)
            break;
        PDF::CVector const v = p->GetPosition()[0];
        out.push_back({vorlex_test::Utf8(p->m_pText), v.x, v.y});
        // Runs pulled with true belong to the caller, so text and position are copied out before
        // the run is deleted.
        delete p;
    }
    // Each form or pattern cell entered must have been left again by the end of the pull, also
    // after a form that draws itself or leaves saves open.
    EXPECT_EQ(extractor.GetDepth(), 0);
    return out;
}

Strings Texts(std::vector<CPulled> const& pulled)
{
    Strings out;
    for (CPulled const& p : pulled)
        out.push_back(p.text);
    return out;
}

TEST(ContentExtractor, FormsAtTheirMatrix)
{
    CExtractFixture f("/XObject << /Fm1 5 0 R >>",
                      {Form("BT /F1 10 Tf 1 0 0 1 5 5 Tm (Inside) Tj ET", "/Matrix [1 0 0 1 100 200]")});
    std::vector<CPulled> const got =
        PullTexts(f, "BT /F1 10 Tf 1 0 0 1 10 10 Tm (Before) Tj ET q 2 0 0 2 0 0 cm /Fm1 Do Q "
                     "BT /F1 10 Tf 1 0 0 1 10 30 Tm (After) Tj ET");
    ASSERT_EQ(Texts(got), (Strings{"Before", "Inside", "After"}));
    // The form's matrix applies first, then the page's scale: (5, 5) moves to (105, 205) and
    // doubles to (210, 410). The other order would give (110, 210).
    EXPECT_NEAR(got[1].x, 210, 1e-9);
    EXPECT_NEAR(got[1].y, 410, 1e-9);
    // The Q after the form has undone the scale; otherwise y would be 60.
    EXPECT_NEAR(got[2].y, 30, 1e-9);
}

TEST(ContentExtractor, FormThatDrawsItselfIsReportedOnce)
{
    // Object 5 lists itself in its own resources, so the inner Do finds the very form being read.
    CExtractFixture f("/XObject << /Fm1 5 0 R >>",
                      {Form("BT /F1 10 Tf (Loop) Tj ET /Fm1 Do", "/Resources << /Font << /F1 4 0 R >> "
                                                                   "/XObject << /Fm1 5 0 R >> >>")});
    std::vector<CPulled> const got = PullTexts(f, "/Fm1 Do BT /F1 10 Tf 1 0 0 1 0 50 Tm (Page) Tj ET");
    EXPECT_EQ(Texts(got), (Strings{"Loop", "Page"}));
    EXPECT_EQ(f.handler.Count(0x8041080E), 1) << f.handler.Dump();
}

TEST(ContentExtractor, UnbalancedSavesInAFormAreRepaired)
{
    // Three saves are left open, the last two under a scale of 3.
    CExtractFixture f("/XObject << /Fm1 5 0 R >>", {Form("q q 3 0 0 3 0 0 cm q BT /F1 10 Tf (In) Tj ET")});
    vorlex_test::CLogCapture log({"rudadu"}, RUV::Logging::error);
    std::vector<CPulled> const got =
        PullTexts(f, "/Fm1 Do BT /F1 10 Tf 1 0 0 1 7 8 Tm (Out) Tj ET Q Q");
    // One message for the form, not one for each open save, and none for the page's two surplus Q.
    EXPECT_EQ(log.Count("Unbalanced save/restore."), 1);
    ASSERT_EQ(Texts(got), (Strings{"In", "Out"}));
    // The state after the Do is the one before it.
    EXPECT_NEAR(got[1].x, 7, 1e-9);
    // Had the form's scale leaked out, the run would stand at (21, 24).
    EXPECT_NEAR(got[1].y, 8, 1e-9);
}

TEST(ContentExtractor, ColouredPatternCellOnSelection)
{
    std::string const cell = Stream("/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 50 50] /XStep 50 /YStep 50 "
                                    "/Matrix [1 0 0 1 20 30] /Resources << /Font << /F1 4 0 R >> >>",
                                    "BT /F1 10 Tf 1 0 0 1 1 2 Tm (Cell) Tj ET");
    std::string const uncoloured = Stream("/PatternType 1 /PaintType 2 /TilingType 1 /BBox [0 0 50 50] /XStep 50 "
                                          "/YStep 50 /Resources << /Font << /F1 4 0 R >> >>",
                                          "BT /F1 10 Tf (Stencil) Tj ET");
    CExtractFixture f("/Pattern << /P1 5 0 R /P2 6 0 R >>", {cell, uncoloured});
    // Nothing is painted with either pattern: choosing P1 is enough to read its cell. P2 has
    // PaintType 2 and gives no text.
    std::vector<CPulled> const got =
        PullTexts(f, "2 0 0 2 0 0 cm /Pattern cs /P1 scn /Pattern CS /P2 SCN 0 0 m "
                     "BT /F1 10 Tf 1 0 0 1 0 0 Tm (Page) Tj ET");
    ASSERT_EQ(Texts(got), (Strings{"Cell", "Page"}));
    // Pattern space is the page's default space moved by the pattern matrix.
    EXPECT_NEAR(got[0].x, 21, 1e-9);
    // The cell's (1, 2) moves by (20, 30) to (21, 32). The page's cm has no part in it, or the
    // result would be (42, 64).
    EXPECT_NEAR(got[0].y, 32, 1e-9);
}

TEST(ContentExtractor, LongChainsOfForms)
{
    // 300 forms, each showing a letter and drawing the next: deeper than the first
    // room of the level stack.
    int const n = 300;
    std::vector<std::string> forms;
    // Form i becomes object 5 + i, so it names object 6 + i as the next one. The last form names
    // none, which ends the chain.
    for (int i = 0; i < n; ++i) {
        std::string const next = i + 1 < n ? "/Fn Do" : "";
        std::string res = "/Resources << /Font << /F1 4 0 R >>";
        if (i + 1 < n)
            res += " /XObject << /Fn " + std::to_string(6 + i) + " 0 R >>";
        // The closing brackets complete the resource dictionary left open above. Letters rise by
        // 2, up to 598, so the last ones lie above the form's box of 500 and are still counted.
        forms.push_back(Form("BT /F1 10 Tf 1 0 0 1 0 " + std::to_string(2 * i) + " Tm (L) Tj ET " + next, res + " >>"));
    }
    CExtractFixture f("/XObject << /Fn 5 0 R >>", forms);
    std::vector<CPulled> const got = PullTexts(f, "/Fn Do");
    EXPECT_EQ(got.size(), static_cast<size_t>(n));
}

TEST(ContentExtractor, PullsOfEachKind)
{
    std::string const image = Stream("/Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceGray "
                                     "/BitsPerComponent 8",
                                     "abcd");
    CExtractFixture f("/XObject << /Im 5 0 R /Fm 6 0 R >>",
                      {image, Form("q 10 0 0 10 0 0 cm /Im Do Q 0 0 5 5 re f", "/Resources << /XObject << /Im 5 0 R "
                                                                                ">> >>")});
    std::string const content = "/P <</MCID 3>> BDC BT /F1 10 Tf (Hi) Tj ET EMC /Fm Do 1 1 m 2 2 l S";
    PDF::CByteStreamPtr const pStream(new RUV::CMemoryStream(content.data(), static_cast<unsigned long>(content.size())));
    PDF::CContentExtractor extractor(&f.document, pStream.get(), PDF::CRect(0, 0, 612, 792), 0);
    PDF::CExtractorContext context(&f.document, f.page.GetResources(), f.page);
    extractor.SetContext(&context);
    extractor.Reset(true);
    std::vector<int> kinds;
    // The cm and the marked-content operators change state but yield no item of their own.
    for (int k = extractor.GetNextObject(); k != 0 && kinds.size() < 100; k = extractor.GetNextObject())
        kinds.push_back(k);
    // Text, the form's save, image and restore, its square, the page's line.
    EXPECT_EQ(kinds, (std::vector<int>{1, 4, 2, 5, 3, 3}));
    // Each reset starts the same content again from its beginning, so one extractor serves all
    // four pulls.
    extractor.Reset(true);
    PDF::CText* pText = extractor.GetNextText(false);
    ASSERT_NE(pText, nullptr);
    // The number comes from the property list of the BDC around the text.
    EXPECT_EQ(pText->m_MCID, 3);
    EXPECT_EQ(extractor.GetNextText(false), nullptr);
    extractor.Reset(true);
    PDF::CImage* pImage = extractor.GetNextImage();
    ASSERT_NE(pImage, nullptr);
    // Two samples across 10 points, at 72 points to the inch: 2 / (10 / 72) = 14.4.
    EXPECT_NEAR(pImage->GetXDPI(), 14.4, 1e-9);
    EXPECT_EQ(extractor.GetNextImage(), nullptr);
    extractor.Reset(true);
    int nPaths = 0;
    while (extractor.GetNextPath() && nPaths < 10)
        ++nPaths;
    // The form's filled square and the page's stroked line; the image between them is passed over.
    EXPECT_EQ(nPaths, 2);
}

} // namespace
