// Image codecs reading and writing whole pages row by row, against the libraries' own
// loops in process on the same bytes: GIF against giflib (DGifSlurp, EGifSpew), PNG
// against libpng's simplified reader, JPEG against libjpeg's scanline reader. The page
// is a 2000 × 1500 pattern of smooth ramps and blocks (GIF: 256 colours).
#include <rudadu/pdfcodec.h>
#include <rudadu/pdfcodecformats.h>

#include <duzuru/ruvbufferedstream.h>
#include <duzuru/ruvstream.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>

namespace {

// Times reading and writing of one synthetic page through PDF::CCodec next to giflib, libpng and
// libjpeg. Written encodes the pattern from Level into memory; Gif, Png and Jpeg each keep one
// such result in a function-local static, so both read benchmarks of a format decode identical
// bytes and the encoding stays outside the timed loops. ReadOurs is the shared decoding path for
// the codec under test. The library loops use the same page size, and the GIF writers generate the
// same pixels and palette.
constexpr int kWidth = 2000;
constexpr int kHeight = 1500;

using TBytes = std::vector<unsigned char>;

// Gives the sample of component c at (x, y): a ramp along each axis, a 64 by 48 checkerboard that
// adds 40, and an offset of 50 per component. The mask wraps the sum, so long ramps restart: (64,
// 0) in component 0 gives 8 + 0 + 40 = 48, while (1999, 1499) in component 2 gives 749 + 249 + 40
// + 100 = 1138, stored as 114.
unsigned char Level(int x, int y, int c)
{
    return static_cast<unsigned char>((x * (c + 1) / 8 + y / 6 + ((x / 64 + y / 48) % 2) * 40 + c * 50) & 0xFF);
}

// Encodes the whole pattern and returns the file's bytes. The codec is picked by szName, which
// serves as a format name here since the output goes to a memory stream. Size, depth, colour space
// and palette are all set before BeginPage, and rows are then passed in ascending order.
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
    if (eSpace == eColorSpaceIndexed) {
        auto* pPalette = new unsigned char[768];
        // The 768 bytes are 256 RGB triples. Byte values wrap at 256, so entry i is (21i, 21i + 7,
        // 21i + 14) modulo 256, the same colours that BM_GifWrite_Giflib builds.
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
    // The codec is closed before the stream is read back, so that whatever it writes on closing is
    // part of the result.
    pCodec->Close();
    TBytes out;
    pOut->Reset();
    unsigned char buffer[65536];
    for (uint64_t n; (n = pOut->Read(buffer, sizeof buffer)) > 0;)
        out.insert(out.end(), buffer, buffer + n);
    return out;
}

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
    // Decodes from memory, so no file access enters the timing. The result is 0 if no codec is
    // found, or if opening or selecting the page fails.
    RUV::CObjectPtr<RUV::CMemoryStream> pMemory(new RUV::CMemoryStream(data.data(), data.size()));
    RUV::CObjectPtr<RUV::CBufferedInputStream> pInput(new RUV::CBufferedInputStream(pMemory));
    std::unique_ptr<PDF::CCodec> pCodec(PDF::CCodec::CreateCodec(nullptr, pInput.get()));
    if (!pCodec || !pCodec->Open(pInput) || !pCodec->SetPage(1))
        return 0;
    // The row size is taken from the codec only after SetPage has succeeded.
    TBytes row(pCodec->m_nBytesPerRow);
    unsigned nSum = 0;
    for (int y = 0; y < pCodec->GetHeight(); ++y) {
        pCodec->Decode(y, row.data());
        // One byte per row, moving one place along with each row and wrapping at the row's end,
        // makes the result depend on every decoded row at almost no cost.
        nSum += row[static_cast<size_t>(y) % row.size()];
    }
    return nSum;
}

// Read position over borrowed bytes; the vector must outlive the GIF handle that reads from it.
struct TGifSource {
    TBytes const* pData;
    size_t nAt;
};

// Input callback for giflib. The count is cut to the bytes left, so a read at the end copies
// nothing and returns 0, which giflib takes as a short read.
int GifRead(GifFileType* pFile, GifByteType* pBuffer, int nLength)
{
    auto* pSource = static_cast<TGifSource*>(pFile->UserData);
    size_t const n = std::min(static_cast<size_t>(nLength), pSource->pData->size() - pSource->nAt);
    std::memcpy(pBuffer, pSource->pData->data() + pSource->nAt, n);
    pSource->nAt += n;
    return static_cast<int>(n);
}

// Output callback for giflib: appends to the vector in UserData and reports the full length as
// written.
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
    // One byte per pixel, as the page is palette indices; the RGB benchmarks count three.
    state.SetBytesProcessed(state.iterations() * kWidth * kHeight);
}

void BM_GifRead_Giflib(benchmark::State& state)
{
    TBytes const& data = Gif();
    for (auto _ : state) {
        // A new source for each iteration starts the reading at byte 0 again.
        TGifSource source{&data, 0};
        int nError = 0;
        GifFileType* pFile = DGifOpen(&source, &GifRead, &nError);
        DGifSlurp(pFile);
        // The first pixel of the second row, touched so that the decoded raster counts as used.
        benchmark::DoNotOptimize(pFile->SavedImages[0].RasterBits[kWidth]);
        DGifCloseFile(pFile, &nError);
    }
    state.SetBytesProcessed(state.iterations() * kWidth * kHeight);
}

void BM_GifWrite_Ours(benchmark::State& state)
{
    // The time includes computing the pattern and copying the stream out; the giflib loop computes
    // the same pattern inside its timing too.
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
        ColorMapObject* pMap = GifMakeMapObject(256, colours.data());
        // giflib copies the colour map into the file handle, so pMap still belongs to this
        // function and is freed below. The image descriptor passes no local map, which leaves this
        // global one in force.
        EGifPutScreenDesc(pFile, kWidth, kHeight, 8, 0, pMap);
        EGifPutImageDesc(pFile, 0, 0, kWidth, kHeight, false, nullptr);
        std::vector<GifPixelType> row(kWidth);
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x)
                row[x] = Level(x, y, 0);
            EGifPutLine(pFile, row.data(), kWidth);
        }
        // Closing writes the GIF trailer, so the size is taken only afterwards.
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
    // Allocated once outside the loop, so the timing covers decoding and not the 9,000,000-byte
    // allocation.
    TBytes pixels(static_cast<size_t>(kWidth) * kHeight * 3);
    for (auto _ : state) {
        png_image image;
        // libpng requires the structure to be zeroed and its version set before the read begins.
        std::memset(&image, 0, sizeof image);
        image.version = PNG_IMAGE_VERSION;
        png_image_begin_read_from_memory(&image, data.data(), data.size());
        // Set after the header is read, because beginning the read fills in the file's own format.
        // The row stride of 0 below means tightly packed rows, 6000 bytes each, and finishing the
        // read also releases libpng's internal state.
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
        // The error manager has to be in place before the decompressor is created, since creation
        // can already report errors through it.
        info.err = jpeg_std_error(&error);
        jpeg_create_decompress(&info);
        jpeg_mem_src(&info, data.data(), data.size());
        jpeg_read_header(&info, TRUE);
        jpeg_start_decompress(&info);
        unsigned nSum = 0;
        // jpeg_read_scanlines advances output_scanline, so the loop ends by itself, and the byte
        // summed below is indexed by the number of rows read so far. All rows must be read before
        // jpeg_finish_decompress.
        while (info.output_scanline < info.output_height) {
            JSAMPROW pRow = row.data();
            jpeg_read_scanlines(&info, &pRow, 1);
            nSum += row[info.output_scanline % row.size()];
        }
        jpeg_finish_decompress(&info);
        jpeg_destroy_decompress(&info);
        benchmark::DoNotOptimize(nSum);
    }
    state.SetBytesProcessed(state.iterations() * kWidth * kHeight * 3);
}

} // namespace

// No iteration count is fixed, so the benchmark library picks one for each entry.
BENCHMARK(BM_GifRead_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GifRead_Giflib)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GifWrite_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GifWrite_Giflib)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngRead_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngRead_Libpng)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegRead_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegRead_Libjpeg)->Unit(benchmark::kMillisecond);
