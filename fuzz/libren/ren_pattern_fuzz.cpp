// Runs tiling patterns from bytes: the input gives a flag byte, then the pattern
// dictionary's entries as text up to the first zero byte (PatternType 1 and, unless the
// input gives them, PaintType, BBox, XStep and YStep are added), then the cell content. The
// pattern's resources hold itself, a second pattern naming the first, and a Multiply state.
// The page fills and strokes with the pattern, coloured and as an uncoloured pattern in RGB;
// the flag byte picks the page group's colour space (bits 4 and 5), a rotated page matrix
// (0x40) and the size. Checks that the page group's surface keeps its layout.
#include <libren/pdfrenderer.h>
#include <libren/rencontentrenderer.h>
#include <libren/renregion.h>
#include <libren/renstate.h>

#include <rudadu/colour/pdfcolor.h>
#include <rudadu/document/pdfdoc.h>
#include <rudadu/document/pdfpage.h>
#include <rudadu/pdfdoc/pdfdocgraphicsstate.h>

#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvstream.h>

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

void Check(bool b)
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

std::string File(std::string const& content, std::string const& resources, std::vector<std::string> const& extra)
{
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 40 30] /Resources " + resources + " /Contents 4 0 R >>",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
    };
    objects.insert(objects.end(), extra.begin(), extra.end());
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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 8192)
        return 0;
    uint8_t const nFlags = data[0];
    std::string const rest(reinterpret_cast<char const*>(data + 1), size - 1);
    size_t const nZero = rest.find('\0');
    std::string entries = rest.substr(0, nZero);
    std::string const cell = nZero == std::string::npos ? std::string() : rest.substr(nZero + 1);
    for (char const* szDefault : {"/PaintType 1", "/BBox [0 0 6 6]", "/XStep 6", "/YStep 6"}) {
        std::string const key(szDefault, std::strchr(szDefault + 1, ' '));
        if (entries.find(key) == std::string::npos)
            entries += std::string(" ") + szDefault;
    }
    std::string const resources =
        "<< /Pattern << /P 5 0 R /Q 6 0 R >> /ExtGState << /M << /BM /Multiply /ca 0.5 >> >> "
        "/ColorSpace << /C [/Pattern /DeviceRGB] >> >>";
    std::string const pattern = "<< /PatternType 1 /TilingType 1 " + entries + " /Resources " + resources +
                                " /Length " + std::to_string(cell.size()) + " >>\nstream\n" + cell + "\nendstream";
    std::string const other = "<< /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 5 5] /XStep 5 /YStep 5 "
                              "/Resources " + resources + " /Length 31 >>\nstream\n/Pattern cs /P scn 0 0 5 5 re f\nendstream";
    std::string const content = "/Pattern cs /P scn 2 2 36 26 re f /C cs 0.2 0.5 0.9 /P scn 5 5 12 12 re f "
                                "/Pattern CS /Q SCN 3 w 5 25 m 35 5 l S";
    std::string const file = File(content, resources, {pattern, other});

    CQuietHandler handler;
    PDF::CDocument document(&handler);
    PDF::CByteStreamPtr const pInput(new RUV::CMemoryStream(reinterpret_cast<unsigned char const*>(file.data()),
                                                            static_cast<unsigned long>(file.size())));
    if (!document.Open(pInput.get(), PDF::CTextString(), false))
        return 0;
    RENDOC::CRendererParams params;
    RENDOC::CPDFRenderer renderer(params, &document);
    PDF::CPage page = document.GetPage(1);
    RENDOC::CPDFPageRenderer pageRenderer(&renderer, page);
    PDF::CColorSpace const* pSpace = document.CreateColorSpace(((nFlags >> 4) & 3) % 3);

    int const W = 30 + (nFlags >> 7) * 10;
    int const H = (W * 3 + 3) / 4;
    RENDOC::CGraphicsState state;
    if (nFlags & 0x40)
        state.m_ctm = RUV::CTransformMatrix(0, H / 40.0, W / 30.0, 0, 0, 0);
    else
        state.m_ctm = RUV::CTransformMatrix(W / 40.0, 0, 0, H / 30.0, 0, 0);
    state.UpdatePixelRadius();
    state.m_clip.Allocate(RENDOC::CRectI(0, 0, W, H), RENDOC::eRegionRectangle, 0);

    PDF::CByteStreamPtr const pContent = page.GetContent();
    RENDOC::CGroup group(true, false, &pageRenderer, nullptr, pSpace, page.GetResources(), pContent.get());
    PDFDOC::CGraphicsState const fresh(&document);
    group.RenderContent(&fresh, state, RENDOC::CRectI(0, 0, W, H));

    RENDOC::CSurface const& surface = group.GetSurface();
    Check(surface.m_rect == RENDOC::CRectI(0, 0, W, H));
    Check(surface.m_data.size() == surface.m_nStride * static_cast<uint64_t>(H));
    return 0;
}
