// RSA helpers for providers that make or check RSA signatures themselves: digest OID to
// PKCS#1 v1.5 signature OID and back, the modulus length of a certificate's key, and the
// EMSA-PSS encoding and check with MGF1 (RFC 8017) for the SHA-1, SHA-2 and SHA-3 digests,
// for key stores that offer only raw RSA. Nothing here sets the thread's last error.
#pragma once

#include <duzuru/core/ruvbuffer.h>
#include <duzuru/core/ruvhash.h>

namespace SIG {

class CCertificate;

namespace RSA {

using TBytes = RUV::CBuffer<unsigned char, false, 8ul>;

// The RSA PKCS#1 v1.5 signature OID of a digest OID (SHA-256, SHA-1, SHA-384, SHA-512,
// RIPEMD-160, RIPEMD-256, MD5; none for SHA-3), and back. Exact text; null otherwise.
char const* GetRSA_RSA_Algo(char const* szHashOID);
char const* GetRSA_RSA_HashAlgo(char const* szSignatureOID);

// The bit length of the certificate's RSA modulus (leading zero octets and bits not
// counted); 0 for a key that is no RSA key or a certificate without one.
int GetModBits(CCertificate const* pCertificate);

// MGF1 with the digest H of hLen octets: maskLen octets of mask from the seed. The mask is
// replaced. False when hLen is not H's digest size.
template <class H>
bool TPL_MGF1(TBytes& mask, unsigned long hLen, unsigned char const* pSeed, unsigned long nSeed, unsigned long maskLen);

// EMSA-PSS encoding of the message hash mHash (hLen octets) for emBits (the modulus bits
// less one) with a fresh random salt of sLen octets; EM is replaced by the emLen octets
// (emBits rounded up to octets). False, EM untouched, when emLen < hLen + sLen + 2, hLen
// is not H's digest size, emBits exceeds kMaxEmBits or no random salt could be had.
template <class H>
bool TPL_EMSA_PSS_ENCODE_MGF1(TBytes& EM, unsigned char const* mHash, unsigned long hLen, unsigned long emBits,
                              unsigned long sLen);
// Whether EM is an EMSA-PSS encoding of mHash for emBits and a salt of sLen octets.
template <class H>
bool TPL_EMSA_PSS_VERIFY_MGF1(unsigned char const* mHash, unsigned long hLen, TBytes const& EM, unsigned long emBits,
                              unsigned long sLen);

// Far beyond any RSA key in use (16384 bits); bounds what a caller's numbers can allocate.
constexpr unsigned long kMaxEmBits = 65536;

using TPL_EMSA_PSS_ENCODE = bool (*)(TBytes&, unsigned char const*, unsigned long, unsigned long, unsigned long);
using TPL_EMSA_PSS_VERIFY = bool (*)(unsigned char const*, unsigned long, TBytes const&, unsigned long, unsigned long);

// The members for a digest OID: SHA-256, SHA-1, SHA-384, SHA-512, SHA3-256, SHA3-384,
// SHA3-512. Null for any other text (MD5 and RIPEMD-160 have none).
TPL_EMSA_PSS_ENCODE Get_PSS_Encode_MGF1(char const* szHashOID);
TPL_EMSA_PSS_VERIFY Get_PSS_Verify_MGF1(char const* szHashOID);

#define SIG_RSA_PSS_MEMBERS(H)                                                                                         \
    extern template bool TPL_MGF1<H>(TBytes&, unsigned long, unsigned char const*, unsigned long, unsigned long);     \
    extern template bool TPL_EMSA_PSS_ENCODE_MGF1<H>(TBytes&, unsigned char const*, unsigned long, unsigned long,     \
                                                     unsigned long);                                                   \
    extern template bool TPL_EMSA_PSS_VERIFY_MGF1<H>(unsigned char const*, unsigned long, TBytes const&,              \
                                                     unsigned long, unsigned long);
SIG_RSA_PSS_MEMBERS(RUV::CHashSHA256)
SIG_RSA_PSS_MEMBERS(RUV::CHashSHA1)
SIG_RSA_PSS_MEMBERS(RUV::CHashSHA384)
SIG_RSA_PSS_MEMBERS(RUV::CHashSHA512)
SIG_RSA_PSS_MEMBERS(RUV::CHashSHA3_256)
SIG_RSA_PSS_MEMBERS(RUV::CHashSHA3_384)
SIG_RSA_PSS_MEMBERS(RUV::CHashSHA3_512)
#undef SIG_RSA_PSS_MEMBERS

} // namespace RSA
} // namespace SIG
