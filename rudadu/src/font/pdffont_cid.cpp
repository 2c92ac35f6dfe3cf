// Composite fonts: the Type 0 font with its CMap encoding and ToUnicode map, and its
// descendant CID font with widths, vertical metrics and the CID-to-glyph map.
#include <rudadu/font/pdffont.h>

#include <rudadu/document/pdfdoc.h>
#include <rudadu/font/pdfencoding.h>
#include <rudadu/fontprog/pdffontprogram.h>
#include <rudadu/syntax/pdfobject.h>
#include <rudadu/syntax/pdfstring.h>

#include <duzuru/core/ruvcrtl.h>
#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvlog.h>
#include <duzuru/core/ruvstream.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace PDF {

namespace {

// Answers width, vertical metric and glyph questions for composite fonts. The Type 0 font finds
// its descendant on first use and hands such questions to it, keeping the encoding, the ToUnicode
// map and the name to itself. The descendant parses W and W2 once into tables of CID ranges, sorts
// them and searches them by CID; a flat table and an array of widths give the same answers faster.
// The CID count links the two classes: -1 means not yet known, making the glyph map settles it,
// and OnUpdateCIDCount carries a change to both fonts and their arrays.
bool Present(CObjectPtr const& p)
{
    return RUV::IsObjectAddress(p.get()) && p->GetType() != CObject::eNull;
}

// 0 when absent or not a number.
double RealValueOf(CObjectPtr const& p)
{
    return p->IsNumber() ? p->GetRealValue() : 0.0;
}

int IntegerValueOf(CObjectPtr const& p)
{
    return p->IsNumber() ? p->GetIntegerValue() : 0;
}

// The decoded data of a stream, or for a bare stream made in memory (no dictionary, no
// filters) its bytes from the start.
CByteStreamPtr DataOf(CObjectPtr const& pStream)
{
    CByteStreamPtr pData = pStream->GetDecodedStream();
    if (RUV::IsObjectAddress(pData.get()) && pData->IsValid())
        return pData;
    // The bytes are rewound here because a stream made in memory may stand at its end after
    // writing. The result can still be null or invalid, so the caller has to test it again.
    pData = CByteStreamPtr(pStream->GetStream());
    if (RUV::IsObjectAddress(pData.get()))
        pData->Reset();
    return pData;
}

// A null p makes a new block. The count is raised to at least 1, so that an empty array still gets
// a real pointer and realloc is not asked for zero bytes. Added elements hold no defined value
// until the caller fills them, and the block has to be released with free, not delete.
template <class T>
T* Grow(T* p, int nCount)
{
    auto* q = static_cast<T*>(std::realloc(p, sizeof(T) * static_cast<size_t>(std::max(nCount, 1))));
    if (!q)
        RUV::ThrowMemoryAllocateError();
    return q;
}

// Merges a new range into a table of ranges with a value (widths, vertical metrics): the
// first range in storage order that overlaps the new one gives way or joins it; other
// overlapped ranges stay as they are.
template <class R, class Same>
void Merge(std::vector<R>& table, R const& n, bool bScan, Same same)
{
    // Without a scan the range is simply appended, which is right only when the caller knows that
    // nothing stored overlaps it. This keeps the loading of long tables from going through all
    // earlier ranges for each new one.
    if (bScan) {
        for (std::size_t i = 0; i < table.size(); ++i) {
            R& e = table[i];
            if (!(e.m_nFirst <= n.m_nLast && e.m_nLast >= n.m_nFirst))
                continue;
            // Equal values need no cut: the stored range widens to cover both. With 10 to 20
            // stored and 15 to 30 added at the same width, one range 10 to 30 remains.
            if (same(e, n)) {
                e.m_nFirst = std::min(e.m_nFirst, n.m_nFirst);
                e.m_nLast = std::max(e.m_nLast, n.m_nLast);
                return;
            }
            // The stored range lies wholly inside the new one, so its slot is reused and nothing
            // is appended.
            if (e.m_nFirst >= n.m_nFirst && e.m_nLast <= n.m_nLast) {
                e = n;
                return;
            }
            // The new range covers the start of the stored one, which keeps its tail. The tail is
            // not empty, since full cover was handled above, and so m_nLast + 1 cannot pass 65535.
            if (e.m_nFirst >= n.m_nFirst) {
                e.m_nFirst = static_cast<uint16_t>(n.m_nLast + 1);
            } else if (e.m_nLast > n.m_nLast) {
                // The new range falls inside the stored one, which splits in two. With 10 to 20
                // stored and 13 to 15 added, e becomes 10 to 12, rest 16 to 20, and the new range
                // is appended after them. The push_back may move the table, so e must not be
                // touched after it.
                R rest = e;
                rest.m_nFirst = static_cast<uint16_t>(n.m_nLast + 1);
                e.m_nLast = static_cast<uint16_t>(n.m_nFirst - 1);
                table.push_back(rest);
            } else {
                e.m_nLast = static_cast<uint16_t>(n.m_nFirst - 1);
            }
            break;
        }
    }
    table.push_back(n);
}

// Binary search over a table sorted by first CID.
template <class R>
R const* Search(std::vector<R> const& table, int nCID)
{
    int lo = 0;
    int hi = static_cast<int>(table.size()) - 1;
    while (lo <= hi) {
        int const mid = (lo + hi) / 2;
        R const& r = table[static_cast<std::size_t>(mid)];
        if (nCID < r.m_nFirst)
            hi = mid - 1;
        else if (r.m_nLast >= nCID)
            return &r;
        else
            lo = mid + 1;
    }
    return nullptr;
}

// Room for n more ranges, growing geometrically: W arrays are mostly made of many
// one-element groups.
template <class R>
void Reserve(std::vector<R>& table, std::size_t n)
{
    // Reserving just the exact need would move the whole table for each one-element group. With
    // 100 ranges in a full table of capacity 100 and one more wanted, the capacity goes to 200.
    if (table.capacity() < table.size() + n)
        table.reserve(std::max(table.size() + n, 2 * table.capacity()));
}

// The CIDs of a sub-array group start at c and stop at the last CID there is.
int GroupCount(int nFirst, int nCount)
{
    // A group that starts at 65534 and lists 5 values yields 2, for CIDs 65534 and 65535. Without
    // the limit the cast to 16 bits would wrap and give the rest to CIDs 0, 1 and 2.
    return std::max(0, std::min(nCount, 0x10000 - nFirst));
}

} // namespace

// ---------------------------------------------------------------------------------------
// CType0Font

CType0Font::~CType0Font()
{
    delete m_pEncoding;
    delete m_pToUnicode;
}

// Takes the first entry of DescendantFonts and keeps it once found. A failure is not remembered,
// so every caller must be ready for null, and the lookup runs again on the next call.
CCIDFont* CType0Font::GetDescendant()
{
    if (m_pDescendant)
        return m_pDescendant;
    CObjectPtr const pFirst = (*this)->GetEntry("DescendantFonts")->GetAt(0);
    if (!Present(pFirst))
        return nullptr;
    // A descendant that is this font again, or another Type 0 font, is no CID font.
    m_pDescendant = dynamic_cast<CCIDFont*>(CFont::Create(m_pDocument, pFirst));
    return m_pDescendant;
}

// 0 stands for a font whose descendant cannot be had.
int CType0Font::GetType()
{
    CCIDFont* pDescendant = GetDescendant();
    return pDescendant ? pDescendant->GetType() : 0;
}

double CType0Font::GetW0(int nCID)
{
    CCIDFont* pDescendant = GetDescendant();
    return pDescendant ? pDescendant->GetW0(nCID) : 0;
}

double CType0Font::GetW1(int nCID)
{
    CCIDFont* pDescendant = GetDescendant();
    return pDescendant ? pDescendant->GetW1(nCID) : 0;
}

// A null result means that there is no descendant; a descendant itself answers every CID, if need
// be with its default metric.
CVerticalMetric const* CType0Font::GetW2(int nCID)
{
    CCIDFont* pDescendant = GetDescendant();
    return pDescendant ? pDescendant->GetW2(nCID) : nullptr;
}

CFontDescriptor* CType0Font::GetFontDescriptor()
{
    CCIDFont* pDescendant = GetDescendant();
    return pDescendant ? pDescendant->GetFontDescriptor() : nullptr;
}

uint16_t* CType0Font::GetToGIDMap()
{
    CCIDFont* pDescendant = GetDescendant();
    return pDescendant ? pDescendant->GetToGIDMap() : nullptr;
}

double const* CType0Font::GetWidths()
{
    // The count has to be settled first. A descendant that knows no count of its own gets it from
    // GetCIDCount through OnUpdateCIDCount; otherwise it would build its array of widths for zero
    // CIDs.
    GetCIDCount();
    CCIDFont* pDescendant = GetDescendant();
    return pDescendant ? pDescendant->GetWidths() : nullptr;
}

double CType0Font::GetLegacySpaceWidth()
{
    return OnGetSpaceWidth();
}

// The descendant's name comes before this font's own, with BaseFont tried before Name. An empty
// name counts as missing at each step.
char const* CType0Font::_GetBaseFont()
{
    if (CCIDFont* pDescendant = GetDescendant()) {
        char const* sz = (*pDescendant)->GetEntry("BaseFont")->GetName();
        if (!sz || !*sz)
            sz = (*pDescendant)->GetEntry("Name")->GetName();
        if (sz && *sz)
            return sz;
    }
    return CFont::_GetBaseFont();
}

// Turns the name into UTF-16 in three attempts: as UTF-8, then as codes of the font's CMap, and at
// last through CName::Name2UTF16. The result is kept in m_baseFont, and the pointer returned leads
// into that member.
unsigned short const* CType0Font::GetBaseFont()
{
    if (!m_baseFont.empty())
        return m_baseFont;
    char const* const sz = _GetBaseFont();
    size_t const nLength = std::strlen(sz);
    // One unit for each byte and one for the end is enough, since UTF-8 never takes fewer bytes
    // than UTF-16 takes units.
    std::vector<unsigned short> units(nLength + 1, 0);
    if (nLength == 0 || UTF8_to_UTF16(sz, nLength + 1, units.data(), units.size()) != 0) {
        m_baseFont = units.data();
        return m_baseFont;
    }
    // Bytes that are not UTF-8: codes of the font's own CMap, when each gives one unit.
    CEncoding* pEncoding = GetEncoding();
    std::vector<unsigned short> text;
    bool bDecoded = true;
    for (size_t i = 0; i < nLength && bDecoded;) {
        auto const b = static_cast<unsigned char>(sz[i]);
        // A single byte is tried first; if it is no code, it is joined with the next byte, high
        // byte first. The bytes 82 and A0 are thus looked up as the code 0x82A0. A lone lead byte
        // at the end of the name ends this attempt.
        int nCID = pEncoding->GetCID1(b);
        if (nCID < 0 || nCID == 0xFFFF) {
            if (i + 1 >= nLength) {
                bDecoded = false;
                break;
            }
            nCID = pEncoding->GetCID2(static_cast<unsigned short>((b << 8) | static_cast<unsigned char>(sz[i + 1])));
            i += 2;
            if (nCID < 0 || nCID == 0xFFFF) {
                bDecoded = false;
                break;
            }
        } else {
            ++i;
        }
        unsigned short u[2] = {0, 0};
        unsigned long const n = pEncoding->GetUnicodes(static_cast<unsigned short>(nCID), u, 2);
        // A CID that stands for no character or for several makes the whole reading doubtful, so
        // the text decoded so far is given up rather than returned in part.
        if (n != 1 || u[0] == 0)
            bDecoded = false;
        else
            text.push_back(u[0]);
    }
    if (bDecoded) {
        text.push_back(0);
        m_baseFont = text.data();
        return m_baseFont;
    }
    CName::Name2UTF16(units.data(), static_cast<unsigned long>(units.size()), sz);
    units.back() = 0;
    m_baseFont = units.data();
    return m_baseFont;
}

// Never returns null: a missing or unreadable Encoding entry gives Identity-H. Other methods here,
// such as GetBaseFont and OnGetSpaceWidth, use the result without a test.
CEncoding* CType0Font::GetEncoding()
{
    if (m_pEncoding)
        return m_pEncoding;
    CObjectPtr const pEntry = (*this)->GetEntry("Encoding");
    if (Present(pEntry))
        m_pEncoding = CEncoding::Create(pEntry, this, true);
    if (!m_pEncoding)
        m_pEncoding = new CStandardCMapEncoding("Identity-H");
    // The ordering names the character collection the CIDs belong to, and is set once, when the
    // encoding is made. The descendant's CIDSystemInfo is preferred; this font's own is read if
    // the descendant has none.
    if (CCIDFont* pDescendant = GetDescendant()) {
        CObjectPtr pInfo = (*pDescendant)->GetEntry("CIDSystemInfo");
        if (!pInfo->IsDictionary())
            pInfo = (*this)->GetEntry("CIDSystemInfo");
        CObjectPtr const pOrdering = pInfo->GetEntry("Ordering");
        if (pOrdering->IsString()) {
            CTextString const ordering(pOrdering->GetStringValue());
            m_pEncoding->SetOrdering(ordering.GetLocal());
        }
    }
    return m_pEncoding;
}

// Gives the map of the file if it can be read, else the encoding, which can answer the same
// questions. A caller that needs a real CToUnicode object uses CreateToUnicode.
IToUnicode* CType0Font::GetToUnicode()
{
    if (m_pToUnicode)
        return m_pToUnicode;
    if (!m_bToUnicodeTried) {
        // The flag is set before the attempt, so that an absent or unreadable map is not parsed
        // again at each call.
        m_bToUnicodeTried = true;
        CObjectPtr const pEntry = (*this)->GetEntry("ToUnicode");
        if (Present(pEntry)) {
            m_pToUnicode = CToUnicode::Create(pEntry, GetEncoding(), false);
            if (m_pToUnicode)
                return m_pToUnicode;
        }
    }
    return GetEncoding();
}

// GetToUnicode runs first so that an existing map of the file is loaded and not hidden by an empty
// one. Once a new map is made here, GetToUnicode returns it instead of the encoding. The font
// keeps ownership.
CToUnicode* CType0Font::CreateToUnicode()
{
    if (m_pToUnicode)
        return m_pToUnicode;
    GetToUnicode();
    if (!m_pToUnicode)
        m_pToUnicode = new CToUnicode(GetEncoding());
    return m_pToUnicode;
}

int CType0Font::GetCIDCount()
{
    if (m_nCIDCount != -1)
        return m_nCIDCount;
    CCIDFont* pDescendant = GetDescendant();
    if (!pDescendant)
        return CFont::GetCIDCount();
    int const nCount = pDescendant->GetCIDCount();
    if (nCount != 0) {
        m_nCIDCount = nCount;
        return nCount;
    }
    // A descendant that counts no CIDs, for instance one without a font program, takes over the
    // count of the base class. Passing it on lets the descendant's arrays and range checks agree
    // with what this font reports.
    int const nOwn = CFont::GetCIDCount();
    pDescendant->OnUpdateCIDCount(0, nOwn);
    return nOwn;
}

// Both fonts store a count of their own, so both have to be told. The descendant goes first, and
// the base class then updates this font.
void CType0Font::OnUpdateCIDCount(int nOld, int nNew)
{
    if (CCIDFont* pDescendant = GetDescendant())
        pDescendant->OnUpdateCIDCount(nOld, nNew);
    CFont::OnUpdateCIDCount(nOld, nNew);
}

// Goes from the most exact answer to the roughest: the width of the glyph mapped to U+0020, the
// descendant's estimate, then fixed values. A width of 0 counts as no answer at each step.
double CType0Font::OnGetSpaceWidth()
{
    if (IToUnicode* pMap = GetToUnicode()) {
        int const nCode = pMap->EncodeEx(0x20);
        // This leaves out both -1, the answer for a character without a code, and 0.
        if (nCode > 0) {
            if (double const w = GetW0(nCode); w != 0)
                return w;
        }
    }
    if (CCIDFont* pDescendant = GetDescendant()) {
        if (double const w = pDescendant->GetSpaceWidth(); w != 0)
            return w;
    }
    if (GetEncoding()->IsVertical())
        return 1000;
    CFontDescriptor* pDescriptor = GetFontDescriptor();
    int const nFlags = pDescriptor ? pDescriptor->GetFlags() : 0;
    // Bit 1 of the PDF font flags marks a fixed-pitch font, which gets 600. A font without a
    // descriptor has flags 0 and gets 278.
    return (nFlags & 1) ? 600 : 278;
}

// ---------------------------------------------------------------------------------------
// CCIDFont

CCIDFont::CCIDFont(CDocument* pDocument, CObjectPtr const& pDictionary) : CFont(pDocument, pDictionary) {}

// These arrays come from Grow, that is from realloc, and so need free.
CCIDFont::~CCIDFont()
{
    std::free(m_pWidthCache);
    std::free(m_pGlyphMap);
}

// Orders ranges by first CID. Both values are 16 bits wide and widen to int, so the difference
// cannot overflow.
int CCIDFont::comp_cw0(void const* pLeft, void const* pRight)
{
    return static_cast<CWidthRange const*>(pLeft)->m_nFirst - static_cast<CWidthRange const*>(pRight)->m_nFirst;
}

int CCIDFont::comp_cw2(void const* pLeft, void const* pRight)
{
    return static_cast<CVerticalMetric const*>(pLeft)->m_nFirst -
           static_cast<CVerticalMetric const*>(pRight)->m_nFirst;
}

// Marks the CIDs of a range in a bitmap, one bit for each CID, and tells whether some of them were
// marked before. The answer decides whether Merge has to scan. It also returns true, without
// marking, when no bitmap is in place.
bool CCIDFont::Hold(uint16_t nFirst, uint16_t nLast)
{
    if (m_held.empty())
        return true; // outside a load nothing is known: scan
    bool bHeld = false;
    for (unsigned w = nFirst >> 6u; w <= static_cast<unsigned>(nLast >> 6u); ++w) {
        // Full words are masked whole, the first and last just in part. For CIDs 60 to 70, word 0
        // gets bits 60 to 63 and word 1 bits 0 to 6. When both ends fall in one word, both cuts
        // apply to the same mask.
        uint64_t mask = ~uint64_t{0};
        if (w == static_cast<unsigned>(nFirst >> 6u))
            mask &= ~uint64_t{0} << (nFirst & 63u);
        if (w == static_cast<unsigned>(nLast >> 6u))
            mask &= ~uint64_t{0} >> (63u - (nLast & 63u));
        bHeld = bHeld || (m_held[w] & mask) != 0;
        m_held[w] |= mask;
    }
    return bHeld;
}

void CCIDFont::AddW0(uint16_t nFirst, uint16_t nLast, double dWidth)
{
    if (nLast < nFirst)
        return;
    // The flat table is a copy of the ranges and would give old widths once they change. GetW0
    // searches the ranges while it is empty.
    m_directWidths.clear();
    bool const bScan = Hold(nFirst, nLast);
    Merge(m_widths, CWidthRange{nFirst, nLast, dWidth}, bScan,
          [](CWidthRange const& a, CWidthRange const& b) { return a.m_dWidth == b.m_dWidth; });
}

void CCIDFont::AddW2(uint16_t nFirst, uint16_t nLast, double dW1y, double dVx, double dVy)
{
    if (nLast < nFirst)
        return;
    bool const bScan = Hold(nFirst, nLast);
    Merge(m_verticals, CVerticalMetric{nFirst, nLast, dW1y, dVx, dVy}, bScan,
          [](CVerticalMetric const& a, CVerticalMetric const& b) {
              // Ranges join only when all three numbers agree; a shared advance with another
              // origin is a different metric.
              return a.m_dW1y == b.m_dW1y && a.m_dVx == b.m_dVx && a.m_dVy == b.m_dVy;
          });
}

// Reads DW and W, where two forms of group may be mixed: "c [w1 w2 ...]" takes two elements and
// "first last w" takes three. The element after the first number tells which form it is.
void CCIDFont::LoadWidths()
{
    CObjectPtr const pDW = (*this)->GetEntry("DW");
    // The default is 1000 when DW is missing, but 0 when it is there and not a number.
    m_dDefaultWidth = Present(pDW) ? RealValueOf(pDW) : 1000;
    CObjectPtr const pW = (*this)->GetEntry("W");
    if (pW->IsArray()) {
        // The bitmap has 1024 words, one bit for each of the 65,536 CIDs. It has to be in place
        // before the first AddW0, or each of them scans the table.
        m_held.assign(65536 / 64, 0);
        int const n = pW->GetSize();
        for (int i = 0; i < n;) {
            CObjectPtr const pNext = pW->GetAt(i + 1);
            if (pNext->IsArray()) {
                int const c = IntegerValueOf(pW->GetAt(i)) & 0xFFFF;
                int const nCount = GroupCount(c, pNext->GetSize());
                Reserve(m_widths, static_cast<size_t>(nCount));
                for (int j = 0; j < nCount; ++j) {
                    auto const nCID = static_cast<uint16_t>(c + j);
                    AddW0(nCID, nCID, RealValueOf(pNext->GetAt(j)));
                }
                i += 2;
            } else {
                auto const nFirst = static_cast<uint16_t>(IntegerValueOf(pW->GetAt(i)));
                auto const nLast = static_cast<uint16_t>(IntegerValueOf(pNext));
                if (nLast >= nFirst)
                    AddW0(nFirst, nLast, RealValueOf(pW->GetAt(i + 2)));
                i += 3;
            }
        }
        // The swap gives the memory back, which clear would not do, and the empty bitmap tells
        // Hold that later additions must scan.
        std::vector<uint64_t>().swap(m_held);
    }
    // The binary search and MakeDirectWidths both need rising first CIDs, while the table is still
    // in the order of the file and of the splits made by Merge.
    if (!m_widths.empty())
        std::sort(m_widths.begin(), m_widths.end(),
                  [](CWidthRange const& a, CWidthRange const& b) { return comp_cw0(&a, &b) < 0; });
    MakeDirectWidths();
    m_bWidthsLoaded = true;
}

// Spreads the sorted ranges into an array indexed by CID, so that GetW0 needs no search. Leaves
// the array empty when a range overlaps the one before it or reaches CID 8192.
void CCIDFont::MakeDirectWidths()
{
    // 64 KiB at most; tables of disjoint ranges only, which the search reads alike.
    constexpr int kMaxDirect = 8192;
    m_directWidths.clear();
    int nPrevious = -1;
    for (CWidthRange const& r : m_widths) {
        if (static_cast<int>(r.m_nFirst) <= nPrevious || r.m_nLast >= kMaxDirect)
            return;
        nPrevious = r.m_nLast;
    }
    if (nPrevious < 0)
        return;
    // The array ends at the last CID with a width, and gaps hold the default. Ranges 1 to 2 and 5
    // to 5 make six entries, of which 0, 3 and 4 are the default width.
    m_directWidths.assign(static_cast<size_t>(nPrevious) + 1, m_dDefaultWidth);
    for (CWidthRange const& r : m_widths)
        for (int c = r.m_nFirst; c <= r.m_nLast; ++c)
            m_directWidths[static_cast<size_t>(c)] = r.m_dWidth;
}

// Works like LoadWidths, with three numbers for each CID: the vertical advance, then the x and y
// of the origin. A range form takes five elements.
void CCIDFont::LoadVerticals()
{
    CObjectPtr const pDW2 = (*this)->GetEntry("DW2");
    if (pDW2->IsArray()) {
        m_defaultVertical.m_dVx = 0;
        CObjectPtr const pVy = pDW2->GetAt(0);
        CObjectPtr const pW1 = pDW2->GetAt(1);
        // DW2 lists the origin's y before the advance, the reverse of the order inside W2. There
        // is no x in it, since GetW2 derives that from the width.
        m_defaultVertical.m_dVy = Present(pVy) ? RealValueOf(pVy) : 880;
        m_defaultVertical.m_dW1y = Present(pW1) ? RealValueOf(pW1) : -1000;
    }
    CObjectPtr const pW2 = (*this)->GetEntry("W2");
    if (pW2->IsArray()) {
        m_held.assign(65536 / 64, 0);
        int const n = pW2->GetSize();
        for (int i = 0; i < n;) {
            CObjectPtr const pNext = pW2->GetAt(i + 1);
            if (pNext->IsArray()) {
                int const c = IntegerValueOf(pW2->GetAt(i)) & 0xFFFF;
                int const nSize = pNext->GetSize();
                // The division rounds up, so an unfinished last triple still makes an entry: 7
                // numbers give 3 CIDs.
                int const nCount = GroupCount(c, (nSize + 2) / 3);
                Reserve(m_verticals, static_cast<size_t>(nCount));
                for (int j = 0; j < nCount; ++j) {
                    auto const nCID = static_cast<uint16_t>(c + j);
                    int const k = 3 * j;
                    AddW2(nCID, nCID, RealValueOf(pNext->GetAt(k)), RealValueOf(pNext->GetAt(k + 1)), RealValueOf(pNext->GetAt(k + 2)));
                }
                i += 2;
            } else {
                auto const nFirst = static_cast<uint16_t>(IntegerValueOf(pW2->GetAt(i)));
                auto const nLast = static_cast<uint16_t>(IntegerValueOf(pNext));
                if (nLast >= nFirst)
                    AddW2(nFirst, nLast, RealValueOf(pW2->GetAt(i + 2)), RealValueOf(pW2->GetAt(i + 3)), RealValueOf(pW2->GetAt(i + 4)));
                i += 5;
            }
        }
        std::vector<uint64_t>().swap(m_held);
    }
    if (!m_verticals.empty())
        std::sort(m_verticals.begin(), m_verticals.end(),
                  [](CVerticalMetric const& a, CVerticalMetric const& b) { return comp_cw2(&a, &b) < 0; });
    m_bVerticalsLoaded = true;
}

// Looks in the array made by GetWidths, then in the flat table, then in the ranges, and ends at
// the default width.
double CCIDFont::GetW0(int nCID)
{
    if (m_pWidthCache && nCID >= 0 && nCID < GetCIDCount())
        return m_pWidthCache[nCID];
    if (!m_bWidthsLoaded)
        LoadWidths();
    // A negative CID becomes a very large unsigned value, fails this test and ends up with the
    // default width.
    if (static_cast<unsigned>(nCID) < m_directWidths.size())
        return m_directWidths[static_cast<size_t>(nCID)];
    CWidthRange const* p = Search(m_widths, nCID);
    return p ? p->m_dWidth : m_dDefaultWidth;
}

CVerticalMetric const* CCIDFont::GetW2(int nCID)
{
    if (!m_bVerticalsLoaded)
        LoadVerticals();
    if (CVerticalMetric const* p = Search(m_verticals, nCID))
        return p;
    // Without an entry the origin lies at half the glyph's width: a width of 1000 gives 500. The
    // one shared default object is rewritten for each such CID, so a caller has to copy what it
    // needs before the next call.
    m_defaultVertical.m_dVx = GetW0(nCID) * 0.5;
    return &m_defaultVertical;
}

double CCIDFont::GetW1(int nCID)
{
    if (!m_bVerticalsLoaded)
        GetW2(nCID);
    CVerticalMetric const* p = Search(m_verticals, nCID);
    return p ? p->m_dW1y : m_defaultVertical.m_dW1y;
}

double CCIDFont::GetLegacySpaceWidth()
{
    if (!m_bWidthsLoaded)
        LoadWidths();
    return m_dDefaultWidth;
}

// Estimates the width as the mean of the widths listed in W. For "1 [500 700] 10 12 600" that is
// (1200 + 3 * 600) / 5 = 600. The array is read again rather than the table, so a CID listed twice
// counts twice. With no widths, or a mean of 0, the default width is given.
double CCIDFont::OnGetSpaceWidth()
{
    if (!m_bWidthsLoaded)
        LoadWidths();
    CObjectPtr const pW = (*this)->GetEntry("W");
    if (!pW->IsArray())
        return m_dDefaultWidth;
    int64_t nGlyphs = 0;
    double dSum = 0;
    int const n = pW->GetSize();
    for (int i = 0; i < n;) {
        CObjectPtr const pNext = pW->GetAt(i + 1);
        if (pNext->IsArray()) {
            int const m = pNext->GetSize();
            for (int j = 0; j < m; ++j)
                dSum += RealValueOf(pNext->GetAt(j));
            nGlyphs += m;
            i += 2;
        } else {
            // Backward ranges give no widths to the table, and count nothing here.
            int64_t const nCount = int64_t{IntegerValueOf(pNext)} - IntegerValueOf(pW->GetAt(i)) + 1;
            if (nCount > 0) {
                nGlyphs += nCount;
                dSum += static_cast<double>(nCount) * RealValueOf(pW->GetAt(i + 2));
            }
            i += 3;
        }
    }
    if (nGlyphs != 0) {
        double const dAverage = dSum / static_cast<double>(nGlyphs);
        if (dAverage != 0.0)
            return dAverage;
    }
    return m_dDefaultWidth;
}

double const* CCIDFont::GetWidths()
{
    if (m_pWidthCache)
        return m_pWidthCache;
    int const nCount = GetCIDCount();
    // The array is filled through a local pointer. GetW0 reads m_pWidthCache as soon as it is set,
    // and would return the unset entries this loop is about to write.
    double* p = Grow<double>(nullptr, nCount);
    for (int i = 0; i < nCount; ++i)
        p[i] = GetW0(i);
    m_pWidthCache = p;
    return m_pWidthCache;
}

// Made on first use and then kept. Null while FontDescriptor is not a dictionary.
CFontDescriptor* CCIDFont::GetFontDescriptor()
{
    if (m_pFontDescriptor)
        return m_pFontDescriptor;
    CObjectPtr const pDictionary = (*this)->GetEntry("FontDescriptor");
    if (pDictionary->IsDictionary())
        m_pFontDescriptor = CFontDescriptor::Create(m_pDocument, this, pDictionary);
    return m_pFontDescriptor;
}

// The count is a by-product of the glyph map, so asking for it may load the font program.
int CCIDFont::GetCIDCount()
{
    if (m_nCIDCount == -1)
        GetToGIDMap();
    return m_nCIDCount;
}

// Builds the map from CID to glyph and settles the CID count. It may return null with a count
// above 0; no table was needed then, and the code in this document that reads it takes the CID as
// the glyph index.
uint16_t* CCIDFont::GetToGIDMap()
{
    if (m_nCIDCount != -1)
        return m_pGlyphMap;
    // Set before any work, so that a failed attempt is not repeated and a call that comes back
    // here meanwhile returns at once.
    m_nCIDCount = 0;
    CObjectPtr const pMap = (*this)->GetEntry("CIDToGIDMap");
    if (pMap->IsStream()) {
        CByteStreamPtr const pData = DataOf(pMap);
        if (!RUV::IsObjectAddress(pData.get()) || !pData->IsValid())
            return nullptr;
        // At most two bytes for each of the 65,536 CIDs are read, whatever the stream
        // claims; a stream of unknown length counts the CIDs it holds.
        int64_t const nLength = pData->GetLength();
        pData->Reset();
        uint64_t const nCap = uint64_t{kMaxCIDs} * 2;
        uint64_t const nWanted = nLength < 0 ? nCap : std::min<uint64_t>(static_cast<uint64_t>(nLength), nCap);
        std::vector<unsigned char> bytes(static_cast<size_t>(nWanted));
        uint64_t const nRead = nWanted ? pData->ReadAll(bytes.data(), nWanted) : 0;
        // A CID takes two bytes and an odd last byte is dropped: a length of 5 gives 2 CIDs. A
        // known length sets the count even if fewer bytes can be read.
        int const nCount = static_cast<int>((nLength < 0 ? nRead : nWanted) / 2);

        uint16_t* pProgramMap = nullptr;
        int nProgramCIDs = 0;
        int nGlyphs = 65535;
        if (CFontProgram* pProgram = GetFontProgram()) {
            if (pProgram->OnGetType() == eCFF) {
                nProgramCIDs = pProgram->OnGetCIDCount(nullptr);
                if (pProgram->OnGetCIDToGIDMap(nProgramCIDs, IsSymbolic(), nullptr)) {
                    // The array is taken over from the program, whose pointer is cleared so that
                    // it has one owner. It is freed after the loop below.
                    pProgramMap = pProgram->m_pCIDToGIDMap;
                    pProgram->m_pCIDToGIDMap = nullptr;
                }
                if (!pProgramMap)
                    nProgramCIDs = 0;
            }
            nGlyphs = pProgram->OnGetGlyphCount();
        }
        m_pGlyphMap = Grow<uint16_t>(nullptr, nCount);
        for (int i = 0; i < nCount; ++i) {
            auto const k = static_cast<uint64_t>(i) * 2;
            // Data that end before the length the stream gave map to glyph 0.
            if (k + 1 >= nRead) {
                m_pGlyphMap[i] = 0;
                continue;
            }
            // Entries are stored high byte first. For a CFF program with a map of its own, the
            // value is a CID of that program and is translated once more to get the glyph.
            unsigned v = (unsigned{bytes[k]} << 8) | bytes[k + 1];
            if (pProgramMap && v < static_cast<unsigned>(nProgramCIDs))
                v = pProgramMap[v];
            // The check comes after the translation, so that no index beyond the program's glyphs
            // gets into the map. Such entries become glyph 0.
            m_pGlyphMap[i] = v >= static_cast<unsigned>(nGlyphs) ? 0 : static_cast<uint16_t>(v);
        }
        std::free(pProgramMap);
        m_nCIDCount = nCount;
        return m_pGlyphMap;
    }
    CFontProgram* pProgram = GetFontProgram();
    if (!pProgram)
        return nullptr;
    // The clamp has to come before the count is used as an array size and for the copy.
    int const nCount = std::clamp(pProgram->OnGetCIDCount(nullptr), 0, kMaxCIDs);
    if (pProgram->OnGetType() == eCFF && pProgram->OnGetCIDToGIDMap(nCount, IsSymbolic(), nullptr) &&
        pProgram->m_pCIDToGIDMap) {
        m_pGlyphMap = Grow<uint16_t>(nullptr, nCount);
        std::memcpy(m_pGlyphMap, pProgram->m_pCIDToGIDMap, sizeof(uint16_t) * static_cast<size_t>(nCount));
        std::free(pProgram->m_pCIDToGIDMap);
        pProgram->m_pCIDToGIDMap = nullptr;
    }
    m_nCIDCount = nCount;
    return m_pGlyphMap;
}

// Extends the arrays that exist to the new count. A smaller count leaves them at their size and
// just changes the number.
void CCIDFont::OnUpdateCIDCount(int nOld, int nNew)
{
    if (nNew > nOld) {
        // Entries from the smaller of the old count and the count the arrays were made
        // for are filled, so that no entry is left unset.
        int const nFrom = std::max(0, m_nCIDCount >= 0 ? std::min(nOld, m_nCIDCount) : 0);
        if (m_pWidthCache) {
            double* p = Grow(m_pWidthCache, nNew);
            // While the member is null, GetW0 takes widths from the tables. Otherwise it could
            // read the very entries being filled, or the block that realloc has already released.
            m_pWidthCache = nullptr;
            for (int i = nFrom; i < nNew; ++i)
                p[i] = GetW0(i);
            m_pWidthCache = p;
        }
        if (m_pGlyphMap && m_nCIDCount < nNew) {
            m_pGlyphMap = Grow(m_pGlyphMap, nNew);
            for (int i = nFrom; i < nNew; ++i)
                m_pGlyphMap[i] = 0xFFFF;
        }
        if (m_pCIDSet) {
            m_pCIDSet = Grow(m_pCIDSet, nNew);
            std::memset(m_pCIDSet + nFrom, 0, static_cast<size_t>(nNew - nFrom));
        }
        // This one is dropped instead of extended, and cleared so that the freed block is not used
        // again.
        std::free(m_pToGIDMap);
        m_pToGIDMap = nullptr;
    }
    m_nCIDCount = nNew;
}

} // namespace PDF
