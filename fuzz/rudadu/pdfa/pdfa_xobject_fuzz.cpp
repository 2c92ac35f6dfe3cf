// The validator's checks of what content paints with, over arbitrary bytes: the input
// holds the bodies of objects 6 and 7 (split at the first "\n%%\n"), and the one page of a
// PDF/A-1b and a PDF/A-2b shell paints object 6 as a graphics state, a shading, a pattern
// and an XObject (image or form), so that one body reaches every hook of those checks;
// object 7 is there for the first to refer to (a function, a soft mask, a mask image, a
// nested form). Whatever the bodies, Validate ends and the verdict agrees with what was
// recorded.
#include "pdfa_fuzzshell.h"

#include <cstdint>
#include <string>
#include <vector>

namespace {

using namespace PDF;

std::string Shell(std::string const& first, std::string const& second, char const* szHeader)
{
    std::vector<std::string> const objects = {
        "<< /Type /Catalog /Pages 2 0 R /OutputIntents [<< /Type /OutputIntent /S /GTS_PDFA1 "
        "/OutputConditionIdentifier (sRGB) >>] >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources 5 0 R /Contents 4 0 R "
        "/Group << /S /Transparency /CS /DeviceRGB >> >>",
        "<< /Length 78 >>\nstream\n"
        "q /R gs /R sh /Pattern cs /R scn 0 0 1 1 re f /Pattern CS /R SCN 0 0 m 1 1 l S Q q /R Do /R Do Q\n"
        "endstream",
        "<< /ExtGState << /R 6 0 R >> /Shading << /R 6 0 R >> /Pattern << /R 6 0 R >> /XObject << /R 6 0 R >> "
        ">>",
        first,
        second,
    };
    return pdfafuzz::MakeShell(objects, szHeader);
}

void Validate(std::string const& bytes, TPDFCompliance compliance, bool bPrepare)
{
    pdfafuzz::ValidateChecked(
        bytes, compliance,
        [&](CValidator& validator) {
            validator.SetPrepareToConvert(bPrepare);
            validator.m_bStrictMode = bPrepare;
        },
        [](CValidator&, bool) {});
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size > (1u << 16))
        return 0;
    std::string const input(reinterpret_cast<char const*>(data), size);
    size_t const split = input.find("\n%%\n");
    std::string const first = split == std::string::npos ? input : input.substr(0, split);
    std::string const second = split == std::string::npos ? std::string("null") : input.substr(split + 4);
    Validate(Shell(first, second, "%PDF-1.4\n"), ePDFA1b, false);
    Validate(Shell(first, second, "%PDF-1.7\n"), ePDFA2b, true);
    return 0;
}
