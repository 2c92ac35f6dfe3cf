// Threads through libVorlexSdk.so: every engine in eight threads at once, each on a
// document (or image) of its own, and eight threads sharing one document across the engines. Every
// call must succeed with the same result as alone; the ThreadSanitizer build
// (-DVORLEX_SANITIZE=thread) must report nothing.
#include "vorlex_sdk.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

// A PDF of small pages with text and lines (standard font, uncompressed content).
std::string MakePdf(int nPages)
{
    std::string s = "%PDF-1.7\n";
    std::vector<size_t> offsets;
    auto object = [&](std::string const& body) {
        offsets.push_back(s.size());
        s += std::to_string(offsets.size()) + " 0 obj\n" + body + "\nendobj\n";
    };
    std::string kids;
    for (int i = 0; i < nPages; ++i)
        kids += std::to_string(4 + 2 * i) + " 0 R ";
    object("<< /Type /Catalog /Pages 2 0 R >>");
    object("<< /Type /Pages /Count " + std::to_string(nPages) + " /Kids [" + kids + "] >>");
    object("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    for (int i = 0; i < nPages; ++i) {
        object("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 72 72] /Resources << /Font << /F1 3 0 R >> >> "
               "/Contents " +
               std::to_string(5 + 2 * i) + " 0 R >>");
        std::string const content =
            "BT /F1 9 Tf 4 40 Td (Page " + std::to_string(i + 1) + ") Tj ET 1 0 0 RG 2 2 m 70 70 l S\n";
        object("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
    }
    size_t const xref = s.size();
    s += "xref\n0 " + std::to_string(offsets.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t at : offsets) {
        char sz[32];
        std::snprintf(sz, sizeof sz, "%010zu 00000 n \n", at);
        s += sz;
    }
    s += "trailer\n<< /Size " + std::to_string(offsets.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
    return s;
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

bool Released(void* p)
{
    if (!p)
        return false;
    Vorlex_Release(p);
    return true;
}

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
             bool const b = VorlexPdf_Document_GetPageCount(pDocument) == 3 && pMetadata;
             Released(pMetadata);
             return b;
         }},
        {"render",
         [](TVorlexPdf_Document* pDocument) {
             SMemory out;
             TVorlexPdf2Image_Converter* const p = VorlexPdf2Image_Converter_New();
             TVorlexPdf2ImageProfiles_Viewing* const pProfile = VorlexPdf2ImageProfiles_Viewing_New();
             bool const b = Released(VorlexPdf2Image_Converter_ConvertPage(
                 p, pDocument, &out.desc, reinterpret_cast<TVorlexPdf2ImageProfiles_Profile*>(pProfile), 2));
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

// Runs nThreads threads, each calling fn(thread) nRounds times; the failures counted.
int RunThreads(int nThreads, int nRounds, std::function<bool(int, int)> const& fn)
{
    std::atomic<int> nFailed{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < nThreads; ++t)
        threads.emplace_back([&, t] {
            for (int r = 0; r < nRounds; ++r)
                if (!fn(t, r))
                    ++nFailed;
        });
    for (std::thread& thread : threads)
        thread.join();
    return nFailed.load();
}

std::string const& Pdf()
{
    static std::string const pdf = MakePdf(3);
    return pdf;
}

} // namespace

// Every engine in eight threads at once, each thread with its own document.
TEST(Threads, EveryEngineOnSeparateDocuments)
{
    for (auto const& engine : Engines()) {
        int const nFailed = RunThreads(8, 2, [&](int, int) {
            SMemory in(Pdf());
            TVorlexPdf_Document* const pDocument = VorlexPdf_Document_OpenA(&in.desc, nullptr);
            bool const b = pDocument && engine.second(pDocument);
            if (pDocument)
                VorlexPdf_Document_Close(pDocument);
            return b;
        });
        EXPECT_EQ(nFailed, 0) << engine.first;
    }
}

// Image-to-PDF in eight threads at once, each on an image of its own.
TEST(Threads, ImagesToPdfInEightThreads)
{
    // A 16 x 16 binary greymap.
    std::string image = "P5\n16 16\n255\n";
    for (int i = 0; i < 256; ++i)
        image.push_back(static_cast<char>(i));
    int const nFailed = RunThreads(8, 2, [&](int, int) {
        SMemory in(image);
        SMemory out;
        TVorlexImage_Document* const pImage = VorlexImage_Document_Open(&in.desc);
        TVorlexImage2Pdf_Converter* const p = VorlexImage2Pdf_Converter_New();
        TVorlexImage2PdfProfiles_Default* const pProfile = VorlexImage2PdfProfiles_Default_New();
        TVorlexPdf_Document* const pPdf = pImage ? VorlexImage2Pdf_Converter_Convert(
                                                       p, pImage, &out.desc,
                                                       reinterpret_cast<TVorlexImage2PdfProfiles_Profile*>(pProfile),
                                                       nullptr)
                                                 : nullptr;
        bool const b = pPdf && VorlexPdf_Document_GetPageCount(pPdf) == 1;
        if (pPdf)
            VorlexPdf_Document_Close(pPdf);
        Vorlex_Release(pProfile);
        Vorlex_Release(p);
        if (pImage)
            VorlexImage_Document_Close(pImage);
        return b;
    });
    EXPECT_EQ(nFailed, 0);
}

// Eight threads on one document, each going through every engine in its own order.
TEST(Threads, OneDocumentSharedByEightThreads)
{
    SMemory in(Pdf());
    TVorlexPdf_Document* const pDocument = VorlexPdf_Document_OpenA(&in.desc, nullptr);
    ASSERT_NE(pDocument, nullptr);
    auto const& engines = Engines();
    int const nFailed = RunThreads(8, static_cast<int>(engines.size()), [&](int t, int r) {
        auto const& engine = engines[static_cast<size_t>(t + r) % engines.size()];
        bool const b = engine.second(pDocument);
        if (!b)
            std::fprintf(stderr, "%s failed on the shared document\n", engine.first);
        return b;
    });
    EXPECT_EQ(nFailed, 0);
    // Text from one document in eight threads at once, as a service would.
    EXPECT_EQ(RunThreads(8, 5, [&](int, int) { return engines[0].second(pDocument); }), 0);
    VorlexPdf_Document_Close(pDocument);
}
