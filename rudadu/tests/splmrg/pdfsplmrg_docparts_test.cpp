// Document parts of split and merge: embedded and associated files of several inputs
// (equal names renamed, read back with pdfdetach and pikepdf), the embedded-files walk on
// hostile trees, viewer settings and page-piece data of two inputs, viewer preferences
// from text, the plain embedded files, XMP metadata and Info (pdfinfo), and the error
// wrapping of the document-level copies. Merged pages are compared with qpdf's.
#include <rudadu/splmrg/pdfsplmrg.h>

#include <rudadu/document/pdfembeddedfile.h>
#include <rudadu/document/pdfnametree.h>
#include <rudadu/syntax/pdferror.h>
#include <rudadu/syntax/pdffile.h>

#include <duzuru/core/ruvstream.h>
#include <duzuru/system/ruvfilestream.h>

#include "vorlex_test_records.h"
#include "vorlex_test_tools.h"

#include <gtest/gtest.h>

#include <climits>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using vorlex_test::Python;
using vorlex_test::RunCommand;
using vorlex_test::ShellQuote;

using TInputPtr = RUV::CObjectPtr<PDF::CSplMrgInputDocument>;
using TOutputPtr = RUV::CObjectPtr<PDF::CSplMrgOutputDocument>;

// Expected when an exception that is not a PDF::CError leaves one of the document-level hooks.
constexpr TPDFErrorCode c_errUnknown = 0x8030FFFFu;
// Expected when a copy is refused because the output's compliance does not fit the input.
constexpr TPDFErrorCode c_errInvalidCompliance = 0x83410546u;

// Runs the generator script once per program and remembers the folder, or an empty string if the
// script failed, which HaveFixtures turns into skipped tests.
std::string const& Fixtures()
{
    static std::string const dir = [] {
        std::string const folder = vorlex_test::NewScratchFolder("splmrg-docparts-fixtures");
        int status = 0;
        RunCommand(Python() + " " + ShellQuote(vorlex_test::SourceDir() + "/pdfsplmrg_docparts_fixtures.py") + " " +
                       ShellQuote(folder) + " 2>&1",
                   &status);
        return status == 0 ? folder : std::string();
    }();
    return dir;
}

// Meaningful after HaveFixtures has returned true; with an empty folder the path would point to
// the file system root.
std::string Fixture(std::string const& name)
{
    return Fixtures() + "/" + name;
}

// The folder is tested first, so that no path is built from an empty one; a missing or empty
// loop.pdf counts as a failed generation.
bool HaveFixtures()
{
    return !Fixtures().empty() && !vorlex_test::ReadFile(Fixture("loop.pdf")).empty();
}

// pdfdetach replaces no other tool here: it reads the embedded files independently of pikepdf, so
// names and contents are confirmed by two libraries.
bool HavePeers()
{
    return vorlex_test::HaveTool("qpdf") && vorlex_test::HaveTool("pdfdetach") && vorlex_test::HaveTool("pdfinfo") &&
           vorlex_test::HaveTool("pdftoppm");
}

// One folder serves the whole program, so output names must differ between tests and also within a
// test that writes several files.
std::string Out(std::string const& name)
{
    static std::string const dir = vorlex_test::NewScratchFolder("splmrg-docparts");
    return dir + "/" + name;
}

// An empty pointer means that the file could not be opened. The handler belongs to this document
// alone, which lets a test tell errors reported to an input from those reported to the output.
TInputPtr OpenInput(std::string const& path, RUV::IErrorContext* pHandler = nullptr)
{
    RUV::CObjectPtr<RUV::CErrorContextPlug> const pPlug(new RUV::CErrorContextPlug(pHandler));
    TInputPtr const pInput(new PDF::CSplMrgInputDocument(pPlug.get()));
    PDF::CByteStreamPtr const pStream(new RUV::CFileStream(path.c_str(), RUV::CFileStream::eRead));
    if (!pInput->Open(pStream.get(), nullptr, PDF::CTextString(), false, true))
        return TInputPtr();
    return pInput;
}

// Takes its own handler, separate from the inputs', and returns an empty pointer if the document
// cannot be created.
TOutputPtr CreateOutput(std::string const& path, RUV::IErrorContext* pHandler = nullptr)
{
    RUV::CObjectPtr<RUV::CErrorContextPlug> const pPlug(new RUV::CErrorContextPlug(pHandler));
    TOutputPtr const pOutput(new PDF::CSplMrgOutputDocument(pPlug.get()));
    PDF::CByteStreamPtr const pStream(new RUV::CFileStream(path.c_str(), RUV::CFileStream::eWrite));
    PDF::CTextString const none;
    if (!pOutput->PDF::CDocument::Create(pStream, none, none, -1, 128, nullptr, nullptr, PDF::CString::Null, false))
        return TOutputPtr();
    return pOutput;
}

// The result of a python snippet run with pikepdf on the file (sys.argv[1]).
std::string Pike(std::string const& path, std::string const& code)
{
    // Unlike a bare python call, this opens the file as "pdf" beforehand, so a snippet starts with
    // the checks. Error output is part of the result, so an exception in the snippet shows up as a
    // text that does not match.
    std::string const script = vorlex_test::NewScratchFolder("splmrg-docparts-pike") + "/q.py";
    vorlex_test::WriteFile(script, "import sys, pikepdf\npdf = pikepdf.open(sys.argv[1])\n" + code + "\n");
    return RunCommand(Python() + " " + ShellQuote(script) + " " + ShellQuote(path) + " 2>&1");
}

// The keys of the "EmbeddedFiles" name tree, one a line in tree order.
std::string TreeKeys(std::string const& path)
{
    // A file without the tree prints an empty line, so the result "\n" means that no embedded file
    // is named.
    return Pike(path, "from pikepdf import NameTree\n"
                      "n = pdf.Root.get('/Names')\n"
                      "t = n.get('/EmbeddedFiles') if n is not None else None\n"
                      "print('\\n'.join(NameTree(t).keys()) if t is not None else '')");
}

bool QpdfClean(std::string const& path, std::string* pOutput = nullptr)
{
    // A status of 0 requires that qpdf found neither errors nor warnings; the text goes to the
    // caller in either case.
    int status = 0;
    std::string const out = RunCommand("qpdf --check " + ShellQuote(path) + " 2>&1", &status);
    if (pOutput)
        *pOutput = out;
    return status == 0;
}

// The names pdfdetach lists ("n: name" lines), in its order.
std::vector<std::string> DetachList(std::string const& path)
{
    std::string const out = RunCommand("pdfdetach -list " + ShellQuote(path) + " 2>/dev/null");
    std::vector<std::string> names;
    size_t nStart = 0;
    while (nStart < out.size()) {
        size_t const nEnd = out.find('\n', nStart);
        std::string const line = out.substr(nStart, nEnd == std::string::npos ? std::string::npos : nEnd - nStart);
        // The search takes the first ": ", so a name that itself contains one stays whole. The
        // line "1: a.pdf" gives "a.pdf".
        size_t const nColon = line.find(": ");
        // The summary line in front of the list is skipped because it has no number followed by ":
        // ". The cast is needed since isdigit is undefined for negative char values, which bytes
        // above 127 can be.
        if (nColon != std::string::npos && nColon > 0 && std::isdigit(static_cast<unsigned char>(line[0])))
            names.push_back(line.substr(nColon + 2));
        if (nEnd == std::string::npos)
            break;
        nStart = nEnd + 1;
    }
    return names;
}

// The bytes of the n-th file pdfdetach lists (from 1).
std::string Detached(std::string const& path, int n)
{
    // A new folder for each call means that a failed extraction reads as empty and not as the file
    // saved by an earlier call.
    std::string const target = vorlex_test::NewScratchFolder("splmrg-docparts-detach") + "/file";
    RunCommand("pdfdetach -save " + std::to_string(n) + " -o " + ShellQuote(target) + " " + ShellQuote(path) +
               " 2>/dev/null");
    return vorlex_test::ReadFile(target);
}

std::vector<std::string> Render(std::string const& pdf)
{
    std::string const prefix = vorlex_test::NewScratchFolder("splmrg-docparts-ppm") + "/p";
    RunCommand("pdftoppm -r 72 " + ShellQuote(pdf) + " " + ShellQuote(prefix) + " 2>/dev/null");
    std::vector<std::string> pages;
    for (int n = 1; n < 100; ++n) {
        // For documents of fewer than ten pages pdftoppm writes p-1.ppm, p-2.ppm and so on. The
        // first number without a file ends the list, so its length is the number of pages
        // rendered.
        std::string const bytes = vorlex_test::ReadFile(prefix + "-" + std::to_string(n) + ".ppm");
        if (bytes.empty())
            break;
        pages.push_back(bytes);
    }
    return pages;
}

// A range of one input, counted from 1 with nLast included. In contrast to the ranges of a plain
// merge each part is opened as an input of its own, even if a file repeats.
struct SPart {
    std::string file;
    int nFirst;
    int nLast;
};

// Each range copied with its own copier, followed by the document-level copy asked for.
template <class F>
bool Assemble(std::string const& output, std::vector<SPart> const& parts, int nOptions, F const& after,
              RUV::IErrorContext* pHandler = nullptr)
{
    // The output exists before the first input is opened, and it is closed before the inputs are;
    // the vector below keeps them alive until then.
    TOutputPtr const pOutput = CreateOutput(output, pHandler);
    if (!pOutput)
        return false;
    std::vector<TInputPtr> inputs;
    bool bResult = true;
    for (SPart const& part : parts) {
        TInputPtr const pInput = OpenInput(part.file, pHandler);
        if (!pInput)
            return false;
        inputs.push_back(pInput);
        PDF::CSplMrgCopier copier(pInput.get(), pOutput.get(), nOptions);
        // The pages come before the document-level copy, since some of those copies depend on what
        // the pages brought: CopyEmbeddedFiles(false) names just the files that have already
        // arrived. The calls stand left of &&, so a failure does not keep the later steps from
        // running.
        bResult = copier.CopyPages(part.nFirst, part.nLast) && bResult;
        bResult = after(copier) && bResult;
    }
    bResult = pOutput->Close() && bResult;
    for (TInputPtr const& pInput : inputs)
        pInput->Close();
    return bResult;
}

} // namespace

TEST(SplMrgDocParts, EmbeddedFilesOfEqualNamesAreRenamed)
{
    if (!HaveFixtures() || !HavePeers())
        GTEST_SKIP() << "fixtures or peers (pikepdf, reportlab, qpdf, poppler) missing";
    std::string const a = Fixture("a.pdf");
    std::string const b = Fixture("b.pdf");
    std::string const c = Fixture("third.pdf");
    std::string const ours = Out("embedded.pdf");
    // The three inputs each hold a file named a.pdf. The first keeps the name, the second gets
    // "a.pdf (0)" and the third "a.pdf (1)", so the suffix counts from 0.
    ASSERT_TRUE(Assemble(ours, {{a, 1, 2}, {b, 1, 1}, {c, 1, 1}}, 0x0003,
                         [](PDF::CSplMrgCopier& copier) { return copier.CopyEmbeddedFiles(true); }));
    std::string check;
    EXPECT_TRUE(QpdfClean(ours, &check)) << check;

    // Every file once, the later ones of a taken name renamed in the order of the inputs.
    EXPECT_EQ(TreeKeys(ours), "a.pdf\na.pdf (0)\na.pdf (1)\naf-a.xml\nb.txt\nnotes.txt\n");
    // Checks that the renamed keys lead to the right bytes; a mix-up between the inputs would
    // leave the list of keys unchanged.
    EXPECT_EQ(Pike(ours, "t = pikepdf.NameTree(pdf.Root.Names.EmbeddedFiles)\n"
                         "print([t[k].EF.F.read_bytes() for k in ('a.pdf', 'a.pdf (0)', 'a.pdf (1)', 'b.txt')])"),
              "[b'alpha contents', b'beta contents', b'third contents', b'bee']\n");
    // poppler lists each file once, by the name its file spec gives.
    std::vector<std::string> const listed = DetachList(ours);
    // A multiset ignores the order pdfdetach uses but counts equal names. The expected list has
    // a.pdf three times, since the renaming changes the key in the tree and not the name in the
    // file spec.
    std::multiset<std::string> const names(listed.begin(), listed.end());
    std::multiset<std::string> const expected = {"a.pdf", "a.pdf", "a.pdf", "af-a.xml", "b.txt", "notes.txt"};
    EXPECT_EQ(names, expected);
    // The files are fetched by number, as three of them share a name. pdfdetach counts from 1,
    // hence i + 1.
    std::multiset<std::string> contents;
    for (size_t i = 0; i < listed.size(); ++i)
        contents.insert(Detached(ours, int(i) + 1));
    EXPECT_EQ(contents, (std::multiset<std::string>{"alpha contents", "beta contents", "third contents", "<a/>",
                                                    "bee", "notes of a"}));
    // The catalog's associated file came along (and is the one the tree names).
    EXPECT_EQ(Pike(ours, "af = pdf.Root.AF\n"
                         "print(len(af), str(af[0].UF), af[0].objgen == "
                         "pikepdf.NameTree(pdf.Root.Names.EmbeddedFiles)['af-a.xml'].objgen)"),
              "1 af-a.xml True\n");

    // The pages are those qpdf assembles from the same ranges.
    std::string const viaQpdf = Out("embedded-qpdf.pdf");
    int status = 0;
    RunCommand("qpdf --empty --pages " + ShellQuote(a) + " 1-2 " + ShellQuote(b) + " 1 " + ShellQuote(c) + " 1 -- " +
                   ShellQuote(viaQpdf) + " 2>&1",
               &status);
    ASSERT_EQ(status, 0);
    std::vector<std::string> const mine = Render(ours);
    std::vector<std::string> const theirs = Render(viaQpdf);
    // Two pages of the first input and one of each of the others. The count is checked first, so
    // that two empty renderings cannot pass as equal.
    ASSERT_EQ(mine.size(), 4u);
    // Compared inside EXPECT_TRUE, so that a failure does not print the image bytes, as EXPECT_EQ
    // would do.
    EXPECT_TRUE(mine == theirs);
}

TEST(SplMrgDocParts, WithoutCopyOnlyFilesThePagesBroughtAreNamed)
{
    if (!HaveFixtures() || !HavePeers())
        GTEST_SKIP() << "fixtures or peers missing";
    std::string const n = Fixture("annot.pdf");
    // The annotation's file arrives with the page; the file only the tree names does not.
    std::string const withAnnots = Out("copy-false-annots.pdf");
    // The argument false asks for no files beyond those that came along with the pages.
    ASSERT_TRUE(Assemble(withAnnots, {{n, 1, 1}}, 0x0003,
                         [](PDF::CSplMrgCopier& copier) { return copier.CopyEmbeddedFiles(false); }));
    EXPECT_EQ(TreeKeys(withAnnots), "attached.txt\n");
    EXPECT_EQ(Pike(withAnnots, "print([str(f.UF) for f in pdf.Root.AF])"), "['af-n.xml']\n");
    EXPECT_TRUE(QpdfClean(withAnnots));

    // Without annotations nothing is named, but the associated files still come.
    std::string const bare = Out("copy-false-bare.pdf");
    // With option bits 0 the page arrives without its annotations, and so without the file
    // attached to one of them.
    ASSERT_TRUE(Assemble(bare, {{n, 1, 1}}, 0,
                         [](PDF::CSplMrgCopier& copier) { return copier.CopyEmbeddedFiles(false); }));
    EXPECT_EQ(TreeKeys(bare), "\n");
    EXPECT_EQ(Pike(bare, "print([str(f.UF) for f in pdf.Root.AF])"), "['af-n.xml']\n");
    EXPECT_TRUE(QpdfClean(bare));

    // With copy every named file comes, the attached one once.
    std::string const all = Out("copy-true-annots.pdf");
    ASSERT_TRUE(Assemble(all, {{n, 1, 1}}, 0x0003,
                         [](PDF::CSplMrgCopier& copier) { return copier.CopyEmbeddedFiles(true); }));
    EXPECT_EQ(TreeKeys(all), "attached.txt\nunused.txt\n");
    // The tree and the annotation must lead to the same object: the attached file is reached both
    // through the page and through the input's tree and must not be written twice.
    EXPECT_EQ(Pike(all, "t = pikepdf.NameTree(pdf.Root.Names.EmbeddedFiles)\n"
                        "print(t['attached.txt'].objgen == pdf.pages[0].Annots[0].FS.objgen)"),
              "True\n");
}

TEST(SplMrgDocParts, LoopsAndDepthInTheEmbeddedFilesTreeEnd)
{
    if (!HaveFixtures() || !HavePeers())
        GTEST_SKIP() << "fixtures or peers missing";
    // Set up before the copy, because the two messages checked at the end are logged during the
    // walk.
    vorlex_test::CLogCapture const log({"rudadu"});
    std::string const ours = Out("loop.pdf");
    TOutputPtr const pOutput = CreateOutput(ours);
    ASSERT_TRUE(pOutput);
    TInputPtr const pInput = OpenInput(Fixture("loop.pdf"));
    ASSERT_TRUE(pInput);
    // The root reference is fetched before the walk and kept, so that its lock can be looked at
    // afterwards. A lock left behind would make a later walk over the same input take the root for
    // a loop.
    PDF::CObjectPtr const pRoot = pInput->GetCatalog()->GetEntry("Names")->GetEntry("EmbeddedFiles");
    ASSERT_TRUE(pRoot->IsReference());
    {
        PDF::CSplMrgCopier copier(pInput.get(), pOutput.get(), 0);
        ASSERT_TRUE(copier.CopyPages(1, 1));
        // The clock catches a walk that does end, but only after visiting shared nodes again and
        // again; the log messages alone would not reveal that.
        auto const start = std::chrono::steady_clock::now();
        // Success is expected although a loop and an excessive depth are met: both are logged, and
        // the rest of the tree is still copied.
        EXPECT_TRUE(copier.CopyEmbeddedFiles(true));
        EXPECT_LT(std::chrono::steady_clock::now() - start, vorlex_test::kRunawayBound);
    }
    // The walk let go of what it held.
    EXPECT_FALSE(pRoot->IsLocked());
    EXPECT_TRUE(pOutput->Close());
    pInput->Close();

    // The names reached before the walk turned back are there, and shared.txt appears once and
    // without a suffix.
    EXPECT_EQ(TreeKeys(ours), "looped.txt\nshared.txt\n");
    EXPECT_TRUE(log.Contains("Loop detected in embedded files for object"));
    EXPECT_TRUE(log.Contains("Maximum embedded files nesting depth 64 exceeded."));
    EXPECT_TRUE(QpdfClean(ours));
}

TEST(SplMrgDocParts, ViewerSettingsOfTheLastInputWin)
{
    if (!HaveFixtures() || !HavePeers())
        GTEST_SKIP() << "fixtures or peers missing";
    vorlex_test::CLogCapture const log({"rudadu"}, RUV::Logging::error);
    std::string const ours = Out("viewer.pdf");
    TOutputPtr const pOutput = CreateOutput(ours);
    ASSERT_TRUE(pOutput);
    // A default configuration of the output's own, whose name and list mode follow.
    PDF::CObjectPtr const pD(new PDF::CDictionaryObject());
    pD->AddEntry("Name", PDF::CObjectPtr(new PDF::CStringObject(PDF::CString("Output"))));
    PDF::CObjectPtr const pOC(new PDF::CDictionaryObject());
    pOC->AddEntry("OCGs", PDF::CObjectPtr(new PDF::CArrayObject()));
    pOC->AddEntry("D", pD);
    pOutput->GetCatalog()->AddEntry("OCProperties", pOC);

    std::vector<TInputPtr> inputs;
    for (char const* szName : {"a.pdf", "b.pdf"}) {
        TInputPtr const pInput = OpenInput(Fixture(szName));
        ASSERT_TRUE(pInput);
        inputs.push_back(pInput);
        PDF::CSplMrgCopier copier(pInput.get(), pOutput.get(), 0x0003);
        // A last page of -1 stands for the end of the document. Together the two inputs bring the
        // three pages counted at the end.
        ASSERT_TRUE(copier.CopyPages(1, -1));
        EXPECT_TRUE(copier.CopyViewerProperties());
    }
    // b's collection arrived (the output's close drops it again: it has several pages).
    EXPECT_TRUE(pOutput->GetCatalog()->GetEntry("Collection")->GetEntry("View")->NameIs("T"));
    // The collection is checked before this call because closing removes it again; what is read
    // back from the file below is the state after closing.
    EXPECT_TRUE(pOutput->Close());
    for (TInputPtr const& pInput : inputs)
        pInput->Close();
    std::string check;
    EXPECT_TRUE(QpdfClean(ours, &check)) << check;

    // Two rules show here. Viewer settings are those of b, the last input. The page-piece entries
    // are joined: an entry b does not have stays as a gave it, an entry of both is b's, with one
    // exception that keeps a's data.
    EXPECT_EQ(Pike(ours, "r = pdf.Root\n"
                         "print(r.PageMode, r.PageLayout, sorted(r.ViewerPreferences.keys()),"
                         " bool(r.ViewerPreferences.FitWindow))\n"
                         "p = r.PieceInfo\n"
                         "print(sorted(p.keys()))\n"
                         "print(p.FooApp.Private, p.OnlyA.Private, p.BarApp.Private, p['/Vorlex AG'].Private.Tag)\n"
                         "print(r.OCProperties.D.Name, r.OCProperties.D.ListMode)"),
              "/UseThumbs /TwoColumnLeft ['/FitWindow'] True\n"
              "['/BarApp', '/FooApp', '/OnlyA', '/Vorlex AG']\n"
              "foo of b only a bar of b maker a\n"
              "ConfigB /VisiblePages\n");
    // The entry that keeps a's data is the one reported, and exactly once, so the first input
    // passes without a message.
    EXPECT_EQ(log.Count("Catalog PieceInfo \"Vorlex AG\" is should be merged"), 1);

    // The open action of a is a JavaScript action, copied as it is; its GoTo and b's
    // destination go through the destination manager. Whatever it made of them, nothing
    // points into an input: the output has exactly its three pages.
    EXPECT_EQ(Pike(ours, "oa = pdf.Root.OpenAction\n"
                         "pages = {p.objgen for p in pdf.pages}\n"
                         "n = sum(1 for o in pdf.objects if isinstance(o, pikepdf.Dictionary) and "
                         "o.get('/Type') == '/Page')\n"
                         "if isinstance(oa, pikepdf.Array):\n"
                         "    ok = oa[0].objgen in pages\n"
                         "else:\n"
                         "    nx = oa.get('/Next')\n"
                         "    ok = oa.S == '/JavaScript' and str(oa.JS) == \"app.alert('a');\" and "
                         "(nx is None or nx.D[0].objgen in pages)\n"
                         "print(ok, n)"),
              "True 3\n");
}

TEST(SplMrgDocParts, SetViewerPreferenceParsesText)
{
    std::string const ours = Out("preferences.pdf");
    TOutputPtr const pOutput = CreateOutput(ours);
    ASSERT_TRUE(pOutput);
    // The reference is held across the calls below, so the checks see each change in the catalog
    // at once, without writing the file.
    PDF::CObjectPtr const& pCatalog = pOutput->GetCatalog();
    // A missing value with no dictionary removes nothing and makes nothing.
    EXPECT_TRUE(pOutput->SetViewerPreference("HideToolbar", nullptr));
    EXPECT_FALSE(pCatalog->GetEntry("ViewerPreferences")->IsDictionary());

    // One preference as text and the value pikepdf must print for it after the file was written.
    struct SCase {
        char const* szKey;
        char const* szValue;
        char const* szExpected; // the value as pikepdf prints it
    };
    // "1", "true" and "TRUE" count as true, while "True" and "yes" do not. "  42abc" gives 42:
    // leading blanks are skipped and reading stops at the first character that is no digit. In the
    // page range a comma and a semicolon both separate, so "1,3;5,9" gives four numbers.
    SCase const cases[] = {
        {"FitWindow", "yes", "False"},
        {"HideMenubar", "TRUE", "True"},
        {"HideWindowUI", "1", "True"},
        {"CenterWindow", "true", "True"},
        {"DisplayDocTitle", "True", "False"},
        {"NumCopies", "  42abc", "42"},
        {"PrintPageRange", "1,3;5,9", "[1, 3, 5, 9]"},
        {"Direction", "R2L", "/R2L"},
        {"Duplex", "DuplexFlipLongEdge", "/DuplexFlipLongEdge"},
    };
    // The values are set one after the other in one dictionary, so this also checks that a new key
    // leaves the earlier ones alone.
    for (SCase const& c : cases)
        EXPECT_TRUE(pOutput->SetViewerPreference(c.szKey, c.szValue)) << c.szKey;

    // Numbers: signs, no digits, saturation, empty pieces.
    struct SNumber {
        char const* szText;
        long long nExpected;
    };
    // Text without leading digits gives 0 and not an error. Numbers beyond the range of int stop
    // at its limits: 99999999999 becomes INT_MAX and not a wrapped value.
    for (SNumber const& n : {SNumber{"-7", -7}, SNumber{"x1", 0}, SNumber{"", 0}, SNumber{"99999999999", INT_MAX},
                             SNumber{"-99999999999", INT_MIN}, SNumber{"+5", 5}}) {
        pOutput->SetViewerPreference("NumCopies", n.szText);
        // The entry is fetched again in each round, since setting the preference may put a new
        // object in its place.
        PDF::CObjectPtr const pValue = pCatalog->GetEntry("ViewerPreferences")->GetEntry("NumCopies");
        EXPECT_TRUE(pValue->IsInteger()) << n.szText;
        EXPECT_EQ(pValue->GetIntegerValue(), n.nExpected) << n.szText;
    }
    // Empty pieces are dropped instead of counting as 0, so just 2 and 4 remain.
    pOutput->SetViewerPreference("PrintPageRange", ",2,,4;");
    EXPECT_EQ(pCatalog->GetEntry("ViewerPreferences")->GetEntry("PrintPageRange")->GetSize(), 2);
    // The checks above left other values behind; these two calls restore what the table expects
    // when the file is read back.
    pOutput->SetViewerPreference("PrintPageRange", "1,3;5,9");
    pOutput->SetViewerPreference("NumCopies", "  42abc");

    // PageMode and PageLayout go through the same method but end up in the catalog itself, as the
    // final check reads them from there.
    EXPECT_TRUE(pOutput->SetViewerPreference("PageMode", "UseOutlines"));
    EXPECT_TRUE(pOutput->SetViewerPreference("PageLayout", "SinglePage"));
    // A null value removes an entry that was set before. The end of the test confirms it for this
    // key and for PickTrayByPDFSize.
    EXPECT_TRUE(pOutput->SetViewerPreference("PageLayout", nullptr));
    EXPECT_TRUE(pOutput->SetViewerPreference("PickTrayByPDFSize", "1"));
    EXPECT_TRUE(pOutput->SetViewerPreference("PickTrayByPDFSize", nullptr));
    // A null key is accepted and reported as success.
    EXPECT_TRUE(pOutput->SetViewerPreference(nullptr, "x"));

    // A page, so that the file is a document to the peers.
    {
        // This test has no skip at its top, so the parsing is also checked on a machine without
        // Python. The page is added if the fixtures exist, and the output is closed in either
        // case.
        TInputPtr const pInput = HaveFixtures() ? OpenInput(Fixture("third.pdf")) : TInputPtr();
        if (pInput) {
            PDF::CSplMrgCopier copier(pInput.get(), pOutput.get(), 0);
            EXPECT_TRUE(copier.CopyPages(1, 1));
        }
        EXPECT_TRUE(pOutput->Close());
        if (pInput)
            pInput->Close();
    }
    if (!HaveFixtures())
        GTEST_SKIP() << "pikepdf missing: the file is not read back";
    // The script and the expected text are built from the same table in the same order, so a new
    // row in the table is read back without further changes. The page range needs its own print,
    // since it is an array.
    std::string code = "v = pdf.Root.ViewerPreferences\n";
    for (SCase const& c : cases) {
        std::string const key = c.szKey;
        code += key == "PrintPageRange" ? "print([int(x) for x in v.PrintPageRange])\n"
                                        : "print(v['/" + key + "'])\n";
    }
    code += "print(pdf.Root.PageMode, '/PageLayout' in pdf.Root, '/PickTrayByPDFSize' in v)";
    std::string expected;
    for (SCase const& c : cases)
        expected += std::string(c.szExpected) + "\n";
    // The mode that was set remains, and the two entries removed by null are absent from the file.
    expected += "/UseOutlines False False\n";
    EXPECT_EQ(Pike(ours, code), expected);
    EXPECT_TRUE(QpdfClean(ours));
}

TEST(SplMrgDocParts, PlainEmbeddedFilesAndAddedFiles)
{
    if (!HaveFixtures() || !HavePeers())
        GTEST_SKIP() << "fixtures or peers missing";
    {
        TInputPtr const pA = OpenInput(Fixture("a.pdf"));
        ASSERT_TRUE(pA);
        // The catalog's associated file is not plain.
        ASSERT_EQ(pA->GetPlainEmbeddedFilesCount(), 2);
        std::set<std::string> names;
        for (int i = 0; i < 2; ++i)
            names.insert(vorlex_test::A(pA->GetPlainEmbeddedFile(i)->GetFileName().data()));
        EXPECT_EQ(names, (std::set<std::string>{"a.pdf", "notes.txt"}));
        // An index below 0 or equal to the count gives an invalid pointer and not an error, so
        // callers can test the result.
        EXPECT_FALSE(pA->GetPlainEmbeddedFile(-1).IsValid());
        EXPECT_FALSE(pA->GetPlainEmbeddedFile(2).IsValid());
        // Loaded once.
        EXPECT_TRUE(pA->LoadPlainEmbeddedFiles());
        EXPECT_EQ(pA->GetPlainEmbeddedFilesCount(), 2);
        pA->Close();

        // The annotation's file is not plain either.
        TInputPtr const pN = OpenInput(Fixture("annot.pdf"));
        ASSERT_TRUE(pN);
        ASSERT_EQ(pN->GetPlainEmbeddedFilesCount(), 1);
        EXPECT_EQ(vorlex_test::A(pN->GetPlainEmbeddedFile(0)->GetFileName().data()), "unused.txt");
        pN->Close();
    }

    std::string const ours = Out("added.pdf");
    TOutputPtr const pOutput = CreateOutput(ours);
    ASSERT_TRUE(pOutput);
    TInputPtr const pInput = OpenInput(Fixture("third.pdf"));
    ASSERT_TRUE(pInput);
    {
        PDF::CSplMrgCopier copier(pInput.get(), pOutput.get(), 0);
        EXPECT_TRUE(copier.CopyPages(1, 1));
    }
    // Builds an embedded file from a literal. An nAssociate of -1 makes a plain file, 0 makes one
    // associated with the document, which also gets the text "Data".
    auto file = [](char const* szData, char16_t const* szName, int nAssociate) {
        RUV::CObjectPtr<RUV::CMemoryStream> const pData(new RUV::CMemoryStream(0, 64));
        pData->Write(reinterpret_cast<unsigned char const*>(szData), std::strlen(szData));
        // The write leaves the stream at its end; it has to go back to the start so that the
        // file's contents are read from the first byte.
        pData->Reset();
        PDF::CByteStreamPtr const pStream(pData.get());
        return PDF::CEmbeddedFile::Create(pStream, nullptr, vorlex_test::U(szName).data(), nAssociate,
                                          nAssociate == 0 ? vorlex_test::U(u"Data").data() : nullptr,
                                          vorlex_test::U(u"text/plain").data(), nullptr, nullptr);
    };
    // Two pairs of equal names, one plain and one associated, show that both kinds take their
    // names from the same tree.
    auto const pX = file("first x", u"x.txt", -1);
    auto const pX2 = file("second x", u"x.txt", -1);
    auto const pD = file("<d/>", u"data.xml", 0);
    auto const pD2 = file("<d2/>", u"data.xml", 0);
    ASSERT_TRUE(pX.IsValid() && pX2.IsValid() && pD.IsValid() && pD2.IsValid());
    EXPECT_TRUE(pOutput->AddEmbeddedOrAssociatedFile(pX));
    EXPECT_EQ(pOutput->GetPlainEmbeddedFilesCount(), 1);
    EXPECT_TRUE(pOutput->AddEmbeddedOrAssociatedFile(pX2));
    // The clash is solved while the file is added, and the object the caller holds then carries
    // the new identifier.
    EXPECT_STREQ(PDF::CTextString(pX2->GetIdentifier()).GetLocal(), "x.txt (0)");
    EXPECT_TRUE(pOutput->AddEmbeddedOrAssociatedFile(pD));
    EXPECT_TRUE(pOutput->AddEmbeddedOrAssociatedFile(pD2));
    // Associated files are not plain.
    EXPECT_EQ(pOutput->GetPlainEmbeddedFilesCount(), 2);
    // An empty pointer is refused with false and leaves the document usable, as the successful
    // Close below shows.
    EXPECT_FALSE(pOutput->AddEmbeddedOrAssociatedFile(RUV::CObjectPtr<PDF::CEmbeddedFile>()));
    EXPECT_TRUE(pOutput->Close());
    pInput->Close();
    std::string check;
    EXPECT_TRUE(QpdfClean(ours, &check)) << check;
    EXPECT_EQ(TreeKeys(ours), "data.xml\ndata.xml (0)\nx.txt\nx.txt (0)\n");
    // Both file specs still say data.xml, while their keys differ: the suffix is confined to the
    // tree, and the order in the catalog's array is the order of adding.
    EXPECT_EQ(Pike(ours, "print([str(f.UF) for f in pdf.Root.AF], [f.EF.F.read_bytes() for f in pdf.Root.AF])"),
              "['data.xml', 'data.xml'] [b'<d/>', b'<d2/>']\n");
}

TEST(SplMrgDocParts, MetadataOfTheLastInputAndInfoCopies)
{
    if (!HaveFixtures() || !HavePeers())
        GTEST_SKIP() << "fixtures or peers missing";
    std::string const a = Fixture("a.pdf");
    std::string const b = Fixture("b.pdf");
    // Passed to Assemble as the step that follows the pages of each part, so with two parts it
    // runs twice on the same output.
    auto metadata = [](PDF::CSplMrgCopier& copier) { return copier.CopyDocumentMetadata(); };

    std::string const first = Out("meta-a.pdf");
    ASSERT_TRUE(Assemble(first, {{a, 1, 2}}, 0x0003, metadata));
    // pdfinfo with -meta prints the XMP stream, and without it the Info dictionary, so the two
    // places are checked separately.
    std::string const xmpA = RunCommand("pdfinfo -meta " + ShellQuote(first) + " 2>/dev/null");
    EXPECT_NE(xmpA.find("Alpha doc"), std::string::npos) << xmpA;
    EXPECT_NE(RunCommand("pdfinfo " + ShellQuote(first) + " 2>/dev/null").find("Alpha"), std::string::npos);
    EXPECT_TRUE(QpdfClean(first));

    std::string const both = Out("meta-ab.pdf");
    ASSERT_TRUE(Assemble(both, {{a, 1, 2}, {b, 1, 1}}, 0x0003, metadata));
    std::string const xmpB = RunCommand("pdfinfo -meta " + ShellQuote(both) + " 2>/dev/null");
    EXPECT_NE(xmpB.find("Beta doc"), std::string::npos) << xmpB;
    // The metadata of the second input replaces that of the first; the two are not merged.
    EXPECT_EQ(xmpB.find("Alpha doc"), std::string::npos) << xmpB;
    // The Info dictionary follows the same input (its title as the metadata gives it).
    EXPECT_EQ(Pike(both, "print(pdf.docinfo.Title)"), "Beta doc\n");

    // CopyInfo hands the caller a copy of an input object.
    std::string const info = Out("info.pdf");
    TOutputPtr const pOutput = CreateOutput(info);
    ASSERT_TRUE(pOutput);
    TInputPtr const pInput = OpenInput(a);
    ASSERT_TRUE(pInput);
    {
        PDF::CSplMrgCopier copier(pInput.get(), pOutput.get(), 0);
        PDF::CObjectPtr const pInfo = pInput->GetFile()->GetInfoObject();
        PDF::CObjectPtr const pCopy = copier.CopyInfo(pInfo);
        ASSERT_TRUE(pCopy->IsDictionary());
        // The copy must belong to the output's file. An object still tied to the input would
        // become useless once the input is closed.
        EXPECT_EQ(pCopy->GetFile(), pOutput->GetFile());
        EXPECT_STREQ(PDF::CTextString(pCopy->GetEntry("Title")->GetStringValue()).GetLocal(), "Alpha");
        // The page is not needed by CopyInfo; it makes the output a document qpdf can check at the
        // end.
        EXPECT_TRUE(copier.CopyPages(1, 1));
    }
    // Not with an input that is not open.
    {
        RUV::CObjectPtr<RUV::CErrorContextPlug> const pPlug(new RUV::CErrorContextPlug(nullptr));
        // Constructed but not opened, so it has no file to copy from.
        TInputPtr const pClosed(new PDF::CSplMrgInputDocument(pPlug.get()));
        PDF::CSplMrgCopier copier(pClosed.get(), pOutput.get(), 0);
        // The object passed in does come from an open input. What counts is the copier's own
        // input, so the result is still an empty pointer.
        EXPECT_FALSE(RUV::IsObjectAddress(copier.CopyInfo(pInput->GetFile()->GetInfoObject()).get()));
        EXPECT_FALSE(copier.CopyDocumentMetadata());
    }
    EXPECT_TRUE(pOutput->Close());
    pInput->Close();
    EXPECT_TRUE(QpdfClean(info));
}

namespace {

// Throws from the document-level hooks.
class CThrowingCopier : public PDF::CSplMrgCopier {
public:
    // Copies with option bits 0; bForeign selects the kind of exception for all three hooks.
    CThrowingCopier(PDF::CSplMrgInputDocument* pInput, PDF::CSplMrgOutputDocument* pOutput, bool bForeign)
        : PDF::CSplMrgCopier(pInput, pOutput, 0), m_bForeign(bForeign)
    {
    }
    bool OnCopyViewerProperties() override { return Throw(); }
    bool OnCopyOutputIntent() override { return Throw(); }
    bool OnCopyDocumentMetadata() override { return Throw(); }

private:
    // Does not return. The result type bool is there so that the hooks can be written as a single
    // return statement.
    bool Throw()
    {
        if (m_bForeign)
            throw std::runtime_error("not ours");
        throw PDF::CError(0x80410401u, 0);
    }
    // True throws a std::runtime_error, which the library does not know, and false throws its own
    // PDF::CError with a code.
    bool m_bForeign;
};

} // namespace

TEST(SplMrgDocParts, ExceptionsAreReportedToTheInputsFile)
{
    if (!HaveFixtures())
        GTEST_SKIP() << "fixtures missing";
    // Two rounds with separate files and a new handler each, so the reports of one round do not
    // count in the other.
    for (bool const bForeign : {true, false}) {
        vorlex_test::CRecordingHandler handler;
        TOutputPtr const pOutput = CreateOutput(Out(bForeign ? "throw-foreign.pdf" : "throw-ours.pdf"));
        ASSERT_TRUE(pOutput);
        // The handler is given to the input and not to the output, so what it records was reported
        // to the input.
        TInputPtr const pInput = OpenInput(Fixture("third.pdf"), &handler);
        ASSERT_TRUE(pInput);
        {
            CThrowingCopier copier(pInput.get(), pOutput.get(), bForeign);
            // Each call reaches its hook, which throws. The exception must end inside the call and
            // come out as false, or it would end the test here.
            EXPECT_FALSE(copier.CopyViewerProperties());
            EXPECT_FALSE(copier.CopyOutputIntent());
            EXPECT_FALSE(copier.CopyDocumentMetadata());
            // The pages can still be copied after three failures, so a caught exception does not
            // make the copier unusable.
            EXPECT_TRUE(copier.CopyPages(1, 1));
        }
        // An exception of the library keeps its own code, while a foreign one is replaced by the
        // general code and a fixed message.
        TPDFErrorCode const code = bForeign ? c_errUnknown : 0x80410401u;
        // Three failed calls give three reports, so none is lost and none is reported twice.
        EXPECT_EQ(handler.Count(code), 3) << handler.Dump();
        if (bForeign && handler.Find(code)) {
            EXPECT_EQ(handler.Find(code)->message, "Unknown fatal error.");
        }
        EXPECT_TRUE(pOutput->Close());
        pInput->Close();
    }
}

TEST(SplMrgDocParts, AnIncompatibleInputCopiesNothing)
{
    if (!HaveFixtures())
        GTEST_SKIP() << "fixtures missing";
    vorlex_test::CRecordingHandler handler;
    std::string const ours = Out("incompatible.pdf");
    TOutputPtr const pOutput = CreateOutput(ours, &handler);
    ASSERT_TRUE(pOutput);
    // Has to be set before the copies, since they compare the output's compliance with the input.
    // The qualified name calls the version of the base class.
    pOutput->PDF::CDocument::SetCompliance(ePDF20);
    TInputPtr const pInput = OpenInput(Fixture("a.pdf"), &handler);
    ASSERT_TRUE(pInput);
    PDF::CSplMrgCopier copier(pInput.get(), pOutput.get(), 0);
    EXPECT_FALSE(copier.CopyViewerProperties());
    EXPECT_FALSE(copier.CopyEmbeddedFiles(true));
    EXPECT_FALSE(copier.CopyOutputIntent());
    EXPECT_FALSE(copier.CopyDocumentMetadata());
    // Both documents share the handler and a refused call may report more than once, so four is
    // the lower limit: one for each call.
    EXPECT_GE(handler.Count(c_errInvalidCompliance), 4) << handler.Dump();
    PDF::CObjectPtr const& pCatalog = pOutput->GetCatalog();
    // Besides the return values the output itself is checked: a refused copy must not leave a part
    // of the input's settings behind.
    EXPECT_FALSE(RUV::IsObjectAddress(pCatalog->GetEntry("PageMode").get()));
    EXPECT_FALSE(RUV::IsObjectAddress(pCatalog->GetEntry("AF").get()));
    EXPECT_EQ(pOutput->GetEmbeddedFilesTree().GetCount(), 0);
    pOutput->Close();
    pInput->Close();
}

TEST(SplMrgDocParts, TheFirstOutputIntentStays)
{
    if (!HaveFixtures() || !HavePeers())
        GTEST_SKIP() << "fixtures or peers missing";
    std::string const ours = Out("intent.pdf");
    TOutputPtr const pOutput = CreateOutput(ours);
    ASSERT_TRUE(pOutput);
    std::vector<TInputPtr> inputs;
    std::vector<bool> results;
    // The order is the point of the test: first an input without an intent, then one with an RGB
    // profile, then one with a gray profile that comes too late.
    for (char const* szName : {"third.pdf", "intent-rgb.pdf", "intent-gray.pdf"}) {
        TInputPtr const pInput = OpenInput(Fixture(szName));
        ASSERT_TRUE(pInput) << szName;
        inputs.push_back(pInput);
        PDF::CSplMrgCopier copier(pInput.get(), pOutput.get(), 0);
        EXPECT_TRUE(copier.CopyPages(1, 1)) << szName;
        // The results are collected and compared as a whole, because the last call is expected to
        // return false.
        results.push_back(copier.CopyOutputIntent());
    }
    // An input without an intent gives nothing and succeeds; the first intent stays and a
    // second one is refused.
    EXPECT_EQ(results, (std::vector<bool>{true, true, false}));
    EXPECT_TRUE(pOutput->Close());
    for (TInputPtr const& pInput : inputs)
        pInput->Close();
    std::string check;
    EXPECT_TRUE(QpdfClean(ours, &check)) << check;
    // The surviving intent is the one from the second input: its profile has three components,
    // whereas the gray one would have one.
    EXPECT_EQ(Pike(ours, "oi = pdf.Root.OutputIntents\n"
                         "print(len(oi), str(oi[0].OutputConditionIdentifier), oi[0].DestOutputProfile.N)"),
              "1 sRGB 3\n");
}
