// Stand-ins for the font stages still to come (program and font merging, renaming):
// they leave the fonts as they are. Their own files replace this one.
#include <rudadu/optimize/pdfoptimizer.h>

namespace PDF {

bool COptimizer::MergeFontPrograms()
{
    return true;
}

bool COptimizer::MergeFonts()
{
    return true;
}

void COptimizer::RenameFonts() {}

} // namespace PDF
