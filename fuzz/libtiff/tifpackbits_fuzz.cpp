// PackBits: arbitrary bytes decoded in blocks of a size taken from the input, the result
// encoded in rows and decoded again, which must give the rows back.
//
// Input: the read size (1 to 256), the row length (1 to 65536, two bytes), then the data.
#include "tif_fuzz_common.h"

#include <libtiff/tifpackbits.h>

#include <duzuru/core/ruvstream.h>

#include <algorithm>

namespace {

using namespace tiffuzz;

constexpr uint64_t kMaxOutput = uint64_t{1} << 22;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size < 3)
        return 0;
    uint64_t const nChunk = 1 + data[0];
    uint64_t const nRowLength = 1 + (static_cast<uint64_t>(data[1]) << 8 | data[2]);
    data += 3;
    size -= 3;

    RUV::CObjectPtr<RUV::CMemoryStream> pSource(new RUV::CMemoryStream(data, size));
    TStreamPtr pDecoder(new TIFF::CPackBitsDecodeFilter(pSource.get()));
    TBytes const decoded = ReadSome(pDecoder.get(), kMaxOutput, nChunk);
    // A reset decodes the same bytes.
    if (pDecoder->Reset()) {
        TBytes const again = ReadSome(pDecoder.get(), kMaxOutput, 4096);
        if (again != decoded)
            __builtin_trap();
    }

    // Whole rows round-trip through the encoder, given to it in pieces of the read size.
    uint64_t const nRows = decoded.size() / nRowLength;
    uint64_t const nBytes = nRows * nRowLength;
    RUV::CObjectPtr<RUV::CMemoryStream> pEncoded(new RUV::CMemoryStream(0, 65536));
    {
        TStreamPtr pEncoder(new TIFF::CPackBitsEncodeFilter(pEncoded.get(), nRowLength));
        for (uint64_t nDone = 0; nDone < nBytes;) {
            uint64_t const n = std::min(nChunk, nBytes - nDone);
            if (!pEncoder->WriteAll(decoded.data() + nDone, n))
                __builtin_trap();
            nDone += n;
        }
    }
    TBytes const encoded = BytesOf(pEncoded.get());
    // Two equal bytes become a run of their own, so three bytes may take four (a literal of
    // one, a run of two); no row grows by more than that and one header.
    if (encoded.size() > nBytes + nBytes / 3 + nRows)
        __builtin_trap();
    RUV::CObjectPtr<RUV::CMemoryStream> pBack(new RUV::CMemoryStream(encoded.data(), encoded.size()));
    TStreamPtr pRedecoder(new TIFF::CPackBitsDecodeFilter(pBack.get()));
    TBytes const back = ReadSome(pRedecoder.get(), kMaxOutput, 4096);
    if (back.size() != nBytes || !std::equal(back.begin(), back.end(), decoded.begin()))
        __builtin_trap();
    return 0;
}
