// The output document's compliance merge: the target decides first, then the output's own
// compliance must share the input's major version, then the input's compliance joins the
// output's (and the file's version). A refusal leaves the output as it was.
#include "pdftoolbox_testutil.h"

#include <rudadu/document/pdfdoc.h>
#include <rudadu/syntax/pdfcompliance.h>

#include <gtest/gtest.h>

#include <string>

using namespace tbxtest;

namespace {

std::string Out(std::string const& name)
{
    static std::string const dir = vorlex_test::NewScratchFolder("toolbox-compliance");
    return dir + "/" + name;
}

// The input is never opened from a file, so the compliance it claims is just the value set here.
// That lets the table name any value without needing a matching PDF on disk.
TInputPtr InputClaiming(TPDFCompliance compliance)
{
    RUV::CObjectPtr<RUV::CErrorContextPlug> const pPlug(new RUV::CErrorContextPlug(nullptr));
    TInputPtr const pInput(new PDF::TBX::CInputDocument(pPlug.get()));
    pInput->PDF::CDocument::SetCompliance(compliance);
    return pInput;
}

// One merge. The target is assigned through GetBaseCompliance(), own is the output's compliance
// before the merge, and input is what the other document claims. In a refused row ownAfter has to
// equal own, because a refusal may change nothing.
struct SMergeCase {
    char const* szName;
    TPDFCompliance target;
    TPDFCompliance own;
    TPDFCompliance input;
    bool bAccepted;
    TPDFCompliance ownAfter;
};

// ePDFUnk stands for no value in each of the compliance columns. The part of a PDF/A input may be
// below the target's for A3u, which takes A2u, yet A2b refuses A1b as well as A3b. An accepted
// input need not replace the output's value: A1b merged into 1.6 leaves 1.6, while 1.7 merged into
// 1.5 gives 1.7. Rows are independent, since the loop builds a new output and input for each, so
// new ones can go anywhere.
SMergeCase const c_aCases[] = {
    // PDF/A targets: the part, and a level not below the target's.
    {"A2b takes A2u", ePDFA2b, ePDFUnk, ePDFA2u, true, ePDFA2u},
    {"A2b takes A2a", ePDFA2b, ePDFUnk, ePDFA2a, true, ePDFA2a},
    {"A2b takes A2b", ePDFA2b, ePDFA2b, ePDFA2b, true, ePDFA2b},
    {"A2b refuses A1b", ePDFA2b, ePDFUnk, ePDFA1b, false, ePDFUnk},
    {"A2b refuses A3b", ePDFA2b, ePDFUnk, ePDFA3b, false, ePDFUnk},
    {"A2b refuses plain 1.7", ePDFA2b, ePDFUnk, ePDF17, false, ePDFUnk},
    {"A2b refuses no compliance", ePDFA2b, ePDFUnk, ePDFUnk, false, ePDFUnk},
    {"A2u refuses A2b", ePDFA2u, ePDFA2u, ePDFA2b, false, ePDFA2u},
    {"A3u takes A2u", ePDFA3u, ePDFUnk, ePDFA2u, true, ePDFA2u},
    {"A3u takes A3a", ePDFA3u, ePDFUnk, ePDFA3a, true, ePDFA3a},
    {"A3u refuses A2b", ePDFA3u, ePDFUnk, ePDFA2b, false, ePDFUnk},
    {"A3u refuses A3b", ePDFA3u, ePDFA3u, ePDFA3b, false, ePDFA3u},
    {"A3a refuses A2u", ePDFA3a, ePDFUnk, ePDFA2u, false, ePDFUnk},
    {"A1b takes A1a", ePDFA1b, ePDFUnk, ePDFA1a, true, ePDFA1a},
    {"A1b refuses A2b", ePDFA1b, ePDFUnk, ePDFA2b, false, ePDFUnk},
    {"A1a refuses A1b", ePDFA1a, ePDFUnk, ePDFA1b, false, ePDFUnk},
    // Plain targets: same major version, minor not higher.
    {"1.7 takes 1.4", ePDF17, ePDFUnk, ePDF14, true, ePDF14},
    {"1.7 takes 1.7", ePDF17, ePDF15, ePDF17, true, ePDF17},
    {"1.7 takes A2b", ePDF17, ePDFUnk, ePDFA2b, true, ePDFA2b},
    {"1.7 refuses 2.0", ePDF17, ePDFUnk, ePDF20, false, ePDFUnk},
    {"1.4 refuses 1.5", ePDF14, ePDF14, ePDF15, false, ePDF14},
    {"2.0 refuses 1.7", ePDF20, ePDFUnk, ePDF17, false, ePDFUnk},
    {"1.7 refuses no compliance", ePDF17, ePDF16, ePDFUnk, false, ePDF16},
    // The target passes, the output's own compliance is of another major version.
    {"2.0 target, own 1.7, input 2.0", ePDF20, ePDF17, ePDF20, false, ePDF17},
    // No target: everything but a major-version clash with the output's own value.
    {"none takes 1.4", ePDFUnk, ePDFUnk, ePDF14, true, ePDF14},
    {"none takes 2.0 into nothing", ePDFUnk, ePDFUnk, ePDF20, true, ePDF20},
    {"none takes no compliance", ePDFUnk, ePDF15, ePDFUnk, true, ePDF15},
    {"none takes A1b into 1.6", ePDFUnk, ePDF16, ePDFA1b, true, ePDF16},
    {"none takes 1.4 into 1.7", ePDFUnk, ePDF17, ePDF14, true, ePDF17},
    {"none refuses 2.0 into 1.7", ePDFUnk, ePDF17, ePDF20, false, ePDF17},
    {"none refuses 1.4 into 2.0", ePDFUnk, ePDF20, ePDF14, false, ePDF20},
    {"none refuses A2u into 2.0", ePDFUnk, ePDF20, ePDFA2u, false, ePDF20},
};

TEST(ToolboxCompliance, MergeCases)
{
    int n = 0;
    for (SMergeCase const& c : c_aCases) {
        // Puts the row's name into each failure message of this pass; without it a failure would
        // show just the shared line in the loop body.
        SCOPED_TRACE(c.szName);
        TOutputPtr const pOutput = CreateOutput(Out("case" + std::to_string(n++) + ".pdf"));
        ASSERT_TRUE(pOutput);
        // The getter hands out something assignable, so this sets the target itself. It is
        // separate from the own compliance set next, and both must be in place before the merge,
        // which weighs the input against each of them.
        pOutput->GetBaseCompliance() = c.target;
        pOutput->PDF::CDocument::SetCompliance(c.own);
        // Read after the own compliance has been set, so that a difference found later can come
        // from the merge alone and not from the setup.
        RUV::CMajorMinorVersion const versionBefore = pOutput->GetFile()->GetVersion();
        TInputPtr const pInput = InputClaiming(c.input);
        EXPECT_EQ(pOutput->MergeCompliance(pInput.get()), c.bAccepted);
        EXPECT_EQ(pOutput->PDF::CDocument::GetCompliance().GetCompliance(), c.ownAfter);
        // The target is never changed by a merge.
        EXPECT_EQ(pOutput->GetBaseCompliance().GetCompliance(), c.target);
        RUV::CMajorMinorVersion const versionAfter = pOutput->GetFile()->GetVersion();
        if (!c.bAccepted) {
            // A refused merge must leave the file's version alone too, not just the compliance.
            // Major and minor are compared separately.
            EXPECT_EQ(versionAfter.m_nMajor, versionBefore.m_nMajor);
            EXPECT_EQ(versionAfter.m_nMinor, versionBefore.m_nMinor);
        } else if (c.ownAfter != ePDFUnk) {
            // The expected version follows from the compliance the output ends with, not from the
            // input's. For "none takes 1.4 into 1.7" it is that of 1.7, so a merge that simply
            // took over the input's version would fail here.
            RUV::CMajorMinorVersion const expected = PDF::CCompliance(c.ownAfter).GetVersion();
            EXPECT_EQ(versionAfter.m_nMajor, expected.m_nMajor);
            EXPECT_EQ(versionAfter.m_nMinor, expected.m_nMinor);
        }
        EXPECT_TRUE(pOutput->Close());
    }
}

TEST(ToolboxCompliance, NullInputIsRefused)
{
    TOutputPtr const pOutput = CreateOutput(Out("null.pdf"));
    ASSERT_TRUE(pOutput);
    pOutput->PDF::CDocument::SetCompliance(ePDF15);
    // The cast gives the null the same pointer type that get() supplies in the other tests. The
    // own compliance was set to 1.5 beforehand, so the check after this call can tell an untouched
    // value from a reset one.
    EXPECT_FALSE(pOutput->MergeCompliance(static_cast<PDF::TBX::CInputDocument*>(nullptr)));
    EXPECT_EQ(pOutput->PDF::CDocument::GetCompliance().GetCompliance(), ePDF15);
    EXPECT_TRUE(pOutput->Close());
}

// Files opened as readers open them: a PDF 1.4 and then a PDF 1.6 input make a new output
// without target a PDF 1.6 document, and the written file says so.
TEST(ToolboxCompliance, OpenedInputsRaiseTheWrittenVersion)
{
    // Both programs are needed: qpdf writes the inputs and pdfinfo reads the version back from the
    // result. Without either the test is skipped, not failed.
    if (!vorlex_test::HaveTool("qpdf") || !vorlex_test::HaveTool("pdfinfo"))
        GTEST_SKIP() << "needs qpdf and pdfinfo";
    std::string const v14 = Out("in14.pdf");
    std::string const v16 = Out("in16.pdf");
    std::string const v20 = Out("in20.pdf");
    int status = 0;
    // An empty document with a forced header version is enough, as the merge needs no pages from
    // the inputs. The status is asserted after each command so that a qpdf failure stops the test
    // here and does not show up later as an input that won't open.
    RunCommand("qpdf --empty --force-version=1.4 " + ShellQuote(v14) + " 2>&1", &status);
    ASSERT_EQ(status, 0);
    RunCommand("qpdf --empty --force-version=1.6 " + ShellQuote(v16) + " 2>&1", &status);
    ASSERT_EQ(status, 0);
    RunCommand("qpdf --empty --force-version=2.0 " + ShellQuote(v20) + " 2>&1", &status);
    ASSERT_EQ(status, 0);
    TInputPtr const p14 = OpenInput(v14);
    TInputPtr const p16 = OpenInput(v16);
    TInputPtr const p20 = OpenInput(v20);
    ASSERT_TRUE(p14 && p16 && p20);
    // Opening alone has to give the input its compliance; unlike in the table, nothing sets it by
    // hand.
    EXPECT_EQ(p14->PDF::CDocument::GetCompliance().GetCompliance(), ePDF14);
    EXPECT_EQ(p16->PDF::CDocument::GetCompliance().GetCompliance(), ePDF16);

    std::string const file = Out("merged.pdf");
    TOutputPtr const pOutput = CreateOutput(file);
    ASSERT_TRUE(pOutput);
    // A new output starts with neither a target nor a compliance of its own, so the first merge
    // below has nothing to clash with.
    EXPECT_EQ(pOutput->PDF::CDocument::GetCompliance().GetCompliance(), ePDFUnk);
    EXPECT_TRUE(pOutput->MergeCompliance(p14.get()));
    EXPECT_EQ(pOutput->PDF::CDocument::GetCompliance().GetCompliance(), ePDF14);
    EXPECT_TRUE(pOutput->MergeCompliance(p16.get()));
    EXPECT_EQ(pOutput->PDF::CDocument::GetCompliance().GetCompliance(), ePDF16);
    // No target is set, so the refusal comes from the output's own value: the two merges before
    // have raised it to 1.6, and 2.0 has another major version. As a first merge, 2.0 would have
    // been accepted, as the table row "none takes 2.0 into nothing" shows.
    EXPECT_FALSE(pOutput->MergeCompliance(p20.get()));
    EXPECT_EQ(pOutput->PDF::CDocument::GetCompliance().GetCompliance(), ePDF16);
    // A page, so that the written file is a usable document.
    TPagePtr const pPage(pOutput->CreatePage(PDF::CRect(0, 0, 200, 100)));
    ASSERT_TRUE(pPage);
    Append(*pPage);
    EXPECT_TRUE(pOutput->Close());
    // The output must be closed before this, since pdfinfo reads the finished file. The sed
    // expression keeps just the number from the version line, and its line end is why "1.6\n" is
    // expected.
    EXPECT_EQ(RunCommand("pdfinfo " + ShellQuote(file) + " 2>&1 | sed -n 's/^PDF version: *//p'"), "1.6\n");
    EXPECT_TRUE(p14->Close());
    EXPECT_TRUE(p16->Close());
    EXPECT_TRUE(p20->Close());
}

} // namespace
