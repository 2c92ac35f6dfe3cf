// The toolbox header stands alone and its types have the shape callers rely on.
#include <rudadu/toolbox/pdftoolbox.h>

#include <gtest/gtest.h>

#include <type_traits>

namespace {

// The base-class checks are static_asserts, so a changed hierarchy stops the build. What is left
// for run time are the state values, cast to int so that they compare as plain numbers.
TEST(ToolboxHeader, TypesAreUsableWhereTheFormatNeutralRecordsAre)
{
    static_assert(std::is_base_of_v<DOC::CPaint, PDF::TBX::CPaint>);
    static_assert(std::is_base_of_v<DOC::CStrokeParams, PDF::TBX::CStrokeParams>);
    static_assert(std::is_base_of_v<PDF::TBX::CContent, PDF::TBX::CPage>);
    static_assert(std::is_base_of_v<PDF::TBX::CContent, PDF::TBX::CGroup>);
    static_assert(std::is_base_of_v<PDF::CSplMrgInputDocument, PDF::TBX::CInputDocument>);
    static_assert(std::is_base_of_v<PDF::CSplMrgOutputDocument, PDF::TBX::COutputDocument>);
    // The states are separate bits, so they can be joined: closed and needs-save together are
    // 0x1002.
    EXPECT_EQ(int(PDF::TBX::CContent::eContentUnchecked), 1);
    EXPECT_EQ(int(PDF::TBX::CContent::eContentNeedsSave), 2);
    EXPECT_EQ(int(PDF::TBX::CContent::eContentClosed), 0x1000);
}

TEST(ToolboxHeader, CopiersStandOnTheSplitMergeCopier)
{
    static_assert(std::is_base_of_v<PDF::CSplMrgCopier, PDF::TBX::CCopier>);
    static_assert(std::is_base_of_v<PDF::TBX::CCopier, PDF::TBX::CFormFieldCopier>);
    static_assert(std::is_base_of_v<PDF::CContentItemCopier, PDF::TBX::CCopyGroupCICopier>);
    // The two masks share no bit, so testing flags against one cannot pick up the other.
    EXPECT_EQ(PDF::TBX::CCopier::c_nFlattenMask, 0xA1C0u);
    EXPECT_EQ(PDF::TBX::CCopier::c_nCopyAnnotsMask, 0x4007u);
    // 0.5 is exact in binary, so the scale has to come back unrounded.
    EXPECT_DOUBLE_EQ(PDF::TBX::CDACopier(0.5).GetScale(), 0.5);
}

} // namespace
