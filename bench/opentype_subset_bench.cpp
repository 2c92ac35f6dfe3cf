// Subsetting the CID-keyed CFF of Noto Sans CJK JP (first member of NotoSansCJK-Regular.ttc,
// 65,535 glyphs) to 1,000 glyphs and writing the OpenType font, ours against pyftsubset
// and hb-subset on the same face with the same glyphs. Every run is a child process
// (reading the collection, subsetting, writing the file), so the times of all three
// include loading and their peak memory is comparable; the size of each result is a
// counter (OursUnchecked reads without the charstring check). All three renumber the glyphs and drop the layout tables (ours drops every
// table that names glyphs and that it does not rewrite).
#include <rudadu/font/pdffontprogram.h>
#include <rudadu/font/pdffontprogram_opentype.h>

#include <duzuru/core/ruvbufferedstream.h>
#include <duzuru/system/ruvfilestream.h>
#include <duzuru/core/ruvlogger.h>

#include "pdfbench_util.h"

#include <benchmark/benchmark.h>

#include <sys/stat.h>

#include <memory>
#include <string>
#include <vector>

namespace {

char const* const kNoto = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";
char const* const kDropped = "GSUB,GPOS,GDEF,BASE,JSTF,kern,hdmx,LTSH,EBDT,EBLC,EBSC,DSIG";
int const kGlyphs = 1000;

// Glyph 0, then every k-th glyph up to n glyphs.
std::vector<int> Chosen(int nGlyphs, int n)
{
    std::vector<int> out{0};
    int const step = std::max(1, nGlyphs / n);
    for (int g = step; g < nGlyphs && static_cast<int>(out.size()) < n; g += step)
        out.push_back(g);
    return out;
}

std::string GidList()
{
    std::string s;
    for (int g : Chosen(65535, kGlyphs)) {
        if (!s.empty())
            s += ',';
        s += std::to_string(g);
    }
    return s;
}

long FileSize(std::string const& path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : -1;
}

std::string OutPath(char const* szWho)
{
    return std::string("/tmp/opentype_subset_bench_") + szWho + "_" + std::to_string(getpid()) + ".otf";
}

// bChecked: the factory's checked read (every charstring interpreted once on reading, as
// for data from a document) or the plain one.
long long SubsetOurs(std::string const& out, bool bChecked)
{
    RUV::Logging::CLogger::GetInstance().SetLogLevel("rudadu", RUV::Logging::off);
    RUV::Logging::CLogger::GetInstance().SetLogLevel("ttf", RUV::Logging::off);
    RUV::CObjectPtr<RUV::CFileStream> pFile(new RUV::CFileStream(kNoto, RUV::CFileStream::eRead));
    std::unique_ptr<PDF::CFontProgram> p(PDF::CFontProgram::Create(pFile.get(), "NotoSansCJKjp-Regular", bChecked));
    auto* pOTF = dynamic_cast<PDF::CFontProgramOpenType*>(p.get());
    if (!pOTF)
        return -1;
    unsigned char* pSet = p->GetGIDSet();
    for (int g : Chosen(p->OnGetGlyphCount(), kGlyphs))
        pSet[g] = 1;
    // The vertical origins refuse the preparation; glyph 0 is kept by hand.
    if (!p->OnPrepareSubsetting())
        pSet[0] = 1;
    if (!p->OnDoSubsetting(1))
        return -1;
    RUV::CObjectPtr<RUV::CFileStream> pOut(new RUV::CFileStream(out.c_str(), RUV::CFileStream::eWrite));
    bool bWritten;
    {
        RUV::CObjectPtr<RUV::CBufferedOutputStream> pOutput(new RUV::CBufferedOutputStream(pOut.get(), true));
        bWritten = p->OnWrite(pOutput.get()) && pOutput->Flush();
    }
    return bWritten ? p->OnGetGlyphCount() : -1;
}

void Report(benchmark::State& state, long nPeak, std::string const& out)
{
    state.counters["peak_MiB"] = static_cast<double>(nPeak) / 1024.0;
    state.counters["bytes"] = static_cast<double>(FileSize(out));
    std::remove(out.c_str());
}

void Ours(benchmark::State& state, bool bChecked)
{
    if (!pdfbench::Exists(kNoto)) {
        state.SkipWithError("fonts-noto-cjk not installed");
        return;
    }
    std::string const out = OutPath("ours");
    long nPeak = 0;
    long long nKept = 0;
    for (auto _ : state)
        nPeak = pdfbench::ChildPeak([&out, bChecked] { return SubsetOurs(out, bChecked); }, &nKept);
    if (nKept <= 0)
        state.SkipWithError("our subset failed");
    state.counters["glyphs"] = static_cast<double>(nKept);
    Report(state, nPeak, out);
}

void Peer(benchmark::State& state, bool bHarfBuzz)
{
    char const* szTool = bHarfBuzz ? "hb-subset" : "pyftsubset";
    if (!pdfbench::Exists(kNoto) || pdfbench::Run(std::string("command -v ") + szTool).empty()) {
        state.SkipWithError("needs fonts-noto-cjk, libharfbuzz-bin and fonttools");
        return;
    }
    std::string const out = OutPath(bHarfBuzz ? "hb" : "ft");
    std::string const gids = "--gids=" + GidList();
    std::vector<std::string> const args =
        bHarfBuzz ? std::vector<std::string>{"hb-subset", kNoto, "--face-index=0", gids, "--notdef-outline",
                                             std::string("--drop-tables+=") + kDropped, "--output-file=" + out}
                  : std::vector<std::string>{"pyftsubset", kNoto, "--font-number=0", gids, "--notdef-outline",
                                             std::string("--drop-tables+=") + kDropped, "--output-file=" + out};
    long nPeak = 0;
    for (auto _ : state)
        nPeak = pdfbench::ChildPeak([&args] { return pdfbench::Exec(args); }, nullptr);
    if (FileSize(out) <= 0)
        state.SkipWithError((std::string(szTool) + " wrote nothing").c_str());
    Report(state, nPeak, out);
}

void BM_SubsetNotoCJK1000_Ours(benchmark::State& s) { Ours(s, true); }
void BM_SubsetNotoCJK1000_OursUnchecked(benchmark::State& s) { Ours(s, false); }
void BM_SubsetNotoCJK1000_Pyftsubset(benchmark::State& s) { Peer(s, false); }
void BM_SubsetNotoCJK1000_HbSubset(benchmark::State& s) { Peer(s, true); }

} // namespace

BENCHMARK(BM_SubsetNotoCJK1000_Ours)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_SubsetNotoCJK1000_OursUnchecked)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_SubsetNotoCJK1000_Pyftsubset)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_SubsetNotoCJK1000_HbSubset)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
