// The annotation object of an annotation dictionary: the base through which a page's
// annotation list holds its annotations. The annotation layer derives the kinds of
// annotations from it and makes them in Create; until then every annotation dictionary
// is held as this base, which keeps the dictionary as it is.
#pragma once

#include <rudadu/syntax/pdfobject.h>
#include <rudadu/document/pdfsemanticobject.h>

namespace PDF {

class CDocument;
class CPage_new;

class CAnnotation : public CSemanticObject {
public:
    CAnnotation() noexcept = default;
    ~CAnnotation() override;

    // The annotation of an annotation dictionary of the page: the one the document holds
    // for the dictionary, else a new one (not yet referenced); null for an empty object
    // or one that is no annotation dictionary (a dictionary with a "Subtype" name).
    static CAnnotation* Create(PDF::CObject* pObject, CPage_new* pPage);

    // The page the annotation is on (null for none).
    void SetPage(CPage_new* pPage) noexcept { m_pPage = pPage; }
    CPage_new* GetPage() const noexcept { return m_pPage; }

    // Binds the dictionary and registers the annotation with the document.
    bool Load(PDF::CObject* pObject, CDocument* pDocument);
    using CSemanticObject::Load;
    // The bound dictionary; a new annotation gets one in the document's file.
    PDF::CObject* Store(CDocument* pDocument) override;
    // Forgets the document (it closes).
    void Detach() noexcept { m_pDocument = nullptr; }

protected:
    CPage_new* m_pPage = nullptr;
    CDocument* m_pDocument = nullptr;
};

} // namespace PDF
