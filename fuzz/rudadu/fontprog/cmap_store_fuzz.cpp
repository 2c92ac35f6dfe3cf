// The cmap builder on random ranges: stored in format 4 (when it fits) every code maps as
// the reduced ranges say, loading the subtable back and storing again gives the same
// subtable, and format 0 agrees for codes below 256; a format 2 subtable made of the
// bytes loads without reading outside its arrays.
#include <rudadu/fontprog/pdffontprogram_cmap.h>
#include <rudadu/fontfile/ttf.h>

#include <duzuru/core/ruvlogger.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

void Check(bool bCondition)
{
    if (!bCondition)
        std::abort();
}

uint16_t U16(uint8_t const* p)
{
    return static_cast<uint16_t>(p[0] << 8 | p[1]);
}

// The glyph of every code (-1 unmapped) after sorting and reducing.
std::vector<int32_t> Expected(PDF::CTTFcmapHelper& h)
{
    h.Sort();
    h.Reduce();
    std::vector<int32_t> map(0x10000, -1);
    for (int i = 0; i < h.GetCount(); ++i) {
        PDF::CTTFRange const& r = h.GetRanges()[i];
        for (uint32_t c = r.first; c <= r.last; ++c)
            map[c] = static_cast<uint16_t>(r.glyph + (c - r.first));
    }
    return map;
}

void Format2(uint8_t const* data, size_t size)
{
    if (size < 8)
        return;
    TTF::CEncodingRecord r;
    r.format = 2;
    r.subHeaderKeys = static_cast<uint16_t*>(std::calloc(256, 2));
    for (int h = 0; h < 256; ++h)
        r.subHeaderKeys[h] = static_cast<uint16_t>(8 * data[h % size] % 64);
    r.subHeaderCount = static_cast<uint16_t>(1 + data[0] % 8);
    r.subHeaders = static_cast<TTF::CSubHeader*>(std::calloc(r.subHeaderCount, sizeof(TTF::CSubHeader)));
    for (int k = 0; k < r.subHeaderCount; ++k) {
        uint8_t const* p = data + (8 * size_t(k)) % (size - 7);
        r.subHeaders[k] = {U16(p), U16(p + 2), U16(p + 4), U16(p + 6)};
    }
    r.count = static_cast<uint16_t>(size / 2);
    r.AllocGlyphs(r.count);
    for (int i = 0; i < r.count; ++i)
        r.glyphs[i] = U16(data + 2 * size_t(i));
    PDF::CTTFcmapHelper h;
    Check(h.Load(&r));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    static bool const bQuiet = [] {
        RUV::Logging::CLogger::GetInstance().SetLogLevel("rudadu", RUV::Logging::off);
        return true;
    }();
    (void)bQuiet;
    if (size < 1 || size > 60000)
        return 0;
    Format2(data + 1, size - 1);
    // Each 7 bytes: first, last, glyph, a flag byte (bit 0 replace, bit 1 single code).
    PDF::CTTFcmapHelper h;
    for (size_t i = 1; i + 7 <= size; i += 7) {
        uint16_t first = U16(data + i), last = U16(data + i + 2);
        uint16_t const glyph = U16(data + i + 4);
        uint8_t const flags = data[i + 6];
        if (flags & 2)
            last = first;
        if (last < first)
            std::swap(first, last);
        // The terminator's code stays free, as in every real mapping.
        if (last == 0xFFFF)
            last = 0xFFFE;
        if (first > last)
            continue;
        h.Add(first, last, glyph, (flags & 1) != 0);
    }
    bool const bSymbolic = PDF::AreRangesSymbolic(h);
    (void)bSymbolic;
    std::vector<int32_t> const expected = Expected(h);
    TTF::CEncodingRecord r;
    if (!h.StoreFormat4(&r))
        return 0;
    Check(r.format == 4 && r.segCountX2 >= 2);
    Check(r.startCode[r.segCountX2 / 2 - 1] == 0xFFFF);
    for (uint32_t c = 0; c < 0xFFFF; ++c)
        Check(r.Lookup(c) == (expected[c] < 0 ? 0 : expected[c]));
    PDF::CTTFcmapHelper back;
    Check(back.Load(&r));
    TTF::CEncodingRecord again;
    Check(back.StoreFormat4(&again));
    Check(again.segCountX2 == r.segCountX2 && again.count == r.count);
    int const n = r.segCountX2 / 2;
    Check(std::memcmp(again.startCode, r.startCode, 2 * size_t(n)) == 0);
    Check(std::memcmp(again.endCode, r.endCode, 2 * size_t(n)) == 0);
    Check(std::memcmp(again.idDelta, r.idDelta, 2 * size_t(n)) == 0);
    Check(std::memcmp(again.idRangeOffset, r.idRangeOffset, 2 * size_t(n)) == 0);
    Check(r.count == 0 || std::memcmp(again.glyphs, r.glyphs, 2 * size_t(r.count)) == 0);
    TTF::CEncodingRecord f0;
    if (back.StoreFormat0(&f0))
        for (int c = 0; c < 256; ++c)
            Check(f0.glyphs[c] == (expected[size_t(c)] < 0 ? 0 : expected[size_t(c)]));
    std::vector<uint16_t> map(256, 0xFFFF);
    PDF::FillCIDToGIDMap(256, map.data(), &r, 1000, true, nullptr);
    return 0;
}
