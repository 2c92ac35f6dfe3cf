// Deep copies of object graphs between files.
#include <rudadu/syntax/pdfcopier.h>

#include <rudadu/syntax/pdffile.h>
#include <rudadu/syntax/pdfindirectobject.h>

namespace PDF {

CObjectCopier::CObjectCopier(CFile* pInput, CFile* pOutput, TObjStmCategory category) : m_category(category)
{
    Init(pInput, pOutput);
}

CObjectCopier::~CObjectCopier() = default;

bool CObjectCopier::Init(CFile* pInput, CFile* pOutput)
{
    m_pInputFile = pInput;
    m_pOutputFile = pOutput;
    if (!pInput || !pOutput)
        return false;
    pOutput->AddInputFile(pInput);
    return pInput->AddOutputFile(pOutput);
}

CObjectPtr CObjectCopier::OnArrayObject(CObjectPtr const& pObject)
{
    if (TooDeep())
        return CObjectPtr();
    CObjectPtr const pCopy(new CArrayObject());
    pCopy->SetSize(pObject->GetSize());
    for (int i = 0; i < pObject->GetSize(); ++i)
        pCopy->SetAt(i, OnArrayElement(i, pObject->GetAt(i)));
    return pCopy;
}

CObjectPtr CObjectCopier::OnDictionaryObject(CObjectPtr const& pObject)
{
    if (TooDeep())
        return CObjectPtr();
    CObjectPtr const pCopy(new CDictionaryObject());
    VisitEntries(pObject.operator->(), pCopy.operator->());
    return pCopy;
}

CObjectPtr CObjectCopier::OnIndirectObject(CObjectPtr const& pObject)
{
    if (!m_pOutputFile)
        return CObjectPtr();
    // Past the chain bound only a copy made before (on a shorter path) is referred to.
    if (ChainTooDeep())
        return CopyMadeBefore(m_pOutputFile, pObject);
    TObjStmCategory const category = m_category == eObjStmCategoryNone ? pObject->GetObjStmCategory() : m_category;
    bool bCreated = false;
    CObjectPtr const pOutput =
        m_pOutputFile->CreateOutputObject(pObject->GetFile(), pObject->GetObjNumber(), bCreated, category);
    if (!RUV::IsObjectAddress(pOutput.get()))
        return CObjectPtr();
    // Met before: the one copy, also while it is still being made.
    if (!bCreated || pOutput->IsLocked())
        return pOutput;
    if (ShouldDefer()) {
        // Locked until it is filled, so that storing what refers to it does not write
        // it empty.
        pOutput->Lock();
        Defer(pObject, pOutput, false);
        return pOutput;
    }
    CopyInto(pObject, pOutput);
    return pOutput;
}

void CObjectCopier::CopyInto(CObjectPtr const& pSource, CObjectPtr const& pOutput)
{
    {
        CObjectLockGuard const lock(pOutput, false);
        pOutput->SetValueObject(OnTraverse(pSource->GetValueObject()));
        CObjectPtr const pStream = pSource->GetStreamObject();
        if (RUV::IsObjectAddress(pStream.get()))
            pOutput->SetStreamObject(OnTraverse(pStream));
    }
    // A failed store leaves the copy dirty; it is written with the rest of the output.
    if (m_bStore)
        pOutput->Store(true);
    // Copied: the source may drop its value (an unchanged one is read again when used).
    // Back references (Parent, P) would otherwise keep every object of a walked input
    // loaded, since none ever falls back to the table's single reference.
    pSource->Unload();
}

void CObjectCopier::OnDeferred(CObjectPtr const& pSource, CObjectPtr const& pOutput)
{
    pOutput->Unlock();
    CopyInto(pSource, pOutput);
}

} // namespace PDF
