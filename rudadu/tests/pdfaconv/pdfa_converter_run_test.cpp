// The conversion run end to end on documents made at test time (reportlab, img2pdf,
// pikepdf, ghostscript's PDF/A output): each output checked by qpdf, exiftool's history,
// pdftoppm renders and our validator; the abort errors, the cannot-create result, the
// signature, structure and recovered-xref events, the validator's claimed level.
#include "pdfaconv/pdfa_converter_testutil.h"

#include "document/pdfdoc_testutil.h"

#include <rudadu/document/pdfdoc.h>
#include <rudadu/pdfa/pdfvalidator.h>
#include <rudadu/syntax/pdffile.h>

#include <vorlex_test_records.h>
#include <vorlex_test_tools.h>

#include <duzuru/system/ruvfilestream.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>

using namespace PDF;
using namespace pdfaconv;
using vorlex_test::RunCommand;
using vorlex_test::ShellQuote;

namespace {

// Both conditions count: a Fixtures() result that is not empty and a qpdf that can be found,
// because most runs here end in QpdfCheck. The optional tools, exiftool and pdftoppm, are asked
// for where they are used, so without them a test loses those checks but still runs.
bool HaveFixtures()
{
    return !Fixtures().empty() && vorlex_test::HaveTool("qpdf");
}

// This has to be a macro: GTEST_SKIP returns from the function it stands in, so inside a helper
// function it would leave the helper and the test body would go on. The do/while makes it one
// statement that takes a semicolon. It belongs at the top of a test, before a fixture is opened.
#define REQUIRE_FIXTURES()                                                                                        \
    do {                                                                                                          \
        if (!HaveFixtures())                                                                                      \
            GTEST_SKIP() << "needs /usr/bin/python3 with pikepdf, reportlab, img2pdf and Pillow, and qpdf";      \
    } while (0)

// A validator whose verdict fields a test sets after the walk.
class CRiggedValidator : public CConverterValidator {
public:
    CRiggedValidator(CConverter* pConverter, CDocument* pDocument) : CConverterValidator(pConverter, pDocument) {}
    // The rigged values are written first and the base step runs last, so whatever that step
    // derives from the verdict fields already sees them. With the order turned round, the rigged
    // values would arrive after the validator had finished.
    bool OnValidateEnd() override
    {
        // Minus one leaves the flags the walk found. Zero is a value a test can ask for (the
        // structure test does), so the condition compares with >= 0 and not with "not zero".
        if (m_nRigTagging >= 0)
            m_nTaggingFlags = m_nRigTagging;
        // This can raise the verdict but not clear it: with m_bRigSigned false, a document the
        // walk found signed stays signed. The signature test relies on that for its two signed
        // fixtures, which run with the rig off.
        if (m_bRigSigned)
            m_bSigned = true;
        // The flag goes to number 3 whatever the walk found there. The appearance test needs the
        // flag to be present, not a real annotation without an appearance.
        if (m_bRigNoAppearance)
            AddObjFlag(3, eObjFlagNoAppearance);
        return CValidator::OnValidateEnd();
    }
    int m_nRigTagging = -1;
    bool m_bRigSigned = false;
    bool m_bRigNoAppearance = false;
};

class CRiggedConverter : public CTestConverter {
public:
    explicit CRiggedConverter(RUV::CAPIErrorHandler* pHandler) : CTestConverter(pHandler) {}
    // The rig fields are copied at the moment the validator is made, so a test sets them on the
    // converter before it calls Convert. A later change to the converter's fields does not reach a
    // validator that already exists.
    CValidator* OnCreateValidator(CDocument* pDocument) override
    {
        auto* const p = new CRiggedValidator(this, pDocument);
        p->m_nRigTagging = m_nRigTagging;
        p->m_bRigSigned = m_bRigSigned;
        p->m_bRigNoAppearance = m_bRigNoAppearance;
        return p;
    }
    // These three mirror the validator's fields with the same defaults. They are kept on the
    // converter because a test has no validator to set them on before opening: Convert makes and
    // destroys it internally.
    int m_nRigTagging = -1;
    bool m_bRigSigned = false;
    bool m_bRigNoAppearance = false;
};

// The defaults describe a run that did not open: nResult stays -1 and output stays empty. Check
// bOpened first where a failed opening should be told apart from a failed conversion.
struct SRun {
    int nResult = -1;
    bool bOpened = false;
    TPDFCompliance validated = 0;
    // The path of the output file, not its bytes. It is also set when the conversion was aborted,
    // so it does not prove that a usable file was written.
    std::string output;
};

// Opens, validates and converts the file into out; the converter is the caller's.
SRun Convert(CTestConverter& converter, std::string const& input, std::string const& out)
{
    SRun run;
    // Declared before the validator and therefore destroyed after it, so this reference to the
    // input outlives the validator that was opened on it.
    RUV::CObjectPtr<RUV::CFileStream> const pIn(new RUV::CFileStream(input.c_str(), RUV::CFileStream::eRead));
    // The unique_ptr takes over the validator DoOpen returns and deletes it when Convert ends. The
    // tests therefore get the findings through the converter and the handler, not through the
    // validator.
    std::unique_ptr<CValidator> const pValidator(converter.DoOpen(pIn.get(), CTextString()));
    run.bOpened = pValidator != nullptr;
    // A null validator means the input did not open. Returning here comes before the output stream
    // is made, so such a run touches no output file.
    if (!pValidator)
        return run;
    // Read before the walk, so this is the level chosen on opening: the target, or the higher
    // level the input claims.
    run.validated = pValidator->GetCompliance().GetCompliance();
    // The return value is dropped on purpose of the sequence: conversion follows whether or not
    // the input conforms. The call itself cannot be left out, since it moves the findings, such as
    // the object flags, over to the converter that DoConvert then runs on.
    converter.DoValidate(pValidator.get());
    RUV::CObjectPtr<RUV::CFileStream> const pOut(new RUV::CFileStream(out.c_str(), RUV::CFileStream::eWrite));
    // The temporary pointer refers to the same stream as pOut, which keeps its own reference until
    // Convert returns. Callers read the file after that, when the local references to the stream
    // are gone.
    run.nResult = converter.DoConvert(pValidator.get(), CByteStreamPtr(pOut.get()));
    run.output = out;
    return run;
}

// The pages rendered at 72 dpi, as the bytes of one PPM file per page.
std::vector<std::string> Render(std::string const& path)
{
    // The prefix is the PDF's own path plus "-r", so the pages of an input and of its output get
    // different names and can be compared after both were rendered.
    std::string const prefix = path + "-r";
    RunCommand("pdftoppm -r 72 " + ShellQuote(path) + " " + ShellQuote(prefix) + " 2>/dev/null");
    std::vector<std::string> pages;
    // Pages are collected by counting up from 1 until a number has no file. A rendering that
    // failed altogether thus gives an empty list, which is why a caller checks that the list is
    // not empty before it trusts a comparison.
    for (int n = 1;; ++n) {
        std::string bytes;
        // pdftoppm pads the page number to the width of the last one, so the first page may end in
        // -1, -01 or -001. In a document of 12 pages, page 1 is found by the second pattern as -01
        // and page 12 already by the first as -12. Three patterns cover documents of up to 999
        // pages.
        for (char const* szPattern : {"%s-%d.ppm", "%s-%02d.ppm", "%s-%03d.ppm"}) {
            char sz[1024];
            std::snprintf(sz, sizeof sz, szPattern, prefix.c_str(), n);
            bytes = vorlex_test::ReadFile(sz);
            if (!bytes.empty())
                break;
        }
        if (bytes.empty())
            break;
        pages.push_back(bytes);
    }
    return pages;
}

// The same name gives the same path within a run: the link test counts on this to read back the
// file its first round wrote. Outputs that must exist side by side therefore need different names.
std::string Scratch(std::string const& name)
{
    return ScratchFile("pdfa-converter-out", name);
}

} // namespace

// Each case is a full run that must end with eResultOk, followed by checks from independent tools.
// The conversions differ in target and kind of input; text.pdf appears twice so that one document
// goes to two parts of the standard.
TEST(PdfaConverterRun, ConvertsReportlabImageAndGhostscriptOutputs)
{
    REQUIRE_FIXTURES();
    struct SCase {
        char const* szFile;
        TPDFCompliance target;
        char const* szName;
    } const cases[] = {
        {"text.pdf", ePDFA2b, "PDF/A-2b"}, {"text.pdf", ePDFA1b, "PDF/A-1b"}, {"image.pdf", ePDFA2u, "PDF/A-2u"},
        {"image.pdf", ePDFA3b, "PDF/A-3b"}, {"gs_a2.pdf", ePDFA2b, "PDF/A-2b"},
    };
    for (auto const& c : cases) {
        std::string const input = Fixtures() + "/" + c.szFile;
        // An empty read stands for a missing file here. The case is passed over instead of
        // skipping the test, so the other inputs are still converted.
        if (vorlex_test::ReadFile(input).empty())
            continue; // ghostscript missing
        SCOPED_TRACE(std::string(c.szFile) + " to " + c.szName);
        CCaptureHandler handler;
        CTestConverter converter(&handler);
        converter.SetCompliance(c.target);
        // substr(4) drops "PDF/", whose slash would be taken for a directory: "PDF/A-2b" with
        // text.pdf gives "A-2b-text.pdf". The level in the name keeps the two outputs of text.pdf
        // apart.
        std::string const out = Scratch(std::string(c.szName).substr(4) + "-" + c.szFile);
        SRun const run = Convert(converter, input, out);
        ASSERT_TRUE(run.bOpened);
        EXPECT_EQ(run.nResult, CConverter::eResultOk) << handler.m_printed;
        EXPECT_EQ(QpdfCheck(out), "");
        if (vorlex_test::HaveTool("exiftool")) {
            std::string const history = RunCommand("exiftool -s3 -XMP-xmpMM:HistoryAction -XMP-xmpMM:HistoryParameters " +
                                                   ShellQuote(out) + " 2>/dev/null");
            EXPECT_NE(history.find("converted"), std::string::npos) << history;
            EXPECT_NE(history.find(std::string("Converted to ") + c.szName), std::string::npos) << history;
            std::string const part = RunCommand("exiftool -s3 -XMP-pdfaid:Part " + ShellQuote(out) + " 2>/dev/null");
            // Character 6 of the display name is the part: in "PDF/A-2b" it is '2', so exiftool
            // must print "2" and a line end. A change to the form of szName breaks this index and
            // the substr above.
            EXPECT_EQ(part, std::string(1, c.szName[6]) + "\n");
        }
        // Renders are compared only when the converter handed over no event, because an event can
        // announce a change that is visible on the page. An input that causes events is still
        // covered by the qpdf and metadata checks.
        if (vorlex_test::HaveTool("pdftoppm") && converter.m_handed.empty()) {
            std::vector<std::string> const before = Render(input);
            std::vector<std::string> const after = Render(out);
            ASSERT_FALSE(before.empty());
            EXPECT_EQ(before.size(), after.size());
            // The loop is bounded by both lists because the size check above it is an EXPECT and
            // does not stop the test. The pages are compared inside EXPECT_TRUE, so a difference
            // prints the page number and not the bytes of two images.
            for (std::size_t i = 0; i < before.size() && i < after.size(); ++i)
                EXPECT_TRUE(before[i] == after[i]) << "page " << i + 1 << " renders differently";
        }
        // The output reopens and validates without crashing; a second converter can run
        // the post-analysis on it.
        RUV::CObjectPtr<RUV::CFileStream> const pOut(new RUV::CFileStream(out.c_str(), RUV::CFileStream::eRead));
        converter.DoPostAnalyze(pOut.get());
    }
}

// Opening alone decides the level, so this test neither validates nor converts. Each expected
// value follows from the part and level of the claim set against those of the target.
TEST(PdfaConverterRun, ValidatesAgainstTheHigherLevelTheInputClaims)
{
    REQUIRE_FIXTURES();
    struct SCase {
        char const* szFile;
        TPDFCompliance target;
        TPDFCompliance validated;
    } const cases[] = {
        {"claim2a.pdf", ePDFA2b, ePDFA2a}, // same part, higher level: the claim
        {"claim2a.pdf", ePDFA2a, ePDFA2a},
        {"claim2a.pdf", ePDFA3b, ePDFA3b}, // another part: the target
        {"claim1b.pdf", ePDFA2b, ePDFA2b}, // a lower claim: the target
        {"text.pdf", ePDFA2b, ePDFA2b},    // no claim
    };
    for (auto const& c : cases) {
        CCaptureHandler handler;
        CTestConverter converter(&handler);
        converter.SetCompliance(c.target);
        RUV::CObjectPtr<RUV::CFileStream> const pIn(
            new RUV::CFileStream((Fixtures() + "/" + c.szFile).c_str(), RUV::CFileStream::eRead));
        std::unique_ptr<CValidator> const pValidator(converter.DoOpen(pIn.get(), CTextString()));
        ASSERT_NE(pValidator, nullptr);
        EXPECT_EQ(pValidator->GetCompliance().GetCompliance(), c.validated) << c.szFile;
        EXPECT_TRUE(pValidator->GetPrepareToConvert());
        // DoConvert normally ends by closing the converter. As no conversion follows here, the
        // test closes it itself, while the validator still exists.
        converter.Close();
    }
}

// These inputs open, so the abort comes later and must show in four places: the result, the
// untouched output, the error code with its message, and the emptied event list.
TEST(PdfaConverterRun, AbortsBeforeWritingAnything)
{
    REQUIRE_FIXTURES();
    struct SCase {
        char const* szFile;
        TPDFErrorCode code;
        char const* szMessage;
    } const cases[] = {
        {"nopages.pdf", 0x80410408u, "The document contains no pages."},
        {"xfa.pdf", 0x80410117u, "The file contains unrendered XFA fields."},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.szFile);
        CCaptureHandler handler;
        CTestConverter converter(&handler);
        std::string const out = Scratch(std::string("aborted-") + c.szFile);
        SRun const run = Convert(converter, Fixtures() + "/" + c.szFile, out);
        ASSERT_TRUE(run.bOpened);
        EXPECT_EQ(run.nResult, CConverter::eResultAborted);
        // ReadFile gives an empty string for a file that is missing as well as for one without
        // content. The check therefore holds whether or not making the output stream already
        // created the file.
        EXPECT_EQ(vorlex_test::ReadFile(out), "");
        EXPECT_TRUE(handler.Has(c.code)) << handler.m_printed;
        EXPECT_NE(handler.m_printed.find(std::string("* Abort conversion: ") + c.szMessage + "\n"), std::string::npos)
            << handler.m_printed;
        // The run closed the converter: it opens again.
        EXPECT_EQ(converter.GetEvents().GetCount(), 0);
    }
}

// The same converter and validator are used for two attempts without opening again. A result of
// eResultCannotCreate must therefore leave the run open, unlike an abort or a success, which close
// it.
TEST(PdfaConverterRun, OutputThatCannotBeCreated)
{
    REQUIRE_FIXTURES();
    CCaptureHandler handler;
    CTestConverter converter(&handler);
    RUV::CObjectPtr<RUV::CFileStream> const pIn(
        new RUV::CFileStream((Fixtures() + "/text.pdf").c_str(), RUV::CFileStream::eRead));
    std::unique_ptr<CValidator> const pValidator(converter.DoOpen(pIn.get(), CTextString()));
    ASSERT_NE(pValidator, nullptr);
    converter.DoValidate(pValidator.get());
    // No stream: the default name is shown.
    EXPECT_EQ(converter.DoConvert(pValidator.get(), CByteStreamPtr()), CConverter::eResultCannotCreate);
    // The whole printed text is compared, not searched, so a second message for the same failure
    // would be noticed too.
    EXPECT_EQ(handler.m_printed, "* File output file cannot be created.\n");
    // A directory does not open for writing; the caller's name is shown.
    static unsigned short const szName[] = {'o', 'u', 't', '.', 'p', 'd', 'f', 0};
    converter.m_strOutputName = szName;
    // The handler collects text over its lifetime. Without this the comparison below would still
    // see the message of the first attempt in front of the second.
    handler.m_printed.clear();
    RUV::CObjectPtr<RUV::CFileStream> const pOut(
        new RUV::CFileStream(vorlex_test::TempDir().c_str(), RUV::CFileStream::eWrite));
    EXPECT_EQ(converter.DoConvert(pValidator.get(), CByteStreamPtr(pOut.get())), CConverter::eResultCannotCreate);
    EXPECT_EQ(handler.m_printed, "* File out.pdf cannot be created.\n");
    converter.Close();
}

// However many signature fields there are, one event per document is expected. The page number
// separates the cases: 2 for signed.pdf, and 0 for the hidden signature and for the verdict that
// has no field behind it.
TEST(PdfaConverterRun, SignatureEvents)
{
    REQUIRE_FIXTURES();
    struct SCase {
        char const* szFile;
        bool bRigSigned;
        char const* szStart;
        int nPage;
    } const cases[] = {
        {"signed.pdf", false, "Removed the ", 2},
        {"signed_hidden.pdf", false, "Removed the ", 0},
        // Signed by the validator's verdict but without a signed field.
        {"text.pdf", true, "Removed a signature.", 0},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.szFile);
        CCaptureHandler handler;
        CRiggedConverter converter(&handler);
        // Set before Convert, since the validator copies the value when it is created. For
        // text.pdf this is the sole source of the signed verdict.
        converter.m_bRigSigned = c.bRigSigned;
        SRun const run = Convert(converter, Fixtures() + "/" + c.szFile, Scratch(std::string("sig-") + c.szFile));
        ASSERT_TRUE(run.bOpened);
        EXPECT_EQ(run.nResult, CConverter::eResultOk) << handler.m_printed;
        int nSignature = 0;
        for (std::size_t i = 0; i < converter.m_handed.size(); ++i) {
            // The filter is wider than the expected wording: it takes an event that begins with
            // "Removed " and mentions a signature. An event with the wrong start, such as "Removed
            // a signature." for signed.pdf, is then counted and fails the next check, instead of
            // being passed over.
            if (converter.m_handed[i].rfind("Removed ", 0) != 0 ||
                converter.m_handed[i].find("signature") == std::string::npos)
                continue;
            ++nSignature;
            EXPECT_EQ(converter.m_handed[i].rfind(c.szStart, 0), 0u) << converter.m_handed[i];
            // m_pages runs parallel to m_handed, so index i gives the page that was reported with
            // message i.
            EXPECT_EQ(converter.m_pages[i], c.nPage);
        }
        EXPECT_EQ(nSignature, 1) << handler.m_printed;
        // Signatures are not among the default error categories.
        EXPECT_NE(handler.m_printed.find("- Signature: Removed "), std::string::npos) << handler.m_printed;
    }
}

// The status is rigged because one plain document can then stand for each outcome. Values 4 and 5
// keep the structure, 6 removes it and tells the user, 0 and 1 remove it silently. Removal and
// event are checked separately, since the last two cases differ from 6 in the event alone.
TEST(PdfaConverterRun, StructureStatusDecidesTheStructure)
{
    REQUIRE_FIXTURES();
    struct SCase {
        int nStatus;
        bool bRemoved;
        bool bEvent;
    } const cases[] = {{4, false, false}, {5, false, false}, {6, true, true}, {0, true, false}, {1, true, false}};
    for (auto const& c : cases) {
        SCOPED_TRACE(c.nStatus);
        CCaptureHandler handler;
        CRiggedConverter converter(&handler);
        converter.m_nRigTagging = c.nStatus;
        bool bRemoved = false;
        // Close empties the run's state, not the flag: read it after the run.
        SRun const run = Convert(converter, Fixtures() + "/text.pdf", Scratch("structure.pdf"));
        bRemoved = converter.m_bRemoveStructure;
        EXPECT_EQ(run.nResult, CConverter::eResultOk);
        EXPECT_EQ(bRemoved, c.bRemoved);
        bool bEvent = false;
        // The comparison binds tighter than |=, so this collects whether one of the messages
        // equals the text exactly.
        for (auto const& m : converter.m_handed)
            bEvent |= m == "Removed invalid logical structure information (tagging).";
        EXPECT_EQ(bEvent, c.bEvent);
    }
}

TEST(PdfaConverterRun, AppearanceEventAndTheInputsIdentifier)
{
    REQUIRE_FIXTURES();
    CCaptureHandler handler;
    CRiggedConverter converter(&handler);
    converter.m_bRigNoAppearance = true;
    std::string const input = Fixtures() + "/text.pdf";
    SRun const run = Convert(converter, input, Scratch("appearance.pdf"));
    EXPECT_EQ(run.nResult, CConverter::eResultOk);
    EXPECT_NE(std::find(converter.m_handed.begin(), converter.m_handed.end(),
                        "Changed appearance of some annotations because their missing appearance could not be "
                        "generated."),
              converter.m_handed.end());
    // Events name the input file.
    for (auto const& f : converter.m_files)
        EXPECT_EQ(f, input);
    // The output keeps the input's document identifier.
    auto firstId = [](std::string const& path) {
        std::string const id = RunCommand("/usr/bin/python3 -c 'import pikepdf, sys; "
                                          "print(bytes(pikepdf.open(sys.argv[1]).trailer.ID[0]).hex())' " +
                                          ShellQuote(path) + " 2>/dev/null");
        return id.empty() ? std::string("<none>") : id;
    };
    EXPECT_NE(firstId(input), "<none>");
    EXPECT_EQ(firstId(input), firstId(run.output));
}

// The script prints one line per annotation: subtype, number of Rect values, whether AP has an N
// entry, and the T of the parent field or "-". The line "/Widget 4 True name" is thus the kid
// whose parent is called "name". The last line is the length of Fields, where 3 includes the
// widget that was not listed before.
TEST(PdfaConverterRun, WidgetsAreWrittenWithTheirFields)
{
    REQUIRE_FIXTURES();
    CCaptureHandler handler;
    CTestConverter converter(&handler);
    SRun const run = Convert(converter, Fixtures() + "/form.pdf", Scratch("form.pdf"));
    ASSERT_EQ(run.nResult, CConverter::eResultOk) << handler.m_printed;
    EXPECT_EQ(QpdfCheck(run.output), "");
    // Every widget of the page keeps its rectangle and appearance; the kid keeps its
    // parent field.
    std::string const out = RunCommand(
        "/usr/bin/python3 -c 'import pikepdf, sys\n"
        "p = pikepdf.open(sys.argv[1])\n"
        "for a in p.pages[0].Annots:\n"
        "    print(str(a.get(\"/Subtype\")), len(a.get(\"/Rect\", [])), \"/N\" in a.get(\"/AP\", {}), "
        "str(a.get(\"/Parent\", {}).get(\"/T\", \"-\")))\n"
        "print(len(p.Root.AcroForm.Fields))' " +
        ShellQuote(run.output) + " 2>&1");
    // The widget outside Fields joins the field list as a root of its own.
    EXPECT_EQ(out, "/Widget 4 True name\n/Widget 4 True -\n/Widget 4 True -\n3\n");
    // Both files are rendered and compared as whole page lists, so a different page count fails as
    // well as a different picture.
    if (vorlex_test::HaveTool("pdftoppm")) {
        EXPECT_TRUE(Render(Fixtures() + "/form.pdf") == Render(run.output));
    }
}

// The input opens in spite of its broken table, and the repair shows as a printed line of the
// Corrupt category while the result is still eResultOk. qpdf then confirms that the output has a
// sound table of its own.
TEST(PdfaConverterRun, RecoveredXRefTableIsAnEvent)
{
    REQUIRE_FIXTURES();
    CCaptureHandler handler;
    CTestConverter converter(&handler);
    SRun const run = Convert(converter, Fixtures() + "/brokenxref.pdf", Scratch("recovered.pdf"));
    ASSERT_TRUE(run.bOpened);
    EXPECT_EQ(run.nResult, CConverter::eResultOk);
    EXPECT_NE(handler.m_printed.find("* Corrupt: Recovered missing or invalid xref table.\n"), std::string::npos)
        << handler.m_printed;
    EXPECT_EQ(QpdfCheck(run.output), "");
}

TEST(PdfaConverterRun, OutputIntentFromAProfileFile)
{
    REQUIRE_FIXTURES();
    std::string const profile = "/usr/share/color/icc/sRGB.icc";
    if (vorlex_test::ReadFile(profile).empty())
        GTEST_SKIP() << "needs " << profile;
    CCaptureHandler handler;
    CTestConverter converter(&handler);
    converter.SetOutputIntentProfile(profile.c_str());
    // The profile lands in slot 1 and the index names that slot. Both are checked before the run,
    // because Convert ends by closing the converter.
    EXPECT_EQ(converter.m_iOutputIntentProfile, 1);
    EXPECT_EQ(std::string(converter.m_aProfileFiles[1]), profile);
    SRun const run = Convert(converter, Fixtures() + "/text.pdf", Scratch("intent.pdf"));
    EXPECT_EQ(run.nResult, CConverter::eResultOk);
    EXPECT_NE(std::find(converter.m_handed.begin(), converter.m_handed.end(),
                        "Set RGB output intent profile 'sRGB.icc'."),
              converter.m_handed.end())
        << handler.m_printed;
    EXPECT_EQ(QpdfCheck(run.output), "");
    // The dump is searched as text for the two names, so the check shows that an output intent
    // with an embedded profile exists but not which object holds it.
    std::string const json = RunCommand("qpdf --json --json-key=qpdf " + ShellQuote(run.output) + " 2>/dev/null");
    EXPECT_NE(json.find("/GTS_PDFA1"), std::string::npos);
    EXPECT_NE(json.find("/DestOutputProfile"), std::string::npos);
    // A file that is no profile is reported and changes nothing.
    converter.SetOutputIntentProfile((Fixtures() + "/text.pdf").c_str());
    EXPECT_TRUE(handler.Has(0x83410517u));
    // Nothing was put into slot 0 before this call. A path that cannot be read must leave it null
    // and not store the name.
    converter.SetColorSpaceProfile("/nonexistent/gray.icc");
    EXPECT_EQ(converter.m_aProfileFiles[0], nullptr);
}

// Validation collects facts the conversion needs later: object flags, font properties and whether
// the nesting limit was exceeded. The test stops between the two steps to look at them in the
// converter, then closes it and sees them reset.
TEST(PdfaConverterRun, DoValidateKeepsTheFindings)
{
    REQUIRE_FIXTURES();
    struct SCase {
        char const* szFile;
        TPDFCompliance target;
        bool bFonts;
        bool bNesting;
    } const cases[] = {
        {"text.pdf", ePDFA2b, true, false},
        {"deep_q.pdf", ePDFA1b, false, true},
        {"deep_q.pdf", ePDFA2b, false, true},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.szFile);
        CCaptureHandler handler;
        CTestConverter converter(&handler);
        converter.SetCompliance(c.target);
        RUV::CObjectPtr<RUV::CFileStream> const pIn(
            new RUV::CFileStream((Fixtures() + "/" + c.szFile).c_str(), RUV::CFileStream::eRead));
        std::unique_ptr<CValidator> const pValidator(converter.DoOpen(pIn.get(), CTextString()));
        ASSERT_NE(pValidator, nullptr);
        // True is expected for the deeply nested inputs as well, so the return value does not
        // carry the nesting finding; m_bNestingExceeded does.
        EXPECT_TRUE(converter.DoValidate(pValidator.get()));
        // The flags moved over: one word per object number, the loaded ones marked.
        EXPECT_GT(converter.m_aObjFlags.size(), 3);
        // The count drops to zero in the validator because the flags are moved and not copied.
        // Code that needs them after DoValidate has to ask the converter.
        EXPECT_EQ(pValidator->GetObjFlagCount(), 0);
        bool bLoaded = false;
        for (int n : converter.m_aObjFlags)
            bLoaded |= (n & CValidator::eObjFlagLoaded) != 0;
        EXPECT_TRUE(bLoaded);
        EXPECT_EQ(converter.m_mapFontProps.GetCount() > 0, c.bFonts);
        // The flag is expected for both targets of deep_q.pdf, so it does not depend on the part
        // of the standard. In the same rows the font map stays empty, which shows that the two
        // facts are recorded independently.
        EXPECT_EQ(converter.m_bNestingExceeded, c.bNesting);
        converter.Close();
        EXPECT_FALSE(converter.m_bNestingExceeded);
        EXPECT_EQ(converter.m_aObjFlags.size(), 0);
    }
}

// A converter whose font preparation throws what a broken step may throw.
class CThrowingConverter : public CTestConverter {
public:
    // The four kinds stand for what a handler has to tell apart: an error object, a null pointer
    // of the same type, a type that is no error at all, and the error for exhausted memory.
    enum TThrow { eError, eNull, eOther, eOutOfMemory };
    CThrowingConverter(RUV::CAPIErrorHandler* pHandler, TThrow what) : CTestConverter(pHandler), m_what(what) {}
    void PrepareFonts() override
    {
        switch (m_what) {
        case eError:
            // The error is thrown as a pointer, so whoever catches it receives the object. Its
            // text "the fonts broke" has to reappear after "because" in the message the test
            // expects.
            throw new RUV::CError(0x80410625u, "reason", "the fonts broke");
        case eNull:
            // The cast matters: a plain nullptr would be thrown as std::nullptr_t. This way the
            // handler for CError pointers is the one that receives null and must not read from it.
            throw static_cast<RUV::CError*>(nullptr);
        case eOther:
            // An int matches no handler for error pointers, so this exercises the catch for
            // foreign types. The expected texts are the same as for the null pointer, since
            // neither carries a reason.
            throw 42;
        case eOutOfMemory:
            throw RUV::CError::GetMemoryAllocateError();
        }
    }

private:
    TThrow m_what;
};

// The exception starts in the font preparation, with the conversion already under way. It must not
// leave DoConvert: the test expects an ordinary eResultAborted, a printed line and one stored
// message, then a converter that is closed again.
TEST(PdfaConverterRun, ThrownErrorsAbortTheConversion)
{
    REQUIRE_FIXTURES();
    struct SCase {
        CThrowingConverter::TThrow what;
        char const* szPrinted;
        char const* szReason;
    } const cases[] = {
        {CThrowingConverter::eError, "* Abort conversion: The conversion has been stopped because the fonts broke.\n",
         "The conversion has been stopped because the fonts broke."},
        {CThrowingConverter::eNull, "* Abort conversion because file is corrupt and cannot be converted.\n",
         "The conversion has been stopped because the file is corrupt and cannot be repaired."},
        {CThrowingConverter::eOther, "* Abort conversion because file is corrupt and cannot be converted.\n",
         "The conversion has been stopped because the file is corrupt and cannot be repaired."},
        {CThrowingConverter::eOutOfMemory, "* Abort conversion: ", "The conversion has been stopped because "},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.szPrinted);
        CCaptureHandler handler;
        CThrowingConverter converter(&handler, c.what);
        SRun const run = Convert(converter, Fixtures() + "/text.pdf", Scratch("thrown.pdf"));
        EXPECT_EQ(run.nResult, CConverter::eResultAborted);
        EXPECT_NE(handler.m_printed.find(c.szPrinted), std::string::npos) << handler.m_printed;
        // rfind with position 0 tests for a prefix. For the memory error the reason itself is left
        // open, so the table gives just the beginning of the sentence; for the other rows it holds
        // the full text.
        EXPECT_EQ(handler.Message(0x80410625u).rfind(c.szReason, 0), 0u) << handler.Message(0x80410625u);
        // Close ran: the converter converts again.
        EXPECT_EQ(converter.GetEvents().GetCount(), 0);
        // Input and output must both be closed, although the abort came from the middle of the run
        // and not from its regular end.
        EXPECT_FALSE(converter.GetInputDocument()->IsOpen());
        EXPECT_FALSE(converter.GetOutputDocument()->IsOpen());
    }
}

TEST(PdfaConverterRun, OutputSizeLimit)
{
    REQUIRE_FIXTURES();
    // The whole output of the text fixture, for the bounds around it. Two conversions of
    // one file can differ in length by the bytes of the new file identifier, so each case
    // measures the whole output again and is tried a few times before it counts as failed.
    auto const measure = [] {
        CCaptureHandler handler;
        CTestConverter converter(&handler);
        SRun const run = Convert(converter, Fixtures() + "/text.pdf", Scratch("limit-full.pdf"));
        EXPECT_EQ(run.nResult, CConverter::eResultOk);
        return static_cast<long long>(vorlex_test::ReadFile(run.output).size());
    };
    // The fixed limit of 1000 in the table is expected to abort, which makes sense only if the
    // whole output is longer than that. This guards the table against a fixture that shrinks.
    ASSERT_GT(measure(), 1000);
    // The rows test the edges of the limit. Zero and -5 mean no limit. If the whole output had
    // 20000 bytes, the relative rows would give 20000, which still passes because the limit is
    // inclusive, 40000, which passes, and 19999, which aborts. The fixed limits 1000 and 1 abort
    // early in the writing.
    struct SCase {
        long long nDelta; // the limit relative to the whole output's length
        long long nFixed; // or a fixed limit, when nDelta is unused
        bool bRelative;
        int nResult;
    } const cases[] = {{0, 0, false, CConverter::eResultOk},     {0, -5, false, CConverter::eResultOk},
                       {0, 0, true, CConverter::eResultOk},      {1, 0, true, CConverter::eResultOk},
                       {-1, 0, true, CConverter::eResultAborted}, {0, 1000, false, CConverter::eResultAborted},
                       {0, 1, false, CConverter::eResultAborted}};
    int const c_nAttempts = 12;
    for (auto const& c : cases) {
        for (int nAttempt = 1; nAttempt <= c_nAttempts; ++nAttempt) {
            // Measured again for each attempt so that the limit comes from a run made just before
            // the one under test. A length measured once could be off by the bytes in which
            // identifiers differ, and the exact rows leave no room for that.
            long long const nFull = measure();
            // {1, true} stands for twice the whole length.
            long long const nLimit = !c.bRelative ? c.nFixed : c.nDelta == 1 ? nFull * 2 : nFull + c.nDelta;
            SCOPED_TRACE(nLimit);
            CCaptureHandler handler;
            CTestConverter converter(&handler);
            converter.m_nMaxOutputSize = nLimit;
            SRun const run = Convert(converter, Fixtures() + "/text.pdf", Scratch("limit.pdf"));
            long long const nWritten = static_cast<long long>(vorlex_test::ReadFile(run.output).size());
            bool const bLast = nAttempt == c_nAttempts;
            // For a successful row the length has to match too, as an output one byte shorter
            // would pass the limit without testing its edge. An aborted row compares the result
            // alone, because the length of what was left behind is not fixed.
            bool const bAsExpected = run.nResult == c.nResult && (c.nResult != CConverter::eResultOk || nWritten == nFull);
            // An unexpected result is retried without recording a failure. On the last attempt the
            // code goes on into the expectations below, so a lasting difference is reported there
            // with its values.
            if (!bAsExpected && !bLast)
                continue;
            EXPECT_EQ(run.nResult, c.nResult) << handler.m_printed;
            if (c.nResult == CConverter::eResultOk) {
                EXPECT_EQ(nWritten, nFull);
                EXPECT_EQ(QpdfCheck(run.output), "");
                break;
            }
            // An aborted run may leave a part of the file behind, but it must not have written
            // past the limit, not even by one last block.
            EXPECT_LE(nWritten, nLimit);
            EXPECT_NE(handler.m_printed.find("* Abort conversion: The conversion has been stopped because file size "
                                             "would exceed limit.\n"),
                      std::string::npos)
                << handler.m_printed;
            // One error for the limit, none from the flushing that followed it.
            int nLimitErrors = 0;
            // Writing goes on failing once the limit is reached, for example while buffers are
            // flushed during closing. Counting the code, rather than asking whether it occurred,
            // shows that those later failures are not reported again.
            for (auto const& e : handler.m_errors)
                nLimitErrors += e.code == 0x80410625u ? 1 : 0;
            EXPECT_EQ(nLimitErrors, 1);
            EXPECT_FALSE(converter.GetOutputDocument()->IsOpen());
            break;
        }
    }
}

// No fixture is read, so the test also runs where the tools are missing. Bytes that are no PDF and
// a null stream both have to end in false, with no exception leaving the call.
TEST(PdfaConverterRun, PostAnalysisOfAnOutputThatDoesNotOpen)
{
    CCaptureHandler handler;
    CTestConverter converter(&handler);
    CByteStreamPtr const pGarbage = MemoryOf("this is no PDF file at all");
    EXPECT_FALSE(converter.DoPostAnalyze(pGarbage.get()));
    EXPECT_FALSE(converter.DoPostAnalyze(nullptr));
}

namespace {

// One page showing a Type 3 glyph whose procedure paints through a fill alpha, then a
// form XObject marked with the layer of object 7, which nothing else names.
std::string LayeredGlyphPdf()
{
    // Length counts the data alone; the line ends after "stream" and before "endstream" do not
    // belong to it. Computing it from data.size() keeps it right when a content string is edited.
    auto stream = [](std::string const& dict, std::string const& data) {
        return "<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
    };
    // The strings become objects 1, 2, 3 and so on by position, and the references rely on that:
    // the seventh is the layer, the eighth the form, the ninth the glyph procedure and the tenth
    // the graphics state with the alpha. Inserting an entry in the middle shifts the later
    // references.
    return pdfdoctest::MakePdf(
        {"<< /Type /Catalog /Pages 2 0 R /OCProperties << /OCGs [7 0 R] /D << /Name (D) /Order [7 0 R] >> >> >>",
         "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 5 0 R "
         "/Resources << /Font << /T3 6 0 R >> /XObject << /Fm 8 0 R >> >> >>",
         "<< /Producer (test) >>", stream("", "BT /T3 12 Tf 10 10 Td (a) Tj ET /Fm Do"),
         "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] "
         "/CharProcs << /a 9 0 R >> /Encoding << /Type /Encoding /Differences [97 /a] >> /FirstChar 97 "
         "/LastChar 97 /Widths [1000] /Resources << /ExtGState << /G 10 0 R >> >> >>",
         "<< /Type /OCG /Name (Layer) >>",
         stream("/Type /XObject /Subtype /Form /BBox [0 0 10 10] /OC 7 0 R", "0 0 5 5 re f"),
         stream("", "1000 0 d0 /G gs 0 0 500 500 re f"), "<< /Type /ExtGState /ca 0.5 >>"},
        "1.7");
}

} // namespace

// A layer named only by a form XObject is in use: PDF/A-1 has no layers, so dropping the
// configuration is an event; the transparent glyph is made opaque for PDF/A-1 and kept
// for PDF/A-2, the output conforming either way.
TEST(PdfaConverterRun, LayerOfAFormAndTransparentGlyph)
{
    // The document is made in the test, so no fixture script is needed. Both targets then convert
    // the same file.
    std::string const input = Scratch("layered-glyph.pdf");
    vorlex_test::WriteFile(input, LayeredGlyphPdf());
    std::string const removed = "Removed optional content configuration (layers).";
    for (TPDFCompliance const target : {ePDFA1b, ePDFA2b}) {
        SCOPED_TRACE(target == ePDFA1b ? "PDF/A-1b" : "PDF/A-2b");
        CCaptureHandler handler;
        CTestConverter converter(&handler);
        converter.SetCompliance(target);
        SRun const run = Convert(converter, input, Scratch(target == ePDFA1b ? "layered-1b.pdf" : "layered-2b.pdf"));
        ASSERT_TRUE(run.bOpened);
        EXPECT_EQ(run.nResult, CConverter::eResultOk) << handler.m_printed;
        bool const bRemoved =
            std::find(converter.m_handed.begin(), converter.m_handed.end(), removed) != converter.m_handed.end();
        // The event must appear for PDF/A-1b and must be absent for PDF/A-2b, where the layer can
        // stay. Comparing the two booleans checks both directions in one line.
        EXPECT_EQ(bRemoved, target == ePDFA1b) << handler.m_printed;
        // The written bytes go through a validator set up on its own, not the one used for the
        // run, so the verdict does not depend on what the converter remembers.
        CWholeSetup output(vorlex_test::ReadFile(run.output));
        output.Run(target);
        EXPECT_TRUE(output.m_validator.IsConforming()) << output.m_validator.Dump();
    }
}

// Changes a reader can see send their event: a page enlarged to the minimum size, an
// appearance made for an annotation that had none, annotation colours dropped under a
// CMYK output intent for PDF/A-1, a string cut to the limit, a clamped Tz.
// A link's own appearance is what a reader draws: every part keeps it (PDF/A-2 and -3
// need none for links, which is no reason to drop one).
TEST(PdfaConverterRun, LinkAppearanceIsKept)
{
    // A blue frame one unit wide, drawn one unit inside a box of 100 by 20. The annotation's
    // rectangle, 50 to 150 by 50 to 70, has the same size, so the appearance is shown unscaled.
    std::string const form = "0 0 1 RG 1 w 1 1 98 18 re S";
    std::string const pdf = pdfdoctest::MakePdf(
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Annots [5 0 R] >>",
         "<< /Length 0 >>\nstream\n\nendstream",
         "<< /Type /Annot /Subtype /Link /Rect [50 50 150 70] /F 4 /Border [0 0 0] /AP << /N 6 0 R >> "
         "/A << /S /URI /URI (http://example.com/) >> >>",
         "<< /Type /XObject /Subtype /Form /BBox [0 0 100 20] /Resources << >> /Length " +
             std::to_string(form.size()) + " >>\nstream\n" + form + "\nendstream"},
        "1.7");
    int nIndex = 0;
    for (TPDFCompliance const target : {ePDFA1b, ePDFA2b, ePDFA3b}) {
        SCOPED_TRACE(testing::Message() << std::hex << target);
        std::string const input = Scratch("link-ap-" + std::to_string(++nIndex) + ".pdf");
        vorlex_test::WriteFile(input, pdf);
        // Round 0 converts the handmade input, round 1 converts the output of round 0. For the
        // first target the files are link-ap-1.pdf, link-ap-out-1.pdf and link-ap-out-1-again.pdf,
        // so no round overwrites the file it reads.
        for (int nRound = 0; nRound < 2; ++nRound) {
            // Then the output again: a conforming input keeps its link appearance too.
            std::string const source = nRound == 0 ? input : Scratch("link-ap-out-" + std::to_string(nIndex) + ".pdf");
            std::string const output =
                Scratch("link-ap-out-" + std::to_string(nIndex) + (nRound == 0 ? "" : "-again") + ".pdf");
            CCaptureHandler handler;
            CTestConverter converter(&handler);
            converter.SetCompliance(target);
            SRun const run = Convert(converter, source, output);
            ASSERT_TRUE(run.bOpened);
            EXPECT_EQ(run.nResult, CConverter::eResultOk) << handler.m_printed;
            std::string const written = vorlex_test::ReadFile(output);
            CWholeSetup check(written);
            check.Run(target);
            EXPECT_TRUE(check.m_validator.IsConforming()) << check.m_validator.Dump();
            // The annotation still names an appearance, whose stream still strokes the frame.
            std::string const facts = RunCommand(
                "/usr/bin/python3 -c \"import pikepdf,sys; p=pikepdf.open(sys.argv[1]); a=p.pages[0].Annots[0]; "
                "print(bytes(a.AP.N.read_bytes()).decode())\" " +
                ShellQuote(output) + " 2>&1");
            // The source has a space before S and the expected text a line end, because the
            // converter writes the content stream anew with each operator on its own line. A
            // stream copied byte for byte would not match.
            EXPECT_NE(facts.find("98 18 re\nS"), std::string::npos) << facts;
        }
    }
}

// Each case is a small document with one thing in it that has to change. The test looks for the
// event, then for large integers left in the bytes, and finally asks the validator whether the
// output conforms. The documents are built in memory, so the fixtures are not required.
TEST(PdfaConverterRun, VisibleChangesSendEvents)
{
    auto stream = [](std::string const& dict, std::string const& data) {
        return "<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
    };
    std::string const font = "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 "
                             "0.001 0 0] /CharProcs << /a 6 0 R >> /Encoding << /Type /Encoding /Differences [97 "
                             "/a] >> /FirstChar 97 /LastChar 97 /Widths [1000] /Resources << >> >>";
    // Builds six objects: catalog, page tree, page, content, Type 3 font and its glyph. The
    // parameters are pasted in as raw PDF text, so a case can damage a dictionary in ways a typed
    // builder might refuse.
    auto doc = [&](std::string const& mediaBox, std::string const& pageExtra, std::string const& content,
                   std::string const& catalogExtra = "") {
        return pdfdoctest::MakePdf({"<< /Type /Catalog /Pages 2 0 R " + catalogExtra + " >>",
                                    "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                    "<< /Type /Page /Parent 2 0 R /MediaBox " + mediaBox +
                                        " /Contents 4 0 R /Resources << /Font << /T3 5 0 R >> >> " + pageExtra + " >>",
                                    stream("", content), font, stream("", "1000 0 d0 0 0 500 500 re f")},
                                   "1.7");
    };
    std::string const cmyk = "/usr/share/color/icc/ghostscript/default_cmyk.icc";
    // 40000 bytes are more than the 32767 PDF/A-2 allows in a string. The text is used twice, in a
    // Tj operand and as the catalog's Lang, since strings in content and in dictionaries are
    // different inputs to the converter.
    std::string const longText(40000, 'a');
    struct SCase {
        char const* szName;
        std::string pdf;
        TPDFCompliance target;
        bool bCmykIntent;
        // The complete message the converter must hand over. An empty string means that no event
        // is looked for, as for the long string in the content; that case still has to convert and
        // conform.
        std::string event;
    } const cases[] = {
        {"undersized page", doc("[0 0 2 2]", "", "0 0 1 1 re f"), ePDFA2b, false,
         "Enlarged undersized page to the minimum page size."},
        {"generated appearance",
         doc("[0 0 200 200]", "/Annots [<< /Type /Annot /Subtype /Square /Rect [10 10 50 50] /F 4 /C [1 0 0] >>]",
             "0 0 1 1 re f"),
         ePDFA2b, false, "Generated the missing appearance of some annotations."},
        {"annotation colour under a CMYK intent",
         doc("[0 0 200 200]",
             "/Annots [<< /Type /Annot /Subtype /Text /Rect [10 10 30 30] /F 4 /C [1 0 0] /Contents (x) >>]",
             "0 0 1 1 re f"),
         ePDFA1b, true, "Removed colors of annotations because the output intent is not RGB."},
        {"long string in content", doc("[0 0 200 200]", "", "BT /T3 1 Tf (" + longText + ") Tj ET"), ePDFA2b, false,
         ""},
        {"long string in the catalog", doc("[0 0 200 200]", "", "0 0 1 1 re f", "/Lang (" + longText + ")"), ePDFA2b,
         false, "Shortened a string that exceeded the allowed length."},
        {"clamped Tz", doc("[0 0 200 200]", "", "BT /T3 12 Tf 40000 Tz 10 10 Td (a) Tj ET"), ePDFA1b, false,
         "Clipped number value that exceeded the allowed maximum."},
        // A damaged optional Type of the outline root: a wrong name, a name that is no
        // text of the locale, a string. The entry goes; the conversion goes on.
        {"outline Type of a wrong name", doc("[0 0 200 200]", "", "0 0 1 1 re f", "/Outlines << /Type /Outlinez >>"),
         ePDFA2b, false, "Repaired corrupt document. The outline's Type entry was no /Outlines and was removed."},
        {"outline Type of a non-ASCII name",
         doc("[0 0 200 200]", "", "0 0 1 1 re f", "/Outlines << /Type /Outl#E9s /Count 0 >>"), ePDFA1b, false,
         "Repaired corrupt document. The outline's Type entry was no /Outlines and was removed."},
        {"outline Type of a string", doc("[0 0 200 200]", "", "0 0 1 1 re f", "/Outlines << /Type (Outlines) >>"),
         ePDFA2b, false, "Repaired corrupt document. The outline's Type entry was no /Outlines and was removed."},
        // An integer beyond 32 bits in a key no rule types, in an array and a nested dictionary.
        {"large integer in a private key", doc("[0 0 200 200]", "/Extra 3000000000", "0 0 1 1 re f"), ePDFA1b,
         false, "Clipped number value that exceeded the allowed maximum."},
        {"large integers in an array and a dictionary",
         doc("[0 0 200 200]", "/Extra [1 -5000000000 << /A 3000000000 >>]", "0 0 1 1 re f"), ePDFA2b, false,
         "Clipped number value that exceeded the allowed maximum."},
    };
    int nIndex = 0;
    for (SCase const& c : cases) {
        SCOPED_TRACE(c.szName);
        // The case is left with a printed note, because GTEST_SKIP would end the whole test and
        // drop the cases after it.
        if (c.bCmykIntent && vorlex_test::ReadFile(cmyk).empty()) {
            std::printf("%s: needs %s, case skipped\n", c.szName, cmyk.c_str());
            continue;
        }
        std::string const input = Scratch("visible-" + std::to_string(++nIndex) + ".pdf");
        vorlex_test::WriteFile(input, c.pdf);
        CCaptureHandler handler;
        CTestConverter converter(&handler);
        converter.SetCompliance(c.target);
        // The profile has to be set before the run, as the output intent decides whether the
        // annotation's RGB colour may stay.
        if (c.bCmykIntent)
            converter.SetOutputIntentProfile(cmyk.c_str());
        SRun const run = Convert(converter, input, Scratch("visible-out-" + std::to_string(nIndex) + ".pdf"));
        ASSERT_TRUE(run.bOpened);
        EXPECT_EQ(run.nResult, CConverter::eResultOk) << handler.m_printed;
        if (!c.event.empty()) {
            EXPECT_NE(std::find(converter.m_handed.begin(), converter.m_handed.end(), c.event),
                      converter.m_handed.end())
                << handler.m_printed;
        }
        std::string const written = vorlex_test::ReadFile(run.output);
        // The raw bytes are searched in every case, not just in the two with large integers. The
        // digits without a sign also find -5000000000, so a value passed through from the array or
        // the nested dictionary shows up.
        for (char const* szLarge : {"3000000000", "5000000000"}) {
            EXPECT_EQ(written.find(szLarge), std::string::npos) << szLarge << " was copied";
        }
        CWholeSetup output(written);
        output.Run(c.target);
        // An event alone would not prove the repair. The output has to conform as well, which
        // catches a change that was announced but not written.
        EXPECT_TRUE(output.m_validator.IsConforming()) << output.m_validator.Dump();
    }
}
