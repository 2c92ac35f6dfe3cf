// Installed fonts for the fonts of the input: full embedding of exact matches when
// subsetting is off, and the main decision of each font with a problem (its own
// program, the installed font itself, a checked substitute, a tailored TrueType
// program, a multiple master instance, a converted OpenType program).
#include "pdfafont/pdfconvfonts_internal.h"

#include <rudadu/font/pdfencoding.h>
#include <rudadu/fontprog/pdffontprogram.h>
#include <rudadu/fontprog/pdffontprogram_opentype.h>
#include <rudadu/font/pdfinstalledfonts.h>
#include <rudadu/syntax/pdflibrary.h>
#include <rudadu/tables/pdftables.h>

#include <duzuru/core/ruvlog.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace PDF {

using namespace convfonts;
using CEvents = CConversionEvents;

namespace {

// Ties input fonts to program records that fonts can share, looking up replacements in the
// installed collection. PrepareFullEmbedding records exact matches by installed name and gives the
// font reference a glyph map. DecideFont starts from the record already tied to the font's
// descriptor, if there is one, and otherwise builds a new one from the embedded or an installed
// program. An installed program takes the same path in both: open, prepare for PDF, try the CFF
// conversion, hand over to a record. Findings travel as bits in m_nValidationFlags, which
// DecideFont both reads and extends, and as conversion events.
unsigned short const* U16(std::u16string const& s)
{
    return reinterpret_cast<unsigned short const*>(s.c_str());
}

// Null when there is no library instance, so callers must test the result. PrepareFullEmbedding
// then does nothing, while DecideFont treats it like a font without a match.
CInstalledFontCollection* InstalledFonts()
{
    CLibrary* const pLibrary = CLibrary::GetInstance();
    return pLibrary ? pLibrary->GetInstalledFontCollection() : nullptr;
}

// The outcome of opening an installed font.
enum TOpen { eOpened, eNoStream, eNoProgram };

// pProgram holds a program only after eOpened. The two failures are kept apart because DecideFont
// logs them differently; PrepareFullEmbedding skips the font for either.
TOpen OpenInstalled(CInstalledFont const* pInstalled, RUV::IErrorContext* pContext,
                    std::unique_ptr<CFontProgram>& pProgram)
{
    RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> const pStream(pInstalled->GetStream(pContext));
    if (!RUV::IsObjectAddress(pStream.get()) || !pStream->IsValid())
        return eNoStream;
    std::string const name = Narrow(U16(pInstalled->FontName));
    // A reader's error on an installed file ends as "cannot read", not as the reader's.
    pProgram.reset(CFontProgram::Create(pStream.get(), name.c_str(), true));
    return pProgram ? eOpened : eNoProgram;
}

// The OpenType program as a bare CFF program for the font, when that conversion works.
void ConvertOpenType(std::unique_ptr<CFontProgram>& pProgram, CFont* pFont, int nCount, unsigned char const* pUsed)
{
    // A program of another class, or one whose conversion yields null, stays as it is. On success
    // the reset destroys the OpenType program, so raw pointers to it must be taken after this
    // call, as DecideFont does with pProgram.
    auto* const pOpenType = dynamic_cast<CFontProgramOpenType*>(pProgram.get());
    if (!pOpenType)
        return;
    if (CFontProgram* const pConverted = TryConvertInstalledFontToCFForTTF(pOpenType, pFont, nCount, pUsed))
        pProgram.reset(pConverted);
}

char const* const* GlyphNamesOf(CEncoding* pEncoding)
{
    return pEncoding ? pEncoding->GetEncoding() : nullptr;
}

// The bounds are inclusive and the gaps count as not rotated: 7915 is true, 7916 false. The scan
// in DecideFont runs from the lowest bound, 7887, to the highest, 21069, and must be widened
// together with this list.
bool IsJapanRotatedCID(int c)
{
    return (c >= 7887 && c <= 7915) || (c >= 8720 && c <= 9352) || (c >= 12870 && c <= 13318) ||
           (c >= 16469 && c <= 16777) || (c >= 20961 && c <= 21069);
}

// The glyph of a Unicode value in the program's ranges, -1 outside them.
int GlyphOfUnicode(CCodeRanges const& ranges, unsigned u)
{
    // Ranges are keyed by 16-bit values, so anything above U+FFFF is rejected before the cast
    // could fold it onto another character.
    CCodeRange const* const pRange = u <= 0xFFFF ? ranges.Find(static_cast<unsigned short>(u)) : nullptr;
    // The offset into the range is added to its first glyph. With a range starting at U+0020 with
    // value 3, U+0041 gives 3 + 33 = 36. The sum wraps at 16 bits, so a found glyph is never
    // negative and cannot be confused with -1.
    return pRange ? static_cast<int>((pRange->m_nValue + (u - pRange->m_nFirst)) & 0xFFFF) : -1;
}

} // namespace

// Gives a font an installed program only if the match has no penalty at all and, where the font
// has an embedded program, the used glyphs compare equal. A font that fails a test is passed over
// without an event or a font reference being made here.
void CConverter::PrepareFullEmbedding()
{
    CInstalledFontCollection* const pInstalled = InstalledFonts();
    if (!pInstalled)
        return;
    std::vector<CFont*> const fonts = GetInputFonts();
    for (CFont* pFont : fonts) {
        if (!pFont || pFont->IsDescendant() || pFont->GetType() == CFont::eType3)
            continue;
        // Symbolic simple fonts are passed over, symbolic CID fonts are not. The flag can still
        // become true below, after this test, and then steers the glyph map lookup and the font
        // reference.
        bool bSymbolic = pFont->IsSymbolic();
        if (bSymbolic && !pFont->IsCID())
            continue;
        if (!HasBaseFontName(pFont))
            continue;
        int const nStandard = GetStandardFontOf(pFont);
        // Symbol and ZapfDingbats have their own built-in encodings.
        if (nStandard == 8 || nStandard == 13)
            bSymbolic = true;
        int nPenalty = 0;
        // No used codes are passed, since the whole font is to be embedded and not just the
        // characters in use.
        CInstalledFont* const pMatch = pInstalled->GetNearestFont(pFont, nullptr, nPenalty, nullptr, 0);
        if (!pMatch || nPenalty != 0)
            continue;
        CFontProgram* const pEmbedded = GetEmbeddedProgram(pFont);
        int const nCount = pFont->GetCIDCount();
        std::u16string const& name = pMatch->FontName;
        // The key length is in bytes and includes the terminator: a name of five characters gives
        // (5 + 1) * 2 = 12. Lookup and insertion must use the same length.
        unsigned long const nKey = static_cast<unsigned long>((name.size() + 1) * sizeof(char16_t));
        auto* pRecord = static_cast<CFontDescRef*>(m_mapInstalledPrograms.GetEntry(name.c_str(), nKey));
        // One record serves all fonts that match the same installed name, so the file is opened
        // and converted once. The flags set here describe the first font that needed it. The
        // record stays in the map even if that font then fails the glyph comparison.
        if (!pRecord) {
            std::unique_ptr<CFontProgram> pProgram;
            if (OpenInstalled(pMatch, GetErrorContext(), pProgram) != eOpened)
                continue;
            pProgram->OnPrepareInstalledFontForPdf();
            // No used codes here either, because other fonts with other codes may share this
            // program.
            ConvertOpenType(pProgram, pFont, nCount, nullptr);
            auto pNew = std::make_unique<CFontDescRef>();
            pNew->SetInstalledProgram(pProgram.release());
            pNew->m_bRebuild = true;
            pNew->m_bExactProgram = pEmbedded == nullptr;
            pNew->m_bStandardFont =
                !pFont->IsCID() && nStandard >= 0 && (pFont->m_nValidationFlags & c_nNotEmbedded) != 0;
            pNew->m_bWasEmbedded = pEmbedded != nullptr;
            pRecord = pNew.release();
            m_aFontDescRefs.Add(pRecord);
            m_mapInstalledPrograms.AddEntry(name.c_str(), nKey, pRecord);
        }
        // A new record has only been given its program through SetInstalledProgram, so this read
        // relies on that call filling m_pProgram as well.
        CFontProgram* const pProgram = pRecord->m_pProgram;
        // Stays empty when nothing is embedded, which later selects the branch that takes over no
        // glyph map.
        std::vector<std::uint16_t> result;
        if (pEmbedded) {
            int const nE = pEmbedded->OnGetGlyphCount();
            int const nI = pProgram->OnGetGlyphCount();
            std::uint16_t const* const pMapE = pFont->GetToGIDMap();
            std::uint16_t const* pMapI = nullptr;
            // For a CID TrueType font the embedded font's own map is applied to the installed
            // program too, so equal glyph numbers are compared. Other fonts need the map the
            // installed program builds from the glyph names. It is used only if it covers nCount
            // codes, which keeps the reads in the loop inside it. With no map, the code itself is
            // the glyph number.
            if (pFont->IsCID() && pFont->GetType() == CFont::eTrueType) {
                pMapI = pMapE;
            } else {
                char const* const* const pNames = pFont->IsCID() ? nullptr : GlyphNamesOf(pFont->GetEncoding());
                if (pProgram->OnGetCIDToGIDMap(nCount, bSymbolic, pNames) && pProgram->m_nCIDToGIDMap >= nCount)
                    pMapI = pProgram->m_pCIDToGIDMap;
            }
            unsigned char const* const pUsed = pFont->GetCIDSet();
            // 0xFFFF marks a code without a glyph in the installed program.
            result.assign(static_cast<size_t>(std::max(nCount, 0)), 0xFFFF);
            bool bEqual = true;
            for (int c = 0; c < nCount && bEqual; ++c) {
                int const gE = pMapE ? pMapE[c] : c;
                int const gI = pMapI ? pMapI[c] : c;
                // Without a set of used codes, each code whose glyph exists in the embedded
                // program counts as used.
                bool const bUsed = pUsed ? pUsed[c] != 0 : gE < nE;
                // A used code that has no glyph in the embedded program leaves nothing to compare
                // and keeps 0xFFFF. With 200 embedded glyphs, a used code mapped to glyph 250 does
                // not make the fonts unequal.
                if (bUsed && gE >= nE)
                    continue;
                // One used glyph that is missing or different rejects the installed font. Unused
                // codes are not compared but still get their glyph, as long as it exists.
                if (bUsed && (gI >= nI || !AreGlyphsEqual(pEmbedded, gE, pProgram, gI)))
                    bEqual = false;
                else if (gI < nI)
                    result[static_cast<size_t>(c)] = static_cast<std::uint16_t>(gI);
            }
            if (!bEqual)
                continue;
        }
        // The font reference and flags are touched only from here on, after the comparison has
        // passed.
        CFontRef* const pRef = CreateFontRef(pFont);
        pRef->m_pDescRef = pRecord;
        pRef->m_bSymbolic = bSymbolic;
        pFont->m_nValidationFlags |= 0x89;
        SetFullEmbeddingMark(pFont);
        if (!pFont->IsCID() && pProgram->OnGetType() == 2)
            pFont->m_nValidationFlags |= c_nEncoding;
        SetFontDescRef(pFont->GetFontDescriptor(), pRecord);
        if (!result.empty()) {
            pRef->Realloc(pFont, static_cast<int>(result.size()));
            // The reference owns this map through malloc and free, so the old one is freed and the
            // local vector is copied. The record is shared, but this map belongs to one font.
            std::free(pRef->m_pOwnGIDMap);
            pRef->m_pOwnGIDMap = static_cast<std::uint16_t*>(std::malloc(result.size() * sizeof(std::uint16_t)));
            if (!pRef->m_pOwnGIDMap)
                RUV::ThrowMemoryAllocateError();
            std::memcpy(pRef->m_pOwnGIDMap, result.data(), result.size() * sizeof(std::uint16_t));
            pRef->m_pGIDMap = pRef->m_pOwnGIDMap;
        } else {
            char const* const* const pNames = pFont->IsCID() ? nullptr : GlyphNamesOf(pFont->GetEncoding());
            // Only lowers the count: with 256 codes in the reference and 200 in the program, 200
            // remain. A larger or zero program count changes nothing.
            int const nProgramCount = pProgram->OnGetCIDCount(pNames);
            if (nProgramCount > 0 && nProgramCount < pRef->m_nCount)
                pRef->m_nCount = nProgramCount;
        }
        OnConversionEvent(CEvents::eFontEmbedding, CEvents::eFontEmbedded, c_msgEmbedded, "font", U16(name));
    }
}

// Leaves the font reference pointing to a record, or ends in one of the missing font calls. Those
// calls must not return, as the code after them uses the name, match or program just found to be
// absent.
void CConverter::DecideFont(CFont* pFont)
{
    CFontRef* const pRef = CreateFontRef(pFont);
    CEncoding* const pEncoding = pRef->GetEncoding(pFont);
    IToUnicode* const pToUnicode = pRef->GetToUnicode(pFont);
    CFontDescriptor* const pDescriptor = pFont->GetFontDescriptor();
    // A reference, so each change below lands in the font itself.
    std::uint32_t& nFlags = pFont->m_nValidationFlags;
    if (!pFont->IsCID() && pDescriptor) {
        bool const bDescriptorSymbolic = (pDescriptor->GetFlags() & 4) != 0;
        // Raises the encoding problem in one direction only: the font reference is symbolic while
        // its descriptor says it is not.
        if (bDescriptorSymbolic != pRef->m_bSymbolic && !bDescriptorSymbolic)
            nFlags |= c_nEncoding;
    }
    if (pDescriptor) {
        // Problem bits pass on to fonts that share the descriptor, but only to those later in the
        // list. Descendants are left out.
        std::vector<CFont*> const fonts = GetInputFonts();
        auto it = std::find(fonts.begin(), fonts.end(), pFont);
        if (it != fonts.end())
            for (++it; it != fonts.end(); ++it)
                if (*it && !(*it)->IsDescendant() && (*it)->GetFontDescriptor() == pDescriptor)
                    (*it)->m_nValidationFlags |= nFlags & c_nProblems;
    }

    CFontDescRef* pRecord = GetFontDescRef(pDescriptor);
    char szKey[64] = {};
    bool bKey = false;
    // A tailored program was adapted to one particular font, so sharing the descriptor is not
    // enough to reuse it. The key finds the variant for this font; if there is none, pRecord
    // becomes null and a new one is built below. If no key can be made, the descriptor's record is
    // kept.
    if (pRecord && pRecord->m_bTailored) {
        bKey = GetTailoredFontKey(szKey, sizeof szKey, pFont, pDescriptor);
        if (bKey) {
            CFontDescRef* const pCached = m_mapFontDescRefs.GetEntry(szKey);
            pRecord = pCached;
        }
    }
    if (!pRecord) {
        unsigned short const* const szBase = HasBaseFontName(pFont) ? pFont->GetBaseFont() : nullptr;
        if (!szBase) {
            RUV_LOG_ERROR("Unable to convert font that has no name.");
            ThrowMissingNamelessFont(pFont);
        }
        unsigned short const* const szPlain = GetPlainFontName(szBase);
        std::string const plain = Narrow(szPlain);
        bool const bStandardFont = GetStandardFontOf(pFont) >= 0 && !pFont->IsCID();
        // The record's program is the one the glyph and rebuild passes change: fonts of
        // other files that share it must not see those changes.
        CFontProgram* const pEmbedded = GetOwnEmbeddedProgram(pFont);
        std::unique_ptr<CFontProgram> pInstalledProgram;
        CFontProgram* pProgram = pEmbedded;
        // These defaults describe the embedded program, which is used unchanged unless the font is
        // flagged as not embedded.
        bool bExact = true;
        bool bTailored = false;
        int nPenalty = 0;
        if (nFlags & c_nNotEmbedded) {
            CInstalledFontCollection* const pInstalled = InstalledFonts();
            bool const bFull = HasFullEmbeddingMark(pFont);
            if (!m_pSubstituteFonts)
                m_pSubstituteFonts = new CFontCollection();
            // A font marked for full embedding is matched without regard to the codes in use;
            // otherwise the used codes help to choose the match.
            bool const* const pUsed = bFull ? nullptr : reinterpret_cast<bool const*>(pRef->m_pUsed);
            CInstalledFont* const pMatch =
                pInstalled ? pInstalled->GetNearestFont(pFont, m_pSubstituteFonts, nPenalty, pUsed,
                                                        bFull ? 0 : pRef->m_nCount)
                           : nullptr;
            // Bit 1 of the penalty marks a substitute. With neither 4 nor 8 beside it, it needs
            // Unicode values to be checked against: a penalty of 3 gives 3 & 0xD = 1 and is
            // refused without them, while 5 gives 5 and passes.
            if (!pMatch || ((nPenalty & 0xD) == 1 && !(pToUnicode && pToUnicode->HasUnicodes()))) {
                RUV_LOG_ERROR("No installed font found for font {}.", plain);
                ThrowMissingFont(szPlain);
            }
            std::string const installed = Narrow(U16(pMatch->FontName));
            TOpen const open = OpenInstalled(pMatch, GetErrorContext(), pInstalledProgram);
            if (open == eNoStream) {
                RUV_LOG_ERROR("Unable to read installed font {}.", installed);
                ThrowMissingFont(szPlain);
            }
            if (open == eNoProgram) {
                RUV_LOG_ERROR("Unable to read font file of font {}.", installed);
                ThrowMissingFont(szPlain);
            }
            // An instance is made for this font, so it takes over the font's name and counts as
            // tailored, which stores it under the font's own key. It still counts as exact.
            if (pMatch->IsInstance) {
                pInstalledProgram->OnSetBaseFont(szPlain);
                OnConversionEvent(CEvents::eFontSubst, CEvents::eFontSubstitutedMM, c_msgSubstitutedMM, "font",
                                  szPlain);
                bTailored = true;
            } else if (!(nPenalty & 1)) {
                OnConversionEvent(CEvents::eFontEmbedding, CEvents::eFontEmbedded, c_msgEmbedded, "font",
                                  U16(pMatch->FontName));
            } else {
                bExact = false;
                unsigned char const* const pUsedCodes = pRef->m_pUsed;
                // Each used code must stand for exactly one nonzero UTF-16 unit, and if that is
                // meaningful the substitute must have a glyph for it. Code 0 is not checked.
                // Penalties with 4 or 8 skip the test.
                if (pUsedCodes && !(nPenalty & 0xC)) {
                    CCodeRanges ranges;
                    CCodeRanges inverse;
                    pInstalledProgram->OnGetUnicodeRanges(ranges, inverse);
                    unsigned short text[CToUnicode::kMaxUnits];
                    for (int c = 1; c < pRef->m_nCount && c <= 0xFFFF; ++c) {
                        if (!pUsedCodes[c])
                            continue;
                        unsigned long const n = pToUnicode ? pToUnicode->GetUnicodes(static_cast<unsigned short>(c),
                                                                                     text, CToUnicode::kMaxUnits)
                                                           : 0;
                        // The count is tested first, because text holds nothing when there is no
                        // Unicode map. A code standing for two units, such as a ligature written
                        // as "fi", is refused as well.
                        if (n != 1 || text[0] == 0) {
                            pInstalledProgram.reset();
                            RUV_LOG_ERROR("Font {} cannot be substituted, because Unicode of cid {:d} is missing.",
                                          plain, c);
                            ThrowMissingFont(szPlain);
                        }
                        if (IsMeaningfulUnicodeFor(text[0], c) && GlyphOfUnicode(ranges, text[0]) < 0) {
                            pInstalledProgram.reset();
                            RUV_LOG_ERROR("Installed font {} is missing U+{:04X}.", installed, unsigned(text[0]));
                            ThrowMissingFont(szPlain);
                        }
                    }
                }
                // Simple fonts with a TrueType substitute can be adapted to the original's widths
                // and used codes. Glyph names are passed only for a nonsymbolic font. If this does
                // not succeed, the substitute is used as it is.
                if (!pFont->IsCID()) {
                    if (auto* const pTrueType = dynamic_cast<CFontProgramTrueType*>(pInstalledProgram.get())) {
                        unsigned short szSearch[257];
                        GetSearchFontName(szSearch, szBase);
                        char const* const* const pNames = pRef->m_bSymbolic ? nullptr : GlyphNamesOf(pEncoding);
                        if (pTrueType->Taylor(szSearch, pNames, pFont->GetWidths(), pRef->m_nCount,
                                              reinterpret_cast<bool const*>(pRef->m_pUsed)))
                            bTailored = true;
                    }
                }
                nFlags |= 0x81;
                OnConversionEvent(CEvents::eFontSubst, CEvents::eFontSubstituted, c_msgSubstituted, "font", szPlain,
                                  "subst", U16(pMatch->FontName));
                if (nPenalty & 8)
                    OnConversionEvent(CEvents::eVisualDiff, CEvents::eFontNonItalic, c_msgNonItalic, "font", szPlain,
                                      "subst", U16(pMatch->FontName));
            }
            // With Identity ordering the codes carry no character meaning of their own, so the
            // installed program must have the same glyph numbering. For a used code mapped to
            // glyph 36 with Unicode U+0041, the installed ranges must give 36 for U+0041 too. A
            // mismatch is only reported as a visual difference; the program is still used.
            if (pFont->IsCID() && pEncoding && pEncoding->GetOrdering() &&
                std::strcmp(pEncoding->GetOrdering(), "Identity") == 0 && !pFont->GetStateFlags()) {
                CCodeRanges ranges;
                CCodeRanges inverse;
                pInstalledProgram->OnGetUnicodeRanges(ranges, inverse);
                bool bKept = pToUnicode && pToUnicode->HasUnicodes() && !ranges.IsEmpty();
                int const nGlyphs = pInstalledProgram->OnGetGlyphCount();
                std::uint16_t const* const pMap = pFont->GetToGIDMap();
                unsigned char const* const pUsedCodes = pRef->m_pUsed;
                unsigned short text[CToUnicode::kMaxUnits];
                for (int c = 0; bKept && c < pRef->m_nCount && c <= 0xFFFF; ++c) {
                    if (pUsedCodes && !pUsedCodes[c])
                        continue;
                    int const g = pMap ? pMap[c] : c;
                    // Glyph 0 is the missing glyph and says nothing about the numbering.
                    if (g == 0)
                        continue;
                    if (g >= nGlyphs) {
                        bKept = false;
                        break;
                    }
                    unsigned long const n =
                        pToUnicode->GetUnicodes(static_cast<unsigned short>(c), text, CToUnicode::kMaxUnits);
                    bKept = n == 1 && GlyphOfUnicode(ranges, text[0]) == g;
                }
                if (!bKept)
                    OnConversionEvent(CEvents::eVisualDiff, CEvents::eFontRepaired, c_msgRepairedFont, "font",
                                      szPlain);
            }
            // The Unicode checks above ran on the program as opened; preparation and conversion
            // come after them because they may change or replace it.
            pInstalledProgram->OnPrepareInstalledFontForPdf();
            ConvertOpenType(pInstalledProgram, pFont, pRef->m_nCount, pRef->m_pUsed);
            pProgram = pInstalledProgram.get();
        }
        auto pNew = std::make_unique<CFontDescRef>();
        // Must be read before the release below, which empties the pointer.
        bool const bInstalled = pInstalledProgram != nullptr;
        if (bInstalled)
            pNew->SetInstalledProgram(pInstalledProgram.release());
        pNew->m_pProgram = pProgram;
        pNew->m_bRebuild = bInstalled;
        pNew->m_bExactProgram = bExact;
        pNew->m_bStandardFont = bStandardFont;
        pNew->m_bWasEmbedded = pEmbedded != nullptr;
        pNew->m_bTailored = bTailored;
        pNew->m_bStyleSubstitute = (nPenalty & 4) != 0;
        pRecord = pNew.release();
        m_aFontDescRefs.Add(pRecord);
        // The key may already exist from the lookup above; otherwise it is built now. Without a
        // key the record is reachable only through the descriptor.
        if (bTailored && (bKey || GetTailoredFontKey(szKey, sizeof szKey, pFont, pDescriptor)))
            m_mapFontDescRefs.AddEntry(szKey, pRecord);
        SetFontDescRef(pDescriptor, pRecord);
    }

    // Runs for reused records too, because these flags and events belong to the font and not to
    // the record. A font that keeps its embedded program skips the block.
    if (CFontProgram* const pInstalled = pRecord->m_pInstalledProgram) {
        int const nType = pInstalled->OnGetType();
        if ((nType == 1 || nType == 3) && !pFont->IsCID()) {
            auto* const pDiff = dynamic_cast<CDifferenceEncoding*>(pEncoding);
            CEncoding const* const pBase = pDiff ? pDiff->GetBaseEncoding() : nullptr;
            if (pBase && pBase->NameIs("StandardEncoding"))
                nFlags |= c_nEncoding;
        }
        if (pFont->IsCID() && pEncoding && pEncoding->GetOrdering() &&
            std::strcmp(pEncoding->GetOrdering(), "Japan1") == 0 && pRef->m_pUsed) {
            // One rotated code in use is enough, so the event is sent at most once for the font.
            for (int c = 7887; c <= 21069 && c < pRef->m_nCount; ++c) {
                if (IsJapanRotatedCID(c) && pRef->m_pUsed[c]) {
                    OnConversionEvent(CEvents::eVisualDiff, CEvents::eGlyphRotated, c_msgRotated, "font",
                                      pFont->GetBaseFont());
                    break;
                }
            }
        }
        if (!pFont->IsCID() && nType == 2) {
            // Without an embedded program, the installed one decides whether the font is symbolic;
            // otherwise the earlier value stands.
            if (!GetEmbeddedProgram(pFont))
                pRef->m_bSymbolic = (pInstalled->OnGetFlags() & 4) != 0;
            nFlags |= c_nEncoding;
        }
        nFlags |= 0x81;
    }
    pRef->m_pDescRef = pRecord;
}

} // namespace PDF
