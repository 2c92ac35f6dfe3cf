// What the sources of the TrueType program share: table lengths that survive dropped raw
// bytes, allocation that throws, and walks over cmap subtables.
#pragma once

#include <rudadu/fontfile/ttf.h>

#include "fontfile/ttfinternal.h"

#include <cstddef>
#include <cstdint>

namespace PDF::tt {

// The OS/2 and post table lengths, also when the raw bytes were dropped for a rewrite.
uint32_t Os2Length(TTF::CTTF const& ttf);
uint32_t PostLength(TTF::CTTF const& ttf);

using TTF::ThrowOutOfMemory;
// Zero-filled; throws when memory runs out.
void* Calloc(size_t nCount, size_t nSize);

// The number of walkable segments of a format 4 subtable (the terminator left out).
inline int SegmentCount(TTF::CEncodingRecord const& r)
{
    if (r.format != 4 || r.segCountX2 < 4 || !r.startCode || !r.endCode)
        return 0;
    return r.segCountX2 / 2 - 1;
}

// Calls f(code, glyph) for every code of every segment of a format 4 subtable, and for
// every entry of a format 6 or format 0 subtable.
template <class F>
void ForEachMapping(TTF::CEncodingRecord const& r, F&& f)
{
    if (r.format == 4) {
        int const n = SegmentCount(r);
        for (int i = 0; i < n; ++i) {
            uint32_t const nStart = r.startCode[i], nEnd = r.endCode[i];
            for (uint32_t c = nStart; c <= nEnd; ++c)
                f(c, r.GetGlyph(i, static_cast<uint16_t>(c)));
        }
    } else if (r.format == 6) {
        for (uint32_t j = 0; r.glyphs && j < r.count; ++j)
            if (uint32_t(r.firstCode) + j <= 0xFFFF)
                f(uint32_t(r.firstCode) + j, r.glyphs[j]);
    } else if (r.format == 0) {
        for (uint32_t c = 0; r.glyphs && c < 256; ++c)
            f(c, r.glyphs[c]);
    }
}

// The fixed (3,0) subtable of a symbolic font without Unicode values: codes 0xF000 to
// 0xF0FF through the first 256 entries of a code-to-glyph map of nCodes entries.
void FixedSymbolSubtable(TTF::CEncodingRecord& r, uint16_t const* pToGID, int nCodes);

// The seven Windows names (platform 3, the given encoding) of a font installed for the
// moment under the zero-terminated name szBase; the unique identifier keeps at most
// nMaxUnique units.
void AddTemporaryNames(TTF::CName& name, uint16_t nEncoding, uint16_t const* szBase, size_t nMaxUnique);

// The WinAnsi code of a Unicode value, -1 when there is none.
int WinAnsiCode(uint32_t nUnicode);
// The Macintosh standard name of a Mac OS Roman code.
char const* MacName(uint32_t nCode);
// The WinAnsi glyph-list name of a code, null when the code has none.
char const* WinAnsiName(uint32_t nCode);

} // namespace PDF::tt
