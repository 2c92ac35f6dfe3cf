// The interpreter's save/restore stack: its depth limits and log texts, and the record of
// parameters read without being set (by getters only, across q and Q, kept by Reset).
#include <rudadu/pdfdocinterp/pdfdocgraphicsstatestack.h>

#include <rudadu/colour/pdfcolor.h>
#include <rudadu/content/pdfresources.h>

#include "content/pdfcontent_testutil.h"
#include "vorlex_test_records.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

namespace {

using PDFDOC::CGraphicsState;
using PDFDOC::CGraphicsStateStack;
using pdfcontenttest::CDocFixture;

// Used only for the failure message of the getter table below, so that a mismatch there shows
// parameter names and not just a mask.
std::string Names(uint32_t bits)
{
    RUV::CConcatenator<char> names(',');
    PDFDOC::getNames(names, bits);
    return static_cast<char const*>(names.GetString());
}

// A new stack already counts one level, so 99 saves reach the limit of 100 and the next one is
// refused.
TEST(PdfdocGraphicsStateStack, DepthOverflowAndUnderflow)
{
    CDocFixture fx;
    vorlex_test::CLogCapture log({"rudadu"}, RUV::Logging::error);
    CGraphicsStateStack stack(&fx.document);
    EXPECT_EQ(stack.GetDepth(), 1u);
    EXPECT_FALSE(stack.CanRestore());
    // The stack is itself a state and is compared directly; 0 means that no parameter differs.
    EXPECT_EQ(stack.GetInitial().PartialCompare(stack, 0xFFFFFFFF), 0u);
    stack.SetLineWidth(3.0);
    EXPECT_FALSE(stack.Restore());
    // A refused Restore must leave the current values alone: the width of 3 set before it is still
    // there.
    EXPECT_EQ(stack.m_StrokeShape.m_dLineWidth, 3.0);
    EXPECT_EQ(log.Count("ERROR: Graphics stack underflow"), 1);
    for (int i = 0; i < 99; ++i)
        ASSERT_TRUE(stack.Save()) << i;
    EXPECT_FALSE(stack.Save());
    EXPECT_EQ(stack.GetDepth(), 100u);
    EXPECT_EQ(log.Count("ERROR: Graphics state stack overflow"), 1);
    for (int i = 0; i < 99; ++i)
        ASSERT_TRUE(stack.Restore()) << i;
    // The capture counts over the whole test, so this second refusal brings the underflow count
    // from 1 to 2.
    EXPECT_FALSE(stack.Restore());
    EXPECT_EQ(log.Count("ERROR: Graphics stack underflow"), 2);
}

TEST(PdfdocGraphicsStateStack, UsedButNotSetOnlyByReading)
{
    CDocFixture fx;
    // A fresh state has every bit set: reads record nothing.
    CGraphicsStateStack fresh(&fx.document);
    fresh.GetFillPaint();
    fresh.GetCurrent();
    EXPECT_EQ(fresh.GetUsedButNotSet(), 0u);

    // An initial state without set bits (a form that fills without setting a colour).
    CGraphicsState initial(&fx.document);
    // This clears only the marks; the values stay readable, as the width of 1.0 further down
    // shows.
    initial.m_nSet = 0;
    CGraphicsStateStack stack(&fx.document, &initial);
    EXPECT_EQ(stack.GetSetParams(), 0u);
    stack.GetFillPaint();
    EXPECT_EQ(stack.GetUsedButNotSet(), 0x1E0u);
    // The record is a set of bits, so a repeated read changes nothing.
    stack.GetFillPaint();
    EXPECT_EQ(stack.GetUsedButNotSet(), 0x1E0u);
    // Setting never records; reading what was set records nothing.
    stack.SetStrokeColorSpace(stack.m_Fill.m_pColorSpace);
    // Without the setter before it this read would add more: only 0x1800 is new, because what the
    // colour space setter covered counts as set.
    stack.GetStrokePaint();
    EXPECT_EQ(stack.GetUsedButNotSet(), 0x1E0u | 0x1800u);
    EXPECT_EQ(stack.GetUncoloredPaint().m_Color.m_nCount, 1);
    EXPECT_EQ(stack.GetUsedButNotSet(), 0x1E0u | 0x1800u);

    // q w Q then a read: the width counts as not set again.
    CGraphicsStateStack qwq(&fx.document, &initial);
    // 0x7E000 is six bits, of which 0x2000 is the line width. The read inside the pair leaves that
    // bit out because the width was set there. Restore brings back the empty marks but keeps the
    // record, so the next read adds just 0x2000.
    qwq.Save();
    qwq.SetLineWidth(4.0);
    qwq.GetStrokeShape();
    EXPECT_EQ(qwq.GetUsedButNotSet(), 0x7E000u & ~0x2000u);
    qwq.Restore();
    EXPECT_EQ(qwq.GetStrokeShape().m_dLineWidth, 1.0);
    EXPECT_EQ(qwq.GetUsedButNotSet(), 0x7E000u);

    // The masks show which getters overlap. The text parameters, 0x5B80000, leave out leading
    // (0x400000), rendering mode (0x2000000) and knockout (0x8000000), which have getters of their
    // own, but include both bits of IsTextPainted.
    struct {
        uint32_t (*fn)(CGraphicsStateStack&);
        uint32_t bits;
    } const getters[] = {
        {[](CGraphicsStateStack& s) { s.GetColorParams(); return 0u; }, 0xF0000006},
        {[](CGraphicsStateStack& s) { s.GetFlatnessTolerance(); return 0u; }, 0x1},
        {[](CGraphicsStateStack& s) { s.GetSmoothnessTolerance(); return 0u; }, 0x8},
        {[](CGraphicsStateStack& s) { s.GetFillAlpha(); return 0u; }, 0x80},
        {[](CGraphicsStateStack& s) { s.GetFillOverprint(); return 0u; }, 0x100},
        {[](CGraphicsStateStack& s) { s.GetTextParams(); return 0u; }, 0x5B80000},
        {[](CGraphicsStateStack& s) { s.GetTextKnockout(); return 0u; }, 0x8000000},
        {[](CGraphicsStateStack& s) { s.GetLeading(); return 0u; }, 0x400000},
        {[](CGraphicsStateStack& s) { s.GetTextRenderingMode(); return 0u; }, 0x2000000},
        {[](CGraphicsStateStack& s) { return s.IsTextPainted() ? 1u : 0u; }, 0x1800000},
        {[](CGraphicsStateStack& s) { return s.Use(0x3); }, 0x3},
        {[](CGraphicsStateStack& s) { s.GetCurrent(); return 0u; }, 0xFFFFFFFF},
    };
    for (auto const& g : getters) {
        // The record only grows, so each getter needs its own stack for an exact comparison.
        CGraphicsStateStack s(&fx.document, &initial);
        g.fn(s);
        EXPECT_EQ(s.GetUsedButNotSet(), g.bits) << Names(g.bits);
    }
}

TEST(PdfdocGraphicsStateStack, ResetKeepsTheRecord)
{
    CDocFixture fx;
    CGraphicsState initial(&fx.document);
    // With leading as the one parameter not set, 0x400000 is the only bit that can be recorded.
    initial.m_nSet = CGraphicsState::eAll & ~CGraphicsState::eLeading;
    CGraphicsStateStack stack(&fx.document, &initial);
    stack.Save();
    stack.SetLeading(5);
    stack.Save();
    stack.Save();
    // Leading was set two levels down and both saves passed the mark on, so this read records
    // nothing.
    stack.GetLeading();
    EXPECT_EQ(stack.GetUsedButNotSet(), 0u);
    stack.Restore();
    stack.Restore();
    // The third Restore drops the level that set the leading, and its value falls back to 0.
    stack.Restore();
    EXPECT_EQ(stack.GetLeading(), 0.0);
    EXPECT_EQ(stack.GetUsedButNotSet(), 0x400000u);
    stack.Save();
    stack.Save();
    // Reset goes from depth 3 to 1 in one call and brings back the initial marks, while the bit
    // recorded earlier stays.
    EXPECT_TRUE(stack.Reset());
    EXPECT_EQ(stack.GetDepth(), 1u);
    EXPECT_EQ(stack.GetSetParams(), initial.GetSetParams());
    EXPECT_EQ(stack.GetUsedButNotSet(), 0x400000u);
}

} // namespace
