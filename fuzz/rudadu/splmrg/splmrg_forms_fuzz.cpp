// Merging of two documents from bytes with form fields, logical structure and the
// maker's stamp data, under the flatten bits. The input is an eight-byte header and two
// parts, each behind a little-endian 16-bit length: the first and second document (an
// empty second part reuses the first). Header: first and last page of the first input
// (last signed), three bytes of option bits (little endian, masked to the link,
// annotation, outline, destination, flatten, resource, rename and signature bits; form
// fields and structure are always copied), first and last page of the second input, and
// flags: 1 a PDF/A output, 2 the first range copied twice, 4 the second input closed
// before the output, 8 the first input's catalog copied, 16 the second input copied with
// the rename bit flipped. Deep and cyclic field trees, structure elements whose "P" and
// "K" lead in circles, same-named fields and fonts, annotations without appearances and
// stamp registries of every shape must all end without a crash or leak; an output whose
// copies succeeded opens with its pages.
#include <rudadu/splmrg/pdfsplmrg.h>

#include <rudadu/syntax/pdffile.h>

#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvstream.h>

#include "pdffuzz_input.h"
#include "pdffuzz_quiet.h"
#include "pdffuzz_splmrg.h"

#include <cstdint>
#include <cstdlib>

namespace {

constexpr size_t c_nHeader = 8;
constexpr int c_nMaxPages = 16;
// Form fields and logical structure always.
constexpr uint32_t c_nBaseOptions = 0x0014;
// What the input may add: links, annotations, outline items, named destinations, every
// flatten bit, resource sharing, renaming, unsigned signatures.
constexpr uint32_t c_nInputOptions = 0xF3EB;

using pdffuzz::TInputPtr;
using pdffuzz::TOutputPtr;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size < c_nHeader || size > (1u << 18))
        return 0;
    int const nFirst = data[0] % (c_nMaxPages + 2);
    int const nLast = static_cast<int8_t>(data[1]);
    uint32_t const nOptions =
        c_nBaseOptions | ((uint32_t(data[2]) | uint32_t(data[3]) << 8 | uint32_t(data[4]) << 16) & c_nInputOptions);
    int const nSecondFirst = data[5] % (c_nMaxPages + 2);
    int const nSecondLast = static_cast<int8_t>(data[6]);
    unsigned const flags = data[7];
    bool const bPDFA = (flags & 1) != 0;
    pdffuzz::SPartInput input{data + c_nHeader, size - c_nHeader};
    std::string const first = input.Part();
    std::string second = input.Part();
    if (second.empty())
        second = first;

    pdffuzz::CQuietHandler handler;
    PDF::CByteStreamPtr pFirstStream, pSecondStream;
    try {
        TInputPtr const pFirst = pdffuzz::OpenSplMrgInput(first, &handler, pFirstStream, c_nMaxPages);
        if (!pFirst)
            return 0;
        TInputPtr pSecond = pdffuzz::OpenSplMrgInput(second, &handler, pSecondStream, c_nMaxPages);

        PDF::CByteStreamPtr pWritten;
        TOutputPtr const pOutput = pdffuzz::CreateSplMrgOutput(&handler, pWritten);
        if (!pOutput)
            return 0;
        if (bPDFA)
            pOutput->PDF::CDocument::MergeCompliance(ePDFA2b);

        bool bAll = true;
        int nCopied = 0;
        {
            PDF::CSplMrgCopier copier(pFirst.get(), pOutput.get(), static_cast<int>(nOptions));
            if (flags & 8)
                (void)copier.CopyCatalog();
            for (int nRound = 0; nRound < ((flags & 2) ? 2 : 1); ++nRound) {
                bool const bCopied = copier.CopyPages(nFirst, nLast);
                bAll = bAll && bCopied;
                if (bCopied)
                    nCopied += pdffuzz::RangePageCount(pFirst.get(), nFirst, nLast);
            }
        }
        if (pSecond) {
            uint32_t const nSecondOptions = (flags & 16) ? nOptions ^ PDF::ePdfRenameConflictingFields : nOptions;
            PDF::CSplMrgCopier copier(pSecond.get(), pOutput.get(), static_cast<int>(nSecondOptions));
            bool const bCopied = copier.CopyPages(nSecondFirst, nSecondLast);
            bAll = bAll && bCopied;
            if (bCopied)
                nCopied += pdffuzz::RangePageCount(pSecond.get(), nSecondFirst, nSecondLast);
        }
        if (pSecond && (flags & 4)) {
            pSecond->Close();
            pSecond = nullptr;
        }
        bool const bClosed = pOutput->Close();
        pFirst->Close();
        if (pSecond)
            pSecond->Close();
        if (bAll && bClosed && nCopied > 0 && !bPDFA)
            pdffuzz::Check(pdffuzz::WrittenPageCount(pWritten, &handler) == nCopied);
    } catch (RUV::CError* pError) {
        pdffuzz::Forget(pError);
    }
    return 0;
}
