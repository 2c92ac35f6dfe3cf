// The cross-reference table of a PDF file and the reader of cross-reference streams.
//
// For every object number the table says whether the object is free, stored at a byte
// offset, or stored inside an object stream, and it owns the indirect object made for
// that number (one reference each). Entries live in blocks of 256 that are allocated only
// when an entry in them is written; the block directory is two-level, so a few entries
// with huge object numbers cost a few blocks, never a directory as large as the numbers.
// Reading an entry that does not exist never allocates.
#pragma once

#include <rudadu/syntax/pdfobject.h>

#include <cstdint>
#include <vector>

namespace PDF {

class CFile;
class CIndirectObject;

class CXRefTable {
public:
    enum TEntryType : unsigned char {
        eFree = 0,
        eInUse = 1,
        eCompressed = 2,
    };

    // One record per object number. In use: the byte offset and the generation.
    // Compressed: the object stream's number and the index in it. Free: the next free
    // object number and the generation.
    // (The 8-byte members first: an entry takes 24 bytes.)
    struct CEntry {
        long long m_nOffset;
        CIndirectObject* m_pObject;
        int m_nGeneration;
        unsigned char m_type;
    };

    // Object numbers the table can hold: 0 to c_nMaxObjNumber.
    static constexpr int c_nMaxObjNumber = 0x7FFFFFFE;

    explicit CXRefTable(CFile* pFile) noexcept;
    virtual ~CXRefTable();
    CXRefTable(CXRefTable const&) = delete;
    CXRefTable& operator=(CXRefTable const&) = delete;

    // Makes room for object numbers below n (directory slots only; no blocks). True.
    bool SetSize(int n);
    // The entry for n, made (free, all fields 0) when missing; raises the entry count to
    // n + 1. A number outside 0 to c_nMaxObjNumber gives the null entry.
    CEntry& CreateEntry(int n);
    // The entry for n without creating anything; the null entry (a free entry with all
    // fields 0, whose changes are lost) when there is none.
    CEntry& GetEntry(int n);
    // The indirect object of n, made when first asked for; empty for free and missing
    // entries. A generation that differs from the table's is reported (when every class
    // of report is wanted) and the object is given with the table's generation.
    CObjectPtr GetEntry(int n, int nGeneration);
    // In use at an offset (objStm negative) or compressed in object stream objStm at an
    // index. An entry naming its own number as its object stream is ignored.
    void AddNewEntry(int n, int nGeneration, long long nOffset, int nObjStm, int nIndex);
    // Free, with the next free object number; the entry of object 0 marks the table as
    // having the head of the free list.
    void AddFreeEntry(int n, int nGeneration, int nNext);
    // Releases the entry's object and makes it free (next 65535, generation 0).
    void DeleteEntry(int n);
    // Object stream number or index of a compressed entry; -1 for any other.
    int GetObjStreamNumber(int n);
    int GetObjIndex(int n);
    // Sets the index of a compressed entry whose object stream number is above 0.
    bool UpdateObjectIndex(int n, int nIndex);
    // Empties the table, first breaking reference cycles between its objects.
    void Clear() noexcept;
    // The file goes: objects that others still hold forget it and read as what they hold.
    void OrphanObjects() noexcept;

    // One more than the highest object number with an entry (the trailer's Size).
    int GetCount() const noexcept { return m_nCount; }
    // The entry count a written section declares: GetCount() less the entries at the top
    // that hold nothing (empty records, and placeholders that references to missing objects
    // left in use without a value).
    int GetListedCount() const noexcept;
    // Whether a section lists the entry at all (see GetListedCount).
    static bool IsListed(CEntry const& entry) noexcept;
    bool IsEmpty() const noexcept { return m_nCount == 0; }
    bool HasFreeListHead() const noexcept { return m_bFreeListHead; }
    CFile* GetFile() const noexcept { return m_pFile; }
    // The first object number at or after n that has an entry record (free records
    // included), or GetCount() when there is none; skips absent blocks, so walking a
    // sparse table costs what the table holds, not its count.
    int GetNextEntryNumber(int n) const noexcept;
    // Blocks allocated (for tests and diagnostics).
    int GetBlockCount() const noexcept { return m_nBlocks; }
    // The table holds as many entry blocks as it ever will (about 16 million entries, far
    // beyond any real file); further entries are refused and logged.
    bool IsFull() const noexcept;

    static constexpr int c_nBlockBits = 8;
    static constexpr int c_nBlockSize = 1 << c_nBlockBits;
    static constexpr int c_nPageBits = 12;
    static constexpr int c_nPageSize = 1 << c_nPageBits;

private:
    CEntry* FindEntry(int n) const noexcept;
    CEntry& NullEntry() noexcept;
    void GrowPages(int nPages);
    // Drops an existing object's value (unless it is dirty or locked) and moves it.
    static void MoveObject(CIndirectObject* pObject, long long nPosition);

    int m_nCount = 0;
    // Pages of block pointers: page p covers blocks p * c_nPageSize onwards.
    CEntry*** m_pppPages = nullptr;
    int m_nPageCount = 0;
    int m_nBlocks = 0;
    CFile* m_pFile;
    bool m_bFreeListHead = false;
    bool m_bFullReported = false;
    CEntry m_nullEntry{};
};

// Reads a cross-reference stream ("W", "Index", "Size" and the data) into a table.
class CXRefStream {
public:
    explicit CXRefStream(CObjectPtr const& pStream) : m_pStream(pStream) {}

    // True when the stream was read (fully or in part), false when nothing was usable.
    // The entries come from the data alone: widths that encode nothing, counts beyond what
    // the data holds and object numbers beyond the table's range end the reading instead
    // of looping or allocating without bound.
    //
    // pListed (may be null) receives the runs of object numbers whose entries the stream
    // wrote, in the order read: a table cannot tell an entry the stream lists as free from
    // one it never mentions. A run of free entries costs one run, whatever its length.
    struct SRun {
        int nFirst;
        int nCount;
    };
    bool LoadXRefTable(CXRefTable& table, std::vector<SRun>* pListed = nullptr);

    // The decoded data of the stream. Until the stream-filter factory is wired in, the
    // decoding follows the dictionary's Filter (none or FlateDecode) and DecodeParms
    // (the PNG and TIFF predictors) directly.
    static CByteStreamPtr GetDecodedData(CObjectPtr const& pStream, RUV::IErrorContext* pContext);

private:
    CObjectPtr m_pStream;
};

} // namespace PDF
