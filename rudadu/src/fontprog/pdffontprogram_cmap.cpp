// Building cmap subtables from code ranges, and filling a simple font's CID-to-GID map
// from one subtable.
#include <rudadu/fontprog/pdffontprogram_cmap.h>
#include <rudadu/tables/pdftables.h>
#include <rudadu/fontfile/ttf.h>

#include "fontfile/ttfinternal.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace PDF {

// Three-way comparison in the form qsort expects. Only the first codes count: two ranges that
// start at the same code compare equal, whatever their ends or glyphs.
int compare_range(void const* pA, void const* pB)
{
    auto const* a = static_cast<CTTFRange const*>(pA);
    auto const* b = static_cast<CTTFRange const*>(pB);
    return int(a->first) - int(b->first);
}

// The argument reserves room and adds no ranges: they still come in through Add. With zero or less
// nothing is allocated, and the first Add makes the array.
CTTFcmapHelper::CTTFcmapHelper(int n)
{
    if (n > 0) {
        m_pRanges = static_cast<CTTFRange*>(TTF::Realloc(nullptr, sizeof(CTTFRange) * uint64_t(n)));
        std::memset(m_pRanges, 0, sizeof(CTTFRange) * size_t(n));
        m_nCapacity = n;
    }
}

CTTFcmapHelper::~CTTFcmapHelper()
{
    std::free(m_pRanges);
}

// Makes room for exactly one more range. The replacing Add calls it in a loop until the ranges it
// keeps fit.
void CTTFcmapHelper::Grow()
{
    int const n = m_nCapacity + 1;
    m_pRanges = static_cast<CTTFRange*>(TTF::Realloc(m_pRanges, sizeof(CTTFRange) * uint64_t(n)));
    m_nCapacity = n;
}

// Appends without looking at order or overlap. Held ranges may therefore be unsorted and may
// collide until a store runs Sort and Reduce.
void CTTFcmapHelper::Add(uint16_t nFirst, uint16_t nLast, uint16_t nGlyph)
{
    // Doubling alone would stay at zero for an empty helper, so the maximum forces at least one
    // slot: the capacity goes 0, 1, 2, 4, 8.
    if (m_nCount >= m_nCapacity) {
        // One more slot at a time would make loading a big subtable quadratic.
        int const n = std::max(m_nCapacity + 1, m_nCapacity * 2);
        m_pRanges = static_cast<CTTFRange*>(TTF::Realloc(m_pRanges, sizeof(CTTFRange) * uint64_t(n)));
        m_nCapacity = n;
    }
    m_pRanges[m_nCount++] = CTTFRange{nFirst, nLast, nGlyph};
}

// With bReplace the new range wins over everything held for its codes. Without it overlaps stay,
// and Reduce later settles them in favour of the range that sorts first.
void CTTFcmapHelper::Add(uint16_t nFirst, uint16_t nLast, uint16_t nGlyph, bool bReplace)
{
    if (bReplace) {
        // Each held range keeps only its codes outside [first, last], with their glyphs.
        std::vector<CTTFRange> kept;
        // The pieces are gathered in a separate vector because one held range can leave two;
        // written in place, the second could overwrite a range not yet read.
        kept.reserve(size_t(m_nCount));
        for (int i = 0; i < m_nCount; ++i) {
            CTTFRange const r = m_pRanges[i];
            if (r.last < nFirst || r.first > nLast) {
                kept.push_back(r);
                continue;
            }
            // Both tests can hold for one range, which then splits. Replacing 13 to 15 in a range
            // 10 to 20 with glyph 100 leaves 10 to 12 with glyph 100 and 16 to 20 with glyph 100 +
            // (15 + 1 - 10) = 106. Neither nFirst - 1 nor nLast + 1 can wrap, since each test
            // proves a code beyond that edge.
            if (r.first < nFirst)
                kept.push_back(CTTFRange{r.first, static_cast<uint16_t>(nFirst - 1), r.glyph});
            if (r.last > nLast)
                kept.push_back(CTTFRange{static_cast<uint16_t>(nLast + 1), r.last,
                                         static_cast<uint16_t>(r.glyph + (nLast + 1 - r.first))});
        }
        while (m_nCapacity < static_cast<int>(kept.size()))
            Grow();
        std::copy(kept.begin(), kept.end(), m_pRanges);
        m_nCount = static_cast<int>(kept.size());
    }
    Add(nFirst, nLast, nGlyph);
}

// The sort has to be stable: of ranges with the same first code the one added earlier stays in
// front, and Reduce keeps that one.
void CTTFcmapHelper::Sort()
{
    if (m_nCount > 1)
        std::stable_sort(m_pRanges, m_pRanges + m_nCount,
                         [](CTTFRange const& a, CTTFRange const& b) { return a.first < b.first; });
}

// Needs the ranges sorted by first code. It compacts in place: n never passes i, so a slot is
// overwritten only after it has been read.
void CTTFcmapHelper::Reduce()
{
    int n = 0;
    for (int i = 0; i < m_nCount; ++i) {
        CTTFRange const r = m_pRanges[i];
        if (n > 0) {
            CTTFRange& last = m_pRanges[n - 1];
            // A range that starts inside the last kept one is dropped whole, so the earlier range
            // wins.
            if (r.first <= last.last)
                continue;
            // Merges only when both codes and glyphs run on: 65 to 70 from glyph 10 and 71 to 75
            // from glyph 16 become 65 to 75 from glyph 10. The glyph sum is cut to 16 bits, so
            // runs that wrap past 65535 also join.
            if (r.first == last.last + 1 && r.glyph == static_cast<uint16_t>(last.glyph + (last.last - last.first + 1))) {
                last.last = r.last;
                continue;
            }
        }
        m_pRanges[n++] = r;
    }
    m_nCount = n;
}

// Adds the subtable's mappings to whatever the helper already holds. False means a null record, a
// format not handled here, or arrays that formats 2 and 4 cannot do without. Codes mapped to glyph
// 0 are added for formats 0, 4 and 6, but left out for format 2.
bool CTTFcmapHelper::Load(TTF::CEncodingRecord const* pRecord)
{
    if (!pRecord)
        return false;
    TTF::CEncodingRecord const& r = *pRecord;
    switch (r.format) {
    case 0:
        for (int c = 0; c < 256; ++c) {
            uint16_t const g = r.glyphs ? r.glyphs[c] : 0;
            Add(static_cast<uint16_t>(c), static_cast<uint16_t>(c), g);
        }
        return true;
    case 2: {
        if (!r.subHeaderKeys || !r.subHeaders || !r.glyphs || r.subHeaderCount == 0)
            return false;
        // Every position comes from the file: those outside the arrays map nothing.
        for (int h = 0; h < 256; ++h) {
            // The keys hold the sub-header's index times 8, the byte size of one sub-header.
            uint32_t const k = r.subHeaderKeys[h] / 8u;
            if (k >= r.subHeaderCount)
                continue;
            TTF::CSubHeader const& s = r.subHeaders[k];
            // idRangeOffset counts bytes from its own place, 6 bytes into sub-header k, while
            // r.glyphs starts after all the sub-headers. With 3 sub-headers and k = 1, an offset
            // of 10 gives (10 + 8 + 6 - 24) / 2 = 0, the first glyph. The result can be negative,
            // hence the signed 64-bit type.
            int64_t const nBase = (int64_t(s.idRangeOffset) + 8 * int64_t(k) + 6 - 8 * int64_t(r.subHeaderCount)) / 2;
            auto glyphAt = [&](int64_t j) -> uint16_t {
                int64_t const nIndex = nBase + j;
                if (nIndex < 0 || nIndex >= r.count)
                    return 0;
                uint16_t const g = r.glyphs[nIndex];
                // Zero means a missing glyph and must stay zero; idDelta applies to the other
                // values only, modulo 65536.
                return g == 0 ? 0 : static_cast<uint16_t>(g + s.idDelta);
            };
            // Sub-header 0 stands for one-byte codes: h is then the whole code and not a high
            // byte, so it yields at most one mapping.
            if (k == 0) {
                if (h >= s.firstCode && h < int(s.firstCode) + s.entryCount) {
                    if (uint16_t const g = glyphAt(h - s.firstCode))
                        Add(static_cast<uint16_t>(h), static_cast<uint16_t>(h), g);
                }
                continue;
            }
            for (int j = 0; j < s.entryCount; ++j) {
                // h is the high byte: with h = 0x81, firstCode 0x40 and j = 2 the code is 0x8142.
                uint32_t const nCode = uint32_t(h) * 256 + s.firstCode + uint32_t(j);
                if (nCode > 0xFFFF)
                    break;
                if (uint16_t const g = glyphAt(j))
                    Add(static_cast<uint16_t>(nCode), static_cast<uint16_t>(nCode), g);
            }
        }
        return true;
    }
    case 4: {
        int const nSegments = r.segCountX2 / 2;
        // Missing arrays are acceptable only for a subtable without segments.
        if (!r.startCode || !r.endCode || !r.idDelta || !r.idRangeOffset)
            return nSegments == 0;
        for (int i = 0; i < nSegments; ++i) {
            uint16_t const nStart = r.startCode[i];
            uint16_t const nEnd = r.endCode[i];
            // The closing segment is not loaded as a mapping; StoreFormat4 appends its own.
            if (nStart == 0xFFFF && nEnd == 0xFFFF)
                continue;
            // Without this a reversed segment with a zero idRangeOffset would enter as a range
            // whose last code lies before its first.
            if (nEnd < nStart)
                continue;
            // With a zero offset the glyph is code plus idDelta modulo 65536, so the whole segment
            // is one range: start 65 with idDelta 65507 gives glyph 36.
            if (r.idRangeOffset[i] == 0) {
                Add(nStart, nEnd, static_cast<uint16_t>(nStart + r.idDelta[i]));
                continue;
            }
            // The counter is wider than 16 bits so that the loop ends when nEnd is 0xFFFF.
            for (uint32_t c = nStart; c <= nEnd; ++c)
                Add(static_cast<uint16_t>(c), static_cast<uint16_t>(c), r.GetGlyph(i, static_cast<uint16_t>(c)));
        }
        return true;
    }
    case 6:
        for (uint32_t j = 0; j < r.count && r.glyphs; ++j) {
            uint32_t const c = uint32_t(r.firstCode) + j;
            if (c > 0xFFFF)
                break;
            Add(static_cast<uint16_t>(c), static_cast<uint16_t>(c), r.glyphs[j]);
        }
        return true;
    default:
        return false;
    }
}

bool CTTFcmapHelper::StoreFormat0(TTF::CEncodingRecord* pRecord)
{
    if (!pRecord)
        return false;
    // Sorting and reducing change the helper itself, also when the store then fails.
    Sort();
    Reduce();
    for (int i = 0; i < m_nCount; ++i)
        if (m_pRanges[i].last > 256)
            return false;
    // The record is touched only from here on; a refusal above leaves it as it was.
    TTF::CEncodingRecord& r = *pRecord;
    r.Clear();
    r.AllocGlyphs(256);
    for (int i = 0; i < m_nCount; ++i) {
        CTTFRange const& g = m_pRanges[i];
        for (uint32_t c = g.first; c <= g.last && c <= 255; ++c)
            r.glyphs[c] = static_cast<uint16_t>(g.glyph + (c - g.first));
    }
    r.count = 256;
    r.format = 0;
    return true;
}

namespace {

// A run of codes without gaps, covering the ranges nFirstRange to nLastRange of the sorted array.
// With bArray its glyphs are listed one by one, otherwise one delta serves them all. The 32-bit
// codes let last + 1 go past 0xFFFF without wrapping.
struct CSegment {
    uint32_t first;
    uint32_t last;
    int nFirstRange;
    int nLastRange;  // inclusive
    bool bArray;
};

} // namespace

// Works in three steps: group the ranges into segments, split array segments until the offsets
// fit, then write. All size limits are checked before the record changes, so a false return leaves
// it untouched, though the helper is sorted and reduced by then.
bool CTTFcmapHelper::StoreFormat4(TTF::CEncodingRecord* pRecord)
{
    if (!pRecord)
        return false;
    Sort();
    Reduce();
    // Group the ranges into delta and array segments.
    std::vector<CSegment> segments;
    for (int i = 0; i < m_nCount;) {
        CTTFRange const& r0 = m_pRanges[i];
        CSegment s{r0.first, r0.last, i, i, false};
        uint16_t const nDelta = static_cast<uint16_t>(r0.glyph - r0.first);
        int j = i + 1;
        for (; j < m_nCount; ++j) {
            CTTFRange const& r = m_pRanges[j];
            if (r.first != s.last + 1)
                break;
            uint32_t const nCodes = uint32_t(r.last) - r.first + 1;
            if (!s.bArray) {
                if (static_cast<uint16_t>(r.glyph - r.first) != nDelta) {
                    // A segment costs 8 bytes over the four arrays, as much as four listed glyphs.
                    // A delta segment of up to four codes therefore turns into an array to take in
                    // its neighbour: 65, 66 and 67 with glyphs 10, 20 and 30 become one array
                    // segment. A longer one is closed.
                    if (s.last - s.first + 1 > 4)
                        break;
                    s.bArray = true;
                }
            } else if (nCodes > 4) {
                break;
            }
            s.last = r.last;
            s.nLastRange = j;
        }
        segments.push_back(s);
        i = j;
    }
    // idRangeOffset and segCountX2 are 16-bit: an array segment whose offset would not fit
    // is written as delta segments of its ranges instead, until every offset fits.
    for (;;) {
        // The extra segment is the closing one.
        uint64_t const nSegX2 = 2 * (uint64_t(segments.size()) + 1);
        if (nSegX2 > 0xFFFF)
            return false;
        bool bSplit = false;
        uint64_t v = 0;
        std::vector<CSegment> next;
        next.reserve(segments.size());
        for (CSegment const& s : segments) {
            if (s.bArray) {
                uint64_t const i = next.size();
                // This is the offset the write below will store: the glyph list starts nSegX2
                // bytes after the start of idRangeOffset, the segment's entries 2 * v further, and
                // its own offset field sits at 2 * i. The first test keeps the unsigned
                // subtraction from going below zero.
                if (nSegX2 + 2 * v < 2 * i || nSegX2 + 2 * v - 2 * i > 0xFFFF) {
                    for (int k = s.nFirstRange; k <= s.nLastRange; ++k)
                        next.push_back(CSegment{m_pRanges[k].first, m_pRanges[k].last, k, k, false});
                    // A split raises the segment count and so shifts the offsets, which is why all
                    // are tested again. The loop ends because each such pass removes at least one
                    // array segment.
                    bSplit = true;
                    continue;
                }
                v += s.last - s.first + 1;
            }
            next.push_back(s);
        }
        segments.swap(next);
        if (!bSplit)
            break;
    }
    uint64_t nEntries = 0;
    for (CSegment const& s : segments)
        if (s.bArray)
            nEntries += s.last - s.first + 1;
    if (nEntries > 0xFFFF)
        return false;

    TTF::CEncodingRecord& r = *pRecord;
    int const nSegCount = static_cast<int>(segments.size()) + 1;
    uint16_t const nSegX2 = static_cast<uint16_t>(2 * nSegCount);
    // The old segCountX2 serves as the size of the arrays in place, so it must be read before it
    // is overwritten at the end. The same holds for count and the glyph array below.
    if (!(r.segCountX2 >= nSegX2 && r.endCode && r.startCode && r.idDelta && r.idRangeOffset)) {
        for (uint16_t** pp : {&r.endCode, &r.startCode, &r.idDelta, &r.idRangeOffset}) {
            std::free(*pp);
            *pp = nullptr;
        }
        r.AllocSegments(nSegCount);
    }
    if (nEntries == 0) {
        std::free(r.glyphs);
        r.glyphs = nullptr;
    } else if (!(r.glyphs && r.count >= nEntries)) {
        std::free(r.glyphs);
        r.glyphs = nullptr;
        r.AllocGlyphs(static_cast<int>(nEntries));
    }
    uint32_t v = 0;
    for (size_t i = 0; i < segments.size(); ++i) {
        CSegment const& s = segments[i];
        r.startCode[i] = static_cast<uint16_t>(s.first);
        r.endCode[i] = static_cast<uint16_t>(s.last);
        if (!s.bArray) {
            CTTFRange const& g = m_pRanges[s.nFirstRange];
            r.idDelta[i] = static_cast<uint16_t>(g.glyph - g.first);
            r.idRangeOffset[i] = 0;
            continue;
        }
        r.idDelta[i] = 0;
        // With three segments, closing one included, nSegX2 is 6; an array segment at i = 1 with v
        // = 0 gets 6 - 2 = 4, which steps over the offset fields 1 and 2 to the first glyph. v - i
        // may wrap as unsigned, but the sum wraps back.
        r.idRangeOffset[i] = static_cast<uint16_t>(nSegX2 + 2 * (v - i));
        for (int k = s.nFirstRange; k <= s.nLastRange; ++k) {
            CTTFRange const& g = m_pRanges[k];
            // Ranges of an array segment adjoin, so v advances by exactly one entry per code and a
            // reader can index by code minus startCode.
            for (uint32_t c = g.first; c <= g.last; ++c)
                r.glyphs[v++] = static_cast<uint16_t>(g.glyph + (c - g.first));
        }
    }
    size_t const t = segments.size();
    r.startCode[t] = r.endCode[t] = 0xFFFF;
    // Delta 1 takes 0xFFFF to glyph 0 modulo 65536.
    r.idDelta[t] = 1;
    r.idRangeOffset[t] = 0;
    r.segCountX2 = nSegX2;
    r.reservedPad = 0;
    r.count = static_cast<uint16_t>(nEntries);
    r.format = 4;
    return true;
}

// Fewer formats can be stored than loaded: ranges read from format 2 or 6 have to go out as 0 or
// 4.
bool CTTFcmapHelper::Store(TTF::CEncodingRecord* pRecord, int nFormat)
{
    if (nFormat == 0)
        return StoreFormat0(pRecord);
    if (nFormat == 4)
        return StoreFormat4(pRecord);
    return false;
}

// True also for a helper without ranges.
bool AreRangesSymbolic(CTTFcmapHelper const& helper)
{
    for (int i = 0; i < helper.m_nCount; ++i) {
        CTTFRange const& r = helper.m_pRanges[i];
        if (r.first < 0xF000 || r.first > 0xF0FF || r.last < 0xF000 || r.last > 0xF0FF)
            return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------
// CID-to-GID maps of simple fonts

namespace {

bool InSymbolArea(uint32_t c)
{
    // Both areas share their low byte, so 0x41 and 0xF041 lead to the same map entry.
    return c < 256 || (c >= 0xF000 && c <= 0xF0FF);
}

// Calls f(code, glyph) for every code of every format 4 segment, terminator excluded.
template <class F>
void ForEachFormat4Code(TTF::CEncodingRecord const& r, F&& f)
{
    if (!r.startCode || !r.endCode || !r.idDelta || !r.idRangeOffset)
        return;
    for (int i = 0; i < r.segCountX2 / 2; ++i) {
        if (r.startCode[i] == 0xFFFF && r.endCode[i] == 0xFFFF)
            continue;
        // The 32-bit counter ends at 0xFFFF, and a reversed segment yields no calls.
        for (uint32_t c = r.startCode[i]; c <= r.endCode[i]; ++c)
            f(c, r.GetGlyph(i, static_cast<uint16_t>(c)));
    }
}

// The glyph of a code, and whether some segment or the range holds the code.
bool GlyphOf(TTF::CEncodingRecord const& r, uint32_t nCode, uint16_t& nGlyph)
{
    // True means the code is covered, and the glyph can still be 0. On false nGlyph keeps its
    // value.
    switch (r.format) {
    case 0:
        if (nCode > 255 || !r.glyphs)
            return false;
        nGlyph = r.glyphs[nCode];
        return true;
    case 4:
        if (!r.startCode || !r.endCode || !r.idDelta || !r.idRangeOffset || nCode > 0xFFFF)
            return false;
        for (int i = 0; i < r.segCountX2 / 2; ++i)
            if (nCode >= r.startCode[i] && nCode <= r.endCode[i]) {
                nGlyph = r.GetGlyph(i, static_cast<uint16_t>(nCode));
                return true;
            }
        return false;
    case 6:
        if (!r.glyphs || nCode < r.firstCode || nCode >= uint32_t(r.firstCode) + r.count)
            return false;
        nGlyph = r.glyphs[nCode - r.firstCode];
        return true;
    default:
        return false;
    }
}

// The first code 0 to 255 of the table whose glyph-list name is the name, -1 for none.
int CodeOfName(char const* szName, bool bMac)
{
    for (int c = 0; c < 256; ++c) {
        char const* sz = bMac ? TTF::CTTF::m_szGlyph[TTF::CTTF::m_iMacOSEncoding[c]] : g_szGlyph[g_iWinAnsiEncoding[c]];
        if (sz && *sz && std::strcmp(sz, szName) == 0)
            return c;
    }
    return -1;
}

} // namespace

// True only when the map was filled by name and at least one name led to no code. False covers
// refused input as well as the fills by code, so it does not tell whether anything was stored.
// Entries that get no glyph keep the caller's value.
bool FillCIDToGIDMap(int nCount, uint16_t* pArray, TTF::CEncodingRecord const* pRecord, int nGlyphs, bool bSymbolic,
                     char const* const* pNames)
{
    if (!pRecord || !pArray || nCount <= 0)
        return false;
    TTF::CEncodingRecord const& r = *pRecord;
    auto store = [&](int nIndex, uint16_t g, bool bFirstWins) {
        // Glyphs outside the font and codes outside the map are dropped silently. When the first
        // is to win, 0xFFFF marks a free entry, so the caller has to preset the map with it for
        // those fills to take effect.
        if (nIndex < 0 || nIndex >= nCount || g >= nGlyphs)
            return;
        if (!bFirstWins || pArray[nIndex] == 0xFFFF)
            pArray[nIndex] = g;
    };
    if (bSymbolic) {
        switch (r.format) {
        case 4:
            // Segments are visited in their stored order, so if 0x41 comes before 0xF041, the
            // glyph of 0x41 stays.
            ForEachFormat4Code(r, [&](uint32_t c, uint16_t g) {
                if (InSymbolArea(c))
                    store(int(c & 0xFF), g, true);
            });
            break;
        case 6:
            for (uint32_t j = 0; r.glyphs && j < r.count; ++j) {
                uint32_t const c = uint32_t(r.firstCode) + j;
                if (InSymbolArea(c))
                    store(int(c & 0xFF), r.glyphs[j], true);
            }
            break;
        case 0:
            for (int c = 0; r.glyphs && c < std::min(nCount, 256); ++c)
                store(c, r.glyphs[c], true);
            break;
        default:
            break;
        }
        return false;
    }
    if (!pNames)
        return false;
    bool const bWin = r.platformID == 3 && r.encodingID == 1;
    bool const bMac = r.platformID == 1 && r.encodingID == 0;
    bool const bWinSymbol = r.platformID == 3 && r.encodingID == 0;
    // Here the later code wins, unlike in the symbolic case: a glyph for 0xF041 replaces one
    // stored earlier for 0x41.
    if (bWinSymbol && r.format == 4) {
        ForEachFormat4Code(r, [&](uint32_t c, uint16_t g) {
            if (InSymbolArea(c))
                store(int(c & 0xFF), g, false);
        });
        return false;
    }
    // Codes serve directly as map indexes here, and the names go unused.
    if (r.format == 6 && !bWin && !bMac) {
        for (uint32_t j = 0; r.glyphs && j < r.count; ++j)
            store(int(r.firstCode + j), r.glyphs[j], false);
        return false;
    }
    // The subtable decides how a name becomes a code: through its Unicode value, its Mac OS code
    // or its WinAnsi code. Other combinations fill nothing.
    bool const bUnicode = bWin && (r.format == 4 || r.format == 6);
    bool const bMacCode = bMac && (r.format == 0 || r.format == 4 || r.format == 6);
    bool const bWinCode = bWin && r.format == 0;
    if (!bUnicode && !bMacCode && !bWinCode)
        return false;
    bool bUnresolved = false;
    for (int i = 0; i < nCount; ++i) {
        char const* szName = pNames[i];
        if (!szName || !*szName)
            continue;
        if (std::strcmp(szName, ".notdef") == 0) {
            // Written directly, without a lookup and without the glyph count check in store.
            pArray[i] = 0;
            continue;
        }
        uint32_t nCode = 0;
        if (bUnicode) {
            int const nIndex = FindGlyph(szName);
            if (nIndex < 0) {
                bUnresolved = true;
                continue;
            }
            nCode = g_iUnicode[nIndex];
        } else {
            int const c = CodeOfName(szName, bMacCode);
            if (c < 0) {
                bUnresolved = true;
                continue;
            }
            nCode = uint32_t(c);
        }
        uint16_t g = 0;
        // A name whose code the subtable does not cover leaves its entry alone and does not count
        // as unresolved.
        if (GlyphOf(r, nCode, g))
            store(i, g, false);
    }
    return bUnresolved;
}

} // namespace PDF
