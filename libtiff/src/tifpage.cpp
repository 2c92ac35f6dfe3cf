/*
 * Reads TIFF images from their directories, builds the streams that decode their pixels, and
 * writes images back out. Reading loads the directory first, then turns its entries into members
 * and settles whether the pieces are strips or tiles. Decoding chains a piece, an optional bit
 * swap, a decoder and further filters, and a separate path hands out compressed data unchanged
 * once a trial decode has accepted it. Writing puts the pixel data into the output first, adds the
 * entries that describe it, and writes the directory last. These steps share the members and the
 * directory, and some change them on the way, so their order matters.
 */
#include <libtiff/tifdocument.h>
#include <libtiff/tifjpeg.h>
#include <libtiff/tifpackbits.h>
#include <libtiff/tiflzw.h>
#include <libtiff/tifpage.h>
#include <libtiff/tifstream.h>

#include <duzuru/core/ruvbufferedstream.h>
#include <duzuru/core/ruvcompoundstream.h>
#include <duzuru/system/ruverrorhandlers.h>
#include <duzuru/filters/ruvfaxtables.h>
#include <duzuru/filters/ruvfilterccitt.h>
#include <duzuru/filters/ruvfilterdct.h>
#include <duzuru/filters/ruvfilterflate.h>
#include <duzuru/filters/ruvfilterjbig2.h>
#include <duzuru/filters/ruvfilterjpx.h>
#include <duzuru/filters/ruvfilterlzw.h>

#include <algorithm>
#include <cstring>

namespace TIFF {

using RUV::CBufferedInputStream;
using RUV::CBufferedOutputStream;
using RUV::CObjectPtr;
using RUV::IBasicStream;

namespace {

// Pairs a compression with the depths it can carry: the fax and JBIG2 codes need 1 bit, both JPEG
// codes need 8, and the general ones take any depth. Unknown codes are refused.
bool InGeneralSet(int32_t nCompression, int32_t nBits)
{
    switch (nCompression) {
    case eCompressionNone:
    case eLZW:
    case eDeflate:
    case ePackBits:
    case eDeflateOld:
    case eJPEG2000:
        return true;
    case eCCITTRLE:
    case eCCITTFax3:
    case eCCITTFax4:
    case eJBIG2:
        return nBits == 1;
    case eOJPEG:
    case eJPEG:
        return nBits == 8;
    default:
        return false;
    }
}

// A JPEG 2000 or JBIG2 decoder goes by the size its codestream declares: one larger than
// its strip or tile would decode far more than the page holds, and gives no rows at all.
bool CodestreamFitsPiece(int32_t nCodeWidth, int32_t nCodeHeight, int32_t nTileCount, int32_t nTileWidth,
                         int32_t nTileLength, int32_t nWidth, int32_t nHeight)
{
    // Tiles are measured against the tile size, strips against the size of the whole image. The
    // limits are inclusive, so a codestream of 256 by 256 fits a tile of 256 by 256.
    return nCodeWidth <= (nTileCount > 0 ? nTileWidth : nWidth) && nCodeHeight <= (nTileCount > 0 ? nTileLength : nHeight);
}

bool ValidSubsampling(int32_t n)
{
    return n == 1 || n == 2 || n == 4;
}

} // namespace

// The document may be null; GetInput then gives null and Read fails.
CImage::CImage(CDocument* pDocument)
    : m_directory(pDocument ? pDocument->GetErrorContext() : nullptr), m_pDocument(pDocument)
{
}

CImage::~CImage() = default;

CPage::~CPage() = default;

CBufferedInputStream* CImage::GetInput() const
{
    return m_pDocument ? m_pDocument->GetInputStream() : nullptr;
}

// Offsets are held as signed 32-bit values but mean unsigned ones, hence the cast: a stored
// -2147483648 is position 2147483648. Null means there is no input, while a count of zero or less
// gives an empty stream.
TStreamPtr CImage::GetPieceStream(int32_t nOffset, int32_t nByteCount) const
{
    CBufferedInputStream* pInput = GetInput();
    if (!pInput)
        return nullptr;
    // A negative count is damage: the piece is empty rather than the rest of the file.
    int64_t const nLength = nByteCount > 0 ? nByteCount : 0;
    if (nLength == 0)
        return TStreamPtr(new RUV::CMemoryStream());
    return TStreamPtr(new RUV::CEmbeddedStream(pInput, static_cast<uint32_t>(nOffset), nLength));
}

// ---------------------------------------------------------------------------
// Reading

bool CImage::ReadPieces(uint16_t nOffsetsTag, uint16_t nCountsTag, std::vector<int32_t>& offsets,
                        std::vector<int32_t>& counts, int32_t& nCount)
{
    // Each table is loaded at its own length, and nCount is the shorter of the two, so an index
    // below nCount is good in both. A missing table is no failure here: the count stays 0, and
    // IsValidWith refuses an image that ends up with neither strips nor tiles.
    CEntry const* pOffsets = m_directory.GetEntry(nOffsetsTag);
    CEntry const* pCounts = m_directory.GetEntry(nCountsTag);
    nCount = 0;
    offsets.clear();
    counts.clear();
    if (!pOffsets || !pCounts)
        return true;
    CBufferedInputStream* pInput = GetInput();
    // A negative length skips the check against the file size below.
    int64_t const nLength = pInput->GetLength();
    for (CEntry const* p : {pOffsets, pCounts}) {
        // Tables whose values cannot lie in the file are refused before anything is
        // allocated for them.
        if (p->m_nCount < 0)
            return false;
        // The start is compared with the length first, so the subtraction that follows cannot wrap
        // below zero.
        if (!p->IsInline() && nLength >= 0 &&
            (p->m_nValue > static_cast<uint64_t>(nLength) || p->GetByteCount() > static_cast<uint64_t>(nLength) - p->m_nValue))
            return false;
    }
    // Ten offsets with eight byte counts make eight pieces.
    nCount = std::min(pOffsets->m_nCount, pCounts->m_nCount);
    if (nCount == 0)
        return true;
    offsets.assign(static_cast<size_t>(pOffsets->m_nCount), 0);
    counts.assign(static_cast<size_t>(pCounts->m_nCount), 0);
    return pOffsets->GetIntArray(pInput, pOffsets->m_nCount, offsets.data()) &&
           pCounts->GetIntArray(pInput, pCounts->m_nCount, counts.data());
}

// ReadMembers uses the input without testing it, so the document and its input are checked here
// first.
bool CImage::Read(int64_t nOffset)
{
    if (!m_pDocument || !GetInput())
        return false;
    if (!m_directory.Read(GetInput(), nOffset))
        return false;
    return ReadMembers();
}

// Turns the directory entries into members. The order matters: compression and depth steer the
// photometric cases, the piece tables must be known before the rows per strip are worked out, and
// the JPEG checks at the end need both.
bool CImage::ReadMembers()
{
    CBufferedInputStream* pInput = GetInput();
    CDictionary& d = m_directory;
    // A missing tag reads as 0, the same as a stored 0, so tags with another default are put right
    // after the call.
    auto value = [&](uint16_t nTag) -> int32_t {
        CEntry const* p = d.GetEntry(nTag);
        return p ? static_cast<int32_t>(p->m_nValue) : 0;
    };
    auto values = [&](uint16_t nTag, int32_t n, int32_t* pValues) {
        CEntry const* p = d.GetEntry(nTag);
        return p && p->GetIntArray(pInput, n, pValues);
    };
    // Goes through GetFloat because these values are kept as fractions; a missing tag gives 0.
    auto real = [&](uint16_t nTag) {
        CEntry const* p = d.GetEntry(nTag);
        return p ? p->GetFloat(pInput) : 0.0;
    };

    m_nWidth = value(eImageWidth);
    m_nHeight = value(eImageLength);
    m_nCompression = value(eCompressionTag);
    m_nPhotometric = value(ePhotometricInterpretation);
    m_nBitsPerSample = 1;
    int32_t bits[8] = {0};
    // One depth stands for all samples: the first of the list. If the tag is missing or its first
    // value is 0, the depth stays 1.
    if (values(eBitsPerSample, 8, bits) && bits[0] != 0)
        m_nBitsPerSample = bits[0];
    m_nSamplesPerPixel = value(eSamplesPerPixel);
    if (m_nSamplesPerPixel == 0)
        m_nSamplesPerPixel = 1;
    std::fill(std::begin(m_aExtraSamples), std::end(m_aExtraSamples), eExtraUnspecified);
    m_nExtraSampleCount = 0;
    if (CEntry const* p = d.GetEntry(eExtraSamples)) {
        // The clamp keeps the count within m_aExtraSamples. If the values cannot be read, the
        // count stands and the kinds remain unspecified.
        m_nExtraSampleCount = std::clamp(p->m_nCount, 0, kMaxExtraSamples);
        int32_t extra[kMaxExtraSamples] = {0};
        if (m_nExtraSampleCount > 0 && p->GetIntArray(pInput, m_nExtraSampleCount, extra)) {
            for (int32_t i = 0; i < m_nExtraSampleCount; ++i)
                m_aExtraSamples[i] = static_cast<TExtraSamples>(extra[i]);
        }
    }
    m_nFillOrder = value(eFillOrder);

    // The options member of the other fax format is left as it was.
    auto readFaxOptions = [&]() {
        if (m_nCompression == eCCITTFax3)
            m_nT4Options = value(eT4Options);
        else if (m_nCompression == eCCITTFax4)
            m_nT6Options = value(eT6Options);
    };
    m_colorMap.clear();
    switch (m_nPhotometric) {
    case eWhiteIsZero:
    case eBlackIsZero:
        // Three samples with no extras cannot be gray, so the image is taken as RGB, and the
        // directory entry is changed to agree with the member.
        if (m_nSamplesPerPixel == 3 && m_nExtraSampleCount == 0) {
            m_nPhotometric = eRGB;
            CEntry* p = d.GetEntry(ePhotometricInterpretation);
            // A missing photometric tag reads as 0, which is white-is-zero in TIFF, so this case
            // can be reached without an entry.
            if (!p) {
                p = d.AddEntry(ePhotometricInterpretation, eShort);
                d.Sort();
                // Sorting can put another entry where p points, so the new one is looked up again.
                p = d.GetEntry(ePhotometricInterpretation);
            }
            p->m_nValue = eRGB;
        } else if (m_nBitsPerSample == 1) {
            // One-bit gray is reduced to a single sample, whatever the file declared.
            m_nSamplesPerPixel = 1;
            readFaxOptions();
        }
        break;
    case eRGB:
        // Colour samples and extras must add up to the sample count, as IsValidWith demands later.
        if (m_nSamplesPerPixel != m_nExtraSampleCount + 3) {
            // A sample count equal to the extra count is taken to have left out the colours: 1 and
            // 1 becomes 4 samples. Otherwise the sample count wins: 5 samples with 1 extra become
            // 2 extras, the added one unspecified.
            if (m_nSamplesPerPixel == m_nExtraSampleCount) {
                m_nSamplesPerPixel = m_nExtraSampleCount + 3;
            } else {
                int32_t const nOld = m_nExtraSampleCount;
                // In 64 bits: the count read from the file may be any 32-bit value.
                m_nExtraSampleCount = static_cast<int32_t>(
                    std::clamp<int64_t>(int64_t{m_nSamplesPerPixel} - 3, 0, kMaxExtraSamples));
                for (int32_t i = nOld; i < m_nExtraSampleCount; ++i)
                    m_aExtraSamples[i] = eExtraUnspecified;
            }
        }
        break;
    case ePalette: {
        // Palettes of 1 to 16 bits; a deeper one has no colour map that could be held.
        if (m_nBitsPerSample < 1 || m_nBitsPerSample > 16)
            return false;
        // The map holds three planes one after the other, one per colour: 8 bits give 256 entries
        // a plane and 768 in all. The depth check above keeps the shift and the allocation small.
        int32_t const nEntries = 1 << m_nBitsPerSample;
        m_colorMap.assign(static_cast<size_t>(3 * nEntries), 0);
        if (CEntry const* p = d.GetEntry(eColorMap)) {
            // A short map leaves its missing entries at 0, and a long one is cut to the size of
            // the vector.
            int32_t const n = std::min(p->m_nCount, 3 * nEntries);
            if (n > 0)
                p->GetIntArray(pInput, n, m_colorMap.data());
        } else {
            // Without a map each plane gets the index itself as its value.
            for (int32_t plane = 0; plane < 3; ++plane)
                for (int32_t i = 0; i < nEntries; ++i)
                    m_colorMap[static_cast<size_t>(plane * nEntries + i)] = i;
        }
        break;
    }
    case eMask:
        m_nBitsPerSample = 1;
        m_nSamplesPerPixel = 1;
        readFaxOptions();
        break;
    default:
        break;
    }

    if (!ReadPieces(eStripOffsets, eStripByteCounts, m_stripOffsets, m_stripByteCounts, m_nStripCount))
        return false;
    m_nTileWidth = value(eTileWidth);
    CEntry const* pTileLength = d.GetEntry(eTileLength);
    m_nTileLength = pTileLength ? static_cast<int32_t>(pTileLength->m_nValue) : 0;
    m_nTileCount = 0;
    m_tileOffsets.clear();
    m_tileByteCounts.clear();
    // From here to the end of the branch at most one of the strip and tile counts stays above 0,
    // and GetSamples and GetSinglePiece choose by that.
    if (m_nTileWidth > 0 && m_nTileLength > 0 && pTileLength) {
        if (d.GetEntry(eTileOffsets) && d.GetEntry(eTileByteCounts)) {
            int32_t nCount = 0;
            if (!ReadPieces(eTileOffsets, eTileByteCounts, m_tileOffsets, m_tileByteCounts, nCount))
                return false;
            m_nTileCount = d.GetEntry(eTileOffsets)->m_nCount;
            // Only the entries both tables hold are tiles.
            m_nTileCount = nCount;
            // Tile tables win over strip tables when a file has both.
            m_stripOffsets.clear();
            m_stripByteCounts.clear();
            m_nStripCount = 0;
        } else if (m_nStripCount > 0) {
            // The file gives tile dimensions but not both tile tables, so its strip tables are
            // taken to list the tiles. The tile vectors were cleared above, so the swap also
            // leaves the strip vectors empty.
            m_tileOffsets.swap(m_stripOffsets);
            m_tileByteCounts.swap(m_stripByteCounts);
            m_nTileCount = m_nStripCount;
            m_nStripCount = 0;
        }
    } else {
        // Half a pair of tile dimensions is no tiling, so both are dropped.
        m_nTileWidth = 0;
        m_nTileLength = 0;
    }

    // A single strip covers the whole height whatever its tag says; the tag counts only when there
    // are several pieces.
    m_nRowsPerStrip = m_nTileCount > 0 ? m_nTileLength : m_nHeight;
    if (m_nStripCount > 1 || m_nTileCount > 1) {
        // Kept unsigned so that 4294967295 is a large number and not -1.
        uint32_t const nRows = d.GetEntry(eRowsPerStrip) ? static_cast<uint32_t>(value(eRowsPerStrip)) : 0;
        if (nRows != 0)
            // Beyond the height (4294967295 is the usual "one strip") means the height.
            m_nRowsPerStrip = nRows > static_cast<uint32_t>(std::max(m_nHeight, 0)) ? m_nHeight : static_cast<int32_t>(nRows);
        else if (m_nStripCount > 0)
            m_nRowsPerStrip = static_cast<int32_t>((static_cast<int64_t>(std::max(m_nHeight, 0)) + m_nStripCount - 1) / m_nStripCount);
        else
            m_nRowsPerStrip = m_nTileLength;
    }

    // When the tag is missing, both members keep the values they had and do not fall to 0; Write
    // takes a page number of -1 as none.
    int32_t pages[2] = {m_nPageNumber, m_nPageCount};
    if (values(ePageNumber, 2, pages)) {
        m_nPageNumber = pages[0];
        m_nPageCount = pages[1];
    }
    m_nNewSubfileType = value(eNewSubfileType);
    values(eImageLayer, 2, m_anImageLayer);
    m_nResolutionUnit = value(eResolutionUnit);
    m_dXResolution = real(eXResolution);
    m_dYResolution = real(eYResolution);
    m_dXPosition = real(eXPosition);
    m_dYPosition = real(eYPosition);
    // Unit 3 is the centimetre. The members hold values per inch from here on, so 100 per
    // centimetre becomes 254, while positions, being lengths, are divided. The unit member itself
    // stays 3.
    if (m_nResolutionUnit == 3) {
        m_dXResolution *= 2.54;
        m_dYResolution *= 2.54;
        m_dXPosition /= 2.54;
        m_dYPosition /= 2.54;
    }
    m_nOrientation = value(eOrientation);
    m_nPredictor = value(ePredictor);
    m_nSampleFormat = d.GetEntry(eSampleFormat) ? value(eSampleFormat) : 1;
    // Format 4 stands for undefined data in TIFF and is read as unsigned integers.
    if (m_nSampleFormat == 4)
        m_nSampleFormat = 1;
    // With one sample there are no planes to separate, so the tag is ignored and the later tests
    // for 2 fail.
    m_nPlanarConfiguration = m_nSamplesPerPixel > 1 ? value(ePlanarConfiguration) : 0;
    m_nSubImageCount = 0;
    if (CEntry const* p = d.GetEntry(eSubIFDs)) {
        m_nSubImageCount = std::clamp(p->m_nCount, 0, kMaxSubImages);
        // Offsets that cannot be read give up all sub images, so that GetSubImage follows none of
        // them.
        if (m_nSubImageCount > 0 && !p->GetIntArray(pInput, m_nSubImageCount, m_anSubImageOffsets))
            m_nSubImageCount = 0;
    }

    switch (m_nCompression) {
    case eOJPEG:
        // Three samples of old-style JPEG may be RGB or YCbCr. The data decides, and an image
        // without usable data is refused.
        if (m_nSamplesPerPixel == 3 && !IsYCbCrJPEGData())
            return false;
        // Gray JPEG data is taken as black at zero, even under a tag that says otherwise or with
        // no tag at all.
        if (m_nPhotometric == eWhiteIsZero)
            m_nPhotometric = eBlackIsZero;
        break;
    case eJPEG:
        if (m_nPhotometric == eWhiteIsZero)
            m_nPhotometric = eBlackIsZero;
        // With the sample count missing it was set to 1 above, so the JPEG header is asked
        // instead, provided there is a single piece to look into.
        if (!d.GetEntry(eSamplesPerPixel) && (m_nStripCount == 1 || m_nTileCount == 1))
            ProbeJPEGHeader();
        break;
    // A file without the compression tag is uncompressed.
    case 0:
        m_nCompression = eCompressionNone;
        break;
    default:
        break;
    }
    return true;
}

// Copies the JPEG data into scratch memory just to have the copier parse it. The result tells
// whether data was found, not whether it is YCbCr: that is shown by the photometric member, which
// changes when the copier saw a colour transform.
bool CImage::IsYCbCrJPEGData()
{
    CJPEGExtractor extractor(this);
    TStreamPtr pStream = extractor.GetStream();
    if (!pStream)
        return false;
    CJPEGCopier copier(this);
    CObjectPtr<RUV::CMemoryStream> pScratch(new RUV::CMemoryStream(0, 8192));
    CObjectPtr<CBufferedOutputStream> pOutput(new CBufferedOutputStream(pScratch.get(), true));
    copier.Copy(pOutput.get(), pStream.get());
    if (copier.m_nColorTransform != 0)
        m_nPhotometric = eYCbCr;
    return true;
}

// Builds a decoder for its effect on the parameters and reads no pixels from it. The caller must
// have made sure of exactly one strip or one tile, as the first table entries are used directly.
void CImage::ProbeJPEGHeader()
{
    TStreamPtr pPiece = m_nStripCount == 1 ? GetPieceStream(m_stripOffsets[0], m_stripByteCounts[0])
                                           : GetPieceStream(m_tileOffsets[0], m_tileByteCounts[0]);
    // Null when the image has no shared JPEG tables.
    TStreamPtr pTables = GetStream(eJPEGTables);
    RUV::CDCTParameters parameters;
    parameters.m_nColorTransform = m_nPhotometric == eYCbCr ? 1 : 0;
    CObjectPtr<RUV::CDCTDecodeFilter> pDecoder(
        new RUV::CDCTDecodeFilter(pPiece.get(), &parameters, m_pDocument->GetErrorContext(), pTables.get()));
    switch (parameters.m_nColorSpace) {
    case RUV::CDCTParameters::eGray:
        m_nPhotometric = eBlackIsZero;
        m_nSamplesPerPixel = 1;
        break;
    case RUV::CDCTParameters::eRGB:
    case RUV::CDCTParameters::eYCbCr:
        m_nSamplesPerPixel = 3;
        // The transform value after construction tells YCbCr from RGB, as either colour space can
        // lead here.
        m_nPhotometric = parameters.m_nColorTransform == 1 ? eYCbCr : eRGB;
        break;
    case RUV::CDCTParameters::eCMYK:
    case RUV::CDCTParameters::eYCCK:
        m_nPhotometric = eSeparated;
        m_nSamplesPerPixel = 4;
        break;
    default:
        break;
    }
}

// The piece counts are arguments because Write asks before any strip exists, with 1 and 0, while
// OnIsValid passes the counts in the members.
bool CImage::IsValidWith(int32_t nStripCount, int32_t nTileCount) const
{
    if (m_nWidth <= 0 || m_nHeight <= 0 || m_nSamplesPerPixel <= 0 || m_nBitsPerSample <= 0 || m_nPhotometric < 0 ||
        m_nPhotometric > 8)
        return false;
    if (nStripCount == 0 && nTileCount == 0)
        return false;
    int32_t const e = m_nExtraSampleCount;
    int32_t const b = m_nBitsPerSample;
    int32_t const s = m_nSamplesPerPixel;
    int32_t const c = m_nCompression;
    switch (m_nPhotometric) {
    case eWhiteIsZero:
    case eBlackIsZero:
    case ePalette:
        // The samples beyond the extras must match the photometric exactly: gray with one extra
        // has 2 samples. RGB below needs 3 more than the extras.
        return s == e + 1 && InGeneralSet(c, b);
    case eRGB:
        return s == e + 3 && InGeneralSet(c, b);
    case eMask:
        // A mask is a single 1-bit sample, so the two JPEG codes, 6 and 7, are not in this list.
        return b == 1 && s == 1 &&
               (c == 1 || c == 2 || c == 3 || c == 4 || c == 5 || c == 8 || c == 32773 || c == 32946 || c == 34712 ||
                c == 34715);
    case eSeparated:
        // Separated images may have any number of inks, so the sample count is not compared with
        // the extras.
        return InGeneralSet(c, b);
    case eYCbCr:
    case eCIELab:
        // Both kinds need 8 bits and three colour samples. The fax and JBIG2 codes are missing
        // because they carry 1 bit.
        return b == 8 && s == e + 3 &&
               (c == 1 || c == 5 || c == 6 || c == 7 || c == 8 || c == 32773 || c == 32946 || c == 34712);
    default:
        return false;
    }
}

bool CImage::OnIsValid() const
{
    return IsValidWith(m_nStripCount, m_nTileCount);
}

// Null means no map. The pointer leads into the vector and goes stale when the map is assigned or
// cleared.
int32_t const* CImage::GetColorMap() const
{
    return m_colorMap.empty() ? nullptr : m_colorMap.data();
}
double CImage::GetXResolution() const { return m_dXResolution; }
double CImage::GetYResolution() const { return m_dYResolution; }
int32_t CImage::GetWidth() const { return m_nWidth; }
int32_t CImage::GetHeight() const { return m_nHeight; }
int32_t CImage::GetSamplesPerPixel() const { return m_nSamplesPerPixel; }
int32_t CImage::GetBitsPerSample() const { return m_nBitsPerSample; }
int32_t CImage::GetExtraSampleCount() const { return m_nExtraSampleCount; }
int32_t CImage::GetPhotometric() const { return m_nPhotometric; }
int32_t CImage::GetCompression() const { return m_nCompression; }
TExtraSamples const* CImage::GetExtraSamples() const { return m_aExtraSamples; }

// A null pointer clears the extras. Otherwise pValues must hold as many values as the clamped
// count.
void CImage::SetExtraSamples(TExtraSamples const* pValues, int32_t nCount)
{
    if (!pValues) {
        m_nExtraSampleCount = 0;
        return;
    }
    m_nExtraSampleCount = std::clamp(nCount, 0, kMaxExtraSamples);
    std::copy(pValues, pValues + m_nExtraSampleCount, m_aExtraSamples);
}

void CImage::SetColorMap(int32_t const* pValues, int32_t nCount)
{
    if (!pValues || nCount <= 0)
        m_colorMap.clear();
    else
        m_colorMap.assign(pValues, pValues + nCount);
}

// The depth matters for gray alone, where 1 bit makes it bilevel. The class tells nothing about
// extra samples or compression.
int32_t CImage::GetClass() const
{
    switch (m_nPhotometric) {
    case eWhiteIsZero:
    case eBlackIsZero:
        return m_nBitsPerSample == 1 ? eClassBilevel : eClassGray;
    case eMask:
        return eClassBilevel;
    case eCIELab:
        return eClassLab;
    case ePalette:
        return eClassPalette;
    case eRGB:
        return eClassRGB;
    case eSeparated:
        return eClassCMYK;
    case eYCbCr:
        return eClassYCbCr;
    default:
        return eClassUnknown;
    }
}

// Each row of the table holds bits, samples, photometric and compression. Class 8 gives 8 bits, 3
// samples, photometric 2 (RGB) and compression 5 (LZW). A class outside 2 to 10 leaves the members
// as they were.
void CImage::SetClass(int32_t nClass)
{
    static int32_t const table[11][4] = {
        {0, 0, 0, 0}, {0, 0, 0, 0}, {1, 1, 0, 4}, {1, 1, 0, 4}, {1, 1, 0, 4}, {8, 1, 1, 5},
        {8, 3, 8, 5}, {8, 1, 3, 5}, {8, 3, 2, 5}, {8, 4, 5, 5}, {8, 3, 6, 5},
    };
    if (nClass < 2 || nClass > 10)
        return;
    m_nBitsPerSample = table[nClass][0];
    m_nSamplesPerPixel = table[nClass][1];
    m_nPhotometric = table[nClass][2];
    m_nCompression = table[nClass][3];
}

// A missing or unreadable tag counts as success with the TIFF default of 2 by 2. False means that
// the tag holds a factor other than 1, 2 or 4, and the outputs then still show 2 and 2.
bool CImage::GetSubsampling(int32_t& nHorizontal, int32_t& nVertical) const
{
    nHorizontal = 2;
    nVertical = 2;
    CEntry const* p = m_directory.GetEntry(eYCbCrSubSampling);
    if (!p || p->m_nCount != 2)
        return true;
    int32_t v[2] = {0, 0};
    if (!p->GetIntArray(GetInput(), 2, v))
        return true;
    if (!ValidSubsampling(v[0]) || !ValidSubsampling(v[1]))
        return false;
    nHorizontal = v[0];
    nVertical = v[1];
    return true;
}

// Both JPEG forms are left out because GetSamples hands out their decoder's result without the
// YCbCr filter.
bool CImage::IsSubsampledYCbCr() const
{
    return m_nPhotometric == eYCbCr && m_nCompression != eJPEG && m_nCompression != eOJPEG;
}

namespace {

// a * b * c, or -1 when the product leaves 63 bits (a declared size no row can have).
int64_t ProductOrNone(int64_t a, int64_t b, int64_t c = 1)
{
    int64_t n = 0;
    // The margin of 64 below the limit leaves callers room to add their rounding term of 7.
    if (__builtin_mul_overflow(a, b, &n) || __builtin_mul_overflow(n, c, &n) || n > INT64_MAX - 64)
        return -1;
    return n;
}

} // namespace

// Gives the bytes of one row, or -1 when the declared size overflows. For subsampled YCbCr it is
// an average over the rows of a block and not the length of a real row; GetUnitRows gives the
// layout as stored.
int64_t CImage::GetStride() const
{
    int64_t const nWidth = m_nWidth;
    if (m_nPhotometric == eYCbCr && m_nCompression != eJPEG) {
        CEntry const* p = m_directory.GetEntry(eYCbCrSubSampling);
        int32_t v[2] = {0, 0};
        if (p && p->m_nCount == 2 && p->GetIntArray(GetInput(), 2, v) && v[0] > 0 && v[1] > 0) {
            // A block of b pixels takes b luma bytes and 2 chroma bytes. At 2 by 2 a width of 100
            // gives (100 * 6 + 3) / 4 = 150 bytes. The line for a missing tag is the same sum with
            // b at 4.
            int64_t const b = static_cast<int64_t>(v[0]) * v[1];
            int64_t const n = ProductOrNone(nWidth, b + 2);
            return n < 0 ? -1 : (n + b - 1) / b;
        }
        return (nWidth * 6 + 3) / 4;
    }
    // With separate planes a row holds one sample per pixel. Rows end on a byte: 10 pixels of 1
    // bit take 2 bytes.
    int64_t const nBits = ProductOrNone(nWidth, m_nBitsPerSample, m_nPlanarConfiguration != 2 ? m_nSamplesPerPixel : 1);
    return nBits < 0 ? -1 : (nBits + 7) / 8;
}

// Describes a piece as it is stored: bytes per stored row and the number of such rows. Subsampled
// data has one stored row per row of blocks, so nRowCount can be smaller than nRows. Overflow
// shows as an nRowBytes of -1.
void CImage::GetUnitRows(int64_t nWidth, int64_t nRows, int64_t& nRowBytes, int64_t& nRowCount) const
{
    int32_t h = 1, v = 1;
    if (IsSubsampledYCbCr() && GetSubsampling(h, v)) {
        // Blocks at the edges are stored whole: at 2 by 2 and 8 bits, 5 by 5 pixels make 3 blocks
        // of 6 bytes, 18 bytes a row, in 3 rows.
        int64_t const nBlocks = (nWidth + h - 1) / h;
        int64_t const nBits = ProductOrNone(nBlocks, h * v + 2, m_nBitsPerSample);
        nRowBytes = nBits < 0 ? -1 : nBits / 8;
        nRowCount = (nRows + v - 1) / v;
        return;
    }
    int64_t const nBits = ProductOrNone(nWidth, m_nBitsPerSample, m_nPlanarConfiguration != 2 ? m_nSamplesPerPixel : 1);
    nRowBytes = nBits < 0 ? -1 : (nBits + 7) / 8;
    nRowCount = nRows;
}

// Wraps one strip or tile in the decoder for the image's compression. Null means an unusable
// stream, an unknown compression, or a codestream larger than its piece.
TStreamPtr CImage::GetDecompressedStream(IBasicStream<unsigned char>* pStream)
{
    if (!RUV::IsObjectAddress(pStream) || !m_pDocument)
        return nullptr;
    TStreamPtr pInput(pStream);
    // Fill order 2 stores the least significant bit first. The swap comes before the decoders,
    // which then see one bit order, and it applies to uncompressed data too.
    if (m_nFillOrder == 2)
        pInput = new CSwapBitsFilter(pInput.get());
    RUV::IErrorContext* pContext = m_pDocument->GetErrorContext();
    // Used for LZW and Flate, the compressions here that honour the predictor tag; with any other
    // predictor value the decoder is returned as it is.
    auto withPredictor = [&](IBasicStream<unsigned char>* pDecoder) -> TStreamPtr {
        TStreamPtr pResult(pDecoder);
        if (m_nPredictor != 2)
            return pResult;
        // The differences run along the rows of the piece: tile rows for tiles, one
        // sample per pixel for planes.
        bool const bPlanar = m_nPlanarConfiguration == 2 && m_nSamplesPerPixel > 1;
        int64_t const nWidth = m_nTileCount > 0 ? m_nTileWidth : m_nWidth;
        // A row of 100 RGB pixels at 8 bits is 300 bytes, or 100 when the planes are separate.
        int64_t const nRowBits = nWidth * m_nBitsPerSample * (bPlanar ? 1 : m_nSamplesPerPixel);
        return TStreamPtr(new CPredictorDecodeFilter(this, pResult.get(), bPlanar, static_cast<uint64_t>((nRowBits + 7) / 8)));
    };
    switch (m_nCompression) {
    case eCompressionNone:
        return pInput;
    case eCCITTRLE:
    case eCCITTFax3:
    case eCCITTFax4: {
        RUV::CCCITTParameters p;
        // A tile is padded to its full size, so its own width counts and not that of the image; a
        // wrong width would throw off each coded line.
        p.m_nColumns = m_nTileCount > 0 ? m_nTileWidth : m_nWidth;
        p.m_nRows = m_nTileCount > 0 ? m_nTileLength : m_nHeight;
        p.m_bBlackIs1 = true;
        p.m_bEndOfBlock = false;
        p.m_bReverseBits = false;
        if (m_nCompression == eCCITTRLE) {
            p.m_nK = 0;
            p.m_bFillBits = true;
            p.m_bEndOfLine = false;
        } else if (m_nCompression == eCCITTFax3) {
            // Bit 0 of the options asks for two-dimensional coding. K then follows the vertical
            // resolution, which ReadMembers has turned into dots per inch: 200 gives 4 and 100
            // gives 2. WriteStrip picks K by the same rule.
            p.m_nK = (m_nT4Options & 1) ? (m_dYResolution > 150.0 ? 4 : 2) : 0;
            p.m_bFillBits = (m_nT4Options & 4) != 0;
            p.m_bEndOfLine = true;
        } else {
            p.m_nK = -1;
            p.m_bEndOfLine = false;
        }
        return TStreamPtr(new RUV::CCCITTFaxDecodeFilter(pInput.get(), &p, pContext));
    }
    case eLZW:
        return withPredictor(new CLZWStripDecodeFilter(pInput.get(), pContext));
    case eJPEG: {
        RUV::CDCTParameters p;
        p.m_nColorTransform = m_nPhotometric == eYCbCr ? 1 : 0;
        TStreamPtr pTables = GetStream(eJPEGTables);
        return TStreamPtr(new RUV::CDCTDecodeFilter(pInput.get(), &p, pContext, pTables.get()));
    }
    case eDeflate:
    case eDeflateOld:
        return withPredictor(new RUV::CFlateDecodeFilter(pInput.get(), pContext, false));
    case ePackBits:
        return TStreamPtr(new CPackBitsDecodeFilter(pInput.get()));
    case eJPEG2000: {
        RUV::CJPXParameters p;
        TStreamPtr pDecoder(new RUV::CJPXDecodeFilter(pInput.get(), &p, pContext));
        // The size in p is looked at after the decoder is built and before a row is read from it.
        if (!CodestreamFitsPiece(p.m_nWidth, p.m_nHeight, m_nTileCount, m_nTileWidth, m_nTileLength, m_nWidth, m_nHeight))
            return nullptr;
        return pDecoder;
    }
    case eJBIG2: {
        RUV::CJBIG2Parameters p;
        TStreamPtr pDecoder(new RUV::CJBIG2DecodeFilter(pInput.get(), &p, pContext));
        if (!CodestreamFitsPiece(p.m_nWidth, p.m_nHeight, m_nTileCount, m_nTileWidth, m_nTileLength, m_nWidth, m_nHeight))
            return nullptr;
        return pDecoder;
    }
    default:
        return nullptr;
    }
}

// Gives the piece that holds the whole image, still compressed, or null when the image is split
// into several.
TStreamPtr CImage::GetSinglePiece() const
{
    if (m_nStripCount == 1)
        return GetPieceStream(m_stripOffsets[0], m_stripByteCounts[0]);
    if (m_nStripCount == 0 && m_nTileCount == 1)
        return GetPieceStream(m_tileOffsets[0], m_tileByteCounts[0]);
    return nullptr;
}

// Returns the image's Group 4 data, high bit first, when the check finds it canonical for this
// width and height, and null otherwise. It covers single-strip bilevel images without extras.
TStreamPtr CImage::GetReproducibleGroup4()
{
    if (m_nCompression != eCCITTFax4 || m_nExtraSampleCount > 0 || m_nStripCount != 1 || m_nSamplesPerPixel != 1 ||
        m_nBitsPerSample != 1 || m_nWidth <= 0 || m_nHeight <= 0 || !m_pDocument || !GetInput())
        return nullptr;
    TStreamPtr const pPiece = GetSinglePiece();
    if (!pPiece || !pPiece->Reset())
        return nullptr;
    // The check reads the piece once, in place of a copy. Bytes of the least significant
    // bit first are kept with their bits reversed, which needs a copy; others are kept as
    // the piece, read again when they are written.
    if (m_nFillOrder != 2) {
        // The check reads the stream to its end, so it is rewound before it is handed out.
        if (!RUV::IsCanonicalGroup4Stream(pPiece.get(), m_nWidth, m_nHeight, false) || !pPiece->Reset())
            return nullptr;
        return pPiece;
    }
    // The piece is bounded by the file.
    std::vector<unsigned char> data;
    unsigned char buffer[8192];
    for (uint64_t n; (n = pPiece->Read(buffer, sizeof buffer)) > 0;)
        data.insert(data.end(), buffer, buffer + n);
    // The table gives each byte with its bits reversed: 0x01 becomes 0x80.
    for (unsigned char& c : data)
        c = RUV::g_swapbits[c];
    if (!RUV::IsCanonicalGroup4(data.data(), data.size(), m_nWidth, m_nHeight))
        return nullptr;
    return TStreamPtr(new RUV::CMemoryStream(data.data(), static_cast<unsigned long>(data.size())));
}

// Chooses the stream that delivers decoded rows for the layout at hand. Separate planes are tested
// first, because they too have strip or tile tables, but their pieces hold one sample per pixel.
TStreamPtr CImage::GetSamples()
{
    if (!m_pDocument || !GetInput())
        return nullptr;
    // Old-style JPEG does not go through the strip and tile streams: the extractor gathers its
    // data into one JPEG stream.
    if (m_nCompression == eOJPEG) {
        CJPEGExtractor extractor(this);
        TStreamPtr pJPEG = extractor.GetStream();
        if (!pJPEG)
            return nullptr;
        RUV::CDCTParameters p;
        if (m_nPhotometric == eYCbCr)
            p.m_nColorTransform = 1;
        return TStreamPtr(new RUV::CDCTDecodeFilter(pJPEG.get(), &p, m_pDocument->GetErrorContext()));
    }
    TStreamPtr pResult;
    if (m_nPlanarConfiguration == 2 && m_nSamplesPerPixel > 1) {
        pResult = new CPlanarStream(this);
    } else if (m_nStripCount == 1) {
        // The temporary piece lives until the end of this statement, and GetDecompressedStream
        // takes its own hold on it before then.
        pResult = GetDecompressedStream(GetPieceStream(m_stripOffsets[0], m_stripByteCounts[0]).get());
    } else if (m_nStripCount > 1) {
        pResult = new CStripedStream(this, 0, 0);
    } else if (m_nTileCount == 1 && m_nTileWidth == m_nWidth) {
        // One tile as wide as the image decodes as it is; a wider one is cut by the
        // tiled stream.
        pResult = GetDecompressedStream(GetPieceStream(m_tileOffsets[0], m_tileByteCounts[0]).get());
    } else if (m_nTileCount > 0) {
        pResult = new CTiledStream(this);
    }
    // The filter turns the stored YCbCr blocks into pixels. New-style JPEG is left out because its
    // decoder has been told of the transform, and old-style JPEG has returned already.
    if (pResult && m_nPhotometric == eYCbCr && m_nCompression != eJPEG)
        pResult = new CYCbCrDecodeFilter(pResult.get(), this);
    return pResult;
}

TStreamPtr CImage::GetIntegerSamples(IBasicStream<unsigned char>* pStream)
{
    return TStreamPtr(new CIntegerSampleStream(pStream, this));
}

// Hands out the compressed data unchanged if a reader could take it as it stands. The data is
// decoded once as a trial, and a reported error or too few bytes give null, upon which Copy falls
// back to decoded samples. Images with extra samples are not passed through.
TStreamPtr CImage::GetCompressedStream()
{
    if (m_nExtraSampleCount > 0 || !m_pDocument || !GetInput())
        return nullptr;
    TStreamPtr pCandidate;
    switch (m_nCompression) {
    case eCCITTFax4:
    case eJPEG2000:
    case eJBIG2:
        pCandidate = GetSinglePiece();
        break;
    case eJPEG:
        // Data that depends on shared tables in another tag would not decode by itself.
        if (!m_directory.GetEntry(eJPEGTables))
            pCandidate = GetSinglePiece();
        break;
    case eOJPEG: {
        if (m_nFillOrder == 2)
            return nullptr;
        CJPEGExtractor extractor(this);
        TStreamPtr pJPEG = extractor.GetStream();
        if (!pJPEG)
            return nullptr;
        CObjectPtr<RUV::CMemoryStream> pMemory(new RUV::CMemoryStream(0, 8192));
        {
            // The output buffer ends with this block, so what it holds has gone to the memory
            // stream before that is used.
            CObjectPtr<CBufferedOutputStream> pOutput(new CBufferedOutputStream(pMemory.get(), true));
            CJPEGCopier copier(this);
            copier.Copy(pOutput.get(), pJPEG.get());
        }
        pCandidate = pMemory.get();
        break;
    }
    default:
        // No pass-through format.
        return nullptr;
    }
    if (!pCandidate)
        return nullptr;
    // The result goes out high bit first, so the caller need not know the fill order; Copy sets
    // its own to 0.
    if (m_nFillOrder == 2 && m_nCompression != eOJPEG)
        pCandidate = new CSwapBitsFilter(pCandidate.get());

    // A handler of its own collects the errors of the trial and keeps them out of the document's
    // error context.
    RUV::CStreamErrorHandler handler(nullptr, RUV::CTextStream::eEncodingLocale);
    handler.SetReportingLevel(RUV::CErrorHandler::eReportWarnings);
    TStreamPtr pDecoder;
    if (m_nCompression == eCCITTFax4) {
        RUV::CCCITTParameters p;
        p.m_nK = -1;
        p.m_nColumns = m_nWidth;
        pDecoder = new RUV::CCCITTFaxDecodeFilter(pCandidate.get(), &p, &handler);
    } else if (m_nCompression == eJPEG2000) {
        // Only data whose colour, channels and depths a PDF reader takes as they are goes
        // out unchanged: no error, no unspecified channel.
        RUV::CJPXParameters p;
        p.m_nCheckFlags = 27;
        pDecoder = new RUV::CJPXDecodeFilter(pCandidate.get(), &p, &handler);
        // The four bits asked for must still be set, and bits 64 and 128 must be clear; 4 and 32
        // do not matter. So 27 and 59 pass, while 91 does not.
        if ((p.m_nCheckFlags & 219) != 27 ||
            !CodestreamFitsPiece(p.m_nWidth, p.m_nHeight, m_nTileCount, m_nTileWidth, m_nTileLength, m_nWidth, m_nHeight))
            return nullptr;
    } else if (m_nCompression == eJBIG2) {
        RUV::CJBIG2Parameters p;
        pDecoder = new RUV::CJBIG2DecodeFilter(pCandidate.get(), &p, &handler);
        if (!CodestreamFitsPiece(p.m_nWidth, p.m_nHeight, m_nTileCount, m_nTileWidth, m_nTileLength, m_nWidth, m_nHeight))
            return nullptr;
    } else {
        RUV::CDCTParameters p;
        p.m_bReportAllWarnings = true;
        pDecoder = new RUV::CDCTDecodeFilter(pCandidate.get(), &p, &handler);
    }
    // Asked after construction, after each block and at the end, since a decoder can report an
    // error and still deliver bytes.
    auto failed = [&]() { return (handler.GetErrorFlags() & 0x80008000u) != 0; };
    if (failed())
        return nullptr;
    if (!pDecoder->IsValid() || !pCandidate->Reset()) {
        pCandidate->Reset();
        return pCandidate;
    }
    uint64_t const nBlock = std::max<uint64_t>(pDecoder->GetPreferredBufferSize(), 1);
    // The block is at least 1 byte and at most 1 MiB, whatever size the decoder prefers.
    std::vector<unsigned char> block(static_cast<size_t>(std::min<uint64_t>(nBlock, 1 << 20)));
    uint64_t nTotal = 0;
    for (;;) {
        int64_t const n = pDecoder->Read2(block.data(), block.size());
        if (n < 0 || failed())
            return nullptr;
        if (n == 0)
            break;
        nTotal += static_cast<uint64_t>(n);
    }
    if (failed())
        return nullptr;
    // The rows are counted with their padding: 1700 pixels of 1 bit are 213 bytes, and 2200 such
    // rows make 468600. More than that is accepted.
    uint64_t const nExpected = static_cast<uint64_t>(m_nHeight) *
                               ((static_cast<uint64_t>(m_nWidth) * static_cast<uint64_t>(m_nSamplesPerPixel) *
                                     static_cast<uint64_t>(m_nBitsPerSample) + 7) / 8);
    if (nTotal < nExpected)
        return nullptr;
    // The decoder reads from the candidate, so it is let go before the candidate is rewound for
    // the caller.
    pDecoder = nullptr;
    pCandidate->Reset();
    return pCandidate;
}

// Reads the sub image afresh on each call; the caller gets a new object. Null covers a bad index,
// an offset that the document turns down, and a directory that cannot be read.
RUV::CObjectPtr<CImage> CImage::GetSubImage(int32_t nIndex)
{
    if (nIndex < 0 || nIndex >= m_nSubImageCount || !m_pDocument)
        return nullptr;
    int64_t const nOffset = m_pDocument->ValidateOffset(static_cast<uint32_t>(m_anSubImageOffsets[nIndex]));
    if (nOffset == 0)
        return nullptr;
    RUV::CObjectPtr<CImage> pImage(new CImage(m_pDocument));
    if (!pImage->Read(nOffset))
        return nullptr;
    return pImage;
}

// A next offset of 0 ends the chain. Null also stands for a directory that cannot be read, so a
// caller cannot tell the two apart.
RUV::CObjectPtr<CImage> CImage::GetNextImage()
{
    int64_t const nOffset = m_directory.GetNextOffset();
    if (nOffset == 0 || !m_pDocument)
        return nullptr;
    RUV::CObjectPtr<CImage> pImage(new CImage(m_pDocument));
    if (!pImage->Read(nOffset))
        return nullptr;
    return pImage;
}

// Stores the directory offset of pImage, so pImage must have been written before: an offset of 0
// marks an unwritten directory. It must also come before this image's own Write, which puts the
// list into the file.
bool CImage::AddSubImage(CImage* pImage)
{
    if (!pImage || m_nSubImageCount >= kMaxSubImages)
        return false;
    m_anSubImageOffsets[m_nSubImageCount++] = static_cast<int32_t>(pImage->GetDirectory().GetOffset());
    return true;
}

// As in AddSubImage, the other image must already have its place in the file.
bool CImage::SetNextImage(CImage* pImage)
{
    if (!pImage)
        return false;
    m_directory.SetNextOffset(pImage->GetDirectory().GetOffset());
    return true;
}

// Exposes the value of a tag as a stream, with the entry's value as file position and its count as
// a length in bytes.
TStreamPtr CImage::GetStream(uint16_t nTag)
{
    CEntry const* p = m_directory.GetEntry(nTag);
    CBufferedInputStream* pInput = GetInput();
    if (!p || !pInput || p->m_nCount <= 0)
        return nullptr;
    return TStreamPtr(new RUV::CEmbeddedStream(pInput, p->m_nValue, p->m_nCount));
}

// Copies the stream to the current end of the output and points the entry at it. This must happen
// before Write, because the entry has to be in the directory when that goes out.
bool CImage::SetStream(uint16_t nTag, uint16_t nType, IBasicStream<unsigned char>* pStream)
{
    CBufferedOutputStream* pOutput = m_pDocument ? m_pDocument->GetOutputStream() : nullptr;
    if (!RUV::IsValidObject(pStream) || !pOutput || !pStream->Reset())
        return false;
    int64_t const nStart = pOutput->Tell();
    pOutput->Copy(pStream, INT64_MAX, false);
    CEntry* pEntry = m_directory.AddEntry(nTag, nType);
    pEntry->m_nValue = static_cast<uint32_t>(nStart);
    pEntry->m_nCount = static_cast<int32_t>(pOutput->Tell() - nStart);
    return true;
}

TStreamPtr CImage::GetXMPPacket() { return GetStream(eXMPPacket); }
TStreamPtr CImage::GetICCProfile() { return GetStream(eICCProfile); }
bool CImage::SetXMPPacket(IBasicStream<unsigned char>* pStream) { return SetStream(eXMPPacket, eByte, pStream); }
bool CImage::SetICCProfile(IBasicStream<unsigned char>* pStream) { return SetStream(eICCProfile, eUndefined, pStream); }

// ---------------------------------------------------------------------------
// Writing

void CImage::SetData(IBasicStream<unsigned char>* pStream, bool bRaw)
{
    // A true bRaw means decoded samples that Write has to encode, and false means data already in
    // the image's compression.
    m_pData = pStream;
    m_bDataIsSamples = bRaw;
}

void CImage::AddShort(uint16_t nTag, int32_t nValue)
{
    m_directory.AddEntry(nTag, eShort)->m_nValue = static_cast<uint32_t>(nValue);
}

void CImage::AddLong(uint16_t nTag, int32_t nValue)
{
    m_directory.AddEntry(nTag, eLong)->m_nValue = static_cast<uint32_t>(nValue);
}

void CImage::AddArray(uint16_t nTag, uint16_t nType, int32_t nCount, int32_t const* pValues)
{
    // The output stream is passed on so that values too long for the entry can be placed in the
    // file; the call therefore belongs before the directory is written.
    m_directory.AddEntry(nTag, nType)->SetIntArray(m_pDocument->GetOutputStream(), nCount, pValues);
}

void CImage::AddRational(uint16_t nTag, double dValue)
{
    m_directory.AddEntry(nTag, eRational)->SetFloat(m_pDocument->GetOutputStream(), dValue);
}

// Writes the next strip, counting from the top, and records its offset and length. It may change
// m_nCompression and m_nPredictor to what it really wrote, so the tags for them must be added
// afterwards.
bool CImage::WriteStrip(IBasicStream<unsigned char>* pStream, bool bRaw)
{
    CBufferedOutputStream* pOutput = m_pDocument ? m_pDocument->GetOutputStream() : nullptr;
    if (!RUV::IsObjectAddress(pStream) || !pOutput)
        return false;
    // The first call lays out the tables. Rows per strip outside 1 to the height mean one strip.
    if (m_stripOffsets.empty()) {
        if (m_nRowsPerStrip <= 0 || m_nRowsPerStrip > m_nHeight)
            m_nRowsPerStrip = m_nHeight;
        if (m_nRowsPerStrip <= 0)
            return false;
        // Rounded up: a height of 100 with 40 rows per strip gives 3 strips.
        m_nStripCount = static_cast<int32_t>((static_cast<int64_t>(m_nHeight) + m_nRowsPerStrip - 1) / m_nRowsPerStrip);
        m_stripOffsets.assign(static_cast<size_t>(m_nStripCount), 0);
        m_stripByteCounts.assign(static_cast<size_t>(m_nStripCount), 0);
        m_nStripsWritten = 0;
    }
    if (m_nStripsWritten >= m_nStripCount)
        return false;
    if (m_nCompression == eOJPEG || m_nCompression == eJPEG) {
        // JPEG data is kept for WriteJPEG, which needs the whole image at once. With several
        // strips the image changes to LZW.
        if (m_nStripCount == 1) {
            SetData(pStream, bRaw);
            return true;
        }
        m_nCompression = eLZW;
    }
    int64_t const nStart = AlignOutput(pOutput);
    if (!pStream->Reset())
        return false;
    // Keeps the caller's stream alive while the filters built around it below come and go.
    RUV::CObjectPtr<IBasicStream<unsigned char>> pHold(pStream);
    if (!bRaw) {
        if (!pOutput->Copy(pStream, INT64_MAX, false))
            return false;
    } else {
        int64_t const nStride = GetStride();
        if (nStride <= 0)
            return false;
        // The last strip takes what is left: 100 - 40 * 2 = 20 rows.
        int64_t const nRows = m_nStripsWritten == m_nStripCount - 1
                                  ? m_nHeight - static_cast<int64_t>(m_nRowsPerStrip) * m_nStripsWritten
                                  : m_nRowsPerStrip;
        TStreamPtr pEncoder;
        TStreamPtr pInner;
        // Differencing is written for 8- and 16-bit samples only.
        if (m_nPredictor == 2 && m_nBitsPerSample != 8 && m_nBitsPerSample != 16)
            m_nPredictor = 0;
        // Raw 16- and 32-bit samples come high byte first; the file is little-endian
        // (the predictor does its own conversion).
        TStreamPtr pSamples(pStream);
        bool const bPredicted = m_nPredictor == 2 && (m_nCompression == eLZW || m_nCompression == eDeflate ||
                                                      m_nCompression == eDeflateOld);
        // A JPEG 2000 or JBIG2 encoder takes the samples high byte first, whatever the file.
        bool const bCodestream = m_nCompression == eJPEG2000 || m_nCompression == eJBIG2;
        // Codestream encoders and the predictor are left out because they take the samples high
        // byte first; a swap here would turn those bytes round a second time.
        if ((m_nBitsPerSample == 16 || m_nBitsPerSample == 32) && !bPredicted && !bCodestream &&
            !pOutput->IsBigEndian())
            pSamples = new CSwapBytesFilter(pSamples.get(), m_nBitsPerSample / 8);
        // Those two encoders place their output by seeking, so they write into memory,
        // which is copied to the file when they are done.
        CObjectPtr<RUV::CMemoryStream> pMemory;
        if (bCodestream)
            pMemory = new RUV::CMemoryStream(0, 65536);
        switch (m_nCompression) {
        case eCCITTRLE:
        case eCCITTFax3:
        case eCCITTFax4: {
            RUV::CCCITTParameters p;
            p.m_nColumns = m_nWidth;
            p.m_nRows = m_nHeight;
            p.m_bBlackIs1 = true;
            p.m_bReverseBits = m_nFillOrder == 2;
            if (m_nCompression == eCCITTRLE) {
                p.m_nK = 0;
                p.m_bFillBits = true;
                p.m_bEndOfLine = false;
                p.m_bEndOfBlock = false;
            } else if (m_nCompression == eCCITTFax3) {
                p.m_nK = (m_nT4Options & 1) ? (m_dYResolution > 150.0 ? 4 : 2) : 0;
                p.m_bFillBits = (m_nT4Options & 4) != 0;
                p.m_bEndOfLine = true;
                p.m_bEndOfBlock = true;
            } else {
                p.m_nK = -1;
                p.m_bEndOfLine = false;
                p.m_bEndOfBlock = true;
            }
            pEncoder = new RUV::CCCITTFaxEncodeFilter(pOutput, &p, m_pDocument->GetErrorContext());
            break;
        }
        case eLZW: {
            RUV::CLZWParameters p;
            pInner = new RUV::CLZWEncodeFilter(pOutput, &p);
            // The predictor sits in front of the compressor: samples go through the differences
            // first and then into LZW. Flate below is built the same way.
            if (m_nPredictor == 2)
                pEncoder = new CPredictorEncodeFilter(this, pInner.get(), pOutput->IsBigEndian());
            else
                pEncoder = pInner;
            break;
        }
        case eDeflate:
        case eDeflateOld:
            pInner = new RUV::CFlateEncodeFilter(pOutput, m_pDocument->GetErrorContext(), false, m_nQuality <= 59);
            if (m_nPredictor == 2)
                pEncoder = new CPredictorEncodeFilter(this, pInner.get(), pOutput->IsBigEndian());
            else
                pEncoder = pInner;
            break;
        case ePackBits:
            // The encoder packs row by row, so it is given the stride as its row length.
            pEncoder = new CPackBitsEncodeFilter(pOutput, static_cast<uint64_t>(nStride));
            break;
        case eJPEG2000: {
            RUV::CJPXParameters p;
            p.m_dXResolution = m_dXResolution;
            p.m_dYResolution = m_dYResolution;
            p.m_nWidth = m_nWidth;
            p.m_nHeight = m_nHeight;
            p.m_nBitsPerComponent = m_nBitsPerSample;
            p.m_nComponents = m_nSamplesPerPixel;
            p.m_nQuality = m_nQuality;
            switch (m_nPhotometric) {
            case eRGB:
            case ePalette:
                p.m_nColorSpace = 1;
                break;
            case eSeparated:
                p.m_nColorSpace = 2;
                break;
            case eYCbCr:
                p.m_nColorSpace = 3;
                break;
            case eCIELab:
                p.m_nColorSpace = 4;
                break;
            default:
                p.m_nColorSpace = 0;
                break;
            }
            pEncoder = new RUV::CJPXEncodeFilter(pMemory.get(), &p, m_pDocument->GetErrorContext());
            break;
        }
        case eJBIG2: {
            RUV::CJBIG2Parameters p;
            p.m_nWidth = m_nWidth;
            p.m_nHeight = m_nHeight;
            p.m_dXResolution = m_dXResolution;
            p.m_dYResolution = m_dYResolution;
            pEncoder = new RUV::CJBIG2EncodeFilter(pMemory.get(), &p, m_pDocument->GetErrorContext());
            break;
        }
        default:
            // Uncompressed samples go straight into the output.
            pEncoder = pOutput;
            break;
        }
        // A second hold on the compressor would keep it alive past the release of pEncoder below,
        // and its last bytes would not be in the file when the length is taken.
        pInner = nullptr;
        if (!pEncoder->IsValid())
            return false;
        // Whole rows at a time: some encoders take nothing less.
        bool bCopied = true;
        {
            // As many whole rows as fit in 64 KiB, but at least one: a stride of 300 gives 218
            // rows, which is 65400 bytes.
            uint64_t const nRowsPerBlock = std::max<uint64_t>(1, (uint64_t{1} << 16) / static_cast<uint64_t>(std::max<int64_t>(nStride, 1)));
            std::vector<unsigned char> block(static_cast<size_t>(nRowsPerBlock * static_cast<uint64_t>(nStride)));
            uint64_t nLeft = static_cast<uint64_t>(nRows) * static_cast<uint64_t>(nStride);
            while (nLeft > 0 && bCopied) {
                uint64_t const nWant = std::min<uint64_t>(nLeft, block.size());
                uint64_t const nGot = pSamples->ReadAll(block.data(), nWant);
                if (nGot == 0)
                    break;
                bCopied = pEncoder->WriteAll(block.data(), nGot);
                nLeft -= nGot;
                // A short read means the source has run dry. The strip then ends with what came,
                // and this is not treated as a failure.
                if (nGot < nWant)
                    break;
            }
        }
        // Releasing the encoder completes its output.
        pEncoder = nullptr;
        if (!bCopied)
            return false;
        if (pMemory) {
            if (!pMemory->Reset() || !pOutput->Copy(pMemory.get(), INT64_MAX, false))
                return false;
        }
    }
    m_stripOffsets[static_cast<size_t>(m_nStripsWritten)] = static_cast<int32_t>(nStart);
    // Taken after the encoder is released and the memory copied, so the length covers the
    // encoder's closing bytes.
    m_stripByteCounts[static_cast<size_t>(m_nStripsWritten)] = static_cast<int32_t>(pOutput->Tell() - nStart);
    ++m_nStripsWritten;
    return true;
}

// Encodes the data if it is still samples, copies the JPEG stream to the output, and builds the
// entries from what the copier found in it. The dimensions, depth and component count in the
// directory therefore come from the JPEG header and not from the members.
bool CImage::WriteJPEG()
{
    CBufferedOutputStream* pOutput = m_pDocument->GetOutputStream();
    if (!m_pData)
        return false;
    AlignOutput(pOutput);
    if (!m_pData->Reset())
        return false;
    TStreamPtr pJPEG = m_pData;
    if (m_bDataIsSamples) {
        // The image keeps what it was told until the samples are encoded: the palette filter
        // reads its colour map.
        TStreamPtr pSamples = m_pData;
        int32_t nPhotometric = m_nPhotometric;
        int32_t nComponents = m_nSamplesPerPixel;
        bool bPalette = false;
        // The JPEG is written black at zero, so samples that count the other way are inverted.
        if (m_nPhotometric == eWhiteIsZero && m_nBitsPerSample == 8) {
            pSamples = new CInvertFilter(pSamples.get());
            nPhotometric = eBlackIsZero;
        } else if (m_nPhotometric == ePalette && m_nBitsPerSample == 8 && m_nSamplesPerPixel == 1) {
            // JPEG has no palettes, so the indices become RGB samples, and the image goes on with
            // 3 components.
            pSamples = new CIndexDecodeFilter(pSamples.get(), this);
            if (!pSamples->IsValid())
                return false;
            nPhotometric = eRGB;
            nComponents = 3;
            bPalette = true;
        }
        RUV::CDCTParameters p;
        p.m_nWidth = m_nWidth;
        p.m_nHeight = m_nHeight;
        p.m_nComponents = nComponents;
        p.m_nQuality = m_nQuality;
        p.m_dXResolution = m_dXResolution;
        p.m_dYResolution = m_dYResolution;
        if (nPhotometric == eRGB && nComponents == 3) {
            p.m_nColorSpace = RUV::CDCTParameters::eRGB;
            // The encoder gets RGB and applies the transform itself, so the file holds YCbCr and
            // must be labelled so.
            p.m_nColorTransform = 1;
            nPhotometric = eYCbCr;
        } else if (nPhotometric == eYCbCr && nComponents == 3) {
            p.m_nColorSpace = RUV::CDCTParameters::eYCbCr;
        } else if (nPhotometric == eBlackIsZero && nComponents == 1) {
            p.m_nColorSpace = RUV::CDCTParameters::eGray;
        }
        CObjectPtr<RUV::CMemoryStream> pMemory(new RUV::CMemoryStream(0, 8192));
        {
            TStreamPtr pEncoder(new RUV::CDCTEncodeFilter(pMemory.get(), &p, m_pDocument->GetErrorContext()));
            if (!pEncoder->IsValid())
                return false;
            // Whole rows at a time: the encoder takes no part of one.
            int64_t const nRow = static_cast<int64_t>(m_nWidth) * nComponents;
            // As many whole rows as fit in 65536 bytes, but at least one: 1000 pixels of 3
            // components make rows of 3000 bytes, 21 to a block.
            int64_t const nRows = std::max<int64_t>(1, 65536 / std::max<int64_t>(nRow, 1));
            std::vector<unsigned char> rows(static_cast<size_t>(nRow * nRows));
            for (int64_t y = 0; y < m_nHeight; y += nRows) {
                uint64_t const nWant = static_cast<uint64_t>(nRow * std::min<int64_t>(nRows, m_nHeight - y));
                // Missing samples are filled with zeros, so the encoder receives all the rows it
                // was promised.
                uint64_t const nGot = pSamples->ReadAll(rows.data(), nWant);
                if (nGot < nWant)
                    std::fill(rows.begin() + static_cast<std::ptrdiff_t>(nGot),
                              rows.begin() + static_cast<std::ptrdiff_t>(nWant), 0);
                if (!pEncoder->WriteAll(rows.data(), nWant))
                    return false;
            }
        }
        // The filters go first, as the palette filter looks into this image; then the members may
        // take their new values.
        pSamples = nullptr;
        m_nPhotometric = nPhotometric;
        m_nSamplesPerPixel = nComponents;
        if (bPalette)
            m_colorMap.clear();
        pMemory->Reset();
        pJPEG = pMemory.get();
        // From here on the image holds compressed data, and the members already describe it.
        m_pData = pJPEG;
        m_bDataIsSamples = false;
    }
    CJPEGCopier copier(this);
    copier.Copy(pOutput, pJPEG.get());
    // Without a frame header there is nothing to fill the directory from.
    if (copier.m_nComponents <= 0 || copier.m_nWidth <= 0 || copier.m_nHeight <= 0)
        return false;
    if (!m_bDataIsSamples && pJPEG == m_pData && copier.m_nComponents > 0) {
        // Data that came compressed tells its photometric by its components.
        if (copier.m_nComponents == 1)
            m_nPhotometric = eBlackIsZero;
        else if (copier.m_nComponents == 3)
            m_nPhotometric = m_nPhotometric == eRGB && copier.m_nColorTransform == 0 ? eRGB : eYCbCr;
        else
            m_nPhotometric = eSeparated;
    }
    // Old-style JPEG lists its segments as strips, so it needs at least one.
    if (m_nCompression == eOJPEG && copier.m_segmentOffsets.empty())
        return false;
    int32_t const nComponents = copier.m_nComponents;
    if (m_nPlanarConfiguration != 0)
        AddShort(ePlanarConfiguration, m_nPlanarConfiguration);
    AddShort(ePhotometricInterpretation, m_nPhotometric);
    if (m_nPhotometric == eSeparated)
        AddShort(eInkSet, 1);
    AddShort(eCompressionTag, m_nCompression);
    AddLong(eImageWidth, copier.m_nWidth);
    AddLong(eImageLength, copier.m_nHeight);
    AddShort(eSamplesPerPixel, nComponents);
    std::vector<int32_t> values(static_cast<size_t>(std::max(nComponents, 1)), copier.m_nPrecision);
    AddArray(eBitsPerSample, eShort, nComponents, values.data());
    if (m_nExtraSampleCount > 0) {
        std::vector<int32_t> extra(m_aExtraSamples, m_aExtraSamples + m_nExtraSampleCount);
        AddArray(eExtraSamples, eShort, m_nExtraSampleCount, extra.data());
    }
    if (m_nCompression == eOJPEG) {
        AddShort(eJPEGProc, 1);
        AddLong(eJPEGInterchangeFormat, copier.m_nJPEGStart);
        AddLong(eJPEGInterchangeFormatLength, copier.m_nJPEGLength);
        AddShort(eJPEGRestartInterval, std::max(copier.m_nRestartInterval, 0));
        // Up to 8 components get table offsets. The selectors are masked to 0 to 3, which keeps
        // them within four tables of each kind.
        int32_t const nTables = std::min(nComponents, 8);
        std::vector<int32_t> q(static_cast<size_t>(nTables)), dc(static_cast<size_t>(nTables)), ac(static_cast<size_t>(nTables));
        for (int32_t c = 0; c < nTables; ++c) {
            CJPEGCopier::SComponent const& comp = copier.m_aComponents[c];
            q[static_cast<size_t>(c)] = copier.m_anQuantTables[comp.m_nQuantTable & 3];
            dc[static_cast<size_t>(c)] = copier.m_anDCTables[comp.m_nDCTable & 3];
            ac[static_cast<size_t>(c)] = copier.m_anACTables[comp.m_nACTable & 3];
        }
        AddArray(eJPEGQTables, eLong, nTables, q.data());
        AddArray(eJPEGDCTables, eLong, nTables, dc.data());
        AddArray(eJPEGACTables, eLong, nTables, ac.data());
        int32_t const nSegments = static_cast<int32_t>(copier.m_segmentOffsets.size());
        // Each segment becomes a strip with its own offset and length, next to the tags that
        // describe the stream as a whole.
        AddLong(eRowsPerStrip, copier.GetRowsPerSegment());
        AddArray(eStripOffsets, eLong, nSegments, copier.m_segmentOffsets.data());
        AddArray(eStripByteCounts, eLong, nSegments, copier.m_segmentByteCounts.data());
    } else {
        // The complete JPEG stream is one strip.
        AddLong(eRowsPerStrip, copier.m_nHeight);
        AddLong(eStripOffsets, copier.m_nJPEGStart);
        AddLong(eStripByteCounts, copier.m_nJPEGLength);
    }
    if (m_nPhotometric == eYCbCr) {
        // The usual luma weights for JPEG's YCbCr; they add up to 1.
        double const coefficients[3] = {0.299, 0.587, 0.114};
        m_directory.AddEntry(eYCbCrCoefficients, eRational)->SetFloatArray(pOutput, 3, coefficients);
        // The sampling factors of the first component, luma, serve as the subsampling: 2 and 2
        // when the chroma planes are halved both ways.
        int32_t const sampling[2] = {copier.m_aComponents[0].m_nHorizontal, copier.m_aComponents[0].m_nVertical};
        AddArray(eYCbCrSubSampling, eShort, 2, sampling);
        AddShort(eYCbCrPositioning, 2);
    }
    return true;
}

// Puts the pixel data into the output, then adds the entries, then writes the directory. It needs
// a document with an output stream.
bool CImage::Write()
{
    if (!m_pDocument || !m_pDocument->GetOutputStream())
        return false;
    // A directory with an offset is already in the file, so a second call does nothing and
    // succeeds.
    if (m_directory.GetOffset() != 0)
        return true;
    // No strip exists yet, so the check is made as if there were one.
    if (!IsValidWith(1, 0))
        return false;
    m_nStripCount = 0;
    m_stripOffsets.clear();
    m_stripByteCounts.clear();
    CBufferedOutputStream* pOutput = m_pDocument->GetOutputStream();
    if (m_nCompression != eOJPEG && m_nCompression != eJPEG) {
        // Comes before the tags because it can change the compression and the predictor.
        if (m_pData && !WriteStrip(m_pData.get(), m_bDataIsSamples))
            return false;
        if (m_nPlanarConfiguration != 0)
            AddShort(ePlanarConfiguration, m_nPlanarConfiguration);
        AddShort(ePhotometricInterpretation, m_nPhotometric);
        if (m_nPhotometric == eSeparated)
            AddShort(eInkSet, 1);
        if (m_nPhotometric == ePalette && m_nBitsPerSample >= 1 && m_nBitsPerSample <= 16) {
            // The tag has a fixed size of three planes, 3 << 8 = 768 values at 8 bits. A shorter
            // map is filled up with zeros.
            int32_t const nCount = 3 << m_nBitsPerSample;
            std::vector<int32_t> map(static_cast<size_t>(nCount), 0);
            std::copy_n(m_colorMap.begin(), std::min<size_t>(m_colorMap.size(), map.size()), map.begin());
            AddArray(eColorMap, eShort, nCount, map.data());
        }
        AddShort(eCompressionTag, m_nCompression);
        AddLong(eImageWidth, m_nWidth);
        AddLong(eImageLength, m_nHeight);
        AddShort(eSamplesPerPixel, m_nSamplesPerPixel);
        std::vector<int32_t> bits(static_cast<size_t>(m_nSamplesPerPixel), m_nBitsPerSample);
        AddArray(eBitsPerSample, eShort, m_nSamplesPerPixel, bits.data());
        if (m_nPredictor != 0)
            AddShort(ePredictor, m_nPredictor);
        // The fill order and fax options are written for fax data alone; WriteStrip honours
        // m_nFillOrder in the fax encoder and nowhere else.
        if (m_nCompression == eCCITTRLE || m_nCompression == eCCITTFax3 || m_nCompression == eCCITTFax4) {
            if (m_nFillOrder != 0)
                AddShort(eFillOrder, m_nFillOrder);
            if (m_nCompression == eCCITTFax4) {
                if (m_nT6Options != 0)
                    AddLong(eT6Options, m_nT6Options);
            } else if (m_nT4Options != 0) {
                AddLong(eT4Options, m_nT4Options);
            }
        }
        if (m_nExtraSampleCount > 0) {
            std::vector<int32_t> extra(m_aExtraSamples, m_aExtraSamples + m_nExtraSampleCount);
            AddArray(eExtraSamples, eShort, m_nExtraSampleCount, extra.data());
        }
        AddLong(eRowsPerStrip, m_nStripCount <= 1 ? m_nHeight : m_nRowsPerStrip);
        int32_t const nStrips = std::max(m_nStripCount, 1);
        m_stripOffsets.resize(static_cast<size_t>(nStrips));
        m_stripByteCounts.resize(static_cast<size_t>(nStrips));
        AddArray(eStripOffsets, eLong, nStrips, m_stripOffsets.data());
        AddArray(eStripByteCounts, eLong, nStrips, m_stripByteCounts.data());
    } else if (!WriteJPEG()) {
        return false;
    }
    // Written as 2, inches, without a look at the member, since ReadMembers has already turned
    // centimetre values into inches.
    AddShort(eResolutionUnit, 2);
    // The two resolutions are written as a pair: if one is 0, neither goes out.
    if (m_dXResolution != 0.0 && m_dYResolution != 0.0) {
        AddRational(eXResolution, m_dXResolution);
        AddRational(eYResolution, m_dYResolution);
    }
    if (m_dXPosition != 0.0)
        AddRational(eXPosition, m_dXPosition);
    if (m_dYPosition != 0.0)
        AddRational(eYPosition, m_dYPosition);
    if (m_nOrientation != 0)
        AddShort(eOrientation, m_nOrientation);
    if (m_nPageNumber != -1) {
        int32_t const pages[2] = {m_nPageNumber, m_nPageCount};
        AddArray(ePageNumber, eShort, 2, pages);
    }
    if (m_nNewSubfileType != 0)
        AddLong(eNewSubfileType, m_nNewSubfileType);
    if (m_anImageLayer[0] != 0)
        AddArray(eImageLayer, eShort, 2, m_anImageLayer);
    if (m_nSubImageCount > 0)
        AddArray(eSubIFDs, eLong, m_nSubImageCount, m_anSubImageOffsets);
    // Last, because its entries point at data that must already have its place in the output.
    return m_directory.Write(pOutput);
}

bool CPage::Write()
{
    // Noted before the base class writes, as that gives the directory its offset. A page is linked
    // into the file on its first write alone; linking it again would enter it twice.
    bool const bWritten = GetDirectory().GetOffset() != 0;
    if (!CImage::Write())
        return false;
    if (bWritten)
        return true;
    return GetDocument()->UpdateIFDOffset(GetDirectory().GetOffset());
}

// Takes over the description of the source and sets its pixels up as the data for a later Write.
// Nothing is written here. Without bRecompress the compressed data is tried first, and if it
// cannot be passed on, the image is decoded.
bool CImage::Copy(CImage* pSource, bool bRecompress)
{
    if (!pSource)
        return false;
    m_dXResolution = pSource->GetXResolution();
    m_dYResolution = pSource->GetYResolution();
    m_nWidth = pSource->GetWidth();
    m_nHeight = pSource->GetHeight();
    m_nSamplesPerPixel = pSource->GetSamplesPerPixel();
    SetExtraSamples(pSource->GetExtraSamples(), pSource->GetExtraSampleCount());
    m_nBitsPerSample = pSource->GetBitsPerSample();
    m_nPhotometric = pSource->GetPhotometric();
    m_colorMap.clear();
    // The source map must hold at least 3 << bits values, the size ReadMembers gives it.
    if (m_nPhotometric == ePalette && m_nBitsPerSample >= 1 && m_nBitsPerSample <= 16 && pSource->GetColorMap())
        m_colorMap.assign(pSource->GetColorMap(), pSource->GetColorMap() + (3 << m_nBitsPerSample));
    m_nCompression = pSource->GetCompression();
    m_nT4Options = pSource->m_nT4Options;
    m_nT6Options = pSource->m_nT6Options;
    m_nNewSubfileType = pSource->m_nNewSubfileType;
    m_anImageLayer[0] = pSource->m_anImageLayer[0];
    m_anImageLayer[1] = pSource->m_anImageLayer[1];
    m_nPredictor = pSource->m_nPredictor;
    m_nOrientation = pSource->m_nOrientation;
    m_nPlanarConfiguration = pSource->m_nPlanarConfiguration;
    m_nResolutionUnit = 2;
    // GetCompressedStream has already put the bits in the usual order, so the source's fill order
    // no longer applies.
    m_nFillOrder = 0;
    if (!bRecompress) {
        TStreamPtr pCompressed = pSource->GetCompressedStream();
        if (pCompressed) {
            SetData(pCompressed.get(), false);
            return true;
        }
    }
    TStreamPtr pSamples = pSource->GetSamples();
    // Raw samples travel high byte first: those of a little-endian file are turned.
    CBufferedInputStream const* pSourceInput = pSource->GetInput();
    // The JPEG and JPEG 2000 decoders are left out of the swap: their samples do not follow the
    // byte order of the file.
    if (pSamples && (m_nBitsPerSample == 16 || m_nBitsPerSample == 32) && pSourceInput &&
        !pSourceInput->IsBigEndian() && m_nCompression != eOJPEG && m_nCompression != eJPEG &&
        m_nCompression != eJPEG2000)
        pSamples = new CSwapBytesFilter(pSamples.get(), m_nBitsPerSample / 8);
    SetData(pSamples.get(), true);
    m_nFillOrder = 0;
    // Decoding has undone the differences and joined the planes, so both settings are reset; left
    // as they were, they would describe the samples wrongly.
    m_nPredictor = 0;
    m_nPlanarConfiguration = 0;
    // The decoded samples are RGB by now: the YCbCr filter or the JPEG decoder has converted them.
    if (m_nPhotometric == eYCbCr)
        m_nPhotometric = eRGB;
    return true;
}

} // namespace TIFF
