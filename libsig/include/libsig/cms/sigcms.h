// The vocabulary of the signature core: the hash-algorithm and signature-format codes with
// their OIDs and SubFilter names, and typed views over SEQUENCE nodes of the value tree
// (AlgorithmIdentifier, CMS Attribute, CMS ContentInfo, SubjectPublicKeyInfo). The views add
// no data: any SEQUENCE of the right layout, built or decoded, is read through them.
// OIDs are dotted 8-bit text compared exactly.
#pragma once

#include <libsig/asn1/sigasn1.h>

#include <duzuru/core/ruvobject.h>

namespace RUV {
template <class T>
class CBasicString;
} // namespace RUV

namespace SIG {

// The digests the library computes; the values pass through the C API unchanged.
enum THashAlgorithm : int {
    eHashUnknown = 0,
    eHashMD5 = 1,
    eHashRIPEMD160 = 2,
    eHashSHA1 = 3,
    eHashSHA256 = 4,
    eHashSHA384 = 5,
    eHashSHA512 = 6,
    eHashSHA3_256 = 7,
    eHashSHA3_384 = 8,
    eHashSHA3_512 = 9,
};

// The CMS signature formats a signing session produces.
enum TSignatureFormat : int {
    eAdbePkcs7Detached = 1,
    eEtsiCadesDetached = 2,
};

// The digest OIDs.
extern char const g_szOID_RSA_MD5[];              // 1.2.840.113549.2.5
extern char const g_szOID_TELETRUST_ripemd160[];  // 1.3.36.3.2.1
extern char const g_szOID_OIWSEC_sha1[];          // 1.3.14.3.2.26
extern char const g_szOID_OIWSEC_sha256[];        // 2.16.840.1.101.3.4.2.1
extern char const g_szOID_OIWSEC_sha384[];        // 2.16.840.1.101.3.4.2.2
extern char const g_szOID_OIWSEC_sha512[];        // 2.16.840.1.101.3.4.2.3
extern char const g_szOID_OIWSEC_sha3_256[];      // 2.16.840.1.101.3.4.2.8
extern char const g_szOID_OIWSEC_sha3_384[];      // 2.16.840.1.101.3.4.2.9
extern char const g_szOID_OIWSEC_sha3_512[];      // 2.16.840.1.101.3.4.2.10

// The OID of a hash algorithm; null for eHashUnknown and any value outside 1 to 9.
char const* GetHashOID(THashAlgorithm algorithm);
// The hash algorithm of an OID (exact, case-sensitive text); eHashUnknown for null and for
// any other text.
THashAlgorithm GetHashAlgo(char const* szOID);
// "adbe.pkcs7.detached" or "ETSI.CAdES.detached"; null for any other value.
char const* GetSubFilter(TSignatureFormat format);

// The views derive from CSequence so that building one gives an ordinary SEQUENCE node. A
// decoded node is a plain CSequence, and calling a view's member on it would be a call
// through the wrong dynamic type: decoded trees are read through the static forms, which
// take the node (null or a pointer below 4096 gives an empty result, false or -1, and no
// error). The member forms read the view itself.

// AlgorithmIdentifier: element 0 the algorithm OID, element 1 the parameters.
class CAlgorithmIdentifier : public CSequence {
public:
    // The OID and the parameters; empty parameters are written as NULL, so a built
    // identifier always has two elements.
    explicit CAlgorithmIdentifier(char const* szOID, RUV::CObjectPtr<CDataValue> const& pParams = {});
    ~CAlgorithmIdentifier() override;

    // The algorithm OID as 8-bit text into a buffer of nSize bytes (the copy is bounded by
    // it). Replaces the thread's last error: 0x80300110 when the identifier or its algorithm
    // is missing or the algorithm is not an OID, success otherwise.
    static bool GetOID(CDataValue const* pNode, char* pBuffer, unsigned long nSize);
    bool GetOID(char* pBuffer, unsigned long nSize) const { return GetOID(this, pBuffer, nSize); }
    // Whether element 0 equals the dotted text; false for a missing element or text.
    static bool EqualsOID(CDataValue const* pNode, char const* szOID);
    bool EqualsOID(char const* szOID) const { return EqualsOID(this, szOID); }
    // Element 1, or empty.
    static RUV::CObjectPtr<CDataValue> GetParams(CDataValue const* pNode);
    RUV::CObjectPtr<CDataValue> GetParams() const { return GetParams(this); }
};

// A CMS Attribute: element 0 the type OID, element 1 the SET of values.
class CAttribute : public CSequence {
public:
    // The type and one value (not null: a placeholder is a CNullValue; a null value stays
    // an empty slot of the set, which the encoder refuses).
    CAttribute(char const* szOID, CDataValue* pValue);
    ~CAttribute() override;

    // The type OID as UTF-16 text into a buffer of nSize units; false when nothing was
    // written.
    static bool GetOID(CDataValue const* pNode, unsigned short* pBuffer, int nSize);
    bool GetOID(unsigned short* pBuffer, int nSize) const { return GetOID(this, pBuffer, nSize); }
    // The same into a string; false (the string unchanged) when the type is missing.
    static bool GetOID(CDataValue const* pNode, RUV::CBasicString<unsigned short>& text);
    bool GetOID(RUV::CBasicString<unsigned short>& text) const { return GetOID(this, text); }
    static bool EqualsOID(CDataValue const* pNode, char const* szOID);
    bool EqualsOID(char const* szOID) const { return EqualsOID(this, szOID); }
};

// A CMS ContentInfo: element 0 the content type OID, element 1 (optional) the explicit [0]
// holding the content.
class CContentInfo : public CSequence {
public:
    // A null content gives the one-element form of detached content.
    CContentInfo(char const* szOID, CDataValue* pContent);
    ~CContentInfo() override;

    // Element 0 of element 1, borrowed (valid while the content info is referenced); null
    // when either is missing.
    static CDataValue* GetContent(CDataValue const* pNode);
    CDataValue* GetContent() const { return GetContent(this); }
};

// SubjectPublicKeyInfo: element 0 the AlgorithmIdentifier, element 1 the subjectPublicKey
// BIT STRING. Only a view of decoded nodes: never built, so it has only the static forms.
class CPublicKeyInfo : public CSequence {
public:
    CPublicKeyInfo() = delete;

    // Element 0, read with CAlgorithmIdentifier's static forms.
    static RUV::CObjectPtr<CDataValue> GetAlgorithm(CDataValue const* pNode);
    static RUV::CObjectPtr<CDataValue> GetPublicKey(CDataValue const* pNode);
    // The key's bits decoded; for RSA the RSAPublicKey SEQUENCE { modulus, exponent }. A
    // missing key decodes as an empty message (empty result).
    static RUV::CObjectPtr<CDataValue> DecodePublicKey(CDataValue const* pNode);
};

} // namespace SIG
