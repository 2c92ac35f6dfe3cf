// Records added to a TrueType name table. A Macintosh record holds Mac OS Roman bytes,
// encoded with the PDF layer's Mac Roman encoding: so this part of the table model lives
// with the PDF fonts rather than with the font files.
#include <rudadu/fontfile/ttf.h>

#include "fontfile/ttfinternal.h"

#include <rudadu/font/pdfencoding.h>

#include <algorithm>
#include <cstring>

namespace TTF {

void CName::AddName(PlatformEncoding nPlatformEncoding, NameId nName, uint16_t const* pText)
{
    if (!pText)
        return;
    if (count >= m_nCapacity)
        Reserve(std::max<int32_t>(8, 2 * m_nCapacity));
    CNameRecord& r = m_pRecords[count];
    r.Clear();
    r.platformID = static_cast<uint16_t>(nPlatformEncoding & 0xFFFF);
    r.encodingID = static_cast<uint16_t>(nPlatformEncoding >> 16);
    r.nameID = nName;
    r.offset = 0;
    uint64_t const n = Length16(pText);
    r.text = new uint16_t[n + 1];
    if (r.platformID == 1) {
        r.languageID = 0;
        r.length = static_cast<uint16_t>(n);
        for (uint64_t i = 0; i < n; ++i) {
            int const c = PDF::CEncoding::m_macroman.Encode(static_cast<unsigned short>(pText[i]));
            r.text[i] = static_cast<uint16_t>(c < 0 ? '?' : c);
        }
    } else {
        r.languageID = r.platformID == 3 ? 1033 : 0;
        r.length = static_cast<uint16_t>(2 * n);
        std::memcpy(r.text, pText, 2 * n);
    }
    r.text[n] = 0;
    ++count;
}

} // namespace TTF
