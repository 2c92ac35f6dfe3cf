// The annotation base: a new annotation of a subtype keeps its rectangle and appearances
// until it is stored; a bound annotation keeps the rectangle and appearances its
// dictionary has, and setting the same rectangle leaves it unmodified. Without the
// annotation area's classes every subtype is held generically.
#include <rudadu/document/pdfannotation.h>

#include <rudadu/document/pdfpageobject.h>
#include <rudadu/document/pdfdoc.h>
#include <rudadu/syntax/pdffile.h>
#include <rudadu/syntax/pdfstreamobject.h>

#include <duzuru/core/ruvstream.h>

#include "document/pdfdoc_testutil.h"

#include <gtest/gtest.h>

#include <vector>

using namespace PDF;
using pdfdoctest::Array;
using pdfdoctest::Dict;
using pdfdoctest::Int;
using pdfdoctest::Name;

namespace {

// A form stream (indirect, as every stream) with its bounding box, in a scratch document.
CObjectPtr Form(std::vector<CObjectPtr> const& box = {Int(0), Int(0), Int(10), Int(10)}, bool bBox = true)
{
    static PDF::CDocument* const s_pDocument = [] {
        auto* pDocument = new PDF::CDocument(static_cast<RUV::IErrorContext*>(nullptr));
        pDocument->Create(CByteStreamPtr(new RUV::CMemoryStream()), CTextString(), CTextString(), -1, 0, nullptr,
                          nullptr, PDF::CString(), false);
        return pDocument;
    }();
    CObjectPtr const pForm =
        s_pDocument->GetFile()->CreateObject(0, 0, s_pDocument->GetObjStmCategory(PDF::CDocument::eKindResource));
    pForm->SetStreamObject(CObjectPtr(new CStreamObject(new RUV::CMemoryStream())));
    pForm->AddEntry("Subtype", Name("Form"));
    if (bBox)
        pForm->AddEntry("BBox", Array(box));
    return pForm;
}

} // namespace

TEST(PdfAnnotation, NewAnnotationOfASubtype)
{
    EXPECT_EQ(CAnnotation::Create(static_cast<char const*>(nullptr)), nullptr);
    EXPECT_EQ(CAnnotation::Create(""), nullptr);
    RUV::CObjectPtr<CAnnotation> const pText(CAnnotation::Create("Text"));
    ASSERT_NE(pText.get(), nullptr);
    EXPECT_EQ(pText->GetObject(), nullptr);
    EXPECT_FALSE(pText->IsModified());
    EXPECT_EQ(pText->GetType(), CAnnotation::eAnnotText);
    pText->SetRect(CRect(5, 6, 1, 2));
    EXPECT_TRUE(pText->IsModified());
    // Stored normalised.
    EXPECT_EQ(pText->GetRect().left, 1);
    EXPECT_EQ(pText->GetRect().top, 6);
    // Without a document there is nothing to write into; the fields stay, the flag is
    // cleared all the same.
    EXPECT_EQ(pText->Store(nullptr), nullptr);
    EXPECT_FALSE(pText->IsModified());
    EXPECT_EQ(pText->GetRect().left, 1);
}

TEST(PdfAnnotation, BoundAnnotationKeepsItsEntries)
{
    CObjectPtr const pNormal = Form();
    CObjectPtr const pAnnot = Dict({{"Type", Name("Annot")},
                                    {"Subtype", Name("Square")},
                                    {"Rect", Array({Int(0), Int(0), Int(10), Int(10)})},
                                    {"AP", Dict({{"N", pNormal}})}});
    RUV::CObjectPtr<CAnnotation> const pAnnotation(CAnnotation::Create(pAnnot.get(), static_cast<CPage_new*>(nullptr)));
    ASSERT_NE(pAnnotation.get(), nullptr);
    EXPECT_FALSE(pAnnotation->IsModified());
    pAnnotation->SetRect(CRect(0, 0, 10, 10));
    EXPECT_FALSE(pAnnotation->IsModified());

    // The direct normal appearance, whatever the state asked for.
    EXPECT_EQ(pAnnotation->GetAppearance(CAnnotation::eAppearanceNormal, "Any").get(), pNormal.get());
    CObjectPtr const pDown = Form();
    pAnnotation->SetAppearance(CAnnotation::eAppearanceDown, "On", pDown);
    EXPECT_TRUE(pAnnotation->IsModified());
    pAnnotation->SetRect(CRect(1, 2, 3, 4));
    EXPECT_EQ(pAnnotation->Store(nullptr), pAnnot.get());
    EXPECT_FALSE(pAnnotation->IsModified());
    EXPECT_EQ(pAnnot->GetEntry("Subtype")->GetName(), std::string("Square"));
    CObjectPtr const pAP = pAnnot->GetEntry("AP");
    // A state's appearance replaces the direct ones.
    EXPECT_LT(pAP->GetIndex("N"), 0);
    EXPECT_EQ(pAP->GetEntry("D")->GetEntry("On").get(), pDown.get());
    EXPECT_EQ(CRect(pAnnot->GetEntry("Rect")).right, 3);
    // A rectangle of the wrong kind reads as 0 0 0 0: setting that changes nothing,
    // any other rectangle does.
    CObjectPtr const pOdd = Dict({{"Subtype", Name("Link")}, {"Rect", Name("Bad")}});
    RUV::CObjectPtr<CAnnotation> const pOddAnnotation(CAnnotation::Create(pOdd.get(), static_cast<CPage_new*>(nullptr)));
    pOddAnnotation->SetRect(CRect());
    EXPECT_FALSE(pOddAnnotation->IsModified());
    pOddAnnotation->SetRect(CRect(0, 0, 1, 1));
    EXPECT_TRUE(pOddAnnotation->IsModified());
}
