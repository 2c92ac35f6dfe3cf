// A GlobalSign answer from arbitrary bytes: the first byte picks the status, the text up to
// the first line feed is the content type (none when it is "-"), the rest the body. The
// answer goes through the status, content-type, charset and problem rules and the JSON
// reader; then the members the session reads are read as it reads them (PEM certificates,
// hexadecimal signatures, Base64 tokens and OCSP answers). The input as UTF-16 text is
// also PEM-decoded.
#include <libsig/asn1/sigasn1message.h>
#include <libsig/remote/sigglobalsign.h>

#include <duzuru/core/ruvbuffer.h>
#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvstring.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace {

unsigned short const kLabel[] = {'C', 'E', 'R', 'T', 'I', 'F', 'I', 'C', 'A', 'T', 'E', 0};
unsigned short const kDescription[] = {'s', 'i', 'g', 'n', 0};
uint32_t const kStatuses[] = {200, 201, 204, 302, 400, 401, 402, 403, 404, 422, 429, 500, 503};

void Pem(RUV::JSON::CValue const& value)
{
    if (value.GetType() != RUV::JSON::eString)
        return;
    RUV::CBasicString<unsigned short> const text(value.GetString());
    RUV::CObjectPtr<SIG::CDataValue> const pValue = SIG::GlobalSign::DecodePEM(text, kLabel);
    if (pValue && pValue->GetData()) {
        SIG::CMessage message(pValue->GetData(), pValue->GetSize());
        message.Decode();
    }
}

void Base64Der(RUV::JSON::CValue const& value)
{
    if (value.GetType() != RUV::JSON::eString)
        return;
    RUV::CBuffer<unsigned char> bytes;
    if (RUV::CStringTraits<unsigned short>::FromBase64(bytes, value.GetString(), value.GetStringLength()) &&
        bytes.size()) {
        SIG::CMessage message(bytes.data(), static_cast<unsigned long>(bytes.size()));
        message.Decode();
    }
}

void Hex(RUV::JSON::CValue const& value)
{
    if (value.GetType() != RUV::JSON::eString)
        return;
    uint64_t const n = value.GetStringLength();
    RUV::CBuffer<unsigned char> bytes;
    bytes.resize(n / 2 + 1);
    RUV::CStringTraits<unsigned short>::FromHex(bytes.data(), n / 2, value.GetString(), n);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* pData, size_t nSize)
{
    if (nSize == 0)
        return 0;
    uint32_t const nStatus = kStatuses[pData[0] % (sizeof kStatuses / sizeof kStatuses[0])];
    std::string const rest(reinterpret_cast<char const*>(pData + 1), nSize - 1);
    size_t const nLine = rest.find('\n');
    std::string const type = nLine == std::string::npos ? rest : rest.substr(0, nLine);
    std::string const body = nLine == std::string::npos ? std::string() : rest.substr(nLine + 1);
    {
        RUV::CLastErrorSetter keep;
        RUV::JSON::CValue response;
        if (SIG::GlobalSign::ClassifyResponse(nStatus, "Reason", type == "-" ? nullptr : type.c_str(),
                                              reinterpret_cast<unsigned char const*>(body.data()), body.size(),
                                              kDescription, "https://127.0.0.1/v2/x", response)) {
            Pem(response["signing_cert"]);
            Base64Der(response["ocsp_response"]);
            Base64Der(response["token"]);
            Hex(response["signature"]);
            RUV::JSON::CValue const& chain = response["trustchain"];
            for (uint64_t i = 0; i < chain.GetCount(); ++i)
                Pem(chain.GetAt(i));
            RUV::JSON::CValue const& infos = response["ocsp_revocation_info"];
            for (uint64_t i = 0; i < infos.GetCount(); ++i)
                Base64Der(infos.GetAt(i));
        }
    }
    RUV::CBasicString<unsigned short> text;
    {
        std::basic_string<unsigned short> units;
        for (size_t i = 0; i < nSize; ++i)
            units.push_back(pData[i] ? pData[i] : 1);
        text = units.c_str();
    }
    SIG::GlobalSign::DecodePEM(text, kLabel);
    return 0;
}
