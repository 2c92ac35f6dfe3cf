// Paths, painting and clipping of the content rewriter, and the simulation of
// transparent fills for PDF/A-1.
#include <rudadu/pdfa/pdfconvcontentcopier.h>

#include <rudadu/colour/pdfcolor.h>
#include <rudadu/content/pdfcontentgenex.h>
#include <rudadu/document/pdfdoc.h>
#include <rudadu/pdfa/pdfdoccopier.h>

namespace PDF {

void CConverterContentCopier::OnLineWidth(double d)
{
    CContentCopier::OnLineWidth(Limited(d));
}

void CConverterContentCopier::OnMove(double x, double y)
{
    x = Limited(x);
    y = Limited(y);
    CContentCopier::OnMove(x, y);
}

void CConverterContentCopier::OnLine(double x, double y)
{
    x = Limited(x);
    y = Limited(y);
    CContentCopier::OnLine(x, y);
}

void CConverterContentCopier::OnCurve(double x1, double y1, double x2, double y2, double x3, double y3)
{
    x1 = Limited(x1);
    y1 = Limited(y1);
    x2 = Limited(x2);
    y2 = Limited(y2);
    x3 = Limited(x3);
    y3 = Limited(y3);
    CContentCopier::OnCurve(x1, y1, x2, y2, x3, y3);
}

void CConverterContentCopier::OnRectangle(double x, double y, double w, double h)
{
    x = Limited(x);
    y = Limited(y);
    w = Limited(w);
    h = Limited(h);
    CContentCopier::OnRectangle(x, y, w, h);
}

void CConverterContentCopier::DoClip()
{
    if (m_bClip && !m_aClipSet.empty())
        m_aClipSet.back() = 1;
}

void CConverterContentCopier::OnStroke()
{
    DoClip();
    RestoreColors(true, false);
    CContentCopier::OnStroke();
}

void CConverterContentCopier::OnFill()
{
    DoClip();
    RestoreColors(false, true);
    CContentCopier::OnFill();
}

void CConverterContentCopier::OnStrokeAndFill()
{
    DoClip();
    RestoreColors(true, true);
    CContentCopier::OnStrokeAndFill();
}

void CConverterContentCopier::OnEndPath()
{
    DoClip();
    CContentCopier::OnEndPath();
}

bool CConverterContentCopier::DoSimulateTransparency(bool, bool)
{
    // The simulation paints with patterns of the transparency conversion; until it is in
    // place every operator is written as it is.
    return false;
}

} // namespace PDF
