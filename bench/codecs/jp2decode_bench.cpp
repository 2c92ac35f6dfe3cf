// Decoding JPEG 2000 to pixels through the public decompression functions, against
// opj_decompress -threads 1 in the same run. The files: a 4000 × 4000 RGB plasma image
// made on first use and coded by opj_compress -threads 1 losslessly (5-3), at 1:20 with
// the 5-3 and with the 9-7 filter, and losslessly in 1000 × 1000 tiles, in
// JP2DECODE_BENCH_DIR or a new folder below /tmp; and every conformance codestream and
// file of the shared test data, decoded one after another.
//
// Each run happens in a child process; the time reported is that child's processor time
// (user and system), and peak_MiB its peak resident memory. Ours reads the file through
// the read callback and hands each delivered run to a row buffer; opj_decompress writes a
// raw file (PGX files for the conformance set) into the bench folder.
#include "jp2bench_plasma.h"
#include "pdfbench_util.h"

#include <benchmark/benchmark.h>

#include <jpeg2000/api/jp2_decompress.h>
#include <jpeg2000/coding/jp2d_format.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace pdfbench;

std::string const& Files()
{
    static std::string const s_dir = [] {
        char const* szDir = std::getenv("JP2DECODE_BENCH_DIR");
        std::string dir;
        if (szDir && *szDir) {
            dir = szDir;
        } else {
            char templ[] = "/tmp/jp2decode-bench-XXXXXX";
            dir = mkdtemp(templ) ? templ : "/tmp";
        }
        if (!Exists(dir + "/plasma.ppm"))
            jp2bench::WritePlasma(dir + "/plasma.ppm");
        auto make = [&dir](char const* name, char const* options) {
            if (!Exists(dir + "/" + name))
                Run("opj_compress -threads 1 " + std::string(options) + " -i '" + dir + "/plasma.ppm' -o '" + dir +
                    "/" + name + "' >/dev/null 2>&1");
        };
        make("lossless.j2k", "");
        make("rate20-53.j2k", "-r 20");
        make("rate20-97.j2k", "-I -r 20");
        make("tiled.j2k", "-t 1000,1000");
        return dir;
    }();
    return s_dir;
}

char const* const kPlasma[] = {"lossless.j2k", "rate20-53.j2k", "rate20-97.j2k", "tiled.j2k"};

// The conformance codestreams and files, sorted; empty without the shared test data.
std::vector<std::string> const& ConformanceFiles()
{
    static std::vector<std::string> const s_files = [] {
        std::vector<std::string> files;
        std::string const root = VORLEX_BENCH_SOURCE_ROOT;
        std::vector<std::string> dirs;
        if (char const* env = std::getenv("VORLEX_TESTDATA"))
            dirs.push_back(std::string(env) + "/jpeg2000-conformance");
        dirs.push_back(root + "/../shared/testdata/jpeg2000-conformance");
        dirs.push_back("/work/shared/testdata/jpeg2000-conformance");
        for (auto const& dir : dirs) {
            DIR* d = opendir(dir.c_str());
            if (!d)
                continue;
            while (dirent* e = readdir(d)) {
                std::string const name = e->d_name;
                if (name.size() > 4) {
                    std::string const ext = name.substr(name.size() - 4);
                    if (ext == ".j2k" || ext == ".j2c" || ext == ".jp2")
                        files.push_back(dir + "/" + name);
                }
            }
            closedir(d);
            if (!files.empty())
                break;
        }
        std::sort(files.begin(), files.end());
        return files;
    }();
    return s_files;
}

int64_t ReadFd(unsigned char* buffer, uint64_t offset, uint64_t count, uint64_t parameter)
{
    ssize_t const n = pread(static_cast<int>(parameter), buffer, count, static_cast<off_t>(offset));
    return n < 0 ? 0 : n;
}

struct Rows {
    std::vector<uint64_t> sample_size;
    std::vector<unsigned char> row;
    uint64_t bytes = 0;
};

int64_t TakeRun(unsigned char const* samples, int16_t channel, uint64_t, uint64_t column, uint64_t count,
                uint64_t parameter)
{
    auto* rows = reinterpret_cast<Rows*>(parameter);
    uint64_t const n = count * rows->sample_size[static_cast<uint64_t>(channel)];
    uint64_t const at = column * rows->sample_size[static_cast<uint64_t>(channel)];
    if (at + n > rows->row.size())
        rows->row.resize(at + n);
    std::memcpy(rows->row.data() + at, samples, n);
    rows->bytes += n;
    return 0;
}

// One whole decoding; the bytes delivered, or -1.
long long DecodeOurs(std::string const& path)
{
    int const fd = open(path.c_str(), O_RDONLY);
    if (fd < 0)
        return -1;
    JP2_Decompress_Handle h = nullptr;
    long long delivered = -1;
    if (JP2_Decompress_Start(&h, nullptr, 0, nullptr, 0, ReadFd, static_cast<uint64_t>(fd)) == 0) {
        Rows rows;
        uint64_t channels = 0;
        JP2_Decompress_GetProp(h, JP2_Prop_Number_Of_Components, &channels, 0, 0);
        for (uint64_t c = 0; c < channels; ++c) {
            uint64_t bits = 0;
            JP2_Decompress_GetProp(h, JP2_Prop_Bits_Per_Sample, &bits, 0, static_cast<int16_t>(c));
            rows.sample_size.push_back(JP2_Format_Sample_Size(bits));
        }
        JP2_Decompress_SetProp(h, JP2_Prop_Output_Callback, reinterpret_cast<uint64_t>(&TakeRun));
        JP2_Decompress_SetProp(h, JP2_Prop_Output_Parameter, reinterpret_cast<uint64_t>(&rows));
        if (JP2_Decompress_Image(h) == 0)
            delivered = static_cast<long long>(rows.bytes);
    }
    if (h)
        JP2_Decompress_End(h);
    close(fd);
    return delivered;
}

double CpuMs(struct rusage const& usage)
{
    return UserMs(usage) + SystemMs(usage);
}

// One child per run of the work; the time of the iteration is the child's processor time.
template <class F>
void Measure(benchmark::State& state, F&& work)
{
    long peak = 0;
    long long result = 0;
    for (auto _ : state) {
        struct rusage usage {};
        peak = ChildPeak(work, &result, &usage);
        state.SetIterationTime(CpuMs(usage) / 1e3);
        if (result < 0)
            state.SkipWithError("the decoding failed");
    }
    state.counters["peak_MiB"] = static_cast<double>(peak) / 1024.0;
}

long long RunOpj(std::string const& path, std::string const& out)
{
    pid_t const pid = fork();
    if (pid == 0) {
        int const nNull = open("/dev/null", O_WRONLY);
        dup2(nNull, 1);
        dup2(nNull, 2);
        execlp("opj_decompress", "opj_decompress", "-threads", "1", "-i", path.c_str(), "-o", out.c_str(),
               static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    if (waitpid(pid, &status, 0) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return 0;
}

void Ours(benchmark::State& state)
{
    std::string const path = Files() + "/" + kPlasma[state.range(0)];
    state.SetLabel(kPlasma[state.range(0)]);
    Measure(state, [&path] { return DecodeOurs(path); });
}

void OpjDecompress(benchmark::State& state)
{
    std::string const path = Files() + "/" + kPlasma[state.range(0)];
    std::string const out = Files() + "/out.raw";
    state.SetLabel(kPlasma[state.range(0)]);
    // The grandchild's time and memory come back through the child's wait.
    long peak = 0;
    for (auto _ : state) {
        struct rusage usage {};
        long long result = 0;
        peak = ChildPeak(
            [&path, &out] {
                int const nNull = open("/dev/null", O_WRONLY);
                dup2(nNull, 1);
                dup2(nNull, 2);
                execlp("opj_decompress", "opj_decompress", "-threads", "1", "-i", path.c_str(), "-o",
                       out.c_str(), static_cast<char*>(nullptr));
                return -1LL;
            },
            &result, &usage);
        state.SetIterationTime(CpuMs(usage) / 1e3);
    }
    state.counters["peak_MiB"] = static_cast<double>(peak) / 1024.0;
}

void OursConformance(benchmark::State& state)
{
    if (ConformanceFiles().empty()) {
        state.SkipWithError("the conformance files are not available (shared test data)");
        return;
    }
    Measure(state, [] {
        long long total = 0;
        for (auto const& path : ConformanceFiles()) {
            long long const n = DecodeOurs(path);
            if (n < 0)
                return -1LL;
            total += n;
        }
        return total;
    });
    state.counters["files"] = static_cast<double>(ConformanceFiles().size());
}

void OpjConformance(benchmark::State& state)
{
    if (ConformanceFiles().empty()) {
        state.SkipWithError("the conformance files are not available (shared test data)");
        return;
    }
    std::string const out = Files() + "/pgx/out.pgx";
    Run("mkdir -p '" + Files() + "/pgx'");
    long peak = 0;
    for (auto _ : state) {
        struct rusage usage {};
        long long result = 0;
        // The child runs opj_decompress once per file and reports the children's total.
        peak = ChildPeak(
            [&out] {
                long long failed = 0;
                for (auto const& path : ConformanceFiles())
                    if (RunOpj(path, out) != 0)
                        ++failed;
                return -failed;
            },
            &result, &usage);
        // The child's own usage covers the waited-for opj_decompress runs.
        state.SetIterationTime(CpuMs(usage) / 1e3);
        if (result != 0)
            state.SkipWithError("opj_decompress failed on a file");
    }
    state.counters["peak_MiB"] = static_cast<double>(peak) / 1024.0;
    state.counters["files"] = static_cast<double>(ConformanceFiles().size());
}

BENCHMARK(Ours)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(OpjDecompress)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(OursConformance)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(OpjConformance)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

} // namespace
