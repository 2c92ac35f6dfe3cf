// Borders of annotations: the Border array and the BS dictionary read and written, dash
// patterns, and the border effect.
#include <rudadu/document/pdfannotation.h>
#include <rudadu/document/pdfannotborder.h>

#include "document/pdfdoc_testutil.h"

#include <gtest/gtest.h>

using namespace PDF;
using pdfdoctest::Array;
using pdfdoctest::Dict;
using pdfdoctest::Int;
using pdfdoctest::Name;

namespace {

// Makes a number object with a fraction, for the values that Int cannot carry, such as a width of
// 2.5. The returned pointer takes the new object over at once.
CObjectPtr Real(double d)
{
    return CObjectPtr(new CRealObject(d));
}

// Reads each element through GetRealValue, so integers and reals compare alike and a test can name
// plain doubles. The pointer must hold an array, as it is used unchecked; an empty array gives an
// empty vector.
std::vector<double> Numbers(CObjectPtr const& pArray)
{
    std::vector<double> out;
    for (int i = 0; i < pArray->GetSize(); ++i)
        out.push_back(pArray->GetAt(i)->GetRealValue());
    return out;
}

} // namespace

TEST(PdfAnnotBorder, BorderArray)
{
    // One row: the array to read, the width and dash count expected after construction, and
    // whether Load accepts the array.
    struct SCase {
        CObjectPtr pArray;
        double dWidth;
        int nDashes;
        bool bLoads;
    };
    // Rows with a dash array of [3 0] or [0 0] are refused as a whole and leave width 0, not the
    // default 1. An array too short to hold a width, or none at all, counts as loaded and keeps
    // width 1 without dashes.
    SCase const aCases[] = {
        {Array({Int(0), Int(0), Int(2)}), 2, 0, true},
        {Array({Int(0), Int(0), Int(1), Array({Int(3), Int(2)})}), 1, 2, true},
        {Array({Int(0), Int(0), Int(1), Array({Int(3), Int(0)})}), 0, 0, false},
        {Array({Int(0), Int(0), Int(1), Array({Int(0), Int(0)})}), 0, 0, false},
        {Array({Int(0), Int(0)}), 1, 0, true},
        {CObjectPtr(), 1, 0, true},
    };
    for (SCase const& c : aCases) {
        CObjectPtr pArray = c.pArray;
        CAnnotBorder const border(nullptr, pArray);
        EXPECT_EQ(border.m_dWidth, c.dWidth);
        EXPECT_EQ(border.m_nDashCount, c.nDashes);
        // The constructor has no result to check, so a second border runs Load on the same array
        // and shows whether it was accepted.
        CAnnotBorder probe(nullptr);
        EXPECT_EQ(probe.Load(c.pArray), c.bLoads);
    }
    CObjectPtr pArray = Array({Int(0), Int(0), Int(2)});
    CAnnotBorder const two(nullptr, pArray);
    // The conversion writes the border back. Without dashes the array ends after the width, and
    // the width is a real although it was read from the integer 2.
    CObjectPtr const pWritten = static_cast<CObjectPtr>(two);
    EXPECT_EQ(Numbers(pWritten), (std::vector<double>{0, 0, 2}));
    EXPECT_TRUE(pWritten->GetAt(2)->IsReal());
    EXPECT_FALSE(two.IsDefault());
    EXPECT_TRUE(static_cast<bool>(two));
    // More than 16 dashes: the first 16.
    std::vector<CObjectPtr> dashes;
    for (int i = 1; i <= 20; ++i)
        dashes.push_back(Int(i));
    pArray = Array({Int(0), Int(0), Int(1), Array(dashes)});
    CAnnotBorder const many(nullptr, pArray);
    EXPECT_EQ(many.m_nDashCount, 16);
    // The dash array is the fourth element, and the limit of 16 holds for what is written as well
    // as for what is kept.
    EXPECT_EQ(Numbers(static_cast<CObjectPtr>(many)->GetAt(3)).size(), 16u);
}

TEST(PdfAnnotBorder, BorderStyle)
{
    // A dashed style without a pattern gets one dash of 3 and width 1. These are defaults, so
    // writing gives a dictionary with S alone.
    CObjectPtr pStyle = Dict({{"S", Name("D")}});
    CAnnotBorderStyle const dashed(nullptr, pStyle);
    EXPECT_EQ(dashed.m_dWidth, 1);
    EXPECT_EQ(dashed.m_style, eBorderDashed);
    ASSERT_EQ(dashed.m_nDashCount, 1);
    EXPECT_EQ(dashed.m_aDashes[0], 3);
    EXPECT_FALSE(dashed.IsDefault());
    EXPECT_TRUE(dashed.IsDashed());
    CObjectPtr const pWritten = static_cast<CObjectPtr>(dashed);
    EXPECT_EQ(pWritten->GetSize(), 1);
    EXPECT_STREQ(pWritten->GetEntry("S")->GetName(), "D");

    pStyle = Dict({{"S", Name("D")}, {"D", Array({Int(4), Int(2)})}});
    CAnnotBorderStyle const fourTwo(nullptr, pStyle);
    EXPECT_EQ(Numbers(static_cast<CObjectPtr>(fourTwo)->GetEntry("D")), (std::vector<double>{4, 2}));

    // The pattern is read and kept for a beveled border too, but D is written just for a dashed
    // one. W appears here because 2.5 differs from the default 1.
    pStyle = Dict({{"S", Name("B")}, {"D", Array({Int(4), Int(2)})}, {"W", Real(2.5)}});
    CAnnotBorderStyle const beveled(nullptr, pStyle);
    EXPECT_EQ(beveled.m_nDashCount, 2);
    EXPECT_FALSE(beveled.IsDashed());
    CObjectPtr const pBeveled = static_cast<CObjectPtr>(beveled);
    EXPECT_LT(pBeveled->GetIndex("D"), 0);
    EXPECT_EQ(pBeveled->GetEntry("W")->GetRealValue(), 2.5);
    EXPECT_STREQ(pBeveled->GetEntry("S")->GetName(), "B");

    // An unknown style name and a D that is no array fall back to the defaults, so nothing is left
    // to write.
    pStyle = Dict({{"S", Name("Q")}, {"D", Name("x")}});
    CAnnotBorderStyle const odd(nullptr, pStyle);
    EXPECT_EQ(odd.m_style, eBorderSolid);
    EXPECT_EQ(odd.m_nDashCount, 0);
    EXPECT_TRUE(odd.IsDefault());
    EXPECT_EQ(static_cast<CObjectPtr>(odd)->GetSize(), 0);
}

TEST(PdfAnnotBorder, DashPatternsMarkTheOwner)
{
    RUV::CObjectPtr<CAnnotation> const pAnnotation(new CAnnotation("Square"));
    RUV::CObjectPtr<CAnnotBorderStyle> const pStyle(new CAnnotBorderStyle(pAnnotation.get()));
    // A pattern of zeros alone clears the dashes and makes the style solid, yet it still marks the
    // annotation as modified.
    double const zeros[] = {0, 0};
    pStyle->SetDashPattern(zeros, 2);
    EXPECT_EQ(pStyle->m_nDashCount, 0);
    EXPECT_EQ(pStyle->m_style, eBorderSolid);
    EXPECT_TRUE(pAnnotation->IsModified());
    // A zero among other values is accepted here, whereas the Border array [3 0] above is refused.
    double const values[] = {2, 0, 1};
    pStyle->SetDashPattern(values, 3);
    EXPECT_EQ(pStyle->m_nDashCount, 3);
    EXPECT_EQ(pStyle->m_style, eBorderDashed);
    pStyle->SetDashPattern(values, 0);
    EXPECT_EQ(pStyle->m_nDashCount, 0);
    EXPECT_EQ(pStyle->m_style, eBorderSolid);
    std::vector<double> many(40, 1.0);
    pStyle->SetDashPattern(many.data(), many.size());
    EXPECT_EQ(pStyle->m_nDashCount, 16);
    // The calls above have already set the flag. Clearing it first makes the next check prove that
    // SetWidth sets it by itself.
    pAnnotation->SetModified(false);
    pStyle->SetWidth(3);
    EXPECT_TRUE(pAnnotation->IsModified());
}

TEST(PdfAnnotBorder, BorderEffect)
{
    CAnnotBorderEffect effect(Dict({{"S", Name("C")}, {"I", Int(1)}}));
    EXPECT_EQ(effect.m_effect, CAnnotBorderEffect::eCloudy);
    EXPECT_EQ(effect.m_dIntensity, 1);
    // An intensity of 2.5 does not make Load fail; it is replaced by 0. The constructor below
    // treats 3 the same way, while 1 and 1.5 are kept.
    EXPECT_TRUE(effect.Load(Dict({{"S", Name("C")}, {"I", Real(2.5)}})));
    EXPECT_EQ(effect.m_dIntensity, 0);
    CAnnotBorderEffect none(Dict({{"S", Name("S")}}));
    EXPECT_EQ(none.m_effect, CAnnotBorderEffect::eNone);
    EXPECT_EQ(none.m_dIntensity, 0);
    EXPECT_FALSE(none.Load(Dict({})));
    EXPECT_FALSE(none.Load(Dict({{"S", Int(1)}})));
    EXPECT_FALSE(none.Load(Dict({{"S", Name("C")}, {"I", Name("x")}})));
    EXPECT_FALSE(none.Load(CObjectPtr()));
    CAnnotBorderEffect const strong(CAnnotBorderEffect::eCloudy, 3);
    EXPECT_EQ(strong.m_dIntensity, 0);
    CObjectPtr const pStored = CAnnotBorderEffect(CAnnotBorderEffect::eCloudy, 1.5).Store();
    EXPECT_STREQ(pStored->GetEntry("S")->GetName(), "C");
    EXPECT_EQ(pStored->GetEntry("I")->GetRealValue(), 1.5);
    EXPECT_TRUE(CAnnotBorderEffect(CAnnotBorderEffect::eNone, 0) == CAnnotBorderEffect(Dict({{"S", Name("S")}})));
}
