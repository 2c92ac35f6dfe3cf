// PDF/A analysis and conversion through the C API against the engine's file converter on
// the same generated 200-page document and against gs -dPDFA=2 (each run a child process
// whose processor time is the counter to compare); and the delivery of 100,000 validation
// findings and of 100,000 conversion events to one W handler.
#include "vorlex_sdk.h"

#include "pdfa/vorlex_pdfa_c_impl.h"

#include <rudadu/pdfaconv/pdffileconverter.h>

#include <duzuru/core/ruverror.h>
#include <duzuru/system/ruvfilestream.h>

#include <benchmark/benchmark.h>

#include "pdfbench_util.h"

#include <string>

namespace {

using namespace pdfbench;

std::string Folder()
{
    static std::string const s_dir = [] {
        std::string const dir = BenchFolder("CAPI_PDFA_CONVERSION_BENCH_DIR", "capi-pdfa-conversion-bench");
        if (!Exists(dir + "/pages200.pdf"))
            Run("/usr/bin/python3 '" + SourceRoot() + "/bench/c_api/capi_pdfa_conversion_bench_fixtures.py' '" + dir + "'");
        return dir;
    }();
    return s_dir;
}

std::string Input()
{
    return Folder() + "/pages200.pdf";
}

// Analyze and Convert through the C API: the pages of the output, -1 on failure.
long long Ours()
{
    Vorlex_Initialize();
    TVorlexSys_StreamDescriptor in{}, out{};
    if (!VorlexSys_PathStreamDescriptor_CreateA(&in, Input().c_str(), 1) ||
        !VorlexSys_PathStreamDescriptor_CreateA(&out, (Folder() + "/ours.pdf").c_str(), 0))
        return -1;
    TVorlexPdf_Document* const pDocument = VorlexPdf_Document_OpenA(&in, nullptr);
    TVorlexPdfAValidation_Validator* const pValidator = VorlexPdfAValidation_Validator_New();
    TVorlexPdfAValidation_AnalysisResult* const pAnalysis =
        VorlexPdfAValidation_Validator_Analyze(pValidator, pDocument, nullptr);
    TVorlexPdfAConversion_Converter* const pConverter = VorlexPdfAConversion_Converter_New();
    TVorlexPdf_Document* const pResult =
        pAnalysis ? VorlexPdfAConversion_Converter_Convert(pConverter, pAnalysis, pDocument, &out, nullptr, nullptr)
                  : nullptr;
    long long const nPages = pResult ? VorlexPdf_Document_GetPageCount(pResult) : -1;
    if (pResult)
        Vorlex_Release(pResult);
    Vorlex_Release(pConverter);
    if (pAnalysis)
        Vorlex_Release(pAnalysis);
    Vorlex_Release(pValidator);
    VorlexPdf_Document_Close(pDocument);
    VorlexSys_PathStreamDescriptor_Close(&out);
    VorlexSys_PathStreamDescriptor_Close(&in);
    Vorlex_Uninitialize();
    return nPages;
}

// What every C API run pays before the analysis: the library's start and the input opened
// as a document handle.
long long OursOpenOnly()
{
    Vorlex_Initialize();
    TVorlexSys_StreamDescriptor in{};
    if (!VorlexSys_PathStreamDescriptor_CreateA(&in, Input().c_str(), 1))
        return -1;
    TVorlexPdf_Document* const pDocument = VorlexPdf_Document_OpenA(&in, nullptr);
    long long const nPages = pDocument ? VorlexPdf_Document_GetPageCount(pDocument) : -1;
    VorlexPdf_Document_Close(pDocument);
    VorlexSys_PathStreamDescriptor_Close(&in);
    Vorlex_Uninitialize();
    return nPages;
}

// The engine's file converter at the conformance the C API reaches (PDF/A-2u: no text),
// forced to convert, with its post-analysis.
long long Engine()
{
    RUV::CAPIErrorHandler handler;
    PDF::CFileConverter converter(&handler);
    converter.SetCompliance(0x1702);
    converter.m_bForceConversion = true;
    RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> const pIn(
        new RUV::CFileStream(Input().c_str(), RUV::CFileStream::eRead));
    PDF::CByteStreamPtr pOut(new RUV::CFileStream((Folder() + "/engine.pdf").c_str(), RUV::CFileStream::eWrite));
    int const nResult = converter.Convert(pIn.get(), PDF::CTextString(), pOut);
    return nResult == PDF::CFileConverter::eConverted || nResult == PDF::CFileConverter::eConversionErrors ? 200 : -1;
}

void OursAnalyzeConvert200(benchmark::State& state)
{
    Folder(); // the input is made outside the timed child
    state.counters["pages"] = static_cast<double>(TimedInChild(state, [] { return Ours(); }));
}

void OursOpen200(benchmark::State& state)
{
    Folder(); // the input is made outside the timed child
    state.counters["pages"] = static_cast<double>(TimedInChild(state, [] { return OursOpenOnly(); }));
}

void EngineConvert200(benchmark::State& state)
{
    Folder(); // the input is made outside the timed child
    state.counters["pages"] = static_cast<double>(TimedInChild(state, [] { return Engine(); }));
}

void GsPdfA2(benchmark::State& state)
{
    Folder(); // the input is made outside the timed child
    TimedInChild(state,
                 [] {
                     return Exec({"gs", "-q", "-dNOPAUSE", "-dBATCH", "-dPDFA=2", "-dPDFACompatibilityPolicy=1",
                                  "-sColorConversionStrategy=RGB", "-sDEVICE=pdfwrite",
                                  "-sOutputFile=" + Folder() + "/gs.pdf", Input()});
                 },
                 true);
}

unsigned g_nCalls = 0;

void CountFinding(void*, TVorlex_Char16 const*, TVorlex_Char16 const*, TVorlexPdfAValidation_ErrorCategory,
                  TVorlex_Char16 const*, int, int)
{
    ++g_nCalls;
}

void CountEvent(void*, TVorlex_Char16 const*, TVorlex_Char16 const*, TVorlexPdfAConversion_EventSeverity,
                TVorlexPdfAConversion_EventCategory, TVorlexPdfAConversion_EventCode, TVorlex_Char16 const*, int)
{
    ++g_nCalls;
}

unsigned short g_szMessage[] = {'T', 'h', 'e', ' ', 'f', 'i', 'n', 'd', 'i', 'n', 'g', '.', 0};

// 100,000 findings handed to one W handler, as the validators deliver each new one.
void Findings100k(benchmark::State& state)
{
    PDFAAPI::TValidationHandlers handlers;
    handlers.w.Add(nullptr, CountFinding);
    PDF::CErrorRecorder::CError record;
    record.m_szMessage = g_szMessage;
    record.m_code = 0x80410601u;
    record.m_nCategory = 0x8;
    for (auto _ : state) {
        g_nCalls = 0;
        for (int i = 0; i < 100000; ++i) {
            record.m_nPage = i;
            PDFAAPI::DeliverFinding(handlers, record);
        }
        benchmark::DoNotOptimize(g_nCalls);
    }
    record.m_szMessage = nullptr;
    state.counters["calls"] = g_nCalls;
}

// 100,000 conversion events handed to one W handler by the converter bridge.
void Events100k(benchmark::State& state)
{
    RUV::CAPIErrorHandler handler;
    PDFAAPI::CConverter bridge(&handler, PDFAAPI::TValidationHandlers());
    bridge.m_eventHandlers.w.Add(nullptr, CountEvent);
    PDF::CConversionEvents events;
    PDF::CConversionEvents::CEvent const* const pEvent =
        events.AddEvent(nullptr, PDF::CConversionEvents::eFontSubst, PDF::CConversionEvents::eFontSubstituted, nullptr,
                        1, g_szMessage);
    for (auto _ : state) {
        g_nCalls = 0;
        for (int i = 0; i < 100000; ++i)
            bridge.OnConversionEvent(*pEvent);
        benchmark::DoNotOptimize(g_nCalls);
    }
    state.counters["calls"] = g_nCalls;
}

} // namespace

BENCHMARK(OursAnalyzeConvert200)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(OursOpen200)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(EngineConvert200)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(GsPdfA2)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(Findings100k)->Unit(benchmark::kMillisecond);
BENCHMARK(Events100k)->Unit(benchmark::kMillisecond);
