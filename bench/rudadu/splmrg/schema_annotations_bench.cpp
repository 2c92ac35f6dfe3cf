// The typed walk of a document's annotations, form fields and structure tree against the
// same walk without the schema, in one run: a generated file of 5,000 pages with 100,000
// annotations, 20,000 fields and a structure tree of 200,001 elements
// (schema_annotations_bench_fixtures.py, made on first use in SCHEMA_ANNOTATIONS_BENCH_DIR
// or a new folder below /tmp; SCHEMA_ANNOTATIONS_BENCH_PAGES sets another page count).
//
// Both walks go depth-first from the catalog over every entry and element, enter each
// indirect object once, and differ only in the lookups: the typed walk keeps a node per
// container and asks it for the node of every child.
//   - FileWalk: each walk opens the file and parses what it reaches.
//   - LoadedWalk: the objects stay loaded (one walk beforehand holds every indirect
//     object), so the lookups weigh against the traversal alone.
//   - Lookup allocations: a malloc hook counts the heap allocations made inside the
//     lookups of a typed walk over the loaded objects (the counter allocs_per_lookup).
// The counters give the lookups, the typed answers and the objects of each walk.
#include "schema/pdfcontext_walk_testutil.h"

#include <benchmark/benchmark.h>

#include "pdfbench_util.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <string>
#include <vector>

#include "pdfbench_allocations.h"

using pdfbench::g_nAllocations;

namespace {

using namespace pdfbench;

int Pages()
{
    char const* sz = std::getenv("SCHEMA_ANNOTATIONS_BENCH_PAGES");
    int const n = sz ? std::atoi(sz) : 0;
    return n > 0 ? n : 5000;
}

std::string const& File()
{
    static std::string const s_path = [] {
        std::string const dir = BenchFolder("SCHEMA_ANNOTATIONS_BENCH_DIR", "schema-annotations-bench");
        std::string const path = dir + "/annots-" + std::to_string(Pages()) + ".pdf";
        if (!Exists(path))
            Run("/usr/bin/python3 '" + SourceRoot() + "/bench/rudadu/splmrg/schema_annotations_bench_fixtures.py' '" + path + "' " +
                std::to_string(Pages()));
        return path;
    }();
    return s_path;
}

struct CCounts {
    long m_nLookups = 0;
    long m_nTyped = 0;
    long m_nObjects = 0;
    long long m_nLookupAllocations = 0;
};

bool IsContainer(PDF::CObject* p)
{
    int const nType = p->GetType();
    return nType == PDF::CObject::eIndirect || nType == PDF::CObject::eArray || nType == PDF::CObject::eDictionary ||
           nType == PDF::CObject::eStream;
}

// Depth-first from the catalog, each indirect object once; bTyped asks the schema for
// every child, bCountAllocations brackets each lookup by the allocation counter. pKeep,
// when given, receives every indirect object (keeping its value loaded).
template <bool bTyped, bool bCountAllocations = false>
CCounts Walk(PDF::CObjectPtr const& pCatalog, std::vector<PDF::CObjectPtr>* pKeep = nullptr)
{
    struct CFrame {
        PDF::CObjectPtr m_p;
        CTX::IContext const* m_pNode;
    };
    CCounts counts;
    std::vector<bool> visited;
    std::vector<CFrame> stack;
    stack.push_back(CFrame{pCatalog, bTyped ? CTX::Instance<CTX::CCatalog>() : nullptr});
    auto lookup = [&counts](auto const* pParent, auto key, PDF::CObject* pValue) -> CTX::IContext const* {
        ++counts.m_nLookups;
        long long const nBefore = bCountAllocations ? g_nAllocations.load(std::memory_order_relaxed) : 0;
        CTX::IContext const* const pNode = pParent->Get(key, pValue);
        if (bCountAllocations)
            counts.m_nLookupAllocations += g_nAllocations.load(std::memory_order_relaxed) - nBefore;
        if (pNode)
            ++counts.m_nTyped;
        return pNode;
    };
    while (!stack.empty()) {
        CFrame frame = std::move(stack.back());
        stack.pop_back();
        PDF::CObject* p = frame.m_p.get();
        int const nObj = p->GetObjNumber();
        if (nObj > 0) {
            if (static_cast<size_t>(nObj) >= visited.size())
                visited.resize(static_cast<size_t>(nObj) + 1024);
            if (visited[static_cast<size_t>(nObj)])
                continue;
            visited[static_cast<size_t>(nObj)] = true;
            ++counts.m_nObjects;
            if (pKeep)
                pKeep->push_back(frame.m_p);
        }
        size_t const nFirst = stack.size();
        if (p->IsDictionary() || p->IsStream()) {
            auto const* pDict = bTyped ? CTX::AsDict(frame.m_pNode) : nullptr;
            for (int i = p->GetBegin(); i != p->GetEnd(); i = p->GetNext(i)) {
                char const* szKey = p->GetKey(i);
                PDF::CObjectPtr pValue = p->GetValue(i);
                if (!szKey || !RUV::IsObjectAddress(pValue.get()))
                    continue;
                CTX::IContext const* pNode = pDict ? lookup(pDict, szKey, pValue.get()) : nullptr;
                if (IsContainer(pValue.get()))
                    stack.push_back(CFrame{std::move(pValue), pNode});
            }
        } else if (p->IsArray()) {
            auto const* pArray = bTyped ? CTX::AsArray(frame.m_pNode) : nullptr;
            int const n = p->GetSize();
            for (int i = 0; i < n; ++i) {
                PDF::CObjectPtr pValue = p->GetAt(i);
                if (!RUV::IsObjectAddress(pValue.get()))
                    continue;
                CTX::IContext const* pNode = pArray ? lookup(pArray, i, pValue.get()) : nullptr;
                if (IsContainer(pValue.get()))
                    stack.push_back(CFrame{std::move(pValue), pNode});
            }
        }
        // The first child is walked next.
        std::reverse(stack.begin() + static_cast<std::ptrdiff_t>(nFirst), stack.end());
    }
    return counts;
}

void Report(benchmark::State& state, CCounts const& counts)
{
    state.counters["lookups"] = static_cast<double>(counts.m_nLookups);
    state.counters["typed"] = static_cast<double>(counts.m_nTyped);
    state.counters["objects"] = static_cast<double>(counts.m_nObjects);
}

template <bool bTyped>
void FileWalk(benchmark::State& state)
{
    CCounts counts;
    for (auto _ : state) {
        CQuietHandler handler;
        schemawalk::CWalkFile file(&handler);
        if (!file.Open(File())) {
            state.SkipWithError("the file does not open");
            return;
        }
        counts = Walk<bTyped>(file.Catalog());
        benchmark::DoNotOptimize(counts);
    }
    Report(state, counts);
}

// One open file whose objects stay loaded for every walk of the program.
struct CLoaded {
    CQuietHandler m_handler;
    schemawalk::CWalkFile m_file{&m_handler};
    std::vector<PDF::CObjectPtr> m_keep;
    bool m_bOpen = false;

    CLoaded()
    {
        m_bOpen = m_file.Open(File());
        if (m_bOpen)
            Walk<false>(m_file.Catalog(), &m_keep);
    }
};

CLoaded& Loaded()
{
    static CLoaded s_loaded;
    return s_loaded;
}

template <bool bTyped>
void LoadedWalk(benchmark::State& state)
{
    CLoaded& loaded = Loaded();
    if (!loaded.m_bOpen) {
        state.SkipWithError("the file does not open");
        return;
    }
    CCounts counts;
    for (auto _ : state) {
        counts = Walk<bTyped>(loaded.m_file.Catalog());
        benchmark::DoNotOptimize(counts);
    }
    Report(state, counts);
}

void LookupAllocations(benchmark::State& state)
{
    CLoaded& loaded = Loaded();
    if (!loaded.m_bOpen) {
        state.SkipWithError("the file does not open");
        return;
    }
    CCounts counts;
    for (auto _ : state) {
        counts = Walk<true, true>(loaded.m_file.Catalog());
        benchmark::DoNotOptimize(counts);
    }
    Report(state, counts);
    state.counters["lookup_allocs"] = static_cast<double>(counts.m_nLookupAllocations);
    state.counters["allocs_per_lookup"] =
        counts.m_nLookups ? static_cast<double>(counts.m_nLookupAllocations) / static_cast<double>(counts.m_nLookups) : 0.0;
}

BENCHMARK(FileWalk<false>)->Name("FileWalk/untyped")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(FileWalk<true>)->Name("FileWalk/typed")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(LoadedWalk<false>)->Name("LoadedWalk/untyped")->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(LoadedWalk<true>)->Name("LoadedWalk/typed")->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(LookupAllocations)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
