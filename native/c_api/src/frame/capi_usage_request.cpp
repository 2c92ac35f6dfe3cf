// Usage requests to the event service: path, authorization value, JSON body, the
// exchange and the check of the answer. Runs on the sender thread only.
#include "capi_usage.h"

#include <duzuru/net/ruvhttp.h>
#include <duzuru/net/ruvhttpconnection.h>
#include <duzuru/system/ruvjson.h>
#include <duzuru/system/ruvlibrary.h>
#include <duzuru/core/ruvlog.h>
#include <duzuru/net/ruvssl.h>
#include <duzuru/core/ruvstringutils.h>
#include <duzuru/core/ruvtextstream.h>
#include <duzuru/system/ruvuuid.h>

#include <openssl/evp.h>

#include <cstring>
#include <memory>

namespace Utils {

namespace {

constexpr TPDFErrorCode kOnlineRequestFailed = 0x80301018;

// Logs the exact reason but records one fixed text as the last error, so the error a caller reads
// does not tell which cipher step failed. Returning false lets EncodeAuthHeader report a failure
// and leave in one statement.
bool EncryptionFailed(char const* szReason)
{
    RUV_LOG_ERROR("{}", szReason);
    RUV::IError::s_lastError.Replace(new RUV::CError(kOnlineRequestFailed, "error", {"Authorization string encryption failed."}));
    return false;
}

} // namespace

RUV::CDate GetCurrentTimestamp()
{
    RUV::CDate date;
    date.SetUTC();
    return date;
}

// Adds the difference to the current time and converts the sum to UTC, so the result does not
// depend on the local time zone.
RUV::CDate ComputeValidityDate(RUV::CTimeDiff const& difference)
{
    RUV::CTime time = RUV::CTime::Now();
    time += difference;
    RUV::CDate date;
    date.SetUTC(&time);
    return date;
}

std::string ToString(RUV::CDate const& date)
{
    char szText[64];
    // A conversion that returns 0 gives an empty string; GetAuthString would then end in ",>",
    // with no date in its last field.
    if (date.ToString(szText, sizeof szText, RUV::CDate::eDateISO8601) == 0)
        return std::string();
    return szText;
}

bool EncodeAuthHeader(std::string const& plaintext, std::string const& key, std::string const& iv,
                      std::string& result)
{
    result = "Basic ";
    // 512 bytes of cipher text hold any plaintext below 496 bytes with its padding.
    unsigned char cipher[512];
    // AES-256-CBC reads 32 key bytes and 16 iv bytes through bare pointers, so the lengths must be
    // checked before the cipher sees them. Padding adds 1 to 16 bytes: 495 bytes of plaintext
    // become 496 and fit, while 496 bytes are refused.
    if (key.size() != 32 || iv.size() != 16 || plaintext.size() >= sizeof cipher - 16)
        return EncryptionFailed("Unable to initialize the cipher.");
    std::shared_ptr<EVP_CIPHER_CTX> pContext(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    if (!pContext)
        return EncryptionFailed("Unable to create the cipher context.");
    if (EVP_EncryptInit_ex(pContext.get(), EVP_aes_256_cbc(), nullptr,
                           reinterpret_cast<unsigned char const*>(key.data()),
                           reinterpret_cast<unsigned char const*>(iv.data())) != 1)
        return EncryptionFailed("Unable to initialize the cipher.");
    int nUpdate = 0;
    int nFinal = 0;
    // The final call writes its padded block behind the nUpdate bytes already there. For 100 bytes
    // of plaintext the update writes 96 and the final call 16, so 112 bytes go to Base64 and give
    // 152 characters.
    if (EVP_EncryptUpdate(pContext.get(), cipher, &nUpdate, reinterpret_cast<unsigned char const*>(plaintext.data()),
                          static_cast<int>(plaintext.size())) != 1 ||
        EVP_EncryptFinal_ex(pContext.get(), cipher + nUpdate, &nFinal) != 1)
        return EncryptionFailed("Unable to encrypt the plaintext.");
    RUV::CBuffer<char> base64;
    RUV::CStringTraits<char>::ToBase64(base64, cipher, static_cast<uint64_t>(nUpdate + nFinal));
    std::string encoded(base64.data(), base64.size());
    // A line break inside the Base64 text would split the header field, so all white space is
    // taken out before the value is used.
    RUV::StringUtils::RemoveWhitespace(encoded);
    result += encoded;
    return true;
}

} // namespace Utils

namespace Analytics {

namespace {

constexpr TPDFErrorCode kUnexpected = 0x8030FFFE;

constexpr TPDFErrorCode kOnlineRequestFailed = 0x80301018;

bool Fail(std::string const& text)
{
    RUV::IError::s_lastError.Replace(new RUV::CError(kOnlineRequestFailed, "error", {text.c_str()}));
    return false;
}

// Puts an error with code 0 in place of the last one, so a failure left by an earlier call on this
// thread is not read as the result of this one.
void Succeed()
{
    RUV::IError::s_lastError.Replace(new RUV::CError(0));
}

// A null text counts as not containing the part, which lets VerifyResponse pass on a header field
// that the response does not have.
bool Contains(char const* szText, char const* szPart)
{
    return szText && std::strstr(szText, szPart) != nullptr;
}

} // namespace

// ---------------------------------------------------------------------------
// CUsageRequest

CUsageRequest::CUsageRequest(TUsageEvents events, std::string version)
    : m_events(std::move(events)), m_version(std::move(version)), m_requestId(RUV::CUuid().data())
{
}

// The request id is made once in the constructor, while the date is computed at each call.
// Building the header twice for one request therefore keeps the id and moves the end of validity
// forward.
std::string CUsageRequest::GetAuthString() const
{
    return "<VorlexSdk," + m_version + "," + m_requestId + "," +
           Utils::ToString(Utils::ComputeValidityDate(RUV::CTimeDiff(kRequestValidityPeriod))) + ">";
}

bool CUsageRequest::SetPath(RUV::CHttpRequest& request) const
{
    RUV::CUri uri = request.GetTarget();
    // Exactly one event goes to the single path. Any other count, an empty list included, takes
    // the batch path.
    uri.m_path = m_events.size() == 1 ? "/ingest/single/event/v1" : "/ingest/batch/event/v1";
    uri.Generate();
    request.SetTarget(uri);
    return true;
}

bool CUsageRequest::SetHeader(RUV::CHttpRequest& request, TServiceSettings const& settings) const
{
    std::string value;
    // The value is built in a local string, so a failed encryption leaves the request without an
    // Authorization field.
    if (!Utils::EncodeAuthHeader(GetAuthString(), settings.key, settings.iv, value))
        return false;
    request.SetHeaderField("Authorization", value.c_str());
    return true;
}

bool CUsageRequest::SetBody(RUV::CHttpRequest& request) const
{
    try {
        RUV::JSON::CValue const body = CUsagePostDataCreator(m_events).CreatePostData();
        RUV::CObjectPtr<RUV::CMemoryStream> pMemory(new RUV::CMemoryStream());
        {
            // The text stream lives in its own block, so it is flushed and released before the
            // memory stream is rewound. Without the Seek(0) below, the body would start at the end
            // of what was just written.
            RUV::CObjectPtr<RUV::CTextOutputStream> pText(new RUV::CTextOutputStream(
                pMemory.get(), RUV::CTextStream::eEncodingUTF8, false, RUV::CTextStream::eLineEndingLF));
            body.Write(pText);
            if (!pText->Flush())
                return Fail("The usage request body could not be written.");
        }
        pMemory->Seek(0);
        request.SetHeaderField("Content-Type", "application/json;charset=utf-8");
        request.SetBody(pMemory.get());
        return true;
    } catch (RUV::CError* pError) {
        // The memory error is one shared object that must not be handed over to the last error,
        // which takes ownership of what it gets. A new error with its own text takes its place.
        if (pError != RUV::CError::GetMemoryAllocateError())
            RUV::IError::s_lastError.Replace(pError);
        else
            RUV::IError::s_lastError.Replace(new RUV::CError(kUnexpected, "error", {"Out of memory."}));
        return false;
    }
}

bool CUsageRequest::ToHttpRequest(RUV::CHttpRequest& request, TServiceSettings const& settings) const
{
    request.SetMethod(RUV::CHttpRequest::ePost);
    // The steps stop at the first failure, and the error that step recorded stays the last one,
    // because Succeed runs only after all three.
    if (!SetPath(request) || !SetHeader(request, settings) || !SetBody(request))
        return false;
    Succeed();
    return true;
}

// ---------------------------------------------------------------------------
// COnlineApi

COnlineApi::~COnlineApi() = default;

void COnlineApi::SetService(TServiceSettings settings)
{
    std::lock_guard lock(m_mutex);
    m_settings = std::move(settings);
}

TServiceSettings COnlineApi::GetService() const
{
    std::lock_guard lock(m_mutex);
    return m_settings;
}

void COnlineApi::SetTimeouts(int nConnectSeconds, int nReadSeconds)
{
    std::lock_guard lock(m_mutex);
    m_nConnectTimeout = nConnectSeconds;
    m_nReadTimeout = nReadSeconds;
}

bool COnlineApi::SendRequest(CUsageRequest const& usageRequest)
{
    // Works on a copy, so a SetService from another thread cannot change the address, key or iv
    // halfway through one request.
    TServiceSettings const settings = GetService();
    if (!settings.IsComplete()) {
        RUV_LOG_INFO("No event service is set; {:d} usage events dropped.", usageRequest.GetEvents().size());
        return Fail("No event service is set.");
    }
    RUV::CHttpRequest request(RUV::CHttpRequest::ePost, *settings.baseAddress);
    request.SetVersion(1100);
    if (!usageRequest.ToHttpRequest(request, settings))
        return false;
    RUV::CHttpResponse response;
    return SendRequest(request, response);
}

bool COnlineApi::SendRequest(RUV::CHttpRequest& request, RUV::CHttpResponse& response)
{
    int nConnectTimeout;
    int nReadTimeout;
    {
        // The lock covers just the copying of the two timeouts. Holding it during the exchange
        // would make SetTimeouts, SetService and GetService wait for the network.
        std::lock_guard lock(m_mutex);
        nConnectTimeout = m_nConnectTimeout;
        nReadTimeout = m_nReadTimeout;
    }
    RUV::CUri proxy;
    bool const bProxy = RUV::CLibrary::GetInstance()->GetProxy(proxy);
    RUV::CHttpPersistentConnection connection(bProxy ? &proxy : nullptr, nReadTimeout);
    connection.SetConnectTimeout(nConnectTimeout);
    // The TLS settings made through the library's HTTP client handler apply here too.
    connection.SetSslContext(RUV::CSslContext::GetDefaultContext());
    // Taken before the exchange and without user information, since this text ends up in the error
    // messages of VerifyResponse.
    std::string const uri = request.GetTarget().GetTextWithoutUserInfo().data();
    if (!connection.Request(request, response))
        return false;
    return VerifyResponse(uri.c_str(), response);
}

bool COnlineApi::VerifyResponse(char const* szUri, RUV::CHttpResponse const& response)
{
    char const* szType = response.GetHeaderField("Content-Type");
    bool const bJson = Contains(szType, "application/json");
    bool const bProblem = Contains(szType, "application/problem+json");
    std::string const uri = szUri ? szUri : "";
    RUV::CHttpResponse::TStatus const status = response.GetStatus();
    // A 2xx status alone is not enough: the answer must also be JSON and not a problem report. A
    // 200 with "text/html", for example, fails with the content type in its message.
    if (status >= 200 && status <= 299) {
        if (bJson && !bProblem) {
            Succeed();
            return true;
        }
        if (bProblem)
            return Fail("Error returned for the request: " + uri);
        return Fail(std::string("Invalid content type '") + (szType ? szType : "") + "' returned by server.");
    }
    if (bProblem)
        return Fail("Error returned for the request: " + uri);
    // Reached for a status outside 2xx with no problem report. The reason may be null and then
    // adds nothing to the message.
    char const* szReason = response.GetReason();
    return Fail("Server returned HTTP error " + std::to_string(status) + " for request '" + uri +
                "': " + (szReason ? szReason : ""));
}

} // namespace Analytics
