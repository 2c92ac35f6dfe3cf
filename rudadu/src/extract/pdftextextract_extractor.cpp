// The content extractor: the page's content with the forms and coloured tiling patterns
// it uses entered as nested streams of the one parser, pulled item by item.
#include <rudadu/extract/pdftextextract.h>

#include <rudadu/annotation/pdfwidget.h>
#include <rudadu/document/pdfannotation.h>
#include <rudadu/document/pdfdoc.h>
#include <rudadu/image/pdfimage.h>
#include <rudadu/splmrg/pdfsplmrg.h>
#include <rudadu/syntax/pdffile.h>
#include <rudadu/syntax/pdfobject.h>
#include <rudadu/syntax/pdfscanner.h>

#include <duzuru/core/ruvbufferedstream.h>
#include <duzuru/core/ruvlog.h>

#include <cstring>
#include <string>
#include <vector>

namespace PDF {

namespace {

// Pulls text, images and paths out of a page by running the base parser one operator at a time and
// switching its scanner and context whenever a form, a coloured tiling pattern or an annotation
// appearance is entered. An operator callback only prepares a nested stream: it saves the graphics
// state and leaves a pending context, and the pull loop pushes it once the operator has returned.
// When a nested stream ends, its level is popped and the parent goes on where it stopped. After
// the page content come the annotations, one for each time the page level runs dry. Save depth,
// marked-content depth and object locks are recorded per level, so that each level can be undone
// exactly.
constexpr TPDFErrorCode kErrFormContainsItself = 0x8041080E;

} // namespace

CContentExtractor::CContentExtractor(CDocument* pDocument, RUV::IBasicStream<unsigned char>* pStream,
                                     CRect const& rcPage, int nRotation)
    : CContentParserEx(pDocument, pStream, rcPage, nRotation)
{
    m_Levels.reserve(c_nInitialLevels);
}

// Unwinds like the pull loop does, innermost level first: each Pop deletes the nested scanner and
// context, puts the parent's back and unlocks the object entered.
CContentExtractor::~CContentExtractor()
{
    while (m_nDepth > 0) {
        Pop();
        if (!m_GraphicsStateStack.empty())
            CContentParser::OnRestore();
    }
    ReleasePending();
    m_CurrentXObject = CObjectPtr();
}

// The pending context is owned here until Push hands it to m_pContext and sets the pointer to
// null, so calling this after a Push deletes nothing.
void CContentExtractor::ReleasePending()
{
    delete m_pPendingContext;
    m_pPendingContext = nullptr;
    m_pPendingStream = CByteStreamPtr();
}

// Levels are popped before the state stack is cleared, because Pop compares the save depth with
// the one recorded at entry.
void CContentExtractor::Reset(bool bApplyPageTransform)
{
    while (m_nDepth > 0) {
        Pop();
        if (!m_GraphicsStateStack.empty())
            CContentParser::OnRestore();
    }
    ReleasePending();
    m_GraphicsStateStack.clear();
    m_nUnstoredSaves = 0;
    m_GraphicsState.Clear();
    m_iAnnotation = 0;
    CContentParserEx::Reset(bApplyPageTransform);
    // Read after the base has set up the page's matrix: OnPattern needs it as the base of pattern
    // space for patterns selected at page level, whatever the content has since done to the CTM.
    m_PageCTM = m_GraphicsState.m_ctm;
}

// Each nested context is created with the page of the one before it, so the page can be found at
// any depth. A null context or one of another type gives an empty CPage.
CPage CContentExtractor::GetContextPage() const
{
    auto const* p = dynamic_cast<CExtractorContext const*>(m_pContext);
    return p ? p->m_Page : CPage();
}

// --- Pulls -----------------------------------------------------------------------------

CText* CContentExtractor::GetNextText(bool bDetach)
{
    SetWanted(true, false, false);
    m_Current.Clear();
    for (;;) {
        int const r = GetNextOperator();
        CText* pText = m_Current.m_pText;
        // The item is looked at before the return code, so a run delivered together with the end
        // of the content is not lost. Empty runs are passed over.
        if (pText && pText->m_nLength > 0) {
            pText->m_MCID = m_Current.m_MCID;
            // Detached, the run belongs to the caller. Otherwise it stays in m_Current, which the
            // next pull clears, so the caller must be done with it by then.
            if (bDetach)
                m_Current.m_pText = nullptr;
            return pText;
        }
        if (r == c_nEndOfContent || r == c_nAborted)
            return nullptr;
    }
}

CImage* CContentExtractor::GetNextImage()
{
    SetWanted(false, true, false);
    m_Current.Clear();
    for (;;) {
        int const r = GetNextOperator();
        if (m_Current.m_pImage) {
            m_Current.m_pImage->SetMCID(m_Current.m_MCID);
            return m_Current.m_pImage;
        }
        if (r == c_nEndOfContent || r == c_nAborted)
            return nullptr;
    }
}

RUV::IBasicStream<unsigned char>* CContentExtractor::GetNextPath()
{
    SetWanted(false, false, true);
    m_Current.Clear();
    for (;;) {
        int const r = GetNextOperator();
        if (m_Current.m_pPath)
            return m_Current.m_pPath.get();
        if (r == c_nEndOfContent || r == c_nAborted)
            return nullptr;
    }
}

int CContentExtractor::GetNextObject()
{
    SetWanted(true, true, true);
    m_Current.Clear();
    for (;;) {
        int const r = GetNextOperator();
        int const kind = GetObject();
        if (kind != eObjectNone) {
            if (kind == eObjectText)
                m_Current.m_pText->m_MCID = m_Current.m_MCID;
            else if (kind == eObjectImage)
                m_Current.m_pImage->SetMCID(m_Current.m_MCID);
            return kind;
        }
        if (r == c_nEndOfContent || r == c_nAborted)
            return eObjectNone;
    }
}

// Steps over the ends of nested streams, so that callers see end or abort only when the page level
// and its annotations have nothing more to give.
int CContentExtractor::GetNextOperator()
{
    for (;;) {
        if (!m_pScanner)
            return c_nEndOfContent;
        int const r = CContentParserEx::GetNextOperator();
        // Checked before the return code: the invoking operator is reported as usual, and the next
        // call reads from the nested stream. Pushing any earlier would replace the scanner while
        // the parser is still inside that operator.
        if (m_pPendingContext) {
            Push();
            return r;
        }
        if (r != c_nEndOfContent && r != c_nAborted)
            return r;
        if (m_nDepth > 0) {
            // The nested stream has ended: the parent goes on.
            Pop();
            // Undoes the save made by Prepare. The test is needed because an annotation's
            // appearance is entered without a save, so the stack may be empty here.
            if (!m_GraphicsStateStack.empty())
                CContentParser::OnRestore();
            continue;
        }
        // What the page content left open does not cover the annotations.
        LeaveMarkedContent(0);
        // After a visited annotation the loop goes round again and reads its appearance if one was
        // entered. An abort takes the same way out as an end, level by level.
        if (!m_bExtractAnnotations || !VisitNextAnnotation())
            return r;
    }
}

bool CContentExtractor::VisitNextAnnotation()
{
    CPage const page = GetContextPage();
    int const nCount = page.GetAnnotCount();
    while (m_iAnnotation < nCount) {
        // The index moves on before any test, so a skipped annotation is not met again.
        CAnnotation* const pAnnot = page.GetAnnot(m_iAnnotation++);
        if (!pAnnot)
            continue;
        if (m_bVisibleAnnotationsOnly && !pAnnot->IsVisible(false))
            continue;
        // Every annotation costs like a form: a page of many thousands stays bounded.
        if (!ChargeWork(c_nFormWork))
            break;
        ProcessAnnotation(*pAnnot);
        return true;
    }
    // With no annotation left, or the work allowance used up, the flags no longer describe one.
    m_iAnnotFlags = -1;
    return false;
}

// Tells whether generating an appearance could yield something the current pull wants. A pull for
// text alone, for instance, generates none for a highlight but does for a free text annotation.
bool CContentExtractor::MayCreateAppearance(int nType) const noexcept
{
    switch (nType) {
    case CAnnotation::eAnnotText:
    case CAnnotation::eAnnotLink:
    case CAnnotation::eAnnotLine:
    case CAnnotation::eAnnotSquare:
    case CAnnotation::eAnnotCircle:
    case CAnnotation::eAnnotPolygon:
    case CAnnotation::eAnnotPolyLine:
    case CAnnotation::eAnnotHighlight:
    case CAnnotation::eAnnotUnderline:
    case CAnnotation::eAnnotSquiggly:
    case CAnnotation::eAnnotStrikeOut:
    case CAnnotation::eAnnotCaret:
    case CAnnotation::eAnnotInk:
        // Their appearances hold paths only.
        return m_bPathsWanted;
    case CAnnotation::eAnnotFreeText:
    case CAnnotation::eAnnotStamp:
    case CAnnotation::eAnnotWidget:
        return m_bPathsWanted || m_bTextWanted;
    case CAnnotation::eAnnotPopup:
        return false;
    default:
        return true;
    }
}

void CContentExtractor::ProcessAnnotation(CAnnotation& annot)
{
    // The generator may change the state it is given: keep a copy.
    char const* szState = annot.GetAppearanceState();
    CObjectPtr pAppearance = annot.GetAppearance(eAnnotAPNormal, szState);
    if (MayCreateAppearance(annot.GetType()) &&
        NeedsNewAppearance(annot, pAppearance, GetNeedAppearances(m_pDocument))) {
        bool const bState = szState != nullptr;
        std::string const state(bState ? szState : "");
        annot.CreateAppearance(eAnnotAPNormal, bState ? state.c_str() : nullptr, true);
        // Both are fetched again, since generating may have replaced the state name and the
        // appearance.
        szState = annot.GetAppearanceState();
        pAppearance = annot.GetAppearance(eAnnotAPNormal, szState);
    }
    m_iAnnotFlags = annot.GetFlags();

    bool bEntered = false;
    if (RUV::IsObjectAddress(pAppearance.get()) && pAppearance->IsStream() && !pAppearance->IsLocked() &&
        m_nDepth < c_nMaxLevels) {
        CByteStreamPtr const pContent = pAppearance->GetDecodedStream();
        if (pContent.IsValid()) {
            CRect const& rect = annot.GetRect();
            double const w = rect.right - rect.left;
            double const h = rect.top - rect.bottom;
            CObjectPtr const pBBox = pAppearance->GetEntry("BBox");
            RUV::CRect tb = pBBox->IsArray() ? RUV::CRect(CRect(pBBox)) : RUV::CRect(0, 0, w, h);
            CObjectPtr const pMatrix = pAppearance->GetEntry("Matrix");
            CTransformMatrix const M =
                pMatrix->IsArray() && pMatrix->GetSize() == 6 ? CTransformMatrix(pMatrix) : CTransformMatrix::Identity;
            // From here tb is the box after the form's own matrix, which is what has to fit the
            // annotation's rectangle.
            static_cast<RUV::CTransformMatrix const&>(M).Transform(tb);
            double const tw = tb.right - tb.left;
            double const th = tb.top - tb.bottom;
            // For a box of 0 to 100 by 0 to 50, an identity matrix and a rectangle from (200, 700)
            // to (250, 725), both scales are 0.5 and the offset is (200, 700), so the corner (100,
            // 50) lands on (250, 725). A box without width or height gets scale 0 instead of a
            // division by zero.
            double const sx = tw != 0 ? w / tw : 0;
            double const sy = th != 0 ? h / th : 0;
            // The appearance mapped onto its rectangle, in the page's own coordinates.
            CTransformMatrix ctm(sx, 0, 0, sy, rect.left - tb.left * sx, rect.bottom - tb.bottom * sy);
            ctm.Concatenate(M);
            // The page may have ended with any state in force; the appearance must inherit none of
            // it.
            m_GraphicsState.Clear();
            m_GraphicsState.m_ctm = ctm;
            // The appearance starts outside any text or path object of the page.
            m_iGraphicsObject = ePageDescription;
            m_bPathOpen = false;
            // Operands left over from the page would otherwise be taken by the appearance's first
            // operator.
            while (m_nOperands > 0)
                m_aOperands[--m_nOperands].Clear();
            m_bStateChanged = m_bPositionChanged = m_bColorChanged = true;
            ReleasePending();
            m_pPendingContext = new CExtractorContext(m_pDocument, pAppearance->GetEntry("Resources"), GetContextPage());
            m_pPendingContext->m_InitialState = m_GraphicsState;
            m_pPendingContext->m_Object = pAppearance;
            m_pPendingStream = pContent;
            // Must be set before Push, which records and locks m_CurrentXObject as the object
            // being entered.
            m_CurrentXObject = pAppearance;
            Push();
            bEntered = true;
        }
    }

    if (!m_bTextWanted)
        return;
    // Without a state name, only a widget whose appearance could not be entered gives text here:
    // its field value, possibly inherited. With an appearance entered, the value would risk coming
    // out twice. A non-empty state name is itself added as text, and an empty one adds nothing.
    if (!szState) {
        if (!annot.IsWidget() || bEntered)
            return;
        CObjectPtr const pValue = GetInheritedAttr("V", annot.GetObject());
        if (!RUV::IsObjectAddress(pValue.get()) || !pValue->IsString() || pValue->GetStringValue().GetLength() == 0)
            return;
        CTextString const value(pValue->GetStringValue());
        AddAnnotationText(annot, value.GetUnicode(), false);
    } else if (*szState) {
        // One unit per byte of the name and one for the terminating zero: "Yes" gets 4.
        size_t const nUnits = std::strlen(szState) + 1;
        std::vector<unsigned short> name(nUnits, 0);
        CName::Name2UTF16(name.data(), static_cast<unsigned long>(nUnits), szState);
        AddAnnotationText(annot, name.data(), true);
    }
}

// Queues a string as a text run of its own at the lower left corner of the annotation. The
// characters have no advance, so the run ends where it starts.
void CContentExtractor::AddAnnotationText(CAnnotation const& annot, unsigned short const* pText, bool bDefaultFont)
{
    if (!pText || !*pText)
        return;
    CContentFifo::CFifoEntry* const p = m_Fifo.ShiftIn();
    p->m_iAnnotFlags = annot.GetFlags();
    if (bDefaultFont && m_pDocument)
        p->m_GraphicsState.m_pFont = m_pDocument->GetDefaultFont();
    auto* const pRun = new CText(static_cast<CFont*>(nullptr));
    p->m_pText = pRun;
    for (unsigned short const* q = pText; *q; ++q) {
        unsigned short u = *q;
        // Values keep their line breaks (CR LF and CR as LF) and tabs; other control
        // characters are no text, and a form feed would end the page for the reader.
        if (u == '\r') {
            // Looking one unit ahead stays inside the string, because the current unit is not the
            // terminating zero. "A", CR, LF, "B", CR, "C" becomes three lines, not four.
            if (q[1] == '\n')
                continue;
            u = '\n';
        }
        if ((u < 0x20 && u != '\n' && u != '\t') || (u >= 0x7F && u <= 0x9F))
            continue;
        if (!pRun->Append(u, 0, 0))
            break;
    }
    // The entry is already in the queue, so its pointer must be cleared along with the deleted
    // run.
    if (pRun->m_nLength == 0) {
        delete pRun;
        p->m_pText = nullptr;
        return;
    }
    CRect const& rect = annot.GetRect();
    pRun->SetTextMatrix(CTransformMatrix(1, 0, 0, 1, rect.left, rect.bottom));
    pRun->m_dEndX = rect.left;
    pRun->m_dEndY = rect.bottom;
    // An empty item after the run: text of the appearance never joins it.
    m_Fifo.ShiftIn();
}

// --- Nested streams --------------------------------------------------------------------

void CContentExtractor::Push()
{
    if (!m_pPendingContext)
        return;
    if (static_cast<int>(m_Levels.size()) <= m_nDepth)
        m_Levels.resize(m_nDepth + 1);
    // Taken after the resize, which may move the levels and would leave an earlier reference
    // dangling.
    _XObjectStack& level = m_Levels[m_nDepth];
    level.m_pContext = m_pContext;
    level.m_pScanner = m_pScanner;
    // This depth already includes the save made by Prepare, so Pop stops just above it and leaves
    // that one to its caller.
    level.m_nStateDepth = GetSaveDepth();
    level.m_nMarkedDepth = GetMarkedDepth();
    // The level keeps the object being entered, not its parent. The lock lasts until Pop and is
    // how a form or pattern that leads back to itself is noticed.
    level.m_XObject = m_CurrentXObject;
    level.m_bLocked = RUV::IsObjectAddress(m_CurrentXObject.get()) && m_CurrentXObject->Lock();
    // Assigned directly: the state already is the one the nested stream starts from.
    m_pContext = m_pPendingContext;
    m_pPendingContext = nullptr;
    CFile* pFile = m_pDocument ? m_pDocument->GetFile() : nullptr;
    TPDFCompliance const compliance = pFile ? pFile->GetValidateCompliance().GetCompliance() : 0;
    RUV::CObjectPtr<RUV::CBufferedInputStream> const pInput(
        new RUV::CBufferedInputStream(m_pPendingStream.get(), false, 8192));
    m_pScanner = new CScanner(pInput.get(), this, compliance);
    m_pScanner->GetToken();
    m_pPendingStream = CByteStreamPtr();
    ++m_nDepth;
}

// Undoes one Push but not the save before it; callers follow with OnRestore. If a form was entered
// at depth 3 and leaves one save open, Pop goes from 4 back to 3 and the caller's restore to 2,
// the depth before the form.
void CContentExtractor::Pop()
{
    if (m_nDepth <= 0)
        return;
    --m_nDepth;
    _XObjectStack& level = m_Levels[m_nDepth];
    delete m_pScanner;
    m_pScanner = level.m_pScanner;
    level.m_pScanner = nullptr;
    delete m_pContext;
    m_pContext = level.m_pContext;
    level.m_pContext = nullptr;
    if (level.m_bLocked)
        level.m_XObject->Unlock();
    level.m_bLocked = false;
    level.m_XObject = CObjectPtr();
    if (GetSaveDepth() > level.m_nStateDepth) {
        RUV_LOG_ERROR("Unbalanced save/restore.");
        while (GetSaveDepth() > level.m_nStateDepth)
            CContentParser::OnRestore();
    }
    // Marked content (an ActualText span) left open ends with its stream.
    LeaveMarkedContent(level.m_nMarkedDepth);
    // The level below holds the object whose content now goes on; at page level there is none.
    m_CurrentXObject = m_nDepth > 0 ? m_Levels[m_nDepth - 1].m_XObject : CObjectPtr();
    // The invoking operator stood outside any text or path object.
    m_iGraphicsObject = ePageDescription;
    m_bPathOpen = false;
    while (m_nOperands > 0)
        m_aOperands[--m_nOperands].Clear();
}

// Sets up entry into a form or pattern cell without switching streams, which is left to Push. A
// stream that cannot be decoded is refused before the save, so nothing has to be undone.
bool CContentExtractor::Prepare(CObjectPtr const& pObject, CTransformMatrix const* pMatrix)
{
    CByteStreamPtr const pStream = pObject->GetDecodedStream();
    if (!pStream.IsValid())
        return false;
    CObjectPtr pResources = pObject->GetEntry("Resources");
    // An object without resources of its own uses those of the stream that invoked it.
    if (!RUV::IsObjectAddress(pResources.get()) && m_pContext)
        pResources = m_pContext->m_Resources;
    CContentParser::OnSave();
    if (pMatrix)
        CContentParserEx::OnCTM(*pMatrix);
    ReleasePending();
    m_pPendingContext = new CExtractorContext(m_pDocument, pResources, GetContextPage());
    // Copied after the matrix is applied: patterns selected inside the nested stream take this CTM
    // as their base.
    m_pPendingContext->m_InitialState = m_GraphicsState;
    m_pPendingContext->m_Object = pObject;
    m_pPendingStream = pStream;
    m_CurrentXObject = pObject;
    return true;
}

void CContentExtractor::OnInvokeFormXObject(char const* szName)
{
    CObjectPtr const pXObject = m_pContext ? m_pContext->m_Resources.GetXObject(m_pDocument, szName) : CObjectPtr();
    if (!RUV::IsObjectAddress(pXObject.get()))
        return;
    // If form A draws B and B draws A, the second A is still locked and is reported, not entered.
    // A form drawn twice in a row is entered both times, as Pop unlocks it in between.
    if (pXObject->IsLocked() || m_nDepth >= c_nMaxLevels) {
        ReportName(kErrFormContainsItself, szName);
        return;
    }
    if (!ChargeWork(c_nFormWork))
        return;
    CObjectPtr const pMatrix = pXObject->GetEntry("Matrix");
    if (RUV::IsObjectAddress(pMatrix.get())) {
        CTransformMatrix const matrix(pMatrix);
        Prepare(pXObject, &matrix);
    } else {
        Prepare(pXObject, nullptr);
    }
}

void CContentExtractor::OnFillColor(CColor const& color, char const* szPattern)
{
    // The base goes first, since the pattern is read from the graphics state afterwards. The cell
    // is entered when the pattern is selected, not when something is painted with it.
    CContentParserEx::OnFillColor(color, szPattern);
    if (szPattern && RUV::IsObjectAddress(m_GraphicsState.m_fillPattern.get()))
        OnPattern(m_GraphicsState.m_fillPattern.get());
}

void CContentExtractor::OnStrokeColor(CColor const& color, char const* szPattern)
{
    CContentParserEx::OnStrokeColor(color, szPattern);
    if (szPattern && RUV::IsObjectAddress(m_GraphicsState.m_strokePattern.get()))
        OnPattern(m_GraphicsState.m_strokePattern.get());
}

// Only coloured tiling patterns are entered: pattern type 1 with paint type 1.
void CContentExtractor::OnPattern(CObject* pPattern)
{
    CObjectPtr const p(pPattern);
    if (!RUV::IsObjectAddress(p.get()) || p->GetEntry("PatternType")->GetIntegerValue() != 1 ||
        p->GetEntry("PaintType")->GetIntegerValue() != 1)
        return;
    // A cell that selects itself is entered once.
    if (p->IsLocked() || m_nDepth >= c_nMaxLevels || !ChargeWork(c_nFormWork))
        return;
    CObjectPtr const pMatrix = p->GetEntry("Matrix");
    CTransformMatrix const P = pMatrix->IsArray() ? CTransformMatrix(pMatrix) : CTransformMatrix::Identity;
    // Pattern space is P on the CTM of the stream that selected the pattern.
    CTransformMatrix m = m_GraphicsState.m_ctm;
    // Prepare multiplies m onto the current CTM, so m starts with that CTM's inverse to cancel it.
    // With a CTM scaling by 2, an identity base and P shifting by 10, m scales by 0.5 and shifts
    // by 5; together with the CTM that gives scale 1 and shift 10, which is P alone.
    if (m.Invert()) {
        m.Concatenate(m_nDepth > 0 && m_pContext ? m_pContext->m_InitialState.m_ctm : m_PageCTM);
        m.Concatenate(P);
    } else {
        m = P;
    }
    Prepare(p, &m);
}

} // namespace PDF
