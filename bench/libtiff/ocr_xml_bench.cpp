// A dense 300-dpi page result (8,000 words of one to three fragments with per-character
// positions and marks, in text blocks of paragraphs and headings, with barcodes): its XML
// form of version 4 written by SaveToXML and read back by LoadFromXML, against
// `xmllint --noout` on the same XML in the same run. Counters: bytes of XML, and the
// heap the tree holds per word.
#include "pdfbench_launch.h"

#include <libtiff/tifocrengine.h>
#include <libtiff/tifocrstructure.h>

#include <duzuru/core/ruvstream.h>

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>

namespace {

// Also the divisor in TreeHeap, so the heap per word is right only while DensePage builds exactly
// this many.
constexpr int c_nWords = 8000;

// Draws from the shared generator, so the text depends on how many fragments came before. The font
// family is not set here and keeps what the constructor gave it.
TIFF::COcrTextFragment* Fragment(std::mt19937& random, int x, int y)
{
    auto* p = new TIFF::COcrTextFragment();
    int const n = 2 + static_cast<int>(random() % 9);
    std::basic_string<unsigned short> text;
    for (int i = 0; i < n; ++i)
        text.push_back(static_cast<unsigned short>('a' + random() % 26));
    p->SetText(text.c_str(), n);
    p->AllocatePositions(true);
    for (int i = 0; i < n; ++i) {
        p->m_pLeft[i] = x + i * 17;
        p->m_pRight[i] = x + i * 17 + 15;
        // About one character in fifty gets its flag set, so the XML carries a few marks among
        // mostly plain characters.
        p->m_pFlags[i] = (random() % 50) == 0 ? 1 : 0;
    }
    p->m_nLeft = x;
    p->m_nTop = y;
    // The box ends a full step after the last character starts: with x = 100 and n = 4 it is 168,
    // while the last character ends at 166.
    p->m_nRight = x + n * 17;
    p->m_nBottom = y + 40;
    p->m_nBaseline = y + 32;
    p->m_dFontSize = 10.5;
    static unsigned short const kFont[] = {'T', 'i', 'm', 'e', 's', 0};
    p->SetFontName(kFont);
    p->m_eFontStyles = (random() % 10) == 0 ? TIFF::ePDFOCRFontStyleBold : TIFF::ePDFOCRFontStyleNone;
    static unsigned short const kLocale[] = {'e', 'n', 0};
    p->SetLocale(kLocale);
    return p;
}

// Nests fragments in words, words in paragraphs, paragraphs in text blocks, and these beside
// barcodes in one section. The same seed each time keeps the saved XML comparable between
// benchmarks.
std::unique_ptr<TIFF::COCRResult> DensePage()
{
    std::mt19937 random(42);
    auto pResult = std::make_unique<TIFF::COCRResult>();
    auto* pSection = new TIFF::COcrPageSection();
    int nWords = 0;
    int y = 100;
    while (nWords < c_nWords) {
        auto* pText = new TIFF::COcrText();
        for (int p = 0; p < 8 && nWords < c_nWords; ++p) {
            // The first of up to eight paragraphs in a block is a heading, held through its base
            // type so that the code below treats both alike.
            TIFF::COcrParagraph* pParagraph = p == 0 ? new TIFF::COcrHeading() : new TIFF::COcrParagraph();
            for (int w = 0; w < 40 && nWords < c_nWords; ++w, ++nWords) {
                auto* pWord = new TIFF::COcrWord();
                int const x = 100 + (w % 12) * 200;
                int const nFragments = 1 + static_cast<int>(random() % 3);
                for (int f = 0; f < nFragments; ++f)
                    pWord->Append(Fragment(random, x + f * 60, y));
                pParagraph->Append(pWord);
                // y moves down 48 after every twelfth word, so a full paragraph of 40 words moves
                // it three times, by 144.
                if (w % 12 == 11)
                    y += 48;
            }
            pText->Append(pParagraph);
        }
        pSection->Append(pText);
        auto* pBarcode = new TIFF::COcrBarcode();
        static unsigned short const kValue[] = {'4', '0', '1', '2', '3', '4', '5', 0};
        pBarcode->SetValue(kValue);
        pBarcode->m_eType = TIFF::COcrBarcode::eEAN8;
        pSection->Append(pBarcode);
    }
    pResult->Append(pSection);
    return pResult;
}

// 2550 by 3300 pixels at 300 dpi is a page of 8.5 by 11 inches.
TIFF::COCRImageDescr PageDescr()
{
    TIFF::COCRImageDescr d;
    d.m_nWidth = 2550;
    d.m_nHeight = 3300;
    d.m_dXResolution = 300;
    d.m_dYResolution = 300;
    return d;
}

TIFF::COCRResult& Page()
{
    static std::unique_ptr<TIFF::COCRResult> s_pPage = DensePage();
    return *s_pPage;
}

// Returns an empty string when saving fails. Otherwise the bytes are copied out of the stream, and
// that copy counts in the time of OursSave.
std::string Save(TIFF::COCRResult& result)
{
    TIFF::COCRImageDescr const page = PageDescr();
    RUV::CObjectPtr<RUV::CMemoryStream> pOut(new RUV::CMemoryStream());
    if (!result.SaveToXML(4, pOut.get(), &page, nullptr, nullptr))
        return std::string();
    // Writing leaves the position at the end; without going back to the start the loop below would
    // read nothing.
    pOut->Reset();
    std::string out;
    unsigned char buffer[65536];
    for (uint64_t n; (n = pOut->Read(buffer, sizeof(buffer))) > 0;)
        out.append(reinterpret_cast<char*>(buffer), n);
    return out;
}

// The form of the dense page, written once to a file for the peer.
std::string const& XmlFile()
{
    // The lambda runs once per process, on the first call. An unset or empty TMPDIR falls back to
    // /tmp.
    static std::string const s_path = [] {
        char const* szTmp = std::getenv("TMPDIR");
        std::string path = std::string(szTmp && *szTmp ? szTmp : "/tmp") + "/ocr_xml_bench.xml";
        std::string const xml = Save(Page());
        if (FILE* f = std::fopen(path.c_str(), "wb")) {
            std::fwrite(xml.data(), 1, xml.size(), f);
            // Closing flushes the buffered bytes, so xmllint, a separate process, finds the whole
            // document.
            std::fclose(f);
        }
        return path;
    }();
    return s_path;
}

void OursSaveAndLoad(benchmark::State& state)
{
    TIFF::COCRResult& page = Page();
    size_t nBytes = 0;
    for (auto _ : state) {
        TIFF::COCRImageDescr const descr = PageDescr();
        RUV::CObjectPtr<RUV::CMemoryStream> pOut(new RUV::CMemoryStream());
        if (!page.SaveToXML(4, pOut.get(), &descr, nullptr, nullptr))
            state.SkipWithError("SaveToXML failed");
        nBytes = static_cast<size_t>(pOut->GetLength());
        // The same stream serves both directions, so it is rewound between saving and loading.
        pOut->Reset();
        // Declared inside the loop, so each load starts with an empty tree and its destruction is
        // timed too.
        TIFF::COCRResult back;
        TIFF::COCRImageDescr readPage;
        if (!back.LoadFromXML(pOut.get(), &readPage, nullptr, nullptr))
            state.SkipWithError("LoadFromXML failed");
        benchmark::DoNotOptimize(back.GetCount());
    }
    state.counters["bytes"] = static_cast<double>(nBytes);
}

void PeerXmllint(benchmark::State& state)
{
    // Fetched before the loop, which keeps saving the page and writing the file out of the
    // measurement.
    std::string const& path = XmlFile();
    for (auto _ : state) {
        double dSeconds = 0;
        long nRss = 0;
        if (!pdfbench::Spawn({"xmllint", "--noout", path}, &dSeconds, &nRss))
            state.SkipWithError("xmllint is needed (libxml2-utils)");
        // The time comes from Spawn and not from the library's own clock; this works together with
        // UseManualTime at the registration.
        state.SetIterationTime(dSeconds);
    }
}

// The heap the tree read from the form holds, per word.
void TreeHeap(benchmark::State& state)
{
    // Made before the first snapshot, so the XML text itself is not counted as part of the tree.
    std::string const xml = Save(Page());
    double dPerWord = 0;
    for (auto _ : state) {
        struct mallinfo2 const before = mallinfo2();
        // Allocated with new so that the root object is counted as well as what hangs below it.
        auto* pBack = new TIFF::COCRResult();
        TIFF::COCRImageDescr readPage;
        RUV::CObjectPtr<RUV::CMemoryStream> pIn(new RUV::CMemoryStream(xml.data(), xml.size()));
        if (!pBack->LoadFromXML(pIn.get(), &readPage, nullptr, nullptr))
            state.SkipWithError("LoadFromXML failed");
        // Lets go of the input stream before the second snapshot, so that its memory does not
        // count towards the tree.
        pIn = nullptr;
        struct mallinfo2 const after = mallinfo2();
        dPerWord = static_cast<double>(after.uordblks - before.uordblks) / c_nWords;
        // Freed only after measuring, and within the pass, so the next pass does not start with
        // this tree still held.
        delete pBack;
    }
    state.counters["heap_per_word"] = dPerWord;
}

} // namespace

BENCHMARK(OursSaveAndLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(PeerXmllint)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(TreeHeap)->Iterations(3)->Unit(benchmark::kMillisecond);

namespace {

// The saving half of the round trip, through Save, so it also pays for moving the XML into a
// string.
void OursSave(benchmark::State& state)
{
    TIFF::COCRResult& page = Page();
    for (auto _ : state)
        benchmark::DoNotOptimize(Save(page).size());
}

// The loading half: the XML is prepared once outside the loop, while creating the stream and
// destroying the tree are timed in each iteration.
void OursLoad(benchmark::State& state)
{
    std::string const xml = Save(Page());
    for (auto _ : state) {
        TIFF::COCRResult back;
        TIFF::COCRImageDescr readPage;
        RUV::CObjectPtr<RUV::CMemoryStream> pIn(new RUV::CMemoryStream(xml.data(), xml.size()));
        if (!back.LoadFromXML(pIn.get(), &readPage, nullptr, nullptr))
            state.SkipWithError("LoadFromXML failed");
    }
}

} // namespace

BENCHMARK(OursSave)->Unit(benchmark::kMillisecond);
BENCHMARK(OursLoad)->Unit(benchmark::kMillisecond);
