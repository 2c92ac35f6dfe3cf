// Feeds arbitrary bytes to the CCITT fax decoder under parameters taken from the first
// bytes, checks that a reset decodes the same rows, and round-trips the rows through the
// encoder; Group 4 data recognised as reproducible must be what encoding its rows writes.
//
// Input: flags (bit 0 BlackIs1, 1 EncodedByteAlign, 2 EndOfLine, 3 EndOfBlock, 4
// ReverseBits, 5 FillBits, 6 K of 1100 or more), K as a signed byte, Columns as 16 bits
// (high byte first, 0 asks for width detection with the K variant), DamagedRowsBeforeError,
// Rows, the read size; then the data.
#include <duzuru/filters/ruvfilterccitt.h>
#include <duzuru/core/ruvstream.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

constexpr uint64_t kMaxOutput = 1 << 22;

std::vector<unsigned char> ReadAll(RUV::IBasicStream<unsigned char>* pStream, uint64_t nChunk)
{
    std::vector<unsigned char> out;
    std::vector<unsigned char> buffer(nChunk);
    while (out.size() < kMaxOutput) {
        uint64_t const n = pStream->Read(buffer.data(), nChunk);
        if (n == 0)
            break;
        out.insert(out.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(n));
    }
    return out;
}

// Gives at most m_nPiece bytes a read, so that codes span the reader's pieces.
class CPieceStream : public RUV::CMemoryStream {
public:
    CPieceStream(void const* pBytes, unsigned long nCount, uint64_t nPiece) : CMemoryStream(pBytes, nCount), m_nPiece(nPiece)
    {
    }

protected:
    uint64_t OnRead(unsigned char* pBuffer, uint64_t nCount) override
    {
        return CMemoryStream::OnRead(pBuffer, std::min(nCount, m_nPiece));
    }

private:
    uint64_t m_nPiece;
};

// The check of a stream read in pieces answers as the check of the bytes in memory.
bool StreamAgrees(unsigned char const* pData, size_t nSize, int32_t nColumns, int32_t nRows, uint64_t nPiece)
{
    bool const bMemory = RUV::IsCanonicalGroup4(pData, nSize, nColumns, nRows);
    RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> const pStream(
        new CPieceStream(pData, static_cast<unsigned long>(nSize), nPiece));
    return RUV::IsCanonicalGroup4Stream(pStream.get(), nColumns, nRows, false) == bMemory;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size < 7)
        return 0;
    unsigned const flags = data[0];
    RUV::CCCITTParameters parameters;
    parameters.m_bBlackIs1 = (flags & 1) != 0;
    parameters.m_bEncodedByteAlign = (flags & 2) != 0;
    parameters.m_bEndOfLine = (flags & 4) != 0;
    parameters.m_bEndOfBlock = (flags & 8) != 0;
    parameters.m_bReverseBits = (flags & 16) != 0;
    parameters.m_bFillBits = (flags & 32) != 0;
    parameters.m_nK = static_cast<int8_t>(data[1]);
    if (flags & 64)
        parameters.m_nK = 1100 + data[1];
    parameters.m_nColumns = (data[2] << 8 | data[3]) % 5000;
    parameters.m_nDamagedRowsBeforeError = data[4];
    parameters.m_nRows = data[5];
    int const nChunkRows = 1 + data[6] % 7;
    data += 7;
    size -= 7;

    using TStreamPtr = RUV::CObjectPtr<RUV::IBasicStream<unsigned char>>;
    TStreamPtr source(new RUV::CMemoryStream(data, size));
    TStreamPtr decoder(new RUV::CCCITTFaxDecodeFilter(source, &parameters, nullptr));
    if (!decoder->IsValid())
        return 0;
    uint64_t const nRowBytes = (static_cast<uint64_t>(parameters.m_nColumns) + 7) / 8;
    std::vector<unsigned char> const first = ReadAll(decoder, nRowBytes * static_cast<uint64_t>(nChunkRows));
    if (first.size() % nRowBytes != 0)
        std::abort();
    if (first.size() >= kMaxOutput)
        return 0;
    decoder->Reset();
    if (ReadAll(decoder, 65536) != first)
        std::abort();
    if (first.empty() || parameters.m_nK >= 1100)
        return 0;

    RUV::CCCITTParameters encoding = parameters;
    encoding.m_nRows = static_cast<int32_t>(first.size() / nRowBytes);
    TStreamPtr sink(new RUV::CMemoryStream());
    {
        TStreamPtr encoder(new RUV::CCCITTFaxEncodeFilter(sink, &encoding, nullptr));
        if (encoder->Write(first.data(), first.size()) != first.size())
            std::abort();
    }
    sink->Reset();
    RUV::CCCITTParameters decoding = encoding;
    TStreamPtr again(new RUV::CCCITTFaxDecodeFilter(sink, &decoding, nullptr));
    if (ReadAll(again, 4096) != first)
        std::abort();

    // Group 4: data recognised as what encoding writes again must be just that, and what
    // the encoder writes is recognised.
    if (parameters.m_nK >= 0 || parameters.m_bEncodedByteAlign || parameters.m_bReverseBits)
        return 0;
    int32_t const nRows = static_cast<int32_t>(first.size() / nRowBytes);
    RUV::CCCITTParameters plain;
    plain.m_nK = -1;
    plain.m_nColumns = parameters.m_nColumns;
    plain.m_bBlackIs1 = parameters.m_bBlackIs1;
    TStreamPtr written(new RUV::CMemoryStream());
    {
        TStreamPtr encoder(new RUV::CCCITTFaxEncodeFilter(written, &plain, nullptr));
        if (encoder->Write(first.data(), first.size()) != first.size())
            std::abort();
    }
    written->Reset();
    std::vector<unsigned char> const bytes = ReadAll(written, 65536);
    if (!RUV::IsCanonicalGroup4(bytes.data(), bytes.size(), plain.m_nColumns, nRows))
        std::abort();
    if (RUV::IsCanonicalGroup4(data, size, plain.m_nColumns, nRows) &&
        (bytes.size() != size || !std::equal(bytes.begin(), bytes.end(), data)))
        std::abort();
    if (!StreamAgrees(data, size, plain.m_nColumns, nRows, static_cast<uint64_t>(nChunkRows)) ||
        !StreamAgrees(bytes.data(), bytes.size(), plain.m_nColumns, nRows, static_cast<uint64_t>(nChunkRows) + 5))
        std::abort();
    return 0;
}
