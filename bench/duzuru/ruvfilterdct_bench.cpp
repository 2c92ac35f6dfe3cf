// DCT decoding: the filter against the peer. The peer is djpeg's own decode loop (the
// same libjpeg, memory source, one scanline per call) in process, and the djpeg program
// itself writing PNM to /dev/null (process start and output included).
#include <duzuru/filters/ruvfilterdct.h>
#include <duzuru/core/ruvstream.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <jpeglib.h>

namespace {

constexpr int kWidth = 2480;
// With three bytes per pixel a decoded image is 2480 * 1754 * 3 = 13049760 bytes, the figure
// behind the throughput of all three benchmarks.
constexpr int kHeight = 1754;

// Encodes a synthetic image once through the project's own encode filter; the three decoders then
// work on the same bytes.
std::vector<unsigned char> const& Jpeg()
{
    static std::vector<unsigned char> const data = [] {
        std::vector<unsigned char> row(kWidth * 3);
        RUV::CDCTParameters parameters;
        parameters.m_nWidth = kWidth;
        parameters.m_nHeight = kHeight;
        parameters.m_nComponents = 3;
        parameters.m_nColorSpace = RUV::CDCTParameters::eRGB;
        parameters.m_nQuality = 85;
        RUV::CObjectPtr<RUV::CMemoryStream> pOutput(new RUV::CMemoryStream());
        {
            // The encoder lives only in this scope, so it is released before the output's length
            // is read.
            RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> pEncoder(
                new RUV::CDCTEncodeFilter(pOutput, &parameters, nullptr));
            for (int y = 0; y < kHeight; ++y) {
                // A gradient with a checkerboard of 40 samples by 30 rows that adds 60 to every
                // other cell; the mask wraps the sum into a byte. For x = 40, y = 0 this gives 120
                // + 60 = 180; for x = 100, y = 10 it gives 320, which wraps to 64.
                for (int x = 0; x < kWidth * 3; ++x)
                    row[x] = static_cast<unsigned char>((x * 3 + y * 2 + ((x / 40 + y / 30) % 2) * 60) & 0xFF);
                pEncoder->Write(row.data(), row.size());
            }
        }
        std::vector<unsigned char> bytes(static_cast<std::size_t>(pOutput->GetLength()));
        // The stream stands at its end after writing, so it is rewound before the bytes are copied
        // out.
        pOutput->Seek(0);
        pOutput->Read(bytes.data(), bytes.size());
        return bytes;
    }();
    return data;
}

void BM_DCTDecodeFilter(benchmark::State& state)
{
    std::vector<unsigned char> const& jpeg = Jpeg();
    std::vector<unsigned char> buffer(65536);
    for (auto _ : state) {
        // Source and decoder are made anew in each pass, so setting them up and parsing the
        // headers is part of the time, as it is in the libjpeg loop.
        RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> pSource(new RUV::CMemoryStream(jpeg.data(), jpeg.size()));
        RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> pDecoder(new RUV::CDCTDecodeFilter(pSource, nullptr, nullptr));
        uint64_t nTotal = 0;
        while (uint64_t const n = pDecoder->Read(buffer.data(), buffer.size()))
            nTotal += n;
        benchmark::DoNotOptimize(nTotal);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kWidth * kHeight * 3);
}
BENCHMARK(BM_DCTDecodeFilter)->Unit(benchmark::kMillisecond);

void BM_DjpegLoop(benchmark::State& state)
{
    std::vector<unsigned char> const& jpeg = Jpeg();
    std::vector<unsigned char> row(kWidth * 3);
    for (auto _ : state) {
        jpeg_decompress_struct info;
        jpeg_error_mgr error;
        // The error manager has to be in place before jpeg_create_decompress, which can already
        // report errors through it. The standard one ends the process on a fatal error.
        info.err = jpeg_std_error(&error);
        jpeg_create_decompress(&info);
        jpeg_mem_src(&info, jpeg.data(), jpeg.size());
        jpeg_read_header(&info, TRUE);
        jpeg_start_decompress(&info);
        JSAMPROW p = row.data();
        // output_height is valid only after jpeg_start_decompress. Each call advances
        // output_scanline and overwrites the same row, which holds one line of three components.
        while (info.output_scanline < info.output_height)
            jpeg_read_scanlines(&info, &p, 1);
        jpeg_finish_decompress(&info);
        jpeg_destroy_decompress(&info);
        benchmark::DoNotOptimize(row.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kWidth * kHeight * 3);
}
BENCHMARK(BM_DjpegLoop)->Unit(benchmark::kMillisecond);

void BM_DjpegProgram(benchmark::State& state)
{
    std::vector<unsigned char> const& jpeg = Jpeg();
    char const* szTemp = std::getenv("TMPDIR");
    std::string const path = std::string(szTemp && *szTemp ? szTemp : "/tmp") + "/ruvfilterdct_bench.jpg";
    // The file is written once before the timed loop, so the loop measures only the program's
    // runs.
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(jpeg.data(), 1, jpeg.size(), f);
        std::fclose(f);
    }
    std::string const command = "djpeg -pnm '" + path + "' > /dev/null";
    for (auto _ : state) {
        // A nonzero status also covers a missing djpeg, since the shell itself then reports
        // failure.
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("djpeg failed");
            break;
        }
    }
    std::remove(path.c_str());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kWidth * kHeight * 3);
}
BENCHMARK(BM_DjpegProgram)->Unit(benchmark::kMillisecond);

} // namespace
