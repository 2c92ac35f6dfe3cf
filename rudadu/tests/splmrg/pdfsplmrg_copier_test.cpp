// The split-and-merge copier: option bits, the copy-context tables, inherited attributes,
// the "Annots" filter read back with pikepdf, the PDF/A-3 file-attachment refusal with
// its context information, GoTo actions in action arrays, XObjects of unknown kind, the
// compliance step, and a 100,000-long reference chain.
#include "pdfsplmrg_testutil.h"

#include <rudadu/document/pdfpagetree.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace splmrgtest;

namespace {

// Searched for among the events the recording handler collected, both to prove the refusal and to
// prove its absence when the copy is allowed.
constexpr TPDFErrorCode c_errConformance = 0x83410612u;
constexpr TPDFErrorCode c_errInvalidCompliance = 0x83410546u;

// The folder is made once and shared by the tests of this program, so a reused name, such as
// annots.pdf in the option loop, overwrites the result of the case before.
std::string Out(std::string const& name)
{
    static std::string const dir = vorlex_test::NewScratchFolder("splmrg-copier");
    return dir + "/" + name;
}

// The subtypes of the first page's annotations, and whether each "P" is that page.
std::string AnnotSummary(std::string const& path)
{
    // Prints one word per annotation: the subtype without its slash, then "@page" or "@other" when
    // "P" is present, and for links ":" with A for an action and D for a destination. A link with
    // an action on its own page reads "Link@page:A". No annotations print as "-". The output ends
    // in a line feed, which callers add to their expected text.
    return Pike(path, "p = pdf.pages[0]\n"
                      "a = p.obj.get('/Annots')\n"
                      "out = []\n"
                      "for x in (a if a is not None else []):\n"
                      "    s = str(x.Subtype)[1:]\n"
                      "    if '/P' in x: s += '@' + ('page' if x.P.objgen == p.obj.objgen else 'other')\n"
                      "    if x.Subtype == '/Link': s += ':' + ('A' if '/A' in x else '') + ('D' if '/Dest' in x else '')\n"
                      "    out.append(s)\n"
                      "print(' '.join(out) if out else '-')");
}

} // namespace

TEST(SplMrgCopier, FlattenBitsClearTheirCopyBits)
{
    using namespace PDF;
    // Four flatten bits each remove one copy bit: 0x0040 removes 0x0002, 0x0080 removes 0x0004,
    // 0x2000 removes 0x0001 and 0x8000 removes 0x4000. With all bits set, the four copy bits,
    // together 0x4007, go and 0xFFFFBFF8 remains. The last case has no flatten bit, so nothing is
    // removed.
    struct SCase {
        uint32_t nIn, nOut;
    } const cases[] = {{0x0002 | 0x0040, 0x0040},
                       {0x0004 | 0x0080, 0x0080},
                       {0x0001 | 0x2000, 0x2000},
                       {0x4000 | 0x8000, 0x8000},
                       {0xFFFFFFFFu, 0xFFFFFFFFu & ~0x4007u},
                       {0x30000 | 0x4007, 0x30000 | 0x4007}};
    for (SCase const& c : cases)
        EXPECT_EQ(NormalizeCopyOptions(c.nIn), c.nOut) << std::hex << c.nIn;
    // The copier keeps the normalised bits, the two high ones included.
    TInputPtr const pInput = NewInput();
    TOutputPtr const pOutput = NewOutput();
    // 0x8000 takes out 0x4000 and 0x0040 takes out 0x0002, which leaves 0x38040.
    CSplMrgCopier copier(pInput.get(), pOutput.get(), 0x30000 | 0x8000 | 0x4000 | 0x0040 | 0x0002);
    EXPECT_EQ(copier.GetOptions(), 0x30000u | 0x8000u | 0x0040u);
}

TEST(SplMrgCopier, ContextTables)
{
    using namespace PDF;
    // GetNextContext takes the table for a dictionary and a key in it, and gives the table for the
    // value under that key. Null means that the key has no table of its own, as for "Contents".
    EXPECT_EQ(CSplMrgCopier::GetNextContext(g_aPage, "Annots"), g_aAnnot);
    EXPECT_EQ(CSplMrgCopier::GetNextContext(g_aPage, "Contents"), nullptr);
    EXPECT_EQ(CSplMrgCopier::GetNextContext(g_aFonts, "F1"), g_aFont);
    // The table leads back to itself because "N" may hold either a stream or a further dictionary
    // of appearance states.
    EXPECT_EQ(CSplMrgCopier::GetNextContext(g_aAppearances, "N"), g_aAppearances);
    EXPECT_EQ(CSplMrgCopier::GetNextContext(g_aAppearanceCharacteristics, "RI"), g_aXObject);
    EXPECT_EQ(CSplMrgCopier::GetNextContext(g_aGoToAction, "D"), g_aDestination);
    EXPECT_EQ(CSplMrgCopier::GetNextContext(g_aCatalog, "PieceInfo"), g_aPieceInfo);
    EXPECT_EQ(CSplMrgCopier::GetNextContext(g_aPieceInfo, "Vorlex AG"), g_aMakerPieceInfo);
    EXPECT_EQ(CSplMrgCopier::GetNextContext(g_aMakerPieceInfo, "Private"), g_aMakerPrivate);
    EXPECT_EQ(CSplMrgCopier::GetNextContext(g_aXObject, "anything"), nullptr);
    // A null context is accepted and gives null again, so a lookup can go on below a key that has
    // no table.
    EXPECT_EQ(CSplMrgCopier::GetNextContext(nullptr, "Annots"), nullptr);
    EXPECT_EQ(CSplMrgCopier::GetPageContext(), g_aPage);
    EXPECT_EQ(CSplMrgCopier::GetResourcesContext(), g_aResources);
    // The widget keys are sorted for the binary search.
    for (int i = 1; i < c_nNecessarilyWidgetKeys; ++i)
        EXPECT_LT(std::strcmp(g_szNecessarilyWidgetKeys[i - 1], g_szNecessarilyWidgetKeys[i]), 0) << i;
    // Pins the count to the table: a wrong count would make the last entry a different key.
    EXPECT_STREQ(g_szNecessarilyWidgetKeys[c_nNecessarilyWidgetKeys - 1], "Type");
}

TEST(SplMrgCopier, InheritedAttributeEndsOnParentLoops)
{
    if (!HaveFixtures())
        GTEST_SKIP() << "fixtures missing";
    TInputPtr const pInput = OpenInput(Fixture("parent_loop.pdf"));
    ASSERT_TRUE(pInput);
    // Object 4 of the fixture, used as the start of the walk up the parents.
    PDF::CObjectPtr const pWidget = pInput->GetFile()->GetObject(4, 0);
    ASSERT_TRUE(RUV::IsObjectAddress(pWidget.get()));
    // "FT" is nowhere on the loop, so the walk has to give up by itself; "T" and "Rect" are found
    // and show that the bound does not cut off real hits.
    EXPECT_FALSE(RUV::IsObjectAddress(PDF::GetInheritedAttr("FT", pWidget.get()).get()));
    EXPECT_TRUE(PDF::GetInheritedAttr("T", pWidget.get())->IsString());
    EXPECT_TRUE(PDF::GetInheritedAttr("Rect", pWidget.get())->IsArray());
    // The field's qualified name ends at the loop's bound too.
    EXPECT_FALSE(PDF::CSplMrgCopier::GetQualifiedFieldName(pWidget).IsEmpty());
    // Copying the page with every bit ends as well.
    std::string const path = Out("loop.pdf");
    // 0x4007 sets the four copy bits for annotations at once.
    EXPECT_TRUE(Merge(path, {{Fixture("parent_loop.pdf"), 1, 1}}, 0x4007));
}

TEST(SplMrgCopier, AnnotationsFilteredByTheBits)
{
    if (!HaveFixtures())
        GTEST_SKIP() << "fixtures missing";
    struct SCase {
        int nOptions;
        char const* szExpected;
    } const cases[] = {
        {0, "-"},
        // The URI link keeps its action; the GoTo action and the destination lead to
        // page 2, which the range copies, so the destination manager keeps them.
        {0x0001, "Link@page:A Link@page:A Link@page:D"},
        {0x0002, "Text@page Square@page Circle"},
        {0x0003, "Link@page:A Link@page:A Link@page:D Text@page Square@page Circle"},
        // The text field's widget with form fields, the unsigned signature's with
        // unsigned signatures; the signed one never.
        {0x0004, "Widget@page"},
        {0x4000, "Widget@page"},
        {0x0042, "-"},
        {0x2001, "-"},
    };
    for (SCase const& c : cases) {
        std::string const path = Out("annots.pdf");
        // Both pages are copied, because the links on page 1 keep their targets only if page 2 is
        // in the output too. The cases 0x0042 and 0x2001 expect "-" since their flatten bit
        // removes the copy bit before annotations are filtered.
        ASSERT_TRUE(Merge(path, {{Fixture("annots.pdf"), 1, 2}}, c.nOptions)) << c.nOptions;
        EXPECT_EQ(AnnotSummary(path), std::string(c.szExpected) + "\n") << std::hex << c.nOptions;
        if (HavePeers()) {
            std::string check;
            EXPECT_TRUE(QpdfClean(path, &check)) << check;
        }
    }
    // The note's action sequence keeps only its JavaScript step.
    std::string const path = Out("actions.pdf");
    // Has to exist before the merge, whose messages it counts.
    vorlex_test::CLogCapture log({"rudadu"});
    ASSERT_TRUE(Merge(path, {{Fixture("annots.pdf"), 1, 2}}, 0x0002));
    EXPECT_GE(log.Count("Skip GoTo action in array."), 1);
    // The first action and the single entry left in "Next" are both JavaScript; a GoTo step that
    // slipped through would add a second entry to the printed list.
    EXPECT_EQ(Pike(path, "a = [x for x in pdf.pages[0].Annots if x.Subtype == '/Text'][0]\n"
                         "print(a.A.S, [str(n.S) for n in a.A.Next])"),
              "/JavaScript ['/JavaScript']\n");
}

TEST(SplMrgCopier, FileAttachmentRefusedInPdfA3WithoutAssociatedFiles)
{
    if (!HaveFixtures())
        GTEST_SKIP() << "fixtures missing";
    std::string const input = Fixture("pdfa3_attach.pdf");
    {
        vorlex_test::CRecordingHandler handler;
        vorlex_test::CLogCapture log({"rudadu"});
        TOutputPtr const pOutput = CreateOutput(Out("pdfa3.pdf"), &handler);
        TInputPtr const pInput = OpenInput(input, &handler);
        ASSERT_TRUE(pOutput && pInput);
        {
            // The inner block ends the copier before the output is examined and closed.
            PDF::CSplMrgCopier copier(pInput.get(), pOutput.get(), 0x0002);
            EXPECT_FALSE(copier.CopyPages(1, 1));
        }
        // A refused copy must not leave a half-made page behind.
        EXPECT_EQ(pOutput->GetPageCount(), 0);
        EXPECT_EQ(log.Count("Cannot copy file attachment without copying associated files in PDF/A-3."), 1);
        PDF::CCompliance const& compliance = pOutput->PDF::CDocument::GetCompliance();
        EXPECT_TRUE(compliance.IsPDFA() && compliance.GetPDFAPart() == 3);
        vorlex_test::SRecord const* pRecord = handler.Find(c_errConformance);
        ASSERT_TRUE(pRecord) << handler.Dump();
        EXPECT_EQ(pRecord->message, "The document does not conform to the requested standard.");
        // The handler gets the page number and input file as properties beside the message, so a
        // user can find the annotation's source in a merge of several files.
        EXPECT_EQ(pRecord->Property("Page No."), "1");
        EXPECT_NE(pRecord->Property("Input File").find("pdfa3_attach.pdf"), std::string::npos) << handler.Dump();
        pOutput->Close();
    }
    // With associated files it is copied; without annotations nothing is refused.
    for (int nOptions : {0x0402, 0x0000}) {
        // A fresh handler for each round, so that an error from one option set cannot be taken for
        // one of the next. 0x0402 is the annotation bit 0x0002 plus 0x0400 for associated files.
        vorlex_test::CRecordingHandler handler;
        std::string const path = Out("pdfa3-ok.pdf");
        EXPECT_TRUE(Merge(path, {{input, 1, 1}}, nOptions, &handler)) << nOptions;
        EXPECT_FALSE(handler.Has(c_errConformance));
        EXPECT_EQ(AnnotSummary(path), nOptions ? "FileAttachment\n" : "-\n");
    }
}

TEST(SplMrgCopier, XObjectsOfUnknownKindAndPostScript)
{
    if (!HaveFixtures())
        GTEST_SKIP() << "fixtures missing";
    vorlex_test::CLogCapture log({"rudadu"});
    std::string const path = Out("xobjects.pdf");
    ASSERT_TRUE(Merge(path, {{Fixture("xobjects.pdf"), 1, 1}}));
    // Exactly one message for the two XObjects, and both still arrive in the output with their
    // content or subtype intact.
    EXPECT_EQ(log.Count("Unable to determine type of XObject."), 1);
    EXPECT_EQ(Pike(path, "x = pdf.pages[0].Resources.XObject\nprint(x.X0.read_bytes(), x.X1.Subtype)"),
              "b'xyz' /PS\n");
}

TEST(SplMrgCopier, ComplianceOfTheInputReachesTheOutput)
{
    if (!HaveFixtures())
        GTEST_SKIP() << "fixtures missing";
    // A mask bit that is missing from the options lowers the level: 0x10 in the mask alone turns
    // 2a into 2u. With the bit in both, or in neither, the input's level is kept.
    struct SCase {
        int nOptions, nMask;
        TPDFCompliance expected;
    } const cases[] = {{0, 0x10, ePDFA2u}, {0x10, 0x10, ePDFA2a}, {0, 0, ePDFA2a}};
    for (SCase const& c : cases) {
        TOutputPtr const pOutput = CreateOutput(Out("compliance.pdf"));
        TInputPtr const pInput = OpenInput(Fixture("pdfa2_transparent.pdf"));
        ASSERT_TRUE(pOutput && pInput);
        // Precondition of the table: the lowered level means something only if the input claims
        // 2a.
        ASSERT_EQ(pInput->GetClaimedCompliance(), ePDFA2a);
        PDF::CSplMrgCopier copier(pInput.get(), pOutput.get(), c.nOptions);
        EXPECT_TRUE(copier.OnCopyFileversion(c.nMask));
        EXPECT_EQ(pOutput->PDF::CDocument::GetCompliance().GetCompliance(), c.expected) << c.nOptions << " " << c.nMask;
        pOutput->Close();
    }
    // An output of PDF 2.0 cannot take a PDF 1.x input.
    vorlex_test::CRecordingHandler handler;
    TOutputPtr const pOutput = CreateOutput(Out("compliance20.pdf"), &handler);
    TInputPtr const pInput = OpenInput(Fixture("b.pdf"), &handler);
    // Set before the copier is created, so that the output already claims PDF 2.0 when the input
    // is compared with it.
    pOutput->PDF::CDocument::SetCompliance(ePDF20);
    {
        PDF::CSplMrgCopier copier(pInput.get(), pOutput.get(), 0);
        EXPECT_FALSE(copier.OnCopyFileversion(0));
        // CopyPages has to refuse as well when called directly, and the page count below shows
        // that it added nothing.
        EXPECT_FALSE(copier.CopyPages(1, 1));
    }
    vorlex_test::SRecord const* pRecord = handler.Find(c_errInvalidCompliance);
    ASSERT_TRUE(pRecord) << handler.Dump();
    EXPECT_EQ(pRecord->message, "Invalid compliance specified.");
    EXPECT_EQ(pOutput->GetPageCount(), 0);
    pOutput->Close();
}

TEST(SplMrgCopier, LongReferenceChainCopiesWithoutDeepRecursion)
{
    if (!HaveFixtures())
        GTEST_SKIP() << "fixtures missing";
    // Made here only: the file is large.
    std::string const folder = vorlex_test::NewScratchFolder("splmrg-chain");
    int status = 0;
    RunCommand(Python() + " " + ShellQuote(vorlex_test::SourceDir() + "/pdfsplmrg_fixtures.py") + " " +
                   ShellQuote(folder) + " chain 2>&1",
               &status);
    // A failing script fails this test; it does not skip, as the fixtures needed by the check
    // above were already made.
    ASSERT_EQ(status, 0);
    std::string const path = Out("chain.pdf");
    // 0x0002 copies the first note, and the others follow through its references; copying them by
    // plain recursion would need stack space for every link of the chain.
    ASSERT_TRUE(Merge(path, {{folder + "/chain.pdf", 1, 1}}, 0x0002));
    // Every one of the 50,000 notes reached through "IRT" is in the output, and the
    // last one ends the chain.
    EXPECT_EQ(Pike(path, "a = pdf.pages[0].Annots[0]\n"
                         "n = 1\n"
                         "while '/IRT' in a:\n"
                         "    a = a.IRT\n"
                         "    n += 1\n"
                         "print(n, str(a.Contents))"),
              "50000 49999\n");
    if (vorlex_test::HaveTool("qpdf")) {
        std::string check;
        // The report is cut to 1000 characters, since a damaged chain of this length could produce
        // a huge one.
        EXPECT_TRUE(QpdfClean(path, &check)) << check.substr(0, 1000);
    }
}
