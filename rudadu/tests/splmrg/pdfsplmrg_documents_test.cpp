// The documents of split and merge: the repairs on opening (optional-content base state,
// the output intent), unrendered XFA, portfolios opened as themselves, a new output's
// compliance, the save-op stream, and the clean-up of inputs closed before their output,
// also on other threads.
#include "pdfsplmrg_testutil.h"

#include "document/pdfdoc_testutil.h"

#include <rudadu/document/pdfpagetree.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

using namespace splmrgtest;

namespace {

constexpr TPDFErrorCode c_errUnrenderedXFA = 0x80410117u;

std::string Out(std::string const& name)
{
    static std::string const dir = vorlex_test::NewScratchFolder("splmrg-docs");
    return dir + "/" + name;
}

// The names ("a", "b", "c") of the groups in an array of the default configuration.
std::string GroupNames(PDF::CObjectPtr const& pArray)
{
    std::string names;
    if (!RUV::IsObjectAddress(pArray.get()))
        return "<none>";
    for (int i = 0; i < pArray->GetSize(); ++i) {
        PDF::CObjectPtr const pGroup = pArray->GetAt(i);
        PDF::CString const& name = pGroup->GetEntry("Name")->GetStringValue();
        names.append(reinterpret_cast<char const*>(name.GetData()), name.GetLength());
    }
    return names;
}

PDF::CObjectPtr DefaultConfiguration(PDF::CSplMrgInputDocument* pInput)
{
    return pInput->GetCatalog()->GetEntry("OCProperties")->GetEntry("D");
}

// A task that counts its runs and its deletions.
struct SCounters {
    std::atomic<int> nRuns{0};
    std::atomic<int> nDeleted{0};
};

class CCountingTask : public PDF::CTask {
public:
    explicit CCountingTask(SCounters& counters) : m_counters(counters) {}
    ~CCountingTask() override { ++m_counters.nDeleted; }
    void Execute() override { ++m_counters.nRuns; }

private:
    SCounters& m_counters;
};

} // namespace

TEST(SplMrgDocuments, BaseStateOffBecomesAnOffList)
{
    if (!HaveFixtures())
        GTEST_SKIP() << "fixtures missing";
    {
        TInputPtr const pInput = OpenInput(Fixture("oc_off.pdf"));
        ASSERT_TRUE(pInput);
        PDF::CObjectPtr const pD = DefaultConfiguration(pInput.get());
        EXPECT_FALSE(RUV::IsObjectAddress(pD->GetEntry("BaseState").get()));
        EXPECT_FALSE(RUV::IsObjectAddress(pD->GetEntry("ON").get()));
        EXPECT_EQ(GroupNames(pD->GetEntry("OFF")), "ac");
        // What else the configuration says stays.
        EXPECT_EQ(GroupNames(pD->GetEntry("Order")), "abc");
        EXPECT_EQ(GroupNames(pD->GetEntry("Locked")), "c");
    }
    {
        TInputPtr const pInput = OpenInput(Fixture("oc_off_all.pdf"));
        ASSERT_TRUE(pInput);
        PDF::CObjectPtr const pD = DefaultConfiguration(pInput.get());
        EXPECT_FALSE(RUV::IsObjectAddress(pD->GetEntry("BaseState").get()));
        EXPECT_FALSE(RUV::IsObjectAddress(pD->GetEntry("ON").get()));
        EXPECT_FALSE(RUV::IsObjectAddress(pD->GetEntry("OFF").get()));
    }
}

TEST(SplMrgDocuments, OutputIntentChosenAndRepaired)
{
    if (!HaveFixtures())
        GTEST_SKIP() << "fixtures missing";
    {
        TInputPtr const pInput = OpenInput(Fixture("intents.pdf"));
        ASSERT_TRUE(pInput);
        PDF::CObjectPtr const& pIntent = pInput->GetOutputIntent();
        ASSERT_TRUE(RUV::IsObjectAddress(pIntent.get()));
        // The Lab profile of GTS_PDFX is passed over; the CMYK one's N becomes 4.
        EXPECT_TRUE(pIntent->GetEntry("S")->NameIs("GTS_PDFA1"));
        EXPECT_EQ(pIntent->GetEntry("DestOutputProfile")->GetEntry("N")->GetIntegerValue(), 4);
        EXPECT_TRUE(pInput->Close());
        EXPECT_FALSE(RUV::IsObjectAddress(pInput->GetOutputIntent().get()));
    }
    for (char const* szFile : {"intent_other.pdf", "a.pdf"}) {
        TInputPtr const pInput = OpenInput(Fixture(szFile));
        ASSERT_TRUE(pInput) << szFile;
        EXPECT_FALSE(RUV::IsObjectAddress(pInput->GetOutputIntent().get())) << szFile;
    }
    TInputPtr const pInput = OpenInput(Fixture("pdfa1b.pdf"));
    ASSERT_TRUE(pInput);
    EXPECT_TRUE(RUV::IsObjectAddress(pInput->GetOutputIntent().get()));
}

// A PDF/A or PDF/X intent passed over for its profile says why, at warning level: the
// input may end up with no intent at all.
TEST(SplMrgDocuments, OutputIntentsPassedOverSayWhy)
{
    if (!HaveFixtures())
        GTEST_SKIP() << "fixtures missing";
    vorlex_test::CLogCapture const log({"rudadu"}, RUV::Logging::warn);
    {
        TInputPtr const pInput = OpenInput(Fixture("intents_passed.pdf"));
        ASSERT_TRUE(pInput);
        PDF::CObjectPtr const& pIntent = pInput->GetOutputIntent();
        ASSERT_TRUE(RUV::IsObjectAddress(pIntent.get()));
        PDF::CString const& condition = pIntent->GetEntry("OutputConditionIdentifier")->GetStringValue();
        EXPECT_EQ(std::string(reinterpret_cast<char const*>(condition.GetData()), condition.GetLength()), "sRGB");
    }
    std::vector<std::string> const expected = {
        "Output intent 0 is passed over: it has no profile stream.",
        "Output intent 1 is passed over: its profile is not a valid ICC profile.",
        "Output intent 2 is passed over: its profile is neither a gray, an RGB nor a CMYK profile.",
    };
    EXPECT_EQ(log.Messages(), expected);
    // Another kind of intent is no PDF/A or PDF/X intent passed over; a usable one says nothing.
    for (char const* szFile : {"intent_other.pdf", "pdfa1b.pdf"}) {
        TInputPtr const pInput = OpenInput(Fixture(szFile));
        ASSERT_TRUE(pInput) << szFile;
    }
    EXPECT_EQ(log.Messages(), expected);
}

TEST(SplMrgDocuments, UnrenderedXfaRefusedOnlyWhenNotAllowed)
{
    if (!HaveFixtures())
        GTEST_SKIP() << "fixtures missing";
    {
        vorlex_test::CRecordingHandler handler;
        TInputPtr const pInput = NewInput(&handler);
        PDF::CByteStreamPtr const pStream = ReadStream(Fixture("xfa.pdf"));
        EXPECT_FALSE(pInput->Open(pStream.get(), nullptr, PDF::CTextString(), false, false));
        EXPECT_FALSE(pInput->IsOpen());
        ASSERT_TRUE(handler.Has(c_errUnrenderedXFA)) << handler.Dump();
        EXPECT_EQ(handler.Find(c_errUnrenderedXFA)->message, "The file contains unrendered XFA fields.");
    }
    {
        vorlex_test::CRecordingHandler handler;
        TInputPtr const pInput = NewInput(&handler);
        PDF::CByteStreamPtr const pStream = ReadStream(Fixture("xfa.pdf"));
        EXPECT_TRUE(pInput->Open(pStream.get(), nullptr, PDF::CTextString(), false, true));
        EXPECT_TRUE(pInput->IsOpen());
        EXPECT_FALSE(handler.Has(c_errUnrenderedXFA));
    }
    // A duplicate of the stream reads the same document.
    TInputPtr const pInput = NewInput();
    PDF::CByteStreamPtr const pStream = ReadStream(Fixture("b.pdf"));
    EXPECT_TRUE(pInput->Open(pStream.get(), nullptr, PDF::CTextString(), true, false));
    EXPECT_EQ(pInput->GetPageCount(), 3);
}

TEST(SplMrgDocuments, PortfolioOpensAsItself)
{
    if (!HaveFixtures())
        GTEST_SKIP() << "fixtures missing";
    TInputPtr const pInput = OpenInput(Fixture("collection.pdf"));
    ASSERT_TRUE(pInput);
    // The cover's page, not the initial document's two.
    EXPECT_EQ(pInput->GetPageCount(), 1);
    EXPECT_TRUE(pInput->IsCollection());
    // A merged output of several pages from it has no "Collection".
    std::string const path = Out("portfolio.pdf");
    ASSERT_TRUE(Merge(path, {{Fixture("collection.pdf"), 1, 1}, {Fixture("b.pdf"), 1, 1}}));
    EXPECT_EQ(Pike(path, "print('/Collection' in pdf.Root, len(pdf.pages))"), "False 2\n");
}

TEST(SplMrgDocuments, NewOutputHasNoComplianceAndOneSaveOp)
{
    TOutputPtr const pOutput = CreateOutput(Out("saveop.pdf"));
    ASSERT_TRUE(pOutput);
    EXPECT_EQ(pOutput->PDF::CDocument::GetCompliance().GetCompliance(), 0u);
    PDF::CObjectPtr const pFirst = pOutput->CreateSaveOp();
    PDF::CObjectPtr const pSecond = pOutput->CreateSaveOp();
    ASSERT_TRUE(RUV::IsObjectAddress(pFirst.get()));
    EXPECT_EQ(pFirst.get(), pSecond.get());
    int const nNumber = pFirst->GetObjNumber();
    // Something must refer to it for qpdf to show it: a page whose contents it is.
    PDF::CPage page = pOutput->PDF::CDocument::CreatePage();
    PDF::CObjectPtr const& pPage = page;
    pPage->AddEntry("Contents", pFirst);
    pOutput->PDF::CDocument::AddPage(page);
    ASSERT_TRUE(pOutput->Close());
    if (!vorlex_test::HaveTool("qpdf"))
        GTEST_SKIP() << "qpdf missing";
    std::string const data =
        RunCommand("qpdf --show-object=" + std::to_string(nNumber) + " --raw-stream-data " + ShellQuote(Out("saveop.pdf")));
    EXPECT_EQ(data, "q\n");
    std::string const dict = RunCommand("qpdf --show-object=" + std::to_string(nNumber) + " " + ShellQuote(Out("saveop.pdf")));
    EXPECT_EQ(dict.find("/Filter"), std::string::npos) << dict;
}

TEST(SplMrgDocuments, InputClosedFirstIsCleanedUpAtTheNextBindingOrAtClose)
{
    if (!HaveFixtures())
        GTEST_SKIP() << "fixtures missing";
    std::string const path = Out("cleanup.pdf");
    TOutputPtr const pOutput = CreateOutput(path);
    ASSERT_TRUE(pOutput);
    TInputPtr pFirst = OpenInput(Fixture("a.pdf"));
    ASSERT_TRUE(pFirst);
    PDF::CFile* const pFirstFile = pFirst->GetFile();
    {
        PDF::CSplMrgCopier copier(pFirst.get(), pOutput.get(), 3);
        ASSERT_TRUE(copier.CopyPages(1, 2));
        EXPECT_GE(copier.GetInputFileNo(), 0);
    }
    EXPECT_EQ(pOutput->GetSiblingCount(), 1);
    EXPECT_EQ(pFirst->GetSiblingCount(), 1);
    EXPECT_GE(pOutput->GetFile()->GetInputFileNo(pFirstFile), 0);
    // Closed first: a task waits on the output, which still knows the input file.
    EXPECT_TRUE(pFirst->Close());
    EXPECT_EQ(pFirst->GetSiblingCount(), 0);
    EXPECT_EQ(pOutput->GetCleanupTasks().GetCount(), 1u);
    EXPECT_GE(pOutput->GetFile()->GetInputFileNo(pFirstFile), 0);
    pFirst = nullptr;
    // The next binding runs it first.
    TInputPtr const pSecond = OpenInput(Fixture("b.pdf"));
    ASSERT_TRUE(pSecond);
    {
        PDF::CSplMrgCopier copier(pSecond.get(), pOutput.get(), 3);
        ASSERT_TRUE(copier.CopyPages(1, 1));
    }
    EXPECT_EQ(pOutput->GetCleanupTasks().GetCount(), 0u);
    // The first file is gone: its address may be the second file's now (the plain heap
    // reuses it), which the output rightly knows.
    if (pSecond->GetFile() != pFirstFile) {
        EXPECT_LT(pOutput->GetFile()->GetInputFileNo(pFirstFile), 0);
    }
    EXPECT_GE(pOutput->GetFile()->GetInputFileNo(pSecond->GetFile()), 0);
    EXPECT_EQ(pOutput->GetSiblingCount(), 1);
    // A second copier for the same pair binds without a new registration.
    {
        PDF::CSplMrgCopier copier(pSecond.get(), pOutput.get(), 3);
        ASSERT_TRUE(copier.CopyPages(2, 2));
    }
    EXPECT_EQ(pOutput->GetSiblingCount(), 1);
    pSecond->Close();
    EXPECT_EQ(pOutput->GetCleanupTasks().GetCount(), 1u);
    // The output's close runs it too.
    EXPECT_TRUE(pOutput->Close());
    EXPECT_EQ(pOutput->GetCleanupTasks().GetCount(), 0u);
    EXPECT_EQ(pOutput->GetSiblingCount(), 0);
    if (HavePeers()) {
        EXPECT_EQ(PageCount(path), 4);
        std::string check;
        EXPECT_TRUE(QpdfClean(path, &check)) << check;
    }
}

TEST(SplMrgDocuments, OutputClosedFirstAndDestroyedWithTasks)
{
    if (!HaveFixtures())
        GTEST_SKIP() << "fixtures missing";
    TInputPtr const pInput = OpenInput(Fixture("b.pdf"));
    ASSERT_TRUE(pInput);
    {
        TOutputPtr const pOutput = CreateOutput(Out("first.pdf"));
        PDF::CSplMrgCopier copier(pInput.get(), pOutput.get(), 0);
        ASSERT_TRUE(copier.CopyPages(1, 1));
        EXPECT_TRUE(pOutput->Close());
        EXPECT_EQ(pOutput->GetSiblingCount(), 0);
    }
    // The output went first: the input queues nothing and touches nothing of it.
    EXPECT_EQ(pInput->GetSiblingCount(), 1);
    EXPECT_TRUE(pInput->Close());
    EXPECT_EQ(pInput->GetSiblingCount(), 0);

    // Tasks still queued when an output is destroyed are deleted unrun, in any case.
    SCounters counters;
    {
        TOutputPtr const pOutput = NewOutput();
        pOutput->GetCleanupTasks().Push(new CCountingTask(counters));
        pOutput->GetCleanupTasks().Push(new CCountingTask(counters));
    }
    EXPECT_EQ(counters.nRuns, 0);
    EXPECT_EQ(counters.nDeleted, 2);
    // Execute runs them in order and deletes them; Clear only deletes.
    PDF::CCleanupTasks tasks;
    tasks.Push(new CCountingTask(counters));
    tasks.Execute();
    EXPECT_EQ(counters.nRuns, 1);
    EXPECT_EQ(counters.nDeleted, 3);
    tasks.Push(new CCountingTask(counters));
    tasks.Clear();
    EXPECT_EQ(counters.nRuns, 1);
    EXPECT_EQ(counters.nDeleted, 4);
}

TEST(SplMrgDocuments, TwoInputsClosedInTurnAreCleanedUpInThatOrder)
{
    if (!HaveFixtures())
        GTEST_SKIP() << "fixtures missing";
    TOutputPtr const pOutput = CreateOutput(Out("order.pdf"));
    TInputPtr pA = OpenInput(Fixture("a.pdf"));
    TInputPtr pB = OpenInput(Fixture("b.pdf"));
    ASSERT_TRUE(pOutput && pA && pB);
    for (PDF::CSplMrgInputDocument* pInput : {pA.get(), pB.get()}) {
        PDF::CSplMrgCopier copier(pInput, pOutput.get(), 0);
        ASSERT_TRUE(copier.CopyPages(1, 1));
    }
    EXPECT_EQ(pOutput->GetSiblingCount(), 2);
    pB->Close();
    pA->Close();
    auto* pFirst = dynamic_cast<PDF::CClanupInputFileTask*>(pOutput->GetCleanupTasks().Pop());
    auto* pSecond = dynamic_cast<PDF::CClanupInputFileTask*>(pOutput->GetCleanupTasks().Pop());
    ASSERT_TRUE(pFirst && pSecond);
    EXPECT_EQ(pFirst->GetInputDocument(), pB.get());
    EXPECT_EQ(pSecond->GetInputDocument(), pA.get());
    pFirst->Execute();
    pSecond->Execute();
    delete pFirst;
    delete pSecond;
    EXPECT_EQ(pOutput->GetSiblingCount(), 0);
    EXPECT_TRUE(pOutput->Close());
}

// Inputs closed and destroyed on other threads while the output goes on: 200 rounds,
// under the sanitizers of the test build.
TEST(SplMrgDocuments, InputsClosedOnOtherThreads)
{
    if (!HaveFixtures())
        GTEST_SKIP() << "fixtures missing";
    std::string const source = vorlex_test::ReadFile(Fixture("b.pdf"));
    ASSERT_FALSE(source.empty());
    constexpr int c_nRounds = 200;
    std::string const path = Out("threads.pdf");
    TOutputPtr const pOutput = CreateOutput(path);
    ASSERT_TRUE(pOutput);
    std::vector<std::thread> closers;
    int nCopied = 0;
    for (int round = 0; round < c_nRounds; ++round) {
        TInputPtr pInput = NewInput();
        PDF::CByteStreamPtr const pStream(
            new RUV::CMemoryStream(source.data(), static_cast<unsigned long>(source.size())));
        ASSERT_TRUE(pInput->Open(pStream.get(), nullptr, PDF::CTextString(), false, true));
        {
            PDF::CSplMrgCopier copier(pInput.get(), pOutput.get(), 3);
            ASSERT_TRUE(copier.CopyPages(1 + round % 3, 1 + round % 3));
            ++nCopied;
        }
        // The input's last reference goes to a thread that closes and destroys it while
        // the next round binds the output (which runs the queued clean-up).
        closers.emplace_back([pInput = std::move(pInput), round]() mutable {
            if (round % 2 == 0)
                pInput->Close();
            pInput = nullptr;
        });
        if (closers.size() >= 8) {
            for (std::thread& t : closers)
                t.join();
            closers.clear();
        }
    }
    for (std::thread& t : closers)
        t.join();
    EXPECT_EQ(pOutput->GetPageCount(), nCopied);
    EXPECT_TRUE(pOutput->Close());
    EXPECT_EQ(pOutput->GetSiblingCount(), 0);
    if (HavePeers()) {
        EXPECT_EQ(PageCount(path), c_nRounds);
        std::string check;
        EXPECT_TRUE(QpdfClean(path, &check)) << check.substr(0, 2000);
    }
}

TEST(SplMrgDocuments, PlainEmbeddedFilesAndTheCollectionAtClose)
{
    if (!HaveFixtures())
        GTEST_SKIP() << "fixtures missing";
    {
        // The portfolio's file is associated with nothing; the attachment's file is used
        // by its annotation.
        TInputPtr const pPortfolio = OpenInput(Fixture("collection.pdf"));
        TInputPtr const pAttachment = OpenInput(Fixture("pdfa3_attach.pdf"));
        ASSERT_TRUE(pPortfolio && pAttachment);
        EXPECT_TRUE(pPortfolio->LoadPlainEmbeddedFiles());
        EXPECT_EQ(pPortfolio->GetPlainEmbeddedFiles().size(), 1);
        EXPECT_TRUE(pPortfolio->LoadPlainEmbeddedFiles());
        EXPECT_EQ(pPortfolio->GetPlainEmbeddedFiles().size(), 1);
        EXPECT_TRUE(pAttachment->LoadPlainEmbeddedFiles());
        EXPECT_EQ(pAttachment->GetPlainEmbeddedFiles().size(), 0);
    }
    // A one-page output without embedded files whose "Collection" names a missing
    // initial document keeps the collection without "D".
    std::string const path = Out("collection-d.pdf");
    TOutputPtr const pOutput = CreateOutput(path);
    TInputPtr const pInput = OpenInput(Fixture("b.pdf"));
    ASSERT_TRUE(pOutput && pInput);
    {
        PDF::CSplMrgCopier copier(pInput.get(), pOutput.get(), 0);
        ASSERT_TRUE(copier.CopyPages(1, 1));
    }
    PDF::CObjectPtr const pCollection(new PDF::CDictionaryObject());
    pCollection->AddEntry("View", PDF::CObjectPtr(new PDF::CNameObject("D")));
    pCollection->AddEntry("D", PDF::CObjectPtr(new PDF::CStringObject(PDF::CString("missing.pdf"))));
    pOutput->GetCatalog()->AddEntry("Collection", pCollection);
    ASSERT_TRUE(pOutput->Close());
    EXPECT_EQ(Pike(path, "c = pdf.Root.Collection\nprint(c.View, '/D' in c)"), "/D False\n");
}

TEST(SplMrgDocuments, CatalogEntriesJoinTheOutputCatalog)
{
    if (!HaveFixtures())
        GTEST_SKIP() << "fixtures missing";
    std::string const path = Out("catalog.pdf");
    TOutputPtr const pOutput = CreateOutput(path);
    TInputPtr const pInput = OpenInput(Fixture("oc_off.pdf"));
    ASSERT_TRUE(pOutput && pInput);
    {
        PDF::CSplMrgCopier copier(pInput.get(), pOutput.get(), 0);
        ASSERT_TRUE(copier.CopyPages(1, 1));
        EXPECT_TRUE(copier.CopyCatalog());
    }
    ASSERT_TRUE(pOutput->Close());
    // The page tree is the output's; "OCProperties" came along, the keys the output
    // writes itself did not.
    EXPECT_EQ(Pike(path, "print(len(pdf.pages), '/OCProperties' in pdf.Root, '/AcroForm' in pdf.Root)"),
              "1 True False\n");
    if (HavePeers()) {
        std::string check;
        EXPECT_TRUE(QpdfClean(path, &check)) << check;
    }
}

// The streams of copied pages keep their data when the input closes before the output:
// they go out with the page, and what a copier leaves unwritten holds its own data.
TEST(SplMrgDocuments, UnwrittenCopiesKeepTheirDataWhenTheInputClosesFirst)
{
    std::string const data = "1 0 0 rg 0 0 20 20 re f";
    auto stream = [&](std::string const& dict) {
        return "<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
    };
    std::string const input = Out("closed-first-input.pdf");
    vorlex_test::WriteFile(input, pdfdoctest::MakePdf({
                                      "<< /Type /Catalog /Pages 2 0 R >>",
                                      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Metadata 4 0 R "
                                      "/Annots [5 0 R] >>",
                                      stream("/Type /Metadata /Subtype /XML"),
                                      "<< /Type /Annot /Subtype /Square /Rect [10 10 30 30] /AP << /N 6 0 R >> >>",
                                      stream("/Type /XObject /Subtype /Form /BBox [0 0 20 20]"),
                                  }));
    std::string const path = Out("closed-first-output.pdf");
    vorlex_test::CRecordingHandler handler;
    TOutputPtr const pOutput = CreateOutput(path, &handler);
    ASSERT_TRUE(pOutput);
    {
        TInputPtr pInput = OpenInput(input, &handler);
        ASSERT_TRUE(pInput);
        {
            PDF::CSplMrgCopier copier(pInput.get(), pOutput.get(), 0x0002);
            copier.SetStoreAnnotations(false);
            ASSERT_TRUE(copier.CopyPages(1, 1)) << handler.Dump();
        }
        pInput->Close();
        pInput = nullptr;
    }
    ASSERT_TRUE(pOutput->Close()) << handler.Dump();
    EXPECT_EQ(Pike(path, "print(pdf.pages[0].Metadata.read_bytes().decode())\n"
                         "print(pdf.pages[0].Annots[0].AP.N.read_bytes().decode())"),
              data + "\n" + data + "\n");
    if (HavePeers()) {
        std::string check;
        EXPECT_TRUE(QpdfClean(path, &check)) << check;
    }
}

TEST(SplMrgDocuments, ClosingWhatIsNotOpenSucceeds)
{
    TInputPtr const pInput = NewInput();
    TOutputPtr const pOutput = NewOutput();
    EXPECT_TRUE(pInput->Close());
    EXPECT_TRUE(pOutput->Close());
    std::string const path = Out("closed-twice.pdf");
    TOutputPtr const pWritten = CreateOutput(path);
    ASSERT_TRUE(pWritten);
    EXPECT_TRUE(pWritten->Close());
    EXPECT_TRUE(pWritten->Close());
}

// Optional-content properties are copied with the store off; a stream they reach only
// through another stream's dictionary is copied apart from the streams written at once
// and must not read the input when the output closes after it.
TEST(SplMrgDocuments, StreamsBehindStreamsOfOptionalContentOutliveTheirInput)
{
    std::string const first = "first stream", second = "second stream";
    std::string const input = Out("oc-chained-input.pdf");
    vorlex_test::WriteFile(input,
                           pdfdoctest::MakePdf({
                               "<< /Type /Catalog /Pages 2 0 R /OCProperties << /OCGs [5 0 R] /D << /Order [5 0 R] "
                               ">> >> >>",
                               "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                               "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>",
                               "<< >>",
                               "<< /Type /OCG /Name (A) /Usage << /X 6 0 R >> >>",
                               "<< /Next 7 0 R /Length " + std::to_string(first.size()) + " >>\nstream\n" + first +
                                   "\nendstream",
                               "<< /Length " + std::to_string(second.size()) + " >>\nstream\n" + second +
                                   "\nendstream",
                           }));
    std::string const path = Out("oc-chained-output.pdf");
    vorlex_test::CRecordingHandler handler;
    TOutputPtr const pOutput = CreateOutput(path, &handler);
    ASSERT_TRUE(pOutput);
    {
        TInputPtr pInput = OpenInput(input, &handler);
        ASSERT_TRUE(pInput);
        {
            PDF::CSplMrgCopier copier(pInput.get(), pOutput.get(),
                                      PDF::ePdfCopyOptionalContent | PDF::ePdfCopyAnnotations);
            ASSERT_TRUE(copier.CopyPages(1, 0)) << handler.Dump();
        }
        pInput->Close();
        pInput = nullptr;
    }
    ASSERT_TRUE(pOutput->Close()) << handler.Dump();
    EXPECT_EQ(Pike(path, "x = pdf.Root.OCProperties.OCGs[0].Usage.X\n"
                         "print(x.read_bytes().decode())\n"
                         "print(x.Next.read_bytes().decode())"),
              first + "\n" + second + "\n");
    if (HavePeers()) {
        std::string check;
        EXPECT_TRUE(QpdfClean(path, &check)) << check;
    }
}

// A link whose destination page is left out stays locked until its input's copies are
// settled, after that input closed: written then, a link or action that is a stream must
// not read its data from the closed input (the action to the missing page is dropped).
TEST(SplMrgDocuments, LinksWaitingForTheirPageKeepTheirDataWhenTheInputClosesFirst)
{
    auto const stream = [](std::string const& entries, std::string const& data) {
        return "<< " + entries + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
    };
    std::string const input = Out("waiting-links-input.pdf");
    vorlex_test::WriteFile(input, pdfdoctest::MakePdf({
                                      "<< /Type /Catalog /Pages 2 0 R >>",
                                      "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
                                      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [5 0 R 6 0 R] >>",
                                      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>",
                                      stream("/Type /Annot /Subtype /Link /Rect [0 0 10 10] /Dest [4 0 R /Fit]",
                                             "link data"),
                                      "<< /Type /Annot /Subtype /Link /Rect [20 20 30 30] /A 7 0 R >>",
                                      stream("/S /GoTo /D [4 0 R /Fit]", "action data"),
                                  }));
    std::string const path = Out("waiting-links-output.pdf");
    vorlex_test::CRecordingHandler handler;
    TOutputPtr const pOutput = CreateOutput(path, &handler);
    ASSERT_TRUE(pOutput);
    {
        TInputPtr pInput = OpenInput(input, &handler);
        ASSERT_TRUE(pInput);
        {
            PDF::CSplMrgCopier copier(pInput.get(), pOutput.get(), PDF::ePdfCopyLinks);
            ASSERT_TRUE(copier.CopyPages(1, 1)) << handler.Dump();
        }
        pInput->Close();
        pInput = nullptr;
    }
    ASSERT_TRUE(pOutput->Close()) << handler.Dump();
    EXPECT_EQ(Pike(path, "annots = pdf.pages[0].Annots\n"
                         "print(annots[0].read_bytes().decode())\n"
                         "print('/A' in annots[1])"),
              "link data\nFalse\n");
    if (HavePeers()) {
        std::string check;
        EXPECT_TRUE(QpdfClean(path, &check)) << check;
    }
}
