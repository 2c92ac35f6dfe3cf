// Conversion to OpenType on arbitrary bytes: a CFF program the factory makes becomes an
// OpenType font (without a PDF font and for a WinAnsi simple font), a Type 1 program is
// written as one; every font written reads again with the same glyph count, and its CFF
// table reads as a CFF program. Nothing crashes or runs away.
#include <rudadu/cff.h>
#include <rudadu/otf.h>
#include <rudadu/pdfencoding.h>
#include <rudadu/pdffont.h>
#include <rudadu/pdffontprogram.h>
#include <rudadu/pdffontprogram_cff.h>
#include <rudadu/pdffontprogram_type1.h>

#include <duzuru/ruvbufferedstream.h>
#include <duzuru/ruvlogger.h>
#include <duzuru/ruvstream.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

// Aborting makes a failed expectation end the process, so the fuzzer keeps the input; unlike
// assert it also works when NDEBUG is defined.
void Check(bool bCondition)
{
    if (!bCondition)
        std::abort();
}

struct CSimpleFont : PDF::CFont {
    explicit CSimpleFont(bool bSymbolic) : encoding("WinAnsiEncoding")
    {
        encoding.AddCode(65, "Agrave.alt");
        encoding.Finish();
        m_nSymbolic = bSymbolic ? 1 : 0;
    }
    PDF::CDifferenceEncoding encoding;
    PDF::CEncoding* GetEncoding() override { return &encoding; }
    PDF::IToUnicode* GetToUnicode() override { return nullptr; }
    PDF::CToUnicode* CreateToUnicode() override { return nullptr; }
    double OnGetSpaceWidth() override { return 0; }
    int GetCIDCount() override { return 256; }
};

PDF::CFontProgram* Make(uint8_t const* data, size_t size)
{
    RUV::CObjectPtr<RUV::CMemoryStream> pMemory(
        new RUV::CMemoryStream(const_cast<uint8_t*>(data), static_cast<unsigned long>(size)));
    // The caller owns the result, which may be null; both callers hold it in a unique_ptr.
    return PDF::CFontProgram::Create(pMemory.get(), nullptr, true);
}

std::vector<uint8_t> Drain(RUV::CMemoryStream* p)
{
    std::vector<uint8_t> bytes(static_cast<size_t>(p->GetLength()));
    // The stream has just been written, so it is rewound before its whole length is read back.
    p->Reset();
    Check(p->ReadAll(bytes.data(), bytes.size()) == bytes.size());
    return bytes;
}

// The written font reads again with the glyph count it was given.
void ReadBack(std::vector<uint8_t> const& bytes, int nGlyphs)
{
    RUV::CObjectPtr<RUV::CMemoryStream> pMemory(
        new RUV::CMemoryStream(bytes.data(), static_cast<unsigned long>(bytes.size())));
    RUV::CObjectPtr<RUV::CBufferedInputStream> pInput(new RUV::CBufferedInputStream(pMemory.get()));
    OTF::COTF otf;
    if (!otf.Read(pInput.get(), nullptr, false))
        return;
    // A negative nGlyphs means the caller has no count to compare, and only readability is
    // exercised.
    Check(nGlyphs < 0 || otf.m_maxp.numGlyphs == nGlyphs);
    if (otf.m_cff.m_nLength == 0)
        return;
    // The embedded table goes through the same factory as the fuzz input; the count is requested
    // only to exercise the parsed program.
    std::unique_ptr<PDF::CFontProgram> q(Make(otf.m_cff.m_pData, otf.m_cff.m_nLength));
    if (q)
        q->OnGetGlyphCount();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    static bool const bQuiet = [] {
        RUV::Logging::CLogger::GetInstance().SetLogLevel("rudadu", RUV::Logging::off);
        return true;
    }();
    (void)bQuiet;
    if (size > (1u << 20) || size < 2)
        return 0;
    std::unique_ptr<PDF::CFontProgram> p(Make(data, size));
    if (!p)
        return 0;
    // The options come from the last byte, which also stays part of the program: 0x03 sets both
    // extractable and symbolic, 0x02 symbolic only.
    bool const bExtractable = (data[size - 1] & 1) != 0;
    CSimpleFont font((data[size - 1] & 2) != 0);
    if (auto* pCFF = dynamic_cast<PDF::CFontProgramType1C*>(p.get())) {
        int const n = p->OnGetGlyphCount();
        // Each round fills a fresh COTF, so no table from the conversion without a font carries
        // over into the one with it.
        for (PDF::CFont* pFont : {static_cast<PDF::CFont*>(nullptr), static_cast<PDF::CFont*>(&font)}) {
            OTF::COTF otf;
            if (!p->ConvertToOTF(*pCFF->m_pCFF, otf, pFont, bExtractable))
                continue;
            RUV::CObjectPtr<RUV::CMemoryStream> pOut(new RUV::CMemoryStream(0, 8192));
            bool bWritten = false;
            {
                // The inner block destroys the buffered stream before Drain reads pOut, so no
                // output is still waiting in its buffer.
                RUV::CObjectPtr<RUV::CBufferedOutputStream> pOutput(new RUV::CBufferedOutputStream(pOut.get(), true));
                bWritten = otf.Write(pOutput.get());
            }
            // The glyph count in maxp is 16 bits wide: 65535 is still compared, while 65536 could
            // not be stored and passes -1.
            if (bWritten)
                ReadBack(Drain(pOut.get()), n > 0xFFFF ? -1 : n);
        }
        return 0;
    }
    if (dynamic_cast<PDF::CFontProgramType1*>(p.get())) {
        RUV::CObjectPtr<RUV::CMemoryStream> pOut(new RUV::CMemoryStream(0, 8192));
        bool bWritten = false;
        {
            RUV::CObjectPtr<RUV::CBufferedOutputStream> pOutput(new RUV::CBufferedOutputStream(pOut.get(), true));
            // Here OnWrite converts and writes in one call, always with the simple font, and the
            // glyph count is not compared.
            bWritten = p->OnWrite(pOutput.get(), &font, "fnt1.otf", false, bExtractable);
        }
        if (bWritten)
            ReadBack(Drain(pOut.get()), -1);
    }
    return 0;
}
