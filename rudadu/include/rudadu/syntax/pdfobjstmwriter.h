// Writing object streams (Type ObjStm). While a file is written compressed, the objects
// of one category are serialized one after the other into memory; when that data reaches
// c_nFlushSize bytes, or at the end of the revision, the writer puts the index of object
// numbers and offsets in front, compresses everything with Flate and stores the stream
// object into the file. Each object stored here is recorded in the file's table as
// compressed in this stream at its index, and reads of it are served from the pending
// data until the stream is written (from then on the file reads it through
// CObjectStream, pdfobjectstream.h).
//
// The file (pdffile.h) keeps one writer per category 0 to 8 and decides which objects
// may go in (CFile::DoStoreObject): never streams, objects of another generation than 0,
// the encryption dictionary or a value holding a signature placeholder.
#pragma once

#include <rudadu/syntax/pdfobject.h>

#include <duzuru/core/ruvarray.h>

namespace RUV {
class CBufferedOutputStream;
class CMemoryStream;
} // namespace RUV

namespace PDF {

class CFile;
class CGenerator;

class CObjectStreamWriter {
public:
    // Pending data of this many bytes closes the stream.
    static constexpr long long c_nFlushSize = 15001;

    // Over the new indirect object that becomes the stream (held, and locked until it is
    // written, so that nothing stores it half filled).
    explicit CObjectStreamWriter(CObjectPtr const& pStream);
    virtual ~CObjectStreamWriter();
    CObjectStreamWriter(CObjectStreamWriter const&) = delete;
    CObjectStreamWriter& operator=(CObjectStreamWriter const&) = delete;

    // Serializes the object into the pending data and records it in the file's table as
    // compressed here. An object already in this stream moves to the last index (the
    // entries after its old place move down). The stream is written and unloaded when
    // the pending data reaches c_nFlushSize. False when the object could not be written.
    bool StoreObject(CObjectPtr const& pObject);
    // Writes the stream object: Type ObjStm, N, First, the index and the pending data,
    // Flate-compressed. True on success or when nothing is pending.
    bool Flush(bool bUnload);
    // The object at that index, parsed from the pending data into pObject; empty when
    // the index does not hold it.
    CObjectPtr LoadObject(CObjectPtr const& pObject, int nIndex);
    // Drops the pending data and the index.
    void Unload() noexcept;

    // Objects are waiting to be written.
    bool HasPendingData() const noexcept;
    // The stream was written (nothing more can be added).
    bool IsWritten() const noexcept { return m_bWritten; }
    long long GetPendingLength() const noexcept;
    int GetObjNumber() const noexcept { return m_nObjNumber; }
    CObjectPtr const& GetStreamObject() const noexcept { return m_pStream; }
    CFile* GetFile() const noexcept { return m_pFile; }
    // Entries of the index, and the index given to the most recently added object (-1
    // before any).
    int GetCount() const noexcept { return m_index.size(); }
    int GetOutputIndex() const noexcept { return m_nOutputIndex; }
    int GetEntryObjNumber(int i) const noexcept { return i >= 0 && i < m_index.size() ? m_index[i].nObjNumber : 0; }
    long long GetEntryOffset(int i) const noexcept { return i >= 0 && i < m_index.size() ? m_index[i].nOffset : -1; }

private:
    struct SEntry {
        int nObjNumber;
        long long nOffset;
    };

    bool BeginPending();
    void ReleaseLock() noexcept;

    CObjectPtr m_pStream;
    CFile* m_pFile = nullptr;
    int m_nObjNumber = 0;
    int m_nOutputIndex = -1;
    bool m_bLocked = false;
    bool m_bWritten = false;
    RUV::CBasicArray<SEntry> m_index;
    RUV::CObjectPtr<RUV::CMemoryStream> m_pPending;
    RUV::CObjectPtr<RUV::CBufferedOutputStream> m_pBuffered;
    CGenerator* m_pGenerator = nullptr;
};

} // namespace PDF
