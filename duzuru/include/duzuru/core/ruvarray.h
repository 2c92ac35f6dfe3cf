// Growable arrays of plain values, typed pointer arrays, arrays of counted
// objects (one reference per element) and arrays of owned text copies.
//
// The element storage keeps 8 bytes inside the array and moves to heap blocks
// of powers of two from 32 bytes beyond that (appending starts with room for at
// least four elements); every change of the count other than appending
// recomputes that capacity, so arrays also shrink. The typed
// forms are thin layers over the untyped core implemented in ruvcoll.cpp. No
// array locks: one thread uses an array at a time.
#pragma once

#include <duzuru/core/ruvbuffer.h>
#include <duzuru/core/ruvobject.h>

#include <cstdint>
#include <type_traits>

namespace RUV {

// The untyped core of CBasicArray: element bytes and a signed 32-bit count.
class CBasicArrayCore {
public:
    int size() const noexcept { return m_nCount; }
    bool empty() const noexcept { return m_nCount == 0; }

protected:
    CBasicArrayCore() noexcept = default;
    CBasicArrayCore(CBasicArrayCore const&) = default;
    CBasicArrayCore(CBasicArrayCore&& other) noexcept;
    CBasicArrayCore& operator=(CBasicArrayCore const&) = default;
    CBasicArrayCore& operator=(CBasicArrayCore&& other) noexcept;
    ~CBasicArrayCore() = default;

    unsigned char* RawData() noexcept { return m_storage.data(); }
    unsigned char const* RawData() const noexcept { return m_storage.data(); }

    // Each takes the element size in bytes. Growth that cannot be expressed
    // (a count beyond the 32-bit range) fails with the out-of-memory error,
    // leaving the array as it was.
    void PushRaw(void const* pElement, std::size_t nElementSize);
    void InsertRaw(int nIndex, std::size_t nElementSize);
    void DeleteRaw(int nIndex, std::size_t nElementSize);
    void SetSizeRaw(int nCount, std::size_t nElementSize);
    void ClearRaw() noexcept;
    void SortRaw(std::size_t nElementSize, int (*pfnCompare)(void const*, void const*));

private:
    CBufferStorage<false, 8> m_storage;
    int m_nCount = 0;
};

// Growable array of plain values (integers, reals, pointers).
template <class T>
class CBasicArray : public CBasicArrayCore {
    static_assert(std::is_trivially_copyable_v<T>, "CBasicArray holds plain values");
    static_assert(alignof(T) <= alignof(uint64_t), "element storage is 8-byte aligned");

public:
    // What an index out of range reads. Never written by the array.
    static T const null;

    CBasicArray() noexcept = default;

    // Element i; for i outside 0 to size() - 1 the shared zero element (const
    // form) or a zeroed scratch element of the calling thread (mutable form),
    // so a stray write cannot change what later out-of-range reads give.
    T const& operator[](int i) const noexcept { return InRange(i) ? data()[i] : null; }
    T& operator[](int i) noexcept
    {
        if (InRange(i))
            return data()[i];
        thread_local T scratch;
        scratch = T{};
        return scratch;
    }

    T* begin() noexcept { return data(); }
    T* end() noexcept { return data() + size(); }
    T const* begin() const noexcept { return data(); }
    T const* end() const noexcept { return data() + size(); }

    void push_back(T const& value)
    {
        T const copy = value;  // value may live in this array
        PushRaw(&copy, sizeof(T));
    }
    void push_back(T&& value) { push_back(static_cast<T const&>(value)); }

    // A zero element at nIndex (0 to size()); other indexes change nothing.
    void Insert(int nIndex) { InsertRaw(nIndex, sizeof(T)); }
    // Indexes outside 0 to size() - 1 are ignored.
    void Delete(int nIndex) { DeleteRaw(nIndex, sizeof(T)); }
    // Index of the first equal element, or size() when none is equal.
    int Find(T const& value) const noexcept
    {
        int const n = size();
        T const* p = data();
        for (int i = 0; i < n; ++i)
            if (p[i] == value)
                return i;
        return n;
    }
    // New elements are zero; a negative count counts as 0.
    void SetSize(int nCount) { SetSizeRaw(nCount, sizeof(T)); }
    void Clear() noexcept { ClearRaw(); }

    // Ascending by compare; the order of equal elements is not defined.
    void Sort() { SortRaw(sizeof(T), &compare); }
    void Sort(int (*pfnCompare)(void const*, void const*)) { SortRaw(sizeof(T), pfnCompare); }

    // Three-way comparison of two elements: signed for signed integers,
    // unsigned for unsigned integers and pointers (by address); for reals a
    // NaN compares equal to everything.
    static int compare(void const* pA, void const* pB) noexcept
    {
        T const a = *static_cast<T const*>(pA);
        T const b = *static_cast<T const*>(pB);
        if constexpr (std::is_pointer_v<T>) {
            auto const x = reinterpret_cast<std::uintptr_t>(a);
            auto const y = reinterpret_cast<std::uintptr_t>(b);
            return x < y ? -1 : (x > y ? 1 : 0);
        } else {
            return a > b ? 1 : (a < b ? -1 : 0);
        }
    }

private:
    bool InRange(int i) const noexcept { return i >= 0 && i < size(); }
    T* data() noexcept { return reinterpret_cast<T*>(RawData()); }
    T const* data() const noexcept { return reinterpret_cast<T const*>(RawData()); }
};

template <class T>
T const CBasicArray<T>::null{};

// Array of plain pointers of type T (a pointer type); nothing is owned.
template <class T>
class CPtrArray {
    static_assert(std::is_pointer_v<T>, "CPtrArray holds pointers");

public:
    int size() const noexcept { return m_array.size(); }
    bool empty() const noexcept { return m_array.empty(); }
    // Null for an index out of range.
    T operator[](int i) const noexcept { return FromVoid(m_array[i]); }
    T GetAt(int i) const noexcept { return FromVoid(m_array[i]); }

    void Add(T p) { m_array.push_back(ToVoid(p)); }
    void push_back(T p) { Add(p); }
    // A null element at nIndex (0 to size()).
    void Insert(int nIndex) { m_array.Insert(nIndex); }
    // Indexes outside 0 to size() - 1 change nothing.
    void SetAt(int nIndex, T p) noexcept
    {
        if (nIndex >= 0 && nIndex < m_array.size())
            m_array[nIndex] = ToVoid(p);
    }
    void Delete(int nIndex) { m_array.Delete(nIndex); }
    // Index of the first element equal to p, or size().
    int Find(T p) const noexcept { return m_array.Find(ToVoid(p)); }
    void SetSize(int nCount) { m_array.SetSize(nCount); }
    void Clear() noexcept { m_array.Clear(); }

protected:
    static void* ToVoid(T p) noexcept { return const_cast<void*>(static_cast<void const*>(p)); }
    static T FromVoid(void* p) noexcept { return static_cast<T>(p); }

    CBasicArray<void*> m_array;
};

// Ordered array of counted objects holding one reference per element that is
// not below 4096. Releases happen in ascending index order.
class CIObjectArray : public CPtrArray<IObject*> {
public:
    CIObjectArray() noexcept = default;
    CIObjectArray(CIObjectArray const& other);
    CIObjectArray(CIObjectArray&& other) noexcept = default;
    CIObjectArray& operator=(CIObjectArray const& other);
    CIObjectArray& operator=(CIObjectArray&& other) noexcept;
    ~CIObjectArray();

    // References the object and appends it.
    void Add(IObject* pObject);
    void push_back(IObject* pObject) { Add(pObject); }
    // References the new object, then releases the one it replaces. Indexes
    // outside 0 to size() - 1 change nothing.
    void SetAt(int nIndex, IObject* pObject);
    // Releases the element and removes it; bad indexes change nothing.
    void Delete(int nIndex);
    // Releases the elements beyond nCount; new elements are null.
    void SetSize(int nCount);
    void Clear() noexcept;

private:
    void ReleaseFrom(int nIndex) noexcept;
};

// The typed view of an array of counted objects: elements read as T (a
// pointer type) through a run-time type test.
template <class T>
class CObjectArray : public CIObjectArray {
    static_assert(std::is_pointer_v<T>, "CObjectArray<T*>");

public:
    // Null for a null element, an index out of range and an element that is
    // not a T. Adds no reference.
    T operator[](int i) const noexcept { return Typed(CIObjectArray::GetAt(i)); }
    T GetAt(int i) const noexcept { return Typed(CIObjectArray::GetAt(i)); }

private:
    static T Typed(IObject* p) noexcept { return ObjectCast<T>(p); }
};

// Array of owned copies of zero-terminated texts. K is char* or unsigned
// short*. Null elements are valid (no text); copies are freed with free().
template <class K>
class CStringArray {
public:
    using TUnit = std::remove_const_t<std::remove_pointer_t<K>>;

    CStringArray() noexcept = default;
    CStringArray(CStringArray const& other);
    CStringArray(CStringArray&& other) noexcept = default;
    CStringArray& operator=(CStringArray const& other);
    CStringArray& operator=(CStringArray&& other) noexcept;
    ~CStringArray();

    int size() const noexcept { return m_array.size(); }
    bool empty() const noexcept { return m_array.empty(); }
    // The stored text (not a copy); null for a null element or an index out of
    // range.
    TUnit* operator[](int i) const noexcept { return static_cast<TUnit*>(m_array[i]); }

    // Appends a copy (null for null) and returns it.
    TUnit* Add(TUnit const* pText);
    // A null element at nIndex (0 to size()).
    void Insert(int nIndex);
    // Replaces the text of element nIndex by a copy; bad indexes change nothing.
    void SetAt(int nIndex, TUnit const* pText);
    // Bad indexes change nothing.
    void Delete(int nIndex);
    // Index of the first element with an equal text, or size(). Never matches
    // a null element.
    int Find(TUnit const* pText) const noexcept;
    // Shrinking frees the dropped texts; growing appends null elements.
    void SetSize(int nCount);
    void Clear() noexcept;
    // Ascending by compare: unit by unit as unsigned values, a prefix first;
    // null elements come before every text.
    void Sort();
    static int compare(void const* pA, void const* pB) noexcept;

private:
    void FreeFrom(int nIndex) noexcept;

    CBasicArray<void*> m_array;
};

extern template class CStringArray<char*>;
extern template class CStringArray<unsigned short*>;

} // namespace RUV
