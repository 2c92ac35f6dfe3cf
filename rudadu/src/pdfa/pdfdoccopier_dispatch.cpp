// Object dispatch and scalar rules, and the kind tables. Placeholder bodies: every
// object takes the copier's own path until the dispatch rules are filled in.
#include <rudadu/pdfa/pdfdoccopier.h>

#include <cstring>

namespace PDF {

// These tables map a dictionary key to the kind of the value below it. The all-null row ends the
// table, and FindChildKind stops there without looking at any other field, so new rows go in front
// of it. A table without that row would be read past its end. As they stand, a lookup in any of
// these tables finds no child and gives nullptr.
SKindRow const g_aCatalog[] = {{nullptr, nullptr}};
// A table's address is also its identity: rules test copy.kind == g_aInfoDict and the like, never
// the rows. Tables with equal rows must therefore stay separate arrays, and a kind must not be
// replaced by a copy of its table.
SKindRow const g_aOCProperties[] = {{nullptr, nullptr}};
// A const array at namespace scope is private to its source file unless an earlier declaration
// says extern. Other rule files use some of these tables, so the converter's header has to be
// included before the definitions.
SKindRow const g_aOCConf[] = {{nullptr, nullptr}};
SKindRow const g_aPerms[] = {{nullptr, nullptr}};
SKindRow const g_aDocMDP[] = {{nullptr, nullptr}};
SKindRow const g_aSig[] = {{nullptr, nullptr}};
SKindRow const g_aOutputIntent[] = {{nullptr, nullptr}};
SKindRow const g_aStructTreeRoot[] = {{nullptr, nullptr}};
SKindRow const g_aIDTree[] = {{nullptr, nullptr}};
SKindRow const g_aStructElem[] = {{nullptr, nullptr}};
SKindRow const g_aOBJR[] = {{nullptr, nullptr}};
SKindRow const g_aMCR[] = {{nullptr, nullptr}};
// FilterNameTreeEntry uses this kind to drop some subtrees and to send EmbeddedFiles through its
// own traversal.
SKindRow const g_aNames[] = {{nullptr, nullptr}};
// OnTraverseEmbeddedFiles makes this the current node. At a root of this kind the Limits entry is
// filtered out.
SKindRow const g_aNameTreeRoot[] = {{nullptr, nullptr}};
SKindRow const g_aNameTree[] = {{nullptr, nullptr}};
// Treated like the name tree root: Limits is filtered out here too.
SKindRow const g_aNumberTreeRoot[] = {{nullptr, nullptr}};
// The one kind for which OnPostNameTree reads Nums and expects integer keys; other tree nodes are
// read through Names with string keys.
SKindRow const g_aNumberTree[] = {{nullptr, nullptr}};
SKindRow const g_aPage[] = {{nullptr, nullptr}};
SKindRow const g_aViewPort[] = {{nullptr, nullptr}};
SKindRow const g_aMeasureGEO[] = {{nullptr, nullptr}};
SKindRow const g_aMeasureRL[] = {{nullptr, nullptr}};
SKindRow const g_aNumberFormat[] = {{nullptr, nullptr}};
SKindRow const g_aSeparation[] = {{nullptr, nullptr}};
SKindRow const g_aAnnot[] = {{nullptr, nullptr}};
SKindRow const g_aAppearanceCharacteristics[] = {{nullptr, nullptr}};
SKindRow const g_aAction[] = {{nullptr, nullptr}};
SKindRow const g_aAcroForm[] = {{nullptr, nullptr}};
SKindRow const g_aFormField[] = {{nullptr, nullptr}};
SKindRow const g_aAdditionalAction[] = {{nullptr, nullptr}};
SKindRow const g_aBorderStyle[] = {{nullptr, nullptr}};
SKindRow const g_aResources[] = {{nullptr, nullptr}};
SKindRow const g_aPropertiesResources[] = {{nullptr, nullptr}};
SKindRow const g_aFontResources[] = {{nullptr, nullptr}};
SKindRow const g_aType3Font[] = {{nullptr, nullptr}};
SKindRow const g_aFont[] = {{nullptr, nullptr}};
SKindRow const g_aFontDescriptor[] = {{nullptr, nullptr}};
SKindRow const g_aShadingResources[] = {{nullptr, nullptr}};
SKindRow const g_aPatternResources[] = {{nullptr, nullptr}};
SKindRow const g_aShadingPattern[] = {{nullptr, nullptr}};
SKindRow const g_aTilingPattern[] = {{nullptr, nullptr}};
SKindRow const g_aShading[] = {{nullptr, nullptr}};
SKindRow const g_aFunction[] = {{nullptr, nullptr}};
SKindRow const g_aExtGStateResources[] = {{nullptr, nullptr}};
SKindRow const g_aExtGState[] = {{nullptr, nullptr}};
SKindRow const g_aSMaskDict[] = {{nullptr, nullptr}};
SKindRow const g_aXObjectResources[] = {{nullptr, nullptr}};
SKindRow const g_aImageXObject[] = {{nullptr, nullptr}};
SKindRow const g_aFormXObject[] = {{nullptr, nullptr}};
SKindRow const g_aTransparencyGroup[] = {{nullptr, nullptr}};
SKindRow const g_aColorSpaceResources[] = {{nullptr, nullptr}};
SKindRow const g_aDeviceNAttrs[] = {{nullptr, nullptr}};
SKindRow const g_aColorants[] = {{nullptr, nullptr}};
// FilterNameTreeEntry drops four keys of this kind, and View when its value is the name C.
SKindRow const g_aCollection[] = {{nullptr, nullptr}};
// Entries of this kind are kept by the type of their value: a name for Trapped, a string for the
// rest.
SKindRow const g_aInfoDict[] = {{nullptr, nullptr}};
SKindRow const g_aOCGroup[] = {{nullptr, nullptr}};
SKindRow const g_aOcgOrder[] = {{nullptr, nullptr}};
SKindRow const g_aSigRef[] = {{nullptr, nullptr}};
SKindRow const g_aDocMDPSigRef[] = {{nullptr, nullptr}};
SKindRow const g_aWebCaptureInfo[] = {{nullptr, nullptr}};
SKindRow const g_aMarkInfo[] = {{nullptr, nullptr}};
SKindRow const g_aAltOrActualText[] = {{nullptr, nullptr}};
SKindRow const g_aThread[] = {{nullptr, nullptr}};
SKindRow const g_aOutline[] = {{nullptr, nullptr}};
SKindRow const g_aOutlineTitle[] = {{nullptr, nullptr}};
SKindRow const g_aViewerPreferences[] = {{nullptr, nullptr}};
SKindRow const g_aDests[] = {{nullptr, nullptr}};
SKindRow const g_aPageLabel[] = {{nullptr, nullptr}};
SKindRow const g_aMeasure[] = {{nullptr, nullptr}};
SKindRow const g_aPageBoundary[] = {{nullptr, nullptr}};
SKindRow const g_aFixedPrint[] = {{nullptr, nullptr}};
SKindRow const g_aBorderEffect[] = {{nullptr, nullptr}};
SKindRow const g_aFormFieldValue[] = {{nullptr, nullptr}};
SKindRow const g_aRemoteDestination[] = {{nullptr, nullptr}};
SKindRow const g_aDestination[] = {{nullptr, nullptr}};
SKindRow const g_aAF[] = {{nullptr, nullptr}};
SKindRow const g_aFilespec[] = {{nullptr, nullptr}};
SKindRow const g_aTarget[] = {{nullptr, nullptr}};
SKindRow const g_aAppearance[] = {{nullptr, nullptr}};
SKindRow const g_aTransition[] = {{nullptr, nullptr}};
SKindRow const g_aBead[] = {{nullptr, nullptr}};
SKindRow const g_aBoxColorInfo[] = {{nullptr, nullptr}};
SKindRow const g_aProperties[] = {{nullptr, nullptr}};
SKindRow const g_aCIDFontW2[] = {{nullptr, nullptr}};
SKindRow const g_aCIDFontW[] = {{nullptr, nullptr}};
SKindRow const g_aCMapEncoding[] = {{nullptr, nullptr}};
SKindRow const g_aSimpleEncoding[] = {{nullptr, nullptr}};
SKindRow const g_aEncoding[] = {{nullptr, nullptr}};
SKindRow const g_aCIDSystemInfo[] = {{nullptr, nullptr}};
SKindRow const g_aCharProcs[] = {{nullptr, nullptr}};
SKindRow const g_aFontDictionary[] = {{nullptr, nullptr}};
SKindRow const g_aStyle[] = {{nullptr, nullptr}};
SKindRow const g_aFontFile[] = {{nullptr, nullptr}};
SKindRow const g_aPattern[] = {{nullptr, nullptr}};
// Has a fixed list of kept keys in FilterNameTreeEntry and its own branch in OnPostNameTree, which
// returns before the Limits are computed.
SKindRow const g_aThumbnail[] = {{nullptr, nullptr}};
SKindRow const g_aXObject[] = {{nullptr, nullptr}};
SKindRow const g_aNumberArrayArray[] = {{nullptr, nullptr}};
SKindRow const g_aNumberArray[] = {{nullptr, nullptr}};
SKindRow const g_aImageMask[] = {{nullptr, nullptr}};
SKindRow const g_aSMaskImage[] = {{nullptr, nullptr}};
SKindRow const g_aPagePiece[] = {{nullptr, nullptr}};
SKindRow const g_aReference[] = {{nullptr, nullptr}};
SKindRow const g_aGroupAttrs[] = {{nullptr, nullptr}};
SKindRow const g_aOPI[] = {{nullptr, nullptr}};
SKindRow const g_aAlternate[] = {{nullptr, nullptr}};
SKindRow const g_aColorSpace[] = {{nullptr, nullptr}};
SKindRow const g_aICCProfile[] = {{nullptr, nullptr}};
SKindRow const g_aTypedObject[] = {{nullptr, nullptr}};
SKindRow const g_aInteger[] = {{nullptr, nullptr}};
SKindRow const g_aNumber[] = {{nullptr, nullptr}};

// Looks the key up row by row and returns the child kind of the first row that fits. Null means no
// kind, whether the table or key is null, no row fits, or the row found has a null pChild; callers
// cannot tell these apart.
TKind FindChildKind(TKind kind, char const* szKey) noexcept
{
    if (!kind || !szKey)
        return nullptr;
    // Order matters, since a row whose key starts with '*' fits every key and hides the rows after
    // it. With rows Kids to A and * to B, Kids gives A and Type gives B; with the rows swapped
    // both give B.
    for (TKind row = kind; row->szKey; ++row)
        if (row->szKey[0] == '*' || std::strcmp(row->szKey, szKey) == 0)
            return row->pChild;
    return nullptr;
}

// Gives no kind for any object, the same null that FindChildKind returns when nothing fits.
TKind GetTypedObject(CObjectPtr const&)
{
    return nullptr;
}

// The result is false for every name and the string is not written to, so a caller must not read
// it as a converted name.
bool Name2UTF8(RUV::CBasicString<char>&, char const*)
{
    return false;
}

// The qualified call selects the base class version. Without the CObjectCopier prefix the method
// would call itself without end; the same holds for the three scalar methods below.
CObjectPtr CConverter::OnTraverse(CObjectPtr const& pObject)
{
    return CObjectCopier::OnTraverse(pObject);
}

CObjectPtr CConverter::OnRealObject(CObjectPtr const& pObject)
{
    return CObjectCopier::OnRealObject(pObject);
}

CObjectPtr CConverter::OnStringObject(CObjectPtr const& pObject)
{
    return CObjectCopier::OnStringObject(pObject);
}

CObjectPtr CConverter::OnNameObject(CObjectPtr const& pObject)
{
    return CObjectCopier::OnNameObject(pObject);
}

} // namespace PDF
