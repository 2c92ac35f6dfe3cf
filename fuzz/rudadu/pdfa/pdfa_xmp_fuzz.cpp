// The PDF/A validator's metadata checks over arbitrary bytes: the input becomes the data
// of the catalog's Metadata stream, and of the page's Metadata stream, in a small sound
// document with an Info dictionary whose entries the packet is compared with; it is
// validated against PDF/A-1b, PDF/A-2u (strict) and PDF/A-3a. Whatever the packet, the
// validation ends, the walk completes, and the verdict agrees with what was recorded.
#include <rudadu/document/pdfdoc.h>
#include <rudadu/pdfa/pdfvalidator.h>
#include <rudadu/syntax/pdfstring.h>

#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvstream.h>
#include <duzuru/system/ruverrorhandlers.h>

#include "pdffuzz_input.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace PDF;

// The document around the packet: 1 catalog, 2 pages, 3 page, 4 the document's packet,
// 5 the page's packet, 6 Info.
std::string Document(uint8_t const* data, size_t size)
{
    std::string const packet(reinterpret_cast<char const*>(data), size);
    auto stream = [&](char const* szDict) {
        return std::string("<< ") + szDict + " /Length " + std::to_string(size) + " >>\nstream\n" + packet +
               "\nendstream";
    };
    std::vector<std::string> const objects = {
        "<< /Type /Catalog /Pages 2 0 R /Metadata 4 0 R /MarkInfo << /Marked true >> /Lang (en) >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << >> /Metadata 5 0 R >>",
        stream("/Type /Metadata /Subtype /XML"),
        stream("/Type /Metadata /Subtype /XML"),
        "<< /Title (Fixture) /Author (Someone) /Subject (Test) /Keywords (a, b) /Creator (Tool) /Producer (Lib) "
        "/CreationDate (D:20260101120000Z) /ModDate (D:20260102120000+01'00') >>",
    };
    std::string out = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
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
    out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) +
           " /Root 1 0 R /Info 6 0 R /ID [<00112233445566778899AABBCCDDEEFF> <00112233445566778899AABBCCDDEEFF>] "
           ">>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return out;
}

void Validate(std::string const& bytes, TPDFCompliance compliance, bool bStrict)
{
    CByteStreamPtr const pLog(new RUV::CMemoryStream());
    RUV::CStreamErrorHandler handler(pLog.get(), RUV::CTextStream::eEncodingUTF8);
    handler.SetReportingLevel(RUV::CErrorHandler::eReportAll);
    CDocument document(&handler);
    CValidator validator(&document);
    validator.SetReportDetails(true);
    validator.m_bStrictMode = bStrict;
    CByteStreamPtr const pInput(
        new RUV::CMemoryStream(reinterpret_cast<unsigned char const*>(bytes.data()), static_cast<unsigned long>(bytes.size())));
    try {
        // The shell is sound: it opens whatever the packet holds.
        pdffuzz::Check(validator.Open(pInput.get(), CTextString(""), compliance));
        bool const bCompleted = validator.Validate();
        pdffuzz::Check(bCompleted);
        pdffuzz::Check(!validator.IsValidating());
        bool bError = false;
        for (int i = 0; i < validator.GetObserver().GetCount(); ++i) {
            TPDFErrorCode const code = validator.GetObserver().GetError(i)->m_code;
            bError |= (code & 0x80000000u) != 0 && ((code >> 16) & 0x7FFFu) != 0x0342u;
        }
        pdffuzz::Check(!bError || !validator.IsConforming());
        pdffuzz::Check(validator.GetObjNo() == 0);
        pdffuzz::Check(validator.GetChainTop() == nullptr);
    } catch (RUV::CError* pError) {
        pdffuzz::Forget(pError);
        pdffuzz::Check(false);
    }
    pdffuzz::Check(validator.Close());
    document.Close();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size > (1u << 16))
        return 0;
    std::string const bytes = Document(data, size);
    Validate(bytes, ePDFA1b, false);
    Validate(bytes, ePDFA2u, true);
    Validate(bytes, ePDFA3a, false);
    return 0;
}
