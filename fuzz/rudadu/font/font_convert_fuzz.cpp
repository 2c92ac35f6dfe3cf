// The conversions of font programs on arbitrary bytes: a program the factory makes
// (Type 1, CFF or TrueType) is converted to TrueType on its own and for a simple PDF
// font, and to Type 1 for that font; a CFF program becomes an OpenType font on its own and
// for that font, and CFF, Type 1 and OpenType programs write ".otf" files. The results
// are written and read back with the glyph counts the conversions promise. Nothing crashes or runs away, whatever the
// outlines, matrices and compounds (glyphs using themselves included).
#include <rudadu/fontfile/cff.h>
#include <rudadu/fontfile/otf.h>
#include <rudadu/font/pdfencoding.h>
#include <rudadu/font/pdffont.h>
#include <rudadu/fontprog/pdffontprogram.h>
#include <rudadu/fontprog/pdffontprogram_cff.h>
#include <rudadu/syntax/pdfobject.h>
#include <rudadu/document/pdfvaluetypes.h>
#include <rudadu/fontfile/pfb.h>
#include <rudadu/fontfile/ttf.h>

#include <duzuru/core/ruvbufferedstream.h>
#include <duzuru/core/ruvlogger.h>
#include <duzuru/core/ruvstream.h>

#include "pdffuzz_font.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

using pdffuzz::Check;

// A simple WinAnsi font over the program (lent), its descriptor flags from the input.
class CFuzzFont : public PDF::CFont {
public:
    CFuzzFont(PDF::CFontProgram* p, int nFlags, bool bSymbolic)
        : m_encoding("WinAnsiEncoding"), m_descriptor(nullptr, Descriptor(nFlags)), m_file(nullptr, PDF::CObjectPtr())
    {
        m_encoding.Finish();
        m_file.SetFontProgram(p);
        m_descriptor.SetFontFile(&m_file);
        m_nSymbolic = bSymbolic ? 1 : 0;
    }
    ~CFuzzFont() override { m_file.GetFontProgram(true); }
    PDF::CEncoding* GetEncoding() override { return &m_encoding; }
    PDF::IToUnicode* GetToUnicode() override { return nullptr; }
    PDF::CToUnicode* CreateToUnicode() override { return nullptr; }
    PDF::CFontDescriptor* GetFontDescriptor() override { return &m_descriptor; }
    unsigned short const* GetBaseFont() override { return m_base; }
    double OnGetSpaceWidth() override { return 0; }

private:
    static PDF::CObjectPtr Descriptor(int nFlags)
    {
        PDF::CObjectPtr p(new PDF::CDictionaryObject());
        p->AddEntry("Flags", PDF::CObjectPtr(new PDF::CIntegerObject(nFlags)));
        return p;
    }

    unsigned short m_base[9] = {'F', 'u', 'z', 'z', ' ', 'F', 'o', 'n', 0};
    PDF::CDifferenceEncoding m_encoding;
    PDF::CFontDescriptor m_descriptor;
    PDF::CFontFile m_file;
};

std::vector<uint8_t> Bytes(RUV::CMemoryStream* p)
{
    p->Reset();
    std::vector<uint8_t> out;
    uint8_t buf[4096];
    for (;;) {
        long const n = long(p->Read(buf, sizeof buf));
        if (n <= 0)
            break;
        out.insert(out.end(), buf, buf + n);
    }
    return out;
}

void TrueType(PDF::CFontProgram& p, PDF::CFont* pFont, bool bExtractable)
{
    TTF::CTTF ttf;
    bool const bConverted = p.ConvertToTTF(ttf, pFont, bExtractable);
    int const nGlyphs = p.OnGetGlyphCount();
    Check(bConverted == (nGlyphs > 0 && nGlyphs <= 0xFFFF));
    if (!bConverted)
        return;
    RUV::CObjectPtr<RUV::CMemoryStream> pOut(new RUV::CMemoryStream());
    {
        RUV::CObjectPtr<RUV::CBufferedOutputStream> pOutput(new RUV::CBufferedOutputStream(pOut.get(), true));
        Check(ttf.Write(pOutput.get()));
    }
    std::vector<uint8_t> const bytes = Bytes(pOut.get());
    TTF::CTTF back;
    RUV::CObjectPtr<RUV::CMemoryStream> pIn(
        new RUV::CMemoryStream(const_cast<uint8_t*>(bytes.data()), static_cast<unsigned long>(bytes.size())));
    RUV::CObjectPtr<RUV::CBufferedInputStream> pInput(new RUV::CBufferedInputStream(pIn.get(), true));
    Check(back.Read(pInput.get(), nullptr, false));
    Check(back.m_maxp.numGlyphs == nGlyphs);
    Check(back.m_head.unitsPerEm == 1000);
    // The program reads it again, and every glyph's outline is there to walk.
    std::unique_ptr<PDF::CFontProgram> q(pdffuzz::MakeProgram(bytes.data(), bytes.size()));
    Check(q && q->OnGetGlyphCount() == nGlyphs);
    for (int g = 0; g < nGlyphs; ++g)
        q->OnGetGlyphOutline(g, false);
}

void Type1(PDF::CFontProgram& p, PDF::CFont& font)
{
    PFB::CPFB pfb;
    if (!p.ConvertToPFB(pfb, &font))
        return;
    Check(pfb.m_nGlyphs >= 1 && pfb.m_nGlyphs <= 257);
    RUV::CObjectPtr<RUV::CMemoryStream> pOut(new RUV::CMemoryStream());
    {
        RUV::CObjectPtr<RUV::CBufferedOutputStream> pOutput(new RUV::CBufferedOutputStream(pOut.get(), true));
        Check(pfb.Write(pOutput.get(), true));
    }
    std::vector<uint8_t> const bytes = Bytes(pOut.get());
    std::unique_ptr<PDF::CFontProgram> q(pdffuzz::MakeProgram(bytes.data(), bytes.size()));
    Check(q && q->OnGetGlyphCount() == pfb.m_nGlyphs);
}

// An OpenType font reads back with its glyph count (-1: any), and its CFF table reads
// as a CFF program with that many glyphs.
void ReadOpenType(std::vector<uint8_t> const& bytes, int nGlyphs)
{
    OTF::COTF back;
    RUV::CObjectPtr<RUV::CMemoryStream> pIn(
        new RUV::CMemoryStream(const_cast<uint8_t*>(bytes.data()), static_cast<unsigned long>(bytes.size())));
    RUV::CObjectPtr<RUV::CBufferedInputStream> pInput(new RUV::CBufferedInputStream(pIn.get(), true));
    Check(back.Read(pInput.get(), nullptr, false));
    Check(back.m_nVersion == TTF::MakeTag('O', 'T', 'T', 'O'));
    Check(nGlyphs < 0 || back.m_maxp.numGlyphs == nGlyphs);
    Check(back.m_cff.m_nLength > 0);
    std::unique_ptr<PDF::CFontProgram> q(pdffuzz::MakeProgram(back.m_cff.m_pData, back.m_cff.m_nLength));
    Check(q != nullptr);
    Check(nGlyphs < 0 || q->OnGetGlyphCount() == nGlyphs);
}

void OpenType(PDF::CFontProgram& p, PDF::CFont* pFont, bool bExtractable)
{
    auto* pCFF = dynamic_cast<PDF::CFontProgramType1C*>(&p);
    if (!pCFF)
        return;
    OTF::COTF otf;
    if (!p.ConvertToOTF(*pCFF->m_pCFF, otf, pFont, bExtractable))
        return;
    RUV::CObjectPtr<RUV::CMemoryStream> pOut(new RUV::CMemoryStream());
    {
        RUV::CObjectPtr<RUV::CBufferedOutputStream> pOutput(new RUV::CBufferedOutputStream(pOut.get(), true));
        Check(otf.Write(pOutput.get()));
    }
    ReadOpenType(Bytes(pOut.get()), p.OnGetGlyphCount());
}

// The ".otf" write of a Type 1, CFF or OpenType program: nothing or a whole font.
void OpenTypeFile(PDF::CFontProgram& p, PDF::CFont& font, bool bExtractable)
{
    if (p.OnGetType() != 1 && p.OnGetType() != 3)
        return;
    RUV::CObjectPtr<RUV::CMemoryStream> pOut(new RUV::CMemoryStream());
    bool bWritten = false;
    {
        RUV::CObjectPtr<RUV::CBufferedOutputStream> pOutput(new RUV::CBufferedOutputStream(pOut.get(), true));
        bWritten = p.OnWrite(pOutput.get(), &font, "fnt1.otf", false, bExtractable);
    }
    std::vector<uint8_t> const bytes = Bytes(pOut.get());
    if (!bWritten) {
        Check(bytes.empty());
        return;
    }
    ReadOpenType(bytes, -1);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    static bool const bQuiet = pdffuzz::QuietLoggers({"rudadu"});
    (void)bQuiet;
    if (size < 2 || size > (1u << 20))
        return 0;
    // The last byte picks the font's flags and the extractable cmap.
    uint8_t const nChoice = data[size - 1];
    std::unique_ptr<PDF::CFontProgram> p(pdffuzz::MakeProgram(data, size - 1));
    // Fonts of many glyphs are converted alike; a bound keeps each run short.
    if (!p || p->OnGetGlyphCount() > 4000)
        return 0;
    TrueType(*p, nullptr, false);
    int const nFlags = (nChoice & 1 ? 0x40 : 0) | (nChoice & 2 ? 2 : 0) | (nChoice & 4 ? 1 : 0) | 32;
    CFuzzFont font(p.get(), nFlags, (nChoice & 8) != 0);
    TrueType(*p, &font, (nChoice & 16) != 0);
    OpenType(*p, nullptr, false);
    OpenType(*p, &font, (nChoice & 16) != 0);
    OpenTypeFile(*p, font, (nChoice & 16) != 0);
    Type1(*p, font);
    return 0;
}
