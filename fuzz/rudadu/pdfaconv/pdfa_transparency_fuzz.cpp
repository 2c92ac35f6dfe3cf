// The content rewriter's painting under transparency, XObjects and inline images over
// arbitrary bytes, for PDF/A-1b: the first part of the input (a 16-bit length, then that
// many bytes) is the resource dictionary of a one-page document, the rest its page
// content. The document holds graphics states with alphas, a blend mode and an
// invisible alpha, a transparency group form, a form drawing itself, a chain of forms
// longer than the form stack, an image and an image mask, a form under hidden optional
// content, a tiling pattern, a colour space with a stream in it, a name of 200 bytes and
// a name equal to another's hashed name. Whatever the input, the conversion ends, the
// converter's form stack is empty afterwards, and the output opens again and its page
// content parses.
#include <rudadu/pdfacontent/pdfconvcontentcopier.h>

#include "pdfa_fuzzshell.h"

#include <cstdint>
#include <string>
#include <vector>

namespace {

using namespace PDF;

using pdfafuzz::DataStream;

std::string const c_longName(200, 'L');

std::string Document(std::string const& resources, std::string const& content)
{
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R /OCProperties << /OCGs [14 0 R] /D << /OFF [14 0 R] >> >> >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources 5 0 R /Contents 4 0 R >>",
        DataStream(content),
        resources.empty()
            ? "<< /ExtGState << /H 6 0 R /M 7 0 R /Z 8 0 R >> /XObject << /G 9 0 R /S 10 0 R /C 11 0 R /Im 12 0 R "
              "/Mk 13 0 R /Oc 15 0 R /" + c_longName + " 12 0 R /f85fbf2b 13 0 R >> /Pattern << /P 16 0 R >> "
              "/ColorSpace << /Ix [/Indexed /DeviceRGB 1 17 0 R] /Cs /DeviceRGB >> >>"
            : resources,
        // 6 to 8: ca 0.5 with CA 0.3, Multiply, invisible
        "<< /Type /ExtGState /ca 0.5 /CA 0.3 >>",
        "<< /Type /ExtGState /BM /Multiply >>",
        "<< /Type /ExtGState /ca 0.001 /CA 0.001 >>",
        // 9 group, 10 self, 11 chain head
        DataStream("1 0 0 rg 0 0 5 5 re f /S Do", "/Type /XObject /Subtype /Form /BBox [0 0 10 10] /Matrix [2 0 0 2 1 1] "
                                             "/Group << /S /Transparency >> /Resources << /XObject << /S 10 0 R >> >>"),
        DataStream("0 0 1 1 re f /S Do", "/Type /XObject /Subtype /Form /BBox [0 0 10 10] "
                                     "/Resources << /XObject << /S 10 0 R >> >>"),
    };
    // 11: a chain of forms 18 .. 18 + 54 (the first is 11).
    int const nChain = 55;
    objects.push_back(DataStream("/N Do", "/Type /XObject /Subtype /Form /BBox [0 0 10 10] /Resources << /XObject << /N "
                                      "18 0 R >> >>"));
    // 12 image, 13 mask, 14 OCG, 15 hidden form, 16 pattern, 17 lookup
    objects.push_back(DataStream("\x10\x20\x30\x40", "/Type /XObject /Subtype /Image /Width 2 /Height 2 "
                                                 "/ColorSpace /DeviceGray /BitsPerComponent 8"));
    objects.push_back(DataStream("\xA0", "/Type /XObject /Subtype /Image /Width 8 /Height 1 /ImageMask true"));
    objects.push_back("<< /Type /OCG /Name (Off) >>");
    objects.push_back(DataStream("0 0 3 3 re f", "/Type /XObject /Subtype /Form /BBox [0 0 10 10] /OC 14 0 R"));
    objects.push_back(DataStream("0 0 2 2 re f", "/Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 4 4] "
                                             "/XStep 4 /YStep 4 /Resources << >>"));
    objects.push_back(DataStream(std::string("\xFF\x00\x00\x00\x00\xFF", 6)));
    for (int i = 0; i < nChain; ++i) {
        std::string const next = std::to_string(18 + i + 1);
        objects.push_back(i + 1 < nChain ? DataStream("0 0 1 1 re f /N Do", "/Type /XObject /Subtype /Form /BBox [0 0 10 10] "
                                                                        "/Resources << /XObject << /N " + next + " 0 R >> >>")
                                         : DataStream("0 0 1 1 re f", "/Type /XObject /Subtype /Form /BBox [0 0 10 10]"));
    }
    return pdffuzz::MakeFile(objects, "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n", "");
}

void Convert(std::string const& input)
{
    RUV::CAPIErrorHandler handler;
    pdfafuzz::CBareConverter converter(&handler);
    converter.SetCompliance(ePDFA1b);
    CByteStreamPtr const pOut = pdfafuzz::SaveToMemory(converter, input, [&](CByteStreamPtr const& pOutput) {
        bool bSaved = false;
        try {
            bSaved = pdfafuzz::SaveAs(converter, pOutput);
        } catch (RUV::CError* pError) {
            // The one error the rewriter throws (an inline colour space without a hash)
            // stops the conversion; the form stack is empty all the same.
            pdffuzz::Check(pError->GetCode() == 0x80410625u);
            pdffuzz::Forget(pError);
        }
        pdffuzz::Check(converter.m_aFormStack.size() == 0);
        return bSaved;
    });
    if (RUV::IsObjectAddress(pOut.get()))
        pdfafuzz::Reopen(pOut, pdfafuzz::CheckPageContentParses);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size > (1u << 16))
        return 0;
    pdffuzz::SPartInput in{data, size};
    std::string const resources = in.Part();
    std::string const content = in.Rest();
    Convert(Document(resources, content));
    return 0;
}
