/*
 * Holds one counted reference to a PDF object for wrapper classes, and reads or writes the Type
 * and Subtype names of the wrapped dictionary. The accessors check the wrapped pointer first, so
 * an empty wrapper answers false or null and ignores a new name.
 */
#include <rudadu/document/pdfsemanticobject.h>

namespace PDF {

CSemanticObject::~CSemanticObject()
{
    if (RUV::IsObjectAddress(m_pObject))
        m_pObject->Release();
    m_pObject = nullptr;
}

// The new object gets its reference before the old one loses its own, so loading the object
// already held cannot free it in between. A pointer that fails the address check leaves the
// wrapper empty, and the result is still true.
bool CSemanticObject::Load(PDF::CObject* pObject)
{
    m_bModified = true;
    PDF::CObject* pNew = RUV::IsObjectAddress(pObject) ? pObject : nullptr;
    if (pNew)
        pNew->AddRef();
    PDF::CObject* pOld = m_pObject;
    m_pObject = pNew;
    if (RUV::IsObjectAddress(pOld))
        pOld->Release();
    return true;
}

// Clears the flag that Load sets; the held object stays held and is not handed out.
PDF::CObject* CSemanticObject::Store(CDocument*)
{
    m_bModified = false;
    return nullptr;
}

CPtrSemanticObject::~CPtrSemanticObject() = default;

CTypedObject::~CTypedObject() = default;

namespace {

char const* NameOf(CObjectPtr const& pDictionary, char const* szKey)
{
    if (!RUV::IsObjectAddress(pDictionary.get()))
        return nullptr;
    return pDictionary->GetEntry(szKey)->GetName();
}

void SetName(CObjectPtr const& pDictionary, char const* szKey, char const* szName)
{
    if (RUV::IsObjectAddress(pDictionary.get()))
        pDictionary->AddEntry(szKey, CObjectPtr(new CNameObject(szName)));
}

} // namespace

bool CTypedObject::TypeIs(char const* szType) const
{
    return RUV::IsObjectAddress(get()) && (*this)->GetEntry("Type")->NameIs(szType);
}

bool CTypedObject::SubtypeIs(char const* szSubtype) const
{
    return RUV::IsObjectAddress(get()) && (*this)->GetEntry("Subtype")->NameIs(szSubtype);
}

char const* CTypedObject::GetType() const
{
    return NameOf(*this, "Type");
}

char const* CTypedObject::GetSubtype() const
{
    return NameOf(*this, "Subtype");
}

void CTypedObject::SetType(char const* szType)
{
    SetName(*this, "Type", szType);
}

void CTypedObject::SetSubtype(char const* szSubtype)
{
    SetName(*this, "Subtype", szSubtype);
}

} // namespace PDF
