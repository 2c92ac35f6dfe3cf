// Optional-content merging of split and merge: two inputs with one layer of the same name
// end with one group (pikepdf and PyMuPDF read the groups, qpdf --check, pdftoppm pixels
// against the inputs), the cases that decide identification (OFF lists, missing orders,
// labels, the same input twice, orders that hold themselves), and the order comparison.
#include "pdfsplmrg_merging_testutil.h"

#include <rudadu/syntax/pdffile.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace splmrgmerging;

std::string const& Fixtures()
{
    // The script runs once for the process, and its folder serves all tests. An empty result means
    // that the fixtures could not be made, which REQUIRE_FIXTURES tests.
    static std::string const dir = MakeFixtures("pdfsplmrg_ocmerge_fixtures.py");
    return dir;
}

std::string Fixture(std::string const& name)
{
    return Fixtures() + "/" + name;
}

std::string Out(std::string const& name)
{
    static std::string const dir = vorlex_test::NewScratchFolder("splmrg-oc");
    return dir + "/" + name;
}

// GTEST_SKIP returns from the function it stands in, so this belongs at the top of a test body: in
// a helper it would leave the helper only and the test would go on. The do-while makes it one
// statement.
#define REQUIRE_FIXTURES()                                                                       \
    do {                                                                                         \
        if (Fixtures().empty())                                                                  \
            GTEST_SKIP() << "the fixtures need /usr/bin/python3 with reportlab and pikepdf";     \
    } while (0)

// The optional-content bit makes CopyPages bring the properties along, so no test here calls
// CopyOC.
constexpr int c_nOptions = PDF::ePdfCopyOptionalContent | PDF::ePdfCopyLinks | PDF::ePdfCopyAnnotations;

PDF::CObjectPtr FirstGroup(PDF::CSplMrgInputDocument* pInput)
{
    // Follows the entries without checks: the input must have optional content with at least one
    // group. The caller tests GetOCGCount() first.
    return pInput->GetCatalog()->GetEntry("OCProperties")->GetEntry("OCGs")->GetAt(0);
}

// Inputs by file name, each opened once, their first pages copied in order.
bool MergeFiles(std::string const& out, std::vector<std::string> const& files)
{
    TOutputPtr const pOutput = CreateOutput(out);
    if (!pOutput)
        return false;
    std::vector<std::pair<std::string, TInputPtr>> inputs;
    bool bResult = true;
    // A file named twice is found again by its name, so {"oc1.pdf", "oc2.pdf", "oc1.pdf"} opens
    // two documents and the third round reuses the first. This tests one input copied from twice,
    // not two inputs with equal content.
    for (std::string const& file : files) {
        TInputPtr pInput;
        for (auto const& input : inputs)
            if (input.first == file)
                pInput = input.second;
        if (!pInput) {
            pInput = OpenInput(Fixture(file));
            if (!pInput)
                return false;
            inputs.emplace_back(file, pInput);
        }
        // The copier is new in each round even when the input is reused, so nothing can be carried
        // over inside the copier; it has to be found through the documents.
        PDF::CSplMrgCopier copier(pInput.get(), pOutput.get(), c_nOptions);
        // The call stands left of "&&" so that it runs even after an earlier failure; the other
        // way round, one failed page would skip all later ones.
        bResult = copier.CopyPages(1, 1) && bResult;
    }
    bResult = pOutput->Close() && bResult;
    // Inputs are closed after the output, which may still read from them in its Close.
    for (auto& input : inputs)
        input.second->Close();
    return bResult;
}

TEST(SplMrgOCMerge, TwoInputsWithOneLayerOfTheSameNameShareItsGroup)
{
    REQUIRE_FIXTURES();
    std::string const out = Out("layers.pdf");
    ASSERT_TRUE(MergeFiles(out, {"oc1.pdf", "oc2.pdf", "oc1.pdf"}));
    std::string check;
    EXPECT_TRUE(QpdfClean(out, &check)) << check;
    // Compares object numbers, not names: three pages whose layers merely had equal names would
    // give "pages False 3".
    std::string const facts = Pike(out, R"(
oc = pdf.Root.OCProperties
groups = [g.objgen for g in oc.OCGs]
pages = [p.Resources.Properties.oc1.objgen for p in pdf.pages]
print("groups", len(groups), str(oc.OCGs[0].Name))
print("pages", all(p == groups[0] for p in pages), len(pages))
print("order", [g.objgen for g in oc.D.Order] == groups)
)");
    EXPECT_NE(facts.find("groups 1 Layer 1"), std::string::npos) << facts;
    EXPECT_NE(facts.find("pages True 3"), std::string::npos) << facts;
    EXPECT_NE(facts.find("order True"), std::string::npos) << facts;
    // PyMuPDF reads the groups as a second opinion. It lists groups by object, so a duplicate
    // would show as 'Layer 1' twice. Error output is joined in, so a failed import is visible in
    // the message.
    std::string const layers = RunCommand(Python() + " -c " + ShellQuote(R"(
import sys, fitz
doc = fitz.open(sys.argv[1])
print("layers", sorted(v["name"] for v in doc.get_ocgs().values()))
)") + " " + ShellQuote(out) + " 2>&1");
    EXPECT_NE(layers.find("layers ['Layer 1']"), std::string::npos) << layers;
    // Only first pages are copied, so each output page is compared with page 1 of its input; the
    // third page comes from oc1.pdf again.
    EXPECT_EQ(Differences(Render(out, 1), Render(Fixture("oc1.pdf"), 1)), 0);
    EXPECT_EQ(Differences(Render(out, 2), Render(Fixture("oc2.pdf"), 1)), 0);
    EXPECT_EQ(Differences(Render(out, 3), Render(Fixture("oc1.pdf"), 1)), 0);
}

TEST(SplMrgOCMerge, GroupsAreIdentifiedOnlyForEqualOrdersAndOffLists)
{
    REQUIRE_FIXTURES();
    struct SCase {
        char const* szName;
        char const* szFirst;
        char const* szSecond; // null: the first input again
        // What OnMergeOCProperties must return. It is true for plain.pdf as well, which has
        // nothing to merge, so true doesn't by itself mean that a group was identified.
        bool bMerged;
        bool bIdentified; // the second's group maps to the output's
    } const cases[] = {
        {"same order, empty and missing OFF", "oc1.pdf", "oc2.pdf", true, true},
        {"a group switched off", "oc1.pdf", "oc2off.pdf", false, false},
        {"both orders missing", "ocnoorder.pdf", "ocnoorder2.pdf", false, false},
        {"the same label", "ocmaps.pdf", "ocmaps2.pdf", true, true},
        {"another label", "ocmaps.pdf", "ocroads.pdf", false, false},
        {"a label against none", "oc1.pdf", "ocmaps.pdf", false, false},
        {"another group name", "oc1.pdf", "ocother.pdf", false, false},
        {"orders that hold themselves", "occycle.pdf", "occycle2.pdf", false, false},
        {"the same input twice", "oc1.pdf", nullptr, true, true},
        {"an input without optional content", "oc1.pdf", "plain.pdf", true, false},
    };
    for (SCase const& c : cases) {
        SCOPED_TRACE(c.szName);
        TOutputPtr const pOutput = CreateOutput(Out("cases.pdf"));
        TInputPtr const pFirst = OpenInput(Fixture(c.szFirst));
        // Without a second name both pointers refer to one document, as opening the file again
        // would make it another input.
        TInputPtr const pSecond = c.szSecond ? OpenInput(Fixture(c.szSecond)) : pFirst;
        ASSERT_TRUE(pOutput && pFirst && pSecond);
        {
            // Copies the first input's page to give the output its properties; the second input is
            // then judged against them.
            PDF::CSplMrgCopier copier(pFirst.get(), pOutput.get(), c_nOptions);
            ASSERT_TRUE(copier.CopyPages(1, 1));
        }
        PDF::CObjectPtr const pProperties = pOutput->GetCatalog()->GetEntry("OCProperties");
        ASSERT_TRUE(IsSet(pProperties));
        // The catalog holds the properties as an indirect object, not as a dictionary written in
        // place.
        EXPECT_TRUE(pProperties->IsReference());
        PDF::CObjectPtr const pOutputGroup = pProperties->GetEntry("OCGs")->GetAt(0);
        ASSERT_TRUE(IsSet(pOutputGroup));
        // Only the merge step is called for the second input, with no page copied, so the result
        // and the mapping come from that step alone.
        PDF::CSplMrgCopier copier(pSecond.get(), pOutput.get(), c_nOptions);
        EXPECT_EQ(copier.OnMergeOCProperties(), c.bMerged);
        // FirstGroup needs a group, which plain.pdf doesn't have. For that case bIdentified is not
        // looked at.
        if (pSecond->GetOCGCount() > 0) {
            // Asks which output object the input's group number is mapped to. No mapping, or one
            // to a different object, both count as not identified; only the number of the output's
            // first group counts as shared.
            PDF::CObjectPtr const pMapped =
                pOutput->GetFile()->GetOutputObject(pSecond->GetFile(), FirstGroup(pSecond.get())->GetObjNumber());
            EXPECT_EQ(IsSet(pMapped) && pMapped->GetObjNumber() == pOutputGroup->GetObjNumber(), c.bIdentified);
        }
        // The output's properties are never replaced.
        EXPECT_EQ(pOutput->GetCatalog()->GetEntry("OCProperties").get(), pProperties.get());
        pOutput->Close();
        pFirst->Close();
        pSecond->Close();
    }
}

TEST(SplMrgOCMerge, CopiedPropertiesOutliveAnInputClosedFirst)
{
    REQUIRE_FIXTURES();
    std::string const out = Out("closed-first.pdf");
    {
        TOutputPtr const pOutput = CreateOutput(out);
        ASSERT_TRUE(pOutput);
        {
            TInputPtr const pInput = OpenInput(Fixture("ocstream.pdf"));
            ASSERT_TRUE(pInput);
            PDF::CSplMrgCopier copier(pInput.get(), pOutput.get(), c_nOptions);
            ASSERT_TRUE(copier.CopyPages(1, 1));
            // Closed while the output is still open, so the stream in the copied order must be
            // available without the input when the output is written.
            EXPECT_TRUE(pInput->Close());
        }
        EXPECT_TRUE(pOutput->Close());
    }
    std::string check;
    EXPECT_TRUE(QpdfClean(out, &check)) << check;
    // "*" binds tighter than "==", so the stream is compared with 50 repetitions of the 11 bytes,
    // 550 in all. A cut or empty copy fails.
    std::string const facts = Pike(out, R"(
order = pdf.Root.OCProperties.D.Order
print("stream", order[1].read_bytes() == b"not a group" * 50)
)");
    EXPECT_NE(facts.find("stream True"), std::string::npos) << facts;
}

// Direct group dictionaries and order arrays, in memory.
PDF::CObjectPtr Group(char const* szName)
{
    // A null name leaves "Name" out altogether, while "" adds an empty string. The order
    // comparison below needs both forms.
    PDF::CObjectPtr const p(new PDF::CDictionaryObject());
    p->AddEntry("Type", PDF::CObjectPtr(new PDF::CNameObject("OCG")));
    if (szName)
        p->AddEntry("Name", PDF::CObjectPtr(new PDF::CStringObject(PDF::CTextString(szName))));
    return p;
}

PDF::CObjectPtr Label(char const* szText)
{
    return PDF::CObjectPtr(new PDF::CStringObject(PDF::CTextString(szText)));
}

// The array refers to the objects passed in, not to copies, which lets the test check the found
// pairs by address.
PDF::CObjectPtr Order(std::initializer_list<PDF::CObjectPtr> elements)
{
    PDF::CObjectPtr const p(new PDF::CArrayObject());
    for (PDF::CObjectPtr const& e : elements)
        p->Add(e);
    return p;
}

TEST(SplMrgOCMerge, CompareOCGOrderFollowsStructureNamesAndLabels)
{
    REQUIRE_FIXTURES();
    TInputPtr const pInput = OpenInput(Fixture("oc1.pdf"));
    TOutputPtr const pOutput = CreateOutput(Out("compare.pdf"));
    ASSERT_TRUE(pInput && pOutput);
    // No options are set; the copier serves only to reach CompareOCGOrder.
    PDF::CSplMrgCopier copier(pInput.get(), pOutput.get(), 0);

    PDF::CObjectPtr const a1 = Group("Roads"), a2 = Group("Rivers"), a3 = Group(nullptr);
    PDF::CObjectPtr const b1 = Group("Roads"), b2 = Group("Rivers"), b3 = Group("");
    // Labels must match but form no pair. The walk gives a1 with b1, then inside the sub-array a2
    // with b2 and a3 with b3: three pairs, with "Maps" compared on the way.
    PDF::CObjectPtr const pA = Order({a1, Order({Label("Maps"), a2, a3})});
    PDF::CObjectPtr const pB = Order({b1, Order({Label("Maps"), b2, b3})});
    // These hold plain pointers without ownership; the groups stay alive through a1 to b3 above.
    RUV::CObjectArray<PDF::CObject*> in;
    RUV::CObjectArray<PDF::CObject*> out;
    ASSERT_TRUE(copier.CompareOCGOrder(pA, pB, in, out));
    // Pairs in depth-first order; a missing name equals an empty one.
    ASSERT_EQ(in.size(), 3);
    ASSERT_EQ(out.size(), 3);
    EXPECT_EQ(in.GetAt(0), a1.get());
    EXPECT_EQ(out.GetAt(0), b1.get());
    EXPECT_EQ(in.GetAt(1), a2.get());
    EXPECT_EQ(out.GetAt(2), b3.get());

    // Each pair differs in one respect, apart from two that are alike and still unequal. A string
    // counts as a label only as the first element, so equal strings in second place fail, and two
    // missing orders say nothing about their groups.
    struct SCase {
        char const* szName;
        PDF::CObjectPtr pA;
        PDF::CObjectPtr pB;
    } const unequal[] = {
        {"another name", Order({Group("Roads")}), Order({Group("Rails")})},
        {"another size", Order({Group("Roads")}), Order({Group("Roads"), Group("Rivers")})},
        {"another label", Order({Label("Maps"), Group("Roads")}), Order({Label("Plans"), Group("Roads")})},
        {"a label against a group", Order({Label("Maps"), Group("Roads")}), Order({Group("Maps"), Group("Roads")})},
        {"a string elsewhere", Order({Group("Roads"), Label("Maps")}), Order({Group("Roads"), Label("Maps")})},
        {"both missing", PDF::CObjectPtr(), PDF::CObjectPtr()},
        {"one missing", Order({}), PDF::CObjectPtr()},
        {"mixed kinds", Order({Group("Roads")}), Group("Roads")},
    };
    for (SCase const& c : unequal) {
        SCOPED_TRACE(c.szName);
        // Fresh arrays for each case, so no pairs are left from the one before.
        RUV::CObjectArray<PDF::CObject*> i;
        RUV::CObjectArray<PDF::CObject*> o;
        EXPECT_FALSE(copier.CompareOCGOrder(c.pA, c.pB, i, o));
    }
    RUV::CObjectArray<PDF::CObject*> i;
    RUV::CObjectArray<PDF::CObject*> o;
    // An empty order is a real one and equals another empty one, in contrast to "both missing"
    // above.
    EXPECT_TRUE(copier.CompareOCGOrder(Order({}), Order({}), i, o));
}

TEST(SplMrgOCMerge, HostileOrdersCompareUnequalAndEnd)
{
    REQUIRE_FIXTURES();
    TInputPtr const pInput = OpenInput(Fixture("oc1.pdf"));
    TOutputPtr const pOutput = CreateOutput(Out("hostile.pdf"));
    ASSERT_TRUE(pInput && pOutput);
    PDF::CSplMrgCopier copier(pInput.get(), pOutput.get(), 0);
    // Nested deeper than any real order.
    PDF::CObjectPtr pDeep = Order({Group("Roads")});
    // Starts from one array and wraps it twice as often as the depth limit allows. Both arguments
    // are the same object, so equality by address must not be taken as a shortcut past the limit.
    for (int n = 0; n < 2 * PDF::CSplMrgCopier::c_nMaxOrderDepth; ++n)
        pDeep = Order({pDeep});
    RUV::CObjectArray<PDF::CObject*> i;
    RUV::CObjectArray<PDF::CObject*> o;
    EXPECT_FALSE(copier.CompareOCGOrder(pDeep, pDeep, i, o));
    // Shared sub-arrays that double the walk on every level.
    PDF::CObjectPtr pWide = Order({Group("Roads")});
    // Only 41 arrays exist, but the 40 doublings give 2 to the 40th, about a trillion, ways down
    // to the group. The comparison has to give up early, or the test would not end in any useful
    // time.
    for (int n = 0; n < 40; ++n)
        pWide = Order({pWide, pWide});
    // New arrays, because the first comparison may have left pairs in the others.
    RUV::CObjectArray<PDF::CObject*> i2;
    RUV::CObjectArray<PDF::CObject*> o2;
    EXPECT_FALSE(copier.CompareOCGOrder(pWide, pWide, i2, o2));
}

} // namespace
