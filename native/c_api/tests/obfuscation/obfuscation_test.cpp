// The obfuscation operation through libVorlexSdk.so: the processor and the EBill profile,
// the argument and refusal codes, and obfuscated documents judged by the peers: renders
// equal (pdftoppm), extracted text only private-use characters (pdftotext, mutool draw
// -F txt), links (pdfinfo -url), embedded files (pdfdetach -list), signatures (pdfsig),
// conformance (pdfinfo -meta) and encryption (qpdf). Fixtures by obfuscation_fixtures.py.
#include "vorlex_sdk.h"

#include "vorlex_test_tools.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <sys/wait.h>

namespace {

using vorlex_test::RunCommand;
using vorlex_test::ShellQuote;

// One script serves several uses: called with a folder it writes the fixtures, with --inspect it
// evaluates an expression on a PDF, and with --words or --form-words it prints the words it
// planted.
std::string Script()
{
    return vorlex_test::SourceDir() + "/obfuscation_fixtures.py";
}

// Runs the script with a new scratch folder as its argument and returns that folder, or an empty
// string when the script exits with an error. REQUIRE_FIXTURES turns the empty string into a
// skipped test.
std::string MakeFixtures(std::string const& prefix, std::string const& script)
{
    std::string const folder = vorlex_test::NewScratchFolder(prefix);
    int status = 0;
    // The script's error stream is merged into its output, so that the message printed on failure
    // holds the Python error and not just the fact that it failed.
    std::string const out =
        RunCommand(vorlex_test::Python() + " " + ShellQuote(script) + " " + ShellQuote(folder) + " 2>&1", &status);
    if (status != 0)
        std::fprintf(stderr, "fixtures failed: %s\n", out.c_str());
    return status == 0 ? folder : std::string();
}

// The static is initialised on the first call, so the script runs once per process and the tests
// share one folder. A failure is kept as well: later tests see the empty string and skip without
// running the script again. Tests therefore must not change the files in this folder.
std::string const& Fixtures()
{
    static std::string const dir = MakeFixtures("obfuscation-fixtures", Script());
    return dir;
}

// One missing tool is enough to skip a test, even if that test does not use it. This is asked
// before Fixtures(), so a machine without the tools does not spend time on making the fixtures.
bool HavePeers()
{
    for (char const* tool : {"qpdf", "pdfinfo", "pdftoppm", "pdftotext", "pdfdetach", "pdfsig", "mutool"})
        if (!vorlex_test::HaveTool(tool))
            return false;
    return true;
}

// This has to be a macro: GTEST_SKIP returns from the function it stands in, so inside a helper it
// would leave the helper and the test would go on. The do/while makes it a single statement that
// takes a semicolon. It stands first in a test, before any call of Fixture.
#define REQUIRE_FIXTURES()                                                                                   \
    do {                                                                                                     \
        if (!HavePeers())                                                                                    \
            GTEST_SKIP() << "needs qpdf, mutool and poppler's tools";                                        \
        if (Fixtures().empty())                                                                              \
            GTEST_SKIP() << "fixtures need openssl and /usr/bin/python3 with pikepdf, reportlab, img2pdf"; \
    } while (0)

// Needs a successful Fixtures(): with an empty folder name the path would point into the root
// directory.
std::string Fixture(std::string const& name)
{
    return Fixtures() + "/" + name;
}

// The message belongs to the latest call into the library, so it must be fetched before the next
// call can replace it. The buffer starts zeroed, which gives an empty string when nothing is
// written into it.
std::string LastMessage()
{
    char sz[1024] = {};
    Vorlex_GetLastErrorMessageA(sz, sizeof sz);
    return sz;
}

// The four switches of the EBill profile.
struct SSwitches {
    bool bRemoveUriLinks = false;
    bool bObfuscateText = false;
    bool bRemoveEmbeddedFiles = false;
    // This chooses what becomes of a signature's look, not of the signature: the signature is
    // removed with either value. When false, the appearance stays on the page as a stamp
    // annotation.
    bool bRemoveSignatureAppearances = false;
};

SSwitches Text()
{
    SSwitches s;
    s.bObfuscateText = true;
    return s;
}

// The defaults describe a call that did not succeed; -1 cannot be mistaken for the page count of a
// document. The code and message are filled after a successful call too, so bOk is what tells
// success from failure.
struct SResult {
    bool bOk = false;
    TVorlex_ErrorCode code = 0;
    std::string message;
    TVorlexPdf_Conformance conformance = 0;
    int nPages = -1;
};

// Obfuscates the input (opened with the password) into the output file; the returned
// document's conformance and page count are read before it is closed.
SResult Obfuscate(std::string const& input, std::string const& output, SSwitches const& s,
                  char const* szPassword = nullptr, TVorlexPdf_OutputOptions* pOptions = nullptr)
{
    SResult result;
    TVorlexSys_StreamDescriptor in{};
    // When the input's descriptor cannot be created the result keeps its defaults: bOk is false
    // while the code is 0 and the message is empty. No handle exists yet, so nothing has to be
    // closed.
    if (!VorlexSys_PathStreamDescriptor_CreateA(&in, input.c_str(), 1))
        return result;
    // A null password stands for opening without one. A failed open gives null, which the
    // condition below sends to the else branch.
    TVorlexPdf_Document* const pInput = VorlexPdf_Document_OpenA(&in, szPassword);
    TVorlexSys_StreamDescriptor out{};
    // The output descriptor is created after the input has opened, so a bad input or a wrong
    // password leaves no output file made by this call. The else branch covers both failures, and
    // in both of them there is no output descriptor to close.
    if (pInput && VorlexSys_PathStreamDescriptor_CreateA(&out, output.c_str(), 0)) {
        TVorlexObfuscation_Processor* const pProcessor = VorlexObfuscation_Processor_New();
        TVorlexObfuscationProfiles_EBill* const pProfile = VorlexObfuscationProfiles_EBill_New();
        VorlexObfuscationProfiles_EBill_SetRemoveUriLinks(pProfile, s.bRemoveUriLinks);
        VorlexObfuscationProfiles_EBill_SetObfuscateText(pProfile, s.bObfuscateText);
        VorlexObfuscationProfiles_EBill_SetRemoveEmbeddedFiles(pProfile, s.bRemoveEmbeddedFiles);
        VorlexObfuscationProfiles_EBill_SetRemoveSignatureAppearances(pProfile, s.bRemoveSignatureAppearances);
        // The processor takes the general profile type, so the EBill handle is cast to it. The
        // options may be null, which asks for no particular output settings.
        TVorlexPdf_Document* const pOutput = VorlexObfuscation_Processor_ProcessDocument(
            pProcessor, pInput, &out, reinterpret_cast<TVorlexObfuscationProfiles_Profile*>(pProfile), pOptions);
        // Code and message are taken directly after the processing. The calls that follow, such as
        // reading the page count, set the last error themselves and would hide why ProcessDocument
        // failed.
        result.code = Vorlex_GetLastError();
        result.message = LastMessage();
        if (pOutput) {
            result.bOk = true;
            VorlexPdf_Document_GetConformance(pOutput, &result.conformance);
            result.nPages = VorlexPdf_Document_GetPageCount(pOutput);
            VorlexPdf_Document_Close(pOutput);
        }
        // The input handle is unchanged and still answers.
        EXPECT_GE(VorlexPdf_Document_GetPageCount(pInput), 0);
        Vorlex_Release(pProfile);
        Vorlex_Release(pProcessor);
        // Each document is closed before the descriptor it works on: the result before the output
        // stream, the input document before the input stream. In the other order an open document
        // would be left with a closed stream.
        VorlexSys_PathStreamDescriptor_Close(&out);
    } else {
        result.code = Vorlex_GetLastError();
        result.message = LastMessage();
    }
    if (pInput)
        VorlexPdf_Document_Close(pInput);
    VorlexSys_PathStreamDescriptor_Close(&in);
    return result;
}

std::string Out(std::string const& name)
{
    return vorlex_test::ScratchPath("obfuscated-" + name);
}

// Every page at 50 dpi, in one text for comparison.
std::string Render(std::string const& path)
{
    // The prefix is the same for each call, so the pages of the previous document are deleted
    // first. Otherwise a shorter document would seem to have the extra pages of a longer one
    // rendered before it. The wildcard stands outside the quotes, so that the shell expands it.
    std::string const prefix = vorlex_test::ScratchPath("render");
    RunCommand("rm -f " + ShellQuote(prefix) + "-*.ppm");
    RunCommand("pdftoppm -r 50 " + ShellQuote(path) + " " + ShellQuote(prefix) + " 2>/dev/null");
    std::string all;
    // Reading stops at the first page file that is absent or empty. An empty result thus means
    // that nothing was rendered, and since two failed renders would compare equal, tests check
    // that the input's render is not empty.
    for (int n = 1; n < 100; ++n) {
        char sz[16];
        std::snprintf(sz, sizeof sz, "-%d.ppm", n);
        std::string const page = vorlex_test::ReadFile(prefix + sz);
        if (page.empty())
            break;
        all += page;
    }
    return all;
}

// UTF-8 decoded into code points.
std::u32string CodePoints(std::string const& s)
{
    // The lead byte gives the length of the sequence, and each following byte adds six bits. For
    // example EE 81 81 starts with 0xE, becomes 0x381 and then 0xE041, the private-use character
    // of code 65. The input is expected to be well-formed UTF-8, as the extractors write it;
    // continuation bytes are not verified.
    std::u32string out;
    for (size_t i = 0; i < s.size();) {
        unsigned char const c = static_cast<unsigned char>(s[i]);
        int const n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        char32_t v = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
        // The second condition keeps a sequence cut off at the end of the text from being read
        // past it. The index then steps beyond the size, which ends the outer loop.
        for (int k = 1; k < n && i + k < s.size(); ++k)
            v = (v << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        out.push_back(v);
        i += static_cast<size_t>(n);
    }
    return out;
}

// The two counts are used together: nOther equal to 0 says little by itself, because an extraction
// that failed and gave no text has that count too.
struct STextCheck {
    int nPrivate = 0;
    int nOther = 0;
};

// Characters of the extracted text, whitespace aside: private-use ones and others.
STextCheck CheckText(std::string const& text)
{
    STextCheck check;
    for (char32_t c : CodePoints(text)) {
        if (c == ' ' || c == '\n' || c == '\r' || c == '\f' || c == '\t')
            continue;
        // The upper bound is U+F8FE and not U+F8FF, the end of the private use area: the copier
        // maps modulo 6399, so its last character is 0xE000 + 6398. A U+F8FF in the text would
        // come from elsewhere and counts as other.
        if (c >= 0xE000 && c <= 0xF8FE)
            ++check.nPrivate;
        else
            ++check.nOther;
    }
    return check;
}

// The text goes to standard output and the warnings are dropped, so that none of them is counted
// as extracted text. A run that fails looks like a document without text.
std::string PdfToText(std::string const& path)
{
    return RunCommand("pdftotext -enc UTF-8 " + ShellQuote(path) + " - 2>/dev/null");
}

// A second extractor with its own font handling: a character that one reader recovers by a
// fallback, for instance from a glyph name, may be missed by the other.
std::string MutoolText(std::string const& path)
{
    return RunCommand("mutool draw -q -F txt -o - " + ShellQuote(path) + " 2>/dev/null");
}

// Evaluates a Python expression in which pdf is the opened document, and returns what the script
// prints, including the final line break that the expected strings carry. Errors are merged into
// the output, so an expression that fails shows its Python error in the failed comparison. The
// password travels in the environment variable PDFPW.
std::string Inspect(std::string const& path, std::string const& expression, std::string const& password = "")
{
    return RunCommand("PDFPW=" + ShellQuote(password) + " " + vorlex_test::Python() + " " + ShellQuote(Script()) +
                      " --inspect " + ShellQuote(path) + " " + ShellQuote(expression) + " 2>&1");
}

// Returns the status as RunCommand reports it, 0 for a file that qpdf accepts without remark. qpdf
// exits with 3 for mere warnings, so a file that it had to repair while reading does not pass as 0
// either.
int QpdfCheck(std::string const& path, std::string const& password = "")
{
    int status = 0;
    RunCommand("qpdf --check --password=" + ShellQuote(password) + " " + ShellQuote(path) + " >/dev/null 2>&1",
               &status);
    return status;
}

// --- Handles --------------------------------------------------------------------------------

TEST(Obfuscation, TheEBillProfileHasFourSwitchesOffAtFirstAndTypeEBill)
{
    // A new profile comes with one reference, which the release at the end of the test gives back.
    TVorlexObfuscationProfiles_EBill* const p = VorlexObfuscationProfiles_EBill_New();
    ASSERT_NE(p, nullptr);
    auto* const pBase = reinterpret_cast<TVorlexObfuscationProfiles_Profile*>(p);
    EXPECT_EQ(VorlexObfuscationProfiles_Profile_GetType(pBase), eVorlexObfuscationProfiles_ProfileType_EBill);
    using TGet = int (*)(TVorlexObfuscationProfiles_EBill*);
    using TSet = int (*)(TVorlexObfuscationProfiles_EBill*, int);
    // Getter and setter stand in pairs, so each switch goes through the same steps. A switch wired
    // to another one's member would show at the first read of a later switch only if it were left
    // on, which is why each round sets its switch back to 0.
    struct {
        TGet get;
        TSet set;
    } const switches[] = {
        {VorlexObfuscationProfiles_EBill_GetRemoveUriLinks, VorlexObfuscationProfiles_EBill_SetRemoveUriLinks},
        {VorlexObfuscationProfiles_EBill_GetObfuscateText, VorlexObfuscationProfiles_EBill_SetObfuscateText},
        {VorlexObfuscationProfiles_EBill_GetRemoveEmbeddedFiles,
         VorlexObfuscationProfiles_EBill_SetRemoveEmbeddedFiles},
        {VorlexObfuscationProfiles_EBill_GetRemoveSignatureAppearances,
         VorlexObfuscationProfiles_EBill_SetRemoveSignatureAppearances},
    };
    for (auto const& s : switches) {
        EXPECT_EQ(s.get(p), 0);
        EXPECT_EQ(Vorlex_GetLastError(), eVorlex_Error_Success);
        // Any non-zero value is true.
        EXPECT_EQ(s.set(p, 7), 1);
        EXPECT_EQ(s.get(p), 1);
        EXPECT_EQ(s.set(p, 0), 1);
        EXPECT_EQ(s.get(p), 0);
        // An invalid handle: code 2 with the profile's message, for getter and setter.
        EXPECT_EQ(s.get(nullptr), 0);
        // A getter's 0 can mean "off" as well as "failed", so the last error is what tells the two
        // apart. That is also why a successful read above must report success.
        EXPECT_EQ(Vorlex_GetLastError(), eVorlex_Error_IllegalState);
        EXPECT_EQ(LastMessage(), "The profile object must be valid.");
        // Address 16 holds no object. The library has to recognise that this is not one of its
        // handles without reading through it; a check for null alone would crash here.
        EXPECT_EQ(s.set(reinterpret_cast<TVorlexObfuscationProfiles_EBill*>(uintptr_t{16}), 1), 0);
        EXPECT_EQ(Vorlex_GetLastError(), eVorlex_Error_IllegalState);
    }
    // Also for the type, 0 is the answer of a failed call and the error code carries the reason.
    EXPECT_EQ(VorlexObfuscationProfiles_Profile_GetType(nullptr), 0);
    EXPECT_EQ(Vorlex_GetLastError(), eVorlex_Error_IllegalState);
    EXPECT_EQ(LastMessage(), "The profile object must be valid.");
    Vorlex_Release(p);
}

TEST(Obfuscation, ProfilesCompareByTheirSwitchesAndHashThemProcessorsByIdentity)
{
    TVorlexObfuscationProfiles_EBill* const a = VorlexObfuscationProfiles_EBill_New();
    TVorlexObfuscationProfiles_EBill* const b = VorlexObfuscationProfiles_EBill_New();
    // Two separate objects with the same switches are equal, and equal objects must have equal
    // hash codes.
    EXPECT_EQ(Vorlex_Equals(a, b), 1);
    EXPECT_EQ(Vorlex_GetHashCode(a), Vorlex_GetHashCode(b));
    VorlexObfuscationProfiles_EBill_SetObfuscateText(a, 1);
    VorlexObfuscationProfiles_EBill_SetRemoveSignatureAppearances(a, 1);
    EXPECT_EQ(Vorlex_Equals(a, b), 0);
    // CRC-32 of the four switches as 4-byte integers in member order.
    int32_t const values[4] = {0, 1, 0, 1};
    // The array mirrors the profile's members: links off, text on, files off, signature
    // appearances on. All 16 bytes enter the checksum, so a change of the members' width or order
    // changes the hash code and fails here.
    uint32_t const crc = static_cast<uint32_t>(crc32(0, reinterpret_cast<Bytef const*>(values), sizeof values));
    EXPECT_EQ(static_cast<uint32_t>(Vorlex_GetHashCode(a)), crc);
    VorlexObfuscationProfiles_EBill_SetObfuscateText(b, 1);
    VorlexObfuscationProfiles_EBill_SetRemoveSignatureAppearances(b, 1);
    EXPECT_EQ(Vorlex_Equals(a, b), 1);

    TVorlexObfuscation_Processor* const p = VorlexObfuscation_Processor_New();
    TVorlexObfuscation_Processor* const q = VorlexObfuscation_Processor_New();
    EXPECT_EQ(Vorlex_Equals(p, p), 1);
    EXPECT_EQ(Vorlex_Equals(p, q), 0);
    // Handles of different types may be compared; the answer is "not equal".
    EXPECT_EQ(Vorlex_Equals(p, a), 0);
    void* const address = p;
    // The checksum runs over the bytes of the pointer itself, not over the object it points to,
    // hence the address of the local variable. Two processors alive at the same time therefore
    // hash different input.
    uint32_t const pcrc = static_cast<uint32_t>(crc32(0, reinterpret_cast<Bytef const*>(&address), sizeof address));
    EXPECT_EQ(static_cast<uint32_t>(Vorlex_GetHashCode(p)), pcrc);
    // Releases the two profiles and two processors alike, through the one function that takes any
    // of these handles.
    for (void* h : {static_cast<void*>(a), static_cast<void*>(b), static_cast<void*>(p), static_cast<void*>(q)})
        Vorlex_Release(h);
}

// --- Arguments ---------------------------------------------------------------------------------

namespace calls {

// These callbacks form a stream without content: reading yields nothing, writing reports all bytes
// as taken and drops them, seeking answers 1, and position and length are 0. The argument checks
// look at whether the callbacks are there, so no real storage is needed behind them.
ptrdiff_t Read(void*, void*, size_t)
{
    return 0;
}
ptrdiff_t Write(void*, void const*, size_t n)
{
    return static_cast<ptrdiff_t>(n);
}
int Seek(void*, int64_t)
{
    return 1;
}
int64_t Tell(void*)
{
    return 0;
}
int64_t Length(void*)
{
    return 0;
}

} // namespace calls

// Every row has one wrong argument and valid ones in the other places, so the code and message can
// come from that argument alone. The closed document is tried last, because the rows before it
// need the document open.
TEST(Obfuscation, EveryArgumentFailureHasItsCodeAndMessage)
{
    REQUIRE_FIXTURES();
    TVorlexSys_StreamDescriptor in{};
    ASSERT_TRUE(VorlexSys_PathStreamDescriptor_CreateA(&in, Fixture("a2b.pdf").c_str(), 1));
    TVorlexPdf_Document* const pDocument = VorlexPdf_Document_OpenA(&in, nullptr);
    ASSERT_NE(pDocument, nullptr);
    TVorlexObfuscation_Processor* const pProcessor = VorlexObfuscation_Processor_New();
    auto* const pProfile = reinterpret_cast<TVorlexObfuscationProfiles_Profile*>(VorlexObfuscationProfiles_EBill_New());
    // The members are set by position, so this list has to follow the order of the descriptor's
    // declaration. The copies below each lose one callback, which makes the stream not readable,
    // not writeable or not seekable.
    TVorlexSys_StreamDescriptor const full{calls::Length, calls::Seek, calls::Tell, calls::Read, calls::Write, nullptr,
                                           nullptr};
    TVorlexSys_StreamDescriptor noRead = full;
    noRead.pfRead = nullptr;
    TVorlexSys_StreamDescriptor noWrite = full;
    noWrite.pfWrite = nullptr;
    TVorlexSys_StreamDescriptor noSeek = full;
    noSeek.pfSeek = nullptr;
    // Null is a valid value for the options, so testing an invalid handle takes an address that is
    // not null and holds no object.
    auto* const pBadOptions = reinterpret_cast<TVorlexPdf_OutputOptions*>(uintptr_t{32});
    struct {
        TVorlexObfuscation_Processor* pProcessor;
        TVorlexSys_StreamDescriptor const* pStream;
        TVorlexObfuscationProfiles_Profile* pProfile;
        TVorlexPdf_OutputOptions* pOptions;
        TVorlex_ErrorCode code;
        char const* szMessage;
    } const cases[] = {
        {nullptr, &full, pProfile, nullptr, 2, "The processor object must be valid."},
        {pProcessor, nullptr, pProfile, nullptr, 3, "Argument output stream must not be null."},
        {pProcessor, &noRead, pProfile, nullptr, 3, "Argument output stream must be a readable stream."},
        {pProcessor, &noWrite, pProfile, nullptr, 3, "Argument output stream must be a writeable stream."},
        {pProcessor, &noSeek, pProfile, nullptr, 3, "Argument output stream must be a seekable stream."},
        {pProcessor, &full, nullptr, nullptr, 2, "The profile object must be valid."},
        {pProcessor, &full, pProfile, pBadOptions, 2, "The output options object must be valid."},
    };
    // The number 2 in the table is the illegal-state code, used for handles, and 3 is the one
    // given for the stream argument. The message is compared too, since several rows share a code.
    for (auto const& c : cases) {
        EXPECT_EQ(VorlexObfuscation_Processor_ProcessDocument(c.pProcessor, pDocument, c.pStream, c.pProfile,
                                                              c.pOptions),
                  nullptr);
        EXPECT_EQ(Vorlex_GetLastError(), c.code) << c.szMessage;
        EXPECT_EQ(LastMessage(), c.szMessage);
    }
    // A closed document handle.
    Vorlex_AddRef(pDocument);
    // The extra reference taken above keeps the handle's memory alive past the close. The next
    // call thus meets a document that is closed, not one that is freed, and the release further
    // down gives that reference back.
    VorlexPdf_Document_Close(pDocument);
    EXPECT_EQ(VorlexObfuscation_Processor_ProcessDocument(pProcessor, pDocument, &full, pProfile, nullptr), nullptr);
    EXPECT_EQ(Vorlex_GetLastError(), eVorlex_Error_IllegalState);
    EXPECT_EQ(LastMessage(), "The document object must be valid.");
    Vorlex_Release(pDocument);
    Vorlex_Release(pProfile);
    Vorlex_Release(pProcessor);
    VorlexSys_PathStreamDescriptor_Close(&in);
}

TEST(Obfuscation, RefusalsHaveTheirCodesAndMessages)
{
    REQUIRE_FIXTURES();
    SSwitches files;
    files.bRemoveEmbeddedFiles = true;
    struct {
        char const* szInput;
        SSwitches switches;
        TVorlex_ErrorCode code;
        char const* szMessage;
    } const cases[] = {
        {"plain.pdf", Text(), eVorlex_Error_Conformance, "The document does not conform to the requested standard."},
        {"helvetica.pdf", Text(), eVorlex_Error_UnsupportedFeature,
         "Obfuscating text of non-embedded font 'Helvetica' is not supported."},
        {"portfolio.pdf", files, eVorlex_Error_UnsupportedFeature,
         "Removing embedded files from a PDF collection (portfolio) results in invalid file."},
        {"xfa.pdf", SSwitches(), eVorlex_Error_UnsupportedFeature,
         "The input PDF contains unrendered XFA form fields."},
    };
    for (auto const& c : cases) {
        SResult const r = Obfuscate(Fixture(c.szInput), Out("refused.pdf"), c.switches);
        EXPECT_FALSE(r.bOk) << c.szInput;
        EXPECT_EQ(r.code, c.code) << c.szInput;
        EXPECT_EQ(r.message, c.szMessage) << c.szInput;
    }
    // The portfolio itself is copied when its files stay.
    EXPECT_TRUE(Obfuscate(Fixture("portfolio.pdf"), Out("portfolio.pdf"), SSwitches()).bOk) << LastMessage();
}

// --- Documents -----------------------------------------------------------------------------------

TEST(Obfuscation, AllSwitchesOffGiveARewrittenCopyThatRendersAndReadsAsBefore)
{
    REQUIRE_FIXTURES();
    std::string const output = Out("copy.pdf");
    SResult const r = Obfuscate(Fixture("a2b.pdf"), output, SSwitches());
    ASSERT_TRUE(r.bOk) << r.message;
    EXPECT_EQ(r.nPages, 2);
    EXPECT_EQ(r.conformance, eVorlexPdf_Conformance_PdfA2B);
    EXPECT_EQ(QpdfCheck(output), 0);
    // The input is rendered by the same tool at the same resolution, so the comparison needs no
    // stored reference images and does not depend on the installed version of the renderer.
    std::string const before = Render(Fixture("a2b.pdf"));
    ASSERT_FALSE(before.empty());
    // Compared with == inside EXPECT_TRUE, because EXPECT_EQ would print the image data of both
    // renders when they differ.
    EXPECT_TRUE(Render(output) == before);
    EXPECT_EQ(PdfToText(output), PdfToText(Fixture("a2b.pdf")));
}

TEST(Obfuscation, ObfuscatedTextRendersAsBeforeAndExtractsAsPrivateUseCharacters)
{
    REQUIRE_FIXTURES();
    // The same checks run over several inputs, because simple fonts, Type 3 fonts and composite
    // fonts carry their codes and Unicode maps in different ways, and the scan also has invisible
    // text.
    for (char const* szInput : {"a2b.pdf", "type3.pdf", "cid.pdf", "scan.pdf"}) {
        std::string const output = Out(std::string("text-") + szInput);
        SResult const r = Obfuscate(Fixture(szInput), output, Text());
        ASSERT_TRUE(r.bOk) << szInput << ": " << r.message;
        EXPECT_EQ(QpdfCheck(output), 0) << szInput;
        std::string const before = Render(Fixture(szInput));
        ASSERT_FALSE(before.empty());
        EXPECT_TRUE(Render(output) == before) << szInput;
        // Both extractors must agree: at least one private-use character, which rules out an empty
        // extraction, and no other character, which rules out a font that kept its old mapping.
        for (std::string const& text : {PdfToText(output), MutoolText(output)}) {
            STextCheck const check = CheckText(text);
            EXPECT_GT(check.nPrivate, 0) << szInput << ": " << text;
            EXPECT_EQ(check.nOther, 0) << szInput << ": " << text;
        }
    }
}

TEST(Obfuscation, AType3FontMapsExactlyTheShownCodesAndNoOldMapStays)
{
    REQUIRE_FIXTURES();
    std::string const output = Out("type3-map.pdf");
    ASSERT_TRUE(Obfuscate(Fixture("type3.pdf"), output, Text()).bOk);
    // Code 65 becomes 0xE000 + 65 = U+E041 and code 66 U+E042. Only the first two characters are
    // compared, since line and page breaks follow them in the extracted text.
    EXPECT_EQ(CodePoints(PdfToText(output)).substr(0, 2), std::u32string(U"\uE041\uE042"));
    // The map's line breaks become blanks, so that the searches below do not depend on how the
    // entries are spread over lines.
    std::string const map =
        Inspect(output, "pdf.pages[0].Resources.Font.T.ToUnicode.read_bytes().decode().replace('\\n', ' ')");
    // Codes 65 and 66 to U+E041 and U+E042, as one range or two single codes; nothing of
    // the input's map to "A" and "B".
    bool const bRange = map.find("<41> <42> <E041>") != std::string::npos;
    // Which of the two notations the writer picks is left open; the test fixes the mapping and not
    // its spelling.
    bool const bSingles =
        map.find("<41> <E041>") != std::string::npos && map.find("<42> <E042>") != std::string::npos;
    EXPECT_TRUE(bRange || bSingles) << map;
    // The brackets belong to the search: <0041> is the old target "A", while the new map contains
    // <41> as a code and <E041> as a target, neither of which matches.
    EXPECT_EQ(map.find("<0041>"), std::string::npos) << map;
    EXPECT_EQ(map.find("<0042>"), std::string::npos) << map;
}

TEST(Obfuscation, ACompositeFontMapsItsCidsAndExtractsThemInOrder)
{
    REQUIRE_FIXTURES();
    std::string const output = Out("cid-map.pdf");
    ASSERT_TRUE(Obfuscate(Fixture("cid.pdf"), output, Text()).bOk);
    // "ABBA" shown with the glyph numbers 36 and 37 of DejaVu Sans as CIDs.
    EXPECT_EQ(CodePoints(PdfToText(output)).substr(0, 4), std::u32string(U"\uE024\uE025\uE025\uE024"));
    // The map belongs to the composite font itself; readers do not look for it in the descendant
    // font, so the second value must be False.
    EXPECT_EQ(Inspect(output, "'/ToUnicode' in pdf.pages[0].Resources.Font.C, "
                              "'/ToUnicode' in pdf.pages[0].Resources.Font.C.DescendantFonts[0]"),
              "(True, False)\n");
}

TEST(Obfuscation, EqualDirectFontDictionariesBecomeOneIndirectFont)
{
    REQUIRE_FIXTURES();
    std::string const output = Out("direct.pdf");
    ASSERT_TRUE(Obfuscate(Fixture("direct.pdf"), output, Text()).bOk);
    // The set of object numbers has one member when the pages share one font object. That alone
    // proves nothing, because pikepdf reports (0, 0) for any direct dictionary, so the second
    // value asks that the font is indirect on each page.
    std::string const gens = Inspect(output, "len(set(p.Resources.Font.T.objgen for p in pdf.pages)), "
                                             "all(p.Resources.Font.T.is_indirect for p in pdf.pages)");
    EXPECT_EQ(gens, "(1, True)\n");
    EXPECT_EQ(CheckText(PdfToText(output)).nOther, 0);
}

// Also where a link's structure destination leads to the element before the structure
// tree does (tagged PDF 2.0 writers link so).
TEST(Obfuscation, ActualTextGoesWithObfuscationAndAltStays)
{
    REQUIRE_FIXTURES();
    // Three values: whether the structure element has ActualText, its Alt as a string, and whether
    // the page's named property list P0 has ActualText.
    std::string const expression = "('/ActualText' in pdf.Root.StructTreeRoot.K[0], "
                                   "str(pdf.Root.StructTreeRoot.K[0].get('/Alt')), "
                                   "'/ActualText' in pdf.pages[0].Resources.Properties.P0)";
    for (char const* szName : {"actualtext", "actualtext-sd"}) {
        SCOPED_TRACE(szName);
        std::string const name(szName);
        std::string const on = Out(name + "-on.pdf");
        ASSERT_TRUE(Obfuscate(Fixture(name + ".pdf"), on, Text()).bOk);
        EXPECT_EQ(Inspect(on, expression), "(False, 'Kept alternative', False)\n");
        std::string const off = Out(name + "-off.pdf");
        ASSERT_TRUE(Obfuscate(Fixture(name + ".pdf"), off, SSwitches()).bOk);
        EXPECT_EQ(Inspect(off, expression), "(True, 'Kept alternative', True)\n");
    }
}

// Inline property lists after BDC and DP lose ActualText and E as named ones do: neither
// pdftotext (which prints a span's ActualText) nor the uncompressed file shows them; Alt
// and the other entries stay.
TEST(Obfuscation, InlinePropertyListsLoseActualTextAsNamedOnesDo)
{
    REQUIRE_FIXTURES();
    std::string const on = Out("actualtext-inline-on.pdf");
    ASSERT_TRUE(Obfuscate(Fixture("actualtext.pdf"), on, Text()).bOk);
    std::string const q = ShellQuote(on);
    std::string const text = RunCommand("pdftotext " + q + " - 2>/dev/null");
    // Written uncompressed and without object streams, the content streams and dictionaries become
    // plain text, so a string search finds what no reader displays.
    std::string const objects = RunCommand("qpdf --qdf --object-streams=disable " + q + " - 2>/dev/null");
    for (char const* szWords : {"Inline words", "Pointed words", "Expanded words", "Hidden words", "Secret total"}) {
        EXPECT_EQ(text.find(szWords), std::string::npos) << szWords;
        EXPECT_EQ(objects.find(szWords), std::string::npos) << szWords;
    }
    EXPECT_EQ(objects.find("/ActualText"), std::string::npos);
    // The opening parenthesis is part of the search, because other names in the file, such as
    // /Extra, begin with the same letters.
    EXPECT_EQ(objects.find("/E ("), std::string::npos);
    EXPECT_NE(objects.find("/Alt (Inline alternative)"), std::string::npos);
    EXPECT_NE(objects.find("/Lang (en)"), std::string::npos);
    // An entry with nested arrays and dictionaries has to come through whole: removing ActualText
    // means finding the end of each value, and a wrong end would damage what follows.
    EXPECT_NE(objects.find("/Extra [/a <</b 1 >>]"), std::string::npos);
    // A list that loses its last entry stays as an empty dictionary, since the DP operator needs
    // its second operand.
    EXPECT_NE(objects.find("/Point <<>>DP"), std::string::npos);
    // Off, they stay, and pdftotext reads the span's text.
    std::string const off = Out("actualtext-inline-off.pdf");
    ASSERT_TRUE(Obfuscate(Fixture("actualtext.pdf"), off, SSwitches()).bOk);
    EXPECT_NE(RunCommand("pdftotext " + ShellQuote(off) + " - 2>/dev/null").find("Inline words"), std::string::npos);
    std::string const kept = RunCommand("qpdf --qdf --object-streams=disable " + ShellQuote(off) + " - 2>/dev/null");
    EXPECT_NE(kept.find("(Pointed words)"), std::string::npos);
    EXPECT_NE(kept.find("(Expanded words)"), std::string::npos);
}

// Lower-case, so that a word is found whatever its case.
std::string Lower(std::string text)
{
    // The cast matters for bytes above 0x7F, which the peers' output contains: where char is
    // signed they would be negative, and std::tolower is undefined for such values.
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The words the fixture put in Info, XMP, outline titles, a note and a structure element.
std::vector<std::string> EBillWords()
{
    // Takes one word per line, in lower case to match the output of EverythingReadable. A last
    // line without a line break is not taken. If the script fails the list comes out short or
    // empty, so the caller checks its size before relying on the loops over it.
    std::vector<std::string> words;
    std::string const out = RunCommand(vorlex_test::Python() + " " + ShellQuote(Script()) + " --words");
    size_t start = 0;
    for (size_t end; (end = out.find('\n', start)) != std::string::npos; start = end + 1)
        words.push_back(Lower(out.substr(start, end - start)));
    return words;
}

// The words ebill-forms.pdf put in its form, page labels, layers, scripts and threads.
std::vector<std::string> FormWords()
{
    // Split in the same way as EBillWords, from the other word list; the caller checks this size
    // as well.
    std::vector<std::string> words;
    std::string const out = RunCommand(vorlex_test::Python() + " " + ShellQuote(Script()) + " --form-words");
    size_t start = 0;
    for (size_t end; (end = out.find('\n', start)) != std::string::npos; start = end + 1)
        words.push_back(Lower(out.substr(start, end - start)));
    return words;
}

// What every peer shows of a file: its text (pdftotext), every object (qpdf --qdf and
// --json, mutool show), its information and scripts (pdfinfo, pdfinfo -js).
std::string EveryPeerShows(std::string const& path)
{
    // The outputs are joined because the question is just whether a word turns up anywhere. They
    // overlap on purpose: qpdf's JSON gives text strings as UTF-8, so a word stored as UTF-16 is
    // found there even though the uncompressed file does not show it as plain letters.
    std::string const q = ShellQuote(path);
    return Lower(RunCommand("pdftotext " + q + " - 2>/dev/null") +
                 RunCommand("qpdf --qdf --object-streams=disable " + q + " - 2>/dev/null") +
                 RunCommand("qpdf --json " + q + " 2>/dev/null") + RunCommand("mutool show " + q + " grep 2>/dev/null") +
                 RunCommand("pdfinfo " + q + " 2>/dev/null") + RunCommand("pdfinfo -js " + q + " 2>/dev/null"));
}

// What the readers show besides the page text: every object uncompressed (qpdf --qdf),
// the outline (mutool), the metadata (pdfinfo, pdfinfo -meta).
std::string EverythingReadable(std::string const& path)
{
    // The page text is left out here; the test that uses this judges it by its characters with
    // CheckText.
    return Lower(RunCommand("qpdf --qdf --object-streams=disable " + ShellQuote(path) + " - 2>/dev/null") +
                 RunCommand("mutool show " + ShellQuote(path) + " outline 2>/dev/null") +
                 RunCommand("pdfinfo " + ShellQuote(path) + " 2>/dev/null") +
                 RunCommand("pdfinfo -meta " + ShellQuote(path) + " 2>/dev/null"));
}

TEST(Obfuscation, NoWordOfTheInputStaysReadableAnywhere)
{
    REQUIRE_FIXTURES();
    std::vector<std::string> const words = EBillWords();
    // An empty list would let the loops below pass without checking anything. The order counts
    // too, because one word is picked out later by its index.
    ASSERT_EQ(words.size(), 12u);
    // Each word has to be readable in the input first; a word that the tools cannot find there
    // would prove nothing by being absent from the output.
    std::string const before = EverythingReadable(Fixture("ebill.pdf"));
    for (std::string const& word : words)
        EXPECT_NE(before.find(word), std::string::npos) << word;
    // The glyph at code 0 reads as a minus sign before.
    EXPECT_EQ(CodePoints(PdfToText(Fixture("ebill.pdf"))).substr(0, 3), std::u32string(U"\u2212AB"));

    std::string const output = Out("ebill.pdf");
    SResult const r = Obfuscate(Fixture("ebill.pdf"), output, Text());
    ASSERT_TRUE(r.bOk) << r.message;
    // Removing texts from metadata, outline and annotations rewrites many objects, so the file's
    // structure is checked along with its look.
    EXPECT_EQ(QpdfCheck(output), 0);
    EXPECT_TRUE(Render(output) == Render(Fixture("ebill.pdf")));
    std::string const after = EverythingReadable(output);
    // The structure element's Alt (the fourth word) describes a figure and stays.
    for (size_t i = 0; i < words.size(); ++i)
        EXPECT_EQ(after.find(words[i]) != std::string::npos, i == 3) << words[i];
    // Code 0 is never mapped: its glyph keeps the name readers read it by.
    EXPECT_EQ(CodePoints(PdfToText(output)).substr(0, 3), std::u32string(U"\u2212\uE041\uE042"));
    // Nothing but that one glyph at code 0 reads as a character of its own.
    for (std::string const& text : {PdfToText(output), MutoolText(output)})
        EXPECT_LE(CheckText(text).nOther, 1) << text;
    // The outline, the note and the metadata are kept, without their texts.
    EXPECT_EQ(Inspect(output, "len(list(pdf.open_outline().root)), len(pdf.open_outline().root[0].children), "
                              "len(pdf.pages[0].Annots), str(pdf.pages[0].Annots[0].Subtype), "
                              "str(pdf.open_metadata().get('pdfaid:part'))"),
              "(1, 1, 1, '/Text', '2')\n");
    EXPECT_EQ(r.conformance, eVorlexPdf_Conformance_PdfA2B);

    // Without text obfuscation all of it stays.
    std::string const kept = Out("ebill-kept.pdf");
    // The counterpart with the switches off: it shows that the words go because of the text switch
    // and not as a side effect of the copying.
    ASSERT_TRUE(Obfuscate(Fixture("ebill.pdf"), kept, SSwitches()).bOk);
    std::string const readable = EverythingReadable(kept);
    for (std::string const& word : words)
        EXPECT_NE(readable.find(word), std::string::npos) << word;
}

// Field values, default values, names, tooltips, mapping names, options and captions,
// page-label prefixes, layer names, scripts and thread titles give no word away; the
// fields keep their appearances, so the pages look as before.
TEST(Obfuscation, FormsLabelsLayersScriptsAndThreadsGiveNoWordAway)
{
    REQUIRE_FIXTURES();
    std::vector<std::string> const words = FormWords();
    // As for the other word list, the size guards against a script that failed, which would leave
    // nothing to search for.
    ASSERT_EQ(words.size(), 16u);
    std::string const input = Fixture("ebill-forms.pdf");
    std::string const before = EveryPeerShows(input);
    for (std::string const& word : words)
        EXPECT_NE(before.find(word), std::string::npos) << word;

    std::string const output = Out("ebill-forms.pdf");
    SResult const r = Obfuscate(input, output, Text());
    ASSERT_TRUE(r.bOk) << r.message;
    EXPECT_EQ(QpdfCheck(output), 0);
    // Viewers draw a field from its appearance stream, so the pages can look the same although the
    // field values are gone.
    EXPECT_TRUE(Render(output) == Render(input));
    std::string const after = EveryPeerShows(output);
    // No exception is made for any word here, unlike the Alt text of the other fixture.
    for (std::string const& word : words)
        EXPECT_EQ(after.find(word), std::string::npos) << word;
    // The form, labels, layer and thread are kept without their texts: three fields with
    // neutral names and their appearances, the numbering styles, a layer without name,
    // one bead; no script.
    EXPECT_EQ(Inspect(output, "[str(f.T) for f in pdf.Root.AcroForm.Fields], "
                              "all('/AP' in f and '/V' not in f for f in pdf.Root.AcroForm.Fields), "
                              "[str(l.S) for l in list(pdf.Root.PageLabels.Nums)[1::2]], "
                              "str(pdf.Root.OCProperties.OCGs[0].Name), len(pdf.pages[0].B), "
                              "'/OpenAction' in pdf.Root, '/JavaScript' in pdf.Root.get('/Names', {})"),
              "(['f1', 'f2', 'f3'], True, ['/D', '/r'], '', 1, False, False)\n");

    // Without text obfuscation all of it stays.
    std::string const kept = Out("ebill-forms-kept.pdf");
    ASSERT_TRUE(Obfuscate(input, kept, SSwitches()).bOk);
    std::string const readable = EveryPeerShows(kept);
    for (std::string const& word : words)
        EXPECT_NE(readable.find(word), std::string::npos) << word;
}

// Text that is left out would still have moved the text position. The copier has to make up for
// that movement, or the visible text after the hidden line would shift.
TEST(Obfuscation, InvisibleTextIsLeftOutAndTheVisibleTextAfterItKeepsItsPlace)
{
    REQUIRE_FIXTURES();
    std::string const on = Out("scan-on.pdf");
    ASSERT_TRUE(Obfuscate(Fixture("scan.pdf"), on, Text()).bOk);
    // Only the visible lines are shown: "Visible after the hidden line", "Moved further",
    // their 37 letters and 5 blanks (which map to a private-use character as well).
    EXPECT_EQ(CheckText(MutoolText(on)).nPrivate, 42) << MutoolText(on);
    // The first line gives 25 letters and 4 blanks, the second 12 letters and 1 blank: 29 + 13 =
    // 42. A higher count would mean that hidden text is still shown, a lower one that visible text
    // was lost.
    EXPECT_EQ(CheckText(PdfToText(on)).nPrivate, 42) << PdfToText(on);
    // The equal render proves the positions, which the character counts cannot see.
    EXPECT_TRUE(Render(on) == Render(Fixture("scan.pdf")));
    // Without obfuscation the recognised text is kept.
    std::string const off = Out("scan-off.pdf");
    ASSERT_TRUE(Obfuscate(Fixture("scan.pdf"), off, SSwitches()).bOk);
    EXPECT_NE(PdfToText(off).find("RECOGNISED SCAN TEXT"), std::string::npos);
    EXPECT_NE(PdfToText(off).find("Moved further"), std::string::npos);
}

TEST(Obfuscation, ConformanceLevelAFallsToBAndLevelUStays)
{
    REQUIRE_FIXTURES();
    struct {
        char const* szInput;
        TVorlexPdf_Conformance conformance;
        char const* szLevel;
    } const cases[] = {
        {"a2a.pdf", eVorlexPdf_Conformance_PdfA2B, "B"},
        {"a2u.pdf", eVorlexPdf_Conformance_PdfA2U, "U"},
        {"a2b.pdf", eVorlexPdf_Conformance_PdfA2B, "B"},
    };
    for (auto const& c : cases) {
        std::string const output = Out(std::string("level-") + c.szInput);
        SResult const r = Obfuscate(Fixture(c.szInput), output, Text());
        ASSERT_TRUE(r.bOk) << r.message;
        EXPECT_EQ(r.conformance, c.conformance) << c.szInput;
        std::string const meta = RunCommand("pdfinfo -meta " + ShellQuote(output) + " 2>/dev/null");
        // XMP allows a simple property to be written as an attribute or as an element, so either
        // form is accepted. The closing quote or the following bracket makes sure that the letter
        // is the whole value.
        bool const bAttribute = meta.find(std::string("pdfaid:conformance=\"") + c.szLevel + "\"") != std::string::npos;
        bool const bElement = meta.find(std::string("<pdfaid:conformance>") + c.szLevel + "<") != std::string::npos;
        EXPECT_TRUE(bAttribute || bElement) << c.szInput << "\n" << meta;
    }
    // Without obfuscation level A stays.
    SResult const r = Obfuscate(Fixture("a2a.pdf"), Out("level-kept.pdf"), SSwitches());
    EXPECT_EQ(r.conformance, eVorlexPdf_Conformance_PdfA2A);
}

TEST(Obfuscation, UriLinksGoAndTheAnnotationsStay)
{
    REQUIRE_FIXTURES();
    // The first value tells for each annotation whether it still has an action; the second counts
    // the follow-up actions chained to the third annotation's action.
    std::string const expression =
        "[('/A' in a) for a in pdf.pages[0].Annots], len(pdf.pages[0].Annots[2].A.get('/Next', []))";
    SSwitches links;
    links.bRemoveUriLinks = true;
    std::string const on = Out("links-on.pdf");
    ASSERT_TRUE(Obfuscate(Fixture("links.pdf"), on, links).bOk);
    EXPECT_EQ(RunCommand("pdfinfo -url " + ShellQuote(on) + " 2>/dev/null").find("https://"), std::string::npos);
    // The first two annotations stay but lose their action. The third keeps its action and loses
    // the one chained behind it, so the count falls from 1 to 0: links have to be looked for along
    // the chain as well, not just at its start.
    EXPECT_EQ(Inspect(on, expression), "([False, False, True], 0)\n");
    std::string const off = Out("links-off.pdf");
    ASSERT_TRUE(Obfuscate(Fixture("links.pdf"), off, SSwitches()).bOk);
    EXPECT_NE(RunCommand("pdfinfo -url " + ShellQuote(off) + " 2>/dev/null").find("https://pay.example.org/invoice"),
              std::string::npos);
    EXPECT_EQ(Inspect(off, expression), "([True, True, True], 1)\n");
}

TEST(Obfuscation, EmbeddedFilesAndFileAttachmentsGo)
{
    // Embedded files sit both in the document's list and in annotations on a page. The checks
    // below cover the two places, because emptying one would leave the files reachable through the
    // other.
    REQUIRE_FIXTURES();
    SSwitches files;
    files.bRemoveEmbeddedFiles = true;
    std::string const on = Out("files-on.pdf");
    ASSERT_TRUE(Obfuscate(Fixture("files.pdf"), on, files).bOk);
    EXPECT_EQ(RunCommand("pdfdetach -list " + ShellQuote(on) + " 2>&1"), "0 embedded files\n");
    // The default of an empty list makes a page without an annotation array and one with an empty
    // array count the same.
    EXPECT_EQ(Inspect(on, "len(pdf.pages[0].get('/Annots', []))"), "0\n");
    EXPECT_EQ(QpdfCheck(on), 0);
    std::string const off = Out("files-off.pdf");
    ASSERT_TRUE(Obfuscate(Fixture("files.pdf"), off, SSwitches()).bOk);
    // Just the first 16 characters, the count itself, are compared, because the names of the files
    // follow it.
    EXPECT_EQ(RunCommand("pdfdetach -list " + ShellQuote(off) + " 2>&1").substr(0, 16), "2 embedded files");
}

TEST(Obfuscation, SignaturesGoWithTheirAppearanceKeptAsAStampOrRemoved)
{
    REQUIRE_FIXTURES();
    std::string const input = Fixture("signed.pdf");
    // Makes sure that pdfsig finds a signature in the input; without this, finding none in the
    // outputs would say nothing.
    ASSERT_NE(RunCommand("pdfsig " + ShellQuote(input) + " 2>&1").find("Signature #1"), std::string::npos);
    // Lists the annotation types of the first page and tells whether the form still announces
    // signatures. The defaults let the expression work when the annotations or the whole form are
    // gone.
    std::string const subtypes = "[str(a.Subtype) for a in pdf.pages[0].get('/Annots', [])], "
                                 "'/SigFlags' in pdf.Root.get('/AcroForm', {})";

    std::string const kept = Out("signature-kept.pdf");
    // No switch is set, and the signature still has to go: the rewritten file could not match the
    // signed bytes any more.
    ASSERT_TRUE(Obfuscate(input, kept, SSwitches()).bOk) << LastMessage();
    EXPECT_NE(RunCommand("pdfsig " + ShellQuote(kept) + " 2>&1").find("does not contain any signatures"),
              std::string::npos);
    EXPECT_EQ(Inspect(kept, subtypes), "(['/Stamp'], False)\n");
    EXPECT_TRUE(Render(kept) == Render(input));

    SSwitches gone;
    gone.bRemoveSignatureAppearances = true;
    std::string const removed = Out("signature-removed.pdf");
    ASSERT_TRUE(Obfuscate(input, removed, gone).bOk);
    EXPECT_NE(RunCommand("pdfsig " + ShellQuote(removed) + " 2>&1").find("does not contain any signatures"),
              std::string::npos);
    EXPECT_EQ(Inspect(removed, subtypes), "([], False)\n");
    // The renders must differ here, which also shows that the signature was visible in the first
    // place and that the equality above had something to compare.
    EXPECT_FALSE(Render(removed) == Render(input));
}

// Without encryption options only the owner has the encryption removed; a document opened
// with its user password keeps it, with the same passwords.
TEST(Obfuscation, AnEncryptedInputOpenedByItsOwnerGivesAPlainOutputWithoutEncryptionOptions)
{
    REQUIRE_FIXTURES();
    std::string const output = Out("decrypted.pdf");
    SResult const r = Obfuscate(Fixture("encrypted.pdf"), output, SSwitches(), "owner");
    ASSERT_TRUE(r.bOk) << r.message;
    int status = 0;
    // The exit code is wanted here and not mere success, and RunCommand hands back a wait status,
    // so it is unpacked with the macros from sys/wait.h.
    RunCommand("qpdf --requires-password " + ShellQuote(output), &status);
    // Exit code 2: not encrypted.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << status;
    EXPECT_EQ(QpdfCheck(output), 0);

    std::string const kept = Out("kept-encryption.pdf");
    SResult const user = Obfuscate(Fixture("encrypted.pdf"), kept, SSwitches(), "user");
    ASSERT_TRUE(user.bOk) << user.message;
    RunCommand("qpdf --requires-password " + ShellQuote(kept), &status);
    // Exit code 0: encrypted.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    // Opening the output with the input's owner password shows that this password was carried over
    // although the document was opened by the user. R = 6 is the revision that goes with AES-256.
    std::string const owner = RunCommand("qpdf --show-encryption --password=owner " + ShellQuote(kept) + " 2>&1");
    EXPECT_NE(owner.find("Supplied password is owner password"), std::string::npos) << owner;
    EXPECT_NE(owner.find("R = 6"), std::string::npos) << owner;
    EXPECT_EQ(QpdfCheck(kept, "user"), 0);
}

TEST(Obfuscation, OutputOptionsWithEncryptionGiveAes256AndTheResultOpensWithTheUserPassword)
{
    REQUIRE_FIXTURES();
    TVorlexPdf_OutputOptions* const pOptions = VorlexPdf_OutputOptions_New();
    // The first password is the one that the checks below open the file with. Printing is the
    // single permission granted.
    TVorlexPdf_Encryption* const pEncryption =
        VorlexPdf_Encryption_NewA("secret", "master", eVorlexPdf_Permission_Print);
    ASSERT_NE(pEncryption, nullptr);
    ASSERT_EQ(VorlexPdf_OutputOptions_SetEncryption(pOptions, pEncryption), 1);
    std::string const output = Out("encrypted.pdf");
    // The input is not encrypted and needs no password; the encryption of the output comes from
    // the options alone.
    SResult const r = Obfuscate(Fixture("a2b.pdf"), output, Text(), nullptr, pOptions);
    ASSERT_TRUE(r.bOk) << r.message;
    EXPECT_EQ(r.nPages, 2);
    // Encrypted PDF/A is PDF/A no more.
    EXPECT_EQ(r.conformance, eVorlexPdf_Conformance_Pdf17);
    std::string const show =
        RunCommand("qpdf --password=secret --show-encryption " + ShellQuote(output) + " 2>&1");
    EXPECT_NE(show.find("R = 6"), std::string::npos) << show;
    // AESv3 is the name PDF gives to the AES-256 method; together with R = 6 it rules out the
    // older, weaker schemes.
    EXPECT_NE(show.find("AESv3"), std::string::npos) << show;
    int status = 0;
    RunCommand("qpdf --requires-password " + ShellQuote(output), &status);
    // 0 means that qpdf cannot open the file without a password.
    EXPECT_EQ(status, 0);
    EXPECT_EQ(QpdfCheck(output, "secret"), 0);
    Vorlex_Release(pEncryption);
    Vorlex_Release(pOptions);
}

// State left in the document, the processor or the profile by the first run would show in the
// second one, as a failure or as a file of another size.
TEST(Obfuscation, ASecondCallWithTheSameHandlesWorksAsTheFirst)
{
    REQUIRE_FIXTURES();
    TVorlexSys_StreamDescriptor in{};
    ASSERT_TRUE(VorlexSys_PathStreamDescriptor_CreateA(&in, Fixture("type3.pdf").c_str(), 1));
    TVorlexPdf_Document* const pDocument = VorlexPdf_Document_OpenA(&in, nullptr);
    ASSERT_NE(pDocument, nullptr);
    TVorlexObfuscation_Processor* const pProcessor = VorlexObfuscation_Processor_New();
    TVorlexObfuscationProfiles_EBill* const pProfile = VorlexObfuscationProfiles_EBill_New();
    VorlexObfuscationProfiles_EBill_SetObfuscateText(pProfile, 1);
    std::string outputs[2];
    for (int n = 0; n < 2; ++n) {
        TVorlexSys_StreamDescriptor out{};
        // Each round writes to a new memory stream, so the second result cannot contain bytes left
        // by the first.
        ASSERT_TRUE(VorlexSys_MemoryStreamDescriptor_Create(&out));
        TVorlexPdf_Document* const pResult = VorlexObfuscation_Processor_ProcessDocument(
            pProcessor, pDocument, &out, reinterpret_cast<TVorlexObfuscationProfiles_Profile*>(pProfile), nullptr);
        ASSERT_NE(pResult, nullptr) << LastMessage();
        EXPECT_EQ(Vorlex_GetLastError(), eVorlex_Error_Success);
        EXPECT_EQ(VorlexPdf_Document_GetPageCount(pResult), 1);
        // The result document is closed before its stream is read directly, so that the two do not
        // move the same read position in turns.
        VorlexPdf_Document_Close(pResult);
        int64_t const n64 = out.pfGetLength(out.pHandle);
        outputs[n].resize(static_cast<size_t>(n64));
        // The position is wherever the library's last access left it, so reading starts with a
        // seek to the beginning. The bytes are copied out before the descriptor is closed.
        out.pfSeek(out.pHandle, 0);
        out.pfRead(out.pHandle, outputs[n].data(), outputs[n].size());
        VorlexSys_MemoryStreamDescriptor_Close(&out);
    }
    // The same document both times, apart from its identifier and dates.
    EXPECT_GT(outputs[0].size(), 100u);
    // The sizes are unsigned, so the smaller is subtracted from the larger; 5000 - 5003 would wrap
    // to a huge number, while this gives 3. Sizes are compared and not bytes, because the
    // identifier and dates differ between runs.
    EXPECT_LT(outputs[0].size() > outputs[1].size() ? outputs[0].size() - outputs[1].size()
                                                    : outputs[1].size() - outputs[0].size(),
              16u);
    // The input document must still answer after serving two runs.
    EXPECT_EQ(VorlexPdf_Document_GetPageCount(pDocument), 1);
    Vorlex_Release(pProfile);
    Vorlex_Release(pProcessor);
    VorlexPdf_Document_Close(pDocument);
    VorlexSys_PathStreamDescriptor_Close(&in);
}

} // namespace
