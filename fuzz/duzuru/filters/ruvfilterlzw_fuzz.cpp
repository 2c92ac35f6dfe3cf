// Feeds arbitrary bytes to the LZW decoder with both early change values and changing
// read sizes, and round-trips them through the encoder.
//
// Input: one mode byte (bit 0 early change, the rest picks the read size), then the data.
#include <duzuru/filters/ruvfilterlzw.h>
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
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size < 1)
        return 0;
    unsigned const mode = data[0];
    uint64_t const nChunk = 1 + (mode >> 1) * 97;
    ++data;
    --size;

    using TStreamPtr = RUV::CObjectPtr<RUV::IBasicStream<unsigned char>>;
    RUV::CLZWParameters parameters;
    parameters.m_nEarlyChange = static_cast<int>(mode & 1);
    TStreamPtr source(new RUV::CMemoryStream(data, size));
    TStreamPtr decoder(new RUV::CLZWDecodeFilter(source, &parameters, nullptr));
    std::vector<unsigned char> const first = ReadAll(decoder, nChunk);
    decoder->Reset();
    if (ReadAll(decoder, 4096) != first)
        std::abort();

    RUV::CLZWParameters encoding;
    encoding.m_nEarlyChange = static_cast<int>(mode & 1);
    TStreamPtr sink(new RUV::CMemoryStream());
    {
        TStreamPtr encoder(new RUV::CLZWEncodeFilter(sink, &encoding));
        if (encoder->Write(data, size) != size)
            std::abort();
    }
    sink->Reset();
    TStreamPtr roundTrip(new RUV::CLZWDecodeFilter(sink, &encoding, nullptr));
    std::vector<unsigned char> const back = ReadAll(roundTrip, nChunk);
    if (back.size() != size || (size && std::memcmp(back.data(), data, size) != 0))
        std::abort();
    return 0;
}
