// ECDSA signature values: the raw form r||s that tokens return and expect (two big-endian
// fields of equal width) and the DER Ecdsa-Sig-Value, SEQUENCE { r INTEGER, s INTEGER }, that
// CMS carries in an octet string; and the pairs of digest and ECDSA signature identifiers.
// Free functions without state.
#pragma once

#include <libsig/asn1/sigasn1.h>

#include <duzuru/core/ruvbuffer.h>
#include <duzuru/core/ruvobject.h>

namespace SIG::ECDSA {

// Digest OID to ECDSA signature OID (SHA-1, SHA-2 and SHA-3 of 256 bits and more); null for
// any other text, null included.
char const* Get_ECDSA_SigAlgo(char const* szHashOID);
// ECDSA signature OID to its digest OID; null for any other text.
char const* Get_ECDSA_HashAlgo(char const* szSigOID);
// True for the seven ECDSA signature OIDs (not for the EC public-key OID).
bool Is_ECDSA(char const* szOID);

// The DER INTEGER of an unsigned big-endian number: a string node of tag 2 with the minimal
// positive two's-complement content (leading zeros dropped, one 0x00 put before a set top
// bit). No octets give the integer 0.
RUV::CObjectPtr<CDataValue> CreateIntegerValue(unsigned char const* pData, unsigned long nSize);
// The integer's content octets right-aligned in a field of nWidth octets: longer content
// loses its leading octets, shorter content is preceded by zeros. A null node gives zeros.
void WriteIntegerValue(unsigned char* pDest, unsigned long nWidth, RUV::CObjectPtr<CDataValue> const& pValue);
// The count of content octets after the leading zero octets; 0 for a null node or a zero.
unsigned long GetSize(RUV::CObjectPtr<CDataValue> const& pValue);

// Raw r||s (an odd last octet is ignored) to an octet string holding the DER value; empty
// when it cannot be encoded.
RUV::CObjectPtr<COctetStringValue> P1363_to_OctetString(unsigned char const* pData, unsigned long nSize);
// The DER value held in pValue's content to raw r||s of nWidth octets (0: twice the larger
// significant length of r and s). False, the buffer untouched, when nothing decodes; a
// missing r or s is written as a zero field.
bool OctetString_to_P1363(RUV::CBuffer<unsigned char, false, 8ul>& out, unsigned long nWidth,
                          RUV::CObjectPtr<CDataValue> const& pValue);

} // namespace SIG::ECDSA
