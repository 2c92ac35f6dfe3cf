// Split and merge over documents of arbitrary bytes. The first eight bytes choose the
// copy: the first page, the last page (signed), the option bits (little endian) and the
// rotation offset (signed, little endian, in quarter turns); the rest is a PDF opened
// twice as split/merge input. The first input's range and the second input's whole
// document are copied into one output written to memory; the first input is closed
// before the output and the second after it, so the output cleans up after the first.
// An output whose copies all succeeded must open again with the pages copied.
#include <rudadu/splmrg/pdfsplmrg.h>

#include <rudadu/syntax/pdffile.h>

#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvstream.h>

#include "pdffuzz_quiet.h"
#include "pdffuzz_splmrg.h"

#include <cstdint>
#include <cstdlib>

namespace {

constexpr size_t c_nHeader = 8;
constexpr int c_nMaxPages = 16;

using pdffuzz::TInputPtr;
using pdffuzz::TOutputPtr;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size < c_nHeader || size > (1u << 18))
        return 0;
    int const nFirst = data[0] % (c_nMaxPages + 2);
    int const nLast = static_cast<int8_t>(data[1]);
    uint32_t const nOptions = uint32_t(data[2]) | uint32_t(data[3]) << 8 | uint32_t(data[4]) << 16 |
                              uint32_t(data[5]) << 24;
    int const nRotate = static_cast<int16_t>(data[6] | data[7] << 8) * 90;
    PDF::CByteStreamPtr const pSource(
        new RUV::CMemoryStream(data + c_nHeader, static_cast<unsigned long>(size - c_nHeader)));

    pdffuzz::CQuietHandler handler;
    try {
        TInputPtr pFirst = pdffuzz::OpenSplMrgInput(pSource, &handler, (nOptions & 0x80000000u) == 0);
        if (!pFirst)
            return 0;
        int const nPages = pFirst->GetPageCount();
        if (nPages > c_nMaxPages)
            return 0;
        TInputPtr const pSecond = pdffuzz::OpenSplMrgInput(pSource, &handler, true);

        PDF::CByteStreamPtr pWritten;
        TOutputPtr const pOutput = pdffuzz::CreateSplMrgOutput(&handler, pWritten, (nOptions & 0x40000000u) != 0);
        if (!pOutput)
            return 0;

        bool bAll = true;
        int nCopied = 0;
        {
            PDF::CSplMrgCopier copier(pFirst.get(), pOutput.get(), static_cast<int>(nOptions & 0x3FFFFu));
            copier.SetRotate(nRotate);
            (void)copier.CopyOutputIntent();
            bool const bCopied = copier.CopyPages(nFirst, nLast);
            bAll = bCopied;
            if (bCopied)
                nCopied += ((nLast < 1 || nLast > nPages) ? nPages : nLast) - nFirst + 1;
        }
        pFirst->Close();
        pFirst = nullptr;
        if (pSecond) {
            PDF::CSplMrgCopier copier(pSecond.get(), pOutput.get(), static_cast<int>(nOptions & 0x3FFFFu));
            bool const bCopied = copier.CopyPages(1, 0);
            bAll = bAll && bCopied;
            if (bCopied)
                nCopied += pSecond->GetPageCount();
        }
        bool const bClosed = pOutput->Close();
        if (pSecond)
            pSecond->Close();
        if (bAll && bClosed && nCopied > 0) {
            int const nWritten = pdffuzz::WrittenPageCount(pWritten, &handler);
            if (nWritten != nCopied)
                std::abort();
        }
    } catch (RUV::CError*) {
        // Out of memory: the shared error is never deleted.
    }
    return 0;
}
