// A small page driver for the content renderer's tests: a page of a file rendered through an
// isolated page group at a resolution (the device matrix of an unrotated page: the crop box
// onto the pixel area, row 0 at the bottom), in a blending space of the test's choice (the
// page group's /CS by default, else DeviceRGB), then converted to RGB and composited onto
// white, rows from the top. The page renderer's RenderPage does this in full (rotation,
// annotations, output kinds); this keeps the tests independent of it.
#pragma once

#include <libren/pdfrenderer.h>
#include <libren/rencolortransform.h>
#include <libren/rencontentrenderer.h>
#include <libren/renregion.h>
#include <libren/renstate.h>
#include <libren/rensurface.h>

#include <rudadu/colour/pdfcolor.h>
#include <rudadu/document/pdfdoc.h>
#include <rudadu/document/pdfpage.h>
#include <rudadu/pdfdocinterp/pdfdocgraphicsstate.h>
#include <rudadu/syntax/pdffile.h>

#include <duzuru/system/ruvfilestream.h>

#include "vorlex_test_records.h"
#include "vorlex_test_tools.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace rentest {

// RGB pixels, rows from the top.
struct CImage {
    int nWidth = 0;
    int nHeight = 0;
    std::vector<unsigned char> rgb;

    unsigned char const* At(int x, int y) const { return rgb.data() + 3 * (size_t(y) * nWidth + x); }
};

inline void WritePpm(std::string const& path, CImage const& image)
{
    std::string out = "P6\n" + std::to_string(image.nWidth) + " " + std::to_string(image.nHeight) + "\n255\n";
    out.append(reinterpret_cast<char const*>(image.rgb.data()), image.rgb.size());
    vorlex_test::WriteFile(path, out);
}

// The ink of a CMYK page group's surface as a PAM file (TUPLTYPE CMYK), rows from the top,
// composited onto no ink; false for a surface of another layout.
inline bool WriteCmykPam(std::string const& path, RENDOC::CSurface const& surface, int nWidth, int nHeight)
{
    if (surface.m_nComponents != 6)
        return false;
    std::string out = "P7\nWIDTH " + std::to_string(nWidth) + "\nHEIGHT " + std::to_string(nHeight) +
                      "\nDEPTH 4\nMAXVAL 255\nTUPLTYPE CMYK\nENDHDR\n";
    std::string pixels(size_t(nWidth) * nHeight * 4, '\0');
    for (int y = 0; y < nHeight; ++y) {
        int const dev = nHeight - 1 - y;
        if (dev < surface.m_rect.y0 || dev >= surface.m_rect.y1)
            continue;
        unsigned char const* src = surface.GetRow(dev - surface.m_rect.y0);
        for (uint64_t i = 0; i < surface.GetWidth(); ++i) {
            int const x = surface.m_rect.x0 + static_cast<int>(i);
            if (x < 0 || x >= nWidth)
                continue;
            unsigned char const* p = src + 6 * i;
            for (int k = 0; k < 4; ++k) {
                // Complemented samples: 255 - c is the ink, weighted by alpha.
                unsigned const v = (255u - p[2 + k]) * p[0];
                pixels[(size_t(y) * nWidth + x) * 4 + k] = static_cast<char>((v + 1 + (v >> 8)) >> 8);
            }
        }
    }
    vorlex_test::WriteFile(path, out + pixels);
    return true;
}

class CPageDriver {
public:
    // Blending spaces the test may ask for instead of the page group's.
    enum TSpace { eSpacePage = -1, eSpaceGray = 0, eSpaceRGB = 1, eSpaceCMYK = 2 };

    explicit CPageDriver(std::string const& path)
    {
        PDF::CByteStreamPtr pStream(new RUV::CFileStream(path.c_str(), RUV::CFileStream::eRead));
        m_bOpen = m_document.Open(pStream.get(), PDF::CTextString(), false);
    }

    bool IsOpen() const { return m_bOpen; }
    PDF::CDocument* GetDocument() { return &m_document; }
    RENDOC::CRendererParams& Params() { return m_params; }

    // Renders page n (from 1) at dpi; false when the page is missing.
    bool Render(int nPage, double dDpi, CImage& out, TSpace iSpace = eSpacePage)
    {
        PDF::CPage page = m_document.GetPage(nPage);
        if (!RUV::IsObjectAddress(page.get()))
            return false;
        PDF::CRect crop;
        page.GetCropBox(crop);
        double const w = crop.right - crop.left;
        double const h = crop.top - crop.bottom;
        int const W = static_cast<int>(std::ceil(w * dDpi / 72.0 - 1e-6));
        int const H = static_cast<int>(std::ceil(h * dDpi / 72.0 - 1e-6));

        PDF::CColorSpace const* pSpace = nullptr;
        if (iSpace == eSpacePage) {
            PDF::CObjectPtr const pGroup = page.GetGroup();
            if (pGroup->GetEntry("S")->NameIs("Transparency"))
                pSpace = PDF::CColorSpace::Create(&m_document, pGroup->GetEntry("CS"));
            iSpace = eSpaceRGB;
        }
        if (!pSpace)
            pSpace = m_document.CreateColorSpace(iSpace);
        PDF::CColorSpace const* const pRGB = m_document.CreateColorSpace(DOC::CColorSpace::eDeviceRGB);

        m_pRenderer = std::make_unique<RENDOC::CPDFRenderer>(m_params, &m_document);
        RENDOC::CPDFPageRenderer pageRenderer(m_pRenderer.get(), page);

        // At dpi / 72 pixels a point with the crop box's top-left corner on the image's, as
        // the library renders pages: the region is the crop box grown down and right to
        // whole pixels, so the last row and column hold what of the page reaches them (and
        // coordinates on the pixel grid stay on it exactly).
        double const rw = W * 72.0 / dDpi;
        double const rh = H * 72.0 / dDpi;
        double const bottom = crop.top - rh;
        RENDOC::CGraphicsState state;
        state.m_ctm = RUV::CTransformMatrix(W / rw, 0, 0, H / rh, -crop.left * W / rw, -bottom * H / rh);
        state.UpdatePixelRadius();
        state.m_clip.Allocate(RENDOC::CRectI(0, 0, W, H), RENDOC::eRegionRectangle, 0);

        PDF::CByteStreamPtr const pContent = page.GetContent();
        RENDOC::CGroup group(true, false, &pageRenderer, nullptr, pSpace, page.GetResources(), pContent.get());
        PDFDOC::CGraphicsState const fresh(&m_document);
        group.RenderContent(&fresh, state, RENDOC::CRectI(0, 0, W, H));

        RENDOC::CSurface const& surface = group.GetSurface();
        m_surface = surface;
        RENDOC::CColorTransform const* const pTransform = RENDOC::CColorTransform::Create(
            m_pRenderer->GetResources(), pSpace, pRGB, RENDOC::eRenderingIntentRelativeColorimetric, true);
        out.nWidth = W;
        out.nHeight = H;
        out.rgb.assign(size_t(W) * H * 3, 255);
        std::vector<unsigned char> row(size_t(W) * 5);
        for (int y = 0; y < H; ++y) {
            int const dev = H - 1 - y;
            if (dev < surface.m_rect.y0 || dev >= surface.m_rect.y1)
                continue;
            unsigned char const* src = surface.GetRow(dev - surface.m_rect.y0);
            int const n = static_cast<int>(surface.GetWidth());
            if (pTransform) {
                pTransform->Transform(row.data(), src, 5, surface.m_nComponents, n);
            } else {
                for (int i = 0; i < n; ++i)
                    for (uint64_t k = 0; k < std::min<uint64_t>(5, surface.m_nComponents); ++k)
                        row[5 * i + k] = src[surface.m_nComponents * i + k];
            }
            for (int i = 0; i < n; ++i) {
                int const x = surface.m_rect.x0 + i;
                if (x < 0 || x >= W)
                    continue;
                unsigned const a = src[surface.m_nComponents * i];
                unsigned char* const p = out.rgb.data() + 3 * (size_t(y) * W + x);
                for (int k = 0; k < 3; ++k) {
                    unsigned const c = pTransform || surface.m_nComponents >= 5 ? row[5 * i + 2 + k] : row[5 * i + 2];
                    unsigned const v = c * a + 255 * (255 - a);
                    p[k] = static_cast<unsigned char>((v + 1 + (v >> 8)) >> 8);
                }
            }
        }
        return true;
    }

    // The page group's surface of the last rendering (device rows from the bottom).
    RENDOC::CSurface const& GetSurface() const { return m_surface; }

    vorlex_test::CRecordingHandler m_handler;

private:
    PDF::CDocument m_document{&m_handler};
    bool m_bOpen = false;
    RENDOC::CRendererParams m_params;
    std::unique_ptr<RENDOC::CPDFRenderer> m_pRenderer;
    RENDOC::CSurface m_surface;
};

} // namespace rentest
