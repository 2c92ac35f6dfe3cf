// Growable strings of bits with single-bit and bit-field access and base-16 and base-32
// texts.
#pragma once

#include <duzuru/core/ruvbuffer.h>
#include <duzuru/core/ruvstring.h>

#include <cstdint>
#include <string>

namespace RUV {

// Bit i is bit 7 - (i mod 8) of byte i / 8: the most significant bit of each byte comes
// first, and a field of n bits starting at bit i is an unsigned number whose most
// significant bit is bit i. Bits of the last byte beyond the length have no meaning;
// growing clears them. Indexes beyond the bytes held read as 0 and are not written.
// Not thread-safe.
class CBitString {
public:
    // All bits 0.
    explicit CBitString(unsigned long nBits = 0);
    // The first (nBits + 7) / 8 bytes of the data.
    CBitString(void const* pData, unsigned long nBits);

    unsigned long GetLength() const noexcept { return m_nBits; }
    unsigned long GetByteCount() const noexcept { return m_bytes.size(); }
    unsigned char const* GetData() const noexcept { return m_bytes.data(); }
    unsigned char* GetData() noexcept { return m_bytes.data(); }

    // New bits are 0.
    void SetLength(unsigned long nBits);

    bool Get(unsigned long nIndex) const noexcept;
    void Set(unsigned long nIndex, bool bValue) noexcept;
    // nCount bits (at most 64) from nFirst as an unsigned number.
    uint64_t Get(unsigned long nFirst, unsigned long nCount) const noexcept;
    // Writes the low nCount bits (at most 32) of the value from nFirst on.
    void Set(unsigned long nFirst, unsigned long nCount, unsigned int nValue) noexcept;

    // Appends one upper-case hexadecimal digit per nBitsPerDigit bits (1 to 4; every
    // caller passes 4), from bit 0 on; a group that ends beyond the length is not written.
    void EncodeHexBase2N(int nBitsPerDigit, CBasicString<char>& text) const;
    void EncodeHexBase2N(int nBitsPerDigit, std::string& text) const;
    // Appends one RFC 4648 character per 5 bits, without padding; only whole groups.
    void EncodeBase32(CBasicString<char>& text) const;
    void EncodeBase32(CBasicString<unsigned short>& text) const;

    // Appends 4 bits per hexadecimal digit (either case); other characters are skipped.
    // A null text does nothing.
    void DecodeBase16(char const* szText);
    // Appends 5 bits per RFC 4648 character (either case); others, "=" among them, are
    // skipped. A null text does nothing.
    void DecodeBase32(unsigned short const* szText);

    // "0123456789ABCDEF"
    static char const s_szHexDigits[];
    // "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567"
    static char const s_szBase32Digits[];

private:
    void Append(unsigned long nCount, unsigned int nValue);

    CBuffer<unsigned char, false, 8> m_bytes;
    unsigned long m_nBits;
};

} // namespace RUV
