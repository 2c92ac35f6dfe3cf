// Merged PDFs of arbitrary bytes: the input is cut at every "\n%%SPLIT%%\n"; the first part
// is the source PDF (read with recovery), the others are the FDF or XFDF streams. A copy
// that comes back must open as a PDF with the source's page count; the creator's own
// document must keep its one page whatever happens.
#include <rudadu/creator/pdfcreator.h>
#include <rudadu/document/pdfdoc.h>

#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvstream.h>

#include "pdffuzz_quiet.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr char c_szSplit[] = "\n%%SPLIT%%\n";
constexpr size_t c_nSplit = sizeof c_szSplit - 1;
constexpr int c_nMaxStreams = 8;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size > (1u << 18))
        return 0;
    std::vector<PDF::CByteStreamPtr> parts;
    size_t start = 0;
    for (size_t i = 0; i + c_nSplit <= size && static_cast<int>(parts.size()) < c_nMaxStreams; ++i) {
        if (std::memcmp(data + i, c_szSplit, c_nSplit) != 0)
            continue;
        parts.emplace_back(new RUV::CMemoryStream(data + start, static_cast<unsigned long>(i - start)));
        start = i + c_nSplit;
        i = start - 1;
    }
    parts.emplace_back(new RUV::CMemoryStream(data + start, static_cast<unsigned long>(size - start)));

    pdffuzz::CQuietHandler handler;
    try {
        PDF::CCreator creator(&handler);
        PDF::CByteStreamPtr const pOutput(new RUV::CMemoryStream());
        if (!creator.Create(pOutput, PDF::CTextString(), PDF::CTextString(), -1, 0, nullptr, nullptr, PDF::CString(),
                            false))
            return 0;
        creator.AddPage(creator.CreatePage());
        RUV::CObjectArray<RUV::IBasicStream<unsigned char>*> fdf;
        for (size_t i = 1; i < parts.size(); ++i)
            fdf.Add(parts[i].get());
        PDF::CByteStreamPtr const pMerged = creator.GetMergedPdf(parts[0].get(), fdf, PDF::CTextString());
        if (creator.GetPageCount() != 1)
            std::abort();
        if (RUV::IsObjectAddress(pMerged.get())) {
            PDF::CDocument source(&handler);
            parts[0]->Reset();
            int const nPages = source.Open(parts[0].get(), PDF::CTextString(), false) ? source.GetPageCount() : -1;
            PDF::CDocument copy(&handler);
            if (!copy.Open(pMerged.get(), PDF::CTextString(), false))
                std::abort();
            if (nPages >= 0 && copy.GetPageCount() != nPages)
                std::abort();
            (void)copy.Close();
            (void)source.Close();
        }
        (void)creator.Close();
    } catch (RUV::CError*) {
        // Out of memory: the shared error is never deleted.
    }
    return 0;
}
