// The Type 2 interpreter on arbitrary glyph programs: the input is split at its first
// byte 0x0B 0x0B into a glyph and one subroutine used both as local and as global
// subroutine (so that programs may call themselves). Every client runs it: the width
// parser, the Type 2 and Type 1 converters, the seac replacement and the dumper. Each
// ends with a result code and never crashes; the Type 2 re-encoding reads again.
#include <rudadu/fontfile/cff.h>

#include <duzuru/core/ruvlogger.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    static bool const bQuiet = [] {
        RUV::Logging::CLogger::GetInstance().SetLogLevel("rudadu", RUV::Logging::off);
        return true;
    }();
    (void)bQuiet;
    if (size > 65536)
        return 0;
    std::size_t split = size;
    for (std::size_t i = 0; i + 1 < size; ++i) {
        if (data[i] == 0x0B && data[i + 1] == 0x0B) {
            split = i;
            break;
        }
    }
    CFF::CCFF cff;
    auto* d = new CFF::CDictionary(&cff);
    cff.m_pFonts[0] = d;
    d->m_CharStrings.Alloc(2);
    d->m_CharStrings[0].Assign(data, split);
    d->m_CharStrings[1].Assign(data, split);
    std::size_t const rest = split + 2 <= size ? size - split - 2 : 0;
    d->m_Subrs.Alloc(1);
    d->m_Subrs[0].Assign(data + size - rest, rest);
    cff.m_GlobalSubrs.Alloc(1);
    cff.m_GlobalSubrs[0].Assign(data + size - rest, rest);
    d->m_pCharset = static_cast<uint16_t*>(std::calloc(2, sizeof(uint16_t)));
    // Glyph 1 is "A" (StandardEncoding 65), so an accented glyph may name it.
    d->m_pCharset[1] = 34;
    d->m_dNominalWidthX = 100;

    CFF::CType2WidthParser width(d);
    width.Parse(0);
    CFF::CData t2;
    CFF::CType2ToType2Converter converter(d, t2);
    converter.Parse(0);
    CFF::CData replaced;
    CFF::CType2SeacReplacer replacer(d, replaced);
    replacer.Parse(1);
    PFB::CPFB t1;
    CFF::CType2ToType1Converter toType1(d, t1);
    unsigned char* p = nullptr;
    unsigned long n = 0;
    toType1.Parse(0, p, n);
    std::free(p);
    if (FILE* pNull = std::fopen("/dev/null", "w")) {
        CFF::CType2Dumper dumper(d, pNull);
        dumper.Parse(0);
        std::fclose(pNull);
    }
    // The self-contained re-encoding interprets again without subroutines.
    d->m_CharStrings[0].Assign(t2.m_pData, t2.m_nLength);
    CFF::CType2WidthParser again(d);
    again.Parse(0);
    return 0;
}
