// Whether an input document's pages may join an output document, and the output's
// conformance after they did.
#include <rudadu/toolbox/pdftoolbox.h>

#include <rudadu/document/pdfdoc.h>
#include <rudadu/syntax/pdfcompliance.h>

namespace PDF {
namespace TBX {

bool COutputDocument::MergeCompliance(CInputDocument* pInput)
{
    if (!pInput)
        return false;
    CCompliance const input = pInput->PDF::CDocument::GetCompliance();
    // The conformance the owner requires of the output decides first.
    if (!m_baseCompliance.CanMergeWith(input))
        return false;
    // Then the output's own value: no document mixes major PDF versions.
    if (!PDF::CDocument::GetCompliance().IsCompatibleWith(input))
        return false;
    PDF::CDocument::MergeCompliance(input.GetCompliance());
    return true;
}

} // namespace TBX
} // namespace PDF
