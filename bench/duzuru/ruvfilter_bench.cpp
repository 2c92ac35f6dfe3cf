// Flate filters against plain zlib on the same data and with the same settings (the
// filters should cost at most a few percent more), and LZW throughput.
#include <duzuru/filters/ruvfilterflate.h>
#include <duzuru/filters/ruvfilterlzw.h>
#include <duzuru/core/ruvstream.h>

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

using TBytes = std::vector<unsigned char>;
using TStreamPtr = RUV::CObjectPtr<RUV::IBasicStream<unsigned char>>;

// 8 << 20 is 8388608 bytes, exactly 128 pieces of kRequest (65536), so the loops that step by
// kRequest end on a full piece.
constexpr std::size_t kDataSize = 8 << 20;
constexpr std::size_t kRequest = 64 << 10;

// Content-stream-like text with some binary noise: compresses about 4:1.
TBytes const& Data()
{
    // Built once on first use and then shared by the benchmarks here. The fixed seed gives the
    // same bytes on each run, so timings from different runs compare the same work.
    static TBytes const data = [] {
        static char const* const words[] = {"BT ", "/F1 12 Tf ", "(Hello) Tj ", "ET\n", "q 1 0 0 1 ", "cm ",
                                            "Q\n", "0 0 612 792 re f\n", "72 720 Td ", "[(A)-120(B)] TJ\n"};
        std::mt19937 random(42);
        TBytes out;
        out.reserve(kDataSize);
        while (out.size() < kDataSize) {
            // About one draw in 16 adds eight random bytes, which hardly compress; the other draws
            // add one of the ten words, which repeat and compress well.
            if (random() % 16 == 0) {
                for (int i = 0; i < 8; ++i)
                    out.push_back(static_cast<unsigned char>(random()));
            } else {
                char const* w = words[random() % std::size(words)];
                out.insert(out.end(), w, w + std::strlen(w));
            }
        }
        // The last word or noise run can overshoot the target, so the surplus is cut off to give
        // exactly kDataSize bytes.
        out.resize(kDataSize);
        return out;
    }();
    return data;
}

// The benchmark's first argument, 1 or 6 in the registrations below, is the compression level.
int Level(benchmark::State const& state)
{
    return static_cast<int>(state.range(0));
}

// Compresses the whole input with a single deflate call. That works because deflateBound, asked
// after deflateInit2, gives a size large enough for Z_FINISH to complete in one go.
TBytes ZlibCompress(TBytes const& data, int nLevel)
{
    z_stream z{};
    deflateInit2(&z, nLevel, Z_DEFLATED, MAX_WBITS, 9, Z_DEFAULT_STRATEGY);
    TBytes out(deflateBound(&z, data.size()));
    z.next_in = const_cast<Bytef*>(data.data());
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    // The buffer had the worst-case size; total_out is what deflate really wrote, and it is read
    // before deflateEnd releases the state.
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// Both levels are compressed on the first call, whichever is asked for, and any level other than 1
// gets the level 6 data. Callers fetch the reference before their timed loop, so this work is not
// measured.
TBytes const& Compressed(int nLevel)
{
    static TBytes const level1 = ZlibCompress(Data(), 1);
    static TBytes const level6 = ZlibCompress(Data(), 6);
    return nLevel == 1 ? level1 : level6;
}

// The decoder over a memory stream, read in large requests.
void BM_FlateDecodeFilter(benchmark::State& state)
{
    TBytes const& compressed = Compressed(Level(state));
    TStreamPtr source(new RUV::CMemoryStream(compressed.data(), compressed.size()));
    TBytes out(kRequest);
    for (auto _ : state) {
        // One source serves all iterations, so it is rewound before each new decoder; otherwise
        // the second pass would start where the first one stopped reading.
        source->Reset();
        TStreamPtr decoder(new RUV::CFlateDecodeFilter(source, nullptr, false));
        uint64_t nTotal = 0;
        // Read returns the number of bytes delivered, and 0 ends the loop.
        while (uint64_t n = decoder->Read(out.data(), out.size()))
            nTotal += n;
        benchmark::DoNotOptimize(nTotal);
    }
    // The rate counts decompressed bytes, not the compressed input, so levels 1 and 6 are measured
    // on the same scale.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(Data().size()));
}

// zlib alone, taking its input in blocks of 8192 bytes as the filter does.
void BM_FlateDecodeZlib(benchmark::State& state)
{
    TBytes const& compressed = Compressed(Level(state));
    TBytes out(kRequest);
    for (auto _ : state) {
        z_stream z{};
        inflateInit2(&z, MAX_WBITS);
        std::size_t nOffset = 0;
        uint64_t nTotal = 0;
        int r = Z_OK;
        // Z_OK means there is more to do. Z_STREAM_END leaves the loop normally, and an error code
        // leaves it as well.
        while (r == Z_OK) {
            // Input is refilled only when the last block is used up. When the output buffer fills
            // first, the rest of the block stays in z for the next call.
            if (z.avail_in == 0) {
                std::size_t const n = std::min<std::size_t>(8192, compressed.size() - nOffset);
                z.next_in = const_cast<Bytef*>(compressed.data() + nOffset);
                z.avail_in = static_cast<uInt>(n);
                nOffset += n;
            }
            z.next_out = out.data();
            z.avail_out = static_cast<uInt>(out.size());
            r = inflate(&z, Z_SYNC_FLUSH);
            // avail_out is what is left of the buffer, so the difference is what this call
            // produced: with 5536 bytes left of 65536, 60000 are added.
            nTotal += out.size() - z.avail_out;
        }
        inflateEnd(&z);
        benchmark::DoNotOptimize(nTotal);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(Data().size()));
}

// The encoder into a memory stream, written in large pieces.
void BM_FlateEncodeFilter(benchmark::State& state)
{
    TBytes const& data = Data();
    for (auto _ : state) {
        TStreamPtr sink(new RUV::CMemoryStream());
        {
            // The filter takes a flag instead of a level: it is true for argument 1 and false for
            // 6. The inner scope releases the encoder before the sink is measured, so anything it
            // writes while closing is counted.
            TStreamPtr encoder(new RUV::CFlateEncodeFilter(sink, nullptr, false, Level(state) == 1));
            for (std::size_t i = 0; i < data.size(); i += kRequest)
                encoder->Write(data.data() + i, std::min(kRequest, data.size() - i));
        }
        benchmark::DoNotOptimize(sink->GetLength());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(data.size()));
}

// zlib alone with the same settings, its output going to a memory stream in blocks of
// 8192 bytes.
void BM_FlateEncodeZlib(benchmark::State& state)
{
    TBytes const& data = Data();
    unsigned char block[8192];
    for (auto _ : state) {
        TStreamPtr sink(new RUV::CMemoryStream());
        z_stream z{};
        deflateInit2(&z, Level(state), Z_DEFLATED, MAX_WBITS, 9, Z_DEFAULT_STRATEGY);
        // The output block is set up once, outside the loop over pieces, so a partly filled block
        // carries over from one piece to the next and the sink gets full blocks until the end.
        z.next_out = block;
        z.avail_out = sizeof block;
        for (std::size_t i = 0; i <= data.size(); i += kRequest) {
            // Z_FINISH may only go with the last piece. Here that is i = 8323072, where i + 65536
            // equals the data size of 8388608.
            bool const bLast = i + kRequest >= data.size();
            z.next_in = const_cast<Bytef*>(data.data() + i);
            z.avail_in = static_cast<uInt>(std::min(kRequest, data.size() - i));
            int r;
            // Repeats until the piece is consumed. For the last piece that is not enough: deflate
            // may still hold output after taking all input, so the loop goes on until
            // Z_STREAM_END.
            do {
                r = deflate(&z, bLast ? Z_FINISH : Z_NO_FLUSH);
                // A block goes out when it is full, or at the stream's end with whatever it holds;
                // a block with 3000 bytes free is then written as 5192 bytes.
                if (z.avail_out == 0 || r == Z_STREAM_END) {
                    sink->Write(block, sizeof block - z.avail_out);
                    z.next_out = block;
                    z.avail_out = sizeof block;
                }
            } while (z.avail_in != 0 || (bLast && r != Z_STREAM_END));
            if (bLast)
                break;
        }
        deflateEnd(&z);
        benchmark::DoNotOptimize(sink->GetLength());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(data.size()));
}

// Encodes the shared data once for the decode benchmark. The encoder is released before the length
// is taken, and the sink is rewound before it is read back.
TBytes const& LZWEncoded()
{
    static TBytes const encoded = [] {
        TStreamPtr sink(new RUV::CMemoryStream());
        {
            TStreamPtr encoder(new RUV::CLZWEncodeFilter(sink, nullptr));
            encoder->Write(Data().data(), Data().size());
        }
        TBytes out(static_cast<std::size_t>(sink->GetLength()));
        sink->Reset();
        sink->ReadAll(out.data(), out.size());
        return out;
    }();
    return encoded;
}

void BM_LZWDecode(benchmark::State& state)
{
    TBytes const& encoded = LZWEncoded();
    TStreamPtr source(new RUV::CMemoryStream(encoded.data(), encoded.size()));
    // The argument is the request size. With 1, each decoded byte costs a Read call of its own,
    // which shows the overhead per call; with 65536 that overhead almost vanishes.
    TBytes out(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        // The source outlives each decoder and has to be rewound for the next one.
        source->Reset();
        TStreamPtr decoder(new RUV::CLZWDecodeFilter(source, nullptr, nullptr));
        uint64_t nTotal = 0;
        while (uint64_t n = decoder->Read(out.data(), out.size()))
            nTotal += n;
        benchmark::DoNotOptimize(nTotal);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(Data().size()));
}

void BM_LZWEncode(benchmark::State& state)
{
    TBytes const& data = Data();
    for (auto _ : state) {
        TStreamPtr sink(new RUV::CMemoryStream());
        {
            // A new encoder and sink for each pass, so that no pass starts with the codes or
            // output of the one before.
            TStreamPtr encoder(new RUV::CLZWEncodeFilter(sink, nullptr));
            for (std::size_t i = 0; i < data.size(); i += kRequest)
                encoder->Write(data.data() + i, std::min(kRequest, data.size() - i));
        }
        benchmark::DoNotOptimize(sink->GetLength());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(data.size()));
}

} // namespace

BENCHMARK(BM_FlateDecodeFilter)->Arg(1)->Arg(6)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FlateDecodeZlib)->Arg(1)->Arg(6)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FlateEncodeFilter)->Arg(1)->Arg(6)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FlateEncodeZlib)->Arg(1)->Arg(6)->Unit(benchmark::kMillisecond);
// The arguments here are request sizes in bytes, unlike the compression levels of the Flate
// benchmarks.
BENCHMARK(BM_LZWDecode)->Arg(1)->Arg(65536)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LZWEncode)->Unit(benchmark::kMillisecond);
