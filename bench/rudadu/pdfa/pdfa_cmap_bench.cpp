// The range checks of an embedded CMap over 60,000 two-byte code-space ranges and as many
// cidrange mappings: the checks alone, the CMap reader with the checks, and for scale
// the pairwise comparison the checks replaced (one iteration).
#include <rudadu/pdfa/pdfvalidator_cmap.h>

#include <duzuru/core/ruvstream.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

namespace {

// Must stay a multiple of 100, since Program() writes whole blocks of 100 entries, and below
// 65,536, since the highest code written equals this number (60,000 is EA60) and a larger one
// would need a fifth hex digit.
constexpr int c_nRanges = 60000;

// Ranges of two codes each, every one overlapping the next, and one mapping per range.
std::string const& Program()
{
    // Built on the first call and kept until exit, so the memory streams can point straight into
    // its bytes.
    static std::string const s_program = [] {
        std::string s = "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
                        "/CMapName /Bench def\n";
        auto block = [&s](char const* szName, bool bCID) {
            // CMap operators take at most 100 entries per begin/end pair, hence 600 blocks for
            // each kind.
            for (int nStart = 0; nStart < c_nRanges; nStart += 100) {
                s += "100 begin" + std::string(szName) + "\n";
                for (int i = nStart; i < nStart + 100; ++i) {
                    char line[48];
                    // Entry 10 gives "<000A> <000B> 10" as a mapping; the code-space format has no
                    // %d, and printf ignores the surplus argument. The longest line has 20
                    // characters, well within the buffer.
                    std::snprintf(line, sizeof line, bCID ? "<%04X> <%04X> %d\n" : "<%04X> <%04X>\n", i, i + 1, i);
                    s += line;
                }
                s += "end" + std::string(szName) + "\n";
            }
        };
        block("codespacerange", false);
        block("cidrange", true);
        s += "endcmap\nCMapName currentdict /CMap defineresource pop\nend end\n";
        return s;
    }();
    return s_program;
}

struct CRanges {
    PDF::CCMapRanges m_space1, m_space2, m_maps1, m_maps2;
};

CRanges const& Parsed()
{
    // The parser lives only inside this lambda, so its four lists are handed to a static that
    // outlasts it.
    static CRanges const s_ranges = [] {
        std::string const& program = Program();
        RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> const pStream(new RUV::CMemoryStream(
            reinterpret_cast<unsigned char const*>(program.data()), static_cast<unsigned long>(program.size())));
        PDF::CCMapParser parser(pStream);
        parser.Parse();
        CRanges r;
        r.m_space1 = parser.m_codeSpace1;
        r.m_space2 = parser.m_codeSpace2;
        r.m_maps1 = parser.m_mappings1;
        r.m_maps2 = parser.m_mappings2;
        return r;
    }();
    return s_ranges;
}

void BM_CMapRangeChecks(benchmark::State& state)
{
    // Fetched before the loop, which keeps generating and parsing the program out of the measured
    // time.
    CRanges const& r = Parsed();
    for (auto _ : state)
        benchmark::DoNotOptimize(PDF::CheckCMapRanges(r.m_space1, r.m_space2, r.m_maps1, r.m_maps2));
    state.counters["ranges"] = static_cast<double>(r.m_space2.size());
}
BENCHMARK(BM_CMapRangeChecks)->Unit(benchmark::kMillisecond);

void BM_CMapParseAndCheck(benchmark::State& state)
{
    std::string const& program = Program();
    for (auto _ : state) {
        // Each iteration needs a fresh stream and parser, so their set-up and teardown count
        // towards the time.
        RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> const pStream(new RUV::CMemoryStream(
            reinterpret_cast<unsigned char const*>(program.data()), static_cast<unsigned long>(program.size())));
        PDF::CCMapParser parser(pStream);
        parser.Parse();
        benchmark::DoNotOptimize(
            PDF::CheckCMapRanges(parser.m_codeSpace1, parser.m_codeSpace2, parser.m_mappings1, parser.m_mappings2));
    }
    state.counters["bytes"] = static_cast<double>(program.size());
}
BENCHMARK(BM_CMapParseAndCheck)->Unit(benchmark::kMillisecond);

// What the checks did before: every overlap pair and every mapping against every range.
void BM_CMapPairwiseBefore(benchmark::State& state)
{
    CRanges const& r = Parsed();
    for (auto _ : state) {
        // Counts ranges that overlap a later one plus mappings that no single range covers.
        std::size_t n = 0;
        PDF::CCMapRanges const& c = r.m_space2;
        // Range 0 (0 to 1) already meets range 1 (1 to 2), so on this data the break comes at the
        // first j.
        for (uint64_t i = 0; i < c.size(); ++i)
            for (uint64_t j = i + 1; j < c.size(); ++j)
                if (c[i].m_nLast >= c[j].m_nFirst && c[j].m_nLast >= c[i].m_nFirst) {
                    ++n;
                    break;
                }
        // This pass carries the quadratic cost: mapping m first fits range m, after m + 1
        // comparisons, about 1.8 billion in total.
        for (uint64_t m = 0; m < r.m_maps2.size(); ++m) {
            bool bIn = false;
            for (uint64_t k = 0; k < c.size() && !bIn; ++k)
                bIn = r.m_maps2[m].m_nFirst >= c[k].m_nFirst && c[k].m_nLast >= r.m_maps2[m].m_nLast;
            n += !bIn;
        }
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(BM_CMapPairwiseBefore)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

// Defines main, which has to be in the global namespace.
BENCHMARK_MAIN();
