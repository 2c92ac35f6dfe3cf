// The page renderer: the device matrix per rotation, the blending space, annotations by
// visibility and the filter, the output surface (white background, swapped red and blue,
// opaque alpha), and the colorants of a document whose pattern reaches itself.
#include <libren/pdfrenderer.h>

#include <rudadu/document/pdfdoc.h>
#include <rudadu/document/pdfpage.h>

#include <duzuru/core/ruvstream.h>

#include "vorlex_test_records.h"
#include "vorlex_test_tools.h"

#include "ren_colour_testutil.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace RENDOC;

std::string Stream(std::string const& entries, std::string const& data)
{
    return "<< " + entries + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

// Objects 1 (catalog) and 2 (pages) are made here; the caller's objects start at 3.
std::string File(std::vector<std::string> const& objects, std::string const& kids,
                 std::string const& catalog = "<< /Type /Catalog /Pages 2 0 R >>")
{
    std::vector<std::string> all = {catalog,
                                    "<< /Type /Pages /Kids [" + kids + "] /Count " +
                                        std::to_string((kids.size() + 1) / 6) + " >>"};
    all.insert(all.end(), objects.begin(), objects.end());
    return rentest::MakePdf(all, "%PDF-1.7\n");
}

// One page of 40 x 20 points.
std::string OnePage(std::string const& entries, std::string const& content, std::vector<std::string> more = {})
{
    std::vector<std::string> objects = {"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 40 20] /Contents 4 0 R " +
                                            entries + " >>",
                                        Stream("", content)};
    objects.insert(objects.end(), more.begin(), more.end());
    return File(objects, "3 0 R");
}

struct CRendered {
    int nWidth = 0;
    int nHeight = 0;
    int nComponents = 0;
    TRendererStatus status = eRendererRendering;
    std::vector<unsigned char> data;

    std::vector<int> At(int x, int y) const
    {
        unsigned char const* p = data.data() + (size_t(y) * nWidth + x) * nComponents;
        return std::vector<int>(p, p + nComponents);
    }
};

class CFixture {
public:
    explicit CFixture(std::string const& file, CRendererParams const& params = CRendererParams()) : m_file(file)
    {
        PDF::CByteStreamPtr const pInput(
            new RUV::CMemoryStream(m_file.data(), static_cast<unsigned long>(m_file.size())));
        m_bOpen = m_document.Open(pInput.get(), PDF::CTextString(), false);
        m_pRenderer.reset(CPDFRenderer::Create(params, &m_document));
    }

    // Page 1 of 40 x 20 points at 1 pixel a point (turned pages 20 x 40).
    CRendered Render(TPDFColorSpace iType = eColorSpaceRGB, int nRotation = 0, RUV::CBasicArray<int>* pFilter = nullptr,
                     bool bSwap = false, bool bOpaque = false)
    {
        CRendered out;
        if (!m_pRenderer)
            return out;
        std::unique_ptr<IPageRenderer> pPage(m_pRenderer->CreatePageRenderer(1));
        if (!pPage)
            return out;
        PDF::CPage page = m_document.GetPage(1);
        int const nTurn = ((page.GetRotate() + nRotation) % 180 + 180) % 180;
        CSurfaceOutput output;
        output.m_iType = iType;
        output.m_bSwapRedBlue = bSwap;
        output.m_bOpaqueAlpha = bOpaque;
        CSizeI size;
        size.m_nWidth = nTurn ? 20 : 40;
        size.m_nHeight = nTurn ? 40 : 20;
        pPage->RenderPage(nRotation, PDF::CRect(0, 0, 40, 20), size, output, pFilter);
        out.status = pPage->GetStatus();
        out.nWidth = size.m_nWidth;
        out.nHeight = size.m_nHeight;
        out.nComponents = static_cast<int>(output.m_surface.m_nComponents);
        out.data.assign(output.m_surface.m_data.begin(), output.m_surface.m_data.end());
        return out;
    }

    bool IsOpen() const { return m_bOpen; }
    CPDFRenderer* GetRenderer() { return m_pRenderer.get(); }

    vorlex_test::CRecordingHandler m_handler;

private:
    std::string m_file;
    PDF::CDocument m_document{&m_handler};
    bool m_bOpen = false;
    std::unique_ptr<CPDFRenderer> m_pRenderer;
};

std::vector<int> const kWhite = {255, 255, 255};
std::vector<int> const kBlack = {0, 0, 0};
std::vector<int> const kRed = {255, 0, 0};

} // namespace

TEST(RenPageRenderer, CreateNeedsAnOpenDocument)
{
    EXPECT_EQ(CPDFRenderer::Create(CRendererParams(), nullptr), nullptr);
    vorlex_test::CRecordingHandler handler;
    PDF::CDocument closed(&handler);
    EXPECT_EQ(CPDFRenderer::Create(CRendererParams(), &closed), nullptr);
    CFixture f(OnePage("", "0 g 0 0 10 10 re f"));
    ASSERT_TRUE(f.GetRenderer());
    EXPECT_EQ(f.GetRenderer()->CreatePageRenderer(0), nullptr);
    EXPECT_EQ(f.GetRenderer()->CreatePageRenderer(2), nullptr);
}

// A black strip along the page's bottom edge and a red square at its lower left corner.
TEST(RenPageRenderer, DeviceMatrixPerRotation)
{
    std::string const content = "0 g 0 0 40 2 re f 1 0 0 rg 0 2 4 4 re f";
    struct CCase {
        int nPageRotate;
        int nRotation;
        // Where the bottom edge and the lower left corner show.
        int xEdge, yEdge, xCorner, yCorner;
    };
    std::vector<CCase> const cases = {
        {0, 0, 20, 19, 1, 16},   // bottom edge at the image's bottom
        {90, 0, 0, 20, 2, 1},    // bottom edge along the left, corner at the top
        {180, 0, 20, 0, 38, 3},  // bottom edge at the top
        {270, 0, 19, 20, 17, 38}, // bottom edge along the right
        {0, 90, 0, 20, 2, 1},    // the extra rotation adds to /Rotate
        {90, 180, 19, 20, 17, 38},
        {-90, 0, 19, 20, 17, 38},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(std::to_string(c.nPageRotate) + " + " + std::to_string(c.nRotation));
        CFixture f(OnePage("/Rotate " + std::to_string(c.nPageRotate), content));
        CRendered const r = f.Render(eColorSpaceRGB, c.nRotation);
        ASSERT_EQ(r.status, eRendererFinished);
        EXPECT_EQ(r.At(c.xEdge, c.yEdge), kBlack);
        EXPECT_EQ(r.At(c.xCorner, c.yCorner), kRed);
        EXPECT_EQ(r.At(r.nWidth / 2, r.nHeight / 2), kWhite);
    }
}

// The page group's /CS is the blending space only when the page is transparent or the group
// knocks out: a red fill blended in DeviceGray comes out gray.
TEST(RenPageRenderer, BlendingSpace)
{
    std::string const gray = "/Group << /S /Transparency /CS /DeviceGray >>";
    std::string const translucent = " /Resources << /ExtGState << /A << /CA 0.5 >> >> >>";
    struct CCase {
        char const* szName;
        std::string entries;
        bool bGray;
    };
    std::vector<CCase> const cases = {
        {"opaque page", gray, false},
        {"transparent page", gray + translucent, true},
        {"knockout", "/Group << /S /Transparency /CS /DeviceGray /K true >>", true},
        {"no CS", "/Group << /S /Transparency >>" + translucent, false},
        {"not a transparency group", "/Group << /S /Other /CS /DeviceGray /K true >>" + translucent, false},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.szName);
        CFixture f(OnePage(c.entries, "1 0 0 rg 0 0 40 20 re f"));
        CRendered const r = f.Render();
        ASSERT_EQ(r.status, eRendererFinished);
        std::vector<int> const px = r.At(5, 5);
        if (c.bGray) {
            EXPECT_EQ(px[0], px[1]);
            EXPECT_EQ(px[1], px[2]);
            EXPECT_LT(px[0], 200);
        } else {
            EXPECT_EQ(px, kRed);
        }
    }
}

TEST(RenPageRenderer, OutputSurface)
{
    // Half coverage of black (a column from x 10.5, drawn as a pentagon: a rectangle
    // covers every pixel it touches) over white is 127 or 128.
    CFixture f(OnePage("", "0 g 10.5 0 m 20.5 0 l 20.5 10 l 20.5 20 l 10.5 20 l h f 1 0 0 rg 30 0 10 20 re f"));
    CRendered const rgb = f.Render();
    ASSERT_EQ(rgb.nComponents, 3);
    EXPECT_EQ(rgb.At(2, 2), kWhite);
    EXPECT_NEAR(rgb.At(10, 2)[0], 127.5, 0.6);
    EXPECT_EQ(rgb.At(15, 2), kBlack);
    EXPECT_EQ(f.Render(eColorSpaceRGB, 0, nullptr, true).At(35, 2), std::vector<int>({0, 0, 255}));

    // With alpha: colour as painted, alpha last; untouched pixels white with alpha 0.
    CRendered const rgba = f.Render(eColorSpaceRGBAlpha);
    ASSERT_EQ(rgba.nComponents, 4);
    EXPECT_EQ(rgba.At(2, 2), std::vector<int>({255, 255, 255, 0}));
    EXPECT_NEAR(rgba.At(10, 2)[3], 127.5, 0.6);
    EXPECT_EQ(rgba.At(10, 2)[0], 0);
    EXPECT_EQ(rgba.At(35, 2), std::vector<int>({255, 0, 0, 255}));
    // Opaque alpha: 255 everywhere, composited onto white.
    CRendered const opaque = f.Render(eColorSpaceRGBAlpha, 0, nullptr, false, true);
    EXPECT_EQ(opaque.At(2, 2), std::vector<int>({255, 255, 255, 255}));
    EXPECT_NEAR(opaque.At(10, 2)[0], 127.5, 0.6);
    EXPECT_EQ(opaque.At(10, 2)[3], 255);

    // Gray, gray with alpha and CMYK with alpha.
    CRendered const g = f.Render(eColorSpaceGray);
    ASSERT_EQ(g.nComponents, 1);
    EXPECT_EQ(g.At(2, 2)[0], 255);
    EXPECT_EQ(g.At(15, 2)[0], 0);
    EXPECT_EQ(f.Render(eColorSpaceGrayAlpha).At(2, 2), std::vector<int>({255, 0}));
    CRendered const k = f.Render(eColorSpaceCMYKAlpha);
    ASSERT_EQ(k.nComponents, 5);
    EXPECT_EQ(k.At(2, 2), std::vector<int>({0, 0, 0, 0, 0}));
    EXPECT_EQ(k.At(15, 2)[4], 255);
}

// Annotations: drawn after the content, hidden ones never, only the filtered ones when a
// filter is given, none with the switch off.
TEST(RenPageRenderer, AnnotationsByVisibilityAndFilter)
{
    std::vector<std::string> const more = {
        "<< /Type /Annot /Subtype /Square /Rect [0 0 10 10] /F 4 /AP << /N 8 0 R >> >>",
        "<< /Type /Annot /Subtype /Square /Rect [20 0 30 10] /F 4 /AP << /N 8 0 R >> >>",
        "<< /Type /Annot /Subtype /Square /Rect [0 10 40 20] /F 2 /AP << /N 8 0 R >> >>",
        Stream("/Type /XObject /Subtype /Form /BBox [0 0 5 5]", "0 g 0 0 5 5 re f"),
    };
    std::string const file = OnePage("/Annots [5 0 R 6 0 R 7 0 R]", "1 0 0 rg 0 0 40 20 re f", more);
    // Pixel rows from the top: row 15 is page y 4.5.
    CFixture f(file);
    CRendered const all = f.Render();
    ASSERT_EQ(all.status, eRendererFinished);
    EXPECT_EQ(all.At(5, 15), kBlack);
    EXPECT_EQ(all.At(25, 15), kBlack);
    EXPECT_EQ(all.At(15, 15), kRed);
    EXPECT_EQ(all.At(5, 5), kRed) << "the hidden annotation";

    RUV::CBasicArray<int> filter;
    filter.push_back(0);
    CRendered const first = f.Render(eColorSpaceRGB, 0, &filter);
    EXPECT_EQ(first.At(5, 15), kBlack);
    EXPECT_EQ(first.At(25, 15), kRed);

    CRendererParams params;
    params.m_bRenderAnnotations = false;
    CFixture none(file, params);
    CRendered const off = none.Render();
    EXPECT_EQ(off.At(5, 15), kRed);
    EXPECT_EQ(off.At(25, 15), kRed);
}

TEST(RenPageRenderer, StatusAndAbort)
{
    CFixture f(OnePage("", "0 g 0 0 10 10 re f"));
    std::unique_ptr<IPageRenderer> pPage(f.GetRenderer()->CreatePageRenderer(1));
    ASSERT_TRUE(pPage);
    EXPECT_EQ(pPage->GetStatus(), eRendererFinished);
    pPage->Abort();
    EXPECT_EQ(pPage->GetStatus(), eRendererAborted);
    CSurfaceOutput output;
    CSizeI size;
    size.m_nWidth = 40;
    size.m_nHeight = 20;
    pPage->RenderPage(0, PDF::CRect(0, 0, 40, 20), size, output, nullptr);
    EXPECT_EQ(pPage->GetStatus(), eRendererFinished);
    // A page surface past the limit is out of memory before anything is allocated.
    uint64_t const nOld = CPDFPageRenderer::SetSurfaceLimit(100);
    pPage->RenderPage(0, PDF::CRect(0, 0, 40, 20), size, output, nullptr);
    EXPECT_EQ(pPage->GetStatus(), eRendererOutOfMemory);
    CPDFPageRenderer::SetSurfaceLimit(nOld);
}

// A caller that takes rows bottom up reads through Row the same image as one that takes
// them top down, in every output kind.
TEST(RenPageRenderer, RowsBottomUpReadTheSameImage)
{
    CFixture f(OnePage("", "1 0 0 rg 0 0 10 5 re f 0 0 1 rg 30 15 10 5 re f 0 g 12 8 6.5 3.3 re f"));
    std::unique_ptr<IPageRenderer> pPage(f.GetRenderer()->CreatePageRenderer(1));
    ASSERT_TRUE(pPage);
    CSizeI size;
    size.m_nWidth = 40;
    size.m_nHeight = 20;
    for (TPDFColorSpace iType : {eColorSpaceRGB, eColorSpaceGray, eColorSpaceCMYK, eColorSpaceRGBAlpha}) {
        SCOPED_TRACE(static_cast<int>(iType));
        CSurfaceOutput down;
        down.m_iType = iType;
        pPage->RenderPage(0, PDF::CRect(0, 0, 40, 20), size, down, nullptr);
        CSurfaceOutput up;
        up.m_iType = iType;
        up.m_bAcceptBottomUp = true;
        pPage->RenderPage(0, PDF::CRect(0, 0, 40, 20), size, up, nullptr);
        EXPECT_FALSE(down.m_bBottomUp);
        EXPECT_TRUE(up.m_bBottomUp);
        ASSERT_EQ(up.m_surface.GetHeight(), 20u);
        ASSERT_EQ(up.m_surface.m_nStride, down.m_surface.m_nStride);
        for (uint64_t y = 0; y < 20; ++y)
            EXPECT_EQ(std::memcmp(up.Row(y), down.Row(y), down.m_surface.m_nStride), 0) << "row " << y;
        // Red at the bottom left, blue at the top right, from the top of the image.
        if (iType == eColorSpaceRGB) {
            EXPECT_EQ(std::vector<int>(up.Row(19), up.Row(19) + 3), kRed);
            EXPECT_EQ(std::vector<int>(up.Row(0) + 39 * 3, up.Row(0) + 40 * 3), std::vector<int>({0, 0, 255}));
        }
    }
}

// A coloured pattern whose resources hold the pattern itself: collecting the colorants ends,
// and the spot colour is collected once.
TEST(RenPageRenderer, ColorantsOfASelfReferencingPattern)
{
    std::vector<std::string> const more = {
        "<< /Pattern << /P 6 0 R >> /ColorSpace << /S [/Separation /Spot /DeviceCMYK 7 0 R] /N [/DeviceN [/A /B] "
        "/DeviceCMYK 7 0 R << /Subtype /NChannel /Colorants << /A [/Separation /A /DeviceCMYK 7 0 R] >> >>] >> "
        "/XObject << /F 8 0 R >> >>",
        Stream("/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 4 4] /XStep 4 /YStep 4 /Resources 5 0 R",
               "/S cs 1 scn 0 0 2 2 re f"),
        "<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [0 1 0 0] /N 1 >>",
        Stream("/Type /XObject /Subtype /Form /BBox [0 0 5 5] /Resources 5 0 R", "/P Do"),
    };
    CRendererParams params;
    params.m_bOverprintSimulation = true;
    CFixture f(OnePage("/Resources 5 0 R", "/Pattern cs /P scn 0 0 40 20 re f /F Do", more), params);
    ASSERT_TRUE(f.GetRenderer());
    EXPECT_EQ(f.GetRenderer()->GetColorants().size(), 2u);
    f.GetRenderer()->CollectColorants();
    EXPECT_EQ(f.GetRenderer()->GetColorants().size(), 2u);
    EXPECT_EQ(f.Render().status, eRendererFinished);
}

// A widget of variable text gets a fresh appearance when the form asks for appearances, even
// though it has one; without NeedAppearances its own is drawn.
TEST(RenPageRenderer, NeedAppearancesRemakesVariableText)
{
    for (bool bNeed : {false, true}) {
        SCOPED_TRACE(bNeed);
        std::vector<std::string> const more = {
            "<< /FT /Tx /T (name) /V (Hello) /DA (/Helv 10 Tf 0 g) /Type /Annot /Subtype /Widget /Rect [0 0 40 10] "
            "/F 4 /P 3 0 R /AP << /N 6 0 R >> >>",
            Stream("/Type /XObject /Subtype /Form /BBox [0 0 40 10]", "0 0 1 rg 0 0 40 10 re f"),
        };
        std::vector<std::string> const objects = {
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 40 20] /Contents 4 0 R /Annots [5 0 R] >>", Stream("", ""),
            more[0], more[1]};
        std::string const catalog = std::string("<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [5 0 R] ") +
                                    "/DA (/Helv 10 Tf 0 g) /NeedAppearances " + (bNeed ? "true" : "false") + " >> >>";
        std::string const out = File(objects, "3 0 R", catalog);
        CFixture f(out);
        ASSERT_TRUE(f.IsOpen());
        CRendered const r = f.Render();
        ASSERT_EQ(r.status, eRendererFinished);
        // The old appearance is a blue box; the made one holds only text (not painted yet).
        std::vector<int> const px = r.At(20, 15);
        if (bNeed)
            EXPECT_NE(px, std::vector<int>({0, 0, 255}));
        else
            EXPECT_EQ(px, std::vector<int>({0, 0, 255}));
    }
}

// A page whose group passes the band limit is drawn band by band: every output kind comes
// out as the whole page drawn at once, with shapes, text-free transparency, a soft mask, a
// shading and an annotation crossing the bands' edges.
// The page's pixels are cleared only where something paints: a non-isolated group reads
// the page below it as its backdrop, painted or not (its content blends with it), and rows
// and columns nothing paints come out white (with alpha 0 where kept).
TEST(RenPageRenderer, UnpaintedPixelsUnderANonIsolatedGroup)
{
    // Knockout makes the form a group of its own rather than content painted straight into
    // the page; its Multiply blends with the page's blue, and over nothing painted leaves
    // the yellow as it is.
    std::string const form =
        Stream("/Type /XObject /Subtype /Form /BBox [0 0 40 20] /Group << /S /Transparency /K true >> "
               "/Resources << /ExtGState << /M << /BM /Multiply >> >> >>",
               "/M gs 1 1 0 rg 10 5 25 10 re f");
    CFixture f(OnePage("/Resources << /XObject << /G 5 0 R >> >>", "0 0 1 rg 0 0 20 20 re f /G Do", {form}));
    ASSERT_TRUE(f.IsOpen());
    CRendered const rgb = f.Render();
    ASSERT_EQ(rgb.status, eRendererFinished);
    EXPECT_EQ(rgb.At(2, 2), std::vector<int>({0, 0, 255}));
    EXPECT_EQ(rgb.At(15, 10), kBlack);
    EXPECT_EQ(rgb.At(30, 10), std::vector<int>({255, 255, 0}));
    EXPECT_EQ(rgb.At(38, 2), kWhite);
    EXPECT_EQ(rgb.At(38, 19), kWhite);
    CRendered const rgba = f.Render(eColorSpaceRGBAlpha);
    ASSERT_EQ(rgba.status, eRendererFinished);
    EXPECT_EQ(rgba.At(38, 2), std::vector<int>({255, 255, 255, 0}));
    EXPECT_EQ(rgba.At(30, 10), std::vector<int>({255, 255, 0, 255}));
    CRendered const gray = f.Render(eColorSpaceGray);
    ASSERT_EQ(gray.status, eRendererFinished);
    EXPECT_EQ(gray.At(38, 2), std::vector<int>({255}));
    // Gray output blends in gray: the product of the two grays.
    EXPECT_NEAR(gray.At(15, 10)[0], gray.At(2, 2)[0] * gray.At(30, 10)[0] / 255.0, 1.0);
}

TEST(RenPageRenderer, BandsGiveTheSamePixels)
{
    std::vector<std::string> const more = {
        "<< /ExtGState << /T << /ca 0.5 >> /M << /SMask << /S /Luminosity /G 8 0 R >> >> >> /Shading << /S << "
        "/ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 40 20] /Function << /FunctionType 2 /Domain [0 1] "
        "/C0 [1 0 0] /C1 [0 0 1] /N 1 >> >> >> >>",
        "<< /Type /Annot /Subtype /Square /Rect [2 1 38 19] /F 4 /C [0 1 0] /AP << /N 7 0 R >> >>",
        Stream("/Type /XObject /Subtype /Form /BBox [0 0 36 18]", "0 0 1 rg 1 w 0.5 0.5 35 17 re S"),
        Stream("/Type /XObject /Subtype /Form /BBox [0 0 40 20] /Group << /S /Transparency /CS /DeviceGray >>",
               "0.8 g 5 3.3 30 13.4 re f"),
    };
    CFixture f(OnePage("/Resources 5 0 R /Annots [6 0 R]",
                       "q 0.3 0 0 0.3 6 4 cm /S sh Q 0 0 1 rg 3.3 2.7 m 35.1 8.2 l 12 18.6 l h f /T gs 1 0 0 rg "
                       "7.25 1.5 20.5 15.25 re f q /M gs 0 1 0 rg 0 0 40 20 re f Q 0.5 G 0.3 w 2 10.1 m 38 10.1 l S",
                       more));
    ASSERT_TRUE(f.IsOpen());
    for (TPDFColorSpace iType : {eColorSpaceRGB, eColorSpaceGray, eColorSpaceCMYK, eColorSpaceRGBAlpha}) {
        SCOPED_TRACE(static_cast<int>(iType));
        CRendered const whole = f.Render(iType);
        ASSERT_EQ(whole.status, eRendererFinished);
        // Bands of about 1, 3 and 7 rows of 40 pixels.
        for (uint64_t nRows : {1, 3, 7}) {
            uint64_t const nOld = CPDFPageRenderer::SetBandLimit(nRows * 40 * 5);
            CRendered const banded = f.Render(iType);
            CPDFPageRenderer::SetBandLimit(nOld);
            ASSERT_EQ(banded.status, eRendererFinished);
            EXPECT_EQ(banded.nComponents, whole.nComponents);
            EXPECT_TRUE(banded.data == whole.data) << nRows << " rows a band";
        }
    }
}

// A page without transparency is painted straight onto white in the output's own pixels;
// one with transparency anywhere it draws (its content, an annotation's appearance) goes
// through the page group. Either way the colours are those of the page drawn through the
// group and composited onto white, which opaque alpha output always does: to the byte
// where the group is taken, within a level or two of rounding onto white.
TEST(RenPageRenderer, OpaquePagesPaintOntoWhite)
{
    // Antialiased fills over each other, a hairline, an image, an opaque form of its own
    // non-isolated group (which finds no backdrop of its layout in the page and is
    // composited as isolated) and text-free clipping.
    std::string const opaque =
        "0 0 1 rg 3.3 2.7 m 35.1 8.2 l 12 18.6 l h f 1 0 0 rg 7.25 1.5 20.5 15.25 re f 0.5 G 0.3 w 2 10.1 m 38 10.1 "
        "l S q 10 0 0 6 24.5 11.2 cm BI /W 2 /H 2 /CS /RGB /BPC 8 /F /AHx ID ff000000ff000000ffffff00> EI Q "
        "q 0 0 20 20 re W n /G Do Q";
    std::string const form = Stream("/Type /XObject /Subtype /Form /BBox [0 0 40 20] /Group << /S /Transparency >>",
                                    "0 1 0 rg 5.5 3.3 30 4.4 re f");
    std::string const screen = Stream("/Type /XObject /Subtype /Form /BBox [0 0 36 18] /Resources << /ExtGState << "
                                      "/S << /BM /Screen >> >> >>",
                                      "/S gs 0 1 1 rg 0 0 36 18 re f");
    struct CCase {
        char const* szName;
        std::string file;
        bool bExact;
    };
    CCase const cases[] = {
        {"opaque", OnePage("/Resources << /XObject << /G 5 0 R >> >>", opaque, {form}), false},
        {"translucent fill", OnePage("/Resources << /XObject << /G 5 0 R >> /ExtGState << /T << /ca 0.5 >> >> >>",
                                     opaque + " /T gs 0 0 0 rg 4 4 9 9 re f", {form}),
         true},
        {"Screen annotation", OnePage("/Resources << /XObject << /G 5 0 R >> >> /Annots [6 0 R]", opaque,
                                      {form, "<< /Type /Annot /Subtype /Square /Rect [2 1 38 19] /F 4 "
                                             "/AP << /N 7 0 R >> >>",
                                       screen}),
         true},
    };
    for (CCase const& c : cases) {
        SCOPED_TRACE(c.szName);
        CFixture f(c.file);
        ASSERT_TRUE(f.IsOpen());
        for (auto [iType, iAlpha] : {std::pair{eColorSpaceRGB, eColorSpaceRGBAlpha},
                                     std::pair{eColorSpaceGray, eColorSpaceGrayAlpha}}) {
            CRendered const direct = f.Render(iType);
            CRendered const group = f.Render(iAlpha, 0, nullptr, false, true);
            ASSERT_EQ(direct.status, eRendererFinished);
            ASSERT_EQ(group.status, eRendererFinished);
            int const n = direct.nComponents;
            ASSERT_EQ(group.nComponents, n + 1);
            int nWorst = 0;
            int nDiffering = 0;
            int nInk = 0;
            for (int y = 0; y < 20; ++y)
                for (int x = 0; x < 40; ++x) {
                    std::vector<int> const a = direct.At(x, y);
                    std::vector<int> const b = group.At(x, y);
                    bool bSame = true;
                    for (int i = 0; i < n; ++i) {
                        nWorst = std::max(nWorst, std::abs(a[size_t(i)] - b[size_t(i)]));
                        bSame = bSame && a[size_t(i)] == b[size_t(i)];
                        nInk += a[size_t(i)] != 255;
                    }
                    nDiffering += !bSame;
                }
            EXPECT_GT(nInk, 400);
            EXPECT_LE(nWorst, c.bExact ? 0 : 2);
            // Only pixels painted more than once at partial coverage round differently.
            EXPECT_LE(nDiffering, c.bExact ? 0 : 40) << nDiffering;
            // ... and some do: the opaque page was painted onto white.
            if (!c.bExact) {
                EXPECT_GT(nDiffering, 0);
            }
            // Bands of an opaque page are the page drawn at once.
            uint64_t const nOld = CPDFPageRenderer::SetBandLimit(3 * 40 * 5);
            CRendered const banded = f.Render(iType);
            CPDFPageRenderer::SetBandLimit(nOld);
            EXPECT_TRUE(banded.data == direct.data);
        }
    }
    // Screen over white is white: painted onto the page the annotation would have hidden
    // everything, through the group it shows the page's paints.
    CFixture f(cases[2].file);
    CRendered const rgb = f.Render();
    EXPECT_NE(rgb.At(20, 10), kWhite);
}
