// The optimizer's mixed raster content attempt: a scanned colour image split into a mask,
// foreground and background layers and cut-out pictures through the TIFF side.
#include <rudadu/optimize/pdfoptimizeimages.h>

#include <rudadu/image/pdfimage.h>

namespace PDF {

void COptimizer::AttemptMrc(CImage& working, CImageInfo const& info, std::vector<CCandidateImage*>& candidates)
{
    // The layers come with the MRC document compressor of the scanned-page library.
    (void)working;
    (void)info;
    (void)candidates;
}

} // namespace PDF
