// Page copying of split and merge: a range of pages prepared, copied page by page with
// their inherited attributes, rotation, resources and filtered annotations, finished,
// and appended to the output's page tree.
#include <rudadu/splmrg/pdfsplmrg.h>

#include <rudadu/copy/pdftransparency.h>
#include <rudadu/document/pdfpage.h>
#include <rudadu/document/pdfpagetree.h>
#include <rudadu/syntax/pdferror.h>
#include <rudadu/syntax/pdffile.h>

#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvthrownerror.h>
#include <duzuru/core/ruvlog.h>

#include <cstring>
#include <string>
#include <vector>

namespace PDF {

namespace {

// c_errNoPages is reported for an input without pages, c_errNoPage for a range that does not fit
// the page count or a page without its output object. c_errUnknown stands in when a caught error
// carries no code of its own.
constexpr TPDFErrorCode c_errNoPages = 0x80410408u;
constexpr TPDFErrorCode c_errNoPage = 0x80410401u;
constexpr TPDFErrorCode c_errUnknown = 0x8030FFFFu;

// Tests the address behind the handle; the code below asks this before it reads through a handle,
// since lookups such as GetEntry or GetPage may come back empty.
bool IsSet(CObjectPtr const& p)
{
    return RUV::IsObjectAddress(p.get());
}

// An empty handle or an object that is not a name gives false, so the result of a lookup can be
// passed in unchecked.
bool NameIs(CObjectPtr const& p, char const* szName)
{
    return IsSet(p) && p->IsName() && p->NameIs(szName);
}

// Whole keys are compared, case included: "B" in a list does not match "BleedBox".
bool KeyIn(std::string const& key, std::initializer_list<char const*> keys)
{
    for (char const* sz : keys)
        if (key == sz)
            return true;
    return false;
}

} // namespace

// Brings the sum of a page's rotation and the offset into 0..359 in one step: a hostile
// "Rotate" near the integer limits neither overflows nor loops.
int NormalizedPageRotation(long long nRotate, long long nOffset) noexcept
{
    // Each operand is reduced first, so the sum stays within -718..718. A page at 270 with an
    // offset of 180 gives 450 % 360 = 90.
    long long n = (nRotate % 360 + nOffset % 360) % 360;
    // The remainder takes the sign of the dividend in C++: -90 stays -90 here and becomes 270.
    if (n < 0)
        n += 360;
    return static_cast<int>(n);
}

// Runs one range through set-up, copy, tear-down and append, with page numbers starting at 1.
// Pages are handed to AddPage only after the whole range was copied and torn down. True means that
// each page of the range was appended; exceptions are turned into a reported error and false.
bool CSplMrgCopier::CopyPages(int nFirst, int nLast)
{
    try {
        if (!m_pSplMrgInput->IsOpen() || !m_pSplMrgOutput->IsOpen())
            return false;
        int const nCount = m_pSplMrgInput->GetPageCount();
        if (nCount <= 0) {
            ReportCopierError(c_errNoPages);
            return false;
        }
        if (nFirst < 1 || nFirst > nCount) {
            ReportCopierError(c_errNoPage);
            return false;
        }
        // A last page below 1 or past the end means "up to the end": with 10 pages, (3, 0) and (3,
        // 99) both copy 3 to 10, while (5, 3) is refused. The clamped value needs no further
        // check, because nFirst was already held to nCount.
        if (nLast < 1 || nLast > nCount) {
            nLast = nCount;
        } else if (nLast < nFirst) {
            ReportCopierError(c_errNoPage);
            return false;
        }
        if (!OnSetupCopyPages(nFirst, nLast, true))
            return false;
        bool bCopied = true;
        // The first page that fails ends the loop, but not the method: the tear-down below still
        // has to run.
        for (int n = nFirst; n <= nLast; ++n) {
            if (!IsSet(OnDoCopyPage(n))) {
                bCopied = false;
                break;
            }
        }
        // The output pages are taken before the tear-down: it forgets the objects copied
        // afresh for each range, and a page that owns structure parents is one of them.
        std::vector<CObjectPtr> outputPages;
        for (int n = nFirst; n <= nLast && bCopied; ++n) {
            CObjectPtr const pPage = m_pSplMrgInput->GetPageTree()->GetPage(n);
            // The association made by the set-up leads from the input page's object number to its
            // output page.
            CObjectPtr const pOutput =
                IsSet(pPage) ? m_pOutputFile->GetOutputObject(m_pInputFile, pPage->GetObjNumber()) : CObjectPtr();
            if (!IsSet(pOutput)) {
                // Every page of the range was copied, so each has its output: a page
                // left out would be lost from an output reported as complete.
                ReportCopierError(c_errNoPage);
                bCopied = false;
                break;
            }
            outputPages.push_back(pOutput);
        }
        // Called after a failed copy as well, so that associations of this range do not remain for
        // the next one.
        bool const bTornDown = OnTeardownCopyPages(nFirst, nLast);
        if (!bCopied || !bTornDown)
            return false;
        bool bResult = true;
        CBTree* const pTree = m_pSplMrgOutput->GetPageTree();
        // Pages are appended in range order, and the first refusal, or a missing page tree, ends
        // the loop with false. The qualified call runs CDocument's own AddPage, not an override.
        for (size_t i = 0; i < outputPages.size() && bResult; ++i)
            bResult = pTree && m_pSplMrgOutput->PDF::CDocument::AddPage(CPage(outputPages[i]));
        return bResult;
    } catch (RUV::CContextError const& error) {
        // The caught object ends with this handler, so a clone is handed to the error context.
        RUV::IErrorContext::ReportError(GetErrorContext(), static_cast<RUV::CContextError*>(error.Clone()));
    } catch (RUV::CContextError* pError) {
        // Errors thrown as pointers (a library that cannot be loaded): reported as they are.
        RUV::ReportThrownContextError(GetErrorContext(), pError, c_errUnknown);
    } catch (...) {
        RUV::IErrorContext::ReportError(GetErrorContext(), new CError(c_errUnknown, 0));
    }
    return false;
}

// Prepares a range before its first page is copied: old associations are dropped and the output
// page objects created up front. A reference from page 2 to page 5 of the range can thus be mapped
// although page 5 is not filled yet. With bPreparePages false, no page transforms are registered.
bool CSplMrgCopier::OnSetupCopyPages(int nFirst, int nLast, bool bPreparePages)
{
    if (!m_pSplMrgInput->IsOpen() || !m_pSplMrgOutput->IsOpen() || !OnCopyFileversion(255))
        return false;
    Init();
    if (!m_bBound)
        return false;
    // Both digest tables are set up before the range is copied; the output's is sorted again in
    // OnTeardownCopyPages.
    m_pSplMrgInput->GetInputDigests().Init(m_pSplMrgInput);
    m_pSplMrgOutput->GetOutputDigests().Init(m_pSplMrgOutput);
    if (m_nOptions & ePdfCopyLogicalStructure)
        OnCopyLogicalStructure();

    CFile* const pInputFile = m_pInputFile;
    CFile* const pOutputFile = m_pOutputFile;
    CBTree* const pInputTree = m_pSplMrgInput->GetPageTree();
    for (int n = nFirst; n <= nLast; ++n) {
        CObjectPtr const pPage = pInputTree ? pInputTree->GetPage(n) : CObjectPtr();
        if (!IsSet(pPage))
            continue;
        // A page copied before becomes a new output page.
        pOutputFile->RemoveAssociation(pInputFile, pPage->GetObjNumber());
        CObjectPtr const pAnnots = pPage->GetEntry("Annots");
        // An indirect annotation array has an association of its own. If it were kept, a page
        // copied a second time would be led to the array of its first copy.
        if (IsSet(pAnnots) && pAnnots->IsReference())
            pOutputFile->RemoveAssociation(pInputFile, pAnnots->GetObjNumber());
        int const nAnnots = IsSet(pAnnots) && pAnnots->IsArray() ? pAnnots->GetSize() : 0;
        for (int i = 0; i < nAnnots; ++i) {
            CObjectPtr const pAnnot = pAnnots->GetAt(i);
            // An annotation written directly in the array has no object number, hence no
            // association to drop.
            if (!IsSet(pAnnot) || !pAnnot->IsReference() || !pAnnot->IsDictionary())
                continue;
            CObjectPtr const pSubtype = pAnnot->GetEntry("Subtype");
            if (!IsSet(pSubtype))
                continue;
            CObjectPtr const pKids = pAnnot->GetEntry("Kids");
            // Annotations other than widgets, and widgets with a "Kids" array, lose their
            // association whatever the options say; only widgets without kids go on to the field
            // checks.
            if (!NameIs(pSubtype, "Widget") || (IsSet(pKids) && pKids->IsArray())) {
                pOutputFile->RemoveAssociation(pInputFile, pAnnot->GetObjNumber());
                continue;
            }
            // Field type and value may stand on a parent field instead of the widget, so both are
            // looked up with inheritance.
            bool const bSignature = NameIs(GetInheritedAttr("FT", pAnnot.operator->()), "Sig");
            CObjectPtr const pV = bSignature ? GetInheritedAttr("V", pAnnot.operator->()) : CObjectPtr();
            bool const bSigned = IsSet(pV) && pV->IsDictionary();
            // A text field's widget is released for a new copy under ePdfCopyFormFields, an
            // unsigned signature's under ePdfCopyUnsignedSignatures. A signature whose "V" is a
            // dictionary counts as signed and keeps its association under either option.
            if ((!bSignature && (m_nOptions & ePdfCopyFormFields)) ||
                (bSignature && !bSigned && (m_nOptions & ePdfCopyUnsignedSignatures)))
                pOutputFile->RemoveAssociation(pInputFile, pAnnot->GetObjNumber());
            OnSetupWidgetAnnot(pAnnot.operator->(), n);
        }
        bool bCreated = false;
        // Has to follow the RemoveAssociation above, or the object of an earlier copy of this page
        // could be found instead of a new one.
        CObjectPtr const pOutput = pOutputFile->CreateOutputObject(pInputFile, pPage->GetObjNumber(), bCreated, 9);
        if (!IsSet(pOutput))
            continue;
        // Locked while the range is set up and copied: a page of the range.
        pOutput->Lock();
        if (bPreparePages) {
            CPage const page(pPage);
            // The crop box is preferred, then the media box, then the default. Normalizing matters
            // because a PDF rectangle may name its corners in either order: [612 792 0 0]
            // describes the same area as [0 0 612 792].
            CRect box;
            if (!page.GetCropBox(box) && !page.GetMediaBox(box))
                box = CPage::GetDefaultMediaBox();
            box.Normalize();
            m_pSplMrgOutput->GetDestinationManager().SetPageTransform(
                m_nInputFileNo, pPage->GetObjNumber(), pOutput->GetObjNumber(), pOutput, CTransformMatrix(), 0, box);
        }
    }
    // An input whose output intent cannot be read for its colours is not copied.
    if (!OnPrepareColorSpaceAdjustments())
        return false;
    // Placed after the loop, when the output pages of the range and their transforms have been
    // registered.
    OnCopyNamedDestinations(nFirst, nLast);
    if (m_nOptions & ePdfCopyAnyFormFields)
        OnCopyFormFields(nFirst, nLast);
    if ((m_nOptions & ePdfCopyOptionalContent) && m_pSplMrgInput->GetOCGCount() > 0) {
        // Storing is switched off while optional content is merged and put back on both ways out,
        // the exception included. Left off, it would also change how the pages that follow are
        // copied.
        bool const bStore = m_bStore;
        m_bStore = false;
        try {
            // CopyOC is the fallback for when the properties could not be merged.
            if (!OnMergeOCProperties())
                CopyOC(nullptr, false);
        } catch (...) {
            m_bStore = bStore;
            throw;
        }
        m_bStore = bStore;
    }
    return true;
}

// Fills the output page of one input page and returns it, or an empty handle on failure. Boxes,
// rotation and resources come first, with inheritance resolved; the page's other entries are then
// walked one by one, and flattening and the transparency group come last because they work on the
// filled page.
CObjectPtr CSplMrgCopier::OnDoCopyPage(int nPage)
{
    m_nPageNo = nPage;
    Init();
    // Cleared for each page, as the entry loop reads it to tell refused annotations from an entry
    // that merely gave no copy.
    m_bAnnotsRefused = false;
    CPage const input = m_pSplMrgInput->PDF::CDocument::GetPage(nPage);
    CObjectPtr const pInput = input;
    if (!m_bBound || !IsSet(pInput) || !pInput->IsDictionary()) {
        m_nPageNo = 0;
        return CObjectPtr();
    }
    CBTree* const pTree = m_pSplMrgOutput->GetPageTree();
    CObjectPtr const pOutput = pTree ? pTree->CreatePage(pInput) : CObjectPtr();
    if (!IsSet(pOutput)) {
        m_nPageNo = 0;
        return CObjectPtr();
    }
    // The lock of the set-up gives way to the page's own, which the tree ends when it is
    // written.
    if (pOutput->IsLocked())
        pOutput->Unlock();
    if (!pOutput->IsLocked())
        pOutput->Lock();

    // Puts the copier's state back on each later way out, exceptions included. The returns above
    // this point come before the state is changed, so they reset only the page number.
    struct SPageScope {
        CSplMrgCopier& copier;
        CContext const* pSaved;
        bool bStore;
        ~SPageScope()
        {
            copier.m_pContext = pSaved;
            copier.m_bStore = bStore;
            copier.m_pInputPage = nullptr;
            copier.m_pOwner = nullptr;
            copier.m_nPageNo = 0;
        }
    } const scope{*this, m_pContext, m_bStore};
    m_pContext = g_aPage;
    m_pInputPage = pInput;

    // GetAttribute also finds values inherited from the input's page tree. They are written on the
    // page itself, because the input's tree nodes do not come along.
    for (char const* szKey : {"CropBox", "MediaBox"}) {
        CObjectPtr const pValue = input.GetAttribute(szKey);
        if (!IsSet(pValue))
            continue;
        CObjectPtr const pCopy = Traverse(pValue, nullptr, m_bStore);
        if (IsSet(pCopy))
            pOutput->AddEntry(szKey, pCopy);
    }

    CObjectPtr const pRotate = input.GetAttribute("Rotate");
    // A "Rotate" that is missing or no number counts as 0. The entry is written only for a result
    // other than 0, which is the default: 270 with an offset of 90 gives 0 and no entry.
    long long const nRotate = IsSet(pRotate) && pRotate->IsNumber() ? pRotate->GetIntegerValue() : 0;
    int const nRotation = NormalizedPageRotation(nRotate, m_nRotate);
    if (nRotation != 0)
        pOutput->AddEntry("Rotate", CObjectPtr(new CIntegerObject(nRotation)));

    CObjectPtr const pResources = input.GetAttribute("Resources");
    if (IsSet(pResources)) {
        // The input page is named as owner only while its value is being copied, and cleared again
        // right after.
        m_pOwner = pInput;
        CObjectPtr const pCopy = Traverse(pResources, g_aResources, true);
        m_pOwner = nullptr;
        if (IsSet(pCopy))
            pOutput->AddEntry("Resources", pCopy);
    }

    CObject* const p = pInput.operator->();
    std::string key;
    int const nEnd = p->GetEnd();
    for (int i = p->GetBegin(); i != nEnd;) {
        int const nNext = p->GetNext(i);
        char const* const szKey = p->GetKey(i);
        CObjectPtr pValue = p->GetValue(i);
        // Moves to the next position, or reports false when it does not grow; each branch then
        // leaves the loop, so a damaged dictionary cannot keep it running.
        auto const advance = [&]() { return nNext > i ? (i = nNext, true) : false; };
        if (!szKey) {
            if (!advance())
                break;
            continue;
        }
        key.assign(szKey);
        m_pContext = g_aPage;
        // Boxes, resources and rotation were written above, and copying them again would undo the
        // inherited or normalized values. "Parent" would lead into the input's page tree.
        if (KeyIn(key, {"CropBox", "MediaBox", "Parent", "Resources", "Rotate", "B", "Type", "DPart"})) {
            if (!advance())
                break;
            continue;
        }
        if (key == "StructParent" || key == "StructParents") {
            // The number is a key into the input's parent tree and cannot be kept: 4 may belong to
            // another page in the output. OnCopyStructParent supplies the output's key, and
            // without the option the entry is dropped.
            if ((m_nOptions & ePdfCopyLogicalStructure) && IsSet(pValue) && pValue->IsInteger()) {
                CObjectPtr const pKey = OnCopyStructParent(pValue->GetIntegerValue(), pInput);
                if (IsSet(pKey))
                    pOutput->AddEntry(key.c_str(), pKey);
            }
            if (!advance())
                break;
            continue;
        }
        if (key == "AF" && !(m_nOptions & ePdfCopyAssociatedFiles)) {
            if (!advance())
                break;
            continue;
        }
        CContext const* const pChild = GetNextContext(g_aPage, key.c_str());
        // An indirect annotation array is replaced by its direct value, so the output page gets an
        // array of its own and not a reference to a shared one.
        if (pChild == g_aAnnot && IsSet(pValue) && pValue->IsReference() && pValue->IsArray())
            pValue = pValue->GetValueObject();
        if (key == "Contents") {
            // Contents are left out on request, when they are neither array nor stream, and when
            // the array is empty. A page without "Contents" is valid and simply blank.
            bool bSkip = (m_nOptions & ePdfCopyWithoutContents) || !IsSet(pValue) ||
                         !(pValue->IsArray() || pValue->IsStream());
            if (!bSkip && pValue->IsArray() && !pValue->IsStream()) {
                if (pValue->IsReference())
                    pValue = pValue->GetValueObject();
                bSkip = !IsSet(pValue) || pValue->GetSize() == 0;
            }
            if (bSkip) {
                if (!advance())
                    break;
                continue;
            }
        }
        // OnTraverse takes its context from the member, not from a parameter, so it is set just
        // before the call and returned to the page's afterwards.
        m_pContext = pChild;
        m_pOwner = pInput;
        CObjectPtr pCopy = OnTraverse(pValue);
        m_pOwner = nullptr;
        m_pContext = g_aPage;
        // The page's "AF" is made indirect: a direct copy is wrapped in a new object, and a failed
        // copy becomes an empty array.
        if (key == "AF" && (!IsSet(pCopy) || !pCopy->IsReference())) {
            CObjectPtr const pHolder = m_pOutputFile->CreateObject(0, 0, 9);
            if (IsSet(pHolder)) {
                pHolder->SetValueObject(IsSet(pCopy) ? pCopy : CObjectPtr(new CArrayObject()));
                pCopy = pHolder;
            }
        }
        if (IsSet(pCopy)) {
            pOutput->AddEntry(key.c_str(), pCopy);
        } else if (pChild == g_aAnnot && m_bAnnotsRefused) {
            // The page cannot be copied without breaking the output's conformance.
            pInput->Unload();
            return CObjectPtr();
        }
        if (!advance())
            break;
    }

    // Needs the copied annotations and resources in place, hence after the loop.
    if (m_nOptions & ePdfFlattenMask)
        OnFlattenAnnotations(pInput, pOutput);

    // PDF/A-2 and later: transparency on a page needs a blending colour space when the
    // output has no output intent of its own to stand for it.
    CCompliance const& compliance = m_pSplMrgOutput->PDF::CDocument::GetCompliance();
    if (compliance.IsPDFA() && compliance.GetPDFAPart() > 1 && !IsSet(m_pSplMrgOutput->GetOutputIntent()) &&
        IsSet(m_pSplMrgInput->GetOutputIntent()) && IsSet(m_pBlendingColorSpace)) {
        CObjectPtr const pGroup = pOutput->GetEntry("Group");
        CObjectPtr const pS = IsSet(pGroup) ? pGroup->GetEntry("S") : CObjectPtr();
        bool const bTransparency = NameIs(pS, "Transparency");
        bool bNeeded = false;
        // A transparency group that names its own "CS" is left alone, and the page is not searched
        // for transparency. bTransparency can be true only with a group present, so the second
        // test may read from it.
        if (!bTransparency || !IsSet(pGroup->GetEntry("CS")))
            bNeeded = CPDFATransparencyTest::OnPage(pInput);
        if (bNeeded) {
            CObjectPtr const pNew(new CDictionaryObject());
            pNew->AddEntry("S", CObjectPtr(new CNameObject("Transparency")));
            pNew->AddEntry("CS", m_pBlendingColorSpace);
            pOutput->AddEntry("Group", pNew);
        }
    }
    pInput->Unload();
    return pOutput;
}

// Ends a range, after a failed copy too. Outlines are copied first, while the associations of the
// range still lead from input to output objects; only then are the objects copied afresh
// forgotten.
bool CSplMrgCopier::OnTeardownCopyPages(int nFirst, int nLast)
{
    if (m_nOptions & ePdfCopyOutlineItems)
        OnCopyOutlines(m_pSplMrgOutput->GetOutlines(), nFirst, nLast);
    // The objects copied afresh for every range (appearance streams, owners of structure
    // parents) are forgotten, so the next range copies them again.
    if (m_pOutputFile && m_pInputFile && m_pOutputFile->GetInputFileNo(m_pInputFile) >= 0)
        for (int nNumber : m_runObjects)
            m_pOutputFile->RemoveAssociation(m_pInputFile, nNumber);
    m_runObjects.resize(0, true);
    // Elements tied to a page are copied once per range.
    EndRangeStructElems();
    m_pSplMrgOutput->GetOutputDigests().Sort();
    g_mergeHelpers.OnTeardownCopyPages(this, nFirst, nLast);
    return true;
}

} // namespace PDF
