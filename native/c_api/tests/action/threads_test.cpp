// Threads through libVorlexSdk.so: every engine in eight threads at once, each on a
// document (or image) of its own, and eight threads sharing one document across the engines. Every
// call must succeed with the same result as alone; the ThreadSanitizer build
// (-DVORLEX_SANITIZE=thread) must report nothing.
#include "vorlex_sdk.h"

#include "engines_testutil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using capi_engines::Released;
using capi_engines::SMemory;
using capi_engines::TEngine;

std::vector<std::pair<char const*, TEngine>> const& Engines()
{
    static std::vector<std::pair<char const*, TEngine>> const engines = capi_engines::MakeEngines(3, 2);
    return engines;
}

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
