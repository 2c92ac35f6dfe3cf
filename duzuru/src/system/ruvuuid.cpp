#include <duzuru/system/ruvuuid.h>

#include <duzuru/core/ruvbitstring.h>
#include <duzuru/system/ruvlibrary.h>

namespace RUV {

namespace {

constexpr unsigned long kUuidBits = 128;
constexpr uint64_t kUuidTextLength = 36;

// The hexadecimal digits with "-" after the 8th, 12th, 16th and 20th.
void SetCanonical(CBasicString<char>& text, CBitString const& bits)
{
    CBasicString<char> digits(static_cast<uint64_t>(32));
    bits.EncodeHexBase2N(4, digits);
    text.Clear();
    text.EnsureCapacity(kUuidTextLength);
    for (uint64_t i = 0; i < digits.size(); ++i) {
        if (i == 8 || i == 12 || i == 16 || i == 20)
            text += '-';
        text += digits[i];
    }
}

} // namespace

CUuid::CUuid() : CBasicString<char>(kUuidTextLength)
{
    CLibrary* pLibrary = CLibrary::GetInstance();
    CBitString bits(kUuidBits);
    unsigned char* pBytes = bits.GetData();
    for (int i = 0; i < 8; ++i) {
        unsigned int const nNumber = static_cast<unsigned int>(pLibrary->GetRandomNumber());
        pBytes[2 * i] = static_cast<unsigned char>(nNumber & 0xFFu);
        pBytes[2 * i + 1] = static_cast<unsigned char>((nNumber >> 8) & 0xFFu);
    }
    bits.Set(48, 4, 4);  // version 4: random
    bits.Set(64, 2, 2);  // binary 10: the variant of RFC 4122
    SetCanonical(*this, bits);
}

CUuid::CUuid(char const* szText) : CBasicString<char>(kUuidTextLength)
{
    CBitString bits;
    bits.DecodeBase16(szText);
    if (bits.GetLength() == kUuidBits)
        SetCanonical(*this, bits);
}

} // namespace RUV
