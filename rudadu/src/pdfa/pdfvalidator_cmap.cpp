// The CMap readers of the validator, the checks of an embedded encoding CMap, the CMap
// names accepted without embedding, and whether a font needs a ToUnicode map.
#include <rudadu/pdfa/pdfvalidator_cmap.h>

#include "pdfa/pdfa_objecttests.h"

#include <rudadu/font/pdfencoding.h>
#include <rudadu/font/pdffont.h>
#include <rudadu/pdfa/pdfvalidator.h>
#include <rudadu/pdfa/pdfvalidator_schema.h>
#include <rudadu/syntax/pdfstring.h>
#include <rudadu/tables/pdftables.h>

#include <duzuru/core/ruvlog.h>

#include <algorithm>
#include <cstring>

namespace PDF {

namespace {

using TPS = PS::CScanner;

// The count operand of a block: 0 when it is not an integer or missing.
int PopCount(PS::CParser& parser)
{
    // Popping happens even when the operand is unusable, so the stack keeps its depth. A 0
    // returned here fits only an empty block, because ReadBlock compares it with the entries it
    // counted.
    CObjectPtr const p = parser.Pop();
    return RUV::IsObjectAddress(p.get()) && p->IsInteger() ? p->GetIntegerValue() : 0;
}

} // namespace

// ---------------------------------------------------------------------------------------
// CCMapParser

CCMapParser::CCMapParser(RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> const& pStream) : PS::CParser(pStream.get())
{
}

CCMapParser::~CCMapParser() = default;

// Reads the scanner's current token without advancing, so callers fetch the token first. False
// means the token is no string. The cast is needed because GetScanner is called from a const
// method.
bool CCMapParser::ReadString(std::uint16_t& nCode, int& nLength) const
{
    TPS const& scanner = const_cast<CCMapParser*>(this)->GetScanner();
    if (scanner.GetTokenKind() != TPS::eString)
        return false;
    nLength = scanner.GetStringLength();
    unsigned char const* p = scanner.GetString();
    // Codes are big-endian: the bytes 81 40 give 0x8140. A string of more than two bytes leaves
    // nCode as the caller set it and still returns true; nLength is what tells the caller that the
    // code can't be used.
    if (nLength <= 0)
        nCode = 0;
    else if (nLength == 1)
        nCode = p[0];
    else if (nLength == 2)
        nCode = static_cast<std::uint16_t>(p[0] << 8 | p[1]);
    return true;
}

// Reads entries of nStrings code strings, plus a CID when bCID is set, until the operator szEnd.
// It succeeds only when the number of entries equals nCount. One-byte codes go to p1 and two-byte
// codes to p2; a null p1 checks and counts the entries without storing them, and p2 must be given
// whenever p1 is.
bool CCMapParser::ReadBlock(int nCount, int nStrings, bool bCID, char const* szEnd, char const* szWhat,
                            CCMapRanges* p1, CCMapRanges* p2)
{
    int nEntries = 0;
    for (;;) {
        if (!m_scanner.GetToken())
            return false;
        // The end operator is accepted only here, between entries. Inside an entry it is neither a
        // string nor an integer, so a half-written entry fails the block.
        if (m_scanner.GetTokenKind() == TPS::eOperator && Is(m_scanner.GetText(), szEnd))
            return nEntries == nCount;
        std::uint16_t nLow = 0;
        int nLength = 0;
        if (!ReadString(nLow, nLength))
            return false;
        // A single code is stored as a range of one, so cidchar and cidrange entries can share the
        // same lists.
        std::uint16_t nHigh = nLow;
        if (nStrings == 2) {
            int nLength2 = 0;
            // Both ends of a range must have the same byte length, since that length alone picks
            // the list below.
            if (!m_scanner.GetToken() || !ReadString(nHigh, nLength2) || nLength2 != nLength)
                return false;
        }
        // Codespace entries carry no CID; the low code fills the field for them.
        std::uint16_t nCID = nLow;
        if (bCID) {
            if (!m_scanner.GetToken() || m_scanner.GetTokenKind() != TPS::eInteger)
                return false;
            int const n = m_scanner.GetIntegerValue();
            // CIDs are kept in 16 bits, so a value outside 0 to 65535 has to fail before the cast
            // would wrap it.
            if (n < 0 || n > 65535)
                return false;
            nCID = static_cast<std::uint16_t>(n);
        }
        ++nEntries;
        if (!p1)
            continue;
        // An entry of another length is logged and dropped but has already been counted, so a
        // block of three-byte codes can still succeed while adding nothing to the lists.
        if (nLength == 1)
            p1->push_back(CCodeRange{nLow, nHigh, nCID});
        else if (nLength == 2)
            p2->push_back(CCodeRange{nLow, nHigh, nCID});
        else
            RUV_LOG_INFO("Unsupported code length {:d} of {}.", nLength, szWhat);
    }
}

// Returns true for the operators handled here and false for others or for a block that doesn't
// parse. The operand pops mirror what each operator takes from the stack, so that later operators
// find their own operands on top.
bool CCMapParser::OnOperator(PS::CScanner::TToken token, char const* szText)
{
    switch (token) {
    case TPS::eDefineResource:
        // The operands are key, instance and category, with the category on top. The middle one is
        // the CMap dictionary and is kept.
        Pop();
        m_pCMap = Pop();
        Pop();
        return true;
    case TPS::eFindResource:
        Pop();
        Pop();
        return true;
    case TPS::eOperator:
        break;
    default:
        return false;
    }
    if (Is(szText, "usecmap")) {
        // An operand that is missing or has no name leaves m_usedCMap empty.
        CObjectPtr const p = Pop();
        char const* szName = RUV::IsObjectAddress(p.get()) ? p->GetName() : nullptr;
        m_usedCMap = szName ? szName : "";
        return true;
    }
    if (Is(szText, "usefont") || Is(szText, "beginusematrix") || Is(szText, "endusematrix")) {
        Pop();
        return true;
    }
    if (Is(szText, "begincmap") || Is(szText, "endcmap"))
        return true;
    if (Is(szText, "CMapName")) {
        // CMapName normally stands for a value defined earlier in the dictionary. Pushing a name
        // in its place gives defineresource the key operand it pops last.
        Push(new CNameObject("CMapName"));
        return true;
    }
    if (Is(szText, "begincodespacerange"))
        return ReadBlock(PopCount(*this), 2, false, "endcodespacerange", "codespacerange", &m_codeSpace1,
                         &m_codeSpace2);
    if (Is(szText, "begincidchar"))
        return ReadBlock(PopCount(*this), 1, true, "endcidchar", "cidchar", &m_mappings1, &m_mappings2);
    if (Is(szText, "begincidrange"))
        return ReadBlock(PopCount(*this), 2, true, "endcidrange", "cidrange", &m_mappings1, &m_mappings2);
    if (Is(szText, "beginnotdefchar"))
        return ReadBlock(PopCount(*this), 1, true, "endnotdefchar", "notdefchar", nullptr, nullptr);
    if (Is(szText, "beginnotdefrange"))
        return ReadBlock(PopCount(*this), 2, true, "endnotdefrange", "notdefrange", nullptr, nullptr);
    return false;
}

// ---------------------------------------------------------------------------------------
// CToUnicodeParser

CToUnicodeParser::CToUnicodeParser(RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> const& pStream)
    : PS::CParser(pStream.get())
{
}

CToUnicodeParser::~CToUnicodeParser() = default;

// Discards tokens up to and including the operator szEnd. The kind is tested as well as the text,
// so a string or name spelling the same word doesn't end the block. False means the input ended
// first.
bool CToUnicodeParser::SkipTo(char const* szEnd)
{
    while (m_scanner.GetToken())
        if (m_scanner.GetTokenKind() == TPS::eOperator && Is(m_scanner.GetText(), szEnd))
            return true;
    return false;
}

// Follows the resource operators as CCMapParser does, but steps over the mapping blocks without
// storing or checking their entries. What remains afterwards is the CMap dictionary and the name
// given to usecmap.
bool CToUnicodeParser::OnOperator(PS::CScanner::TToken token, char const* szText)
{
    switch (token) {
    case TPS::eDefineResource:
        Pop();
        m_pCMap = Pop();
        Pop();
        return true;
    case TPS::eFindResource:
        Pop();
        Pop();
        return true;
    case TPS::eOperator:
        break;
    default:
        return false;
    }
    if (Is(szText, "usecmap")) {
        CObjectPtr const p = Pop();
        char const* szName = RUV::IsObjectAddress(p.get()) ? p->GetName() : nullptr;
        m_usedCMap = szName ? szName : "";
        return true;
    }
    if (Is(szText, "begincmap") || Is(szText, "endcmap"))
        return true;
    if (Is(szText, "CMapName")) {
        Push(new CNameObject("CMapName"));
        return true;
    }
    if (Is(szText, "begincodespacerange"))
        return SkipTo("endcodespacerange");
    if (Is(szText, "beginbfchar")) {
        Pop();
        return SkipTo("endbfchar");
    }
    if (Is(szText, "beginbfrange")) {
        Pop();
        return SkipTo("endbfrange");
    }
    return false;
}

// ---------------------------------------------------------------------------------------
// Range checks

namespace {

// Prefix maximum over 16-bit keys, insert-only: the largest high of the ranges inserted
// whose low is at most the key, -1 when none.
class CPrefixMax {
public:
    // Slot 0 stays unused: the tree is indexed from 1, so key k lives at k + 1 and the array needs
    // one extra element.
    CPrefixMax() : m_tree(c_nSize + 1, -1) {}
    void Insert(unsigned nKey, int nValue)
    {
        // i & (0u - i) is the lowest set bit of i. Inserting key 5 updates slots 6, 8, 16 and so
        // on; a query for key 6 reads slots 7, 6 and 4 and meets the value in slot 6.
        for (unsigned i = nKey + 1; i <= c_nSize; i += i & (0u - i))
            m_tree[i] = std::max(m_tree[i], nValue);
    }
    int Query(unsigned nKey) const
    {
        int n = -1;
        for (unsigned i = nKey + 1; i > 0; i -= i & (0u - i))
            n = std::max(n, m_tree[i]);
        return n;
    }

private:
    static constexpr unsigned c_nSize = 65536;
    std::vector<int> m_tree;
};

// Ranges i and j (i < j) overlap when high(i) >= low(j) and high(j) >= low(i); each i
// with a later partner counts once. Walked from the end: the ranges inserted are the
// later ones, and a later j with low(j) <= high(i) and high(j) >= low(i) exists exactly
// when the prefix maximum of high up to high(i) reaches low(i).
void AddOverlaps(CCMapRanges const& ranges, std::vector<TCMapRangeFinding>& findings)
{
    uint64_t const n = ranges.size();
    if (n < 2)
        return;
    CPrefixMax later;
    std::vector<bool> overlaps(n, false);
    // The query comes before the insert, so a range isn't compared with itself. With 20-7E
    // followed by 70-80, the second finds nothing; the first queries up to 7E, gets 80, and 80 >=
    // 20 marks it. The pair yields one finding.
    for (uint64_t k = n; k-- > 0;) {
        CCodeRange const& r = ranges[k];
        overlaps[k] = later.Query(r.m_nLast) >= static_cast<int>(r.m_nFirst);
        later.Insert(r.m_nFirst, r.m_nLast);
    }
    for (uint64_t k = 0; k < n; ++k)
        if (overlaps[k])
            findings.push_back(TCMapRangeFinding::eOverlap);
}

// For every key, the largest high among the ranges whose low is at most the key.
std::vector<int> PrefixMaxHigh(CCMapRanges const& ranges, unsigned nKeys)
{
    // Each high is first noted at its own low, then a running maximum carries it to the keys
    // above. Keys below every low keep -1, which is less than any code.
    std::vector<int> max(nKeys, -1);
    for (uint64_t k = 0; k < ranges.size(); ++k) {
        CCodeRange const& r = ranges[k];
        if (r.m_nFirst < nKeys)
            max[r.m_nFirst] = std::max(max[r.m_nFirst], static_cast<int>(r.m_nLast));
    }
    for (unsigned i = 1; i < nKeys; ++i)
        max[i] = std::max(max[i], max[i - 1]);
    return max;
}

} // namespace

// Returns one finding per offending range or mapping, so the size of the result is the number of
// offences. Byte lengths are kept apart throughout; only the conflict check sets one-byte against
// two-byte ranges.
std::vector<TCMapRangeFinding> CheckCMapRanges(CCMapRanges const& codeSpace1, CCMapRanges const& codeSpace2,
                                               CCMapRanges const& mappings1, CCMapRanges const& mappings2)
{
    std::vector<TCMapRangeFinding> findings;
    AddOverlaps(codeSpace1, findings);
    AddOverlaps(codeSpace2, findings);

    // A two-byte range r conflicts with a one-byte range s when its first bytes reach s:
    // low(s) <= high(r) >> 8 and high(s) >= low(r) >> 8.
    if (codeSpace1.size() > 0 && codeSpace2.size() > 0) {
        std::vector<int> const max1 = PrefixMaxHigh(codeSpace1, 65536);
        for (uint64_t k = 0; k < codeSpace2.size(); ++k) {
            CCodeRange const& r = codeSpace2[k];
            // With a one-byte range 00-80, the two-byte range 8140-9FFC gives max1[9F] = 80, below
            // the first byte 81, so there is no conflict. Starting at 8000 instead would give 80
            // >= 80 and one finding.
            if (max1[r.m_nLast >> 8] >= (r.m_nFirst >> 8))
                findings.push_back(TCMapRangeFinding::eConflict);
        }
    }

    // A mapping m lies within a range r when low(r) <= low(m) and high(r) >= high(m).
    auto contained = [&](CCMapRanges const& space, CCMapRanges const& mappings) {
        if (mappings.size() == 0)
            return;
        // A mapping must fit in one single range; two adjacent ranges don't add up. For the space
        // 20-7E, the mapping 41-5A finds 7E >= 5A and is covered. With an empty space every entry
        // is -1 and each mapping is reported.
        std::vector<int> const max = PrefixMaxHigh(space, 65536);
        for (uint64_t k = 0; k < mappings.size(); ++k)
            if (max[mappings[k].m_nFirst] < static_cast<int>(mappings[k].m_nLast))
                findings.push_back(TCMapRangeFinding::eUncovered);
    };
    contained(codeSpace1, mappings1);
    contained(codeSpace2, mappings2);
    return findings;
}

// ---------------------------------------------------------------------------------------
// RequireToUnicode

namespace {

bool IsInGlyphList(char const* szName) noexcept
{
    // A code without a glyph name counts as not listed.
    return szName && FindGlyph(szName) > 0;
}

std::string StringOf(CObjectPtr const& p)
{
    if (!RUV::IsObjectAddress(p.get()) || !p->IsString())
        return std::string();
    CString const& s = p->GetStringValue();
    // The length is passed explicitly, so zero bytes inside the string don't cut it short.
    return std::string(reinterpret_cast<char const*>(s.GetData()), static_cast<std::size_t>(s.GetLength()));
}

} // namespace

// Tells whether text can't be derived from the font's own encoding. A missing font or encoding
// answers true, as nothing is then known about its characters.
bool RequireToUnicode(CFont* pFont)
{
    if (!RUV::IsObjectAddress(pFont))
        return true;
    CEncoding* const pEncoding = pFont->GetEncoding();
    if (!pEncoding)
        return true;
    if (pFont->IsCID()) {
        CObjectPtr const pInfo = static_cast<CObjectPtr const&>(*pFont)->GetEntry("DescendantFonts")->GetAt(0)->GetEntry("CIDSystemInfo");
        std::string const registry = StringOf(pInfo->GetEntry("Registry"));
        std::string const ordering = StringOf(pInfo->GetEntry("Ordering"));
        // Only the four Adobe CJK collections are exempt. A missing or non-string Registry or
        // Ordering becomes an empty string through StringOf, matches nothing and so requires the
        // map.
        return !(registry == "Adobe" &&
                 (ordering == "Japan1" || ordering == "Korea1" || ordering == "CNS1" || ordering == "GB1"));
    }
    char const* szName = pEncoding->GetName();
    if (Is(szName, "MacRomanEncoding") || Is(szName, "MacExpertEncoding") || Is(szName, "WinAnsiEncoding"))
        return false;
    if (pFont->GetType() == CFont::eTrueType) {
        if (CFontDescriptor* const pDescriptor = pFont->GetFontDescriptor())
            return (pDescriptor->GetFlags() & 4) != 0;
        return pFont->IsSymbolic();
    }
    unsigned char const* pUsed = pFont->GetCIDSet();
    int const nCount = pFont->GetCIDCount();
    // For the remaining simple fonts, one used code whose glyph name isn't in the list is enough
    // to need the map. Without usage data no code is examined and the answer is false.
    for (int nCode = 0; pUsed && nCode < nCount; ++nCode)
        if (pUsed[nCode] && !IsInGlyphList(pEncoding->Decode(nCode)))
            return true;
    return false;
}

} // namespace PDF
