// The image rasterizers: an image surface (one byte per component, no leading bytes, row v
// of the surface at height v of the unit square) resampled onto the device pixels of a
// region through the inverse of the image-to-device mapping: nearest neighbour, bilinear
// interpolation or a separable Gaussian filter, chosen by Create from the scale of the
// mapping and the image's Interpolate flag. The output keeps the rasterizer contract:
// alpha and shape are the region's coverage, then the colour in the target space.
#pragma once

#include <libren/renrasterizer.h>

#include <duzuru/core/ruvgraphics.h>

#include <memory>
#include <vector>

namespace RENDOC {

// A coordinate rounded down to an integer, exact above -1073741823; values beyond
// ±1073741823 (and NaN, to the low end) are held there.
inline int32_t FloorToInt(double v) noexcept
{
    if (!(v > -1073741823.0))
        return -1073741823;
    if (v > 1073741823.0)
        return 1073741823;
    return static_cast<int32_t>(static_cast<int64_t>(v + 1073741823.0) - 1073741823);
}

// The Gaussian kernel for s image pixels per device pixel: radius r (1 to 7) and 2r + 1
// integer weights with 256 at the centre; returns their sum. s = 2 gives 94 256 94.
int gauss(double s, int& r, std::vector<int>& kernel);

class CImageRasterizer : public CRasterizer {
public:
    // The rasterizer for the image surface under the matrix (unit square to device): the
    // target space null for a mask, bGauss whether the Gaussian filter may be chosen,
    // bInterpolate the image's Interpolate entry, bClipToImage whether positions outside
    // the image stay unpainted (nearest) or read 255 (filters) instead of repeating the
    // edge. Null when the matrix cannot be inverted. The surface is borrowed.
    static std::unique_ptr<CImageRasterizer> Create(CResources& resources, PDF::CColorSpace const* pTarget,
                                                    TPDFRenderingIntent iIntent, CSurface const& image,
                                                    RUV::CTransformMatrix const& matrix, bool bGauss,
                                                    bool bInterpolate, bool bClipToImage);
    // D: device pixel index to image coordinates of the pixel's centre, S(CTM⁻¹(x + 0.5,
    // y + 0.5)) with S scaling by the surface's width and height. False for a singular
    // matrix.
    static bool DeviceToImage(RUV::CTransformMatrix const& matrix, CSurface const& image, RUV::CTransformMatrix& d);

    // The device-to-image matrix D is given already computed.
    CImageRasterizer(CResources& resources, PDF::CColorSpace const* pTarget, TPDFRenderingIntent iIntent,
                     CSurface const& image, RUV::CTransformMatrix const& d, bool bClipToImage);
    ~CImageRasterizer() override;

    void Rasterize(CRegion const& region, CSurface& surface) override;

    RUV::CTransformMatrix const& GetMatrix() const noexcept { return m_matrix; }
    double GetStepU() const noexcept { return m_dStepU; }
    double GetStepV() const noexcept { return m_dStepV; }

protected:
    // The colour bytes (the image's components) of the sample at (u, v) into pOut.
    virtual void Sample(double u, double v, unsigned char* pOut) const = 0;
    // Whether the nearest-neighbour position lies outside the image (then unpainted).
    virtual bool IsOutside(double, double) const { return false; }

    double m_dStepU = 0;
    double m_dStepV = 0;
    CSurface const* m_pImage;
    RUV::CTransformMatrix m_matrix;
    bool m_bClipToImage;
    int32_t m_nWidth = 0;
    int32_t m_nHeight = 0;
    int32_t m_nComponents = 0;
};

class CNearestNeighborRasterizer : public CImageRasterizer {
public:
    using CImageRasterizer::CImageRasterizer;
    ~CNearestNeighborRasterizer() override;

    // An axis-aligned mapping takes each row's source row and each column's source column
    // from tables made once, the same pixels as Sample and IsOutside per pixel.
    void Rasterize(CRegion const& region, CSurface& surface) override;

protected:
    void Sample(double u, double v, unsigned char* pOut) const override;
    bool IsOutside(double u, double v) const override;
};

class CInterpolateFilterRasterizer : public CImageRasterizer {
public:
    // D is lowered by half a pixel, so that integer coordinates are pixel centres.
    CInterpolateFilterRasterizer(CResources& resources, PDF::CColorSpace const* pTarget, TPDFRenderingIntent iIntent,
                                 CSurface const& image, RUV::CTransformMatrix const& d, bool bClipToImage);
    ~CInterpolateFilterRasterizer() override;

    // An axis-aligned mapping reads each row's two source rows and each column's two source
    // columns and weights from tables made once, the same samples as Sample per pixel.
    void Rasterize(CRegion const& region, CSurface& surface) override;

protected:
    void Sample(double u, double v, unsigned char* pOut) const override;
};

class CGaussFilterRasterizer : public CImageRasterizer {
public:
    CGaussFilterRasterizer(CResources& resources, PDF::CColorSpace const* pTarget, TPDFRenderingIntent iIntent,
                           CSurface const& image, RUV::CTransformMatrix const& d, bool bClipToImage);
    ~CGaussFilterRasterizer() override;

    int GetRadiusX() const noexcept { return m_nRadiusX; }
    int GetRadiusY() const noexcept { return m_nRadiusY; }
    std::vector<int> const& GetKernelX() const noexcept { return m_kernelX; }
    std::vector<int> const& GetKernelY() const noexcept { return m_kernelY; }

protected:
    void Sample(double u, double v, unsigned char* pOut) const override;

private:
    int m_nRadiusX = 1;
    int m_nRadiusY = 1;
    std::vector<int> m_kernelX;
    std::vector<int> m_kernelY;
    int64_t m_nDivisor = 1;
};

} // namespace RENDOC
