// Helpers of the TIFF library's fuzz targets: bounded reads of whole streams.
#pragma once

#include <duzuru/core/ruvobject.h>
#include <duzuru/core/ruvstream.h>

#include <cstdint>
#include <vector>

namespace tiffuzz {

using TBytes = std::vector<unsigned char>;
using TStreamPtr = RUV::CObjectPtr<RUV::IBasicStream<unsigned char>>;

// At most nLimit bytes of a stream, read in blocks of nChunk (its preferred size when 0).
inline TBytes ReadSome(RUV::IBasicStream<unsigned char>* pStream, uint64_t nLimit, uint64_t nChunk = 0)
{
    TBytes out;
    if (!pStream || !pStream->IsValid())
        return out;
    if (nChunk == 0)
        nChunk = pStream->GetPreferredBufferSize();
    if (nChunk == 0 || nChunk > (uint64_t{1} << 20))
        nChunk = 8192;
    TBytes block(static_cast<size_t>(nChunk));
    while (out.size() < nLimit) {
        uint64_t const n = pStream->Read(block.data(), nChunk);
        if (n == 0 || n > nChunk)
            break;
        out.insert(out.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(n));
    }
    return out;
}

inline TBytes BytesOf(RUV::CMemoryStream* pStream)
{
    pStream->Reset();
    return ReadSome(pStream, uint64_t{1} << 26, 65536);
}

} // namespace tiffuzz
