// The Type 3 glyph-procedure type parser over arbitrary glyph-procedure bytes, with and
// without the glyph-procedure option, twice over the same parser: both parses agree.
#include <rudadu/document/pdfdoc.h>
#include <rudadu/pdfdocinterp/pdfdoccharproctypeparser.h>
#include <rudadu/pdfdocinterp/pdfdoccontentstreamparser.h>

#include <duzuru/core/ruvstream.h>

#include "pdffuzz_quiet.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// Keeps one document for the whole process and gives every input its own stream and parser. The
// handler precedes the document because the document is constructed with its address. The parity
// of the input's length chooses the option, so 10 bytes parse with it and 11 without.
struct CDoc {
    pdffuzz::CQuietHandler handler;
    PDF::CDocument document{&handler};
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    static CDoc* pDoc = new CDoc();
    PDF::CByteStreamPtr const s(new RUV::CMemoryStream(data, static_cast<unsigned long>(size)));
    PDFDOC::CCharProcTypeParser parser(&pDoc->document, s.get());
    uint32_t const option = size % 2 == 0 ? PDFDOC::CContentStreamParser::eGlyphProcedure : 0u;
    bool abColoured[2] = {false, false};
    double adWidth[2] = {0, 0};
    RUV::CRect aBox[2];
    bool abResult[2];
    for (int i = 0; i < 2; ++i)
        abResult[i] = parser.ParseContent(abColoured[i], adWidth[i], aBox[i], option);
    // Comparing bytes lets a NaN width equal itself, which == would not.
    bool const bSame = abResult[0] == abResult[1] && abColoured[0] == abColoured[1] &&
                       std::memcmp(&adWidth[0], &adWidth[1], sizeof(double)) == 0 &&
                       std::memcmp(&aBox[0], &aBox[1], sizeof(RUV::CRect)) == 0;
    if (!bSame)
        std::abort();
    // Edges may coincide, and a NaN edge passes, since both comparisons are then false.
    if (abResult[0] && !abColoured[0] && (aBox[0].left > aBox[0].right || aBox[0].bottom > aBox[0].top))
        std::abort();
    return 0;
}
