// The consistency checks of a read font and their repairs: metric counts, the cmap
// subtables and their order, OS/2 and post sizes, loca, every outline against the maxp
// limits, composite glyphs and the font box. Repairs that change typed fields empty the
// table's raw data so that writing re-encodes it; loca and glyf are rebuilt directly.
#include <rudadu/fontfile/ttf.h>

#include "ttfinternal.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace TTF {

namespace {

// The four ASCII letters 'OTTO' read as a big-endian number, the sfnt version of a font with CFF
// outlines.
constexpr uint32_t kOTTO = 0x4F54544F;
// Composite glyphs nest a few levels in real fonts; a deeper chain is treated as broken
// rather than followed until the stack runs out.
constexpr int32_t kMaxComponentDepth = 64;
// The points (and contours) a composite glyph may expand to: far above what maxp can
// describe (16 bits), far below what would exhaust a renderer.
constexpr int64_t kMaxCompositeExpansion = int64_t(1) << 20;

// One glyph of the font as the rebuild will write it. The offset and length refer to the old glyf
// data, and two entries may name the same bytes, which is how a broken glyph borrows the outline
// of glyph 0. A length of 0 means an empty glyph.
struct CGlyphEntry {
    int32_t index;
    uint32_t offset;
    uint32_t length;
};

// The answer decides what is logged and whether the cmap counts as having a known format; a record
// with an unlisted pair is kept in the font.
bool KnownPlatform(CEncodingRecord const& r)
{
    switch (r.platformID) {
    case 0:
        return r.encodingID <= 6;
    case 1:
        return r.encodingID <= 32;
    case 2:
        return r.encodingID <= 2;
    case 3:
        return r.encodingID <= 6 || r.encodingID == 10;
    default:
        return false;
    }
}

// Strict order by platform, encoding and language, with records marked 0xFFFF after the valid ones
// whatever their platform. That last rule lets CheckCMap drop the invalid records from the end of
// the sorted array.
bool RecordLess(CEncodingRecord const& a, CEncodingRecord const& b)
{
    bool const bInvalidA = a.format == 0xFFFF;
    bool const bInvalidB = b.format == 0xFFFF;
    if (bInvalidA != bInvalidB)
        return bInvalidB;
    if (a.platformID != b.platformID)
        return a.platformID < b.platformID;
    if (a.encodingID != b.encodingID)
        return a.encodingID < b.encodingID;
    return a.language < b.language;
}

// Marks unusable subtables by setting their format to 0xFFFF, then sorts the records and deletes
// the marked ones. A cmap that is in order and has nothing marked is left untouched, so its raw
// data survives.
void CheckCMap(CTTF& font)
{
    CCMap& cmap = font.m_cmap;
    if (cmap.numTables == 0)
        return;
    bool bKnown = false;
    bool bOrdered = true;
    for (int i = 0; i < cmap.numTables; ++i) {
        CEncodingRecord& r = cmap.m_pTables[i];
        bool bInvalid = false;
        if (r.format == 4) {
            int const nSegments = r.segCountX2 / 2;
            if (r.segCountX2 == 0) {
                TTF_INFO("empty format 4 cmap.");
                bInvalid = true;
            } else if (nSegments >= 2) {
                // The bound leaves out the last segment, so a table with a single segment has no
                // range tested here. With 3 segments, j takes the values 0 and 1.
                for (int j = 0; j + 1 < nSegments; ++j)
                    if (r.endCode[j] < r.startCode[j]) {
                        TTF_INFO("invalid startCount and endCount in format 4 cmap.");
                        bInvalid = true;
                        break;
                    }
            }
        } else if (r.format > 14) {
            TTF_INFO("invalid cmap format {:d}.", r.format);
            bInvalid = true;
        }
        if (!bInvalid) {
            if (!KnownPlatform(r))
                TTF_INFO("Unknown cmap platform {:d} / encoding {:d}.", r.platformID, r.encodingID);
            else if (r.format == 0 || r.format == 4 || r.format == 6)
                bKnown = true;
            else
                TTF_INFO("Unimplemented cmap format {:d}", r.format);
        }
        if (bInvalid) {
            font.m_bDamaged = true;
            r.format = 0xFFFF;
            // Clearing the flag forces the pass below even when the records are sorted, because
            // the marked ones are deleted there.
            bOrdered = false;
        }
        // Records with equal keys compare as not less in both directions, so duplicates count as
        // ordered, and the stable sort keeps their relative order.
        if (i > 0 && RecordLess(r, cmap.m_pTables[i - 1]))
            bOrdered = false;
    }
    if (!bKnown)
        TTF_INFO("cmap doesn't contain a known format.");
    if (bOrdered)
        return;
    cmap.Alloc(0);
    int const n = cmap.numTables;
    std::vector<int> order(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        order[size_t(i)] = i;
    // Indices are sorted instead of records, so that each record is moved just once, in the copy
    // loop below.
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return RecordLess(cmap.m_pTables[a], cmap.m_pTables[b]); });
    auto* pSorted = new CEncodingRecord[static_cast<size_t>(n)];
    for (int i = 0; i < n; ++i) {
        // The record is moved as raw bytes, including its pointers to segment arrays. The source
        // is then reset with Init before delete[] runs the destructors of the old array; without
        // that step the old and the new record would both refer to the same arrays.
        std::memcpy(static_cast<void*>(&pSorted[i]), &cmap.m_pTables[order[size_t(i)]], sizeof(CEncodingRecord));
        cmap.m_pTables[order[size_t(i)]].Init();
    }
    delete[] cmap.m_pTables;
    cmap.m_pTables = pSorted;
    font.m_bModified = true;
    // Sorting has gathered the marked records at the end, so deletion can stop at the first valid
    // one. If none is valid, the cmap ends up without subtables.
    while (cmap.numTables > 0 && cmap.m_pTables[cmap.numTables - 1].format == 0xFFFF)
        cmap.DeleteTable(cmap.numTables - 1);
}

} // namespace

// Adds the contours and points of a glyph, with its components expanded, to the caller's totals.
// pPoints doubles as the state of each glyph: -1 is a composite not yet counted, -2 one being
// counted, and 0 or more a finished count that is reused. Loading a composite overwrites m_glyf,
// so callers must not rely on the glyph held there. After a false result, entries may still hold
// -2, so the arrays must not be used for further counting.
bool CountPoints(CTTF* pFont, int32_t* pContours, int32_t* pPoints, uint32_t nGlyph, int32_t nDepth,
                 int32_t& nComponents, int32_t& nContours, int32_t& nPointsOut, int32_t& nDepthOut)
{
    // Both arrays have numGlyphs entries, and the lookup of nGlyph + 1 in loca needs an index
    // below numGlyphs too.
    if (nGlyph >= pFont->m_maxp.numGlyphs)
        return false;
    // Meeting a glyph still marked -2 means that it contains itself, directly or through others:
    // if glyph 7 uses 9 and 9 uses 7, the second visit to 7 ends here.
    if (pPoints[nGlyph] == -2) {
        TTF_ERROR("Infinite recursion of composite glyphs.");
        return false;
    }
    // The top glyph is at depth 0, so level 64 is still accepted and level 65 is refused.
    if (nDepth > kMaxComponentDepth) {
        TTF_ERROR("Composite glyphs nested deeper than {:d} levels.", kMaxComponentDepth);
        return false;
    }
    // A few bytes of components can stand for 2^40 copies of a glyph: the sums are kept
    // in 64 bits and a glyph past the bound is refused before any consumer expands it.
    auto const add = [nGlyph](int32_t& nTotal, int64_t nMore) {
        int64_t const nSum = int64_t(nTotal) + nMore;
        if (nSum > kMaxCompositeExpansion) {
            TTF_ERROR("Composite glyph {:d} expands to more than {:d} points or contours.", nGlyph,
                      kMaxCompositeExpansion);
            return false;
        }
        nTotal = static_cast<int32_t>(nSum);
        return true;
    };
    if (pPoints[nGlyph] == -1) {
        pPoints[nGlyph] = -2;
        int32_t nSumContours = 0;
        int32_t nSumPoints = 0;
        uint32_t const nOffset = pFont->m_loca.GetOffset(pFont, nGlyph);
        uint32_t const nNext = pFont->m_loca.GetOffset(pFont, nGlyph + 1);
        CGlyf& glyf = pFont->m_glyf;
        // An empty glyph, or one that starts at or past the end of the glyf data, skips the load
        // and counts as 0 contours and 0 points.
        if (nNext > nOffset && nOffset < glyf.m_nLength) {
            glyf.m_nPosition = nOffset;
            CTable& table = glyf;
            if (table.OnLoad(pFont) && glyf.numberOfContours == -1) {
                nComponents = glyf.m_nComponents;
                // The component indices are copied out first because the recursive calls load
                // other glyphs into the same m_glyf and replace its component list.
                std::vector<uint16_t> parts;
                for (int32_t i = 0; i < glyf.m_nComponents; ++i)
                    parts.push_back(glyf.components[i].glyphIndex);
                // The whole list is checked before any component is followed, so a bad index fails
                // before the recursion starts.
                for (uint16_t g : parts)
                    if (g >= pFont->m_maxp.numGlyphs)
                        return false;
                for (uint16_t g : parts) {
                    int32_t nInner = 0;
                    // The components add to this glyph's own sums, not to the caller's totals. A
                    // composite using a glyph of 10 points and 2 contours twice ends with 20 and
                    // 4.
                    if (!CountPoints(pFont, pContours, pPoints, g, nDepth + 1, nInner, nSumContours, nSumPoints,
                                     nDepthOut))
                        return false;
                }
            }
        }
        // Storing the sums replaces the -2 mark, so a later use of this glyph takes the stored
        // numbers without loading it again.
        pContours[nGlyph] = nSumContours;
        pPoints[nGlyph] = nSumPoints;
    }
    if (!add(nContours, pContours[nGlyph]) || !add(nPointsOut, pPoints[nGlyph]))
        return false;
    if (nDepth > nDepthOut)
        nDepthOut = nDepth;
    return true;
}

// Returns false when the font can't be used and true when it is consistent or has been repaired.
// m_bDamaged records that a defect was found, m_bModified that the tables differ from what was
// read. The order matters: the metric sizes depend on the clamped metric counts, the loca check
// may lower numGlyphs, and the outline pass collects changes in the glyph list that the final
// rebuild writes out.
bool CTTF::CheckIntegrity(bool bRepair)
{
    // 1. The tables everything else depends on.
    if (m_head.m_nLength < 54) {
        TTF_ERROR("head table missing.");
        return false;
    }
    if (m_hhea.m_nLength < 36) {
        TTF_ERROR("hhea table missing.");
        return false;
    }
    if (m_maxp.m_nLength < 6) {
        TTF_ERROR("maxp table missing.");
        return false;
    }
    if (m_head.magicNumber != 0x5F0F3CF5) {
        TTF_ERROR("head magicNumber wrong.");
        return false;
    }
    // 2, 3. Horizontal metrics.
    if (m_hhea.numberOfHMetrics > m_maxp.numGlyphs) {
        m_bDamaged = true;
        m_hhea.Alloc(0);
        m_hhea.numberOfHMetrics = m_maxp.numGlyphs;
        m_bModified = true;
    }
    {
        uint32_t const nLong = m_hhea.numberOfHMetrics;
        // Without the long metrics there are no advance widths to work from, so this is fatal,
        // whereas missing trailing side bearings are repaired below.
        if (m_hmtx.m_nLength < 4 * nLong) {
            TTF_ERROR("hmtx table missing.");
            return false;
        }
        // A long metric takes 4 bytes, advance and side bearing; the remaining glyphs have just a
        // 2-byte side bearing. With 100 glyphs and 80 long metrics that is 320 + 40 = 360 bytes.
        uint32_t const nExpected = 4 * nLong + 2 * (uint32_t(m_maxp.numGlyphs) - nLong);
        if (m_hmtx.m_nLength < nExpected) {
            TTF_INFO("hmtx table too short.");
            m_bDamaged = true;
            m_hmtx.Alloc(0);
            m_bModified = true;
        } else if (m_hmtx.m_nLength > nExpected) {
            m_hmtx.Alloc(nExpected);
        }
    }
    // 4. Vertical metrics.
    if (m_vhea.m_nLength > 0) {
        if (m_vhea.numOfLongVerMetrics > m_maxp.numGlyphs) {
            m_vhea.Alloc(0);
            m_vhea.numOfLongVerMetrics = m_maxp.numGlyphs;
        }
        uint32_t const nLong = m_vhea.numOfLongVerMetrics;
        // Unlike a missing hmtx this isn't fatal: the font loses its vertical layout and stays
        // usable horizontally. VORG and vrt2 go as well, since they serve vertical writing.
        if (m_vmtx.m_nLength < 4 * nLong) {
            TTF_ERROR("vmtx table missing.");
            m_bDamaged = true;
            m_vhea.Alloc(0);
            m_vmtx.Alloc(0);
            m_vmtx.SetSize(0);
            m_vhea.numOfLongVerMetrics = 0;
            m_bModified = true;
            RemoveTable(MakeTag('v', 'h', 'e', 'a'));
            RemoveTable(MakeTag('v', 'm', 't', 'x'));
            RemoveTable(MakeTag('V', 'O', 'R', 'G'));
            RemoveTable(MakeTag('v', 'r', 't', '2'));
        } else {
            uint32_t const nExpected = 4 * nLong + 2 * (uint32_t(m_maxp.numGlyphs) - nLong);
            if (m_vmtx.m_nLength < nExpected) {
                TTF_INFO("vmtx table too short.");
                m_bDamaged = true;
                m_vmtx.Alloc(0);
                m_bModified = true;
            } else if (m_vmtx.m_nLength > nExpected) {
                m_vmtx.Alloc(nExpected);
            }
        }
    }
    // 5. cmap.
    CheckCMap(*this);
    // 6. OS/2 and post too short for their headers.
    if (m_os2.m_nLength >= 1 && m_os2.m_nLength <= 67) {
        TTF_INFO("Invalid OS/2 table.");
        m_bDamaged = true;
        m_os2.Alloc(0);
        m_bModified = true;
    }
    if (m_post.m_nLength >= 1 && m_post.m_nLength <= 31) {
        TTF_INFO("Invalid post table.");
        m_bDamaged = true;
        m_post.Alloc(0);
        m_bModified = true;
    }
    // 7. CFF outlines have no loca and glyf.
    if (m_nVersion == kOTTO)
        return true;

    // 8. loca.
    if (static_cast<uint16_t>(m_head.indexToLocFormat) > 1) {
        TTF_ERROR("Invalid loca table format {:d}.", m_head.indexToLocFormat);
        m_bDamaged = true;
        m_head.indexToLocFormat = 1;
        m_head.Alloc(0);
        m_bModified = true;
    }
    bool const bLong = m_head.indexToLocFormat == 1;
    uint32_t const nEntrySize = bLong ? 4 : 2;
    // loca holds one entry more than there are glyphs, since a glyph ends where the next entry
    // begins.
    if (m_loca.m_nLength < nEntrySize * (uint32_t(m_maxp.numGlyphs) + 1)) {
        TTF_ERROR("loca table too small.");
        m_bDamaged = true;
        uint32_t const k = m_loca.m_nLength / nEntrySize;
        if (k <= 1) {
            m_maxp.numGlyphs = static_cast<uint16_t>(k);
            return false;
        }
        // The glyph count shrinks to what loca can describe. In the long format 100 glyphs need
        // 404 bytes; with 203 bytes there are 50 whole entries and so 49 glyphs.
        m_maxp.numGlyphs = static_cast<uint16_t>(k - 1);
        m_maxp.Alloc(0);
        m_bModified = true;
    }
    uint32_t const n = m_maxp.numGlyphs;
    uint32_t const nGlyf = m_glyf.m_nLength;
    // From here to the rebuild the list is indexed by glyph number, except inside the block that
    // sorts it by offset.
    std::vector<CGlyphEntry> glyphs(n);
    bool bConsistent = true;
    bool bAscending = true;
    for (uint32_t i = 0; i < n; ++i) {
        CGlyphEntry& e = glyphs[i];
        e.index = static_cast<int32_t>(i);
        e.offset = m_loca.GetOffset(this, i);
        e.length = 0;
        uint32_t nNext = m_loca.GetOffset(this, i + 1);
        // The glyph becomes empty and is placed at the end of the data, which keeps every offset
        // in the list within nGlyf.
        if (e.offset > nGlyf) {
            TTF_ERROR("loca entry points outside glyph range.");
            m_bDamaged = true;
            e.offset = nGlyf;
            bConsistent = false;
            continue;
        }
        if (nNext < e.offset) {
            // A placeholder: it just has to be nonzero, so that the block for unordered tables
            // below computes the real length.
            e.length = 0xFFFF;
            bAscending = false;
        } else if (nNext > e.offset) {
            // A glyph never reaches past the glyf data.
            nNext = std::min(nNext, nGlyf);
            // The contour count is read only if its two bytes lie inside the data. A glyph with 0
            // contours has no outline, so its length stays 0 and its bytes are dropped by a
            // rebuild.
            int16_t const nContours =
                e.offset + 2 <= nGlyf ? static_cast<int16_t>(BE16(m_glyf.m_pData + e.offset)) : int16_t{0};
            if (nContours != 0)
                e.length = nNext - e.offset;
            else if (i == 0 && e.offset == 0 && nNext == 16 && nGlyf == 16)
                e.length = 16;
        }
        // A difference from the length in loca means that something was clamped or dropped. With
        // offsets 100 and 300 and 250 bytes of data, the length is 150 instead of 200, so the
        // tables are rebuilt.
        if (e.length != m_loca.GetOffset(this, i + 1) - e.offset)
            bConsistent = false;
    }
    if (!bAscending) {
        TTF_ERROR("loca table not in ascending order.");
        m_bDamaged = true;
        // With the glyphs sorted by offset, each nonempty one is taken to end at the next
        // different offset or at the end of the data. For loca 0, 300, 100, 400 and 400 bytes of
        // data, glyphs 0, 1 and 2 get the lengths 100, 100 and 200.
        std::sort(glyphs.begin(), glyphs.end(), [](CGlyphEntry const& a, CGlyphEntry const& b) {
            return a.offset != b.offset ? a.offset < b.offset : a.index < b.index;
        });
        for (size_t i = 0; i < glyphs.size(); ++i) {
            if (glyphs[i].length == 0)
                continue;
            uint32_t nEnd = nGlyf;
            // Glyphs sharing an offset are skipped, so they get the same length instead of 0.
            // Empty glyphs still serve as boundaries.
            for (size_t j = i + 1; j < glyphs.size(); ++j)
                if (glyphs[j].offset != glyphs[i].offset) {
                    nEnd = glyphs[j].offset;
                    break;
                }
            glyphs[i].length = nEnd - glyphs[i].offset;
        }
        // Back to glyph order, because the code below uses the position in the list as the glyph
        // number.
        std::sort(glyphs.begin(), glyphs.end(),
                  [](CGlyphEntry const& a, CGlyphEntry const& b) { return a.index < b.index; });
        bConsistent = false;
    }

    // Without bRepair the outlines, composites and font box are not examined, but the rebuild in
    // step 12 still runs if loca was inconsistent.
    if (bRepair && n > 0) {
        // 9. Every outline.
        std::vector<int32_t> contours(n, 0);
        std::vector<int32_t> points(n, 0);
        std::vector<uint32_t> composites;
        bool bFailed = false;
        bool bGoodSimple = false;
        int16_t nBoxXMin = 0, nBoxYMin = 0, nBoxXMax = 0, nBoxYMax = 0;
        bool bBox = false;
        // A glyph that can't be used takes over the bytes of glyph 0; glyph 0 itself and
        // composites, whose contour count is 0xFFFF, become empty. The glyph loop runs upward, so
        // glyph 0 has been checked before another glyph borrows it.
        auto const replace = [&](uint32_t i) {
            m_bDamaged = true;
            CGlyphEntry& e = glyphs[i];
            uint16_t nContours = e.length >= 2 ? BE16(m_glyf.m_pData + e.offset) : 0;
            if (i != 0 && nContours != 0xFFFF) {
                e.offset = glyphs[0].offset;
                e.length = glyphs[0].length;
            } else {
                e.length = 0;
            }
            bConsistent = false;
        };
        // The glyph decoder refuses more contours than maxp allows; here maxp is what is
        // being checked, so the limit is lifted while the outlines are read and raised
        // to what they need.
        uint16_t nMaxContours = m_maxp.maxContours;
        // The real limit lives in nMaxContours until it is put back after the glyph loop. A return
        // added in between would leave 0xFFFF in maxp.
        m_maxp.maxContours = 0xFFFF;
        // Without the points decoded, a simple glyph answers from its header what the
        // checks below ask; one whose header does not fit is decoded as always.
        auto const header = [&](CGlyphEntry const& e) {
            if (m_bCheckOutlines || e.length < 12 || uint64_t(e.offset) + e.length > nGlyf)
                return false;
            uint8_t const* p = m_glyf.m_pData + e.offset;
            int16_t const nContours = static_cast<int16_t>(BE16(p));
            // The 12 bytes are the 10-byte glyph header and the instruction length; each contour
            // adds a 2-byte end point. Composites and glyphs with 0 contours also go to the
            // decoder.
            if (nContours <= 0 || e.length < 12 + 2 * uint32_t(nContours))
                return false;
            // The previous glyph is released before the fields are filled in. These are the fields
            // that the checks at the end of the loop read, whichever way the glyph was obtained.
            m_glyf.FreeGlyph();
            m_glyf.numberOfContours = nContours;
            m_glyf.xMin = static_cast<int16_t>(BE16(p + 2));
            m_glyf.yMin = static_cast<int16_t>(BE16(p + 4));
            m_glyf.xMax = static_cast<int16_t>(BE16(p + 6));
            m_glyf.yMax = static_cast<int16_t>(BE16(p + 8));
            m_glyf.instructionLength = BE16(p + 10 + 2 * uint32_t(nContours));
            return true;
        };
        // A simple glyph's contours and points against maxp.
        auto const simple = [&](uint32_t i, int32_t nPoints) {
            // The comparison uses nMaxContours because m_maxp.maxContours holds the lifted limit
            // at this point.
            if (m_glyf.numberOfContours > nMaxContours) {
                TTF_INFO("Number of contours > maxContours.");
                nMaxContours = static_cast<uint16_t>(m_glyf.numberOfContours);
                m_maxp.Alloc(0);
                m_bModified = true;
            }
            if (nPoints > m_maxp.maxPoints) {
                TTF_INFO("Number of points > maxPoints.");
                // maxp stores 16 bits, so a count of 65536 is recorded as 65535.
                m_maxp.maxPoints = static_cast<uint16_t>(std::min(nPoints, 0xFFFF));
                m_maxp.Alloc(0);
                m_bModified = true;
            }
            points[i] = nPoints;
            contours[i] = m_glyf.numberOfContours;
            // Glyph 0 doesn't count as a good outline, since it is usually just the replacement
            // for missing characters.
            if (i != 0)
                bGoodSimple = true;
        };
        for (uint32_t i = 0; i < n; ++i) {
            CGlyphEntry& e = glyphs[i];
            if (e.length == 0)
                continue;
            if (header(e)) {
                // Records that the points of at least one glyph have not been decoded.
                m_bOutlinesUnchecked = true;
                uint8_t const* p = m_glyf.m_pData + e.offset;
                // The last end point is the index of the last point, so one more is the number of
                // points: for end points 3 and 7, the 7 at byte 12 gives 8 points.
                simple(i, int32_t(BE16(p + 10 + 2 * (uint32_t(m_glyf.numberOfContours) - 1))) + 1);
            } else {
                m_glyf.m_nPosition = e.offset;
                bool const bLoaded = m_glyf.OnLoad(this) && m_glyf.m_nPosition != 0xFFFFFFFF;
                if (!bLoaded) {
                    TTF_ERROR("Unable to load glyph {:d}.", i);
                    bFailed = true;
                    replace(i);
                    continue;
                }
                // After loading, m_nPosition is where the decoder stopped. If a glyph at 100 with
                // length 20 was read up to 130, its length becomes 30, so that the rebuild copies
                // the whole glyph.
                if (m_glyf.m_nPosition > uint64_t(e.offset) + e.length) {
                    m_bDamaged = true;
                    e.length = m_glyf.m_nPosition - e.offset;
                    bConsistent = false;
                }
                if (m_glyf.numberOfContours == -1) {
                    bool bBad = false;
                    for (int32_t c = 0; c < m_glyf.m_nComponents; ++c)
                        if (m_glyf.components[c].glyphIndex >= n)
                            bBad = true;
                    if (bBad) {
                        replace(i);
                        continue;
                    }
                    // Composites wait until the loop is over, because a component may have a
                    // higher glyph number and its points would not be counted yet. The -1 tells
                    // CountPoints to expand this glyph.
                    composites.push_back(i);
                    points[i] = -1;
                } else if (m_glyf.numberOfContours > 0) {
                    simple(i, m_glyf.GetPointCount());
                }
            }
            if (m_glyf.instructionLength > m_maxp.maxSizeOfInstructions) {
                TTF_INFO("Instruction length > maxSizeOfInstructions.");
                m_maxp.maxSizeOfInstructions = m_glyf.instructionLength;
                m_maxp.Alloc(0);
                m_bModified = true;
            }
            // The box starts at the first outline, not at the origin: a font whose
            // glyphs all lie right of x = 0 keeps its positive xMin.
            if (m_glyf.numberOfContours != 0) {
                if (!bBox) {
                    nBoxXMin = m_glyf.xMin;
                    nBoxYMin = m_glyf.yMin;
                    nBoxXMax = m_glyf.xMax;
                    nBoxYMax = m_glyf.yMax;
                    bBox = true;
                }
                nBoxXMin = std::min(nBoxXMin, m_glyf.xMin);
                nBoxYMin = std::min(nBoxYMin, m_glyf.yMin);
                nBoxXMax = std::max(nBoxXMax, m_glyf.xMax);
                nBoxYMax = std::max(nBoxYMax, m_glyf.yMax);
            }
        }
        m_glyf.FreeGlyph();
        m_maxp.maxContours = nMaxContours;
        // Single broken glyphs are replaced, but if a load failed and no simple glyph apart from
        // glyph 0 was good, the font is given up. maxContours has already been put back.
        if (bFailed && !bGoodSimple)
            return false;
        // 10. Composite glyphs.
        for (uint32_t g : composites) {
            int32_t nComponents = 0;
            int32_t nContours = 0;
            int32_t nPoints = 0;
            int32_t nDepth = 0;
            bool const bCounted =
                CountPoints(this, contours.data(), points.data(), g, 0, nComponents, nContours, nPoints, nDepth);
            // Counting loads glyphs into m_glyf, so the last one is released on success and on
            // failure alike.
            m_glyf.FreeGlyph();
            if (!bCounted) {
                TTF_ERROR("Invalid composite glyph {:d}", g);
                return false;
            }
            // Here the limit stays as it is and the glyph is emptied, while the limits below are
            // raised to fit the glyph.
            if (nContours > m_maxp.maxCompositeContours) {
                TTF_ERROR("Invalid composite glyph {:d}: Number of componentContours > maxComponentContours.", g);
                m_bDamaged = true;
                glyphs[g].length = 0;
                bConsistent = false;
                continue;
            }
            if (nComponents > m_maxp.maxComponentElements) {
                TTF_INFO("Number of components > maxComponentElements.");
                m_maxp.maxComponentElements = static_cast<uint16_t>(nComponents);
                m_maxp.Alloc(0);
                m_bModified = true;
            }
            if (nPoints > m_maxp.maxCompositePoints) {
                TTF_INFO("Number of componentPoints > maxComponentPoints.");
                m_maxp.maxCompositePoints = static_cast<uint16_t>(std::min(nPoints, 0xFFFF));
                m_maxp.Alloc(0);
                m_bModified = true;
            }
            if (nDepth > m_maxp.maxComponentDepth) {
                TTF_INFO("Component depth > maxComponentDepth.");
                m_maxp.maxComponentDepth = static_cast<uint16_t>(nDepth);
                m_maxp.Alloc(0);
                m_bModified = true;
            }
        }
        // 11. The font box.
        if (bBox) {
            if (m_head.xMax < nBoxXMax || m_head.xMax > 32000) {
                m_head.xMax = nBoxXMax;
                m_head.Alloc(0);
            }
            if (m_head.yMax < nBoxYMax || m_head.yMax > 32000) {
                m_head.yMax = nBoxYMax;
                m_head.Alloc(0);
            }
            if (m_head.xMin > nBoxXMin || m_head.xMin < -32000) {
                m_head.xMin = nBoxXMin;
                m_head.Alloc(0);
            }
            if (m_head.yMin > nBoxYMin || m_head.yMin < -32000) {
                m_head.yMin = nBoxYMin;
                m_head.Alloc(0);
            }
        }
    }

    // 12. Rebuild loca and glyf from the glyph list.
    if (!bConsistent) {
        uint64_t nSize = 0;
        for (auto const& e : glyphs)
            nSize += Round4(e.length);
        bool bLongOut = m_head.indexToLocFormat == 1;
        // The short format stores half the offset in 16 bits and so reaches no further than
        // 131070. The format must be settled before the table is allocated and written, as it
        // fixes the entry size.
        if (nSize > 0x1FFFF && !bLongOut) {
            m_head.indexToLocFormat = 1;
            m_head.Alloc(0);
            bLongOut = true;
        }
        // The sum is kept in 64 bits because glyphs that share bytes are written out separately
        // and can add up to more than the old table.
        if (nSize > 0xFFFFFFF0u) {
            TTF_ERROR("glyf table too large.");
            return false;
        }
        // The new data is collected in a separate buffer, since the copies still read from the old
        // m_glyf, which is released afterwards. The minimum of 16 bytes leaves room for the
        // placeholder of a font without outlines.
        std::vector<uint8_t> data(static_cast<size_t>(std::max<uint64_t>(nSize, 16)), 0);
        m_loca.Alloc(0);
        m_loca.Alloc((n + 1) * (bLongOut ? 4u : 2u));
        m_loca.m_nPosition = 0;
        uint32_t nPos = 0;
        for (uint32_t i = 0; i < n; ++i) {
            CGlyphEntry const& e = glyphs[i];
            m_loca.PutOffset(this, nPos);
            if (e.length)
                std::memcpy(data.data() + nPos, m_glyf.m_pData + e.offset, e.length);
            // Each glyph starts on a multiple of 4, and the padding is zero. Lengths 10, 0 and 7
            // give the offsets 0, 12 and 12, and an end at 20.
            nPos += Round4(e.length);
            // If all glyphs are empty, glyph 0 gets 16 zero bytes so that the glyf table isn't
            // empty.
            if (nSize == 0 && i == 0)
                nPos = 16;
        }
        // The extra last entry gives the end of the last glyph.
        m_loca.PutOffset(this, nPos);
        m_glyf.Alloc(0);
        if (nPos) {
            m_glyf.Alloc(nPos);
            std::memcpy(m_glyf.m_pData, data.data(), nPos);
        }
        m_bModified = true;
    }
    return true;
}

} // namespace TTF
