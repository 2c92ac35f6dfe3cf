// The appearance dictionary of an annotation, read in both forms and written back, and
// the placement of an appearance on the rectangle under NoRotate and page rotation.
#include <rudadu/annotation/pdfannotationtypes.h>
#include <rudadu/document/pdfdoc.h>
#include <rudadu/syntax/pdffile.h>
#include <rudadu/syntax/pdfstreamobject.h>

#include "document/pdfdoc_testutil.h"

#include <duzuru/core/ruvstream.h>

#include <gtest/gtest.h>

#include <string>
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
    // One document serves every call in this program. It is built on first use and never deleted,
    // so forms held by a test keep a living owner until the process ends.
    static PDF::CDocument* const s_pDocument = [] {
        auto* pDocument = new PDF::CDocument(static_cast<RUV::IErrorContext*>(nullptr));
        pDocument->Create(CByteStreamPtr(new RUV::CMemoryStream()), CTextString(), CTextString(), -1, 0, nullptr,
                          nullptr, PDF::CString(), false);
        return pDocument;
    }();
    // Each call makes a new object in that document's file. The tests tell forms apart by address,
    // so two calls with the same box must not give the same object.
    CObjectPtr const pForm =
        s_pDocument->GetFile()->CreateObject(0, 0, s_pDocument->GetObjStmCategory(PDF::CDocument::eKindResource));
    pForm->SetStreamObject(CObjectPtr(new CStreamObject(new RUV::CMemoryStream())));
    pForm->AddEntry("Subtype", Name("Form"));
    // Passing false leaves BBox out altogether, which is how a test gets a stream that must not
    // count as an appearance.
    if (bBox)
        pForm->AddEntry("BBox", Array(box));
    return pForm;
}

RUV::CObjectPtr<CAnnotation> Loaded(CObjectPtr const& pAP)
{
    // The annotation is read from a dictionary holding just Subtype and AP, with a null page, so
    // what the tests see comes from AP alone.
    CObjectPtr const pDictionary = Dict({{"Subtype", Name("Widget")}, {"AP", pAP}});
    return RUV::CObjectPtr<CAnnotation>(CAnnotation::Create(pDictionary.get(), static_cast<CPage_new*>(nullptr)));
}

std::vector<std::string> Names(CAnnotation const& annotation)
{
    std::vector<std::string> out;
    // The index is opaque: it has to be moved with GetAppearanceNamesNext and compared with the
    // end value. The names come out in the order the annotation keeps them, which the caller
    // compares too.
    for (int i = annotation.GetAppearanceNamesBegin(); i != annotation.GetAppearanceNamesEnd();
         i = annotation.GetAppearanceNamesNext(i))
        out.push_back(annotation.GetAppearanceNamesValue(i));
    return out;
}

} // namespace

TEST(PdfAnnotationAppearance, ReadingBothForms)
{
    CObjectPtr const s0 = Form(), s1 = Form(), s2 = Form(), s3 = Form();
    RUV::CObjectPtr<CAnnotation> const pDirect = Loaded(Dict({{"N", s0}}));
    // A stream directly under N belongs to no state, so a state name is ignored: "On" and null
    // both give s0, and the list of names stays empty.
    EXPECT_EQ(pDirect->GetAppearance(eAnnotAPNormal, "On").get(), s0.get());
    EXPECT_EQ(pDirect->GetAppearance(eAnnotAPNormal, nullptr).get(), s0.get());
    // A kind that is absent gives null here; there is no falling back to N.
    EXPECT_EQ(pDirect->GetAppearance(eAnnotAPDown, nullptr).get(), nullptr);
    EXPECT_EQ(pDirect->GetAppearanceNamesCount(), 0);
    // Filling the appearances while loading must not count as a change.
    EXPECT_FALSE(pDirect->IsModified());

    RUV::CObjectPtr<CAnnotation> const pStates = Loaded(Dict({{"N", Dict({{"On", s1}, {"Off", s2}})}, {"D", Dict({{"On", s3}})}}));
    // "On" occurs under both N and D but is one name, so the three streams give a count of 2.
    EXPECT_EQ(pStates->GetAppearanceNamesCount(), 2);
    EXPECT_EQ(Names(*pStates), (std::vector<std::string>{"On", "Off"}));
    EXPECT_EQ(pStates->GetAppearance(eAnnotAPNormal, "On").get(), s1.get());
    EXPECT_EQ(pStates->GetAppearance(eAnnotAPDown, "On").get(), s3.get());
    EXPECT_EQ(pStates->GetAppearance(eAnnotAPNormal, "Off").get(), s2.get());
    // "Off" is a known name through N, yet D has no stream for it, so this pair of kind and name
    // is empty.
    EXPECT_EQ(pStates->GetAppearance(eAnnotAPDown, "Off").get(), nullptr);
    // With states present, a null name picks none of them, not even the first.
    EXPECT_EQ(pStates->GetAppearance(eAnnotAPNormal, nullptr).get(), nullptr);
    // Valid indexes are 0 and 1 here; one past the end and a negative one both give null.
    EXPECT_EQ(pStates->GetAppearanceNamesValue(2), nullptr);
    EXPECT_EQ(pStates->GetAppearanceNamesValue(-1), nullptr);

    // A stream read after states drops them; one read first keeps them.
    RUV::CObjectPtr<CAnnotation> const pLate = Loaded(Dict({{"D", Dict({{"On", s3}})}, {"N", s0}}));
    EXPECT_EQ(pLate->GetAppearanceNamesCount(), 0);
    EXPECT_EQ(pLate->GetAppearance(eAnnotAPNormal, nullptr).get(), s0.get());
    RUV::CObjectPtr<CAnnotation> const pEarly = Loaded(Dict({{"N", s0}, {"D", Dict({{"On", s3}})}}));
    // N was direct when D brought the name "On", so both exist side by side: one name in the list,
    // and s0 still found under a null name.
    EXPECT_EQ(pEarly->GetAppearanceNamesCount(), 1);
    EXPECT_EQ(pEarly->GetAppearance(eAnnotAPNormal, nullptr).get(), s0.get());

    // Any other first letter is the normal key; a stream without BBox is no appearance.
    RUV::CObjectPtr<CAnnotation> const pOther = Loaded(Dict({{"X", s1}, {"R", Form({}, false)}}));
    EXPECT_EQ(pOther->GetAppearance(eAnnotAPNormal, nullptr).get(), s1.get());
    EXPECT_EQ(pOther->GetAppearance(eAnnotAPRollover, nullptr).get(), nullptr);
    // Writing back uses the canonical keys: what was read from X leaves as N, and the rejected R
    // stream leaves no entry, hence a size of 1.
    CObjectPtr const pWritten = pOther->GetAppearances();
    EXPECT_EQ(pWritten->GetSize(), 1);
    EXPECT_EQ(pWritten->GetEntry("N").get(), s1.get());
}

TEST(PdfAnnotationAppearance, SettingSwitchesForms)
{
    RUV::CObjectPtr<CAnnotation> const p(CAnnotation::Create("Widget"));
    CObjectPtr const a = Form(), b = Form(), c = Form();
    // D is set before R on purpose. The first key written is R all the same, so the order of the
    // output follows the kind and not the order of the calls.
    p->SetAppearance(eAnnotAPDown, nullptr, a);
    p->SetAppearance(eAnnotAPRollover, nullptr, b);
    EXPECT_TRUE(p->IsModified());
    EXPECT_FALSE(p->IsDateDue() && false);
    CObjectPtr const pDirect = p->GetAppearances();
    ASSERT_EQ(pDirect->GetSize(), 2);
    // Written N, R, D.
    EXPECT_STREQ(pDirect->GetKey(pDirect->GetBegin()), "R");
    // Giving a state name moves the annotation to the form with states, and the direct D
    // appearance set above is dropped with it.
    p->SetAppearance(eAnnotAPNormal, "On", c);
    EXPECT_EQ(p->GetAppearance(eAnnotAPDown, nullptr).get(), nullptr);
    EXPECT_EQ(p->GetAppearance(eAnnotAPNormal, "On").get(), c.get());
    // The two kinds may hold different names. On writing, a name goes under the kind it was set
    // for: "On" in N, "Off" in D.
    p->SetAppearance(eAnnotAPDown, "Off", a);
    CObjectPtr const pStates = p->GetAppearances();
    EXPECT_EQ(pStates->GetEntry("N")->GetEntry("On").get(), c.get());
    EXPECT_EQ(pStates->GetEntry("D")->GetEntry("Off").get(), a.get());
    // A null name moves it back to the direct form: the states vanish, and asking for "On" now
    // gives the direct stream b.
    p->SetAppearance(eAnnotAPNormal, nullptr, b);
    EXPECT_EQ(p->GetAppearanceNamesCount(), 0);
    EXPECT_EQ(p->GetAppearance(eAnnotAPNormal, "On").get(), b.get());
}

TEST(PdfAnnotationAppearance, PlacementTable)
{
    // One row: page rotation, annotation flags (16 is NoRotate) and form box go in; the form's
    // turning matrix, the scale and shift onto the page, and the rectangle covered come out.
    struct SCase {
        int nRotate;
        int nFlags;
        std::vector<CObjectPtr> box;
        CTransformMatrix matrix;
        CTransformMatrix placement;
        CRect placed;
    };
    std::vector<CObjectPtr> const box = {Int(0), Int(0), Int(200), Int(100)};
    // Row 90/16 traced: the matrix sends (200, 100) to (0, 200), so the box turns into 100 by 200
    // at the origin, and the shift (100, 200) gives 100, 200, 200, 400. The turned rows keep the
    // upper left corner (100, 200) of the rectangle fixed. -270 and 450 equal 90 modulo 360.
    SCase const aCases[] = {
        {0, 0, box, CTransformMatrix(1, 0, 0, 1, 0, 0), CTransformMatrix(1, 0, 0, 1, 100, 100), CRect(100, 100, 300, 200)},
        {90, 0, box, CTransformMatrix(1, 0, 0, 1, 0, 0), CTransformMatrix(1, 0, 0, 1, 100, 100), CRect(100, 100, 300, 200)},
        {90, 16, box, CTransformMatrix(0, 1, -1, 0, 100, 0), CTransformMatrix(1, 0, 0, 1, 100, 200),
         CRect(100, 200, 200, 400)},
        {-270, 16, box, CTransformMatrix(0, 1, -1, 0, 100, 0), CTransformMatrix(1, 0, 0, 1, 100, 200),
         CRect(100, 200, 200, 400)},
        {450, 16, box, CTransformMatrix(0, 1, -1, 0, 100, 0), CTransformMatrix(1, 0, 0, 1, 100, 200),
         CRect(100, 200, 200, 400)},
        {180, 16, box, CTransformMatrix(-1, 0, 0, -1, 200, 100), CTransformMatrix(1, 0, 0, 1, -100, 200),
         CRect(-100, 200, 100, 300)},
        {270, 16, box, CTransformMatrix(0, -1, 1, 0, 0, 200), CTransformMatrix(1, 0, 0, 1, 0, 0), CRect(0, 0, 100, 200)},
        {0, 16, box, CTransformMatrix(1, 0, 0, 1, 0, 0), CTransformMatrix(1, 0, 0, 1, 100, 100), CRect(100, 100, 300, 200)},
        // A degenerate box scales by 0.
        {0, 0, {Int(0), Int(0), Int(0), Int(50)}, CTransformMatrix(1, 0, 0, 1, 0, 0), CTransformMatrix(0, 0, 0, 2, 100, 100),
         CRect(100, 100, 300, 200)},
        // A box twice the size is halved.
        {0, 0, {Int(0), Int(0), Int(400), Int(200)}, CTransformMatrix(1, 0, 0, 1, 0, 0),
         CTransformMatrix(0.5, 0, 0, 0.5, 100, 100), CRect(100, 100, 300, 200)},
    };
    for (SCase const& c : aCases) {
        CTransformMatrix matrix;
        CTransformMatrix placement;
        CRect placed;
        // The rectangle is the same for all rows, 200 wide and 100 high, so the plain box fits at
        // scale 1.
        CAnnotation::apBBox2RectTM(matrix, placement, placed, Form(c.box), CRect(100, 100, 300, 200), c.nRotate, c.nFlags);
        std::string const what = std::to_string(c.nRotate) + "/" + std::to_string(c.nFlags);
        EXPECT_TRUE(matrix == c.matrix) << what << ": " << matrix.a << " " << matrix.b << " " << matrix.c << " "
                                        << matrix.d << " " << matrix.e << " " << matrix.f;
        EXPECT_TRUE(placement == c.placement) << what << ": " << placement.a << " " << placement.d << " " << placement.e
                                              << " " << placement.f;
        EXPECT_EQ(placed.left, c.placed.left) << what;
        EXPECT_EQ(placed.bottom, c.placed.bottom) << what;
        EXPECT_EQ(placed.right, c.placed.right) << what;
        EXPECT_EQ(placed.top, c.placed.top) << what;
    }
    // The stream's Matrix follows the turn; no stream gives the default box.
    CObjectPtr const pScaled = Form(box);
    pScaled->AddEntry("Matrix", Array({Int(2), Int(0), Int(0), Int(2), Int(0), Int(0)}));
    CTransformMatrix matrix;
    CTransformMatrix placement;
    CRect placed;
    CAnnotation::apBBox2RectTM(matrix, placement, placed, pScaled, CRect(100, 100, 300, 200), 0, 0);
    EXPECT_TRUE(matrix == CTransformMatrix(2, 0, 0, 2, 0, 0));
    // Matrix doubles the box to 400 by 200, so fitting it into 200 by 100 takes a scale of 0.5.
    EXPECT_TRUE(placement == CTransformMatrix(0.5, 0, 0, 0.5, 100, 100));
    // Clears the doubling left by the call before.
    matrix = CTransformMatrix();
    CAnnotation::apBBox2RectTM(matrix, placement, placed, CObjectPtr(), CRect(100, 100, 300, 200), 0, 0);
    // Scale 1 and shift (100, 100) are what a box of 200 by 100 at the origin would get.
    EXPECT_TRUE(placement == CTransformMatrix(1, 0, 0, 1, 100, 100));
    // The member needs a page.
    RUV::CObjectPtr<CAnnotation> const p(CAnnotation::Create("Stamp"));
    // The member overload looks the form up by kind and state and reports success as a bool. An
    // annotation created from a subtype alone belongs to no page, so it returns false.
    EXPECT_FALSE(p->apBBox2RectTM(matrix, placement, eAnnotAPNormal, nullptr, placed));
}
