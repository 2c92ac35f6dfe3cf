// PDF/A validation, analysis and conversion through the C API on arbitrary bytes. The first two bytes
// choose the options and handlers; the rest is the document, opened from a memory stream
// descriptor without a password:
//   byte 0: bits 0-3 the validation conformance (0 none set, else a row of the table, rows
//           outside the range included); bit 4 an A handler; bit 5 a W handler (registered
//           twice); bit 6 no validation options at all; bit 7 the analysis in lax mode;
//   byte 1: bits 0-3 the analysis conformance (a row of the table; 0 no analysis options);
//           bits 4-5 the conversion conformance (0 no conversion options, 1 none set, 2 the
//           analysed part at level u, 3 PDF/A-3a); bit 6 event handlers A and W; bit 7 copy
//           metadata off, image quality 0.555 and an associated file on page 1.
// Validate, Analyze and Convert must either give a result with success or null with an
// error; every getter of the analysis result answers, and the input handle stays usable.
#include "vorlex_sdk.h"

#include "capi_fuzz_memory.h"

#include <rudadu/image/pdfcodec.h>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

int const c_aConformances[16] = {0,      0x1401, 0x1402, 0x1701, 0x1702, 0x1703, 0x1711, 0x1712,
                                 0x1713, 0x1400, 0x1700, 0x2000, 0x0FFF, 0x1000, 0x1FFF, 0x2001};

unsigned g_nFindings = 0;

void OnFindingA(void*, char const* szDataPart, char const* szMessage, TVorlexPdfAValidation_ErrorCategory, char const*,
                int, int)
{
    // The texts are readable for the call.
    if (!szMessage || (szDataPart && !*szDataPart))
        std::abort();
    ++g_nFindings;
}

void OnFindingW(void*, TVorlex_Char16 const* szDataPart, TVorlex_Char16 const* szMessage,
                TVorlexPdfAValidation_ErrorCategory, TVorlex_Char16 const*, int, int)
{
    if (!szMessage || (szDataPart && !*szDataPart))
        std::abort();
    ++g_nFindings;
}

unsigned g_nEvents = 0;

void OnEventA(void*, char const* szDataPart, char const* szMessage, TVorlexPdfAConversion_EventSeverity iSeverity,
              TVorlexPdfAConversion_EventCategory, TVorlexPdfAConversion_EventCode, char const*, int)
{
    if (!szMessage || (szDataPart && !*szDataPart) || (iSeverity != 1 && iSeverity != 2))
        std::abort();
    ++g_nEvents;
}

void OnEventW(void*, TVorlex_Char16 const* szDataPart, TVorlex_Char16 const* szMessage,
              TVorlexPdfAConversion_EventSeverity iSeverity, TVorlexPdfAConversion_EventCategory,
              TVorlexPdfAConversion_EventCode, TVorlex_Char16 const*, int)
{
    if (!szMessage || (szDataPart && !*szDataPart) || (iSeverity != 1 && iSeverity != 2))
        std::abort();
    ++g_nEvents;
}

// Converts the analysed document into memory with the options of byte 1.
void Convert(TVorlexPdfAValidation_AnalysisResult* pAnalysis, TVorlexPdf_Document* pDocument, uint8_t h1)
{
    TVorlexPdfAConversion_Converter* const pConverter = VorlexPdfAConversion_Converter_New();
    if (h1 & 64) {
        VorlexPdfAConversion_Converter_AddConversionEventHandlerA(pConverter, nullptr, OnEventA);
        VorlexPdfAConversion_Converter_AddConversionEventHandlerW(pConverter, nullptr, OnEventW);
    }
    TMemory attachment;
    if ((h1 & 128) && attachment.ok && attachment.Put("attached\n")) {
        int const iPage = 1;
        TVorlexPdfAConversion_AFRelationship const iRelationship = 2;
        if (!VorlexPdfAConversion_Converter_AddAssociatedFileA(pConverter, &attachment.desc, "a.txt", &iPage,
                                                               &iRelationship, "text/plain", nullptr, nullptr))
            std::abort();
    }
    TVorlexPdfAConversion_ConversionOptions* pOptions = nullptr;
    if (int const iRow = (h1 >> 4) & 3; iRow != 0) {
        pOptions = VorlexPdfAConversion_ConversionOptions_New();
        int const iChecked = VorlexPdfAValidation_AnalysisResult_GetConformance(pAnalysis);
        int const iPart = (iChecked & 0xFF00) == 0x1400 ? 1 : (iChecked & 0xF0) == 0x10 ? 3 : 2;
        TVorlexPdf_Conformance const conformance = iRow == 2 ? (iPart == 1 ? 0x1402 : iPart == 3 ? 0x1712 : 0x1702)
                                                             : 0x1713;
        if (iRow >= 2)
            VorlexPdfAConversion_ConversionOptions_SetConformance(pOptions, &conformance);
        if (h1 & 128) {
            VorlexPdfAConversion_ConversionOptions_SetCopyMetadata(pOptions, 0);
            VorlexPdfAConversion_ConversionOptions_SetImageQuality(pOptions, 0.555);
        }
    }
    TMemory output;
    if (output.ok) {
        TVorlexPdf_Document* const pConverted =
            VorlexPdfAConversion_Converter_Convert(pConverter, pAnalysis, pDocument, &output.desc, pOptions, nullptr);
        if (pConverted) {
            if (Vorlex_GetLastError() != eVorlex_Error_Success || VorlexPdf_Document_GetPageCount(pConverted) < 1)
                std::abort();
            VorlexPdf_Document_Close(pConverted);
            // Used up by the success.
            if (VorlexPdfAValidation_AnalysisResult_GetFontCount(pAnalysis) != -1)
                std::abort();
        } else if (Vorlex_GetLastError() == eVorlex_Error_Success) {
            std::abort();
        }
    }
    if (pOptions)
        Vorlex_Release(pOptions);
    Vorlex_Release(pConverter);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Pages whose images ask for gigabytes are refused early instead of exhausting memory.
    PDF::CCodec::SetImageMemoryBudget(uint64_t{256} << 20);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* pData, size_t nSize)
{
    constexpr size_t c_nHeader = 2;
    if (nSize < c_nHeader)
        return 0;
    std::string const file(reinterpret_cast<char const*>(pData + c_nHeader), nSize - c_nHeader);
    TMemory input;
    if (!input.ok || !input.Put(file))
        return 0;
    TVorlexPdf_Document* const pDocument = VorlexPdf_Document_OpenA(&input.desc, nullptr);
    if (!pDocument)
        return 0;
    // Documents of many pages make runs slow without finding more.
    if (VorlexPdf_Document_GetPageCount(pDocument) > 4) {
        VorlexPdf_Document_Close(pDocument);
        return 0;
    }
    uint8_t const h0 = pData[0];
    uint8_t const h1 = pData[1];
    TVorlexPdfAValidation_Validator* const pValidator = VorlexPdfAValidation_Validator_New();
    if (h0 & 16)
        VorlexPdfAValidation_Validator_AddErrorHandlerA(pValidator, nullptr, OnFindingA);
    if (h0 & 32) {
        VorlexPdfAValidation_Validator_AddErrorHandlerW(pValidator, nullptr, OnFindingW);
        VorlexPdfAValidation_Validator_AddErrorHandlerW(pValidator, nullptr, OnFindingW);
    }

    TVorlexPdfAValidation_ValidationOptions* pValidationOptions = nullptr;
    if (!(h0 & 64)) {
        pValidationOptions = VorlexPdfAValidation_ValidationOptions_New();
        int const iConformance = c_aConformances[h0 & 15];
        TVorlexPdf_Conformance const conformance = iConformance;
        bool const bSet =
            VorlexPdfAValidation_ValidationOptions_SetConformance(pValidationOptions, iConformance ? &conformance : nullptr);
        if (bSet != (iConformance == 0 || (iConformance >= 0x1000 && iConformance <= 0x2000)))
            std::abort();
    }
    TVorlexPdfAValidation_ValidationResult* const pResult =
        VorlexPdfAValidation_Validator_Validate(pValidator, pDocument, pValidationOptions);
    if (pResult) {
        if (Vorlex_GetLastError() != eVorlex_Error_Success)
            std::abort();
        VorlexPdfAValidation_ValidationResult_IsConforming(pResult);
        VorlexPdfAValidation_ValidationResult_GetConformance(pResult);
        Vorlex_Release(pResult);
    } else if (Vorlex_GetLastError() == eVorlex_Error_Success) {
        std::abort();
    }

    TVorlexPdfAValidation_AnalysisOptions* pAnalysisOptions = nullptr;
    if (int const iConformance = c_aConformances[h1 & 15]; iConformance != 0) {
        pAnalysisOptions = VorlexPdfAValidation_AnalysisOptions_New();
        VorlexPdfAValidation_AnalysisOptions_SetConformance(pAnalysisOptions, iConformance);
        VorlexPdfAValidation_AnalysisOptions_SetStrictMode(pAnalysisOptions, (h0 & 128) == 0);
    }
    TVorlexPdfAValidation_AnalysisResult* const pAnalysis =
        VorlexPdfAValidation_Validator_Analyze(pValidator, pDocument, pAnalysisOptions);
    if (pAnalysis) {
        if (Vorlex_GetLastError() != eVorlex_Error_Success)
            std::abort();
        VorlexPdfAValidation_AnalysisResult_GetConformance(pAnalysis);
        VorlexPdfAValidation_AnalysisResult_GetRecommendedConformance(pAnalysis);
        VorlexPdfAValidation_AnalysisResult_IsConversionRecommended(pAnalysis);
        VorlexPdfAValidation_AnalysisResult_IsConforming(pAnalysis);
        VorlexPdfAValidation_AnalysisResult_IsSigned(pAnalysis);
        VorlexPdfAValidation_AnalysisResult_GetHasEmbeddedFiles(pAnalysis);
        if (VorlexPdfAValidation_AnalysisResult_GetFontCount(pAnalysis) < 0)
            std::abort();
        Convert(pAnalysis, pDocument, h1);
        Vorlex_Release(pAnalysis);
    } else if (Vorlex_GetLastError() == eVorlex_Error_Success) {
        std::abort();
    }

    // The input handle is still usable.
    if (VorlexPdf_Document_GetPageCount(pDocument) < 0)
        std::abort();
    if (pAnalysisOptions)
        Vorlex_Release(pAnalysisOptions);
    if (pValidationOptions)
        Vorlex_Release(pValidationOptions);
    Vorlex_Release(pValidator);
    VorlexPdf_Document_Close(pDocument);
    return 0;
}
