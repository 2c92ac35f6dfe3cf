// PDF/A validation and analysis through the C API against the engine on the same inputs:
// the findings a W handler receives are the records of PDF::CValidator (message, category,
// page, object number), the verdict and the conformance checked are the engine's; the
// analysis's verdict is that of the validator prepared for conversion; a document whose
// stream no longer opens fails with "Invalid input document."; a group-0x342 finding
// recommends conversion without making the document non-conforming.
#include "capi_testutil.h"
#include "capi_usage_testutil.h"

#include <rudadu/document/pdfdoc.h>
#include <rudadu/pdfaconv/pdffileconverter.h>
#include <rudadu/pdfa/pdfvalidator.h>
#include <rudadu/syntax/pdffile.h>

#include <duzuru/system/ruverrorhandlers.h>
#include <duzuru/system/ruvfilestream.h>

#include "vorlex_test_records.h"
#include "vorlex_test_tools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace {

using TFinding = std::tuple<std::string, int, int, int, std::string>;

// Turns one finding into a tuple of message, category, page, object number and data part. The
// context must be the vector the test passed when adding the handler. A null data part is stored
// as "-", the placeholder RunEngine uses too, so both lists can be compared with a plain ==. The
// unnamed parameter takes no part in the comparison.
void Collect(void* pContext, TVorlex_Char16 const* szDataPart, TVorlex_Char16 const* szMessage,
             TVorlexPdfAValidation_ErrorCategory iCategory, TVorlex_Char16 const*, int iPageNo, int iObjectNo)
{
    static_cast<std::vector<TFinding>*>(pContext)->emplace_back(vorlex_test::Utf8(szMessage), iCategory, iPageNo,
                                                                iObjectNo, szDataPart ? vorlex_test::Utf8(szDataPart)
                                                                                      : std::string("-"));
}

class PdfAValidation : public ::testing::Test {
protected:
    // Runs once for the whole suite, so the script builds the fixtures a single time and every
    // test reads the same folder. The exit status is kept instead of asserted, which lets SetUp
    // turn a machine without the tools into skipped tests and not failed ones.
    static void SetUpTestSuite()
    {
        s_folder = vorlex_test::NewScratchFolder("capi_pdfa");
        int iStatus = 0;
        vorlex_test::RunCommand("/usr/bin/python3 " +
                                    vorlex_test::ShellQuote(PDFA_FIXTURES_SCRIPT) +
                                    " " + vorlex_test::ShellQuote(s_folder) + " >/dev/null 2>&1",
                                &iStatus);
        s_bMade = iStatus == 0;
    }
    void SetUp() override
    {
        // GTEST_SKIP in SetUp keeps the test body from running, so no test meets a fixture that
        // was not made.
        if (!s_bMade)
            GTEST_SKIP() << "the fixtures need /usr/bin/python3 with reportlab and pikepdf, and gs";
    }
    static std::string Path(char const* szName) { return s_folder + "/" + szName; }

    // Both are static because SetUpTestSuite is static and gtest creates a new fixture object for
    // each test; ordinary members would lose the values between tests.
    static std::string s_folder;
    static bool s_bMade;
};

std::string PdfAValidation::s_folder;
bool PdfAValidation::s_bMade = false;

// Holds one input file open for the length of a scope. pDoc stays null when either the descriptor
// or the document cannot be made, so tests assert it before use. Do not copy an instance: both
// copies would release the same document.
struct CInput {
    TVorlexSys_StreamDescriptor desc{};
    TVorlexPdf_Document* pDoc = nullptr;
    explicit CInput(std::string const& path)
    {
        if (VorlexSys_PathStreamDescriptor_CreateA(&desc, path.c_str(), 1))
            pDoc = VorlexPdf_Document_OpenA(&desc, nullptr);
    }
    ~CInput()
    {
        // The document goes before its descriptor, because it was opened on that descriptor and
        // may use it until it is released.
        if (pDoc)
            Vorlex_Release(pDoc);
        VorlexSys_PathStreamDescriptor_Close(&desc);
    }
};

// The engine's records of one validation, as the handler sees them, and its verdict.
struct CEngineRun {
    std::vector<TFinding> findings;
    bool bConforming = false;
    int iChecked = 0;
};

// Validates the file a second time with the engine's own classes, on a stream of its own, to get
// the reference for the C API's result. bPrepare sets both the preparation for conversion and
// strict mode: false mirrors Validate, true mirrors Analyze. The checks are EXPECT and not ASSERT
// because gtest's fatal assertions work only in functions that return void.
CEngineRun RunEngine(std::string const& path, TPDFCompliance compliance, bool bPrepare)
{
    CEngineRun run;
    RUV::CAPIErrorHandler handler;
    handler.SetReportingLevel(RUV::CErrorHandler::eReportWarnings);
    PDF::CDocument document(&handler);
    document.GetFile()->SetFileName("");
    PDF::CValidator validator(&document);
    validator.SetPrepareToConvert(bPrepare);
    validator.m_bStrictMode = bPrepare;
    RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> const pStream(
        new RUV::CFileStream(path.c_str(), RUV::CFileStream::eRead));
    EXPECT_TRUE(validator.Open(pStream.get(), PDF::CTextString(""), compliance));
    EXPECT_TRUE(validator.Validate());
    run.bConforming = validator.IsConforming();
    // The conformance is read back from the file after validation and not taken from the argument,
    // so the tests compare what was really checked. It must be read before the document is closed
    // below.
    run.iChecked = document.GetFile()->GetValidateCompliance().GetCompliance();
    auto& observer = validator.GetObserver();
    // The findings are compared as vectors, so their order counts: the records are put in index
    // order to match the order in which the handler is called.
    observer.Sort(PDF::CErrorRecorder::eOrderIndex);
    for (int i = 0; i < observer.GetCount(); ++i) {
        PDF::CErrorRecorder::CError const* p = observer.GetError(i);
        // The engine's verdict line is its own: the C API never reports it.
        if (p->m_code == 0x83410612u)
            continue;
        // A file name that is missing, empty or the text "(null)" becomes "-", which is what
        // Collect stores for a null data part. Without this a finding on the outer document would
        // differ in its last field only.
        std::string const file = p->m_szFile ? vorlex_test::Utf8(p->m_szFile) : std::string();
        run.findings.emplace_back(vorlex_test::Utf8(p->m_szMessage), p->m_nCategory, p->m_nPage, p->m_nObjNo,
                                  file.empty() || file == "(null)" ? std::string("-") : file);
    }
    // The validator was built on the document, so it is closed first. The findings hold their own
    // strings and stay valid afterwards.
    validator.Close();
    document.Close();
    return run;
}

TEST_F(PdfAValidation, FindingsAreTheEnginesRecords)
{
    // plain.pdf appears twice to check one input against two parts, 0x1701 (PDF/A-2b) and 0x1401
    // (PDF/A-1b). The other rows vary the input and the level asked, such as 0x1713 (PDF/A-3a) for
    // pdfa2b.pdf.
    struct SCase {
        char const* szFile;
        int iConformance;
    } const cases[] = {{"plain.pdf", 0x1701}, {"plain.pdf", 0x1401}, {"pdfa2b.pdf", 0x1713},
                       {"pdfa2u.pdf", 0x1702}, {"signed.pdf", 0x1702}, {"pages40.pdf", 0x1703}};
    for (SCase const& c : cases) {
        SCOPED_TRACE(c.szFile);
        CInput const input(Path(c.szFile));
        ASSERT_NE(input.pDoc, nullptr);
        std::vector<TFinding> findings;
        TVorlexPdfAValidation_Validator* const pValidator = VorlexPdfAValidation_Validator_New();
        // The address of findings is the context that Collect casts back, so the vector must
        // outlive the Validate call.
        VorlexPdfAValidation_Validator_AddErrorHandlerW(pValidator, &findings, Collect);
        TVorlexPdfAValidation_ValidationOptions* const pOptions = VorlexPdfAValidation_ValidationOptions_New();
        // The setter takes the conformance by address, so the value needs a variable of the API's
        // type.
        TVorlexPdf_Conformance const conformance = c.iConformance;
        VorlexPdfAValidation_ValidationOptions_SetConformance(pOptions, &conformance);
        TVorlexPdfAValidation_ValidationResult* const pResult =
            VorlexPdfAValidation_Validator_Validate(pValidator, input.pDoc, pOptions);
        ASSERT_NE(pResult, nullptr) << Vorlex_GetLastError();
        CEngineRun const engine = RunEngine(Path(c.szFile), c.iConformance, false);
        EXPECT_EQ(findings, engine.findings);
        // Two empty lists would also compare equal. This line makes sure that findings were
        // delivered at all.
        EXPECT_FALSE(findings.empty());
        EXPECT_EQ(VorlexPdfAValidation_ValidationResult_IsConforming(pResult) != 0, engine.bConforming);
        EXPECT_EQ(VorlexPdfAValidation_ValidationResult_GetConformance(pResult), engine.iChecked);
        Vorlex_Release(pResult);
        Vorlex_Release(pOptions);
        Vorlex_Release(pValidator);
    }
}

// Passes null options, so the result shows the analysis defaults: they must agree with an engine
// run at 0x1701, prepared for conversion and in strict mode. Only the verdict and the conformance
// are compared here, not the findings.
TEST_F(PdfAValidation, AnalysisVerdictIsTheConversionValidators)
{
    for (char const* szFile : {"plain.pdf", "pdfa2b.pdf", "signed.pdf"}) {
        SCOPED_TRACE(szFile);
        CInput const input(Path(szFile));
        ASSERT_NE(input.pDoc, nullptr);
        TVorlexPdfAValidation_Validator* const pValidator = VorlexPdfAValidation_Validator_New();
        TVorlexPdfAValidation_AnalysisResult* const pResult =
            VorlexPdfAValidation_Validator_Analyze(pValidator, input.pDoc, nullptr);
        ASSERT_NE(pResult, nullptr) << Vorlex_GetLastError();
        CEngineRun const engine = RunEngine(Path(szFile), 0x1701, true);
        EXPECT_EQ(VorlexPdfAValidation_AnalysisResult_IsConforming(pResult) != 0, engine.bConforming);
        EXPECT_EQ(VorlexPdfAValidation_AnalysisResult_GetConformance(pResult), engine.iChecked);
        Vorlex_Release(pResult);
        Vorlex_Release(pValidator);
    }
}

// The level the engine's upgrade gives from the premises of its own analysis.
TPDFCompliance EngineRecommendation(std::string const& path, TPDFCompliance target)
{
    RUV::CAPIErrorHandler handler;
    PDF::CFileConverter converter(&handler);
    converter.SetCompliance(target);
    TPDFCompliance result = 0;
    {
        // The inner block ends the life of the validator and then of the stream before
        // converter.Close() runs. The validator is declared after the stream, so it is destroyed
        // first.
        RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> const pStream(
            new RUV::CFileStream(path.c_str(), RUV::CFileStream::eRead));
        std::unique_ptr<PDF::CValidator> const pValidator(converter.DoOpen(pStream.get(), PDF::CTextString("")));
        // An EXPECT does not leave the function, so the null check that follows is still needed
        // when opening fails.
        EXPECT_TRUE(pValidator && converter.DoValidate(pValidator.get()));
        if (pValidator) {
            PDF::CCompliance const checked(
                converter.GetInputDocument()->GetFile()->GetValidateCompliance().GetCompliance());
            // Part 0 stands for a checked conformance that is not PDF/A, as with the target
            // 0x1700.
            int const nPart = checked.IsPDFA() ? checked.GetPDFAPart() : 0;
            PDF::CPdfALevelPremise tagging;
            PDF::CPdfALevelPremise unicode;
            converter.GetPdfALevelPremises(nPart, pValidator->GetTaggingFlags(), tagging, unicode);
            // Without a PDF/A part the upgrade starts from part 2. Traced with the checked
            // conformance equal to the target: 0x1700 gives part 0, then base part 2 and 0x1701;
            // 0x1711 gives part 3 and stays 0x1711; 0x1401 gives part 1 and stays 0x1401. The
            // start is level b in each case, which AutoLevelUpgrade may then raise.
            int const nBase = nPart == 0 ? 2 : nPart;
            TPDFCompliance const base = nBase == 1 ? 0x1401 : nBase == 3 ? 0x1711 : 0x1701;
            result = PDF::CConverter::AutoLevelUpgrade(base, tagging, unicode);
        }
    }
    converter.Close();
    return result;
}

TEST_F(PdfAValidation, RecommendedConformanceIsTheEnginesUpgrade)
{
    // Counts the recommendations above level b over all files and targets, for the check after the
    // loops.
    int nRaised = 0;
    for (char const* szFile : {"plain.pdf", "tagged.pdf", "pdfa2u.pdf"}) {
        for (int iTarget : {0x1401, 0x1701, 0x1711, 0x1700}) {
            SCOPED_TRACE(std::string(szFile) + " " + std::to_string(iTarget));
            CInput const input(Path(szFile));
            ASSERT_NE(input.pDoc, nullptr);
            TVorlexPdfAValidation_Validator* const pValidator = VorlexPdfAValidation_Validator_New();
            TVorlexPdfAValidation_AnalysisOptions* const pOptions = VorlexPdfAValidation_AnalysisOptions_New();
            // Unlike the validation options, the analysis options take the conformance by value.
            VorlexPdfAValidation_AnalysisOptions_SetConformance(pOptions, iTarget);
            TVorlexPdfAValidation_AnalysisResult* const pResult =
                VorlexPdfAValidation_Validator_Analyze(pValidator, input.pDoc, pOptions);
            ASSERT_NE(pResult, nullptr) << Vorlex_GetLastError();
            int const iRecommended = VorlexPdfAValidation_AnalysisResult_GetRecommendedConformance(pResult);
            EXPECT_EQ(iRecommended, static_cast<int>(EngineRecommendation(Path(szFile), iTarget)));
            // The part checked, at a level the premises allow.
            int const iPart = iTarget == 0x1401 ? 0x1400 : iTarget == 0x1711 ? 0x1710 : 0x1700;
            // The mask drops the last hex digit, which holds the level: 0x1702 & 0xFFF0 is 0x1700.
            // A recommendation may therefore change the level but not the part, and the target
            // 0x1700 has to end in part 2.
            EXPECT_EQ(iRecommended & 0xFFF0, iPart);
            if (getenv("PDFA_TEST_VERBOSE"))
                std::printf("%s 0x%X -> 0x%X\n", szFile, iTarget, iRecommended);
            // A last digit of 1 is level b; 2 (level u) and 3 (level a) are the raised ones.
            if ((iRecommended & 0xF) > 1)
                ++nRaised;
            Vorlex_Release(pResult);
            Vorlex_Release(pOptions);
            Vorlex_Release(pValidator);
        }
    }
    // Some input meets a premise: the upgrade is seen at work.
    EXPECT_GT(nRaised, 0);
}

// A memory descriptor whose bytes are overwritten after the document was opened: the
// engines reopen the input and fail.
TEST_F(PdfAValidation, InputThatNoLongerOpens)
{
    // The bytes are held in memory so that the test can change them under an open document.
    std::string const bytes = vorlex_test::ReadFile(Path("plain.pdf"));
    TVorlexSys_StreamDescriptor desc{};
    ASSERT_TRUE(VorlexSys_MemoryStreamDescriptor_Create(&desc));
    ASSERT_EQ(desc.pfWrite(desc.pHandle, bytes.data(), bytes.size()), static_cast<ptrdiff_t>(bytes.size()));
    // Writing leaves the position behind the last byte; opening has to start at the beginning.
    desc.pfSeek(desc.pHandle, 0);
    TVorlexPdf_Document* const pDoc = VorlexPdf_Document_OpenA(&desc, nullptr);
    ASSERT_NE(pDoc, nullptr);
    // The filler is spaces, despite the variable's name, and exactly as long as the PDF. The
    // stream keeps its length and only its content stops being a PDF.
    std::string const zeros(bytes.size(), ' ');
    desc.pfSeek(desc.pHandle, 0);
    desc.pfWrite(desc.pHandle, zeros.data(), zeros.size());
    TVorlexPdfAValidation_Validator* const pValidator = VorlexPdfAValidation_Validator_New();
    // Validate and Analyze are both tried on the same broken document, and each must return null
    // with code 3 and the same text. The error is read right after each call, before another API
    // call can replace it.
    EXPECT_EQ(VorlexPdfAValidation_Validator_Validate(pValidator, pDoc, nullptr), nullptr);
    EXPECT_EQ(Vorlex_GetLastError(), 3);
    EXPECT_EQ(capitest::LastMessage(), "Invalid input document.");
    EXPECT_EQ(VorlexPdfAValidation_Validator_Analyze(pValidator, pDoc, nullptr), nullptr);
    EXPECT_EQ(Vorlex_GetLastError(), 3);
    EXPECT_EQ(capitest::LastMessage(), "Invalid input document.");
    Vorlex_Release(pValidator);
    Vorlex_Release(pDoc);
    VorlexSys_MemoryStreamDescriptor_Close(&desc);
}

// The events of the actions as the event service logs them, one line per event:
// "subfeature|error|message|pages|validation conformance|analysis conformance|strict mode".
std::vector<std::string> LoggedEvents(usagetest::CService const& service)
{
    std::string const log = usagetest::TempPath("pdfa-log");
    std::string const script = usagetest::TempPath("pdfa-events.py");
    std::string text;
    // One logged request per line, since the script parses the file line by line.
    for (std::string const& line : service.Log())
        text += line + "\n";
    vorlex_test::WriteFile(log, text);
    // A request body may be one event or a list of events, so a single one is wrapped in a list.
    // Absent fields print as "-". The strict mode is printed the way Python writes a boolean,
    // which is why the expected lines contain "False" and not 0.
    vorlex_test::WriteFile(script,
                           "import json, sys\n"
                           "for line in open(sys.argv[1]):\n"
                           "    body = json.loads(line)['body']\n"
                           "    for e in (body if isinstance(body, list) else [body]):\n"
                           "        p = e['payload']\n"
                           "        v = p.get('validationOptions', {})\n"
                           "        a = p.get('analysisOptions', {})\n"
                           "        print('|'.join(str(x) for x in [p.get('subfeature'), p.get('error', '-'),\n"
                           "              p.get('errorMessage', '-'), p.get('pages'), v.get('conformance', '-'),\n"
                           "              a.get('conformance', '-'), a.get('strictMode', '-')]))\n");
    std::string const out = vorlex_test::RunCommand(vorlex_test::Python() + " " + vorlex_test::ShellQuote(script) +
                                                    " " + vorlex_test::ShellQuote(log));
    std::vector<std::string> lines;
    size_t start = 0;
    // Only text ended by a newline becomes a line. For "a\nb\n" the loop takes "a" at 0, moves
    // start to 2, takes "b", and stops when no newline is left, so no empty last entry appears.
    for (size_t end; (end = out.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(out.substr(start, end - start));
    return lines;
}

// Failed checks send no event; a document that no longer opens and every success send one.
TEST_F(PdfAValidation, UsageEvents)
{
    usagetest::CService service;
    ASSERT_NE(service.Port(), 0);
    Vorlex_Initialize();
    // Tracking is pointed at the local test service before it is switched on, so no event of this
    // test goes elsewhere.
    ASSERT_EQ(Vorlex_Sdk_SetUsageTrackingServiceA(service.Url().c_str(), usagetest::kKey, usagetest::kIV), 1);
    ASSERT_EQ(Vorlex_Sdk_SetUsageTracking(1), 1);
    {
        // The block closes the input and releases the other objects before Vorlex_Uninitialize is
        // called.
        CInput const input(Path("pages40.pdf"));
        ASSERT_NE(input.pDoc, nullptr);
        TVorlexPdfAValidation_Validator* const pValidator = VorlexPdfAValidation_Validator_New();
        TVorlexPdfAValidation_ValidationOptions* const pOptions = VorlexPdfAValidation_ValidationOptions_New();
        TVorlexPdf_Conformance const conformance = 0x1702;
        VorlexPdfAValidation_ValidationOptions_SetConformance(pOptions, &conformance);
        TVorlexPdfAValidation_AnalysisOptions* const pAnalysisOptions = VorlexPdfAValidation_AnalysisOptions_New();
        VorlexPdfAValidation_AnalysisOptions_SetConformance(pAnalysisOptions, 0x1713);
        VorlexPdfAValidation_AnalysisOptions_SetStrictMode(pAnalysisOptions, 0);

        // Three calls refused by the argument checks: no validator, no document, and validation
        // options given as analysis options. None of them has a line in the expected list.
        EXPECT_EQ(VorlexPdfAValidation_Validator_Validate(nullptr, input.pDoc, pOptions), nullptr);
        EXPECT_EQ(VorlexPdfAValidation_Validator_Validate(pValidator, nullptr, pOptions), nullptr);
        EXPECT_EQ(VorlexPdfAValidation_Validator_Analyze(
                      pValidator, input.pDoc, reinterpret_cast<TVorlexPdfAValidation_AnalysisOptions*>(pOptions)),
                  nullptr);
        TVorlexPdfAValidation_ValidationResult* const pResult =
            VorlexPdfAValidation_Validator_Validate(pValidator, input.pDoc, pOptions);
        ASSERT_NE(pResult, nullptr);
        Vorlex_Release(pResult);
        TVorlexPdfAValidation_AnalysisResult* const pAnalysis =
            VorlexPdfAValidation_Validator_Analyze(pValidator, input.pDoc, pAnalysisOptions);
        ASSERT_NE(pAnalysis, nullptr);
        Vorlex_Release(pAnalysis);
        // Null options: the event carries no analysis options, so both of their columns read "-"
        // in the third expected line.
        TVorlexPdfAValidation_AnalysisResult* const pDefault =
            VorlexPdfAValidation_Validator_Analyze(pValidator, input.pDoc, nullptr);
        ASSERT_NE(pDefault, nullptr);
        Vorlex_Release(pDefault);

        // The same overwritten input as in InputThatNoLongerOpens, this time for its event. The
        // call fails but has passed the argument checks, so it is reported with its error and a
        // page count.
        std::string const bytes = vorlex_test::ReadFile(Path("plain.pdf"));
        TVorlexSys_StreamDescriptor desc{};
        ASSERT_TRUE(VorlexSys_MemoryStreamDescriptor_Create(&desc));
        desc.pfWrite(desc.pHandle, bytes.data(), bytes.size());
        desc.pfSeek(desc.pHandle, 0);
        TVorlexPdf_Document* const pBroken = VorlexPdf_Document_OpenA(&desc, nullptr);
        ASSERT_NE(pBroken, nullptr);
        std::string const blanks(bytes.size(), ' ');
        desc.pfSeek(desc.pHandle, 0);
        desc.pfWrite(desc.pHandle, blanks.data(), blanks.size());
        EXPECT_EQ(VorlexPdfAValidation_Validator_Validate(pValidator, pBroken, nullptr), nullptr);
        Vorlex_Release(pBroken);
        VorlexSys_MemoryStreamDescriptor_Close(&desc);

        Vorlex_Release(pAnalysisOptions);
        Vorlex_Release(pOptions);
        Vorlex_Release(pValidator);
    }
    Vorlex_Uninitialize();
    // The log is read only after Vorlex_Uninitialize, when the calls and the releases are done.
    std::vector<std::string> const events = LoggedEvents(service);
    // The lists are compared whole and in call order, so an extra event fails the test as surely
    // as a missing one. The second line shows 0x1713 as PDF/A-3a and strict mode 0 as "False".
    std::vector<std::string> const expected = {
        "Validate|-|-|40|PDF/A-2u|-|-",
        "Analyze|-|-|40|-|PDF/A-3a|False",
        "Analyze|-|-|40|-|-|-",
        "Validate|eVorlex_Error_IllegalArgument|Invalid input document.|1|-|-|-",
    };
    EXPECT_EQ(events, expected);
    // These settings belong to the library and not to an object of this test, so they are undone
    // here for tests that run later in the same process.
    Vorlex_Sdk_SetUsageTracking(0);
    Vorlex_Sdk_SetUsageTrackingServiceA(nullptr, nullptr, nullptr);
}

} // namespace
