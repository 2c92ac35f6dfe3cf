// Two font programs from the input merged (Type 1, CFF, TrueType or OpenType, whatever
// the bytes make), the result written and read back. A merge that answers 0 or 2 must
// leave the receiver as it was: its written bytes may not change. Nothing may crash, run
// away or leak.
//
// Input: a flags byte (merge flags in the low nibble, used-glyph sets in bits 4 and 5),
// the length of the first program (32 bits, little-endian), the first program, the
// second program.
#include <rudadu/fontprog/pdffontprogram.h>

#include <duzuru/core/ruvbufferedstream.h>
#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvlogger.h>
#include <duzuru/core/ruvstream.h>

#include "pdffuzz_font.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

Bytes Write(PDF::CFontProgram& program)
{
    RUV::CObjectPtr<RUV::CMemoryStream> pMemory(new RUV::CMemoryStream());
    {
        RUV::CObjectPtr<RUV::CBufferedOutputStream> pOutput(new RUV::CBufferedOutputStream(pMemory.get(), true));
        if (!program.OnWrite(pOutput.get()))
            return {};
    }
    pMemory->Reset();
    Bytes out(static_cast<size_t>(pMemory->GetLength()));
    if (!out.empty() && pMemory->ReadAll(out.data(), out.size()) != out.size())
        std::abort();
    return out;
}

std::unique_ptr<PDF::CFontProgram> Create(void const* p, size_t n)
{
    RUV::CObjectPtr<RUV::CMemoryStream> pMemory(new RUV::CMemoryStream(p, static_cast<unsigned long>(n)));
    return std::unique_ptr<PDF::CFontProgram>(PDF::CFontProgram::Create(pMemory.get(), nullptr, true));
}

void Run(uint8_t const* data, size_t size)
{
    uint8_t const nFlags = data[0];
    size_t nFirst = size_t(data[1]) | size_t(data[2]) << 8 | size_t(data[3]) << 16 | size_t(data[4]) << 24;
    size_t const nRest = size - 5;
    if (nFirst > nRest)
        nFirst = nRest;
    auto pA = Create(data + 5, nFirst);
    auto pB = Create(data + 5 + nFirst, nRest - nFirst);
    if (!pA || !pB)
        return;
    if (nFlags & 0x10)
        pA->GetGIDSet();
    if (nFlags & 0x20) {
        unsigned char* pSet = pB->GetGIDSet();
        for (int g = 0; pSet && g < pB->m_nGIDSet; g += 2)
            pSet[g] = 1;
    }
    // The receiver's bytes before, when writing is stable.
    Bytes const before = Write(*pA);
    bool const bStable = !before.empty() && Write(*pA) == before;
    int const nGlyphs = pA->OnGetGlyphCount();
    int const nResult = pA->OnMerge(pB.get(), nFlags & 15);
    if (nResult != PDF::CFontProgram::eMergeChanged) {
        if (pA->OnGetGlyphCount() != nGlyphs || (bStable && Write(*pA) != before))
            std::abort();
        return;
    }
    if (pA->OnGetGlyphCount() < nGlyphs)
        std::abort();
    pA->OnGetWidths();
    pA->OnGetCharset();
    pA->OnGetGIDToUnicodeMap();
    for (int g = 0; g < pA->OnGetGlyphCount() && g < 64; ++g)
        pA->OnGetGlyphOutline(g, false);
    Bytes const after = Write(*pA);
    if (after.empty())
        return;
    auto pC = Create(after.data(), after.size());
    if (pC) {
        pC->OnGetGlyphCount();
        pC->OnMerge(pB.get(), nFlags & 15);
    }
    pA->OnMerge(pA.get(), 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    static bool const bQuiet = pdffuzz::QuietLoggers({"rudadu", "ttf"});
    (void)bQuiet;
    if (size > (1u << 20) || size < 6)
        return 0;
    try {
        Run(data, size);
    } catch (RUV::CError*) {
        // Memory running out is reported by throwing; nothing else may be thrown.
    }
    return 0;
}
