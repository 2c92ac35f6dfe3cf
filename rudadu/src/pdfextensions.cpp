#include <rudadu/pdfextensions.h>

namespace PDF {

bool CStandardExtensions::Store()
{
    return true;
}

} // namespace PDF
