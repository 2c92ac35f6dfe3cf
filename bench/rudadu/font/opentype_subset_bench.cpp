// Subsetting the CID-keyed CFF of Noto Sans CJK JP (first member of NotoSansCJK-Regular.ttc,
// 65,535 glyphs) to 1,000 glyphs and writing the OpenType font, ours against pyftsubset
// and hb-subset on the same face with the same glyphs; and 200 glyphs of three large
// CID-keyed fonts (Noto Sans CJK Regular and Bold, Noto Serif CJK Regular) against
// hb-subset. OPENTYPE_SUBSET_BENCH_KEEP=folder keeps the written fonts there. Every run is a child process
// (reading the collection, subsetting, writing the file), so the times of all three
// include loading and their peak memory is comparable; the size of each result is a
// counter (OursUnchecked reads without the charstring check). All three renumber the glyphs and drop the layout tables (ours drops every
// table that names glyphs and that it does not rewrite).
#include <rudadu/fontprog/pdffontprogram.h>
#include <rudadu/fontprog/pdffontprogram_opentype.h>

#include <duzuru/core/ruvbufferedstream.h>
#include <duzuru/system/ruvfilestream.h>
#include <duzuru/core/ruvlogger.h>

#include "pdfbench_util.h"

#include <benchmark/benchmark.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>

#include <memory>
#include <string>
#include <vector>

namespace {

char const* const kNoto = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";
char const* const kNotoBold = "/usr/share/fonts/opentype/noto/NotoSansCJK-Bold.ttc";
char const* const kSerif = "/usr/share/fonts/opentype/noto/NotoSerifCJK-Regular.ttc";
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

std::string GidList(int nGlyphs, int n)
{
    std::string s;
    for (int g : Chosen(nGlyphs, n)) {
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

struct SCase {
    char const* szFont;
    char const* szName;
    int nGlyphs; // of the face
    int nKept;
};

// bChecked: the factory's checked read (every charstring interpreted once on reading, as
// for data from a document) or the plain one.
long long SubsetOurs(SCase const& c, std::string const& out, bool bChecked)
{
    RUV::Logging::CLogger::GetInstance().SetLogLevel("rudadu", RUV::Logging::off);
    RUV::Logging::CLogger::GetInstance().SetLogLevel("ttf", RUV::Logging::off);
    RUV::CObjectPtr<RUV::CFileStream> pFile(new RUV::CFileStream(c.szFont, RUV::CFileStream::eRead));
    std::unique_ptr<PDF::CFontProgram> p(PDF::CFontProgram::Create(pFile.get(), c.szName, bChecked));
    auto* pOTF = dynamic_cast<PDF::CFontProgramOpenType*>(p.get());
    if (!pOTF)
        return -1;
    unsigned char* pSet = p->GetGIDSet();
    for (int g : Chosen(p->OnGetGlyphCount(), c.nKept))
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

void Report(benchmark::State& state, long nPeak, std::string const& out, char const* szKeep)
{
    state.counters["peak_MiB"] = static_cast<double>(nPeak) / 1024.0;
    state.counters["bytes"] = static_cast<double>(FileSize(out));
    char const* szFolder = std::getenv("OPENTYPE_SUBSET_BENCH_KEEP");
    if (szFolder && *szFolder)
        std::rename(out.c_str(), (std::string(szFolder) + "/" + szKeep + ".otf").c_str());
    else
        std::remove(out.c_str());
}

void Ours(benchmark::State& state, SCase const& c, bool bChecked)
{
    if (!pdfbench::Exists(c.szFont)) {
        state.SkipWithError("fonts-noto-cjk not installed");
        return;
    }
    std::string const out = OutPath("ours");
    long nPeak = 0;
    long long nKept = 0;
    for (auto _ : state)
        nPeak = pdfbench::ChildPeak([&c, &out, bChecked] { return SubsetOurs(c, out, bChecked); }, &nKept);
    if (nKept <= 0)
        state.SkipWithError("our subset failed");
    state.counters["glyphs"] = static_cast<double>(nKept);
    Report(state, nPeak, out, (std::string(c.szName) + "_" + std::to_string(c.nKept) + "_ours").c_str());
}

// bAllNames: hb-subset keeps the whole name table, as ours does (by default it keeps
// name IDs 0 to 6 in English only).
void Peer(benchmark::State& state, SCase const& c, bool bHarfBuzz, bool bAllNames = false)
{
    char const* szTool = bHarfBuzz ? "hb-subset" : "pyftsubset";
    if (!pdfbench::Exists(c.szFont) || pdfbench::Run(std::string("command -v ") + szTool).empty()) {
        state.SkipWithError("needs fonts-noto-cjk, libharfbuzz-bin and fonttools");
        return;
    }
    std::string const out = OutPath(bHarfBuzz ? "hb" : "ft");
    std::string const gids = "--gids=" + GidList(c.nGlyphs, c.nKept);
    std::vector<std::string> const args =
        bHarfBuzz ? std::vector<std::string>{"hb-subset", c.szFont, "--face-index=0", gids, "--notdef-outline",
                                             std::string("--drop-tables+=") + kDropped, "--output-file=" + out}
                  : std::vector<std::string>{"pyftsubset", c.szFont, "--font-number=0", gids, "--notdef-outline",
                                             std::string("--drop-tables+=") + kDropped, "--output-file=" + out};
    std::vector<std::string> all = args;
    if (bHarfBuzz && bAllNames) {
        all.insert(all.end() - 1, "--name-IDs=*");
        all.insert(all.end() - 1, "--name-languages=*");
        all.insert(all.end() - 1, "--name-legacy");
    }
    long nPeak = 0;
    for (auto _ : state)
        nPeak = pdfbench::ChildPeak([&all] { return pdfbench::Exec(all); }, nullptr);
    if (FileSize(out) <= 0)
        state.SkipWithError((std::string(szTool) + " wrote nothing").c_str());
    Report(state, nPeak, out,
           (std::string(c.szName) + "_" + std::to_string(c.nKept) + "_" + szTool + (bAllNames ? "_names" : "")).c_str());
}

SCase const kNoto1000{kNoto, "NotoSansCJKjp-Regular", 65535, kGlyphs};
SCase const kNoto200{kNoto, "NotoSansCJKjp-Regular", 65535, 200};
SCase const kNotoBold200{kNotoBold, "NotoSansCJKjp-Bold", 65535, 200};
SCase const kSerif200{kSerif, "NotoSerifCJKjp-Regular", 65535, 200};

void BM_SubsetNotoCJK1000_Ours(benchmark::State& s) { Ours(s, kNoto1000, true); }
void BM_SubsetNotoCJK1000_OursUnchecked(benchmark::State& s) { Ours(s, kNoto1000, false); }
void BM_SubsetNotoCJK1000_Pyftsubset(benchmark::State& s) { Peer(s, kNoto1000, false); }
void BM_SubsetNotoCJK1000_HbSubset(benchmark::State& s) { Peer(s, kNoto1000, true); }
void BM_SubsetNotoSansCJK200_Ours(benchmark::State& s) { Ours(s, kNoto200, true); }
void BM_SubsetNotoSansCJK200_HbSubset(benchmark::State& s) { Peer(s, kNoto200, true); }
void BM_SubsetNotoSansCJK200_HbSubsetAllNames(benchmark::State& s) { Peer(s, kNoto200, true, true); }
void BM_SubsetNotoSansCJKBold200_Ours(benchmark::State& s) { Ours(s, kNotoBold200, true); }
void BM_SubsetNotoSansCJKBold200_HbSubset(benchmark::State& s) { Peer(s, kNotoBold200, true); }
void BM_SubsetNotoSansCJKBold200_HbSubsetAllNames(benchmark::State& s) { Peer(s, kNotoBold200, true, true); }
void BM_SubsetNotoSerifCJK200_Ours(benchmark::State& s) { Ours(s, kSerif200, true); }
void BM_SubsetNotoSerifCJK200_HbSubset(benchmark::State& s) { Peer(s, kSerif200, true); }
void BM_SubsetNotoSerifCJK200_HbSubsetAllNames(benchmark::State& s) { Peer(s, kSerif200, true, true); }

} // namespace

BENCHMARK(BM_SubsetNotoCJK1000_Ours)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_SubsetNotoCJK1000_OursUnchecked)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_SubsetNotoCJK1000_Pyftsubset)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_SubsetNotoCJK1000_HbSubset)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_SubsetNotoSansCJK200_Ours)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_SubsetNotoSansCJK200_HbSubset)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_SubsetNotoSansCJK200_HbSubsetAllNames)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_SubsetNotoSansCJKBold200_Ours)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_SubsetNotoSansCJKBold200_HbSubset)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_SubsetNotoSansCJKBold200_HbSubsetAllNames)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_SubsetNotoSerifCJK200_Ours)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_SubsetNotoSerifCJK200_HbSubset)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_SubsetNotoSerifCJK200_HbSubsetAllNames)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
