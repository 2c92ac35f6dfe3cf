/*
 * Turns codec results into error objects: codec numbers are mapped to library error codes, and
 * message text travels with the object. CDCTError keeps its text in a fixed array and CJBIG2Error
 * keeps it in a property, while CJPXError derives both an error and a warning code from one
 * result. Each Clone returns a new object made by the copy constructor.
 */
#include <duzuru/filters/ruvcodecerrors.h>

#include <duzuru/core/ruvcrtl.h>

#include <cstdint>
#include <cstring>

namespace RUV {

namespace {

void CopyMessage(char (&szTarget)[CDCTError::kMessageSize], char const* szSource) noexcept
{
    szTarget[0] = 0;
    if (!szSource)
        return;
    // The bound leaves one place for the terminator, so a longer text is cut.
    std::size_t const nLength = strnlen(szSource, CDCTError::kMessageSize - 1);
    std::memcpy(szTarget, szSource, nLength);
    szTarget[nLength] = 0;
}

} // namespace

CDCTError::CDCTError(TPDFErrorCode code, char const* szMessage) noexcept : CError(code)
{
    CopyMessage(m_szMessage, szMessage);
}

CDCTError::CDCTError(CDCTError const& other) noexcept : CError(other)
{
    std::memcpy(m_szMessage, other.m_szMessage, kMessageSize);
}

TPDFErrorCode CDCTError::GetErrorCode(int nMessageCode) noexcept
{
    switch (nMessageCode) {
    case 0x76:
    case 0x77:
    case 0x79:
    case 0x7D:
        return 0x03428900u | static_cast<TPDFErrorCode>(nMessageCode);
    default:
        // The mask keeps the low 15 bits: 5 gives 0x8A040005 and -1 gives 0x8A047FFF.
        return 0x8A040000u + (static_cast<TPDFErrorCode>(nMessageCode) & 0x7FFFu);
    }
}

CDCTError* CDCTError::Create(int nMessageCode, char const* szMessage)
{
    return new CDCTError(GetErrorCode(nMessageCode), szMessage);
}

unsigned long CDCTError::FormatMessage(unsigned short* pBuffer, unsigned long nSize)
{
    if (m_szMessage[0] == 0)
        return CError::FormatMessage(pBuffer, nSize);
    return ruv_a2w(pBuffer, nSize, m_szMessage);
}

CDCTError* CDCTError::Clone() const
{
    return new CDCTError(*this);
}

CJBIG2Error::CJBIG2Error(TPDFErrorCode code, char const* szMessage) : CError(code)
{
    if (szMessage)
        m_properties.Add("msg", szMessage);
}

CJBIG2Error* CJBIG2Error::Clone() const
{
    return new CJBIG2Error(*this);
}

TPDFErrorCode CJPXError::GetErrorCode(long nResult) noexcept
{
    // Only the low byte counts, read as signed: 0xFF becomes -1 and gives 0x8A057FFF, while 0x105
    // gives 0x8A050005.
    auto const nLowByte = static_cast<int8_t>(static_cast<uint8_t>(static_cast<unsigned long>(nResult) & 0xFFu));
    return 0x8A050000u | (static_cast<TPDFErrorCode>(static_cast<int32_t>(nLowByte)) & 0x7FFFu);
}

TPDFErrorCode CJPXError::GetWarningCode(long nResult) noexcept
{
    // Bit 15 is free because GetErrorCode masks it out: 0x8A050005 becomes 0x0A058005.
    return (GetErrorCode(nResult) & 0x7FFFFFFFu) | 0x00008000u;
}

CJPXError* CJPXError::Clone() const
{
    return new CJPXError(*this);
}

} // namespace RUV
