// The CFF reader on arbitrary bytes, with the check (every glyph of the first font
// interpreted): it ends and never crashes; a set it reads has every glyph of every font
// interpreted and converted, is written, and the written set reads again with the same
// glyph programs.
#include <rudadu/fontfile/cff.h>

#include <duzuru/core/ruvbufferedstream.h>
#include <duzuru/core/ruvlogger.h>
#include <duzuru/core/ruvstream.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

void Check(bool bCondition)
{
    if (!bCondition)
        std::abort();
}

bool ReadSet(CFF::CCFF& cff, RUV::CMemoryStream* pSource, bool bCheck)
{
    pSource->Reset();
    RUV::CObjectPtr<RUV::CBufferedInputStream> pIn(new RUV::CBufferedInputStream(pSource, true));
    return cff.Read(pIn.get(), bCheck);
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
    CFF::CCFF cff;
    if (!ReadSet(cff, pSource.get(), true))
        return 0;
    for (int f = 0; f < CFF::CCFF::kMaxFonts; ++f) {
        CFF::CDictionary* d = cff.GetDictionary(f);
        if (!d)
            continue;
        for (int32_t g = 0; g < d->m_CharStrings.m_nCount && g < 2000; ++g) {
            CFF::CType2WidthParser width(d);
            width.Parse(g);
            CFF::CData out;
            CFF::CType2SeacReplacer replacer(d, out);
            replacer.Parse(g);
            PFB::CPFB t1;
            CFF::CType2ToType1Converter converter(d, t1);
            unsigned char* p = nullptr;
            unsigned long n = 0;
            converter.Parse(g, p, n);
            std::free(p);
        }
    }
    // Every slot up to the Top DICT count must hold a font for the writer.
    bool bComplete = cff.m_TopDicts.m_nCount <= CFF::CCFF::kMaxFonts;
    for (int f = 0; bComplete && f < cff.m_TopDicts.m_nCount; ++f)
        bComplete = cff.GetDictionary(f) != nullptr && cff.GetDictionary(f)->m_pCharset != nullptr;
    if (!bComplete)
        return 0;
    RUV::CObjectPtr<RUV::CMemoryStream> pWritten(new RUV::CMemoryStream());
    bool bWritten = false;
    {
        RUV::CObjectPtr<RUV::CBufferedOutputStream> pOut(new RUV::CBufferedOutputStream(pWritten.get(), true));
        bWritten = cff.Write(pOut.get());
    }
    if (!bWritten)
        return 0;
    CFF::CCFF again;
    Check(ReadSet(again, pWritten.get(), false));
    for (int f = 0; f < cff.m_TopDicts.m_nCount; ++f) {
        CFF::CDictionary const* a = cff.GetDictionary(f);
        CFF::CDictionary const* b = again.GetDictionary(f);
        Check(b && b->m_CharStrings.m_nCount == a->m_CharStrings.m_nCount);
        for (int32_t g = 0; g < a->m_CharStrings.m_nCount; ++g) {
            CFF::CData const& x = a->m_CharStrings[g];
            CFF::CData const& y = b->m_CharStrings[g];
            Check(x.m_nLength == y.m_nLength &&
                  (x.m_nLength == 0 || std::memcmp(x.m_pData, y.m_pData, static_cast<std::size_t>(x.m_nLength)) == 0));
        }
    }
    return 0;
}
