// Feeds arbitrary bytes to the character-set readers: decoding in one encoding, and
// transcoding into another. The same bytes delivered one at a time, or in pieces, and
// read in small or large blocks must give the same result.
//
// Input: one mode byte (bits 0-2 the source encoding, bits 3-5 the target, bits 6-7 the
// read size), then the data.
#include "ruvtextfuzz.h"

#include <duzuru/filters/ruvcharset.h>

namespace {

RUV::CByteEncoding Encoding(unsigned nPick)
{
    static uint16_t const kEncodings[8] = {0x0000, 0x0002, 0x0103, 0x0203, 0x0104, 0x0204, 0x0003, 0x0007};
    return RUV::CByteEncoding(kEncodings[nPick & 7]);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size < 1)
        return 0;
    unsigned const mode = data[0];
    ++data;
    --size;
    RUV::CByteEncoding const source = Encoding(mode);
    RUV::CByteEncoding const target = Encoding(mode >> 3);
    uint64_t const nRead = uint64_t{1} << (2 * (mode >> 6));

    {
        RUV::CObjectPtr<textfuzz::CPieceSource> whole(new textfuzz::CPieceSource(data, size, SIZE_MAX, 8192));
        RUV::DetectStreamEncoding(whole, 1024);
        RUV::DetectStreamEncoding(whole, UINT64_MAX);
    }

    std::vector<wchar_t> decoded[2];
    std::vector<unsigned char> transcoded[2];
    for (int pass = 0; pass < 2; ++pass) {
        // A piece of at least four bytes: the byte-order readers need whole units.
        uint64_t const nPiece = pass == 0 ? SIZE_MAX : 4 + (mode & 3);
        RUV::CObjectPtr<textfuzz::CPieceSource> src(new textfuzz::CPieceSource(data, size, nPiece, pass ? 7 : 8192));
        auto chars = RUV::DecodeStream(src, source, RUV::CByteEncoding(0x0002), nullptr);
        if (chars.get())
            decoded[pass] = textfuzz::ReadUnits<wchar_t>(chars, pass ? 1 : 4096);
        RUV::CObjectPtr<textfuzz::CPieceSource> src2(new textfuzz::CPieceSource(data, size, nPiece, pass ? 7 : 8192));
        auto bytes = RUV::TranscodeStream(src2, target, source, RUV::CByteEncoding(0x0002), nullptr);
        if (bytes.get())
            transcoded[pass] = textfuzz::ReadUnits<unsigned char>(bytes, pass ? 4 : nRead * 64);
    }
    textfuzz::Require(decoded[0] == decoded[1]);
    textfuzz::Require(transcoded[0] == transcoded[1]);
    return 0;
}
