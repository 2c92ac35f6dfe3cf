// CFF font sets: reading the largest member of fonts-noto-cjk's collections with the
// check (every glyph interpreted) beside fontTools decompiling and drawing every glyph of
// the same table; and converting fonts-urw-base35's OpenType fonts to Type 1 beside
// cfftot1 on the same files. The peers' times are their child processes' CPU time.
#include <rudadu/fontfile/cff.h>
#include <rudadu/fontfile/pfm.h>

#include <duzuru/core/ruvbufferedstream.h>
#include <duzuru/core/ruvstream.h>

#include "pdfbench_util.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Times reading and converting CFF font sets in this process against Python and command-line tools
// run as children. The helpers below prepare inputs on first use and keep them in function-local
// statics, so benchmarks share one scratch folder and one extraction of each table. An empty path
// or list means that preparation failed, and the benchmarks that test for it skip themselves. Our
// side is timed by the benchmark loop over bytes already in memory; the peers report CPU seconds
// of their child processes through manual time.
std::string Scratch()
{
    static std::string const dir = [] {
        // mkdtemp replaces the X's inside d itself, so d holds the real folder name once the call
        // succeeds.
        std::string d = (std::getenv("PDFTMPDIR") ? std::getenv("PDFTMPDIR") : "/tmp") + std::string("/cffbench-XXXXXX");
        return mkdtemp(d.data()) ? d : std::string("/tmp");
    }();
    return dir;
}

// Only the start of a shell command: callers append the subcommand and its quoted paths.
std::string Peer()
{
    return std::string("/usr/bin/python3 ") + CFF_BENCH_SOURCE + "/rudadu/tests/fontfile/cff_peer.py";
}

std::vector<unsigned char> ReadBytes(std::string const& path)
{
    // A file that can't be opened yields an empty vector, not an error.
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

// The 'CFF ' table of the largest collection's first member, extracted once.
std::string const& CjkTable()
{
    // A failure is cached too: the empty path stays for the rest of the run and extraction is not
    // tried again.
    static std::string const path = [] {
        std::string largest;
        std::error_code error;
        std::uintmax_t size = 0;
        // With the error_code overload a missing folder gives an empty range instead of an
        // exception, so largest stays empty.
        for (auto const& e : std::filesystem::directory_iterator("/usr/share/fonts/opentype/noto", error)) {
            if (e.path().extension() == ".ttc" && e.file_size() > size) {
                size = e.file_size();
                largest = e.path().string();
            }
        }
        if (largest.empty())
            return std::string();
        std::string const out = Scratch() + "/cjk.cff";
        int status = 0;
        pdfbench::Run(Peer() + " extract '" + largest + "' '" + out + "' 0", &status);
        return status == 0 ? out : std::string();
    }();
    return path;
}

std::vector<std::string> const& UrwFonts()
{
    static std::vector<std::string> const files = [] {
        std::vector<std::string> out;
        std::error_code error;
        for (auto const& e : std::filesystem::directory_iterator("/usr/share/fonts/opentype/urw-base35", error)) {
            if (e.path().extension() == ".otf")
                out.push_back(e.path().string());
        }
        // Directory order is unspecified; sorting gives each font the same index, and so the same
        // urwN.cff name, on every run with the same fonts.
        std::sort(out.begin(), out.end());
        return out;
    }();
    return files;
}

std::vector<std::vector<unsigned char>> const& UrwTables()
{
    static std::vector<std::vector<unsigned char>> const tables = [] {
        std::vector<std::vector<unsigned char>> out;
        for (std::size_t i = 0; i < UrwFonts().size(); ++i) {
            std::string const path = Scratch() + "/urw" + std::to_string(i) + ".cff";
            int status = 0;
            pdfbench::Run(Peer() + " extract '" + UrwFonts()[i] + "' '" + path + "'", &status);
            // One failed extraction drops the whole set, so the benchmark skips rather than
            // reporting a time for fewer fonts.
            if (status != 0)
                return std::vector<std::vector<unsigned char>>();
            out.push_back(ReadBytes(path));
        }
        return out;
    }();
    return tables;
}

// bCheck is true for the reading benchmark and false for the conversion one, which leaves the
// glyph check out of its time.
bool ReadSet(CFF::CCFF& cff, std::vector<unsigned char> const& bytes, bool bCheck)
{
    RUV::CObjectPtr<RUV::CMemoryStream> memory = new RUV::CMemoryStream(bytes.data(), bytes.size());
    RUV::CObjectPtr<RUV::CBufferedInputStream> input = new RUV::CBufferedInputStream(memory.get(), true);
    return cff.Read(input.get(), bCheck);
}

// A child process's CPU seconds.
bool ChildSeconds(std::string const& command, double* pSeconds)
{
    pid_t const pid = fork();
    if (pid == 0) {
        int const devnull = open("/dev/null", O_WRONLY);
        dup2(devnull, 1);
        dup2(devnull, 2);
        execl("/bin/sh", "sh", "-c", command.c_str(), nullptr);
        // Reached only if execl fails. _exit leaves without running the parent's exit handlers or
        // flushing its copied stdio buffers, and the non-zero status makes the parent return
        // false.
        _exit(127);
    }
    int status = 0;
    struct rusage usage {};
    // The fork result is tested first, because wait4 with -1 would wait for whichever child ends.
    // The usage also covers processes the shell itself waited for. User and system time are added:
    // 1.7 s and 0.6 s give 1 + 1,300,000 * 1e-6 = 2.3. On failure *pSeconds is left untouched.
    if (pid < 0 || wait4(pid, &status, 0, &usage) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return false;
    *pSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
    return true;
}

void BM_CFF_ReadCheck_Cjk_Ours(benchmark::State& state)
{
    if (CjkTable().empty()) {
        state.SkipWithError("fonts-noto-cjk or fontTools (python3-fonttools) is not installed");
        return;
    }
    // Read before the loop, so neither extraction nor file access is timed.
    std::vector<unsigned char> const bytes = ReadBytes(CjkTable());
    int32_t nGlyphs = 0;
    for (auto _ : state) {
        // A new object per iteration, so its construction and destruction count towards the time.
        CFF::CCFF cff;
        if (!ReadSet(cff, bytes, true)) {
            state.SkipWithError("the font set was not read");
            return;
        }
        nGlyphs = cff.GetDictionary(0)->m_CharStrings.m_nCount;
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
    state.counters["glyphs"] = nGlyphs;
}
BENCHMARK(BM_CFF_ReadCheck_Cjk_Ours)->Unit(benchmark::kMillisecond);

void BM_CFF_ReadCheck_Cjk_FontTools(benchmark::State& state)
{
    if (CjkTable().empty()) {
        state.SkipWithError("fonts-noto-cjk or fontTools (python3-fonttools) is not installed");
        return;
    }
    std::string const script = Scratch() + "/draw.py";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // script before a child runs it.
    std::ofstream(script) << "import io, sys\nfrom fontTools import cffLib\nfrom fontTools.pens.basePen import NullPen\n"
                             "cff = cffLib.CFFFontSet()\ncff.decompile(io.BytesIO(open(sys.argv[1], 'rb').read()), None)\n"
                             "top = cff[cff.fontNames[0]]\npen = NullPen()\n"
                             "for name in top.charset:\n    top.CharStrings[name].draw(pen)\n";
    for (auto _ : state) {
        double dSeconds = 0;
        if (!ChildSeconds("/usr/bin/python3 " + script + " " + CjkTable(), &dSeconds)) {
            state.SkipWithError("fontTools (python3-fonttools) failed");
            return;
        }
        // The child's time includes interpreter start and imports. The floor keeps a reading of
        // zero from becoming a zero iteration time.
        state.SetIterationTime(std::max(dSeconds, 1e-6));
    }
}
BENCHMARK(BM_CFF_ReadCheck_Cjk_FontTools)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_CFF_ConvertToType1_Urw_Ours(benchmark::State& state)
{
    // The first call extracts the tables, so it has to stay ahead of the timed loop.
    auto const& tables = UrwTables();
    if (tables.empty()) {
        state.SkipWithError("fonts-urw-base35 or fontTools (python3-fonttools) is not installed");
        return;
    }
    for (auto _ : state) {
        // One iteration converts the whole set; divide the time by the fonts counter for a mean
        // per font.
        for (auto const& bytes : tables) {
            CFF::CCFF cff;
            PFB::CPFB t1;
            PFM::CPFM pfm;
            if (!ReadSet(cff, bytes, false) || !cff.GetDictionary(0)->ConvertToType1(t1, pfm)) {
                state.SkipWithError("a font was not converted");
                return;
            }
            // The Type 1 output goes to memory, so serializing it is timed but no disk write is.
            RUV::CObjectPtr<RUV::CMemoryStream> memory = new RUV::CMemoryStream();
            RUV::CObjectPtr<RUV::CBufferedOutputStream> output = new RUV::CBufferedOutputStream(memory.get());
            t1.Write(output.get(), true);
        }
    }
    state.counters["fonts"] = static_cast<double>(tables.size());
}
BENCHMARK(BM_CFF_ConvertToType1_Urw_Ours)->Unit(benchmark::kMillisecond);

void BM_CFF_ConvertToType1_Urw_Cfftot1(benchmark::State& state)
{
    auto const& fonts = UrwFonts();
    for (auto _ : state) {
        double dTotal = 0;
        for (auto const& f : fonts) {
            double dSeconds = 0;
            // Takes the OpenType file itself, not the extracted table, and each font overwrites
            // the same out.pfb. Process start is counted once per font.
            if (!ChildSeconds("cfftot1 '" + f + "' " + Scratch() + "/out.pfb", &dSeconds)) {
                state.SkipWithError("cfftot1 (lcdf-typetools) or fonts-urw-base35 is not installed");
                return;
            }
            dTotal += dSeconds;
        }
        state.SetIterationTime(std::max(dTotal, 1e-6));
    }
}
BENCHMARK(BM_CFF_ConvertToType1_Urw_Cfftot1)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace
