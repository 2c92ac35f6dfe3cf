// OCSP (RFC 6960): the request for one certificate with its nonce (signed on demand), the
// reader of a response with its responder search and verification, and the client that
// posts requests and keeps the answers in the "OCSP Responses" cache.
#pragma once

#include <libsig/asn1/sigasn1.h>
#include <libsig/asn1/sigasn1message.h>
#include <libsig/cert/sigcertificate.h>
#include <libsig/provider/sigprovider.h>

#include <duzuru/core/ruvbuffer.h>
#include <duzuru/core/ruvobject.h>
#include <duzuru/core/ruvuri.h>
#include <duzuru/system/ruvdate.h>
#include <duzuru/system/ruvfilecache.h>

#include <cstdint>

namespace SIG {

// The OCSPRequest for one certificate: CertID with SHA-1 and a nonce extension. The node
// itself is the outer SEQUENCE; a constructor that fails leaves it without children.
class COCSPRequest : public CSequence {
public:
    // The octets of the nonce the constructor draws.
    static constexpr unsigned kNonceSize = 18;

    // On failure the request stays invalid and the thread's last error tells why; on
    // success the last error is empty.
    COCSPRequest(BuiltIn::CSessionBase* pSession, CCertificate* pCertificate, CCertificate* pIssuer);
    ~COCSPRequest() override;

    // Adds requestorName and the signature (SHA-256 over the new tbsRequest) with the
    // signer's key; false, the request unchanged, when it cannot or is already signed.
    // Does not touch the thread's last error.
    bool Sign(BuiltIn::CSessionBase* pSession, CCertificate* pSigner);

    // The nonce extension's value (the octets sent), null on an invalid request.
    CDataValue* GetNonce() const;

protected:
    bool OnIsValid() const override;
};

// The reader of one decoded OCSPResponse; an empty pointer stands for no response.
class COCSPResponse : public RUV::CObjectPtr<CDataValue> {
public:
    enum TOcspCertStatus : int32_t {
        eOcspCannotTell = -1,
        eOcspGood = 0,
        eOcspRevoked = 1,
        eOcspUnknown = 2,
    };

    explicit COCSPResponse(CDataValue* pResponse);
    COCSPResponse(COCSPResponse const&) = default;
    COCSPResponse& operator=(COCSPResponse const&) = default;
    virtual ~COCSPResponse();

    // The responseStatus, or -1. Leaves the last error alone.
    int GetResponseStatus() const;
    // The decoded BasicOCSPResponse, decoded anew on each call.
    RUV::CObjectPtr<CDataValue> GetBasicOCSPResponse() const;
    // The certificate that signed the response (embedded ones, else the extra one) and
    // producedAt.
    bool GetInfo(RUV::CObjectPtr<CCertificate> const& pExtra, RUV::CObjectPtr<CCertificate>& pResponder,
                 RUV::CDate& producedAt) const;
    // Whether the response may be trusted for certificates of the issuer; bSignature asks
    // for the cryptographic checks.
    bool Verify(BuiltIn::CSessionBase* pSession, RUV::CObjectPtr<CCertificate> const& pIssuer, bool bSignature) const;
    // True when the response could be read; the index is that of the matching single
    // response, -1 when none matches.
    bool FindResponse(int& nIndex, BuiltIn::CSessionBase* pSession, CMessage* pIssuerName,
                      RUV::CObjectPtr<CDataValue> const& pIssuerKey, RUV::CObjectPtr<CDataValue> const& pSerial) const;
    bool FindResponse(int& nIndex, BuiltIn::CSessionBase* pSession, RUV::CObjectPtr<CCertificate> const& pIssuer,
                      RUV::CObjectPtr<CCertificate> const& pCertificate) const;
    // What the single response says at the time; logs instead of setting the last error.
    TOcspCertStatus GetCertStatus(int nIndex, RUV::CTime const& time) const;
};

// One HTTP exchange with a responder.
class COCSPSession {
public:
    // The decoded OCSPResponse, or empty; the last error is set either way.
    RUV::CObjectPtr<CDataValue> GetResponse(RUV::CUri const& url, RUV::CObjectPtr<CDataValue> const& pRequest);
};

// The OCSP client over the process-wide "OCSP Responses" cache.
class COCSPCache {
public:
    // bNoLookup: always ask the responder (what it answers is still stored).
    explicit COCSPCache(bool bNoLookup);
    virtual ~COCSPCache();

    // The decoded OCSPResponse whose first single response answers good or revoked for
    // now and which verifies against the issuer, or empty; the last error is replaced.
    RUV::CObjectPtr<CDataValue> GetResponse(BuiltIn::CSessionBase* pSession, RUV::CObjectPtr<CCertificate> const& pCertificate,
                                            RUV::CObjectPtr<CCertificate> const& pIssuer);
    // Stores the encoded OCSPResponse as the entry of the certificate.
    static bool AddResponse(RUV::CObjectPtr<CCertificate> const& pCertificate, RUV::CBuffer<unsigned char, false, 8ul> const& data);
    static bool Clear();

    // Seconds an entry is used for.
    static constexpr int64_t kMaxAge = 86400;
    // "OCSP Responses", made on first use so that its folder follows the home folder the
    // process has by then.
    static RUV::CFileCache<true>& GetCache();

private:
    bool m_bNoLookup;
};

// "<URL with every byte but letters, digits and '.' as '_', cut to nSize - 46 bytes>_<SHA-1
// in lower-case hex>.der"; false for a certificate without fingerprint or a buffer below 46.
bool GetCacheFileName(char* pBuffer, unsigned long nSize, char const* szUrl, CCertificate* pCertificate);

} // namespace SIG
