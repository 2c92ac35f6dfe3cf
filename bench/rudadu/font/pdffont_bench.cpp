// Font benchmarks on generated files (rudadu/tests/font/pdffont_bench_fixtures.py, made on
// first use in PDFFONT_BENCH_DIR or a new folder below /tmp), against the peers in the
// same run, each run in a child process so that its peak memory is reported:
//   - every font of a 20,000-font file (Differences, Widths, ToUnicode): our font objects
//     with their widths and ToUnicode lookups, against pdffonts and mutool info -F;
//   - every font of a 2,000-font file embedding TrueType and bare CFF programs (ten
//     different ones of each kind, each font with a stream of its own): our fonts with
//     widths, ToUnicode lookups and their programs' glyph counts, against mutool info -F;
//     the same without the programs, and an empty child (the floor of the peaks);
//   - ToUnicode CMaps of 4K, 16K and 64K two-byte entries in shuffled order, parsed in
//     process (n log n expected), and the 64K map against mutool draw -F txt of a page
//     that uses it.
#include <rudadu/document/pdfdoc.h>
#include <rudadu/font/pdfencoding.h>
#include <rudadu/font/pdffont.h>
#include <rudadu/fontprog/pdffontprogram.h>
#include <rudadu/document/pdfpage.h>

#include <duzuru/system/ruvfilestream.h>
#include <duzuru/core/ruvstream.h>

#include <benchmark/benchmark.h>

#include "pdfbench_util.h"
#include "pdffont_bench_util.h"

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace pdfbench;

constexpr int c_nFonts = 20000;
constexpr int c_nEmbeddedFonts = 2000;
constexpr int c_nDistinctPrograms = 10;

std::string Script()
{
    return PDFFONT_FIXTURES;
}

std::string const& Folder()
{
    static std::string const s_dir = [] {
        std::string const dir = BenchFolder("PDFFONT_BENCH_DIR", "pdffont-bench");
        if (!Exists(dir + "/many.pdf"))
            Run("/usr/bin/python3 '" + Script() + "' many '" + dir + "/many.pdf' " + std::to_string(c_nFonts));
        if (!Exists(dir + "/embedded.pdf"))
            Run("/usr/bin/python3 '" + Script() + "' embedded '" + dir + "/embedded.pdf' " +
                std::to_string(c_nEmbeddedFonts) + " " + std::to_string(c_nDistinctPrograms));
        for (int n : {4096, 16384, 65536}) {
            std::string const base = dir + "/cmap" + std::to_string(n);
            if (!Exists(base + ".cmap"))
                Run("/usr/bin/python3 '" + Script() + "' cmap '" + base + ".pdf' '" + base + ".cmap' " + std::to_string(n));
        }
        return dir;
    }();
    return s_dir;
}

// Every font of every page: widths and ToUnicode lookups of codes 32 to 126, with the
// glyph counts of the programs when bPrograms.
long long ReadAllFonts(std::string const& path, bool bPrograms)
{
    CQuietHandler handler;
    PDF::CDocument document(&handler);
    PDF::CByteStreamPtr const pInput(new RUV::CFileStream(path.c_str(), RUV::CFileStream::eRead));
    if (!document.Open(pInput.get(), PDF::CTextString(), false))
        return -1LL;
    long long nFonts = 0;
    double dSum = 0;
    for (int nPage = 1, nCount = document.GetPageCount(); nPage <= nCount; ++nPage)
        nFonts += ReadPageFonts(document, nPage, bPrograms, dSum);
    benchmark::DoNotOptimize(dSum);
    document.Close();
    return nFonts;
}

void AllFonts(benchmark::State& state)
{
    std::string const path = Folder() + "/many.pdf";
    InChild(state, [&path] { return ReadAllFonts(path, false); });
}

void AllEmbeddedFonts(benchmark::State& state)
{
    std::string const path = Folder() + "/embedded.pdf";
    InChild(state, [&path] { return ReadAllFonts(path, true); });
}

void AllEmbeddedFontsNoPrograms(benchmark::State& state)
{
    std::string const path = Folder() + "/embedded.pdf";
    InChild(state, [&path] { return ReadAllFonts(path, false); });
}

void ChildBaseline(benchmark::State& state)
{
    InChild(state, [] { return 0LL; });
}

void MutoolInfoEmbeddedFonts(benchmark::State& state)
{
    std::string const path = Folder() + "/embedded.pdf";
    InChild(state, [&path] { return pdfbench::Exec({"mutool", "info", "-F", path}); });
}

void Pdffonts(benchmark::State& state)
{
    std::string const path = Folder() + "/many.pdf";
    InChild(state, [&path] { return pdfbench::Exec({"pdffonts", path}); });
}

void MutoolInfoFonts(benchmark::State& state)
{
    std::string const path = Folder() + "/many.pdf";
    InChild(state, [&path] { return pdfbench::Exec({"mutool", "info", "-F", path}); });
}

// Two-byte codes that are their CIDs, 65,536 of them.
class CIdentity2 : public PDF::CWinAnsiEncoding {
public:
    int GetCodeLength() const override { return 2; }
    int GetCIDCount() const override { return 65536; }
    int GetCharCode(unsigned short nCID, unsigned char* pCode) const override
    {
        pCode[0] = static_cast<unsigned char>(nCID >> 8);
        pCode[1] = static_cast<unsigned char>(nCID);
        return 2;
    }
};

std::string ReadAll(std::string const& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

long long Parse(std::string const& bytes)
{
    CIdentity2 encoding;
    RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> pStream(new RUV::CMemoryStream(bytes.data(), bytes.size()));
    std::unique_ptr<PDF::CToUnicode> pMap(PDF::CToUnicode::Create(pStream, &encoding, false));
    PDF::CCodeRanges ranges;
    return pMap && pMap->GetRanges(ranges) ? static_cast<long long>(ranges.GetCount()) : -1;
}

void ParseToUnicode(benchmark::State& state)
{
    std::string const bytes = ReadAll(Folder() + "/cmap" + std::to_string(state.range(0)) + ".cmap");
    long long nRanges = 0;
    for (auto _ : state)
        nRanges = Parse(bytes);
    state.counters["ranges"] = static_cast<double>(nRanges);
    state.SetComplexityN(state.range(0));
}

void ParseToUnicode64KInChild(benchmark::State& state)
{
    std::string const path = Folder() + "/cmap65536.cmap";
    InChild(state, [&path] { return Parse(ReadAll(path)); });
}

void MutoolDrawText64K(benchmark::State& state)
{
    std::string const path = Folder() + "/cmap65536.pdf";
    InChild(state, [&path] { return pdfbench::Exec({"mutool", "draw", "-q", "-F", "txt", "-o", "/dev/null", path}); });
}

BENCHMARK(AllFonts)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(Pdffonts)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(MutoolInfoFonts)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(AllEmbeddedFonts)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(AllEmbeddedFontsNoPrograms)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(ChildBaseline)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(MutoolInfoEmbeddedFonts)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(ParseToUnicode)->Arg(4096)->Arg(16384)->Arg(65536)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(ParseToUnicode64KInChild)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(MutoolDrawText64K)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

} // namespace
