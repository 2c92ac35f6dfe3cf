// The rules that choose a node from the object itself.
//
// Each rule reads one to three entries of the object (the form-field and signature rules
// one entry per element of Kids or Reference, up to the first that decides) and compares
// names by their exact text. Every entry read is held by a counted pointer for the time it
// is needed, so the references are released on every way out, an exception from a read
// included; nothing else is allocated. A rule never fails: whatever does not fit a case
// falls to the next and finally to the rule's fall-back.
#include "schema/pdfcontext_impl.h"

namespace CTX {

namespace {

using PDF::CObjectPtr;

// The object itself, or the neutral receiver for no object (never a call on null).
PDF::CObject& Receiver(PDF::CObject* pObject) noexcept
{
    return IsPresent(pObject) ? *pObject : *CObjectPtr::GetNullReceiver();
}

// Goes through Receiver, so a rule may ask for an entry before it has checked its own object. The
// result owns a reference: a caller that keeps text from the entry must keep this pointer in a
// named variable, not a temporary.
CObjectPtr Entry(PDF::CObject* pObject, char const* szKey)
{
    return Receiver(pObject).GetEntry(szKey);
}

// Whether the entry under the key is a name of exactly that text.
bool EntryIs(PDF::CObject* pObject, char const* szKey, char const* szName)
{
    // The temporary entry lives until the end of the full expression, so the comparison is
    // finished before its reference is released.
    return Entry(pObject, szKey)->NameIs(szName);
}

// The entry's text when it is a name, else null. The text lives in the entry, so the
// caller keeps the entry while it compares.
char const* NameOf(CObjectPtr const& pEntry)
{
    return pEntry->IsName() ? pEntry->GetName() : nullptr;
}

// A null szName matches nothing. Rules can therefore pass the result of NameOf straight in, and an
// entry that is missing or not a name simply fails each comparison.
bool Is(char const* szName, char const* szText) noexcept
{
    return szName && std::strcmp(szName, szText) == 0;
}

// The integer value of a numeric entry (a real counts as its integer part). False when
// the entry is missing or no number.
bool IntegerEntry(PDF::CObject* pObject, char const* szKey, int& nValue, bool* pMissing = nullptr)
{
    CObjectPtr const pEntry = Entry(pObject, szKey);
    // Set before the number test, so on a false return the caller can tell an absent entry from
    // one of the wrong type; the function rule depends on that difference. nValue is left
    // untouched when the result is false.
    if (pMissing)
        *pMissing = !IsPresent(pEntry.get());
    if (!pEntry->IsNumber())
        return false;
    nValue = pEntry->GetIntegerValue();
    return true;
}

// One object reached twice: numbered objects by their number in their file, direct ones
// by address.
bool SameObject(PDF::CObject* pA, PDF::CObject* pB)
{
    int const nA = pA->GetObjNumber();
    int const nB = pB->GetObjNumber();
    // One positive number is enough to compare by number, so a numbered object and a direct one
    // never match (5 against 0). The file is compared too, because two files can each have an
    // object 5.
    if (nA > 0 || nB > 0)
        return nA == nB && pA->GetFile() == pB->GetFile();
    return pA == pB;
}

// Whether the field type a widget inherits (its own FT, else the nearest FT up its Parent
// chain) is Sig. The nearest dictionary holding FT decides, whatever its value. A loop of
// Parent links ends the search (Brent's cycle finding: a mark that moves to the walker at
// each power of two, so no set of visited objects is kept).
bool InheritsSignatureType(PDF::CObject* pWidget)
{
    // Both walkers start on the widget itself, which the caller keeps alive. The two held pointers
    // stay empty until the walk reaches a parent or moves the mark.
    PDF::CObject* pNode = pWidget;
    PDF::CObject* pMark = pWidget;
    CObjectPtr pNodeHeld;
    CObjectPtr pMarkHeld;
    int nPower = 1;
    int nSteps = 0;
    for (;;) {
        CObjectPtr const pType = Receiver(pNode).GetEntry(sz_FT);
        // Presence is tested, not the type: an FT that is present but is no name still ends the
        // search with false, and the parents are not asked.
        if (IsPresent(pType.get()))
            return pType->NameIs("Sig");
        CObjectPtr pParent = Receiver(pNode).GetEntry(sz_Parent);
        if (!pParent->IsDictionary())
            return false;
        // The parent was fetched from the old node, so the old node may be released only now. The
        // raw pNode has to be refreshed straight after, as the object it pointed to may have gone
        // with that release.
        pNodeHeld = static_cast<CObjectPtr&&>(pParent);
        pNode = pNodeHeld.get();
        // Compared before the mark can move, otherwise the walker would be measured against
        // itself. Example with A and B as each other's Parent and no FT: the walker reaches B,
        // which differs from mark A, and the mark moves to B; it then reaches A, then B again,
        // which equals the mark, and the answer is false.
        if (SameObject(pNode, pMark))
            return false;
        // The mark moves after 1, 3, 7, 15 steps and so on. Once the power is at least the length
        // of the loop and the mark lies inside it, the walker must meet the mark before the mark
        // moves again.
        if (++nSteps == nPower) {
            // The mark needs a reference of its own, because pNodeHeld lets go of this object at
            // the next step.
            pMarkHeld = pNodeHeld;
            pMark = pMarkHeld.get();
            // Doubling stops at 2 to the 29th, so the int cannot overflow on a very long chain;
            // from there the mark moves at a fixed interval.
            nPower = nPower < (1 << 29) ? nPower * 2 : nPower;
            nSteps = 0;
        }
    }
}

// The colour-space rule; nDepth bounds the look into a one-element array to one level.
IContext const* ColorSpace(PDF::CObject* pObject, int nDepth)
{
    if (!IsPresent(pObject))
        return nullptr;
    if (pObject->IsName()) {
        char const* const szName = pObject->GetName();
        if (Is(szName, "DeviceGray") || Is(szName, "G") || Is(szName, "DeviceRGB") || Is(szName, "RGB") ||
            Is(szName, "DeviceCMYK") || Is(szName, "CMYK"))
            return Instance<CDeviceColorSpace>();
        if (Is(szName, "Pattern"))
            return Instance<CColoredPatternColorSpace>();
        return nullptr;
    }
    if (!pObject->IsArray())
        return nullptr;
    // Held to the end of the function, since szFamily points into its text and the one-element
    // case passes the object on.
    CObjectPtr const pFamily = pObject->GetAt(0);
    char const* const szFamily = NameOf(pFamily);
    if (!szFamily)
        return nullptr;
    if (Is(szFamily, "CalGray") || Is(szFamily, "CalRGB") || Is(szFamily, "CalCMYK") || Is(szFamily, "Lab"))
        return Instance<CABCBasedColorSpace>();
    if (Is(szFamily, "ICCBased"))
        return Instance<CICCBasedColorSpace>();
    if (Is(szFamily, "Indexed") || Is(szFamily, "I"))
        return Instance<CIndexedColorSpace>();
    // The second element separates the two pattern spaces. An array of Pattern and DeviceRGB gives
    // the uncoloured node here, while an array of Pattern alone fails this test and reaches the
    // one-element case below, which gives the coloured node.
    if (Is(szFamily, "Pattern") && IsPresent(pObject->GetAt(1).get()))
        return Instance<CUncoloredPatternColorSpace>();
    if (Is(szFamily, "Separation"))
        return Instance<CSeparationColorSpace>();
    if (Is(szFamily, "DeviceN"))
        return Instance<CDeviceNColorSpace>();
    // A family given as a one-element array stands for the family's name.
    if (nDepth == 0 && pObject->GetSize() == 1)
        return ColorSpace(pFamily.get(), nDepth + 1);
    // Reached by a longer array with an unlisted family. An array holding just DeviceRGB has
    // already been resolved as the name, but DeviceRGB followed by a second element ends here with
    // no node.
    return nullptr;
}

// One row of a lookup by exact subtype text. It stores a function, not a node address, so the
// table is a compile-time constant and an instance is asked for only when its row matches.
struct CSubtypeNode {
    char const* m_szSubtype;
    IContext const* (*m_pNode)();
};

// Gives the instances of different node types one common function signature, so that their
// addresses fit in the same table column.
template <class T>
IContext const* NodeOf()
{
    return Instance<T>();
}

// The annotation subtypes with a node of their own; Widget and Midget go to the widget
// rule, every other subtype is unknown.
constexpr CSubtypeNode c_aAnnotSubtypes[] = {
    {"Text", &NodeOf<CTextAnnot>},
    {"Link", &NodeOf<CLinkAnnot>},
    {"FreeText", &NodeOf<CFreeTextAnnot>},
    {"Line", &NodeOf<CLineAnnot>},
    {"Square", &NodeOf<CSquareAnnot>},
    {"Circle", &NodeOf<CCircleAnnot>},
    {"Polygon", &NodeOf<CPolygonAnnot>},
    {"PolyLine", &NodeOf<CPolyLineAnnot>},
    {"Highlight", &NodeOf<CHighlightAnnot>},
    {"Underline", &NodeOf<CUnderlineAnnot>},
    {"Squiggly", &NodeOf<CSquigglyAnnot>},
    {"StrikeOut", &NodeOf<CStrikeOutAnnot>},
    {"Stamp", &NodeOf<CStampAnnot>},
    {"Caret", &NodeOf<CCaretAnnot>},
    {"Ink", &NodeOf<CInkAnnot>},
    {"Popup", &NodeOf<CPopupAnnot>},
    {"FileAttachment", &NodeOf<CFileAttachmentAnnot>},
    {"Sound", &NodeOf<CSoundAnnot>},
    {"Movie", &NodeOf<CMovieAnnot>},
    {"Screen", &NodeOf<CScreenAnnot>},
    {"PrinterMark", &NodeOf<CPrinterMarkAnnot>},
    {"TrapNet", &NodeOf<CTrapNetAnnot>},
    {"Watermark", &NodeOf<CWatermarkAnnot>},
    {"3D", &NodeOf<C3DAnnot>},
    {"RichMedia", &NodeOf<CRichMediaAnnot>},
};

// The subtypes by which a value of any type is an annotation.
constexpr char const* c_aTypedAnnotSubtypes[] = {
    "Text",     "Link",      "FreeText", "Line",       "Square",    "Circle",         "Polygon",
    "PolyLine", "Highlight", "Underline", "Squiggly",  "StrikeOut", "Caret",          "Stamp",
    "Ink",      "Popup",     "FileAttachment", "Sound", "Movie",    "Screen",         "Widget",
    "PrinterMark", "TrapNet", "Watermark", "3D",       "Redact",    "Projection",     "RichMedia",
};

// The Type names by which a value of any type has its node; a null node function hands
// the object to the rule named beside it.
enum TTypedRule { eNode, eFileSpec, ePattern, eXObject, eGroupAttrs, eFont, eAnnot, eAction, eSig };

// A row with eNode must have a node function, because TypedObject calls it without a test. For the
// other rules m_pNode is not used, and a new rule value also needs its own case in that switch.
struct CTypeNode {
    char const* m_szType;
    TTypedRule m_rule;
    IContext const* (*m_pNode)();
};

// The texts are all different, so the order of the rows does not affect the result.
constexpr CTypeNode c_aTypes[] = {
    {"Catalog", eNode, &NodeOf<CCatalog>},
    {"Pages", eNode, &NodeOf<CPages>},
    {"Page", eNode, &NodeOf<CPage>},
    {"Filespec", eFileSpec, nullptr},
    {"EmbeddedFile", eNode, &NodeOf<CEmbeddedFile>},
    {"ExtGState", eNode, &NodeOf<CExtGState>},
    {"Pattern", ePattern, nullptr},
    {"XObject", eXObject, nullptr},
    {"Group", eGroupAttrs, nullptr},
    {"OCG", eNode, &NodeOf<COCGroup>},
    {"OCMD", eNode, &NodeOf<COCMD>},
    {"Font", eFont, nullptr},
    {"Encoding", eNode, &NodeOf<CDifferenceEncoding>},
    {"CMap", eNode, &NodeOf<CEmbeddedCMap>},
    {"FontDescriptor", eNode, &NodeOf<CFontDescriptor>},
    {"Mask", eNode, &NodeOf<CSMaskDict>},
    {"Outlines", eNode, &NodeOf<COutline>},
    {"Thread", eNode, &NodeOf<CThread>},
    {"Bead", eNode, &NodeOf<CBead>},
    {"Annot", eAnnot, nullptr},
    {"Border", eNode, &NodeOf<CBorderStyle>},
    {"Action", eAction, nullptr},
    {"Sig", eSig, nullptr},
    {"DocTimeStamp", eSig, nullptr},
    {"SigRef", eNode, &NodeOf<CSigRef>},
    {"DSS", eNode, &NodeOf<CDSS>},
    {"Metadata", eNode, &NodeOf<CMetadata>},
    {"StructTreeRoot", eNode, &NodeOf<CStructTreeRoot>},
    {"StructElem", eNode, &NodeOf<CStructElem>},
    {"MCR", eNode, &NodeOf<CMCR>},
    {"OBJR", eNode, &NodeOf<COBJR>},
    {"OutputIntent", eNode, &NodeOf<COutputIntent>},
    {"OPI", eNode, &NodeOf<COPI>},
};

// Type is asked first and Subtype only if Type settles nothing. A listed Type is final even when
// its rule finds no node: with Type Font and an unknown Subtype the font rule returns null, and
// the Subtype tests further down are not tried.
IContext const* TypedObject(PDF::CObject* pObject)
{
    if (!IsPresent(pObject))
        return nullptr;
    {
        CObjectPtr const pType = pObject->GetEntry(sz_Type);
        if (char const* const szType = NameOf(pType)) {
            for (CTypeNode const& type : c_aTypes) {
                if (!Is(szType, type.m_szType))
                    continue;
                // Types with several possible nodes are handed to the family's own rule, which
                // reads the object again. Type Font with Subtype TrueType thus passes through the
                // font and simple-font rules to CTrueTypeFont.
                switch (type.m_rule) {
                case eNode:
                    return type.m_pNode();
                case eFileSpec:
                    return CSpecializer<CFileSpecDict>::Specialize(pObject);
                case ePattern:
                    return CSpecializer<CPattern>::Specialize(pObject);
                case eXObject:
                    return CSpecializer<CXObject>::Specialize(pObject);
                case eGroupAttrs:
                    return CSpecializer<CGroupAttrs>::Specialize(pObject);
                case eFont:
                    return CSpecializer<CFont>::Specialize(pObject);
                case eAnnot:
                    return CSpecializer<CAnnot>::Specialize(pObject);
                case eAction:
                    return CSpecializer<CAction>::Specialize(pObject);
                case eSig:
                    return CSpecializer<CSig>::Specialize(pObject);
                }
            }
        }
    }
    // Reached when Type is missing, is no name or is not in the table, so an unlisted Type does
    // not stop the Subtype from deciding.
    CObjectPtr const pSubtype = pObject->GetEntry(sz_Subtype);
    char const* const szSubtype = NameOf(pSubtype);
    if (!szSubtype)
        return nullptr;
    // Images and forms go through their rules because further entries pick between several nodes;
    // the subtypes that return an instance directly have just one.
    if (Is(szSubtype, "Image"))
        return CSpecializer<CImage>::Specialize(pObject);
    if (Is(szSubtype, "Form"))
        return CSpecializer<CForm>::Specialize(pObject);
    if (Is(szSubtype, "Type1"))
        return Instance<CType1Font>();
    if (Is(szSubtype, "Type3"))
        return Instance<CType3Font>();
    if (Is(szSubtype, "CIDFontType0") || Is(szSubtype, "CIDFontType2"))
        return CSpecializer<CCIDFont>::Specialize(pObject);
    if (Is(szSubtype, "Type0"))
        return Instance<CType0Font>();
    if (Is(szSubtype, "XML"))
        return Instance<CMetadata>();
    // The list works as a filter before the annotation rule, which answers any unlisted subtype
    // with CUnknownAnnot. Redact and Projection pass the filter but have no row of their own, so
    // they get CUnknownAnnot; a subtype outside the list gets null.
    for (char const* szAnnot : c_aTypedAnnotSubtypes) {
        if (Is(szSubtype, szAnnot))
            return CSpecializer<CAnnot>::Specialize(pObject);
    }
    return nullptr;
}

} // namespace

// Only the form of Kids decides and Type is not read. A node whose Kids is missing or is not an
// array counts as a page.
IContext const* CSpecializer<CPageNode>::Specialize(PDF::CObject* pObject)
{
    if (!IsPresent(pObject))
        return Instance<CNull>();
    if (pObject->GetEntry(sz_Kids)->IsArray())
        return Instance<CPages>();
    return Instance<CPage>();
}

IContext const* CSpecializer<CImage>::Specialize(PDF::CObject* pObject)
{
    CObjectPtr const pMask = Entry(pObject, sz_ImageMask);
    // The type is checked before the value is read, so an ImageMask that is not a boolean, such as
    // the number 1, leaves the object an ordinary image.
    if (pMask->IsBoolean() && pMask->GetBooleanValue())
        return Instance<CMaskImage>();
    return Instance<CImage>();
}

IContext const* CSpecializer<CColorSpace>::Specialize(PDF::CObject* pObject)
{
    return ColorSpace(pObject, 0);
}

// Splits off composite and CID fonts, then leaves the rest to the simple-font rule, whose null for
// an unknown subtype becomes this rule's answer as well.
IContext const* CSpecializer<CFont>::Specialize(PDF::CObject* pObject)
{
    if (!IsPresent(pObject))
        return nullptr;
    {
        CObjectPtr const pSubtype = pObject->GetEntry(sz_Subtype);
        char const* const szSubtype = NameOf(pSubtype);
        if (Is(szSubtype, "Type0"))
            return Instance<CType0Font>();
        if (Is(szSubtype, "CIDFontType0") || Is(szSubtype, "CIDFontType2"))
            return CSpecializer<CCIDFont>::Specialize(pObject);
    }
    return CSpecializer<CSimpleFont>::Specialize(pObject);
}

// There is no fall-back node: a Subtype that is missing or unlisted gives null. MMType1 shares the
// node of Type1.
IContext const* CSpecializer<CSimpleFont>::Specialize(PDF::CObject* pObject)
{
    if (!IsPresent(pObject))
        return nullptr;
    CObjectPtr const pSubtype = pObject->GetEntry(sz_Subtype);
    char const* const szSubtype = NameOf(pSubtype);
    if (Is(szSubtype, "Type1") || Is(szSubtype, "MMType1"))
        return Instance<CType1Font>();
    if (Is(szSubtype, "TrueType"))
        return Instance<CTrueTypeFont>();
    if (Is(szSubtype, "Type3"))
        return Instance<CType3Font>();
    return nullptr;
}

IContext const* CSpecializer<CCIDFont>::Specialize(PDF::CObject* pObject)
{
    if (!IsPresent(pObject))
        return Instance<CNull>();
    CObjectPtr const pSubtype = pObject->GetEntry(sz_Subtype);
    char const* const szSubtype = NameOf(pSubtype);
    if (Is(szSubtype, "CIDFontType0"))
        return Instance<CCIDFontType0>();
    if (Is(szSubtype, "CIDFontType2"))
        return Instance<CCIDFontType2>();
    // Unlike the simple-font rule, an object with an unknown subtype still gets a node here, the
    // plain dictionary one.
    return Instance<CDict>();
}

// First step of a chain of refinements: an EF dictionary leads to the embedded rule, and there an
// AFRelationship name leads to CAssociatedFileSpec. Entered here, AFRelationship without EF has no
// effect. A file specification that is not a dictionary gets the general node.
IContext const* CSpecializer<CFileSpecDict>::Specialize(PDF::CObject* pObject)
{
    if (IsPresent(pObject) && pObject->IsDictionary() && pObject->GetEntry(sz_EF)->IsDictionary())
        return CSpecializer<CEmbeddedFileSpec>::Specialize(pObject);
    return Instance<CFileSpecDict>();
}

// Does not test EF again, so a caller that enters here directly gets one of the two embedded nodes
// even for an object without EF.
IContext const* CSpecializer<CEmbeddedFileSpec>::Specialize(PDF::CObject* pObject)
{
    if (IsPresent(pObject) && pObject->IsDictionary() && pObject->GetEntry(sz_AFRelationship)->IsName())
        return Instance<CAssociatedFileSpec>();
    return Instance<CEmbeddedFileSpec>();
}

IContext const* CSpecializer<CAnnot>::Specialize(PDF::CObject* pObject)
{
    if (!IsPresent(pObject))
        return Instance<CNull>();
    {
        CObjectPtr const pSubtype = pObject->GetEntry(sz_Subtype);
        char const* const szSubtype = NameOf(pSubtype);
        if (szSubtype) {
            // The table is searched before the widget names are tried; neither of those has a row,
            // so the two steps cannot compete.
            for (CSubtypeNode const& subtype : c_aAnnotSubtypes) {
                if (Is(szSubtype, subtype.m_szSubtype))
                    return subtype.m_pNode();
            }
            if (Is(szSubtype, "Widget") || Is(szSubtype, "Midget"))
                return CSpecializer<CWidgetAnnot>::Specialize(pObject);
        }
    }
    return Instance<CUnknownAnnot>();
}

IContext const* CSpecializer<CWidgetAnnot>::Specialize(PDF::CObject* pObject)
{
    if (!IsPresent(pObject))
        return Instance<CWidgetAnnot>();
    // Must come before the field test below. A widget whose own FT is Sig also satisfies that
    // test, and one that inherits Sig has a Parent dictionary, so in the other order no signature
    // widget would be recognised.
    if (InheritsSignatureType(pObject))
        return Instance<CSigFieldWidgetAnnot>();
    // Any one of the three marks the widget as part of a form field. A widget with just a Parent
    // whose FT is Tx becomes CFormFieldWidgetAnnot; one without T, FT and Parent stays a plain
    // CWidgetAnnot.
    if (pObject->GetEntry(sz_T)->IsString() || pObject->GetEntry(sz_FT)->IsName() ||
        pObject->GetEntry(sz_Parent)->IsDictionary())
        return Instance<CFormFieldWidgetAnnot>();
    return Instance<CWidgetAnnot>();
}

IContext const* CSpecializer<CFormField>::Specialize(PDF::CObject* pObject)
{
    if (!IsPresent(pObject))
        return Instance<CTerminalFormField>();
    // Tested first because a field and its widget may be one dictionary. With FT Sig such an
    // object gets CSigFieldWidgetAnnot from the widget rule, not CSignatureFormField.
    if (EntryIs(pObject, sz_Subtype, "Widget"))
        return CSpecializer<CWidgetAnnot>::Specialize(pObject);
    // Reads the object's own FT only; a type inherited from a parent field is not looked up here,
    // in contrast to the widget rule.
    if (EntryIs(pObject, sz_FT, "Sig"))
        return Instance<CSignatureFormField>();
    {
        CObjectPtr const pKids = pObject->GetEntry(sz_Kids);
        if (pKids->IsArray()) {
            int const nKids = pKids->GetSize();
            for (int i = 0; i < nKids; ++i) {
                CObjectPtr const pKid = pKids->GetAt(i);
                // A kid with a T string is a field in its own right, which makes this object an
                // inner field. Kids without T, such as plain widgets, do not count, so a field
                // that has only those goes on to the terminal rule.
                if (IsPresent(pKid.get()) && pKid->GetEntry(sz_T)->IsString())
                    return Instance<CFormField>();
            }
        }
    }
    return CSpecializer<CTerminalFormField>::Specialize(pObject);
}

// The Widget test serves callers that enter here directly; the form-field rule has already sent
// widgets elsewhere before it comes to this one.
IContext const* CSpecializer<CTerminalFormField>::Specialize(PDF::CObject* pObject)
{
    if (EntryIs(pObject, sz_Subtype, "Widget"))
        return Instance<CFormFieldWidgetAnnot>();
    return Instance<CTerminalFormField>();
}

// An S that is missing, is no name or is not listed, GoTo for example, gives the general CAction,
// so the result is never null.
IContext const* CSpecializer<CAction>::Specialize(PDF::CObject* pObject)
{
    CObjectPtr const pKind = Entry(pObject, sz_S);
    if (char const* const szKind = NameOf(pKind)) {
        if (Is(szKind, "URI"))
            return Instance<CURIAction>();
        if (Is(szKind, "Hide"))
            return Instance<CHideAction>();
        if (Is(szKind, "ResetForm"))
            return Instance<CResetFormAction>();
        if (Is(szKind, "SubmitForm"))
            return Instance<CSubmitFormAction>();
        if (Is(szKind, "JavaScript"))
            return Instance<CJavaScriptAction>();
        if (Is(szKind, "GoToE"))
            return Instance<CGoToEAction>();
    }
    return Instance<CAction>();
}

IContext const* CSpecializer<CXObject>::Specialize(PDF::CObject* pObject)
{
    if (!IsPresent(pObject))
        return nullptr;
    {
        CObjectPtr const pSubtype = pObject->GetEntry(sz_Subtype);
        // A Subtype that is a name is final: an unknown one gives null and the object's other
        // entries are not consulted. They serve as evidence only when Subtype is missing or is not
        // a name.
        if (pSubtype->IsName()) {
            char const* const szSubtype = pSubtype->GetName();
            if (Is(szSubtype, "Form"))
                return CSpecializer<CForm>::Specialize(pObject);
            if (Is(szSubtype, "Image"))
                return CSpecializer<CImage>::Specialize(pObject);
            return nullptr;
        }
    }
    // BBox is tried before Width, so an object that has both counts as a form.
    if (pObject->GetEntry(sz_BBox)->IsArray())
        return CSpecializer<CForm>::Specialize(pObject);
    if (pObject->GetEntry(sz_Width)->IsInteger())
        return CSpecializer<CImage>::Specialize(pObject);
    return nullptr;
}

// A form becomes a group only through a Group dictionary. A Group entry of another type leaves it
// a plain form.
IContext const* CSpecializer<CForm>::Specialize(PDF::CObject* pObject)
{
    if (Entry(pObject, sz_Group)->IsDictionary())
        return CSpecializer<CGroup>::Specialize(pObject);
    return Instance<CForm>();
}

// Takes the object that holds Group and looks at S one level down. CGroupAttrs below takes the
// group dictionary itself and reads S directly.
IContext const* CSpecializer<CGroup>::Specialize(PDF::CObject* pObject)
{
    CObjectPtr const pGroup = Entry(pObject, sz_Group);
    if (pGroup->GetEntry(sz_S)->NameIs("Transparency"))
        return Instance<CTransparencyGroup>();
    return Instance<CGroup>();
}

IContext const* CSpecializer<CGroupAttrs>::Specialize(PDF::CObject* pObject)
{
    if (EntryIs(pObject, sz_S, "Transparency"))
        return Instance<CTransparencyGroupAttrs>();
    return Instance<CGroupAttrs>();
}

IContext const* CSpecializer<CPattern>::Specialize(PDF::CObject* pObject)
{
    int nType = 0;
    // A PatternType that is missing or not numeric gives null, the same answer as an unknown
    // number. A real counts by its integer part, so 2.0 selects the shading pattern.
    if (!IntegerEntry(pObject, sz_PatternType, nType))
        return nullptr;
    if (nType == 1)
        return Instance<CTilingPattern>();
    if (nType == 2)
        return Instance<CShadingPattern>();
    return nullptr;
}

// Accepts 1 to 7, with no default type: a missing ShadingType gives null, unlike a missing
// FunctionType in the function rule.
IContext const* CSpecializer<CShading>::Specialize(PDF::CObject* pObject)
{
    int nType = 0;
    if (!IntegerEntry(pObject, sz_ShadingType, nType))
        return nullptr;
    switch (nType) {
    case 1:
        return Instance<CType1Shading>();
    case 2:
        return Instance<CType2Shading>();
    case 3:
        return Instance<CType3Shading>();
    case 4:
        return Instance<CType4Shading>();
    case 5:
        return Instance<CType5Shading>();
    case 6:
        return Instance<CType6Shading>();
    case 7:
        return Instance<CType7Shading>();
    default:
        return nullptr;
    }
}

IContext const* CSpecializer<CFunction>::Specialize(PDF::CObject* pObject)
{
    if (!IsPresent(pObject))
        return Instance<CNull>();
    int nType = 0;
    bool bMissing = false;
    // An absent FunctionType is taken as type 0, whereas one that is present but no number gives
    // null. A number without a case, such as 1, also ends in null.
    if (!IntegerEntry(pObject, sz_FunctionType, nType, &bMissing))
        return bMissing ? Instance<CType0Function>() : nullptr;
    switch (nType) {
    case 0:
        return Instance<CType0Function>();
    case 2:
        return Instance<CType2Function>();
    case 3:
        return Instance<CType3Function>();
    case 4:
        return Instance<CType4Function>();
    default:
        return nullptr;
    }
}

// Only a stream under JBIG2Globals selects the special node; parameters without it, and no object
// at all, get the general one.
IContext const* CSpecializer<CDecodeParms>::Specialize(PDF::CObject* pObject)
{
    if (Entry(pObject, sz_JBIG2Globals)->IsStream())
        return Instance<CJBIG2DecodeParms>();
    return Instance<CDecodeParms>();
}

// Type has precedence over Subtype, so a dictionary with Type OCG and Subtype XML is an optional
// content group. Whatever matches neither is a plain property list.
IContext const* CSpecializer<CProperties>::Specialize(PDF::CObject* pObject)
{
    {
        CObjectPtr const pType = Entry(pObject, sz_Type);
        char const* const szType = NameOf(pType);
        if (Is(szType, "OCG"))
            return Instance<COCGroup>();
        if (Is(szType, "OCMD"))
            return Instance<COCMD>();
    }
    if (EntryIs(pObject, sz_Subtype, "XML"))
        return Instance<CMetadata>();
    return Instance<CProperties>();
}

// Tests the same two Type names as the properties rule but falls back to COC, without a look at
// Subtype.
IContext const* CSpecializer<COC>::Specialize(PDF::CObject* pObject)
{
    CObjectPtr const pType = Entry(pObject, sz_Type);
    char const* const szType = NameOf(pType);
    if (Is(szType, "OCG"))
        return Instance<COCGroup>();
    if (Is(szType, "OCMD"))
        return Instance<COCMD>();
    return Instance<COC>();
}

// Compares the Filter name only; a handler of any other name, or a missing Filter, gets the
// general node.
IContext const* CSpecializer<CEncrypt>::Specialize(PDF::CObject* pObject)
{
    if (EntryIs(pObject, sz_Filter, "Standard"))
        return Instance<CEncryptStandard>();
    return Instance<CEncrypt>();
}

IContext const* CSpecializer<CSig>::Specialize(PDF::CObject* pObject)
{
    if (!IsPresent(pObject))
        return Instance<CNull>();
    CObjectPtr const pReferences = pObject->GetEntry(sz_Reference);
    if (pReferences->IsArray()) {
        int const nReferences = pReferences->GetSize();
        for (int i = 0; i < nReferences; ++i) {
            CObjectPtr const pReference = pReferences->GetAt(i);
            if (!IsPresent(pReference.get()))
                continue;
            // The first reference with one of the two methods decides. Others are passed over, so
            // FieldMDP followed by UR gives CUR, and a list with neither gives CDocumentSig, as
            // does a missing Reference.
            CObjectPtr const pMethod = pReference->GetEntry(sz_TransformMethod);
            if (pMethod->NameIs("DocMDP"))
                return Instance<CDocMDP>();
            if (pMethod->NameIs("UR"))
                return Instance<CUR>();
        }
    }
    return Instance<CDocumentSig>();
}

IContext const* CSpecializer<CStructElemKid>::Specialize(PDF::CObject* pObject)
{
    if (!IsPresent(pObject))
        return nullptr;
    // Integers must be handled before the dictionary test, which would turn them away: a kid can
    // be a bare content number with no dictionary round it.
    if (pObject->IsInteger())
        return Instance<CMCID>();
    if (!pObject->IsDictionary())
        return nullptr;
    CObjectPtr const pType = pObject->GetEntry(sz_Type);
    char const* const szType = NameOf(pType);
    // Type may be left out, so a dictionary without a Type name is taken as a structure element.
    // This also covers a Type that is present but is not a name.
    if (!szType || Is(szType, "StructElem"))
        return Instance<CStructElem>();
    if (Is(szType, "MCR"))
        return Instance<CMCR>();
    if (Is(szType, "OBJR"))
        return Instance<COBJR>();
    return nullptr;
}

IContext const* CSpecializer<CStructElemP>::Specialize(PDF::CObject* pObject)
{
    if (!IsPresent(pObject) || !pObject->IsDictionary())
        return nullptr;
    CObjectPtr const pType = pObject->GetEntry(sz_Type);
    // Stricter than the kid rule: only a Type that is really absent stands for StructElem, and one
    // that is present but no name ends in null. Both results are the CWeakRef form of the node,
    // not the node itself.
    if (!IsPresent(pType.get()) || pType->NameIs("StructElem"))
        return Instance<CWeakRef<CStructElem>>();
    if (pType->NameIs("StructTreeRoot"))
        return Instance<CWeakRef<CStructTreeRoot>>();
    return nullptr;
}

IContext const* CSpecializer<CTypedObject>::Specialize(PDF::CObject* pObject)
{
    return TypedObject(pObject);
}

// Shares the lookup of CTypedObject, so a change in TypedObject or its tables affects both rules.
IContext const* CSpecializer<CStructTreeObjRef>::Specialize(PDF::CObject* pObject)
{
    return TypedObject(pObject);
}

} // namespace CTX
