// CRC-32 through zlib.
#include <duzuru/core/ruvhash.h>

#include <zlib.h>

namespace RUV {

CHashCRC32::CHashCRC32() : m_nValue(static_cast<unsigned int>(crc32(0L, Z_NULL, 0))) {}

int CHashCRC32::GetHashSize() const
{
    return 4;
}

void CHashCRC32::BeginHash()
{
    m_nValue = static_cast<unsigned int>(crc32(0L, Z_NULL, 0));
}

void CHashCRC32::ContinueHash(void const* pData, unsigned long nLength)
{
    // crc32_z takes a size_t length, so inputs of 4 GiB and more are not truncated.
    if (pData && nLength > 0)
        m_nValue = static_cast<unsigned int>(crc32_z(m_nValue, static_cast<Bytef const*>(pData), nLength));
}

void CHashCRC32::EndHash(unsigned char* pOutput)
{
    if (!pOutput)
        return;
    for (int i = 0; i < 4; ++i)
        pOutput[i] = static_cast<unsigned char>(m_nValue >> (8 * i));
}

} // namespace RUV
