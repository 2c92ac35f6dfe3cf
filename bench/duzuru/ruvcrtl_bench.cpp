// UTF-8 to UTF-16 conversion against glibc's iconv on texts of a few kinds.
#include <duzuru/core/ruvcrtl.h>

#include <benchmark/benchmark.h>

#include <iconv.h>

#include <string>
#include <vector>

namespace {

// Whole copies of the sample are appended, so no multi-byte sequence is cut at the end of the
// text. The kind indexes the samples unchecked and must be 0 to 3. The Latin literal is split
// after \x9F because the e that follows would be read as another hex digit.
std::string MakeText(int kind)
{
    // Repeated samples: ASCII, Latin text with accents, Cyrillic, CJK.
    static const char* const samples[] = {
        "The quick brown fox jumps over the lazy dog; /Type /Font /Subtype /Type1 ",
        "Gr\xC3\xBC\xC3\x9F" "e aus K\xC3\xB6ln: na\xC3\xAFve caf\xC3\xA9, \xC3\xA0 bient\xC3\xB4t, se\xC3\xB1or. ",
        "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82, \xD0\xBC\xD0\xB8\xD1\x80! ",
        "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE\xE6\x96\x87\xE7\xAB\xA0\xE3\x80\x82 ",
    };
    std::string text;
    // The text may pass 64 KiB by less than one sample: the CJK one has 22 bytes, so 2979 copies
    // give 65538 bytes.
    while (text.size() < 64 * 1024) {
        text += samples[kind];
    }
    return text;
}

// The order must match the samples in MakeText, since the same benchmark argument indexes both.
const char* const kKindNames[] = {"ascii", "latin", "cyrillic", "cjk"};

void BM_Ruv_UTF8_to_UTF16(benchmark::State& state)
{
    std::string text = MakeText(static_cast<int>(state.range(0)));
    // A UTF-8 byte never yields more than one UTF-16 unit (four bytes make two), so the byte count
    // is enough room, with one unit spare.
    std::vector<unsigned short> out(text.size() + 1);
    for (auto _ : state) {
        size_t n = UTF8_to_UTF16(text.data(), text.size(), out.data(), out.size());
        benchmark::DoNotOptimize(n);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
    state.SetLabel(kKindNames[state.range(0)]);
}

void BM_Iconv_UTF8_to_UTF16(benchmark::State& state)
{
    std::string text = MakeText(static_cast<int>(state.range(0)));
    std::vector<unsigned short> out(text.size() + 1);
    // The target encoding comes first. Naming the byte order keeps iconv from writing a byte order
    // mark ahead of the text.
    iconv_t cd = iconv_open("UTF-16LE", "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        state.SkipWithError("iconv_open failed");
        return;
    }
    for (auto _ : state) {
        // iconv advances both pointers and lowers both counts, so they are set anew at every
        // iteration; otherwise the second pass would find no input left.
        char* in = text.data();
        size_t inLeft = text.size();
        char* outp = reinterpret_cast<char*>(out.data());
        size_t outLeft = out.size() * sizeof(unsigned short);
        // With null buffers iconv only returns the descriptor to its initial state.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        size_t r = iconv(cd, &in, &inLeft, &outp, &outLeft);
        benchmark::DoNotOptimize(r);
        benchmark::ClobberMemory();
    }
    iconv_close(cd);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
    state.SetLabel(kKindNames[state.range(0)]);
}

void BM_Ruv_UTF16_to_UTF8(benchmark::State& state)
{
    std::string text = MakeText(static_cast<int>(state.range(0)));
    std::vector<unsigned short> wide(text.size() + 1);
    size_t units = UTF8_to_UTF16(text.data(), text.size(), wide.data(), wide.size());
    // A unit needs at most three UTF-8 bytes; a surrogate pair takes four for its two units.
    std::vector<char> out(units * 3 + 1);
    for (auto _ : state) {
        size_t n = UTF16_to_UTF8(wide.data(), units, out.data(), out.size());
        benchmark::DoNotOptimize(n);
        benchmark::ClobberMemory();
    }
    // The rate counts the UTF-8 size in this direction too, so the figures of both directions
    // share one base.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
    state.SetLabel(kKindNames[state.range(0)]);
}

void BM_Iconv_UTF16_to_UTF8(benchmark::State& state)
{
    std::string text = MakeText(static_cast<int>(state.range(0)));
    std::vector<unsigned short> wide(text.size() + 1);
    size_t units = UTF8_to_UTF16(text.data(), text.size(), wide.data(), wide.size());
    std::vector<char> out(units * 3 + 1);
    iconv_t cd = iconv_open("UTF-8", "UTF-16LE");
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        state.SkipWithError("iconv_open failed");
        return;
    }
    for (auto _ : state) {
        char* in = reinterpret_cast<char*>(wide.data());
        // iconv counts bytes, not units: 23832 units of CJK text are 47664 bytes.
        size_t inLeft = units * sizeof(unsigned short);
        char* outp = out.data();
        size_t outLeft = out.size();
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        size_t r = iconv(cd, &in, &inLeft, &outp, &outLeft);
        benchmark::DoNotOptimize(r);
        benchmark::ClobberMemory();
    }
    iconv_close(cd);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
    state.SetLabel(kKindNames[state.range(0)]);
}

} // namespace

// DenseRange includes both ends, so each benchmark runs once per kind.
BENCHMARK(BM_Ruv_UTF8_to_UTF16)->DenseRange(0, 3);
BENCHMARK(BM_Iconv_UTF8_to_UTF16)->DenseRange(0, 3);
BENCHMARK(BM_Ruv_UTF16_to_UTF8)->DenseRange(0, 3);
BENCHMARK(BM_Iconv_UTF16_to_UTF8)->DenseRange(0, 3);
