// Every engine, one after the other in one process, on a real file: TeX's petiteannonce
// example (texlive-latex-extra-doc), whose fonts, images and colour spaces bring in most of the
// libraries loaded on first use. Under the sanitizers the process must end normally so that
// the leak check runs over everything the engines left behind; the test's own run checks
// the engines, its ctest run (with detect_leaks=1) the exit.
#include "vorlex_sdk.h"

#include "engines_testutil.h"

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

using capi_engines::Released;
using capi_engines::SMemory;
using capi_engines::TEngine;

std::vector<std::pair<char const*, TEngine>> const& Engines()
{
    static std::vector<std::pair<char const*, TEngine>> const engines = capi_engines::MakeEngines(0, 1);
    return engines;
}

char const* const kFile = "/usr/share/doc/texlive-doc/latex/petiteannonce/petiteannonceexample.pdf";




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
