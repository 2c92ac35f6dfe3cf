// Decode throughput of the ASCII base-85, ASCII hexadecimal, run-length and invert
// filters over 1 MiB of data held in a memory stream, read in 64 KiB chunks. Bytes per
// second count the decoded bytes; encode throughput is measured beside them.
#include <duzuru/filters/ruvfilterascii85.h>
#include <duzuru/filters/ruvfilterasciihex.h>
#include <duzuru/filters/ruvfilterrun.h>
#include <duzuru/filters/ruvfiltertransform.h>
#include <duzuru/core/ruvstream.h>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <type_traits>
#include <vector>

namespace {

using TBytes = std::vector<unsigned char>;
using TStreamPtr = RUV::CObjectPtr<RUV::IBasicStream<unsigned char>>;

constexpr std::size_t kDataSize = 1 << 20;
// The chunk divides the data size exactly, into 16 chunks; Encode relies on this because it always
// writes whole chunks.
constexpr std::size_t kReadSize = 64 << 10;

// Random bytes: every group and digit path, few runs. Runs: runs of 1 to 64 equal bytes
// between short random stretches, as in scanned or synthetic images.
TBytes MakeData(bool bRuns)
{
    // The fixed seed gives the same data at every call, so runs can be compared.
    std::mt19937 random(42);
    TBytes data;
    data.reserve(kDataSize);
    while (data.size() < kDataSize) {
        if (bRuns) {
            data.insert(data.end(), 1 + random() % 64, static_cast<unsigned char>(random()));
            // Zero to seven random bytes follow each run, so two runs can also touch.
            for (unsigned n = random() % 8; n > 0; --n)
                data.push_back(static_cast<unsigned char>(random()));
        } else {
            data.push_back(static_cast<unsigned char>(random()));
        }
    }
    // A pass with runs adds up to 64 + 7 bytes and may overshoot by as many as 70; the surplus is
    // cut so that the size is exact.
    data.resize(kDataSize);
    return data;
}

// Encodes the data in memory to make the input for Decode, which therefore needs a matching
// encoder and decoder.
template <class TEncoder>
TBytes EncodeAll(TBytes const& data)
{
    auto* pSink = new RUV::CMemoryStream();
    TStreamPtr pHold(pSink);
    {
        // The encoder's pointer ends with this block, before the length is taken, so that output
        // written when the encoder is destroyed is counted. pHold keeps the sink for the reading
        // below.
        TStreamPtr pEncoder(new TEncoder(pSink));
        pEncoder->WriteAll(data.data(), data.size());
    }
    TBytes encoded(static_cast<std::size_t>(pSink->GetLength()));
    // Reading back has to start at the beginning, not where the encoder stopped writing.
    pSink->Reset();
    pSink->ReadAll(encoded.data(), encoded.size());
    return encoded;
}

// Encoding and construction stay outside the timed loop; one decoder serves all iterations and is
// reset before each.
template <class TDecoder, class TEncoder>
void Decode(benchmark::State& state, bool bRuns)
{
    TBytes const encoded = EncodeAll<TEncoder>(MakeData(bRuns));
    TStreamPtr pSource(new RUV::CMemoryStream(encoded.data(), encoded.size()));
    TStreamPtr pDecoder;
    // Decoders differ in their constructors; those that accept an error context get a null one.
    // The branch not taken is discarded at compile time, so it need not fit the decoder.
    if constexpr (std::is_constructible_v<TDecoder, RUV::IBasicStream<unsigned char>*, RUV::IErrorContext*>)
        pDecoder = new TDecoder(pSource.get(), nullptr);
    else
        pDecoder = new TDecoder(pSource.get());
    TBytes buffer(kReadSize);
    int64_t nTotal = 0;
    for (auto _ : state) {
        pDecoder->Reset();
        // A read may return less than a full buffer; only zero ends the pass.
        for (;;) {
            uint64_t const n = pDecoder->Read(buffer.data(), buffer.size());
            if (n == 0)
                break;
            nTotal += static_cast<int64_t>(n);
        }
        benchmark::DoNotOptimize(buffer.data());
    }
    // Each pass must yield the full 1 MiB, so three iterations must total 3145728 bytes. The
    // length is compared, not the content.
    if (nTotal != static_cast<int64_t>(state.iterations() * kDataSize))
        state.SkipWithError("decoded size differs");
    state.SetBytesProcessed(nTotal);
}

// Each iteration builds a new sink and encoder, so their construction and the sink's growth are
// part of the measured time.
template <class TEncoder>
void Encode(benchmark::State& state, bool bRuns)
{
    TBytes const data = MakeData(bRuns);
    for (auto _ : state) {
        auto* pSink = new RUV::CMemoryStream();
        TStreamPtr pHold(pSink);
        {
            TStreamPtr pEncoder(new TEncoder(pSink));
            for (std::size_t i = 0; i < data.size(); i += kReadSize)
                pEncoder->Write(data.data() + i, kReadSize);
        }
        benchmark::DoNotOptimize(pSink->GetLength());
    }
    // The rate counts the bytes put in, not the encoded ones, which makes it comparable with the
    // decode rate.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kDataSize));
}

void ASCII85Decode(benchmark::State& state)
{
    Decode<RUV::CASCII85DecodeFilter, RUV::CASCII85EncodeFilter>(state, false);
}
void ASCIIHexDecode(benchmark::State& state)
{
    Decode<RUV::CASCIIHexDecodeFilter, RUV::CASCIIHexEncodeFilter>(state, false);
}
void RunLengthDecodeRuns(benchmark::State& state)
{
    Decode<RUV::CRunLengthDecodeFilter, RUV::CRunLengthEncodeFilter>(state, true);
}
// Neighbouring random bytes are equal about once in 256, so this input offers hardly any runs, in
// contrast to the benchmark above.
void RunLengthDecodeRandom(benchmark::State& state)
{
    Decode<RUV::CRunLengthDecodeFilter, RUV::CRunLengthEncodeFilter>(state, false);
}
void InvertDecode(benchmark::State& state)
{
    Decode<RUV::CInvertDecodeFilter, RUV::CInvertEncodeFilter>(state, false);
}
void ASCII85Encode(benchmark::State& state)
{
    Encode<RUV::CASCII85EncodeFilter>(state, false);
}
void ASCIIHexEncode(benchmark::State& state)
{
    Encode<RUV::CASCIIHexEncodeFilter>(state, false);
}
void RunLengthEncodeRuns(benchmark::State& state)
{
    Encode<RUV::CRunLengthEncodeFilter>(state, true);
}

BENCHMARK(ASCII85Decode);
BENCHMARK(ASCIIHexDecode);
BENCHMARK(RunLengthDecodeRuns);
BENCHMARK(RunLengthDecodeRandom);
BENCHMARK(InvertDecode);
BENCHMARK(ASCII85Encode);
BENCHMARK(ASCIIHexEncode);
BENCHMARK(RunLengthEncodeRuns);

} // namespace
