// The TLS component's set-up and the TLS contexts with their certificate readers.
#include <duzuru/net/ruvssl.h>

#include <duzuru/core/ruvcrtl.h>
#include <duzuru/system/ruvdynlib.h>
#include <duzuru/system/ruvfilestream.h>
#include <duzuru/core/ruvlog.h>

#include "ruvsslapi.h"

#include <openssl/bio.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/provider.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>

namespace RUV {

OSSL_PROVIDER* g_legacy = nullptr;
OSSL_PROVIDER* g_deflt = nullptr;
BIO_METHOD* g_pBioMeth = nullptr;
CBasicString<char> g_X509_cert_file;
CBasicString<char> g_X509_cert_dir;

CCriticalSection CSslContext::s_section;
CSslContext* CSslContext::s_pDefaultContext = nullptr;
CSslLibraryHandle CSslContext::s_libraryHandle;

namespace {

constexpr unsigned kRequiredOpenSSLMajor = 3;

// libssl's entries: contexts exist only once the component is set up, which opened it.
Tls::CApi const& Ssl() noexcept
{
    return *Tls::Loaded();
}

// OpenSSL 3's interoperability workarounds, added to its own default options.
constexpr uint64_t kContextOptions = SSL_OP_CRYPTOPRO_TLSEXT_BUG | SSL_OP_DONT_INSERT_EMPTY_FRAGMENTS |
                                     SSL_OP_SAFARI_ECDHE_ECDSA_BUG | SSL_OP_TLSEXT_PADDING;
static_assert(kContextOptions == 0x80000850u, "the workaround set of OpenSSL 3");
static_assert(X509_V_FLAG_PARTIAL_CHAIN == 0x80000, "a trusted intermediate ends the chain");

char const* const kBundleFiles[] = {
    "/etc/ssl/certs/ca-certificates.crt",
    "/etc/pki/tls/certs/ca-bundle.crt",
    "/etc/ssl/ca-bundle.pem",
    "/etc/pki/tls/cacert.pem",
    "/etc/pki/ca-trust/extracted/pem/tls-ca-bundle.pem",
    "/etc/ssl/cert.pem",
};

char const* const kCertificateDirs[] = {
    "/etc/ssl/certs",
    "/etc/pki/tls/certs",
    "/system/etc/security/cacerts",
};

char const* const kHostLibraries[] = {"libssl.so", "libssl.so.3", "libssl3.so"};

// The reasons of a private key or PKCS#12 file that the password did not open.
constexpr int kReasonKeyUnsupported = 0xC0101;
constexpr int kReasonBadDecrypt = 100;
constexpr int kReasonBadPasswordRead = 104;
constexpr int kReasonMacVerifyFailure = 113;

void SetSuccess() noexcept
{
    IError::s_lastError.Replace(nullptr);
}

void SetError(TPDFErrorCode code, char const* szText)
{
    IError::s_lastError.Replace(new CError(code, "error", szText));
}

// OpenSSL's reason text of a code; never null, so it can be formatted.
char const* ReasonText(unsigned long nCode)
{
    char const* szReason = ERR_reason_error_string(nCode);
    return szReason ? szReason : "";
}

// The reason of a packed code: the low 31 bits of a system error, else the low 23 bits.
int ReasonOf(unsigned long nCode)
{
    return ERR_GET_REASON(nCode);
}

template <class T, class D>
std::shared_ptr<T> Own(T* p, D deleter)
{
    if (!p)
        return {};
    try {
        // On a failed allocation the pointer is handed to the deleter before the throw.
        return std::shared_ptr<T>(p, deleter);
    } catch (std::bad_alloc const&) {
        ThrowMemoryAllocateError();
    }
}

void FreeX509List(STACK_OF(X509) * pList)
{
    sk_X509_pop_free(pList, X509_free);
}

// The whole stream from its start; false with the stream's error as the last error.
bool ReadWhole(IBasicStream<unsigned char>* pStream, TByteBuffer& buffer)
{
    if (!IsObjectAddress(pStream))
        return false;
    if (!pStream->Reset())
        return false;
    return pStream->ReadToEnd(buffer);
}

// 8-bit text in the process locale; null stays null. A text the locale cannot carry
// becomes empty, which no file or cipher name matches.
class CNarrowText {
public:
    explicit CNarrowText(unsigned short const* szText)
    {
        if (!szText)
            return;
        std::size_t const nNeeded = ruv_w2a(nullptr, 0, szText);
        m_text.resize(nNeeded ? nNeeded : 1);
        if (nNeeded == 0 || ruv_w2a(m_text.data(), m_text.size(), szText) == 0)
            m_text[0] = 0;
        m_text[m_text.size() - 1] = 0;
        m_bHasText = true;
    }
    char const* Get() const noexcept { return m_bHasText ? m_text.data() : nullptr; }

private:
    CBuffer<char, false, 128> m_text;
    bool m_bHasText = false;
};

// A password in UTF-8; null stays null. Wiped when it goes.
class CUtf8Password {
public:
    explicit CUtf8Password(unsigned short const* szPassword)
    {
        if (!szPassword)
            return;
        std::size_t const nNeeded = UTF16_to_UTF8(szPassword, static_cast<std::size_t>(-1), nullptr, 0);
        m_text.resize(nNeeded ? nNeeded : 1);
        if (nNeeded == 0 || UTF16_to_UTF8(szPassword, static_cast<std::size_t>(-1), m_text.data(), m_text.size()) == 0)
            m_text[0] = 0;
        m_text[m_text.size() - 1] = 0;
        m_bHasText = true;
    }
    ~CUtf8Password() { OPENSSL_cleanse(m_text.data(), m_text.size()); }
    CUtf8Password(CUtf8Password const&) = delete;
    CUtf8Password& operator=(CUtf8Password const&) = delete;

    char* Get() noexcept { return m_bHasText ? m_text.data() : nullptr; }

private:
    CBuffer<char, false, 64> m_text;
    bool m_bHasText = false;
};

// The subject in OpenSSL's one-line form, or null without one.
char const* SubjectText(X509* pCertificate, char (&text)[128])
{
    X509_NAME* pName = X509_get_subject_name(pCertificate);
    if (!pName)
        return nullptr;
    text[0] = 0;
    X509_NAME_oneline(pName, text, sizeof text);
    return text;
}

// A stream on a file opened for reading. An empty path would be the standard input,
// which is never meant here, so it fails as a missing file.
CObjectPtr<IBasicStream<unsigned char>> OpenForReading(char const* szPath)
{
    if (!szPath || !*szPath) {
        IError::s_lastError.Replace(new CErrnoError(ENOENT));
        return {};
    }
    return CObjectPtr<IBasicStream<unsigned char>>(new CFileStream(szPath, CFileStream::eRead));
}

using TGetText = char const* (*)();
using TGetVersion = unsigned int (*)();

// A location the host's TLS library names: the value of its environment variable when
// set, else its built-in default.
void ReadHostLocation(CDynamicLibrary& library, char const* szEnvFunction, char const* szDefaultFunction,
                      CBasicString<char>& location)
{
    if (auto pfnEnv = reinterpret_cast<TGetText>(library.GetSymbolAddress(szEnvFunction))) {
        char const* szVariable = pfnEnv();
        char const* szValue = szVariable ? std::getenv(szVariable) : nullptr;
        location = szValue ? szValue : "";
    }
    if (location.empty()) {
        if (auto pfnDefault = reinterpret_cast<TGetText>(library.GetSymbolAddress(szDefaultFunction))) {
            char const* szDefault = pfnDefault();
            location = szDefault ? szDefault : "";
        }
    }
}

void ReadHostLocations()
{
    g_X509_cert_file = "";
    g_X509_cert_dir = "";
    bool bTaken = false;
    for (char const* szName : kHostLibraries) {
        CObjectPtr<CDynamicLibrary> pLibrary(new CDynamicLibrary(szName));
        if (!pLibrary->IsValid())
            continue;
        if (auto pfnMajor = reinterpret_cast<TGetVersion>(pLibrary->GetSymbolAddress("OPENSSL_version_major"))) {
            unsigned int const nFound = pfnMajor();
            if (nFound != kRequiredOpenSSLMajor) {
                RUV_LOG_INFO("Need OpenSSL version {:d}, found {:d} in {}", kRequiredOpenSSLMajor, nFound, szName);
                continue;
            }
        }
        ReadHostLocation(*pLibrary, "X509_get_default_cert_file_env", "X509_get_default_cert_file",
                         g_X509_cert_file);
        ReadHostLocation(*pLibrary, "X509_get_default_cert_dir_env", "X509_get_default_cert_dir", g_X509_cert_dir);
        bTaken = true;
        break;
    }
    if (!bTaken)
        RUV_LOG_ERROR("No OpenSSL .so for version {:d} found", kRequiredOpenSSLMajor);
}

} // namespace

// ---------------------------------------------------------------------------
// The component

bool CSslLibraryHandle::Initialize()
{
    if (!Tls::Load())
        return false;
    OPENSSL_init();
    Ssl().OPENSSL_init_ssl(0, nullptr);
    // Providers stay loaded for the life of the process; a second initialisation after
    // Destroy only retries the ones that did not load.
    if (!g_legacy) {
        g_legacy = OSSL_PROVIDER_load(nullptr, "legacy");
        if (!g_legacy)
            RUV_LOG_WARN("Failed to load Legacy provider");
    }
    if (!g_deflt) {
        g_deflt = OSSL_PROVIDER_load(nullptr, "default");
        if (!g_deflt)
            RUV_LOG_WARN("Failed to load Default provider");
    }
    ERR_clear_error();
    g_pBioMeth = BIO_meth_new_networkstream();
    ReadHostLocations();
    RUV_LOG_INFO("OpenSSL initialization finished.");
    return true;
}

void CSslLibraryHandle::Destroy()
{
    BIO_meth_free(g_pBioMeth);
    g_pBioMeth = nullptr;
    CSslContext* pDefault = CSslContext::s_pDefaultContext;
    CSslContext::s_pDefaultContext = nullptr;
    if (pDefault)
        pDefault->Release();
    // No OPENSSL_cleanup: OpenSSL cannot be set up again in the same process, and the
    // host application may still use it.
}

// ---------------------------------------------------------------------------
// Readers

int ruv_pem_password_cb(char* pBuffer, int nSize, int /*nRWFlag*/, void* pUserData)
{
    if (!pUserData || !pBuffer || nSize <= 0)
        return 0;
    char const* szPassword = static_cast<char const*>(pUserData);
    std::size_t nLength = std::strlen(szPassword);
    if (nLength > static_cast<std::size_t>(nSize))
        nLength = static_cast<std::size_t>(nSize);
    std::memcpy(pBuffer, szPassword, nLength);
    return static_cast<int>(nLength);
}

TBioPtr BIO_new_mem_buf(TByteBuffer const& buffer)
{
    if (buffer.size() > static_cast<uint64_t>(INT_MAX))
        return {};
    return Own(::BIO_new_mem_buf(buffer.data(), static_cast<int>(buffer.size())), &BIO_free);
}

TX509Ptr ReadCertificate(IBasicStream<unsigned char>* pStream)
{
    TByteBuffer buffer;
    if (!ReadWhole(pStream, buffer))
        return {};
    if (buffer.size() <= static_cast<uint64_t>(LONG_MAX)) {
        unsigned char const* p = buffer.data();
        if (X509* pCertificate = d2i_X509(nullptr, &p, static_cast<long>(buffer.size()))) {
            ERR_clear_error();
            return Own(pCertificate, &X509_free);
        }
    }
    if (TBioPtr pBio = BIO_new_mem_buf(buffer)) {
        if (X509* pCertificate = PEM_read_bio_X509(pBio.get(), nullptr, nullptr, nullptr)) {
            ERR_clear_error();
            return Own(pCertificate, &X509_free);
        }
    }
    ERR_clear_error();
    SetError(kSslErrorRead, "Unable to read certificate.");
    return {};
}

// Whether PEM text holds an encrypted private key (PKCS#8 or the traditional form).
bool IsEncryptedPem(TByteBuffer const& buffer)
{
    std::string_view const text(reinterpret_cast<char const*>(buffer.data()), buffer.size());
    return text.find("-----BEGIN ENCRYPTED PRIVATE KEY-----") != std::string_view::npos ||
           text.find("Proc-Type: 4,ENCRYPTED") != std::string_view::npos;
}

TEvpPKeyPtr ReadKey(IBasicStream<unsigned char>* pStream, unsigned short const* szPassword)
{
    TByteBuffer buffer;
    if (!ReadWhole(pStream, buffer))
        return {};
    if (buffer.size() <= static_cast<uint64_t>(LONG_MAX)) {
        unsigned char const* p = buffer.data();
        if (EVP_PKEY* pKey = d2i_AutoPrivateKey(nullptr, &p, static_cast<long>(buffer.size()))) {
            ERR_clear_error();
            return Own(pKey, &EVP_PKEY_free);
        }
    }
    TBioPtr pBio = BIO_new_mem_buf(buffer);
    if (!pBio) {
        ERR_clear_error();
        SetError(kSslErrorRead, "Unable to read private key.");
        return {};
    }
    ERR_clear_error();
    CUtf8Password password(szPassword);
    if (EVP_PKEY* pKey = PEM_read_bio_PrivateKey(pBio.get(), nullptr, &ruv_pem_password_cb, password.Get())) {
        ERR_clear_error();
        return Own(pKey, &EVP_PKEY_free);
    }
    int const nReason = ReasonOf(ERR_peek_error());
    ERR_clear_error();
    // A wrong password leaves valid padding about once in 256 tries, and the failure then shows
    // as a decoding error: an encrypted key that does not open is always a password failure.
    if (nReason == kReasonKeyUnsupported || nReason == kReasonBadDecrypt || nReason == kReasonBadPasswordRead ||
        IsEncryptedPem(buffer))
        SetError(kSslErrorPassword, "Decoding of private key failed with password.");
    else
        SetError(kSslErrorRead, "Unable to read private key.");
    return {};
}

// ---------------------------------------------------------------------------
// Contexts

CSslContext::CSslContext(TSslMode mode) : m_mode(mode)
{
    if (!s_libraryHandle.IsInitialized() && !CLibrary::GetInstance()->Initialize(s_libraryHandle))
        return;
    // A set-up that found no libssl counts as run: later contexts fail here.
    if (!Tls::Loaded()) {
        SetError(kSslErrorCreateContext, "Unable to create SSL context");
        return;
    }

    SSL_METHOD const* pMethod = mode == eSslModeClient   ? Ssl().TLS_client_method()
                                : mode == eSslModeServer ? Ssl().TLS_server_method()
                                                         : Ssl().TLS_method();
    ERR_clear_error();
    m_pContext = Ssl().SSL_CTX_new(pMethod);
    if (!m_pContext) {
        unsigned long const nCode = ERR_get_error();
        ERR_clear_error();
        RUV_LOG_ERROR("Error {:#08X} while creating SSL context: {}", nCode, ReasonText(nCode));
        SetError(kSslErrorCreateContext, "Unable to create SSL context");
        return;
    }

    Ssl().SSL_CTX_ctrl(m_pContext, SSL_CTRL_SET_MIN_PROTO_VERSION, TLS1_VERSION, nullptr);
    Ssl().SSL_CTX_set_options(m_pContext, kContextOptions);
    X509_STORE_set_flags(Ssl().SSL_CTX_get_cert_store(m_pContext), X509_V_FLAG_PARTIAL_CHAIN);
    Ssl().SSL_CTX_set_verify(m_pContext, SSL_VERIFY_PEER, nullptr);

    bool bFileLoaded = false;
    for (char const* szFile : kBundleFiles) {
        if (Ssl().SSL_CTX_load_verify_file(m_pContext, szFile) == 1) {
            bFileLoaded = true;
            break;
        }
    }
    if (!bFileLoaded && !g_X509_cert_file.empty())
        bFileLoaded = Ssl().SSL_CTX_load_verify_file(m_pContext, g_X509_cert_file.data()) == 1;
    if (!bFileLoaded) {
        RUV_LOG_INFO("Certificate file not found. Trying setting the default.");
        if (Ssl().SSL_CTX_set_default_verify_file(m_pContext) == 1)
            RUV_LOG_WARN("Setting certificates file from default location completed without errors. Note that this "
                         "does not guarantee the certificates file was loaded successfully.");
        else
            RUV_LOG_ERROR("Failed setting the certificates file");
    }

    bool bDirLoaded = false;
    for (char const* szDir : kCertificateDirs) {
        if (Ssl().SSL_CTX_load_verify_dir(m_pContext, szDir) == 1) {
            bDirLoaded = true;
            break;
        }
    }
    bool bNeedDefaults = false;
    if (!g_X509_cert_dir.empty()) {
        bool const bDir = Ssl().SSL_CTX_load_verify_dir(m_pContext, g_X509_cert_dir.data()) == 1;
        bool const bStore = Ssl().SSL_CTX_load_verify_store(m_pContext, g_X509_cert_dir.data()) == 1;
        bNeedDefaults = !bDir && !bStore;
    } else {
        bNeedDefaults = !bDirLoaded;
    }
    if (bNeedDefaults) {
        RUV_LOG_ERROR("Certificate directory not found. Trying setting the defaults.");
        bool const bDir = Ssl().SSL_CTX_set_default_verify_dir(m_pContext) == 1;
        bool const bStore = Ssl().SSL_CTX_set_default_verify_store(m_pContext) == 1;
        if (bDir || bStore)
            RUV_LOG_WARN("Setting certificates directory from default location completed without errors. Note that "
                         "this does not guarantee the certificates file was loaded successfully.");
        else
            RUV_LOG_ERROR("Failed setting the certificates directory");
    }
    // Failed loads leave entries that would pass for the cause of a later failure.
    ERR_clear_error();
    SetSuccess();
}

CSslContext::~CSslContext()
{
    if (m_pContext)
        Ssl().SSL_CTX_free(m_pContext);
}

CSslContext* CSslContext::GetDefaultContext()
{
    CMonitor monitor(&s_section);
    if (!s_pDefaultContext) {
        CSslContext* pContext = new CSslContext(eSslModeEither);
        pContext->AddRef();
        s_pDefaultContext = pContext;
    }
    return s_pDefaultContext;
}

bool CSslContext::InitializeLibrary()
{
    return CLibrary::GetInstance()->Initialize(s_libraryHandle) && Tls::Loaded();
}

bool CSslContext::OnIsValid() const
{
    return m_pContext != nullptr;
}

bool CSslContext::GetSslVerifyServerCertificate() const
{
    return Ssl().SSL_CTX_get_verify_mode(m_pContext) != SSL_VERIFY_NONE;
}

void CSslContext::SetSslVerifyServerCertificate(bool bVerify)
{
    Ssl().SSL_CTX_set_verify(m_pContext, bVerify ? SSL_VERIFY_PEER : SSL_VERIFY_NONE, nullptr);
}

bool CSslContext::SetCipherList(unsigned short const* szCipherList)
{
    CNarrowText text(szCipherList);
    char const* szText = text.Get() ? text.Get() : "";
    RUV_LOG_INFO("Setting cipher list: {}", szText);
    ERR_clear_error();
    if (Ssl().SSL_CTX_set_cipher_list(m_pContext, szText) == 1) {
        SetSuccess();
        return true;
    }
    unsigned long const nCode = ERR_get_error();
    ERR_clear_error();
    RUV_LOG_ERROR("Error {:#08X} while setting cipher list: {}", nCode, ReasonText(nCode));
    SetError(kSslErrorInstall, "Unable to set cipher list.");
    return false;
}

namespace {

bool LoadVerifyLocation(int (*pfnLoad)(SSL_CTX*, char const*), SSL_CTX* pContext, unsigned short const* szPath)
{
    CNarrowText path(szPath);
    ERR_clear_error();
    if (pfnLoad(pContext, path.Get()) == 1) {
        ERR_clear_error();
        IError::s_lastError.Replace(nullptr);
        return true;
    }
    unsigned long const nCode = ERR_get_error();
    ERR_clear_error();
    IError::s_lastError.Replace(new CSslCryptoError(nCode));
    return false;
}

} // namespace

bool CSslContext::AddVerifyDir(unsigned short const* szPath)
{
    return LoadVerifyLocation(Ssl().SSL_CTX_load_verify_dir, m_pContext, szPath);
}

bool CSslContext::AddVerifyFile(unsigned short const* szPath)
{
    return LoadVerifyLocation(Ssl().SSL_CTX_load_verify_file, m_pContext, szPath);
}

bool CSslContext::AddVerifyStore(unsigned short const* szUri)
{
    return LoadVerifyLocation(Ssl().SSL_CTX_load_verify_store, m_pContext, szUri);
}

bool CSslContext::AddTrustedCertificate(CObjectPtr<IBasicStream<unsigned char>> const& pStream)
{
    if (!pStream.IsValid())
        return false;
    TX509Ptr pCertificate = ReadCertificate(pStream);
    if (!pCertificate)
        return false;
    if (Logging::ShouldLog(RUV_LOGGER_NAME, Logging::info)) {
        char text[128];
        if (char const* szSubject = SubjectText(pCertificate.get(), text))
            RUV_LOG_INFO("Adding trusted certificate: {}", szSubject);
        else
            RUV_LOG_ERROR("Error getting subject name of trusted certificate.");
    }
    ERR_clear_error();
    X509_STORE* pStore = Ssl().SSL_CTX_get_cert_store(m_pContext);
    if (pStore && X509_STORE_add_cert(pStore, pCertificate.get()) == 1) {
        SetSuccess();
        return true;
    }
    unsigned long const nCode = ERR_get_error();
    ERR_clear_error();
    RUV_LOG_ERROR("Error {:#08X} while adding trusted certificate: {}", nCode, ReasonText(nCode));
    SetError(kSslErrorInstall, "Unable to add trusted certificate.");
    return false;
}

bool CSslContext::AddTrustedCertificate(CSlice<unsigned char const> data)
{
    CObjectPtr<IBasicStream<unsigned char>> pStream(
        new CMemoryStream(data.data(), static_cast<unsigned long>(data.size())));
    return AddTrustedCertificate(pStream);
}

bool CSslContext::AddTrustedCertificate(char const* szPath)
{
    return AddTrustedCertificate(OpenForReading(szPath));
}

bool CSslContext::SetOwnCertificate(CObjectPtr<IBasicStream<unsigned char>> const& pCertificateStream,
                                    CObjectPtr<IBasicStream<unsigned char>> const& pKeyStream,
                                    unsigned short const* szPassword)
{
    if (!pCertificateStream.IsValid() || !pKeyStream.IsValid())
        return false;
    TX509Ptr pCertificate = ReadCertificate(pCertificateStream);
    if (!pCertificate)
        return false;
    TEvpPKeyPtr pKey = ReadKey(pKeyStream, szPassword);
    if (!pKey)
        return false;
    if (X509_check_private_key(pCertificate.get(), pKey.get()) != 1) {
        ERR_clear_error();
        SetError(kSslErrorInstall, "The certificate and private key do not match.");
        return false;
    }
    ERR_clear_error();
    if (Ssl().SSL_CTX_use_certificate(m_pContext, pCertificate.get()) == 1 &&
        Ssl().SSL_CTX_use_PrivateKey(m_pContext, pKey.get()) == 1) {
        SetSuccess();
        return true;
    }
    unsigned long const nCode = ERR_get_error();
    ERR_clear_error();
    RUV_LOG_ERROR("Error {:#08X} while setting certificate and key: {}", nCode, ReasonText(nCode));
    SetError(kSslErrorInstall, "Unable to use certificate as SSL client certificate.");
    return false;
}

bool CSslContext::SetOwnCertificate(char const* szCertificatePath, char const* szKeyPath,
                                    unsigned short const* szPassword)
{
    CObjectPtr<IBasicStream<unsigned char>> pCertificate = OpenForReading(szCertificatePath);
    if (!pCertificate.IsValid())
        return false;
    CObjectPtr<IBasicStream<unsigned char>> pKey = OpenForReading(szKeyPath);
    if (!pKey.IsValid())
        return false;
    return SetOwnCertificate(pCertificate, pKey, szPassword);
}

bool CSslContext::SetOwnCertificatePKCS12(CObjectPtr<IBasicStream<unsigned char>> const& pStream,
                                          unsigned short const* szPassword)
{
    TByteBuffer buffer;
    if (!ReadWhole(pStream, buffer))
        return false;

    ERR_clear_error();
    TPKCS12Ptr pPkcs12;
    if (buffer.size() <= static_cast<uint64_t>(LONG_MAX)) {
        unsigned char const* p = buffer.data();
        pPkcs12 = Own(d2i_PKCS12(nullptr, &p, static_cast<long>(buffer.size())), &PKCS12_free);
    }
    if (!pPkcs12) {
        unsigned long const nCode = ERR_get_error();
        ERR_clear_error();
        RUV_LOG_ERROR("Error {:#08X} while reading PKCS#12 file: {}", nCode, ReasonText(nCode));
        SetError(kSslErrorRead, "Unable to read PKCS#12 structure.");
        return false;
    }

    ERR_clear_error();
    CUtf8Password password(szPassword);
    EVP_PKEY* pRawKey = nullptr;
    X509* pRawCertificate = nullptr;
    STACK_OF(X509)* pRawList = nullptr;
    int const nParsed = PKCS12_parse(pPkcs12.get(), password.Get(), &pRawKey, &pRawCertificate, &pRawList);
    TEvpPKeyPtr pKey = Own(pRawKey, &EVP_PKEY_free);
    TX509Ptr pCertificate = Own(pRawCertificate, &X509_free);
    std::shared_ptr<STACK_OF(X509)> pList = Own(pRawList, &FreeX509List);
    if (nParsed != 1) {
        unsigned long const nCode = ERR_get_error();
        ERR_clear_error();
        RUV_LOG_ERROR("Error {:#08X} while parsing PKCS#12 file: {}", nCode, ReasonText(nCode));
        if (ReasonOf(nCode) == kReasonMacVerifyFailure)
            SetError(kSslErrorPassword, "Decoding of private key failed with password.");
        else
            SetError(kSslErrorRead, "Unable to parse PKCS#12 structure.");
        return false;
    }
    if (!pKey) {
        SetError(kSslErrorInstall, "The PKCS#12 structure contains no private key.");
        return false;
    }
    if (!pCertificate) {
        SetError(kSslErrorInstall, "The PKCS#12 structure contains no certificate.");
        return false;
    }
    if (Logging::ShouldLog(RUV_LOGGER_NAME, Logging::info)) {
        char text[128];
        if (char const* szSubject = SubjectText(pCertificate.get(), text))
            RUV_LOG_INFO("Setting own certificate: {}", szSubject);
        else
            RUV_LOG_ERROR("Error getting subject name of own certificate.");
    }

    ERR_clear_error();
    if (Ssl().SSL_CTX_use_certificate(m_pContext, pCertificate.get()) != 1 ||
        Ssl().SSL_CTX_use_PrivateKey(m_pContext, pKey.get()) != 1) {
        unsigned long const nCode = ERR_get_error();
        ERR_clear_error();
        RUV_LOG_ERROR("Error {:#08X} while setting certificate and key: {}", nCode, ReasonText(nCode));
        SetError(kSslErrorInstall, "Unable to use certificate as SSL client certificate.");
        return false;
    }

    if (pList) {
        while (X509* pChain = sk_X509_pop(pList.get())) {
            ERR_clear_error();
            if (Ssl().SSL_CTX_ctrl(m_pContext, SSL_CTRL_EXTRA_CHAIN_CERT, 0, pChain) != 1) {
                unsigned long const nCode = ERR_get_error();
                RUV_LOG_ERROR("Error {:#08X} while setting extra chain certificate: {}", nCode, ReasonText(nCode));
                X509_free(pChain);
            }
        }
    }
    ERR_clear_error();
    SetSuccess();
    return true;
}

bool CSslContext::SetOwnCertificatePKCS12(CSlice<unsigned char const> data, unsigned short const* szPassword)
{
    CObjectPtr<IBasicStream<unsigned char>> pStream(
        new CMemoryStream(data.data(), static_cast<unsigned long>(data.size())));
    return SetOwnCertificatePKCS12(pStream, szPassword);
}

bool CSslContext::SetOwnCertificatePKCS12(char const* szPath, unsigned short const* szPassword)
{
    CObjectPtr<IBasicStream<unsigned char>> pStream = OpenForReading(szPath);
    if (!pStream.IsValid())
        return false;
    return SetOwnCertificatePKCS12(pStream, szPassword);
}

} // namespace RUV
