// The optimizer's page, catalog and metadata hooks. Inputs are made by
// pdfoptimizepages_fixtures.py (pikepdf) and read back by pdfoptimizepages_check.py;
// outputs are judged by qpdf --check and by pdftoppm renders compared with ImageMagick.
#include <rudadu/optimize/pdfoptimizer.h>

#include <rudadu/document/pdfdoc.h>

#include <vorlex_test_records.h>
#include <vorlex_test_tools.h>

#include "optimize/optimize_testutil.h"

#include <duzuru/system/ruvfilestream.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <string>

using namespace PDF;
using vorlex_test::CRecordingHandler;
using vorlex_test::RunCommand;
using vorlex_test::ShellQuote;

namespace {

// The report code the tests count through the recording handler. It is raised for a signature
// widget left off a page and once more for a form that is dropped because it held nothing but
// signed signatures.
constexpr TPDFErrorCode c_errSignatureNotCopied = 0x0A1B8002u;

// The chain stops at the first missing tool. ImageMagick's identify is not part of it, so tests
// that go through DifferentPerMille ask for it separately.
bool HavePeers()
{
    return vorlex_test::HaveTool("qpdf") && vorlex_test::HaveTool("pdftoppm") && vorlex_test::HaveTool("compare") &&
           optimizetest::PythonImports("pikepdf");
}

// This has to be a macro: GTEST_SKIP returns from the function it stands in, so inside a helper
// function it would leave the helper and let the test body run on. The do ... while (0) makes the
// call behave as a single statement before its semicolon.
#define REQUIRE_PEERS()                                                                                              \
    do {                                                                                                             \
        if (!HavePeers())                                                                                            \
            GTEST_SKIP() << "needs qpdf, pdftoppm, ImageMagick compare and python3 with pikepdf";                    \
    } while (0)

// The fixtures are made on the first call and the directory is kept in a function-local static, so
// later tests in the same process share it. Call it after REQUIRE_PEERS, since the generating
// script needs pikepdf.
std::string const& Fixtures()
{
    static std::string const dir = optimizetest::MakeFixtures("optimizer-pages", "pdfoptimizepages_fixtures.py");
    return dir;
}

std::string In(std::string const& name)
{
    return Fixtures() + "/" + name;
}

// The prefix keeps these files apart from the other optimizer test's, which start with
// "optimizer-". Cases in a loop pass the same name and overwrite the previous output, so read an
// output before the next case runs.
std::string Out(std::string const& name)
{
    return vorlex_test::ScratchPath("optpages-" + name);
}

// Runs the check script in the given mode and returns what it prints, without trailing newlines,
// so expected values can be written bare. Pages count from 1; the default 0 leaves the page
// argument off.
std::string Read(std::string const& mode, std::string const& path, int nPage = 0)
{
    std::string command = "/usr/bin/python3 " + ShellQuote(vorlex_test::SourceDir() + "/pdfoptimizepages_check.py") +
                          " " + mode + " " + ShellQuote(path);
    if (nPage > 0)
        command += " " + std::to_string(nPage);
    // With stderr merged in, a Python traceback becomes part of the result, so a failing
    // expectation shows why the script stopped.
    std::string result = RunCommand(command + " 2>&1");
    while (!result.empty() && result.back() == '\n')
        result.pop_back();
    return result;
}

// Looks for qpdf's success sentence, because RunCommand hands back text. Output without that
// sentence counts as a failure, including an error message about a missing file.
bool CheckClean(std::string const& path)
{
    return RunCommand("qpdf --check " + ShellQuote(path) + " 2>&1").find("No syntax or stream encoding errors") !=
           std::string::npos;
}

// The cases fill this by position, so the order of the members is part of their meaning: {0x380,
// true, false, true} flattens signatures, leaves the content alone and removes duplicates. Members
// left out at the end keep their false defaults. Add new settings at the end.
struct SSettings {
    // A bit mask. In the cases below 0x080 flattens the form, 0x100 the links and 0x200 the other
    // annotations, so 0x380 is the three together; 0x800 removes hidden annotations.
    int32_t iFlags = 0;
    bool bFlattenSignatures = false;
    bool bRewriteContent = false;
    bool bRemoveDuplicates = false;
};

// Optimizes the input into the output; the handler records the reports.
bool Optimize(std::string const& input, std::string const& output, SSettings const& settings,
              CRecordingHandler& handler, std::u16string const& producer = u"")
{
    COptimizer optimizer(&handler);
    if (!optimizetest::Open(optimizer, input))
        return false;
    optimizer.m_iRemoveFlags = settings.iFlags;
    optimizer.m_bFlattenSignatures = settings.bFlattenSignatures;
    optimizer.m_bRewriteContent = settings.bRewriteContent;
    optimizer.m_bRemoveDuplicates = settings.bRemoveDuplicates;
    // An empty producer means that the caller sets none, so the entry is left to the optimizer; it
    // does not write an empty Producer.
    if (!producer.empty())
        optimizer.SetInfoEntry(vorlex_test::U(u"Producer").c_str(), vorlex_test::U(producer.c_str()).c_str());
    // The result is held back so that Close runs after a failed save too, and before any outside
    // tool reads the output.
    bool const bSaved = optimizetest::Save(optimizer, output);
    optimizer.Close();
    return bSaved;
}

// The search resumes one character after the last hit, so overlapping matches count: "aa" is found
// twice in "aaa". The operator text searched for here cannot overlap itself.
int Count(std::string const& text, std::string const& what)
{
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// The share of pixels (per mille) that differ between the renders of page n.
double DifferentPerMille(std::string const& a, std::string const& b, int nPage)
{
    // Both renders use fixed scratch names, so two comparisons must not run at the same time. With
    // -singlefile pdftoppm adds just ".png" and no page number, which is why the names can be
    // completed below without knowing the page count.
    std::string const ra = Out("render-a");
    std::string const rb = Out("render-b");
    std::string const page = std::to_string(nPage);
    RunCommand("pdftoppm -r 72 -f " + page + " -l " + page + " -singlefile -png " + ShellQuote(a) + " " +
               ShellQuote(ra));
    RunCommand("pdftoppm -r 72 -f " + page + " -l " + page + " -singlefile -png " + ShellQuote(b) + " " +
               ShellQuote(rb));
    // The AE metric is the number of differing pixels. ImageMagick prints it on stderr, hence the
    // redirection, and "null:" throws the difference image away.
    std::string const ae =
        RunCommand("compare -metric AE " + ShellQuote(ra + ".png") + " " + ShellQuote(rb + ".png") + " null: 2>&1");
    std::string const size = RunCommand("identify -format '%w %h' " + ShellQuote(ra + ".png"));
    int w = 0;
    int h = 0;
    // A render whose size cannot be read counts as wholly different, 1000 per mille, so it fails
    // the limit of 1.0. The zero test also protects the division below.
    if (std::sscanf(size.c_str(), "%d %d", &w, &h) != 2 || w * h == 0)
        return 1000;
    // At 72 dpi a 612 x 792 point page has 484704 pixels: 484 differing pixels give 0.9986 and
    // pass a limit of 1.0, 485 give 1.0006 and fail.
    return 1000.0 * std::atof(ae.c_str()) / (w * h);
}

// --- Pages --------------------------------------------------------------------------------

TEST(OptimizerPages, InheritedBoxesAndRotationOnThePage)
{
    REQUIRE_PEERS();
    std::string const output = Out("inherit.pdf");
    CRecordingHandler handler;
    ASSERT_TRUE(Optimize(In("inherit.pdf"), output, {}, handler)) << handler.Dump();
    EXPECT_TRUE(CheckClean(output));
    // CropBox, MediaBox, Resources and Rotate may be inherited from the page tree in PDF. Here
    // they must appear as keys of the page dictionary itself, on both pages.
    EXPECT_EQ(Read("pagekeys", output, 1), "Contents CropBox MediaBox Parent Resources Rotate Type");
    EXPECT_EQ(Read("pagekeys", output, 2), "Contents CropBox MediaBox Parent Resources Rotate Type");
    // The second page has no resources anywhere: nothing is copied into the empty
    // dictionary the output's page tree gives every page.
    std::string const boxes = RunCommand(
        "/usr/bin/python3 -c " +
        ShellQuote("import pikepdf,sys\nd=pikepdf.open(sys.argv[1])\np=d.pages[1].obj\n"
                   "print([float(x) for x in p.MediaBox],[float(x) for x in p.CropBox],int(p.Rotate),"
                   "len(p.Resources.keys()),len(d.pages[0].obj.Resources.Font.keys()))") +
        " " + ShellQuote(output));
    // d.pages counts from 0, so the boxes, the rotation of 90 and the 0 resource keys belong to
    // the second page, while the final 1 is the number of fonts on the first. The float and int
    // conversions make 300 and 300.0 print alike.
    EXPECT_EQ(boxes, "[0.0, 0.0, 300.0, 400.0] [10.0, 10.0, 290.0, 390.0] 90 0 1\n");
}

// One row of AnnotationDecisions: the settings, then what must be found on page 1, in its content,
// in the reports and in the form. Rows are filled by position.
struct SDecisionCase {
    char const* szCase;
    SSettings settings;
    char const* szPage1;  // annotations kept on page 1
    int nDrawn;           // forms drawn on page 1
    int nReports;         // signatures not copied
    char const* szForm;   // the fields of the output form, "none" without one
};

// The drawn forms add up over the flags: 0x200 draws two, 0x100 one and 0x080 one, so 0x380 draws
// four, and flattening the signatures adds two more for six. The hidden annotation is never drawn;
// flattening with 0x200 just takes it off the page. Signature reports appear while the form is
// kept and its signatures are not flattened: two in those rows, zero in the others.
TEST(OptimizerPages, AnnotationDecisions)
{
    REQUIRE_PEERS();
    SDecisionCase const cases[] = {
        {"nothing set: signed signatures dropped", {0, false}, "hidden,origin,square,link,name0,unsigned0", 0, 2,
         "name0,unsigned0,name3,unsigned3"},
        {"hidden removed", {0x800, false}, "origin,square,link,name0,unsigned0", 0, 2,
         "name0,unsigned0,name3,unsigned3"},
        // The kept annotations stay when others are flattened: links and widgets here.
        {"annotations flattened, links and widgets kept", {0x200, false}, "link,name0,unsigned0", 2, 2,
         "name0,unsigned0,name3,unsigned3"},
        {"links flattened, comments and widgets kept", {0x100, false}, "hidden,origin,square,name0,unsigned0", 1, 2,
         "name0,unsigned0,name3,unsigned3"},
        {"form flattened: signature widgets left out", {0x080, false}, "hidden,origin,square,link", 1, 0, "none"},
        {"everything flattened", {0x380, false}, "", 4, 0, "none"},
        {"signatures flattened", {0, true}, "hidden,origin,square,link,name0", 2, 0,
         "name0,unsigned0,name3,unsigned3"},
        {"everything and signatures flattened", {0x380, true}, "", 6, 0, "none"},
    };
    for (auto const& c : cases) {
        std::string const output = Out("decisions.pdf");
        CRecordingHandler handler;
        ASSERT_TRUE(Optimize(In("annots.pdf"), output, c.settings, handler)) << c.szCase << handler.Dump();
        EXPECT_TRUE(CheckClean(output)) << c.szCase;
        EXPECT_EQ(Read("annots", output, 1), c.szPage1) << c.szCase;
        EXPECT_EQ(handler.Count(c_errSignatureNotCopied), c.nReports) << c.szCase;
        std::string const contents = Read("contents", output, 1);
        // The script's first line is the number of content streams. A page with nothing drawn on
        // it keeps its single stream; a flattened one has a stream added before and after its own,
        // which makes three.
        if (c.nDrawn == 0) {
            EXPECT_EQ(contents.substr(0, 2), "1\n") << c.szCase << contents;
        } else {
            EXPECT_EQ(contents.substr(0, 2), "3\n") << c.szCase << contents;
            // The script prints streams as Python byte strings, so a line end shows up as a
            // backslash and an n. The doubled backslash in the search text matches those two
            // characters.
            EXPECT_EQ(Count(contents, " Do\\n"), c.nDrawn) << c.szCase << contents;
        }
        std::string const form = Read("form", output);
        // The first line lists the form's keys and the rest its fields. "none" has no second line
        // and passes through as it is.
        std::string const fields = form == "none" ? form : form.substr(form.find('\n') + 1);
        EXPECT_EQ(fields, c.szForm) << c.szCase << form;
        // The form no longer claims signatures.
        EXPECT_EQ(form.find("SigFlags"), std::string::npos) << c.szCase << form;
    }
}

// Pins the exact text written around the page content. The q before and the Q after enclose the
// page's own operators, so a matrix or clip the page leaves behind cannot move or cut the forms
// drawn afterwards.
TEST(OptimizerPages, FlattenStreamAndContentsArray)
{
    REQUIRE_PEERS();
    std::string const output = Out("flatten.pdf");
    CRecordingHandler handler;
    ASSERT_TRUE(Optimize(In("annots.pdf"), output, {0x200, false}, handler)) << handler.Dump();
    for (int nPage : {1, 2}) {
        std::string const contents = Read("contents", output, nPage);
        // [S1 old S2]: "q\n", the page's own content, then the forms. The square at the
        // origin is placed without a matrix; the moved one under its own cm in q ... Q.
        std::regex const expected("3\nb'q\\\\n'\nb'Q\\\\n/[^ ]+ Do\\\\nq\\\\n\\\\n1\\.000000 0\\.000000 0\\.000000 "
                                  "1\\.000000 100\\.000000 400\\.000000 cm\\\\n/[^ ]+ Do\\\\nQ\\\\n'");
        // regex_match needs the whole text to fit, so a third form or a stray operator fails. Only
        // the form names are left open. The text holds the stream count and then the first and
        // last stream, not the page's own one; the cm shown moves the second form by 100 and 400
        // points.
        EXPECT_TRUE(std::regex_match(contents, expected)) << nPage << "\n" << contents;
    }
    // Each form carries its Matrix (the identity here) and what only its appearance used.
    std::string const forms = RunCommand(
        "/usr/bin/python3 -c " +
        ShellQuote("import pikepdf,sys\nd=pikepdf.open(sys.argv[1])\n"
                   "for pg in d.pages:\n"
                   "  for n,x in sorted(pg.obj.Resources.XObject.items()):\n"
                   "    print(x.Subtype, [float(v) for v in x.Matrix], float(x.Resources.ExtGState.GS0.ca))") +
        " " + ShellQuote(output));
    // Four lines for two pages with two forms each. The script reads Matrix and ExtGState
    // directly, so a form lacking either stops it and the remaining lines are missing from the
    // result.
    EXPECT_EQ(forms, "/Form [1.0, 0.0, 0.0, 1.0, 0.0, 0.0] 1.0\n"
                     "/Form [1.0, 0.0, 0.0, 1.0, 0.0, 0.0] 1.0\n"
                     "/Form [1.0, 0.0, 0.0, 1.0, 0.0, 0.0] 1.0\n"
                     "/Form [1.0, 0.0, 0.0, 1.0, 0.0, 0.0] 1.0\n");
    EXPECT_TRUE(CheckClean(output));
}

// pdftoppm draws the input's annotations from their appearances, so moving those appearances into
// the page content must leave the picture as it was. The limit of one pixel in a thousand leaves
// room for small rasterizing differences.
TEST(OptimizerPages, FlattenedPagesRenderAsTheInput)
{
    REQUIRE_PEERS();
    // Without identify, DifferentPerMille could not read the image size and would return 1000,
    // which would look like a rendering failure. Skipping tells the two apart.
    if (!vorlex_test::HaveTool("identify"))
        GTEST_SKIP() << "needs ImageMagick identify";
    struct {
        char const* szCase;
        SSettings settings;
    } const cases[] = {
        {"everything flattened", {0x380, true, false}},
        {"everything flattened, content rewritten", {0x380, true, true}},
        // The two pages' appearances are equal: each flattening still gets its own form.
        {"everything flattened, duplicates removed", {0x380, true, false, true}},
        {"comments and signatures flattened", {0x200, true, false}},
    };
    for (auto const& c : cases) {
        std::string const output = Out("rendered.pdf");
        CRecordingHandler handler;
        ASSERT_TRUE(Optimize(In("annots.pdf"), output, c.settings, handler)) << c.szCase << handler.Dump();
        EXPECT_TRUE(CheckClean(output)) << c.szCase;
        for (int nPage : {1, 2})
            EXPECT_LT(DifferentPerMille(In("annots.pdf"), output, nPage), 1.0) << c.szCase << " page " << nPage;
    }
}

// --- Catalog ------------------------------------------------------------------------------

TEST(OptimizerCatalog, FormOfSignedSignaturesOnly)
{
    REQUIRE_PEERS();
    // The fixtures differ in what else the form holds. With signed signatures alone the form is
    // dropped and reported besides the widget, two reports; with XFA beside them it stays and only
    // the widget is reported.
    struct {
        char const* szInput;
        int nReports;  // the page's widget, and the form when it is dropped
        char const* szForm;
    } const cases[] = {
        {"sigonly.pdf", 2, "none"},
        // XFA keeps the form; its signed field goes, and so does SigFlags.
        {"sigxfa.pdf", 1, "Fields XFA"},
    };
    for (auto const& c : cases) {
        std::string const output = Out("sigform.pdf");
        CRecordingHandler handler;
        ASSERT_TRUE(Optimize(In(c.szInput), output, {}, handler)) << c.szInput << handler.Dump();
        EXPECT_TRUE(CheckClean(output)) << c.szInput;
        EXPECT_EQ(handler.Count(c_errSignatureNotCopied), c.nReports) << c.szInput;
        // The field list of the XFA form is empty and Read strips the trailing newline, so the
        // line of keys is all that is left to compare.
        EXPECT_EQ(Read("form", output), c.szForm) << c.szInput;
        EXPECT_EQ(Read("annots", output, 1), "") << c.szInput;
    }
}

// The row with flag 0 is the baseline, and each other row sets one bit. What is absent from a row
// compared with the baseline is the effect of its bit: 0x001 takes Threads from the catalog and B
// from the page, while 0x008 takes MarkInfo and StructTreeRoot, the page's StructParents and Tabs,
// and SE from the outline item. Whole key lists are compared, so a key lost by accident fails as
// well.
TEST(OptimizerCatalog, RemovalFlags)
{
    REQUIRE_PEERS();
    struct {
        int32_t iFlags;
        char const* szCatalog;
        char const* szPage;
        char const* szOutline;
    } const cases[] = {
        {0, "Lang MarkInfo Metadata Names Outlines OutputIntents Pages PieceInfo SpiderInfo StructTreeRoot Threads Type",
         "B Contents MediaBox Metadata Parent PieceInfo Resources StructParents Tabs Thumb Type", "Dest Parent SE Title"},
        {0x001, "Lang MarkInfo Metadata Names Outlines OutputIntents Pages PieceInfo SpiderInfo StructTreeRoot Type",
         "Contents MediaBox Metadata Parent PieceInfo Resources StructParents Tabs Thumb Type", "Dest Parent SE Title"},
        {0x002, "Lang MarkInfo Names Outlines OutputIntents Pages PieceInfo SpiderInfo StructTreeRoot Threads Type",
         "B Contents MediaBox Parent PieceInfo Resources StructParents Tabs Thumb Type", "Dest Parent SE Title"},
        {0x004, "Lang MarkInfo Metadata Names Outlines OutputIntents Pages SpiderInfo StructTreeRoot Threads Type",
         "B Contents MediaBox Metadata Parent Resources StructParents Tabs Thumb Type", "Dest Parent SE Title"},
        {0x008, "Lang Metadata Names Outlines OutputIntents Pages PieceInfo SpiderInfo Threads Type",
         "B Contents MediaBox Metadata Parent PieceInfo Resources Thumb Type", "Dest Parent Title"},
        {0x010, "Lang MarkInfo Metadata Names Outlines OutputIntents Pages PieceInfo SpiderInfo StructTreeRoot Threads Type",
         "B Contents MediaBox Metadata Parent PieceInfo Resources StructParents Tabs Type", "Dest Parent SE Title"},
        {0x020, "Lang MarkInfo Metadata Names Outlines OutputIntents Pages PieceInfo StructTreeRoot Threads Type",
         "B Contents MediaBox Metadata Parent PieceInfo Resources StructParents Tabs Thumb Type", "Dest Parent SE Title"},
        {0x400, "Lang MarkInfo Metadata Names Outlines Pages PieceInfo SpiderInfo StructTreeRoot Threads Type",
         "B Contents MediaBox Metadata Parent PieceInfo Resources StructParents Tabs Thumb Type", "Dest Parent SE Title"},
    };
    for (auto const& c : cases) {
        std::string const output = Out("catalog.pdf");
        CRecordingHandler handler;
        // The braces set just iFlags; signatures, content rewriting and duplicate removal stay
        // off.
        ASSERT_TRUE(Optimize(In("catalog.pdf"), output, {c.iFlags}, handler)) << c.iFlags << handler.Dump();
        EXPECT_TRUE(CheckClean(output)) << c.iFlags;
        EXPECT_EQ(Read("catalog", output), c.szCatalog) << c.iFlags;
        EXPECT_EQ(Read("pagekeys", output, 1), c.szPage) << c.iFlags;
        EXPECT_EQ(Read("outline", output), c.szOutline) << c.iFlags;
    }
    // Names keep every tree, Dests and the one after it.
    std::string const output = Out("names.pdf");
    CRecordingHandler handler;
    ASSERT_TRUE(Optimize(In("catalog.pdf"), output, {}, handler));
    std::string const names = RunCommand(
        "/usr/bin/python3 -c " +
        ShellQuote("import pikepdf,sys\nn=pikepdf.open(sys.argv[1]).Root.Names\n"
                   "print(sorted(k for k in n.keys()), str(n.Dests.Names[0]))") +
        " " + ShellQuote(output));
    // The list shows that both name trees survive, and d1, the first name in Dests, that the tree
    // was copied with its content.
    EXPECT_EQ(names, "['/Dests', '/JavaScript'] d1\n");
}

// --- Metadata -----------------------------------------------------------------------------

TEST(OptimizerMetadata, HistoryOrInfoWithoutProducerAndDate)
{
    REQUIRE_PEERS();
    // A caller's producer must reach the output even when 0x002 removes the metadata: the last row
    // expects "Producer=Mine" where the row before it has no producer at all.
    struct {
        char const* szCase;
        int32_t iFlags;
        std::u16string producer;
        char const* szXmp;
        char const* szInfo;  // "" when only the start is checked
    } const cases[] = {
        {"kept, optimized in the history", 0, u"", "True True", ""},
        {"removed: Info without producer and date", 0x002, u"", "False False", "Title=Catalog test"},
        {"removed, producer set by the caller", 0x002, u"Mine", "False False", "Producer=Mine Title=Catalog test"},
    };
    for (auto const& c : cases) {
        std::string const output = Out("metadata.pdf");
        CRecordingHandler handler;
        ASSERT_TRUE(Optimize(In("catalog.pdf"), output, {c.iFlags}, handler, c.producer)) << c.szCase;
        EXPECT_TRUE(CheckClean(output)) << c.szCase;
        EXPECT_EQ(Read("xmp", output), c.szXmp) << c.szCase;
        std::string const info = Read("info", output);
        // An empty szInfo does not mean an empty Info dictionary. It means that the row leaves the
        // other entries open, and the test just looks for the title taken over from the input.
        if (*c.szInfo)
            EXPECT_EQ(info, c.szInfo) << c.szCase;
        else
            EXPECT_NE(info.find("Title=Catalog test"), std::string::npos) << c.szCase << info;
    }
}

} // namespace

namespace {

// Real files: hyperref's manual has link annotations without appearances. Flattening
// links makes and draws them (the page renders as before, no link is left); flattening
// comments keeps every link.
TEST(OptimizerPages, RealLinksFlattenedOrKept)
{
    REQUIRE_PEERS();
    std::string const input = "/usr/share/doc/texlive-doc/latex/hyperref/hyperref-doc.pdf";
    // A file that is not installed reads as empty, which skips the test instead of failing it.
    if (vorlex_test::ReadFile(input).empty())
        GTEST_SKIP() << "needs texlive-latex-base-doc";
    if (!vorlex_test::HaveTool("identify"))
        GTEST_SKIP() << "needs ImageMagick identify";
    // Prints the number of pages and the number of link annotations over all pages. Pages without
    // Annots add nothing.
    std::string const count =
        "/usr/bin/python3 -c " +
        ShellQuote("import pikepdf,sys\nd=pikepdf.open(sys.argv[1])\n"
                   "print(len(d.pages),sum(1 for p in d.pages for a in p.obj.get('/Annots',[]) if a.Subtype=='/Link'))") +
        " ";
    std::string const before = RunCommand(count + ShellQuote(input));
    struct {
        int32_t iFlags;
        bool bLinksKept;
    } const cases[] = {{0x100, false}, {0x200, true}};
    for (auto const& c : cases) {
        std::string const output = Out("hyperref.pdf");
        CRecordingHandler handler;
        ASSERT_TRUE(Optimize(input, output, {c.iFlags}, handler)) << c.iFlags << handler.Dump();
        EXPECT_TRUE(CheckClean(output)) << c.iFlags;
        std::string const after = RunCommand(count + ShellQuote(output));
        // Kept links must leave both numbers as they were. For flattened links the expected text
        // is the old page count with a zero: "40 900" before would require "40 0" after.
        if (c.bLinksKept)
            EXPECT_EQ(after, before) << c.iFlags;
        else
            EXPECT_EQ(after, before.substr(0, before.find(' ')) + " 0\n") << c.iFlags;
        // Three pages are rendered, while the link count above covers the whole document.
        for (int nPage : {1, 2, 3})
            EXPECT_LT(DifferentPerMille(input, output, nPage), 1.0) << c.iFlags << " page " << nPage;
    }
}

} // namespace
