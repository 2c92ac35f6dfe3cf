// The colour checker over arbitrary page content in a fixed document: its resources hold
// forms (one invoking itself, a chain deeper than the form depth), coloured tiling
// patterns (one painting with itself, a chain), an uncoloured and a shading pattern,
// images in several colour spaces and depths whose samples are the input's first bytes,
// colour spaces of every family, a hidden optional-content group and a chain of 60 forms
// each painting the next four times, grey at the bottom (/Rep: each form is checked once). Each input opens a
// new document, so that image verdicts kept by object number start empty.
#include <rudadu/document/pdfdoc.h>

#include <duzuru/core/ruvstream.h>

#include "pdffuzz_file.h"
#include "pdffuzz_quiet.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using pdffuzz::Stream;

std::string Image(std::string const& colorSpace, int nBits, std::string const& samples)
{
    return Stream("/Type /XObject /Subtype /Image /Width 4 /Height 3 /BitsPerComponent " + std::to_string(nBits) +
                      " /ColorSpace " + colorSpace,
                  samples);
}

constexpr int kChain = 70;
constexpr int kRepeatChain = 60;

std::string MakePdf(std::string const& content, std::string const& samples)
{
    std::string const tiling = "/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 10 10] /XStep 10 /YStep 10 ";
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R /OCProperties << /OCGs [9 0 R] /D << /OFF [9 0 R] >> >> >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources 4 0 R /Contents 5 0 R "
        "/Annots [6 0 R << /Subtype /Popup >> 7] >>",
        "<< /XObject << /Fm 7 0 R /Self 8 0 R /Rgb 10 0 R /Lab 11 0 R /Idx 12 0 R /Sep 13 0 R /Cmyk 14 0 R "
        "/Bit 15 0 R /Hid 16 0 R /Chain 22 0 R /Rep " + std::to_string(22 + 2 * kChain) +
            " 0 R >> /Properties << /Off 9 0 R >> "
        "/Pattern << /P1 17 0 R /P2 18 0 R /Sp 19 0 R /Self 20 0 R /PChain " +
            std::to_string(22 + kChain) +
            " 0 R >> /Shading << /Sh 21 0 R >> "
            "/ColorSpace << /CS0 [/Pattern /DeviceRGB] /CS1 [/Indexed /DeviceRGB 1 <000000FF8080>] /CS2 /DeviceCMYK "
            "/L [/Lab << /WhitePoint [0.95 1 1.09] >>] /C [/CalRGB << /WhitePoint [0.95 1 1.09] >>] "
            "/S [/Separation /Spot /DeviceRGB << /FunctionType 2 /Domain [0 1] /C0 [1 1 1] /C1 [0 1 0] /N 1 >>] "
            "/N [/DeviceN [/A /B] /DeviceCMYK << /FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1 0 1] "
            "/Length 20 >>] /P /Pattern >> >>",
        Stream("", content),
        "<< /Type /Annot /Subtype /Text /Rect [0 0 1 1] >>",
        Stream("/Type /XObject /Subtype /Form /BBox [0 0 50 50] /Matrix [2 0 0 2 5 5] "
               "/Resources << /XObject << /Self 8 0 R /Rgb 10 0 R >> >>",
               "q 0.5 g 0 0 10 10 re f /Self Do /Rgb Do Q"),
        Stream("/Type /XObject /Subtype /Form /BBox [0 0 50 50] /Resources << /XObject << /Fm 7 0 R >> >>",
               "/Fm Do 0 0 m 5 5 l S"),
        "<< /Type /OCG /Name (off) >>",
        Image("/DeviceRGB", 8, samples),
        Image("[/Lab << /WhitePoint [0.95 1 1.09] >>]", 8, samples),
        Image("[/Indexed /DeviceRGB 3 <000000404040808080FF0000>]", 8, samples),
        Image("[/Separation /Spot /DeviceCMYK << /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [0 0 0 1] /N 1 >>]",
              8, samples),
        Image("/DeviceCMYK", 8, samples),
        Image("/DeviceRGB", static_cast<int>(samples.size() % 3) + 1, samples),
        Stream("/Type /XObject /Subtype /Form /BBox [0 0 9 9] /OC 9 0 R", "1 0 0 rg 0 0 9 9 re f"),
        Stream("/PatternType 1 /PaintType 2 /TilingType 1 /BBox [0 0 10 10] /XStep 10 /YStep 10 /Resources << >>",
               "0 0 5 5 re f"),
        Stream(tiling + "/Resources << /XObject << /Im 10 0 R >> >>", "0.5 g 0 0 5 5 re f /Im Do"),
        "<< /PatternType 2 /Shading 21 0 R >>",
        Stream(tiling + "/Resources << /Pattern << /Self 20 0 R >> >>", "/Pattern cs /Self scn 0 0 5 5 re f"),
        "<< /ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 1 0] /Function << /FunctionType 2 /Domain [0 1] "
        "/C0 [0] /C1 [1] /N 1 >> >>",
    };
    // Object 22 starts a chain of forms, then a chain of patterns, each deeper than the
    // form depth.
    for (int i = 0; i < kChain; ++i)
        objects.push_back(Stream("/Type /XObject /Subtype /Form /BBox [0 0 9 9] /Resources << /XObject << /Chain " +
                                     std::to_string(23 + i) + " 0 R >> >>",
                                 i + 1 < kChain ? "0.5 g /Chain Do" : "0 0 1 rg 0 0 1 1 re f"));
    for (int i = 0; i < kChain; ++i)
        objects.push_back(Stream(tiling + "/Resources << /Pattern << /PChain " + std::to_string(23 + kChain + i) +
                                     " 0 R >> >>",
                                 i + 1 < kChain ? "/Pattern cs /PChain scn 0 0 5 5 re f" : "0 1 0 rg 0 0 5 5 re f"));
    for (int i = 0; i < kRepeatChain; ++i)
        objects.push_back(Stream("/Type /XObject /Subtype /Form /BBox [0 0 9 9] /Resources << /XObject << /Rep " +
                                     std::to_string(23 + 2 * kChain + i) + " 0 R >> >>",
                                 i + 1 < kRepeatChain ? "q /Rep Do Q q /Rep Do Q q /Rep Do Q q /Rep Do Q"
                                                      : "0.5 g 0 0 1 1 re f"));
    return pdffuzz::MakeFile(objects, "1.6");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size > 65536)
        return 0;
    std::string const content(reinterpret_cast<char const*>(data), size);
    std::string const samples = content.substr(0, std::min<size_t>(size, 48));
    std::string const bytes = MakePdf(content, samples);
    pdffuzz::CQuietHandler handler;
    PDF::CDocument document(&handler);
    PDF::CByteStreamPtr const p(new RUV::CMemoryStream(bytes.data(), static_cast<unsigned long>(bytes.size())));
    if (!document.Open(p.get(), PDF::CTextString(), false))
        std::abort();
    // Twice: the second run reads the image verdicts kept by the first.
    bool const bColor = document.HasColor(1);
    if (document.HasColor(1) != bColor)
        std::abort();
    if (!document.HasAnnotations(1) || !document.HasPopups(1))
        std::abort();
    return 0;
}
