// The last passes of the font preparation: fonts sharing a program record reconciled,
// each font's code-to-glyph map settled (CID glyph-map normalisation, OpenType
// conversion, code 0, glyphs for used codes without one, width corrections, the glyphs
// a subset keeps), the descriptor flags and usage of each program record, and the
// Unicode completion of levels u and a.
#include "pdfafont/pdfconvfonts_internal.h"

#include <rudadu/font/pdfencoding.h>
#include <rudadu/fontprog/pdffontprogram.h>
#include <rudadu/fontprog/pdffontprogram_cff.h>
#include <rudadu/fontprog/pdffontprogram_opentype.h>
#include <rudadu/fontfile/cff.h>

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

// PrepareGlyphMap runs the CID glyph-map normalisation on this flag alone, without the tests on
// outline kind and map stream it makes for other fonts.
constexpr std::uint32_t c_nCIDToGIDMapOfType0 = 0x1000;
// CompleteUnicodes sets this on a font that got new ToUnicode entries, unless all codes of that
// font end up marked instead.
constexpr std::uint32_t c_nUnicodeCompleted = 0x800;

// Simple means not CID and not chosen to be written as Type0. With a null record only the font's
// own kind decides.
bool IsSimpleNotType0(CFont* pFont, CFontRef const* pRef)
{
    return !pFont->IsCID() && !(pRef && pRef->m_bToType0);
}

// The CFF font set of a Type1C program or of an OpenType program with CFF outlines.
CFontProgramType1C* CFFOf(CFontProgram* pProgram)
{
    // A null program falls through both casts and gives null. An OpenType program with TrueType
    // outlines also gives null, so callers need no separate check of the outline kind.
    if (auto* const p = dynamic_cast<CFontProgramType1C*>(pProgram))
        return p;
    if (auto* const p = dynamic_cast<CFontProgramOpenType*>(pProgram))
        return p->m_bCFF ? &p->m_cff : nullptr;
    return nullptr;
}

bool IsOpenTypeCFF(CFontProgram* pProgram)
{
    auto* const p = dynamic_cast<CFontProgramOpenType*>(pProgram);
    return p && p->m_bCFF;
}

// Maps come from malloc because TakeGIDMap and TakeProgramMap release them with free. At least one
// entry is allocated, so a count of 0 still yields a usable pointer. 0xFFFF in an entry means the
// code has no glyph.
std::uint16_t* NewGIDMap(int n)
{
    auto* const p =
        static_cast<std::uint16_t*>(std::malloc(sizeof(std::uint16_t) * static_cast<std::size_t>(std::max(n, 1))));
    if (!p)
        RUV::ThrowMemoryAllocateError();
    for (int i = 0; i < std::max(n, 1); ++i)
        p[i] = 0xFFFF;
    return p;
}

// The record becomes the owner of the map. m_pOwnGIDMap is the pointer that gets freed, m_pGIDMap
// the one that is read, and the second may point to another record's map. A null map leaves the
// record as it was, and handing over the map it already owns frees nothing.
void TakeGIDMap(CFontRef* pRef, std::uint16_t* pMap)
{
    if (!pMap)
        return;
    if (pRef->m_pOwnGIDMap != pMap)
        std::free(pRef->m_pOwnGIDMap);
    pRef->m_pOwnGIDMap = pRef->m_pGIDMap = pMap;
}

// The program's last map, taken over (the program no longer frees it).
std::uint16_t* TakeProgramMap(CFontProgram* pProgram, int nCount)
{
    std::uint16_t* const pMap = pProgram->m_pCIDToGIDMap;
    pProgram->m_pCIDToGIDMap = nullptr;
    // For example, a program map of 128 entries for a record of 256 codes is copied into a new
    // table whose codes 128 to 255 stay at 0xFFFF. A null, long enough or uncounted map is
    // returned as it is.
    if (!pMap || pProgram->m_nCIDToGIDMap >= nCount || pProgram->m_nCIDToGIDMap <= 0)
        return pMap;
    // A map shorter than the record's codes is padded so that every code can be read.
    std::uint16_t* const pFull = NewGIDMap(nCount);
    std::memcpy(pFull, pMap, sizeof(std::uint16_t) * static_cast<std::size_t>(pProgram->m_nCIDToGIDMap));
    std::free(pMap);
    return pFull;
}

// Data set on the record wins over the font's own: first its ToUnicode map, then its encoding. The
// result depends on when this is called, since later steps may give the record either one. It can
// be null, which TextOf accepts.
IToUnicode* UnicodeSourceOf(CFontRef* pRef, CFont* pFont)
{
    if (pRef->m_pToUnicode)
        return pRef->m_pToUnicode;
    if (pRef->m_pEncoding)
        return pRef->m_pEncoding;
    return pFont->GetToUnicode();
}

// pBuffer must hold kMaxUnits units. The result is capped at that number, so a caller may read
// every unit below the returned count. A null map or a code outside 0 to 0xFFFF counts as no text.
unsigned long TextOf(IToUnicode const* pMap, int nCode, unsigned short* pBuffer)
{
    if (!pMap || nCode < 0 || nCode > 0xFFFF)
        return 0;
    return std::min<unsigned long>(
        pMap->GetUnicodes(static_cast<unsigned short>(nCode), pBuffer, CToUnicode::kMaxUnits), CToUnicode::kMaxUnits);
}

// One Unicode value of the code, 0 unless the map gives exactly one.
unsigned SingleUnicode(IToUnicode const* pMap, int nCode)
{
    // A ligature code that maps to two letters, or a character stored as a surrogate pair,
    // therefore yields 0 as well.
    unsigned short text[CToUnicode::kMaxUnits];
    return TextOf(pMap, nCode, text) == 1 ? text[0] : 0;
}

// Unusable text is empty or a single unit that stands for no character: zero, the byte order mark,
// the noncharacters FFFE and FFFF, or a lone surrogate. Text of two or more units is accepted
// without a look at its content.
bool IsUnusable(unsigned short const* pText, unsigned long n)
{
    if (n == 0)
        return true;
    if (n > 1)
        return false;
    unsigned const u = pText[0];
    return u == 0 || u == 0xFEFF || u == 0xFFFE || u == 0xFFFF || (u >= 0xD800 && u <= 0xDFFF);
}

// One character outside the private ranges is enough for false, and empty text is false too. A
// single unit is tested against the range of the basic plane only, because the other private
// ranges need a surrogate pair.
bool IsPrivateUseOnly(unsigned short const* pText, unsigned long n)
{
    if (n == 0)
        return false;
    if (n == 1)
        return pText[0] >= 0xE000 && pText[0] <= 0xF8FF;
    // Several units: surrogate pairs read as one code point each.
    for (unsigned long i = 0; i < n; ++i) {
        std::uint32_t c = pText[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && pText[i + 1] >= 0xDC00 && pText[i + 1] <= 0xDFFF) {
            // For example, DB80 DC00 gives 0x10000 + (0x380 << 10) + 0 = 0xF0000, the first code
            // point of the private plane 15. The extra step of i skips the low half of the pair.
            c = 0x10000 + ((c - 0xD800) << 10) + (pText[i + 1] - 0xDC00);
            ++i;
        }
        bool const bPrivate =
            (c >= 0xE000 && c <= 0xF8FF) || (c >= 0xF0000 && c <= 0xFFFFD) || (c >= 0x100000 && c <= 0x10FFFD);
        if (!bPrivate)
            return false;
    }
    return true;
}

// The object number of the descriptor's font file, 0 for none (or a direct one).
int FontFileObject(CFontDescriptor* pDescriptor)
{
    if (!pDescriptor || !Has(*pDescriptor))
        return 0;
    // The first of the three entries that holds a stream decides. SetDescriptorFlags takes equal
    // numbers as the same font file and does no sharing for 0.
    for (char const* szKey : {"FontFile", "FontFile2", "FontFile3"})
        if (CObjectPtr const p = (*pDescriptor)->GetEntry(szKey); Has(p) && p->IsStream())
            return p->GetObjNumber();
    return 0;
}

} // namespace

// ---------------------------------------------------------------------------
// Pass 7: shared program records

void CConverter::ReconcileSharedRecords()
{
    std::vector<CFont*> const fonts = GetInputFonts();
    // Turns a simple font's record back to the font's own data for the Type0 form. Its encoding
    // and ToUnicode map go, so UnicodeSourceOf falls back to the font. A usage table of its own is
    // replaced by the font's CID set together with the count, since later loops index the table up
    // to m_nCount.
    auto toType0 = [](CFont* pFont, CFontRef* pRef) {
        pRef->m_bToType0 = true;
        pRef->SetReencoding(false);
        delete pRef->m_pEncoding;
        pRef->m_pEncoding = nullptr;
        delete pRef->m_pToUnicode;
        pRef->m_pToUnicode = nullptr;
        if (pRef->m_pOwnUsed) {
            std::free(pRef->m_pOwnUsed);
            pRef->m_pOwnUsed = nullptr;
            pRef->m_pUsed = pFont->GetCIDSet();
            pRef->m_nCount = pFont->GetCIDCount();
        }
    };
    for (std::size_t i = 0; i < fonts.size(); ++i) {
        CFont* const pFont = fonts[i];
        if (!pFont || pFont->IsDescendant() || pFont->GetType() == CFont::eType3)
            continue;
        // Only a font with a problem flag and a descriptor opens a comparison. Its partner needs
        // no more than a record that points to the same program record.
        if (!(pFont->m_nValidationFlags & c_nProblems) || !pFont->GetFontDescriptor())
            continue;
        CFontRef* const pRef = GetFontRef(pFont);
        if (!pRef || !pRef->m_pDescRef)
            continue;
        for (std::size_t k = i + 1; k < fonts.size(); ++k) {
            CFont* const pOther = fonts[k];
            if (!pOther || pOther->IsDescendant())
                continue;
            CFontRef* const pOtherRef = GetFontRef(pOther);
            if (!pOtherRef || pOtherRef->m_pDescRef != pRef->m_pDescRef)
                continue;
            // Later steps rely on this mark: NormaliseCIDGlyphMap then handles all fonts of the
            // program record together, and PrepareGlyphMap does not convert a shared OpenType
            // program.
            pRef->m_pDescRef->m_bShared = true;
            // Tested anew for each pair, because an earlier pair may have turned pFont into a
            // Type0 font. With a simple font A followed by simple B and CID font C, the pair A and
            // B changes nothing, while A and C turns A into Type0.
            bool const bSimple = IsSimpleNotType0(pFont, pRef);
            bool const bOtherSimple = IsSimpleNotType0(pOther, pOtherRef);
            if (bSimple && !bOtherSimple)
                toType0(pFont, pRef);
            else if (bOtherSimple && !bSimple)
                toType0(pOther, pOtherRef);
        }
    }
}

// ---------------------------------------------------------------------------
// Pass 8: glyph maps and programs

void CConverter::PrepareGlyphMaps()
{
    for (CFont* pFont : GetInputFonts()) {
        if (!pFont || pFont->IsDescendant())
            continue;
        // PrepareGlyphMap uses the record and its program record without a check, so fonts that
        // lack either are held back here.
        CFontRef* const pRef = GetFontRef(pFont);
        if (pRef && pRef->m_pDescRef)
            PrepareGlyphMap(pFont);
    }
}

// Moves the code-to-glyph map into the program. It collects the CID of each glyph in inverse,
// copies glyphs that two used CIDs share, gives unclaimed glyphs spare CIDs and writes the result
// as the CFF charset. It returns false when the map cannot be expressed that way. The caller must
// make sure that the program is not null.
bool CConverter::NormaliseCIDGlyphMap(CFont* pFont, CFontRef* pRef)
{
    CFontDescRef* const pDesc = pRef->m_pDescRef;
    CFontProgram* const pProgram = pDesc->m_pProgram;
    std::vector<std::pair<CFont*, CFontRef*>> group;
    if (pDesc->m_bShared) {
        for (CFont* pOther : GetInputFonts()) {
            if (!pOther || pOther->IsDescendant())
                continue;
            CFontRef* const pOtherRef = GetFontRef(pOther);
            if (!pOtherRef || pOtherRef->m_pDescRef != pDesc)
                continue;
            // One program has one charset for all its fonts, so a single simple font on the record
            // stops the normalisation for the whole group.
            if (!pOther->IsCID())
                return false;
            group.emplace_back(pOther, pOtherRef);
        }
    } else {
        group.emplace_back(pFont, pRef);
    }
    int const nGlyphs = pProgram->OnGetGlyphCount();
    if (nGlyphs <= 0)
        return false;
    // Indexed by glyph, with the CID as value; 0xFFFF marks a glyph no CID has claimed yet.
    std::vector<std::uint16_t> inverse(static_cast<std::size_t>(nGlyphs), 0xFFFF);
    // A record without a usage table counts every code as used, so none of its CIDs gives up a
    // glyph to another.
    auto usedBy = [](CFontRef const* p, int c) { return !p->m_pUsed || (c < p->m_nCount && p->m_pUsed[c]); };
    for (auto const& member : group) {
        CFont* const pMember = member.first;
        CFontRef* const pMemberRef = member.second;
        // The cap keeps c at 0xFFFE or below, so a CID can never be mistaken for the mark of an
        // unclaimed glyph.
        int const nCount = std::min(pMemberRef->m_nCount, 0xFFFF);
        // The record's map, else the font's own CIDToGIDMap (within its CID count).
        std::uint16_t const* const pOwnMap = pMember->GetToGIDMap();
        int const nOwnMap = pOwnMap ? pMember->GetCIDCount() : 0;
        // With neither map the CID is the glyph number itself. A CID past the end of the font's
        // own map has no glyph.
        auto glyphOf = [&](int c) -> int {
            if (pMemberRef->m_pGIDMap)
                return pMemberRef->m_pGIDMap[c];
            if (pOwnMap)
                return c < nOwnMap ? pOwnMap[c] : 0xFFFF;
            return c;
        };
        for (int c = 0; c < nCount; ++c) {
            int const g = glyphOf(c);
            if (g == 0xFFFF)
                continue;
            // Compared with the current size and not with nGlyphs, because inverse grows when
            // copied glyphs are added below.
            if (g >= static_cast<int>(inverse.size()))
                return false;
            std::uint16_t& entry = inverse[static_cast<std::size_t>(g)];
            if (entry == 0xFFFF) {
                entry = static_cast<std::uint16_t>(c);
                continue;
            }
            // Another font of the group maps the same CID to the same glyph, which is no conflict.
            if (entry == c)
                continue;
            // Suppose CIDs 5 and 9 of a font both show glyph 3, which CID 5 has claimed. If both
            // are used, 9 gets a copy, say glyph 120, so inverse[120] becomes 9 and the map entry
            // of 9 becomes 120. If only 9 is used, it takes over glyph 3. Otherwise 5 keeps it.
            bool const bNewUsed = usedBy(pMemberRef, c);
            bool const bOldUsed = usedBy(pMemberRef, entry);
            if (bNewUsed && bOldUsed) {
                int const nCopy = pProgram->OnDuplicateGlyph(g, c, nullptr);
                if (nCopy <= 0) {
                    IToUnicode const* const pSource = UnicodeSourceOf(pMemberRef, pMember);
                    RUV_LOG_INFO("Collision in of font CIDToGIDMap {} of gid {:d}: {:d} U+{:04x} vs {:d} U+{:04x}",
                                 Narrow(pMember->GetBaseFont()), g, c, SingleUnicode(pSource, c), int(entry),
                                 SingleUnicode(pSource, entry));
                    return false;
                }
                if (nCopy >= static_cast<int>(inverse.size()))
                    inverse.resize(static_cast<std::size_t>(nCopy) + 1, 0xFFFF);
                inverse[static_cast<std::size_t>(nCopy)] = static_cast<std::uint16_t>(c);
                // The map may belong to another record or to the font, so it is copied before the
                // change. glyphOf still reads the old map during the copy; TakeGIDMap must
                // therefore follow the loop.
                if (!pMemberRef->m_pGIDMap || pMemberRef->m_pGIDMap != pMemberRef->m_pOwnGIDMap) {
                    std::uint16_t* const pOwn = NewGIDMap(pMemberRef->m_nCount);
                    for (int k = 0; k < pMemberRef->m_nCount; ++k)
                        pOwn[k] = static_cast<std::uint16_t>(glyphOf(k));
                    TakeGIDMap(pMemberRef, pOwn);
                }
                pMemberRef->m_pGIDMap[c] = static_cast<std::uint16_t>(nCopy);
            } else if (bNewUsed) {
                entry = static_cast<std::uint16_t>(c);
            }
        }
    }
    // Free glyphs get CIDs no font of the group uses.
    auto anyUses = [&group](int c) {
        for (auto& member : group)
            if (c < member.second->m_nCount && member.second->m_pUsed && member.second->m_pUsed[c])
                return true;
        return false;
    };
    // Decided before the unclaimed glyphs get their CIDs. Only glyphs that a CID really selects
    // count, so a font whose map is the identity wherever it is set keeps its charset.
    bool bIdentity = true;
    for (std::size_t g = 0; g < inverse.size(); ++g)
        if (inverse[g] != 0xFFFF && inverse[g] != g)
            bIdentity = false;
    // Glyph 0 is CID 0 in every CID-keyed program; the other free glyphs take CIDs that
    // no font of the group uses and no glyph holds already (CID 1 for the first one
    // could be a used CID's, and two glyphs would share it).
    if (inverse[0] == 0xFFFF)
        inverse[0] = 0;
    std::vector<bool> taken(0x10000, false);
    for (std::uint16_t c : inverse)
        if (c != 0xFFFF)
            taken[c] = true;
    int nNext = 1;
    for (std::size_t g = 1; g < inverse.size(); ++g) {
        if (inverse[g] != 0xFFFF)
            continue;
        // With inverse holding 0, 5, unclaimed, 1, unclaimed and no other CID in use, glyph 2 gets
        // CID 2 because 1 is taken, and glyph 4 gets CID 3. nNext only moves upwards, so no two
        // glyphs receive the same CID, and 0xFFFF is never given out.
        while (nNext < 0xFFFF && (taken[static_cast<std::size_t>(nNext)] || anyUses(nNext)))
            ++nNext;
        if (nNext >= 0xFFFF)
            return false;
        inverse[g] = static_cast<std::uint16_t>(nNext);
        taken[static_cast<std::size_t>(nNext++)] = true;
    }
    // The group shares one map, so it must reach the end of its longest record.
    int nMax = 0;
    for (auto& member : group)
        nMax = std::max(nMax, member.second->m_nCount);
    if (!bIdentity) {
        CFontProgramType1C* const pCFF = CFFOf(pProgram);
        // The conversion has to come before the charset is written: in a name-keyed CFF font the
        // charset holds string numbers, and only in a CID-keyed one does it hold CIDs.
        if (!pCFF || !pCFF->m_pCFF || !pCFF->m_pCFF->ConvertToCID(nullptr))
            return false;
        CFF::CDictionary* const pDict = pCFF->Font();
        if (!pDict || !pDict->m_pCharset)
            return false;
        int const nCFFGlyphs = pDict->GetGlyphCount();
        int nMaxCID = 0;
        for (int g = 0; g < nCFFGlyphs && g < static_cast<int>(inverse.size()); ++g) {
            pDict->m_pCharset[g] = inverse[static_cast<std::size_t>(g)];
            nMaxCID = std::max<int>(nMaxCID, inverse[static_cast<std::size_t>(g)]);
        }
        // The count is one above the highest CID in the charset, and a larger existing count is
        // kept. A highest CID of 700 needs at least 701.
        pDict->m_nCIDCount = std::max<int>(pDict->m_nCIDCount, nMaxCID + 1);
        pDesc->m_bRebuild = true;
    }
    std::uint16_t* const pMap = NewGIDMap(nMax);
    if (bIdentity) {
        for (int c = 0; c < nMax; ++c)
            pMap[c] = static_cast<std::uint16_t>(c);
    } else {
        // Turns the glyph-to-CID table round again. If glyph 3 holds CID 9, entry 9 becomes 3.
        // CIDs held by no glyph stay at 0xFFFF, and those at or above nMax are skipped because no
        // record can ask for them.
        for (std::size_t g = 0; g < inverse.size(); ++g)
            if (inverse[g] < nMax)
                pMap[inverse[g]] = static_cast<std::uint16_t>(g);
    }
    // The first font's record owns the map; the others read it.
    TakeGIDMap(group.front().second, pMap);
    // These records end up with a null own pointer, so only the first record frees the map. It
    // must live as long as the others read from it.
    for (std::size_t i = 1; i < group.size(); ++i) {
        CFontRef* const pOther = group[i].second;
        std::free(pOther->m_pOwnGIDMap);
        pOther->m_pOwnGIDMap = nullptr;
        pOther->m_pGIDMap = pMap;
    }
    return true;
}

// The steps build on each other and must keep their order: the program is settled first, then the
// map into it, then repairs to the map, widths and the kept glyphs. nFlags refers to the font's
// stored flags, so a flag set in one step switches on a later one. The font's record and program
// record must exist.
void CConverter::PrepareGlyphMap(CFont* pFont)
{
    CFontRef* const pRef = GetFontRef(pFont);
    CFontDescRef* const pDesc = pRef->m_pDescRef;
    std::uint32_t& nFlags = pFont->m_nValidationFlags;
    int const nPart = m_compliance.GetPDFAPart();
    bool const bCID = pFont->IsCID();

    // 1. CID glyph-map normalisation.
    if ((nFlags & (c_nWrongKind | c_nCIDToGIDMapOfType0)) && pDesc->m_pProgram) {
        // Without the flag, only a CID font with CFF outlines qualifies, and only if it is of the
        // TrueType kind or its descendant has a CIDToGIDMap stream. A name such as Identity in
        // that entry is not a stream.
        bool bRun = (nFlags & c_nCIDToGIDMapOfType0) != 0;
        if (!bRun && bCID && CFFOf(pDesc->m_pProgram)) {
            bool bMapStream = false;
            if (auto* const pType0 = dynamic_cast<CType0Font*>(pFont))
                if (CCIDFont* const pDescendant = pType0->GetDescendant())
                    bMapStream = Has(*pDescendant) && (*pDescendant)->GetEntry("CIDToGIDMap")->IsStream();
            bRun = pFont->GetType() == CFont::eTrueType || bMapStream;
        }
        if (bRun) {
            // The outcome is kept on the program record, 1 for done and 2 for not possible. Fonts
            // that share the program thus run the normalisation once, while each of them still
            // reports a failure.
            if (pDesc->m_nCIDState == 0)
                pDesc->m_nCIDState = NormaliseCIDGlyphMap(pFont, pRef) ? 1 : 2;
            if (pDesc->m_nCIDState == 2)
                OnConversionEvent(CEvents::eVisualDiff, CEvents::eUnspecified, c_msgRemovedCIDToGIDMap, "font",
                                  pFont->GetBaseFont());
        }
    }

    // 2. OpenType conversion.
    if ((nFlags & c_nWrongKind) && dynamic_cast<CFontProgramOpenType*>(pDesc->m_pProgram)) {
        auto* const pOpenType = static_cast<CFontProgramOpenType*>(pDesc->m_pProgram);
        bool const bCFF = IsOpenTypeCFF(pOpenType);
        int const nFontKind = pFont->GetType();
        // Both pointers must change together, since the map step below reads the installed program
        // and the steps after it read m_pProgram.
        auto replace = [pDesc](CFontProgram* pNew) {
            pDesc->SetInstalledProgram(pNew);
            pDesc->m_pProgram = pNew;
        };
        // A bare CFF program chooses glyphs by its charset and cannot carry a separate
        // CIDToGIDMap. A font of the TrueType kind is therefore converted only after a successful
        // normalisation, and only if the result really is a Type1C program.
        if (bCID && bCFF && !pDesc->m_bShared &&
            ((nFontKind == CFont::eTrueType && pDesc->m_nCIDState == 1) || nFontKind == CFont::eCIDType0)) {
            std::unique_ptr<CFontProgram> pNew(pOpenType->ConvertToCFForTTF());
            if (pNew && (nFontKind != CFont::eTrueType || dynamic_cast<CFontProgramType1C*>(pNew.get()))) {
                replace(pNew.release());
                if (nFontKind == CFont::eTrueType)
                    pDesc->m_bRebuild = true;
            }
        } else if (!bCID && nPart == 1 && !bCFF && !pDesc->m_bShared) {
            // The new program replaces the OpenType one only if it picks the same glyph for each
            // used code. One differing code is enough to keep the old program, and the unique_ptr
            // then discards the new one.
            std::unique_ptr<CFontProgram> pNew(pOpenType->ConvertToCFForTTF());
            if (pNew) {
                CEncoding const* const pEncoding = pRef->m_pEncoding ? pRef->m_pEncoding : pFont->GetEncoding();
                char const* const* const pNames = pEncoding ? pEncoding->GetEncoding() : nullptr;
                int const nCount = pRef->m_nCount;
                // Each call leaves its result in the m_pCIDToGIDMap of its own program, and the
                // loop below compares those two tables.
                bool bSame = pNew->OnGetCIDToGIDMap(nCount, pRef->m_bSymbolic, pNames) &&
                             pOpenType->OnGetCIDToGIDMap(nCount, pRef->m_bSymbolic, pNames);
                for (int c = 0; bSame && c < nCount; ++c)
                    if ((!pRef->m_pUsed || pRef->m_pUsed[c]) && pNew->m_pCIDToGIDMap[c] != pOpenType->m_pCIDToGIDMap[c])
                        bSame = false;
                if (bSame)
                    replace(pNew.release());
            }
        }
    }

    // Read only now, because the conversion above may have replaced the program.
    CFontProgram* const pProgram = pDesc->m_pProgram;
    // 3. The code-to-glyph map.
    if (!((nFlags & (c_nNoGlyph | c_nWidths)) || (pRef->m_pUsed && pProgram)))
        return;
    CEncoding* const pEncoding = pRef->m_pEncoding ? pRef->m_pEncoding : pFont->GetEncoding();
    IToUnicode* const pSource = UnicodeSourceOf(pRef, pFont);
    // All later steps read the encoding without a check, so a font without one ends here with its
    // map unset.
    if (!pEncoding)
        return;
    bool const bEmbedded = GetEmbeddedProgram(pFont) != nullptr;
    int const nCount = pRef->m_nCount;
    // The map comes from the first source that delivers one: the installed program, for a simple
    // font the record's program, the font's own CIDToGIDMap, and for a CID font at last the
    // identity. Each stage runs only while m_pGIDMap is still null, so a normalised map is never
    // replaced.
    if (pDesc->m_pInstalledProgram && !pRef->m_pGIDMap) {
        CFontProgram* const pInstalled = pDesc->m_pInstalledProgram;
        if (!bCID) {
            if (!(pInstalled->OnGetType() == 2 && !pRef->m_bSymbolic) &&
                pInstalled->OnGetCIDToGIDMap(nCount, pRef->m_bSymbolic, pEncoding->GetEncoding()))
                TakeGIDMap(pRef, TakeProgramMap(pInstalled, nCount));
        } else {
            char const* const szOrdering = pEncoding->GetOrdering();
            // CIDs of the Identity ordering name no characters, so no Unicode lookup is possible
            // from the encoding. As the program is the exact one, the font's own glyph numbers
            // hold for it and are copied. Codes past the font's CID count stay without a glyph.
            if (szOrdering && std::strcmp(szOrdering, "Identity") == 0 && !bEmbedded && pDesc->m_bExactProgram &&
                pFont->GetToGIDMap()) {
                std::uint16_t* const pMap = NewGIDMap(nCount);
                std::memcpy(pMap, pFont->GetToGIDMap(),
                            sizeof(std::uint16_t) * static_cast<std::size_t>(std::min(nCount, pFont->GetCIDCount())));
                TakeGIDMap(pRef, pMap);
            } else {
                // An embedded font is looked up through its best Unicode source, one that is not
                // embedded through its encoding. Without Unicode values the map stays null for the
                // stages below.
                IToUnicode* const pUnicodes = bEmbedded ? pSource : static_cast<IToUnicode*>(pEncoding);
                if (pUnicodes && pUnicodes->HasUnicodes() && nCount > 0) {
                    std::vector<wchar_t> unicodes(static_cast<std::size_t>(nCount), 0);
                    if (pUnicodes->GetCIDToUnicodeMap(unicodes.data(), nCount))
                        if (std::uint16_t* const pMap = pInstalled->OnGetCIDToGIDMap(nCount, unicodes.data())) {
                            // If the program still holds the returned map, it must let go of it,
                            // or the map would have two owners and be freed twice.
                            if (pInstalled->m_pCIDToGIDMap == pMap)
                                pInstalled->m_pCIDToGIDMap = nullptr;
                            TakeGIDMap(pRef, pMap);
                        }
                }
            }
        }
    }
    if (!bCID && !pRef->m_pGIDMap && pProgram &&
        pProgram->OnGetCIDToGIDMap(nCount, pRef->m_bSymbolic, pEncoding->GetEncoding()))
        TakeGIDMap(pRef, TakeProgramMap(pProgram, nCount));
    if (!pRef->m_pGIDMap) {
        if (std::uint16_t const* const pOwn = pFont->GetToGIDMap()) {
            std::uint16_t* const pMap = NewGIDMap(nCount);
            std::memcpy(pMap, pOwn,
                        sizeof(std::uint16_t) * static_cast<std::size_t>(std::min(nCount, pFont->GetCIDCount())));
            TakeGIDMap(pRef, pMap);
        } else if (bCID && pProgram) {
            // For a program of 300 glyphs, CIDs 0 to 299 select the glyph of the same number, and
            // all higher ones stay at 0xFFFF.
            std::uint16_t* const pMap = NewGIDMap(nCount);
            int const n = std::min(nCount, pProgram->OnGetGlyphCount());
            for (int c = 0; c < n; ++c)
                pMap[c] = static_cast<std::uint16_t>(c);
            TakeGIDMap(pRef, pMap);
        }
    }

    bool const bType0Form = bCID || pRef->m_bToType0;
    CFontProgram* const pEmbedded = GetEmbeddedProgram(pFont);
    bool const bLevelU = m_compliance.GetConformanceLevel() == CCompliance::eLevelU ||
                         m_compliance.GetConformanceLevel() == CCompliance::eLevelA;
    // Asked anew on each call, because OnDuplicateGlyph can add glyphs to the program while the
    // loops run.
    auto glyphCount = [pProgram] { return pProgram ? pProgram->OnGetGlyphCount() : 0; };
    // Gives a code that takes over the text of another the same advance width. A Type0 font gets a
    // width entry in its descendant; a simple font's table is written in place, with both codes
    // checked against its 256 entries.
    auto copyWidth = [pFont](int nTo, int nFrom) {
        if (auto* const pType0 = dynamic_cast<CType0Font*>(pFont)) {
            if (CCIDFont* const pDescendant = pType0->GetDescendant())
                if (nTo >= 0 && nTo <= 0xFFFF)
                    pDescendant->AddW0(static_cast<std::uint16_t>(nTo), static_cast<std::uint16_t>(nTo),
                                       pFont->GetW0(nFrom));
        } else if (double const* const pWidths = pFont->GetWidths()) {
            // A simple font's widths are its own table of 256.
            if (nTo >= 0 && nTo < 256 && nFrom >= 0 && nFrom < 256)
                const_cast<double*>(pWidths)[nTo] = pWidths[nFrom];
        }
    };
    auto isUsed = [pRef](int c) { return c >= 0 && c < pRef->m_nCount && pRef->m_pUsed && pRef->m_pUsed[c]; };
    auto isMapped = [pRef](int c) { return pRef->m_pGIDMap && c < pRef->m_nCount && pRef->m_pGIDMap[c] != 0xFFFF; };
    // SetReencoding(true) comes first so that the table is there to be written. Entries below 0
    // take a code out of the normal mapping, and later loops skip them. The form -2 - c keeps the
    // code: 5 becomes -7, and -2 - (-7) is 5 again, while -1 keeps nothing.
    auto setEntry = [pRef](int c, int nEntry) {
        pRef->SetReencoding(true);
        if (c >= 0 && c < pRef->m_nCount)
            pRef->m_pReencoding[c] = nEntry;
    };

    // 4. Code 0 where PDF/A-2 and 3 forbid .notdef.
    if (bType0Form && nPart >= 2 && pRef->m_nCount > 0) {
        bool const bMeaningful = IsMeaningfulCode(pSource, 0);
        int nGlyph = pRef->m_pGIDMap ? pRef->m_pGIDMap[0] : 0;
        // A code without a glyph has 0xFFFF here, which is also past the glyph count, so glyph 0
        // is the one tested for an outline.
        if (!pEmbedded || nGlyph >= pEmbedded->OnGetGlyphCount())
            nGlyph = 0;
        bool const bOutline = pEmbedded && !pRef->m_bRename && pEmbedded->OnHasGlyphOutline(nGlyph);
        // Code 0 without meaningful text is marked and not moved. The value -2 is the form -2 - c
        // for c = 0 and is used when its glyph paints something; -1 is for a glyph that leaves no
        // ink.
        if (!bMeaningful) {
            setEntry(0, bOutline ? -2 : -1);
        } else if (isUsed(0) && (pEncoding->IsIdentity() || pRef->m_bToType0)) {
            int const nLimit = pEncoding->GetCodeLength() == 2 ? 65535 : 256;
            int nFree = -1;
            for (int c = 1; c < nLimit && c <= pRef->m_nCount; ++c) {
                // The new place for code 0 must be unused, have no glyph and carry no meaningful
                // text, so that the move cannot change what another code shows or says.
                if (isUsed(c) || isMapped(c))
                    continue;
                unsigned short text[CToUnicode::kMaxUnits];
                unsigned long const n = TextOf(pSource, c, text);
                if (n == 0 || (n == 1 && !IsMeaningfulUnicodeFor(text[0], c))) {
                    nFree = c;
                    break;
                }
            }
            if (nFree > 0) {
                int nNewGlyph = pRef->m_pGIDMap ? pRef->m_pGIDMap[0] : 0;
                bool bMove = true;
                // Glyph 0 is .notdef itself, so the moved code needs a copy under another number.
                // A code 0 that already shows a different glyph just takes that glyph along. If
                // the copy fails, code 0 stays where it is.
                if (nNewGlyph == 0 && pProgram) {
                    nNewGlyph = pProgram->OnDuplicateGlyph(0, nFree, nullptr);
                    bMove = nNewGlyph > 0;
                }
                if (bMove) {
                    pRef->SetReencoding(pFont, 0, nFree);
                    pDesc->m_bRebuild = true;
                    if (!pRef->m_pGIDMap)
                        TakeGIDMap(pRef, NewGIDMap(pRef->m_nCount));
                    pRef->m_pGIDMap[nFree] = static_cast<std::uint16_t>(nNewGlyph);
                    copyWidth(nFree, 0);
                    // Setting the width flag here makes step 6 run for this font even if its
                    // widths had been in order.
                    nFlags |= c_nWidths | c_nWriteToUnicode;
                }
            }
        }
    }

    // 5. Used codes without a glyph.
    if (nFlags & c_nNoGlyph) {
        int const nProgramKind = pProgram ? pProgram->OnGetType() : 0;
        if (bType0Form && pProgram) {
            // Starts at 1 because code 0 is dealt with in step 4.
            for (int c = 1; c < pRef->m_nCount; ++c) {
                if (!isUsed(c) || !pRef->m_pGIDMap)
                    continue;
                int const g = pRef->m_pGIDMap[c];
                // An entry of 0xFFFF fails the first test and counts as missing. Glyph 0 is
                // accepted for PDF/A-1, but for parts 2 and 3 the code gets a copy of it with a
                // number of its own.
                if (g < glyphCount() && !(g == 0 && nPart >= 2))
                    continue;
                int const nNew = pProgram->OnDuplicateGlyph(0, c, nullptr);
                if (nNew > 0)
                    pRef->m_pGIDMap[c] = static_cast<std::uint16_t>(nNew);
                pDesc->m_bRebuild = true;
                if (nPart == 1)
                    pDesc->m_bCIDSet = true;
                nFlags |= c_nWidths;
            }
        } else if (!bType0Form && (!pProgram || pRef->m_bRename)) {
            // There is no program to add a glyph to, or it will not be used as it is, so a code
            // without name and meaningful text can only be marked and dropped from the used codes.
            for (int c = 0; c < pRef->m_nCount && c < 256; ++c) {
                if (!isUsed(c))
                    continue;
                char const* const szName = pEncoding->Decode(c);
                bool const bMissing = !szName || !*szName || (nPart >= 2 && std::strcmp(szName, ".notdef") == 0);
                if (bMissing && !IsMeaningfulCode(pSource, c)) {
                    setEntry(c, -1);
                    pRef->m_pUsed[c] = 0;
                }
            }
        } else if (!bType0Form && (nProgramKind == 1 || nProgramKind == 3)) {
            CEncoding const* const pBase = [pEncoding]() -> CEncoding const* {
                auto const* pDiff = dynamic_cast<CDifferenceEncoding const*>(pEncoding);
                return pDiff ? pDiff->GetBaseEncoding() : pEncoding;
            }();
            bool const bMacRoman = pBase && pBase->NameIs("MacRomanEncoding");
            // Stays null until the first code without a glyph name turns up. A font whose used
            // codes all have names thus keeps its encoding.
            std::unique_ptr<CDifferenceEncoding> pDifferences;
            struct SText {
                int nCode = 0;
                unsigned long n = 0;
                unsigned short text[CToUnicode::kMaxUnits] = {};
            };
            std::vector<SText> texts;
            int nNotdefGlyph = -1;
            bool bChanged = false;
            for (int c = 0; c < pRef->m_nCount && c < 256; ++c) {
                if (!isUsed(c))
                    continue;
                char const* const szName = pEncoding->Decode(c);
                bool const bFailing =
                    !szName || !*szName || (nPart >= 2 && std::strcmp(szName, ".notdef") == 0);
                if (!bFailing) {
                    if (pDifferences)
                        pDifferences->AddCode(static_cast<unsigned char>(c), szName);
                    continue;
                }
                if (!pDifferences) {
                    pDifferences =
                        std::make_unique<CDifferenceEncoding>(bMacRoman ? "MacRomanEncoding" : "WinAnsiEncoding");
                    // The new encoding must also hold the good names already passed. If code 40 is
                    // the first to fail, the names of the used codes below 40 are added here, and
                    // later ones as the loop reaches them.
                    for (int k = 0; k < c; ++k)
                        if (isUsed(k) && pEncoding->Decode(k) && *pEncoding->Decode(k))
                            pDifferences->AddCode(static_cast<unsigned char>(k), pEncoding->Decode(k));
                }
                bChanged = true;
                pDesc->m_bRebuild = true;
                nFlags |= c_nWidths;
                // PDF/A-1 allows the name .notdef, so the code is just given that name. The later
                // parts go on to a copy of glyph 0 under the ordinary name notdef, without the
                // dot.
                if (nPart == 1) {
                    pDifferences->AddCode(static_cast<unsigned char>(c), ".notdef");
                    continue;
                }
                int nCode = c;
                // Code 0 moves to the first code that is neither used nor mapped. If there is
                // none, nCode stays 0 and the name is given to code 0 itself.
                if (c == 0) {
                    for (int k = 1; k < 256; ++k)
                        if (!isUsed(k) && !isMapped(k)) {
                            pRef->SetReencoding(pFont, 0, k);
                            copyWidth(k, 0);
                            nCode = k;
                            break;
                        }
                }
                pDifferences->AddCode(static_cast<unsigned char>(nCode), "notdef");
                // The texts go into the ToUnicode map of the new encoding, once it is set.
                SText entry;
                entry.nCode = nCode;
                entry.n = TextOf(pSource, c, entry.text);
                // Levels u and a need a Unicode value for every code, so a space stands in for
                // missing or meaningless text. At other levels such a code gets no entry.
                if (entry.n == 0 || !IsMeaningfulCode(pSource, c)) {
                    entry.n = bLevelU ? 1 : 0;
                    entry.text[0] = 0x20;
                }
                if (entry.n > 0)
                    texts.push_back(entry);
                if (nNotdefGlyph < 0)
                    nNotdefGlyph = pProgram->OnDuplicateGlyph(0, nCode, "notdef");
                if (pRef->m_pGIDMap && nCode < pRef->m_nCount) {
                    // A code without a glyph tries for a copy of its own and falls back to the
                    // shared one. A code that had an entry is pointed at the shared copy. The max
                    // turns a failed copy, which may be negative, into glyph 0.
                    if (pRef->m_pGIDMap[nCode] == 0xFFFF) {
                        int const nOwn = pProgram->OnDuplicateGlyph(0, nCode, "notdef");
                        pRef->m_pGIDMap[nCode] =
                            static_cast<std::uint16_t>(nOwn > 0 ? nOwn : std::max(nNotdefGlyph, 0));
                    } else {
                        pRef->m_pGIDMap[nCode] = static_cast<std::uint16_t>(std::max(nNotdefGlyph, 0));
                    }
                }
            }
            if (bChanged && pDifferences) {
                // The encoding has to be finished before the record takes it over, and the
                // ToUnicode map is made only after that, as it belongs to the new encoding.
                pDifferences->Finish();
                pRef->SetEncoding(pDifferences.release(), pFont);
                if (CToUnicode* const pMap = texts.empty() ? nullptr : pRef->CreateToUnicode(pFont)) {
                    bool bSet = false;
                    // SetUnicode stands left of the || on purpose: with bSet first, the call would
                    // be skipped for all texts after the first success.
                    for (SText const& entry : texts)
                        bSet = pMap->SetUnicode(entry.nCode, entry.text, entry.n) || bSet;
                    if (bSet) {
                        pMap->Invert();
                        nFlags |= c_nWriteToUnicode;
                    }
                }
            }
        } else if (!bType0Form && nProgramKind == 2 && !pRef->m_bSymbolic) {
            bool const bFull = HasFullEmbeddingMark(pFont);
            for (int c = 0; c < pRef->m_nCount && c < 256; ++c) {
                if (!isUsed(c))
                    continue;
                char const* const szName = pEncoding->Decode(c);
                bool const bMissing = !szName || !*szName || (nPart >= 2 && std::strcmp(szName, ".notdef") == 0);
                if (!bMissing)
                    continue;
                int g = pRef->m_pGIDMap ? pRef->m_pGIDMap[c] : c;
                if (g == 0xFFFF)
                    g = 0;
                // Only a code with meaningful text is worth a glyph of its own, and not in a font
                // marked for full embedding. The others are marked, as -2 - c if their glyph has
                // an outline and as -1 if not.
                bool const bKept = IsMeaningfulCode(pSource, c) && !bFull;
                if (!bKept) {
                    setEntry(c, pEmbedded && pEmbedded->OnHasGlyphOutline(g) ? -2 - c : -1);
                    continue;
                }
                // A single such code changes the whole font to the Type0 form, where a code
                // reaches its glyph without a glyph name. The loop further down for fonts that
                // stay simple is then skipped.
                pRef->m_bToType0 = true;
                nFlags |= c_nWidths;
                if (!pRef->m_pGIDMap)
                    continue;
                // PDF/A-1 accepts a used code that shows .notdef, so glyph 0 itself will do and no
                // copy is made.
                if (nPart == 1) {
                    pRef->m_pGIDMap[c] = 0;
                    continue;
                }
                int nCode = c;
                if (c == 0) {
                    for (int k = 1; k < pRef->m_nCount; ++k)
                        if (!isUsed(k) && pRef->m_pGIDMap[k] == 0xFFFF) {
                            pRef->SetReencoding(pFont, 0, k);
                            copyWidth(k, 0);
                            nCode = k;
                            break;
                        }
                }
                int const nNew = pProgram->OnDuplicateGlyph(0, nCode, nullptr);
                if (nNew > 0)
                    pRef->m_pGIDMap[nCode] = static_cast<std::uint16_t>(nNew);
                pDesc->m_bRebuild = true;
            }
            // Here the codes do have names, but the program has no glyph for them. Each gets a
            // copy of glyph 0 under its own name. Codes marked in the loop above have a negative
            // entry and are passed over.
            if (!pRef->m_bToType0 && pRef->m_pGIDMap) {
                for (int c = 0; c < pRef->m_nCount && c < 256; ++c) {
                    if (!isUsed(c) || (pRef->m_bReencode && pRef->m_pReencoding[c] < 0))
                        continue;
                    if (pRef->m_pGIDMap[c] != 0xFFFF && !(pRef->m_pGIDMap[c] == 0 && nPart >= 2))
                        continue;
                    int const nNew = pProgram->OnDuplicateGlyph(0, c, pEncoding->Decode(c));
                    if (nNew > 0)
                        pRef->m_pGIDMap[c] = static_cast<std::uint16_t>(nNew);
                    pDesc->m_bRebuild = true;
                    nFlags |= c_nWidths;
                }
            }
        } else if (!bType0Form && nProgramKind == 2 && pRef->m_pGIDMap) {
            // This branch is for symbolic fonts, where the glyph comes from the code and not from
            // a name, so the map is what shows a missing glyph.
            bool const bOutline0 = pEmbedded && pEmbedded->OnHasGlyphOutline(0);
            for (int c = 0; c < pRef->m_nCount && c < 256; ++c) {
                if (!isUsed(c))
                    continue;
                if (pRef->m_pGIDMap[c] != 0xFFFF && !(pRef->m_pGIDMap[c] == 0 && nPart >= 2))
                    continue;
                unsigned short text[CToUnicode::kMaxUnits];
                unsigned long const n = TextOf(pSource, c, text);
                bool const bNone = n == 0 || (n == 1 && !IsMeaningfulUnicodeFor(text[0], c));
                if (bNone) {
                    setEntry(c, bOutline0 ? -2 - c : -1);
                    // A marked code whose glyph has no outline paints nothing and is dropped from
                    // the used codes. With an outline it stays used, so its glyph is still kept in
                    // the subset.
                    if (!bOutline0)
                        pRef->m_pUsed[c] = 0;
                    continue;
                }
                // Other codes keep their number and just get a copy of glyph 0. Code 0 has to move
                // to an unused code without a glyph as well, and is marked with -1 if there is
                // none.
                if (c != 0) {
                    int const nNew = pProgram->OnDuplicateGlyph(0, c, nullptr);
                    if (nNew > 0)
                        pRef->m_pGIDMap[c] = static_cast<std::uint16_t>(nNew);
                    pDesc->m_bRebuild = true;
                    nFlags |= c_nWidths;
                    continue;
                }
                int nFree = -1;
                for (int k = 1; k < 256 && k < pRef->m_nCount; ++k)
                    if (pRef->m_pGIDMap[k] == 0xFFFF && !isUsed(k)) {
                        nFree = k;
                        break;
                    }
                if (nFree < 0) {
                    setEntry(0, -1);
                    continue;
                }
                int const nNew = pProgram->OnDuplicateGlyph(0, nFree, nullptr);
                if (nNew > 0)
                    pRef->m_pGIDMap[nFree] = static_cast<std::uint16_t>(nNew);
                pRef->SetReencoding(pFont, 0, nFree);
                copyWidth(nFree, 0);
                if (bLevelU && !IsMeaningfulCode(pSource, 0))
                    if (CToUnicode* const pMap = pRef->CreateToUnicode(pFont)) {
                        unsigned short const space = 0x20;
                        if (pMap->SetUnicode(nFree, &space, 1))
                            pMap->Invert();
                    }
                nFlags |= c_nWidths | c_nWriteToUnicode;
                pDesc->m_bRebuild = true;
            }
        }
    }

    // 6. Width corrections against the program.
    if ((nFlags & c_nWidths) && pProgram && !pEncoding->IsVertical()) {
        // The comparison needs the glyph of each code, so a missing map cannot be passed over here
        // and the font is reported as corrupt.
        if (!pRef->m_pGIDMap) {
            RUV_LOG_ERROR("File contains corrupt fonts.");
            ThrowCorruptFont(pFont);
        }
        double const* const pWidths = pProgram->OnGetWidths();
        int const nGlyphs = pProgram->OnGetGlyphCount();
        for (int k = 0; k < pRef->m_nCount && pWidths; ++k) {
            // k is the code as it stands in the page content and c the code it is changed to. The
            // font's width is read at k, the glyph and the correction belong to c. Marked codes
            // are negative and drop out.
            int const c = pRef->m_bReencode && pRef->m_pReencoding ? pRef->m_pReencoding[k] : k;
            if (c < 0 || c >= pRef->m_nCount || !isUsed(c))
                continue;
            int g = pRef->m_pGIDMap[c];
            if (g == 0xFFFF)
                g = 0;
            if (g >= nGlyphs)
                continue;
            // Both widths are rounded to whole units first, so 500 and 500.4 count as equal. A
            // font width of 500 against a program width of 556 adds 56 to the correction of the
            // code. The table is allocated at the first difference, so a null table means that no
            // width differs.
            int const nFontWidth = static_cast<int>(pFont->GetW0(k) + 0.5);
            int const nProgramWidth = static_cast<int>(pWidths[g] + 0.5);
            if (nFontWidth == nProgramWidth)
                continue;
            if (!pRef->m_pWidthDelta) {
                pRef->m_pWidthDelta = static_cast<std::int32_t*>(
                    std::calloc(static_cast<std::size_t>(pRef->m_nCount), sizeof(std::int32_t)));
                if (!pRef->m_pWidthDelta)
                    RUV::ThrowMemoryAllocateError();
            }
            pRef->m_pWidthDelta[c] += nProgramWidth - nFontWidth;
        }
    }

    // 7. The Symbolic flag of a rebuilt TrueType program follows the record.
    if (pDesc->m_bRebuild && !pDesc->m_pInstalledProgram && !bCID && pProgram && pProgram->OnGetType() == 2)
        if (auto* const pTrueType = dynamic_cast<CFontProgramTrueType*>(pProgram))
            if (((pTrueType->OnGetFlags() & 4) != 0) != pRef->m_bSymbolic)
                pTrueType->SetSymbolic(pRef->m_bSymbolic);

    // 8. The sets PDF/A-1 writes.
    if (nPart == 1 && pProgram) {
        // The Type0 form lists its glyphs by CID, a simple font with a Type 1 or CFF program by
        // name. A simple TrueType font gets neither.
        if (bType0Form || pRef->m_bToType0)
            pDesc->m_bCIDSet = true;
        else if (pProgram->OnGetType() == 1 || pProgram->OnGetType() == 3)
            pDesc->m_bCharSet = true;
    }

    // 9. The glyphs a subset keeps.
    if (pRef->m_pUsed && pProgram) {
        unsigned char* const pSet = pProgram->GetGIDSet();
        if (!pSet || !pRef->m_pGIDMap) {
            RUV_LOG_ERROR("File contains corrupt fonts.");
            ThrowCorruptFont(pFont);
        }
        // With the full embedding mark, the glyph of every mapped code is kept and not just those
        // of the used codes.
        bool const bAll = HasFullEmbeddingMark(pFont);
        // Both limits matter: a glyph number must exist in the program and must fit the set. The
        // same bound filters out codes without a glyph, whose entry is 0xFFFF.
        int const nGlyphs = std::min(pProgram->OnGetGlyphCount(), pProgram->m_nGIDSet);
        for (int c = 0; c < pRef->m_nCount; ++c) {
            if (!bAll && !pRef->m_pUsed[c])
                continue;
            int const g = pRef->m_pGIDMap[c];
            if (g < nGlyphs)
                pSet[g] = 1;
        }
    }
}

// ---------------------------------------------------------------------------
// Pass 9: descriptor flags and usage

void CConverter::SetDescriptorFlags()
{
    std::vector<CFont*> const fonts = GetInputFonts();
    for (CFont* pFont : fonts) {
        if (!pFont || pFont->IsDescendant())
            continue;
        CFontRef* const pRef = GetFontRef(pFont);
        CFontDescriptor* const pDescriptor = pFont->GetFontDescriptor();
        // The usage is a set of bits: 1 for CID and Type0 fonts, 4 for symbolic and 2 for
        // nonsymbolic simple fonts. They are combined with OR, so a program record used in several
        // ways keeps all of them. nWanted of -1 leaves the descriptor's flags alone.
        int nUsage = 1;
        int nWanted = -1;
        if (pRef) {
            if (!pRef->m_pDescRef && !pDescriptor)
                continue;
            if (!pFont->IsCID() && !pRef->m_bToType0) {
                nUsage = pRef->m_bSymbolic ? 4 : 2;
                // Clears Symbolic (4) and Nonsymbolic (32) together and sets exactly one of them
                // again, as a descriptor must not have both. Flags of 38, which hold both, become
                // 6 for a symbolic font and 34 for a nonsymbolic one.
                if (pDescriptor)
                    nWanted = (pDescriptor->GetFlags() & ~0x24) | (pRef->m_bSymbolic ? 4 : 32);
            }
        } else {
            if (!pDescriptor)
                continue;
            if (!pFont->IsCID()) {
                bool const bSymbolic = pFont->IsSymbolic();
                nUsage = bSymbolic ? 4 : 2;
                nWanted = (pDescriptor->GetFlags() & ~0x24) | (bSymbolic ? 4 : 32);
            }
        }
        CFontDescRef* pDesc = pRef ? pRef->m_pDescRef : GetFontDescRef(pDescriptor);
        if (nWanted >= 0 && pDescriptor && nWanted != pDescriptor->GetFlags()) {
            // A descriptor that has no record yet gets one only when its flags must change. The
            // new record goes to m_aFontDescRefs, is tied to the descriptor, and the font's record
            // is linked to it.
            if (!pDesc) {
                pDesc = GetFontDescRef(pDescriptor);
                if (!pDesc) {
                    auto pNew = std::make_unique<CFontDescRef>();
                    pNew->m_pProgram = pFont->GetFontProgram();
                    pNew->m_bWasEmbedded = pFont->GetFontFile() != nullptr;
                    pNew->m_bExactProgram = true;
                    pDesc = pNew.release();
                    m_aFontDescRefs.Add(pDesc);
                    SetFontDescRef(pDescriptor, pDesc);
                }
                if (pRef && !pRef->m_pDescRef)
                    pRef->m_pDescRef = pDesc;
            }
            // The wanted flags are only noted on the record here; this pass does not touch the
            // descriptor itself.
            pDesc->m_nFlags = nWanted;
        }
        if (pDesc)
            pDesc->m_nUsage |= nUsage;
        // Fonts on the same font file share the usage.
        if (int const nFile = FontFileObject(pDescriptor)) {
            // Two descriptors can name the same font file and still have separate records, so the
            // usage is passed on to each record found that way. A font without an indirect font
            // file has number 0 and skips this.
            for (CFont* pOther : fonts) {
                if (!pOther || pOther->IsDescendant() || pOther == pFont)
                    continue;
                if (FontFileObject(pOther->GetFontDescriptor()) != nFile)
                    continue;
                if (CFontRef* const pOtherRef = GetFontRef(pOther); pOtherRef && pOtherRef->m_pDescRef)
                    pOtherRef->m_pDescRef->m_nUsage |= nUsage;
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Pass 10: Unicode completion (levels u and a)

void CConverter::CompleteUnicodes()
{
    bool const bLevelA = m_compliance.GetConformanceLevel() == CCompliance::eLevelA;
    for (CFont* pFont : GetInputFonts()) {
        if (!pFont || pFont->IsDescendant())
            continue;
        // Creates a record where needed, since the marks and new ToUnicode entries below are
        // stored on it.
        CFontRef* const pRef = CreateFontRef(pFont);
        IToUnicode* const pCurrent = UnicodeSourceOf(pRef, pFont);
        // The guesser is made on first need: for an Identity CID font it hashes every
        // glyph of an installed program (65,000 of Noto Sans CJK), which a font whose
        // used codes all have Unicode values never reads.
        auto fallback = [pRef, pFont, pCurrent]() -> IToUnicode* {
            // m_bGuessed is set even if no guesser comes back, so a failed attempt is not repeated
            // for each code. In that case the current source is used again.
            if (!pRef->m_pGuesser && !pRef->m_bGuessed) {
                pRef->m_pGuesser = CToUnicodeGuesser::Create(pFont, true, true, false, false);
                pRef->m_bGuessed = true;
            }
            return pRef->m_pGuesser ? static_cast<IToUnicode*>(pRef->m_pGuesser) : pCurrent;
        };
        // Marks every code of the font. Entry 5 becomes -7, while entries that are already
        // negative stay as they are, so a second run would change nothing.
        auto markAll = [pRef] {
            pRef->SetReencoding(true);
            pRef->m_bMarkedCodes = true;
            for (int k = 0; k < pRef->m_nCount; ++k)
                if (pRef->m_pReencoding[k] >= 0)
                    pRef->m_pReencoding[k] = -2 - pRef->m_pReencoding[k];
        };
        // At level a, a font flagged for its ToUnicode map with no Unicode values to be had is
        // marked as a whole, and no values are made up for it. The cheap tests come first, so the
        // guesser is not built for other fonts here.
        if ((pFont->m_nValidationFlags & c_nToUnicode) && bLevelA && (!fallback() || !fallback()->HasUnicodes())) {
            markAll();
            continue;
        }
        if (!pRef->m_pUsed)
            continue;
        CValidator::CFontProps const* const pProps = m_mapFontProps.GetEntry(pFont);
        bool const bCID = pFont->IsCID();
        bool bCreated = false;
        bool bUnmarkedLeft = false;
        bool bMarked = false;
        for (int k = 0; k < pRef->m_nCount; ++k) {
            int const c = pRef->m_bReencode && pRef->m_pReencoding ? pRef->m_pReencoding[k] : k;
            if (c < 0 || c >= pRef->m_nCount || !pRef->m_pUsed[c])
                continue;
            unsigned short text[CToUnicode::kMaxUnits];
            // The record's map is looked up for each code, because CreateToUnicode below may have
            // added it during an earlier turn of this loop.
            unsigned long n = TextOf(pRef->m_pToUnicode ? pRef->m_pToUnicode : pCurrent, c, text);
            if (IsUnusable(text, n)) {
                n = TextOf(fallback(), c, text);
                // A map that lacks the code leaves it to the glyph's name, as a reader would.
                if (IsUnusable(text, n))
                    n = convfonts::GlyphNameText(pFont, c, text, CToUnicode::kMaxUnits);
                if (IsUnusable(text, n)) {
                    // Last resort, after the map, the guesser and the glyph name: a private use
                    // value. Code 65 of a simple font gives U+F041. For a CID font the remainder
                    // keeps the value between U+E000 and U+F8FE, so code 6400 gives U+E001, the
                    // same as code 1.
                    text[0] = static_cast<unsigned short>(bCID ? 0xE000 + (k % 6399) : 0xF000 + k);
                    n = 1;
                }
                if (CToUnicode* const pMap = pRef->CreateToUnicode(pFont))
                    if (pMap->SetUnicode(c, text, n)) {
                        pMap->Invert();
                        bCreated = true;
                    }
            }
            // Codes the validator has recorded are checked only if it marked them. Without its
            // data, or for a code past the end of its table, the check is made in any case.
            bool const bCheck =
                !pProps || k >= static_cast<int>(pProps->m_used.size()) || pProps->IsMarked(k);
            // Text of private use characters alone is not accepted at level a. The code is marked
            // as -2 - c and is no longer counted as used. This also catches the values made up
            // above, which remain in place at level u.
            if (bLevelA && bCheck && IsPrivateUseOnly(text, n)) {
                pRef->SetReencoding(true);
                pRef->m_pReencoding[k] = -2 - c;
                pRef->m_pUsed[c] = 0;
                bMarked = true;
            } else {
                bUnmarkedLeft = true;
            }
        }
        // If every used code ended up marked, the remaining codes are marked too, so the font is
        // treated as a whole. As soon as one used code stays unmarked, the marks remain on single
        // codes and the font is flagged if its map was extended.
        if (!bUnmarkedLeft && bMarked)
            markAll();
        else if (bCreated)
            pFont->m_nValidationFlags |= c_nUnicodeCompleted;
    }
}

} // namespace PDF
