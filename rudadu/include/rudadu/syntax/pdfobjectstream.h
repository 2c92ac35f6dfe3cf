// Object streams (Type ObjStm): streams that hold many non-stream objects, compressed
// together. Reading parses the stream's index of object numbers and offsets once and
// hands single objects to a parser over the decoded data.
//
// The file (pdffile.h) owns every object stream it has met, sorted by object number, and
// keeps a cache of the ten most recently used ones loaded; the others hold no data.
//
// The decoded data of one stream is bounded (c_nMaxDecodedLength), and the index never
// has more entries than the data can hold, whatever N says.
#pragma once

#include <rudadu/syntax/pdfobject.h>

#include <duzuru/core/ruvarray.h>

namespace RUV {
class CMemoryStream;
}

namespace PDF {

class CFile;
class CParser;

class CObjectStream : public CObjectPtr {
public:
    // Decoded data beyond this many bytes is not kept (the stream fails to load).
    static constexpr long long c_nMaxDecodedLength = 256LL << 20;

    // Records the stream object, its number and its file; nothing is read yet.
    explicit CObjectStream(CObjectPtr const& pStream);
    virtual ~CObjectStream();
    CObjectStream(CObjectStream const&) = delete;
    CObjectStream& operator=(CObjectStream const&) = delete;

    // Reads the index (once); true when usable.
    bool Load();
    // Parses the object at that index of the stream into pObject and returns it, or an
    // empty pointer.
    CObjectPtr LoadObject(CObjectPtr const& pObject, int nIndex);
    // Drops the decoded data and the index, and lets the stream object unload.
    void Unload();

    bool IsLoaded() const noexcept { return m_pInput.IsValid(); }

    int GetObjNumber() const noexcept { return m_nObjNumber; }
    CFile* GetFile() const noexcept { return m_pFile; }
    long long GetFirst() const noexcept { return m_nFirst; }

    // Walk of the index: for (int i = GetBegin(); i != GetEnd(); i = GetNext(i)).
    int GetBegin() const noexcept { return 0; }
    int GetEnd() const noexcept { return m_index.size(); }
    int GetNext(int i) const noexcept { return i + 1; }
    // The object number and offset of an index entry (0 and -1 out of range).
    int GetEntryObjNumber(int i) const noexcept { return i >= 0 && i < m_index.size() ? m_index[i].nObjNumber : 0; }
    long long GetEntryOffset(int i) const noexcept { return i >= 0 && i < m_index.size() ? m_index[i].nOffset : -1; }
    // The file's indirect object whose number the index holds at that position.
    CObjectPtr GetValue(int nIndex);

    // Whether the index of object stream nStream, of nCount entries, holds at nIndex
    // (where object nEntry is listed) the object pObject asks for; logged when not.
    static bool IsEntryFor(int nStream, int nIndex, int nCount, int nEntry, CObjectPtr const& pObject);
    // Whether the file ended inside the stream's data (it holds less than Length says).
    static bool IsCutShort(CObject* pStream);

private:
    struct SEntry {
        int nObjNumber;
        long long nOffset;
    };

    // The position in the decoded data where the object after index nIndex begins, or -1
    // when no later entry says.
    long long GetNextOffset(int nIndex) const;

    int m_nObjNumber = 0;
    // The data was cut short: only objects wholly decoded are read.
    bool m_bCut = false;
    RUV::CBasicArray<SEntry> m_index;
    long long m_nFirst = -1;
    RUV::CObjectPtr<RUV::CMemoryStream> m_pInput;
    CParser* m_pParser = nullptr;
    CFile* m_pFile = nullptr;
};

} // namespace PDF
