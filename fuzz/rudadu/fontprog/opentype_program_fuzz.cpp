// The OpenType program on arbitrary bytes: a program the factory makes from "OTTO" data
// gives its metrics, widths, names, maps, every outline and fingerprints, is converted to
// a plain program and to TrueType, subset and written, and the written font reads again
// with the kept glyph count. Nothing crashes or runs away.
#include <rudadu/fontprog/pdffontprogram.h>
#include <rudadu/fontprog/pdffontprogram_opentype.h>
#include <rudadu/document/pdfvaluetypes.h>

#include <duzuru/core/ruvbufferedstream.h>
#include <duzuru/core/ruvgraphics.h>
#include <duzuru/core/ruvhash.h>
#include <duzuru/core/ruvlogger.h>
#include <duzuru/core/ruvstream.h>

#include "pdffuzz_font.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

using pdffuzz::Check;

// Rewinds first, because the stream stands at its end after writing. It then collects blocks of up
// to 4096 bytes until a read gives nothing.
std::vector<uint8_t> Bytes(RUV::CMemoryStream* pStream)
{
    pStream->Reset();
    std::vector<uint8_t> bytes;
    uint8_t buf[4096];
    for (;;) {
        long const nRead = long(pStream->Read(buf, sizeof buf));
        if (nRead <= 0)
            break;
        bytes.insert(bytes.end(), buf, buf + nRead);
    }
    return bytes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    static bool const bQuiet = pdffuzz::QuietLoggers({"rudadu", "ttf"});
    (void)bQuiet;
    // The lower bound also covers the reads of the last two bytes, which serve as controls below.
    if (size > (1u << 20) || size < 8)
        return 0;
    std::unique_ptr<PDF::CFontProgram> p(pdffuzz::MakeProgram(data, size));
    auto* pOTF = dynamic_cast<PDF::CFontProgramOpenType*>(p.get());
    if (!pOTF)
        return 0;
    // The last byte is part of the font and also steers the run. Bits 7 to 4 choose the
    // conversion, the duplicate, the setters and the TrueType rebuild, bit 3 is passed to that
    // rebuild, and the whole value sets the subset's step.
    uint8_t const nControl = data[size - 1];
    // Counted before any change; the maps and outlines are asked for this many glyphs.
    int const n = p->OnGetGlyphCount();
    p->OnIsCID();
    p->OnGetBaseFont();
    p->OnGetFlags();
    p->OnGetAscent();
    p->OnGetDescent();
    p->OnGetLeading();
    p->OnGetCapHeight();
    p->OnGetXHeight();
    p->OnGetItalicAngle();
    p->OnGetFontWeight();
    p->OnGetFontStretch();
    PDF::CTransformMatrix m;
    p->OnGetFontMatrix(m);
    RUV::CRect box;
    p->OnGetFontBBox(box);
    uint32_t ranges[2] = {};
    p->OnGetCpr(ranges);
    pdffuzz::QueryMapsOutlinesAndFingerprints(*p, n);
    if (nControl & 0x80) {
        // Converted before the duplicate and the subset, so it works on the whole font. The result
        // is owned here and may be null.
        std::unique_ptr<PDF::CFontProgram> c(pOTF->ConvertToCFForTTF());
        if (c)
            Check(c->OnGetGlyphCount() <= 0xFFFF);
    }
    // Glyph 1 is duplicated below, so it has to exist.
    if (n > 2) {
        if (nControl & 0x40)
            p->OnDuplicateGlyph(1, 0x41, nullptr);
        if (nControl & 0x20) {
            p->OnSetFontBBox(PDF::CRect(-40000, -40000, 40000, 40000));
            p->OnSetFontWeight(700);
            p->OnSetItalicAngle(-12.5);
        }
        // Asked for after the duplicate, and the loop reads the glyph count afresh, so an added
        // glyph can be chosen as well.
        unsigned char* pSet = p->GetGIDSet();
        if (pSet) {
            // The step runs from 1 to 7. A control byte of 0x45 is 69, and 69 % 7 = 6, so glyphs
            // 0, 7, 14 and so on are kept.
            for (int g = 0; g < p->OnGetGlyphCount(); g += 1 + nControl % 7)
                pSet[g] = 1;
            // When preparation fails, glyph 0 is marked again so that the subset is not empty.
            if (!p->OnPrepareSubsetting())
                pSet[0] = 1;
            p->OnDoSubsetting(data[size - 2] & 1 ? 1 : 2);
        }
    }
    if (nControl & 0x10) {
        // Rebuilt as TrueType; what is written reads again.
        RUV::CObjectPtr<RUV::CMemoryStream> pTTF(new RUV::CMemoryStream());
        bool bTTF = false;
        {
            RUV::CObjectPtr<RUV::CBufferedOutputStream> pOutput(new RUV::CBufferedOutputStream(pTTF.get(), true));
            // Flushed inside the scope and only after a successful write, so a flush that fails
            // counts as a font not written.
            bTTF = p->OnWrite(pOutput.get(), nullptr, "fuzz.ttf", false, (nControl & 8) != 0) && pOutput->Flush();
        }
        if (bTTF) {
            std::vector<uint8_t> const ttf = Bytes(pTTF.get());
            // The rebuilt font need not be accepted, but if it is, it must come back as type 2.
            std::unique_ptr<PDF::CFontProgram> t(pdffuzz::MakeProgram(ttf.data(), ttf.size()));
            if (t)
                Check(t->OnGetType() == 2);
        }
    }
    // Taken after the subset and the rebuild, so it is the count the final file has to show.
    int const nKept = p->OnGetGlyphCount();
    RUV::CObjectPtr<RUV::CMemoryStream> pOut(new RUV::CMemoryStream());
    bool bWritten = false;
    {
        RUV::CObjectPtr<RUV::CBufferedOutputStream> pOutput(new RUV::CBufferedOutputStream(pOut.get(), true));
        bWritten = p->OnWrite(pOutput.get()) && pOutput->Flush();
    }
    // Refusing to write is a valid answer and ends the run.
    if (!bWritten)
        return 0;
    std::vector<uint8_t> const bytes = Bytes(pOut.get());
    std::unique_ptr<PDF::CFontProgram> q(pdffuzz::MakeProgram(bytes.data(), bytes.size()));
    if (q) {
        // The written font must come back as the same class, with the count noted before writing.
        Check(dynamic_cast<PDF::CFontProgramOpenType*>(q.get()) != nullptr);
        Check(q->OnGetGlyphCount() == nKept);
        for (int g = 0; g < std::min(nKept, 64); ++g)
            q->OnGetGlyphOutline(g, false);
    }
    return 0;
}
