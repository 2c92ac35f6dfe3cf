// Colour and graphics-state operators of the content rewriter.
#include <rudadu/pdfa/pdfconvcontentcopier.h>

#include <rudadu/colour/pdfcolor.h>
#include <rudadu/content/pdfcontentgenex.h>
#include <rudadu/document/pdfdoc.h>
#include <rudadu/pdfa/pdfdoccopier.h>

namespace PDF {

// Forwards the colour and graphics-state operators to CContentCopier and, while m_bRecording is
// set, mirrors the resulting colours into m_actualState. The base call comes first, because the
// recorded spaces and patterns are read back from m_GraphicsState afterwards. Stroke and fill are
// kept apart, so setting one leaves the other's record alone.
void CConverterContentCopier::OnRenderingIntent(char const* szName)
{
    CContentCopier::OnRenderingIntent(szName);
}

void CConverterContentCopier::OnGraphicsStateParameters(char const* szName)
{
    CContentCopier::OnGraphicsStateParameters(szName);
    // Must follow the base call, so that the flags are worked out from the state this operator
    // leaves behind.
    UpdateTransparencyFlags(m_GraphicsState);
}

void CConverterContentCopier::OnStrokeColorSpace(char const* szName)
{
    // With m_bUncolored set the operator is dropped whole: it reaches neither the base class nor
    // the record.
    if (m_GraphicsState.m_bUncolored)
        return;
    CContentCopier::OnStrokeColorSpace(szName);
    if (m_bRecording) {
        m_actualState.m_strokeCSName = szName;
        m_actualState.m_pStrokeCS = m_GraphicsState.m_pStrokeColorSpace;
        m_actualState.m_strokeColor = m_GraphicsState.m_strokeColor;
        // A newly chosen space starts without a pattern; keeping the old one would pair it with
        // the wrong space.
        m_actualState.m_strokePatternName.Clear();
        m_actualState.m_pStrokePattern = CObjectPtr();
    }
}

void CConverterContentCopier::OnFillColorSpace(char const* szName)
{
    if (m_GraphicsState.m_bUncolored)
        return;
    CContentCopier::OnFillColorSpace(szName);
    if (m_bRecording) {
        m_actualState.m_fillCSName = szName;
        m_actualState.m_pFillCS = m_GraphicsState.m_pFillColorSpace;
        m_actualState.m_fillColor = m_GraphicsState.m_fillColor;
        m_actualState.m_fillPatternName.Clear();
        m_actualState.m_pFillPattern = CObjectPtr();
    }
}

void CConverterContentCopier::OnStrokeColor(CColor const& color, char const* szPattern)
{
    if (m_GraphicsState.m_bUncolored)
        return;
    CContentCopier::OnStrokeColor(color, szPattern);
    if (m_bRecording) {
        // The space is recorded by the colour-space operators only.
        m_actualState.m_strokeColor = color;
        m_actualState.m_strokePatternName = szPattern;
        m_actualState.m_pStrokePattern = szPattern ? m_GraphicsState.m_strokePattern : CObjectPtr();
    }
}

void CConverterContentCopier::OnFillColor(CColor const& color, char const* szPattern)
{
    if (m_GraphicsState.m_bUncolored)
        return;
    CContentCopier::OnFillColor(color, szPattern);
    if (m_bRecording) {
        // The space is recorded by the colour-space operators only.
        m_actualState.m_fillColor = color;
        m_actualState.m_fillPatternName = szPattern;
        // A null szPattern means a plain colour, so the record gets an empty pattern instead of
        // one still held in m_GraphicsState.
        m_actualState.m_pFillPattern = szPattern ? m_GraphicsState.m_fillPattern : CObjectPtr();
    }
}

void CConverterContentCopier::OnFillWithShading(char const* szName)
{
    CContentCopier::OnFillWithShading(szName);
}

} // namespace PDF
