// The document driver: 1,000,000 operators sharing 10,000 resources copied between two
// in-memory documents, beside cloning the same operators with COperator::Clone (no
// public tool copies between two such models; the clone is the floor the copy is held
// to: within 2x, every memo hit one lookup by the source's address, nothing re-created).
#include <libdoc/docdriver.h>

#include "memdoc.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <sys/resource.h>
#include <vector>

namespace {

using namespace DOC;
using namespace MemDoc;

constexpr int c_nOperators = 1000000;
constexpr int c_nResources = 10000;

long MaxRssKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// One page of operators that paint images, groups, shadings and text with 10,000
// resources of those kinds, each with an id, in turn.
RUV::CObjectPtr<CMemDocument> const& Source()
{
    static RUV::CObjectPtr<CMemDocument> s_pDocument = [] {
        RUV::CObjectPtr<CMemDocument> pDocument(new CMemDocument);
        CMemContainer& c = *pDocument->m_pContainer;
        RUV::CObjectPtr<IColorSpace> pGray = c.CreateDeviceColorSpace(IDeviceColorSpace::eDeviceGray).get();
        double lo[] = {0}, hi[] = {1};
        RUV::CSlice<double> l(lo, 1), h(hi, 1);
        std::vector<RUV::CObjectPtr<IImage>> images;
        std::vector<RUV::CObjectPtr<ITransparencyGroup>> groups;
        std::vector<RUV::CObjectPtr<IShading>> shadings;
        std::vector<RUV::CObjectPtr<IFont>> fonts;
        CGlyphMetrics<double> widths(500.0);
        unsigned short name[] = {'F', 0};
        for (int i = 0; i < c_nResources / 4; ++i) {
            images.push_back(c.CreateImage(1, 1, 8, pGray, nullptr, nullptr, nullptr, nullptr, nullptr, true));
            groups.push_back(c.CreateTransparencyGroup(RUV::CRect(0, 0, 1, 1), RUV::CTransformMatrix(), nullptr,
                                                       ITransparencyGroup::eNone));
            shadings.push_back(c.CreateGradientShading(IGradientShading::eAxial, pGray,
                                                       c.CreateExponentialFunction(l, h, l, h, l, h, 1),
                                                       RUV::CPoint(0, 0), RUV::CPoint(1, 1), 0, 0, 0, 1, false, false)
                                   .get());
            fonts.push_back(c.CreateSimpleFont(name, CFontMetrics(), nullptr, nullptr, IStreamFont::eFormatNone,
                                               nullptr, widths, false)
                                .get());
        }
        RUV::CObjectPtr<IPage> pPage = pDocument->AppendNewPage(RUV::CRect(0, 0, 612, 792));
        std::vector<COperator>& ops = GetContent(pPage)->m_Operators;
        ops.reserve(c_nOperators);
        unsigned char const text[] = {'a', 'b'};
        for (int i = 0; i < c_nOperators; ++i) {
            int const n = (i / 4) % (c_nResources / 4);
            switch (i % 4) {
            case 0:
                ops.emplace_back(COperator::Make(new CPaintImageParams(images[n])));
                break;
            case 1:
                ops.emplace_back(COperator::Make(new CPaintGroupParams(groups[n])));
                break;
            case 2:
                ops.emplace_back(COperator::Make(new CPaintShadingParams(shadings[n])));
                break;
            default: {
                auto* p = new CPaintTextParams(false);
                auto* f = new CTextFragmentParams(fonts[n], 12);
                f->m_Fill.m_pColorSpace = pGray;
                f->m_Text.AddString(text, 2);
                p->AddFragment(f);
                ops.emplace_back(COperator::Make(p));
                break;
            }
            }
        }
        return pDocument;
    }();
    return s_pDocument;
}

void BM_CloneOperators(benchmark::State& state)
{
    std::vector<COperator> const& ops = Source()->m_Pages[0]->m_Content.m_Operators;
    for (auto _ : state) {
        std::vector<COperator> clones;
        clones.reserve(ops.size());
        for (COperator const& op : ops)
            clones.emplace_back(op.Clone());
        benchmark::DoNotOptimize(clones.data());
        // Freeing the clones is not part of the work measured (nor is freeing the copy).
        state.PauseTiming();
        clones = std::vector<COperator>();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(ops.size()));
}

void BM_DriverCopyDocument(benchmark::State& state)
{
    RUV::CObjectPtr<CMemDocument> const& pSource = Source();
    size_t nCreated = 0;
    int nLookups = 0;
    for (auto _ : state) {
        state.PauseTiming();
        RUV::CObjectPtr<CMemDocument> pTarget(new CMemDocument);
        int const nBefore = pSource->m_pContainer->GetIdRequests();
        state.ResumeTiming();
        {
            CDriver driver(nullptr);
            driver.CopyDocument(*pSource, *pTarget);
        }
        state.PauseTiming();
        nCreated = pTarget->m_pContainer->GetResources().size();
        nLookups = pSource->m_pContainer->GetIdRequests() - nBefore;
        pTarget = nullptr;
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(c_nOperators));
    // Resources made in the target (10,000 plus the shared space and functions) and the
    // id requests of the memo: two for each resource copied (looked up, then stored); a
    // source met again is found by its address.
    state.counters["created"] = static_cast<double>(nCreated);
    state.counters["id_requests"] = nLookups;
    state.counters["max_rss_MiB"] = MaxRssKiB() / 1024.0;
}

BENCHMARK(BM_CloneOperators)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_DriverCopyDocument)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
