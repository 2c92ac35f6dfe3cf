/*
 * Applies the Type 1 cipher to streams. The reading filter decrypts what it takes from its source
 * and drops the lead bytes, and the writing filter encrypts its buffer just before passing it on.
 * Both carry the key state from call to call, so bytes must pass once and in order.
 */
#include <rudadu/fontfile/pfbfilter.h>

#include <algorithm>

namespace PFB {

CPFBDecryptFilter::CPFBDecryptFilter(RUV::IBasicStream<unsigned char>* pSource, uint16_t nKey, int32_t nSkip)
    : CDecodeFilter(pSource, nullptr), m_nKey(nKey), m_nState(nKey), m_nSkip(std::max(nSkip, 0))
{
}

CPFBDecryptFilter::~CPFBDecryptFilter() = default;

int64_t CPFBDecryptFilter::OnGetLength() const
{
    if (!RUV::IsObjectAddress(m_pSource.get()))
        return 0;
    int64_t const n = m_pSource->GetLength();
    if (n < 0)
        return -1;
    return std::max<int64_t>(0, n - m_nSkip);
}

// Back to the starting key, with the lead bytes to be consumed again by the next read.
bool CPFBDecryptFilter::OnReset()
{
    m_nState = m_nKey;
    m_bLeadConsumed = false;
    return CDecodeFilter::OnReset();
}

uint64_t CPFBDecryptFilter::OnRead(unsigned char* pBuffer, uint64_t nCount)
{
    if (!pBuffer || nCount == 0)
        return 0;
    // The lead bytes are decrypted rather than skipped, because they advance the key state that
    // the first real byte depends on.
    if (!m_bLeadConsumed) {
        m_bLeadConsumed = true;
        unsigned char lead[64];
        for (int32_t nLeft = m_nSkip; nLeft > 0;) {
            uint64_t const n = m_pSource->Read(lead, std::min<uint64_t>(sizeof lead, static_cast<uint64_t>(nLeft)));
            if (n == 0)
                break;
            Decrypt(m_nState, lead, n);
            nLeft -= static_cast<int32_t>(n);
        }
        m_nPosition = 0;
    }
    uint64_t const n = m_bEnd ? 0 : m_pSource->Read(pBuffer, nCount);
    if (n == 0) {
        m_bEnd = true;
        return 0;
    }
    Decrypt(m_nState, pBuffer, n);
    m_nPosition += static_cast<int64_t>(n);
    return n;
}

CPFBEncryptFilter::CPFBEncryptFilter(RUV::IBasicStream<unsigned char>* pTarget, uint16_t nKey, int32_t nLead)
    : CBufferedOutputStream(pTarget, false), m_nState(nKey)
{
    for (int32_t i = 0; i < nLead; ++i)
        WriteChar(kLeadByte);
}

CPFBEncryptFilter::~CPFBEncryptFilter()
{
    // The base destructor writes without encrypting: encrypt what is left first.
    try {
        OnFlush();
    } catch (...) {
    }
}

bool CPFBEncryptFilter::OnFlush()
{
    RaiseHighWater();
    // m_nEncrypted marks the part of the buffer already encrypted. If FlushBuffer fails, a later
    // flush starts from there and does not encrypt those bytes twice.
    if (m_nHighWater > m_nEncrypted) {
        Encrypt(m_nState, m_pBuffer + m_nEncrypted, m_nHighWater - m_nEncrypted);
        m_nEncrypted = m_nHighWater;
    }
    if (!FlushBuffer())
        return false;
    m_nEncrypted = 0;
    return true;
}

} // namespace PFB
