// Merging of two documents from bytes with destinations, named destinations, outlines,
// embedded files, viewer preferences and colour-space adjustment on. The input is a
// twelve-byte header and two parts, each behind a little-endian 16-bit length: the first
// and second document (an empty second part reuses the first). Header: first page, last
// page (signed), outline level (signed), fit type, extra option bits (16 bits, little
// endian), the output page for the made destinations, the PDF/A flag of the output, and
// four bytes that give the coordinates; the bytes after the parts are the title of the
// outline item made (UTF-16, little endian). The first input's range goes in twice, the
// second input's whole document once, its outline copied again for a range; the first
// input is closed before the output and the second after it. Loops in name trees and
// outlines, deep outlines, names claimed many times and pages that never come must all
// end without a crash or leak; an output whose copies succeeded opens with its pages.
#include <rudadu/splmrg/pdfsplmrg.h>

#include <rudadu/syntax/pdffile.h>

#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvstream.h>

#include "pdffuzz_input.h"
#include "pdffuzz_quiet.h"
#include "pdffuzz_splmrg.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

constexpr size_t c_nHeader = 12;
constexpr int c_nMaxPages = 16;
// Destinations, named destinations and outline items always; links and annotations.
constexpr uint32_t c_nOptions = 0x2B;

using pdffuzz::TInputPtr;
using pdffuzz::TOutputPtr;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size < c_nHeader || size > (1u << 18))
        return 0;
    int const nFirst = data[0] % (c_nMaxPages + 2);
    int const nLast = static_cast<int8_t>(data[1]);
    int const nLevel = static_cast<int8_t>(data[2]) % 4;
    int const iFit = data[3] % 10;
    uint32_t const nOptions = c_nOptions | uint32_t(data[4]) | uint32_t(data[5]) << 8;
    int const nPage = data[6] % (2 * c_nMaxPages + 2);
    bool const bPDFA = (data[7] & 1) != 0;
    double const l = static_cast<int8_t>(data[8]) * 8.0, b = static_cast<int8_t>(data[9]) * 8.0;
    double const r = static_cast<int8_t>(data[10]) * 8.0, t = static_cast<int8_t>(data[11]) * 8.0;
    pdffuzz::SPartInput input{data + c_nHeader, size - c_nHeader};
    std::string const first = input.Part();
    std::string second = input.Part();
    std::string const rest = input.Rest();
    if (second.empty())
        second = first;
    std::vector<unsigned short> title;
    for (size_t i = 0; i + 1 < rest.size() && title.size() < 64; i += 2)
        title.push_back(static_cast<unsigned short>(uint8_t(rest[i]) | uint8_t(rest[i + 1]) << 8));
    title.push_back(0);

    pdffuzz::CQuietHandler handler;
    PDF::CByteStreamPtr pFirstStream, pSecondStream;
    try {
        TInputPtr pFirst = pdffuzz::OpenSplMrgInput(first, &handler, pFirstStream, c_nMaxPages);
        if (!pFirst)
            return 0;
        TInputPtr const pSecond = pdffuzz::OpenSplMrgInput(second, &handler, pSecondStream, c_nMaxPages);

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
            (void)copier.CopyOutputIntent();
            (void)copier.CopyViewerProperties();
            (void)copier.CopyEmbeddedFiles(false);
            for (int nRound = 0; nRound < 2; ++nRound) {
                bool const bCopied = copier.CopyPages(nFirst, nLast);
                bAll = bAll && bCopied;
                if (bCopied)
                    nCopied += pdffuzz::RangePageCount(pFirst.get(), nFirst, nLast);
            }
            (void)copier.CopyOutlines(nFirst, nLast, nLevel);
        }
        pFirst->Close();
        pFirst = nullptr;
        if (pSecond) {
            PDF::CSplMrgCopier copier(pSecond.get(), pOutput.get(), static_cast<int>(nOptions));
            (void)copier.CopyEmbeddedFiles(true);
            bool const bCopied = copier.CopyPages(1, 0);
            bAll = bAll && bCopied;
            if (bCopied)
                nCopied += pSecond->GetPageCount();
            (void)copier.CopyOutlines(1, nLast, nLevel);
        }
        (void)pOutput->MakeDestination(nPage, l, b, r, t, 1.0, iFit);
        (void)pOutput->SetOpenAction(nPage, l, b, r, t, 0.0, iFit);
        (void)pOutput->AddOutlineItem(title.data(), nPage, l, b, r, t, 2.0, iFit, nLevel, (data[7] & 2) != 0);
        bool const bClosed = pOutput->Close();
        if (pSecond)
            pSecond->Close();
        if (bAll && bClosed && nCopied > 0 && !bPDFA) {
            int const nWritten = pdffuzz::WrittenPageCount(pWritten, &handler);
            if (nWritten != nCopied)
                std::abort();
        }
    } catch (RUV::CError*) {
        // Out of memory: the shared error is never deleted.
    }
    return 0;
}
