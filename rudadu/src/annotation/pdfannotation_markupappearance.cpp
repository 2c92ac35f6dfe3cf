// The appearances of the text markups.
#include <rudadu/annotation/pdfannotationtypes.h>

namespace PDF {

bool CTextMarkupAnnotation::CreateAppearance(int nKey, char const* szState, bool bForce)
{
    (void)nKey;
    (void)szState;
    (void)bForce;
    return false;
}

} // namespace PDF
