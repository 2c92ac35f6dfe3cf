// Conversion to PDF/A-2u of a generated 1,000-page text document with 20 fonts
// (pdfa_text_bench_fixtures.py): open through the validator, validate, convert and
// write, once as the font preparation leaves the fonts and once with every font's text
// rewritten glyph by glyph (an identity code map on each font's record, so the written
// text is the same), against ghostscript's PDF/A-2 conversion of the same file (gs
// -dPDFA=2 -dPDFACompatibilityPolicy=1 -sDEVICE=pdfwrite) in the same run. Each run
// happens in a child process that reports its processor times and peak memory.
#include <benchmark/benchmark.h>

#include "pdfa_convert_bench_util.h"

#include <rudadu/document/pdfdoc.h>
#include <rudadu/font/pdffont.h>
#include <rudadu/pdfa/pdfconvcontentcopier.h>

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
    RUV::CObjectPtr<RUV::CFileStream> const pIn(new RUV::CFileStream(input.c_str(), RUV::CFileStream::eRead));
    std::unique_ptr<PDF::CValidator> const pValidator(pConverter->DoOpen(pIn.get(), PDF::CTextString()));
    if (!pValidator)
        return -1;
    pConverter->DoValidate(pValidator.get());
    RUV::CObjectPtr<RUV::CFileStream> const pOut(new RUV::CFileStream(output.c_str(), RUV::CFileStream::eWrite));
    return pConverter->DoConvert(pValidator.get(), PDF::CByteStreamPtr(pOut.get()));
}

void ConvertTextToPdfA2u(benchmark::State& state)
{
    std::string const input =
        GeneratedFile(Folder(), "text", "pdfa_text_bench_fixtures.py", static_cast<int>(state.range(0)));
    bool const bGlyphs = state.range(1) != 0;
    std::string const output = Folder() + (bGlyphs ? "/ours-glyphs.pdf" : "/ours.pdf");
    long long const nResult = TimedInChild(state, [&] { return ConvertToPdfA2u(input, output, bGlyphs); });
    state.counters["result"] = static_cast<double>(nResult);
    state.counters["output_KiB"] = static_cast<double>(SizeOf(output)) / 1024.0;
}

void GhostscriptPdfA2(benchmark::State& state)
{
    std::string const input =
        GeneratedFile(Folder(), "text", "pdfa_text_bench_fixtures.py", static_cast<int>(state.range(0)));
    std::string const output = Folder() + "/gs.pdf";
    TimedInChild(
        state,
        [&] {
            return Exec({"gs", "-q", "-dBATCH", "-dNOPAUSE", "-dSAFER", "-dPDFA=2", "-dPDFACompatibilityPolicy=1",
                         "-sColorConversionStrategy=RGB", "-sDEVICE=pdfwrite", "-sOutputFile=" + output, input});
        },
        true);
    state.counters["output_KiB"] = static_cast<double>(SizeOf(output)) / 1024.0;
}

// Arguments: pages, glyph by glyph.
BENCHMARK(ConvertTextToPdfA2u)->Args({1000, 0})->Args({1000, 1})->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(GhostscriptPdfA2)->Args({1000, 0})->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace
