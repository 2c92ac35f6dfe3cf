// UTF-16 strings against std::u16string: appending and searching.
#include <duzuru/core/ruvstring.h>

#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

namespace {

using WString = RUV::CBasicString<unsigned short>;

// Builds one string of n units per iteration, a unit at a time, so the time covers the growth of
// the buffer and the string's destruction as well as the appends.
void AppendUnitRuv(benchmark::State& state)
{
    auto const n = state.range(0);
    for (auto _ : state) {
        WString s;
        // The low four bits of i pick the letter, so the units cycle through a to p: i = 17 gives
        // 17 & 15 = 1, a 'b'.
        for (int64_t i = 0; i < n; ++i)
            s += static_cast<unsigned short>('a' + (i & 15));
        benchmark::DoNotOptimize(s.data());
    }
    state.SetItemsProcessed(state.iterations() * n);
}

void AppendUnitStd(benchmark::State& state)
{
    auto const n = state.range(0);
    for (auto _ : state) {
        std::u16string s;
        for (int64_t i = 0; i < n; ++i)
            s += static_cast<char16_t>('a' + (i & 15));
        benchmark::DoNotOptimize(s.data());
    }
    state.SetItemsProcessed(state.iterations() * n);
}

// The chunk is only known at run time, so neither side can fold its length.
struct Chunk {
    std::u16string std = u"a chunk of text,";
    // Built from std, so it must stay declared after it: members are initialised in declaration
    // order. The constructor then adds the terminator, which makes 17 elements of the 16-unit
    // text.
    std::vector<unsigned short> units{std.begin(), std.end()};
    Chunk() { units.push_back(0); }
};

void AppendTextRuv(benchmark::State& state)
{
    auto const n = state.range(0);
    Chunk chunk;
    unsigned short const* text = chunk.units.data();
    // Hides from the optimizer what the pointer refers to, so the appends below cannot use a
    // length worked out at compile time.
    benchmark::DoNotOptimize(text);
    for (auto _ : state) {
        WString s;
        for (int64_t i = 0; i < n; ++i)
            s += text;
        benchmark::DoNotOptimize(s.data());
    }
    // Items are chunks here, not units.
    state.SetItemsProcessed(state.iterations() * n);
}

void AppendTextStd(benchmark::State& state)
{
    auto const n = state.range(0);
    Chunk chunk;
    char16_t const* text = chunk.std.c_str();
    benchmark::DoNotOptimize(text);
    for (auto _ : state) {
        std::u16string s;
        for (int64_t i = 0; i < n; ++i)
            s += text;
        benchmark::DoNotOptimize(s.data());
    }
    state.SetItemsProcessed(state.iterations() * n);
}

// A text of the letters a to d with the pattern only at its end, so that every search
// runs through many partial matches.
struct SearchData {
    std::u16string text;
    std::u16string pattern = u"abcdabcx";
    explicit SearchData(int64_t n)
    {
        // The fixed seed gives both sides the same text for the same n, so their times can be
        // compared.
        std::mt19937 rng(5);
        for (int64_t i = 0; i < n; ++i)
            text += static_cast<char16_t>('a' + rng() % 4);
        // No x occurs before this point, so the pattern is found at index n and a search for x
        // alone ends at n + 7.
        text += pattern;
    }
};

// Copies the units into the element type the RUV string takes and appends a zero. Callers that
// pass a length must leave that zero out, hence size() - 1.
template <class From>
std::vector<unsigned short> Units(From const& s)
{
    std::vector<unsigned short> v(s.begin(), s.end());
    v.push_back(0);
    return v;
}

void FindTextRuv(benchmark::State& state)
{
    SearchData const d(state.range(0));
    auto const text = Units(d.text);
    auto const pattern = Units(d.pattern);
    WString const s(text.data(), text.size() - 1);
    for (auto _ : state)
        benchmark::DoNotOptimize(s.Find(pattern.data()));
    // Two bytes a unit, the pattern included: n = 64 gives 72 units, so 144 bytes per search.
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(d.text.size() * 2));
}

void FindTextStd(benchmark::State& state)
{
    SearchData const d(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(d.text.find(d.pattern));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(d.text.size() * 2));
}

void FindUnitRuv(benchmark::State& state)
{
    SearchData const d(state.range(0));
    auto const text = Units(d.text);
    WString const s(text.data(), text.size() - 1);
    for (auto _ : state)
        benchmark::DoNotOptimize(s.Find(static_cast<unsigned short>('x')));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(d.text.size() * 2));
}

void FindUnitStd(benchmark::State& state)
{
    SearchData const d(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(d.text.find(u'x'));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(d.text.size() * 2));
}

} // namespace

BENCHMARK(AppendUnitRuv)->Arg(3)->Arg(64)->Arg(4096)->Arg(1 << 18);
BENCHMARK(AppendUnitStd)->Arg(3)->Arg(64)->Arg(4096)->Arg(1 << 18);
// A chunk has 16 units, so these counts give strings of 64, 4096 and 1 << 18 units, the three
// larger lengths of the unit benchmarks.
BENCHMARK(AppendTextRuv)->Arg(4)->Arg(256)->Arg(1 << 14);
BENCHMARK(AppendTextStd)->Arg(4)->Arg(256)->Arg(1 << 14);
BENCHMARK(FindTextRuv)->Arg(64)->Arg(4096)->Arg(1 << 18);
BENCHMARK(FindTextStd)->Arg(64)->Arg(4096)->Arg(1 << 18);
BENCHMARK(FindUnitRuv)->Arg(64)->Arg(4096)->Arg(1 << 18);
BENCHMARK(FindUnitStd)->Arg(64)->Arg(4096)->Arg(1 << 18);
