/*
 * Decodes JPEG 2000 data into packed rows of pixels, and encodes such rows back, by joining a
 * callback-driven codec to the buffered stream filters. For decoding, the constructor opens the
 * codec, describes the image and sizes a strip of whole rows; OnRead then copies from that strip
 * and calls Refill when it is used up. Refill has the codec deliver samples through My_JP2_Output
 * into one plane per component, then interleaves the planes into the strip. For encoding, OnWrite
 * only gathers the image in memory, and the destructor runs Compress, which pulls samples through
 * My_JP2_Input and sends the result out through My_JP2_Write. The codec gets the filter's address
 * as an integer, so a filter must stay at its address while its codec is open.
 */
#include <duzuru/filters/ruvfilterjpx.h>

#include <duzuru/filters/ruvcodecerrors.h>
#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvlog.h>

#include "jpeg2000/core/jp2_common.h"
#include "jpeg2000/api/jp2_compress.h"
#include "jpeg2000/api/jp2_decompress.h"
#include "jpeg2000/coding/jp2c_file_format.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace RUV {

// Indexed by m_nColorSpace, which the encoder's constructor limits to 0 to 5. The decoder's switch
// maps the codes back, except that index 3 (code 30) comes back as 1, because Refill converts
// those samples.
int32_t const g_cs[6] = {10, 20, 50, 30, 60, 40};
// The codes for an image with a palette: each is the matching g_cs code plus 1, and the decoder's
// switch accepts both.
int32_t const g_ics[6] = {11, 21, 51, 31, 61, 41};

namespace {

constexpr uint64_t kPreferred = 8192;

// Compress calls this on the way out of a destructor, where an escaping exception would end the
// program; hence the catch of everything.
void ReportJPX(IErrorContext* pContext, int64_t nResult)
{
    try {
        IErrorContext::ReportError(pContext, new CJPXError(CJPXError::GetErrorCode(static_cast<long>(nResult))));
    } catch (...) {
        // A report that cannot be made is dropped.
    }
}

void ReportJPXWarning(IErrorContext* pContext, int64_t nResult)
{
    try {
        IErrorContext::ReportError(pContext, new CJPXError(CJPXError::GetWarningCode(static_cast<long>(nResult))));
    } catch (...) {
        // A report that cannot be made is dropped.
    }
}

// The samples a codestream may decode to: this many, and this many per byte of it.
constexpr uint64_t kSamplesBase = uint64_t(1) << 20;
// Refill turns these two into a limit on the output position: 100 bytes of data give 1048576 +
// 2048 * 100 = 1253376.
constexpr uint64_t kSamplesPerByte = 2048;

// What a strip of several tile rows may hold, with its samples (8 bytes each, per component).
constexpr uint64_t kTileRowsBytes = uint64_t(16) << 20;
// What a strip of an image of one tile holds: the codec goes on from one strip to the next
// without decoding the tile again, so the strip need not hold the tile.
constexpr uint64_t kSingleTileStripBytes = uint64_t(1) << 20;

// Gives a buffer size in whole rows, as near to kPreferred as fits. Rows of 3000 bytes give 8192 /
// 3000 = 2 rows, so 6000 bytes, or 3000 if the image has a single row. A height of 0 sets no cap.
uint64_t PreferredSize(uint64_t nRowBytes, uint64_t nHeight)
{
    // Also guards the division below.
    if (nRowBytes == 0)
        return kPreferred;
    if (nRowBytes > kPreferred)
        return nRowBytes;
    uint64_t const nRows = kPreferred / nRowBytes;
    return nRowBytes * (nHeight == 0 ? nRows : std::min(nRows, nHeight));
}

// b bits at bit offset nBit of a row, most significant bit first.
void PutBits(unsigned char* pRow, uint64_t nBit, uint64_t nBits, uint64_t nValue)
{
    // A whole byte on a byte boundary needs no masking.
    if (nBits == 8 && (nBit & 7) == 0) {
        pRow[nBit >> 3] = static_cast<unsigned char>(nValue);
        return;
    }
    // Bits are both set and cleared, so whatever an earlier strip left in the row is overwritten,
    // while neighbouring bits stay. Writing 4 bits at offset 3 touches the masks 0x10, 0x08, 0x04
    // and 0x02 of the first byte.
    for (uint64_t i = 0; i < nBits; ++i) {
        uint64_t const bit = nBit + i;
        unsigned char const mask = static_cast<unsigned char>(0x80u >> (bit & 7));
        if ((nValue >> (nBits - 1 - i)) & 1)
            pRow[bit >> 3] |= mask;
        else
            pRow[bit >> 3] &= static_cast<unsigned char>(~mask);
    }
}

// The inverse of PutBits: from a row starting with 0xAB, 4 bits at offset 4 give 0x0B. The caller
// must keep the offset plus nBits inside the row.
uint64_t GetBits(unsigned char const* pRow, uint64_t nBit, uint64_t nBits)
{
    if (nBits == 8 && (nBit & 7) == 0)
        return pRow[nBit >> 3];
    uint64_t v = 0;
    for (uint64_t i = 0; i < nBits; ++i) {
        uint64_t const bit = nBit + i;
        v = (v << 1) | ((pRow[bit >> 3] >> (7 - (bit & 7))) & 1);
    }
    return v;
}

} // namespace

CJPXParameters::~CJPXParameters()
{
    delete[] m_pPalette;
}

// Moves the palette table and copies the other fields. The source keeps its entry and column
// counts but has a null table afterwards, so the counts alone do not show that a table is there.
void CJPXParameters::TakeFrom(CJPXParameters& source) noexcept
{
    // Without this, taking from itself would free the palette and then leave the pointer null.
    if (&source == this)
        return;
    delete[] m_pPalette;
    m_dXResolution = source.m_dXResolution;
    m_dYResolution = source.m_dYResolution;
    m_pPalette = source.m_pPalette;
    // Both destructors delete their table, so exactly one object may hold the pointer.
    source.m_pPalette = nullptr;
    m_nPaletteEntries = source.m_nPaletteEntries;
    m_nPaletteColumns = source.m_nPaletteColumns;
    m_nWidth = source.m_nWidth;
    m_nHeight = source.m_nHeight;
    m_nBitsPerComponent = source.m_nBitsPerComponent;
    m_nComponents = source.m_nComponents;
    m_nColorChannels = source.m_nColorChannels;
    m_nColorSpace = source.m_nColorSpace;
    std::memcpy(m_aLabRange, source.m_aLabRange, sizeof(m_aLabRange));
    m_nQuality = source.m_nQuality;
    m_nOpacityChannel = source.m_nOpacityChannel;
    m_bPremultiplied = source.m_bPremultiplied;
    m_nCheckFlags = source.m_nCheckFlags;
    m_nMemoryBudget = source.m_nMemoryBudget;
}

// --- Decoder ---------------------------------------------------------------------------

struct TJPXDecodeState {
    JP2_Decompress_Handle m_hCodec = nullptr;
    int64_t m_nResult = 0;
    // Finished output rows, packed as the reader gets them. m_pStrip and m_pCursor point into this
    // vector, so it must not be resized once the constructor has set them.
    std::vector<unsigned char> m_strip;
    // The samples of one strip, per component in its own grid: the region's origin and size.
    struct TPlane {
        // Row by row, width * height values, already shifted to be unsigned. Refill sizes it
        // before each decode, and My_JP2_Output fills it.
        std::vector<uint64_t> samples;
        // Set anew for each strip; x0 and y0 are in the component's own grid, not in image pixels.
        uint64_t x0 = 0, y0 = 0, width = 0, height = 0;
        uint64_t full_width = 0, full_height = 0;  // of the whole component
        uint64_t bits = 0;
        bool is_signed = false;
    };
    std::vector<TPlane> m_planes;
    // Tells Refill to convert the first three components to RGB; set only when there are at least
    // three.
    bool m_bYCC = false;
};

// Any failure is reported and leaves m_pCodec null, which OnIsValid shows to the caller.
// pParameters works both ways: its memory budget and check flags are read first, and at the end
// its contents are replaced by the description of the image. It may be null, in which case palette
// and checks are skipped.
CJPXDecodeFilter::CJPXDecodeFilter(IBasicStream<unsigned char>* pSource, CJPXParameters* pParameters,
                                   IErrorContext* pErrorContext)
    : CBufferedDecodeFilter(pSource, pErrorContext)
{
    m_pCodec = new TJPXDecodeState;
    // The codec already reads through My_JP2_Read during this call, so the base class with its
    // input stream has to be ready by now.
    int64_t const nStart = JP2_Decompress_Start(&m_pCodec->m_hCodec, nullptr, 0, nullptr, 0, &My_JP2_Read,
                                                reinterpret_cast<uint64_t>(this));
    m_pCodec->m_nResult = nStart;
    // A null handle counts as failure even when the result is not negative.
    if (nStart < 0 || !m_pCodec->m_hCodec) {
        ReportJPX(m_pErrorContext, nStart < 0 ? nStart : JP2_Error_Fatal);
        if (m_pCodec->m_hCodec)
            JP2_Decompress_End(m_pCodec->m_hCodec);
        delete m_pCodec;
        // The destructor still runs on a filter that failed here; the null pointer keeps it from
        // ending the codec a second time.
        m_pCodec = nullptr;
        return;
    }
    JP2_Decompress_Handle const h = m_pCodec->m_hCodec;
    // The caller's budget, when smaller, holds the decoder and the strip from here on.
    uint64_t nBudget = JP2_Decompress_GetMemoryBudget();
    JP2_Decompress_LimitMemoryBudget(h, pParameters ? pParameters->m_nMemoryBudget : 0, &nBudget);
    // The colours come from the colour box or the number of components instead.
    if (int64_t const nRefused = JP2_Decompress_GetRefusedICC(h); nRefused < 0)
        ReportJPXWarning(m_pErrorContext, nRefused);
    if (int64_t const nMismatch = JP2_Decompress_GetHeaderComponentMismatch(h); nMismatch < 0)
        ReportJPXWarning(m_pErrorContext, nMismatch);
    // The value starts at 0, and callers that must tell a failed query from a real 0 pass pFailed.
    auto get = [&](uint64_t nKey, int16_t nChannel, bool* pFailed = nullptr) {
        uint64_t v = 0;
        if (JP2_Decompress_GetProp(h, nKey, &v, 0, nChannel) != 0 && pFailed)
            *pFailed = true;
        return v;
    };
    uint64_t const nWidth = get(JP2_Prop_Component_Width, 0);
    uint64_t const nHeight = get(JP2_Prop_Component_Height, 0);
    uint64_t const nComponents = get(JP2_Prop_Number_Of_Components, 0);
    uint64_t const nBits = get(JP2_Prop_Bits_Per_Sample, 0);
    uint64_t const nTileHeight = get(JP2_Prop_Tile_Height, 0);
    uint64_t const nTiles = get(JP2_Prop_Number_Of_Tiles, 0);
    uint64_t const nSpace = get(JP2_Prop_Colour_Space, 0);
    // The description has 32-bit fields, so large sizes are capped here; the row and strip
    // arithmetic below goes on with the uncapped 64-bit values.
    m_params.m_nWidth = static_cast<int32_t>(std::min<uint64_t>(nWidth, INT32_MAX));
    m_params.m_nHeight = static_cast<int32_t>(std::min<uint64_t>(nHeight, INT32_MAX));
    m_params.m_nComponents = static_cast<int32_t>(std::min<uint64_t>(nComponents, INT32_MAX));
    m_params.m_nBitsPerComponent = static_cast<int32_t>(std::min<uint64_t>(nBits, 64));
    switch (nSpace) {
    case 10: case 11: m_params.m_nColorSpace = 0; break;
    case 20: case 21: m_params.m_nColorSpace = 1; break;
    // Code 30 is described as RGB because Refill hands out converted pixels. With fewer than three
    // components the conversion would read past the pixel, so it stays off.
    case 30: case 31: m_params.m_nColorSpace = 1; m_pCodec->m_bYCC = nSpace == 30 && nComponents >= 3; break;
    case 50: case 51: m_params.m_nColorSpace = 2; break;
    case 60: case 61: m_params.m_nColorSpace = 4; break;
    case 40: case 41: m_params.m_nColorSpace = 5; break;
    default:
        m_params.m_nColorSpace = 0;
        RUV_LOG_ERROR("JPEG2000 data: Unsupported color space.");
        break;
    }
    JP2_Palette* pPalette = nullptr;
    // The table is handed to the caller, so it is not built when there is no caller description to
    // receive it.
    if (pParameters && JP2_Decompress_GetPalette(h, &pPalette) == 0 && pPalette && pPalette->entries &&
        pPalette->columns) {
        uint64_t const nEntries = pPalette->entries, nColumns = pPalette->columns;
        m_params.m_nPaletteEntries = static_cast<int32_t>(nEntries);
        m_params.m_nPaletteColumns = static_cast<int32_t>(nColumns);
        // Stored entry by entry, with the columns side by side, whereas the codec keeps one array
        // per column.
        m_params.m_pPalette = new unsigned char[nEntries * nColumns];
        // When all columns are unsigned and 8 bits deep the values are taken as they are; one
        // column that differs sends all of them through the scaling below.
        bool bPlain = true;
        for (uint64_t k = 0; k < nColumns; ++k)
            bPlain = bPlain && !pPalette->is_signed[k] && pPalette->depth[k] == 8;
        for (uint64_t e = 0; e < nEntries; ++e)
            for (uint64_t k = 0; k < nColumns; ++k) {
                auto const nValue = static_cast<uint64_t>(pPalette->values[k][e]);
                unsigned v = static_cast<unsigned>(nValue & 0xFF);
                if (!bPlain) {
                    if (pPalette->is_signed[k])
                        v = static_cast<unsigned>(static_cast<int>(static_cast<int8_t>(v)) + 128);
                    uint64_t const d = pPalette->depth[k];
                    // A shift by 64 would be undefined, so that depth is handled apart.
                    uint64_t const nMax = d >= 64 ? UINT64_MAX : (uint64_t(1) << d) - 1;
                    // Stretches the column's range to 0 to 255: in an unsigned 4-bit column, 7
                    // becomes 7 * 255 / 15 = 119 and 15 becomes 255. A depth of 0 gives 0 instead
                    // of a division by zero.
                    v = static_cast<unsigned>(nMax ? uint64_t(v) * 255 / nMax : 0);
                    if (v > 255)
                        v = 255;
                }
                m_params.m_pPalette[e * nColumns + k] = static_cast<unsigned char>(v);
            }
    }
    // The caller passes in the bits of the checks it wants. A check that fails clears its bit, and
    // further findings set 0x40 or 0x80, so the value handed back is a result and not the request.
    if (pParameters && pParameters->m_nCheckFlags != 0) {
        int32_t nFlags = pParameters->m_nCheckFlags;
        if (nFlags & 7) {
            uint64_t nCount = 0;
            int64_t const* pRecords = nullptr;
            if (JP2_Decompress_GetColorSpec(h, &nCount, &pRecords) == 0 && nCount > 1 && pRecords) {
                bool bApprox = false;
                for (uint64_t i = 0; i < nCount; ++i) {
                    int64_t const* r = pRecords + 3 * i;
                    // Among several records exactly one must have 1 in its third field for bit 1
                    // to survive: third fields 1 and 2 keep it, 1 and 1 clear it here, and 2 and 3
                    // clear it after the loop.
                    if (r[2] == 1) {
                        if (bApprox)
                            nFlags &= ~1;
                        bApprox = true;
                    }
                    if (r[0] == 10 && r[1] == -128 && r[2] == 4)
                        nFlags |= 0x40;
                }
                if (!bApprox)
                    nFlags &= ~1;
            }
        }
        // What the file's header box declares: the colour box's method and enumerated
        // space, and the component depths (the codestream's are checked below).
        if (JP2_Header_Facts facts{}; (nFlags & 0x16) && JP2_Decompress_GetHeaderFacts(h, &facts) == 0) {
            // A negative method leaves bit 2 as it was; only a method of 0 or above 3 clears it.
            if (facts.method >= 0 && (facts.method < 1 || facts.method > 3))
                nFlags &= ~2;
            if (facts.method == 1 && facts.enumerated == 19)
                nFlags &= ~4;
            if (facts.depth_low < 1 || facts.depth_high > 38)
                nFlags &= ~0x10;
        }
        // Bits 8, 0x10 and 0x20 need a walk over the components: equal depths, depths in range,
        // and the opacity channel.
        if (nFlags & 0x38) {
            JP2_Channel_Def const* pDefs = nullptr;
            uint64_t nDefs = 0;
            if (JP2_Decompress_GetChannelDefs(h, &pDefs, &nDefs) != 0)
                nFlags |= 0x40;
            uint64_t nCommon = 0;
            bool bOpacity = false;
            int32_t nColours = 0;
            for (uint64_t i = 0; i < nComponents; ++i) {
                bool bFailed = false;
                uint64_t nDepth = get(JP2_Prop_Bits_Per_Sample, static_cast<int16_t>(std::min<uint64_t>(i, INT16_MAX)), &bFailed);
                if (bFailed)
                    nFlags |= 0x40;
                // Without a definition for it, a component counts as a colour channel.
                uint64_t const nType = pDefs && i < nDefs ? pDefs[i].type : 0;
                uint64_t const nAssoc = pDefs && i < nDefs ? pDefs[i].association : 0;
                if (nType == 0 || nType == 0xFFFF) {
                    if (nType == 0xFFFF)
                        nFlags |= 0x80;
                    ++nColours;
                    // The first depth that is not 0 becomes the reference, and a later one that
                    // differs clears bit 8: depths 8, 8, 16 fail at the third.
                    auto compare = [&](uint64_t d) {
                        if (nCommon == 0)
                            nCommon = d;
                        else if (d != nCommon) {
                            nFlags &= ~8;
                            RUV_LOG_ERROR("JPEG2000 feature not supported.");
                        }
                    };
                    if (pPalette && pPalette->columns) {
                        if (nColours > 1)
                            nFlags |= 0x40;
                        // With a palette, the depths that count are those of its columns, not that
                        // of the index component. The last column's depth also goes on to the
                        // range test below.
                        for (uint64_t k = 0; k < pPalette->columns; ++k) {
                            compare(pPalette->depth[k]);
                            nDepth = pPalette->depth[k];
                        }
                    } else {
                        compare(nDepth);
                    }
                } else if (nType == 1 || nType == 2) {
                    // A second opacity channel, or one tied to something other than association 0,
                    // clears bit 0x20. The index stored below is that of the last one found.
                    if (bOpacity || nAssoc != 0)
                        nFlags &= ~0x20;
                    if (nType == 2)
                        m_params.m_bPremultiplied = true;
                    m_params.m_nOpacityChannel = static_cast<int32_t>(i);
                    RUV_LOG_ERROR("JPEG2000 opacity channels not supported.");
                    bOpacity = true;
                } else {
                    nFlags |= 0x40;
                }
                // 1 to 38 bits is the range of depths JPEG 2000 allows.
                if (nDepth < 1 || nDepth > 38) {
                    nFlags &= ~0x10;
                    nFlags |= 0x40;
                }
            }
            // Opacity and unknown channels are left out, so this can be smaller than the number of
            // components. It is set only when one of the bits 0x38 was asked for.
            m_params.m_nColorChannels = nColours;
        }
        m_params.m_nCheckFlags = nFlags;
    }
    // Rows of 64-bit size; the strip holds whole tile rows, as many as fit in 16 MiB (at
    // least one), or 64 KiB of rows. Every strip decodes as one region, and each region
    // visits every tile: strips of one row of tiny tiles would make a hostile tile grid
    // cost the square of its tile count. An image of one tile whose components all have
    // the image's size is read in strips of about 1 MiB, each going on from the last (with
    // sub-sampled components a strip's rows of one component could need a row of another
    // from the strip before).
    m_nRowBytes = (nWidth * nComponents * nBits + 7) / 8;
    // The comparison stops at the first component whose size differs from that of component 0.
    bool bFullSize = true;
    for (uint64_t c = 0; c < nComponents && bFullSize; ++c) {
        auto const k = static_cast<int16_t>(std::min<uint64_t>(c, INT16_MAX));
        bFullSize = get(JP2_Prop_Component_Width, k) == nWidth && get(JP2_Prop_Component_Height, k) == nHeight;
    }
    uint64_t nRows = 0;
    if (nTiles == 1 && bFullSize && m_nRowBytes != 0) {
        // Rows of 3000 bytes give 1048576 / 3000 = 349 rows per strip. A row longer than the limit
        // still gets a strip of one row.
        nRows = std::min<uint64_t>(std::max<uint64_t>(kSingleTileStripBytes / m_nRowBytes, 1), nHeight);
    } else if (nTileHeight != 0) {
        nRows = std::min(nTileHeight, nHeight);
        // A row costs its bytes in the strip and its samples in 64 bits for every component:
        // whole tile rows are gathered while both together stay within kTileRowsBytes.
        uint64_t nRowCost = 0, nTileRowCost = 0;
        // An overflow here leaves the strip at one tile row, and the budget and size tests further
        // down decide whether even that is allowed.
        bool const bOver = __builtin_mul_overflow(std::max<uint64_t>(nWidth, 1), nComponents * 8, &nRowCost) ||
                           __builtin_add_overflow(nRowCost, m_nRowBytes, &nRowCost) ||
                           __builtin_mul_overflow(nRows, nRowCost, &nTileRowCost);
        // At width 1000 with three 8-bit components a row costs 24000 + 3000 bytes, so a tile row
        // of 64 rows costs 1728000. Nine of these fit in 16 MiB, which makes a strip of 576 rows.
        if (!bOver && nTileRowCost != 0 && nTileRowCost < kTileRowsBytes)
            nRows = std::min(nRows * (kTileRowsBytes / nTileRowCost), nHeight);
    } else if (m_nRowBytes > 65536)
        nRows = 1;
    else if (m_nRowBytes != 0)
        nRows = std::min<uint64_t>(65536 / m_nRowBytes, nHeight);
    if (nRows == 0)
        nRows = 1;
    // A whole number of rows: Refill divides by the row size to get the row count back, and relies
    // on each strip starting at the beginning of a row.
    m_nStripSize = nRows * m_nRowBytes;
    m_pCodec->m_planes.resize(nComponents);
    for (uint64_t c = 0; c < nComponents; ++c) {
        TJPXDecodeState::TPlane& p = m_pCodec->m_planes[c];
        auto const k = static_cast<int16_t>(std::min<uint64_t>(c, INT16_MAX));
        p.full_width = get(JP2_Prop_Component_Width, k);
        p.full_height = get(JP2_Prop_Component_Height, k);
        // Kept per component because depth and sign may differ between them; the output rows use
        // the depth of component 0 for all.
        p.bits = get(JP2_Prop_Bits_Per_Sample, k);
        p.is_signed = get(JP2_Prop_Signed_Samples, k) != 0;
    }
    // The strip and, per component, its samples of the strip in 64 bits: within the
    // decompression budget, checked before either is allocated.
    if (nBudget != 0) {
        // An overflow in any step counts as over budget. For 349 rows of 1000 pixels with three
        // 8-bit components the need is 349 * 24000 + 349 * 3000 = 9423000 bytes. A budget of 0
        // skips the test.
        uint64_t nStrip = 0, nSamples = 0, nPlanes = 0, nNeed = 0;
        bool const bOver = __builtin_mul_overflow(nRows, m_nRowBytes, &nStrip) ||
                           __builtin_mul_overflow(nRows, std::max<uint64_t>(nWidth, 1), &nSamples) ||
                           __builtin_mul_overflow(nSamples, nComponents * 8, &nPlanes) ||
                           __builtin_add_overflow(nPlanes, nStrip, &nNeed) || nNeed > nBudget;
        if (bOver) {
            ReportJPX(m_pErrorContext, JP2_Error_Memory_Budget_Exceeded);
            JP2_Decompress_End(h);
            delete m_pCodec;
            m_pCodec = nullptr;
            return;
        }
    }
    // The limit on components also keeps every index within int16_t, the type the codec uses to
    // name a component in My_JP2_Output.
    bool bTooLarge = m_nStripSize > (uint64_t(1) << 32) || nComponents > 16384;
    if (!bTooLarge) {
        try {
            // At least one byte is allocated, so m_pStrip points to real storage even for an image
            // with empty rows.
            m_pCodec->m_strip.assign(m_nStripSize ? m_nStripSize : 1, 0);
        } catch (...) {
            bTooLarge = true;
        }
    }
    if (bTooLarge) {
        ReportJPX(m_pErrorContext, JP2_Error_Failure_Malloc);
        JP2_Decompress_End(h);
        delete m_pCodec;
        m_pCodec = nullptr;
        return;
    }
    m_pStrip = m_pCodec->m_strip.data();
    m_pCursor = m_pStrip;
    // Must be in place before the first JP2_Decompress_Region in Refill, as the samples arrive
    // only through this callback.
    JP2_Decompress_SetProp(h, JP2_Prop_Output_Parameter, reinterpret_cast<uint64_t>(this));
    JP2_Decompress_SetProp(h, JP2_Prop_Output_Callback, reinterpret_cast<uint64_t>(&My_JP2_Output));
    // This frees any palette the caller had and overwrites its budget and check flags, so it has
    // to come after their last use above.
    if (pParameters)
        pParameters->TakeFrom(m_params);
    else
        delete[] m_params.m_pPalette, m_params.m_pPalette = nullptr;
    // The filter keeps its own copy of the description, without the palette table.
    if (pParameters) {
        m_params.m_nPaletteEntries = pParameters->m_nPaletteEntries;
        m_params.m_nPaletteColumns = pParameters->m_nPaletteColumns;
        m_params.m_nWidth = pParameters->m_nWidth;
        m_params.m_nHeight = pParameters->m_nHeight;
        m_params.m_nComponents = pParameters->m_nComponents;
        m_params.m_nBitsPerComponent = pParameters->m_nBitsPerComponent;
        m_params.m_nColorSpace = pParameters->m_nColorSpace;
        m_params.m_nCheckFlags = pParameters->m_nCheckFlags;
        m_params.m_nColorChannels = pParameters->m_nColorChannels;
        m_params.m_nOpacityChannel = pParameters->m_nOpacityChannel;
        m_params.m_bPremultiplied = pParameters->m_bPremultiplied;
    }
}

// The codec is ended while the state and the input stream still exist, in case it calls back.
CJPXDecodeFilter::~CJPXDecodeFilter()
{
    if (m_pCodec) {
        if (m_pCodec->m_hCodec)
            m_pCodec->m_nResult = JP2_Decompress_End(m_pCodec->m_hCodec);
        delete m_pCodec;
        m_pCodec = nullptr;
    }
}

// Failures are answered with 0 bytes, the same answer as at the end of the data.
int64_t CJPXDecodeFilter::My_JP2_Read(unsigned char* pBuffer, uint64_t nOffset, uint64_t nSize, uint64_t nFilter)
{
    auto* pThis = reinterpret_cast<CJPXDecodeFilter*>(nFilter);
    CBufferedInputStream* pInput = pThis->GetInput();
    if (!pInput || nOffset > static_cast<uint64_t>(INT64_MAX) || !pInput->Seek(static_cast<int64_t>(nOffset)))
        return 0;
    uint64_t const nRead = pInput->Read(pBuffer, nSize);
    // Remembers the furthest byte reached, not the last one: 100 bytes read at offset 500 give
    // 600, and a later read at offset 0 leaves it there. Refill falls back on it when the stream
    // cannot tell its length.
    pThis->m_nDataEnd = std::max(pThis->m_nDataEnd, nOffset + nRead);
    return static_cast<int64_t>(nRead);
}

// nRow and nColumn count from the corner of the region being decoded, not of the image, and so
// index the plane directly. Samples outside the plane are dropped and 0 is returned, which lets
// the decode go on.
int64_t CJPXDecodeFilter::My_JP2_Output(unsigned char const* pSamples, int16_t nComponent, uint64_t nRow,
                                        uint64_t nColumn, uint64_t nCount, uint64_t nFilter)
{
    auto* pThis = reinterpret_cast<CJPXDecodeFilter*>(nFilter);
    if (!pThis->m_pCodec || nComponent < 0 || static_cast<uint64_t>(nComponent) >= pThis->m_pCodec->m_planes.size())
        return 0;
    TJPXDecodeState::TPlane& p = pThis->m_pCodec->m_planes[static_cast<uint64_t>(nComponent)];
    if (nRow >= p.height || nColumn >= p.width)
        return 0;
    // Cuts the run at the right edge, as the excess would land in the next row.
    nCount = std::min(nCount, p.width - nColumn);
    uint64_t* pOut = p.samples.data() + nRow * p.width + nColumn;
    // The codec's sample width follows from the depth: one byte up to 8 bits, two up to 16,
    // otherwise eight.
    uint64_t const nSize = p.bits <= 8 ? 1 : p.bits <= 16 ? 2 : 8;
    for (uint64_t i = 0; i < nCount; ++i) {
        int64_t v = 0;
        if (nSize == 1) {
            v = p.is_signed ? int64_t(int8_t(pSamples[i])) : int64_t(pSamples[i]);
        } else if (nSize == 2) {
            uint16_t w = 0;
            // Copied rather than read through a cast pointer, since the buffer need not be
            // aligned; the samples are in the machine's byte order.
            std::memcpy(&w, pSamples + 2 * i, 2);
            v = p.is_signed ? int64_t(int16_t(w)) : int64_t(w);
        } else {
            std::memcpy(&v, pSamples + 8 * i, 8);
        }
        // Signed samples are delivered offset into the unsigned range, as PDF has them.
        if (p.is_signed && p.bits < 64)
            v += int64_t(1) << (p.bits - 1);
        // For 8-bit signed samples the shift has turned -128 into 0 and 127 into 255.
        pOut[i] = static_cast<uint64_t>(v);
    }
    return 0;
}

bool CJPXDecodeFilter::OnIsValid() const
{
    return m_pCodec != nullptr;
}

// With the cursor at the start and nothing filled, the next OnRead has to decode again instead of
// handing out rows left from before the reset.
bool CJPXDecodeFilter::OnReset()
{
    m_pCursor = m_pStrip;
    m_nStripFill = 0;
    return CBufferedDecodeFilter::OnReset();
}

uint64_t CJPXDecodeFilter::OnGetPreferredBufferSize() const
{
    return PreferredSize(m_nRowBytes, static_cast<uint64_t>(m_params.m_nHeight));
}

// Decodes the strip that starts at m_nPosition and makes it ready for OnRead. It needs an open
// codec and a row size other than 0, both of which OnRead has tested. False means the image has
// ended, the data limit was reached or decoding failed; failures are also reported.
bool CJPXDecodeFilter::Refill()
{
    TJPXDecodeState& s = *m_pCodec;
    uint64_t const nHeight = static_cast<uint64_t>(m_params.m_nHeight);
    uint64_t const nWidth = static_cast<uint64_t>(m_params.m_nWidth);
    // It is called when the strip is used up, and strips hold whole rows, so the division leaves
    // no remainder.
    uint64_t const nFirst = static_cast<uint64_t>(m_nPosition) / m_nRowBytes;
    uint64_t nRows = m_nStripSize / m_nRowBytes;
    // The last strip may be shorter: with 1000 rows in strips of 349, the third starts at row 698
    // and holds 302.
    if (nFirst + nRows > nHeight)
        nRows = nHeight > nFirst ? nHeight - nFirst : 0;
    if (nRows == 0)
        return false;
    // A small codestream may describe a large flat image, but not without bound: past
    // this many samples per byte of data the rows would be the codec's zeros for a header's
    // claim, and the data counts as ended.
    int64_t const nLength = GetInput() ? GetInput()->GetLength() : -1;
    uint64_t const nData = std::max(m_nDataEnd, nLength > 0 ? static_cast<uint64_t>(nLength) : 0);
    // Capping the data size at 2^32 keeps the product at 2^43 or below, so it cannot overflow.
    uint64_t const nLimit = kSamplesBase + kSamplesPerByte * std::min<uint64_t>(nData, uint64_t(1) << 32);
    if (static_cast<uint64_t>(m_nPosition) >= nLimit)
        return false;
    // Each component's part of the strip, in its own grid.
    try {
        for (uint64_t c = 0; c < s.m_planes.size(); ++c) {
            TJPXDecodeState::TPlane& p = s.m_planes[c];
            // Filled as left, right, top, bottom, with right and bottom exclusive; the
            // subtractions below rely on that order.
            uint64_t r[4] = {};
            JP2_Decompress_GetComponentRegion(s.m_hCodec, r, static_cast<int16_t>(c), 0, nWidth, nFirst, nFirst + nRows);
            p.x0 = r[0];
            p.y0 = r[2];
            p.width = r[1] > r[0] ? r[1] - r[0] : 0;
            p.height = r[3] > r[2] ? r[3] - r[2] : 0;
            // Done before decoding because the callback writes straight into this storage. Samples
            // the codec does not deliver stay 0.
            p.samples.assign(p.width * p.height, 0);
        }
    } catch (...) {
        ReportJPX(m_pErrorContext, JP2_Error_Failure_Malloc);
        return false;
    }
    // Runs My_JP2_Output for the samples of these rows; the planes are complete when it returns.
    s.m_nResult = JP2_Decompress_Region(s.m_hCodec, 0, nWidth, nFirst, nFirst + nRows);
    if (s.m_nResult < 0) {
        ReportJPX(m_pErrorContext, s.m_nResult);
        return false;
    }
    uint64_t const n = s.m_planes.size();
    uint64_t const b = static_cast<uint64_t>(m_params.m_nBitsPerComponent);
    uint64_t const nMax = b >= 64 ? UINT64_MAX : (uint64_t(1) << b) - 1;
    // Components of the strip's own size and the first one's depth, without sYCC, in
    // whole bytes: copied straight across (the common case, and the bulk of a large image).
    bool bDirect = !s.m_bYCC && (b == 8 || b == 16);
    // One component that is sub-sampled or of another depth sends the whole strip down the slower
    // path below.
    for (uint64_t c = 0; c < n && bDirect; ++c) {
        TJPXDecodeState::TPlane const& p = s.m_planes[c];
        bDirect = p.bits == b && p.x0 == 0 && p.width == nWidth && p.y0 == nFirst && p.height == nRows;
    }
    if (bDirect) {
        uint64_t const nBytes = b / 8;
        for (uint64_t c = 0; c < n; ++c) {
            uint64_t const* pIn = s.m_planes[c].samples.data();
            for (uint64_t y = 0; y < nRows; ++y) {
                // Components are interleaved, so component c starts c samples into the row and
                // steps n samples per pixel.
                unsigned char* pOut = m_pStrip + y * m_nRowBytes + c * nBytes;
                uint64_t const* pLine = pIn + y * nWidth;
                if (nBytes == 1) {
                    for (uint64_t x = 0; x < nWidth; ++x)
                        pOut[x * n] = static_cast<unsigned char>(std::min(pLine[x], nMax));
                } else {
                    for (uint64_t x = 0; x < nWidth; ++x) {
                        // Values too large for the depth are cut to the maximum, and the high byte
                        // goes first: 0x1234 is stored as 0x12, 0x34.
                        uint64_t const v = std::min(pLine[x], nMax);
                        pOut[x * n * 2] = static_cast<unsigned char>(v >> 8);
                        pOut[x * n * 2 + 1] = static_cast<unsigned char>(v);
                    }
                }
            }
        }
        // Set only after the whole strip is written. OnRead takes this minus the cursor's offset
        // as the bytes it can hand out.
        m_nStripFill = nRows * m_nRowBytes;
        m_pCursor = m_pStrip;
        return true;
    }
    std::vector<uint64_t> pixel(n);
    for (uint64_t y = 0; y < nRows; ++y) {
        unsigned char* pRow = m_pStrip + y * m_nRowBytes;
        for (uint64_t x = 0; x < nWidth; ++x) {
            for (uint64_t c = 0; c < n; ++c) {
                TJPXDecodeState::TPlane const& p = s.m_planes[c];
                // A component with no samples in this strip reads as 0; the clamping below would
                // otherwise subtract 1 from a size of 0.
                if (p.width == 0 || p.height == 0) {
                    pixel[c] = 0;
                    continue;
                }
                // The sample of a sub-sampled component that covers the pixel.
                uint64_t xc = nWidth ? x * p.full_width / nWidth : 0;
                // Scales from the image grid to the component's: with 1000 image rows and 500
                // component rows, row 51 takes component row 51 * 500 / 1000 = 25.
                uint64_t yc = nHeight ? (nFirst + y) * p.full_height / nHeight : 0;
                // Makes the position relative to the plane and keeps it inside, because rounding
                // can point just past the region that was decoded for this strip.
                xc = xc < p.x0 ? 0 : std::min(xc - p.x0, p.width - 1);
                yc = yc < p.y0 ? 0 : std::min(yc - p.y0, p.height - 1);
                uint64_t v = p.samples[yc * p.width + xc];
                // Deeper components than the first are brought to its depth.
                if (p.bits > b && p.bits < 64)
                    v >>= p.bits - b;
                pixel[c] = std::min(v, nMax);
            }
            // Works on values from 0 to 1 with the two colour differences centred on 0. Results
            // outside that range are clamped, others rounded down: at 8 bits, 255, 128, 128
            // becomes 255, 254, 255.
            if (s.m_bYCC && nMax != 0) {
                double const m = static_cast<double>(nMax);
                double const Y = static_cast<double>(pixel[0]) / m;
                double const Cb = static_cast<double>(pixel[1]) / m - 0.5;
                double const Cr = static_cast<double>(pixel[2]) / m - 0.5;
                double const rgb[3] = {Y + 1.402 * Cr, Y - 0.3441362862010222 * Cb - 0.7141362862010222 * Cr,
                                       Y + 1.772 * Cb};
                for (int k = 0; k < 3; ++k)
                    pixel[k] = rgb[k] < 0 ? 0 : rgb[k] > 1 ? nMax : static_cast<uint64_t>(rgb[k] * m);
            }
            // With 4-bit samples and three components, component 1 of pixel 2 goes to bit (2 * 3 +
            // 1) * 4 = 28, the low half of byte 3. Padding bits at the end of a row are not
            // written and keep the 0 they were allocated with.
            for (uint64_t c = 0; c < n; ++c)
                PutBits(pRow, (x * n + c) * b, b, pixel[c]);
        }
    }
    m_nStripFill = nRows * m_nRowBytes;
    m_pCursor = m_pStrip;
    return true;
}

// Copies out of the strip and refills it as often as needed, so one call may span several strips
// and may stop in the middle of a row.
uint64_t CJPXDecodeFilter::OnRead(unsigned char* pBuffer, uint64_t nCount)
{
    if (!pBuffer || nCount == 0 || m_bEnd || !m_pCodec || m_nRowBytes == 0)
        return 0;
    uint64_t nCopied = 0;
    while (nCopied < nCount) {
        uint64_t const nAvailable = m_nStripFill - static_cast<uint64_t>(m_pCursor - m_pStrip);
        if (nAvailable == 0) {
            // What was copied so far is still returned. m_bEnd stays unset, so a later call tries
            // to refill again.
            if (!Refill())
                break;
            continue;
        }
        uint64_t const n = std::min(nAvailable, nCount - nCopied);
        std::memcpy(pBuffer + nCopied, m_pCursor, n);
        m_pCursor += n;
        nCopied += n;
        // Has to advance together with the cursor, since Refill works out its next row from the
        // position alone.
        m_nPosition += static_cast<int64_t>(n);
    }
    if (static_cast<uint64_t>(m_nPosition) >= m_nRowBytes * static_cast<uint64_t>(m_params.m_nHeight))
        m_bEnd = true;
    return nCopied;
}

// --- Encoder ---------------------------------------------------------------------------

CJPXEncodeFilter::CJPXEncodeFilter(IBasicStream<unsigned char>* pTarget, CJPXParameters* pParameters,
                                   IErrorContext* pErrorContext)
    : CBufferedEncodeFilter(pTarget, pErrorContext)
{
    // Returning early leaves m_nImageSize without a size, and OnIsValid, OnWrite and the
    // destructor all go by that field.
    if (!pParameters)
        return;
    // Takes over the caller's palette, whose pointer is null from here on, even if the checks
    // below then refuse the parameters.
    m_params.TakeFrom(*pParameters);
    CJPXParameters const& p = m_params;
    // Later code depends on these limits: My_JP2_Input stores at most two bytes per sample, and
    // the colour space indexes tables of six codes.
    bool bOk = p.m_nWidth > 0 && p.m_nHeight > 0 && p.m_nBitsPerComponent > 0 && p.m_nBitsPerComponent <= 16 &&
               p.m_nComponents > 0 && p.m_nComponents <= 16384 && p.m_nColorSpace >= 0 && p.m_nColorSpace <= 5;
    // Compress keeps depth and sign arrays for eight columns, hence the limit on columns.
    if (p.m_nPaletteEntries > 0)
        bOk = bOk && p.m_pPalette && p.m_nPaletteColumns > 0 && p.m_nPaletteColumns <= 8 && p.m_nPaletteEntries <= 1024;
    // A Lab range of width 0 describes no colour.
    if (p.m_nColorSpace == 4)
        for (int k = 0; k < 3; ++k)
            bOk = bOk && p.m_aLabRange[2 * k + 1] != p.m_aLabRange[2 * k];
    if (!bOk)
        return;
    // Each row is padded to a whole byte: 10 pixels of three 1-bit components are 30 bits and take
    // 4 bytes.
    uint64_t const nRowBytes = (static_cast<uint64_t>(p.m_nWidth) * static_cast<uint64_t>(p.m_nBitsPerComponent) *
                                    static_cast<uint64_t>(p.m_nComponents) + 7) / 8;
    uint64_t const nSize = nRowBytes * static_cast<uint64_t>(p.m_nHeight);
    if (nSize == 0 || nSize > (uint64_t(1) << 36))
        return;
    // Zero-filled, so if fewer bytes are written than the image needs, the remainder is encoded as
    // zeros. A failed allocation gives an invalid filter, not an exception.
    m_pImage = new (std::nothrow) unsigned char[nSize]();
    if (!m_pImage)
        return;
    m_nRowBytes = nRowBytes;
    // Set only once the buffer exists, so a size other than 0 implies a usable m_pImage.
    m_nImageSize = nSize;
    m_pWrite = m_pImage;
}

// The encoded data is produced here, not in OnWrite, so the target receives nothing until the
// filter is destroyed and must still be usable then. It runs even if no byte was written.
CJPXEncodeFilter::~CJPXEncodeFilter()
{
    if (m_nImageSize != 0)
        Compress();
    delete[] m_pImage;
    m_pImage = nullptr;
}

bool CJPXEncodeFilter::OnIsValid() const
{
    return m_nImageSize != 0;
}

uint64_t CJPXEncodeFilter::OnGetPreferredBufferSize() const
{
    return PreferredSize(m_nRowBytes, static_cast<uint64_t>(m_params.m_nHeight));
}

uint64_t CJPXEncodeFilter::OnWrite(unsigned char const* pBuffer, uint64_t nCount)
{
    if (!pBuffer || nCount == 0 || m_nImageSize == 0)
        return 0;
    uint64_t const nPosition = static_cast<uint64_t>(m_nPosition);
    if (nPosition >= m_nImageSize)
        return 0;
    // Bytes beyond the image are not taken, and the returned count tells the caller so.
    nCount = std::min(nCount, m_nImageSize - nPosition);
    // The first write notes where the output stands, and the encoded data starts there. A negative
    // value means not noted yet, which My_JP2_Write treats as 0.
    if (m_nOutputBase < 0)
        m_nOutputBase = GetOutput() ? GetOutput()->Tell() : 0;
    std::memcpy(m_pWrite, pBuffer, nCount);
    m_pWrite += nCount;
    m_nPosition += static_cast<int64_t>(nCount);
    return nCount;
}

// Called back from JP2_Compress_Image to fetch a run of one component's samples from the gathered
// image. Unlike the decoder's output callback, it answers a position outside the image with an
// error.
int64_t CJPXEncodeFilter::My_JP2_Input(unsigned char* pBuffer, uint16_t nComponent, uint64_t nRow, uint64_t nColumn,
                                       uint64_t nCount, uint64_t nFilter)
{
    auto* pThis = reinterpret_cast<CJPXEncodeFilter*>(nFilter);
    CJPXParameters const& p = pThis->m_params;
    uint64_t const b = static_cast<uint64_t>(p.m_nBitsPerComponent);
    uint64_t const n = static_cast<uint64_t>(p.m_nComponents);
    uint64_t const nHeight = static_cast<uint64_t>(p.m_nHeight);
    uint64_t const nWidth = static_cast<uint64_t>(p.m_nWidth);
    if (nRow >= nHeight || nComponent >= n || nColumn > nWidth)
        return JP2_Error_Fatal;
    nCount = std::min(nCount, nWidth - nColumn);
    unsigned char const* pRow = pThis->m_pImage + nRow * pThis->m_nRowBytes;
    // Samples are unpacked by depth; two-byte samples stay big-endian (property 21).
    for (uint64_t i = 0; i < nCount; ++i) {
        // With three 8-bit components, component 1 of column 2 lies at bit (2 * 3 + 1) * 8 = 56,
        // which is byte 7 of the row.
        uint64_t const v = GetBits(pRow, ((nColumn + i) * n + nComponent) * b, b);
        if (b <= 8) {
            pBuffer[i] = static_cast<unsigned char>(v);
        } else {
            pBuffer[2 * i] = static_cast<unsigned char>(v >> 8);
            pBuffer[2 * i + 1] = static_cast<unsigned char>(v);
        }
    }
    return 0;
}

// The codec's offsets count from the start of its own data, so the noted base is added before
// seeking. This lets the encoded data follow bytes already in the stream.
int64_t CJPXEncodeFilter::My_JP2_Write(unsigned char const* pData, uint64_t nOffset, uint64_t nSize, uint64_t nFilter)
{
    auto* pThis = reinterpret_cast<CJPXEncodeFilter*>(nFilter);
    CBufferedOutputStream* pOutput = pThis->GetOutput();
    int64_t const nBase = pThis->m_nOutputBase < 0 ? 0 : pThis->m_nOutputBase;
    // Comparing against INT64_MAX - nBase keeps the sum below from overflowing.
    if (!pOutput || nOffset > static_cast<uint64_t>(INT64_MAX - nBase) ||
        !pOutput->Seek(nBase + static_cast<int64_t>(nOffset)))
        return JP2_Error_Failure_Write;
    return pOutput->Write(pData, nSize) == nSize ? 0 : JP2_Error_Failure_Write;
}

// The order matters: properties, Lab, palette and resolution are all set before
// JP2_Compress_Image, which does the work through the callbacks. Errors are only reported, as the
// destructor calling this has nobody to return them to.
void CJPXEncodeFilter::Compress()
{
    CJPXParameters const& p = m_params;
    JP2_Compress_Handle h = nullptr;
    int64_t nResult = JP2_Compress_Start(&h, nullptr, 0, nullptr, 0, static_cast<uint16_t>(p.m_nComponents));
    if (nResult != 0) {
        ReportJPX(m_pErrorContext, nResult);
        return;
    }
    auto set = [&](uint64_t nKey, uint64_t nValue) { JP2_Compress_SetProp(h, nKey, nValue, -1, -1); };
    set(JP2_Comp_Prop_Input_Callback, reinterpret_cast<uint64_t>(&My_JP2_Input));
    set(JP2_Comp_Prop_Input_Parameter, reinterpret_cast<uint64_t>(this));
    set(JP2_Comp_Prop_Write_Callback, reinterpret_cast<uint64_t>(&My_JP2_Write));
    set(JP2_Comp_Prop_Write_Parameter, reinterpret_cast<uint64_t>(this));
    set(JP2_Comp_Prop_Component_Width, static_cast<uint64_t>(p.m_nWidth));
    set(JP2_Comp_Prop_Component_Height, static_cast<uint64_t>(p.m_nHeight));
    set(JP2_Comp_Prop_Colour_Space,
        static_cast<uint64_t>(p.m_nPaletteEntries > 0 ? g_ics[p.m_nColorSpace] : g_cs[p.m_nColorSpace]));
    // The codec refuses the palette codes; the palette's own colour space names the
    // entries instead of the grey the codec would otherwise keep.
    if (p.m_nPaletteEntries > 0 && p.m_nColorSpace != 4 && p.m_nColorSpace != 5)
        set(JP2_Comp_Prop_Colour_Space, static_cast<uint64_t>(g_cs[p.m_nColorSpace]));
    set(JP2_Comp_Prop_Bits_Per_Sample, static_cast<uint64_t>(p.m_nBitsPerComponent));
    set(JP2_Comp_Prop_Input_Byte_Order, 1);
    // Qualities up to 99 select lossy coding, with anything below 1 raised to 1. From 100 on
    // neither property is set and the codec keeps its defaults.
    if (p.m_nQuality <= 99) {
        set(JP2_Comp_Prop_Reversible, 0);
        set(JP2_Comp_Prop_Quality, static_cast<uint64_t>(p.m_nQuality < 1 ? 1 : p.m_nQuality));
    }
    set(JP2_Comp_Prop_File_Format, 2);
    if (p.m_nColorSpace == 4) {
        // The largest sample value, 255 at 8 bits, from which the offsets below are scaled.
        int64_t const v = (int64_t(1) << p.m_nBitsPerComponent) - 1;
        int64_t values[6];
        for (int k = 0; k < 3; ++k) {
            int64_t const nMin = p.m_aLabRange[2 * k], nMax = p.m_aLabRange[2 * k + 1];
            int64_t const R = nMax - nMin;
            values[2 * k] = R;
            // The offset is the sample value that stands for 0: at 8 bits, a range of -100 to 100
            // gives 255 - 100 * 255 / 200 = 128, and 0 to 100 gives 0. The constructor refuses
            // equal bounds, so R is not 0.
            values[2 * k + 1] = v - (nMax * v) / R;
        }
        JP2_Lab_Parameters lab{static_cast<uint64_t>(values[0]), static_cast<uint64_t>(values[1]),
                               static_cast<uint64_t>(values[2]), static_cast<uint64_t>(values[3]),
                               static_cast<uint64_t>(values[4]), static_cast<uint64_t>(values[5]), 0x00443635};
        JP2_Compress_SetLAB(h, &lab);
    }
    if (p.m_nPaletteEntries > 0) {
        uint64_t const nEntries = static_cast<uint64_t>(p.m_nPaletteEntries);
        uint64_t const nColumns = static_cast<uint64_t>(p.m_nPaletteColumns);
        std::vector<std::vector<int64_t>> columns(nColumns, std::vector<int64_t>(nEntries));
        std::vector<int64_t*> pointers(nColumns);
        // Turns the entry-by-entry table into one array per column: with three columns, entry 5 of
        // column 1 comes from byte 5 * 3 + 1 = 16. The pointers are taken from vectors that
        // already have their final size, so they stay valid.
        for (uint64_t c = 0; c < nColumns; ++c) {
            for (uint64_t e = 0; e < nEntries; ++e)
                columns[c][e] = p.m_pPalette[e * nColumns + c];
            pointers[c] = columns[c].data();
        }
        // The table holds unsigned bytes, so every column is declared as 8 bits without sign.
        unsigned char depth[8] = {8, 8, 8, 8, 8, 8, 8, 8};
        unsigned char sign[8] = {};
        JP2_Palette palette{nEntries, nColumns, depth, sign, pointers.data()};
        JP2_Compress_SetPalette(h, &palette);
    }
    // Resolutions come from the caller's file: only finite ones in range are written.
    auto const inRange = [](double d) { return std::isfinite(d) && d > 0 && d < 1e15; };
    // Both must qualify or neither is written. The bound makes the conversion to an integer well
    // defined, and fractions are dropped, so 72.9 becomes 72. The vertical value is passed first.
    if (inRange(p.m_dXResolution) && inRange(p.m_dYResolution))
        JP2_Compress_SetResolution(h, static_cast<uint64_t>(p.m_dYResolution), static_cast<uint64_t>(p.m_dXResolution),
                                   nullptr, 0, 0);
    nResult = JP2_Compress_Image(h);
    // The handle is ended after a failure too, so this does not return early.
    if (nResult != 0)
        ReportJPX(m_pErrorContext, nResult);
    JP2_Compress_End(h);
}

} // namespace RUV
