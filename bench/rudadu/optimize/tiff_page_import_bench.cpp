// TIFF page import: 20 A4 pages at 300 dpi (7 bitonal CCITT Group 4, 7 JPEG, 6 mixed raster
// content with a Group 4 mask over 100 dpi JPEG layers) made into one PDF file by
// CTIFFImporter::CreatePage, without text and with a 400-word recognition result per page
// (tag 41202, invisible text); against tiff2pdf on the same file (its pages as they are),
// whole process, single thread. The fixtures are written once with the library's TIFF
// writer into /tmp/vorlex-tiffpage-bench, with a "fonts.ini" that names Arial,
// TimesNewRoman and CourierNew as fonts-liberation2 (as on a system with the core fonts).
#include <rudadu/optimize/pdftiffimport.h>

#include "pdfbench_launch.h"

#include <libtiff/tifdocument.h>
#include <libtiff/tifocrengine.h>
#include <libtiff/tifocrstructure.h>
#include <libtiff/tifpage.h>

#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvstream.h>
#include <duzuru/system/ruvfilestream.h>

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

class CQuietHandler : public RUV::CErrorHandler {
protected:
    void DoReportError(RUV::CContextError*, bool& bKeep) override { bKeep = false; }
    void OnReport(TPDFErrorCode, va_list) override {}
};

// A4 at 300 dpi: 210 mm / 25.4 * 300 is about 2480 and 297 mm / 25.4 * 300 about 3508.
constexpr int kWidth = 2480;
constexpr int kHeight = 3508;
// WriteFixture splits these as pages 0 to 6, 7 to 13 and the rest, so a new count changes only the
// size of the mixed raster share. The benchmarks also compare the imported pages with it, and
// fixture files already on disk keep their old count.
constexpr int kPages = 20;
char const* const kDir = "/tmp/vorlex-tiffpage-bench";

// Bitonal "text": lines of word-sized blocks, BlackIsZero.
std::string TextRows(int w, int h, int nSeed)
{
    // Rows are padded to whole bytes: 2480 pixels take 310 bytes, and 2481 would take 311.
    int const nStride = (w + 7) / 8;
    // With BlackIsZero a set bit is white, so the page starts blank and the words are made by
    // clearing bits.
    std::string rows(static_cast<size_t>(nStride) * h, '\xFF');
    for (int line = 0; line < 40; ++line) {
        int const y0 = 200 + line * 78;
        int x = 200 + (line * 37 + nSeed * 11) % 90;
        // The longest word is 220 pixels, so one that starts below w - 300 ends at least 80 pixels
        // before the right edge and the byte index stays inside its row.
        for (int word = 0; word < 10 && x < w - 300; ++word) {
            int const len = 60 + ((line * 7 + word * 13 + nSeed) % 9) * 20;
            for (int y = y0; y < y0 + 40 && y < h; ++y)
                for (int xx = x; xx < x + len; xx += 2)
                    rows[static_cast<size_t>(y) * nStride + xx / 8] &= static_cast<char>(~(0xC0 >> (xx % 8)));
            x += len + 40;
        }
    }
    return rows;
}

// Samples are interleaved and rows are not padded, as 8-bit data needs. Each channel is a slope of
// its own steepness that wraps at 256, with an x ^ y pattern of 0 to 15 on top, so the JPEG coder
// meets fine detail and not just smooth ramps. With seed 0, x = 70, y = 10 and c = 1, the value is
// 20 + 2 + 12 = 34.
std::string Photo(int w, int h, int nSamples, int nSeed)
{
    std::string s(static_cast<size_t>(w) * h * nSamples, '\0');
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < nSamples; ++c)
                s[(static_cast<size_t>(y) * w + x) * nSamples + c] =
                    static_cast<char>((x * (c + 1) / 7 + y / 5 + nSeed * 31 + ((x ^ y) & 15)) & 0xFF);
    return s;
}

// Serves pages and layers alike. Callers describe the image first and then set samples whose
// layout must agree with these values: packed bits for 1-bit images, interleaved bytes for 8-bit
// ones. The quality is set for Group 4 images too, where there is no lossy step for it to steer.
void Describe(TIFF::CImage& image, int w, int h, int nSamples, int nBits, int nPhotometric, int nCompression,
              double dRes)
{
    image.SetSize(w, h);
    image.SetSamplesPerPixel(nSamples);
    image.SetBitsPerSample(nBits);
    image.SetPhotometric(nPhotometric);
    image.SetCompression(nCompression);
    image.SetResolution(dRes, dRes);
    image.SetQuality(75);
}

// Callers pass temporary strings, which are gone by the time Write runs on the image.
void SetSamples(TIFF::CImage& image, std::string const& samples)
{
    RUV::CObjectPtr<RUV::CMemoryStream> pSamples(
        new RUV::CMemoryStream(samples.data(), static_cast<unsigned long>(samples.size())));
    image.SetData(pSamples.get(), true);
}

// 400 words of a page, as the recognition driver writes them.
RUV::CObjectPtr<RUV::CMemoryStream> Words()
{
    TIFF::COCRResult result;
    auto* pSection = new TIFF::COcrPageSection();
    auto* pText = new TIFF::COcrText();
    auto* pParagraph = new TIFF::COcrParagraph();
    for (int i = 0; i < 400; ++i) {
        int const line = i / 10, col = i % 10;
        auto* pFragment = new TIFF::COcrTextFragment();
        pFragment->SetText(reinterpret_cast<unsigned short const*>(u"recognised"));
        pFragment->SetFontName(reinterpret_cast<unsigned short const*>(u"Arial"));
        pFragment->m_nLeft = 200 + col * 200;
        pFragment->m_nRight = pFragment->m_nLeft + 160;
        pFragment->m_nTop = 200 + line * 78;
        pFragment->m_nBottom = pFragment->m_nTop + 40;
        pFragment->m_nBaseline = pFragment->m_nBottom - 8;
        pFragment->m_dFontSize = 10;
        pFragment->m_eFontFamily = static_cast<TIFF::TPDFOCRFontFamily>(i % 3);
        auto* pWord = new TIFF::COcrWord();
        pWord->Append(pFragment);
        pParagraph->Append(pWord);
    }
    pText->Append(pParagraph);
    pSection->Append(pText);
    result.Append(pSection);
    TIFF::COCRImageDescr descr;
    descr.m_nWidth = kWidth;
    descr.m_nHeight = kHeight;
    descr.m_dXResolution = descr.m_dYResolution = 300;
    RUV::CObjectPtr<RUV::CMemoryStream> pXml(new RUV::CMemoryStream(0UL, 8192UL));
    result.SaveToXML(4, pXml.get(), &descr, nullptr, nullptr);
    // The XML is stored with a closing zero byte, after which the stream is rewound so that a
    // reader starts at its first byte.
    unsigned char const zero = 0;
    pXml->Write(&zero, 1);
    pXml->Reset();
    return pXml;
}

// Writes kPages pages of three kinds in sequence. With bText, one recognition result is built once
// and attached to each page, so the two fixtures differ only in that tag.
void WriteFixture(std::string const& path, bool bText)
{
    RUV::CObjectPtr<RUV::CFileStream> pFile(new RUV::CFileStream(path.c_str(), RUV::CFileStream::eWrite));
    RUV::CObjectPtr<TIFF::CDocument> pDocument(new TIFF::CDocument(pFile.get(), nullptr, true));
    RUV::CObjectPtr<RUV::CMemoryStream> const pXml = bText ? Words() : RUV::CObjectPtr<RUV::CMemoryStream>();
    for (int n = 0; n < kPages; ++n) {
        std::vector<RUV::CObjectPtr<TIFF::CImage>> layers;
        RUV::CObjectPtr<TIFF::CPage> pPage(pDocument->CreatePage());
        if (n < 7) {
            Describe(*pPage, kWidth, kHeight, 1, 1, TIFF::eBlackIsZero, TIFF::eCCITTFax4, 300);
            SetSamples(*pPage, TextRows(kWidth, kHeight, n));
        } else if (n < 14) {
            // Odd pages are colour and even ones gray: 7, 9, 11 and 13 against 8, 10 and 12.
            int const nSamples = n % 2 ? 3 : 1;
            Describe(*pPage, kWidth, kHeight, nSamples, 8, nSamples == 3 ? TIFF::eYCbCr : TIFF::eBlackIsZero,
                     TIFF::eJPEG, 300);
            SetSamples(*pPage, Photo(kWidth, kHeight, nSamples, n));
        } else {
            // In TIFF-FX numbering 1 is the background and 3 the foreground; the mask between them
            // is the page itself. At a third of the size and 100 dpi, a layer covers the same area
            // as the 300 dpi mask.
            for (int nLayer : {1, 3}) {
                RUV::CObjectPtr<TIFF::CImage> pLayer(new TIFF::CImage(pDocument.get()));
                Describe(*pLayer, kWidth / 3, kHeight / 3, 3, 8, TIFF::eYCbCr, TIFF::eJPEG, 100);
                pLayer->SetImageLayer(nLayer, 1);
                SetSamples(*pLayer, Photo(kWidth / 3, kHeight / 3, 3, n + nLayer));
                // Layers are written before their page, because a TIFF parent refers to its
                // sub-images by their file offsets. The vector keeps them alive until AddSubImage.
                pLayer->Write();
                layers.push_back(pLayer);
            }
            Describe(*pPage, kWidth, kHeight, 1, 1, TIFF::eBlackIsZero, TIFF::eCCITTFax4, 300);
            pPage->SetNewSubfileType(16);
            SetSamples(*pPage, TextRows(kWidth, kHeight, n));
        }
        pPage->SetPageNumber(n, kPages);
        if (pXml) {
            // The pages share one stream, so it is rewound before each use.
            pXml->Reset();
            pPage->SetStream(41202, 2, pXml.get());
        }
        for (auto const& p : layers)
            pPage->AddSubImage(p.get());
        pPage->Write();
    }
}

// The first call prepares both files and the font folder, whichever file is asked for, so this
// work stays outside the timed loops. Each benchmark calls it before importing, since it also sets
// PDFFONTDIR.
std::string const& Fixture(bool bText)
{
    static std::string const plain = std::string(kDir) + "/pages.tif";
    static std::string const text = std::string(kDir) + "/pages_text.tif";
    static bool const bMade = [] {
        mkdir(kDir, 0700);
        std::string const fonts = std::string(kDir) + "/fonts";
        mkdir(fonts.c_str(), 0700);
        if (FILE* pIni = std::fopen((fonts + "/fonts.ini").c_str(), "w")) {
            std::fputs("[replace]\nArial=LiberationSans\nTimesNewRoman=LiberationSerif\nCourierNew=LiberationMono\n",
                       pIni);
            std::fclose(pIni);
        }
        // The last argument of 0 keeps a value the user has already set.
        setenv("PDFFONTDIR", fonts.c_str(), 0);
        struct stat st {};
        // An existing file is reused across runs. After a change to the code that makes the
        // fixtures, the old files must be deleted for it to take effect.
        if (stat(plain.c_str(), &st) != 0)
            WriteFixture(plain, false);
        if (stat(text.c_str(), &st) != 0)
            WriteFixture(text, true);
        return true;
    }();
    (void)bMade;
    return bText ? text : plain;
}

// CreatePage for every page of the file, the document written to a file; the pages made.
int ImportPages(std::string const& path, bool bWrapJpeg = true)
{
    // Declared first so that it outlives the importer and the TIFF document, which both receive
    // its address.
    CQuietHandler handler;
    PDF::CTIFFImporter importer(&handler);
    if (!bWrapJpeg)
        importer.m_eJpegCompression = eCompressionOther;
    PDF::CByteStreamPtr const pOutput(
        new RUV::CFileStream((std::string(kDir) + "/out.pdf").c_str(), RUV::CFileStream::eWrite));
    // A failed start returns 0, which the callers see as a wrong page count.
    if (!importer.Create(pOutput, PDF::CTextString(), PDF::CTextString(), -1, 0, nullptr, nullptr, PDF::CString(),
                         false))
        return 0;
    RUV::CObjectPtr<RUV::CFileStream> pInput(new RUV::CFileStream(path.c_str(), RUV::CFileStream::eRead));
    RUV::CObjectPtr<TIFF::CDocument> pDocument(new TIFF::CDocument(pInput.get(), &handler, false));
    int nMade = 0;
    // GetPage counts from 1, unlike the page numbers written into the fixture, which start at 0.
    for (int i = 1; i <= pDocument->GetPageCount(); ++i)
        if (TIFF::CPage* pPage = pDocument->GetPage(i))
            nMade += importer.CreatePage(pPage, PDF::CTIFFImporterParameters()) ? 1 : 0;
    importer.Close();
    return nMade;
}

void Report(benchmark::State& state)
{
    struct rusage usage {};
    // The peak is the high-water mark of the whole process and never falls, so it also covers
    // benchmarks run earlier and any fixture writing. Linux gives it in KiB.
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
    state.SetItemsProcessed(state.iterations() * kPages);
}

void BM_CreatePage(benchmark::State& state)
{
    std::string const& path = Fixture(false);
    for (auto _ : state)
        if (ImportPages(path) != kPages)
            state.SkipWithError("not every TIFF page became a page");
    Report(state);
}
BENCHMARK(BM_CreatePage)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

// The same with JPEG data passed through without the outer Flate layer.
void BM_CreatePageJpegUnwrapped(benchmark::State& state)
{
    std::string const& path = Fixture(false);
    for (auto _ : state)
        if (ImportPages(path, false) != kPages)
            state.SkipWithError("not every TIFF page became a page");
    Report(state);
}
BENCHMARK(BM_CreatePageJpegUnwrapped)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

void BM_CreatePageWithText(benchmark::State& state)
{
    std::string const& path = Fixture(true);
    ImportPages(path); // fonts found and cached once, as in a running process
    for (auto _ : state)
        if (ImportPages(path) != kPages)
            state.SkipWithError("not every TIFF page became a page");
    Report(state);
}
BENCHMARK(BM_CreatePageWithText)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

void BM_Tiff2pdf(benchmark::State& state)
{
    std::string const& path = Fixture(false);
    std::string const out = std::string(kDir) + "/t2p.pdf";
    long nMaxRss = 0;
    for (auto _ : state) {
        double dSeconds = 0;
        if (!pdfbench::Spawn({"tiff2pdf", "-o", out, path}, &dSeconds, &nMaxRss))
            state.SkipWithError("tiff2pdf failed");
        // Only the time Spawn reports for the child counts; with UseManualTime each iteration has
        // to set it.
        state.SetIterationTime(dSeconds);
    }
    state.counters["peak_MB"] = static_cast<double>(nMaxRss) / 1024.0;
    state.SetItemsProcessed(state.iterations() * kPages);
}
BENCHMARK(BM_Tiff2pdf)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseManualTime();

} // namespace
