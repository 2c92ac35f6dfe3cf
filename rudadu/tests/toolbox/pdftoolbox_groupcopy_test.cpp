// A page of an input copied as a group (form XObject): the form's box, matrix, content
// and transparency group; the annotations the copy bits select, with pop-ups and the
// targets of replies; the structure re-rooted on the form; and, placed on an output page
// at half size and a quarter turn, the rendering (pdftoppm) equals the input page placed
// the same way by pikepdf (qpdf's form of the page), links land on the same displayed
// spots, notes keep their size, destinations lead to the new page (pdfinfo -dests) and
// pdfinfo -struct-text holds the page's structure.
#include <rudadu/toolbox/pdftoolbox.h>

#include <rudadu/syntax/pdffile.h>

#include "toolbox/pdftoolbox_painttestutil.h"
#include "toolbox/pdftoolbox_testutil.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace tbxtest;
using PDF::CObjectPtr;
using PDF::CTransformMatrix;

std::string const& GroupFixtures()
{
    static std::string const dir = tbxtest::ScriptFixtures("toolbox-groupcopy-fixtures", "pdftoolbox_groupcopy_fixtures.py");
    return dir;
}

std::string Input()
{
    return GroupFixtures() + "/grouppage.pdf";
}

bool HaveGroupFixtures()
{
    return !GroupFixtures().empty() && !vorlex_test::ReadFile(Input()).empty();
}

std::string Out(std::string const& name)
{
    static std::string const dir = vorlex_test::NewScratchFolder("toolbox-groupcopy");
    return dir + "/" + name;
}

constexpr uint32_t c_nAll = PDF::ePdfCopyLinks | PDF::ePdfCopyAnnotations | PDF::ePdfCopyFormFields |
                            PDF::ePdfCopyLogicalStructure | PDF::ePdfCopyNamedDestinations;

// Half size and a quarter turn to the left, moved back onto the page.
CTransformMatrix const c_placement(0, 0.5, -0.5, 0, 400, 100);

std::string SubtypeOf(CObjectPtr const& pAnnot)
{
    CObjectPtr p = pAnnot;
    char const* const sz = p->GetEntry("Subtype")->GetName();
    return sz ? sz : "";
}

std::vector<std::string> Subtypes(PDF::TBX::CGroup& group)
{
    std::vector<std::string> names;
    for (CObjectPtr const& p : group.GetAnnots())
        names.push_back(SubtypeOf(p));
    return names;
}

std::string Decoded(CObjectPtr const& pStream)
{
    CObjectPtr p = pStream;
    PDF::CByteStreamPtr const pData = p->GetDecodedStream();
    std::string text;
    unsigned char buffer[4096];
    while (pData.IsValid()) {
        uint64_t const n = pData->Read(buffer, sizeof buffer);
        if (n == 0)
            break;
        text.append(reinterpret_cast<char const*>(buffer), static_cast<size_t>(n));
    }
    return text;
}

struct SCopy {
    explicit SCopy(std::string const& name) : path(Out(name)), pInput(OpenInput(Input())), pOutput(CreateOutput(path))
    {
    }
    TGroupPtr Group(int nPage, uint32_t nOptions)
    {
        TPagePtr const pPage = PageOf(pInput.get(), nPage);
        if (!pPage)
            return TGroupPtr();
        PDF::TBX::CCopier copier(pInput.get(), pOutput.get(), nOptions);
        return TGroupPtr(copier.CopyGroup(*pPage));
    }

    std::string path;
    TInputPtr pInput;
    TOutputPtr pOutput;
};

TEST(ToolboxGroupCopy, FormShowsThePageAsDisplayed)
{
    if (!HaveGroupFixtures())
        GTEST_SKIP() << "the fixtures need python3 with pikepdf and reportlab";
    SCopy copy("forms.pdf");
    ASSERT_TRUE(copy.pInput && copy.pOutput);
    TGroupPtr const pArray = copy.Group(1, 0);
    TGroupPtr const pTurned = copy.Group(2, 0);
    TGroupPtr const pEmpty = copy.Group(3, 0);
    ASSERT_TRUE(pArray && pTurned && pEmpty);
    for (TGroupPtr const& p : {pArray, pTurned, pEmpty}) {
        // Closed and written: ready to be painted.
        EXPECT_FALSE(p->IsOpen());
        EXPECT_EQ(p->GetContentState(), PDF::TBX::CContent::eContentClosed);
        CObjectPtr const& pForm = p->GetGroupObject();
        EXPECT_TRUE(pForm->GetEntry("Subtype")->NameIs("Form"));
        EXPECT_FALSE(pForm->GetEntry("Type"));
        EXPECT_TRUE(pForm->GetEntry("Group")->GetEntry("S")->NameIs("Transparency"));
        EXPECT_TRUE(p->GetAnnots().empty());
    }
    // An unrotated page at the origin: no matrix; its two streams joined and compressed.
    EXPECT_FALSE(pArray->GetGroupObject()->GetEntry("Matrix"));
    EXPECT_TRUE(pArray->GetGroupObject()->GetEntry("Filter")->NameIs("FlateDecode"));
    std::string const joined = Decoded(pArray->GetGroupObject());
    EXPECT_NE(joined.find("(Hello group) Tj"), std::string::npos);
    // The turned page: the inverse of its L-to-R matrix, the crop box as "BBox", and its
    // single stream's bytes unchanged.
    PDF::CRect box;
    box = pTurned->GetGroupObject()->GetEntry("BBox");
    EXPECT_EQ(box, PDF::CRect(20, 30, 592, 762));
    CTransformMatrix matrix(pTurned->GetGroupObject()->GetEntry("Matrix"));
    CTransformMatrix ltor;
    PageOf(copy.pInput.get(), 2)->GetLtoRTransform(ltor);
    matrix.RightMultiply(ltor);
    EXPECT_TRUE(matrix.IsIdentity());
    // Displayed, the group's box is the page as displayed: 732 wide, 572 high.
    PDF::CRect shown;
    pTurned->GetBBox(shown);
    EXPECT_NEAR(shown.right - shown.left, 732, 1e-6);
    EXPECT_NEAR(shown.top - shown.bottom, 572, 1e-6);
    // No content: one space.
    EXPECT_EQ(Decoded(pEmpty->GetGroupObject()), " ");
    ASSERT_TRUE(copy.pOutput->Close());
    EXPECT_TRUE(QpdfClean(copy.path));
    if (!vorlex_test::HaveTool("qpdf"))
        GTEST_SKIP() << "qpdf is not installed";
    // The second page's stream bytes as stored in the input reach the form unchanged.
    std::string const bytes = Pike(Input(), "print(pdf.pages[1].obj.Contents.read_raw_bytes().hex())");
    int const nTurned = pTurned->GetGroupObject()->GetObjNumber();
    EXPECT_EQ(Pike(copy.path, "print(pdf.get_object((" + std::to_string(nTurned) + ", 0)).read_raw_bytes().hex())"),
              bytes);
}

// Which annotations a group takes, by the copy bits.
TEST(ToolboxGroupCopy, CopyBitsChooseTheAnnotations)
{
    if (!HaveGroupFixtures())
        GTEST_SKIP() << "the fixtures need python3 with pikepdf and reportlab";
    struct SCase {
        char const* szName;
        uint32_t nOptions;
        std::vector<std::string> subtypes;
        bool bFlattened;
    };
    SCase const cases[] = {
        {"links", PDF::ePdfCopyLinks, {"Link"}, false},
        // The reply's target was copied itself: it is held once; the pop-up joins its
        // parent.
        {"annotations", PDF::ePdfCopyAnnotations, {"Text", "Stamp", "Square", "Popup", "Text"}, false},
        {"fields", PDF::ePdfCopyFormFields, {"Widget"}, false},
        {"none", 0, {}, false},
        // Flattening clears the copy bit: drawn into the group instead.
        {"flattened", PDF::ePdfCopyAnnotations | PDF::ePdfFlattenAnnotations, {}, true},
    };
    for (SCase const& c : cases) {
        SCopy copy(std::string("bits-") + c.szName + ".pdf");
        ASSERT_TRUE(copy.pInput && copy.pOutput) << c.szName;
        TGroupPtr const pGroup = copy.Group(1, c.nOptions);
        ASSERT_TRUE(pGroup) << c.szName;
        EXPECT_EQ(Subtypes(*pGroup), c.subtypes) << c.szName;
        EXPECT_EQ(!pGroup->GetXObjects().empty(), c.bFlattened) << c.szName;
        EXPECT_EQ(pGroup->HasInteractiveContent(), !c.subtypes.empty()) << c.szName;
        TPagePtr const pPage(copy.pOutput->CreatePage(PDF::CRect(0, 0, 612, 792)));
        ASSERT_TRUE(PaintGroup(*pPage, *pGroup, CTransformMatrix())) << c.szName;
        Append(*pPage);
        ASSERT_TRUE(copy.pOutput->Close()) << c.szName;
        EXPECT_TRUE(QpdfClean(copy.path)) << c.szName;
    }
}

// Widgets by field kind: a signed signature never, an unsigned one only with its own bit.
TEST(ToolboxGroupCopy, SignatureWidgetsNeedTheirOwnBit)
{
    if (!HaveGroupFixtures())
        GTEST_SKIP() << "the fixtures need python3 with pikepdf and reportlab";
    struct SCase {
        uint32_t nOptions;
        std::vector<std::string> fields;
    };
    SCase const cases[] = {
        {PDF::ePdfCopyFormFields, {"city"}},
        {PDF::ePdfCopyUnsignedSignatures, {"approval"}},
        {PDF::ePdfCopyFormFields | PDF::ePdfCopyUnsignedSignatures, {"city", "approval"}},
        {PDF::ePdfCopyLinks | PDF::ePdfCopyAnnotations, {}},
    };
    for (SCase const& c : cases) {
        SCopy copy("widgets-" + std::to_string(c.nOptions) + ".pdf");
        ASSERT_TRUE(copy.pInput && copy.pOutput);
        TGroupPtr const pGroup = copy.Group(4, c.nOptions);
        ASSERT_TRUE(pGroup) << c.nOptions;
        std::vector<std::string> names;
        for (CObjectPtr const& p : pGroup->GetAnnots()) {
            CObjectPtr widget = p;
            EXPECT_EQ(SubtypeOf(widget), "Widget");
            CObjectPtr name = widget->GetEntry("T");
            if (!name)
                name = widget->GetEntry("Parent")->GetEntry("T");
            PDF::CString const& text = name->GetStringValue();
            names.emplace_back(reinterpret_cast<char const*>(text.GetData()), static_cast<size_t>(text.GetLength()));
        }
        EXPECT_EQ(names, c.fields) << c.nOptions;
        ASSERT_TRUE(copy.pOutput->Close());
    }
}

// A reply whose target is not copied itself brings it along once.
TEST(ToolboxGroupCopy, RepliesBringTheirTargetOnce)
{
    if (!HaveGroupFixtures())
        GTEST_SKIP() << "the fixtures need python3 with pikepdf and reportlab";
    SCopy copy("replies.pdf");
    ASSERT_TRUE(copy.pInput && copy.pOutput);
    TGroupPtr const pGroup = copy.Group(1, PDF::ePdfCopyAnnotations);
    ASSERT_TRUE(pGroup);
    std::set<PDF::CObject*> held;
    for (CObjectPtr const& p : pGroup->GetAnnots())
        EXPECT_TRUE(held.insert(p.get()).second) << "held twice: " << SubtypeOf(p);
    ASSERT_TRUE(copy.pOutput->Close());
}

// The main road: copied as a group and placed at half size with a quarter turn.
TEST(ToolboxGroupCopy, PlacedGroupShowsThePageTransformed)
{
    if (!HaveGroupFixtures() || !HavePeers())
        GTEST_SKIP() << "the fixtures need python3 with pikepdf and reportlab, and qpdf and poppler";
    SCopy copy("placed.pdf");
    ASSERT_TRUE(copy.pInput && copy.pOutput);
    TGroupPtr const pGroup = copy.Group(1, c_nAll);
    ASSERT_TRUE(pGroup);
    EXPECT_FALSE(pGroup->GetStructElems().empty());
    TPagePtr const pPage(copy.pOutput->CreatePage(PDF::CRect(0, 0, 612, 792)));
    ASSERT_TRUE(pPage);
    ASSERT_TRUE(PaintGroup(*pPage, *pGroup, c_placement));
    Append(*pPage);
    ASSERT_TRUE(copy.pOutput->Close());
    std::string check;
    EXPECT_TRUE(QpdfClean(copy.path, &check)) << check;

    // The reference: qpdf's form of the input page, moved so that the page as displayed
    // starts at the origin, placed with the same matrix by pikepdf.
    std::string const reference = Out("reference.pdf");
    std::string const script = "from pikepdf import Dictionary, Name\n"
                               "out = pikepdf.new()\n"
                               "form = out.copy_foreign(pdf.pages[0].as_form_xobject())\n"
                               "page = out.add_blank_page(page_size=(612, 792))\n"
                               "page.Resources = Dictionary(XObject=Dictionary(P0=form))\n"
                               "page.obj.Contents = out.make_stream(b'q 0 0.5 -0.5 0 400 100 cm /P0 Do Q')\n"
                               "out.save('" + reference + "')\n"
                               "print('ok')";
    std::string const made = Pike(Input(), script);
    ASSERT_EQ(made, "ok\n");
    auto render = [](std::string const& path, std::string const& stem) {
        RunCommand("pdftoppm -r 72 -hide-annotations -singlefile " + ShellQuote(path) + " " + ShellQuote(stem) +
                   " 2>&1");
        SImage image;
        std::string const data = vorlex_test::ReadFile(stem + ".ppm");
        int nMax = 0;
        int nRead = 0;
        if (std::sscanf(data.c_str(), "P6 %d %d %d%n", &image.nWidth, &image.nHeight, &nMax, &nRead) == 3)
            image.pixels = data.substr(static_cast<size_t>(nRead) + 1);
        return image;
    };
    SImage const ours = render(copy.path, Out("ours"));
    SImage const theirs = render(reference, Out("theirs"));
    ASSERT_FALSE(ours.Empty());
    ASSERT_EQ(ours.nWidth, theirs.nWidth);
    ASSERT_EQ(ours.nHeight, theirs.nHeight);
    ASSERT_EQ(ours.pixels.size(), theirs.pixels.size());
    int nDiffering = 0;
    int nWorst = 0;
    for (size_t i = 0; i < ours.pixels.size(); ++i) {
        int const d = std::abs(static_cast<unsigned char>(ours.pixels[i]) - static_cast<unsigned char>(theirs.pixels[i]));
        nWorst = std::max(nWorst, d);
        nDiffering += d > 1 ? 1 : 0;
    }
    EXPECT_LE(nWorst, 1) << nDiffering << " samples differ by more than one level";
    // Something was drawn at all: the blue box of the input's lower left, now at the
    // lower right of the placed half page (pixel rows count from the top).
    EXPECT_FALSE(PaintedBox(ours).left < 0);

    // Links on the same displayed spots: the link's rectangle mapped by the placement;
    // the note keeps its 20 x 20 and hangs from the image of its upper-left corner.
    std::string const annots = Pike(copy.path, "p = pdf.pages[0]\n"
                                               "for a in p.Annots:\n"
                                               "    print(str(a.Subtype), [round(float(v), 3) for v in a.Rect])\n");
    EXPECT_NE(annots.find("/Link [90.0, 150.0, 100.0, 225.0]"), std::string::npos) << annots;
    EXPECT_NE(annots.find("/Text [40.0, 280.0, 60.0, 300.0]"), std::string::npos) << annots;
    // The field's default appearance is at half size.
    EXPECT_EQ(Pike(copy.path, "print([float(str(a.DA).split()[1]) for a in pdf.pages[0].Annots "
                              "if a.Subtype == '/Widget'])"),
              "[6.0]\n");
    // The link's destination and the named destination lead to the new page.
    EXPECT_EQ(Pike(copy.path, "p = pdf.pages[0]\n"
                              "l = [a for a in p.Annots if a.Subtype == '/Link'][0]\n"
                              "d = l.Dest if '/Dest' in l else l.A.D\n"
                              "print(d[0].objgen == p.obj.objgen)"),
              "True\n");
    std::string const dests = RunCommand("pdfinfo -dests " + ShellQuote(copy.path) + " 2>&1");
    EXPECT_NE(dests.find("\"chapter\""), std::string::npos) << dests;
    EXPECT_NE(dests.find("   1 ["), std::string::npos) << dests;
    // The structure, with its text now in the form.
    std::string const structure = RunCommand("pdfinfo -struct-text " + ShellQuote(copy.path) + " 2>&1");
    EXPECT_NE(structure.find("P (block)"), std::string::npos) << structure;
    EXPECT_NE(structure.find("\"Hello group\""), std::string::npos) << structure;
    EXPECT_NE(structure.find("Figure"), std::string::npos) << structure;
    EXPECT_NE(structure.find("Link"), std::string::npos) << structure;
    EXPECT_NE(structure.find("\"Spanning words\""), std::string::npos) << structure;
    // Marked content now lives in the form: references with "Stm".
    EXPECT_EQ(Pike(copy.path, "r = pdf.Root.StructTreeRoot\n"
                              "doc = r.K if isinstance(r.K, pikepdf.Dictionary) else r.K[0]\n"
                              "para = doc.K[0]\n"
                              "k = para.K[0] if isinstance(para.K, pikepdf.Array) else para.K\n"
                              "print(str(k.Type), int(k.MCID), '/Stm' in k, para.Pg.objgen == pdf.pages[0].obj.objgen)"),
              "/MCR 0 True True\n");
}

// The elements with content on the copied page are collected once, those without stay
// out; an explicit reference to the page's content is turned to the form.
TEST(ToolboxGroupCopy, StructureFollowsTheFormOntoThePage)
{
    if (!HaveGroupFixtures() || !HavePeers())
        GTEST_SKIP() << "the fixtures need python3 with pikepdf and reportlab, and qpdf and poppler";
    SCopy copy("structure.pdf");
    ASSERT_TRUE(copy.pInput && copy.pOutput);
    TGroupPtr const pGroup = copy.Group(1, PDF::ePdfCopyLogicalStructure | PDF::ePdfCopyLinks);
    ASSERT_TRUE(pGroup);
    std::multiset<std::string> kinds;
    for (CObjectPtr const& p : pGroup->GetStructElems()) {
        CObjectPtr element = p;
        char const* const sz = element->GetEntry("S")->GetName();
        kinds.insert(sz ? sz : "");
    }
    EXPECT_EQ(kinds, (std::multiset<std::string>{"Figure", "Link", "P", "Span"}));
    // Identifiers of the page became references into the form.
    CObjectPtr const& pForm = pGroup->GetGroupObject();
    for (CObjectPtr const& p : pGroup->GetStructElems()) {
        CObjectPtr element = p;
        CObjectPtr kids = element->GetEntry("K");
        CObjectPtr const kid = kids->IsArray() ? kids->GetAt(0) : kids;
        if (element->GetEntry("S")->NameIs("P") || element->GetEntry("S")->NameIs("Span")) {
            CObjectPtr reference = kid;
            EXPECT_TRUE(reference->GetEntry("Type")->NameIs("MCR"));
            EXPECT_EQ(reference->GetEntry("Stm")->GetObjNumber(), pForm->GetObjNumber());
        }
    }
    TPagePtr const pPage(copy.pOutput->CreatePage(PDF::CRect(0, 0, 612, 792)));
    ASSERT_TRUE(PaintGroup(*pPage, *pGroup, CTransformMatrix(0.5, 0, 0, 0.5, 0, 0)));
    Append(*pPage);
    ASSERT_TRUE(copy.pOutput->Close());
    EXPECT_TRUE(QpdfClean(copy.path));
    std::string const structure = RunCommand("pdfinfo -struct-text " + ShellQuote(copy.path) + " 2>&1");
    EXPECT_NE(structure.find("\"Hello group\""), std::string::npos) << structure;
    EXPECT_NE(structure.find("\"Spanning words\""), std::string::npos) << structure;
    EXPECT_EQ(structure.find("Syntax Error"), std::string::npos) << structure;
}

// Into PDF/A-2 without an output intent of its own: transparency in a group needs the
// input's intent profile as its blending colour space.
TEST(ToolboxGroupCopy, TransparencyIntoPdfA2GetsTheInputProfile)
{
    std::string const input = GroupFixtures() + "/pdfa2.pdf";
    if (!HaveGroupFixtures() || vorlex_test::ReadFile(input).empty())
        GTEST_SKIP() << "the fixtures need python3 with pikepdf and reportlab, and an sRGB profile";
    TInputPtr const pInput = OpenInput(input);
    std::string const path = Out("pdfa2.pdf");
    TOutputPtr const pOutput = CreateOutput(path);
    ASSERT_TRUE(pInput && pOutput);
    std::vector<TGroupPtr> groups;
    for (int n = 1; n <= 2; ++n) {
        TPagePtr const pPage = PageOf(pInput.get(), n);
        ASSERT_TRUE(pPage);
        PDF::TBX::CCopier copier(pInput.get(), pOutput.get(), 0);
        groups.push_back(TGroupPtr(copier.CopyGroup(*pPage)));
        ASSERT_TRUE(groups.back()) << n;
    }
    ASSERT_TRUE(pOutput->PDF::CDocument::GetCompliance().IsPDFA());
    CObjectPtr const pBlending = groups[0]->GetGroupObject()->GetEntry("Group")->GetEntry("CS");
    ASSERT_TRUE(pBlending && pBlending->IsArray());
    EXPECT_TRUE(pBlending->IsReference());
    EXPECT_EQ(pBlending->GetSize(), 2);
    EXPECT_TRUE(pBlending->GetAt(0)->NameIs("ICCBased"));
    CObjectPtr const pProfile = pBlending->GetAt(1);
    EXPECT_TRUE(pProfile->IsStream());
    // A blending space of the page's own stays; opaque content needs none.
    // The group without one was replaced, entries and all; the other one kept.
    EXPECT_FALSE(groups[0]->GetGroupObject()->GetEntry("Group")->GetEntry("I"));
    CObjectPtr const pKept = groups[1]->GetGroupObject()->GetEntry("Group");
    EXPECT_TRUE(pKept->GetEntry("I")->GetBooleanValue());
    EXPECT_TRUE(pKept->GetEntry("CS"));
    int const nForm = groups[0]->GetGroupObject()->GetObjNumber();
    ASSERT_TRUE(pOutput->Close());
    EXPECT_TRUE(QpdfClean(path));
    if (!vorlex_test::HaveTool("qpdf"))
        GTEST_SKIP() << "qpdf is not installed";
    // The profile's bytes are the input intent's.
    EXPECT_EQ(Pike(path, "import hashlib\n"
                         "cs = pdf.get_object((" + std::to_string(nForm) + ", 0)).Group.CS\n"
                         "print(hashlib.md5(cs[1].read_bytes()).hexdigest())"),
              Pike(input, "import hashlib\n"
                          "print(hashlib.md5(pdf.Root.OutputIntents[0].DestOutputProfile.read_bytes()).hexdigest())"));
}

// Optional content comes along with the group whether the range set-up merges it (0x0800)
// or the group copy copies it (the bit clear).
TEST(ToolboxGroupCopy, OptionalContentComesAlong)
{
    std::string const input = GroupFixtures() + "/layers.pdf";
    if (!HaveGroupFixtures() || !vorlex_test::HaveTool("qpdf"))
        GTEST_SKIP() << "the fixtures need python3 with pikepdf and reportlab, and qpdf";
    for (uint32_t nOptions : {0u, uint32_t(PDF::ePdfCopyOptionalContent)}) {
        TInputPtr const pInput = OpenInput(input);
        std::string const path = Out("layers-" + std::to_string(nOptions) + ".pdf");
        TOutputPtr const pOutput = CreateOutput(path);
        ASSERT_TRUE(pInput && pOutput);
        TGroupPtr pGroup;
        {
            TPagePtr const pPage = PageOf(pInput.get(), 1);
            PDF::TBX::CCopier copier(pInput.get(), pOutput.get(), nOptions);
            pGroup = copier.CopyGroup(*pPage);
        }
        ASSERT_TRUE(pGroup) << nOptions;
        TPagePtr const pSheet(pOutput->CreatePage(PDF::CRect(0, 0, 200, 200)));
        ASSERT_TRUE(PaintGroup(*pSheet, *pGroup, CTransformMatrix()));
        Append(*pSheet);
        ASSERT_TRUE(pOutput->Close());
        EXPECT_TRUE(QpdfClean(path)) << nOptions;
        // The layer of the form's resources is the one the document lists.
        EXPECT_EQ(Pike(path, "ocgs = pdf.Root.OCProperties.OCGs\n"
                             "xs = pdf.pages[0].Resources.XObject\n"
                             "x = xs[list(xs.keys())[0]]\n"
                             "l = x.Resources.Properties.L0\n"
                             "print(len(ocgs), str(ocgs[0].Name), l.objgen == ocgs[0].objgen)"),
                  "1 Layer True\n")
            << nOptions;
    }
}

TEST(ToolboxGroupCopy, CreateGroupIsOpenAndEmpty)
{
    if (!HaveGroupFixtures())
        GTEST_SKIP() << "the fixtures need python3 with pikepdf and reportlab";
    SCopy copy("created.pdf");
    ASSERT_TRUE(copy.pInput && copy.pOutput);
    PDF::TBX::CCopier copier(copy.pInput.get(), copy.pOutput.get(), 0);
    // Any rectangle, even upside down, is written as given.
    PDF::CRect upsideDown;
    upsideDown.left = 50;
    upsideDown.bottom = 40;
    upsideDown.right = 10;
    upsideDown.top = 20;
    TGroupPtr const pGroup(copier.CreateGroup(upsideDown));
    ASSERT_TRUE(pGroup);
    EXPECT_TRUE(pGroup->IsOpen());
    EXPECT_EQ(pGroup->GetSourcePage(), -1);
    EXPECT_EQ(pGroup->GetSourceInput(), -1);
    CObjectPtr const& pForm = pGroup->GetGroupObject();
    std::vector<double> box;
    for (int i = 0; i < 4; ++i)
        box.push_back(pForm->GetEntry("BBox")->GetAt(i)->GetRealValue());
    EXPECT_EQ(box, (std::vector<double>{50, 40, 10, 20}));
    EXPECT_EQ(pForm->GetEntry("Resources")->GetSize(), 0);
    EXPECT_TRUE(pForm->GetEntry("Group")->GetEntry("S")->NameIs("Transparency"));
    ASSERT_TRUE(pGroup->AddContentStream(Text("0 0 1 rg 10 20 40 20 re f\n").get(), false));
    ASSERT_TRUE(copy.pOutput->Close());
    EXPECT_TRUE(QpdfClean(copy.path));
}

} // namespace
