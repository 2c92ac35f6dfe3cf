// Element states: the children invariant under every tree operation, traces, the
// concatenated CTM and its order, exact equality by kind pair, the operator of each kind,
// copies with and without a copier, and the terminal operations at the terminal and
// before clipping, with copies of shared states.
#include <rudadu/edit/pdfedit.h>

#include <duzuru/core/ruvlogger.h>

#include <memdoc.h>

#include "vorlex_test_records.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

using PDF::Edit::CClipPathParams;
using PDF::Edit::CClipTextFragment;
using PDF::Edit::CClipTextParams;
using PDF::Edit::CCopier;
using PDF::Edit::CElementState;
using PDF::Edit::CElementStateClipPath;
using PDF::Edit::CElementStateClipText;
using PDF::Edit::CElementStateCtm;
using PDF::Edit::CElementStateTerminal;
using RUV::CObjectPtr;
using RUV::CTransformMatrix;
using vorlex_test::CLogCapture;

using TStatePtr = CObjectPtr<CElementState>;

// Collects the operators a state writes.
class CCollector : public RUV::CObject, public DOC::IGenerator<DOC::COperator> {
public:
    using RUV::CObject::AddRef;
    using RUV::CObject::IsValid;
    using RUV::CObject::Release;

    // Operators in the order they arrive, so a test finds the operator of the n-th Generate call
    // at index n.
    std::vector<DOC::COperator> m_Operators;

protected:
    bool OnIsValid() const override { return true; }
    // The temporary operator is moved into the vector, so the collector keeps it after the state's
    // Generate call has returned.
    void OnAppend(DOC::CTempOperator op) override { m_Operators.emplace_back(std::move(op)); }
};

// A font of no known kind: no copier can copy it.
class CPlainFont : public RUV::CObject, public DOC::IFont {
public:
    explicit CPlainFont(char const* szName) : m_Name(szName) {}

    using RUV::CObject::AddRef;
    using RUV::CObject::IsValid;
    using RUV::CObject::Release;

protected:
    bool OnIsValid() const override { return true; }
    void OnFinalize() override {}
    // Widens the stored bytes one by one to 16-bit units. That is right for the plain ASCII names
    // used here; it does no real decoding.
    void OnGetName(RUV::CBasicString<unsigned short>& name) const override
    {
        name = RUV::CBasicString<unsigned short>();
        std::vector<unsigned short> units(m_Name.begin(), m_Name.end());
        // The assignment below receives a bare pointer and no length, so the units must end in a
        // zero. It also keeps data() pointing at something readable when the name is empty.
        units.push_back(0);
        name = units.data();
    }
    // The metrics and widths stay as the caller passed them, and no ToUnicode map is offered. The
    // states tested here need the font's identity, and its name for one log message.
    void OnGetMetrics(DOC::CFontMetrics&) override {}
    void OnGetGlyphWidths(DOC::CGlyphMetrics<double>&) override {}
    RUV::CObjectPtr<DOC::IToUnicode> OnGetToUnicode() override { return nullptr; }
    bool OnIsEmbedded() const override { return false; }

    std::string m_Name;
};

// Builds a new path object on each call. Two calls with the same numbers therefore give distinct
// objects with equal vertices, which the equality test needs to tell comparison by content from
// comparison by pointer.
CObjectPtr<DOC::IPath> Rectangle(double x1, double y1, double x2, double y2)
{
    CObjectPtr<PDF::Edit::CPath> pPath(new PDF::Edit::CPath);
    pPath->GetPath().Rectangle(RUV::CRect(x1, y1, x2, y2));
    // The returned pointer counts its own reference through the interface, so the path outlives
    // the local pPath.
    return CObjectPtr<DOC::IPath>(pPath.get());
}

// A snapshot of raw pointers, which keeps no state alive. Comparing two such vectors checks the
// order of the children as well as their identity.
std::vector<CElementState*> Children(CElementState const& state)
{
    std::vector<CElementState*> children;
    for (int i = 0; i < state.GetChildCount(); ++i)
        children.push_back(state.GetChild(i));
    return children;
}

// The invariant, checked over the whole tree below the state: every child lists the
// state as its parent, and is listed once.
void ExpectInvariant(CElementState const* pState, int nDepth = 0)
{
    // Stops the descent if an operation ever closes a loop, which would otherwise recurse until
    // the stack ran out. It also means this check is unfit for trees deeper than 1000 levels, such
    // as the long chain test builds.
    ASSERT_LT(nDepth, 1000);
    for (int i = 0; i < pState->GetChildCount(); ++i) {
        CElementState const* pChild = pState->GetChild(i);
        EXPECT_EQ(pChild->GetParent(), pState);
        // Compares each child with those after it, so a state registered twice with the same
        // parent is found even though its parent pointer is right.
        for (int j = i + 1; j < pState->GetChildCount(); ++j)
            EXPECT_NE(pState->GetChild(j), pChild);
        ExpectInvariant(pChild, nDepth + 1);
    }
}

CTransformMatrix Ctm(CElementState const& state)
{
    // Starts from nonsense on purpose: the result must overwrite the argument. An implementation
    // that multiplied into whatever it was given would carry the nines along and fail.
    CTransformMatrix m(9, 9, 9, 9, 9, 9);
    state.ComputeConcatenatedCTM(m);
    return m;
}

// For matrices that may have gone through an inversion, where rounding can upset the last digits.
// Where no inverse is involved, the tests mostly use exact equality instead.
void ExpectNear(CTransformMatrix const& a, CTransformMatrix const& b)
{
    double const e = 1e-9;
    EXPECT_NEAR(a.a, b.a, e);
    EXPECT_NEAR(a.b, b.b, e);
    EXPECT_NEAR(a.c, b.c, e);
    EXPECT_NEAR(a.d, b.d, e);
    EXPECT_NEAR(a.e, b.e, e);
    EXPECT_NEAR(a.f, b.f, e);
}

// a x b: a applied first.
CTransformMatrix Times(CTransformMatrix const& a, CTransformMatrix const& b)
{
    // Concatenate puts its argument in front of the matrix it is called on, hence the start with
    // b. Times(c_move, c_scale2) takes (0, 0) to (10, 20) and then to (20, 40); with the arguments
    // swapped it ends at (10, 20).
    CTransformMatrix m = b;
    m.Concatenate(a);
    return m;
}

DOC::CText Text(std::string const& bytes, double dAdjustment = 0)
{
    DOC::CText text;
    // Zero means that no adjustment entry is added at all, so the text holds just the string. Any
    // other value goes in front of the string.
    if (dAdjustment != 0)
        text.AddAdjustment(dAdjustment);
    // The length is passed along, so the bytes may contain zeros.
    text.AddString(reinterpret_cast<unsigned char const*>(bytes.data()), bytes.size());
    return text;
}

CClipTextParams ClipText(DOC::IFont* pFont, std::string const& bytes, double dAdjustment = 0)
{
    CClipTextParams params;
    // The numbers are font size, character spacing, word spacing, horizontal scaling and rise.
    // They all differ, so a constructor or copy that swapped two of them would be caught where the
    // fragment is read back.
    params.Add(new CClipTextFragment(12, 1, 2, 0.5, 3, Text(bytes, dAdjustment), CTransformMatrix(1, 0, 0, 1, 5, 6),
                                     pFont));
    return params;
}

// These three do not commute with each other in general, so a product taken in the wrong order
// gives another matrix. The rotation is a quarter turn, taking (x, y) to (-y, x). Their entries
// are whole numbers, which keeps products exact and lets tests compare with ==.
CTransformMatrix const c_scale2(2, 0, 0, 2, 0, 0);
CTransformMatrix const c_move(1, 0, 0, 1, 10, 20);
CTransformMatrix const c_rotate(0, 1, -1, 0, 0, 0);

// --- the tree ------------------------------------------------------------------------------

TEST(EditState, TreeOperationsKeepTheChildrenInvariant)
{
    // References run upwards: a state holds its parent, while the parent merely lists its
    // children. The smart pointers here therefore keep each state alive, and dropping one at the
    // end of the test can free a state although its parent still exists.
    TStatePtr pRoot(new CElementStateCtm(nullptr, CTransformMatrix::Identity));
    TStatePtr pA(new CElementStateCtm(pRoot, c_scale2));
    TStatePtr pB(new CElementStateClipPath(pA, ePDFFillNonZero, Rectangle(0, 0, 1, 1)));
    TStatePtr pC(new CElementStateTerminal(pA, c_move));
    EXPECT_EQ(Children(*pRoot), std::vector<CElementState*>{pA.get()});
    // Children are listed in the order they were attached, the clip before the terminal.
    EXPECT_EQ(Children(*pA), (std::vector<CElementState*>{pB.get(), pC.get()}));
    EXPECT_EQ(pB->GetParent(), pA.get());
    ExpectInvariant(pRoot);

    // Moving a state: out of the old parent's children, into the new one's.
    pC->SetParent(pB);
    EXPECT_EQ(Children(*pA), std::vector<CElementState*>{pB.get()});
    EXPECT_EQ(Children(*pB), std::vector<CElementState*>{pC.get()});
    ExpectInvariant(pRoot);

    // A null parent does nothing, and neither does a parent below the state (a loop).
    pC->SetParent(nullptr);
    // pC hangs below pB, which hangs below pA, so accepting this would cut the three off from the
    // root and leave them holding each other. The next call is the shortest such loop, a state as
    // its own parent.
    pA->SetParent(pC);
    pA->SetParent(pA);
    EXPECT_EQ(pC->GetParent(), pB.get());
    EXPECT_EQ(pA->GetParent(), pRoot.get());
    ExpectInvariant(pRoot);

    // Injecting: a new CTM state between the state and its parent, owned by the tree.
    EXPECT_EQ(pRoot->InjectParentStateCtm(c_move), nullptr);
    // The chain root > A > B > C becomes root > A > injected > B > C. B's own children are not
    // touched. The root, asked just above, gets null because it has no parent to insert below.
    CElementStateCtm* pInjected = pB->InjectParentStateCtm(c_rotate);
    ASSERT_NE(pInjected, nullptr);
    EXPECT_EQ(pInjected->GetMatrix(), c_rotate);
    EXPECT_EQ(pInjected->GetParent(), pA.get());
    EXPECT_EQ(pB->GetParent(), pInjected);
    EXPECT_EQ(Children(*pA), std::vector<CElementState*>{pInjected});
    EXPECT_EQ(Children(*pInjected), std::vector<CElementState*>{pB.get()});
    // The one reference is the one B holds on its parent; the raw pointer adds none. pInjected is
    // therefore valid only while B lives, and must not be used after pB is cleared below.
    EXPECT_EQ(pInjected->GetRefCount(), 1);
    ExpectInvariant(pRoot);

    // A state that goes leaves its parent's children; a chain nobody holds goes with it.
    pC = nullptr;
    // pC held the last reference to its state, so the state was destroyed and took itself out of
    // B's list.
    EXPECT_EQ(pB->GetChildCount(), 0);
    pB = nullptr;
    // Destroying B released the injected state, which nothing else held. That state then left A's
    // list, so A ends without children although B was no longer a direct child of A.
    EXPECT_EQ(pA->GetChildCount(), 0);
    ExpectInvariant(pRoot);
}

TEST(EditState, TracesRunFromTheStateToTheRootAfterWhatTheArrayHolds)
{
    TStatePtr pRoot(new CElementStateCtm(nullptr, CTransformMatrix::Identity));
    TStatePtr pClip(new CElementStateClipPath(pRoot, ePDFFillEvenOdd, Rectangle(0, 0, 1, 1)));
    TStatePtr pTerminal(new CElementStateTerminal(pClip, c_move));

    RUV::CPtrArray<CElementState*> trace;
    // An entry put in beforehand shows that GetTrace appends rather than clearing the array: one
    // entry here plus three states of the chain makes the four expected below.
    trace.Add(pRoot);
    pTerminal->GetTrace(trace);
    ASSERT_EQ(trace.size(), 4);
    EXPECT_EQ(trace[0], pRoot.get());
    EXPECT_EQ(trace[1], pTerminal.get());
    EXPECT_EQ(trace[2], pClip.get());
    EXPECT_EQ(trace[3], pRoot.get());

    RUV::CPtrArray<CElementState const*> constTrace;
    // The cast picks the const overload, which fills an array of const pointers. The trace starts
    // at the state asked, so the terminal below the clip does not appear.
    static_cast<CElementState const&>(*pClip).GetTrace(constTrace);
    ASSERT_EQ(constTrace.size(), 2);
    EXPECT_EQ(constTrace[0], pClip.get());
    EXPECT_EQ(constTrace[1], pRoot.get());
}

TEST(EditState, LongChainsAreFreedWithoutRecursion)
{
    // Many cm operators without q build one deep chain.
    TStatePtr pRoot(new CElementStateCtm(nullptr, CTransformMatrix::Identity));
    // pTop walks down as the chain grows. When it moves on, the previous state stays alive because
    // the new one holds it as its parent.
    TStatePtr pTop = pRoot;
    for (int i = 0; i < 200000; ++i)
        pTop = TStatePtr(new CElementStateCtm(pTop, CTransformMatrix::Identity));
    TStatePtr pTerminal(new CElementStateTerminal(pTop, c_move));
    // From here on the terminal alone keeps the 200000 states alive.
    pTop = nullptr;
    // Computing the CTM walks the whole chain too, so this also covers depth there. Multiplying by
    // identity is exact, hence the plain equality.
    EXPECT_EQ(Ctm(*pTerminal), c_move);
    // One release sets off the freeing of the entire chain. Were each state to free its parent
    // from its own destructor, this would nest 200000 calls and could exhaust the stack.
    pTerminal = nullptr;
    // The root survives because pRoot holds it. Its empty list shows that the freeing reached the
    // topmost state of the chain, which then signed off.
    EXPECT_EQ(pRoot->GetChildCount(), 0);
}

// --- the concatenated CTM --------------------------------------------------------------------

TEST(EditState, ConcatenatedCtmIsTheChainFromThisStateToTheRoot)
{
    // The root has a matrix other than identity, so a walk that stopped before the root would give
    // a wrong product.
    TStatePtr pRoot(new CElementStateCtm(nullptr, c_scale2));
    TStatePtr pMove(new CElementStateCtm(pRoot, c_move));
    TStatePtr pClip(new CElementStateClipPath(pMove, ePDFFillNonZero, Rectangle(0, 0, 1, 1)));
    TStatePtr pRotate(new CElementStateCtm(pClip, c_rotate));
    TStatePtr pTerminal(new CElementStateTerminal(pRotate, CTransformMatrix(3, 0, 0, 1, 0, 0)));

    // S(this) x ... x S(root): as the cm operators run from the root down.
    CTransformMatrix const expected =
        Times(Times(Times(CTransformMatrix(3, 0, 0, 1, 0, 0), c_rotate), c_move), c_scale2);
    // Small whole numbers throughout, so the result is exact however the product is grouped.
    EXPECT_EQ(Ctm(*pTerminal), expected);
    RUV::CPoint point(1, 1);
    // A single point pins the order. Taken from the root down instead, (1, 1) would go x2 (2, 2),
    // move (12, 22), rotate (-22, 12), x3 (-66, 12).
    Ctm(*pTerminal).Transform(point);
    // (1, 1) -> x3 (3, 1) -> rotate (-1, 3) -> move (9, 23) -> x2 (18, 46).
    EXPECT_EQ(point, RUV::CPoint(18, 46));
    // Clip states add nothing.
    EXPECT_EQ(Ctm(*pClip), Times(c_move, c_scale2));
}

TEST(EditState, ConcatenatedCtmWithoutCtmStatesAbove)
{
    // The root need not be a CTM state. With clips alone above it, the terminal's own matrix is
    // the whole product, and the identity case must come out as identity, not as what the output
    // argument held before.
    TStatePtr pClipRoot(new CElementStateClipPath(nullptr, ePDFFillNonZero, Rectangle(0, 0, 1, 1)));
    TStatePtr pClipText(new CElementStateClipText(pClipRoot, CClipTextParams()));
    TStatePtr pTerminal(new CElementStateTerminal(pClipText, c_rotate));
    EXPECT_EQ(Ctm(*pTerminal), c_rotate);
    TStatePtr pIdentity(new CElementStateTerminal(pClipText, CTransformMatrix::Identity));
    EXPECT_EQ(Ctm(*pIdentity), CTransformMatrix::Identity);
}

// --- equality ---------------------------------------------------------------------------------

TEST(EditState, EqualityByKindPairExactly)
{
    double const nan = std::numeric_limits<double>::quiet_NaN();
    // Two fonts that differ in nothing but their address. Clip texts using one and the other must
    // compare unequal, since fonts are compared by object.
    CObjectPtr<CPlainFont> pFont(new CPlainFont("F"));
    CObjectPtr<CPlainFont> pTwin(new CPlainFont("F"));

    TStatePtr pCtm(new CElementStateCtm(nullptr, c_move));
    TStatePtr pCtmSame(new CElementStateCtm(nullptr, c_move));
    TStatePtr pTerminalSame(new CElementStateTerminal(nullptr, c_move));
    // The last entry is off by 1e-12. Neighbouring doubles near 20 lie about 3.6e-15 apart, so the
    // literal does not round to 20 and an exact comparison must see the difference.
    TStatePtr pCtmNearly(new CElementStateCtm(nullptr, CTransformMatrix(1, 0, 0, 1, 10, 20.000000000001)));
    TStatePtr pNaN(new CElementStateCtm(nullptr, CTransformMatrix(1, 0, 0, 1, nan, 0)));
    TStatePtr pClip(new CElementStateClipPath(nullptr, ePDFFillNonZero, Rectangle(0, 0, 5, 5)));
    TStatePtr pClipSame(new CElementStateClipPath(nullptr, ePDFFillNonZero, Rectangle(0, 0, 5, 5)));
    TStatePtr pClipEvenOdd(new CElementStateClipPath(nullptr, ePDFFillEvenOdd, Rectangle(0, 0, 5, 5)));
    TStatePtr pClipOther(new CElementStateClipPath(nullptr, ePDFFillNonZero, Rectangle(0, 0, 5, 6)));
    CObjectPtr<DOC::IPath> pLonger = Rectangle(0, 0, 5, 5);
    // The path now has all the vertices of the rectangle and one more. A comparison that stops
    // when the shorter path ends would call the two equal, so the table tries this pair in both
    // orders.
    pLonger->GetVertexGenerator(nullptr)->Append(RUV::CVertex(0, 0, RUV::CVertex::eMoveTo));
    TStatePtr pClipLonger(new CElementStateClipPath(nullptr, ePDFFillNonZero, pLonger));
    TStatePtr pText(new CElementStateClipText(nullptr, ClipText(pFont, "ab")));
    TStatePtr pTextSame(new CElementStateClipText(nullptr, ClipText(pFont, "ab")));
    TStatePtr pTextTwinFont(new CElementStateClipText(nullptr, ClipText(pTwin, "ab")));
    TStatePtr pTextBytes(new CElementStateClipText(nullptr, ClipText(pFont, "ac")));
    TStatePtr pTextAdjusted(new CElementStateClipText(nullptr, ClipText(pFont, "ab", -250)));
    TStatePtr pEmptyText(new CElementStateClipText(nullptr, CClipTextParams()));
    TStatePtr pEmptyTextSame(new CElementStateClipText(nullptr, CClipTextParams()));

    // Plain pointers, valid because the smart pointers above outlive the table.
    struct SCase {
        CElementState* a;
        CElementState* b;
        bool bEqual;
        char const* szWhat;
    };
    SCase const cases[] = {
        {pCtm, pCtmSame, true, "equal matrices"},
        {pCtm, pTerminalSame, true, "a terminal equals a CTM state of its matrix"},
        {pTerminalSame, pCtm, true, "and the other way round"},
        {pCtm, pCtmNearly, false, "no tolerance"},
        {pNaN, pNaN, false, "a NaN never matches, not even itself"},
        {pCtm, pClip, false, "CTM against clip path"},
        {pClip, pCtm, false, "clip path against CTM"},
        {pCtm, pText, false, "CTM against clip text"},
        {pClip, pClipSame, true, "distinct paths, same vertices and rule"},
        {pClip, pClipEvenOdd, false, "fill rules differ"},
        {pClip, pClipOther, false, "vertices differ"},
        {pClip, pClipLonger, false, "one path goes on"},
        {pClipLonger, pClip, false, "the other path goes on"},
        {pClip, pText, false, "clip path against clip text"},
        {pText, pTextSame, true, "same font object, same strings"},
        {pText, pTextTwinFont, false, "equal but distinct fonts"},
        {pText, pTextBytes, false, "bytes differ"},
        {pText, pTextAdjusted, false, "adjustments differ"},
        {pEmptyText, pEmptyTextSame, true, "two empty clip texts"},
        {pEmptyText, pText, false, "fragment counts differ"},
    };
    // The pairs go through the base class operator, so both operands' kinds have to be settled at
    // run time. The label tells which row failed.
    for (SCase const& c : cases)
        EXPECT_EQ(*c.a == *c.b, c.bEqual) << c.szWhat;
}

TEST(EditState, ClipTextFragmentsCompareEveryNumber)
{
    CObjectPtr<CPlainFont> pFont(new CPlainFont("F"));
    CClipTextFragment const base(12, 1, 2, 0.5, 3, Text("x"), CTransformMatrix::Identity, pFont);
    // The copy is a separate object with strings of its own, so this holds only if the text is
    // compared by content.
    EXPECT_TRUE(base == CClipTextFragment(base));
    // Each variant changes one thing against the base, in this order: font size, character
    // spacing, word spacing, horizontal scaling, rise, matrix, bytes. The last one has the base's
    // text as its beginning, so the length must count too. Another font is covered by the table in
    // the equality test.
    CClipTextFragment const variants[] = {
        {13, 1, 2, 0.5, 3, Text("x"), CTransformMatrix::Identity, pFont},
        {12, 0, 2, 0.5, 3, Text("x"), CTransformMatrix::Identity, pFont},
        {12, 1, 0, 0.5, 3, Text("x"), CTransformMatrix::Identity, pFont},
        {12, 1, 2, 1.0, 3, Text("x"), CTransformMatrix::Identity, pFont},
        {12, 1, 2, 0.5, 0, Text("x"), CTransformMatrix::Identity, pFont},
        {12, 1, 2, 0.5, 3, Text("x"), c_scale2, pFont},
        {12, 1, 2, 0.5, 3, Text("xx"), CTransformMatrix::Identity, pFont},
    };
    for (CClipTextFragment const& v : variants)
        EXPECT_FALSE(base == v);
}

// --- Generate ---------------------------------------------------------------------------------

TEST(EditState, EachStateWritesOneOperator)
{
    CObjectPtr<CPlainFont> pFont(new CPlainFont("F"));
    CObjectPtr<CCollector> pOut(new CCollector);
    CObjectPtr<DOC::IPath> pPath = Rectangle(1, 2, 3, 4);

    TStatePtr pCtm(new CElementStateCtm(nullptr, c_move));
    TStatePtr pTerminal(new CElementStateTerminal(nullptr, c_rotate));
    TStatePtr pClip(new CElementStateClipPath(nullptr, ePDFFillEvenOdd, pPath));
    TStatePtr pText(new CElementStateClipText(nullptr, ClipText(pFont, "ab", -100)));
    pCtm->Generate(pOut);
    pTerminal->Generate(pOut);
    pClip->Generate(pOut);
    pText->Generate(pOut);
    // Must be an ASSERT: the lines below index the vector, and would read past its end if a state
    // had written nothing.
    ASSERT_EQ(pOut->m_Operators.size(), 4u);

    // This and the references below point into the collector's vector, so no further state may be
    // generated into it while they are in use.
    DOC::COperator const& cm = pOut->m_Operators[0];
    EXPECT_EQ(cm.m_iType, DOC::COperator::eModifyTransform);
    ASSERT_NE(cm.GetMatrix(), nullptr);
    EXPECT_EQ(*cm.GetMatrix(), c_move);
    ASSERT_NE(pOut->m_Operators[1].GetMatrix(), nullptr);
    EXPECT_EQ(*pOut->m_Operators[1].GetMatrix(), c_rotate);

    DOC::COperator const& clip = pOut->m_Operators[2];
    EXPECT_EQ(clip.m_iType, DOC::COperator::ePaintPath);
    DOC::CPaintPathParams const* pPathParams = clip.GetPathParams();
    ASSERT_NE(pPathParams, nullptr);
    // The operator refers to the state's own path object; no copy is made for writing.
    EXPECT_EQ(pPathParams->m_pPath.get(), pPath.get());
    EXPECT_TRUE(pPathParams->m_bClip);
    EXPECT_EQ(pPathParams->m_iClipRule, ePDFFillEvenOdd);
    // A clip is written as a path painting that neither fills nor strokes and just has its clip
    // flag set. The text operator below follows the same pattern for each fragment.
    EXPECT_FALSE(pPathParams->m_Fill.Paints());
    EXPECT_FALSE(pPathParams->m_Stroke.Paints());

    DOC::COperator const& text = pOut->m_Operators[3];
    EXPECT_EQ(text.m_iType, DOC::COperator::ePaintText);
    DOC::CPaintTextParams const* pTextParams = text.GetTextParams();
    ASSERT_NE(pTextParams, nullptr);
    EXPECT_TRUE(pTextParams->m_bKnockout);
    ASSERT_EQ(pTextParams->m_Fragments.size(), 1);
    DOC::CTextFragmentParams const& fragment = *pTextParams->m_Fragments[0];
    EXPECT_EQ(fragment.m_pFont.get(), static_cast<DOC::IFont*>(pFont.get()));
    EXPECT_EQ(fragment.m_dFontSize, 12);
    EXPECT_EQ(fragment.m_dCharSpacing, 1);
    EXPECT_EQ(fragment.m_dWordSpacing, 2);
    EXPECT_EQ(fragment.m_dHorizontalScaling, 0.5);
    EXPECT_EQ(fragment.m_dRise, 3);
    EXPECT_EQ(fragment.m_Matrix, CTransformMatrix(1, 0, 0, 1, 5, 6));
    EXPECT_TRUE(fragment.m_Text == Text("ab", -100));
    EXPECT_TRUE(fragment.m_bClip);
    // The fragment is built without any fill rule, unlike a clip path, so the nonzero rule comes
    // from Generate.
    EXPECT_EQ(fragment.m_iClipRule, ePDFFillNonZero);
    EXPECT_FALSE(fragment.m_Fill.Paints());
    EXPECT_FALSE(fragment.m_Stroke.Paints());
}

TEST(EditState, ClipStatesFromPaintingParameters)
{
    CObjectPtr<CPlainFont> pFont(new CPlainFont("F"));
    CObjectPtr<DOC::IPath> pPath = Rectangle(0, 0, 2, 2);
    DOC::CPaintPathParams path(pPath);
    path.m_bClip = true;
    // The clip rule and the fill rule differ on purpose: a constructor that took the rule of the
    // fill would yield nonzero and fail below.
    path.m_iClipRule = ePDFFillEvenOdd;
    path.m_Fill.m_iFillRule = ePDFFillNonZero;
    CObjectPtr<CElementStateClipPath> pClip(new CElementStateClipPath(nullptr, path));
    EXPECT_EQ(pClip->GetParams().m_iFillRule, ePDFFillEvenOdd);
    EXPECT_EQ(pClip->GetParams().m_pPath.get(), pPath.get());

    DOC::CPaintTextParams text(false);
    for (int i = 0; i < 2; ++i) {
        // The two fragments differ in size (10 and 11) and text, so reading back the second one
        // checks the order as well as the values.
        auto* pFragment = new DOC::CTextFragmentParams(pFont, 10 + i);
        pFragment->m_Text = Text(i ? "b" : "a");
        pFragment->m_Matrix = c_move;
        pFragment->m_dCharSpacing = 0.25;
        pFragment->m_dWordSpacing = 0.5;
        pFragment->m_dHorizontalScaling = 2;
        pFragment->m_dRise = -1;
        text.AddFragment(pFragment);
    }
    CObjectPtr<CElementStateClipText> pText(new CElementStateClipText(nullptr, text));
    ASSERT_EQ(pText->GetParams().GetCount(), 2);
    CClipTextFragment const& second = *pText->GetParams().GetAt(1);
    EXPECT_EQ(second.m_dFontSize, 11);
    EXPECT_EQ(second.m_dCharSpacing, 0.25);
    EXPECT_EQ(second.m_dWordSpacing, 0.5);
    EXPECT_EQ(second.m_dHorizontalScaling, 2);
    EXPECT_EQ(second.m_dRise, -1);
    EXPECT_EQ(second.m_TextMatrix, c_move);
    EXPECT_TRUE(second.m_Text == Text("b"));
    EXPECT_EQ(second.m_pFont.get(), static_cast<DOC::IFont*>(pFont.get()));
}

// --- copies -----------------------------------------------------------------------------------

TEST(EditState, CopiesWithoutCopier)
{
    CObjectPtr<CPlainFont> pFont(new CPlainFont("F"));
    CObjectPtr<DOC::IPath> pPath = Rectangle(0, 0, 3, 3);
    // An identity state that serves purely as the place to attach the copies.
    TStatePtr pParent(new CElementStateCtm(nullptr, CTransformMatrix::Identity));
    TStatePtr pCtm(new CElementStateCtm(nullptr, c_move));
    TStatePtr pTerminal(new CElementStateTerminal(nullptr, c_rotate));
    TStatePtr pClip(new CElementStateClipPath(nullptr, ePDFFillEvenOdd, pPath));
    TStatePtr pText(new CElementStateClipText(nullptr, ClipText(pFont, "ab")));

    for (CElementState* pState : {pCtm.get(), pTerminal.get(), pClip.get(), pText.get()}) {
        // The copy lives for one round of the loop. It signs off from pParent when pCopy goes,
        // which is why the child count after the loop is zero.
        TStatePtr pCopy = pState->CreateCopy(pParent, nullptr);
        ASSERT_TRUE(pCopy.IsValid());
        EXPECT_NE(pCopy.get(), pState);
        EXPECT_EQ(pCopy->GetParent(), pParent.get());
        // Equality alone would not do here: a terminal equals a CTM state of the same matrix, so a
        // terminal copied as a plain CTM state would pass the == below. The type and the terminal
        // flag rule that out.
        EXPECT_EQ(pCopy->GetType(), pState->GetType());
        EXPECT_EQ(pCopy->IsTerminal(), pState->IsTerminal());
        EXPECT_TRUE(*pCopy == *pState);
        ExpectInvariant(pParent);
    }
    EXPECT_EQ(pParent->GetChildCount(), 0);

    // A clip path copy shares the path; a clip text copy owns copies of the fragments.
    TStatePtr pClipCopy = pClip->CreateCopy(pParent, nullptr);
    EXPECT_EQ(static_cast<CElementStateClipPath&>(*pClipCopy).GetParams().m_pPath.get(), pPath.get());
    TStatePtr pTextCopy = pText->CreateCopy(pParent, nullptr);
    // References into the two states, valid as long as pTextCopy and pText are held.
    auto const& copied = static_cast<CElementStateClipText&>(*pTextCopy).GetParams();
    auto const& source = static_cast<CElementStateClipText&>(*pText).GetParams();
    ASSERT_EQ(copied.GetCount(), 1);
    EXPECT_NE(copied.GetAt(0), source.GetAt(0));
    // The strings inside the fragment are duplicated too, so changing the copy's text leaves the
    // source alone. The font, in contrast, is shared when there is no copier.
    EXPECT_NE(copied.GetAt(0)->m_Text.m_Strings[0], source.GetAt(0)->m_Text.m_Strings[0]);
    EXPECT_EQ(copied.GetAt(0)->m_pFont.get(), source.GetAt(0)->m_pFont.get());
}

TEST(EditState, ClipPathCopiedIntoTheCopiersTarget)
{
    CObjectPtr<MemDoc::CMemContainer> pSource(new MemDoc::CMemContainer);
    CObjectPtr<MemDoc::CMemContainer> pTarget(new MemDoc::CMemContainer);
    CCopier copier(nullptr, pSource, pTarget);
    CObjectPtr<DOC::IPath> pPath = Rectangle(0, 0, 3, 4);
    TStatePtr pClip(new CElementStateClipPath(nullptr, ePDFFillEvenOdd, pPath));

    TStatePtr pCopy = pClip->CreateCopy(nullptr, &copier);
    auto const& params = static_cast<CElementStateClipPath&>(*pCopy).GetParams();
    // With a copier the path is a new object, in contrast to the copy without one, which shares
    // it. Equality still holds because vertices and rule are compared.
    EXPECT_NE(params.m_pPath.get(), pPath.get());
    EXPECT_EQ(params.m_iFillRule, ePDFFillEvenOdd);
    EXPECT_TRUE(*pCopy == *pClip);
    // The counter of the target container shows that the path was made there, and in one call.
    EXPECT_EQ(pTarget->GetCallCount(MemDoc::eOpPath), 1);
}

TEST(EditState, ClipTextCopyDropsFragmentsWhoseFontCannotBeCopied)
{
    // Has to stand before the copy is made, so that the messages are caught.
    CLogCapture log({"rudadu"}, RUV::Logging::error);
    CObjectPtr<MemDoc::CMemContainer> pSource(new MemDoc::CMemContainer);
    CObjectPtr<MemDoc::CMemContainer> pTarget(new MemDoc::CMemContainer);
    CCopier copier(nullptr, pSource, pTarget);
    CObjectPtr<CPlainFont> pFont(new CPlainFont("Plain-Font"));
    CClipTextParams params = ClipText(pFont, "ab");
    // A second fragment with the same font: each fragment must be tried and reported by itself.
    params.Add(new CClipTextFragment(*params.GetAt(0)));
    TStatePtr pParent(new CElementStateCtm(nullptr, CTransformMatrix::Identity));
    TStatePtr pText(new CElementStateClipText(nullptr, params));

    TStatePtr pCopy = pText->CreateCopy(pParent, &copier);
    ASSERT_TRUE(pCopy.IsValid());
    EXPECT_EQ(pCopy->GetParent(), pParent.get());
    EXPECT_EQ(pCopy->GetType(), CElementState::eClipText);
    // The copy succeeds with no fragments left, so callers cannot take a valid pointer as proof
    // that the text came through. The state keeps its place in the chain.
    EXPECT_EQ(static_cast<CElementStateClipText&>(*pCopy).GetParams().GetCount(), 0);
    EXPECT_EQ(log.Count("Failed to copy font Plain-Font, discarding text fragment."), 2);
}

// --- the terminal operations --------------------------------------------------------------------

TEST(EditState, TerminalOperationsAtTheTerminal)
{
    TStatePtr pRoot(new CElementStateCtm(nullptr, c_scale2));
    TStatePtr pClip(new CElementStateClipPath(pRoot, ePDFFillNonZero, Rectangle(0, 0, 1, 1)));
    CObjectPtr<CElementStateTerminal> pTerminal(new CElementStateTerminal(pClip, c_move));

    // t acts in element space: t x T.
    EXPECT_TRUE(pTerminal->TransformAtTerminal(c_rotate));
    // Rotating first leaves the origin in place and then moves it to (10, 20). In the other order
    // the matrix would carry (-20, 10) instead.
    EXPECT_EQ(pTerminal->GetMatrix(), Times(c_rotate, c_move));

    CTransformMatrix const m(1, 2, 3, 4, 5, 6);
    // The matrix is solved from T x P = m, where P is the parent's CTM. Here P is the doubling of
    // the root, as the clip adds nothing, so T becomes (0.5, 1, 1.5, 2, 2.5, 3).
    EXPECT_TRUE(pTerminal->SetConcatenatedCtmAtTerminal(m));
    ExpectNear(Ctm(*pTerminal), m);
    // Nothing was inserted and the chain is as before, so the clip stays put while the element
    // moves.
    EXPECT_EQ(pTerminal->GetParent(), pClip.get());

    // A singular parent CTM: false, the matrix unchanged.
    TStatePtr pFlat(new CElementStateCtm(nullptr, CTransformMatrix(1, 1, 1, 1, 0, 0)));
    CObjectPtr<CElementStateTerminal> pFlatTerminal(new CElementStateTerminal(pFlat, c_move));
    // The parent matrix has determinant 1 x 1 - 1 x 1 = 0. It flattens the plane to a line and has
    // no inverse to solve with.
    EXPECT_FALSE(pFlatTerminal->SetConcatenatedCtmAtTerminal(m));
    EXPECT_EQ(pFlatTerminal->GetMatrix(), c_move);

    // Without a parent the matrix is m itself.
    CObjectPtr<CElementStateTerminal> pAlone(new CElementStateTerminal(nullptr, c_move));
    EXPECT_TRUE(pAlone->SetConcatenatedCtmAtTerminal(m));
    EXPECT_EQ(pAlone->GetMatrix(), m);
}

TEST(EditState, BeforeClippingWithoutClipsActsAtTheTerminal)
{
    TStatePtr pRoot(new CElementStateCtm(nullptr, c_scale2));
    TStatePtr pMove(new CElementStateCtm(pRoot, c_move));
    CObjectPtr<CElementStateTerminal> pTerminal(new CElementStateTerminal(pMove, c_rotate));

    // With no clip in the chain there is nothing to take along, so this is the same t x T as at
    // the terminal, and no state is injected.
    EXPECT_TRUE(pTerminal->TransformBeforeClipping(c_scale2));
    EXPECT_EQ(pTerminal->GetMatrix(), Times(c_scale2, c_rotate));
    EXPECT_EQ(pTerminal->GetParent(), pMove.get());

    CTransformMatrix const m(0, 3, -3, 0, 7, 8);
    // P is move x scale = (2, 0, 0, 2, 20, 40), so the terminal's matrix becomes (0, 1.5, -1.5, 0,
    // -6.5, -16). Check on the origin: 2 x -6.5 + 20 = 7 and 2 x -16 + 40 = 8.
    EXPECT_TRUE(pTerminal->SetConcatenatedCtmBeforeClipping(m));
    EXPECT_EQ(pTerminal->GetParent(), pMove.get());
    ExpectNear(Ctm(*pTerminal), m);
    EXPECT_EQ(Children(*pRoot), std::vector<CElementState*>{pMove.get()});

    // A singular chain above: false, nothing changes.
    TStatePtr pFlat(new CElementStateCtm(nullptr, CTransformMatrix(0, 0, 0, 0, 1, 1)));
    CObjectPtr<CElementStateTerminal> pFlatTerminal(new CElementStateTerminal(pFlat, c_move));
    EXPECT_FALSE(pFlatTerminal->SetConcatenatedCtmBeforeClipping(m));
    EXPECT_EQ(pFlatTerminal->GetMatrix(), c_move);
}

TEST(EditState, SetConcatenatedCtmBeforeClippingMovesTheClipsAlong)
{
    // root (x2) > move > clip > rotate > terminal (x3 in x)
    TStatePtr pRoot(new CElementStateCtm(nullptr, c_scale2));
    TStatePtr pMove(new CElementStateCtm(pRoot, c_move));
    TStatePtr pClip(new CElementStateClipPath(pMove, ePDFFillNonZero, Rectangle(0, 0, 1, 1)));
    TStatePtr pRotate(new CElementStateCtm(pClip, c_rotate));
    CObjectPtr<CElementStateTerminal> pTerminal(
        new CElementStateTerminal(pRotate, CTransformMatrix(3, 0, 0, 1, 0, 0)));
    CTransformMatrix const clipBefore = Ctm(*pClip);
    // Only the chain holds the states below the clip: nothing is shared.
    CElementState* const pClipState = pClip.get();
    CElementState* const pRotateState = pRotate.get();
    // These two releases matter. A state that a pointer outside the chain still holds counts as
    // shared and would be copied, and the identity checks below would then fail. The raw pointers
    // stay valid because the terminal holds the chain.
    pClip = nullptr;
    pRotate = nullptr;

    CTransformMatrix const m(0, -1, 2, 0, 50, 60);
    // The injected matrix is R^-1 x m x P^-1, with R the rotation below the clip and P = (2, 0, 0,
    // 2, 20, 40) the CTM above it. That gives (-1, 0, 0, -0.5, 15, 10).
    ASSERT_TRUE(pTerminal->SetConcatenatedCtmBeforeClipping(m));
    ExpectNear(Ctm(*pTerminal), m);
    // Exactly identity, not nearly: the terminal's matrix is replaced, since its effect now lies
    // in the injected state.
    EXPECT_EQ(pTerminal->GetMatrix(), CTransformMatrix::Identity);
    // Nothing shared: no copies, one state injected above the clip.
    EXPECT_EQ(pTerminal->GetParent(), pRotateState);
    EXPECT_EQ(pRotateState->GetParent(), pClipState);
    CElementState* pInjected = pClipState->GetParent();
    // The chain should now read root > move > injected > clip > rotate > terminal. If nothing had
    // been injected, the clip's parent would still be the move.
    ASSERT_NE(pInjected, pMove.get());
    EXPECT_EQ(pInjected->GetType(), CElementState::eCtm);
    EXPECT_EQ(pInjected->GetParent(), pMove.get());
    ExpectInvariant(pRoot);
    // The clip moved with the element: the element's matrix went into the injected state,
    // so the clip now stands at R^-1 x m under the element's rotation R.
    CTransformMatrix rotateInverse = c_rotate;
    ASSERT_TRUE(rotateInverse.Invert());
    // In numbers, the clip's CTM goes from (2, 0, 0, 2, 20, 40) to (-2, 0, 0, -1, 50, 60).
    ExpectNear(Ctm(*pClipState), Times(rotateInverse, m));
    EXPECT_NE(Ctm(*pClipState), clipBefore);
}

TEST(EditState, TransformBeforeClippingMovesTheClipsAlong)
{
    TStatePtr pRoot(new CElementStateCtm(nullptr, c_scale2));
    TStatePtr pClip(new CElementStateClipPath(pRoot, ePDFFillNonZero, Rectangle(0, 0, 1, 1)));
    TStatePtr pMove(new CElementStateCtm(pClip, c_move));
    TStatePtr pText(new CElementStateClipText(pMove, CClipTextParams()));
    CObjectPtr<CElementStateTerminal> pTerminal(new CElementStateTerminal(pText, c_rotate));
    // Taken before the change, because the expected result is t in front of the old CTM.
    CTransformMatrix const before = Ctm(*pTerminal);
    CElementState* const pClipState = pClip.get();
    CElementState* const pTextState = pText.get();
    // As in the test above, the chain must be held by the terminal alone, or its states would be
    // copied and the raw pointers would no longer name the ones in use.
    pClip = nullptr;
    pMove = nullptr;
    pText = nullptr;

    CTransformMatrix const t(1, 0, 0, 1, 4, -3);
    ASSERT_TRUE(pTerminal->TransformBeforeClipping(t));
    // The old CTM is (0, 2, -2, 0, 20, 40). With t in front, the origin goes to (4, -3), rotate
    // (3, 4), move (13, 24), x2 (26, 48), so the translation becomes (26, 48) and the rest stays.
    ExpectNear(Ctm(*pTerminal), Times(t, before));
    EXPECT_EQ(pTerminal->GetMatrix(), CTransformMatrix::Identity);
    // The injected state stands above the topmost clip.
    EXPECT_NE(pClipState->GetParent(), pRoot.get());
    // Exactly one state between clip and root. The clip text further down gets none of its own, as
    // it moves with everything below the injection.
    EXPECT_EQ(pClipState->GetParent()->GetParent(), pRoot.get());
    EXPECT_EQ(pTerminal->GetParent(), pTextState);
    ExpectInvariant(pRoot);
}

TEST(EditState, SharedStatesAreCopiedForTheMovedElementOnly)
{
    // Two elements part directly below the clip.
    TStatePtr pRoot(new CElementStateCtm(nullptr, CTransformMatrix::Identity));
    TStatePtr pClip(new CElementStateClipPath(pRoot, ePDFFillNonZero, Rectangle(0, 0, 1, 1)));
    TStatePtr pMoveA(new CElementStateCtm(pClip, c_move));
    CObjectPtr<CElementStateTerminal> pA(new CElementStateTerminal(pMoveA, CTransformMatrix::Identity));
    CObjectPtr<CElementStateTerminal> pB(new CElementStateTerminal(pClip, c_rotate));
    // Leaves the state to A alone. The clip remains shared, being held by pClip and by B as well
    // as by A's chain.
    pMoveA = nullptr;
    CTransformMatrix const bBefore = Ctm(*pB);

    CTransformMatrix const m(2, 0, 0, 2, 30, 40);
    // Between the two states the injected matrix must satisfy move x I = m, which gives I = (2, 0,
    // 0, 2, 10, 0): the origin goes to (10, 20) and from there to (30, 40).
    ASSERT_TRUE(pA->SetConcatenatedCtmBeforeClipping(m));
    ExpectNear(Ctm(*pA), m);
    // The other element keeps its chain and its CTM.
    EXPECT_EQ(pB->GetParent(), pClip.get());
    EXPECT_EQ(pClip->GetParent(), pRoot.get());
    EXPECT_EQ(Ctm(*pB), bBefore);
    // A's branch has left the original clip, so nothing of A's is reached through it any more.
    EXPECT_EQ(Children(*pClip), std::vector<CElementState*>{pB.get()});
    // The moved element has copies of the clip and the CTM state below it.
    CElementState* pMoveCopy = pA->GetParent();
    CElementState* pClipCopy = pMoveCopy->GetParent();
    EXPECT_NE(pClipCopy, pClip.get());
    EXPECT_TRUE(*pClipCopy == *pClip);
    // Copy, then injected state, then the root, which is still common to both elements. Sharing
    // ends at the topmost clip; the states above it are not copied.
    EXPECT_EQ(pClipCopy->GetParent()->GetParent(), pRoot.get());
    ExpectInvariant(pRoot);
}

TEST(EditState, ElementsPartingBelowACtmUnderTheClipBothStayClipped)
{
    // The chains part below a CTM state under the clip: moving one element before its
    // clipping must leave the other's clip where it was.
    TStatePtr pRoot(new CElementStateCtm(nullptr, CTransformMatrix::Identity));
    TStatePtr pClip(new CElementStateClipPath(pRoot, ePDFFillNonZero, Rectangle(0, 0, 1, 1)));
    TStatePtr pMove(new CElementStateCtm(pClip, c_move));
    CObjectPtr<CElementStateTerminal> pA(new CElementStateTerminal(pMove, CTransformMatrix::Identity));
    CObjectPtr<CElementStateTerminal> pB(new CElementStateTerminal(pMove, CTransformMatrix::Identity));
    CTransformMatrix const clipBefore = Ctm(*pClip);
    CTransformMatrix const bBefore = Ctm(*pB);

    // Injecting above the clip while both elements hang under it would scale B and its clip too. A
    // therefore first gets a chain of its own from the clip down, and the injection goes above
    // that.
    ASSERT_TRUE(pA->TransformBeforeClipping(c_scale2));
    ExpectNear(Ctm(*pA), Times(c_scale2, c_move));
    EXPECT_EQ(Ctm(*pClip), clipBefore);
    EXPECT_EQ(pClip->GetParent(), pRoot.get());
    EXPECT_EQ(Ctm(*pB), bBefore);
    EXPECT_EQ(pB->GetParent(), pMove.get());
    // A was taken off the shared state, B was left on it.
    EXPECT_EQ(Children(*pMove), std::vector<CElementState*>{pB.get()});
    ExpectInvariant(pRoot);
}

TEST(EditState, ASingularMatrixBetweenClipAndElementRefusesButKeepsTheCopies)
{
    TStatePtr pRoot(new CElementStateCtm(nullptr, CTransformMatrix::Identity));
    TStatePtr pClip(new CElementStateClipPath(pRoot, ePDFFillNonZero, Rectangle(0, 0, 1, 1)));
    // The determinant is 1 x 4 - 2 x 2 = 0. This matrix lies between clip and element, so it must
    // be inverted to find the state to inject above the clip.
    TStatePtr pFlat(new CElementStateCtm(pClip, CTransformMatrix(1, 2, 2, 4, 0, 0)));
    CObjectPtr<CElementStateTerminal> pA(new CElementStateTerminal(pFlat, c_move));
    CObjectPtr<CElementStateTerminal> pB(new CElementStateTerminal(pFlat, c_move));

    // The copying for A comes before the inversion is tried, so a false result does not mean an
    // untouched tree. The copies equal their originals, so A keeps its matrix and its place on the
    // page.
    EXPECT_FALSE(pA->SetConcatenatedCtmBeforeClipping(c_scale2));
    // Runs on the chain the first call left behind, and must refuse for the same reason.
    EXPECT_FALSE(pA->TransformBeforeClipping(c_scale2));
    EXPECT_EQ(pA->GetMatrix(), c_move);
    // Shared states were copied for A before Q turned out singular; B is untouched.
    EXPECT_NE(pA->GetParent(), pFlat.get());
    EXPECT_TRUE(*pA->GetParent() == *pFlat);
    // B still hangs on the original state, so the refused calls on A did not reach it.
    EXPECT_EQ(pB->GetParent(), pFlat.get());
    ExpectInvariant(pRoot);
}

TEST(EditState, AStateHeldOutsideTheTreeCountsAsShared)
{
    // An extractor still reading under the clip holds it: what it puts there later must
    // not move with an element moved now.
    TStatePtr pRoot(new CElementStateCtm(nullptr, CTransformMatrix::Identity));
    // pCurrent is kept on purpose. A is the clip's only child, so it is this extra reference, not
    // a second element, that makes the state shared.
    TStatePtr pCurrent(new CElementStateClipPath(pRoot, ePDFFillNonZero, Rectangle(0, 0, 1, 1)));
    CObjectPtr<CElementStateTerminal> pA(new CElementStateTerminal(pCurrent, CTransformMatrix::Identity));

    ASSERT_TRUE(pA->TransformBeforeClipping(c_move));
    ExpectNear(Ctm(*pA), c_move);
    // A moved over to a copy of the clip, while the held original stays under the root.
    EXPECT_NE(pA->GetParent(), pCurrent.get());
    EXPECT_EQ(pCurrent->GetParent(), pRoot.get());
    // The original is now a clip without children, ready for whatever its holder attaches next at
    // the old position.
    EXPECT_EQ(pCurrent->GetChildCount(), 0);
    EXPECT_EQ(Ctm(*pCurrent), CTransformMatrix::Identity);
    ExpectInvariant(pRoot);
}

TEST(EditState, AClipAtTheRootGetsANewRootAboveIt)
{
    // Declared outside the block so that it outlives pClipRoot. After the block the terminal is
    // the one holder of the clip, which is therefore moved and not copied.
    CObjectPtr<CElementStateTerminal> pTerminal;
    {
        TStatePtr pClipRoot(new CElementStateClipPath(nullptr, ePDFFillNonZero, Rectangle(0, 0, 1, 1)));
        pTerminal = new CElementStateTerminal(pClipRoot, c_rotate);
    }
    // InjectParentStateCtm returns null for a state without a parent, so a clip at the root needs
    // its own handling: a new CTM state becomes the root and the clip is attached below it.
    ASSERT_TRUE(pTerminal->TransformBeforeClipping(c_move));
    ExpectNear(Ctm(*pTerminal), Times(c_move, c_rotate));
    CElementState* pClip = pTerminal->GetParent();
    // Checked with ASSERT because the next line reads through this pointer.
    ASSERT_NE(pClip->GetParent(), nullptr);
    EXPECT_EQ(pClip->GetParent()->GetParent(), nullptr);
    // A second operation on the same chain: the clip now has a parent whose matrix is no longer
    // identity, and this must be taken into account to arrive at the requested CTM.
    ASSERT_TRUE(pTerminal->SetConcatenatedCtmBeforeClipping(c_scale2));
    ExpectNear(Ctm(*pTerminal), c_scale2);
}

} // namespace
