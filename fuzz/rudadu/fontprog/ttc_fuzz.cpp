// Collections and TrueType glyph outlines on arbitrary bytes: the member list ends and
// never crashes whatever the counts claim; every member (or the font itself) read as a
// font gives outlines, drawing tests and fingerprints for its glyphs, and the compound
// walks over them end.
#include <rudadu/fontprog/pdffontprogram_outline.h>
#include <rudadu/fontprog/pdffontprogram_ttc.h>
#include <rudadu/fontfile/ttf.h>

#include <duzuru/core/ruvbufferedstream.h>
#include <duzuru/core/ruvhash.h>
#include <duzuru/core/ruvlogger.h>
#include <duzuru/core/ruvstream.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

using O = PDF::CFontOutlineTypes;

void Check(bool bCondition)
{
    if (!bCondition)
        std::abort();
}

// Stands in for a real hash: it adds up the lengths and discards the bytes. With a hash size of 0
// it writes no digest, so EndHash leaves the caller's buffer alone.
struct Counter : RUV::CHashFunction {
    uint64_t n = 0;
    int GetHashSize() const override { return 0; }
    void BeginHash() override { n = 0; }
    void ContinueHash(void const*, unsigned long nLength) override { n += nLength; }
    void EndHash(unsigned char*) override {}
};

// Holds references to the caller's font and cache, so compound walks reuse the outlines already
// made by the direct calls. Both must outlive it.
struct Source : O::COutlineSource {
    TTF::CTTF& font;
    std::vector<O::COutline*>& cache;
    Source(TTF::CTTF& f, std::vector<O::COutline*>& c) : font(f), cache(c) {}
    O::COutline* GetGlyphOutline(int32_t g) override { return PDF::TrueType::GetOutline(font, cache, g, 0); }
};

void Outlines(TTF::CTTF& font)
{
    // The cache holds plain pointers that the vector will not free. ClearOutlines has to run at
    // the end, after the last use of an outline.
    std::vector<O::COutline*> cache;
    int const n = std::min<int>(font.m_maxp.numGlyphs, 300);
    Source source(font, cache);
    Counter hash;
    PDF::TrueType::ComputeFingerprint(font, hash);
    for (int g = 0; g < n; ++g) {
        O::COutline* p = PDF::TrueType::GetOutline(font, cache, g, 0);
        if (p && p->m_nType == O::eOutlinePath) {
            auto const* path = static_cast<O::CPath const*>(p);
            // Equality, not just a bound: a TrueType path has to fill its point array to the last
            // place.
            Check(path->m_nPoints == path->m_nPointCapacity);
        }
        PDF::TrueType::HasGlyphOutline(font, g);
        PDF::TrueType::ComputeGlyphFingerprint(font, hash, g, (g & 1) != 0);
        // Only the flattened result is deleted here, since the outline in p belongs to the cache.
        delete O::FlattenOutline(source, g);
    }
    PDF::TrueType::ClearOutlines(cache);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    static bool const bQuiet = [] {
        RUV::Logging::CLogger::GetInstance().SetLogLevel("rudadu", RUV::Logging::off);
        return true;
    }();
    (void)bQuiet;
    if (size > (1u << 20))
        return 0;
    RUV::CObjectPtr<RUV::CMemoryStream> pMemory(new RUV::CMemoryStream(data, static_cast<unsigned long>(size)));
    RUV::CObjectPtr<RUV::CBufferedInputStream> pInput(new RUV::CBufferedInputStream(pMemory.get(), true));
    PDF::CTrueTypeCollection ttc(pInput.get());
    // A null name has to give the first member. An empty collection is let through without the
    // lookup.
    Check(ttc.GetCount() == 0 || ttc.GetEntry(nullptr) == ttc.GetAt(0));
    unsigned short const szName[] = {'A', ' ', 'b', 0};
    ttc.GetEntry(szName);
    // At most four members are read, whatever number the collection claims.
    for (int i = 0; i < ttc.GetCount() && i < 4; ++i) {
        PDF::CTrueTypeCollection::SEntry const* e = ttc.GetAt(i);
        // A member must start inside the input; an offset equal to the size is already outside.
        Check(e->Offset >= 0 && uint64_t(e->Offset) < size);
        // The lookup by a member's own name must find something. It need not be this member, since
        // two may share a name.
        Check(ttc.GetEntry(e->Name.data()) != nullptr);
        // Each member gets a fresh font object, while all of them read from the one input stream.
        TTF::CTTF font;
        if (font.Read(pInput.get(), e->Name.data(), false))
            Outlines(font);
    }
    // Without members the input is tried as a single font, with no name to select by.
    if (ttc.GetCount() == 0) {
        TTF::CTTF font;
        if (font.Read(pInput.get(), nullptr, false))
            Outlines(font);
    }
    return 0;
}
