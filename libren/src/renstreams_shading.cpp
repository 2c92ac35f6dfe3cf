/*
 * Reads the packed vertex data of a shading: flags, points and colours cut from a buffered byte
 * stream by their bit widths. The constructor takes the widths and the Decode ranges from the
 * shading's dictionary, and OnIsValid tells whether they can be used. ReadFlag, ReadPoint and
 * ReadColor fetch raw integers through ReadInteger and, save for the flag, map them linearly onto
 * their ranges. They share the pending bits and m_bEnded, so values must be read in the order in
 * which the stream holds them.
 */
#include <libren/renstreams_shading.h>

#include <rudadu/colour/pdfcolor.h>
#include <rudadu/colour/pdffunction.h>

#include <algorithm>
#include <cmath>

namespace RENDOC {

namespace {

double Maximum(int nBits) noexcept
{
    // Wide counts stop here, since a shift by 64 or more below would be undefined. 12 bits give
    // 4095.
    if (nBits >= 32)
        return 4294967295.0;
    if (nBits <= 0)
        return 0.0;
    return static_cast<double>((uint64_t(1) << nBits) - 1);
}

bool IsWholeBytes(int nBits) noexcept
{
    return nBits == 8 || nBits == 16 || nBits == 24 || nBits == 32;
}

} // namespace

CShadingStream::CShadingStream(RUV::IBasicStream<unsigned char>* pData, PDF::CObjectPtr const& pShading,
                               PDF::CColorSpace const* pSpace, bool bFlags)
    : RUV::CBufferedInputStream(pData, true, 8192), m_bHasData(pData != nullptr)
{
    m_nBitsPerCoordinate = pShading->GetEntry("BitsPerCoordinate")->GetIntegerValue();
    m_nBitsPerComponent = pShading->GetEntry("BitsPerComponent")->GetIntegerValue();
    // Without flags the width is set to 8, the only one OnIsValid accepts.
    m_nBitsPerFlag = bFlags ? pShading->GetEntry("BitsPerFlag")->GetIntegerValue() : 8;
    m_nComponents = pSpace ? std::clamp(pSpace->GetComponentsPerPixel(), 0, PDF::CColor::c_nMaxComponents) : 0;

    PDF::CObjectPtr const pDecode = pShading->GetEntry("Decode");
    auto Number = [&](int i) { return pDecode->GetAt(i)->GetRealValue(); };
    m_dXMin = Number(0);
    m_dXMax = Number(1);
    m_dYMin = Number(2);
    m_dYMax = Number(3);
    RUV::CSlice<double const> range;
    if (pSpace)
        range = pSpace->GetRange();
    for (int i = 0; i < m_nComponents; ++i) {
        // Decode holds x and y first, then a pair per component: component 1 is read from entries
        // 6 and 7. Components from c_nDecodeRanges on take the space's own range, or 0 to 1 when
        // that is too short.
        if (i < c_nDecodeRanges) {
            m_adComponentMin[i] = Number(4 + 2 * i);
            m_adComponentMax[i] = Number(5 + 2 * i);
        } else if (range.size() >= uint64_t(2 * i + 2)) {
            m_adComponentMin[i] = range[2 * i];
            m_adComponentMax[i] = range[2 * i + 1];
        } else {
            m_adComponentMin[i] = 0.0;
            m_adComponentMax[i] = 1.0;
        }
    }
    m_dCoordinateMaximum = Maximum(m_nBitsPerCoordinate);
    m_dComponentMaximum = Maximum(m_nBitsPerComponent);
    PDF::CObjectPtr const pFunction = pShading->GetEntry("Function");
    if (RUV::IsObjectAddress(pFunction.get()))
        m_pFunction.reset(PDF::CFunction::Create(pFunction));
}

CShadingStream::~CShadingStream() = default;

bool CShadingStream::OnIsValid() const
{
    return m_nBitsPerFlag == 8 && m_nBitsPerCoordinate >= 8 && m_nBitsPerCoordinate <= 32 &&
           m_nBitsPerComponent > 0 && m_nBitsPerComponent <= 32 && m_nComponents > 0 && m_bHasData &&
           RUV::CBufferedInputStream::OnIsValid();
}

uint32_t CShadingStream::ReadInteger(int nBits)
{
    if (nBits <= 0 || nBits > 32) {
        m_bEnded = true;
        return c_nEnd;
    }
    if (IsWholeBytes(nBits)) {
        // A whole-byte read drops bits left over from an earlier one, so after a 12-bit value it
        // starts at the next byte.
        m_nBitBuffer = 0;
        m_nPending = 0;
        uint32_t nValue = 0;
        for (int i = 0; i < nBits / 8; ++i) {
            int const b = GetByte();
            if (b < 0) {
                m_bEnded = true;
                return c_nEnd;
            }
            nValue = (nValue << 8) | static_cast<uint32_t>(b);
        }
        return nValue;
    }
    // Bit by bit, most significant first, across bytes.
    uint64_t nValue = 0;
    int nNeed = nBits;
    while (nNeed > 0) {
        if (m_nPending == 0) {
            int const b = GetByte();
            if (b < 0) {
                m_bEnded = true;
                return c_nEnd;
            }
            // Pending bits sit at the top of the buffer. For 12 bits from the bytes AB CD, the
            // first pass takes AB and the second takes C, which gives ABC and leaves D for the
            // next read.
            m_nBitBuffer = static_cast<uint32_t>(b) << 24;
            m_nPending = 8;
        }
        int const nTake = std::min(nNeed, static_cast<int>(m_nPending));
        nValue = (nValue << nTake) | (m_nBitBuffer >> (32 - nTake));
        m_nBitBuffer = nTake >= 32 ? 0 : m_nBitBuffer << nTake;
        m_nPending -= nTake;
        nNeed -= nTake;
    }
    return static_cast<uint32_t>(nValue);
}

int32_t CShadingStream::ReadFlag()
{
    return static_cast<int32_t>(ReadInteger(m_nBitsPerFlag));
}

// With 8-bit coordinates, raw 0 gives the range's minimum and 255 its maximum. The point is
// written even when the data ends, so only the return value tells whether it holds.
int32_t CShadingStream::ReadPoint(RUV::CPoint& point)
{
    uint32_t const rx = ReadInteger(m_nBitsPerCoordinate);
    uint32_t const ry = ReadInteger(m_nBitsPerCoordinate);
    double const dMax = m_dCoordinateMaximum > 0 ? m_dCoordinateMaximum : 1.0;
    point.x = rx * (m_dXMax - m_dXMin) / dMax + m_dXMin;
    point.y = ry * (m_dYMax - m_dYMin) / dMax + m_dYMin;
    // The end of the data, not the value: a 32-bit coordinate of all ones is the largest one.
    return m_bEnded ? -1 : 0;
}

// Returns 0, or -1 when the data ends; the colour may then be partly filled.
int32_t CShadingStream::ReadColor(PDF::CColor& color)
{
    double const dMax = m_dComponentMaximum > 0 ? m_dComponentMaximum : 1.0;
    // With a function the stream holds one parameter per colour. It is handed on as the single
    // component when m_bParametric is set, and otherwise run through the function to give
    // m_nComponents values.
    if (m_pFunction) {
        uint32_t const n = ReadInteger(m_nBitsPerComponent);
        if (m_bEnded)
            return -1;
        double aIn[PDF::CFunction::c_nMaxPairs] = {n * (m_adComponentMax[0] - m_adComponentMin[0]) / dMax +
                                                   m_adComponentMin[0]};
        if (m_bParametric) {
            color.m_nCount = 1;
            color.m_aComponents[0] = aIn[0];
            return 0;
        }
        double aOut[PDF::CFunction::c_nMaxPairs] = {};
        m_pFunction->DoFunction(aIn, aOut);
        color.m_nCount = m_nComponents;
        for (int i = 0; i < m_nComponents; ++i)
            color.m_aComponents[i] = aOut[i];
        return 0;
    }
    color.m_nCount = m_nComponents;
    for (int i = 0; i < m_nComponents; ++i) {
        uint32_t const n = ReadInteger(m_nBitsPerComponent);
        if (m_bEnded)
            return -1;
        color.m_aComponents[i] = n * (m_adComponentMax[i] - m_adComponentMin[i]) / dMax + m_adComponentMin[i];
    }
    return 0;
}

} // namespace RENDOC
