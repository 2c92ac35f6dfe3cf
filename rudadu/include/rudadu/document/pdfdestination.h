// Destinations: a page and a view of it. CDestination is the read-only view of an
// explicit destination array [page /Type parameters...]; the document turns any
// destination reference (array, dictionary with "D", name or string) into one with
// CDocument::GetDestination.
#pragma once

#include <rudadu/syntax/pdfobject.h>

namespace PDF {

class CDocument;

class CDestination : public CObjectPtr {
public:
    CDestination() noexcept = default;
    // Over the destination array (empty is allowed).
    CDestination(CObjectPtr const& pArray) : CObjectPtr(pArray) {}
    CDestination(CDestination const& other) = default;
    CDestination& operator=(CDestination const& other) = default;
    virtual ~CDestination();

    // Element 0: the page object, or a page index in a destination into another document.
    CObjectPtr GetPage() const;
    // The page number from 1: the document's number for a page object, else the index
    // plus 1; 1 without an array or without element 0.
    int GetPage(CDocument* pDocument) const;
    // The fit type (element 1), or null when it is missing or no name.
    char const* GetType() const;
    // The element the fit type places each parameter at, exactly as the array holds it
    // (a number, or the null object, which keeps the viewer's current value); empty when
    // the fit type has no such parameter, is unknown, or the element is missing.
    CObjectPtr GetLeft() const;
    CObjectPtr GetBottom() const;
    CObjectPtr GetRight() const;
    CObjectPtr GetTop() const;
    CObjectPtr GetZoom() const;

private:
    enum TParameter : int { eLeft, eBottom, eRight, eTop, eZoom };
    CObjectPtr GetParameter(TParameter parameter) const;
};

} // namespace PDF
