// TrueType cmap records added and copied for the cmap repair, and installed OpenType
// CFF programs turned into bare CFF programs for the fonts they stand in for.
#include <rudadu/pdfafont/pdfconvfonts.h>

#include <rudadu/font/pdfencoding.h>
#include <rudadu/font/pdffont.h>
#include <rudadu/fontprog/pdffontprogram.h>
#include <rudadu/fontprog/pdffontprogram_cff.h>
#include <rudadu/fontprog/pdffontprogram_opentype.h>
#include <rudadu/fontfile/cff.h>
#include <rudadu/fontfile/ttf.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace PDF {

namespace {

// Edits the cmap records of a loaded TrueType program in place, and turns an installed OpenType
// program into a bare CFF program that a font can use in place of its own. The cmap half rests on
// AddCMap, which replaces the record array by one that is an entry longer, so a pointer or
// reference to a record taken before the call is dead after it. The CFF half runs in
// TryConvertInstalledFontToCFForTTF: for a CID font it has AssignGlyphCIDs choose one CID per
// glyph and writes the result into the charset. A refusal comes back as null or false.
constexpr std::uint32_t c_tagCmap = 0x636D6170; // 'cmap'

std::uint16_t* CopyArray(std::uint16_t const* p, size_t nEntries)
{
    // One spare entry, as the record's own allocations keep.
    size_t const nBytes = 2 * (nEntries + 1);
    // Zeroed memory makes the spare entry 0, and a null source gives a table of zeros rather than
    // an error.
    auto* const q = static_cast<std::uint16_t*>(std::calloc(nBytes, 1));
    if (!q)
        RUV::ThrowMemoryAllocateError();
    if (p && nEntries)
        std::memcpy(q, p, 2 * nEntries);
    return q;
}

} // namespace

TTF::CEncodingRecord* AddCMap(TTF::CTTF& ttf, TTF::PlatformEncoding nPlatformEncoding)
{
    TTF::CCMap& cmap = ttf.m_cmap;
    // The table is written from its records from now on.
    cmap.CTable::Clear();
    ttf.m_bModified = true;
    if (!ttf.GetTable(c_tagCmap))
        ttf.AddTable(c_tagCmap, &cmap);
    int const n = cmap.numTables;
    // numTables has 16 bits: one more record on top of 0xFFFF would wrap the count to 0.
    if (n >= 0xFFFF)
        return nullptr;
    auto* const pTables = new TTF::CEncodingRecord[static_cast<size_t>(n) + 1];
    for (int i = 0; i < n; ++i) {
        // The byte copy carries the array pointers over, so both records hold the same arrays
        // until Init resets the old one. That has to happen before the delete[] below.
        std::memcpy(static_cast<void*>(&pTables[i]), &cmap.m_pTables[i], sizeof(TTF::CEncodingRecord));
        cmap.m_pTables[i].Init();
    }
    delete[] cmap.m_pTables;
    cmap.m_pTables = pTables;
    cmap.numTables = static_cast<std::uint16_t>(n + 1);
    TTF::CEncodingRecord& r = pTables[n];
    // The pair is packed with the platform in the low half: 0x10003 gives platform 3, encoding 1.
    r.platformID = static_cast<std::uint16_t>(nPlatformEncoding & 0xFFFF);
    r.encodingID = static_cast<std::uint16_t>(nPlatformEncoding >> 16);
    r.format = 0;
    return &r;
}

TTF::CEncodingRecord* GetOrAddCMap(TTF::CTTF& ttf, TTF::PlatformEncoding nPlatformEncoding)
{
    std::uint16_t const nPlatform = static_cast<std::uint16_t>(nPlatformEncoding & 0xFFFF);
    std::uint16_t const nEncoding = static_cast<std::uint16_t>(nPlatformEncoding >> 16);
    for (int i = 0; i < ttf.m_cmap.numTables; ++i) {
        TTF::CEncodingRecord& r = ttf.m_cmap.m_pTables[i];
        if (r.platformID == nPlatform && r.encodingID == nEncoding)
            return &r;
    }
    return AddCMap(ttf, nPlatformEncoding);
}

bool CopyCMapAs(TTF::CTTF& ttf, int i, TTF::PlatformEncoding nPlatformEncoding)
{
    if (i < 0 || i >= ttf.m_cmap.numTables)
        return false;
    {
        TTF::CEncodingRecord const& s = ttf.m_cmap.m_pTables[i];
        // Just the formats that the switch below can copy. Both refusals come before AddCMap, so
        // they leave the table as it was.
        if (s.format != 0 && s.format != 4 && s.format != 6)
            return false;
        if (s.platformID == (nPlatformEncoding & 0xFFFF) && s.encodingID == (nPlatformEncoding >> 16))
            return false;
    }
    TTF::CEncodingRecord* const pNew = AddCMap(ttf, nPlatformEncoding);
    if (!pNew)
        return false;
    // AddCMap moved the records: the source is taken again.
    TTF::CEncodingRecord const& s = ttf.m_cmap.m_pTables[i];
    pNew->format = s.format;
    pNew->length = s.length;
    pNew->language = s.language;
    // The source's offset is its own place in the table, so the copy doesn't take it over.
    pNew->offset = 0;
    switch (s.format) {
    case 0:
        pNew->glyphs = CopyArray(s.glyphs, 256);
        pNew->count = 256;
        break;
    case 4: {
        // The field is twice the number of segments, so an odd value loses its low bit: 9 becomes
        // 8, which is 4 segments, and the four arrays below are copied at that length.
        pNew->segCountX2 = static_cast<std::uint16_t>(s.segCountX2 & ~1u);
        pNew->searchRange = s.searchRange;
        pNew->entrySelector = s.entrySelector;
        pNew->rangeShift = s.rangeShift;
        pNew->reservedPad = s.reservedPad;
        size_t const nSegments = pNew->segCountX2 / 2u;
        pNew->endCode = CopyArray(s.endCode, nSegments);
        pNew->startCode = CopyArray(s.startCode, nSegments);
        pNew->idDelta = CopyArray(s.idDelta, nSegments);
        pNew->idRangeOffset = CopyArray(s.idRangeOffset, nSegments);
        pNew->count = s.count;
        pNew->glyphs = CopyArray(s.glyphs, s.glyphs ? s.count : 0);
        break;
    }
    case 6:
        pNew->firstCode = s.firstCode;
        pNew->count = s.count;
        pNew->glyphs = CopyArray(s.glyphs, s.glyphs ? s.count : 0);
        break;
    default:
        break;
    }
    return true;
}

// Turns the code-to-glyph map round into one CID per glyph. A null pGIDs means that code and glyph
// number are equal, and a null pUsed means that each code matters. Fails when one glyph would need
// two CIDs, or when the CIDs run out.
bool AssignGlyphCIDs(int nCount, std::uint16_t const* pGIDs, unsigned char const* pUsed, int nGlyphs,
                     std::uint16_t* pCIDs)
{
    if (!pCIDs || nGlyphs <= 0)
        return false;
    std::fill(pCIDs, pCIDs + nGlyphs, std::uint16_t(0xFFFF));
    // Glyph 0 is CID 0 in every CID-keyed program: codes that reach it show .notdef
    // whatever CID it has, so they claim nothing.
    pCIDs[0] = 0;
    auto const used = [&](int c) { return pUsed && c >= 0 && c < nCount && pUsed[c] != 0; };
    // 0xFFFF marks a glyph without a CID, so the highest code that can be handed out is 0xFFFE.
    nCount = std::min(nCount, 0xFFFF);
    for (int c = 1; c < nCount; ++c) {
        int const g = pGIDs ? pGIDs[c] : c;
        if (g <= 0 || g >= nGlyphs)
            continue;
        std::uint16_t& cid = pCIDs[g];
        // With marks, a used code wins over an unused one. If codes 5 and 9 both reach glyph 3 and
        // just 9 is used, the glyph first gets 5 and then 9; if just 5 is used, 9 is ignored; if
        // both are used, no single CID serves and the call fails.
        if (!pUsed) {
            if (cid != 0xFFFF)
                return false;
            cid = static_cast<std::uint16_t>(c);
        } else if (cid == 0xFFFF || !used(cid)) {
            cid = static_cast<std::uint16_t>(c);
        } else if (used(c)) {
            return false;
        }
    }
    // CIDs handed out above are not handed out twice.
    std::vector<bool> taken(0x10000, false);
    for (int g = 0; g < nGlyphs; ++g)
        if (pCIDs[g] != 0xFFFF)
            taken[pCIDs[g]] = true;
    int nNext = 1;
    for (int g = 1; g < nGlyphs; ++g) {
        if (pCIDs[g] != 0xFFFF)
            continue;
        // A used code may be free here because its glyph is 0 or out of range. It is passed over,
        // or it would start to show a leftover glyph.
        while (nNext <= 0xFFFE && (taken[static_cast<size_t>(nNext)] || used(nNext)))
            ++nNext;
        if (nNext > 0xFFFE)
            return false;
        pCIDs[g] = static_cast<std::uint16_t>(nNext);
        taken[static_cast<size_t>(nNext)] = true;
        ++nNext;
    }
    return true;
}

CFontProgram* TryConvertInstalledFontToCFForTTF(CFontProgramOpenType* pProgram, CFont* pFont, int nCount,
                                                unsigned char const* pUsed)
{
    if (!pProgram || !pFont)
        return nullptr;
    std::unique_ptr<CFontProgram> pResult(pProgram->ConvertToCFForTTF());
    auto* const pCFF = dynamic_cast<CFontProgramType1C*>(pResult.get());
    if (!pCFF || pCFF->OnGetType() != 3)
        return nullptr;
    // A simple font doesn't select glyphs by CID, so the program is handed on as converted, unless
    // it came out CID-keyed.
    if (!pFont->IsCID())
        return pCFF->OnIsCID() ? nullptr : pResult.release();
    if (nCount <= 0 || nCount > 0x10000)
        return nullptr;
    IToUnicode const* const pSource = pFont->GetFontFile() ? static_cast<IToUnicode const*>(pFont->GetToUnicode())
                                                           : static_cast<IToUnicode const*>(pFont->GetEncoding());
    if (!pSource || !pSource->HasUnicodes())
        return nullptr;
    std::vector<wchar_t> unicodes(static_cast<size_t>(nCount), 0);
    if (!pSource->GetCIDToUnicodeMap(unicodes.data(), nCount))
        return nullptr;
    // The glyph numbers come from pProgram but index the converted program's charset below, so
    // this relies on the conversion keeping the glyph order.
    std::uint16_t const* const pGIDs = pProgram->OnGetCIDToGIDMap(nCount, unicodes.data());
    if (!pCFF->m_pCFF || !pCFF->m_pCFF->ConvertToCID(nullptr))
        return nullptr;
    CFF::CDictionary* const pDict = pCFF->Font();
    if (!pDict || !pDict->m_pCharset)
        return nullptr;
    int const nGlyphs = pDict->GetGlyphCount();
    if (nGlyphs <= 0)
        return nullptr;
    std::vector<std::uint16_t> cids(static_cast<size_t>(nGlyphs));
    if (!AssignGlyphCIDs(nCount, pGIDs, pUsed, nGlyphs, cids.data()))
        return nullptr;
    for (int g = 0; g < nGlyphs; ++g)
        pDict->m_pCharset[g] = cids[static_cast<size_t>(g)];
    // The CIDs reach at least as far as the highest one handed out.
    int nMax = 0;
    for (std::uint16_t c : cids)
        nMax = std::max<int>(nMax, c);
    // With a highest CID of 300 the count becomes at least 301; a larger count already there
    // stays.
    pDict->m_nCIDCount = std::max<int>(pDict->m_nCIDCount, nMax + 1);
    // The caller owns the result. On each earlier failure the unique_ptr frees it.
    return pResult.release();
}

} // namespace PDF
