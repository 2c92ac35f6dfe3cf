// The validator's CMap readers over arbitrary bytes, then the checks of an embedded CMap:
// the bytes are read as an encoding CMap and as a ToUnicode map, their ranges checked,
// and they become the Encoding stream (and the UseCMap of a second CMap stream, so
// that a stream using itself is met) of a Type0 font validated under PDF 1.7 and
// PDF/A-2b.
#include <rudadu/pdfa/pdfvalidator_cmap.h>

#include "pdfa_fontfuzz.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size > (1u << 18))
        return 0;
    std::string const bytes(reinterpret_cast<char const*>(data), size);
    PDF::CByteStreamPtr const pInput(size ? new RUV::CMemoryStream(data, static_cast<unsigned long>(size))
                                          : new RUV::CMemoryStream());
    {
        PDF::CCMapParser parser(pInput);
        parser.Parse();
        PDF::CheckCMapRanges(parser.m_codeSpace1, parser.m_codeSpace2, parser.m_mappings1, parser.m_mappings2);
        PDF::CToUnicodeParser toUnicode(pInput);
        toUnicode.Parse();
    }
    std::string const file = pdfafuzz::MakePdf({
        "<< /Type /Catalog /Pages 2 0 R /TestFonts [3 0 R] >>",
        "<< /Type /Pages /Kids [] /Count 0 >>",
        "<< /Type /Font /Subtype /Type0 /BaseFont /F /Encoding 5 0 R /DescendantFonts [4 0 R] >>",
        "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /F /CIDToGIDMap /Identity "
        "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> >>",
        pdfafuzz::Stream("/Type /CMap /CMapName /Test /UseCMap 6 0 R /WMode 0 "
                         "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >>",
                         bytes),
        pdfafuzz::Stream("/Type /CMap /CMapName /Used /UseCMap 5 0 R "
                         "/CIDSystemInfo [<< /Registry (Adobe) /Ordering (Japan1) /Supplement 2 >>]",
                         bytes),
    });
    pdfafuzz::Validate(file, 0x1700, false, false);
    pdfafuzz::Validate(file, 0x1701, true, true);
    return 0;
}
