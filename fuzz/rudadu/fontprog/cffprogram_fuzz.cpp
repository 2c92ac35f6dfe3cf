// The CFF program on arbitrary bytes: a program the factory makes gives its metrics,
// widths, names, maps, outlines and fingerprints, is subset and written, and the written
// font reads again with the kept glyph count. Nothing crashes or runs away.
#include <rudadu/fontprog/pdffontprogram.h>
#include <rudadu/fontprog/pdffontprogram_cff.h>
#include <rudadu/document/pdfvaluetypes.h>

#include <duzuru/core/ruvbufferedstream.h>
#include <duzuru/core/ruvgraphics.h>
#include <duzuru/core/ruvhash.h>
#include <duzuru/core/ruvlogger.h>
#include <duzuru/core/ruvstream.h>

#include "pdffuzz_font.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

using pdffuzz::Check;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    // The static initialiser silences the logger once per process, not once per input.
    static bool const bQuiet = pdffuzz::QuietLoggers({"rudadu"});
    (void)bQuiet;
    if (size > (1u << 20))
        return 0;
    std::unique_ptr<PDF::CFontProgram> p(pdffuzz::MakeProgram(data, size));
    // The cast also yields null when no program was made, so one test covers both cases.
    auto* pCFF = dynamic_cast<PDF::CFontProgramType1C*>(p.get());
    if (!pCFF)
        return 0;
    int const n = p->OnGetGlyphCount();
    // These results are dropped; the queries only have to return.
    p->OnGetBaseFont();
    p->OnGetFlags();
    p->OnGetAscent();
    p->OnGetDescent();
    p->OnGetFirstChar();
    p->OnGetLastChar();
    PDF::CTransformMatrix m;
    p->OnGetFontMatrix(m);
    RUV::CRect box;
    p->OnGetFontBBox(box);
    pdffuzz::QueryMapsOutlinesAndFingerprints(*p, n);
    // More than two glyphs makes glyph 1 valid for duplication, and the size test keeps the reads
    // from the end of data in range.
    if (n > 2 && size > 8) {
        p->OnDuplicateGlyph(1, 0x41, nullptr);
        unsigned char* pSet = p->GetGIDSet();
        if (pSet) {
            // The last byte sets a step of 1 to 7: 9 gives 1 + 9 % 7 = 3, marking glyphs 0, 3, 6
            // and so on. Glyph 0 is marked whatever the step.
            for (int g = 0; g < p->OnGetGlyphCount(); g += 1 + data[size - 1] % 7)
                pSet[g] = 1;
            p->OnPrepareSubsetting();
            p->OnDoSubsetting(data[size - 2] & 1 ? 1 : 2);
        }
    }
    // Taken after duplication and subsetting, so this is the count the written font is held to.
    int const nKept = p->OnGetGlyphCount();
    RUV::CObjectPtr<RUV::CMemoryStream> pOut(new RUV::CMemoryStream());
    bool bWritten = false;
    {
        RUV::CObjectPtr<RUV::CBufferedOutputStream> pOutput(new RUV::CBufferedOutputStream(pOut.get(), true));
        bWritten = p->OnWrite(pOutput.get());
    }
    // A refused write is an accepted outcome and ends the run.
    if (!bWritten)
        return 0;
    pOut->Reset();
    std::vector<uint8_t> bytes;
    uint8_t buf[4096];
    for (;;) {
        // The signed result lets one test stop at zero or a negative value.
        long const nRead = long(pOut->Read(buf, sizeof buf));
        if (nRead <= 0)
            break;
        bytes.insert(bytes.end(), buf, buf + nRead);
    }
    std::unique_ptr<PDF::CFontProgram> q(pdffuzz::MakeProgram(bytes.data(), bytes.size()));
    // The counts are compared only if the factory makes a program from the written bytes.
    if (q)
        Check(q->OnGetGlyphCount() == nKept);
    return 0;
}
