// The image rasterizers: nearest neighbour, bilinear interpolation and the Gaussian filter.
#include <libren/renrasterizer_image.h>

#include <rudadu/colour/pdfcolor.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace RENDOC {

namespace {

// Matrix terms smaller than this count as 0 when a filter is chosen, so that a rounding residue
// such as 6e-17 does not hide an axis-aligned image. The matrix used for sampling keeps its exact
// terms.
constexpr double kZero = 1e-15;
// The most components a sample of an image surface carries (the colour spaces' limit).
constexpr int kMaxComponents = 32;

double Coefficient(double v) noexcept
{
    return std::fabs(v) < kZero ? 0.0 : v;
}

// Image columns and rows per device pixel.
void Scales(RUV::CTransformMatrix const& d, double& sx, double& sy) noexcept
{
    // An image of 1000 columns shown over 250 device pixels gives sx = 4; values above 1 shrink
    // the image and values below 1 enlarge it. After a quarter turn a is 0 and c carries the
    // scale, which the maximum then finds.
    sx = std::max(std::fabs(Coefficient(d.a)), std::fabs(Coefficient(d.c)));
    sy = std::max(std::fabs(Coefficient(d.b)), std::fabs(Coefficient(d.d)));
}

} // namespace

// Builds a symmetric integer kernel of 2r + 1 weights for s image pixels per device pixel and
// returns the sum of the weights, by which the caller must divide. For s = 4, x and r are 2 and
// sigma is 1.414, which gives 94, 199, 256, 199, 94 with the sum 842.
int gauss(double s, int& r, std::vector<int>& kernel)
{
    double x = s / 2.0;
    // The negated test sends NaN here as well, to the smallest kernel: 94, 256, 94. The upper
    // limit of 7 holds the kernel to 15 weights, so a strong reduction does not make each sample
    // ever more costly.
    if (!(x >= 1.0)) {
        r = 1;
        x = 1.0;
    } else if (x > 7.0) {
        r = 7;
        x = 7.0;
    } else {
        // Rounds to the nearest whole radius: x = 2.5 gives 3.
        r = static_cast<int>(x + 0.5);
    }
    double const sigma = 0.707 * x;
    kernel.assign(size_t(2 * r + 1), 0);
    for (int i = 0; i <= r; ++i) {
        int const w = static_cast<int>(256.0 * std::exp(-double(i) * i / (2.0 * sigma * sigma)));
        kernel[size_t(r + i)] = w;
        kernel[size_t(r - i)] = w;
    }
    // Summed over the finished array and not in the loop above, which writes the centre weight
    // twice although it counts once.
    int nSum = 0;
    for (int w : kernel)
        nSum += w;
    return nSum;
}

// ---------------------------------------------------------------------------------------
// Choice and the common frame

bool CImageRasterizer::DeviceToImage(RUV::CTransformMatrix const& matrix, CSurface const& image,
                                     RUV::CTransformMatrix& d)
{
    // The inverse leads from device space to the unit square of the image; W and H then stretch
    // that square to columns and rows. A matrix that cannot be inverted gives false.
    RUV::CTransformMatrix inverse = matrix;
    if (!inverse.Invert())
        return false;
    double const W = static_cast<double>(image.GetWidth());
    double const H = static_cast<double>(image.GetHeight());
    d.a = W * inverse.a;
    d.b = H * inverse.b;
    d.c = W * inverse.c;
    d.d = H * inverse.d;
    // The halves move the sample from a device pixel's corner to its centre. With 20 columns over
    // 10 device pixels, inverse.a is 0.1, so d.a = 2 and, without shift or skew, d.e = 20 * 0.05 =
    // 1: device pixel 0 covers columns 0 and 1 and samples at their middle.
    d.e = W * (0.5 * inverse.a + 0.5 * inverse.c + inverse.e);
    d.f = H * (0.5 * inverse.b + 0.5 * inverse.d + inverse.f);
    // A nearly singular matrix can invert to infinite or NaN terms, which would spoil the scales
    // and every u and v, so it is refused as well.
    return std::isfinite(d.a) && std::isfinite(d.b) && std::isfinite(d.c) && std::isfinite(d.d) &&
           std::isfinite(d.e) && std::isfinite(d.f);
}

// Chooses the filter by scale: bilinear for enlarging, Gaussian for shrinking if bGauss is set,
// nearest neighbour for the rest. Returns null when DeviceToImage fails, which callers must check.
// The rasterizer keeps a pointer to image, not a copy, so image must outlive it.
std::unique_ptr<CImageRasterizer> CImageRasterizer::Create(CResources& resources, PDF::CColorSpace const* pTarget,
                                                           TPDFRenderingIntent iIntent, CSurface const& image,
                                                           RUV::CTransformMatrix const& matrix, bool bGauss,
                                                           bool bInterpolate, bool bClipToImage)
{
    RUV::CTransformMatrix d;
    if (!DeviceToImage(matrix, image, d))
        return nullptr;
    double const W = static_cast<double>(image.GetWidth());
    double const H = static_cast<double>(image.GetHeight());
    double sx = 0, sy = 0;
    Scales(d, sx, sy);
    double const a = Coefficient(d.a), b = Coefficient(d.b), c = Coefficient(d.c), dd = Coefficient(d.d);
    // Either upright, with b and c 0, or turned by a quarter, with a and d 0. The other two terms
    // must not be 0, or the image would have collapsed to a line.
    bool const bAxisAligned = (b == 0 && c == 0 && a != 0 && dd != 0) || (a == 0 && dd == 0 && b != 0 && c != 0);
    bool bEnlarging = false;
    if (bAxisAligned)
        bEnlarging = static_cast<int64_t>(W * sx + 0.5) < static_cast<int64_t>(W) ||
                     static_cast<int64_t>(H * sy + 0.5) < static_cast<int64_t>(H);
    else
        bEnlarging = sx < 2 && sy < 2;
    // Without bInterpolate the bilinear filter serves only while an image pixel spans less than
    // two device pixels on both axes. Scales of 0.8 take it; scales of 0.25 fall through to
    // nearest neighbour and keep hard-edged blocks.
    if (bEnlarging && (bInterpolate || (sx > 0.5 && sy > 0.5)))
        return std::make_unique<CInterpolateFilterRasterizer>(resources, pTarget, iIntent, image, d, bClipToImage);
    // One axis reduced by 1.5 or more is enough; the other may be close to 1:1 and then gets the
    // smallest kernel.
    if ((sx >= 1.5 || sy >= 1.5) && bGauss)
        return std::make_unique<CGaussFilterRasterizer>(resources, pTarget, iIntent, image, d, bClipToImage);
    return std::make_unique<CNearestNeighborRasterizer>(resources, pTarget, iIntent, image, d, bClipToImage);
}

CImageRasterizer::CImageRasterizer(CResources& resources, PDF::CColorSpace const* pTarget, TPDFRenderingIntent iIntent,
                                   CSurface const& image, RUV::CTransformMatrix const& d, bool bClipToImage)
    : CRasterizer(resources, pTarget, iIntent), m_pImage(&image), m_matrix(d), m_bClipToImage(bClipToImage)
{
    // D(1, 0) - D(0, 0).
    m_dStepU = d.a;
    m_dStepV = d.b;
    uint64_t const nWidth = image.GetWidth();
    uint64_t const nHeight = image.GetHeight();
    uint64_t const nComponents = image.m_nComponents;
    // A surface too small for its own rectangle, or of too many components, is no image.
    if (nWidth == 0 || nHeight == 0 || nComponents == 0 || nComponents > uint64_t(kMaxComponents) ||
        image.m_nExtraChannels != 0 || nWidth > INT32_MAX || nHeight > INT32_MAX ||
        image.m_nStride < nComponents * nWidth || image.m_data.size() < image.m_nStride * nHeight)
        return;
    // Set only after the checks have passed: Rasterize and TablesHold read a width of 0 as an
    // image with nothing to paint. The bound on the components is what lets the samplers work with
    // fixed arrays of kMaxComponents.
    m_nWidth = static_cast<int32_t>(nWidth);
    m_nHeight = static_cast<int32_t>(nHeight);
    m_nComponents = static_cast<int32_t>(nComponents);
}

CImageRasterizer::~CImageRasterizer() = default;

// The general walk, which works for any matrix: each device pixel is mapped to a point (u, v) of
// the image, IsOutside decides whether it is painted and Sample delivers the image bytes. The
// table-driven overrides below fall back to it when their conditions fail.
void CImageRasterizer::Rasterize(CRegion const& region, CSurface& surface)
{
    CRectI const& rect = region.GetRect();
    if (m_nWidth == 0 || region.GetType() == eRegionEmpty || rect.IsEmpty())
        return;
    try {
        surface.Allocate(rect, m_pTarget, 2, 0);
        CColorTransform const* const pTransform =
            CColorTransform::Create(m_resources, m_pImage->m_pColorSpace, m_pTarget, m_iIntent, true);
        uint64_t const nWidth = surface.GetWidth();
        uint64_t const nHeight = surface.GetHeight();
        uint64_t const nPixel = surface.m_nComponents;
        uint64_t const nColours = nPixel > 2 ? nPixel - 2 : 0;
        uint64_t const nImage = uint64_t(m_nComponents);
        uint64_t const nCopy = std::min(nColours, nImage);
        // With a transform, a row is first gathered in the image's own colour space behind the two
        // leading bytes and then converted into the layer as a whole.
        uint64_t const nBufferPixel = nImage + 2;
        std::vector<unsigned char> buffer;
        if (pTransform)
            buffer.assign(nWidth * nBufferPixel, 0);
        unsigned char aSample[kMaxComponents];
        bool const bMask = region.GetType() == eRegionMask;
        unsigned char const* pCoverage = region.GetMask();
        for (uint64_t y = 0; y < nHeight; ++y) {
            double const dx = double(rect.x0) + 0.0;
            double const dy = double(rect.y0) + double(y);
            // Each row starts afresh from the matrix, so the rounding errors of the added steps do
            // not build up from row to row.
            double u = m_matrix.a * dx + m_matrix.c * dy + m_matrix.e;
            double v = m_matrix.b * dx + m_matrix.d * dy + m_matrix.f;
            unsigned char* pOut = pTransform ? buffer.data() : surface.GetRow(y);
            uint64_t const nStep = pTransform ? nBufferPixel : nPixel;
            for (uint64_t x = 0; x < nWidth; ++x, pOut += nStep, u += m_dStepU, v += m_dStepV) {
                unsigned char const m = bMask ? pCoverage[y * nWidth + x] : 255;
                if (m == 0 || IsOutside(u, v)) {
                    // The buffer is reused for each row, so alpha and shape have to be zeroed
                    // here, or those of the row before would show.
                    pOut[0] = pOut[1] = 0;
                    continue;
                }
                pOut[0] = pOut[1] = m;
                if (pTransform) {
                    Sample(u, v, pOut + 2);
                } else {
                    // Sample writes all m_nComponents bytes, which may be more than a layer pixel
                    // has room for, so they go to a scratch array and only nCopy of them move on.
                    Sample(u, v, aSample);
                    std::memcpy(pOut + 2, aSample, nCopy);
                }
            }
            if (pTransform)
                pTransform->Transform(surface.GetRow(y), buffer.data(), static_cast<unsigned long>(nPixel),
                                      static_cast<unsigned long>(nBufferPixel), static_cast<int>(nWidth));
        }
    } catch (std::bad_alloc const&) {
        // Out of memory: what was filled stays.
    }
}

// ---------------------------------------------------------------------------------------
// Nearest neighbour

CNearestNeighborRasterizer::~CNearestNeighborRasterizer() = default;

namespace {

// Whether an image paints through column and row tables: u does not move with y nor v
// with x, so each row steps u through the same sums and v stays put along the row.
bool TablesHold(RUV::CTransformMatrix const& m, int32_t nWidth, CRegion const& region) noexcept
{
    // These tests for 0 are exact, unlike those in CImageRasterizer::Create: b = 1e-17 counts as
    // axis-aligned there but is sent to the per-pixel walk here. Mirrored images, with a negative
    // a or d, qualify; quarter turns do not.
    return nWidth != 0 && region.GetType() != eRegionEmpty && !region.GetRect().IsEmpty() && m.b == 0.0 &&
           m.c == 0.0 && std::isfinite(m.a) && std::isfinite(m.e);
}

// The layer of an axis-aligned paint, its colour transform and, for each row, where the
// samples go and how they reach the layer. The layer is allocated without clearing and every
// row's span made whole at once, as every byte is written (rows with unpainted pixels are
// cleared first); a layout whose colour bytes are not all written is cleared whole.
struct SAxisLayer {
    // The component counts set the flags. Without a transform, 1 component on a layer of 3 colours
    // fills 1 byte of 3, so bWhole is false and bDirect true. With 3 components on a layer of 1
    // colour every byte is written, so bWhole is true, but 2 bytes must be dropped, so bDirect is
    // false.
    SAxisLayer(CSurface& layer, CRegion const& region, CColorTransform const* pColorTransform, int32_t nComponents)
        : surface(layer),
          pTransform(pColorTransform),
          nWidth(layer.GetWidth()),
          nHeight(layer.GetHeight()),
          nPixel(layer.m_nComponents),
          nImage(uint64_t(nComponents)),
          nCopy(std::min(nPixel > 2 ? nPixel - 2 : 0, nImage)),
          nBufferPixel(nImage + 2),
          bWhole(pColorTransform || nCopy == (nPixel > 2 ? nPixel - 2 : 0)),
          bDirect(pColorTransform || nCopy == nImage),
          pCoverage(region.GetType() == eRegionMask ? region.GetMask() : nullptr)
    {
        if (!bWhole)
            std::fill(surface.m_data.begin(), surface.m_data.end(), static_cast<unsigned char>(0));
        if (pTransform)
            buffer.assign(nWidth * nBufferPixel, 0);
    }
    // With a transform every row goes through the same buffer, so FinishRow must run for one row
    // before the next is written.
    unsigned char* Out(uint64_t y) { return pTransform ? buffer.data() : surface.GetRow(y); }
    uint64_t Step() const noexcept { return pTransform ? nBufferPixel : nPixel; }
    // The layer covers the region's rectangle, so the mask's rows are nWidth bytes apart.
    unsigned char const* Coverage(uint64_t y) const noexcept { return pCoverage ? pCoverage + y * nWidth : nullptr; }
    // Clears row y first when some of its pixels stay unpainted: outside the image, or where
    // the region's mask is 0.
    void PrepareRow(uint64_t y, bool bOutside)
    {
        // The row writers set only alpha and shape of an unpainted pixel, so its colour bytes
        // would stay uninitialised without this. It must run before the row is filled. When bWhole
        // is false the constructor has already cleared the layer.
        unsigned char const* const pRowCoverage = Coverage(y);
        if (bWhole && (bOutside || (pRowCoverage && std::memchr(pRowCoverage, 0, nWidth))))
            std::memset(surface.GetRow(y), 0, surface.m_nStride);
    }
    // Converts row y's samples into the layer's colour space.
    void FinishRow(uint64_t y)
    {
        if (pTransform)
            pTransform->Transform(surface.GetRow(y), buffer.data(), static_cast<unsigned long>(nPixel),
                                  static_cast<unsigned long>(nBufferPixel), static_cast<int>(nWidth));
    }

    CSurface& surface;
    CColorTransform const* const pTransform;
    // Members are initialised in the order of declaration, and it matters here: nCopy is computed
    // from nPixel and nImage, and the flags below from nCopy.
    uint64_t const nWidth, nHeight, nPixel, nImage, nCopy, nBufferPixel;
    bool const bWhole, bDirect;
    unsigned char const* const pCoverage;
    std::vector<unsigned char> buffer;
};

SAxisLayer MakeAxisLayer(CSurface& surface, CRegion const& region, CResources& resources,
                         PDF::CColorSpace const* pSource, PDF::CColorSpace const* pTarget, TPDFRenderingIntent iIntent,
                         int32_t nComponents)
{
    // The surface must have its rectangle and layout first, since the constructor of SAxisLayer
    // reads the width, height and pixel size from it.
    surface.AllocateUncleared(region.GetRect(), pTarget, 2, 0);
    surface.PrepareRect(surface.m_rect, true);
    return SAxisLayer(surface, region, CColorTransform::Create(resources, pSource, pTarget, iIntent, true), nComponents);
}

} // namespace

namespace {

// One row of nearest samples: the column's byte offset in the source row (-1: outside the
// image, unpainted), N bytes a sample (0: nComponents).
template <int N>
void NearestRow(unsigned char const* pRow, int64_t const* pColumns, unsigned char const* pCoverage, uint64_t nWidth,
                uint64_t nComponents, unsigned char* pOut, uint64_t nStep, uint64_t nCopy, bool bDirect)
{
    uint64_t const k = N > 0 ? uint64_t(N) : nComponents;
    for (uint64_t x = 0; x < nWidth; ++x, pOut += nStep) {
        unsigned char const m = pCoverage ? pCoverage[x] : 255;
        int64_t const o = pColumns[x];
        // A null pRow means that the whole source row lies outside the image, a negative offset
        // that the column does.
        if (m == 0 || !pRow || o < 0) {
            pOut[0] = pOut[1] = 0;
            continue;
        }
        pOut[0] = pOut[1] = m;
        // The table holds byte offsets, so no multiplication is needed for a pixel. When bDirect
        // is false the image has more components than the layer has colour bytes, and nCopy cuts
        // off the surplus.
        std::memcpy(pOut + 2, pRow + o, bDirect ? k : nCopy);
    }
}

} // namespace

// Looks up the source column of each device column once for all rows and the source row once per
// device row, where the general walk would do both for each pixel.
void CNearestNeighborRasterizer::Rasterize(CRegion const& region, CSurface& surface)
{
    // As for the bilinear filter: u moves with x only, v with y only.
    if (!TablesHold(m_matrix, m_nWidth, region)) {
        CImageRasterizer::Rasterize(region, surface);
        return;
    }
    CRectI const& rect = region.GetRect();
    try {
        SAxisLayer layer =
            MakeAxisLayer(surface, region, m_resources, m_pImage->m_pColorSpace, m_pTarget, m_iIntent, m_nComponents);
        uint64_t const nWidth = layer.nWidth;
        uint64_t const nImage = layer.nImage;
        std::vector<int64_t> columns(nWidth);
        bool bColumnOutside = false;
        {
            double const dx = double(rect.x0) + 0.0;
            double const dy = double(rect.y0);
            double u = m_matrix.a * dx + m_matrix.c * dy + m_matrix.e;
            // u is summed step by step, not multiplied out, so that it rounds as in
            // CImageRasterizer::Rasterize and both ways pick the same columns. With 4 columns over
            // 8 pixels the step is 0.5 and u runs 0.25, 0.75, 1.25, which gives columns 0, 0, 1
            // and, for 3 components, offsets 0, 0, 3.
            for (uint64_t x = 0; x < nWidth; ++x, u += m_dStepU) {
                int32_t const iu = FloorToInt(u);
                // With clipping, a column outside is marked unpainted; without it, the clamp
                // repeats the edge column.
                columns[x] = m_bClipToImage && (iu < 0 || iu >= m_nWidth)
                                 ? -1
                                 : int64_t(std::clamp(iu, 0, m_nWidth - 1)) * int64_t(nImage);
                bColumnOutside = bColumnOutside || columns[x] < 0;
            }
        }
        for (uint64_t y = 0; y < layer.nHeight; ++y) {
            double const dx = double(rect.x0) + 0.0;
            double const dy = double(rect.y0) + double(y);
            double const v = m_matrix.b * dx + m_matrix.d * dy + m_matrix.f;
            // v is the same along the whole row, so one source row serves it; null marks a row
            // outside a clipped image.
            int32_t const iv = FloorToInt(v);
            unsigned char const* const pRow = m_bClipToImage && (iv < 0 || iv >= m_nHeight)
                                                  ? nullptr
                                                  : m_pImage->GetRow(uint64_t(std::clamp(iv, 0, m_nHeight - 1)));
            // A single outside column leaves a gap in each row, so the flag from the table applies
            // to all of them.
            layer.PrepareRow(y, !pRow || bColumnOutside);
            unsigned char* const pOut = layer.Out(y);
            unsigned char const* const pRowCoverage = layer.Coverage(y);
            // The two common sample sizes get a copy of a length known at compile time. They need
            // bDirect, because they copy all N components.
            if (nImage == 1 && layer.bDirect)
                NearestRow<1>(pRow, columns.data(), pRowCoverage, nWidth, 1, pOut, layer.Step(), layer.nCopy, true);
            else if (nImage == 3 && layer.bDirect)
                NearestRow<3>(pRow, columns.data(), pRowCoverage, nWidth, 3, pOut, layer.Step(), layer.nCopy, true);
            else
                NearestRow<0>(pRow, columns.data(), pRowCoverage, nWidth, nImage, pOut, layer.Step(), layer.nCopy,
                              layer.bDirect);
            layer.FinishRow(y);
        }
    } catch (std::bad_alloc const&) {
        // Out of memory: the layer's bytes are not all written, so it paints nothing.
        surface.Clear();
    }
}

// Must agree with the marks that Rasterize puts in its tables, or the two ways would leave
// different pixels unpainted. Without clipping no point is outside.
bool CNearestNeighborRasterizer::IsOutside(double u, double v) const
{
    if (!m_bClipToImage)
        return false;
    int32_t const iu = FloorToInt(u);
    int32_t const iv = FloorToInt(v);
    return iu < 0 || iv < 0 || iu >= m_nWidth || iv >= m_nHeight;
}

void CNearestNeighborRasterizer::Sample(double u, double v, unsigned char* pOut) const
{
    // Without clipping a point may lie off the image, and the clamp then takes the nearest edge: u
    // = -3.2 floors to -4 and reads column 0.
    int32_t const iu = std::clamp(FloorToInt(u), 0, m_nWidth - 1);
    int32_t const iv = std::clamp(FloorToInt(v), 0, m_nHeight - 1);
    std::memcpy(pOut, m_pImage->GetRow(uint64_t(iv)) + uint64_t(iu) * uint64_t(m_nComponents),
                size_t(m_nComponents));
}

// ---------------------------------------------------------------------------------------
// Bilinear interpolation

CInterpolateFilterRasterizer::CInterpolateFilterRasterizer(CResources& resources, PDF::CColorSpace const* pTarget,
                                                           TPDFRenderingIntent iIntent, CSurface const& image,
                                                           RUV::CTransformMatrix const& d, bool bClipToImage)
    : CImageRasterizer(resources, pTarget, iIntent, image, d, bClipToImage)
{
    // Column i has its centre at i + 0.5. After the shift the floor of u is the left tap and the
    // fraction its distance from that centre: u = 1.0, halfway between the centres of columns 0
    // and 1, becomes 0.5. The steps set by the base constructor depend on a and b alone and stay
    // right.
    m_matrix.e -= 0.5;
    m_matrix.f -= 0.5;
}

CInterpolateFilterRasterizer::~CInterpolateFilterRasterizer() = default;

namespace {

// Stands in for a tap outside the image. It is as long as the largest sample, so it can be indexed
// by any component.
unsigned char const s_aWhite[kMaxComponents] = {255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255,
                                                255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255,
                                                255, 255, 255, 255, 255, 255, 255, 255, 255, 255};

// The bilinear sum of four taps rounded as the filter does.
inline unsigned char Bilinear(unsigned a, unsigned b, unsigned c, unsigned d, uint32_t w00, uint32_t w10, uint32_t w01,
                              uint32_t w11) noexcept
{
    // The weights add up to 255 * 255 = 65025, so S is at most 255 * 65025 = 16581375 and fits in
    // 32 bits. The two shift-and-add steps take the place of two divisions by 255.
    // CInterpolateFilterRasterizer::Sample repeats this arithmetic; both must change together, or
    // the table rows and the per-pixel walk would give different bytes.
    uint32_t const S = a * w00 + b * w10 + c * w01 + d * w11;
    uint32_t const t1 = S + (S >> 8) + 1;
    uint32_t const t2 = (t1 >> 8) + (t1 >> 16) + 1;
    return static_cast<unsigned char>((t2 >> 8) & 0xFF);
}

// One row of samples from the two source rows p0 and p1 (white where null) by the column
// tables: the left and right tap's byte offset (-1: white) and the weight fx.
template <int N>
void BilinearRow(unsigned char const* p0, unsigned char const* p1, int fy, int64_t const* pLeft, int64_t const* pRight,
                 unsigned char const* pFx, unsigned char const* pCoverage, uint64_t nWidth, int nComponents,
                 unsigned char* pOut, uint64_t nStep, uint64_t nCopy, bool bDirect, bool bAllInside)
{
    int const k = N > 0 ? N : nComponents;
    unsigned char aSample[kMaxComponents];
    // This path drops the checks on each tap, so all of these conditions are needed: offsets of -1
    // or a null row would be read as addresses, and without bDirect the N bytes might not fit
    // behind the leading two.
    if (p0 && p1 && bAllInside && bDirect && N > 0) {
        // Every tap inside the image: no white to choose.
        for (uint64_t x = 0; x < nWidth; ++x, pOut += nStep) {
            unsigned char const m = pCoverage ? pCoverage[x] : 255;
            pOut[0] = pOut[1] = m;
            if (m == 0)
                continue;
            unsigned char const* const a = p0 + pLeft[x];
            unsigned char const* const b = p0 + pRight[x];
            unsigned char const* const c = p1 + pLeft[x];
            unsigned char const* const d = p1 + pRight[x];
            int const fx = pFx[x];
            // For fx = 128 and fy = 0 the weights are 127 * 255 = 32385 for the left tap and 128 *
            // 255 = 32640 for the right one, with 0 for the lower row; together 65025.
            uint32_t const w00 = uint32_t(255 - fx) * uint32_t(255 - fy), w10 = uint32_t(fx) * uint32_t(255 - fy);
            uint32_t const w01 = uint32_t(255 - fx) * uint32_t(fy), w11 = uint32_t(fx) * uint32_t(fy);
            for (int i = 0; i < N; ++i)
                pOut[2 + i] = Bilinear(a[i], b[i], c[i], d[i], w00, w10, w01, w11);
        }
        return;
    }
    for (uint64_t x = 0; x < nWidth; ++x, pOut += nStep) {
        unsigned char const m = pCoverage ? pCoverage[x] : 255;
        if (m == 0) {
            pOut[0] = pOut[1] = 0;
            continue;
        }
        pOut[0] = pOut[1] = m;
        int64_t const l = pLeft[x], r = pRight[x];
        // Each tap is replaced on its own, so a pixel at the border of a clipped image mixes image
        // colour with white.
        unsigned char const* const a = p0 && l >= 0 ? p0 + l : s_aWhite;
        unsigned char const* const b = p0 && r >= 0 ? p0 + r : s_aWhite;
        unsigned char const* const c = p1 && l >= 0 ? p1 + l : s_aWhite;
        unsigned char const* const d = p1 && r >= 0 ? p1 + r : s_aWhite;
        int const fx = pFx[x];
        uint32_t const w00 = uint32_t(255 - fx) * uint32_t(255 - fy), w10 = uint32_t(fx) * uint32_t(255 - fy);
        uint32_t const w01 = uint32_t(255 - fx) * uint32_t(fy), w11 = uint32_t(fx) * uint32_t(fy);
        // Samples that fit are written straight behind alpha and shape; others go through aSample
        // and are cut to nCopy bytes.
        unsigned char* const q = bDirect ? pOut + 2 : aSample;
        for (int i = 0; i < k; ++i)
            q[i] = Bilinear(a[i], b[i], c[i], d[i], w00, w10, w01, w11);
        if (!bDirect)
            std::memcpy(pOut + 2, aSample, nCopy);
    }
}

} // namespace

void CInterpolateFilterRasterizer::Rasterize(CRegion const& region, CSurface& surface)
{
    // The tables hold when u does not move with y nor v with x: each row then steps u
    // through the same sums and v stays put, as the per-pixel walk does.
    if (!TablesHold(m_matrix, m_nWidth, region)) {
        CImageRasterizer::Rasterize(region, surface);
        return;
    }
    CRectI const& rect = region.GetRect();
    try {
        SAxisLayer layer =
            MakeAxisLayer(surface, region, m_resources, m_pImage->m_pColorSpace, m_pTarget, m_iIntent, m_nComponents);
        uint64_t const nWidth = layer.nWidth;
        uint64_t const nImage = layer.nImage;
        // The columns: u as the walk adds the step, its two taps and weight.
        std::vector<int64_t> left(nWidth), right(nWidth);
        std::vector<unsigned char> fxs(nWidth);
        bool bAllInside = true;
        {
            double const dx = double(rect.x0) + 0.0;
            double const dy = double(rect.y0);
            double u = m_matrix.a * dx + m_matrix.c * dy + m_matrix.e;
            for (uint64_t x = 0; x < nWidth; ++x, u += m_dStepU) {
                int32_t const iu = FloorToInt(u);
                // The fraction becomes a weight from 0 to 255, rounded: 0.5 gives int(127.5 + 0.5)
                // = 128. The clamp keeps it within a byte.
                fxs[x] = static_cast<unsigned char>(std::clamp(static_cast<int>((u - iu) * 255.0 + 0.5), 0, 255));
                auto const offset = [&](int32_t i) -> int64_t {
                    if (m_bClipToImage && (i < 0 || i >= m_nWidth))
                        return -1;
                    return int64_t(std::clamp(i, 0, m_nWidth - 1)) * int64_t(nImage);
                };
                // At u = -0.25 the left tap is column -1 and the right one column 0, with the
                // weight int(191.25 + 0.5) = 191. With clipping the left tap is white; without it
                // both taps read column 0.
                left[x] = offset(iu);
                // At the top of the integer range iu + 1 would overflow, so the same column is
                // used twice.
                right[x] = iu < INT32_MAX ? offset(iu + 1) : offset(iu);
                bAllInside = bAllInside && left[x] >= 0 && right[x] >= 0;
            }
        }
        // Gives the start of a source row, or null for a row that is to read as white. Without
        // clipping the edge row is repeated.
        auto const row = [&](int32_t i) -> unsigned char const* {
            if (m_bClipToImage && (i < 0 || i >= m_nHeight))
                return nullptr;
            return m_pImage->GetRow(uint64_t(std::clamp(i, 0, m_nHeight - 1)));
        };
        for (uint64_t y = 0; y < layer.nHeight; ++y) {
            double const dx = double(rect.x0) + 0.0;
            double const dy = double(rect.y0) + double(y);
            double const v = m_matrix.b * dx + m_matrix.d * dy + m_matrix.f;
            int32_t const iv = FloorToInt(v);
            // One vertical weight serves the whole row, since v does not change along it.
            int const fy = std::clamp(static_cast<int>((v - iv) * 255.0 + 0.5), 0, 255);
            unsigned char const* const p0 = row(iv);
            unsigned char const* const p1 = iv < INT32_MAX ? row(iv + 1) : row(iv);
            // Taps outside the image read white: every pixel the mask covers is painted.
            layer.PrepareRow(y, false);
            unsigned char* const pOut = layer.Out(y);
            unsigned char const* const pRowCoverage = layer.Coverage(y);
            if (nImage == 1)
                BilinearRow<1>(p0, p1, fy, left.data(), right.data(), fxs.data(), pRowCoverage, nWidth, 1, pOut,
                               layer.Step(), layer.nCopy, layer.bDirect, bAllInside);
            else if (nImage == 3)
                BilinearRow<3>(p0, p1, fy, left.data(), right.data(), fxs.data(), pRowCoverage, nWidth, 3, pOut,
                               layer.Step(), layer.nCopy, layer.bDirect, bAllInside);
            else
                BilinearRow<0>(p0, p1, fy, left.data(), right.data(), fxs.data(), pRowCoverage, nWidth, int(nImage),
                               pOut, layer.Step(), layer.nCopy, layer.bDirect, bAllInside);
            layer.FinishRow(y);
        }
    } catch (std::bad_alloc const&) {
        // Out of memory: the layer's bytes are not all written, so it paints nothing.
        surface.Clear();
    }
}

// Computes one sample for the per-pixel walk, which serves images that are turned or skewed. It
// must pick the same taps and weights as the tables in Rasterize.
void CInterpolateFilterRasterizer::Sample(double u, double v, unsigned char* pOut) const
{
    int32_t const iu = FloorToInt(u);
    int32_t const iv = FloorToInt(v);
    int const fx = std::clamp(static_cast<int>((u - iu) * 255.0 + 0.5), 0, 255);
    int const fy = std::clamp(static_cast<int>((v - iv) * 255.0 + 0.5), 0, 255);
    int const nComponents = m_nComponents;
    static unsigned char const s_aWhite[kMaxComponents] = {255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255,
                                                           255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255,
                                                           255, 255, 255, 255, 255, 255, 255, 255, 255, 255};
    // The choice at the border is the same as in the tables: white for a clipped image, the
    // nearest edge pixel otherwise.
    auto const tap = [&](int32_t x, int32_t y) -> unsigned char const* {
        if (m_bClipToImage) {
            if (x < 0 || y < 0 || x >= m_nWidth || y >= m_nHeight)
                return s_aWhite;
        } else {
            x = std::clamp(x, 0, m_nWidth - 1);
            y = std::clamp(y, 0, m_nHeight - 1);
        }
        return m_pImage->GetRow(uint64_t(y)) + uint64_t(x) * uint64_t(nComponents);
    };
    unsigned char const *p00, *p10, *p01, *p11;
    // The last column and row are left out, because the taps at iu + 1 and iv + 1 must exist too.
    if (iu >= 0 && iv >= 0 && iu < m_nWidth - 1 && iv < m_nHeight - 1) {
        // Inside: the four taps are neighbours, whatever the clipping.
        p00 = m_pImage->GetRow(uint64_t(iv)) + uint64_t(iu) * uint64_t(nComponents);
        p10 = p00 + nComponents;
        // Steps by the stride and not by the width, as rows may be longer than their pixels.
        p01 = p00 + m_pImage->m_nStride;
        p11 = p01 + nComponents;
    } else {
        p00 = tap(iu, iv);
        p10 = tap(iu + 1, iv);
        p01 = tap(iu, iv + 1);
        p11 = tap(iu + 1, iv + 1);
    }
    uint32_t const w00 = uint32_t(255 - fx) * uint32_t(255 - fy), w10 = uint32_t(fx) * uint32_t(255 - fy);
    uint32_t const w01 = uint32_t(255 - fx) * uint32_t(fy), w11 = uint32_t(fx) * uint32_t(fy);
    for (int k = 0; k < nComponents; ++k) {
        // The same sum as (p00 (255 - fx) + p10 fx) (255 - fy) + (p01 (255 - fx) + p11 fx) fy.
        uint32_t const S = p00[k] * w00 + p10[k] * w10 + p01[k] * w01 + p11[k] * w11;
        uint32_t const t1 = S + (S >> 8) + 1;
        uint32_t const t2 = (t1 >> 8) + (t1 >> 16) + 1;
        pOut[k] = static_cast<unsigned char>((t2 >> 8) & 0xFF);
    }
}

// ---------------------------------------------------------------------------------------
// Gaussian filter

CGaussFilterRasterizer::CGaussFilterRasterizer(CResources& resources, PDF::CColorSpace const* pTarget,
                                               TPDFRenderingIntent iIntent, CSurface const& image,
                                               RUV::CTransformMatrix const& d, bool bClipToImage)
    : CImageRasterizer(resources, pTarget, iIntent, image, d, bClipToImage)
{
    // The kernels depend only on the scales, so they are built once here and shared by all
    // samples. The sums are multiplied because each tap is weighted by one factor from either
    // kernel: scales of 4 on both axes give 842 * 842 = 708964.
    double sx = 0, sy = 0;
    Scales(d, sx, sy);
    int64_t const nSumX = gauss(sx, m_nRadiusX, m_kernelX);
    int64_t const nSumY = gauss(sy, m_nRadiusY, m_kernelY);
    m_nDivisor = std::max<int64_t>(nSumX * nSumY, 1);
}

CGaussFilterRasterizer::~CGaussFilterRasterizer() = default;

// Averages the image pixels around (u, v) with the weights of the two kernels. The widest window
// is 15 by 15, that is 225 taps for one device pixel.
void CGaussFilterRasterizer::Sample(double u, double v, unsigned char* pOut) const
{
    int32_t const iu = FloorToInt(u);
    int32_t const iv = FloorToInt(v);
    int const nComponents = m_nComponents;
    int64_t aTotal[kMaxComponents] = {};
    int64_t aRow[kMaxComponents];
    for (int j = -m_nRadiusY; j <= m_nRadiusY; ++j) {
        std::fill(aRow, aRow + nComponents, 0);
        int32_t y = iv + j;
        // Noted before y is clamped, since the clamped value would no longer show that the row
        // lies outside.
        bool const bRowOutside = y < 0 || y >= m_nHeight;
        y = std::clamp(y, 0, m_nHeight - 1);
        unsigned char const* const pRow = m_pImage->GetRow(uint64_t(y));
        for (int i = -m_nRadiusX; i <= m_nRadiusX; ++i) {
            int32_t x = iu + i;
            int64_t const w = m_kernelX[size_t(i + m_nRadiusX)];
            // Taps outside a clipped image count as white with their full weight, so m_nDivisor
            // stays right at the border and the image fades towards white there.
            if (m_bClipToImage && (bRowOutside || x < 0 || x >= m_nWidth)) {
                for (int k = 0; k < nComponents; ++k)
                    aRow[k] += w * 255;
                continue;
            }
            x = std::clamp(x, 0, m_nWidth - 1);
            unsigned char const* const p = pRow + uint64_t(x) * uint64_t(nComponents);
            for (int k = 0; k < nComponents; ++k)
                aRow[k] += w * p[k];
        }
        // The horizontal sum of a row is weighted as a whole by the vertical kernel. This gives
        // the same total as a product of both weights for each tap, with fewer multiplications.
        int64_t const wy = m_kernelY[size_t(j + m_nRadiusY)];
        for (int k = 0; k < nComponents; ++k)
            aTotal[k] += wy * aRow[k];
    }
    // The totals are divided only once, at the end, and rounded down. An even area of value 200
    // sums to 200 times the divisor and comes out as 200 again.
    for (int k = 0; k < nComponents; ++k)
        pOut[k] = static_cast<unsigned char>(aTotal[k] / m_nDivisor);
}

} // namespace RENDOC
