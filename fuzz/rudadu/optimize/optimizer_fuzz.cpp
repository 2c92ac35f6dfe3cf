// The optimizer over a document opened from arbitrary bytes: the first byte picks the
// preset (its low three bits, 6 and 7 the font-merging one) and turns on duplicate removal
// and the font analysis (bits 3 and 4), the flattening of signatures (bit 5) and the
// removal of hidden annotations (bit 6); the rest is the PDF, saved to memory with SaveAs.
// Loops in resources, forms and patterns (a pattern selecting itself), reference cycles
// between equal-looking objects and damaged tables must all end; nothing may crash or
// leak.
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
    int const iPreset = iChoice & 7;
    optimizer.SetProfile(iPreset >= 6 ? eOptimizationProfileMergeFonts : static_cast<TPDFOptimizationProfile>(iPreset));
    if (iChoice & 8)
        optimizer.m_bRemoveDuplicates = true;
    if (iChoice & 16)
        optimizer.m_bSubsetFonts = true;
    if (iChoice & 32)
        optimizer.m_bFlattenSignatures = true;
    if (iChoice & 64)
        optimizer.m_iRemoveFlags |= PDF::COptimizerSettings::c_iRemoveHiddenAnnotations;
    PDF::CByteStreamPtr const pOutput(new RUV::CMemoryStream());
    optimizer.SaveAs(pOutput, PDF::CTextString(), PDF::CTextString(), -1, 0, PDF::CString(), PDF::CString());
    optimizer.Close();
    return 0;
}
