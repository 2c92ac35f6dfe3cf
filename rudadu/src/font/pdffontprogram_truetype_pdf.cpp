// Bringing a TrueType program into the form PDF readers expect: dropping tables they do
// not use, reducing the cmap to what the PDF font's kind needs, the symbolic switch,
// writing for a PDF font (with an extractable Unicode cmap when asked), and fitting
// glyph advances to a PDF font's widths.
#include <rudadu/font/pdfencoding.h>
#include <rudadu/font/pdffont.h>
#include <rudadu/fontprog/pdffontprogram.h>
#include <rudadu/fontprog/pdffontprogram_cmap.h>
#include <rudadu/tables/pdftables.h>

#include <duzuru/core/ruvbufferedstream.h>
#include <duzuru/core/ruvlog.h>
#include <duzuru/core/ruvstream.h>

#include "fontprog/pdffontprogram_truetype.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace PDF {

using namespace tt;

namespace {

// Reshapes the TrueType program held in m_ttf for embedding in a PDF. OnUpdateForPdf strips tables
// and cmap subtables, SetSymbolic turns a Unicode or Macintosh subtable into a symbol one, and
// Taylor scales glyphs to given widths; these change m_ttf itself. OnWrite either writes a copy
// with a cmap built from extractable Unicode values or adjusts the program's own cmap and metrics
// and writes that. Several steps go through the cached code-to-glyph map m_pCIDToGIDMap, which has
// to be filled by OnGetCIDToGIDMap before it is read. Parsed fields are edited first and their
// table's Clear is called afterwards, before writing.
constexpr uint32_t Tag(char const (&s)[5])
{
    return TTF::MakeTag(s[0], s[1], s[2], s[3]);
}

bool InSymbolArea(uint32_t c)
{
    return c >= 0xF000 && c <= 0xF0FF;
}

// Moves a (3,0) subtable into 0xF000 to 0xF0FF; true when it changed.
bool MoveToSymbolArea(TTF::CEncodingRecord& r)
{
    // Format 6 stores one run of glyphs from firstCode on, so replacing the high byte of that code
    // moves the whole run: 0x0020 becomes 0xF020.
    if (r.format == 6) {
        if (InSymbolArea(r.firstCode))
            return false;
        r.firstCode = static_cast<uint16_t>(0xF000 + (r.firstCode & 0xFF));
        return true;
    }
    if (r.format != 4)
        return false;
    int const n = SegmentCount(r);
    // Without this test the page taken from startCode[0] would come from a segment that does not
    // exist.
    if (n == 0)
        return false;
    bool bAllInArea = true, bOnePage = true;
    uint32_t const nPage = r.startCode[0] >> 8;
    for (int i = 0; i < n; ++i) {
        bAllInArea = bAllInArea && InSymbolArea(r.startCode[i]);
        bOnePage = bOnePage && (r.startCode[i] >> 8) == nPage && (r.endCode[i] >> 8) == nPage;
    }
    if (bAllInArea)
        return false;
    // When the segments share one high byte they can be moved without a rebuild. A glyph found by
    // delta is code + idDelta modulo 65536, so the delta drops by what the code gains. With delta
    // 0xFFE3, code 0x41 gives glyph 36; moved to 0xF041 the delta becomes 0x0FE3 and the sum
    // 0x10024 is again 36. Segments with a range offset index by distance from their start, so
    // their delta stays.
    if (bOnePage) {
        for (int i = 0; i < n; ++i) {
            uint16_t const nShift = static_cast<uint16_t>(0xF000 - (nPage << 8));
            r.startCode[i] = static_cast<uint16_t>(0xF000 | (r.startCode[i] & 0xFF));
            r.endCode[i] = static_cast<uint16_t>(0xF000 | (r.endCode[i] & 0xFF));
            if (r.idRangeOffset[i] == 0)
                r.idDelta[i] = static_cast<uint16_t>(r.idDelta[i] - nShift);
        }
        return true;
    }
    // Codes spread over several pages need a new subtable. Those below 256 and those already in
    // the area are folded onto 0xF000 plus their low byte; the others are dropped.
    CTTFcmapHelper helper(0);
    ForEachMapping(r, [&](uint32_t c, uint16_t g) {
        if (c < 256 || InSymbolArea(c)) {
            uint16_t const k = static_cast<uint16_t>(0xF000 | (c & 0xFF));
            helper.Add(k, k, g, true);
        }
    });
    helper.StoreFormat4(&r);
    return true;
}

// Removes the name records the predicate selects.
template <class P>
void RemoveNames(TTF::CName& name, P&& remove)
{
    // Packs the kept records towards the front in one pass, preserving their order. nKept is the
    // next free slot and never runs ahead of i.
    int nKept = 0;
    bool bChanged = false;
    for (int i = 0; i < name.count; ++i) {
        TTF::CNameRecord& r = name.m_pRecords[i];
        if (remove(r)) {
            r.Clear();
            bChanged = true;
            continue;
        }
        // The text buffer passes to the new slot. The old slot is then reset with Init, not Clear,
        // so that two records do not own the same buffer.
        if (nKept != i) {
            TTF::CNameRecord& d = name.m_pRecords[nKept];
            d.Clear();
            d.platformID = r.platformID;
            d.encodingID = r.encodingID;
            d.languageID = r.languageID;
            d.nameID = r.nameID;
            d.length = r.length;
            d.offset = r.offset;
            d.text = r.text;
            r.Init();
        }
        ++nKept;
    }
    name.count = static_cast<uint16_t>(nKept);
    if (bChanged)
        name.Clear();
}

} // namespace

bool CFontProgramTrueType::OnUpdateForPdf(int nOptions)
{
    // Bit 2 asks for a non-symbolic cmap and bit 4 for a symbolic one; both may be set. With
    // neither, the font is reached by glyph number alone, and the names and cmap are dropped,
    // parsed data included.
    bool const bNonSymbolic = nOptions & 2, bSymbolic = nOptions & 4;
    TTF::CCMap& cmap = m_ttf.m_cmap;
    if (!bNonSymbolic && !bSymbolic) {
        m_ttf.RemoveTable(Tag("name"));
        m_ttf.m_name.FreeRecords();
        m_ttf.RemoveTable(Tag("cmap"));
        cmap.FreeTables();
    } else {
        std::vector<bool> keep(cmap.numTables, false);
        // Stays -1 when no suitable subtable is found, which turns off the platform test on names
        // below. If both kinds are kept, the symbolic one sets the platform.
        int nKeptPlatform = -1;
        if (bNonSymbolic) {
            int const i = GetEncodingIndex(false);
            if (i >= 0) {
                keep[size_t(i)] = true;
                nKeptPlatform = cmap.m_pTables[i].platformID;
            }
        }
        if (bSymbolic) {
            int const i = GetEncodingIndex(true);
            if (i >= 0) {
                keep[size_t(i)] = true;
                nKeptPlatform = cmap.m_pTables[i].platformID;
                TTF::CEncodingRecord& r = cmap.m_pTables[i];
                if (r.platformID == 3 && r.encodingID == 0 && MoveToSymbolArea(r))
                    cmap.Clear();
            }
        }
        int const nBefore = cmap.numTables;
        // Deleting from the end keeps the lower indices in step with keep. If no subtable was
        // chosen, all of them go.
        for (int i = nBefore - 1; i >= 0; --i)
            if (!keep[size_t(i)])
                cmap.DeleteTable(i);
        if (cmap.numTables != nBefore)
            cmap.Clear();
        // What remains are name ids 1 to 6, in US English (1033) for Windows records, on the
        // platform of the kept subtable.
        RemoveNames(m_ttf.m_name, [&](TTF::CNameRecord const& r) {
            return r.nameID < 1 || r.nameID > 6 || (r.platformID == 3 && r.languageID != 1033) ||
                   (nKeptPlatform >= 0 && r.platformID != nKeptPlatform);
        });
    }
    // Instructions that alter advance widths would make the PDF widths wrong.
    m_ttf.m_head.flags = static_cast<uint16_t>(m_ttf.m_head.flags & ~0x10);
    m_ttf.m_head.Clear();
    for (char const* sz : {"gasp", "hdmx", "kern", "BASE", "GDEF", "GPOS", "GSUB", "JSTF", "DSIG", "LTSH", "PCLT",
                           "VDMX", "EBDT", "EBLC", "EBSC"})
        m_ttf.RemoveTable(TTF::MakeTag(sz[0], sz[1], sz[2], sz[3]));
    return true;
}

bool CFontProgramTrueType::SetSymbolic(bool bSymbolic)
{
    // The result is true on each path, also when nothing was converted, so callers cannot tell
    // from it whether the font is now symbolic.
    if (!bSymbolic) {
        RUV_LOG_ERROR("Unable to convert to non-symbolic font.");
        return true;
    }
    int const nIndex = GetEncodingIndex(false);
    if (nIndex < 0)
        return true;
    // Just a Windows Unicode (3,1) or Macintosh Roman (1,0) subtable is converted. In formats
    // other than 4 and 6 the ids change but the codes stay as they are.
    TTF::CEncodingRecord& r = m_ttf.m_cmap.m_pTables[nIndex];
    bool const bWindows = r.platformID == 3 && r.encodingID == 1;
    bool const bMac = r.platformID == 1 && r.encodingID == 0;
    if (!bWindows && !bMac)
        return true;
    r.platformID = 3;
    r.encodingID = 0;
    if (r.format == 4 || r.format == 6) {
        // Each code keeps its low byte only, so 0x0041 becomes 0xF041 and 0x2022 becomes 0xF022.
        // The mappings are collected in the builder before r.Clear, because they are read from r
        // itself.
        CTTFcmapHelper helper(0);
        ForEachMapping(r, [&](uint32_t c, uint16_t g) {
            uint16_t const k = static_cast<uint16_t>(0xF000 | (c & 0xFF));
            helper.Add(k, k, g);
        });
        r.Clear();
        helper.StoreFormat4(&r);
        // The OS/2 character range has to follow the codes into the symbol area, and so does the
        // break character: space is now 0xF020.
        int const n = SegmentCount(r);
        if (n > 0) {
            m_ttf.m_os2.usFirstCharIndex = r.startCode[0];
            m_ttf.m_os2.usLastCharIndex = r.endCode[n - 1];
        }
        m_ttf.m_os2.usBreakChar = 0xF020;
        m_ttf.m_os2.Clear();
    }
    m_ttf.m_cmap.Clear();
    return true;
}

namespace {

// One (platform 3) format 4 subtable from the builder as the cmap's only subtable.
void SingleSubtable(TTF::CTTF& ttf, CTTFcmapHelper& helper, int nEncoding)
{
    // The table is added first, so a font that came without a cmap gets one too.
    ttf.AddTable(TTF::MakeTag('c', 'm', 'a', 'p'), &ttf.m_cmap);
    ttf.m_cmap.SetTableCount(1);
    TTF::CEncodingRecord& r = ttf.m_cmap.m_pTables[0];
    r.platformID = 3;
    r.language = 0;
    helper.StoreFormat4(&r);
    // A negative nEncoding lets the collected ranges decide between symbol (0) and Unicode (1).
    // The builder must therefore be complete before this call.
    r.encodingID = static_cast<uint16_t>(nEncoding < 0 ? (AreRangesSymbolic(helper) ? 0 : 1) : nEncoding);
    ttf.m_cmap.Clear();
}

} // namespace

bool CFontProgramTrueType::OnWrite(RUV::CBufferedOutputStream* pOutput, CFont* pFont, char const*, bool bFlag,
                                   bool bExtractable)
{
    // Without a font there is nothing to fit the program to: it is written as it is.
    if (!pFont)
        return OnWrite(pOutput);
    // These describe the PDF font, not the program; they choose among the branches below. A
    // symbolic simple font without an encoding does not take the extractable branch and has its
    // own cmap fitted instead.
    bool const bCID = pFont->IsCID();
    bool const bSymbolic = pFont->IsSymbolic();
    int const nCount = pFont->GetCIDCount();

    if (bFlag && bExtractable && (bCID || !bSymbolic || pFont->GetEncoding())) {
        // 2. A copy with a Unicode cmap for text extraction; the program stays as it is.
        RUV::CObjectPtr<RUV::CMemoryStream> pMemory(new RUV::CMemoryStream());
        {
            // Writing the program to memory and reading it back gives an independent copy. The
            // buffered stream is flushed before the memory is reset and read, or the tail of the
            // font could be absent from the copy.
            RUV::CObjectPtr<RUV::CBufferedOutputStream> pOut(new RUV::CBufferedOutputStream(pMemory.get(), true));
            if (!m_ttf.Write(pOut.get()))
                return false;
            pOut->Flush();
        }
        pMemory->Reset();
        TTF::CTTF copy;
        {
            RUV::CObjectPtr<RUV::CBufferedInputStream> pIn(new RUV::CBufferedInputStream(pMemory.get(), true));
            if (!copy.Read(pIn.get(), nullptr, true))
                return false;
        }
        copy.m_cmap.FreeTables();
        // Zero means no Unicode value, which is also what remains if the helpers return early. The
        // extra element keeps the array from being empty when nCount is 0 or negative.
        std::vector<wchar_t> unicodes(static_cast<size_t>(std::max(nCount, 0)) + 1, 0);
        if (bCID)
            MakeCmapEncodingExtractable(pFont->GetEncoding(), pFont, unicodes.data(), nCount);
        else
            MakeEncodingExtractable(pFont->GetEncoding(), pFont, unicodes.data(), nCount);
        uint16_t const* pToGID = pFont->GetToGIDMap();
        CTTFcmapHelper helper(0);
        for (int k = 0; k < nCount; ++k) {
            uint32_t const u = static_cast<uint32_t>(unicodes[size_t(k)]);
            if (u < 1 || u > 0xFFFE)
                continue;
            uint32_t g;
            // Glyph 0 and the unused mark 0xFFFF get no cmap entry. Without a map the key is the
            // glyph number, and key 0 is skipped for the same reason.
            if (pToGID) {
                g = pToGID[k];
                if (g == 0 || g == 0xFFFF)
                    continue;
            } else {
                if (k == 0)
                    continue;
                g = static_cast<uint32_t>(k);
            }
            helper.Add(static_cast<uint16_t>(u), static_cast<uint16_t>(u), static_cast<uint16_t>(g));
        }
        SingleSubtable(copy, helper, -1);
        // The pointer and its count are reset together, since code that reads the map, such as the
        // loop in Taylor, relies on both.
        std::free(m_pCIDToGIDMap);
        m_pCIDToGIDMap = nullptr;
        m_nCIDToGIDMap = 0;
        copy.m_head.Clear();
        copy.m_hhea.Clear();
        copy.m_os2.Clear();
        // The symbolic flag comes from the encoding SingleSubtable settled on, not from the PDF
        // font, so it agrees with the cmap actually in the copy.
        if (!copy.UpdateForWindows(bCID, copy.m_cmap.m_pTables[0].encodingID == 0))
            return false;
        bool const bResult = copy.Write(pOutput);
        // The length is known only after writing, and it is the copy's, because the copy is what
        // went to the output.
        m_nLength1 = copy.m_nFileLength;
        return bResult;
    }

    if (bFlag) {
        // 3. The program's own cmap fitted to the font.
        TTF::CCMap& cmap = m_ttf.m_cmap;
        if (!bCID && bSymbolic) {
            int const nIndex = GetEncodingIndex(false);
            if (nIndex >= 0 && cmap.m_pTables[nIndex].platformID == 3 && cmap.m_pTables[nIndex].encodingID == 1) {
                // Fills m_pCIDToGIDMap, from which the Unicode subtable is replaced by one fixed
                // (3,0) subtable. The smaller of the two counts keeps the read inside the map.
                OnGetCIDToGIDMap(nCount, true, nullptr);
                cmap.SetTableCount(1);
                tt::FixedSymbolSubtable(cmap.m_pTables[0], m_pCIDToGIDMap, std::min(nCount, m_nCIDToGIDMap));
                cmap.Clear();
            }
        } else if (bCID) {
            // A CID font reaches its glyphs through the PDF's own CID mapping, so the embedded
            // program needs no cmap.
            cmap.FreeTables();
            cmap.Clear();
        } else if (cmap.numTables == 0) {
            // A non-symbolic font without a cmap gets one from its glyph names: if code 65 is
            // named A and shows glyph 36, U+0041 is mapped to 36. Codes with an unknown name, no
            // Unicode value or no glyph are left out; without names the subtable is built empty.
            CEncoding* pEncoding = pFont->GetEncoding();
            char const* const* pNames = pEncoding ? pEncoding->GetEncoding() : nullptr;
            OnGetCIDToGIDMap(nCount, false, pNames);
            CTTFcmapHelper helper(0);
            for (int c = 0; pNames && c < nCount && c < m_nCIDToGIDMap; ++c) {
                int const k = FindGlyph(pNames[c]);
                uint16_t const g = m_pCIDToGIDMap[c];
                if (k < 0 || !g_iUnicode[k] || g == 0 || g == 0xFFFF)
                    continue;
                helper.Add(g_iUnicode[k], g_iUnicode[k], g);
            }
            SingleSubtable(m_ttf, helper, 1);
            std::free(m_pCIDToGIDMap);
            m_pCIDToGIDMap = nullptr;
            m_nCIDToGIDMap = 0;
        }
        // The vertical metrics are taken from the font's bounding box. The two Windows fields are
        // unsigned and the descent is a positive distance, so yMin -200 gives 200, while a yMin
        // above the baseline gives 0.
        m_ttf.m_hhea.ascender = m_ttf.m_head.yMax;
        m_ttf.m_os2.sTypoAscender = m_ttf.m_head.yMax;
        m_ttf.m_os2.usWinAscent = static_cast<uint16_t>(std::max<int>(m_ttf.m_head.yMax, 0));
        m_ttf.m_hhea.descender = m_ttf.m_head.yMin;
        m_ttf.m_os2.sTypoDescender = m_ttf.m_head.yMin;
        m_ttf.m_os2.usWinDescent = static_cast<uint16_t>(std::max<int>(-int(m_ttf.m_head.yMin), 0));
    }
    // 4.
    m_ttf.m_head.Clear();
    m_ttf.m_hhea.Clear();
    m_ttf.m_os2.Clear();
    // Both the plain write and the fitted one end here, with the flag taken from the PDF font this
    // time.
    if (!m_ttf.UpdateForWindows(bCID, bSymbolic))
        return false;
    bool const bResult = m_ttf.Write(pOutput);
    m_nLength1 = m_ttf.m_nFileLength;
    return bResult;
}

namespace {

// Values scaled by a factor wrap neither 16-bit coordinates nor advances: they are
// clamped to the field's range.
int16_t ScaleCoordinate(int v, double dFactor)
{
    // The clamp is done on the double, before the cast, because converting a value outside the
    // 16-bit range would be undefined. Adding 0.5 rounds a positive value to the nearest unit:
    // 125.5 becomes 126.
    double const d = std::trunc(v * dFactor + 0.5);
    return static_cast<int16_t>(std::clamp(d, -32768.0, 32767.0));
}

uint16_t ScaleAdvance(unsigned v, double dFactor)
{
    // An advance of 500 scaled by 1.2 becomes 600; 60000 would give 72000 and is held at 65535.
    double const d = std::trunc(v * dFactor + 0.5);
    return static_cast<uint16_t>(std::clamp(d, 0.0, 65535.0));
}

} // namespace

bool CFontProgramTrueType::Taylor(unsigned short const* szName, char const* const* pNames, double const* pWidths,
                                  int nCount, bool const* pPreferred)
{
    // Glyphs may be scaled.
    FreeOutlines();
    // Widths are compared in thousandths of the em, so a zero unitsPerEm would mean dividing by
    // zero further down.
    unsigned const nUpem = m_ttf.m_head.unitsPerEm;
    if (!szName || nUpem == 0)
        return false;
    // 1, 2.
    OnSetBaseFont(szName);
    OnGetCIDToGIDMap(256, pNames == nullptr, pNames);
    int const nGlyphs = m_ttf.m_maxp.numGlyphs;
    // 3. A target width per glyph.
    std::vector<double> target(static_cast<size_t>(nGlyphs), 0);
    // pWidths must hold 256 entries when given; nCount limits pPreferred alone.
    for (int c = 0; c < 256 && pWidths && m_pCIDToGIDMap && c < m_nCIDToGIDMap; ++c) {
        uint32_t const g = m_pCIDToGIDMap[c];
        double const w = pWidths[c];
        // Written as a negated comparison so that a NaN width is skipped along with zero and
        // negative ones.
        if (g == 0 || g >= uint32_t(nGlyphs) || !(w > 0))
            continue;
        // Several codes may show one glyph, which can have only one width. The first positive
        // width is taken; later a preferred code's width replaces it, or without preferences the
        // smallest wins, so 600 and 500 give 500.
        double& t = target[g];
        if (t == 0)
            t = w;
        else if (pPreferred && c < nCount)
            t = pPreferred[c] ? w : t;
        else
            t = std::min(t, w);
    }
    // 4. New glyf and loca.
    TTF::Chmtx& hmtx = m_ttf.m_hmtx;
    TTF::CHead& head = m_ttf.m_head;
    TTF::Chhea& hhea = m_ttf.m_hhea;
    // The new table is built apart, because the old one is still being read glyph by glyph.
    // offsets has one entry more than there are glyphs, as loca also stores the end of the last
    // glyph.
    TTF::CGlyf out;
    std::vector<uint32_t> offsets(static_cast<size_t>(nGlyphs) + 1, 0);
    bool const bGlyf = m_ttf.m_glyf.m_nLength && m_ttf.m_loca.m_nLength;
    // Room for the whole new table at once: a glyph stored grows the buffer to just what it
    // needs, which made a font of tens of thousands of glyphs (a CJK face) quadratic. A
    // scaled glyph needs at most a few bytes more than it had; more is grown as needed.
    if (bGlyf)
        out.Alloc(static_cast<uint32_t>(
            std::min<uint64_t>(uint64_t(m_ttf.m_glyf.m_nLength) * 5 / 4 + 16 * uint64_t(nGlyphs) + 64, 0xFFFFFFF0u)));
    for (int i = 0; i < nGlyphs; ++i) {
        double const w = i < hmtx.m_nMetrics ? hmtx.hMetrics[i].advanceWidth * 1000.0 / nUpem : 0;
        // Zero means leave the glyph alone. With 2048 units per em an advance of 1024 is a width
        // of 500, so a target of 600 gives a factor of 1.2.
        double const dFactor = target[size_t(i)] > 0 && w != 0 ? target[size_t(i)] / w : 0;
        uint32_t a = 0, b = 0;
        bool bHas = false;
        if (bGlyf) {
            a = m_ttf.m_loca.GetOffset(&m_ttf, uint32_t(i));
            // The end is cut to the table's length. A glyph whose start is not below its end has
            // no data and is stored as empty.
            b = std::min(m_ttf.m_loca.GetOffset(&m_ttf, uint32_t(i) + 1), m_ttf.m_glyf.m_nLength);
            bHas = a < b;
        }
        if (bHas) {
            m_ttf.m_glyf.m_nPosition = a;
            m_ttf.m_glyf.OnLoad(&m_ttf);
            out.Copy(m_ttf.m_glyf);
            // Points are scaled horizontally, and only for simple glyphs whose width is off by
            // more than one percent. Composite glyphs have a negative contour count and keep their
            // data. The advance below is adjusted even for smaller differences.
            if (dFactor != 0 && std::fabs(dFactor - 1) > 0.01 && out.numberOfContours > 0) {
                int32_t const nPoints = out.GetPointCount();
                for (int32_t k = 0; k < nPoints; ++k)
                    out.x[k] = ScaleCoordinate(out.x[k], dFactor);
                out.xMin = ScaleCoordinate(out.xMin, dFactor);
                out.xMax = ScaleCoordinate(out.xMax, dFactor);
                head.xMin = std::min(head.xMin, out.xMin);
                head.xMax = std::max(head.xMax, out.xMax);
            }
            out.OnStore(&m_ttf);
        }
        // The end of this glyph is the start of the next. An empty glyph stores nothing, so its
        // two offsets are equal.
        offsets[size_t(i) + 1] = out.m_nPosition;
        if (dFactor != 0 && dFactor != 1 && i < hmtx.m_nMetrics) {
            TTF::CLongHorMetric& m = hmtx.hMetrics[i];
            m.advanceWidth = ScaleAdvance(m.advanceWidth, dFactor);
            m.leftSideBearing = ScaleCoordinate(m.leftSideBearing, dFactor);
            // Glyphs past numberOfHMetrics share the last advance in the file, so the count is
            // raised to give this glyph its own.
            if (hhea.numberOfHMetrics < i + 1)
                hhea.numberOfHMetrics = static_cast<uint16_t>(i + 1);
            hhea.advanceWidthMax = std::max(hhea.advanceWidthMax, m.advanceWidth);
            hhea.minLeftSideBearing = std::min(hhea.minLeftSideBearing, m.leftSideBearing);
            if (bHas) {
                // The extent runs from the origin to the right edge: bearing 50 with xMin 50 and
                // xMax 550 gives 550, and an advance of 600 leaves a right bearing of 50. The
                // bounds are read from out, so this must precede FreeGlyph.
                int const nExtent = m.leftSideBearing + out.xMax - out.xMin;
                hhea.minRightSideBearing = static_cast<int16_t>(
                    std::clamp(std::min<int>(hhea.minRightSideBearing, m.advanceWidth - nExtent), -32768, 32767));
                hhea.xMaxExtent =
                    static_cast<int16_t>(std::clamp(std::max<int>(hhea.xMaxExtent, nExtent), -32768, 32767));
            }
        }
        out.FreeGlyph();
    }
    // 5.
    head.Clear();
    hhea.Clear();
    hmtx.Clear();
    if (bGlyf) {
        // The allocation is larger than the table; the bytes up to m_nPosition are the glyphs
        // stored.
        std::vector<uint8_t> data(out.m_pData, out.m_pData + out.m_nPosition);
        m_ttf.m_glyf.Alloc(static_cast<uint32_t>(data.size()));
        if (!data.empty())
            std::memcpy(m_ttf.m_glyf.m_pData, data.data(), data.size());
        // Short offsets are stored halved in 16 bits, so they must be even and at most 0x1FFFE.
        // One offset that breaks this makes the whole loca long, and a font that was long stays
        // long.
        bool bLong = head.indexToLocFormat == 1;
        for (uint32_t o : offsets)
            bLong = bLong || o > 0x1FFFE || (o & 1);
        head.indexToLocFormat = bLong ? 1 : 0;
        m_ttf.m_loca.Alloc(static_cast<uint32_t>(offsets.size() * (bLong ? 4 : 2)));
        m_ttf.m_loca.m_nPosition = 0;
        for (uint32_t o : offsets)
            m_ttf.m_loca.PutOffset(&m_ttf, o);
    }
    // Cached widths no longer match the new advances.
    std::free(m_pWidths);
    m_pWidths = nullptr;
    return true;
}

namespace tt {

void FixedSymbolSubtable(TTF::CEncodingRecord& r, uint16_t const* pToGID, int nCodes)
{
    r.platformID = 3;
    r.encodingID = 0;
    r.format = 4;
    r.language = 0;
    r.segCountX2 = 4;
    // One segment covers 0xF000 to 0xF0FF and the second is the closing 0xFFFF segment that format
    // 4 requires; segCountX2 is 4 for these two.
    r.AllocSegments(2);
    r.startCode[0] = 0xF000;
    r.endCode[0] = 0xF0FF;
    r.idDelta[0] = 0;
    // The offset counts bytes from its own position: the two range offsets take 4 bytes, so it
    // points at the first glyph entry, and code 0xF041 reads glyphs[0x41].
    r.idRangeOffset[0] = 4;
    r.startCode[1] = r.endCode[1] = 0xFFFF;
    // 0xFFFF + 1 wraps to 0, so the closing segment maps to the missing glyph.
    r.idDelta[1] = 1;
    r.idRangeOffset[1] = 0;
    r.AllocGlyphs(256);
    r.count = 256;
    for (int c = 0; c < 256; ++c) {
        // Codes past nCodes, a null map and the unused mark 0xFFFF give glyph 0, so the array is
        // filled whatever the input.
        uint16_t const g = pToGID && c < nCodes ? pToGID[c] : 0;
        r.glyphs[c] = g == 0xFFFF ? 0 : g;
    }
}

} // namespace tt

} // namespace PDF
