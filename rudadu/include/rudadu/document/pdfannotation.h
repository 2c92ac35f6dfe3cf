// The annotation object of an annotation dictionary: the base through which a page's
// annotation list holds its annotations. The annotation layer derives the kinds of
// annotations from it and makes them in Create; until then every annotation dictionary
// is held as this base, which keeps the dictionary as it is.
//
// A new annotation of a subtype (Create by name) keeps its subtype, rectangle and
// appearances in memory; Store writes them as "Type" "Annot", "Subtype", "Rect" and "AP",
// in this order, into a new dictionary of the document's file.
#pragma once

#include <rudadu/syntax/pdfobject.h>
#include <rudadu/document/pdfsemanticobject.h>
#include <rudadu/document/pdfvaluetypes.h>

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
    // A new annotation of the subtype (a name such as "Link" or "Stamp"), bound to no
    // dictionary and not yet referenced; null for a null or empty name. Every subtype is
    // held as this base until the annotation layer adds its kinds.
    static CAnnotation* Create(char const* szSubtype);

    // The appearance keys: "N", "R" and "D".
    enum TAppearanceKey : int {
        eAppearanceNormal = 0,
        eAppearanceRollover = 1,
        eAppearanceDown = 2,
    };
    // Sets the rectangle and marks the annotation modified; nothing happens when it is
    // unchanged.
    void SetRect(CRect const& rect);
    CRect const& GetRect() const noexcept { return m_rect; }
    // Sets the appearance of the key for the state (a name) or, for a null state, of the
    // key itself. A key outside 0 to 2 and an empty appearance are passed over (logged).
    void SetAppearance(int nKey, char const* szState, CObjectPtr const& pAppearance);
    // The annotation's appearance dictionary as it will be written; empty without one.
    CObjectPtr const& GetAppearances() const noexcept { return m_pAppearances; }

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
    // Written by Store when set: the subtype of a new annotation, the rectangle and the
    // appearance dictionary (direct).
    CObjectPtr m_pSubtype;
    CRect m_rect;
    bool m_bRectSet = false;
    CObjectPtr m_pAppearances;
};

} // namespace PDF
