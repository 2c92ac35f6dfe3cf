// The tagging header stands alone, and the tagger accepts the generators of the
// format-neutral layer (which the toolbox's content generator derives from) as they are.
#include <rudadu/toolbox/pdftoolbox_tagging.h>

#include <rudadu/content/pdfcontentgen.h>
#include <rudadu/pdfdoc/pdfdoccontentgenerator.h>

#include <gtest/gtest.h>

#include <type_traits>

namespace {

TEST(ToolboxTaggingHeader, TaggerTakesTheLayersGenerators)
{
    static_assert(std::is_base_of_v<RUV::CObject, PDF::TBX::CMCIDTagger>);
    static_assert(std::is_convertible_v<PDFDOC::CContentGenerator*, PDF::CContentGenerator*>);
    static_assert(std::is_move_constructible_v<PDF::COutParentTree>);
    RUV::CObjectPtr<PDF::TBX::CMCIDTagger> const pTagger(new PDF::TBX::CMCIDTagger());
    EXPECT_EQ(pTagger->GetNextMCID(), 0);
    EXPECT_FALSE(pTagger->IsOpen());
    PDF::TBX::CParentTreeTracker const tracker;
    EXPECT_FALSE(tracker.HasTrackedElements());
}

} // namespace
