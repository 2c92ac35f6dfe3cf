// Subsetting a TrueType program to its used glyphs (glyph numbers kept, or renumbered for
// the sfnt half of a CFF-based OpenType font) and duplicating a glyph under a new code.
#include <rudadu/fontprog/pdffontprogram.h>
#include <rudadu/fontprog/pdffontprogram_cmap.h>
#include <rudadu/tables/pdftables.h>

#include <duzuru/core/ruvlog.h>

#include "pdffontprogram_truetype.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace PDF {

using namespace tt;

namespace {

// Cuts a loaded TrueType program down to the glyphs marked in m_pGIDSet, and appends a copy of one
// glyph under a new character code. The set must be closed first: OnPrepareSubsetting adds glyph 0
// and the components of marked composites, and OnDoSubsetting then empties whatever is still
// unmarked. Both editing paths work on the tables in m_ttf, read old glyph bytes through
// GlyphRange, and build the new glyf and loca aside before ReplaceGlyf and WriteLoca store them.
// Caches tied to glyph numbers are dropped or extended along with the tables.
constexpr uint32_t kOTTO = 0x4F54544F;

// The glyph's bytes [start, end) in glyf; false for an empty glyph. A loca entry that
// goes backwards or past the table gives an empty glyph, never a negative length.
bool GlyphRange(TTF::CTTF& ttf, uint32_t nGlyph, uint32_t& nStart, uint32_t& nEnd)
{
    if (ttf.m_loca.m_nLength == 0 || ttf.m_glyf.m_nLength == 0)
        return false;
    nStart = ttf.m_loca.GetOffset(&ttf, nGlyph);
    // The end is clipped to the table. With a glyf of 500 bytes, entries 480 and 520 give [480,
    // 500), while 510 and 520 give 510 < 500, so an empty glyph.
    nEnd = std::min(ttf.m_loca.GetOffset(&ttf, nGlyph + 1), ttf.m_glyf.m_nLength);
    return nStart < nEnd;
}

// The range of a kept glyph once decoded, as the reader's check gives it when it decodes
// every outline: false for a glyph that does not load, a range that grows to where the
// decoding ended. Only simple glyphs are left to this; composites were decoded on reading.
bool CheckedRange(TTF::CTTF& ttf, uint32_t nGlyph, uint32_t& nStart, uint32_t& nEnd)
{
    if (!GlyphRange(ttf, nGlyph, nStart, nEnd))
        return false;
    TTF::CGlyf& glyf = ttf.m_glyf;
    // The first two bytes are the signed contour count. 00 01 is a simple glyph and goes on to be
    // decoded; FF FF is -1, a composite, and keeps its loca range, as does a range too short to
    // hold the count.
    if (nEnd - nStart < 2 || static_cast<int16_t>(glyf.m_pData[nStart] << 8 | glyf.m_pData[nStart + 1]) <= 0)
        return true;
    glyf.m_nPosition = nStart;
    bool const bLoaded = glyf.OnLoad(&ttf) && glyf.m_nPosition != 0xFFFFFFFF;
    // Data may run past the loca entry. A range of [100, 140) whose decoding stops at 146 becomes
    // [100, 146), but never goes beyond the table, as the caller copies these bytes.
    if (bLoaded && glyf.m_nPosition > nEnd)
        nEnd = std::min(glyf.m_nPosition, glyf.m_nLength);
    // Runs for a failed load as well, so nothing decoded here is left in the shared glyf object
    // for the next glyph.
    glyf.FreeGlyph();
    if (!bLoaded)
        RUV_LOG_ERROR("Unable to load glyph {:d}.", nGlyph);
    return bLoaded;
}

// Writes loca from the offsets: 16-bit entries when they hold every offset (even and not
// past 0x1FFFE bytes), else 32-bit ones, whatever the font had before.
void WriteLoca(TTF::CTTF& ttf, std::vector<uint32_t> const& offsets)
{
    // A 16-bit entry holds half the offset, so 0x1FFFE is stored as 0xFFFF, the largest value that
    // fits, and an odd offset cannot be stored at all. One such offset turns the whole table to 32
    // bits.
    bool bLong = false;
    for (uint32_t o : offsets)
        if (o > 0x1FFFE || (o & 1)) {
            bLong = true;
            break;
        }
    // The format is settled in head before any entry is written: PutOffset is given the font and
    // no width, and the size allocated below must agree with it.
    ttf.m_head.indexToLocFormat = bLong ? 1 : 0;
    ttf.m_head.Clear();
    ttf.m_loca.Alloc(static_cast<uint32_t>(offsets.size() * (bLong ? 4 : 2)));
    ttf.m_loca.m_nPosition = 0;
    for (uint32_t o : offsets)
        ttf.m_loca.PutOffset(&ttf, o);
}

// The data must not lie in the glyf buffer itself, since that is reallocated before the copy. Both
// callers pass a separate vector.
void ReplaceGlyf(TTF::CTTF& ttf, std::vector<uint8_t> const& data)
{
    ttf.m_glyf.Alloc(static_cast<uint32_t>(data.size()));
    // An empty vector may have a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (!data.empty())
        std::memcpy(ttf.m_glyf.m_pData, data.data(), data.size());
    ttf.m_glyf.m_nPosition = 0;
}

} // namespace

// Marks in pSet the components of nGlyph, at any depth, but not nGlyph itself. If glyph 5 uses 7
// and 9, and 9 uses 12, then 7 and 9 are marked first and 12 when 9 is taken from the list. pSet
// is indexed by glyph number and needs an entry for each glyph of the font.
void AddComponentsToSet(unsigned char* pSet, TTF::CTTF* pFont, uint16_t nGlyph)
{
    if (!pSet || !pFont)
        return;
    uint32_t const nGlyphs = pFont->m_maxp.numGlyphs;
    // A worklist, not recursion: a chain of nested composites as long as the font is
    // must not use the stack. A glyph is expanded only when first marked, so loops end.
    std::vector<uint16_t> work{nGlyph};
    std::vector<uint16_t> components;
    while (!work.empty()) {
        uint16_t const g = work.back();
        work.pop_back();
        uint32_t nStart = 0, nEnd = 0;
        if (g >= nGlyphs || !GlyphRange(*pFont, g, nStart, nEnd))
            continue;
        TTF::CGlyf& glyf = pFont->m_glyf;
        glyf.m_nPosition = nStart;
        glyf.OnLoad(pFont);
        // The component numbers are copied out because FreeGlyph releases the decoded glyph, and
        // the next turn of the loop decodes another into the same object.
        components.clear();
        if (glyf.numberOfContours < 0)
            for (int32_t i = 0; i < glyf.m_nComponents; ++i)
                components.push_back(glyf.components[i].glyphIndex);
        glyf.FreeGlyph();
        for (uint16_t c : components) {
            // A component already marked needs no second visit: it was queued when it was marked
            // here, or it was in the set beforehand and OnPrepareSubsetting walks it itself.
            // Numbers outside the font are ignored.
            if (c >= nGlyphs || pSet[c])
                continue;
            pSet[c] = 1;
            work.push_back(c);
        }
    }
}

// Closes the glyph set before OnDoSubsetting uses it. Without this step a kept composite could
// refer to components that have been emptied.
bool CFontProgramTrueType::OnPrepareSubsetting()
{
    unsigned char* pSet = m_pGIDSet;
    if (!pSet)
        return false;
    // Glyph 0 is kept whatever the text uses: codes without a glyph map to it.
    pSet[0] = 1;
    int const n = std::min<int>(m_nGIDSet, m_ttf.m_maxp.numGlyphs);
    // The set grows while it is walked. Meeting a newly marked component again only repeats a
    // lookup that finds its parts marked.
    for (int g = 0; g < n; ++g) {
        uint32_t a = 0, b = 0;
        if (pSet[g] && GlyphRange(m_ttf, static_cast<uint32_t>(g), a, b))
            AddComponentsToSet(pSet, &m_ttf, static_cast<uint16_t>(g));
    }
    return true;
}

bool CFontProgramTrueType::OnDoSubsetting(int)
{
    // Glyphs are renumbered or emptied: cached outlines no longer match.
    FreeOutlines();
    unsigned char const* pSet = m_pGIDSet;
    if (!pSet)
        return false;
    int const nOld = m_ttf.m_maxp.numGlyphs;
    // Checks both bounds before reading the set, as the set and the font may differ in size. A
    // glyph beyond either one counts as not used.
    auto const used = [&](uint32_t g) { return g < uint32_t(m_nGIDSet) && g < uint32_t(nOld) && pSet[g]; };
    // Renumbering is only for an OTTO font without a loca table. Elsewhere composites name their
    // components by glyph number, so the numbers have to stay.
    bool const bRenumber = m_ttf.m_nVersion == kOTTO && !m_ttf.GetTable(TTF::MakeTag('l', 'o', 'c', 'a'));
    // Unused glyphs keep the value 0 and so fall back to glyph 0. With glyphs 0, 3 and 7 kept,
    // they become 0, 1 and 2 and nNew is 3.
    std::vector<uint16_t> renumbered(static_cast<size_t>(nOld), 0);
    int nNew = 0;
    if (bRenumber) {
        for (int g = 0; g < nOld; ++g)
            if (used(uint32_t(g)))
                renumbered[size_t(g)] = static_cast<uint16_t>(nNew++);
    } else {
        // With numbers kept, only the tail can go. Keeping 0, 3 and 7 gives nNew = 8, with 1, 2,
        // 4, 5 and 6 left as empty glyphs.
        for (int g = 0; g < nOld; ++g)
            if (used(uint32_t(g)))
                nNew = g + 1;
        nNew = std::max(nNew, 1);
    }
    auto const target = [&](uint32_t g) -> uint16_t { return bRenumber ? renumbered[g] : static_cast<uint16_t>(g); };

    // 1. cmap subtables.
    TTF::CCMap& cmap = m_ttf.m_cmap;
    for (int i = 0; i < cmap.numTables; ++i) {
        TTF::CEncodingRecord& r = cmap.m_pTables[i];
        if (r.format == 4) {
            CTTFcmapHelper helper(0);
            // The mappings are collected in the helper first and the subtable is rewritten
            // afterwards, so the walk never reads what it is changing.
            ForEachMapping(r, [&](uint32_t c, uint16_t g) {
                if (used(g))
                    helper.Add(static_cast<uint16_t>(c), static_cast<uint16_t>(c), target(g));
            });
            helper.StoreFormat4(&r);
            int const nSegments = SegmentCount(r);
            if (nSegments > 0) {
                // The character range in OS/2 follows the rebuilt subtable. With several format 4
                // subtables, the last one that has segments decides.
                m_ttf.m_os2.usFirstCharIndex = r.startCode[0];
                m_ttf.m_os2.usLastCharIndex = r.endCode[nSegments - 1];
                m_ttf.m_os2.Clear();
            }
        } else if ((r.format == 6 || r.format == 0) && r.glyphs) {
            // These formats list glyphs by position, so entries are changed in place and the codes
            // do not move. When renumbering as above, an entry of 7 becomes 2 and an entry of 5,
            // not kept, becomes 0.
            uint32_t const nEntries = r.format == 0 ? 256 : r.count;
            for (uint32_t j = 0; j < nEntries; ++j) {
                uint16_t const g = r.glyphs[j];
                if (bRenumber)
                    r.glyphs[j] = g < nOld ? renumbered[g] : 0;
                else if (!used(g))
                    r.glyphs[j] = 0;
            }
        }
    }
    cmap.Clear();

    // 2. post names.
    TTF::CPost& post = m_ttf.m_post;
    if (PostLength(m_ttf) >= 32 && (post.version == 0x00020000 || post.version == 0x00025000) && post.glyphNameIndex) {
        int const nPost = std::min<int>(post.numGlyphs, nNew);
        std::vector<char*> names;
        std::vector<int> position(static_cast<size_t>(std::max(post.m_nNames, 0)), -1);
        std::vector<uint16_t> index(static_cast<size_t>(std::max(nPost, 1)), 0);
        // When renumbering, a kept glyph with a high old number can land low, so all old entries
        // are walked. Otherwise the target is g itself and nothing past nPost matters.
        int const nWalk = bRenumber ? post.numGlyphs : nPost;
        for (int g = 0; g < nWalk && g < nOld; ++g) {
            if (!used(uint32_t(g)))
                continue;
            int const t = target(uint32_t(g));
            if (t >= nPost)
                continue;
            uint32_t nIndex = post.glyphNameIndex[g];
            // Indexes below 258 are the standard Macintosh names and stay as they are. Higher ones
            // count into m_pNames: 260 is name 2, and if it is the first name kept it becomes
            // index 258. Glyphs that share a name go on sharing it through position.
            if (nIndex >= 258) {
                int const k = int(nIndex) - 258;
                if (k < post.m_nNames) {
                    if (position[size_t(k)] < 0) {
                        position[size_t(k)] = static_cast<int>(names.size());
                        names.push_back(post.m_pNames[k]);
                        // Ownership of the string moves to names. The null left here keeps the
                        // loop below, which frees the names not kept, from freeing this one too.
                        post.m_pNames[k] = nullptr;
                    }
                    nIndex = 258 + uint32_t(position[size_t(k)]);
                }
            }
            index[size_t(t)] = static_cast<uint16_t>(nIndex);
        }
        for (int k = 0; k < post.m_nNames; ++k)
            std::free(post.m_pNames[k]);
        std::free(post.m_pNames);
        post.m_nNames = static_cast<int32_t>(names.size());
        // The extra entry keeps the request above zero bytes when no name is kept.
        post.m_pNames = static_cast<char**>(Calloc(names.size() + 1, sizeof(char*)));
        std::copy(names.begin(), names.end(), post.m_pNames);
        std::copy(index.begin(), index.begin() + nPost, post.glyphNameIndex);
        post.numGlyphs = static_cast<uint16_t>(nPost);
        // Version 2.5 stores each index as a signed byte offset from the glyph, which the
        // emptied glyphs' index 0 may no longer fit: the kept names go out as version 2.0.
        post.version = 0x00020000;
        post.Clear();
        // The name caches point into the names just released.
        std::free(m_pCharset);
        m_pCharset = nullptr;
        delete[] m_pEncoding;
        m_pEncoding = nullptr;
    }

    // 3. Glyph data and metrics.
    if (!bRenumber) {
        if (m_ttf.m_glyf.m_nLength && m_ttf.m_loca.m_nLength) {
            std::vector<uint8_t> data;
            // One more offset than glyphs, since a glyph's end is the next one's start.
            std::vector<uint32_t> offsets(static_cast<size_t>(nNew) + 1, 0);
            // The reader took simple glyphs from their headers: the kept ones are
            // decoded now, and one that does not load takes glyph 0's outline (or none,
            // for glyph 0), as the reader's check would have given it.
            bool const bCheck = m_ttf.m_bOutlinesUnchecked;
            uint32_t nZeroStart = 0, nZeroEnd = 0;
            // Glyph 0 is checked once, ahead of the loop, because its range may stand in for any
            // later glyph that fails to load.
            bool const bZero = bCheck ? CheckedRange(m_ttf, 0, nZeroStart, nZeroEnd) : false;
            for (int k = 0; k < nNew; ++k) {
                uint32_t a = 0, b = 0;
                bool bRange = used(uint32_t(k)) && GlyphRange(m_ttf, uint32_t(k), a, b);
                if (bRange && bCheck) {
                    if (k == 0) {
                        bRange = bZero;
                        a = nZeroStart;
                        b = nZeroEnd;
                    } else if (!CheckedRange(m_ttf, uint32_t(k), a, b)) {
                        bRange = bZero;
                        a = nZeroStart;
                        b = nZeroEnd;
                    }
                }
                if (bRange) {
                    data.insert(data.end(), m_ttf.m_glyf.m_pData + a, m_ttf.m_glyf.m_pData + b);
                    // Padding to four bytes keeps the offsets even, so WriteLoca can use 16-bit
                    // entries while the data is small enough. A glyph of 13 bytes takes 16.
                    while (data.size() % 4)
                        data.push_back(0);
                }
                // An unused glyph adds no data and repeats the previous offset, which makes it
                // empty. With glyph 0 of 20 bytes, 1 unused and 2 of 13 bytes, the offsets are 0,
                // 20, 20, 36.
                offsets[size_t(k) + 1] = static_cast<uint32_t>(data.size());
            }
            // Only now may the old table go: the loop above was still copying ranges out of it.
            ReplaceGlyf(m_ttf, data);
            WriteLoca(m_ttf, offsets);
        }
    } else {
        TTF::Chmtx& hmtx = m_ttf.m_hmtx;
        // Moving in place is possible because a new number is never above the old one and glyphs
        // are taken in ascending order, so no metric is overwritten before it is read.
        for (int g = 0; g < nOld && g < hmtx.m_nMetrics; ++g)
            if (used(uint32_t(g)))
                hmtx.hMetrics[renumbered[size_t(g)]] = hmtx.hMetrics[g];
        hmtx.Clear();
        if (m_ttf.m_vhea.numOfLongVerMetrics != 0) {
            TTF::Cvmtx& vmtx = m_ttf.m_vmtx;
            for (int g = 0; g < nOld && g < vmtx.m_nMetrics; ++g)
                if (used(uint32_t(g)))
                    vmtx.vMetrics[renumbered[size_t(g)]] = vmtx.vMetrics[g];
            vmtx.Clear();
        }
        // These caches were built with the old glyph numbers, which now mean other glyphs.
        std::free(m_pWidths);
        m_pWidths = nullptr;
        std::free(m_pGIDToUnicode);
        m_pGIDToUnicode = nullptr;
        std::free(m_pCharset);
        m_pCharset = nullptr;
    }

    // 4. Counts.
    m_ttf.m_maxp.numGlyphs = static_cast<uint16_t>(nNew);
    m_ttf.m_maxp.Clear();
    m_ttf.m_hmtx.Clear();
    m_ttf.m_hhea.Clear();
    // There may not be more long metrics than glyphs. With nNew = 8, a count of 200 becomes 8,
    // while a count of 3 stays and the later glyphs share the last advance.
    if (m_ttf.m_hhea.numberOfHMetrics > nNew)
        m_ttf.m_hhea.numberOfHMetrics = static_cast<uint16_t>(nNew);
    if (m_ttf.m_vhea.numOfLongVerMetrics != 0) {
        m_ttf.m_vhea.Clear();
        m_ttf.m_vmtx.Clear();
        if (m_ttf.m_vhea.numOfLongVerMetrics > nNew)
            m_ttf.m_vhea.numOfLongVerMetrics = static_cast<uint16_t>(nNew);
    }
    std::free(m_pGIDToCID);
    m_pGIDToCID = nullptr;
    return true;
}

// Appends a copy of nGlyph as the last glyph, maps the code to it and returns its number, the old
// glyph count. As a font that passes the checks has at least one glyph, 0 is free to mean failure.
int CFontProgramTrueType::OnDuplicateGlyph(int nGlyph, int nCode, char const* szName)
{
    FreeOutlines();
    int const nOld = m_ttf.m_maxp.numGlyphs;
    if (nCode == 0 || nGlyph < 0 || nGlyph >= nOld)
        return 0;
    // Glyph numbers are 16-bit and 0xFFFF is no glyph: 65,535 glyphs is the most a font
    // holds.
    if (nOld >= 0xFFFF) {
        RUV_LOG_ERROR("Unable to duplicate glyph {:d}: the font holds the most glyphs possible.", nGlyph);
        return 0;
    }
    int const n = nOld;
    // 1.
    m_ttf.m_maxp.numGlyphs = static_cast<uint16_t>(nOld + 1);
    m_ttf.m_maxp.Clear();
    // 2.
    if (m_ttf.m_glyf.m_nLength && m_ttf.m_loca.m_nLength) {
        // Room for the n + 1 old offsets and the end of the copy. Copying a 20-byte glyph in a
        // font of 3 glyphs and 96 glyf bytes sets offsets[3] = 96 and offsets[4] = 116.
        std::vector<uint32_t> offsets(static_cast<size_t>(n) + 2);
        for (int k = 0; k <= n; ++k)
            offsets[size_t(k)] = m_ttf.m_loca.GetOffset(&m_ttf, uint32_t(k));
        uint32_t const nLength = m_ttf.m_glyf.m_nLength;
        uint32_t a = 0, b = 0;
        std::vector<uint8_t> copy;
        // An empty glyph leaves the copy empty, and the new glyph then gets two equal offsets. A
        // composite is copied as it stands, since the glyphs it names keep their numbers.
        if (GlyphRange(m_ttf, uint32_t(nGlyph), a, b))
            copy.assign(m_ttf.m_glyf.m_pData + a, m_ttf.m_glyf.m_pData + b);
        // Added in 64 bits so that the sum cannot wrap before it is compared. On failure the glyph
        // count raised above is put back.
        uint64_t const nNewLength = uint64_t(nLength) + copy.size();
        if (nNewLength > 0xFFFFFFF0u) {
            m_ttf.m_maxp.numGlyphs = static_cast<uint16_t>(nOld);
            return 0;
        }
        std::vector<uint8_t> data(m_ttf.m_glyf.m_pData, m_ttf.m_glyf.m_pData + nLength);
        data.insert(data.end(), copy.begin(), copy.end());
        ReplaceGlyf(m_ttf, data);
        offsets[size_t(n)] = nLength;
        offsets[size_t(n) + 1] = static_cast<uint32_t>(nNewLength);
        WriteLoca(m_ttf, offsets);
    }
    // 3. The code of the copy in each subtable.
    int nUnicode = nCode;
    int nMacCode = -1;
    if (szName) {
        int const k = FindGlyph(szName);
        if (k >= 0)
            nUnicode = g_iUnicode[k];
        for (int c = 0; c < 256; ++c)
            if (std::strcmp(MacName(uint32_t(c)), szName) == 0) {
                nMacCode = c;
                break;
            }
    }
    TTF::CCMap& cmap = m_ttf.m_cmap;
    for (int i = 0; i < cmap.numTables; ++i) {
        TTF::CEncodingRecord& r = cmap.m_pTables[i];
        bool const bMac = r.platformID == 1 && r.encodingID == 0;
        if (r.format == 4 || r.format == 6) {
            // 4. Every mapping as a single code, but the new code's, then the new code.
            // Without a name a format 4 subtable maps the code in the page of its last
            // segment.
            int nNewCode;
            // Without a name the code takes the high byte of the subtable's own range: code 0x41
            // with a last segment starting at 0xF020 becomes 0xF041.
            if (szName)
                nNewCode = bMac && nMacCode >= 0 ? nMacCode : nUnicode;
            else if (r.format == 6)
                nNewCode = nCode + (r.firstCode & 0xFF00);
            else if (SegmentCount(r) > 0)
                nNewCode = nCode + (r.startCode[SegmentCount(r) - 1] & 0xFF00);
            else
                nNewCode = nCode;
            CTTFcmapHelper helper(0);
            if (r.format == 4) {
                int const nSegments = SegmentCount(r);
                for (int nSegment = 0; nSegment < nSegments; ++nSegment) {
                    // Without a name the code is left out in the page of each segment. Code 0x41
                    // drops 0x0041 from a segment starting at 0x0020 and 0xF041 from one starting
                    // at 0xF020.
                    int const nSkip = szName ? nNewCode : nCode + (r.startCode[nSegment] & 0xFF00);
                    // The counter is wider than the codes: a 16-bit one would wrap at an end code
                    // of 0xFFFF and never leave the loop.
                    for (uint32_t c = r.startCode[nSegment]; c <= r.endCode[nSegment]; ++c)
                        if (int(c) != nSkip)
                            helper.Add(static_cast<uint16_t>(c), static_cast<uint16_t>(c),
                                       r.GetGlyph(nSegment, static_cast<uint16_t>(c)));
                }
            } else {
                ForEachMapping(r, [&](uint32_t c, uint16_t g) {
                    if (int(c) != nNewCode)
                        helper.Add(static_cast<uint16_t>(c), static_cast<uint16_t>(c), g);
                });
            }
            // A code that does not fit 16 bits, or is not positive, gets no mapping; the other
            // mappings are still written.
            if (nNewCode > 0 && nNewCode <= 0xFFFF)
                helper.Add(static_cast<uint16_t>(nNewCode), static_cast<uint16_t>(nNewCode), static_cast<uint16_t>(n),
                           true);
            // The old contents can be cleared only here, once the helper holds every mapping read
            // from them. A format 6 subtable is stored as format 4 from now on.
            r.Clear();
            helper.StoreFormat4(&r);
        } else if (r.format == 0 && r.glyphs) {
            // 5.
            int nAt = -1;
            if (szName) {
                if (bMac) {
                    nAt = nMacCode;
                } else if (r.platformID == 3 && r.encodingID == 1) {
                    for (int c = 0; c < 256 && nAt < 0; ++c)
                        if (WinAnsiName(uint32_t(c)) && std::strcmp(WinAnsiName(uint32_t(c)), szName) == 0)
                            nAt = c;
                }
            } else if (nCode <= 255) {
                nAt = nCode;
            }
            if (nAt >= 0)
                r.glyphs[nAt] = static_cast<uint16_t>(n);
        }
    }
    // 6.
    cmap.Clear();
    // 7.
    if (m_ttf.m_hhea.numberOfHMetrics != 0) {
        m_ttf.m_hhea.Clear();
        m_ttf.m_hmtx.Clear();
        TTF::Chmtx& hmtx = m_ttf.m_hmtx;
        int const nHave = hmtx.m_nMetrics;
        hmtx.SetSize(n + 1);
        // Glyphs past the last long metric shared its advance, so each gets an entry of its own
        // before the new one is added. With 3 metrics and n = 10, entries 3 to 10 copy entry 2,
        // then entry 10 takes that of nGlyph.
        for (int k = nHave; k <= n; ++k)
            hmtx.hMetrics[k] = nHave > 0 ? hmtx.hMetrics[nHave - 1] : TTF::CLongHorMetric{0, 0};
        if (nGlyph < hmtx.m_nMetrics)
            hmtx.hMetrics[n] = hmtx.hMetrics[nGlyph];
        m_ttf.m_hhea.numberOfHMetrics = static_cast<uint16_t>(n + 1);
    }
    // At least one metric is required here because the fill below reads entry nHave - 1.
    if (m_ttf.m_vhea.numOfLongVerMetrics != 0 && m_ttf.m_vmtx.m_nMetrics > 0) {
        m_ttf.m_vhea.Clear();
        m_ttf.m_vmtx.Clear();
        TTF::Cvmtx& vmtx = m_ttf.m_vmtx;
        int const nHave = vmtx.m_nMetrics;
        vmtx.SetSize(n + 1);
        for (int k = nHave; k <= n; ++k)
            vmtx.vMetrics[k] = vmtx.vMetrics[nHave - 1];
        // A source glyph past the old metrics needs nothing more: the fill already gave the copy
        // the shared last entry.
        if (nGlyph < nHave)
            vmtx.vMetrics[n] = vmtx.vMetrics[nGlyph];
        m_ttf.m_vhea.numOfLongVerMetrics = static_cast<uint16_t>(n + 1);
    }
    // 8. The caches.
    if (m_pWidths) {
        // The result goes to a local first, so a failed realloc leaves the member still owning the
        // old block.
        auto* p = static_cast<double*>(std::realloc(m_pWidths, sizeof(double) * size_t(n + 1)));
        if (!p)
            ThrowOutOfMemory();
        m_pWidths = p;
        m_pWidths[n] = m_pWidths[nGlyph];
    }
    if (m_pGIDSet) {
        int const nSet = std::max(m_nGIDSet, n + 1);
        auto* p = static_cast<unsigned char*>(std::realloc(m_pGIDSet, size_t(nSet)));
        if (!p)
            ThrowOutOfMemory();
        // The added entries are zeroed, so the copy starts out unmarked and a later subsetting
        // drops it unless it is marked by then.
        std::memset(p + m_nGIDSet, 0, size_t(nSet - m_nGIDSet));
        m_pGIDSet = p;
        m_nGIDSet = nSet;
    }
    // These arrays were made for n glyphs and have no entry for the new one.
    std::free(m_pGIDToUnicode);
    m_pGIDToUnicode = nullptr;
    std::free(m_pCharset);
    m_pCharset = nullptr;
    std::free(m_pGIDToCID);
    m_pGIDToCID = nullptr;
    return n;
}

} // namespace PDF
