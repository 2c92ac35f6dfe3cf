// The stream interface of all input and output, and the memory streams.
//
// Streams report failure by their results (false, 0, -1) and throw only the shared
// out-of-memory error. Counts, positions, lengths and buffer sizes are in units of the
// stream's unit type; positions and lengths are signed 64-bit, -1 meaning unknown.
//
// Every public operation first tests its own address: through a pointer value below 4096
// it returns the neutral result without touching memory, so callers may call through a
// missing stream.
//
// A stream class derives from CObject and IBasicStream<T>. Both bring an IsValid()
// (the interface's one tests the address before converting to the virtual IObject
// base), so the class names the one to use: `using CObject::IsValid;`.
#pragma once

#include <duzuru/core/ruvbuffer.h>
#include <duzuru/core/ruvobject.h>

#include <concepts>
#include <cstdint>

namespace RUV {

template <class T>
class IBasicStream;

template <class T>
class IStreamBase : public virtual IObject {
public:
    using TUnit = T;
    // The buffer that ReadToEnd fills.
    using TBuffer = CBuffer<T, false, 8 / sizeof(T)>;

    // Skip count that moves to the end of the data.
    static constexpr uint64_t kSkipToEnd = UINT64_MAX;
    // The preferred buffer size of streams without a particular preference.
    static constexpr uint64_t kDefaultBufferSize = 8192;

    int64_t GetLength() const { return IsObjectAddress(this) ? OnGetLength() : 0; }
    bool IsSeekable() const { return IsObjectAddress(this) && OnIsSeekable(); }
    bool Reset() { return IsObjectAddress(this) && OnReset(); }
    bool Skip(uint64_t nCount) { return IsObjectAddress(this) && OnSkip(nCount); }
    int64_t Tell() const { return IsObjectAddress(this) ? OnTell() : 0; }
    bool Seek(int64_t nPosition) { return IsObjectAddress(this) && OnSeek(nPosition); }
    uint64_t GetPreferredBufferSize() const { return IsObjectAddress(this) ? OnGetPreferredBufferSize() : 1; }
    // Units read; 0 at the end of the data and on failure.
    uint64_t Read(T* pBuffer, uint64_t nCount) { return IsObjectAddress(this) ? OnRead(pBuffer, nCount) : 0; }
    // Units read; 0 at the end of the data, -1 on failure.
    int64_t Read2(T* pBuffer, uint64_t nCount) { return IsObjectAddress(this) ? OnRead2(pBuffer, nCount) : -1; }
    // Units written; 0 when nothing could be written.
    uint64_t Write(T const* pBuffer, uint64_t nCount)
    {
        return IsObjectAddress(this) ? OnWrite(pBuffer, nCount) : 0;
    }
    bool IsFile() const { return IsObjectAddress(this) && OnIsFile(); }
    // The file's path as 8-bit text, null when the stream is not on a named file.
    char const* GetFileName() const { return IsObjectAddress(this) ? OnGetFileName() : nullptr; }
    // A new, independent stream over the same data with its own position (count 0,
    // owned by whoever takes the first reference), or null.
    IBasicStream<T>* Duplicate() { return IsObjectAddress(this) ? OnDuplicate() : nullptr; }
    // Copies nCount units from pSource into this stream. With bPad, a source that ends
    // early is completed with zeros so that exactly nCount units are written.
    bool Copy(IBasicStream<T>* pSource, int64_t nCount, bool bPad)
    {
        return IsObjectAddress(this) && OnCopy(pSource, nCount, bPad);
    }
    // Three-way comparison of the rest of this stream with the rest of pOther.
    int Compare(IBasicStream<T>* pOther)
    {
        if (!IsObjectAddress(this))
            return IsObjectAddress(pOther) ? -1 : 0;
        return OnCompare(pOther);
    }
    // Hides IObject's form, which reads the object to reach the virtual base.
    bool IsValid() const { return IsObjectAddress(this) && OnIsValid(); }
    bool WriteAll(T const* pBuffer, uint64_t nCount) { return IsObjectAddress(this) && OnWriteAll(pBuffer, nCount); }
    // Units read, fewer only at the end of the data; 0 on failure.
    uint64_t ReadAll(T* pBuffer, uint64_t nCount) { return IsObjectAddress(this) ? OnReadAll(pBuffer, nCount) : 0; }
    // Units read, fewer only at the end of the data; -1 on failure.
    int64_t ReadAll2(T* pBuffer, uint64_t nCount) { return IsObjectAddress(this) ? OnReadAll2(pBuffer, nCount) : -1; }
    // Everything from the position to the end; true when all of it was read.
    bool ReadToEnd(TBuffer& buffer) { return IsObjectAddress(this) && OnReadToEnd(buffer); }

protected:
    IStreamBase() = default;
    IStreamBase(IStreamBase const&) = default;
    IStreamBase& operator=(IStreamBase const&) = default;
    virtual ~IStreamBase() = default;

    virtual int64_t OnGetLength() const = 0;
    virtual bool OnIsSeekable() const = 0;
    virtual bool OnReset() = 0;
    virtual bool OnSkip(uint64_t nCount) = 0;
    virtual int64_t OnTell() const = 0;
    virtual bool OnSeek(int64_t nPosition) = 0;
    virtual uint64_t OnGetPreferredBufferSize() const = 0;
    virtual uint64_t OnRead(T* pBuffer, uint64_t nCount) = 0;
    // Calls OnRead: for streams that cannot tell a failure from the end.
    virtual int64_t OnRead2(T* pBuffer, uint64_t nCount);
    virtual uint64_t OnWrite(T const* pBuffer, uint64_t nCount) = 0;
    virtual bool OnIsFile() const = 0;
    virtual char const* OnGetFileName() const = 0;
    virtual IBasicStream<T>* OnDuplicate();
    virtual bool OnCopy(IBasicStream<T>* pSource, int64_t nCount, bool bPad);
    virtual int OnCompare(IBasicStream<T>* pOther);
    virtual bool OnWriteAll(T const* pBuffer, uint64_t nCount);
    virtual uint64_t OnReadAll(T* pBuffer, uint64_t nCount);
    virtual int64_t OnReadAll2(T* pBuffer, uint64_t nCount);
    virtual bool OnReadToEnd(TBuffer& buffer);
};

// The type every stream class derives from and every caller names.
template <class T>
class IBasicStream : public IStreamBase<T> {
protected:
    IBasicStream() = default;
    IBasicStream(IBasicStream const&) = default;
    IBasicStream& operator=(IBasicStream const&) = default;
    ~IBasicStream() override = default;
};

extern template class IStreamBase<unsigned char>;
extern template class IStreamBase<unsigned short>;
extern template class IStreamBase<wchar_t>;

// Byte stream over a chain of equal-sized blocks: grows without moving what it holds,
// and hands out duplicates that share the data with positions of their own.
class CMemoryStream : public CObject, public IBasicStream<unsigned char> {
public:
    // The block store. Byte i lies in block i / block size at offset i mod block size;
    // every block below the length exists, blocks beyond it hold no data.
    class CStorage {
    public:
        CStorage() noexcept = default;
        CStorage(CStorage const&) = delete;
        CStorage& operator=(CStorage const&) = delete;
        ~CStorage();

        unsigned char* const* GetBlocks() const noexcept { return m_ppBlocks; }
        unsigned char* GetBlock(uint64_t nIndex) const noexcept
        {
            return nIndex < m_nBlockCount ? m_ppBlocks[nIndex] : nullptr;
        }
        uint64_t GetLength() const noexcept { return m_nLength; }
        uint64_t GetBlockSize() const noexcept { return m_nBlockSize; }
        uint64_t GetBlockCount() const noexcept { return m_nBlockCount; }

    private:
        friend class CMemoryStream;

        // Grows the table and allocates blocks until nCount exist; false when memory
        // ran out (the blocks obtained stay).
        bool EnsureBlocks(uint64_t nCount) noexcept;
        // Clears the bytes [nFrom, nTo), which must lie in existing blocks.
        void Clear(uint64_t nFrom, uint64_t nTo) noexcept;

        unsigned char** m_ppBlocks = nullptr;
        uint64_t m_nLength = 0;
        uint64_t m_nBlockSize = 0;
        uint64_t m_nBlockCount = 0;
        // Entries the table has room for. It grows geometrically so that a stream
        // written in small pieces does not copy its table once per block.
        uint64_t m_nTableSize = 0;
    };

    // An empty stream in blocks of 8192 bytes.
    CMemoryStream() : CMemoryStream(0UL, 0UL) {}
    // An empty stream with room for nCapacity bytes, allocated at once in whole blocks
    // of nBlockSize bytes (0 means 8192). Takes any integer types, so that (0, 8192)
    // does not compete with the (bytes, count) form.
    template <std::integral TCapacity, std::integral TBlockSize>
    CMemoryStream(TCapacity nCapacity, TBlockSize nBlockSize)
    {
        Init(static_cast<uint64_t>(nCapacity), static_cast<uint64_t>(nBlockSize));
    }
    // A copy of nCount bytes in one block of that size (so the stream grows in blocks of
    // that size); empty with blocks of 8192 bytes when nCount is 0.
    CMemoryStream(void const* pBytes, unsigned long nCount);
    // A stream over another stream's storage (for duplicates); the storage is not owned.
    explicit CMemoryStream(CStorage* pStorage);
    CMemoryStream(CMemoryStream const&) = delete;
    CMemoryStream& operator=(CMemoryStream const&) = delete;
    ~CMemoryStream() override;

    using CObject::IsValid;

    CStorage const* GetStorage() const noexcept { return m_pStorage; }

    // Offset of the first occurrence of the nCount-byte pattern in the data, searching
    // across block boundaries; -1 when the pattern is null or empty, longer than the
    // data, or absent. The position does not change.
    int64_t OnFind(void const* pPattern, uint64_t nCount) const;
    int64_t Find(void const* pPattern, uint64_t nCount) const { return OnFind(pPattern, nCount); }

protected:
    bool OnIsValid() const override;
    int64_t OnGetLength() const override;
    bool OnIsSeekable() const override;
    bool OnReset() override;
    bool OnSkip(uint64_t nCount) override;
    int64_t OnTell() const override;
    // A negative position counts back from the end; a position past the end extends
    // the stream (the new bytes read as zero).
    bool OnSeek(int64_t nPosition) override;
    uint64_t OnGetPreferredBufferSize() const override;
    uint64_t OnRead(unsigned char* pBuffer, uint64_t nCount) override;
    // Stops where memory runs out and returns the bytes stored up to there.
    uint64_t OnWrite(unsigned char const* pBuffer, uint64_t nCount) override;
    bool OnIsFile() const override;
    char const* OnGetFileName() const override;
    IBasicStream<unsigned char>* OnDuplicate() override;

private:
    friend class CDupMemoryStream;

    void Init(uint64_t nCapacity, uint64_t nBlockSize) noexcept;

    uint64_t m_nPosition = 0;
    CStorage m_ownStorage;
    CStorage* m_pStorage = &m_ownStorage;
};

// A duplicate of a memory stream: reads and writes the parent's storage with a position
// of its own, and keeps the parent alive.
class CDupMemoryStream : public CMemoryStream {
public:
    explicit CDupMemoryStream(CMemoryStream* pParent);
    ~CDupMemoryStream() override;

protected:
    // Duplicates the parent, so a duplicate never refers to another duplicate.
    IBasicStream<unsigned char>* OnDuplicate() override;

private:
    CObjectPtr<IBasicStream<unsigned char>> m_pParent;
};

// Byte stream over one contiguous buffer that the owner can read as a whole.
class CBufferStream : public CObject, public IBasicStream<unsigned char> {
public:
    using TBuffer = CBuffer<unsigned char, false, 8>;

    explicit CBufferStream(uint64_t nCapacity = 0);
    CBufferStream(void const* pBytes, uint64_t nCount);
    // Takes over the buffer's storage and length; the buffer is left empty.
    explicit CBufferStream(TBuffer&& buffer) noexcept;
    CBufferStream(CBufferStream const&) = delete;
    CBufferStream& operator=(CBufferStream const&) = delete;
    ~CBufferStream() override;

    using CObject::IsValid;

    // The whole data, independent of the position.
    TBuffer const& GetBuffer() const noexcept { return m_buffer; }

protected:
    bool OnIsValid() const override;
    int64_t OnGetLength() const override;
    bool OnIsSeekable() const override;
    bool OnReset() override;
    bool OnSkip(uint64_t nCount) override;
    int64_t OnTell() const override;
    // A negative position counts back from the end; a position past the end extends
    // the stream (the new bytes read as zero).
    bool OnSeek(int64_t nPosition) override;
    uint64_t OnGetPreferredBufferSize() const override;
    uint64_t OnRead(unsigned char* pBuffer, uint64_t nCount) override;
    uint64_t OnWrite(unsigned char const* pBuffer, uint64_t nCount) override;
    bool OnIsFile() const override;
    char const* OnGetFileName() const override;

private:
    int64_t m_nPosition = 0;
    TBuffer m_buffer;
};

} // namespace RUV
