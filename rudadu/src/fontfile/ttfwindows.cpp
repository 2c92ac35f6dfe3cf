// Preparing a font for Windows: no OpenType layout or signature tables, one Windows cmap
// subtable, name records on platform 3, head and OS/2 agreeing with hhea and the cmap, an
// OS/2 table when there is none, post version 3.0.
#include <rudadu/fontfile/ttf.h>

#include "ttfinternal.h"

#include <rudadu/tables/pdftables.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace TTF {

namespace {

// Rewrites a loaded font's tables in place, in an order where each step feeds the next. The cmap
// is settled first, because the encoding it ends up with is then given to the name records. The
// vertical extent in head is widened to cover hhea before OS/2 is completed or built from both.
// The character range and code page bits of OS/2 are derived last from the finished cmap, and post
// is reduced to its nameless form.
constexpr uint32_t kOTTO = 0x4F54544F;

// One format 4 segment. With rangeOffset 0 the glyph is code + delta modulo 65536. Otherwise
// rangeOffset is a distance in bytes from the segment's own idRangeOffset entry to its first glyph
// index, so it depends on how many segments follow.
struct CSegment {
    uint16_t start;
    uint16_t end;
    uint16_t delta;
    uint16_t rangeOffset;
};

// Makes r a format 4 subtable of those segments (the closing one is appended) and glyphs.
void MakeFormat4(CEncodingRecord& r, uint16_t nPlatform, uint16_t nEncoding, std::vector<CSegment> const& segments,
                 std::vector<uint16_t> const& glyphs)
{
    // Whatever r held is dropped before anything is filled in, so segments and glyphs must not
    // refer to r's own arrays. Callers copy the glyphs into a vector first.
    r.Clear();
    r.offset = 0;
    r.length = 0;
    r.searchRange = r.entrySelector = r.rangeShift = r.reservedPad = 0;
    r.firstCode = 0;
    r.subHeaderCount = 0;
    r.platformID = nPlatform;
    r.encodingID = nEncoding;
    r.format = 4;
    r.language = 0;
    // The callers' segments must be in ascending order and end below 0xFFFF, which the closing
    // segment takes.
    int const n = static_cast<int>(segments.size()) + 1;
    r.AllocSegments(n);
    for (int i = 0; i + 1 < n; ++i) {
        r.startCode[i] = segments[size_t(i)].start;
        r.endCode[i] = segments[size_t(i)].end;
        r.idDelta[i] = segments[size_t(i)].delta;
        r.idRangeOffset[i] = segments[size_t(i)].rangeOffset;
    }
    r.startCode[n - 1] = 0xFFFF;
    r.endCode[n - 1] = 0xFFFF;
    // Code 0xFFFF plus delta 1 wraps to 0, the missing glyph.
    r.idDelta[n - 1] = 1;
    r.idRangeOffset[n - 1] = 0;
    // The format stores twice the segment count: two segments passed in make n 3 and segCountX2 6.
    r.segCountX2 = static_cast<uint16_t>(2 * n);
    r.count = static_cast<uint16_t>(glyphs.size());
    r.AllocGlyphs(r.count);
    for (size_t i = 0; i < glyphs.size(); ++i)
        r.glyphs[i] = glyphs[i];
}

// Keeps only subtable i.
void KeepOnly(CCMap& cmap, int i)
{
    // Runs from the end so that a deletion does not shift the subtables still to be visited. The
    // kept subtable ends up at index 0, where callers look for it, and earlier pointers into the
    // array no longer hold.
    for (int j = cmap.numTables - 1; j >= 0; --j)
        if (j != i)
            cmap.DeleteTable(j);
}

bool Convertible(CEncodingRecord const& r)
{
    // The formats that the later steps can rewrite or use as they are.
    return r.format == 0 || r.format == 4 || r.format == 6;
}

// The Macintosh subtable's codes through their Mac OS Roman glyph names to Unicode.
void MacRecordToUnicode(CEncodingRecord& r)
{
    uint32_t nFirst = r.format == 0 ? 0 : r.firstCode;
    // A format 6 subtable covers count codes from firstCode: firstCode 32 and count 96 give 32 to
    // 127.
    uint32_t nLast = r.format == 0 ? 255 : uint32_t(r.firstCode) + r.count - 1;
    if (r.format == 6 && r.count == 0)
        nLast = nFirst - 1;
    std::vector<uint32_t> pairs;
    // The limit of 256 keeps c inside the Mac OS encoding table, even if the subtable goes
    // further.
    for (uint32_t c = nFirst; c <= nLast && c < 256; ++c) {
        uint16_t const g = r.Lookup(c);
        int const nIndex = PDF::FindGlyph(CTTF::m_szGlyph[CTTF::m_iMacOSEncoding[c]]);
        // Codes whose glyph name is not found, or that map to the missing glyph, are left out and
        // get no segment.
        if (nIndex < 0 || g == 0)
            continue;
        uint16_t const u = PDF::g_iUnicode[nIndex];
        if (u == 0)
            continue;
        pairs.push_back(u);
        pairs.push_back(g);
    }
    // Each element is a Unicode value followed by its glyph. The merging below depends on
    // ascending Unicode values.
    if (!pairs.empty())
        std::qsort(pairs.data(), pairs.size() / 2, 2 * sizeof(uint32_t), compare_range);
    struct CRange {
        uint32_t first, last, glyph;
    };
    std::vector<CRange> ranges;
    for (size_t i = 0; i < pairs.size(); i += 2) {
        uint32_t const u = pairs[i];
        uint32_t const g = pairs[i + 1];
        if (!ranges.empty()) {
            CRange& p = ranges.back();
            // Two Macintosh codes can lead to the same Unicode value. If 0x41 to 0x43 is stored
            // from glyph 5 and 0x43 comes again with glyph 9, the range shrinks to 0x41 to 0x42
            // and 0x43 becomes a range of its own.
            if (u <= p.last) {
                TTF_INFO("Overlapping range {:#04X} - {:#04X}: {:3}", p.first, p.last, p.glyph);
                // The later glyph takes the value; the rest of the range stays.
                if (p.first == p.last)
                    ranges.pop_back();
                else
                    --p.last;
                ranges.push_back({u, u, g});
                continue;
            }
            // A range grows only while code and glyph both advance by one. 0x41, 0x42 and 0x43
            // with glyphs 36, 37 and 50 give one range of two codes and one of a single code.
            if (u == p.last + 1 && g == p.glyph + (u - p.first)) {
                p.last = u;
                continue;
            }
        }
        ranges.push_back({u, u, g});
    }
    std::vector<CSegment> segments;
    for (auto const& x : ranges)
        segments.push_back({static_cast<uint16_t>(x.first), static_cast<uint16_t>(x.last),
                            static_cast<uint16_t>(x.glyph - x.first), 0});
    MakeFormat4(r, 3, 1, segments, {});
}

// Chooses, converts or makes the Windows subtable; answers its encoding.
uint16_t UpdateCMap(CTTF& font, bool bUsePrivateUse, bool bSymbolic)
{
    CCMap& cmap = font.m_cmap;
    // The encoding on platform 3 for a subtable converted from another platform or from format 0:
    // 0 for a symbolic font, 1 for a text font.
    uint16_t const c = bSymbolic ? 0 : 1;
    int iText = -1, i30 = -1, i10 = -1, i0 = -1;
    bool bPlatform3 = false;
    // Notes the first candidate of each kind. bPlatform3 also counts Windows subtables in formats
    // that cannot be converted.
    for (int i = 0; i < cmap.numTables; ++i) {
        CEncodingRecord const& r = cmap.m_pTables[i];
        bPlatform3 = bPlatform3 || r.platformID == 3;
        if (r.platformID == 3 && r.encodingID != 0 && iText < 0 && Convertible(r))
            iText = i;
        if (r.platformID == 3 && r.encodingID == 0 && i30 < 0)
            i30 = i;
        if (r.platformID == 1 && r.encodingID == 0 && i10 < 0)
            i10 = i;
        if (r.platformID == 0 && i0 < 0 && Convertible(r))
            i0 = i;
    }
    int iChosen = -1;
    // The order of preference is a Windows text subtable, a Windows symbol one, a Unicode platform
    // one if there is no Macintosh subtable, and last the Macintosh one. If the only Windows
    // subtables cannot be converted, a Macintosh subtable is passed over and a new cmap is made.
    if (iText >= 0) {
        // Any other text encoding on platform 3 is relabelled as 1; the codes themselves are not
        // changed.
        if (cmap.m_pTables[iText].encodingID != 1) {
            cmap.m_pTables[iText].encodingID = 1;
            cmap.Alloc(0);
        }
        iChosen = iText;
    } else if (i30 >= 0) {
        iChosen = i30;
    } else if (i0 >= 0 && i10 < 0) {
        iChosen = i0;
    } else if (i10 >= 0 && !bPlatform3) {
        // From here the Macintosh subtable is the only one left, at index 0.
        KeepOnly(cmap, i10);
        CEncodingRecord& r = cmap.m_pTables[0];
        if (r.format == 4) {
            r.platformID = 3;
            r.encodingID = 0;
            r.language = 0;
            return 0;
        }
        if (r.format == 0 || r.format == 6) {
            // A text font goes through glyph names to real Unicode values. A symbolic font keeps
            // its codes, moved up to 0xF000.
            if (!bSymbolic) {
                MacRecordToUnicode(r);
                return 1;
            }
            uint32_t const nFirst = r.format == 0 ? 0 : r.firstCode;
            uint32_t const nCount = r.format == 0 ? 256 : r.count;
            std::vector<uint16_t> glyphs(r.glyphs, r.glyphs + nCount);
            // The codes must stay within one byte so that they fit 0xF000 to 0xF0FF. First code 32
            // and count 224 give 0xF020 to 0xF0FF, and glyphs[0] belongs to 0xF020.
            if (nCount > 0 && nFirst + nCount - 1 <= 0xFF) {
                // With the closing segment there are two range offsets of two bytes each, so 4
                // bytes on from the first one is the start of the glyph array.
                MakeFormat4(r, 3, 0,
                            {{static_cast<uint16_t>(0xF000 + nFirst), static_cast<uint16_t>(0xF000 + nFirst + nCount - 1), 0, 4}},
                            glyphs);
                return 0;
            }
        }
        // Nothing to convert: the Macintosh subtable goes and a cmap is made below.
        cmap.SetTableCount(0);
    }
    if (iChosen < 0) {
        // Builds a one-to-one mapping from codes to glyph indices, for a font with nothing usable.
        font.AddTable(MakeTag('c', 'm', 'a', 'p'), &cmap);
        cmap.version = 0;
        cmap.SetTableCount(1);
        uint32_t const n = font.m_maxp.numGlyphs;
        uint16_t nStart = 0xF000;
        // 0xF000 + 0x1000 wraps to 0, so the first code gives glyph 0, the next glyph 1 and so on.
        uint16_t nDelta = 0x1000;
        if (bUsePrivateUse) {
            // 0xE000 to 0xF8FF holds 6400 codes. A font with fewer glyphs starts at 0xE000, where
            // delta 0x2000 again wraps to glyph 0; a larger one uses the glyph index itself as the
            // code.
            nStart = n < 6400 ? 0xE000 : 0;
            nDelta = n < 6400 ? 0x2000 : 0;
        }
        // The end stops at 0xFFFE because 0xFFFF belongs to the closing segment. With 5000 glyphs
        // from 0xF000 the sum is 66439, so the segment ends at 65534. No glyphs still gives one
        // code.
        uint32_t const nEnd = std::min<uint32_t>(uint32_t(nStart) + (n ? n - 1 : 0), 0xFFFE);
        MakeFormat4(cmap.m_pTables[0], 3, 0, {{nStart, static_cast<uint16_t>(nEnd), nDelta, 0}}, {});
        return 0;
    }
    // The chosen subtable.
    CEncodingRecord* pChosen = &cmap.m_pTables[iChosen];
    if (pChosen->platformID == 0) {
        pChosen->platformID = 3;
        pChosen->encodingID = c;
        if (iChosen != 0) {
            KeepOnly(cmap, iChosen);
            // KeepOnly moved the subtable to the front, so the pointer has to be taken again.
            pChosen = &cmap.m_pTables[0];
        }
        cmap.Alloc(0);
    }
    if (pChosen->format == 0) {
        // The glyphs are copied and the index worked out before KeepOnly and MakeFormat4, which
        // invalidate the pointer and the array.
        std::vector<uint16_t> glyphs(pChosen->glyphs, pChosen->glyphs + 256);
        int const iKeep = static_cast<int>(pChosen - cmap.m_pTables);
        KeepOnly(cmap, iKeep);
        uint16_t const nStart = bSymbolic ? 0xF000 : 0;
        // One segment covers all 256 codes, from 0xF000 for a symbolic font and from 0 otherwise.
        // Range offset 4 leads past both offset entries to the glyph array.
        MakeFormat4(cmap.m_pTables[0], 3, c, {{nStart, static_cast<uint16_t>(nStart + 0xFF), 0, 4}}, glyphs);
        return c;
    }
    if (pChosen->platformID == 3 && pChosen->encodingID == 0 && pChosen->format == 4) {
        bool bWide = false;
        // The closing segment is left out, since its 0xFFFF would always count as wide.
        for (int i = 0; i + 1 < pChosen->segCountX2 / 2; ++i)
            bWide = bWide || pChosen->startCode[i] > 255 || pChosen->endCode[i] > 255;
        if (bWide) {
            std::vector<uint16_t> glyphs(256, 0);
            for (uint32_t k = 0; k < 256; ++k)
                if (uint16_t const g = pChosen->Lookup(k))
                    glyphs[k] = g;
            // This pass comes second so that codes at 0xF000 win over low ones. If 0x41 gives
            // glyph 5 and 0xF041 gives glyph 9, slot 0x41 ends as 9; a code without a glyph leaves
            // the slot alone.
            for (uint32_t k = 0xF000; k < 0xF100; ++k)
                if (uint16_t const g = pChosen->Lookup(k))
                    glyphs[k & 0xFF] = g;
            int const iKeep = static_cast<int>(pChosen - cmap.m_pTables);
            KeepOnly(cmap, iKeep);
            // Both segments read the same 256 glyphs, so 0x41 and 0xF041 give the same result.
            // With three offset entries, the start of the array is 6 bytes from the first and 4
            // from the second.
            MakeFormat4(cmap.m_pTables[0], 3, 0, {{0x0000, 0x00FF, 0, 6}, {0xF000, 0xF0FF, 0, 4}}, glyphs);
            return 0;
        }
    }
    return pChosen->encodingID;
}

void UpdateNames(CName& name, uint16_t nEncoding)
{
    bool b30 = false;
    bool bOther = false;
    // The whole table is looked at first, because how a record is treated depends on which
    // platform 3 encodings occur anywhere in it.
    for (int i = 0; i < name.count; ++i) {
        CNameRecord const& r = name.m_pRecords[i];
        if (r.platformID == 3) {
            b30 = b30 || r.encodingID == 0;
            bOther = bOther || r.encodingID != 0;
        }
    }
    bool bChanged = false;
    for (int i = 0; i < name.count; ++i) {
        CNameRecord& r = name.m_pRecords[i];
        if (bOther || b30) {
            // Unicode platform records move to platform 3 only when all the Windows records there
            // are symbol ones.
            if (b30 && !bOther && r.platformID == 0) {
                r.platformID = 3;
                r.encodingID = nEncoding;
                bChanged = true;
            } else if (r.platformID == 3 && r.encodingID != nEncoding) {
                r.encodingID = nEncoding;
                bChanged = true;
            }
        } else if (r.platformID == 1 && r.encodingID == 0) {
            // Platform 3 texts are UTF-16: the Mac OS Roman bytes become their Unicode
            // values and the length doubles.
            uint16_t* p = r.text;
            uint32_t const n = r.length;
            for (uint32_t k = 0; p && k < n && p[k]; ++k) {
                uint16_t const ch = p[k];
                uint16_t const u = ch < 256 ? PDF::g_iUnicode[PDF::g_iMacRomanEncoding[ch]] : ch;
                // A character without a Unicode value in the table keeps its own code.
                p[k] = u ? u : ch;
            }
            // The length counts bytes: 5 characters become 10. The cap is the largest even number
            // that fits the 16-bit field.
            r.length = static_cast<uint16_t>(std::min<uint32_t>(2 * n, 0xFFFE));
            r.platformID = 3;
            r.encodingID = nEncoding;
            r.languageID = 1033;
            bChanged = true;
        }
    }
    // With nothing changed the records keep the order they were read in.
    if (!bChanged)
        return;
    // Records stay sorted by platform, encoding, language and nameID.
    std::vector<int> order(static_cast<size_t>(name.count));
    for (int i = 0; i < name.count; ++i)
        order[size_t(i)] = i;
    // The four fields are packed into one number, the most significant first, so comparing numbers
    // compares platform, then encoding, language and nameID.
    auto const key = [&](int i) {
        CNameRecord const& r = name.m_pRecords[i];
        return (uint64_t(r.platformID) << 48) | (uint64_t(r.encodingID) << 32) | (uint64_t(r.languageID) << 16) |
               (r.nameID & 0xFFFF);
    };
    // A stable sort keeps records with equal keys in their earlier order, which can occur once
    // several encodings have been made the same.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return key(a) < key(b); });
    // Allocated by capacity rather than count, so that m_nCapacity stays true for the new array.
    auto* pSorted = new CNameRecord[static_cast<size_t>(std::max<int>(name.m_nCapacity, 1))];
    for (int i = 0; i < name.count; ++i) {
        CNameRecord& from = name.m_pRecords[order[size_t(i)]];
        CNameRecord& to = pSorted[i];
        to.platformID = from.platformID;
        to.encodingID = from.encodingID;
        to.languageID = from.languageID;
        to.nameID = from.nameID;
        to.length = from.length;
        to.offset = from.offset;
        to.text = from.text;
        // The text pointer now belongs to the new record. The old one is reset before its array is
        // deleted, so that the two do not share the text.
        from.Init();
    }
    delete[] name.m_pRecords;
    name.m_pRecords = pSorted;
    name.m_nCapacity = std::max<int>(name.m_nCapacity, 1);
    name.Alloc(0);
}

void CodePagesFromCMap(CTTF& font)
{
    COS_2& os2 = font.m_os2;
    CCMap const& cmap = font.m_cmap;
    // Each platform 3 subtable is visited. The first and last character come from the last one
    // that sets them, while code page bits add up.
    for (int i = 0; i < cmap.numTables; ++i) {
        CEncodingRecord const& r = cmap.m_pTables[i];
        if (r.platformID != 3)
            continue;
        int const nSegments = r.segCountX2 / 2;
        if (r.format == 4 && nSegments >= 2) {
            os2.usFirstCharIndex = r.startCode[0];
            // The last segment is the closing one, so the highest real code ends the segment
            // before it.
            os2.usLastCharIndex = r.endCode[nSegments - 2];
        } else if (r.format == 6) {
            os2.usFirstCharIndex = r.firstCode;
            os2.usLastCharIndex = static_cast<uint16_t>(r.firstCode + r.count - 1);
        } else if (r.format == 0) {
            os2.usFirstCharIndex = 0;
            os2.usLastCharIndex = 0xFF;
        }
        if (r.encodingID == 0) {
            os2.ulCodePageRange1 |= 0x80000000u;
            os2.sFamilyClass = 0x0C00;
            os2.panose[0] = 5;
            os2.panose[2] = 1;
            os2.panose[4] = 1;
            os2.usBreakChar = 0xF020;
        } else if (r.encodingID == 1) {
            if (r.format == 0)
                os2.ulCodePageRange1 |= 1;
            if (r.format != 4 || nSegments < 2)
                continue;
            for (int s = 0; s + 1 < nSegments; ++s) {
                // code is wider than endCode, so a segment ending at 0xFFFF still ends the loop.
                for (uint32_t code = r.startCode[s]; code <= r.endCode[s]; ++code) {
                    PDF::COs2CprMap const* pBegin = PDF::g_Os2CprMap;
                    PDF::COs2CprMap const* pEnd = PDF::g_Os2CprMap + PDF::g_nOs2CprMaps;
                    // Finds the last range starting at or before the code, which needs the map
                    // sorted by m_nFirst. Whether the code also lies before that range's end is
                    // tested next.
                    auto const* p = std::upper_bound(pBegin, pEnd, code, [](uint32_t v, PDF::COs2CprMap const& m) {
                        return v < m.m_nFirst;
                    });
                    if (p != pBegin && code <= (p - 1)->m_nLast) {
                        uint32_t const nBits = (p - 1)->m_nBits;
                        // Keeps only the lowest set bit, 0x6 giving 0x2, and only if none of the
                        // range's bits is set yet. A later code with the same mask then adds
                        // nothing.
                        if (nBits && !(nBits & os2.ulCodePageRange1))
                            os2.ulCodePageRange1 |= nBits & (~nBits + 1);
                    } else if (code >= 0xE000 && code <= 0xF8FF) {
                        os2.ulCodePageRange1 |= 0x80000000u;
                    }
                }
            }
        }
    }
}

} // namespace

bool CTTF::UpdateForWindows(bool bUsePrivateUse, bool bSymbolic)
{
    // 1.
    for (uint32_t nTag : {MakeTag('B', 'A', 'S', 'E'), MakeTag('G', 'D', 'E', 'F'), MakeTag('G', 'P', 'O', 'S'),
                          MakeTag('G', 'S', 'U', 'B'), MakeTag('J', 'S', 'T', 'F'), MakeTag('D', 'S', 'I', 'G'),
                          MakeTag('L', 'T', 'S', 'H'), MakeTag('P', 'C', 'L', 'T'), MakeTag('V', 'D', 'M', 'X')})
        RemoveTable(nTag);
    // 2, 3.
    uint16_t const nEncoding = UpdateCMap(*this, bUsePrivateUse, bSymbolic);
    // 4.
    m_cmap.version = 0;
    // Discards the raw cmap bytes, which may no longer agree with the edited subtables.
    m_cmap.Alloc(0);
    UpdateNames(m_name, nEncoding);
    // 5.
    if (m_head.yMin > m_hhea.descender) {
        m_head.yMin = m_hhea.descender;
        m_head.Alloc(0);
    }
    if (m_head.yMax < m_hhea.ascender) {
        m_head.yMax = m_hhea.ascender;
        m_head.Alloc(0);
    }
    int16_t const A = m_hhea.ascender;
    int16_t const D = m_hhea.descender;
    int16_t const G = m_hhea.lineGap;
    COS_2& os2 = m_os2;
    if (os2.m_nLength > 0) {
        // 6.
        uint32_t const nLength = os2.m_nLength;
        // In the OS/2 layout usWinDescent ends at byte 78, the code page ranges at 86 and
        // usMaxContext at 96. Each test finds a table too short for those fields and fills them
        // in.
        if (nLength > 77) {
            os2.sTypoAscender = std::max(os2.sTypoAscender, A);
            os2.sTypoDescender = std::min(os2.sTypoDescender, D);
            os2.usWinAscent = static_cast<uint16_t>(os2.sTypoAscender);
            // The descender is negative below the baseline while usWinDescent is a positive
            // distance: -200 becomes 200.
            os2.usWinDescent = static_cast<uint16_t>(-os2.sTypoDescender);
            if (nLength <= 85)
                os2.ulCodePageRange1 = os2.ulCodePageRange2 = 0;
        } else {
            os2.sTypoAscender = A;
            os2.sTypoDescender = D;
            os2.sTypoLineGap = G;
            os2.usWinAscent = static_cast<uint16_t>(std::max(m_head.yMax, A));
            os2.usWinDescent = static_cast<uint16_t>(-std::min(m_head.yMin, D));
            os2.ulCodePageRange1 = os2.ulCodePageRange2 = 0;
        }
        if (nLength <= 95) {
            os2.sxHeight = static_cast<int16_t>(2 * A / 3);
            os2.sCapHeight = A;
            os2.usDefaultChar = 0;
            os2.usBreakChar = 0x0020;
            os2.usMaxContext = 0;
        }
        os2.version = 3;
        os2.Alloc(0);
        // The symbol bit is cleared here and set again by CodePagesFromCMap if the cmap calls for
        // it, so this has to come first.
        os2.ulCodePageRange1 &= ~0x80000000u;
    } else {
        // 7.
        AddTable(MakeTag('O', 'S', '/', '2'), &os2);
        os2.version = 3;
        int64_t nSum = 0;
        int64_t nCount = 0;
        // Averages only the glyphs with a width: 500, 0 and 600 give 550. With no such glyph the
        // average is 0.
        for (int32_t i = 0; i < m_hmtx.m_nMetrics; ++i)
            if (uint16_t const w = m_hmtx.hMetrics[i].advanceWidth) {
                nSum += w;
                ++nCount;
            }
        os2.xAvgCharWidth = static_cast<int16_t>(nCount ? nSum / nCount : 0);
        os2.usWeightClass = 400;
        os2.usWidthClass = 5;
        os2.fsType = 0;
        // The sizes scale with the em. For 1000 units, subscripts and superscripts are 500, the
        // offsets 250 and 500, the strikeout 50 thick at (1000 * 460) >> 11 = 224.
        int32_t const U = m_head.unitsPerEm;
        int32_t const H = U / 2;
        os2.ySubscriptXSize = static_cast<int16_t>(H);
        os2.ySubscriptYSize = static_cast<int16_t>(H);
        os2.ySubscriptXOffset = 0;
        os2.ySubscriptYOffset = static_cast<int16_t>(H / 2);
        os2.ySuperscriptXSize = static_cast<int16_t>(H);
        os2.ySuperscriptYSize = static_cast<int16_t>(H);
        os2.ySuperscriptXOffset = 0;
        os2.ySuperscriptYOffset = static_cast<int16_t>(U - H);
        os2.yStrikeoutSize = static_cast<int16_t>(U / 20);
        os2.yStrikeoutPosition = static_cast<int16_t>((U * 460) >> 11);
        os2.sFamilyClass = 0;
        std::memset(os2.panose, 0, sizeof(os2.panose));
        os2.ulUnicodeRange1 = os2.ulUnicodeRange2 = os2.ulUnicodeRange3 = os2.ulUnicodeRange4 = 0;
        std::memcpy(os2.achVendID, "vrlx", 4);
        // Carries the bold and italic bits of macStyle over to their places in fsSelection: both
        // set give 0x21.
        os2.fsSelection = static_cast<uint16_t>(((m_head.macStyle & 1) ? 0x20 : 0) | ((m_head.macStyle & 2) ? 0x01 : 0));
        // The full range is only a starting value, narrowed below when the cmap has a suitable
        // platform 3 subtable.
        os2.usFirstCharIndex = 0;
        os2.usLastCharIndex = 0xFFFF;
        os2.sTypoAscender = A;
        os2.sTypoDescender = D;
        os2.sTypoLineGap = G;
        os2.usWinAscent = static_cast<uint16_t>(A);
        os2.usWinDescent = static_cast<uint16_t>(-D);
        os2.ulCodePageRange1 = os2.ulCodePageRange2 = 0;
        os2.sxHeight = static_cast<int16_t>(2 * A / 3);
        os2.sCapHeight = A;
        os2.usDefaultChar = 0;
        os2.usBreakChar = 0x0020;
        os2.usMaxContext = 0;
    }
    // 8.
    CodePagesFromCMap(*this);
    // 9.
    AddTable(MakeTag('p', 'o', 's', 't'), &m_post);
    // Version 3.0 carries no glyph names, so the stored ones are released before the version is
    // set.
    m_post.FreeNames();
    m_post.version = 0x00030000;
    m_post.italicAngle = 0;
    m_post.underlinePosition = -100;
    m_post.underlineThickness = 50;
    m_post.isFixedPitch = 0;
    m_post.minMemType42 = m_post.maxMemType42 = m_post.minMemType1 = m_post.maxMemType1 = 0;
    m_post.Alloc(0);
    // 10.
    return m_nVersion == kOTTO || m_maxp.numGlyphs != 0;
}

} // namespace TTF
