// The session base of OASIS DSS servers: the connection test, the request elements every
// profile shares, one request-response exchange and the reserved sizes.
#include <libsig/remote/sigserverdss.h>

#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvstream.h>
#include <duzuru/net/ruvhttp.h>
#include <duzuru/net/ruvssl.h>
#include <duzuru/system/ruvlibrary.h>

#include <cstring>
#include <string>

namespace SIG::SRVDSS {

namespace {

constexpr int kTimeout = 90;
// The OpenSSL reason of the TLS alert unknown_ca: the server refused the client
// certificate's issuer.
constexpr unsigned long kReasonUnknownCa = 1048;

// Only the pointer type changes, nothing is copied: the result lives as long as the string passed
// in, which for the literals used here is the whole run of the program.
unsigned short const* U(char16_t const* sz) noexcept
{
    return reinterpret_cast<unsigned short const*>(sz);
}

// Creates the error and hands it to the setter. The inner error is attached as the cause only when
// there is one and its code is not zero, so callers can pass whatever they have, null included,
// without checking first.
void Fail(RUV::CLastErrorSetter& setter, TPDFErrorCode code, std::string const& text, RUV::IError* pInner = nullptr)
{
    if (pInner && pInner->GetCode() != 0)
        setter.Set(new RUV::CError(code, "error", {text.c_str()}, pInner));
    else
        setter.Set(new RUV::CError(code, "error", {text.c_str()}));
}

// Strips the library number from a packed OpenSSL error code. Codes with the top bit set are
// system errors and keep their lower 31 bits; in the others the reason sits in the lower 23 bits.
// Example: 0x0A000418 is library 20 with reason 0x418, so the result is 1048, which is
// kReasonUnknownCa.
unsigned long ReasonOf(unsigned long nCode) noexcept
{
    return (nCode & 0x80000000UL) ? (nCode & 0x7FFFFFFFUL) : (nCode & 0x7FFFFFUL);
}

// A null parent gives a null child, so calls can be nested to build a path of elements. If one
// level cannot be created, the levels below it are skipped and the caller has only the last result
// to check.
XML::CElement* Append(XML::CElement* pParent, XML::CNamespaceDecl const* pDecl, char16_t const* szName)
{
    return pParent ? pParent->_AppendNewChildElementNS(pDecl, U(szName)) : nullptr;
}

} // namespace

CPreparedSignature::~CPreparedSignature() = default;
CSignature::~CSignature() = default;

// The constructor cannot return a failure, so it leaves early with the last error set. m_bValid
// becomes true only in its last statement; whoever creates a session must ask IsValid before using
// it, as CSession::Create does.
CSessionBase::CSessionBase(RUV::CUri const& url, RUV::CObjectPtr<RUV::CSslContext> const& pSslContext)
    : m_url(url), m_connection(nullptr, kTimeout)
{
    RUV::CLastErrorSetter setter;
    RUV::CUri proxy;
    // The proxy has to be set before the connection test further down, so that the test takes the
    // same way as the later requests.
    if (RUV::CLibrary::GetInstance()->GetProxy(proxy))
        m_connection.SetProxy(&proxy);

    // data() can be null for an empty string, and strcmp must not be given a null pointer.
    bool const bHttps = url.HasScheme() && std::strcmp(url.m_scheme->data() ? url.m_scheme->data() : "", "https") == 0;
    if (bHttps) {
        // Only https needs the context. For other schemes a context that was passed in is ignored
        // and may as well be null.
        if (!pSslContext) {
            Fail(setter, kErrIllegalArgument, "The HTTP client handler is required for HTTPS.");
            return;
        }
        m_connection.SetSslContext(pSslContext.get());
    }

    RUV::CUriAuthority const authority = url.m_authority ? *url.m_authority : RUV::CUriAuthority();
    // Connecting here makes a wrong host or a refused certificate show when the session is
    // created, not at the first signature.
    if (!m_connection.TestConnection(authority, bHttps)) {
        RUV::IError* const pInner = RUV::IError::s_lastError;
        TPDFErrorCode code = kErrHttp;
        // The cast gives null for a null error and for errors that are not from the SSL layer, and
        // the code then stays kErrHttp. Only the refused client certificate becomes a permission
        // error, since the user has to change the credentials there and not the network settings.
        if (auto const* pSsl = dynamic_cast<RUV::CSslCryptoError const*>(pInner);
            pSsl && ReasonOf(static_cast<unsigned long>(pSsl->GetCode())) == kReasonUnknownCa)
            code = kErrPermission;
        // Host and port only: user information in the URL must not reach a message.
        RUV::CBasicString<char> const shown = authority.GetTextWithoutUserInfo();
        Fail(setter, code, std::string("Unable to connect to ") + (shown.data() ? shown.data() : "") + ".", pInner);
        return;
    }
    m_bValid = true;
}

CSessionBase::~CSessionBase() = default;

bool CSessionBase::OnIsValid() const
{
    return m_bValid;
}

// Like the other setters, this one ignores a null element, so a request whose root could not be
// created runs through all of them without a crash.
void CSessionBase::SetProfile(XML::CElement* pElement, unsigned short const* szProfile)
{
    if (pElement)
        pElement->SetAttributeText(U(u"Profile"), szProfile);
}

void CSessionBase::SetRequestID(XML::CElement* pElement, unsigned short const* szId)
{
    if (pElement)
        pElement->SetAttributeText(U(u"RequestID"), szId);
}

// Looks for an existing element first, because several setters add to the same request and their
// elements must end up in a single OptionalInputs. The order of the setter calls therefore decides
// only the order of the children. Returns null for a null or invalid parent, which Append then
// passes on.
XML::CElement* CSessionBase::GetOrCreateOptionalInputs(XML::CElement* pElement, XML::CNamespaceDecl const* pDss)
{
    if (!RUV::IsObjectAddress(pElement) || !pElement->IsValid())
        return nullptr;
    XML::CUri const* const pUri = pDss ? pDss->_GetNamespace() : nullptr;
    if (XML::CElement* const pFound = pElement->_GetFirstChildElement(pUri, U(u"OptionalInputs")))
        return pFound;
    return Append(pElement, pDss, u"OptionalInputs");
}

// Writes OptionalInputs/ClaimedIdentity/Name. Only OptionalInputs is reused: a second call would
// add a second ClaimedIdentity, so call it once for each request. The same holds for the signature
// type and the time-stamp setter.
void CSessionBase::SetClaimedIdentity(XML::CElement* pElement, unsigned short const* szName,
                                      XML::CNamespaceDecl const* pDss)
{
    XML::CElement* const pName =
        Append(Append(GetOrCreateOptionalInputs(pElement, pDss), pDss, u"ClaimedIdentity"), pDss, u"Name");
    if (pName)
        pName->SetValue(szName);
}

void CSessionBase::SetSignatureType(XML::CElement* pElement, unsigned short const* szUri,
                                    XML::CNamespaceDecl const* pDss)
{
    if (XML::CElement* const pType = Append(GetOrCreateOptionalInputs(pElement, pDss), pDss, u"SignatureType"))
        pType->SetValue(szUri);
}

// The type goes into an attribute here, whereas SetSignatureType writes its URI as the text of the
// element.
void CSessionBase::SetAddTimestamp(XML::CElement* pElement, unsigned short const* szType,
                                   XML::CNamespaceDecl const* pDss)
{
    if (XML::CElement* const pAdd = Append(GetOrCreateOptionalInputs(pElement, pDss), pDss, u"AddTimestamp"))
        pAdd->SetAttributeText(U(u"Type"), szType);
}

// InputDocuments is a direct child of the request, not of OptionalInputs. DocumentHash belongs to
// the DSS namespace, while its two children, the method and the value, belong to the XML signature
// namespace; that is why two declarations are needed.
void CSessionBase::SetDocumentHash(XML::CElement* pElement, unsigned short const* szAlgorithm,
                                   RUV::CObjectPtr<CDataValue> const& pDigest, XML::CNamespaceDecl const* pDss,
                                   XML::CNamespaceDecl const* pXmlDsig)
{
    XML::CElement* const pHash = Append(Append(pElement, pDss, u"InputDocuments"), pDss, u"DocumentHash");
    if (!pHash)
        return;
    if (XML::CElement* const pMethod = Append(pHash, pXmlDsig, u"DigestMethod"))
        pMethod->SetAttributeText(U(u"Algorithm"), szAlgorithm);
    // Without digest bytes the method element stays in the request and DigestValue is left out.
    if (!pDigest || pDigest->GetSize() == 0)
        return;
    RUV::CBuffer<unsigned short> text;
    RUV::CStringTraits<unsigned short>::ToBase64(text, pDigest->GetData(), pDigest->GetSize());
    // SetValue receives a bare pointer without a length, so the Base64 text needs one more unit
    // that ends it.
    text.append(U(u""), 1);
    if (XML::CElement* const pValue = Append(pHash, pXmlDsig, u"DigestValue"))
        pValue->SetValue(text.data());
}

// Sends one POST and has the answer judged. True means that the exchange worked and JudgeResponse
// accepted the answer, not that the service signed anything: the callers still compare major,
// which can also be the pending state. On false the last error is set.
bool CSessionBase::RequestResponse(RUV::CSingleRootPath<char, '/'> const& path, unsigned short const* szRequestName,
                                   XML::CElement* pRequest, RUV::CObjectPtr<XML::CDocument>& response,
                                   RUV::CBasicString<unsigned short>& major, RUV::CBasicString<unsigned short>& minor,
                                   RUV::CBasicString<unsigned short>& message)
{
    RUV::CLastErrorSetter setter;
    RUV::CObjectPtr<RUV::CMemoryStream> const pBody = new RUV::CMemoryStream(0, 8192);
    if (RUV::IsObjectAddress(pRequest) && pRequest->IsValid())
        pRequest->Serialize(pBody.get());
    // Serializing leaves the stream at its end; it must be back at the start before it is sent as
    // the body.
    pBody->Reset();

    // Works on a copy, so that each request starts from the session's own path. Example: with the
    // base path /AIS-Server/rs/v1.0 and the subpath sign, the request goes to
    // /AIS-Server/rs/v1.0/sign, and a later poll goes to /AIS-Server/rs/v1.0/pending.
    RUV::CUri url(m_url);
    if (path.GetLength() != 0) {
        RUV::CUri::TPath full(url.m_path.GetLength() ? url.m_path.GetText() : "/");
        full.AppendSubpath(path);
        url.m_path = full;
        // The path was assigned directly to the member, so the text of the URL has to be built
        // again from its parts.
        url.Generate();
    }

    RUV::CHttpRequest request(RUV::CHttpRequest::ePost, url);
    request.SetVersion(1100);
    request.SetHeaderField("Content-Type", "application/xml;charset=UTF-8");
    request.SetHeaderField("Cache-Control", "no-cache");
    request.SetHeaderField("Pragma", "no-cache");
    request.SetBody(pBody.get());

    RUV::CHttpResponse answer;
    if (!m_connection.Request(request, answer)) {
        setter.Propagate();
        return false;
    }

    // The whole body, bounded: an endless or huge answer must not fill memory.
    RUV::CObjectPtr<RUV::CMemoryStream> const pCopy = new RUV::CMemoryStream(0, 8192);
    RUV::IBasicStream<unsigned char>* const pSource = answer.GetBody();
    RUV::CStringAdapter<unsigned short, char> const name(szRequestName);
    std::string const requestName = name.data() ? name.data() : "";
    if (RUV::IsObjectAddress(pSource) && pSource->IsValid()) {
        // One byte more than allowed is requested, which tells an answer of exactly the maximum
        // size, which is accepted, from a longer one, which is refused.
        bool const bCopied = pCopy->Copy(pSource, static_cast<int64_t>(kMaxResponseSize + 1), false);
        if (!bCopied || static_cast<uint64_t>(pCopy->GetLength()) > kMaxResponseSize) {
            // An answer that is too large was copied without an error. Whatever the last error
            // holds then has nothing to do with it and must not be shown as the cause.
            RUV::IError* const pInner = bCopied ? nullptr : static_cast<RUV::IError*>(RUV::IError::s_lastError);
            Fail(setter, kErrHttp,
                 "Failed to read " + requestName + " response" + (bCopied ? ": response too large." : "."), pInner);
            // The rest of the answer is still unread. On a connection that is kept open it would
            // be taken for the beginning of the next response.
            m_connection.DropConnection(false);
            return false;
        }
    }
    std::string bytes(static_cast<size_t>(pCopy->GetLength()), '\0');
    pCopy->Reset();
    if (!bytes.empty())
        pCopy->Read(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size());

    // The HTTP status is not checked before this point. An answer without a body arrives here with
    // size 0 and is judged by its status, reason and content type.
    if (!JudgeResponse(answer.GetStatus(), answer.GetReason(), answer.GetHeaderField("Content-Type"),
                       reinterpret_cast<unsigned char const*>(bytes.data()), bytes.size(), szRequestName, response,
                       major, minor, message)) {
        setter.Propagate();
        return false;
    }
    return true;
}

// Tries the size recorded from an earlier signature with an equal configuration, then the estimate
// of the derived session. Zero means unknown in both. The DSS argument is not used.
RUV::CObjectPtr<SIG::CPreparedSignature>
CSessionBase::PrepareSignature(RUV::CObjectPtr<SIG::CSignatureConfiguration> const& pConfig, RUV::CObjectPtr<CDSS> const&)
{
    RUV::CLastErrorSetter setter;
    unsigned long nSize = CSignatureSizeCache::GetInstance().Get(*this, pConfig);
    if (nSize == 0)
        nSize = EstimateSignatureSize(pConfig);
    // No trial signature: it would be made with the signer's identity without the signer
    // asking for it (an on-demand identity may even ask the signer's phone).
    if (nSize == 0) {
        Fail(setter, kErrUnsupportedOperation, "Unable to prepare signature.");
        return {};
    }
    return new CPreparedSignature(nSize);
}

// Works like PrepareSignature, with a third step: if neither the cache nor the estimate knows a
// size, a real time-stamp is requested and its size is read back from the cache.
RUV::CObjectPtr<SIG::CPreparedSignature>
CSessionBase::PrepareTimestamp(RUV::CObjectPtr<SIG::CTimestampConfiguration> const& pConfig, RUV::CObjectPtr<CDSS> const&)
{
    RUV::CLastErrorSetter setter;
    CSignatureSizeCache& cache = CSignatureSizeCache::GetInstance();
    unsigned long nSize = cache.Get(*this, pConfig);
    if (nSize == 0)
        nSize = EstimateTimestampSize(pConfig);
    if (nSize == 0) {
        // A probe time-stamp uses no signer key: its size is recorded when it is made.
        RUV::CObjectPtr<CHash> const pHash = CreateHash("2.16.840.1.101.3.4.2.1");
        if (!pHash) {
            setter.Propagate();
            return {};
        }
        // The content does not matter, since only the size of the resulting time-stamp is of
        // interest.
        pHash->AddData("asdf", 4);
        RUV::CObjectPtr<SIG::CSignature> const pProbe = CreateTimestamp(pConfig, {}, pHash);
        if (!pProbe) {
            setter.Propagate();
            return {};
        }
        // CreateTimestamp does not return the size to reserve. An implementation has to add it to
        // the cache, as CSession::Complete does, or this second lookup finds nothing and the
        // preparation fails.
        nSize = cache.Get(*this, pConfig);
        if (nSize == 0) {
            Fail(setter, kErrUnsupportedOperation, "Unable to prepare time-stamp signature.");
            return {};
        }
    }
    return new CPreparedSignature(nSize);
}

bool CSessionBase::CanAddValidationInformation() const
{
    RUV::CLastErrorSetter setter;
    return false;
}

// Matches the answer of CanAddValidationInformation. A session that supports this has to replace
// both methods together.
bool CSessionBase::AddValidationInformation(RUV::CObjectPtr<CCMS> const&, RUV::CTime const&,
                                            RUV::CObjectPtr<CDSS> const&)
{
    RUV::CLastErrorSetter setter;
    Fail(setter, kErrUnsupportedOperation, "Provider does not support adding validation information.");
    return false;
}

// Zero stands for no estimate. With an empty cache PrepareSignature then fails, whereas
// PrepareTimestamp goes on to its probe.
unsigned long CSessionBase::EstimateSignatureSize(RUV::CObjectPtr<SIG::CSignatureConfiguration> const&)
{
    return 0;
}

unsigned long CSessionBase::EstimateTimestampSize(RUV::CObjectPtr<SIG::CTimestampConfiguration> const&)
{
    return 0;
}

} // namespace SIG::SRVDSS
