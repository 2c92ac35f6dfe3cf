// Writing object streams: objects serialized into memory, then the index, Flate and the
// stream object.
#include <rudadu/syntax/pdfobjstmwriter.h>

#include <rudadu/syntax/pdffile.h>
#include <rudadu/syntax/pdfindirectobject.h>
#include <rudadu/syntax/pdfobjectstream.h>
#include <rudadu/syntax/pdfparser.h>
#include <rudadu/syntax/pdfserializer.h>
#include <rudadu/syntax/pdfxref.h>

#include <duzuru/core/ruvbufferedstream.h>
#include <duzuru/core/ruvlog.h>
#include <duzuru/core/ruvstream.h>

#include <cstdio>
#include <string>

namespace PDF {

// Takes a lock on the object stream's own object and keeps it until Flush or the destructor gives
// it back; m_bLocked records that there is one to return.
CObjectStreamWriter::CObjectStreamWriter(CObjectPtr const& pStream)
    : m_pStream(pStream), m_pFile(pStream->GetFile()), m_nObjNumber(pStream->GetObjNumber())
{
    if (RUV::IsObjectAddress(m_pStream.get())) {
        m_pStream->Lock();
        m_bLocked = true;
    }
}

CObjectStreamWriter::~CObjectStreamWriter()
{
    Unload();
    ReleaseLock();
}

// Flush and the destructor both come here; the flag makes the second call do nothing, so one Lock
// is matched by one Unlock.
void CObjectStreamWriter::ReleaseLock() noexcept
{
    if (m_bLocked)
        m_pStream->Unlock();
    m_bLocked = false;
}

bool CObjectStreamWriter::HasPendingData() const noexcept
{
    return m_pGenerator && GetPendingLength() > 0;
}

// Also serves as the offset of the next object: StoreObject asks for it before generating.
long long CObjectStreamWriter::GetPendingLength() const noexcept
{
    if (!m_pBuffered.get())
        return 0;
    return m_pBuffered->GetLength();
}

bool CObjectStreamWriter::BeginPending()
{
    if (m_pGenerator)
        return true;
    m_pPending = new RUV::CMemoryStream(0, 8192);
    m_pBuffered = new RUV::CBufferedOutputStream(m_pPending.get());
    m_pGenerator = new CGenerator(m_pBuffered.get(), true);
    return true;
}

// The generator goes first because it writes to m_pBuffered, which in turn was built over
// m_pPending. Afterwards HasPendingData is false and LoadObject finds nothing here.
void CObjectStreamWriter::Unload() noexcept
{
    delete m_pGenerator;
    m_pGenerator = nullptr;
    m_pBuffered = nullptr;
    m_pPending = nullptr;
    m_index.Clear();
    m_nOutputIndex = -1;
}

// True means there is nothing left to do for the object, which includes a clean one that was not
// written. After a successful Flush every call is refused.
bool CObjectStreamWriter::StoreObject(CObjectPtr const& pObject)
{
    if (m_bWritten || !m_pFile || !RUV::IsObjectAddress(pObject.get()) || pObject->GetType() != CObject::eIndirect ||
        pObject->GetFile() != m_pFile)
        return false;
    // Only changes are written, and a locked object is still being built.
    if (!pObject->IsDirty() || pObject->IsLocked())
        return !pObject->IsLocked();
    BeginPending();
    int const nObjNumber = pObject->GetObjNumber();
    CXRefTable& table = m_pFile->GetXRefTable();

    // Stored here before: its old place goes, and the entries behind it move down.
    if (table.GetObjStreamNumber(nObjNumber) == m_nObjNumber) {
        // With objects 5, 8 and 9 at 0, 1 and 2, storing 8 again deletes entry 1, moves 9 to index
        // 1 and appends 8 at 2. Offsets stay as they are, since the old bytes remain in the
        // pending data.
        int const nOld = table.GetObjIndex(nObjNumber);
        if (nOld >= 0 && nOld < m_index.size() && m_index[nOld].nObjNumber == nObjNumber) {
            m_index.Delete(nOld);
            for (int i = nOld; i < m_index.size(); ++i)
                table.UpdateObjectIndex(m_index[i].nObjNumber, i);
        }
    }

    long long const nOffset = GetPendingLength();
    m_index.push_back(SEntry{nObjNumber, nOffset});
    int const nIndex = m_index.size() - 1;
    if (!m_pGenerator->GenerateObject(pObject) || !m_pBuffered->Flush()) {
        // Whatever was written of it stays unreferenced in the pending data.
        m_index.Delete(nIndex);
        RUV_LOG_ERROR("Object {:d} could not be written into object stream {:d}.", nObjNumber, m_nObjNumber);
        return false;
    }
    // The table learns of the new place only after the bytes are written and flushed, so a failed
    // write never gets an entry.
    m_nOutputIndex = nIndex;
    table.AddNewEntry(nObjNumber, 0, 0, m_nObjNumber, nIndex);
    // Written: clean, and found through the table from now on.
    pObject->SetDirty(false);

    if (GetPendingLength() >= c_nFlushSize)
        return Flush(true);
    return true;
}

// Writes the stream once; with nothing pending, or already written, it succeeds without doing
// anything but the requested unload.
bool CObjectStreamWriter::Flush(bool bUnload)
{
    if (m_bWritten || !HasPendingData() || m_index.empty()) {
        if (bUnload)
            Unload();
        return true;
    }
    if (!m_pBuffered->Flush())
        return false;

    std::string index;
    char number[48];
    for (int i = 0; i < m_index.size(); ++i) {
        // Objects 12 at offset 0 and 15 at 40 give "12 0 15 40" and a line feed: 11 bytes, which
        // becomes First. The offsets count from there.
        std::snprintf(number, sizeof number, i == 0 ? "%d %lld" : " %d %lld", m_index[i].nObjNumber,
                      static_cast<long long>(m_index[i].nOffset));
        index += number;
    }
    index += "\n";

    m_pStream->AddEntry("Type", CObjectPtr(new CNameObject("ObjStm")));
    m_pStream->AddEntry("N", CObjectPtr(new CIntegerObject(m_index.size())));
    m_pStream->AddEntry("First", CObjectPtr(new CIntegerObject(static_cast<long long>(index.size()))));

    long long const nPending = m_pPending->GetLength();
    {
        // Index and objects pass through one encoder in this order, because First is a position in
        // the uncompressed data.
        CByteStreamPtr const pEncoder = m_pStream->GetEncodeFilter("FlateDecode", CObjectPtr());
        if (!pEncoder.IsValid())
            return false;
        if (!pEncoder->WriteAll(reinterpret_cast<unsigned char const*>(index.data()), index.size()))
            return false;
        if (!m_pPending->Reset() || !pEncoder->Copy(m_pPending.get(), nPending, false))
            return false;
        // Releasing the encoder completes the compressed data.
    }
    long long nStored = 0;
    {
        CByteStreamPtr const pData(m_pStream->GetStreamObject()->GetStream());
        nStored = pData.IsValid() ? pData->GetLength() : 0;
    }
    // For example 2000 pending bytes, 10 objects and 900 stored bytes add 2000 + 200 - 120 - 900 =
    // 1180.
    m_pFile->AddSavedBytes(nPending + 20LL * m_index.size() - 120 - nStored);

    ReleaseLock();
    if (!m_pStream->Store(false)) {
        RUV_LOG_ERROR("Object stream {:d} could not be written.", m_nObjNumber);
        return false;
    }
    m_bWritten = true;
    RUV_LOG_INFO("Flushed ObjStm {:d} (saved bytes: {:d})", m_nObjNumber, m_pFile->GetSavedBytes());
    if (bUnload)
        Unload();
    return true;
}

// Reads an object back from the pending data, which works until Unload has dropped it.
CObjectPtr CObjectStreamWriter::LoadObject(CObjectPtr const& pObject, int nIndex)
{
    int const nEntry = nIndex >= 0 && nIndex < m_index.size() ? m_index[nIndex].nObjNumber : 0;
    if (!CObjectStream::IsEntryFor(m_nObjNumber, nIndex, m_index.size(), nEntry, pObject))
        return CObjectPtr();
    SEntry const entry = m_index[nIndex];
    // Bytes still held by the buffer have to reach m_pPending first, because the duplicate reads
    // from there.
    if (!m_pGenerator || !m_pBuffered->Flush())
        return CObjectPtr();
    // A duplicate of its own position, so the writing position stays where it is.
    CByteStreamPtr const pDuplicate(m_pPending->Duplicate());
    if (!pDuplicate.IsValid())
        return CObjectPtr();
    RUV::CObjectPtr<RUV::CBufferedInputStream> const pInput(
        new RUV::CBufferedInputStream(pDuplicate.get(), false, 8192));
    CParser parser(m_pFile, pInput.get());
    CObjectPtr const pResult = parser.ParseCompressedObject(pObject, entry.nOffset);
    if (!RUV::IsObjectAddress(pResult.get()))
        RUV_LOG_INFO("Failed to parse compressed object {:d} at index {:d} in object stream {:d}.",
                     pObject->GetObjNumber(), nIndex, m_nObjNumber);
    return pResult;
}

} // namespace PDF
