// The document copier that knows the schema node of every object it copies.
#include <rudadu/copy/pdfcontextcopier.h>

#include <rudadu/document/pdfdoc.h>
#include <rudadu/document/pdffilespec.h>
#include <rudadu/document/pdfvaluetypes.h>
#include <rudadu/syntax/pdffile.h>
#include <rudadu/syntax/pdfindirectobject.h>

#include <duzuru/core/ruvhash.h>
#include <duzuru/core/ruvlog.h>
#include <duzuru/core/ruvrestore.h>
#include <duzuru/system/ruvdate.h>
#include <duzuru/system/ruvfilestream.h>
#include <duzuru/system/ruvuuid.h>

#include <cmath>
#include <cstring>
#include <string>
#include <unordered_set>

namespace PDF {

namespace {

// Object kinds of the output document's category mapping.
constexpr int c_nKindNone = -1;
// These numbers are passed to the output document's GetObjStmCategory and are also packed, plus
// one, into the top byte of the trait word. A new kind must therefore stay between 0 and 254, with
// -1 left for no kind.
constexpr int c_nKindNavigation = 1;
constexpr int c_nKindDocumentSettings = 3;
constexpr int c_nKindForms = 4;
constexpr int c_nKindPageObjects = 6;
constexpr int c_nKindStructure = 7;
constexpr int c_nKindPrivate = 8;

// A Parent chain longer than this is taken as broken.
constexpr int c_nMaxFieldParents = 1024;

// Annotation flags Hidden (2) and Print (4).
constexpr int c_nHiddenPrintMask = 6;
constexpr int c_nHidden = 2;
// Print, ReadOnly and Locked.
constexpr int c_nStampFlags = 196;

// Tests the pointer, not the type: a PDF null object still counts as present, so callers that mind
// the difference check the type themselves.
bool IsPresent(CObjectPtr const& p)
{
    return RUV::IsObjectAddress(p.get());
}

bool IsReference(CObjectPtr const& p)
{
    return IsPresent(p) && p->GetType() == CObject::eIndirect;
}

// Because this is a dynamic_cast, a node of a derived schema class matches its base classes too.
// One node can therefore answer yes to several of the tests below.
template <class T>
bool Is(CTX::IContext const* pContext)
{
    return pContext && dynamic_cast<T const*>(pContext) != nullptr;
}

// The groups are tried from top to bottom and the first match wins, so the order is part of the
// mapping. A node that is both a CFormField and a CAnnot gets kind 4, not 6, because forms are
// tested before page objects.
int KindOf(CTX::IContext const* p)
{
    if (!p)
        return c_nKindNone;
    if (Is<CTX::COutlineItem>(p) || Is<CTX::COutline>(p) || Is<CTX::CDestinationDict>(p) || Is<CTX::CNameTreeNode>(p) || Is<CTX::CAction>(p) ||
        Is<CTX::CAdditionalActions>(p) || Is<CTX::CDestinationArray>(p))
        return c_nKindNavigation;
    if (Is<CTX::CPageLabels>(p) || Is<CTX::CViewerPreferences>(p) || Is<CTX::COCProperties>(p))
        return c_nKindDocumentSettings;
    if (Is<CTX::CFormField>(p) || Is<CTX::CAcroForm>(p))
        return c_nKindForms;
    if (Is<CTX::CAnnot>(p) || Is<CTX::CResources>(p) || Is<CTX::CExtGState>(p) || Is<CTX::CPattern>(p) || Is<CTX::CShading>(p) ||
        Is<CTX::CXObject>(p) || Is<CTX::CFont>(p) || Is<CTX::CProperties>(p) || Is<CTX::COutputIntent>(p) || Is<CTX::COCGroup>(p) ||
        Is<CTX::CColorSpace>(p))
        return c_nKindPageObjects;
    if (Is<CTX::CStructElem>(p) || Is<CTX::CThread>(p) || Is<CTX::CBead>(p) || Is<CTX::CStructTreeRoot>(p))
        return c_nKindStructure;
    if (Is<CTX::CPagePiece>(p) || Is<CTX::CCatalogPiece>(p) || Is<CTX::CWebCaptureInfo>(p) || Is<CTX::CNames>(p))
        return c_nKindPrivate;
    return c_nKindNone;
}

// One bit for each question the hooks ask about a node. Bits 0 to 16 are taken and the kind starts
// at bit 24, so a new trait has to use bits 17 to 23.
enum TTrait : unsigned {
    eOutlineItem = 1u << 0,
    eOutline = 1u << 1,
    eAcroForm = 1u << 2,
    eSig = 1u << 3,
    eDSS = 1u << 4,
    eStructElemKids = 1u << 5,
    eMCR = 1u << 6,
    eOBJR = 1u << 7,
    eWidgetAnnot = 1u << 8,
    eAnnotArray = 1u << 9,
    eFormField = 1u << 10,
    eFormFields = 1u << 11,
    eAssociatedFilesArray = 1u << 12,
    eActions = 1u << 13,
    eFileSpecDict = 1u << 14,
    eBead = 1u << 15,
    eEmbeddedFile = 1u << 16,
};
// The kind of the category table, stored above the traits (0: none).
constexpr unsigned c_nKindShift = 24;

// What the copier asks of a node, found once per node by casts through the virtual bases.
unsigned ComputeTraits(CTX::IContext const* p)
{
    using TActions = CTX::CArrayImpRep<CTX::CAction>;
    // The tests are independent, with no else between them, since a node may carry several traits
    // at once, such as a form field that is also a widget.
    unsigned n = 0;
    if (Is<CTX::COutlineItem>(p))
        n |= eOutlineItem;
    if (Is<CTX::COutline>(p))
        n |= eOutline;
    if (Is<CTX::CAcroForm>(p))
        n |= eAcroForm;
    if (Is<CTX::CSig>(p))
        n |= eSig;
    if (Is<CTX::CDSS>(p))
        n |= eDSS;
    if (Is<CTX::CStructElemKids>(p))
        n |= eStructElemKids;
    if (Is<CTX::CMCR>(p))
        n |= eMCR;
    if (Is<CTX::COBJR>(p))
        n |= eOBJR;
    if (Is<CTX::CWidgetAnnot>(p))
        n |= eWidgetAnnot;
    if (Is<CTX::CAnnotArray>(p))
        n |= eAnnotArray;
    if (Is<CTX::CFormField>(p))
        n |= eFormField;
    if (Is<CTX::CFormFields>(p))
        n |= eFormFields;
    if (Is<CTX::CAssociatedFilesArray>(p))
        n |= eAssociatedFilesArray;
    if (Is<TActions>(p))
        n |= eActions;
    if (Is<CTX::CFileSpecDict>(p))
        n |= eFileSpecDict;
    if (Is<CTX::CBead>(p))
        n |= eBead;
    if (Is<CTX::CEmbeddedFile>(p))
        n |= eEmbeddedFile;
    // Adding one turns c_nKindNone into 0, so a node without a kind leaves the top byte empty. An
    // outline item has kind 1, stored as 2: with no other trait the word is 0x02000001, and
    // ChooseCategory gets the 1 back by shifting and subtracting.
    return n | static_cast<unsigned>(KindOf(p) + 1) << c_nKindShift;
}

// The value of a form-field attribute along the Parent chain (the object's own first);
// empty when none has it. Loops and overlong chains end the search.
CObjectPtr InheritedAttribute(CObjectPtr const& pStart, char const* szKey)
{
    // The search starts at the object itself, so its own entry overrides one further up the chain.
    CObjectPtr pNode = pStart;
    std::unordered_set<int> seen;
    for (int i = 0; i < c_nMaxFieldParents && IsPresent(pNode) && pNode->IsDictionary(); ++i) {
        // Presence of the key ends the search, whatever its value is. An entry on a kid hides the
        // parent's even if callers then reject the value for its type.
        if (pNode->GetIndex(szKey) >= 0)
            return pNode->GetEntry(szKey);
        // Numbers already met are kept, so a chain 12, 15, 12 stops when 12 comes up the second
        // time. Nodes whose number is not above 0 cannot be told apart this way; for them the
        // bound on the loop ends the search.
        int const nNumber = pNode->GetObjNumber();
        if (nNumber > 0 && !seen.insert(nNumber).second)
            break;
        pNode = pNode->GetEntry("Parent");
    }
    return CObjectPtr();
}

bool HasValue(CObjectPtr const& pObject)
{
    // An object that is not a CIndirectObject holds its value directly and counts as having one. A
    // placeholder is an output object that has been numbered but not filled.
    auto const* pIndirect = dynamic_cast<CIndirectObject const*>(pObject.get());
    return !pIndirect || !pIndirect->IsPlaceholder();
}

using RUV::CRestore;

// Keeps a stack of the output numbers being filled, innermost last. The destructor pops, so the
// list stays matched to the call nesting on each way out of the scope. Copying is deleted because
// a second destructor would pop someone else's number.
class CBeingCopied {
public:
    CBeingCopied(std::vector<int>& list, int nNumber) : m_list(list) { m_list.push_back(nNumber); }
    ~CBeingCopied() { m_list.pop_back(); }
    CBeingCopied(CBeingCopied const&) = delete;
    CBeingCopied& operator=(CBeingCopied const&) = delete;

private:
    std::vector<int>& m_list;
};

// The entries of a dictionary as (key, value) pairs with their own key copies: hooks may
// change the dictionary the keys lie in.
template <class F>
void ForEachEntry(CObjectPtr const& pDictionary, F&& f)
{
    CObject* const p = pDictionary.operator->();
    // The end index is read once, so entries that a hook appends behind it during the walk are not
    // visited.
    int const nEnd = p->GetEnd();
    // One buffer serves the whole walk. The callback gets a reference that holds until the next
    // entry, so it must copy the key if it wants to keep it.
    std::string key;
    for (int i = p->GetBegin(); i != nEnd;) {
        char const* const szKey = p->GetKey(i);
        CObjectPtr const pValue = p->GetValue(i);
        if (szKey) {
            key.assign(szKey);
            f(key, pValue);
        }
        // The index must grow. If a hook changed the dictionary so that the next index does not
        // advance, the walk ends here instead of going round for good.
        int const nNext = p->GetNext(i);
        if (nNext <= i)
            break;
        i = nNext;
    }
}

CObjectPtr Integer(int n)
{
    return CObjectPtr(new CIntegerObject(n));
}

CObjectPtr Name(char const* sz)
{
    return CObjectPtr(new CNameObject(sz));
}

} // namespace

// ---------------------------------------------------------------------------------------

CContextDocumentCopier::CEmbeddedFile::CEmbeddedFile(CObjectPtr const& pFileSpec, CObjectPtr const& pStream)
    : m_pFileSpec(pFileSpec), m_pStream(pStream)
{
}

CContextDocumentCopier::CEmbeddedFile::~CEmbeddedFile() = default;

CContextDocumentCopier::CContextDocumentCopier(RUV::IErrorContext* pErrorContext)
    : CDocumentCopierT<CObjectCopier>(pErrorContext)
{
}

CContextDocumentCopier::CContextDocumentCopier(CDocument* pInput, CDocument* pOutput)
    : CDocumentCopierT<CObjectCopier>(pInput, pOutput)
{
}

// The settings are carried over, but not the state of a copy in progress: collected embedded
// files, deferred copies, the trait cache and the current page. A new setting has to be added to
// this list, or a copied copier silently falls back to its default.
CContextDocumentCopier::CContextDocumentCopier(CContextDocumentCopier const& other)
    : CDocumentCopierT<CObjectCopier>(other), m_bInterceptEmbeddedFiles(other.m_bInterceptEmbeddedFiles),
      m_nSignatureRemoval(other.m_nSignatureRemoval), m_bPruneStructureReferences(other.m_bPruneStructureReferences)
{
}

CContextDocumentCopier::~CContextDocumentCopier() = default;

bool CContextDocumentCopier::Close()
{
    // The collected entries hold file specifications and streams of the input, so they are
    // released before the base class closes.
    m_embeddedFiles.clear();
    return CDocumentCopierT<CObjectCopier>::Close();
}

CObjectPtr CContextDocumentCopier::Traverse(CObjectPtr const& pObject, CTX::IContext const* pContext)
{
    // The scope makes pContext the node that GetContext returns to the hooks reached from
    // OnTraverse, and takes it off again on return. A null node is allowed: it has no traits, so
    // everything below it is copied by the generic rules until a hook sets a node again.
    CContextScope const scope(*this, pContext);
    return OnTraverse(pObject);
}

CObjectPtr CContextDocumentCopier::Traverse(CObjectPtr const& pObject, CTX::IContext const* pContext, bool bStore)
{
    // Overrides for this one traversal the flag that FillNewObject and CopyBeads consult before
    // storing what they filled. The former value comes back afterwards.
    CRestore<bool> const store(m_bStore, bStore);
    return Traverse(pObject, pContext);
}

bool CContextDocumentCopier::IsBeingCopied(CObjectPtr const& pObject) const
{
    // An object still being filled is locked, so the lock test spares most callers the search. The
    // lock alone proves nothing, since deferred copies are locked as well.
    if (!IsPresent(pObject) || !pObject->IsLocked())
        return false;
    // The list holds output numbers, so the object asked about has to be one of the output file.
    // Its length is the nesting depth, which keeps a linear search cheap.
    int const nNumber = pObject->GetObjNumber();
    for (int n : m_beingCopied)
        if (n == nNumber)
            return true;
    return false;
}

unsigned CContextDocumentCopier::Traits(CTX::IContext const* pNode) const
{
    if (!pNode)
        return 0;
    // The hooks ask about the same node several times in a row, so the last answer is kept in
    // front of the map. Both caches are keyed by address and rely on a node keeping its address
    // and its type as long as the copier uses it.
    if (pNode == m_pLastNode)
        return m_nLastTraits;
    auto it = m_traits.find(pNode);
    if (it == m_traits.end())
        it = m_traits.emplace(pNode, ComputeTraits(pNode)).first;
    m_pLastNode = pNode;
    m_nLastTraits = it->second;
    return it->second;
}

CObjectPtr CContextDocumentCopier::OutputOf(CObjectPtr const& pInput) const
{
    // This looks a copy up and does not create one, so it can be used to ask whether something was
    // copied. Direct objects and numbers below 1 have no entry and give an empty pointer.
    if (!IsReference(pInput) || !m_pOutputFile || pInput->GetObjNumber() < 1)
        return CObjectPtr();
    return m_pOutputFile->GetOutputObject(pInput->GetFile(), pInput->GetObjNumber());
}

bool CContextDocumentCopier::IsSignedSignature(CObjectPtr const& pObject, CObjectPtr* pSignature) const
{
    if (!IsPresent(pObject) || !pObject->IsDictionary())
        return false;
    // Both FT and V are looked up along the Parent chain, so a widget that is a mere kid of a
    // signature field is recognised too. A signature field without a V dictionary is unsigned and
    // gives false, and pSignature is then left as it was.
    CObjectPtr const pType = InheritedAttribute(pObject, "FT");
    if (!IsPresent(pType) || !pType->NameIs("Sig"))
        return false;
    CObjectPtr const pValue = InheritedAttribute(pObject, "V");
    if (!IsPresent(pValue) || !pValue->IsDictionary())
        return false;
    if (pSignature)
        *pSignature = pValue;
    return true;
}

// --- Child nodes ------------------------------------------------------------------------

CObjectPtr CContextDocumentCopier::OnDictionaryElement(char const* szKey, CObjectPtr const& pValue)
{
    // The node on top describes the dictionary being copied; the schema then gives the node of the
    // entry. If the top is not a dictionary node, pChild stays null and the value is copied
    // without a context.
    CTX::IContext const* const pTop = GetContext();
    CTX::IContext const* pChild = nullptr;
    if (auto const* pDict = CTX::AsDict(pTop)) {
        // A structure element is never copied from an outline item: the link stays only
        // when the element was copied with the structure tree.
        if (Has(pTop, eOutlineItem) && std::strcmp(szKey, "SE") == 0)
            return OutputOf(pValue);
        // SigFlags says that signatures exist and whether the file may only be appended to. It is
        // dropped whatever m_nSignatureRemoval says, even with eKeepSignatures.
        if (Has(pTop, eAcroForm) && std::strcmp(szKey, "SigFlags") == 0)
            return CObjectPtr();
        // The value is passed along with the key, so the schema can choose the node by what the
        // entry holds. The removal test works on that node and so does not depend on key names.
        pChild = pDict->Get(szKey, pValue.get());
        if (m_nSignatureRemoval != eKeepSignatures && (Has(pChild, eSig) || Has(pChild, eDSS)))
            return CObjectPtr();
    }
    return Traverse(pValue, pChild);
}

CObjectPtr CContextDocumentCopier::OnArrayElement(int nIndex, CObjectPtr const& pElement)
{
    CTX::IContext const* const pTop = GetContext();
    auto const* pArray = CTX::AsArray(pTop);
    // Without an array node there is no schema for the elements and none of the filters below can
    // apply.
    if (!pArray)
        return Traverse(pElement, nullptr);
    CTX::IContext const* const pChild = pArray->Get(nIndex, pElement.get());

    if (m_bPruneStructureReferences && Has(pTop, eStructElemKids) && IsPresent(pElement)) {
        // A reference whose target was not copied would point at nothing in the output.
        char const* const szTarget = Has(pChild, eMCR) ? "Stm" : Has(pChild, eOBJR) ? "Obj" : nullptr;
        // A marked-content reference without Stm, or with a direct target, is kept. Since OutputOf
        // looks at copies made so far, pages and annotations must be copied before the structure
        // tree when pruning is on, or references to them are dropped as well.
        if (szTarget) {
            CObjectPtr const pTarget = pElement->GetEntry(szTarget);
            if (IsReference(pTarget) && !IsPresent(OutputOf(pTarget)))
                return CObjectPtr();
        }
    }

    // An empty result returned from here tells OnArrayObject to leave the element out of the
    // annotation or field array.
    if (m_nSignatureRemoval != eKeepSignatures && pChild) {
        CObjectPtr pSignature;
        if (Has(pChild, eWidgetAnnot)) {
            if (IsSignedSignature(pElement, &pSignature)) {
                // The same widget can be reached from the page's annotation array and from the
                // Kids of its field. Only the first way, during a page copy, reports it and may
                // turn it into a stamp; by any other way it is dropped.
                if (m_nCurrentPage == 0 || !Has(pTop, eAnnotArray))
                    return CObjectPtr();
                CObjectPtr const pAppearance = pElement->GetEntry("AP");
                bool bVisible = IsPresent(pAppearance) && pAppearance->IsDictionary() &&
                                pAppearance->GetEntry("N")->IsStream();
                CObjectPtr const pFlags = pElement->GetEntry("F");
                // Of the bits 2 and 4, only Hidden without Print makes the signature invisible. F
                // = 2 gives 2 and counts as hidden; F = 6 gives 6 and stays visible, as do 0 and
                // 4.
                if (IsPresent(pFlags) && (pFlags->GetIntegerValue() & c_nHiddenPrintMask) == c_nHidden)
                    bVisible = false;
                CObjectPtr const pRect = pElement->GetEntry("Rect");
                // A rectangle without width or height shows nothing. [100 200 100 250] has equal x
                // values, 100 and 100, so it is treated as invisible.
                if (!IsPresent(pRect) || !pRect->IsArray() || pRect->GetSize() < 4)
                    bVisible = false;
                else if (pRect->GetAt(2)->GetRealValue() == pRect->GetAt(0)->GetRealValue() ||
                         pRect->GetAt(3)->GetRealValue() == pRect->GetAt(1)->GetRealValue())
                    bVisible = false;
                // Called before the decision to drop, so an override hears of visible and
                // invisible signatures alike.
                OnRemovedSignature(m_nCurrentPage, bVisible, pElement, pSignature);
                // A visible signature in eRemoveSignatureValues mode falls through to Traverse,
                // where OnDictionaryObject recognises it again and replaces it by the result of
                // CopyStamp. In other removal modes nothing takes its place.
                if (m_nSignatureRemoval != eRemoveSignatureValues || !bVisible)
                    return CObjectPtr();
            }
        } else if (Has(pChild, eFormField) && IsPresent(pElement) && pElement->IsDictionary()) {
            // Fields that are not widgets themselves are judged by their own V, while FT may be
            // inherited. An unsigned signature field has no V dictionary and stays in the form.
            CObjectPtr const pType = InheritedAttribute(pElement, "FT");
            if (IsPresent(pType) && pType->NameIs("Sig") && pElement->GetEntry("V")->IsDictionary())
                return CObjectPtr();
        }
    }
    return Traverse(pElement, pChild);
}

// --- Arrays and dictionaries --------------------------------------------------------------

CObjectPtr CContextDocumentCopier::OnArrayObject(CObjectPtr const& pObject)
{
    CTX::IContext const* const pTop = GetContext();
    // These arrays are plain lists, from which an element can go without changing what the others
    // mean. Other arrays, a rectangle for instance, depend on position and are left to the base
    // class.
    if (!(Has(pTop, eStructElemKids) || Has(pTop, eAnnotArray) || Has(pTop, eFormFields) ||
          Has(pTop, eAssociatedFilesArray) || Has(pTop, eActions)))
        return CObjectCopier::OnArrayObject(pObject);
    if (TooDeep())
        return CObjectPtr();
    // Dropped elements leave no hole, nor do references to objects that have no copy.
    CObjectPtr const pCopy(new CArrayObject());
    // The index handed on is that of the source array; after a dropped element it runs ahead of
    // the position in the copy.
    int const nSize = pObject->GetSize();
    for (int i = 0; i < nSize; ++i) {
        CObjectPtr const pElement = OnArrayElement(i, pObject->GetAt(i));
        if (!IsPresent(pElement))
            continue;
        // A locked copy is one still being filled here or waiting for its turn.
        if (IsReference(pElement) && !HasValue(pElement) && !IsBeingCopied(pElement) && !pElement->IsLocked())
            continue;
        pCopy->Add(pElement);
    }
    return pCopy;
}

CObjectPtr CContextDocumentCopier::OnDictionaryObject(CObjectPtr const& pObject)
{
    CTX::IContext const* const pTop = GetContext();
    // Indirect outline items go through CopyOutline, so this branch serves dictionaries met
    // directly. The results are ignored on purpose: the calls give the indirect targets their
    // output objects, and the base copy that follows then finds those through OnIndirectObject.
    if (Has(pTop, eOutlineItem) || Has(pTop, eOutline)) {
        // Children and siblings first.
        for (char const* szKey : {"First", "Next"})
            if (pObject->GetIndex(szKey) >= 0)
                OnDictionaryElement(szKey, pObject->GetEntry(szKey));
        return CObjectCopier::OnDictionaryObject(pObject);
    }
    if (Has(pTop, eFileSpecDict) && m_bInterceptEmbeddedFiles) {
        // While the entries are walked, OnNewIndirectObject reads this member to pair an embedded
        // stream with its file specification. Restoring it keeps the pairing right when one
        // specification is nested in another.
        CRestore<CObjectPtr> const spec(m_pCurrentFileSpec, pObject);
        return CObjectCopier::OnDictionaryObject(pObject);
    }
    // The value becomes a stamp annotation that keeps the look of the signature without being a
    // form field.
    if (Has(pTop, eWidgetAnnot) && m_nSignatureRemoval == eRemoveSignatureValues && IsSignedSignature(pObject))
        return CopyStamp(pObject);
    return CObjectCopier::OnDictionaryObject(pObject);
}

CObjectPtr CContextDocumentCopier::CopyStamp(CObjectPtr const& pWidget)
{
    CObjectPtr const pAppearances = pWidget->GetEntry("AP");
    CObjectPtr const pNormal =
        IsPresent(pAppearances) && pAppearances->IsDictionary() ? pAppearances->GetEntry("N") : CObjectPtr();
    // The appearance is copied first, under its own node, because the stamp is pointless without
    // it. If N does not give a stream, the result is empty and no annotation is made.
    CObjectPtr const pCopy = Traverse(pNormal, CTX::Instance<CTX::CAppearanceStream>());
    if (!IsPresent(pCopy) || !pCopy->IsStream())
        return CObjectPtr();

    // From here the entries are looked up as those of a stamp, not of a widget. The appearance
    // above had to be traversed before this scope begins.
    CContextScope const stamp(*this, CTX::Instance<CTX::CStampAnnot>());
    CObjectPtr const pStamp(new CDictionaryObject());
    pStamp->AddEntry("Type", Name("Annot"));
    pStamp->AddEntry("Subtype", Name("Stamp"));
    pStamp->AddEntry("IT", Name("StampSnapshot"));
    if (pWidget->GetIndex("Rect") >= 0)
        pStamp->AddEntry("Rect", OnDictionaryElement("Rect", pWidget->GetEntry("Rect")));
    if (pWidget->GetIndex("NM") >= 0) {
        pStamp->AddEntry("NM", OnDictionaryElement("NM", pWidget->GetEntry("NM")));
    } else {
        // NM is the annotation's name and should be unique on its page, so a widget that has none
        // gets a fresh UUID.
        RUV::CUuid const uuid;
        pStamp->AddEntry("NM", CObjectPtr(new CStringObject(CTextString(uuid.data()))));
    }
    if (pWidget->GetIndex("P") >= 0) {
        // OnIndirectObject may return an empty pointer, for instance past the chain bound; the
        // entry is then left out instead of being written empty.
        CObjectPtr const pPage = OnDictionaryElement("P", pWidget->GetEntry("P"));
        if (IsPresent(pPage))
            pStamp->AddEntry("P", pPage);
    }
    CTextString description;
    CTextString subject;
    // The hook of this class returns false, which gives the general subject. If an override
    // supplies "Approval", the subject reads "Visual appearance of Approval".
    if (GetSignatureDescription(pWidget, description) && description.GetLength() > 0) {
        subject = "Visual appearance of ";
        subject += description.GetUnicode();
    } else {
        subject = "Visual signature appearance";
    }
    pStamp->AddEntry("Subj", CObjectPtr(new CStringObject(subject)));
    // 196 is 4 + 64 + 128. The widget's own F is not taken over, so the stamp cannot inherit a
    // flag that hides it.
    pStamp->AddEntry("F", Integer(c_nStampFlags));
    // StructParent is a key into the parent tree of the structure tree, so keeping it lets the
    // stamp stand where the widget stood in the tagged structure.
    if (pWidget->GetIndex("StructParent") >= 0) {
        CObjectPtr const pParent = OnDictionaryElement("StructParent", pWidget->GetEntry("StructParent"));
        if (IsPresent(pParent))
            pStamp->AddEntry("StructParent", pParent);
    }
    // A new dictionary with N alone: the rollover and down appearances of the widget do not
    // follow, as a locked stamp does not react to the pointer.
    CObjectPtr const pAP(new CDictionaryObject());
    pAP->AddEntry("N", pCopy);
    pStamp->AddEntry("AP", pAP);
    return pStamp;
}

// --- Indirect objects ---------------------------------------------------------------------

CObjectPtr CContextDocumentCopier::OnIndirectObject(CObjectPtr const& pObject)
{
    if (!m_pOutputFile || !IsPresent(pObject))
        return CObjectPtr();
    // Past the chain bound only a copy made before (on a shorter path) is referred to.
    if (ChainTooDeep())
        return CopyMadeBefore(m_pOutputFile, pObject);
    bool bCreated = false;
    // The output object is registered before its contents are copied. This is what ends cycles: an
    // annotation that points back to its page finds the page's object already there.
    CObjectPtr const pOutput = m_pOutputFile->CreateOutputObject(pObject->GetFile(), pObject->GetObjNumber(), bCreated,
                                                                 pObject->GetObjStmCategory());
    if (!IsPresent(pOutput))
        return CObjectPtr();
    // An object made earlier is returned as it is, even if it is not filled yet, since a reference
    // needs nothing but its identity. Filling it again would copy its contents twice.
    if (!bCreated || pOutput->IsLocked())
        return pOutput;
    if (ShouldDefer()) {
        // Filled once the walk is back at its start, under the node it was met with.
        pOutput->Lock();
        // The map is keyed by the raw pointer, and the entry holds pOutput as well, so the address
        // cannot be reused while it waits. Node and category are saved because both will have
        // changed when OnDeferred runs.
        m_deferred[pOutput.get()] = SDeferredCopy{pOutput, GetContext(), m_category};
        Defer(pObject, pOutput, false);
        return pOutput;
    }
    return FillNewObject(pObject, pOutput);
}

void CContextDocumentCopier::OnDeferred(CObjectPtr const& pSource, CObjectPtr const& pOutput)
{
    auto const it = m_deferred.find(pOutput.get());
    // Objects without an entry were deferred by the base class and are handed back to it.
    if (it == m_deferred.end()) {
        CObjectCopier::OnDeferred(pSource, pOutput);
        return;
    }
    // Taken by value and erased before filling: the erase destroys the entry, and FillNewObject
    // can defer further objects, which adds to the same map.
    SDeferredCopy const deferred = it->second;
    m_deferred.erase(it);
    // Gives back the lock taken at deferral, before FillNewObject sets up its own guard on the
    // object.
    pOutput->Unlock();
    CContextScope const scope(*this, deferred.pContext);
    CRestore<TObjStmCategory> const category(m_category, deferred.category);
    FillNewObject(pSource, pOutput);
}

TObjStmCategory CContextDocumentCopier::ChooseCategory(CObjectPtr const& pInput)
{
    TObjStmCategory const input = pInput->GetObjStmCategory();
    // Undoes the packing of ComputeTraits: a top byte of 2 gives kind 1, and 0 gives -1, which is
    // c_nKindNone.
    int const nKind = static_cast<int>(Traits(GetContext()) >> c_nKindShift) - 1;
    if (nKind != c_nKindNone) {
        // Left set while the contents are copied, so nested objects without a kind of their own
        // fall under the same category. FillNewObject puts the former value back.
        m_category = nKind;
        TObjStmCategory const mapped = m_pOutput->GetObjStmCategory(nKind);
        // If the output table has no category for the kind but the source object had one, the
        // kind's number is used. So an object with a category in the input does not lose it.
        return mapped == eObjStmCategoryNone && input != eObjStmCategoryNone ? nKind : mapped;
    }
    // A node without a kind takes the category of the object it was met in. Inside an annotation
    // that is 6: the table's entry for 6 is used, or 6 itself if that is none and the source had a
    // category. With nothing above it, the fallback is c_nKindPrivate.
    TObjStmCategory const current = m_category;
    TObjStmCategory const mapped = m_pOutput->GetObjStmCategory(current);
    if (input != eObjStmCategoryNone && mapped == eObjStmCategoryNone)
        return current == eObjStmCategoryNone ? c_nKindPrivate : current;
    return mapped;
}

CObjectPtr CContextDocumentCopier::FillNewObject(CObjectPtr const& pInput, CObjectPtr const& pOutput)
{
    CObjectPtr result;
    {
        // The inner block matters: the guard on the output ends before the source is unloaded.
        CLockingStoreGuard const guard(pOutput, m_bStore);
        // Assigning m_category to itself changes nothing yet; it records the value so that the
        // change made by ChooseCategory is undone at the end of the block.
        CRestore<TObjStmCategory> const category(m_category, m_category);
        // PDF does not allow streams inside object streams, so a category is chosen for other
        // objects only, and only when the output is written compressed.
        if (m_pOutputFile->GetWriteCompressed() && !pInput->IsStream())
            pOutput->SetObjStmCategory(ChooseCategory(pInput));
        result = OnNewIndirectObject(pInput, pOutput);
    }
    // Copied: the source may drop its value, as the plain copier lets it.
    pInput->Unload();
    return result;
}

CObjectPtr CContextDocumentCopier::OnNewIndirectObject(CObjectPtr const& pInput, CObjectPtr const& pOutput)
{
    CTX::IContext const* const pTop = GetContext();
    if (pInput->IsDictionary()) {
        // Outline items and beads are linked lists. Following their links through OnTraverse would
        // nest one call per item, so both are handed to methods that walk the chain in a loop.
        if (Has(pTop, eOutlineItem) || Has(pTop, eOutline))
            return CopyOutline(pInput, pOutput);
        if (Has(pTop, eBead))
            return CopyBeads(pInput, pOutput);
        if (Has(pTop, eEmbeddedFile) && m_bInterceptEmbeddedFiles) {
            // Only the pair is noted here, with the file specification being copied at this
            // moment. The lock taken next stays until CopyEmbeddedFiles fills and stores the
            // object, so the output must go through OnCopyCatalog to be complete.
            m_embeddedFiles.emplace_back(new CEmbeddedFile(m_pCurrentFileSpec, pInput));
            // Filled at the end of the catalog copy.
            pOutput->Lock();
            return pOutput;
        }
    }
    // Marks the output object for the time of both traversals, so OnArrayObject keeps a reference
    // back to it although it has no value yet.
    CBeingCopied const copying(m_beingCopied, pOutput->GetObjNumber());
    pOutput->SetValueObject(OnTraverse(pInput->GetValueObject()));
    CObjectPtr const pStream = pInput->GetStreamObject();
    if (IsPresent(pStream))
        pOutput->SetStreamObject(OnTraverse(pStream));
    return pOutput;
}

CObjectPtr CContextDocumentCopier::CopyOutline(CObjectPtr const& pInput, CObjectPtr const& pOutput)
{
    CObjectPtr const pItem(new CDictionaryObject());
    // Links a parent set on this item while its copy waited (met too deep) stay.
    if (auto const* pIndirect = dynamic_cast<CIndirectObject const*>(pOutput.get())) {
        // The loaded value is asked for, as it holds links that were added in memory.
        // SetValueObject at the end replaces that dictionary, so links not carried over here would
        // be lost.
        CObject* const pEarlier = pIndirect->GetLoadedValue();
        if (RUV::IsObjectAddress(pEarlier) && pEarlier->IsDictionary())
            for (char const* szKey : {"Parent", "Prev", "Next"})
                if (pEarlier->GetIndex(szKey) >= 0)
                    pItem->AddEntry(szKey, pEarlier->GetEntry(szKey));
    }
    // The skipped keys are rebuilt below from the items really copied, since the source's values
    // may be wrong or may name items that were dropped. The rest is copied under the item's own
    // node.
    ForEachEntry(pInput, [&](std::string const& key, CObjectPtr const& pValue) {
        if (key == "Prev" || key == "Next" || key == "Last" || key == "Parent" || key == "Count" || key == "First")
            return;
        pItem->AddEntry(key.c_str(), OnDictionaryElement(key.c_str(), pValue));
    });

    CObjectPtr const pFirst = pInput->GetEntry("First");
    if (IsPresent(pFirst)) {
        // A child gets Parent, Prev and Next only after its own copy returns. Storing it inside
        // that copy would write it without its links, so the loop below stores each item itself.
        CRestore<bool> const store(m_bStore, false);
        CTX::IContext const* const pItemNode = CTX::Instance<CTX::COutlineItem>();
        std::vector<CObjectPtr> locked;
        // Unlocks and unloads the source items on every way out of the block, so a long chain does
        // not stay in memory. The locks last for the whole chain because the loop test relies on
        // them.
        struct CUnlock {
            std::vector<CObjectPtr>& items;
            ~CUnlock()
            {
                for (CObjectPtr const& p : items) {
                    p->Unlock();
                    p->Unload();
                }
            }
        } const unlock{locked};
        // An item copied before (reached twice) would get a second parent: a loop.
        CObjectPtr pCurrent;
        if (IsReference(pFirst) && IsPresent(OutputOf(pFirst)))
            RUV_LOG_ERROR("Loop detected in outline tree for obj {:d}", pFirst->GetObjNumber());
        else
            pCurrent = Traverse(pFirst, pItemNode);
        if (IsPresent(pCurrent)) {
            pItem->AddEntry("First", pCurrent);
            long long nCount = 0;
            CObjectPtr pSource = pFirst;
            // One turn per sibling; only going down to children recurses, through Traverse. The
            // stack thus follows the depth of the outline and not its length.
            for (;;) {
                CObjectPtr const pChildCount = pCurrent->GetEntry("Count");
                int const nChildCount = IsPresent(pChildCount) ? pChildCount->GetIntegerValue() : 0;
                // A child counts 1, and an open one adds its own visible descendants. Children
                // with Count 2, -4 and none give 3 + 1 + 1 = 5; under a closed item 5 is written
                // as -5.
                nCount += 1 + (nChildCount > 0 ? nChildCount : 0);
                // Items locked by someone else are not listed, so the clean-up does not release a
                // lock that was not taken here.
                if (IsReference(pSource) && !pSource->IsLocked()) {
                    pSource->Lock();
                    locked.push_back(pSource);
                }
                pCurrent->AddEntry("Parent", pOutput);
                CObjectPtr const pNextSource = pSource->GetEntry("Next");
                if (!IsPresent(pNextSource))
                    break;
                // A lock means the item is in this chain or in one above it; an existing copy
                // means it was reached by another way. In both cases linking it would give it a
                // second place in the tree, so the chain ends with the current item.
                if (IsReference(pNextSource) && (pNextSource->IsLocked() || IsPresent(OutputOf(pNextSource)))) {
                    RUV_LOG_ERROR("Loop detected in outline tree for obj {:d}", pNextSource->GetObjNumber());
                    break;
                }
                CObjectPtr const pNext = Traverse(pNextSource, pItemNode);
                if (!IsPresent(pNext))
                    break;
                pCurrent->AddEntry("Next", pNext);
                pNext->AddEntry("Prev", pCurrent);
                // pCurrent now has all its links and can be written. pNext is locked meanwhile
                // because it still lacks its Parent and Next and must not be written along with
                // its neighbour.
                pNext->Lock();
                pCurrent->Store(true);
                pNext->Unlock();
                pCurrent = pNext;
                pSource = pNextSource;
            }
            pItem->AddEntry("Last", pCurrent);
            CObjectPtr const pOwnCount = pInput->GetEntry("Count");
            bool const bClosed = IsPresent(pOwnCount) && pOwnCount->IsNumber() && pOwnCount->GetIntegerValue() < 0;
            // Clamped to 0x7fffffff before the sign is applied, so the negation for a closed item
            // cannot overflow. Of the source's Count only the sign is used.
            int const nTotal = nCount > 0x7fffffff ? 0x7fffffff : static_cast<int>(nCount);
            pItem->AddEntry("Count", Integer(bClosed ? -nTotal : nTotal));
            // The loop stores an item once its successor is linked; the last one has no successor
            // and is stored here.
            pCurrent->Store(true);
        }
    }
    pOutput->SetValueObject(pItem);
    return pOutput;
}

CObjectPtr CContextDocumentCopier::CopyBeads(CObjectPtr const& pInput, CObjectPtr const& pOutput)
{
    CFile* const pOutputFile = m_pOutputFile;
    bool const bCompressed = pOutputFile->GetWriteCompressed();
    // Threads and beads are of the structure kind, like the rest of the article data.
    auto const category = [&](CObjectPtr const& pSource) {
        // Follows the rule of ChooseCategory with the kind fixed, because the beads and threads
        // made here do not pass through FillNewObject. Without compressed output the source's own
        // category is kept.
        TObjStmCategory const own = pSource->GetObjStmCategory();
        if (!bCompressed)
            return own;
        TObjStmCategory const mapped = m_pOutput->GetObjStmCategory(c_nKindStructure);
        return mapped == eObjStmCategoryNone && own != eObjStmCategoryNone ? c_nKindStructure : mapped;
    };
    struct SThread {
        CObjectPtr pSource;
        CObjectPtr pOutput;
    };
    std::vector<SThread> threads;
    // Gives the output object of a thread without filling it. A thread met for the first time is
    // locked and queued; filling it at once would follow its F entry back into the ring that is
    // being built.
    auto const threadOf = [&](CObjectPtr const& pSource) -> CObjectPtr {
        if (!IsReference(pSource))
            return CObjectPtr();
        bool bCreated = false;
        CObjectPtr const pThread = pOutputFile->CreateOutputObject(pSource->GetFile(), pSource->GetObjNumber(), bCreated,
                                                                   category(pSource));
        if (bCreated && IsPresent(pThread)) {
            pThread->Lock();
            threads.push_back(SThread{pSource, pThread});
        }
        return pThread;
    };

    CObjectPtr pSource = pInput;
    CObjectPtr pCurrent = pOutput;
    // Beads after the first, locked until their successor is linked.
    CObjectPtr pHeld;
    // For a ring A, B, C: A is filled and linked to B; B is filled, linked to C and stored; C is
    // filled, finds A as its successor and closes the ring. C is then stored after the loop.
    for (;;) {
        // The current bead is filled in place, directly in its output object. V and N are left out
        // because they are set from the beads really linked.
        ForEachEntry(pSource, [&](std::string const& key, CObjectPtr const& pValue) {
            if (key == "V" || key == "N")
                return;
            if (key == "T") {
                CObjectPtr const pThread = threadOf(pValue);
                if (IsPresent(pThread))
                    pCurrent->AddEntry("T", pThread);
                return;
            }
            pCurrent->AddEntry(key.c_str(), OnDictionaryElement(key.c_str(), pValue));
        });
        CObjectPtr const pNextSource = pSource->GetEntry("N");
        if (!IsPresent(pNextSource))
            break;
        if (pNextSource.get() == pInput.get() ||
            (IsReference(pNextSource) && pNextSource->GetObjNumber() == pInput->GetObjNumber())) {
            // Closes the ring in both directions. With a single bead pCurrent is pOutput, so both
            // of its links point to itself.
            pCurrent->AddEntry("N", pOutput);
            pOutput->AddEntry("V", pCurrent);
            break;
        }
        // A further bead needs an object number to be linked from both sides, so a direct one ends
        // the walk and leaves the ring open.
        if (!IsReference(pNextSource))
            break;
        bool bCreated = false;
        CObjectPtr const pNext = pOutputFile->CreateOutputObject(pNextSource->GetFile(), pNextSource->GetObjNumber(),
                                                                 bCreated, category(pNextSource));
        // A bead copied before: the ring is broken there and ends without N.
        if (!IsPresent(pNext) || !bCreated || pNext->IsLocked())
            break;
        // Locked until its own contents and its N are set, which happens in the next turn.
        pNext->Lock();
        pCurrent->AddEntry("N", pNext);
        pNext->AddEntry("V", pCurrent);
        // pHeld is the bead that has just received its N and is complete. The first bead is never
        // held: its V is known only when the ring closes, and the caller that created it stores
        // it.
        if (IsPresent(pHeld)) {
            pHeld->Unlock();
            if (m_bStore)
                pHeld->Store(true);
        }
        pHeld = pNext;
        // The successor was read before this, so the source bead is no longer needed and memory
        // stays flat for long rings.
        pSource->Unload();
        pSource = pNextSource;
        pCurrent = pNext;
    }
    if (IsPresent(pHeld)) {
        pHeld->Unlock();
        if (m_bStore)
            pHeld->Store(true);
    }
    // All beads have output objects by now, so the F entry of a thread resolves to an existing
    // bead and starts no second walk.
    for (SThread const& thread : threads) {
        {
            CContextScope const scope(*this, CTX::Instance<CTX::CThread>());
            // Called directly because the output object already exists: OnIndirectObject would
            // return it unfilled.
            OnNewIndirectObject(thread.pSource, thread.pOutput);
        }
        thread.pOutput->Unlock();
        if (m_bStore)
            thread.pOutput->Store(true);
        thread.pSource->Unload();
    }
    return pOutput;
}

// --- Pages and catalog --------------------------------------------------------------------

bool CContextDocumentCopier::OnCopyPage(int nPage)
{
    // OnArrayElement uses this number to tell a page copy from other walks and passes it to
    // OnRemovedSignature. It returns to its former value afterwards, so the catalog copy is not
    // taken for part of a page.
    CRestore<int> const page(m_nCurrentPage, nPage);
    CContextScope const scope(*this, CTX::Instance<CTX::CPage>());
    return CDocumentCopierT<CObjectCopier>::OnCopyPage(nPage);
}

bool CContextDocumentCopier::OnCopyCatalog()
{
    if (!Bind())
        return false;
    CObjectPtr const pCatalog = m_pInput->GetFile()->GetRootObject();
    CObjectPtr const& pTarget = m_pOutput->GetCatalog();
    if (!IsPresent(pCatalog) || !IsPresent(pTarget))
        return false;
    {
        CContextScope const scope(*this, CTX::Instance<CTX::CCatalog>());
        CObjectPtr pOutlines;
        bool bOutlines = false;
        // Keys named in the first test are not copied at all. Perms and DSS are left out in each
        // signature mode.
        ForEachEntry(pCatalog, [&](std::string const& key, CObjectPtr const& pValue) {
            if (key == "Metadata" || key == "Type" || key == "Perms" || key == "DSS" || key == "Pages")
                return;
            // What the output engine put in the catalog first stays.
            if (pTarget->GetIndex(key.c_str()) >= 0)
                return;
            if (key == "Outlines") {
                // Set aside until the other entries are done: an outline item keeps its SE link
                // only if the structure element already has a copy, and StructTreeRoot may come
                // after Outlines in the catalog.
                pOutlines = pValue;
                bOutlines = true;
                return;
            }
            pTarget->AddEntry(key.c_str(), OnDictionaryElement(key.c_str(), pValue));
        });
        if (bOutlines)
            pTarget->AddEntry("Outlines", OnDictionaryElement("Outlines", pOutlines));
        // Runs last, when the walk has collected the embedded streams reached from the pages and
        // the catalog.
        if (m_bInterceptEmbeddedFiles)
            CopyEmbeddedFiles();
    }
    m_pOutput->SetModified();
    return true;
}

void CContextDocumentCopier::CopyEmbeddedFiles()
{
    std::vector<RUV::CObjectPtr<CEmbeddedFile>> files;
    // The member list is emptied first, so a stream collected while these are copied goes to the
    // new list and does not disturb the loop.
    files.swap(m_embeddedFiles);
    for (RUV::CObjectPtr<CEmbeddedFile> const& pFile : files) {
        CObjectPtr const& pInput = pFile->m_pStream;
        CObjectPtr const pOutput = OutputOf(pInput);
        if (!IsPresent(pOutput))
            continue;
        bool bRewritten = false;
        RUV::CObjectPtr<RUV::CTempFileStream> const pNew(new RUV::CTempFileStream());
        {
            // The decoded data goes through a temporary file, so a large file is never
            // held in memory; data that cannot be decoded is copied as it stands.
            CByteStreamPtr const pDecoded = pInput->GetDecodedStream();
            RUV::CObjectPtr<RUV::CTempFileStream> const pData(new RUV::CTempFileStream());
            // Any failure up to here or in the loop below leaves bRead false. The hook is then not
            // called and the stream is copied in its encoded form.
            bool bRead = pDecoded.IsValid() && pData->IsValid() && pNew->IsValid() && pDecoded->Reset();
            if (bRead) {
                unsigned char buffer[16384];
                for (;;) {
                    uint64_t const n = pDecoded->Read(buffer, sizeof buffer);
                    if (n == 0)
                        break;
                    if (pData->Write(buffer, n) != n) {
                        bRead = false;
                        break;
                    }
                }
                // Rewound so that the hook reads the data from its start.
                bRead = bRead && pData->Reset();
            }
            if (bRead) {
                RUV::CBasicString<unsigned short> name;
                if (IsPresent(pFile->m_pFileSpec))
                    CFileSpec(pFile->m_pFileSpec).GetFileName(name, nullptr);
                unsigned short const c_szEmpty[] = {0};
                // The name is an empty string, not a null pointer, if there is no file
                // specification or no name in it. A true result means the hook has written the new
                // contents to pNew.
                bRewritten = OnCopyEmbeddedFile(name.empty() ? c_szEmpty : name.data(), pData.get(), pNew.get());
            }
        }
        // The dictionary is copied in both cases; the branches below differ in where the stream
        // data comes from.
        pOutput->SetValueObject(Traverse(pInput->GetValueObject(), CTX::Instance<CTX::CEmbeddedFile>(), false));
        if (bRewritten && pNew->Reset()) {
            int64_t const nLength = pNew->GetLength();
            CObjectPtr const pParams = pOutput->GetEntry("Params");
            // Params describes the file's contents, so it must follow the new data. Size is always
            // written, while ModDate and CheckSum are refreshed only where the source had them.
            if (IsPresent(pParams) && pParams->IsDictionary()) {
                if (pParams->GetIndex("ModDate") >= 0) {
                    CDate now;
                    now.SetLocalTime();
                    pParams->AddEntry("ModDate", static_cast<CObjectPtr>(now));
                }
                // Written as a 32-bit integer: a file of 5,000,000,000 bytes gets 2147483647.
                pParams->AddEntry("Size", Integer(nLength > 0x7fffffff ? 0x7fffffff : static_cast<int>(nLength)));
                if (pParams->GetIndex("CheckSum") >= 0) {
                    // CheckSum is the MD5 of the uncompressed bytes, which is why pNew is hashed
                    // before encoding. If hashing fails the entry is removed, as the old digest
                    // would not match the new data.
                    RUV::CHashMD5 md5;
                    unsigned char digest[16];
                    if (md5.Hash(pNew.get(), digest))
                        pParams->AddEntry("CheckSum", CObjectPtr(new CStringObject(digest, 16)));
                    else
                        pParams->DeleteEntry("CheckSum");
                }
                pParams->DeleteEntry("Mac");
                pParams->DeleteEntry("ResFork");
            }
            // Hashing has moved the read position, so the stream is rewound before it is encoded.
            pNew->Reset();
            // DecodeParms belongs to the former filter and DL gives the former decoded length;
            // neither fits the data encoded next.
            pOutput->DeleteEntry("DecodeParms");
            pOutput->DeleteEntry("DL");
            pOutput->Encode(pNew.get(), "FlateDecode", CObjectPtr());
        } else {
            // Here the copied dictionary still names the source's filters, so the stream object is
            // copied along with it unchanged.
            CObjectPtr const pStream = pInput->GetStreamObject();
            if (IsPresent(pStream))
                pOutput->SetStreamObject(OnTraverse(pStream));
        }
        // Releases the lock taken in OnNewIndirectObject when the stream was collected; the object
        // is complete now and can be written.
        pOutput->Unlock();
        pOutput->Store(true);
    }
}

// --- Hooks ------------------------------------------------------------------------------

bool CContextDocumentCopier::OnCopyContentStream(CTX::IContext const* pContext, CObjectPtr const& pInputStream,
                                                 CObjectPtr const& pOutputStream, CObjectPtr const& pInputResources,
                                                 CObjectPtr const& pOutputResources)
{
    bool const bResources = IsPresent(pInputResources) && pInputResources->IsDictionary();
    {
        // The resource entries are traversed as entries of a resource dictionary, so each one gets
        // its proper node. Without resources a CNull node is put in place, which keeps the scope's
        // type the same.
        CContextScope const scope(*this, bResources ? CTX::Instance<CTX::CResources>() : CTX::Instance<CTX::CNull>());
        if (bResources && IsPresent(pOutputResources))
            ForEachEntry(pInputResources, [&](std::string const& key, CObjectPtr const& pValue) {
                // Entries are added to the dictionary the caller gave, so references to it made
                // earlier stay valid.
                pOutputResources->AddEntry(key.c_str(), OnDictionaryElement(key.c_str(), pValue));
            });
    }
    if (!IsPresent(pInputStream) || !IsPresent(pOutputStream))
        return false;
    {
        CContextScope const scope(*this, pContext);
        // The caller has already made the output stream, so the contents are filled in without a
        // lookup or a new object number.
        OnNewIndirectObject(pInputStream, pOutputStream);
    }
    // A form that takes its resources from the content invoking it keeps those given.
    if (IsPresent(pOutputResources) && pOutputResources->GetBegin() != pOutputResources->GetEnd())
        pOutputStream->AddEntry("Resources", pOutputResources);
    // The result is false on both paths, so it does not tell whether the stream was copied.
    return false;
}

// The default declines, so CopyEmbeddedFiles takes the stream over as it stands. An override reads
// the decoded data from the second argument, writes the replacement to the third and returns true.
bool CContextDocumentCopier::OnCopyEmbeddedFile(unsigned short const*, TByteStream*, TByteStream*)
{
    return false;
}

// A pure notification, empty by default. Its arguments are the page, the visibility, the widget
// and the signature dictionary, and it has no say in whether the signature is removed.
void CContextDocumentCopier::OnRemovedSignature(int, bool, CObjectPtr const&, CObjectPtr const&) {}

// An override that fills the text must also return true; otherwise CopyStamp ignores it and uses
// the general subject.
bool CContextDocumentCopier::GetSignatureDescription(CObjectPtr const&, CTextString&)
{
    return false;
}

} // namespace PDF
