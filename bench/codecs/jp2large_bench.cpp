// Compressing and decompressing one large single-tile JPEG 2000 image, against
// opj_compress / opj_decompress -threads 1 in the same run: a 20000 × 20000 8-bit grey
// image (a smooth field with some noise, written row by row as PGM on first use, in
// JP2LARGE_BENCH_DIR or a new folder below /tmp), coded losslessly (5-3) and with the 9-7
// filter at 1:20 into codestream files; both decoders then decode our two files (ours
// also in strips of 52 rows, about 1 MiB, the way the JPXDecode filter reads one tile, and
// through the JPXDecode filter itself, and row by row through the JPEG 2000 image codec).
//
// Each run happens in a child process; the time reported is that child's processor time
// (user and system), and peak_MiB its peak resident memory. Ours reads the source rows
// from the file as the compressor asks for them and takes the decoded rows one at a time,
// so that its peak shows what the codec holds; the opj tools read and write whole files.
#include "pdfbench_util.h"

#include <benchmark/benchmark.h>

#include <duzuru/core/ruvbufferedstream.h>
#include <duzuru/filters/ruvfilterjpx.h>
#include <duzuru/system/ruvfilestream.h>

#include <jpeg2000/api/jp2_compress.h>
#include <jpeg2000/api/jp2_decompress.h>
#include <jpeg2000/coding/jp2d_format.h>

#include <rudadu/image/pdfcodecformats.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace pdfbench;

// Runs one large grey image through our compressor and opj_compress, then decodes our two
// codestreams in several ways and with opj_decompress. Each benchmark body passes a piece of work
// to Measure, which runs it in a child process and records time, memory and a result whose
// negative values mean failure. On our side, samples move through callbacks that read and write
// file descriptors at explicit offsets, so neither the source nor the decoded image is held whole
// by the callbacks. The decoding benchmarks need the files that OursCompress leaves in the folder,
// so in a new folder it has to run first.
constexpr uint64_t kSide = 20000;

// Writes row by row from a buffer of 20000 bytes. The header takes 19 bytes, so the file has
// 400,000,019.
void WriteGrey(std::string const& path)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return;
    std::fprintf(f, "P5\n%llu %llu\n255\n", static_cast<unsigned long long>(kSide),
                 static_cast<unsigned long long>(kSide));
    std::vector<unsigned char> row(kSide);
    for (uint64_t y = 0; y < kSide; ++y) {
        for (uint64_t x = 0; x < kSide; ++x) {
            // A multiplicative hash of the position stands in for a random generator, so a pixel's
            // noise depends on x and y alone. For x = 1, y = 0, h >> 9 is 5184444, which leaves 5
            // modulo 17, a noise of 5 - 8 = -3.
            uint64_t const h = (x * 2654435761u) ^ (y * 40503u);
            double const v = 128.0 + 60.0 * std::sin(double(x) * 0.011) * std::cos(double(y) * 0.007) +
                             30.0 * std::sin(double(x + 2 * y) * 0.0023) + double((h >> 9) % 17) - 8.0;
            // The terms keep v between 128 - 60 - 30 - 8 = 30 and 226, so the limits matter only
            // if the formula changes. The cast cuts the fraction off: pixel (1, 0) has about
            // 125.73 and is stored as 125.
            row[x] = static_cast<unsigned char>(v < 0 ? 0 : v > 255 ? 255 : v);
        }
        std::fwrite(row.data(), 1, row.size(), f);
    }
    std::fclose(f);
}

std::string const& Files()
{
    // Evaluated once per process, on the first call. Measure's callers build their paths before
    // the loop, so writing the image falls outside the measured children.
    static std::string const s_dir = [] {
        char const* szDir = std::getenv("JP2LARGE_BENCH_DIR");
        std::string dir;
        if (szDir && *szDir) {
            dir = szDir;
        } else {
            char templ[] = "/tmp/jp2large-bench-XXXXXX";
            dir = mkdtemp(templ) ? templ : "/tmp";
        }
        if (!Exists(dir + "/grey.pgm"))
            WriteGrey(dir + "/grey.pgm");
        return dir;
    }();
    return s_dir;
}

char const* const kModes[] = {"lossless", "9-7 at 1:20"};
// Output names of OursCompress and inputs of all decoders, in the order of kModes; both arrays are
// indexed by the benchmark argument.
char const* const kOurs[] = {"ours-lossless.j2k", "ours-97.j2k"};

// An open PGM file: data is the offset of the first sample. Whoever opens it successfully has to
// close fd.
struct Pgm {
    int fd = -1;
    uint64_t width = 0, height = 0, data = 0;
};

// Parses the header through stdio, then opens the file again as a plain descriptor for pread. On
// false there is no descriptor to close.
bool OpenPgm(std::string const& path, Pgm& pgm)
{
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    unsigned long long w = 0, h = 0, max = 0;
    bool const ok = std::fscanf(f, "P5 %llu %llu %llu", &w, &h, &max) == 3 && max == 255 && std::fgetc(f) != EOF;
    // Has to come after the fgetc, which takes the single whitespace byte behind the maximum
    // value, and before the fclose. For the image written above it gives 19.
    long const at = std::ftell(f);
    std::fclose(f);
    if (!ok)
        return false;
    pgm.width = w;
    pgm.height = h;
    pgm.data = static_cast<uint64_t>(at);
    pgm.fd = open(path.c_str(), O_RDONLY);
    return pgm.fd >= 0;
}

// Reads straight from the file at the place computed from row and column: row 2, column 5 lies at
// 19 + 2 * 20000 + 5 = 40024. There is one component of one byte per sample, so the component
// number is not needed and count is also the number of bytes. Anything short of count is an error.
int64_t InputRow(unsigned char* buffer, uint16_t, uint64_t row, uint64_t column, uint64_t count, uint64_t parameter)
{
    auto const* pgm = reinterpret_cast<Pgm const*>(parameter);
    off_t const at = static_cast<off_t>(pgm->data + row * pgm->width + column);
    return pread(pgm->fd, buffer, count, at) == static_cast<ssize_t>(count) ? 0 : -2;
}

// Positioned write that leaves the file position alone; fewer bytes than asked for count as
// failure.
int64_t WriteFd(unsigned char const* data, uint64_t offset, uint64_t count, uint64_t parameter)
{
    ssize_t const n = pwrite(static_cast<int>(parameter), data, count, static_cast<off_t>(offset));
    return n == static_cast<ssize_t>(count) ? 0 : -3;
}

// Returns the size of the codestream, or -1. The compressor gets the address of the local pgm and
// its descriptor, so both stay valid until after JP2_Compress_End.
long long EncodeOurs(std::string const& in, std::string const& out, bool lossy)
{
    Pgm pgm;
    if (!OpenPgm(in, pgm))
        return -1;
    // Truncating matters when the folder is reused: the size is taken from the end of the file,
    // and a longer old file would give a wrong one.
    int const fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return -1;
    JP2_Compress_Handle h = nullptr;
    long long size = -1;
    if (JP2_Compress_Start(&h, nullptr, 0, nullptr, 0, 1) == 0) {
        auto set = [&](uint64_t key, uint64_t value) { JP2_Compress_SetProp(h, key, value, -1, -1); };
        set(JP2_Comp_Prop_Input_Callback, reinterpret_cast<uint64_t>(&InputRow));
        set(JP2_Comp_Prop_Input_Parameter, reinterpret_cast<uint64_t>(&pgm));
        set(JP2_Comp_Prop_Write_Callback, reinterpret_cast<uint64_t>(&WriteFd));
        set(JP2_Comp_Prop_Write_Parameter, static_cast<uint64_t>(fd));
        set(JP2_Comp_Prop_Component_Width, pgm.width);
        set(JP2_Comp_Prop_Component_Height, pgm.height);
        set(JP2_Comp_Prop_Bits_Per_Sample, 8);
        set(JP2_Comp_Prop_File_Format, 0);
        // One byte per pixel, so the target is 400,000,000 / 20 = 20,000,000 bytes.
        if (lossy) {
            set(JP2_Comp_Prop_Reversible, 0);
            set(JP2_Comp_Prop_Target_Size, pgm.width * pgm.height / 20);
        }
        if (JP2_Compress_Image(h) == 0)
            size = lseek(fd, 0, SEEK_END);
        JP2_Compress_End(h);
    }
    close(fd);
    close(pgm.fd);
    return size;
}

// Returns the number of bytes read, unlike the write callback, which returns a status. An error is
// reported as 0 bytes.
int64_t ReadFd(unsigned char* buffer, uint64_t offset, uint64_t count, uint64_t parameter)
{
    ssize_t const n = pread(static_cast<int>(parameter), buffer, count, static_cast<off_t>(offset));
    return n < 0 ? 0 : n;
}

// One row buffer that is written over again and again, plus the running count of delivered bytes.
struct Rows {
    std::vector<unsigned char> row;
    uint64_t bytes = 0;
};

// Places the run at its column and ignores the row number, so later rows replace earlier ones. The
// buffer only grows, to 20000 bytes once a run reaches the right edge. The copy gives the
// delivered samples a real destination, as a caller would.
int64_t TakeRun(unsigned char const* samples, int16_t, uint64_t, uint64_t column, uint64_t count, uint64_t parameter)
{
    auto* rows = reinterpret_cast<Rows*>(parameter);
    if (column + count > rows->row.size())
        rows->row.resize(column + count);
    std::memcpy(rows->row.data() + column, samples, count);
    rows->bytes += count;
    return 0;
}

// Strips of 0: one whole decoding; else regions of that many rows, top to bottom, as a
// strip reader asks for them.
long long DecodeOurs(std::string const& path, uint64_t strip = 0)
{
    int const fd = open(path.c_str(), O_RDONLY);
    if (fd < 0)
        return -1;
    JP2_Decompress_Handle h = nullptr;
    long long delivered = -1;
    if (JP2_Decompress_Start(&h, nullptr, 0, nullptr, 0, ReadFd, static_cast<uint64_t>(fd)) == 0) {
        Rows rows;
        JP2_Decompress_SetProp(h, JP2_Prop_Output_Callback, reinterpret_cast<uint64_t>(&TakeRun));
        JP2_Decompress_SetProp(h, JP2_Prop_Output_Parameter, reinterpret_cast<uint64_t>(&rows));
        uint64_t width = 0, height = 0;
        JP2_Decompress_GetProp(h, JP2_Prop_Component_Width, &width, 0, 0);
        JP2_Decompress_GetProp(h, JP2_Prop_Component_Height, &height, 0, 0);
        bool ok = true;
        if (strip == 0)
            ok = JP2_Decompress_Image(h) == 0;
        // The row ranges exclude their end. With 20000 rows and strips of 52 there are 384 full
        // strips up to row 19968 and a last one of 32 rows, cut by the min. All strips use the
        // same handle, and the first failure ends the loop. The test for 0 keeps the loop from
        // running after a whole decoding, where y would never advance.
        for (uint64_t y = 0; strip != 0 && ok && y < height; y += strip)
            ok = JP2_Decompress_Region(h, 0, width, y, std::min(height, y + strip)) == 0;
        if (ok)
            delivered = static_cast<long long>(rows.bytes);
    }
    if (h)
        JP2_Decompress_End(h);
    close(fd);
    return delivered;
}

// Every row through the JPXDecode filter, read in its preferred chunks; the bytes read.
long long DecodeFilter(std::string const& path)
{
    RUV::CObjectPtr<RUV::CFileStream> pFile(new RUV::CFileStream(path.c_str(), RUV::CFileStream::eRead));
    if (!pFile->IsValid())
        return -1;
    RUV::CJPXParameters parameters;
    // The filter is given the address of parameters, which is declared before pFilter and so
    // outlives that pointer.
    RUV::CObjectPtr<RUV::CJPXDecodeFilter> pFilter(new RUV::CJPXDecodeFilter(pFile.get(), &parameters, nullptr));
    if (!pFilter->IsValid())
        return -1;
    // At least one byte, because a read into an empty buffer would return 0 and look like the end
    // of the data.
    std::vector<unsigned char> chunk(std::max<uint64_t>(pFilter->GetPreferredBufferSize(), 1));
    long long total = 0;
    for (;;) {
        uint64_t const n = pFilter->Read(chunk.data(), chunk.size());
        if (n == 0)
            break;
        total += static_cast<long long>(n);
    }
    // A filter that stops early also ends the loop with 0, so only the full 400,000,000 bytes
    // count as success.
    return total == static_cast<long long>(kSide * kSide) ? total : -1;
}

// Every row through the JPEG 2000 image codec, top to bottom; the bytes read.
long long DecodeCodec(std::string const& path)
{
    RUV::CObjectPtr<RUV::CFileStream> pFile(new RUV::CFileStream(path.c_str(), RUV::CFileStream::eRead));
    if (!pFile->IsValid())
        return -1;
    RUV::CObjectPtr<RUV::CBufferedInputStream> pInput(new RUV::CBufferedInputStream(pFile.get()));
    PDF::CCodecJPEG2000 codec(nullptr, false);
    if (!codec.Open(pInput) || !codec.SetPage(1))
        return -1;
    // Sized after Open and SetPage have succeeded, as the row length belongs to the opened image.
    std::vector<unsigned char> row(codec.m_nBytesPerRow);
    long long total = 0;
    for (int32_t y = 0; y < codec.GetHeight(); ++y) {
        if (!codec.Decode(y, row.data()))
            return -1;
        total += static_cast<long long>(row.size());
    }
    codec.Close();
    // The sum counts whole row buffers, so with 20000 rows the check also demands rows of exactly
    // 20000 bytes, without padding.
    return total == static_cast<long long>(kSide * kSide) ? total : -1;
}

// Starts a tool with its output discarded and waits for it; 0 only if it exits normally with
// status 0. It is called within a measured child, and since the tool is waited for here, its
// processor time counts towards that child's usage.
long long RunTool(std::vector<std::string> const& args)
{
    pid_t const pid = fork();
    if (pid == 0) {
        int const nNull = open("/dev/null", O_WRONLY);
        dup2(nNull, 1);
        dup2(nNull, 2);
        // The pointers refer to the strings in args, which stay unchanged until execvp replaces
        // the process. The list has to end with a null pointer.
        std::vector<char*> argv;
        for (auto const& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        // Reached only if the tool cannot be started. _exit leaves without running the exit
        // handlers or flushing the stdio buffers copied from the parent.
        _exit(127);
    }
    int status = 0;
    if (waitpid(pid, &status, 0) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return 0;
}

double CpuMs(struct rusage const& usage)
{
    return UserMs(usage) + SystemMs(usage);
}

// Runs work once per iteration in a child and takes the child's processor time, converted from
// milliseconds to seconds, as the iteration time. Changes that work makes to variables stay in the
// child; only the returned number comes back.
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
            state.SkipWithError("the run failed");
    }
    state.counters["peak_MiB"] = static_cast<double>(peak) / 1024.0;
    // The meaning depends on the work: the file size for both compressors, the delivered bytes
    // (400,000,000 for a full image) for our decoders, and 0 for opj_decompress.
    state.counters["result"] = static_cast<double>(result);
}

void OursCompress(benchmark::State& state)
{
    bool const lossy = state.range(0) != 0;
    state.SetLabel(kModes[state.range(0)]);
    std::string const in = Files() + "/grey.pgm", out = Files() + "/" + kOurs[state.range(0)];
    Measure(state, [&] { return EncodeOurs(in, out, lossy); });
}

void OpjCompress(benchmark::State& state)
{
    bool const lossy = state.range(0) != 0;
    state.SetLabel(kModes[state.range(0)]);
    // Both modes write the same file, which no decoder here reads; all of them decode the files
    // from kOurs.
    std::string const in = Files() + "/grey.pgm", out = Files() + "/opj.j2k";
    Measure(state, [&] {
        long long const r = lossy ? RunTool({"opj_compress", "-threads", "1", "-I", "-r", "20", "-i", in, "-o", out})
                                  : RunTool({"opj_compress", "-threads", "1", "-i", in, "-o", out});
        // The size is asked for inside the child, because the lambda's return value is what
        // reaches the result counter.
        return r < 0 ? r : static_cast<long long>(std::stoll(Run("stat -c %s '" + out + "'")));
    });
}

void OursDecompress(benchmark::State& state)
{
    state.SetLabel(kModes[state.range(0)]);
    std::string const in = Files() + "/" + kOurs[state.range(0)];
    Measure(state, [&] { return DecodeOurs(in); });
}

void OursDecompressStrips(benchmark::State& state)
{
    state.SetLabel(std::string(kModes[state.range(0)]) + ", strips of 52 rows");
    std::string const in = Files() + "/" + kOurs[state.range(0)];
    // 52 rows of 20000 bytes are 1,040,000 bytes per region.
    Measure(state, [&] { return DecodeOurs(in, 52); });
}

void OursJpxFilter(benchmark::State& state)
{
    state.SetLabel(std::string(kModes[state.range(0)]) + ", JPXDecode filter");
    std::string const in = Files() + "/" + kOurs[state.range(0)];
    Measure(state, [&] { return DecodeFilter(in); });
}

void OursImageCodec(benchmark::State& state)
{
    state.SetLabel(std::string(kModes[state.range(0)]) + ", image codec row by row");
    std::string const in = Files() + "/" + kOurs[state.range(0)];
    Measure(state, [&] { return DecodeCodec(in); });
}

void OpjDecompress(benchmark::State& state)
{
    state.SetLabel(kModes[state.range(0)]);
    std::string const in = Files() + "/" + kOurs[state.range(0)], out = Files() + "/opj-out.raw";
    Measure(state, [&] { return RunTool({"opj_decompress", "-threads", "1", "-i", in, "-o", out}); });
}

// Registered ahead of the decoding benchmarks, which by default run in this order and so find its
// files. When a filter selects only decoding, the folder must already hold them. Each runs once
// per mode, so the counters describe that single run.
BENCHMARK(OursCompress)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(OpjCompress)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(OursDecompress)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(OursDecompressStrips)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(OursJpxFilter)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(OursImageCodec)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(OpjDecompress)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

} // namespace
