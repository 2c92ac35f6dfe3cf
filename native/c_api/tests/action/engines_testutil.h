// The engines of the C API as one call each, for tests that run them all on one
// document (in threads, or one after the other on a real file).
#pragma once

#include "vorlex_sdk.h"

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace capi_engines {

// Builds a table of named callables, each of which runs one engine on a document that is already
// open and reports success as a bool. A callable creates the objects it needs, makes its call,
// keeps the outcome in a local and releases everything before it returns, so callables share
// nothing but the document passed in. Output goes to an in-memory stream whose lifetime is the
// callable's scope; because it is declared before the engine objects, it is still open while they
// are released. Opening the document beforehand and closing it afterwards is left to the caller.
struct SMemory {
    TVorlexSys_StreamDescriptor desc{};
    SMemory() { VorlexSys_MemoryStreamDescriptor_Create(&desc); }
    // Delegating to the default constructor creates the stream first, so the body already has
    // function pointers and a handle to call.
    explicit SMemory(std::string const& bytes) : SMemory()
    {
        desc.pfWrite(desc.pHandle, bytes.data(), bytes.size());
        // The write leaves the position behind the last byte; without the seek a reader would
        // start at the end and find nothing.
        desc.pfSeek(desc.pHandle, 0);
    }
    ~SMemory() { VorlexSys_MemoryStreamDescriptor_Close(&desc); }
    // The destructor closes the handle in desc, so a copy would close the same stream a second
    // time.
    SMemory(SMemory const&) = delete;
    SMemory& operator=(SMemory const&) = delete;
    int64_t Length() { return desc.pfGetLength(desc.pHandle); }
};

// Turns a returned handle into a yes or no. The handle is given up here, so a caller that still
// needs the object must not pass it through this function.
inline bool Released(void* p)
{
    if (!p)
        return false;
    Vorlex_Release(p);
    return true;
}

// One call of each engine on a document; true when it succeeded.
using TEngine = std::function<bool(TVorlexPdf_Document*)>;

// nPages: the page count the document must have (0: any); nRenderPage: the page rendered.
inline std::vector<std::pair<char const*, TEngine>> MakeEngines(int nPages, int nRenderPage)
{
    // The page numbers are captured by value, since the callables outlive this call and its
    // parameters.
    std::vector<std::pair<char const*, TEngine>> engines = {
        {"text",
         [](TVorlexPdf_Document* pDocument) {
             SMemory out;
             TVorlexExtraction_Extractor* const p = VorlexExtraction_Extractor_New();
             bool const b = VorlexExtraction_Extractor_ExtractText(p, pDocument, &out.desc, nullptr, nullptr, nullptr);
             Vorlex_Release(p);
             // An extraction that reports success but writes no bytes counts as a failure.
             return b && out.Length() > 0;
         }},
        {"properties",
         [nPages](TVorlexPdf_Document* pDocument) {
             TVorlexPdf_Metadata* const pMetadata = VorlexPdf_Document_GetMetadata(pDocument);
             int const n = VorlexPdf_Document_GetPageCount(pDocument);
             // With nPages 0 a document of 3 pages passes because 3 > 0; with nPages 2 the same
             // document fails because 3 != 2. Missing metadata fails in both cases.
             bool const b = (nPages > 0 ? n == nPages : n > 0) && pMetadata;
             Released(pMetadata);
             return b;
         }},
        {"render",
         [nRenderPage](TVorlexPdf_Document* pDocument) {
             SMemory out;
             TVorlexPdf2Image_Converter* const p = VorlexPdf2Image_Converter_New();
             TVorlexPdf2ImageProfiles_Viewing* const pProfile = VorlexPdf2ImageProfiles_Viewing_New();
             // The returned document is released inside this expression, while the profile, the
             // converter and the output stream it came from still exist.
             bool const b = Released(VorlexPdf2Image_Converter_ConvertPage(
                 p, pDocument, &out.desc, reinterpret_cast<TVorlexPdf2ImageProfiles_Profile*>(pProfile), nRenderPage));
             Vorlex_Release(pProfile);
             Vorlex_Release(p);
             return b;
         }},
        {"validate",
         [](TVorlexPdf_Document* pDocument) {
             TVorlexPdfAValidation_Validator* const p = VorlexPdfAValidation_Validator_New();
             // True means that validation ran and gave a result object. What the result says about
             // conformance is not looked at.
             bool const b = Released(VorlexPdfAValidation_Validator_Validate(p, pDocument, nullptr));
             Vorlex_Release(p);
             return b;
         }},
        {"optimize",
         [](TVorlexPdf_Document* pDocument) {
             SMemory out;
             TVorlexOptimization_Optimizer* const p = VorlexOptimization_Optimizer_New();
             TVorlexOptimizationProfiles_Web* const pProfile = VorlexOptimizationProfiles_Web_New();
             bool const b = Released(VorlexOptimization_Optimizer_OptimizeDocument(
                 p, pDocument, &out.desc, reinterpret_cast<TVorlexOptimizationProfiles_Profile*>(pProfile), nullptr));
             Vorlex_Release(pProfile);
             Vorlex_Release(p);
             return b;
         }},
        {"obfuscate",
         [](TVorlexPdf_Document* pDocument) {
             SMemory out;
             TVorlexObfuscation_Processor* const p = VorlexObfuscation_Processor_New();
             TVorlexObfuscationProfiles_EBill* const pProfile = VorlexObfuscationProfiles_EBill_New();
             bool const b = Released(VorlexObfuscation_Processor_ProcessDocument(
                 p, pDocument, &out.desc, reinterpret_cast<TVorlexObfuscationProfiles_Profile*>(pProfile), nullptr));
             Vorlex_Release(pProfile);
             Vorlex_Release(p);
             return b;
         }},
        {"assemble",
         [](TVorlexPdf_Document* pDocument) {
             SMemory out;
             // The assembler takes its output stream when it is created, not with the call that
             // produces the document, so out has to exist before it.
             TVorlexDocumentAssembly_DocumentAssembler* const p =
                 VorlexDocumentAssembly_DocumentAssembler_New(&out.desc, nullptr, nullptr);
             // The steps depend on each other from left to right: without an assembler nothing is
             // appended, and after a failed append Assemble is not called.
             bool const b =
                 p && VorlexDocumentAssembly_DocumentAssembler_Append(p, pDocument, nullptr, nullptr, nullptr, nullptr) &&
                 Released(VorlexDocumentAssembly_DocumentAssembler_Assemble(p));
             if (p)
                 Vorlex_Release(p);
             return b;
         }},
        {"convert",
         [](TVorlexPdf_Document* pDocument) {
             SMemory out;
             TVorlexPdfAValidation_Validator* const pValidator = VorlexPdfAValidation_Validator_New();
             // Convert takes the analysis of the same document as an argument, so this step has to
             // come first and its result must live until the conversion is over.
             TVorlexPdfAValidation_AnalysisResult* const pAnalysis =
                 VorlexPdfAValidation_Validator_Analyze(pValidator, pDocument, nullptr);
             TVorlexPdfAConversion_Converter* const pConverter = VorlexPdfAConversion_Converter_New();
             // A failed analysis gives null, and the conversion is then skipped and counted as
             // failed.
             bool const b = pAnalysis && Released(VorlexPdfAConversion_Converter_Convert(
                                             pConverter, pAnalysis, pDocument, &out.desc, nullptr, nullptr));
             Released(pAnalysis);
             Vorlex_Release(pConverter);
             Vorlex_Release(pValidator);
             return b;
         }},
        {"verify",
         [](TVorlexPdf_Document* pDocument) {
             TVorlexSignatureValidation_Validator* const p = VorlexSignatureValidation_Validator_New();
             TVorlexSignatureValidationProfiles_Default* const pProfile = VorlexSignatureValidationProfiles_Default_New();
             // The document has no signature: an empty list of results.
             bool const b = Released(VorlexSignatureValidation_Validator_Validate(
                 p, pDocument, reinterpret_cast<TVorlexSignatureValidationProfiles_Profile*>(pProfile),
                 eVorlexSignatureValidation_SignatureSelector_All));
             Vorlex_Release(pProfile);
             Vorlex_Release(p);
             return b;
         }},
        {"sign",
         [](TVorlexPdf_Document* pDocument) {
             SMemory out;
             TVorlexSign_Signer* const pSigner = VorlexSign_Signer_New();
             TVorlexCryptoProvidersBuiltIn_Provider* const pProvider = VorlexCryptoProvidersBuiltIn_Provider_New();
             TVorlexSign_SignatureConfiguration* const pConfig =
                 VorlexCryptoProvidersBuiltIn_Provider_CreatePreparedSignatureA(pProvider, 4096,
                                                                                "adbe.pkcs7.detached", "Signer");
             // The configuration comes from the provider and is used by the signer, so all three
             // are kept until this call has returned and are then released in reverse order of
             // creation.
             bool const b =
                 Released(VorlexSign_Signer_AddPreparedSignature(pSigner, pDocument, pConfig, &out.desc, nullptr));
             Vorlex_Release(pConfig);
             Vorlex_Release(pProvider);
             Vorlex_Release(pSigner);
             return b;
         }},
    };
    return engines;
}

} // namespace capi_engines
