// What the font program fuzz targets share: a failed check aborts, a hash that only counts
// what it is given, a program made from the input bytes, and silenced loggers.
#pragma once

#include <rudadu/pdffontprogram.h>

#include <duzuru/ruvhash.h>
#include <duzuru/ruvlogger.h>
#include <duzuru/ruvstream.h>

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

// Turns the named loggers off; answers true so that a static can run it once.
inline bool QuietLoggers(std::initializer_list<char const*> names)
{
    for (char const* sz : names)
        RUV::Logging::CLogger::GetInstance().SetLogLevel(sz, RUV::Logging::off);
    return true;
}

} // namespace pdffuzz
