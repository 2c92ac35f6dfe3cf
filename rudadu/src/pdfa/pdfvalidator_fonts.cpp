// The font checks of the validator: the font dictionary of each kind once per font
// object, simple-font encodings and their Differences, named and embedded CMaps of
// composite fonts, descendant fonts with their width arrays, the profile's font rules,
// and the per-font records the PDF/A converter reads back.
#include <rudadu/pdfa/pdfvalidator.h>

#include "pdfa/pdfa_objecttests.h"
#include "pdfa/pdfvalidator_internal.h"

#include <rudadu/document/pdfdoc.h>
#include <rudadu/font/pdfencoding.h>
#include <rudadu/font/pdffont.h>
#include <rudadu/pdfa/pdfcontentvalidator.h>
#include <rudadu/pdfa/pdfcontextdesc.h>
#include <rudadu/pdfa/pdfvalidator_cmap.h>
#include <rudadu/pdfa/pdfvalidator_schema.h>
#include <rudadu/syntax/pdferror.h>
#include <rudadu/pdfa/pdfvalprofile.h>
#include <rudadu/syntax/pdfstring.h>
#include <rudadu/tables/pdftables.h>

#include <cstdio>
#include <cstring>

namespace PDF {

namespace {

// The codes go to Finding together with name and value pairs such as "key", "v1" and "v2" that
// fill in the message. Where a check compares two values, "v1" carries the value found and "v2"
// the one expected.
constexpr TPDFErrorCode c_errWrongType = 0x80410603u;
constexpr TPDFErrorCode c_errMissing = 0x80410604u;
constexpr TPDFErrorCode c_errWrongValue = 0x80410607u;
constexpr TPDFErrorCode c_errProhibitedValue = 0x80410609u;
constexpr TPDFErrorCode c_errCMapFormat = 0x80410705u;
constexpr TPDFErrorCode c_errCMapNotEmbedded = 0x80410703u;
constexpr TPDFErrorCode c_errAMissing = 0x00418604u;
constexpr TPDFErrorCode c_errAWrongValue = 0x00418607u;
constexpr TPDFErrorCode c_errAProhibitedKey = 0x00418608u;
constexpr TPDFErrorCode c_errAProhibitedValue = 0x00418609u;
constexpr TPDFErrorCode c_errStrictType = 0x83420603u;
constexpr TPDFErrorCode c_errNotApproved = 0x83510300u;
constexpr TPDFErrorCode c_errSubsetting = 0x83510301u;
constexpr TPDFErrorCode c_errEmbedding = 0x83510302u;

// The CMaps PDF/A-2 and PDF/A-3 take without embedding.
char const* const c_aszPredefinedCMaps[] = {
    "Identity-H",       "Identity-V",       "GB-EUC-H",       "GB-EUC-V",       "GBpc-EUC-H",     "GBpc-EUC-V",
    "GBK-EUC-H",        "GBK-EUC-V",        "GBKp-EUC-H",     "GBKp-EUC-V",     "GBK2K-H",        "GBK2K-V",
    "UniGB-UCS2-H",     "UniGB-UCS2-V",     "B5pc-H",         "B5pc-V",         "HKscs-B5-H",     "HKscs-B5-V",
    "ETen-B5-H",        "ETen-B5-V",        "ETenms-B5-H",    "ETenms-B5-V",    "CNS-EUC-H",      "CNS-EUC-V",
    "UniCNS-UCS2-H",    "UniCNS-UCS2-V",    "83pv-RKSJ-H",    "90ms-RKSJ-H",    "90ms-RKSJ-V",    "90msp-RKSJ-H",
    "90msp-RKSJ-V",     "90pv-RKSJ-H",      "Add-RKSJ-H",     "Add-RKSJ-V",     "EUC-H",          "EUC-V",
    "Ext-RKSJ-H",       "Ext-RKSJ-V",       "H",              "V",              "UniJIS-UCS2-H",  "UniJIS-UCS2-V",
    "UniJIS-UCS2-HW-H", "UniJIS-UCS2-HW-V", "KSC-EUC-H",      "KSC-EUC-V",      "KSCms-UHC-H",    "KSCms-UHC-V",
    "KSCms-UHC-HW-H",   "KSCms-UHC-HW-V",   "KSCpc-EUC-H",    "UniKS-UCS2-H",   "UniKS-UCS2-V",   "UniGB-UTF16-H",
    "UniGB-UTF16-V",    "UniCNS-UTF16-H",   "UniCNS-UTF16-V", "UniJIS-UTF16-H", "UniJIS-UTF16-V", "UniKS-UTF16-H",
    "UniKS-UTF16-V",
};
// Stops the build when an entry is added or lost by accident. A deliberate change of the list has
// to change this count too.
static_assert(sizeof(c_aszPredefinedCMaps) / sizeof(c_aszPredefinedCMaps[0]) == 61);

// A missing object and one of another type both give an empty string, so callers cannot tell them
// from a string that is really empty. The text is built from pointer and length, which keeps
// embedded zero bytes; the strict check of Registry and Ordering searches for exactly those.
std::string StringOf(CObjectPtr const& p)
{
    if (!Present(p) || !p->IsString())
        return std::string();
    CString const& s = p->GetStringValue();
    return std::string(reinterpret_cast<char const*>(s.GetData()), static_cast<std::size_t>(s.GetLength()));
}

// A real number such as 2.0 counts as absent here if it is not stored as an integer, and the
// default is returned.
int IntegerOf(CObjectPtr const& p, int nDefault)
{
    return Present(p) && p->IsInteger() ? p->GetIntegerValue() : nDefault;
}

// The part-upgrade hint after a finding PDF/A-2 would lift: 0 becomes 3, 3 stays, any
// other value becomes 1.
int UpgradeHint(int nHint) noexcept
{
    // Starting from 0, the first call gives 3 and further calls keep it there. A hint of 1 or 2
    // ends at 1 and stays at 1.
    return nHint == 0 ? 3 : nHint == 3 ? 3 : 1;
}

// "a" followed by decimal digits only: generated names that the glyph list does not know.
bool IsGeneratedGlyphName(char const* sz) noexcept
{
    // A lone "a" is rejected by the last test, because it is an ordinary glyph name. "a12" passes,
    // "a1b" fails in the loop below.
    if (!sz || sz[0] != 'a' || !sz[1])
        return false;
    for (char const* p = sz + 1; *p; ++p)
        if (*p < '0' || *p > '9')
            return false;
    return true;
}

// Gives null for anything but a dictionary or stream, so callers test the result before they touch
// its flags. The validation marks live on the returned object, so checking a font only once
// depends on the same dictionary leading to the same CFont again.
CFont* FontOf(CDocument* pDocument, CObjectPtr const& pDict)
{
    return Present(pDict) && (pDict->IsDictionary() || pDict->IsStream()) ? CFont::Create(pDocument, pDict) : nullptr;
}

// A UTF-16 text from bytes, for profile lists.
std::basic_string<unsigned short> Utf16Of(unsigned short const* sz)
{
    // A null pointer yields an empty text, so the caller needs no test of its own before the
    // conversion.
    std::basic_string<unsigned short> s;
    for (; sz && *sz; ++sz)
        s.push_back(*sz);
    return s;
}

} // namespace

// ---------------------------------------------------------------------------------------
// Font property records

CValidator::CFontProps::~CFontProps()
{
    // The size test keeps memset from being handed the data pointer of an empty buffer.
    if (m_used.size() > 0)
        std::memset(m_used.data(), 0, m_used.size());
}

// Records that a character code is used, with one element per code and the code as index. The
// buffer grows only as far as the highest code seen: marking 65 first makes it 66 long, and
// marking 40 afterwards leaves the size alone.
void CValidator::CFontProps::Mark(int nCode)
{
    // The upper bound limits the buffer to 16,777,216 elements, whatever code the content asks
    // for. Codes outside the range are dropped without a finding.
    if (nCode < 0 || nCode > 0xFFFFFF)
        return;
    if (std::uint64_t(nCode) >= m_used.size())
        m_used.resize(std::uint64_t(nCode) + 1);
    m_used[nCode] = 1;
}

// Looks up the record of a font and makes one on demand. With bCreate false a font without a
// record gives null, so the caller must be ready for that; with bCreate true null comes back only
// for a pointer that fails the address test.
CValidator::CFontProps* CValidator::GetFontPropsOf(CFont* pFont, bool bCreate)
{
    if (!RUV::IsObjectAddress(pFont))
        return nullptr;
    CFontProps* pProps = m_fontProps.GetEntry(pFont);
    if (!pProps && bCreate) {
        RUV::CObjectPtr<CFontProps> pNew(new CFontProps());
        // The local smart pointer ends with this block while the raw pointer is returned, so it is
        // the map entry that has to keep the record alive. Clearing the map therefore ends the use
        // of pointers handed out earlier.
        m_fontProps.AddEntry(pFont, pNew.get());
        pProps = pNew.get();
    }
    return pProps;
}

void CValidator::GetFontProps(CFontPropsMap& map) const
{
    // Whatever the caller's map held before is dropped, so the result reflects this validator
    // alone and is not merged with an earlier one.
    map.Clear();
    for (int i = m_fontProps.GetBegin(); i != m_fontProps.GetEnd(); i = m_fontProps.GetNext(i))
        map.AddEntry(m_fontProps.GetKey(i), m_fontProps.GetValue(i));
}

// Counts top-level fonts only. A composite font and its descendant therefore count as one, and
// without a document the count is 0.
int CValidator::GetFontCount() const
{
    int n = 0;
    if (!m_pDocument)
        return 0;
    for (CFont* pFont : CFont::GetDocumentFonts(m_pDocument))
        if (RUV::IsObjectAddress(pFont) && !pFont->IsDescendant())
            ++n;
    return n;
}

// Resets the state that OnFont leaves on the font objects. Those objects belong to the document's
// font list and keep their flags between runs, so without this a second validation would find
// eFontValidated still set and skip the checks of each such font.
void CValidator::ClearFontMarks()
{
    // The records are dropped even when no document is set; only the marks on the font objects
    // need one.
    m_fontProps.Clear();
    if (!m_pDocument)
        return;
    for (CFont* pFont : CFont::GetDocumentFonts(m_pDocument))
        if (RUV::IsObjectAddress(pFont)) {
            pFont->m_nValidationFlags = 0;
            pFont->m_bReferenced = false;
        }
}

// ---------------------------------------------------------------------------------------
// The font dictionary

bool CValidator::OnFont(CObjectPtr const& pFont, bool /*bFlag*/)
{
    return OnFont(pFont);
}

// Walks the Font entry of a resource dictionary. A missing or mistyped entry is passed over
// without a finding, and the first font whose check returns false ends the walk.
bool CValidator::OnFontResources(CObjectPtr const& pFonts)
{
    if (!Present(pFonts) || !pFonts->IsDictionary())
        return true;
    for (int i = pFonts->GetBegin(); i != pFonts->GetEnd(); i = pFonts->GetNext(i)) {
        CObjectPtr const pFont = pFonts->GetValue(i);
        // The mark is set here and not left to OnFont, because being listed in these resources
        // counts as a reference even if the font was validated earlier and OnFont returns at once.
        if (CFont* pObject = FontOf(m_pDocument, pFont))
            pObject->m_bReferenced = true;
        if (!OnFont(pFont))
            return false;
    }
    return true;
}

// Checks one font: it settles the kind from Subtype, checks the encoding, runs the hook of that
// kind and finally applies the profile's rules. False comes only from a kind hook and means that
// validation should stop; ordinary findings still return true.
bool CValidator::OnFont(CObjectPtr const& pDict)
{
    // The guards must be named locals. An unnamed temporary would be destroyed at the end of its
    // own statement, before the checks below run.
    CObjectNumberGuard const scope(this, pDict);
    CFont* const pFont = FontOf(m_pDocument, pDict);
    CFontContextDescription const desc(m_pChainTop, pFont);
    if (pFont) {
        // Selected in a text or choice field's appearance: new appearances of the field need it too.
        auto const* const pContext = dynamic_cast<CContentValidatorContext const*>(m_pCurrentContentContext);
        if (pContext && pContext->m_bVariableText)
            pFont->m_bReferenced = true;
        // This test has to follow the reference mark above: a font may be validated first through
        // a page and only later be met in a field's appearance. A repeated visit returns true,
        // whatever the first one found.
        if (pFont->m_nValidationFlags & eFontValidated)
            return true;
        // Set before the checks and not after them, so that coming back to the same font while it
        // is still being checked ends at the test above.
        pFont->m_nValidationFlags |= eFontValidated;
        if (int const nObj = pDict->GetObjNumber(); nObj > 0)
            AddObjFlag(nObj, eObjFlagChecked);
    }

    enum { eNone, eType1, eTrueType, eType3, eType0 } kind = eNone;
    CObjectPtr const pSubtype = Present(pDict) ? pDict->GetEntry("Subtype") : CObjectPtr();
    // A missing dictionary gives an empty pSubtype, so the first test already decides and pDict is
    // not used. The same order makes pDict usable in the branches below.
    if (!Present(pSubtype) || !(pDict->IsDictionary() || pDict->IsStream())) {
        Finding(this, eIssuePdf, c_errMissing, "key", "Subtype");
    } else if (!pSubtype->IsName()) {
        Finding(this, eIssuePdf, c_errWrongType, "key", "Subtype", "type", "name");
    } else {
        char const* szSubtype = pSubtype->GetName();
        if (Is(szSubtype, "Type1") || Is(szSubtype, "MMType1"))
            kind = eType1;
        else if (Is(szSubtype, "TrueType"))
            kind = eTrueType;
        else if (Is(szSubtype, "Type3"))
            kind = eType3;
        else if (Is(szSubtype, "Type0"))
            kind = eType0;
        else {
            // An unknown subtype does not end the checks. The class of the font object made from
            // the dictionary chooses the kind instead, so the remaining entries are still
            // validated. Without a font object there is nothing to go by, and the method returns.
            if (pFont)
                pFont->m_nValidationFlags |= eFontWrongKind;
            Finding(this, eIssuePdf, c_errWrongValue, "key", "Subtype", "v1", szSubtype ? szSubtype : "", "v2",
                   "Type1 or MMType1 or TrueType or Type3 or Type0");
            if (!pFont)
                return true;
            if (dynamic_cast<CType1Font*>(pFont) || dynamic_cast<CType1CFont*>(pFont))
                kind = eType1;
            else if (dynamic_cast<CTrueTypeFont*>(pFont))
                kind = eTrueType;
            else if (dynamic_cast<CType3Font*>(pFont))
                kind = eType3;
            else if (dynamic_cast<CType0Font*>(pFont))
                kind = eType0;
        }
    }

    // With Subtype missing or not a name, kind stays eNone: encoding and kind hook are skipped,
    // but the profile's rules below still apply, as they need only the font object.
    if (kind != eNone) {
        CObjectPtr const pEncoding = pDict->GetEntry("Encoding");
        // OnEncoding keeps its result as flags on the font object, so the encoding is checked only
        // if there is one. The hooks still run without it.
        if (Present(pEncoding) && pFont)
            OnEncoding(pEncoding, pFont);
        bool bResult = true;
        switch (kind) {
        case eType1:
            bResult = OnFontType1(pDict);
            break;
        case eTrueType:
            bResult = OnFontTrueType(pDict);
            break;
        case eType3:
            bResult = OnFontType3(pDict);
            break;
        case eType0:
            bResult = OnFontType0(pDict);
            break;
        case eNone:
            break;
        }
        if (!bResult)
            return false;
    }

    if (m_pProfile && pFont)
        CheckFontProfile(pDict, pFont);
    return true;
}

// Applies the profile's lists of approved and rejected fonts, then its embedding rule, then its
// subsetting rule. The name is compared without its subset tag, so "ABCDEF+Name" is looked up as
// "Name".
void CValidator::CheckFontProfile(CObjectPtr const& pDict, CFont* pFont)
{
    CValProfile& profile = *m_pProfile;
    unsigned short const* szBase = pFont->GetBaseFont();
    unsigned short const* szName = szBase ? SkipSubsetTag(szBase) : nullptr;
    std::basic_string<unsigned short> const name = Utf16Of(szName);
    static unsigned short const s_szEmpty[] = {0};
    // Findings always receive a real text, the empty one if the font has no BaseFont.
    unsigned short const* szFont = szName ? name.c_str() : s_szEmpty;

    // An empty list means no restriction. Once the list has entries, a font without a name fails
    // as well, since it cannot be matched; the list of rejected fonts below lets a nameless font
    // pass.
    if (profile.m_fonts.GetCount() > 0 && (!szName || !*szName || !profile.m_fonts.Find(name.c_str())))
        Finding(this, eIssueProfile, c_errNotApproved, "font", szFont);
    if (profile.m_nonFonts.GetCount() > 0 && szName && *szName && profile.m_nonFonts.Find(name.c_str()))
        Finding(this, eIssueProfile, c_errNotApproved, "font", szFont);
    bool const bStandard = szName && FindStandardFont(name.c_str()) >= 0;

    CFontDescriptor* const pDescriptor = pFont->GetFontDescriptor();
    CFontProgram* const pProgram = pDescriptor ? pDescriptor->GetFontProgram(pFont) : nullptr;
    TCheckStatus const embedded = profile.m_nonStdEmbedded;
    // Standard fonts are exempt from the embedding rule only. If one carries a font program, the
    // subsetting rule further down still applies to it.
    if (!bStandard && embedded != eCheckNone) {
        if (pDescriptor) {
            // Two conditions are compared for being equal: required without a program is a
            // finding, and so is a program under the opposite setting. Required with a program,
            // and the opposite without one, both pass.
            if ((embedded == eCheckRequired) != (pProgram != nullptr))
                Finding(this, eIssueProfile, c_errEmbedding, "font", szFont, "neg",
                       embedded == eCheckRequired ? "" : "not ");
        } else {
            if (embedded == eCheckRequired)
                Finding(this, eIssueProfile, c_errEmbedding, "font", szFont, "neg", "");
            // Without a descriptor there is no font program either, so the subsetting rule below
            // would have nothing to judge.
            return;
        }
    }
    // Only an embedded program can be a subset, so fonts without one are left out of this rule.
    if (pProgram && profile.m_subsetting != eCheckNone) {
        auto subsetName = [](CObjectPtr const& p) {
            char const* sz = Present(p) ? p->GetName() : nullptr;
            // The length test comes first, so that index 6 lies within the name. Only the plus
            // sign in seventh place is tested: "ABCDEF+Name" passes, "ABC+Name" does not.
            return sz && std::strlen(sz) >= 7 && sz[6] == '+';
        };
        CObjectPtr const pBaseFont = pDict->GetEntry("BaseFont");
        // BaseFont decides whenever it is present, even if it has no tag. The descriptor's
        // FontName is asked only when BaseFont is missing.
        bool const bSubset = Present(pBaseFont) ? subsetName(pBaseFont)
                                                : subsetName(static_cast<CObjectPtr const&>(*pDescriptor)->GetEntry("FontName"));
        if ((profile.m_subsetting == eCheckRequired) != bSubset)
            Finding(this, eIssueProfile, c_errSubsetting, "font", szFont, "neg",
                   profile.m_subsetting == eCheckRequired ? "" : "not ");
    }
}

// ---------------------------------------------------------------------------------------
// The kind hooks

namespace {

// The standard fonts take the small table below PDF 2.0.
TPDFValidationDictionary const* SimpleFontTable(TPDFCompliance compliance, CObjectPtr const& pDict,
                                                TPDFValidationDictionary const& full)
{
    if (compliance > 0x1FFF)
        return &full;
    unsigned short szName[256] = {0};
    char const* szBase = pDict->GetEntry("BaseFont")->GetName();
    // Either way the buffer holds the name's text (UTF-8 or, failing that, single bytes).
    if (szBase)
        CName::Name2UTF16(szName, 256, szBase);
    // Ends the text even if a long name fills the whole buffer, since the lookup below reads up to
    // a terminator.
    szName[255] = 0;
    return FindStandardFont(szName) >= 0 ? &g_font_standard : &full;
}

} // namespace

// The last two arguments to OnFontDescriptor say whether the font is a CIDFont and which kind of
// program is expected; the hooks here pass 1 for Type 1, 2 for TrueType and 3 for Type 3. A font
// without a descriptor passes at this point.
bool CValidator::OnFontType1(CObjectPtr const& pFont)
{
    CObjectNumberGuard const scope(this, pFont);
    ValidateDictionary(SimpleFontTable(m_compliance.GetCompliance(), pFont, g_font_type1), pFont, eIssuePdf);
    CObjectPtr const pDescriptor = pFont->GetEntry("FontDescriptor");
    return Present(pDescriptor) ? OnFontDescriptor(pDescriptor, pFont, false, 1) : true;
}

bool CValidator::OnFontType3(CObjectPtr const& pFont)
{
    CObjectNumberGuard const scope(this, pFont);
    ValidateDictionary(&g_font_type3, pFont, eIssuePdf);
    CObjectPtr const pDescriptor = pFont->GetEntry("FontDescriptor");
    return Present(pDescriptor) ? OnFontDescriptor(pDescriptor, pFont, false, 3) : true;
}

// Beyond the dictionary and the descriptor, PDF/A ties the encoding of a TrueType font to its
// Symbolic flag: a symbolic font must have no Encoding, and a nonsymbolic one must be based on
// WinAnsiEncoding or MacRomanEncoding.
bool CValidator::OnFontTrueType(CObjectPtr const& pFont)
{
    CObjectNumberGuard const scope(this, pFont);
    ValidateDictionary(SimpleFontTable(m_compliance.GetCompliance(), pFont, g_font_TrueType), pFont, eIssuePdf);
    CObjectPtr const pDescriptor = pFont->GetEntry("FontDescriptor");
    if (m_compliance.IsPDFA()) {
        // Bit value 4 in the descriptor's Flags is the Symbolic flag. Without a descriptor or
        // Flags entry the font counts as nonsymbolic and needs a permitted Encoding.
        bool const bSymbolic = Present(pDescriptor) && (IntegerOf(pDescriptor->GetEntry("Flags"), 0) & 4) != 0;
        CFont* const pObject = FontOf(m_pDocument, pFont);
        CObjectPtr pEncoding = pFont->GetEntry("Encoding");
        if (bSymbolic) {
            if (Present(pEncoding))
                Finding(this, eIssueFont, c_errAProhibitedKey, "key", "Encoding");
        } else {
            int const nPart = m_compliance.GetPDFAPart();
            bool bFails = false;
            if (Present(pEncoding) && pEncoding->IsDictionary()) {
                CObjectPtr const pDifferences = pEncoding->GetEntry("Differences");
                if (nPart == 1) {
                    // PDF/A-1 takes no Differences here, while an empty array changes nothing and
                    // is let through. Later parts accept the array if its glyph names are known.
                    if (Present(pDifferences) && pDifferences->IsArray() && pDifferences->GetSize() > 0)
                        bFails = true;
                } else {
                    // Follows the array as a reader would: an integer sets the code, and each name
                    // takes the current code and moves it on by one. In [65 /A /a12] the name a12
                    // belongs to code 66 and is reported as Differences[66]. The number in the key
                    // is thus a character code, whereas OnEncoding reports an array index.
                    int nCode = -1;
                    int const nCount = Present(pDifferences) && pDifferences->IsArray() ? pDifferences->GetSize() : 0;
                    for (int i = 0; i < nCount; ++i) {
                        CObjectPtr const pItem = pDifferences->GetAt(i);
                        if (pItem->IsInteger()) {
                            nCode = pItem->GetIntegerValue();
                        } else if (pItem->IsName()) {
                            char const* szName = pItem->GetName();
                            if (!szName)
                                szName = "";
                            // A bad name gives its own finding and leaves bFails alone, so the
                            // base encoding is still judged separately below.
                            if (FindGlyph(szName) <= 0 || IsGeneratedGlyphName(szName)) {
                                if (pObject)
                                    pObject->m_nValidationFlags |= eFontEncoding;
                                char szKey[20];
                                std::snprintf(szKey, sizeof szKey, "Differences[%d]", nCode);
                                Finding(this, eIssueFont, c_errAProhibitedValue, "key", szKey, "val", szName);
                            }
                            // A code past the 32-bit range wraps as the array's count does.
                            nCode = static_cast<int>(static_cast<unsigned>(nCode) + 1u);
                        }
                    }
                }
                if (!bFails)
                    pEncoding = pEncoding->GetEntry("BaseEncoding");
            }
            bool const bPasses = !bFails && Present(pEncoding) &&
                                 (pEncoding->NameIs("WinAnsiEncoding") || pEncoding->NameIs("MacRomanEncoding"));
            if (!bPasses) {
                if (pObject)
                    pObject->m_nValidationFlags |= eFontEncoding;
                Finding(this, eIssueFont, c_errWrongValue, "key", "Encoding", "v1", "Difference", "v2",
                       "WinAnsiEncoding or MacRomanEncoding");
            }
        }
    }
    return Present(pDescriptor) ? OnFontDescriptor(pDescriptor, pFont, false, 2) : true;
}

// Walks the groups of a W or W2 array. A group is either a first code with an array of widths, or
// a first and a last code followed by nIntegers values, 1 for W and 3 for W2. With W [1 [500 600]
// 7 9 250], the first group moves i from 0 to 2 and the second from 2 to 5, the end.
void CValidator::CheckWidthArray(CObjectPtr const& pArray, char const* szKey, int nIntegers)
{
    int const nCount = pArray->GetSize();
    char szItem[24];
    for (int i = 0; i < nCount;) {
        if (!pArray->GetAt(i)->IsInteger()) {
            // Positions in the findings count from 1, so the element at index 0 is reported as
            // "W[1]".
            std::snprintf(szItem, sizeof szItem, "%s[%d]", szKey, i + 1);
            Finding(this, eIssuePdf, c_errWrongType, "key", szItem, "type", "integer");
            // Once one element is wrong, the start of the next group is unknown. Going on would
            // report the rest of the array out of step, so the walk ends at the first such fault.
            return;
        }
        CObjectPtr const pNext = i + 1 < nCount ? pArray->GetAt(i + 1) : CObjectPtr();
        if (Present(pNext) && pNext->IsInteger()) {
            for (int k = 0; k < nIntegers; ++k)
                ValidateInteger(i + 2 + k < nCount ? pArray->GetAt(i + 2 + k) : CObjectPtr());
            i += 2 + nIntegers;
        } else if (Present(pNext) && pNext->IsArray()) {
            int const nWidths = pNext->GetSize();
            for (int k = 0; k < nWidths; ++k) {
                CObjectPtr const pWidth = pNext->GetAt(k);
                ValidateNumber(pWidth->GetRealValue(), pWidth->IsInteger(), false);
            }
            i += 2;
        } else {
            // Also reached when a first code is the last element: for W [5] the missing partner is
            // reported as "W[2]".
            std::snprintf(szItem, sizeof szItem, "%s[%d]", szKey, i + 2);
            Finding(this, eIssuePdf, c_errWrongType, "key", szItem, "type", "integer or array");
            return;
        }
    }
}

// Checks the composite font's own dictionary, then the first entry of DescendantFonts through the
// hook of its subtype, and then the system info and width arrays, which both subtypes share. An
// unknown descendant subtype is reported, but the shared entries are still checked.
bool CValidator::OnFontType0(CObjectPtr const& pFont)
{
    CObjectNumberGuard const scope(this, pFont);
    ValidateDictionary(&g_font_type0, pFont, eIssuePdf);
    CObjectPtr const pDescendant = pFont->GetEntry("DescendantFonts")->GetAt(0);
    if (!Present(pDescendant) || !pDescendant->IsDictionary())
        return true;
    CObjectPtr const pSubtype = pDescendant->GetEntry("Subtype");
    if (pSubtype->NameIs("CIDFontType0")) {
        if (!OnCIDFontType0(pDescendant, pFont))
            return false;
    } else if (pSubtype->NameIs("CIDFontType2")) {
        if (!OnCIDFontType2(pDescendant, pFont))
            return false;
    } else {
        char const* szName = Present(pSubtype) ? pSubtype->GetName() : nullptr;
        Finding(this, eIssuePdf, c_errWrongValue, "key", "Subtype", "v1", szName ? szName : "(null)", "v2",
               "CIDFontType0 or CIDFontType2");
    }
    CObjectPtr const pInfo = pDescendant->GetEntry("CIDSystemInfo");
    if (Present(pInfo)) {
        CObjectNumberGuard const infoScope(this, pInfo);
        ValidateDictionary(&g_cidsysteminfo, pInfo, eIssuePdf);
        if (m_bStrictMode) {
            for (char const* szKey : {"Registry", "Ordering"}) {
                CTextString const text(pInfo->GetEntry(szKey)->GetStringValue());
                // Both forms are needed: the text object tells whether the string is marked as
                // Unicode, the raw bytes show zero bytes inside it.
                std::string const bytes = StringOf(pInfo->GetEntry(szKey));
                if (text.IsUnicode() || bytes.find('\0') != std::string::npos)
                    Finding(this, eIssuePdf, c_errStrictType, "key", szKey, "type", "ASCII string");
            }
        }
    }
    CObjectPtr const pW = pDescendant->GetEntry("W");
    if (Present(pW) && pW->IsArray())
        CheckWidthArray(pW, "W", 1);
    CObjectPtr const pW2 = pDescendant->GetEntry("W2");
    if (Present(pW2) && pW2->IsArray())
        CheckWidthArray(pW2, "W2", 3);
    return true;
}

// The descriptor is checked against the Type 0 font and not the descendant. The flag for a
// CIDToGIDMap stream likewise goes to the parent's font object, which is the one OnFont marks.
bool CValidator::OnCIDFontType0(CObjectPtr const& pDescendant, CObjectPtr const& pType0)
{
    CObjectNumberGuard const scope(this, pDescendant);
    ValidateDictionary(&g_font_cidtype0, pDescendant, eIssuePdf);
    CObjectPtr const pMap = pDescendant->GetEntry("CIDToGIDMap");
    if (Present(pMap) && pMap->IsStream()) {
        Finding(this, eIssuePdf, c_errAProhibitedKey, "key", "CIDToGIDMap");
        if (CFont* pFont = FontOf(m_pDocument, pType0))
            pFont->m_nValidationFlags |= eFontCIDToGIDMap;
    }
    CObjectPtr const pDescriptor = pDescendant->GetEntry("FontDescriptor");
    return Present(pDescriptor) ? OnFontDescriptor(pDescriptor, pType0, true, 0) : true;
}

bool CValidator::OnCIDFontType2(CObjectPtr const& pDescendant, CObjectPtr const& pType0)
{
    CObjectNumberGuard const scope(this, pDescendant);
    ValidateDictionary(&g_font_cidtype2, pDescendant, eIssuePdf);
    CObjectPtr const pDescriptor = pDescendant->GetEntry("FontDescriptor");
    return Present(pDescriptor) ? OnFontDescriptor(pDescriptor, pType0, true, 2) : true;
}

// ---------------------------------------------------------------------------------------
// Encodings

bool CValidator::IsPredefinedCMap(char const* szName) const
{
    // A null name counts as predefined, so the callers report no missing embedding for it.
    if (!szName)
        return true;
    if (m_compliance.IsPDFA()) {
        if (m_compliance.GetPDFAPart() == 1)
            return Is(szName, "Identity-H") || Is(szName, "Identity-V");
        for (char const* sz : c_aszPredefinedCMaps)
            if (std::strcmp(sz, szName) == 0)
                return true;
        return false;
    }
    return GetCMap(szName) != nullptr;
}

// Checks the encoding of simple and composite fonts by separate rules. It calls itself for a
// BaseEncoding and, through CheckEmbeddedCMap, for a CMap that builds on another. Problems become
// findings and flags on the font, and the result is true in each case.
bool CValidator::OnEncoding(CObjectPtr const& pEncoding, CFont* pFont)
{
    CObjectNumberGuard const scope(this, pEncoding);
    if (!RUV::IsObjectAddress(pFont))
        return true;
    if (!pFont->IsCID()) {
        if (pEncoding->IsName()) {
            char const* szName = pEncoding->GetName();
            if (!Is(szName, "WinAnsiEncoding") && !Is(szName, "MacRomanEncoding") && !Is(szName, "MacExpertEncoding")) {
                pFont->m_nValidationFlags |= eFontEncoding;
                Finding(this, eIssuePdf, c_errWrongValue, "key", "Encoding", "v1", szName ? szName : "", "v2",
                       "WinAnsiEncoding or MacRomanEncoding or MacExpertEncoding");
            }
        } else if (pEncoding->IsDictionary()) {
            ValidateDictionary(&g_difference_encoding, pEncoding, eIssuePdf);
            CObjectPtr const pBase = pEncoding->GetEntry("BaseEncoding");
            // Only a name is passed on, and the branch for names makes no further call, so this
            // goes one level deep. A base outside the three permitted names is reported under the
            // key "Encoding".
            if (Present(pBase) && pBase->IsName())
                OnEncoding(pBase, pFont);
            CObjectPtr const pDifferences = pEncoding->GetEntry("Differences");
            int const nCount = Present(pDifferences) && pDifferences->IsArray() ? pDifferences->GetSize() : 0;
            for (int i = 0; i < nCount; ++i) {
                CObjectPtr const pItem = pDifferences->GetAt(i);
                if (!pItem->IsName() && !pItem->IsInteger()) {
                    char szKey[32];
                    // The number is the position in the array, counted from 0, since an element of
                    // the wrong type has no character code.
                    std::snprintf(szKey, sizeof szKey, "Differences[%d]", i);
                    Finding(this, eIssuePdf, c_errWrongType, "key", szKey, "type", "integer or name");
                }
            }
        } else {
            Finding(this, eIssuePdf, c_errWrongType, "key", "Encoding", "type", "name or dictionary");
        }
        return true;
    }

    // The CMap has to fit the character collection of the descendant font, so that font's
    // Registry, Ordering and Supplement are read here. Missing strings become empty, and a missing
    // supplement becomes 0.
    CObjectPtr const pDescendant = static_cast<CObjectPtr const&>(*pFont)->GetEntry("DescendantFonts")->GetAt(0);
    CObjectPtr const pInfo = pDescendant->GetEntry("CIDSystemInfo");
    std::string const registry = StringOf(pInfo->GetEntry("Registry"));
    std::string const ordering = StringOf(pInfo->GetEntry("Ordering"));
    int const nSupplement = IntegerOf(pInfo->GetEntry("Supplement"), 0);
    if (pEncoding->IsStream()) {
        CheckEmbeddedCMap(pEncoding, pFont, pDescendant, registry, ordering, nSupplement);
    } else if (pEncoding->IsName()) {
        char const* szName = pEncoding->GetName();
        if (!IsPredefinedCMap(szName)) {
            // The hint changes only under PDF/A-1, whose short list of permitted names is wider in
            // later parts.
            if (m_compliance.IsPDFA() && m_compliance.GetPDFAPart() == 1)
                m_nPartUpgradeHint = UpgradeHint(m_nPartUpgradeHint);
            pFont->m_nValidationFlags |= eFontEncoding;
            Finding(this, eIssueFont, c_errCMapNotEmbedded, "name", szName ? szName : "");
        }
    } else {
        Finding(this, eIssuePdf, c_errWrongType, "key", "Encoding", "type", "name or stream");
    }
    return true;
}

// Checks an embedded CMap in three directions: the CMap program by itself, the stream dictionary
// against the program, and both against the descendant font. The lambdas flag and format keep the
// mark on the font together with the finding; a finding made directly here needs its own call of
// flag.
void CValidator::CheckEmbeddedCMap(CObjectPtr const& pStream, CFont* pFont, CObjectPtr const& pDescendant,
                                   std::string const& registry, std::string const& ordering, int nSupplement)
{
    auto flag = [pFont] { pFont->m_nValidationFlags |= eFontEncoding; };
    auto format = [&](TPdfIssueCategory category, char const* szMessage) {
        flag();
        Finding(this, category, c_errCMapFormat, "msg", szMessage);
    };

    ValidateDictionary(&g_cmap, pStream, eIssuePdf);
    // Guards against CMaps that refer to each other through UseCMap. If A uses B and B uses A, the
    // second arrival at A finds it locked and reports a cycle instead of recursing without end.
    // The test must come before the lock is taken, or the first visit would report itself.
    if (pStream->IsLocked()) {
        flag();
        Finding(this, eIssueFont, c_errProhibitedValue, "key", "Encoding", "val", "<cyclic reference>");
        return;
    }
    // Held until the method returns, because the recursion into the used CMap happens in its last
    // block.
    CObjectLockGuard const lock(pStream, false);
    CCMapParser parser(pStream->GetDecodedStream());
    bool const bParsed = parser.Parse();
    if (!bParsed || !Present(parser.m_pCMap)) {
        format(eIssuePdf, "CMap must be compliant to the Adobe CMap format.");
        return;
    }

    // A CMap without code space ranges is accepted if it names another CMap, which can supply
    // them.
    if (parser.m_codeSpace1.size() == 0 && parser.m_codeSpace2.size() == 0 && parser.m_usedCMap.empty()) {
        format(eIssueFont, "The CMap must define code space ranges.");
    } else {
        for (TCMapRangeFinding finding :
             CheckCMapRanges(parser.m_codeSpace1, parser.m_codeSpace2, parser.m_mappings1, parser.m_mappings2)) {
            format(eIssueFont, finding == TCMapRangeFinding::eOverlap    ? "Code space ranges must not overlap."
                               : finding == TCMapRangeFinding::eConflict ? "Code space ranges must not be conflicting."
                                                                         : "Mappings in cidrange must be contained in the code space range.");
        }
    }

    // Both sides default to 0, so an entry missing on one side matches an explicit 0 on the other.
    // A program with WMode 1 and a stream without the entry are reported as 0 against 1.
    int const nWMode = IntegerOf(parser.m_pCMap->GetEntry("WMode"), 0);
    int const nStreamWMode = IntegerOf(pStream->GetEntry("WMode"), 0);
    if (nWMode != nStreamWMode) {
        flag();
        Finding(this, eIssueFont, c_errWrongValue, "key", "WMode", "v1", nStreamWMode, "v2", nWMode);
    }

    CObjectPtr pInfo = pStream->GetEntry("CIDSystemInfo");
    // CIDSystemInfo may also be an array of dictionaries; only its first element is checked.
    if (pInfo->IsArray())
        pInfo = pInfo->GetAt(0);
    if (!Present(pInfo) || !pInfo->IsDictionary()) {
        flag();
        Finding(this, eIssuePdf, c_errWrongType, "key", "CIDSystemInfo", "type", "dictionary");
    } else {
        CObjectNumberGuard const infoScope(this, pInfo);
        ValidateDictionary(&g_cidsysteminfo, pInfo, eIssuePdf);
        std::string const rs = StringOf(pInfo->GetEntry("Registry"));
        std::string const os = StringOf(pInfo->GetEntry("Ordering"));
        int const ss = IntegerOf(pInfo->GetEntry("Supplement"), 0);
        CObjectPtr const pProgramInfo = parser.m_pCMap->GetEntry("CIDSystemInfo");
        std::string const rp = StringOf(pProgramInfo->GetEntry("Registry"));
        std::string const op = StringOf(pProgramInfo->GetEntry("Ordering"));
        int const sp = IntegerOf(pProgramInfo->GetEntry("Supplement"), 0);
        auto text = [](std::string const& s) { return CTextString(CString(s.c_str())); };
        if (rs != rp) {
            flag();
            Finding(this, eIssueFont, c_errWrongValue, "key", "Registry", "v1", text(rs).GetUnicode(), "v2",
                   text(rp).GetUnicode());
        }
        if (os != op) {
            flag();
            Finding(this, eIssueFont, c_errWrongValue, "key", "Ordering", "v1", text(os).GetUnicode(), "v2",
                   text(op).GetUnicode());
        }
        // The two Supplement comparisons apply from PDF/A-2 on. Registry and Ordering are compared
        // under each compliance level.
        bool const bPart2 = m_compliance.IsPDFA() && m_compliance.GetPDFAPart() >= 2;
        if (bPart2 && ss != sp) {
            flag();
            Finding(this, eIssueFont, c_errAWrongValue, "key", "Supplement", "v1", ss, "v2", sp);
        }
        // Without both strings the descendant font names no usable collection, so there is nothing
        // to compare the CMap with.
        if (!registry.empty() && !ordering.empty()) {
            CObjectNumberGuard const fontScope(this, pDescendant);
            if (rs != registry) {
                flag();
                Finding(this, eIssueFont, c_errWrongValue, "key", "Registry", "v1", text(rs).GetUnicode(), "v2",
                       text(registry).GetUnicode());
            }
            if (os != ordering) {
                flag();
                Finding(this, eIssueFont, c_errWrongValue, "key", "Ordering", "v1", text(os).GetUnicode(), "v2",
                       text(ordering).GetUnicode());
            }
            // The CMap may cover a later supplement than the CIDFont, not an earlier one.
            if (bPart2 && nSupplement > ss) {
                flag();
                Finding(this, eIssueFont, c_errAWrongValue, "key", "Supplement", "v1", ss, "v2", nSupplement);
            }
        }
    }

    CObjectPtr const pUse = pStream->GetEntry("UseCMap");
    // First the entry is matched with the CMap named in the program: it must be present, and its
    // name or CMapName must be the same. A UseCMap entry without a counterpart in the program
    // gives no finding in this block.
    if (!parser.m_usedCMap.empty()) {
        std::string const& used = parser.m_usedCMap;
        if (!Present(pUse)) {
            flag();
            Finding(this, eIssueFont, c_errAMissing, "key", "UseCMap");
        } else if (pUse->IsName()) {
            if (!Is(pUse->GetName(), used.c_str())) {
                flag();
                Finding(this, eIssueFont, c_errWrongValue, "key", "UseCMap", "v1", pUse->GetName(), "v2", used.c_str());
            }
        } else if (pUse->IsStream()) {
            std::string const name = Present(pUse->GetEntry("CMapName")) && pUse->GetEntry("CMapName")->GetName()
                                         ? pUse->GetEntry("CMapName")->GetName()
                                         : "";
            if (name != used) {
                CObjectNumberGuard const useScope(this, pUse);
                flag();
                Finding(this, eIssueFont, c_errWrongValue, "key", "CMapName", "v1", name.c_str(), "v2", used.c_str());
            }
        }
    }
    // Now the entry itself is judged, whether or not the program names a CMap. Outside PDF/A the
    // used CMap goes through the same checks as this one. Under PDF/A it must be a predefined
    // name, so an embedded one is reported and not followed.
    if (Present(pUse)) {
        if (!m_compliance.IsPDFA()) {
            if (pUse->IsName() || pUse->IsStream())
                OnEncoding(pUse, pFont);
        } else if (pUse->IsName()) {
            if (!IsPredefinedCMap(pUse->GetName())) {
                flag();
                Finding(this, eIssueFont, c_errWrongValue, "key", "UseCMap", "v1", pUse->GetName(), "v2",
                       "a predefined CMap");
            }
        } else {
            flag();
            Finding(this, eIssueFont, c_errWrongValue, "key", "UseCMap", "v1", "embedded CMap", "v2", "a predefined CMap");
        }
    }
}

} // namespace PDF
