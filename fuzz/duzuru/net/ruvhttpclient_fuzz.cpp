// Feeds arbitrary bytes to the simple client as the answer of its connection and reads
// the body it returns; the answer delivered whole and delivered in small pieces must give
// the same status, body and outcome.
//
// Input: one mode byte (bits 0-1 the size of the small pieces), then the data.
#include "ruvtextfuzz.h"

#include <duzuru/core/ruverror.h>
#include <duzuru/net/ruvhttpclient.h>

#include <vector>

namespace {

struct SOutcome {
    int nStatus = -1;
    bool bBody = false;
    std::vector<unsigned char> body;
    uint32_t code = 0;
    bool operator==(SOutcome const&) const = default;
};

SOutcome Receive(uint8_t const* data, size_t size, uint64_t nPiece)
{
    SOutcome outcome;
    RUV::CHTTP client;
    client.SetConnection(new textfuzz::CPieceSource(data, size, nPiece));
    RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> body = client.ReceiveResponse(&outcome.nStatus);
    outcome.code = static_cast<RUV::IError*>(RUV::IError::s_lastError)->GetCode();
    outcome.bBody = body.IsValid();
    if (body) {
        unsigned char buffer[4096];
        while (uint64_t const n = body->Read(buffer, sizeof buffer))
            outcome.body.insert(outcome.body.end(), buffer, buffer + n);
    }
    // Every body byte came from the answer.
    textfuzz::Require(outcome.body.size() <= size);
    return outcome;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size < 1 || size > (1 << 20))
        return 0;
    static uint64_t const s_pieces[] = {1, 3, 64, 4095};
    uint64_t const nPiece = s_pieces[data[0] & 3];
    ++data;
    --size;
    SOutcome const whole = Receive(data, size, SIZE_MAX);
    SOutcome const pieces = Receive(data, size, nPiece);
    textfuzz::Require(whole == pieces);
    return 0;
}
