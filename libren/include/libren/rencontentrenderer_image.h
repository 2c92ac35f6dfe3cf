// Image painting: the samples of an image or of its mask read into an image surface, reduced
// to about the device extent of the image's edges when asked, for the image rasterizers.
//
// An image surface has no leading bytes, one byte per component, the rectangle (0, 0,
// columns, rows), and its row y is the unit square's height y: the image's first sample
// row is the surface's last row. A colour surface has the image's colour space (the base
// of an Indexed one, the lookup applied); a mask surface has none and one byte per pixel,
// 0 where the pixel paints and 255 where it does not.
#pragma once

#include <libren/rensurface.h>

#include <duzuru/core/ruvgraphics.h>
#include <duzuru/core/ruvobject.h>
#include <duzuru/core/ruvstream.h>

#include <cstdint>

namespace PDF {
class CColorSpace;
class CImage;
} // namespace PDF

namespace RENDOC {

// An image surface larger than this is reduced further, whatever its device extent: a
// hostile image under a huge matrix (or inside a glyph, which keeps full resolution) does
// not take gigabytes.
constexpr uint64_t c_nMaxImageSurfaceBytes = uint64_t(1) << 26;

// The columns and rows of the image surface: the image's width and height, with bReduce at
// most the larger device extent of each edge (|a|, |b| for the width, |c|, |d| for the
// height, rounded up, 0 taken as 1), and held within c_nMaxImageSurfaceBytes for
// nComponents bytes a pixel.
void ImageSurfaceSize(bool bReduce, RUV::CTransformMatrix const& matrix, int32_t nWidth, int32_t nHeight,
                      uint64_t nComponents, int32_t& nColumns, int32_t& nRows);

// Fills the surface from the sample stream read as the image describes it: bColor decodes
// colour components, else one mask component per pixel; bComplement complements every
// byte. The surface is left empty for an image without a usable size or layout.
void CopyToSurface(bool bReduce, bool bColor, bool bComplement, RUV::CTransformMatrix const& matrix,
                   PDF::CImage& image, RUV::CObjectPtr<RUV::IBasicStream<unsigned char>>& pStream, CSurface& surface);
// The same with the bits per component given instead of the image's (the one-byte masks
// that filters make).
void CopyToSurface(bool bReduce, bool bColor, bool bComplement, RUV::CTransformMatrix const& matrix,
                   PDF::CImage& image, int32_t nBitsPerComponent,
                   RUV::CObjectPtr<RUV::IBasicStream<unsigned char>>& pStream, CSurface& surface);

} // namespace RENDOC
