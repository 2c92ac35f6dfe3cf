// The converter's annotation, action, form and array rules over arbitrary bytes. The
// input is cut at lines "%%" into up to four parts: the body of page 1's Annots array,
// an action dictionary (object 6, the catalog's OpenAction), the AcroForm dictionary
// (object 7) and one free object (8). The document around them holds a signed signature
// widget (5), an appearance form with a matrix (9), a file spec with an
// embedded file (10, 11), a second page (12) and a check box with two states (13), so
// the parts can point at all of them. The document is converted to PDF/A-1b, PDF/A-2b
// and plain PDF 1.7 (signed widgets stamped when the input's length is odd); whatever
// the input the run ends with a result code, and every output written opens again with
// its pages.
#include "pdfa_fuzzshell.h"

#include <cstdint>
#include <string>
#include <vector>

namespace {

using namespace PDF;

std::vector<std::string> Parts(std::string const& input)
{
    std::vector<std::string> parts;
    std::size_t at = 0;
    while (parts.size() < 3) {
        std::size_t const next = input.find("\n%%\n", at);
        if (next == std::string::npos)
            break;
        parts.push_back(input.substr(at, next - at));
        at = next + 4;
    }
    parts.push_back(input.substr(at));
    while (parts.size() < 4)
        parts.push_back("null");
    return parts;
}

std::string Document(std::vector<std::string> const& parts)
{
    std::string const look = "0 0 1 rg 0 0 40 20 re f 1 0 0 RG 2 w 5 5 30 10 re S";
    std::vector<std::string> const objects = {
        "<< /Type /Catalog /Pages 2 0 R /AcroForm 7 0 R /OpenAction 6 0 R >>",
        "<< /Type /Pages /Kids [3 0 R 12 0 R] /Count 2 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Annots [" + parts[0] +
            "] /Resources << >> >>",
        pdffuzz::Stream("", "0.5 g 0 0 200 200 re f"),
        "<< /Type /Annot /Subtype /Widget /FT /Sig /T (sig) /F 4 /Rect [10 10 90 50] /P 3 0 R "
        "/V << /Type /Sig /Filter /Adobe.PPKLite /SubFilter /adbe.pkcs7.detached /Contents <00> "
        "/ByteRange [0 1 2 3] >> /AP << /N 9 0 R >> >>",
        parts[1],
        parts[2],
        parts[3],
        pdffuzz::Stream("/Type /XObject /Subtype /Form /BBox [0 0 40 20] /Matrix [1 0 0 1 2 2]", look),
        "<< /Type /Filespec /F (a.txt) /UF (a.txt) /EF << /F 11 0 R >> >>",
        pdffuzz::Stream("/Type /EmbeddedFile", "attached"),
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [13 0 R] >>",
        "<< /Type /Annot /Subtype /Widget /FT /Btn /T (cb) /V /Yes /AS /Yes /F 4 /Rect [10 10 30 30] "
        "/AP << /N << /Yes 9 0 R /Off 9 0 R >> >> >>",
    };
    return pdffuzz::MakeFile(objects, "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n", "");
}

void Convert(std::string const& input, TPDFCompliance compliance, bool bStamp)
{
    RUV::CAPIErrorHandler handler;
    pdfafuzz::CBareConverter converter(&handler, true);
    converter.SetCompliance(compliance);
    converter.m_bStampSignedWidgets = bStamp;
    CByteStreamPtr const pOutput = pdfafuzz::ConvertToMemory(converter, pdfafuzz::InputOf(input));
    if (RUV::IsObjectAddress(pOutput.get()))
        pdfafuzz::ReopenWithPages(pOutput);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size > (1u << 16))
        return 0;
    std::string const document = Document(Parts(std::string(reinterpret_cast<char const*>(data), size)));
    pdfafuzz::NothingEscapes([&] {
        Convert(document, ePDFA1b, (size & 1) != 0);
        Convert(document, ePDFA2b, (size & 1) != 0);
        Convert(document, ePDF17, (size & 1) != 0);
    });
    return 0;
}
