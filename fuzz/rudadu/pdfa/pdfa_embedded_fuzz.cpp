// The validator's embedded- and associated-file checks over arbitrary bytes: the input is
// the data of an embedded file stream named by the EmbeddedFiles tree, the catalog's AF
// array and a FileAttachment annotation of a small PDF/A container, validated as
// PDF/A-2b (an embedded PDF is validated by a nested validator) and as PDF/A-3b (it is
// opened for its claim). Then the same container is itself embedded in a second one, so
// that the data is reached by a nested validation one level down. An input with a
// "\n%%\n" holds extra entries of the file spec dictionary before it and the data after.
// Whatever the bytes, Validate ends, the verdict agrees with what was recorded, and the
// validator's object number and context chain are back where they started.
#include "pdfa_fuzzshell.h"

#include <cstdint>
#include <string>
#include <vector>

namespace {

using namespace PDF;

// 1 catalog, 2 pages, 3 page, 4 content, 5 the file spec, 6 the embedded file stream.
std::string Container(std::string const& entries, std::string const& data)
{
    std::vector<std::string> const objects = {
        "<< /Type /Catalog /Pages 2 0 R /Names << /EmbeddedFiles << /Names [(a) 5 0 R] >> >> /AF [5 0 R] "
        "/OutputIntents [<< /Type /OutputIntent /S /GTS_PDFA1 /OutputConditionIdentifier (sRGB) >>] >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << >> /Contents 4 0 R "
        "/Annots [<< /Type /Annot /Subtype /FileAttachment /F 4 /Rect [0 0 0 0] /FS 5 0 R >>] >>",
        pdffuzz::Stream("", "0 0 1 1 re f\n"),
        "<< /Type /Filespec /F (a.pdf) /UF (a.pdf) /Desc (data) /AFRelationship /Source /EF << /F 6 0 R /UF 6 0 R >> " +
            entries + " >>",
        pdffuzz::Stream("/Type /EmbeddedFile /Subtype /application#2Fpdf /Params << /ModDate (D:20260101120000Z) >>",
                        data),
    };
    return pdfafuzz::MakeShell(objects, "%PDF-1.7\n");
}

void Validate(std::string const& bytes, TPDFCompliance compliance, bool bNoTempFiles)
{
    pdfafuzz::ValidateChecked(
        bytes, compliance,
        [&](CValidator& validator) {
            validator.SetReportDetails(true);
            validator.SetNoTempFiles(bNoTempFiles);
            // An embedded file that decodes to more than this is refused.
            validator.SetMaxEmbeddedFileSize(4 << 20);
        },
        [](CValidator& validator, bool) {
            pdffuzz::Check(validator.GetObjNo() == 0);
            pdffuzz::Check(validator.GetChainTop() == nullptr);
        });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size > (1u << 16))
        return 0;
    std::string const input(reinterpret_cast<char const*>(data), size);
    size_t const split = input.find("\n%%\n");
    std::string const entries = split == std::string::npos ? std::string() : input.substr(0, split);
    std::string const payload = split == std::string::npos ? input : input.substr(split + 4);
    std::string const plain = Container(entries, payload);
    Validate(plain, ePDFA2b, true);
    Validate(plain, ePDFA3b, false);
    std::string const wrapped = Container("", plain);
    Validate(wrapped, ePDFA2b, true);
    Validate(wrapped, ePDFA3b, true);
    return 0;
}
