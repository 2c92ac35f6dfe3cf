// Stand-in for the renaming stage still to come: it leaves the fonts as they are. Their own files replace this one.
#include <rudadu/optimize/pdfoptimizer.h>

namespace PDF {

void COptimizer::RenameFonts() {}

} // namespace PDF
