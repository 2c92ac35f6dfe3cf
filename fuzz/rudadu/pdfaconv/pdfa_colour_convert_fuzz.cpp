// The converter's colour conversion over arbitrary bytes. An input that starts with
// "%PDF" is the document itself; any other input is a flag byte and then parts (each a
// 16-bit length and that many bytes) that fill a one-page document: the colour-space
// resources, the graphics states, a shading, the page content, an image's colour space,
// two objects the others may refer to (9 0 R, 10 0 R), a calculator function (11 0 R) and
// the profile of a GTS_PDFA1 output intent. The flag byte chooses whether the catalog
// names the intent and whether the library's default profiles may be used. The document
// is converted to PDF/A-1b and to PDF/A-2b; whatever the input, the conversion ends with
// one of its result codes and every output it writes opens again with its pages.
#include "pdfa_fuzzshell.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace PDF;

class CColourFuzzConverter : public pdfafuzz::CBareConverter {
public:
    using CBareConverter::CBareConverter;
    using CConverter::m_bUseDefaultProfiles;
};

std::string OrDefault(std::string const& part, char const* szDefault)
{
    return part.empty() ? std::string(szDefault) : part;
}

std::string ColourDocument(uint8_t const* data, size_t size, unsigned& nFlags)
{
    nFlags = size ? data[0] : 0;
    pdffuzz::SPartInput in{size ? data + 1 : data, size ? size - 1 : 0};
    std::string const spaces = in.Part();
    std::string const states = in.Part();
    std::string const shading = in.Part();
    std::string const content = in.Part();
    std::string const imageSpace = in.Part();
    std::string const object9 = in.Part();
    std::string const object10 = in.Part();
    std::string const calculator = in.Part();
    std::string const profile = in.Rest();
    std::string const catalog = (nFlags & 1) ? "<< /Type /Catalog /Pages 2 0 R /OutputIntents 12 0 R >>"
                                             : "<< /Type /Catalog /Pages 2 0 R >>";
    std::vector<std::string> const objects = {
        catalog,
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Resources << /ColorSpace 5 0 R "
        "/ExtGState 6 0 R /Shading << /Sh 7 0 R >> /XObject << /Im 8 0 R >> /Pattern << /P 10 0 R >> >> >>",
        pdffuzz::Stream("", OrDefault(content, "/CS0 cs 1 sc 0 0 50 50 re f /GS0 gs /Sh sh /Im Do")),
        OrDefault(spaces, "<< /CS0 [/Separation /Spot /DeviceCMYK 9 0 R] >>"),
        OrDefault(states, "<< /GS0 << /Type /ExtGState /ca 0.5 /BM [/Multiply /Normal] /TR 9 0 R >> >>"),
        OrDefault(shading, "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 1 0] /Function 9 0 R >>"),
        pdffuzz::Stream("/Type /XObject /Subtype /Image /Width 2 /Height 2 /BitsPerComponent 8 /ColorSpace " +
                            OrDefault(imageSpace, "/DeviceRGB"),
                        std::string("\x10\x20\x30\x40\x50\x60\x70\x80\x90\xA0\xB0\xC0\x11\x22\x33\x44", 16)),
        OrDefault(object9, "<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [0 1 1 0] /N 1 >>"),
        OrDefault(object10, "[/DeviceN [/A /B /Cyan] /DeviceCMYK 11 0 R]"),
        pdffuzz::Stream("/FunctionType 4 /Domain [0 1 0 1 0 1] /Range [0 1 0 1 0 1 0 1]",
                        OrDefault(calculator, "{ add 2 div exch 0 0 }")),
        "[<< /Type /OutputIntent /S /GTS_PDFA1 /OutputConditionIdentifier (X) /DestOutputProfile 13 0 R >>]",
        pdffuzz::Stream("/N " + std::string((nFlags & 4) ? "4" : "3"), profile),
    };
    return pdffuzz::MakeFile(objects, "1.7");
}

void Convert(CColourFuzzConverter& converter, std::string const& bytes, TPDFCompliance compliance)
{
    converter.SetCompliance(compliance);
    CByteStreamPtr const pOutput = pdfafuzz::ConvertToMemory(converter, pdfafuzz::InputOf(bytes));
    if (RUV::IsObjectAddress(pOutput.get()))
        pdfafuzz::ReopenWithPages(pOutput);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size > (1u << 17))
        return 0;
    unsigned nFlags = 0;
    std::string const bytes = size >= 4 && std::memcmp(data, "%PDF", 4) == 0
                                  ? std::string(reinterpret_cast<char const*>(data), size)
                                  : ColourDocument(data, size, nFlags);
    RUV::CAPIErrorHandler handler;
    CColourFuzzConverter converter(&handler);
    converter.m_bUseDefaultProfiles = (nFlags & 2) != 0;
    pdfafuzz::NothingEscapes([&] {
        Convert(converter, bytes, ePDFA1b);
        Convert(converter, bytes, ePDFA2b);
    });
    return 0;
}
