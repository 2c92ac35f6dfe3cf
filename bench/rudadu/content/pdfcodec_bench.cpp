// Image codecs reading and writing whole pages row by row, against the libraries' own
// loops in process on the same bytes: GIF against giflib (DGifSlurp, EGifSpew), PNG
// against libpng's simplified reader, JPEG against libjpeg's scanline reader. The page
// is a 2000 × 1500 pattern of smooth ramps and blocks (GIF: 256 colours).
//
// PNG writing: ours through the codec (which drives libpng with its defaults) against
// libpng's row writer with the same settings and the same text chunks, both from one page
// in memory into memory. The counter news_per_row counts operator new calls per row
// during the run (0 means no allocation per row on our side).
//
// Programs: our decode of the PNG file into a PPM file and our encode of the PPM file into
// a PNG file, against netpbm's `pngtopam` and `pnmtopng` run on the same files (output to
// a file in the temporary folder). Time is CPU time, user plus system: for ours the
// process's own (reading, converting and writing included), for the programs the child's
// from getrusage(RUSAGE_CHILDREN), so their start, loading and exit count.
#include <rudadu/image/pdfcodec.h>
#include <rudadu/image/pdfcodecformats.h>

#include <duzuru/core/ruvbufferedstream.h>
#include <duzuru/core/ruvstream.h>

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>

namespace {
// Raised by the replaced operator new below and read before and after a run, so the difference is
// the number of calls in between. It is never set back to zero, so a reader has to take its own
// starting value.
std::atomic<uint64_t> g_nNews{0};
// Out of line, so that the compiler does not pair the free with a new it inlined.
[[gnu::noinline]] void Release(void* p) noexcept
{
    std::free(p);
}
} // namespace

// Replaces the allocation function for the whole program, which is why the unnamed namespace is
// closed around it. The standard operator new[] forwards here, so arrays and vectors count too,
// while memory taken with plain malloc, as C libraries do, does not.
void* operator new(std::size_t n)
{
    // Relaxed order is enough, since only the total matters and no other data is published through
    // the counter.
    g_nNews.fetch_add(1, std::memory_order_relaxed);
    // A request of zero bytes asks malloc for one, because malloc(0) may return null, which would
    // be taken here for lack of memory and throw.
    if (void* p = std::malloc(n ? n : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept
{
    Release(p);
}
// The sized form has to be replaced together with the plain one, so that a block from the malloc
// above goes back to free whichever form the compiler calls.
void operator delete(void* p, std::size_t) noexcept
{
    Release(p);
}

namespace {

constexpr int kWidth = 2000;
constexpr int kHeight = 1500;

using TBytes = std::vector<unsigned char>;

// The test pattern: a horizontal ramp that is steeper for higher components, a slow vertical ramp,
// and 40 added in alternate blocks of 64 x 48 pixels. For c = 0 and y = 0, x = 63 gives 7 and x =
// 64 gives 8 + 40 = 48, a step at the block edge. The mask wraps large sums: x = 1999, y = 1499, c
// = 2 gives 749 + 249 + 0 + 100 = 1098, stored as 74.
unsigned char Level(int x, int y, int c)
{
    return static_cast<unsigned char>((x * (c + 1) / 8 + y / 6 + ((x / 64 + y / 48) % 2) * 40 + c * 50) & 0xFF);
}

// Encodes the pattern through our codec and returns the file's bytes. The name only selects the
// format; the output goes to a memory stream. The pixels are computed row by row during the
// encoding, so a benchmark that times this function also times Level.
TBytes Written(char const* szName, TPDFColorSpace eSpace, int nComponents)
{
    std::unique_ptr<PDF::CCodec> pCodec(PDF::CCodec::CreateCodec(nullptr, szName));
    RUV::CObjectPtr<RUV::CMemoryStream> pOut(new RUV::CMemoryStream());
    pCodec->Create(pOut);
    pCodec->SetWidth(kWidth);
    pCodec->SetHeight(kHeight);
    pCodec->SetBitsPerComponent(8);
    pCodec->SetComponentsPerPixel(nComponents);
    pCodec->SetColorSpace(eSpace);
    pCodec->SetQuality(85);
    // Only the indexed case needs a palette: 256 entries of three bytes, 768 in all. Entry i holds
    // 21i, 21i + 7 and 21i + 14, each modulo 256, the same colours that BM_GifWrite_Giflib builds.
    if (eSpace == eColorSpaceIndexed) {
        auto* pPalette = new unsigned char[768];
        for (int i = 0; i < 768; ++i)
            pPalette[i] = static_cast<unsigned char>(i * 7);
        pCodec->SetPalette(pPalette);
        pCodec->SetPaletteSize(256);
    }
    pCodec->BeginPage();
    TBytes row(static_cast<size_t>(kWidth) * nComponents);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x)
            for (int c = 0; c < nComponents; ++c)
                row[static_cast<size_t>(x) * nComponents + c] = Level(x, y, c);
        pCodec->Encode(y, row.data());
    }
    pCodec->EndPage();
    pCodec->Close();
    TBytes out;
    // The page and the codec are closed before this, so the stream holds the complete file; it is
    // then read from the start in pieces of up to 64 KiB until a read yields nothing.
    pOut->Reset();
    unsigned char buffer[65536];
    for (uint64_t n; (n = pOut->Read(buffer, sizeof buffer)) > 0;)
        out.insert(out.end(), buffer, buffer + n);
    return out;
}

// The encoded files are made once, on the first call, and kept. The benchmarks fetch them before
// their loops, so making them is not timed, and our reader and the library's get identical bytes.
TBytes const& Gif()
{
    static TBytes const data = Written("bench.gif", eColorSpaceIndexed, 1);
    return data;
}
TBytes const& Png()
{
    static TBytes const data = Written("bench.png", eColorSpaceRGB, 3);
    return data;
}
TBytes const& Jpeg()
{
    static TBytes const data = Written("bench.jpg", eColorSpaceRGB, 3);
    return data;
}

// Every row of page 1 through our codec; a checksum.
unsigned ReadOurs(TBytes const& data)
{
    RUV::CObjectPtr<RUV::CMemoryStream> pMemory(new RUV::CMemoryStream(data.data(), data.size()));
    RUV::CObjectPtr<RUV::CBufferedInputStream> pInput(new RUV::CBufferedInputStream(pMemory));
    std::unique_ptr<PDF::CCodec> pCodec(PDF::CCodec::CreateCodec(nullptr, pInput.get()));
    if (!pCodec || !pCodec->Open(pInput) || !pCodec->SetPage(1))
        return 0;
    // The row buffer takes its size from the codec, which knows it only after the file is open and
    // the page is set. The same buffer serves every row, so the loop itself allocates no memory
    // for pixels.
    TBytes row(pCodec->m_nBytesPerRow);
    unsigned nSum = 0;
    for (int y = 0; y < pCodec->GetHeight(); ++y) {
        pCodec->Decode(y, row.data());
        // One byte from each row goes into the sum, at a column that moves with y, so that the
        // result depends on the decoding and the compiler has to keep it.
        nSum += row[static_cast<size_t>(y) % row.size()];
    }
    return nSum;
}

// The read position of giflib's input. The bytes are borrowed, and a new object starting at 0 is
// made for each iteration, so every run reads the file from its beginning.
struct TGifSource {
    TBytes const* pData;
    size_t nAt;
};

int GifRead(GifFileType* pFile, GifByteType* pBuffer, int nLength)
{
    auto* pSource = static_cast<TGifSource*>(pFile->UserData);
    // The request is cut to what is left: with 100 bytes remaining and 256 asked for, 100 are
    // copied and 100 returned. nAt therefore never passes the size, and the subtraction cannot
    // wrap. At the end the result is 0, which giflib sees as a short read.
    size_t const n = std::min(static_cast<size_t>(nLength), pSource->pData->size() - pSource->nAt);
    std::memcpy(pBuffer, pSource->pData->data() + pSource->nAt, n);
    pSource->nAt += n;
    return static_cast<int>(n);
}

// UserData is the output vector given to EGifOpen. Returning the full length tells giflib that the
// write succeeded; it treats another count as an error.
int GifWrite(GifFileType* pFile, GifByteType const* pBuffer, int nLength)
{
    static_cast<TBytes*>(pFile->UserData)->insert(static_cast<TBytes*>(pFile->UserData)->end(), pBuffer,
                                                   pBuffer + nLength);
    return nLength;
}

void BM_GifRead_Ours(benchmark::State& state)
{
    TBytes const& data = Gif();
    for (auto _ : state)
        benchmark::DoNotOptimize(ReadOurs(data));
    // The rate counts uncompressed pixel bytes, here one per pixel, and not the size of the file.
    // The iteration count is a 64-bit number and comes first, so the whole product is computed in
    // 64 bits.
    state.SetBytesProcessed(state.iterations() * kWidth * kHeight);
}

void BM_GifRead_Giflib(benchmark::State& state)
{
    TBytes const& data = Gif();
    for (auto _ : state) {
        TGifSource source{&data, 0};
        int nError = 0;
        // DGifOpen already reads the header through GifRead, and DGifSlurp then decodes the whole
        // image into memory owned by pFile. The source has to outlive the file object, and the
        // raster has to be read before DGifCloseFile frees it.
        GifFileType* pFile = DGifOpen(&source, &GifRead, &nError);
        DGifSlurp(pFile);
        benchmark::DoNotOptimize(pFile->SavedImages[0].RasterBits[kWidth]);
        DGifCloseFile(pFile, &nError);
    }
    state.SetBytesProcessed(state.iterations() * kWidth * kHeight);
}

void BM_GifWrite_Ours(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(Written("bench.gif", eColorSpaceIndexed, 1).size());
    state.SetBytesProcessed(state.iterations() * kWidth * kHeight);
}

void BM_GifWrite_Giflib(benchmark::State& state)
{
    std::vector<GifColorType> colours(256);
    for (int i = 0; i < 256; ++i)
        colours[i] = {static_cast<GifByteType>(i * 21), static_cast<GifByteType>(i * 21 + 7),
                      static_cast<GifByteType>(i * 21 + 14)};
    for (auto _ : state) {
        TBytes out;
        int nError = 0;
        GifFileType* pFile = EGifOpen(&out, &GifWrite, &nError);
        // giflib wants a colour count that is a power of two. EGifPutScreenDesc keeps its own copy
        // of the map, so this one is freed separately after the file is closed. The image
        // descriptor passes no map of its own, so the global one applies.
        ColorMapObject* pMap = GifMakeMapObject(256, colours.data());
        EGifPutScreenDesc(pFile, kWidth, kHeight, 8, 0, pMap);
        EGifPutImageDesc(pFile, 0, 0, kWidth, kHeight, false, nullptr);
        std::vector<GifPixelType> row(kWidth);
        for (int y = 0; y < kHeight; ++y) {
            // The pattern is computed inside the timed loop on purpose of equal cost: Written does
            // the same for our side.
            for (int x = 0; x < kWidth; ++x)
                row[x] = Level(x, y, 0);
            EGifPutLine(pFile, row.data(), kWidth);
        }
        // Closing writes the GIF trailer, so the size of the output is taken only after it.
        EGifCloseFile(pFile, &nError);
        GifFreeMapObject(pMap);
        benchmark::DoNotOptimize(out.size());
    }
    state.SetBytesProcessed(state.iterations() * kWidth * kHeight);
}

void BM_PngRead_Ours(benchmark::State& state)
{
    TBytes const& data = Png();
    for (auto _ : state)
        benchmark::DoNotOptimize(ReadOurs(data));
    state.SetBytesProcessed(state.iterations() * kWidth * kHeight * 3);
}

void BM_PngRead_Libpng(benchmark::State& state)
{
    TBytes const& data = Png();
    TBytes pixels(static_cast<size_t>(kWidth) * kHeight * 3);
    for (auto _ : state) {
        png_image image;
        // The simplified reader requires a zeroed structure with the version set before the first
        // call. The format is set after the header is read, because that call fills in the file's
        // own format and would overwrite an earlier choice. A row stride of 0 means tightly packed
        // rows, which fits the buffer of width x height x 3 bytes.
        std::memset(&image, 0, sizeof image);
        image.version = PNG_IMAGE_VERSION;
        png_image_begin_read_from_memory(&image, data.data(), data.size());
        image.format = PNG_FORMAT_RGB;
        png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr);
        benchmark::DoNotOptimize(pixels[kWidth]);
    }
    state.SetBytesProcessed(state.iterations() * kWidth * kHeight * 3);
}

void BM_JpegRead_Ours(benchmark::State& state)
{
    TBytes const& data = Jpeg();
    for (auto _ : state)
        benchmark::DoNotOptimize(ReadOurs(data));
    state.SetBytesProcessed(state.iterations() * kWidth * kHeight * 3);
}

void BM_JpegRead_Libjpeg(benchmark::State& state)
{
    TBytes const& data = Jpeg();
    TBytes row(static_cast<size_t>(kWidth) * 3);
    for (auto _ : state) {
        jpeg_decompress_struct info;
        jpeg_error_mgr error;
        // The error manager has to be in place before jpeg_create_decompress, which may already
        // report through it.
        info.err = jpeg_std_error(&error);
        jpeg_create_decompress(&info);
        jpeg_mem_src(&info, data.data(), data.size());
        jpeg_read_header(&info, TRUE);
        jpeg_start_decompress(&info);
        unsigned nSum = 0;
        while (info.output_scanline < info.output_height) {
            JSAMPROW pRow = row.data();
            jpeg_read_scanlines(&info, &pRow, 1);
            // jpeg_read_scanlines has already advanced output_scanline, so the first row
            // contributes byte 1 and not byte 0. The sum only keeps the decoding alive and cannot
            // be compared with the one from ReadOurs.
            nSum += row[info.output_scanline % row.size()];
        }
        jpeg_finish_decompress(&info);
        jpeg_destroy_decompress(&info);
        benchmark::DoNotOptimize(nSum);
    }
    state.SetBytesProcessed(state.iterations() * kWidth * kHeight * 3);
}

// The RGB page in memory.
TBytes const& Page()
{
    static TBytes const page = [] {
        TBytes p(static_cast<size_t>(kWidth) * kHeight * 3);
        size_t i = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                for (int c = 0; c < 3; ++c)
                    p[i++] = Level(x, y, c);
        return p;
    }();
    return page;
}

// The page through our PNG codec into memory; the bytes.
TBytes EncodeOursPng(unsigned char const* pPixels, int nWidth, int nHeight)
{
    std::unique_ptr<PDF::CCodec> pCodec(PDF::CCodec::CreateCodec(nullptr, "bench.png"));
    RUV::CObjectPtr<RUV::CMemoryStream> pOut(new RUV::CMemoryStream());
    pCodec->Create(pOut);
    pCodec->SetWidth(nWidth);
    pCodec->SetHeight(nHeight);
    pCodec->SetBitsPerComponent(8);
    pCodec->SetComponentsPerPixel(3);
    pCodec->SetColorSpace(eColorSpaceRGB);
    pCodec->BeginPage();
    size_t const nRow = static_cast<size_t>(nWidth) * 3;
    for (int y = 0; y < nHeight; ++y)
        pCodec->Encode(y, pPixels + static_cast<size_t>(y) * nRow);
    pCodec->EndPage();
    pCodec->Close();
    TBytes out;
    pOut->Reset();
    unsigned char buffer[65536];
    for (uint64_t n; (n = pOut->Read(buffer, sizeof buffer)) > 0;)
        out.insert(out.end(), buffer, buffer + n);
    return out;
}

void PngWriteBytes(png_structp pPng, png_bytep pData, size_t nLength)
{
    auto* pOut = static_cast<TBytes*>(png_get_io_ptr(pPng));
    pOut->insert(pOut->end(), pData, pData + nLength);
}

// A vector has nothing to flush, but the function has to exist: given null, libpng may fall back
// to its standard flush, which takes the user pointer for a FILE.
void PngFlush(png_structp) {}

void BM_PngWrite_Ours(benchmark::State& state)
{
    TBytes const& page = Page();
    uint64_t nNews = 0;
    size_t nSize = 0;
    for (auto _ : state) {
        uint64_t const n0 = g_nNews.load();
        TBytes const out = EncodeOursPng(page.data(), kWidth, kHeight);
        // The counter covers the entire call, including the set-up and the growth of the output
        // vector, and is then spread over the rows. Thirty allocations for a page of 1500 rows
        // would show as 0.02, so a value near zero, not exactly zero, is what a row loop without
        // allocations gives.
        nNews += g_nNews.load() - n0;
        nSize = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["bytes"] = static_cast<double>(nSize);
    state.counters["news_per_row"] =
        static_cast<double>(nNews) / static_cast<double>(state.iterations()) / kHeight;
    state.SetBytesProcessed(state.iterations() * kWidth * kHeight * 3);
}

void BM_PngWrite_Libpng(benchmark::State& state)
{
    TBytes const& page = Page();
    size_t nSize = 0;
    char szTitle[] = "Title", szTitleText[] = "Kestrane", szAuthor[] = "Author", szAuthorText[] = "Vorlex AG";
    char szDescription[] = "Description";
    std::string description = PDF::CCodec::GetProducerAddress();
    for (auto _ : state) {
        TBytes out;
        png_structp pPng = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop pInfo = png_create_info_struct(pPng);
        // With no error handler given, libpng reports a fatal error in a later call by jumping
        // back to this point, where the structures are released and the benchmark ends.
        if (setjmp(png_jmpbuf(pPng))) {
            png_destroy_write_struct(&pPng, &pInfo);
            state.SkipWithError("libpng failed");
            return;
        }
        png_set_write_fn(pPng, &out, &PngWriteBytes, &PngFlush);
        png_set_IHDR(pPng, pInfo, kWidth, kHeight, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        // Zeroing the array clears the fields not set below. The keys and texts are writable
        // arrays because png_text holds pointers to non-const char. The texts have to be set
        // before png_write_info, which writes them ahead of the pixel rows; the description goes
        // into a compressed chunk, the other two into plain ones.
        png_text text[3] = {};
        text[0].compression = PNG_TEXT_COMPRESSION_NONE;
        text[0].key = szTitle;
        text[0].text = szTitleText;
        text[1].compression = PNG_TEXT_COMPRESSION_NONE;
        text[1].key = szAuthor;
        text[1].text = szAuthorText;
        text[2].compression = PNG_TEXT_COMPRESSION_zTXt;
        text[2].key = szDescription;
        text[2].text = description.data();
        png_set_text(pPng, pInfo, text, 3);
        png_write_info(pPng, pInfo);
        for (int y = 0; y < kHeight; ++y)
            png_write_row(pPng, const_cast<png_bytep>(page.data() + static_cast<size_t>(y) * kWidth * 3));
        png_write_end(pPng, nullptr);
        png_destroy_write_struct(&pPng, &pInfo);
        nSize = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["bytes"] = static_cast<double>(nSize);
    state.SetBytesProcessed(state.iterations() * kWidth * kHeight * 3);
}

// The same reading as BM_PngRead_Ours, with the operator new calls counted around it; opening the
// file and making the row buffer are included in the number.
void BM_PngRead_OursNewsPerRow(benchmark::State& state)
{
    TBytes const& data = Png();
    uint64_t nNews = 0;
    for (auto _ : state) {
        uint64_t const n0 = g_nNews.load();
        benchmark::DoNotOptimize(ReadOurs(data));
        nNews += g_nNews.load() - n0;
    }
    state.counters["news_per_row"] =
        static_cast<double>(nNews) / static_cast<double>(state.iterations()) / kHeight;
    state.SetBytesProcessed(state.iterations() * kWidth * kHeight * 3);
}

// ---------------------------------------------------------------------------
// Files and programs.

std::string TempPath(char const* szName)
{
    char const* dir = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset. The process id keeps runs at the same time apart: process
    // 42 without TMPDIR gets /tmp/pdfcodec_bench_42_page.png for "page.png".
    return std::string(dir && *dir ? dir : "/tmp") + "/pdfcodec_bench_" + std::to_string(getpid()) + "_" + szName;
}

// A file that cannot be opened gives an empty result, the same as an empty file.
TBytes ReadFile(std::string const& path)
{
    std::ifstream in(path, std::ios::binary);
    return TBytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool WriteFile(std::string const& path, unsigned char const* p, size_t n)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    bool const bOk = std::fwrite(p, 1, n, f) == n;
    // fclose stands first in the condition so that the file is closed even after a short write.
    // Its result matters as well, since buffered data may reach the disk only then.
    return std::fclose(f) == 0 && bOk;
}

// A file in the temporary folder, removed when the program ends.
struct STempFile {
    std::string path;
    ~STempFile() { std::remove(path.c_str()); }
};

std::string const& PngFile()
{
    static STempFile const file = [] {
        STempFile f{TempPath("page.png")};
        WriteFile(f.path, Png().data(), Png().size());
        return f;
    }();
    return file.path;
}

std::string const& PpmFile()
{
    static STempFile const file = [] {
        STempFile f{TempPath("page.ppm")};
        // For this page the header is 17 bytes long, so the file has 9,000,017 bytes.
        // BM_PngFileEncode_Ours relies on the single newline after 255, directly followed by the
        // pixels.
        std::string header = "P6\n" + std::to_string(kWidth) + " " + std::to_string(kHeight) + "\n255\n";
        TBytes bytes(header.begin(), header.end());
        bytes.insert(bytes.end(), Page().begin(), Page().end());
        WriteFile(f.path, bytes.data(), bytes.size());
        return f;
    }();
    return file.path;
}

// Processor time of all threads of this process, in seconds; the time of child processes is not in
// it.
double ProcessSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The system adds a child's time only once the child has ended and been waited for. The difference
// of two calls is therefore valid only because RunProgram waits before it returns.
double ChildrenSeconds()
{
    rusage r{};
    getrusage(RUSAGE_CHILDREN, &r);
    auto sec = [](timeval const& v) { return static_cast<double>(v.tv_sec) + static_cast<double>(v.tv_usec) * 1e-6; };
    return sec(r.ru_utime) + sec(r.ru_stime);
}

// Runs the program on the input with its output going to the file; its exit status.
int RunProgram(char const* szProgram, std::string const& input, std::string const& output)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // The argument vector takes pointers to non-const char, so the strings are copied into local
    // objects that live until the spawn call returns. The child gets an empty environment.
    std::string program = szProgram;
    std::string argument = input;
    char* argv[] = {program.data(), argument.data(), nullptr};
    char* envp[] = {nullptr};
    pid_t pid = 0;
    int const nSpawn = posix_spawnp(&pid, szProgram, &actions, nullptr, argv, envp);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawnp returns the error number directly. A failed start, a failed wait and an end by
    // a signal all give -1, so a caller needs only to compare with 0.
    if (nSpawn != 0)
        return -1;
    int nStatus = 0;
    if (waitpid(pid, &nStatus, 0) != pid)
        return -1;
    return WIFEXITED(nStatus) ? WEXITSTATUS(nStatus) : -1;
}

void BM_PngFileDecode_Ours(benchmark::State& state)
{
    std::string const& input = PngFile();
    std::string const output = TempPath("ours.ppm");
    TBytes ppm;
    for (auto _ : state) {
        double const t0 = ProcessSeconds();
        TBytes const data = ReadFile(input);
        RUV::CObjectPtr<RUV::CMemoryStream> pMemory(new RUV::CMemoryStream(data.data(), data.size()));
        RUV::CObjectPtr<RUV::CBufferedInputStream> pInput(new RUV::CBufferedInputStream(pMemory));
        std::unique_ptr<PDF::CCodec> pCodec(PDF::CCodec::CreateCodec(nullptr, pInput.get()));
        if (!pCodec || !pCodec->Open(pInput) || !pCodec->SetPage(1)) {
            state.SkipWithError("open failed");
            return;
        }
        std::string const header = "P6\n" + std::to_string(pCodec->GetWidth()) + " " +
                                   std::to_string(pCodec->GetHeight()) + "\n255\n";
        size_t const nRow = pCodec->m_nBytesPerRow;
        // The buffer is declared outside the loop, so later iterations reuse its memory. Rows are
        // decoded straight to their final place behind the header, with no copy in between, which
        // requires the codec to deliver packed RGB rows as PPM stores them.
        ppm.resize(header.size() + nRow * static_cast<size_t>(pCodec->GetHeight()));
        std::memcpy(ppm.data(), header.data(), header.size());
        for (int y = 0; y < pCodec->GetHeight(); ++y)
            pCodec->Decode(y, ppm.data() + header.size() + static_cast<size_t>(y) * nRow);
        if (!WriteFile(output, ppm.data(), ppm.size()))
            state.SkipWithError("write failed");
        // The span covers reading, decoding and writing the file. The benchmark is registered with
        // UseManualTime, so this value is the time reported.
        state.SetIterationTime(ProcessSeconds() - t0);
    }
    std::remove(output.c_str());
    state.SetBytesProcessed(state.iterations() * kWidth * kHeight * 3);
}

void BM_PngFileDecode_Pngtopam(benchmark::State& state)
{
    std::string const& input = PngFile();
    std::string const output = TempPath("pngtopam.ppm");
    for (auto _ : state) {
        double const t0 = ChildrenSeconds();
        if (RunProgram("pngtopam", input, output) != 0) {
            state.SkipWithError("pngtopam failed (netpbm installed?)");
            return;
        }
        state.SetIterationTime(ChildrenSeconds() - t0);
    }
    std::remove(output.c_str());
    state.SetBytesProcessed(state.iterations() * kWidth * kHeight * 3);
}

void BM_PngFileEncode_Ours(benchmark::State& state)
{
    std::string const& input = PpmFile();
    std::string const output = TempPath("ours.png");
    size_t nSize = 0;
    for (auto _ : state) {
        double const t0 = ProcessSeconds();
        TBytes const ppm = ReadFile(input);
        // The header as PpmFile writes it: "P6", width, height, 255, one whitespace each.
        int nWidth = 0, nHeight = 0, nMax = 0, nHeader = 0;
        // %n stores the number of characters read so far and is not counted in the result, so 3
        // means that all three numbers were found. For the page written by PpmFile it gives 16;
        // the one newline after 255 is skipped by the + 1 below, and the pixels start at byte 17.
        if (std::sscanf(reinterpret_cast<char const*>(ppm.data()), "P6 %d %d %d%n", &nWidth, &nHeight, &nMax,
                        &nHeader) != 3 ||
            nMax != 255) {
            state.SkipWithError("bad PPM");
            return;
        }
        TBytes const png = EncodeOursPng(ppm.data() + nHeader + 1, nWidth, nHeight);
        if (!WriteFile(output, png.data(), png.size()))
            state.SkipWithError("write failed");
        nSize = png.size();
        state.SetIterationTime(ProcessSeconds() - t0);
    }
    std::remove(output.c_str());
    state.counters["bytes"] = static_cast<double>(nSize);
    state.SetBytesProcessed(state.iterations() * kWidth * kHeight * 3);
}

void BM_PngFileEncode_Pnmtopng(benchmark::State& state)
{
    std::string const& input = PpmFile();
    std::string const output = TempPath("pnmtopng.png");
    for (auto _ : state) {
        double const t0 = ChildrenSeconds();
        if (RunProgram("pnmtopng", input, output) != 0) {
            state.SkipWithError("pnmtopng failed (netpbm installed?)");
            return;
        }
        state.SetIterationTime(ChildrenSeconds() - t0);
    }
    // The size is read from the last run's file, after the timed loop and before the file is
    // removed.
    state.counters["bytes"] = static_cast<double>(ReadFile(output).size());
    std::remove(output.c_str());
    state.SetBytesProcessed(state.iterations() * kWidth * kHeight * 3);
}

} // namespace

// Each of ours is registered beside its counterpart, so the pairs stand together in the output.
BENCHMARK(BM_GifRead_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GifRead_Giflib)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GifWrite_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GifWrite_Giflib)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngRead_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngRead_Libpng)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngRead_OursNewsPerRow)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngWrite_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngWrite_Libpng)->Unit(benchmark::kMillisecond);
// The comparisons with programs need manual time: the library's own processor time covers this
// process only and would miss the work of a child. Ours uses it too, so that both sides report
// user plus system seconds.
BENCHMARK(BM_PngFileDecode_Ours)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_PngFileDecode_Pngtopam)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_PngFileEncode_Ours)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_PngFileEncode_Pnmtopng)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_JpegRead_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegRead_Libjpeg)->Unit(benchmark::kMillisecond);
