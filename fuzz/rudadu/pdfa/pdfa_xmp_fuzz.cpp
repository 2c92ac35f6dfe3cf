// The PDF/A validator's metadata checks over arbitrary bytes: the input becomes the data
// of the catalog's Metadata stream, and of the page's Metadata stream, in a small sound
// document with an Info dictionary whose entries the packet is compared with; it is
// validated against PDF/A-1b, PDF/A-2u (strict) and PDF/A-3a. Whatever the packet, the
// validation ends, the walk completes, and the verdict agrees with what was recorded.
#include "pdfa_fuzzshell.h"

#include <cstdint>
#include <string>
#include <vector>

namespace {

using namespace PDF;

// The document around the packet: 1 catalog, 2 pages, 3 page, 4 the document's packet,
// 5 the page's packet, 6 Info.
std::string Document(uint8_t const* data, size_t size)
{
    std::string const packet(reinterpret_cast<char const*>(data), size);
    std::vector<std::string> const objects = {
        "<< /Type /Catalog /Pages 2 0 R /Metadata 4 0 R /MarkInfo << /Marked true >> /Lang (en) >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << >> /Metadata 5 0 R >>",
        pdffuzz::Stream("/Type /Metadata /Subtype /XML", packet),
        pdffuzz::Stream("/Type /Metadata /Subtype /XML", packet),
        "<< /Title (Fixture) /Author (Someone) /Subject (Test) /Keywords (a, b) /Creator (Tool) /Producer (Lib) "
        "/CreationDate (D:20260101120000Z) /ModDate (D:20260102120000+01'00') >>",
    };
    return pdfafuzz::MakeShell(objects, "%PDF-1.7\n", " /Info 6 0 R");
}

void Validate(std::string const& bytes, TPDFCompliance compliance, bool bStrict)
{
    bool const bOpened = pdfafuzz::ValidateChecked(
        bytes, compliance,
        [&](CValidator& validator) {
            validator.SetReportDetails(true);
            validator.m_bStrictMode = bStrict;
        },
        [](CValidator& validator, bool bCompleted) {
            pdffuzz::Check(bCompleted);
            pdffuzz::Check(validator.GetObjNo() == 0);
            pdffuzz::Check(validator.GetChainTop() == nullptr);
        });
    // The shell is sound: it opens whatever the packet holds.
    pdffuzz::Check(bOpened);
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
