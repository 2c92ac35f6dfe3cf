// RSA signature OIDs, the modulus length of a certificate's key and EMSA-PSS with MGF1.
#include <libsig/cert/sigrsa.h>

#include <libsig/asn1/sigasn1.h>
#include <libsig/cert/sigcertificate.h>
#include <libsig/cms/sigcms.h>

#include <openssl/rand.h>

#include <cstring>

namespace SIG::RSA {

namespace {

struct TRsaAlgorithm {
    char const* szHashOID;
    char const* szSignatureOID;
};

// Searched from the top in both directions.
TRsaAlgorithm const kRsaAlgorithms[] = {
    {g_szOID_OIWSEC_sha256, "1.2.840.113549.1.1.11"},
    {g_szOID_OIWSEC_sha1, "1.2.840.113549.1.1.5"},
    {g_szOID_OIWSEC_sha384, "1.2.840.113549.1.1.12"},
    {g_szOID_OIWSEC_sha512, "1.2.840.113549.1.1.13"},
    {g_szOID_TELETRUST_ripemd160, "1.3.36.3.3.1.2"},
    {"1.3.36.3.2.3", "1.3.36.3.3.1.4"}, // RIPEMD-256
    {g_szOID_RSA_MD5, "1.2.840.113549.1.1.4"},
};

struct TPssMembers {
    char const* szHashOID;
    TPL_EMSA_PSS_ENCODE pEncode;
    TPL_EMSA_PSS_VERIFY pVerify;
};

TPssMembers const kPssMembers[] = {
    {g_szOID_OIWSEC_sha256, &TPL_EMSA_PSS_ENCODE_MGF1<RUV::CHashSHA256>, &TPL_EMSA_PSS_VERIFY_MGF1<RUV::CHashSHA256>},
    {g_szOID_OIWSEC_sha1, &TPL_EMSA_PSS_ENCODE_MGF1<RUV::CHashSHA1>, &TPL_EMSA_PSS_VERIFY_MGF1<RUV::CHashSHA1>},
    {g_szOID_OIWSEC_sha384, &TPL_EMSA_PSS_ENCODE_MGF1<RUV::CHashSHA384>, &TPL_EMSA_PSS_VERIFY_MGF1<RUV::CHashSHA384>},
    {g_szOID_OIWSEC_sha512, &TPL_EMSA_PSS_ENCODE_MGF1<RUV::CHashSHA512>, &TPL_EMSA_PSS_VERIFY_MGF1<RUV::CHashSHA512>},
    {g_szOID_OIWSEC_sha3_256, &TPL_EMSA_PSS_ENCODE_MGF1<RUV::CHashSHA3_256>,
     &TPL_EMSA_PSS_VERIFY_MGF1<RUV::CHashSHA3_256>},
    {g_szOID_OIWSEC_sha3_384, &TPL_EMSA_PSS_ENCODE_MGF1<RUV::CHashSHA3_384>,
     &TPL_EMSA_PSS_VERIFY_MGF1<RUV::CHashSHA3_384>},
    {g_szOID_OIWSEC_sha3_512, &TPL_EMSA_PSS_ENCODE_MGF1<RUV::CHashSHA3_512>,
     &TPL_EMSA_PSS_VERIFY_MGF1<RUV::CHashSHA3_512>},
};

// 8 less the bit length of each octet value: the leading zero bits of a first octet.
struct TLeadingZeros {
    unsigned char bits[256];
    constexpr TLeadingZeros() : bits{}
    {
        for (int v = 0; v < 256; ++v) {
            int n = 8;
            for (int x = v; x; x >>= 1)
                --n;
            bits[v] = static_cast<unsigned char>(n);
        }
    }
};
constexpr TLeadingZeros kLeadingZeros;

// The digest size of H, fixed per class.
template <class H>
unsigned long DigestSize()
{
    H digest;
    return static_cast<unsigned long>(digest.GetHashSize());
}

// The bits of the first octet above emBits: 8 * emLen - emBits of them, from the top.
unsigned char TopMask(unsigned long emLen, unsigned long emBits)
{
    unsigned long const nTop = 8 * emLen - emBits; // 0 to 7
    return static_cast<unsigned char>(0xFFu >> nTop);
}

// H(8 zero octets || mHash || salt) into Hm (hLen octets).
template <class H>
void HashMPrime(unsigned char* pHm, unsigned char const* mHash, unsigned long hLen, unsigned char const* pSalt,
                unsigned long sLen)
{
    static unsigned char const kZeros[8] = {};
    H digest;
    digest.BeginHash();
    digest.ContinueHash(kZeros, sizeof kZeros);
    digest.ContinueHash(mHash, hLen);
    if (sLen)
        digest.ContinueHash(pSalt, sLen);
    digest.EndHash(pHm);
}

// emLen for emBits, or 0 when the numbers cannot make an encoding with hLen and sLen.
unsigned long EncodedLength(unsigned long hLen, unsigned long emBits, unsigned long sLen)
{
    if (emBits > kMaxEmBits)
        return 0;
    unsigned long const emLen = (emBits + 7) / 8;
    // sLen comes from the caller: compare without letting the sum wrap.
    if (hLen > emLen || sLen > emLen || emLen - hLen < sLen + 2)
        return 0;
    return emLen;
}

} // namespace

char const* GetRSA_RSA_Algo(char const* szHashOID)
{
    if (!szHashOID)
        return nullptr;
    for (auto const& row : kRsaAlgorithms) {
        if (std::strcmp(row.szHashOID, szHashOID) == 0)
            return row.szSignatureOID;
    }
    return nullptr;
}

char const* GetRSA_RSA_HashAlgo(char const* szSignatureOID)
{
    if (!szSignatureOID)
        return nullptr;
    for (auto const& row : kRsaAlgorithms) {
        if (std::strcmp(row.szSignatureOID, szSignatureOID) == 0)
            return row.szHashOID;
    }
    return nullptr;
}

int GetModBits(CCertificate const* pCertificate)
{
    if (!RUV::IsObjectAddress(pCertificate))
        return 0;
    RUV::CObjectPtr<CDataValue> const pKeyInfo = pCertificate->GetSubjectPublicKey();
    if (!pKeyInfo)
        return 0;
    RUV::CObjectPtr<CDataValue> const pKey = CPublicKeyInfo::DecodePublicKey(pKeyInfo);
    if (!pKey)
        return 0;
    CDataValue* pModulus = pKey->GetAt(0);
    if (!RUV::IsObjectAddress(pModulus))
        return 0;
    unsigned char const* p = pModulus->GetData();
    uint64_t n = p ? pModulus->GetSize() : 0;
    while (n && *p == 0) {
        ++p;
        --n;
    }
    // A modulus of zero octets only has no bits.
    if (n == 0 || n > (1u << 27))
        return 0;
    return static_cast<int>(8 * n - kLeadingZeros.bits[*p]);
}

template <class H>
bool TPL_MGF1(TBytes& mask, unsigned long hLen, unsigned char const* pSeed, unsigned long nSeed, unsigned long maskLen)
{
    if (hLen == 0 || hLen != DigestSize<H>() || (!pSeed && nSeed))
        return false;
    mask.clear();
    unsigned long const nBlocks = maskLen / hLen + (maskLen % hLen ? 1 : 0);
    mask.resize(static_cast<uint64_t>(nBlocks) * hLen);
    H digest;
    for (unsigned long nCounter = 0; nCounter < nBlocks; ++nCounter) {
        unsigned char const counter[4] = {
            static_cast<unsigned char>(nCounter >> 24),
            static_cast<unsigned char>(nCounter >> 16),
            static_cast<unsigned char>(nCounter >> 8),
            static_cast<unsigned char>(nCounter),
        };
        digest.BeginHash();
        if (nSeed)
            digest.ContinueHash(pSeed, nSeed);
        digest.ContinueHash(counter, sizeof counter);
        digest.EndHash(mask.data() + static_cast<uint64_t>(nCounter) * hLen);
    }
    mask.resize(maskLen);
    return true;
}

template <class H>
bool TPL_EMSA_PSS_ENCODE_MGF1(TBytes& EM, unsigned char const* mHash, unsigned long hLen, unsigned long emBits,
                              unsigned long sLen)
{
    if (!mHash || hLen != DigestSize<H>())
        return false;
    unsigned long const emLen = EncodedLength(hLen, emBits, sLen);
    if (emLen == 0)
        return false;

    TBytes salt;
    salt.resize(sLen);
    if (sLen && RAND_bytes(salt.data(), static_cast<int>(sLen)) != 1)
        return false;

    unsigned long const nDB = emLen - hLen - 1;
    TBytes out;
    out.resize(emLen);
    unsigned char* const pHm = out.data() + nDB;
    HashMPrime<H>(pHm, mHash, hLen, salt.data(), sLen);

    TBytes dbMask;
    if (!TPL_MGF1<H>(dbMask, hLen, pHm, hLen, nDB))
        return false;
    // DB = PS || 0x01 || salt, masked.
    unsigned char* const pDB = out.data();
    unsigned long const nPS = nDB - sLen - 1;
    std::memset(pDB, 0, nPS);
    pDB[nPS] = 0x01;
    if (sLen)
        std::memcpy(pDB + nPS + 1, salt.data(), sLen);
    for (unsigned long i = 0; i < nDB; ++i)
        pDB[i] ^= dbMask[i];
    pDB[0] &= TopMask(emLen, emBits);
    out[emLen - 1] = 0xBC;
    EM = std::move(out);
    return true;
}

template <class H>
bool TPL_EMSA_PSS_VERIFY_MGF1(unsigned char const* mHash, unsigned long hLen, TBytes const& EM, unsigned long emBits,
                              unsigned long sLen)
{
    if (!mHash || hLen != DigestSize<H>())
        return false;
    unsigned long const emLen = EncodedLength(hLen, emBits, sLen);
    if (emLen == 0 || EM.size() != emLen || EM[emLen - 1] != 0xBC)
        return false;
    unsigned long const nDB = emLen - hLen - 1;
    unsigned char const* const pHm = EM.data() + nDB;
    unsigned char const nTopMask = TopMask(emLen, emBits);
    if (EM[0] & ~nTopMask)
        return false;

    TBytes DB;
    if (!TPL_MGF1<H>(DB, hLen, pHm, hLen, nDB))
        return false;
    for (unsigned long i = 0; i < nDB; ++i)
        DB[i] ^= EM[i];
    DB[0] &= nTopMask;
    unsigned long const nPS = emLen - hLen - sLen - 2;
    for (unsigned long i = 0; i < nPS; ++i) {
        if (DB[i] != 0)
            return false;
    }
    if (DB[nPS] != 0x01)
        return false;

    unsigned char hm[64];
    if (hLen > sizeof hm)
        return false;
    HashMPrime<H>(hm, mHash, hLen, DB.data() + nDB - sLen, sLen);
    return std::memcmp(hm, pHm, hLen) == 0;
}

TPL_EMSA_PSS_ENCODE Get_PSS_Encode_MGF1(char const* szHashOID)
{
    if (!szHashOID)
        return nullptr;
    for (auto const& row : kPssMembers) {
        if (std::strcmp(row.szHashOID, szHashOID) == 0)
            return row.pEncode;
    }
    return nullptr;
}

TPL_EMSA_PSS_VERIFY Get_PSS_Verify_MGF1(char const* szHashOID)
{
    if (!szHashOID)
        return nullptr;
    for (auto const& row : kPssMembers) {
        if (std::strcmp(row.szHashOID, szHashOID) == 0)
            return row.pVerify;
    }
    return nullptr;
}

#define SIG_RSA_PSS_MEMBERS(H)                                                                                         \
    template bool TPL_MGF1<H>(TBytes&, unsigned long, unsigned char const*, unsigned long, unsigned long);            \
    template bool TPL_EMSA_PSS_ENCODE_MGF1<H>(TBytes&, unsigned char const*, unsigned long, unsigned long,            \
                                              unsigned long);                                                          \
    template bool TPL_EMSA_PSS_VERIFY_MGF1<H>(unsigned char const*, unsigned long, TBytes const&, unsigned long,      \
                                              unsigned long);
SIG_RSA_PSS_MEMBERS(RUV::CHashSHA256)
SIG_RSA_PSS_MEMBERS(RUV::CHashSHA1)
SIG_RSA_PSS_MEMBERS(RUV::CHashSHA384)
SIG_RSA_PSS_MEMBERS(RUV::CHashSHA512)
SIG_RSA_PSS_MEMBERS(RUV::CHashSHA3_256)
SIG_RSA_PSS_MEMBERS(RUV::CHashSHA3_384)
SIG_RSA_PSS_MEMBERS(RUV::CHashSHA3_512)
#undef SIG_RSA_PSS_MEMBERS

} // namespace SIG::RSA
