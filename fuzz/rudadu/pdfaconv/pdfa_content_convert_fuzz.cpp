// The converter's content rewriter over arbitrary bytes: the first part of the input (a
// 16-bit length, then that many bytes) is the resource dictionary of a one-page document,
// the rest its page content; the document also holds an image, a form, a form that draws
// itself, a tiling pattern, graphics states with transfer functions and soft masks, a
// property list with an MCID and a structure tree. The page is converted to PDF/A-1b and
// to PDF/A-2b (the first byte of the content also chooses the nesting reduction), its
// content written through the rewriter. Whatever the input, the conversion ends, and
// every output it writes opens again and its page content parses.
#include <rudadu/pdfacontent/pdfconvcontentcopier.h>

#include "pdfa_fuzzshell.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace PDF;

using pdfafuzz::DataStream;

std::string Document(std::string const& resources, std::string const& content)
{
    std::vector<std::string> const objects = {
        "<< /Type /Catalog /Pages 2 0 R /StructTreeRoot 12 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources 5 0 R /Contents 4 0 R /StructParents 0 >>",
        DataStream(content),
        resources.empty() ? std::string("<< /XObject << /Im 6 0 R /Fm 7 0 R /Self 8 0 R >> /Pattern << /P1 9 0 R >> "
                                        "/ExtGState << /T 10 0 R >> /Properties << /MC0 11 0 R >> >>")
                          : resources,
        // 6 image, 7 form, 8 form drawing itself, 9 tiling pattern
        DataStream("\x10\x20\x30\x40\x50\x60\x70\x80\x90\xA0\xB0\xC0",
               "/Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 8"),
        DataStream("0 0 1 rg 0 0 5 5 re f /Im Do", "/Type /XObject /Subtype /Form /BBox [0 0 10 10] "
                                               "/Group << /S /Transparency >> /Resources << /XObject << /Im 6 0 R >> >>"),
        DataStream("q /Self Do Q", "/Type /XObject /Subtype /Form /BBox [0 0 10 10] /Resources << /XObject << /Self 8 0 R >> >>"),
        DataStream("0 0 2 2 re f", "/Type /Pattern /PatternType 1 /PaintType 2 /TilingType 1 /BBox [0 0 4 4] /XStep 4 "
                               "/YStep 4 /Resources << >>"),
        // 10 graphics state, 11 property list, 12 structure tree, 13 element
        "<< /Type /ExtGState /ca 0.5 /BM /Multiply /TR << /FunctionType 2 /Domain [0 1] /C0 [1] /C1 [0] /N 1 >> >>",
        "<< /MCID 0 >>",
        "<< /Type /StructTreeRoot /K 13 0 R /ParentTree << /Nums [0 [13 0 R]] >> >>",
        "<< /Type /StructElem /S /P /P 12 0 R /ActualText (x) >>",
    };
    return pdffuzz::MakeFile(objects, "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n", "");
}

void Convert(std::string const& input, TPDFCompliance compliance, bool bNesting)
{
    RUV::CAPIErrorHandler handler;
    // The page conversion writes the page content through the rewriter.
    pdfafuzz::CBareConverter converter(&handler);
    converter.SetCompliance(compliance);
    CByteStreamPtr const pOut = pdfafuzz::SaveToMemory(converter, input, [&](CByteStreamPtr const& pOutput) {
        converter.m_bNestingExceeded = bNesting;
        return pdfafuzz::SaveAs(converter, pOutput);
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
    bool const bNesting = !content.empty() && (content[0] & 1) != 0;
    std::string const document = Document(resources, content);
    pdfafuzz::NothingEscapes([&] {
        Convert(document, ePDFA1b, bNesting);
        Convert(document, ePDFA2b, !bNesting);
    });
    return 0;
}
