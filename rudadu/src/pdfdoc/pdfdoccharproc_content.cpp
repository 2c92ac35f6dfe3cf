// The content extractor and generator a glyph procedure hands out: a new one on every
// request. Extraction starts in the state the wrapper keeps for its calling context; the
// generator writes the glyph's d0 or d1 first and hands its stream to SetContent when it
// is released.
#include <rudadu/pdfdoc/pdfdoccharproc.h>

#include <rudadu/pdfdoc/pdfdoccontentextractor.h>
#include <rudadu/pdfdoc/pdfdoccontentgenerator.h>
#include <rudadu/pdfdoc/pdfdocdocument.h>

#include <duzuru/core/ruvstream.h>

namespace PDFDOC {

RUV::CObjectPtr<DOC::IExtractor<DOC::COperator>> CCharProc::OnGetContentExtractor(RUV::IErrorContext* pContext)
{
    if (!RUV::IsObjectAddress(m_pDocument))
        return {};
    return RUV::CObjectPtr<DOC::IExtractor<DOC::COperator>>(
        new CContentExtractor(m_pDocument, m_pDocument, this, &m_InitialState, pContext));
}

RUV::CObjectPtr<DOC::IGenerator<DOC::COperator>> CCharProc::OnGetContentGenerator(RUV::IErrorContext* pContext)
{
    if (!RUV::IsObjectAddress(m_pDocument))
        return {};
    RUV::CObjectPtr<RUV::CMemoryStream> const pStream(new RUV::CMemoryStream(0, 8192));
    RUV::CObjectPtr<CContentGenerator> const pGenerator(new CContentGenerator(m_pDocument, this, pContext, pStream.get()));
    // A glyph inherits nothing it writes: every parameter its content sets is written,
    // but the defaults every painting operation restates are not, and an uncoloured
    // glyph sets no colour-related parameter at all.
    pGenerator->SetGSInherited(false);
    pGenerator->SetGlyphDefaults(!m_bColored);
    if (m_bColored)
        pGenerator->GlyphWidth(m_dWidth, 0);
    else
        pGenerator->BoundingBox(m_dWidth, 0, m_Box.left, m_Box.bottom, m_Box.right, m_Box.top);
    return RUV::CObjectPtr<DOC::IGenerator<DOC::COperator>>(pGenerator.get());
}

} // namespace PDFDOC
