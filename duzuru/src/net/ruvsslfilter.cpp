// The TLS stream filter, its transport over INetworkStream and the TLS error kinds.
#include <duzuru/net/ruvssl.h>

#include <duzuru/core/ruvcrtl.h>
#include <duzuru/core/ruvlog.h>

#include "ruvsslapi.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>

#include <cerrno>
#include <climits>
#include <cstring>

namespace RUV {

namespace {

// BIO_TYPE_SOURCE_SINK is 0x400, the bit that marks a BIO as the end of a chain with no next BIO
// behind it; 0x400 | 0x80 gives 0x480.
constexpr int kBioType = 0x80 | BIO_TYPE_SOURCE_SINK;
static_assert(kBioType == 0x480, "a source/sink BIO of our own index");

// The reasons of the TLS library that mean the peer's certificate was not accepted.
constexpr int kReasonCertificateVerifyFailed = 134;
// Reasons for alerts received from the peer are 1000 plus the alert number, so 1045 is alert 45
// sent by the other side, while 134 comes from the check made on this side.
constexpr int kReasonAlertCertificateExpired = 1045;
static_assert(SSL_R_CERTIFICATE_VERIFY_FAILED == kReasonCertificateVerifyFailed, "OpenSSL's reason");
static_assert(SSL_R_SSLV3_ALERT_CERTIFICATE_EXPIRED == kReasonAlertCertificateExpired, "OpenSSL's reason");

// BIO flags: read, write, special (I/O) and should-retry.
constexpr int kAllRetryFlags = BIO_FLAGS_READ | BIO_FLAGS_WRITE | BIO_FLAGS_IO_SPECIAL | BIO_FLAGS_SHOULD_RETRY;
constexpr int kRetryRead = BIO_FLAGS_READ | BIO_FLAGS_SHOULD_RETRY;
static_assert(kAllRetryFlags == 15 && kRetryRead == 9, "OpenSSL's BIO flag bits");

// libssl's entries: a connection needs a valid context, whose set-up opened the library.
Tls::CApi const& Ssl() noexcept
{
    return *Tls::Loaded();
}

// Resets the thread of blame before or after an operation. Later code calls methods on the last
// error without a null check, so the slot must still yield an object after this, with code 0 for
// "no error".
void SetSuccess() noexcept
{
    IError::s_lastError.Replace(nullptr);
}

TPDFErrorCode LastErrorCode()
{
    return static_cast<IError*>(IError::s_lastError)->GetCode();
}

INetworkStream* StreamOf(BIO* pBio)
{
    return static_cast<INetworkStream*>(BIO_get_data(pBio));
}

// The build stops on a system that numbers these errors differently.
static_assert(EINTR == 4 && EAGAIN == 11 && EPROTO == 71 && ENOTCONN == 107 && EALREADY == 114 && EINPROGRESS == 115,
              "the system's error numbers");

// A system error that only says "not now": the handshake or read may go on later.
bool IsTransient(TPDFErrorCode code) noexcept
{
    // Code 0 and everything not listed, a time-out for instance, counts as final.
    switch (code) {
    case EINTR:
    case EAGAIN:
    case EPROTO:
    case ENOTCONN:
    case EALREADY:
    case EINPROGRESS:
        return true;
    default:
        return false;
    }
}

// Translates the stream's last error into what libssl understands. With EAGAIN (11) the flags
// become 1 | 8 = 9 and SSL_get_error() answers SSL_ERROR_WANT_READ, so the filter is not marked
// fatal; without the flags it reports a system-call failure. Call it before anything else replaces
// the last error.
int TransportFailure(BIO* pBio)
{
    if (IsTransient(LastErrorCode()))
        BIO_set_flags(pBio, kRetryRead);
    return -1;
}

// An IP literal (an IPv6 one possibly in brackets) in its bare form, or null for a
// registered name.
bool BareIpLiteral(char const* szHost, char (&bare)[INET6_ADDRSTRLEN + 1])
{
    std::size_t nLength = std::strlen(szHost);
    char const* pStart = szHost;
    // "[::1]" has length 5; skipping the first character and taking 3 leaves "::1".
    if (nLength >= 2 && szHost[0] == '[' && szHost[nLength - 1] == ']') {
        ++pStart;
        nLength -= 2;
    }
    // INET6_ADDRSTRLEN bytes at most are copied and the array has one more, which leaves room for
    // the terminator. An empty host and "[]" end here as well.
    if (nLength == 0 || nLength > INET6_ADDRSTRLEN)
        return false;
    std::memcpy(bare, pStart, nLength);
    bare[nLength] = 0;
    unsigned char address[sizeof(in6_addr)];
    // inet_pton() accepts nothing but a complete address, so "10.0.0.1.example" counts as a name.
    // The buffer is sized for IPv6 and therefore also holds the 4 bytes of an IPv4 address.
    return inet_pton(AF_INET, bare, address) == 1 || inet_pton(AF_INET6, bare, address) == 1;
}

// The decisive entry of OpenSSL's error queue after a failed handshake: the first of
// the TLS library, else the first of all; 0 when the queue is empty. The queue is empty
// afterwards.
unsigned long TakeHandshakeError(bool& bFromTls)
{
    bFromTls = false;
    unsigned long nFirst = 0;
    unsigned long nCode;
    // ERR_get_error() removes the oldest entry each time. With a libcrypto entry queued ahead of a
    // libssl one, the libssl one is returned and the rest is discarded.
    while ((nCode = ERR_get_error()) != 0) {
        if (nFirst == 0)
            nFirst = nCode;
        if (ERR_GET_LIB(nCode) == ERR_LIB_SSL) {
            bFromTls = true;
            ERR_clear_error();
            return nCode;
        }
    }
    return nFirst;
}

// SSL_read() and SSL_write() take an int length. A request for 3,000,000,000 bytes is cut to
// 2,147,483,647, and the caller learns of it from the shorter count returned.
unsigned long ClampedCount(uint64_t nCount) noexcept
{
    return nCount > static_cast<uint64_t>(INT_MAX) ? INT_MAX : static_cast<unsigned long>(nCount);
}

} // namespace

// ---------------------------------------------------------------------------
// Error kinds

int CSslError::GetLevel() const
{
    return 2;
}

// The result counts the terminator and is capped at nSize, whether or not there is a buffer: "SSL
// Error" gives 10 with room for 512 units and 4 with room for 4.
unsigned long CSslProtocolError::FormatMessage(unsigned short* pBuffer, unsigned long nSize)
{
    char16_t const* szText = nullptr;
    switch (m_code) {
    case SSL_ERROR_SYSCALL:
        szText = m_nDetail != 0 ? u"Connection error" : u"The connection was closed unexpectedly";
        break;
    case SSL_ERROR_ZERO_RETURN:
        szText = u"The SSL connection has been closed.";
        break;
    case SSL_ERROR_SSL:
        szText = u"SSL Error";
        break;
    default:
        // Codes such as SSL_ERROR_WANT_READ have no text. LogFailure() takes the 0 as a sign to
        // log nothing, which keeps "try again" results out of the log.
        return 0;
    }
    unsigned short const* szUnits = reinterpret_cast<unsigned short const*>(szText);
    unsigned long const nNeeded = static_cast<unsigned long>(ruv_wcslen(szUnits)) + 1;
    if (pBuffer && nSize > 0)
        ruv_wcsncpy(pBuffer, szUnits, nSize);
    return nNeeded < nSize ? nNeeded : nSize;
}

CSslProtocolError* CSslProtocolError::Clone() const
{
    return new CSslProtocolError(*this);
}

unsigned long CSslCryptoError::FormatMessage(unsigned short* pBuffer, unsigned long nSize)
{
    // The TLS library's texts are there only once it was set up: a code of that library
    // opens it (it is not opened before TLS is first used); libcrypto's texts need only
    // libcrypto.
    Tls::CApi const* pTls = ERR_GET_LIB(m_code) == ERR_LIB_SSL ? Tls::Load() : Tls::Loaded();
    if (pTls)
        pTls->OPENSSL_init_ssl(OPENSSL_INIT_LOAD_SSL_STRINGS, nullptr);
    else
        OPENSSL_init_crypto(OPENSSL_INIT_LOAD_CRYPTO_STRINGS, nullptr);
    // Null when no text is registered for the code, which can happen for a libssl code if the
    // library could not be opened above.
    char const* szReason = ERR_reason_error_string(m_code);
    if (!szReason)
        return 0;
    return static_cast<unsigned long>(ruv_a2w(pBuffer, nSize, szReason));
}

CSslCryptoError* CSslCryptoError::Clone() const
{
    return new CSslCryptoError(*this);
}

unsigned long CSslVerifyCertError::FormatMessage(unsigned short* pBuffer, unsigned long nSize)
{
    // A certificate failure can come with a verify result of 0 (X509_V_OK), for example when the
    // peer sent the expiry alert and this side's own check found nothing. OpenSSL's text for 0
    // would read as success, hence the general sentence.
    if (m_code == 0) {
        static constexpr char16_t kText[] = u"SSL certificate verification failed.";
        constexpr unsigned long nNeeded = sizeof kText / sizeof kText[0];
        static_assert(nNeeded == 37, "the text and its terminator");
        if (!pBuffer)
            return nNeeded;
        if (nSize < nNeeded)
            return 0;
        std::memcpy(pBuffer, kText, sizeof kText);
        return nNeeded;
    }
    // Going through int32_t keeps a negative code negative in a 64-bit long: 0xFFFFFFFF becomes
    // -1, not 4294967295.
    char const* szReason = X509_verify_cert_error_string(static_cast<long>(static_cast<int32_t>(m_code)));
    return static_cast<unsigned long>(ruv_swprintf(
        pBuffer, nSize, reinterpret_cast<unsigned short const*>(u"SSL certificate problem: %S"), szReason ? szReason : ""));
}

CSslVerifyCertError* CSslVerifyCertError::Clone() const
{
    return new CSslVerifyCertError(*this);
}

// ---------------------------------------------------------------------------
// Transport

int networkstream_create(BIO* pBio)
{
    // Until BIO_new_networkstream() has attached a stream and set init to 1, the read, write and
    // control callbacks answer -1.
    BIO_set_init(pBio, 0);
    BIO_set_data(pBio, nullptr);
    BIO_clear_flags(pBio, INT_MAX);
    return 1;
}

int networkstream_destroy(BIO* pBio)
{
    if (!pBio)
        return 0;
    // BIO_new() sets the shutdown flag to 1, so freeing the BIO closes the stream unless
    // BIO_CTRL_SET_CLOSE changed that. The stream object is closed here, not deleted.
    if (BIO_get_init(pBio) && BIO_get_shutdown(pBio) == 1) {
        if (INetworkStream* pStream = StreamOf(pBio))
            pStream->Close();
    }
    BIO_set_init(pBio, 0);
    BIO_clear_flags(pBio, INT_MAX);
    return 1;
}

int networkstream_read(BIO* pBio, char* pBuffer, int nLength)
{
    if (!pBuffer)
        return 0;
    if (!BIO_get_init(pBio))
        return -1;
    INetworkStream* pStream = StreamOf(pBio);
    if (!pStream)
        return TransportFailure(pBio);
    IBasicStream<unsigned char>* pBytes = pStream;
    int64_t const nRead =
        nLength > 0 ? pBytes->Read2(reinterpret_cast<unsigned char*>(pBuffer), static_cast<uint64_t>(nLength)) : 0;
    // Retry flags left from an earlier attempt would make a final failure look temporary, so they
    // go before TransportFailure() may set them anew.
    BIO_clear_flags(pBio, kAllRetryFlags);
    // Only -1 is a failure; 0 is passed on as it is, with no retry flag.
    if (nRead != -1)
        return static_cast<int>(nRead);
    return TransportFailure(pBio);
}

namespace {

int WriteToStream(BIO* pBio, char const* pData, std::size_t nLength)
{
    if (!BIO_get_init(pBio))
        return -1;
    INetworkStream* pStream = StreamOf(pBio);
    if (!pStream)
        return TransportFailure(pBio);
    IBasicStream<unsigned char>* pBytes = pStream;
    uint64_t const nWritten = pBytes->Write(reinterpret_cast<unsigned char const*>(pData), nLength);
    BIO_clear_flags(pBio, kAllRetryFlags);
    // Unlike Read2(), which reports failure as -1, Write() is taken to have failed when it returns
    // 0.
    if (nWritten != 0)
        return static_cast<int>(nWritten);
    return TransportFailure(pBio);
}

} // namespace

int networkstream_write(BIO* pBio, char const* pData, int nLength)
{
    // A negative length must not reach the size_t parameter, where -1 would turn into an enormous
    // count.
    return WriteToStream(pBio, pData, nLength > 0 ? static_cast<std::size_t>(nLength) : 0);
}

int networkstream_puts(BIO* pBio, char const* szText)
{
    std::size_t const nLength = szText ? std::strlen(szText) : 0;
    // Capped so that the number of bytes written still fits the int result.
    return WriteToStream(pBio, szText, nLength > static_cast<std::size_t>(INT_MAX) ? INT_MAX : nLength);
}

long networkstream_ctrl(BIO* pBio, int nCommand, long nNumber, void* /*pPointer*/)
{
    if (!BIO_get_init(pBio))
        return -1;
    INetworkStream* pStream = StreamOf(pBio);
    switch (nCommand) {
    case BIO_CTRL_RESET: {
        if (!pStream)
            return 0;
        IBasicStream<unsigned char>* pBytes = pStream;
        return pBytes->Reset() ? 1 : 0;
    }
    case BIO_CTRL_EOF:
        return pStream && pStream->IsEOS() ? 1 : 0;
    case BIO_CTRL_GET_CLOSE:
        return BIO_get_shutdown(pBio);
    case BIO_CTRL_SET_CLOSE:
        BIO_set_shutdown(pBio, static_cast<int>(nNumber));
        return 1;
    // Writes go straight to the stream, so this BIO holds nothing back. The answer must be
    // positive, because libssl flushes during the handshake and treats 0 or less as a failure.
    case BIO_CTRL_FLUSH:
        return 1;
    default:
        return 0;
    }
}

// Builds the callback table that BIO_new_networkstream() expects in g_pBioMeth. The caller owns
// the result; if one setter fails, the partly filled table is freed and null returned.
BIO_METHOD* BIO_meth_new_networkstream()
{
    BIO_METHOD* pMethod = BIO_meth_new(kBioType, "RUV::INetworkStream");
    if (!pMethod)
        return nullptr;
    if (BIO_meth_set_write(pMethod, &networkstream_write) != 1 ||
        BIO_meth_set_read(pMethod, &networkstream_read) != 1 ||
        BIO_meth_set_puts(pMethod, &networkstream_puts) != 1 ||
        BIO_meth_set_ctrl(pMethod, &networkstream_ctrl) != 1 ||
        BIO_meth_set_create(pMethod, &networkstream_create) != 1 ||
        BIO_meth_set_destroy(pMethod, &networkstream_destroy) != 1) {
        BIO_meth_free(pMethod);
        return nullptr;
    }
    return pMethod;
}

BIO* BIO_new_networkstream(INetworkStream* pStream)
{
    if (!IsObjectAddress(pStream) || !g_pBioMeth)
        return nullptr;
    BIO* pBio = BIO_new(g_pBioMeth);
    if (!pBio)
        return nullptr;
    BIO_set_data(pBio, pStream);
    // Set after the data pointer, since the callbacks take init as the sign that the BIO is ready
    // for use.
    BIO_set_init(pBio, 1);
    return pBio;
}

// ---------------------------------------------------------------------------
// Filter

CSslFilter::CSslFilter(CSslContext* pContext, INetworkStream* pStream, TSslMode mode, char const* szHost)
    : m_pContext(pContext), m_pStream(pStream)
{
    // A constructor cannot return failure: when a step below fails, m_bConnected is not set,
    // OnIsValid() stays false and the last error holds the cause, if there is one.
    if (IsObjectAddress(pStream))
        m_pBio = BIO_new_networkstream(pStream);
    if (!IsValidObject(pContext) || !m_pBio || !IsValidObject(static_cast<IBasicStream<unsigned char>*>(pStream))) {
        SetSuccess();
        return;
    }

    // The queue belongs to the thread and may hold entries from unrelated calls, which would
    // otherwise be read as the cause of a failure here.
    ERR_clear_error();
    m_pSsl = Ssl().SSL_new(pContext->GetHandle());
    if (!m_pSsl) {
        unsigned long const nCode = ERR_get_error();
        ERR_clear_error();
        if (nCode)
            IError::s_lastError.Replace(new CSslCryptoError(nCode));
        else
            SetSuccess();
        LogFailure("Creating connection failed");
        return;
    }
    // Ownership of the BIO passes to the SSL object, and one reference serves both directions.
    // From here on m_pBio must not be freed separately; SSL_free() does it.
    Ssl().SSL_set_bio(m_pSsl, m_pBio, m_pBio);
    // With this mode SSL_read() carries on after a record without application data instead of
    // returning early. SSL_set_mode() is a macro over SSL_ctrl(), written out so that the call
    // goes through the table of entries.
    Ssl().SSL_ctrl(m_pSsl, SSL_CTRL_MODE, SSL_MODE_AUTO_RETRY, nullptr);

    if (szHost) {
        X509_VERIFY_PARAM* pParam = Ssl().SSL_get0_param(m_pSsl);
        char bare[INET6_ADDRSTRLEN + 1];
        if (BareIpLiteral(szHost, bare)) {
            // An address is checked against the certificate's IP addresses; as a DNS
            // name it would never match them, and a server name may not be an address.
            X509_VERIFY_PARAM_set1_ip_asc(pParam, bare);
        } else {
            Ssl().SSL_ctrl(m_pSsl, SSL_CTRL_SET_TLSEXT_HOSTNAME, TLSEXT_NAMETYPE_host_name, const_cast<char*>(szHost));
            // "*.example.com" still matches, "www*.example.com" does not.
            X509_VERIFY_PARAM_set_hostflags(pParam, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
            // Length 0 tells OpenSSL to take the string up to its terminator.
            X509_VERIFY_PARAM_set1_host(pParam, szHost, 0);
        }
    }

    if (mode == eSslModeEither)
        mode = pContext->GetMode();
    // Keeps the stream's own cause when the transport fails without an OpenSSL code.
    SetSuccess();
    ERR_clear_error();
    // Every mode other than eSslModeClient takes the server side, including a context whose own
    // mode is eSslModeEither.
    int const nResult = mode == eSslModeClient ? Ssl().SSL_connect(m_pSsl) : Ssl().SSL_accept(m_pSsl);
    if (nResult > 0) {
        m_bConnected = true;
        SetSuccess();
        return;
    }

    // SSL_get_error() looks at the error queue too, so it has to run before the queue is drained
    // below.
    int const nError = Ssl().SSL_get_error(m_pSsl, nResult);
    if (nError == SSL_ERROR_SSL || nError == SSL_ERROR_SYSCALL)
        m_bFatal = true;
    if (nError == SSL_ERROR_SSL) {
        bool bFromTls = false;
        unsigned long const nCode = TakeHandshakeError(bFromTls);
        if (nCode == 0) {
            SetSuccess();
            return;
        }
        int const nReason = ERR_GET_REASON(nCode);
        // Reason numbers are unique only within one library, hence the bFromTls test. For 134 with
        // a verify result of 10 the message becomes "SSL certificate problem: certificate has
        // expired".
        if (bFromTls && (nReason == kReasonCertificateVerifyFailed || nReason == kReasonAlertCertificateExpired))
            IError::s_lastError.Replace(new CSslVerifyCertError(Ssl().SSL_get_verify_result(m_pSsl)));
        else
            IError::s_lastError.Replace(new CSslCryptoError(nCode));
    } else if (nError == SSL_ERROR_SYSCALL) {
        unsigned long const nCode = ERR_get_error();
        ERR_clear_error();
        if (nCode != 0)
            IError::s_lastError.Replace(new CSslCryptoError(nCode));
        else if (LastErrorCode() == 0)
            return;
        // Otherwise the stream's own error (a time-out, a reset) stays the cause.
    } else {
        // The handshake is not resumed here, even for a "want read" result; the filter stays
        // unconnected, but is not marked fatal.
        ERR_clear_error();
        IError::s_lastError.Replace(new CSslProtocolError(nError, nResult));
    }
    LogFailure("Connection setup failed");
}

CSslFilter::~CSslFilter()
{
    // Tearing down reports nothing: the outcome of the caller's last operation stays.
    IError* pSaved = IError::s_lastError.Take();
    Close();
    // Close() keeps the SSL object when the shutdown fails, so it is freed here in that case.
    if (m_pSsl) {
        Ssl().SSL_free(m_pSsl);
        m_pSsl = nullptr;
        m_pBio = nullptr;
    }
    // Reached with a BIO only if no SSL object ever took it over.
    if (m_pBio) {
        BIO_free(m_pBio);
        m_pBio = nullptr;
    }
    // Dropped after the BIO is gone, because freeing the BIO may still call Close() on the stream.
    m_pStream = nullptr;
    m_pContext = nullptr;
    IError::s_lastError.Replace(pSaved);
}

bool CSslFilter::OnIsValid() const
{
    return m_pBio && m_pSsl && m_bConnected;
}

void CSslFilter::LogFailure(char const* szWhat)
{
    if (!Logging::ShouldLog(RUV_LOGGER_NAME, Logging::error))
        return;
    IError* pError = IError::s_lastError;
    unsigned short message[512] = {};
    if (pError->FormatMessage(message, 512) == 0)
        return;
    message[511] = 0;
    char text[1024];
    std::size_t const nWritten = ruv_w2a(text, sizeof text, message);
    // The index is held inside the array: a result of 1024 puts the terminator at 1023.
    text[nWritten < sizeof text ? nWritten : sizeof text - 1] = 0;
    RUV_LOG_ERROR("[{:d}] {} with error {:d}: {}", GetConnectionId(), szWhat, pError->GetCode(), text);
}

// For use right after a failed SSL call, with that call's result: SSL_get_error() must see the
// queue before ERR_get_error() removes its oldest entry.
void CSslFilter::SetLastError(int nResult)
{
    int const nError = Ssl().SSL_get_error(m_pSsl, nResult);
    unsigned long const nCode = ERR_get_error();
    ERR_clear_error();
    if (nError == SSL_ERROR_SSL || nError == SSL_ERROR_SYSCALL)
        m_bFatal = true;
    if (nError == SSL_ERROR_SSL) {
        IError::s_lastError.Replace(new CSslCryptoError(nCode));
    } else if (nError == SSL_ERROR_SYSCALL) {
        // Without an OpenSSL code the transport's failure is the cause: the stream's
        // own error (a time-out, a reset) is left in place.
        if (nCode != 0)
            IError::s_lastError.Replace(new CSslCryptoError(nCode));
    } else {
        IError::s_lastError.Replace(new CSslProtocolError(nError, nResult));
    }
}

// Returns 0 for an orderly close by the peer as well as for a failure; the last error tells them
// apart, SSL_ERROR_ZERO_RETURN standing for the close.
uint64_t CSslFilter::OnRead(unsigned char* pBuffer, uint64_t nCount)
{
    if (!OnIsValid() || !pBuffer) {
        SetSuccess();
        return 0;
    }
    if (nCount == 0) {
        SetSuccess();
        return 0;
    }
    SetSuccess();
    ERR_clear_error();
    int const nRead = Ssl().SSL_read(m_pSsl, pBuffer, static_cast<int>(ClampedCount(nCount)));
    if (nRead > 0) {
        SetSuccess();
        return static_cast<uint64_t>(nRead);
    }
    SetLastError(nRead);
    LogFailure("Read failed");
    return 0;
}

uint64_t CSslFilter::OnWrite(unsigned char const* pBuffer, uint64_t nCount)
{
    if (!OnIsValid())
        return 0;
    if (nCount == 0 || !pBuffer) {
        SetSuccess();
        return 0;
    }
    // Cleared before the call so that an error found afterwards was set by the stream during this
    // write.
    SetSuccess();
    ERR_clear_error();
    int const nWritten = Ssl().SSL_write(m_pSsl, pBuffer, static_cast<int>(ClampedCount(nCount)));
    if (nWritten > 0) {
        SetSuccess();
        return static_cast<uint64_t>(nWritten);
    }
    SetLastError(nWritten);
    LogFailure("Write failed");
    return 0;
}

bool CSslFilter::Close()
{
    if (!m_pSsl) {
        SetSuccess();
        return true;
    }
    // Before a finished handshake there is nothing to shut down, and after a fatal
    // error OpenSSL forbids sending the close notification.
    if (m_bConnected && !m_bFatal) {
        SetSuccess();
        ERR_clear_error();
        int const nResult = Ssl().SSL_shutdown(m_pSsl);
        // A result of 0 means the close notification was sent and the peer's has not arrived yet.
        // That counts as success; the method does not wait for the answer.
        if (nResult < 0) {
            SetLastError(nResult);
            LogFailure("Connection shutdown failed");
            return false;
        }
    }
    ERR_clear_error();
    // Also frees the BIO, whose destroy callback may close the stream. With m_pSsl null,
    // OnIsValid() is false and a second Close() returns true at once.
    Ssl().SSL_free(m_pSsl);
    m_pSsl = nullptr;
    m_pBio = nullptr;
    SetSuccess();
    return true;
}

bool CSslFilter::IsCleanForWriteWithFollowingRead()
{
    // Bytes already decrypted but not yet read belong to an earlier answer, and the stream below
    // cannot see them.
    if (!m_pSsl || Ssl().SSL_pending(m_pSsl) > 0)
        return false;
    return IsObjectAddress(m_pStream.get()) && m_pStream->IsCleanForWriteWithFollowingRead();
}

void CSslFilter::SetReadTimeout(int nSeconds)
{
    if (IsObjectAddress(m_pStream.get()))
        m_pStream->SetReadTimeout(nSeconds);
}

int CSslFilter::GetConnectionId() const
{
    return IsObjectAddress(m_pStream.get()) ? m_pStream->GetConnectionId() : -1;
}

} // namespace RUV
