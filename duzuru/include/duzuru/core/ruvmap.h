// Hash maps from byte-string keys to pointers, and the typed maps and pointer
// sets built on them.
//
// CBasicMap is the one hash table: it copies the keys, keeps the entries in
// the order in which their keys were first added and hands out entry numbers
// that never change until Clear, so holders may keep them as handles. The
// typed maps turn a text, a case-folded text or a plain value into key bytes
// and decide who owns the values; all of their work is done in ruvcoll.cpp
// over the untyped cores declared here. None of the maps locks: one thread
// uses a map at a time.
#pragma once

#include <duzuru/core/ruvobject.h>

#include <cstdint>
#include <cstring>
#include <type_traits>

namespace RUV {

class CBasicMap {
public:
    struct CEntry {
        // The map's own copy of the key; null for a deleted entry.
        unsigned char* m_pKey;
        unsigned long m_nKeyLength;
        // Never owned by the map.
        void* m_pValue;
        // The key's hash, kept so that growth and probing need not hash the key again.
        int m_nHash;
    };

    CBasicMap() noexcept;
    CBasicMap(CBasicMap const& other);
    CBasicMap(CBasicMap&& other) noexcept;
    CBasicMap& operator=(CBasicMap const& other);
    CBasicMap& operator=(CBasicMap&& other) noexcept;
    ~CBasicMap();

    // Adds the key, or replaces the value of an equal key (the entry keeps its
    // place). Returns the entry number. A new key, also one deleted before, gets
    // the next number at the end; a new key finding the records full (deleted
    // ones count) doubles the table.
    int AddEntry(void const* pKey, unsigned long nLength, void* pValue);
    // Adds the key with the value when it is absent (bAdded true); a present key keeps
    // its value (bAdded false). Either way the number of the key's entry, found with
    // one hash of the key.
    int Insert(void const* pKey, unsigned long nLength, void* pValue, bool& bAdded);
    // Entry number of the key, or -1.
    int GetIndex(void const* pKey, unsigned long nLength) const;
    // The key's value, or null.
    void* GetEntry(void const* pKey, unsigned long nLength) const;
    // Removes the key; its former value, or null when it was absent.
    void* Delete(void const* pKey, unsigned long nLength);

    // Live entries.
    int GetCount() const noexcept { return m_nLiveCount; }

    // Iteration over live entry numbers in insertion order:
    // for (int i = m.GetBegin(); i != m.GetEnd(); i = m.GetNext(i)).
    int GetBegin() const noexcept;
    int GetNext(int i) const noexcept;
    int GetEnd() const noexcept { return m_nEntryCount; }

    // Entry access by number. A deleted entry, or a number out of range, has a
    // null key and value and length 0.
    void const* GetKey(int i) const noexcept;
    unsigned long GetKeyLength(int i) const noexcept;
    void* GetValue(int i) const noexcept;
    // Replaces the value of a live entry; does nothing for any other number.
    void SetValue(int i, void* pValue) noexcept;

    // Frees every table and key copy; the map has no tables afterwards.
    void Clear() noexcept;
    // Rebuilds the tables for at least n slots (rounded up to a power of two,
    // at least 32 and at least twice the entry records in use).
    void SetTableSize(int n);
    // Index slots (0 while the map has no tables).
    int GetTableSize() const noexcept { return m_nTableSize; }

    // The key hash: Jenkins' one-at-a-time in signed 32-bit arithmetic.
    static int Hash(void const* pKey, unsigned long nLength) noexcept;

private:
    struct SKeyBlock;

    // Without an index, by a walk over the records (pEmptySlot is then -1).
    int Find(void const* pKey, unsigned long nLength, int nHash, int* pEmptySlot) const noexcept;
    // Enters a new key whose probe ended on the empty slot (-1 without an index).
    int AddNew(void const* pKey, unsigned long nLength, int nHash, int nSlot, void* pValue);
    void Grow();
    // Room for one more record, and the index once the records pass the walked size.
    void Reserve();
    void BuildIndex();
    void RebuildIndex(int const* pOldIndex, int nOldSize, int* pIndex, int nTableSize) const noexcept;
    // The map's copy of a key: short keys share blocks kept until Clear, longer ones
    // have a block each, freed when the key is deleted.
    unsigned char* CopyKey(void const* pKey, unsigned long nLength);
    void FreeKey(unsigned char* pKey, unsigned long nLength) noexcept;
    void CopyFrom(CBasicMap const& other);
    void MoveFrom(CBasicMap& other) noexcept;

    // Stands in for the key copy of a key of length 0. Aligned as every key copy is, so
    // that a caller reading keys of wider units in place may take it too (alone, the
    // byte lands wherever the linker puts it).
    alignas(8) static unsigned char m_dummyForZeroSizedKey;

    CEntry* m_pEntries;  // m_nCapacity records, at most half the table size
    // Entry numbers per slot, -1 for an empty slot; made only once the records pass
    // the few that a lookup walks (the table size is kept all the same).
    int* m_pIndex;
    SKeyBlock* m_pKeyBlocks;  // newest first
    int m_nTableSize;
    int m_nCapacity;
    int m_nEntryCount;   // records in use, deleted ones included
    int m_nLiveCount;
};

// Key bytes of a text key: the units with their terminator (a null text gives
// the empty key of length 0).
unsigned long MapTextKeyLength(char const* pText) noexcept;
unsigned long MapTextKeyLength(unsigned short const* pText) noexcept;

template <class K>
using TMapUnit = std::remove_const_t<std::remove_pointer_t<K>>;

// Text to an owned copy of a text. K is char* or unsigned short*.
template <class K>
class CStringMap {
public:
    using TUnit = TMapUnit<K>;

    CStringMap() noexcept = default;
    // A copy holds the source's live entries in order, without its deleted ones.
    CStringMap(CStringMap const& other);
    CStringMap(CStringMap&& other) noexcept = default;
    CStringMap& operator=(CStringMap const& other);
    CStringMap& operator=(CStringMap&& other) noexcept;
    ~CStringMap();

    // Stores a copy of pText under the key (null stays null), freeing the text
    // it replaces.
    int AddEntry(TUnit const* pKey, TUnit const* pText);
    // True when the key was present.
    bool Delete(TUnit const* pKey);
    void Clear() noexcept;

    TUnit const* GetEntry(TUnit const* pKey) const
    {
        return static_cast<TUnit const*>(m_map.GetEntry(pKey, MapTextKeyLength(pKey)));
    }
    TUnit const* operator[](TUnit const* pKey) const { return GetEntry(pKey); }
    int GetIndex(TUnit const* pKey) const { return m_map.GetIndex(pKey, MapTextKeyLength(pKey)); }

    int GetCount() const noexcept { return m_map.GetCount(); }
    int GetBegin() const noexcept { return m_map.GetBegin(); }
    int GetNext(int i) const noexcept { return m_map.GetNext(i); }
    int GetEnd() const noexcept { return m_map.GetEnd(); }
    TUnit const* GetKey(int i) const noexcept { return static_cast<TUnit const*>(m_map.GetKey(i)); }
    TUnit const* GetValue(int i) const noexcept { return static_cast<TUnit const*>(m_map.GetValue(i)); }
    CBasicMap const& GetMap() const noexcept { return m_map; }

private:
    CBasicMap m_map;
};

extern template class CStringMap<char*>;
extern template class CStringMap<unsigned short*>;

// Text to pointer; the values are not owned. V is a pointer type, or an integer type no
// wider than a pointer, stored in the pointer's bits (an absent key reads as 0).
template <class K, class V>
class CPtrMap {
    static_assert(std::is_pointer_v<V> || (std::is_integral_v<V> && sizeof(V) <= sizeof(void*)),
                  "the values are pointers or integers that fit in one");

public:
    using TUnit = TMapUnit<K>;

    int AddEntry(TUnit const* pKey, V pValue)
    {
        return m_map.AddEntry(pKey, MapTextKeyLength(pKey), ToVoid(pValue));
    }
    V GetEntry(TUnit const* pKey) const { return FromVoid(m_map.GetEntry(pKey, MapTextKeyLength(pKey))); }
    V operator[](TUnit const* pKey) const { return GetEntry(pKey); }
    int GetIndex(TUnit const* pKey) const { return m_map.GetIndex(pKey, MapTextKeyLength(pKey)); }
    V Delete(TUnit const* pKey) { return FromVoid(m_map.Delete(pKey, MapTextKeyLength(pKey))); }
    void Clear() noexcept { m_map.Clear(); }

    int GetCount() const noexcept { return m_map.GetCount(); }
    int GetBegin() const noexcept { return m_map.GetBegin(); }
    int GetNext(int i) const noexcept { return m_map.GetNext(i); }
    int GetEnd() const noexcept { return m_map.GetEnd(); }
    TUnit const* GetKey(int i) const noexcept { return static_cast<TUnit const*>(m_map.GetKey(i)); }
    V GetValue(int i) const noexcept { return FromVoid(m_map.GetValue(i)); }
    CBasicMap const& GetMap() const noexcept { return m_map; }

private:
    static void* ToVoid(V p) noexcept
    {
        if constexpr (std::is_integral_v<V>)
            return reinterpret_cast<void*>(static_cast<std::intptr_t>(p));
        else
            return const_cast<void*>(static_cast<void const*>(p));
    }
    static V FromVoid(void* p) noexcept
    {
        if constexpr (std::is_integral_v<V>)
            return static_cast<V>(reinterpret_cast<std::intptr_t>(p));
        else
            return static_cast<V>(p);
    }

    CBasicMap m_map;
};

// Case-insensitive text to pointer: the key is folded to lower case (8-bit:
// Windows-1252 letters; UTF-16: simple case folding) before it is hashed and
// stored. Each entry keeps the key as it was last given. The untyped core.
template <class K>
class CCIPtrMapCore {
public:
    using TUnit = TMapUnit<K>;

    CCIPtrMapCore() noexcept = default;
    CCIPtrMapCore(CCIPtrMapCore const& other);
    CCIPtrMapCore(CCIPtrMapCore&& other) noexcept = default;
    CCIPtrMapCore& operator=(CCIPtrMapCore const& other);
    CCIPtrMapCore& operator=(CCIPtrMapCore&& other) noexcept;
    ~CCIPtrMapCore();

    int GetIndex(TUnit const* pKey) const;
    void Clear() noexcept;

    int GetCount() const noexcept { return m_map.GetCount(); }
    int GetBegin() const noexcept { return m_map.GetBegin(); }
    int GetNext(int i) const noexcept { return m_map.GetNext(i); }
    int GetEnd() const noexcept { return m_map.GetEnd(); }
    // The key as it was last given (not folded); null for a deleted entry, empty
    // for a null key.
    TUnit const* GetKey(int i) const noexcept;
    // The folded key under which the entry is stored.
    TUnit const* GetFoldedKey(int i) const noexcept { return static_cast<TUnit const*>(m_map.GetKey(i)); }

protected:
    int AddEntryRaw(TUnit const* pKey, void* pValue);
    void* GetEntryRaw(TUnit const* pKey) const;
    void* DeleteRaw(TUnit const* pKey);
    void* GetValueRaw(int i) const noexcept;

private:
    CBasicMap m_map;  // folded key to a record owned by the map
};

extern template class CCIPtrMapCore<char*>;
extern template class CCIPtrMapCore<unsigned short*>;

template <class K, class V>
class CCIPtrMap : public CCIPtrMapCore<K> {
public:
    using TUnit = TMapUnit<K>;

    int AddEntry(TUnit const* pKey, V pValue)
    {
        return this->AddEntryRaw(pKey, const_cast<void*>(static_cast<void const*>(pValue)));
    }
    V GetEntry(TUnit const* pKey) const { return static_cast<V>(this->GetEntryRaw(pKey)); }
    V operator[](TUnit const* pKey) const { return GetEntry(pKey); }
    // The pointer that was stored, or null.
    V Delete(TUnit const* pKey) { return static_cast<V>(this->DeleteRaw(pKey)); }
    V GetValue(int i) const noexcept { return static_cast<V>(this->GetValueRaw(i)); }
};

// Key bytes to counted object, one reference per value: the untyped core of
// the object maps. Values below 4096 are stored without reference work.
class CIObjectMapCore {
public:
    CIObjectMapCore() noexcept = default;
    CIObjectMapCore(CIObjectMapCore const& other);
    CIObjectMapCore(CIObjectMapCore&& other) noexcept = default;
    CIObjectMapCore& operator=(CIObjectMapCore const& other);
    CIObjectMapCore& operator=(CIObjectMapCore&& other) noexcept;
    ~CIObjectMapCore();

    // References the object, releases the value it replaces, stores it.
    int AddEntry(void const* pKey, unsigned long nLength, IObject* pObject);
    IObject* GetEntry(void const* pKey, unsigned long nLength) const
    {
        return static_cast<IObject*>(m_map.GetEntry(pKey, nLength));
    }
    int GetIndex(void const* pKey, unsigned long nLength) const { return m_map.GetIndex(pKey, nLength); }
    // The removed object; the map's reference passes to the result.
    CObjectPtr<IObject> Delete(void const* pKey, unsigned long nLength);
    // Releases every value in entry order.
    void Clear() noexcept;

    int GetCount() const noexcept { return m_map.GetCount(); }
    int GetBegin() const noexcept { return m_map.GetBegin(); }
    int GetNext(int i) const noexcept { return m_map.GetNext(i); }
    int GetEnd() const noexcept { return m_map.GetEnd(); }
    void const* GetKey(int i) const noexcept { return m_map.GetKey(i); }
    unsigned long GetKeyLength(int i) const noexcept { return m_map.GetKeyLength(i); }
    IObject* GetValue(int i) const noexcept { return static_cast<IObject*>(m_map.GetValue(i)); }
    CBasicMap const& GetMap() const noexcept { return m_map; }

private:
    CBasicMap m_map;
};

// Text to counted object. K is char* or unsigned short*; the key bytes are
// the text with its terminator, so an 8-bit and a UTF-16 key never meet.
template <class K>
class CIObjectMap {
public:
    using TUnit = TMapUnit<K>;

    int AddEntry(TUnit const* pKey, IObject* pObject)
    {
        return m_core.AddEntry(pKey, MapTextKeyLength(pKey), pObject);
    }
    IObject* GetEntry(TUnit const* pKey) const { return m_core.GetEntry(pKey, MapTextKeyLength(pKey)); }
    IObject* operator[](TUnit const* pKey) const { return GetEntry(pKey); }
    int GetIndex(TUnit const* pKey) const { return m_core.GetIndex(pKey, MapTextKeyLength(pKey)); }
    CObjectPtr<IObject> Delete(TUnit const* pKey) { return m_core.Delete(pKey, MapTextKeyLength(pKey)); }
    void Clear() noexcept { m_core.Clear(); }

    int GetCount() const noexcept { return m_core.GetCount(); }
    int GetBegin() const noexcept { return m_core.GetBegin(); }
    int GetNext(int i) const noexcept { return m_core.GetNext(i); }
    int GetEnd() const noexcept { return m_core.GetEnd(); }
    TUnit const* GetKey(int i) const noexcept { return static_cast<TUnit const*>(m_core.GetKey(i)); }
    IObject* GetValue(int i) const noexcept { return m_core.GetValue(i); }
    CBasicMap const& GetMap() const noexcept { return m_core.GetMap(); }

private:
    CIObjectMapCore m_core;
};

// Case-insensitive text to counted object: values live in a CIObjectMap under
// the folded key; the unfolded key is not kept.
template <class K>
class CCIObjectMap {
public:
    using TUnit = TMapUnit<K>;

    int AddEntry(TUnit const* pKey, IObject* pObject);
    IObject* GetEntry(TUnit const* pKey) const;
    IObject* operator[](TUnit const* pKey) const { return GetEntry(pKey); }
    int GetIndex(TUnit const* pKey) const;
    CObjectPtr<IObject> Delete(TUnit const* pKey);
    void Clear() noexcept { m_map.Clear(); }

    int GetCount() const noexcept { return m_map.GetCount(); }
    int GetBegin() const noexcept { return m_map.GetBegin(); }
    int GetNext(int i) const noexcept { return m_map.GetNext(i); }
    int GetEnd() const noexcept { return m_map.GetEnd(); }
    // The folded key.
    TUnit const* GetKey(int i) const noexcept { return m_map.GetKey(i); }
    IObject* GetValue(int i) const noexcept { return m_map.GetValue(i); }

private:
    CIObjectMap<K> m_map;
};

extern template class CCIObjectMap<char*>;
extern template class CCIObjectMap<unsigned short*>;

// A plain value (a pointer, an integer) as key: its bytes as they lie in
// memory. Pointer values, not owned, or integers no wider than a pointer, kept in the
// pointer's place (a missing key reads as 0).
template <class K, class V>
class CValueKeyPtrMap {
public:
    static_assert(std::is_trivially_copyable_v<K>, "value keys are compared by their bytes");
    static_assert(std::is_pointer_v<V> || (std::is_integral_v<V> && sizeof(V) <= sizeof(void*)),
                  "values are pointers or integers that fit one");

    int AddEntry(K const& key, V pValue) { return m_map.AddEntry(&key, sizeof(K), ToSlot(pValue)); }
    V GetEntry(K const& key) const { return FromSlot(m_map.GetEntry(&key, sizeof(K))); }
    V operator[](K const& key) const { return GetEntry(key); }
    int GetIndex(K const& key) const { return m_map.GetIndex(&key, sizeof(K)); }
    V Delete(K const& key) { return FromSlot(m_map.Delete(&key, sizeof(K))); }
    void Clear() noexcept { m_map.Clear(); }

    int GetCount() const noexcept { return m_map.GetCount(); }
    int GetBegin() const noexcept { return m_map.GetBegin(); }
    int GetNext(int i) const noexcept { return m_map.GetNext(i); }
    int GetEnd() const noexcept { return m_map.GetEnd(); }
    // The key of a live entry (a default value for any other number).
    K GetKey(int i) const noexcept { return KeyAt(m_map, i); }
    V GetValue(int i) const noexcept { return FromSlot(m_map.GetValue(i)); }
    CBasicMap const& GetMap() const noexcept { return m_map; }

    static K KeyAt(CBasicMap const& map, int i) noexcept
    {
        K key{};
        if (map.GetKeyLength(i) == sizeof(K))
            std::memcpy(&key, map.GetKey(i), sizeof(K));
        return key;
    }

private:
    static void* ToSlot(V value) noexcept
    {
        if constexpr (std::is_pointer_v<V>)
            return const_cast<void*>(static_cast<void const*>(value));
        else
            return reinterpret_cast<void*>(static_cast<std::intptr_t>(value));
    }
    static V FromSlot(void* pSlot) noexcept
    {
        if constexpr (std::is_pointer_v<V>)
            return static_cast<V>(pSlot);
        else
            return static_cast<V>(reinterpret_cast<std::intptr_t>(pSlot));
    }

    CBasicMap m_map;
};

// A plain value as key, one counted reference per value.
template <class K>
class CValueKeyIObjectMap {
public:
    static_assert(std::is_trivially_copyable_v<K>, "value keys are compared by their bytes");

    int AddEntry(K const& key, IObject* pObject) { return m_core.AddEntry(&key, sizeof(K), pObject); }
    IObject* GetEntry(K const& key) const { return m_core.GetEntry(&key, sizeof(K)); }
    IObject* operator[](K const& key) const { return GetEntry(key); }
    int GetIndex(K const& key) const { return m_core.GetIndex(&key, sizeof(K)); }
    CObjectPtr<IObject> Delete(K const& key) { return m_core.Delete(&key, sizeof(K)); }
    void Clear() noexcept { m_core.Clear(); }

    int GetCount() const noexcept { return m_core.GetCount(); }
    int GetBegin() const noexcept { return m_core.GetBegin(); }
    int GetNext(int i) const noexcept { return m_core.GetNext(i); }
    int GetEnd() const noexcept { return m_core.GetEnd(); }
    K GetKey(int i) const noexcept { return CValueKeyPtrMap<K, void*>::KeyAt(m_core.GetMap(), i); }
    IObject* GetValue(int i) const noexcept { return m_core.GetValue(i); }

private:
    CIObjectMapCore m_core;
};

// A plain value as key, one counted reference per value of object type V
// (reached through its IObject base).
template <class K, class V>
class CValueKeyObjectMap {
public:
    static_assert(std::is_trivially_copyable_v<K>, "value keys are compared by their bytes");

    int AddEntry(K const& key, V* pObject) { return m_core.AddEntry(&key, sizeof(K), ToObject(pObject)); }
    V* GetEntry(K const& key) const { return FromObject(m_core.GetEntry(&key, sizeof(K))); }
    V* operator[](K const& key) const { return GetEntry(key); }
    int GetIndex(K const& key) const { return m_core.GetIndex(&key, sizeof(K)); }
    // The removed object; the map's reference passes to the result.
    CObjectPtr<V> Delete(K const& key)
    {
        CObjectPtr<IObject> pRemoved = m_core.Delete(&key, sizeof(K));
        CObjectPtr<V> pResult;
        if (V* pObject = FromObject(pRemoved)) {
            pRemoved.Detach();
            pResult.Attach(pObject);
        }
        return pResult;
    }
    void Clear() noexcept { m_core.Clear(); }

    int GetCount() const noexcept { return m_core.GetCount(); }
    int GetBegin() const noexcept { return m_core.GetBegin(); }
    int GetNext(int i) const noexcept { return m_core.GetNext(i); }
    int GetEnd() const noexcept { return m_core.GetEnd(); }
    K GetKey(int i) const noexcept { return CValueKeyPtrMap<K, void*>::KeyAt(m_core.GetMap(), i); }
    V* GetValue(int i) const noexcept { return FromObject(m_core.GetValue(i)); }

private:
    static IObject* ToObject(V* p) noexcept { return IsObjectAddress(p) ? static_cast<IObject*>(p) : nullptr; }
    static V* FromObject(IObject* p) noexcept { return ObjectCast<V*>(p); }

    CIObjectMapCore m_core;
};

// A set of raw pointers, keyed by the bytes of the pointer value. It neither
// references nor owns what it lists.
class CBasicPtrSet {
public:
    CBasicPtrSet() noexcept = default;

    bool Contains(void const* p) const { return GetIndex(p) >= 0; }
    int GetIndex(void const* p) const { return m_map.GetIndex(&p, sizeof(p)); }

    int GetCount() const noexcept { return m_map.GetCount(); }
    int GetBegin() const noexcept { return m_map.GetBegin(); }
    int GetNext(int i) const noexcept { return m_map.GetNext(i); }
    int GetEnd() const noexcept { return m_map.GetEnd(); }
    // The member of entry i (null for a deleted entry).
    void* GetAt(int i) const noexcept { return m_map.GetValue(i); }

protected:
    // Returns the entry number; a member already present keeps its entry.
    int AddPtr(void const* p);
    // True when p was a member.
    bool DeletePtr(void const* p);
    void ClearPtrs() noexcept { m_map.Clear(); }

    CBasicMap m_map;
};

// A plain pointer set.
template <class T>
class CPtrSet : public CBasicPtrSet {
public:
    int Add(T p) { return AddPtr(p); }
    bool Delete(T p) { return DeletePtr(p); }
    void Clear() noexcept { ClearPtrs(); }
    T GetAt(int i) const noexcept { return static_cast<T>(CBasicPtrSet::GetAt(i)); }
};

// A set of counted objects by identity, one reference per member.
class IObjectSet : public CBasicPtrSet {
public:
    IObjectSet() noexcept = default;
    IObjectSet(IObjectSet const& other);
    IObjectSet(IObjectSet&& other) noexcept = default;
    IObjectSet& operator=(IObjectSet const& other);
    IObjectSet& operator=(IObjectSet&& other) noexcept;
    ~IObjectSet();

    // The member's entry number; a new member gains a reference.
    int AddEntry(IObject* pObject);
    // Releases the member and answers true; false when it was no member.
    bool Delete(IObject* pObject);
    // Releases every member in entry order.
    void Clear() noexcept;

    bool Contains(IObject const* pObject) const { return CBasicPtrSet::Contains(pObject); }
    IObject* GetAt(int i) const noexcept { return static_cast<IObject*>(CBasicPtrSet::GetAt(i)); }
};

} // namespace RUV
