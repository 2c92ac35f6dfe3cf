// Level premises: what the input offers for the tagging demand of level a and the
// Unicode demand of levels u and a, and the automatic level changes they allow.
#include <rudadu/pdfaconv/pdfpdfalevel.h>

#include <rudadu/pdfacopy/pdfdoccopier.h>

#include <rudadu/font/pdfencoding.h>
#include <rudadu/font/pdffont.h>
#include <rudadu/fontprog/pdffontprogram.h>
#include <rudadu/font/pdfinstalledfonts.h>
#include <rudadu/syntax/pdflibrary.h>
#include <rudadu/tables/pdftables.h>

#include "pdfafont/pdfconvfonts_internal.h"

#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvstream.h>

#include <cstring>
#include <memory>
#include <string>

namespace PDF {

namespace {

constexpr TPDFErrorCode c_errLevel = 0x83410542u;
// At most this many UTF-16 units of one code are looked at.
constexpr unsigned long c_nMaxUnits = 32;
// The validation flags of a font (CFont::m_nValidationFlags) the premises read.
constexpr std::uint32_t c_nFlagCodeZeroShown = 0x40000000u;
constexpr std::uint32_t c_nFlagShownOutsideText = 0x20000000u;
constexpr std::uint32_t c_nFlagUnknownKind = 0x200u;

RUV::CBasicString<unsigned short> Text(char const* sz)
{
    return RUV::CBasicString<unsigned short>(RUV::CStringAdapter<char, unsigned short>(sz).data());
}

// The text before, the font's base font name and the text after.
RUV::CBasicString<unsigned short> FontMessage(char const* szBefore, CFont* pFont, char const* szAfter)
{
    char szName[256];
    szName[0] = 0;
    pFont->GetFontNameUTF8(szName, sizeof szName);
    std::string text(szBefore);
    text += szName;
    text += szAfter;
    return Text(text.c_str());
}

// The font's base font name, then which glyph lacks its text: the glyph name and code of
// a simple font, the CID of a composite one. A name is shown in printable ASCII (others
// as '?') and cut at 64 bytes, whatever the file holds.
std::string MissingGlyphFont(CFont* pFont, char const* const* pNames, int nCode)
{
    char szName[256];
    szName[0] = 0;
    pFont->GetFontNameUTF8(szName, sizeof szName);
    std::string text(szName);
    if (pFont->IsCID()) {
        text += " (CID " + std::to_string(nCode) + ")";
        return text;
    }
    char const* const szGlyph = pNames && nCode >= 0 && nCode <= 255 ? pNames[nCode] : nullptr;
    text += " (";
    if (szGlyph && *szGlyph && std::strcmp(szGlyph, ".notdef") != 0) {
        text += "glyph ";
        std::size_t n = 0;
        for (char const* p = szGlyph; *p && n < 64; ++p, ++n)
            text += *p > 0x20 && *p < 0x7F ? *p : '?';
        if (szGlyph[n])
            text += "...";
        text += ", ";
    }
    text += "code " + std::to_string(nCode) + ")";
    return text;
}

// The glyph the program draws for the code, through the font's code-to-glyph map; glyph
// 0 when the mapped value lies beyond the program's glyphs.
int GlyphOf(CFont* pFont, CFontProgram* pProgram, int nCode)
{
    std::uint16_t const* const pMap = pFont->GetToGIDMap();
    int nGlyph = pMap ? pMap[nCode] : nCode;
    int const nGlyphs = pProgram->OnGetGlyphCount();
    if (nGlyph >= nGlyphs)
        nGlyph = 0;
    return nGlyph;
}

// Whether the code draws a real glyph: one other than glyph 0, within the program, with
// an outline.
bool HasOutline(CFont* pFont, CFontProgram* pProgram, int nCode)
{
    int const nGlyph = GlyphOf(pFont, pProgram, nCode);
    return nGlyph > 0 && nGlyph < pProgram->OnGetGlyphCount() && pProgram->OnHasGlyphOutline(nGlyph);
}

// Whether the glyph code 0 draws (glyph 0 included) has an outline.
bool CodeZeroHasOutline(CFont* pFont, CFontProgram* pProgram)
{
    int const nGlyph = GlyphOf(pFont, pProgram, 0);
    return nGlyph >= 0 && nGlyph < pProgram->OnGetGlyphCount() && pProgram->OnHasGlyphOutline(nGlyph);
}

// Whether the code has a glyph name that says something: a simple font's encoding name
// other than empty or ".notdef", a CID other than 0.
bool HasRealGlyphName(CFont* pFont, char const* const* pNames, int nCode)
{
    if (pFont->IsCID())
        return nCode != 0;
    if (!pNames || nCode < 0 || nCode > 255)
        return false;
    char const* const szName = pNames[nCode];
    // A name that only numbers its glyph (a21 of a dvips bitmap font) says no more of it
    // than its code does.
    return szName && *szName && std::strcmp(szName, ".notdef") != 0 && !IsCodeName(szName);
}

bool IsPrivateUse(unsigned int u) noexcept
{
    return (u >= 0xE000 && u <= 0xF8FF) || (u >= 0xF0000 && u <= 0xFFFFD) || (u >= 0x100000 && u <= 0x10FFFD);
}

bool HasPrivateUse(unsigned short const* pUnits, unsigned long n)
{
    for (unsigned long i = 0; i < n; ++i) {
        unsigned int u = pUnits[i];
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < n && pUnits[i + 1] >= 0xDC00 && pUnits[i + 1] <= 0xDFFF) {
            u = 0x10000 + ((u - 0xD800) << 10) + (pUnits[i + 1] - 0xDC00);
            ++i;
        }
        if (IsPrivateUse(u))
            return true;
    }
    return false;
}

// The compliance of the part at the level (1 b, 2 u, 3 a).
TPDFCompliance WithLevel(TPDFCompliance compliance, int nPart, int nLevel)
{
    if (nPart == 1)
        return nLevel == CCompliance::eLevelA ? ePDFA1a : ePDFA1b;
    return static_cast<TPDFCompliance>((compliance & ~0xFu) | static_cast<unsigned>(nLevel));
}

// The Flags of the font's descriptor (a Type 0 font's through its descendant).
int DescriptorFlags(CFont* pFont)
{
    CObjectPtr pDict = *pFont;
    if (!RUV::IsObjectAddress(pDict.get()))
        return 0;
    CObjectPtr pDescriptor = pDict->GetEntry("FontDescriptor");
    if (!RUV::IsObjectAddress(pDescriptor.get()))
        pDescriptor = pDict->GetEntry("DescendantFonts")->GetAt(0)->GetEntry("FontDescriptor");
    CObjectPtr const pFlags = pDescriptor->GetEntry("Flags");
    return pFlags->IsInteger() ? static_cast<int>(pFlags->GetIntegerValue()) : 0;
}

} // namespace

void CPdfALevelPremise::Raise(std::int32_t n, RUV::CBasicString<unsigned short> const& message)
{
    if (n > m_iState)
        m_iState = n;
    m_strMessage = message;
}

bool IsLikelySymbolsOnly(std::optional<bool>& cache, CFont* pFont)
{
    if (cache.has_value())
        return *cache;
    bool bSymbols = false;
    if (!pFont) {
        cache = false;
        return false;
    }
    if (CFontProgram* const pProgram = convfonts::GetEmbeddedProgram(pFont)) {
        bSymbols = (pProgram->OnGetFlags() & 4u) != 0;
    } else {
        bool bDecided = false;
        CLibrary* const pLibrary = CLibrary::GetInstance();
        CInstalledFontCollection* const pInstalled = pLibrary ? pLibrary->GetInstalledFontCollection() : nullptr;
        if (pInstalled) {
            int nFlags = 0;
            CInstalledFont* const pMatch = pInstalled->GetNearestFont(pFont, nullptr, nFlags, nullptr, 0);
            if (pMatch && nFlags == 0) {
                RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> const pStream(pMatch->GetStream(nullptr));
                if (RUV::IsObjectAddress(pStream.get()) && pStream->IsValid()) {
                    std::string const name = convfonts::Narrow(reinterpret_cast<unsigned short const*>(
                        pMatch->FontName.c_str()));
                    std::unique_ptr<CFontProgram> const pProgram(
                        CFontProgram::Create(pStream.get(), name.c_str(), true));
                    if (pProgram) {
                        bSymbols = (pProgram->OnGetFlags() & 4u) != 0;
                        bDecided = true;
                    }
                }
            }
        }
        if (!bDecided) {
            if (pFont->GetFontDescriptor())
                bSymbols = (DescriptorFlags(pFont) & 4) != 0;
            else
                bSymbols = pFont->IsSymbolic();
        }
    }
    cache = bSymbols;
    return bSymbols;
}

void CConverter::GetPdfALevelPremises(int nPart, int nStructure, CPdfALevelPremise& tagging,
                                      CPdfALevelPremise& unicode)
{
    tagging = CPdfALevelPremise();
    unicode = CPdfALevelPremise();
    if ((nStructure & 0x4) == 0 && !IsStructureUsable(nStructure))
        tagging.Raise(CPdfALevelPremise::eNotMet, Text("Input file contains no tagging information."));
    else if ((nStructure & 0x3) != 0)
        tagging.Raise(CPdfALevelPremise::eNotMet, Text("Input file does not conform to Tagged PDF conventions."));

    for (CFont* const pFont : GetInputFonts()) {
        if (!pFont || pFont->IsDescendant())
            continue;
        unsigned char const* const pUsed = pFont->GetCIDSet();
        if (!pUsed)
            continue;
        int const nCount = pFont->GetCIDCount();
        bool const bCID = pFont->IsCID();
        CEncoding* const pEncoding = bCID ? nullptr : pFont->GetEncoding();
        char const* const* const pNames = pEncoding ? pEncoding->GetEncoding() : nullptr;
        std::uint32_t const nFlags = pFont->m_nValidationFlags;
        CValidator::CFontProps const* const pProps = m_mapFontProps.GetEntry(pFont);
        CFontProgram* const pProgram = convfonts::GetEmbeddedProgram(pFont);
        std::optional<bool> symbols;

        int nFirst = 1;
        if (nPart == 1 || (!bCID && HasRealGlyphName(pFont, pNames, 0)))
            nFirst = 0;
        else if (pProgram && (nFlags & c_nFlagCodeZeroShown) != 0 && CodeZeroHasOutline(pFont, pProgram))
            nFirst = 0;

        CFontRef* const pRef = CreateFontRef(pFont);
        // The guesser answers with the font's own map wherever that has values, so it is
        // made only for a code the own map leaves out: making it can compare every glyph
        // of an installed font (tens of thousands for a CJK font).
        IToUnicode* const pOwn = pRef ? pFont->GetToUnicode() : nullptr;
        IToUnicode* pMap = pRef ? nullptr : pFont->GetToUnicode();
        bool bGuessed = pRef == nullptr;

        for (int nCode = nFirst; nCode < nCount; ++nCode) {
            if (!pUsed[nCode])
                continue;
            unsigned short units[c_nMaxUnits];
            unsigned long n = 0;
            if (nCode <= 0xFFFF) {
                if (pOwn && !bGuessed)
                    n = pOwn->GetUnicodes(static_cast<unsigned short>(nCode), units, c_nMaxUnits);
                if (n == 0 && !bGuessed) {
                    pMap = pRef->GuessToUnicode(pFont);
                    bGuessed = true;
                }
                if (n == 0 && pMap)
                    n = pMap->GetUnicodes(static_cast<unsigned short>(nCode), units, c_nMaxUnits);
            }
            if (n > c_nMaxUnits)
                n = c_nMaxUnits;
            auto missing = [&units](unsigned long nUnits) {
                if (nUnits != 1)
                    return nUnits == 0;
                unsigned const u = units[0];
                return u == 0 || u > 0xFFFD || u == 0xFEFF || (u >= 0xD800 && u <= 0xDFFF);
            };
            // As the conversion completes the map: a code its maps leave out takes the
            // text of its glyph name.
            if (missing(n) && nCode <= 0xFFFF)
                n = convfonts::GlyphNameText(pFont, nCode, units, c_nMaxUnits);
            bool const bMissing = missing(n);
            if (bMissing) {
                bool const bMatters = !IsLikelySymbolsOnly(symbols, pFont) && HasRealGlyphName(pFont, pNames, nCode);
                // The message names the glyph with the font, so that a refusal says which
                // character is missing.
                std::string const font = MissingGlyphFont(pFont, pNames, nCode);
                RUV::CBasicString<unsigned short> const message =
                    Text(("Incomplete ToUnicode information for font " + font + ".").c_str());
                if (bMatters) {
                    bool const bNoGlyph = pProgram && !HasOutline(pFont, pProgram, nCode);
                    if (!bNoGlyph) {
                        unicode.Raise(CPdfALevelPremise::eNotMet, message);
                        return;
                    }
                }
                unicode.Raise(CPdfALevelPremise::eReservations, message);
                // The converter gives such codes private-use values.
                units[0] = static_cast<unsigned short>(bCID ? 0xE000 + nCode % 6399 : 0xF000 + (nCode & 0xFFF));
                n = 1;
            }

            if (tagging.m_iState == CPdfALevelPremise::eNotMet)
                continue;
            if (pProps && pProps->m_used.size() <= static_cast<std::uint64_t>(nCount) &&
                static_cast<std::uint64_t>(nCode) < pProps->m_used.size() && pProps->m_used[nCode] == 0)
                continue;
            if (!HasPrivateUse(units, n))
                continue;
            std::int32_t nSeverity = CPdfALevelPremise::eNotMet;
            if ((nFlags & c_nFlagUnknownKind) == 0) {
                if ((nFlags & c_nFlagShownOutsideText) == 0 && IsLikelySymbolsOnly(symbols, pFont))
                    nSeverity = CPdfALevelPremise::eReservations;
                else
                    nSeverity = HasRealGlyphName(pFont, pNames, nCode) ? CPdfALevelPremise::eNotMet
                                                                        : CPdfALevelPremise::eReservations;
            }
            if (nSeverity > tagging.m_iState)
                tagging.Raise(nSeverity,
                              FontMessage("Missing ActualText entries for text using Unicode PUA of font ", pFont, "."));
        }
    }
}

RUV::CError* CConverter::VerifyPdfALevelPremises(CPdfALevelPremise const& tagging,
                                                 CPdfALevelPremise const& unicode) const
{
    if (!m_compliance.IsPDFA())
        return nullptr;
    int const nLevel = m_compliance.GetConformanceLevel();
    if (nLevel == CCompliance::eLevelA && tagging.m_iState == CPdfALevelPremise::eNotMet)
        return new RUV::CError(c_errLevel, "msg", tagging.m_strMessage);
    if ((nLevel == CCompliance::eLevelA || nLevel == CCompliance::eLevelU) &&
        unicode.m_iState == CPdfALevelPremise::eNotMet)
        return new RUV::CError(c_errLevel, "msg", unicode.m_strMessage);
    return nullptr;
}

void CConverter::AutoLevelDowngrade(CPdfALevelPremise const& tagging, CPdfALevelPremise const& unicode)
{
    if (!m_compliance.IsPDFA())
        return;
    int const nPart = m_compliance.GetPDFAPart();
    int nLevel = m_compliance.GetConformanceLevel();
    bool const bTagging = tagging.m_iState == CPdfALevelPremise::eNotMet;
    bool const bUnicode = unicode.m_iState == CPdfALevelPremise::eNotMet;
    if (nPart == 1) {
        if (nLevel == CCompliance::eLevelA && (bTagging || bUnicode))
            m_compliance = ePDFA1b;
        return;
    }
    if (nPart != 2 && nPart != 3)
        return;
    if (nLevel == CCompliance::eLevelA && bTagging)
        nLevel = CCompliance::eLevelU;
    if (nLevel > CCompliance::eLevelB && bUnicode)
        nLevel = CCompliance::eLevelB;
    m_compliance = WithLevel(m_compliance.GetCompliance(), nPart, nLevel);
}

TPDFCompliance CConverter::AutoLevelUpgrade(TPDFCompliance compliance, CPdfALevelPremise const& tagging,
                                            CPdfALevelPremise const& unicode)
{
    CCompliance const value(compliance);
    if (!value.IsPDFA())
        return compliance;
    int const nPart = value.GetPDFAPart();
    int nLevel = value.GetConformanceLevel();
    bool const bTagging = tagging.m_iState == CPdfALevelPremise::eMet;
    bool const bUnicode = unicode.m_iState == CPdfALevelPremise::eMet;
    if (nPart == 1) {
        if (nLevel == CCompliance::eLevelB && bTagging && bUnicode)
            return ePDFA1a;
        return compliance;
    }
    if (nPart != 2 && nPart != 3)
        return compliance;
    if (nLevel == CCompliance::eLevelB && bUnicode)
        nLevel = CCompliance::eLevelU;
    if (nLevel == CCompliance::eLevelU && bTagging)
        nLevel = CCompliance::eLevelA;
    return WithLevel(compliance, nPart, nLevel);
}

void CConverter::AutoLevelUpgrade(CPdfALevelPremise const& tagging, CPdfALevelPremise const& unicode)
{
    m_compliance = AutoLevelUpgrade(m_compliance.GetCompliance(), tagging, unicode);
}

} // namespace PDF
