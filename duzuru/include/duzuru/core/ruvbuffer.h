// Inline-first buffers: byte stores that keep small contents inside their owner and move
// to the heap in powers of two from 32 bytes, typed arrays on top of them, and the
// non-owning slice that functions take instead of pointer-and-length pairs.
#pragma once

#include <duzuru/core/ruvobject.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

namespace RUV {

namespace BufferDetail {

// Heap blocks of the buffers. Every failure (including sizes no heap can satisfy)
// throws the shared out-of-memory error; a failed reallocation leaves the block as it was.
void* HeapAllocate(uint64_t nSize);
void* HeapReallocate(void* pBlock, uint64_t nSize);
void HeapFree(void* pBlock) noexcept;
// Clears memory in a way the compiler may not drop, for stores about to disappear.
void ClearBytes(void* p, std::size_t nSize) noexcept;

// nCount * nElementSize, or the out-of-memory error when the product wraps.
inline uint64_t BytesFor(uint64_t nCount, uint64_t nElementSize)
{
    uint64_t nBytes;
    if (__builtin_mul_overflow(nCount, nElementSize, &nBytes))
        ThrowMemoryAllocateError();
    return nBytes;
}

} // namespace BufferDetail

// A non-owning view of nCount elements starting at pData; passed by value.
template <class T>
class CSlice {
public:
    using value_type = T;

    constexpr CSlice() noexcept = default;
    constexpr CSlice(T* pData, uint64_t nCount) noexcept : m_pData(pData), m_nCount(nCount) {}
    // A slice of mutable elements converts to one of constant elements.
    template <class U, class = std::enable_if_t<std::is_convertible_v<U (*)[], T (*)[]>>>
    constexpr CSlice(CSlice<U> other) noexcept : m_pData(other.data()), m_nCount(other.size())
    {
    }

    constexpr T* data() const noexcept { return m_pData; }
    constexpr uint64_t size() const noexcept { return m_nCount; }
    constexpr bool empty() const noexcept { return m_nCount == 0; }
    constexpr T& operator[](uint64_t i) const noexcept { return m_pData[i]; }
    constexpr T* begin() const noexcept { return m_pData; }
    constexpr T* end() const noexcept { return m_pData + m_nCount; }
    // The part from nOffset of at most nCount elements, clamped to this slice.
    constexpr CSlice subslice(uint64_t nOffset, uint64_t nCount = UINT64_MAX) const noexcept
    {
        if (nOffset > m_nCount)
            nOffset = m_nCount;
        if (nCount > m_nCount - nOffset)
            nCount = m_nCount - nOffset;
        return CSlice(m_pData + nOffset, nCount);
    }

private:
    T* m_pData = nullptr;
    uint64_t m_nCount = 0;
};

// Byte store with N bytes of inline room. The store does not know how many bytes are in
// use (its owner counts them), so copies copy the whole capacity. With bZeroFill, every
// byte from the size last asked for up to the capacity reads as zero.
template <bool bZeroFill, std::size_t N>
class CBufferStorage {
    // The room also holds the heap capacity while the data lives on the heap.
    static constexpr std::size_t kRoom = N < sizeof(uint64_t) ? sizeof(uint64_t) : N;

public:
    static constexpr uint64_t kInlineSize = N;

    CBufferStorage() noexcept : m_pData(m_room)
    {
        if constexpr (bZeroFill)
            std::memset(m_room, 0, kRoom);
        else
            SetHeapCapacity(N); // one store, and the room is never read uninitialised
    }

    explicit CBufferStorage(uint64_t nSize) : CBufferStorage()
    {
        if (nSize > N)
            Realloc(ComputeSize(nSize));
    }

    CBufferStorage(CBufferStorage const& other) : m_pData(m_room)
    {
        if (other.IsInline()) {
            std::memcpy(m_room, other.m_room, kRoom);
            return;
        }
        uint64_t const nSourceSize = other.HeapCapacity();
        uint64_t const nSize = ComputeSize(nSourceSize);
        auto* p = static_cast<unsigned char*>(BufferDetail::HeapAllocate(nSize));
        std::memcpy(p, other.m_pData, nSourceSize);
        if constexpr (bZeroFill)
            std::memset(p + nSourceSize, 0, nSize - nSourceSize);
        m_pData = p;
        SetHeapCapacity(nSize);
    }

    CBufferStorage(CBufferStorage&& other) noexcept : m_pData(m_room) { TakeOver(other); }

    CBufferStorage& operator=(CBufferStorage const& other)
    {
        if (this == &other)
            return *this;
        if (other.IsInline()) {
            if (!IsInline()) {
                BufferDetail::HeapFree(m_pData);
                m_pData = m_room;
            }
            std::memcpy(m_room, other.m_room, kRoom);
            return *this;
        }
        uint64_t const nSourceSize = other.HeapCapacity();
        uint64_t const nSize = ComputeSize(nSourceSize);
        if (IsInline() || HeapCapacity() != nSize) {
            void* p = BufferDetail::HeapAllocate(nSize);
            if (!IsInline())
                BufferDetail::HeapFree(m_pData);
            m_pData = static_cast<unsigned char*>(p);
            SetHeapCapacity(nSize);
        }
        std::memcpy(m_pData, other.m_pData, nSourceSize);
        if constexpr (bZeroFill)
            std::memset(m_pData + nSourceSize, 0, nSize - nSourceSize);
        return *this;
    }

    CBufferStorage& operator=(CBufferStorage&& other) noexcept
    {
        if (this != &other) {
            if (!IsInline()) {
                BufferDetail::HeapFree(m_pData);
                m_pData = m_room;
            }
            TakeOver(other);
        }
        return *this;
    }

    ~CBufferStorage()
    {
        if (!IsInline())
            BufferDetail::HeapFree(m_pData);
        if constexpr (bZeroFill)
            BufferDetail::ClearBytes(m_room, kRoom);
    }

    // The capacity in bytes.
    uint64_t size() const noexcept { return IsInline() ? N : HeapCapacity(); }
    unsigned char* data() noexcept { return m_pData; }
    unsigned char const* data() const noexcept { return m_pData; }
    bool IsInline() const noexcept { return m_pData == m_room; }

    // The capacity rule: up to N stays inline; beyond, the smallest power of two that is
    // at least 32 and at least nSize; the largest value when doubling would wrap (the
    // allocation then fails).
    static constexpr uint64_t ComputeSize(uint64_t nSize) noexcept
    {
        if (nSize <= N)
            return N;
        uint64_t nCapacity = 32;
        while (nCapacity < nSize) {
            if (nCapacity > UINT64_MAX / 2)
                return UINT64_MAX;
            nCapacity <<= 1;
        }
        return nCapacity;
    }

    // Moves the data to a capacity of exactly nNewSize bytes (inline for N or less).
    // On failure the store is unchanged.
    void Realloc(uint64_t nNewSize)
    {
        if (nNewSize <= N) {
            if (!IsInline()) {
                unsigned char* pBlock = m_pData;
                std::memcpy(m_room, pBlock, N);
                m_pData = m_room;
                BufferDetail::HeapFree(pBlock);
            }
            return;
        }
        unsigned char* p;
        uint64_t nOldSize;
        if (!IsInline()) {
            nOldSize = HeapCapacity();
            p = static_cast<unsigned char*>(BufferDetail::HeapReallocate(m_pData, nNewSize));
        } else {
            nOldSize = N;
            p = static_cast<unsigned char*>(BufferDetail::HeapAllocate(nNewSize));
            std::memcpy(p, m_room, N);
        }
        if constexpr (bZeroFill) {
            if (nNewSize > nOldSize)
                std::memset(p + nOldSize, 0, nNewSize - nOldSize);
        }
        m_pData = p;
        SetHeapCapacity(nNewSize);
    }

    // Sets the capacity to exactly nSize bytes (N or less: inline) when it grows, or
    // when it shrinks and bShrink is set.
    void SetSize(uint64_t nSize, bool bShrink)
    {
        uint64_t const nTarget = nSize <= N ? N : nSize;
        uint64_t const nCapacity = size();
        if (nTarget != nCapacity && (nTarget > nCapacity || bShrink))
            Realloc(nTarget);
        ClearFrom(nSize);
    }

    // Makes the capacity at least nSize by the capacity rule; with bShrink also reduces
    // it to the rule's value.
    void SetMinimalSize(uint64_t nSize, bool bShrink)
    {
        if (!bShrink && size() >= nSize) {
            ClearFrom(nSize);
            return;
        }
        uint64_t const nCapacity = ComputeSize(nSize);
        if (IsInline()) {
            if (nSize > N)
                Realloc(nCapacity);
        } else if (nCapacity != HeapCapacity() && (nCapacity > HeapCapacity() || bShrink)) {
            Realloc(nCapacity);
        }
        ClearFrom(nSize);
    }

private:
    uint64_t HeapCapacity() const noexcept
    {
        uint64_t n;
        std::memcpy(&n, m_room, sizeof n);
        return n;
    }
    void SetHeapCapacity(uint64_t n) noexcept { std::memcpy(m_room, &n, sizeof n); }

    void ClearFrom(uint64_t nSize) noexcept
    {
        if constexpr (bZeroFill) {
            uint64_t const nCapacity = size();
            if (nSize < nCapacity)
                std::memset(m_pData + nSize, 0, nCapacity - nSize);
        } else {
            (void)nSize;
        }
    }

    void TakeOver(CBufferStorage& other) noexcept
    {
        std::memcpy(m_room, other.m_room, kRoom);
        if (!other.IsInline()) {
            m_pData = other.m_pData;
            other.m_pData = other.m_room;
            // The source's room held the capacity word, not data.
            if constexpr (bZeroFill)
                std::memset(other.m_room, 0, kRoom);
        }
    }

    alignas(uint64_t) unsigned char m_room[kRoom];
    unsigned char* m_pData;
};

// Growable array of plain elements with N elements of inline room (by default as many
// as fit in 8 bytes). New elements are not initialised, except with bZeroFill.
template <class T, bool bZeroFill = false, std::size_t N = 8 / sizeof(T)>
class CBuffer {
    static_assert(std::is_trivially_copyable_v<T>, "CBuffer holds plain elements only");
    static_assert(alignof(T) <= alignof(uint64_t) || N == 0, "inline room is 8-byte aligned");
    static_assert(alignof(T) <= alignof(std::max_align_t), "heap blocks are max_align_t aligned");

public:
    using value_type = T;
    using TStorage = CBufferStorage<bZeroFill, N * sizeof(T)>;
    static constexpr uint64_t kInlineCount = N;

    CBuffer() noexcept = default;
    explicit CBuffer(CSlice<T const> slice)
        : m_storage(BufferDetail::BytesFor(slice.size(), sizeof(T))), m_nCount(slice.size())
    {
        if (m_nCount)
            std::memcpy(m_storage.data(), slice.data(), m_nCount * sizeof(T));
    }
    CBuffer(CBuffer const&) = default;
    CBuffer& operator=(CBuffer const&) = default;
    CBuffer(CBuffer&& other) noexcept : m_storage(std::move(other.m_storage)), m_nCount(other.m_nCount)
    {
        other.m_nCount = 0;
    }
    CBuffer& operator=(CBuffer&& other) noexcept
    {
        if (this != &other) {
            m_storage = std::move(other.m_storage);
            m_nCount = other.m_nCount;
            other.m_nCount = 0;
        }
        return *this;
    }
    ~CBuffer() = default;

    T* data() noexcept { return reinterpret_cast<T*>(m_storage.data()); }
    T const* data() const noexcept { return reinterpret_cast<T const*>(m_storage.data()); }
    uint64_t size() const noexcept { return m_nCount; }
    bool empty() const noexcept { return m_nCount == 0; }
    // Elements that fit without reallocation.
    uint64_t capacity() const noexcept { return m_storage.size() / sizeof(T); }

    // Indexes are not checked: an index at or beyond size() is the caller's error.
    T& operator[](uint64_t i) noexcept { return data()[i]; }
    T const& operator[](uint64_t i) const noexcept { return data()[i]; }
    T* begin() noexcept { return data(); }
    T* end() noexcept { return data() + m_nCount; }
    T const* begin() const noexcept { return data(); }
    T const* end() const noexcept { return data() + m_nCount; }
    T& back() noexcept { return data()[m_nCount - 1]; }
    T const& back() const noexcept { return data()[m_nCount - 1]; }

    CSlice<T const> GetSlice() const noexcept { return CSlice<T const>(data(), m_nCount); }
    CSlice<T> GetMutableSlice() noexcept { return CSlice<T>(data(), m_nCount); }
    operator CSlice<T const>() const noexcept { return GetSlice(); }

    // Only grows; a buffer refilled repeatedly keeps its block.
    void push_back(T const& element)
    {
        T const value = element; // the element may live in this buffer
        uint64_t const nNeeded = BufferDetail::BytesFor(m_nCount + 1, sizeof(T));
        if (m_storage.size() < nNeeded)
            m_storage.SetMinimalSize(nNeeded, false);
        data()[m_nCount] = value;
        ++m_nCount;
    }

    // Appends nCount elements; pElements may point into this buffer.
    void append(T const* pElements, uint64_t nCount)
    {
        if (nCount == 0)
            return;
        if (m_nCount + nCount < m_nCount)
            ThrowMemoryAllocateError();
        uint64_t const nNeeded = BufferDetail::BytesFor(m_nCount + nCount, sizeof(T));
        if (m_storage.size() < nNeeded) {
            T const* pOld = data();
            bool const bInside = pElements >= pOld && pElements < pOld + m_nCount;
            uint64_t const nOffset = bInside ? static_cast<uint64_t>(pElements - pOld) : 0;
            m_storage.SetMinimalSize(nNeeded, false);
            if (bInside)
                pElements = data() + nOffset;
        }
        std::memmove(data() + m_nCount, pElements, nCount * sizeof(T));
        m_nCount += nCount;
    }
    void append(CSlice<T const> slice) { append(slice.data(), slice.size()); }

    void pop_back() noexcept
    {
        if (m_nCount)
            --m_nCount;
    }

    // Sets the element count, growing the store by the capacity rule (and with bShrink
    // reducing it to the rule's value). Added elements are zero with bZeroFill and
    // otherwise uninitialised.
    void resize(uint64_t nCount, bool bShrink = false)
    {
        uint64_t const nOldCount = m_nCount;
        m_storage.SetMinimalSize(BufferDetail::BytesFor(nCount, sizeof(T)), bShrink);
        if constexpr (bZeroFill) {
            if (nCount > nOldCount)
                std::memset(static_cast<void*>(data() + nOldCount), 0, (nCount - nOldCount) * sizeof(T));
        }
        m_nCount = nCount;
    }
    // Makes room for nCount elements without changing the count.
    void reserve(uint64_t nCount) { m_storage.SetMinimalSize(BufferDetail::BytesFor(nCount, sizeof(T)), false); }
    // Drops all elements and keeps the store.
    void clear() noexcept { m_nCount = 0; }
    // Drops all elements and gives the heap block back.
    void Free()
    {
        m_nCount = 0;
        m_storage.SetMinimalSize(0, true);
    }

    TStorage& storage() noexcept { return m_storage; }
    TStorage const& storage() const noexcept { return m_storage; }

private:
    TStorage m_storage;
    uint64_t m_nCount = 0;
};

// Allocator of the object buffers. Both instances go to the heap; a failed allocation
// throws the shared out-of-memory error.
template <bool B>
struct CBufferAllocator {
    static void* AllocateOrThrow(uint64_t nSize) { return BufferDetail::HeapAllocate(nSize); }
    static void Free(void* pBlock) noexcept { BufferDetail::HeapFree(pBlock); }
};

// Growable array of elements with constructors and destructors. Slots 0 to size()-1 hold
// constructed elements, the rest of the capacity is raw memory. The capacity starts at
// N and doubles.
template <class T, bool B = false, std::size_t N = 8>
class CObjectBuffer {
    static_assert(N > 0, "the capacity doubles from N");
    static_assert(alignof(T) <= alignof(std::max_align_t), "heap blocks are max_align_t aligned");

public:
    using value_type = T;

    CObjectBuffer() noexcept = default;
    CObjectBuffer(CObjectBuffer const& other)
    {
        if (other.m_nCount == 0)
            return;
        Reallocate(other.m_nCount);
        try {
            for (uint64_t i = 0; i < other.m_nCount; ++i) {
                ::new (static_cast<void*>(m_pItems + i)) T(other.m_pItems[i]);
                ++m_nCount;
            }
        } catch (...) {
            // No destructor runs for a constructor that throws.
            Reallocate(0);
            throw;
        }
    }
    CObjectBuffer(CObjectBuffer&& other) noexcept
        : m_nCapacity(other.m_nCapacity), m_pItems(other.m_pItems), m_nCount(other.m_nCount)
    {
        other.m_nCapacity = 0;
        other.m_pItems = nullptr;
        other.m_nCount = 0;
    }
    CObjectBuffer& operator=(CObjectBuffer const& other)
    {
        if (this != &other) {
            CObjectBuffer copy(other);
            Swap(copy);
        }
        return *this;
    }
    CObjectBuffer& operator=(CObjectBuffer&& other) noexcept
    {
        if (this != &other) {
            CObjectBuffer taken(std::move(other));
            Swap(taken);
        }
        return *this;
    }
    virtual ~CObjectBuffer()
    {
        DestroyRange(0, m_nCount);
        m_nCount = 0;
        Reallocate(0);
    }

    // Sets the capacity to N doubled until it holds nCount elements (and all elements
    // already constructed), moving the elements; 0 destroys every element and frees the
    // block. Returns the items pointer.
    T* Reallocate(uint64_t nCount)
    {
        if (nCount == 0) {
            if (m_nCapacity == 0)
                return m_pItems;
            DestroyRange(0, m_nCount);
            m_nCount = 0;
            CBufferAllocator<B>::Free(m_pItems);
            m_pItems = nullptr;
            m_nCapacity = 0;
            return nullptr;
        }
        if (nCount < m_nCount)
            nCount = m_nCount;
        // A capacity whose byte size would wrap is refused, never allocated short.
        constexpr uint64_t kMaxCount = UINT64_MAX / sizeof(T);
        if (nCount > kMaxCount / 2)
            ThrowMemoryAllocateError();
        uint64_t nCapacity = N;
        while (nCapacity < nCount)
            nCapacity <<= 1;
        if (nCapacity == m_nCapacity)
            return m_pItems;

        T* pItems = static_cast<T*>(CBufferAllocator<B>::AllocateOrThrow(BufferDetail::BytesFor(nCapacity, sizeof(T))));
        uint64_t i = 0;
        try {
            for (; i < m_nCount; ++i)
                ::new (static_cast<void*>(pItems + i)) T(std::move(m_pItems[i]));
        } catch (...) {
            for (uint64_t j = 0; j < i; ++j)
                pItems[j].~T();
            CBufferAllocator<B>::Free(pItems);
            throw;
        }
        DestroyRange(0, m_nCount);
        if (m_pItems)
            CBufferAllocator<B>::Free(m_pItems);
        m_pItems = pItems;
        m_nCapacity = nCapacity;
        return m_pItems;
    }

    // Destroys the elements from nCount on (ascending), then with bShrink reallocates.
    void ShrinkSize(uint64_t nCount, bool bShrink)
    {
        if (nCount < m_nCount) {
            DestroyRange(nCount, m_nCount);
            m_nCount = nCount;
        }
        if (bShrink)
            Reallocate(nCount);
    }

    template <class... TArgs>
    T& emplace_back(TArgs&&... args)
    {
        if (m_nCapacity < m_nCount + 1) {
            // The arguments may refer to elements of this buffer: build the element first.
            T element(std::forward<TArgs>(args)...);
            Reallocate(m_nCount + 1);
            ::new (static_cast<void*>(m_pItems + m_nCount)) T(std::move(element));
        } else {
            ::new (static_cast<void*>(m_pItems + m_nCount)) T(std::forward<TArgs>(args)...);
        }
        return m_pItems[m_nCount++];
    }
    void push_back(T const& element) { emplace_back(element); }
    void push_back(T&& element) { emplace_back(std::move(element)); }
    void pop_back()
    {
        if (m_nCount)
            ShrinkSize(m_nCount - 1, false);
    }
    void clear() { ShrinkSize(0, false); }

    uint64_t size() const noexcept { return m_nCount; }
    uint64_t capacity() const noexcept { return m_nCapacity; }
    bool empty() const noexcept { return m_nCount == 0; }
    T* data() noexcept { return m_pItems; }
    T const* data() const noexcept { return m_pItems; }
    // Indexes are not checked: an index at or beyond size() is the caller's error.
    T& operator[](uint64_t i) noexcept { return m_pItems[i]; }
    T const& operator[](uint64_t i) const noexcept { return m_pItems[i]; }
    T* begin() noexcept { return m_pItems; }
    T* end() noexcept { return m_pItems + m_nCount; }
    T const* begin() const noexcept { return m_pItems; }
    T const* end() const noexcept { return m_pItems + m_nCount; }
    T& back() noexcept { return m_pItems[m_nCount - 1]; }
    T const& back() const noexcept { return m_pItems[m_nCount - 1]; }

    void Swap(CObjectBuffer& other) noexcept
    {
        std::swap(m_nCapacity, other.m_nCapacity);
        std::swap(m_pItems, other.m_pItems);
        std::swap(m_nCount, other.m_nCount);
    }

private:
    void DestroyRange(uint64_t nFrom, uint64_t nTo) noexcept
    {
        for (uint64_t i = nFrom; i < nTo; ++i)
            m_pItems[i].~T();
    }

    uint64_t m_nCapacity = 0;
    T* m_pItems = nullptr;
    uint64_t m_nCount = 0;
};

} // namespace RUV
