/*
 * Keeps a string of bits packed into bytes, highest bit first, and turns it into digits of base 2
 * to 16 or base 32 and back. Decoding feeds each digit to Append, which grows the string through
 * SetLength and then writes the new bits with Set. Encoding reads groups of bits with Get and
 * looks each one up in a digit table. Encoders and decoders both append, so what the target
 * already holds stays.
 */
#include <duzuru/core/ruvbitstring.h>

#include <cstring>

namespace RUV {

char const CBitString::s_szHexDigits[] = "0123456789ABCDEF";
char const CBitString::s_szBase32Digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";

namespace {

// Rounds up to whole bytes: 9 bits need (9 + 7) / 8 = 2. The check comes first because adding 7 to
// a count near the maximum would wrap to a tiny size.
unsigned long ByteCountFor(unsigned long nBits)
{
    if (nBits > UINT64_MAX - 7)
        ThrowMemoryAllocateError();
    return (nBits + 7) / 8;
}

// Writes complete groups only: 10 bits in groups of 4 give 2 digits, and the last 2 bits are left
// out. The table needs an entry for each value of a group.
template <class TText>
void EncodeGroups(CBitString const& bits, unsigned long nGroupBits, char const* szDigits, TText& text)
{
    unsigned long const nGroups = bits.GetLength() / nGroupBits;
    for (unsigned long i = 0; i < nGroups; ++i)
        text += static_cast<typename TText::value_type>(szDigits[bits.Get(i * nGroupBits, nGroupBits)]);
}

// The text classes differ in how one character is appended.
class CStdStringAppender {
public:
    using value_type = char;
    explicit CStdStringAppender(std::string& text) : m_text(text) {}
    CStdStringAppender& operator+=(char c)
    {
        m_text.push_back(c);
        return *this;
    }

private:
    std::string& m_text;
};

} // namespace

CBitString::CBitString(unsigned long nBits) : m_nBits(0)
{
    SetLength(nBits);
}

CBitString::CBitString(void const* pData, unsigned long nBits) : m_nBits(0)
{
    SetLength(nBits);
    // Whole bytes are copied, so the caller must supply (nBits + 7) / 8 readable bytes. With a
    // null pointer the bits stay zero.
    if (pData && m_bytes.size())
        std::memcpy(m_bytes.data(), pData, m_bytes.size());
}

void CBitString::SetLength(unsigned long nBits)
{
    unsigned long const nOldBytes = m_bytes.size();
    unsigned long const nBytes = ByteCountFor(nBits);
    // Growing must expose zero bits only. With 3 old bits the mask is the low byte of 0xFF00 >> 3,
    // which is 0xE0 and keeps just those three.
    if (nBits > m_nBits) {
        m_bytes.resize(nBytes);
        if (nBytes > nOldBytes)
            std::memset(m_bytes.data() + nOldBytes, 0, nBytes - nOldBytes);
        // The unused bits of the old last byte become bits of the string: clear them.
        if (m_nBits % 8 != 0)
            m_bytes[m_nBits / 8] &= static_cast<unsigned char>(0xFF00u >> (m_nBits % 8));
    } else {
        m_bytes.resize(nBytes);
    }
    m_nBits = nBits;
}

bool CBitString::Get(unsigned long nIndex) const noexcept
{
    // Bit 0 is the top bit of byte 0, so index 10 is mask 0x20 in byte 1.
    unsigned long const nByte = nIndex / 8;
    if (nByte >= m_bytes.size())
        return false;
    return (m_bytes[nByte] & (0x80u >> (nIndex % 8))) != 0;
}

void CBitString::Set(unsigned long nIndex, bool bValue) noexcept
{
    unsigned long const nByte = nIndex / 8;
    if (nByte >= m_bytes.size())
        return;
    unsigned char const nMask = static_cast<unsigned char>(0x80u >> (nIndex % 8));
    if (bValue)
        m_bytes[nByte] |= nMask;
    else
        m_bytes[nByte] &= static_cast<unsigned char>(~nMask);
}

// The first bit read becomes the highest of the result, and bits beyond the stored bytes count as
// 0. From the bytes AB CD, Get(4, 8) gives 0xBC.
uint64_t CBitString::Get(unsigned long nFirst, unsigned long nCount) const noexcept
{
    if (nCount > 64)
        nCount = 64;
    uint64_t nValue = 0;
    unsigned long nBit = nFirst;
    unsigned long nLeft = nCount;
    // Bit by bit up to a byte boundary, then whole bytes, then the rest.
    while (nLeft && nBit % 8 != 0) {
        nValue = (nValue << 1) | (Get(nBit) ? 1u : 0u);
        ++nBit;
        --nLeft;
    }
    while (nLeft >= 8) {
        unsigned long const nByte = nBit / 8;
        nValue = (nValue << 8) | (nByte < m_bytes.size() ? m_bytes[nByte] : 0u);
        nBit += 8;
        nLeft -= 8;
    }
    while (nLeft) {
        nValue = (nValue << 1) | (Get(nBit) ? 1u : 0u);
        ++nBit;
        --nLeft;
    }
    return nValue;
}

void CBitString::Set(unsigned long nFirst, unsigned long nCount, unsigned int nValue) noexcept
{
    if (nCount > 32)
        nCount = 32;
    // Takes the low nCount bits of nValue, highest first, matching the order in which Get reads
    // them.
    for (unsigned long i = 0; i < nCount; ++i)
        Set(nFirst + i, ((nValue >> (nCount - 1 - i)) & 1u) != 0);
}

void CBitString::EncodeHexBase2N(int nBitsPerDigit, CBasicString<char>& text) const
{
    // One to four bits per digit mean base 2, 4, 8 or 16; any other number appends nothing.
    if (nBitsPerDigit >= 1 && nBitsPerDigit <= 4)
        EncodeGroups(*this, static_cast<unsigned long>(nBitsPerDigit), s_szHexDigits, text);
}

void CBitString::EncodeHexBase2N(int nBitsPerDigit, std::string& text) const
{
    if (nBitsPerDigit >= 1 && nBitsPerDigit <= 4) {
        CStdStringAppender appender(text);
        EncodeGroups(*this, static_cast<unsigned long>(nBitsPerDigit), s_szHexDigits, appender);
    }
}

void CBitString::EncodeBase32(CBasicString<char>& text) const
{
    EncodeGroups(*this, 5, s_szBase32Digits, text);
}

void CBitString::EncodeBase32(CBasicString<unsigned short>& text) const
{
    EncodeGroups(*this, 5, s_szBase32Digits, text);
}

void CBitString::Append(unsigned long nCount, unsigned int nValue)
{
    unsigned long const nFirst = m_nBits;
    if (nFirst > UINT64_MAX - nCount)
        ThrowMemoryAllocateError();
    // The string must grow first, because Set ignores positions outside the stored bytes.
    SetLength(nFirst + nCount);
    Set(nFirst, nCount, nValue);
}

void CBitString::DecodeBase16(char const* szText)
{
    if (!szText)
        return;
    for (; *szText; ++szText) {
        unsigned char c = static_cast<unsigned char>(*szText);
        if (c >= 'a' && c <= 'z')
            c = static_cast<unsigned char>(c - 'a' + 'A');
        if (c >= '0' && c <= '9')
            Append(4, c - '0');
        else if (c >= 'A' && c <= 'F')
            Append(4, c - 'A' + 10);
        // Letters after F are no digits either: skipped like separators.
    }
}

void CBitString::DecodeBase32(unsigned short const* szText)
{
    if (!szText)
        return;
    for (; *szText; ++szText) {
        // A to Z stand for 0 to 25 and 2 to 7 for 26 to 31. "MY" appends 01100 and 11000, ten bits
        // in all; padding and separators are skipped.
        unsigned short const c = *szText;
        if (c >= 'A' && c <= 'Z')
            Append(5, c - 'A');
        else if (c >= 'a' && c <= 'z')
            Append(5, c - 'a');
        else if (c >= '2' && c <= '7')
            Append(5, c - '2' + 26);
    }
}

} // namespace RUV
