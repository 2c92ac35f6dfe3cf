// Colour spaces of the document layer: the base with its cached transforms, the device
// gray, RGB and CMYK spaces and YCbCr.
#include <libdoc/doccolorspace.h>

#include <duzuru/core/ruverror.h>

#include <cmath>
#include <cstring>

namespace DOC {

namespace {

// Error code carried by the exceptions that the calibration getters of the base class throw.
constexpr TPDFErrorCode c_codeUnknownFatal = 0x8030FFFF;

// Clamped to 0..1; NaN counts as 0.
double Unit(double v)
{
    return v > 0.0 ? (v < 1.0 ? v : 1.0) : 0.0;
}

// 255 x v truncated, 0 below 0 and for NaN, 255 above 1.
unsigned char UnitByte(double v)
{
    // The test is written as "not at least 0" because NaN fails every comparison: it takes this
    // branch and never reaches the cast below, where converting it would be undefined.
    if (!(v >= 0.0))
        return 0;
    if (v > 1.0)
        return 255;
    // The product is cut off, not rounded: 0.5 gives 127.5 and so 127, and 0.999 gives 254.745 and
    // so 254.
    return static_cast<unsigned char>(255.0 * v);
}

// Copies a row that needs no conversion. Source and destination may be the same buffer, in which
// case nothing is moved, or may overlap, which memmove allows and memcpy would not.
void CopyRow(unsigned char const* pSource, unsigned char* pDestination, size_t nBytes)
{
    if (pSource != pDestination)
        std::memmove(pDestination, pSource, nBytes);
}

// Shared ending of the getters that have no answer in the base class. The error is thrown as a
// pointer to a heap object, so a handler has to catch a pointer and take over its deletion.
[[noreturn]] void ThrowNoCalibration()
{
    throw new RUV::CError(c_codeUnknownFatal);
}

} // namespace

// ---------------------------------------------------------------------------------------
// CColorSpace

CColorSpace::CColorSpace(CCMS* pCMS) noexcept : m_pCMS(pCMS) {}

// Releases the cached transforms before the profile they were created from. Slots whose transform
// was never asked for are null, and deleting null does nothing.
CColorSpace::~CColorSpace()
{
    for (CColorTransform*& pTransform : m_aTransforms) {
        delete pTransform;
        pTransform = nullptr;
    }
    delete m_pProfile;
}

CCMS* CColorSpace::OnGetCMS() const
{
    return m_pCMS;
}

// The base knows no calibration. This getter and the ones for black point, gamma and matrix throw
// unless a derived space overrides them, and they leave the output argument as it was.
void CColorSpace::OnGetWhitePoint(CColor&) const
{
    ThrowNoCalibration();
}

void CColorSpace::OnGetBlackPoint(CColor&) const
{
    ThrowNoCalibration();
}

void CColorSpace::OnGetGamma(CColor&) const
{
    ThrowNoCalibration();
}

void CColorSpace::OnGetMatrix(RUV::CSlice<double>&) const
{
    ThrowNoCalibration();
}

// Gives minimum and maximum of each component as consecutive pairs. An empty m_aRange is filled on
// the first call with 0..1 for each component, so three components give 0 1 0 1 0 1. A space with
// other limits must fill m_aRange before that, as the YCbCr constructor does.
RUV::CSlice<double const> CColorSpace::OnGetRange() const
{
    if (m_aRange.empty()) {
        int const n = GetComponentsPerPixel();
        for (int i = 0; i < n; ++i) {
            m_aRange.push_back(0.0);
            m_aRange.push_back(1.0);
        }
    }
    return m_aRange.GetSlice();
}

CColorProfile* CColorSpace::OnGetColorProfile() const
{
    return Profile();
}

// Creates the profile on first use. It cannot be made in the base constructor, because a virtual
// call there would not reach the OnCreateProfile of the derived class.
CColorProfile* CColorSpace::Profile() const
{
    if (m_bProfileDeferred) {
        // The flag is cleared before the call, so creation is tried once only: a null result is
        // kept and handed out from then on.
        m_bProfileDeferred = false;
        m_pProfile = OnCreateProfile();
    }
    return m_pProfile;
}

CColorProfile* CColorSpace::OnCreateProfile() const
{
    return nullptr;
}

CColorSpace* CColorSpace::OnGetBase() const
{
    return nullptr;
}

RUV::CSlice<unsigned char const> CColorSpace::OnGetLookup()
{
    return {};
}

CColorSpace* CColorSpace::OnGetAlternate() const
{
    return nullptr;
}

// Maps each byte linearly from 0..255 onto the range of its component. With a range of -0.5..0.5,
// byte 0 gives -0.5, byte 51 gives -0.5 + 51 / 255 = -0.3 and byte 255 gives 0.5. Components
// beyond c_nMaxComponents are left out, and m_nCount tells how many were written.
bool CColorSpace::OnDecode(unsigned char const* pPixel, CColor& color) const
{
    int n = GetComponentsPerPixel();
    if (n > CColor::c_nMaxComponents)
        n = CColor::c_nMaxComponents;
    RUV::CSlice<double const> const range = GetRange();
    color.m_nCount = n;
    for (int i = 0; i < n; ++i) {
        size_t const j = 2 * static_cast<size_t>(i);
        // A range list that is too short for this component counts as 0..1, so the pair is never
        // read past the end of the list.
        double const dMin = j + 1 < range.size() ? range[j] : 0.0;
        double const dMax = j + 1 < range.size() ? range[j + 1] : 1.0;
        color.m_aComponents[i] = dMin + (dMax - dMin) * pPixel[i] / 255.0;
    }
    return true;
}

// Without an alternate space of its own the pixel is already in its final form, so the bytes are
// passed on unchanged. A count of 0 or less copies nothing; the test also keeps a negative count
// from becoming a huge size_t.
bool CColorSpace::OnColorToAlternate(unsigned char const* pSource, unsigned char* pDestination, int nCount) const
{
    if (nCount > 0)
        CopyRow(pSource, pDestination, static_cast<size_t>(nCount) * static_cast<size_t>(GetComponentsPerPixel()));
    return true;
}

// Turns a colour into one pixel of bytes and returns the number of bytes written. It is the step
// before the single-colour conversions below, which then treat the colour as a row of one pixel.
// The buffer needs room for c_nMaxComponents bytes.
int CColorSpace::Quantize(CColor const& color, unsigned char* pPixel) const
{
    int const nDevice = m_iFormat == CCMS::eFmtGray8   ? 1
                        : m_iFormat == CCMS::eFmtRGB8  ? 3
                        : m_iFormat == CCMS::eFmtCMYK8 ? 4
                                                       : 0;
    // The gray, RGB and CMYK formats have a fixed number of channels, each within 0..1, so they
    // need no range lookup. All other spaces go through the range of each component.
    if (nDevice) {
        for (int i = 0; i < nDevice; ++i)
            pPixel[i] = UnitByte(color.m_aComponents[i]);
        return nDevice;
    }
    int n = GetComponentsPerPixel();
    if (n > CColor::c_nMaxComponents)
        n = CColor::c_nMaxComponents;
    RUV::CSlice<double const> const range = GetRange();
    for (int i = 0; i < n; ++i) {
        size_t const j = 2 * static_cast<size_t>(i);
        double const dMin = j + 1 < range.size() ? range[j] : 0.0;
        double const dMax = j + 1 < range.size() ? range[j + 1] : 1.0;
        double v = color.m_aComponents[i];
        // Values outside the range are drawn to its nearest end. NaN fails both comparisons and
        // stays NaN, which the lines below then turn into 0. For a range of -0.5..0.5 the value
        // 0.0 is scaled to 127.5 and stored as 127.
        v = v < dMin ? dMin : v > dMax ? dMax : v;
        // A degenerate range (minimum = maximum) or NaN gives 0 rather than a division
        // by zero or an undefined conversion.
        double const dScaled = dMax > dMin ? (v - dMin) / (dMax - dMin) * 255.0 : 0.0;
        pPixel[i] = dScaled >= 0.0 ? static_cast<unsigned char>(dScaled < 255.0 ? dScaled : 255.0) : 0;
    }
    return n;
}

// Returns the transform from this space to the given format, creating it on first use and keeping
// it in one slot per format. The space keeps ownership, so callers must not delete the result.
// Null means a format out of bounds, no colour management, or a transform that could not be
// created.
CColorTransform* CColorSpace::GetTransform(CCMS::TColorFormat iFormat) const
{
    // The format is used as an array index below, so it is checked before the slot is touched.
    if (iFormat < 0 || iFormat > CCMS::eFmtDefault || !m_pCMS)
        return nullptr;
    // The reference binds to the cache slot itself, so the assignment below fills the cache. A
    // null result leaves the slot empty, and the next call tries again.
    CColorTransform*& pTransform = m_aTransforms[iFormat];
    if (!pTransform) {
        CColorProfile* pSource = Profile();
        // XYZ, CMYK and gray have target profiles of their own; every other format, with or
        // without an alpha byte, is treated as RGB.
        CColorProfile* pTarget = iFormat == CCMS::eFmtXYZ16   ? m_pCMS->GetXYZProfile()
                                 : iFormat == CCMS::eFmtCMYK8 ? m_pCMS->GetCMYKProfile()
                                 : iFormat == CCMS::eFmtGray8 ? m_pCMS->GetGrayProfile()
                                                              : m_pCMS->GetRGBProfile();
        pTransform = m_pCMS->CreateTransform(pSource, pTarget, m_iFormat, iFormat,
                                             CCMS::eIntentRelativeColorimetric,
                                             m_pCMS->GetBlackPointCompensation(), true);
    }
    return pTransform;
}

// All conversions of the base class that need colour management end here. The result is false when
// there is no transform, and then nothing has been written to the destination.
bool CColorSpace::Transform(unsigned char const* pSource, unsigned char* pDestination, int nCount,
                            CCMS::TColorFormat iFormat) const
{
    CColorTransform* pTransform = GetTransform(iFormat);
    return pTransform && pTransform->TransformColor(pSource, pDestination, nCount);
}

// Converts a single colour by quantizing it and sending it through the row conversion as one
// pixel. The result is therefore no finer than steps of 1/255.
bool CColorSpace::OnColorToRGB(CColor const& color, double* pRGB) const
{
    unsigned char pixel[CColor::c_nMaxComponents];
    Quantize(color, pixel);
    unsigned char bgra[4];
    if (!ColorToRGB(pixel, bgra, 1, CCMS::eFmtBGRA8))
        return false;
    // The converted pixel is in the order blue, green, red, alpha, so red is read from index 2 and
    // blue from index 0. The alpha byte is not used.
    pRGB[0] = bgra[2] / 255.0;
    pRGB[1] = bgra[1] / 255.0;
    pRGB[2] = bgra[0] / 255.0;
    return true;
}

// The same detour over one 8-bit pixel as for RGB; pCMYK is written only when the conversion
// succeeds.
bool CColorSpace::OnColorToCMYK(CColor const& color, double* pCMYK) const
{
    unsigned char pixel[CColor::c_nMaxComponents];
    Quantize(color, pixel);
    unsigned char cmyk[4];
    if (!ColorToCMYK(pixel, cmyk, 1))
        return false;
    for (int i = 0; i < 4; ++i)
        pCMYK[i] = cmyk[i] / 255.0;
    return true;
}

// Goes straight to the gray transform with one quantized pixel. dGray keeps its old value on
// failure.
bool CColorSpace::OnColorToGray(CColor const& color, double& dGray) const
{
    unsigned char pixel[CColor::c_nMaxComponents];
    Quantize(color, pixel);
    unsigned char gray;
    if (!Transform(pixel, &gray, 1, CCMS::eFmtGray8))
        return false;
    dGray = gray / 255.0;
    return true;
}

// The transform interface takes bytes whatever the format is, so the 16-bit destination is only
// passed under another pointer type. eFmtXYZ16 tells the transform what it really writes.
bool CColorSpace::OnColorToXYZ(unsigned char const* pSource, unsigned short* pDestination, int nCount) const
{
    return Transform(pSource, reinterpret_cast<unsigned char*>(pDestination), nCount, CCMS::eFmtXYZ16);
}

bool CColorSpace::OnRowToRGB(unsigned char const* pSource, unsigned char* pDestination, int nCount,
                             CCMS::TColorFormat iFormat) const
{
    return Transform(pSource, pDestination, nCount, iFormat);
}

bool CColorSpace::OnRowToCMYK(unsigned char const* pSource, unsigned char* pDestination, int nCount) const
{
    return Transform(pSource, pDestination, nCount, CCMS::eFmtCMYK8);
}

bool CColorSpace::OnRowToGray(unsigned char const* pSource, unsigned char* pDestination, int nCount) const
{
    return Transform(pSource, pDestination, nCount, CCMS::eFmtGray8);
}

void CColorSpace::OnFinalize() {}

// ---------------------------------------------------------------------------------------
// Device gray

CDeviceGrayColorSpace::CDeviceGrayColorSpace(CCMS* pCMS) : CColorSpace(pCMS)
{
    // The profile is put off until Profile() is called, when the object is complete and the
    // override of OnCreateProfile can be reached. The format makes Quantize write one byte per
    // pixel and tells GetTransform how the source is laid out.
    DeferProfile();
    m_iFormat = CCMS::eFmtGray8;
}

CColorProfile* CDeviceGrayColorSpace::OnCreateProfile() const
{
    return m_pCMS->CreateGrayProfile();
}

int CDeviceGrayColorSpace::OnGetComponentsPerPixel() const
{
    return 1;
}

IDeviceColorSpace::TDeviceType CDeviceGrayColorSpace::OnGetDeviceType() const
{
    return IDeviceColorSpace::eDeviceGray;
}

CColorSpace::TType CDeviceGrayColorSpace::OnGetType() const
{
    return CColorSpace::eDeviceGray;
}

char const* CDeviceGrayColorSpace::OnGetName() const
{
    return "DeviceGray";
}

// The name is null for any index but 0, so callers can use null as the end of the list.
char const* CDeviceGrayColorSpace::OnGetColorantName(int nIndex) const
{
    return nIndex == 0 ? "Gray" : nullptr;
}

bool CDeviceGrayColorSpace::OnIsMonochrome() const
{
    return true;
}

bool CDeviceGrayColorSpace::OnIsColor() const
{
    return false;
}

// Equal parts of red, green and blue give the gray value itself, so neither a profile nor a
// transform is needed.
bool CDeviceGrayColorSpace::OnColorToRGB(CColor const& color, double* pRGB) const
{
    pRGB[0] = pRGB[1] = pRGB[2] = Unit(color.m_aComponents[0]);
    return true;
}

// Gray is printed with black ink only, and ink runs opposite to light: gray 0.25 becomes black
// 0.75, and white becomes no ink at all.
bool CDeviceGrayColorSpace::OnColorToCMYK(CColor const& color, double* pCMYK) const
{
    pCMYK[0] = pCMYK[1] = pCMYK[2] = 0.0;
    pCMYK[3] = 1.0 - Unit(color.m_aComponents[0]);
    return true;
}

bool CDeviceGrayColorSpace::OnColorToGray(CColor const& color, double& dGray) const
{
    dGray = Unit(color.m_aComponents[0]);
    return true;
}

// Spreads each gray byte over three colour channels and sets alpha to opaque in the four-byte
// format. Other formats write nothing.
bool CDeviceGrayColorSpace::OnRowToRGB(unsigned char const* pSource, unsigned char* pDestination, int nCount,
                                       CCMS::TColorFormat iFormat) const
{
    if (iFormat == CCMS::eFmtBGRA8 || iFormat == CCMS::eFmtRGB8) {
        size_t const nPixel = iFormat == CCMS::eFmtBGRA8 ? 4 : 3;
        // Backwards, so that a row converted in place is read before it is overwritten.
        for (int i = nCount - 1; i >= 0; --i) {
            // The gray byte is taken into a local first, because for pixel 0 of an in-place row
            // the source byte and the first destination byte are the same.
            unsigned char const g = pSource[i];
            unsigned char* p = pDestination + static_cast<size_t>(i) * nPixel;
            p[0] = p[1] = p[2] = g;
            if (nPixel == 4)
                p[3] = 255;
        }
    }
    return true;
}

// The row form of the black-only conversion: gray 64 becomes the four bytes 0, 0, 0, 191. It runs
// backwards for the same reason as the RGB conversion, since one source byte grows to four.
bool CDeviceGrayColorSpace::OnRowToCMYK(unsigned char const* pSource, unsigned char* pDestination, int nCount) const
{
    for (int i = nCount - 1; i >= 0; --i) {
        unsigned char const g = pSource[i];
        unsigned char* p = pDestination + 4 * static_cast<size_t>(i);
        p[0] = p[1] = p[2] = 0;
        p[3] = static_cast<unsigned char>(255 - g);
    }
    return true;
}

bool CDeviceGrayColorSpace::OnRowToGray(unsigned char const* pSource, unsigned char* pDestination, int nCount) const
{
    if (nCount > 0)
        CopyRow(pSource, pDestination, static_cast<size_t>(nCount));
    return true;
}

// ---------------------------------------------------------------------------------------
// Device RGB

CDeviceRGBColorSpace::CDeviceRGBColorSpace(CCMS* pCMS) : CColorSpace(pCMS)
{
    // As for gray, the profile waits for its first use. The three-byte format matches the
    // component count of this space.
    DeferProfile();
    m_iFormat = CCMS::eFmtRGB8;
}

CColorProfile* CDeviceRGBColorSpace::OnCreateProfile() const
{
    return m_pCMS->CreatesRGBProfile();
}

int CDeviceRGBColorSpace::OnGetComponentsPerPixel() const
{
    return 3;
}

IDeviceColorSpace::TDeviceType CDeviceRGBColorSpace::OnGetDeviceType() const
{
    return IDeviceColorSpace::eDeviceRGB;
}

CColorSpace::TType CDeviceRGBColorSpace::OnGetType() const
{
    return CColorSpace::eDeviceRGB;
}

char const* CDeviceRGBColorSpace::OnGetName() const
{
    return "DeviceRGB";
}

char const* CDeviceRGBColorSpace::OnGetColorantName(int nIndex) const
{
    static char const* const s_names[3] = {"Red", "Green", "Blue"};
    return nIndex >= 0 && nIndex < 3 ? s_names[nIndex] : nullptr;
}

bool CDeviceRGBColorSpace::OnIsMonochrome() const
{
    return false;
}

bool CDeviceRGBColorSpace::OnIsColor() const
{
    return true;
}

// The colour is already in the wanted space, so it is only clamped to 0..1 and keeps its full
// precision instead of passing through bytes.
bool CDeviceRGBColorSpace::OnColorToRGB(CColor const& color, double* pRGB) const
{
    for (int i = 0; i < 3; ++i)
        pRGB[i] = Unit(color.m_aComponents[i]);
    return true;
}

// Reorders the pixels for BGRA and copies them for RGB, without colour management. The bytes 10,
// 20, 30 become 30, 20, 10, 255.
bool CDeviceRGBColorSpace::OnRowToRGB(unsigned char const* pSource, unsigned char* pDestination, int nCount,
                                      CCMS::TColorFormat iFormat) const
{
    if (iFormat == CCMS::eFmtBGRA8) {
        // Runs from the last pixel to the first, since three bytes grow to four: in an in-place
        // row a forward loop would overwrite the second pixel before reading it.
        for (int i = nCount - 1; i >= 0; --i) {
            unsigned char const* s = pSource + 3 * static_cast<size_t>(i);
            // All three components are read before the first write, as source and destination
            // overlap within the first pixels of an in-place row.
            unsigned char const r = s[0], g = s[1], b = s[2];
            unsigned char* p = pDestination + 4 * static_cast<size_t>(i);
            p[0] = b;
            p[1] = g;
            p[2] = r;
            p[3] = 255;
        }
    } else if (iFormat == CCMS::eFmtRGB8 && nCount > 0) {
        CopyRow(pSource, pDestination, 3 * static_cast<size_t>(nCount));
    }
    return true;
}

// ---------------------------------------------------------------------------------------
// Device CMYK

CDeviceCMYKColorSpace::CDeviceCMYKColorSpace(CCMS* pCMS) : CColorSpace(pCMS)
{
    DeferProfile();
    m_iFormat = CCMS::eFmtCMYK8;
}

CColorProfile* CDeviceCMYKColorSpace::OnCreateProfile() const
{
    return m_pCMS->CreateCMYKProfile();
}

int CDeviceCMYKColorSpace::OnGetComponentsPerPixel() const
{
    return 4;
}

IDeviceColorSpace::TDeviceType CDeviceCMYKColorSpace::OnGetDeviceType() const
{
    return IDeviceColorSpace::eDeviceCMYK;
}

CColorSpace::TType CDeviceCMYKColorSpace::OnGetType() const
{
    return CColorSpace::eDeviceCMYK;
}

char const* CDeviceCMYKColorSpace::OnGetName() const
{
    return "DeviceCMYK";
}

char const* CDeviceCMYKColorSpace::OnGetColorantName(int nIndex) const
{
    static char const* const s_names[4] = {"Cyan", "Magenta", "Yellow", "Black"};
    return nIndex >= 0 && nIndex < 4 ? s_names[nIndex] : nullptr;
}

bool CDeviceCMYKColorSpace::OnIsMonochrome() const
{
    return false;
}

bool CDeviceCMYKColorSpace::OnIsColor() const
{
    return true;
}

// CMYK to CMYK only clamps each ink to 0..1; conversions to other spaces need the profile.
bool CDeviceCMYKColorSpace::OnColorToCMYK(CColor const& color, double* pCMYK) const
{
    for (int i = 0; i < 4; ++i)
        pCMYK[i] = Unit(color.m_aComponents[i]);
    return true;
}

bool CDeviceCMYKColorSpace::OnRowToCMYK(unsigned char const* pSource, unsigned char* pDestination, int nCount) const
{
    if (nCount > 0)
        CopyRow(pSource, pDestination, 4 * static_cast<size_t>(nCount));
    return true;
}

// ---------------------------------------------------------------------------------------
// YCbCr

CColorSpaceYCC::CColorSpaceYCC(CCMS* pCMS) : CColorSpace(pCMS)
{
    // Luma runs from 0 to 1 and the two chroma components are centred on 0. With the range filled
    // here, OnGetRange never puts in its default pairs, and decoding and quantizing use these
    // limits.
    double const ranges[6] = {0.0, 1.0, -0.5, 0.5, -0.5, 0.5};
    m_aRange.append(ranges, 6);
}

int CColorSpaceYCC::OnGetComponentsPerPixel() const
{
    return 3;
}

IDeviceColorSpace::TDeviceType CColorSpaceYCC::OnGetDeviceType() const
{
    return IDeviceColorSpace::eDeviceYCbCr;
}

CColorSpace::TType CColorSpaceYCC::OnGetType() const
{
    return CColorSpace::eYCbCr;
}

char const* CColorSpaceYCC::OnGetName() const
{
    return "YCbCr";
}

char const* CColorSpaceYCC::OnGetColorantName(int nIndex) const
{
    static char const* const s_names[3] = {"Y", "Cb", "Cr"};
    return nIndex >= 0 && nIndex < 3 ? s_names[nIndex] : nullptr;
}

bool CColorSpaceYCC::OnIsMonochrome() const
{
    return false;
}

bool CColorSpaceYCC::OnIsColor() const
{
    return true;
}

// Computes RGB from the usual YCbCr equations instead of a colour transform. Source and
// destination may be the same row, because pixels are taken from the end and each one is read
// completely before it is written.
bool CColorSpaceYCC::OnRowToRGB(unsigned char const* pSource, unsigned char* pDestination, int nCount,
                                CCMS::TColorFormat iFormat) const
{
    if (iFormat != CCMS::eFmtRGB8 && iFormat != CCMS::eFmtBGRA8)
        return true;
    bool const bBGRA = iFormat == CCMS::eFmtBGRA8;
    size_t const nPixel = bBGRA ? 4 : 3;
    for (int i = nCount - 1; i >= 0; --i) {
        unsigned char const* s = pSource + 3 * static_cast<size_t>(i);
        double const y = s[0] / 255.0;
        // Chroma is stored with an offset of one half. Byte 128 is not exactly neutral: 128 / 255
        // - 0.5 is about 0.002, so the pixel 128, 128, 128 becomes red 128, green 127, blue 128.
        double const cb = s[1] / 255.0 - 0.5;
        double const cr = s[2] / 255.0 - 0.5;
        // Many combinations of luma and chroma lie outside RGB, so the sums can fall below 0 or
        // rise above 1; UnitByte limits them.
        unsigned char const r = UnitByte(y + 1.402 * cr);
        unsigned char const g = UnitByte(y - 0.3441362862010222 * cb - 0.7141362862010222 * cr);
        unsigned char const b = UnitByte(y + 1.772 * cb);
        unsigned char* p = pDestination + nPixel * static_cast<size_t>(i);
        if (bBGRA) {
            p[0] = b;
            p[1] = g;
            p[2] = r;
            p[3] = 255;
        } else {
            p[0] = r;
            p[1] = g;
            p[2] = b;
        }
    }
    return true;
}

// The inverse of the conversion above, for rows of three-byte RGB pixels. Input and output pixels
// have the same size, so a forward loop also works in place.
bool CColorSpaceYCC::RGBToColor(unsigned char const* pSource, unsigned char* pDestination, int nCount) const
{
    for (int i = 0; i < nCount; ++i, pSource += 3, pDestination += 3) {
        double const r = pSource[0] / 255.0;
        double const g = pSource[1] / 255.0;
        double const b = pSource[2] / 255.0;
        double const y = 0.299 * r + 0.587 * g + 0.114 * b;
        // The factors are 1 / 1.772 and 1 / 1.402, the inverses of those used towards RGB; they
        // scale both differences to -0.5..0.5, and one half is added when storing. Pure red has
        // luma 0.299, stored as 76, and a Cb of about -0.169, stored as 84.
        double const cb = (b - y) * 0.5643340857787811;
        double const cr = (r - y) * 0.7132667617689015;
        pDestination[0] = UnitByte(y);
        pDestination[1] = UnitByte(cb + 0.5);
        pDestination[2] = UnitByte(cr + 0.5);
    }
    return true;
}

} // namespace DOC
