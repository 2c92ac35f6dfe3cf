// The document copier that rewrites every content stream: renders equal to the input's
// (pdftoppm), every content stream one Flate stream whose resources hold exactly what it
// uses (pikepdf), qpdf --check clean, rotations reduced, Type 3 fonts with their own
// resources, encryption with AES-256 (qpdf --show-encryption) and errors thrown while
// saving turned into reports.
#include "optimization/pdfcopier.h"
#include "document/vorlex_c_impl.h"

#include <rudadu/document/pdfdoc.h>
#include <rudadu/syntax/pdfcompliance.h>

#include <vorlex_test_env.h>
#include <vorlex_test_records.h>
#include <vorlex_test_tools.h>

#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvstream.h>
#include <duzuru/system/ruvfilestream.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

using PDF::CByteStreamPtr;
using PDF::CObjectPtr;
using PDF::CTextString;
using vorlex_test::RunCommand;
using vorlex_test::ShellQuote;

namespace {

// The Python probe counts when its output is exactly "1" and a newline, so a failed import of
// either module, whose traceback goes to /dev/null, leaves an empty string and answers false.
bool HavePeers()
{
    return vorlex_test::HaveTool("qpdf") && vorlex_test::HaveTool("pdftoppm") && vorlex_test::HaveTool("pdfinfo") &&
           RunCommand("/usr/bin/python3 -c 'import pikepdf, reportlab; print(1)' 2>/dev/null") == "1\n";
}

// GTEST_SKIP returns from the enclosing function, so the macro belongs at the top of a test body,
// before any work that needs the tools. Placed in a helper it would leave just the helper and the
// test would run on. The statement ends with the semicolon written at the place of use.
#define NEED_PEERS()                                                                                               \
    if (!HavePeers())                                                                                              \
    GTEST_SKIP() << "needs qpdf, poppler's tools and /usr/bin/python3 with pikepdf and reportlab"

// One script serves two modes: called with a folder it writes the fixtures there, as Fixtures
// does; called with --check and a file it inspects the content streams, as CheckStreams does.
std::string Script()
{
    return vorlex_test::SourceDir() + "/pdfcopier_fixtures.py";
}

// The lambda initialises a function-local static, so the script runs once per process, at the
// first call, and later tests share the folder. The script's output is dropped here; a fixture
// that was not made shows up as the failed Open in Copy.
std::string const& Fixtures()
{
    static std::string const dir = [] {
        std::string const folder = vorlex_test::NewScratchFolder("copier-fixtures");
        RunCommand("/usr/bin/python3 " + ShellQuote(Script()) + " " + ShellQuote(folder) + " 2>&1");
        return folder;
    }();
    return dir;
}

// The md5 of each page rendered at 100 dpi, one line per page.
std::string Render(std::string const& path, std::string const& password = std::string())
{
    // A new folder for each render keeps the pattern p*.ppm from picking up pages of an earlier
    // call.
    std::string const folder = vorlex_test::NewScratchFolder("copier-render");
    std::string const option = password.empty() ? std::string() : " -upw " + ShellQuote(password);
    RunCommand("pdftoppm -r 100" + option + " " + ShellQuote(path) + " " + ShellQuote(folder + "/p") + " 2>&1");
    // Each page gives 32 hexadecimal digits and a newline, 33 characters, so the line of page n
    // starts at offset 33 * (n - 1). pdftoppm pads its page numbers with zeros, which keeps the
    // shell's name order equal to the page order.
    return RunCommand("cd " + ShellQuote(folder) + " && md5sum p*.ppm | cut -d' ' -f1");
}

// A Python expression over the pikepdf document "pdf", printed.
std::string Inspect(std::string const& path, std::string const& expression)
{
    // The second pair of parentheses turns an expression with top-level commas into one tuple, so
    // print gives "(a, b)" as the tests expect and not the values separated by blanks.
    std::string const script =
        "import pikepdf\npdf = pikepdf.open(" + ShellQuote(path) + ")\nprint((" + expression + "))\n";
    std::string const file = vorlex_test::ScratchPath("copier_query.py");
    vorlex_test::WriteFile(file, script);
    // Standard error is merged in, so a Python traceback becomes part of the returned text and
    // appears in the message of the failed comparison.
    return RunCommand("/usr/bin/python3 " + ShellQuote(file) + " 2>&1");
}

// Copy fills this through a reference because googletest's ASSERT macros need a function returning
// void. The recording handler lives here and thus outlives the copier, which holds a pointer to it
// while Copy runs.
struct SResult {
    bool bSaved = false;
    std::string userPassword;
    vorlex_test::CRecordingHandler handler;
};

using TConfigure = std::function<void(PDF::CDocumentCopier&)>;

// Runs the full sequence of construct, configure, Open, SaveAs and Close with a copier class of
// the test's choice. A failed ASSERT in here leaves Copy but not the calling test, so callers look
// at bSaved, which stays false when SaveAs was not reached.
template <class TCopier = PDF::CDocumentCopier>
void Copy(std::string const& input, std::string const& output, SResult& result, bool bEncrypt = false,
          char const* szUser = "", char const* szOwner = "", int nPermissions = -1,
          TConfigure const& configure = TConfigure())
{
    TCopier copier(&result.handler);
    // An empty std::function throws when called, hence the test. The hook runs before Open, so
    // settings such as the extra rotation are in place when the pages are copied.
    if (configure)
        configure(copier);
    RUV::CObjectPtr<RUV::CFileStream> const pIn(new RUV::CFileStream(input.c_str(), RUV::CFileStream::eRead));
    ASSERT_TRUE(copier.Open(pIn.get(), CTextString()));
    CByteStreamPtr const pOut(new RUV::CFileStream(output.c_str(), RUV::CFileStream::eWrite));
    // A value that cannot be a right answer shows whether SaveAs writes its output argument: a
    // plain copy has to leave it empty, an encrypted one has to leave the user password.
    CTextString password("stale");
    result.bSaved = copier.SaveAs(pOut, bEncrypt, CTextString(szUser), CTextString(szOwner), nPermissions, password);
    result.userPassword = vorlex_test::Utf8(password.GetUnicode());
    copier.Close();
}

// A clean run prints "checked N" with N the number of content streams looked at. Comparing the
// whole text checks the count and the absence of complaints at once.
std::string CheckStreams(std::string const& path)
{
    return RunCommand("/usr/bin/python3 " + ShellQuote(Script()) + " --check " + ShellQuote(path) + " 2>&1");
}

int QpdfCheck(std::string const& path, std::string const& password = std::string(), std::string* pOutput = nullptr)
{
    // Starting at -1 keeps a status that was not filled in from looking like success. qpdf exits
    // with 0 when it has neither errors nor warnings to report, so comparing with 0 also rejects
    // files that merely cause warnings.
    int nStatus = -1;
    std::string const option = password.empty() ? std::string() : " --password=" + ShellQuote(password);
    std::string const text = RunCommand("qpdf --check" + option + " " + ShellQuote(path) + " 2>&1", &nStatus);
    if (pOutput)
        *pOutput = text;
    return nStatus;
}

// --- Whole documents -----------------------------------------------------------------------

TEST(DocumentCopier, EveryPageRendersAsBeforeWithEachContentStreamOneFlateStreamOfItsOwnResources)
{
    NEED_PEERS();
    struct SCase {
        char const* szName;
        // The count guards against a check that finds nothing to look at: a copy that lost a form
        // or a glyph procedure gives a smaller number even if all remaining streams are in order.
        int nStreams;
    };
    // Pages, forms, appearance streams, tiling patterns and Type 3 fonts checked.
    SCase const cases[] = {{"text.pdf", 6}, {"annots.pdf", 4}, {"rotate.pdf", 6}, {"type3.pdf", 4},
                           {"pdfa2b.pdf", 1}, {"pdf14.pdf", 1}};
    for (SCase const& c : cases) {
        SCOPED_TRACE(c.szName);
        std::string const input = Fixtures() + "/" + c.szName;
        std::string const output = vorlex_test::ScratchPath(std::string("copied-") + c.szName);
        SResult result;
        Copy(input, output, result);
        ASSERT_TRUE(result.bSaved);
        EXPECT_EQ(result.userPassword, "");
        std::string const before = Render(input);
        // Two failed renders would both be empty and compare equal, so the input's render has to
        // hold something before it is used as the reference.
        EXPECT_FALSE(before.empty());
        EXPECT_EQ(Render(output), before);
        EXPECT_EQ(CheckStreams(output), "checked " + std::to_string(c.nStreams) + "\n");
        std::string check;
        EXPECT_EQ(QpdfCheck(output, std::string(), &check), 0) << check;
    }
}

TEST(DocumentCopier, AnnotationAppearancesAndPatternsAreRewrittenWithOnlyTheirUsedResources)
{
    NEED_PEERS();
    std::string const output = vorlex_test::ScratchPath("copied-annots-detail.pdf");
    SResult result;
    Copy(Fixtures() + "/annots.pdf", output, result);
    ASSERT_TRUE(result.bSaved);
    // One tuple carries the whole state. Page 1 keeps just the font its content uses and its
    // rotation of 90, its annotation's appearance has a font dictionary of its own, page 2 keeps
    // its crop box without a /Rotate entry, and the tiling pattern, which needs no resources, ends
    // with an empty dictionary.
    EXPECT_EQ(Inspect(output, "sorted(pdf.pages[0].Resources.keys()), sorted(pdf.pages[0].Resources.Font.keys()), "
                              "isinstance(pdf.pages[0].obj.Contents, pikepdf.Stream), int(pdf.pages[0].Rotate), "
                              "sorted(pdf.pages[0].Annots[0].AP.N.Resources.Font.keys()), "
                              "[int(v) for v in pdf.pages[1].CropBox], '/Rotate' in pdf.pages[1].obj, "
                              "sorted(pdf.pages[1].Resources.Pattern.P0.Resources.keys())"),
              "(['/ExtGState', '/Font'], ['/F1'], True, 90, ['/FA'], [10, 10, 290, 390], False, [])\n");
}

TEST(DocumentCopier, BrokenContentAndLoopsEndWithAValidDocumentOfEveryPage)
{
    NEED_PEERS();
    std::string const input = Fixtures() + "/broken.pdf";
    std::string const output = vorlex_test::ScratchPath("copied-broken.pdf");
    SResult result;
    Copy(input, output, result);
    ASSERT_TRUE(result.bSaved);
    std::string check;
    EXPECT_EQ(QpdfCheck(output, std::string(), &check), 0) << check;
    // The last value compares object numbers: the entry Me in the resources of form S has to point
    // back to S itself. A loop therefore stays one shared object in the output and is not unrolled
    // into copies.
    EXPECT_EQ(Inspect(output, "len(pdf.pages), [isinstance(p.obj.Contents, pikepdf.Stream) for p in pdf.pages], "
                              "pdf.pages[1].Resources.XObject.S.Resources.XObject.Me.objgen == "
                              "pdf.pages[1].Resources.XObject.S.objgen"),
              "(4, [True, True, True, True], True)\n");
    // The painting after the unknown operator stays.
    EXPECT_NE(Inspect(output, "pdf.pages[0].Contents.read_bytes()").find("100 100 l"), std::string::npos);
    // Every page still renders; the self-invoking form as before. (The content parser
    // gives the missing font of page 1 a standard font, which poppler then shows; poppler
    // shows the input's last two pages blank.)
    std::string const before = Render(input);
    std::string const after = Render(output);
    // Render gives one line per page, so four newlines are four rendered pages, whatever they
    // show.
    EXPECT_EQ(std::count(after.begin(), after.end(), '\n'), 4);
    // With 33 characters per line, offset 33 and length 33 pick the line of page 2, the page with
    // the self-invoking form. The other pages are left out of the comparison for the reasons given
    // above.
    EXPECT_EQ(after.substr(33, 33), before.substr(33, 33));
}

// The inputs of the schema-guided copier's own tests (rudadu/tests/copy).
std::string const& CopyFixtures()
{
    static std::string const dir = [] {
        std::string const folder = vorlex_test::NewScratchFolder("copier-copy-fixtures");
        // Both scripts write into the same folder, so the tests address their files alike. As in
        // Fixtures this happens once per process.
        for (char const* szScript : {"pdfcopy_fixtures.py", "pdfcontextcopier_fixtures.py"})
            RunCommand("/usr/bin/python3 " + ShellQuote(vorlex_test::SourceRoot() + "/rudadu/tests/copy/" + szScript) +
                       " " + ShellQuote(folder) + " 2>&1");
        return folder;
    }();
    return dir;
}

TEST(DocumentCopier, OutlinesBeadsStructureSignaturesAndFormsTravelWithTheRewrittenPages)
{
    NEED_PEERS();
    struct SCase {
        char const* szName;
        // Content streams checked (struct.pdf's form that no page paints is not copied); -1:
        // forms nested beyond the bound, copied as they stand.
        int nStreams;
    };
    SCase const cases[] = {{"pages.pdf", 5}, {"beads.pdf", 3}, {"struct.pdf", 3}, {"signed.pdf", 4},
                           {"forms.pdf", 4}, {"pattern.pdf", 2}, {"loop.pdf", 3}, {"pdfa.pdf", 1},
                           {"chain.pdf", -1}};
    for (SCase const& c : cases) {
        SCOPED_TRACE(c.szName);
        std::string const input = CopyFixtures() + "/" + c.szName;
        // The name is built again after the loop to inspect the copies of beads.pdf and
        // struct.pdf, so the prefix has to stay the same in both places and the files have to
        // remain on disk.
        std::string const output = vorlex_test::ScratchPath(std::string("copied-base-") + c.szName);
        SResult result;
        Copy(input, output, result);
        ASSERT_TRUE(result.bSaved);
        std::string check;
        EXPECT_EQ(QpdfCheck(output, std::string(), &check), 0) << check.substr(0, 2000);
        // For chain.pdf a saved file that passes qpdf is all that is asked; the render and the
        // stream count are skipped because its deep forms are not rewritten.
        if (c.nStreams < 0)
            continue;
        EXPECT_EQ(Render(output), Render(input));
        EXPECT_EQ(CheckStreams(output), "checked " + std::to_string(c.nStreams) + "\n");
    }
    // Outlines, threads and the structure tree are the schema-guided copier's, kept.
    EXPECT_EQ(Inspect(vorlex_test::ScratchPath("copied-base-beads.pdf"), "len(pdf.Root.Threads), "
                                                                       "[len(p.obj.get('/B', [])) for p in pdf.pages]"),
              Inspect(CopyFixtures() + "/beads.pdf", "len(pdf.Root.Threads), [len(p.obj.get('/B', [])) for p in pdf.pages]"));
    // A copy numbers its objects afresh, so "Object 12 0" in the input may be "Object 7 0" in the
    // output. The sed step removes the numbers and leaves the tree's types, nesting and attributes
    // to be compared.
    auto const structure = [](std::string const& path) {
        return RunCommand("pdfinfo -struct " + ShellQuote(path) + " 2>&1 | sed 's/Object [0-9]* [0-9]*/Object/'");
    };
    EXPECT_EQ(structure(vorlex_test::ScratchPath("copied-base-struct.pdf")), structure(CopyFixtures() + "/struct.pdf"));
}

// --- Rotation -------------------------------------------------------------------------------

TEST(DocumentCopier, RotationsAreReducedIntoTheCircleWithoutOverflow)
{
    // The operands are 64 bits wide so that the sum of two extreme 32-bit rotations can still be
    // formed.
    struct SCase {
        long long nExtra;
        long long nInherited;
        int nExpected;
    };
    // The result lies in 0 to 359, also for negative sums, where C++'s remainder is negative: 0 +
    // -90 leaves -90, and adding 360 gives 270. Twice INT_MAX is 4294967294, which leaves 254;
    // twice INT_MIN leaves -256 and so 104; 90 + 2147483600 leaves 170.
    SCase const cases[] = {{0, -90, 270},       {0, 450, 90},      {0, 360, 0},        {0, 0, 0},
                           {90, 0, 90},         {-450, 0, 270},    {INT_MAX, INT_MAX, (2LL * INT_MAX) % 360},
                           {INT_MIN, INT_MIN, static_cast<int>(((2LL * INT_MIN) % 360 + 360) % 360)},
                           {90, 2147483600, static_cast<int>((90LL + 2147483600LL) % 360)}};
    for (SCase const& c : cases)
        EXPECT_EQ(PDF::CDocumentCopier::ReduceRotation(c.nExtra, c.nInherited), c.nExpected)
            << c.nExtra << " + " << c.nInherited;
}

TEST(DocumentCopier, PagesGetTheReducedRotationAndABarePageNoBoxes)
{
    NEED_PEERS();
    std::string const output = vorlex_test::ScratchPath("copied-rotate.pdf");
    SResult result;
    Copy(Fixtures() + "/rotate.pdf", output, result);
    ASSERT_TRUE(result.bSaved);
    // 2147483600 is 5965232 full turns and 80 degrees, so nBig is 80.
    long long const nBig = 2147483600LL % 360;
    // The page without boxes gets no crop box; the page tree gives every page it appends
    // the default media box its content was rewritten against.
    EXPECT_EQ(Inspect(output, "[int(p.obj.get('/Rotate', -1)) for p in pdf.pages], "
                              "[[int(v) for v in pdf.pages[5].obj.MediaBox], '/CropBox' in pdf.pages[5].obj]"),
              "([270, 90, -1, -1, " + std::to_string(nBig) + ", -1], [[0, 0, 612, 792], False])\n");

    // The extra rotation of the base copier goes on top; its sum with 2147483600 leaves
    // the 32-bit range.
    std::string const turned = vorlex_test::ScratchPath("copied-rotate-turned.pdf");
    SResult again;
    Copy(Fixtures() + "/rotate.pdf", turned, again, false, "", "", -1,
         [](PDF::CDocumentCopier& copier) { copier.SetRotate(90); });
    ASSERT_TRUE(again.bSaved);
    // Each value is the one from the first copy plus 90: 270 becomes 360 and so no entry, 90
    // becomes 180, the pages without an entry get 90, and 80 becomes 170.
    EXPECT_EQ(Inspect(turned, "[int(p.obj.get('/Rotate', -1)) for p in pdf.pages]"),
              "[-1, 180, 90, 90, " + std::to_string((nBig + 90) % 360) + ", 90]\n");
    EXPECT_EQ(QpdfCheck(turned), 0);
}

// --- Type 3 fonts ---------------------------------------------------------------------------

TEST(DocumentCopier, EachType3FontGetsTheResourcesItsGlyphProceduresUse)
{
    NEED_PEERS();
    std::string const output = vorlex_test::ScratchPath("copied-type3.pdf");
    SResult result;
    Copy(Fixtures() + "/type3.pdf", output, result);
    ASSERT_TRUE(result.bSaved);
    // The three fonts come from one page, so resources shared or merged between them would show:
    // TA keeps just the graphics state G, TB just the image I, and TC, whose glyphs use nothing,
    // an empty dictionary. The second value asks that each glyph procedure is Flate compressed.
    EXPECT_EQ(Inspect(output, "[sorted((k, sorted(v.keys())) for k, v in pdf.pages[0].Resources.Font[f].Resources.items()) "
                              "for f in ('/TA', '/TB', '/TC')], "
                              
                              "all(p.get('/Filter') == '/FlateDecode' for f in ('/TA', '/TB', '/TC') "
                              "for c in [pdf.pages[0].Resources.Font[f].CharProcs] for p in [c[k] for k in c.keys()])"),
              "([[('/ExtGState', ['/G'])], [('/XObject', ['/I'])], []], True)\n");
    EXPECT_EQ(Render(output), Render(Fixtures() + "/type3.pdf"));
}

// --- Encryption -----------------------------------------------------------------------------

TEST(DocumentCopier, EncryptedOutputIsAes256InPdf17ForEveryInputVersion)
{
    NEED_PEERS();
    // PDF 1.4 and PDF/A-1b (1.4 once encrypted) are raised rather than given RC4.
    for (char const* szName : {"pdf14.pdf", "pdfa1b.pdf", "pdfa2b.pdf", "text.pdf", "type3.pdf"}) {
        SCOPED_TRACE(szName);
        std::string const input = Fixtures() + "/" + szName;
        std::string const output = vorlex_test::ScratchPath(std::string("encrypted-") + szName);
        SResult result;
        Copy(input, output, result, true, "user", "owner", 4);
        ASSERT_TRUE(result.bSaved);
        EXPECT_EQ(result.userPassword, "user");
        // The owner password opens the file here and the user password further down, so both are
        // proved to have reached the encryption dictionary. R = 6 is the revision that goes with
        // AES-256.
        std::string const encryption =
            RunCommand("qpdf --password=owner --show-encryption " + ShellQuote(output) + " 2>&1");
        EXPECT_NE(encryption.find("R = 6"), std::string::npos) << encryption;
        EXPECT_NE(encryption.find("stream encryption method: AESv3"), std::string::npos) << encryption;
        int nStatus = -1;
        // No password is given on this call. qpdf answers with exit status 0 if one is needed and
        // with other codes if the file is plain or opens without one.
        RunCommand("qpdf --requires-password " + ShellQuote(output), &nStatus);
        EXPECT_EQ(nStatus, 0);
        EXPECT_EQ(QpdfCheck(output, "user"), 0);
        std::string const info = RunCommand("pdfinfo -upw user " + ShellQuote(output) + " 2>&1");
        EXPECT_NE(info.find("PDF version:     1.7"), std::string::npos) << info;
        // The encrypted copy, opened as the user, has to show the same pixels as the plain input,
        // which proves that the streams decrypt to the rewritten content.
        EXPECT_EQ(Render(output, "user"), Render(input));
    }
}

TEST(DocumentCopier, AnEmptyUserPasswordStillEncryptsAndIsGivenBackEmpty)
{
    NEED_PEERS();
    std::string const output = vorlex_test::ScratchPath("encrypted-owner-only.pdf");
    SResult result;
    Copy(Fixtures() + "/pdf14.pdf", output, result, true, "", "owner", 4);
    ASSERT_TRUE(result.bSaved);
    EXPECT_EQ(result.userPassword, "");
    // qpdf gets no password, so its report also shows that an empty user password opens the file
    // although it is encrypted.
    std::string const encryption = RunCommand("qpdf --show-encryption " + ShellQuote(output) + " 2>&1");
    EXPECT_NE(encryption.find("R = 6"), std::string::npos) << encryption;
    // Print only, with the reserved bits set.
    EXPECT_NE(encryption.find("P = -3900"), std::string::npos) << encryption;
}

// No file and no tool is needed, so this test runs without NEED_PEERS. The copier has to answer
// its getters with null and 0 and refuse to save, even with valid encryption arguments.
TEST(DocumentCopier, SavingWithoutAnOpenedInputFails)
{
    vorlex_test::CRecordingHandler handler;
    PDF::CDocumentCopier copier(&handler);
    CByteStreamPtr const pOut(new RUV::CMemoryStream());
    CTextString password("stale");
    EXPECT_FALSE(copier.SaveAs(pOut, true, CTextString("u"), CTextString("o"), 4, password));
    EXPECT_EQ(copier.GetContext(), nullptr);
    EXPECT_EQ(copier.GetCurrentPage(), 0);
}

TEST(DocumentCopier, PdfAOutputThatIsEncryptedDropsToItsPlainVersion)
{
    NEED_PEERS();
    vorlex_test::CRecordingHandler handler;
    PDF::CDocumentCopier copier(&handler);
    std::string const input = Fixtures() + "/pdfa2b.pdf";
    RUV::CObjectPtr<RUV::CFileStream> const pIn(new RUV::CFileStream(input.c_str(), RUV::CFileStream::eRead));
    ASSERT_TRUE(copier.Open(pIn.get(), CTextString()));
    std::string const output = vorlex_test::ScratchPath("encrypted-pdfa-compliance.pdf");
    CByteStreamPtr const pOut(new RUV::CFileStream(output.c_str(), RUV::CFileStream::eWrite));
    CTextString password;
    ASSERT_TRUE(copier.SaveAs(pOut, true, CTextString("u"), CTextString("o"), -1, password));
    // The output document is asked between SaveAs and Close, while the copier still has it.
    EXPECT_EQ(static_cast<TPDFCompliance>(copier.GetOutputDocument()->GetCompliance()), ePDF17);
    copier.Close();

    // Without encryption the claim stays.
    PDF::CDocumentCopier plain(&handler);
    RUV::CObjectPtr<RUV::CFileStream> const pAgain(new RUV::CFileStream(input.c_str(), RUV::CFileStream::eRead));
    ASSERT_TRUE(plain.Open(pAgain.get(), CTextString()));
    std::string const kept = vorlex_test::ScratchPath("plain-pdfa-compliance.pdf");
    CByteStreamPtr const pKept(new RUV::CFileStream(kept.c_str(), RUV::CFileStream::eWrite));
    // Passwords are given although encryption is off. They must have no effect, and the variable,
    // which the first copier filled with "u", must come back empty.
    ASSERT_TRUE(plain.SaveAs(pKept, false, CTextString("u"), CTextString("o"), -1, password));
    EXPECT_EQ(password.GetLength(), 0);
    EXPECT_EQ(static_cast<TPDFCompliance>(plain.GetOutputDocument()->GetCompliance()), ePDFA2b);
    plain.Close();
}

TEST(DocumentCopier, TheEncryptionObjectsStoredMembersAreUsedAsTheyAre)
{
    NEED_PEERS();
    // The umlaut checks the way from UTF-16 to UTF-8: U+00FC becomes the bytes C3 BC, which is
    // what the password is compared with and what qpdf gets on its command line.
    std::u16string const user = u"\u00fcser";
    std::u16string const owner = u"owner";
    struct SCase {
        bool bEncryption;
        int nPermissions;
        char const* szPermissions;
    };
    // All permissions without owner restrictions, and print only: Apply's checks are not
    // made here.
    SCase const cases[] = {{true, 3900, "P = -4"}, {true, 4, "P = -3900"}, {false, 0, nullptr}};
    for (SCase const& c : cases) {
        SCOPED_TRACE(c.nPermissions);
        vorlex_test::CRecordingHandler handler;
        PDF::CDocumentCopier copier(&handler);
        std::string const input = Fixtures() + "/pdf14.pdf";
        RUV::CObjectPtr<RUV::CFileStream> const pIn(new RUV::CFileStream(input.c_str(), RUV::CFileStream::eRead));
        ASSERT_TRUE(copier.Open(pIn.get(), CTextString()));
        std::string const output = vorlex_test::ScratchPath("encrypted-object.pdf");
        CByteStreamPtr const pOut(new RUV::CFileStream(output.c_str(), RUV::CFileStream::eWrite));
        // The pointer stays empty for the last case; a null encryption object is how this overload
        // of SaveAs is told to write a plain file.
        RUV::CObjectPtr<TVorlexPdf_Encryption> pEncryption;
        if (c.bEncryption)
            pEncryption = RUV::CObjectPtr<TVorlexPdf_Encryption>(new TVorlexPdf_Encryption(
                reinterpret_cast<unsigned short const*>(user.c_str()),
                reinterpret_cast<unsigned short const*>(owner.c_str()), c.nPermissions));
        CTextString password("stale");
        ASSERT_TRUE(copier.SaveAs(pOut, pEncryption, password));
        copier.Close();
        std::string const encryption =
            RunCommand("qpdf --password=owner --show-encryption " + ShellQuote(output) + " 2>&1");
        if (!c.bEncryption) {
            EXPECT_EQ(password.GetLength(), 0);
            EXPECT_NE(encryption.find("File is not encrypted"), std::string::npos) << encryption;
            continue;
        }
        EXPECT_EQ(vorlex_test::Utf8(password.GetUnicode()), "\xc3\xbcser");
        EXPECT_NE(encryption.find("R = 6"), std::string::npos) << encryption;
        EXPECT_NE(encryption.find(c.szPermissions), std::string::npos) << encryption;
        EXPECT_EQ(QpdfCheck(output, "\xc3\xbcser"), 0);
    }
}

// --- Errors thrown while saving -------------------------------------------------------------

constexpr TPDFErrorCode c_nThrownCode = 0x80300113;

// The copier calls this hook while it saves, so an exception thrown here has to travel through
// SaveAs and be caught there, not in the test.
class CThrowingCopier : public PDF::CDocumentCopier {
public:
    using CDocumentCopier::CDocumentCopier;
    bool m_bContextError = true;

    PDF::CContextContentCopier* CreateContentCopier(CTX::IContext const*, CObjectPtr const&,
                                                    RUV::IBasicStream<unsigned char>*, PDF::CRect const&, int) override
    {
        // What is thrown is a pointer to a heap object, so a handler for the object or a reference
        // to it would not match. The other branch throws by value, which gives SaveAs two
        // different kinds of exception to catch.
        if (m_bContextError)
            throw new RUV::CError(c_nThrownCode);
        throw std::runtime_error("not a context error");
    }
};

TEST(DocumentCopier, AThrownContextErrorIsReportedAsItsCloneAndAnyOtherAsTheUnexpectedCode)
{
    NEED_PEERS();
    for (bool bContextError : {true, false}) {
        SCOPED_TRACE(bContextError);
        std::string const output = vorlex_test::ScratchPath("thrown.pdf");
        SResult result;
        Copy<CThrowingCopier>(Fixtures() + "/pdf14.pdf", output, result, false, "", "", -1,
                              [bContextError](PDF::CDocumentCopier& copier) {
                                  // The cast is valid because Copy was instantiated with
                                  // CThrowingCopier, so the reference it passes on is to such an
                                  // object.
                                  static_cast<CThrowingCopier&>(copier).m_bContextError = bContextError;
                              });
        EXPECT_FALSE(result.bSaved);
        // The two checks exclude each other: each kind of exception has to leave its own code in
        // the handler and must not leave the other one.
        EXPECT_EQ(result.handler.Has(c_nThrownCode), bContextError);
        EXPECT_EQ(result.handler.Has(PDF::CDocumentCopier::c_nUnexpectedError), !bContextError);
    }
}

// A subclass changes the content on the way through its own content copier.
class CDroppingContentCopier : public PDF::CContextContentCopier {
public:
    using CContextContentCopier::CContextContentCopier;
    // With nothing forwarded, the strings do not reach the output, while the operators not
    // overridden here are handled by the base class as usual.
    void OnShowText(PDF::CString const&) override {}
};

class CTextDroppingCopier : public PDF::CDocumentCopier {
public:
    using CDocumentCopier::CDocumentCopier;
    PDF::CContextContentCopier* CreateContentCopier(CTX::IContext const*, CObjectPtr const&,
                                                    RUV::IBasicStream<unsigned char>* pContent,
                                                    PDF::CRect const& rcBox, int nRotation) override
    {
        // Box and rotation are passed on unchanged. The content copier is bound to the input and
        // output documents of this copier, so both have to be open when the hook is called.
        return new CDroppingContentCopier(GetInputDocument(), pContent, rcBox, nRotation, GetOutputDocument(), this);
    }
};

TEST(DocumentCopier, ASubclassRewritesContentThroughItsOwnContentCopier)
{
    NEED_PEERS();
    std::string const output = vorlex_test::ScratchPath("copied-no-text.pdf");
    SResult result;
    Copy<CTextDroppingCopier>(Fixtures() + "/pdf14.pdf", output, result);
    ASSERT_TRUE(result.bSaved);
    // pdftotext ends pages with form feeds and adds line breaks even where there is no text, so tr
    // removes white space before the comparison with the empty string.
    EXPECT_EQ(RunCommand("pdftotext " + ShellQuote(output) + " - | tr -d '\\f\\n '"), "");
    // The same command on the input proves that there was text to drop; without it an input
    // without text would pass the check above.
    EXPECT_EQ(RunCommand("pdftotext " + ShellQuote(Fixtures() + "/pdf14.pdf") + " - | tr -d '\\f\\n '"),
              "Version1.4");
}

} // namespace

namespace {

// A one-page file with the objects given, numbered from 1 (1 the catalog), and its xref.
std::string MakeFile(std::vector<std::string> const& objects)
{
    // Builds the file in one pass: each object's offset is noted just before its text is appended,
    // so the cross-reference table matches by construction and the objects can be edited without
    // counting bytes.
    std::string out = "%PDF-1.7\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(out.size());
        out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    size_t const xref = out.size();
    // Object 0, the head of the free list, comes before the given ones, so the table has one entry
    // more than the vector: seven objects give "0 8" and a /Size of 8.
    out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t offset : offsets) {
        char line[32];
        // A cross-reference entry has to be 20 bytes long: ten digits, a blank, five digits, a
        // blank, the letter, a blank and the newline. The buffer of 32 holds this and the closing
        // zero.
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
        out += line;
    }
    out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return out;
}

TEST(DocumentCopier, SignedWidgetsAreDescribedAsTheirSignatureFields)
{
    std::string const path = vorlex_test::NewScratchFolder("copier-sigdesc") + "/in.pdf";
    {
        std::FILE* const f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        // Object 4 is field and widget in one. Objects 6 and 7 split them: the widget 7 has no /V
        // of its own and reaches the signature through its /Parent. The second signature is a
        // direct dictionary, the first an indirect object.
        std::string const data = MakeFile({
            "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R 6 0 R] >> >>",
            "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [4 0 R 7 0 R] >>",
            "<< /FT /Sig /T (Merged) /Type /Annot /Subtype /Widget /Rect [0 0 50 50] /P 3 0 R /V 5 0 R >>",
            "<< /Type /Sig /SubFilter /adbe.pkcs7.detached /Name (Alice) /ByteRange [0 1 2 3] /Contents <00> >>",
            "<< /FT /Sig /T (Parent) /Kids [7 0 R] /V << /Type /DocTimeStamp >> >>",
            "<< /Type /Annot /Subtype /Widget /Parent 6 0 R /Rect [0 0 50 50] /P 3 0 R >>",
        });
        std::fwrite(data.data(), 1, data.size(), f);
        std::fclose(f);
    }
    vorlex_test::CRecordingHandler handler;
    PDF::CDocumentCopier copier(&handler);
    RUV::CObjectPtr<RUV::CFileStream> const pIn(new RUV::CFileStream(path.c_str(), RUV::CFileStream::eRead));
    ASSERT_TRUE(copier.Open(pIn.get(), CTextString()));
    PDF::CObjectPtr const pFields = copier.GetInputDocument()->GetCatalog()->GetEntry("AcroForm")->GetEntry("Fields");
    CTextString description;
    ASSERT_TRUE(copier.GetSignatureDescription(pFields->GetAt(0), description));
    EXPECT_EQ(vorlex_test::Utf8(description.GetUnicode()), "document signature of \"Alice\"");
    // The widget is passed here, not its field, so the description can be found only by going up
    // to the parent, whose value has the type DocTimeStamp.
    ASSERT_TRUE(copier.GetSignatureDescription(pFields->GetAt(1)->GetEntry("Kids")->GetAt(0), description));
    EXPECT_EQ(vorlex_test::Utf8(description.GetUnicode()), "document time-stamp");
    copier.Close();
}

} // namespace
