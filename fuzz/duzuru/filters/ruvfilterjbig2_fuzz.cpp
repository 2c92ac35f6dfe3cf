// Drives the JBIG2 filters with arbitrary bytes. Decoding: the first bytes split the rest
// into a JBIG2Globals stream and the page's embedded stream, which the decode filter reads
// in pieces, then again after a reset. Encoding: rows taken from the bytes go through the
// encode filter and must come back exactly through the decode filter.
//
// Input: a mode byte (bit 7 encodes; bits 0-5 the read size - 1), then for decoding two
// bytes of globals length (high byte first, taken modulo the rest) and the data, for
// encoding one byte of width - 1 and the rows.
#include <duzuru/filters/ruvfilterjbig2.h>
#include <duzuru/core/ruvstream.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

using TStreamPtr = RUV::CObjectPtr<RUV::IBasicStream<unsigned char>>;

constexpr uint64_t kMaxOutput = uint64_t(1) << 26;

std::vector<unsigned char> ReadAll(RUV::IBasicStream<unsigned char>* pStream, uint64_t nChunk)
{
    std::vector<unsigned char> out;
    std::vector<unsigned char> buffer(nChunk);
    while (out.size() < kMaxOutput) {
        uint64_t const n = pStream->Read(buffer.data(), nChunk);
        if (n == 0)
            break;
        out.insert(out.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(n));
    }
    return out;
}

void Decode(uint8_t const* data, size_t size, uint64_t nChunk)
{
    if (size < 2)
        return;
    size_t const split = (static_cast<size_t>(data[0]) << 8 | data[1]) % (size - 1);
    data += 2;
    size -= 2;
    RUV::CJBIG2Parameters parameters;
    if (split)
        parameters.m_pGlobals = TStreamPtr(new RUV::CMemoryStream(data, split));
    TStreamPtr source(new RUV::CMemoryStream(data + split, size - split));
    TStreamPtr decoder(new RUV::CJBIG2DecodeFilter(source, &parameters, nullptr));
    if (!decoder->IsValid())
        return;
    uint64_t const nRowBytes = (static_cast<uint64_t>(parameters.m_nWidth) + 7) / 8;
    uint64_t const nPage = nRowBytes * static_cast<uint64_t>(parameters.m_nHeight);
    // pages beyond what is read back here are only decoded
    if (nPage > kMaxOutput)
        return;
    std::vector<unsigned char> const first = ReadAll(decoder, nChunk);
    if (first.size() != nPage)
        std::abort();
    if (!decoder->Reset() || ReadAll(decoder, 65536) != first)
        std::abort();
}

void Encode(uint8_t const* data, size_t size)
{
    if (size < 1)
        return;
    int const nWidth = 1 + data[0];
    uint64_t const nRowBytes = (static_cast<uint64_t>(nWidth) + 7) / 8;
    uint64_t const nHeight = (size - 1) / nRowBytes;
    if (nHeight == 0)
        return;
    std::vector<unsigned char> rows(data + 1, data + 1 + nHeight * nRowBytes);
    // the bits past the width are white on the way back
    if (nWidth % 8)
        for (uint64_t y = 0; y < nHeight; ++y)
            rows[y * nRowBytes + nRowBytes - 1] |= static_cast<unsigned char>(0xFF >> (nWidth % 8));
    RUV::CJBIG2Parameters parameters;
    parameters.m_nWidth = nWidth;
    parameters.m_nHeight = static_cast<int32_t>(nHeight);
    RUV::CObjectPtr<RUV::CMemoryStream> target(new RUV::CMemoryStream());
    {
        TStreamPtr encoder(new RUV::CJBIG2EncodeFilter(target.get(), &parameters, nullptr));
        if (encoder->Write(rows.data(), rows.size()) != rows.size())
            std::abort();
    }
    target->Seek(0);
    RUV::CJBIG2Parameters back;
    TStreamPtr decoder(new RUV::CJBIG2DecodeFilter(target.get(), &back, nullptr));
    if (!decoder->IsValid() || back.m_nWidth != nWidth || ReadAll(decoder, 4096) != rows)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size < 1)
        return 0;
    unsigned const nMode = data[0];
    if (nMode & 0x80)
        Encode(data + 1, size - 1);
    else
        Decode(data + 1, size - 1, 1 + (nMode & 63));
    return 0;
}
