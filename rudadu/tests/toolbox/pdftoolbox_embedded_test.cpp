// Embedded files copied into toolbox outputs: the files listed by pdfdetach -list, the
// PDF/A refusals by message, name trees with "Kids" (one that leads back to its root
// among them), files that copying brought along, and single files.
#include <rudadu/toolbox/pdftoolbox.h>

#include <rudadu/document/pdfdoc.h>
#include <rudadu/syntax/pdffile.h>

#include "toolbox/pdftoolbox_testutil.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using tbxtest::TInputPtr;
using tbxtest::TOutputPtr;
using tbxtest::TPagePtr;
using vorlex_test::RunCommand;
using vorlex_test::ShellQuote;

using tbxtest::CopyFixtures;

// One folder serves all the tests of this file, made on first use. The names must differ between
// tests, and the table test numbers its files for that reason.
std::string Out(std::string const& name)
{
    static std::string const dir = vorlex_test::NewScratchFolder("toolbox-embedded");
    return dir + "/" + name;
}

// GTEST_SKIP returns from the function it stands in, so the macro works only directly in a test
// body, before anything that needs the fixtures or tools. In a helper it would leave just the
// helper.
#define REQUIRE_FIXTURES()                                                                                       \
    if (CopyFixtures().empty() || !tbxtest::HavePeers() || !vorlex_test::HaveTool("pdfdetach"))                 \
    GTEST_SKIP() << "needs /usr/bin/python3 with pikepdf and reportlab, qpdf and poppler"

// The file names pdfdetach lists, one a line.
std::string Detached(std::string const& path)
{
    std::string const out = RunCommand("pdfdetach -list " + ShellQuote(path) + " 2>&1");
    std::string names;
    // The search starts at the first line end, which skips the heading with the number of files.
    // From "2 embedded files", "1: a1.pdf" and "2: a2.pdf" the result is a1.pdf and a2.pdf, one a
    // line. With the heading alone, nothing follows its line end and the loop does not run.
    size_t nPos = out.find('\n');
    while (nPos != std::string::npos && nPos + 1 < out.size()) {
        size_t const nEnd = out.find('\n', nPos + 1);
        // A last line without a line end is taken up to the end of the output; nPos then becomes
        // npos and the loop stops.
        std::string const line = out.substr(nPos + 1, nEnd == std::string::npos ? std::string::npos : nEnd - nPos - 1);
        size_t const nColon = line.find(": ");
        // The text after the first ": " is the name, so a name that holds ": " itself stays whole.
        // Lines without that mark are passed over.
        if (nColon != std::string::npos)
            names += line.substr(nColon + 2) + "\n";
        nPos = nEnd;
    }
    return names;
}

// Copies the embedded files of the fixture into a new output of the compliance (0: none)
// and closes the output with one empty page; the copy's result.
bool CopyInto(std::string const& fixture, TPDFCompliance compliance, std::string const& out,
              bool bReferencedOnly = false)
{
    TInputPtr const pInput = tbxtest::OpenInput(CopyFixtures() + "/" + fixture);
    EXPECT_TRUE(pInput) << fixture;
    TOutputPtr const pOutput = tbxtest::CreateOutput(out);
    EXPECT_TRUE(pOutput) << out;
    // The function returns a value, so the ASSERT macros can't be used in it. The expectations
    // above record the failure and this return keeps the null pointers from being used.
    if (!pInput || !pOutput)
        return false;
    // The compliance has to be set before the copy, because it decides which files are refused.
    if (compliance != 0)
        pOutput->PDF::CDocument::SetCompliance(compliance);
    bool bResult = false;
    {
        // The inner block ends the copier's life before the page is added and the output closed.
        // The result is kept outside it.
        PDF::TBX::CCopier copier(pInput.get(), pOutput.get(), 0);
        bResult = copier.CopyEmbeddedFiles(bReferencedOnly);
    }
    TPagePtr const pPage(pOutput->CreatePage(PDF::CRect(0, 0, 100, 100)));
    EXPECT_TRUE(pOutput->AppendPage(*pPage));
    // The output is closed after a refused copy as well, so the callers can list what a failed
    // copy left in the file.
    pOutput->Close();
    return bResult;
}

TEST(ToolboxEmbeddedFiles, CopiedFilesAreListedWithoutTheirRelationship)
{
    REQUIRE_FIXTURES();
    std::string const path = Out("plain.pdf");
    EXPECT_TRUE(CopyInto("emb_pdfa12.pdf", 0, path));
    EXPECT_EQ(Detached(path), "a1.pdf\na2.pdf\n");
    std::string check;
    EXPECT_TRUE(tbxtest::QpdfClean(path, &check)) << check;
    // The name tree is read back as pairs of key and file specification. The keys are the file
    // names, and neither specification may have an AFRelationship entry.
    EXPECT_EQ(tbxtest::Pike(path, "from pikepdf import NameTree\n"
                                  "t = NameTree(pdf.Root.Names.EmbeddedFiles)\n"
                                  "print(sorted((k, '/AFRelationship' in v) for k, v in t.items()))"),
              "[('a1.pdf', False), ('a2.pdf', False)]\n");
}

TEST(ToolboxEmbeddedFiles, PdfaOutputsRefuseWhatTheirPartForbids)
{
    REQUIRE_FIXTURES();
    struct SCase {
        char const* szFixture;
        TPDFCompliance compliance;
        bool bResult;
        char const* szMessage; // null: none of the messages
        char const* szListed;
    };
    // The cases below pick their message by its index here, so the order of this array must not
    // change without them.
    char const* const aszMessages[] = {
        "Cannot add embedded file to PDF/A-1.", "Cannot add embedded file to PDF/A-3.",
        "Cannot add PDF/A-x file for x > 2 to PDF/A-2.", "Cannot add non-pdf file to PDF/A-2.",
        "Skipping PDF conformance check for embedded file in PDF/A-2."};
    int n = 0;
    // The result and the message are independent. The encrypted file is copied and listed although
    // a message is logged, while the same emb_pdfa12.pdf passes for PDF/A-2 without one and is
    // refused for PDF/A-3.
    for (SCase const& c : {
             SCase{"emb_text.pdf", ePDFA1b, false, aszMessages[0], ""},
             SCase{"emb_pdfa12.pdf", ePDFA3b, false, aszMessages[1], ""},
             SCase{"emb_pdfa12.pdf", ePDFA2b, true, nullptr, "a1.pdf\na2.pdf\n"},
             SCase{"emb_pdfa3.pdf", ePDFA2b, false, aszMessages[2], ""},
             SCase{"emb_text.pdf", ePDFA2b, false, aszMessages[3], ""},
             SCase{"emb_encrypted.pdf", ePDFA2b, true, aszMessages[4], "locked.pdf\n"},
             SCase{"emb_from_pdfa2.pdf", ePDFA2b, true, nullptr, "note.txt\n"},
             // The first kid fails: the second is not reached.
             SCase{"emb_kids_fail.pdf", ePDFA2b, false, aszMessages[3], ""},
         }) {
        // The number is raised here, so the failure texts below show one more than the file name:
        // a report with 1 belongs to pdfa-0.pdf.
        std::string const path = Out("pdfa-" + std::to_string(n++) + ".pdf");
        // Each case has its own capture, begun before the copy, so the counts start at zero and
        // messages of earlier cases don't add to them.
        vorlex_test::CLogCapture log({"rudadu"}, RUV::Logging::error);
        EXPECT_EQ(CopyInto(c.szFixture, c.compliance, path), c.bResult) << c.szFixture << " " << n;
        // Each message is counted in each case: the expected one must appear exactly once and the
        // other four not at all. The null test comes first because a std::string must not be built
        // from a null pointer.
        for (char const* szMessage : aszMessages)
            EXPECT_EQ(log.Count(szMessage), c.szMessage && std::string(c.szMessage) == szMessage ? 1 : 0)
                << c.szFixture << " " << n << ": " << szMessage;
        EXPECT_EQ(Detached(path), c.szListed) << c.szFixture << " " << n;
    }
}

TEST(ToolboxEmbeddedFiles, AKidsLoopEndsWithEveryFileCopiedOnce)
{
    REQUIRE_FIXTURES();
    std::string const path = Out("loop.pdf");
    vorlex_test::CLogCapture log({"rudadu"}, RUV::Logging::error);
    // The tree leads back to its root, so the walk has to end by itself, and a node visited twice
    // must not add its files again: one.txt and two.txt are each listed once.
    EXPECT_TRUE(CopyInto("emb_loop.pdf", 0, path));
    EXPECT_EQ(Detached(path), "one.txt\ntwo.txt\n");
    // Only files that copying brought along join with the referenced-only walk.
    EXPECT_TRUE(CopyInto("emb_loop.pdf", 0, Out("loop-referenced.pdf"), true));
    EXPECT_EQ(Detached(Out("loop-referenced.pdf")), "");
}

TEST(ToolboxEmbeddedFiles, ReferencedFilesJoinTheListOnce)
{
    REQUIRE_FIXTURES();
    std::string const path = Out("referenced.pdf");
    {
        TInputPtr const pInput = tbxtest::OpenInput(CopyFixtures() + "/emb_text.pdf");
        ASSERT_TRUE(pInput);
        TOutputPtr const pOutput = tbxtest::CreateOutput(path);
        ASSERT_TRUE(pOutput);
        PDF::CObjectPtr const pSpec = pInput->GetEmbeddedFile(PDF::CString("note.txt"));
        ASSERT_TRUE(pSpec->IsDictionary());
        // The value only has to be non-null, so that the mark can be recognised on the copy below.
        // It is no real address and must not be followed.
        pSpec->SetUserData(reinterpret_cast<void*>(1));
        RUV::CObjectPtr<PDF::CEmbeddedFile> const pFile(new PDF::CEmbeddedFile());
        ASSERT_TRUE(pFile->Load(pSpec.get(), pInput.get()));
        RUV::CObjectPtr<PDF::CEmbeddedFile> const pCopy = pOutput->CopyEmbeddedFile(pInput.get(), pFile);
        ASSERT_TRUE(pCopy);
        // The single copy is not listed, and carries the input's mark.
        EXPECT_EQ(pOutput->GetEmbeddedFilesCount(), 0);
        EXPECT_NE(pCopy->GetObject()->GetUserData(), nullptr);
        // The copied object belongs to the output's file, so it can be written there without the
        // input's object.
        EXPECT_EQ(pCopy->GetObject()->GetFile(), pOutput->GetFile());
        // Each round makes a new copier, so nothing remembered inside one copier can keep the file
        // from being added twice. After both rounds note.txt must still be listed once.
        for (int i = 0; i < 2; ++i) {
            PDF::TBX::CCopier copier(pInput.get(), pOutput.get(), 0);
            EXPECT_TRUE(copier.CopyEmbeddedFiles(true));
        }
        TPagePtr const pPage(pOutput->CreatePage(PDF::CRect(0, 0, 100, 100)));
        EXPECT_TRUE(pOutput->AppendPage(*pPage));
        // Closing finishes the file, and leaving the block releases the documents, before
        // pdfdetach reads the path.
        ASSERT_TRUE(pOutput->Close());
    }
    EXPECT_EQ(Detached(path), "note.txt\n");
}

} // namespace
