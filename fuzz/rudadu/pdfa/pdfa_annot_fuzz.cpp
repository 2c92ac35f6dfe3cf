// The validator's annotation and action checks over arbitrary bytes: the input holds the
// bodies of objects 6 and 7 (split at the first "\n%%\n"); the one page of a PDF/A-2b
// shell lists object 6 as its annotation, the catalog takes it as its OpenAction and its
// AcroForm's first field, and the page's additional actions name it too, so that one body
// reaches the annotation, action and form-field hooks; object 7 is there for the first to
// refer to (an appearance stream, a Next action, a parent or kid). The second validation
// prepares to convert (the appearance pass) with a profile, over a first cross-reference
// table of two subsections (the signed-file rule). Whatever the bodies, Validate ends and
// the verdict agrees with what was recorded.
#include "pdfa_fuzzshell.h"

#include <cstdint>
#include <string>
#include <vector>

namespace {

using namespace PDF;

std::string Shell(std::string const& first, std::string const& second, char const* szHeader, bool bSubsections)
{
    std::vector<std::string> const objects = {
        "<< /Type /Catalog /Pages 2 0 R /OpenAction 6 0 R /AcroForm << /Fields [6 0 R 7 0 R] /DR 5 0 R >> "
        "/OutputIntents [<< /Type /OutputIntent /S /GTS_PDFA1 /OutputConditionIdentifier (sRGB) >>] >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources 5 0 R /Contents 4 0 R "
        "/Annots [6 0 R 7 0 R 6 0 R] /AA << /O 6 0 R /C 7 0 R >> >>",
        "<< /Length 13 >>\nstream\n0 0 1 1 re f\nendstream",
        "<< /Font << /F 6 0 R >> /XObject << /R 7 0 R >> >>",
        first,
        second,
    };
    std::string out = pdfafuzz::MakeShell(objects, szHeader);
    // Two subsections make the signed-file rule load the signature fields. The table
    // keeps its place, so startxref stays right.
    if (bSubsections) {
        std::string const one = "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
        std::string const two = "xref\n0 1\n0000000000 65535 f \n1 " + std::to_string(objects.size()) + "\n";
        out.replace(out.rfind(one), one.size(), two);
    }
    return out;
}

// The profile's annotation, action, XFA and resolution rules.
char const c_szProfile[] = "[Document]\nXfaNeedsRendering=true\n[Graphics]\nImageMaxDPI=300\nImageMinDPI=10\n"
                           "[Interactive Features]\nAnnotations=2\nAnnotation1=Link\nAnnotation2=W*\n"
                           "NonActions=1\nNonAction1=URI\n";

void Validate(std::string const& bytes, TPDFCompliance compliance, bool bPrepare)
{
    pdfafuzz::ValidateChecked(
        bytes, compliance,
        [&](CValidator& validator) {
            validator.SetPrepareToConvert(bPrepare);
            validator.m_bStrictMode = bPrepare;
            if (bPrepare) {
                CByteStreamPtr const pProfile(new RUV::CMemoryStream(
                    reinterpret_cast<unsigned char const*>(c_szProfile), static_cast<unsigned long>(sizeof c_szProfile - 1)));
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
    std::string const input(reinterpret_cast<char const*>(data), size);
    size_t const split = input.find("\n%%\n");
    std::string const first = split == std::string::npos ? input : input.substr(0, split);
    std::string const second = split == std::string::npos ? std::string("null") : input.substr(split + 4);
    Validate(Shell(first, second, "%PDF-1.7\n", false), ePDFA2b, false);
    Validate(Shell(first, second, "%PDF-1.7\n", true), ePDFA2a, true);
    return 0;
}
