// Feeds arbitrary bytes to the JBIG2 image-file codec: probed (the file header first),
// opened, every page selected and every row decoded, and the first page written again
// through a writing codec and read back equal.
//
// Input: the file. Pages whose rows would take more than kMaxPage bytes are skipped (the
// size is read from the file with the JBIG2 codec before the page is selected). Pages taller
// than kMaxRows rows that are not written again have their first kMaxRows rows decoded, then
// rows at an even step down to the last: a few bytes can declare millions of rows, and the
// calls of the row loop would otherwise be most of the run.
#include <rudadu/image/pdfcodec.h>
#include <rudadu/image/pdfcodecformats.h>

#include "pdffuzz_quiet.h"

#include <duzuru/core/ruvbufferedstream.h>
#include <duzuru/core/ruvstream.h>

#include <jbig2/jb2.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr uint64_t kMaxPage = 1 << 24;
constexpr int kMaxPages = 8;
// Pages written again and read back: the encoder's own work grows with the page, not the input.
constexpr uint64_t kMaxRewrite = 1 << 20;
constexpr int kMaxRows = 1 << 18;

struct TBytes {
    uint8_t const* p;
    size_t n;
};

uint64_t Read(unsigned char* b, uint64_t off, uint64_t n, void* param)
{
    auto const* s = static_cast<TBytes const*>(param);
    if (off >= s->n)
        return 0;
    n = std::min<uint64_t>(n, s->n - off);
    std::memcpy(b, s->p + off, n);
    return n;
}
void* Alloc(uint64_t n, void*) { return n > kMaxPage * 4 ? nullptr : std::malloc(n); }
JB2_Error Free(void* p, void*)
{
    std::free(p);
    return 0;
}

// The row bytes x height of each page, 0 when unknown.
std::vector<uint64_t> PageSizes(TBytes const& bytes)
{
    std::vector<uint64_t> sizes;
    JB2_Document_Handle* h = nullptr;
    if (JB2_Document_Start(&h, Alloc, nullptr, Free, nullptr, Read, const_cast<TBytes*>(&bytes), nullptr, nullptr))
        return sizes;
    uint64_t n = 0;
    JB2_Document_Get_Property(h, cJB2_Prop_Number_Of_Pages, &n);
    for (uint64_t i = 0; i < n && i < kMaxPages; ++i) {
        uint64_t w = 0, hh = 0;
        if (JB2_Document_Set_Page(h, i) || JB2_Document_Get_Property(h, cJB2_Prop_Width, &w) ||
            JB2_Document_Get_Property(h, cJB2_Prop_Height, &hh) || hh > UINT32_MAX) {
            sizes.push_back(0);
            continue;
        }
        sizes.push_back((w + 7) / 8 * hh);
    }
    JB2_Document_End(&h);
    return sizes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    pdffuzz::CQuietHandler quiet;
    RUV::CObjectPtr<RUV::CMemoryStream> pMemory(new RUV::CMemoryStream(data, size));
    RUV::CObjectPtr<RUV::CBufferedInputStream> pInput(new RUV::CBufferedInputStream(pMemory));
    PDF::CCodecJBIG2 codec(&quiet);
    if (!codec.CanOpen(pInput) || !codec.Open(pInput))
        return 0;
    std::vector<uint64_t> const sizes = PageSizes(TBytes{data, size});
    int const nPages = std::min<int>(codec.GetPageCount(), static_cast<int>(sizes.size()));
    std::vector<std::vector<unsigned char>> first;
    for (int nPage = 1; nPage <= nPages; ++nPage) {
        uint64_t const nSize = sizes[static_cast<size_t>(nPage - 1)];
        if (nSize == 0 || nSize > kMaxPage || !codec.SetPage(nPage))
            continue;
        bool const bRewrite = first.empty() && nSize <= kMaxRewrite;
        std::vector<std::vector<unsigned char>> rows;
        std::vector<unsigned char> row(codec.m_nBytesPerRow);
        int const nHeight = codec.GetHeight();
        int const nStep = bRewrite || nHeight <= kMaxRows ? 1 : (nHeight - kMaxRows) / kMaxRows + 1;
        for (int y = 0; y < nHeight; y += y < kMaxRows ? 1 : nStep) {
            if (!codec.Decode(y, row.data()))
                std::abort();
            if (bRewrite)
                rows.push_back(row);
        }
        if (!codec.Decode(nHeight - 1, row.data()))
            std::abort();
        std::vector<unsigned char> past(codec.m_nBytesPerRow + 1);
        if (codec.Decode(codec.GetHeight(), past.data()))
            std::abort();
        if (first.empty() && !rows.empty()) {
            first = rows;
            // the page written again reads back equal
            PDF::CCodecJBIG2 writer(&quiet);
            RUV::CObjectPtr<RUV::CMemoryStream> pOut(new RUV::CMemoryStream());
            if (!writer.Create(pOut.get()))
                std::abort();
            writer.SetWidth(codec.GetWidth());
            writer.SetHeight(codec.GetHeight());
            writer.SetBitsPerComponent(1);
            writer.SetComponentsPerPixel(1);
            writer.SetXDPI(codec.GetXDPI());
            writer.SetYDPI(codec.GetYDPI());
            if (!writer.BeginPage())
                std::abort();
            for (int y = 0; y < codec.GetHeight(); ++y)
                if (!writer.Encode(y, rows[static_cast<size_t>(y)].data()))
                    std::abort();
            if (!writer.EndPage() || !writer.Close())
                std::abort();
            RUV::CObjectPtr<RUV::CBufferedInputStream> pBack(new RUV::CBufferedInputStream(pOut.get()));
            PDF::CCodecJBIG2 reader(&quiet);
            if (!reader.Open(pBack) || !reader.SetPage(1))
                std::abort();
            for (int y = 0; y < reader.GetHeight(); ++y) {
                std::vector<unsigned char> row(reader.m_nBytesPerRow);
                // the codec clears the bits past the width: compare whole pixels only
                if (!reader.Decode(y, row.data()) || row.size() != rows[static_cast<size_t>(y)].size())
                    std::abort();
                int const nTail = codec.GetWidth() % 8;
                std::vector<unsigned char> want = rows[static_cast<size_t>(y)];
                if (nTail) {
                    want.back() |= static_cast<unsigned char>(0xFF >> nTail);
                    row.back() |= static_cast<unsigned char>(0xFF >> nTail);
                }
                if (row != want)
                    std::abort();
            }
        }
    }
    codec.Close();
    return 0;
}
