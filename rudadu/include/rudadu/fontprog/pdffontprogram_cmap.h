// The builder of TrueType cmap subtables: a list of code ranges loaded from a subtable or
// given by the caller, normalised and stored back into a subtable record in format 0 or
// format 4; and the CID-to-GID fill of a simple TrueType font from one subtable.
#pragma once

#include <cstdint>

namespace TTF {
class CEncodingRecord;
}

namespace PDF {

// Codes first to last map to glyph, glyph + 1, ... (modulo 65536).
struct CTTFRange {
    uint16_t first;
    uint16_t last;
    uint16_t glyph;
};

// qsort comparison of CTTFRange by first code only.
int compare_range(void const* pA, void const* pB);

class CTTFcmapHelper {
public:
    // Room for n ranges.
    explicit CTTFcmapHelper(int n = 0);
    ~CTTFcmapHelper();
    CTTFcmapHelper(CTTFcmapHelper const&) = delete;
    CTTFcmapHelper& operator=(CTTFcmapHelper const&) = delete;

    void Add(uint16_t nFirst, uint16_t nLast, uint16_t nGlyph);
    // With bReplace, the codes of the new range are first taken out of the ranges held.
    void Add(uint16_t nFirst, uint16_t nLast, uint16_t nGlyph, bool bReplace);
    void Sort();
    // Drops overlapping ranges (the earlier wins) and joins continuing ones.
    void Reduce();
    // Appends the mapping of a format 0, 2, 4 or 6 subtable; false for other formats.
    bool Load(TTF::CEncodingRecord const* pRecord);
    // Rewrite the record; false (record untouched) when the ranges do not fit the format.
    bool StoreFormat0(TTF::CEncodingRecord* pRecord);
    bool StoreFormat4(TTF::CEncodingRecord* pRecord);
    bool Store(TTF::CEncodingRecord* pRecord, int nFormat);

    int GetCount() const noexcept { return m_nCount; }
    CTTFRange const* GetRanges() const noexcept { return m_pRanges; }

    CTTFRange* m_pRanges = nullptr;
    int m_nCapacity = 0;
    int m_nCount = 0;

private:
    void Grow();
};

// True for no ranges or when every range starts and ends in 0xF000 to 0xF0FF.
bool AreRangesSymbolic(CTTFcmapHelper const& helper);

// Fills nCount entries (unmapped ones preset to 0xFFFF by the caller) from the subtable;
// the non-symbolic mode resolves the glyph names of a simple font's encoding. True when
// some name could not be resolved.
bool FillCIDToGIDMap(int nCount, uint16_t* pArray, TTF::CEncodingRecord const* pRecord, int nGlyphs, bool bSymbolic,
                     char const* const* pNames);

} // namespace PDF
