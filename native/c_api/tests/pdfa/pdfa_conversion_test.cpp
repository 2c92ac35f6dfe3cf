// PDF/A conversion through the C API against the engine's own file converter on the same
// inputs: the same output conformance, the same conversion events and outputs that qpdf
// accepts; and what the C API hands the engine (the truncated image quality). Fixtures
// by pdfa_conversion_c_fixtures.py beside the C test.
#include "vorlex_sdk.h"

#include "frame/capi_usage.h"
#include "pdfa/vorlex_pdfa_c_impl.h"
#include "vorlex_test_env.h"
#include "vorlex_test_tools.h"

#include <rudadu/pdfaconv/pdffileconverter.h>

#include <duzuru/system/ruvfilestream.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace {

using vorlex_test::RunCommand;
using vorlex_test::ShellQuote;

std::string const& Fixtures()
{
    static std::string const dir = [] {
        std::string const folder = vorlex_test::NewScratchFolder("pdfa-conversion");
        int status = 0;
        std::string const out =
            RunCommand(vorlex_test::Python() + " " +
                           ShellQuote(vorlex_test::SourceDir() + "/pdfa_conversion_c_fixtures.py") + " " +
                           ShellQuote(folder) + " 2>&1",
                       &status);
        if (status != 0)
            std::fprintf(stderr, "fixtures failed: %s\n", out.c_str());
        return status == 0 ? folder : std::string();
    }();
    return dir;
}

std::string Narrow(unsigned short const* sz)
{
    std::string text;
    for (; sz && *sz; ++sz)
        text += *sz < 128 ? static_cast<char>(*sz) : '?';
    return text;
}

// The engine's file converter, its events kept.
class CRecordingConverter : public PDF::CFileConverter {
public:
    using PDF::CFileConverter::CFileConverter;
    using PDF::CFileConverter::OnConversionEvent;
    void OnConversionEvent(PDF::CConversionEvents::CEvent const& event) override
    {
        m_messages.insert(Narrow(event.GetMessage()));
        PDF::CFileConverter::OnConversionEvent(event);
    }
    std::set<std::string> m_messages;
};

std::set<std::string>* g_pMessages = nullptr;

void RecordW(void*, TVorlex_Char16 const*, TVorlex_Char16 const* szMessage, TVorlexPdfAConversion_EventSeverity,
             TVorlexPdfAConversion_EventCategory, TVorlexPdfAConversion_EventCode, TVorlex_Char16 const*, int)
{
    if (g_pMessages)
        g_pMessages->insert(Narrow(szMessage));
}

struct SResult {
    int iConformance = 0;
    std::set<std::string> messages;
};

// Through the C API: analysis against the target, conversion without options.
SResult ConvertApi(std::string const& input, std::string const& output, int iTarget)
{
    SResult result;
    TVorlexSys_StreamDescriptor in{};
    TVorlexSys_StreamDescriptor out{};
    EXPECT_TRUE(VorlexSys_PathStreamDescriptor_CreateA(&in, input.c_str(), 1));
    EXPECT_TRUE(VorlexSys_PathStreamDescriptor_CreateA(&out, output.c_str(), 0));
    TVorlexPdf_Document* const pDocument = VorlexPdf_Document_OpenA(&in, nullptr);
    TVorlexPdfAValidation_Validator* const pValidator = VorlexPdfAValidation_Validator_New();
    TVorlexPdfAValidation_AnalysisOptions* const pOptions = VorlexPdfAValidation_AnalysisOptions_New();
    VorlexPdfAValidation_AnalysisOptions_SetConformance(pOptions, iTarget);
    TVorlexPdfAValidation_AnalysisResult* const pAnalysis =
        VorlexPdfAValidation_Validator_Analyze(pValidator, pDocument, pOptions);
    TVorlexPdfAConversion_Converter* const pConverter = VorlexPdfAConversion_Converter_New();
    VorlexPdfAConversion_Converter_AddConversionEventHandlerW(pConverter, nullptr, RecordW);
    g_pMessages = &result.messages;
    TVorlexPdf_Document* const pConverted =
        VorlexPdfAConversion_Converter_Convert(pConverter, pAnalysis, pDocument, &out, nullptr, nullptr);
    g_pMessages = nullptr;
    EXPECT_TRUE(pConverted) << Vorlex_GetLastError();
    if (pConverted) {
        TVorlexPdf_Conformance iConformance = 0;
        VorlexPdf_Document_GetConformance(pConverted, &iConformance);
        result.iConformance = iConformance;
        Vorlex_Release(pConverted);
    }
    Vorlex_Release(pConverter);
    if (pAnalysis)
        Vorlex_Release(pAnalysis);
    Vorlex_Release(pOptions);
    Vorlex_Release(pValidator);
    if (pDocument)
        Vorlex_Release(pDocument);
    VorlexSys_PathStreamDescriptor_Close(&out);
    VorlexSys_PathStreamDescriptor_Close(&in);
    return result;
}

// Through the engine: the file converter at the conformance the C API reached (its own
// automatic upgrade changes the part only), forced to convert.
SResult ConvertEngine(std::string const& input, std::string const& output, int iTarget)
{
    SResult result;
    RUV::CAPIErrorHandler handler;
    CRecordingConverter converter(&handler);
    converter.SetCompliance(static_cast<TPDFCompliance>(iTarget));
    converter.m_bAutoUpgrade = true;
    converter.m_bForceConversion = true;
    RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> const pInput(new RUV::CFileStream(input.c_str(), RUV::CFileStream::eRead));
    PDF::CByteStreamPtr pOutput(new RUV::CFileStream(output.c_str(), RUV::CFileStream::eWrite));
    int const nResult = converter.Convert(pInput.get(), PDF::CTextString(), pOutput);
    // The file converter also fails a run whose events fall in its error categories; the C
    // API knows no such categories.
    EXPECT_TRUE(nResult == PDF::CFileConverter::eConverted || nResult == PDF::CFileConverter::eConversionErrors)
        << nResult << " " << Narrow(handler.GetLastErrorMessage());
    pOutput = nullptr;
    result.messages = converter.m_messages;
    TVorlexSys_StreamDescriptor in{};
    if (VorlexSys_PathStreamDescriptor_CreateA(&in, output.c_str(), 1)) {
        if (TVorlexPdf_Document* const pDocument = VorlexPdf_Document_OpenA(&in, nullptr)) {
            TVorlexPdf_Conformance iConformance = 0;
            VorlexPdf_Document_GetConformance(pDocument, &iConformance);
            result.iConformance = iConformance;
            Vorlex_Release(pDocument);
        }
        VorlexSys_PathStreamDescriptor_Close(&in);
    }
    return result;
}

bool QpdfAccepts(std::string const& path)
{
    int status = 0;
    RunCommand("qpdf --check " + ShellQuote(path) + " >/dev/null 2>&1", &status);
    return status == 0;
}

TEST(PdfAConversionApi, SameAsTheEngine)
{
    ASSERT_FALSE(Fixtures().empty());
    struct SCase {
        char const* szInput;
        int iTarget;
    };
    for (SCase const& c : {SCase{"plainoi.pdf", 0x1701}, SCase{"taggedoi.pdf", 0x1711}, SCase{"twofiles.pdf", 0x1401},
                           SCase{"twofiles.pdf", 0x1711}, SCase{"threeoi.pdf", 0x1701},
                           SCase{"brokenxref.pdf", 0x1701}}) {
        SCOPED_TRACE(std::string(c.szInput) + " " + std::to_string(c.iTarget));
        std::string const input = Fixtures() + "/" + c.szInput;
        std::string const stem = Fixtures() + "/" + std::to_string(c.iTarget) + "-" + c.szInput;
        SResult ours = ConvertApi(input, stem + ".api.pdf", c.iTarget);
        SResult const engine = ConvertEngine(input, stem + ".engine.pdf", ours.iConformance);
        EXPECT_NE(ours.iConformance, 0);
        EXPECT_EQ(ours.iConformance, engine.iConformance);
        // For PDF/A-1 the C API names each embedded file it removes; the file converter
        // leaves them to the copy's rules, which drop them silently.
        if ((c.iTarget & 0xFF00) == 0x1400) {
            std::set<std::string> removed;
            for (auto it = ours.messages.begin(); it != ours.messages.end();)
                it = it->rfind("Removed embedded file '", 0) == 0 ? (removed.insert(*it), ours.messages.erase(it))
                                                                  : std::next(it);
            EXPECT_EQ(removed, (std::set<std::string>{"Removed embedded file 'a.txt'.",
                                                      "Removed embedded file 'b.txt'."}));
        }
        EXPECT_EQ(ours.messages, engine.messages);
        EXPECT_TRUE(QpdfAccepts(stem + ".api.pdf"));
        EXPECT_TRUE(QpdfAccepts(stem + ".engine.pdf"));
    }
}

// The image quality reaches the engine times 100, truncated; a conversion that the level
// premises refuse keeps the analysis and its converter.
TEST(PdfAConversionApi, ImageQualityTruncated)
{
    ASSERT_FALSE(Fixtures().empty());
    std::string const input = Fixtures() + "/plainoi.pdf";
    TVorlexSys_StreamDescriptor in{};
    TVorlexSys_StreamDescriptor out{};
    ASSERT_TRUE(VorlexSys_PathStreamDescriptor_CreateA(&in, input.c_str(), 1));
    ASSERT_TRUE(VorlexSys_MemoryStreamDescriptor_Create(&out));
    TVorlexPdf_Document* const pDocument = VorlexPdf_Document_OpenA(&in, nullptr);
    TVorlexPdfAValidation_Validator* const pValidator = VorlexPdfAValidation_Validator_New();
    TVorlexPdfAValidation_AnalysisResult* const pAnalysis =
        VorlexPdfAValidation_Validator_Analyze(pValidator, pDocument, nullptr);
    ASSERT_TRUE(pAnalysis);
    TVorlexPdfAConversion_Converter* const pConverter = VorlexPdfAConversion_Converter_New();
    for (double const dQuality : {0.555, 0.8, 0.01, 1.0}) {
        TVorlexPdfAConversion_ConversionOptions* const pOptions = VorlexPdfAConversion_ConversionOptions_New();
        TVorlexPdf_Conformance const a2a = 0x1703;
        VorlexPdfAConversion_ConversionOptions_SetConformance(pOptions, &a2a);
        ASSERT_TRUE(VorlexPdfAConversion_ConversionOptions_SetImageQuality(pOptions, dQuality));
        EXPECT_FALSE(VorlexPdfAConversion_Converter_Convert(pConverter, pAnalysis, pDocument, &out, pOptions, nullptr));
        EXPECT_EQ(Vorlex_GetLastError(), 18);
        auto* const pResult = static_cast<TVorlexPdfAValidation_AnalysisResult*>(HandleObject(pAnalysis));
        ASSERT_TRUE(pResult->GetConverter());
        EXPECT_EQ(pResult->GetConverter()->m_iImageQuality, static_cast<int>(dQuality * 100.0)) << dQuality;
        Vorlex_Release(pOptions);
    }
    EXPECT_EQ(static_cast<TVorlexPdfAValidation_AnalysisResult*>(HandleObject(pAnalysis))
                  ->GetConverter()
                  ->m_iImageQuality,
              100);
    EXPECT_EQ(static_cast<int>(0.555 * 100.0), 55);
    Vorlex_Release(pConverter);
    Vorlex_Release(pAnalysis);
    Vorlex_Release(pValidator);
    Vorlex_Release(pDocument);
    VorlexSys_MemoryStreamDescriptor_Close(&out);
    VorlexSys_PathStreamDescriptor_Close(&in);
}

// Which failures of Convert send the usage event: none of the checks of the handles and
// the stream, every failure from the target conformance on, and a success.
TEST(PdfAConversionApi, UsageEvents)
{
    ASSERT_FALSE(Fixtures().empty());
    Analytics::CUsageTracker& tracker = Analytics::CUsageTracker::Instance();
    tracker.SetUsageTracking(true);
    Analytics::CAsyncEventSender& sender = tracker.GetSender();
    TVorlexSys_StreamDescriptor in{}, other{}, out{};
    ASSERT_TRUE(VorlexSys_PathStreamDescriptor_CreateA(&in, (Fixtures() + "/plainoi.pdf").c_str(), 1));
    ASSERT_TRUE(VorlexSys_PathStreamDescriptor_CreateA(&other, (Fixtures() + "/threeoi.pdf").c_str(), 1));
    ASSERT_TRUE(VorlexSys_MemoryStreamDescriptor_Create(&out));
    TVorlexPdf_Document* const pDocument = VorlexPdf_Document_OpenA(&in, nullptr);
    TVorlexPdf_Document* const pOther = VorlexPdf_Document_OpenA(&other, nullptr);
    TVorlexPdfAValidation_Validator* const pValidator = VorlexPdfAValidation_Validator_New();
    TVorlexPdfAValidation_AnalysisResult* const pAnalysis =
        VorlexPdfAValidation_Validator_Analyze(pValidator, pDocument, nullptr);
    ASSERT_TRUE(pAnalysis);
    TVorlexPdfAConversion_Converter* const pConverter = VorlexPdfAConversion_Converter_New();
    TVorlexPdfAConversion_ConversionOptions* const pOptions = VorlexPdfAConversion_ConversionOptions_New();
    TVorlexPdf_Conformance const a1b = 0x1401;
    VorlexPdfAConversion_ConversionOptions_SetConformance(pOptions, &a1b);
    TVorlexPdf_OutputOptions* const pEncrypted = VorlexPdf_OutputOptions_New();
    TVorlexPdf_Encryption* const pEncryption = VorlexPdf_Encryption_NewA("u", "o", 0);
    VorlexPdf_OutputOptions_SetEncryption(pEncrypted, pEncryption);

    // The sender waits for a batch of eight; fewer stay queued.
    auto const sent = [&](auto&& call) {
        size_t const nBefore = sender.GetQueueSize();
        call();
        return sender.GetQueueSize() - nBefore;
    };
    EXPECT_EQ(sent([&] { VorlexPdfAConversion_Converter_Convert(nullptr, pAnalysis, pDocument, &out, nullptr, nullptr); }),
              0u);
    EXPECT_EQ(sent([&] { VorlexPdfAConversion_Converter_Convert(pConverter, nullptr, pDocument, &out, nullptr, nullptr); }),
              0u);
    EXPECT_EQ(sent([&] { VorlexPdfAConversion_Converter_Convert(pConverter, pAnalysis, pDocument, nullptr, nullptr, nullptr); }),
              0u);
    EXPECT_EQ(sent([&] { VorlexPdfAConversion_Converter_Convert(pConverter, pAnalysis, pDocument, &out, pOptions, nullptr); }),
              1u);
    EXPECT_EQ(Vorlex_GetLastError(), 3);
    EXPECT_EQ(sent([&] { VorlexPdfAConversion_Converter_Convert(pConverter, pAnalysis, pOther, &out, nullptr, nullptr); }),
              1u);
    EXPECT_EQ(sent([&] { VorlexPdfAConversion_Converter_Convert(pConverter, pAnalysis, pDocument, &out, nullptr, pEncrypted); }),
              1u);
    TVorlexPdf_Document* pConverted = nullptr;
    EXPECT_EQ(sent([&] {
                  pConverted =
                      VorlexPdfAConversion_Converter_Convert(pConverter, pAnalysis, pDocument, &out, nullptr, nullptr);
              }),
              1u);
    EXPECT_TRUE(pConverted);
    tracker.SetUsageTracking(false);

    if (pConverted)
        Vorlex_Release(pConverted);
    Vorlex_Release(pEncryption);
    Vorlex_Release(pEncrypted);
    Vorlex_Release(pOptions);
    Vorlex_Release(pConverter);
    Vorlex_Release(pAnalysis);
    Vorlex_Release(pValidator);
    Vorlex_Release(pOther);
    Vorlex_Release(pDocument);
    VorlexSys_MemoryStreamDescriptor_Close(&out);
    VorlexSys_PathStreamDescriptor_Close(&other);
    VorlexSys_PathStreamDescriptor_Close(&in);
}

// The validator's file-spec and annotation documents (rudadu/tests/pdfa: the embedded-file
// and annotation fixture scripts), written once.
std::string const& RuleFixtures()
{
    static std::string const dir = [] {
        std::string const folder = vorlex_test::NewScratchFolder("pdfa-conversion-rules");
        for (char const* szScript : {"pdfvalidator_embedded_fixtures.py", "pdfvalidator_annot_fixtures.py"}) {
            int status = 0;
            std::string const out =
                RunCommand("/usr/bin/python3 " +
                               ShellQuote(vorlex_test::SourceRoot() + "/rudadu/tests/pdfa/" + szScript) + " " +
                               ShellQuote(folder) + " 2>&1",
                           &status);
            if (status != 0) {
                std::fprintf(stderr, "fixtures failed: %s\n", out.c_str());
                return std::string();
            }
        }
        return folder;
    }();
    return dir;
}

void RecordFinding(void* pContext, char const*, char const* szMessage, TVorlexPdfAValidation_ErrorCategory,
                   char const*, int, int)
{
    *static_cast<std::string*>(pContext) += std::string(szMessage ? szMessage : "") + "\n";
}

// The findings of a validation through the C API against the conformance ("" when the
// file conforms; "not opened" when it does not open).
std::string ApiFindings(std::string const& path, int iTarget)
{
    TVorlexSys_StreamDescriptor in{};
    if (!VorlexSys_PathStreamDescriptor_CreateA(&in, path.c_str(), 1))
        return "not opened";
    std::string found;
    TVorlexPdf_Document* const pDocument = VorlexPdf_Document_OpenA(&in, nullptr);
    if (!pDocument) {
        VorlexSys_PathStreamDescriptor_Close(&in);
        return "not opened";
    }
    TVorlexPdfAValidation_Validator* const pValidator = VorlexPdfAValidation_Validator_New();
    VorlexPdfAValidation_Validator_AddErrorHandlerA(pValidator, &found, RecordFinding);
    TVorlexPdfAValidation_ValidationOptions* const pOptions = VorlexPdfAValidation_ValidationOptions_New();
    TVorlexPdf_Conformance const iConformance = iTarget;
    VorlexPdfAValidation_ValidationOptions_SetConformance(pOptions, &iConformance);
    TVorlexPdfAValidation_ValidationResult* const pResult =
        VorlexPdfAValidation_Validator_Validate(pValidator, pDocument, pOptions);
    if (!pResult)
        found += "not validated\n";
    else if (VorlexPdfAValidation_ValidationResult_IsConforming(pResult))
        found.clear();
    if (pResult)
        Vorlex_Release(pResult);
    Vorlex_Release(pOptions);
    Vorlex_Release(pValidator);
    Vorlex_Release(pDocument);
    VorlexSys_PathStreamDescriptor_Close(&in);
    return found;
}

// File specs the embedded-files tree cannot hold, a portfolio schema field whose N is a
// number, an AF that is one file spec, a ModDate that is no date, an attachment without
// file spec, an action chain through a GoTo and a link with both Dest and A: the C API,
// which settles embedded files in its own bridge, and the engine's file converter both
// give outputs that the C API's validation finds conforming, with the same events.
TEST(PdfAConversionApi, RepairedFileSpecsAndLinksAsTheEngine)
{
    ASSERT_FALSE(RuleFixtures().empty());
    struct SCase {
        char const* szInput;
        std::vector<int> targets;
    };
    SCase const cases[] = {
        {"rule_no_name.pdf", {0x1701, 0x1702, 0x1711}},    {"rule_not_dict.pdf", {0x1701, 0x1702, 0x1711}},
        {"rule_collection.pdf", {0x1701, 0x1702, 0x1711}}, {"rule_af_not_array.pdf", {0x1711}},
        {"rule_params_baddate.pdf", {0x1711}},             {"fileattachment.pdf", {0x1701, 0x1711}},
        {"link_chain3.pdf", {0x1401, 0x1701}},             {"link_dest_and_action.pdf", {0x1401, 0x1711}},
    };
    for (SCase const& c : cases) {
        for (int const iTarget : c.targets) {
            SCOPED_TRACE(std::string(c.szInput) + " " + std::to_string(iTarget));
            std::string const input = RuleFixtures() + "/" + c.szInput;
            std::string const stem = RuleFixtures() + "/" + std::to_string(iTarget) + "-" + c.szInput;
            SResult const ours = ConvertApi(input, stem + ".api.pdf", iTarget);
            // The C API raises the level where the input allows it (2b to 2u); the engine
            // converts to what it reached.
            EXPECT_EQ(ours.iConformance & 0xFFF0, iTarget & 0xFFF0);
            SResult const engine = ConvertEngine(input, stem + ".engine.pdf", ours.iConformance);
            EXPECT_EQ(engine.iConformance, ours.iConformance);
            EXPECT_EQ(ApiFindings(stem + ".api.pdf", ours.iConformance), "");
            EXPECT_EQ(ApiFindings(stem + ".engine.pdf", ours.iConformance), "");
            EXPECT_EQ(ours.messages, engine.messages);
            EXPECT_TRUE(QpdfAccepts(stem + ".api.pdf"));
            EXPECT_TRUE(QpdfAccepts(stem + ".engine.pdf"));
        }
    }
}

} // namespace

namespace {

// LaTeX manuals and what the analysis for PDF/A-3 must foresee of a conversion to PDF/A-3u.
struct SUnicodeCase {
    char const* szFile;    // under the shared test data when it starts with "real/"
    bool bConverts;        // whether every shown glyph has a Unicode value
    char const* szRefusal; // the font the refusal names, when it does not convert
};

SUnicodeCase const c_unicodeCases[] = {
    // Math fonts without ToUnicode maps that name their glyphs the TeX way.
    {"real/fouridx.pdf", true, ""},
    // ToUnicode maps that lack the math extension's size variants ("summationdisplay"):
    // the glyph names give them.
    {"/usr/share/doc/texlive-doc/latex/base/ltnews35.pdf", true, ""},
    // A font table of TeX's fonts: every glyph name ("tieaccentlowercase" among them) has
    // its character.
    {"/usr/share/doc/texlive-doc/latex/base/cmfonts.pdf", true, ""},
    // A converted font whose glyph names ("c2e") only number their glyphs: each reads as
    // its code.
    {"/usr/share/doc/texlive-doc/generic/pst-fill/pst-fill-doc.pdf", true, ""},
    // A Washington Cyrillic font whose glyph names ("Tsoft") no list gives a value.
    {"/usr/share/doc/texlive-doc/fonts/amsfonts/amsfndoc.pdf", false, "WNCYR10 (glyph Tsoft"},
};

} // namespace

// The analysis recommends level u exactly when the conversion to PDF/A-3u succeeds; a
// refusal names the font and leaves the output stream as it was given.
TEST(PdfAConversionApi, AnalysisPredictsTheUnicodeLevel)
{
    int nRun = 0;
    for (SUnicodeCase const& c : c_unicodeCases) {
        std::string const file = c.szFile;
        std::string const input = file.rfind("real/", 0) == 0 ? vorlex_test::SharedTestData(file) : file;
        if (input.empty() || vorlex_test::ReadFile(input).empty())
            continue;
        ++nRun;
        SCOPED_TRACE(file);
        TVorlexSys_StreamDescriptor in{};
        TVorlexSys_StreamDescriptor out{};
        ASSERT_TRUE(VorlexSys_PathStreamDescriptor_CreateA(&in, input.c_str(), 1));
        ASSERT_TRUE(VorlexSys_MemoryStreamDescriptor_Create(&out));
        TVorlexPdf_Document* const pDocument = VorlexPdf_Document_OpenA(&in, nullptr);
        ASSERT_TRUE(pDocument);
        TVorlexPdfAValidation_Validator* const pValidator = VorlexPdfAValidation_Validator_New();
        TVorlexPdfAValidation_AnalysisOptions* const pAnalysisOptions = VorlexPdfAValidation_AnalysisOptions_New();
        TVorlexPdf_Conformance const a3b = 0x1711;
        ASSERT_TRUE(VorlexPdfAValidation_AnalysisOptions_SetConformance(pAnalysisOptions, a3b));
        TVorlexPdfAValidation_AnalysisResult* const pAnalysis =
            VorlexPdfAValidation_Validator_Analyze(pValidator, pDocument, pAnalysisOptions);
        ASSERT_TRUE(pAnalysis);
        TVorlexPdf_Conformance const recommended =
            VorlexPdfAValidation_AnalysisResult_GetRecommendedConformance(pAnalysis);
        TVorlexPdf_Conformance const a3u = 0x1712;
        EXPECT_EQ(recommended >= a3u, c.bConverts) << std::hex << recommended;
        TVorlexPdfAConversion_Converter* const pConverter = VorlexPdfAConversion_Converter_New();
        TVorlexPdfAConversion_ConversionOptions* const pOptions = VorlexPdfAConversion_ConversionOptions_New();
        VorlexPdfAConversion_ConversionOptions_SetConformance(pOptions, &a3u);
        TVorlexPdf_Document* const pOutput =
            VorlexPdfAConversion_Converter_Convert(pConverter, pAnalysis, pDocument, &out, pOptions, nullptr);
        char szMessage[512] = {};
        Vorlex_GetLastErrorMessageA(szMessage, sizeof szMessage - 1);
        // Refused exactly when the analysis recommended less.
        EXPECT_EQ(pOutput != nullptr, recommended >= a3u) << Vorlex_GetLastError() << " " << szMessage;
        EXPECT_EQ(pOutput != nullptr, c.bConverts) << szMessage;
        if (pOutput) {
            TVorlexPdf_Conformance conformance = 0;
            EXPECT_TRUE(VorlexPdf_Document_GetConformance(pOutput, &conformance));
            EXPECT_EQ(conformance, a3u) << std::hex << conformance;
            Vorlex_Release(pOutput);
        } else {
            EXPECT_NE(std::string(szMessage).find(std::string("for font ") + c.szRefusal), std::string::npos)
                << szMessage;
            EXPECT_EQ(out.pfGetLength(out.pHandle), 0);
        }
        Vorlex_Release(pOptions);
        Vorlex_Release(pConverter);
        Vorlex_Release(pAnalysis);
        Vorlex_Release(pAnalysisOptions);
        Vorlex_Release(pValidator);
        Vorlex_Release(pDocument);
        VorlexSys_MemoryStreamDescriptor_Close(&out);
        VorlexSys_PathStreamDescriptor_Close(&in);
    }
    if (nRun == 0)
        GTEST_SKIP() << "needs the shared real files or texlive-latex-base-doc";
}
