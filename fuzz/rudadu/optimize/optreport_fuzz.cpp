// The image and font reports over a document opened from arbitrary bytes: the first byte
// turns on duplicate removal (bit 0) and the font analysis (bit 1, which also analyses
// annotation appearances), the rest is the PDF. Both reports are written to /dev/null;
// hostile image dimensions, filter chains of any length, fonts without names or
// descriptors and damaged tables must all end without a crash or a leak.
#include <rudadu/optimize/pdfoptimizer.h>

#include <rudadu/syntax/pdfstring.h>

#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvstream.h>

#include "pdffuzz_input.h"
#include "pdffuzz_quiet.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size < 1 || size > (1u << 20))
        return 0;
    uint8_t const iChoice = data[0];
    pdffuzz::CQuietHandler handler;
    PDF::COptimizer optimizer(&handler);
    PDF::CByteStreamPtr const pInput(size > 1 ? new RUV::CMemoryStream(data + 1, static_cast<unsigned long>(size - 1))
                                              : new RUV::CMemoryStream());
    if (!optimizer.Open(pInput.get(), PDF::CTextString("")))
        return 0;
    optimizer.m_bRemoveDuplicates = (iChoice & 1) != 0;
    optimizer.m_bSubsetFonts = (iChoice & 2) != 0;
    bool const bImages = optimizer.ListImages("/dev/null");
    bool const bFonts = optimizer.ListFonts("/dev/null");
    // One analysis for both: they fail or succeed together.
    pdffuzz::Check(bImages == bFonts);
    optimizer.Close();
    return 0;
}
