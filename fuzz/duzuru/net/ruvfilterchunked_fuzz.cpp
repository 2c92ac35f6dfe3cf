// Feeds arbitrary bytes to the chunked transfer decoder as the data of a connection,
// delivered whole or in small pieces and read in small or large blocks, and requires
// the same body and outcome; then round-trips the bytes through the encoder.
//
// Input: one mode byte (bits 0-3 the read size, bits 4-7 the encoder's chunk size),
// then the data.
#include "ruvtextfuzz.h"

#include <duzuru/core/ruverror.h>
#include <duzuru/net/ruvfilterchunked.h>
#include <duzuru/net/ruvtcpstream.h>

namespace {

struct SOutcome {
    std::vector<unsigned char> body;
    int64_t last = 0;
    uint32_t code = 0;
    bool operator==(SOutcome const&) const = default;
};

SOutcome Decode(uint8_t const* data, size_t size, uint64_t nPiece, uint64_t nRead)
{
    SOutcome outcome;
    RUV::CObjectPtr<textfuzz::CPieceSource> connection(new textfuzz::CPieceSource(data, size, nPiece));
    RUV::CObjectPtr<RUV::CTCPInputStream> tcp(new RUV::CTCPInputStream(connection));
    RUV::CObjectPtr<RUV::CChunkedDecodeFilter> decoder(new RUV::CChunkedDecodeFilter(tcp, nullptr));
    std::vector<unsigned char> buffer(nRead);
    for (;;) {
        int64_t const n = decoder->Read2(buffer.data(), nRead);
        if (n <= 0) {
            outcome.last = n;
            RUV::IError* pError = RUV::IError::s_lastError;
            outcome.code = pError ? pError->GetCode() : 0;
            break;
        }
        textfuzz::Require(static_cast<uint64_t>(n) <= nRead);
        outcome.body.insert(outcome.body.end(), buffer.begin(), buffer.begin() + n);
    }
    return outcome;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size < 1)
        return 0;
    unsigned const mode = data[0];
    ++data;
    --size;
    uint64_t const nRead = 1 + (mode & 15) * 37;
    textfuzz::Require(Decode(data, size, SIZE_MAX, 8192) == Decode(data, size, 1 + (mode & 3), nRead));

    RUV::CObjectPtr<RUV::CMemoryStream> wire(new RUV::CMemoryStream());
    {
        RUV::CObjectPtr<RUV::CChunkedEncodeFilter> encoder(new RUV::CChunkedEncodeFilter(wire, 1 + (mode >> 4) * 50));
        textfuzz::Require(encoder->WriteAll(data, size) || size == 0);
    }
    std::vector<unsigned char> encoded(static_cast<size_t>(wire->GetLength()));
    wire->Reset();
    textfuzz::Require(wire->ReadAll(encoded.data(), encoded.size()) == encoded.size());
    SOutcome const back = Decode(encoded.data(), encoded.size(), 3, nRead);
    textfuzz::Require(back.last == 0 && back.code == 0);
    textfuzz::Require(back.body == std::vector<unsigned char>(data, data + size));
    return 0;
}
