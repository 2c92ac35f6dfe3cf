// Subsetting TrueType programs (DejaVu Sans, Liberation Sans, Noto Sans SignWriting) to 100 and 1,000 glyphs,
// ours against pyftsubset and hb-subset with glyph numbers kept and the same tables
// dropped, with the size of each result as a counter; and opening 1,000 FontFile2
// programs with their widths and maps against fontTools loading those tables. The peers
// run as processes, so their times include starting them; like ours they keep hinting
// and glyph names (one process for all 1,000
// fonts in the opening case).
#include <rudadu/fontprog/pdffontprogram.h>
#include <rudadu/tables/pdftables.h>

#include <duzuru/core/ruvbufferedstream.h>
#include <duzuru/core/ruvlogger.h>
#include <duzuru/core/ruvstream.h>

#include <benchmark/benchmark.h>

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

char const* const kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
char const* const kLiberation = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";
// 37,886 glyphs: reading checks every outline, subsetting touches a few.
char const* const kSignWriting = "/usr/share/fonts/truetype/noto/NotoSansSignWriting-Regular.ttf";
// Comma-separated, since both peers take the list as it stands after --drop-tables+=, where +=
// adds these to the tables each tool drops by default.
char const* const kDropped = "gasp,hdmx,kern,BASE,GDEF,GPOS,GSUB,JSTF,DSIG,LTSH,PCLT,VDMX,EBDT,EBLC,EBSC";

// A file that cannot be opened gives an empty vector, which callers take to mean that the font is
// not installed.
std::vector<unsigned char> Load(char const* szPath)
{
    std::ifstream in(szPath, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

// Null when no program could be created from the bytes, or when it is of another kind than
// TrueType: dynamic_cast turns both cases into null.
std::unique_ptr<PDF::CFontProgramTrueType> Open(std::vector<unsigned char> const& data)
{
    RUV::CObjectPtr<RUV::CMemoryStream> pSource(new RUV::CMemoryStream(data.data(), static_cast<unsigned long>(data.size())));
    auto* p = dynamic_cast<PDF::CFontProgramTrueType*>(PDF::CFontProgram::Create(pSource.get(), nullptr, true));
    return std::unique_ptr<PDF::CFontProgramTrueType>(p);
}

// Glyphs 0, then every k-th glyph so that n glyphs are used.
std::vector<int> Chosen(int nGlyphs, int n)
{
    std::vector<int> out{0};
    // With 37,886 glyphs and n = 100 the step is 378, giving 0, 378, 756 up to 37,422, which is
    // 100 glyphs spread over the font. A font with fewer than n glyphs would have step 0 and
    // repeat glyph 0; the lower bound of 1 takes each of its glyphs once instead.
    int const step = std::max(1, nGlyphs / n);
    for (int g = step; g < nGlyphs && static_cast<int>(out.size()) < n; g += step)
        out.push_back(g);
    return out;
}

std::string GidList(std::vector<int> const& gids)
{
    std::string s;
    for (int g : gids) {
        if (!s.empty())
            s += ',';
        s += std::to_string(g);
    }
    return s;
}

// The file is read once, outside the timing. Each iteration then opens the program afresh, because
// marking and subsetting work on the program object itself; the time therefore covers opening,
// choosing, subsetting and writing to memory.
void Ours(benchmark::State& state, char const* szPath)
{
    RUV::Logging::CLogger::GetInstance().SetLogLevel("rudadu", RUV::Logging::off);
    std::vector<unsigned char> const data = Load(szPath);
    if (data.empty()) {
        state.SkipWithError("font not installed");
        return;
    }
    int const nUsed = static_cast<int>(state.range(0));
    size_t nSize = 0;
    for (auto _ : state) {
        auto p = Open(data);
        if (!p) {
            state.SkipWithError("read failed");
            return;
        }
        // One byte per glyph number, where 1 keeps the glyph. Chosen returns only numbers below
        // the glyph count passed to it, so the writes stay within the glyphs of this font.
        unsigned char* pSet = p->GetGIDSet();
        for (int g : Chosen(p->OnGetGlyphCount(), nUsed))
            pSet[g] = 1;
        // The glyph set has to be complete before this call. Preparing, subsetting, updating and
        // writing then follow in the order that Programs also uses.
        p->OnPrepareSubsetting();
        p->OnDoSubsetting(2);
        p->OnUpdateForPdf(2);
        RUV::CObjectPtr<RUV::CMemoryStream> pSink(new RUV::CMemoryStream());
        {
            // The inner scope lets go of the buffered output before the sink's length is taken, so
            // the size is not read while the writer is still in use.
            RUV::CObjectPtr<RUV::CBufferedOutputStream> pOutput(new RUV::CBufferedOutputStream(pSink.get(), true));
            benchmark::DoNotOptimize(p->OnWrite(pOutput.get()));
        }
        nSize = static_cast<size_t>(pSink->GetLength());
    }
    state.counters["bytes"] = static_cast<double>(nSize);
}

// 0 stands both for a font that is missing and for one that does not open as TrueType.
int GlyphCount(char const* szPath)
{
    auto p = Open(Load(szPath));
    return p ? p->OnGetGlyphCount() : 0;
}

long FileSize(std::string const& path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : -1;
}

// The glyph count comes from our own reader, so Chosen picks the same glyphs here as in Ours.
// Finding the tool and building the command happen before the timed loop; an iteration is one
// shell command, with the tool reading the font from disk and writing its result there.
void Peer(benchmark::State& state, char const* szPath, bool bHarfBuzz)
{
    int const n = GlyphCount(szPath);
    if (n == 0) {
        state.SkipWithError("font not installed");
        return;
    }
    // Only hb-subset is looked up beforehand. A missing pyftsubset shows up as a failed command in
    // the loop.
    if (bHarfBuzz && std::system("command -v hb-subset >/dev/null 2>&1") != 0) {
        state.SkipWithError("hb-subset not installed (libharfbuzz-bin)");
        return;
    }
    std::string const gids = GidList(Chosen(n, static_cast<int>(state.range(0))));
    // One name per tool: each iteration overwrites the result of the one before, and the last is
    // measured and removed after the loop.
    std::string const out = std::string("/tmp/pdffontprogram_bench_") + (bHarfBuzz ? "hb" : "ft") + ".ttf";
    // Only pyftsubset is asked for --glyph-names. All output is discarded, so the exit status is
    // the only sign of failure.
    std::string const command =
        bHarfBuzz ? std::string("hb-subset ") + szPath + " --retain-gids --notdef-outline --gids=" + gids + " --drop-tables+=" + kDropped +
                        " --output-file=" + out + " >/dev/null 2>&1"
                  : std::string("pyftsubset ") + szPath + " --retain-gids --gids=" + gids + " --output-file=" + out +
                        " --drop-tables+=" + kDropped + " --notdef-outline --glyph-names >/dev/null 2>&1";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError(("failed: " + command).c_str());
            return;
        }
    }
    state.counters["bytes"] = static_cast<double>(FileSize(out));
    std::remove(out.c_str());
}

void BM_SubsetDejaVu_Ours(benchmark::State& s) { Ours(s, kDejaVu); }
void BM_SubsetDejaVu_Pyftsubset(benchmark::State& s) { Peer(s, kDejaVu, false); }
void BM_SubsetDejaVu_HbSubset(benchmark::State& s) { Peer(s, kDejaVu, true); }
void BM_SubsetLiberation_Ours(benchmark::State& s) { Ours(s, kLiberation); }
void BM_SubsetLiberation_Pyftsubset(benchmark::State& s) { Peer(s, kLiberation, false); }
void BM_SubsetLiberation_HbSubset(benchmark::State& s) { Peer(s, kLiberation, true); }
void BM_SubsetSignWriting_Ours(benchmark::State& s) { Ours(s, kSignWriting); }
void BM_SubsetSignWriting_Pyftsubset(benchmark::State& s) { Peer(s, kSignWriting, false); }
void BM_SubsetSignWriting_HbSubset(benchmark::State& s) { Peer(s, kSignWriting, true); }

// 1,000 small FontFile2 programs: subsets of Liberation Sans of 20 glyphs each.
std::vector<std::vector<unsigned char>> const& Programs()
{
    // Built once, on the first call, and shared by both opening benchmarks, which call this before
    // their timed loops. Without the font the list stays empty and they skip.
    static std::vector<std::vector<unsigned char>> programs = [] {
        std::vector<std::vector<unsigned char>> out;
        std::vector<unsigned char> const data = Load(kLiberation);
        if (data.empty())
            return out;
        for (int i = 0; i < 1000; ++i) {
            auto p = Open(data);
            unsigned char* pSet = p->GetGIDSet();
            // Font 0 takes glyphs 0, 31, 62 up to 589, font 1 takes 7, 38 up to 596, so
            // neighbouring fonts differ. The remainder keeps each index below the glyph count, and
            // the 20 glyphs are distinct as long as the font has more than 589.
            for (int k = 0; k < 20; ++k)
                pSet[(i * 7 + k * 31) % p->OnGetGlyphCount()] = 1;
            p->OnPrepareSubsetting();
            p->OnDoSubsetting(2);
            p->OnUpdateForPdf(2);
            RUV::CObjectPtr<RUV::CMemoryStream> pSink(new RUV::CMemoryStream());
            {
                RUV::CObjectPtr<RUV::CBufferedOutputStream> pOutput(new RUV::CBufferedOutputStream(pSink.get(), true));
                p->OnWrite(pOutput.get());
            }
            // Back to the start before the written bytes are copied out; the length asked for next
            // is still that of the whole program.
            pSink->Reset();
            std::vector<unsigned char> bytes(static_cast<size_t>(pSink->GetLength()));
            pSink->ReadAll(bytes.data(), bytes.size());
            out.push_back(std::move(bytes));
        }
        return out;
    }();
    return programs;
}

// One iteration opens all the programs, so the reported time is for 1,000 fonts, not for one.
void BM_Open1000_Ours(benchmark::State& state)
{
    RUV::Logging::CLogger::GetInstance().SetLogLevel("rudadu", RUV::Logging::off);
    auto const& programs = Programs();
    if (programs.empty()) {
        state.SkipWithError("font not installed");
        return;
    }
    for (auto _ : state) {
        for (auto const& bytes : programs) {
            auto p = Open(bytes);
            benchmark::DoNotOptimize(p->OnGetWidths());
            benchmark::DoNotOptimize(p->OnGetGIDToUnicodeMap());
            benchmark::DoNotOptimize(p->OnGetCIDToGIDMap(256, false, nullptr));
        }
    }
}

void BM_Open1000_FontTools(benchmark::State& state)
{
    auto const& programs = Programs();
    if (programs.empty()) {
        state.SkipWithError("font not installed");
        return;
    }
    std::string const dir = "/tmp/pdffontprogram_bench_open";
    std::system(("mkdir -p " + dir).c_str());
    // Each stream closes at the end of its pass, so every file is complete on disk before Python
    // starts.
    for (size_t i = 0; i < programs.size(); ++i) {
        std::ofstream out(dir + "/" + std::to_string(i) + ".ttf", std::ios::binary);
        out.write(reinterpret_cast<char const*>(programs[i].data()), static_cast<std::streamsize>(programs[i].size()));
    }
    // TTFont loads tables lazily, so indexing each one is what forces it to be parsed. A table
    // absent from any file raises KeyError, which ends the process with a failure status. The line
    // breaks and leading spaces in the string are Python's own block structure.
    std::string const command = "/usr/bin/python3 -c \"import glob\nfrom fontTools.ttLib import TTFont\n"
                                "for p in glob.glob('" + dir + "/*.ttf'):\n f = TTFont(p)\n"
                                " [f[t] for t in ('head', 'hhea', 'maxp', 'hmtx', 'cmap', 'post', 'OS/2')]\n"
                                " f.getBestCmap()\" >/dev/null 2>&1";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("fontTools failed");
            // Leaves the loop rather than the function, so that the folder is still removed below.
            break;
        }
    }
    std::system(("rm -rf " + dir).c_str());
}

} // namespace

// The argument is the number of glyphs to keep, read as state.range(0).
BENCHMARK(BM_SubsetDejaVu_Ours)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
// The iterations are fixed because the library otherwise chooses them by this process's CPU time,
// which hardly grows while a child does the work. For the peers the wall time is the figure to
// compare.
BENCHMARK(BM_SubsetDejaVu_Pyftsubset)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SubsetDejaVu_HbSubset)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SubsetLiberation_Ours)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SubsetLiberation_Pyftsubset)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SubsetLiberation_HbSubset)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SubsetSignWriting_Ours)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SubsetSignWriting_Pyftsubset)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SubsetSignWriting_HbSubset)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Open1000_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Open1000_FontTools)->Unit(benchmark::kMillisecond)->Iterations(1);
