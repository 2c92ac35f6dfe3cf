// A DSS server's answer from arbitrary bytes: the first byte picks the status, the text up
// to the first line feed is the content type (none when it is "-"), the rest the body. The
// answer goes through the content-type and status rules and the XML reader; a SignResponse
// then gives up its signature object and request identifier as the session reads them, and
// its result is mapped to an error as the Swisscom session maps a failed one.
#include <libsig/remote/sigserverdss.h>
#include <libsig/remote/sigswisscomsigsrv.h>

#include <duzuru/core/ruverror.h>

#include <cstdint>
#include <string>

namespace {

unsigned short const kRequestName[] = {'s', 'i', 'g', 'n', 0};
uint32_t const kStatuses[] = {200, 201, 204, 302, 400, 401, 404, 500, 503};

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
    RUV::CLastErrorSetter keep;
    RUV::CObjectPtr<XML::CDocument> pResponse;
    RUV::CBasicString<unsigned short> major, minor, message;
    bool const bOk = SIG::SRVDSS::JudgeResponse(nStatus, "Reason", type == "-" ? nullptr : type.c_str(),
                                                reinterpret_cast<unsigned char const*>(body.data()), body.size(),
                                                kRequestName, pResponse, major, minor, message);
    // The document comes back also on failure; its readers must cope with any of it.
    if (pResponse) {
        XML::CElement const* const pRoot = pResponse->IsValid() ? pResponse->_GetDocumentElement() : nullptr;
        RUV::CBuffer<unsigned char> bytes;
        SIG::SRVDSS::ParseSignature(bytes, pRoot);
        RUV::CBasicString<unsigned short> id;
        SIG::SRVDSS::ParseRequestID(id, pRoot);
        delete SIG::SwisscomSigSrv::CSession::MapError(major, minor, message, pRoot);
    }
    (void)bOk;
    return 0;
}
