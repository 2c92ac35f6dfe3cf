// The validator's content walker over arbitrary bytes: the input is the content of the
// one page of a PDF/A-1b and a PDF/A-2b shell whose resources hold fonts (simple and
// composite), colour spaces (CalRGB, Lab, Indexed, Separation, DeviceN, Pattern, a
// DefaultRGB), a graphics state with overprint mode 1, a shading, a tiling pattern, a
// form, a form that draws itself and an image. The PDF/A-2b run has a validation profile
// with the image and scan rules and runs in strict mode. Whatever the content, Validate
// ends and the verdict agrees with what was recorded.
#include "pdfa_fuzzshell.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace PDF;

char const c_szProfile[] =
    "[Graphics]\nImageMaxDPI=300\nImageMinDPI=72\nScanMaxDPI=600\nScanMinDPI=150\nScanColor=false\n"
    "ProhibitColor=true\nIndexedColorSpaceSize=true\n";

// The objects of the shell; object 4 is the page content, filled with the input.
std::vector<std::string> const& Objects()
{
    static std::vector<std::string> const objects = {
        // 1 catalog, 2 pages, 3 page
        "<< /Type /Catalog /Pages 2 0 R /OutputIntents [<< /Type /OutputIntent /S /GTS_PDFA1 "
        "/OutputConditionIdentifier (Custom) /DestOutputProfile 20 0 R >>] >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 /Resources 5 0 R >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Rotate 90 /Resources 5 0 R /Contents 4 0 R >>",
        "",
        // 5 resources
        "<< /Font << /F0 6 0 R /F1 7 0 R /F3 17 0 R >> "
        "/ColorSpace << /Cal [/CalRGB << /WhitePoint [0.95 1 1.09] >>] /Lab [/Lab << /WhitePoint [0.95 1 1.09] >>] "
        "/Ix [/Indexed /DeviceRGB 1 <FF000000FF>] /Sep [/Separation /Spot /DeviceCMYK 9 0 R] "
        "/Sep2 [/Separation /Spot /DeviceCMYK 10 0 R] "
        "/DN [/DeviceN [/Cyan /Spot /All] /DeviceCMYK 11 0 R << /Subtype /NChannel /Colorants << /Spot [/Separation "
        "/Other /DeviceCMYK 9 0 R] >> >>] /Pat [/Pattern /DeviceRGB] /DefaultRGB 12 0 R >> "
        "/ExtGState << /GS0 << /Type /ExtGState /OPM 1 /op true /OP true /RI /Foo >> >> "
        "/Shading << /Sh0 << /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 1 1] /Function 13 0 R >> >> "
        "/Pattern << /P0 14 0 R >> /XObject << /Fm0 15 0 R /Fm1 16 0 R /Im0 8 0 R /Im1 18 0 R >> >>",
        // 6 simple font, 7 composite font
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        "<< /Type /Font /Subtype /Type0 /BaseFont /CIDFont /Encoding /Identity-H /DescendantFonts [<< /Type /Font "
        "/Subtype /CIDFontType2 /BaseFont /CIDFont /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) "
        "/Supplement 0 >> /FontDescriptor << /Type /FontDescriptor /FontName /CIDFont /Flags 4 /FontBBox [0 0 1 1] "
        "/ItalicAngle 0 /Ascent 1 /Descent 0 /CapHeight 1 /StemV 1 >> >>] >>",
        // 8 image
        "<< /Type /XObject /Subtype /Image /Width 2 /Height 2 /BitsPerComponent 8 /ColorSpace /RGB /Interpolate true "
        "/Length 12 >>\nstream\n\x10\x20\x30\x40\x50\x60\x70\x80\x90\xA0\xB0\xC0\nendstream",
        // 9, 10, 11 tint transforms, 12 DefaultRGB
        "<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [0 0 1 0] /N 1 >>",
        "<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [1 0 0 0] /N 1 >>",
        "<< /FunctionType 4 /Domain [0 1 0 1 0 1] /Range [0 1 0 1 0 1 0 1] /Length 24 >>\nstream\n"
        "{pop pop pop 0 0 0 0}   \nendstream",
        "[/Indexed /DeviceCMYK 0 <00000000>]",
        // 13 shading function, 14 pattern, 15 form, 16 self-drawing form
        "<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0] /C1 [1 1 1] /N 1 >>",
        "<< /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 1 1] /XStep 1 /YStep 1 /Length 21 >>\nstream\n"
        "1 0 0 rg 0 0 1 1 re f\nendstream",
        "<< /Type /XObject /Subtype /Form /BBox [0 0 10 10] /Length 36 >>\nstream\n"
        "/GS0 gs /Im0 Do 0 0 1 1 re f /Fm0 Do\nendstream",
        "<< /Type /XObject /Subtype /Form /BBox [0 0 10 10] /Resources << /XObject << /Fm1 16 0 R >> >> "
        "/Length 9 >>\nstream\n/Fm1 Do q\nendstream",
        // 17 Type 3 font
        "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1 1] /FontMatrix [1 0 0 1 0 0] /FirstChar 65 /LastChar 66 "
        "/Widths [1 1] /Encoding << /Differences [65 /a /b] >> /CharProcs << /a 19 0 R /b 19 0 R >> >>",
        // 18 image mask
        "<< /Type /XObject /Subtype /Image /Width 8 /Height 1 /ImageMask true /Length 1 >>\nstream\n\x55\nendstream",
        // 19 glyph procedure, 20 a profile that is none
        "<< /Length 27 >>\nstream\n1 0 0 0 1 1 d1 0 0 1 1 re f\nendstream",
        "<< /N 3 /Length 8 >>\nstream\nnotaprof\nendstream",
    };
    return objects;
}

std::string Shell(uint8_t const* data, size_t size, char const* szHeader)
{
    std::vector<std::string> objects = Objects();
    objects[3] = "<< /Length " + std::to_string(size) + " >>\nstream\n" +
                 std::string(reinterpret_cast<char const*>(data), size) + "\nendstream";
    return pdfafuzz::MakeShell(objects, szHeader);
}

void Validate(std::string const& bytes, TPDFCompliance compliance, bool bProfile)
{
    pdfafuzz::ValidateChecked(
        bytes, compliance,
        [&](CValidator& validator) {
            validator.m_bStrictMode = bProfile;
            if (bProfile) {
                RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> const pProfile(
                    new RUV::CMemoryStream(c_szProfile, static_cast<unsigned long>(std::strlen(c_szProfile))));
                pdffuzz::Check(validator.SetProfile(pProfile));
            }
        },
        [](CValidator&, bool) {});
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size > (1u << 16))
        return 0;
    Validate(Shell(data, size, "%PDF-1.4\n"), ePDFA1b, false);
    Validate(Shell(data, size, "%PDF-1.7\n"), ePDFA2b, true);
    return 0;
}
