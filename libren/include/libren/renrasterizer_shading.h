// Shading rasterizers: the colour of every device pixel a shading covers. Function-based
// shadings evaluate their function per pixel; axial and radial shadings pick one of 256
// precomputed colours by the parameter of the pixel; the mesh rasterizers paint one
// Gouraud triangle or one tensor-product patch at a time into a mesh's nested group.
//
// Pixels are addressed by the integer device coordinates of their corner, mapped into
// shading space with no half-pixel offset. Colours leave as 8-bit target-space samples.
#pragma once

#include <libren/rencolortransform.h>
#include <libren/renrasterizer.h>

#include <rudadu/document/pdfcolorvalue.h>

#include <duzuru/core/ruvgraphics.h>

#include <climits>
#include <cstdint>
#include <memory>
#include <vector>

namespace PDF {
class CFunction;
} // namespace PDF

namespace RENDOC {

// One mesh vertex: the point in shading space and its colour in the shading colour space
// (with a Function: the vertex's parameter t as the one component).
struct CVertex {
    RUV::CPoint m_point;
    PDF::CColor m_color;
};

struct CTriangle {
    CVertex m_aVertices[3];
};

// Control point p(i, j) is m_aPoints[4 i + j]; i runs along u, j along v. Colours c00
// (u = 0, v = 0), c03, c33, c30.
struct CTensorPatch {
    RUV::CPoint m_aPoints[16];
    PDF::CColor m_aColors[4];
};

// A Coons patch as a tensor-product patch: the four interior points from the boundary.
void SetCoonsInterior(CTensorPatch& patch) noexcept;

// A device coordinate as a pixel index: the floor for every value above -1073741823
// (truncation of v + 1073741823, less 1073741823); NaN and far values are clamped.
int32_t FloorPixel(double v) noexcept;

class CShadingRasterizer : public CRasterizer {
public:
    CShadingRasterizer(CResources& resources, PDF::CColorSpace const* pTarget, TPDFRenderingIntent iIntent,
                       RUV::CTransformMatrix const& matrix, RUV::CRect const& bbox, PDF::CColorSpace const* pShading,
                       PDF::CColor const& background);
    ~CShadingRasterizer() override;

    // Every pixel of the region that GetColor colours gets alpha = shape = coverage and the
    // colour; other pixels stay untouched. Samples of 1 to 4 colour bytes only.
    void Rasterize(CRegion const& region, CSurface& surface) override;
    // The pixel's colour bytes in the target space, or null when it is not painted; valid
    // until the next call. The base answers the background, or null.
    virtual unsigned char const* GetColor(int x, int y) const;

    CColorI const& GetBackground() const noexcept { return m_background; }
    RUV::CTransformMatrix const& GetMatrix() const noexcept { return m_matrix; }
    RUV::CTransformMatrix const& GetInverse() const noexcept { return m_inverse; }

protected:
    // The colour of the shading space as a target-space colour.
    void Convert(PDF::CColor const& color, CColorI& out) const;
    // The inverse is the matrix inverted, or the matrix itself when it is singular.
    void SetInverseFromMatrix() noexcept;
    // Whether (u, v) lies outside the box, when there is one.
    bool OutsideBox(double u, double v) const noexcept
    {
        return m_bHasBox && (u < m_bbox.left || u > m_bbox.right || v < m_bbox.bottom || v > m_bbox.top);
    }
    unsigned char const* Background() const noexcept
    {
        return m_background.m_nCount > 0 ? m_background.m_aComponents : nullptr;
    }

    CColorI m_background;
    RUV::CRect m_bbox;
    RUV::CTransformMatrix m_matrix;
    RUV::CTransformMatrix m_inverse;
    bool m_bHasBox = false;
};

// Type 1: the function of (u, v) per pixel inside the Domain, the background outside it.
class CShadingType1Rasterizer : public CShadingRasterizer {
public:
    // Domain in the order x0, x1, y0, y1; the function is taken over.
    CShadingType1Rasterizer(CResources& resources, PDF::CColorSpace const* pTarget, TPDFRenderingIntent iIntent,
                            RUV::CTransformMatrix const& matrix, RUV::CRect const& bbox,
                            PDF::CColorSpace const* pShading, PDF::CColor const& background, double dX0, double dX1,
                            double dY0, double dY1, PDF::CFunction const* pFunction);
    ~CShadingType1Rasterizer() override;

    unsigned char const* GetColor(int x, int y) const override;

private:
    std::unique_ptr<PDF::CFunction const> m_pFunction;
    RUV::CRect m_domain;
    int32_t m_nShadingComponents = 0;
    mutable CColorI m_result;
};

// Types 2 and 3 share the table of 256 entries of n bytes.
class CShadingTableRasterizer : public CShadingRasterizer {
public:
    CShadingTableRasterizer(CResources& resources, PDF::CColorSpace const* pTarget, TPDFRenderingIntent iIntent,
                            RUV::CTransformMatrix const& matrix, RUV::CRect const& bbox,
                            PDF::CColorSpace const* pShading, PDF::CColor const& background, bool bExtendStart,
                            bool bExtendEnd, std::vector<unsigned char>& table);
    ~CShadingTableRasterizer() override;

    std::vector<unsigned char> const& GetTable() const noexcept { return m_table; }

protected:
    // Entry of parameter s: 0 below 0 with extend start, 255 above 1 with extend end, else
    // the integer part of s × 255 + 0.5; null when none applies.
    unsigned char const* Entry(double s, unsigned char const* pOtherwise) const noexcept;

    std::vector<unsigned char> m_table;
    int32_t m_nComponents = 0;
    bool m_bExtendStart;
    bool m_bExtendEnd;
};

class CShadingType2Rasterizer : public CShadingTableRasterizer {
public:
    // Coords x0 y0 x1 y1, Domain t0 t1 (not kept).
    CShadingType2Rasterizer(CResources& resources, PDF::CColorSpace const* pTarget, TPDFRenderingIntent iIntent,
                            RUV::CTransformMatrix const& matrix, RUV::CRect const& bbox,
                            PDF::CColorSpace const* pShading, PDF::CColor const& background, double const* pCoords,
                            double dT0, double dT1, bool bExtendStart, bool bExtendEnd,
                            std::vector<unsigned char>& table);
    ~CShadingType2Rasterizer() override;

    unsigned char const* GetColor(int x, int y) const override;
    // The parameter of a point of shading space.
    double GetParameter(double u, double v) const noexcept;

private:
    double m_x0, m_y0, m_x1, m_y1, m_dx, m_dy, m_q;
};

class CShadingType3Rasterizer : public CShadingTableRasterizer {
public:
    // Coords x0 y0 r0 x1 y1 r1, Domain t0 t1 (not kept).
    CShadingType3Rasterizer(CResources& resources, PDF::CColorSpace const* pTarget, TPDFRenderingIntent iIntent,
                            RUV::CTransformMatrix const& matrix, RUV::CRect const& bbox,
                            PDF::CColorSpace const* pShading, PDF::CColor const& background, double const* pCoords,
                            double dT0, double dT1, bool bExtendStart, bool bExtendEnd,
                            std::vector<unsigned char>& table);
    ~CShadingType3Rasterizer() override;

    unsigned char const* GetColor(int x, int y) const override;
    // The colour of a point of shading space (the larger valid root wins).
    unsigned char const* ColorAt(double u, double v) const noexcept;

private:
    double m_x0, m_y0, m_r0, m_x1, m_y1, m_r1, m_dx, m_dy, m_dr, m_r0dr, m_r0r0, m_a;
};

// One triangle of a type 4 or 5 mesh, its vertex colours interpolated in 8-bit integers.
class CGouraudRasterizer : public CShadingRasterizer {
public:
    using CShadingRasterizer::CShadingRasterizer;
    ~CGouraudRasterizer() override;

    // A mesh coloured by a function: the vertices' colours are their parameter t (one
    // component), interpolated across the triangle, and each pixel takes the colour of its t
    // from the 256 target colours of pTable (entry k for t0 + k (t1 - t0) / 255), as the
    // function would give it. Null: the vertices carry colours. Set before SetTriangle; the
    // table outlives the rasterizer.
    void SetParameterColours(unsigned char const* pTable, double t0, double t1) noexcept;
    void SetTriangle(CTriangle const& triangle);
    // The base's pixels, a row at a time: the weight along the row stepped exactly instead
    // of divided per pixel.
    void Rasterize(CRegion const& region, CSurface& surface) override;
    // Rows y0 to y1 - 1 (device) of Rasterize's layer, the layer of their band of the region:
    // a large triangle is painted and composited a band at a time, its layer small enough to
    // stay in the cache. The surface's memory is reused; its rectangle is empty when the
    // band misses the region.
    void RasterizeRows(CRegion const& region, int y0, int y1, CSurface& surface);
    unsigned char const* GetColor(int x, int y) const override;

    // The device vertices in y order: top, middle, bottom.
    int32_t m_xA = 0, m_yA = 0, m_xB = 0, m_yB = 0, m_xC = 0, m_yC = 0;
    CColorI m_cA, m_cB, m_cC;

    // Weight(p, q) of one q, 255 p / q truncated and clamped to 0..255, by one multiplication:
    // p (255 / q) in double precision is within 2^-44 of 255 p / q (0 < p < q < 2^32), whose
    // fraction is 0 or at least 1 / q, so adding 2^-40 before truncating gives the quotient
    // the division would.
    class CWeight {
    public:
        CWeight() noexcept = default;
        explicit CWeight(int64_t q) noexcept : m_q(q), m_dScale(q > 0 ? 255.0 / static_cast<double>(q) : 0.0) {}
        int At(int64_t p) const noexcept
        {
            if (m_q <= 0 || m_q >= (int64_t{1} << 32))
                return Divided(p);
            if (p <= 0)
                return 0;
            if (p >= m_q)
                return 255;
            return static_cast<int>(static_cast<double>(p) * m_dScale + 0x1p-40);
        }

    private:
        int Divided(int64_t p) const noexcept;
        int64_t m_q = 0;
        double m_dScale = 0.0;
    };

private:
    // The row's edge positions and colours depend on y only: kept for the row last asked.
    void PrepareRow(int y) const;
    CWeight m_wAB, m_wAC, m_wBC;

    mutable CColorI m_result;
    unsigned char const* m_pTable = nullptr;
    double m_t0 = 0, m_t1 = 1;
    // The components interpolated: the target's, or the one index of the table.
    uint64_t m_nInterpolated = 0;
    mutable int64_t m_iRow = INT64_MIN;
    mutable int64_t m_xLeft = 0;  // xAB (upper part) or xAC (lower part)
    mutable int64_t m_xRight = 0; // xAC (upper part) or xBC (lower part)
    mutable int64_t m_aE1[CColorI::c_nMaxComponents] = {};
    mutable int64_t m_aE2[CColorI::c_nMaxComponents] = {};
};

// One Coons or tensor-product patch, sampled on a grid of at most 1024 × 1024 points, each
// grid cell one colour interpolated in the shading space and converted once.
class CTensorProductRasterizer : public CShadingRasterizer {
public:
    static constexpr int c_nMaxGrid = 1024;

    using CShadingRasterizer::CShadingRasterizer;
    ~CTensorProductRasterizer() override;

    // As for CGouraudRasterizer: the corners' colours are their parameter t, interpolated
    // over the patch, each cell coloured from the table by its t.
    void SetParameterColours(unsigned char const* pTable, double t0, double t1) noexcept;
    void SetTensorPatch(CTensorPatch const& patch);
    void Rasterize(CRegion const& region, CSurface& surface) override;
    unsigned char const* GetColor(int, int) const override { return nullptr; }

    CTensorPatch const& GetPatch() const noexcept { return m_patch; }
    // The grid size along u and v of the last Rasterize.
    int GetGridU() const noexcept { return m_nU; }
    int GetGridV() const noexcept { return m_nV; }

private:
    CTensorPatch m_patch{};
    unsigned char const* m_pTable = nullptr;
    double m_t0 = 0, m_t1 = 1;
    int m_nU = 0;
    int m_nV = 0;
};

} // namespace RENDOC
