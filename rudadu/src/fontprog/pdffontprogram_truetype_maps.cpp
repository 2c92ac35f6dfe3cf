// The code and glyph maps of a TrueType program: its built-in encoding, glyph names,
// glyph-to-Unicode values, CID-to-GID maps of simple and CID fonts, glyph-to-code values
// and the Unicode run lists, each from one cmap subtable with the post names behind it.
#include <rudadu/fontprog/pdffontprogram.h>
#include <rudadu/fontprog/pdffontprogram_cmap.h>
#include <rudadu/syntax/pdfstring.h>
#include <rudadu/tables/pdftables.h>

#include <duzuru/core/ruvlog.h>

#include "pdffontprogram_truetype.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace PDF {

namespace tt {

// Turns a cmap subtable into lookup arrays between codes, glyphs, names and Unicode values. A map
// typically starts from a default such as 0xFFFF or .notdef, is filled by walking the subtable,
// and may then be completed or overridden from post names. OnGetEncoding builds on the names from
// OnGetCharset, and cached maps are built once and returned as they are. The two CID-to-GID
// builders instead share m_pCIDToGIDMap and rebuild it on each call, so a pointer from an earlier
// call can go stale.
int WinAnsiCode(uint32_t nUnicode)
{
    if (nUnicode == 0)
        return -1;
    // Index 0 marks a code without a glyph. The scan runs upward, so if two codes share a Unicode
    // value the lower one is returned.
    for (int c = 0; c < 256; ++c)
        if (g_iWinAnsiEncoding[c] && g_iUnicode[g_iWinAnsiEncoding[c]] == nUnicode)
            return c;
    return -1;
}

char const* MacName(uint32_t nCode)
{
    return nCode < 256 ? TTF::CTTF::m_szGlyph[TTF::CTTF::m_iMacOSEncoding[nCode]] : nullptr;
}

char const* WinAnsiName(uint32_t nCode)
{
    return nCode < 256 && g_iWinAnsiEncoding[nCode] ? g_szGlyph[g_iWinAnsiEncoding[nCode]] : nullptr;
}

} // namespace tt

using namespace tt;

namespace {

bool Is(TTF::CEncodingRecord const& r, int nPlatform, int nEncoding)
{
    return r.platformID == nPlatform && r.encodingID == nEncoding;
}

// The first (3,1), else (3,0), else (1,0) subtable of format 0, 4 or 6, else the
// nonsymbolic choice; sets bSymbolic for the (3,0) case.
int UnicodeSubtable(CFontProgramTrueType& program, bool& bSymbolic)
{
    // Becomes true only when (3,0) is picked, since only then does OnGetGIDToUnicodeMap let post
    // names replace private-use values.
    bSymbolic = false;
    int i = program.FindCMap(TTF::MakePlatformEncoding(3, 1));
    if (i < 0 && (i = program.FindCMap(TTF::MakePlatformEncoding(3, 0))) >= 0)
        bSymbolic = true;
    if (i < 0)
        i = program.FindCMap(TTF::MakePlatformEncoding(1, 0));
    // This last choice does not filter by format, so the caller may have no branch for the
    // subtable; its map then rests on post names alone.
    if (i < 0)
        i = program.GetEncodingIndex(false);
    return i;
}

// Asks for at least one element, because realloc with size zero may free the block and return
// null. On failure the old block stays valid and owned by the caller.
uint16_t* ResizeMap(uint16_t* p, int nCount)
{
    return static_cast<uint16_t*>(std::realloc(p, sizeof(uint16_t) * static_cast<size_t>(nCount > 0 ? nCount : 1)));
}

} // namespace

// StandardEncoding names go in first and the cmap overrides them where it can. The index is tested
// before the cache, so a font without a usable subtable gets null.
char const* const* CFontProgramTrueType::OnGetEncoding()
{
    int const nIndex = GetEncodingIndex(false);
    if (nIndex < 0)
        return nullptr;
    if (m_pEncoding)
        return m_pEncoding;
    char const* const* pNames = OnGetCharset();
    // Comes from new[], while the other maps here use the C allocator, so it must be released with
    // delete[].
    m_pEncoding = new char const*[256];
    for (int c = 0; c < 256; ++c)
        m_pEncoding[c] = g_szGlyph[g_iStandardEncoding[c]];
    TTF::CEncodingRecord const& r = m_ttf.m_cmap.m_pTables[nIndex];
    int const nGlyphs = m_ttf.m_maxp.numGlyphs;
    // Glyph 0 passes this test, so in format 0 a code mapped to glyph 0 takes that glyph's name in
    // place of the StandardEncoding one.
    auto const named = [&](uint32_t g) { return pNames && g < uint32_t(nGlyphs) && pNames[g]; };
    if (r.format == 0) {
        for (uint32_t c = 0; r.glyphs && c < 256; ++c)
            if (named(r.glyphs[c]))
                m_pEncoding[c] = pNames[r.glyphs[c]];
    } else if ((r.format == 6 && r.count > 0 && Is(r, 3, 1)) || (r.format == 4 && Is(r, 3, 1))) {
        // The subtable is keyed by Unicode, so each value is first turned back into a WinAnsi
        // code. Values outside WinAnsi are dropped.
        ForEachMapping(r, [&](uint32_t u, uint16_t g) {
            int const c = WinAnsiCode(u);
            if (c >= 0 && named(g))
                m_pEncoding[c] = pNames[g];
        });
    }
    return m_pEncoding;
}

// Names glyphs in layers: .notdef, then names derived from cmap codes, then post names, which win
// where present. The array holds only pointers, so its strings must not be freed through it.
char const* const* CFontProgramTrueType::OnGetCharset()
{
    int const nIndex = GetEncodingIndex(false);
    if (nIndex < 0)
        return nullptr;
    if (m_pCharset)
        return m_pCharset;
    int const nGlyphs = m_ttf.m_maxp.numGlyphs;
    m_pCharset = static_cast<char const**>(Calloc(static_cast<size_t>(nGlyphs), sizeof(char const*)));
    for (int i = 0; i < nGlyphs; ++i)
        m_pCharset[i] = ".notdef";
    TTF::CEncodingRecord const& r = m_ttf.m_cmap.m_pTables[nIndex];
    auto const valid = [&](uint32_t g) { return g != 0 && g < uint32_t(nGlyphs); };
    if (r.format == 0) {
        bool const bMac = Is(r, 1, 0), bWin = Is(r, 3, 1);
        for (uint32_t c = 32; r.glyphs && c < 256 && (bMac || bWin); ++c) {
            char const* szName = bMac ? MacName(c) : WinAnsiName(c);
            if (valid(r.glyphs[c]) && szName)
                m_pCharset[r.glyphs[c]] = szName;
        }
    } else if ((r.format == 4 || r.format == 6) && Is(r, 3, 1)) {
        ForEachMapping(r, [&](uint32_t u, uint16_t g) {
            if (!valid(g))
                return;
            // Values 1 to 255 are tried as WinAnsi codes first, then the Unicode map is asked. A
            // glyph that neither can name keeps what it had.
            if (u >= 1 && u <= 255 && WinAnsiName(u)) {
                m_pCharset[g] = WinAnsiName(u);
            } else {
                int const k = g_unicodetoglyphmap.Find(static_cast<uint16_t>(u));
                if (k >= 0)
                    m_pCharset[g] = g_szGlyph[k];
            }
        });
    } else if (r.format != 0 && r.format != 4 && r.format != 6) {
        return m_pCharset;
    }
    TTF::CPost const& post = m_ttf.m_post;
    if (PostLength(m_ttf) >= 32) {
        if (post.version == 0x00010000) {
            for (int i = 0; i < std::min(nGlyphs, 258); ++i)
                m_pCharset[i] = TTF::CTTF::m_szGlyph[TTF::CTTF::m_iGlyph[i]];
        } else if (post.version == 0x00020000 || post.version == 0x00025000) {
            // post and maxp may disagree on the glyph count, so the smaller one bounds the loop. A
            // null name leaves the cmap-derived one in place.
            for (int i = 0; i < std::min<int>(post.numGlyphs, nGlyphs); ++i)
                if (char const* sz = post.GetName(&m_ttf, static_cast<uint16_t>(i)))
                    m_pCharset[i] = sz;
        } else if (post.version != 0x00030000) {
            RUV_LOG_ERROR("Unimplemented post table version");
        }
    }
    return m_pCharset;
}

// Gives one Unicode value per glyph, 0 where none is known. A null result is not cached, so the
// search runs again on the next call.
uint16_t const* CFontProgramTrueType::OnGetGIDToUnicodeMap()
{
    if (m_pGIDToUnicode)
        return m_pGIDToUnicode;
    if (m_ttf.m_cmap.numTables == 0)
        return nullptr;
    bool bSymbolic = false;
    int const nIndex = UnicodeSubtable(*this, bSymbolic);
    if (nIndex < 0)
        return nullptr;
    int const nGlyphs = m_ttf.m_maxp.numGlyphs;
    m_pGIDToUnicode = static_cast<uint16_t*>(Calloc(static_cast<size_t>(nGlyphs), sizeof(uint16_t)));
    TTF::CEncodingRecord const& r = m_ttf.m_cmap.m_pTables[nIndex];
    uint16_t* pMap = m_pGIDToUnicode;
    if (r.format == 4 && r.platformID == 3) {
        // The first code to reach a glyph wins, the lowest when segments ascend: a glyph shared by
        // U+0020 and U+00A0 keeps U+0020. The format 6 and Mac or WinAnsi format 0 branches let
        // the last code win.
        ForEachMapping(r, [&](uint32_t c, uint16_t g) {
            if (c > 31 && g != 0 && g < nGlyphs && pMap[g] == 0)
                pMap[g] = static_cast<uint16_t>(c);
        });
    } else if (r.format == 6 && Is(r, 1, 0)) {
        ForEachMapping(r, [&](uint32_t c, uint16_t g) {
            if (c <= 255 && g < nGlyphs)
                pMap[g] = GetGlyphUnicode(MacName(c));
        });
    } else if (r.format == 6 && r.platformID == 3) {
        ForEachMapping(r, [&](uint32_t c, uint16_t g) {
            if (g < nGlyphs)
                pMap[g] = static_cast<uint16_t>(c);
        });
    } else if (r.format == 0 && (Is(r, 1, 0) || Is(r, 3, 1))) {
        bool const bMac = Is(r, 1, 0);
        ForEachMapping(r, [&](uint32_t c, uint16_t g) {
            if (g < nGlyphs)
                pMap[g] = GetGlyphUnicode(bMac ? MacName(c) : WinAnsiName(c));
        });
    } else if (r.format == 0 && Is(r, 3, 0)) {
        for (int g = 0; g < 256 && g < nGlyphs; ++g)
            pMap[g] = static_cast<uint16_t>(g);
    }
    TTF::CPost const& post = m_ttf.m_post;
    if (PostLength(m_ttf) >= 32 && post.version != 0x00030000) {
        for (int g = 0; g < nGlyphs; ++g) {
            // Post names fill glyphs still at 0. For a (3,0) subtable they also replace
            // private-use values: 0xF041 on a glyph named A becomes 0x0041, while an unknown name
            // leaves it.
            if (pMap[g] != 0 && !(bSymbolic && pMap[g] >= 0xE000 && pMap[g] <= 0xF8FF))
                continue;
            char const* sz = post.GetName(&m_ttf, static_cast<uint16_t>(g));
            if (!sz || !*sz || std::strcmp(sz, ".notdef") == 0)
                continue;
            int const k = FindGlyph(sz);
            if (k >= 0)
                pMap[g] = g_iUnicode[k];
        }
    }
    return m_pGIDToUnicode;
}

// Works in up to three passes: the preferred subtable, post names for codes still open, then a
// fallback subtable. 0xFFFF marks a code without a glyph. If given, pNames must hold at least
// nCount entries; the name pass skips null and empty ones.
bool CFontProgramTrueType::OnGetCIDToGIDMap(int nCount, bool bSymbolic, char const* const* pNames)
{
    if (nCount < 0)
        nCount = 0;
    uint16_t* p = ResizeMap(m_pCIDToGIDMap, nCount);
    if (!p)
        return m_pCIDToGIDMap != nullptr;
    m_pCIDToGIDMap = p;
    m_nCIDToGIDMap = nCount;
    for (int i = 0; i < nCount; ++i)
        p[i] = 0xFFFF;
    int const nGlyphs = m_ttf.m_maxp.numGlyphs;
    int const nIndex = GetEncodingIndex(bSymbolic);
    bool bUnresolved = false;
    if (nIndex >= 0) {
        bool const b = FillCIDToGIDMap(nCount, p, &m_ttf.m_cmap.m_pTables[nIndex], nGlyphs, bSymbolic, pNames);
        bUnresolved = !bSymbolic && b;
    }
    TTF::CPost const& post = m_ttf.m_post;
    if (pNames && PostLength(m_ttf) >= 32 && post.version != 0x00030000 && nCount > 0) {
        for (int i = 0; i < nCount; ++i) {
            // Both 0 and 0xFFFF count as open, so a code the cmap sent to glyph 0 gets a second
            // chance by name, while another glyph is not replaced.
            if ((p[i] != 0 && p[i] != 0xFFFF) || !pNames[i] || !*pNames[i])
                continue;
            if (std::strcmp(pNames[i], ".notdef") == 0) {
                p[i] = 0;
            } else if (post.version == 0x00010000) {
                for (int g = 0; g < std::min(nGlyphs, 258); ++g)
                    if (std::strcmp(TTF::CTTF::m_szGlyph[TTF::CTTF::m_iGlyph[g]], pNames[i]) == 0) {
                        p[i] = static_cast<uint16_t>(g);
                        break;
                    }
            } else if (post.version == 0x00020000 || post.version == 0x00025000) {
                for (int g = 0; g < std::min<int>(post.numGlyphs, nGlyphs); ++g) {
                    char const* sz = post.GetName(&m_ttf, static_cast<uint16_t>(g));
                    if (sz && std::strcmp(sz, pNames[i]) == 0) {
                        p[i] = static_cast<uint16_t>(g);
                        break;
                    }
                }
            }
        }
    }
    if (bUnresolved) {
        // The fallback reads (3,0), or else (1,0), as symbolic and without names. Comparing with
        // nIndex avoids repeating the subtable already used.
        int k = FindCMap(TTF::MakePlatformEncoding(3, 0));
        if (k < 0)
            k = FindCMap(TTF::MakePlatformEncoding(1, 0));
        if (k >= 0 && k != nIndex)
            FillCIDToGIDMap(nCount, p, &m_ttf.m_cmap.m_pTables[k], nGlyphs, true, nullptr);
    }
    return true;
}

uint16_t* CFontProgramTrueType::OnGetCIDToGIDMap(int nCount, wchar_t const* pUnicodes)
{
    // The old map goes before the arguments are checked, so a null result also means no map is
    // held. The returned array stays owned by the object.
    std::free(m_pCIDToGIDMap);
    m_pCIDToGIDMap = nullptr;
    m_nCIDToGIDMap = 0;
    int const nIndex = GetEncodingIndex(false);
    if (nCount <= 0 || !pUnicodes || nIndex < 0)
        return nullptr;
    auto* p = static_cast<uint16_t*>(std::malloc(sizeof(uint16_t) * static_cast<size_t>(nCount)));
    if (!p)
        return nullptr;
    m_pCIDToGIDMap = p;
    m_nCIDToGIDMap = nCount;
    for (int i = 0; i < nCount; ++i)
        p[i] = 0xFFFF;
    TTF::CEncodingRecord const& r = m_ttf.m_cmap.m_pTables[nIndex];
    int const nGlyphs = m_ttf.m_maxp.numGlyphs;
    // The glyph of a value, -1 outside the subtable's codes.
    auto const lookup = [&](uint32_t u) -> int {
        if (u > 0xFFFF)
            return -1;
        if (r.format == 4) {
            int const n = SegmentCount(r);
            int lo = 0, hi = n - 1;
            // Binary search relies on segments sorted by code, as format 4 requires. With no
            // segments hi starts at -1 and the loop is skipped.
            while (lo <= hi) {
                int const mid = (lo + hi) / 2;
                if (u < r.startCode[mid])
                    hi = mid - 1;
                else if (u > r.endCode[mid])
                    lo = mid + 1;
                else
                    return r.GetGlyph(mid, static_cast<uint16_t>(u));
            }
            return -1;
        }
        if (r.format == 6) {
            if (r.glyphs && u >= r.firstCode && u < uint32_t(r.firstCode) + r.count)
                return r.glyphs[u - r.firstCode];
            return -1;
        }
        return -1;
    };
    if (r.format != 4 && r.format != 6)
        return p;
    for (int i = 0; i < nCount; ++i) {
        uint32_t const u = static_cast<uint32_t>(pUnicodes[i]);
        int g = lookup(u);
        // The decomposition is tried only if the value has no entry or its glyph is past the
        // count. Glyph 0 counts as found, so it is stored and stops the fallback.
        if (g < 0 || g >= nGlyphs) {
            uint32_t const d = static_cast<uint32_t>(GetCanonicalDecomposition(static_cast<wchar_t>(u)));
            g = d ? lookup(d) : -1;
        }
        if (g >= 0 && g < nGlyphs)
            p[i] = static_cast<uint16_t>(g);
    }
    return p;
}

uint16_t const* CFontProgramTrueType::OnGetGIDToCIDMap()
{
    int const nIndex = GetEncodingIndex(true);
    if (nIndex < 0)
        return nullptr;
    if (m_pGIDToCID)
        return m_pGIDToCID;
    int const nGlyphs = m_ttf.m_maxp.numGlyphs;
    m_pGIDToCID = static_cast<uint16_t*>(Calloc(static_cast<size_t>(nGlyphs), sizeof(uint16_t)));
    for (int i = 0; i < nGlyphs; ++i)
        m_pGIDToCID[i] = 0xFFFF;
    TTF::CEncodingRecord const& r = m_ttf.m_cmap.m_pTables[nIndex];
    uint16_t* pMap = m_pGIDToCID;
    ForEachMapping(r, [&](uint32_t c, uint16_t g) {
        // Symbolic fonts may place codes at 0xF000 to 0xF0FF instead of 0 to 255, so both areas
        // count. Format 4 keeps the low byte, so 0xF041 gives 0x41. If several codes reach a
        // glyph, the last stands.
        bool const bArea = c < 256 || (c >= 0xF000 && c <= 0xF0FF);
        if (!bArea || g >= nGlyphs)
            return;
        pMap[g] = static_cast<uint16_t>(r.format == 4 ? (c & 0xFF) : c);
    });
    return m_pGIDToCID;
}

// Fills ranges with runs from code to glyph and inverse with runs from glyph to code. Both are
// cleared first, so they come back empty if no subtable is found.
void CFontProgramTrueType::OnGetUnicodeRanges(CCodeRanges& ranges, CCodeRanges& inverse)
{
    ranges.Clear();
    inverse.Clear();
    int i = FindCMap(TTF::MakePlatformEncoding(3, 1));
    if (i < 0)
        i = FindCMap(TTF::MakePlatformEncoding(3, 0));
    if (i < 0)
        i = FindCMap(TTF::MakePlatformEncoding(1, 0));
    if (i < 0)
        i = GetEncodingIndex(false);
    if (i < 0)
        return;
    TTF::CEncodingRecord const& r = m_ttf.m_cmap.m_pTables[i];
    int const nGlyphs = m_ttf.m_maxp.numGlyphs;
    auto const valid = [&](uint32_t g) { return g != 0 && g < uint32_t(nGlyphs); };
    auto const add = [&](uint32_t u, uint32_t g) {
        ranges.Add(static_cast<uint16_t>(u), static_cast<uint16_t>(u), static_cast<uint16_t>(g), false);
    };
    if (r.format == 0) {
        ForEachMapping(r, [&](uint32_t c, uint16_t g) {
            if (!valid(g))
                return;
            // Mac and WinAnsi codes become Unicode by way of glyph names, while (3,0) codes move
            // to the private area: 0x41 becomes 0xF041. A value of 0 is not added.
            uint32_t u = 0;
            if (Is(r, 1, 0))
                u = GetGlyphUnicode(MacName(c));
            else if (Is(r, 3, 0))
                u = 0xF000 + c;
            else if (Is(r, 3, 1))
                u = GetGlyphUnicode(WinAnsiName(c));
            if (u)
                add(u, g);
        });
    } else if (r.format == 6 && (Is(r, 1, 0) || r.platformID == 3)) {
        bool const bMac = Is(r, 1, 0);
        ForEachMapping(r, [&](uint32_t c, uint16_t g) {
            if (!valid(g))
                return;
            if (!bMac)
                add(c, g);
            else if (c <= 255 && GetGlyphUnicode(MacName(c)))
                add(GetGlyphUnicode(MacName(c)), g);
        });
    } else if (r.format == 4 && r.platformID == 3) {
        int const n = SegmentCount(r);
        for (int s = 0; s < n; ++s) {
            if (r.startCode[s] > r.endCode[s])
                continue;
            // With offset 0 the glyphs are consecutive, so the segment is one run: codes 0x41 to
            // 0x5A with delta -29 give glyphs 36 to 61. The cast keeps the sum modulo 65536, as
            // the format defines it.
            if (r.idRangeOffset[s] == 0) {
                ranges.Add(r.startCode[s], r.endCode[s], static_cast<uint16_t>(r.startCode[s] + r.idDelta[s]), false);
                continue;
            }
            // Here glyphs need not be consecutive, so codes are added one by one. A 16-bit counter
            // would wrap at an endCode of 0xFFFF and loop forever.
            for (uint32_t c = r.startCode[s]; c <= r.endCode[s]; ++c) {
                uint16_t const g = r.GetGlyph(s, static_cast<uint16_t>(c));
                if (valid(g))
                    add(c, g);
            }
        }
    }
    if (ranges.IsEmpty())
        return;
    // The inverse runs, sorted by first glyph then last glyph, without overlaps.
    std::vector<CCodeRange> runs;
    runs.reserve(ranges.GetCount());
    for (size_t k = 0; k < ranges.GetCount(); ++k) {
        CCodeRange const& e = ranges[k];
        uint32_t const nLast = uint32_t(e.m_nValue) + (e.m_nLast - e.m_nFirst);
        // A run whose glyphs pass 0xFFFF would end before it starts: it ends at 0xFFFF.
        runs.push_back(CCodeRange{e.m_nValue, static_cast<uint16_t>(std::min<uint32_t>(nLast, 0xFFFF)), e.m_nFirst});
    }
    // std::sort gives no order among runs with equal first and last glyphs, so the merge below
    // settles those by code.
    std::sort(runs.begin(), runs.end(), [](CCodeRange const& a, CCodeRange const& b) {
        return a.m_nFirst != b.m_nFirst ? a.m_nFirst < b.m_nFirst : a.m_nLast < b.m_nLast;
    });
    std::vector<CCodeRange> kept;
    for (CCodeRange run : runs) {
        if (kept.empty() || run.m_nFirst > kept.back().m_nLast) {
            kept.push_back(run);
            continue;
        }
        CCodeRange& last = kept.back();
        if (run.m_nFirst == last.m_nFirst) {
            // Of two runs starting at the same glyph the longer wins, and at equal length the one
            // with the lower code.
            if (run.m_nLast > last.m_nLast || (run.m_nLast == last.m_nLast && run.m_nValue < last.m_nValue))
                last = run;
            continue;
        }
        if (run.m_nLast <= last.m_nLast)
            continue;
        // Cuts off the part already covered and moves the code by the same amount. With glyphs 10
        // to 20 kept, a run 15 to 30 from code 0x100 loses 6 and becomes 21 to 30 from 0x106.
        // Something always remains, since runs ending inside the kept one were skipped above.
        uint16_t const nCut = static_cast<uint16_t>(last.m_nLast + 1 - run.m_nFirst);
        run.m_nFirst = static_cast<uint16_t>(run.m_nFirst + nCut);
        run.m_nValue = static_cast<uint16_t>(run.m_nValue + nCut);
        kept.push_back(run);
    }
    inverse.Entries() = std::move(kept);
    inverse.Touch();
}

} // namespace PDF
