// TLS for the network client: the one-time set-up of OpenSSL, the reference-counted TLS
// settings (CSslContext) every connection is made from, and the TLS stream filter
// (CSslFilter) that turns an open connection stream into a TLS connection, itself a
// connection stream, so HTTP code runs the same over TCP and TLS.
//
// OpenSSL reaches the connection below through a BIO method of our own over
// INetworkStream; the library never hands a socket to OpenSSL. Outcomes go to the
// calling thread's last error: an empty error on success; TLS failures as one of three
// error kinds (a TLS state, an OpenSSL error-queue code, a certificate verification
// result); failures of the readers and setters as a CError with the text in "error".
//
// OpenSSL's process state is never torn down by this library: the host application may
// use OpenSSL as well.
#pragma once

#include <duzuru/core/ruverror.h>
#include <duzuru/system/ruvlibrary.h>
#include <duzuru/core/ruvobject.h>
#include <duzuru/core/ruvstream.h>
#include <duzuru/core/ruvstring.h>
#include <duzuru/net/ruvtcp.h>
#include <duzuru/core/ruvthread.h>

#include <openssl/types.h>

#include <cstdint>
#include <memory>

// Declared as OpenSSL's own headers declare them, which stay out of this header.
typedef struct bio_method_st BIO_METHOD;
typedef struct PKCS12_st PKCS12;

namespace RUV {

// The side a context or connection takes: 1 client, 2 server, any other value (0 is
// used) either side.
enum TSslMode : int {
    eSslModeEither = 0,
    eSslModeClient = 1,
    eSslModeServer = 2,
};

// Codes of the errors the contexts and readers report (message "%error%").
constexpr TPDFErrorCode kSslErrorCreateContext = 0x80300101u;
constexpr TPDFErrorCode kSslErrorInstall = 0x80300103u;
constexpr TPDFErrorCode kSslErrorRead = 0x80300110u;
constexpr TPDFErrorCode kSslErrorPassword = 0x80300111u;

// ---------------------------------------------------------------------------
// Process-wide state, filled when the first context is built.

// The "legacy" and "default" providers; null when they did not load. Never unloaded.
extern OSSL_PROVIDER* g_legacy;
extern OSSL_PROVIDER* g_deflt;
// The transport method over INetworkStream; null when OpenSSL could not make it.
extern BIO_METHOD* g_pBioMeth;
// The trusted-certificate file and directory that the host's own TLS library names
// (its environment variables first); empty when unknown.
extern CBasicString<char> g_X509_cert_file;
extern CBasicString<char> g_X509_cert_dir;

// Registers the TLS component with the library object.
class CSslLibraryHandle : public CLibraryHandle {
public:
    CSslLibraryHandle() noexcept : CLibraryHandle(&Initialize, &Destroy) {}

    // Opens libssl, then sets up providers, transport method and the host's certificate
    // locations. False when libssl cannot be opened.
    static bool Initialize();
    // Frees the transport method and the default context.
    static void Destroy();
};

// ---------------------------------------------------------------------------
// Owning pointers of the OpenSSL objects the readers hand out.

using TX509Ptr = std::shared_ptr<X509>;
using TEvpPKeyPtr = std::shared_ptr<EVP_PKEY>;
using TPKCS12Ptr = std::shared_ptr<PKCS12>;
using TBioPtr = std::shared_ptr<BIO>;

using TByteBuffer = IStreamBase<unsigned char>::TBuffer;

// The whole stream (from its start) as a DER or PEM certificate (the first one of PEM
// text); empty on failure with the last error set.
TX509Ptr ReadCertificate(IBasicStream<unsigned char>* pStream);
// The whole stream as an unencrypted DER key or a PEM key, decrypted with the password
// (UTF-16, may be null); empty on failure: 0x80300111 for a password that does not
// decrypt it, 0x80300110 otherwise.
TEvpPKeyPtr ReadKey(IBasicStream<unsigned char>* pStream, unsigned short const* szPassword);
// A read-only memory BIO over the buffer's bytes (which must outlive it); empty when
// OpenSSL cannot make one or the buffer is larger than a BIO can describe.
TBioPtr BIO_new_mem_buf(TByteBuffer const& buffer);
// The PEM password callback: copies the zero-terminated 8-bit password in pUserData
// (at most nSize bytes, no terminator) and answers the count; 0 without user data.
int ruv_pem_password_cb(char* pBuffer, int nSize, int nRWFlag, void* pUserData);

// ---------------------------------------------------------------------------
// TLS settings

// A set of TLS settings: side, minimum protocol TLS 1.0, OpenSSL's interoperability
// workarounds, server verification (on by default), trusted certificates (the host's
// bundles and directories at construction) and the own certificate with its key.
// Settings may change at any time; connections made afterwards see them. Setters must
// not run while another thread makes connections from the same context.
class CSslContext : public CObject {
public:
    // Initialises the TLS component when needed and builds the OpenSSL context. Invalid
    // when OpenSSL could not make one (0x80300101 as last error).
    explicit CSslContext(TSslMode mode);
    ~CSslContext() override;
    CSslContext(CSslContext const&) = delete;
    CSslContext& operator=(CSslContext const&) = delete;

    // The shared context for either side, made on the first call; borrowed. Making it
    // reads the host's trusted-certificate bundle: only connections need it.
    static CSslContext* GetDefaultContext();
    // Initialises the TLS component (OpenSSL and its providers) without making a context:
    // all that certificate, key and signature work needs. False when libssl is missing.
    static bool InitializeLibrary();

    TSslMode GetMode() const noexcept { return m_mode; }
    SSL_CTX* GetHandle() const noexcept { return m_pContext; }

    // The setters and getters below assume a valid context.
    bool GetSslVerifyServerCertificate() const;
    void SetSslVerifyServerCertificate(bool bVerify);
    // The cipher list of TLS 1.2 and below.
    bool SetCipherList(unsigned short const* szCipherList);
    // Trusted certificates from a directory, a bundle file or a store URI.
    bool AddVerifyDir(unsigned short const* szPath);
    bool AddVerifyFile(unsigned short const* szPath);
    bool AddVerifyStore(unsigned short const* szUri);
    // One trusted certificate, DER or PEM (of PEM text only the first one).
    bool AddTrustedCertificate(CObjectPtr<IBasicStream<unsigned char>> const& pStream);
    bool AddTrustedCertificate(CSlice<unsigned char const> data);
    bool AddTrustedCertificate(char const* szPath);
    // The own certificate and its private key (the password may be null).
    bool SetOwnCertificate(CObjectPtr<IBasicStream<unsigned char>> const& pCertificate,
                           CObjectPtr<IBasicStream<unsigned char>> const& pKey, unsigned short const* szPassword);
    bool SetOwnCertificate(char const* szCertificatePath, char const* szKeyPath, unsigned short const* szPassword);
    // Certificate, key and chain from PKCS#12 data.
    bool SetOwnCertificatePKCS12(CObjectPtr<IBasicStream<unsigned char>> const& pStream,
                                 unsigned short const* szPassword);
    bool SetOwnCertificatePKCS12(CSlice<unsigned char const> data, unsigned short const* szPassword);
    bool SetOwnCertificatePKCS12(char const* szPath, unsigned short const* szPassword);

    // Guards the creation of the default context.
    static CCriticalSection s_section;
    // The default context, holding one reference; null until first requested. A plain
    // pointer on purpose: it is released by the component's Destroy, never by the exit
    // handlers, which may run after OpenSSL's own.
    static CSslContext* s_pDefaultContext;
    static CSslLibraryHandle s_libraryHandle;

protected:
    // The OpenSSL context exists.
    bool OnIsValid() const override;

private:
    SSL_CTX* m_pContext = nullptr;
    TSslMode m_mode;
};

// ---------------------------------------------------------------------------
// TLS errors

class CSslError : public IError {
public:
    // Always 2 (error).
    int GetLevel() const override;

protected:
    explicit CSslError(TPDFErrorCode code) noexcept : IError(code) {}
};

// A TLS state: the code is SSL_get_error's result, the detail the return value of the
// OpenSSL call that failed. Texts for 1, 5 and 6 only.
class CSslProtocolError : public CSslError {
public:
    CSslProtocolError(int nCode, int nDetail) noexcept
        : CSslError(static_cast<TPDFErrorCode>(nCode)), m_nDetail(nDetail)
    {
    }

    unsigned long FormatMessage(unsigned short* pBuffer, unsigned long nSize) override;
    CSslProtocolError* Clone() const override;
    int GetDetail() const noexcept { return m_nDetail; }

private:
    int m_nDetail;
};

// An error of OpenSSL's error queue (the low 32 bits of the packed code); the text is
// OpenSSL's reason string.
class CSslCryptoError : public CSslError {
public:
    explicit CSslCryptoError(unsigned long nCode) noexcept : CSslError(static_cast<TPDFErrorCode>(nCode)) {}

    unsigned long FormatMessage(unsigned short* pBuffer, unsigned long nSize) override;
    CSslCryptoError* Clone() const override;
};

// The peer's certificate was not accepted: the code is the X.509 verification result.
class CSslVerifyCertError : public CSslError {
public:
    explicit CSslVerifyCertError(long nResult) noexcept : CSslError(static_cast<TPDFErrorCode>(nResult)) {}

    unsigned long FormatMessage(unsigned short* pBuffer, unsigned long nSize) override;
    CSslVerifyCertError* Clone() const override;
};

// ---------------------------------------------------------------------------
// TLS stream filter

// A TLS connection over an open connection stream. The constructor runs the whole
// handshake; the filter is then valid, or invalid for good with the cause in the last
// error. Reads and writes are one SSL_read or SSL_write each and are never retried.
// The stream below is closed together with the TLS connection. One thread at a time.
class CSslFilter : public INetworkStream, public CObject {
public:
    // Mode 1 connects as client, every other mode accepts as server (0 takes the
    // context's mode first). The host (8-bit, may be null) is sent as server name and
    // checked against the server's certificate while the context verifies; an IP
    // literal is checked against the certificate's IP addresses instead and sent as no
    // server name.
    CSslFilter(CSslContext* pContext, INetworkStream* pStream, TSslMode mode, char const* szHost);
    ~CSslFilter() override;
    CSslFilter(CSslFilter const&) = delete;
    CSslFilter& operator=(CSslFilter const&) = delete;

    using CObject::IsValid;

    void SetReadTimeout(int nSeconds) override;
    int GetConnectionId() const override;
    // No decrypted data waits and the stream below is clean.
    bool IsCleanForWriteWithFollowingRead() override;
    // Sends the TLS close notification (without waiting for the peer's) and releases
    // the connection; true also when there is none.
    bool Close() override;
    bool IsEOS() const override { return m_bEOS; }

    // Classifies the failure of an OpenSSL call with that return value into the
    // thread's last error.
    void SetLastError(int nResult);

    SSL* GetHandle() const noexcept { return m_pSsl; }
    CSslContext* GetContext() const noexcept { return m_pContext; }
    INetworkStream* GetStream() const noexcept { return m_pStream; }

protected:
    // Transport, connection object and a finished handshake.
    bool OnIsValid() const override;
    int64_t OnGetLength() const override { return -1; }
    bool OnIsSeekable() const override { return false; }
    bool OnReset() override { return false; }
    bool OnSkip(uint64_t) override { return false; }
    int64_t OnTell() const override { return -1; }
    bool OnSeek(int64_t) override { return false; }
    uint64_t OnGetPreferredBufferSize() const override { return 8192; }
    // At least 1, or 0 on failure or when the connection was closed.
    uint64_t OnRead(unsigned char* pBuffer, uint64_t nCount) override;
    // The count written (at most 2^31 - 1 per call), or 0 on failure.
    uint64_t OnWrite(unsigned char const* pBuffer, uint64_t nCount) override;
    bool OnIsFile() const override { return false; }
    char const* OnGetFileName() const override { return nullptr; }

private:
    // Logs a failure with the last error's text, when there is one.
    void LogFailure(char const* szWhat);

    CObjectPtr<CSslContext> m_pContext;
    CObjectPtr<INetworkStream> m_pStream;
    SSL* m_pSsl = nullptr;
    BIO* m_pBio = nullptr;
    bool m_bConnected = false;
    bool m_bEOS = false;
    // A read, write or handshake ended in a fatal error: OpenSSL forbids a shutdown.
    bool m_bFatal = false;
};

// The transport method over INetworkStream ("RUV::INetworkStream", type 0x480); null
// when OpenSSL cannot make it.
BIO_METHOD* BIO_meth_new_networkstream();
// A BIO of g_pBioMeth over the stream (no reference taken; freeing the BIO closes the
// stream); null for a null stream or without the method.
BIO* BIO_new_networkstream(INetworkStream* pStream);

// The transport's callbacks.
int networkstream_create(BIO* pBio);
int networkstream_destroy(BIO* pBio);
int networkstream_read(BIO* pBio, char* pBuffer, int nLength);
int networkstream_write(BIO* pBio, char const* pData, int nLength);
int networkstream_puts(BIO* pBio, char const* szText);
long networkstream_ctrl(BIO* pBio, int nCommand, long nNumber, void* pPointer);

} // namespace RUV
