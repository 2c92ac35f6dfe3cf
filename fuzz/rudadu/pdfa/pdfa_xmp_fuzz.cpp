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

#include "pdfa_fuzzshell.h"
#include "pdffuzz_input.h"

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
    CByteStreamPtr const pLog(new RUV::CMemoryStream());
    RUV::CStreamErrorHandler handler(pLog.get(), RUV::CTextStream::eEncodingUTF8);
    handler.SetReportingLevel(RUV::CErrorHandler::eReportAll);
    CDocument document(&handler);
    CValidator validator(&document);
    validator.SetReportDetails(true);
    validator.m_bStrictMode = bStrict;
    CByteStreamPtr const pInput = pdfafuzz::InputOf(bytes);
    try {
        // The shell is sound: it opens whatever the packet holds.
        pdffuzz::Check(validator.Open(pInput.get(), CTextString(""), compliance));
        bool const bCompleted = validator.Validate();
        pdffuzz::Check(bCompleted);
        pdffuzz::Check(!validator.IsValidating());
        pdfafuzz::CheckRecords(validator);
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
