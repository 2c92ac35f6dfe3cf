// The typed view of text-keyed maps of counted objects.
#pragma once

#include <duzuru/core/ruvmap.h>

#include <type_traits>

namespace RUV {

// A CIObjectMap<K> whose values are read as V (a pointer to a counted class): text keys
// with their terminator, one reference per value, and adding under a present key
// replaces the value and releases the old one. A value that is not a V reads as null.
template <class K, class V>
class CObjectMap {
    static_assert(std::is_pointer_v<V>, "CObjectMap<K, T*>");
    using TObject = std::remove_pointer_t<V>;

public:
    using TUnit = TMapUnit<K>;

    int AddEntry(TUnit const* pKey, V pObject) { return m_map.AddEntry(pKey, ToObject(pObject)); }
    V GetEntry(TUnit const* pKey) const { return FromObject(m_map.GetEntry(pKey)); }
    V operator[](TUnit const* pKey) const { return GetEntry(pKey); }
    int GetIndex(TUnit const* pKey) const { return m_map.GetIndex(pKey); }
    // The removed object; the map's reference passes to the result.
    CObjectPtr<TObject> Delete(TUnit const* pKey)
    {
        CObjectPtr<IObject> pRemoved = m_map.Delete(pKey);
        CObjectPtr<TObject> pResult;
        if (V pObject = FromObject(pRemoved)) {
            pRemoved.Detach();
            pResult.Attach(pObject);
        }
        return pResult;
    }
    void Clear() noexcept { m_map.Clear(); }

    int GetCount() const noexcept { return m_map.GetCount(); }
    int GetBegin() const noexcept { return m_map.GetBegin(); }
    int GetNext(int i) const noexcept { return m_map.GetNext(i); }
    int GetEnd() const noexcept { return m_map.GetEnd(); }
    TUnit const* GetKey(int i) const noexcept { return m_map.GetKey(i); }
    V GetValue(int i) const noexcept { return FromObject(m_map.GetValue(i)); }

    CIObjectMap<K>& GetObjectMap() noexcept { return m_map; }
    CIObjectMap<K> const& GetObjectMap() const noexcept { return m_map; }

private:
    static IObject* ToObject(V p) noexcept { return IsObjectAddress(p) ? static_cast<IObject*>(p) : nullptr; }
    static V FromObject(IObject* p) noexcept { return ObjectCast<V>(p); }

    CIObjectMap<K> m_map;
};

} // namespace RUV
