// The page tree and its pages: Kids, Count and Parent of every node, cycles, each page
// with its boundaries, the objects it refers to, its content, the page-level
// transparency rules of PDF/A-2 and 3, and the page rules of a validation profile.
#include <rudadu/pdfa/pdfvalidator.h>

#include "pdfa/pdfa_objecttests.h"
#include "pdfa/pdfvalidator_internal.h"

#include <rudadu/colour/pdfcolor.h>
#include <rudadu/content/pdfcontent.h>
#include <rudadu/document/pdfdoc.h>
#include <rudadu/document/pdfvaluetypes.h>
#include <rudadu/pdfa/pdfcontentvalidator.h>
#include <rudadu/pdfa/pdfcontextdesc.h>
#include <rudadu/pdfa/pdfvalidator_schema.h>
#include <rudadu/pdfa/pdfvalprofile.h>
#include <rudadu/syntax/pdferror.h>

#include <duzuru/core/ruvlog.h>

#include <cmath>
#include <cstdint>
#include <memory>

namespace PDF {

namespace {

constexpr TPDFErrorCode c_errKids = 0x80410403;
constexpr TPDFErrorCode c_errCount = 0x80410404;
constexpr TPDFErrorCode c_errParent = 0x80410405;
constexpr TPDFErrorCode c_errCycle = 0x80410409;
constexpr TPDFErrorCode c_errNoPages = 0x80410408;
constexpr TPDFErrorCode c_errBoundary = 0x00418315;
constexpr TPDFErrorCode c_errKeyForbidden = 0x00418608;
constexpr TPDFErrorCode c_errNoBlendingSpace = 0x0041861C;
constexpr TPDFErrorCode c_errBlendingSpaceType = 0x0041861D;
constexpr TPDFErrorCode c_errPageSizeList = 0x83510180;
constexpr TPDFErrorCode c_errPageBlank = 0x83510181;
constexpr TPDFErrorCode c_errPageSizeLimit = 0x83510182;
constexpr TPDFErrorCode c_errPageResources = 0x83510183;
constexpr TPDFErrorCode c_errScanSearchable = 0x83510203;
constexpr TPDFErrorCode c_errPageColor = 0x83510210;
constexpr TPDFErrorCode c_errPageTransparency = 0x83510211;

constexpr double c_dMinBoxSide = 3.0;
constexpr double c_dMaxBoxSide = 14400.0;

// The same object: the very pointer, or the same indirect object number.
bool SameObject(CObjectPtr const& a, CObjectPtr const& b)
{
    // Two missing objects are the same, one missing and one given are not. A kid without a Parent
    // entry therefore differs from the node that lists it.
    if (!Given(a) || !Given(b))
        return !Given(a) && !Given(b);
    if (a.get() == b.get())
        return true;
    int const n = a->GetObjNumber();
    // Direct objects share number 0, so two unrelated ones would pass as the same without the
    // first test.
    return n != 0 && n == b->GetObjNumber() && a->GetGenNumber() == b->GetGenNumber();
}

// The millimetres of a side in points, rounded.
int Millimetres(double dPoints)
{
    // 612 points are 215.9 mm, plus 0.5 is 216.4, and floor gives 216.
    return static_cast<int>(std::floor(dPoints * 25.4 / 72.0 + 0.5));
}

// A side difference as the tolerance measures it: relative below 1, else in points.
double Deviation(double dValue, double dReference, double dTolerance)
{
    // The sign is kept, so a limit can tell too large from too small. For 600 against 595 a
    // tolerance of 0.01 sees 5 / 595 = 0.0084 and accepts it, while a tolerance of 4 sees 5 points
    // and does not. A reference of 0 stays in points, which avoids the division.
    double d = dValue - dReference;
    if (dTolerance > 0.0 && dTolerance < 1.0 && dReference != 0.0)
        d /= dReference;
    return d;
}

} // namespace

// ---------------------------------------------------------------------------------------
// The tree

bool CValidator::OnPagesRoot(CObjectPtr const& pRoot)
{
    // The root does not go through OnPages, so its sets, lock and Count are handled here, and no
    // Parent is compared for it. A false from any kid ends the whole walk at once, before the
    // root's Count is compared.
    CObjectNumberGuard const number(this, pRoot);
    CStaticContextDescription const desc(m_pChainTop, "pages");
    ValidateDictionary(&g_pages_root, pRoot, eIssuePdf);
    // Page numbers belong to the walk only: findings after it carry none.
    CRestore<int> const pageNo(m_nPageNo, m_nPageNo);
    // The two sets answer different questions: the path holds only the ancestors of the current
    // node, while the visited set keeps each node met during the walk. Both must start empty, or
    // nodes from an earlier run would count as met before.
    m_pageTreePath.clear();
    m_pageTreeVisited.clear();
    m_nPageTreeDepth = 0;

    CObjectPtr const pKids = pRoot->GetEntry("Kids");
    if (pKids->IsArray()) {
        std::uintptr_t const nKey = KeyOf(pRoot);
        // Entered by hand so that a kid leading back to the root is recognised as a cycle.
        m_pageTreePath.insert(nKey);
        m_pageTreeVisited.insert(nKey);
        // The destructor takes the root off the path on every way out, including the early return
        // when a kid fails.
        struct CLeave {
            std::unordered_set<std::uintptr_t>& m_path;
            std::uintptr_t m_nKey;
            ~CLeave() { m_path.erase(m_nKey); }
        } const leave{m_pageTreePath, nKey};
        CObjectLockGuard const lock(pRoot, false);
        int nSum = 0;
        int const nKids = pKids->GetSize();
        for (int i = 0; i < nKids; ++i) {
            int n = 0;
            if (!OnPages(pKids->GetAt(i), pRoot, n))
                return false;
            nSum += n;
        }
        CObjectPtr const pCount = pRoot->GetEntry("Count");
        // A Count that is missing or no integer is compared as 0.
        if (nSum != (pCount->IsInteger() ? pCount->GetIntegerValue() : 0))
            ReportError(CValidatorErrors::Create(c_errCount, eIssuePdf));
        // A tree with Kids but no pages goes on to the finding below. With Count 3 and empty Kids
        // both findings appear; with Count 0 only the second does.
        if (nSum != 0)
            return true;
    } else if (pRoot->GetEntry("Type")->NameIs("Page")) {
        // A root that is itself a page is checked as the only page, without a parent and without a
        // Count.
        return OnPage(pRoot, CObjectPtr());
    }
    // This writes to the root object itself, so whoever reads its Count later meets the change.
    if (Given(pRoot))
        pRoot->AddEntry("Count", CObjectPtr(new CIntegerObject(0)));
    ReportError(CValidatorErrors::Create(c_errNoPages, eIssuePdf));
    return true;
}

// Returns through nCount the pages found below the node: 1 for a page, 0 for a node that is passed
// over, the sum of the kids otherwise. True means the walk may go on, even after findings; false
// stops it up to the root. The tests for a missing node, the depth, the path and earlier visits
// come before anything is recorded, so their early returns need no undoing.
bool CValidator::OnPages(CObjectPtr const& pNode, CObjectPtr const& pParent, int& nCount)
{
    nCount = 0;
    CObjectNumberGuard const number(this, pNode);
    CStaticContextDescription const desc(m_pChainTop, "pages");
    CObjectPtr const pKids = pNode->GetEntry("Kids");
    // A missing kid is checked as a page (its schema says what is wrong); it is no node
    // that could be met again.
    if (!Given(pNode)) {
        ReportError(CValidatorErrors::Create(c_errParent, eIssuePdf));
        // The missing kid still counts as a page: Kids with one page and one missing entry agree
        // with Count 2.
        nCount = 1;
        return OnPage(pNode, pParent);
    }
    std::uintptr_t const pKey = KeyOf(pNode);
    // Nesting beyond the traverser's bound is taken as a cycle, so that no tree exhausts
    // the stack; the walk ends there.
    if (m_nPageTreeDepth >= c_nMaxDepth) {
        ReportError(CValidatorErrors::Create(c_errKids, eIssuePdf));
        return false;
    }
    // A node on the path from the root: the tree has a cycle. The kid that closes it
    // holds no page of its own and is passed over; ending the walk here left the pages
    // after it unchecked, and a conversion then knew nothing of their fonts (a font
    // they used stayed unembedded).
    if (m_pageTreePath.count(pKey) != 0) {
        // The path has to be tested before the visited set. An ancestor is in both, and in the
        // other order a cycle would be reported as a wrong Parent.
        std::string const object = std::to_string(pNode->GetObjNumber());
        ReportError(CValidatorErrors::Create(c_errCycle, eIssuePdf, "object", object.c_str()));
        return true;
    }
    // A node reached before through another Kids array: its Parent cannot be this
    // parent as well; its pages were counted at the first reach.
    if (!m_pageTreeVisited.insert(pKey).second) {
        // nCount is still 0 here, so the second parent's Count is compared without the shared
        // pages.
        ReportError(CValidatorErrors::Create(c_errParent, eIssuePdf));
        return true;
    }
    m_pageTreePath.insert(pKey);
    // Undoes the path entry and the depth on every return below. The visited entry stays on
    // purpose, since it has to outlast the node. No return may come between this guard and the
    // increment after it, or the depth would drop too far.
    struct CLeave {
        std::unordered_set<std::uintptr_t>& m_path;
        int& m_nDepth;
        std::uintptr_t m_p;
        ~CLeave()
        {
            m_path.erase(m_p);
            --m_nDepth;
        }
    } const leave{m_pageTreePath, m_nPageTreeDepth, pKey};
    ++m_nPageTreeDepth;
    // Kept loaded while on the path, unloaded when done with.
    CObjectLockGuard const lock(pNode, true);

    // Compares the Parent entry with the node whose Kids led here, not with what the Parent claims
    // about itself. The walk goes on after a mismatch.
    if (!SameObject(pNode->GetEntry("Parent"), pParent))
        ReportError(CValidatorErrors::Create(c_errParent, eIssuePdf));

    if (!pKids->IsArray()) {
        // Without Kids the node is a page, whatever its Type says.
        nCount = 1;
        return OnPage(pNode, pParent);
    }
    // Reached only by nodes with Kids; a page gets the checks of its own table in OnPage instead.
    ValidateDictionary(&g_pages, pNode, eIssuePdf);
    int const nKids = pKids->GetSize();
    for (int i = 0; i < nKids; ++i) {
        int n = 0;
        if (!OnPages(pKids->GetAt(i), pNode, n))
            return false;
        nCount += n;
    }
    CObjectPtr const pCount = pNode->GetEntry("Count");
    // Count is compared with the pages below the node, not with the length of Kids: one inner node
    // with 3 pages and one single page need Count 4.
    if (nCount != (pCount->IsInteger() ? pCount->GetIntegerValue() : 0))
        ReportError(CValidatorErrors::Create(c_errCount, eIssuePdf));
    return true;
}

// ---------------------------------------------------------------------------------------
// Pages

CParserContext* CValidator::CreatePageContext(CObjectPtr const& pResources, bool bOwnResources)
{
    // Tells the page's own Resources from inherited ones. The validator and the context each keep
    // the answer.
    m_bPageOwnResources = bOwnResources;
    // The caller takes ownership; OnPage puts the pointer into a unique_ptr at once.
    auto* const pContext = new CContentValidatorContext(m_pDocument, pResources);
    pContext->m_bOwnResources = bOwnResources;
    return pContext;
}

bool CValidator::OnPageBoundaries(CObjectPtr const& pBox, char const* szName)
{
    int const nPart = m_compliance.IsPDFA() ? m_compliance.GetPDFAPart() : 0;
    // Outside PDF/A and under part 1 no limits apply, and an absent box is no finding.
    if (!Given(pBox) || nPart == 1 || nPart == 0)
        return true;
    // As written: a box with its corners swapped has negative sides.
    double a[4] = {0, 0, 0, 0};
    // A missing or non-numeric corner counts as 0, so [0 0 612] has height 0 and is reported.
    for (int i = 0; i < 4; ++i) {
        CObjectPtr const p = pBox->GetAt(i);
        a[i] = p->IsNumber() ? p->GetRealValue() : 0.0;
    }
    double const dWidth = a[2] - a[0];
    double const dHeight = a[3] - a[1];
    // Sides of exactly 3 and 14400 pass. [612 792 0 0] has width -612 and fails the lower limit.
    // One finding is given per box, however many limits it breaks.
    if (dWidth < c_dMinBoxSide || dHeight < c_dMinBoxSide || dWidth > c_dMaxBoxSide || dHeight > c_dMaxBoxSide)
        ReportError(CValidatorErrors::Create(c_errBoundary, eIssuePdf, "name", szName));
    return true;
}

// Runs in a fixed order: dictionary, boxes, thumbnail, annotations, actions, metadata, structure,
// content, then the judgements that need the flags gathered on the way. Findings do not make it
// return false; only failing metadata, viewports or content do, and that false ends the tree walk.
bool CValidator::OnPage(CObjectPtr const& pPage, CObjectPtr const& /*pParent*/)
{
    CObjectNumberGuard const number(this, pPage);
    // Must come before the context description, which takes the new number. A missing kid checked
    // as a page takes a number too.
    ++m_nPageNo;
    CRestore<bool> const inPage(m_bInPage, true);
    CPageContextDescription const desc(m_pChainTop, m_nPageNo);
    ValidateDictionary(&g_page, pPage, eIssuePdf);
    CRestore<CObjectPtr> const currentPage(m_pCurrentPage, pPage);
    bool const bPDFA = m_compliance.IsPDFA();
    int const nPart = bPDFA ? m_compliance.GetPDFAPart() : 0;
    CValProfile* const pProfile = m_pProfile.get();

    static char const* const s_aszBoxes[] = {"MediaBox", "CropBox", "BleedBox", "TrimBox", "ArtBox"};
    // Kept beyond the boundary check, because the content parser and the profile's size rules both
    // need it.
    CObjectPtr const pMediaBox = GetInheritedAttribute(pPage, "MediaBox");
    for (char const* szBox : s_aszBoxes)
        OnPageBoundaries(GetInheritedAttribute(pPage, szBox), szBox);

    std::unique_ptr<CParserContext> const pContext(
        CreatePageContext(GetInheritedAttribute(pPage, "Resources"), Given(pPage->GetEntry("Resources"))));
    // Declared after pContext so that both pointers are put back before the context they point to
    // is destroyed.
    CRestore<CParserContext*> const contentContext(m_pCurrentContentContext, pContext.get());
    CRestore<CParserContext*> const pageContext(m_pPageContext, pContext.get());
    // These flags are members shared with the methods called below, so each page has to reset them
    // before its thumbnail, annotations and content are looked at.
    m_bPageTransparency = false;
    m_bPageBlank = true;
    m_bPageText = false;
    // Without a profile nothing asks for these, and their detection is skipped.
    m_bPageScannedImage = pProfile == nullptr;
    m_bPageColored = pProfile == nullptr;

    CObjectPtr const pThumb = pPage->GetEntry("Thumb");
    if (Given(pThumb)) {
        CObjectNumberGuard const thumbNumber(this, pThumb);
        OnImage(pThumb);
    }
    CObjectPtr const pSeparationInfo = pPage->GetEntry("SeparationInfo");
    if (Given(pSeparationInfo))
        OnColorSpace(pSeparationInfo->GetEntry("ColorSpace"));
    CObjectPtr const pAnnots = pPage->GetEntry("Annots");
    if (pAnnots->IsArray()) {
        int const nAnnots = pAnnots->GetSize();
        for (int i = 0; i < nAnnots; ++i) {
            CObjectPtr const pAnnot = pAnnots->GetAt(i);
            if (Given(pAnnot))
                OnAnnot(pAnnot);
        }
        // Comes after the loop, when all annotations of the page have been through OnAnnot.
        if (m_bPrepareToConvert)
            CheckPageAppearances(pPage);
    }
    CObjectPtr const pAA = pPage->GetEntry("AA");
    if (Given(pAA)) {
        // Reported before the actions' own findings.
        if (bPDFA)
            ReportError(CValidatorErrors::Create(c_errKeyForbidden, eIssueAction, "key", "AA"));
        OnAdditionalAction(pAA);
    }
    CObjectPtr const pMetadata = pPage->GetEntry("Metadata");
    // Leaves the page at once, so its content, the profile rules and the transparency rules are
    // not reached.
    if (Given(pMetadata) && !OnMetadata(pMetadata))
        return false;
    // The elements the page content's MCIDs lead to.
    CObjectPtr pParents;
    CObjectPtr const pStructParents = pPage->GetEntry("StructParents");
    // Only a tagged document is asked for the parents; otherwise pParents stays empty and the
    // content parser is given none.
    if (m_bTagged && pStructParents->IsInteger())
        pParents = OnStructParent(pStructParents->GetIntegerValue(), false, CObjectPtr(), CObjectPtr());
    OnAssociatedFiles(pPage->GetEntry("AF"));
    CObjectPtr const pVP = pPage->GetEntry("VP");
    if (Given(pVP) && !OnViewports(pVP))
        return false;

    bool bResult = true;
    CObjectPtr const pContents = pPage->GetEntry("Contents");
    if (Given(pContents)) {
        CContentContextDescription const contentDesc(m_pChainTop);
        CByteStreamPtr pStream;
        // Unlike failing metadata, unreadable contents only set the result; the profile and
        // transparency checks below still run.
        if (!OnContents(pContents, pStream)) {
            bResult = false;
        } else {
            CRect const rcBox(pMediaBox);
            CObjectPtr const pRotate = GetInheritedAttribute(pPage, "Rotate");
            long long nRotation = pRotate->IsNumber() ? pRotate->Tell() : 0;
            // The remainder keeps the sign, so negative angles need the addition: -90 becomes 270,
            // and 450 becomes 90.
            nRotation %= 360;
            if (nRotation < 0)
                nRotation += 360;
            std::unique_ptr<CContentParser> const pParser(
                OnCreateContentTraverser(pStream.get(), rcBox, static_cast<int>(nRotation)));
            // The traverser may be of another class. The steps particular to a content validator
            // then drop out, while the parsing itself still takes place.
            auto* const pContent = dynamic_cast<CContentValidator*>(pParser.get());
            if (pContent) {
                pContent->SetPageContent(true);
                if (Given(pParents))
                    pContent->SetStructParents(pParents, pPage, CObjectPtr(), CObjectPtr());
            }
            // A traverser that could not be created counts as failed content.
            bResult = pParser && pParser->ParseContent(pContext.get(), false);
            // What the content found joins the page flags.
            if (pParser && !pParser->IsNothingPainted())
                m_bPageBlank = false;
            if (pContent) {
                m_bPageText = m_bPageText || pContent->m_bTextFound;
                // Assigned, not joined like the text and colour flags: the page's content alone
                // decides whether it is a scan, and the starting value lasts only where no content
                // validator ran.
                m_bPageScannedImage = pContent->m_bScannedImageFound;
                m_bPageColored = m_bPageColored || pContent->m_bColorFound;
                // The converter drops the StructParents of content without references.
                if (m_bStrictMode && m_bPrepareToConvert && pContent->HasUnmatchedMCIDs())
                    AddObjFlag(pPage->GetObjNumber(), eObjFlagContent);
            }
        }
    }

    if (pProfile) {
        if (pProfile->m_emptyPage != eCheckNone) {
            // One comparison covers both rules. With the check required, a page with marks is
            // reported; with it prohibited, a blank page is, and "not " goes into the message.
            bool const bMustBeBlank = pProfile->m_emptyPage == eCheckRequired;
            if (m_bPageBlank != bMustBeBlank)
                ReportError(CValidatorErrors::Create(c_errPageBlank, eIssueProfile, "neg", bMustBeBlank ? "" : "not "));
        }
        if (pProfile->m_bProhibitColor && m_bPageColored)
            ReportError(CValidatorErrors::Create(c_errPageColor, eIssueProfile));
        if (pProfile->m_bProhibitTransparency && m_bPageTransparency)
            ReportError(CValidatorErrors::Create(c_errPageTransparency, eIssueProfile));
        // Text is asked for only where the page was found to be a scan. The text flag may stem
        // from anything handled above, not just from the content.
        if (m_bPageScannedImage)
            CValProfile::DoCheck(pProfile->m_ocrText, m_bPageText, c_errScanSearchable, this);

        CRect const rcMedia(pMediaBox);
        double const dWidth = std::fabs(rcMedia.right - rcMedia.left);
        double const dHeight = std::fabs(rcMedia.top - rcMedia.bottom);
        // Sorting the sides makes the orientation irrelevant: 842 x 595 and 595 x 842 both give s
        // = 595 and l = 842. The sizes of the profile are therefore matched with their width as
        // the shorter side.
        double const s = dWidth < dHeight ? dWidth : dHeight;
        double const l = dWidth < dHeight ? dHeight : dWidth;
        double const t = pProfile->m_dSizeTolerance;
        auto sizeFinding = [&](TPDFErrorCode code) {
            RUV::CContextError* const pError = CValidatorErrors::Create(code, eIssueProfile);
            // Width in the message is the shorter side, even for a landscape page.
            pError->GetProperties().Add("width", Millimetres(s));
            pError->GetProperties().Add("height", Millimetres(l));
            ReportError(pError);
        };
        int const nSizes = pProfile->m_pageSizes.size();
        if (nSizes > 0) {
            bool bMatch = false;
            for (int i = 0; i < nSizes && !bMatch; ++i) {
                RUV::CSize const& size = pProfile->m_pageSizes[i];
                double const ds = Deviation(s, size.width, t);
                double const dl = Deviation(l, size.height, t);
                // The bounds are inclusive and both sides must fit the same entry: with t = 5, a
                // page of 595 x 842 matches 600 x 840 through deviations of -5 and 2.
                bMatch = ds >= -t && ds <= t && dl >= -t && dl <= t;
            }
            if (!bMatch)
                sizeFinding(c_errPageSizeList);
        }
        RUV::CSize const& max = pProfile->m_maxPageSize;
        // A zero in either dimension switches the limit off.
        if (max.width != 0.0 && max.height != 0.0) {
            // Only the upper side is tested; a smaller page has a negative deviation and passes.
            if (Deviation(s, max.width, t) > t || Deviation(l, max.height, t) > t)
                sizeFinding(c_errPageSizeLimit);
        }
        if (pProfile->m_requirePageResources != eCheckNone) {
            bool const bRequired = pProfile->m_requirePageResources == eCheckRequired;
            // True in two cases: required and absent, or prohibited and present. The page's own
            // entry counts, not an inherited one.
            if (bRequired == !Given(pPage->GetEntry("Resources")))
                ReportError(
                    CValidatorErrors::Create(c_errPageResources, eIssueProfile, "neg", bRequired ? "" : "not "));
        }
    }

    CObjectPtr const pGroup = pPage->GetEntry("Group");
    OnGroup(pGroup);

    if (nPart == 2 || nPart == 3) {
        // A blending space is demanded only if the page has transparency and no output intent
        // profile exists. The flag is read this late because the content and the group have been
        // handled by now.
        if (m_bPageTransparency && !Given(m_pOutputIntentProfile)) {
            CObjectPtr const pCS = pGroup->GetEntry("CS");
            if (!pGroup->GetEntry("S")->NameIs("Transparency") || !Given(pCS)) {
                ReportError(CValidatorErrors::Create(c_errNoBlendingSpace, eIssueColor));
            } else {
                // The document owns the space.
                CColorSpace* const pSpace = CColorSpace::Create(m_pDocument, pCS);
                // A space that cannot be created gives two findings, the bad type and the lack of
                // a usable space. One that exists but does not suit blending gives only the first.
                if (!pSpace) {
                    ReportError(CValidatorErrors::Create(c_errBlendingSpaceType, eIssueColor));
                    ReportError(CValidatorErrors::Create(c_errNoBlendingSpace, eIssueColor));
                } else if (!IsBlendingSpace(pSpace)) {
                    ReportError(CValidatorErrors::Create(c_errBlendingSpaceType, eIssueColor));
                }
            }
        }
        if (Given(pPage->GetEntry("PresSteps")))
            ReportError(CValidatorErrors::Create(c_errKeyForbidden, eIssuePdf, "key", "PresSteps"));
    }
    return bResult;
}

} // namespace PDF
