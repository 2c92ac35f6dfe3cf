// Feeds arbitrary bytes and parameters to the predictor decoder, and round-trips whole
// rows through the encoder.
//
// Input: four bytes choosing predictor, colors, bits per component and columns (mostly
// sensible values, sometimes extreme ones), then the data.
#include <duzuru/filters/ruvfilterprediction.h>
#include <duzuru/core/ruvstream.h>

#include <climits>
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

int32_t Extreme(unsigned nByte)
{
    static int32_t const values[] = {0, -1, INT_MIN, INT_MAX, 1 << 16, 1 << 24, 3, 5};
    return values[nByte % 8];
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size < 4)
        return 0;
    static int32_t const predictors[] = {1, 2, 10, 11, 12, 13, 14, 15, 2, 12, 15, 3};
    static int32_t const depths[] = {1, 2, 4, 8, 16, 8, 16, 1};
    RUV::CPredictionParameters p;
    p.m_nPredictor = predictors[data[0] % 12];
    p.m_nColors = data[1] < 240 ? 1 + data[1] % 16 : Extreme(data[1]);
    p.m_nBitsPerComponent = data[2] < 248 ? depths[data[2] % 8] : Extreme(data[2]);
    p.m_nColumns = data[3] < 240 ? 1 + data[3] * 3 : Extreme(data[3]);
    uint64_t const nChunk = 1 + data[0] / 12 * 37;
    data += 4;
    size -= 4;

    using TStreamPtr = RUV::CObjectPtr<RUV::IBasicStream<unsigned char>>;
    TStreamPtr source(new RUV::CMemoryStream(data, size));
    TStreamPtr decoder(new RUV::CPredictionDecodeFilter(source, &p));
    std::vector<unsigned char> const first = ReadAll(decoder, nChunk);
    decoder->Reset();
    if (ReadAll(decoder, 8192) != first)
        std::abort();

    // The encoder's output decodes to its input when the input is whole rows.
    bool const bTIFF = p.m_nPredictor == 2 &&
                       (p.m_nBitsPerComponent == 1 || p.m_nBitsPerComponent == 8 || p.m_nBitsPerComponent == 16);
    bool const bPNG = p.m_nPredictor >= 10 && p.m_nPredictor <= 15;
    if ((bTIFF || bPNG) && p.m_nColors > 0 && p.m_nColors <= 16 && p.m_nColumns > 0 && p.m_nColumns < 1000 &&
        p.m_nBitsPerComponent > 0 && p.m_nBitsPerComponent <= 16) {
        uint64_t const nRow = (uint64_t(p.m_nColors) * uint64_t(p.m_nBitsPerComponent) * uint64_t(p.m_nColumns) + 7) / 8;
        size_t const nWhole = size / nRow * nRow;
        TStreamPtr sink(new RUV::CMemoryStream());
        {
            TStreamPtr encoder(new RUV::CPredictionEncodeFilter(sink, &p));
            if (encoder->Write(data, nWhole) != nWhole)
                std::abort();
        }
        sink->Reset();
        TStreamPtr roundTrip(new RUV::CPredictionDecodeFilter(sink, &p));
        std::vector<unsigned char> const back = ReadAll(roundTrip, nChunk);
        // TIFF prediction leaves the bits after a row's last sample as they are, and so
        // does the round trip.
        if (back.size() != nWhole || (nWhole && std::memcmp(back.data(), data, nWhole) != 0))
            std::abort();
    }
    return 0;
}
