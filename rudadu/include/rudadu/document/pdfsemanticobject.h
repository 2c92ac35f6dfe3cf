// The two bases of the typed views of PDF objects in the document model.
//
// CSemanticObject is counted and keeps its own state: it is loaded from one PDF object,
// changed in memory (setters set the modified flag) and stored back into that object, or
// a new one, on demand. Annotations, form fields, outlines, embedded files, name trees
// and page objects derive from it.
//
// CPtrSemanticObject and CTypedObject are values: nothing but a pointer to a dictionary,
// read and written directly and copied by value (each copy holds its own reference).
// Pages, fonts, functions, images and colour spaces derive from them; CTypedObject adds
// the tests and setters of "Type" and "Subtype". An empty wrapper answers every reading
// operation with a neutral value and ignores writes.
#pragma once

#include <rudadu/syntax/pdfobject.h>

#include <duzuru/core/ruvobject.h>

namespace PDF {

class CDocument;

class CSemanticObject : public RUV::CObject {
public:
    CSemanticObject() noexcept = default;
    CSemanticObject(CSemanticObject const&) = delete;
    CSemanticObject& operator=(CSemanticObject const&) = delete;
    ~CSemanticObject() override;

    // Binds the object (null is allowed) and sets the modified flag; true. Subclasses
    // call it first, read their state and clear the flag at the end.
    virtual bool Load(PDF::CObject* pObject);
    // Writes the in-memory state into the bound object (made in the document's file when
    // the subclass can) and returns it, not counted. Unmodified bound objects are
    // returned at once. The base has nothing to write: it clears the flag and gives null.
    virtual PDF::CObject* Store(CDocument* pDocument);

    PDF::CObject* GetObject() const noexcept { return m_pObject; }
    bool IsModified() const noexcept { return m_bModified; }
    void SetModified(bool bModified = true) noexcept { m_bModified = bModified; }

protected:
    // One counted reference, null when unbound.
    PDF::CObject* m_pObject = nullptr;
    bool m_bModified = false;
};

class CPtrSemanticObject : public CObjectPtr {
public:
    CPtrSemanticObject() noexcept = default;
    // Copies the pointer (one more reference); reads nothing.
    CPtrSemanticObject(CObjectPtr const& pObject) : CObjectPtr(pObject) {}
    CPtrSemanticObject(CPtrSemanticObject const& other) = default;
    CPtrSemanticObject& operator=(CPtrSemanticObject const& other) = default;
    virtual ~CPtrSemanticObject();
};

class CTypedObject : public CPtrSemanticObject {
public:
    CTypedObject() noexcept = default;
    CTypedObject(CObjectPtr const& pObject) : CPtrSemanticObject(pObject) {}
    CTypedObject(CTypedObject const& other) = default;
    CTypedObject& operator=(CTypedObject const& other) = default;
    ~CTypedObject() override;

    // Whether "Type" (or "Subtype") is a name with exactly that text.
    bool TypeIs(char const* szType) const;
    bool SubtypeIs(char const* szSubtype) const;
    // The name's text (owned by the entry's name object), or null when the entry is
    // missing or no name.
    char const* GetType() const;
    char const* GetSubtype() const;
    // A new name replaces the entry; nothing happens to an empty wrapper.
    void SetType(char const* szType);
    void SetSubtype(char const* szSubtype);
};

} // namespace PDF
