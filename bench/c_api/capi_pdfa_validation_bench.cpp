// PDF/A validation and analysis through the C API against the engines on a generated
// 200-page document: Validate with one W handler against PDF::CValidator with the same
// handler level, Analyze against the engine's own open and validation
// (PDF::CFileConverter::DoOpen and DoValidate), each in a child process whose processor
// time is the counter to compare; and 100,000 findings handed to one W handler, as the
// bridges deliver them.
#include "vorlex_sdk.h"

#include "pdfa/vorlex_pdfa_c_impl.h"

#include <rudadu/document/pdfdoc.h>
#include <rudadu/pdfaconv/pdffileconverter.h>
#include <rudadu/pdfa/pdfvalidator.h>

#include <duzuru/system/ruverrorhandlers.h>
#include <duzuru/system/ruvfilestream.h>

#include <benchmark/benchmark.h>

#include "pdfbench_util.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

using namespace pdfbench;

std::string Input()
{
    static std::string const s_path =
        GeneratedFile(BenchFolder("CAPI_PDFA_VALIDATION_BENCH_DIR", "capi-pdfa-validation-bench"), "pages",
                      "c_api/capi_pdfa_validation_bench_fixtures.py", 200);
    return s_path;
}

long long g_nFindings = 0;

void Count(void*, TVorlex_Char16 const*, TVorlex_Char16 const* szMessage, TVorlexPdfAValidation_ErrorCategory,
           TVorlex_Char16 const*, int, int)
{
    if (szMessage)
        ++g_nFindings;
}

// Validate through the C API: the findings delivered.
long long OursValidate()
{
    Vorlex_Initialize();
    TVorlexSys_StreamDescriptor in{};
    if (!VorlexSys_PathStreamDescriptor_CreateA(&in, Input().c_str(), 1))
        return -1;
    TVorlexPdf_Document* const pDocument = VorlexPdf_Document_OpenA(&in, nullptr);
    TVorlexPdfAValidation_Validator* const pValidator = VorlexPdfAValidation_Validator_New();
    VorlexPdfAValidation_Validator_AddErrorHandlerW(pValidator, nullptr, Count);
    TVorlexPdfAValidation_ValidationOptions* const pOptions = VorlexPdfAValidation_ValidationOptions_New();
    TVorlexPdf_Conformance const conformance = 0x1702;
    VorlexPdfAValidation_ValidationOptions_SetConformance(pOptions, &conformance);
    TVorlexPdfAValidation_ValidationResult* const pResult =
        VorlexPdfAValidation_Validator_Validate(pValidator, pDocument, pOptions);
    long long const nResult = pResult ? g_nFindings : -1;
    if (pResult)
        Vorlex_Release(pResult);
    Vorlex_Release(pOptions);
    Vorlex_Release(pValidator);
    VorlexPdf_Document_Close(pDocument);
    VorlexSys_PathStreamDescriptor_Close(&in);
    Vorlex_Uninitialize();
    return nResult;
}

// The engine's validator: the findings recorded.
long long EngineValidate()
{
    RUV::CAPIErrorHandler handler;
    handler.SetReportingLevel(RUV::CErrorHandler::eReportWarnings);
    PDF::CDocument document(&handler);
    PDF::CValidator validator(&document);
    RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> const pIn(
        new RUV::CFileStream(Input().c_str(), RUV::CFileStream::eRead));
    if (!validator.Open(pIn.get(), PDF::CTextString(""), 0x1702) || !validator.Validate())
        return -1;
    long long const nFindings = validator.GetObserver().GetCount();
    validator.Close();
    document.Close();
    return nFindings;
}

// Analyze through the C API: the font count.
long long OursAnalyze()
{
    Vorlex_Initialize();
    TVorlexSys_StreamDescriptor in{};
    if (!VorlexSys_PathStreamDescriptor_CreateA(&in, Input().c_str(), 1))
        return -1;
    TVorlexPdf_Document* const pDocument = VorlexPdf_Document_OpenA(&in, nullptr);
    TVorlexPdfAValidation_Validator* const pValidator = VorlexPdfAValidation_Validator_New();
    VorlexPdfAValidation_Validator_AddErrorHandlerW(pValidator, nullptr, Count);
    TVorlexPdfAValidation_AnalysisResult* const pResult =
        VorlexPdfAValidation_Validator_Analyze(pValidator, pDocument, nullptr);
    long long const nResult = pResult ? VorlexPdfAValidation_AnalysisResult_GetFontCount(pResult) : -1;
    if (pResult)
        Vorlex_Release(pResult);
    Vorlex_Release(pValidator);
    VorlexPdf_Document_Close(pDocument);
    VorlexSys_PathStreamDescriptor_Close(&in);
    Vorlex_Uninitialize();
    return nResult;
}

// The engine's open and validation of a conversion: the font count.
long long EngineAnalyze()
{
    RUV::CAPIErrorHandler handler;
    PDF::CFileConverter converter(&handler);
    converter.m_bReportDetails = true;
    RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> const pIn(
        new RUV::CFileStream(Input().c_str(), RUV::CFileStream::eRead));
    long long nResult = -1;
    {
        std::unique_ptr<PDF::CValidator> const pValidator(converter.DoOpen(pIn.get(), PDF::CTextString("")));
        if (pValidator && converter.DoValidate(pValidator.get()))
            nResult = pValidator->GetFontCount();
    }
    converter.Close();
    return nResult;
}

// What every C API action on the document pays before it starts: the library set up and
// the document handle opened (its page count read).
long long OursOpenOnly()
{
    Vorlex_Initialize();
    TVorlexSys_StreamDescriptor in{};
    if (!VorlexSys_PathStreamDescriptor_CreateA(&in, Input().c_str(), 1))
        return -1;
    TVorlexPdf_Document* const pDocument = VorlexPdf_Document_OpenA(&in, nullptr);
    long long const nPages = pDocument ? VorlexPdf_Document_GetPageCount(pDocument) : -1;
    if (pDocument)
        VorlexPdf_Document_Close(pDocument);
    VorlexSys_PathStreamDescriptor_Close(&in);
    Vorlex_Uninitialize();
    return nPages;
}

void OursOpen200(benchmark::State& state)
{
    state.counters["pages"] = static_cast<double>(TimedInChild(state, [] { return OursOpenOnly(); }));
}

void OursValidate200(benchmark::State& state)
{
    state.counters["findings"] = static_cast<double>(TimedInChild(state, [] { return OursValidate(); }));
}

void EngineValidate200(benchmark::State& state)
{
    state.counters["findings"] = static_cast<double>(TimedInChild(state, [] { return EngineValidate(); }));
}

void OursAnalyze200(benchmark::State& state)
{
    state.counters["fonts"] = static_cast<double>(TimedInChild(state, [] { return OursAnalyze(); }));
}

void EngineAnalyze200(benchmark::State& state)
{
    state.counters["fonts"] = static_cast<double>(TimedInChild(state, [] { return EngineAnalyze(); }));
}

// The peer of the whole conversion, for scale: gs writing PDF/A-2.
void GsPdfA2(benchmark::State& state)
{
    std::string const input = Input();
    TimedInChild(state,
                 [&] {
                     return Exec({"gs", "-q", "-dNOPAUSE", "-dBATCH", "-dPDFA=2", "-dPDFACompatibilityPolicy=1",
                                  "-sColorConversionStrategy=RGB", "-sDEVICE=pdfwrite",
                                  "-sOutputFile=/dev/null", input});
                 },
                 true);
}

// 100,000 distinct findings handed to one W handler, as the bridges deliver them.
void Findings100k(benchmark::State& state)
{
    static unsigned short s_szMessage[] = {'T', 'h', 'e', ' ', 'k', 'e', 'y', ' ', 'M', 'e', 't', 'a', 'd', 'a',
                                           't', 'a', ' ', 'i', 's', ' ', 'm', 'i', 's', 's', 'i', 'n', 'g', '.', 0};
    static unsigned short s_szContext[] = {'p', 'a', 'g', 'e', 0};
    PDFAAPI::TValidationHandlers handlers;
    handlers.w.Add(nullptr, Count);
    PDF::CErrorRecorder::CError record;
    record.m_szMessage = s_szMessage;
    record.m_szContextDesc = s_szContext;
    record.m_nCategory = 0x10000;
    for (auto _ : state) {
        g_nFindings = 0;
        for (int i = 0; i < 100000; ++i) {
            record.m_nPage = i;
            PDFAAPI::DeliverFinding(handlers, record);
        }
        benchmark::DoNotOptimize(g_nFindings);
    }
    // The record does not own the static texts.
    record.m_szMessage = nullptr;
    record.m_szContextDesc = nullptr;
    state.counters["findings"] = static_cast<double>(g_nFindings);
}

} // namespace

BENCHMARK(OursOpen200)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(OursValidate200)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(EngineValidate200)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(OursAnalyze200)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(EngineAnalyze200)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(GsPdfA2)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(Findings100k)->Unit(benchmark::kMillisecond);
