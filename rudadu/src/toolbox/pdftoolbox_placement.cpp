// Placing a painted group on a page: what cannot live inside a form XObject follows it
// onto the page, in the page's geometry: its structure elements name the page,
// destinations to the page it was copied from lead here, and its annotations (and those
// of the groups painted into it) join the page's "Annots" transformed.
#include <rudadu/toolbox/pdftoolbox.h>

#include <rudadu/document/pdfpage.h>
#include <rudadu/document/pdfpageobject.h>
#include <rudadu/syntax/pdffile.h>

#include <duzuru/core/ruvlog.h>

#include <cmath>
#include <numbers>

namespace PDF {
namespace TBX {

namespace {

constexpr int c_nNoZoom = 8;
constexpr int c_nNoRotate = 16;

bool IsSet(CObjectPtr const& p)
{
    return RUV::IsObjectAddress(p.get());
}

// The same PDF object: one instance, or one indirect object of one file.
bool IsSameObject(CObjectPtr const& pA, CObjectPtr const& pB)
{
    if (!IsSet(pA) || !IsSet(pB))
        return false;
    if (pA.get() == pB.get())
        return true;
    int const nA = pA->GetObjNumber();
    return nA > 0 && nA == pB->GetObjNumber() && pA->GetFile() == pB->GetFile();
}

// The matrix's rotation in whole degrees (0..359) and that rounded to a multiple of 90
// (0..360).
void Angles(RUV::CTransformMatrix const& matrix, int& nRotation, int& nQuarter)
{
    double const dDegrees = matrix.GetRotation() * 180.0 / std::numbers::pi;
    // A degenerate matrix has no rotation worth turning appearances for.
    int n = std::isfinite(dDegrees) ? static_cast<int>(std::trunc(std::fmod(dDegrees, 360.0))) : 0;
    if (n < 0)
        n += 360;
    nRotation = n;
    nQuarter = 90 * ((n + 45) / 90);
}

// 1 / factor, or 1 where that would write infinite or undefined coordinates.
double Unscale(double dFactor, char const* szAxis)
{
    double const dInverse = 1.0 / dFactor;
    if (dFactor == 0.0 || !std::isfinite(dFactor) || !std::isfinite(dInverse)) {
        RUV_LOG_ERROR("Annotation kept at its scale: the placement scales {} by {}.", szAxis, dFactor);
        return 1.0;
    }
    return dInverse;
}

double Number(CObjectPtr const& pArray, int nIndex)
{
    return pArray->GetAt(nIndex)->GetRealValue();
}

// A coordinate as written: one that overflowed is no number a reader could take.
CObjectPtr Real(double d)
{
    return CObjectPtr(new CRealObject(std::isfinite(d) ? d : 0.0));
}

bool IsFinite(RUV::CTransformMatrix const& m)
{
    for (double d : {m.a, m.b, m.c, m.d, m.e, m.f})
        if (!std::isfinite(d))
            return false;
    return true;
}

// The angle added to an entry (0 when absent), brought below 360.
CObjectPtr AddAngle(CObjectPtr const& pValue, int nQuarter)
{
    long long n = (IsSet(pValue) && pValue->IsNumber() ? pValue->GetIntegerValue() : 0) + nQuarter;
    n %= 360;
    if (n < 0)
        n += 360;
    return CObjectPtr(new CIntegerObject(static_cast<int>(n)));
}

// The rectangle "Rect" of the annotation, normalised; false without four numbers.
bool ReadRect(CObjectPtr const& pRect, double& x1, double& y1, double& x2, double& y2)
{
    if (!IsSet(pRect) || !pRect->IsArray() || pRect->GetSize() != 4)
        return false;
    for (int i = 0; i < 4; ++i)
        if (!pRect->GetAt(i)->IsNumber())
            return false;
    x1 = std::min(Number(pRect, 0), Number(pRect, 2));
    x2 = std::max(Number(pRect, 0), Number(pRect, 2));
    y1 = std::min(Number(pRect, 1), Number(pRect, 3));
    y2 = std::max(Number(pRect, 1), Number(pRect, 3));
    return true;
}

CObjectPtr RectObject(double x1, double y1, double x2, double y2)
{
    CObjectPtr const pRect(new CArrayObject());
    for (double d : {x1, y1, x2, y2})
        pRect->Add(Real(d));
    return pRect;
}

// Places one annotation dictionary with the placement matrix M.
void PlaceAnnotation(CObjectPtr const& pAnnot, PDF::CTransformMatrix const& m, double dScale, int nRotation,
                     int nQuarter, CObjectPtr const& pPage)
{
    CObjectPtr const pSubtype = pAnnot->GetEntry("Subtype");
    char const* const szSubtype = IsSet(pSubtype) && pSubtype->IsName() ? pSubtype->GetName() : "";
    std::string const subtype = szSubtype ? szSubtype : "";
    CObjectPtr const pFlags = pAnnot->GetEntry("F");
    int nFlags = IsSet(pFlags) && pFlags->IsInteger() ? pFlags->GetIntegerValue() : 0;
    // Notes keep their icon's size and orientation whatever the page does.
    if (subtype == "Text")
        nFlags |= c_nNoZoom | c_nNoRotate;
    bool const bNoZoom = (nFlags & c_nNoZoom) != 0;
    bool const bNoRotate = (nFlags & c_nNoRotate) != 0;
    int nStampRotate = 0;
    if (subtype == "Stamp") {
        CObjectPtr const pRotate = pAnnot->GetEntry("Rotate");
        nStampRotate = IsSet(pRotate) && pRotate->IsNumber() ? pRotate->GetIntegerValue() : 0;
    }

    PDF::CTransformMatrix t = m;
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    bool const bRect = ReadRect(pAnnot->GetEntry("Rect"), x1, y1, x2, y2);
    if (bRect) {
        // The corner the annotation hangs from: the upper left, or for a turned stamp the
        // corner that is upper left as it is shown.
        RUV::CPoint anchor{x1, y2};
        if (nStampRotate == 90)
            anchor = RUV::CPoint{x1, y1};
        else if (nStampRotate == 180)
            anchor = RUV::CPoint{x2, y1};
        else if (nStampRotate == 270)
            anchor = RUV::CPoint{x2, y2};
        if (bNoZoom || bNoRotate) {
            // T maps the anchor as M does, without M's scaling or turn.
            t.Translate(anchor.x, anchor.y);
            double const dAngle = t.GetRotation();
            t.Rotate(-dAngle);
            if (bNoZoom)
                t.Scale(Unscale(t.a, "x"), Unscale(t.d, "y"));
            if (!bNoRotate)
                t.Rotate(dAngle);
            t.Translate(-anchor.x, -anchor.y);
        }
        if (bNoZoom && bNoRotate) {
            double const w = x2 - x1;
            double const h = y2 - y1;
            RUV::CPoint p = anchor;
            t.RUV::CTransformMatrix::Transform(p);
            CObjectPtr pRect;
            if (nStampRotate == 90)
                pRect = RectObject(p.x, p.y, p.x + w, p.y + h);
            else if (nStampRotate == 180)
                pRect = RectObject(p.x - w, p.y, p.x, p.y + h);
            else if (nStampRotate == 270)
                pRect = RectObject(p.x - w, p.y - h, p.x, p.y);
            else
                pRect = RectObject(p.x, p.y - h, p.x + w, p.y);
            pAnnot->AddEntry("Rect", pRect);
        } else {
            RUV::CRect rect(x1, y1, x2, y2);
            t.RUV::CTransformMatrix::Transform(rect);
            pAnnot->AddEntry("Rect", RectObject(rect.left, rect.bottom, rect.right, rect.top));
        }
    }

    bool const bTurn = nRotation >= 45 && !bNoRotate;
    if (bTurn) {
        CObjectPtr const pAP = pAnnot->GetEntry("AP");
        if (IsSet(pAP) && pAP->IsDictionary())
            for (int i = pAP->GetBegin(), nEnd = pAP->GetEnd(); i != nEnd; i = pAP->GetNext(i)) {
                CObjectPtr const pEntry = pAP->GetValue(i);
                if (!IsSet(pEntry))
                    continue;
                if (pEntry->IsStream()) {
                    TransformAP(nQuarter, pEntry);
                } else if (pEntry->IsDictionary()) {
                    for (int j = pEntry->GetBegin(), nStates = pEntry->GetEnd(); j != nStates; j = pEntry->GetNext(j)) {
                        CObjectPtr const pState = pEntry->GetValue(j);
                        if (IsSet(pState) && pState->IsStream())
                            TransformAP(nQuarter, pState);
                    }
                }
            }
    }

    for (char const* szKey : {"QuadPoints", "CL", "L", "Vertices"}) {
        CObjectPtr const pPoints = pAnnot->GetEntry(szKey);
        if (!IsSet(pPoints) || !pPoints->IsArray())
            continue;
        CObjectPtr const pMapped(new CArrayObject());
        int const nSize = pPoints->GetSize();
        for (int i = 0; i + 1 < nSize; i += 2) {
            RUV::CPoint p{Number(pPoints, i), Number(pPoints, i + 1)};
            t.RUV::CTransformMatrix::Transform(p);
            pMapped->Add(Real(p.x));
            pMapped->Add(Real(p.y));
        }
        // An odd last number has no partner to be mapped with; it stays.
        if (nSize % 2 == 1)
            pMapped->Add(pPoints->GetAt(nSize - 1));
        pAnnot->AddEntry(szKey, pMapped);
    }

    CObjectPtr const pDA = pAnnot->GetEntry("DA");
    if (IsSet(pDA) && pDA->IsString()) {
        CObjectPtr const pScaled = CDACopier(dScale).Copy(pDA->GetStringValue());
        if (IsSet(pScaled))
            pAnnot->AddEntry("DA", pScaled);
    }

    if (bTurn) {
        if (subtype == "Widget" || subtype == "Screen") {
            CObjectPtr pMK = pAnnot->GetEntry("MK");
            if (!IsSet(pMK) || !pMK->IsDictionary()) {
                pMK = CObjectPtr(new CDictionaryObject());
                pAnnot->AddEntry("MK", pMK);
            }
            pMK->AddEntry("R", AddAngle(pMK->GetEntry("R"), nQuarter));
        } else if (subtype == "Stamp") {
            pAnnot->AddEntry("Rotate", AddAngle(pAnnot->GetEntry("Rotate"), nQuarter));
        }
    }

    if (IsSet(pAnnot->GetEntry("P")))
        pAnnot->AddEntry("P", pPage);
}

} // namespace

void AssociateWithPage(PDF::CObject* pElement, PDF::CObjectPtr const& pPlaceholder, PDF::CPage const& page)
{
    if (!RUV::IsObjectAddress(pElement))
        return;
    CObjectPtr const pElementPtr(pElement);
    CObjectPtr const pPage = page;
    if (IsSameObject(pElementPtr->GetEntry("Pg"), pPlaceholder))
        pElementPtr->AddEntry("Pg", pPage);
    CObjectPtr const pKids = pElementPtr->GetEntry("K");
    // A lone reference is one kid: left naming the form, it would name no page at all.
    bool const bArray = IsSet(pKids) && pKids->IsArray();
    if (bArray || (IsSet(pKids) && pKids->IsDictionary()))
        for (int i = 0, n = bArray ? pKids->GetSize() : 1; i < n; ++i) {
            CObjectPtr const pKid = bArray ? pKids->GetAt(i) : pKids;
            if (!IsSet(pKid) || !pKid->IsDictionary())
                continue;
            CObjectPtr const pType = pKid->GetEntry("Type");
            if (!IsSet(pType) || !(pType->NameIs("MCR") || pType->NameIs("OBJR")))
                continue;
            if (!IsSameObject(pKid->GetEntry("Pg"), pPlaceholder))
                continue;
            pKid->AddEntry("Pg", pPage);
            if (pKid->GetObjNumber() > 0 && pKid->IsLocked())
                pKid->Unlock();
        }
    // Changed first: released, the element may be written out and dropped.
    if (pElementPtr->IsLocked())
        pElementPtr->Unlock();
}

void TransformAP(int nAngle, PDF::CObjectPtr const& pStream)
{
    if (!IsSet(pStream))
        return;
    PDF::CRect box;
    box = pStream->GetEntry("BBox");
    // The appearance turned back by the angle about its box, before its own matrix.
    PDF::CTransformMatrix matrix(-nAngle, box);
    matrix.RightMultiply(PDF::CTransformMatrix(pStream->GetEntry("Matrix")));
    pStream->AddEntry("Matrix", static_cast<CObjectPtr>(matrix));
    pStream->Store(true);
}

void CGroup::PlaceOnPage(CPage& page, PDF::CTransformMatrix const& matrix)
{
    if (!IsSet(m_form))
        return;
    CObjectPtr const pPage = page.GetPageObject();
    if (!IsSet(pPage) || !RUV::IsObjectAddress(page.GetPage())) {
        RUV_LOG_ERROR("The group cannot be placed on a page without a dictionary.");
        return;
    }
    // Form space to the page: the form's own matrix first, then the placement.
    PDF::CTransformMatrix m(m_form->GetEntry("Matrix"));
    m.RightMultiply(matrix);
    if (!IsFinite(m)) {
        // Nothing can be mapped with it; what the group carries joins the page unmoved.
        RUV_LOG_ERROR("The group is placed with a matrix that is not finite; its annotations keep their coordinates.");
        m = PDF::CTransformMatrix();
    }

    PDF::CPage const& pdfPage = page.GetPage()->AsPdfPage();
    for (CObjectPtr const& pElement : m_structElems)
        AssociateWithPage(pElement.get(), m_form, pdfPage);

    int nRotation = 0;
    int nQuarter = 0;
    Angles(m, nRotation, nQuarter);
    if (m_nSourcePage > 0)
        if (auto* const pOutput = dynamic_cast<CSplMrgOutputDocument*>(m_pDocument)) {
            PDF::CRect box;
            box = m_form->GetEntry("BBox");
            box.Normalize();
            pOutput->GetDestinationManager().SetPageTransform(m_nSourceInput, m_nSourcePage, m_form->GetObjNumber(),
                                                              pPage, m, nQuarter, box);
        }

    if (!m_annots.empty()) {
        CObjectPtr pAnnots = pPage->GetEntry("Annots");
        if (!IsSet(pAnnots) || !pAnnots->IsArray()) {
            pAnnots = CObjectPtr(new CArrayObject());
            pPage->AddEntry("Annots", pAnnots);
        }
        double const dScale = std::hypot(m.a, m.b);
        for (CObjectPtr const& pAnnot : m_annots) {
            if (!IsSet(pAnnot))
                continue;
            if (pAnnot->IsDictionary())
                PlaceAnnotation(pAnnot, m, dScale, nRotation, nQuarter, pPage);
            pAnnots->Add(pAnnot);
            // Held since the group took it; on the page it is written out now.
            if (pAnnot->IsLocked())
                pAnnot->Unlock();
            if (!pAnnot->IsLocked()) {
                pAnnot->Store(true);
                pAnnot->Unload();
            }
        }
        // The page object reads its list again, so that it counts what joined.
        PDF::CPage_new* const pPageNew = pdfPage.GetPageObject();
        if (RUV::IsObjectAddress(pPageNew))
            pPageNew->Load(pPage.get(), pPageNew->GetDocument());
    }

    for (auto const& pRef : m_paintedGroups) {
        if (!pRef || !pRef->m_pGroup)
            continue;
        // The painted group's placement space to its host's form space, then on by M.
        PDF::CTransformMatrix inner = pRef->m_matrix;
        inner.RightMultiply(m);
        pRef->m_pGroup->PlaceOnPage(page, inner);
    }
}

} // namespace TBX
} // namespace PDF
