// Colour management: a 4096 x 4096 CMYK image to BGRA through the module's CMYK-to-BGRA
// transform, row by row from file to file, beside tificc (liblcms2-utils) on the same
// image as an uncompressed TIFF with the same profiles, intent and black-point
// compensation; and the built-in engine's device rows beside a Little CMS transform of
// the same pair.
#include <libdoc/doccms.h>

#include "pdfbench_util.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int c_nSide = 4096;
char const g_szCMYK[] = "/usr/share/color/icc/ghostscript/default_cmyk.icc";
char const g_szRGB[] = "/usr/share/color/icc/sRGB.icc";

std::string Scratch(char const* szName)
{
    char const* szDir = std::getenv("TMPDIR");
    return std::string(szDir && *szDir ? szDir : "/tmp") + "/vorlex-doccms-bench-" + szName;
}

// The CMYK image as raw rows and as a TIFF, made once.
bool MakeImage()
{
    static int s_nReady = -1;
    if (s_nReady >= 0)
        return s_nReady == 1;
    std::string const raw = Scratch("cmyk.raw");
    std::FILE* pFile = std::fopen(raw.c_str(), "wb");
    if (!pFile)
        return (s_nReady = 0);
    std::vector<unsigned char> row(4 * c_nSide);
    for (int y = 0; y < c_nSide; ++y) {
        for (int x = 0; x < c_nSide; ++x) {
            unsigned char* p = &row[4 * static_cast<size_t>(x)];
            p[0] = static_cast<unsigned char>(x >> 4);
            p[1] = static_cast<unsigned char>(y >> 4);
            p[2] = static_cast<unsigned char>((x + y) >> 5);
            p[3] = static_cast<unsigned char>((x * 7 + y * 3) & 0xFF);
        }
        std::fwrite(row.data(), 1, row.size(), pFile);
    }
    std::fclose(pFile);
    int nStatus = 0;
    pdfbench::Run("raw2tiff -M -w 4096 -l 4096 -b 4 -d byte -p cmyk -c none " + raw + " " + Scratch("cmyk.tif") +
                      " 2>&1",
                  &nStatus);
    s_nReady = nStatus == 0 && pdfbench::Exists(g_szCMYK) && pdfbench::Exists(g_szRGB);
    return s_nReady == 1;
}

// Converts the first nRows rows of the raw image, reading and writing one row at a time.
long long ConvertRows(DOC::CCMS& cms, int nRows)
{
    std::FILE* pIn = std::fopen(Scratch("cmyk.raw").c_str(), "rb");
    std::FILE* pOut = std::fopen(Scratch("bgra.raw").c_str(), "wb");
    DOC::CColorTransform* pTransform = cms.GetCMYKtoBGRATransform();
    long long nDone = 0;
    std::vector<unsigned char> in(4 * c_nSide), out(4 * c_nSide);
    for (int y = 0; pIn && pOut && pTransform && y < nRows; ++y) {
        if (std::fread(in.data(), 1, in.size(), pIn) != in.size())
            break;
        pTransform->TransformColor(in.data(), out.data(), c_nSide);
        std::fwrite(out.data(), 1, out.size(), pOut);
        nDone += c_nSide;
    }
    if (pIn)
        std::fclose(pIn);
    if (pOut)
        std::fclose(pOut);
    return nDone;
}

void BM_CMYKImageToBGRA_Ours(benchmark::State& state)
{
    if (!MakeImage()) {
        state.SkipWithError("raw2tiff (libtiff-tools) or the profiles (libgs-common, icc-profiles-free) missing");
        return;
    }
    std::unique_ptr<DOC::CCMS> pCms(DOC::CCMS::Create("lcms", g_szRGB, g_szCMYK));
    pCms->SetBlackPointCompensation(true);
    for (auto _ : state)
        benchmark::DoNotOptimize(ConvertRows(*pCms, c_nSide));
    // Peak memory of the whole image and of an eighth of it, each in a child process:
    // converting row by row, the peak does not grow with the rows.
    long const nFull = pdfbench::ChildPeak([&] { return ConvertRows(*pCms, c_nSide); }, nullptr);
    long const nEighth = pdfbench::ChildPeak([&] { return ConvertRows(*pCms, c_nSide / 8); }, nullptr);
    state.counters["peak_kib"] = static_cast<double>(nFull);
    state.counters["peak_kib_eighth"] = static_cast<double>(nEighth);
    state.SetItemsProcessed(state.iterations() * c_nSide * c_nSide);
}

void BM_CMYKImageToBGRA_Tificc(benchmark::State& state)
{
    if (!MakeImage() || pdfbench::Run("command -v tificc").empty()) {
        state.SkipWithError("tificc (liblcms2-utils) missing");
        return;
    }
    std::string const command = std::string("tificc -t1 -b -i") + g_szCMYK + " -o" + g_szRGB + " " +
                                Scratch("cmyk.tif") + " " + Scratch("rgb.tif") + " >/dev/null 2>&1";
    for (auto _ : state) {
        int nStatus = 0;
        pdfbench::Run(command, &nStatus);
        if (nStatus != 0) {
            state.SkipWithError("tificc failed");
            return;
        }
    }
    // The peak of the child includes that of tificc, which it waits for.
    long const nPeak = pdfbench::ChildPeak([&] { return static_cast<long long>(std::system(command.c_str())); },
                                           nullptr);
    state.counters["peak_kib"] = static_cast<double>(nPeak);
    state.SetItemsProcessed(state.iterations() * c_nSide * c_nSide);
}

// Device rows: 1 << 20 pixels from RGB to CMYK and from CMYK to gray.
void DeviceRows(benchmark::State& state, char const* szEngine, bool bToCMYK)
{
    std::unique_ptr<DOC::CCMS> pCms(DOC::CCMS::Create(szEngine, nullptr, nullptr));
    std::unique_ptr<DOC::CColorTransform> pTransform(
        bToCMYK ? pCms->CreateTransform(pCms->GetRGBProfile(), pCms->GetCMYKProfile(), DOC::CCMS::eFmtRGB8,
                                        DOC::CCMS::eFmtCMYK8, DOC::CCMS::eIntentRelativeColorimetric, true, true)
                : pCms->CreateTransform(pCms->GetCMYKProfile(), pCms->GetGrayProfile(), DOC::CCMS::eFmtCMYK8,
                                        DOC::CCMS::eFmtGray8, DOC::CCMS::eIntentRelativeColorimetric, true, true));
    if (!pTransform) {
        state.SkipWithError("no transform");
        return;
    }
    int const n = 1 << 20;
    std::vector<unsigned char> in(static_cast<size_t>(n) * 4), out(static_cast<size_t>(n) * 4);
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = static_cast<unsigned char>((i * 2654435761u) >> 13);
    for (auto _ : state) {
        pTransform->TransformColor(in.data(), out.data(), n);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * n);
}

void BM_RGBToCMYKRows_BuiltIn(benchmark::State& state)
{
    DeviceRows(state, "none", true);
}
void BM_RGBToCMYKRows_Lcms(benchmark::State& state)
{
    DeviceRows(state, "lcms", true);
}
void BM_CMYKToGrayRows_BuiltIn(benchmark::State& state)
{
    DeviceRows(state, "none", false);
}
void BM_CMYKToGrayRows_Lcms(benchmark::State& state)
{
    DeviceRows(state, "lcms", false);
}

} // namespace

BENCHMARK(BM_CMYKImageToBGRA_Ours)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_CMYKImageToBGRA_Tificc)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_RGBToCMYKRows_BuiltIn)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RGBToCMYKRows_Lcms)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CMYKToGrayRows_BuiltIn)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CMYKToGrayRows_Lcms)->Unit(benchmark::kMillisecond);
