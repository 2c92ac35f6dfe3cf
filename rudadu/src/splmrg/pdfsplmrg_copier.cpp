// The split-and-merge copier: the copy-context tables, the binding of an input to an
// output, the object hooks steered by the tables, and the compliance step.
#include <rudadu/splmrg/pdfsplmrg.h>

#include <rudadu/syntax/pdferror.h>
#include <rudadu/syntax/pdffile.h>
#include <rudadu/syntax/pdfstreamobject.h>

#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvthrownerror.h>
#include <duzuru/core/ruvlog.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

namespace PDF {

namespace {

constexpr TPDFErrorCode c_errConformance = 0x83410612u;
constexpr TPDFErrorCode c_errInvalidCompliance = 0x83410546u;
constexpr TPDFErrorCode c_errUnknown = 0x8030FFFFu;

// Ends a table: GetNextContext stops at the null key. A table that is left out of a new entry's
// list still needs this terminator, or the search would run past the array.
constexpr CContext c_end = {nullptr, nullptr};

bool IsSet(CObjectPtr const& p)
{
    // The raw address goes through IsObjectAddress instead of a plain null test, so the helpers
    // and hooks below agree on which handles count as set.
    return RUV::IsObjectAddress(p.get());
}

bool NameIs(CObjectPtr const& p, char const* szName)
{
    return IsSet(p) && p->IsName() && p->NameIs(szName);
}

// A copy that stays unwritten for now must not read its data from the input later: the
// input may close first, and its file with it. Data still read from another file is taken
// into memory as it stands (encoded as the dictionary says, decrypted); false when it
// cannot be read, and the copy then keeps no data rather than a dangling source.
bool DetachForeignStreamData(CObjectPtr const& pCopy)
{
    CObjectPtr const pData = pCopy->GetStreamObject();
    auto* const pEmbedded = dynamic_cast<CEmbeddedStreamObject*>(pData.get());
    // Data of another kind, and data that is read from the copy's own file, does not depend on the
    // input and stays where it is.
    if (!pEmbedded || pEmbedded->GetSourceFile() == pCopy->GetFile())
        return true;
    CByteStreamPtr const pReader(pEmbedded->GetStream());
    TByteStream::TBuffer bytes;
    bool const bRead = pReader.IsValid() && pReader->Reset() && pReader->ReadToEnd(bytes);
    // A failed read gives a length of 0 whatever the buffer holds, so half-read bytes do not end
    // up in the copy. The old source is replaced in both cases; the return value tells the caller
    // whether the data is complete.
    CByteStreamPtr const pMemory(new RUV::CMemoryStream(bytes.data(), static_cast<unsigned long>(bRead ? bytes.size() : 0)));
    pCopy->SetStreamObject(CObjectPtr(new CStreamObject(pMemory.get())));
    return bRead;
}

// The dictionary an entry value stands for: the referenced one for a reference.
CObjectPtr Resolved(CObjectPtr const& p)
{
    // A referenced stream is returned as the reference, because a PDF stream must be an indirect
    // object and cannot be placed directly in a dictionary. A reference without a value is also
    // returned unchanged.
    if (IsSet(p) && p->IsReference() && !p->IsStream()) {
        CObjectPtr const pValue = p->GetValueObject();
        if (IsSet(pValue))
            return pValue;
    }
    return p;
}

// Saves and restores the current context, the store flag and the owner around a nested
// copy, also when an exception passes.
class CCopyStateGuard {
public:
    // Both fields are taken by reference and their values are saved here, so the guard has to be
    // constructed before either field is changed. Traverse does this as its first step.
    CCopyStateGuard(CContext const*& context, bool& bStore) noexcept
        : m_context(context), m_saved(context), m_bStore(bStore), m_bSavedStore(bStore)
    {
    }
    ~CCopyStateGuard()
    {
        m_context = m_saved;
        m_bStore = m_bSavedStore;
    }
    CCopyStateGuard(CCopyStateGuard const&) = delete;
    CCopyStateGuard& operator=(CCopyStateGuard const&) = delete;

private:
    CContext const*& m_context;
    CContext const* m_saved;
    bool& m_bStore;
    bool m_bSavedStore;
};

// The lighter guard for hooks that change only the context. The hooks set m_pContext anew for
// entry after entry and return from many places, and their caller must find its own context again
// in each case.
class CContextGuard {
public:
    explicit CContextGuard(CContext const*& context) noexcept : m_context(context), m_saved(context) {}
    ~CContextGuard() { m_context = m_saved; }
    CContextGuard(CContextGuard const&) = delete;
    CContextGuard& operator=(CContextGuard const&) = delete;

private:
    CContext const*& m_context;
    CContext const* m_saved;
};

// The sibling maps are keyed by the other document's address (as the documents key them).
struct SKeyOf {
    // The bytes of the pointer are themselves the key, which is why the lookups pass the address
    // and size of this struct and not the pointer's target.
    void const* pDocument;
};

// The comparison is exact and case sensitive, as PDF names are: "Next" does not match "next".
bool KeyIn(char const* szKey, std::initializer_list<char const*> keys)
{
    for (char const* sz : keys)
        if (std::strcmp(szKey, sz) == 0)
            return true;
    return false;
}

} // namespace

// ---------------------------------------------------------------------------------------
// The copy-context tables

CContext const g_aMakerPrivate[] = {c_end};
// These tables have no children, yet they are not interchangeable. The hooks compare m_pContext
// with the address of a table, so each one is an identity of its own: g_aDestination and
// g_aColorSpace are both empty, but lead to quite different branches in OnDictionaryObject.
CContext const g_aOpenAction[] = {c_end};
CContext const g_aProcSet[] = {c_end};
CContext const g_aProperties[] = {c_end};
CContext const g_aCharProc[] = {c_end};
CContext const g_aParentOutlineItem[] = {c_end};
CContext const g_aMetadata[] = {c_end};
CContext const g_aSignatureWidget[] = {c_end};
CContext const g_aSMaskXObject[] = {c_end};
CContext const g_aMaskXObject[] = {c_end};
CContext const g_aXObject[] = {c_end};
CContext const g_aICCProfile[] = {c_end};
CContext const g_aColorSpace[] = {c_end};
CContext const g_aDestination[] = {c_end};

// Reaches the private data of one producer. From the catalog the path is "PieceInfo", the
// producer's entry, "Private", and there IsLeftOut drops "Stamps" and "Fonts". The entry of
// another producer finds no match, gets a null context and is copied without these exclusions.
CContext const g_aMakerPieceInfo[] = {{"Private", g_aMakerPrivate}, c_end};
CContext const g_aPieceInfo[] = {{"Vorlex AG", g_aMakerPieceInfo}, c_end};
CContext const g_aCatalog[] = {{"OpenAction", g_aOpenAction},
                               {"AA", g_aAdditionalAction},
                               {"AcroForm", g_aAcroForm},
                               {"PieceInfo", g_aPieceInfo},
                               c_end};
CContext const g_aAcroForm[] = {{"DR", g_aResources}, c_end};
CContext const g_aOutputIntent[] = {{"DestOutputProfile", g_aICCProfile}, c_end};
// A category name leads to a map table whose "*" entry gives the context of one resource. For a
// page with an image Im0 the steps are g_aPage, g_aResources, g_aXObjects, g_aXObject;
// OnIndirectObject then refines the last one to g_aImageXObject from the object's own entries.
CContext const g_aResources[] = {{"Font", g_aFonts},         {"XObject", g_aXObjects},
                                 {"ColorSpace", g_aColorSpaces}, {"ProcSet", g_aProcSet},
                                 {"Pattern", g_aPatterns},   {"Shading", g_aShadings},
                                 {"ExtGState", g_aExtGStates}, {"Properties", g_aPropertiess},
                                 c_end};
CContext const g_aFonts[] = {{"*", g_aFont}, c_end};
CContext const g_aXObjects[] = {{"*", g_aXObject}, c_end};
CContext const g_aColorSpaces[] = {{"*", g_aColorSpace}, c_end};
CContext const g_aPatterns[] = {{"*", g_aPattern}, c_end};
CContext const g_aShadings[] = {{"*", g_aShading}, c_end};
CContext const g_aExtGStates[] = {{"*", g_aExtGState}, c_end};
CContext const g_aPropertiess[] = {{"*", g_aProperties}, c_end};
CContext const g_aCharProcs[] = {{"*", g_aCharProc}, c_end};
CContext const g_aExtGState[] = {{"SMask", g_aSMaskDict}, c_end};
CContext const g_aSMaskDict[] = {{"G", g_aXObject}, c_end};
CContext const g_aPattern[] = {{"Resources", g_aResources}, {"Shading", g_aShading}, c_end};
CContext const g_aShading[] = {{"ColorSpace", g_aColorSpace}, c_end};
CContext const g_aFont[] = {{"Resources", g_aResources}, {"CharProcs", g_aCharProcs}, c_end};
CContext const g_aPage[] = {{"Annots", g_aAnnot},
                            {"AA", g_aAdditionalAction},
                            {"Resources", g_aResources},
                            {"Group", g_aGroupAttrs},
                            {"Metadata", g_aMetadata},
                            c_end};
// "Parent", "Popup" and "IRT" lead to further annotations, which are copied under the same rules.
// "P" is not listed: IsLeftOut drops it, and FillOutputObject or CopyAnnots sets it to the copied
// page, so that an annotation does not drag its input page along.
CContext const g_aAnnot[] = {{"Parent", g_aAnnot},      {"AP", g_aAppearances}, {"A", g_aAction},
                             {"AA", g_aAdditionalAction}, {"Popup", g_aAnnot},    {"IRT", g_aAnnot},
                             {"PA", g_aAction},         {"Dest", g_aDestination}, {"DR", g_aResources},
                             {"MK", g_aAppearanceCharacteristics}, c_end};
CContext const g_aWidgetAnnot[] = {{"Parent", g_aAnnot},
                                   {"AP", g_aAppearances},
                                   {"A", g_aAction},
                                   {"AA", g_aAdditionalAction},
                                   {"DR", g_aResources},
                                   {"MK", g_aAppearanceCharacteristics},
                                   c_end};
CContext const g_aSingleFormField[] = {{"AA", g_aAdditionalAction}, c_end};
// The table refers to itself because "AP" can hold a stream directly or a dictionary of states:
// "N" may be one form, or a dictionary with "On" and "Off". The recursion ends at a stream, for
// which OnDictionaryObject switches to g_aFormXObject.
CContext const g_aAppearances[] = {{"*", g_aAppearances}, c_end};
CContext const g_aAppearanceCharacteristics[] = {{"I", g_aXObject}, {"RI", g_aXObject}, {"IX", g_aXObject}, c_end};
CContext const g_aFormXObject[] = {{"Resources", g_aResources}, {"Group", g_aGroupAttrs}, c_end};
// The soft mask has a context apart from ordinary images, because OnIndirectObject requires its
// copy to be in DeviceGray.
CContext const g_aImageXObject[] = {{"ColorSpace", g_aColorSpace},
                                    {"Mask", g_aMaskXObject},
                                    {"Alternates", g_aAlternate},
                                    {"SMask", g_aSMaskXObject},
                                    c_end};
CContext const g_aAlternate[] = {{"Image", g_aXObject}, c_end};
CContext const g_aGroupAttrs[] = {{"CS", g_aColorSpace}, c_end};
CContext const g_aDeviceNAttrs[] = {{"Colorants", g_aColorants}, c_end};
CContext const g_aColorants[] = {{"*", g_aColorSpace}, c_end};
CContext const g_aAdditionalAction[] = {{"*", g_aAction}, c_end};
// "Next" leads back to the general action context, also from the refined tables below. The
// following action is thus classified by its own "S" and does not inherit the kind of the one
// before it.
CContext const g_aAction[] = {{"Next", g_aAction}, c_end};
CContext const g_aHideAction[] = {{"Next", g_aAction}, c_end};
CContext const g_aResetFormAction[] = {{"Next", g_aAction}, c_end};
CContext const g_aSubmitFormAction[] = {{"Next", g_aAction}, c_end};
CContext const g_aGoToAction[] = {{"D", g_aDestination}, {"Next", g_aAction}, c_end};
CContext const g_aSingleOutlineItem[] = {{"A", g_aAction}, {"Dest", g_aDestination}, c_end};
CContext const g_aStructElem[] = {{"P", g_aStructElem}, c_end};

// Entries that belong to the widget and not to the field when one dictionary serves as both. The
// list is read with a binary search, so it must stay in strcmp order, where capitals sort before
// small letters: "BS" comes before "Border". c_nNecessarilyWidgetKeys has to match its length.
char const* const g_szNecessarilyWidgetKeys[] = {"A",  "AP",   "AS", "BS",   "Border",       "C",
                                                 "Contents", "F",  "H",  "M",    "MK",           "NM",
                                                 "OC", "P",    "Rect", "StructParent", "Subtype", "Type"};

// Looks up an attribute that a form field may take from an ancestor, such as "FT" or "V". The
// nearest node with a value wins, starting with the object itself; an unset handle means that no
// node of the chain has it.
CObjectPtr GetInheritedAttr(char const* szKey, CObject* pObject)
{
    if (!szKey || !RUV::IsObjectAddress(pObject))
        return CObjectPtr();
    CObjectPtr pNode(pObject);
    // A "Parent" chain longer than any real tree is a loop: it ends there.
    for (int nLinks = 0; IsSet(pNode) && pNode->IsDictionary(); ++nLinks) {
        CObjectPtr const pValue = pNode->GetEntry(szKey);
        if (IsSet(pValue))
            return pValue;
        // The bound is tested after the node has been read, so a limit of 2 would still look at
        // three nodes: the object, its parent and its grandparent.
        if (nLinks >= c_nMaxInheritanceDepth)
            break;
        pNode = pNode->GetEntry("Parent");
    }
    return CObjectPtr();
}

// ---------------------------------------------------------------------------------------
// Construction and binding

CSplMrgCopier::CSplMrgCopier(CSplMrgInputDocument* pInput, CSplMrgOutputDocument* pOutput, int nOptions)
    : CDocumentCopierT<CObjectCopier>(pInput, pOutput),
      RUV::CBasicErrorContext(pOutput ? static_cast<RUV::IErrorContext*>(pOutput->GetFile()) : nullptr),
      m_pSplMrgInput(pInput), m_pSplMrgOutput(pOutput), m_nOptions(NormalizeCopyOptions(uint32_t(nOptions)))
{
    // The content item copier works on this copier, so the destructor destroys it first, while the
    // other fields are still set.
    m_pOwnContentItemCopier.reset(new CContentItemCopier(this));
}

CSplMrgCopier::~CSplMrgCopier()
{
    m_pOwnContentItemCopier.reset();
    m_pOwner = nullptr;
    m_pInputPage = nullptr;
    m_pBlendingColorSpace = nullptr;
}

// Binds the pair once. The public steps call Init() again at their start, and m_bBound makes the
// repeats return at once. If a document or its file is absent, m_bBound stays false; callers test
// it after the call, and a later call can try again.
void CSplMrgCopier::Init(CSplMrgInputDocument* pInput, CSplMrgOutputDocument* pOutput)
{
    if (m_bBound || !pInput || !pOutput)
        return;
    // Inputs closed since the last binding are cleaned up first, on this thread.
    pOutput->GetCleanupTasks().Execute();
    m_pInputFile = pInput->GetFile();
    m_pOutputFile = pOutput->GetFile();
    if (!m_pInputFile || !m_pOutputFile)
        return;

    bool bAssociated = false;
    {
        // The map knows documents by address, and a new output can be allocated where an earlier
        // one was freed. Finding an entry is therefore not enough: the lock must still name this
        // output, and that is read inside its section because the closing side may run on another
        // thread.
        SKeyOf const key{pOutput};
        auto* const pLock = static_cast<CSiblingLock*>(pInput->m_siblings.GetEntry(&key, sizeof(key)));
        if (pLock) {
            pLock->m_section.Enter();
            bAssociated = pLock->m_pOutput == pOutput;
            pLock->m_section.Leave();
            if (!bAssociated) {
                // The output at this address went away: its lock is of no use.
                pInput->m_siblings.Delete(&key, sizeof(key));
                pLock->Release();
            }
        }
    }
    if (!bAssociated) {
        // One lock object goes into both maps, so that either document finds it under the other's
        // address. Each map gets a reference of its own through AddRef, in addition to the local
        // handle that ends with this block.
        RUV::CObjectPtr<CSiblingLock> const pLock(new CSiblingLock(pInput, pOutput));
        SKeyOf const outputKey{pOutput};
        pLock->AddRef();
        pInput->m_siblings.AddEntry(&outputKey, sizeof(outputKey), pLock.get());
        SKeyOf const inputKey{pInput};
        // Read before the new lock goes in under the same key. The reference held for the old
        // entry is released only after the replacement, so the map does not hold a released lock
        // in between.
        auto* const pStale = static_cast<CSiblingLock*>(pOutput->m_siblings.GetEntry(&inputKey, sizeof(inputKey)));
        pLock->AddRef();
        pOutput->m_siblings.AddEntry(&inputKey, sizeof(inputKey), pLock.get());
        if (pStale && pStale != pLock.get())
            pStale->Release();
        AssociateDocuments(pInput, pOutput);
    }
    // Asked after the association, since that is where AddInputFile makes the input known to the
    // output's file. A negative number stands for an unknown input, as the tests in
    // CopiedStructElem and OnDictionaryObject show.
    m_nInputFileNo = m_pOutputFile->GetInputFileNo(m_pInputFile);
    m_bBound = true;
}

void CSplMrgCopier::AssociateDocuments(CSplMrgInputDocument* pInput, CSplMrgOutputDocument* pOutput)
{
    CFile* const pInputFile = pInput ? pInput->GetFile() : nullptr;
    CFile* const pOutputFile = pOutput ? pOutput->GetFile() : nullptr;
    if (!pInputFile || !pOutputFile)
        return;
    pOutputFile->AddInputFile(pInputFile);
    // Only the output knows the pair: the input may close on another thread and must not
    // reach into the output's file then. Its clean-up task ends the output's side.
    pInputFile->ForgetOutputFile(pOutputFile);
    g_mergeHelpers.AssociateDocuments(pInput, pOutput);
}

// ---------------------------------------------------------------------------------------
// Contexts

CContext const* CSplMrgCopier::GetNextContext(CContext const* pContext, char const* szKey)
{
    if (!pContext || !szKey)
        return nullptr;
    // The first match wins and "*" matches any key, so a "*" entry must come last in its table or
    // it would hide the entries behind it. A null result is normal: nothing below that entry is
    // steered by a table, and IsLeftOut drops nothing there.
    for (CContext const* p = pContext; p->szKey; ++p)
        if (p->szKey[0] == '*' || std::strcmp(p->szKey, szKey) == 0)
            return p->pChild;
    return nullptr;
}

// Starts a nested copy under a context and store flag of its own. CopyFieldNames uses it with a
// null context to copy a plain string, for instance, without the action's rules reaching that
// string; the caller's state is back on return.
CObjectPtr CSplMrgCopier::Traverse(CObjectPtr const& pObject, CContext const* pContext, bool bStore)
{
    CCopyStateGuard const guard(m_pContext, m_bStore);
    m_pContext = pContext;
    m_bStore = bStore;
    return OnTraverse(pObject);
}

// "Subtype" decides when it names a known kind. Otherwise the shape does: an integer "Width" or
// "Height" means an image, a "BBox" array a form. An object with only Width 640 is thus treated as
// an image, and OnDictionaryObject adds the absent "Subtype" to its copy.
CContext const* CSplMrgCopier::RefineXObjectContext(CObjectPtr const& pObject) const
{
    CObjectPtr const pSubtype = pObject->GetEntry("Subtype");
    if (IsSet(pSubtype) && pSubtype->IsName()) {
        if (pSubtype->NameIs("Image"))
            return g_aImageXObject;
        if (pSubtype->NameIs("Form"))
            return g_aFormXObject;
        // A PostScript XObject has no entries that need steering, so the null context lets it be
        // copied as it stands.
        if (pSubtype->NameIs("PS"))
            return nullptr;
    }
    CObjectPtr const pWidth = pObject->GetEntry("Width");
    CObjectPtr const pHeight = pObject->GetEntry("Height");
    if ((IsSet(pWidth) && pWidth->IsInteger()) || (IsSet(pHeight) && pHeight->IsInteger()))
        return g_aImageXObject;
    CObjectPtr const pBBox = pObject->GetEntry("BBox");
    if (IsSet(pBBox) && pBBox->IsArray())
        return g_aFormXObject;
    RUV_LOG_ERROR("Unable to determine type of XObject.");
    return g_aXObject;
}

// Turns the general context into the specific one that the dictionary's own entries call for. An
// action of a kind not tested here, such as "URI", keeps g_aAction, so its "Next" is still
// followed.
CContext const* CSplMrgCopier::RefineDictionaryContext(CObjectPtr const& pObject) const
{
    CContext const* const pContext = m_pContext;
    if (pContext == g_aAction) {
        CObjectPtr const pS = pObject->GetEntry("S");
        if (NameIs(pS, "GoTo"))
            return g_aGoToAction;
        if (NameIs(pS, "SubmitForm"))
            return g_aSubmitFormAction;
        if (NameIs(pS, "ResetForm"))
            return g_aResetFormAction;
        if (NameIs(pS, "Hide"))
            return g_aHideAction;
    } else if (pContext == g_aAnnot) {
        // The field type is looked up through the parents, because a widget that is one of several
        // kids often has "FT" only on its field. The signature context has an empty table, so the
        // entries below it go on with a null context.
        if (NameIs(pObject->GetEntry("Subtype"), "Widget") &&
            NameIs(GetInheritedAttr("FT", pObject.operator->()), "Sig"))
            return g_aSignatureWidget;
    }
    return pContext;
}

// Tells which entries are not carried over, either because another step writes them or because
// they would pull unrelated objects into the output. It expects the refined context of the
// dictionary. The answer comes before the table lookup, so a key dropped here is not followed even
// when its table lists it.
bool CSplMrgCopier::IsLeftOut(CContext const* pParent, char const* szKey, CObjectPtr const& pDictionary) const
{
    bool const bAssociatedFiles = (m_nOptions & ePdfCopyAssociatedFiles) != 0;
    // The links to other items are dropped, since following "Next" or "Parent" would copy the
    // whole outline along with one item. "SE" is kept only if the logical structure is copied too.
    if (pParent == g_aSingleOutlineItem)
        return KeyIn(szKey, {"Parent", "First", "Last", "Prev", "Next", "Count"}) ||
               (!(m_nOptions & ePdfCopyLogicalStructure) && std::strcmp(szKey, "SE") == 0);
    if (pParent == g_aParentOutlineItem)
        return KeyIn(szKey, {"Parent", "First", "Last", "Prev", "Next", "Count", "SE", "A", "Dest"});
    if (pParent == g_aSingleFormField) {
        if (KeyIn(szKey, {"Parent", "Kids", "IC"}))
            return true;
        return std::binary_search(g_szNecessarilyWidgetKeys, g_szNecessarilyWidgetKeys + c_nNecessarilyWidgetKeys,
                                  szKey, [](char const* a, char const* b) { return std::strcmp(a, b) < 0; });
    }
    if (pParent == g_aCatalog)
        return KeyIn(szKey, {"Pages", "PageLabels", "Names", "Dests", "Outlines", "Threads", "AcroForm", "SpiderInfo",
                             "OutputIntents", "StructTreeRoot", "MarkInfo", "Lang"});
    if (pParent == g_aStructElem) {
        if (KeyIn(szKey, {"ID", "Ref", "C", "P"}))
            return true;
        // The revision number "R" only has a meaning together with the attributes in "A", so it is
        // dropped when the element has none.
        if (std::strcmp(szKey, "R") == 0)
            return !IsSet(pDictionary->GetEntry("A"));
        return !bAssociatedFiles && std::strcmp(szKey, "AF") == 0;
    }
    if (pParent == g_aExtGState)
        return m_bDropOverprintMode && std::strcmp(szKey, "OPM") == 0;
    if (pParent == g_aImageXObject || pParent == g_aFormXObject)
        return !bAssociatedFiles && std::strcmp(szKey, "AF") == 0;
    if (pParent == g_aAnnot) {
        if ((!bAssociatedFiles && std::strcmp(szKey, "AF") == 0) || std::strcmp(szKey, "P") == 0)
            return true;
        if (KeyIn(szKey, {"C", "IC"})) {
            // PDF/A-1 allows annotation colours only with an RGB output intent.
            CCompliance const& compliance = m_pSplMrgOutput->PDF::CDocument::GetCompliance();
            if (compliance.IsPDFA() && compliance.GetPDFAPart() == 1) {
                // The kind of the output intent is not known before it has been determined, so
                // that is done here on first need. Without it the comparison below would judge an
                // undetermined kind.
                if (!m_pSplMrgOutput->IsOutputIntentDetermined())
                    m_pSplMrgOutput->DetermineOutputIntent();
                return m_pSplMrgOutput->GetOutputIntentKind() != CDocument::eOutputIntentRGB;
            }
        }
        return false;
    }
    // The destination of a GoTo action is handled one level up: OnDictionaryObject recognises the
    // action as the value of an entry such as "A" and hands that entry to the destination manager.
    // Copying "D" here as well would bring in the target page of the input.
    if (pParent == g_aGoToAction)
        return std::strcmp(szKey, "D") == 0;
    if (pParent == g_aMakerPrivate)
        return KeyIn(szKey, {"Stamps", "Fonts"});
    return false;
}

// Only looks up an element that has been copied before and does not copy one. The structure
// elements therefore have to be copied ahead of the objects that refer to them; for an element
// without a copy the handle is unset, and the caller omits the entry.
CObjectPtr CSplMrgCopier::CopiedStructElem(CObjectPtr const& pElement) const
{
    if (!IsSet(pElement) || !pElement->IsReference() || pElement->GetObjNumber() < 1 || !m_pOutputFile)
        return CObjectPtr();
    if (m_pOutputFile->GetInputFileNo(m_pInputFile) < 0)
        return CObjectPtr();
    return m_pOutputFile->GetOutputObject(m_pInputFile, pElement->GetObjNumber());
}

TObjStmCategory CSplMrgCopier::OutputCategory(CObjectPtr const& pInput) const
{
    TObjStmCategory const own = m_category;
    // The output's answer decides if it gives a category. If it gives none although the input
    // object had one, the copier's own category is used, or 8 when the copier has none either. An
    // input object without a category stays without one.
    TObjStmCategory category = m_pOutput->GetObjStmCategory(own);
    if (category == eObjStmCategoryNone && pInput->GetObjStmCategory() != eObjStmCategoryNone)
        category = own == eObjStmCategoryNone ? 8 : own;
    return category;
}

// ---------------------------------------------------------------------------------------
// Object hooks

CObjectPtr CSplMrgCopier::OnIndirectObject(CObjectPtr const& pObject)
{
    CFile* const pOutputFile = m_pOutputFile;
    CFile* const pInputFile = m_pInputFile;
    if (!pOutputFile || !pInputFile || !IsSet(pObject))
        return CObjectPtr();
    // Past the chain bound only a copy made before (on a shorter path) is referred to.
    if (ChainTooDeep())
        return CopyMadeBefore(pOutputFile, pObject);
    int const nNumber = pObject->GetObjNumber();
    CFile* const pSourceFile = pObject->GetFile();
    // Determined before the context is refined or an output object exists, because the object is
    // created with its category in each of the branches below.
    TObjStmCategory const category = OutputCategory(pObject);

    CContextGuard const guard(m_pContext);
    if (m_pContext == g_aXObject)
        m_pContext = RefineXObjectContext(pObject);
    CContext const* const pContext = m_pContext;

    bool const bOptimize = (m_nOptions & ePdfOptimizeResources) != 0;
    // Contexts whose objects are compared by content. Output intents and ICC profiles are shared
    // regardless of the options; fonts, images, masks and colour spaces only with
    // ePdfOptimizeResources. The test uses the refined context, so an XObject qualifies only once
    // it is known to be an image.
    bool const bSharing = pContext == g_aOutputIntent || pContext == g_aICCProfile ||
                          (bOptimize && (pContext == g_aFont || pContext == g_aImageXObject ||
                                         pContext == g_aMaskXObject || pContext == g_aSMaskXObject ||
                                         pContext == g_aColorSpace));
    bool bCreated = false;
    CObjectPtr pOutput;
    // Digests come from the bound input and are tied to its object numbers, so an object of
    // another file or without a number takes the ordinary path.
    if (bSharing && pSourceFile == pInputFile && nNumber > 0) {
        pOutput = pOutputFile->GetOutputObject(pInputFile, nNumber);
        if (!IsSet(pOutput)) {
            CDigests::CEntry* const pDigest = m_pSplMrgInput->GetInputDigests().GetDigest(pObject);
            COutputDigests& outputDigests = m_pSplMrgOutput->GetOutputDigests();
            // Searches the output for an object with the same content, which may come from another
            // input. If input object 12 matches output object 40, the association 12 to 40 is
            // stored, object 40 is returned and nothing is filled, as bCreated stays false. The
            // next reference to 12 finds the association directly.
            int const nSame = pDigest ? outputDigests.GetSameObject(pDigest->nDigest, pObject.operator->()) : -1;
            if (nSame > 0) {
                pOutputFile->SetAssociation(pInputFile, nNumber, nSame);
                pOutput = pOutputFile->GetOutputObject(pInputFile, nNumber);
            }
            if (!IsSet(pOutput)) {
                pOutput = pOutputFile->CreateOutputObject(pSourceFile, nNumber, bCreated, category);
                // A new copy is entered under its digest so that later equal objects can share it.
                // A shared one already has its entry.
                if (bCreated && pDigest)
                    outputDigests.SetDigest(pOutput->GetObjNumber(), pDigest->nDigest);
            }
        }
    } else {
        pOutput = pOutputFile->CreateOutputObject(pSourceFile, nNumber, bCreated, category);
    }
    if (!IsSet(pOutput))
        return CObjectPtr();

    if (!bCreated) {
        // A shared image that needs a second, differently coloured copy.
        bool bSecond = false;
        // A locked copy is still being filled or waits to be filled, so its colour space is not a
        // basis for a decision yet.
        if (!pOutput->IsLocked()) {
            if (pContext == g_aSMaskXObject)
                bSecond = !NameIs(pOutput->GetEntry("ColorSpace"), "DeviceGray");
            else if (pContext == g_aImageXObject && m_bColorAdjustment)
                bSecond = NameIs(pOutput->GetEntry("ColorSpace"), "DeviceGray");
        }
        // An existing copy is returned even when it is only half filled. This is what ends cycles:
        // an annotation and its popup refer to each other, and the inner visit gets the reference
        // to the outer copy in place of a new walk.
        if (!bSecond)
            return pOutput;
        // Second copies are kept under the number of the first copy, so one is made at most and
        // later uses find it here.
        auto& secondCopies = m_pSplMrgOutput->GetSecondCopies();
        int const nKey = pOutput->GetObjNumber();
        if (CObject* const pExisting = secondCopies.GetEntry(nKey))
            return CObjectPtr(pExisting);
        CObjectPtr const pSecond = pOutputFile->CreateObject(0, 0, category);
        if (!IsSet(pSecond))
            return CObjectPtr();
        // Entered before it is filled, so that a reference met during the filling finds it and
        // does not create another.
        secondCopies.AddEntry(nKey, pSecond.get());
        pOutput = pSecond;
    }
    if (pOutput->IsLocked())
        return pOutput;
    if (ShouldDefer()) {
        // Filled once the walk is back at its start, under this context.
        pOutput->Lock();
        // By the time OnDeferred runs, m_pContext belongs to a different object, so the refined
        // context is kept by output object. The lock keeps the still empty copy from being written
        // in the meantime.
        m_deferredContexts[pOutput.get()] = pContext;
        Defer(pObject, pOutput, false);
        return pOutput;
    }
    FillOutputObject(pObject, pOutput);
    return pOutput;
}

// Fills a copy that OnIndirectObject put off. The saved context is taken out of the map, so that
// each entry is used once, and the lock set at that time is removed first: FillOutputObject would
// otherwise be unable to write the object.
void CSplMrgCopier::OnDeferred(CObjectPtr const& pSource, CObjectPtr const& pOutput)
{
    CContextGuard const guard(m_pContext);
    auto const it = m_deferredContexts.find(pOutput.get());
    if (it != m_deferredContexts.end()) {
        m_pContext = it->second;
        m_deferredContexts.erase(it);
    }
    pOutput->Unlock();
    FillOutputObject(pSource, pOutput);
}

// Copies value and stream from the source under the context that is current on entry, then writes
// the result or keeps it in memory. The inner block matters: its lock has to end before Store,
// because a locked copy is not written.
void CSplMrgCopier::FillOutputObject(CObjectPtr const& pSource, CObjectPtr const& pOutput)
{
    CContext const* const pContext = m_pContext;
    {
        CObjectLockGuard const lock(pOutput, false);
        // Tells the dictionary hook which indirect object its dictionary belongs to. The hook
        // takes it over and clears it.
        m_pOwner = pSource;
        CObjectPtr const pValue = OnTraverse(pSource->GetValueObject());
        // An owner no dictionary or array hook took must not reach the next one.
        m_pOwner = nullptr;
        pOutput->SetValueObject(pValue);
        CObjectPtr const pStream = pSource->GetStreamObject();
        if (IsSet(pStream)) {
            // The stream is copied under the object's own context, independent of what the walk
            // through the dictionary left behind.
            m_pContext = pContext;
            pOutput->SetStreamObject(OnTraverse(pStream));
        }
        m_pContext = pContext;
        // An annotation refers to the page it is copied onto; set before it is written.
        if (pContext == g_aAnnot && IsSet(m_pInputPage) && IsSet(pSource->GetEntry("P"))) {
            CObjectPtr const pPage = m_pOutputFile->GetOutputObject(m_pInputFile, m_pInputPage->GetObjNumber());
            if (IsSet(pPage))
                pOutput->AddEntry("P", pPage);
        }
    }
    // Objects of these contexts are completed by later steps, such as linking and adding entries,
    // so they are not written here even with m_bStore set.
    bool const bKept = pContext == g_aSingleOutlineItem || pContext == g_aSingleFormField ||
                       pContext == g_aParentOutlineItem || pContext == g_aStructElem || pContext == g_aMetadata;
    // A copy still locked by another (a link waiting for the page of its destination)
    // is not written now either.
    bool const bWritten = m_bStore && !bKept && (pContext != g_aAnnot || m_bStoreAnnotations) && pOutput->Store(true);
    // Each copy that stays in memory, for whichever reason, must stop depending on the input's
    // file before the input can close.
    if (!bWritten && !DetachForeignStreamData(pOutput))
        RUV_LOG_ERROR("The data of object {:d} could not be read; it is copied empty.", pSource->GetObjNumber());
    if (pContext == g_aStructElem) {
        // A structure element stays locked and is registered by number, since further elements are
        // still to be linked to it. Its source also stays loaded, unlike the sources of other
        // objects, which are released once copied.
        pOutput->Lock();
        m_pSplMrgOutput->AddStructElem(pOutput->GetObjNumber());
    } else {
        pSource->Unload();
    }
}

// Replaces references to form fields by their qualified names, so that a Hide, SubmitForm or
// ResetForm action does not pull whole fields into the output. A single field gives one string,
// and an array gives an array of strings in which unnamed fields and other elements are skipped.
// For other values the handle is unset and the entry is omitted.
CObjectPtr CSplMrgCopier::CopyFieldNames(CObjectPtr const& pValue)
{
    if (!IsSet(pValue))
        return CObjectPtr();
    auto nameOf = [](CObjectPtr const& pField) -> CObjectPtr {
        CTextString const name = GetQualifiedFieldName(pField);
        if (name.IsEmpty())
            return CObjectPtr();
        return CObjectPtr(new CStringObject(name));
    };
    if (pValue->IsDictionary())
        return nameOf(pValue);
    if (pValue->IsString())
        return Traverse(pValue, nullptr, true);
    if (!pValue->IsArray())
        return CObjectPtr();
    CObjectPtr const pNames(new CArrayObject());
    int const nCount = pValue->GetSize();
    for (int i = 0; i < nCount; ++i) {
        CObjectPtr const pElement = pValue->GetAt(i);
        CObjectPtr pName;
        if (IsSet(pElement) && pElement->IsDictionary())
            pName = nameOf(pElement);
        else if (IsSet(pElement) && pElement->IsString())
            pName = Traverse(pElement, nullptr, true);
        if (IsSet(pName))
            pNames->Add(pName);
    }
    // Returned even when no element gave a name, so "Fields" stays present as an empty array.
    return pNames;
}

// Copies a dictionary entry by entry: refine the context, drop what IsLeftOut names, hand special
// entries to their own steps, and send the rest through OnTraverse with the child context. The
// result is direct, unless an annotation, an action set or a destination needs an object of its
// own.
CObjectPtr CSplMrgCopier::OnDictionaryObject(CObjectPtr const& pObject)
{
    // Beyond the nesting bound the handle is unset, and the dictionary above simply lacks the
    // entry.
    if (TooDeep())
        return CObjectPtr();
    CObjectPtr pOwner = m_pOwner;
    // Taken over and cleared at once, so that a dictionary nested below does not take this owner
    // for its own.
    m_pOwner = nullptr;
    CContextGuard const guard(m_pContext);
    CContext const* const pParent = RefineDictionaryContext(pObject);
    m_pContext = pParent;

    CObjectPtr pResult;
    // The indirect output object that holds the dictionary, once one is needed.
    CObjectPtr pHolder;
    if (!IsSet(pOwner) && (pParent == g_aAnnot || pParent == g_aAdditionalAction)) {
        // A direct annotation or additional-actions dictionary becomes an object of its
        // own, so that later steps can refer to it.
        pResult = m_pOutputFile->CreateObject(0, 0, 9);
        if (!IsSet(pResult))
            return CObjectPtr();
        pResult->SetValueObject(CObjectPtr(new CDictionaryObject()));
        pOwner = pObject;
    } else {
        pResult = CObjectPtr(new CDictionaryObject());
    }

    CObject* const p = pObject.operator->();
    std::string key;
    int const nEnd = p->GetEnd();
    for (int i = p->GetBegin(); i != nEnd;) {
        // The next position is read before the entry is processed. A position that does not
        // advance ends the loop here and below, so a damaged dictionary cannot keep it running.
        int const nNext = p->GetNext(i);
        char const* const szKey = p->GetKey(i);
        CObjectPtr pValue = p->GetValue(i);
        if (!szKey) {
            if (nNext <= i)
                break;
            i = nNext;
            continue;
        }
        // Copied because the nested walk can unload input objects, and the key's characters belong
        // to one of them.
        key.assign(szKey);
        // The branches below change the context for their own entry, so each entry starts again
        // from that of the dictionary.
        m_pContext = pParent;
        CObjectPtr pCopy;
        bool bHandled = false;
        if (IsLeftOut(pParent, key.c_str(), pObject)) {
            bHandled = true;
        } else {
            // A referenced category dictionary, such as a "Font" map shared by several pages, is
            // resolved and copied as a direct one. The fonts inside it are still references and
            // keep their shared copies.
            if (pParent == g_aResources && IsSet(pValue) && pValue->IsReference() && pValue->IsDictionary() &&
                !pValue->IsStream())
                pValue = Resolved(pValue);
            CContext const* pChild = GetNextContext(pParent, key.c_str());
            // At a stream the appearance states end and the form itself begins. The input number
            // of a referenced form is noted in m_runObjects; a dictionary of states keeps the
            // appearance context and is walked further.
            if (pChild == g_aAppearances && IsSet(pValue) && pValue->IsStream()) {
                pChild = g_aFormXObject;
                if (pValue->IsReference())
                    m_runObjects.push_back(pValue->GetObjNumber());
            } else if (pChild == g_aOpenAction) {
                // "OpenAction" may be either a destination array or an action dictionary, so the
                // value's type selects the context.
                pChild = IsSet(pValue) && pValue->IsArray() ? g_aDestination : g_aAction;
            }
            if (pChild == g_aDestination ||
                (pChild == g_aAction && IsSet(pValue) && pValue->IsDictionary() &&
                 NameIs(pValue->GetEntry("S"), "GoTo"))) {
                // Destinations are completed by the destination manager, which needs the
                // dictionary under construction as an object of the output.
                if (!IsSet(pHolder) && pResult->IsReference())
                    pHolder = pResult;
                if (!IsSet(pHolder)) {
                    // The owner's output object takes the dictionary as its value (the
                    // dictionary stays the result, which the indirect hook sets again),
                    // but only when the dictionary is the owner's own value: an owner
                    // handed down for one of its entries (a page for its "AA") must keep
                    // its value. Otherwise a new object holds it and becomes the result.
                    if (IsSet(pOwner) && pOwner->IsReference() && pOwner.get() != pObject.get() &&
                        pOwner->GetValueObject().get() == pObject.get() &&
                        m_pOutputFile->GetInputFileNo(m_pInputFile) >= 0)
                        pHolder = m_pOutputFile->GetOutputObject(m_pInputFile, pOwner->GetObjNumber());
                    if (IsSet(pHolder)) {
                        pHolder->SetValueObject(pResult);
                    } else {
                        pHolder = m_pOutputFile->CreateObject(0, 0, 9);
                        if (IsSet(pHolder)) {
                            pHolder->SetValueObject(pResult);
                            pResult = pHolder;
                            pOwner = pObject;
                        }
                    }
                }
                // The manager adds the entry to the holder itself, so pCopy stays unset. Without a
                // holder the entry is omitted.
                if (IsSet(pHolder))
                    m_pSplMrgOutput->GetDestinationManager().CopyItem(pOwner, pHolder, key.c_str(), this);
                bHandled = true;
            } else if (pChild == g_aColorSpace) {
                m_pContext = pChild;
                pCopy = OnColorSpace(pValue);
                bHandled = true;
            } else if (key == "StructParent" || key == "StructParents") {
                // The numbers are keys into the input's parent tree and mean nothing in the
                // output. They are therefore replaced by what OnCopyStructParent gives, or dropped
                // when the structure is not copied.
                if ((m_nOptions & ePdfCopyLogicalStructure) && IsSet(pValue) && pValue->IsInteger()) {
                    pCopy = OnCopyStructParent(pValue->GetIntegerValue(), pOwner);
                    if (IsSet(pCopy) && pParent != g_aAnnot && IsSet(pOwner) && pOwner->IsReference())
                        m_runObjects.push_back(pOwner->GetObjNumber());
                }
                bHandled = true;
            } else if ((pParent == g_aSingleOutlineItem && key == "SE") ||
                       (pParent == g_aGoToAction && key == "SD")) {
                if (m_nOptions & ePdfCopyLogicalStructure)
                    pCopy = CopiedStructElem(pValue);
                bHandled = true;
            } else if ((pParent == g_aHideAction && key == "T") ||
                       ((pParent == g_aSubmitFormAction || pParent == g_aResetFormAction) && key == "Fields")) {
                pCopy = CopyFieldNames(pValue);
                bHandled = true;
            } else if (pParent == g_aStructElem && key == "K") {
                // Starts empty, because the input's kids may not all be copied. Copied elements
                // are put under their parent one at a time by LinkStructElem.
                pCopy = CObjectPtr(new CArrayObject());
                bHandled = true;
            } else if (pParent == g_aStructElem && key == "Pg") {
                // The page is not copied from here. The element's input number is noted so that
                // its page can be dealt with later; a direct value falls back to the number of its
                // owner.
                if (pObject->IsReference())
                    m_structElemPages.push_back(pObject->GetObjNumber());
                else if (IsSet(pOwner) && pOwner->IsReference())
                    m_structElemPages.push_back(pOwner->GetObjNumber());
                bHandled = true;
            }
            if (!bHandled) {
                m_pContext = pChild;
                pCopy = OnTraverse(pValue);
            }
        }
        // An unset copy leaves the key out, which in PDF means the same as a null value. Left-out
        // entries and failed copies both end up here.
        if (IsSet(pCopy))
            pResult->AddEntry(key.c_str(), pCopy);
        m_pContext = pParent;
        if (nNext <= i)
            break;
        i = nNext;
    }

    // A copied structure element goes under its copied parent.
    if (pParent == g_aStructElem && IsSet(pOwner) && pOwner->IsReference() &&
        pOwner->GetValueObject().get() == pObject.get())
        LinkStructElem(pOwner, pResult);
    AddDefaultColorSpaces(pParent, pResult);
    // Makes the kind explicit for an XObject that was recognised by its shape only. An image
    // without "Subtype" would otherwise be written just as ambiguous as it was read.
    if (pParent == g_aFormXObject && !NameIs(pResult->GetEntry("Subtype"), "Form"))
        pResult->AddEntry("Subtype", CObjectPtr(new CNameObject("Form")));
    else if (pParent == g_aImageXObject && !NameIs(pResult->GetEntry("Subtype"), "Image"))
        pResult->AddEntry("Subtype", CObjectPtr(new CNameObject("Image")));
    return pResult;
}

// Copies the annotations that the options ask for. The ones not copied leave no gap in the array,
// unlike the general case in OnArrayObject, where positions count.
CObjectPtr CSplMrgCopier::CopyAnnots(CObjectPtr const& pArray)
{
    CObjectPtr const pCopy(new CArrayObject());
    int const nCount = pArray->GetSize();
    CCompliance const& compliance = m_pSplMrgOutput->PDF::CDocument::GetCompliance();
    for (int i = 0; i < nCount; ++i) {
        CObjectPtr const pAnnot = pArray->GetAt(i);
        if (!IsSet(pAnnot) || !pAnnot->IsDictionary())
            continue;
        CObjectPtr const pSubtype = pAnnot->GetEntry("Subtype");
        CObjectPtr pCopied;
        m_pContext = g_aAnnot;
        if (NameIs(pSubtype, "Widget")) {
            // Signature fields follow their own option and are not affected by ePdfCopyFormFields.
            // A field whose "V" is a dictionary is signed and is not copied, since a signature
            // covers the bytes of the input file and would not hold in another one.
            if (NameIs(GetInheritedAttr("FT", pAnnot.operator->()), "Sig")) {
                CObjectPtr const pV = GetInheritedAttr("V", pAnnot.operator->());
                bool const bSigned = IsSet(pV) && pV->IsDictionary();
                if (!bSigned && (m_nOptions & ePdfCopyUnsignedSignatures))
                    pCopied = OnFinalizeWidget(pAnnot);
            } else if (m_nOptions & ePdfCopyFormFields) {
                pCopied = OnFinalizeWidget(pAnnot);
            }
        } else if (NameIs(pSubtype, "Link")) {
            if (m_nOptions & ePdfCopyLinks)
                pCopied = OnTraverse(pAnnot);
        } else if (m_nOptions & ePdfCopyAnnotations) {
            if (!(m_nOptions & ePdfCopyAssociatedFiles) && compliance.IsPDFA() && compliance.GetPDFAPart() == 3 &&
                NameIs(pSubtype, "FileAttachment")) {
                RUV_LOG_ERROR("Cannot copy file attachment without copying associated files in PDF/A-3.");
                RUV::IErrorContext::ReportError(this, new CError(c_errConformance, 0));
                // An unset result also means that no annotation was left, so the flag is what
                // tells a refusal from an empty array. The refusal applies to the whole array,
                // including annotations copied before this one.
                m_bAnnotsRefused = true;
                return CObjectPtr();
            }
            pCopied = OnTraverse(pAnnot);
        }
        m_pContext = g_aAnnot;
        if (!IsSet(pCopied))
            continue;
        // Covers copies that did not get their page in FillOutputObject, such as a direct
        // annotation. A "P" already present is kept, and none is added if the input had none.
        if (IsSet(m_pInputPage) && IsSet(pAnnot->GetEntry("P")) && !IsSet(pCopied->GetEntry("P"))) {
            CObjectPtr const pOutputPage =
                m_pOutputFile->GetOutputObject(m_pInputFile, m_pInputPage->GetObjNumber());
            if (IsSet(pOutputPage))
                pCopied->AddEntry("P", pOutputPage);
        }
        pCopy->Add(pCopied);
    }
    return pCopy->GetSize() > 0 ? pCopy : CObjectPtr();
}

CObjectPtr CSplMrgCopier::OnArrayObject(CObjectPtr const& pObject)
{
    if (TooDeep())
        return CObjectPtr();
    // The elements are not the owner's own value, so none of them may take it over.
    m_pOwner = nullptr;
    CContextGuard const guard(m_pContext);
    CContext const* const pContext = m_pContext;
    if (pContext == g_aAnnot)
        return CopyAnnots(pObject);
    int const nCount = pObject->GetSize();
    // A property that is a list of file specifications refers to associated files. Without the
    // option to copy them an empty array stays in its place, so that the property's name still
    // resolves. The first element decides for the whole list.
    if (pContext == g_aProperties && !(m_nOptions & ePdfCopyAssociatedFiles) && nCount > 0) {
        CObjectPtr const pFirst = pObject->GetAt(0);
        if (IsSet(pFirst) && pFirst->IsDictionary() && NameIs(pFirst->GetEntry("Type"), "Filespec"))
            return CObjectPtr(new CArrayObject());
    }
    CObjectPtr const pCopy(new CArrayObject());
    if (pContext == g_aAction) {
        for (int i = 0; i < nCount; ++i) {
            CObjectPtr const pAction = pObject->GetAt(i);
            // The destination manager completes an action through the key under which a dictionary
            // holds it, and an array element has no such key.
            if (IsSet(pAction) && pAction->IsDictionary() && NameIs(pAction->GetEntry("S"), "GoTo")) {
                RUV_LOG_ERROR("Skip GoTo action in array.");
                continue;
            }
            m_pContext = pContext;
            CObjectPtr const pElement = OnTraverse(pAction);
            if (IsSet(pElement))
                pCopy->Add(pElement);
        }
        return pCopy->GetSize() > 0 ? pCopy : CObjectPtr();
    }
    // The size is set first and each result goes to its own index, because the place of an element
    // carries meaning in a PDF array: in a "BBox" the third number is the right edge.
    pCopy->SetSize(nCount);
    for (int i = 0; i < nCount; ++i) {
        m_pContext = pContext;
        pCopy->SetAt(i, OnTraverse(pObject->GetAt(i)));
    }
    return pCopy;
}

// ---------------------------------------------------------------------------------------
// Catalog, compliance and context information

bool CSplMrgCopier::OnCopyPage(int)
{
    return false;
}

// Copies the input's catalog as a plain dictionary and merges it into the output's catalog, so no
// second catalog object arises.
bool CSplMrgCopier::OnCopyCatalog()
{
    Init();
    CFile* const pInputFile = GetInputFile();
    CFile* const pOutputFile = GetOutputFile();
    if (!m_bBound || !pInputFile || !pOutputFile)
        return false;
    // The copied entries join the output's own catalog: its page tree, and what the
    // output writes itself at close (names, outlines, form, structure), stay its own.
    CObjectPtr const pInputCatalog = pInputFile->GetRootObject();
    CObjectPtr const& pOutputCatalog = m_pSplMrgOutput->GetCatalog();
    if (!IsSet(pInputCatalog) || !IsSet(pOutputCatalog))
        return false;
    CObjectPtr pValue = pInputCatalog->IsReference() ? pInputCatalog->GetValueObject() : pInputCatalog;
    if (!IsSet(pValue) || !pValue->IsDictionary())
        return false;
    // Set by hand, because the catalog does not pass through FillOutputObject, which normally
    // supplies the owner. It is cleared again afterwards in case the walk returned before taking
    // it.
    m_pOwner = pInputCatalog;
    CObjectPtr const pCopy = Traverse(pValue, g_aCatalog, true);
    m_pOwner = nullptr;
    // Having nothing to copy counts as success; false is for an unbound copier or an unusable
    // catalog.
    if (!IsSet(pCopy))
        return true;
    CObject* const p = pCopy.operator->();
    std::string key;
    for (int i = p->GetBegin(); i != p->GetEnd(); i = p->GetNext(i)) {
        char const* const szKey = p->GetKey(i);
        // The output's catalog has its own "Type", so the copied one is passed over.
        if (!szKey || std::strcmp(szKey, "Type") == 0)
            continue;
        key.assign(szKey);
        pOutputCatalog->AddEntry(key.c_str(), p->GetValue(i));
    }
    return true;
}

bool CSplMrgCopier::CopyCatalog()
{
    Init();
    return m_bBound && OnCopyCatalog();
}

// Joins the compliance claimed by the input with that of the output. The compatibility test comes
// before any change, so a refused input leaves the output's compliance and version as they were.
bool CSplMrgCopier::OnCopyFileversion(int nMask)
{
    Init();
    if (!m_bBound)
        return false;
    try {
        CCompliance compliance(m_pSplMrgInput->GetClaimedCompliance());
        // Level A requires the logical structure, so the claim is lowered when the structure is
        // not copied and nMask has the 0x10 bit. Part 1 has no level U and falls to B: 1a becomes
        // 1b, while 2a becomes 2u.
        if (compliance.IsPDFA() && compliance.GetConformanceLevel() == CCompliance::eLevelA && (nMask & 0x10) &&
            !(m_nOptions & ePdfCopyLogicalStructure)) {
            int const nPart = compliance.GetPDFAPart();
            compliance.SetCompliance(nPart, nPart == 1 ? CCompliance::eLevelB : CCompliance::eLevelU);
        }
        if (!m_pSplMrgOutput->PDF::CDocument::GetCompliance().IsCompatibleWith(compliance)) {
            ReportCopierError(c_errInvalidCompliance);
            return false;
        }
        m_pSplMrgOutput->PDF::CDocument::MergeCompliance(compliance.GetCompliance());
        m_pSplMrgOutput->SetMinimalVersion(1, 4);
        return true;
    } catch (RUV::CContextError const& error) {
        // Cloned because the caught object ends with this handler, while the error handed to
        // ReportError is given as a pointer.
        RUV::IErrorContext::ReportError(m_pSplMrgInput->GetFile(), static_cast<RUV::CContextError*>(error.Clone()));
    } catch (RUV::CContextError* pError) {
        // Errors thrown as pointers (a library that cannot be loaded): reported as they are.
        RUV::ReportThrownContextError(m_pSplMrgInput->GetFile(), pError, c_errUnknown);
    } catch (...) {
        RUV::IErrorContext::ReportError(m_pSplMrgInput->GetFile(), new CError(c_errUnknown, 0));
    }
    return false;
}

void CSplMrgCopier::ReportCopierError(unsigned nCode)
{
    RUV::IErrorContext::ReportError(this, new CError(nCode, 0));
}

// Adds to an error where it arose. Page number 0 stands for no current page and is left out, as is
// an empty or absent file name, so the properties contain only known facts.
void CSplMrgCopier::OnAddContextInfo(RUV::CContextError* pError)
{
    if (!pError)
        return;
    if (m_nPageNo != 0)
        pError->GetProperties().Add(RUV::CError::g_szPageNo, m_nPageNo);
    CFile* const pInputFile = m_pSplMrgInput ? m_pSplMrgInput->GetFile() : nullptr;
    char const* const szName = pInputFile ? pInputFile->GetFileName() : nullptr;
    if (szName && *szName)
        pError->GetProperties().Add("Input File", szName);
}

} // namespace PDF
