// Converting fonts-urw-base35's 35 OpenType fonts to TrueType: ours (the CFF program of
// each font's 'CFF ' table, converted and written to a file) beside fontforge generating
// .ttf files from the same fonts, once per file as a command line does and once for all
// files in one process. The peers' times are their child processes' CPU time.
#include <rudadu/fontprog/pdffontprogram.h>
#include <rudadu/fontfile/ttf.h>

#include <duzuru/core/ruvbufferedstream.h>
#include <duzuru/system/ruvfilestream.h>
#include <duzuru/core/ruvlogger.h>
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
#include <memory>
#include <string>
#include <vector>

namespace {

// Three benchmarks share one sorted font list and one scratch folder, both function statics set on
// first use. The first works in this process: ReadBytes loads a font, CffTable cuts out its table,
// and the font program made from those bytes fills a TTF object that is written to disk. The other
// two pass the same paths to fontforge through ChildSeconds and report its CPU time as manual
// time. Both peers write the same ff names, so the later one replaces the earlier one's output.
std::string Scratch()
{
    static std::string const dir = pdfbench::BenchFolder("FONTCONVERT_BENCH_DIR", "fontconvert-bench");
    return dir;
}

std::vector<std::string> const& UrwFonts()
{
    static std::vector<std::string> const files = [] {
        std::vector<std::string> out;
        std::error_code error;
        // With the error_code overload a missing folder gives an end iterator instead of an
        // exception, so the list stays empty and the benchmarks skip.
        for (auto const& e : std::filesystem::directory_iterator("/usr/share/fonts/opentype/urw-base35", error))
            if (e.path().extension() == ".otf")
                out.push_back(e.path().string());
        // Directory order is unspecified; sorting ties index i, which names the output files, to
        // the same font in each run.
        std::sort(out.begin(), out.end());
        return out;
    }();
    return files;
}

std::vector<unsigned char> ReadBytes(std::string const& path)
{
    // A file that can't be opened yields an empty vector, for which CffTable finds zero tables and
    // returns empty.
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

// Big-endian read that gives 0 when fewer than four bytes remain at i. The casts come before the
// shifts so that a high byte of 0x80 or more doesn't shift into an int's sign bit.
uint32_t U32(std::vector<unsigned char> const& b, size_t i)
{
    return i + 4 <= b.size() ? uint32_t(b[i]) << 24 | uint32_t(b[i + 1]) << 16 | uint32_t(b[i + 2]) << 8 | b[i + 3] : 0;
}

// The bytes of the sfnt's 'CFF ' table, empty when there is none.
std::vector<unsigned char> CffTable(std::vector<unsigned char> const& font)
{
    // The table count is the 16-bit field at offset 4, so the two bytes read after it are shifted
    // out: 00 0B 00 80 gives 11.
    uint32_t const nTables = U32(font, 4) >> 16;
    for (uint32_t i = 0; i < nTables; ++i) {
        // Records of 16 bytes follow a 12-byte header: record 2 starts at 44, with its offset
        // field at 52 and its length at 56.
        size_t const r = 12 + 16 * size_t(i);
        if (U32(font, r) != TTF::MakeTag('C', 'F', 'F', ' '))
            continue;
        uint32_t const nOffset = U32(font, r + 8), nLength = U32(font, r + 12);
        // The sum is taken in 64 bits; in 32 bits, 0xFFFFFFF0 + 0x20 would wrap to 0x10 and pass
        // the check.
        if (uint64_t(nOffset) + nLength > font.size())
            return {};
        return std::vector<unsigned char>(font.begin() + nOffset, font.begin() + nOffset + nLength);
    }
    return {};
}

// A child process's CPU seconds.
bool ChildSeconds(std::vector<std::string> const& args, double* pSeconds)
{
    pid_t const pid = fork();
    if (pid == 0) {
        pdfbench::Exec(args);
        // Reached only if Exec returns. _exit skips the exit handlers and stdio buffers copied
        // from the parent, and 127 makes the parent report failure.
        _exit(127);
    }
    int status = 0;
    struct rusage usage {};
    // A failed fork is tested first, because wait4 with -1 would wait for any child. On failure
    // *pSeconds is left unchanged.
    if (pid < 0 || wait4(pid, &status, 0, &usage) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return false;
    *pSeconds = (pdfbench::UserMs(usage) + pdfbench::SystemMs(usage)) / 1e3;
    return true;
}

bool HaveFontForge()
{
    int status = 0;
    pdfbench::Run("command -v fontforge >/dev/null 2>&1", &status);
    return status == 0;
}

void BM_FontConvert_UrwOtfToTtf_Ours(benchmark::State& state)
{
    RUV::Logging::CLogger::GetInstance().SetLogLevel("rudadu", RUV::Logging::off);
    if (UrwFonts().empty()) {
        state.SkipWithError("fonts-urw-base35 is not installed");
        return;
    }
    int64_t nBytes = 0;
    int nGlyphs = 0;
    for (auto _ : state) {
        // Reset in each iteration, so the counters describe one pass over the fonts, not the sum
        // of all passes.
        nBytes = 0;
        nGlyphs = 0;
        for (size_t i = 0; i < UrwFonts().size(); ++i) {
            // Reading the file and finding the table are inside the timed loop, so loading counts
            // towards our time.
            std::vector<unsigned char> const cff = CffTable(ReadBytes(UrwFonts()[i]));
            RUV::CObjectPtr<RUV::CMemoryStream> pIn(new RUV::CMemoryStream(cff.data(), static_cast<unsigned long>(cff.size())));
            std::unique_ptr<PDF::CFontProgram> p(PDF::CFontProgram::Create(pIn.get(), nullptr, true));
            TTF::CTTF ttf;
            if (!p || !p->ConvertToTTF(ttf, nullptr, false)) {
                state.SkipWithError("a font was not converted");
                return;
            }
            std::string const out = Scratch() + "/ours" + std::to_string(i) + ".ttf";
            RUV::CObjectPtr<RUV::CFileStream> pFile(new RUV::CFileStream(out.c_str(), RUV::CFileStream::eWrite));
            RUV::CObjectPtr<RUV::CBufferedOutputStream> pOut(new RUV::CBufferedOutputStream(pFile.get(), true));
            // Bytes may still be in the buffer after Write, so the font counts as written only
            // once Flush succeeds too.
            if (!ttf.Write(pOut.get()) || !pOut->Flush()) {
                state.SkipWithError("a font was not written");
                return;
            }
            nBytes += ttf.m_nFileLength;
            nGlyphs += p->OnGetGlyphCount();
        }
    }
    state.counters["fonts"] = static_cast<double>(UrwFonts().size());
    state.counters["glyphs"] = nGlyphs;
    state.counters["ttf_KiB"] = static_cast<double>(nBytes) / 1024.0;
}
BENCHMARK(BM_FontConvert_UrwOtfToTtf_Ours)->Unit(benchmark::kMillisecond);

// fontforge -lang=ff -c 'Open($1); Generate($2)' for each font.
void BM_FontConvert_UrwOtfToTtf_FontForgePerFile(benchmark::State& state)
{
    if (UrwFonts().empty() || !HaveFontForge()) {
        state.SkipWithError("fonts-urw-base35 or fontforge (fontforge-nox) is not installed");
        return;
    }
    for (auto _ : state) {
        double dTotal = 0;
        for (size_t i = 0; i < UrwFonts().size(); ++i) {
            double dSeconds = 0;
            std::string const out = Scratch() + "/ff" + std::to_string(i) + ".ttf";
            if (!ChildSeconds({"fontforge", "-quiet", "-lang=ff", "-c", "Open($1); Generate($2)", UrwFonts()[i], out},
                              &dSeconds)) {
                state.SkipWithError("fontforge failed");
                return;
            }
            dTotal += dSeconds;
        }
        // One iteration's time is the sum over all fonts; the floor keeps it above zero if the CPU
        // clock reports nothing.
        state.SetIterationTime(std::max(dTotal, 1e-6));
    }
    state.counters["fonts"] = static_cast<double>(UrwFonts().size());
}
BENCHMARK(BM_FontConvert_UrwOtfToTtf_FontForgePerFile)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// One fontforge process for all fonts (its start-up paid once).
void BM_FontConvert_UrwOtfToTtf_FontForgeOneProcess(benchmark::State& state)
{
    if (UrwFonts().empty() || !HaveFontForge()) {
        state.SkipWithError("fonts-urw-base35 or fontforge (fontforge-nox) is not installed");
        return;
    }
    // The script takes its arguments in pairs: i runs 1, 3, 5 and so on, with the font at i and
    // its output at i + 1. Close releases each font before the next is opened.
    std::vector<std::string> args{"fontforge", "-quiet", "-lang=ff", "-c",
                                  "i = 1; while (i < $argc) Open($argv[i]); Generate($argv[i + 1]); Close(); "
                                  "i = i + 2; endloop"};
    for (size_t i = 0; i < UrwFonts().size(); ++i) {
        args.push_back(UrwFonts()[i]);
        args.push_back(Scratch() + "/ff" + std::to_string(i) + ".ttf");
    }
    for (auto _ : state) {
        double dSeconds = 0;
        if (!ChildSeconds(args, &dSeconds)) {
            state.SkipWithError("fontforge failed");
            return;
        }
        state.SetIterationTime(std::max(dSeconds, 1e-6));
    }
    state.counters["fonts"] = static_cast<double>(UrwFonts().size());
}
BENCHMARK(BM_FontConvert_UrwOtfToTtf_FontForgeOneProcess)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
