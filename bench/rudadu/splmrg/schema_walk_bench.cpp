// The typed walk of every object of a 10,000-page document against the same walk untyped.
// The file is made in memory: a page tree of fan-out 10 (four levels), each page with its
// content stream, shared resources and a media box, a link annotation on every tenth page,
// an outline of 1,000 items, a destinations name tree of 1,000 names in 100 leaves, a
// thread of 100 beads, page labels and optional content (about 23,000 objects).
//
// Both walks visit every entry of every dictionary and stream and every element of every
// array reached from the catalog, each indirect object once; the typed walk also asks the
// parent's node for the child's node (a dynamic downcast and the lookup). Two settings:
//   held  every object stays loaded (a first pass keeps a reference to each), so the walks
//         time the traversal and the lookups only;
//   cold  nothing is kept, so every walk reads and parses the objects again.
// BM_TypedOverUntyped times both walks in each iteration of one run and reports the ratio
// typed / untyped (the goal is at most 1.1). The counter allocs_per_lookup counts the heap
// allocations made inside the lookups (a malloc hook around each lookup, in a pass of its
// own over the held objects): the goal is 0.
#include <rudadu/schema/pdfcontext.h>
#include <rudadu/syntax/pdffile.h>
#include <rudadu/syntax/pdfindirectobject.h>
#include <rudadu/syntax/pdfobject.h>

#include <duzuru/core/ruvstream.h>

#include <benchmark/benchmark.h>

#include "pdfbench_util.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "pdfbench_allocations.h"

using pdfbench::g_nAllocations;

namespace {

constexpr int c_nPages = 10000;

// --- The file --------------------------------------------------------------------------

class CWriter {
public:
    int Reserve() { return ++m_nLast; }
    void Set(int n, std::string body)
    {
        if (static_cast<int>(m_bodies.size()) <= n)
            m_bodies.resize(n + 1);
        m_bodies[n] = std::move(body);
    }
    int Add(std::string body)
    {
        int const n = Reserve();
        Set(n, std::move(body));
        return n;
    }
    std::string Bytes(int nRoot) const
    {
        std::string out = "%PDF-1.7\n";
        std::vector<size_t> offsets(m_nLast + 1, 0);
        for (int n = 1; n <= m_nLast; ++n) {
            offsets[n] = out.size();
            out += std::to_string(n) + " 0 obj\n" + m_bodies[n] + "\nendobj\n";
        }
        size_t const xref = out.size();
        out += "xref\n0 " + std::to_string(m_nLast + 1) + "\n0000000000 65535 f \n";
        char line[32];
        for (int n = 1; n <= m_nLast; ++n) {
            std::snprintf(line, sizeof line, "%010zu 00000 n \n", offsets[n]);
            out += line;
        }
        out += "trailer\n<< /Size " + std::to_string(m_nLast + 1) + " /Root " + std::to_string(nRoot) +
               " 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
        return out;
    }

private:
    int m_nLast = 0;
    std::vector<std::string> m_bodies{1};
};

std::string Ref(int n)
{
    return std::to_string(n) + " 0 R";
}

std::string Stream(std::string const& dict, std::string const& data)
{
    return "<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

std::string const& FileBytes()
{
    static std::string const s_bytes = [] {
        CWriter w;
        int const nCatalog = w.Reserve();
        int const nFont = w.Add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
        int const nResources = w.Add("<< /Font << /F1 " + Ref(nFont) + " >> /ProcSet [/PDF /Text] >>");
        int const nOCG = w.Add("<< /Type /OCG /Name (layer) >>");
        // Pages, their parents filled in once the tree is known.
        std::vector<int> pages(c_nPages), contents(c_nPages);
        for (int i = 0; i < c_nPages; ++i) {
            contents[i] = w.Add(Stream("", "BT /F1 12 Tf 72 720 Td (page " + std::to_string(i + 1) + ") Tj ET"));
            pages[i] = w.Reserve();
        }
        // The tree, bottom-up: groups of ten nodes under a new node until one is left.
        std::map<int, int> nodeOf;                           // kid -> parent node
        std::vector<std::pair<int, std::vector<int>>> nodes; // node -> kids, lower levels first
        std::map<int, int> leaves;
        for (int p : pages)
            leaves[p] = 1;
        std::vector<int> level = pages;
        while (level.size() > 1) {
            std::vector<int> next;
            for (size_t g = 0; g < level.size(); g += 10) {
                int const node = w.Reserve();
                std::vector<int> kids(level.begin() + g, level.begin() + std::min(level.size(), g + 10));
                for (int kid : kids) {
                    nodeOf[kid] = node;
                    leaves[node] += leaves[kid];
                }
                nodes.emplace_back(node, kids);
                next.push_back(node);
            }
            level = next;
        }
        int const nRoot = level[0];
        for (auto const& [node, kids] : nodes) {
            std::string body = "<< /Type /Pages /Kids [";
            for (int kid : kids)
                body += Ref(kid) + " ";
            body += "]";
            if (node != nRoot)
                body += " /Parent " + Ref(nodeOf[node]);
            w.Set(node, body + " /Count " + std::to_string(leaves[node]) + " >>");
        }
        // A thread of beads on the first 100 pages.
        int const nThread = w.Reserve();
        std::vector<int> beads(100);
        for (auto& b : beads)
            b = w.Reserve();
        for (int i = 0; i < 100; ++i)
            w.Set(beads[i], "<< /T " + Ref(nThread) + " /N " + Ref(beads[(i + 1) % 100]) + " /V " +
                                Ref(beads[(i + 99) % 100]) + " /P " + Ref(pages[i]) + " /R [0 0 100 100] >>");
        w.Set(nThread, "<< /Type /Thread /F " + Ref(beads[0]) + " >>");
        for (int i = 0; i < c_nPages; ++i) {
            std::string body = "<< /Type /Page /Parent " + Ref(nodeOf[pages[i]]) + " /Contents " + Ref(contents[i]) +
                               " /Resources " + Ref(nResources) + " /MediaBox [0 0 612 792]";
            if (i % 10 == 0) {
                int const nLink = w.Add("<< /Type /Annot /Subtype /Link /Rect [72 72 144 144] /P " + Ref(pages[i]) +
                                        " /Dest [" + Ref(pages[(i + 1) % c_nPages]) + " /XYZ 0 792 0] >>");
                body += " /Annots [" + Ref(nLink) + "]";
            }
            if (i < 100)
                body += " /B [" + Ref(beads[i]) + "]";
            w.Set(pages[i], body + " >>");
        }
        // An outline of 1,000 items in one chain.
        int const nOutline = w.Reserve();
        std::vector<int> items(1000);
        for (auto& item : items)
            item = w.Reserve();
        for (int i = 0; i < 1000; ++i) {
            std::string body = "<< /Title (Section " + std::to_string(i + 1) + ") /Parent " + Ref(nOutline) +
                               " /Dest [" + Ref(pages[i * 10]) + " /Fit]";
            if (i > 0)
                body += " /Prev " + Ref(items[i - 1]);
            if (i < 999)
                body += " /Next " + Ref(items[i + 1]);
            w.Set(items[i], body + " >>");
        }
        w.Set(nOutline, "<< /Type /Outlines /First " + Ref(items[0]) + " /Last " + Ref(items[999]) + " /Count 1000 >>");
        // The destinations tree: 100 leaves of 10 names.
        std::string kids;
        for (int leaf = 0; leaf < 100; ++leaf) {
            std::string names;
            char first[16], last[16];
            std::snprintf(first, sizeof first, "d%04d", leaf * 10);
            std::snprintf(last, sizeof last, "d%04d", leaf * 10 + 9);
            for (int k = 0; k < 10; ++k) {
                char name[16];
                std::snprintf(name, sizeof name, "d%04d", leaf * 10 + k);
                names += std::string("(") + name + ") [" + Ref(pages[(leaf * 10 + k) * 10]) + " /XYZ 0 0 0] ";
            }
            kids += Ref(w.Add(std::string("<< /Limits [(") + first + ") (" + last + ")] /Names [" + names + "] >>")) + " ";
        }
        int const nDests = w.Add("<< /Kids [" + kids + "] >>");
        w.Set(nCatalog, "<< /Type /Catalog /Pages " + Ref(nRoot) + " /Outlines " + Ref(nOutline) +
                            " /Names << /Dests " + Ref(nDests) + " >> /Threads [" + Ref(nThread) +
                            "] /PageLabels << /Nums [0 << /S /r >> 10 << /S /D >>] >> /OCProperties << /OCGs [" +
                            Ref(nOCG) + "] /D << /ON [" + Ref(nOCG) + "] /Order [" + Ref(nOCG) + "] >> >> >>");
        return w.Bytes(nCatalog);
    }();
    return s_bytes;
}

// --- The walks -------------------------------------------------------------------------

struct CFrame {
    PDF::CObjectPtr m_p;
    CTX::IContext const* m_pNode;
};

struct CWalker {
    std::vector<char> m_visited;
    std::vector<CFrame> m_stack;
    long m_nSteps = 0;
    long m_nTyped = 0;
    long long m_nLookupAllocations = 0;
};

// The node of one child: the parent's node was downcast once for all its children (to
// CDict for a dictionary or stream, CArray for an array; null when it is neither).
template <bool bTyped, bool bCount>
CTX::IContext const* Lookup(CWalker& walker, CTX::CDict const* pDict, CTX::CArray const* pArray, char const* szKey,
                            int nIndex, PDF::CObject* pValue)
{
    if constexpr (!bTyped) {
        return nullptr;
    } else {
        long long const nBefore = bCount ? g_nAllocations.load(std::memory_order_relaxed) : 0;
        CTX::IContext const* pNode = nullptr;
        if (pDict)
            pNode = pDict->Get(szKey, pValue);
        else if (pArray)
            pNode = pArray->Get(nIndex, pValue);
        if constexpr (bCount)
            walker.m_nLookupAllocations += g_nAllocations.load(std::memory_order_relaxed) - nBefore;
        return pNode;
    }
}

template <bool bTyped, bool bCount = false>
void Walk(CWalker& walker, PDF::CObjectPtr const& pRoot)
{
    std::fill(walker.m_visited.begin(), walker.m_visited.end(), 0);
    walker.m_nSteps = walker.m_nTyped = 0;
    walker.m_stack.clear();
    walker.m_stack.push_back(CFrame{pRoot, bTyped ? CTX::Instance<CTX::CCatalog>() : nullptr});
    // Children go on the stack in reverse, so that the first is walked first: the page tree
    // (the catalog's Pages) is then typed from Kids before links reach its pages.
    auto push = [&walker](PDF::CObjectPtr&& pValue, CTX::IContext const* pNode) {
        int const nType = pValue->GetType();
        if (nType == PDF::CObject::eIndirect || nType == PDF::CObject::eArray || nType == PDF::CObject::eDictionary ||
            nType == PDF::CObject::eStream)
            walker.m_stack.push_back(CFrame{std::move(pValue), pNode});
    };
    while (!walker.m_stack.empty()) {
        CFrame frame = std::move(walker.m_stack.back());
        walker.m_stack.pop_back();
        PDF::CObject* p = frame.m_p.get();
        int const nObj = p->GetObjNumber();
        if (nObj > 0) {
            if (nObj >= static_cast<int>(walker.m_visited.size()))
                walker.m_visited.resize(nObj + 1, 0);
            if (walker.m_visited[nObj])
                continue;
            walker.m_visited[nObj] = 1;
        }
        size_t const nFirst = walker.m_stack.size();
        if (p->IsDictionary()) {
            auto const* pDict = bTyped ? CTX::AsDict(frame.m_pNode) : nullptr;
            for (int i = p->GetBegin(); i != p->GetEnd(); i = p->GetNext(i)) {
                char const* szKey = p->GetKey(i);
                PDF::CObjectPtr pValue = p->GetValue(i);
                CTX::IContext const* pNode =
                    Lookup<bTyped, bCount>(walker, pDict, nullptr, szKey, 0, pValue.get());
                ++walker.m_nSteps;
                walker.m_nTyped += pNode != nullptr;
                push(std::move(pValue), pNode);
            }
        } else if (p->IsArray()) {
            auto const* pArray = bTyped ? CTX::AsArray(frame.m_pNode) : nullptr;
            int const n = p->GetSize();
            for (int i = 0; i < n; ++i) {
                PDF::CObjectPtr pValue = p->GetAt(i);
                CTX::IContext const* pNode =
                    Lookup<bTyped, bCount>(walker, nullptr, pArray, nullptr, i, pValue.get());
                ++walker.m_nSteps;
                walker.m_nTyped += pNode != nullptr;
                push(std::move(pValue), pNode);
            }
        }
        std::reverse(walker.m_stack.begin() + static_cast<std::ptrdiff_t>(nFirst), walker.m_stack.end());
    }
}

// The document, opened once; in the held setting every object keeps a reference.
struct CDocument {
    pdfbench::CQuietHandler m_handler;
    PDF::CByteStreamPtr m_pInput;
    std::unique_ptr<PDF::CFile> m_pFile;
    std::vector<PDF::CObjectPtr> m_held;
    long long m_nLookupAllocations = 0;
    long m_nLookups = 0;

    CDocument()
    {
        std::string const& bytes = FileBytes();
        // SCHEMA_WALK_BENCH_FILE names a file to write the document to, for the peers.
        if (char const* szPath = std::getenv("SCHEMA_WALK_BENCH_FILE")) {
            if (FILE* pOut = std::fopen(szPath, "wb")) {
                std::fwrite(bytes.data(), 1, bytes.size(), pOut);
                std::fclose(pOut);
            }
        }
        m_pInput = PDF::CByteStreamPtr(new RUV::CMemoryStream(bytes.data(), static_cast<unsigned long>(bytes.size())));
        m_pFile = std::make_unique<PDF::CFile>(&m_handler);
        if (!m_pFile->Open(m_pInput.get(), false)) {
            std::fprintf(stderr, "the generated file does not open\n");
            std::abort();
        }
    }

    void Hold()
    {
        if (!m_held.empty())
            return;
        int const nSize = m_pFile->GetTrailer()->GetEntry("Size")->GetIntegerValue();
        for (int n = 1; n < nSize; ++n) {
            PDF::CObjectPtr p = m_pFile->GetObject(n, 0);
            if (RUV::IsObjectAddress(p.get()) && p->Load())
                m_held.push_back(std::move(p));
        }
        // The lookups' allocations, counted around each lookup of a typed walk.
        CWalker walker;
        Walk<true, true>(walker, Root());
        m_nLookupAllocations = walker.m_nLookupAllocations;
        m_nLookups = walker.m_nSteps;
    }

    PDF::CObjectPtr const& Root() const { return m_pFile->GetRootObject(); }
};

CDocument& Held()
{
    static CDocument s_document;
    s_document.Hold();
    return s_document;
}

void Report(benchmark::State& state, CWalker const& walker)
{
    state.counters["steps"] = static_cast<double>(walker.m_nSteps);
    state.counters["typed_steps"] = static_cast<double>(walker.m_nTyped);
    state.counters["objects"] =
        static_cast<double>(std::count(walker.m_visited.begin(), walker.m_visited.end(), static_cast<char>(1)));
}

// The held document, or (cold) null: then each walk opens the file anew, untimed, and
// reads every object during the walk.
template <bool bTyped>
void BM_Walk(benchmark::State& state, bool bCold)
{
    CWalker walker;
    if (bCold) {
        for (auto _ : state) {
            state.PauseTiming();
            auto pDoc = std::make_unique<CDocument>();
            state.ResumeTiming();
            Walk<bTyped>(walker, pDoc->Root());
            benchmark::DoNotOptimize(walker.m_nTyped);
            state.PauseTiming();
            pDoc.reset();
            state.ResumeTiming();
        }
        Report(state, walker);
        return;
    }
    CDocument& doc = Held();
    for (auto _ : state) {
        Walk<bTyped>(walker, doc.Root());
        benchmark::DoNotOptimize(walker.m_nTyped);
    }
    Report(state, walker);
    if (bTyped) {
        state.counters["lookups"] = static_cast<double>(doc.m_nLookups);
        state.counters["allocs_per_lookup"] =
            doc.m_nLookups ? static_cast<double>(doc.m_nLookupAllocations) / static_cast<double>(doc.m_nLookups) : 0;
    }
}

void BM_WalkUntyped(benchmark::State& state, bool bCold)
{
    BM_Walk<false>(state, bCold);
}

void BM_WalkTyped(benchmark::State& state, bool bCold)
{
    BM_Walk<true>(state, bCold);
}

// Both walks in each iteration, timed apart: the ratio of the same run.
void BM_TypedOverUntyped(benchmark::State& state, bool bCold)
{
    CWalker walker;
    double typed = 0, untyped = 0;
    for (auto _ : state) {
        std::unique_ptr<CDocument> pFirst, pSecond;
        if (bCold) {
            pFirst = std::make_unique<CDocument>();
            pSecond = std::make_unique<CDocument>();
        }
        PDF::CObjectPtr const& pUntypedRoot = bCold ? pFirst->Root() : Held().Root();
        PDF::CObjectPtr const& pTypedRoot = bCold ? pSecond->Root() : Held().Root();
        auto const t0 = std::chrono::steady_clock::now();
        Walk<false>(walker, pUntypedRoot);
        auto const t1 = std::chrono::steady_clock::now();
        Walk<true>(walker, pTypedRoot);
        auto const t2 = std::chrono::steady_clock::now();
        untyped += std::chrono::duration<double>(t1 - t0).count();
        typed += std::chrono::duration<double>(t2 - t1).count();
    }
    state.counters["untyped_ms"] = benchmark::Counter(untyped * 1e3, benchmark::Counter::kAvgIterations);
    state.counters["typed_ms"] = benchmark::Counter(typed * 1e3, benchmark::Counter::kAvgIterations);
    state.counters["typed_over_untyped"] = untyped > 0 ? typed / untyped : 0;
    state.counters["steps"] = static_cast<double>(walker.m_nSteps);
}

BENCHMARK_CAPTURE(BM_WalkUntyped, held, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_WalkTyped, held, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TypedOverUntyped, held, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_WalkUntyped, cold, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_WalkTyped, cold, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TypedOverUntyped, cold, true)->Unit(benchmark::kMillisecond);

} // namespace
