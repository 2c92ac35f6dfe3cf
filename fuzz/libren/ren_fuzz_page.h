// What the libren fuzz targets share: the abort check, a quiet error
// handler, a one-page file written from its objects, and the render of content into an
// isolated page group whose surface must keep its layout.
#pragma once

#include <libren/pdfrenderer.h>
#include <libren/rencontentrenderer.h>
#include <libren/renregion.h>
#include <libren/renstate.h>

#include <rudadu/colour/pdfcolor.h>
#include <rudadu/document/pdfdoc.h>
#include <rudadu/document/pdfpage.h>
#include <rudadu/pdfdocinterp/pdfdocgraphicsstate.h>

#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvstream.h>

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace renfuzz {

inline void Check(bool b)
{
    if (!b)
        std::abort();
}

class CQuietHandler : public RUV::CErrorHandler {
public:
    CQuietHandler() { SetReportingLevel(eReportAll); }

protected:
    void OnReport(TPDFErrorCode, va_list) override {}
    void DoReportError(RUV::CContextError*, bool& bKeep) override { bKeep = false; }
};

// The objects numbered from 1 as a file with its cross-reference table; object 1 is the root.
inline std::string FileOf(std::vector<std::string> const& objects)
{
    std::string out = "%PDF-1.7\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(out.size());
        out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    size_t const xref = out.size();
    out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t off : offsets) {
        char line[32];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", off);
        out += line;
    }
    out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return out;
}

// Renders the content into an isolated page group of W x H pixels under the matrix and
// checks that the group's surface keeps its layout.
inline void RenderPageGroup(PDF::CDocument& document, PDF::CPage& page, RENDOC::CPDFPageRenderer& pageRenderer,
                            PDF::CColorSpace const* pSpace, bool bKnockout, RUV::CTransformMatrix const& ctm, int W,
                            int H, RUV::IBasicStream<unsigned char>* pContent)
{
    RENDOC::CGraphicsState state;
    state.m_ctm = ctm;
    state.UpdatePixelRadius();
    state.m_clip.Allocate(RENDOC::CRectI(0, 0, W, H), RENDOC::eRegionRectangle, 0);

    RENDOC::CGroup group(true, bKnockout, &pageRenderer, nullptr, pSpace, page.GetResources(), pContent);
    PDFDOC::CGraphicsState const fresh(&document);
    group.RenderContent(&fresh, state, RENDOC::CRectI(0, 0, W, H));

    RENDOC::CSurface const& surface = group.GetSurface();
    Check(surface.m_rect == RENDOC::CRectI(0, 0, W, H));
    Check(surface.m_data.size() == surface.m_nStride * static_cast<uint64_t>(H));
}

// A file whose catalog is 1, pages 2, page 3 (40 x 30 points, the resources as given) and
// content 4, the extra objects from 5.
inline std::string PageFile(std::string const& content, std::string const& resources,
                            std::vector<std::string> const& extra)
{
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 40 30] /Resources " + resources + " /Contents 4 0 R >>",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
    };
    objects.insert(objects.end(), extra.begin(), extra.end());
    return FileOf(objects);
}

// Renders page 1 of the file with its own content into the page group; the flag byte picks
// the group's colour space (bits 4 and 5: gray, RGB, CMYK), a rotated page matrix (0x40) and
// 30 or 40 pixels wide (0x80).
inline void RenderFlaggedPage(std::string const& file, uint8_t nFlags)
{
    CQuietHandler handler;
    PDF::CDocument document(&handler);
    PDF::CByteStreamPtr const pInput(new RUV::CMemoryStream(reinterpret_cast<unsigned char const*>(file.data()),
                                                            static_cast<unsigned long>(file.size())));
    if (!document.Open(pInput.get(), PDF::CTextString(), false))
        return;
    RENDOC::CRendererParams params;
    RENDOC::CPDFRenderer renderer(params, &document);
    PDF::CPage page = document.GetPage(1);
    RENDOC::CPDFPageRenderer pageRenderer(&renderer, page);
    PDF::CColorSpace const* pSpace = document.CreateColorSpace(((nFlags >> 4) & 3) % 3);

    int const W = 30 + (nFlags >> 7) * 10;
    int const H = (W * 3 + 3) / 4;
    RUV::CTransformMatrix const ctm = (nFlags & 0x40) ? RUV::CTransformMatrix(0, H / 40.0, W / 30.0, 0, 0, 0)
                                                      : RUV::CTransformMatrix(W / 40.0, 0, 0, H / 30.0, 0, 0);
    PDF::CByteStreamPtr const pContent = page.GetContent();
    RenderPageGroup(document, page, pageRenderer, pSpace, false, ctm, W, H, pContent.get());
}

} // namespace renfuzz
