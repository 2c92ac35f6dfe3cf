// Toolbox pages as hosts of annotations and targets of destinations, and their metadata.
//
// Callers give annotations, rectangles and points in the page's L system; everything is
// written in R, so each goes through the page's L-to-R matrix first.
#include <rudadu/toolbox/pdftoolbox.h>

#include <rudadu/annotation/pdfannotationtypes.h>
#include <rudadu/annotation/pdfwidget.h>
#include <rudadu/document/pdfannotation.h>
#include <rudadu/document/pdfdoc.h>
#include <rudadu/document/pdfmetadata.h>
#include <rudadu/document/pdfpageobject.h>
#include <rudadu/fdf/fdffile.h>
#include <rudadu/forms/pdfforms.h>

#include <duzuru/core/ruvlog.h>

namespace PDF {
namespace TBX {

namespace {

// The kinds that get a pop-up when they come without one: every markup kind that shows
// a note except FreeText, whose text is on the page already.
bool GetsPopup(int nType)
{
    switch (nType) {
    case PDF::CAnnotation::eAnnotText:
    case PDF::CAnnotation::eAnnotLine:
    case PDF::CAnnotation::eAnnotSquare:
    case PDF::CAnnotation::eAnnotCircle:
    case PDF::CAnnotation::eAnnotPolygon:
    case PDF::CAnnotation::eAnnotPolyLine:
    case PDF::CAnnotation::eAnnotHighlight:
    case PDF::CAnnotation::eAnnotUnderline:
    case PDF::CAnnotation::eAnnotSquiggly:
    case PDF::CAnnotation::eAnnotStrikeOut:
    case PDF::CAnnotation::eAnnotStamp:
    case PDF::CAnnotation::eAnnotCaret:
    case PDF::CAnnotation::eAnnotInk:
    case PDF::CAnnotation::eAnnotFileAttachment:
        return true;
    default:
        return false;
    }
}

// Whether the annotation is one the page's count leaves out: a pop-up that belongs to
// its parent, or a reply shown with the annotation it answers.
bool IsSubordinate(PDF::CAnnotation* pAnnotation)
{
    if (pAnnotation->IsPopup()) {
        auto* const pPopup = dynamic_cast<PDF::CPopupAnnotation*>(pAnnotation);
        return pPopup && RUV::IsObjectAddress(pPopup->GetParent());
    }
    if (pAnnotation->IsMarkup()) {
        auto* const pMarkup = dynamic_cast<PDF::CMarkupAnnotation*>(pAnnotation);
        return pMarkup && RUV::IsObjectAddress(pMarkup->GetIrtAnnot());
    }
    return false;
}

bool HasNormalAppearance(PDF::CAnnotation const& annotation)
{
    return RUV::IsObjectAddress(annotation.GetAppearance(PDF::eAnnotAPNormal, annotation.GetAppearanceState()).get());
}

PDF::CObjectPtr Real(double dValue) { return PDF::CObjectPtr(new PDF::CRealObject(dValue)); }

PDF::CObjectPtr Name(char const* szName) { return PDF::CObjectPtr(new PDF::CNameObject(szName)); }

} // namespace

bool CPage::AddAnnotation(PDF::CAnnotation* pAnnotation, CGroup* pGroup)
{
    auto* const pOutput = dynamic_cast<COutputDocument*>(m_pDocument);
    if (!pOutput || !RUV::IsObjectAddress(pAnnotation) || !RUV::IsObjectAddress(m_pPage.get()))
        return false;

    PDF::CTransformMatrix matrix;
    GetLtoRTransform(matrix);
    PDF::CPage& page = m_pPage->AsPdfPage();
    // Shapes redraw their appearance while they move, which needs their document: an
    // annotation made on its own learns it from the page first, and forgets the page
    // again when it is refused.
    bool const bBound = !pAnnotation->GetDocument();
    if (bBound && RUV::IsObjectAddress(page.GetPageObject()))
        pAnnotation->SetPage(page.GetPageObject());
    if (!pAnnotation->Transform(matrix)) {
        if (bBound)
            pAnnotation->ForgetPage();
        return false;
    }
    if (!page.AddAnnot(pAnnotation))
        return false;

    if (pGroup && !pGroup->SetAsAnnotationAppearance(*pAnnotation, matrix))
        return false;

    // Links draw nothing of their own unless given an appearance.
    if (!HasNormalAppearance(*pAnnotation) && !pAnnotation->IsLink() &&
        !pAnnotation->CreateAppearance(PDF::eAnnotAPNormal, pAnnotation->GetAppearanceState(), false))
        RUV_LOG_ERROR("Failed to create annotation appearance.");
    if (HasNormalAppearance(*pAnnotation))
        m_bModified = true;

    PDF::CPopupAnnotation* pPopup = nullptr;
    if (pAnnotation->IsMarkup()) {
        if (auto* const pMarkup = dynamic_cast<PDF::CMarkupAnnotation*>(pAnnotation)) {
            pPopup = pMarkup->GetPopupAnnot();
            if (pPopup) {
                // A pop-up the caller attached joins the page, once.
                PDF::CPage_new* const pPageObject = page.GetPageObject();
                bool bOnPage = false;
                for (int i = 0, n = pPageObject ? pPageObject->GetAnnotCount() : 0; i < n && !bOnPage; ++i)
                    bOnPage = pPageObject->GetAnnot(i) == pPopup;
                if (!bOnPage && !page.AddAnnot(pPopup))
                    return false;
            } else if (GetsPopup(pAnnotation->GetType())) {
                pPopup = pMarkup->CreatePopupAnnot(false);
            }
        }
    }

    if (pAnnotation->IsWidget() && RUV::IsObjectAddress(m_pSemanticPage.get())) {
        auto* const pWidget = dynamic_cast<PDF::CWidgetAnnotation*>(pAnnotation);
        PDF::CFormFieldRoot* const pFields = m_pDocument->GetFormFields(false);
        if (pWidget && RUV::IsObjectAddress(pFields))
            if (PDF::CTerminalFormField* const pField = pFields->GetFormFieldFromWidget(pWidget))
                pField->RegisterPageForWidget(pWidget, m_pSemanticPage.get());
    }

    // The annotation writes its pop-up link first; only then are both complete and can
    // go to the output file.
    PDF::CObject* const pObject = pAnnotation->Store(m_pDocument);
    if (!pOutput->IsAnnotationStoreDeferred()) {
        if (RUV::IsObjectAddress(pObject))
            pObject->Store(true);
        if (RUV::IsObjectAddress(pPopup)) {
            PDF::CObjectPtr const pPopupObject = pPopup->GetObject();
            if (RUV::IsObjectAddress(pPopupObject.get()))
                pPopupObject->Store(true);
        }
    }
    return true;
}

int CPage::GetAnnotationCount()
{
    if (!RUV::IsObjectAddress(m_pPage.get()))
        return 0;
    PDF::CPage const& page = m_pPage->AsPdfPage();
    int nCount = 0;
    for (int i = 0, n = page.GetAnnotCount(); i < n; ++i) {
        PDF::CAnnotation* const pAnnotation = page.GetAnnot(i);
        if (RUV::IsObjectAddress(pAnnotation) && !IsSubordinate(pAnnotation))
            ++nCount;
    }
    return nCount;
}

RUV::CObjectPtr<PDF::CAnnotation> CPage::GetAnnotation(int nIndex)
{
    if (nIndex < 0 || !RUV::IsObjectAddress(m_pPage.get()))
        return RUV::CObjectPtr<PDF::CAnnotation>();
    PDF::CPage const& page = m_pPage->AsPdfPage();
    for (int i = 0, n = page.GetAnnotCount(); i < n; ++i) {
        PDF::CAnnotation* const pAnnotation = page.GetAnnot(i);
        if (!RUV::IsObjectAddress(pAnnotation) || IsSubordinate(pAnnotation))
            continue;
        if (nIndex-- == 0)
            return RUV::CObjectPtr<PDF::CAnnotation>(pAnnotation);
    }
    return RUV::CObjectPtr<PDF::CAnnotation>();
}

bool CPage::SeparateAnnotations(RUV::CObjectPtr<FDF::CFdfFile> const& pFdf)
{
    if (!RUV::IsObjectAddress(pFdf.get()) || !RUV::IsObjectAddress(m_pPage.get()) || !m_pDocument)
        return false;
    PDF::CObjectPtr const pPageObject(m_pPage->AsPdfPage());
    // Only a page under construction is ours to take annotations from.
    if (!RUV::IsObjectAddress(pPageObject.get()) || !pPageObject->IsLocked())
        return false;
    // The page is numbered as the next page to be appended.
    int const nPage = m_pDocument->GetPageCount() + 1;
    bool const bResult = pFdf->SeparateAnnotationsFromPage(pPageObject, nPage, nullptr);
    // The separation edits "Annots" itself: the page object reads its list again, so that
    // later counts and additions see what stayed.
    if (bResult) {
        PDF::CPage_new* const pPageNew = m_pPage->AsPdfPage().GetPageObject();
        if (RUV::IsObjectAddress(pPageNew))
            pPageNew->Load(pPageObject.get(), pPageNew->GetDocument());
    }
    return bResult;
}

PDF::CMetadata* CPage::GetMetadata()
{
    if (RUV::IsObjectAddress(m_pMetadata.get()))
        return m_pMetadata.get();
    if (!RUV::IsObjectAddress(m_pPage.get()))
        return nullptr;
    PDF::CObjectPtr const pPageObject(m_pPage->AsPdfPage());
    PDF::CObjectPtr const pStream = pPageObject->GetEntry("Metadata");
    // Anything but a stream holds no packet.
    if (!RUV::IsObjectAddress(pStream.get()) || !pStream->IsStream())
        return nullptr;
    m_pMetadata = new PDF::CMetadata(m_pDocument, nullptr, pStream.get());
    return m_pMetadata.get();
}

bool CPage::SetMetadata(PDF::CMetadata* pMetadata)
{
    m_pMetadata = pMetadata;
    return true;
}

namespace {

// [page /szType] followed by nNulls null elements.
PDF::CDestination SimpleDestination(PDF::CObjectPtr const& pPage, char const* szType, int nNulls)
{
    PDF::CObjectPtr const pArray(new PDF::CArrayObject());
    pArray->Add(pPage);
    pArray->Add(Name(szType));
    for (int i = 0; i < nNulls; ++i)
        pArray->Add(PDF::CObjectPtr());
    return PDF::CDestination(pArray);
}

} // namespace

PDF::CDestination CPage::CreateFitDestination(bool bBounding)
{
    return SimpleDestination(GetPageObject(), bBounding ? "FitB" : "Fit", 0);
}

PDF::CDestination CPage::CreateFitHDestination(bool bBounding)
{
    return SimpleDestination(GetPageObject(), bBounding ? "FitBH" : "FitH", 1);
}

PDF::CDestination CPage::CreateFitVDestination(bool bBounding)
{
    return SimpleDestination(GetPageObject(), bBounding ? "FitBV" : "FitV", 1);
}

PDF::CDestination CPage::CreateFitRDestination(RUV::CRect const& rect)
{
    PDF::CTransformMatrix matrix;
    GetLtoRTransform(matrix);
    RUV::CRect box = rect;
    matrix.RUV::CTransformMatrix::Transform(box);
    PDF::CObjectPtr const pArray(new PDF::CArrayObject());
    pArray->Add(GetPageObject());
    pArray->Add(Name("FitR"));
    pArray->Add(Real(box.left));
    pArray->Add(Real(box.bottom));
    pArray->Add(Real(box.right));
    pArray->Add(Real(box.top));
    return PDF::CDestination(pArray);
}

PDF::CDestination CPage::CreateXYZDestination(double const* pLeft, double const* pTop, double const* pZoom)
{
    PDF::CObjectPtr pX = pLeft ? Real(*pLeft) : PDF::CObjectPtr();
    PDF::CObjectPtr pY = pTop ? Real(*pTop) : PDF::CObjectPtr();
    TransformLtoRPreservingNull(pX, pY);
    PDF::CObjectPtr const pArray(new PDF::CArrayObject());
    pArray->SetSize(5);
    pArray->SetAt(0, GetPageObject());
    pArray->SetAt(1, Name("XYZ"));
    pArray->SetAt(2, pX);
    pArray->SetAt(3, pY);
    pArray->SetAt(4, pZoom ? Real(*pZoom) : PDF::CObjectPtr());
    return PDF::CDestination(pArray);
}

} // namespace TBX
} // namespace PDF
