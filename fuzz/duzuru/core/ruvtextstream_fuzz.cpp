// Feeds arbitrary bytes to the text input stream in every encoding (detection
// included), line by line and unit by unit, and requires the same units from a source
// that delivers one byte at a time.
//
// Input: one mode byte (bits 0-2 the encoding, bit 3 big-endian, bits 4-7 the maximum
// line length), then the data.
#include "ruvtextfuzz.h"

#include <duzuru/core/ruvstring.h>
#include <duzuru/core/ruvtextstream.h>

#include <clocale>

namespace {

using RUV::CTextInputStream;
using RUV::CTextStream;

std::vector<int32_t> Lines(CTextInputStream* in)
{
    std::vector<int32_t> out;
    for (int guard = 0; guard < (1 << 20); ++guard) {
        // A line may hold U+0000: its length, not its terminator, tells where it ends.
        unsigned short const* p = in->ReadLine();
        uint64_t const n = in->GetLineLength();
        textfuzz::Require(p[n] == 0);
        out.insert(out.end(), p, p + n);
        out.push_back(-2 - in->GetLineEndKind());
        if (n == 0 && in->GetLineEndKind() == 0)
            break;
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size < 1)
        return 0;
    static bool const bLocale = std::setlocale(LC_CTYPE, "C.UTF-8") != nullptr;
    (void)bLocale;
    unsigned const mode = data[0];
    ++data;
    --size;
    static int const kEncodings[8] = {0, 1, 2, 3, 4, 5, 0, 2};
    auto const enc = static_cast<CTextStream::TEncoding>(kEncodings[mode & 7]);
    bool const bBigEndian = (mode & 8) != 0;
    int32_t const nMaxLine = static_cast<int32_t>(mode >> 4);

    std::vector<int32_t> lines[2];
    std::vector<int32_t> units[2];
    for (int pass = 0; pass < 2; ++pass) {
        RUV::CObjectPtr<textfuzz::CPieceSource> src(new textfuzz::CPieceSource(data, size, pass ? 1 : SIZE_MAX, pass ? 3 : 8192));
        RUV::CObjectPtr<CTextInputStream> in(new CTextInputStream(src, enc, bBigEndian, nMaxLine, 8192));
        lines[pass] = Lines(in);
        textfuzz::Require(in->Reset());
        for (int32_t c; (c = in->ReadChar()) >= 0;) {
            textfuzz::Require(c <= 0xFFFF);
            units[pass].push_back(c);
        }
        textfuzz::Require(in->ReadChar() == -1);
        in->Reset();
        RUV::CBasicString<unsigned short> all;
        in->ReadAllText(all);
        textfuzz::Require(all.size() == units[pass].size());
    }
    textfuzz::Require(units[0] == units[1]);
    textfuzz::Require(lines[0] == lines[1]);
    return 0;
}
