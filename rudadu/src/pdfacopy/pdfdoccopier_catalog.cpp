// Catalog conversion: the output catalog is filled from the input catalog entry by
// entry (dropped, copied through the object rules, rebuilt or merged), and what the
// page copy prepared is completed: article threads, the document's associated files,
// the invoice, the embedded-files name tree, the form's field list, the logical
// structure and the outlines.
#include <rudadu/pdfacopy/pdfdoccopier.h>

#include "pdfa/pdfa_objecttests.h"
#include "pdfacopy/pdfdoccopier_internal.h"

#include <rudadu/annotation/pdfwidget.h>
#include <rudadu/document/pdfdoc.h>
#include <rudadu/document/pdfembeddedfile.h>
#include <rudadu/pdfa/pdfcontextdesc.h>
#include <rudadu/pdfa/pdfvalidator_schema.h>
#include <rudadu/syntax/pdffile.h>

#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvlog.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

namespace PDF {

namespace {

constexpr TPDFErrorCode c_errInvoiceStopped = 0x80410625u;
constexpr TPDFErrorCode c_msgCorrupt = 0x06430305u;


unsigned short const c_szRemovedActions[] = {'R', 'e', 'm', 'o', 'v', 'e', 'd', ' ', 'a', 'd', 'd', 'i', 't', 'i',
                                             'o', 'n', 'a', 'l', ' ', 'a', 'c', 't', 'i', 'o', 'n', 's', '.', 0};
unsigned short const c_szRemovedLayers[] = {'R', 'e', 'm', 'o', 'v', 'e', 'd', ' ', 'o', 'p', 't', 'i', 'o', 'n',
                                            'a', 'l', ' ', 'c', 'o', 'n', 't', 'e', 'n', 't', ' ', 'c', 'o', 'n',
                                            'f', 'i', 'g', 'u', 'r', 'a', 't', 'i', 'o', 'n', ' ', '(', 'l', 'a',
                                            'y', 'e', 'r', 's', ')', '.', 0};

// One identity per object: the object number of an indirect object, else its address.
struct SIdentity {
    // For an indirect object the address is null, for a direct one the number is 0. Two pointers
    // to the same indirect object are thus equal even if their addresses differ. The number says
    // nothing about the file, so both sides of a comparison must come from one file.
    int nNumber;
    void const* pAddress;
    bool operator==(SIdentity const& other) const noexcept
    {
        return nNumber == other.nNumber && pAddress == other.pAddress;
    }
};
struct SIdentityHash {
    std::size_t operator()(SIdentity const& id) const noexcept
    {
        return std::hash<void const*>()(id.pAddress) ^ (static_cast<std::size_t>(id.nNumber) * 0x9E3779B97F4A7C15ull);
    }
};

SIdentity IdentityOf(CObjectPtr const& p)
{
    if (Present(p) && p->IsReference() && p->GetObjNumber() > 0)
        return {p->GetObjNumber(), nullptr};
    return {0, p.get()};
}

bool SameObject(CObjectPtr const& a, CObjectPtr const& b)
{
    return Present(a) && Present(b) && IdentityOf(a) == IdentityOf(b);
}

// The parent of a field, when its "Parent" is a dictionary.
CObjectPtr ParentOf(CObjectPtr const& pField)
{
    CObjectPtr const pParent = pField->GetEntry("Parent");
    return pParent->IsDictionary() ? pParent : CObjectPtr();
}

// Tells whether the parent's Kids lists the field. GetRootField needs this because a Parent entry
// alone does not place a field in the tree: a reader going down from the form through Kids would
// not find it.
bool KidsList(CObjectPtr const& pParent, CObjectPtr const& pField)
{
    CObjectPtr const pKids = Resolved(pParent->GetEntry("Kids"));
    if (!pKids->IsArray())
        return false;
    int const nCount = pKids->GetSize();
    for (int i = 0; i < nCount; ++i)
        if (SameObject(pKids->GetAt(i), pField))
            return true;
    return false;
}

// The parents locked while a chain is walked, unlocked at the end however it ends. An
// object already locked when met counts as met (it lies on the path, as the recursive
// form of these walks would have locked it); direct parents, which cannot be locked,
// are told by their address.
class CChainMarks {
public:
    CChainMarks() = default;
    ~CChainMarks()
    {
        // Mark enters only objects whose Lock succeeded in this list, so locks held by others are
        // left alone.
        for (CObjectPtr const& p : m_locked)
            p->Unlock();
    }
    CChainMarks(CChainMarks const&) = delete;
    CChainMarks& operator=(CChainMarks const&) = delete;

    bool IsMarked(CObjectPtr const& p)
    {
        return m_seen.count(IdentityOf(p)) != 0 || (p->IsReference() && p->IsLocked());
    }
    void Mark(CObjectPtr const& p)
    {
        m_seen.insert(IdentityOf(p));
        if (p->IsReference() && p->Lock())
            m_locked.push_back(p);
    }

private:
    std::vector<CObjectPtr> m_locked;
    std::unordered_set<SIdentity, SIdentityHash> m_seen;
};

} // namespace

// Climbs the Parent entries and returns the topmost field, or the field itself if it has no
// parent. The result is empty for an empty field, for a loop, and for a parent whose Kids does not
// list the child it was reached from; OnCopyCatalog takes that as a broken hierarchy. If 12 has
// parent 8, and 8 lists 12 and has no parent, the result is 8.
CObjectPtr GetRootField(CObjectPtr const& pField)
{
    if (!Present(pField))
        return CObjectPtr();
    CChainMarks marks;
    CObjectPtr pCurrent = pField;
    for (;;) {
        CObjectPtr const pParent = ParentOf(pCurrent);
        if (!Present(pParent))
            return pCurrent;
        // The start field is not marked, so a loop of A and B is followed as A, B, A before B is
        // met again and the walk ends.
        if (marks.IsMarked(pParent) || !KidsList(pParent, pCurrent))
            return CObjectPtr();
        marks.Mark(pParent);
        pCurrent = pParent;
    }
}

// Appends the field's full name to the given text, from the topmost ancestor down, joined by
// underscores: T values form, addr and zip give form_addr_zip. OnCopyCatalog writes the result as
// a single T entry, where a period would not do because it separates the levels of a field name.
// Text already in name is kept and joined in the same way.
void ConstructFieldName(CObjectPtr const& pField, CTextString& name)
{
    if (!Present(pField))
        return;
    // The chain from the field up; a parent met before ends it, and the field whose
    // parent closed the loop adds no part (as the recursive walk would not).
    std::vector<CObjectPtr> chain;
    CChainMarks marks;
    CObjectPtr pCurrent = pField;
    bool bCut = false;
    for (;;) {
        chain.push_back(pCurrent);
        CObjectPtr const pParent = ParentOf(pCurrent);
        if (!Present(pParent))
            break;
        if (marks.IsMarked(pParent)) {
            bCut = true;
            break;
        }
        marks.Mark(pParent);
        pCurrent = pParent;
    }
    // With A and B each the other's parent, a walk from A collects A, B, A and then meets B again.
    // The last A is taken off, so each field contributes once and the name reads B_A.
    if (bCut)
        chain.pop_back();
    unsigned short const c_szJoin[] = {'_', 0};
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        CObjectPtr const pT = Resolved((*it)->GetEntry("T"));
        if (!pT->IsString())
            continue;
        CTextString const part(pT->GetStringValue());
        unsigned short const* const szPart = part.GetUnicode();
        if (!szPart || !*szPart)
            continue;
        if (name.GetLength() > 0)
            name += c_szJoin;
        name += szPart;
    }
}

// Searches an optional-content array, nested arrays included, for a reference to an object whose
// entry in m_aObjFlags has the tested bit set, and stops at the first hit. Direct dictionaries and
// strings cannot match.
bool CConverter::AnyOcgUsed(CObjectPtr const& pArray)
{
    if (!Present(pArray) || !pArray->IsArray())
        return false;
    // An explicit stack instead of recursion, and each array searched once: an Order
    // array may hold itself.
    std::unordered_set<SIdentity, SIdentityHash> seen;
    std::vector<std::pair<CObjectPtr, int>> stack;
    seen.insert(IdentityOf(pArray));
    stack.emplace_back(pArray, 0);
    while (!stack.empty()) {
        auto& top = stack.back();
        // Held by a pointer of its own, and the index is advanced before anything is pushed:
        // emplace_back may move the stack's elements, after which top is no longer valid.
        CObjectPtr const pCurrent = top.first;
        if (top.second >= pCurrent->GetSize()) {
            stack.pop_back();
            continue;
        }
        CObjectPtr const pElement = pCurrent->GetAt(top.second++);
        if (pElement->IsArray()) {
            // The depth is tested first, so an array passed over for its depth is not entered as
            // seen and can still be searched when it is met again nearer the top.
            if (static_cast<int>(stack.size()) < c_nMaxOcgArrayDepth && seen.insert(IdentityOf(pElement)).second)
                stack.emplace_back(pElement, 0);
            continue;
        }
        if (pElement->IsReference()) {
            int const nNumber = pElement->GetObjNumber();
            if (nNumber > 0 && nNumber < m_aObjFlags.size() && (m_aObjFlags[nNumber] & 0x80000) != 0)
                return true;
        }
    }
    return false;
}

// Fills the output catalog and finishes what the page copy left open, so it has to run after the
// pages: m_aObjFlags, m_aEmbeddedFiles and m_aFormFields are read here as they stand. It returns
// false when Bind fails or a catalog is missing; single entries that cannot be copied are dropped,
// and a failed invoice throws.
bool CConverter::OnCopyCatalog()
{
    if (!Bind())
        return false;
    CDocument* const pOutputDocument = GetOutputDocument();
    CFile* const pInputFile = GetInputFile();
    CFile* const pOutputFile = GetOutputFile();
    CObjectPtr const pCatalog = pInputFile->GetRootObject();
    CObjectPtr const& pTarget = pOutputDocument->GetCatalog();
    if (!Present(pCatalog) || !Present(pTarget))
        return false;
    CStaticContextDescription const context(m_pContext, "catalog");
    RUV::CValueGuard<TKind> const restoreNode(m_pCurrentNode, m_pCurrentNode);
    int const nPart = m_compliance.GetPDFAPart();

    // Step 1: the entries in the catalog's order.
    CObject* const p = pCatalog.operator->();
    for (CEntryWalk walk(p); walk.Next();) {
        std::string const& key = walk.Key();
        CObjectPtr const& pValue = walk.Value();
        char const* const szEntry = key.c_str();
        // Threads, StructTreeRoot and Outlines are left for steps 2, 7 and 8; the other keys of
        // this list are not taken over from the input catalog here.
        if (key == "Pages" || key == "Type" || key == "Version" || key == "Threads" || key == "StructTreeRoot" ||
            key == "Outlines" || key == "DPartRoot" || key == "Metadata" || key == "Perms" || key == "XXCustom" ||
            key == "NeedsRendering")
            continue;
        // An entry of another type than its key has (a MarkInfo Boolean, a URI integer)
        // cannot be put right: it goes. Lang has its own repair below.
        if (key != "Lang") {
            if (char const* const szHeld = WrongKind(g_catalog, szEntry, pValue)) {
                std::string const event = "The catalog entry " + key + " was " + szHeld + " and was removed.";
                OnConversionEvent(CConversionEvents::eCorrupt, CConversionEvents::eUnspecified, c_msgCorrupt, "error",
                                  event.c_str());
                continue;
            }
        }
        // Requirements (PDF 1.7) is prohibited from PDF/A-2 on, like NeedsRendering; the
        // copy kept it and the output did not conform.
        if (key == "Requirements" && nPart >= 2)
            continue;
        if (key == "AA") {
            OnConversionEvent(CConversionEvents::eAction, CConversionEvents::eUnspecified, c_szRemovedActions);
            continue;
        }
        if (key == "OCProperties") {
            CObjectPtr const pProperties = Resolved(pValue);
            CObjectPtr const pOCGs = Resolved(pProperties->GetEntry("OCGs"));
            CObjectPtr const pD = Resolved(pProperties->GetEntry("D"));
            if (!pOCGs->IsArray() || pOCGs->GetSize() == 0 || !Present(pD))
                continue;
            if (nPart != 1) {
                SetCopiedEntry(pTarget, szEntry, CopyEntry(g_aCatalog, szEntry, pValue));
                continue;
            }
            // PDF/A-1 has no optional content, so the properties go in any case; the event is
            // raised only if a group in the Order list or in an AS entry is in use. A document
            // whose groups are not marked in m_aObjFlags loses them without a message.
            bool bUsed = AnyOcgUsed(Resolved(pD->GetEntry("Order")));
            CObjectPtr const pAS = Resolved(pD->GetEntry("AS"));
            if (!bUsed && pAS->IsArray()) {
                int const nCount = pAS->GetSize();
                for (int j = 0; j < nCount && !bUsed; ++j)
                    bUsed = AnyOcgUsed(Resolved(Resolved(pAS->GetAt(j))->GetEntry("OCGs")));
            }
            if (bUsed)
                OnConversionEvent(CConversionEvents::eOCG, CConversionEvents::eUnspecified, c_szRemovedLayers);
            continue;
        }
        if (key == "OutputIntents") {
            if (nPart == 1 || !m_pOutputIntentColorSpace)
                continue;
            CObjectPtr const pIntents = Resolved(pTarget->GetEntry("OutputIntents"));
            CObjectPtr const pSource = Resolved(pValue);
            if (!pIntents->IsArray())
                continue;
            // The output's first intent serves as the model: each one added repeats its entries
            // and differs only in S. PDF/A requires output intents with a profile to share one
            // profile object, so the input intent's own profile cannot be carried over. An input
            // with GTS_PDFA1 and GTS_PDFX adds one intent, with GTS_PDFX as its S.
            CObjectPtr const pModel = Resolved(pIntents->GetAt(0));
            if (pSource->IsArray() && pModel->IsDictionary()) {
                int const nCount = pSource->GetSize();
                for (int j = 0; j < nCount; ++j) {
                    CObjectPtr const pIntent = Resolved(pSource->GetAt(j));
                    // An element that is no intent with a subtype has nothing to keep.
                    if (!pIntent->IsDictionary())
                        continue;
                    CObjectPtr const pS = pIntent->GetEntry("S");
                    if (!pS->IsName() || pS->NameIs("GTS_PDFA1"))
                        continue;
                    CObjectPtr const pNew = pOutputFile->CreateObject(0, 0, eObjStmCategoryNone);
                    if (!Present(pNew))
                        continue;
                    CObjectPtr const pDict(new CDictionaryObject());
                    for (int k = pModel->GetBegin(); k != pModel->GetEnd(); k = pModel->GetNext(k)) {
                        char const* const szModelKey = pModel->GetKey(k);
                        if (szModelKey && std::string(szModelKey) != "S")
                            pDict->AddEntry(szModelKey, pModel->GetValue(k));
                    }
                    RUV::CValueGuard<TKind> const node(m_pCurrentNode, nullptr);
                    CObjectPtr const pSCopy = OnTraverse(pS);
                    if (Present(pSCopy))
                        pDict->AddEntry("S", pSCopy);
                    pNew->SetValueObject(pDict);
                    pIntents->Add(pNew);
                }
            }
            if (pIntents->GetSize() > 0)
                pTarget->AddEntry("OutputIntents", pTarget->GetEntry("OutputIntents"));
            continue;
        }
        if (key == "Collection" && nPart == 1)
            continue;
        if (key == "MarkInfo" && m_bRemoveStructure)
            continue;
        if (key == "Lang") {
            // There are three outcomes: an empty result drops the entry, a new object is written
            // in place of the value, and the input's own object coming back means that the value
            // can stay, so the entry falls through to the general copy at the end of the loop.
            CObjectPtr const pLang = LevelALanguage(pValue);
            if (Present(pLang) && pLang.get() != pValue.get())
                pTarget->AddEntry("Lang", pLang);
            if (!Present(pLang) || pLang.get() != pValue.get())
                continue;
        }
        if (key == "AF") {
            if (nPart == 3) {
                CObjectPtr pCopy;
                {
                    RUV::CValueGuard<TKind> const node(m_pCurrentNode, g_aAF);
                    pCopy = OnTraverse(pValue);
                }
                if (!Present(pCopy))
                    continue;
                CObjectPtr const pExisting = pTarget->GetEntry("AF");
                CObjectPtr const pAdded = Resolved(pCopy);
                if (pExisting->IsArray() && pAdded->IsArray()) {
                    int const nCount = pAdded->GetSize();
                    for (int j = 0; j < nCount; ++j)
                        pExisting->Add(pAdded->GetAt(j));
                } else {
                    pTarget->AddEntry("AF", pCopy);
                }
            } else {
                // Only part 3 gets an AF entry from this step; otherwise the value is handed to
                // ConvertAFtoEF.
                ConvertAFtoEF(pValue);
            }
            continue;
        }
        if (key == "OpenAction") {
            CObjectPtr const pAction = Resolved(pValue);
            // The node follows the value's type: an array is a destination, a dictionary an
            // action, and the two are copied by different rules. Another kind of value cannot open
            // anything and is dropped.
            TKind const node = pAction->IsArray() ? g_aDestination : pAction->IsDictionary() ? g_aAction : nullptr;
            if (!node)
                continue;
            RUV::CValueGuard<TKind> const kind(m_pCurrentNode, node);
            SetCopiedEntry(pTarget, szEntry, OnTraverse(pValue));
            continue;
        }
        SetCopiedEntry(pTarget, szEntry, CopyEntry(g_aCatalog, szEntry, pValue));
    }

    // Step 2: article threads, an array also when it stays empty.
    CObjectPtr const pThreadsIn = pCatalog->GetEntry("Threads");
    if (Present(pThreadsIn)) {
        CObjectPtr const pThreads = pOutputFile->CreateObject(0, 0, eObjStmCategoryNone);
        if (Present(pThreads)) {
            CObjectPtr const pArray(new CArrayObject());
            CObjectPtr const pSource = Resolved(pThreadsIn);
            if (pSource->IsArray()) {
                int const nCount = pSource->GetSize();
                for (int j = 0; j < nCount; ++j) {
                    CObjectPtr const pThread = OnThread(pSource->GetAt(j));
                    if (Present(pThread))
                        pArray->Add(pThread);
                }
            }
            pThreads->SetValueObject(pArray);
            pTarget->AddEntry("Threads", pThreads);
        }
    }

    // Step 3: the files associated with the document.
    while (m_iNextEmbeddedFile >= 0 && m_iNextEmbeddedFile < m_aEmbeddedFiles.size()) {
        auto* const pFile = RUV::ObjectCast<CEmbeddedFile*>(m_aEmbeddedFiles[m_iNextEmbeddedFile]);
        // The loop takes files from m_iNextEmbeddedFile on while GetAssociate gives 0 and stops at
        // the first with another value, so the document's files must stand together at that
        // position. The counter moves on even if Store gave no object, which keeps the loop from
        // repeating the same file.
        if (!RUV::IsObjectAddress(pFile) || pFile->GetAssociate() != 0)
            break;
        CObjectPtr pAF = pTarget->GetEntry("AF");
        if (!pAF->IsArray()) {
            pAF = CObjectPtr(new CArrayObject());
            pTarget->AddEntry("AF", pAF);
        }
        CObject* const pSpec = pFile->Store(pOutputDocument);
        if (RUV::IsObjectAddress(pSpec))
            pAF->Add(CObjectPtr(pSpec));
        ++m_iNextEmbeddedFile;
    }

    // Step 4: the invoice; its failure ends the run with the error it left.
    if (m_pInvoice) {
        char const* const szRelationship = m_strInvoiceRelationship.empty() ? nullptr : m_strInvoiceRelationship.data();
        if (!pOutputDocument->SetInvoiceXml(m_invoice, m_pInvoice, szRelationship)) {
            // Take hands over the pending error, which then belongs to whoever catches the
            // pointer. If none was left, an error with a general reason is thrown, so a failed
            // invoice cannot pass for success.
            RUV::IError* const pError = RUV::IError::s_lastError.Take();
            if (pError)
                throw pError;
            throw new RUV::CError(c_errInvoiceStopped, "reason", "the invoice could not be attached");
        }
    }

    // Step 5: the embedded-files name tree.
    for (int j = 0; j < m_aEmbeddedFiles.size(); ++j) {
        auto* const pFile = RUV::ObjectCast<CEmbeddedFile*>(m_aEmbeddedFiles[j]);
        if (!RUV::IsObjectAddress(pFile))
            continue;
        // Files associated in step 3 come through here too: AF says what a file belongs to, while
        // the name tree is where viewers find the list of attachments.
        CObject* const pSpec = pFile->Store(pOutputDocument);
        if (!RUV::IsObjectAddress(pSpec))
            continue;
        CTextString key(pFile->GetFileName().data());
        pOutputDocument->AddEmbeddedFile(key, pSpec, false);
    }

    // Step 6: fields met on pages that the form's field list did not reach.
    if (m_aFormFields.size() > 0) {
        CObjectPtr pForm = pTarget->GetEntry("AcroForm");
        // Fields can have been met on pages although the output has no form yet; without a form
        // and its field list they could not be reached as form fields.
        if (!pForm->IsDictionary()) {
            pForm = pOutputFile->CreateObject(0, 0, eObjStmCategoryNone);
            if (Present(pForm))
                pForm->SetValueObject(CObjectPtr(new CDictionaryObject()));
            pTarget->AddEntry("AcroForm", pForm);
        }
        CObjectPtr pFields = pForm->GetEntry("Fields");
        if (!pFields->IsArray()) {
            pFields = CObjectPtr(new CArrayObject());
            pForm->AddEntry("Fields", pFields);
        }
        // Each root joins the list once: a root listed twice would make the field tree a
        // graph with two ways down to the same fields.
        std::unordered_set<SIdentity, SIdentityHash> listed;
        // These are identities of output objects, here and at the insertion below. Input objects
        // must not be mixed in, as their numbers belong to another file.
        for (int j = 0; j < pFields->GetSize(); ++j)
            listed.insert(IdentityOf(pFields->GetAt(j)));
        for (int j = 0; j < m_aFormFields.size(); ++j) {
            CObject* const pRaw = RUV::ObjectCast<CObject*>(m_aFormFields[j]);
            if (!RUV::IsObjectAddress(pRaw))
                continue;
            CObjectPtr const pField(pRaw);
            CObjectPtr const pCopy = pOutputFile->GetOutputObject(pField->GetFile(), pField->GetObjNumber());
            // A locked copy is one that has not been released yet; an unlocked one was already
            // finished and needs nothing more here.
            if (!Present(pCopy) || !pCopy->IsLocked())
                continue;
            CObjectPtr const pRoot = GetRootField(pField);
            CObjectPtr pEntry;
            if (!Present(pRoot)) {
                RUV_LOG_ERROR("Invalid AcroForm form field hierarchy.");
                // The field is cut loose and made a root of its own. What it inherited would be
                // lost with the parent, so missing attributes are copied into it and its full name
                // becomes its T: a field zip under addr, whose Kids does not list it, becomes
                // addr_zip. Attributes and name are read from the input field, which keeps its
                // Parent.
                if (Present(pField->GetEntry("Parent"))) {
                    RUV::CValueGuard<TKind> const node(m_pCurrentNode, nullptr);
                    for (char const* szInherited : {"FT", "Ff", "V", "DV", "DA"}) {
                        if (Present(pCopy->GetEntry(szInherited)))
                            continue;
                        CObject* const pValue = CWidgetAnnotation::GetInheritedAttr(pRaw, szInherited, nullptr);
                        if (!RUV::IsObjectAddress(pValue))
                            continue;
                        CObjectPtr const pValueCopy = OnTraverse(CObjectPtr(pValue));
                        if (Present(pValueCopy))
                            pCopy->AddEntry(szInherited, pValueCopy);
                    }
                    CTextString name;
                    ConstructFieldName(pField, name);
                    if (name.GetLength() > 0)
                        pCopy->AddEntry("T", CObjectPtr(new CStringObject(name)));
                    pCopy->DeleteEntry("Parent");
                }
                pEntry = pCopy;
            } else if (SameObject(pRoot, pField)) {
                pEntry = pCopy;
            } else {
                RUV::CValueGuard<TKind> const node(m_pCurrentNode, g_aFormField);
                pEntry = OnTraverse(pRoot);
            }
            // Copying the root may have released the copy already (its field's Kids).
            if (pCopy->IsLocked()) {
                // Released before the duplicate test below, so a copy is written even if its root
                // is already listed. Two widgets under the same root add one entry to Fields, but
                // both copies are stored.
                pCopy->Unlock();
                pCopy->Store(true);
            }
            if (!Present(pEntry) || !listed.insert(IdentityOf(pEntry)).second)
                continue;
            pFields->Add(pEntry);
            // A direct Fields array is written as part of the form dictionary, so it is the form
            // that must be marked as changed.
            if (!pFields->IsReference())
                pForm->SetDirty(true);
        }
        m_aFormFields.Clear();
        pFields->Store(true);
        pForm->Store(true);
    }

    // Step 7: the logical structure.
    if (!m_bRemoveStructure) {
        // The condition is the one that drops MarkInfo in step 1, so an output without a structure
        // tree does not take over the input's claim to be tagged.
        CObjectPtr const pRoot = pCatalog->GetEntry("StructTreeRoot");
        if (Present(pRoot)) {
            RUV::CValueGuard<TKind> const node(m_pCurrentNode, g_aStructTreeRoot);
            CObjectPtr const pCopy = OnTraverse(pRoot);
            if (Present(pCopy))
                pTarget->AddEntry("StructTreeRoot", pCopy);
        }
    }

    // Step 8: the outlines.
    CObjectPtr const pOutlines = pCatalog->GetEntry("Outlines");
    if (Present(pOutlines)) {
        CObjectPtr pCopy;
        // An outline root given by reference is copied under the outline node; a value that is
        // neither a reference nor a dictionary leaves the output without Outlines.
        if (pOutlines->IsReference()) {
            RUV::CValueGuard<TKind> const node(m_pCurrentNode, g_aOutline);
            pCopy = OnTraverse(pOutlines);
        } else if (pOutlines->IsDictionary()) {
            // A direct outline root is filled as an item all the same, and written as an
            // object of its own: the catalog's Outlines must be an indirect reference.
            CObjectPtr const pRoot(new CDictionaryObject());
            CopyOutlineItem(pOutlines, pRoot);
            pCopy = m_pOutputFile ? m_pOutputFile->CreateObject(0, 0, 1) : CObjectPtr();
            if (Present(pCopy))
                pCopy->SetValueObject(pRoot);
        }
        if (Present(pCopy))
            pTarget->AddEntry("Outlines", pCopy);
    }

    // Widgets whose copies nothing above released are written whole.
    ReleaseFormFields();
    pOutputDocument->SetModified();
    return true;
}

} // namespace PDF
