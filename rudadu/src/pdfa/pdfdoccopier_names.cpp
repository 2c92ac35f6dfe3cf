// Rules of the document-level dictionaries without content: the name dictionary, the
// nodes of name and number trees (whose Limits are computed again from the output), the
// document information dictionary, the portable collection and page thumbnails.
#include <rudadu/pdfa/pdfdoccopier.h>

#include <cstring>

namespace PDF {

namespace {

// The rules below call this before they add to an object or store it.
bool Present(CObjectPtr const& p) noexcept
{
    return RUV::IsObjectAddress(p.get());
}

bool Is(char const* szKey, char const* szName) noexcept
{
    return std::strcmp(szKey, szName) == 0;
}

// Follows one reference, so that type tests see the value and not the reference to it.
CObjectPtr Resolved(CObjectPtr const& p)
{
    if (Present(p) && p->IsReference())
        return p->GetValueObject();
    return p;
}

// The device family name of an ICC profile stream by its "N".
char const* DeviceNameOf(CObjectPtr const& pProfile)
{
    // N is the number of colour components: 1, 3 and 4 have a device space, and any other or
    // non-integer N gives null.
    CObjectPtr const pN = Resolved(pProfile)->GetEntry("N");
    if (!pN->IsInteger())
        return nullptr;
    switch (pN->GetIntegerValue()) {
    case 1:
        return "DeviceGray";
    case 3:
        return "DeviceRGB";
    case 4:
        return "DeviceCMYK";
    default:
        return nullptr;
    }
}

// When the colour space is [/ICCBased s], the device name standing for s.
char const* DeviceNameOfICC(CObjectPtr const& pSpace)
{
    // The size is tested before the elements are read, since the profile stream is the second one.
    CObjectPtr const pArray = Resolved(pSpace);
    if (!pArray->IsArray() || pArray->GetSize() < 2 || !pArray->GetAt(0)->NameIs("ICCBased"))
        return nullptr;
    return DeviceNameOf(pArray->GetAt(1));
}

} // namespace

// Decides by the kind of the dictionary whether an entry is copied. False keeps the entry out of
// the normal copy, either because it is dropped or because this method has already added it
// itself.
bool CConverter::FilterNameTreeEntry(SDictionaryCopy& copy, char const* szKey, CObjectPtr const& pValue)
{
    TKind const kind = copy.kind;
    if (kind == g_aNames) {
        if (Is(szKey, "JavaScript") || Is(szKey, "AlternatePresentations") || Is(szKey, "Renditions"))
            return false;
        if (Is(szKey, "EmbeddedFiles")) {
            // The tree is added to the output here, under its own current node, so the answer is
            // false even on success; true would have the entry copied a second time. A tree that
            // comes back absent leaves no entry.
            CObjectPtr const pTree = OnTraverseEmbeddedFiles(pValue);
            if (Present(pTree))
                copy.pOutput->AddEntry("EmbeddedFiles", pTree);
            return false;
        }
        return true;
    }
    // In PDF only intermediate and leaf nodes carry Limits, never a root.
    if (kind == g_aNameTreeRoot || kind == g_aNumberTreeRoot)
        return !Is(szKey, "Limits");
    if (kind == g_aInfoDict) {
        CObjectPtr const pTarget = Resolved(pValue);
        // Trapped is the one information entry whose value is a name. A Title given as a number,
        // for example, is dropped.
        if (Is(szKey, "Trapped"))
            return pTarget->IsName();
        return pTarget->IsString();
    }
    if (kind == g_aCollection) {
        if (Is(szKey, "Navigator") || Is(szKey, "Colors") || Is(szKey, "Folders") || Is(szKey, "Split"))
            return false;
        if (Is(szKey, "View"))
            return !Resolved(pValue)->NameIs("C");
        return true;
    }
    if (kind == g_aThumbnail) {
        // A list of what is kept, so an unknown key is dropped by default. A new thumbnail key has
        // to be added here to survive.
        for (char const* szKept : {"Type", "Subtype", "Width", "Height", "ColorSpace", "BitsPerComponent", "Decode",
                                   "Length", "Filter", "DecodeParms"})
            if (Is(szKey, szKept))
                return true;
        return false;
    }
    return true;
}

// Finishes a node after its entries were copied, changing the result in place and returning it.
// Thumbnails get a Subtype and a device colour space; tree nodes get new Limits, because filtering
// or conversion may have changed their keys.
CObjectPtr CConverter::OnPostNameTree(SDictionaryCopy& copy, CObjectPtr const& pResult)
{
    if (!Present(pResult))
        return pResult;
    if (copy.kind == g_aThumbnail) {
        CObjectPtr const pSubtype = Resolved(copy.pInput->GetEntry("Subtype"));
        if (!pSubtype->NameIs("Image"))
            pResult->AddEntry("Subtype", CObjectPtr(new CNameObject("Image")));
        CObjectPtr const pSpace = Resolved(pResult->GetEntry("ColorSpace"));
        if (pSpace->IsArray() && pSpace->GetSize() >= 2) {
            // An ICC-based space is replaced by the device name for its component count. For
            // Indexed only the base at index 1 changes: [/Indexed [/ICCBased s] 255 t] with N 3
            // becomes [/Indexed /DeviceRGB 255 t], and the lookup table stays valid as the count
            // is the same.
            if (char const* const szName = DeviceNameOfICC(pSpace)) {
                pResult->AddEntry("ColorSpace", CObjectPtr(new CNameObject(szName)));
            } else if (pSpace->GetAt(0)->NameIs("Indexed")) {
                if (char const* const szBase = DeviceNameOfICC(pSpace->GetAt(1)))
                    pSpace->SetAt(1, CObjectPtr(new CNameObject(szBase)));
            }
        }
        return pResult;
    }

    // Intermediate and leaf nodes: Limits from the output's own keys or kids.
    bool const bNumbers = copy.kind == g_aNumberTree;
    CObjectPtr pFirst;
    CObjectPtr pLast;
    CObjectPtr const pPairs = Resolved(pResult->GetEntry(bNumbers ? "Nums" : "Names"));
    CObjectPtr const pKids = Resolved(pResult->GetEntry("Kids"));
    // Keys and values alternate, so the last key is the last element but one: in [(a) 1 (b) 2] the
    // size is 4 and index 2 holds (b). A size above 1 keeps that index from going negative.
    if (pPairs->IsArray() && pPairs->GetSize() > 1) {
        pFirst = pPairs->GetAt(0);
        pLast = pPairs->GetAt(pPairs->GetSize() - 2);
    } else if (pKids->IsArray() && pKids->GetSize() > 0) {
        // An intermediate node takes the lower limit of its first kid and the upper limit of its
        // last. The kids must therefore have their own Limits by now, and be in key order.
        pFirst = Resolved(pKids->GetAt(0))->GetEntry("Limits")->GetAt(0);
        pLast = Resolved(pKids->GetAt(pKids->GetSize() - 1))->GetEntry("Limits")->GetAt(1);
    }
    pFirst = Resolved(pFirst);
    pLast = Resolved(pLast);
    // Both ends need the key type of the tree. If either is missing or of another type, the node
    // is returned with the Limits it has.
    bool const bKeys = bNumbers ? pFirst->IsInteger() && pLast->IsInteger() : pFirst->IsString() && pLast->IsString();
    if (!bKeys)
        return pResult;
    CObjectPtr pLimits = pResult->GetEntry("Limits");
    // An array held by reference could be shared with another node, so only a direct one is
    // overwritten; otherwise the node gets its own.
    if (!pLimits->IsArray() || pLimits->IsReference()) {
        pLimits = CObjectPtr(new CArrayObject());
        pResult->AddEntry("Limits", pLimits);
    }
    if (pLimits->GetSize() != 2)
        pLimits->SetSize(2);
    pLimits->SetAt(0, pFirst);
    pLimits->SetAt(1, pLast);
    return pResult;
}

} // namespace PDF
