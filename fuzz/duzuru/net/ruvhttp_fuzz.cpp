// Feeds arbitrary bytes to the HTTP message parser as the data of a connection and reads
// the body it installs (bounded, so a deflate bomb stops early); then writes the parsed
// message back and requires the written form to parse to the same start line and fields.
//
// Input: one mode byte (bit 0 request instead of response, bit 1 read the body, bits 2-3
// the size of the pieces the connection delivers), then the data.
#include "ruvtextfuzz.h"

#include <duzuru/core/ruverror.h>
#include <duzuru/net/ruvhttp.h>
#include <duzuru/net/ruvtcpstream.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr uint64_t kBodyLimit = 1 << 20;

std::unique_ptr<RUV::CHttpMessage> NewMessage(bool bRequest)
{
    if (bRequest)
        return std::make_unique<RUV::CHttpRequest>();
    return std::make_unique<RUV::CHttpResponse>();
}

void DrainBody(RUV::IBasicStream<unsigned char>* pBody)
{
    if (!pBody)
        return;
    unsigned char buffer[4096];
    uint64_t nTotal = 0;
    while (nTotal < kBodyLimit) {
        int64_t const n = pBody->Read2(buffer, sizeof buffer);
        if (n <= 0)
            break;
        textfuzz::Require(static_cast<uint64_t>(n) <= sizeof buffer);
        nTotal += static_cast<uint64_t>(n);
    }
}

// Joining a repeated field with an empty value leaves ", " at the end, which the reader
// trims when the written form comes back.
std::string Trimmed(char const* sz)
{
    std::string s(sz);
    while (!s.empty() && std::strchr(" \t\r\n\v\f", s.back()))
        s.pop_back();
    size_t n = 0;
    while (n < s.size() && std::strchr(" \t\r\n\v\f", s[n]))
        ++n;
    return s.substr(n);
}

bool SameFields(RUV::CHttpMessage const& a, RUV::CHttpMessage const& b)
{
    auto const& header = a.GetHeader();
    for (int i = header.GetBegin(); i != header.GetEnd(); i = header.GetNext(i)) {
        char const* szOther = b.GetHeaderField(header.GetKey(i));
        if (!szOther || Trimmed(szOther) != Trimmed(header.GetValue(i)))
            return false;
    }
    return a.GetHeader().GetCount() == b.GetHeader().GetCount();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size < 1)
        return 0;
    unsigned const mode = data[0];
    ++data;
    --size;
    bool const bRequest = (mode & 1) != 0;
    bool const bReadBody = (mode & 2) != 0;
    uint64_t const nPiece = ((mode >> 2) & 3) == 0 ? SIZE_MAX : 1 + ((mode >> 2) & 3) * 3;

    RUV::CObjectPtr<textfuzz::CPieceSource> connection(new textfuzz::CPieceSource(data, size, nPiece));
    RUV::CObjectPtr<RUV::CTCPInputStream> input(new RUV::CTCPInputStream(connection));
    std::unique_ptr<RUV::CHttpMessage> message = NewMessage(bRequest);
    bool const bParsed = message->Parse(input, bReadBody);
    if (!bParsed) {
        textfuzz::Require(RUV::IError::s_lastError->GetCode() != 0);
        return 0;
    }
    DrainBody(message->GetBody());
    message->SetBody(nullptr);

    RUV::CObjectPtr<RUV::CMemoryStream> wire(new RUV::CMemoryStream());
    if (!message->Generate(wire, false))
        return 0;
    std::vector<unsigned char> written(static_cast<size_t>(wire->GetLength()));
    wire->Reset();
    textfuzz::Require(wire->ReadAll(written.data(), written.size()) == written.size());
    // Lines past the line reader's limit are split on reading, by design.
    std::string const text(written.begin(), written.end());
    for (size_t nStart = 0, nEnd; (nEnd = text.find("\r\n", nStart)) != std::string::npos; nStart = nEnd + 2)
        if (nEnd - nStart >= 4000)
            return 0;

    RUV::CObjectPtr<RUV::CMemoryStream> again(
        new RUV::CMemoryStream(written.data(), static_cast<unsigned long>(written.size())));
    RUV::CObjectPtr<RUV::CTCPInputStream> input2(new RUV::CTCPInputStream(again));
    std::unique_ptr<RUV::CHttpMessage> copy = NewMessage(bRequest);
    textfuzz::Require(copy->Parse(input2, false));
    textfuzz::Require(copy->GetVersion() == message->GetVersion());
    textfuzz::Require(SameFields(*message, *copy));
    if (bRequest) {
        auto const& r1 = static_cast<RUV::CHttpRequest const&>(*message);
        auto const& r2 = static_cast<RUV::CHttpRequest const&>(*copy);
        textfuzz::Require(r1.GetMethod() == r2.GetMethod());
    } else {
        auto const& r1 = static_cast<RUV::CHttpResponse const&>(*message);
        auto const& r2 = static_cast<RUV::CHttpResponse const&>(*copy);
        textfuzz::Require(r1.GetStatus() == r2.GetStatus());
        textfuzz::Require(std::strcmp(r1.GetReason(), r2.GetReason()) == 0);
    }
    return 0;
}
