// Runs shadings from bytes through sh and shading patterns: the input gives a flag byte,
// then the shading dictionary's entries as text up to the first zero byte, then the shading
// stream's data. The flag byte picks the shading type (1 to 7 in the low three bits, 0 for the
// input's own ShadingType), sh or a pattern with Background (0x08), the page group's colour
// space (bits 4 and 5: gray, RGB, CMYK) and a rotated page matrix (0x40). A page of 40 x 30
// points is rendered at 30 to 40 pixels wide. Checks that the page group's surface keeps its
// layout. Object 7 is a function of two inputs and three outputs for function-based shadings.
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
    std::string const stream = nZero == std::string::npos ? std::string() : rest.substr(nZero + 1);
    if (int const nType = nFlags & 7)
        entries = "/ShadingType " + std::to_string(nType) + " " + entries;
    std::string const shading =
        "<< " + entries + " /Length " + std::to_string(stream.size()) + " >>\nstream\n" + stream + "\nendstream";
    bool const bPattern = (nFlags & 0x08) != 0;
    std::string const content = bPattern ? "/Pattern cs /P scn 2 2 36 26 re f /Pattern CS /P SCN 3 w 5 5 m 35 25 l S"
                                         : "q 2 2 36 26 re W n /Sh sh Q /Sh sh";
    std::string const resources = "<< /Shading << /Sh 5 0 R >> /Pattern << /P 6 0 R >> >>";
    std::string const file =
        File(content, resources,
             {shading, "<< /PatternType 2 /Shading 5 0 R /Matrix [1 0 0.2 1 -3 2] >>",
              "<< /FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1] /Length 14 >>\nstream\n{ 2 copy mul }\nendstream"});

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
