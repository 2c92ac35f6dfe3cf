// The built-in CMaps and character collection of one Adobe CJK collection (generated data).
#include <rudadu/tables/pdftables.h>

namespace PDF {

#include "pdftables_cjk.inc"

namespace CJKData {
#include "pdftables_cjk_korea1.inc"
} // namespace CJKData

} // namespace PDF
