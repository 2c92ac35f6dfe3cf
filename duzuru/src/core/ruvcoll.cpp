/*
 * Implements the containers of the library: maps, pointer sets, arrays, queues and priority
 * queues. CBasicMap, a hash map over raw key bytes, carries the other maps and the sets; it keeps
 * records in insertion order and adds an index of record numbers once a linear walk gets too long.
 * The containers above it store plain pointers in it and add the ownership: texts are freed with
 * std::free, counted objects hold one reference per stored pointer. A new value is copied or
 * referenced before the old one is let go, and objects leave a container before their release,
 * because a release can run code that comes back to it.
 */
#include <duzuru/core/ruvcoll.h>

#include <duzuru/core/ruvcrtl.h>
#include <duzuru/core/ruvstring.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

namespace RUV {

using BufferDetail::BytesFor;
using BufferDetail::HeapAllocate;
using BufferDetail::HeapFree;
using BufferDetail::HeapReallocate;

namespace {

// The elements the first heap block of an appended array holds at least.
constexpr int kFirstBlockElements = 4;

// Pointers that IsObjectAddress turns down are stored like others but not counted. AddRefObject
// applies the same test, so the two stay paired as long as the answer for an address does not
// change.
void ReleaseObject(IObject* p) noexcept
{
    if (IsObjectAddress(p))
        p->Release();
}

void AddRefObject(IObject* p) noexcept
{
    if (IsObjectAddress(p))
        p->AddRef();
}

// Per-width text operations of the text containers.
size_t TextLength(char const* p) noexcept { return std::strlen(p); }
size_t TextLength(unsigned short const* p) noexcept { return ruv_wcslen(p); }

int TextCompare(char const* a, char const* b) noexcept { return std::strcmp(a, b); }
int TextCompare(unsigned short const* a, unsigned short const* b) noexcept { return ruv_wcscmp(a, b); }

// The cast to unsigned char keeps bytes from 0x80 up positive: 0xC4 is passed on as 196, where a
// signed char would give -60.
char FoldUnit(char c) noexcept { return static_cast<char>(ruv_tolower1252(static_cast<unsigned char>(c))); }
unsigned short FoldUnit(unsigned short u) noexcept { return ruv_towfold(u); }

// The lower-case form of a key for one call. Short keys stay on the stack.
template <class TUnit>
class CFoldedKey {
public:
    // A null key folds to the empty text.
    explicit CFoldedKey(TUnit const* pKey)
    {
        size_t const n = pKey ? TextLength(pKey) : 0;
        // The terminator counts too, so the local buffer of 256 bytes holds up to 255 char units
        // or 127 units of unsigned short. A longer key allocates, which is why even a lookup by
        // folded key can throw.
        if (n + 1 > kLocalUnits)
            m_pText = static_cast<TUnit*>(HeapAllocate(BytesFor(n + 1, sizeof(TUnit))));
        else
            m_pText = m_local;
        for (size_t i = 0; i < n; ++i)
            m_pText[i] = FoldUnit(pKey[i]);
        m_pText[n] = 0;
        // Counted in bytes with the terminator, the same measure as MapTextKeyLength: "ab" gives 3
        // for char and 6 for unsigned short.
        m_nBytes = (n + 1) * sizeof(TUnit);
    }
    // A copy would take over m_pText, which may point into the other object's m_local or at a heap
    // block the other object frees.
    CFoldedKey(CFoldedKey const&) = delete;
    CFoldedKey& operator=(CFoldedKey const&) = delete;
    ~CFoldedKey()
    {
        if (m_pText != m_local)
            HeapFree(m_pText);
    }

    TUnit const* Text() const noexcept { return m_pText; }
    unsigned long Length() const noexcept { return m_nBytes; }

private:
    static constexpr size_t kLocalUnits = 256 / sizeof(TUnit);

    TUnit m_local[kLocalUnits];
    TUnit* m_pText;
    unsigned long m_nBytes;
};

// Table sizes are powers of two, since a slot is found by masking the hash with size - 1. Records
// fill at most half of the cells, so the smallest table takes 16 records and the largest 2^29.
constexpr int kMinTableSize = 32;
constexpr int kMaxTableSize = 1 << 30;
// Maps of at most this many records are searched by a walk over them, not the index,
// and have no index until they grow past it.
constexpr int kLinearLookup = 8;
// The records of a map's first block.
constexpr int kFirstRecords = 8;
// Keys up to this length are copied into blocks the map shares among its keys; most
// PDF dictionaries fit all of theirs in the first one.
constexpr unsigned long kMaxSharedKey = 64;
// Each further block doubles the last one up to the cap: 80, 160, 320, 640, 1280, then 2048 bytes.
// The first is larger than kMaxSharedKey, so a shared key fits into any new block.
constexpr uint32_t kFirstKeyBlock = 80;
constexpr uint32_t kMaxKeyBlock = 2048;
// Key copies start on this boundary, so that keys of wider units or values read in place.
constexpr uint32_t kKeyAlignment = 8;

// The right shift of the hash copies the sign bit.
inline uint32_t ShiftRightSigned(uint32_t h, int n) noexcept
{
    // For h = 0x80000000 and n = 6 the result is 0xFE000000, where an unsigned shift would give
    // 0x02000000.
    return static_cast<uint32_t>(static_cast<int32_t>(h) >> n);
}

// The record of the key among the first nCount records, found by a walk; -1 when absent.
// Live keys are unique, so the record found is the one an index gives. The first byte
// settles most mismatches of keys of one length without a call to compare them.
int WalkRecords(CBasicMap::CEntry const* pEntries, int nCount, void const* pKey, unsigned long nLength) noexcept
{
    auto const* pBytes = static_cast<unsigned char const*>(pKey);
    for (int i = 0; i < nCount; ++i) {
        CBasicMap::CEntry const& entry = pEntries[i];
        // A deleted record has length 0 and a null key, so the length alone would let it pass for
        // the zero-length key; the null test tells them apart.
        if (entry.m_nKeyLength != nLength || !entry.m_pKey)
            continue;
        // Returns before any key byte is read, because pKey may be null for a zero-length key.
        if (nLength == 0)
            return i;
        if (entry.m_pKey[0] == pBytes[0] &&
            (nLength == 1 || std::memcmp(entry.m_pKey + 1, pBytes + 1, nLength - 1) == 0))
            return i;
    }
    return -1;
}

} // namespace

// ---------------------------------------------------------------------------
// CBasicMap

struct CBasicMap::SKeyBlock {
    // The list starts with the newest block, and that one alone takes further keys. Older blocks
    // are kept for the keys in them until Clear.
    SKeyBlock* m_pNext;
    uint32_t m_nUsed;
    uint32_t m_nSize;
    // The key bytes follow the header in the same allocation. With 8-byte pointers the header
    // takes 16 bytes, so the data keeps the block's 8-byte alignment.
    unsigned char* Data() noexcept { return reinterpret_cast<unsigned char*>(this + 1); }
};

// Every zero-length key points here instead of at a copy. The address is not null, which keeps
// such a record distinct from a deleted one, and FreeKey leaves it alone because its length is
// below the limit.
alignas(8) unsigned char CBasicMap::m_dummyForZeroSizedKey = 0;

CBasicMap::CBasicMap() noexcept
    : m_pEntries(nullptr), m_pIndex(nullptr), m_pKeyBlocks(nullptr), m_nTableSize(0), m_nCapacity(0),
      m_nEntryCount(0), m_nLiveCount(0)
{
}

CBasicMap::CBasicMap(CBasicMap const& other) : CBasicMap()
{
    try {
        CopyFrom(other);
    } catch (...) {
        Clear();
        throw;
    }
}

CBasicMap::CBasicMap(CBasicMap&& other) noexcept : CBasicMap()
{
    MoveFrom(other);
}

CBasicMap& CBasicMap::operator=(CBasicMap const& other)
{
    // The old records go before the copying starts, so when CopyFrom throws, the map holds the
    // entries copied up to then and not its former ones.
    if (this != &other) {
        Clear();
        CopyFrom(other);
    }
    return *this;
}

CBasicMap& CBasicMap::operator=(CBasicMap&& other) noexcept
{
    if (this != &other) {
        Clear();
        MoveFrom(other);
    }
    return *this;
}

CBasicMap::~CBasicMap()
{
    Clear();
}

// Mixes the key byte by byte, then scrambles the sum once more at the end; a zero-length key
// hashes to 0. The result may be negative, so callers convert it to unsigned before masking.
// BuildIndex and the lookups must use this same function, or indexed keys are no longer found.
int CBasicMap::Hash(void const* pKey, unsigned long nLength) noexcept
{
    auto const* p = static_cast<unsigned char const*>(pKey);
    uint32_t h = 0;
    auto const step = [&h](unsigned char b) {
        h += b;
        h += h << 10;
        h ^= ShiftRightSigned(h, 6);
    };
    // Four bytes per round: the steps are serial, the loop test need not be.
    unsigned long i = 0;
    for (; i + 4 <= nLength; i += 4) {
        step(p[i]);
        step(p[i + 1]);
        step(p[i + 2]);
        step(p[i + 3]);
    }
    for (; i < nLength; ++i)
        step(p[i]);
    h += h << 3;
    h ^= ShiftRightSigned(h, 11);
    h += h << 15;
    return static_cast<int32_t>(h);
}

// Returns the record number of the key, or -1. With an index, a miss also reports through
// pEmptySlot the cell where the probe ended, which is where AddNew enters the key. Without one,
// nHash is ignored and the slot is -1.
int CBasicMap::Find(void const* pKey, unsigned long nLength, int nHash, int* pEmptySlot) const noexcept
{
    if (!m_pIndex) {
        // A few records are compared faster than the key is hashed: most PDF dictionaries
        // hold fewer than a dozen keys, and their lookups are a large share of reading
        // a file.
        if (pEmptySlot)
            *pEmptySlot = -1;
        return WalkRecords(m_pEntries, m_nEntryCount, pKey, nLength);
    }
    unsigned const nMask = static_cast<unsigned>(m_nTableSize) - 1;
    // The mask also brings negative hashes into range: with 32 cells, a hash of -1 starts at slot
    // 31, and the next step wraps round to slot 0.
    unsigned nSlot = static_cast<unsigned>(nHash) & nMask;
    // At most half of the cells are used, so the probe always meets an empty one.
    for (;;) {
        int const nEntry = m_pIndex[nSlot];
        if (nEntry < 0) {
            if (pEmptySlot)
                *pEmptySlot = static_cast<int>(nSlot);
            return -1;
        }
        // The kept hash settles nearly every mismatch without touching the key bytes.
        CEntry const& entry = m_pEntries[nEntry];
        if (entry.m_nHash == nHash && entry.m_pKey && entry.m_nKeyLength == nLength &&
            (nLength == 0 || std::memcmp(entry.m_pKey, pKey, nLength) == 0))
            return nEntry;
        // A deleted record gets here too, as its key is null. Its cell counts as used, so keys
        // entered behind it are still reached.
        nSlot = (nSlot + 1) & nMask;
    }
}

// Overwrites the value of a key already present, and the old value is lost to the caller. Owners
// of their values use Insert instead. A null key is taken as the zero-length key, whatever length
// is passed.
int CBasicMap::AddEntry(void const* pKey, unsigned long nLength, void* pValue)
{
    if (!pKey)
        nLength = 0;
    int const nHash = m_pIndex ? Hash(pKey, nLength) : 0;
    int nSlot = -1;
    int const nFound = Find(pKey, nLength, nHash, &nSlot);
    if (nFound >= 0) {
        m_pEntries[nFound].m_pValue = pValue;
        return nFound;
    }
    return AddNew(pKey, nLength, nHash, nSlot, pValue);
}

// Leaves the value of a key already present untouched and reports that through bAdded, so the
// caller can fetch the old value, store the new one with SetValue and then dispose of the old.
int CBasicMap::Insert(void const* pKey, unsigned long nLength, void* pValue, bool& bAdded)
{
    if (!pKey)
        nLength = 0;
    // Without an index the hash is not needed and the record is stored with 0; BuildIndex fills in
    // the real one later.
    int const nHash = m_pIndex ? Hash(pKey, nLength) : 0;
    int nSlot = -1;
    int const nFound = Find(pKey, nLength, nHash, &nSlot);
    bAdded = nFound < 0;
    return bAdded ? AddNew(pKey, nLength, nHash, nSlot, pValue) : nFound;
}

// Short keys are packed into the newest shared block, longer ones get a block of their own. The
// length alone decides which, and FreeKey repeats the decision from the stored length, so both
// must test the same limit.
unsigned char* CBasicMap::CopyKey(void const* pKey, unsigned long nLength)
{
    if (nLength == 0)
        return &m_dummyForZeroSizedKey;
    unsigned char* pCopy;
    if (nLength > kMaxSharedKey) {
        pCopy = static_cast<unsigned char*>(HeapAllocate(nLength));
    } else {
        SKeyBlock* pBlock = m_pKeyBlocks;
        // Rounds the used count up to the next multiple of 8: after a 5-byte key at 0 the next one
        // starts at (5 + 7) & ~7 = 8.
        uint32_t nAt = pBlock ? (pBlock->m_nUsed + kKeyAlignment - 1) & ~(kKeyAlignment - 1) : 0;
        // Comparing nAt with the size first keeps the unsigned subtraction after it from wrapping.
        // The bytes left over in the old block are not used again.
        if (!pBlock || nAt > pBlock->m_nSize || nLength > pBlock->m_nSize - nAt) {
            uint32_t const nSize = pBlock ? std::min(pBlock->m_nSize * 2, kMaxKeyBlock) : kFirstKeyBlock;
            auto* pNew = static_cast<SKeyBlock*>(HeapAllocate(sizeof(SKeyBlock) + nSize));
            *pNew = SKeyBlock{pBlock, 0, nSize};
            m_pKeyBlocks = pBlock = pNew;
            nAt = 0;
        }
        pCopy = pBlock->Data() + nAt;
        pBlock->m_nUsed = nAt + static_cast<uint32_t>(nLength);
    }
    std::memcpy(pCopy, pKey, nLength);
    return pCopy;
}

void CBasicMap::FreeKey(unsigned char* pKey, unsigned long nLength) noexcept
{
    // A shared block's bytes stay until Clear, as the record of a deleted key does.
    if (pKey && nLength > kMaxSharedKey)
        HeapFree(pKey);
}

// Adds a key that Find has just reported absent. The key copy and the room are obtained before the
// count or a record changes, so a failure of either leaves the entries as they were.
int CBasicMap::AddNew(void const* pKey, unsigned long nLength, int nHash, int nSlot, void* pValue)
{
    unsigned char* pCopy = CopyKey(pKey, nLength);
    // SetTableSize allocates the new index while the old one still exists, so the two addresses
    // differ and comparing them shows reliably whether nSlot is out of date.
    int const* const pOldIndex = m_pIndex;
    try {
        Reserve();
    } catch (...) {
        FreeKey(pCopy, nLength);
        throw;
    }
    if (m_pIndex != pOldIndex) {
        // A new or larger index; the key is absent, so its probe ends on an empty cell.
        if (!pOldIndex)
            nHash = Hash(pKey, nLength);
        Find(pKey, nLength, nHash, &nSlot);
    }
    int const nEntry = m_nEntryCount++;
    m_pEntries[nEntry] = CEntry{pCopy, nLength, pValue, nHash};
    if (m_pIndex)
        m_pIndex[nSlot] = nEntry;
    ++m_nLiveCount;
    return nEntry;
}

// The first key sets the smallest table size; after that a new key that finds the
// records full (half the table size) doubles it. Records of deleted keys are never
// reused, so an entry's number stays valid as a handle until Clear.
void CBasicMap::Grow()
{
    if (m_nTableSize == 0) {
        SetTableSize(kMinTableSize);
        return;
    }
    if (m_nTableSize >= kMaxTableSize)
        ThrowMemoryAllocateError();
    SetTableSize(m_nTableSize * 2);
}

// Each step obtains its block before it changes anything, so a failure leaves the map
// as it was (a larger table size at most).
void CBasicMap::Reserve()
{
    // With 32 cells, 16 records fit; adding the 17th finds 16 >= 32 / 2 and doubles the table to
    // 64. Deleted records count as well, because they still take up a record number and possibly a
    // cell.
    if (m_nTableSize == 0 || m_nEntryCount >= m_nTableSize / 2)
        Grow();
    if (m_nEntryCount >= m_nCapacity) {
        int const nHalf = m_nTableSize / 2;
        // The record array starts at 8 and doubles, but does not exceed half the table: 8, 16,
        // then 32 once the table has 64 cells. Growth may move the records, so pointers to them do
        // not survive an added key.
        int nRecords = std::min(m_nCapacity == 0 ? kFirstRecords : 2 * m_nCapacity, nHalf);
        if (nRecords <= m_nEntryCount)
            nRecords = m_nEntryCount + 1;
        m_pEntries = static_cast<CEntry*>(
            HeapReallocate(m_pEntries, BytesFor(static_cast<uint64_t>(nRecords), sizeof(CEntry))));
        m_nCapacity = nRecords;
    }
    // The first 8 records do without an index. It is built while the 9th is being added, from the
    // records already there, and AddNew then enters the new one.
    if (!m_pIndex && m_nEntryCount >= kLinearLookup)
        BuildIndex();
}

// Hashes all live keys, since records added before there was an index carry the hash 0. Deleted
// records get no cell. The member is set only after the new index is filled.
void CBasicMap::BuildIndex()
{
    auto* pIndex = static_cast<int*>(HeapAllocate(BytesFor(static_cast<uint64_t>(m_nTableSize), sizeof(int))));
    for (int i = 0; i < m_nTableSize; ++i)
        pIndex[i] = -1;
    unsigned const nMask = static_cast<unsigned>(m_nTableSize) - 1;
    for (int nEntry = 0; nEntry < m_nEntryCount; ++nEntry) {
        CEntry& entry = m_pEntries[nEntry];
        if (!entry.m_pKey)
            continue;
        entry.m_nHash = Hash(entry.m_pKey, entry.m_nKeyLength);
        unsigned nSlot = static_cast<unsigned>(entry.m_nHash) & nMask;
        while (pIndex[nSlot] >= 0)
            nSlot = (nSlot + 1) & nMask;
        pIndex[nSlot] = nEntry;
    }
    m_pIndex = pIndex;
}

// Enters the live entries of the old index, walked in slot order, into a fresh
// one. Cells of deleted entries are dropped, so they stop lengthening the probe
// chains; their records stay.
void CBasicMap::RebuildIndex(int const* pOldIndex, int nOldSize, int* pIndex, int nTableSize) const noexcept
{
    for (int i = 0; i < nTableSize; ++i)
        pIndex[i] = -1;
    unsigned const nMask = static_cast<unsigned>(nTableSize) - 1;
    for (int nOld = 0; nOld < nOldSize; ++nOld) {
        int const nEntry = pOldIndex[nOld];
        if (nEntry < 0)
            continue;
        CEntry const& entry = m_pEntries[nEntry];
        if (!entry.m_pKey)
            continue;
        // The hash kept in the record saves reading the key again. It is valid here because a map
        // with an index stores the real hash in each live record.
        unsigned nSlot = static_cast<unsigned>(entry.m_nHash) & nMask;
        while (pIndex[nSlot] >= 0)
            nSlot = (nSlot + 1) & nMask;
        pIndex[nSlot] = nEntry;
    }
}

// Sets the table to the smallest power of two that is at least n, at least 32 and at least twice
// the record count. A request of 33 gives 64; with 40 records a request of 32 gives 128. A small n
// therefore cannot break the rule that half of the cells stay empty.
void CBasicMap::SetTableSize(int n)
{
    // The comparison comes before the doubling so that 2 * m_nEntryCount cannot overflow an int.
    int nMinimum = m_nEntryCount > kMaxTableSize / 2 ? kMaxTableSize : 2 * m_nEntryCount;
    if (nMinimum < kMinTableSize)
        nMinimum = kMinTableSize;
    if (n > kMaxTableSize)
        ThrowMemoryAllocateError();
    int nSize = kMinTableSize;
    while (nSize < n || nSize < nMinimum)
        nSize *= 2;

    // The records grow when they fill; only an index there already is made anew.
    if (m_pIndex) {
        // The new index is allocated and filled before the old one is freed, so a failed
        // allocation leaves the map usable.
        auto* pIndex = static_cast<int*>(HeapAllocate(BytesFor(static_cast<uint64_t>(nSize), sizeof(int))));
        RebuildIndex(m_pIndex, m_nTableSize, pIndex, nSize);
        HeapFree(m_pIndex);
        m_pIndex = pIndex;
    }
    m_nTableSize = nSize;
}

// Returns the record number, which stays valid until Clear, or -1 when the key is absent. This is
// the way to tell a missing key from one stored with a null value.
int CBasicMap::GetIndex(void const* pKey, unsigned long nLength) const
{
    if (m_nTableSize == 0)
        return -1;
    if (!pKey)
        nLength = 0;
    if (!m_pIndex)
        return WalkRecords(m_pEntries, m_nEntryCount, pKey, nLength);
    return Find(pKey, nLength, Hash(pKey, nLength), nullptr);
}

// Null means either that the key is absent or that its value is null.
void* CBasicMap::GetEntry(void const* pKey, unsigned long nLength) const
{
    if (m_nTableSize == 0)
        return nullptr;
    if (!pKey)
        nLength = 0;
    int const nEntry = m_pIndex ? Find(pKey, nLength, Hash(pKey, nLength), nullptr)
                                : WalkRecords(m_pEntries, m_nEntryCount, pKey, nLength);
    return nEntry >= 0 ? m_pEntries[nEntry].m_pValue : nullptr;
}

// The index cell keeps the entry's number, so probe chains through it stay
// intact until the next growth; the number is never given out again.
void* CBasicMap::Delete(void const* pKey, unsigned long nLength)
{
    int const nEntry = GetIndex(pKey, nLength);
    if (nEntry < 0)
        return nullptr;
    CEntry& entry = m_pEntries[nEntry];
    void* pValue = entry.m_pValue;
    // Must come before the record is overwritten, because the stored length decides whether the
    // key has a block of its own to free.
    FreeKey(entry.m_pKey, entry.m_nKeyLength);
    entry = CEntry{nullptr, 0, nullptr, 0};
    --m_nLiveCount;
    return pValue;
}

int CBasicMap::GetBegin() const noexcept
{
    return GetNext(-1);
}

// Skips deleted records and so visits the live ones in the order they were added. It returns the
// record count when none is left. Deleting the current entry does not disturb a walk, since
// records neither move nor change their number.
int CBasicMap::GetNext(int i) const noexcept
{
    for (int j = i < 0 ? 0 : i + 1; j < m_nEntryCount; ++j)
        if (m_pEntries[j].m_pKey)
            return j;
    return m_nEntryCount;
}

// Null for a number out of range and for a deleted record. A zero-length key gives a non-null
// address, so the result still tells whether the entry is live.
void const* CBasicMap::GetKey(int i) const noexcept
{
    return i >= 0 && i < m_nEntryCount ? m_pEntries[i].m_pKey : nullptr;
}

unsigned long CBasicMap::GetKeyLength(int i) const noexcept
{
    return i >= 0 && i < m_nEntryCount ? m_pEntries[i].m_nKeyLength : 0;
}

void* CBasicMap::GetValue(int i) const noexcept
{
    return i >= 0 && i < m_nEntryCount ? m_pEntries[i].m_pValue : nullptr;
}

// Ignores deleted records, so that a value cannot end up in an entry that walks and lookups pass
// over.
void CBasicMap::SetValue(int i, void* pValue) noexcept
{
    if (i >= 0 && i < m_nEntryCount && m_pEntries[i].m_pKey)
        m_pEntries[i].m_pValue = pValue;
}

// Frees the long keys first, as their addresses and lengths are in the records, then the shared
// blocks, the records and the index. It resets all fields, so it may be called again and the map
// can be filled anew. The values are not touched; an owner has to dispose of them beforehand.
void CBasicMap::Clear() noexcept
{
    for (int i = 0; i < m_nEntryCount; ++i)
        FreeKey(m_pEntries[i].m_pKey, m_pEntries[i].m_nKeyLength);
    for (SKeyBlock* pBlock = m_pKeyBlocks; pBlock;) {
        SKeyBlock* pNext = pBlock->m_pNext;
        HeapFree(pBlock);
        pBlock = pNext;
    }
    HeapFree(m_pEntries);
    HeapFree(m_pIndex);
    m_pEntries = nullptr;
    m_pIndex = nullptr;
    m_pKeyBlocks = nullptr;
    m_nTableSize = 0;
    m_nCapacity = 0;
    m_nEntryCount = 0;
    m_nLiveCount = 0;
}

// Into a map without tables. The records are entered as deleted ones first and
// filled one by one, so a failing key copy leaves a consistent map behind.
void CBasicMap::CopyFrom(CBasicMap const& other)
{
    if (other.m_nTableSize == 0)
        return;
    int const nSize = other.m_nTableSize;
    int* pIndex = nullptr;
    if (other.m_pIndex) {
        pIndex = static_cast<int*>(HeapAllocate(BytesFor(static_cast<uint64_t>(nSize), sizeof(int))));
        // The index is copied cell by cell, which works because the copy keeps the record numbers
        // of the source, deleted ones included. Handles into the source are therefore valid in the
        // copy as well.
        std::memcpy(pIndex, other.m_pIndex, static_cast<size_t>(nSize) * sizeof(int));
    }
    // At least one record is allocated even when the source has a table size but no records.
    // Otherwise the block fits exactly, and the next added key enlarges it.
    int const nRecords = other.m_nEntryCount > 0 ? other.m_nEntryCount : 1;
    CEntry* pEntries;
    try {
        pEntries = static_cast<CEntry*>(HeapAllocate(BytesFor(static_cast<uint64_t>(nRecords), sizeof(CEntry))));
    } catch (...) {
        HeapFree(pIndex);
        throw;
    }
    for (int i = 0; i < other.m_nEntryCount; ++i)
        pEntries[i] = CEntry{nullptr, 0, nullptr, 0};
    m_pIndex = pIndex;
    m_pEntries = pEntries;
    m_nTableSize = nSize;
    m_nCapacity = nRecords;
    m_nEntryCount = other.m_nEntryCount;
    m_nLiveCount = 0;
    for (int i = 0; i < other.m_nEntryCount; ++i) {
        CEntry const& source = other.m_pEntries[i];
        if (!source.m_pKey)
            continue;
        // Copies of live keys are packed afresh into this map's own blocks; bytes of deleted keys
        // are left behind.
        unsigned char* pCopy = CopyKey(source.m_pKey, source.m_nKeyLength);
        m_pEntries[i] = CEntry{pCopy, source.m_nKeyLength, source.m_pValue, source.m_nHash};
        ++m_nLiveCount;
    }
}

// Overwrites the fields without freeing anything, so this map has to be empty. The source ends up
// as an empty map that can be used again.
void CBasicMap::MoveFrom(CBasicMap& other) noexcept
{
    m_pEntries = other.m_pEntries;
    m_pIndex = other.m_pIndex;
    m_pKeyBlocks = other.m_pKeyBlocks;
    m_nTableSize = other.m_nTableSize;
    m_nCapacity = other.m_nCapacity;
    m_nEntryCount = other.m_nEntryCount;
    m_nLiveCount = other.m_nLiveCount;
    other.m_pEntries = nullptr;
    other.m_pIndex = nullptr;
    other.m_pKeyBlocks = nullptr;
    other.m_nTableSize = 0;
    other.m_nCapacity = 0;
    other.m_nEntryCount = 0;
    other.m_nLiveCount = 0;
}

// The terminator is part of the key, so the empty text has length 1 and remains a different key
// from null, which has length 0.
unsigned long MapTextKeyLength(char const* pText) noexcept
{
    return pText ? std::strlen(pText) + 1 : 0;
}

unsigned long MapTextKeyLength(unsigned short const* pText) noexcept
{
    return pText ? 2 * (ruv_wcslen(pText) + 1) : 0;
}

// ---------------------------------------------------------------------------
// CStringMap

template <class K>
CStringMap<K>::CStringMap(CStringMap const& other)
{
    // No destructor runs for an object whose constructor throws, and m_map would free its keys but
    // not the texts its values point to. The catch therefore frees them through Clear.
    try {
        *this = other;
    } catch (...) {
        Clear();
        throw;
    }
}

// Every text is duplicated, so the two maps share nothing. Live entries are added one after
// another, which closes the gaps of deleted ones: entries 0 and 2 of the source become 0 and 1
// here, so entry numbers do not carry over.
template <class K>
CStringMap<K>& CStringMap<K>::operator=(CStringMap const& other)
{
    if (this != &other) {
        Clear();
        CBasicMap const& source = other.m_map;
        for (int i = source.GetBegin(); i != source.GetEnd(); i = source.GetNext(i)) {
            TUnit* pCopy = DuplicateText(static_cast<TUnit const*>(source.GetValue(i)));
            try {
                m_map.AddEntry(source.GetKey(i), source.GetKeyLength(i), pCopy);
            } catch (...) {
                std::free(pCopy);
                throw;
            }
        }
    }
    return *this;
}

// Clear has to run first, since assigning m_map would only drop the pointers to the old texts.
template <class K>
CStringMap<K>& CStringMap<K>::operator=(CStringMap&& other) noexcept
{
    if (this != &other) {
        Clear();
        m_map = std::move(other.m_map);
    }
    return *this;
}

template <class K>
CStringMap<K>::~CStringMap()
{
    Clear();
}

// The new text is copied before the old one is freed, so a failing copy
// leaves the entry as it was.
template <class K>
int CStringMap<K>::AddEntry(TUnit const* pKey, TUnit const* pText)
{
    TUnit* pCopy = DuplicateText(pText);
    bool bAdded = false;
    int nEntry;
    try {
        nEntry = m_map.Insert(pKey, MapTextKeyLength(pKey), pCopy, bAdded);
    } catch (...) {
        std::free(pCopy);
        throw;
    }
    // Insert has left the old text in place for a key already present; it is freed here and
    // replaced by the copy.
    if (!bAdded) {
        std::free(m_map.GetValue(nEntry));
        m_map.SetValue(nEntry, pCopy);
    }
    return nEntry;
}

// Looks the key up first because the value alone cannot show whether an entry with a null text
// existed.
template <class K>
bool CStringMap<K>::Delete(TUnit const* pKey)
{
    unsigned long const nLength = MapTextKeyLength(pKey);
    if (m_map.GetIndex(pKey, nLength) < 0)
        return false;
    std::free(m_map.Delete(pKey, nLength));
    return true;
}

template <class K>
void CStringMap<K>::Clear() noexcept
{
    for (int i = m_map.GetBegin(); i != m_map.GetEnd(); i = m_map.GetNext(i))
        std::free(m_map.GetValue(i));
    m_map.Clear();
}

// The member bodies are in a source file, so a container for another unit type links only if it is
// instantiated here too. The same goes for the other templates below.
template class CStringMap<char*>;
template class CStringMap<unsigned short*>;

// ---------------------------------------------------------------------------
// CCIPtrMapCore

namespace {

// What a case-insensitive map stores under a folded key.
template <class TUnit>
struct CCIRecord {
    CCIRecord(TUnit const* pKey, void* pValue) : m_key(pKey), m_pValue(pValue) {}

    CBasicString<TUnit> m_key;  // as the caller last gave it
    // A plain pointer the map does not own: freeing a record leaves the value alone.
    void* m_pValue;
};

// Builds the record in a block from HeapAllocate, so FreeCIRecord has to call the destructor
// itself and return the block with HeapFree. If the constructor throws, the block is given back
// here.
template <class TUnit>
CCIRecord<TUnit>* NewCIRecord(TUnit const* pKey, void* pValue)
{
    void* pBlock = HeapAllocate(sizeof(CCIRecord<TUnit>));
    try {
        return ::new (pBlock) CCIRecord<TUnit>(pKey, pValue);
    } catch (...) {
        HeapFree(pBlock);
        throw;
    }
}

template <class TUnit>
void FreeCIRecord(void* p) noexcept
{
    auto* pRecord = static_cast<CCIRecord<TUnit>*>(p);
    if (!pRecord)
        return;
    pRecord->~CCIRecord<TUnit>();
    HeapFree(pRecord);
}

} // namespace

template <class K>
CCIPtrMapCore<K>::CCIPtrMapCore(CCIPtrMapCore const& other)
{
    try {
        *this = other;
    } catch (...) {
        Clear();
        throw;
    }
}

// The source's stored keys are already folded and are taken over as bytes; the spelling in the
// record is copied separately. Both maps then refer to the same values but have records of their
// own.
template <class K>
CCIPtrMapCore<K>& CCIPtrMapCore<K>::operator=(CCIPtrMapCore const& other)
{
    if (this != &other) {
        Clear();
        CBasicMap const& source = other.m_map;
        for (int i = source.GetBegin(); i != source.GetEnd(); i = source.GetNext(i)) {
            CCIRecord<TUnit>* pRecord = NewCIRecord(other.GetKey(i), other.GetValueRaw(i));
            try {
                m_map.AddEntry(source.GetKey(i), source.GetKeyLength(i), pRecord);
            } catch (...) {
                FreeCIRecord<TUnit>(pRecord);
                throw;
            }
        }
    }
    return *this;
}

template <class K>
CCIPtrMapCore<K>& CCIPtrMapCore<K>::operator=(CCIPtrMapCore&& other) noexcept
{
    if (this != &other) {
        Clear();
        m_map = std::move(other.m_map);
    }
    return *this;
}

template <class K>
CCIPtrMapCore<K>::~CCIPtrMapCore()
{
    Clear();
}

// Folding makes "Font" and "FONT" the same key. A null key folds to the empty text, so here,
// unlike in CStringMap, null and "" name one entry.
template <class K>
int CCIPtrMapCore<K>::GetIndex(TUnit const* pKey) const
{
    CFoldedKey<TUnit> folded(pKey);
    return m_map.GetIndex(folded.Text(), folded.Length());
}

// Frees the records with their spellings but not the values they refer to.
template <class K>
void CCIPtrMapCore<K>::Clear() noexcept
{
    for (int i = m_map.GetBegin(); i != m_map.GetEnd(); i = m_map.GetNext(i))
        FreeCIRecord<TUnit>(m_map.GetValue(i));
    m_map.Clear();
}

// Gives the spelling kept in the record, not the folded key the map compares. The pointer is good
// only until the entry is replaced or deleted.
template <class K>
auto CCIPtrMapCore<K>::GetKey(int i) const noexcept -> TUnit const*
{
    auto const* pRecord = static_cast<CCIRecord<TUnit> const*>(m_map.GetValue(i));
    return pRecord ? pRecord->m_key.data() : nullptr;
}

// For a key already present the whole record is exchanged, so the spelling changes along with the
// value while the entry number stays. The old value is dropped without being freed or returned.
// Since the key is copied first, pKey may point at the spelling kept in the old record.
template <class K>
int CCIPtrMapCore<K>::AddEntryRaw(TUnit const* pKey, void* pValue)
{
    CFoldedKey<TUnit> folded(pKey);
    CCIRecord<TUnit>* pRecord = NewCIRecord(pKey, pValue);
    bool bAdded = false;
    int nEntry;
    try {
        nEntry = m_map.Insert(folded.Text(), folded.Length(), pRecord, bAdded);
    } catch (...) {
        FreeCIRecord<TUnit>(pRecord);
        throw;
    }
    if (!bAdded) {
        void* pOld = m_map.GetValue(nEntry);
        m_map.SetValue(nEntry, pRecord);
        FreeCIRecord<TUnit>(pOld);
    }
    return nEntry;
}

template <class K>
void* CCIPtrMapCore<K>::GetEntryRaw(TUnit const* pKey) const
{
    CFoldedKey<TUnit> folded(pKey);
    auto const* pRecord = static_cast<CCIRecord<TUnit> const*>(m_map.GetEntry(folded.Text(), folded.Length()));
    return pRecord ? pRecord->m_pValue : nullptr;
}

// Frees the record and hands its value back to the caller. Null stands for an absent key as well
// as for a stored null.
template <class K>
void* CCIPtrMapCore<K>::DeleteRaw(TUnit const* pKey)
{
    CFoldedKey<TUnit> folded(pKey);
    auto* pRecord = static_cast<CCIRecord<TUnit>*>(m_map.Delete(folded.Text(), folded.Length()));
    if (!pRecord)
        return nullptr;
    void* pValue = pRecord->m_pValue;
    FreeCIRecord<TUnit>(pRecord);
    return pValue;
}

template <class K>
void* CCIPtrMapCore<K>::GetValueRaw(int i) const noexcept
{
    auto const* pRecord = static_cast<CCIRecord<TUnit> const*>(m_map.GetValue(i));
    return pRecord ? pRecord->m_pValue : nullptr;
}

template class CCIPtrMapCore<char*>;
template class CCIPtrMapCore<unsigned short*>;

// ---------------------------------------------------------------------------
// CIObjectMapCore

// Replaces target's entries by source's, whose values are counted objects. The copy is
// complete and referenced before the earlier values are released, so assigning a map
// to itself or to a map it keeps alive is safe.
static void AssignCountedValues(CBasicMap& target, CBasicMap const& source)
{
    // If this copy throws, no reference has been taken yet and target is unchanged.
    CBasicMap copy(source);
    for (int i = copy.GetBegin(); i != copy.GetEnd(); i = copy.GetNext(i))
        AddRefObject(static_cast<IObject*>(copy.GetValue(i)));
    // From here on target holds the new entries and copy the old ones, so an object destroyed by
    // the releases below meets the finished map.
    std::swap(copy, target);
    for (int i = copy.GetBegin(); i != copy.GetEnd(); i = copy.GetNext(i))
        ReleaseObject(static_cast<IObject*>(copy.GetValue(i)));
}

// The copied map holds the same object pointers, so each gets a further reference for this map.
CIObjectMapCore::CIObjectMapCore(CIObjectMapCore const& other) : m_map(other.m_map)
{
    for (int i = m_map.GetBegin(); i != m_map.GetEnd(); i = m_map.GetNext(i))
        AddRefObject(GetValue(i));
}

CIObjectMapCore& CIObjectMapCore::operator=(CIObjectMapCore const& other)
{
    if (this != &other) {
        AssignCountedValues(m_map, other.m_map);
    }
    return *this;
}

// The references move along with the entries, so no counts change except those of the old values,
// which Clear releases.
CIObjectMapCore& CIObjectMapCore::operator=(CIObjectMapCore&& other) noexcept
{
    if (this != &other) {
        Clear();
        m_map = std::move(other.m_map);
    }
    return *this;
}

CIObjectMapCore::~CIObjectMapCore()
{
    Clear();
}

// The reference is taken first. Storing the object the key already holds thus goes from a count of
// 1 to 2 and back to 1 and never reaches 0. The old object is released only after the new one is
// in its place.
int CIObjectMapCore::AddEntry(void const* pKey, unsigned long nLength, IObject* pObject)
{
    AddRefObject(pObject);
    bool bAdded = false;
    int nEntry;
    try {
        nEntry = m_map.Insert(pKey, nLength, pObject, bAdded);
    } catch (...) {
        ReleaseObject(pObject);
        throw;
    }
    if (!bAdded) {
        IObject* pOld = GetValue(nEntry);
        m_map.SetValue(nEntry, pObject);
        ReleaseObject(pOld);
    }
    return nEntry;
}

// The map's reference passes to the returned pointer, with no AddRef or Release in between, so the
// object lives at least until the caller lets go of it. An absent key gives a null result.
CObjectPtr<IObject> CIObjectMapCore::Delete(void const* pKey, unsigned long nLength)
{
    CObjectPtr<IObject> pResult;
    pResult.Attach(static_cast<IObject*>(m_map.Delete(pKey, nLength)));
    return pResult;
}

// The map is emptied before the values are released, so a destructor that
// reaches back into the map finds it consistent.
void CIObjectMapCore::Clear() noexcept
{
    CBasicMap old(std::move(m_map));
    for (int i = old.GetBegin(); i != old.GetEnd(); i = old.GetNext(i))
        ReleaseObject(static_cast<IObject*>(old.GetValue(i)));
}

// ---------------------------------------------------------------------------
// CCIObjectMap

template <class K>
int CCIObjectMap<K>::AddEntry(TUnit const* pKey, IObject* pObject)
{
    // The folded text itself becomes the key, so unlike CCIPtrMapCore this map does not keep the
    // caller's spelling.
    CFoldedKey<TUnit> folded(pKey);
    return m_map.AddEntry(folded.Text(), pObject);
}

template <class K>
IObject* CCIObjectMap<K>::GetEntry(TUnit const* pKey) const
{
    CFoldedKey<TUnit> folded(pKey);
    return m_map.GetEntry(folded.Text());
}

template <class K>
int CCIObjectMap<K>::GetIndex(TUnit const* pKey) const
{
    CFoldedKey<TUnit> folded(pKey);
    return m_map.GetIndex(folded.Text());
}

template <class K>
CObjectPtr<IObject> CCIObjectMap<K>::Delete(TUnit const* pKey)
{
    CFoldedKey<TUnit> folded(pKey);
    return m_map.Delete(folded.Text());
}

template class CCIObjectMap<char*>;
template class CCIObjectMap<unsigned short*>;

// ---------------------------------------------------------------------------
// Pointer sets

int CBasicPtrSet::AddPtr(void const* p)
{
    bool bAdded = false;
    // The key is the bytes of the pointer itself, hence &p, and the value is the pointer again,
    // for reading members back. As the key length is never 0, a null pointer can be a member like
    // any other.
    return m_map.Insert(&p, sizeof(p), const_cast<void*>(p), bAdded);
}

// Tests for membership first, because Delete returns null both for an absent pointer and for a
// null one that was in the set.
bool CBasicPtrSet::DeletePtr(void const* p)
{
    if (GetIndex(p) < 0)
        return false;
    m_map.Delete(&p, sizeof(p));
    return true;
}

IObjectSet::IObjectSet(IObjectSet const& other) : CBasicPtrSet(other)
{
    for (int i = GetBegin(); i != GetEnd(); i = GetNext(i))
        AddRefObject(GetAt(i));
}

IObjectSet& IObjectSet::operator=(IObjectSet const& other)
{
    if (this != &other) {
        AssignCountedValues(m_map, other.m_map);
    }
    return *this;
}

IObjectSet& IObjectSet::operator=(IObjectSet&& other) noexcept
{
    if (this != &other) {
        Clear();
        m_map = std::move(other.m_map);
    }
    return *this;
}

IObjectSet::~IObjectSet()
{
    Clear();
}

// One reference is held per member, however often it is added. It is taken after a successful
// Insert, so nothing has to be undone when Insert throws.
int IObjectSet::AddEntry(IObject* pObject)
{
    void const* p = pObject;
    bool bAdded = false;
    int const nEntry = m_map.Insert(&p, sizeof(p), pObject, bAdded);
    if (bAdded)
        AddRefObject(pObject);
    return nEntry;
}

// The object leaves the set before its release, so a destructor that asks the set no longer finds
// it there.
bool IObjectSet::Delete(IObject* pObject)
{
    if (!DeletePtr(pObject))
        return false;
    ReleaseObject(pObject);
    return true;
}

void IObjectSet::Clear() noexcept
{
    CBasicMap old(std::move(m_map));
    for (int i = old.GetBegin(); i != old.GetEnd(); i = old.GetNext(i))
        ReleaseObject(static_cast<IObject*>(old.GetValue(i)));
}

// ---------------------------------------------------------------------------
// CBasicArrayCore

CBasicArrayCore::CBasicArrayCore(CBasicArrayCore&& other) noexcept
    : m_storage(std::move(other.m_storage)), m_nCount(other.m_nCount)
{
    // The storage is gone from the source, so its count must drop to 0 with it.
    other.m_nCount = 0;
}

CBasicArrayCore& CBasicArrayCore::operator=(CBasicArrayCore&& other) noexcept
{
    if (this != &other) {
        m_storage = std::move(other.m_storage);
        m_nCount = other.m_nCount;
        other.m_nCount = 0;
    }
    return *this;
}

void CBasicArrayCore::PushRaw(void const* pElement, std::size_t nElementSize)
{
    if (m_nCount == INT_MAX)
        ThrowMemoryAllocateError();
    // The count is widened before 1 is added. For 8-byte elements the first push asks for 32
    // bytes, room for four; the fifth then finds 32 < 40 and has the storage enlarged.
    uint64_t const nNeeded = BytesFor(static_cast<uint64_t>(m_nCount) + 1, nElementSize);
    if (m_storage.size() < nNeeded) {
        // Arrays filled by appending mostly get a few elements more (a path's vertices
        // come four or five at a time): the first block takes four of them, which spares
        // large elements two reallocations at once; small ones fit four in it anyway.
        uint64_t const nFirst = BytesFor(kFirstBlockElements, nElementSize);
        m_storage.SetMinimalSize(m_nCount < kFirstBlockElements ? std::max(nNeeded, nFirst) : nNeeded, false);
    }
    std::memcpy(m_storage.data() + static_cast<size_t>(m_nCount) * nElementSize, pElement, nElementSize);
    ++m_nCount;
}

// Opens a zeroed element at nIndex. An index equal to the count appends one; any other index
// outside the array is ignored without an error.
void CBasicArrayCore::InsertRaw(int nIndex, std::size_t nElementSize)
{
    if (nIndex < 0 || nIndex > m_nCount)
        return;
    if (m_nCount == INT_MAX)
        ThrowMemoryAllocateError();
    uint64_t const nNeeded = BytesFor(static_cast<uint64_t>(m_nCount) + 1, nElementSize);
    if (m_storage.size() < nNeeded)
        m_storage.SetMinimalSize(nNeeded, false);
    unsigned char* pAt = m_storage.data() + static_cast<size_t>(nIndex) * nElementSize;
    // The ranges overlap, so this must be memmove. With 5 elements and index 2 the last 3 move up
    // by one place; the line below clears the gap, which still holds the old bytes.
    std::memmove(pAt + nElementSize, pAt, static_cast<size_t>(m_nCount - nIndex) * nElementSize);
    std::memset(pAt, 0, nElementSize);
    ++m_nCount;
}

// Closes the gap by moving the elements behind it down: with 5 elements and index 2, the last 2
// move. The element's bytes are simply overwritten, so whatever it owns has to be dealt with by
// the caller beforehand.
void CBasicArrayCore::DeleteRaw(int nIndex, std::size_t nElementSize)
{
    if (nIndex < 0 || nIndex >= m_nCount)
        return;
    unsigned char* pAt = m_storage.data() + static_cast<size_t>(nIndex) * nElementSize;
    std::memmove(pAt, pAt + nElementSize, static_cast<size_t>(m_nCount - nIndex - 1) * nElementSize);
    --m_nCount;
    m_storage.SetMinimalSize(static_cast<uint64_t>(m_nCount) * nElementSize, true);
}

// A negative count is taken as 0. The count is changed last, so it still fits the contents if the
// storage cannot be enlarged.
void CBasicArrayCore::SetSizeRaw(int nCount, std::size_t nElementSize)
{
    if (nCount < 0)
        nCount = 0;
    m_storage.SetMinimalSize(BytesFor(static_cast<uint64_t>(nCount), nElementSize), true);
    // Added elements are zeroed, which for arrays of pointers makes them null slots.
    if (nCount > m_nCount)
        std::memset(m_storage.data() + static_cast<size_t>(m_nCount) * nElementSize, 0,
                    static_cast<size_t>(nCount - m_nCount) * nElementSize);
    m_nCount = nCount;
}

void CBasicArrayCore::ClearRaw() noexcept
{
    m_nCount = 0;
    m_storage.SetMinimalSize(0, true);
}

// qsort does not promise to keep the order of equal elements. Arrays of fewer than two are left
// alone, which also keeps a storage without data away from it.
void CBasicArrayCore::SortRaw(std::size_t nElementSize, int (*pfnCompare)(void const*, void const*))
{
    if (m_nCount > 1 && pfnCompare)
        std::qsort(m_storage.data(), static_cast<size_t>(m_nCount), nElementSize, pfnCompare);
}

// ---------------------------------------------------------------------------
// CIObjectArray

CIObjectArray::CIObjectArray(CIObjectArray const& other) : CPtrArray<IObject*>(other)
{
    for (int i = 0; i < size(); ++i)
        AddRefObject(GetAt(i));
}

CIObjectArray& CIObjectArray::operator=(CIObjectArray const& other)
{
    if (this != &other) {
        // The new objects are copied and referenced before the old ones are released, so an object
        // in both arrays, or one that only the old contents keep alive, survives the change.
        CBasicArray<void*> copy(other.m_array);
        for (void* p : copy)
            AddRefObject(FromVoid(p));
        std::swap(copy, m_array);
        for (void* p : copy)
            ReleaseObject(FromVoid(p));
    }
    return *this;
}

CIObjectArray& CIObjectArray::operator=(CIObjectArray&& other) noexcept
{
    if (this != &other) {
        Clear();
        m_array = std::move(other.m_array);
    }
    return *this;
}

CIObjectArray::~CIObjectArray()
{
    ReleaseFrom(0);
}

// The reference is taken before the pointer is stored and given back if the array cannot grow.
void CIObjectArray::Add(IObject* pObject)
{
    AddRefObject(pObject);
    try {
        m_array.push_back(ToVoid(pObject));
    } catch (...) {
        ReleaseObject(pObject);
        throw;
    }
}

// Taking the new reference first makes it harmless to set the object that is already there. An
// index out of range is ignored, and then no reference is taken.
void CIObjectArray::SetAt(int nIndex, IObject* pObject)
{
    if (nIndex < 0 || nIndex >= size())
        return;
    AddRefObject(pObject);
    IObject* pOld = GetAt(nIndex);
    m_array[nIndex] = ToVoid(pObject);
    ReleaseObject(pOld);
}

void CIObjectArray::Delete(int nIndex)
{
    if (nIndex < 0 || nIndex >= size())
        return;
    IObject* pOld = GetAt(nIndex);
    m_array.Delete(nIndex);
    ReleaseObject(pOld);
}

// Elements past the new size are released before the array is cut; when it grows, ReleaseFrom
// finds nothing to do.
void CIObjectArray::SetSize(int nCount)
{
    if (nCount < 0)
        nCount = 0;
    ReleaseFrom(nCount);
    m_array.SetSize(nCount);
}

void CIObjectArray::Clear() noexcept
{
    ReleaseFrom(0);
    m_array.Clear();
}

// Each slot is emptied before its object is released, so a destructor that
// reaches back into the array never sees a released element.
void CIObjectArray::ReleaseFrom(int nIndex) noexcept
{
    // The size is read again on each pass, because a destructor run by the release may have
    // changed the array.
    for (int i = nIndex; i < size(); ++i) {
        IObject* p = GetAt(i);
        m_array[i] = nullptr;
        ReleaseObject(p);
    }
}

// ---------------------------------------------------------------------------
// CStringArray

template <class K>
CStringArray<K>::CStringArray(CStringArray const& other)
{
    try {
        *this = other;
    } catch (...) {
        Clear();
        throw;
    }
}

template <class K>
CStringArray<K>& CStringArray<K>::operator=(CStringArray const& other)
{
    if (this != &other) {
        Clear();
        m_array.SetSize(other.size());
        // Copies go straight into the slots, so if one fails, the texts made so far are already
        // where Clear finds them.
        for (int i = 0; i < other.size(); ++i)
            m_array[i] = DuplicateText(other[i]);
    }
    return *this;
}

template <class K>
CStringArray<K>& CStringArray<K>::operator=(CStringArray&& other) noexcept
{
    if (this != &other) {
        Clear();
        m_array = std::move(other.m_array);
    }
    return *this;
}

template <class K>
CStringArray<K>::~CStringArray()
{
    FreeFrom(0);
}

// Returns the array's own copy, which the array goes on to free; the caller must not.
template <class K>
auto CStringArray<K>::Add(TUnit const* pText) -> TUnit*
{
    TUnit* pCopy = DuplicateText(pText);
    try {
        m_array.push_back(pCopy);
    } catch (...) {
        std::free(pCopy);
        throw;
    }
    return pCopy;
}

template <class K>
void CStringArray<K>::Insert(int nIndex)
{
    m_array.Insert(nIndex);
}

// Copies before freeing, so pText may be the very element being replaced, and a failing copy
// leaves the old text in place.
template <class K>
void CStringArray<K>::SetAt(int nIndex, TUnit const* pText)
{
    if (nIndex < 0 || nIndex >= size())
        return;
    TUnit* pCopy = DuplicateText(pText);
    std::free(m_array[nIndex]);
    m_array[nIndex] = pCopy;
}

template <class K>
void CStringArray<K>::Delete(int nIndex)
{
    if (nIndex < 0 || nIndex >= size())
        return;
    std::free(m_array[nIndex]);
    m_array[nIndex] = nullptr;
    m_array.Delete(nIndex);
}

// Returns the size of the array, not -1, when the text is not found or is null. Null elements are
// skipped, so they are never found.
template <class K>
int CStringArray<K>::Find(TUnit const* pText) const noexcept
{
    int const n = size();
    if (!pText)
        return n;
    for (int i = 0; i < n; ++i) {
        auto const* pElement = static_cast<TUnit const*>(m_array[i]);
        if (pElement && TextCompare(pElement, pText) == 0)
            return i;
    }
    return n;
}

template <class K>
void CStringArray<K>::SetSize(int nCount)
{
    if (nCount < 0)
        nCount = 0;
    FreeFrom(nCount);
    m_array.SetSize(nCount);
}

template <class K>
void CStringArray<K>::Clear() noexcept
{
    FreeFrom(0);
    m_array.Clear();
}

template <class K>
void CStringArray<K>::Sort()
{
    m_array.Sort(&compare);
}

// Receives the addresses of two elements, hence the double pointer. Null elements sort to the
// front: for a null a and a text b the result is 0 - 1 = -1, and two nulls are equal.
template <class K>
int CStringArray<K>::compare(void const* pA, void const* pB) noexcept
{
    auto const* a = *static_cast<TUnit const* const*>(pA);
    auto const* b = *static_cast<TUnit const* const*>(pB);
    if (!a || !b)
        return (a != nullptr) - (b != nullptr);
    int const nDifference = TextCompare(a, b);
    return nDifference < 0 ? -1 : (nDifference > 0 ? 1 : 0);
}

// Slots are set to null after freeing, so going over them again does no harm: std::free ignores
// null.
template <class K>
void CStringArray<K>::FreeFrom(int nIndex) noexcept
{
    for (int i = nIndex < 0 ? 0 : nIndex; i < size(); ++i) {
        std::free(m_array[i]);
        m_array[i] = nullptr;
    }
}

template class CStringArray<char*>;
template class CStringArray<unsigned short*>;

// ---------------------------------------------------------------------------
// Queues

void* CQueue<long>::CElement::operator new(std::size_t nSize)
{
    return HeapAllocate(nSize);
}

// Pairs with the operator new above: nodes come from HeapAllocate and must return through
// HeapFree. The same holds for the queue objects below.
void CQueue<long>::CElement::operator delete(void* p) noexcept
{
    HeapFree(p);
}

void* CQueue<long>::operator new(std::size_t nSize)
{
    return HeapAllocate(nSize);
}

void CQueue<long>::operator delete(void* p) noexcept
{
    HeapFree(p);
}

CQueue<long>::CQueue(unsigned long nMaxSize) noexcept
    : m_pHead(nullptr), m_pTail(nullptr), m_nMaxSize(nMaxSize), m_nCount(0)
{
}

CQueue<long>::~CQueue()
{
    Clear();
}

// Returns false when the queue is full. The node is created before any link changes, so an
// exception from new leaves the queue as it was.
bool CQueue<long>::Push(long value)
{
    if (m_nCount >= m_nMaxSize)
        return false;
    auto* pNode = new CElement(value, nullptr);
    if (m_pTail)
        m_pTail->m_pNext = pNode;
    else
        m_pHead = pNode;
    m_pTail = pNode;
    ++m_nCount;
    return true;
}

bool CQueue<long>::PushFront(long value)
{
    if (m_nCount >= m_nMaxSize)
        return false;
    m_pHead = new CElement(value, m_pHead);
    // In an empty queue the new node is also the last one; without this, the next Push would
    // replace the head and lose it.
    if (!m_pTail)
        m_pTail = m_pHead;
    ++m_nCount;
    return true;
}

// Returns 0 for an empty queue, which looks the same as a stored 0; callers that store 0 have to
// check empty() first.
long CQueue<long>::Pop() noexcept
{
    CElement* pNode = m_pHead;
    if (!pNode)
        return 0;
    m_pHead = pNode->m_pNext;
    // Removing the last node must reset the tail as well, or the next Push would link to a deleted
    // node.
    if (!m_pHead)
        m_pTail = nullptr;
    --m_nCount;
    long const value = pNode->m_value;
    delete pNode;
    return value;
}

void CQueue<long>::Clear() noexcept
{
    while (m_pHead) {
        CElement* pNext = m_pHead->m_pNext;
        delete m_pHead;
        m_pHead = pNext;
    }
    m_pTail = nullptr;
    m_nCount = 0;
}

// The underlying queue knows only plain pointers and would not release the objects, so they are
// released here first.
CQueue<CObjectPtr<IObject>>::~CQueue()
{
    Clear();
}

// The reference is taken only once the pointer is queued, so a full queue or an exception leaves
// the count unchanged.
bool CQueue<CObjectPtr<IObject>>::Push(IObject* pObject)
{
    if (!CQueue<IObject*>::Push(pObject))
        return false;
    AddRefObject(pObject);
    return true;
}

bool CQueue<CObjectPtr<IObject>>::PushFront(IObject* pObject)
{
    if (!CQueue<IObject*>::PushFront(pObject))
        return false;
    AddRefObject(pObject);
    return true;
}

// Passes the queue's reference on to the caller without changing the count.
CObjectPtr<IObject> CQueue<CObjectPtr<IObject>>::Pop() noexcept
{
    CObjectPtr<IObject> pResult;
    pResult.Attach(CQueue<IObject*>::Pop());
    return pResult;
}

void CQueue<CObjectPtr<IObject>>::Clear() noexcept
{
    while (!empty())
        ReleaseObject(CQueue<IObject*>::Pop());
}

CQueue<COwnerPtr<IObject>>::~CQueue()
{
    Clear();
}

// Ownership moves only on success: Detach runs after the pointer is queued, so when the queue is
// full or an exception is thrown, the caller's pointer still owns the object.
bool CQueue<COwnerPtr<IObject>>::Push(COwnerPtr<IObject>& pObject)
{
    if (!CQueue<IObject*>::Push(pObject.get()))
        return false;
    pObject.Detach();
    return true;
}

bool CQueue<COwnerPtr<IObject>>::PushFront(COwnerPtr<IObject>& pObject)
{
    if (!CQueue<IObject*>::PushFront(pObject.get()))
        return false;
    pObject.Detach();
    return true;
}

COwnerPtr<IObject> CQueue<COwnerPtr<IObject>>::Pop() noexcept
{
    return COwnerPtr<IObject>(CQueue<IObject*>::Pop());
}

void CQueue<COwnerPtr<IObject>>::Clear() noexcept
{
    // Each popped object is owned by a temporary that ends with the pass and disposes of it.
    while (!empty())
        COwnerPtr<IObject> disposed(CQueue<IObject*>::Pop());
}

// ---------------------------------------------------------------------------
// Priority queues

CPriorityQueue<long>::CPriorityQueue(unsigned long nMaxSize) noexcept : m_nMaxSize(nMaxSize), m_nCount(0)
{
}

CPriorityQueue<long>::~CPriorityQueue()
{
    Clear();
}

// m_queues has one slot per priority, holding a queue or null. A priority of 5 on an empty array
// makes slots 0 to 5, so memory grows with the highest priority used, not with the number of
// values.
bool CPriorityQueue<long>::Push(long value, int nPriority)
{
    // A slot count past INT_MAX cannot be expressed.
    if (nPriority < 0 || nPriority == INT_MAX)
        return false;
    if (m_nCount >= m_nMaxSize)
        return false;
    if (nPriority >= m_queues.size())
        m_queues.SetSize(nPriority + 1);
    auto* pQueue = static_cast<CQueue<long>*>(m_queues[nPriority]);
    bool const bCreated = pQueue == nullptr;
    if (bCreated) {
        pQueue = new CQueue<long>();
        m_queues[nPriority] = pQueue;
    }
    try {
        pQueue->Push(value);
    } catch (...) {
        // Removes a queue made for this value alone; one that existed before still holds other
        // values and stays.
        if (bCreated) {
            m_queues[nPriority] = nullptr;
            delete pQueue;
        }
        throw;
    }
    ++m_nCount;
    return true;
}

// Walks the slots from the highest down, so larger priorities leave first and equal ones in the
// order they were pushed. A queue that runs empty is deleted and its slot set to null, and a later
// Push makes a new one.
long CPriorityQueue<long>::Pop() noexcept
{
    for (int nPriority = m_queues.size() - 1; nPriority >= 0; --nPriority) {
        auto* pQueue = static_cast<CQueue<long>*>(m_queues[nPriority]);
        if (!pQueue)
            continue;
        long value = 0;
        if (!pQueue->empty()) {
            value = pQueue->Pop();
            --m_nCount;
        }
        if (pQueue->empty()) {
            m_queues[nPriority] = nullptr;
            delete pQueue;
        }
        if (value) {
            // Every slot above is empty by now. Cutting them off only shrinks the
            // block; should even that fail, the empty slots may as well stay.
            try {
                m_queues.SetSize(nPriority + 1);
            } catch (...) {
            }
            return value;
        }
    }
    return 0;
}

long CPriorityQueue<long>::Peek() const noexcept
{
    for (int nPriority = m_queues.size() - 1; nPriority >= 0; --nPriority) {
        auto const* pQueue = static_cast<CQueue<long> const*>(m_queues[nPriority]);
        if (pQueue && pQueue->Peek())
            return pQueue->Peek();
    }
    return 0;
}

unsigned long CPriorityQueue<long>::size(int nPriority) const noexcept
{
    auto const* pQueue = static_cast<CQueue<long> const*>(m_queues[nPriority]);
    return pQueue ? pQueue->size() : 0;
}

// Deletes the queues with their nodes; the values are plain numbers here, so classes that queue
// objects must release those before calling this.
void CPriorityQueue<long>::Clear() noexcept
{
    for (void* p : m_queues)
        delete static_cast<CQueue<long>*>(p);
    m_queues.Clear();
    m_nCount = 0;
}

bool CPriorityQueue<CObjectPtr<IObject>>::Push(IObject* pObject, int nPriority)
{
    // The pointer travels as a long. The language rejects this cast where long is too narrow for a
    // pointer, so the code compiles only where both fit.
    if (!m_queue.Push(reinterpret_cast<long>(pObject), nPriority))
        return false;
    AddRefObject(pObject);
    return true;
}

CObjectPtr<IObject> CPriorityQueue<CObjectPtr<IObject>>::Pop() noexcept
{
    CObjectPtr<IObject> pResult;
    // When nothing is queued, the 0 from Pop becomes a null pointer.
    pResult.Attach(reinterpret_cast<IObject*>(m_queue.Pop()));
    return pResult;
}

void CPriorityQueue<CObjectPtr<IObject>>::Clear() noexcept
{
    while (!m_queue.empty()) {
        long const value = m_queue.Pop();
        if (!value)
            break;
        ReleaseObject(reinterpret_cast<IObject*>(value));
    }
    m_queue.Clear();
}

// As in the plain queue of owners, the caller keeps the object if it is not accepted, which
// includes a negative priority.
bool CPriorityQueue<COwnerPtr<IObject>>::Push(COwnerPtr<IObject>& pObject, int nPriority)
{
    if (!m_queue.Push(reinterpret_cast<long>(pObject.get()), nPriority))
        return false;
    pObject.Detach();
    return true;
}

COwnerPtr<IObject> CPriorityQueue<COwnerPtr<IObject>>::Pop() noexcept
{
    return COwnerPtr<IObject>(reinterpret_cast<IObject*>(m_queue.Pop()));
}

void CPriorityQueue<COwnerPtr<IObject>>::Clear() noexcept
{
    while (!m_queue.empty()) {
        long const value = m_queue.Pop();
        if (!value)
            break;
        COwnerPtr<IObject> disposed(reinterpret_cast<IObject*>(value));
    }
    m_queue.Clear();
}

} // namespace RUV
