// Outline items and the open action of an assembled output made from page numbers and
// coordinates of the page as displayed, and the input's outline copied for pages that
// an earlier range copied.
#include <rudadu/splmrg/pdfsplmrg.h>

#include <rudadu/document/pdfoutline.h>
#include <rudadu/document/pdfpage.h>
#include <rudadu/document/pdfpagetree.h>
#include <rudadu/syntax/pdferror.h>
#include <rudadu/syntax/pdffile.h>

#include <duzuru/core/ruvlog.h>

namespace PDF {

namespace {

// Builds destination arrays from displayed coordinates and hangs them on the catalog or on new
// outline items. SetOpenAction and AddOutlineItem both go through MakeDestination, where an unset
// object means the arguments were refused. AddOutlineItem and CopyOutlines both find their parent
// node through GetOutlineLevel. CopyOutlines checks its range and locks the output pages, then
// leaves the walk over the input's outline to OnCopyOutlines.
constexpr TPDFErrorCode c_errArgument = 0x80300052u;

bool IsSet(CObjectPtr const& p)
{
    return RUV::IsObjectAddress(p.get());
}

CObjectPtr Real(double d)
{
    return CObjectPtr(new CRealObject(d));
}

void ReportArgument(RUV::IErrorContext* pContext, char const* szArgument)
{
    RUV::IErrorContext::ReportError(pContext, new CError(c_errArgument, 0, "argument", szArgument));
}

// Indexed by iFitType, so the order must match the cases in MakeDestination.
char const* const c_aFitNames[] = {"XYZ", "Fit", "FitH", "FitV", "FitR", "FitB", "FitBH", "FitBV"};

} // namespace

// The array holds the page object, the fit name and then the operands of that fit. It is attached
// to nothing here; that is left to the caller. An unknown fit type or a page outside 1 to the page
// count gives an unset object.
CObjectPtr CSplMrgOutputDocument::MakeDestination(int nPage, double dLeft, double dBottom, double dRight,
                                                  double dTop, double dZoom, int iFitType)
{
    if (iFitType < 0 || iFitType > 7 || nPage < 1 || nPage > GetPageCount())
        return CObjectPtr();
    CPage const page = PDF::CDocument::GetPage(nPage);
    CObjectPtr const pPage = page;
    if (!IsSet(pPage))
        return CObjectPtr();
    CObjectPtr const pDest(new CArrayObject());
    pDest->Add(pPage);
    pDest->Add(CObjectPtr(new CNameObject(c_aFitNames[iFitType])));
    // Any multiple of 90 counts as its turn (-90 reads as 270).
    int const nRotate = ReduceAngle(page.GetRotate());
    bool const bUpright = nRotate == 0 || nRotate == 180;
    bool const bTurned = nRotate == 90 || nRotate == 270;
    CRect crop;
    page.GetCropBox(crop);
    // Size of the crop box before rotation; on a page turned by 90 or 270 the displayed width is
    // dHeight.
    double const dWidth = crop.right - crop.left;
    double const dHeight = crop.top - crop.bottom;
    CVector point;
    switch (iFitType) {
    case 0:
        page.ConvertPoint(CVector(dLeft, dTop), point, true);
        pDest->Add(Real(point.x));
        pDest->Add(Real(point.y));
        pDest->Add(Real(dZoom));
        break;
    case 2:
    case 6:
        // A horizontal line on the display needs one coordinate. With a 600 by 800 crop box turned
        // by 90, the page shows 800 wide, so (800, dTop) is converted. The line then runs
        // vertically in page space, which is why x is kept instead of y.
        page.ConvertPoint(CVector(bUpright ? dWidth : dHeight, dTop), point, true);
        if (bUpright)
            pDest->Add(Real(point.y));
        else if (bTurned)
            pDest->Add(Real(point.x));
        break;
    case 3:
    case 7:
        // The vertical counterpart: the point lies on the displayed top edge, at height 600 for
        // that same turned page, and y is kept when the page is turned.
        page.ConvertPoint(CVector(dLeft, bUpright ? dHeight : dWidth), point, true);
        if (bUpright)
            pDest->Add(Real(point.x));
        else if (bTurned)
            pDest->Add(Real(point.y));
        break;
    case 4: {
        CRect in;
        in = RUV::CRect(dLeft, dBottom, dRight, dTop);
        // Lets the caller give opposite corners in either order.
        in.Normalize();
        CRect out;
        page.ConvertRect(in, out, true);
        pDest->Add(Real(out.left));
        pDest->Add(Real(out.bottom));
        pDest->Add(Real(out.right));
        pDest->Add(Real(out.top));
        break;
    }
    // Fit and FitB (1 and 5) take no operands, so the array ends after the name.
    default:
        break;
    }
    return pDest;
}

bool CSplMrgOutputDocument::SetOpenAction(int nPage, double dLeft, double dBottom, double dRight, double dTop,
                                          double dZoom, int iFitType)
{
    CObjectPtr const pDest = MakeDestination(nPage, dLeft, dBottom, dRight, dTop, dZoom, iFitType);
    CObjectPtr const& pCatalog = GetCatalog();
    if (!IsSet(pDest) || !IsSet(pCatalog))
        return false;
    // A destination array may stand directly as the open action, without an action dictionary
    // around it.
    pCatalog->AddEntry("OpenAction", pDest);
    return true;
}

// Level 0 is the outline root, and each further level steps to the last child: level 2 is the last
// child of the root's last child. Null means that the outline does not reach that deep at its end.
COutline* CSplMrgOutputDocument::GetOutlineLevel(int nLevel)
{
    if (nLevel < 0)
        return nullptr;
    COutline* pNode = GetOutlines();
    for (int i = 0; i < nLevel && pNode; ++i)
        pNode = pNode->GetLast();
    return pNode;
}

// Title, level and destination are checked before CreateObject, so a refused argument leaves no
// stray item object in the output file.
bool CSplMrgOutputDocument::AddOutlineItem(unsigned short const* szTitle, int nPage, double dLeft, double dBottom,
                                           double dRight, double dTop, double dZoom, int iFitType, int nLevel,
                                           bool bOpen)
{
    RUV::IErrorContext* const pContext = PDF::CDocument::GetErrorContext();
    if (!szTitle || !*szTitle) {
        ReportArgument(pContext, "text");
        return false;
    }
    COutline* const pNode = GetOutlineLevel(nLevel);
    if (!pNode) {
        ReportArgument(pContext, "level");
        return false;
    }
    CObjectPtr const pDest = MakeDestination(nPage, dLeft, dBottom, dRight, dTop, dZoom, iFitType);
    if (!IsSet(pDest)) {
        ReportArgument(pContext, "destination");
        return false;
    }
    CFile* const pFile = GetFile();
    CObjectPtr const pObject = pFile ? pFile->CreateObject(0, 0, 1) : CObjectPtr();
    if (!IsSet(pObject))
        return false;
    CObjectPtr const pDictionary(new CDictionaryObject());
    pDictionary->AddEntry("Dest", pDest);
    pDictionary->AddEntry("Title", CObjectPtr(new CStringObject(CTextString(szTitle))));
    pObject->SetValueObject(pDictionary);
    RUV::CObjectPtr<COutlineItem> const pItem(new COutlineItem(pObject.get(), this));
    pItem->SetOpen(bOpen);
    pNode->AddChild(pItem.get());
    CObjectPtr const& pCatalog = GetCatalog();
    // Shows the outline panel on opening, but only if no page mode has been set already.
    if (IsSet(pCatalog) && pCatalog->GetIndex("PageMode") < 0)
        pCatalog->AddEntry("PageMode", CObjectPtr(new CNameObject("UseOutlines")));
    return true;
}

// Pages of the range without a copy in the output are logged and skipped; the call fails for them
// only when none of the range has been copied.
bool CSplMrgCopier::CopyOutlines(int nFirst, int nLast, int nLevel)
{
    if (!OnCopyFileversion(-1))
        return false;
    COutline* const pNode = m_pSplMrgOutput->GetOutlineLevel(nLevel);
    if (!pNode) {
        ReportCopierError(c_errArgument, "level");
        return false;
    }
    int const nCount = m_pSplMrgInput->GetPageCount();
    if (nFirst < 1 || nFirst > nCount) {
        ReportCopierError(c_errArgument, "first page");
        return false;
    }
    bool bReplaced = false;
    // Zero, a negative number or one past the end means the last page: with 10 pages, 4 to 0
    // becomes 4 to 10.
    if (nLast <= 0 || nLast > nCount) {
        nLast = nCount;
        bReplaced = true;
    }
    if (nFirst > nLast) {
        ReportCopierError(c_errArgument, bReplaced ? "page range" : "last page");
        return false;
    }
    CBTree* const pTree = m_pSplMrgInput->GetPageTree();
    std::vector<CObjectPtr> locked;
    for (int n = nFirst; n <= nLast; ++n) {
        CObjectPtr const pPage = pTree ? pTree->GetPage(n) : CObjectPtr();
        CObjectPtr const pOut = IsSet(pPage) && pPage->IsReference() && m_pOutputFile
                                    ? m_pOutputFile->GetOutputObject(m_pInputFile, pPage->GetObjNumber())
                                    : CObjectPtr();
        if (!IsSet(pOut)) {
            RUV_LOG_ERROR("Unable to copy outlines of page {:d}, because page has not been copied yet.", n);
            continue;
        }
        pOut->Lock();
        locked.push_back(pOut);
    }
    if (locked.empty()) {
        ReportCopierError(c_errArgument, "page range");
        return false;
    }
    try {
        // The result is not needed: an input without an outline also counts as success. The whole
        // range is passed on, not just the pages locked above.
        OnCopyOutlines(pNode, nFirst, nLast);
    } catch (...) {
        // The locks must be released on this path too, or the output pages would stay locked after
        // the exception.
        for (CObjectPtr const& p : locked)
            p->Unlock();
        throw;
    }
    for (CObjectPtr const& p : locked)
        p->Unlock();
    return true;
}

} // namespace PDF
