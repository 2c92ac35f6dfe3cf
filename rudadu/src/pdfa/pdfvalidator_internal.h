// What the validator's check files share.
#pragma once

#include <rudadu/pdfa/pdfvalidator.h>
#include <rudadu/syntax/pdferror.h>

namespace PDF {

// Reports a finding of the category with the message code and its arguments.
template <class... A>
void Finding(CValidator* pValidator, TPdfIssueCategory category, TPDFErrorCode code, A const&... args)
{
    RUV::IErrorContext::ReportError(pValidator,
                                    CValidatorErrors::SetIssueCategory(new CError(code, 0, args...), category));
}

} // namespace PDF
