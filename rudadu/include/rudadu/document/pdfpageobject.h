// The stateful companion of a page dictionary: the document makes one for every page it
// hands out or creates, numbers it, and keeps it in its list of page objects and its map
// of semantic objects. It owns the page's annotations and keeps the page's "Annots" array
// in step with them when annotations are added or deleted; reading them never changes
// the array.
#pragma once

#include <rudadu/syntax/pdfobject.h>
#include <rudadu/document/pdfsemanticobject.h>
#include <rudadu/document/pdfvaluetypes.h>

#include <duzuru/core/ruvarray.h>

#include <vector>

namespace PDF {

class CAnnotation;
class CDocument;

class CPage_new : public CSemanticObject {
public:
    CPage_new() noexcept = default;
    ~CPage_new() override;

    using CSemanticObject::Load;
    // Binds the page dictionary for the document (null keeps the one remembered),
    // registers the page object under the dictionary's object number and sets the
    // dictionary's user data to the document passed.
    virtual bool Load(PDF::CObject* pObject, CDocument* pDocument);
    // Writes "Annots" (deleted when empty) into the dictionary; returns the dictionary.
    PDF::CObject* Store(CDocument* pDocument) override;

    int GetPageNo() const noexcept { return m_nPageNo; }
    void SetPageNo(int nPageNo) noexcept { m_nPageNo = nPageNo; }
    CDocument* GetDocument() const noexcept { return m_pDocument; }

    bool GetMediaBox(CRect& box) const;
    // Any inherited "CropBox" (its length unchecked) clipped to the media box.
    bool GetCropBox(CRect& box) const;
    int GetRotate() const;
    int ConvertRect(CRect const& in, CRect& out, bool bReverse) const;

    // Reads the annotations once until the next Load; entries that are no annotation
    // are skipped and stay in the page's "Annots".
    void LoadAnnotations();
    int GetAnnotCount();
    CAnnotation* GetAnnot(int nIndex);
    bool AddAnnot(CAnnotation* pAnnotation);
    bool DeleteAnnot(CAnnotation* pAnnotation);
    // Forgets the document and clears the dictionary's user data.
    void Detach();

private:
    int m_nPageNo = 0;
    CDocument* m_pDocument = nullptr;
    CObjectPtr m_pAnnots;
    RUV::CIObjectArray m_aAnnotations;
    // For each annotation, its index in "Annots".
    std::vector<int> m_aAnnotIndex;
    bool m_bAnnotsLoaded = false;
};

} // namespace PDF
