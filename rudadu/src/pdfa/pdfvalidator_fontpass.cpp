// The font pass after the walk: each font the document made, once its use in content is
// known: embedding of visibly used fonts, the encoding, the ToUnicode stream and whether
// one is needed, CIDToGIDMap of composite TrueType fonts, OpenType programs before
// PDF 1.6, the profile's embedding rule, and the widths of the embedded program.
#include <rudadu/pdfa/pdfvalidator.h>

#include "pdfa/pdfa_objecttests.h"
#include "pdfa/pdfvalidator_internal.h"

#include <rudadu/content/pdfcontent.h>
#include <rudadu/document/pdfdoc.h>
#include <rudadu/font/pdfencoding.h>
#include <rudadu/font/pdffont.h>
#include <rudadu/fontprog/pdffontprogram.h>
#include <rudadu/fontprog/pdffontprogram_opentype.h>
#include <rudadu/pdfa/pdfcontextdesc.h>
#include <rudadu/pdfa/pdfvalidator_cmap.h>
#include <rudadu/pdfa/pdfvalprofile.h>
#include <rudadu/syntax/pdferror.h>
#include <rudadu/tables/pdftables.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace PDF {

namespace {

constexpr TPDFErrorCode c_errMissing = 0x80410604u;
constexpr TPDFErrorCode c_errWrongValue = 0x80410607u;
constexpr TPDFErrorCode c_errProhibitedValue = 0x80410609u;
constexpr TPDFErrorCode c_errMustBeEmbedded = 0x00418704u;
constexpr TPDFErrorCode c_errAMissing = 0x00418604u;
constexpr TPDFErrorCode c_errStrictValue = 0x83420607u;
constexpr TPDFErrorCode c_errWidth = 0x03418531u;
constexpr TPDFErrorCode c_errOpenType = 0x0041880Au;
constexpr TPDFErrorCode c_errEmbedding = 0x83510302u;
constexpr TPDFErrorCode c_errUnicodeUnknown = 0x00418623u;
constexpr TPDFErrorCode c_errUnicodePUA = 0x00418624u;
constexpr TPDFErrorCode c_errCIDSet = 0x03418618u;
constexpr TPDFErrorCode c_errCharSetMissing = 0x03418619u;
// A name the CharSet lists beyond the program's glyphs: the converter corrects it, the
// file still conforms (the CharSet must list every glyph present, a longer list is
// allowed).
constexpr TPDFErrorCode c_errCharSetExtra = 0x0342861Au;
constexpr TPDFErrorCode c_errNoGlyph = 0x83410531u;
constexpr TPDFErrorCode c_errNoEncoding = 0x83410532u;

// Two widths differ when they are more than one thousandth of a text space unit apart.
bool WidthsDiffer(double a, double b) noexcept
{
    // A difference of exactly 1 still passes: 500 against 501 is equal, 500 against 501.5 is not.
    return std::fabs(a - b) > 1.0;
}

bool IsPrivateUse(std::uint32_t c) noexcept
{
    // The two upper ranges end at FFFD because the last two code points of a plane are
    // noncharacters.
    return (c >= 0xE000 && c <= 0xF8FF) || (c >= 0xF0000 && c <= 0xFFFFD) || (c >= 0x100000 && c <= 0x10FFFD);
}

// Whether the UTF-16 text holds a private-use code point.
bool HasPrivateUse(unsigned short const* p, unsigned long n) noexcept
{
    for (unsigned long i = 0; i < n; ++i) {
        std::uint32_t c = p[i];
        // A surrogate pair is joined before the test: DB80 DC00 gives 0x10000 + (0x380 << 10) + 0
        // = 0xF0000, which is private. A surrogate without its partner is tested as it stands and
        // lies in none of the ranges. The test of i + 1 keeps the look ahead inside the text.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && p[i + 1] >= 0xDC00 && p[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (p[i + 1] - 0xDC00);
            ++i;
        }
        if (IsPrivateUse(c))
            return true;
    }
    return false;
}

// The names of a CharSet string up to the first token that is no name ("/a/b /c").
std::vector<std::string> CharSetNames(CString const& value)
{
    std::vector<std::string> names;
    char const* p = reinterpret_cast<char const*>(value.GetData());
    char const* const pEnd = p + value.GetLength();
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == 0; };
    // "/A/B /C" gives A, B and C, while "/A (x) /B" gives A alone, because the parenthesis is no
    // start of a name. An empty string gives an empty list.
    for (;;) {
        while (p < pEnd && space(*p))
            ++p;
        if (p >= pEnd || *p != '/')
            break;
        // The slash is skipped and not stored, so that the entries compare directly with the glyph
        // names of the program.
        char const* const pStart = ++p;
        while (p < pEnd && !space(*p) && *p != '/' && *p != '(' && *p != ')' && *p != '<' && *p != '>' &&
               *p != '[' && *p != ']' && *p != '{' && *p != '}' && *p != '%')
            ++p;
        names.emplace_back(pStart, p);
    }
    return names;
}

} // namespace

// Works by descriptor and not by font, since several fonts can share one descriptor and its CIDSet
// or CharSet has to serve them all. RunFontPass calls it at its end.
void CValidator::RunDescriptorPass()
{
    std::vector<CFont*> const fonts = CFont::GetDocumentFonts(m_pDocument);
    for (CFontDescriptor* pDescriptor : CFont::GetDocumentFontDescriptors(m_pDocument)) {
        if (!RUV::IsObjectAddress(pDescriptor))
            continue;
        CObjectPtr const& pDict = static_cast<CObjectPtr const&>(*pDescriptor);
        CObjectPtr const pCIDSet = pDict->GetEntry("CIDSet");
        CObjectPtr const pCharSet = pDict->GetEntry("CharSet");
        std::vector<CFont*> composite, simple;
        for (CFont* pFont : fonts)
            if (RUV::IsObjectAddress(pFont) && !pFont->IsDescendant() && pFont->GetFontDescriptor() == pDescriptor)
                (pFont->IsCID() ? composite : simple).push_back(pFont);
        // One font is enough to obtain the program from the descriptor; a composite one is
        // preferred. Without a program there is nothing to compare the lists with.
        CFont* const pFirst = !composite.empty() ? composite.front() : !simple.empty() ? simple.front() : nullptr;
        CFontProgram* const pProgram = pFirst ? pDescriptor->GetFontProgram(pFirst) : nullptr;
        if (!pProgram)
            continue;
        CFontDescriptorContextDescription const desc(m_pChainTop);
        bool const bCIDSetTest = Present(pCIDSet) && pCIDSet->IsStream() && !composite.empty();
        int const nType = pProgram->OnGetType();
        // Only program types 1 and 3 are compared with a CharSet, and only if a simple font uses
        // the descriptor.
        bool const bCharSetTest = Present(pCharSet) && pCharSet->IsString() && (nType == 1 || nType == 3) && !simple.empty();
        if (!bCIDSetTest && !bCharSetTest)
            continue;
        // A subset tag in the descriptor or in one of the examined fonts is enough. Fonts without
        // such a tag are not examined further, so a complete font may carry any list.
        bool bSubset = IsSubsetName(pDict->GetEntry("FontName"));
        int nCount = 0;
        for (CFont* pFont : bCIDSetTest ? composite : simple) {
            CObjectPtr const& pFontDict = static_cast<CObjectPtr const&>(*pFont);
            bSubset = bSubset || IsSubsetName(pFontDict->GetEntry("BaseFont")) ||
                      (pFont->IsCID() && IsSubsetName(pFontDict->GetEntry("DescendantFonts")->GetAt(0)->GetEntry("BaseFont")));
            // The largest CID count among the fonts, used as the upper bound of the CID loop.
            // Inside the loop the count of the single font has to be checked again before its
            // arrays are indexed.
            nCount = std::max(nCount, pFont->GetCIDCount());
        }
        if (!bSubset)
            continue;
        int const nGlyphs = pProgram->OnGetGlyphCount();

        if (bCIDSetTest) {
            CByteStreamPtr const pData = pCIDSet->GetDecodedStream();
            std::vector<unsigned char> bits;
            if (RUV::IsObjectAddress(pData.get())) {
                unsigned char buffer[4096];
                // Stops once there is one bit for each CID: 10 CIDs need (10 + 7) / 8 = 2 bytes.
                // Reading goes on in whole buffers, so more bytes than needed may arrive, but an
                // overlong stream is not read to its end.
                for (uint64_t n; bits.size() < (std::size_t(nCount) + 7) / 8 &&
                                 (n = pData->ReadAll(buffer, sizeof buffer)) > 0;)
                    bits.insert(bits.end(), buffer, buffer + n);
            }
            bool bFound = false;
            for (int c = 0; c < nCount; ++c) {
                // The highest bit of a byte belongs to the lowest CID: CID 10 is in byte 1 under
                // the mask 0x80 >> 2 = 0x20. CIDs beyond the end of a short stream count as not
                // listed.
                bool const b = std::size_t(c / 8) < bits.size() && (bits[c / 8] & (0x80 >> (c % 8)));
                if (b) {
                    // A listed CID is right as soon as one of the composite fonts leads it to an
                    // existing glyph. Without a map the CID is itself the glyph index.
                    bool bPresent = false;
                    for (CFont* pFont : composite) {
                        if (c >= pFont->GetCIDCount())
                            continue;
                        uint16_t const* pToGID = pFont->GetToGIDMap();
                        int const g = pToGID ? pToGID[c] : c;
                        if (g < nGlyphs) {
                            bPresent = true;
                            break;
                        }
                    }
                    if (!bPresent) {
                        bFound = true;
                        Finding(this, eIssueFont, c_errCIDSet, "cid", c, "font", composite.front()->GetBaseFont(), "v1",
                                true, "v2", false);
                    }
                } else {
                    // The opposite case: a CID that is not listed is wrong when a font showed it.
                    // The first such font is named, and the break keeps it to one finding per CID.
                    for (CFont* pFont : composite) {
                        unsigned char const* pUsed = pFont->GetCIDSet();
                        if (c < pFont->GetCIDCount() && pUsed && pUsed[c]) {
                            bFound = true;
                            Finding(this, eIssueFont, c_errCIDSet, "cid", c, "font", pFont->GetBaseFont(), "v1", false,
                                    "v2", true);
                            break;
                        }
                    }
                }
            }
            // The CIDSet belongs to the shared descriptor, so all composite fonts get the flag,
            // not just the one named in a finding.
            if (bFound)
                for (CFont* pFont : composite)
                    pFont->m_nValidationFlags |= eFontCIDSet;
        }

        char const* const* pNames = bCharSetTest ? pProgram->OnGetCharset() : nullptr;
        // A program without a table of glyph names is not compared at all.
        if (bCharSetTest && pNames) {
            std::vector<std::string> const listed = CharSetNames(pCharSet->GetStringValue());
            std::vector<bool> matched(listed.size(), false);
            bool bFound = false;
            for (int g = 0; g < nGlyphs; ++g) {
                char const* szName = pNames[g];
                if (!szName || std::strcmp(szName, ".notdef") == 0)
                    continue;
                bool bListed = false;
                // Goes on after a match so that a name listed twice is marked in both places.
                // Otherwise the second one would be reported as an extra name.
                for (std::size_t i = 0; i < listed.size(); ++i)
                    if (listed[i] == szName) {
                        matched[i] = bListed = true;
                    }
                if (bListed)
                    continue;
                // An unlisted glyph is reported only if a font showed it. The name is turned back
                // into a code through the encoding of the font, and the record of used codes is
                // asked for that code. Without an encoding the code is -1 and the font is passed
                // over.
                for (CFont* pFont : simple) {
                    CEncoding* const pEncoding = pFont->GetEncoding();
                    int const nCode = pEncoding ? pEncoding->Encode(szName) : -1;
                    unsigned char const* pUsed = pFont->GetCIDSet();
                    if (nCode >= 0 && pUsed && nCode < pFont->GetCIDCount() && pUsed[nCode]) {
                        bFound = true;
                        Finding(this, eIssueFont, c_errCharSetMissing, "font", pFont->GetBaseFont(), "name", szName);
                        break;
                    }
                }
            }
            for (std::size_t i = 0; i < listed.size(); ++i)
                if (!matched[i] && listed[i] != ".notdef") {
                    bFound = true;
                    Finding(this, eIssueFont, c_errCharSetExtra, "font", simple.front()->GetBaseFont(), "name",
                            listed[i].c_str());
                }
            if (bFound)
                for (CFont* pFont : simple)
                    pFont->m_nValidationFlags |= eFontCharSet;
        }
    }
}

// The glyph procedures of the codes a Type 3 font showed: each must exist (.notdef does
// not count from PDF/A-2) and declare the width of the Widths entry, through the matrix.
void CValidator::CheckType3Glyphs(CFont* pFont, CEncoding* pEncoding)
{
    unsigned char const* const pShown = pFont->GetCIDSet();
    // Without a record of shown codes there is nothing to check.
    if (!pShown)
        return;
    int const nShown = pFont->GetCIDCount();
    CObjectPtr const& pDict = static_cast<CObjectPtr const&>(*pFont);
    bool const bPDFA = m_compliance.IsPDFA();
    bool const bNotdefMissing = bPDFA && m_compliance.GetPDFAPart() >= 2;
    // Turns a width in glyph space into thousandths of a text space unit. With a scale of 0.001
    // the factor is 1. With 0.01 it is 10, and widths of 50 and 50.2 are then 2 thousandths apart,
    // which is reported.
    double const dScale = 1000.0 * pFont->GetScale();
    CObjectPtr const pCharProcs = pDict->GetEntry("CharProcs");
    bool const bCharProcs = Present(pCharProcs) && pCharProcs->IsDictionary();
    double const* const pWidths = pFont->GetWidths();
    for (int c = 0; c < nShown && c < 256; ++c) {
        if (!pShown[c])
            continue;
        char const* szGlyph = pEncoding->Decode(c);
        // Two separate failures: here the encoding has no name for the code, and in the next
        // branch the name has no procedure. In both cases .notdef takes over, so that the width is
        // still compared.
        if (!szGlyph || !*szGlyph) {
            pFont->m_nValidationFlags |= eFontNoGlyph;
            Finding(this, eIssueFont, c_errNoEncoding, "code", c, "font", pFont->GetBaseFont());
            szGlyph = ".notdef";
        } else if (!bCharProcs || !Present(pCharProcs->GetEntry(szGlyph)) ||
                   (bNotdefMissing && std::strcmp(szGlyph, ".notdef") == 0)) {
            pFont->m_nValidationFlags |= eFontNoGlyph;
            Finding(this, eIssueFont, c_errNoGlyph, "cid", c, "font", pFont->GetBaseFont());
            szGlyph = ".notdef";
        }
        // Remains 0 if there is no procedure, if it is no stream, or if its metrics cannot be
        // parsed. A declared width other than 0 is then reported under PDF/A as well.
        double dWidth = 0;
        CObjectPtr const pProc = bCharProcs ? pCharProcs->GetEntry(szGlyph) : CObjectPtr();
        if (Present(pProc) && pProc->IsStream()) {
            CByteStreamPtr const pData = pProc->GetDecodedStream();
            if (pData.IsValid()) {
                // Both objects stay alive through the check of the group and the parsing, so
                // findings made there refer to the glyph procedure and not to the font.
                CObjectNumberGuard const number(this, pProc);
                CCharProcContextDescription const desc(m_pChainTop);
                OnGroup(pProc->GetEntry("Group"));
                CCharProcParser metrics(m_pDocument, pData.get());
                if (metrics.ParseBBox())
                    dWidth = metrics.m_dWidthX;
            }
        }
        double const dDeclared = pWidths ? pWidths[c] : 0.0;
        // Missing glyphs are reported under any compliance, but differing widths only under PDF/A.
        if (bPDFA && std::fabs((dWidth - dDeclared) * dScale) > 1.0) {
            pFont->m_nValidationFlags |= eFontWidths;
            Finding(this, eIssueFont, c_errWidth, "font", pFont->GetBaseFont(), "cid", c);
        }
    }
}

// Depends on what reading the content left in the fonts: the visible flag and the record of used
// codes. Started earlier, it would see fonts that nobody uses. Descriptors are compared last,
// after all fonts have been handled.
void CValidator::RunFontPass()
{
    if (!m_pDocument)
        return;
    bool const bPDFA = m_compliance.IsPDFA();
    int const nPart = m_compliance.GetPDFAPart();
    int const nLevel = m_compliance.GetConformanceLevel();
    for (CFont* pFont : CFont::GetDocumentFonts(m_pDocument)) {
        // A descendant font is covered by its composite font, which also holds the encoding and
        // the used codes.
        if (!RUV::IsObjectAddress(pFont) || pFont->IsDescendant())
            continue;
        CObjectPtr const& pDict = static_cast<CObjectPtr const&>(*pFont);
        CObjectNumberGuard const scope(this, pDict);
        CFontContextDescription const desc(m_pChainTop, pFont);

        bool const bVisible = (pFont->m_nValidationFlags & eFontVisible) != 0;
        CFontDescriptor* const pDescriptor = pFont->GetFontDescriptor();
        CFontProgram* const pProgram = pDescriptor ? pDescriptor->GetFontProgram(pFont) : nullptr;
        // Type 3 fonts draw with procedures and have no font program, so they are excepted. The
        // flag does not depend on PDF/A; the finding further down does.
        if (pFont->GetType() != CFont::eType3 && !pProgram && bVisible)
            pFont->m_nValidationFlags |= eFontNotEmbedded;
        CEncoding* const pEncoding = pFont->GetEncoding();
        // CheckType3Glyphs and the width test use the encoding without testing it again, so a font
        // without one must leave the loop here.
        if (!pEncoding) {
            Finding(this, eIssuePdf, c_errMissing, "key", "Encoding");
            continue;
        }
        if (bPDFA && (pFont->m_nValidationFlags & eFontNotEmbedded))
            Finding(this, eIssueFont, c_errMustBeEmbedded, "font", pFont->GetBaseFont());
        if (pFont->GetType() == CFont::eType3)
            CheckType3Glyphs(pFont, pEncoding);

        // The ToUnicode stream counts as valid when its program reached defineresource.
        CObjectPtr const pToUnicode = pDict->GetEntry("ToUnicode");
        if (Present(pToUnicode)) {
            CToUnicodeParser parser(pToUnicode->GetDecodedStream());
            parser.Parse();
            // The parser leaves its map unset when the stream did not get that far. The flag is
            // then set in any case, while the finding depends on the level: an error from level u,
            // otherwise a finding in strict mode alone.
            if (!Present(parser.m_pCMap)) {
                pFont->m_nValidationFlags |= eFontToUnicodeInvalid;
                if (bPDFA && nLevel >= 2)
                    Finding(this, eIssueUnicode, c_errWrongValue, "key", "ToUnicode", "v1", "invalid", "v2",
                            "compliant to the ToUnicode CMap format");
                else if (m_bStrictMode)
                    Finding(this, eIssueUnicode, c_errStrictValue, "key", "ToUnicode", "v1", "invalid", "v2",
                            "compliant to the ToUnicode CMap format");
            }
        }
        // The flag is kept even if a ToUnicode stream exists. A missing stream is reported only at
        // levels u and a.
        if (GetFontPropsOf(pFont, false) && RequireToUnicode(pFont))
            pFont->m_nValidationFlags |= eFontNeedsToUnicode;
        if (bPDFA && nLevel >= 2 && (pFont->m_nValidationFlags & eFontNeedsToUnicode) && !Present(pToUnicode))
            Finding(this, eIssueUnicode, c_errAMissing, "key", "ToUnicode");

        // The Unicode of the used codes: at levels u and a, and for the converter.
        unsigned char const* const pShown = pFont->GetCIDSet();
        int const nShown = pFont->GetCIDCount();
        // The codes can be tested only if some were recorded and there is a stream to look them up
        // in.
        if (pShown && Present(pToUnicode) && ((bPDFA && nLevel >= 2) || m_bPrepareToConvert)) {
            std::unique_ptr<CEncoding> pMapEncoding;
            bool bEncoding = true;
            if (!pFont->IsCID()) {
                // A simple font records its codes directly, so one range that maps 0 to 0xFF onto
                // itself is sufficient. A composite font records CIDs, and its real Encoding is
                // needed to get from those back to codes.
                CCodeRange const identity{0, 0xFF, 0};
                pMapEncoding.reset(new CEmbeddedCMapEncoding(&identity, 1, nullptr, 0, nullptr, 0, nullptr, 0, "Unknown",
                                                             false, "Identity"));
            } else {
                pMapEncoding.reset(CEncoding::Create(pDict->GetEntry("Encoding"), pFont, true));
                if (pMapEncoding)
                    pMapEncoding->SetOrdering(nullptr);
                else {
                    Finding(this, eIssueFont, c_errMissing, "key", "Encoding");
                    bEncoding = false;
                }
            }
            // If the encoding is there but the map cannot be made, the pointer is null and every
            // code shown counts as unmapped. If the encoding itself failed, that has been reported
            // and the loop does not run.
            std::unique_ptr<CToUnicode> pMap(bEncoding ? CToUnicode::Create(pToUnicode, pMapEncoding.get(), false)
                                                       : nullptr);
            CFontProps const* const pProps = GetFontPropsOf(pFont, false);
            // Shown only inside ActualText: the record covers the codes and leaves it 0.
            auto onlyActualText = [&](int c) {
                // A record shorter than the codes shown proves nothing. The answer is then no, and
                // the finding is not suppressed.
                return pProps && pProps->m_used.size() >= std::uint64_t(nShown) && !pProps->IsMarked(c);
            };
            bool const bLevelA2 = bPDFA && nLevel == 3 && nPart >= 2;
            // Code 0 is examined for part 1 only; the other cases start at 1.
            for (int c = nPart == 1 ? 0 : 1; bEncoding && c < nShown; ++c) {
                if (!pShown[c])
                    continue;
                unsigned short units[CToUnicode::kMaxUnits] = {0};
                unsigned long const n = pMap ? pMap->GetUnicodes(static_cast<unsigned short>(c), units, 32) : 0;
                // Besides an empty result, a single 0, 0xFFFE or 0xFEFF counts as no mapping.
                // Among several units these values are not looked at.
                bool const bUnmapped = n == 0 || (n == 1 && (units[0] == 0 || units[0] == 0xFFFE || units[0] == 0xFEFF));
                if (!bUnmapped) {
                    // Private-use text is a mapping, so it does not lead to eFontNoUnicode. It is
                    // reported just for level a from part 2, and not if the code was shown only
                    // inside ActualText, which supplies the text instead.
                    if (bLevelA2 && HasPrivateUse(units, n) && !onlyActualText(c))
                        Finding(this, eIssueUnicode, c_errUnicodePUA, "cid", c);
                    continue;
                }
                pFont->m_nValidationFlags |= eFontNoUnicode;
                // Where no finding is due, one unmapped code has already set the flag and the rest
                // would add nothing.
                if (!bPDFA || nLevel < 2)
                    break;
                if (!(bLevelA2 && onlyActualText(c)))
                    Finding(this, eIssueUnicode, c_errUnicodeUnknown, "cid", c);
            }
        }

        if (pFont->IsCID()) {
            CObjectPtr const pDescendant = pDict->GetEntry("DescendantFonts")->GetAt(0);
            if (pFont->GetType() == CFont::eTrueType && bPDFA) {
                CObjectPtr const pMap = pDescendant->GetEntry("CIDToGIDMap");
                if (Present(pMap)) {
                    // Valid are the name Identity and a stream. Any other name is shown in the
                    // finding, and a value that is no name appears as an empty string.
                    if (!pMap->NameIs("Identity") && !pMap->IsStream()) {
                        char const* szName = pMap->IsName() ? pMap->GetName() : nullptr;
                        Finding(this, eIssueFont, c_errWrongValue, "key", "CIDToGIDMap", "v1", szName ? szName : "",
                                "v2", "Identity");
                    }
                } else if ((pProgram && bVisible) || nPart >= 2) {
                    Finding(this, eIssueFont, c_errMissing, "key", "CIDToGIDMap");
                }
            }
            CObjectPtr const pName = pDict->GetEntry("Encoding");
            // With an Identity encoding and an Identity ordering the codes are bare glyph numbers.
            // Without the embedded program nothing says which characters they mean, so this
            // pairing is refused for visible text.
            if (bVisible && !pProgram && (pName->NameIs("Identity-H") || pName->NameIs("Identity-V"))) {
                char const* szOrdering = pEncoding->GetOrdering();
                if (szOrdering && std::strcmp(szOrdering, "Identity") == 0)
                    Finding(this, eIssueFont, c_errProhibitedValue, "key", "Encoding", "val", pName->GetName());
            }
        }

        if (m_compliance.GetCompliance() < 0x1600 && dynamic_cast<CFontProgramOpenType*>(pProgram)) {
            // A hint of 0 becomes 3, a hint of 3 stays, and any other value becomes 1. Once it is
            // 1, further fonts do not change it.
            m_nPartUpgradeHint = m_nPartUpgradeHint == 0 ? 3 : m_nPartUpgradeHint == 3 ? 3 : 1;
            pFont->m_nValidationFlags |= eFontWrongKind;
            Finding(this, eIssueFont, c_errOpenType, "font", pFont->GetBaseFont());
        }

        // Applies without PDF/A as well, but only to fonts with visible text.
        if (m_pProfile && bVisible && m_pProfile->m_embedding != eCheckNone) {
            unsigned short const* szBase = pFont->GetBaseFont();
            std::basic_string<unsigned short> name;
            // The subset tag is removed before the lookup, so "ABCDEF+Name" is found in the list
            // of exceptions as "Name". A font without a name cannot be exempt.
            for (unsigned short const* p = szBase ? SkipSubsetTag(szBase) : nullptr; p && *p; ++p)
                name.push_back(*p);
            bool const bExempt = !name.empty() && m_pProfile->m_embeddingExcFonts.Find(name.c_str());
            TCheckStatus const rule = m_pProfile->m_embedding;
            // Required and prohibited are opposite cases of one rule, and "neg" words the message
            // accordingly.
            if (!bExempt && ((rule == eCheckRequired && !pProgram) || (rule == eCheckProhibited && pProgram)))
                Finding(this, eIssueProfile, c_errEmbedding, "font", name.c_str(), "neg",
                        rule == eCheckRequired ? "" : "not ");
        }

        // Widths of the embedded program against the dictionary, for the codes shown.
        unsigned char const* pUsed = pFont->GetCIDSet();
        int const nCount = pFont->GetCIDCount();
        // In PDF/A-1 invisible text does not count; from part 2 each font with recorded codes is
        // compared.
        if (bPDFA && pProgram && pUsed && (bVisible || nPart >= 2)) {
            double const* pWidths = pProgram->OnGetWidths();
            int const nGlyphs = pProgram->OnGetGlyphCount();
            uint16_t const* pToGID = pFont->GetToGIDMap();
            // A glyph index beyond the program takes the width of glyph 0, the one drawn in its
            // place. This needs at least one glyph, which the condition below ensures before the
            // first call.
            auto width = [&](int g) { return pWidths ? (g < nGlyphs ? pWidths[g] : pWidths[0]) : 0.0; };
            if (pWidths && nGlyphs > 0) {
                if (pFont->IsCID()) {
                    // Vertical fonts are left out, as these are horizontal widths compared with
                    // GetW0.
                    if (!pEncoding->IsVertical())
                        for (int c = 0; c < nCount; ++c) {
                            if (!pUsed[c])
                                continue;
                            int const g = pToGID ? pToGID[c] : c;
                            // The map value 0xFFFF marks a CID without a glyph, which has no width
                            // in the program to compare.
                            if (g != 0xFFFF && WidthsDiffer(width(g), pFont->GetW0(c))) {
                                pFont->m_nValidationFlags |= eFontWidths;
                                Finding(this, eIssueFont, c_errWidth, "font", pFont->GetBaseFont(), "cid", c);
                            }
                        }
                } else if (double const* pDictWidths = pFont->GetWidths()) {
                    // Two limits: 256 codes for a simple font, and the length of the record of
                    // used codes.
                    for (int c = 0; c < 256 && c < nCount; ++c) {
                        if (!pUsed[c])
                            continue;
                        // Without a map the code itself serves as the glyph index. With one,
                        // 0xFFFF again means that no glyph is there and the code is skipped.
                        int g = c;
                        if (pToGID) {
                            if (pToGID[c] == 0xFFFF)
                                continue;
                            g = pToGID[c];
                        }
                        if (WidthsDiffer(width(g), pDictWidths[c])) {
                            pFont->m_nValidationFlags |= eFontWidths;
                            Finding(this, eIssueFont, c_errWidth, "font", pFont->GetBaseFont(), "cid", c);
                        }
                    }
                }
            }
        }
    }
    // Runs once, outside the loop and under any compliance, because its subject is descriptors
    // that several of these fonts may share.
    RunDescriptorPass();
}

} // namespace PDF
