// CFF font sets: the model's blocks, INDEXes, dictionaries and string table, and the
// reader with its DICT parser.
#include <rudadu/fontfile/cff.h>

#include <duzuru/core/ruvbufferedstream.h>
#include <duzuru/core/ruvlog.h>
#include <duzuru/core/ruvobject.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

namespace CFF {

namespace {

// Reads a CFF font set from a stream into dictionaries and INDEXes and checks its glyph programs.
// CCFF::Read() leads: header, four INDEXes in a row, then for each font its Top DICT, glyph
// programs, charset, and either encoding and Private DICT or the font DICTs of a CID font.
// CIndex::Read() makes its items views of the shared source bytes or of one block, and
// CData::Alloc() copies a view out before it changes. DICT bytes pass through CDictParser, whose
// OnOperation() stores the operands and throws an int on underflow, caught in CCFF::Read().
// CheckGlyphs() runs on a filled set.
void* Grow(void* p, std::size_t n)
{
    // realloc() may answer null for size 0, which would look like a failure here, so at least one
    // byte is asked for.
    void* q = std::realloc(p, n ? n : 1);
    if (!q)
        RUV::ThrowMemoryAllocateError();
    return q;
}

// Big-endian reading in which bytes past the end of the data read as 0xFF.
int Byte(RUV::CBufferedInputStream* p)
{
    int const c = p->GetByte();
    return c < 0 ? 0xFF : c;
}

int Card16(RUV::CBufferedInputStream* p)
{
    // The high byte is read in a statement of its own because C++ does not fix which side of | is
    // evaluated first. The bytes 01 02 give 258.
    int const hi = Byte(p);
    return hi << 8 | Byte(p);
}

// Reads nSize bytes, which the caller has checked to be 1 to 4; more would push the first ones out
// of the 32 bits. The bytes 01 00 with nSize 2 give 256.
uint32_t Offset(RUV::CBufferedInputStream* p, int nSize)
{
    uint32_t v = 0;
    for (int i = 0; i < nSize; ++i)
        v = v << 8 | static_cast<uint32_t>(Byte(p));
    return v;
}

} // namespace

// --- CData

CData::~CData()
{
    Free();
}

// Sets the length to n and keeps the old bytes that fit. When the block grows, the bytes between
// the old and the new length are not set; the caller must write them.
bool CData::Alloc(uint64_t n)
{
    if (m_bView) {
        // Borrowed bytes are copied out before they change; the INDEX's block stays as it is.
        auto* p = static_cast<unsigned char*>(Grow(nullptr, static_cast<std::size_t>(n + 1)));
        if (m_pData && n && m_nLength)
            std::memcpy(p, m_pData, static_cast<std::size_t>(std::min(n, m_nLength)));
        m_pData = p;
        m_bView = false;
    } else {
        m_pData = static_cast<unsigned char*>(Grow(m_pData, static_cast<std::size_t>(n + 1)));
    }
    // One byte more than the length is always allocated for this zero. CCFF::GetString() can hand
    // the data out as a C string because of it, and CQuickChecker may read one byte past the end.
    m_pData[n] = 0;
    m_nLength = n;
    return true;
}

// A view only forgets its pointer, since the bytes belong to the INDEX or its source. Clearing the
// flag lets the next Alloc() start a block of its own from null.
bool CData::Free()
{
    if (!m_bView)
        std::free(m_pData);
    m_bView = false;
    m_pData = nullptr;
    m_nLength = 0;
    return true;
}

// p must not point into this object's own block: Alloc() may move or free that block before the
// bytes are copied.
bool CData::Assign(unsigned char const* p, uint64_t n)
{
    Alloc(n);
    if (n)
        std::memcpy(m_pData, p, static_cast<std::size_t>(n));
    return true;
}

// Sizes above 65,536 are refused before anything is allocated. When the stream ends early the
// result is false although m_nLength is already nSize, so the bytes may be used only after a true
// result.
bool CData::Read(RUV::CBufferedInputStream* pInput, int64_t nOffset, uint64_t nSize)
{
    if (nSize > 65536) {
        RUV_LOG_ERROR("Invalid DICT size {:8d}", nSize);
        return false;
    }
    if (nOffset < 0 || !RUV::IsObjectAddress(pInput) || !pInput->Seek(nOffset))
        return false;
    Alloc(nSize);
    uint64_t nRead = 0;
    // One call may deliver less than was asked for, so reading goes on until all bytes are there
    // or a call delivers none.
    while (nRead < nSize) {
        uint64_t const n = pInput->Read(m_pData + nRead, nSize - nRead);
        if (n == 0)
            break;
        nRead += n;
    }
    return nRead == nSize;
}

// --- CIndex

CIndex::~CIndex()
{
    Alloc(0);
}

// Grows or shrinks the list. Items below both the old and the new count are kept; going from 5 to
// 3 releases items 4 and 3. An INDEX that was read and then grown holds pooled items and single
// ones side by side.
bool CIndex::Alloc(int32_t nCount)
{
    nCount = std::max(nCount, 0);
    for (int32_t i = m_nCount - 1; i >= nCount; --i) {
        // A pooled item is an element of the m_pPool array and cannot be deleted alone. It only
        // gives up its bytes; its memory goes with the whole pool.
        if (Pooled(m_pItems[i]))
            m_pItems[i]->Free();
        else
            delete m_pItems[i];
    }
    if (nCount == 0) {
        std::free(m_pItems);
        m_pItems = nullptr;
    } else {
        m_pItems = static_cast<CData**>(Grow(m_pItems, sizeof(CData*) * static_cast<std::size_t>(nCount)));
        for (int32_t i = m_nCount; i < nCount; ++i)
            m_pItems[i] = nullptr;
        for (int32_t i = m_nCount; i < nCount; ++i)
            m_pItems[i] = new CData;
    }
    m_nCount = nCount;
    // Block, pool and source may be released only when no item is left, because any remaining item
    // can still lie in them or point into them.
    if (nCount == 0) {
        std::free(m_pBlock);
        m_pBlock = nullptr;
        delete[] m_pPool;
        m_pPool = nullptr;
        m_nPool = 0;
        m_pSource.reset();
    }
    return true;
}

// Makes old item pSources[i] the new item i; a source may be named twice or not at all. For items
// A, B, C the sources 2, 0, 2 give C, A and a copy of C, and B is released. All sources are
// checked first, so a bad one leaves the INDEX unchanged.
bool CIndex::Reorder(int32_t const* pSources, int32_t nCount)
{
    nCount = std::max(nCount, 0);
    for (int32_t i = 0; i < nCount; ++i)
        if (pSources[i] < 0 || pSources[i] >= m_nCount)
            return false;
    std::vector<CData*> items(static_cast<std::size_t>(nCount), nullptr);
    std::vector<bool> taken(static_cast<std::size_t>(m_nCount), false);
    for (int32_t i = 0; i < nCount; ++i) {
        auto const s = static_cast<std::size_t>(pSources[i]);
        if (!taken[s]) {
            taken[s] = true;
            items[static_cast<std::size_t>(i)] = m_pItems[s];
        } else {
            // The copy owns its bytes: the first taker may be a view of the source.
            auto* p = new CData;
            p->Assign(m_pItems[s]->m_pData, m_pItems[s]->m_nLength);
            items[static_cast<std::size_t>(i)] = p;
        }
    }
    // Items that got no new place are released here. The pool itself stays, since its other
    // elements may still be in use.
    for (int32_t s = 0; s < m_nCount; ++s) {
        if (taken[static_cast<std::size_t>(s)])
            continue;
        if (Pooled(m_pItems[s]))
            m_pItems[s]->Free();
        else
            delete m_pItems[s];
    }
    m_pItems = static_cast<CData**>(Grow(m_pItems, sizeof(CData*) * static_cast<std::size_t>(std::max(nCount, 1))));
    std::copy(items.begin(), items.end(), m_pItems);
    m_nCount = nCount;
    return true;
}

// Counts the bytes the INDEX takes in a file: two for the count, one for the offset size, count +
// 1 offsets, then the data. Three items of 300 bytes together have the last offset 301, which
// needs 2 bytes, so the size is 3 + 4 * 2 + 300 = 311. An empty INDEX is its count alone.
uint64_t CIndex::GetSize() const noexcept
{
    if (m_nCount <= 0)
        return 2;
    uint64_t nData = 0;
    for (int32_t i = 0; i < m_nCount; ++i)
        nData += m_pItems[i]->m_nLength;
    // Offsets start at 1, so the last one is the data size plus 1: 255 bytes of data already need
    // two-byte offsets.
    uint64_t const nLast = nData + 1;
    uint64_t const nOffSize = nLast <= 255 ? 1 : nLast <= 65535 ? 2 : nLast <= 16777215 ? 3 : 4;
    return 3 + static_cast<uint64_t>(m_nCount + 1) * nOffSize + nData;
}

// Takes the INDEX at the stream's position and leaves the stream right behind it, where the next
// one may begin. With pSource the items can point into those bytes, which must then be the same as
// the stream's, counted from its start, since stream positions are used as indexes into them.
bool CIndex::Read(RUV::CBufferedInputStream* pInput, SSource const* pSource)
{
    if (!RUV::IsObjectAddress(pInput) || pInput->PeekByte() < 0) {
        RUV_LOG_ERROR("Invalid INDEX count {:8d}.", -1);
        return false;
    }
    int const nCount = Card16(pInput);
    // What the stream still holds bounds the count and the offsets: a short file cannot
    // claim more items than it has room for.
    int64_t const nLength = pInput->GetLength();
    // A stream of unknown length sets no bound here; then only the reads themselves can fail.
    int64_t const nRemaining = nLength >= 0 ? nLength - pInput->Tell() : INT64_MAX;
    if (nCount == 0) {
        Alloc(0);
        return true;
    }
    int const nOffSize = Byte(pInput);
    if (nOffSize < 1 || nOffSize > 4) {
        RUV_LOG_ERROR("Invalid offset size {:8d}.", nOffSize);
        return false;
    }
    // The 1 is the offset-size byte, already read but still part of nRemaining. Ten items with
    // two-byte offsets need 11 * 2 + 1 = 23 bytes.
    if (static_cast<int64_t>(nCount + 1) * nOffSize + 1 > nRemaining) {
        RUV_LOG_ERROR("Invalid INDEX count {:8d}.", nCount);
        return false;
    }
    // The old items go only now that the header has passed. They must be gone before the pointers
    // below are set, or their memory would be lost.
    Alloc(0);
    std::unique_ptr<uint32_t[]> offsets(new uint32_t[static_cast<std::size_t>(nCount) + 1]);
    for (int i = 0; i <= nCount; ++i) {
        offsets[i] = Offset(pInput, nOffSize);
        // Offsets that never fall keep the sizes computed below by subtraction from wrapping
        // around.
        if (i > 0 && offsets[i] < offsets[i - 1]) {
            RUV_LOG_ERROR("Invalid offset at index {:d}.", i);
            return false;
        }
    }
    // Offsets count from the byte before the data. If the offset array ends at position 20, the
    // base is 19 and offset 1 names position 20.
    int64_t const nBase = pInput->Tell() - 1;
    if (nLength >= 0) {
        for (int i = 0; i <= nCount; ++i) {
            if (nBase + static_cast<int64_t>(offsets[i]) > nLength) {
                RUV_LOG_ERROR("Invalid offset at index {:d}.", i);
                return false;
            }
        }
    }
    for (int i = 0; i < nCount; ++i) {
        // Blocks above 65,536 bytes are refused, as for every single block read.
        if (offsets[i + 1] - offsets[i] > 65536) {
            RUV_LOG_ERROR("Invalid DICT size {:8d}", offsets[i + 1] - offsets[i]);
            return false;
        }
    }
    // Readers may look at the byte after an item (a copied one has its zero byte there):
    // items borrow only when that byte lies in the source too.
    if (pSource && pSource->pBytes && nBase >= 0 &&
        static_cast<uint64_t>(nBase) + offsets[nCount] < pSource->nLength) {
        // The items stay where they are in the source.
        unsigned char const* pBase = pSource->pBytes.get() + nBase;
        m_pItems = static_cast<CData**>(Grow(nullptr, sizeof(CData*) * static_cast<std::size_t>(nCount)));
        m_pPool = new CData[static_cast<std::size_t>(nCount)];
        m_nPool = nCount;
        // This share in the source keeps its bytes alive for as long as items point into them,
        // even after the caller has let go of its own.
        m_pSource = pSource->pBytes;
        m_nCount = nCount;
        for (int i = 0; i < nCount; ++i) {
            CData& d = m_pPool[i];
            m_pItems[i] = &d;
            // Borrowed bytes are never written: a change copies them out first.
            d.m_pData = const_cast<unsigned char*>(pBase + offsets[i]);
            d.m_nLength = offsets[i + 1] - offsets[i];
            d.m_bView = true;
        }
        return pInput->Seek(nBase + static_cast<int64_t>(offsets[nCount]));
    }
    if (!pInput->Seek(nBase + offsets[0]))
        return false;
    // One read of all item bytes into the tail of the block, then each item moved down to
    // its place with a zero byte after it (an item never overtakes the unread rest).
    uint64_t const nData = offsets[nCount] - offsets[0];
    auto const nItems = static_cast<uint64_t>(nCount);
    auto* pBlock = static_cast<unsigned char*>(Grow(nullptr, static_cast<std::size_t>(nData + nItems)));
    uint64_t nRead = 0;
    while (nRead < nData) {
        uint64_t const n = pInput->Read(pBlock + nItems + nRead, nData - nRead);
        if (n == 0)
            break;
        nRead += n;
    }
    if (nRead != nData) {
        // The members are not set yet, so a short read leaves an empty INDEX and only this local
        // block to free.
        std::free(pBlock);
        return false;
    }
    m_pBlock = pBlock;
    m_pItems = static_cast<CData**>(Grow(nullptr, sizeof(CData*) * static_cast<std::size_t>(nCount)));
    m_pPool = new CData[static_cast<std::size_t>(nCount)];
    m_nPool = nCount;
    for (int i = 0; i < nCount; ++i)
        m_pItems[i] = &m_pPool[i];
    m_nCount = nCount;
    for (int i = 0; i < nCount; ++i) {
        uint64_t const nStart = offsets[i] - offsets[0];
        uint64_t const nSize = offsets[i + 1] - offsets[i];
        unsigned char* pItem = pBlock + nStart + static_cast<uint64_t>(i);
        // An item's old and new places can overlap, which memcpy() does not allow.
        if (nSize)
            std::memmove(pItem, pBlock + nItems + nStart, static_cast<std::size_t>(nSize));
        pItem[nSize] = 0;
        CData& d = *m_pItems[i];
        d.m_pData = pItem;
        d.m_nLength = nSize;
        // Marks the bytes as part of m_pBlock, so that the item never frees or resizes them
        // itself.
        d.m_bView = true;
    }
    return pInput->Seek(nBase + static_cast<int64_t>(offsets[nCount]));
}

// --- CDictionary

CDictionary::CDictionary(CCFF* pOwner) : m_pOwner(pOwner)
{
    Init();
}

CDictionary::~CDictionary()
{
    Clear();
}

void CDictionary::Init()
{
    std::fill(std::begin(m_encoding), std::end(m_encoding), uint16_t{0});
    m_pCharset = nullptr;
    m_nPaintType = 0;
    m_nFontType = 1;
    m_nCharstringType = 2;
    double const matrix[6] = {0.001, 0, 0, 0.001, 0, 0};
    std::copy(matrix, matrix + 6, m_dFontMatrix);
    // Tells the default matrix from one that the DICT gave, even when both have the same numbers.
    m_bFontMatrix = false;
    std::fill(m_dFontBBox, m_dFontBBox + 4, 0.0);
    m_nUniqueID = 0;
    m_dStrokeWidth = 0;
    std::fill(m_nXUID, m_nXUID + 16, 0);
    m_nXUIDs = 0;
    m_nFID = 0;
    m_nVersion = m_nNotice = m_nCopyright = m_nFullName = m_nFamilyName = m_nWeight = 0;
    m_dItalicAngle = 0;
    m_bFixedPitch = false;
    m_dUnderlinePosition = -100;
    m_dUnderlineThickness = 50;
    m_nPostScript = 0;
    m_nInitialRandomSeed = 0;
    m_nBlueValues = m_nOtherBlues = m_nFamilyBlues = m_nFamilyOtherBlues = 0;
    std::fill(m_dBlueValues, m_dBlueValues + 14, 0.0);
    std::fill(m_dOtherBlues, m_dOtherBlues + 10, 0.0);
    std::fill(m_dFamilyBlues, m_dFamilyBlues + 14, 0.0);
    std::fill(m_dFamilyOtherBlues, m_dFamilyOtherBlues + 10, 0.0);
    m_dBlueScale = 0.039625;
    m_nBlueShift = 7;
    m_nBlueFuzz = 1;
    m_dStdHW = m_dStdVW = 0;
    std::fill(m_dStemSnapH, m_dStemSnapH + 12, 0.0);
    std::fill(m_dStemSnapV, m_dStemSnapV + 12, 0.0);
    m_nStemSnapH = m_nStemSnapV = 0;
    m_bForceBold = false;
    m_nLanguageGroup = 0;
    m_nLenIV = 4;
    m_dExpansionFactor = 0.06;
    m_dDefaultWidthX = m_dNominalWidthX = 0;
    m_nRegistry = m_nOrdering = 0;
    m_nSupplement = 0;
    m_nCIDFontVersion = m_nCIDFontRevision = m_nCIDFontType = 0;
    m_nCIDCount = 8720;
    m_nUIDBase = 0;
    m_nFontDicts = 0;
    m_pFontDicts = nullptr;
    m_pFDSelect = nullptr;
    m_nFontName = 0;
    m_nSyntheticBase = 0;
    m_nBaseFontName = 0;
    std::fill(m_nBaseFontBlend, m_nBaseFontBlend + 48, 0);
    m_nBaseFontBlends = 0;
    m_nPrivateOffset = m_nPrivateSize = m_nSubrsOffset = 0;
    m_nCharsetOffset = m_nEncodingOffset = m_nCharStringsOffset = 0;
    m_nFDArrayOffset = m_nFDSelectOffset = 0;
    m_CharStrings.Alloc(0);
    m_Subrs.Alloc(0);
}

// Everything owned is freed first and Init() then nulls the pointers, so a second call, or the
// destructor after it, finds nothing left to free.
void CDictionary::Clear()
{
    m_CharStrings.Alloc(0);
    m_Subrs.Alloc(0);
    if (m_pFontDicts) {
        for (int32_t i = 0; i < m_nFontDicts; ++i)
            delete m_pFontDicts[i];
        delete[] m_pFontDicts;
    }
    std::free(m_pFDSelect);
    std::free(m_pCharset);
    Init();
}

// Gives the dictionary whose Private values and subroutines apply to a glyph. In a CID font the
// FDSelect entry picks it: entry 2 of three font DICTs gives m_pFontDicts[2]. A font that is not
// CID, or an entry without a dictionary, gives this dictionary, so the result is never null.
CDictionary* CDictionary::GetFontDict(int32_t glyph) noexcept
{
    if (!IsCID() || !m_pFontDicts || m_nFontDicts <= 0)
        return this;
    int fd = 0;
    if (m_pFDSelect && glyph >= 0 && glyph < m_CharStrings.m_nCount)
        fd = m_pFDSelect[glyph];
    return fd < m_nFontDicts && m_pFontDicts[fd] ? m_pFontDicts[fd] : this;
}

// --- CCFF

CCFF::CCFF()
{
    std::fill(m_pFonts, m_pFonts + kMaxFonts, nullptr);
    Init();
}

CCFF::~CCFF()
{
    Clear();
}

// The header becomes that of an empty version 1.0 set with four header bytes and one-byte offsets.
// The font pointers are overwritten, not deleted; Clear() does that before it calls this.
void CCFF::Init()
{
    m_header[0] = 1;
    m_header[1] = 0;
    m_header[2] = 4;
    m_header[3] = 1;
    std::fill(m_pFonts, m_pFonts + kMaxFonts, nullptr);
    m_bRepaired = false;
}

void CCFF::Clear()
{
    for (auto* p : m_pFonts)
        delete p;
    Init();
}

// SIDs below nStandardStrings name the built-in table, those above it the String INDEX:
// nStandardStrings + 2 is item 2. SID 0 gives null without a log entry, as it stands for no string
// here. A string from the INDEX belongs to its item and must not be kept once that item changes.
char const* CCFF::GetString(uint16_t sid) const
{
    if (sid == 0)
        return nullptr;
    if (sid < nStandardStrings)
        return StandardStrings[sid];
    if (sid < nStandardStrings + m_Strings.m_nCount) {
        CData const& d = m_Strings[sid - nStandardStrings];
        return d.m_pData ? reinterpret_cast<char const*>(d.m_pData) : "";
    }
    if (sid < 65000)
        RUV_LOG_ERROR("String not defined: {:8d}", sid);
    else
        RUV_LOG_ERROR("Invalid SID: {:8d}", sid);
    return nullptr;
}

// Finds or adds a string and returns its SID: first among the standard strings, then among those
// of the String INDEX, and only then as a new item. The result 0 means a null or empty string, or
// a full INDEX.
uint16_t CCFF::PutString(char const* sz)
{
    if (!sz || !*sz)
        return 0;
    // The binary search needs StandardSIDs ordered by the strcmp() order of the strings its SIDs
    // name.
    auto const* it = std::lower_bound(StandardSIDs, StandardSIDs + nStandardStrings, sz,
                                      [](uint16_t sid, char const* s) { return std::strcmp(StandardStrings[sid], s) < 0; });
    if (it != StandardSIDs + nStandardStrings && std::strcmp(StandardStrings[*it], sz) == 0)
        return *it;
    // The map follows the String INDEX; it is rebuilt when the INDEX was replaced or cut.
    if (m_pMappedItems != m_Strings.m_pItems || m_nMapped > m_Strings.m_nCount) {
        m_stringMap.clear();
        m_nMapped = 0;
    }
    // Only items added since the last call are entered. try_emplace() keeps the first of equal
    // strings, so a duplicate in the INDEX resolves to the lowest SID.
    for (; m_nMapped < m_Strings.m_nCount; ++m_nMapped) {
        CData const& d = m_Strings[m_nMapped];
        m_stringMap.try_emplace(std::string(reinterpret_cast<char const*>(d.m_pData), d.m_pData ? d.m_nLength : 0),
                                m_nMapped);
    }
    m_pMappedItems = m_Strings.m_pItems;
    std::size_t const n = std::strlen(sz);
    auto found = m_stringMap.find(std::string(sz, n));
    if (found != m_stringMap.end())
        return static_cast<uint16_t>(nStandardStrings + found->second);
    int32_t const i = m_Strings.m_nCount;
    // A SID has 16 bits; beyond 65535 the cast below would wrap around to the SID of another
    // string.
    if (nStandardStrings + i > 65535) {
        RUV_LOG_ERROR("String INDEX full: \"{}\" gets no SID", sz);
        return 0;
    }
    m_Strings.Alloc(i + 1);
    m_Strings[i].Assign(reinterpret_cast<unsigned char const*>(sz), n);
    m_stringMap.emplace(std::string(sz, n), i);
    m_nMapped = i + 1;
    // Alloc() may have moved the item array. Without the new address the next call would take the
    // INDEX for a replaced one and rebuild the whole map.
    m_pMappedItems = m_Strings.m_pItems;
    return static_cast<uint16_t>(nStandardStrings + i);
}

// --- DICT parser

void CDictParser::StoreDoubleArray(char const* szName, double* pTarget, int32_t& nCount, int nCapacity,
                                   int nOperands, Operand* pStack)
{
    nCount = nOperands;
    // Operands beyond the target's capacity are dropped rather than failing the font, and
    // m_bRepaired reports that the stored data differs from the file.
    if (nCount > nCapacity) {
        nCount = nCapacity;
        m_bRepaired = true;
        RUV_LOG_INFO("{}: Array overflow.", szName);
    } else if (nCount == 0) {
        m_bRepaired = true;
        RUV_LOG_INFO("{}: Empty array.", szName);
    }
    // Each operand is the distance from the value before it, so the sums are stored: -10 10 480 15
    // becomes -10, 0, 480, 495.
    double sum = 0;
    for (int i = 0; i < nCount; ++i) {
        sum += pStack[i].real;
        pTarget[i] = sum;
    }
}

void CDictParser::StoreIntArray(char const* szName, int32_t* pTarget, int32_t& nCount, int nCapacity, bool bDelta,
                                int nOperands, Operand* pStack)
{
    nCount = nOperands;
    if (nCount > nCapacity) {
        nCount = nCapacity;
        m_bRepaired = true;
        RUV_LOG_INFO("{}: Array overflow.", szName);
    } else if (nCount == 0) {
        m_bRepaired = true;
        RUV_LOG_INFO("{}: Empty array.", szName);
    }
    int32_t sum = 0;
    for (int i = 0; i < nCount; ++i) {
        // The sum is formed in unsigned numbers, where an overflow from large operands wraps
        // around instead of being undefined. Without bDelta each operand is stored as it stands,
        // as for XUID.
        sum = bDelta ? static_cast<int32_t>(static_cast<uint32_t>(sum) + static_cast<uint32_t>(pStack[i].value))
                     : pStack[i].value;
        pTarget[i] = sum;
    }
}

// Stores the operands of one DICT operator in the dictionary and returns how many it used. op2
// counts only after the escape operator 12. s is the bottom of the stack and n its height. First
// the need is looked up, then checked against n, and only then is a value stored.
int CDictParser::OnOperation(int op, int op2, int n, Operand* s)
{
    CDictionary& d = *m_pDictionary;
    // Operands each operator takes; -1 for all.
    int nNeed = 1;
    if (op == 12) {
        switch (op2) {
        case 7: nNeed = 6; break;
        case 12: case 13: case 23: nNeed = -1; break;
        case 30: nNeed = 3; break;
        default:
            // An unknown operator counts as having used the whole stack, so its operands cannot
            // slip into the next operator, and the DICT is read on.
            if ((op2 >= 24 && op2 <= 29) || op2 >= 39) {
                RUV_LOG_INFO("Dictionary operator not supported: 12 {:8d}", op2);
                return n;
            }
            break;
        }
    } else {
        switch (op) {
        case 5: nNeed = 4; break;
        case 18: nNeed = 2; break;
        case 6: case 7: case 8: case 9: case 14: nNeed = -1; break;
        default:
            if (op > 21) {
                RUV_LOG_INFO("Dictionary operator not supported: {:8d}", op);
                return n;
            }
            break;
        }
    }
    // Too few operands end the whole read: the int thrown here passes through ParseDict() and is
    // caught in CCFF::Read(). A need of -1 never gets here, so array operators accept an empty
    // stack.
    if (nNeed > n) {
        RUV_LOG_ERROR("Stack underflow");
        m_nCount = 0;
        throw static_cast<int>(CType2Parser::eUnderflow);
    }
    // Operators with a fixed need take the topmost operands: with 3 on the stack and a need of 2,
    // a starts at s[1]. Array operators start at the bottom.
    Operand const* a = nNeed > 0 ? s + n - nNeed : s;
    auto sid = [a] { return static_cast<uint16_t>(a[0].value); };
    // Blue values come in pairs, the lower and upper edge of a zone. A last one without a partner
    // is dropped, so a count of 7 becomes 6.
    auto oddBlues = [this](int32_t& count, char const* szMessage) {
        if (count & 1) {
            --count;
            m_bRepaired = true;
            if (szMessage)
                RUV_LOG_INFO("{}", szMessage);
        }
    };
    if (op == 12) {
        switch (op2) {
        case 0: d.m_nCopyright = sid(); break;
        case 1: d.m_bFixedPitch = a[0].real != 0; break;
        case 2: d.m_dItalicAngle = a[0].real; break;
        case 3: d.m_dUnderlinePosition = a[0].real; break;
        case 4: d.m_dUnderlineThickness = a[0].real; break;
        case 5: d.m_nPaintType = a[0].value; break;
        case 6: d.m_nCharstringType = a[0].value; break;
        case 7:
            for (int i = 0; i < 6; ++i)
                d.m_dFontMatrix[i] = a[i].real;
            d.m_bFontMatrix = true;
            break;
        case 8: d.m_dStrokeWidth = a[0].real; break;
        case 9: d.m_dBlueScale = a[0].real; break;
        case 10: d.m_nBlueShift = a[0].value; break;
        case 11: d.m_nBlueFuzz = a[0].value; break;
        case 12: StoreDoubleArray("StemSnapH", d.m_dStemSnapH, d.m_nStemSnapH, 12, n, s); return n;
        case 13: StoreDoubleArray("StemSnapV", d.m_dStemSnapV, d.m_nStemSnapV, 12, n, s); return n;
        case 14: d.m_bForceBold = a[0].real != 0; break;
        // These two use up their operand but store nothing.
        case 15: case 16: break;
        case 17: d.m_nLanguageGroup = a[0].value; break;
        case 18: d.m_dExpansionFactor = a[0].real; break;
        case 19: d.m_nInitialRandomSeed = a[0].value; break;
        case 20: d.m_nSyntheticBase = a[0].value; break;
        case 21: d.m_nPostScript = sid(); break;
        case 22: d.m_nBaseFontName = sid(); break;
        case 23: StoreIntArray("BaseFontBlend", d.m_nBaseFontBlend, d.m_nBaseFontBlends, 48, true, n, s); return n;
        case 30:
            d.m_nRegistry = static_cast<uint16_t>(a[0].value);
            d.m_nOrdering = static_cast<uint16_t>(a[1].value);
            d.m_nSupplement = a[2].value;
            break;
        case 31: d.m_nCIDFontVersion = a[0].value; break;
        case 32: d.m_nCIDFontRevision = a[0].value; break;
        case 33: d.m_nCIDFontType = a[0].value; break;
        case 34: d.m_nCIDCount = a[0].value; break;
        case 35: d.m_nUIDBase = a[0].value; break;
        case 36: d.m_nFDArrayOffset = a[0].value; break;
        case 37: d.m_nFDSelectOffset = a[0].value; break;
        case 38: d.m_nFontName = sid(); break;
        default: break;
        }
        return nNeed;
    }
    switch (op) {
    case 0: d.m_nVersion = sid(); break;
    case 1: d.m_nNotice = sid(); break;
    case 2: d.m_nFullName = sid(); break;
    case 3: d.m_nFamilyName = sid(); break;
    case 4: d.m_nWeight = sid(); break;
    case 5:
        for (int i = 0; i < 4; ++i)
            d.m_dFontBBox[i] = a[i].real;
        break;
    case 6: case 7: case 8: case 9: {
        // An empty blue array is no array at all.
        if (n == 0)
            return 0;
        static char const* const names[] = {"BlueValues", "OtherBlues", "FamilyBlues", "FamilyOtherBlues"};
        double* targets[] = {d.m_dBlueValues, d.m_dOtherBlues, d.m_dFamilyBlues, d.m_dFamilyOtherBlues};
        int32_t* counts[] = {&d.m_nBlueValues, &d.m_nOtherBlues, &d.m_nFamilyBlues, &d.m_nFamilyOtherBlues};
        int const i = op - 6;
        // The odd places in the tables are the two "other" arrays, which hold 10 values; the
        // remaining two hold 14. These must stay equal to the array sizes filled in Init().
        StoreDoubleArray(names[i], targets[i], *counts[i], i & 1 ? 10 : 14, n, s);
        static char const* const odd[] = {"Odd number of BlueValues.", "Odd number of OtherBlues.", nullptr, nullptr};
        oddBlues(*counts[i], odd[i]);
        return n;
    }
    case 10: d.m_dStdHW = a[0].real; break;
    case 11: d.m_dStdVW = a[0].real; break;
    case 13: d.m_nUniqueID = a[0].value; break;
    case 14: StoreIntArray("XUID", d.m_nXUID, d.m_nXUIDs, 16, false, n, s); return n;
    case 15: d.m_nCharsetOffset = a[0].value; break;
    case 16: d.m_nEncodingOffset = a[0].value; break;
    case 17: d.m_nCharStringsOffset = a[0].value; break;
    case 18:
        // The operands come as size first, then offset.
        d.m_nPrivateSize = a[0].value;
        d.m_nPrivateOffset = a[1].value;
        break;
    // This offset counts from the start of the Private DICT, not of the file; CCFF::Read() adds
    // the two.
    case 19: d.m_nSubrsOffset = a[0].value; break;
    case 20: d.m_dDefaultWidthX = a[0].real; break;
    case 21: d.m_dNominalWidthX = a[0].real; break;
    default:
        RUV_LOG_INFO("Dictionary operator not supported: {:8d}", op);
        return n;
    }
    return nNeed;
}

// --- reading a font set

namespace {

// A glyph program run for its checks only.
class CChecker : public CType2Parser {
public:
    using CType2Parser::CType2Parser;
};

// The checks of CChecker without its drawing: operands counted with their integer values
// only, no callbacks, nothing logged. It may refuse more than CChecker (then CChecker
// decides and logs) but never passes a glyph that CChecker refuses.
class CQuickChecker {
public:
    // The global subroutines are listed once, by address, so the INDEXes must not change while the
    // checker lives.
    explicit CQuickChecker(CDictionary& d) : m_dict(d)
    {
        if (d.m_pOwner)
            m_global = Spans(d.m_pOwner->m_GlobalSubrs);
    }

    // A false result only means that the glyph is left to CChecker. The operand count, the stems,
    // the depth and the work start anew for each glyph; depth 1 is the glyph program itself.
    bool Check(int32_t glyph)
    {
        CDictionary* pFont = m_dict.GetFontDict(glyph);
        // A glyph with the same dictionary as the one before skips the lookup. The kept pointer
        // stays good when the map grows, since unordered_map does not move its elements on a
        // rehash.
        if (pFont != m_pLocalFont) {
            m_pLocalFont = pFont;
            auto it = m_locals.find(pFont);
            if (it == m_locals.end())
                it = m_locals.emplace(pFont, Spans(pFont->m_Subrs)).first;
            m_pLocal = &it->second;
        }
        m_nCount = 0;
        m_nStems = 0;
        m_nDepth = 1;
        m_nWork = 0;
        CData const& data = m_dict.m_CharStrings[glyph];
        return Run(SSpan{data.m_pData, data.m_pData ? data.m_nLength : 0});
    }

private:
    // Two operands make one stem. nFirst is 1 when the count is odd, which skips a leading glyph
    // width: 5 operands give (5 - 1) / 2 = 2 stems.
    bool Stems(int nFirst, int n)
    {
        m_nStems += (n - nFirst) / 2;
        return m_nStems <= CType2Parser::kMaxStems;
    }

    // Subroutine bytes in one array: a call reads one entry instead of two pointers.
    struct SSpan {
        unsigned char const* p;
        uint64_t n;
    };

    static std::vector<SSpan> Spans(CIndex const& subrs)
    {
        std::vector<SSpan> out(static_cast<std::size_t>(std::max(subrs.m_nCount, 0)));
        for (int32_t i = 0; i < subrs.m_nCount; ++i)
            out[static_cast<std::size_t>(i)] = SSpan{subrs[i].m_pData, subrs[i].m_pData ? subrs[i].m_nLength : 0};
        return out;
    }

    // Takes the topmost operand as the subroutine number. Numbers are stored less a bias that
    // depends on how many subroutines there are: with 100 of them it is 107, so operand -107 calls
    // subroutine 0 and -8 calls 99. The called code works on the same stack and stem count, so
    // what it leaves is there for the caller.
    bool CallSubr(std::vector<SSpan> const* pSubrs)
    {
        if (m_nCount <= 0)
            return false;
        int64_t const n = pSubrs ? static_cast<int64_t>(pSubrs->size()) : 0;
        int const bias = n < 1240 ? 107 : n < 33900 ? 1131 : 32768;
        int64_t const index = static_cast<int64_t>(bias) + m_stack[--m_nCount];
        // With no list n is 0, so every index is refused before pSubrs is used. The depth limit
        // stops subroutines that call themselves.
        if (index < 0 || index >= n || m_nDepth > CType2Parser::kMaxNesting)
            return false;
        ++m_nDepth;
        bool const bOk = Run((*pSubrs)[static_cast<std::size_t>(index)]);
        --m_nDepth;
        return bOk;
    }

    // Walks one program or subroutine byte by byte: operands are pushed, operators are checked for
    // their needs and then clear the stack. Before every read of more than the current byte the
    // rest of the data is compared, apart from the one byte that the closing zero covers.
    bool Run(SSpan data)
    {
        unsigned char const* const p = data.p;
        uint64_t const nSize = p ? data.n : 0;
        uint64_t i = 0;
        // The count and the work in registers; the members are current around calls.
        int count = m_nCount;
        int64_t work = m_nWork;
        auto push = [this, &count](int32_t v) {
            if (count >= CCharStringParser::kMaxOperands)
                return false;
            m_stack[count++] = v;
            return true;
        };
        while (i < nSize) {
            // The work is counted across calls, so nested subroutines that each call others many
            // times still come to an end.
            if (++work > CType2Parser::kMaxWork)
                return false;
            int const b0 = p[i++];
            if (b0 >= 32 && b0 <= 254) {
                // One- and two-byte operands without a branch on the form: the byte after
                // the last one is readable (every block ends with a zero byte).
                int const nTwo = b0 >= 247;
                if (nTwo && i >= nSize)
                    return false;
                int const b1 = p[i];
                // Bytes 247 to 250 start the positive two-byte numbers and 251 to 254 the negative
                // ones: 247 0 is 108, 250 255 is 1131, 251 0 is -108. For a one-byte operand this
                // value is computed but not used; there 139 is 0 and 32 is -107.
                int const nHigh = b0 <= 250 ? (b0 - 247) * 256 + b1 + 108 : -(b0 - 251) * 256 - b1 - 108;
                i += static_cast<uint64_t>(nTwo);
                if (!push(nTwo ? nHigh : b0 - 139))
                    return false;
                continue;
            }
            // A number with 16 bits before and 16 after the binary point. Only the whole part is
            // kept, rounded down: 00 01 80 00 is 1.5 and gives 1.
            if (b0 == 255) {
                if (nSize - i < 4)
                    return false;
                uint32_t const u = uint32_t(p[i]) << 24 | uint32_t(p[i + 1]) << 16 | uint32_t(p[i + 2]) << 8 | p[i + 3];
                i += 4;
                if (!push(static_cast<int32_t>(u) >> 16))
                    return false;
                continue;
            }
            if (b0 == 28) {
                if (nSize - i < 2)
                    return false;
                // The cast to a signed type carries the sign over: FF FE gives -2, not 65534.
                auto const v = static_cast<int16_t>(static_cast<uint16_t>(p[i] << 8 | p[i + 1]));
                i += 2;
                if (!push(v))
                    return false;
                continue;
            }
            int const n = count;
            switch (b0) {
            // The four stem operators. An odd count means that the glyph width comes before the
            // pairs.
            case 1: case 18: case 3: case 23:
                if (!Stems(n & 1, n))
                    return false;
                break;
            case 4: case 22:
                if (n == 0)
                    return false;
                break;
            case 21:
                if (n < 2)
                    return false;
                break;
            case 10: case 29:
                // The called Run() starts from the members and leaves its results in them, so the
                // local copies are written back before the call and loaded again after it. The
                // stack is not cleared, as the subroutine may have left operands for what follows.
                m_nCount = count;
                m_nWork = work;
                if (!CallSubr(b0 == 10 ? m_pLocal : &m_global))
                    return false;
                count = m_nCount;
                work = m_nWork;
                continue;
            case 11:
                continue;
            case 12:
                if (i >= nSize)
                    return false;
                ++i;
                break;
            // Operands still on the stack before a mask are stems too and must be added first,
            // because the mask has one bit for each stem: 9 stems take (9 + 7) / 8 = 2 bytes. With
            // a wrong number, mask bytes would be read as operators.
            case 19: case 20: {
                if (!Stems(n & 1, n))
                    return false;
                uint64_t const nBytes = static_cast<uint64_t>((m_nStems + 7) / 8);
                if (nSize - i < nBytes)
                    return false;
                i += nBytes;
                break;
            }
            default:
                break;
            }
            // Every other operator takes the whole stack (seac with four or more as well).
            count = 0;
        }
        m_nCount = count;
        m_nWork = work;
        return true;
    }

    CDictionary& m_dict;
    std::vector<SSpan> m_global;
    std::unordered_map<CDictionary const*, std::vector<SSpan>> m_locals;
    CDictionary const* m_pLocalFont = nullptr;
    std::vector<SSpan> const* m_pLocal = nullptr;
    int32_t m_stack[CCharStringParser::kMaxOperands] = {};
    int m_nCount = 0;
    int m_nStems = 0;
    int m_nDepth = 0;
    int64_t m_nWork = 0;
};

// Fills d from the bytes of a DICT. bRepaired is only ever set here, so one flag can collect over
// many calls. An operand underflow does not show in the result: it leaves as an exception.
bool ParseDict(CDictionary& d, CData& data, bool& bRepaired)
{
    CDictParser parser(&d);
    parser.Parse(data, true);
    bRepaired |= parser.m_bRepaired;
    return true;
}

// Fills the table from glyph to SID, or to CID in a CID font, with n entries. Glyph 0 has none in
// the file and keeps 0. The table is newly allocated without freeing an earlier one, so d must
// come here without a charset.
bool ReadCharset(RUV::CBufferedInputStream* pInput, CDictionary& d, int32_t n)
{
    d.m_pCharset = static_cast<uint16_t*>(Grow(nullptr, sizeof(uint16_t) * static_cast<std::size_t>(std::max(n, 1))));
    std::fill(d.m_pCharset, d.m_pCharset + std::max(n, 1), uint16_t{0});
    uint16_t const* predefined[] = {StandardCharset, ExpertCharset, ExpertSubset};
    int const lengths[] = {nStandardCharset, nExpertCharset, nExpertSubset};
    // Offsets 0 to 2 are not places in the file but name the built-in charsets. Glyphs past the
    // end of such a table keep 0.
    if (d.m_nCharsetOffset >= 0 && d.m_nCharsetOffset <= 2) {
        int const k = static_cast<int>(d.m_nCharsetOffset);
        std::copy(predefined[k], predefined[k] + std::min(n, lengths[k]), d.m_pCharset);
        return true;
    }
    if (!pInput->Seek(d.m_nCharsetOffset))
        return false;
    int const nFormat = Byte(pInput);
    if (nFormat == 0) {
        for (int32_t g = 1; g < n; ++g)
            d.m_pCharset[g] = static_cast<uint16_t>(Card16(pInput));
        return true;
    }
    if (nFormat == 1 || nFormat == 2) {
        // Each range gives its first SID and how many follow: 100 with 3 left covers four glyphs,
        // 100 to 103. A range covers at least one glyph, so the loop ends even when the data does,
        // and one that runs past the last glyph is cut.
        for (int32_t g = 1; g < n;) {
            uint16_t sid = static_cast<uint16_t>(Card16(pInput));
            int const nLeft = nFormat == 1 ? Byte(pInput) : Card16(pInput);
            for (int i = 0; i <= nLeft && g < n; ++i)
                d.m_pCharset[g++] = sid++;
        }
        return true;
    }
    RUV_LOG_ERROR("Charset format not supported: {:8d}", nFormat);
    return false;
}

// Fills the table from character code to SID. It goes through the charset, which therefore has to
// be read before.
bool ReadEncoding(RUV::CBufferedInputStream* pInput, CDictionary& d, int32_t n)
{
    std::fill(std::begin(d.m_encoding), std::end(d.m_encoding), uint16_t{0});
    if (d.m_nEncodingOffset == 0 || d.m_nEncodingOffset == 1) {
        uint16_t const* p = d.m_nEncodingOffset == 0 ? StandardEncoding : ExpertEncoding;
        std::copy(p, p + 256, d.m_encoding);
        return true;
    }
    if (!pInput->Seek(d.m_nEncodingOffset))
        return false;
    int const nFormatByte = Byte(pInput);
    // The low seven bits are the format; the top bit says that supplements follow the table.
    int const nFormat = nFormatByte & 0x7F;
    if (nFormat == 0) {
        int const nCodes = Byte(pInput);
        // The j-th code belongs to glyph j, as glyph 0 has no code. Codes for glyphs the font does
        // not have are still read, so that the supplements behind them are found.
        for (int j = 1; j <= nCodes; ++j) {
            int const code = Byte(pInput);
            if (j < n)
                d.m_encoding[code] = d.m_pCharset[j];
        }
    } else if (nFormat == 1) {
        int const nRanges = Byte(pInput);
        int32_t g = 1;
        for (int r = 0; r < nRanges; ++r) {
            int const first = Byte(pInput);
            int const nLeft = Byte(pInput);
            // A range gives its first code and how many follow: 65 with 2 left gives codes 65 to
            // 67 to the next three glyphs. The glyph number also advances for codes above 255,
            // which are not stored.
            for (int i = 0; i <= nLeft; ++i, ++g) {
                int const code = first + i;
                if (code <= 255 && g < n)
                    d.m_encoding[code] = d.m_pCharset[g];
            }
        }
    } else {
        RUV_LOG_ERROR("Encoding format not supported: {:8d}", nFormat);
        return false;
    }
    // A supplement gives a further code its SID directly, so one glyph can have several codes. It
    // comes last and replaces what the table above set for that code.
    if (nFormatByte & 0x80) {
        int const nSups = Byte(pInput);
        for (int i = 0; i < nSups; ++i) {
            int const code = Byte(pInput);
            d.m_encoding[code] = static_cast<uint16_t>(Card16(pInput));
        }
    }
    return true;
}

// Fills the table from glyph to font DICT number. In an unknown format all glyphs stay with font
// DICT 0 and reading goes on. The numbers are not compared with the count of font DICTs here;
// CCFF::Read() does that once it has them.
bool ReadFDSelect(RUV::CBufferedInputStream* pInput, CDictionary& d, int32_t n)
{
    d.m_pFDSelect = static_cast<unsigned char*>(Grow(nullptr, static_cast<std::size_t>(std::max(n, 1))));
    std::fill(d.m_pFDSelect, d.m_pFDSelect + std::max(n, 1), static_cast<unsigned char>(0));
    if (!pInput->Seek(d.m_nFDSelectOffset))
        return false;
    int const nFormat = Byte(pInput);
    if (nFormat == 0) {
        for (int32_t g = 0; g < n; ++g)
            d.m_pFDSelect[g] = static_cast<unsigned char>(Byte(pInput));
    } else if (nFormat == 3) {
        int const nRanges = Card16(pInput);
        // Each range ends where the next begins, and one more glyph number closes the last. First
        // 0, DICT 1, next 10, DICT 0, next 20 means glyphs 0 to 9 use DICT 1 and 10 to 19 use DICT
        // 0.
        int first = Card16(pInput);
        for (int r = 0; r < nRanges; ++r) {
            int const fd = Byte(pInput);
            int const next = Card16(pInput);
            for (int g = first; g < next && g < n; ++g)
                d.m_pFDSelect[g] = static_cast<unsigned char>(fd);
            first = next;
        }
    } else {
        RUV_LOG_INFO("Unknown FDSelect format {:8d}.", nFormat);
    }
    return true;
}

bool ReadPrivate(RUV::CBufferedInputStream* pInput, CDictionary& d, bool& bRepaired)
{
    CData block;
    // A negative size becomes a huge number in this cast and is refused by the size limit in
    // CData::Read().
    if (!block.Read(pInput, d.m_nPrivateOffset, static_cast<uint64_t>(d.m_nPrivateSize)))
        return false;
    return ParseDict(d, block, bRepaired);
}

} // namespace

// Reads a whole set, replacing what was there. bCheck also mends string references, and bGlyphs
// then runs the glyph programs of the first font. After a false result the object may be partly
// filled; the next Read() or the destructor clears it.
bool CCFF::Read(RUV::CBufferedInputStream* pInput, bool bCheck, bool bGlyphs)
{
    // The source serves this one call: it is taken out of the member first, so a later Read() of
    // another stream cannot borrow these bytes. INDEXes that point into it keep a share of their
    // own.
    SSource const source = std::move(m_source);
    m_source = SSource{};
    SSource const* pSource = source.pBytes ? &source : nullptr;
    Clear();
    if (!RUV::IsObjectAddress(pInput) || !pInput->IsValid() || !pInput->Seek(0))
        return false;
    try {
        for (auto& b : m_header)
            b = static_cast<unsigned char>(Byte(pInput));
        if (m_header[3] < 1 || m_header[3] > 4 || m_header[2] < 4 || m_header[2] > 8)
            return false;
        // The header names its own size, so bytes it may have beyond the usual four are skipped.
        if (!pInput->Seek(m_header[2]))
            return false;
        // The four INDEXes follow each other without offsets of their own. Each Read() leaves the
        // stream at the start of the next, so their order must not change.
        if (!m_Names.Read(pInput)) {
            RUV_LOG_ERROR("Invalid Names Index");
            return false;
        }
        if (m_Names.m_nCount == 0) {
            RUV_LOG_ERROR("Empty Names Index");
            return false;
        }
        RUV_LOG_INFO("Reading CFF font \"{}\"...",
                     m_Names[0].m_pData ? reinterpret_cast<char const*>(m_Names[0].m_pData) : "(null)");
        // m_pFonts has kMaxFonts places, and the loop below uses the name's index for them.
        if (m_Names.m_nCount > kMaxFonts) {
            RUV_LOG_ERROR("Too many fonts in the set: {:d} (at most {:d})", m_Names.m_nCount, kMaxFonts);
            return false;
        }
        if (!m_TopDicts.Read(pInput)) {
            RUV_LOG_ERROR("Invalid TopDict Index");
            return false;
        }
        if (!m_Strings.Read(pInput)) {
            RUV_LOG_ERROR("Invalid Strings Index");
            return false;
        }
        if (!m_GlobalSubrs.Read(pInput, pSource)) {
            RUV_LOG_ERROR("Invalid Global Subrs Index");
            return false;
        }
        if (m_TopDicts.m_nCount < m_Names.m_nCount) {
            RUV_LOG_ERROR("TopDict Count < NameIndex Count");
            return false;
        }
        for (int i = 0; i < m_Names.m_nCount; ++i) {
            CData const& name = m_Names[i];
            // A name that is empty or starts with a zero byte marks a font removed from the set.
            // Its place in m_pFonts stays null, and the other fonts keep their numbers.
            if (name.m_nLength == 0 || !name.m_pData || name.m_pData[0] == 0) {
                RUV_LOG_ERROR("Invalid Name INDEX entry.");
                continue;
            }
            auto* pDict = new CDictionary(this);
            // Stored before anything is parsed, so that Clear() finds and deletes the dictionary
            // when a later step fails or throws.
            m_pFonts[i] = pDict;
            CDictionary& d = *pDict;
            ParseDict(d, m_TopDicts[i], m_bRepaired);
            // 0 is the value set by Init(), so the DICT named no glyph programs.
            if (d.m_nCharStringsOffset == 0) {
                RUV_LOG_ERROR("No charstrings.");
                return false;
            }
            if (!pInput->Seek(d.m_nCharStringsOffset) || !d.m_CharStrings.Read(pInput, pSource)) {
                RUV_LOG_ERROR("Invalid CharStrings Index");
                return false;
            }
            // The number of glyph programs is the font's glyph count, and it sets the length of
            // the tables read next.
            int32_t const n = d.m_CharStrings.m_nCount;
            if (!ReadCharset(pInput, d, n))
                return false;
            if (!d.IsCID()) {
                if (!ReadEncoding(pInput, d, n))
                    return false;
                if (d.m_nPrivateSize != 0) {
                    if (!ReadPrivate(pInput, d, m_bRepaired)) {
                        RUV_LOG_ERROR("Invalid Private DICT");
                        return false;
                    }
                    // Offset 0 means no local subroutines. With the Private DICT at 1000 and an
                    // offset of 40 they are read at 1040.
                    if (d.m_nSubrsOffset != 0 &&
                        (!pInput->Seek(d.m_nPrivateOffset + d.m_nSubrsOffset) || !d.m_Subrs.Read(pInput, pSource))) {
                        RUV_LOG_ERROR("Invalid Subrs Index");
                        return false;
                    }
                }
            } else {
                if (!ReadFDSelect(pInput, d, n))
                    return false;
                CIndex fdArray;
                if (!pInput->Seek(d.m_nFDArrayOffset) || !fdArray.Read(pInput)) {
                    RUV_LOG_INFO("Invalid Font DICT INDEX.");
                    return false;
                }
                d.m_pFontDicts = new CDictionary*[static_cast<std::size_t>(std::max(fdArray.m_nCount, 1))];
                for (int32_t j = 0; j < fdArray.m_nCount; ++j)
                    d.m_pFontDicts[j] = new CDictionary(this);
                // The count is set only after every place holds a dictionary; a throw in the loop
                // before it cannot make Clear() delete pointers that were never set.
                d.m_nFontDicts = fdArray.m_nCount;
                for (int32_t j = 0; j < fdArray.m_nCount; ++j) {
                    CDictionary& fd = *d.m_pFontDicts[j];
                    // Each font DICT has its own Private DICT and local subroutines, which
                    // GetFontDict() later picks for a glyph.
                    ParseDict(fd, fdArray[j], m_bRepaired);
                    if (fd.m_nPrivateSize == 0)
                        continue;
                    if (!ReadPrivate(pInput, fd, m_bRepaired)) {
                        RUV_LOG_INFO("Invalid Private DICT in Font {:d}.", j);
                        return false;
                    }
                    if (fd.m_nSubrsOffset != 0 &&
                        (!pInput->Seek(fd.m_nPrivateOffset + fd.m_nSubrsOffset) || !fd.m_Subrs.Read(pInput, pSource))) {
                        RUV_LOG_ERROR("Invalid Subrs Index in Font {:d}", j);
                        return false;
                    }
                }
                // This can be checked only now that the number of font DICTs is known. A glyph
                // with a number out of range is moved to font DICT 0 and the font is kept.
                for (int32_t g = 0; g < n; ++g) {
                    if (d.m_pFDSelect[g] >= d.m_nFontDicts) {
                        RUV_LOG_ERROR("Invalid FDSelect entry {:d} (max {:d}).", d.m_pFDSelect[g], d.m_nFontDicts - 1);
                        d.m_pFDSelect[g] = 0;
                        m_bRepaired = true;
                    }
                }
            }
            if (bCheck) {
                // A SID that names no string becomes 0, which stands for no string, so that later
                // users do not meet it again.
                auto repair = [this](uint16_t& sid) {
                    if (sid != 0 && !GetString(sid)) {
                        sid = 0;
                        m_bRepaired = true;
                    }
                };
                repair(d.m_nCopyright);
                repair(d.m_nFamilyName);
                repair(d.m_nFullName);
                repair(d.m_nNotice);
                repair(d.m_nVersion);
                repair(d.m_nWeight);
                repair(d.m_nPostScript);
                if (d.IsCID()) {
                    // Unlike the names above, a registry SID of 0 is replaced as well. The
                    // ordering below is replaced only when it names a missing string.
                    if (!GetString(d.m_nRegistry)) {
                        d.m_nRegistry = PutString("Adobe");
                        m_bRepaired = true;
                    }
                    if (d.m_nOrdering != 0 && !GetString(d.m_nOrdering)) {
                        d.m_nOrdering = PutString("Identity");
                        m_bRepaired = true;
                    }
                    repair(d.m_nFontName);
                }
                repair(d.m_nBaseFontName);
            }
        }
        if (bCheck) {
            // The first name may have been skipped as removed, which leaves no font here to work
            // with.
            if (!m_pFonts[0]) {
                RUV_LOG_ERROR("Invalid FontSet");
                return false;
            }
            if (bGlyphs && !CheckGlyphs(nullptr, 0))
                return false;
        }
    } catch (int) {
        // An operand underflow in any of the DICTs ends here and becomes an ordinary failed read.
        return false;
    }
    return true;
}

// Checks the glyphs of the first font and stops at the first bad one. pChosen holds one flag for
// each glyph and nChosen is their number; glyphs with flag 0 or beyond the flags are passed over.
// With a null pChosen all glyphs are checked.
bool CCFF::CheckGlyphs(unsigned char const* pChosen, int32_t nChosen)
{
    if (!m_pFonts[0])
        return false;
    CDictionary& d = *m_pFonts[0];
    CQuickChecker quick(d);
    CChecker checker(&d);
    int32_t const n = pChosen ? std::min(nChosen, d.m_CharStrings.m_nCount) : d.m_CharStrings.m_nCount;
    for (int32_t g = 0; g < n; ++g) {
        // Glyphs that the quick checker accepts are done. The others go to the full parser, whose
        // answer alone decides.
        if ((pChosen && !pChosen[g]) || quick.Check(g))
            continue;
        checker.Parse(g);
        if (checker.m_nError != 0)
            return false;
    }
    return true;
}

} // namespace CFF
