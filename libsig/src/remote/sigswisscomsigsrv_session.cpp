// The Swisscom signing session: its configurations, the request documents of signatures
// and time-stamps, the completion of an answer, the size estimates and cache keys.
#include <libsig/remote/sigswisscomsigsrv.h>

#include "remote/sigswisscomsigsrv_xml.h"

#include <libsig/tsp/sigtsp.h>

#include <duzuru/core/ruvlog.h>
#include <duzuru/system/ruvuuid.h>

#include <cstring>
#include <string>

namespace SIG::SwisscomSigSrv {

using Detail::Fail;
using Detail::Narrow;
using Detail::U;
using Detail::Wide;

namespace {

// Has no slash at the end, because the paths appended to it start with one.
constexpr char16_t kBase[] = u"http://ais.swisscom.ch";
constexpr char16_t kSchema[] = u"http://ais.swisscom.ch/1.0/schema";
constexpr char16_t kAsync[] = u"urn:oasis:names:tc:dss:1.0:profiles:asynchronousprocessing:1.0";
constexpr char16_t kMobileId[] = u"http://kiuru.methics.fi/mssp";
constexpr char16_t kXmlDsig[] = u"http://www.w3.org/2000/09/xmldsig#";

// CompleteAsync builds the same value from the base URI and /1.1. Both must change together, or
// the polls would name another profile than the request they belong to.
constexpr char16_t kProfile[] = u"http://ais.swisscom.ch/1.1";
constexpr char16_t kOnDemand[] = u"http://ais.swisscom.ch/1.0/profiles/ondemandcertificate";
constexpr char16_t kRedirect[] = u"http://ais.swisscom.ch/1.1/profiles/redirect";
constexpr char16_t kCms[] = u"urn:ietf:rfc:3369";
// Has two uses: as the signature type it asks for a stand-alone time-stamp, and as the type of
// AddTimestamp it asks for one inside a CMS signature.
constexpr char16_t kRfc3161[] = u"urn:ietf:rfc:3161";
constexpr char16_t kTimestamping[] = u"urn:oasis:names:tc:dss:1.0:profiles:timestamping";
constexpr char16_t kAsyncProfile[] = u"urn:oasis:names:tc:dss:1.0:profiles:asynchronousprocessing";
// The only major code for which Complete reads a signature from the answer.
constexpr char16_t kSuccess[] = u"urn:oasis:names:tc:dss:1.0:resultmajor:Success";
constexpr char16_t kPending[] = u"urn:oasis:names:tc:dss:1.0:profiles:asynchronousprocessing:resultmajor:Pending";

constexpr char kNotSupportedDigest[] =
    "The message digest algorithm is not supported by the Swisscom All-in Signing Service.";

XML::CElement* Append(XML::CElement* pParent, XML::CNamespaceDecl const* pDecl, char16_t const* szName)
{
    return pParent ? pParent->_AppendNewChildElementNS(pDecl, U(szName)) : nullptr;
}

// Null text produces an empty element instead of none, so the structure of the request does not
// depend on which values are set.
XML::CElement* AppendText(XML::CElement* pParent, XML::CNamespaceDecl const* pDecl, char16_t const* szName,
                          unsigned short const* szText)
{
    XML::CElement* const p = Append(pParent, pDecl, szName);
    if (p)
        p->SetValue(szText ? szText : U(u""));
    return p;
}

// The identifier of the hash's digest method, or null for a digest the service refuses.
char16_t const* DigestMethod(RUV::CObjectPtr<CHash> const& pHash)
{
    // A null hash is treated like an unknown digest, which lets both callers cover the two cases
    // with one check.
    char const* const szOID = pHash ? pHash->GetOID() : nullptr;
    if (!szOID)
        return nullptr;
    if (std::strcmp(szOID, "2.16.840.1.101.3.4.2.1") == 0)
        return u"http://www.w3.org/2001/04/xmlenc#sha256";
    // This identifier lies under xmldsig-more, while its two neighbours lie under xmlenc, so the
    // three cannot be composed from one prefix.
    if (std::strcmp(szOID, "2.16.840.1.101.3.4.2.2") == 0)
        return u"http://www.w3.org/2001/04/xmldsig-more#sha384";
    if (std::strcmp(szOID, "2.16.840.1.101.3.4.2.3") == 0)
        return u"http://www.w3.org/2001/04/xmlenc#sha512";
    // Everything else ends here, SHA-3 included, although the configurations can hold such an
    // algorithm. The callers then refuse the request before anything is sent.
    return nullptr;
}

// The hash must not be null. Both callers make sure of that by calling DigestMethod first, which
// returns null for a missing hash.
RUV::CObjectPtr<CDataValue> DigestOf(RUV::CObjectPtr<CHash> const& pHash)
{
    RUV::CLastErrorSetter keep;
    keep.Propagate();
    return pHash->GetValue();
}

// Feeds each unit with its low byte first, so the key does not depend on the byte order of the
// machine. Example: the unit 0x20AC is hashed as the bytes AC 20. Neither a length nor a
// terminator is added.
void HashUtf16(RUV::CHashFunction& hash, RUV::CBasicString<unsigned short> const& text)
{
    for (uint64_t i = 0; i < text.size(); ++i) {
        unsigned char const unit[2] = {static_cast<unsigned char>(text[i] & 0xFF),
                                       static_cast<unsigned char>(text[i] >> 8)};
        hash.ContinueHash(unit, 2);
    }
}

// Four bytes, lowest first: 258 becomes 02 01 00 00. The detour through the unsigned type keeps
// the shifts well defined for negative values; -1 gives four bytes FF.
void HashInt(RUV::CHashFunction& hash, int32_t n)
{
    auto const u = static_cast<uint32_t>(n);
    unsigned char const bytes[4] = {static_cast<unsigned char>(u), static_cast<unsigned char>(u >> 8),
                                    static_cast<unsigned char>(u >> 16), static_cast<unsigned char>(u >> 24)};
    hash.ContinueHash(bytes, 4);
}

bool IsSha3(THashAlgorithm hash) noexcept
{
    return hash == eHashSHA3_256 || hash == eHashSHA3_384 || hash == eHashSHA3_512;
}

// Each request gets a fresh UUID. The text is copied into the returned string, because the UUID
// and the adapter end with this function.
RUV::CBasicString<unsigned short> NewRequestId()
{
    RUV::CUuid const uuid;
    RUV::CStringAdapter<char, unsigned short> const wide(uuid.data());
    return RUV::CBasicString<unsigned short>(wide.data());
}

} // namespace

// This function and the three after it give the polling source access to constants that are
// private to this one. The pointers refer to static storage and stay valid throughout.
unsigned short const* GetServiceBaseUri() noexcept
{
    return U(kBase);
}

unsigned short const* GetSchemaNamespace() noexcept
{
    return U(kSchema);
}

unsigned short const* GetAsyncNamespace() noexcept
{
    return U(kAsync);
}

unsigned short const* GetMobileIdNamespace() noexcept
{
    return U(kMobileId);
}

// --- Configurations ----------------------------------------------------------------------

CSignatureConfiguration::CSignatureConfiguration(unsigned short const* szIdentity, unsigned short const* szName)
    : m_identity(szIdentity), m_name(szName)
{
}

// A distinguished name that is not empty is what makes CreateSignature ask for an on-demand
// certificate. With an empty one the identity is static and the step-up is left out of the
// request. The constructor without these two arguments always describes a static identity.
CSignatureConfiguration::CSignatureConfiguration(unsigned short const* szIdentity,
                                                 unsigned short const* szDistinguishedName,
                                                 unsigned short const* szName, RUV::CObjectPtr<CStepUp> const& pStepUp)
    : m_identity(szIdentity), m_name(szName), m_dn(szDistinguishedName), m_pStepUp(pStepUp)
{
}

CSignatureConfiguration::~CSignatureConfiguration() = default;

char const* CSignatureConfiguration::GetSubFilter() const
{
    return SIG::GetSubFilter(m_format);
}

char const* CSignatureConfiguration::GetMessageDigestOID() const
{
    return GetHashOID(m_hash);
}

// True marks an algorithm for which DigestMethod has no identifier, so a signature with it would
// be refused.
bool CSignatureConfiguration::HasSHA3() const
{
    return IsSha3(m_hash);
}

CTimestampConfiguration::CTimestampConfiguration(unsigned short const* szIdentity) : m_identity(szIdentity) {}

CTimestampConfiguration::~CTimestampConfiguration() = default;

char const* CTimestampConfiguration::GetMessageDigestOID() const
{
    return GetHashOID(m_hash);
}

bool CTimestampConfiguration::HasSHA3() const
{
    return IsSha3(m_hash);
}

// --- Session -------------------------------------------------------------------------------

CSession::CSession(RUV::CUri const& url, RUV::CObjectPtr<RUV::CSslContext> const& pSslContext)
    : CSessionBase(url, pSslContext)
{
}

CSession::~CSession() = default;

// Makes the checks that the constructor leaves out and returns either a connected session or an
// empty pointer with the last error set.
RUV::CObjectPtr<CSession> CSession::Create(RUV::CUri const& url, RUV::CObjectPtr<RUV::CSslContext> const& pSslContext)
{
    RUV::CLastErrorSetter setter;
    RUV::CUri service(url);
    // Example: a URL without a path starts from / and ends up with /AIS-Server/rs/v1.0. A path
    // that is already there, for instance that of a gateway, is kept in front.
    RUV::CUri::TPath path(service.m_path.GetLength() ? service.m_path.GetText() : "/");
    path.AppendSubpath(RUV::CUri::TPath("AIS-Server/rs/v1.0"));
    service.m_path = path;
    service.Generate();

    bool const bHttps = url.HasScheme() && std::strcmp(url.m_scheme->data() ? url.m_scheme->data() : "", "https") == 0;
    char const* const szHost = url.m_authority && url.m_authority->m_host.data() ? url.m_authority->m_host.data() : "";
    // Has to come before the session is created, because the constructor already opens a
    // connection. For https the host does not matter; for any other scheme it must be a loopback
    // host.
    if (!bHttps && !CTSPSession::IsLoopbackHost(szHost)) {
        // Identities and document hashes would cross the network in the clear.
        Fail(setter, SRVDSS::kErrIllegalArgument, "The http scheme is only allowed for loopback addresses.");
        return {};
    }

    RUV::CObjectPtr<CSession> const pSession = new CSession(service, pSslContext);
    // The constructor reports a failed connection only through its validity. The error it has set
    // is passed on, and the counted pointer releases the unusable session on return.
    if (!pSession->IsValid()) {
        setter.Propagate();
        return {};
    }
    return pSession;
}

// Builds what signatures and time-stamps have in common: the root with its three namespaces, the
// profile, the request ID and the identity. The declarations handed out come from the root
// element, so they may be used only while the returned document is alive.
RUV::CObjectPtr<XML::CDocument> CSession::CreateRequestDoc(unsigned short const* szIdentity,
                                                           unsigned short const* szRequestId, XML::CNamespaceDecl*& pDss,
                                                           XML::CNamespaceDecl*& pSchema,
                                                           XML::CNamespaceDecl*& pXmlDsig)
{
    RUV::CObjectPtr<XML::CDocument> const pDocument = new XML::CDocument(nullptr, nullptr);
    XML::CElement* const pRoot =
        pDocument->CreateElementDeclareNS(pDocument->UriFromString(GetDssNamespace()), nullptr, U(u"SignRequest"));
    // Cleared before the root is checked. If the root could not be created, the caller gets a
    // document without one and null declarations, not stale pointers.
    pDss = pSchema = pXmlDsig = nullptr;
    if (!pRoot)
        return pDocument;
    pDocument->AppendChild(pRoot);
    pDss = pRoot->_GetNamespaceDecl();
    pSchema = pRoot->_DeclareNamespace(pDocument->UriFromString(U(kSchema)), U(u"sc"));
    pXmlDsig = pRoot->_DeclareNamespace(pDocument->UriFromString(U(kXmlDsig)), U(u"ds"));
    SetProfile(pRoot, U(kProfile));
    if (szRequestId)
        SetRequestID(pRoot, szRequestId);
    // Creates OptionalInputs as a side effect, which the callers then find again to add their own
    // elements.
    SetClaimedIdentity(pRoot, szIdentity ? szIdentity : U(u""), pDss);
    return pDocument;
}

// Checks the configuration while it builds the request, so an unsupported format, combination or
// digest ends the call before anything reaches the service. After the exchange a pending answer
// goes through CompleteAsync first, and the final one is turned into a signature or an error by
// Complete.
RUV::CObjectPtr<SIG::CSignature> CSession::CreateSignature(RUV::CObjectPtr<SIG::CSignatureConfiguration> const& pConfig,
                                                           RUV::CObjectPtr<SIG::CPreparedSignature> const& pPrepared,
                                                           RUV::CObjectPtr<CHash> const& pHash)
{
    RUV::CLastErrorSetter setter;
    // The cast gives null for the configuration of another provider as well as for a null one, and
    // both are refused.
    RUV::CObjectPtr<CSignatureConfiguration> const pOwn = RUV::ObjectCast<CSignatureConfiguration*>(pConfig.get());
    if (!pOwn) {
        Fail(setter, SRVDSS::kErrIllegalArgument, "Invalid signature configuration.");
        return {};
    }
    CSignatureConfiguration const& config = *pOwn;
    // The ID goes into the request and, if the service reports a failure, into the log line of
    // Complete, which connects the two.
    RUV::CBasicString<unsigned short> const requestId = NewRequestId();
    XML::CNamespaceDecl *pDss = nullptr, *pSchema = nullptr, *pXmlDsig = nullptr;
    RUV::CObjectPtr<XML::CDocument> const pRequest =
        CreateRequestDoc(config.GetIdentity(), requestId, pDss, pSchema, pXmlDsig);
    XML::CElement* const pRoot = pRequest->_GetDocumentElement();
    XML::CElement* const pInputs = GetOrCreateOptionalInputs(pRoot, pDss);

    // Only two formats are accepted. The first one needs the signature standard named explicitly;
    // the CAdES format adds nothing and takes the service's default.
    switch (config.GetSignatureFormat()) {
    case eAdbePkcs7Detached:
        AppendText(pInputs, pSchema, u"SignatureStandard", U(u"PAdES"));
        break;
    case eEtsiCadesDetached:
        break;
    default:
        Fail(setter, SRVDSS::kErrIllegalArgument,
             "The signature format is not supported by the Swisscom All-in Signing Service.");
        return {};
    }
    SetSignatureType(pRoot, U(kCms), pDss);
    if (config.GetAddTimestamp())
        SetAddTimestamp(pRoot, U(kRfc3161), pDss);
    if (config.GetEmbedValidationInformation()) {
        // Revocation information is requested in its PAdES form, which is offered here only for
        // the other format. The combination is refused instead of the setting being dropped
        // silently.
        if (config.GetSignatureFormat() == eEtsiCadesDetached) {
            Fail(setter, SRVDSS::kErrIllegalArgument,
                 "EmbedValidationInformation must no be used with the signature format EtsiCadesDetached.");
            return {};
        }
        if (XML::CElement* const pAdd = Append(pInputs, pSchema, u"AddRevocationInformation"))
            pAdd->SetAttributeText(U(u"Type"), U(u"PAdES"));
    }
    bool const bOnDemand = !config.GetDistinguishedName().empty();
    if (bOnDemand) {
        AppendText(pInputs, pDss, u"AdditionalProfile", U(kOnDemand));
        XML::CElement* const pCertificate = Append(pInputs, pSchema, u"CertificateRequest");
        AppendText(pCertificate, pSchema, u"DistinguishedName", config.GetDistinguishedName());
        // A step-up only means something for an on-demand identity.
        if (CStepUp const* const pStepUp = config.GetStepUp().get()) {
            // Announces that the caller can deal with a pending answer; CompleteAsync is the part
            // that does.
            AppendText(pInputs, pDss, u"AdditionalProfile", U(kAsyncProfile));
            // The same flag is checked again in CompleteAsync when a consent URL arrives, so both
            // places have to agree on its meaning.
            if (pStepUp->GetConsentFlag())
                AppendText(pInputs, pDss, u"AdditionalProfile", U(kRedirect));
            XML::CElement* const pPhone = Append(Append(pCertificate, pSchema, u"StepUpAuthorisation"), pSchema, u"Phone");
            AppendText(pPhone, pSchema, u"MSISDN", pStepUp->GetMSISDN());
            AppendText(pPhone, pSchema, u"Message", pStepUp->GetMessage());
            AppendText(pPhone, pSchema, u"Language", pStepUp->GetLanguage());
        }
    }
    // The method comes from the hash object that was passed in, not from the algorithm in the
    // configuration, so it fits the digest value that is sent.
    char16_t const* const szMethod = DigestMethod(pHash);
    if (!szMethod) {
        Fail(setter, SRVDSS::kErrIllegalArgument, kNotSupportedDigest);
        return {};
    }
    SetDocumentHash(pRoot, U(szMethod), DigestOf(pHash), pDss, pXmlDsig);

    RUV::CObjectPtr<XML::CDocument> pResponse;
    RUV::CBasicString<unsigned short> major, minor, message;
    // The path is the same for static and on-demand signatures. The differing names serve to tell
    // them apart in error messages.
    if (!RequestResponse(RUV::CSingleRootPath<char, '/'>("sign"), bOnDemand ? U(u"on-demand sign") : U(u"static sign"),
                         pRoot, pResponse, major, minor, message)) {
        setter.Propagate();
        return {};
    }
    // CompleteAsync replaces the answer and the three result strings, so Complete sees the final
    // state and not the pending one.
    if (major == U(kPending) && !CompleteAsync(config, pResponse, major, minor, message)) {
        setter.Propagate();
        return {};
    }
    return Complete(setter, pConfig, pPrepared, RUV::CBasicString<char>(Narrow(requestId).c_str()), pResponse, major,
                    minor, message);
}

// Uses the same service path as a signature. The time-stamping profile and the signature type make
// the difference, and there are no format, certificate or step-up elements.
RUV::CObjectPtr<SIG::CSignature> CSession::CreateTimestamp(RUV::CObjectPtr<SIG::CTimestampConfiguration> const& pConfig,
                                                           RUV::CObjectPtr<SIG::CPreparedSignature> const& pPrepared,
                                                           RUV::CObjectPtr<CHash> const& pHash)
{
    RUV::CLastErrorSetter setter;
    CTimestampConfiguration const* const pOwn = RUV::ObjectCast<CTimestampConfiguration*>(pConfig.get());
    if (!pOwn) {
        Fail(setter, SRVDSS::kErrIllegalArgument, "Invalid time-stamp configuration.");
        return {};
    }
    RUV::CBasicString<unsigned short> const requestId = NewRequestId();
    XML::CNamespaceDecl *pDss = nullptr, *pSchema = nullptr, *pXmlDsig = nullptr;
    RUV::CObjectPtr<XML::CDocument> const pRequest =
        CreateRequestDoc(pOwn->GetIdentity(), requestId, pDss, pSchema, pXmlDsig);
    XML::CElement* const pRoot = pRequest->_GetDocumentElement();
    AppendText(GetOrCreateOptionalInputs(pRoot, pDss), pDss, u"AdditionalProfile", U(kTimestamping));
    SetSignatureType(pRoot, U(kRfc3161), pDss);
    char16_t const* const szMethod = DigestMethod(pHash);
    if (!szMethod) {
        Fail(setter, SRVDSS::kErrIllegalArgument, kNotSupportedDigest);
        return {};
    }
    SetDocumentHash(pRoot, U(szMethod), DigestOf(pHash), pDss, pXmlDsig);

    RUV::CObjectPtr<XML::CDocument> pResponse;
    RUV::CBasicString<unsigned short> major, minor, message;
    if (!RequestResponse(RUV::CSingleRootPath<char, '/'>("sign"), U(u"time-stamp"), pRoot, pResponse, major, minor,
                         message)) {
        setter.Propagate();
        return {};
    }
    // No pending state for time-stamps: anything but success is mapped.
    return Complete(setter, pConfig, pPrepared, RUV::CBasicString<char>(Narrow(requestId).c_str()), pResponse, major,
                    minor, message);
}

// A template, because the size cache is keyed by the configuration's type as well as its content:
// the overload of CalculateHash for signatures or the one for time-stamps has to be chosen. The
// prepared signature may be empty, which counts as nothing reserved.
template <class TConfig>
RUV::CObjectPtr<SIG::CSignature> CSession::Complete(RUV::CLastErrorSetter& setter, RUV::CObjectPtr<TConfig> const& pConfig,
                                                    RUV::CObjectPtr<SIG::CPreparedSignature> const& pPrepared,
                                                    RUV::CBasicString<char> const& requestId,
                                                    RUV::CObjectPtr<XML::CDocument> const& response,
                                                    RUV::CBasicString<unsigned short> const& major,
                                                    RUV::CBasicString<unsigned short> const& minor,
                                                    RUV::CBasicString<unsigned short> const& message)
{
    XML::CElement const* const pRoot = response && response->IsValid() ? response->_GetDocumentElement() : nullptr;
    // Covers every other outcome, including a time-stamp that is answered as pending. The root may
    // be null here; MapError then simply finds no fault details.
    if (major != U(kSuccess)) {
        RUV_LOG_INFO("Request ID {} failed with major={}, minor={}, message={}", requestId.data() ? requestId.data() : "",
                     Narrow(major), Narrow(minor), Narrow(message));
        setter.Set(MapError(major, minor, message, pRoot));
        return {};
    }
    RUV::CObjectPtr<SRVDSS::CSignature> const pSignature = new SRVDSS::CSignature();
    // The signature is decoded directly into the buffer of the new object, whose size is then the
    // real size used below.
    if (!ParseSignature(pSignature->GetBuffer(), pRoot)) {
        setter.Propagate();
        return {};
    }
    // Refreshed only when the reservation was off by more than 1/80 of what is needed.
    uint64_t const nCount = pSignature->GetSize();
    // Adds 2.5 percent as a margin for later signatures. Example: 8000 bytes give 8200 needed.
    // With 9000 reserved the difference is 800, more than 8200 / 80 = 102, so 8200 is recorded. If
    // the next one has 8050 bytes, 8251 are needed, the difference is 51 and the entry stays.
    uint64_t const nNeeded = nCount + nCount / 40;
    uint64_t const nReserved = pPrepared ? pPrepared->GetSize() : 0;
    // The values are unsigned, so the smaller one has to be subtracted from the larger; the other
    // way round would wrap to a huge number.
    uint64_t const nDiff = nNeeded > nReserved ? nNeeded - nReserved : nReserved - nNeeded;
    if (nNeeded / 80 < nDiff) {
        RUV::CLastErrorSetter keep;
        CSignatureSizeCache::GetInstance().Add(GetSizeHashProvider(), pConfig, static_cast<unsigned long>(nNeeded));
    }
    return pSignature.get();
}

// Used only while the cache has no size for the configuration. The values add up: 9000 for the
// signature, 10000 more for a time-stamp and 5000 more for validation information, so both
// together give 24000. Zero for a foreign configuration makes PrepareSignature fail.
unsigned long CSession::EstimateSignatureSize(RUV::CObjectPtr<SIG::CSignatureConfiguration> const& pConfig)
{
    CSignatureConfiguration const* const pOwn = RUV::ObjectCast<CSignatureConfiguration*>(pConfig.get());
    if (!pOwn)
        return 0;
    bool const bInfo = pOwn->GetEmbedValidationInformation();
    bool const bStamp = pOwn->GetAddTimestamp();
    return bInfo ? (bStamp ? 24000 : 14000) : (bStamp ? 19000 : 9000);
}

// Since this is never zero, PrepareTimestamp does not get as far as requesting a probe from this
// service. The real size replaces it in the cache after the first time-stamp if the two differ
// enough.
unsigned long CSession::EstimateTimestampSize(RUV::CObjectPtr<SIG::CTimestampConfiguration> const&)
{
    return 10000;
}

// Builds the cache key of a signature size. Whatever changes the size noticeably belongs in here:
// a new setting that is left out would let two configurations share one entry and reserve the
// wrong size for one of them.
bool CSession::CalculateHash(RUV::CHashFunction& hash, RUV::CObjectPtr<SIG::CSignatureConfiguration> const& pConfig) const
{
    RUV::CLastErrorSetter setter;
    CSignatureConfiguration const* const pOwn = RUV::ObjectCast<CSignatureConfiguration*>(pConfig.get());
    if (!pOwn) {
        Fail(setter, SRVDSS::kErrIllegalArgument, "Invalid signature configuration.");
        return false;
    }
    // The lengths count the characters without the terminator and must be adjusted together with
    // the text.
    hash.ContinueHash("Swisscom All-in", 15);
    // This is the full service URL, so sizes learned from one server are not used for another.
    char const* const szUrl = GetUrl().GetText() ? GetUrl().GetText() : "";
    hash.ContinueHash(szUrl, static_cast<unsigned long>(std::strlen(szUrl)));
    // Keeps the keys of signatures apart from those of time-stamps, which have a different word in
    // this place.
    hash.ContinueHash("Signature", 9);
    HashUtf16(hash, pOwn->GetIdentity());
    // Only the presence of a step-up counts. Phone number, message and language are not part of
    // the key, so a size learned with one phone also serves another.
    if (pOwn->GetStepUp())
        hash.ContinueHash("step-up", 7);
    else
        hash.ContinueHash("no step-up", 10);
    HashInt(hash, pOwn->GetHashAlgorithm());
    HashInt(hash, pOwn->GetSignatureFormat());
    // Reduced to exactly 0 or 1, so that equal settings always give equal bytes.
    unsigned char const flags[2] = {static_cast<unsigned char>(pOwn->GetAddTimestamp() ? 1 : 0),
                                    static_cast<unsigned char>(pOwn->GetEmbedValidationInformation() ? 1 : 0)};
    hash.ContinueHash(flags, 2);
    return true;
}

// The key of a time-stamp needs only the server, the identity and the hash algorithm, since the
// configuration is used for nothing else that would change the answer. The order of the parts must
// stay fixed, as another order gives another key.
bool CSession::CalculateHash(RUV::CHashFunction& hash, RUV::CObjectPtr<SIG::CTimestampConfiguration> const& pConfig) const
{
    RUV::CLastErrorSetter setter;
    CTimestampConfiguration const* const pOwn = RUV::ObjectCast<CTimestampConfiguration*>(pConfig.get());
    if (!pOwn) {
        Fail(setter, SRVDSS::kErrIllegalArgument, "Invalid time-stamp configuration.");
        return false;
    }
    hash.ContinueHash("Swisscom All-in", 15);
    char const* const szUrl = GetUrl().GetText() ? GetUrl().GetText() : "";
    hash.ContinueHash(szUrl, static_cast<unsigned long>(std::strlen(szUrl)));
    hash.ContinueHash("Time-Stamp", 10);
    HashUtf16(hash, pOwn->GetIdentity());
    HashInt(hash, pOwn->GetHashAlgorithm());
    return true;
}

} // namespace SIG::SwisscomSigSrv
