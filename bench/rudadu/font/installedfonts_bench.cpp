// The installed-font collection over the machine's font folders (the default ones; HOME
// and PDFFONTDIR point into a bench folder, INSTALLEDFONTS_BENCH_DIR or a new one below
// /tmp), against fontconfig over the same folders (FONTCONFIG_FILE naming only them,
// with a private cache folder), all in the same run, each run in a child process so
// that its peak memory is reported:
//   - cold scan: our cache files removed, every font file read and the caches written,
//     against fc-cache -f;
//   - warm start: the caches read, against fc-list with its caches in place.
// The counters "fonts", "held_bytes" (font bytes kept in memory: 0, only paths are kept)
// and "file_MiB" (the size of the font files found) come from our runs.
#include <rudadu/font/pdfinstalledfonts.h>

#include <duzuru/system/ruvfile.h>

#include <benchmark/benchmark.h>

#include "pdfbench_util.h"

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace {

using namespace pdfbench;

std::string const& Folder()
{
    static std::string const s_dir = [] {
        std::string const dir = BenchFolder("INSTALLEDFONTS_BENCH_DIR", "installedfonts-bench");
        std::string const home = dir + "/home";
        std::string const fonts = dir + "/pdffonts";
        RUV::CFile(home.c_str()).CreateDirectory(true);
        RUV::CFile(fonts.c_str()).CreateDirectory(true);
        setenv("HOME", home.c_str(), 1);
        setenv("PDFFONTDIR", fonts.c_str(), 1);
        std::string const conf = dir + "/fonts.conf";
        std::ofstream out(conf);
        out << "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig>\n";
        for (std::string const& d : PDF::CInstalledFontCollection::GetDefaultFontDirectories())
            out << "  <dir>" << d << "</dir>\n";
        out << "  <cachedir>" << dir << "/fccache</cachedir>\n</fontconfig>\n";
        setenv("FONTCONFIG_FILE", conf.c_str(), 1);
        return dir;
    }();
    return s_dir;
}

void DropOurCaches()
{
    RUV::CFile caches;
    if (PDF::CInstalledFontCollection::GetCacheDirectory(caches))
        caches.DeleteRecursive();
}

// Loads everything and reports the fonts, the font bytes held and the files' size.
void Load(benchmark::State& state, bool bCold)
{
    Folder();
    if (!bCold) {
        // Caches in place before the timed runs.
        ChildPeak([] {
            PDF::CInstalledFontCollection collection;
            collection.Initialize();
            return static_cast<long long>(collection.GetFontCount());
        }, nullptr);
    }
    InChild(state, [bCold]() -> long long {
        if (bCold)
            DropOurCaches();
        PDF::CInstalledFontCollection collection;
        collection.Initialize();
        return static_cast<long long>(collection.GetFontCount());
    }, "fonts");
    // What the collection keeps: paths, no font bytes.
    PDF::CInstalledFontCollection collection;
    collection.Initialize();
    double nHeld = 0;
    double nFiles = 0;
    std::string last;
    for (size_t i = 0; i < collection.GetFontCount(); ++i) {
        PDF::CInstalledFont const* p = collection.GetFontAt(i);
        nHeld += static_cast<double>(p->Data.size());
        struct stat st {};
        if (p->Path != last && stat(p->Path.c_str(), &st) == 0)
            nFiles += static_cast<double>(st.st_size);
        last = p->Path;
    }
    state.counters["held_bytes"] = nHeld;
    state.counters["file_MiB"] = nFiles / (1024.0 * 1024.0);
}

void ColdScan(benchmark::State& state)
{
    Load(state, true);
}

void WarmStart(benchmark::State& state)
{
    Load(state, false);
}

void FcCacheForce(benchmark::State& state)
{
    Folder();
    InChild(state, [] { return Exec({"fc-cache", "-f"}); });
}

void FcListWarm(benchmark::State& state)
{
    Folder();
    Run("fc-cache >/dev/null 2>&1");
    InChild(state, [] { return Exec({"fc-list"}); });
}

BENCHMARK(ColdScan)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(FcCacheForce)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(WarmStart)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(FcListWarm)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

} // namespace
