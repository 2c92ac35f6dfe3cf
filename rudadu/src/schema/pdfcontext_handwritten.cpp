// The nodes whose lookup is written by hand: the catalog, the page, the document
// information, the annotation base, the form field and the optional-content order.
//
// Each lookup is a list of fields compared in order, as in a CDictImp; what sets these
// nodes apart are the value types below, whose node depends on the value in ways the
// combinators do not say (a node even without an object, a node only for one kind, a
// mark only for some texts).
#include "schema/pdfcontext_impl.h"

namespace CTX {

namespace {

// A value typed T also when there is no object (T, not CNull).
template <class T>
struct CAlways {};

// A value typed T only when it has T's kind; null otherwise and for no object.
template <class T>
struct COnlyKind {};

// The catalog's open action: a dictionary is an action, anything else a destination.
struct COpenAction {};

// An annotation's name, marked volatile when it has a generated form.
struct CAnnotName {};

} // namespace

template <class T>
struct CSpecializer<CAlways<T>> {
    static IContext const* Specialize(PDF::CObject*) { return Instance<T>(); }
};

template <class T>
struct CSpecializer<COnlyKind<T>> {
    static IContext const* Specialize(PDF::CObject* pObject)
    {
        return IsPresent(pObject) && CKindTest<T>::Passes(pObject) ? Resolve<T>(pObject) : nullptr;
    }
};

template <>
struct CSpecializer<COpenAction> {
    static IContext const* Specialize(PDF::CObject* pObject)
    {
        if (!IsPresent(pObject))
            return nullptr;
        if (pObject->IsDictionary())
            return Resolve<CAction>(pObject);
        return Resolve<CAltType<CNamedDestinationName, CNamedDestinationString, CDestinationArray>>(pObject);
    }
};

namespace {

bool IsAsciiDigit(unsigned char c) noexcept
{
    return c >= '0' && c <= '9';
}

bool IsAsciiUpper(unsigned char c) noexcept
{
    return c >= 'A' && c <= 'Z';
}

bool IsAsciiLetterOrDigit(unsigned char c) noexcept
{
    return IsAsciiDigit(c) || IsAsciiUpper(c) || (c >= 'a' && c <= 'z');
}

// Names that tools make up for annotations (a textual UUID, or "stamp-" with upper-case
// letters and digits) differ between two copies of one document.
bool IsGeneratedName(unsigned char const* pBytes, int nLength) noexcept
{
    if (nLength == 36) {
        bool bUuid = true;
        for (int i = 0; i < 36 && bUuid; ++i) {
            bool const bHyphenPlace = i == 8 || i == 13 || i == 18 || i == 23;
            bUuid = bHyphenPlace ? pBytes[i] == '-' : IsAsciiLetterOrDigit(pBytes[i]);
        }
        if (bUuid)
            return true;
    }
    static constexpr char c_szPrefix[] = "stamp-";
    constexpr int c_nPrefix = static_cast<int>(sizeof(c_szPrefix) - 1);
    if (nLength < c_nPrefix || std::memcmp(pBytes, c_szPrefix, c_nPrefix) != 0)
        return false;
    for (int i = c_nPrefix; i < nLength; ++i) {
        if (!IsAsciiDigit(pBytes[i]) && !IsAsciiUpper(pBytes[i]))
            return false;
    }
    return true;
}

} // namespace

template <>
struct CSpecializer<CAnnotName> {
    static IContext const* Specialize(PDF::CObject* pObject)
    {
        if (IsPresent(pObject) && pObject->IsString()) {
            PDF::CString const& name = pObject->GetStringValue();
            if (IsGeneratedName(name.GetData(), name.GetLength()))
                return Instance<CVolatile<eVolatileMarkup, CTextString>>();
        }
        return Instance<CTextString>();
    }
};

namespace {

// The fields in order: the first whose key matches and whose value yields a node answers.
template <class... Fields>
IContext const* LookUp(char const* szKey, PDF::CObject* pValue)
{
    IContext const* pNode = nullptr;
    (void)((Fields::Matches(szKey) && (pNode = Fields::Resolve(pValue)) != nullptr) || ...);
    return pNode;
}

} // namespace

IContext const* CCatalog::Get(char const* szKey, PDF::CObject* pValue) const
{
    return LookUp<CField<&sz_Pages, CPages>, CField<&sz_PageLabels, CPageLabels>, CField<&sz_Names, CNames>,
                  CField<&sz_Dests, CDests>, CField<&sz_ViewerPreferences, CViewerPreferences>,
                  CField<&sz_Outlines, COutline>, CField<&sz_Threads, CArrayImpRep<CThread>>,
                  CField<&sz_OpenAction, COpenAction>, CField<&sz_AA, CAdditionalActions>,
                  CField<&sz_AcroForm, CAcroForm>, CField<&sz_Metadata, CDocumentMetadata>,
                  CField<&sz_StructTreeRoot, CStructTreeRoot>, CField<&sz_MarkInfo, CMarkInfo>,
                  CField<&sz_SpiderInfo, CWebCaptureInfo>, CField<&sz_OutputIntents, CArrayImpRep<COutputIntent>>,
                  CField<&sz_PieceInfo, CCatalogPiece>, CField<&sz_OCProperties, COCProperties>,
                  CField<&sz_Perms, CPerms>, CField<&sz_Collection, CCollection>,
                  CField<&sz_AF, CAssociatedFilesArray>, CField<&sz_DSS, CDSS>>(szKey, pValue);
}

IContext const* CPage::Get(char const* szKey, PDF::CObject* pValue) const
{
    if (IContext const* pNode =
            LookUp<CField<&sz_LastModified, CVolatile<eVolatileState, CString>>, CField<&sz_BleedBox, CRectangle>,
                   CField<&sz_TrimBox, CRectangle>, CField<&sz_ArtBox, CRectangle>,
                   CField<&sz_BoxColorInfo, CBoxColorInfo>, CField<&sz_Contents, CAltType<CContent, CContents>>,
                   CField<&sz_Group, CGroupAttrs>, CField<&sz_Thumb, CThumbnail>, CField<&sz_B, CArrayImpRep<CBead>>,
                   CField<&sz_Trans, CTransition>, CField<&sz_Annots, CAnnotArray>,
                   CField<&sz_AA, CAdditionalActions>, CField<&sz_Metadata, CMetadata>,
                   CField<&sz_PieceInfo, CPagePiece>, CField<&sz_SeparationInfo, CSeparation>,
                   CField<&sz_AF, CAssociatedFilesArray>, CField<&sz_StructParent, CStructParent>,
                   CField<&sz_StructParents, CStructParents>>(szKey, pValue))
        return pNode;
    return CPageNode::Get(szKey, pValue);
}

IContext const* CInfo::Get(char const* szKey, PDF::CObject* pValue) const
{
    return LookUp<CField<&sz_Creator, CVolatile<eVolatileCreation, CTextString>>,
                  CField<&sz_Producer, CVolatile<eVolatileState, CTextString>>,
                  CField<&sz_CreationDate, CVolatile<eVolatileCreation, CDate>>,
                  CField<&sz_ModDate, CVolatile<eVolatileState, CDate>>, CField<&sz_Trapped, CName>,
                  CFieldAnyName<COnlyKind<CTextString>>>(szKey, pValue);
}

IContext const* CAnnot::Get(char const* szKey, PDF::CObject* pValue) const
{
    return LookUp<CField<&sz_Rect, CRectangle>, CField<&sz_StructParent, CStructParent>,
                  CField<&sz_Contents, CTextString>, CField<&sz_P, CAlways<CWeakRef<CPage>>>,
                  CField<&sz_M, CAlways<CVolatile<eVolatileMarkup, CDate>>>, CField<&sz_F, CAnnotFlags>,
                  CField<&sz_AP, CAppearance>, CField<&sz_OC, COC>, CField<&sz_AF, CAlways<CAssociatedFilesArray>>,
                  CField<&sz_NM, CAnnotName>>(szKey, pValue);
}

IContext const* CFormField::Get(char const* szKey, PDF::CObject* pValue) const
{
    return LookUp<CField<&sz_Parent, CAlways<CWeakRef<CFormField>>>, CField<&sz_Kids, CFormFields>,
                  CField<&sz_T, CTextString>, CField<&sz_Ff, CFieldFlags>,
                  CField<&sz_V, CAltType<CTextString, CName, CStream, CArrayImpRep<CTextString>>>,
                  CField<&sz_DV, CAltType<CTextString, CName, CStream, CArrayImpRep<CTextString>>>,
                  CField<&sz_AA, CAdditionalActions>, CField<&sz_DA, CString>,
                  CField<&sz_RV, CAltType<CRichTextString, CRichTextStream>>>(szKey, pValue);
}

IContext const* COCGOrder::Get(int nIndex, PDF::CObject* pElement) const
{
    if (!IsPresent(pElement))
        return nullptr;
    if (pElement->IsDictionary())
        return Instance<COCGroup>();
    if (pElement->IsArray())
        return Instance<COCGOrder>();
    if (nIndex == 0 && pElement->IsString())
        return Instance<CTextString>();
    return nullptr;
}

} // namespace CTX
