// CRLs (RFC 5280): the reader of one CertificateList with its status checks, and the
// download cache "CRLs".
#pragma once

#include <libsig/asn1/sigasn1.h>
#include <libsig/asn1/sigasn1message.h>
#include <libsig/cert/sigcertificate.h>
#include <libsig/provider/sigprovider.h>

#include <duzuru/core/ruvbuffer.h>
#include <duzuru/core/ruvobject.h>
#include <duzuru/system/ruvdate.h>
#include <duzuru/system/ruvfilecache.h>

namespace SIG {

// The reader of one decoded CertificateList; may be empty.
class CCRLResponse : public RUV::CObjectPtr<CDataValue> {
public:
    explicit CCRLResponse(CDataValue* pCRL);
    CCRLResponse(CCRLResponse const&) = default;
    CCRLResponse& operator=(CCRLResponse const&) = default;
    virtual ~CCRLResponse();

    // Decodes a CertificateList from its octets (taken over). The revoked list of a DER
    // CRL stays in its octets with an index by serial number: large CRLs cost little more
    // than their size and answer GetCertStatus without a linear search. Null with the
    // decoder's error when nothing decodes.
    static RUV::CObjectPtr<CDataValue> Decode(RUV::CBuffer<unsigned char, false, 8ul>&& data);

    // The issuer Name, thisUpdate and nextUpdate (invalid when absent).
    bool GetInfo(RUV::CObjectPtr<CDataValue>& pIssuer, RUV::CDate& thisUpdate, RUV::CDate& nextUpdate) const;
    // Whether the signature is valid under the issuer certificate's key.
    bool VerifySignature(BuiltIn::CSessionBase* pSession, RUV::CObjectPtr<CCertificate> const& pIssuer,
                         RUV::CTime const& time);
    // Whether this CRL is the one to ask about the certificate whose encoded issuer Name the
    // message holds.
    bool Match(CMessage const& issuerName, CCertificate const* pCertificate) const;
    // 0 current, 1 nextUpdate passed, -1 unreadable; a null time means now.
    int GetCrlStatus(RUV::CTime const* pTime);
    // 0 not revoked, 1 revoked, -1 no statement; a null time means now.
    int GetCertStatus(CCertificate* pCertificate, RUV::CTime const* pTime);
};

// The CRL download cache.
class CCRLCache {
public:
    // bNoLookup: always download.
    explicit CCRLCache(bool bNoLookup);
    virtual ~CCRLCache();

    RUV::CObjectPtr<CDataValue> GetResponse(CCertificate* pCertificate);
    // The same, taking from the cache only a CRL whose signature verifies under the
    // issuer's key: an entry signed by another key (a re-keyed CA, a planted or damaged
    // file) is deleted and the CRL downloaded again, and a download that does not verify
    // is returned for the caller to judge but not kept.
    RUV::CObjectPtr<CDataValue> GetResponse(CCertificate* pCertificate, BuiltIn::CSessionBase* pSession,
                                            RUV::CObjectPtr<CCertificate> const& pIssuer);
    static bool Clear();

    // The process-wide "CRLs" cache, made on first use so that its folder follows the
    // home directory the process has then.
    static RUV::CFileCache<true>& GetCache();
    // Seconds an entry is used for.
    static constexpr int64_t kMaxAge = 86400;

private:
    RUV::CObjectPtr<CDataValue> Fetch(CCertificate* pCertificate, BuiltIn::CSessionBase* pSession,
                                      RUV::CObjectPtr<CCertificate> const* pIssuer);

    bool m_bNoLookup;
};

} // namespace SIG
