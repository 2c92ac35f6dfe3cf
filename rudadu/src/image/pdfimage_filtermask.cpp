// Mask and alpha filters: removing a soft mask's matte pre-blending, colour-key masks,
// channel selection, and the image-size filter that cuts or pads samples to the length
// the image's dictionary promises.
#include <rudadu/image/pdfimagefilter.h>

#include <rudadu/colour/pdfcolor.h>
#include <rudadu/syntax/pdfobject.h>

#include <duzuru/core/ruverror.h>

#include "pdfimage_filterutil.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace PDF {

using namespace ImageFilter;

namespace {

// Changes image samples on their way from a source stream to a consumer. Three of the filters use
// buffered input and return nothing unless OnIsValid accepts what their constructors worked out.
// The unmatte filter also reads a second stream, the soft mask, in step with the colour data, so
// both have to be reset together. The size filter reads its source directly, tracks its own
// position against a fixed length, and switches to a fill byte once the source gives nothing more.
constexpr TPDFErrorCode kErrSampleLength = 0x80410218;

int ComponentsOf(PDF::CColorSpace const* pColorSpace)
{
    if (!pColorSpace)
        return 0;
    return static_cast<DOC::CColorSpace const*>(pColorSpace)->GetComponentsPerPixel();
}

} // namespace

// --- unmatte ---------------------------------------------------------------------------------

CUnmatteFilter::CUnmatteFilter(RUV::IBasicStream<unsigned char>* pSource, CUnmatteParameters const* pParameters)
    : CBufferedDecodeFilter(pSource, nullptr)
{
    if (pParameters)
        m_parameters = *pParameters;
    m_nComponents = ComponentsOf(m_parameters.m_pColorSpace);
}

CUnmatteFilter::~CUnmatteFilter() = default;

bool CUnmatteFilter::OnIsValid() const
{
    // OnRead takes one mask byte per pixel and one matte value per component, hence the 8-bit mask
    // and the equal counts.
    return m_parameters.m_pColorSpace && m_nComponents > 0 && m_parameters.m_nBitsPerComponent == 8 &&
           m_parameters.m_nWidth > 0 && m_parameters.m_nHeight >= 0 &&
           PackedRowBytes(int64_t(m_nComponents) * m_parameters.m_nWidth, 8) != 0 &&
           RUV::IsValidObject(m_parameters.m_pSMask.get()) && m_parameters.m_nSMaskBitsPerComponent == 8 &&
           m_parameters.m_matte.m_nCount == m_nComponents && CBufferedDecodeFilter::OnIsValid();
}

bool CUnmatteFilter::OnReset()
{
    // The mask goes back to its start along with the colour data; if only one of them did, alpha
    // would be paired with the wrong pixels.
    if (!RUV::IsObjectAddress(m_parameters.m_pSMask.get()) || !m_parameters.m_pSMask->Reset())
        return false;
    return CBufferedDecodeFilter::OnReset();
}

uint64_t CUnmatteFilter::OnGetPreferredBufferSize() const
{
    uint64_t const nRow = PackedRowBytes(int64_t(std::max(m_nComponents, 0)) * std::max(m_parameters.m_nWidth, 0),
                                         std::max(m_parameters.m_nBitsPerComponent, 1));
    return PreferredRows(nRow, m_parameters.m_nHeight);
}

uint64_t CUnmatteFilter::OnRead(unsigned char* pBuffer, uint64_t nCount)
{
    if (!pBuffer || m_bEnd || !OnIsValid())
        return 0;
    // The matte on the 8-bit scale of each component's range.
    int aMatte[DOC::CColor::c_nMaxComponents];
    RUV::CSlice<double const> const range = static_cast<DOC::CColorSpace*>(m_parameters.m_pColorSpace)->GetRange();
    for (int i = 0; i < m_nComponents; ++i) {
        // Components for which the colour space gives no range use 0 to 1.
        double dMin = 0.0;
        double dMax = 1.0;
        if (range.size() >= static_cast<uint64_t>(2 * i + 2)) {
            dMin = range.data()[2 * i];
            dMax = range.data()[2 * i + 1];
        }
        // A matte of 0.5 on 0 to 1, or of 0 on -100 to 100, gives 127.5 and is cut to 127. With an
        // empty range 0 / 0 is NaN, which has no int value and becomes 0, while an infinity is
        // caught by the clamp.
        double const d = (m_parameters.m_matte.m_aComponents[i] - dMin) / (dMax - dMin) * 255.0;
        // A degenerate range or a matte outside it is held to the byte scale.
        aMatte[i] = std::isnan(d) ? 0 : static_cast<int>(std::trunc(std::clamp(d, -255.0, 510.0)));
    }
    RUV::CBufferedInputStream* const pInput = GetInput();
    RUV::CBufferedInputStream* const pMask = m_parameters.m_pSMask.get();
    uint64_t const nRow = uint64_t(m_nComponents) * uint64_t(m_parameters.m_nWidth);
    uint64_t nDone = 0;
    while (nCount - nDone >= nRow && !m_bEnd) {
        for (int32_t x = 0; x < m_parameters.m_nWidth && !m_bEnd; ++x) {
            // One alpha byte serves all components of a pixel, so it is read outside the component
            // loop.
            int const a = pMask->GetByte();
            if (a < 0) {
                m_bEnd = true;
                break;
            }
            for (int i = 0; i < m_nComponents; ++i) {
                // The colour byte is read even when alpha is 0; skipping it would shift all later
                // samples.
                int const v = pInput->GetByte();
                if (v < 0) {
                    m_bEnd = true;
                    break;
                }
                // Undoes the blend v = m + (c - m) * a / 255. With m = 0, v = 100 and a = 128 the
                // result is 25500 / 128 = 199. At alpha 0 the colour can't be recovered and the
                // division is impossible, so 255 is written.
                int const m = aMatte[i];
                pBuffer[nDone++] = a == 0 ? 255 : static_cast<unsigned char>(std::clamp(m + (v - m) * 255 / a, 0, 255));
            }
        }
    }
    m_nPosition += static_cast<int64_t>(nDone);
    return nDone;
}

// --- colour key -----------------------------------------------------------------------------

CColorKeyFilter::CColorKeyFilter(RUV::IBasicStream<unsigned char>* pSource, PDF::CObjectPtr const& pMask,
                                 int32_t nWidth, int32_t nBitsPerComponent, PDF::CColorSpace* pColorSpace)
    : CBufferedDecodeFilter(pSource, nullptr), m_nWidth(nWidth), m_nBitsPerComponent(nBitsPerComponent),
      m_nComponents(ComponentsOf(pColorSpace))
{
    m_nInRowBytes = PackedRowBytes(int64_t(m_nComponents) * m_nWidth, m_nBitsPerComponent);
    m_nOutRowBytes = m_nWidth > 0 ? static_cast<uint64_t>(m_nWidth) : 0;
    CObjectPtr mask = pMask;
    int const nSize = mask->GetSize();
    // Lower and upper limits alternate, so 6 numbers make 3 pairs. An odd last number is ignored,
    // as are pairs after the 32nd.
    for (int i = 0; 2 * i + 1 < nSize && i < 32; ++i) {
        m_aLower[i] = mask->GetAt(2 * i)->GetIntegerValue();
        m_aUpper[i] = mask->GetAt(2 * i + 1)->GetIntegerValue();
    }
    // When the row size is zero m_row stays empty, and OnIsValid keeps OnRead from using it.
    if (m_nInRowBytes != 0)
        m_row.resize(m_nInRowBytes + kRowSlack);
}

CColorKeyFilter::~CColorKeyFilter() = default;

bool CColorKeyFilter::OnIsValid() const
{
    // Rows need a known width and depth, and every component its pair of limits.
    return m_nInRowBytes != 0 && m_nComponents > 0 && m_nComponents <= 32 && m_nOutRowBytes <= kMaxRowBytes &&
           CBufferedDecodeFilter::OnIsValid();
}

// Writes one byte per pixel, 255 where every component lies within its limits, both ends included,
// and 0 elsewhere. A request smaller than a row returns 0 without ending the stream.
uint64_t CColorKeyFilter::OnRead(unsigned char* pBuffer, uint64_t nCount)
{
    if (!pBuffer || m_bEnd || !OnIsValid() || nCount < m_nOutRowBytes)
        return 0;
    RUV::CBufferedInputStream* const pInput = GetInput();
    unsigned char* const pRow = m_row.data();
    uint64_t nDone = 0;
    while (nCount - nDone >= m_nOutRowBytes) {
        if (pInput->Read(pRow, m_nInRowBytes) != m_nInRowBytes) {
            m_bEnd = true;
            break;
        }
        // Numbers the samples through the whole row: with 3 components, pixel 2 starts at sample
        // 6. The component loop therefore runs to its end even after a miss, or i would fall
        // behind.
        uint64_t i = 0;
        for (int32_t x = 0; x < m_nWidth; ++x) {
            bool bInside = true;
            for (int c = 0; c < m_nComponents; ++c, ++i) {
                // Limits are compared with the unscaled sample, so at 4 bits they lie on a scale
                // of 0 to 15.
                int32_t const v = static_cast<int32_t>(SampleAt(pRow, i, m_nBitsPerComponent));
                bInside = bInside && m_aLower[c] <= v && v <= m_aUpper[c];
            }
            pBuffer[nDone++] = bInside ? 255 : 0;
        }
    }
    m_nPosition += static_cast<int64_t>(nDone);
    return nDone;
}

// --- channel -----------------------------------------------------------------------------------

CChannelFilter::CChannelFilter(RUV::IBasicStream<unsigned char>* pSource, unsigned char const* pSelection,
                               uint64_t nSelection)
    : CBufferedDecodeFilter(pSource, nullptr)
{
    // A selection of 1, 1, 1, 0 makes groups of 4 input bytes that shrink to 3. The selection is
    // copied, so the caller's array need not outlive the constructor.
    if (pSelection && nSelection > 0 && nSelection <= kMaxRowBytes) {
        m_selection.resize(nSelection);
        std::memcpy(m_selection.data(), pSelection, nSelection);
        m_nGroup = nSelection;
        for (uint64_t i = 0; i < nSelection; ++i)
            m_nKept += pSelection[i] != 0 ? 1 : 0;
    }
}

CChannelFilter::~CChannelFilter() = default;

bool CChannelFilter::OnIsValid() const
{
    // A selection of no bytes, or that keeps none, has no length and no output.
    return m_nGroup > 0 && m_nKept > 0 && CBufferedDecodeFilter::OnIsValid();
}

int64_t CChannelFilter::OnGetLength() const
{
    if (m_nGroup == 0 || m_nKept == 0)
        return 0;
    int64_t const nLength = RUV::IsObjectAddress(m_pSource.get()) ? m_pSource->GetLength() : -1;
    // Zero and negative lengths are passed on as the source gave them.
    if (nLength < 1)
        return nLength;
    // Dividing first counts whole groups only: 402 bytes with 3 of 4 kept give 100 * 3 = 300.
    return static_cast<int64_t>((static_cast<uint64_t>(nLength) / m_nGroup) * m_nKept);
}

bool CChannelFilter::OnSkip(uint64_t nCount)
{
    if (m_nGroup == 0 || m_nKept == 0 || !GetInput())
        return false;
    // This value is a marker, not a count, so it must be caught before the division below.
    if (nCount == kSkipToEnd) {
        m_bEnd = true;
        return GetInput()->Skip(kSkipToEnd);
    }
    // Moves by whole groups, so that OnRead starts on the first byte of a group. Skipping 10 with
    // 3 of 4 kept moves 12 source bytes and 9 output bytes.
    uint64_t const nGroups = nCount / m_nKept;
    if (!GetInput()->Skip(nGroups * m_nGroup))
        return false;
    m_nPosition += static_cast<int64_t>(nGroups * m_nKept);
    return true;
}

bool CChannelFilter::OnSeek(int64_t nPosition)
{
    if (m_nGroup == 0 || m_nKept == 0 || !GetInput())
        return false;
    if (nPosition < 0) {
        // A negative position skips by that amount read as a count: -1 to the end.
        m_bEnd = true;
        return GetInput()->Skip(static_cast<uint64_t>(nPosition));
    }
    // Rounds down as OnSkip does: with 3 of 4 kept, position 10 lands on 9, at source byte 12. If
    // the source can't seek there, the end flag and the position stay as they were.
    uint64_t const nGroups = static_cast<uint64_t>(nPosition) / m_nKept;
    if (!GetInput()->Seek(static_cast<int64_t>(nGroups * m_nGroup)))
        return false;
    m_bEnd = false;
    m_nPosition = static_cast<int64_t>(nGroups * m_nKept);
    return true;
}

uint64_t CChannelFilter::OnGetPreferredBufferSize() const
{
    if (m_nGroup == 0 || m_nKept == 0)
        return 1;
    uint64_t const nSource = RUV::IsObjectAddress(m_pSource.get()) ? m_pSource->GetPreferredBufferSize() : 1;
    // At least one group's worth, so that a consumer's read always has room.
    return std::max<uint64_t>(nSource / m_nGroup * m_nKept, m_nKept);
}

uint64_t CChannelFilter::OnRead(unsigned char* pBuffer, uint64_t nCount)
{
    if (!pBuffer || m_bEnd || !OnIsValid())
        return 0;
    RUV::CBufferedInputStream* const pInput = GetInput();
    unsigned char const* const pSelection = m_selection.data();
    uint64_t nDone = 0;
    // A group adds at most m_nKept bytes, so this test leaves enough room for the inner loop.
    while (nCount - nDone >= m_nKept && !m_bEnd) {
        for (uint64_t i = 0; i < m_nGroup; ++i) {
            int const b = pInput->GetByte();
            if (b < 0) {
                m_bEnd = true;
                break;
            }
            if (pSelection[i])
                pBuffer[nDone++] = static_cast<unsigned char>(b);
        }
    }
    m_nPosition += static_cast<int64_t>(nDone);
    return nDone;
}

// --- image size ------------------------------------------------------------------------------

CImageSizeFilter::CImageSizeFilter(RUV::IBasicStream<unsigned char>* pSource, RUV::IErrorContext* pErrorContext,
                                   uint64_t nLength, PDF::CColorSpace* pColorSpace)
    : CFilter(pSource, pErrorContext)
{
    // Positions are signed, so a larger length is cut to the int64_t maximum.
    m_nLength = static_cast<int64_t>(std::min<uint64_t>(nLength, std::numeric_limits<int64_t>::max()));
    if (!pColorSpace) {
        m_nFillByte = 0;
        return;
    }
    auto* pSpace = static_cast<DOC::CColorSpace*>(pColorSpace);
    // Chooses the byte that pads missing samples. CMYK gets 0, which is no ink, and so does an ICC
    // space whose alternate is CMYK; other ICC spaces get 255.
    switch (pSpace->GetType()) {
    case DOC::CColorSpace::eDeviceCMYK:
        m_nFillByte = 0;
        break;
    case DOC::CColorSpace::eICCBased: {
        DOC::CColorSpace const* pAlternate = pSpace->GetAlternate();
        m_nFillByte = pAlternate && pAlternate->GetType() == DOC::CColorSpace::eDeviceCMYK ? 0 : 255;
        break;
    }
    case DOC::CColorSpace::eIndexed: {
        // The highest palette index.
        DOC::CColorSpace const* pBase = pSpace->GetBase();
        // A lookup of 48 bytes over a 3-component base has 16 entries, so the fill byte is 15.
        // Without a base or one full entry it is 0.
        uint64_t const nLookup = pSpace->GetLookup().size();
        int const nBase = pBase ? pBase->GetComponentsPerPixel() : 0;
        m_nFillByte = nBase > 0 && nLookup >= static_cast<uint64_t>(nBase)
                          ? static_cast<int32_t>(std::min<uint64_t>(nLookup / static_cast<uint64_t>(nBase) - 1, 255))
                          : 0;
        break;
    }
    default:
        m_nFillByte = 255;
        break;
    }
}

CImageSizeFilter::~CImageSizeFilter() = default;

bool CImageSizeFilter::OnIsSeekable() const
{
    return RUV::IsObjectAddress(m_pSource.get()) && m_pSource->IsSeekable();
}

bool CImageSizeFilter::OnSkip(uint64_t nCount)
{
    if (nCount == kSkipToEnd) {
        m_nPosition = m_nLength;
        return RUV::IsObjectAddress(m_pSource.get()) && m_pSource->Skip(kSkipToEnd);
    }
    // The position is kept at or below m_nLength, so the difference can't wrap. With length 100
    // and position 90, skipping 20 stops at 100.
    uint64_t const nLeft = static_cast<uint64_t>(m_nLength - m_nPosition);
    m_nPosition += static_cast<int64_t>(std::min(nCount, nLeft));
    // Once padding has begun the source is used up, and moving the position is enough.
    if (m_bFill)
        return true;
    return RUV::IsObjectAddress(m_pSource.get()) && m_pSource->Skip(nCount);
}

bool CImageSizeFilter::OnReset()
{
    // m_bReported is left set, so a short source is reported once per filter even if the image is
    // read again.
    m_bFill = false;
    m_nPosition = 0;
    return RUV::IsObjectAddress(m_pSource.get()) && m_pSource->Reset();
}

int64_t CImageSizeFilter::OnTell() const
{
    return RUV::IsObjectAddress(m_pSource.get()) ? m_pSource->Tell() : 0;
}

bool CImageSizeFilter::OnSeek(int64_t nPosition)
{
    // Negative positions count back from the end: -1 is the end itself, -2 one byte before it.
    int64_t const nTarget =
        nPosition < 0 ? std::max<int64_t>(m_nLength + 1 + nPosition, 0) : std::min(nPosition, m_nLength);
    m_nPosition = nTarget;
    // Where the source holds data again, reads come from it; a short source is found
    // short again by the next read.
    m_bFill = false;
    return RUV::IsObjectAddress(m_pSource.get()) && m_pSource->Seek(nTarget);
}

// Returns all n bytes even when the source is short. With length 100 and 80 source bytes, a
// request for 200 returns 100, the last 20 of them padding, and the next request returns 0.
uint64_t CImageSizeFilter::OnRead(unsigned char* pBuffer, uint64_t nCount)
{
    if (!pBuffer || m_nPosition >= m_nLength)
        return 0;
    uint64_t const n = std::min(nCount, static_cast<uint64_t>(m_nLength - m_nPosition));
    if (n == 0)
        return 0;
    uint64_t nDone = 0;
    // The source may return less than asked, so reading goes on until n is reached; only a read of
    // zero bytes starts the padding.
    while (!m_bFill && nDone < n) {
        uint64_t const nRead =
            RUV::IsObjectAddress(m_pSource.get()) ? m_pSource->Read(pBuffer + nDone, n - nDone) : 0;
        if (nRead == 0) {
            // Without an error context the padding happens silently. The report carries the
            // expected length and the position where the data stopped.
            if (m_pErrorContext && !m_bReported) {
                m_bReported = true;
                RUV::IErrorContext::ReportError(
                    m_pErrorContext, new RUV::CError(kErrSampleLength, "l1", static_cast<long long>(m_nLength), "l2",
                                                     static_cast<long long>(m_nPosition + nDone)));
            }
            m_bFill = true;
            break;
        }
        nDone += nRead;
    }
    if (nDone < n)
        std::memset(pBuffer + nDone, m_nFillByte, n - nDone);
    m_nPosition += static_cast<int64_t>(n);
    return n;
}

uint64_t CImageSizeFilter::OnWrite(unsigned char const*, uint64_t)
{
    return 0;
}

} // namespace PDF
