// The software-key session and the parts of the session base that every CMS-building
// session shares: the time-stamp authority's address and signature configurations.
#include <libsig/provider/sigprovider.h>

#include <duzuru/core/ruverror.h>
#include <duzuru/net/ruvssl.h>
#include <duzuru/system/ruvdate.h>

#include <cstring>
#include <vector>

namespace SIG::BuiltIn {

namespace {

// An argument error marks input that cannot be used, the other code a certificate of the right
// type that carries no private key. The method that records one of them returns false or an empty
// pointer as well.
constexpr TPDFErrorCode kErrArgument = 0x80300103u;
constexpr TPDFErrorCode kErrNotFound = 0x80300105u;

// A configuration must stay usable for the moment it takes to sign.
constexpr int64_t kValidityMargin = 5;
// At most this much of an inner error's message joins the outer one.
constexpr unsigned long kInnerMessageUnits = 512;

// Widens each byte to one unit, which is right for the ASCII literals passed here; a two-byte
// UTF-8 character would become two units. The closing zero is an element of the vector, so an
// empty text gives a vector of size one, and sz must not be null.
std::vector<unsigned short> U16(char const* sz)
{
    std::vector<unsigned short> text;
    for (; *sz; ++sz)
        text.push_back(static_cast<unsigned char>(*sz));
    text.push_back(0);
    return text;
}

// Falls back to a static empty text for a certificate that is no valid object or has no subject
// name, so that CertificateError can put the result into its text list without a null test.
unsigned short const* SubjectOf(SIG::CCertificate const* pCertificate)
{
    static unsigned short const kEmpty[] = {0};
    if (!RUV::IsObjectAddress(pCertificate))
        return kEmpty;
    unsigned short const* const sz = pCertificate->GetSubjectName();
    return sz ? sz : kEmpty;
}

// "<szBefore><subject><szAfter>" as the error text, the message of pInner (when it has a
// code) after a blank.
RUV::IError* CertificateError(TPDFErrorCode code, char const* szBefore, SIG::CCertificate const* pCertificate,
                              char const* szAfter, RUV::IError* pInner = nullptr)
{
    std::vector<unsigned short> const before = U16(szBefore);
    std::vector<unsigned short> after = U16(szAfter);
    // Code 0 stands for "no error", so a non-null pInner alone does not yet mean that there is a
    // message to add.
    if (pInner && pInner->GetCode() != 0) {
        // One unit more than the limit leaves room for the closing zero. The buffer starts zeroed,
        // so when nothing is written to it the test below sees an empty text and the outer message
        // stays as it is.
        unsigned short szMessage[kInnerMessageUnits + 1] = {};
        pInner->FormatMessage(szMessage, kInnerMessageUnits + 1);
        if (szMessage[0]) {
            // The closing zero has to go before anything is appended, or the text would end there.
            // "' is not suitable." with the inner message "No key." becomes "' is not suitable. No
            // key." and then gets a new zero.
            after.pop_back();
            after.push_back(' ');
            for (unsigned short const* p = szMessage; *p; ++p)
                after.push_back(*p);
            after.push_back(0);
        }
    }
    return new RUV::CError(code, "error", {before.data(), SubjectOf(pCertificate), after.data()});
}

} // namespace

// ---------------------------------------------------------------------------
// Session base

CSessionBase::CSessionBase() : m_timestampUrl(nullptr), m_pSystemStore(new CSystemCertificateStore) {}

CSessionBase::~CSessionBase() = default;

// Signing sessions allow it unless they say otherwise; the session of the remote service overrides
// this with false.
bool CSessionBase::CanAddValidationInformation() const
{
    return true;
}

// Null switches the time-stamp authority off and counts as success. Any other address needs the
// scheme http or https and a non-empty host, and the first check that fails chooses the error
// message.
bool CSessionBase::SetTimestampUrl(char const* szUrl)
{
    RUV::CLastErrorSetter setter;
    if (!szUrl) {
        // The address stays stored but is no longer used.
        m_bTimestampUrlSet = false;
        return true;
    }
    m_timestampUrl = RUV::CUri(szUrl);
    m_bTimestampUrlSet = true;
    char const* szProblem = nullptr;
    // The order matters: m_scheme is dereferenced only after HasScheme has confirmed it, and
    // m_authority only after HasAuthority. An ftp address passes the first check and stops at the
    // second, so its host is not looked at.
    if (!m_timestampUrl.HasScheme())
        szProblem = "Invalid TSA URL: The scheme is missing.";
    else if (std::strcmp(m_timestampUrl.m_scheme->data(), "http") != 0 &&
             std::strcmp(m_timestampUrl.m_scheme->data(), "https") != 0)
        szProblem = "Invalid TSA URL: The scheme must be http or https.";
    else if (!m_timestampUrl.HasAuthority() || m_timestampUrl.m_authority->m_host.empty())
        szProblem = "Invalid TSA URL: The host is missing.";
    if (szProblem) {
        setter.Set(new RUV::CError(kErrArgument, "error", {szProblem}));
        return false;
    }
    return true;
}

// Null tells the caller that no authority is in use. The flag decides this and not the stored
// address, which outlives a SetTimestampUrl(nullptr).
char const* CSessionBase::GetTimestampUrl() const
{
    return m_bTimestampUrlSet ? m_timestampUrl.GetText() : nullptr;
}

RUV::CObjectPtr<SIG::CSignatureConfiguration>
CSessionBase::CreateSignatureConfiguration(RUV::CObjectPtr<SIG::CCertificate> const& pCertificate)
{
    // The key is only asked for to learn whether there is one. The inner block releases it at
    // once, and which certificate types have a key is decided by the derived session's
    // GetPrivateKey.
    bool bHasKey = false;
    {
        RUV::CObjectPtr<CKey> const pKey = GetPrivateKey(pCertificate);
        bHasKey = pKey != nullptr;
    }
    RUV::CLastErrorSetter setter;
    if (!bHasKey) {
        // GetPrivateKey has recorded why it failed, and that reason is picked up here to follow
        // the outer text. A software certificate without a key reads "... is not a suitable
        // signing certificate. Private key of certificate 'X' not found."
        RUV::CLastErrorSetter inner;
        RUV::IError* const pInner = inner.Propagate();
        setter.Set(CertificateError(kErrArgument, "The certificate '", pCertificate,
                                    "' is not a suitable signing certificate.", pInner));
        return {};
    }
    // Validity is tested for a moment slightly ahead of now, so a certificate that runs out within
    // kValidityMargin is refused although it is still valid at this instant. One message serves
    // both ends of the validity period.
    RUV::CTime later = RUV::CTime::Now();
    later += RUV::CTimeDiff(kValidityMargin);
    if (!pCertificate->Verify(later)) {
        setter.Set(CertificateError(kErrArgument, "The certificate '", pCertificate, "' has expired or is not yet valid."));
        return {};
    }
    // Key usage is optional in a certificate. Where it is absent or empty there is no restriction
    // to enforce, and the certificate passes.
    RUV::CObjectPtr<CDataValue> const pKeyUsage = pCertificate->GetKeyUsage();
    if (pKeyUsage && pKeyUsage->GetSize() >= 1 && pKeyUsage->GetData()) {
        // Bits of a key usage count from the most significant one, so the two signing usages are
        // 0x80 and 0x40 of the first byte. A value of 0x20 gives 0x20 & 0xC0 = 0 and is refused,
        // while 0xA0 gives 0x80 and passes.
        unsigned char const nFirst = pKeyUsage->GetData()[0];
        // digitalSignature or nonRepudiation
        if (!(nFirst & 0xC0)) {
            setter.Set(CertificateError(kErrArgument, "The certificate '", pCertificate,
                                        "' cannot be used for signing (missing key usage)."));
            return {};
        }
    }
    return new CSignatureConfiguration(pCertificate);
}

// ---------------------------------------------------------------------------
// Software-key session

CSession::CSession() : m_pCertificates(new CCertificateList("session"))
{
    // The crypto library is ready before the first OpenSSL call. Not the default TLS
    // context: it reads the host's whole trusted-certificate bundle, which only
    // connections need, and costs more than validating a small file.
    RUV::CSslContext::InitializeLibrary();
}

CSession::~CSession() = default;

// There is no login or connection that could be lost, so the session is usable from its
// construction on.
bool CSession::OnIsValid() const
{
    return true;
}

// Hands out the session's own list and not a copy: a certificate added through the result is found
// by later lookups in this session.
RUV::CObjectPtr<CCertificateStore> CSession::GetCertificateStore()
{
    return m_pCertificates.get();
}

// CCertificate without a qualifier is this namespace's type, the one that can hold a key. Another
// kind of certificate is an argument error, one of the right kind without its key is "not found",
// and CreateSignatureConfiguration appends either text to its own.
RUV::CObjectPtr<CKey> CSession::GetPrivateKey(RUV::CObjectPtr<SIG::CCertificate> const& pCertificate)
{
    RUV::CLastErrorSetter setter;
    CCertificate* const pSoftware = RUV::ObjectCast<CCertificate*>(pCertificate.get());
    if (!pSoftware) {
        setter.Set(new RUV::CError(kErrArgument, "error", {"Invalid certificate type."}));
        return {};
    }
    if (!pSoftware->GetKey()) {
        setter.Set(CertificateError(kErrNotFound, "Private key of certificate '", pSoftware, "' not found."));
        return {};
    }
    return pSoftware->GetKey();
}

// Takes over the hash algorithm the signature configuration has at this moment; changing it there
// afterwards does not reach the time-stamp configuration.
RUV::CObjectPtr<SIG::CTimestampConfiguration>
CSession::CreateTimestampConfiguration(RUV::CObjectPtr<SIG::CSignatureConfiguration> const& pConfig)
{
    RUV::CLastErrorSetter setter;
    CSignatureConfiguration* const pSoftware = RUV::ObjectCast<CSignatureConfiguration*>(pConfig.get());
    if (!pSoftware) {
        setter.Set(new RUV::CError(kErrArgument, "error", {"Invalid signature configuration."}));
        return {};
    }
    RUV::CObjectPtr<CTimestampConfiguration> const pTimestamp = new CTimestampConfiguration;
    pTimestamp->SetHashAlgorithm(pSoftware->GetHashAlgorithm());
    return pTimestamp.get();
}

// Reads a PKCS#12 container, lets the base class check its certificate for signing, and hands the
// accompanying certificates to the new configuration. Each failure leaves an error and returns an
// empty pointer, so no half-filled configuration gets out.
RUV::CObjectPtr<SIG::CSignatureConfiguration>
CSession::CreateSignatureFromCertificate(RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> const& pStream,
                                         unsigned short const* szPassword)
{
    RUV::CLastErrorSetter setter;
    RUV::IBasicStream<unsigned char>::TBuffer buffer;
    if (!pStream) {
        setter.Set(new RUV::CError(kErrArgument, "error", {"The PKCS#12 stream is missing."}));
        return {};
    }
    // Rewinding first lets the caller pass a stream that has already been read; the container has
    // to be parsed from its first byte.
    if (!pStream->Reset() || !pStream->ReadToEnd(buffer)) {
        setter.Propagate();
        return {};
    }
    RUV::CObjectPtr<CCertificate> pCertificate;
    RUV::CObjectArray<CCertificate*> chain;
    if (!CCertificate::ParsePkcs12(buffer.GetSlice(), szPassword, pCertificate, chain)) {
        setter.Propagate();
        return {};
    }
    // Parsing can succeed on a container that lacks a certificate or a key, hence the two tests
    // here. They also name the container as the cause, before the general signing checks would
    // report an unsuitable certificate.
    if (!pCertificate) {
        setter.Set(new RUV::CError(kErrArgument, "error", {"The PKCS#12 structure contains no certificate."}));
        return {};
    }
    if (!pCertificate->GetKey()) {
        setter.Set(new RUV::CError(kErrArgument, "error", {"The PKCS#12 structure contains no private key."}));
        return {};
    }
    // The qualified name fixes the base version, even if a class derived from this one overrides
    // the method. That version creates this namespace's CSignatureConfiguration, which is why the
    // cast below is used without a null test.
    RUV::CObjectPtr<SIG::CSignatureConfiguration> const pConfig =
        CSessionBase::CreateSignatureConfiguration(pCertificate.get());
    if (!pConfig) {
        setter.Propagate();
        return {};
    }
    CSignatureConfiguration* const pSoftware = RUV::ObjectCast<CSignatureConfiguration*>(pConfig.get());
    // The other certificates of the container go to this configuration's list and not to the
    // session's store, so they do not show up when another configuration is used.
    for (int i = 0; i < chain.size(); ++i)
        pSoftware->GetCertificateList()->AddCertificate(chain[i]);
    return pConfig;
}

// Involves no certificate or key, so none of the checks in CreateSignatureConfiguration apply; the
// size and the names are passed on as given.
RUV::CObjectPtr<SIG::CSignatureConfiguration> CSession::CreatePreparedSignature(uint64_t nSize, unsigned short const* szName,
                                                                                char const* szSubFilter)
{
    return new CPreparedSignatureConfiguration(nSize, szName, szSubFilter);
}

RUV::CObjectPtr<SIG::CSignatureConfiguration> CSession::ReadExternalSignature(unsigned char const* pData, uint64_t nSize)
{
    return new CExternalSignatureConfiguration(pData, nSize);
}

} // namespace SIG::BuiltIn
