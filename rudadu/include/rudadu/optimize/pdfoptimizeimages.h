// The image stage's candidates: every way of writing one image that COptimizer::ProcessImage
// tries (the input image itself, each newly encoded image, the layers of mixed raster
// content) with what it costs in the output. The smallest candidate wins.
//
// A candidate owns its mask, background and picture candidates and holds a counted
// reference to its object; the destructor unloads the object. Sizes are stored bytes,
// compared unsigned. One thread at a time.
#pragma once

#include <rudadu/optimize/pdfoptimizer.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace PDF {

class COptimizer::CCandidateImage {
public:
    // A single image. The input image costs its "Length" plus those of its "Mask" stream
    // and its "SMask"; a new image the bytes of its stream data plus those of its "SMask",
    // else of its "Mask" stream.
    CCandidateImage(CObjectPtr const& pObject, bool bFromInput);
    // Mixed raster content: the image (foreground colours through its stencil mask) over
    // the background layer, the whole w x h points.
    CCandidateImage(CObjectPtr const& pObject, CObjectPtr const& pBackground, double dWidth, double dHeight);
    // A picture cut out of the page image: w x h points at x, y points from the top left.
    CCandidateImage(CObjectPtr const& pObject, double dWidth, double dHeight, double dX, double dY);
    ~CCandidateImage();
    CCandidateImage(CCandidateImage const&) = delete;
    CCandidateImage& operator=(CCandidateImage const&) = delete;

    void AddCutPicture(CObjectPtr const& pObject, double dWidth, double dHeight, double dX, double dY);
    // The record of a layered candidate for the MRC map: its background and pictures, each
    // picture placed in the image's unit square (from the bottom).
    std::unique_ptr<CMrcLayers> GetMrcLayers() const;

    // The bytes of the stream data as stored in the object (0 for none).
    static uint64_t GetStoredSize(CObjectPtr const& pObject);

    uint64_t m_nSize = 0;
    CObjectPtr m_pObject;
    double m_dWidth = 0;
    double m_dHeight = 0;
    double m_dX = 0;
    double m_dY = 0;
    bool m_bFromInput = false;
    CCandidateImage* m_pMask = nullptr;
    CCandidateImage* m_pBackground = nullptr;
    std::vector<CCandidateImage*> m_aPictures;
};

} // namespace PDF
