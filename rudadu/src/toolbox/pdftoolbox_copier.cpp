// The toolbox copier: pages, new pages, single annotations, outline trees and viewer
// settings copied from a toolbox input document into a toolbox output document. All
// object copying goes through the split/merge copier, so an object copied twice into
// one output is copied once.
#include <rudadu/toolbox/pdftoolbox.h>

#include <rudadu/copy/pdftransparency.h>
#include <rudadu/document/pdfannotation.h>
#include <rudadu/document/pdfmetadata.h>
#include <rudadu/document/pdfpageobject.h>
#include <rudadu/syntax/pdffile.h>

#include <duzuru/core/ruvlog.h>

#include <memory>

namespace PDF {
namespace TBX {

namespace {

bool IsSet(CObjectPtr const& p)
{
    return RUV::IsObjectAddress(p.get());
}

// Restores the annotation store switch when the copy ends, also by an exception.
class CStoreSwitch {
public:
    // The old setting is read in the initializer list, before the body changes it, so the
    // destructor can put back whatever the surrounding code had chosen.
    CStoreSwitch(PDF::CSplMrgCopier& copier, bool bStore) : m_copier(copier), m_bOld(copier.GetStoreAnnotations())
    {
        copier.SetStoreAnnotations(bStore);
    }
    ~CStoreSwitch() { m_copier.SetStoreAnnotations(m_bOld); }
    // A copy would write the old setting back a second time, at the end of its own lifetime, so
    // copying is ruled out.
    CStoreSwitch(CStoreSwitch const&) = delete;
    CStoreSwitch& operator=(CStoreSwitch const&) = delete;

private:
    // Held by reference: the copier has to outlive the switch, which writes to it in its
    // destructor.
    PDF::CSplMrgCopier& m_copier;
    bool m_bOld;
};

// The widgets of an input page copied onto an output page and added to its annotations.
void CopyWidgetsOfPage(CFormFieldCopier& fields, CInputDocument& input, int nInputPage,
                       RUV::CObjectPtr<PDF::CPage_new> const& pOutputPage)
{
    PDF::CPage_new* const pInputPage = input.GetPageNew(input.PDF::CDocument::GetPage(nInputPage));
    if (!pInputPage)
        return;
    // The count may be read once, because the loop adds to the output page and leaves the input
    // page's list as it is.
    int const nCount = pInputPage->GetAnnotCount();
    for (int i = 0; i < nCount; ++i) {
        // The cast gives null for a missing annotation as well as for one of another kind, so both
        // are passed over here.
        auto* const pWidget = dynamic_cast<PDF::CWidgetAnnotation*>(pInputPage->GetAnnot(i));
        if (!pWidget)
            continue;
        RUV::CObjectPtr<PDF::CWidgetAnnotation> const pCopy = fields.CopyWidget(pWidget, pOutputPage);
        if (pCopy)
            pOutputPage->AddAnnot(pCopy.get());
    }
}

// The page object of a copied page dictionary of the output (not in its page tree yet):
// the one the copy registered, else a new one loaded over it.
RUV::CObjectPtr<PDF::CPage_new> OutputPageObject(COutputDocument& output, PDF::CObjectPtr const& pPage)
{
    // Pages are looked up by the object number of their dictionary. Returning the registered
    // object matters because widgets added to a second page object over the same dictionary would
    // be unknown to the first.
    int const nNumber = pPage->GetObjNumber();
    // The cast fails when nothing is registered under the number and also when the registered
    // object is no page; both cases go on to load a new page object.
    if (auto* const pKnown = dynamic_cast<PDF::CPage_new*>(output.GetSemanticObject(nNumber)))
        return RUV::CObjectPtr<PDF::CPage_new>(pKnown);
    RUV::CObjectPtr<PDF::CPage_new> const pNew(new PDF::CPage_new());
    if (!pNew->Load(pPage.get(), &output))
        return RUV::CObjectPtr<PDF::CPage_new>();
    return pNew;
}

} // namespace

// With either document missing, Init is not run and the object is still built. The copying methods
// therefore test both documents before they start, while CreatePage and AppendPage need the output
// alone.
CCopier::CCopier(CInputDocument* pInput, COutputDocument* pOutput, uint32_t nOptions)
    : PDF::CSplMrgCopier(pInput, pOutput, static_cast<int>(nOptions))
{
    if (pInput && pOutput)
        Init(pInput, pOutput);
}

CCopier::~CCopier() = default;

CInputDocument* CCopier::GetInput() const noexcept
{
    // The static cast holds because the constructor accepts nothing but a toolbox input document;
    // the same goes for the output below.
    return static_cast<CInputDocument*>(GetSplMrgInput());
}

COutputDocument* CCopier::GetOutput() const noexcept
{
    return static_cast<COutputDocument*>(GetSplMrgOutput());
}

// --- Scalars -----------------------------------------------------------------------------

PDF::CObjectPtr CCopier::OnBooleanObject(PDF::CObjectPtr const& pObject)
{
    // Like the other scalar handlers, this builds a new object from the value instead of handing
    // on the input's object. A missing input becomes false here, and 0, 0.0, a null string or an
    // empty name in the others.
    return PDF::CObjectPtr(new PDF::CBooleanObject(IsSet(pObject) && pObject->GetBooleanValue()));
}

PDF::CObjectPtr CCopier::OnIntegerObject(PDF::CObjectPtr const& pObject)
{
    // An integer object is asked for its own value first; an object of another kind goes through
    // the general accessor.
    auto const* const pInteger = dynamic_cast<PDF::CIntegerObject const*>(pObject.get());
    long long const nValue = pInteger ? pInteger->GetValue() : (IsSet(pObject) ? pObject->GetIntegerValue() : 0);
    return PDF::CObjectPtr(new PDF::CIntegerObject(nValue));
}

PDF::CObjectPtr CCopier::OnRealObject(PDF::CObjectPtr const& pObject)
{
    return PDF::CObjectPtr(new PDF::CRealObject(IsSet(pObject) ? pObject->GetRealValue() : 0.0));
}

PDF::CObjectPtr CCopier::OnStringObject(PDF::CObjectPtr const& pObject)
{
    return PDF::CObjectPtr(new PDF::CStringObject(IsSet(pObject) ? pObject->GetStringValue() : PDF::CString::Null));
}

PDF::CObjectPtr CCopier::OnNameObject(PDF::CObjectPtr const& pObject)
{
    char const* const szName = IsSet(pObject) ? pObject->GetName() : nullptr;
    return PDF::CObjectPtr(new PDF::CNameObject(szName ? szName : ""));
}

// --- Pages -------------------------------------------------------------------------------

bool CCopier::CopyPages(int nFirst, int nLast, RUV::CObjectArray<PDF::CObject*>& pages)
{
    // Both page numbers are inclusive. After a failure the loop still runs to the end but collects
    // nothing more: for pages 2 to 5 with page 3 failing, the array holds page 2 alone and the
    // result is false. The caller must therefore look at the result, not just at the array.
    CInputDocument* const pInput = GetInput();
    COutputDocument* const pOutput = GetOutput();
    if (!pInput || !pOutput || !pInput->IsOpen() || !pOutput->IsOpen())
        return false;
    bool bOk = OnSetupCopyPages(nFirst, nLast, true);
    if (!bOk)
        return false;
    std::unique_ptr<CFormFieldCopier> pFields;
    // The field copier exists only when the option is set and the output already has fields to
    // copy into; a null pointer later means that widgets need no separate step.
    if ((GetOptions() & ePdfCopyWidgetsIntoExistingFields) && pOutput->HasFormFields()) {
        // The output's pending field changes are committed before the field copier is built on
        // that document.
        if (PDF::CFormFieldRoot* const pRoot = pOutput->GetFormFields(false))
            pRoot->Commit();
        pFields = std::make_unique<CFormFieldCopier>(pInput, pOutput);
    }
    {
        // The block ends the switch before the teardown, which so runs under the caller's own
        // store setting.
        CStoreSwitch const store(*this, !pOutput->IsAnnotationStoreDeferred());
        for (int n = nFirst; n <= nLast; ++n) {
            PDF::CObjectPtr const pPage = OnDoCopyPage(n);
            // Once false, this stays false, so a later page that copies well cannot hide an
            // earlier failure.
            bOk = bOk && IsSet(pPage);
            if (!bOk)
                continue;
            pages.Add(pPage.get());
            if (!pFields)
                continue;
            RUV::CObjectPtr<PDF::CPage_new> const pOutputPage = OutputPageObject(*pOutput, pPage);
            if (!pOutputPage) {
                bOk = false;
                continue;
            }
            CopyWidgetsOfPage(*pFields, *pInput, n, pOutputPage);
        }
    }
    // The teardown gets its own variable so that it runs after a failed page too; written behind
    // bOk in the return expression, it would be skipped by short-circuit evaluation.
    bool const bDone = OnTeardownCopyPages(nFirst, nLast);
    return bOk && bDone;
}

CPage* CCopier::CopyPage(CPage& page)
{
    CInputDocument* const pInput = GetInput();
    COutputDocument* const pOutput = GetOutput();
    if (!pInput || !pOutput)
        return nullptr;
    // Page numbers start at 1, so zero or less means the page has no place in the input to copy
    // from. The range n to n then covers this single page.
    int const n = page.PageNo();
    if (n <= 0 || !OnSetupCopyPages(n, n, true))
        return nullptr;
    if (!(GetOptions() & ePdfCopyOptionalContent) && pInput->GetOCGCount() > 0)
        CopyOC(nullptr, false);
    // Declared outside the block because the copied dictionary is needed after the store switch
    // has been restored.
    PDF::CObjectPtr pObject;
    {
        CStoreSwitch const store(*this, !pOutput->IsAnnotationStoreDeferred());
        pObject = OnDoCopyPage(n);
    }
    if (!IsSet(pObject))
        return nullptr;
    RUV::CObjectPtr<PDF::CPage_new> const pSemantic = OutputPageObject(*pOutput, pObject);
    if (!pSemantic)
        return nullptr;
    RUV::CObjectPtr<PDFDOC::CPage> const pDocPage(new PDFDOC::CPage(pOutput, PDF::CPage(pObject), false));
    if ((GetOptions() & ePdfCopyWidgetsIntoExistingFields) && pOutput->HasFormFields()) {
        if (PDF::CFormFieldRoot* const pRoot = pOutput->GetFormFields(false))
            pRoot->Commit();
        CFormFieldCopier fields(pInput, pOutput);
        CopyWidgetsOfPage(fields, *pInput, n, pSemantic);
    }
    CopyEmbeddedFiles(true);
    OnTeardownCopyPages(n, n);

    // Content enclosed by the output's shared save stream already restores the graphics
    // state at its end.
    int nState = CContent::eContentNeedsSave;
    PDF::CObjectPtr const pContents = pObject->GetEntry("Contents");
    // The test is by identity with the shared save stream, not by content. A single stream, an
    // empty array or an array that begins with any other stream keeps the state that asks for a
    // save.
    if (IsSet(pContents) && pContents->IsArray() && pContents->GetSize() > 0) {
        PDF::CObjectPtr const pFirst = pContents->GetAt(0);
        if (IsSet(pFirst) && pFirst.get() == pOutput->CreateSaveOp().get())
            nState = 0;
    }
    RUV::CObjectPtr<PDF::Edit::CContent> const pContent(new PDF::Edit::CContent(pDocPage.get()));
    return new CPage(pContent.get(), pOutput, nState);
}

CPage* CCopier::CreatePage(PDF::CRect const& mediaBox)
{
    COutputDocument* const pOutput = GetOutput();
    if (!pOutput || !pOutput->IsOpen())
        return nullptr;
    RUV::CObjectPtr<DOC::IPage> const pPage = pOutput->AppendNewPage(mediaBox);
    // The page is usable only with a dictionary and a page object behind it; otherwise the caller
    // gets null.
    auto* const pDocPage = dynamic_cast<PDFDOC::CPage*>(pPage.get());
    if (!pDocPage || !pDocPage->HasDictionary() || !pOutput->GetPageNew(pDocPage->AsPdfPage()))
        return nullptr;
    RUV::CObjectPtr<PDF::Edit::CContent> const pContent(new PDF::Edit::CContent(pPage.get()));
    // State 0 is the one CopyPage gives to content that needs no save around it.
    return new CPage(pContent.get(), pOutput, 0);
}

bool CCopier::AppendPage(CPage& page)
{
    COutputDocument* const pOutput = GetOutput();
    PDF::CObjectPtr const pDictionary = page.GetPageObject();
    // Only a page under construction is locked; appending releases its locks, so a page
    // is never appended twice.
    if (!pOutput || !IsSet(pDictionary) || !pDictionary->IsLocked() || page.GetDocument() != pOutput)
        return false;
    PDF::CCompliance const compliance = pOutput->PDF::CDocument::GetCompliance();
    // PDF/A parts 2 and 3 want a blending colour space on a page with transparency when no output
    // intent supplies one. Pages not modified here are left as they came.
    if (page.IsModified() && compliance.IsPDFA() &&
        (compliance.GetPDFAPart() == 2 || compliance.GetPDFAPart() == 3)) {
        // The intent kind is read just below, so it has to be determined first.
        if (!pOutput->IsOutputIntentDetermined())
            pOutput->DetermineOutputIntent();
        if (pOutput->GetOutputIntentKind() == PDF::CDocument::eOutputIntentNone) {
            PDF::CObjectPtr const pGroup = pDictionary->GetEntry("Group");
            bool bNeeded = false;
            // A group is needed when there is none, when it is not a transparency group, or when
            // it is one without a CS entry. A transparency group that names its colour space is
            // kept.
            if (!IsSet(pGroup) || !pGroup->IsDictionary() || !pGroup->GetEntry("S")->NameIs("Transparency"))
                bNeeded = true;
            else
                bNeeded = !IsSet(pGroup->GetEntry("CS"));
            // The page is examined for transparency last, and only if its group does not already
            // settle the matter.
            if (bNeeded && PDF::CPDFATransparencyTest::OnPage(pDictionary)) {
                PDF::CColorSpace* const pSpace = pOutput->CreateAptDeviceColorSpace(1);
                PDF::CObjectPtr const pSpaceObject = pSpace ? PDF::CObjectPtr(pSpace->GetObject()) : PDF::CObjectPtr();
                PDF::CObjectPtr const pNew(new PDF::CDictionaryObject());
                pNew->AddEntry("S", PDF::CObjectPtr(new PDF::CNameObject("Transparency")));
                if (IsSet(pSpaceObject))
                    pNew->AddEntry("CS", pSpaceObject);
                pDictionary->AddEntry("Group", pNew);
            }
        }
    }
    // Group and metadata go into the dictionary before the page is added, since adding it releases
    // the locks that mark it as under construction.
    if (PDF::CMetadata* const pMetadata = page.GetMetadata()) {
        PDF::CObjectPtr const pXmp = pMetadata->StoreXmp(true);
        if (IsSet(pXmp))
            pDictionary->AddEntry("Metadata", pXmp);
    } else {
        // GetMetadata also gives null for an entry that is not a stream, so such an entry is
        // removed here too.
        pDictionary->DeleteEntry("Metadata");
    }
    if (!pOutput->PDF::CDocument::AddPage(PDF::CPage(pDictionary)))
        return false;
    // Closed only after the page was added; on failure the content state stays as it was, though
    // the dictionary may already carry the new entries.
    page.SetContentState(CContent::eContentClosed);
    return true;
}

// --- Annotations, outlines, viewer settings ----------------------------------------------

PDF::CAnnotation* CCopier::CopyAnnotation(RUV::CObjectPtr<PDF::CAnnotation> const& pAnnotation)
{
    CInputDocument* const pInput = GetInput();
    COutputDocument* const pOutput = GetOutput();
    if (!pAnnotation || !pInput || !pOutput || !pInput->IsOpen() || !pOutput->IsOpen())
        return nullptr;
    // The annotation must sit on a numbered page, because the matrix that takes it back to L comes
    // from that page.
    PDF::CPage_new* const pSemantic = pAnnotation->GetPage();
    if (!pSemantic || pSemantic->GetPageNo() <= 0)
        return nullptr;
    RUV::CObjectPtr<PDFDOC::CPage> const pPage = pInput->PDFDOC::CDocument::GetPage(pSemantic->GetPageNo());
    if (!pPage)
        return nullptr;
    // Starts as the page's L-to-R matrix and is inverted below. If that matrix moves points by 10
    // to the right, a left edge stored at 110 comes back as 100, which AddAnnotation can then map
    // with the matrix of the target page.
    PDF::CTransformMatrix inverse;
    {
        RUV::CObjectPtr<PDF::Edit::CContent> const pContent(new PDF::Edit::CContent(pPage.get()));
        RUV::CObjectPtr<CPage> const pTemporary(new CPage(pContent.get(), pInput, CContent::eContentClosed));
        pTemporary->GetLtoRTransform(inverse);
    }
    if (!inverse.Invert())
        return nullptr;
    Init();
    // Storing first brings the annotation's dictionary up to date, and that dictionary is what
    // gets copied.
    PDF::CObjectPtr const pDictionary(const_cast<PDF::CAnnotation*>(pAnnotation.get())->Store(pInput));
    if (!IsSet(pDictionary))
        return nullptr;
    PDF::CObjectPtr const pCopy = Traverse(pDictionary, GetAnnotationContext(), false);
    if (!IsSet(pCopy))
        return nullptr;
    // The caller takes the new object with count 0.
    PDF::CAnnotation* const pResult = PDF::CAnnotation::Create(pCopy.get(), pOutput);
    if (!pResult)
        return nullptr;
    // On refusal the new object still has count 0, so a counted pointer takes it and releases it
    // on the way out.
    if (!pResult->Transform(inverse)) {
        RUV::CObjectPtr<PDF::CAnnotation> const pDrop(pResult);
        return nullptr;
    }
    return pResult;
}

RUV::CObjectPtr<PDF::COutlineItem> CCopier::CopyOutlineTree(RUV::CObjectPtr<PDF::COutlineItem> const& pItem)
{
    CInputDocument* const pInput = GetInput();
    COutputDocument* const pOutput = GetOutput();
    if (!pItem || !pInput || !pOutput || !pInput->IsOpen() || !pOutput->IsOpen())
        return RUV::CObjectPtr<PDF::COutlineItem>();
    Init();
    // An explicit walk: the tree of a malformed input may be deep.
    struct SPending {
        // The new parent is held by a counted pointer while its children wait; the input item is a
        // plain pointer into the input's tree.
        PDF::COutlineItem* pInput;
        RUV::CObjectPtr<PDF::COutlineItem> pParent;
    };
    RUV::CObjectPtr<PDF::COutlineItem> pRoot;
    std::vector<SPending> pending{{pItem.get(), RUV::CObjectPtr<PDF::COutlineItem>()}};
    // An item reached twice is copied at its first visit only, which also ends the walk when the
    // input's links form a loop.
    std::unordered_set<PDF::COutlineItem const*> seen;
    while (!pending.empty()) {
        // Taken by value, because pop_back destroys the entry it came from.
        SPending const next = pending.back();
        pending.pop_back();
        if (!seen.insert(next.pInput).second)
            continue;
        // An item that has no object, or whose copy fails, is left out with everything below it,
        // since children are pushed only after their parent was copied. For the starting item this
        // means a null result.
        PDF::CObjectPtr const pSource(next.pInput->GetObject());
        if (!IsSet(pSource))
            continue;
        // Every call copies the item anew.
        GetOutputFile()->RemoveAssociation(GetInputFile(), pSource);
        PDF::CObjectPtr const pCopy = Traverse(pSource, GetSingleOutlineItemContext(), false);
        if (!IsSet(pCopy))
            continue;
        RUV::CObjectPtr<PDF::COutlineItem> const pNew(new PDF::COutlineItem(pCopy.get(), pOutput));
        pNew->SetOpen(next.pInput->IsOpen());
        // Only the starting entry has no parent, so the root is set at most once.
        if (next.pParent)
            next.pParent->AddChild(pNew.get());
        else
            pRoot = pNew;
        // For children A and B, with A1 below A, B is pushed before A; the walk then takes A, A1
        // and B, and each item finds its parent already made.
        RUV::CObjectArray<PDF::COutlineItem*> const& children = next.pInput->GetChildren();
        // Pushed last to first, so that children are copied and attached in order.
        for (int i = static_cast<int>(children.size()) - 1; i >= 0; --i)
            if (PDF::COutlineItem* const pChild = children[i])
                pending.push_back({pChild, pNew});
    }
    return pRoot;
}

PDF::CObjectPtr CCopier::CopyViewerSettings()
{
    CInputDocument* const pInput = GetInput();
    COutputDocument* const pOutput = GetOutput();
    if (!pInput || !pOutput || !pInput->IsOpen() || !pOutput->IsOpen())
        return PDF::CObjectPtr();
    Init();
    // With both documents open the result is a dictionary, empty if the catalog has none of the
    // three keys; null is kept for documents that are missing or closed.
    PDF::CObjectPtr const pResult(new PDF::CDictionaryObject());
    PDF::CObjectPtr const pCatalog = pInput->GetCatalog();
    for (char const* szKey : {"PageLayout", "PageMode", "ViewerPreferences"}) {
        PDF::CObjectPtr const pValue = IsSet(pCatalog) ? pCatalog->GetEntry(szKey) : PDF::CObjectPtr();
        if (!IsSet(pValue))
            continue;
        PDF::CObjectPtr const pCopy = OnTraverse(pValue);
        // A value that could not be copied leaves its key out, and the other keys are still
        // copied.
        if (IsSet(pCopy))
            pResult->AddEntry(szKey, pCopy);
    }
    return pResult;
}

} // namespace TBX
} // namespace PDF
