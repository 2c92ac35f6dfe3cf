// Sparse arrays: pointers indexed by 32-bit integers that may lie far apart.
#pragma once

#include <duzuru/core/ruvmap.h>

#include <cstdint>
#include <type_traits>

namespace RUV {

// A map from a 32-bit integer to a pointer; the key's four bytes are hashed like every
// map key. A missing key reads as null; setting a key replaces its pointer. Entries keep
// the order in which their keys were first set. The pointers are not owned: the holder
// deletes what they point to. T is a pointer type.
template <class T>
class CSparsePtrArray {
    static_assert(std::is_pointer_v<T>, "CSparsePtrArray<T*>");

public:
    using TKey = int32_t;

    // Null for a missing key.
    T Get(TKey nKey) const { return m_map.GetEntry(nKey); }
    T operator[](TKey nKey) const { return Get(nKey); }
    bool Contains(TKey nKey) const { return m_map.GetIndex(nKey) >= 0; }
    // Stores the pointer under the key, replacing the one there; the entry number.
    int Set(TKey nKey, T pValue) { return m_map.AddEntry(nKey, pValue); }
    // Removes the key; its former pointer, or null.
    T Delete(TKey nKey) { return m_map.Delete(nKey); }
    void Clear() noexcept { m_map.Clear(); }

    int GetCount() const noexcept { return m_map.GetCount(); }
    bool IsEmpty() const noexcept { return m_map.GetCount() == 0; }
    // for (int i = a.GetBegin(); i != a.GetEnd(); i = a.GetNext(i))
    int GetBegin() const noexcept { return m_map.GetBegin(); }
    int GetNext(int i) const noexcept { return m_map.GetNext(i); }
    int GetEnd() const noexcept { return m_map.GetEnd(); }
    TKey GetKey(int i) const noexcept { return m_map.GetKey(i); }
    T GetValue(int i) const noexcept { return m_map.GetValue(i); }

private:
    CValueKeyPtrMap<TKey, T> m_map;
};

} // namespace RUV
