// Small factories for objects the caller attaches elsewhere: transparency-group and
// soft-mask dictionaries, the outline root and its items, annotations of a subtype and
// alternate-image dictionaries. None of them writes into the file or keeps state here.
#include <rudadu/creator/pdfcreator.h>

#include <rudadu/document/pdfannotation.h>
#include <rudadu/document/pdfoutline.h>

namespace PDF {

CObjectPtr CCreator::CreateTransparencyGroup(CColorSpace* pColorSpace, bool bIsolated, bool bKnockout)
{
    if (!pColorSpace)
        return CObjectPtr();
    CObjectPtr const pGroup(new CDictionaryObject());
    pGroup->AddEntry("Type", CObjectPtr(new CNameObject("Group")));
    pGroup->AddEntry("S", CObjectPtr(new CNameObject("Transparency")));
    // The object is preferred and the name is the fallback, the same choice as in
    // CreateFunctionBasedShading.
    CObjectPtr const& pSpaceObject = pColorSpace->GetObject();
    pGroup->AddEntry("CS", RUV::IsObjectAddress(pSpaceObject.get())
                               ? pSpaceObject
                               : CObjectPtr(new CNameObject(pColorSpace->DOC::CColorSpace::GetName())));
    pGroup->AddEntry("I", CObjectPtr(new CBooleanObject(bIsolated)));
    pGroup->AddEntry("K", CObjectPtr(new CBooleanObject(bKnockout)));
    return pGroup;
}

// PDF expects pGroup to be a form XObject carrying a transparency group, such as one made with
// CreateTransparencyGroup. It is stored unchecked.
CObjectPtr CCreator::CreateSoftMask(bool bAlpha, CObjectPtr const& pGroup)
{
    CObjectPtr const pMask(new CDictionaryObject());
    pMask->AddEntry("Type", CObjectPtr(new CNameObject("Mask")));
    // Alpha takes the mask values from the group's opacity, Luminosity from the brightness of its
    // colours, which is why the latter needs a group with a colour space.
    pMask->AddEntry("S", CObjectPtr(new CNameObject(bAlpha ? "Alpha" : "Luminosity")));
    pMask->AddEntry("G", pGroup);
    return pMask;
}

// The root is made on the first call and kept in m_pOutlines, so repeated calls return the same
// one.
COutline* CCreator::CreateOutlines()
{
    if (auto* pRoot = static_cast<COutline*>(m_pOutlines.get()))
        return pRoot;
    // Not GetOutlines: that would load the catalog's entry of an opened file.
    RUV::CObjectPtr<COutline> const pRoot(new COutline());
    pRoot->Load(nullptr, this);
    m_pOutlines = pRoot.get();
    // The local reference ends here; the raw pointer handed out relies on m_pOutlines keeping the
    // root alive.
    return pRoot.get();
}

COutlineItem* CCreator::AddOutlineItem(COutline* pParent, CString const& title, CObjectPtr const& pDestination)
{
    // Checked before the item is made, so a null parent leaves no unattached item behind.
    if (!pParent)
        return nullptr;
    COutlineItem* const pItem = CreateOutlineItem(title, pDestination);
    pParent->AddChild(pItem);
    return pItem;
}

// The item comes back without a parent, and the caller has to place it in the outline;
// AddOutlineItem does both steps.
COutlineItem* CCreator::CreateOutlineItem(CString const& title, CObjectPtr const& pDestination)
{
    auto* const pItem = new COutlineItem();
    pItem->SetTitle(title);
    // Without a destination the item is still made, for instance as a heading over other items.
    if (RUV::IsObjectAddress(pDestination.get()))
        pItem->SetDestination(pDestination);
    return pItem;
}

// Returns null when CAnnotation::Create gives nothing for the subtype. The annotation is not added
// to any page here.
CAnnotation* CCreator::CreateAnnotation(char const* szSubtype, CRect const& rect, CObjectPtr const& pAppearance)
{
    CAnnotation* const pAnnotation = CAnnotation::Create(szSubtype);
    if (!pAnnotation)
        return nullptr;
    pAnnotation->SetRect(rect);
    if (RUV::IsObjectAddress(pAppearance.get()))
        pAnnotation->SetAppearance(CAnnotation::eAppearanceNormal, nullptr, pAppearance);
    return pAnnotation;
}

// The result belongs in the Alternates array of a base image.
CObjectPtr CCreator::CreateAlternate(bool bDefaultForPrinting, CObjectPtr const& pImage,
                                     CObjectPtr const& pOptionalContent)
{
    CObjectPtr const pAlternate(new CDictionaryObject());
    pAlternate->AddEntry("Image", pImage);
    // A missing entry means false to readers. PDF allows at most one alternate of an image to be
    // the printing default, which the caller has to ensure.
    if (bDefaultForPrinting)
        pAlternate->AddEntry("DefaultForPrinting", CObjectPtr(new CBooleanObject(true)));
    if (RUV::IsObjectAddress(pOptionalContent.get()))
        pAlternate->AddEntry("OC", pOptionalContent);
    return pAlternate;
}

} // namespace PDF
