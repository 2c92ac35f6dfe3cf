// Feeds arbitrary bytes to the JPX decode filter with the conformance checks asked or not,
// reads the rows in chunks, resets and reads again; in encoder mode the bytes are rows of
// an image described by the first bytes, compressed by the encode filter and decoded back.
//
// Input: a mode byte (bit 0: encoder; bit 1: checks; bits 2-7: the read size), then in
// decoder mode the file, in encoder mode width, height, components and colour model,
// bits and quality, then the rows.
#include <duzuru/filters/ruvfilterjpx.h>
#include <duzuru/core/ruvstream.h>

#include <cstdint>
#include <vector>

namespace {

constexpr uint64_t kMaxOutput = 1 << 22;

void Drain(RUV::IBasicStream<unsigned char>* pStream, uint64_t nChunk)
{
    std::vector<unsigned char> buffer(nChunk);
    uint64_t nTotal = 0;
    while (nTotal < kMaxOutput) {
        uint64_t const n = pStream->Read(buffer.data(), nChunk);
        if (n == 0)
            break;
        nTotal += n;
    }
}

void Decode(uint8_t const* data, size_t size, bool bChecks, uint64_t nChunk)
{
    RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> pInput(new RUV::CMemoryStream(data, size));
    RUV::CJPXParameters parameters;
    parameters.m_nCheckFlags = bChecks ? 63 : 0;
    RUV::CObjectPtr<RUV::CJPXDecodeFilter> pFilter(new RUV::CJPXDecodeFilter(pInput, &parameters, nullptr));
    if (!pFilter->IsValid())
        return;
    // Images the harness would not hold are described only.
    uint64_t const nBytes = (uint64_t(parameters.m_nWidth) * uint64_t(parameters.m_nComponents) *
                                 uint64_t(parameters.m_nBitsPerComponent) + 7) / 8 * uint64_t(parameters.m_nHeight);
    if (nBytes > kMaxOutput || parameters.m_nComponents > 64)
        return;
    Drain(pFilter, nChunk);
    if (pFilter->Reset())
        Drain(pFilter, nChunk);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size < 1)
        return 0;
    unsigned const mode = data[0];
    uint64_t const nChunk = 1 + (mode >> 2) * 97;
    if (!(mode & 1)) {
        Decode(data + 1, size - 1, (mode & 2) != 0, nChunk);
        return 0;
    }
    if (size < 6)
        return 0;
    RUV::CJPXParameters parameters;
    parameters.m_nWidth = 1 + data[1] % 40;
    parameters.m_nHeight = 1 + data[2] % 40;
    parameters.m_nComponents = 1 + (data[3] & 3);
    parameters.m_nColorSpace = (data[3] >> 2) % 6;
    parameters.m_nBitsPerComponent = 1 + (data[4] & 15);
    parameters.m_nQuality = data[5] & 0x80 ? 1 + data[5] % 100 : 100;
    std::vector<unsigned char> encoded;
    RUV::CObjectPtr<RUV::CMemoryStream> pOutput(new RUV::CMemoryStream());
    {
        RUV::CObjectPtr<RUV::CJPXEncodeFilter> pEncoder(new RUV::CJPXEncodeFilter(pOutput, &parameters, nullptr));
        if (pEncoder->IsValid() && size > 6)
            pEncoder->Write(data + 6, size - 6);
    }
    pOutput->Seek(0);
    std::vector<unsigned char> bytes;
    unsigned char buffer[4096];
    for (uint64_t n; (n = pOutput->Read(buffer, sizeof(buffer))) > 0;)
        bytes.insert(bytes.end(), buffer, buffer + n);
    if (!bytes.empty())
        Decode(bytes.data(), bytes.size(), (mode & 2) != 0, nChunk);
    return 0;
}
