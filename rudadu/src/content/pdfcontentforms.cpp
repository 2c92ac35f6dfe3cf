// What reaches outside one content stream: graphics-state parameter dictionaries (gs),
// form XObjects parsed in place with a parser and context of their own, and the metrics
// of Type 3 glyph procedures.
#include <rudadu/content/pdfcontent.h>

#include <rudadu/document/pdfdoc.h>
#include <rudadu/syntax/pdferror.h>
#include <rudadu/font/pdfencoding.h>
#include <rudadu/font/pdffont.h>

#include <duzuru/core/ruvlog.h>
#include <duzuru/core/ruvstream.h>

#include <cstring>
#include <memory>

namespace PDF {

namespace {

// Looks a name up in the current context's resources and turns what it finds into changes of
// parser state. A graphics state dictionary is walked entry by entry: entries that match an
// ordinary operator go to that operator's handler, the rest are stored in m_GraphicsState. A form
// gets a child parser whose context starts from a copy of that state, and the form object stays
// locked meanwhile so that a nested call can recognise it. The glyph procedure parser records its
// metrics through two handlers, and its scan stops as soon as metrics or drawing are reached.
constexpr TPDFErrorCode kErrUnknownGraphicsState = 0x8041050D;
constexpr TPDFErrorCode kErrFormContainsItself = 0x8041080E;
constexpr TPDFErrorCode kErrEmptyForm = 0x80410515;

// Whether two handles stand for one object (one indirect object number, or one object).
bool SameObject(CObjectPtr const& a, CObjectPtr const& b)
{
    // An unusable handle matches nothing, so two null handles do not count as the same object
    // either.
    if (!RUV::IsObjectAddress(a.get()) || !RUV::IsObjectAddress(b.get()))
        return false;
    if (a.get() == b.get())
        return true;
    // A direct object has no positive number and can match only by address, above. For indirect
    // ones, number, generation and file must all agree: 12 0 in one file is not 12 0 in another.
    int const n = a->GetObjNumber();
    return n > 0 && n == b->GetObjNumber() && a->GetGenNumber() == b->GetGenNumber() && a->GetFile() == b->GetFile();
}

// Keeps an object locked while a form is parsed; unlocks on every way out.
class CFormLock {
public:
    // The result of Lock is kept because only a lock obtained here may be released here; a refused
    // one belongs to some other holder.
    explicit CFormLock(CObjectPtr const& p) : m_p(p), m_bLocked(p->Lock()) {}
    ~CFormLock()
    {
        if (m_bLocked)
            m_p->Unlock();
    }
    // A copy would unlock the same object a second time.
    CFormLock(CFormLock const&) = delete;
    CFormLock& operator=(CFormLock const&) = delete;

private:
    CObjectPtr m_p;
    bool m_bLocked;
};

} // namespace

// Applies the entries in the order the dictionary yields them. An unknown name, or one that is not
// a dictionary, is reported and changes nothing; keys not listed below are passed over. A
// malformed entry is skipped by itself, and the walk goes on with the next one.
void CContentParser::OnGraphicsStateParameters(char const* szName)
{
    CObjectPtr const pGS =
        m_pContext ? m_pContext->m_Resources.GetGraphicsState(m_pDocument, szName) : CObjectPtr();
    if (!RUV::IsObjectAddress(pGS.get()) || !pGS->IsDictionary()) {
        ReportName(kErrUnknownGraphicsState, szName);
        return;
    }
    CGraphicsState& gs = m_GraphicsState;
    for (int pos = pGS->GetBegin(); pos != pGS->GetEnd(); pos = pGS->GetNext(pos)) {
        char const* szKey = pGS->GetKey(pos);
        if (!szKey)
            continue;
        CObjectPtr const v = pGS->GetValue(pos);
        if (!std::strcmp(szKey, "LW")) {
            OnLineWidth(v->GetRealValue());
        } else if (!std::strcmp(szKey, "LC")) {
            OnLineCap(v->GetIntegerValue());
        } else if (!std::strcmp(szKey, "LJ")) {
            OnLineJoin(v->GetIntegerValue());
        } else if (!std::strcmp(szKey, "ML")) {
            OnMiterLimit(v->GetRealValue());
        } else if (!std::strcmp(szKey, "D")) {
            // The value is a pair of dash array and phase: [[3 2] 0] reaches OnDashPattern as {3,
            // 2}, a count of 2 and phase 0.
            if (!v->IsArray())
                continue;
            CObjectPtr const pArray = v->GetAt(0);
            double const dPhase = v->GetAt(1)->GetRealValue();
            if (!pArray->IsArray())
                continue;
            int nCount = pArray->GetSize();
            // The buffer has a fixed size, so elements beyond c_nMaxDash are dropped rather than
            // written past its end.
            if (nCount > CGraphicsState::c_nMaxDash)
                nCount = CGraphicsState::c_nMaxDash;
            double buffer[CGraphicsState::c_nMaxDash] = {};
            for (int i = 0; i < nCount; ++i)
                buffer[i] = pArray->GetAt(i)->GetRealValue();
            OnDashPattern(buffer, nCount, dPhase);
        } else if (!std::strcmp(szKey, "RI")) {
            OnRenderingIntent(v->GetName());
        } else if (!std::strcmp(szKey, "FL")) {
            OnFlatnessTolerance(v->GetRealValue());
        } else if (!std::strcmp(szKey, "Font")) {
            if (!v->IsArray() || v->GetSize() != 2)
                continue;
            // The size is wrapped as an operand, with its integer kind restored, so that
            // CheckNumberValue can judge it like a number read from content.
            CContentOperand size(v->GetAt(1)->GetRealValue());
            if (v->GetAt(1)->IsInteger())
                size.m_iKind = CScanner::eTokenInteger;
            if (m_bCheckNumbers)
                CheckNumberValue(size);
            // The font is found under the name it already has in the resources; reading
            // content never adds resources, so that it leaves the document as it was.
            CObjectPtr const pRef = v->GetAt(0);
            char const* szFontName = nullptr;
            if (m_pContext) {
                CObjectPtr const pFonts = m_pContext->m_Resources->GetEntry("Font");
                // The first entry that refers to the same object wins when a font is listed under
                // several names.
                for (int f = pFonts->GetBegin(); f != pFonts->GetEnd(); f = pFonts->GetNext(f))
                    if (SameObject(pFonts->GetValue(f), pRef)) {
                        szFontName = pFonts->GetKey(f);
                        break;
                    }
            }
            if (szFontName) {
                OnFont(szFontName, size.m_dValue);
                continue;
            }
            // With no resource name to pass to OnFont, the font is created from the reference and
            // the state fields are filled in directly.
            CFont* pFont = m_pDocument ? CFont::Create(m_pDocument, pRef) : nullptr;
            // The encoding is dereferenced below, so a font without one is refused before any
            // field changes; the previous font then stays in force.
            if (!pFont || !pFont->GetEncoding() || pFont->IsDescendant())
                continue;
            gs.m_pFont = pFont;
            gs.m_dFontSize = size.m_dValue;
            gs.m_bCIDFont = pFont->IsCID();
            gs.m_bVertical = pFont->GetEncoding()->IsVertical();
            gs.m_dFontScale = pFont->GetScale();
            // Both widths are scaled to the font size: a scale of 0.001, a space width of 250 and
            // a size of 12 give 3.
            gs.m_dSpaceWidth = gs.m_dFontScale * pFont->GetSpaceWidth() * size.m_dValue;
            gs.m_dLegacySpaceWidth = pFont->GetLegacySpaceWidth() * gs.m_dFontScale * size.m_dValue;
        } else if (!std::strcmp(szKey, "OP")) {
            gs.m_bStrokeOverprint = v->GetBooleanValue();
        } else if (!std::strcmp(szKey, "op")) {
            gs.m_bFillOverprint = v->GetBooleanValue();
        } else if (!std::strcmp(szKey, "OPM")) {
            gs.m_iOverprintMode = v->GetIntegerValue();
        } else if (!std::strcmp(szKey, "BG")) {
            gs.m_blackGeneration = v;
        } else if (!std::strcmp(szKey, "BG2")) {
            gs.m_blackGeneration2 = v;
        } else if (!std::strcmp(szKey, "UCR")) {
            gs.m_undercolorRemoval = v;
        } else if (!std::strcmp(szKey, "UCR2")) {
            gs.m_undercolorRemoval2 = v;
        } else if (!std::strcmp(szKey, "TR")) {
            gs.m_transfer = v;
        } else if (!std::strcmp(szKey, "TR2")) {
            gs.m_transfer2 = v;
        } else if (!std::strcmp(szKey, "HT")) {
            gs.m_halftone = v;
        } else if (!std::strcmp(szKey, "SM")) {
            gs.m_dSmoothness = v->GetRealValue();
        } else if (!std::strcmp(szKey, "SA")) {
            gs.m_bStrokeAdjustment = v->GetBooleanValue();
        } else if (!std::strcmp(szKey, "BM")) {
            gs.SetBlendMode(v.get());
        } else if (!std::strcmp(szKey, "SMask")) {
            // A dictionary replaces the mask, and a name removes it. Names other than None are
            // logged but remove it too; a value of any other type leaves the current mask in
            // place.
            if (v->IsDictionary()) {
                gs.m_softMask = v;
            } else if (v->IsName()) {
                gs.m_softMask = CObjectPtr();
                if (!v->NameIs("None"))
                    RUV_LOG_ERROR("GS: Soft mask {}.", v->GetName());
            }
        } else if (!std::strcmp(szKey, "CA")) {
            gs.m_dStrokeAlpha = v->GetRealValue();
        } else if (!std::strcmp(szKey, "ca")) {
            gs.m_dFillAlpha = v->GetRealValue();
        } else if (!std::strcmp(szKey, "AIS")) {
            gs.m_bAlphaIsShape = v->GetBooleanValue();
        } else if (!std::strcmp(szKey, "TK")) {
            gs.m_bKnockout = v->GetBooleanValue();
        }
    }
}

// Runs the form's content to its end before returning. The child works on its own copy of the
// graphics state, so this method writes nothing back to the caller's state except
// m_bNothingPainted.
void CContentParser::OnInvokeFormXObject(char const* szName)
{
    CObjectPtr const pXObject = m_pContext ? m_pContext->m_Resources.GetXObject(m_pDocument, szName) : CObjectPtr();
    // A locked object is one whose content is still being parsed further up. If A invokes B and B
    // invokes A, the second A is found locked here, however many forms lie between.
    if (RUV::IsObjectAddress(pXObject.get()) && pXObject->IsLocked()) {
        ReportName(kErrFormContainsItself, szName);
        return;
    }
    // A chain of distinct forms is cut at a fixed depth, so that it cannot exhaust the
    // stack.
    if (m_nFormDepth + 1 > c_nMaxFormDepth) {
        ReportName(kErrFormContainsItself, szName);
        return;
    }
    // The work is charged before the stream is decoded, so a refused form costs no decoding.
    if (!ChargeWork(c_nFormWork))
        return;
    // Declared ahead of the stream, child and context, the lock is released after all of them, on
    // early returns as well.
    CFormLock lock(pXObject);
    CByteStreamPtr pStream;
    if (RUV::IsObjectAddress(pXObject.get()))
        pStream = pXObject->GetDecodedStream();
    if (!pStream.IsValid()) {
        ReportName(kErrEmptyForm, szName);
        return;
    }
    // A form without its own Resources sees those of the content that invoked it.
    CObjectPtr pResources = pXObject->GetEntry("Resources");
    if (!RUV::IsObjectAddress(pResources.get()) && m_pContext)
        pResources = m_pContext->m_Resources;
    CObjectPtr const pBBox = pXObject->GetEntry("BBox");
    // Unless BBox is an array of four elements, the page rectangle serves as the form's bounds.
    CRect rect = m_rcPage;
    if (pBBox->IsArray() && pBBox->GetSize() == 4)
        rect = pBBox;
    // The child gets a bare pointer to the stream; pStream is declared earlier and therefore
    // outlives it.
    std::unique_ptr<CContentParser> pChild(OnCreate(m_pDocument, pStream.get(), rect, 0));
    if (!pChild)
        return;
    std::unique_ptr<CParserContext> pContext(OnCreateContext(m_pDocument, pResources, m_pContext));
    if (!pContext)
        return;
    // The copy has to come first, since Matrix is then combined with the transformation already in
    // force. With an identity matrix in force, a Matrix of [1 0 0 1 50 20] moves the form's origin
    // to (50, 20).
    pContext->m_InitialState = m_GraphicsState;
    pContext->m_Object = pXObject;
    CObjectPtr const pMatrix = pXObject->GetEntry("Matrix");
    if (RUV::IsObjectAddress(pMatrix.get())) {
        CTransformMatrix const matrix(pMatrix);
        pContext->m_InitialState.m_ctm.Concatenate(matrix);
    }
    // Whatever the child inherits must be in place before ParseContent; the depth in particular is
    // what a nested form is measured against.
    pChild->m_bIgnoreOptionalContent = m_bIgnoreOptionalContent;
    pChild->m_nFormDepth = m_nFormDepth + 1;
    AdoptChild(*pChild);
    // StructParents takes precedence, and StructParent is looked at only when it is absent.
    CObjectPtr const pStructParents = pXObject->GetEntry("StructParents");
    if (RUV::IsObjectAddress(pStructParents.get())) {
        pChild->SetStructParents(pStructParents->GetIntegerValue());
    } else {
        CObjectPtr const pStructParent = pXObject->GetEntry("StructParent");
        if (RUV::IsObjectAddress(pStructParent.get()))
            pChild->SetStructParent(pStructParent->GetIntegerValue());
    }
    pChild->ParseContent(pContext.get(), false);
    // Painting nothing is reported only if the stream was never advanced; a form that merely sets
    // state passes silently. Painting in the child clears the flag here too, and so passes up
    // through each level of nesting.
    if (pChild->m_bNothingPainted) {
        if (pStream->Tell() == 0)
            ReportName(kErrEmptyForm, szName);
    } else {
        m_bNothingPainted = false;
    }
    pContext.reset();
    pChild.reset();
}

// ---------------------------------------------------------------------------------------
// Type 3 glyph procedures

CCharProcParser::CCharProcParser(CDocument* pDocument, RUV::IBasicStream<unsigned char>* pStream)
    : CContentParser(pDocument, pStream, CRect::Null, 0)
{
}

CCharProcParser::~CCharProcParser() = default;

// A width alone marks the glyph as coloured and leaves m_rcGlyphBox untouched.
void CCharProcParser::OnGlyphWidth(double wx, double wy)
{
    m_bHasGlyphMetrics = true;
    m_bColoured = true;
    m_dWidthX = wx;
    m_dWidthY = wy;
}

// A width with a box marks the glyph as uncoloured. The corners are stored in the order given,
// without sorting them.
void CCharProcParser::OnBoundingBox(double wx, double wy, double llx, double lly, double urx, double ury)
{
    m_bHasGlyphMetrics = true;
    m_bColoured = false;
    m_dWidthX = wx;
    m_dWidthY = wy;
    m_rcGlyphBox[0] = llx;
    m_rcGlyphBox[1] = lly;
    m_rcGlyphBox[2] = urx;
    m_rcGlyphBox[3] = ury;
}

// Reads only the start of the procedure. The result rests on OnGlyphWidth or OnBoundingBox having
// been called while the operators were fetched.
bool CCharProcParser::ParseBBox()
{
    CParserContext context(nullptr, CObjectPtr(new CDictionaryObject()));
    // The context lives on this stack frame, so each return below must detach it first.
    SetContext(&context);
    if (IsStreamEmpty()) {
        SetContext(nullptr);
        return false;
    }
    CContentParser::Reset(false);
    for (;;) {
        int const r = GetNextOperator();
        if (r == CScanner::eTokenEOF || r == 22)
            break;
        // Only operator codes may index the name table below, which starts at eTokenFirstOperator.
        if (!CScanner::IsOperator(r))
            continue;
        char const* sz = CScanner::m_szOperator[r - CScanner::eTokenFirstOperator];
        // The two metrics operators end the scan because the answer is then known; the others
        // because path, text or image work has begun. For "q 500 0 d0" the scan passes q and stops
        // at d0.
        static char const* const kStops[] = {"BI", "BT", "Do", "TJ", "Tj", "c", "d0", "d1",
                                             "h",  "l",  "m",  "n",  "v",  "y"};
        bool bStop = false;
        for (char const* s : kStops)
            if (!std::strcmp(s, sz)) {
                bStop = true;
                break;
            }
        if (bStop)
            break;
    }
    SetContext(nullptr);
    return m_bHasGlyphMetrics;
}

} // namespace PDF
