// A page of an input document copied as a group of the output: a form XObject that shows
// the page as displayed, with the page's resources, content, transparency group, structure
// and annotations, ready to be painted on any page of the output. The structure copied
// meanwhile is re-rooted on the form by the group's content-item copier.
#include <rudadu/toolbox/pdftoolbox.h>

#include <rudadu/annotation/pdfwidget.h>
#include <rudadu/copy/pdftransparency.h>
#include <rudadu/document/pdfdoc.h>
#include <rudadu/document/pdfpage.h>
#include <rudadu/document/pdfpagetree.h>
#include <rudadu/syntax/pdffile.h>
#include <rudadu/syntax/pdfstreamobject.h>

#include <duzuru/core/ruvlog.h>
#include <duzuru/core/ruvstream.h>

#include <vector>

namespace PDF {
namespace TBX {

namespace {

// The object-stream category of what the toolbox makes (9: kept out of object streams).
constexpr TObjStmCategory c_nCategory = eObjStmCategoryNone;

bool IsSet(CObjectPtr const& p)
{
    return RUV::IsObjectAddress(p.get());
}

CObjectPtr Name(char const* sz)
{
    return CObjectPtr(new CNameObject(sz));
}

bool NameIs(CObjectPtr const& p, char const* sz)
{
    return IsSet(p) && p->NameIs(sz);
}

bool IsSameObject(CObjectPtr const& pA, CObjectPtr const& pB)
{
    if (!IsSet(pA) || !IsSet(pB))
        return false;
    if (pA.get() == pB.get())
        return true;
    int const nA = pA->GetObjNumber();
    return nA > 0 && nA == pB->GetObjNumber() && pA->GetFile() == pB->GetFile();
}

CObjectPtr TransparencyGroup()
{
    CObjectPtr const pGroup(new CDictionaryObject());
    pGroup->AddEntry("S", Name("Transparency"));
    return pGroup;
}

// The encoded bytes of a stream as they are stored, or empty when they cannot be read.
CObjectPtr RawStreamData(CObjectPtr const& pStream)
{
    CByteStreamPtr const pEncoded(pStream->GetStream());
    if (!pEncoded.IsValid())
        return CObjectPtr();
    // Read through a duplicate where there is one, so the source keeps its position.
    TByteStream* const pDuplicate = pEncoded->Duplicate();
    CByteStreamPtr const pReader(pDuplicate ? pDuplicate : pEncoded.get());
    TByteStream::TBuffer bytes;
    if (!pReader->Reset() || !pReader->ReadToEnd(bytes))
        return CObjectPtr();
    CByteStreamPtr const pData(new RUV::CMemoryStream(bytes.data(), static_cast<unsigned long>(bytes.size())));
    return CObjectPtr(new CStreamObject(pData.get()));
}

CObjectPtr SpaceData()
{
    CByteStreamPtr const pData(new RUV::CMemoryStream(" ", 1));
    return CObjectPtr(new CStreamObject(pData.get()));
}

// A new group (reference count 0) that is dropped again unless it is handed over.
struct SNewGroup {
    CGroup* p = nullptr;
    ~SNewGroup()
    {
        if (p)
            RUV::CObjectPtr<CGroup> const pDrop(p);
    }
    CGroup* Hand() noexcept
    {
        CGroup* const pResult = p;
        p = nullptr;
        return pResult;
    }
};

} // namespace

// --- Group structure copier --------------------------------------------------------------

CCopyGroupCICopier::CCopyGroupCICopier(CSplMrgCopier* pCopier, CGroup* pGroup)
    : CContentItemCopier(pCopier), m_pGroup(pGroup)
{
}

CCopyGroupCICopier::~CCopyGroupCICopier() = default;

void CCopyGroupCICopier::SetStructElem(CObjectPtr const& pElement)
{
    CFile* const pOutputFile = m_pCopier ? m_pCopier->GetOutputFile() : nullptr;
    CFile* const pInputFile = m_pCopier ? m_pCopier->GetInputFile() : nullptr;
    CObjectPtr pOutput;
    if (pOutputFile && pInputFile && IsSet(pElement) && pElement->GetObjNumber() > 0)
        pOutput = pOutputFile->GetOutputObject(pInputFile, pElement->GetObjNumber());
    if (!IsSet(pOutput) || !m_pGroup) {
        m_pPending = CObjectPtr();
        return;
    }
    if (IsSameObject(pOutput->GetEntry("Pg"), m_pGroup->GetGroupObject())) {
        // Its content is the group's: it names the page the group is placed on.
        pOutput->Lock();
        m_pGroup->GetStructElems().push_back(pOutput);
        m_pPending = CObjectPtr();
        return;
    }
    // It may still turn out to hold content of the group.
    m_pPending = pOutput;
}

CObjectPtr CCopyGroupCICopier::Copy(CObjectPtr const& pItem)
{
    CObjectPtr const pCopy = CContentItemCopier::Copy(pItem);
    if (!m_pGroup || !IsSet(pCopy) || !pCopy->IsDictionary())
        return pCopy;
    if (!IsSameObject(pCopy->GetEntry("Pg"), m_pGroup->GetGroupObject()))
        return pCopy;
    // A reference to content of the page names the page alone; that content is the
    // form's now, and the page the form is placed on does not hold it.
    if (NameIs(pCopy->GetEntry("Type"), "MCR") && !IsSet(pCopy->GetEntry("Stm")))
        pCopy->AddEntry("Stm", m_pGroup->GetGroupObject());
    if (pCopy->GetObjNumber() > 0)
        pCopy->Lock();
    if (IsSet(m_pPending)) {
        m_pPending->Lock();
        m_pGroup->GetStructElems().push_back(m_pPending);
        m_pPending = CObjectPtr();
    }
    return pCopy;
}

CObjectPtr CCopyGroupCICopier::CopyMCID(int nMCID)
{
    // Content of the page is now content of the form.
    CObjectPtr const pReference(new CDictionaryObject());
    pReference->AddEntry("Type", Name("MCR"));
    if (m_pGroup)
        pReference->AddEntry("Stm", m_pGroup->GetGroupObject());
    pReference->AddEntry("MCID", CObjectPtr(new CIntegerObject(nMCID)));
    return pReference;
}

// --- Page-to-group copy ------------------------------------------------------------------

CGroup* CCopier::CopyGroup(CPage& page)
{
    int const nPage = page.PageNo();
    if (nPage <= 0)
        return nullptr;
    // Without page preparation: a group is no output page for destinations.
    if (!OnSetupCopyPages(nPage, nPage, false))
        return nullptr;
    if (!(m_nOptions & ePdfCopyOptionalContent) && m_pSplMrgInput->GetOCGCount() > 0)
        CopyOC(nullptr, false);
    SNewGroup pGroup{OnDoCopyGroup(page)};
    OnTeardownCopyPages(nPage, nPage);
    CopyEmbeddedFiles(true);
    if (!pGroup.p)
        return nullptr;
    // The form is complete: written now. What the group holds for placing stays loaded.
    CObjectPtr const& pForm = pGroup.p->GetGroupObject();
    if (IsSet(pForm)) {
        if (pForm->IsLocked())
            pForm->Unlock();
        pForm->Store(true);
    }
    return pGroup.Hand();
}

CGroup* CCopier::OnDoCopyGroup(CPage& page)
{
    int const nPage = page.PageNo();
    m_nPageNo = nPage;
    Init();
    CBTree* const pTree = m_pSplMrgInput->GetPageTree();
    CObjectPtr const pInput = pTree && nPage > 0 ? pTree->GetPage(nPage) : CObjectPtr();
    if (!m_bBound || !IsSet(pInput) || !pInput->IsDictionary() || !m_pOutputFile || !m_pInputFile) {
        m_nPageNo = 0;
        return nullptr;
    }

    // Every reference to the input page copied from now on lands on the form.
    bool bCreated = false;
    CObjectPtr const pForm = m_pOutputFile->CreateOutputObject(m_pInputFile, pInput->GetObjNumber(), bCreated,
                                                               c_nCategory);
    if (!IsSet(pForm)) {
        m_nPageNo = 0;
        return nullptr;
    }
    // Open while it is built: the range set-up locked it, a fresh one is locked here.
    if (!pForm->IsLocked())
        pForm->Lock();
    CObjectPtr const pValue = pForm->GetValueObject();
    if (!IsSet(pValue) || !pValue->IsDictionary())
        pForm->SetValueObject(CObjectPtr(new CDictionaryObject()));
    pForm->AddEntry("Subtype", Name("Form"));

    RUV::CObjectPtr<PDFDOC::CForm> const pWrapper(new PDFDOC::CForm(pForm, m_pSplMrgOutput));
    SNewGroup group{new CGroup(pWrapper, CContent::eContentClosed, m_nInputFileNo, pInput->GetObjNumber(), true)};
    CGroup* const pGroup = group.p;

    // Restores the copier's page state however the copy ends.
    struct SScope {
        CCopier& copier;
        CContext const* pContext;
        ~SScope()
        {
            copier.m_pContext = pContext;
            copier.m_pInputPage = nullptr;
            copier.m_pOwner = nullptr;
            copier.m_nPageNo = 0;
            copier.m_bStoreAnnotations = true;
        }
    } const scope{*this, m_pContext};
    m_pInputPage = pInput;
    CCopyGroupCICopier const contentItems(this, pGroup);

    PDF::CPage const input(pInput);
    PDF::CRect cropBox;
    if (!input.GetCropBox(cropBox))
        cropBox = PDF::CRect(0, 0, 0, 0);
    pForm->AddEntry("BBox", static_cast<CObjectPtr>(cropBox));

    // The group shows the page as displayed.
    PDF::CTransformMatrix ltor;
    page.GetLtoRTransform(ltor);
    if (!ltor.IsIdentity()) {
        PDF::CTransformMatrix inverse = ltor;
        if (inverse.Invert())
            pForm->AddEntry("Matrix", static_cast<CObjectPtr>(inverse));
    }

    CContext const* const pPage = GetPageContext();
    CObjectPtr const pResources = input.GetResources();
    if (IsSet(pResources)) {
        m_pOwner = pInput;
        CObjectPtr const pCopy = Traverse(pResources, GetNextContext(pPage, "Resources"), true);
        m_pOwner = nullptr;
        if (IsSet(pCopy))
            pForm->AddEntry("Resources", pCopy);
    }

    CObjectPtr const pContents = pInput->GetEntry("Contents");
    CObjectPtr pData;
    if (IsSet(pContents) && pContents->IsStream()) {
        for (char const* szKey : {"Filter", "DecodeParms"}) {
            CObjectPtr const pEntry = pContents->GetEntry(szKey);
            if (!IsSet(pEntry))
                continue;
            CObjectPtr const pCopy = Traverse(pEntry, nullptr, true);
            if (IsSet(pCopy))
                pForm->AddEntry(szKey, pCopy);
        }
        pData = RawStreamData(pContents);
        if (!IsSet(pData)) {
            for (char const* szKey : {"Filter", "DecodeParms"})
                pForm->DeleteEntry(szKey);
        }
    } else if (IsSet(pContents) && pContents->IsArray()) {
        CByteStreamPtr const pJoined = PDF::CPage::GetContent(pContents);
        if (pJoined.IsValid() && pForm->Encode(pJoined.get(), "FlateDecode", CObjectPtr()))
            pData = pForm->GetStreamObject();
    }
    if (!IsSet(pData))
        pData = SpaceData();
    if (pData.get() != pForm->GetStreamObject().get())
        pForm->SetStreamObject(pData);

    CObjectPtr const pPageGroup = input.GetGroup();
    if (IsSet(pPageGroup)) {
        CObjectPtr const pCopy = Traverse(pPageGroup, GetNextContext(pPage, "Group"), true);
        pForm->AddEntry("Group", IsSet(pCopy) ? pCopy : TransparencyGroup());
    } else {
        pForm->AddEntry("Group", TransparencyGroup());
    }

    if (m_nOptions & ePdfCopyLogicalStructure) {
        char const* szKey = "StructParent";
        CObjectPtr pKey = pInput->GetEntry(szKey);
        if (!IsSet(pKey)) {
            szKey = "StructParents";
            pKey = pInput->GetEntry(szKey);
        }
        if (IsSet(pKey) && pKey->IsInteger()) {
            CObjectPtr const pNew = OnCopyStructParent(pKey->GetIntegerValue(), pInput);
            if (IsSet(pNew))
                pForm->AddEntry(szKey, pNew);
        }
    }

    CObjectPtr const pAnnots = pInput->GetEntry("Annots");
    int const nAnnots = IsSet(pAnnots) && pAnnots->IsArray() ? pAnnots->GetSize() : 0;
    if (m_nOptions & c_nCopyAnnotsMask) {
        std::vector<CObjectPtr> replies;
        for (int i = 0; i < nAnnots; ++i) {
            CObjectPtr const pAnnot = pAnnots->GetAt(i);
            if (!IsSet(pAnnot) || !pAnnot->IsDictionary())
                continue;
            CObjectPtr const pSubtype = pAnnot->GetEntry("Subtype");
            if (!IsSet(pSubtype) || !pSubtype->IsName() || pSubtype->NameIs("Popup"))
                continue;
            CObjectPtr pCopy;
            // The copies stay in memory for the group.
            m_bStoreAnnotations = false;
            if (pSubtype->NameIs("Widget")) {
                uint32_t nNeeded = ePdfCopyFormFields;
                CObjectPtr const pFT(
                    PDF::CWidgetAnnotation::GetInheritedAttr(pAnnot.operator->(), "FT", nullptr));
                if (NameIs(pFT, "Sig")) {
                    CObjectPtr const pV(PDF::CWidgetAnnotation::GetInheritedAttr(pAnnot.operator->(), "V", nullptr));
                    // A signed signature is never carried.
                    nNeeded = IsSet(pV) && pV->IsDictionary() ? 0u : uint32_t(ePdfCopyUnsignedSignatures);
                }
                if (nNeeded && (m_nOptions & nNeeded))
                    pCopy = OnFinalizeWidget(pAnnot);
            } else {
                uint32_t const nNeeded = pSubtype->NameIs("Link") ? ePdfCopyLinks : ePdfCopyAnnotations;
                if (m_nOptions & nNeeded)
                    pCopy = Traverse(pAnnot, GetAnnotationContext(), true);
            }
            m_bStoreAnnotations = true;
            if (!IsSet(pCopy) || !pCopy->IsDictionary())
                continue;
            pGroup->AddAnnot(pCopy, false);
            CObjectPtr const pPopup = pCopy->GetEntry("Popup");
            if (IsSet(pPopup) && pPopup->IsDictionary())
                pGroup->AddAnnot(pPopup, false);
            CObjectPtr const pReplyTo = pCopy->GetEntry("IRT");
            if (IsSet(pReplyTo) && pReplyTo->IsDictionary())
                replies.push_back(pReplyTo);
        }
        // An annotation replied to goes with its replies, once.
        for (CObjectPtr const& pTarget : replies)
            pGroup->AddAnnot(pTarget, true);
    }

    if (m_nOptions & ePdfCopyAssociatedFiles) {
        CObjectPtr const pAF = pInput->GetEntry("AF");
        if (IsSet(pAF)) {
            CObjectPtr const pCopy = Traverse(pAF, GetNextContext(pPage, "AF"), true);
            if (IsSet(pCopy))
                pForm->AddEntry("AF", pCopy);
        }
    }

    // PDF/A-2 and -3: transparency needs a blending colour space when the output has no
    // output intent to stand for it; the input's intent profile serves.
    CCompliance const& compliance = m_pSplMrgOutput->PDF::CDocument::GetCompliance();
    if (compliance.IsPDFA() && (compliance.GetPDFAPart() == 2 || compliance.GetPDFAPart() == 3)) {
        if (!m_pSplMrgOutput->IsOutputIntentDetermined())
            m_pSplMrgOutput->DetermineOutputIntent();
        CObjectPtr const& pIntent = m_pSplMrgInput->GetOutputIntent();
        if (m_pSplMrgOutput->GetOutputIntentKind() == PDF::CDocument::eOutputIntentNone && IsSet(pIntent)) {
            CObjectPtr const pFormGroup = pForm->GetEntry("Group");
            bool const bTransparency = IsSet(pFormGroup) && NameIs(pFormGroup->GetEntry("S"), "Transparency");
            bool bNeeded = false;
            if (!bTransparency || !IsSet(pFormGroup->GetEntry("CS")))
                bNeeded = CPDFATransparencyTest::OnFormXObject(pForm);
            CObjectPtr const pProfile = pIntent->GetEntry("DestOutputProfile");
            if (bNeeded && IsSet(pProfile)) {
                CObjectPtr const pSpace = m_pOutputFile->CreateObject(0, 0, c_nCategory);
                if (IsSet(pSpace)) {
                    CObjectPtr const pArray(new CArrayObject());
                    pArray->Add(Name("ICCBased"));
                    pArray->Add(Traverse(pProfile, nullptr, true));
                    pSpace->SetValueObject(pArray);
                    CObjectPtr const pNew = TransparencyGroup();
                    pNew->AddEntry("CS", pSpace);
                    pForm->AddEntry("Group", pNew);
                }
            }
        }
    }

    if (m_nOptions & c_nFlattenMask)
        for (int i = 0; i < nAnnots; ++i) {
            PDF::CTransformMatrix placement;
            CObjectPtr const pXObject = FlattenAnnotation(input, i, placement);
            if (IsSet(pXObject))
                pGroup->AddXObject(pXObject, placement);
        }

    pInput->Unload();
    return group.Hand();
}

CGroup* CCopier::CreateGroup(PDF::CRect const& bbox)
{
    CObjectPtr const pForm = m_pOutputFile ? m_pOutputFile->CreateObject(0, 0, c_nCategory) : CObjectPtr();
    if (!IsSet(pForm))
        return nullptr;
    // Open until its content is added.
    pForm->Lock();
    pForm->SetValueObject(CObjectPtr(new CDictionaryObject()));
    pForm->AddEntry("Subtype", Name("Form"));
    PDF::CRect box;
    box = static_cast<RUV::CRect const&>(bbox);
    pForm->AddEntry("BBox", static_cast<CObjectPtr>(box));
    pForm->AddEntry("Resources", CObjectPtr(new CDictionaryObject()));
    pForm->AddEntry("Group", TransparencyGroup());
    RUV::CObjectPtr<PDFDOC::CForm> const pWrapper(new PDFDOC::CForm(pForm, m_pSplMrgOutput));
    return new CGroup(pWrapper, 0, -1, -1, true);
}

} // namespace TBX
} // namespace PDF
