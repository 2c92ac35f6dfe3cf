// A dense 300-dpi page result (8,000 words of one to three fragments with per-character
// positions, in text blocks of paragraphs and headings, with a table and barcodes):
// its tab-separated form written by SaveToCSV against the same lines written with
// snprintf in a plain loop, in the same run. Counters: bytes written, and the heap the
// tree holds per word.
#include <libtiff/tifocrstructure.h>

#include <duzuru/core/ruvstream.h>

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cstdio>
#include <memory>
#include <random>
#include <string>

namespace {

// Bounds the word loops in DensePage and divides the heap in TreeMemory, so the two stay in step.
// A full text block takes 8 paragraphs of 40 words, 320 in all, so 8000 gives exactly 25 blocks.
constexpr int c_nWords = 8000;

// The order of the random draws (length, letters, flags, style) fixes the page for a given seed;
// moving or adding a draw changes all later fragments. The caller gets a raw pointer and hands it
// to Append.
TIFF::COcrTextFragment* Fragment(std::mt19937& random, int x, int y)
{
    auto* p = new TIFF::COcrTextFragment();
    // random() % 9 is 0 to 8, so a fragment has 2 to 10 characters.
    int const n = 2 + static_cast<int>(random() % 9);
    std::basic_string<unsigned short> text;
    for (int i = 0; i < n; ++i)
        text.push_back(static_cast<unsigned short>('a' + random() % 26));
    p->SetText(text.c_str(), n);
    // Must come before the loop below, which writes n entries into each of the three position
    // arrays.
    p->AllocatePositions(true);
    for (int i = 0; i < n; ++i) {
        // Characters start 17 apart and are 15 wide: with x = 100, the third one spans 134 to 149
        // and the next starts at 151.
        p->m_pLeft[i] = x + i * 17;
        p->m_pRight[i] = x + i * 17 + 15;
        p->m_pFlags[i] = (random() % 50) == 0 ? 1 : 0;
    }
    p->m_nLeft = x;
    p->m_nTop = y;
    p->m_nRight = x + n * 17;
    p->m_nBottom = y + 40;
    p->m_nBaseline = y + 32;
    p->m_dFontSize = 10.5;
    // Spelled as 16-bit units with a closing 0, because an ordinary string literal has char units.
    static unsigned short const kFont[] = {'T', 'i', 'm', 'e', 's', 0};
    p->SetFontName(kFont);
    p->m_eFontFamily = TIFF::ePDFOCRFontFamilySerif;
    p->m_eFontStyles = (random() % 10) == 0 ? TIFF::ePDFOCRFontStyleBold : TIFF::ePDFOCRFontStyleNone;
    static unsigned short const kLocale[] = {'e', 'n', 0};
    p->SetLocale(kLocale);
    return p;
}

// The fixed seed makes every call build the same tree, so each pass of TreeMemory measures the
// same page.
std::unique_ptr<TIFF::COCRResult> DensePage()
{
    std::mt19937 random(42);
    auto pResult = std::make_unique<TIFF::COCRResult>();
    auto* pSection = new TIFF::COcrPageSection();
    int nWords = 0;
    int y = 100;
    // The count is tested at all three levels, so the page stops on the exact word even in the
    // middle of a paragraph.
    while (nWords < c_nWords) {
        auto* pText = new TIFF::COcrText();
        for (int p = 0; p < 8 && nWords < c_nWords; ++p) {
            TIFF::COcrParagraph* pParagraph = p == 0 ? new TIFF::COcrHeading() : new TIFF::COcrParagraph();
            for (int w = 0; w < 40 && nWords < c_nWords; ++w, ++nWords) {
                auto* pWord = new TIFF::COcrWord();
                // Twelve columns 200 apart: w = 13 falls in column 1, at x = 300.
                int const x = 100 + (w % 12) * 200;
                int const nFragments = 1 + static_cast<int>(random() % 3);
                for (int f = 0; f < nFragments; ++f)
                    pWord->Append(Fragment(random, x + f * 60, y));
                pParagraph->Append(pWord);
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

// Built on the first call and then shared by both CSV benchmarks. They call it ahead of their
// timing loops, so building the tree is not timed.
TIFF::COCRResult& Page()
{
    static std::unique_ptr<TIFF::COCRResult> s_pPage = DensePage();
    return *s_pPage;
}

void OursCsv(benchmark::State& state)
{
    TIFF::COCRResult& page = Page();
    int64_t nBytes = 0;
    for (auto _ : state) {
        // A new stream for each iteration, so the length read below is that of one page and not a
        // running total.
        RUV::CObjectPtr<RUV::CMemoryStream> pOut(new RUV::CMemoryStream());
        if (!page.SaveToCSV(pOut.get()))
            state.SkipWithError("SaveToCSV failed");
        nBytes = pOut->GetLength();
    }
    state.counters["bytes"] = static_cast<double>(nBytes);
}

// The same lines with snprintf, texts narrowed unit by unit, in a plain walk.
class CPrintfWriter : public TIFF::COcrTraverser {
public:
    std::string m_out;

    using TIFF::COcrTraverser::Visit;
    void Visit(TIFF::COcrTextFragment& e) override
    {
        // A fragment with null or empty text gives no line; the null test has to come first.
        if (!e.m_pText || !e.m_pText[0])
            return;
        char line[512];
        // The fields follow the header set in PrintfCsv. The strings from Narrow are temporaries
        // that live until the whole statement ends, so their c_str() pointers hold during the
        // call.
        int const n = std::snprintf(line, sizeof(line), "%.12g\t%s\t%d\t%d\t%d\t%d\t%d\t%d\t%d\t%s\n", e.m_dFontSize,
                                    Narrow(e.m_szFontName).c_str(), e.m_eFontFamily, e.m_eFontStyles, e.m_nBaseline,
                                    e.m_nLeft, e.m_nTop, e.m_nRight, e.m_nBottom, Narrow(e.m_pText).c_str());
        m_out.append(line, static_cast<size_t>(n));
    }
    void Visit(TIFF::COcrBarcode& e) override
    {
        char line[512];
        // Size, family and style are constants here, and the bottom edge is passed twice, first in
        // the baseline column.
        int const n = std::snprintf(line, sizeof(line), "%.12g\t%s\t%d\t%d\t%d\t%d\t%d\t%d\t%d\t%s\n", 11.0,
                                    e.m_bHex ? "BarcodeHex" : "Barcode", 2, 1, e.m_nBottom, e.m_nLeft, e.m_nTop,
                                    e.m_nRight, e.m_nBottom, Narrow(e.m_pValue).c_str());
        m_out.append(line, static_cast<size_t>(n));
    }

private:
    // Keeps the low byte of each unit, which is enough for the letters and digits of this page.
    // Null gives an empty string, so %s gets a valid pointer.
    static std::string Narrow(unsigned short const* p)
    {
        std::string s;
        for (; p && *p; ++p)
            s.push_back(static_cast<char>(*p));
        return s;
    }
};

void PrintfCsv(benchmark::State& state)
{
    TIFF::COCRResult& page = Page();
    int64_t nBytes = 0;
    for (auto _ : state) {
        CPrintfWriter writer;
        // Each iteration starts from a fresh writer holding just the header, so growing the string
        // is part of the measured time.
        writer.m_out = "FontSize\tFontName\tFontFamily\tFontStyles\tBaseline\tLeft\tTop\tRight\tBottom\tString\n";
        page.Accept(writer);
        nBytes = static_cast<int64_t>(writer.m_out.size());
        benchmark::DoNotOptimize(writer.m_out.data());
    }
    state.counters["bytes"] = static_cast<double>(nBytes);
}

// The heap one dense page holds, per word.
void TreeMemory(benchmark::State& state)
{
    for (auto _ : state) {
        // Both snapshots enclose only the building of the page, so the difference in bytes in use
        // is the tree with its blocks and barcodes, spread over the words.
        struct mallinfo2 const before = mallinfo2();
        std::unique_ptr<TIFF::COCRResult> pPage = DensePage();
        struct mallinfo2 const after = mallinfo2();
        state.counters["bytes_per_word"] = static_cast<double>(after.uordblks - before.uordblks) / c_nWords;
        benchmark::DoNotOptimize(pPage.get());
    }
}

} // namespace

BENCHMARK(OursCsv)->Unit(benchmark::kMillisecond);
BENCHMARK(PrintfCsv)->Unit(benchmark::kMillisecond);
// The heap figure does not depend on timing, so three passes are set instead of letting the
// library choose the count.
BENCHMARK(TreeMemory)->Unit(benchmark::kMillisecond)->Iterations(3);
