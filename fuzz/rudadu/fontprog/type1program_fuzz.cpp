// The Type 1 program on arbitrary bytes: the factory, then metrics, widths, names, the
// encoding and code maps, every outline with and without hints, a duplicated glyph, a
// subset chosen by the input with its seac components, merging and writing. Nothing may crash,
// run away or leak.
#include <rudadu/fontprog/pdffontprogram_type1.h>
#include <rudadu/document/pdfvaluetypes.h>
#include <rudadu/fontfile/pfb.h>

#include <duzuru/core/ruvbufferedstream.h>
#include <duzuru/core/ruvgraphics.h>
#include <duzuru/core/ruvhash.h>
#include <duzuru/core/ruvlogger.h>
#include <duzuru/core/ruvstream.h>

#include <cstdint>
#include <cstdlib>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    static bool const bQuiet = [] {
        RUV::Logging::CLogger::GetInstance().SetLogLevel("rudadu", RUV::Logging::off);
        return true;
    }();
    (void)bQuiet;
    RUV::CObjectPtr<RUV::CMemoryStream> pMemory(new RUV::CMemoryStream(data, static_cast<unsigned long>(size)));
    std::unique_ptr<PDF::CFontProgram> pProgram(PDF::CFontProgram::Create(pMemory.get(), nullptr, true));
    auto* p = dynamic_cast<PDF::CFontProgramType1*>(pProgram.get());
    if (!p)
        return 0;
    PDF::CTransformMatrix matrix;
    RUV::CRect box;
    p->OnGetFontMatrix(matrix);
    p->OnGetFontBBox(box);
    (void)(p->OnGetAscent() + p->OnGetDescent() + p->OnGetItalicAngle() + p->OnGetStemV() + p->OnGetStemH());
    (void)(p->OnGetFlags() + p->OnGetFontWeight() + p->OnGetFirstChar() + p->OnGetLastChar());
    p->OnGetBaseFont();
    int const n = p->OnGetGlyphCount();
    double const* pWidths = p->OnGetWidths();
    char const* const* pNames = p->OnGetCharset();
    char const* const* pEncoding = p->OnGetEncoding();
    p->OnGetGIDToUnicodeMap();
    // The map covers 256 codes. A value of 0xFFFF is let through as no glyph, and any other has to
    // be below the glyph count.
    if (pEncoding && p->OnGetCIDToGIDMap(256, false, pEncoding)) {
        for (int c = 0; c < 256; ++c)
            if (p->m_pCIDToGIDMap[c] != 0xFFFF && p->m_pCIDToGIDMap[c] >= n)
                std::abort();
    }
    // Reading each width and name up to n lets a memory checker notice an array shorter than the
    // glyph count. The sum gives the reads a use.
    double dSum = 0;
    for (int g = 0; g < n; ++g) {
        dSum += pWidths[g];
        (void)pNames[g];
        p->OnHasGlyphOutline(g);
        p->OnGetGlyphOutline(g, (g & 1) != 0);
    }
    (void)dSum;
    // One MD5 takes the font's fingerprint and then up to 64 glyph fingerprints. Its digest is 16
    // bytes, which sizes the buffer.
    RUV::CHashMD5 hash;
    hash.BeginHash();
    p->OnComputeFingerprint(hash);
    for (int g = 0; g < n && g < 64; ++g)
        p->OnComputeGlyphFingerprint(hash, g, false);
    unsigned char digest[16];
    hash.EndHash(digest);

    // The first byte picks the glyph, so 200 in a font of 150 gives glyph 50. The test for n keeps
    // the remainder from dividing by zero, and the last byte becomes the code.
    if (n > 0)
        p->OnDuplicateGlyph(static_cast<int>(data[0]) % n, data[size - 1], "dup");
    if (unsigned char* pSet = p->GetGIDSet()) {
        // Keeps a glyph when the low two bits of its byte are zero: 0x44 keeps, 0x41 drops. The
        // remainder wraps round when there are more glyphs than bytes. The count is read again
        // because of the duplicate.
        for (int g = 0; g < p->OnGetGlyphCount(); ++g)
            pSet[g] = (data[static_cast<size_t>(g) % size] & 3) == 0;
        // Preparation comes between choosing and subsetting, so that components needed by kept
        // seac glyphs can join the set first.
        p->OnPrepareSubsetting();
        p->OnDoSubsetting(2);
        // Outlines were already asked for before the subset. Asking again shows whether any of
        // them still rests on released data.
        for (int g = 0; g < p->OnGetGlyphCount(); ++g)
            p->OnGetGlyphOutline(g, false);
        p->OnGetWidths();
    }
    // Merging the untouched program into the subset.
    RUV::CObjectPtr<RUV::CMemoryStream> pAgain(new RUV::CMemoryStream(data, static_cast<unsigned long>(size)));
    std::unique_ptr<PDF::CFontProgram> pOther(PDF::CFontProgram::Create(pAgain.get(), nullptr, true));
    // Only a merge that changed the program asks for the widths and names again, since these have
    // to follow the new glyphs.
    if (p->OnMerge(pOther.get(), 8) == PDF::CFontProgram::eMergeChanged) {
        p->OnGetWidths();
        p->OnGetCharset();
    }
    RUV::CObjectPtr<RUV::CMemoryStream> pOut(new RUV::CMemoryStream());
    {
        RUV::CObjectPtr<RUV::CBufferedOutputStream> pOutput(new RUV::CBufferedOutputStream(pOut.get(), true));
        // Both writes go to the same stream, one after the other, and the result is not read back.
        // The second passes a file name and a flag from the first input byte.
        p->OnWrite(pOutput.get());
        p->OnWrite(pOutput.get(), nullptr, "fnt1.pfb", (data[0] & 1) != 0, false);
    }
    return 0;
}
