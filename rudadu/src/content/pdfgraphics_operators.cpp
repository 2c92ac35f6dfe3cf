// Recorded drawing calls replayed into a CGraphics.
#include <rudadu/content/pdfgraphics_operators.h>

#include <rudadu/content/pdfgraphics.h>

namespace PDF {

// Operators are recorded drawing calls. Those that draw return false for a null graphics and
// otherwise pass on the result of the CGraphics method they call.
COperator::~COperator() = default;

bool CSaveOperator::Generate(CGraphics* pGraphics)
{
    return pGraphics && pGraphics->Save();
}

bool CRestoreOperator::Generate(CGraphics* pGraphics)
{
    return pGraphics && pGraphics->Restore();
}

bool CTransformOperator::Generate(CGraphics* pGraphics)
{
    return pGraphics && pGraphics->Transform(m_matrix);
}

// Clipping is off in the recorded fill and stroke calls; a clip is recorded separately as a
// CClipOperator.
bool CFillOperator::Generate(CGraphics* pGraphics)
{
    return pGraphics && pGraphics->FillPath(m_pPath, m_pPaint, false);
}

bool CStrokeOperator::Generate(CGraphics* pGraphics)
{
    return pGraphics && pGraphics->StrokePath(m_pPath, m_pStroke, m_pPaint, false);
}

bool CStrokeAndFillOperator::Generate(CGraphics* pGraphics)
{
    return pGraphics && pGraphics->StrokeAndFillPath(m_pPath, m_pStroke, m_pStrokePaint, m_pFillPaint, false);
}

bool CClipOperator::Generate(CGraphics* pGraphics)
{
    return pGraphics && pGraphics->ClipPath(m_pPath);
}

// The null paint makes PaintImage use the default paint if the image turns out to be a mask.
bool CImageOperator::Generate(CGraphics* pGraphics)
{
    return pGraphics && pGraphics->PaintImage(m_pImage, nullptr);
}

bool CImageMaskOperator::Generate(CGraphics* pGraphics)
{
    return pGraphics && pGraphics->PaintImage(m_pImage, m_pPaint);
}

CTextOperator::CTextOperator(CFont* pFont, double dSize, double x, double y, unsigned short const* szText,
                             CPaint* pFillPaint, CStroke* pStroke, CPaint* pStrokePaint)
    : m_pFont(pFont), m_dSize(dSize), m_dX(x), m_dY(y), m_pFillPaint(pFillPaint), m_pStroke(pStroke),
      m_pStrokePaint(pStrokePaint)
{
    // The text is copied, so the caller's string may go away; a null text leaves just the closing
    // zero. Font, stroke and paints are kept as plain pointers and have to live until the last
    // replay.
    for (unsigned short const* p = szText; p && *p; ++p)
        m_text.push_back(*p);
    m_text.push_back(0);
}

bool CTextOperator::Generate(CGraphics* pGraphics)
{
    return pGraphics && pGraphics->ShowText(m_dX, m_dY, m_text.data(), nullptr, m_pFont, m_dSize, m_pFillPaint,
                                            m_pStroke, m_pStrokePaint);
}

bool CFormOperator::Generate(CGraphics*)
{
    return true;
}

// The sequence owns its operators, so one operator must not be put into two sequences.
CSequenceOperator::~CSequenceOperator()
{
    for (COperator* pOperator : m_operators)
        delete pOperator;
}

bool CSequenceOperator::Generate(CGraphics*)
{
    return true;
}

} // namespace PDF
