// Reading with repair and writing sfnt fonts, DejaVu Sans and a member of the Noto CJK
// collection, against the OpenType Sanitizer (which parses and re-serialises each table)
// on the same input and against fontTools' load and save. The peers run as processes,
// so their times include starting them; the fontTools runs use a lazy-free load and
// save, as a font program would.
#include <rudadu/fontfile/otf.h>
#include <rudadu/fontfile/ttf.h>

#include <duzuru/core/ruvbufferedstream.h>
#include <duzuru/core/ruvlogger.h>
#include <duzuru/core/ruvstream.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

char const* const kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
char const* const kCJK = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";

std::vector<unsigned char> Load(char const* szPath)
{
    std::ifstream in(szPath, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

void Ours(benchmark::State& state, char const* szPath, unsigned short const* szName)
{
    RUV::Logging::CLogger::GetInstance().SetLogLevel("rudadu", RUV::Logging::error);
    std::vector<unsigned char> const data = Load(szPath);
    if (data.empty()) {
        state.SkipWithError("font not installed");
        return;
    }
    for (auto _ : state) {
        std::unique_ptr<TTF::CTTF> font(szName ? new OTF::COTF : new TTF::CTTF);
        RUV::CObjectPtr<RUV::CMemoryStream> pSource(new RUV::CMemoryStream(data.data(), static_cast<unsigned long>(data.size())));
        RUV::CObjectPtr<RUV::CBufferedInputStream> pInput(new RUV::CBufferedInputStream(pSource.get(), true));
        if (!font->Read(pInput.get(), szName, true)) {
            state.SkipWithError("read failed");
            return;
        }
        RUV::CObjectPtr<RUV::CMemoryStream> pSink(new RUV::CMemoryStream());
        RUV::CObjectPtr<RUV::CBufferedOutputStream> pOutput(new RUV::CBufferedOutputStream(pSink.get(), true));
        benchmark::DoNotOptimize(font->Write(pOutput.get()));
    }
}

void Command(benchmark::State& state, std::string const& command)
{
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError(("failed: " + command).c_str());
            return;
        }
    }
}

unsigned short const kKorean[] = {'N', 'o', 't', 'o', ' ', 'S', 'a', 'n', 's', ' ', 'C', 'J', 'K', ' ', 'K', 'R', 0};

void BM_DejaVu_Ours(benchmark::State& state)
{
    Ours(state, kDejaVu, nullptr);
}
void BM_DejaVu_OtsSanitize(benchmark::State& state)
{
    Command(state, std::string("ots-sanitize ") + kDejaVu + " /dev/null >/dev/null 2>&1");
}
void BM_DejaVu_FontTools(benchmark::State& state)
{
    Command(state, std::string("/usr/bin/python3 -c \"from fontTools.ttLib import TTFont; f = TTFont('") + kDejaVu +
                       "'); f.ensureDecompiled(); f.save('/dev/null')\" >/dev/null 2>&1");
}
void BM_NotoCJK_Ours(benchmark::State& state)
{
    Ours(state, kCJK, kKorean);
}
// The Korean member is the collection's second font (index 1), as fontTools lists them.
void BM_NotoCJK_OtsSanitize(benchmark::State& state)
{
    Command(state, std::string("ots-sanitize ") + kCJK + " /dev/null 1 >/dev/null 2>&1");
}
void BM_NotoCJK_FontTools(benchmark::State& state)
{
    Command(state, std::string("/usr/bin/python3 -c \"from fontTools.ttLib import TTCollection; c = TTCollection('") +
                       kCJK + "'); f = c.fonts[1]; f.ensureDecompiled(); f.save('/dev/null')\" >/dev/null 2>&1");
}

} // namespace

BENCHMARK(BM_DejaVu_Ours)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DejaVu_OtsSanitize)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(BM_DejaVu_FontTools)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_NotoCJK_Ours)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_NotoCJK_OtsSanitize)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(BM_NotoCJK_FontTools)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
