// Open pop-ups drawn as note windows (pixel probes of the page group's surface), and the
// highlighting of widget appearances (the rewritten content).
#include "ren_page_testdriver.h"

#include <libren/pdfrenderer_popup.h>
#include <libren/renblender.h>

#include <rudadu/annotation/pdfannotationtypes.h>
#include <rudadu/document/pdfannotation.h>

#include <duzuru/core/ruvstream.h>

#include "ren_colour_testutil.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

// A page of 200 x 200 points drawn at 72 dpi into an RGB page group, the pop-ups painted
// straight into it.
class CPopupPage {
public:
    CPopupPage()
    {
        std::string const path = vorlex_test::NewScratchFolder("ren-popup") + "/p.pdf";
        vorlex_test::WriteFile(path, Minimal());
        PDF::CByteStreamPtr pStream(new RUV::CFileStream(path.c_str(), RUV::CFileStream::eRead));
        EXPECT_TRUE(m_document.Open(pStream.get(), PDF::CTextString(), false));
        m_page = m_document.GetPage(1);
        m_pRenderer = std::make_unique<RENDOC::CPDFRenderer>(RENDOC::CRendererParams(), &m_document);
        m_pPageRenderer = std::make_unique<RENDOC::CPDFPageRenderer>(m_pRenderer.get(), m_page);
        m_pGroup = std::make_unique<RENDOC::CGroup>(true, false, m_pPageRenderer.get(), nullptr,
                                                    m_document.CreateColorSpace(DOC::CColorSpace::eDeviceRGB),
                                                    PDF::CObjectPtr(), nullptr);
        RENDOC::CGraphicsState state;
        state.UpdatePixelRadius();
        state.m_clip.Allocate(RENDOC::CRectI(0, 0, 200, 200), RENDOC::eRegionRectangle, 0);
        m_pGroup->PrepareRendering(state, RUV::CRect(), RUV::CTransformMatrix(), PDF::CColor(), nullptr,
                                   RENDOC::eRenderingIntentRelativeColorimetric);
        m_pGroup->GetBlender()->AddBackdrop();
    }
    ~CPopupPage() { m_pGroup->GetBlender()->RemoveBackdrop(); }

    PDF::CDocument* GetDocument() { return &m_document; }
    RENDOC::CGroup& GetGroup() { return *m_pGroup; }

    // Alpha and colour of the device pixel (x, y), y upward.
    void Probe(int x, int y, unsigned char* pOut) const
    {
        RENDOC::CSurface const& s = m_pGroup->GetSurface();
        unsigned char const* p = s.GetRow(y - s.m_rect.y0) + s.m_nComponents * (x - s.m_rect.x0);
        pOut[0] = p[0];
        pOut[1] = p[2];
        pOut[2] = p[3];
        pOut[3] = p[4];
    }
    // Pixels of the rows y0..y1 and columns x0..x1 (exclusive) painted with a colour of
    // which every component is above (bLight) or below 128.
    int Count(int x0, int y0, int x1, int y1, bool bLight) const
    {
        int n = 0;
        unsigned char p[4];
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                Probe(x, y, p);
                bool const light = p[1] > 128 && p[2] > 128 && p[3] > 128;
                bool const dark = p[1] < 128 && p[2] < 128 && p[3] < 128;
                if (p[0] > 128 && (bLight ? light : dark))
                    ++n;
            }
        return n;
    }

private:
    static std::string Minimal()
    {
        return rentest::MakePdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                 "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>"},
                                "%PDF-1.7\n");
    }

    vorlex_test::CRecordingHandler m_handler;
    PDF::CDocument m_document{&m_handler};
    PDF::CPage m_page;
    std::unique_ptr<RENDOC::CPDFRenderer> m_pRenderer;
    std::unique_ptr<RENDOC::CPDFPageRenderer> m_pPageRenderer;
    std::unique_ptr<RENDOC::CGroup> m_pGroup;
};

struct CNote {
    RUV::CObjectPtr<PDF::CMarkupAnnotation> pParent;
    RUV::CObjectPtr<PDF::CPopupAnnotation> pPopup;
};

CNote MakeNote(PDF::CRect const& popupRect, PDF::CColor const& color, char const* szLabel)
{
    CNote note;
    note.pParent = new PDF::CMarkupAnnotation("Text");
    note.pParent->SetRect(PDF::CRect(150, 150, 170, 170));
    if (color.m_nCount > 0)
        note.pParent->SetColor(color);
    note.pParent->SetSubject(PDF::CString("Subject line"));
    if (szLabel)
        note.pParent->SetTextLabel(PDF::CString(szLabel));
    note.pParent->SetContents(PDF::CString("The text of the note"));
    note.pPopup = new PDF::CPopupAnnotation();
    note.pPopup->SetRect(popupRect);
    note.pPopup->SetParent(note.pParent.get());
    note.pPopup->SetOpen(true);
    return note;
}

std::string Highlight(PDF::CDocument* pDocument, std::string const& content, uint32_t nRGB)
{
    RUV::CObjectPtr<RUV::CMemoryStream> pIn(new RUV::CMemoryStream(content.data(), content.size()));
    RUV::CObjectPtr<RUV::CMemoryStream> pOut(new RUV::CMemoryStream());
    PDF::CColor color;
    color.SetRGB(nRGB);
    PDF::CObjectPtr pResources;
    {
        RENDOC::CHighlighter highlighter(pDocument, pIn.get(), PDF::CRect(0, 0, 40, 20), 0, pResources, pOut.get(),
                                         color);
        PDF::CParserContext context(pDocument, pResources);
        highlighter.ParseContent(&context, false);
        highlighter.GetGenerator().EndStream();
    }
    pOut->Seek(0);
    std::string out;
    unsigned char b[4096];
    uint64_t n;
    while ((n = pOut->Read(b, sizeof b)) > 0)
        out.append(reinterpret_cast<char*>(b), n);
    return out;
}

} // namespace

TEST(RenPopup, NoteWindowColoursAndText)
{
    struct {
        PDF::CColor color;
        bool bWhiteText;
    } cases[3];
    cases[0].bWhiteText = false; // no colour: yellow, black text
    cases[1].color.SetRGB(0x000000);
    cases[1].bWhiteText = true;
    cases[2].color.SetRGB(0xFF3020);
    cases[2].bWhiteText = false;
    for (auto const& c : cases) {
        CPopupPage page;
        CNote const note = MakeNote(PDF::CRect(20, 100, 140, 180), c.color, "Author");
        RENDOC::CPopupRenderer renderer(page.GetDocument(), 0, page.GetGroup());
        renderer.Render(*note.pPopup);
        unsigned char p[4];
        // The title bar in the parent's colour (yellow without one) at 234/255.
        page.Probe(130, 160, p);
        EXPECT_NEAR(p[0], 234, 2);
        if (c.color.m_nCount == 0) {
            EXPECT_GT(p[1], 240);
            EXPECT_GT(p[2], 240);
            EXPECT_LT(p[3], 15);
        }
        // Title text in white on a dark bar, black otherwise.
        EXPECT_GT(page.Count(20, 156, 140, 180, c.bWhiteText), 20);
        // The white body at 224/255 with black text.
        page.Probe(130, 110, p);
        EXPECT_NEAR(p[0], 224, 3);
        EXPECT_GT(p[1], 250);
        EXPECT_GT(page.Count(20, 140, 140, 156, false), 20) << "the text of the note";
        // Outside the window and off the joining line nothing is painted.
        page.Probe(10, 10, p);
        EXPECT_EQ(p[0], 0);
    }
}

TEST(RenPopup, TurnedAboutTheTopLeftCorner)
{
    CPopupPage page;
    CNote const note = MakeNote(PDF::CRect(60, 20, 140, 100), PDF::CColor(), nullptr);
    RENDOC::CPopupRenderer renderer(page.GetDocument(), 90, page.GetGroup());
    renderer.Render(*note.pPopup);
    unsigned char p[4];
    // Turned by 90 degrees counter-clockwise about (60, 100): the title bar now runs
    // upward along x 60..84 from y 100.
    page.Probe(70, 170, p);
    EXPECT_NEAR(p[0], 234, 3);
    EXPECT_LT(p[3], 20) << "yellow";
    // Where the unturned window would be, nothing.
    page.Probe(120, 40, p);
    EXPECT_EQ(p[0], 0);
    PDF::CTransformMatrix const m = renderer.Rotation(60, 100);
    EXPECT_DOUBLE_EQ(m.a, 0);
    EXPECT_DOUBLE_EQ(m.b, 1);
    EXPECT_DOUBLE_EQ(m.c, -1);
    EXPECT_DOUBLE_EQ(m.d, 0);
    EXPECT_DOUBLE_EQ(m.e, 160);
    EXPECT_DOUBLE_EQ(m.f, 40);
}

TEST(RenPopup, NearestSides)
{
    struct {
        double a, b, x0, x1, from, to;
    } const cases[] = {
        {0, 100, 150, 170, 100, 150},
        {0, 100, -50, -20, 0, -20},
        {0, 100, 50, 50, 0, 50}, // a tie: the earliest pair
    };
    for (auto const& c : cases) {
        double from = 0, to = 0;
        RENDOC::CPopupRenderer::MinDist(from, to, c.a, c.b, c.x0, c.x1);
        EXPECT_EQ(from, c.from);
        EXPECT_EQ(to, c.to);
    }
}

TEST(RenHighlighter, RecoloursTheFirstFillOrAddsABackground)
{
    CPopupPage page;
    // A stroke-only appearance gets a rectangle of the colour under its content.
    std::string const stroked = Highlight(page.GetDocument(), "0 0 m 40 20 l S", 0x0000FF);
    EXPECT_EQ(stroked.rfind("q\n/DeviceRGB cs\n1 0 0 scn\n0 0 40 20 re\nf\nQ\n", 0), 0u) << stroked;
    EXPECT_NE(stroked.find("40 20 l\nS"), std::string::npos) << stroked;
    // The first fill takes the colour, inside a saved state; the second keeps its own.
    std::string const filled =
        Highlight(page.GetDocument(), "0 0 1 rg 0 0 40 20 re f 1 0 0 rg 2 2 3 3 re f", 0x00FF00);
    EXPECT_EQ(filled.find("0 0 40 20 re\nf\nQ"), filled.find("0 0 40 20 re")) << filled;
    EXPECT_NE(filled.find("q\n/DeviceRGB cs\n0 1 0 scn\n0 0 40 20 re\nf\nQ\n"), std::string::npos) << filled;
    EXPECT_NE(filled.find("1 0 0 scn\n2 2 3 3 re\nf\n"), std::string::npos) << filled;
    EXPECT_EQ(filled.find("0 0 40 20 re\nf\nQ", filled.find("q\n") + 1), filled.find("0 0 40 20 re"));
}

namespace {

// A page of 200 x 200 points with a note whose pop-up is open and a text field whose
// appearance only strokes its border.
std::string AnnotatedPage()
{
    std::string const ap = "0 0 0 RG 1 w 0.5 0.5 79 19 re S";
    std::string const objects[] = {
        "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [7 0 R] >> >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Annots [5 0 R 6 0 R 7 0 R] >>",
        "<< /Length 0 >>\nstream\n\nendstream",
        "<< /Type /Annot /Subtype /Text /Rect [150 150 170 170] /C [1 0 0] /Contents (Note) /T (Me) /Popup 6 0 R >>",
        "<< /Type /Annot /Subtype /Popup /Rect [20 100 140 180] /Open true /Parent 5 0 R >>",
        "<< /Type /Annot /Subtype /Widget /FT /Tx /T (f) /Rect [20 20 100 40] /F 4 /AP << /N 8 0 R >> >>",
        "<< /Type /XObject /Subtype /Form /BBox [0 0 80 20] /Length " + std::to_string(ap.size()) + " >>\nstream\n" + ap +
            "\nendstream",
    };
    std::string out = "%PDF-1.7\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < std::size(objects); ++i) {
        offsets.push_back(out.size());
        out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    size_t const xref = out.size();
    out += "xref\n0 " + std::to_string(std::size(objects) + 1) + "\n0000000000 65535 f \n";
    for (size_t off : offsets) {
        char line[32];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", off);
        out += line;
    }
    return out + "trailer\n<< /Size " + std::to_string(std::size(objects) + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
}

// RGB output of the page at one pixel a point, rows from the top.
std::vector<unsigned char> RenderAnnotated(bool bPopups, bool bHighlight)
{
    std::string const file = AnnotatedPage();
    vorlex_test::CRecordingHandler handler;
    PDF::CDocument document(&handler);
    PDF::CByteStreamPtr const pInput(new RUV::CMemoryStream(file.data(), static_cast<unsigned long>(file.size())));
    EXPECT_TRUE(document.Open(pInput.get(), PDF::CTextString(), false));
    RENDOC::CRendererParams params;
    params.m_bRenderOpenPopups = bPopups;
    params.m_bHighlightFormFields = bHighlight;
    std::unique_ptr<RENDOC::CPDFRenderer> pRenderer(RENDOC::CPDFRenderer::Create(params, &document));
    EXPECT_NE(pRenderer, nullptr);
    if (!pRenderer)
        return {};
    std::unique_ptr<RENDOC::IPageRenderer> pPage(pRenderer->CreatePageRenderer(1));
    RENDOC::CSurfaceOutput output;
    output.m_iType = eColorSpaceRGB;
    RENDOC::CSizeI size;
    size.m_nWidth = 200;
    size.m_nHeight = 200;
    pPage->RenderPage(0, PDF::CRect(0, 0, 200, 200), size, output, nullptr);
    EXPECT_EQ(output.m_surface.m_nComponents, 3u);
    return {output.m_surface.m_data.begin(), output.m_surface.m_data.end()};
}

std::vector<int> Pixel(std::vector<unsigned char> const& rgb, int x, int yFromBottom)
{
    size_t const i = (size_t(199 - yFromBottom) * 200 + x) * 3;
    return i + 2 < rgb.size() ? std::vector<int>{rgb[i], rgb[i + 1], rgb[i + 2]} : std::vector<int>{};
}

} // namespace

TEST(RenPopup, PageRendererDrawsOpenPopupsAndHighlightsFields)
{
    std::vector<unsigned char> const plain = RenderAnnotated(false, false);
    std::vector<unsigned char> const marked = RenderAnnotated(true, true);
    ASSERT_EQ(plain.size(), 200u * 200 * 3);
    ASSERT_EQ(marked.size(), 200u * 200 * 3);
    // REN_POPUP_OUT names a PPM file to look at.
    if (char const* szOut = std::getenv("REN_POPUP_OUT"))
        vorlex_test::WriteFile(szOut, "P6\n200 200\n255\n" + std::string(marked.begin(), marked.end()));
    // Without the switches: the pop-up has no appearance, the field's inside stays white.
    EXPECT_EQ(Pixel(plain, 130, 165), (std::vector<int>{255, 255, 255}));
    EXPECT_EQ(Pixel(plain, 60, 30), (std::vector<int>{255, 255, 255}));
    // With them: a red title bar, and the field's highlight colour under its border.
    std::vector<int> const title = Pixel(marked, 130, 165);
    EXPECT_GT(title[0], 240);
    EXPECT_LT(title[1], 40);
    EXPECT_LT(title[2], 40);
    std::vector<int> const field = Pixel(marked, 60, 30);
    EXPECT_NEAR(field[0], 224, 2);
    EXPECT_NEAR(field[1], 224, 2);
    EXPECT_NEAR(field[2], 255, 2);
    EXPECT_LT(Pixel(marked, 20, 30)[0], 128) << "the border is drawn over the highlight";
}
