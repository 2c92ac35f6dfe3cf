// The Type 1 reader on arbitrary bytes, with the glyph check: it ends and never crashes;
// a font it reads is written (plain and segmented) and read again with the same glyphs,
// and every glyph goes through the charstring copier.
#include <rudadu/fontfile/pfb.h>
#include <rudadu/fontfile/pfbcharstring.h>

#include <duzuru/core/ruvbufferedstream.h>
#include <duzuru/core/ruvlogger.h>
#include <duzuru/core/ruvstream.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

namespace {

void Check(bool bCondition)
{
    if (!bCondition)
        std::abort();
}

// A name of regular PostScript characters.
bool IsPlainName(char const* sz)
{
    if (!sz || !*sz)
        return false;
    for (; *sz; ++sz) {
        auto const c = static_cast<unsigned char>(*sz);
        if (c <= 0x20 || c >= 0x7F || std::strchr("()<>[]{}/%", c))
            return false;
    }
    return true;
}

bool ReadFont(PFB::CPFB& font, RUV::CMemoryStream* pSource)
{
    pSource->Reset();
    RUV::CObjectPtr<RUV::CBufferedInputStream> pIn(new RUV::CBufferedInputStream(pSource));
    return font.Read(pIn.get(), true);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    static bool const bQuiet = [] {
        RUV::Logging::CLogger::GetInstance().SetLogLevel("rudadu", RUV::Logging::off);
        return true;
    }();
    (void)bQuiet;
    if (size > (1u << 20))
        return 0;
    RUV::CObjectPtr<RUV::CMemoryStream> pSource(new RUV::CMemoryStream(data, size));
    PFB::CPFB font;
    if (!ReadFont(font, pSource.get()))
        return 0;

    PFB::CType1CharStringCopier copier(font);
    for (int32_t g = 0; g < font.m_nGlyphs; ++g) {
        unsigned char* out = nullptr;
        unsigned long n = 0;
        copier.Parse(font.m_pGlyphs[g], static_cast<unsigned long>(font.m_pGlyphLengths[g]), out, n);
        std::free(out);
    }

    for (bool bSegmented : {false, true}) {
        RUV::CObjectPtr<RUV::CMemoryStream> pWritten(new RUV::CMemoryStream());
        {
            RUV::CObjectPtr<RUV::CBufferedOutputStream> pOut(new RUV::CBufferedOutputStream(pWritten.get()));
            Check(font.Write(pOut.get(), bSegmented));
        }
        // Names that PostScript reads as they stand, each once, come back with their
        // programs.
        std::set<std::string> names;
        bool bPlain = font.m_szFontName && IsPlainName(font.m_szFontName);
        for (int32_t g = 0; bPlain && g < font.m_nGlyphs; ++g)
            bPlain = IsPlainName(font.m_pGlyphNames[g]) && names.insert(font.m_pGlyphNames[g]).second;
        PFB::CPFB again;
        bool const bRead = ReadFont(again, pWritten.get());
        if (!bPlain)
            continue;
        Check(bRead);
        Check(again.m_nGlyphs == font.m_nGlyphs);
        for (int32_t g = 0; g < font.m_nGlyphs; ++g) {
            int32_t const h = again.FindGlyph(font.m_pGlyphNames[g]);
            Check(h >= 0);
            int64_t const n = font.m_pGlyphs[g] ? font.m_pGlyphLengths[g] : 0;
            // The check may empty a glyph that runs into trouble; others stay byte for byte.
            if (again.m_pGlyphLengths[h] != 0)
                Check(again.m_pGlyphLengths[h] == n &&
                      std::memcmp(again.m_pGlyphs[h], font.m_pGlyphs[g], static_cast<std::size_t>(n)) == 0);
        }
    }
    return 0;
}
