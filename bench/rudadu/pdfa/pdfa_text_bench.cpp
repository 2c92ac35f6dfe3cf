// Conversion to PDF/A-2u of a generated 1,000-page text document with 20 fonts
// (pdfa_text_bench_fixtures.py): half of them rebuilt from installed programs (eight
// non-embedded standard fonts, two non-embedded TrueType fonts named Arial), eight
// embedded TrueType subsets copied with their programs, and two whose text shows codes
// without glyphs, which the conversion removes glyph by glyph. Open through the
// validator, validate, convert and write, once as the font preparation leaves the fonts
// and once with every font's text rewritten glyph by glyph (an identity code map on each
// record that has none, so the written text is the same), against ghostscript's PDF/A-2
// conversion of the same file (gs -dPDFA=2 -dPDFACompatibilityPolicy=1
// -sDEVICE=pdfwrite) in the same run. Each run happens in a child process that reports
// its processor times and peak memory.
#include <benchmark/benchmark.h>

#include "pdfa_convert_bench_util.h"

#include <rudadu/document/pdfdoc.h>
#include <rudadu/font/pdffont.h>
#include <rudadu/pdfacontent/pdfconvcontentcopier.h>

#include <memory>
#include <string>

namespace {

using namespace pdfbench;
using namespace pdfaconvbench;

std::string const& Folder()
{
    static std::string const s_dir = BenchFolder("PDFA_BENCH_DIR", "pdfa-text-bench");
    return s_dir;
}

// Gives every font of the input a record with an identity code map before the first
// content is rewritten.
class CGlyphConverter : public CBenchConverter {
public:
    using CBenchConverter::CBenchConverter;
    std::unique_ptr<PDF::CConverterContentCopier> CreateContentCopier(RUV::IBasicStream<unsigned char>* pContent,
                                                                      PDF::CRect const& rect, int nRotation) override
    {
        if (!m_bDone) {
            m_bDone = true;
            for (PDF::CFont* pFont : PDF::CFont::GetDocumentFonts(GetInputDocument())) {
                PDF::CFontRef* const pRef = CreateFontRef(pFont);
                if (pRef && pRef->m_nCount > 0 && !pRef->m_pReencoding)
                    pRef->SetReencoding(true);
            }
        }
        return CBenchConverter::CreateContentCopier(pContent, rect, nRotation);
    }
    bool m_bDone = false;
};

long long ConvertToPdfA2u(std::string const& input, std::string const& output, bool bGlyphs)
{
    RUV::CAPIErrorHandler handler;
    std::unique_ptr<CBenchConverter> const pConverter(bGlyphs ? new CGlyphConverter(&handler)
                                                              : new CBenchConverter(&handler));
    pConverter->SetCompliance(ePDFA2u);
    return ConvertWith(*pConverter, input, output);
}

void ConvertTextToPdfA2u(benchmark::State& state)
{
    std::string const input =
        GeneratedFile(Folder(), "text", "rudadu/pdfa/pdfa_text_bench_fixtures.py", static_cast<int>(state.range(0)));
    bool const bGlyphs = state.range(1) != 0;
    std::string const output = Folder() + (bGlyphs ? "/ours-glyphs.pdf" : "/ours.pdf");
    long long const nResult = TimedInChild(state, [&] { return ConvertToPdfA2u(input, output, bGlyphs); });
    state.counters["result"] = static_cast<double>(nResult);
    state.counters["output_KiB"] = static_cast<double>(SizeOf(output)) / 1024.0;
}

void GhostscriptPdfA2(benchmark::State& state)
{
    std::string const input =
        GeneratedFile(Folder(), "text", "rudadu/pdfa/pdfa_text_bench_fixtures.py", static_cast<int>(state.range(0)));
    pdfaconvbench::GhostscriptPdfA2(state, input, Folder() + "/gs.pdf");
}

// Arguments: pages, glyph by glyph.
BENCHMARK(ConvertTextToPdfA2u)->Args({1000, 0})->Args({1000, 1})->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(GhostscriptPdfA2)->Args({1000, 0})->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace
