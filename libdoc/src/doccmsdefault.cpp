// The built-in colour-management engine: fixed sRGB arithmetic, calibrated gray and RGB
// by gamma curves and matrices, Lab, XYZ, Bradford adaptation and the Neugebauer model
// for CMYK. No ICC data is read or written.
#include <libdoc/doccms.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace DOC {

namespace {

// The sRGB primaries and their inverse, rows as in CDefaultProfile.
double const g_aToXYZ[9] = {0.4124, 0.3576, 0.1805, 0.2126, 0.7152, 0.0722, 0.0193, 0.1192, 0.9505};
// Both matrices are rounded, so their product is only close to the identity. White comes back with
// red at about 1.0002, which is one reason Pipeline clamps before it encodes.
double const g_aFromXYZ[9] = {3.241, -1.5374, -0.4986, -0.9692, 1.876, 0.0416, 0.0556, -0.204, 1.057};
// Takes XYZ to the cone-like responses in which the CDefaultTransform constructor scales one white
// point to another.
double const g_aBradford[9] = {0.8951, 0.2664, -0.1614, -0.7502, 1.7135, 0.0367, 0.0389, -0.0685, 1.0296};

// The ink combination of each Neugebauer row: bit 0 cyan, 1 magenta, 2 yellow, 3 black.
int const g_aRowInks[16] = {0, 1, 2, 4, 8, 3, 5, 9, 6, 10, 12, 7, 11, 13, 14, 15};

// From an encoded sRGB component to linear light: 0.5 becomes about 0.214. The straight piece near
// zero also keeps negative values away from pow.
double Decode(double v)
{
    return v < 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

// The reverse of Decode, from linear light to the encoded component: 0.214 gives about 0.5. Zero
// and negative values take the linear piece.
double Encode(double v)
{
    return v <= 0.00304 ? 12.92 * v : 1.055 * std::pow(v, 1.0 / 2.4) - 0.055;
}

// NaN passes through, as both comparisons are false; Saturate turns it into 0 when the pixel is
// written.
double Clamp(double v, double dMin, double dMax)
{
    return v < dMin ? dMin : v > dMax ? dMax : v;
}

// The truncation of v toward zero into 0 to nMax; NaN and values beyond the range
// saturate (NaN to 0) instead of being undefined.
unsigned Saturate(double v, unsigned nMax)
{
    // Written as a negation so that NaN, for which every comparison is false, also ends here.
    if (!(v > 0.0))
        return 0;
    if (v >= static_cast<double>(nMax))
        return nMax;
    // The value lies strictly between 0 and nMax here, so the cast is defined. Nothing is rounded:
    // 254.99 gives 254.
    return static_cast<unsigned>(v);
}

unsigned char Byte(double v)
{
    return static_cast<unsigned char>(Saturate(v, 255));
}

// The Lab curve: a cube root, replaced below (6/29)^3 by a line that avoids the infinite slope at
// zero. For t = 0 the result is 16/116, which makes L = 116 * 16/116 - 16 = 0.
double FLab(double t)
{
    return t >= 0.008856451679035631 ? std::cbrt(t) : 7.787037037037037 * t + 0.13793103448275862;
}

// Undoes FLab. The switch is at 6/29, the value FLab reaches at its own threshold, so both
// branches meet; 16/116 goes back to 0.
double FLabInverse(double t)
{
    return t >= 0.20689655172413793 ? t * t * t : (t - 0.13793103448275862) * 0.12841854934601665;
}

void Multiply(double const* pMatrix, double const* pIn, double* pOut)
{
    // The input is read completely before the first write, so pIn and pOut may be the same array.
    // Pipeline relies on this when it adapts xyz in place.
    double const x = pIn[0], y = pIn[1], z = pIn[2];
    pOut[0] = pMatrix[0] * x + pMatrix[1] * y + pMatrix[2] * z;
    pOut[1] = pMatrix[3] * x + pMatrix[4] * y + pMatrix[5] * z;
    pOut[2] = pMatrix[6] * x + pMatrix[7] * y + pMatrix[8] * z;
}

// A comparison of bytes, without tolerance: values that differ in the last bit, or 0.0 and -0.0,
// count as different. In the identity test a mismatch only means that the full conversion is run.
bool Same(double const* a, double const* b, int n)
{
    return std::memcmp(a, b, sizeof(double) * static_cast<size_t>(n)) == 0;
}

// Luma in integers, with weights in 1024ths and 512 added for rounding. The weights add up to
// 1023, yet equal components keep their value: white gives (1023 * 255 + 512) >> 10 = 255.
int Gray(int r, int g, int b)
{
    return (306 * r + 601 * g + 116 * b + 512) >> 10;
}

} // namespace

// Blends the 16 table colours. A row's weight is the product of each ink's amount where the row
// prints that ink and of one minus the amount where it does not, so for amounts from 0 to 1 the
// weights add up to 1. With cyan 0.5 alone, the paper row and the cyan row weigh 0.5 each, and the
// built-in table gives red 0.5 * 1 + 0.5 * 0 = 0.5.
void NeugebauerInterpolate(double const (*pTable)[3], double c, double m, double y, double k, double* pRGB) noexcept
{
    double const inks[4] = {c, m, y, k};
    pRGB[0] = pRGB[1] = pRGB[2] = 0.0;
    for (int row = 0; row < 16; ++row) {
        double weight = 1.0;
        for (int i = 0; i < 4; ++i)
            weight *= (g_aRowInks[row] >> i) & 1 ? inks[i] : 1.0 - inks[i];
        for (int ch = 0; ch < 3; ++ch)
            pRGB[ch] += pTable[row][ch] * weight;
    }
}

// ---------------------------------------------------------------------------------------
// CColorMatrix

CColorMatrix::CColorMatrix() noexcept : m_a{1, 0, 0, 0, 1, 0, 0, 0, 1} {}

// Expects nine values, row after row, the layout Multiply reads.
CColorMatrix::CColorMatrix(double const* pValues) noexcept
{
    std::memcpy(m_a, pValues, sizeof m_a);
}

// The right-hand factor acts first: (A * B) applied to a vector equals A applied to the result of
// B. The product is built in a separate object, so a matrix may be multiplied by itself.
CColorMatrix CColorMatrix::operator*(CColorMatrix const& other) const noexcept
{
    CColorMatrix out;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            double v = 0.0;
            for (int i = 0; i < 3; ++i)
                v += m_a[3 * r + i] * other.m_a[3 * i + c];
            out.m_a[3 * r + c] = v;
        }
    }
    return out;
}

// Gauss-Jordan elimination with full pivoting, which builds the inverse in the place of the
// matrix. The work is done on a copy, so m_a is unchanged when false is returned.
bool CColorMatrix::Invert() noexcept
{
    double a[3][3];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            a[r][c] = m_a[3 * r + c];
    bool used[3] = {false, false, false};
    int rowOf[3], colOf[3];
    for (int step = 0; step < 3; ++step) {
        // The largest element among the rows and columns not yet pivoted.
        double dBest = -1.0;
        int nRow = 0, nCol = 0;
        for (int r = 0; r < 3; ++r) {
            // One array marks both rows and columns. That works because the pivot row is moved to
            // the index of its column, after which row nCol and column nCol are finished together.
            if (used[r])
                continue;
            for (int c = 0; c < 3; ++c) {
                if (!used[c] && std::fabs(a[r][c]) > dBest) {
                    dBest = std::fabs(a[r][c]);
                    nRow = r;
                    nCol = c;
                }
            }
        }
        // The best pivot is too small, so the matrix counts as singular. The limit is absolute,
        // not relative to the size of the entries. If all remaining entries are NaN, dBest is
        // still -1 and this also applies.
        if (!(dBest >= 1e-8))
            return false;
        used[nCol] = true;
        // The pivot moves onto the diagonal by a row exchange, undone on the columns at
        // the end.
        if (nRow != nCol)
            std::swap(a[nRow], a[nCol]);
        // The exchange is recorded even when row and column are the same; the loop at the end
        // skips those steps.
        rowOf[step] = nRow;
        colOf[step] = nCol;
        double const dInverse = 1.0 / a[nCol][nCol];
        // The pivot becomes 1 before the row is scaled, so that its place receives the inverse's
        // element. A row 4, 2, 0 with pivot 4 becomes 0.25, 0.5, 0.
        a[nCol][nCol] = 1.0;
        for (double& v : a[nCol])
            v *= dInverse;
        for (int r = 0; r < 3; ++r) {
            if (r == nCol)
                continue;
            // The factor has to be saved before its cell is cleared. Starting from zero, the cell
            // then collects the inverse's element in the subtraction below.
            double const dFactor = a[r][nCol];
            a[r][nCol] = 0.0;
            for (int c = 0; c < 3; ++c)
                a[r][c] -= a[nCol][c] * dFactor;
        }
    }
    // A row exchange in the matrix corresponds to a column exchange in its inverse. They are
    // undone from the last to the first, because exchanges that share an index do not commute.
    for (int step = 2; step >= 0; --step) {
        if (rowOf[step] != colOf[step]) {
            for (auto& row : a)
                std::swap(row[rowOf[step]], row[colOf[step]]);
        }
    }
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            m_a[3 * r + c] = a[r][c];
    return true;
}

// pIn and pOut may be the same array.
void CColorMatrix::Apply(double const* pIn, double* pOut) const noexcept
{
    Multiply(m_a, pIn, pOut);
}

bool CColorMatrix::IsIdentity() const noexcept
{
    // An exact comparison is enough for Pipeline: the adaptation matrix keeps its initial identity
    // unless the constructor found two different white points.
    return Same(m_a, CColorMatrix().m_a, 9);
}

// ---------------------------------------------------------------------------------------
// CDefaultProfile

CDefaultProfile::CDefaultProfile(CCMS::TColorSpace iColorSpace) noexcept : m_iColorSpace(iColorSpace) {}

bool CDefaultProfile::OnIsValid() const
{
    return true;
}

bool CDefaultProfile::OnIsEqual(CColorProfile const* pOther) const
{
    // Null, or a profile of another class, makes the cast yield null and so compares as unequal.
    auto const* pProfile = dynamic_cast<CDefaultProfile const*>(pOther);
    return pProfile && pProfile->m_iColorSpace == m_iColorSpace;
}

int CDefaultProfile::OnGetComponents() const
{
    switch (m_iColorSpace) {
    case CCMS::eCSGray:
        return 1;
    case CCMS::eCSRGB:
    case CCMS::eCSXYZ:
    case CCMS::eCSLab:
        return 3;
    case CCMS::eCSCMYK:
        return 4;
    default:
        return 0;
    }
}

CCMS::TColorSpace CDefaultProfile::OnGetColorSpace() const
{
    return m_iColorSpace;
}

CCMS::TColorFormat CDefaultProfile::OnGetDefaultFormat() const
{
    return CCMS::GetDefaultFormat(m_iColorSpace);
}

// ---------------------------------------------------------------------------------------
// CDefaultTransform

CDefaultTransform::CDefaultTransform(CDefaultProfile const* pSource, CDefaultProfile const* pDestination,
                                     CCMS::TColorFormat iSourceFormat, CCMS::TColorFormat iDestinationFormat)
    : m_pSource(pSource), m_pDestination(pDestination), m_iSourceFormat(iSourceFormat),
      m_iDestinationFormat(iDestinationFormat)
{
    // Without both profiles nothing is worked out; OnIsValid then reports false and
    // OnTransformColor refuses to run.
    if (!pSource || !pDestination)
        return;
    CDefaultProfile const& s = *pSource;
    CDefaultProfile const& d = *pDestination;
    if (s.m_iColorSpace == d.m_iColorSpace) {
        // Two uncalibrated profiles of one space have nothing to convert. When only one of them is
        // calibrated, neither branch applies and the pixels go through Pipeline.
        if (!s.m_bCalibrated && !d.m_bCalibrated) {
            m_bIdentity = true;
        } else if (s.m_bCalibrated && d.m_bCalibrated) {
            // Each space compares only what its own conversion uses: one gamma value for grey,
            // three and the matrix for RGB, the white point alone for Lab.
            bool const bWhite = Same(s.m_aWhitePoint, d.m_aWhitePoint, 3);
            switch (s.m_iColorSpace) {
            case CCMS::eCSGray:
                m_bIdentity = bWhite && Same(s.m_aGamma, d.m_aGamma, 1);
                break;
            case CCMS::eCSRGB:
                m_bIdentity = bWhite && Same(s.m_aGamma, d.m_aGamma, 3) && Same(s.m_aToXYZ, d.m_aToXYZ, 9);
                break;
            case CCMS::eCSLab:
                m_bIdentity = bWhite;
                break;
            case CCMS::eCSXYZ:
                m_bIdentity = true;
                break;
            // Two calibrated CMYK profiles end up here. Their tables are not compared, so they are
            // converted through Pipeline even when they are equal.
            default:
                break;
            }
        }
    }
    // Equal white points leave m_aAdaptation as the identity, and Pipeline then skips that step.
    if (!Same(s.m_aWhitePoint, d.m_aWhitePoint, 3)) {
        CColorMatrix const bradford(g_aBradford);
        double src[3], dst[3];
        bradford.Apply(s.m_aWhitePoint, src);
        bradford.Apply(d.m_aWhitePoint, dst);
        CColorMatrix scale;
        // Index 4 * i walks the diagonal: 0, 4 and 8. Each response is scaled by the ratio of the
        // destination white to the source white.
        for (int i = 0; i < 3; ++i)
            scale.m_a[4 * i] = dst[i] / src[i];
        CColorMatrix inverse(bradford);
        // Read from right to left: XYZ to responses, scaling, back to XYZ. The source white lands
        // on the destination white, apart from rounding.
        if (inverse.Invert())
            m_aAdaptation = inverse * scale * bradford;
    }
}

bool CDefaultTransform::OnIsValid() const
{
    // The format has to belong to the space of its profile. RGB accepts both RGB8 and BGRA8, so a
    // swapped byte order is a matter of format and not of profile. The profiles are read again
    // here and on every conversion, so they must stay alive while the transform is in use.
    return m_pSource && m_pDestination && CCMS::IsFormatOf(m_pSource->m_iColorSpace, m_iSourceFormat) &&
           CCMS::IsFormatOf(m_pDestination->m_iColorSpace, m_iDestinationFormat);
}

bool CDefaultTransform::OnTransformColor(unsigned char const* pSource, unsigned char* pDestination, int nCount)
{
    if (!pSource || !pDestination || nCount < 0 || !OnIsValid())
        return false;
    // The order of the tests matters. DeviceToDevice has no branch for equal spaces and would
    // leave the destination unwritten, so the identity has to be caught first. Anything with a
    // calibrated side goes through XYZ in Pipeline.
    if (m_bIdentity)
        CopyOrReorder(pSource, pDestination, nCount);
    else if (!m_pSource->m_bCalibrated && !m_pDestination->m_bCalibrated)
        DeviceToDevice(pSource, pDestination, nCount);
    else
        Pipeline(pSource, pDestination, nCount);
    return true;
}

void CDefaultTransform::CopyOrReorder(unsigned char const* pSource, unsigned char* pDestination, int nCount) const
{
    size_t const n = static_cast<size_t>(nCount);
    if (m_iSourceFormat == m_iDestinationFormat) {
        // memmove allows the two buffers to overlap.
        std::memmove(pDestination, pSource, n * static_cast<size_t>(CCMS::GetPixelSize(m_iSourceFormat)));
    } else if (m_iSourceFormat == CCMS::eFmtRGB8) {
        // Different formats of one space can only be RGB8 and BGRA8, because OnIsValid has been
        // checked. This direction writes four bytes for three read, so the buffers must not be the
        // same; alpha is set to opaque.
        for (size_t i = 0; i < n; ++i, pSource += 3, pDestination += 4) {
            unsigned char const r = pSource[0], g = pSource[1], b = pSource[2];
            pDestination[0] = b;
            pDestination[1] = g;
            pDestination[2] = r;
            pDestination[3] = 255;
        }
    } else {
        // BGRA8 to RGB8, with alpha dropped. The writes stay behind the reads, so this direction
        // also works in place.
        for (size_t i = 0; i < n; ++i, pSource += 4, pDestination += 3) {
            unsigned char const b = pSource[0], g = pSource[1], r = pSource[2];
            pDestination[0] = r;
            pDestination[1] = g;
            pDestination[2] = b;
        }
    }
}

// Integer conversions between uncalibrated grey, RGB and CMYK, without XYZ or gamma curves.
// Divisions truncate. The source and destination spaces differ here, as equal ones were handled by
// CopyOrReorder.
void CDefaultTransform::DeviceToDevice(unsigned char const* pSource, unsigned char* pDestination, int nCount) const
{
    CCMS::TColorSpace const from = m_pSource->m_iColorSpace;
    CCMS::TColorSpace const to = m_pDestination->m_iColorSpace;
    size_t const nIn = static_cast<size_t>(CCMS::GetPixelSize(m_iSourceFormat));
    size_t const nOut = static_cast<size_t>(CCMS::GetPixelSize(m_iDestinationFormat));
    bool const bSourceBGRA = m_iSourceFormat == CCMS::eFmtBGRA8;
    bool const bDestinationBGRA = m_iDestinationFormat == CCMS::eFmtBGRA8;
    // The callers pass values from 0 to 255, so the casts lose nothing. Alpha is opaque.
    auto const writeRGB = [bDestinationBGRA](unsigned char* p, int r, int g, int b) {
        if (bDestinationBGRA) {
            p[0] = static_cast<unsigned char>(b);
            p[1] = static_cast<unsigned char>(g);
            p[2] = static_cast<unsigned char>(r);
            p[3] = 255;
        } else {
            p[0] = static_cast<unsigned char>(r);
            p[1] = static_cast<unsigned char>(g);
            p[2] = static_cast<unsigned char>(b);
        }
    };
    for (int i = 0; i < nCount; ++i, pSource += nIn, pDestination += nOut) {
        if (from == CCMS::eCSGray) {
            int const g = pSource[0];
            if (to == CCMS::eCSRGB) {
                writeRGB(pDestination, g, g, g);
            } else if (to == CCMS::eCSCMYK) {
                pDestination[0] = pDestination[1] = pDestination[2] = 0;
                pDestination[3] = static_cast<unsigned char>(255 - g);
            }
        } else if (from == CCMS::eCSRGB) {
            // Only red and blue change places between the two layouts; a source alpha is ignored.
            int const r = pSource[bSourceBGRA ? 2 : 0], g = pSource[1], b = pSource[bSourceBGRA ? 0 : 2];
            if (to == CCMS::eCSGray) {
                pDestination[0] = static_cast<unsigned char>(Gray(r, g, b));
            } else if (to == CCMS::eCSCMYK) {
                int const c = 255 - r, m = 255 - g, y = 255 - b;
                int const k = std::min({c, m, y});
                // Black has to be handled apart because the divisor 255 - k below would be zero.
                if (k == 255) {
                    pDestination[0] = pDestination[1] = pDestination[2] = pDestination[3] = 255;
                } else {
                    // The ink left after black is removed is stretched over the remaining range.
                    // RGB 200, 100, 50 has inks 55, 155, 205 and k = 55; the result is 0, 100 *
                    // 255 / 200 = 127, 150 * 255 / 200 = 191 and 55.
                    pDestination[0] = static_cast<unsigned char>((c - k) * 255 / (255 - k));
                    pDestination[1] = static_cast<unsigned char>((m - k) * 255 / (255 - k));
                    pDestination[2] = static_cast<unsigned char>((y - k) * 255 / (255 - k));
                    pDestination[3] = static_cast<unsigned char>(k);
                }
            }
        } else if (from == CCMS::eCSCMYK) {
            // k holds the light that black lets through, not the amount of ink. The two are
            // multiplied: cyan 51 with black 51 gives red 204 * 204 / 255 = 163.
            int const k = 255 - pSource[3];
            int const r = (255 - pSource[0]) * k / 255;
            int const g = (255 - pSource[1]) * k / 255;
            int const b = (255 - pSource[2]) * k / 255;
            if (to == CCMS::eCSRGB)
                writeRGB(pDestination, r, g, b);
            else if (to == CCMS::eCSGray)
                pDestination[0] = static_cast<unsigned char>(Gray(r, g, b));
        }
    }
}

// Takes each pixel to components, to XYZ, to the destination's white and components, and back to
// bytes. It is used as soon as one side is calibrated. The switch on the source space reads the
// source profile only and the one on the destination space the destination profile only, so a new
// space needs one case in each.
void CDefaultTransform::Pipeline(unsigned char const* pSource, unsigned char* pDestination, int nCount) const
{
    CDefaultProfile const& s = *m_pSource;
    CDefaultProfile const& d = *m_pDestination;
    size_t const nIn = static_cast<size_t>(CCMS::GetPixelSize(m_iSourceFormat));
    size_t const nOut = static_cast<size_t>(CCMS::GetPixelSize(m_iDestinationFormat));
    bool const bAdapt = !m_aAdaptation.IsIdentity();
    // The table of a calibrated CMYK profile holds encoded sRGB colours. For a plain RGB
    // destination they are already the answer, so XYZ and the adaptation are left out.
    bool const bDirectRGB = s.m_iColorSpace == CCMS::eCSCMYK && s.m_bCalibrated && d.m_iColorSpace == CCMS::eCSRGB &&
                            !d.m_bCalibrated;
    for (int i = 0; i < nCount; ++i, pSource += nIn, pDestination += nOut) {
        // 1. The components of the source pixel.
        double c[4] = {0, 0, 0, 0};
        switch (m_iSourceFormat) {
        case CCMS::eFmtGray8:
            c[0] = pSource[0] / 255.0;
            break;
        case CCMS::eFmtRGB8:
            for (int j = 0; j < 3; ++j)
                c[j] = pSource[j] / 255.0;
            break;
        case CCMS::eFmtBGRA8:
            for (int j = 0; j < 3; ++j)
                c[j] = pSource[2 - j] / 255.0;
            break;
        case CCMS::eFmtCMYK8:
            for (int j = 0; j < 4; ++j)
                c[j] = pSource[j] / 255.0;
            break;
        case CCMS::eFmtLab8:
            // L covers 0 to 100 over the whole byte, while a and b are stored with an offset of
            // 128, so byte 128 means neutral.
            c[0] = pSource[0] * 100.0 / 255.0;
            c[1] = pSource[1] - 128.0;
            c[2] = pSource[2] - 128.0;
            break;
        case CCMS::eFmtXYZ16:
            for (int j = 0; j < 3; ++j) {
                // The bytes are copied because the pixel buffer need not be aligned for 16-bit
                // access. The value is in the byte order of the machine, and 65535 stands for 1.0.
                uint16_t v;
                std::memcpy(&v, pSource + 2 * j, 2);
                c[j] = v / 65535.0;
            }
            break;
        default:
            break;
        }

        // 2. XYZ of the source.
        double xyz[3] = {0, 0, 0};
        double rgb[3];
        bool bRGBDone = false;
        switch (s.m_iColorSpace) {
        case CCMS::eCSGray:
            if (s.m_bCalibrated) {
                // The gamma curve scales the profile's own white point, so every grey keeps the
                // chromaticity of that white.
                double const v = std::pow(c[0], s.m_aGamma[0]);
                for (int j = 0; j < 3; ++j)
                    xyz[j] = s.m_aWhitePoint[j] * v;
            } else {
                // These factors are the row sums of g_aToXYZ, so a grey value gets the same XYZ as
                // an RGB colour with three equal components.
                double const v = Decode(c[0]);
                xyz[0] = 0.9505 * v;
                xyz[1] = v;
                xyz[2] = 1.089 * v;
            }
            break;
        case CCMS::eCSRGB:
            if (s.m_bCalibrated) {
                for (int j = 0; j < 3; ++j)
                    rgb[j] = std::pow(c[j], s.m_aGamma[j]);
                // The rows of the matrix are X, Y and Z, as OnCreateCalRGBProfile arranges them.
                Multiply(s.m_aToXYZ, rgb, xyz);
            } else {
                for (int j = 0; j < 3; ++j)
                    rgb[j] = Decode(c[j]);
                Multiply(g_aToXYZ, rgb, xyz);
            }
            break;
        case CCMS::eCSCMYK:
            if (s.m_bCalibrated) {
                NeugebauerInterpolate(s.m_aNeugebauer, c[0], c[1], c[2], c[3], rgb);
                // A table may come from a file with values outside 0 to 1, and the steps that
                // follow expect encoded sRGB within that range.
                for (double& v : rgb)
                    v = Clamp(v, 0.0, 1.0);
                bRGBDone = bDirectRGB;
            } else {
                // Ink and black multiply, as in DeviceToDevice: cyan 0.2 with black 0.2 leaves red
                // at 0.64.
                for (int j = 0; j < 3; ++j)
                    rgb[j] = (1.0 - c[j]) * (1.0 - c[3]);
            }
            // On both CMYK paths rgb is still encoded sRGB here, so it is made linear before the
            // matrix is applied.
            if (!bRGBDone) {
                for (double& v : rgb)
                    v = Decode(v);
                Multiply(g_aToXYZ, rgb, xyz);
            }
            break;
        case CCMS::eCSXYZ:
            for (int j = 0; j < 3; ++j)
                xyz[j] = c[j];
            break;
        case CCMS::eCSLab: {
            // L = 50 gives fy = 66 / 116 = 0.569, whose cube is a luminance of about 0.184 times
            // the white. The a and b offsets move X and Z away from that neutral value.
            double const fy = (c[0] + 16.0) / 116.0;
            xyz[0] = s.m_aWhitePoint[0] * FLabInverse(fy + c[1] / 500.0);
            xyz[1] = s.m_aWhitePoint[1] * FLabInverse(fy);
            xyz[2] = s.m_aWhitePoint[2] * FLabInverse(fy - c[2] / 200.0);
            break;
        }
        default:
            break;
        }

        // 3. and 4. Adaptation and the destination's components.
        double out[4] = {0, 0, 0, 0};
        // The direct CMYK colours skip the adaptation as well, since xyz was not filled for them.
        if (bRGBDone) {
            for (int j = 0; j < 3; ++j)
                out[j] = rgb[j];
        } else {
            if (bAdapt)
                m_aAdaptation.Apply(xyz, xyz);
            switch (d.m_iColorSpace) {
            case CCMS::eCSGray: {
                // Grey keeps the luminance only. The clamp comes before the power, as pow of a
                // negative base with a fractional exponent is NaN.
                double const y = Clamp(xyz[1], 0.0, 1.0);
                out[0] = d.m_bCalibrated ? std::pow(y, 1.0 / d.m_aGamma[0]) : Encode(y);
                break;
            }
            case CCMS::eCSRGB:
                if (d.m_bCalibrated) {
                    Multiply(d.m_aFromXYZ, xyz, out);
                    for (int j = 0; j < 3; ++j)
                        out[j] = std::pow(Clamp(out[j], 0.0, 1.0), 1.0 / d.m_aGamma[j]);
                } else {
                    Multiply(g_aFromXYZ, xyz, out);
                    // Colours outside the sRGB gamut come out of the matrix below 0 or above 1 and
                    // are cut to the range component by component.
                    for (int j = 0; j < 3; ++j)
                        out[j] = Encode(Clamp(out[j], 0.0, 1.0));
                }
                break;
            case CCMS::eCSCMYK: {
                // Calibrated and uncalibrated CMYK destinations share this path: the colour is
                // first made an encoded sRGB colour and then split into inks.
                Multiply(g_aFromXYZ, xyz, rgb);
                for (double& v : rgb)
                    v = Encode(Clamp(v, 0.0, 1.0));
                // RGB 0.8, 0.4, 0.2 has k = 0.2 and gives inks 0, 0.4 / 0.8 = 0.5 and 0.6 / 0.8 =
                // 0.75, which the product formula of the source side turns back into the same RGB.
                double const k = std::min({1.0 - rgb[0], 1.0 - rgb[1], 1.0 - rgb[2]});
                if (k < 1.0) {
                    for (int j = 0; j < 3; ++j)
                        out[j] = (1.0 - rgb[j] - k) / (1.0 - k);
                    out[3] = k;
                } else {
                    // Black would divide by zero above. The three colour inks keep their initial
                    // zero, so it is printed with black ink alone.
                    out[3] = 1.0;
                }
                break;
            }
            case CCMS::eCSXYZ:
                // No clamp is needed here, as Saturate limits the values when they are stored.
                for (int j = 0; j < 3; ++j)
                    out[j] = xyz[j];
                break;
            case CCMS::eCSLab: {
                // Dividing by the destination's white makes that white L = 100 with a and b at 0.
                // The results are cut to what Lab8 can hold.
                double const fx = FLab(xyz[0] / d.m_aWhitePoint[0]);
                double const fy = FLab(xyz[1] / d.m_aWhitePoint[1]);
                double const fz = FLab(xyz[2] / d.m_aWhitePoint[2]);
                out[0] = Clamp(116.0 * fy - 16.0, 0.0, 100.0);
                out[1] = Clamp(500.0 * (fx - fy), -128.0, 127.0);
                out[2] = Clamp(200.0 * (fy - fz), -128.0, 127.0);
                break;
            }
            default:
                break;
            }
        }

        // 5. The destination pixel, every value truncated.
        switch (m_iDestinationFormat) {
        case CCMS::eFmtGray8:
            pDestination[0] = Byte(255.0 * out[0]);
            break;
        case CCMS::eFmtRGB8:
            for (int j = 0; j < 3; ++j)
                pDestination[j] = Byte(255.0 * out[j]);
            break;
        case CCMS::eFmtBGRA8:
            for (int j = 0; j < 3; ++j)
                pDestination[2 - j] = Byte(255.0 * out[j]);
            pDestination[3] = 255;
            break;
        case CCMS::eFmtCMYK8:
            for (int j = 0; j < 4; ++j)
                pDestination[j] = Byte(255.0 * out[j]);
            break;
        case CCMS::eFmtLab8:
            // The reverse of the reading step: L = 100 fills the byte, and a neutral a or b is
            // stored as 128.
            pDestination[0] = Byte(255.0 * out[0] / 100.0);
            pDestination[1] = Byte(out[1] + 128.0);
            pDestination[2] = Byte(out[2] + 128.0);
            break;
        case CCMS::eFmtXYZ16:
            for (int j = 0; j < 3; ++j) {
                // Brighter than the white or NaN: saturated rather than undefined.
                uint16_t const v = static_cast<uint16_t>(Saturate(65535.0 * out[j], 65535));
                // Written in the byte order of the machine, just as the source side reads it, and
                // without requiring an aligned buffer.
                std::memcpy(pDestination + 2 * j, &v, 2);
            }
            break;
        default:
            break;
        }
    }
}

// ---------------------------------------------------------------------------------------
// CDefaultCMS

// Each value the 8-bit value divided by 255, to six significant digits in single
// precision.
double const CDefaultCMS::s_aBuiltinNeugebauer[16][3] = {
    {1.0f, 1.0f, 1.0f},                // none
    {0.0f, 0.682353f, 0.937255f},      // C
    {0.92549f, 0.0f, 0.54902f},        // M
    {1.0f, 0.94902f, 0.0f},            // Y
    {0.137255f, 0.121569f, 0.12549f},  // K
    {0.180392f, 0.188235f, 0.572549f}, // C+M
    {0.0f, 0.65098f, 0.313725f},       // C+Y
    {0.0f, 0.054902f, 0.137255f},      // C+K
    {0.929412f, 0.109804f, 0.141176f}, // M+Y
    {0.137255f, 0.0f, 0.0f},           // M+K
    {0.105882f, 0.0980392f, 0.0f},      // Y+K
    {0.211765f, 0.211765f, 0.223529f}, // C+M+Y
    {0.0f, 0.0f, 0.00392157f},           // C+M+K
    {0.0f, 0.0705882f, 0.0f},           // C+Y+K
    {0.133333f, 0.0f, 0.0f},           // M+Y+K
    {0.0f, 0.0f, 0.0f},                // C+M+Y+K
};

CDefaultCMS::CDefaultCMS(double const (*pNeugebauer)[3])
{
    // The 16 rows are copied, so the caller's table may be temporary, as the one CCMS::Create
    // reads from a file is. Null stands for no table and is stored as zeros.
    if (pNeugebauer)
        std::memcpy(m_aNeugebauer, pNeugebauer, sizeof m_aNeugebauer);
    else
        std::memset(m_aNeugebauer, 0, sizeof m_aNeugebauer);
}

CDefaultCMS::~CDefaultCMS() = default;

bool CDefaultCMS::OnIsValid() const
{
    return true;
}

// This engine's own functions, not overrides of a derived engine: the profiles the module
// made in its constructor before they were made at first use.
CColorProfile* CDefaultCMS::OnCreateDeviceProfile(TColorSpace iColorSpace)
{
    switch (iColorSpace) {
    case eCSGray:
        return CDefaultCMS::OnCreateGrayProfile();
    case eCSRGB:
        return CDefaultCMS::OnCreatesRGBProfile();
    case eCSCMYK:
        return CDefaultCMS::OnCreateCMYKProfile();
    case eCSXYZ:
        return CDefaultCMS::OnCreateXYZProfile();
    // Lab has no device profile, because it needs a white point; OnCreateLabProfile makes one from
    // the caller's values.
    default:
        return nullptr;
    }
}

CColorProfile* CDefaultCMS::OnCreateGrayProfile()
{
    return new CDefaultProfile(eCSGray);
}

CColorProfile* CDefaultCMS::OnCreatesRGBProfile()
{
    return new CDefaultProfile(eCSRGB);
}

CColorProfile* CDefaultCMS::OnCreateCMYKProfile()
{
    // With a table the CMYK profile is calibrated, and its colours are looked up by Pipeline;
    // without one, the plain integer formulas of DeviceToDevice serve for grey and RGB.
    return HasTable() ? OnCreateCalCMYKProfile(m_aNeugebauer) : new CDefaultProfile(eCSCMYK);
}

CColorProfile* CDefaultCMS::OnCreateXYZProfile()
{
    auto* pProfile = new CDefaultProfile(eCSXYZ);
    // Marked as calibrated so that conversions go through Pipeline; DeviceToDevice has no XYZ
    // branch and would write nothing.
    pProfile->m_bCalibrated = true;
    // The white is close to D50, so converting from or to a profile with another white includes
    // the Bradford adaptation.
    double const white[3] = {0.9642, 1.0, 0.8251};
    std::memcpy(pProfile->m_aWhitePoint, white, sizeof white);
    return pProfile;
}

CColorProfile* CDefaultCMS::OnCreateCalGrayProfile(double const* pWhitePoint, double dGamma)
{
    if (!pWhitePoint)
        return nullptr;
    auto* pProfile = new CDefaultProfile(eCSGray);
    pProfile->m_bCalibrated = true;
    std::memcpy(pProfile->m_aWhitePoint, pWhitePoint, sizeof pProfile->m_aWhitePoint);
    // Grey conversions read the first value only; the other two are filled so that the array is
    // consistent.
    pProfile->m_aGamma[0] = pProfile->m_aGamma[1] = pProfile->m_aGamma[2] = dGamma;
    return pProfile;
}

CColorProfile* CDefaultCMS::OnCreateCalRGBProfile(double const* pWhitePoint, double const* pMatrix,
                                                 double const* pGamma)
{
    // The white point and gamma are three values each and the matrix nine. With the transposition
    // below, pMatrix[3], the X of the second primary, lands in m_aToXYZ[1].
    if (!pWhitePoint || !pMatrix || !pGamma)
        return nullptr;
    auto* pProfile = new CDefaultProfile(eCSRGB);
    pProfile->m_bCalibrated = true;
    std::memcpy(pProfile->m_aWhitePoint, pWhitePoint, sizeof pProfile->m_aWhitePoint);
    std::memcpy(pProfile->m_aGamma, pGamma, sizeof pProfile->m_aGamma);
    // The PDF matrix holds the primaries one after another; the profile's rows are X, Y, Z.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            pProfile->m_aToXYZ[3 * r + c] = pMatrix[3 * c + r];
    return pProfile;
}

CColorProfile* CDefaultCMS::OnCreateCalCMYKProfile(double const (*pTable)[3])
{
    if (!pTable)
        return nullptr;
    auto* pProfile = new CDefaultProfile(eCSCMYK);
    pProfile->m_bCalibrated = true;
    // The profile gets its own copy of the 16 rows and does not depend on the table of the module
    // that made it.
    std::memcpy(pProfile->m_aNeugebauer, pTable, sizeof pProfile->m_aNeugebauer);
    return pProfile;
}

CColorProfile* CDefaultCMS::OnCreateLabProfile(double const* pWhitePoint)
{
    if (!pWhitePoint)
        return nullptr;
    auto* pProfile = new CDefaultProfile(eCSLab);
    // The white point is all that a Lab profile needs. The calibrated mark sends its pixels
    // through Pipeline, the only conversion that knows Lab.
    pProfile->m_bCalibrated = true;
    std::memcpy(pProfile->m_aWhitePoint, pWhitePoint, sizeof pProfile->m_aWhitePoint);
    return pProfile;
}

CColorProfile* CDefaultCMS::OnCreateProfile(RUV::IBasicStream<unsigned char>*)
{
    // This engine reads no ICC data, so the answer is null for any stream and callers have to
    // expect it.
    return nullptr;
}

CColorTransform* CDefaultCMS::OnCreateTransform(CColorProfile* pSource, CColorProfile* pDestination,
                                                TColorFormat iSourceFormat, TColorFormat iDestinationFormat,
                                                TRenderingIntent, bool, bool)
{
    // Null profiles and those of another engine fail the cast and give null, because
    // CDefaultTransform reads the fields of CDefaultProfile directly. The rendering intent and
    // both flags are not used by this engine.
    auto const* pFrom = dynamic_cast<CDefaultProfile const*>(pSource);
    auto const* pTo = dynamic_cast<CDefaultProfile const*>(pDestination);
    if (!pFrom || !pTo)
        return nullptr;
    // The default format is settled before the transform is built, since the transform is checked
    // against concrete formats only.
    if (iSourceFormat == eFmtDefault)
        iSourceFormat = pFrom->GetDefaultFormat();
    if (iDestinationFormat == eFmtDefault)
        iDestinationFormat = pTo->GetDefaultFormat();
    auto* pTransform = new CDefaultTransform(pFrom, pTo, iSourceFormat, iDestinationFormat);
    // A format that does not fit its profile's space is noticed here, so the caller gets either
    // null or a transform that can run, which it then owns.
    if (!pTransform->IsValid()) {
        delete pTransform;
        return nullptr;
    }
    return pTransform;
}

} // namespace DOC
