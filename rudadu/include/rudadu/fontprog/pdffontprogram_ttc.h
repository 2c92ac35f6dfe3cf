// The fonts of a TrueType or OpenType collection file ("ttcf"), listed with their
// offsets, positions and names so that one member can be chosen by name.
#pragma once

#include <duzuru/core/ruvarray.h>
#include <duzuru/core/ruvstring.h>

#include <cstdint>
#include <vector>

namespace RUV {
class CBufferedInputStream;
}

namespace PDF {

class CTrueTypeCollection {
public:
    struct SEntry {
        // Offset of the member's table directory in the file.
        int64_t Offset = 0;
        // Position of the member in the collection header, from 0.
        uint64_t Index = 0;
        // The PostScript name and the further names, spaces kept.
        RUV::CBasicString<unsigned short> Name;
        RUV::CStringArray<unsigned short*> OtherNames;
    };

    // Lists the members that have names; any other data gives no entries.
    explicit CTrueTypeCollection(RUV::CBufferedInputStream* pStream);

    // The member of that name ignoring spaces (not case); the first for a null name.
    SEntry const* GetEntry(unsigned short const* szName) const;
    // Whether the stream starts with "ttcf".
    static bool CanRead(RUV::CBufferedInputStream* pStream);

    int GetCount() const noexcept { return static_cast<int>(m_entries.size()); }
    SEntry const* GetAt(int i) const noexcept
    {
        return i >= 0 && i < GetCount() ? &m_entries[static_cast<size_t>(i)] : nullptr;
    }

private:
    std::vector<SEntry> m_entries;
};

} // namespace PDF
