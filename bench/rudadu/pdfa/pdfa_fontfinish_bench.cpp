// Font finishing and rewriting of the PDF/A converter over a generated document of 500
// pages and 100 fonts (70 simple TrueType subsets with Differences encodings, 30 CID
// fonts over 3,000-glyph CFF programs of Noto Sans CJK; pdfa_fontfinish_bench_fixtures.py):
// open, validate, prepare every font (re-encoding, glyph maps, glyph sets, flags), then
// write each font anew (its Encoding value, one subset descriptor per program record,
// the font dictionary) into an output that is written out; against ghostscript's whole
// PDF/A-2 conversion (gs -dPDFA=2 -dPDFACompatibilityPolicy=1 -sDEVICE=pdfwrite) in the
// same run. The counter "font_bytes" is the size of the font programs of each output.
#include <rudadu/document/pdfdoc.h>
#include <rudadu/font/pdfencoding.h>
#include <rudadu/font/pdffont.h>
#include <rudadu/fontprog/pdffontprogram.h>
#include <rudadu/pdfacopy/pdfdoccopier.h>
#include <rudadu/syntax/pdffile.h>

#include <rudadu/syntax/pdfstring.h>

#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvstream.h>
#include <duzuru/system/ruverrorhandlers.h>
#include <duzuru/system/ruvfilestream.h>

#include <benchmark/benchmark.h>

#include "pdfbench_util.h"

#include <cstdlib>
#include <map>
#include <memory>
#include <string>

namespace {

using namespace pdfbench;

std::string const& Folder()
{
    static std::string const s_dir = BenchFolder("PDFA_BENCH_DIR", "pdfa-fontfinish-bench");
    return s_dir;
}

std::string FileOf(int nPages)
{
    return GeneratedFile(Folder(), "fonts", "rudadu/pdfa/pdfa_fontfinish_bench_fixtures.py", nPages);
}

class CBenchConverter : public PDF::CConverter {
public:
    using PDF::CConverter::CConverter;
    using PDF::CConverter::PrepareFonts;
    void GetXmpMmHistoryDetails(RUV::CBasicString<unsigned short>& text) override { text.Clear(); }
};

double FontBytes(std::string const& path)
{
    return std::atof(Run("/usr/bin/python3 '" + SourceRoot() + "/bench/rudadu/pdfa/pdfa_fontfinish_bench_fixtures.py' fontbytes '" +
                         path + "' 2>/dev/null")
                         .c_str());
}

// The number of fonts written, or -1 when a step failed.
long long Finish(std::string const& input, std::string const& output)
{
    RUV::CAPIErrorHandler handler;
    CBenchConverter converter(&handler);
    converter.SetCompliance(ePDFA2b);
    RUV::CObjectPtr<RUV::CFileStream> const pIn(new RUV::CFileStream(input.c_str(), RUV::CFileStream::eRead));
    std::unique_ptr<PDF::CValidator> const pValidator(converter.DoOpen(pIn.get(), PDF::CTextString()));
    if (!pValidator || !converter.DoValidate(pValidator.get()))
        return -1;
    RUV::CObjectPtr<RUV::CFileStream> const pOut(new RUV::CFileStream(output.c_str(), RUV::CFileStream::eWrite));
    PDF::CDocument* const pOutput = converter.GetOutputDocument();
    if (!pOutput->Create(PDF::CByteStreamPtr(pOut.get()), PDF::CTextString(), PDF::CTextString(), -1, 128, nullptr,
                         nullptr, PDF::CString(), true))
        return -1;
    try {
        for (PDF::CFont* pFont : converter.GetInputFonts())
            if (pFont && !pFont->IsDescendant())
                pFont->m_nValidationFlags |= 0x81;
        converter.PrepareFonts();
        PDF::CObjectPtr const pFonts(new PDF::CArrayObject());
        std::map<PDF::CFontDescRef*, PDF::CObjectPtr> descriptors;
        for (PDF::CFont* pFont : converter.GetInputFonts()) {
            if (!pFont || pFont->IsDescendant())
                continue;
            PDF::CFontRef* const pRef = converter.GetFontRef(pFont);
            if (!pRef || !pRef->m_pDescRef || !pRef->m_pDescRef->m_pProgram)
                continue;
            PDF::CFontProgram* const pProgram = pRef->m_pDescRef->m_pProgram;
            bool const bCID = pFont->IsCID() || pRef->m_bToType0;
            bool const* const pUsed = reinterpret_cast<bool const*>(pRef->m_pUsed);
            PDF::CEncoding* const pEncoding = pRef->m_pEncoding ? pRef->m_pEncoding : pFont->GetEncoding();
            PDF::CObjectPtr& pDescriptor = descriptors[pRef->m_pDescRef];
            if (!RUV::IsObjectAddress(pDescriptor.get()))
                pDescriptor = converter.CreateFontDescriptor(true, bCID, pRef->m_bSymbolic, pRef->m_nCount, pUsed,
                                                             pProgram, pFont);
            PDF::CObjectPtr const pValue = converter.CreateEncoding(pEncoding, pFont);
            pFonts->Add(converter.CreateFont(bCID, pProgram, pRef->m_nCount, pUsed, pEncoding, pValue, pDescriptor,
                                             pRef->m_pGIDMap, pFont));
        }
        pOutput->GetCatalog()->AddEntry("Fonts", pFonts);
        if (!pOutput->Close())
            return -1;
        return pFonts->GetSize();
    } catch (RUV::CError* pError) {
        delete pError;
        return -1;
    }
}

void FinishFonts(benchmark::State& state)
{
    std::string const input = FileOf(static_cast<int>(state.range(0)));
    std::string const output = Folder() + "/ours.pdf";
    TimedInChild(state, [&] { return Finish(input, output); });
    state.counters["font_bytes"] = FontBytes(output);
}

void GhostscriptPdfA2(benchmark::State& state)
{
    std::string const input = FileOf(static_cast<int>(state.range(0)));
    std::string const output = Folder() + "/gs.pdf";
    TimedInChild(
        state,
        [&] {
            return Exec({"gs", "-q", "-dBATCH", "-dNOPAUSE", "-dSAFER", "-dPDFA=2", "-dPDFACompatibilityPolicy=1",
                         "-sColorConversionStrategy=RGB", "-sDEVICE=pdfwrite", "-sOutputFile=" + output, input});
        },
        true);
    state.counters["font_bytes"] = FontBytes(output);
}

BENCHMARK(FinishFonts)->Arg(500)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(GhostscriptPdfA2)->Arg(500)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace
