/*
 * Builds and serves a map from 16-bit keys to Unicode text. CToUnicode::Create either runs CParser
 * over a CMap stream or, for a name beginning with Identity, derives the map from the encoding's
 * own code ranges. Single-unit texts go to m_Ranges and other texts to m_StringRanges, whose
 * values are offsets into the zero-terminated pool m_Unicodes. Parsing appends entries in file
 * order, so Invert has to run afterwards to sort them and settle overlaps before lookups begin.
 * Lookups that find nothing in the map's own ranges fall back on the collection's ordering or on
 * the encoding.
 */
#include <rudadu/font/pdfencoding.h>

#include <rudadu/fontprog/pdffontprogram.h>
#include <rudadu/syntax/pdfobject.h>
#include <rudadu/fontfile/psscanner.h>

#include <duzuru/core/ruvcrtl.h>
#include <duzuru/core/ruvlog.h>
#include <duzuru/core/ruvstream.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace PDF {

namespace {

// The value moves in step with the key: with first 5 and value 0x41, key 7 gives 0x43. The key
// must lie inside the range, since nothing here checks it, and the cast makes values past 0xFFFF
// wrap to 0.
inline uint16_t ValueAt(CCodeRange const& r, int nKey) noexcept
{
    return static_cast<uint16_t>(r.m_nValue + (nKey - r.m_nFirst));
}

// For equal first keys the shorter range sorts first, so Invert meets it before a longer one that
// may replace it.
bool RangeLess(CCodeRange const& a, CCodeRange const& b) noexcept
{
    return a.m_nFirst != b.m_nFirst ? a.m_nFirst < b.m_nFirst : a.m_nLast < b.m_nLast;
}

// A destination: at most kMaxUnits UTF-16 units.
struct CDestination {
    unsigned short m_units[CToUnicode::kMaxUnits];
    unsigned long m_nCount = 0;
};

// String bytes paired big-endian into units (an odd last byte makes a unit of its own).
void ToUnits(unsigned char const* p, int nLength, CDestination& d)
{
    d.m_nCount = 0;
    for (int i = 0; i < nLength; i += 2) {
        // The count is tested before each write, so a longer string is cut to its first kMaxUnits
        // units and is still used.
        if (d.m_nCount == CToUnicode::kMaxUnits) {
            RUV_LOG_ERROR("Unicode string too long ({:d}).", nLength / 2);
            break;
        }
        d.m_units[d.m_nCount++] =
            i + 1 < nLength ? static_cast<unsigned short>(p[i] << 8 | p[i + 1]) : static_cast<unsigned short>(p[i]);
    }
}

// The source code of a string: its last two bytes big-endian.
unsigned short SourceCode(unsigned char const* p, int nLength)
{
    // An empty string yields code 0. For longer codes the leading bytes are ignored: 01 02 03
    // gives 0x0203.
    if (nLength <= 0)
        return 0;
    if (nLength == 1)
        return p[0];
    return static_cast<unsigned short>(p[nLength - 2] << 8 | p[nLength - 1]);
}

// Both a negative result and 0xFFFF count as "no CID", so callers need a single test for either
// kind of failed lookup.
bool IsNone(int nCID)
{
    return nCID < 0 || nCID == 0xFFFF;
}

// The parser of ToUnicode CMap streams.
class CParser {
public:
    // The encoding is dereferenced at once, so it must not be null; CToUnicode::Create checks that
    // first. The stream, map and encoding are held without ownership and must outlive the parser.
    CParser(RUV::IBasicStream<unsigned char>* pStream, CToUnicode& map, CEncoding* pEncoding, bool bStrict)
        : m_scanner(std::make_unique<PS::CScanner>(pStream)), m_map(map), m_pEncoding(pEncoding), m_bStrict(bStrict)
    {
        int const nCount = pEncoding->GetCIDCount();
        // Without a positive CID count the limit is 65536, which lets every 16-bit key through
        // Store.
        m_nLimit = nCount > 0 ? nCount : 65536;
        m_nCodeLength = pEncoding->GetCodeLength();
        m_bIdentity = pEncoding->IsIdentity();
    }

    // False when the map is to be discarded.
    bool Run(COrdering const*& pOrdering);

private:
    bool Next() { return m_scanner->GetToken(); }
    PS::CScanner::TToken Kind() const { return m_scanner->GetTokenKind(); }
    bool IsString() const { return Kind() == PS::CScanner::eString; }
    // A CMap word may come from the scanner as a plain operator or as a keyword token, so both
    // kinds are accepted and Run then tells words apart by their text.
    bool IsWord() const
    {
        return Kind() == PS::CScanner::eOperator ||
               (Kind() >= PS::CScanner::eFirstKeyword && Kind() <= PS::CScanner::eLastKeyword);
    }

    // Rule A: codes are keys.
    int KeyA(unsigned short nCode, int nLength) const
    {
        // A code of another length than the encoding's is refused in strict mode. Otherwise it is
        // accepted where the encoding gives no meaningful text for it, so a doubtful entry cannot
        // displace a good one.
        if (nLength != m_nCodeLength && (m_bStrict || IsMeaningfulUnicode(m_pEncoding, nCode)))
            return -1;
        return nCode == 0xFFFF ? -1 : nCode;
    }
    // Rule B: keys through the encoding.
    int KeyB(unsigned short nCode, int nLength) const
    {
        // The length of the source string picks the lookup: one byte goes to GetCID1, any other
        // length to GetCID2.
        int nKey = nLength == 1 ? m_pEncoding->GetCID1(nCode) : m_pEncoding->GetCID2(nCode);
        if (IsNone(nKey)) {
            if (m_bStrict)
                return -1;
            // In lenient mode the other lookup gets a try, for maps that write their codes with
            // the wrong number of bytes. Its key is taken if the encoding has no meaningful text
            // for it yet.
            nKey = nLength == 1 ? m_pEncoding->GetCID2(nCode) : m_pEncoding->GetCID1(nCode);
            if (IsNone(nKey) || IsMeaningfulUnicode(m_pEncoding, nKey))
                return -1;
        }
        return nKey;
    }
    void Store(int nKey, CDestination const& d)
    {
        // The -1 that KeyA and KeyB return for a refused code ends here, as does a key at or past
        // the limit; the entry is dropped silently and parsing goes on.
        if (nKey < 0 || nKey >= m_nLimit)
            return;
        auto const k = static_cast<unsigned short>(nKey);
        m_map.AddUnicodeRange(k, k, d.m_units, d.m_nCount);
    }
    // The destination token as units; false for another kind.
    bool Destination(CDestination& d)
    {
        if (IsString()) {
            ToUnits(m_scanner->GetString(), m_scanner->GetStringLength(), d);
            return true;
        }
        // An integer destination, as in the cid forms of the blocks, becomes one unit holding its
        // low 16 bits.
        if (Kind() == PS::CScanner::eInteger) {
            d.m_units[0] = static_cast<unsigned short>(m_scanner->GetIntegerValue());
            d.m_nCount = 1;
            return true;
        }
        return false;
    }

    void SingleBlock();
    // False when the map is to be discarded.
    bool RangeBlock();

    std::unique_ptr<PS::CScanner> m_scanner;
    CToUnicode& m_map;
    CEncoding* m_pEncoding;
    bool m_bStrict;
    // Keys must be below this: the encoding's CID count, or 65536 if that is not positive.
    int m_nLimit;
    int m_nCodeLength;
    // Chooses KeyA over KeyB for single codes and array elements, and lets RangeBlock add a whole
    // range as one entry.
    bool m_bIdentity;
    // The codes of ranges (walked one by one) that the rest of the map may still cost.
    static constexpr int64_t kMaxRangeCodes = int64_t{4} << 16;
    int64_t m_nCodeBudget = kMaxRangeCodes;
    bool m_bBudgetSpent = false;
};

bool CParser::Run(COrdering const*& pOrdering)
{
    // Operands come before their operator, so the latest name is kept until usecmap needs it.
    // Names are cut to 79 characters to leave room for the terminator.
    char szLastName[80] = {};
    while (Next()) {
        PS::CScanner::TToken const kind = Kind();
        if (kind == PS::CScanner::eName) {
            {
                char const* szText = m_scanner->GetText();
                size_t n = 0;
                for (; szText[n] && n + 1 < sizeof szLastName; ++n)
                    szLastName[n] = szText[n];
                szLastName[n] = 0;
            }
            continue;
        }
        if (!IsWord())
            continue;
        char const* szWord = m_scanner->GetText();
        if (std::strcmp(szWord, "endcmap") == 0)
            break;
        if (std::strcmp(szWord, "usecmap") == 0) {
            // The collection is the second part of the name: Adobe-Japan1-UCS2.
            char const* pDash = std::strchr(szLastName, '-');
            // The part between the first and second dash is copied, so Adobe-Japan1-UCS2 yields
            // Japan1. A name with no dash, or with nothing between its dashes, leaves the ordering
            // as it was.
            if (pDash && pDash[1] && pDash[1] != '-') {
                char szPart[80];
                size_t n = 0;
                for (char const* p = pDash + 1; *p && *p != '-' && n + 1 < sizeof szPart; ++p)
                    szPart[n++] = *p;
                szPart[n] = 0;
                pOrdering = GetOrdering(szPart);
            }
        } else if (std::strcmp(szWord, "begincodespacerange") == 0) {
            // The first pair is checked for being two strings, but its values are not used.
            // Further pairs are strings, which the main loop skips. A malformed pair ends the
            // parse, yet what was read before it is kept.
            if (!Next() || !IsString() || !Next() || !IsString())
                break;
            Next();
        } else if (std::strcmp(szWord, "beginbfchar") == 0 || std::strcmp(szWord, "begincidchar") == 0) {
            SingleBlock();
        } else if (std::strcmp(szWord, "beginbfrange") == 0 || std::strcmp(szWord, "begincidrange") == 0) {
            if (!RangeBlock())
                return false;
        }
    }
    return true;
}

void CParser::SingleBlock()
{
    CDestination d;
    // The token that ends the block is consumed by this test, so Run continues with the one after
    // it.
    while (Next() && IsString()) {
        int const nLength = m_scanner->GetStringLength();
        // The code must be taken before Next moves the scanner on, because the destination is read
        // through the same current token.
        unsigned short const nCode = SourceCode(m_scanner->GetString(), nLength);
        if (!Next() || !Destination(d))
            return;
        Store(m_bIdentity ? KeyA(nCode, nLength) : KeyB(nCode, nLength), d);
    }
}

bool CParser::RangeBlock()
{
    CDestination d;
    while (Next() && IsString()) {
        int const nLength = m_scanner->GetStringLength();
        unsigned short const nLow = SourceCode(m_scanner->GetString(), nLength);
        if (!Next() || !IsString())
            return true;
        // Ends of unequal length make the whole map be discarded, and Create then returns null.
        // Other malformed entries here just end the block and keep what was already added.
        if (m_scanner->GetStringLength() != nLength)
            return false;
        int nHigh = SourceCode(m_scanner->GetString(), nLength);
        // An identity range reaching past the limit is shortened instead of refused. If its low
        // code is past the limit too, the high one ends up below it, and the checks further on
        // keep such a range out.
        if (m_bIdentity && nHigh >= m_nLimit)
            nHigh = m_nLimit - 1;
        if (!Next())
            return true;
        if (Kind() == PS::CScanner::eBeginArray) {
            // An array gives each code its own text, starting at the low code. If it has fewer
            // elements than the range has codes, the remaining codes get no entry.
            int nCode = nLow;
            while (Next() && IsString()) {
                ToUnits(m_scanner->GetString(), m_scanner->GetStringLength(), d);
                auto const c = static_cast<unsigned short>(nCode);
                Store(m_bIdentity ? KeyA(c, nLength) : KeyB(c, nLength), d);
                if (nCode >= nHigh) {
                    // Elements beyond the high code have no code; the entry ends with
                    // its bracket, and the block goes on after it.
                    while (Next() && IsString()) {
                    }
                    break;
                }
                nCode = static_cast<uint16_t>(nCode + 1);
            }
            continue;
        }
        if (!Destination(d))
            return true;
        // Here keys equal codes, so one entry covers the range without any lookup and without
        // touching the budget. The text is stored for the first key; readers add the distance from
        // it.
        if (m_bIdentity && nLength == m_nCodeLength) {
            if (nLow < m_nLimit && nHigh < m_nLimit && nHigh >= nLow)
                m_map.AddUnicodeRange(nLow, static_cast<unsigned short>(nHigh), d.m_units, d.m_nCount);
            continue;
        }
        // Each code of a range costs a lookup through the encoding: the codes a whole map
        // may walk are bounded (a few times every 16-bit code), so that ranges repeated
        // without end cost no more than a map of every code would. Past the bound the rest
        // of the map adds nothing.
        int64_t const nCodes = int64_t{nHigh} - nLow + 1;
        if (nCodes > m_nCodeBudget) {
            if (!m_bBudgetSpent)
                RUV_LOG_ERROR("The ToUnicode map's ranges hold more than {:d} codes; the rest are left out.",
                              kMaxRangeCodes);
            m_bBudgetSpent = true;
            // Cuts the range to what the budget still allows: with 100 codes left, a range of 300
            // starting at 0x1000 is walked up to 0x1063. With nothing left the high code falls
            // below the low one and the loop does not run.
            nHigh = static_cast<int>(nLow + m_nCodeBudget - 1);
        }
        // A reversed range has a count of zero or less, which must not give budget back. The
        // second clamp brings the budget to exactly 0 after a range that was cut.
        m_nCodeBudget -= std::max<int64_t>(nCodes, 0);
        m_nCodeBudget = std::max<int64_t>(m_nCodeBudget, 0);
        bool bOverflow = false;
        // The counter is an int because a 16-bit one would wrap from 0xFFFF to 0 and never pass a
        // high code of 0xFFFF. Neighbouring codes may have unrelated keys, so each is stored on
        // its own.
        for (int nCode = nLow; nCode <= nHigh; ++nCode) {
            Store(KeyB(static_cast<unsigned short>(nCode), nLength), d);
            if (d.m_nCount == 0)
                continue;
            // The next code's text: the last unit counts up, carrying into the one before.
            unsigned long i = d.m_nCount;
            bool bCarried = true;
            // Works from the last unit back and stops at the first that does not wrap: 0x0041
            // 0xFFFF becomes 0x0042 0x0000. If every unit wraps, the text restarts at zeros, and
            // this is logged once per range if codes remain.
            while (i-- > 0) {
                d.m_units[i] = static_cast<unsigned short>(d.m_units[i] + 1);
                if (d.m_units[i] != 0) {
                    bCarried = false;
                    break;
                }
            }
            if (bCarried && nCode < nHigh && !bOverflow) {
                bOverflow = true;
                RUV_LOG_ERROR("Unicode overflow");
            }
        }
    }
    return true;
}

// The ligatures that have code points of their own.
unsigned short Ligature(unsigned short const* p, unsigned long n)
{
    if (n == 2 && p[0] == 'f') {
        if (p[1] == 'f')
            return 0xFB00;
        if (p[1] == 'i')
            return 0xFB01;
        if (p[1] == 'l')
            return 0xFB02;
    } else if (n == 3 && p[0] == 'f' && p[1] == 'f') {
        if (p[2] == 'i')
            return 0xFB03;
        if (p[2] == 'l')
            return 0xFB04;
    }
    return 0;
}

} // namespace

// ---------------------------------------------------------------------------------------

CToUnicode::CToUnicode(CEncoding* pEncoding) : m_Encoding(pEncoding) {}

CToUnicode::~CToUnicode()
{
    // The pool is grown with realloc, so it must be released with free and not with delete.
    std::free(m_Unicodes);
}

CToUnicode* CToUnicode::Create(RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> const& pStream, CEncoding* pEncoding,
                               bool bStrict)
{
    // A missing encoding or an unusable stream gives null. On success the caller owns the returned
    // map.
    if (!pEncoding || !RUV::IsObjectAddress(pStream.get()) || !pStream->IsValid())
        return nullptr;
    auto pMap = std::make_unique<CToUnicode>(pEncoding);
    CParser parser(pStream.get(), *pMap, pEncoding, bStrict);
    // Run writes the ordering straight into the map. When it returns false, the unique_ptr
    // destroys the half-filled map.
    if (!parser.Run(pMap->m_Ordering))
        return nullptr;
    // Must follow the parse: GetUnicodes and SetUnicode search the ranges, while the parser adds
    // them in the order of the stream.
    pMap->Invert();
    return pMap.release();
}

CToUnicode* CToUnicode::Create(CObjectPtr const& pObject, CEncoding* pEncoding, bool bStrict)
{
    if (!pEncoding || !RUV::IsObjectAddress(pObject.get()))
        return nullptr;
    if (pObject->IsStream()) {
        CByteStreamPtr const pData = pObject->GetDecodedStream();
        return Create(RUV::CObjectPtr<RUV::IBasicStream<unsigned char>>(pData.get()), pEncoding, bStrict);
    }
    // The first eight characters are compared, so Identity-H and Identity-V both qualify. Any
    // other name gives null.
    if (char const* szName = pObject->GetName(); szName && std::strncmp(szName, "Identity", 8) == 0) {
        auto* pMap = new CToUnicode(pEncoding);
        pMap->MakeIdentity();
        return pMap;
    }
    return nullptr;
}

// The text of a CID is the code that selects it: each code range of the CMap (low, high,
// first CID) becomes the keys first CID onward mapping to the units low onward.
void CToUnicode::MakeIdentity()
{
    // A range whose keys would run past 0xFFFF has no 16-bit key for its tail; a range of
    // the single code 0 is a placeholder, not a mapping.
    auto const addResolved = [this](CCodeRange const* pRanges, int32_t nCount) {
        for (int32_t i = 0; pRanges && i < nCount; ++i) {
            CCodeRange const& r = pRanges[i];
            if (r.m_nLast < r.m_nFirst || (r.m_nFirst == 0 && r.m_nLast == 0))
                continue;
            // Computed in a wider type so that an overrun shows instead of wrapping. Codes 0x20 to
            // 0x7E with first CID 1 give keys 1 to 95, mapped to 0x20 onward.
            unsigned const nLast = unsigned{r.m_nValue} + (r.m_nLast - r.m_nFirst);
            if (nLast > 0xFFFF)
                continue;
            m_Ranges.Add(r.m_nValue, static_cast<unsigned short>(nLast), r.m_nFirst, true);
        }
    };
    if (auto const* pStandard = dynamic_cast<CStandardCMapEncoding const*>(m_Encoding)) {
        // Base records first, so that the records nearer the named CMap win.
        for (int i = pStandard->GetChainLength() - 1; i >= 0; --i) {
            CStandardCMap const* pRecord = pStandard->GetChainEntry(i);
            if (!pRecord)
                continue;
            addResolved(pRecord->m_pRanges1, pRecord->m_nRanges1);
            addResolved(pRecord->m_pRanges2, pRecord->m_nRanges2);
        }
    } else if (auto const* pEmbedded = dynamic_cast<CEmbeddedCMapEncoding const*>(m_Encoding)) {
        CCodeRanges const& one = pEmbedded->GetCIDRanges(1);
        addResolved(one.GetData(), static_cast<int32_t>(one.GetCount()));
        CCodeRanges const& two = pEmbedded->GetCIDRanges(2);
        for (std::size_t i = 0; i < two.GetCount(); ++i) {
            CCodeRange const& r = two[i];
            if (r.m_nLast < r.m_nFirst)
                continue;
            // Keys past 0xFFFF wrap below the first key, which AddUnicodeRange refuses.
            auto const nLast = static_cast<unsigned short>(r.m_nValue + (r.m_nLast - r.m_nFirst));
            unsigned short const nUnit = r.m_nFirst;
            AddUnicodeRange(r.m_nValue, nLast, &nUnit, 1);
        }
    } else {
        RUV_LOG_ERROR("Non standard Identity ToUnicode not implemented for encoding type.");
        // The map stays without ranges of its own but is still returned by Create, so its lookups
        // go to the encoding.
        return;
    }
    Invert();
}

bool CToUnicode::AddUnicode(int nKey, unsigned short nUnicode)
{
    // Rebinds one key to one unit. The scan is linear, so it also works while the entries are
    // unsorted, and it stops at the first range that holds the key.
    auto const k = static_cast<unsigned short>(nKey);
    auto& entries = m_Ranges.Entries();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        CCodeRange& r = entries[i];
        if (k < r.m_nFirst || k > r.m_nLast)
            continue;
        if (ValueAt(r, k) == nUnicode)
            return true;
        // A range of one key is overwritten in place; a longer one has to give up the key first,
        // or two entries would claim it.
        if (r.m_nFirst == r.m_nLast) {
            r.m_nValue = nUnicode;
            m_Ranges.Touch();
            return true;
        }
        // When the first key is removed the value must advance with it, or all the remaining keys
        // would shift by one.
        if (k == r.m_nFirst) {
            ++r.m_nFirst;
            ++r.m_nValue;
        } else if (k == r.m_nLast) {
            --r.m_nLast;
        } else {
            // The key splits the range. With keys 10 to 20 from 100, rebinding 15 leaves 10 to 14
            // and makes 16 to 20 from 106. The rest is computed before r is shortened, and r must
            // not be used after push_back, which may move the entries.
            CCodeRange const rest{static_cast<uint16_t>(k + 1), r.m_nLast, ValueAt(r, k + 1)};
            r.m_nLast = static_cast<uint16_t>(k - 1);
            entries.push_back(rest);
        }
        break;
    }
    m_Ranges.Touch();
    m_Ranges.Add(k, k, nUnicode, false);
    return true;
}

bool CToUnicode::AddUnicodeRange(unsigned short nFirst, unsigned short nLast, unsigned short const* pUnits,
                                 unsigned long nCount)
{
    if (nLast < nFirst)
        return false;
    unsigned short nLigature = pUnits ? Ligature(pUnits, nCount) : 0;
    if (nLigature) {
        pUnits = &nLigature;
        nCount = 1;
    }
    if (nCount == 1) {
        // A single key mapped to unit 0 counts as having no text, so it is reported as handled
        // without being stored.
        if (nFirst == nLast && pUnits[0] == 0)
            return true;
        return m_Ranges.Add(nFirst, nLast, pUnits[0], true);
    }
    // The offset of a string is a 16-bit value: strings past that reach would be read
    // back as other strings.
    if (m_UnicodesLength > 0xFFFF) {
        RUV_LOG_ERROR("ToUnicode string pool is full: the text of keys {:d} to {:d} is dropped.", nFirst, nLast);
        return false;
    }
    // One unit more than the text is needed for the terminating zero. Capacity at least doubles
    // and starts at 64 units, so many short strings cause few reallocations.
    int64_t const nNeeded = int64_t{m_UnicodesLength} + static_cast<int64_t>(nCount) + 1;
    if (nNeeded > m_nPoolCapacity) {
        int64_t nCapacity = std::max<int64_t>(nNeeded, int64_t{m_nPoolCapacity} * 2);
        nCapacity = std::max<int64_t>(nCapacity, 64);
        auto* p = static_cast<unsigned short*>(std::realloc(m_Unicodes, static_cast<size_t>(nCapacity) * 2));
        if (!p) {
            RUV_LOG_ERROR("Failed to reallocate memory for m_Unicodes");
            return false;
        }
        // The member is replaced after realloc has succeeded; on failure the old pool and its
        // strings remain valid.
        m_Unicodes = p;
        m_nPoolCapacity = static_cast<int32_t>(nCapacity);
    }
    // Appended unsorted: Invert later orders the string ranges and calls Touch. The value stored
    // is the pool offset, not a character.
    m_StringRanges.Entries().push_back(CCodeRange{nFirst, nLast, static_cast<uint16_t>(m_UnicodesLength)});
    if (nCount > 0)
        std::memcpy(m_Unicodes + m_UnicodesLength, pUnits, nCount * 2);
    m_Unicodes[m_UnicodesLength + static_cast<int32_t>(nCount)] = 0;
    m_UnicodesLength = static_cast<int32_t>(nNeeded);
    return true;
}

bool CToUnicode::SetUnicode(int nKey, unsigned short const* pUnits, unsigned long nCount)
{
    auto const k = static_cast<unsigned short>(nKey);
    auto& entries = m_Ranges.Entries();
    // This binary search needs m_Ranges sorted and free of overlaps. It finds the first range that
    // ends at or after the key, which holds the key if it also starts no later.
    auto it = std::lower_bound(entries.begin(), entries.end(), k,
                               [](CCodeRange const& r, unsigned short key) { return r.m_nLast < key; });
    if (it != entries.end() && it->m_nFirst <= k) {
        CCodeRange& r = *it;
        if (r.m_nFirst == r.m_nLast && nCount == 1 && pUnits) {
            r.m_nValue = pUnits[0];
            return true;
        }
        // The key must leave m_Ranges before a longer text is added, because GetUnicodes looks
        // there first and would never reach the string.
        if (r.m_nFirst == r.m_nLast) {
            entries.erase(it);
        } else if (r.m_nFirst == k) {
            ++r.m_nFirst;
            ++r.m_nValue;
        } else if (r.m_nLast == k) {
            --r.m_nLast;
        } else {
            // Same split as in AddUnicode. Add may move the entries, so r is finished with before
            // the call. A rest of one key with value 0 is dropped, since it stands for no text.
            CCodeRange const rest{static_cast<uint16_t>(k + 1), r.m_nLast, ValueAt(r, k + 1)};
            r.m_nLast = static_cast<uint16_t>(k - 1);
            m_Ranges.Touch();
            if (!(rest.m_nFirst == rest.m_nLast && rest.m_nValue == 0))
                m_Ranges.Add(rest.m_nFirst, rest.m_nLast, rest.m_nValue, true);
        }
        m_Ranges.Touch();
    }
    AddUnicodeRange(k, k, pUnits, nCount);
    Invert();
    return true;
}

void CToUnicode::SetCIDToUnicodeMap(unsigned short const* pValues, int nCount)
{
    // Replaces the ranges and strings; Clear leaves m_Ordering and m_Encoding alone.
    Clear();
    auto& entries = m_Ranges.Entries();
    for (int i = 0; i < nCount && i < 65536; ++i) {
        if (pValues[i] == 0)
            continue;
        if (!entries.empty()) {
            CCodeRange& last = entries.back();
            // A value that continues the last range extends it: the array 0, 65, 66, 68 gives keys
            // 1 to 2 from 65 and key 3 from 68. Zero means unmapped. The keys are visited in
            // ascending order, so no sort is needed afterwards.
            if (last.m_nLast + 1 == i && ValueAt(last, i) == pValues[i]) {
                last.m_nLast = static_cast<uint16_t>(i);
                continue;
            }
        }
        entries.push_back(CCodeRange{static_cast<uint16_t>(i), static_cast<uint16_t>(i), pValues[i]});
    }
    m_Ranges.Touch();
}

void CToUnicode::SetEncoding(CFontProgram* pProgram)
{
    if (pProgram)
        pProgram->OnGetUnicodeRanges(m_ReverseRanges, m_Ranges);
}

void CToUnicode::Clear()
{
    m_ReverseRanges.Clear();
    m_Ranges.Clear();
    m_StringRanges.Clear();
    std::free(m_Unicodes);
    m_Unicodes = nullptr;
    // Length and capacity must go to zero with the pointer, so that the next string makes
    // AddUnicodeRange allocate a new pool.
    m_UnicodesLength = 0;
    m_nPoolCapacity = 0;
}

// Sorts the ranges, then compacts them in place by comparing each with the last one kept. The
// write position never passes the read position, and r is a copy, so no unread entry is lost.
void CToUnicode::Invert()
{
    auto& entries = m_Ranges.Entries();
    std::stable_sort(entries.begin(), entries.end(), RangeLess);
    std::size_t nKept = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        CCodeRange r = entries[i];
        if (nKept == 0) {
            entries[nKept++] = r;
            continue;
        }
        CCodeRange& s = entries[nKept - 1];
        int const b = r.m_nFirst, h = r.m_nLast, g = r.m_nValue;
        int const f = s.m_nFirst, c = s.m_nLast, v = s.m_nValue;
        if (b > c) {
            // Ranges that touch and whose values run on are joined: keys 1 to 3 from 65 and 4 to 6
            // from 68 become 1 to 6 from 65.
            if (b == c + 1 && static_cast<uint16_t>(g) == static_cast<uint16_t>(v + (c - f) + 1))
                s.m_nLast = r.m_nLast;
            else
                entries[nKept++] = r;
        } else if (static_cast<uint16_t>(g) == static_cast<uint16_t>(v + (b - f))) {
            if (h > c)
                s.m_nLast = r.m_nLast;
        } else if (c - f < h - b) {
            if (f == b) {
                s = r;
            } else {
                s.m_nLast = static_cast<uint16_t>(b - 1);
                entries[nKept++] = r;
            }
        } else if (h > c) {
            r.m_nFirst = static_cast<uint16_t>(c + 1);
            r.m_nValue = static_cast<uint16_t>(g + (c - b) + 1);
            entries[nKept++] = r;
        }
    }
    entries.resize(nKept);
    m_Ranges.Touch();
    std::stable_sort(m_StringRanges.Entries().begin(), m_StringRanges.Entries().end(), RangeLess);
    m_StringRanges.Touch();
}

bool CToUnicode::GetRanges(CCodeRanges& out) const
{
    out = m_Ranges;
    return !m_Ranges.IsEmpty();
}

bool CToUnicode::HasUnicodes() const
{
    if (!m_Ranges.IsEmpty() || !m_StringRanges.IsEmpty() || (m_Ordering && m_Ordering->m_nRanges > 1))
        return true;
    return m_Encoding && m_Encoding->HasUnicodes();
}

unsigned long CToUnicode::GetUnicodes(unsigned short nKey, unsigned short* pBuffer, unsigned long nCapacity) const
{
    // Sources are asked in a fixed order: single units, strings, ordering, encoding. A hit here
    // returns 1 even without a buffer, so a caller can ask for the length alone.
    if (CCodeRange const* r = m_Ranges.Find(nKey)) {
        if (pBuffer && nCapacity > 0)
            pBuffer[0] = ValueAt(*r, nKey);
        return 1;
    }
    if (!m_StringRanges.IsEmpty()) {
        unsigned long const n = GetException(m_StringRanges.GetData(), static_cast<int>(m_StringRanges.GetCount()),
                                             m_Unicodes, nKey, pBuffer, nCapacity);
        if (n > 0)
            return n;
    }
    // Once an ordering is set and there is a buffer, its answer is final, even if it is 0; without
    // a buffer the encoding is asked instead.
    if (m_Ordering && pBuffer && nCapacity > 0)
        return PDF::GetUnicodes(m_Ordering, nKey, pBuffer, nCapacity);
    return m_Encoding ? m_Encoding->GetUnicodes(nKey, pBuffer, nCapacity) : 0;
}

bool CToUnicode::GetCIDToUnicodeMap(wchar_t* pMap, int nCount) const
{
    if (!pMap || nCount <= 0)
        return false;
    std::fill(pMap, pMap + nCount, 0);
    // The encoding fills the table first, so that the map's own ranges and then its strings
    // overwrite it.
    bool bResult = m_Encoding ? m_Encoding->GetCIDToUnicodeMap(pMap, nCount) : false;
    for (std::size_t i = 0; i < m_Ranges.GetCount(); ++i) {
        CCodeRange const& r = m_Ranges[i];
        for (int k = r.m_nFirst; k <= r.m_nLast && k < nCount; ++k)
            pMap[k] = static_cast<wchar_t>(ValueAt(r, k));
    }
    if (!m_Ranges.IsEmpty())
        bResult = true;
    for (std::size_t i = 0; i < m_StringRanges.GetCount(); ++i) {
        CCodeRange const& r = m_StringRanges[i];
        unsigned short const* p = m_Unicodes + r.m_nValue;
        size_t const n = ruv_wcslen(p);
        unsigned int cp = 0;
        // A table slot holds one character, so a string is used if it decodes to exactly one code
        // point, as the pair D83D DE00 does to 0x1F600. Longer texts are skipped, leaving the slot
        // as it was.
        if (n == 0 || UTF16_to_UTF32_char(&cp, p, p + n) != p + n || cp == RUV_UTF_INVALID)
            continue;
        // The pool holds the text of the first key; later keys count up from its code point.
        for (int k = r.m_nFirst; k <= r.m_nLast && k < nCount; ++k)
            pMap[k] = static_cast<wchar_t>(cp + static_cast<unsigned>(k - r.m_nFirst));
        bResult = true;
    }
    return bResult;
}

void CToUnicode::GetUnicodeSubsets(unsigned int* pBits) const
{
    if (!pBits)
        return;
    // The array must hold four elements. The encoding's bits come first and the map's ranges are
    // added to them; string ranges contribute nothing.
    if (m_Encoding)
        m_Encoding->GetUnicodeSubsets(pBits);
    else
        std::fill(pBits, pBits + 4, 0u);
    for (std::size_t i = 0; i < m_Ranges.GetCount(); ++i) {
        CCodeRange const& r = m_Ranges[i];
        SetUSB(r.m_nValue, ValueAt(r, r.m_nLast), pBits);
    }
}

int CToUnicode::EncodeEx(unsigned short nUnicode) const
{
    // When reverse ranges exist they decide alone: a character missing there gives -1, without a
    // look at the other sources.
    if (!m_ReverseRanges.IsEmpty()) {
        CCodeRange const* r = m_ReverseRanges.Find(nUnicode);
        return r ? ValueAt(*r, nUnicode) : -1;
    }
    for (std::size_t i = 0; i < m_Ranges.GetCount(); ++i) {
        CCodeRange const& r = m_Ranges[i];
        // The sum is made in int, so a range ending near 0xFFFF does not wrap. With keys 10 to 20
        // from 0x41, character 0x43 gives key 12. The first matching range wins, and texts held as
        // strings are not searched.
        if (nUnicode >= r.m_nValue && nUnicode <= r.m_nValue + (r.m_nLast - r.m_nFirst))
            return nUnicode + r.m_nFirst - r.m_nValue;
    }
    return m_Encoding ? m_Encoding->EncodeEx(nUnicode) : -1;
}

bool IsMeaningfulUnicode(IToUnicode const* pMap, int nKey)
{
    if (!pMap)
        return false;
    unsigned short units[12];
    unsigned long const n = pMap->GetUnicodes(static_cast<unsigned short>(nKey), units, 12);
    if (n == 0)
        return false;
    // Text of two or more units counts as meaningful without a look at its content.
    if (n >= 2)
        return true;
    unsigned short const u = units[0];
    // A single unit fails if it is a control code up to 0x1F, the byte order mark 0xFEFF, a value
    // from 0xFFF9 up, or lies in 0xD800 to 0xF8FF, which spans the surrogates and the private use
    // area.
    return u > 0x1F && u < 0xFFF9 && u != 0xFEFF && (u < 0xD800 || u > 0xF8FF);
}

} // namespace PDF
