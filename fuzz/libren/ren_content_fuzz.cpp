// Runs content streams from bytes through the content renderer: a page of 40 x 30 points
// whose resources hold what painting can reach (translucent and blending graphics states,
// alpha and luminosity soft masks with backdrops and transfer functions, one that sets
// itself inside its own group, forms nested, clipped and without resources, isolated,
// knockout and non-isolated groups in gray, RGB and CMYK, a form invoking itself, direct and
// indirect patterns, transfer functions), rendered at a small size into an isolated page
// group in gray, RGB or CMYK, with the skip bits and the overprint switch from the first
// byte. Checks that the page group's surface keeps its layout.
#include "ren_fuzz_page.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {

std::string Stream(std::string const& entries, std::string const& data)
{
    return "<< " + entries + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

// Catalog 1, pages 2, page 3 (content 4, replaced by the input), resources from 5.
std::string File()
{
    std::string const group = "/Group << /S /Transparency /CS /DeviceRGB >>";
    std::vector<std::string> const objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 40 30] /Resources 5 0 R /Contents 4 0 R >>",
        Stream("", "0 g 0 0 10 10 re f"),
        // 5: the resources.
        "<< /ExtGState << /A << /ca 0.5 /CA 0.3 >> /B << /BM /Multiply >> /C << /BM /Luminosity /ca 0.7 >> "
        "/M 6 0 R /L 7 0 R /S 8 0 R /N << /SMask /None >> /T << /TR 9 0 R >> /U << /TR [9 0 R 9 0 R /Identity 9 0 R] "
        ">> /O << /OP true /op true /OPM 1 >> /K << /SMask << /S /Luminosity /G 16 0 R /BC [1 0 0 0] >> >> >> "
        "/XObject << /F 10 0 R /G 11 0 R /H 12 0 R /I 13 0 R /J 14 0 R /R 15 0 R >> "
        "/Pattern << /P << /PatternType 2 /Shading << /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 1 0] "
        "/Function 9 0 R >> >> /Q 17 0 R >> >>",
        // 6: an alpha mask; 7: a luminosity mask with backdrop and transfer; 8: the mask that
        // sets itself inside its group.
        "<< /S /Alpha /G 10 0 R >>",
        "<< /S /Luminosity /G 11 0 R /BC [0.2 0.4 0.6] /TR 9 0 R >>",
        "<< /S /Alpha /G 14 0 R >>",
        // 9: a function.
        "<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1.2] /N 2 >>",
        // 10: a plain form without resources; 11: an RGB group; 12: a knockout CMYK group; 13:
        // a non-isolated gray group holding the others; 14: a group setting mask 8; 15: a
        // form invoking itself.
        Stream("/Subtype /Form /BBox [0 0 30 20] /Matrix [1 0 0 1 2 2]", "/A gs 0.5 g 0 0 30 20 re f"),
        Stream("/Subtype /Form /BBox [0 0 40 30] " + group, "1 0 0 rg 5 5 20 20 re f /B gs 0 0 1 rg 10 10 20 15 re f"),
        Stream("/Subtype /Form /BBox [0 0 40 30] /Group << /S /Transparency /I true /K true /CS /DeviceCMYK >>",
               "/A gs 1 0 0 0 k 0 0 20 20 re f 0 1 0 0 k 10 10 20 20 re f"),
        Stream("/Subtype /Form /BBox [0 0 40 30] /Group << /S /Transparency /CS /DeviceGray >> /Resources 5 0 R",
               "/C gs /F Do /G Do /H Do"),
        Stream("/Subtype /Form /BBox [0 0 40 30] " + group + " /Resources 5 0 R", "/S gs 0 g 0 0 20 30 re f /J Do"),
        Stream("/Subtype /Form /BBox [0 0 40 30] /Resources 5 0 R", "/R Do 0 g 0 0 1 1 re f"),
        // 16: a CMYK mask group; 17: an indirect pattern.
        Stream("/Subtype /Form /BBox [0 0 40 30] /Group << /S /Transparency /CS /DeviceCMYK >>",
               "0 0 0 1 k 0 0 20 20 re f"),
        "<< /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 4 4] /XStep 4 /YStep 4 >>",
    };
    return renfuzz::FileOf(objects);
}

PDF::CDocument* Document()
{
    static renfuzz::CQuietHandler s_handler;
    static std::string const s_file = File();
    static PDF::CDocument* s_pDocument = [] {
        auto* pDocument = new PDF::CDocument(&s_handler);
        PDF::CByteStreamPtr const pInput(new RUV::CMemoryStream(
            reinterpret_cast<unsigned char const*>(s_file.data()), static_cast<unsigned long>(s_file.size())));
        pDocument->Open(pInput.get(), PDF::CTextString(), false);
        return pDocument;
    }();
    return s_pDocument;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Content of a few kilobytes reaches every operator; far longer only takes time.
    if (size < 2 || size > 4096)
        return 0;
    PDF::CDocument* pDocument = Document();
    uint8_t const nFlags = data[0];
    uint8_t const nSize = data[1];
    data += 2;
    size -= 2;

    RENDOC::CRendererParams params;
    params.m_nSkippedContent = nFlags & 0x3F;
    params.m_bOverprintSimulation = (nFlags & 0x40) != 0;
    RENDOC::CPDFRenderer renderer(params, pDocument);
    PDF::CPage page = pDocument->GetPage(1);
    RENDOC::CPDFPageRenderer pageRenderer(&renderer, page);
    PDF::CColorSpace const* pSpace = pDocument->CreateColorSpace((nSize >> 6) % 3);

    // 10 to 73 pixels wide, the page's shape kept roughly.
    int const W = 10 + (nSize & 0x3F);
    int const H = (W * 3 + 3) / 4;
    RUV::CTransformMatrix const ctm(W / 40.0, 0, 0, H / 30.0, 0, 0);
    PDF::CByteStreamPtr const pContent(new RUV::CMemoryStream(data, static_cast<unsigned long>(size)));
    renfuzz::RenderPageGroup(*pDocument, page, pageRenderer, pSpace, (nFlags & 0x80) != 0, ctm, W, H,
                             pContent.get());
    return 0;
}
