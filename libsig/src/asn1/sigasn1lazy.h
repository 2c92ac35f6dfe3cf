// The decoded octets that deferred structures read their children from, and the decoder
// forms behind CMessage::DecodeValue.
//
// Decoding first checks the whole value in one pass that allocates nothing. When every
// part of it decodes plainly (definite lengths inside their parents, primitive strings, no
// value the decoder would answer with null or an error), the octets are kept in one
// counted block (a large message's own buffer, lent) and each structure reads its children
// from there on first use. Anything else is decoded at once, node by node; both forms give
// the same tree.
#pragma once

#include <libsig/asn1/sigasn1.h>
#include <libsig/asn1/sigasn1message.h>

#include <duzuru/core/ruvbuffer.h>
#include <duzuru/core/ruvobject.h>

#include <cstdint>

namespace SIG {

class CDecodedInput : public RUV::CObject {
public:
    // A copy of the octets.
    CDecodedInput(unsigned char const* pData, uint64_t nSize);
    // The octets of a message's heap buffer, read in place until the message calls
    // TakeCopy or Adopt (CMessage::EndLending).
    struct TLent {};
    CDecodedInput(TLent, unsigned char const* pData, uint64_t nSize) noexcept;

    unsigned char const* Data() const noexcept { return m_pData; }
    uint64_t Size() const noexcept { return m_nSize; }

    // From lent octets to a copy of them, or to the lending buffer itself (same octets at
    // the same address).
    void TakeCopy();
    void Adopt(RUV::CBuffer<unsigned char, false, 8ul>&& buffer) noexcept;

private:
    RUV::CBuffer<unsigned char, false, 8ul> m_owned;
    unsigned char const* m_pData = nullptr;
    uint64_t m_nSize = 0;
};

namespace Asn1Detail {

// The structure slot of the DER size pass for a structure written as its decoded octets.
constexpr uint64_t kCopiedSlot = ~uint64_t(0);

// The outcome of the checking pass over the value at nPosition of the octets.
struct SPlainValue {
    bool bPlain = false;     // decodes without any of the cases above
    bool bCanonical = false; // and re-encodes to the same octets
    bool bStructure = false; // the value is a structure
    uint64_t nEnd = 0;       // just past the value
};
SPlainValue CheckValue(unsigned char const* pData, uint64_t nSize, uint64_t nPosition) noexcept;

// CMessage::DecodeValue with every node made at once, deferring nothing: the reference
// the tests compare the deferred form with.
RUV::CObjectPtr<CDataValue> DecodeValueAtOnce(CMessage& message);

} // namespace Asn1Detail

} // namespace SIG
