// The content extractors and generators that forms and tiling patterns hand out: a new
// one on every request, over the document and the wrapper as content owner. Extraction
// starts in the wrapper's initial state; the generator writes into a new memory stream
// that it hands to the wrapper's SetContent when it is released.
#include <rudadu/pdfdoc/pdfdocform.h>
#include <rudadu/pdfdoc/pdfdocpattern.h>

#include <rudadu/pdfdoc/pdfdoccontentextractor.h>
#include <rudadu/pdfdoc/pdfdoccontentgenerator.h>
#include <rudadu/pdfdoc/pdfdocdocument.h>

#include <duzuru/core/ruvstream.h>

namespace PDFDOC {

namespace {

// The content inherits its user's state; a transparency group's starts with the group's
// transparency reset, which the writer then takes as written.
RUV::CObjectPtr<DOC::IGenerator<DOC::COperator>> NewGenerator(CDocument* pDocument, IContent* pOwner,
                                                              RUV::IErrorContext* pContext, bool bTransparencyGroup)
{
    if (!RUV::IsObjectAddress(pDocument))
        return {};
    RUV::CObjectPtr<RUV::CMemoryStream> const pStream(new RUV::CMemoryStream(0, 8192));
    RUV::CObjectPtr<CContentGenerator> const pGenerator(new CContentGenerator(pDocument, pOwner, pContext, pStream.get()));
    pGenerator->SetGSInherited(bTransparencyGroup);
    return RUV::CObjectPtr<DOC::IGenerator<DOC::COperator>>(pGenerator.get());
}

} // namespace

RUV::CObjectPtr<DOC::IExtractor<DOC::COperator>> CForm::OnGetContentExtractor(RUV::IErrorContext* pContext)
{
    if (!RUV::IsObjectAddress(m_pDocument))
        return {};
    return RUV::CObjectPtr<DOC::IExtractor<DOC::COperator>>(
        new CContentExtractor(m_pDocument, m_pDocument, this, &m_InitialState, pContext));
}

RUV::CObjectPtr<DOC::IGenerator<DOC::COperator>> CForm::OnGetContentGenerator(RUV::IErrorContext* pContext)
{
    return NewGenerator(m_pDocument, this, pContext, IsTransparencyGroup());
}

RUV::CObjectPtr<DOC::IExtractor<DOC::COperator>> CTilingPattern::OnGetContentExtractor(RUV::IErrorContext* pContext)
{
    if (!RUV::IsObjectAddress(m_pDocument))
        return {};
    return RUV::CObjectPtr<DOC::IExtractor<DOC::COperator>>(
        new CContentExtractor(m_pDocument, m_pDocument, this, &m_InitialState, pContext));
}

RUV::CObjectPtr<DOC::IGenerator<DOC::COperator>> CTilingPattern::OnGetContentGenerator(RUV::IErrorContext* pContext)
{
    return NewGenerator(m_pDocument, this, pContext, false);
}

} // namespace PDFDOC
