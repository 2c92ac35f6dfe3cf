// The box of all glyph procedures of a Type 3 font, measured by parsing them: content
// work, so it lives with the content parser rather than with the font.
#include "pdfcharprocbbox.h"
#include "font/pdfshowgeometry.h"

#include <rudadu/document/pdfdoc.h>
#include <rudadu/font/pdfencoding.h>
#include <rudadu/font/pdffont.h>
#include <rudadu/syntax/pdfobject.h>
#include <rudadu/font/pdftext.h>
#include <rudadu/document/pdfvaluetypes.h>

#include <duzuru/core/ruvstream.h>

#include <algorithm>
#include <cmath>

namespace PDF {

namespace {

// Glyph procedures may show text in other Type 3 fonts, whose boxes are measured in
// turn; past this many fonts measured inside one another a font answers its FontBBox.
constexpr int c_nMaxMeasureDepth = 8;
thread_local int t_nMeasureDepth = 0;

struct CMeasureDepth {
    CMeasureDepth() noexcept { ++t_nMeasureDepth; }
    ~CMeasureDepth() { --t_nMeasureDepth; }
    CMeasureDepth(CMeasureDepth const&) = delete;
    CMeasureDepth& operator=(CMeasureDepth const&) = delete;
};

} // namespace

bool CType3Font::GetCharProcsBBox(CRect& box)
{
    if (!m_bBoxComputed && RUV::IsObjectAddress(get())) {
        CRect const declared((*this)->GetEntry("FontBBox"));
        if (t_nMeasureDepth >= c_nMaxMeasureDepth) {
            // Too deep to measure now: the declared box stands in, and the font is
            // measured when it is asked at a shallower depth.
            box = declared;
            return box.left != box.right && box.bottom != box.top;
        }
        // While the procedures are measured, text shown in this font itself is given the
        // declared box.
        m_aBox[0] = declared.left;
        m_aBox[1] = declared.bottom;
        m_aBox[2] = declared.right;
        m_aBox[3] = declared.top;
        m_bBoxComputed = true;
        CMeasureDepth const depth;
        double r[4] = {0, 0, 0, 0};
        CParserContext context(m_pDocument, (*this)->GetEntry("Resources"));
        CObjectPtr const pProcs = (*this)->GetEntry("CharProcs");
        if (pProcs->IsDictionary()) {
            for (int i = pProcs->GetBegin(); i != pProcs->GetEnd(); i = pProcs->GetNext(i)) {
                char const* szKey = pProcs->GetKey(i);
                if (!szKey)
                    continue;
                // A procedure handed out before keeps its stream object (the parser
                // reads it from its start).
                CByteStreamPtr pStream(m_charProcs.GetEntry(szKey));
                if (!pStream.IsValid()) {
                    CObjectPtr const pProc = pProcs->GetValue(i);
                    if (RUV::IsObjectAddress(pProc.get()))
                        pStream = pProc->GetDecodedStream();
                    m_charProcs.AddEntry(szKey, pStream.IsValid() ? pStream.get() : nullptr);
                }
                if (!pStream.IsValid())
                    continue;
                CCharProcBBoxComputer computer(m_pDocument, pStream.get());
                computer.ParseContent(&context, false);
                r[0] = std::min(r[0], computer.m_dX1);
                r[1] = std::min(r[1], computer.m_dY1);
                r[2] = std::max(r[2], computer.m_dX2);
                r[3] = std::max(r[3], computer.m_dY2);
            }
        }
        std::copy(r, r + 4, m_aBox);
    }
    box = RUV::CRect(m_aBox[0], m_aBox[1], m_aBox[2], m_aBox[3]);
    return m_aBox[0] != m_aBox[2] && m_aBox[1] != m_aBox[3];
}

// ---------------------------------------------------------------------------------------
// CCharProcBBoxComputer

CCharProcBBoxComputer::CCharProcBBoxComputer(CDocument* pDocument, RUV::IBasicStream<unsigned char>* pStream)
    : CContentParser(pDocument, pStream, CRect(0, 0, 1, 1), 0)
{
}

CCharProcBBoxComputer::~CCharProcBBoxComputer() = default;

CContentParser* CCharProcBBoxComputer::OnCreate(CDocument* pDocument, RUV::IBasicStream<unsigned char>* pStream,
                                                CRect const& /*rect*/, int /*nRotation*/)
{
    return new CCharProcBBoxComputer(pDocument, pStream);
}

void CCharProcBBoxComputer::AddRect(double x1, double y1, double x2, double y2, bool bStroke)
{
    if (bStroke) {
        double const h = std::fabs(m_GraphicsState.m_dLineWidth) / 2;
        x1 -= h;
        y1 -= h;
        x2 += h;
        y2 += h;
    }
    RUV::CRect box(x1, y1, x2, y2);
    m_GraphicsState.m_ctm.RUV::CTransformMatrix::Transform(box);
    box.Normalize();
    // Lines and points fill nothing; NaN from overflowing matrices is dropped too.
    if (!(box.right > box.left) || !(box.top > box.bottom))
        return;
    m_dX1 = std::min(m_dX1, box.left);
    m_dY1 = std::min(m_dY1, box.bottom);
    m_dX2 = std::max(m_dX2, box.right);
    m_dY2 = std::max(m_dY2, box.top);
}

void CCharProcBBoxComputer::AddPath(bool bStroke)
{
    if (m_path.GetCount() == 0)
        return;
    RUV::CRect rect;
    m_path.GetBBox(rect);
    AddRect(rect.left, rect.bottom, rect.right, rect.top, bStroke);
}

void CCharProcBBoxComputer::OnMove(double x, double y)
{
    m_path.MoveTo(x, y);
}

void CCharProcBBoxComputer::OnLine(double x, double y)
{
    m_path.LineTo(x, y);
}

void CCharProcBBoxComputer::OnCurve(double x1, double y1, double x2, double y2, double x3, double y3)
{
    m_path.Bezier3To(x1, y1, x2, y2, x3, y3);
}

void CCharProcBBoxComputer::OnRectangle(double x, double y, double w, double h)
{
    m_path.Rectangle(x, y, w, h);
}

void CCharProcBBoxComputer::OnClosePath()
{
    m_path.CloseSubPath();
}

void CCharProcBBoxComputer::OnStroke()
{
    AddPath(true);
    m_path.Clear();
}

void CCharProcBBoxComputer::OnFill()
{
    AddPath(false);
    m_path.Clear();
}

void CCharProcBBoxComputer::OnStrokeAndFill()
{
    AddPath(true);
    m_path.Clear();
}

void CCharProcBBoxComputer::OnEndPath()
{
    m_path.Clear();
}

void CCharProcBBoxComputer::OnInlineImage(CObjectPtr const& /*pImage*/)
{
    // Every image fills the unit square of its user space; the path being built stays.
    AddRect(0, 0, 1, 1, false);
}

void CCharProcBBoxComputer::OnInvokeImageXObject(char const* /*szName*/)
{
    OnInlineImage(CObjectPtr());
}

void CCharProcBBoxComputer::OnInvokeFormXObject(char const* szName)
{
    // A form stands for its BBox under its Matrix; its content is not parsed.
    CObjectPtr const pXObject = m_pContext ? m_pContext->m_Resources.GetXObject(m_pDocument, szName) : CObjectPtr();
    if (!RUV::IsObjectAddress(pXObject.get()))
        return;
    OnSave();
    CTransformMatrix const matrix(pXObject->GetEntry("Matrix"));
    OnCTM(matrix);
    CRect const box(pXObject->GetEntry("BBox"));
    AddRect(box.left, box.bottom, box.right, box.top, false);
    OnRestore();
}

void CCharProcBBoxComputer::OnText(CString const& s)
{
    CGraphicsState& gs = m_GraphicsState;
    CFont* pFont = gs.m_pFont;
    if (!pFont)
        return;
    double const Tc = gs.m_dCharSpacing;
    double const Tw = gs.m_dWordSpacing;
    double const Th = gs.m_dHorizScaling;
    double const size = gs.m_dFontSize;
    unsigned char const* p = s.GetData();
    int const n = s.GetLength();
    double tx = 0, ty = 0;
    if (!gs.m_bCIDFont) {
        double const* widths = pFont->GetWidths();
        for (int i = 0; i < n; ++i) {
            double const w = widths ? widths[p[i]] : 0;
            tx += (w * gs.m_dFontScale * size + Tc + (p[i] == 32 ? Tw : 0)) * Th;
        }
    } else {
        CEncoding* pEncoding = pFont->GetEncoding();
        if (!pEncoding)
            return;
        ForEachCompositeChar(*pEncoding, p, n, Tw, [&](int cid, double ws) {
            if (gs.m_bVertical)
                ty += 0.001 * pFont->GetW1(cid) * size + Tc + ws;
            else
                tx += (0.001 * pFont->GetW0(cid) * size + Tc + ws) * Th;
        });
    }
    // One character whose width and advance are the whole string's displacement.
    CText text(gs);
    text.m_ctm = CTransformMatrix::Identity;
    text.m_dFontSize = size;
    text.m_dHorizScaling = Th;
    text.m_dCharSpacing = Tc;
    text.m_dWordSpacing = Tw;
    double const dAdvance = gs.m_bVertical ? ty : tx;
    text.Append(0x20, dAdvance, dAdvance);
    CRect rect;
    if (text.GetBoundingBox(rect, 0, 1)) {
        int const mode = ((gs.m_iRenderingMode % 4) + 4) % 4;
        AddRect(rect.left, rect.bottom, rect.right, rect.top, mode == 1 || mode == 2);
    }
    CTransformMatrix& tm = gs.m_textMatrix;
    if (gs.m_bVertical) {
        tm.e += ty * tm.c;
        tm.f += ty * tm.d;
    } else {
        tm.e += tx * tm.a;
        tm.f += tx * tm.b;
    }
}

} // namespace PDF
