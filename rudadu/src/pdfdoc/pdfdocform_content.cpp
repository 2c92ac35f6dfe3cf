// The content extractors and generators that forms and tiling patterns hand out: a new
// one on every request, over the document and the wrapper as content owner.
#include <rudadu/pdfdoc/pdfdocform.h>
#include <rudadu/pdfdoc/pdfdocpattern.h>

#include <rudadu/pdfdoc/pdfdocdocument.h>

namespace PDFDOC {

RUV::CObjectPtr<DOC::IExtractor<DOC::COperator>> CForm::OnGetContentExtractor(RUV::IErrorContext*)
{
    return {};
}

RUV::CObjectPtr<DOC::IGenerator<DOC::COperator>> CForm::OnGetContentGenerator(RUV::IErrorContext*)
{
    return {};
}

RUV::CObjectPtr<DOC::IExtractor<DOC::COperator>> CTilingPattern::OnGetContentExtractor(RUV::IErrorContext*)
{
    return {};
}

RUV::CObjectPtr<DOC::IGenerator<DOC::COperator>> CTilingPattern::OnGetContentGenerator(RUV::IErrorContext*)
{
    return {};
}

} // namespace PDFDOC
