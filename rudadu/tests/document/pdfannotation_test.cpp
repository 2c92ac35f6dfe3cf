// The annotation base: a new annotation of a subtype keeps its rectangle and appearances
// until it is stored; a bound annotation keeps the rectangle and appearances its
// dictionary has, and setting the same rectangle leaves it unmodified.
#include <rudadu/document/pdfannotation.h>

#include "document/pdfdoc_testutil.h"

#include <gtest/gtest.h>

using namespace PDF;
using pdfdoctest::Array;
using pdfdoctest::Dict;
using pdfdoctest::Int;
using pdfdoctest::Name;

TEST(PdfAnnotation, NewAnnotationOfASubtype)
{
    EXPECT_EQ(CAnnotation::Create(static_cast<char const*>(nullptr)), nullptr);
    EXPECT_EQ(CAnnotation::Create(""), nullptr);
    RUV::CObjectPtr<CAnnotation> const pText(CAnnotation::Create("Text"));
    ASSERT_NE(pText.get(), nullptr);
    EXPECT_EQ(pText->GetObject(), nullptr);
    EXPECT_TRUE(pText->IsModified());
    pText->SetRect(CRect(5, 6, 1, 2));
    // Stored normalised.
    EXPECT_EQ(pText->GetRect().left, 1);
    EXPECT_EQ(pText->GetRect().top, 6);
    // Without a document there is nothing to write into, and the entries stay pending.
    EXPECT_EQ(pText->Store(nullptr), nullptr);
    EXPECT_TRUE(pText->IsModified());
}

TEST(PdfAnnotation, BoundAnnotationKeepsItsEntries)
{
    CObjectPtr const pNormal = Dict({{"Type", Name("XObject")}});
    CObjectPtr const pAnnot = Dict({{"Type", Name("Annot")},
                                    {"Subtype", Name("Square")},
                                    {"Rect", Array({Int(0), Int(0), Int(10), Int(10)})},
                                    {"AP", Dict({{"N", pNormal}})}});
    RUV::CObjectPtr<CAnnotation> const pAnnotation(CAnnotation::Create(pAnnot.get(), nullptr));
    ASSERT_NE(pAnnotation.get(), nullptr);
    EXPECT_FALSE(pAnnotation->IsModified());
    pAnnotation->SetRect(CRect(0, 0, 10, 10));
    EXPECT_FALSE(pAnnotation->IsModified());

    CObjectPtr const pDown = Dict({{"Type", Name("XObject")}});
    pAnnotation->SetAppearance(CAnnotation::eAppearanceDown, "On", pDown);
    EXPECT_TRUE(pAnnotation->IsModified());
    pAnnotation->SetRect(CRect(1, 2, 3, 4));
    EXPECT_EQ(pAnnotation->Store(nullptr), pAnnot.get());
    EXPECT_FALSE(pAnnotation->IsModified());
    EXPECT_EQ(pAnnot->GetEntry("Subtype")->GetName(), std::string("Square"));
    CObjectPtr const pAP = pAnnot->GetEntry("AP");
    EXPECT_EQ(pAP->GetEntry("N").get(), pNormal.get());
    EXPECT_EQ(pAP->GetEntry("D")->GetEntry("On").get(), pDown.get());
    EXPECT_EQ(CRect(pAnnot->GetEntry("Rect")).right, 3);
    // A rectangle of the wrong kind reads as none: any rectangle then sets it.
    CObjectPtr const pOdd = Dict({{"Subtype", Name("Link")}, {"Rect", Name("Bad")}});
    RUV::CObjectPtr<CAnnotation> const pOddAnnotation(CAnnotation::Create(pOdd.get(), nullptr));
    pOddAnnotation->SetRect(CRect());
    EXPECT_TRUE(pOddAnnotation->IsModified());
}
