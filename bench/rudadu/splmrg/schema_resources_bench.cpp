// The typed walk of page resources against the same walk untyped.
//
// A file of 2,000 pages is generated in memory: every page has its own resource dictionary
// with 10 images of its own (20,000 in all; every fourth with a soft mask, every tenth
// with a colour-key mask), 5 of 500 shared fonts (Type 1 with descriptor, widths and a
// differences encoding; every fifth a Type 0 font with a CID descendant and W array), a
// graphics state with a soft mask, an ICC-based colour space, a form with resources of
// its own and a procedure set. Every object is loaded and kept before timing, so both
// walks read the same objects in memory and differ only by the schema lookups.
//
// The walk: depth-first from each page's resources over dictionaries, stream dictionaries
// and arrays, each indirect object once per page, on a stack reserved in advance. The
// typed walk asks the parent's node for the node of every entry and element (the lookup
// through a dynamic downcast to CTX::CDict or CTX::CArray), as a schema-guided copier does.
//
// Counters: lookups per walk, heap allocations per lookup (a malloc and operator new hook
// in this program counts while each lookup runs), and in TypedOverUntyped the ratio of the
// two walks timed alternately in the same run. Goal: within 1.1x, zero allocations.
#include <rudadu/schema/pdfcontext.h>
#include <rudadu/syntax/pdffile.h>
#include <rudadu/syntax/pdfindirectobject.h>
#include <rudadu/syntax/pdfobject.h>

#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvstream.h>

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

// The allocation hook: every malloc, calloc, realloc and operator new while counting.
namespace {
std::atomic<bool> g_bCounting{false};
std::atomic<long long> g_nAllocations{0};

inline void Count()
{
    if (g_bCounting.load(std::memory_order_relaxed))
        g_nAllocations.fetch_add(1, std::memory_order_relaxed);
}
} // namespace

extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void __libc_free(void*);

void* malloc(size_t n)
{
    Count();
    return __libc_malloc(n);
}
void* calloc(size_t n, size_t size)
{
    Count();
    return __libc_calloc(n, size);
}
void* realloc(void* p, size_t n)
{
    Count();
    return __libc_realloc(p, n);
}
}

void* operator new(size_t n)
{
    void* p = malloc(n ? n : 1);
    if (!p)
        throw std::bad_alloc();
    return p;
}
void* operator new[](size_t n)
{
    return operator new(n);
}
void* operator new(size_t n, std::nothrow_t const&) noexcept
{
    return malloc(n ? n : 1);
}
void* operator new[](size_t n, std::nothrow_t const&) noexcept
{
    return malloc(n ? n : 1);
}
void operator delete(void* p) noexcept
{
    __libc_free(p);
}
void operator delete[](void* p) noexcept
{
    __libc_free(p);
}
void operator delete(void* p, size_t) noexcept
{
    __libc_free(p);
}
void operator delete[](void* p, size_t) noexcept
{
    __libc_free(p);
}

namespace {

constexpr int c_nPages = 2000;
constexpr int c_nImagesPerPage = 10;
constexpr int c_nFonts = 500;
constexpr int c_nFontsPerPage = 5;

// --- The generated file ------------------------------------------------------------------

class CWriter {
public:
    int Next() { return static_cast<int>(m_offsets.size()) + 1; }
    // Writes object n (which must be the next number).
    void Object(int n, std::string const& body)
    {
        if (n != Next())
            std::abort();
        m_offsets.push_back(m_out.size());
        m_out += std::to_string(n) + " 0 obj\n" + body + "\nendobj\n";
    }
    int Add(std::string const& body)
    {
        int const n = Next();
        Object(n, body);
        return n;
    }
    int AddStream(std::string const& dict, std::string const& data)
    {
        return Add("<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream");
    }
    std::string Finish(int nRoot)
    {
        size_t const xref = m_out.size();
        int const nSize = Next();
        m_out += "xref\n0 " + std::to_string(nSize) + "\n0000000000 65535 f \n";
        char line[32];
        for (size_t off : m_offsets) {
            std::snprintf(line, sizeof line, "%010zu 00000 n \n", off);
            m_out += line;
        }
        m_out += "trailer\n<< /Size " + std::to_string(nSize) + " /Root " + std::to_string(nRoot) +
                 " 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
        return std::move(m_out);
    }
    std::string m_out = "%PDF-1.7\n";
    std::vector<size_t> m_offsets;
};

std::string Ref(int n)
{
    return std::to_string(n) + " 0 R";
}

// Object 1 a metadata stream, 2 the shared ICC profile, then the fonts, the pages with
// their resources, the page tree and last the catalog (pages carry no Parent: the walk
// takes them from the tree).
std::string MakeFile()
{
    CWriter w;
    w.AddStream("/Type /Metadata /Subtype /XML", "<x/>");
    int const nIcc = w.AddStream("/N 3 /Alternate /DeviceRGB /Metadata 1 0 R", "icc.");
    std::string const icc = "[/ICCBased " + Ref(nIcc) + "]";

    std::string widths = "[";
    for (int i = 0; i < 224; ++i)
        widths += std::to_string(250 + (i * 37) % 500) + (i % 16 == 15 ? "\n" : " ");
    widths += "]";
    std::vector<int> fonts;
    fonts.reserve(c_nFonts);
    for (int f = 0; f < c_nFonts; ++f) {
        std::string const name = "/Font" + std::to_string(f);
        if (f % 5 == 4) {
            int const nFile = w.AddStream("/Length1 8", "truetype");
            int const nDesc = w.Add("<< /Type /FontDescriptor /FontName " + name +
                                    " /Flags 4 /FontBBox [0 -200 1000 900] /ItalicAngle 0 /Ascent 900 /Descent -200 "
                                    "/CapHeight 700 /StemV 80 /FontFile2 " +
                                    Ref(nFile) + " >>");
            int const nCid = w.Add("<< /Type /Font /Subtype /CIDFontType2 /BaseFont " + name +
                                   " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> "
                                   "/FontDescriptor " +
                                   Ref(nDesc) +
                                   " /DW 1000 /W [1 [500 600 700] 10 20 450 30 [400 410]] /CIDToGIDMap /Identity >>");
            int const nUnicode = w.AddStream("", "/CIDInit /ProcSet findresource begin end");
            fonts.push_back(w.Add("<< /Type /Font /Subtype /Type0 /BaseFont " + name +
                                  " /Encoding /Identity-H /DescendantFonts [" + Ref(nCid) + "] /ToUnicode " +
                                  Ref(nUnicode) + " >>"));
        } else {
            int const nFile = w.AddStream("/Length1 6 /Length2 6 /Length3 0", "type1.");
            int const nDesc = w.Add("<< /Type /FontDescriptor /FontName " + name +
                                    " /Flags 32 /FontBBox [-100 -250 1100 950] /ItalicAngle 0 /Ascent 950 /Descent "
                                    "-250 /CapHeight 700 /StemV 90 /CharSet (/a/b/c) /FontFile " +
                                    Ref(nFile) + " >>");
            fonts.push_back(w.Add("<< /Type /Font /Subtype /Type1 /BaseFont " + name +
                                  " /FirstChar 32 /LastChar 255 /Widths " + widths + " /FontDescriptor " +
                                  Ref(nDesc) +
                                  " /Encoding << /Type /Encoding /BaseEncoding /WinAnsiEncoding /Differences [32 "
                                  "/space /a /b 128 /Euro] >> >>"));
        }
    }

    std::vector<int> pages;
    pages.reserve(c_nPages);
    for (int p = 0; p < c_nPages; ++p) {
        std::string xobjects;
        for (int i = 0; i < c_nImagesPerPage; ++i) {
            int const nImage = p * c_nImagesPerPage + i;
            std::string extra;
            if (nImage % 4 == 0) {
                int const nSMask = w.AddStream(
                    "/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8",
                    "a");
                extra += " /SMask " + Ref(nSMask);
            }
            if (nImage % 10 == 1)
                extra += " /Mask [0 10 0 10 0 10]";
            if (nImage % 7 == 2)
                extra += " /Filter [/ASCIIHexDecode] /DecodeParms [null]";
            int const nObj = w.AddStream("/Type /XObject /Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8 "
                                         "/ColorSpace " +
                                             (nImage % 3 == 0 ? icc : std::string("/DeviceRGB")) + " /Name /Im" +
                                             std::to_string(i) + " /Interpolate false" + extra,
                                         "abc");
            xobjects += " /Im" + std::to_string(i) + " " + Ref(nObj);
        }
        int const nForm = w.AddStream("/Type /XObject /Subtype /Form /BBox [0 0 10 10] /Matrix [1 0 0 1 0 0] "
                                      "/Resources << /ProcSet [/PDF] /ExtGState << /GS0 << /CA 0.5 >> >> >>",
                                      "0 0 m 10 10 l S");
        xobjects += " /Fm0 " + Ref(nForm);
        std::string fontEntries;
        for (int k = 0; k < c_nFontsPerPage; ++k)
            fontEntries += " /F" + std::to_string(k) + " " +
                           Ref(fonts[static_cast<size_t>((p * c_nFontsPerPage + k * 97) % c_nFonts)]);
        int const nResources =
            w.Add("<< /ProcSet [/PDF /Text /ImageC] /XObject <<" + xobjects + " >> /Font <<" + fontEntries +
                  " >> /ExtGState << /GS0 << /Type /ExtGState /LW 1 /BM /Normal /SMask /None /TR /Identity >> >> "
                  "/ColorSpace << /CS0 " +
                  icc + " /CS1 /DeviceCMYK >> >>");
        pages.push_back(w.Add("<< /Type /Page /MediaBox [0 0 612 792] /Resources " + Ref(nResources) + " >>"));
    }
    std::string kids;
    for (int n : pages)
        kids += Ref(n) + " ";
    int const nTree = w.Add("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(c_nPages) + " >>");
    int const nCatalog = w.Add("<< /Type /Catalog /Pages " + Ref(nTree) + " >>");
    return w.Finish(nCatalog);
}

// --- The walks ---------------------------------------------------------------------------

struct CFrame {
    PDF::CObjectPtr m_p;
    CTX::IContext const* m_pNode;
    int m_nDepth;
};

// The opened file with every object loaded and kept.
class CBenchFile {
public:
    CBenchFile() : m_bytes(MakeFile()), m_file(nullptr)
    {
        m_pInput = PDF::CByteStreamPtr(
            new RUV::CMemoryStream(m_bytes.data(), static_cast<unsigned long>(m_bytes.size())));
        if (!m_file.Open(m_pInput.get(), false))
            return;
        PDF::CObjectPtr const pKids = m_file.GetRootObject()->GetEntry("Pages")->GetEntry("Kids");
        for (int i = 0; i < pKids->GetSize(); ++i)
            m_resources.push_back(pKids->GetAt(i)->GetEntry("Resources"));
        m_nObjects = m_file.GetXRefTable().GetCount();
        for (int n = 1; n < m_nObjects; ++n) {
            PDF::CObjectPtr p = m_file.GetObject(n, 0);
            p->Load();
            (void)p->IsStream();
            m_kept.push_back(p);
        }
        m_visited.assign(static_cast<size_t>(m_nObjects) + 1, 0);
        m_stack.reserve(4096);
        m_bOpen = true;
    }

    bool IsOpen() const { return m_bOpen; }

    // Walks the resources of every page; answers the number of entries and elements met.
    // With bTyped every one is looked up; with bCount the allocations of the lookups alone
    // are counted into g_nAllocations.
    template <bool bTyped, bool bCount>
    long long WalkAll(long long* pLookups)
    {
        long long nSteps = 0;
        long long nLookups = 0;
        for (auto const& pResources : m_resources) {
            ++m_nStamp;
            m_stack.clear();
            m_stack.push_back(CFrame{pResources, bTyped ? CTX::Instance<CTX::CResources>() : nullptr, 0});
            while (!m_stack.empty()) {
                CFrame frame = std::move(m_stack.back());
                m_stack.pop_back();
                PDF::CObject* p = frame.m_p.get();
                int const nObj = p->GetObjNumber();
                if (nObj > 0 && nObj < static_cast<int>(m_visited.size())) {
                    if (m_visited[static_cast<size_t>(nObj)] == m_nStamp)
                        continue;
                    m_visited[static_cast<size_t>(nObj)] = m_nStamp;
                }
                bool const bDict = p->IsDictionary() || p->IsStream();
                if (!bDict && !p->IsArray())
                    continue;
                auto const* pDictNode = bTyped ? CTX::AsDict(frame.m_pNode) : nullptr;
                auto const* pArrayNode = bTyped && !bDict ? CTX::AsArray(frame.m_pNode) : nullptr;
                auto visit = [&](char const* szKey, int nIndex, PDF::CObjectPtr&& pValue) {
                    ++nSteps;
                    CTX::IContext const* pNode = nullptr;
                    if constexpr (bTyped) {
                        if constexpr (bCount)
                            g_bCounting.store(true, std::memory_order_relaxed);
                        if (pDictNode) {
                            pNode = pDictNode->Get(szKey, pValue.get());
                            ++nLookups;
                        } else if (pArrayNode) {
                            pNode = pArrayNode->Get(nIndex, pValue.get());
                            ++nLookups;
                        }
                        if constexpr (bCount)
                            g_bCounting.store(false, std::memory_order_relaxed);
                    }
                    int const nType = pValue->GetType();
                    if ((nType == PDF::CObject::eIndirect || nType == PDF::CObject::eArray ||
                         nType == PDF::CObject::eDictionary || nType == PDF::CObject::eStream) &&
                        frame.m_nDepth < 64)
                        m_stack.push_back(CFrame{std::move(pValue), pNode, frame.m_nDepth + 1});
                };
                if (bDict) {
                    for (int i = p->GetBegin(); i != p->GetEnd(); i = p->GetNext(i))
                        if (char const* szKey = p->GetKey(i))
                            visit(szKey, -1, p->GetValue(i));
                } else {
                    int const n = p->GetSize();
                    for (int i = 0; i < n; ++i)
                        visit(nullptr, i, p->GetAt(i));
                }
            }
        }
        if (pLookups)
            *pLookups = nLookups;
        return nSteps;
    }

private:
    std::string m_bytes;
    PDF::CByteStreamPtr m_pInput;
    PDF::CFile m_file;
    std::vector<PDF::CObjectPtr> m_resources;
    std::vector<PDF::CObjectPtr> m_kept;
    std::vector<unsigned> m_visited;
    std::vector<CFrame> m_stack;
    unsigned m_nStamp = 0;
    int m_nObjects = 0;
    bool m_bOpen = false;
};

CBenchFile& File()
{
    static CBenchFile s_file;
    return s_file;
}

void Untyped(benchmark::State& state)
{
    CBenchFile& file = File();
    if (!file.IsOpen()) {
        state.SkipWithError("cannot open the generated file");
        return;
    }
    long long nSteps = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(nSteps = file.WalkAll<false, false>(nullptr));
    state.counters["steps"] = static_cast<double>(nSteps);
}

void Typed(benchmark::State& state)
{
    CBenchFile& file = File();
    if (!file.IsOpen()) {
        state.SkipWithError("cannot open the generated file");
        return;
    }
    long long nSteps = 0;
    long long nLookups = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(nSteps = file.WalkAll<true, false>(&nLookups));
    state.counters["steps"] = static_cast<double>(nSteps);
    state.counters["lookups"] = static_cast<double>(nLookups);
    state.counters["lookups_per_s"] =
        benchmark::Counter(static_cast<double>(nLookups), benchmark::Counter::kIsIterationInvariantRate);
}

// The two walks alternately, each timed by itself, and the allocations of the lookups.
void TypedOverUntyped(benchmark::State& state)
{
    CBenchFile& file = File();
    if (!file.IsOpen()) {
        state.SkipWithError("cannot open the generated file");
        return;
    }
    using CClock = std::chrono::steady_clock;
    double dTyped = 0, dUntyped = 0;
    long long nLookups = 0;
    for (auto _ : state) {
        auto const t0 = CClock::now();
        benchmark::DoNotOptimize(file.WalkAll<false, false>(nullptr));
        auto const t1 = CClock::now();
        benchmark::DoNotOptimize(file.WalkAll<true, false>(&nLookups));
        auto const t2 = CClock::now();
        dUntyped += std::chrono::duration<double>(t1 - t0).count();
        dTyped += std::chrono::duration<double>(t2 - t1).count();
    }
    g_nAllocations = 0;
    file.WalkAll<true, true>(&nLookups);
    long long const nAllocations = g_nAllocations.load();
    double const nIterations = static_cast<double>(state.iterations());
    state.counters["typed_ms"] = dTyped / nIterations * 1e3;
    state.counters["untyped_ms"] = dUntyped / nIterations * 1e3;
    state.counters["ratio"] = dUntyped > 0 ? dTyped / dUntyped : 0;
    state.counters["lookups"] = static_cast<double>(nLookups);
    state.counters["allocs_per_lookup"] = nLookups ? static_cast<double>(nAllocations) / nLookups : 0;
    state.counters["allocs"] = static_cast<double>(nAllocations);
}

BENCHMARK(Untyped)->Unit(benchmark::kMillisecond);
BENCHMARK(Typed)->Unit(benchmark::kMillisecond);
BENCHMARK(TypedOverUntyped)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace
