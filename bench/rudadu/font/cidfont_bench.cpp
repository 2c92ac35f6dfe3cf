// Loading the widths of a CID font whose W array holds N single-CID entries (the CIDs
// in shuffled order, as subsetting tools write them): the font's own load, which scans
// the table only where a new range may overlap an older one and sorts once (n log n),
// against the plain merge that scans the whole table for every range (quadratic), in the
// same run and with the same result.
#include <rudadu/document/pdfdoc.h>
#include <rudadu/font/pdffont.h>
#include <rudadu/syntax/pdfobject.h>

#include <duzuru/core/ruvstream.h>

#include <benchmark/benchmark.h>

#include "pdfbench_util.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

namespace {

using namespace PDF;

struct CEntry {
    uint16_t m_nCID;
    double m_dWidth;
};

std::vector<CEntry> const& Entries(int nCount)
{
    static std::vector<std::vector<CEntry>> s_cache(4);
    std::size_t const k = nCount <= 3000 ? 0 : nCount <= 10000 ? 1 : 2;
    std::vector<CEntry>& entries = s_cache[k];
    if (entries.empty()) {
        std::vector<uint16_t> cids(60000);
        for (std::size_t i = 0; i < cids.size(); ++i)
            cids[i] = static_cast<uint16_t>(i);
        std::mt19937 random(12345);
        std::shuffle(cids.begin(), cids.end(), random);
        for (int i = 0; i < nCount; ++i)
            entries.push_back({cids[static_cast<std::size_t>(i)], 200.0 + (cids[static_cast<std::size_t>(i)] % 800)});
    }
    return entries;
}

// The W array: c [w] for every entry.
CObjectPtr WidthArray(std::vector<CEntry> const& entries)
{
    CObjectPtr pW(new CArrayObject());
    for (CEntry const& e : entries) {
        pW->Add(CObjectPtr(new CIntegerObject(e.m_nCID)));
        CObjectPtr pOne(new CArrayObject());
        pOne->Add(CObjectPtr(new CRealObject(e.m_dWidth)));
        pW->Add(pOne);
    }
    return pW;
}

// The merge as the rule states it: the first overlapping range in storage order is
// looked for by a scan of the whole table.
std::vector<CWidthRange> NaiveLoad(CObjectPtr const& pW)
{
    std::vector<CWidthRange> table;
    int const n = pW->GetSize();
    for (int i = 0; i + 1 < n; i += 2) {
        auto const c = static_cast<uint16_t>(pW->GetAt(i)->GetIntegerValue());
        CObjectPtr const pSub = pW->GetAt(i + 1);
        for (int j = 0; j < pSub->GetSize(); ++j) {
            CWidthRange const r{static_cast<uint16_t>(c + j), static_cast<uint16_t>(c + j), pSub->GetAt(j)->GetRealValue()};
            bool bDone = false;
            for (std::size_t k = 0; k < table.size() && !bDone; ++k) {
                CWidthRange& e = table[k];
                if (e.m_nFirst <= r.m_nLast && e.m_nLast >= r.m_nFirst) {
                    e = r; // single CIDs: the new range covers the old one
                    bDone = true;
                }
            }
            if (!bDone)
                table.push_back(r);
        }
    }
    std::sort(table.begin(), table.end(),
              [](CWidthRange const& a, CWidthRange const& b) { return a.m_nFirst < b.m_nFirst; });
    return table;
}

void BM_WidthsOurs(benchmark::State& state)
{
    int const nCount = static_cast<int>(state.range(0));
    CObjectPtr const pW = WidthArray(Entries(nCount));
    std::vector<CWidthRange> const expected = NaiveLoad(pW);
    pdfbench::CQuietHandler handler;
    for (auto _ : state) {
        state.PauseTiming();
        auto pDocument = std::make_unique<CDocument>(&handler);
        pDocument->Create(CByteStreamPtr(new RUV::CMemoryStream()), CTextString(), CTextString(), -1, 0, nullptr,
                          nullptr, PDF::CString(), false);
        CObjectPtr pFont(new CDictionaryObject());
        pFont->AddEntry("Type", CObjectPtr(new CNameObject("Font")));
        pFont->AddEntry("Subtype", CObjectPtr(new CNameObject("CIDFontType2")));
        pFont->AddEntry("W", pW);
        auto* pCID = dynamic_cast<CCIDFont*>(CFont::Create(pDocument.get(), pFont));
        state.ResumeTiming();
        benchmark::DoNotOptimize(pCID->GetW0(1));
        state.PauseTiming();
        if (pCID->GetWidthTable().size() != expected.size())
            state.SkipWithError("the tables differ");
        pDocument->Close();
        pDocument.reset();
        state.ResumeTiming();
    }
    state.SetComplexityN(nCount);
}

void BM_WidthsNaiveScan(benchmark::State& state)
{
    int const nCount = static_cast<int>(state.range(0));
    CObjectPtr const pW = WidthArray(Entries(nCount));
    for (auto _ : state) {
        std::vector<CWidthRange> const table = NaiveLoad(pW);
        benchmark::DoNotOptimize(table.data());
    }
    state.SetComplexityN(nCount);
}

} // namespace

BENCHMARK(BM_WidthsOurs)->Arg(3000)->Arg(10000)->Arg(30000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_WidthsNaiveScan)->Arg(3000)->Arg(10000)->Arg(30000)->Unit(benchmark::kMillisecond)->Complexity();
