// Colour conversion filters: rows of any colour space to RGB, gray, CMYK or 8 bits per
// component, Indexed samples to their base space, and 8-bit gray to 1 bit per pixel.
#include <rudadu/image/pdfimagefilter.h>

#include <rudadu/colour/pdfcolor.h>

#include <duzuru/core/ruvlog.h>

#include "pdfimage_filterutil.h"

#include <algorithm>
#include <cstring>

namespace PDF {

using namespace ImageFilter;

namespace {

// Turns the samples of a source stream into another pixel format while a consumer reads. The
// constructors copy the parameters and work out sizes; OnIsValid then decides whether OnRead
// produces anything, so bad parameters show up as reads of zero bytes. CConvertRowFilter::OnRead
// unpacks a row and passes it to the virtual ConvertRow, which the RGB, gray and CMYK classes
// implement through the colour space; the other filters do their work in their own OnRead. The
// bitonal filter keeps rows and counters between calls, so its rows have to be produced in order
// from a reset.
CColorConversionParameters CopyParameters(CColorConversionParameters const* pParameters)
{
    return pParameters ? *pParameters : CColorConversionParameters();
}

// A null space counts as zero components, which the constructors store and OnIsValid then refuses.
int ComponentsOf(PDF::CColorSpace const* pColorSpace)
{
    if (!pColorSpace)
        return 0;
    return static_cast<DOC::CColorSpace const*>(pColorSpace)->GetComponentsPerPixel();
}

bool IsIndexed(PDF::CColorSpace const* pColorSpace)
{
    return pColorSpace && static_cast<DOC::CColorSpace const*>(pColorSpace)->GetType() == DOC::CColorSpace::eIndexed;
}

// Unpacks nSamples samples of a packed row (with slack) into bytes, scaled through the
// table or unscaled when it is null.
void Unpack(unsigned char const* pPacked, unsigned char* pOut, uint64_t nSamples, int nBits,
            unsigned char const* pScale)
{
    // The index counts samples across the whole row. Callers come here with depths below 8, so a
    // value is at most 127 and fits the 256-entry table.
    for (uint64_t i = 0; i < nSamples; ++i) {
        uint32_t const v = SampleAt(pPacked, i, nBits);
        pOut[i] = pScale ? pScale[v] : static_cast<unsigned char>(v);
    }
}

} // namespace

// --- RGB, gray, CMYK ---------------------------------------------------------------------

CConvertRowFilter::CConvertRowFilter(RUV::IBasicStream<unsigned char>* pSource,
                                     CColorConversionParameters const* pParameters, int nOutComponents)
    : CBufferedDecodeFilter(pSource, nullptr), m_parameters(CopyParameters(pParameters)),
      m_nOutComponents(nOutComponents)
{
    m_nComponents = ComponentsOf(m_parameters.m_pColorSpace);
    // Depths above 8 are refused because the work row holds one byte per sample.
    if (m_parameters.m_pColorSpace && m_nComponents > 0 && m_parameters.m_nWidth > 0 &&
        m_parameters.m_nBitsPerComponent > 0 && m_parameters.m_nBitsPerComponent <= 8) {
        // Both row sizes are tested because either can fail alone: one component widened to CMYK
        // gives an output row four times the input. A zero size leaves m_pWork null, which
        // OnIsValid takes as bad parameters.
        uint64_t const nWork = PackedRowBytes(int64_t(m_nComponents) * m_parameters.m_nWidth, 8);
        uint64_t const nOut = PackedRowBytes(int64_t(m_nOutComponents) * m_parameters.m_nWidth, 8);
        // The work buffer also holds the packed source row behind the unpacked samples.
        if (nWork != 0 && nOut != 0)
            m_pWork = new unsigned char[2 * nWork + kRowSlack]();
    }
}

CConvertRowFilter::~CConvertRowFilter()
{
    delete[] m_pWork;
}

bool CConvertRowFilter::OnIsValid() const
{
    return m_pWork && m_parameters.m_nHeight >= 0 && CBufferedDecodeFilter::OnIsValid();
}

uint64_t CConvertRowFilter::OnGetPreferredBufferSize() const
{
    // A negative width would turn into a huge number in the unsigned cast, so it is raised to zero
    // first.
    return PreferredRows(uint64_t(m_nOutComponents) * uint64_t(std::max(m_parameters.m_nWidth, 0)),
                         m_parameters.m_nHeight);
}

// Delivers whole rows only: with rows of 30 bytes a request for 100 returns 90, and a request for
// 20 returns 0 without marking the end. A source row that comes up short is dropped and ends the
// stream.
uint64_t CConvertRowFilter::OnRead(unsigned char* pBuffer, uint64_t nCount)
{
    if (!pBuffer || m_bEnd || !OnIsValid())
        return 0;
    RUV::CBufferedInputStream* const pInput = GetInput();
    int const nBits = m_parameters.m_nBitsPerComponent;
    uint64_t const nWidth = static_cast<uint64_t>(m_parameters.m_nWidth);
    uint64_t const nRow = uint64_t(m_nOutComponents) * nWidth;
    bool const bIndexed = IsIndexed(m_parameters.m_pColorSpace);
    // An Indexed row carries one index per pixel, other spaces one sample per component.
    uint64_t const nSamples = bIndexed ? nWidth : uint64_t(m_nComponents) * nWidth;
    uint64_t const nWork = uint64_t(m_nComponents) * nWidth;
    unsigned char aScale[256];
    if (nBits < 8)
        MakeScaleTable(nBits, aScale);
    uint64_t nDone = 0;
    while (nCount - nDone >= nRow) {
        if (nBits == 8) {
            if (pInput->Read(m_pWork, nWork) != nWork) {
                m_bEnd = true;
                break;
            }
        } else {
            // The packed row goes behind the first nWork bytes, so Unpack does not overwrite input
            // it has yet to read. With 4 components, width 10 and 4 bits, 20 packed bytes land at
            // offset 40 and unpack to bytes 0 to 39.
            unsigned char* const pPacked = m_pWork + nWork;
            uint64_t const nPacked = PackedRowBytes(static_cast<int64_t>(nSamples), nBits);
            if (pInput->Read(pPacked, nPacked) != nPacked) {
                m_bEnd = true;
                break;
            }
            // Palette indices keep their values; colour samples are scaled to 8 bits.
            Unpack(pPacked, m_pWork, nSamples, nBits, bIndexed ? nullptr : aScale);
        }
        // A failed conversion ends the stream before nDone moves on, so a half-written row is not
        // counted.
        if (!ConvertRow(m_pWork, pBuffer + nDone)) {
            m_bEnd = true;
            break;
        }
        nDone += nRow;
    }
    m_nPosition += static_cast<int64_t>(nDone);
    return nDone;
}

CConvertToRGBFilter::CConvertToRGBFilter(RUV::IBasicStream<unsigned char>* pSource,
                                         CColorConversionParameters const* pParameters)
    : CConvertRowFilter(pSource, pParameters, 3)
{
}

CConvertToRGBFilter::~CConvertToRGBFilter() = default;

// Writes 3 bytes per pixel, the count given to the base constructor. The two must agree, because
// OnRead checks for room and advances by that count alone.
bool CConvertToRGBFilter::ConvertRow(unsigned char const* pSamples, unsigned char* pRow)
{
    return static_cast<DOC::CColorSpace*>(m_parameters.m_pColorSpace)
        ->ColorToRGB(pSamples, pRow, m_parameters.m_nWidth, DOC::CCMS::eFmtRGB8);
}

CConvertToGrayFilter::CConvertToGrayFilter(RUV::IBasicStream<unsigned char>* pSource,
                                           CColorConversionParameters const* pParameters)
    : CConvertRowFilter(pSource, pParameters, 1)
{
}

CConvertToGrayFilter::~CConvertToGrayFilter() = default;

bool CConvertToGrayFilter::ConvertRow(unsigned char const* pSamples, unsigned char* pRow)
{
    return static_cast<DOC::CColorSpace*>(m_parameters.m_pColorSpace)
        ->ColorToGray(pSamples, pRow, m_parameters.m_nWidth);
}

CConvertToCMYKFilter::CConvertToCMYKFilter(RUV::IBasicStream<unsigned char>* pSource,
                                           CColorConversionParameters const* pParameters)
    : CConvertRowFilter(pSource, pParameters, 4)
{
}

CConvertToCMYKFilter::~CConvertToCMYKFilter() = default;

bool CConvertToCMYKFilter::ConvertRow(unsigned char const* pSamples, unsigned char* pRow)
{
    return static_cast<DOC::CColorSpace*>(m_parameters.m_pColorSpace)
        ->ColorToCMYK(pSamples, pRow, m_parameters.m_nWidth);
}

// --- 8 bits per component ------------------------------------------------------------------

CConvertTo8BPCFilter::CConvertTo8BPCFilter(RUV::IBasicStream<unsigned char>* pSource,
                                           CColorConversionParameters const* pParameters)
    : CBufferedDecodeFilter(pSource, nullptr), m_parameters(CopyParameters(pParameters))
{
    m_nComponents = ComponentsOf(m_parameters.m_pColorSpace);
}

CConvertTo8BPCFilter::~CConvertTo8BPCFilter() = default;

bool CConvertTo8BPCFilter::OnIsValid() const
{
    int const nBits = m_parameters.m_nBitsPerComponent;
    // The row is sized at 16 bits, the deepest case, so one test bounds all accepted depths.
    // Depths 9 to 15 are refused because the packed path of OnRead looks samples up in a 256-entry
    // table.
    return m_parameters.m_pColorSpace && m_nComponents > 0 && ((nBits > 0 && nBits <= 8) || nBits == 16) &&
           m_parameters.m_nWidth > 0 && m_parameters.m_nHeight >= 0 &&
           PackedRowBytes(int64_t(m_nComponents) * m_parameters.m_nWidth, 16) != 0 &&
           CBufferedDecodeFilter::OnIsValid();
}

uint64_t CConvertTo8BPCFilter::OnGetPreferredBufferSize() const
{
    return PreferredRows(uint64_t(std::max(m_nComponents, 0)) * uint64_t(std::max(m_parameters.m_nWidth, 0)),
                         m_parameters.m_nHeight);
}

// Takes one of three paths by depth. At 8 bits rows pass unchanged and a short one is dropped; the
// other two paths also return the samples they got before the source ran out in mid-row.
uint64_t CConvertTo8BPCFilter::OnRead(unsigned char* pBuffer, uint64_t nCount)
{
    if (!pBuffer || m_bEnd || !OnIsValid())
        return 0;
    RUV::CBufferedInputStream* const pInput = GetInput();
    int const nBits = m_parameters.m_nBitsPerComponent;
    uint64_t const nRow = uint64_t(m_nComponents) * uint64_t(m_parameters.m_nWidth);
    uint64_t nDone = 0;
    if (nBits == 8) {
        while (nCount - nDone >= nRow) {
            if (pInput->Read(pBuffer + nDone, nRow) != nRow) {
                m_bEnd = true;
                break;
            }
            nDone += nRow;
        }
    } else if (nBits == 16) {
        while (nCount - nDone >= nRow && !m_bEnd) {
            for (uint64_t i = 0; i < nRow; ++i) {
                int const nHigh = pInput->GetByte();
                if (nHigh < 0) {
                    m_bEnd = true;
                    break;
                }
                pBuffer[nDone++] = static_cast<unsigned char>(nHigh);
                // The low byte is read and dropped, so 0x12 0x34 becomes 0x12. Without this read
                // the next sample would start in the middle of this one.
                pInput->GetByte();
            }
        }
    } else {
        unsigned char aScale[256];
        MakeScaleTable(nBits, aScale);
        uint32_t const nMask = (uint32_t(1) << nBits) - 1;
        while (nCount - nDone >= nRow && !m_bEnd) {
            // Each row starts at a byte boundary.
            uint32_t nBuffer = 0;
            // Counts the low bits of nBuffer not yet used. Starting from zero on each row drops
            // the padding of the one before: 3 samples of 1 bit use one byte, and its last 5 bits
            // are skipped.
            int nHeld = 0;
            for (uint64_t i = 0; i < nRow; ++i) {
                if (nHeld < nBits) {
                    int const b = pInput->GetByte();
                    if (b < 0) {
                        m_bEnd = true;
                        break;
                    }
                    // Used bits are not cleared; they move up and the mask cuts them off. A byte
                    // is added only when at most 6 bits are held, so at most 14 are pending.
                    nBuffer = (nBuffer << 8) | static_cast<uint32_t>(b);
                    nHeld += 8;
                }
                nHeld -= nBits;
                // Samples come from the high end: at 4 bits the byte 0xA5 gives 10, then 5.
                pBuffer[nDone++] = aScale[(nBuffer >> nHeld) & nMask];
            }
        }
    }
    m_nPosition += static_cast<int64_t>(nDone);
    return nDone;
}

// --- base colour space of Indexed samples ----------------------------------------------------

CConvertToBaseCSFilter::CConvertToBaseCSFilter(RUV::IBasicStream<unsigned char>* pSource,
                                               CConvertToBaseCSParameters const* pParameters)
    : CBufferedDecodeFilter(pSource, nullptr)
{
    if (pParameters)
        m_parameters = *pParameters;
    if (auto* pSpace = static_cast<DOC::CColorSpace*>(m_parameters.m_pColorSpace)) {
        DOC::CColorSpace const* pBase = pSpace->GetBase();
        // Without a base space an entry is taken to be 3 bytes long.
        m_nEntryBytes = pBase ? pBase->GetComponentsPerPixel() : 3;
        RUV::CSlice<unsigned char const> const lookup = pSpace->GetLookup();
        if (m_nEntryBytes > 0) {
            // The palette bytes are borrowed, not copied, so the colour space's lookup has to
            // outlive the filter.
            m_pPalette = lookup.data();
            // A trailing incomplete entry is cut off: 10 bytes at 3 per entry make 3 entries, with
            // 2 as the highest index.
            m_nEntries = static_cast<int64_t>(lookup.size() / static_cast<uint64_t>(m_nEntryBytes));
        }
        // Single-component output copies the first byte of each entry; the step between entries
        // stays m_nEntryBytes.
        m_nOutBytes = m_parameters.m_bSingleComponent ? 1 : m_nEntryBytes;
    }
}

CConvertToBaseCSFilter::~CConvertToBaseCSFilter() = default;

bool CConvertToBaseCSFilter::OnIsValid() const
{
    // Indices wider than a byte and a space without palette entries give nothing to copy.
    return m_parameters.m_pColorSpace && m_parameters.m_nBitsPerComponent > 0 &&
           m_parameters.m_nBitsPerComponent <= 8 && m_parameters.m_nWidth > 0 && m_parameters.m_nHeight >= 0 &&
           m_pPalette && m_nEntries > 0 && m_nOutBytes > 0 &&
           PackedRowBytes(int64_t(m_nOutBytes) * m_parameters.m_nWidth, 8) != 0 &&
           CBufferedDecodeFilter::OnIsValid();
}

uint64_t CConvertToBaseCSFilter::OnGetPreferredBufferSize() const
{
    return PreferredRows(uint64_t(std::max(m_nOutBytes, 0)) * uint64_t(std::max(m_parameters.m_nWidth, 0)),
                         m_parameters.m_nHeight);
}

uint64_t CConvertToBaseCSFilter::OnRead(unsigned char* pBuffer, uint64_t nCount)
{
    if (!pBuffer || m_bEnd || !OnIsValid())
        return 0;
    uint64_t const nWidth = static_cast<uint64_t>(m_parameters.m_nWidth);
    uint64_t const nPixel = static_cast<uint64_t>(m_nOutBytes);
    // There must be room for one full row even at 8 bits, although that path then goes pixel by
    // pixel and may stop inside a row.
    if (nPixel * nWidth > nCount)
        return 0;
    RUV::CBufferedInputStream* const pInput = GetInput();
    int64_t const nHival = m_nEntries - 1;
    auto copyEntry = [&](uint32_t nIndex, unsigned char* pOut) {
        // An index past the palette takes the last entry, which keeps the copy inside the lookup:
        // with 3 entries, index 7 is read as 2.
        int64_t const i = std::min<int64_t>(nIndex, nHival);
        std::memcpy(pOut, m_pPalette + i * m_nEntryBytes, nPixel);
    };
    int const nBits = m_parameters.m_nBitsPerComponent;
    uint64_t nDone = 0;
    if (nBits == 8) {
        while (nCount - nDone >= nPixel) {
            int const b = pInput->GetByte();
            if (b < 0) {
                m_bEnd = true;
                break;
            }
            copyEntry(static_cast<uint32_t>(b), pBuffer + nDone);
            nDone += nPixel;
        }
    } else {
        uint32_t const nMask = (uint32_t(1) << nBits) - 1;
        uint64_t const nRow = nPixel * nWidth;
        // Leftover bits are dropped at the end of each packed row, so a row can't be split between
        // two calls and needs its full room up front.
        while (nCount - nDone >= nRow && !m_bEnd) {
            uint32_t nBuffer = 0;
            int nHeld = 0;
            for (uint64_t x = 0; x < nWidth; ++x) {
                if (nHeld < nBits) {
                    int const b = pInput->GetByte();
                    if (b < 0) {
                        m_bEnd = true;
                        break;
                    }
                    nBuffer = (nBuffer << 8) | static_cast<uint32_t>(b);
                    nHeld += 8;
                }
                nHeld -= nBits;
                copyEntry((nBuffer >> nHeld) & nMask, pBuffer + nDone);
                nDone += nPixel;
            }
        }
    }
    // Pixels copied before the source ended in mid-row are counted and returned.
    m_nPosition += static_cast<int64_t>(nDone);
    return nDone;
}

// --- bitonal ---------------------------------------------------------------------------------

namespace {

// Indexed [row][column].
constexpr int kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
// Both tables hold the ranks 0 to 15 once each. A pixel turns white when its level, 0 to 16, is
// above its rank, so level 8 whitens half of a cell.
constexpr int kCluster[4][4] = {{6, 7, 8, 9}, {5, 0, 1, 10}, {4, 3, 2, 11}, {15, 14, 13, 12}};

// Floyd-Steinberg needs the current and the next row, Atkinson two rows ahead, halftone a band of
// four. The row numbers each method passes to Row must stay below its count here.
int RowBuffersOf(TPDFDithering eMethod)
{
    switch (eMethod) {
    case eDitheringFloydSteinberg:
        return 2;
    case eDitheringHalftone:
        return 4;
    case eDitheringAtkinson:
        return 3;
    default:
        return 1;
    }
}

// Error is added to samples that stay bytes, so what goes beyond 0 or 255 is lost: 250 plus 43 is
// kept as 255.
inline void AddClamped(unsigned char& target, int nShare)
{
    target = static_cast<unsigned char>(std::clamp(target + nShare, 0, 255));
}

// The leftmost pixel is the top bit and 1 is white: x = 10 sets 0x20 in byte 1. Bits are only ever
// set, so OnRead has to clear the row first.
inline void SetWhite(unsigned char* pOut, int64_t x)
{
    pOut[x >> 3] |= static_cast<unsigned char>(0x80 >> (x & 7));
}

} // namespace

CConvertToBitonalFilter::CConvertToBitonalFilter(RUV::IBasicStream<unsigned char>* pSource,
                                                 CColorConversionParameters const* pParameters,
                                                 TPDFDithering eMethod)
    : CDecodeFilter(pSource, nullptr), m_parameters(CopyParameters(pParameters)), m_eMethod(eMethod)
{
    // Returning here leaves m_pRows null, which OnIsValid reports as invalid.
    if (!ValidParameters() || !CDecodeFilter::OnIsValid())
        return;
    // An unknown method is replaced before the allocations, because m_eMethod decides how many
    // rows are needed and whether there are sums.
    if (m_eMethod < eDitheringNone || m_eMethod > eDitheringAtkinson) {
        RUV_LOG_ERROR("Convert to bitonal filter: dithering algorithmus {:d} not implemented.",
                      static_cast<int>(m_eMethod));
        m_eMethod = eDitheringFloydSteinberg;
    }
    uint64_t const nWidth = static_cast<uint64_t>(m_parameters.m_nWidth);
    m_pRows = new unsigned char[RowBuffersOf(m_eMethod) * nWidth]();
    // One level per cell of four columns, where the last cell may be narrower: width 10 gives 3
    // cells.
    if (m_eMethod == eDitheringHalftone)
        m_pSums = new int32_t[(nWidth + 3) / 4]();
}

CConvertToBitonalFilter::~CConvertToBitonalFilter()
{
    delete[] m_pRows;
    delete[] m_pSums;
}

bool CConvertToBitonalFilter::ValidParameters() const
{
    // Tests the size of four rows, the most that any method buffers.
    return m_parameters.m_pColorSpace && m_parameters.m_nBitsPerComponent == 8 && m_parameters.m_nWidth > 0 &&
           m_parameters.m_nHeight >= 0 && PackedRowBytes(int64_t(4) * m_parameters.m_nWidth, 8) != 0;
}

bool CConvertToBitonalFilter::OnIsValid() const
{
    return m_pRows && ValidParameters() && CDecodeFilter::OnIsValid();
}

bool CConvertToBitonalFilter::OnReset()
{
    // The sample buffers keep their old contents. That does no harm, as each method reads its rows
    // anew when m_nRow is 0.
    m_nRow = 0;
    m_nRowsRead = 0;
    m_bLastRow = false;
    m_nBandRows = 0;
    return CDecodeFilter::OnReset();
}

uint64_t CConvertToBitonalFilter::OnGetPreferredBufferSize() const
{
    return PreferredRows((uint64_t(std::max(m_parameters.m_nWidth, 0)) + 7) / 8, m_parameters.m_nHeight);
}

bool CConvertToBitonalFilter::ReadRow(unsigned char* pRow)
{
    uint64_t const nWidth = static_cast<uint64_t>(m_parameters.m_nWidth);
    // An incomplete last row counts as missing.
    return m_pSource->ReadAll(pRow, nWidth) == nWidth;
}

// With a height, rows that the source failed to supply still count; RowAtkinson has filled them
// with white.
bool CConvertToBitonalFilter::HasRow(int64_t nRow) const
{
    // Without a height the image holds the rows the source supplied.
    return m_parameters.m_nHeight > 0 ? nRow < m_parameters.m_nHeight : nRow < m_nRowsRead;
}

uint64_t CConvertToBitonalFilter::OnRead(unsigned char* pBuffer, uint64_t nCount)
{
    if (!pBuffer || m_bEnd || !OnIsValid())
        return 0;
    uint64_t const nRow = (static_cast<uint64_t>(m_parameters.m_nWidth) + 7) / 8;
    uint64_t nDone = 0;
    while (nCount - nDone >= nRow && !m_bEnd) {
        unsigned char* const pOut = pBuffer + nDone;
        std::memset(pOut, 0, nRow);
        bool bRow = false;
        switch (m_eMethod) {
        case eDitheringNone:
            bRow = RowThreshold(pOut);
            break;
        case eDitheringFloydSteinberg:
            bRow = RowFloydSteinberg(pOut);
            break;
        case eDitheringHalftone:
            bRow = RowHalftone(pOut);
            break;
        case eDitheringAtkinson:
            bRow = RowAtkinson(pOut);
            break;
        default:
            bRow = RowOrdered(pOut);
            break;
        }
        // No row was made, so the cleared bytes at pOut are not counted.
        if (!bRow) {
            m_bEnd = true;
            break;
        }
        nDone += nRow;
        ++m_nRow;
        // Halftone and Atkinson can go on making rows after the source has run out, so a known
        // height has to stop them. The other methods end with the source.
        if ((m_eMethod == eDitheringHalftone || m_eMethod == eDitheringAtkinson) && m_parameters.m_nHeight > 0 &&
            m_nRow >= m_parameters.m_nHeight)
            m_bEnd = true;
        // Only threshold and Floyd-Steinberg fill the buffer with several rows.
        if (m_eMethod != eDitheringNone && m_eMethod != eDitheringFloydSteinberg)
            break;
    }
    m_nPosition += static_cast<int64_t>(nDone);
    return nDone;
}

bool CConvertToBitonalFilter::RowThreshold(unsigned char* pOut)
{
    unsigned char* const pRow = Row(0);
    if (!ReadRow(pRow))
        return false;
    for (int64_t x = 0; x < m_parameters.m_nWidth; ++x) {
        if (pRow[x] >= 128)
            SetWhite(pOut, x);
    }
    return true;
}

bool CConvertToBitonalFilter::RowOrdered(unsigned char* pOut)
{
    unsigned char* const pRow = Row(0);
    if (!ReadRow(pRow))
        return false;
    int const y = static_cast<int>(m_nRow & 3);
    bool const bCluster = m_eMethod != eDitheringBayer;
    for (int64_t x = 0; x < m_parameters.m_nWidth; ++x) {
        // The level compared below is the byte rounded to 0 to 16. For 128 it is (128 + 8) >> 4 =
        // 8, which on Bayer row 0 with ranks 0, 8, 2, 10 makes columns 0 and 2 white.
        int const v = pRow[x];
        bool bWhite;
        // With the clustered table, values up to 63 turn solid black and values above 190 solid
        // white, so only levels 4 to 12 are compared.
        if (bCluster && v <= 63)
            bWhite = false;
        else if (bCluster && v > 190)
            bWhite = true;
        else
            bWhite = ((v + 8) >> 4) > (bCluster ? kCluster : kBayer)[y][x & 3];
        if (bWhite)
            SetWhite(pOut, x);
    }
    return true;
}

// Runs one row ahead in the source: row 0 reads two rows and later calls one, since the next row
// must be loaded before error is added to it. When that read fails the current row is still put
// out, and m_bLastRow makes the following call return false.
bool CConvertToBitonalFilter::RowFloydSteinberg(unsigned char* pOut)
{
    if (m_nRow == 0) {
        m_bLastRow = false;
        if (!ReadRow(Row(0)))
            return false;
    } else if (m_bLastRow) {
        return false;
    }
    // The buffers swap roles by parity, so the row that collected error as pNext is pCurrent in
    // the next call without a copy.
    unsigned char* const pCurrent = Row(m_nRow & 1);
    unsigned char* const pNext = Row((m_nRow + 1) & 1);
    bool const bNext = ReadRow(pNext);
    if (!bNext)
        m_bLastRow = true;
    int64_t const nWidth = m_parameters.m_nWidth;
    for (int64_t x = 0; x < nWidth; ++x) {
        int const v = pCurrent[x];
        int e = v;
        if (v >= 128) {
            SetWhite(pOut, x);
            // A white pixel passes on negative error: 200 gives -55, which darkens its neighbours.
            e = v - 255;
        }
        // Division truncates, so the pixel below right takes whatever is left of e. For v = 100
        // the shares are 43, 18 and 31, leaving 8; at x = 0 it gets 26, with the 18 that would
        // have gone left.
        int const n7 = 7 * e / 16;
        int const n3 = 3 * e / 16;
        int const n5 = 5 * e / 16;
        if (x + 1 < nWidth)
            AddClamped(pCurrent[x + 1], n7);
        if (bNext) {
            if (x > 0)
                AddClamped(pNext[x - 1], n3);
            AddClamped(pNext[x], n5);
            // At the left edge the share that has no pixel to go to joins this one.
            if (x + 1 < nWidth)
                AddClamped(pNext[x + 1], e - n7 - n5 - (x > 0 ? n3 : 0));
        }
    }
    return true;
}

// Reads and averages a band of up to four rows on the band's first row, then answers its other
// rows from m_pSums alone.
bool CConvertToBitonalFilter::RowHalftone(unsigned char* pOut)
{
    int64_t const nWidth = m_parameters.m_nWidth;
    int64_t const nCells = (nWidth + 3) / 4;
    int const y = static_cast<int>(m_nRow & 3);
    if (y == 0) {
        m_nBandRows = 0;
        while (m_nBandRows < 4 && ReadRow(Row(m_nBandRows))) {
            ++m_nBandRows;
            ++m_nRowsRead;
        }
        // A short band goes on with the rows it got. Without a height, 6 source rows give a second
        // band of 2, and the call for row 6 returns false; with a height, missing rows are still
        // drawn from the band's averages.
        if (m_nBandRows == 0)
            return false;
        for (int64_t c = 0; c < nCells; ++c) {
            int64_t const x0 = c * 4;
            int64_t const x1 = std::min(x0 + 4, nWidth);
            int32_t nSum = 0;
            for (int r = 0; r < m_nBandRows; ++r) {
                unsigned char const* const pRow = Row(r);
                for (int64_t x = x0; x < x1; ++x)
                    nSum += pRow[x] + 8;
            }
            // Average level over the pixels the cell really has, so edge cells and short bands are
            // not darkened. A full cell of 128 sums to 16 * 136 = 2176, and 2176 / 256 = 8.
            m_pSums[c] = nSum / (16 * static_cast<int32_t>(x1 - x0) * m_nBandRows);
        }
    } else if (y >= m_nBandRows && m_parameters.m_nHeight == 0) {
        // Without a height the image ends with the source.
        return false;
    }
    for (int64_t x = 0; x < nWidth; ++x) {
        // The cell pattern is looked up by column position first.
        if (m_pSums[x >> 2] > kBayer[x & 3][y])
            SetWhite(pOut, x);
    }
    return true;
}

// Keeps the current row and the two below it in a ring of three buffers, where row n + 2 replaces
// the finished row n - 1.
bool CConvertToBitonalFilter::RowAtkinson(unsigned char* pOut)
{
    int64_t const nWidth = m_parameters.m_nWidth;
    auto readInto = [&](int64_t nIndex) {
        unsigned char* const pRow = Row(nIndex % 3);
        // After a failed read m_nRowsRead no longer matches later indices, so the source is not
        // asked again.
        if (nIndex == m_nRowsRead && ReadRow(pRow)) {
            ++m_nRowsRead;
            return true;
        }
        // Rows past the source's end are white.
        std::memset(pRow, 255, static_cast<size_t>(nWidth));
        return false;
    };
    if (m_nRow == 0) {
        m_nRowsRead = 0;
        // An empty source gives no rows even when a height is set.
        if (!readInto(0))
            return false;
        readInto(1);
        readInto(2);
    } else {
        // Row n + 2 has to be loaded before row n is processed, because it receives part of the
        // error.
        int64_t const nAhead = m_nRow + 2;
        if (m_parameters.m_nHeight == 0 || nAhead < m_parameters.m_nHeight)
            readInto(nAhead);
        // Without a height the image ends with the source.
        if (m_parameters.m_nHeight == 0 && m_nRow >= m_nRowsRead)
            return false;
    }
    unsigned char* const pRow0 = Row(m_nRow % 3);
    unsigned char* const pRow1 = Row((m_nRow + 1) % 3);
    unsigned char* const pRow2 = Row((m_nRow + 2) % 3);
    bool const bRow1 = HasRow(m_nRow + 1);
    bool const bRow2 = HasRow(m_nRow + 2);
    for (int64_t x = 0; x < nWidth; ++x) {
        int const v = pRow0[x];
        int e = v;
        if (v >= 128) {
            SetWhite(pOut, x);
            e = v - 255;
        }
        // Six neighbours share three quarters of the error and the rest is dropped. For v = 100,
        // five of them get 12, and the pixel two rows down gets 75 - 60 = 15, which absorbs the
        // rounding. Shares that fall outside the image are lost.
        int const s = e / 8;
        if (x + 1 < nWidth)
            AddClamped(pRow0[x + 1], s);
        if (x + 2 < nWidth)
            AddClamped(pRow0[x + 2], s);
        if (bRow1) {
            if (x > 0)
                AddClamped(pRow1[x - 1], s);
            AddClamped(pRow1[x], s);
            if (x + 1 < nWidth)
                AddClamped(pRow1[x + 1], s);
        }
        if (bRow2)
            AddClamped(pRow2[x], 3 * e / 4 - 5 * s);
    }
    return true;
}

} // namespace PDF
