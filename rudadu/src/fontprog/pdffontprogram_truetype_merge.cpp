// Merging two TrueType programs made from one font: glyphs correspond through the cmap
// subtables (or by index when indices must stay), are proven identical byte by byte,
// and the other's missing glyphs are appended with their composites renumbered. Every
// refusal, and every size that could not be written, comes before the first change.
#include <rudadu/fontprog/pdffontprogram.h>
#include <rudadu/fontprog/pdffontprogram_cmap.h>

#include "pdffontprogram_truetype.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <typeinfo>
#include <utility>
#include <vector>

namespace PDF {

using namespace tt;

namespace {

// A placement entry describes one slot of the merged font: the low 16 bits are a glyph index, the
// high bits say which font it indexes. 0x20007 takes glyph 7 of the other font, and 0x120007 takes
// it with its component indices rewritten. An entry with neither source bit gives an empty glyph.
constexpr uint32_t kOwn = 0x10000;
constexpr uint32_t kOther = 0x20000;
constexpr uint32_t kRenumber = 0x100000;
// Composites nest a few levels in real fonts; deeper chains are refused as unequal.
constexpr int kMaxDepth = 32;

using TTF::BE16;

bool HasTable(TTF::CTTF const& ttf, char a, char b, char c, char d)
{
    return ttf.GetTable(TTF::MakeTag(a, b, c, d)) != nullptr;
}

// The glyph's bytes in glyf, the length clamped to the table; empty when out of range.
struct SGlyph {
    uint8_t const* p = nullptr;
    uint32_t n = 0;
};

// The result points into the font's own glyf buffer, so it is valid only until that table is
// reallocated. Glyph g ends where glyph g + 1 begins, which is why loca must hold at least two
// entries (4 bytes in the short form). Equal or reversed offsets also yield an empty glyph.
SGlyph GlyphOf(TTF::CTTF& ttf, uint32_t g)
{
    SGlyph s;
    if (g >= ttf.m_maxp.numGlyphs || ttf.m_loca.m_nLength < 4 || !ttf.m_glyf.m_pData || ttf.m_glyf.m_nLength == 0)
        return s;
    uint32_t const a = ttf.m_loca.GetOffset(&ttf, g);
    uint32_t const b = std::min(ttf.m_loca.GetOffset(&ttf, g + 1), ttf.m_glyf.m_nLength);
    if (a < b) {
        s.p = ttf.m_glyf.m_pData + a;
        s.n = b - a;
    }
    return s;
}

// -1 marks a composite glyph and zero or more a simple one. A glyph too short to hold the count
// reads as 0, so callers looking for composites pass over it.
int16_t Contours(SGlyph const& s) noexcept
{
    return s.n >= 2 ? int16_t(BE16(s.p)) : int16_t{0};
}

struct SComponent {
    uint16_t flags;
    uint16_t glyph;
    uint32_t glyphAt; // offset of the glyph index in the glyph's bytes
    // The two arguments come first, then the 2x2 transform in 2.14 fixed point, where 0x4000 is
    // 1.0. Different encodings of one placement end up as equal arrays, which lets Compare use
    // memcmp on them.
    int32_t values[6];
};

// The components of a composite glyph and its instructions, read within its bytes.
// False when the list runs past the glyph (what was read stays in the list).
bool Components(SGlyph const& s, std::vector<SComponent>& out, uint32_t& nInstrAt, uint32_t& nInstr)
{
    out.clear();
    nInstrAt = nInstr = 0;
    // The component list starts after the glyph header: the contour count and four bounding box
    // values, 2 bytes each.
    uint32_t at = 10;
    bool bInstructions = false;
    for (;;) {
        if (at + 4 > s.n)
            return false;
        SComponent c{};
        c.flags = BE16(s.p + at);
        c.glyph = BE16(s.p + at + 2);
        c.glyphAt = at + 2;
        at += 4;
        // Arguments are two words or two bytes. Both widths are widened to the same value: an
        // offset of -3 is read as -3 whether stored as 0xFD or 0xFFFD.
        bool const bWords = c.flags & 0x0001;
        uint32_t const nArgs = bWords ? 4 : 2;
        if (at + nArgs > s.n)
            return false;
        if (bWords) {
            c.values[0] = int16_t(BE16(s.p + at));
            c.values[1] = int16_t(BE16(s.p + at + 2));
        } else if (c.flags & 0x0002) {
            c.values[0] = int8_t(s.p[at]);
            c.values[1] = int8_t(s.p[at + 1]);
        } else {
            c.values[0] = s.p[at];
            c.values[1] = s.p[at + 1];
        }
        at += nArgs;
        // The identity transform is the default, so a component without a scale equals one that
        // spells out a scale of 1.0.
        c.values[2] = c.values[5] = 0x4000;
        // The flags choose between one uniform scale, separate x and y scales, and a full 2x2
        // matrix, taking 2, 4 or 8 bytes. Without these flags nothing is stored.
        uint32_t nScale = (c.flags & 0x0008) ? 2 : (c.flags & 0x0040) ? 4 : (c.flags & 0x0080) ? 8 : 0;
        if (at + nScale > s.n)
            return false;
        if (nScale == 2) {
            c.values[2] = c.values[5] = int16_t(BE16(s.p + at));
        } else if (nScale == 4) {
            c.values[2] = int16_t(BE16(s.p + at));
            c.values[5] = int16_t(BE16(s.p + at + 2));
        } else if (nScale == 8) {
            for (int k = 0; k < 4; ++k)
                c.values[2 + k] = int16_t(BE16(s.p + at + 2 * k));
        }
        at += nScale;
        // The flag may sit on any component, but the instructions are stored once, after the last
        // one, so it is gathered over the whole list.
        bInstructions = bInstructions || (c.flags & 0x0100);
        out.push_back(c);
        if (!(c.flags & 0x0020))
            break;
    }
    if (bInstructions) {
        if (at + 2 > s.n)
            return false;
        // The instructions are a 16-bit length followed by that many bytes. The sum is taken in 64
        // bits before it is checked against the glyph's end.
        nInstr = BE16(s.p + at);
        nInstrAt = at + 2;
        if (uint64_t(nInstrAt) + nInstr > s.n)
            return false;
    }
    return true;
}

// Glyphs beyond the last stored metric repeat it, as hmtx prescribes: with 3 metrics, glyph 10
// gets entry 2. A font without metrics gives zeros, so two such fonts compare equal here.
TTF::CLongHorMetric Metric(TTF::CTTF const& ttf, uint32_t g) noexcept
{
    TTF::Chmtx const& h = ttf.m_hmtx;
    if (!h.hMetrics || h.m_nMetrics <= 0)
        return {0, 0};
    return h.hMetrics[std::min<int64_t>(g, h.m_nMetrics - 1)];
}

TTF::CLongVerMetric VMetric(TTF::CTTF const& ttf, uint32_t g) noexcept
{
    TTF::Cvmtx const& v = ttf.m_vmtx;
    if (!v.vMetrics || v.m_nMetrics <= 0)
        return {0, 0};
    return v.vMetrics[std::min<int64_t>(g, v.m_nMetrics - 1)];
}

// Semantic component flags: the rest only say how the values are stored.
constexpr uint16_t kComponentMeaning = 0x0002 | 0x0004 | 0x0200 | 0x0400 | 0x0800 | 0x1000;

// Decides whether glyph gA of a and gB of b draw the same thing, descending into components. pMap
// is indexed by b's glyphs, holds a's matching glyph or -1, and needs a slot for each glyph of b.
// It is both read and extended, so pairs found in one call bind later ones. The lengths nA and nB
// are set even when the answer is false.
bool Compare(uint16_t gA, uint16_t gB, TTF::CTTF& a, TTF::CTTF& b, uint32_t& nA, uint32_t& nB, int32_t* pMap,
             bool bMetrics, int nDepth)
{
    SGlyph const sa = GlyphOf(a, gA);
    SGlyph const sb = GlyphOf(b, gB);
    nA = sa.n;
    nB = sb.n;
    if (nDepth > kMaxDepth)
        return false;
    if (bMetrics) {
        TTF::CLongHorMetric const ma = Metric(a, gA), mb = Metric(b, gB);
        if (ma.advanceWidth != mb.advanceWidth || ma.leftSideBearing != mb.leftSideBearing)
            return false;
    }
    // Two empty glyphs are equal, such as two spaces. An empty glyph never equals one with an
    // outline.
    if (sa.n == 0 || sb.n == 0)
        return sa.n == sb.n;
    if (sa.n < 2 || sb.n < 2 || Contours(sa) != Contours(sb))
        return false;
    // Simple glyphs must match byte for byte, apart from up to 3 zero bytes of trailing padding.
    // Lengths 61 and 64 match when the first 61 bytes agree and the last three are zero; 60 and 64
    // do not.
    if (Contours(sa) >= 0) {
        uint32_t const n = std::min(sa.n, sb.n);
        SGlyph const& longer = sa.n > sb.n ? sa : sb;
        if (std::max(sa.n, sb.n) - n > 3 || std::memcmp(sa.p, sb.p, n) != 0)
            return false;
        for (uint32_t i = n; i < longer.n; ++i)
            if (longer.p[i] != 0)
                return false;
        return true;
    }
    if (Contours(sa) != -1)
        return false;
    std::vector<SComponent> ca, cb;
    uint32_t ia = 0, la = 0, ib = 0, lb = 0;
    if (!Components(sa, ca, ia, la) || !Components(sb, cb, ib, lb))
        return false;
    // Component count and instructions must agree. The instruction offsets may differ, because the
    // same components can be stored in different widths.
    if (ca.size() != cb.size() || la != lb || (la && std::memcmp(sa.p + ia, sb.p + ib, la) != 0))
        return false;
    uint32_t const nGlyphsB = b.m_maxp.numGlyphs;
    for (size_t i = 0; i < ca.size(); ++i) {
        SComponent const& x = ca[i];
        SComponent const& y = cb[i];
        // The decoded values and only the flags that carry meaning are compared. Raw bytes would
        // differ merely through word or byte arguments, or through component indices that differ
        // between the fonts.
        if (std::memcmp(x.values, y.values, sizeof x.values) != 0 ||
            (x.flags & kComponentMeaning) != (y.flags & kComponentMeaning))
            return false;
        // A glyph naming itself as a component is refused. The bound on y.glyph also keeps the
        // pMap accesses below within the table.
        if (x.glyph == gA || y.glyph == gB || y.glyph >= nGlyphsB)
            return false;
        // A glyph of b already paired must meet the same partner again. If 12 was matched with 40,
        // a composite that needs 12 to be 41 is unequal.
        if (pMap[y.glyph] >= 0) {
            if (pMap[y.glyph] != x.glyph)
                return false;
            continue;
        }
        // Recorded before the descent, so that a loop of composites meets the pair again
        // as known and ends; a failed comparison ends the whole merge anyway.
        pMap[y.glyph] = x.glyph;
        uint32_t n1 = 0, n2 = 0;
        // A component's own metrics matter only when flag 0x0200 makes the composite use them.
        // Otherwise a difference in its advance does not affect the composite, and only the
        // outline is compared.
        if (!Compare(x.glyph, y.glyph, a, b, n1, n2, pMap, (x.flags & 0x0200) != 0, nDepth + 1)) {
            pMap[y.glyph] = -1;
            return false;
        }
    }
    return true;
}

// Exchanges the fields one by one, so arrays change hands instead of being copied and no two
// records share one. A field added to the record must be added here too, or the installed subtable
// would mix old and new data.
void SwapRecords(TTF::CEncodingRecord& a, TTF::CEncodingRecord& b) noexcept
{
    using std::swap;
    swap(a.platformID, b.platformID);
    swap(a.encodingID, b.encodingID);
    swap(a.offset, b.offset);
    swap(a.format, b.format);
    swap(a.length, b.length);
    swap(a.language, b.language);
    swap(a.glyphs, b.glyphs);
    swap(a.subHeaderKeys, b.subHeaderKeys);
    swap(a.segCountX2, b.segCountX2);
    swap(a.searchRange, b.searchRange);
    swap(a.entrySelector, b.entrySelector);
    swap(a.rangeShift, b.rangeShift);
    swap(a.endCode, b.endCode);
    swap(a.reservedPad, b.reservedPad);
    swap(a.startCode, b.startCode);
    swap(a.idDelta, b.idDelta);
    swap(a.idRangeOffset, b.idRangeOffset);
    swap(a.firstCode, b.firstCode);
    swap(a.count, b.count);
    swap(a.subHeaders, b.subHeaders);
    swap(a.subHeaderCount, b.subHeaderCount);
    swap(a.m_pRaw, b.m_pRaw);
    swap(a.m_nRawLength, b.m_nRawLength);
}

// The codes a subtable maps with their glyphs, sorted by code (the first mapping of a
// code wins), so that the work follows the mapped codes, not the code space.
class CCodeMap {
public:
    explicit CCodeMap(TTF::CEncodingRecord const& r)
    {
        // Codes mapped to glyph 0 are dropped, so an explicit .notdef and an absent code look the
        // same to At and ForUnion.
        ForEachMapping(r, [&](uint32_t c, uint16_t g) {
            if (g != 0)
                m_codes.emplace_back(c, g);
        });
        // The sort must be stable: unique keeps the first of equal codes, which is the first
        // mapping only if their order survives. From (65, 3) and (65, 9) the entry 65 to 3
        // remains.
        std::stable_sort(m_codes.begin(), m_codes.end(),
                         [](auto const& a, auto const& b) { return a.first < b.first; });
        m_codes.erase(std::unique(m_codes.begin(), m_codes.end(),
                                  [](auto const& a, auto const& b) { return a.first == b.first; }),
                      m_codes.end());
    }
    // Binary search, relying on the sorted list made by the constructor. An unmapped code returns
    // 0.
    uint16_t At(uint32_t c) const
    {
        auto it = std::lower_bound(m_codes.begin(), m_codes.end(), c,
                                   [](auto const& a, uint32_t v) { return a.first < v; });
        return it != m_codes.end() && it->first == c ? it->second : uint16_t{0};
    }
    // Calls f(code, mine, theirs) for every code either map holds, in code order.
    template <class F>
    static void ForUnion(CCodeMap const& a, CCodeMap const& b, F&& f)
    {
        // Walks both sorted lists in step, passing 0 for the side that lacks the code. With 65 to
        // 3 and 70 to 4 against 65 to 8 and 66 to 9, the calls are (65, 3, 8), (66, 0, 9) and (70,
        // 4, 0). An exhausted list reports 0xFFFFFFFF, which lies above every 16-bit code.
        size_t i = 0, j = 0;
        while (i < a.m_codes.size() || j < b.m_codes.size()) {
            uint32_t const ca = i < a.m_codes.size() ? a.m_codes[i].first : 0xFFFFFFFFu;
            uint32_t const cb = j < b.m_codes.size() ? b.m_codes[j].first : 0xFFFFFFFFu;
            uint32_t const c = std::min(ca, cb);
            uint16_t const ga = ca == c ? a.m_codes[i++].second : uint16_t{0};
            uint16_t const gb = cb == c ? b.m_codes[j++].second : uint16_t{0};
            f(c, ga, gb);
        }
    }

private:
    std::vector<std::pair<uint32_t, uint16_t>> m_codes;
};

// The codes a subtable can map, counted from its ranges.
uint64_t CodeCount(TTF::CEncodingRecord const& r)
{
    if (r.format == 0)
        return 256;
    if (r.format == 6)
        return r.count;
    uint64_t n = 0;
    int const nSegments = SegmentCount(r);
    for (int i = 0; i < nSegments; ++i)
        if (r.endCode[i] >= r.startCode[i])
            n += uint64_t(r.endCode[i]) - r.startCode[i] + 1;
    return n;
}

// Beyond this many codes over all subtables a cmap is not worth merging: real fonts stay
// far below, a hostile one would make the merge run away.
constexpr uint64_t kMaxCodes = 1u << 21;

// The three formats that OnDoMerge2 has a branch to rebuild: byte array, segments and trimmed
// array.
bool MergeableFormat(uint16_t f) noexcept
{
    return f == 0 || f == 4 || f == 6;
}

// A table without data counts as length 0, so absent and empty are equal and memcmp is never given
// a null pointer.
bool SameTable(TTF::CTable const& a, TTF::CTable const& b) noexcept
{
    uint32_t const na = a.m_pData ? a.m_nLength : 0;
    uint32_t const nb = b.m_pData ? b.m_nLength : 0;
    return na == nb && (na == 0 || std::memcmp(a.m_pData, b.m_pData, na) == 0);
}

} // namespace

// Entry point to Compare for single pairs. A caller passing its own map keeps the component pairs
// across calls; the map needs an entry for each glyph of pB, with -1 for unknown. Without one, a
// fresh map serves this call only.
bool CompareGlyphs(uint16_t nGlyphA, uint16_t nGlyphB, TTF::CTTF* pA, TTF::CTTF* pB, uint32_t& nLengthA,
                   uint32_t& nLengthB, int32_t* pComponentMap, bool bCompareMetrics)
{
    nLengthA = nLengthB = 0;
    if (!pA || !pB)
        return false;
    std::vector<int32_t> own;
    if (!pComponentMap) {
        own.assign(size_t(pB->m_maxp.numGlyphs) + 1, -1);
        pComponentMap = own.data();
    }
    return Compare(nGlyphA, nGlyphB, *pA, *pB, nLengthA, nLengthB, pComponentMap, bCompareMetrics, 0);
}

bool CFontProgramTrueType::CanMergeTables(CFontProgramTrueType const& other, bool bWithMap) const
{
    TTF::CTTF const& a = m_ttf;
    TTF::CTTF const& b = other.m_ttf;
    // Subtables are paired by position throughout the merge, so both fonts need the same number of
    // them, in the same order.
    if (a.m_cmap.numTables != b.m_cmap.numTables)
        return false;
    // Glyph instructions call functions from fpgm and use values set up by cvt and prep. Glyphs
    // moved between fonts keep their hinting only if these tables are identical.
    if (!SameTable(a.m_fpgm, b.m_fpgm) || !SameTable(a.m_prep, b.m_prep) || !SameTable(a.m_cvt, b.m_cvt))
        return false;
    if (HasTable(a, 'l', 'o', 'c', 'a') != HasTable(b, 'l', 'o', 'c', 'a') ||
        HasTable(a, 'g', 'l', 'y', 'f') != HasTable(b, 'g', 'l', 'y', 'f'))
        return false;
    // Either both fonts have vertical metrics or neither does. Otherwise received glyphs would
    // lack them, or bring some the receiver has no table for.
    if ((a.m_vhea.numOfLongVerMetrics != 0) != (b.m_vhea.numOfLongVerMetrics != 0))
        return false;
    uint64_t nCodes = 0;
    for (int i = 0; i < a.m_cmap.numTables; ++i) {
        TTF::CEncodingRecord const& r = a.m_cmap.m_pTables[i];
        TTF::CEncodingRecord const& o = b.m_cmap.m_pTables[i];
        // The limit covers both fonts and accumulates over all subtables. A pair of format 0
        // subtables adds 512.
        nCodes += CodeCount(r) + CodeCount(o);
        if (nCodes > kMaxCodes)
            return false;
        // A subtable is never read as another format; with a map, records of other
        // formats are kept as they are.
        if (r.platformID != o.platformID || r.encodingID != o.encodingID || r.format != o.format)
            return false;
        if (!bWithMap && !MergeableFormat(r.format))
            return false;
    }
    return true;
}

int CFontProgramTrueType::OnDoMerge(CFontProgram* pOther, int nFlags)
{
    return OnDoMerge2(pOther, nFlags, nullptr);
}

// Works in three stages. First it fills rev (glyph of the other font to slot here) and placement
// (slot to source glyph); then it builds the new cmap subtables and glyf aside; last it installs
// them. With pMap the caller dictates the placement and no glyphs are compared. Returns failed,
// nothing to do, or changed.
int CFontProgramTrueType::OnDoMerge2(CFontProgram* pOther, int nFlags, std::vector<uint32_t> const* pMap,
                                     std::vector<int32_t> const* pShared)
{
    // The exact dynamic type is required, because the static_cast that follows relies on it.
    if (!pOther || typeid(*pOther) != typeid(*this))
        return eMergeFailed;
    auto& other = static_cast<CFontProgramTrueType&>(*pOther);
    TTF::CTTF& R = m_ttf;
    TTF::CTTF& O = other.m_ttf;
    if (!CanMergeTables(other, pMap != nullptr))
        return eMergeFailed;
    int32_t const nR = R.m_maxp.numGlyphs;
    int32_t const nO = O.m_maxp.numGlyphs;
    if (nO == 0)
        return eMergeFailed;
    // Merging a program with itself adds nothing. This must stop before the writing stage, where R
    // and O would be the same tables.
    if (&other == this)
        return eMergeNothing;

    std::vector<int32_t> rev(size_t(nO) + 1, -1);
    // Both fonts' glyph 0 correspond from the start, so .notdef is never appended as a new glyph
    // by the cmap walk.
    rev[0] = 0;
    std::vector<uint32_t> placement;
    int nResult = eMergeNothing;
    uint32_t nLenA = 0, nLenB = 0;
    if (pMap) {
        for (size_t i = 0; i < pMap->size(); ++i) {
            uint32_t const e = (*pMap)[i];
            if (!(e & kOther))
                continue;
            uint32_t const s = e & 0xFFFF;
            if (s >= uint32_t(nO))
                return eMergeFailed;
            // If the map places the same source glyph in several slots, the last slot is the one
            // that codes and components will refer to.
            rev[s] = int32_t(i);
        }
        // Glyphs the other font shares with slots the map takes from elsewhere. They only fill
        // gaps left by the map and must name a slot inside it.
        for (size_t j = 0; pShared && j < pShared->size() && j < size_t(nO); ++j) {
            int32_t const k = (*pShared)[j];
            if (rev[j] < 0 && k >= 0 && size_t(k) < pMap->size())
                rev[j] = k;
        }
        // Entries are taken as given, kRenumber included. The component search below runs only
        // without a map, so the caller must have set that bit on composites whose components move.
        placement = *pMap;
        nResult = eMergeChanged;
    } else {
        placement.reserve(size_t(nR));
        // The receiver's glyphs keep their slots and received ones go behind them, so existing
        // references to the receiver's indices still hold.
        for (int32_t i = 0; i < nR; ++i)
            placement.push_back(kOwn + uint32_t(i));
        bool bShared = false;
        for (int t = 0; t < R.m_cmap.numTables; ++t) {
            TTF::CEncodingRecord const& r = R.m_cmap.m_pTables[t];
            TTF::CEncodingRecord const& o = O.m_cmap.m_pTables[t];
            CCodeMap const gr(r), go(o);
            bool bRefused = false;
            CCodeMap::ForUnion(gr, go, [&](uint32_t, uint16_t nMine, uint16_t nTheirs) {
                uint32_t const f = nTheirs;
                // A code the other font does not map, or maps beyond its glyph count, asks nothing
                // of the receiver.
                if (bRefused || f == 0 || f >= uint32_t(nO))
                    return;
                // A receiver mapping beyond its own glyph count is treated as unmapped, so the
                // other font's glyph may fill the code.
                uint32_t const g = nMine < uint32_t(nR) ? nMine : 0;
                if (g != 0) {
                    // Flag 1 means glyph indices stay. A code that leads to different indices in
                    // the two fonts then rules out the merge.
                    if ((nFlags & 1) && g != f) {
                        bRefused = true;
                    } else if (rev[f] == int32_t(g)) {
                        // Only a match with outline data counts as evidence that the fonts belong
                        // together. Two equal empty glyphs, such as spaces, prove nothing.
                        bShared = bShared || GlyphOf(R, g).n > 0;
                    } else if (!Compare(uint16_t(g), uint16_t(f), R, O, nLenA, nLenB, rev.data(), true, 0)) {
                        bRefused = true;
                    } else {
                        rev[f] = int32_t(g);
                        bShared = bShared || nLenA > 0;
                    }
                    return;
                }
                if (rev[f] < 0) {
                    if (f < placement.size() && placement[f] == kOther + f) {
                        rev[f] = int32_t(f);
                    } else {
                        // With 100 receiver glyphs, the first received glyph 57 goes to slot 100:
                        // rev[57] becomes 100 and placement[100] becomes 0x20039. Later codes for
                        // glyph 57 find rev set and reuse the slot.
                        rev[f] = int32_t(placement.size());
                        placement.push_back(kOther + f);
                    }
                }
                // Format 0 stores glyph indices in single bytes, so a glyph placed beyond slot 255
                // could not be reached through this subtable.
                if (r.format == 0 && rev[f] > 255)
                    bRefused = true;
                // Set even when the glyph already had a slot, because the code itself is new to
                // this subtable.
                nResult = eMergeChanged;
            });
            if (bRefused)
                return eMergeFailed;
        }
        if (nFlags & 1) {
            // Indices stay: the placement is rebuilt slot by slot.
            int32_t const nCommon = std::min(nR, nO);
            if (GlyphOf(R, 0).n != GlyphOf(O, 0).n)
                return eMergeFailed;
            unsigned char const* pMine = m_pGIDSet;
            unsigned char const* pTheirs = other.m_pGIDSet;
            // The set holds one byte per glyph, nonzero for a marked one. Without a set, or past
            // its end, a glyph counts as unmarked.
            auto const usedMine = [&](int32_t j) { return pMine && j < m_nGIDSet && pMine[j]; };
            auto const usedTheirs = [&](int32_t j) { return pTheirs && j < other.m_nGIDSet && pTheirs[j]; };
            placement.assign(size_t(std::max(nR, nO)), 0);
            for (int32_t j = 0; j < nCommon; ++j) {
                bool const bMine = GlyphOf(R, uint32_t(j)).n > 0;
                bool const bTheirs = GlyphOf(O, uint32_t(j)).n > 0;
                // Where both fonts have an outline, or both mark the glyph, the same index must
                // mean the same glyph. Comparing marked glyphs also catches one that is empty in
                // just one font.
                if ((bMine && bTheirs) || (usedMine(j) && usedTheirs(j))) {
                    if (!Compare(uint16_t(j), uint16_t(j), R, O, nLenA, nLenB, rev.data(), true, 0))
                        return eMergeFailed;
                    bShared = true;
                }
                rev[size_t(j)] = bTheirs ? j : -1;
                // The other font's glyph is taken only where the receiver has no outline. If glyph
                // 5 is empty here and has 40 bytes there, placement[5] becomes 0x20005. In all
                // other cases the receiver's own glyph stays.
                if (bTheirs && !bMine) {
                    placement[size_t(j)] = kOther + uint32_t(j);
                    nResult = eMergeChanged;
                } else {
                    placement[size_t(j)] = kOwn + uint32_t(j);
                }
            }
            for (int32_t j = nCommon; j < nR; ++j)
                placement[size_t(j)] = kOwn + uint32_t(j);
            // Slots past the receiver's end come from the other font under their old indices,
            // empty glyphs included, so no index shifts.
            for (int32_t j = nCommon; j < nO; ++j) {
                placement[size_t(j)] = kOther + uint32_t(j);
                rev[size_t(j)] = j;
                nResult = eMergeChanged;
            }
            // The loop above clears rev[0] when the other font's glyph 0 has no outline, so the
            // pairing of .notdef is restored.
            rev[0] = 0;
        }
        // Components of received composites: found in the receiver or received too.
        std::vector<SComponent> comps;
        // placement can grow inside this loop, and its size is read again on each pass, so
        // components appended here are scanned for components of their own. The entry is copied
        // first because push_back may move the vector.
        for (size_t i = 0; i < placement.size(); ++i) {
            uint32_t const e = placement[i];
            if (!(e & kOther))
                continue;
            SGlyph const s = GlyphOf(O, e & 0xFFFF);
            if (Contours(s) != -1)
                continue;
            uint32_t ia = 0, la = 0;
            Components(s, comps, ia, la);
            bool bRenumber = false;
            for (SComponent const& c : comps) {
                if (c.glyph >= uint32_t(nO))
                    continue;
                if (rev[c.glyph] < 0) {
                    // A component that no code reached is looked for at the same index in the
                    // receiver, by outline and without metrics. If it is not the same there, it is
                    // appended like any other received glyph.
                    if (c.glyph < uint32_t(nR) &&
                        Compare(c.glyph, c.glyph, R, O, nLenA, nLenB, rev.data(), false, 0)) {
                        rev[c.glyph] = c.glyph;
                    } else {
                        rev[c.glyph] = int32_t(placement.size());
                        placement.push_back(kOther + c.glyph);
                    }
                }
                // If component 12 now sits in slot 340, the composite's bytes must change. Those
                // whose components all keep their index are copied as they are.
                if (rev[c.glyph] != int32_t(c.glyph))
                    bRenumber = true;
            }
            if (bRenumber)
                placement[i] |= kRenumber;
        }
        // Without one proven common glyph there is no sign that the programs come from the same
        // font. This check comes before the one for nothing to do, so such a pair counts as
        // failed.
        if (!bShared)
            return eMergeFailed;
        if (nResult == eMergeNothing)
            return eMergeNothing;
    }
    uint32_t const nNew = uint32_t(placement.size());
    // The glyph count is stored in 16 bits. A caller's map shorter than the receiver is refused
    // too, since it would drop existing glyphs.
    if (nNew > 0xFFFF || nNew < uint32_t(nR))
        return eMergeFailed;
    auto const revOf = [&](uint32_t f) -> int32_t { return f < uint32_t(nO) ? rev[f] : -1; };

    // The new subtables, made aside so that one not fitting its format refuses the merge.
    int const nTables = R.m_cmap.numTables;
    std::unique_ptr<TTF::CEncodingRecord[]> made(new TTF::CEncodingRecord[size_t(std::max(nTables, 1))]);
    std::vector<bool> replace(size_t(std::max(nTables, 1)), false);
    int nFirstChar = -1, nLastChar = -1;
    for (int t = 0; t < nTables; ++t) {
        TTF::CEncodingRecord const& r = R.m_cmap.m_pTables[t];
        TTF::CEncodingRecord const& o = O.m_cmap.m_pTables[t];
        if (r.format != o.format || !MergeableFormat(r.format))
            continue;
        CCodeMap const gr(r), go(o);
        TTF::CEncodingRecord& m = made[size_t(t)];
        if (r.format == 4) {
            CTTFcmapHelper helper(0);
            CCodeMap::ForUnion(gr, go, [&](uint32_t c, uint16_t nMine, uint16_t nTheirs) {
                // The receiver's mapping wins; the other font's glyph is translated to its new
                // slot. Codes whose glyph has no slot, or is .notdef, are left out of the
                // subtable.
                int32_t const g = nMine != 0 ? int32_t(nMine) : revOf(nTheirs);
                if (g > 0 && c <= 0xFFFF)
                    helper.Add(uint16_t(c), uint16_t(c), uint16_t(g));
            });
            m.platformID = r.platformID;
            m.encodingID = r.encodingID;
            m.language = r.language;
            m.format = 4;
            if (!helper.StoreFormat4(&m))
                return eMergeFailed;
            int const nSegments = SegmentCount(m);
            if (nSegments > 0) {
                // The range is kept for the OS/2 table. Each rebuilt subtable of format 4 or 6
                // overwrites it, so the last one decides; format 0 leaves it alone.
                nFirstChar = m.startCode[0];
                nLastChar = m.endCode[nSegments - 1];
            }
        } else if (r.format == 6) {
            // The new range spans both old ones, with codes mapped by neither getting glyph 0.
            // First code 32 with 95 codes and first code 40 with 100 give 32 up to 139, or 108
            // entries. An empty subtable does not stretch the range.
            uint32_t const rEnd = uint32_t(r.firstCode) + r.count, oEnd = uint32_t(o.firstCode) + o.count;
            uint32_t nFirst = r.count ? r.firstCode : o.firstCode;
            uint32_t nEnd = r.count ? rEnd : oEnd;
            if (o.count) {
                nFirst = std::min<uint32_t>(nFirst, o.firstCode);
                nEnd = std::max(nEnd, oEnd);
            }
            nEnd = std::min<uint32_t>(nEnd, 0x10000);
            uint32_t const nCount = nEnd > nFirst ? nEnd - nFirst : 0;
            // The subtable's length is 16-bit.
            if (10 + 2 * uint64_t(nCount) > 0xFFFF)
                return eMergeFailed;
            m.platformID = r.platformID;
            m.encodingID = r.encodingID;
            m.language = r.language;
            m.format = 6;
            m.firstCode = uint16_t(nFirst);
            m.count = uint16_t(nCount);
            m.AllocGlyphs(int(std::max<uint32_t>(nCount, 1)));
            for (uint32_t k = 0; k < nCount; ++k) {
                uint32_t const c = nFirst + k;
                int32_t const g = gr.At(c);
                int32_t const f = revOf(go.At(c));
                m.glyphs[k] = uint16_t(g != 0 || f < 0 ? g : f);
            }
            if (nCount) {
                nFirstChar = int(nFirst);
                nLastChar = int(nEnd - 1);
            }
        } else {
            m.platformID = r.platformID;
            m.encodingID = r.encodingID;
            m.language = r.language;
            m.format = 0;
            m.AllocGlyphs(256);
            for (uint32_t c = 0; c < 256; ++c) {
                uint32_t g = gr.At(c);
                // Only codes the receiver leaves unmapped, or maps beyond its glyph count, are
                // filled from the other font.
                if (g == 0 || g >= uint32_t(nR)) {
                    int32_t const f = revOf(go.At(c));
                    // A byte holds the glyph: a larger one cannot be mapped here.
                    if (f > 0 && f <= 255)
                        g = uint32_t(f);
                }
                m.glyphs[c] = uint16_t(g);
            }
        }
        replace[size_t(t)] = true;
    }

    // The new glyf, written in map order; it grows as it is written, so that composites
    // whatever their encoding never overrun it.
    bool const bOutlines = HasTable(R, 'g', 'l', 'y', 'f') && HasTable(R, 'l', 'o', 'c', 'a') && R.m_loca.m_nLength;
    std::vector<uint8_t> glyf;
    std::vector<uint32_t> offsets;
    if (bOutlines && nNew > 0) {
        offsets.reserve(size_t(nNew) + 1);
        std::vector<SComponent> comps;
        for (uint32_t i = 0; i < nNew; ++i) {
            // One offset is recorded per slot, before the glyph is written. An empty slot gets the
            // same offset as its successor, which is how loca expresses a glyph without data.
            offsets.push_back(uint32_t(glyf.size()));
            uint32_t const e = placement[i];
            SGlyph s;
            if (e & kOwn)
                s = GlyphOf(R, e & 0xFFFF);
            else if (e & kOther)
                s = GlyphOf(O, e & 0xFFFF);
            if (s.n == 0)
                continue;
            size_t const at = glyf.size();
            // Keeps all offsets within 32 bits, counting the possible padding byte.
            if (at + s.n + 1 > 0xFFFFFFF0u)
                return eMergeFailed;
            glyf.insert(glyf.end(), s.p, s.p + s.n);
            // The indices are patched in the new buffer, so the other font's bytes stay untouched.
            // Slot 340 is written as 0x01, 0x54. The field keeps its size, so nothing after it
            // moves.
            if ((e & kOther) && (e & kRenumber)) {
                uint32_t ia = 0, la = 0;
                Components(s, comps, ia, la);
                for (SComponent const& c : comps) {
                    int32_t const to = revOf(c.glyph);
                    if (to < 0)
                        continue;
                    glyf[at + c.glyphAt] = uint8_t(to >> 8);
                    glyf[at + c.glyphAt + 1] = uint8_t(to);
                }
            }
            // Glyphs start at even offsets because the short loca form stores the offset divided
            // by two.
            if (glyf.size() & 1)
                glyf.push_back(0);
        }
        // The closing offset marks the end of the last glyph, so loca has nNew + 1 entries.
        offsets.push_back(uint32_t(glyf.size()));
    }

    // --- from here on the receiver changes ---------------------------------------------
    FreeOutlines();
    for (int t = 0; t < nTables; ++t) {
        if (!replace[size_t(t)])
            continue;
        TTF::CEncodingRecord& r = R.m_cmap.m_pTables[t];
        // The new record has no offset of its own yet and takes over the old one. This must
        // precede the swap, which exchanges the offsets as well.
        made[size_t(t)].offset = r.offset;
        SwapRecords(r, made[size_t(t)]);
    }
    R.m_cmap.Clear();
    if (nFirstChar >= 0 && HasTable(R, 'O', 'S', '/', '2')) {
        R.m_os2.usFirstCharIndex = uint16_t(nFirstChar);
        R.m_os2.usLastCharIndex = uint16_t(nLastChar);
        R.m_os2.Clear();
    }
    if (bOutlines && nNew > 0) {
        // Short entries hold half the offset in 16 bits and reach 131070. The buffer size is even,
        // so 131070 still fits the short form and 131072 needs the long one.
        bool const bLong = glyf.size() > 0x1FFFF;
        R.m_head.indexToLocFormat = bLong ? 1 : 0;
        // This replaces the bytes that GlyphOf pointed to for the receiver. Its glyphs were copied
        // into the new buffer beforehand.
        R.m_glyf.Alloc(uint32_t(glyf.size()));
        if (!glyf.empty())
            std::memcpy(R.m_glyf.m_pData, glyf.data(), glyf.size());
        R.m_glyf.m_nPosition = 0;
        R.m_loca.Alloc(uint32_t(offsets.size() * (bLong ? 4 : 2)));
        R.m_loca.m_nPosition = 0;
        for (uint32_t o : offsets)
            R.m_loca.PutOffset(&R, o);
    }

    bool const bVertical = R.m_vhea.numOfLongVerMetrics != 0;
    if (nNew > uint32_t(nR)) {
        int32_t const nHave = R.m_hmtx.m_nMetrics;
        // Glyphs past the stored metrics shared the last one, and the added entries spell that
        // out. With 3 metrics, 10 glyphs and 12 slots, entries 3 to 11 get entry 2's value. It
        // must be read before the table is resized; received slots are overwritten further down.
        TTF::CLongHorMetric const last = Metric(R, uint32_t(std::max(nR - 1, 0)));
        R.m_hmtx.SetSize(int32_t(nNew));
        for (int32_t k = std::max(nHave, 0); k < int32_t(nNew); ++k)
            R.m_hmtx.hMetrics[k] = last;
        if (bVertical) {
            int32_t const nHaveV = R.m_vmtx.m_nMetrics;
            TTF::CLongVerMetric const lastV = VMetric(R, uint32_t(std::max(nR - 1, 0)));
            R.m_vmtx.SetSize(int32_t(nNew));
            for (int32_t k = std::max(nHaveV, 0); k < int32_t(nNew); ++k)
                R.m_vmtx.vMetrics[k] = lastV;
        }
        if (m_pGIDSet && m_nGIDSet < int32_t(nNew)) {
            // The result goes to a separate pointer so that a failed realloc does not lose the old
            // block. The added bytes are cleared, leaving new glyphs unmarked until the loop below
            // copies their marks.
            auto* p = static_cast<unsigned char*>(std::realloc(m_pGIDSet, nNew));
            if (!p)
                ThrowOutOfMemory();
            std::memset(p + m_nGIDSet, 0, size_t(nNew) - size_t(m_nGIDSet));
            m_pGIDSet = p;
            m_nGIDSet = int32_t(nNew);
        }
    }
    // The post table's names follow the glyph count (SetName reads it).
    R.m_maxp.numGlyphs = uint16_t(nNew);
    bool const bNames = R.m_post.version == 0x00020000 || R.m_post.version == 0x00025000 ||
                        R.m_post.version == 0x00010000;
    // Gives each received slot what belongs to its source glyph: metrics, the mark in the glyph
    // set and the name. It runs after the tables have grown, since it writes by the new slot
    // number.
    for (uint32_t i = 0; i < nNew; ++i) {
        uint32_t const e = placement[i];
        if (!(e & kOther))
            continue;
        uint32_t const s = e & 0xFFFF;
        if (int32_t(i) < R.m_hmtx.m_nMetrics)
            R.m_hmtx.hMetrics[i] = Metric(O, s);
        if (bVertical && int32_t(i) < R.m_vmtx.m_nMetrics)
            R.m_vmtx.vMetrics[i] = VMetric(O, s);
        // A mark is only ever added, and only if both fonts keep a set. A slot already marked here
        // stays marked.
        if (m_pGIDSet && other.m_pGIDSet && int32_t(s) < other.m_nGIDSet && other.m_pGIDSet[s] &&
            int32_t(i) < m_nGIDSet)
            m_pGIDSet[i] = 1;
        // The fixed header of a post table is 32 bytes long; a shorter table is not asked for
        // names.
        if (bNames && PostLength(O) >= 32) {
            char const* sz = O.m_post.GetName(&O, uint16_t(s));
            if (sz)
                R.m_post.SetName(&R, uint16_t(i), sz);
        }
    }
    // A version 2 table names every glyph: received slots without a name get .notdef.
    if ((R.m_post.version == 0x00020000 || R.m_post.version == 0x00025000) && R.m_post.numGlyphs < nNew &&
        nNew > 0)
        R.m_post.SetName(&R, uint16_t(nNew - 1), ".notdef");
    if (R.m_post.version == 0x00025000)
        R.m_post.version = 0x00020000; // byte offsets may no longer fit the new order

    // The font box must enclose glyphs from both sources, so the two boxes are united. The result
    // can be larger than the glyphs need, but not smaller than either box.
    R.m_head.xMin = std::min(R.m_head.xMin, O.m_head.xMin);
    R.m_head.yMin = std::min(R.m_head.yMin, O.m_head.yMin);
    R.m_head.xMax = std::max(R.m_head.xMax, O.m_head.xMax);
    R.m_head.yMax = std::max(R.m_head.yMax, O.m_head.yMax);
    TTF::Cmaxp& mp = R.m_maxp;
    TTF::Cmaxp const& om = O.m_maxp;
    // These are upper limits that readers use to size their buffers. Each glyph comes from one of
    // the two fonts, so the larger limit covers both.
    mp.maxPoints = std::max(mp.maxPoints, om.maxPoints);
    mp.maxContours = std::max(mp.maxContours, om.maxContours);
    mp.maxCompositePoints = std::max(mp.maxCompositePoints, om.maxCompositePoints);
    mp.maxCompositeContours = std::max(mp.maxCompositeContours, om.maxCompositeContours);
    mp.maxSizeOfInstructions = std::max(mp.maxSizeOfInstructions, om.maxSizeOfInstructions);
    mp.maxComponentElements = std::max(mp.maxComponentElements, om.maxComponentElements);
    mp.maxComponentDepth = std::max(mp.maxComponentDepth, om.maxComponentDepth);
    R.m_hhea.advanceWidthMax = std::max(R.m_hhea.advanceWidthMax, O.m_hhea.advanceWidthMax);
    R.m_hhea.xMaxExtent = std::max(R.m_hhea.xMaxExtent, O.m_hhea.xMaxExtent);
    // Bearings are minima, so the smaller value wins here, unlike the advance and extent above.
    R.m_hhea.minLeftSideBearing = std::min(R.m_hhea.minLeftSideBearing, O.m_hhea.minLeftSideBearing);
    R.m_hhea.minRightSideBearing = std::min(R.m_hhea.minRightSideBearing, O.m_hhea.minRightSideBearing);
    R.m_hhea.numberOfHMetrics = uint16_t(nNew);
    R.m_head.Clear();
    R.m_maxp.Clear();
    R.m_hhea.Clear();
    R.m_hmtx.Clear();
    R.m_post.Clear();
    if (bVertical) {
        R.m_vhea.advanceHeightMax = std::max(R.m_vhea.advanceHeightMax, O.m_vhea.advanceHeightMax);
        R.m_vhea.yMaxExtent = std::max(R.m_vhea.yMaxExtent, O.m_vhea.yMaxExtent);
        R.m_vhea.minTopSideBearing = std::min(R.m_vhea.minTopSideBearing, O.m_vhea.minTopSideBearing);
        R.m_vhea.minBottomSideBearing = std::min(R.m_vhea.minBottomSideBearing, O.m_vhea.minBottomSideBearing);
        R.m_vhea.numOfLongVerMetrics = uint16_t(nNew);
        R.m_vhea.Clear();
        R.m_vmtx.Clear();
    }
    if (nNew != uint32_t(nR)) {
        // Per-glyph device tables sized by the old count would no longer match.
        for (uint32_t tag : {TTF::MakeTag('h', 'd', 'm', 'x'), TTF::MakeTag('L', 'T', 'S', 'H')})
            if (R.GetTable(tag))
                R.RemoveTable(tag);
    }
    // These arrays are dropped because the merge may have changed codes and glyph order. Note the
    // different release calls: m_pEncoding uses delete[], the other two use free. Each pointer is
    // reset so that nothing refers to released memory.
    std::free(m_pCharset);
    m_pCharset = nullptr;
    delete[] m_pEncoding;
    m_pEncoding = nullptr;
    std::free(m_pGIDToCID);
    m_pGIDToCID = nullptr;
    return eMergeChanged;
}

} // namespace PDF
