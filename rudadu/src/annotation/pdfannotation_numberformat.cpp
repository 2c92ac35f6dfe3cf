// Placeholder body of the number formatting of field values.
#include <rudadu/annotation/pdfwidget.h>

namespace PDF {

int JSNumberFormat(RUV::CBasicString<unsigned short>&, unsigned short const*, unsigned short const*)
{
    return -1;
}

} // namespace PDF
