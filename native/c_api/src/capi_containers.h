// The string-list and metadata-dictionary handle classes.
#pragma once

#include "capi.h"

#include <vector>

struct TVorlex_StringList : public CApiObject {
    TVorlex_StringList() = default;
    ~TVorlex_StringList() override;

    using CApiObject::OnEquals;
    int32_t GetHashCode() override { return HashAddress(this); }
    bool Equals(CApiObject* pOther) override { return IsValidHandle(pOther) && pOther->OnEquals(this); }
    bool OnEquals(TVorlex_StringList* pOther) override { return pOther == this; }
    bool DoClose() override;

protected:
    // Valid for as long as it exists.
    bool OnIsValid() const override { return true; }

public:
    // Owned texts; null for an absent entry.
    std::vector<unsigned short*> m_entries;
};

struct TVorlex_MetadataDictionary : public CApiObject {
    struct TSlot {
        unsigned short* szKey;   // null for an empty slot
        unsigned short* szValue; // may be null
    };

    TVorlex_MetadataDictionary() = default;
    ~TVorlex_MetadataDictionary() override;

    using CApiObject::OnEquals;
    int32_t GetHashCode() override { return HashAddress(this); }
    bool Equals(CApiObject* pOther) override { return IsValidHandle(pOther) && pOther->OnEquals(this); }
    bool OnEquals(TVorlex_MetadataDictionary* pOther) override { return pOther == this; }
    bool DoClose() override;

protected:
    bool OnIsValid() const override { return true; }

public:
    int Find(unsigned short const* szKey) const;
    bool IsEntry(int nPosition) const;
    int Next(int nPosition) const;
    int GetCount() const;
    void Set(unsigned short const* szKey, unsigned short const* szValue);
    void RemoveAt(int nPosition);

    // Entries stay where they are; a removed one leaves an empty slot.
    std::vector<TSlot> m_slots;
};

// The document-information keys that a metadata dictionary never holds.
bool IsStandardEntry(unsigned short const* szKey);
