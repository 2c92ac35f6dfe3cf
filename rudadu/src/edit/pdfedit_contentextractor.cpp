// The content extractor: the operators of one content stream turned into elements under
// their state chains, descending into painted groups as the ungrouping mode asks; and the
// document-level extractor that hands out one editable content per page.
#include <rudadu/edit/pdfedit.h>

#include <rudadu/pdfdoc/pdfdoccontentextractor.h>
#include <rudadu/pdfdoc/pdfdocform.h>

#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvlog.h>

#include <algorithm>
#include <string>
#include <utility>

namespace PDF {
namespace Edit {

namespace {

// Operators are read until one yields an element. Saves, restores and transforms only move the
// current state and the push counts, while paint operators become elements hung under the state in
// force. A clip becomes a state for what follows, and the element that set it stays under the
// earlier state. An opened group gets a nested extractor that shares the text cache and the work
// total, and its elements come out before this level reads on. OnReset must run first, because it
// fetches the operator source and puts the current state at the root.
constexpr TPDFErrorCode c_errStackUnderflow = 0x80410321;
constexpr TPDFErrorCode c_errNotImplemented = 0x80300050;

void Report(RUV::IErrorContext* pContext, RUV::CError* pError)
{
    RUV::IErrorContext::ReportError(pContext, pError);
}

// The error's message as 8-bit text (characters beyond ASCII become '?').
std::string ErrorMessage(RUV::CError* pError)
{
    if (!pError)
        return std::string();
    unsigned short szMessage[1024];
    szMessage[0] = 0;
    if (pError->FormatMessage(szMessage, 1024) == 0)
        szMessage[0] = 0;
    // Terminates the buffer even when the message filled it, so the loop below cannot run past the
    // end.
    szMessage[1023] = 0;
    std::string out;
    for (unsigned short const* p = szMessage; *p; ++p)
        out += *p < 0x80 ? static_cast<char>(*p) : '?';
    return out;
}

// Deletes an error caught by pointer, except the out-of-memory object, which is shared and not the
// catcher's to free.
void Forget(RUV::CError* pError)
{
    if (pError != RUV::CError::GetMemoryAllocateError())
        delete pError;
}

// Whether two groups are the same form: the same wrapper, or wrappers over the same
// form object of the file.
bool SameGroup(DOC::ITransparencyGroup* pA, DOC::ITransparencyGroup* pB)
{
    if (pA == pB)
        return true;
    // Object numbers have meaning only within one document, so wrappers of different documents are
    // ruled out before any number is compared.
    auto* pFormA = dynamic_cast<PDFDOC::CForm*>(pA);
    auto* pFormB = dynamic_cast<PDFDOC::CForm*>(pB);
    if (!pFormA || !pFormB || pFormA->GetDocument() != pFormB->GetDocument())
        return false;
    PDF::CObject* pObjA = pFormA->GetFormObject().get();
    PDF::CObject* pObjB = pFormB->GetFormObject().get();
    if (!RUV::IsObjectAddress(pObjA) || !RUV::IsObjectAddress(pObjB))
        return false;
    if (pObjA == pObjB)
        return true;
    int const nA = pObjA->GetObjNumber();
    // Number 0 marks a direct object. Two different direct objects both carry 0 and must not pass
    // as the same form.
    return nA > 0 && nA == pObjB->GetObjNumber();
}

// A group painted like a plain form: no options, no soft mask, alpha exactly 1, Normal.
bool PaintsLikeForm(DOC::CPaintGroupParams const& params)
{
    // The caller must have checked m_pGroup, as OnGetNext does. The alpha test is exact, so a
    // group at 0.999 stays a group in the forms mode.
    return params.m_pGroup->GetOptions() == DOC::ITransparencyGroup::eNone &&
           !RUV::IsObjectAddress(params.m_Transparency.m_pSoftMask.get()) &&
           params.m_Transparency.m_dAlpha == 1.0 && params.m_Transparency.m_iBlendMode == DOC::eBlendNormal;
}

} // namespace

// --- CContentExtractor ------------------------------------------------------------------

CContentExtractor::CContentExtractor(DOC::IContentStream* pContent, TUngrouping iUngrouping, CTextHelperCache* pCache,
                                     RUV::IErrorContext* pContext, CElementState* pRoot)
    : m_pContent(pContent),
      m_pCache(pCache),
      m_pContext(pContext),
      m_pRoot(RUV::IsObjectAddress(pRoot) ? pRoot : new CElementStateCtm(nullptr, RUV::CTransformMatrix::Identity)),
      m_iUngrouping(iUngrouping)
{
    // The bottom entry counts states pushed outside any save. PushState relies on back(), so the
    // list must never be empty.
    m_SaveCounts.push_back(0);
}

// Used for nested extractors: the chain lists the groups already open above this content, which
// CanDescend checks for recursion.
CContentExtractor::CContentExtractor(DOC::IContentStream* pContent, TUngrouping iUngrouping, CTextHelperCache* pCache,
                                     RUV::IErrorContext* pContext, CElementState* pRoot,
                                     RUV::CIObjectArray const& groupChain)
    : CContentExtractor(pContent, iUngrouping, pCache, pContext, pRoot)
{
    m_GroupChain = groupChain;
}

CContentExtractor::~CContentExtractor()
{
    m_pCurrent = nullptr;
    m_SaveCounts.Free();
    m_pNestedExtractor = nullptr;
    m_pOperatorExtractor = nullptr;
    m_pRoot = nullptr;
}

// The new state must be a direct child of the current one, because a restore climbs one parent for
// each push counted here.
void CContentExtractor::PushState(CElementState* pState)
{
    m_pCurrent = pState;
    ++m_SaveCounts.back();
}

void CContentExtractor::OnReset()
{
    if (!m_pOperatorExtractor) {
        RUV::CObjectPtr<DOC::IExtractor<DOC::COperator>> pExtractor;
        if (RUV::IsObjectAddress(m_pContent))
            pExtractor = m_pContent->GetContentExtractor(m_pContext);
        // Only this type offers the optional-content calls used here and in MakeElement. With
        // another type, or none, the member stays empty and OnGetNext yields nothing.
        auto* pOwn = dynamic_cast<PDFDOC::CContentExtractor*>(pExtractor.get());
        if (!pOwn) {
            RUV_LOG_ERROR("Wrong content extractor type.");
            return;
        }
        m_pOperatorExtractor = pOwn;
        // Hidden optional content is read too: the elements carry their membership.
        m_pOperatorExtractor->SetParseAllElements(true);
    }
    // The operator extractor is fetched once and kept, so a later reset only rewinds it and puts
    // the state back to the root.
    m_pOperatorExtractor->Reset();
    m_pNestedExtractor = nullptr;
    m_pCurrent = m_pRoot;
    m_SaveCounts.clear();
    m_SaveCounts.push_back(0);
    // A nested extractor clears its own field here. The total it adds to is reached through the
    // pointer Descend hands down, so opening a group does not restart the budget.
    m_nUngroupedWork = 0;
}

RUV::CObjectPtr<CElement> CContentExtractor::OnGetNext()
{
    if (!m_pOperatorExtractor || !m_pCurrent)
        return nullptr;
    DOC::IExtractor<DOC::COperator>& operators = *m_pOperatorExtractor;
    for (;;) {
        if (m_pNestedExtractor) {
            RUV::CObjectPtr<CElement> pElement = m_pNestedExtractor->GetNext();
            if (pElement)
                return pElement;
            // The group's matrix and its clip were pushed as one state of this level.
            for (int i = 0; i < 2; ++i) {
                // Climbs twice, for the clip and then the matrix, against a single count. With
                // counts {0, 1} before the group, Descend made {0, 2} and a chain two states
                // longer; this brings back both.
                if (CElementState* pParent = m_pCurrent->GetParent())
                    m_pCurrent = pParent;
                else
                    RUV_LOG_ERROR("Element state stack underflow while ending group.");
            }
            --m_SaveCounts.back();
            m_pNestedExtractor = nullptr;
        }

        DOC::COperator op(operators.GetNext());
        switch (op.m_iType) {
        case DOC::COperator::eNone:
            return nullptr;
        case DOC::COperator::eSave:
            m_SaveCounts.push_back(0);
            break;
        case DOC::COperator::eRestore: {
            // Example: a save, a transform and a clipping path leave a count of 2, so the restore
            // climbs two parents and drops the entry.
            int32_t const nPushed = m_SaveCounts.back();
            for (int32_t i = 0; i < nPushed; ++i) {
                CElementState* pParent = m_pCurrent->GetParent();
                if (!pParent) {
                    Report(m_pContext, new RUV::CError(c_errStackUnderflow));
                    break;
                }
                m_pCurrent = pParent;
            }
            // A restore without a matching save is reported, but the bottom entry stays because
            // later pushes need it.
            if (m_SaveCounts.size() > 1)
                m_SaveCounts.pop_back();
            else
                Report(m_pContext, new RUV::CError(c_errStackUnderflow));
            break;
        }
        case DOC::COperator::eModifyTransform:
            if (RUV::CTransformMatrix const* pMatrix = op.GetMatrix())
                PushState(new CElementStateCtm(m_pCurrent, *pMatrix));
            break;
        case DOC::COperator::ePaintPath: {
            DOC::CPaintPathParams* pParams = op.GetPathParams();
            if (!pParams)
                break;
            // Holds the state from before the clip. For a path that both fills and clips, the fill
            // goes under this state and only later operators fall under the new clip.
            RUV::CObjectPtr<CElementState> const pBase = m_pCurrent;
            if (pParams->m_bClip) {
                PushState(new CElementStateClipPath(pBase, *pParams));
                // The clip now lives in the state chain, so the element's own operator must not
                // carry it as well.
                pParams->m_bClip = false;
            }
            if (!pParams->m_Fill.Paints() && !pParams->m_Stroke.Paints())
                break; // it only clipped
            return MakeElement(pBase, std::move(op));
        }
        case DOC::COperator::ePaintImage:
        case DOC::COperator::ePaintImageMask:
        case DOC::COperator::ePaintShading:
            if (!op.m_pParams)
                break;
            return MakeElement(m_pCurrent, std::move(op));
        case DOC::COperator::ePaintGroup: {
            DOC::CPaintGroupParams* pParams = op.GetGroupParams();
            if (!pParams || !RUV::IsObjectAddress(pParams->m_pGroup.get()))
                break;
            // Descend carries over only the group's matrix and box, not its alpha, blend mode or
            // soft mask. The forms mode therefore opens a group only when those have no effect.
            bool const bDescend = m_iUngrouping == eUngroupAll ||
                                  (m_iUngrouping == eUngroupForms && PaintsLikeForm(*pParams));
            // CanDescend comes last because it may log and mark the budget as spent. A refused
            // group falls through and is returned whole.
            if (bDescend && CanDescend(pParams->m_pGroup)) {
                Descend(pParams->m_pGroup);
                break; // the nested extractor answers at the top of the loop
            }
            return MakeElement(m_pCurrent, std::move(op));
        }
        case DOC::COperator::ePaintText: {
            RUV::CObjectPtr<CElement> pElement = SplitText(std::move(op));
            if (pElement)
                return pElement;
            break;
        }
        default:
            // An unknown operator is reported and skipped, and reading goes on with the next one.
            Report(m_pContext, new RUV::CError(c_errNotImplemented, "feature", "unknown operator"));
            break;
        }
    }
}

RUV::CObjectPtr<CElement> CContentExtractor::MakeElement(CElementState* pParent, DOC::COperator op)
{
    RUV::CObjectPtr<CElementStateTerminal> const pTerminal(
        new CElementStateTerminal(pParent, RUV::CTransformMatrix::Identity));
    // The membership belongs to the operator just read, so it is taken before the operator
    // extractor moves on.
    PDF::COptionalContentMembership const ocm = m_pOperatorExtractor->GetCurrentOcmBlock();
    // Copied first, since the operator is moved from on the next line and its type may not
    // survive.
    int32_t const iType = op.m_iType;
    DOC::CTempOperator temp(std::move(op));
    // The chain is empty at the top level, so only elements read from inside opened groups use up
    // the budget.
    if (m_GroupChain.size() > 0)
        AddUngroupedWork(1);
    switch (iType) {
    case DOC::COperator::ePaintPath:
        return new CPathElement(pTerminal, std::move(temp), m_pContext, ocm);
    case DOC::COperator::ePaintImage:
        return new CImageElement(pTerminal, std::move(temp), m_pContext, ocm);
    case DOC::COperator::ePaintImageMask:
        return new CImageMaskElement(pTerminal, std::move(temp), m_pContext, ocm);
    case DOC::COperator::ePaintGroup:
        return new CGroupElement(pTerminal, std::move(temp), m_pContext, ocm);
    case DOC::COperator::ePaintShading:
        return new CShadingElement(pTerminal, std::move(temp), m_pContext, ocm);
    case DOC::COperator::ePaintText:
        return new CTextElement(pTerminal, std::move(temp), m_pCache, m_pContext, ocm);
    default:
        return nullptr;
    }
}

// Returns null when the text only clipped or could not be loaded. OnGetNext then reads on, and a
// clip pushed here stays in force either way.
RUV::CObjectPtr<CElement> CContentExtractor::SplitText(DOC::COperator op)
{
    DOC::CPaintTextParams* pParams = op.GetTextParams();
    if (!pParams)
        return nullptr;
    RUV::CObjectPtr<CElementState> const pBase = m_pCurrent;
    // The fragments of the render modes that add to the clip (4 to 7).
    DOC::CPaintTextParams clip(true);
    // The index advances only when a fragment is kept, because deleting one moves the next into
    // its place.
    for (int i = 0; i < pParams->m_Fragments.size();) {
        DOC::CTextFragmentParams* pFragment = pParams->m_Fragments[i];
        if (!pFragment || !pFragment->m_bClip) {
            ++i;
            continue;
        }
        // Copied before the flag is cleared below, so the copy still clips. With fragments that
        // fill, fill and clip, and only clip, the clip list gets the last two and the operator
        // keeps the first two.
        clip.AddFragment(new DOC::CTextFragmentParams(*pFragment));
        if (pFragment->m_Fill.Paints() || pFragment->m_Stroke.Paints()) {
            pFragment->m_bClip = false;
            ++i;
        } else {
            pParams->DeleteFragment(i); // it only clipped
        }
    }
    // All clipping fragments go into one state. As separate nested states they would intersect,
    // and glyphs that do not overlap would leave nothing visible.
    if (clip.m_Fragments.size() > 0)
        PushState(new CElementStateClipText(pBase, clip));
    if (pParams->m_Fragments.size() == 0)
        return nullptr;
    // The text is not clipped by its own clip: its terminal stands under the old state.
    try {
        return MakeElement(pBase, std::move(op));
    } catch (RUV::CError* pError) {
        // A failure costs only this text element. Errors may arrive as a pointer or a reference,
        // and only the pointer form has to be freed.
        RUV_LOG_ERROR("Failed to load text element (skipping): {}", ErrorMessage(pError));
        Forget(pError);
        return nullptr;
    } catch (RUV::CError& error) {
        RUV_LOG_ERROR("Failed to load text element (skipping): {}", ErrorMessage(&error));
        return nullptr;
    }
}

void CContentExtractor::AddUngroupedWork(int64_t nWork)
{
    // The sum stops exactly at the budget: with 10 left, adding 25 uses 10. CanDescend's equality
    // test depends on that, and the outer check keeps its one-past mark from being overwritten.
    if (*m_pUngroupedWork < kMaxUngroupedWork)
        *m_pUngroupedWork = std::min(*m_pUngroupedWork + nWork, kMaxUngroupedWork);
}

bool CContentExtractor::CanDescend(DOC::ITransparencyGroup* pGroup)
{
    bool bOnChain = false;
    // Catches a group that paints itself, directly or through others, which would otherwise be
    // opened again until the depth limit.
    for (int i = 0; i < m_GroupChain.size() && !bOnChain; ++i)
        bOnChain = SameGroup(RUV::ObjectCast<DOC::ITransparencyGroup*>(m_GroupChain[i]), pGroup);
    if (bOnChain || m_GroupChain.size() >= kMaxGroupDepth) {
        RUV_LOG_ERROR("Group nested too deeply or painting itself; kept as a group element.");
        return false;
    }
    if (*m_pUngroupedWork >= kMaxUngroupedWork) {
        // Logged once per pass: the count stops one past the budget.
        if (*m_pUngroupedWork == kMaxUngroupedWork) {
            RUV_LOG_ERROR("Too much content read from groups; groups are kept as group elements from here on.");
            *m_pUngroupedWork = kMaxUngroupedWork + 1;
        }
        return false;
    }
    return true;
}

void CContentExtractor::Descend(DOC::ITransparencyGroup* pGroup)
{
    // Pushed before the clip is built, so the bounding box is read in the group's own coordinate
    // space.
    PushState(new CElementStateCtm(m_pCurrent, pGroup->GetMatrix()));
    RUV::CRect box;
    pGroup->GetBoundingBox(box);
    RUV::CObjectPtr<CPath> const pBox(new CPath());
    pBox->GetPath().Rectangle(box);
    // The clip to the box is not counted: ending the group takes it with the matrix.
    RUV::CObjectPtr<CElementState> const pClip(
        new CElementStateClipPath(m_pCurrent, ePDFFillEvenOdd, RUV::CObjectPtr<DOC::IPath>(pBox.get())));
    // Set directly, not through PushState. Counting it would leave one push too many after the
    // group ends, and a later restore would climb too far.
    m_pCurrent = pClip;
    // The chain holds the group, which keeps it alive while its content is read.
    RUV::CIObjectArray chain(m_GroupChain);
    chain.Add(pGroup);
    // The clip state is the nested root, so elements from the group have a chain that runs up
    // through this level's states.
    m_pNestedExtractor = new CContentExtractor(pGroup, m_iUngrouping, m_pCache, m_pContext, pClip, chain);
    m_pNestedExtractor->m_pUngroupedWork = m_pUngroupedWork;
    // A fixed charge for each group opened, so groups that paint nothing still use up the budget
    // when they are nested or repeated many times.
    AddUngroupedWork(kDescentWork);
    // Needed before OnGetNext asks the nested extractor for elements, since without a reset it has
    // no operator source.
    m_pNestedExtractor->Reset();
}

// --- CExtractor -------------------------------------------------------------------------

CExtractor::CExtractor(bool bFlag, RUV::IErrorContext* pContext)
    : m_pContext(pContext), m_TextHelperCache(pContext), m_bFlag(bFlag)
{
}

CExtractor::~CExtractor()
{
    m_pPageExtractor = nullptr;
    m_TextHelperCache.Clear();
}

void CExtractor::SetDocument(DOC::IDocument* pDocument)
{
    // A null document also drops the page extractor, after which OnGetNext returns nothing.
    m_pDocument = RUV::IsObjectAddress(pDocument) ? pDocument : nullptr;
    if (m_pDocument)
        m_pPageExtractor = m_pDocument->GetPageExtractor(m_pContext);
    else
        m_pPageExtractor = nullptr;
}

void CExtractor::OnReset()
{
    if (m_pPageExtractor)
        m_pPageExtractor->Reset();
}

RUV::CObjectPtr<CContent> CExtractor::OnGetNext()
{
    if (!m_pDocument || !m_pPageExtractor)
        return nullptr;
    RUV::CObjectPtr<DOC::IPage> const pPage = m_pPageExtractor->GetNext();
    if (!pPage)
        return nullptr;
    // The page is wrapped as a content stream only; none of its operators are read here.
    return new CContent(pPage.get());
}

} // namespace Edit
} // namespace PDF
