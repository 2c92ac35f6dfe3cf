// OASIS DSS 1.0 signing servers: the judgement of a server's answer to a posted request
// document and the reading of the signature object from a "SignResponse". The session
// that posts the requests builds on these.
#pragma once

#include <libsig/asn1/sigasn1.h>
#include <libsig/session/sigsession.h>
#include <libsig/session/sigsignature.h>
#include <libsig/session/sigsizecache.h>

#include <duzuru/core/ruvbuffer.h>
#include <duzuru/core/ruvobject.h>
#include <duzuru/core/ruvpath.h>
#include <duzuru/core/ruvstring.h>
#include <duzuru/core/ruvuri.h>
#include <duzuru/net/ruvhttpconnection.h>

#include <libxml/xmldocument.h>

#include <cstdint>

namespace RUV {
class CSslContext;
} // namespace RUV

namespace SIG::SRVDSS {

// Transport failures, HTTP errors, malformed or unexpected answers.
constexpr TPDFErrorCode kErrHttp = 0x80301018;
constexpr TPDFErrorCode kErrRetry = 0x80301019;
constexpr TPDFErrorCode kErrPermission = 0x80300117;
constexpr TPDFErrorCode kErrPassword = 0x80300111;
constexpr TPDFErrorCode kErrUnsupportedFeature = 0x80300113;
constexpr TPDFErrorCode kErrIllegalArgument = 0x80300103;
constexpr TPDFErrorCode kErrUnsupportedOperation = 0x80300101;

// An answer body larger than this is refused: real answers carry one signature.
constexpr uint64_t kMaxResponseSize = 4u << 20;

// "urn:oasis:names:tc:dss:1.0:core:schema".
unsigned short const* GetDssNamespace() noexcept;

// The judgement of one answer (status, reason phrase, content type or null, body bytes)
// to the request named szRequestName. An XML body replaces response whatever follows;
// a "SignResponse" with a "Result" copies the non-empty texts of its result into major,
// minor and message (the others keep their values) and gives true. Otherwise false with
// the error as the thread's last error.
bool JudgeResponse(uint32_t nStatus, char const* szReason, char const* szContentType, unsigned char const* pBody,
                   uint64_t nBody, unsigned short const* szRequestName, RUV::CObjectPtr<XML::CDocument>& response,
                   RUV::CBasicString<unsigned short>& major, RUV::CBasicString<unsigned short>& minor,
                   RUV::CBasicString<unsigned short>& message);

// The decoded signature object below the response element: "Base64Signature" first,
// else "Timestamp" / "RFC3161TimeStampToken". False with the error set when missing or
// not Base64.
bool ParseSignature(RUV::CBuffer<unsigned char>& bytes, XML::CElement const* pElement);

// The element's attribute "RequestID", empty when missing.
void ParseRequestID(RUV::CBasicString<unsigned short>& id, XML::CElement const* pElement);

// The number of bytes reserved for a signature or time-stamp token.
class CPreparedSignature : public SIG::CPreparedSignature {
public:
    explicit CPreparedSignature(uint64_t nSize) noexcept : m_nSize(nSize) {}
    ~CPreparedSignature() override;
    uint64_t GetSize() const override { return m_nSize; }

private:
    uint64_t m_nSize;
};

// The decoded signature object of a response.
class CSignature : public SIG::CSignature {
public:
    CSignature() noexcept = default;
    ~CSignature() override;
    uint64_t GetSize() const override { return m_bytes.size(); }
    unsigned char const* GetData() const override { return m_bytes.data(); }
    RUV::CBuffer<unsigned char>& GetBuffer() noexcept { return m_bytes; }

private:
    RUV::CBuffer<unsigned char> m_bytes;
};

// The profile-neutral part of a session with a DSS server: the connection, the common
// request elements, one exchange, the reserved sizes. A subclass supplies the requests.
class CSessionBase : public SIG::CSession, private ISignatureSizeHashProvider {
public:
    // Tests the connection to the URL's authority; on failure the session is not valid and
    // the reason is the thread's last error. The TLS context is needed for https.
    CSessionBase(RUV::CUri const& url, RUV::CObjectPtr<RUV::CSslContext> const& pSslContext);
    ~CSessionBase() override;

    static unsigned short const* GetDssNamespace() noexcept { return SRVDSS::GetDssNamespace(); }

    // Request elements; each appends after the element's existing children.
    static void SetProfile(XML::CElement* pElement, unsigned short const* szProfile);
    static void SetRequestID(XML::CElement* pElement, unsigned short const* szId);
    static XML::CElement* GetOrCreateOptionalInputs(XML::CElement* pElement, XML::CNamespaceDecl const* pDss);
    static void SetClaimedIdentity(XML::CElement* pElement, unsigned short const* szName,
                                   XML::CNamespaceDecl const* pDss);
    static void SetSignatureType(XML::CElement* pElement, unsigned short const* szUri, XML::CNamespaceDecl const* pDss);
    static void SetAddTimestamp(XML::CElement* pElement, unsigned short const* szType, XML::CNamespaceDecl const* pDss);
    static void SetDocumentHash(XML::CElement* pElement, unsigned short const* szAlgorithm,
                                RUV::CObjectPtr<CDataValue> const& pDigest, XML::CNamespaceDecl const* pDss,
                                XML::CNamespaceDecl const* pXmlDsig);
    static void ParseRequestID(RUV::CBasicString<unsigned short>& id, XML::CElement const* pElement)
    {
        SRVDSS::ParseRequestID(id, pElement);
    }
    static bool ParseSignature(RUV::CBuffer<unsigned char>& bytes, XML::CElement const* pElement)
    {
        return SRVDSS::ParseSignature(bytes, pElement);
    }

    // Posts the request document below the session URL; see JudgeResponse.
    bool RequestResponse(RUV::CSingleRootPath<char, '/'> const& path, unsigned short const* szRequestName,
                         XML::CElement* pRequest, RUV::CObjectPtr<XML::CDocument>& response,
                         RUV::CBasicString<unsigned short>& major, RUV::CBasicString<unsigned short>& minor,
                         RUV::CBasicString<unsigned short>& message);

    // The size cached for the configuration, else the estimate; never a trial signature.
    RUV::CObjectPtr<SIG::CPreparedSignature> PrepareSignature(RUV::CObjectPtr<SIG::CSignatureConfiguration> const& pConfig,
                                                              RUV::CObjectPtr<CDSS> const& pDSS) override;
    RUV::CObjectPtr<SIG::CPreparedSignature> PrepareTimestamp(RUV::CObjectPtr<SIG::CTimestampConfiguration> const& pConfig,
                                                              RUV::CObjectPtr<CDSS> const& pDSS) override;
    bool CanAddValidationInformation() const override;
    bool AddValidationInformation(RUV::CObjectPtr<CCMS> const& pCMS, RUV::CTime const& time,
                                  RUV::CObjectPtr<CDSS> const& pDSS) override;
    // Sizes known without asking the server; 0 here.
    virtual unsigned long EstimateSignatureSize(RUV::CObjectPtr<SIG::CSignatureConfiguration> const& pConfig);
    virtual unsigned long EstimateTimestampSize(RUV::CObjectPtr<SIG::CTimestampConfiguration> const& pConfig);

    RUV::CUri const& GetUrl() const noexcept { return m_url; }

protected:
    bool OnIsValid() const override;
    RUV::CHttpPersistentConnection& GetConnection() noexcept { return m_connection; }
    // The key source of the size cache, for the subclass that records sizes.
    ISignatureSizeHashProvider& GetSizeHashProvider() noexcept { return *this; }

private:
    RUV::CUri m_url;
    RUV::CHttpPersistentConnection m_connection;
    bool m_bValid = false;
};

} // namespace SIG::SRVDSS
