// The signing session, the one contract between the signer and every signature provider
// (software keys, PKCS#11 tokens, remote signing services), and the software hashes that
// adapt the base library's digests to CHash.
#pragma once

#include <libsig/asn1/sigasn1.h>
#include <libsig/cms/sigcms.h>
#include <libsig/hash/sighash.h>

#include <duzuru/core/ruvhash.h>
#include <duzuru/core/ruvobject.h>

namespace RUV {
class CTime;
} // namespace RUV

namespace SIG {

// Built by the configuration, signature, CMS and security-store parts of the library.
class CSignatureConfiguration;
class CTimestampConfiguration;
class CPreparedSignature;
class CSignature;
class CCMS;
class CDSS;

// Every provider implements the pure operations; the signer uses nothing else of a
// provider while it signs. The order of the operations is part of the contract.
class CSession : public RUV::CObject {
public:
    CSession() noexcept;
    ~CSession() override;

    // Before the document is written: the prepared signature tells how many bytes to
    // reserve; the provider may add validation information to the store (may be empty).
    // Empty on failure, the reason in the thread's last error.
    virtual RUV::CObjectPtr<CPreparedSignature> PrepareSignature(RUV::CObjectPtr<CSignatureConfiguration> const& pConfig,
                                                                 RUV::CObjectPtr<CDSS> const& pDSS) = 0;
    // After the document was written, with the hash fed with its signed byte ranges: the
    // finished signature, no larger than the reserved size. Empty on failure.
    virtual RUV::CObjectPtr<CSignature> CreateSignature(RUV::CObjectPtr<CSignatureConfiguration> const& pConfig,
                                                        RUV::CObjectPtr<CPreparedSignature> const& pPrepared,
                                                        RUV::CObjectPtr<CHash> const& pHash) = 0;
    // The same pair for a document time-stamp; the result is the time-stamp token.
    virtual RUV::CObjectPtr<CPreparedSignature> PrepareTimestamp(RUV::CObjectPtr<CTimestampConfiguration> const& pConfig,
                                                                 RUV::CObjectPtr<CDSS> const& pDSS) = 0;
    virtual RUV::CObjectPtr<CSignature> CreateTimestamp(RUV::CObjectPtr<CTimestampConfiguration> const& pConfig,
                                                        RUV::CObjectPtr<CPreparedSignature> const& pPrepared,
                                                        RUV::CObjectPtr<CHash> const& pHash) = 0;
    // Whether this session gathers validation information itself; when not, the signer
    // uses a software-key session.
    virtual bool CanAddValidationInformation() const = 0;
    // Adds what validating the CMS at that time needs (certificates, OCSP responses, CRLs)
    // to the store. False on failure, the reason in the thread's last error.
    virtual bool AddValidationInformation(RUV::CObjectPtr<CCMS> const& pCMS, RUV::CTime const& time,
                                          RUV::CObjectPtr<CDSS> const& pDSS) = 0;
    // A new software hash for the digest OID (compared exactly), ready to take data. Always
    // replaces the thread's last error: success, 0x80300103 for a null OID, 0x80300113 for
    // an OID that is not one of the nine digests.
    virtual RUV::CObjectPtr<CHash> CreateHash(char const* szOID);
};

// A software hash over a base-library digest of N octets whose OID is szOID. The digest is
// begun when the object is made.
template <class THashFunction, int N, char const* szOID>
class CRUVHashImpl : public CHash {
public:
    static constexpr int kDigestSize = N;

    CRUVHashImpl() { m_digest.BeginHash(); }
    ~CRUVHashImpl() override = default;

    bool AddData(void const* pData, unsigned long nSize) override
    {
        m_digest.ContinueHash(pData, nSize);
        return true;
    }
    char const* GetOID() const override { return szOID; }

protected:
    RUV::CObjectPtr<CDataValue> OnGetValue() override
    {
        unsigned char digest[N];
        m_digest.EndHash(digest);
        return new COctetStringValue(digest, N);
    }

private:
    THashFunction m_digest;
};

using CHashImplSHA1 = CRUVHashImpl<RUV::CHashSHA1, 20, g_szOID_OIWSEC_sha1>;
using CHashImplSHA256 = CRUVHashImpl<RUV::CHashSHA256, 32, g_szOID_OIWSEC_sha256>;
using CHashImplSHA384 = CRUVHashImpl<RUV::CHashSHA384, 48, g_szOID_OIWSEC_sha384>;
using CHashImplSHA512 = CRUVHashImpl<RUV::CHashSHA512, 64, g_szOID_OIWSEC_sha512>;
using CHashImplRipeMd160 = CRUVHashImpl<RUV::CHashRipeMd160, 20, g_szOID_TELETRUST_ripemd160>;
using CHashImplMD5 = CRUVHashImpl<RUV::CHashMD5, 16, g_szOID_RSA_MD5>;
using CHashImplSHA3_256 = CRUVHashImpl<RUV::CHashSHA3_256, 32, g_szOID_OIWSEC_sha3_256>;
using CHashImplSHA3_384 = CRUVHashImpl<RUV::CHashSHA3_384, 48, g_szOID_OIWSEC_sha3_384>;
using CHashImplSHA3_512 = CRUVHashImpl<RUV::CHashSHA3_512, 64, g_szOID_OIWSEC_sha3_512>;

} // namespace SIG
