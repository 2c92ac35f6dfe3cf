// The transparency test of pages and forms: the cases of pdftransparency_fixtures.py one
// page each, judged against a table and against ghostscript (for every page the test
// calls opaque, renders with and without -dNOTRANSPARENCY are identical), files from
// reportlab and img2pdf, pages of the LaTeX base documentation, the cycles that must end,
// a chain of 30,000 nested forms and a lattice of forms with 2^64 paths through it.
#include <rudadu/copy/pdftransparency.h>

#include <rudadu/document/pdfdoc.h>
#include <rudadu/document/pdfpage.h>
#include <rudadu/syntax/pdffile.h>

#include <vorlex_test_records.h>
#include <vorlex_test_tools.h>

#include <duzuru/system/ruvfilestream.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace PDF;
using vorlex_test::CLogCapture;
using vorlex_test::CRecordingHandler;
using vorlex_test::RunCommand;
using vorlex_test::ShellQuote;

namespace {

// The script prints 1 after its imports have succeeded, so a missing interpreter or a missing
// module both leave stdout without the expected "1\n" and the answer is false.
bool HaveFixtureTools()
{
    return RunCommand("/usr/bin/python3 -c 'import pikepdf, reportlab, img2pdf, PIL; print(1)' 2>/dev/null") == "1\n";
}

// A macro and not a function, because GTEST_SKIP returns from the function it stands in: inside a
// helper it would leave the helper and the test would run on. The do/while makes it one statement
// that takes a semicolon.
#define REQUIRE_FIXTURES()                                                                                           \
    do {                                                                                                             \
        if (!HaveFixtureTools())                                                                                     \
            GTEST_SKIP() << "needs /usr/bin/python3 with pikepdf, reportlab, img2pdf and PIL";                     \
    } while (0)

std::string const& Fixtures()
{
    // The lambda initialises a function-local static, so the Python script runs on the first call
    // and later calls get the same folder. Its output is not looked at here; a script that failed
    // shows up where a test opens a file that was not made.
    static std::string const dir = [] {
        std::string const folder = vorlex_test::NewScratchFolder("transparency-fixtures");
        RunCommand("/usr/bin/python3 " + ShellQuote(vorlex_test::SourceDir() + "/pdftransparency_fixtures.py") +
                   " " + ShellQuote(folder) + " 2>&1");
        return folder;
    }();
    return dir;
}

// Asking for a path may start the fixture script through Fixtures(), which is why the tests put
// REQUIRE_FIXTURES before their first call.
std::string In(std::string const& name)
{
    return Fixtures() + "/" + name;
}

// A document opened read-only over a file.
class COpened {
public:
    // A constructor can't report failure by a return value, so the result of Open is kept and
    // callers ask IsOpen() before they rely on the pages.
    explicit COpened(std::string const& path)
    {
        RUV::CObjectPtr<RUV::CFileStream> const pInput(new RUV::CFileStream(path.c_str(), RUV::CFileStream::eRead));
        m_bOpen = m_document.Open(pInput.get(), CTextString(), false);
    }
    ~COpened() { m_document.Close(); }
    bool IsOpen() const { return m_bOpen; }
    int GetPageCount() { return m_document.GetPageCount(); }
    CObjectPtr Page(int nPage) { return m_document.GetPage(nPage); }
    CFile* File() { return m_document.GetFile(); }
    // The pages by their "CaseName".
    std::map<std::string, CObjectPtr> Cases()
    {
        // Pages are numbered from 1. Two pages with the same CaseName would share one map entry,
        // the later page winning; the size comparison in CaseTable makes such a duplicate visible.
        std::map<std::string, CObjectPtr> cases;
        for (int n = 1; n <= GetPageCount(); ++n) {
            CObjectPtr const pPage = Page(n);
            CString const& name = pPage->GetEntry("CaseName")->GetStringValue();
            cases[std::string(name.GetData(), name.GetData() + name.GetLength())] = pPage;
        }
        return cases;
    }

private:
    // The handler has to stay declared before the document: members are built in this order and
    // destroyed in reverse, so the document gets the address of a live handler and is gone before
    // the handler is.
    CRecordingHandler m_handler;
    CDocument m_document{&m_handler};
    bool m_bOpen = false;
};

// The answer for every page in order, as 0 and 1.
std::vector<int> Answers(std::string const& path)
{
    std::vector<int> answers;
    COpened document(path);
    // EXPECT and not ASSERT, since a fatal assertion needs a function returning void and this one
    // returns the answers.
    EXPECT_TRUE(document.IsOpen()) << path;
    for (int n = 1; n <= document.GetPageCount(); ++n)
        answers.push_back(CPDFATransparencyTest::OnPage(document.Page(n)) ? 1 : 0);
    return answers;
}

// One checksum per page of a ghostscript rendering at 36 dpi, with transparency or not.
std::vector<std::string> Render(std::string const& path, bool bNoTransparency)
{
    // A new folder per call keeps the two renderings of one file apart; files left from another
    // run would otherwise be summed as further pages.
    std::string const folder = vorlex_test::NewScratchFolder("transparency-render");
    // The page number is padded to four digits so that the shell's sorted p*.ppm is in page order:
    // unpadded, p10 would come before p2. The checksums depend on that order to be matched with
    // the answers.
    RunCommand(std::string("gs -q -dNOPAUSE -dBATCH -dSAFER ") + (bNoTransparency ? "-dNOTRANSPARENCY " : "") +
               "-sDEVICE=ppmraw -r36 -o " + ShellQuote(folder + "/p%04d.ppm") + " " + ShellQuote(path) +
               " >/dev/null 2>&1");
    std::string const sums = RunCommand("cd " + ShellQuote(folder) + " && md5sum p*.ppm | cut -d' ' -f1");
    std::vector<std::string> pages;
    // An MD5 sum is 32 hex digits and a newline follows it, hence steps of 33. Three pages give 99
    // characters, read at 0, 33 and 66; at 99 the condition fails. Empty output gives an empty
    // vector, which the size checks of the caller report.
    for (size_t i = 0; i + 32 <= sums.size(); i += 33)
        pages.push_back(sums.substr(i, 32));
    RunCommand("rm -rf " + ShellQuote(folder));
    return pages;
}

// For every page called opaque, the renders with and without transparency are the same;
// the pages whose renders differ (all of them called transparent) come back by number.
std::vector<int> ExpectOpaqueRenderAlike(std::string const& path, std::vector<int> const& answers)
{
    // The comparison works in one direction. An opaque answer with differing renders is an error,
    // but a transparent answer with equal renders is accepted, because a page can carry
    // transparency that changes no pixel at this resolution.
    std::vector<std::string> const with = Render(path, false);
    std::vector<std::string> const without = Render(path, true);
    EXPECT_EQ(with.size(), answers.size()) << path;
    EXPECT_EQ(without.size(), answers.size()) << path;
    std::vector<int> differing;
    // The bound is the shortest of the three vectors, so a page count that differs is reported by
    // the checks above and doesn't lead to a read past an end.
    for (size_t i = 0; i < answers.size() && i < with.size() && i < without.size(); ++i) {
        // Index 0 is page 1, so the numbers returned fit GetPage and the numbers in the failure
        // messages.
        if (with[i] != without[i])
            differing.push_back(static_cast<int>(i) + 1);
        if (!answers[i]) {
            EXPECT_EQ(with[i], without[i]) << path << " page " << i + 1 << " is called opaque";
        }
    }
    return differing;
}

// One expected answer. The name is matched with the CaseName entry of a page, so the order of the
// rows is free and need not follow the order of the pages.
struct SCase {
    char const* szName;
    bool bTransparent;
    // A text the walk logs at info on "rudadu" (none when null).
    char const* szLog = nullptr;
};

// A new row needs a page of the same name in cases.pdf, and a new page needs a row: CaseTable
// compares the two counts as well as looking up the names. The cycle cases come in pairs, one
// where the loop hides nothing and one where transparency follows it, so that skipping a cycle
// can't end the search too early.
SCase const c_aCases[] = {
    {"plain", false},
    {"ca-0.99", true},
    {"ca-1-CA-1", false},
    {"bm-normal", false},
    {"bm-multiply", true},
    {"bm-array-multiply", true},
    {"bm-array-normal", false},
    {"bm-array-compatible", false},
    {"bm-array-two", false},
    {"smask-none", false},
    {"smask-dict", true},
    {"CA-0.5", true},
    // An alpha that is no number is malformed and counts as none.
    {"ca-string", false},
    {"lw-only", false},
    {"image-plain", false},
    {"image-smaskindata-1", true},
    {"image-smaskindata-0", false},
    {"image-smask", true},
    {"form-plain", false},
    {"form-group", true},
    {"form-group-other", false},
    {"form-gs", true},
    {"form-self", false, "Skipped cycle through form XObject"},
    {"form-self-then-gs", true, "Skipped cycle through form XObject"},
    {"form-mutual", false, "Skipped cycle through form XObject"},
    {"form-nested-3", true},
    {"xobject-subtype-ps", false, "Invalid XObject /Subtype PS."},
    {"xobject-no-subtype", false, "Invalid XObject /Subtype ."},
    {"annot-normal", true},
    {"annot-opaque", false},
    {"annot-rollover", true},
    // Every appearance state counts, not only the one shown.
    {"annot-state-off", true},
    {"annot-states-opaque", false},
    // The page's own group is not looked at.
    {"page-group", false},
    {"pattern-shading-gs", false},
    {"pattern-tiling-gs", true},
    {"pattern-tiling-plain", false},
    {"type3-plain", false},
    {"type3-gs", true},
    {"type3-proc-group", true},
    {"type3-proc-resources", true},
    {"type3-self", false, "Skipped cycle through Type 3 font"},
    {"type3-mutual", false, "Skipped cycle through Type 3 font"},
    {"type3-self-then-gs", true, "Skipped cycle through Type 3 font"},
    {"form-font-loop", false, "Skipped cycle through form XObject"},
    {"type1-font", false},
    {"inherited-gs", true},
};

} // namespace

TEST(PdfTransparency, CaseTable)
{
    REQUIRE_FIXTURES();
    COpened document(In("cases.pdf"));
    ASSERT_TRUE(document.IsOpen());
    std::map<std::string, CObjectPtr> const cases = document.Cases();
    // Together with the lookup of each row below, equal sizes show that no page of the file is
    // left without an expected answer.
    EXPECT_EQ(cases.size(), std::size(c_aCases));
    for (SCase const& c : c_aCases) {
        auto const it = cases.find(c.szName);
        ASSERT_NE(it, cases.end()) << c.szName;
        // The capture is made anew for each row, so a message logged for an earlier case can't
        // satisfy or spoil this one.
        CLogCapture const log({"rudadu"});
        EXPECT_EQ(CPDFATransparencyTest::OnPage(it->second), c.bTransparent) << c.szName;
        if (c.szLog) {
            EXPECT_TRUE(log.Contains(c.szLog)) << c.szName;
        } else {
            // A row without a text must not report a cycle. As the cases run over one open
            // document, this also notices a form or font that an earlier walk left marked.
            EXPECT_EQ(log.Count("Skipped cycle"), 0) << c.szName;
        }
    }
}

TEST(PdfTransparency, OpaquePagesRenderAlikeWithoutTransparency)
{
    REQUIRE_FIXTURES();
    if (!vorlex_test::HaveTool("gs"))
        GTEST_SKIP() << "needs ghostscript";
    std::vector<int> const answers = Answers(In("cases.pdf"));
    std::vector<int> const differing = ExpectOpaqueRenderAlike(In("cases.pdf"), answers);
    // The peer sees the transparency of the plainest cases too, so the comparison means
    // something.
    COpened document(In("cases.pdf"));
    // The differing pages come back as numbers while the cases are known by name, so the names are
    // mapped to page numbers first.
    std::map<std::string, int> numbers;
    for (int n = 1; n <= document.GetPageCount(); ++n) {
        CString const& name = document.Page(n)->GetEntry("CaseName")->GetStringValue();
        numbers[std::string(name.GetData(), name.GetData() + name.GetLength())] = n;
    }
    for (char const* szName : {"ca-0.99", "smask-dict", "image-smask", "form-gs", "annot-normal", "pattern-tiling-gs",
                               "inherited-gs"}) {
        // For a name that is absent, operator[] yields 0. No page has that number, so the search
        // fails and the message gives the name.
        int const n = numbers[szName];
        EXPECT_NE(std::find(differing.begin(), differing.end(), n), differing.end()) << szName;
    }
}

TEST(PdfTransparency, MadeByOtherProducers)
{
    REQUIRE_FIXTURES();
    bool const bGs = vorlex_test::HaveTool("gs");
    struct SFile {
        char const* szName;
        std::vector<int> answers;
    };
    // The expected answers are listed per page: alpha.pdf has a transparent first page and an
    // opaque second one, the other two files have a single page.
    SFile const files[] = {{"alpha.pdf", {1, 0}}, {"rgba.pdf", {1}}, {"rgb.pdf", {0}}};
    for (SFile const& file : files) {
        std::vector<int> const answers = Answers(In(file.szName));
        EXPECT_EQ(answers, file.answers) << file.szName;
        if (bGs) {
            std::vector<int> const differing = ExpectOpaqueRenderAlike(In(file.szName), answers);
            // A file whose first page is expected to be transparent must show at least one page
            // that renders differently. For rgb.pdf answers[0] is 0 and the condition holds
            // whatever the renders say.
            EXPECT_FALSE(differing.empty() && file.answers[0]) << file.szName;
        }
    }
}

TEST(PdfTransparency, LatexDocumentation)
{
    std::string const folder = "/usr/share/doc/texlive-doc/latex/base";
    // One file stands for the whole package here; the command prints 1 only when the file exists.
    if (!vorlex_test::HaveTool("gs") || RunCommand("test -f " + folder + "/ltnews36.pdf && echo 1") != "1\n")
        GTEST_SKIP() << "needs ghostscript and texlive-latex-base-doc";
    for (char const* szName : {"ltnews36.pdf", "graphpap.pdf", "lamport-manual.pdf", "ltx3info.pdf", "tlc2.pdf"}) {
        std::string const path = folder + "/" + szName;
        std::vector<int> const answers = Answers(path);
        // No table of answers exists for these files, the renders are the judge. An empty vector
        // would make that comparison pass with nothing compared, so it is refused first.
        EXPECT_FALSE(answers.empty()) << szName;
        ExpectOpaqueRenderAlike(path, answers);
    }
}

// Calls the entry points for forms, images, fonts and resources directly, to show that each gives
// its answer without a page walk around it.
TEST(PdfTransparency, Steps)
{
    REQUIRE_FIXTURES();
    COpened document(In("cases.pdf"));
    ASSERT_TRUE(document.IsOpen());
    std::map<std::string, CObjectPtr> cases = document.Cases();
    auto const xobject = [&](char const* szCase, char const* szName) {
        return cases[szCase]->GetEntry("Resources")->GetEntry("XObject")->GetEntry(szName);
    };
    // Case pages with a font name it T1, as those with a form name it Fm1 and those with an image
    // Im1.
    auto const font = [&](char const* szCase) { return cases[szCase]->GetEntry("Resources")->GetEntry("Font")->GetEntry("T1"); };
    EXPECT_TRUE(CPDFATransparencyTest::OnFormXObject(xobject("form-group", "Fm1")));
    EXPECT_TRUE(CPDFATransparencyTest::OnFormXObject(xobject("form-gs", "Fm1")));
    EXPECT_FALSE(CPDFATransparencyTest::OnFormXObject(xobject("form-plain", "Fm1")));
    EXPECT_FALSE(CPDFATransparencyTest::OnFormXObject(xobject("form-self", "Fm1")));
    // Not a stream.
    EXPECT_FALSE(CPDFATransparencyTest::OnFormXObject(cases["plain"]));
    EXPECT_FALSE(CPDFATransparencyTest::OnFormXObject(CObjectPtr::Null));
    EXPECT_TRUE(CPDFATransparencyTest::OnImageXObject(xobject("image-smask", "Im1")));
    EXPECT_TRUE(CPDFATransparencyTest::OnImageXObject(xobject("image-smaskindata-1", "Im1")));
    EXPECT_FALSE(CPDFATransparencyTest::OnImageXObject(xobject("image-plain", "Im1")));
    EXPECT_FALSE(CPDFATransparencyTest::OnImageXObject(CObjectPtr::Null));
    EXPECT_TRUE(CPDFATransparencyTest::OnFont(font("type3-gs")));
    EXPECT_TRUE(CPDFATransparencyTest::OnFont(font("type3-proc-group")));
    EXPECT_FALSE(CPDFATransparencyTest::OnFont(font("type3-plain")));
    // Two fonts that lead to each other end as opaque when the walk starts at a font, as they do
    // when it starts at the page.
    EXPECT_FALSE(CPDFATransparencyTest::OnFont(font("type3-mutual")));
    EXPECT_FALSE(CPDFATransparencyTest::OnFont(font("type1-font")));
    EXPECT_TRUE(CPDFATransparencyTest::OnResources(cases["ca-0.99"]->GetEntry("Resources")));
    EXPECT_FALSE(CPDFATransparencyTest::OnResources(cases["ca-1-CA-1"]->GetEntry("Resources")));
    EXPECT_FALSE(CPDFATransparencyTest::OnResources(CObjectPtr::Null));
    // A page without resources or annotations, and no page at all.
    EXPECT_FALSE(CPDFATransparencyTest::OnPage(CObjectPtr(new CDictionaryObject())));
    EXPECT_FALSE(CPDFATransparencyTest::OnPage(CObjectPtr::Null));
}

TEST(PdfTransparency, LocksAreReleased)
{
    REQUIRE_FIXTURES();
    COpened document(In("cases.pdf"));
    ASSERT_TRUE(document.IsOpen());
    std::map<std::string, CObjectPtr> cases = document.Cases();
    // A finding ends the walk with forms and fonts under examination: none stays locked.
    for (char const* szCase : {"form-nested-3", "form-self-then-gs", "type3-self-then-gs", "type3-proc-resources"}) {
        EXPECT_TRUE(CPDFATransparencyTest::OnPage(cases[szCase])) << szCase;
        // The form cases have Fm1 and the Type 3 cases have T1, so the object the walk entered
        // first is looked for under XObject and then under Font.
        CObjectPtr const pResources = cases[szCase]->GetEntry("Resources");
        CObjectPtr pObject = pResources->GetEntry("XObject")->GetEntry("Fm1");
        if (!RUV::IsObjectAddress(pObject.get()))
            pObject = pResources->GetEntry("Font")->GetEntry("T1");
        ASSERT_TRUE(RUV::IsObjectAddress(pObject.get())) << szCase;
        EXPECT_FALSE(pObject->IsLocked()) << szCase;
        CObjectPtr const pXObjects = pObject->GetEntry("Resources")->GetEntry("XObject");
        // Looks one level further down, at the XObjects the first form or font uses, since the
        // walk had gone into nested objects when it found its answer.
        for (int i = pXObjects->GetBegin(); i != pXObjects->GetEnd(); i = pXObjects->GetNext(i))
            EXPECT_FALSE(pXObjects->GetValue(i)->IsLocked()) << szCase;
    }
    // A form its caller holds locked (a copier or traverser in the middle of it) is
    // examined all the same, and keeps the caller's lock.
    CObjectPtr const pForm = cases["form-group"]->GetEntry("Resources")->GetEntry("XObject")->GetEntry("Fm1");
    CObjectPtr const pSelf = cases["form-self"]->GetEntry("Resources")->GetEntry("XObject")->GetEntry("Fm1");
    {
        CObjectLockGuard const lock(pForm, false);
        CObjectLockGuard const lockSelf(pSelf, false);
        EXPECT_TRUE(CPDFATransparencyTest::OnFormXObject(pForm));
        EXPECT_TRUE(CPDFATransparencyTest::OnPage(cases["form-group"]));
        // The capture starts after the calls on pForm, so the count below belongs to pSelf alone.
        CLogCapture const log({"rudadu"});
        EXPECT_FALSE(CPDFATransparencyTest::OnFormXObject(pSelf));
        // Exactly one message: the lock held here is not taken for a cycle on entry, and the
        // form's real reference to itself is still noticed once.
        EXPECT_EQ(log.Count("Skipped cycle through form XObject"), 1);
        EXPECT_TRUE(pForm->IsLocked());
        EXPECT_TRUE(pSelf->IsLocked());
    }
    // With both guards gone the objects must be free again; a lock left over from the walks inside
    // the block would show here.
    EXPECT_FALSE(pForm->IsLocked());
    EXPECT_FALSE(pSelf->IsLocked());
}

// A walk that took one call frame per form would nest 30,000 deep on this file, so the test also
// guards the use of the stack.
TEST(PdfTransparency, DeepChainOfForms)
{
    REQUIRE_FIXTURES();
    COpened document(In("deep.pdf"));
    ASSERT_TRUE(document.IsOpen());
    CObjectPtr const pPage = document.Page(1);
    EXPECT_TRUE(CPDFATransparencyTest::OnPage(pPage));
    CObjectPtr const pFirst = pPage->GetEntry("Resources")->GetEntry("XObject")->GetEntry("Fm1");
    EXPECT_FALSE(pFirst->IsLocked());
    // Made opaque, the whole chain is walked to its end.
    CObjectPtr const pState = document.File()->GetObject(5, 0);
    // Object 5 is the graphics state by the numbering of the fixture script. If that numbering
    // changes, this assertion stops the test before another object is altered.
    ASSERT_TRUE(pState->GetEntry("ca")->IsNumber());
    // The change is made to the object in memory and is not saved. The second answer has to differ
    // from the first, so a result kept from the earlier walk would be noticed.
    pState->AddEntry("ca", CObjectPtr(new CRealObject(1.0)));
    EXPECT_FALSE(CPDFATransparencyTest::OnPage(pPage));
    EXPECT_FALSE(pFirst->IsLocked());
}

// The file has two pages, an opaque lattice and a transparent one. The opaque page is the harder
// case, because no finding ends its walk early.
TEST(PdfTransparency, SharedFormsAreExaminedOnce)
{
    REQUIRE_FIXTURES();
    // 2^64 paths lead through each lattice; only an answer that examines each form once
    // comes back.
    EXPECT_EQ(Answers(In("lattice.pdf")), (std::vector<int>{0, 1}));
}
