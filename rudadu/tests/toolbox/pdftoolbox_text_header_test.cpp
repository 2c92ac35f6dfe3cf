// The toolbox text header stands alone, and its text of fragments lives beside the text
// run of the extraction without either name leaking into the other's namespace.
#include <rudadu/toolbox/pdftoolbox_text.h>

#include <rudadu/font/pdftext.h>

#include <gtest/gtest.h>

#include <type_traits>

namespace {

TEST(ToolboxTextHeader, FragmentTextAndTextRunAreDistinct)
{
    static_assert(!std::is_same_v<PDF::TBX::CText, PDF::CText>);
    static_assert(std::is_base_of_v<RUV::CObject, PDF::TBX::CText>);
    static_assert(std::is_base_of_v<RUV::CObject, PDF::TBX::CTextFragment>);
    static_assert(std::is_base_of_v<RUV::CObject, PDF::TBX::CTextGenerator>);
    PDF::TBX::CTextFragment::CTextState const state;
    EXPECT_TRUE(state.m_bDefaultFill);
    EXPECT_EQ(state.m_pFont, nullptr);
    EXPECT_EQ(state.m_dHorizontalScaling, 1.0);
    EXPECT_EQ(state.m_dFontSize, 1.0);
    EXPECT_EQ(state.m_dLeading, 0.0);
    EXPECT_FALSE(state.m_bPositioned);
    EXPECT_FALSE(state.m_fill.Paints());
    EXPECT_FALSE(state.m_stroke.Paints());
}

} // namespace
