// The repair passes of the font preparation: missing simple-font keys, defective
// programs, TrueType cmap subtables, Type 3 glyph names and widths, and fonts used only
// in invisible text whose programs are unusable.
#include "pdfafont/pdfconvfonts_internal.h"

#include <rudadu/content/pdfcontent.h>
#include <rudadu/font/pdfencoding.h>
#include <rudadu/fontprog/pdffontprogram.h>
#include <rudadu/fontprog/pdffontprogram_cff.h>
#include <rudadu/fontprog/pdffontprogram_cmap.h>
#include <rudadu/fontfile/ttf.h>
#include <rudadu/syntax/pdfobject.h>
#include <rudadu/tables/pdftables.h>

#include <duzuru/core/ruvlog.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

namespace PDF {

using namespace convfonts;
using CEvents = CConversionEvents;

namespace {

// Goes through the fonts of the input document and mends them before their programs are written,
// or decides that a font's program or text has to go. The passes communicate through each font's
// m_nValidationFlags and its CFontRef: a flag starts a repair, and a pass sets further flags for
// what remains to be done. Dictionary keys are mended in the font object itself and cmap tables in
// the loaded program, while encodings, width changes and code moves are left in the record. A null
// table of used marks means throughout that codes count as used.
constexpr TTF::PlatformEncoding c_nWindowsSymbol = 3;
constexpr TTF::PlatformEncoding c_nWindowsUnicode = 0x10003;

// The glyph of a code: the font's code-to-glyph map (0xFFFF read as 0), else the code.
int GlyphOf(std::uint16_t const* pMap, int nCode)
{
    if (!pMap)
        return nCode;
    return pMap[nCode] == 0xFFFF ? 0 : pMap[nCode];
}

// Whether a used code of the font still shows with the defective program.
bool ShowsSomeCode(CFont* pFont, CFontProgram* pProgram)
{
    int const nCount = pFont->GetCIDCount();
    unsigned char const* const pUsed = pFont->GetCIDSet();
    std::uint16_t const* const pMap = pFont->GetToGIDMap();
    IToUnicode const* const pMap16 = pFont->GetToUnicode();
    int const nGlyphs = pProgram->OnGetGlyphCount();
    unsigned short text[CToUnicode::kMaxUnits];
    for (int c = 0; c < nCount && c <= 0xFFFF; ++c) {
        if (pUsed && !pUsed[c])
            continue;
        unsigned long const n =
            pMap16 ? pMap16->GetUnicodes(static_cast<unsigned short>(c), text, CToUnicode::kMaxUnits) : 0;
        // A code with telling text counts as shown even if its glyph has no outline, so that its
        // text isn't thrown away with the program.
        if (n >= 2 || (n == 1 && IsMeaningfulUnicodeFor(text[0], c)))
            return true;
        int const g = GlyphOf(pMap, c);
        if (g < nGlyphs && pProgram->OnHasGlyphOutline(g))
            return true;
    }
    return false;
}

// The TrueType program a font's cmap repair works on: the program record's, else the
// font's own (changed in place, so taken as the font's own copy).
CFontProgramTrueType* TrueTypeProgramOf(CConverter& converter, CFont* pFont)
{
    // A program in the record decides alone: if it isn't TrueType the answer is null, and the
    // font's own program isn't tried.
    if (CFontRef* const pRef = converter.GetFontRef(pFont))
        if (pRef->m_pDescRef && pRef->m_pDescRef->m_pProgram)
            return dynamic_cast<CFontProgramTrueType*>(pRef->m_pDescRef->m_pProgram);
    if (!pFont->GetFontDescriptor() || !pFont->GetFontFile())
        return nullptr;
    // The kind is checked first, so a copy of its own is requested only for a font whose program
    // can be worked on.
    if (!dynamic_cast<CFontProgramTrueType*>(pFont->GetFontProgram()))
        return nullptr;
    return dynamic_cast<CFontProgramTrueType*>(pFont->GetOwnFontProgram());
}

// Replaces or adds the subtable of the given platform and encoding with the helper's ranges in
// format 4. The helper's contents are sorted and reduced on the way.
bool StoreRanges(TTF::CTTF& ttf, CTTFcmapHelper& helper, TTF::PlatformEncoding nPlatformEncoding)
{
    TTF::CEncodingRecord* const pRecord = GetOrAddCMap(ttf, nPlatformEncoding);
    if (!pRecord)
        return false;
    // Format 4 needs its segments in ascending code order, so the sort comes before storing.
    helper.Sort();
    helper.Reduce();
    if (!helper.StoreFormat4(pRecord))
        return false;
    // The table is written from its subtables from now on.
    ttf.m_cmap.CTable::Clear();
    // AddCMap sets this too, but GetOrAddCMap returns an existing record without touching the
    // table, so it can't be left to them.
    ttf.m_bModified = true;
    ttf.CheckIntegrity(false);
    return true;
}

// Returns an index rather than a pointer because AddCMap moves the records; it appends at the end,
// so an index stays valid.
int FindSubtable(TTF::CTTF const& ttf, TTF::PlatformEncoding nPlatformEncoding)
{
    for (int i = 0; i < ttf.m_cmap.numTables; ++i) {
        TTF::CEncodingRecord const& r = ttf.m_cmap.m_pTables[i];
        if (r.platformID == (nPlatformEncoding & 0xFFFF) && r.encodingID == (nPlatformEncoding >> 16))
            return i;
    }
    return -1;
}

} // namespace

// Treats each simple font in two steps: first the three keys that place its widths, then a damaged
// program. A font that can't be saved is marked for removal of its text instead.
void CConverter::RepairFontKeys()
{
    std::vector<CFont*> const fonts = GetInputFonts();
    for (CFont* pFont : fonts) {
        if (!pFont || pFont->IsDescendant() || pFont->IsCID() || !Has(*pFont))
            continue;
        CObjectPtr const pWidths = (*pFont)->GetEntry("Widths");
        CObjectPtr const pFirst = (*pFont)->GetEntry("FirstChar");
        CObjectPtr const pLast = (*pFont)->GetEntry("LastChar");
        bool const bMissing = !pWidths->IsArray() || !pFirst->IsInteger() || !pLast->IsInteger();
        // The standard fonts may lack these keys, since their widths are known without them.
        if (bMissing && HasBaseFontName(pFont) && GetStandardFontOf(pFont) < 0) {
            RUV_LOG_INFO("At least one of Widths, FirstChar, or LastChar is missing in non-standard /Font dictionary; "
                         "font and associated text may have to be removed.");
            int const n = pWidths->IsArray() ? pWidths->GetSize() : 0;
            bool bRestored = false;
            // Either end of the code range follows from the other and the number of widths. With
            // 95 widths, FirstChar 32 gives LastChar 32 + 95 - 1 = 126, and LastChar 126 gives
            // FirstChar 126 - 95 + 1 = 32. Without widths, or with both ends missing, nothing can
            // be derived.
            if (n >= 1 && pFirst->IsInteger()) {
                (*pFont)->AddEntry("LastChar", CObjectPtr(new CIntegerObject(pFirst->GetIntegerValue() + n - 1)));
                bRestored = true;
            } else if (n >= 1 && pLast->IsInteger()) {
                (*pFont)->AddEntry("FirstChar", CObjectPtr(new CIntegerObject(pLast->GetIntegerValue() - n + 1)));
                bRestored = true;
            }
            if (bRestored) {
                RUV_LOG_INFO("Missing /Font dictionary keys were restored successfully.");
                OnConversionEvent(CEvents::eCorrupt, CEvents::eUnspecified, c_msgCorruptRepaired, "error",
                                  "Missing entries in font dictionary restored");
            } else {
                RUV_LOG_ERROR("Cannot repair missing keys in /Font dictionary; Associated text will be removed.");
                unsigned short szMessage[512] = {};
                if (unsigned short const* szTemplate = RUV::CError::GetTemplate(c_errCannotRepair)) {
                    // Stops at 511 units, so the zeroed array keeps its terminator.
                    int i = 0;
                    for (; szTemplate[i] && i < 511; ++i)
                        szMessage[i] = szTemplate[i];
                }
                OnConversionEvent(CEvents::eVisualDiff, CEvents::eUnspecified, szMessage);
                CreateFontRef(pFont)->m_bRemoveText = true;
                // With the flags cleared, later tests on them find nothing more to repair in a
                // font whose text is going away.
                pFont->m_nValidationFlags = 0;
                continue;
            }
        }
        if (!(pFont->m_nValidationFlags & c_nDamaged))
            continue;
        CFontProgram* const pProgram = GetEmbeddedProgram(pFont);
        if (pProgram) {
            if (HasFullEmbeddingMark(pFont))
                continue;
            // The validator's damage finding stands for the reader's damaged mark.
            bool const bKind = dynamic_cast<CFontProgramTrueType*>(pProgram) ||
                               dynamic_cast<CFontProgramType1C*>(pProgram);
            // A damaged program stays as long as one used code still has telling text or an
            // outline. Other kinds of program aren't tested here and keep their flags.
            if (bKind && !ShowsSomeCode(pFont, pProgram)) {
                CreateFontRef(pFont)->m_bRemoveText = true;
                pFont->m_nValidationFlags = 0;
            }
            continue;
        }
        // Without an embedded program this pass just reports the event; the embedding itself isn't
        // done here.
        OnConversionEvent(CEvents::eCorrupt, CEvents::eFontReembedded, c_msgReembedded, "font", pFont->GetBaseFont());
    }
}

// Gives each simple TrueType font the one subtable that suits it: codes from 0xF000 on for a
// symbolic font, and Unicode values found through glyph names for the others. The program is
// changed in place, and c_nCMapRebuilt marks the fonts concerned.
void CConverter::RepairTrueTypeCMaps()
{
    std::vector<CFont*> const fonts = GetInputFonts();
    for (CFont* pFont : fonts) {
        if (!pFont || pFont->IsDescendant() || pFont->IsCID())
            continue;
        CFontProgramTrueType* const pProgram = TrueTypeProgramOf(*this, pFont);
        if (!pProgram)
            continue;
        TTF::CTTF& ttf = pProgram->m_ttf;
        CFontRef* const pRef = GetFontRef(pFont);
        bool const bSymbolic = pRef ? pRef->m_bSymbolic : pFont->IsSymbolic();
        int const nCount = std::min(pFont->GetCIDCount(), 256);
        int const nGlyphs = pProgram->OnGetGlyphCount();
        unsigned char const* const pUsed = pRef ? pRef->m_pUsed : pFont->GetCIDSet();
        std::uint16_t const* const pMap = pFont->GetToGIDMap();
        std::uint32_t& nFlags = pFont->m_nValidationFlags;
        if (bSymbolic) {
            // Two or more subtables in a symbolic font call for a rebuild; with fewer, it happens
            // only if the flag was set before.
            if (ttf.m_cmap.numTables >= 2)
                nFlags |= c_nCMapRebuilt;
            if (!(nFlags & c_nCMapRebuilt))
                continue;
            CTTFcmapHelper helper;
            for (int c = 0; c < nCount; ++c) {
                // Code 0x41 is stored as 0xF041. The test against nGlyphs also drops the map's
                // 0xFFFF, which means no glyph.
                int const g = pMap ? pMap[c] : c;
                if (g < nGlyphs)
                    helper.Add(static_cast<std::uint16_t>(0xF000 + c), static_cast<std::uint16_t>(0xF000 + c),
                               static_cast<std::uint16_t>(g));
            }
            StoreRanges(ttf, helper, c_nWindowsSymbol);
            continue;
        }
        int const i31 = FindSubtable(ttf, c_nWindowsUnicode);
        CObjectPtr const pEncodingEntry = Has(*pFont) ? (*pFont)->GetEntry("Encoding") : CObjectPtr();
        bool const bDifferences = pEncodingEntry->IsDictionary() && pEncodingEntry->GetEntry("Differences")->IsArray();
        // A Unicode subtable is good enough in format 4. Without one, a font with Differences or a
        // pending encoding change needs it built, as its codes are reached through glyph names.
        // Any other font can do with platform 1, encoding 0, provided that is in format 0.
        if (i31 >= 0) {
            if (ttf.m_cmap.m_pTables[i31].format != 4)
                nFlags |= c_nCMapRebuilt;
        } else if (bDifferences || (nFlags & c_nEncoding)) {
            nFlags |= c_nCMapRebuilt;
        } else {
            int const i10 = FindSubtable(ttf, 1);
            if (i10 < 0 || ttf.m_cmap.m_pTables[i10].format != 0)
                nFlags |= c_nCMapRebuilt;
        }
        if (nFlags & c_nCMapRebuilt) {
            // An encoding already replaced in the record is the one to be written, so the subtable
            // must match it.
            CEncoding* const pEncoding = pRef && pRef->m_pEncoding ? pRef->m_pEncoding : pFont->GetEncoding();
            CTTFcmapHelper helper;
            bool bComplete = true;
            for (int c = 0; c < nCount; ++c) {
                int const g = pMap ? pMap[c] : c;
                if (g >= nGlyphs)
                    continue;
                char const* const szName = pEncoding ? pEncoding->Decode(c) : nullptr;
                int const iGlyph = szName && *szName ? FindGlyph(szName) : -1;
                std::uint16_t const u = iGlyph >= 0 ? g_iUnicode[iGlyph] : 0;
                if (u == 0) {
                    // A used code whose name has no Unicode value would be lost in the new
                    // subtable, so the rebuild is given up and the program's table stays as it is.
                    // An unused code is simply left out.
                    if (!pUsed || pUsed[c]) {
                        bComplete = false;
                        break;
                    }
                    continue;
                }
                helper.Add(u, u, static_cast<std::uint16_t>(g));
            }
            if (bComplete)
                StoreRanges(ttf, helper, c_nWindowsUnicode);
            else
                nFlags |= c_nEncoding;
        }
        // In a PDF font descriptor this bit says symbolic, while the font has been handled as
        // non-symbolic here, so it is flagged for the encoding as well.
        if (CFontDescriptor* const pDescriptor = pFont->GetFontDescriptor())
            if (pDescriptor->GetFlags() & 4)
                nFlags |= c_nEncoding;
    }
}

// First replaces unusable glyph names, then measures how far the stated widths are from those in
// the glyph procedures. The order matters: the second step reads the encoding that the first may
// have put into the record.
void CConverter::RepairType3Font(CFont* pFont)
{
    CFontRef* const pRef = CreateFontRef(pFont);
    std::uint32_t& nFlags = pFont->m_nValidationFlags;
    CEncoding* const pEncoding = pFont->GetEncoding();
    unsigned char const* const pUsed = pRef->m_pUsed;
    int const nCodes = std::min(pRef->m_nCount, 256);
    auto const used = [&](int c) { return !pUsed || (c < pRef->m_nCount && pUsed[c]); };
    if (nFlags & c_nNoGlyph) {
        // From part 2 on, a used code that shows .notdef counts as bad, in addition to codes
        // without a name.
        bool const bNotdefBad = m_compliance.GetPDFAPart() >= 2;
        std::unique_ptr<CDifferenceEncoding> pDiff;
        for (int c = 0; c < nCodes; ++c) {
            if (!used(c))
                continue;
            char const* const szName = pEncoding ? pEncoding->Decode(c) : nullptr;
            bool const bBad = !szName || !*szName || (bNotdefBad && std::strcmp(szName, ".notdef") == 0);
            // The new encoding is made only at the first bad code, so a font without one keeps its
            // own. Earlier names are then filled in: if 65 and 66 are good and 67 is bad, the loop
            // adds 65 and 66 before 67 gets its substitute.
            if (bBad && !pDiff) {
                char const* szBase = nullptr;
                if (pEncoding && pEncoding->NameIs("MacRomanEncoding"))
                    szBase = "MacRomanEncoding";
                else if (pEncoding && pEncoding->NameIs("WinAnsiEncoding"))
                    szBase = "WinAnsiEncoding";
                pDiff = std::make_unique<CDifferenceEncoding>(szBase);
                for (int e = 0; e < c; ++e) {
                    if (!used(e))
                        continue;
                    char const* const szEarlier = pEncoding ? pEncoding->Decode(e) : nullptr;
                    if (szEarlier && *szEarlier)
                        pDiff->AddCode(static_cast<unsigned char>(e), szEarlier);
                }
            }
            if (!pDiff)
                continue;
            if (bBad) {
                // Written without the dot, the name is no longer equal to ".notdef" and so passes
                // the test above.
                pDiff->AddCode(static_cast<unsigned char>(c), "notdef");
                nFlags |= c_nToUnicode;
            } else {
                pDiff->AddCode(static_cast<unsigned char>(c), szName);
            }
        }
        if (pDiff) {
            pDiff->Finish();
            // The record takes ownership. SetEncoding also keeps the font's texts where the new
            // names would change them.
            pRef->SetEncoding(pDiff.release(), pFont);
            nFlags |= c_nEncoding;
        }
    }
    if ((nFlags & c_nWidths) && Has(*pFont) && pRef->m_nCount > 0) {
        std::free(pRef->m_pWidthDelta);
        // Sized by m_nCount although at most 256 entries are filled, because CFontRef::Realloc
        // copies that many. Entries that aren't computed stay 0, no change.
        pRef->m_pWidthDelta =
            static_cast<std::int32_t*>(std::calloc(static_cast<size_t>(pRef->m_nCount), sizeof(std::int32_t)));
        if (!pRef->m_pWidthDelta)
            RUV::ThrowMemoryAllocateError();
        auto const widthOf = [&](char const* szGlyph, double dDefault) {
            RUV::IBasicStream<unsigned char>* const pProc = szGlyph ? pFont->GetCharProc(szGlyph) : nullptr;
            if (!pProc)
                return dDefault;
            // The stream is rewound before parsing, in case it was read before, and again
            // afterwards, so that the next reader starts at its beginning.
            pProc->Reset();
            CCharProcParser parser(GetInputDocument(), pProc);
            double const d = parser.ParseBBox() ? parser.m_dWidthX : dDefault;
            pProc->Reset();
            return d;
        };
        double const dDefault = widthOf(".notdef", 0);
        double const dScale = pFont->GetScale() * 1000;
        CObjectPtr const pWidths = (*pFont)->GetEntry("Widths");
        int const nFirst = (*pFont)->GetEntry("FirstChar")->GetIntegerValue();
        CEncoding* const pInForce = pRef->GetEncoding(pFont);
        for (int c = 0; c < nCodes; ++c) {
            if (!used(c))
                continue;
            // The array starts at FirstChar: with FirstChar 32, code 65 is entry 33. An entry that
            // isn't a number counts as width 0.
            CObjectPtr const pWidth = pWidths->IsArray() ? pWidths->GetAt(c - nFirst) : CObjectPtr();
            double const dWidth = pWidth->IsNumber() ? pWidth->GetRealValue() : 0;
            double const dProc = widthOf(pInForce ? pInForce->Decode(c) : nullptr, dDefault);
            // The difference is taken in thousandths of text space and cut towards zero, so less
            // than one unit is no change. With a scale of 0.001, 510 against 500 gives 10, and
            // 500.7 against 500 gives 0.
            double const d = std::trunc((dProc - dWidth) * dScale);
            // Converting an infinite, undefined or too large value to 32 bits has no defined
            // result, so such a difference becomes 0.
            pRef->m_pWidthDelta[c] = std::isfinite(d) && std::fabs(d) < 1e9 ? static_cast<std::int32_t>(d) : 0;
        }
    }
}

// Works in three rounds: each font is judged alone, then a descriptor's fonts are accepted or
// refused together, and then the program is dropped where it is unusable. Fonts with visible text
// are never candidates.
void CConverter::PrepareInvisibleTextFonts()
{
    std::vector<CFont*> const fonts = GetInputFonts();
    std::map<CFontDescriptor*, std::vector<CFont*>> sharing;
    std::map<CFont*, bool> candidate;
    for (CFont* pFont : fonts) {
        if (!pFont || pFont->IsDescendant())
            continue;
        CFontDescriptor* const pDescriptor = pFont->GetFontDescriptor();
        if (!pDescriptor)
            continue;
        sharing[pDescriptor].push_back(pFont);
        bool bCandidate = !(pFont->m_nValidationFlags & c_nVisible) &&
                          !dynamic_cast<CIntrinsicEncoding*>(pFont->GetEncoding());
        if (bCandidate) {
            // Once the program is gone, the Unicode text is what is left to identify the
            // characters, so a font without it isn't a candidate.
            IToUnicode* const pMap = pFont->GetToUnicode();
            bCandidate = pMap && pMap->HasUnicodes();
        }
        candidate[pFont] = bCandidate;
    }
    for (auto const& [pDescriptor, group] : sharing) {
        // The program belongs to the descriptor, so a single font that still needs it keeps it for
        // the whole group.
        bool bAll = true;
        for (CFont* pFont : group)
            bAll = bAll && candidate[pFont];
        if (!bAll)
            for (CFont* pFont : group)
                candidate[pFont] = false;
    }
    int const nPart = m_compliance.GetPDFAPart();
    for (CFont* pFont : fonts) {
        // Descendant fonts and fonts without a descriptor were not entered above; the lookup
        // creates their entry as false, so they are passed over.
        if (!pFont || !candidate[pFont])
            continue;
        CFontRef* const pRef = GetFontRef(pFont);
        // Also skips fonts that were finished together with an earlier font of the same
        // descriptor.
        if (!pRef || pRef->m_bRename)
            continue;
        std::uint32_t const nFlags = pFont->m_nValidationFlags;
        CFontProgram* const pProgram = GetEmbeddedProgram(pFont);
        if (!pProgram && !(nFlags & c_nDamaged))
            continue;
        std::uint32_t const nMasked = nFlags & 0x311;
        if (nMasked == 0)
            continue;
        if (nMasked == c_nNoGlyph) {
            bool bSkip = false;
            // When missing glyphs are the only finding, the program goes only if a used code other
            // than 0 really lacks its glyph. With 100 glyphs and no map, used code 150 is enough.
            // With a map, glyph 0 counts as missing too.
            if (pRef->m_pUsed && pProgram) {
                bSkip = true;
                int const nGlyphs = pProgram->OnGetGlyphCount();
                std::uint16_t const* const pMap = pRef->m_pGIDMap ? pRef->m_pGIDMap : pFont->GetToGIDMap();
                for (int c = 1; c < pRef->m_nCount && bSkip; ++c) {
                    if (!pRef->m_pUsed[c])
                        continue;
                    int const g = pMap ? pMap[c] : c;
                    if (pMap ? (g == 0 || g >= nGlyphs) : c >= nGlyphs)
                        bSkip = false;
                }
            }
            if (bSkip)
                continue;
        }
        // Dropped: every font of the descriptor is written without its program.
        CFontDescriptor* const pDescriptor = pFont->GetFontDescriptor();
        for (CFont* pShared : sharing[pDescriptor]) {
            CFontRef* const pSharedRef = CreateFontRef(pShared);
            // Kept because the bits are cleared just below, while the treatment of code 0 depends
            // on the state before.
            std::uint32_t const nBefore = pShared->m_nValidationFlags;
            pSharedRef->m_bRename = true;
            pShared->m_nValidationFlags &= ~std::uint32_t(0x10 | 0x80 | 0x100 | 0x200);
            bool const bCode0Used = pSharedRef->m_pUsed ? pSharedRef->m_pUsed[0] != 0 : true;
            // From part 2 on, a used code 0 is moved away when glyphs were missing, or dropped if
            // its text says nothing.
            if (nPart >= 2 && (nBefore & c_nNoGlyph) && bCode0Used && pSharedRef->m_nCount > 0) {
                IToUnicode* const pMap = pSharedRef->GetToUnicode(pShared);
                unsigned short text[CToUnicode::kMaxUnits];
                unsigned long const n = pMap ? pMap->GetUnicodes(0, text, CToUnicode::kMaxUnits) : 0;
                if (n == 0 || (n == 1 && !IsMeaningfulUnicodeFor(text[0], 0))) {
                    pSharedRef->SetReencoding(pShared, 0, -1);
                } else if (pShared->IsCID()) {
                    CEncoding* const pEncoding = pShared->GetEncoding();
                    char const* const szOrdering = pEncoding ? pEncoding->GetOrdering() : nullptr;
                    if (szOrdering && std::strcmp(szOrdering, "Identity") == 0) {
                        // With Identity ordering any unused code can take over. Staying below
                        // m_nCount means that SetReencoding needn't grow the tables.
                        int const nLimit =
                            std::min(pEncoding->GetCodeLength() >= 2 ? 65535 : 256, pSharedRef->m_nCount);
                        int nFree = -1;
                        for (int c = 1; c < nLimit && nFree < 0; ++c) {
                            bool bFree;
                            if (pSharedRef->m_pUsed)
                                bFree = !pSharedRef->m_pUsed[c];
                            else
                                bFree = !IsMeaningfulCode(pMap, c);
                            if (bFree)
                                nFree = c;
                        }
                        // nFree is still -1 if each code is taken, and code 0 is then dropped.
                        pSharedRef->SetReencoding(pShared, 0, nFree);
                    }
                } else if (n == 1 && pMap) {
                    // Another ordering or a simple font can't take just any code, so the move goes
                    // to one that already has the same text; without one, code 0 stays.
                    int const c = pMap->Encode(text[0]);
                    if (c >= 1)
                        pSharedRef->SetReencoding(pShared, 0, c);
                }
            }
            pSharedRef->m_pDescRef = nullptr;
            // Cleared only now because the moves above read and update the marks. m_pUsed may
            // point to the memory freed below, so both pointers are reset together.
            pSharedRef->m_pUsed = nullptr;
            std::free(pSharedRef->m_pOwnUsed);
            pSharedRef->m_pOwnUsed = nullptr;
            if (CEncoding* const pEncoding = pShared->GetEncoding())
                pSharedRef->m_nCount = pEncoding->GetCIDCount();
        }
        // The program can sit under any of these three keys depending on its kind, so all are
        // removed, once for the whole group.
        if (pDescriptor && Has(*pDescriptor)) {
            (*pDescriptor)->DeleteEntry("FontFile");
            (*pDescriptor)->DeleteEntry("FontFile2");
            (*pDescriptor)->DeleteEntry("FontFile3");
        }
    }
}

} // namespace PDF
