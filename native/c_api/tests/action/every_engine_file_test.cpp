// Every engine, one after the other in one process, on a real file: TeX's petiteannonce
// example (texlive-latex-extra-doc), whose fonts, images and colour spaces bring in most of the
// libraries loaded on first use. Under the sanitizers the process must end normally so that
// the leak check runs over everything the engines left behind; the test's own run checks
// the engines, its ctest run (with detect_leaks=1) the exit.
#include "vorlex_sdk.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

char const* const kFile = "/usr/share/doc/texlive-doc/latex/petiteannonce/petiteannonceexample.pdf";

bool Released(void* p)
{
    if (!p)
        return false;
    Vorlex_Release(p);
    return true;
}

struct SMemory {
    TVorlexSys_StreamDescriptor desc{};
    SMemory() { VorlexSys_MemoryStreamDescriptor_Create(&desc); }
    explicit SMemory(std::string const& bytes) : SMemory()
    {
        desc.pfWrite(desc.pHandle, bytes.data(), bytes.size());
        desc.pfSeek(desc.pHandle, 0);
    }
    ~SMemory() { VorlexSys_MemoryStreamDescriptor_Close(&desc); }
    SMemory(SMemory const&) = delete;
    SMemory& operator=(SMemory const&) = delete;
    int64_t Length() { return desc.pfGetLength(desc.pHandle); }
};

// One call of each engine on a document; true when it succeeded.
using TEngine = std::function<bool(TVorlexPdf_Document*)>;

std::vector<std::pair<char const*, TEngine>> const& Engines()
{
    static std::vector<std::pair<char const*, TEngine>> const engines = {
        {"text",
         [](TVorlexPdf_Document* pDocument) {
             SMemory out;
             TVorlexExtraction_Extractor* const p = VorlexExtraction_Extractor_New();
             bool const b = VorlexExtraction_Extractor_ExtractText(p, pDocument, &out.desc, nullptr, nullptr, nullptr);
             Vorlex_Release(p);
             return b && out.Length() > 0;
         }},
        {"properties",
         [](TVorlexPdf_Document* pDocument) {
             TVorlexPdf_Metadata* const pMetadata = VorlexPdf_Document_GetMetadata(pDocument);
             bool const b = VorlexPdf_Document_GetPageCount(pDocument) > 0 && pMetadata;
             Released(pMetadata);
             return b;
         }},
        {"render",
         [](TVorlexPdf_Document* pDocument) {
             SMemory out;
             TVorlexPdf2Image_Converter* const p = VorlexPdf2Image_Converter_New();
             TVorlexPdf2ImageProfiles_Viewing* const pProfile = VorlexPdf2ImageProfiles_Viewing_New();
             bool const b = Released(VorlexPdf2Image_Converter_ConvertPage(
                 p, pDocument, &out.desc, reinterpret_cast<TVorlexPdf2ImageProfiles_Profile*>(pProfile), 1));
             Vorlex_Release(pProfile);
             Vorlex_Release(p);
             return b;
         }},
        {"validate",
         [](TVorlexPdf_Document* pDocument) {
             TVorlexPdfAValidation_Validator* const p = VorlexPdfAValidation_Validator_New();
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
             TVorlexDocumentAssembly_DocumentAssembler* const p =
                 VorlexDocumentAssembly_DocumentAssembler_New(&out.desc, nullptr, nullptr);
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
             TVorlexPdfAValidation_AnalysisResult* const pAnalysis =
                 VorlexPdfAValidation_Validator_Analyze(pValidator, pDocument, nullptr);
             TVorlexPdfAConversion_Converter* const pConverter = VorlexPdfAConversion_Converter_New();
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

} // namespace

TEST(EveryEngineOnAFile, PetiteAnnonceExample)
{
    std::ifstream in(kFile, std::ios::binary);
    if (!in)
        GTEST_SKIP() << kFile << " missing (texlive-latex-extra-doc)";
    std::string const bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (auto const& engine : Engines()) {
        SMemory file(bytes);
        TVorlexPdf_Document* const pDocument = VorlexPdf_Document_OpenA(&file.desc, nullptr);
        ASSERT_NE(pDocument, nullptr);
        EXPECT_TRUE(engine.second(pDocument)) << engine.first;
        VorlexPdf_Document_Close(pDocument);
    }
}

// The same in four threads at once, each with its own copy of the document: the threads'
// thread-local blocks (those of libraries loaded on first use among them) are gone before
// the process ends and the leak check runs.
TEST(EveryEngineOnAFile, PetiteAnnonceExampleInThreads)
{
    std::ifstream in(kFile, std::ios::binary);
    if (!in)
        GTEST_SKIP() << kFile << " missing (texlive-latex-extra-doc)";
    std::string const bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::atomic<int> nFailed{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (auto const& engine : Engines()) {
                SMemory file(bytes);
                TVorlexPdf_Document* const pDocument = VorlexPdf_Document_OpenA(&file.desc, nullptr);
                if (!pDocument || !engine.second(pDocument))
                    ++nFailed;
                if (pDocument)
                    VorlexPdf_Document_Close(pDocument);
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(nFailed.load(), 0);
}

// A manual cut at half its length (petiteannonce.doc.pdf, same package) loses the objects
// holding its fonts' names: the conversion fails naming the font by its object number.
TEST(EveryEngineOnAFile, CutManualNamesTheFontItMisses)
{
    std::ifstream in("/usr/share/doc/texlive-doc/latex/petiteannonce/petiteannonce.doc.pdf", std::ios::binary);
    if (!in)
        GTEST_SKIP() << "petiteannonce.doc.pdf missing (texlive-latex-extra-doc)";
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    bytes.resize(bytes.size() / 2);
    SMemory file(bytes);
    TVorlexPdf_Document* const pDocument = VorlexPdf_Document_OpenA(&file.desc, nullptr);
    ASSERT_NE(pDocument, nullptr);
    SMemory out;
    TVorlexPdfAValidation_Validator* const pValidator = VorlexPdfAValidation_Validator_New();
    TVorlexPdfAValidation_AnalysisResult* const pAnalysis =
        VorlexPdfAValidation_Validator_Analyze(pValidator, pDocument, nullptr);
    ASSERT_NE(pAnalysis, nullptr);
    TVorlexPdfAConversion_Converter* const pConverter = VorlexPdfAConversion_Converter_New();
    TVorlexPdf_Document* const pConverted =
        VorlexPdfAConversion_Converter_Convert(pConverter, pAnalysis, pDocument, &out.desc, nullptr, nullptr);
    EXPECT_EQ(pConverted, nullptr);
    char szMessage[512] = {};
    Vorlex_GetLastErrorMessageA(szMessage, sizeof szMessage - 1);
    EXPECT_STREQ(szMessage, "Font 'object 30' required but missing in font directories.");
    EXPECT_EQ(out.Length(), 0);
    Released(pConverted);
    Vorlex_Release(pAnalysis);
    Vorlex_Release(pConverter);
    Vorlex_Release(pValidator);
    VorlexPdf_Document_Close(pDocument);
}
