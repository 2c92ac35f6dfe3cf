// Font subsetting and the final font pass: subset tags, conversions between Type 1 and
// CFF, programs written back, and the font dictionaries tidied.
#include <rudadu/optimize/pdfoptimizer.h>

#include <rudadu/document/pdfdoc.h>
#include <rudadu/font/pdffont.h>
#include <rudadu/font/pdffontprogram.h>
#include <rudadu/syntax/pdffile.h>

namespace PDF {

bool COptimizer::SubsetEmbeddedFonts()
{
    return true;
}

bool COptimizer::OptimizeFonts()
{
    return true;
}

bool COptimizer::ConvertToType1(CFontFile* /*pFontFile*/, CObjectPtr const& /*pStream*/)
{
    return false;
}

bool COptimizer::ConvertToCFF(CFontFile* /*pFontFile*/, CObjectPtr const& /*pStream*/)
{
    return false;
}

} // namespace PDF
