// What the font program fuzz targets share: a failed check aborts, a hash that only counts
// what it is given, a program made from the input bytes, and silenced loggers.
#pragma once

#include <rudadu/fontprog/pdffontprogram.h>

#include <duzuru/core/ruvhash.h>
#include <duzuru/core/ruvlogger.h>
#include <duzuru/core/ruvstream.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>

namespace pdffuzz {

inline void Check(bool bCondition)
{
    if (!bCondition)
        std::abort();
}

// Counts the bytes a fingerprint walk feeds it.
struct CSink : RUV::CHashFunction {
    uint64_t n = 0;
    int GetHashSize() const override { return 0; }
    void BeginHash() override {}
    void ContinueHash(void const*, unsigned long nLength) override { n += nLength; }
    void EndHash(unsigned char*) override {}
};

// The program the factory makes of the bytes (null when none), the bytes kept by it.
inline PDF::CFontProgram* MakeProgram(uint8_t const* data, size_t size)
{
    RUV::CObjectPtr<RUV::CMemoryStream> pMemory(
        new RUV::CMemoryStream(const_cast<uint8_t*>(data), static_cast<unsigned long>(size)));
    return PDF::CFontProgram::Create(pMemory.get(), nullptr, true);
}

// The widths, charset, encoding and maps of a program of n glyphs, its first 2000
// outlines and its fingerprints (of the first 64 glyphs too).
inline void QueryMapsOutlinesAndFingerprints(PDF::CFontProgram& program, int n)
{
    PDF::CFontProgram* const p = &program;
    p->OnGetWidths();
    p->OnGetCharset();
    p->OnGetEncoding();
    p->OnGetGIDToUnicodeMap();
    p->OnGetGIDToCIDMap();
    int const nCIDs = p->OnGetCIDCount(nullptr);
    Check(nCIDs >= 0);
    p->OnGetCIDToGIDMap(std::min(nCIDs, 0x10000), false, nullptr);
    int const nOutlines = std::min(n, 2000);
    for (int g = 0; g < nOutlines; ++g) {
        p->OnHasGlyphOutline(g);
        p->OnGetGlyphOutline(g, (g & 1) != 0);
    }
    CSink sink;
    p->OnComputeFingerprint(sink);
    for (int g = 0; g < std::min(n, 64); ++g)
        p->OnComputeGlyphFingerprint(sink, g, false);
}

// Turns the named loggers off; answers true so that a static can run it once.
inline bool QuietLoggers(std::initializer_list<char const*> names)
{
    for (char const* sz : names)
        RUV::Logging::CLogger::GetInstance().SetLogLevel(sz, RUV::Logging::off);
    return true;
}

} // namespace pdffuzz
