// The sfnt table model: the table buffer, the directory and the typed tables head, hhea,
// vhea, maxp, OS/2, hmtx, vmtx, post and name.
#include <rudadu/fontfile/ttf.h>

#include "ttfinternal.h"

#include <rudadu/tables/pdftables.h>

#include <duzuru/core/ruvarray.h>
#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvstring.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>
#include <vector>
#include <algorithm>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace TTF {

#include "ttftables.inc"

// EBSC stands at index 9 and again at index 44, so a tag does not name a single index here; a
// search from the front stops at 9.
uint32_t const g_tag[54] = {
    MakeTag('a', 'c', 'n', 't'), MakeTag('a', 'v', 'a', 'r'), MakeTag('b', 'd', 'a', 't'), MakeTag('b', 'h', 'e', 'd'),
    MakeTag('b', 'l', 'o', 'c'), MakeTag('b', 's', 'l', 'n'), MakeTag('c', 'm', 'a', 'p'), MakeTag('c', 'v', 'a', 'r'),
    MakeTag('c', 'v', 't', ' '), MakeTag('E', 'B', 'S', 'C'), MakeTag('f', 'd', 's', 'c'), MakeTag('f', 'e', 'a', 't'),
    MakeTag('f', 'm', 't', 'x'), MakeTag('f', 'p', 'g', 'm'), MakeTag('f', 'v', 'a', 'r'), MakeTag('g', 'a', 's', 'p'),
    MakeTag('g', 'l', 'y', 'f'), MakeTag('g', 'v', 'a', 'r'), MakeTag('h', 'd', 'm', 'x'), MakeTag('h', 'e', 'a', 'd'),
    MakeTag('h', 'h', 'e', 'a'), MakeTag('h', 'm', 't', 'x'), MakeTag('h', 's', 't', 'y'), MakeTag('j', 'u', 's', 't'),
    MakeTag('k', 'e', 'r', 'n'), MakeTag('l', 'c', 'a', 'r'), MakeTag('l', 'o', 'c', 'a'), MakeTag('m', 'a', 'x', 'p'),
    MakeTag('m', 'o', 'r', 't'), MakeTag('m', 'o', 'r', 'x'), MakeTag('n', 'a', 'm', 'e'), MakeTag('o', 'p', 'b', 'd'),
    MakeTag('O', 'S', '/', '2'), MakeTag('p', 'o', 's', 't'), MakeTag('p', 'r', 'e', 'p'), MakeTag('p', 'r', 'o', 'p'),
    MakeTag('t', 'r', 'a', 'k'), MakeTag('v', 'h', 'e', 'a'), MakeTag('v', 'm', 't', 'x'), MakeTag('Z', 'a', 'p', 'f'),
    MakeTag('C', 'F', 'F', ' '), MakeTag('V', 'O', 'R', 'G'), MakeTag('E', 'B', 'D', 'T'), MakeTag('E', 'B', 'L', 'C'),
    MakeTag('E', 'B', 'S', 'C'), MakeTag('B', 'A', 'S', 'E'), MakeTag('G', 'D', 'E', 'F'), MakeTag('G', 'P', 'O', 'S'),
    MakeTag('G', 'S', 'U', 'B'), MakeTag('J', 'S', 'T', 'F'), MakeTag('D', 'S', 'I', 'G'), MakeTag('L', 'T', 'S', 'H'),
    MakeTag('P', 'C', 'L', 'T'), MakeTag('V', 'D', 'M', 'X'),
};

// What is thrown is a pointer to a CError, so a handler for std::bad_alloc does not see it. The
// const_cast matters as well: a handler written for CError* would not match a pointer to const.
void ThrowOutOfMemory()
{
    throw const_cast<RUV::CError*>(RUV::CError::GetMemoryAllocateError());
}

// Resizes a malloc block, or makes one when p is null, and throws instead of returning null on
// failure. When it throws, the old block is still allocated and still belongs to the caller, so
// callers assign the result over their pointer only after the call has returned.
void* Realloc(void* p, uint64_t n)
{
    // What std::realloc does with size 0 differs between C libraries, so freeing is spelled out. A
    // null result therefore means an empty block and not a failure.
    if (n == 0) {
        std::free(p);
        return nullptr;
    }
    void* q = std::realloc(p, n);
    if (!q)
        ThrowOutOfMemory();
    return q;
}

// A block for bytes about to be read over, freed and resized as any other. A large one
// (the CFF table of a CJK font is 15 MB) is asked for in huge pages where the system has
// them: a page fault for every 4 KB was most of the time of reading such a font.
static void* LargeBlock(uint64_t n)
{
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr uint64_t kHuge = uint64_t{2} << 20;
    // Two huge pages, 4 MB, is the least size worth aligning. The upper limit leaves room for the
    // alignment where size_t is narrow.
    if (n >= 2 * kHuge && n <= SIZE_MAX - kHuge) {
        void* p = nullptr;
        // Memory from posix_memalign may go to free and realloc, which the rest of the table code
        // relies on. If the call fails, the plain allocation below is tried, and that one throws.
        if (posix_memalign(&p, static_cast<std::size_t>(kHuge), static_cast<std::size_t>(n)) == 0) {
            // The length is rounded down to whole huge pages: for 5 MB the first 4 MB are advised
            // and the rest stays in ordinary pages. The call is a hint, so its result is not
            // looked at.
            madvise(p, static_cast<std::size_t>(n & ~(kHuge - 1)), MADV_HUGEPAGE);
            return p;
        }
    }
#endif
    return Realloc(nullptr, n);
}

// ---------------------------------------------------------------------------------------
// CTable

CTable::CTable() noexcept = default;

// The bytes have one owner at a time: the table itself while m_pShared is empty, the shared
// pointer afterwards. Freeing them here in the second case would free them twice, and other
// holders may still be reading them.
CTable::~CTable()
{
    if (!m_pShared)
        std::free(m_pData);
}

bool CTable::OnStore(CTTF*)
{
    return false;
}

bool CTable::OnLoad(CTTF*)
{
    return false;
}

// Forgets the bytes without freeing them. It fits only where they are already freed or belong to
// the shared pointer; Clear() frees a privately owned block before coming here.
void CTable::Init() noexcept
{
    m_pData = nullptr;
    m_nPosition = 0;
    m_nLength = 0;
    m_pShared.reset();
}

void CTable::Clear() noexcept
{
    if (!m_pShared)
        std::free(m_pData);
    Init();
}

// Hands the block over to a shared pointer without copying it. From then on m_pData is a view of
// shared bytes, and Alloc() and PutByteBeyond() make a private copy before changing anything.
// Later calls return the same pointer; an empty table gives null.
std::shared_ptr<uint8_t const> CTable::ShareData()
{
    if (!m_pData)
        return nullptr;
    if (!m_pShared) {
        try {
            // The constructor of shared_ptr runs the deleter when it cannot allocate its control
            // block, so m_pData is already freed in the handler and must not be touched again.
            m_pShared =
                std::shared_ptr<uint8_t const>(m_pData, [](uint8_t const* p) { std::free(const_cast<uint8_t*>(p)); });
        } catch (std::bad_alloc const&) {
            // The deleter has run: the table is left empty.
            Init();
            ThrowOutOfMemory();
        }
    }
    return m_pShared;
}

// Like Alloc() for an empty table, but the first n bytes are left unset because the caller is
// about to read over them. A table that already holds data, or a size of 0, takes the ordinary way
// through Alloc().
void CTable::AllocForRead(uint32_t n)
{
    if (n == 0 || m_pData) {
        Alloc(n);
        return;
    }
    uint64_t const nSize = (static_cast<uint64_t>(n) + 3) & ~uint64_t{3};
    auto* p = static_cast<uint8_t*>(LargeBlock(nSize));
    // The padding up to a multiple of four has to be zero, as CalcTableChecksum() sums whole
    // 32-bit words. For n = 5 the block has 8 bytes and the last three are cleared.
    std::memset(p + n, 0, nSize - n);
    m_pData = p;
    m_nLength = n;
}

// Sets the table length, keeping the bytes that fit and clearing everything after them, padding
// included. The read and write position is left alone, so the store methods set it to 0
// themselves. If memory runs out, the table keeps its old bytes and length.
void CTable::Alloc(uint32_t n)
{
    // This case comes before the test for an equal length on purpose: PutByteBeyond() calls
    // Alloc(m_nLength) just to get a private copy, and an early return would leave the bytes
    // shared.
    if (m_pShared) {
        // Bytes of its own, whatever the size: the shared ones stay as they are.
        uint8_t* p = nullptr;
        uint64_t const nSize = (static_cast<uint64_t>(n) + 3) & ~uint64_t{3};
        uint64_t const nKeep = std::min<uint64_t>(m_nLength, n);
        if (n) {
            p = static_cast<uint8_t*>(Realloc(nullptr, nSize));
            if (nKeep)
                std::memcpy(p, m_pData, static_cast<std::size_t>(nKeep));
            std::memset(p + nKeep, 0, nSize - nKeep);
        }
        // The reference is dropped after the copy, since it may be the last one and m_pData points
        // into the same block.
        m_pShared.reset();
        m_pData = p;
        m_nLength = n;
        return;
    }
    if (n == m_nLength)
        return;
    if (n == 0) {
        std::free(m_pData);
        m_pData = nullptr;
        m_nLength = 0;
        return;
    }
    uint64_t const nSize = (static_cast<uint64_t>(n) + 3) & ~uint64_t{3};
    auto* p = static_cast<uint8_t*>(Realloc(m_pData, nSize));
    uint64_t const nKeep = m_pData ? std::min<uint64_t>(m_nLength, n) : 0;
    // Growing from 5 to 10 bytes allocates 12 and clears bytes 5 to 11. Shrinking from 10 to 5
    // allocates 8 and clears 5 to 7, so that old data does not stay behind in the padding and
    // change the checksum.
    std::memset(p + nKeep, 0, nSize - nKeep);
    m_pData = p;
    m_nLength = n;
}

// A read past the end yields 0 and moves the position to the largest value. That value marks the
// error as reported, so a parser running over a short table logs it once, and it also fails later
// tests of the position against the length.
uint8_t CTable::GetByteBeyond()
{
    if (m_nPosition != 0xFFFFFFFF) {
        TTF_ERROR("GetByte() beyond table length");
        m_nPosition = 0xFFFFFFFF;
    }
    return 0;
}

// Handles the two writes that cannot go straight into the block: one past the end, which is
// reported and dropped, and one into shared bytes, which are copied first. The position survives
// the copy, so the byte lands where it was meant to.
void CTable::PutByteBeyond(uint8_t n)
{
    if (m_nPosition >= m_nLength) {
        TTF_ERROR("PutByte() beyond table length");
        return;
    }
    // Shared bytes are never written: the table takes bytes of its own first.
    if (m_pShared)
        Alloc(m_nLength);
    m_pData[m_nPosition++] = n;
}

// ---------------------------------------------------------------------------------------
// The directory

void CDirectoryEntry::Clear()
{
    // The table is emptied even when it is not owned, because a table that is a member of CTTF
    // outlives its directory entry and would otherwise keep its old data.
    if (table) {
        table->Alloc(0);
        if (owned)
            delete table;
    }
    table = nullptr;
}

// Ties the tags to the typed tables that are members of the font. These tables live as long as the
// font itself, so a directory entry pointing to one must not be marked as owned.
CTTF::CTTF()
{
    Register(MakeTag('c', 'm', 'a', 'p'), &m_cmap);
    Register(MakeTag('h', 'e', 'a', 'd'), &m_head);
    Register(MakeTag('h', 'h', 'e', 'a'), &m_hhea);
    Register(MakeTag('h', 'm', 't', 'x'), &m_hmtx);
    Register(MakeTag('m', 'a', 'x', 'p'), &m_maxp);
    Register(MakeTag('n', 'a', 'm', 'e'), &m_name);
    Register(MakeTag('O', 'S', '/', '2'), &m_os2);
    Register(MakeTag('p', 'o', 's', 't'), &m_post);
    Register(MakeTag('g', 'l', 'y', 'f'), &m_glyf);
    Register(MakeTag('l', 'o', 'c', 'a'), &m_loca);
    Register(MakeTag('c', 'v', 't', ' '), &m_cvt);
    Register(MakeTag('p', 'r', 'e', 'p'), &m_prep);
    Register(MakeTag('f', 'p', 'g', 'm'), &m_fpgm);
    Register(MakeTag('v', 'h', 'e', 'a'), &m_vhea);
    Register(MakeTag('v', 'm', 't', 'x'), &m_vmtx);
}

// Deletes the tables marked as owned; the others are not the directory's to delete, and those that
// are members go with the font object.
CTTF::~CTTF()
{
    for (int i = 0; i < m_nEntries; ++i) {
        if (m_directory[i].owned)
            delete m_directory[i].table;
        m_directory[i].table = nullptr;
    }
}

void CTTF::Register(uint32_t nTag, CTable* pTable)
{
    // A registration beyond the fixed array is dropped without a message, so kRegistrySize must
    // grow along with the list in the constructor.
    if (m_nRegistered < kRegistrySize)
        m_registry[m_nRegistered++] = {nTag, pTable};
}

CTable* CTTF::FindRegistered(uint32_t nTag) const
{
    for (int i = 0; i < m_nRegistered; ++i)
        if (m_registry[i].tag == nTag)
            return m_registry[i].table;
    return nullptr;
}

// Goes over all slots of the array and not just those in use, and returns each to its default
// state. Unowned tables are emptied but stay alive, so the font can be filled again.
void CTTF::ClearDirectory()
{
    for (auto& entry : m_directory) {
        if (entry.table) {
            if (entry.owned)
                delete entry.table;
            else
                entry.table->Alloc(0);
        }
        entry = CDirectoryEntry{};
    }
    m_nEntries = 0;
}

CTable* CTTF::GetTable(uint32_t nTag) const
{
    for (int i = 0; i < m_nEntries; ++i)
        if (m_directory[i].tag == nTag)
            return m_directory[i].table;
    return nullptr;
}

// Puts a table into the directory under its tag, reusing the entry if the tag is already there, so
// adding by this way does not make a second entry. The entry is unowned, and its checksum and
// offset start at 0. Returns false only when a new entry is needed and the array is full.
bool CTTF::AddTable(uint32_t nTag, CTable* pTable)
{
    int i = 0;
    while (i < m_nEntries && m_directory[i].tag != nTag)
        ++i;
    if (i == m_nEntries) {
        if (m_nEntries == kDirectorySize) {
            TTF_ERROR("Table directory full, table {:#08x} not added.", nTag);
            return false;
        }
        ++m_nEntries;
    }
    CDirectoryEntry& entry = m_directory[i];
    entry.tag = nTag;
    entry.table = pTable;
    // The length is a copy taken now; resizing the table afterwards does not change it.
    entry.length = pTable ? pTable->m_nLength : 0;
    entry.checkSum = 0;
    entry.offset = 0;
    entry.owned = false;
    return true;
}

void CTTF::RemoveTable(uint32_t nTag)
{
    for (int i = 0; i < m_nEntries; ++i) {
        if (m_directory[i].tag != nTag)
            continue;
        m_directory[i].Clear();
        // The later entries move down by one, which keeps their order and leaves no gap for the
        // loops that stop at m_nEntries. The slot left over is reset, as its pointer now also
        // stands in the entry before it.
        for (int j = i + 1; j < m_nEntries; ++j)
            m_directory[j - 1] = m_directory[j];
        m_directory[--m_nEntries] = CDirectoryEntry{};
        return;
    }
}

// Adds up the table as big-endian 32-bit words, wrapping at 32 bits as the sfnt checksum does. An
// empty table sums to 0.
uint32_t CTTF::CalcTableChecksum(CTable const* pTable)
{
    if (!pTable || !pTable->m_pData)
        return 0;
    uint32_t nSum = 0;
    // The sum runs into the padding: a head table of 54 bytes is read as 56. This depends on the
    // allocation methods rounding the block up to four bytes and clearing the rest.
    uint32_t const nEnd = Round4(pTable->m_nLength);
    for (uint32_t i = 0; i < nEnd; i += 4)
        nSum += BE32(pTable->m_pData + i);
    return nSum;
}

// ---------------------------------------------------------------------------------------
// head, hhea, vhea, maxp

bool CHead::OnLoad(CTTF*)
{
    // The loaders read fields in file order from a moving position, so the sequence of calls below
    // is the file layout; swapping two of them shifts both values. Fields past the end of a short
    // table come out as 0.
    m_nPosition = 0;
    if (m_nLength == 0) {
        // An absent table must not leave the units of an earlier load behind; the other fields
        // keep their values.
        unitsPerEm = 0;
        return false;
    }
    version = GetULong();
    fontRevision = GetULong();
    checkSumAdjustment = GetULong();
    magicNumber = GetULong();
    flags = GetUShort();
    unitsPerEm = GetUShort();
    created[0] = GetULong();
    created[1] = GetULong();
    modified[0] = GetULong();
    modified[1] = GetULong();
    xMin = static_cast<int16_t>(GetUShort());
    yMin = static_cast<int16_t>(GetUShort());
    xMax = static_cast<int16_t>(GetUShort());
    yMax = static_cast<int16_t>(GetUShort());
    macStyle = GetUShort();
    lowestRecPPEM = GetUShort();
    fontDirectionHint = static_cast<int16_t>(GetUShort());
    indexToLocFormat = static_cast<int16_t>(GetUShort());
    glyphDataFormat = static_cast<int16_t>(GetUShort());
    return true;
}

bool CHead::OnStore(CTTF*)
{
    // The size is exactly what the puts below write: 54 bytes. A field added there needs the size
    // changed too, since a byte past the end is dropped.
    Alloc(54);
    m_nPosition = 0;
    PutULong(version);
    PutULong(fontRevision);
    // The adjustment is written as it was loaded or set; nothing here computes it for the new
    // contents.
    PutULong(checkSumAdjustment);
    PutULong(magicNumber);
    PutUShort(flags);
    PutUShort(unitsPerEm);
    PutULong(created[0]);
    PutULong(created[1]);
    PutULong(modified[0]);
    PutULong(modified[1]);
    PutUShort(static_cast<uint16_t>(xMin));
    PutUShort(static_cast<uint16_t>(yMin));
    PutUShort(static_cast<uint16_t>(xMax));
    PutUShort(static_cast<uint16_t>(yMax));
    PutUShort(macStyle);
    PutUShort(lowestRecPPEM);
    PutUShort(static_cast<uint16_t>(fontDirectionHint));
    PutUShort(static_cast<uint16_t>(indexToLocFormat));
    PutUShort(static_cast<uint16_t>(glyphDataFormat));
    return true;
}

bool Chhea::OnLoad(CTTF*)
{
    // Reset before the test for an empty table, because Chmtx takes its number of full pairs from
    // this field and must not see the count of an earlier font.
    numberOfHMetrics = 0;
    m_nPosition = 0;
    if (m_nLength == 0)
        return false;
    version = GetULong();
    ascender = static_cast<int16_t>(GetUShort());
    descender = static_cast<int16_t>(GetUShort());
    lineGap = static_cast<int16_t>(GetUShort());
    advanceWidthMax = GetUShort();
    minLeftSideBearing = static_cast<int16_t>(GetUShort());
    minRightSideBearing = static_cast<int16_t>(GetUShort());
    xMaxExtent = static_cast<int16_t>(GetUShort());
    caretSlopeRise = static_cast<int16_t>(GetUShort());
    caretSlopeRun = static_cast<int16_t>(GetUShort());
    caretOffset = static_cast<int16_t>(GetUShort());
    for (auto& r : reserved)
        r = static_cast<int16_t>(GetUShort());
    metricDataFormat = static_cast<int16_t>(GetUShort());
    numberOfHMetrics = GetUShort();
    return true;
}

bool Chhea::OnStore(CTTF*)
{
    Alloc(36);
    m_nPosition = 0;
    PutULong(version);
    PutUShort(static_cast<uint16_t>(ascender));
    PutUShort(static_cast<uint16_t>(descender));
    PutUShort(static_cast<uint16_t>(lineGap));
    PutUShort(advanceWidthMax);
    PutUShort(static_cast<uint16_t>(minLeftSideBearing));
    PutUShort(static_cast<uint16_t>(minRightSideBearing));
    PutUShort(static_cast<uint16_t>(xMaxExtent));
    PutUShort(static_cast<uint16_t>(caretSlopeRise));
    PutUShort(static_cast<uint16_t>(caretSlopeRun));
    PutUShort(static_cast<uint16_t>(caretOffset));
    for (auto r : reserved)
        PutUShort(static_cast<uint16_t>(r));
    PutUShort(static_cast<uint16_t>(metricDataFormat));
    PutUShort(numberOfHMetrics);
    return true;
}

// Has the layout of hhea with vertical meanings. The count at the end tells Cvmtx how many advance
// and bearing pairs its data begins with, so this table has to be loaded before vmtx.
bool Cvhea::OnLoad(CTTF*)
{
    numOfLongVerMetrics = 0;
    m_nPosition = 0;
    if (m_nLength == 0)
        return false;
    version = GetULong();
    vertTypoAscender = static_cast<int16_t>(GetUShort());
    vertTypoDescender = static_cast<int16_t>(GetUShort());
    vertTypoLineGap = static_cast<int16_t>(GetUShort());
    advanceHeightMax = GetUShort();
    minTopSideBearing = static_cast<int16_t>(GetUShort());
    minBottomSideBearing = static_cast<int16_t>(GetUShort());
    yMaxExtent = static_cast<int16_t>(GetUShort());
    caretSlopeRise = static_cast<int16_t>(GetUShort());
    caretSlopeRun = static_cast<int16_t>(GetUShort());
    caretOffset = static_cast<int16_t>(GetUShort());
    for (auto& r : reserved)
        r = static_cast<int16_t>(GetUShort());
    metricDataFormat = static_cast<int16_t>(GetUShort());
    numOfLongVerMetrics = GetUShort();
    return true;
}

bool Cvhea::OnStore(CTTF*)
{
    // Without vertical metrics there is nothing to describe: the table is emptied and false
    // returned, where the horizontal header is written in any case.
    if (numOfLongVerMetrics == 0) {
        Alloc(0);
        return false;
    }
    Alloc(36);
    m_nPosition = 0;
    PutULong(version);
    PutUShort(static_cast<uint16_t>(vertTypoAscender));
    PutUShort(static_cast<uint16_t>(vertTypoDescender));
    PutUShort(static_cast<uint16_t>(vertTypoLineGap));
    PutUShort(advanceHeightMax);
    PutUShort(static_cast<uint16_t>(minTopSideBearing));
    PutUShort(static_cast<uint16_t>(minBottomSideBearing));
    PutUShort(static_cast<uint16_t>(yMaxExtent));
    PutUShort(static_cast<uint16_t>(caretSlopeRise));
    PutUShort(static_cast<uint16_t>(caretSlopeRun));
    PutUShort(static_cast<uint16_t>(caretOffset));
    for (auto r : reserved)
        PutUShort(static_cast<uint16_t>(r));
    PutUShort(static_cast<uint16_t>(metricDataFormat));
    PutUShort(numOfLongVerMetrics);
    return true;
}

namespace {

// The thirteen limits in file order, as member pointers, so that loading and storing walk the same
// list and cannot disagree. With 4 bytes of version and 2 of glyph count they make 4 + 2 + 13 * 2
// = 32 bytes, the size used in both methods.
uint16_t Cmaxp::* const kMaxpLimits[13] = {
    &Cmaxp::maxPoints,         &Cmaxp::maxContours,           &Cmaxp::maxCompositePoints,   &Cmaxp::maxCompositeContours,
    &Cmaxp::maxZones,          &Cmaxp::maxTwilightPoints,     &Cmaxp::maxStorage,           &Cmaxp::maxFunctionDefs,
    &Cmaxp::maxInstructionDefs, &Cmaxp::maxStackElements,     &Cmaxp::maxSizeOfInstructions, &Cmaxp::maxComponentElements,
    &Cmaxp::maxComponentDepth};

} // namespace

// Reads the glyph count, which hmtx and vmtx use to size their arrays, so this table comes before
// them. The limits are read for version 1.0 alone; for version 0.5 those fields keep whatever they
// held.
bool Cmaxp::OnLoad(CTTF* pFont)
{
    numGlyphs = 0;
    m_nPosition = 0;
    if (m_nLength == 0)
        return false;
    version = GetULong();
    numGlyphs = GetUShort();
    // An unknown version is replaced by one of the two known ones, and the font is marked as
    // modified because the table no longer matches its bytes.
    if (version != 0x00005000 && version != 0x00010000) {
        TTF_ERROR("Invalid maxp version {:#08X}.", version);
        if (pFont)
            pFont->m_bModified = true;
        // A table too short for the limits becomes version 0.5: 6 bytes with version 0x00008000
        // end up here. The comparison is signed, so versions with the top bit set count as low.
        // Anything else is taken as 1.0 and its limits are read.
        if (m_nLength < 32 && static_cast<int32_t>(version) <= 0x00010000) {
            version = 0x00005000;
            return true;
        }
        version = 0x00010000;
    }
    if (version == 0x00010000)
        for (auto p : kMaxpLimits)
            this->*p = GetUShort();
    return true;
}

bool Cmaxp::OnStore(CTTF*)
{
    // Version 1.0 takes 32 bytes; otherwise the version and the glyph count make 6.
    Alloc(version == 0x00010000 ? 32 : 6);
    m_nPosition = 0;
    PutULong(version);
    PutUShort(numGlyphs);
    if (version == 0x00010000)
        for (auto p : kMaxpLimits)
            PutUShort(this->*p);
    return true;
}

// ---------------------------------------------------------------------------------------
// OS/2

bool COS_2::OnLoad(CTTF*)
{
    m_nPosition = 0;
    if (m_nLength == 0)
        return false;
    version = GetUShort();
    xAvgCharWidth = static_cast<int16_t>(GetUShort());
    usWeightClass = GetUShort();
    usWidthClass = GetUShort();
    fsType = GetUShort();
    // These eleven signed words follow one another in the file. The order of this array is the
    // order of reading, and the matching array in OnStore() must keep the same one.
    int16_t* const words[11] = {&ySubscriptXSize,     &ySubscriptYSize,     &ySubscriptXOffset, &ySubscriptYOffset,
                                &ySuperscriptXSize,   &ySuperscriptYSize,   &ySuperscriptXOffset,
                                &ySuperscriptYOffset, &yStrikeoutSize,      &yStrikeoutPosition, &sFamilyClass};
    for (int16_t* p : words)
        *p = static_cast<int16_t>(GetUShort());
    for (auto& b : panose)
        b = GetByte();
    ulUnicodeRange1 = GetULong();
    ulUnicodeRange2 = GetULong();
    ulUnicodeRange3 = GetULong();
    ulUnicodeRange4 = GetULong();
    for (auto& b : achVendID)
        b = GetByte();
    fsSelection = GetUShort();
    usFirstCharIndex = GetUShort();
    usLastCharIndex = GetUShort();
    // The fields below exist only in longer tables. They are cleared first so that a short table
    // gives zeros and not the values of an earlier load.
    sTypoAscender = sTypoDescender = sTypoLineGap = 0;
    usWinAscent = usWinDescent = 0;
    ulCodePageRange1 = ulCodePageRange2 = 0;
    sxHeight = sCapHeight = 0;
    usDefaultChar = usBreakChar = usMaxContext = 0;
    usLowerOpticalPointSize = usUpperOpticalPointSize = 0;
    // The length and not the version decides what is read, as a table may be shorter than its
    // version promises. The steps are 78, 86, 96 and 100 bytes; each block starts where the one
    // before it ended, so the tests must stay in rising order.
    if (m_nLength > 77) {
        sTypoAscender = static_cast<int16_t>(GetUShort());
        sTypoDescender = static_cast<int16_t>(GetUShort());
        sTypoLineGap = static_cast<int16_t>(GetUShort());
        usWinAscent = GetUShort();
        usWinDescent = GetUShort();
    }
    if (m_nLength > 85) {
        ulCodePageRange1 = GetULong();
        ulCodePageRange2 = GetULong();
    }
    if (m_nLength > 95) {
        sxHeight = static_cast<int16_t>(GetUShort());
        sCapHeight = static_cast<int16_t>(GetUShort());
        usDefaultChar = GetUShort();
        usBreakChar = GetUShort();
        usMaxContext = GetUShort();
    }
    if (m_nLength > 99) {
        usLowerOpticalPointSize = GetUShort();
        usUpperOpticalPointSize = GetUShort();
    }
    return true;
}

bool COS_2::OnStore(CTTF*)
{
    // When storing, the version decides: 0 gives 78 bytes, 1 gives 86, 2 to 4 give 96, and 5 or
    // more give 100. Optional fields that the version does not cover are not written, even when
    // they hold values.
    uint32_t const nSize = version == 0 ? 78 : version == 1 ? 86 : version < 5 ? 96 : 100;
    Alloc(nSize);
    m_nPosition = 0;
    PutUShort(version);
    PutUShort(static_cast<uint16_t>(xAvgCharWidth));
    PutUShort(usWeightClass);
    PutUShort(usWidthClass);
    PutUShort(fsType);
    int16_t const words[11] = {ySubscriptXSize,     ySubscriptYSize,   ySubscriptXOffset,  ySubscriptYOffset,
                               ySuperscriptXSize,   ySuperscriptYSize, ySuperscriptXOffset, ySuperscriptYOffset,
                               yStrikeoutSize,      yStrikeoutPosition, sFamilyClass};
    for (int16_t n : words)
        PutUShort(static_cast<uint16_t>(n));
    for (auto b : panose)
        PutByte(b);
    PutULong(ulUnicodeRange1);
    PutULong(ulUnicodeRange2);
    PutULong(ulUnicodeRange3);
    PutULong(ulUnicodeRange4);
    for (auto b : achVendID)
        PutByte(b);
    PutUShort(fsSelection);
    PutUShort(usFirstCharIndex);
    PutUShort(usLastCharIndex);
    PutUShort(static_cast<uint16_t>(sTypoAscender));
    PutUShort(static_cast<uint16_t>(sTypoDescender));
    PutUShort(static_cast<uint16_t>(sTypoLineGap));
    PutUShort(usWinAscent);
    PutUShort(usWinDescent);
    if (nSize > 78) {
        PutULong(ulCodePageRange1);
        PutULong(ulCodePageRange2);
    }
    if (nSize > 86) {
        PutUShort(static_cast<uint16_t>(sxHeight));
        PutUShort(static_cast<uint16_t>(sCapHeight));
        PutUShort(usDefaultChar);
        PutUShort(usBreakChar);
        PutUShort(usMaxContext);
    }
    if (nSize > 96) {
        PutUShort(usLowerOpticalPointSize);
        PutUShort(usUpperOpticalPointSize);
    }
    return true;
}

// ---------------------------------------------------------------------------------------
// hmtx and vmtx

namespace {

// Reads one metrics table: n long pairs, then side bearings with the last advance, and
// the last pair repeated once the data ends.
template <class M>
void LoadMetrics(CTable& t, M* pMetrics, int32_t nGlyphs, int32_t nLong)
{
    // These start values are what all glyphs get when the table holds not even one full pair.
    uint16_t nAdvance = 0;
    int16_t nBearing = 0;
    int32_t i = 0;
    // The loop stops before a pair that is cut off, so neither half of it is used. With 3 glyphs,
    // 2 long pairs and 6 bytes, one pair is read, the next glyph takes its bearing from the last 2
    // bytes, and the third repeats it.
    for (; i < nLong && t.m_nPosition + 4 <= t.m_nLength; ++i) {
        nAdvance = t.GetUShort();
        nBearing = static_cast<int16_t>(t.GetUShort());
        pMetrics[i] = {nAdvance, nBearing};
    }
    for (; i < nGlyphs && t.m_nPosition + 2 <= t.m_nLength; ++i) {
        nBearing = static_cast<int16_t>(t.GetUShort());
        pMetrics[i] = {nAdvance, nBearing};
    }
    for (; i < nGlyphs; ++i)
        pMetrics[i] = {nAdvance, nBearing};
}

// The two metric types name their fields differently; these overloads let one template write both
// tables.
uint16_t First(CLongHorMetric const& m) { return m.advanceWidth; }
uint16_t First(CLongVerMetric const& m) { return m.advanceHeight; }
uint16_t Second(CLongHorMetric const& m) { return static_cast<uint16_t>(m.leftSideBearing); }
uint16_t Second(CLongVerMetric const& m) { return static_cast<uint16_t>(m.topSideBearing); }

// Writes nLong full pairs, then a bearing alone for each remaining glyph, whose advance is the
// last one written in full. An advance that differs in this tail is lost unless the caller has
// raised the count of long metrics.
template <class M>
void StoreMetrics(CTable& t, M const* pMetrics, int32_t nGlyphs, int32_t nLong, int32_t nHeld)
{
    // For 3 glyphs with 2 long metrics this gives 2 * (2 + 3) = 10 bytes: two pairs of 4 and one
    // bearing of 2.
    t.Alloc(static_cast<uint32_t>(2 * (nLong + nGlyphs)));
    t.m_nPosition = 0;
    for (int32_t i = 0; i < nLong; ++i) {
        // The array may hold fewer metrics than the font now has glyphs, for example after the
        // count was raised. Glyphs beyond it are written with zeros and the array is not read past
        // its end.
        M const m = i < nHeld ? pMetrics[i] : M{};
        t.PutUShort(First(m));
        t.PutUShort(Second(m));
    }
    for (int32_t i = nLong; i < nGlyphs; ++i) {
        M const m = i < nHeld ? pMetrics[i] : M{};
        t.PutUShort(Second(m));
    }
}

} // namespace

Chmtx::~Chmtx()
{
    std::free(hMetrics);
}

// Resizes the array and keeps the metrics that fit; 0 or less frees it. Added elements hold no
// defined values, so the caller has to fill them, as LoadMetrics() does for the full glyph count.
void Chmtx::SetSize(int32_t n)
{
    hMetrics = static_cast<CLongHorMetric*>(Realloc(hMetrics, n > 0 ? sizeof(CLongHorMetric) * uint64_t(n) : 0));
    m_nMetrics = n > 0 ? n : 0;
}

// Needs maxp and hhea to be loaded already, since the table's own data holds neither the glyph
// count nor the number of full pairs.
bool Chmtx::OnLoad(CTTF* pFont)
{
    SetSize(0);
    m_nPosition = 0;
    if (m_nLength == 0 || !pFont)
        return false;
    int32_t const nGlyphs = pFont->m_maxp.numGlyphs;
    SetSize(nGlyphs);
    // A header may claim more pairs than there are glyphs. The array has nGlyphs elements, so
    // without this limit the first loop in LoadMetrics() would write past it.
    int32_t const n = std::min<int32_t>(pFont->m_hhea.numberOfHMetrics, nGlyphs);
    LoadMetrics(*this, hMetrics, nGlyphs, n);
    return true;
}

bool Chmtx::OnStore(CTTF* pFont)
{
    if (!pFont)
        return false;
    StoreMetrics(*this, hMetrics, pFont->m_maxp.numGlyphs, pFont->m_hhea.numberOfHMetrics, m_nMetrics);
    return true;
}

Cvmtx::~Cvmtx()
{
    std::free(vMetrics);
}

void Cvmtx::SetSize(int32_t n)
{
    vMetrics = static_cast<CLongVerMetric*>(Realloc(vMetrics, n > 0 ? sizeof(CLongVerMetric) * uint64_t(n) : 0));
    m_nMetrics = n > 0 ? n : 0;
}

// Needs maxp and vhea to be loaded already; otherwise it follows the horizontal table.
bool Cvmtx::OnLoad(CTTF* pFont)
{
    SetSize(0);
    m_nPosition = 0;
    if (m_nLength == 0 || !pFont)
        return false;
    int32_t const nGlyphs = pFont->m_maxp.numGlyphs;
    SetSize(nGlyphs);
    int32_t const n = std::min<int32_t>(pFont->m_vhea.numOfLongVerMetrics, nGlyphs);
    // The limited count goes back into the header, because OnStore() takes its number of pairs
    // from there and the two tables have to agree.
    pFont->m_vhea.numOfLongVerMetrics = static_cast<uint16_t>(n);
    LoadMetrics(*this, vMetrics, nGlyphs, n);
    return true;
}

bool Cvmtx::OnStore(CTTF* pFont)
{
    if (!pFont)
        return false;
    StoreMetrics(*this, vMetrics, pFont->m_maxp.numGlyphs, pFont->m_vhea.numOfLongVerMetrics, m_nMetrics);
    return true;
}

// ---------------------------------------------------------------------------------------
// post

CPost::~CPost()
{
    FreeNames();
}

// Frees the index and the names and resets both counts together, so that it can be called again or
// followed by a fresh load. The version stays, and a caller that keeps version 2.0 or 2.5 has to
// rebuild the index.
void CPost::FreeNames() noexcept
{
    for (int32_t i = 0; i < m_nNames; ++i)
        std::free(m_pNames[i]);
    std::free(m_pNames);
    std::free(glyphNameIndex);
    m_pNames = nullptr;
    glyphNameIndex = nullptr;
    m_nNames = 0;
    numGlyphs = 0;
}

bool CPost::OnLoad(CTTF*)
{
    FreeNames();
    m_nPosition = 0;
    if (m_nLength == 0)
        return false;
    version = GetULong();
    italicAngle = GetULong();
    underlinePosition = static_cast<int16_t>(GetUShort());
    underlineThickness = static_cast<int16_t>(GetUShort());
    isFixedPitch = GetULong();
    minMemType42 = GetULong();
    maxMemType42 = GetULong();
    minMemType1 = GetULong();
    maxMemType1 = GetULong();
    if (version == 0x00020000) {
        uint16_t const n = GetUShort();
        // One spare element keeps the size above 0, so a table with no glyphs still gets a real
        // block and not null.
        glyphNameIndex = static_cast<uint16_t*>(Realloc(nullptr, 2 * uint64_t(n) + 2));
        numGlyphs = n;
        for (uint32_t i = 0; i < n; ++i)
            glyphNameIndex[i] = GetUShort();
        m_pNames = static_cast<char**>(Realloc(nullptr, sizeof(char*) * (uint64_t(n) + 1)));
        // The slots are cleared before m_nNames is set. Should a later allocation throw,
        // FreeNames() then meets null pointers and not random ones.
        std::memset(m_pNames, 0, sizeof(char*) * (uint64_t(n) + 1));
        m_nNames = n;
        // The names are stored one after another, each with a length byte in front. Reading ends
        // with the data, and the slots not reached stay null.
        for (uint32_t k = 0; k < n && m_nPosition < m_nLength; ++k) {
            uint32_t const nLength = GetByte();
            // An empty name leaves its slot null but still uses up its number k, since glyphs
            // refer to names by position.
            if (nLength == 0)
                continue;
            auto* sz = static_cast<char*>(Realloc(nullptr, nLength + 1));
            for (uint32_t j = 0; j < nLength; ++j)
                sz[j] = static_cast<char>(GetByte());
            sz[nLength] = 0;
            m_pNames[k] = sz;
        }
    } else if (version == 0x00025000) {
        uint16_t const n = GetUShort();
        glyphNameIndex = static_cast<uint16_t*>(Realloc(nullptr, 2 * uint64_t(n) + 2));
        numGlyphs = n;
        // Version 2.5 stores a signed distance from the glyph number to the standard name: glyph
        // 40 with byte 0xFE, which is -2, gets index 38. No names of its own follow.
        for (uint32_t i = 0; i < n; ++i)
            glyphNameIndex[i] = static_cast<uint16_t>(i + static_cast<int8_t>(GetByte()));
    }
    return true;
}

// The number of names to write: trailing null slots are left out, while gaps before the last held
// name count. Slots "a", null, "b", null give 3.
int32_t CPost::LastName() const noexcept
{
    int32_t n = m_nNames;
    while (n > 0 && !m_pNames[n - 1])
        --n;
    return n;
}

bool CPost::OnStore(CTTF*)
{
    // A table of no known version (one listed in the directory whose data could not be
    // read keeps version 0) is written as 3.0, without glyph names: version 0 is no post
    // table, and font readers refuse the whole program for it.
    if (version != 0x00010000 && version != 0x00020000 && version != 0x00025000 && version != 0x00030000) {
        FreeNames();
        version = 0x00030000;
    }
    // The fixed header is 32 bytes. With version 2.0, three glyphs and the one name "ab" the size
    // is 32 + 2 + 6 + 3 = 43. The sizes added here have to follow the writing below step by step.
    uint32_t nSize = 32;
    if (version == 0x00020000) {
        nSize += 2 + 2 * uint32_t(numGlyphs);
        // The names up to the last one held; a null name before it takes one byte (an
        // empty string) so that the later ones keep their indexes.
        for (int32_t k = 0; k < LastName(); ++k)
            nSize += 1 + (m_pNames[k] ? static_cast<uint32_t>(std::min<size_t>(std::strlen(m_pNames[k]), 255)) : 0);
    } else if (version == 0x00025000) {
        nSize += 2 + uint32_t(numGlyphs);
    }
    Alloc(nSize);
    m_nPosition = 0;
    PutULong(version);
    PutULong(italicAngle);
    PutUShort(static_cast<uint16_t>(underlinePosition));
    PutUShort(static_cast<uint16_t>(underlineThickness));
    PutULong(isFixedPitch);
    PutULong(minMemType42);
    PutULong(maxMemType42);
    PutULong(minMemType1);
    PutULong(maxMemType1);
    if (version == 0x00020000) {
        PutUShort(numGlyphs);
        for (uint32_t i = 0; i < numGlyphs; ++i)
            PutUShort(glyphNameIndex[i]);
        for (int32_t k = 0; k < LastName(); ++k) {
            char const* sz = m_pNames[k] ? m_pNames[k] : "";
            // The length is a single byte, so a longer name is cut to 255 characters. The size
            // computed above uses the same limit.
            auto const n = static_cast<uint8_t>(std::min<size_t>(std::strlen(sz), 255));
            PutByte(n);
            for (uint32_t j = 0; j < n; ++j)
                PutByte(static_cast<uint8_t>(sz[j]));
        }
    } else if (version == 0x00025000) {
        PutUShort(numGlyphs);
        // The reverse of the loading step: index 38 for glyph 40 gives -2, written as 0xFE.
        for (uint32_t i = 0; i < numGlyphs; ++i)
            PutByte(static_cast<uint8_t>(glyphNameIndex[i] - i));
    }
    return true;
}

// Finds a glyph's name through the standard list of 258, directly in version 1.0 and by way of the
// index in 2.0 and 2.5. Null means that the table has no name for the glyph. The returned text
// belongs to the table or to the standard list, so it must not be freed.
char const* CPost::GetName(CTTF*, uint16_t nGlyph) const
{
    if (version == 0x00010000)
        return nGlyph <= 257 ? CTTF::m_szGlyph[CTTF::m_iGlyph[nGlyph]] : nullptr;
    if (version == 0x00020000 || version == 0x00025000) {
        if (nGlyph >= numGlyphs || !glyphNameIndex)
            return nullptr;
        uint32_t const nIndex = glyphNameIndex[nGlyph];
        if (nIndex < 258)
            return CTTF::m_szGlyph[CTTF::m_iGlyph[nIndex]];
        // Indexes from 258 on count into the table's own names: 260 is m_pNames[2]. The slot may
        // be null, and an index past the names held gives null too.
        uint32_t const k = nIndex - 258;
        return static_cast<int32_t>(k) < m_nNames ? m_pNames[k] : nullptr;
    }
    return nullptr;
}

// Gives a glyph a name, taking a standard name first, then one already held, and adding a copy of
// the text only when neither exists. A version 1.0 table turns into 2.0 when the name differs from
// its standard one; versions without an index, such as 3.0, are left as they are.
void CPost::SetName(CTTF* pFont, uint16_t nGlyph, char const* szName)
{
    if (!szName)
        return;
    if (version == 0x00010000) {
        if (nGlyph < 258 && std::strcmp(szName, CTTF::m_szGlyph[CTTF::m_iGlyph[nGlyph]]) == 0)
            return;
        FreeNames();
        version = 0x00020000;
        // The new index repeats what version 1.0 implied, glyph i having standard name i, so the
        // other glyphs keep their names. It covers at most 258 glyphs, as there are no standard
        // names after that.
        uint32_t const n = pFont ? std::min<uint32_t>(pFont->m_maxp.numGlyphs, 258) : 258;
        glyphNameIndex = static_cast<uint16_t*>(Realloc(nullptr, 2 * uint64_t(n) + 2));
        numGlyphs = static_cast<uint16_t>(n);
        for (uint32_t i = 0; i < n; ++i)
            glyphNameIndex[i] = static_cast<uint16_t>(i);
    }
    if (version != 0x00020000 && version != 0x00025000)
        return;
    uint32_t nIndex = 0xFFFFFFFF;
    for (uint32_t i = 0; i < 258; ++i)
        if (std::strcmp(szName, CTTF::m_szGlyph[CTTF::m_iGlyph[i]]) == 0) {
            nIndex = i;
            break;
        }
    if (nIndex == 0xFFFFFFFF) {
        for (int32_t k = 0; k < m_nNames; ++k)
            if (m_pNames[k] && std::strcmp(m_pNames[k], szName) == 0) {
                nIndex = 258 + static_cast<uint32_t>(k);
                break;
            }
    }
    if (nIndex == 0xFFFFFFFF) {
        m_pNames = static_cast<char**>(Realloc(m_pNames, sizeof(char*) * (uint64_t(m_nNames) + 1)));
        size_t const nLength = std::strlen(szName);
        auto* sz = static_cast<char*>(Realloc(nullptr, nLength + 1));
        std::memcpy(sz, szName, nLength + 1);
        m_pNames[m_nNames] = sz;
        // The count goes up after the copy is in its slot. If the allocation above throws,
        // FreeNames() does not reach the slot that was never set.
        nIndex = 258 + static_cast<uint32_t>(m_nNames++);
    }
    if (nGlyph >= numGlyphs) {
        glyphNameIndex = static_cast<uint16_t*>(Realloc(glyphNameIndex, 2 * (uint64_t(nGlyph) + 1)));
        // Glyphs between the old end and this one get index 0, the first standard name, because
        // the enlarged block holds no defined values there.
        for (uint32_t i = numGlyphs; i <= nGlyph; ++i)
            glyphNameIndex[i] = 0;
        numGlyphs = static_cast<uint16_t>(nGlyph + 1);
    }
    glyphNameIndex[nGlyph] = static_cast<uint16_t>(nIndex);
}

// ---------------------------------------------------------------------------------------
// name

namespace {

// Keeps platforms 0, 1 and 3 and folds all others into 2, so a record with platform 4 is also
// stored as 2 later. Qualifies() turns down such records.
uint16_t NormalisePlatform(uint16_t n)
{
    return n == 0 || n == 1 || n == 3 ? n : 2;
}

} // namespace

CNameRecord::~CNameRecord()
{
    delete[] text;
}

void CNameRecord::Clear() noexcept
{
    delete[] text;
    text = nullptr;
}

CName::~CName()
{
    FreeRecords();
}

void CName::FreeRecords() noexcept
{
    delete[] m_pRecords;
    m_pRecords = nullptr;
    m_nCapacity = 0;
    count = 0;
}

// Makes room for n records; it never shrinks the array. The array comes from new[], so a failure
// throws std::bad_alloc here, unlike Realloc().
void CName::Reserve(int32_t n)
{
    if (n <= m_nCapacity)
        return;
    auto* p = new CNameRecord[static_cast<size_t>(n)];
    for (int32_t i = 0; i < count; ++i) {
        CNameRecord& r = m_pRecords[i];
        p[i].platformID = r.platformID;
        p[i].encodingID = r.encodingID;
        p[i].languageID = r.languageID;
        p[i].nameID = r.nameID;
        p[i].length = r.length;
        p[i].offset = r.offset;
        p[i].text = r.text;
        // The text pointer has moved to the new slot. The old record has to let go of it before
        // delete[] runs the destructors, or the text would be freed while in use.
        r.Init();
    }
    delete[] m_pRecords;
    m_pRecords = p;
    m_nCapacity = n;
}

// Works in two passes: first all record headers, which lie together, then the text each one points
// to. The strings are widened to 16-bit units with a zero at the end, whatever their platform.
bool CName::OnLoad(CTTF*)
{
    FreeRecords();
    m_nPosition = 0;
    if (m_nLength == 0)
        return false;
    format = GetUShort();
    uint16_t const nCount = GetUShort();
    stringOffset = GetUShort();
    // Records past the data end the reading below: no more slots than the data holds.
    Reserve(std::min<int32_t>(nCount, static_cast<int32_t>((m_nLength - std::min<uint32_t>(m_nLength, 6)) / 12) + 1));
    int32_t nKept = 0;
    for (uint32_t i = 0; i < nCount; ++i) {
        // A record that is turned down leaves nKept as it was, so the next one overwrites its slot
        // and the kept records stay together.
        CNameRecord& r = m_pRecords[nKept];
        r.platformID = NormalisePlatform(GetUShort());
        r.encodingID = GetUShort();
        r.languageID = GetUShort();
        r.nameID = GetUShort();
        r.length = GetUShort();
        r.offset = GetUShort();
        // Reaching the end of the data right after a header means that no bytes are left for any
        // text. The table then counts as loaded but without names; the reserved slots are freed by
        // the next FreeRecords().
        if (m_nPosition >= m_nLength) {
            TTF_ERROR("Invalid name table, no names.");
            count = 0;
            return true;
        }
        if (r.offset >= m_nLength) {
            TTF_ERROR("Name record offset points outside of name table.");
            continue;
        }
        ++nKept;
    }
    count = static_cast<uint16_t>(nKept);
    for (int32_t i = 0; i < nKept; ++i) {
        CNameRecord& r = m_pRecords[i];
        m_nPosition = uint32_t(stringOffset) + r.offset;
        // Platform 1 has one byte per character, the others two. A length of 5 on platform 3 gives
        // 2 units, and the odd byte is not read.
        uint32_t const nUnits = r.platformID == 1 ? r.length : r.length / 2u;
        r.text = new uint16_t[nUnits + 1];
        for (uint32_t j = 0; j < nUnits; ++j)
            r.text[j] = r.platformID == 1 ? GetByte() : GetUShort();
        r.text[nUnits] = 0;
    }
    return true;
}

// Lays out the strings anew, back to back in record order, and overwrites the offsets and
// stringOffset. Texts that shared bytes in the loaded table are written once per record. The
// stored length field rules the output, so whoever changes a text must set length in bytes as
// well.
bool CName::OnStore(CTTF*)
{
    // The strings start after the 6-byte header and 12 bytes per record: with 3 records at 42.
    stringOffset = static_cast<uint16_t>(6 + 12 * uint32_t(count));
    uint32_t nTotal = 0;
    for (int32_t i = 0; i < count; ++i) {
        m_pRecords[i].offset = static_cast<uint16_t>(nTotal);
        nTotal += m_pRecords[i].length;
    }
    Alloc(6 + 12 * uint32_t(count) + nTotal);
    m_nPosition = 0;
    PutUShort(format);
    PutUShort(count);
    PutUShort(stringOffset);
    for (int32_t i = 0; i < count; ++i) {
        CNameRecord const& r = m_pRecords[i];
        PutUShort(r.platformID);
        PutUShort(r.encodingID);
        PutUShort(r.languageID);
        PutUShort(static_cast<uint16_t>(r.nameID));
        PutUShort(r.length);
        PutUShort(r.offset);
    }
    for (int32_t i = 0; i < count; ++i) {
        CNameRecord const& r = m_pRecords[i];
        uint64_t const nHeld = Length16(r.text);
        uint32_t const nUnits = r.platformID == 1 ? r.length : r.length / 2u;
        for (uint32_t j = 0; j < nUnits; ++j) {
            // A text shorter than its length field is filled up with zeros, which keeps the
            // offsets of the later strings right.
            uint16_t const u = j < nHeld ? r.text[j] : 0;
            if (r.platformID == 1)
                PutByte(static_cast<uint8_t>(u));
            else
                PutUShort(u);
        }
        // An odd length on a two-byte platform leaves one byte over: length 5 writes 2 units and
        // this zero. Without it the following strings would start one byte too early.
        if (r.platformID != 1 && (r.length & 1))
            PutByte(0);
    }
    return true;
}

// Looks for language 0x409, US English on Windows, on whichever platform is asked for. The result
// points into the record and lasts until the records are freed.
uint16_t const* CName::GetName(NameId nName, PlatformId nPlatform) const
{
    for (int32_t i = 0; i < count; ++i) {
        CNameRecord const& r = m_pRecords[i];
        if (r.nameID == nName && r.platformID == nPlatform && r.languageID == 0x409)
            return r.text;
    }
    return nullptr;
}

namespace {

// The Unicode text of a Mac OS Roman record.
RUV::CBasicString<unsigned short> MacToUnicode(uint16_t const* p)
{
    RUV::CBasicString<unsigned short> s;
    for (; p && *p; ++p) {
        uint16_t const c = *p;
        // The code is turned into a glyph number and that into Unicode. Where the tables give 0,
        // the next line keeps the code itself, so the character is not lost and no zero ends the
        // string early.
        uint16_t const u = c < 256 ? PDF::g_iUnicode[PDF::g_iMacRomanEncoding[c]] : c;
        s += static_cast<unsigned short>(u ? u : c);
    }
    return s;
}

RUV::CBasicString<unsigned short> RecordText(CNameRecord const& r)
{
    if (r.platformID == 1)
        return MacToUnicode(r.text);
    return RUV::CBasicString<unsigned short>(r.text);
}

// Accepts the records whose text can be turned into Unicode here: platform 0, Mac OS Roman, and on
// Windows the symbol and Unicode BMP encodings.
bool Qualifies(CNameRecord const& r)
{
    return r.platformID == 0 || (r.platformID == 1 && r.encodingID == 0) ||
           (r.platformID == 3 && (r.encodingID == 0 || r.encodingID == 1));
}

// English is language 1033 on Windows and 0 on the Macintosh; platform 0 is compared with 0 as
// well.
bool Preferred(CNameRecord const& r)
{
    return r.languageID == (r.platformID == 3 ? 1033 : 0);
}

} // namespace

// Collects the names a font may be looked up by. The style comes first, as it is attached to the
// family names later; then the PostScript names, so that one of them becomes the main name if
// there is any; then the family and full names. Returns false when no usable name was found.
bool CName::GetFontNames(RUV::CBasicString<unsigned short>& family, RUV::CBasicString<unsigned short>& subfamily,
                         RUV::CBasicString<unsigned short>& fontName, RUV::CStringArray<unsigned short*>& names) const
{
    family = RUV::CBasicString<unsigned short>();
    subfamily = RUV::CBasicString<unsigned short>();
    fontName = RUV::CBasicString<unsigned short>();
    names.Clear();
    for (int32_t i = 0; i < count; ++i) {
        CNameRecord const& r = m_pRecords[i];
        if (r.nameID != 2 || !Qualifies(r))
            continue;
        // A later record replaces an earlier one until a preferred one with text turns up, so a
        // style in another language serves when there is no English one.
        subfamily = RecordText(r);
        if (!subfamily.empty() && Preferred(r))
            break;
    }
    for (int32_t i = 0; i < count; ++i) {
        CNameRecord const& r = m_pRecords[i];
        if (r.nameID != 6 || !Qualifies(r))
            continue;
        auto const text = RecordText(r);
        if (text.empty())
            continue;
        // The first preferred text becomes the main name. The others, including those read before
        // it, go to the list of further names.
        if (fontName.empty() && Preferred(r))
            fontName = text;
        else
            names.Add(text.data());
    }
    static unsigned short const kRegular[] = {'R', 'e', 'g', 'u', 'l', 'a', 'r', 0};
    static unsigned short const kNormal[] = {'N', 'o', 'r', 'm', 'a', 'l', 0};
    for (int32_t i = 0; i < count; ++i) {
        CNameRecord const& r = m_pRecords[i];
        if (!Qualifies(r) || (r.nameID != 1 && r.nameID != 4))
            continue;
        auto text = RecordText(r);
        if (text.empty())
            continue;
        // A full name already contains the style, so it is listed as it is and never becomes the
        // main name at this point.
        if (r.nameID == 4) {
            names.Add(text.data());
            continue;
        }
        if (family.empty() && Preferred(r))
            family = text;
        // Family "Foo" with style "Bold" is listed as "Foo,Bold"; Regular and Normal add nothing.
        // The family result was taken above and stays without the style.
        if (!subfamily.empty() && subfamily != kRegular && subfamily != kNormal) {
            text += static_cast<unsigned short>(',');
            text += subfamily;
        }
        if (fontName.empty() && Preferred(r))
            fontName = text;
        else
            names.Add(text.data());
    }
    // Sorted ignoring spaces; duplicates and copies of the main name go.
    int const n = names.size();
    if (n > 1) {
        std::vector<unsigned short*> sorted;
        for (int i = 0; i < n; ++i)
            sorted.push_back(names[i]);
        // Sorting brings equal names side by side, which the loop below needs, as it compares a
        // name only with its neighbour.
        std::qsort(sorted.data(), sorted.size(), sizeof(unsigned short*), compare_ignoring_spaces);
        RUV::CStringArray<unsigned short*> result;
        // The sorted pointers were taken from names, so the new list is filled before names is
        // replaced.
        for (size_t i = 0; i < sorted.size(); ++i)
            result.Add(sorted[i]);
        names = std::move(result);
    }
    // The index stays put after a deletion, because the next name has moved into its place; for
    // "a", "a", "b" the first is removed and the second is then compared with "b".
    for (int i = 0; i < names.size();) {
        bool const bDuplicate =
            (i + 1 < names.size() && RUV::CStringTraits<unsigned short>::CompareIgnoringSpaces(names[i], names[i + 1]) == 0) ||
            (!fontName.empty() && RUV::CStringTraits<unsigned short>::CompareIgnoringSpaces(names[i], fontName.data()) == 0);
        if (bDuplicate)
            names.Delete(i);
        else
            ++i;
    }
    // With no preferred record, the first name in sorted order becomes the main one and leaves the
    // list, so it does not appear twice.
    if (fontName.empty() && names.size() > 0) {
        fontName = names[0];
        names.Delete(0);
    }
    return !fontName.empty();
}

// For qsort over an array of string pointers: it receives the address of each element, hence the
// extra level of indirection. A null element is compared as an empty string.
int compare_ignoring_spaces(void const* pA, void const* pB)
{
    auto const* a = *static_cast<unsigned short const* const*>(pA);
    auto const* b = *static_cast<unsigned short const* const*>(pB);
    static unsigned short const kEmpty[] = {0};
    return RUV::CStringTraits<unsigned short>::CompareIgnoringSpaces(a ? a : kEmpty, b ? b : kEmpty);
}

// Orders pairs of 32-bit numbers by the first and, when those are equal, by the second: (3, 9)
// comes before (5, 1). The values are compared and not subtracted, since a difference of two
// unsigned numbers may not fit an int.
int compare_range(void const* pA, void const* pB)
{
    auto const* a = static_cast<uint32_t const*>(pA);
    auto const* b = static_cast<uint32_t const*>(pB);
    if (a[0] != b[0])
        return a[0] < b[0] ? -1 : 1;
    return a[1] < b[1] ? -1 : a[1] > b[1] ? 1 : 0;
}

} // namespace TTF
