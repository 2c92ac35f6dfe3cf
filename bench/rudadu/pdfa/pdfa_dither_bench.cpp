// The up-sampling dithering filter of the PDF/A soft-mask conversion: a 1024 x 1024 8-bit
// gray mask to 4 x 4 and 8 x 8 Bayer blocks (2 MB and 8 MB of 1-bit output), on one
// core, as bytes of output per second. In the same run: the bitonal filter's ordered 4 x 4
// dithering over the same output size (the mask enlarged beforehand), and ImageMagick
// (convert -sample, -ordered-dither, PBM out, one thread) over the same raw samples (a
// quarter of them for 8 x 8 blocks, which its resource policy allows).
#include <rudadu/document/pdfdoc.h>
#include <rudadu/image/pdfimagefilter.h>
#include <rudadu/pdfacopy/pdfupsampledither.h>
#include <rudadu/syntax/pdfstring.h>

#include <duzuru/core/ruvstream.h>
#include <duzuru/system/ruverrorhandlers.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

using TBytes = std::vector<unsigned char>;
using TStreamPtr = RUV::CObjectPtr<RUV::IBasicStream<unsigned char>>;

constexpr int kSide = 1024;
constexpr std::uint64_t kRequest = 64 << 10;

// A soft mask: a radial fade with some noise.
TBytes const& Mask()
{
    static TBytes const mask = [] {
        std::mt19937 random(7);
        TBytes out(std::size_t(kSide) * kSide);
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x) {
                int const dx = x - kSide / 2;
                int const dy = y - kSide / 2;
                int const v = 255 - (dx * dx + dy * dy) / (kSide * 2) + static_cast<int>(random() % 9) - 4;
                out[std::size_t(y) * kSide + x] = static_cast<unsigned char>(v < 0 ? 0 : v > 255 ? 255 : v);
            }
        return out;
    }();
    return mask;
}

// The document whose DeviceGray space the filters use.
PDF::CColorSpace* Gray()
{
    static RUV::CAPIErrorHandler s_handler;
    static PDF::CDocument s_document(&s_handler);
    static PDF::CColorSpace* const s_pGray = [] {
        static char const szEmpty[] = "%PDF-1.4\n1 0 obj << /Type /Catalog >> endobj\ntrailer << /Root 1 0 R >>\n";
        PDF::CByteStreamPtr const pEmpty(new RUV::CMemoryStream(reinterpret_cast<unsigned char const*>(szEmpty),
                                                                static_cast<unsigned long>(sizeof szEmpty - 1)));
        s_document.Open(pEmpty.get(), PDF::CTextString(), false);
        return s_document.CreateColorSpace(0);
    }();
    return s_pGray;
}

std::uint64_t Drain(RUV::IBasicStream<unsigned char>* pStream, TBytes& buffer)
{
    std::uint64_t nTotal = 0;
    for (;;) {
        std::uint64_t const n = pStream->Read(buffer.data(), buffer.size());
        if (n == 0)
            break;
        nTotal += n;
    }
    return nTotal;
}

void UpsamplingDither(benchmark::State& state)
{
    int const n = static_cast<int>(state.range(0));
    TBytes const& mask = Mask();
    TBytes buffer(kRequest);
    std::uint64_t nOut = 0;
    for (auto _ : state) {
        TStreamPtr const pSource(new RUV::CMemoryStream(mask.data(), mask.size()));
        PDF::CUpsamplingDitheringParameters parameters;
        parameters.m_pColorSpace = Gray();
        parameters.m_nBitsPerComponent = 8;
        parameters.m_nWidth = kSide;
        parameters.m_nHeight = kSide;
        parameters.m_nScale = n;
        TStreamPtr const pFilter(new PDF::CUpsamplingDitheringFilter(pSource.get(), parameters));
        nOut = Drain(pFilter.get(), buffer);
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * nOut));
    state.counters["output_MB"] = static_cast<double>(nOut) / 1e6;
}

// The same output through the general bitonal filter's ordered dithering, the mask
// enlarged n times by pixel replication before the timing.
void BitonalBayerPeer(benchmark::State& state)
{
    int const n = static_cast<int>(state.range(0));
    TBytes const& mask = Mask();
    int const nSide = kSide * n;
    TBytes enlarged(std::size_t(nSide) * nSide);
    for (int y = 0; y < nSide; ++y)
        for (int x = 0; x < nSide; ++x)
            enlarged[std::size_t(y) * nSide + x] = mask[std::size_t(y / n) * kSide + x / n];
    TBytes buffer(kRequest);
    std::uint64_t nOut = 0;
    for (auto _ : state) {
        TStreamPtr const pSource(new RUV::CMemoryStream(enlarged.data(), enlarged.size()));
        PDF::CColorConversionParameters parameters;
        parameters.m_pColorSpace = Gray();
        parameters.m_nBitsPerComponent = 8;
        parameters.m_nWidth = nSide;
        parameters.m_nHeight = nSide;
        TStreamPtr const pFilter(new PDF::CConvertToBitonalFilter(pSource.get(), &parameters, eDitheringBayer));
        nOut = Drain(pFilter.get(), buffer);
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * nOut));
    state.counters["output_MB"] = static_cast<double>(nOut) / 1e6;
}

// ImageMagick over the raw samples: enlarged by pixel replication and dithered with the
// ordered matrix of the same size, written as PBM (one thread).
void ImageMagickPeer(benchmark::State& state)
{
    int const n = static_cast<int>(state.range(0));
    std::string const folder = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp";
    std::string const in = folder + "/pdfa_dither_bench.gray";
    std::string const out = folder + "/pdfa_dither_bench.pbm";
    // ImageMagick's default resource policy (256 MiB of pixel memory) cannot hold the
    // 8192 x 8192 result: with 8 x 8 blocks it gets the mask's upper left quarter.
    int const nSide = n == 8 ? kSide / 2 : kSide;
    if (FILE* f = std::fopen(in.c_str(), "wb")) {
        for (int y = 0; y < nSide; ++y)
            std::fwrite(Mask().data() + std::size_t(y) * kSide, 1, std::size_t(nSide), f);
        std::fclose(f);
    }
    std::string const command = "MAGICK_THREAD_LIMIT=1 convert -size " + std::to_string(nSide) + "x" +
                                std::to_string(nSide) + " -depth 8 gray:" + in + " -sample " +
                                std::to_string(n * 100) + "% -ordered-dither o" + std::to_string(n) + "x" +
                                std::to_string(n) + " pbm:" + out;
    if (std::system("command -v convert >/dev/null 2>&1") != 0) {
        state.SkipWithError("needs ImageMagick's convert");
        return;
    }
    std::uint64_t const nOut = std::uint64_t(nSide) * n * ((nSide * n + 7) / 8);
    for (auto _ : state) {
        auto const start = std::chrono::steady_clock::now();
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("convert failed");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * nOut));
    state.counters["output_MB"] = static_cast<double>(nOut) / 1e6;
    std::remove(in.c_str());
    std::remove(out.c_str());
}

} // namespace

BENCHMARK(UpsamplingDither)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond);
BENCHMARK(BitonalBayerPeer)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond);
BENCHMARK(ImageMagickPeer)->Arg(4)->Arg(8)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
