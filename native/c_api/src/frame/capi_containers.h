// The string-list and metadata-dictionary handle classes.
#pragma once

#include "capi.h"

#include <duzuru/core/ruvarray.h>
#include <duzuru/core/ruvmap.h>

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
    RUV::CStringArray<unsigned short*> m_entries;
};

struct TVorlex_MetadataDictionary : public CApiObject {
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
    // Positions are the map's entry numbers: a removed entry leaves its slot
    // empty and the other positions stay valid until the dictionary is cleared.
    bool IsEntry(int nPosition) const { return m_entries.GetMap().GetKey(nPosition) != nullptr; }
    // The next entry after the position (the first for a negative one), or the
    // end position.
    int Next(int nPosition) const;
    // Replaces the value of the entry at a position by a copy (null for none).
    void SetValueAt(int nPosition, unsigned short const* szValue);
    void RemoveAt(int nPosition);

    // Key to value, both owned; a value may be null.
    RUV::CStringMap<unsigned short*> m_entries;
};

// The document-information keys that a metadata dictionary never holds.
bool IsStandardEntry(unsigned short const* szKey);
