// The PostScript scanner on arbitrary bytes: every token consumes input and stays inside
// it, texts stay terminated and within their cuts, raw reads between tokens leave the
// scanner consistent, and the end of the input stays the end.
//
// The first byte chooses the buffer piece size and how often raw bytes are read.
#include <rudadu/fontfile/psscanner.h>

#include <duzuru/core/ruvbufferedstream.h>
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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size == 0 || size > (1u << 20))
        return 0;
    uint8_t const options = data[0];
    ++data;
    --size;
    RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> source = new RUV::CMemoryStream(data, size);
    PS::CScanner scanner(source);
    RUV::CBufferedInputStream* pInput = scanner.GetInput();
    auto const nSize = static_cast<int64_t>(size);
    int64_t nLast = pInput->Tell();
    uint64_t nTokens = 0;
    int const nRawEvery = 1 + (options & 0x0F);
    while (scanner.GetToken()) {
        int64_t const nNow = pInput->Tell();
        Check(nNow > nLast && nNow <= nSize);
        Check(++nTokens <= size);
        int32_t const kind = scanner.GetTokenKind();
        Check(kind >= PS::CScanner::eInteger && kind <= PS::CScanner::eLastKeyword && kind != PS::CScanner::eEOF);
        Check(scanner.GetStringLength() >= 0 && scanner.GetStringLength() <= PS::CScanner::kMaxString);
        Check(scanner.GetString()[scanner.GetStringLength()] == 0 || kind != PS::CScanner::eString);
        Check(std::strlen(scanner.GetText()) <= static_cast<size_t>(PS::CScanner::kMaxName));
        if (kind >= PS::CScanner::eFirstKeyword)
            Check(PS::CScanner::FindKeyword(scanner.GetText()) == kind);
        if (kind == PS::CScanner::eInteger)
            Check(scanner.GetRealValue() == scanner.GetIntegerValue());
        if (kind == PS::CScanner::eReal)
            Check(scanner.GetRealValue() == scanner.GetRealValue()); // never NaN
        if (nTokens % static_cast<uint64_t>(nRawEvery) == 0) {
            // Raw bytes after the token, as a Type 1 reader takes charstrings after RD.
            unsigned char raw[8];
            uint64_t const nWant = (options >> 4) & 7;
            uint64_t const nGot = pInput->Read(raw, nWant);
            Check(nGot <= nWant);
            if (nGot > 0)
                Check(std::memcmp(raw, data + nNow, nGot) == 0);
        }
        nLast = pInput->Tell();
    }
    Check(scanner.GetTokenKind() == PS::CScanner::eEOF);
    Check(!scanner.GetToken());
    return 0;
}
