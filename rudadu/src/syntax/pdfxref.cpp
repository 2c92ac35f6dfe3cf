/*
 * Maps object numbers to the places where a file keeps its objects, and fills that map from
 * cross-reference streams. A number is split into page, block and slot, and the memory for pages
 * and blocks comes with the first entry that needs it. LoadXRefTable decodes a stream and passes
 * its records to AddNewEntry and AddFreeEntry; the object itself is made later, when GetEntry is
 * first asked for it with a generation. Requests that cannot be met share one scratch entry, so
 * code that writes must compare against its address first.
 */
#include <rudadu/syntax/pdfxref.h>

#include <rudadu/syntax/pdferror.h>
#include <rudadu/syntax/pdffile.h>
#include <rudadu/syntax/pdfindirectobject.h>

#include <duzuru/core/ruvbufferedstream.h>
#include <duzuru/filters/ruvfilterflate.h>
#include <duzuru/filters/ruvfilterprediction.h>
#include <duzuru/core/ruvlog.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace PDF {

namespace {

// Entries a table holds at most (about 400 MB of records): far beyond the objects of any
// real file, and a bound on what a hostile file can make the table allocate.
constexpr int c_nMaxBlocks = (1 << 24) / CXRefTable::c_nBlockSize;

// The bits above block and page bits select the page. If blocks had 8 bits and pages 10, number
// 300000 would be page 1, block 147, slot 224: (1 * 1024 + 147) * 256 + 224.
constexpr int c_nPageShift = CXRefTable::c_nBlockBits + CXRefTable::c_nPageBits;
constexpr int c_nMaxPages = (CXRefTable::c_nMaxObjNumber >> c_nPageShift) + 1;

int PageOf(int n) noexcept
{
    return n >> c_nPageShift;
}

// The mask works only while the page size is a power of two that matches c_nPageBits; the same
// holds for blocks in SlotInBlock.
int BlockInPage(int n) noexcept
{
    return (n >> CXRefTable::c_nBlockBits) & (CXRefTable::c_nPageSize - 1);
}

int SlotInBlock(int n) noexcept
{
    return n & (CXRefTable::c_nBlockSize - 1);
}

// A plain cast would keep just the low bits and could turn a huge field into a plausible small
// one. Here 5000000000 becomes 2147483647.
int ClampToInt(long long n) noexcept
{
    if (n > INT_MAX)
        return INT_MAX;
    if (n < INT_MIN)
        return INT_MIN;
    return static_cast<int>(n);
}

// Notes that the entry of n was written: it extends the last run when it follows it.
void List(std::vector<CXRefStream::SRun>* pListed, int n)
{
    if (!pListed)
        return;
    // Noting 5, 6, 7 and then 9 gives the runs {5, 3} and {9, 1}. A number that repeats or goes
    // back starts a run of its own, so runs may overlap and need not be sorted.
    if (!pListed->empty() && pListed->back().nFirst + pListed->back().nCount == n) {
        ++pListed->back().nCount;
        return;
    }
    pListed->push_back(CXRefStream::SRun{n, 1});
}

} // namespace

CXRefTable::CXRefTable(CFile* pFile) noexcept : m_pFile(RUV::IsObjectAddress(pFile) ? pFile : nullptr) {}

CXRefTable::~CXRefTable()
{
    Clear();
}

// Resets the shared entry on each call, so what an earlier caller wrote into it is not seen by the
// next. Two references obtained this way are the same entry.
CXRefTable::CEntry& CXRefTable::NullEntry() noexcept
{
    m_nullEntry = CEntry{};
    return m_nullEntry;
}

// Looks up without allocating. A result that is not null may still be an entry nobody wrote,
// zeroed along with its block when a neighbour was made; the number may then lie at or above
// m_nCount.
CXRefTable::CEntry* CXRefTable::FindEntry(int n) const noexcept
{
    if (n < 0)
        return nullptr;
    int const nPage = PageOf(n);
    if (nPage >= m_nPageCount || !m_pppPages[nPage])
        return nullptr;
    CEntry* pBlock = m_pppPages[nPage][BlockInPage(n)];
    return pBlock ? pBlock + SlotInBlock(n) : nullptr;
}

void CXRefTable::GrowPages(int nPages)
{
    if (nPages > c_nMaxPages)
        nPages = c_nMaxPages;
    if (nPages <= m_nPageCount)
        return;
    // The result goes into a local first: when realloc fails the old directory is still valid, and
    // the table must keep it for Clear to free.
    auto* ppp = static_cast<CEntry***>(std::realloc(m_pppPages, sizeof(CEntry**) * static_cast<size_t>(nPages)));
    if (!ppp) {
        RUV_LOG_ERROR("Failed to allocate XRef table of size {:d}.", nPages);
        RUV::ThrowMemoryAllocateError();
    }
    // A null page pointer means an absent page, and realloc leaves the added part undefined.
    std::memset(ppp + m_nPageCount, 0, sizeof(CEntry**) * static_cast<size_t>(nPages - m_nPageCount));
    m_pppPages = ppp;
    m_nPageCount = nPages;
}

bool CXRefTable::SetSize(int n)
{
    // Only the directory of pages is sized here (a few kilobytes at most); blocks come
    // with their first entry.
    if (n > 0)
        GrowPages(PageOf(n > c_nMaxObjNumber ? c_nMaxObjNumber : n - 1) + 1);
    return true;
}

bool CXRefTable::IsFull() const noexcept
{
    return m_nBlocks >= c_nMaxBlocks;
}

// Returns the entry for writing and makes its block if needed. Numbers out of range and new blocks
// in a full table yield the scratch entry, while entries in existing blocks remain reachable even
// when the table is full.
CXRefTable::CEntry& CXRefTable::CreateEntry(int n)
{
    if (n < 0 || n > c_nMaxObjNumber)
        return NullEntry();
    if (CEntry* pEntry = FindEntry(n)) {
        // The block may have come with a neighbouring number, so an entry that is found can still
        // extend the count.
        if (n >= m_nCount)
            m_nCount = n + 1;
        return *pEntry;
    }
    if (IsFull()) {
        if (!m_bFullReported) {
            RUV_LOG_ERROR("XRef table full; entry {:d} and later new entries dropped.", n);
            m_bFullReported = true;
        }
        return NullEntry();
    }
    int const nPage = PageOf(n);
    // At least doubling keeps the directory from being copied for each new page: with 4 pages, a
    // request for page 4 grows it to 8. GrowPages cuts this to the maximum, which still covers n.
    if (nPage >= m_nPageCount)
        GrowPages(nPage + 1 > 2 * m_nPageCount ? nPage + 1 : 2 * m_nPageCount);
    if (!m_pppPages[nPage]) {
        auto** pp = static_cast<CEntry**>(std::calloc(c_nPageSize, sizeof(CEntry*)));
        if (!pp)
            RUV::ThrowMemoryAllocateError();
        m_pppPages[nPage] = pp;
    }
    // Zeroed memory makes all the block's entries free ones without an object, which is how an
    // unused number has to read.
    auto* pBlock = static_cast<CEntry*>(std::calloc(c_nBlockSize, sizeof(CEntry)));
    if (!pBlock)
        RUV::ThrowMemoryAllocateError();
    m_pppPages[nPage][BlockInPage(n)] = pBlock;
    ++m_nBlocks;
    if (n >= m_nCount)
        m_nCount = n + 1;
    return pBlock[SlotInBlock(n)];
}

CXRefTable::CEntry& CXRefTable::GetEntry(int n)
{
    CEntry* pEntry = FindEntry(n);
    return pEntry ? *pEntry : NullEntry();
}

// Returns the one object kept for this number, making it on first request. The result is empty for
// free or absent entries and when the object cannot be created.
CObjectPtr CXRefTable::GetEntry(int n, int nGeneration)
{
    CEntry* pEntry = FindEntry(n);
    if (!pEntry || pEntry->m_type == eFree)
        return CObjectPtr();
    int nGen = 0;
    long long nOffset = 0;
    TObjStmCategory category = eObjStmCategoryNone;
    if (pEntry->m_type == eInUse) {
        // A different generation is at most reported; the object is returned all the same, with
        // the generation from the table.
        if (pEntry->m_nGeneration != nGeneration && m_pFile) {
            RUV::CErrorHandler* pHandler = RUV::IErrorContext::GetErrorHandler(m_pFile);
            if (pHandler && pHandler->GetReportingThreshold() == 0)
                RUV::IErrorContext::ReportError(
                    m_pFile, new CError(0x00410116u, n, "n1", pEntry->m_nGeneration, "n2", nGeneration));
        }
        nGen = pEntry->m_nGeneration;
        nOffset = pEntry->m_nOffset;
    } else if (pEntry->m_type == eCompressed) {
        // Position and generation stay 0 here, because a compressed entry uses m_nOffset and
        // m_nGeneration for its object stream and its index in it.
        category = 0;
    }
    if (!pEntry->m_pObject) {
        CIndirectObject* pObject = nullptr;
        try {
            pObject = new CIndirectObject(n, nGen, m_pFile, nOffset, category);
        } catch (...) {
            RUV_LOG_ERROR("new CIndirectObject() failed.");
            return CObjectPtr();
        }
        // The table's reference comes first.
        pEntry->m_pObject = pObject;
        // This reference belongs to the table and is given back by DeleteEntry or Clear.
        pObject->AddRef();
    }
    return CObjectPtr(pEntry->m_pObject);
}

// Points an existing object at a new place and drops what was read from the old one. The object
// itself stays, so references already handed out follow the move.
void CXRefTable::MoveObject(CIndirectObject* pObject, long long nPosition)
{
    // Changes not yet written stay where they are; they are written with the next
    // revision whatever the file's sections say. A new object without a value holds no
    // changes: it is a placeholder made by a reference read before this entry (a trailer's
    // Root, say), and it moves to the place the file gives it.
    if (pObject->m_nPosition < 0 && pObject->IsLoaded())
        return;
    pObject->Unload();
    pObject->m_nPosition = nPosition;
    // Read again from wherever the entry now says.
    pObject->m_nEmptyReadAt = -1;
}

// A negative nObjStm makes an ordinary entry, any other a compressed one: with nObjStm 7 and
// nIndex 3 the entry holds offset 7 and generation 3. A later call for the same number overwrites
// the earlier one.
void CXRefTable::AddNewEntry(int n, int nGeneration, long long nOffset, int nObjStm, int nIndex)
{
    // Reading such an object would first need the object itself.
    if (nObjStm >= 0 && nObjStm == n)
        return;
    if (n < 0 || n > c_nMaxObjNumber)
        return;
    CEntry& entry = CreateEntry(n);
    if (&entry == &m_nullEntry)
        return;
    if (nObjStm < 0) {
        entry.m_type = eInUse;
        entry.m_nOffset = nOffset;
        entry.m_nGeneration = nGeneration;
        // An entry repeated with the same offset leaves the loaded value alone.
        if (entry.m_pObject && entry.m_pObject->m_nPosition != nOffset)
            MoveObject(entry.m_pObject, nOffset);
    } else {
        entry.m_type = eCompressed;
        entry.m_nOffset = nObjStm;
        entry.m_nGeneration = nIndex;
        // The position of a compressed object is 0 whatever its stream, so it cannot show whether
        // the place changed; the move is made each time.
        if (entry.m_pObject)
            MoveObject(entry.m_pObject, 0);
    }
}

void CXRefTable::AddFreeEntry(int n, int nGeneration, int nNext)
{
    if (n < 0 || n > c_nMaxObjNumber)
        return;
    // Noted before the shortcut below, which may return without making an entry for number 0.
    if (n == 0)
        m_bFreeListHead = true;
    // A free entry of zeros reads exactly like an entry that was never made: only the
    // count follows, so long runs of such entries cost no memory.
    if (nNext == 0 && nGeneration == 0 && !FindEntry(n)) {
        if (n >= m_nCount)
            m_nCount = n + 1;
        return;
    }
    CEntry& entry = CreateEntry(n);
    if (&entry == &m_nullEntry)
        return;
    // An object already made stays attached. GetEntry with a generation no longer returns it, but
    // IsListed still counts the entry because of it.
    entry.m_type = eFree;
    entry.m_nOffset = nNext;
    entry.m_nGeneration = nGeneration;
}

void CXRefTable::DeleteEntry(int n)
{
    if (n < 0 || n >= m_nCount)
        return;
    CEntry& entry = CreateEntry(n);
    if (&entry == &m_nullEntry)
        return;
    // The entry is brought into its final state before the release, which may destroy the object;
    // nothing then finds it through the table.
    CIndirectObject* pObject = entry.m_pObject;
    entry.m_pObject = nullptr;
    entry.m_type = eFree;
    // Being nonzero, this offset also makes IsListed count the deleted number, unlike one that was
    // never used.
    entry.m_nOffset = 65535;
    entry.m_nGeneration = 0;
    CObject::ReleaseChild(pObject);
}

int CXRefTable::GetObjStreamNumber(int n)
{
    CEntry const* pEntry = FindEntry(n);
    return pEntry && pEntry->m_type == eCompressed ? static_cast<int>(pEntry->m_nOffset) : -1;
}

int CXRefTable::GetObjIndex(int n)
{
    CEntry const* pEntry = FindEntry(n);
    return pEntry && pEntry->m_type == eCompressed ? pEntry->m_nGeneration : -1;
}

bool CXRefTable::UpdateObjectIndex(int n, int nIndex)
{
    CEntry* pEntry = FindEntry(n);
    if (!pEntry || pEntry->m_type != eCompressed || static_cast<int>(pEntry->m_nOffset) <= 0)
        return false;
    pEntry->m_nGeneration = nIndex;
    return true;
}

// Tells entries with something to say from mere gaps. A free entry of zeros without an object is a
// gap; an ordinary entry with a negative offset counts only if its object is more than a
// placeholder.
bool CXRefTable::IsListed(CEntry const& entry) noexcept
{
    if (entry.m_type == eFree)
        return entry.m_nOffset != 0 || entry.m_nGeneration != 0 || entry.m_pObject;
    if (entry.m_type == eInUse && entry.m_nOffset < 0)
        return entry.m_pObject && !entry.m_pObject->IsPlaceholder();
    return true;
}

// Gives the highest listed number plus one, so gaps at the end are not counted: with 3 and 9
// listed and m_nCount at 20 the result is 10. Number 0 is not examined; a table with a count but
// nothing else listed gives 1.
int CXRefTable::GetListedCount() const noexcept
{
    if (m_nCount <= 0)
        return 0;
    // From the top down, block by block; absent pages and blocks are passed over whole.
    for (int nPage = std::min(m_nPageCount - 1, PageOf(m_nCount - 1)); nPage >= 0; --nPage) {
        CEntry** ppBlocks = m_pppPages[nPage];
        if (!ppBlocks)
            continue;
        for (int b = c_nPageSize - 1; b >= 0; --b) {
            CEntry const* pBlock = ppBlocks[b];
            if (!pBlock)
                continue;
            // Puts the number together again from page and block, the reverse of PageOf and
            // BlockInPage, in 64 bits so that the shifts cannot overflow.
            long long const nFirst = ((static_cast<long long>(nPage) << c_nPageBits) + b) << c_nBlockBits;
            for (int i = c_nBlockSize - 1; i >= 0; --i) {
                long long const n = nFirst + i;
                if (n < m_nCount && n > 0 && IsListed(pBlock[i]))
                    return static_cast<int>(n + 1);
            }
        }
    }
    return 1;
}

// Returns n itself when its block exists, so a loop has to continue with the result plus one.
// Absent blocks are skipped whole: with 256 entries each, 300 in an absent block leads on to 512.
// The entry found may be unused, and m_nCount means the end.
int CXRefTable::GetNextEntryNumber(int n) const noexcept
{
    long long nNext = n < 0 ? 0 : n;
    while (nNext < m_nCount) {
        int const nPage = PageOf(static_cast<int>(nNext));
        if (nPage >= m_nPageCount)
            break;
        if (!m_pppPages[nPage]) {
            nNext = static_cast<long long>(nPage + 1) << c_nPageShift;
            continue;
        }
        if (!m_pppPages[nPage][BlockInPage(static_cast<int>(nNext))]) {
            nNext = ((nNext >> c_nBlockBits) + 1) << c_nBlockBits;
            continue;
        }
        return static_cast<int>(nNext);
    }
    return m_nCount;
}

// Cuts the objects' link to their file, for those that outlive it through references held
// elsewhere. The entries and their objects remain in the table.
void CXRefTable::OrphanObjects() noexcept
{
    for (int p = 0; p < m_nPageCount; ++p) {
        if (CEntry** ppBlocks = m_pppPages[p]) {
            for (int b = 0; b < c_nPageSize; ++b)
                if (CEntry* pBlock = ppBlocks[b])
                    for (int i = 0; i < c_nBlockSize; ++i)
                        if (CIndirectObject* pObject = pBlock[i].m_pObject)
                            pObject->m_pFile = nullptr;
        }
    }
}

void CXRefTable::Clear() noexcept
{
    // Calls f with every allocated block.
    auto const forEachBlock = [this](auto&& f) {
        for (int p = 0; p < m_nPageCount; ++p) {
            if (CEntry** ppBlocks = m_pppPages[p]) {
                for (int b = 0; b < c_nPageSize; ++b)
                    if (ppBlocks[b])
                        f(ppBlocks[b]);
            }
        }
    };
    // First every object drops its value and stream data, which breaks the reference
    // cycles between objects of the same file; then the objects themselves go.
    forEachBlock([](CEntry* pBlock) {
        for (int i = 0; i < c_nBlockSize; ++i) {
            CIndirectObject* pObject = pBlock[i].m_pObject;
            // An object that was never read holds nothing to drop: passing it by saves
            // taking its release guard twice, which is most of the work in a large file.
            if (pObject && (pObject->m_pValue.get() || pObject->m_pStreamObject.get())) {
                pObject->AddRef();
                pObject->DropValue();
                pObject->Release();
            }
        }
    });
    // Must follow the first pass over all blocks, since an object's value can refer to objects in
    // any other block.
    forEachBlock([](CEntry* pBlock) {
        for (int i = 0; i < c_nBlockSize; ++i) {
            CIndirectObject* pObject = pBlock[i].m_pObject;
            pBlock[i].m_pObject = nullptr;
            CObject::ReleaseChild(pObject);
        }
        std::free(pBlock);
    });
    for (int p = 0; p < m_nPageCount; ++p)
        std::free(m_pppPages[p]);
    std::free(m_pppPages);
    m_pppPages = nullptr;
    m_nPageCount = 0;
    m_nBlocks = 0;
    m_nCount = 0;
    m_bFreeListHead = false;
    m_bFullReported = false;
}

// ---------------------------------------------------------------------------------------
// Cross-reference streams

CByteStreamPtr CXRefStream::GetDecodedData(CObjectPtr const& pStream, RUV::IErrorContext* pContext)
{
    // The stream's own decoding is tried first. What follows is a fallback that can handle
    // unfiltered data or a single Flate filter, with or without a predictor.
    CByteStreamPtr pDecoded = pStream->GetDecodedStream();
    if (pDecoded.IsValid())
        return pDecoded;

    CByteStreamPtr pData(pStream->GetStream());
    if (!pData.IsValid())
        return CByteStreamPtr();
    pData->Reset();
    CObjectPtr pFilter = pStream->GetEntry("Filter");
    CObjectPtr pParms = pStream->GetEntry("DecodeParms");
    if (pFilter->IsArray()) {
        // A single filter in an array is treated like one given directly, with the parameters
        // taken from the same index; longer chains are refused.
        if (pFilter->GetSize() > 1)
            return CByteStreamPtr();
        pFilter = pFilter->GetAt(0);
        pParms = pParms->IsArray() ? pParms->GetAt(0) : CObjectPtr();
    }
    if (!pFilter)
        return pData;
    if (!pFilter->NameIs("FlateDecode") && !pFilter->NameIs("Fl"))
        return CByteStreamPtr();
    CByteStreamPtr pResult(new RUV::CFlateDecodeFilter(pData, pContext, false));
    int const nPredictor = pParms->GetEntry("Predictor")->GetIntegerValue();
    // Predictor 1 means no prediction, so the inflated data is already the result.
    if (nPredictor > 1) {
        RUV::CPredictionParameters parameters;
        parameters.m_nPredictor = nPredictor;
        CObjectPtr const pColors = pParms->GetEntry("Colors");
        CObjectPtr const pColumns = pParms->GetEntry("Columns");
        CObjectPtr const pBits = pParms->GetEntry("BitsPerComponent");
        // Parameters that are missing or not integers leave the defaults of CPredictionParameters
        // in place.
        if (pColors->IsInteger())
            parameters.m_nColors = pColors->GetIntegerValue();
        if (pColumns->IsInteger())
            parameters.m_nColumns = pColumns->GetIntegerValue();
        if (pBits->IsInteger())
            parameters.m_nBitsPerComponent = pBits->GetIntegerValue();
        pResult = new RUV::CPredictionDecodeFilter(pResult, &parameters);
    }
    return pResult;
}

// Adds the stream's entries to the table and their numbers to pListed, if given. False means that
// no complete entry was read; data that breaks off later still gives true, and the entries read
// until then stay.
bool CXRefStream::LoadXRefTable(CXRefTable& table, std::vector<SRun>* pListed)
{
    CObjectPtr const& pStream = m_pStream;
    long long const nSize = pStream->GetEntry("Size")->Tell();
    if (nSize <= 0)
        return false;

    int anWidths[3] = {0, 0, 0};
    CObjectPtr const pW = pStream->GetEntry("W");
    if (pW->IsArray()) {
        for (int i = 0; i < 3; ++i) {
            long long const w = pW->GetAt(i)->Tell();
            // A field is read into 64 bits; wider or negative widths describe nothing
            // that can be read.
            if (w < 0 || w > 8) {
                RUV_LOG_ERROR("Invalid field width {:d} in cross-reference stream.", w);
                return false;
            }
            anWidths[i] = static_cast<int>(w);
        }
    }
    int const nEntrySize = anWidths[0] + anWidths[1] + anWidths[2];
    if (nEntrySize == 0) {
        // Entries without bytes would be read forever from no data.
        RUV_LOG_ERROR("Cross-reference stream without field widths.");
        return false;
    }

    CByteStreamPtr const pData = GetDecodedData(pStream, pStream.get());
    if (!pData.IsValid()) {
        RUV_LOG_ERROR("Stream not readable");
        return false;
    }
    RUV::CObjectPtr<RUV::CBufferedInputStream> pInput(new RUV::CBufferedInputStream(pData, true, 8192));
    if (!pInput.IsValid()) {
        RUV_LOG_ERROR("Stream not readable");
        return false;
    }

    // Subsections (start, count).
    CObjectPtr const pIndex = pStream->GetEntry("Index");
    // Without an Index array there is one subsection, from 0 with Size entries. An array too short
    // for a pair describes no entries and counts as success; an odd last element is ignored.
    int nPairs = 1;
    if (pIndex->IsArray()) {
        if (pIndex->GetSize() < 2)
            return true;
        nPairs = pIndex->GetSize() / 2;
    }

    bool bCompleted = false;
    for (int nPair = 0; nPair < nPairs; ++nPair) {
        long long nStart = 0;
        long long nCount = nSize;
        if (pIndex->IsArray()) {
            nStart = pIndex->GetAt(2 * nPair)->Tell();
            nCount = pIndex->GetAt(2 * nPair + 1)->Tell();
        }
        if (nCount <= 0)
            continue;
        if (nStart < 0 || nStart > CXRefTable::c_nMaxObjNumber) {
            // No object numbers to give these entries: the rest of the data cannot be
            // placed either.
            RUV_LOG_ERROR("Invalid subsection start {:d} in cross-reference stream.", nStart);
            return bCompleted;
        }
        // Keeps the last number, nStart + nCount - 1, within the limit, so the cast to int below
        // holds. A start equal to the limit leaves room for one entry.
        if (nCount > CXRefTable::c_nMaxObjNumber - nStart + 1)
            nCount = CXRefTable::c_nMaxObjNumber - nStart + 1;
        for (long long k = 0; k < nCount; ++k) {
            int const n = static_cast<int>(nStart + k);
            unsigned long long anValues[3] = {0, 0, 0};
            for (int f = 0; f < 3; ++f) {
                for (int b = 0; b < anWidths[f]; ++b) {
                    int const c = pInput->GetByte();
                    if (c < 0) {
                        RUV_LOG_ERROR("Stream is too short.");
                        return bCompleted;
                    }
                    // Fields are stored with the high byte first: the bytes 1 and 44 give 1 * 256
                    // + 44 = 300. A field of width 0 stays 0.
                    anValues[f] = anValues[f] << 8 | static_cast<unsigned>(c);
                }
            }
            // A stream may leave out the type field, and its entries are then all of type 1.
            long long const nType = anWidths[0] == 0 ? 1 : static_cast<long long>(anValues[0]);
            long long const nField2 = static_cast<long long>(anValues[1]);
            long long const nField3 = static_cast<long long>(anValues[2]);
            // The type decides what the other fields mean: offset and generation for 1, object
            // stream and index for 2, next free number and generation for 0.
            switch (nType) {
            case 1:
                table.AddNewEntry(n, ClampToInt(nField3), nField2, -1, -1);
                List(pListed, n);
                break;
            case 2:
                if (nField2 < 0 || nField2 > CXRefTable::c_nMaxObjNumber) {
                    RUV_LOG_ERROR("Invalid object stream number {:d} of object {:d}.", nField2, n);
                    // Leaves the switch only. All three fields have been consumed by now, so the
                    // next entry is read from its proper place.
                    break;
                }
                table.AddNewEntry(n, 0, 0, static_cast<int>(nField2), ClampToInt(nField3));
                // An object named as its own object stream is not recorded.
                if (nField2 != n)
                    List(pListed, n);
                break;
            case 0:
                table.AddFreeEntry(n, ClampToInt(nField3), ClampToInt(nField2));
                List(pListed, n);
                break;
            default:
                RUV_LOG_ERROR("Invalid object type {:d}", nType);
                break;
            }
            // Set for entries that were rejected too: it says that a whole entry could be read,
            // not that one was stored.
            bCompleted = true;
            if (table.IsFull()) {
                RUV_LOG_ERROR("Cross-reference stream describes more objects than a table holds.");
                return true;
            }
        }
    }
    return true;
}

} // namespace PDF
