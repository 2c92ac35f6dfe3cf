/*
 * Rewrites unpacked image samples so that reading them with each component's default range gives
 * the values that the image's own decode pairs call for. The constructor checks the layout and,
 * for depths up to 8 bits, tabulates Map for each component and sample value; 16-bit samples go
 * through Map one by one. Reads pull one row at a time from the source, remap it in place and
 * deliver it in pieces of the size the caller wants.
 */
#include "pdfimage_decode.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace PDF {

CDecodeArrayFilter::CDecodeArrayFilter(RUV::IBasicStream<unsigned char>* pSource, SLayout const& layout)
    : RUV::CDecodeFilter(pSource, nullptr), m_layout(layout)
{
    int32_t const b = layout.nBits;
    // An unsupported layout leaves m_bValid false; OnIsValid then reports it and OnRead delivers
    // nothing.
    if ((b != 1 && b != 2 && b != 4 && b != 8 && b != 16) || layout.nWidth < 0 || layout.nComponents < 1 ||
        layout.nComponents > c_nMaxComponents)
        return;
    m_nSamplesPerRow = static_cast<uint64_t>(layout.nWidth) * static_cast<uint64_t>(layout.nComponents);
    // Rows end on a byte boundary: 3 pixels of 3 components at 4 bits are 36 bits, stored in 5
    // bytes.
    m_nRowSize = (m_nSamplesPerRow * static_cast<uint64_t>(b) + 7) / 8;
    if (m_nRowSize == 0 || m_nRowSize > c_nMaxRow)
        return;
    m_row.resize(m_nRowSize);
    if (b <= 8) {
        uint32_t const nValues = 1u << b;
        // One block of nValues entries per component: at 8 bits, value 5 of component 2 sits at 2
        // * 256 + 5 = 517.
        m_table.resize(static_cast<size_t>(nValues) * static_cast<size_t>(layout.nComponents));
        for (int c = 0; c < layout.nComponents; ++c)
            for (uint32_t v = 0; v < nValues; ++v)
                m_table[static_cast<size_t>(c) * nValues + v] = static_cast<uint8_t>(Map(c, v));
    }
    m_bValid = true;
}

CDecodeArrayFilter::~CDecodeArrayFilter() = default;

bool CDecodeArrayFilter::OnIsValid() const
{
    return m_bValid && RUV::CDecodeFilter::OnIsValid();
}

bool CDecodeArrayFilter::OnReset()
{
    // Equal counters mean an empty row buffer, so bytes left from before the reset are not
    // delivered.
    m_nRowFilled = 0;
    m_nRowPos = 0;
    return RUV::CDecodeFilter::OnReset();
}

// The decoded value Dmin + v (Dmax - Dmin) / maxval, expressed again as a sample of the
// component's default range, rounded and held to the sample's values.
uint16_t CDecodeArrayFilter::Map(int nComponent, uint32_t nValue) const
{
    // With 8 bits, pairs 1 0 and defaults 0 1, sample 100 decodes to 1 - 100/255 and comes back as
    // 155, an inversion.
    double const dMax = static_cast<double>((1u << m_layout.nBits) - 1);
    double const dLow = m_layout.aPairs[2 * nComponent];
    double const dHigh = m_layout.aPairs[2 * nComponent + 1];
    double const dDefaultLow = m_layout.aDefaults[2 * nComponent];
    double const dDefaultHigh = m_layout.aDefaults[2 * nComponent + 1];
    double const y = dLow + static_cast<double>(nValue) * (dHigh - dLow) / dMax;
    double const dSpan = dDefaultHigh - dDefaultLow;
    double s = dSpan != 0.0 ? (y - dDefaultLow) / dSpan * dMax : 0.0;
    // Written as a negated test so that a NaN also ends up as 0.
    if (!(s >= 0.0))
        s = 0.0;
    s = std::min(std::floor(s + 0.5), dMax);
    return static_cast<uint16_t>(s);
}

// nBytes may be less than a row at the end of the data; only samples that are completely present
// are mapped.
void CDecodeArrayFilter::Transform(uint64_t nBytes)
{
    int32_t const b = m_layout.nBits;
    uint32_t const n = static_cast<uint32_t>(m_layout.nComponents);
    unsigned char* const p = m_row.data();
    if (b == 16) {
        uint64_t const nSamples = std::min<uint64_t>(nBytes / 2, m_nSamplesPerRow);
        for (uint64_t s = 0; s < nSamples; ++s) {
            // 16-bit samples are stored high byte first.
            uint32_t const v = (static_cast<uint32_t>(p[2 * s]) << 8) | p[2 * s + 1];
            uint16_t const r = Map(static_cast<int>(s % n), v);
            p[2 * s] = static_cast<unsigned char>(r >> 8);
            p[2 * s + 1] = static_cast<unsigned char>(r);
        }
        return;
    }
    uint32_t const nValues = 1u << b;
    if (b == 8) {
        uint64_t const nSamples = std::min<uint64_t>(nBytes, m_nSamplesPerRow);
        uint32_t c = 0;
        for (uint64_t s = 0; s < nSamples; ++s) {
            p[s] = m_table[c * nValues + p[s]];
            if (++c == n)
                c = 0;
        }
        return;
    }
    // Capping at the samples of a row leaves the padding bits as they were.
    uint64_t const nSamples = std::min<uint64_t>(nBytes * 8 / static_cast<uint64_t>(b), m_nSamplesPerRow);
    uint32_t const nMask = nValues - 1;
    uint32_t c = 0;
    for (uint64_t s = 0; s < nSamples; ++s) {
        uint64_t const nBit = s * static_cast<uint64_t>(b);
        unsigned char& byte = p[nBit >> 3];
        // Samples fill a byte from the high end: at 2 bits, sample 1 starts at bit 2 and is
        // shifted by 8 - 2 - 2 = 4.
        int const nShift = 8 - b - static_cast<int>(nBit & 7);
        uint32_t const v = (byte >> nShift) & nMask;
        uint32_t const r = m_table[c * nValues + v];
        byte = static_cast<unsigned char>((byte & ~(nMask << nShift)) | (r << nShift));
        if (++c == n)
            c = 0;
    }
}

uint64_t CDecodeArrayFilter::OnRead(unsigned char* pBuffer, uint64_t nCount)
{
    if (!m_bValid || !pBuffer || nCount == 0)
        return 0;
    uint64_t nDelivered = 0;
    while (nDelivered < nCount) {
        if (m_nRowPos == m_nRowFilled) {
            if (m_bEnd)
                break;
            uint64_t nGot = 0;
            // The source may return less than asked, so reading goes on until the row is full;
            // zero or an impossible count ends it.
            while (nGot < m_nRowSize) {
                uint64_t const nRead = m_pSource->Read(m_row.data() + nGot, m_nRowSize - nGot);
                if (nRead == 0 || nRead > m_nRowSize - nGot)
                    break;
                nGot += nRead;
            }
            // A short row is the last one, but its bytes are still mapped and delivered.
            if (nGot < m_nRowSize)
                m_bEnd = true;
            if (nGot == 0)
                break;
            Transform(nGot);
            m_nRowFilled = nGot;
            m_nRowPos = 0;
        }
        uint64_t const n = std::min(m_nRowFilled - m_nRowPos, nCount - nDelivered);
        std::memcpy(pBuffer + nDelivered, m_row.data() + m_nRowPos, n);
        m_nRowPos += n;
        nDelivered += n;
    }
    m_nPosition += static_cast<int64_t>(nDelivered);
    return nDelivered;
}

} // namespace PDF
