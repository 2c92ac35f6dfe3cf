// The frame of a revision: header, revision separator, the objects changed in an update,
// the cross-reference section (classic table or stream) and the trailer.
#include <rudadu/syntax/pdfserializer.h>

#include <rudadu/syntax/pdffile.h>
#include <rudadu/syntax/pdfindirectobject.h>
#include <rudadu/syntax/pdfobject.h>
#include <rudadu/syntax/pdfsecurityhandler.h>
#include <rudadu/syntax/pdfxref.h>

#include <duzuru/core/ruvbufferedstream.h>
#include <duzuru/filters/ruvfilterprediction.h>
#include <duzuru/core/ruvlog.h>

#include <algorithm>

namespace PDF {

namespace {

// The largest offset ten digits can hold.
constexpr int64_t kMaxClassicOffset = 9999999999LL;
// Generations above this have no place in either form of the section.
constexpr int kMaxGeneration = 65535;

// What one object number is in the section being written.
struct CEntryState {
    enum TKind { eFree, eInUse, eCompressed };
    TKind kind = eFree;
    // In use: the offset; compressed: the object stream's number.
    int64_t nFirst = 0;
    // In use: the generation; compressed: the index in the object stream.
    int nSecond = 0;
    // In use: the offset; compressed: the object stream's offset (-1 when unknown). An
    // update lists the entries whose position lies in the new revision.
    int64_t nPosition = -1;
};

// The state of n. The table's record is the truth for what the object is in the files
// already written; the indirect object knows where it was written last. An object that
// was never loaded has no indirect object but keeps its record, and an object changed
// but not yet written keeps the place of its earlier version: neither is free.
CEntryState Classify(CXRefTable& table, int n)
{
    CEntryState state;
    CXRefTable::CEntry const& entry = table.GetEntry(n);
    CIndirectObject* pObject = entry.m_pObject;
    if (entry.m_type == CXRefTable::eCompressed) {
        state.kind = CEntryState::eCompressed;
        state.nFirst = static_cast<int>(entry.m_nOffset & 0xFFFFFFFF);
        state.nSecond = entry.m_nGeneration;
        int const nObjStm = static_cast<int>(state.nFirst);
        if (nObjStm > 0 && nObjStm != n) {
            CXRefTable::CEntry const& stream = table.GetEntry(nObjStm);
            if (stream.m_type == CXRefTable::eInUse) {
                state.nPosition = stream.m_nOffset;
                if (RUV::IsObjectAddress(stream.m_pObject) && stream.m_pObject->Tell() > 0)
                    state.nPosition = stream.m_pObject->Tell();
            }
        }
        return state;
    }
    int64_t nOffset = -1;
    int nGeneration = entry.m_nGeneration;
    // Position 0 is where the header lies: an object there has no known place of its own.
    if (RUV::IsObjectAddress(pObject) && pObject->Tell() > 0) {
        nOffset = pObject->Tell();
        nGeneration = pObject->GetGenNumber();
    } else if (entry.m_type == CXRefTable::eInUse && entry.m_nOffset >= 0) {
        nOffset = entry.m_nOffset;
    }
    if (nOffset < 0)
        return state;
    state.kind = CEntryState::eInUse;
    state.nFirst = nOffset;
    state.nSecond = std::clamp(nGeneration, 0, kMaxGeneration);
    state.nPosition = nOffset;
    return state;
}

// Walks the object numbers a section considers, up to the count the section declares:
// every number in full mode; in an update only the numbers that have a record (numbers the
// files never had stay unlisted, as in the revisions before). Neither the empty records of
// a block that a higher number needed nor the placeholders of missing objects count as
// records: nobody changed them.
class CNumberWalk {
public:
    CNumberWalk(CXRefTable& table, bool bIncremental)
        : m_table(table), m_bIncremental(bIncremental), m_nCount(table.GetListedCount())
    {
    }
    int First() const { return Next(0); }
    int Next(int n) const
    {
        int m = n + 1;
        if (!m_bIncremental)
            return std::min(m, m_nCount);
        for (; m < m_nCount; ++m) {
            m = std::max(m, m_table.GetNextEntryNumber(m));
            if (m >= m_nCount || CXRefTable::IsListed(m_table.GetEntry(m)))
                break;
        }
        return std::min(m, m_nCount);
    }
    int End() const { return m_nCount; }

private:
    CXRefTable& m_table;
    bool m_bIncremental;
    int m_nCount;
};

// The next free number above n, for the links of the free list. Asked with ascending n,
// so the search never goes back and a whole section costs one pass.
class CFreeList {
public:
    CFreeList(CXRefTable& table, CNumberWalk const& walk) : m_table(table), m_walk(walk) {}
    int NextAfter(int n)
    {
        if (m_nFound > n)
            return m_nFound < m_walk.End() ? m_nFound : 0;
        int m = std::max(m_nScanned, n);
        for (m = m_walk.Next(m); m < m_walk.End(); m = m_walk.Next(m)) {
            if (Classify(m_table, m).kind == CEntryState::eFree) {
                m_nScanned = m;
                m_nFound = m;
                return m;
            }
        }
        m_nScanned = m_walk.End();
        m_nFound = m_walk.End();
        return 0;
    }

private:
    CXRefTable& m_table;
    CNumberWalk const& m_walk;
    int m_nScanned = 0;
    int m_nFound = 0;
};

// Unlocks an object once, at the end of the scope or earlier.
class CUnlockAtEnd {
public:
    explicit CUnlockAtEnd(CObjectPtr const& object) : m_object(object) { m_object->Lock(); }
    ~CUnlockAtEnd() { Release(); }
    CUnlockAtEnd(CUnlockAtEnd const&) = delete;
    CUnlockAtEnd& operator=(CUnlockAtEnd const&) = delete;
    void Release()
    {
        if (m_bLocked)
            m_object->Unlock();
        m_bLocked = false;
    }

private:
    CObjectPtr m_object;
    bool m_bLocked = true;
};

} // namespace

void CGenerator::GenerateHeader()
{
    RUV::CMajorMinorVersion version(1, 4);
    if (m_pFile) {
        // Encryption that a lower version does not know raises the file's version first.
        if (CSecurityHandler* pHandler = m_pFile->GetHandler()) {
            RUV::CMajorMinorVersion needed = pHandler->GetMinimalVersion();
            if (!needed.IsEmpty() && needed > m_pFile->GetVersion())
                m_pFile->SetVersion(needed);
        }
        if (!m_pFile->GetVersion().IsEmpty())
            version = m_pFile->GetVersion();
    }
    char line[64];
    snprintf(line, sizeof line, "%%PDF-%d.%d\n%%\342\343\317\323\n", static_cast<int>(version.GetMajor()),
             static_cast<int>(version.GetMinor()));
    WriteRaw(line);
}

void CGenerator::GenerateRevSep()
{
    SeekToEnd();
    WriteRaw("\n");
}

bool CGenerator::StoreObjects(CXRefTable& table, int64_t nRevisionStart)
{
    if (nRevisionStart == 0)
        return true;
    for (int n = table.GetNextEntryNumber(1); n < table.GetCount(); n = table.GetNextEntryNumber(n + 1)) {
        CIndirectObject* pObject = table.GetEntry(n).m_pObject;
        if (!RUV::IsObjectAddress(pObject) || pObject->Tell() >= 0 || pObject->IsLocked() || pObject->IsPlaceholder())
            continue;
        // Held here: storing may drop the table's interest in the object.
        CObjectPtr object(pObject);
        if (!object->Store(true))
            return false;
    }
    return true;
}

bool CGenerator::GenerateXref(int64_t nOffset, CXRefTable& table, int64_t nRevisionStart)
{
    RUV::CBufferedOutputStream* pOut = m_pOutput.get();
    if (!RUV::IsValidObject(pOut))
        return false;
    bool const bIncremental = nRevisionStart != 0;
    CNumberWalk walk(table, bIncremental);
    CFreeList freeList(table, walk);
    int const nCount = std::max(walk.End(), 1);

    NoteEnd();
    pOut->Seek(nOffset + GetStartOffset());
    WriteRaw("xref\n");
    char line[64];
    char offset[16];
    bool bOk = true;
    auto writeInUse = [&](CEntryState const& state) {
        if (state.nFirst > kMaxClassicOffset) {
            bOk = false;
            return;
        }
        snprintf(line, sizeof line, "%10s %05d n\r\n", i64toa(state.nFirst, offset, 11, true), state.nSecond);
        WriteRaw(line);
    };
    auto writeFree = [&](int nNext, int nGeneration) {
        snprintf(line, sizeof line, "%s %05d f\r\n", i64toa(nNext, offset, 11, true), nGeneration);
        WriteRaw(line);
    };

    int const nFirstFree = freeList.NextAfter(0);
    if (!bIncremental) {
        snprintf(line, sizeof line, "0 %d\n", nCount);
        WriteRaw(line);
        writeFree(nFirstFree, kMaxGeneration);
        for (int n = 1; n < walk.End() && bOk; ++n) {
            CEntryState state = Classify(table, n);
            if (state.kind == CEntryState::eInUse) {
                writeInUse(state);
            } else if (state.kind == CEntryState::eFree) {
                writeFree(freeList.NextAfter(n), 0);
            } else {
                RUV_LOG_ERROR("Object {:d} lies in an object stream, which a cross-reference table cannot express.", n);
                bOk = false;
            }
        }
    } else {
        if (nFirstFree != 0) {
            WriteRaw("0 1\n");
            writeFree(nFirstFree, kMaxGeneration);
        }
        bool bOpen = false;
        for (int n = walk.First(); n < walk.End() && bOk; n = walk.Next(n)) {
            CEntryState state = Classify(table, n);
            if (state.kind == CEntryState::eFree) {
                bOpen = false;
                snprintf(line, sizeof line, "%d 1\n", n);
                WriteRaw(line);
                writeFree(freeList.NextAfter(n), 0);
                continue;
            }
            if (state.nPosition < nRevisionStart) {
                // Unchanged: the earlier revisions list it.
                bOpen = false;
                continue;
            }
            if (state.kind == CEntryState::eCompressed) {
                RUV_LOG_ERROR("Object {:d} lies in an object stream, which a cross-reference table cannot express.", n);
                bOk = false;
                break;
            }
            if (!bOpen) {
                // The run of consecutive numbers written in this revision.
                int k = 1;
                while (n + k < walk.End()) {
                    CEntryState next = Classify(table, n + k);
                    if (next.kind != CEntryState::eInUse || next.nPosition < nRevisionStart)
                        break;
                    ++k;
                }
                snprintf(line, sizeof line, "%d %d\n", n, k);
                WriteRaw(line);
                bOpen = true;
            }
            writeInUse(state);
        }
    }
    if (!bOk)
        RUV_LOG_ERROR("The cross-reference table could not be written.");
    return bOk;
}

namespace {

// The bytes a column needs for its largest value: the fewest that hold it, at least one.
int WidthFor(uint64_t nMax)
{
    int nWidth = 1;
    while (nWidth < 8 && (nMax >> (8 * nWidth)) != 0)
        ++nWidth;
    return nWidth;
}

// The largest value a column of nWidth bytes holds.
uint64_t ColumnMax(int nWidth)
{
    return nWidth >= 8 ? ~uint64_t(0) : (uint64_t(1) << (8 * nWidth)) - 1;
}

void WriteField(RUV::CBufferedOutputStream* pOut, uint64_t nValue, int nWidth)
{
    for (int i = nWidth - 1; i >= 0; --i)
        pOut->WriteChar(static_cast<int>((nValue >> (8 * i)) & 0xFF));
}

} // namespace

int64_t CGenerator::GenerateXrefStm(int64_t nOffset, CXRefTable& table, int64_t nRevisionStart,
                                    CObjectPtr const& trailer)
{
    if (!m_pFile || !RUV::IsValidObject(m_pOutput.get()))
        return -1;
    CObjectPtr stream = m_pFile->CreateObject(0, 0, eObjStmCategoryNone);
    if (!RUV::IsObjectAddress(stream.get()))
        return -1;
    // Locked while it is built, so that nothing writes it half done.
    CUnlockAtEnd lock(stream);
    // The section is never encrypted, whoever calls.
    RUV::CValueGuard<bool> clear(m_bSuppressEncryption, true);
    bool const bIncremental = nRevisionStart != 0;

    // The trailer may come as the file's special trailer object: its dictionary is meant.
    CObjectPtr dictionary = trailer->IsReference() ? trailer->GetValueObject() : trailer;
    if (!dictionary->IsDictionary())
        dictionary = new CDictionaryObject();
    stream->SetValueObject(dictionary);
    stream->AddEntry("Type", CObjectPtr(new CNameObject("XRef")));

    // The stream lies at the end of the file, so its offset is the largest one, and its
    // own entry is in use there.
    stream->Seek(nOffset);

    CNumberWalk walk(table, bIncremental);
    int const nCount = walk.End();
    stream->AddEntry("Size", CObjectPtr(new CIntegerObject(nCount)));
    // Which numbers are written, and the widest value of each column.
    auto isWritten = [&](CEntryState const& state) {
        if (!bIncremental || state.kind == CEntryState::eFree)
            return true;
        // An object stream whose place is unknown: the entry stays as it was.
        if (state.nPosition < 0)
            return false;
        return state.nPosition >= nRevisionStart;
    };
    uint64_t nMax2 = static_cast<uint64_t>(std::max<int64_t>(nOffset, 0));
    // The third column holds generations and indexes in object streams; the head of the
    // free list does not widen it (its 65535 is cut to what the column holds).
    uint64_t nMax3 = 0;
    bool bAnyFree = false;
    for (int n = 1; n < walk.End(); n = walk.Next(n)) {
        CEntryState state = Classify(table, n);
        if (!isWritten(state))
            continue;
        if (state.kind == CEntryState::eFree) {
            bAnyFree = true;
            // Next-free numbers are object numbers below the count.
            nMax2 = std::max<uint64_t>(nMax2, static_cast<uint64_t>(nCount));
        } else {
            nMax2 = std::max<uint64_t>(nMax2, static_cast<uint64_t>(std::max<int64_t>(state.nFirst, 0)));
            nMax3 = std::max<uint64_t>(nMax3, static_cast<uint64_t>(std::max(state.nSecond, 0)));
        }
    }
    int const w2 = WidthFor(nMax2);
    int const w3 = WidthFor(nMax3);

    CObjectPtr widths(new CArrayObject());
    widths->Add(CObjectPtr(new CIntegerObject(1)));
    widths->Add(CObjectPtr(new CIntegerObject(w2)));
    widths->Add(CObjectPtr(new CIntegerObject(w3)));
    stream->AddEntry("W", widths);

    CObjectPtr index(new CArrayObject());
    {
        CByteStreamPtr pEncoder = stream->GetEncodeFilter("FlateDecode", CObjectPtr());
        if (!pEncoder.IsValid())
            return -1;
        // Each entry is one row, written as its difference from the row above (the PNG
        // Up predictor): neighbouring entries differ in a byte or two, so the rows are
        // nearly all zeros and compress to a small fraction of their plain form.
        RUV::CPredictionParameters prediction;
        prediction.m_nPredictor = 12;
        prediction.m_nColumns = 1 + w2 + w3;
        CByteStreamPtr pPredictor(new RUV::CPredictionEncodeFilter(pEncoder.get(), &prediction));
        if (!pPredictor.IsValid())
            return -1;
        CObjectPtr parameters(new CDictionaryObject());
        parameters->AddEntry("Predictor", CObjectPtr(new CIntegerObject(prediction.m_nPredictor)));
        parameters->AddEntry("Columns", CObjectPtr(new CIntegerObject(prediction.m_nColumns)));
        stream->AddEntry("DecodeParms", parameters);
        RUV::CObjectPtr<RUV::CBufferedOutputStream> pData(new RUV::CBufferedOutputStream(pPredictor.get(), true));
        // The encode filter marked the object changed; its place is still the end.
        stream->Seek(nOffset);
        CFreeList freeList(table, walk);
        auto writeEntry = [&](int nType, uint64_t nFirst, uint64_t nSecond) {
            pData->WriteChar(nType);
            WriteField(pData.get(), nFirst, w2);
            WriteField(pData.get(), nSecond, w3);
        };
        auto writeState = [&](int n, CEntryState const& state) {
            if (state.kind == CEntryState::eFree)
                writeEntry(0, static_cast<uint64_t>(freeList.NextAfter(n)), 0);
            else if (state.kind == CEntryState::eInUse)
                writeEntry(1, static_cast<uint64_t>(state.nFirst), static_cast<uint64_t>(state.nSecond));
            else
                writeEntry(2, static_cast<uint64_t>(state.nFirst), static_cast<uint64_t>(std::max(state.nSecond, 0)));
        };
        int const nFirstFree = freeList.NextAfter(0);
        uint64_t const nHeadGeneration = std::min<uint64_t>(kMaxGeneration, ColumnMax(w3));
        if (!bIncremental) {
            writeEntry(0, static_cast<uint64_t>(nFirstFree), nHeadGeneration);
            for (int n = 1; n < nCount; ++n)
                writeState(n, Classify(table, n));
            index->Add(CObjectPtr(new CIntegerObject(0)));
            index->Add(CObjectPtr(new CIntegerObject(std::max(nCount, 1))));
        } else {
            int nRunStart = -1;
            int nRunEnd = -1;
            auto closeRun = [&]() {
                if (nRunStart >= 0) {
                    index->Add(CObjectPtr(new CIntegerObject(nRunStart)));
                    index->Add(CObjectPtr(new CIntegerObject(nRunEnd - nRunStart)));
                }
                nRunStart = -1;
            };
            if (bAnyFree) {
                writeEntry(0, static_cast<uint64_t>(nFirstFree), nHeadGeneration);
                nRunStart = 0;
                nRunEnd = 1;
            }
            for (int n = walk.First(); n < walk.End(); n = walk.Next(n)) {
                CEntryState state = Classify(table, n);
                if (!isWritten(state)) {
                    closeRun();
                    continue;
                }
                // A number skipped by the walk (no record) ends the run as well.
                if (nRunStart >= 0 && nRunEnd != n)
                    closeRun();
                writeState(n, state);
                if (nRunStart < 0)
                    nRunStart = n;
                nRunEnd = n + 1;
            }
            closeRun();
        }
        // Releasing the buffered stream and the encoder completes the data.
    }
    stream->AddEntry("Index", index);
    lock.Release();

    CObjectPtr data = stream->GetStreamObject();
    RUV::CObjectPtr<TByteStream> pStored(data->GetStream());
    int64_t nLength = pStored.IsValid() ? pStored->GetLength() : -1;
    pStored = nullptr;
    if (!m_pFile->StoreObject(stream, false))
        return -1;
    // Its entry names the offset it was meant for; anything else would be a broken file.
    if (stream->Tell() != nOffset) {
        RUV_LOG_ERROR("The cross-reference stream was written at {:d} instead of {:d}.", stream->Tell(), nOffset);
        return -1;
    }
    stream->Unload();
    return nLength;
}

void CGenerator::GenerateTrailer(CObjectPtr const& trailer, int64_t nStartXRef)
{
    // The trailer's strings (the identifiers) are never encrypted.
    RUV::CValueGuard<bool> clear(m_bSuppressEncryption, true);
    if (RUV::IsObjectAddress(trailer.get())) {
        WriteRaw("trailer\n");
        GenerateDictionary<true>(trailer);
        WriteRaw("\n");
    }
    if (nStartXRef != 0) {
        char line[48];
        snprintf(line, sizeof line, "startxref\n%ld\n", static_cast<long>(nStartXRef));
        WriteRaw(line);
    }
    WriteRaw("%%EOF\n");
}

} // namespace PDF
