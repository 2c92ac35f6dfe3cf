// ToUnicode CMaps on arbitrary data: the map parsed strict and lenient over a one-byte
// encoding, every lookup, and the map written as a CMap and read back.
//
// The first byte chooses the encoding and the write options; the rest is the CMap.
#include <rudadu/font/pdfencoding.h>

#include <duzuru/core/ruvstream.h>

#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {

void Check(bool bCondition)
{
    if (!bCondition)
        std::abort();
}

void Exercise(PDF::CToUnicode& map, uint8_t options)
{
    unsigned short units[40];
    for (int k = 0; k < 65536; k += (k < 512 ? 1 : 251)) {
        unsigned long const n = map.GetUnicodes(static_cast<unsigned short>(k), units, 40);
        Check(n <= 40);
        PDF::IsMeaningfulUnicode(&map, k);
    }
    for (int u = 0; u < 65536; u += 97)
        map.EncodeEx(static_cast<unsigned short>(u));
    static wchar_t cids[300];
    map.GetCIDToUnicodeMap(cids, 300);
    unsigned int bits[4];
    map.GetUnicodeSubsets(bits);
    map.HasUnicodes();

    RUV::CObjectPtr<RUV::CMemoryStream> pOut(new RUV::CMemoryStream());
    static unsigned short const name[] = {'F', '(', 0x2019, ')', 0};
    Check(map.WriteToUnicode(pOut.get(), name, nullptr, (options & 0x10) ? 300 : 0, (options & 0x20) != 0));
    pOut->Seek(0);
    RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> pIn(pOut.get());
    std::unique_ptr<PDF::CToUnicode> pBack(PDF::CToUnicode::Create(pIn, map.GetEncoding(), false));
    Check(pBack != nullptr);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size == 0 || size > (1u << 16))
        return 0;
    uint8_t const options = data[0];
    static char const* const kEncodings[] = {"WinAnsiEncoding", "StandardEncoding", "SymbolEncoding",
                                             "MacRomanEncoding"};
    std::unique_ptr<PDF::CEncoding> pEncoding(PDF::CEncoding::Create(kEncodings[options & 3], false));
    for (bool bStrict : {false, true}) {
        RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> pStream(new RUV::CMemoryStream(data + 1, size - 1));
        std::unique_ptr<PDF::CToUnicode> pMap(PDF::CToUnicode::Create(pStream, pEncoding.get(), bStrict));
        if (pMap)
            Exercise(*pMap, options);
    }
    return 0;
}
