// The rewriter of Type 3 glyph procedures: the glyph metrics operator written once.
#include <rudadu/pdfacontent/pdfconvcharproccopier.h>

#include <rudadu/content/pdfcontentgenex.h>
#include <rudadu/document/pdfvaluetypes.h>

namespace PDF {

CConverterCharProcCopier::CConverterCharProcCopier(CDocument* pSourceDocument,
                                                   RUV::IBasicStream<unsigned char>* pSourceContent,
                                                   CDocument* pTargetDocument, CConverter* pConverter)
    : CConverterContentCopier(pSourceDocument, pSourceContent, CRect::Null, 0, pTargetDocument, pConverter)
{
}

CConverterCharProcCopier::~CConverterCharProcCopier() = default;

void CConverterCharProcCopier::OnBegin(CParserContext* pSource)
{
    m_bGlyphMetricsWritten = false;
    m_bUncoloredKept = pSource && pSource->m_InitialState.m_bUncolored;
    CConverterContentCopier::OnBegin(pSource);
}

void CConverterCharProcCopier::OnGlyphWidth(double wx, double wy)
{
    if (m_bGlyphMetricsWritten)
        return;
    m_bGlyphMetricsWritten = true;
    if (m_pGenerator)
        m_pGenerator->GlyphWidth(wx, wy);
}

void CConverterCharProcCopier::OnBoundingBox(double wx, double wy, double llx, double lly, double urx, double ury)
{
    if (m_bGlyphMetricsWritten) {
        // The parser took every d1 for one that makes the glyph uncoloured.
        m_GraphicsState.m_bUncolored = m_bUncoloredKept;
        return;
    }
    m_bGlyphMetricsWritten = true;
    m_bUncoloredKept = true;
    // An uncoloured glyph takes its colour from the text that shows it.
    m_GraphicsState.m_bUncolored = true;
    if (m_pGenerator)
        m_pGenerator->BoundingBox(wx, wy, llx, lly, urx, ury);
}

} // namespace PDF
