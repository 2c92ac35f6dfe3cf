// The charstring walkers and the cubic-to-quadratic approximation on arbitrary bytes.
// The first byte chooses: 0 Type 1 glyphs and subroutines cut from the bytes, 1 a CFF
// font set, 2 cubics. Outlines fill exactly the arrays the counting pass sized, compound
// walks over seac glyphs end, and every approximation ends at the cubic's end point with
// at most 6 points.
#include <rudadu/fontfile/cff.h>
#include <rudadu/fontprog/pdffontprogram_outline_walkers.h>
#include <rudadu/fontfile/pfb.h>

#include <duzuru/core/ruvbufferedstream.h>
#include <duzuru/core/ruvlogger.h>
#include <duzuru/core/ruvstream.h>

#include "pdffuzz_font.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

using pdffuzz::Check;

using O = PDF::CFontOutlineTypes;

// A missing outline and one that is not a path both pass. For a path, the points and hints written
// may not exceed the room allotted to them.
void CheckOutline(O::COutline const* p)
{
    if (!p || p->m_nType != O::eOutlinePath)
        return;
    auto const* path = static_cast<O::CPath const*>(p);
    Check(path->m_nPoints <= path->m_nPointCapacity && path->m_nHints <= path->m_nHintCapacity);
}

// Makes each outline at most once and owns it. Pointers handed out stay valid as long as this
// object, so callers must not delete them.
template <class F>
struct Source : O::COutlineSource {
    F make;
    std::vector<std::unique_ptr<O::COutline>> cache;
    std::vector<bool> made;
    Source(F f, int n) : make(f), cache(size_t(n)), made(size_t(n)) {}
    O::COutline* GetGlyphOutline(int32_t g) override
    {
        // Compound glyphs can name any index, so one outside the cache answers null instead of
        // reaching the vectors.
        if (g < 0 || g >= int32_t(cache.size()))
            return nullptr;
        if (!made[size_t(g)]) {
            // Marked before the outline is made, and apart from the cached pointer, so a glyph
            // whose program yields null is not parsed again.
            made[size_t(g)] = true;
            cache[size_t(g)].reset(make(g));
        }
        return cache[size_t(g)].get();
    }
};

// Cuts the bytes into nine equal pieces, six glyphs and then three subroutines, with the remainder
// in the last. For 100 bytes a piece is 11, and the last starts at 88 and gets 12. Below nine
// bytes only the last subroutine has content.
void Type1(uint8_t const* data, size_t size)
{
    // A Type 1 seac names its parts by StandardEncoding codes, so codes such as 65 for A and 194
    // for acute have a glyph to find here.
    char const* const names[] = {".notdef", "A", "acute", "Aacute", "B", "dieresis"};
    constexpr int kGlyphs = 6, kSubrs = 3;
    PFB::CPFB font;
    font.AllocGlyphs(kGlyphs);
    font.AllocSubrs(kSubrs);
    size_t const piece = size / (kGlyphs + kSubrs);
    for (int i = 0; i < kGlyphs + kSubrs; ++i) {
        uint8_t const* p = data + piece * size_t(i);
        size_t const n = i == kGlyphs + kSubrs - 1 ? size - piece * size_t(i) : piece;
        unsigned char* prog = PFB::CPFB::NewProgram(p, int64_t(n));
        if (i < kGlyphs) {
            font.m_pGlyphNames[i] = font.Dup(names[i]);
            font.m_pGlyphs[i] = prog;
            font.m_pGlyphLengths[i] = int64_t(n);
        } else {
            font.m_pSubrs[i - kGlyphs] = prog;
            font.m_pSubrLengths[i - kGlyphs] = int64_t(n);
        }
    }
    // Odd glyphs are converted with the flag set and even ones without, so one run covers both
    // settings.
    auto make = [&font](int32_t g) {
        PDF::CType1CharstringToOutlineConverter w(font, (g & 1) != 0);
        return w.Parse(font.m_pGlyphs[g], static_cast<unsigned long>(font.m_pGlyphLengths[g]));
    };
    Source<decltype(make)> source(make, kGlyphs);
    // The box and the flags are shared by all six glyphs and not reset between them. The flags
    // hold one byte per glyph.
    RUV::CRect box(0, 0, 0, 0);
    std::vector<uint8_t> flags(kGlyphs, 0);
    for (int g = 0; g < kGlyphs; ++g) {
        CheckOutline(source.GetGlyphOutline(g));
        // The flattened outline belongs to the caller, unlike the cached one above. Deleting a
        // null result does nothing.
        delete O::FlattenOutline(source, g);
        PDF::CType1CharstringToBBoxConverter b(font);
        b.Parse(font.m_pGlyphs[g], static_cast<unsigned long>(font.m_pGlyphLengths[g]), box);
        PDF::CType1SeacChecker s(font, flags.data());
        s.m_nCount = 0;
        // The qualified name calls the base parser's own Parse, whatever the checker declares
        // under that name.
        s.PFB::CType1CharStringParser::Parse(font.m_pGlyphs[g], static_cast<unsigned long>(font.m_pGlyphLengths[g]));
    }
}

void Type2(uint8_t const* data, size_t size)
{
    RUV::CObjectPtr<RUV::CMemoryStream> pMemory(new RUV::CMemoryStream(data, static_cast<unsigned long>(size)));
    RUV::CObjectPtr<RUV::CBufferedInputStream> pInput(new RUV::CBufferedInputStream(pMemory.get(), true));
    CFF::CCFF cff;
    if (!cff.Read(pInput.get(), false))
        return;
    CFF::CDictionary* d = cff.GetDictionary(0);
    if (!d)
        return;
    // Caps the walk at 200 glyphs, so a font that claims many does not make the run crawl.
    int const n = std::min<int>(d->GetGlyphCount(), 200);
    auto make = [d](int32_t g) {
        PDF::CType2CharstringToOutlineConverter w(d, (g & 1) != 0);
        return w.Parse(g);
    };
    Source<decltype(make)> source(make, n);
    // Sized by the full glyph count rather than by n, since a glyph under test may refer to one
    // beyond the first 200. The extra byte keeps data() usable when the count is zero.
    std::vector<uint8_t> seac(size_t(d->GetGlyphCount()) + 1, 0);
    std::vector<uint8_t> gsubrs(size_t(cff.m_GlobalSubrs.m_nCount) + 1, 0);
    for (int g = 0; g < n; ++g) {
        CheckOutline(source.GetGlyphOutline(g));
        delete O::FlattenOutline(source, g);
        PDF::CType2CharstringToOutlineConverter c(d, false);
        // Runs the counting pass alone, with a fresh converter, apart from the full parse made
        // through the source.
        c.CountPoints(g);
        PDF::CType2CharstringChecker e(d);
        e.IsEmpty(g);
        PDF::CType2SeacChecker s(d, seac.data());
        s.Parse(g);
        PDF::CType2GSubrChecker u(d, gsubrs.data());
        u.Parse(g);
    }
}

void Cubics(uint8_t const* data, size_t size)
{
    // Each cubic takes 16 bytes, and a shorter tail is ignored.
    for (size_t i = 0; i + 16 <= size; i += 16) {
        O::CPoint p[4];
        for (int k = 0; k < 4; ++k) {
            // A big-endian signed 16-bit number in quarter units: bytes 01 02 give 258 / 4 = 64.5,
            // and FF FC give -1. Point k has its x at offset 4k and its y at 4k + 2.
            auto v = [&](size_t j) { return double(int16_t(data[i + j] << 8 | data[i + j + 1])) / 4; };
            p[k] = {v(4 * size_t(k)), v(4 * size_t(k) + 2)};
        }
        // Results are read from index 1 up to r, so the limit of 6 points needs 7 places.
        O::CPoint dst[7];
        uint8_t kinds[7];
        int const r = O::CPath::CubicToQuadratic(p, dst, kinds);
        Check(r >= 1 && r <= 6);
        // The comparison is exact: the last point must be the cubic's end itself, not a rounded
        // neighbour, or joined curves would leave gaps.
        Check(dst[r].x == p[3].x && dst[r].y == p[3].y);
        for (int k = 1; k <= r; ++k)
            Check(kinds[k] == O::ePointLine || kinds[k] == O::ePointQuadratic);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    static bool const bQuiet = pdffuzz::QuietLoggers({"rudadu"});
    (void)bQuiet;
    if (size < 1 || size > (1u << 18))
        return 0;
    // The remainder lets every first byte choose a mode; 5, for example, runs the cubics. The byte
    // itself is not passed on.
    switch (data[0] % 3) {
    case 0:
        Type1(data + 1, size - 1);
        break;
    case 1:
        Type2(data + 1, size - 1);
        break;
    default:
        Cubics(data + 1, size - 1);
        break;
    }
    return 0;
}
