// The font program factory on arbitrary bytes, then everything a PDF font asks of the
// program: metrics, widths, names and code maps, a subset chosen by the input, a
// duplicated glyph, the preparation for PDF, width fitting, writing and reading back.
// Nothing may crash, run away or leak.
#include <rudadu/fontprog/pdffontprogram.h>
#include <rudadu/tables/pdftables.h>
#include <rudadu/document/pdfvaluetypes.h>

#include <duzuru/core/ruvbufferedstream.h>
#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvgraphics.h>
#include <duzuru/core/ruvlogger.h>
#include <duzuru/core/ruvstream.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

// Gives back the written font, or an empty vector when OnWrite refuses. The caller takes empty to
// mean there is nothing to read back, not a failure.
std::vector<unsigned char> Write(PDF::CFontProgram& program)
{
    RUV::CObjectPtr<RUV::CMemoryStream> pMemory(new RUV::CMemoryStream());
    {
        // The buffered stream is held in this inner scope alone, so it is released before the
        // memory stream is rewound and measured below.
        RUV::CObjectPtr<RUV::CBufferedOutputStream> pOutput(new RUV::CBufferedOutputStream(pMemory.get(), true));
        if (!program.OnWrite(pOutput.get()))
            return {};
    }
    pMemory->Reset();
    std::vector<unsigned char> out(static_cast<size_t>(pMemory->GetLength()));
    // A stream of length zero skips the read. Otherwise a read shorter than the stated length
    // aborts, because the stream would contradict itself.
    if (!out.empty() && pMemory->ReadAll(out.data(), out.size()) != out.size())
        std::abort();
    return out;
}

std::unique_ptr<PDF::CFontProgram> Create(void const* p, size_t n)
{
    RUV::CObjectPtr<RUV::CMemoryStream> pMemory(new RUV::CMemoryStream(p, static_cast<unsigned long>(n)));
    return std::unique_ptr<PDF::CFontProgram>(PDF::CFontProgram::Create(pMemory.get(), nullptr, true));
}

// Runs twice per input: on the program made from the bytes, then on the one read back from its own
// output. Plain queries come first, since the later steps change the program.
void Exercise(PDF::CFontProgramTrueType& p, uint32_t nSeed)
{
    PDF::CTransformMatrix matrix;
    RUV::CRect box;
    p.OnGetFontMatrix(matrix);
    p.OnGetFontBBox(box);
    (void)(p.OnGetAscent() + p.OnGetDescent() + p.OnGetLeading() + p.OnGetCapHeight() + p.OnGetXHeight() +
           p.OnGetItalicAngle());
    (void)p.OnGetFlags();
    (void)p.OnGetFontWeight();
    (void)p.OnGetFontStretch();
    (void)p.OnGetBaseFont();
    uint32_t cpr[2];
    p.OnGetCpr(cpr);
    p.GetAvgWidth();
    p.GetMaxWidth();
    p.OnGetCharset();
    char const* const* pEncoding = p.OnGetEncoding();
    p.OnGetGIDToUnicodeMap();
    p.OnGetGIDToCIDMap();
    PDF::CCodeRanges ranges, inverse;
    p.OnGetUnicodeRanges(ranges, inverse);
    // An inverse range may cover one code but may not run backwards.
    for (size_t i = 0; i < inverse.GetCount(); ++i)
        if (inverse[i].m_nLast < inverse[i].m_nFirst)
            std::abort();
    p.OnGetCIDToGIDMap(256, (nSeed & 1) != 0, pEncoding);
    // Codes rise in steps of 7 from 0x20 plus the seed's low byte. With a low byte of 5 they run
    // from 37 to 2130, and the largest possible is 2380, which fits a 16-bit wchar_t too.
    std::vector<wchar_t> unicodes(300);
    for (size_t i = 0; i < unicodes.size(); ++i)
        unicodes[i] = static_cast<wchar_t>(0x20 + i * 7 + (nSeed & 0xFF));
    p.OnGetCIDToGIDMap(static_cast<int>(unicodes.size()), unicodes.data());
    for (int g = 0; g < p.OnGetGlyphCount() && g < 64; ++g)
        p.OnHasGlyphOutline(g);

    int const n = p.OnGetGlyphCount();
    if (unsigned char* pSet = p.GetGIDSet()) {
        // Setting the lowest bit makes the start odd, so the sequence does not begin at zero.
        uint32_t s = nSeed | 1;
        for (int g = 0; g < n; ++g) {
            s = s * 1103515245u + 12345u;
            // A glyph is kept when the top four bits are zero, about one in sixteen. From s = 1
            // the first value is 0x41C67EA6, whose top digit is 4, so glyph 0 is left out.
            pSet[g] = (s >> 28) == 0;
        }
        p.OnPrepareSubsetting();
        p.GetPrefix();
        if (nSeed & 2)
            p.OnDuplicateGlyph(static_cast<int>(nSeed % static_cast<uint32_t>(n)), 0x41, (nSeed & 4) ? "A" : nullptr);
        p.OnDoSubsetting(2);
    }
    // Bits 3 to 5 of the seed give a value from 0 to 7; a seed of 0x28 gives 5.
    p.OnUpdateForPdf((nSeed >> 3) & 7);
    if (nSeed & 0x40)
        p.SetSymbolic(true);
    if (nSeed & 0x80) {
        static unsigned short const kName[] = {'F', 'u', 'z', 'z', 0};
        double widths[256];
        // The widths stay between 0 and 2999. With a seed of 128, code 0 gets 128 and code 100
        // gets 3828 % 3000 = 828.
        for (int c = 0; c < 256; ++c)
            widths[c] = (c * 37 + nSeed) % 3000;
        // Subsetting may have released the names: the encoding is asked again.
        p.Taylor(kName, (nSeed & 0x100) ? p.OnGetEncoding() : nullptr, widths, 0, nullptr);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    static bool const bQuiet = [] {
        RUV::Logging::CLogger::GetInstance().SetLogLevel("rudadu", RUV::Logging::off);
        return true;
    }();
    (void)bQuiet;
    try {
        std::unique_ptr<PDF::CFontProgram> p = Create(data, size);
        // The cast gives null both for a null program and for one of another class, so this one
        // test ends both cases.
        auto* pTT = dynamic_cast<PDF::CFontProgramTrueType*>(p.get());
        if (!pTT)
            return 0;
        uint32_t nSeed = 0;
        // Every 97th byte feeds the seed, so long inputs stay cheap: 200 bytes contribute those at
        // 0, 97 and 194.
        for (size_t i = 0; i < size; i += 97)
            nSeed = nSeed * 31 + data[i];
        Exercise(*pTT, nSeed);
        std::vector<unsigned char> const out = Write(*pTT);
        if (!out.empty()) {
            std::unique_ptr<PDF::CFontProgram> q = Create(out.data(), out.size());
            // The shifted seed moves each choice down one bit, so the second pass can take other
            // branches than the first.
            if (auto* pBack = dynamic_cast<PDF::CFontProgramTrueType*>(q.get()))
                Exercise(*pBack, nSeed >> 1);
        }
    } catch (RUV::CError*) {
        // Only exhaustion of memory is thrown.
    }
    return 0;
}
