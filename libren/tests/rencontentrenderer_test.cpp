// The content renderer and its groups on small pages rendered at 72 dpi (one pixel a point)
// through the test driver, and the operations called directly: the order of fill, stroke
// and clip, the knockout pair of a translucent fill and stroke, text clipping, forms with
// their box and resources, the skip bits, the pattern cache's keys, the transfer table,
// soft masks and their edge cases, a soft mask used inside its own group, nesting bounds
// and the backdrop of groups.
#include "ren_page_testfile.h"

#include <libren/renblender.h>
#include <libren/renrasterizer.h>

#include <duzuru/core/ruvlogger.h>

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

using namespace RENDOC;

namespace {

using rentest::At;
using rentest::CRgb;
using rentest::PagePdf;
using rentest::Stream;

std::string WritePdf(std::string const& bytes)
{
    static int s_nFile = 0;
    std::string const path = vorlex_test::ScratchPath("ren-content-" + std::to_string(++s_nFile) + ".pdf");
    vorlex_test::WriteFile(path, bytes);
    return path;
}

rentest::CImage Render(std::string const& bytes, uint8_t nSkip = 0)
{
    return rentest::RenderFile(WritePdf(bytes), nSkip);
}

CRgb const kWhite{255, 255, 255};
CRgb const kBlack{0, 0, 0};

// A document, a renderer and a page group of 20 x 10 pixels in DeviceRGB (identity device
// matrix), prepared for direct calls.
class CDirect {
public:
    explicit CDirect(std::string const& bytes)
        : m_driver(WritePdf(bytes)),
          m_renderer(m_params, m_driver.GetDocument()),
          m_page(&m_renderer, m_driver.GetDocument()->GetPage(1)),
          m_group(true, false, &m_page, nullptr, m_driver.GetDocument()->CreateColorSpace(DOC::CColorSpace::eDeviceRGB),
                  m_driver.GetDocument()->GetPage(1).GetResources(), nullptr)
    {
        m_state.m_clip.Allocate(CRectI(0, 0, 20, 10), eRegionRectangle, 0);
        m_group.PrepareRendering(m_state, RUV::CRect(), RUV::CTransformMatrix(), PDF::CColor(), nullptr,
                                 eRenderingIntentRelativeColorimetric);
    }
    PDF::CDocument* Document() { return m_driver.GetDocument(); }
    PDF::CObjectPtr Object(int n) { return Document()->GetFile()->GetObject(n, 0); }
    CGroup& Group() { return m_group; }
    CRendererParams& Params() { return m_renderer.GetParams(); }

    rentest::CPageDriver m_driver;
    CRendererParams m_params;
    CPDFRenderer m_renderer;
    CPDFPageRenderer m_page;
    CGraphicsState m_state;
    CGroup m_group;
};

RUV::CPath Rect(double x, double y, double w, double h)
{
    RUV::CPath path;
    path.Rectangle(x, y, w, h);
    return path;
}

} // namespace

// ---------------------------------------------------------------------------------------
// Fill, stroke and clip

TEST(RenContentRenderer, OpaqueFillThenStrokeIntoTheGroup)
{
    // Red fill, blue stroke of width 4 around (4, 2)-(16, 8); both opaque.
    auto const image = Render(PagePdf("1 0 0 rg 0 0 1 RG 4 w 4 2 12 6 re B"));
    EXPECT_EQ(At(image, 10, 5), (CRgb{255, 0, 0}));
    EXPECT_EQ(At(image, 4, 5), (CRgb{0, 0, 255})) << "the stroke paints over the fill";
    EXPECT_EQ(At(image, 1, 5), kWhite);
}

TEST(RenContentRenderer, TranslucentStrokeKnocksOutItsFill)
{
    // Stroke alpha 0.5 over an opaque fill of the same path: where the stroke covers a
    // pixel fully it replaces the fill (half blue over white), it is not blended over it.
    std::string const res = "<< /ExtGState << /S << /CA 0.5 >> /F << /ca 0.5 >> >> >>";
    auto const image = Render(PagePdf("/S gs 1 0 0 rg 0 0 1 RG 4 w 4 2 12 6 re B", res));
    EXPECT_EQ(At(image, 10, 5), (CRgb{255, 0, 0}));
    EXPECT_EQ(At(image, 4, 5), (CRgb{127, 127, 255})) << "knocked out: blue at half alpha over white";
    EXPECT_EQ(At(image, 3, 5), (CRgb{127, 127, 255})) << "outside the fill the stroke alone";
    // Without the pair (stroke drawn separately) the blue lands on the red.
    auto const separate = Render(PagePdf("1 0 0 rg 4 2 12 6 re f /S gs 0 0 1 RG 4 w 4 2 12 6 re S", res));
    EXPECT_EQ(At(separate, 4, 5), (CRgb{127, 0, 128}));
    // Fill alpha 0.5 and stroke alpha 1: the stroke is opaque wherever it covers fully.
    auto const halfFill = Render(PagePdf("/F gs 1 0 0 rg 0 0 1 RG 4 w 4 2 12 6 re B", res));
    EXPECT_EQ(At(halfFill, 4, 5), (CRgb{0, 0, 255}));
    EXPECT_EQ(At(halfFill, 10, 5), (CRgb{255, 127, 127}));
}

TEST(RenContentRenderer, SoftMaskAppliesToTheKnockoutPairOnce)
{
    // A constant alpha mask of one half over an opaque fill and a translucent stroke: the
    // fill shows at half alpha (the mask once), not a quarter (inside the pair and again
    // when the pair is composited).
    std::string const res = "<< /ExtGState << /M << /SMask << /S /Alpha /G 5 0 R >> >> /S << /CA 0.5 >> >> >>";
    std::vector<std::string> const extra = {
        Stream("/Subtype /Form /BBox [0 0 20 10] /Group << /S /Transparency /CS /DeviceGray >> "
               "/Resources << /ExtGState << /H << /ca 0.5 >> >> >>",
               "/H gs 0 g 0 0 20 10 re f"),
    };
    auto const image = Render(PagePdf("/M gs /S gs 1 0 0 rg 0 0 1 RG 4 w 4 2 12 6 re B", res, extra));
    EXPECT_EQ(At(image, 10, 5), (CRgb{255, 127, 127}));
    // The stroke alone: blue at a quarter (its own half and the mask's).
    EXPECT_EQ(At(image, 3, 5), (CRgb{191, 191, 255}));
}

TEST(RenContentRenderer, ClipTakesEffectAfterThePaintOfItsPath)
{
    // Two overlapping rectangles filled by the non-zero rule and clipped by even-odd: the
    // fill covers the overlap, the clip then leaves it out of what follows.
    auto const image =
        Render(PagePdf("0 g 0 0 12 10 re 8 0 12 10 re W* f 1 0 0 rg 0 0 20 10 re f"));
    EXPECT_EQ(At(image, 2, 5), (CRgb{255, 0, 0}));
    EXPECT_EQ(At(image, 10, 5), kBlack) << "the fill of the clipping path itself is not clipped";
    EXPECT_EQ(At(image, 16, 5), (CRgb{255, 0, 0}));
    // W n: nothing painted, the clip shrinks; Q restores it.
    auto const wn = Render(PagePdf("q 0 0 10 10 re W n 0 g 0 0 20 10 re f Q 1 0 0 rg 15 0 5 10 re f"));
    EXPECT_EQ(At(wn, 5, 5), kBlack);
    EXPECT_EQ(At(wn, 12, 5), kWhite);
    EXPECT_EQ(At(wn, 17, 5), (CRgb{255, 0, 0}));
}

TEST(RenContentRenderer, SkippedPathsNeitherPaintNorClip)
{
    auto const image = Render(PagePdf("0 g 0 0 20 10 re f"), eSkipPaths);
    EXPECT_EQ(At(image, 10, 5), kWhite);

    CDirect direct(PagePdf(""));
    direct.Params().m_nSkippedContent = eSkipPaths;
    CGraphicsState const& current = direct.Group().GetStack().GetCurrent();
    PDF::CResources resources;
    PDFDOC::CPaint const none;
    direct.Group().PaintPath(resources, Rect(0, 0, 5, 5), none, ePDFFillNonZero, none, DOC::CStrokeShape(), true,
                             ePDFFillNonZero, 1.0, PDFDOC::CColorParams(), -1);
    EXPECT_EQ(current.m_clip.GetType(), eRegionRectangle);
    EXPECT_EQ(current.m_clip.GetRect(), CRectI(0, 0, 20, 10)) << "W n with paths skipped does not clip";
    direct.Params().m_nSkippedContent = 0;
    direct.Group().PaintPath(resources, Rect(0, 0, 5, 5), none, ePDFFillNonZero, none, DOC::CStrokeShape(), true,
                             ePDFFillNonZero, 1.0, PDFDOC::CColorParams(), -1);
    EXPECT_EQ(current.m_clip.GetRect(), CRectI(0, 0, 5, 5));
}

TEST(RenContentRenderer, FillOutsideTheClipLeavesTheGroupUntouched)
{
    CDirect direct(PagePdf(""));
    PDF::CResources resources;
    PDFDOC::CPaint fill;
    fill.m_pColorSpace = direct.Document()->CreateColorSpace(DOC::CColorSpace::eDeviceGray);
    fill.m_Color.m_nCount = 1;
    PDFDOC::CPaint const none;
    direct.Group().PaintPath(resources, Rect(40, 40, 5, 5), fill, ePDFFillNonZero, none, DOC::CStrokeShape(), false,
                             ePDFFillNonZero, 1.0, PDFDOC::CColorParams(), -1);
    CSurface const& surface = direct.Group().GetSurface();
    for (auto b : surface.m_data)
        ASSERT_EQ(b, 0);
}

TEST(RenContentRenderer, UnbalancedRestoreIsIgnored)
{
    auto const image = Render(PagePdf("Q Q 0 g 0 0 20 10 re f Q"));
    EXPECT_EQ(At(image, 10, 5), kBlack);
    CDirect direct(PagePdf(""));
    direct.Group().Restore();
    EXPECT_EQ(direct.Group().GetStack().GetDepth(), 1u);
    direct.Group().Save();
    direct.Group().Restore();
    direct.Group().Restore();
    EXPECT_EQ(direct.Group().GetStack().GetDepth(), 1u);
}

// ---------------------------------------------------------------------------------------
// Text clipping

TEST(RenContentRenderer, TextClipAtEndText)
{
    CDirect direct(PagePdf(""));
    CContentRenderer& r = direct.Group();
    CRegion const& clip = r.GetStack().GetCurrent().m_clip;

    // Nothing pending: ET leaves the clip.
    r.BeginText(false);
    r.EndText();
    EXPECT_EQ(clip.GetRect(), CRectI(0, 0, 20, 10));

    // An unfinished text clip is dropped by the next BT.
    r.BeginText(false);
    r.GetTextClipPath().Rectangle(0, 0, 4, 4);
    r.SetTextClipPending();
    r.BeginText(false);
    r.EndText();
    EXPECT_EQ(clip.GetRect(), CRectI(0, 0, 20, 10));

    // Outlines in device space intersect the clip.
    r.BeginText(false);
    r.GetTextClipPath().Rectangle(2, 1, 6, 4);
    r.SetTextClipPending();
    r.EndText();
    EXPECT_EQ(clip.GetRect(), CRectI(2, 1, 8, 5));
    EXPECT_FALSE(r.IsTextClipPending());
    EXPECT_EQ(r.GetTextClipPath().GetCount(), 0);

    // Clipping text that added no outline leaves nothing visible.
    r.BeginText(false);
    r.SetTextClipPending();
    r.EndText();
    EXPECT_TRUE(clip.GetRect().IsEmpty());
}

// ---------------------------------------------------------------------------------------
// Forms

TEST(RenContentRenderer, FormsUseTheirBoxMatrixAndResources)
{
    std::string const res = "<< /ExtGState << /H << /ca 0.5 >> >> /XObject << /A 5 0 R /B 6 0 R /C 7 0 R /E 8 0 R >> >>";
    std::vector<std::string> const forms = {
        // Clipped to its box (0..5 of 0..20), moved by its matrix to x 10.
        Stream("/Subtype /Form /BBox [0 0 5 10] /Matrix [1 0 0 1 10 0]", "0 g 0 0 20 10 re f"),
        // No resources: finds /H in the page's.
        Stream("/Subtype /Form /BBox [0 0 20 10]", "/H gs 0 g 0 0 5 10 re f"),
        // No box: paints nothing.
        Stream("/Subtype /Form", "0 g 0 0 20 10 re f"),
        // Empty content.
        Stream("/Subtype /Form /BBox [0 0 20 10]", ""),
    };
    auto const image = Render(PagePdf("/A Do /B Do /C Do /E Do", res, forms));
    EXPECT_EQ(At(image, 12, 5), kBlack);
    EXPECT_EQ(At(image, 16, 5), kWhite) << "clipped to the box";
    EXPECT_EQ(At(image, 8, 5), kWhite);
    EXPECT_EQ(At(image, 2, 5), (CRgb{127, 127, 127})) << "the page's /H reached the form";
}

TEST(RenContentRenderer, SkippedFormsButNotTransparencyGroups)
{
    std::string const res = "<< /XObject << /F 5 0 R /G 6 0 R >> >>";
    std::vector<std::string> const forms = {
        Stream("/Subtype /Form /BBox [0 0 20 10]", "0 g 0 0 10 10 re f"),
        Stream("/Subtype /Form /BBox [0 0 20 10] /Group << /S /Transparency /I true >>", "0 g 10 0 10 10 re f"),
    };
    auto const image = Render(PagePdf("/F Do /G Do", res, forms), eSkipForms);
    EXPECT_EQ(At(image, 5, 5), kWhite);
    EXPECT_EQ(At(image, 15, 5), kBlack);
    // A non-isolated group painted directly (the shortcut) is a group as well.
    std::vector<std::string> const plain = {
        Stream("/Subtype /Form /BBox [0 0 20 10]", "0 g 0 0 10 10 re f"),
        Stream("/Subtype /Form /BBox [0 0 20 10] /Group << /S /Transparency >>", "0 g 10 0 10 10 re f"),
    };
    auto const shortcut = Render(PagePdf("/F Do /G Do", res, plain), eSkipForms);
    EXPECT_EQ(At(shortcut, 5, 5), kWhite);
    EXPECT_EQ(At(shortcut, 15, 5), kBlack);
}

TEST(RenContentRenderer, GroupsThatAreNotTransparencyOrAreEmpty)
{
    std::string const res = "<< /ExtGState << /H << /ca 0.5 >> >> /XObject << /F 5 0 R /E 6 0 R >> >>";
    std::vector<std::string> const forms = {
        // /S other than Transparency: a plain form.
        Stream("/Subtype /Form /BBox [0 0 20 10] /Group << /S /Other /I true >>", "0 g 0 0 10 10 re f"),
        // A group whose box lies off the page paints nothing.
        Stream("/Subtype /Form /BBox [100 100 120 120] /Group << /S /Transparency /I true >>", "0 g 0 0 20 10 re f"),
    };
    auto const image = Render(PagePdf("/H gs /F Do /E Do", res, forms));
    EXPECT_EQ(At(image, 5, 5), (CRgb{127, 127, 127}));
    EXPECT_EQ(At(image, 15, 5), kWhite);
}

TEST(RenContentRenderer, GroupCompositedWithTheInvokingAlpha)
{
    // Two overlapping opaque rectangles in a group at alpha 0.5: the overlap is composited
    // once (gray 127), not twice as plain translucent fills would be.
    std::string const res = "<< /ExtGState << /H << /ca 0.5 >> >> /XObject << /G 5 0 R >> >>";
    std::vector<std::string> const forms = {
        Stream("/Subtype /Form /BBox [0 0 20 10] /Group << /S /Transparency >>", "0 g 0 0 12 10 re f 8 0 12 10 re f"),
    };
    auto const image = Render(PagePdf("/H gs /G Do", res, forms));
    EXPECT_EQ(At(image, 4, 5), (CRgb{127, 127, 127}));
    EXPECT_EQ(At(image, 10, 5), (CRgb{127, 127, 127}));
    auto const plain = Render(PagePdf("/H gs 0 g 0 0 12 10 re f 8 0 12 10 re f", res));
    EXPECT_EQ(At(plain, 10, 5), (CRgb{63, 63, 63}));
}

TEST(RenContentRenderer, GroupColourSpaces)
{
    // Red in an isolated group: kept exactly in RGB (the page's space, also for /Lab and
    // /Indexed, which groups do not blend in), changed by the way through CMYK.
    auto red = [](std::string const& cs, bool bIsolated = true) {
        std::string const group = "/Group << /S /Transparency /CS " + cs + (bIsolated ? " /I true" : "") + " >>";
        return At(Render(PagePdf("/H gs /G Do", "<< /ExtGState << /H << /ca 0.999 >> >> /XObject << /G 5 0 R >> >>",
                                 {Stream("/Subtype /Form /BBox [0 0 20 10] " + group, "1 0 0 rg 0 0 20 10 re f")})),
                  10, 5);
    };
    EXPECT_EQ(red("/DeviceRGB"), (CRgb{255, 0, 0}));
    EXPECT_EQ(red("/Lab"), (CRgb{255, 0, 0}));
    EXPECT_EQ(red("[/Indexed /DeviceRGB 1 <FF0000 00FF00>]"), (CRgb{255, 0, 0}));
    EXPECT_NE(red("/DeviceCMYK"), (CRgb{255, 0, 0}));
    EXPECT_EQ(red("/DeviceCMYK", false), (CRgb{255, 0, 0})) << "a non-isolated group blends in its parent's space";
}

TEST(RenContentRenderer, FormChainsNestedPastTheBoundPaintNothing)
{
    // Forms invoking the next one, the last filling black: within the bound the fill
    // arrives; far past it nothing is painted and the stack holds.
    auto chain = [](int nDepth) {
        std::vector<std::string> forms;
        for (int i = 0; i < nDepth; ++i) {
            std::string const next = i + 1 < nDepth ? "/XObject << /N " + std::to_string(6 + i) + " 0 R >>" : "";
            std::string const content = i + 1 < nDepth ? "/N Do" : "0 g 0 0 20 10 re f";
            forms.push_back(Stream("/Subtype /Form /BBox [0 0 20 10] /Resources << " + next + " >>", content));
        }
        return PagePdf("/N Do", "<< /XObject << /N 5 0 R >> >>", forms);
    };
    EXPECT_EQ(At(Render(chain(10)), 10, 5), kBlack);
    EXPECT_EQ(At(Render(chain(400)), 10, 5), kWhite);
}

// ---------------------------------------------------------------------------------------
// The pattern cache

TEST(RenContentRenderer, DirectPatternsAreKeyedByTheirNames)
{
    std::string const shading = "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 20 0] /Function 5 0 R >>";
    std::string const res = "<< /Pattern << /PA << /PatternType 2 /Shading " + shading +
                            " >> /PB << /PatternType 2 /Shading " + shading + " >> /PC 6 0 R >> >>";
    CDirect direct(PagePdf("", res,
                           {"<< /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >>",
                            "<< /PatternType 2 /Shading " + shading + " >>"}));
    CGroup& group = direct.Group();
    group.CreateResources(eRenderingIntentRelativeColorimetric);
    CResources& cache = group.GetResourceCache();
    EXPECT_EQ(cache.GetCount(), 3u);
    IResource const* pA = cache.GetResource("P0/PA");
    IResource const* pB = cache.GetResource("P0/PB");
    ASSERT_NE(pA, nullptr);
    ASSERT_NE(pB, nullptr);
    EXPECT_NE(pA, pB);
    EXPECT_NE(cache.GetResource("P6"), nullptr);
    EXPECT_EQ(cache.GetResource("P0"), nullptr);

    // A paint of each pattern finds its own rasterizer.
    PDF::CObjectPtr const pPatterns = group.GetResources()->GetEntry("Pattern");
    for (char const* szName : {"PA", "PB", "PC"}) {
        PDFDOC::CPaint paint;
        paint.m_pColorSpace = direct.Document()->CreateColorSpace(DOC::CColorSpace::ePattern);
        paint.m_pPattern = pPatterns->GetEntry(szName);
        std::unique_ptr<IRasterizer> owned;
        IRasterizer* p = group.GetRasterizer(PDF::CObjectPtr(), paint, eRenderingIntentRelativeColorimetric, owned);
        EXPECT_EQ(owned, nullptr) << szName;
        EXPECT_EQ(p, cache.GetResource(group.PatternKey(paint.m_pPattern))) << szName;
    }
    EXPECT_EQ(CContentRenderer::PatternKey(pPatterns->GetEntry("PA"), "PA"), "P0/PA");
    EXPECT_EQ(CContentRenderer::PatternKey(pPatterns->GetEntry("PC"), "PC"), "P6");
}

TEST(RenContentRenderer, ShadingPatternsPaintTheirColoursMissingPatternsMiddleGrey)
{
    std::string const res = "<< /Pattern << /P << /PatternType 2 /Shading << /ShadingType 2 /ColorSpace /DeviceRGB "
                            "/Coords [0 0 20 0] /Function << /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] "
                            "/N 1 >> >> >> >> >>";
    auto const image = Render(PagePdf("/Pattern cs /P scn 0 0 20 10 re f /Pattern cs /Missing scn 0 0 5 10 re f", res));
    CRgb const mid = At(image, 10, 5);
    EXPECT_EQ(mid.g, 0);
    EXPECT_NEAR(mid.r, 127, 2);
    EXPECT_NEAR(mid.b, 128, 2);
    // A name missing from the resources leaves the pattern set before: the shading near s = 0.1.
    CRgb const left = At(image, 2, 5);
    EXPECT_GT(left.r, 200);
    EXPECT_LT(left.b, 60);
}

// ---------------------------------------------------------------------------------------
// The transfer table

TEST(RenContentRenderer, TransferTableOfTheGroupBlender)
{
    CDirect direct(PagePdf("", "<< >>",
                           {"<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1.2] /N 1 >>",
                            "<< /FunctionType 2 /Domain [0 1] /C0 [-0.1] /C1 [1] /N 1 >>",
                            "<< /FunctionType 9 >>",
                            "<< /FunctionType 2 /Domain [0 1] /C0 [1] /C1 [0] /N 1 >>"}));
    PDFDOC::CColorParams params;
    for (int k = 0; k < 4; ++k)
        params.m_apTransferFunctions[k] = direct.Object(5 + k);
    PDFDOC::CPaint const paint;
    auto* pBlender = dynamic_cast<COpaqueBlender*>(direct.Group().GetGroupBlender(paint, params));
    ASSERT_NE(pBlender, nullptr);
    auto const& table = pBlender->GetParameters().m_transfer;
    ASSERT_EQ(table.size(), 1024u);
    EXPECT_EQ(table[255], 255) << "1.2 stores 255";
    EXPECT_EQ(table[128], 154);
    EXPECT_EQ(table[256 + 0], 0) << "-0.1 stores 0";
    EXPECT_EQ(table[256 + 255], 255);
    for (int j = 0; j < 256; ++j)
        ASSERT_EQ(table[512 + j], j) << "a function that cannot be made is the identity";
    EXPECT_EQ(table[768 + 0], 255);
    EXPECT_EQ(table[768 + 255], 0);

    // Other functions: a table of their own.
    PDFDOC::CColorParams inverse;
    for (int k = 0; k < 4; ++k)
        inverse.m_apTransferFunctions[k] = direct.Object(8);
    direct.Group().GetGroupBlender(paint, inverse);
    EXPECT_EQ(pBlender->GetParameters().m_transfer[0], 255);
    EXPECT_EQ(pBlender->GetParameters().m_transfer[512 + 255], 0);
    direct.Group().GetGroupBlender(paint, params);
    EXPECT_EQ(pBlender->GetParameters().m_transfer[255], 255);

    // No first function: no table.
    PDFDOC::CColorParams none;
    none.m_apTransferFunctions[1] = direct.Object(5);
    auto* pPlain = dynamic_cast<COpaqueBlender*>(direct.Group().GetGroupBlender(paint, none));
    ASSERT_NE(pPlain, nullptr);
    EXPECT_TRUE(pPlain->GetParameters().m_transfer.empty());
}

TEST(RenContentRenderer, BlenderParametersFromPaintAndState)
{
    CDirect direct(PagePdf(""));
    PDFDOC::CPaint paint;
    paint.m_dAlpha = 0.25;
    paint.m_bOverprint = true;
    PDFDOC::CColorParams params;
    params.m_iBlendMode = PDF::ePDFBlendScreen;
    params.m_bAlphaIsShape = true;
    params.m_iOverprintMode = 1;
    auto* pBlender = dynamic_cast<COpaqueBlender*>(direct.Group().GetGroupBlender(paint, params));
    ASSERT_NE(pBlender, nullptr);
    CBlenderParameters const& p = pBlender->GetParameters();
    EXPECT_EQ(p.m_dAlpha, 0.25);
    EXPECT_EQ(p.m_iBlendMode, PDF::ePDFBlendScreen);
    EXPECT_TRUE(p.m_bAlphaIsShape);
    EXPECT_FALSE(p.m_bOverprint) << "overprint only with the simulation on";
    EXPECT_EQ(p.m_iOverprintMode, 0);
    EXPECT_EQ(p.m_pMask, nullptr);
    direct.Params().m_bOverprintSimulation = true;
    direct.Group().GetGroupBlender(paint, params);
    EXPECT_TRUE(pBlender->GetParameters().m_bOverprint);
    EXPECT_EQ(pBlender->GetParameters().m_iOverprintMode, 1);

    // The explicit mask when not empty, else the state's soft mask.
    CRegion& softMask = direct.Group().GetStack().GetCurrent().m_softMask;
    softMask.Allocate(CRectI(0, 0, 4, 4), eRegionMask, 0);
    direct.Group().GetGroupBlender(paint, params);
    EXPECT_EQ(pBlender->GetParameters().m_pMask, &softMask);
    CRegion mask;
    mask.Allocate(CRectI(1, 1, 2, 2), eRegionRectangle, 0);
    direct.Group().GetGroupBlender(paint, params, &mask);
    EXPECT_EQ(pBlender->GetParameters().m_pMask, &mask);
    CRegion empty;
    direct.Group().GetGroupBlender(paint, params, &empty);
    EXPECT_EQ(pBlender->GetParameters().m_pMask, &softMask);
}

// ---------------------------------------------------------------------------------------
// Soft masks

namespace {

// The soft mask of the object into a fresh region of the page group.
CRegion MaskOf(CDirect& direct, PDF::CObjectPtr const& pMask)
{
    CRegion region;
    region.Allocate(CRectI(0, 0, 1, 1), eRegionRectangle, 7); // something to clear
    direct.Group().CreateSoftMask(pMask, region);
    return region;
}

std::string Group(std::string const& cs = "/DeviceRGB")
{
    return "/Group << /S /Transparency" + (cs.empty() ? "" : " /CS " + cs) + " >>";
}

} // namespace

TEST(RenContentRenderer, SoftMasksThatAreNone)
{
    CDirect direct(PagePdf("", "<< >>",
                           {Stream("/Subtype /Form /BBox [0 0 20 10] " + Group(), "0 g 0 0 20 10 re f"),
                            "<< /S /Hue /G 5 0 R >>", "<< /S /Alpha /G << /BBox [0 0 20 10] >> >>",
                            "<< /S /Luminosity /G 10 0 R >>", "<< /S /Luminosity /G 11 0 R >>",
                            Stream("/Subtype /Form /BBox [0 0 20 10]", "0 g 0 0 20 10 re f"),
                            Stream("/Subtype /Form /BBox [0 0 20 10] " + Group(""), "0 g 0 0 20 10 re f")}));
    EXPECT_EQ(MaskOf(direct, PDF::CObjectPtr(new PDF::CNameObject("None"))).GetType(), eRegionEmpty);
    EXPECT_EQ(MaskOf(direct, PDF::CObjectPtr()).GetType(), eRegionEmpty);
    EXPECT_EQ(MaskOf(direct, direct.Object(6)).GetType(), eRegionEmpty) << "S /Hue";
    EXPECT_EQ(MaskOf(direct, direct.Object(7)).GetType(), eRegionEmpty) << "G without a stream";
    EXPECT_EQ(MaskOf(direct, direct.Object(8)).GetType(), eRegionEmpty) << "luminosity without Group";
    EXPECT_EQ(MaskOf(direct, direct.Object(9)).GetType(), eRegionEmpty) << "luminosity without CS";
}

TEST(RenContentRenderer, AlphaSoftMaskWithoutGroupIsGray)
{
    // Opaque paint on the left half, nothing on the right; a TR above 1 saturates.
    CDirect direct(PagePdf("", "<< >>",
                           {Stream("/Subtype /Form /BBox [0 0 20 10] /Resources << /ExtGState << /H << /ca 0.6 >> "
                                   ">> >>",
                                   "0.5 g 0 0 10 10 re f /H gs 10 0 5 10 re f"),
                            "<< /S /Alpha /G 5 0 R >>",
                            "<< /S /Alpha /G 5 0 R /TR << /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [2] /N 1 >> >>"}));
    CRegion const plain = MaskOf(direct, direct.Object(6));
    ASSERT_EQ(plain.GetType(), eRegionMask);
    EXPECT_EQ(plain.GetCoverage(5, 5), 255);
    EXPECT_EQ(plain.GetCoverage(12, 5), 153);
    EXPECT_EQ(plain.GetCoverage(17, 5), 0);
    EXPECT_EQ(plain.GetOutsideValue(), 0);
    CRegion const transfer = MaskOf(direct, direct.Object(7));
    EXPECT_EQ(transfer.GetCoverage(12, 5), 255) << "2 x 0.6 stores 255";
}

TEST(RenContentRenderer, LuminositySoftMaskBackdrop)
{
    // The group paints white on the left quarter only; elsewhere the backdrop shows.
    std::string const g = Stream("/Subtype /Form /BBox [0 0 20 10] " + Group(), "1 g 0 0 5 10 re f");
    CDirect direct(PagePdf("", "<< >>",
                           {g, "<< /S /Luminosity /G 5 0 R >>", "<< /S /Luminosity /G 5 0 R /BC [0.2 0.2 0.2] >>",
                            Stream("/Subtype /Form /BBox [0 0 0 0] " + Group(), ""),
                            "<< /S /Luminosity /G 8 0 R /BC [0.2 0.2 0.2] >>"}));
    CRegion const black = MaskOf(direct, direct.Object(6));
    ASSERT_EQ(black.GetType(), eRegionMask);
    EXPECT_EQ(black.GetCoverage(2, 5), 255);
    EXPECT_EQ(black.GetCoverage(10, 5), 0) << "no BC: black backdrop";
    CRegion const gray = MaskOf(direct, direct.Object(7));
    EXPECT_EQ(gray.GetCoverage(10, 5), 51);
    EXPECT_EQ(gray.GetOutsideValue(), 51);
    // An empty box: the backdrop's luminosity everywhere.
    CRegion const empty = MaskOf(direct, direct.Object(9));
    EXPECT_NE(empty.GetType(), eRegionEmpty);
    EXPECT_EQ(empty.GetOutsideValue(), 51);
    // Also inside the one-pixel rectangle the conversion leaves.
    ASSERT_EQ(empty.GetType(), eRegionMask);
    EXPECT_EQ(empty.GetCoverage(empty.GetRect().x0, empty.GetRect().y0), 51);
}

TEST(RenContentRenderer, SoftMaskGroupIsIsolatedWhateverItsGroupSays)
{
    // The page group is black; a mask group that says /I false multiplies white into it. As
    // an isolated group it multiplies into nothing and stays white (luminosity 255).
    CDirect direct(PagePdf("", "<< >>",
                           {Stream("/Subtype /Form /BBox [0 0 20 10] /Group << /S /Transparency /CS /DeviceRGB /I false "
                                   ">> /Resources << /ExtGState << /M << /BM /Multiply >> >> >>",
                                   "/M gs 1 g 0 0 20 10 re f"),
                            "<< /S /Luminosity /G 5 0 R >>"}));
    PDF::CResources resources;
    PDFDOC::CPaint black;
    black.m_pColorSpace = direct.Document()->CreateColorSpace(DOC::CColorSpace::eDeviceGray);
    black.m_Color.m_nCount = 1;
    PDFDOC::CPaint const none;
    direct.Group().PaintPath(resources, Rect(0, 0, 20, 10), black, ePDFFillNonZero, none, DOC::CStrokeShape(), false,
                             ePDFFillNonZero, 1.0, PDFDOC::CColorParams(), -1);
    ASSERT_EQ(direct.Group().GetSurface().GetRow(5)[2], 0);
    CRegion const mask = MaskOf(direct, direct.Object(6));
    EXPECT_EQ(mask.GetCoverage(5, 5), 255);
}

TEST(RenContentRenderer, OverprintWithTheSimulationOn)
{
    // Black with overprint mode 1 over yellow on a CMYK page: with the simulation on, the
    // yellow stays under the black (its zero components leave the backdrop); off, black
    // knocks it out.
    auto ink = [](bool bSimulate) {
        std::string const bytes =
            PagePdf("0 0 1 0 k 0 0 20 10 re f /O gs 0 0 0 0.6 k 0 0 20 10 re f",
                    "<< /ExtGState << /O << /OP true /op true /OPM 1 >> >> >>");
        rentest::CPageDriver driver(WritePdf(bytes));
        driver.Params().m_bOverprintSimulation = bSimulate;
        rentest::CImage image;
        EXPECT_TRUE(driver.Render(1, 72.0, image, rentest::CPageDriver::eSpaceCMYK));
        unsigned char const* p = driver.GetSurface().GetRow(5) + 6 * 10;
        return std::vector<int>{255 - p[2], 255 - p[3], 255 - p[4], 255 - p[5]};
    };
    EXPECT_EQ(ink(true), (std::vector<int>{0, 0, 255, 153}));
    EXPECT_EQ(ink(false), (std::vector<int>{0, 0, 0, 153}));
}

TEST(RenContentRenderer, SoftMaskIgnoresTheClipAndAppliesToLaterPaint)
{
    // The mask is rendered whole although the clip at gs time is the left half; it then
    // masks the blue fill: opaque on the left quarter, clear elsewhere.
    std::string const res = "<< /ExtGState << /M << /SMask 6 0 R >> >> >>";
    std::vector<std::string> const extra = {
        Stream("/Subtype /Form /BBox [0 0 20 10] " + Group("/DeviceGray"), "0 g 0 0 5 10 re f 15 0 5 10 re f"),
        "<< /S /Alpha /G 5 0 R >>",
    };
    auto const image = Render(PagePdf("q 0 0 10 10 re W n /M gs Q /M gs 0 0 1 rg 0 0 20 10 re f", res, extra));
    EXPECT_EQ(At(image, 2, 5), (CRgb{0, 0, 255}));
    EXPECT_EQ(At(image, 10, 5), kWhite);
    EXPECT_EQ(At(image, 17, 5), (CRgb{0, 0, 255}));
    // q/Q scope it.
    auto const scoped = Render(PagePdf("q /M gs Q 0 0 1 rg 0 0 20 10 re f", res, extra));
    EXPECT_EQ(At(scoped, 10, 5), (CRgb{0, 0, 255}));
}

TEST(RenContentRenderer, SoftMaskUsedInsideItsOwnGroupIsNone)
{
    // The mask's group sets the same mask again (directly and through a form): it must
    // not render itself without end; inside, the mask is none, so the group paints its
    // left half opaquely and the mask shows the blue fill there only.
    std::string const res = "<< /ExtGState << /M << /SMask 6 0 R >> >> >>";
    std::vector<std::string> const extra = {
        Stream("/Subtype /Form /BBox [0 0 20 10] " + Group("/DeviceGray") +
                   " /Resources << /ExtGState << /M 7 0 R >> /XObject << /F 8 0 R >> >>",
               "/M gs 0 g 0 0 10 10 re f /F Do"),
        "<< /S /Alpha /G 5 0 R >>",
        "<< /SMask 6 0 R >>",
        Stream("/Subtype /Form /BBox [0 0 20 10] /Resources << /ExtGState << /M 7 0 R >> >>", "/M gs"),
    };
    std::mutex mutex;
    std::vector<std::string> lines;
    RUV::Logging::CLogger::InitializeCallback([&](RUV::Logging::LogMessage const& message) {
        std::lock_guard guard(mutex);
        lines.emplace_back(message.message);
    });
    RUV::Logging::CLogger::GetInstance().SetLogLevel("libren", RUV::Logging::error);
    auto const image = Render(PagePdf("/M gs 0 0 1 rg 0 0 20 10 re f", res, extra));
    RUV::Logging::CLogger::GetInstance().Reset();
    EXPECT_EQ(At(image, 5, 5), (CRgb{0, 0, 255}));
    EXPECT_EQ(At(image, 15, 5), kWhite);
    // Met once directly and once through the form, each time one level down: the nesting
    // bound is never reached.
    std::lock_guard guard(mutex);
    int nReentered = 0;
    for (auto const& line : lines) {
        EXPECT_EQ(line.find("nested more than"), std::string::npos) << line;
        nReentered += line.find("inside its own group") != std::string::npos;
    }
    EXPECT_EQ(nReentered, 2);
}

// ---------------------------------------------------------------------------------------
// Groups and backdrops

TEST(RenContentRenderer, BackdropFromTheNearestNonKnockoutAncestor)
{
    CDirect direct(PagePdf(""));
    PDF::CColorSpace const* pRGB = direct.Document()->CreateColorSpace(DOC::CColorSpace::eDeviceRGB);
    CGroup& page = direct.Group();
    CGraphicsState const& state = page.GetStack().GetCurrent();
    CGroup knockout(false, true, &direct.m_page, &page, pRGB, PDF::CObjectPtr(), nullptr);
    knockout.PrepareRendering(state, RUV::CRect(), RUV::CTransformMatrix(), PDF::CColor(), nullptr,
                              eRenderingIntentRelativeColorimetric);
    CGroup inner(false, false, &direct.m_page, &knockout, pRGB, PDF::CObjectPtr(), nullptr);
    inner.PrepareRendering(state, RUV::CRect(), RUV::CTransformMatrix(), PDF::CColor(), nullptr,
                           eRenderingIntentRelativeColorimetric);
    auto* pInner = dynamic_cast<CTransparentBlender*>(inner.GetBlender());
    ASSERT_NE(pInner, nullptr);
    EXPECT_EQ(pInner->GetBackdrop(), &page.GetSurface());
    auto* pKnockout = dynamic_cast<CTransparentBlender*>(knockout.GetBlender());
    EXPECT_EQ(pKnockout->GetBackdrop(), &page.GetSurface());
    EXPECT_NE(dynamic_cast<CNonIsolatedKnockoutBlender*>(knockout.GetBlender()), nullptr);
    // An isolated group keeps none; so does a group whose ancestors are all knockout.
    CGroup isolated(true, false, &direct.m_page, &page, pRGB, PDF::CObjectPtr(), nullptr);
    EXPECT_EQ(dynamic_cast<CTransparentBlender*>(isolated.GetBlender())->GetBackdrop(), nullptr);
    CGroup orphan(false, false, &direct.m_page, nullptr, pRGB, PDF::CObjectPtr(), nullptr);
    EXPECT_EQ(dynamic_cast<CTransparentBlender*>(orphan.GetBlender())->GetBackdrop(), nullptr);
    EXPECT_EQ(inner.GetParentGroup(), &knockout);
    EXPECT_EQ(inner.GetTargetGroup(), &inner);
}

TEST(RenContentRenderer, BackdropOfAnotherLayoutIsNone)
{
    // A CMYK group inside an RGB page: reading the page's 5-byte pixels as 6-byte ones
    // would run past its rows.
    CDirect direct(PagePdf(""));
    PDF::CColorSpace const* pCMYK = direct.Document()->CreateColorSpace(DOC::CColorSpace::eDeviceCMYK);
    CGroup inner(false, false, &direct.m_page, &direct.Group(), pCMYK, PDF::CObjectPtr(), nullptr);
    inner.PrepareRendering(direct.Group().GetStack().GetCurrent(), RUV::CRect(), RUV::CTransformMatrix(),
                           PDF::CColor(), nullptr, eRenderingIntentRelativeColorimetric);
    EXPECT_EQ(dynamic_cast<CTransparentBlender*>(inner.GetBlender())->GetBackdrop(), nullptr);
}

TEST(RenContentRenderer, PrepareRenderingClipsAndFillsTheBackground)
{
    CDirect direct(PagePdf(""));
    PDF::CColorSpace const* pRGB = direct.Document()->CreateColorSpace(DOC::CColorSpace::eDeviceRGB);
    PDF::CColorSpace const* pGray = direct.Document()->CreateColorSpace(DOC::CColorSpace::eDeviceGray);
    CGroup group(true, false, &direct.m_page, &direct.Group(), pRGB, PDF::CObjectPtr(), nullptr);
    PDF::CColor background;
    background.m_nCount = 1;
    background.m_aComponents[0] = 0.2;
    group.PrepareRendering(direct.Group().GetStack().GetCurrent(), RUV::CRect(1, 1, 3, 5),
                           RUV::CTransformMatrix(1, 0, 0, 1, 2, 0), background, pGray,
                           eRenderingIntentRelativeColorimetric);
    CSurface const& s = group.GetSurface();
    EXPECT_EQ(s.m_rect, CRectI(3, 1, 5, 5));
    ASSERT_EQ(s.m_nComponents, 5u);
    unsigned char const* p = s.GetRow(0);
    EXPECT_EQ(p[0], 255);
    EXPECT_EQ(p[1], 255);
    EXPECT_EQ(p[2], 51) << "gray 0.2 in RGB";
    EXPECT_EQ(p[3], 51);
    EXPECT_EQ(p[4], 51);
}
