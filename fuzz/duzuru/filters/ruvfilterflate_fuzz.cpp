// Feeds arbitrary bytes to the Flate decoder in both forms and with changing read
// sizes, and round-trips them through the encoder.
//
// Input: one mode byte (bit 0 raw deflate, bit 1 fast level, the rest picks the read
// size), then the data.
#include <duzuru/filters/ruvfilterflate.h>
#include <duzuru/core/ruvstream.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

std::vector<unsigned char> ReadAll(RUV::IBasicStream<unsigned char>* pStream, uint64_t nChunk)
{
    std::vector<unsigned char> out;
    std::vector<unsigned char> buffer(nChunk);
    for (;;) {
        uint64_t const n = pStream->Read(buffer.data(), nChunk);
        if (n == 0)
            break;
        out.insert(out.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(n));
        // Decompression bombs are not what this target looks for.
        if (out.size() > (8u << 20))
            break;
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size < 1)
        return 0;
    unsigned const mode = data[0];
    bool const bRaw = (mode & 1) != 0;
    bool const bFast = (mode & 2) != 0;
    uint64_t const nChunk = 1 + (mode >> 2) * 531;
    ++data;
    --size;

    using TStreamPtr = RUV::CObjectPtr<RUV::IBasicStream<unsigned char>>;
    TStreamPtr source(new RUV::CMemoryStream(data, size));
    TStreamPtr decoder(new RUV::CFlateDecodeFilter(source, nullptr, bRaw));
    std::vector<unsigned char> const first = ReadAll(decoder, nChunk);
    if (first.size() <= (8u << 20)) {
        decoder->Reset();
        if (ReadAll(decoder, 8192) != first)
            std::abort();
        // Seeking back after the end decodes again from the start.
        if (!first.empty()) {
            uint64_t const nMiddle = first.size() / 2;
            unsigned char b = 0;
            if (!decoder->Seek(static_cast<int64_t>(nMiddle)) || decoder->Read(&b, 1) != 1 || b != first[nMiddle])
                std::abort();
        }
    }

    TStreamPtr sink(new RUV::CMemoryStream());
    {
        TStreamPtr encoder(new RUV::CFlateEncodeFilter(sink, nullptr, bRaw, bFast));
        if (encoder->Write(data, size) != size)
            std::abort();
    }
    sink->Reset();
    TStreamPtr roundTrip(new RUV::CFlateDecodeFilter(sink, nullptr, bRaw));
    std::vector<unsigned char> const back = ReadAll(roundTrip, nChunk);
    if (back.size() != size || (size && std::memcmp(back.data(), data, size) != 0))
        std::abort();
    return 0;
}
