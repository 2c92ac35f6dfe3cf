// Compressing JPEG 2000 through the public compression functions, against
// opj_compress -threads 1 in the same run: a 4000 × 4000 RGB plasma image made on first
// use (in JP2ENCODE_BENCH_DIR or a new folder below /tmp), coded losslessly (5-3) and
// with the 9-7 filter at 1:20, into a codestream file.
//
// Each run happens in a child process; the time reported is that child's processor time
// (user and system), and peak_MiB its peak resident memory. Both read the PPM file
// themselves.
#include "jp2bench_plasma.h"
#include "pdfbench_util.h"

#include <benchmark/benchmark.h>

#include <jpeg2000/api/jp2_compress.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace pdfbench;

// Times our compressor and opj_compress on the same PPM file, each run in a child process whose
// processor time becomes the iteration time. The benchmark bodies fetch the folder before their
// loops, so making the image is not part of a measured run. In our run the child loads the whole
// image, and the compressor then pulls samples through one callback and pushes the codestream out
// through another. The size of the resulting file is reported next to the peak memory.
std::string const& Files()
{
    // The initialiser runs once per process, on the first call. A folder named by the environment
    // keeps its image between processes; without one, each process gets a new folder and makes the
    // image again.
    static std::string const s_dir = [] {
        char const* szDir = std::getenv("JP2ENCODE_BENCH_DIR");
        std::string dir;
        if (szDir && *szDir) {
            dir = szDir;
        } else {
            char templ[] = "/tmp/jp2encode-bench-XXXXXX";
            // mkdtemp replaces the XXXXXX in templ itself, which is why templ is a writable array
            // and is used as the result.
            dir = mkdtemp(templ) ? templ : "/tmp";
        }
        if (!Exists(dir + "/plasma.ppm"))
            jp2bench::WritePlasma(dir + "/plasma.ppm");
        return dir;
    }();
    return s_dir;
}

// Interleaved samples, three bytes per pixel, rows from top to bottom without padding. Input
// relies on this layout.
struct Image {
    std::vector<unsigned char> rgb;
    uint64_t width = 0, height = 0;
};

// The samples of a binary PPM of 8 bits.
bool ReadPpm(std::string const& path, Image& image)
{
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    unsigned w = 0, h = 0, max = 0;
    // The fgetc takes exactly the one whitespace byte that ends the header. A trailing blank in
    // the format would skip further bytes as well if the first samples happened to look like
    // whitespace. A header with a comment in it does not parse, and the result is then false.
    bool const ok = std::fscanf(f, "P6 %u %u %u", &w, &h, &max) == 3 && max == 255 && std::fgetc(f) != EOF;
    if (ok) {
        image.width = w;
        image.height = h;
        // Widening w first keeps the product in 64 bits; 4000 × 4000 gives 48,000,000 bytes.
        image.rgb.resize(uint64_t(w) * h * 3);
    }
    bool const read = ok && std::fread(image.rgb.data(), 1, image.rgb.size(), f) == image.rgb.size();
    std::fclose(f);
    return read;
}

// Picks one component out of the interleaved pixels. With a width of 4000, row 1, column 2,
// component 1 starts at byte (4000 + 2) * 3 + 1 = 12007 and goes on with 12010, 12013 and so on.
// The parameter is the address of the Image, which has to stay alive during the compression.
int64_t Input(unsigned char* buffer, uint16_t component, uint64_t row, uint64_t column, uint64_t count,
              uint64_t parameter)
{
    auto const* image = reinterpret_cast<Image const*>(parameter);
    unsigned char const* p = image->rgb.data() + (row * image->width + column) * 3 + component;
    for (uint64_t i = 0; i < count; ++i)
        buffer[i] = p[3 * i];
    return 0;
}

// Writes at the given offset without moving the descriptor's file position. A short write counts
// as a failure, like an error.
int64_t WriteFd(unsigned char const* data, uint64_t offset, uint64_t count, uint64_t parameter)
{
    ssize_t const n = pwrite(static_cast<int>(parameter), data, count, static_cast<off_t>(offset));
    return n == static_cast<ssize_t>(count) ? 0 : -3;
}

// One whole compression; the file's size, or -1.
long long EncodeOurs(std::string const& in, std::string const& out, bool lossy)
{
    Image image;
    if (!ReadPpm(in, image))
        return -1;
    // Every run of both modes writes to the same path. Without O_TRUNC, a lossy file written over
    // a longer lossless one would keep the old tail, and the size taken below would be the old
    // one.
    int const fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return -1;
    JP2_Compress_Handle h = nullptr;
    long long size = -1;
    if (JP2_Compress_Start(&h, nullptr, 0, nullptr, 0, 3) == 0) {
        // Callbacks, pointers and numbers all travel as 64-bit values, hence the casts at the
        // calls.
        auto set = [&](uint64_t key, uint64_t value) { JP2_Compress_SetProp(h, key, value, -1, -1); };
        set(JP2_Comp_Prop_Input_Callback, reinterpret_cast<uint64_t>(&Input));
        set(JP2_Comp_Prop_Input_Parameter, reinterpret_cast<uint64_t>(&image));
        set(JP2_Comp_Prop_Write_Callback, reinterpret_cast<uint64_t>(&WriteFd));
        set(JP2_Comp_Prop_Write_Parameter, static_cast<uint64_t>(fd));
        set(JP2_Comp_Prop_Component_Width, image.width);
        set(JP2_Comp_Prop_Component_Height, image.height);
        set(JP2_Comp_Prop_Bits_Per_Sample, 8);
        set(JP2_Comp_Prop_Colour_Space, 20);
        set(JP2_Comp_Prop_File_Format, 0);
        // The target is the raw size over 20, 48,000,000 / 20 = 2,400,000 bytes, to match -r 20 of
        // the other tool.
        if (lossy) {
            set(JP2_Comp_Prop_Reversible, 0);
            set(JP2_Comp_Prop_Target_Size, image.rgb.size() / 20);
        }
        // The size comes from seeking to the end, since pwrite leaves the file position at 0. It
        // stays -1 when the compression fails.
        if (JP2_Compress_Image(h) == 0)
            size = lseek(fd, 0, SEEK_END);
        JP2_Compress_End(h);
    }
    close(fd);
    return size;
}

double CpuMs(struct rusage const& usage)
{
    return UserMs(usage) + SystemMs(usage);
}

char const* const kModes[] = {"lossless", "9-7 at 1:20"};

// Argument 0 is lossless and 1 lossy, which is also the index into kModes.
void Ours(benchmark::State& state)
{
    std::string const in = Files() + "/plasma.ppm";
    std::string const out = Files() + "/ours.j2k";
    bool const lossy = state.range(0) != 0;
    state.SetLabel(kModes[state.range(0)]);
    // Overwritten by each iteration, so the counters show the last run.
    long peak = 0;
    long long size = 0;
    for (auto _ : state) {
        struct rusage usage {};
        peak = ChildPeak([&] { return EncodeOurs(in, out, lossy); }, &size, &usage);
        // SetIterationTime takes seconds: 2500 ms become 2.5.
        state.SetIterationTime(CpuMs(usage) / 1e3);
        if (size < 0)
            state.SkipWithError("the compression failed");
    }
    state.counters["peak_MiB"] = static_cast<double>(peak) / 1024.0;
    state.counters["bytes"] = static_cast<double>(size);
}

void OpjCompress(benchmark::State& state)
{
    std::string const in = Files() + "/plasma.ppm";
    std::string const out = Files() + "/opj.j2k";
    bool const lossy = state.range(0) != 0;
    state.SetLabel(kModes[state.range(0)]);
    long peak = 0;
    for (auto _ : state) {
        struct rusage usage {};
        long long result = 0;
        peak = ChildPeak(
            [&] {
                int const nNull = open("/dev/null", O_WRONLY);
                dup2(nNull, 1);
                dup2(nNull, 2);
                // execlp reads its arguments up to a null char pointer, which is why the last one
                // is cast. The tool replaces the child process, so the usage measured is its own.
                if (lossy)
                    execlp("opj_compress", "opj_compress", "-threads", "1", "-I", "-r", "20", "-i", in.c_str(), "-o",
                           out.c_str(), static_cast<char*>(nullptr));
                else
                    execlp("opj_compress", "opj_compress", "-threads", "1", "-i", in.c_str(), "-o", out.c_str(),
                           static_cast<char*>(nullptr));
                // Reached only if execlp fails, since a successful call does not return.
                return -1LL;
            },
            &result, &usage);
        state.SetIterationTime(CpuMs(usage) / 1e3);
    }
    state.counters["peak_MiB"] = static_cast<double>(peak) / 1024.0;
    // Taken after the loop, outside the measured children; stoll stops at the newline that stat
    // prints.
    state.counters["bytes"] = Exists(out) ? static_cast<double>(std::stoll(Run("stat -c %s '" + out + "'"))) : 0.0;
}

// UseManualTime makes the time set in the loop the reported one, in place of the parent's clock.
BENCHMARK(Ours)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);
BENCHMARK(OpjCompress)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);

} // namespace
