// Terminal fields: the widgets of a field (the "Kids", or the one widget merged with
// the field's dictionary) and their pages, read at load with the one-time repair of the
// annotations' "P"; "Kids" written back on commit and store; new widgets.
#include <rudadu/forms/pdfforms.h>

#include <rudadu/annotation/pdfannotationtypes.h>
#include <rudadu/document/pdfdoc.h>
#include <rudadu/document/pdfpageobject.h>
#include <rudadu/document/pdfpagetree.h>
#include <rudadu/syntax/pdfobject.h>

#include <duzuru/core/ruvlog.h>

namespace PDF {

namespace {

// The root of the tree the field hangs in (its outermost ancestor), else the document's.
CFormFieldRoot* RootOf(CFormField const& field)
{
    CFormField const* pTop = &field;
    while (pTop->GetParent())
        pTop = pTop->GetParent();
    if (auto* const pRoot = dynamic_cast<CFormFieldRoot*>(const_cast<CFormField*>(pTop)))
        return pRoot;
    return field.GetRoot();
}

// The page dictionary named by "P", repairing every annotation's "P" once when it is
// missing; empty when there is still none.
CObjectPtr PageEntry(CObjectPtr const& pAnnot, CFormFieldRoot* pRoot)
{
    CObjectPtr pPage = pAnnot->GetEntry("P");
    if (!pPage->IsDictionary() && pRoot) {
        pRoot->RepairPEntryInAnnotations();
        pPage = pAnnot->GetEntry("P");
    }
    return pPage->IsDictionary() ? pPage : CObjectPtr();
}

// The page object of a page dictionary of the document, or null. A page met before is
// taken as it is while the tree still has it at its number; for another one the page
// tree learns every page's number once, so that a form of many widgets finds each page
// by a lookup instead of counting the pages before it again for every widget.
CPage_new* PageObject(CDocument* pDocument, CObjectPtr const& pPageDict)
{
    if (!pDocument)
        return nullptr;
    CBTree* const pTree = pDocument->GetPageTree();
    int const nObjNumber = pPageDict->GetObjNumber();
    if (auto* const pKnown = dynamic_cast<CPage_new*>(pDocument->GetSemanticObject(nObjNumber)))
        if (pTree && pKnown->GetPageNo() > 0 && pKnown->GetPageNo() <= pTree->GetPageCount() &&
            pTree->GetPage(pKnown->GetPageNo())->GetObjNumber() == nObjNumber)
            return pKnown;
    if (pTree)
        pTree->CreatePageObjMap();
    return pDocument->GetPageNew(pPageDict);
}

} // namespace

CTerminalFormField::CTerminalFormField(CSubForm* pParent, CObjectPtr const& pDict) : CFormField(pParent, pDict) {}

CTerminalFormField::CTerminalFormField(CDocument* pOutput, CTerminalFormField const& source)
    : CFormField(pOutput, source), m_bMergedWithWidget(source.m_bMergedWithWidget)
{
}

CTerminalFormField::CTerminalFormField(CDocument* pDocument) : CFormField(pDocument) {}

CTerminalFormField::~CTerminalFormField() = default;

bool CTerminalFormField::Load()
{
    if (!CFormField::Load())
        return false;
    CObjectPtr const pDict(GetObject());
    CFormFieldRoot* const pRoot = RootOf(*this);
    CObjectPtr const pKids = pDict->GetEntry("Kids");
    // Widgets must come out as widget annotations, whoever linked the annotation classes.
    InstallAnnotationClasses();

    // Widgets are appended directly, not through the virtual AddWidget: the kinds that
    // override it sort the loaded widgets in their own Load.
    if (!pKids->IsArray() && pDict->GetEntry("Subtype")->NameIs("Widget")) {
        m_bMergedWithWidget = true;
        CObjectPtr const pPageDict = PageEntry(pDict, pRoot);
        if (!pPageDict) {
            RUV_LOG_ERROR("Form field is merged with widget that does not belong to any page.");
            return false;
        }
        CPage_new* const pPage = PageObject(m_pDocument, pPageDict);
        if (!pPage) {
            RUV_LOG_ERROR("Dropping form field widget that belongs to non-existing page.");
            return false;
        }
        RUV::CObjectPtr<CAnnotation> const pAnnot(CAnnotation::Create(pDict.get(), pPage));
        auto* const pWidget = dynamic_cast<CWidgetAnnotation*>(pAnnot.get());
        if (!pWidget) {
            RUV_LOG_ERROR("Failed to load widget from dict merged with form field.");
            return false;
        }
        m_widgets.Add(pWidget);
        m_pages.Add(pPage);
    } else {
        int const nKids = pKids->GetSize();
        for (int i = 0; i < nKids; ++i) {
            CObjectPtr const pKid = pKids->GetAt(i);
            CObjectPtr const pPageDict = PageEntry(pKid, pRoot);
            if (!pPageDict) {
                RUV_LOG_ERROR("Dropping form field widget that does not belong to any page.");
                continue;
            }
            CPage_new* const pPage = PageObject(m_pDocument, pPageDict);
            if (!pPage) {
                RUV_LOG_ERROR("Dropping form field widget that belongs to non-existing page.");
                continue;
            }
            RUV::CObjectPtr<CAnnotation> const pAnnot(CAnnotation::Create(pKid.get(), pPage));
            auto* const pWidget = dynamic_cast<CWidgetAnnotation*>(pAnnot.get());
            if (!pWidget) {
                RUV_LOG_ERROR("Dropping form field widget because it cannot be loaded.");
                continue;
            }
            m_widgets.Add(pWidget);
            m_pages.Add(pPage);
        }
    }
    if (m_widgets.size() == 0) {
        RUV_LOG_ERROR("Terminal form field has no widgets.");
        return false;
    }
    m_bNeedsAppearance = pRoot && pRoot->GetNeedAppearances();
    return true;
}

PDF::CObject* CTerminalFormField::Commit()
{
    PDF::CObject* const pDict = GetObject();
    if (!IsModified())
        return pDict;
    if (!m_bMergedWithWidget && pDict) {
        // "Kids" is replaced only once every widget is stored, so a widget that cannot
        // be written leaves the field as it was, still modified. A widget's store writes
        // what it refers to first; the lock stops it at the field's dictionary.
        CObjectLockGuard const hold(CObjectPtr(pDict), false);
        CObjectPtr const pKids(new CArrayObject());
        for (int i = 0; i < m_widgets.size(); ++i) {
            CWidgetAnnotation* const pWidget = m_widgets[i];
            PDF::CObject* const pStored = pWidget ? pWidget->Store(m_pDocument) : nullptr;
            if (!pStored)
                return nullptr;
            pKids->Add(CObjectPtr(pStored));
        }
        pDict->AddEntry("Kids", pKids);
    }
    PDF::CObject* const pCommitted = CFormField::Commit();
    // A merged widget writes its copy of the field's entries with its own dictionary: it
    // takes them after every entry is written, so that a later store of the widget cannot
    // put older ones back.
    if (m_bMergedWithWidget)
        if (CWidgetAnnotation* const pWidget = GetWidget(0))
            pWidget->UpdateFieldDictFromObject();
    return pCommitted;
}

PDF::CObject* CTerminalFormField::Store()
{
    PDF::CObject* const pDict = GetObject();
    if (!pDict)
        return nullptr;
    if (!m_bMergedWithWidget) {
        Commit();
        // Widgets that cannot be written are left out of the stored field.
        CObjectLockGuard const hold(CObjectPtr(pDict), false);
        CObjectPtr const pKids(new CArrayObject());
        for (int i = 0; i < m_widgets.size(); ++i)
            if (CWidgetAnnotation* const pWidget = m_widgets[i])
                if (PDF::CObject* const pStored = pWidget->Store(m_pDocument))
                    pKids->Add(CObjectPtr(pStored));
        pDict->AddEntry("Kids", pKids);
    }
    return CFormField::Store();
}

CWidgetAnnotation* CTerminalFormField::CreateNewWidget(CRect const& rect)
{
    PDF::CObject* const pDict = GetObject();
    if (!pDict)
        return nullptr;
    Commit();
    RUV::CObjectPtr<CWidgetAnnotation> const pWidget(new CWidgetAnnotation(CObjectPtr(pDict)));
    pWidget->SetRect(rect);
    {
        CObjectLockGuard const hold(CObjectPtr(pDict), false);
        if (!pWidget->Store(m_pDocument))
            return nullptr;
    }
    m_widgets.Add(pWidget.get());
    return pWidget.get();
}

void CTerminalFormField::AddWidget(CWidgetAnnotation* pWidget, CPage_new* pPage)
{
    m_widgets.Add(pWidget);
    m_pages.Add(pPage);
}

void CTerminalFormField::RegisterPageForWidget(CWidgetAnnotation* /*pWidget*/, CPage_new* pPage)
{
    // Pages follow the widgets in the order callers register them.
    m_pages.Add(pPage);
}

void CTerminalFormField::RecreateOptArray() {}

CWidgetAnnotation* CTerminalFormField::GetWidget(int nIndex) const
{
    return m_widgets.GetAt(nIndex);
}

CPage_new* CTerminalFormField::GetPage(int nIndex) const
{
    return m_pages.GetAt(nIndex);
}

} // namespace PDF
