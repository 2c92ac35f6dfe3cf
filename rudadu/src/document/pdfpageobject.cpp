/*
 * Keeps the in-memory object of one page: its mapping in the document under the page's object
 * number, and its annotations, which are created on first use. Load sets the mapping and resets
 * the annotation state, the annotation calls run LoadAnnotations first, and changes reach the page
 * dictionary through Store. m_aAnnotations and m_aAnnotIndex run in parallel, the second giving
 * each annotation's place in the Annots array. Boxes, rotation and conversion are read through a
 * CPage made over the same dictionary.
 */
#include <rudadu/document/pdfannotation.h>
#include <rudadu/document/pdfdoc.h>
#include <rudadu/document/pdfpage.h>
#include <rudadu/document/pdfpageobject.h>

#include <duzuru/core/ruvlog.h>

#include <algorithm>

namespace PDF {

// ---------------------------------------------------------------------------------------
// Page objects

CPage_new::~CPage_new()
{
    // Another page object may have been mapped to the same number meanwhile, so the mapping is
    // removed just when it still leads here.
    if (m_pDocument && RUV::IsObjectAddress(m_pObject) && m_pObject->GetObjNumber() > 0 &&
        m_pDocument->GetSemanticObject(m_pObject->GetObjNumber()) == this)
        m_pDocument->RemoveObjectMapping(m_pObject->GetObjNumber());
    // An annotation can outlive the page; one that still names this page would keep a dangling
    // pointer.
    for (int i = 0; i < m_aAnnotations.size(); ++i)
        if (auto* pAnnotation = dynamic_cast<CAnnotation*>(m_aAnnotations[i]); pAnnotation && pAnnotation->GetPage() == this)
            pAnnotation->ForgetPage();
}

bool CPage_new::Load(PDF::CObject* pObject, CDocument* pDocument)
{
    if (!CSemanticObject::Load(pObject))
        return false;
    if (pDocument)
        m_pDocument = pDocument;
    if (m_pDocument && RUV::IsObjectAddress(m_pObject) && m_pObject->GetObjNumber() > 0)
        m_pDocument->SetObjectMapping(m_pObject->GetObjNumber(), this);
    CObjectPtr const pAnnots = RUV::IsObjectAddress(m_pObject) ? m_pObject->GetEntry("Annots") : CObjectPtr();
    // A value that is not an array counts as no annotations.
    m_pAnnots = pAnnots->IsArray() ? pAnnots : CObjectPtr();
    m_aAnnotations.Clear();
    m_aAnnotIndex.clear();
    m_bAnnotsLoaded = false;
    if (RUV::IsObjectAddress(m_pObject))
        m_pObject->SetUserData(pDocument);
    m_bModified = false;
    return true;
}

// Brings the Annots entry in line with m_pAnnots and returns the dictionary; a page without
// changes is returned at once.
PDF::CObject* CPage_new::Store(CDocument* pDocument)
{
    if (RUV::IsObjectAddress(m_pObject) && !m_bModified)
        return m_pObject;
    if (pDocument)
        m_pDocument = pDocument;
    if (!RUV::IsObjectAddress(m_pObject))
        return nullptr;
    if (m_pAnnots->GetSize() > 0) {
        // A new array has to be entered. One already there was changed in place, and if it is held
        // directly the page is what must be marked as changed.
        if (m_pObject->GetEntry("Annots").get() != m_pAnnots.get())
            m_pObject->AddEntry("Annots", m_pAnnots);
        else if (!m_pAnnots->IsReference())
            m_pObject->SetDirty(true);
    } else if (m_pObject->GetIndex("Annots") >= 0) {
        m_pObject->DeleteEntry("Annots");
    }
    m_bModified = false;
    return m_pObject;
}

bool CPage_new::GetMediaBox(CRect& box) const
{
    return CPage(CObjectPtr(m_pObject)).GetMediaBox(box);
}

bool CPage_new::GetCropBox(CRect& box) const
{
    CPage const page{CObjectPtr(m_pObject)};
    CRect media;
    page.GetMediaBox(media);
    CObjectPtr const pCrop = page.GetAttribute("CropBox");
    if (!RUV::IsObjectAddress(pCrop.get())) {
        box = media;
        return true;
    }
    CRect crop;
    crop = pCrop;
    box = CRect(std::clamp(crop.left, media.left, media.right), std::clamp(crop.bottom, media.bottom, media.top),
                std::clamp(crop.right, media.left, media.right), std::clamp(crop.top, media.bottom, media.top));
    return true;
}

int CPage_new::GetRotate() const
{
    return CPage(CObjectPtr(m_pObject)).GetRotate();
}

int CPage_new::ConvertRect(CRect const& in, CRect& out, bool bReverse) const
{
    return CPage(CObjectPtr(m_pObject)).ConvertRect(in, out, bReverse, nullptr, 0);
}

void CPage_new::LoadAnnotations()
{
    if (m_bAnnotsLoaded)
        return;
    // Set before the loop, so a call back into this page while an annotation is being created
    // can't start a second load.
    m_bAnnotsLoaded = true;
    int const nAnnots = m_pAnnots->GetSize();
    for (int i = 0; i < nAnnots; ++i) {
        CObjectPtr const pEntry = m_pAnnots->GetAt(i);
        CAnnotation* pAnnotation = CAnnotation::Create(pEntry.get(), this);
        if (!pAnnotation)
            continue;
        m_aAnnotations.Add(pAnnotation);
        // Entries that gave no annotation still take up a place: for [A, bad, B] the places are 0
        // and 2.
        m_aAnnotIndex.push_back(i);
    }
}

int CPage_new::GetAnnotCount()
{
    LoadAnnotations();
    return m_aAnnotations.size();
}

CAnnotation* CPage_new::GetAnnot(int nIndex)
{
    LoadAnnotations();
    if (nIndex < 0 || nIndex >= m_aAnnotations.size())
        return nullptr;
    return dynamic_cast<CAnnotation*>(m_aAnnotations[nIndex]);
}

bool CPage_new::AddAnnot(CAnnotation* pAnnotation)
{
    if (!RUV::IsObjectAddress(pAnnotation))
        return false;
    // Must come before the new entry is added, or a later load would find the entry in the array
    // and create a second annotation for it.
    LoadAnnotations();
    pAnnotation->SetPage(this);
    CObjectPtr const pDictionary(pAnnotation->Store(m_pDocument));
    if (!RUV::IsObjectAddress(m_pAnnots.get()))
        m_pAnnots = new CArrayObject();
    // Taken before the entry is added, the size is the place it will get.
    m_aAnnotIndex.push_back(m_pAnnots->GetSize());
    m_pAnnots->Add(pDictionary);
    m_aAnnotations.Add(pAnnotation);
    m_bModified = true;
    Store(m_pDocument);
    return true;
}

bool CPage_new::DeleteAnnot(CAnnotation* pAnnotation)
{
    if (!RUV::IsObjectAddress(pAnnotation))
        return false;
    LoadAnnotations();
    int const nIndex = m_aAnnotations.Find(pAnnotation);
    if (nIndex < m_aAnnotations.size()) {
        // The place in the array can be higher than nIndex. Deleting there moves later entries
        // down: of the places 0, 2, 3, deleting 2 leaves 0 and 2.
        int const nEntry = m_aAnnotIndex[static_cast<size_t>(nIndex)];
        m_aAnnotIndex.erase(m_aAnnotIndex.begin() + nIndex);
        for (int& n : m_aAnnotIndex)
            if (n > nEntry)
                --n;
        // Done before the list lets go of the annotation, which may end its life.
        if (pAnnotation->GetPage() == this)
            pAnnotation->SetPage(nullptr);
        m_aAnnotations.Delete(nIndex);
        m_pAnnots->Delete(nEntry);
    }
    m_bModified = true;
    Store(m_pDocument);
    return true;
}

// Cuts the tie to the document, so the destructor no longer goes to it to remove the mapping.
void CPage_new::Detach()
{
    m_pDocument = nullptr;
    if (RUV::IsObjectAddress(m_pObject))
        m_pObject->SetUserData(nullptr);
}

} // namespace PDF
