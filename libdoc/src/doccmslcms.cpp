// The colour-management engine over Little CMS 2: profiles, transforms, the built-in
// profiles and the calibrated profiles made from PDF parameters.
#include <libdoc/doccms.h>

#include <duzuru/core/ruverror.h>
#include <duzuru/system/ruvfilestream.h>
#include <duzuru/core/ruvhash.h>
#include <duzuru/system/ruvlibrary.h>
#include <duzuru/core/ruvlog.h>
#include <duzuru/core/ruvstream.h>

#include <lcms2.h>

#include <immintrin.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

namespace DOC {

namespace {

#include "doccmscmyk.inc"

std::atomic<cmsContext> g_context{nullptr};

void IgnoreMessage(cmsContext, cmsUInt32Number, char const*) {}

// The context is made once and kept for the life of the process: profiles and
// transforms made in it may outlive an uninitialisation of the library object.
bool InitializeComponent()
{
    if (!g_context.load(std::memory_order_acquire)) {
        cmsContext ctx = cmsCreateContext(nullptr, nullptr);
        if (!ctx)
            return false;
        cmsSetLogErrorHandlerTHR(ctx, IgnoreMessage);
        g_context.store(ctx, std::memory_order_release);
    }
    return true;
}

void DestroyComponent() {}

cmsContext Context()
{
    return static_cast<cmsContext>(Clcms::GetContext());
}

// Pixel types by DOC::CCMS::TColorFormat (eFmtNone as 8-bit gray) and Little CMS
// intents by DOC::CCMS::TRenderingIntent.
cmsUInt32Number const g_aPixelTypes[7] = {TYPE_GRAY_8, TYPE_GRAY_8,  TYPE_RGB_8,  TYPE_BGRA_8,
                                          TYPE_CMYK_8, TYPE_LabV2_8, TYPE_XYZ_16};
cmsUInt32Number const g_aIntents[4] = {INTENT_ABSOLUTE_COLORIMETRIC, INTENT_RELATIVE_COLORIMETRIC, INTENT_SATURATION,
                                       INTENT_PERCEPTUAL};

// The creation date of the built-in profiles, as the ICC header stores it.
uint16_t const g_aBuiltinDate[6] = {2021, 7, 7, 14, 13, 15};

void StoreDate(unsigned char* pHeader)
{
    for (int i = 0; i < 6; ++i) {
        pHeader[24 + 2 * i] = static_cast<unsigned char>(g_aBuiltinDate[i] >> 8);
        pHeader[25 + 2 * i] = static_cast<unsigned char>(g_aBuiltinDate[i] & 0xFF);
    }
}

// The profile serialised as Little CMS writes it; empty on failure.
std::vector<unsigned char> Serialise(cmsHPROFILE h)
{
    std::vector<unsigned char> data;
    cmsUInt32Number nSize = 0;
    if (!h || !cmsSaveProfileToMem(h, nullptr, &nSize) || nSize == 0)
        return data;
    data.resize(nSize);
    if (!cmsSaveProfileToMem(h, data.data(), &nSize))
        data.clear();
    else
        data.resize(nSize);
    return data;
}

// Version 2.1, the description, the fixed date; the profile handle is closed.
std::vector<unsigned char> FinishBuiltin(cmsHPROFILE h, char const* szDescription)
{
    std::vector<unsigned char> data;
    if (!h)
        return data;
    cmsSetProfileVersion(h, 2.1);
    if (cmsSetTextTags(h, szDescription))
        data = Serialise(h);
    cmsCloseProfile(h);
    if (data.size() >= 128)
        StoreDate(data.data());
    return data;
}

std::vector<unsigned char> BuildsRGB()
{
    return FinishBuiltin(cmsCreate_sRGBProfileTHR(Context()), "sRGB IEC61966-2.1");
}

std::vector<unsigned char> BuildGray()
{
    cmsCIExyY white;
    if (!cmsWhitePointFromTemp(&white, 6504))
        return {};
    cmsFloat64Number const params[5] = {2.4, 1.0 / 1.055, 0.055 / 1.055, 1.0 / 12.92, 0.04045};
    cmsToneCurve* pCurve = cmsBuildParametricToneCurve(Context(), 4, params);
    if (!pCurve)
        return {};
    cmsHPROFILE h = cmsCreateGrayProfileTHR(Context(), &white, pCurve);
    cmsFreeToneCurve(pCurve);
    return FinishBuiltin(h, "sGray IEC 61966-2.1");
}

// The bytes of the built-in sRGB (0) and gray (1) profiles, made once.
std::vector<unsigned char> const& BuiltinBytes(int nWhich)
{
    static std::once_flag s_once[2];
    static std::vector<unsigned char> s_data[2];
    std::call_once(s_once[nWhich], [nWhich] { s_data[nWhich] = nWhich == 0 ? BuildsRGB() : BuildGray(); });
    return s_data[nWhich];
}

// A profile identifier in the header (the MD5 digest of the profile with the flags, the
// rendering intent and the identifier zeroed) is made again after the header changed; a
// profile without one keeps none.
void StampProfileID(std::vector<unsigned char>& data)
{
    static unsigned char const s_none[16] = {};
    if (std::memcmp(&data[84], s_none, 16) == 0)
        return;
    std::vector<unsigned char> copy = data;
    std::memset(&copy[44], 0, 4);
    std::memset(&copy[64], 0, 4);
    std::memset(&copy[84], 0, 16);
    RUV::CHashMD5 md5;
    md5.Hash(copy.data(), static_cast<unsigned long>(copy.size()), &data[84]);
}

ClcmsProfile* ProfileFromBytes(unsigned char const* pData, size_t nSize)
{
    if (!pData || nSize == 0)
        return nullptr;
    RUV::CObjectPtr<RUV::CMemoryStream> pStream(new RUV::CMemoryStream(pData, static_cast<unsigned long>(nSize)));
    auto* pProfile = new ClcmsProfile(pStream.get());
    if (!pProfile->IsValid()) {
        delete pProfile;
        return nullptr;
    }
    return pProfile;
}

ClcmsProfile* NewProfile(cmsHPROFILE h)
{
    return h ? new ClcmsProfile(h) : nullptr;
}

// The colour space signature as a plain number: a file may hold any value, which the
// enumeration type of Little CMS cannot carry.
uint32_t ColorSpaceOf(cmsHPROFILE h)
{
    return static_cast<uint32_t>(cmsGetColorSpace(h));
}

CCMS::TColorSpace SpaceOf(uint32_t sig)
{
    switch (sig) {
    case cmsSigGrayData:
        return CCMS::eCSGray;
    case cmsSigRgbData:
        return CCMS::eCSRGB;
    case cmsSigCmykData:
        return CCMS::eCSCMYK;
    case cmsSigXYZData:
        return CCMS::eCSXYZ;
    case cmsSigLabData:
        return CCMS::eCSLab;
    default:
        return CCMS::eCSUnknown;
    }
}

// Parameters of calibrated profiles come from documents: Little CMS stores them as
// fixed-point numbers, which only finite values of a bounded size fit.
bool Finite(double const* p, int n, double dLimit)
{
    for (int i = 0; i < n; ++i) {
        if (!std::isfinite(p[i]) || std::fabs(p[i]) > dLimit)
            return false;
    }
    return true;
}

bool UsableWhitePoint(double const* pWhite)
{
    return pWhite && Finite(pWhite, 3, 1000.0) && pWhite[0] > 0.0 && pWhite[1] > 0.0 && pWhite[2] > 0.0;
}

bool UsableGamma(double dGamma)
{
    return std::isfinite(dGamma) && dGamma > 0.0 && dGamma < 255.0;
}

cmsCIExyY Chromaticity(double const* pWhite, double dLuminance)
{
    double const dSum = pWhite[0] + pWhite[1] + pWhite[2];
    return cmsCIExyY{pWhite[0] / dSum, pWhite[1] / dSum, dLuminance};
}

// A double as an integer, truncated toward zero and clamped to the range; NaN gives 0
// (or the bound nearest to it).
int Truncate(double d, int nMin, int nMax)
{
    if (std::isnan(d))
        return std::clamp(0, nMin, nMax);
    if (d <= nMin)
        return nMin;
    if (d >= nMax)
        return nMax;
    return static_cast<int>(d);
}

double Clamp01(double d)
{
    return d > 0.0 ? (d < 1.0 ? d : 1.0) : 0.0;
}

void PutU16(std::vector<unsigned char>& out, unsigned v)
{
    out.push_back(static_cast<unsigned char>(v >> 8));
    out.push_back(static_cast<unsigned char>(v & 0xFF));
}

// A lut16 tag with identity matrix, two-entry linear curves and 7 grid points per
// input; the grid values come from the callback, first input varying slowest.
template <class F>
std::vector<unsigned char> Lut16(int nIn, int nOut, F const& node)
{
    std::vector<unsigned char> out = {'m', 'f', 't', '2', 0, 0, 0, 0, static_cast<unsigned char>(nIn),
                                      static_cast<unsigned char>(nOut), 7, 0};
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            unsigned const v = r == c ? 0x00010000u : 0u;
            PutU16(out, v >> 16);
            PutU16(out, v & 0xFFFF);
        }
    }
    PutU16(out, 2);
    PutU16(out, 2);
    for (int i = 0; i < nIn; ++i) {
        PutU16(out, 0);
        PutU16(out, 65535);
    }
    int nNodes = 1;
    for (int i = 0; i < nIn; ++i)
        nNodes *= 7;
    for (int n = 0; n < nNodes; ++n) {
        int idx[4] = {};
        for (int i = nIn - 1, rest = n; i >= 0; --i, rest /= 7)
            idx[i] = rest % 7;
        unsigned values[4] = {};
        node(idx, values);
        for (int o = 0; o < nOut; ++o)
            PutU16(out, values[o]);
    }
    for (int o = 0; o < nOut; ++o) {
        PutU16(out, 0);
        PutU16(out, 65535);
    }
    return out;
}

double FLab(double t)
{
    return t >= 0.008856451679035631 ? std::cbrt(t) : 7.787037037037037 * t + 0.13793103448275862;
}

double FLabInverse(double t)
{
    return t >= 0.20689655172413793 ? t * t * t : (t - 0.13793103448275862) * 0.12841854934601665;
}

cmsHPROFILE CreateCalCMYK(double const (*pTable)[3])
{
    cmsHPROFILE h = cmsCreateProfilePlaceholder(Context());
    if (!h)
        return nullptr;
    cmsSetProfileVersion(h, 4.3);
    cmsSetDeviceClass(h, cmsSigOutputClass);
    cmsSetColorSpace(h, cmsSigCmykData);
    cmsSetPCS(h, cmsSigLabData);
    cmsSetHeaderRenderingIntent(h, INTENT_RELATIVE_COLORIMETRIC);
    std::vector<unsigned char> const a2b = Lut16(4, 3, [pTable](int const* idx, unsigned* out) {
        double rgb[3];
        NeugebauerInterpolate(pTable, idx[0] / 6.0, idx[1] / 6.0, idx[2] / 6.0, idx[3] / 6.0, rgb);
        for (double& v : rgb) {
            v = Clamp01(v);
            v = v < 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        }
        double const X = 0.4124 * rgb[0] + 0.3576 * rgb[1] + 0.1805 * rgb[2];
        double const Y = 0.2126 * rgb[0] + 0.7152 * rgb[1] + 0.0722 * rgb[2];
        double const Z = 0.0193 * rgb[0] + 0.1192 * rgb[1] + 0.9505 * rgb[2];
        int const L = Truncate(116.0 * FLab(Y) - 16.0, 0, 100);
        int const a = Truncate(500.0 * (FLab(X) - FLab(Y)), -128, 127);
        int const b = Truncate(200.0 * (FLab(Y) - FLab(Z)), -128, 127);
        out[0] = static_cast<unsigned>(L * 65280 / 100);
        out[1] = static_cast<unsigned>((a + 128) * 256);
        out[2] = static_cast<unsigned>((b + 128) * 256);
    });
    std::vector<unsigned char> const b2a = Lut16(3, 4, [](int const* idx, unsigned* out) {
        double const L = 100.0 * idx[0] / 6.0;
        double const a = 42.5 * idx[1] - 128.0;
        double const b = 42.5 * idx[2] - 128.0;
        double const fy = (L + 16.0) / 116.0;
        double const X = FLabInverse(fy + a / 500.0);
        double const Y = FLabInverse(fy);
        double const Z = FLabInverse(fy - b / 200.0);
        double rgb[3] = {3.241 * X - 1.5374 * Y - 0.4986 * Z, -0.9692 * X + 1.876 * Y + 0.0416 * Z,
                         0.0556 * X - 0.204 * Y + 1.057 * Z};
        for (double& v : rgb) {
            v = Clamp01(v);
            v = v <= 0.00304 ? 12.92 * v : 1.055 * std::pow(v, 1.0 / 2.4) - 0.055;
        }
        double const k = std::min({1.0 - rgb[0], 1.0 - rgb[1], 1.0 - rgb[2]});
        double cmy[3] = {0, 0, 0};
        if (k < 1.0) {
            for (int i = 0; i < 3; ++i)
                cmy[i] = (1.0 - rgb[i] - k) / (1.0 - k);
        }
        for (int i = 0; i < 3; ++i)
            out[i] = static_cast<unsigned>(Truncate(cmy[i] * 65535.0, 0, 65535));
        out[3] = static_cast<unsigned>(Truncate(k * 65535.0, 0, 65535));
    });
    bool const bOk = cmsWriteTag(h, cmsSigMediaWhitePointTag, const_cast<cmsCIEXYZ*>(cmsD50_XYZ())) &&
                     cmsWriteRawTag(h, cmsSigAToB1Tag, a2b.data(), static_cast<cmsUInt32Number>(a2b.size())) &&
                     cmsWriteRawTag(h, cmsSigBToA1Tag, b2a.data(), static_cast<cmsUInt32Number>(b2a.size())) &&
                     cmsSetTextTags(h, "CMYK neugebauer profile");
    if (!bOk) {
        cmsCloseProfile(h);
        return nullptr;
    }
    return h;
}

} // namespace

// ---------------------------------------------------------------------------------------
// The component

class Clcms::CLibraryHandle : public RUV::CLibraryHandle {
public:
    CLibraryHandle() noexcept : RUV::CLibraryHandle(&InitializeComponent, &DestroyComponent) {}
};

Clcms::CLibraryHandle Clcms::m_handle;

void* Clcms::GetContext()
{
    if (!m_handle.IsInitialized())
        RUV::CLibrary::GetInstance()->Initialize(m_handle);
    return g_context.load(std::memory_order_acquire);
}

bool cmsSetTextTags(void* hProfile, char const* szDescription)
{
    if (!hProfile || !szDescription)
        return false;
    bool bOk = true;
    char const* const texts[2] = {szDescription, "No copyright, use freely"};
    cmsTagSignature const tags[2] = {cmsSigProfileDescriptionTag, cmsSigCopyrightTag};
    for (int i = 0; i < 2; ++i) {
        cmsMLU* pMlu = cmsMLUalloc(Context(), 1);
        bOk = pMlu && cmsMLUsetASCII(pMlu, "en", "US", texts[i]) && cmsWriteTag(hProfile, tags[i], pMlu) && bOk;
        if (pMlu)
            cmsMLUfree(pMlu);
    }
    return bOk;
}

// ---------------------------------------------------------------------------------------
// ClcmsProfile

ClcmsProfile::ClcmsProfile(void* hProfile) noexcept : m_hProfile(hProfile) {}

ClcmsProfile::ClcmsProfile(char const* szPath)
{
    cmsContext ctx = Context();
    if (ctx && szPath && *szPath)
        m_hProfile = cmsOpenProfileFromFileTHR(ctx, szPath, "r");
}

ClcmsProfile::ClcmsProfile(RUV::IBasicStream<unsigned char>* pStream)
{
    cmsContext ctx = Context();
    if (!ctx || !RUV::IsObjectAddress(pStream) || !pStream->IsValid())
        return;
    int64_t const nLength = pStream->GetLength();
    if (nLength > static_cast<int64_t>(kMaxProfileSize))
        return;
    // File streams too are read through the stream rather than opened again by name: the
    // profile then holds the bytes it was read from, whatever the stream, and saves them.
    if (!pStream->Reset() || nLength == 0)
        return;
    if (nLength > 0) {
        m_pData = new (std::nothrow) unsigned char[static_cast<size_t>(nLength)];
        if (!m_pData)
            return;
        int64_t const nRead = pStream->ReadAll2(m_pData, static_cast<uint64_t>(nLength));
        m_nSize = nRead > 0 ? static_cast<int>(nRead) : 0;
    } else {
        // Length unknown: a buffer doubled whenever it fills, up to the limit.
        size_t nCapacity = 8192;
        m_pData = new (std::nothrow) unsigned char[nCapacity];
        size_t nUsed = 0;
        while (m_pData) {
            int64_t const nRead = pStream->Read2(m_pData + nUsed, nCapacity - nUsed);
            if (nRead <= 0) {
                if (nRead < 0)
                    nUsed = 0;
                break;
            }
            nUsed += static_cast<size_t>(nRead);
            if (nUsed < nCapacity)
                continue;
            if (nCapacity >= kMaxProfileSize) {
                nUsed = 0;
                break;
            }
            auto* pLarger = new (std::nothrow) unsigned char[nCapacity * 2];
            if (pLarger)
                std::memcpy(pLarger, m_pData, nUsed);
            delete[] m_pData;
            m_pData = pLarger;
            nCapacity *= 2;
        }
        if (m_pData && nUsed > 0 && nUsed < nCapacity / 2) {
            auto* pSmaller = new (std::nothrow) unsigned char[nUsed];
            if (pSmaller) {
                std::memcpy(pSmaller, m_pData, nUsed);
                delete[] m_pData;
                m_pData = pSmaller;
            }
        }
        m_nSize = m_pData ? static_cast<int>(nUsed) : 0;
    }
    OpenData();
}

ClcmsProfile::~ClcmsProfile()
{
    if (m_hProfile)
        cmsCloseProfile(m_hProfile);
    delete[] m_szDescription;
    delete[] m_pData;
}

void ClcmsProfile::OpenData()
{
    if (m_pData && m_nSize > 0)
        m_hProfile = cmsOpenProfileFromMemTHR(Context(), m_pData, static_cast<cmsUInt32Number>(m_nSize));
    if (!m_hProfile) {
        delete[] m_pData;
        m_pData = nullptr;
        m_nSize = 0;
    }
}

std::vector<unsigned char> ClcmsProfile::GetBytes() const
{
    if (m_pData && m_nSize > 0)
        return std::vector<unsigned char>(m_pData, m_pData + m_nSize);
    std::lock_guard<std::mutex> const lock(m_bytesMutex);
    if (!m_bWritten) {
        m_written = Serialise(m_hProfile);
        m_bWritten = true;
    }
    return m_written;
}

bool ClcmsProfile::OnIsValid() const
{
    return m_hProfile != nullptr;
}

bool ClcmsProfile::OnIsEqual(CColorProfile const* pOther) const
{
    auto const* pProfile = dynamic_cast<ClcmsProfile const*>(pOther);
    if (!pProfile || !pProfile->m_hProfile || !m_hProfile)
        return false;
    if (ColorSpaceOf(m_hProfile) != ColorSpaceOf(pProfile->m_hProfile))
        return false;
    char mine[80] = {};
    char theirs[80] = {};
    if (!cmsGetProfileInfoASCII(m_hProfile, cmsInfoDescription, "en", "US", mine, sizeof mine) ||
        !cmsGetProfileInfoASCII(pProfile->m_hProfile, cmsInfoDescription, "en", "US", theirs, sizeof theirs))
        return false;
    return std::strcmp(mine, theirs) == 0;
}

int ClcmsProfile::OnGetComponents() const
{
    return m_hProfile ? static_cast<int>(cmsChannelsOf(cmsGetColorSpace(m_hProfile))) : 0;
}

CCMS::TColorSpace ClcmsProfile::OnGetColorSpace() const
{
    if (!m_hProfile)
        return CCMS::eCSUnknown;
    CCMS::TColorSpace const iSpace = SpaceOf(ColorSpaceOf(m_hProfile));
    if (iSpace == CCMS::eCSUnknown)
        RUV_LOG_ERROR("Color space unknown.");
    return iSpace;
}

CCMS::TColorFormat ClcmsProfile::OnGetDefaultFormat() const
{
    if (!m_hProfile)
        return CCMS::eFmtNone;
    CCMS::TColorSpace const iSpace = SpaceOf(ColorSpaceOf(m_hProfile));
    if (iSpace == CCMS::eCSUnknown)
        RUV_LOG_ERROR("Color format unknown.");
    return CCMS::GetDefaultFormat(iSpace);
}

bool ClcmsProfile::OnSave(RUV::IBasicStream<unsigned char>* pStream)
{
    if (!m_hProfile || !RUV::IsObjectAddress(pStream))
        return false;
    bool const bVersion2 = (cmsGetEncodedICCversion(m_hProfile) >> 24) == 2;
    std::vector<unsigned char> data;
    if (m_pData) {
        // A profile that was read goes out as it came (Little CMS would write the tags
        // it has read in the types of its own version); a version 2 profile only gets
        // the version 2.2 in its header.
        data.assign(m_pData, m_pData + m_nSize);
        if (bVersion2 && data.size() >= 128) {
            static unsigned char const s_version[4] = {0x02, 0x20, 0x00, 0x00};
            std::memcpy(&data[8], s_version, 4);
            StampProfileID(data);
        }
    } else {
        if (bVersion2) {
            cmsSetProfileVersion(m_hProfile, 2.2);
            cmsUInt8Number id[16];
            cmsGetHeaderProfileID(m_hProfile, id);
            static cmsUInt8Number const s_none[16] = {};
            if (std::memcmp(id, s_none, sizeof id) != 0)
                cmsMD5computeID(m_hProfile);
        }
        data = Serialise(m_hProfile);
    }
    if (data.empty())
        return false;
    pStream->Reset();
    return pStream->WriteAll(data.data(), data.size());
}

bool ClcmsProfile::OnSaveToFile(char const* szPath)
{
    if (!m_hProfile || !szPath || !*szPath)
        return false;
    RUV::CObjectPtr<RUV::CFileStream> pFile(new RUV::CFileStream(szPath, RUV::CFileStream::eWrite));
    return pFile->IsValid() && OnSave(pFile.get());
}

uint32_t ClcmsProfile::GetProfileICCversion() const
{
    return m_hProfile ? cmsGetEncodedICCversion(m_hProfile) : 0;
}

uint32_t ClcmsProfile::GetDeviceClass() const
{
    return m_hProfile ? static_cast<uint32_t>(cmsGetDeviceClass(m_hProfile)) : 0;
}

char const* ClcmsProfile::TakeProductDesc()
{
    if (m_szDescription || !m_hProfile)
        return m_szDescription;
    cmsUInt32Number const nSize = cmsGetProfileInfoASCII(m_hProfile, cmsInfoDescription, "en", "US", nullptr, 0);
    if (nSize == 0)
        return nullptr;
    m_szDescription = new (std::nothrow) char[nSize + 1];
    if (!m_szDescription)
        return nullptr;
    std::memset(m_szDescription, 0, nSize + 1);
    cmsGetProfileInfoASCII(m_hProfile, cmsInfoDescription, "en", "US", m_szDescription, nSize);
    return m_szDescription;
}

ClcmsProfile* ClcmsProfile::CreatesRGBProfile()
{
    std::vector<unsigned char> const& data = BuiltinBytes(0);
    return ProfileFromBytes(data.data(), data.size());
}

ClcmsProfile* ClcmsProfile::CreateGrayProfile()
{
    std::vector<unsigned char> const& data = BuiltinBytes(1);
    return ProfileFromBytes(data.data(), data.size());
}

ClcmsProfile* ClcmsProfile::CreateCMYKProfile()
{
    return ProfileFromBytes(g_aBuiltinCMYKProfile, sizeof g_aBuiltinCMYKProfile);
}

ClcmsProfile* ClcmsProfile::CreateXYZProfile()
{
    cmsContext ctx = Context();
    return ctx ? NewProfile(cmsCreateXYZProfileTHR(ctx)) : nullptr;
}

// ---------------------------------------------------------------------------------------
// ClcmsTransform

// The grid of an optimised transform of 8-bit CMYK input: Little CMS samples the
// conversion at 17 points per ink (16-bit values) and interpolates it in 16 bits, four
// inks at a time, for every pixel. Rows of many pixels are converted here with the same
// arithmetic, without the per-pixel calls of its transform loop.
struct ClcmsTransform::CGrid {
    static constexpr int c_nPoints = 17;
    static constexpr int c_nNodes = c_nPoints * c_nPoints * c_nPoints * c_nPoints;

    int nOutputs = 0;
    // The destination format (a DOC::CCMS::TColorFormat).
    int iFormat = 0;
    std::vector<uint16_t> table;
    // Per ink (cyan first, the slowest axis) and byte value: the offset of the lower
    // node, the step to the upper one (0 at the top) and the 16-bit fraction.
    int32_t aLower[4][256];
    int32_t aStep[4][256];
    int32_t aRest[4][256];
};

// What the grid is sampled from: the two profiles as bytes (the profile objects need
// not outlive the transform), the intent and flags of the transform, and the pixels
// converted so far.
struct ClcmsTransform::CSampler {
    std::vector<unsigned char> source;
    std::vector<unsigned char> destination;
    cmsUInt32Number nIntent = 0;
    cmsUInt32Number nFlags = 0;
    int nOutputs = 0;
    int iFormat = 0;
    bool bWhiteFix = false;
    int64_t nPixels = 0;
};

namespace {

// Pixels a transform converts through Little CMS before it builds its grid: linking
// the profiles again and sampling costs about as much as Little CMS spends on this many
// pixels more than the grid does.
constexpr int64_t c_nGridAfter = int64_t(1) << 20;
// Profiles larger than this together are not kept for a grid.
constexpr size_t c_nMaxSamplerBytes = size_t(4) << 20;

// Little CMS's fixed-point helpers, with its 32-bit wrap-around made explicit.
inline int32_t Wrap(int64_t n) noexcept
{
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(n)));
}

inline int32_t ToFixedDomain(int32_t a) noexcept
{
    return Wrap(int64_t(a) + Wrap(int64_t(a) + 0x7fff) / 0xffff);
}

inline int32_t RoundFixedToInt(int32_t x) noexcept
{
    return Wrap(int64_t(x) + 0x8000) >> 16;
}

inline uint16_t LinearInterp(int32_t a, int32_t l, int32_t h) noexcept
{
    return static_cast<uint16_t>(((int64_t(h - l) * a + 0x8000) >> 16) + l);
}

inline unsigned char From16To8(uint32_t v) noexcept
{
    return static_cast<unsigned char>(((v * 65281u + 8388608u) >> 24) & 0xFFu);
}

// The tetrahedron of a cell that Little CMS interpolates in, by the order of the three
// fractions (x, y, z): the two vertices between the lowest and the highest corner (bit
// 0 x, bit 1 y, bit 2 z) and the order in which the fractions weigh the three edges of
// the path. Where fractions are equal several tetrahedra hold the point, and all give
// the same sum.
struct CTetrahedron {
    uint8_t nFirst, nSecond;
    uint8_t aOrder[3];
};

// By (x >= y) << 2 | (y >= z) << 1 | (x >= z); the two impossible orders take the first.
constexpr CTetrahedron c_aTetrahedra[8] = {
    {4, 6, {2, 1, 0}}, // z > y > x
    {1, 3, {0, 1, 2}}, // impossible
    {2, 6, {1, 2, 0}}, // y >= z > x
    {2, 3, {1, 0, 2}}, // y > x >= z
    {4, 5, {2, 0, 1}}, // z > x >= y
    {1, 5, {0, 2, 1}}, // x >= z > y
    {1, 3, {0, 1, 2}}, // impossible
    {1, 3, {0, 1, 2}}, // x >= y >= z
};

// A row of 8-bit CMYK pixels through the grid into 8-bit samples of N channels, written
// in the destination format's order (BGRA with its alpha byte 255): in each of the two
// black levels around the pixel a tetrahedral interpolation of the other three inks,
// then a linear one between the levels, in Little CMS's fixed-point arithmetic.
template <int N, bool BGRA>
void GridRow(ClcmsTransform::CGrid const& g, unsigned char const* pSource, unsigned char* pDestination, int nCount)
{
    uint16_t const* const pTable = g.table.data();
    constexpr int c_nPixel = BGRA ? 4 : N;
    for (int p = 0; p < nCount; ++p, pSource += 4, pDestination += c_nPixel) {
        unsigned const c = pSource[0], m = pSource[1], y = pSource[2], k = pSource[3];
        int32_t const K0 = g.aLower[0][c];
        int32_t const K1 = K0 + g.aStep[0][c];
        int32_t const X0 = g.aLower[1][m], Y0 = g.aLower[2][y], Z0 = g.aLower[3][k];
        int32_t const aStep[3] = {g.aStep[1][m], g.aStep[2][y], g.aStep[3][k]};
        int32_t const rk = g.aRest[0][c];
        int32_t const aRest[3] = {g.aRest[1][m], g.aRest[2][y], g.aRest[3][k]};
        CTetrahedron const& t = c_aTetrahedra[(aRest[0] >= aRest[1]) << 2 | (aRest[1] >= aRest[2]) << 1 |
                                              (aRest[0] >= aRest[2])];
        auto vertex = [&](unsigned nCorner) {
            return (nCorner & 1 ? aStep[0] : 0) + (nCorner & 2 ? aStep[1] : 0) + (nCorner & 4 ? aStep[2] : 0);
        };
        int32_t const nBase = X0 + Y0 + Z0;
        int32_t const n1 = vertex(t.nFirst), n2 = vertex(t.nSecond), n3 = aStep[0] + aStep[1] + aStep[2];
        int32_t const ra = aRest[t.aOrder[0]], rb = aRest[t.aOrder[1]], rc = aRest[t.aOrder[2]];
        unsigned char out[N];
        for (int o = 0; o < N; ++o) {
            int32_t aLevel[2];
            for (int l = 0; l < 2; ++l) {
                uint16_t const* T = pTable + (l ? K1 : K0) + nBase + o;
                int32_t const d0 = T[0], d1 = T[n1], d2 = T[n2], d3 = T[n3];
                int32_t const nRest = Wrap(int64_t(d1 - d0) * ra + int64_t(d2 - d1) * rb + int64_t(d3 - d2) * rc);
                aLevel[l] = static_cast<uint16_t>(d0 + RoundFixedToInt(ToFixedDomain(nRest)));
            }
            out[o] = From16To8(LinearInterp(rk, aLevel[0], aLevel[1]));
        }
        if constexpr (BGRA) {
            pDestination[0] = out[2];
            pDestination[1] = out[1];
            pDestination[2] = out[0];
            pDestination[3] = 255;
        } else {
            for (int o = 0; o < N; ++o)
                pDestination[o] = out[o];
        }
    }
}

// The same arithmetic for three or four outputs in the lanes of vectors: the outputs of
// the lower black level in lanes 0 to 3, of the upper one in lanes 4 to 7, each vertex
// read as four samples at once (the table has room past its last node for that).
// Little CMS's division of the fixed-point step by 0xffff is floor((u + 1 + (u >> 16))
// >> 16) on the magnitude, which is exact for every magnitude up to 2^31.
// The four samples at one vertex of both black levels, as 32-bit lanes.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i LoadVertex(uint16_t const* pLow, uint16_t const* pHigh,
                                                                      int32_t nOffset) noexcept
{
    long long nLow, nHigh;
    std::memcpy(&nLow, pLow + nOffset, sizeof nLow);
    std::memcpy(&nHigh, pHigh + nOffset, sizeof nHigh);
    return _mm256_cvtepu16_epi32(_mm_set_epi64x(nHigh, nLow));
}

template <int N, bool BGRA>
[[gnu::target("avx2")]] void GridRowWide(ClcmsTransform::CGrid const& g, unsigned char const* pSource,
                                         unsigned char* pDestination, int nCount)
{
    static_assert(N == 3 || N == 4);
    uint16_t const* const pTable = g.table.data();
    constexpr int c_nPixel = BGRA ? 4 : N;
    __m256i const c7fff = _mm256_set1_epi32(0x7fff);
    __m256i const c8000 = _mm256_set1_epi32(0x8000);
    __m256i const c1 = _mm256_set1_epi32(1);
    __m256i const cLow16 = _mm256_set1_epi32(0xFFFF);
    __m128i const c8000x = _mm_set1_epi32(0x8000);
    __m128i const cLow16x = _mm_set1_epi32(0xFFFF);
    __m128i const c65281 = _mm_set1_epi32(65281);
    __m128i const c8388608 = _mm_set1_epi32(8388608);
    // The bytes of the four results in the destination's order.
    __m128i const cOrder = BGRA ? _mm_setr_epi8(8, 4, 0, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1)
                                : _mm_setr_epi8(0, 4, 8, 12, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    int32_t const nAlpha = BGRA ? static_cast<int32_t>(0xFF000000u) : 0;
    for (int p = 0; p < nCount; ++p, pSource += 4, pDestination += c_nPixel) {
        unsigned const c = pSource[0], m = pSource[1], y = pSource[2], k = pSource[3];
        int32_t const K0 = g.aLower[0][c];
        int32_t const K1 = K0 + g.aStep[0][c];
        int32_t const aStep[3] = {g.aStep[1][m], g.aStep[2][y], g.aStep[3][k]};
        int32_t const aRest[3] = {g.aRest[1][m], g.aRest[2][y], g.aRest[3][k]};
        CTetrahedron const& t = c_aTetrahedra[(aRest[0] >= aRest[1]) << 2 | (aRest[1] >= aRest[2]) << 1 |
                                              (aRest[0] >= aRest[2])];
        auto vertex = [&](unsigned nCorner) {
            return (nCorner & 1 ? aStep[0] : 0) + (nCorner & 2 ? aStep[1] : 0) + (nCorner & 4 ? aStep[2] : 0);
        };
        uint16_t const* const pBase = pTable + g.aLower[1][m] + g.aLower[2][y] + g.aLower[3][k];
        uint16_t const* const pLow = pBase + K0;
        uint16_t const* const pHigh = pBase + K1;
        int32_t const n1 = vertex(t.nFirst), n2 = vertex(t.nSecond), n3 = aStep[0] + aStep[1] + aStep[2];
        __m256i const d0 = LoadVertex(pLow, pHigh, 0), d1 = LoadVertex(pLow, pHigh, n1);
        __m256i const d2 = LoadVertex(pLow, pHigh, n2), d3 = LoadVertex(pLow, pHigh, n3);
        __m256i const ra = _mm256_set1_epi32(aRest[t.aOrder[0]]);
        __m256i const rb = _mm256_set1_epi32(aRest[t.aOrder[1]]);
        __m256i const rc = _mm256_set1_epi32(aRest[t.aOrder[2]]);
        __m256i const rest = _mm256_add_epi32(
            _mm256_add_epi32(_mm256_mullo_epi32(_mm256_sub_epi32(d1, d0), ra),
                             _mm256_mullo_epi32(_mm256_sub_epi32(d2, d1), rb)),
            _mm256_mullo_epi32(_mm256_sub_epi32(d3, d2), rc));
        __m256i const shifted = _mm256_add_epi32(rest, c7fff);
        __m256i const u = _mm256_abs_epi32(shifted);
        __m256i const q =
            _mm256_srli_epi32(_mm256_add_epi32(_mm256_add_epi32(u, c1), _mm256_srli_epi32(u, 16)), 16);
        __m256i const fixed = _mm256_add_epi32(rest, _mm256_sign_epi32(q, shifted));
        __m256i const levels =
            _mm256_and_si256(_mm256_add_epi32(d0, _mm256_srai_epi32(_mm256_add_epi32(fixed, c8000), 16)), cLow16);
        __m128i const low = _mm256_castsi256_si128(levels);
        __m128i const high = _mm256_extracti128_si256(levels, 1);
        __m128i const rk = _mm_set1_epi32(g.aRest[0][c]);
        __m128i const v = _mm_and_si128(
            _mm_add_epi32(_mm_srli_epi32(_mm_add_epi32(_mm_mullo_epi32(_mm_sub_epi32(high, low), rk), c8000x), 16),
                          low),
            cLow16x);
        __m128i const bytes = _mm_srli_epi32(_mm_add_epi32(_mm_mullo_epi32(v, c65281), c8388608), 24);
        int32_t const nPixel = _mm_cvtsi128_si32(_mm_shuffle_epi8(bytes, cOrder)) | nAlpha;
        if constexpr (c_nPixel == 4)
            std::memcpy(pDestination, &nPixel, 4);
        else
            std::memcpy(pDestination, &nPixel, 3);
    }
}

void RunGrid(ClcmsTransform::CGrid const& g, unsigned char const* pSource, unsigned char* pDestination, int nCount)
{
    static bool const s_bWide = __builtin_cpu_supports("avx2");
    switch (g.iFormat) {
    case CCMS::eFmtBGRA8:
        if (s_bWide)
            GridRowWide<3, true>(g, pSource, pDestination, nCount);
        else
            GridRow<3, true>(g, pSource, pDestination, nCount);
        break;
    case CCMS::eFmtRGB8:
        if (s_bWide)
            GridRowWide<3, false>(g, pSource, pDestination, nCount);
        else
            GridRow<3, false>(g, pSource, pDestination, nCount);
        break;
    case CCMS::eFmtCMYK8:
        if (s_bWide)
            GridRowWide<4, false>(g, pSource, pDestination, nCount);
        else
            GridRow<4, false>(g, pSource, pDestination, nCount);
        break;
    default:
        GridRow<1, false>(g, pSource, pDestination, nCount);
        break;
    }
}

// The pixels the grid is checked on: every byte value of each ink alone and of all
// four together, the corners of the cube, and pseudo-random colours.
std::vector<unsigned char> CheckPixels()
{
    std::vector<unsigned char> pixels;
    auto add = [&](unsigned a, unsigned b, unsigned c, unsigned d) {
        unsigned char const pixel[4] = {static_cast<unsigned char>(a), static_cast<unsigned char>(b),
                                        static_cast<unsigned char>(c), static_cast<unsigned char>(d)};
        pixels.insert(pixels.end(), pixel, pixel + 4);
    };
    for (unsigned v = 0; v < 256; ++v) {
        add(v, 0, 0, 0);
        add(0, v, 0, 0);
        add(0, 0, v, 0);
        add(0, 0, 0, v);
        add(v, v, v, v);
        add(v, 255 - v, v / 2, 255);
    }
    for (unsigned corner = 0; corner < 16; ++corner)
        add(corner & 1 ? 255 : 0, corner & 2 ? 255 : 0, corner & 4 ? 255 : 0, corner & 8 ? 255 : 0);
    uint32_t nState = 0x9E3779B9u;
    for (int i = 0; i < 8192; ++i) {
        nState = nState * 1664525u + 1013904223u;
        add(nState >> 24, (nState >> 16) & 0xFF, (nState >> 8) & 0xFF, nState & 0xFF);
    }
    return pixels;
}

} // namespace

namespace {

// A shared handle that deletes the transform with its last owner; the transform is deleted
// at once when the handle cannot be made.
std::shared_ptr<void> SharedHandle(void* hTransform)
{
    if (!hTransform)
        return nullptr;
    return std::shared_ptr<void>(hTransform, [](void* h) { cmsDeleteTransform(h); });
}

// Transforms by what they are made from: both profiles' bytes, the formats, the intent
// and the flags. Building one costs milliseconds (inverting the destination's tone curves
// mostly), and documents tag image after image with the same profile, each image often
// with a copy of its own (Quartz): made alike, they share one Little CMS transform, also
// across documents, since the same bytes make the same transform. Bounded in entries and
// in the profile bytes kept; the oldest use goes first.
class CTransformCache {
public:
    struct CKey {
        std::vector<unsigned char> source;
        std::vector<unsigned char> destination;
        cmsUInt32Number nInput = 0;
        cmsUInt32Number nOutput = 0;
        cmsUInt32Number nIntent = 0;
        cmsUInt32Number nFlags = 0;

        bool operator==(CKey const& other) const
        {
            return nInput == other.nInput && nOutput == other.nOutput && nIntent == other.nIntent &&
                   nFlags == other.nFlags && source == other.source && destination == other.destination;
        }
        size_t Bytes() const noexcept { return source.size() + destination.size(); }
    };

    static constexpr size_t c_nMaxEntries = 32;
    static constexpr size_t c_nMaxBytes = 8u << 20;

    static CTransformCache& Get()
    {
        static CTransformCache s_cache;
        return s_cache;
    }

    std::shared_ptr<void> Find(CKey const& key)
    {
        std::lock_guard<std::mutex> const lock(m_mutex);
        for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
            if (it->first == key) {
                std::shared_ptr<void> pHandle = it->second;
                // The most recent use moves to the front.
                std::rotate(m_entries.begin(), it, it + 1);
                return pHandle;
            }
        }
        return nullptr;
    }

    void Add(CKey&& key, std::shared_ptr<void> const& pHandle)
    {
        if (!pHandle || key.Bytes() > c_nMaxBytes / 4)
            return;
        std::lock_guard<std::mutex> const lock(m_mutex);
        m_nBytes += key.Bytes();
        m_entries.insert(m_entries.begin(), {std::move(key), pHandle});
        while (!m_entries.empty() && (m_entries.size() > c_nMaxEntries || m_nBytes > c_nMaxBytes)) {
            m_nBytes -= m_entries.back().first.Bytes();
            m_entries.pop_back();
        }
    }

private:
    std::mutex m_mutex;
    std::vector<std::pair<CKey, std::shared_ptr<void>>> m_entries;
    size_t m_nBytes = 0;
};

} // namespace

ClcmsTransform::ClcmsTransform(void* hTransform) : m_pHandle(SharedHandle(hTransform)) {}

ClcmsTransform::ClcmsTransform(void* hTransform, CSampler* pSampler) : m_pSampler(pSampler)
{
    try {
        m_pHandle = SharedHandle(hTransform);
    } catch (...) {
        delete m_pSampler;
        throw;
    }
}

ClcmsTransform::ClcmsTransform(std::shared_ptr<void> pHandle, CSampler* pSampler) noexcept
    : m_pHandle(std::move(pHandle)), m_pSampler(pSampler)
{
}

ClcmsTransform::~ClcmsTransform()
{
    delete m_pSampler;
    delete m_pGrid.load();
}

bool ClcmsTransform::OnIsValid() const
{
    return m_pHandle != nullptr;
}

ClcmsTransform::CGrid const* ClcmsTransform::Grid(int nCount)
{
    if (CGrid const* pMade = m_pGrid.load(std::memory_order_acquire))
        return pMade;
    std::lock_guard<std::mutex> const lock(m_gridMutex);
    if (m_pGrid.load(std::memory_order_relaxed) || !m_pSampler)
        return m_pGrid.load(std::memory_order_relaxed);
    m_pSampler->nPixels += nCount;
    if (m_pSampler->nPixels < c_nGridAfter)
        return nullptr;
    // One try: the sampler goes whatever comes of it.
    std::unique_ptr<CSampler> const pSampler(m_pSampler);
    m_pSampler = nullptr;
    cmsContext const ctx = Context();
    cmsHPROFILE const hFrom =
        cmsOpenProfileFromMemTHR(ctx, pSampler->source.data(), static_cast<cmsUInt32Number>(pSampler->source.size()));
    cmsHPROFILE const hTo = cmsOpenProfileFromMemTHR(ctx, pSampler->destination.data(),
                                                     static_cast<cmsUInt32Number>(pSampler->destination.size()));
    int const n = pSampler->nOutputs;
    cmsUInt32Number const nOutputType = n == 1 ? TYPE_GRAY_16 : n == 4 ? TYPE_CMYK_16 : TYPE_RGB_16;
    // The same conversion unoptimised in 16 bits gives the values Little CMS puts into
    // its grid.
    cmsHTRANSFORM const hSampler =
        hFrom && hTo ? cmsCreateTransformTHR(ctx, hFrom, TYPE_CMYK_16, hTo, nOutputType, pSampler->nIntent,
                                             pSampler->nFlags | cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE)
                     : nullptr;
    if (hFrom)
        cmsCloseProfile(hFrom);
    if (hTo)
        cmsCloseProfile(hTo);
    if (!hSampler)
        return nullptr;
    std::unique_ptr<CGrid> pGrid(new (std::nothrow) CGrid);
    bool bMade = false;
    if (pGrid) {
        try {
            CGrid& g = *pGrid;
            constexpr int P = CGrid::c_nPoints;
            g.nOutputs = n;
            g.iFormat = pSampler->iFormat;
            // The nodes, cyan slowest, each ink at Little CMS's quantised node values.
            std::vector<uint16_t> nodes(static_cast<size_t>(CGrid::c_nNodes) * 4);
            uint16_t aNode[P];
            for (int i = 0; i < P; ++i)
                aNode[i] = static_cast<uint16_t>((i * 65535 + (P - 1) / 2) / (P - 1));
            size_t j = 0;
            for (int c = 0; c < P; ++c)
                for (int m = 0; m < P; ++m)
                    for (int y = 0; y < P; ++y)
                        for (int k = 0; k < P; ++k) {
                            nodes[j++] = aNode[c];
                            nodes[j++] = aNode[m];
                            nodes[j++] = aNode[y];
                            nodes[j++] = aNode[k];
                        }
            // Four samples more: the wide rows read four outputs of every vertex.
            g.table.resize(static_cast<size_t>(CGrid::c_nNodes) * static_cast<size_t>(n) + 4);
            cmsDoTransform(hSampler, nodes.data(), g.table.data(), static_cast<cmsUInt32Number>(CGrid::c_nNodes));
            // No ink is white: the node of no ink takes the white of the output unless it
            // is already there or too far off, as Little CMS mends it.
            if (pSampler->bWhiteFix) {
                uint16_t const nWhite = g.iFormat == CCMS::eFmtCMYK8 ? 0 : 0xFFFF;
                bool bEqual = true;
                for (int o = 0; o < n; ++o) {
                    if (std::abs(int(nWhite) - int(g.table[static_cast<size_t>(o)])) > 0xF000)
                        break;
                    if (g.table[static_cast<size_t>(o)] != nWhite) {
                        bEqual = false;
                        break;
                    }
                }
                if (!bEqual)
                    for (int o = 0; o < n; ++o)
                        g.table[static_cast<size_t>(o)] = nWhite;
            }
            int32_t const aStride[4] = {n * P * P * P, n * P * P, n * P, n};
            for (int i = 0; i < 4; ++i)
                for (int v = 0; v < 256; ++v) {
                    int32_t const nInput = v * 257;
                    int32_t const f = ToFixedDomain(nInput * (P - 1));
                    g.aLower[i][v] = aStride[i] * (f >> 16);
                    g.aStep[i][v] = nInput == 0xFFFF ? 0 : aStride[i];
                    g.aRest[i][v] = f & 0xFFFF;
                }
            // The grid stands in for Little CMS only where it gives the same bytes.
            std::vector<unsigned char> const pixels = CheckPixels();
            int const nCheck = static_cast<int>(pixels.size() / 4);
            size_t const nPixel = static_cast<size_t>(CCMS::GetPixelSize(static_cast<CCMS::TColorFormat>(g.iFormat)));
            std::vector<unsigned char> expected(nPixel * static_cast<size_t>(nCheck), 0);
            std::vector<unsigned char> got(expected.size(), 0);
            cmsDoTransform(m_pHandle.get(), pixels.data(), expected.data(), static_cast<cmsUInt32Number>(nCheck));
            if (g.iFormat == CCMS::eFmtBGRA8)
                for (size_t i = 0; i < static_cast<size_t>(nCheck); ++i)
                    expected[i * 4 + 3] = 255;
            RunGrid(g, pixels.data(), got.data(), nCheck);
            bMade = expected == got;
            if (!bMade)
                RUV_LOG_AT(::RUV::Logging::debug, "The colour grid differs from Little CMS; rows stay with Little CMS.");
        } catch (std::bad_alloc const&) {
            bMade = false;
        }
    }
    cmsDeleteTransform(hSampler);
    if (bMade)
        m_pGrid.store(pGrid.release(), std::memory_order_release);
    return m_pGrid.load(std::memory_order_relaxed);
}

bool ClcmsTransform::OnTransformColor(unsigned char const* pSource, unsigned char* pDestination, int nCount)
{
    void* const hTransform = m_pHandle.get();
    if (!hTransform || !pSource || !pDestination || nCount < 0)
        return false;
    if (nCount == 0)
        return true;
    if (CGrid const* pGrid = Grid(nCount)) {
        RunGrid(*pGrid, pSource, pDestination, nCount);
        return true;
    }
    cmsDoTransform(hTransform, pSource, pDestination, static_cast<cmsUInt32Number>(nCount));
    cmsUInt32Number const format = cmsGetTransformOutputFormat(hTransform);
    if (T_EXTRA(format) == 1 && T_BYTES(format) == 1) {
        size_t const nPixel = T_CHANNELS(format) + 1;
        // The extra channel comes first when exactly one of the two swaps is set (ARGB,
        // ABGR), last otherwise (RGBA, BGRA).
        size_t const nAlpha = (T_DOSWAP(format) ^ T_SWAPFIRST(format)) ? 0 : nPixel - 1;
        for (size_t i = 0; i < static_cast<size_t>(nCount); ++i)
            pDestination[i * nPixel + nAlpha] = 255;
    }
    return true;
}

// ---------------------------------------------------------------------------------------
// Clcms

Clcms::Clcms(char const* szRGBProfilePath, char const* szCMYKProfilePath)
{
    // The first call into Little CMS: a library that cannot be loaded fails the module's
    // making here, before any profile is asked for.
    m_bContext = GetContext() != nullptr;
    // Whether a file opens is no error of the caller's.
    RUV::CLastErrorSetter keepLastError;
    keepLastError.Propagate();
    char const* const paths[2] = {szRGBProfilePath, szCMYKProfilePath};
    RUV::CBasicString<char>* const targets[2] = {&m_strRGBProfilePath, &m_strCMYKProfilePath};
    TColorSpace const spaces[2] = {eCSRGB, eCSCMYK};
    char const* const names[2] = {"RGB", "CMYK"};
    for (int i = 0; i < 2; ++i) {
        if (!paths[i] || !*paths[i])
            continue;
        RUV::CObjectPtr<RUV::CFileStream> pFile(new RUV::CFileStream(paths[i], RUV::CFileStream::eRead));
        if (!pFile->IsValid())
            continue;
        *targets[i] = paths[i];
        // A configured file is read now: whether it holds a profile decides whether the
        // module is valid. One of another colour space would convert into the wrong space.
        CColorProfile* pProfile = ReadConfigured(*targets[i]);
        if (pProfile && pProfile->GetColorSpace() != spaces[i]) {
            delete pProfile;
            pProfile = nullptr;
        }
        SetDeviceProfile(spaces[i], pProfile);
        // Such a file leaves the module invalid, and its maker takes the one without colour
        // management: said, with the file's path, so that the change of colours is no
        // surprise.
        if (!pProfile)
            RUV_LOG_WARN("The colour profile {} is not a valid {} profile; colour management is off.",
                         targets[i]->data(), names[i]);
    }
}

Clcms::~Clcms() = default;

CColorProfile* Clcms::ReadConfigured(RUV::CBasicString<char> const& path)
{
    RUV::CObjectPtr<RUV::CFileStream> pFile(new RUV::CFileStream(path, RUV::CFileStream::eRead));
    return OnCreateProfile(pFile.get());
}

bool Clcms::OnIsValid() const
{
    return m_bContext && (m_strRGBProfilePath.empty() || HeldDeviceProfile(eCSRGB)) &&
           (m_strCMYKProfilePath.empty() || HeldDeviceProfile(eCSCMYK));
}

CColorProfile* Clcms::OnCreateDeviceProfile(TColorSpace iColorSpace)
{
    switch (iColorSpace) {
    case eCSGray:
        return ClcmsProfile::CreateGrayProfile();
    case eCSRGB:
        return m_strRGBProfilePath.empty() ? ClcmsProfile::CreatesRGBProfile() : nullptr;
    case eCSCMYK:
        return m_strCMYKProfilePath.empty() ? ClcmsProfile::CreateCMYKProfile() : nullptr;
    case eCSXYZ:
        return ClcmsProfile::CreateXYZProfile();
    default:
        return nullptr;
    }
}

CColorProfile* Clcms::OnCreateGrayProfile()
{
    return ClcmsProfile::CreateGrayProfile();
}

CColorProfile* Clcms::OnCreatesRGBProfile()
{
    return m_strRGBProfilePath.empty() ? ClcmsProfile::CreatesRGBProfile() : ReadConfigured(m_strRGBProfilePath);
}

CColorProfile* Clcms::OnCreateCMYKProfile()
{
    return m_strCMYKProfilePath.empty() ? ClcmsProfile::CreateCMYKProfile() : ReadConfigured(m_strCMYKProfilePath);
}

CColorProfile* Clcms::OnCreateXYZProfile()
{
    return ClcmsProfile::CreateXYZProfile();
}

CColorProfile* Clcms::OnCreateCalGrayProfile(double const* pWhitePoint, double dGamma)
{
    cmsContext ctx = Context();
    if (!ctx || !UsableWhitePoint(pWhitePoint) || !UsableGamma(dGamma))
        return nullptr;
    cmsCIExyY const white = Chromaticity(pWhitePoint, pWhitePoint[1]);
    cmsToneCurve* pCurve = cmsBuildGamma(ctx, dGamma);
    if (!pCurve)
        return nullptr;
    cmsHPROFILE h = cmsCreateGrayProfileTHR(ctx, &white, pCurve);
    cmsFreeToneCurve(pCurve);
    char szDescription[256];
    std::snprintf(szDescription, sizeof szDescription, "CalGray: WhitePoint [%5.3lf, %5.3lf, %5.3lf], Gamma %5.3lf",
                  pWhitePoint[0], pWhitePoint[1], pWhitePoint[2], dGamma);
    if (h && !cmsSetTextTags(h, szDescription)) {
        cmsCloseProfile(h);
        h = nullptr;
    }
    return NewProfile(h);
}

CColorProfile* Clcms::OnCreateCalRGBProfile(double const* pWhitePoint, double const* pMatrix, double const* pGamma)
{
    cmsContext ctx = Context();
    if (!ctx || !UsableWhitePoint(pWhitePoint) || !pMatrix || !pGamma || !Finite(pMatrix, 9, 1000.0))
        return nullptr;
    for (int i = 0; i < 3; ++i) {
        if (!UsableGamma(pGamma[i]))
            return nullptr;
    }
    // The primaries are taken from the white point to D50 by the Bradford transform, as
    // ICC profiles adapt theirs. Scaling X, Y and Z by the ratio of the white points
    // instead turned the sRGB primaries under D65 (the calibrated space PDF/A conversion
    // writes for device RGB) into other colours: the blue of (0.03, 0, 0.97) rendered
    // with 88 of red where sRGB gives 1.
    cmsCIEXYZ const* pD50 = cmsD50_XYZ();
    cmsCIEXYZ const white = {pWhitePoint[0], pWhitePoint[1], pWhitePoint[2]};
    cmsCIEXYZ primaries[3];
    for (int i = 0; i < 3; ++i) {
        cmsCIEXYZ const primary = {pMatrix[3 * i], pMatrix[3 * i + 1], pMatrix[3 * i + 2]};
        if (!cmsAdaptToIlluminant(&primaries[i], &white, pD50, &primary) || !Finite(&primaries[i].X, 3, 30000.0))
            return nullptr;
    }
    cmsHPROFILE h = cmsCreateProfilePlaceholder(ctx);
    if (!h)
        return nullptr;
    cmsSetProfileVersion(h, 4.3);
    cmsSetDeviceClass(h, cmsSigDisplayClass);
    cmsSetColorSpace(h, cmsSigRgbData);
    cmsSetPCS(h, cmsSigXYZData);
    cmsSetHeaderRenderingIntent(h, INTENT_RELATIVE_COLORIMETRIC);
    char szDescription[256];
    std::snprintf(szDescription, sizeof szDescription,
                  "CalRGB: Matrix [%5.3lf, %5.3lf, %5.3lf, %5.3lf, %5.3lf, %5.3lf, %5.3lf, %5.3lf, %5.3lf], "
                  "WhitePoint [%5.3lf, %5.3lf, %5.3lf], Gamma %5.3lf",
                  pMatrix[0], pMatrix[1], pMatrix[2], pMatrix[3], pMatrix[4], pMatrix[5], pMatrix[6], pMatrix[7],
                  pMatrix[8], pWhitePoint[0], pWhitePoint[1], pWhitePoint[2], pGamma[0]);
    bool bOk = cmsSetTextTags(h, szDescription) &&
               cmsWriteTag(h, cmsSigMediaWhitePointTag, const_cast<cmsCIEXYZ*>(pD50)) &&
               cmsWriteTag(h, cmsSigRedColorantTag, &primaries[0]) &&
               cmsWriteTag(h, cmsSigGreenColorantTag, &primaries[1]) &&
               cmsWriteTag(h, cmsSigBlueColorantTag, &primaries[2]);
    cmsTagSignature const curves[3] = {cmsSigRedTRCTag, cmsSigGreenTRCTag, cmsSigBlueTRCTag};
    for (int i = 0; i < 3 && bOk; ++i) {
        cmsToneCurve* pCurve = cmsBuildGamma(ctx, pGamma[i]);
        bOk = pCurve && cmsWriteTag(h, curves[i], pCurve);
        if (pCurve)
            cmsFreeToneCurve(pCurve);
    }
    if (!bOk) {
        cmsCloseProfile(h);
        return nullptr;
    }
    return NewProfile(h);
}

CColorProfile* Clcms::OnCreateCalCMYKProfile(double const (*pTable)[3])
{
    if (!Context() || !pTable)
        return nullptr;
    // Little CMS reads tags written raw only from serialised data.
    cmsHPROFILE h = CreateCalCMYK(pTable);
    std::vector<unsigned char> const data = Serialise(h);
    if (h)
        cmsCloseProfile(h);
    return ProfileFromBytes(data.data(), data.size());
}

CColorProfile* Clcms::OnCreateLabProfile(double const* pWhitePoint)
{
    cmsContext ctx = Context();
    if (!ctx || !UsableWhitePoint(pWhitePoint))
        return nullptr;
    cmsCIExyY const white = Chromaticity(pWhitePoint, 1.0);
    cmsHPROFILE h = cmsCreateLab2ProfileTHR(ctx, &white);
    char szDescription[256];
    std::snprintf(szDescription, sizeof szDescription, "Lab: WhitePoint [%5.3lf, %5.3lf, %5.3lf]", pWhitePoint[0],
                  pWhitePoint[1], pWhitePoint[2]);
    if (h && !cmsSetTextTags(h, szDescription)) {
        cmsCloseProfile(h);
        h = nullptr;
    }
    return NewProfile(h);
}

CColorProfile* Clcms::OnCreateProfile(RUV::IBasicStream<unsigned char>* pStream)
{
    auto* pProfile = new ClcmsProfile(pStream);
    if (!pProfile->IsValid()) {
        delete pProfile;
        return nullptr;
    }
    return pProfile;
}

CColorTransform* Clcms::OnCreateTransform(CColorProfile* pSource, CColorProfile* pDestination,
                                          TColorFormat iSourceFormat, TColorFormat iDestinationFormat,
                                          TRenderingIntent iIntent, bool bBlackPointCompensation, bool bOptimize)
{
    auto* pFrom = dynamic_cast<ClcmsProfile*>(pSource);
    auto* pTo = dynamic_cast<ClcmsProfile*>(pDestination);
    if (!pFrom || !pTo || !pFrom->GetHandle() || !pTo->GetHandle())
        return nullptr;
    if (iSourceFormat == eFmtDefault)
        iSourceFormat = pFrom->GetDefaultFormat();
    if (iDestinationFormat == eFmtDefault)
        iDestinationFormat = pTo->GetDefaultFormat();
    if (iIntent < eIntentAbsoluteColorimetric || iIntent > eIntentPerceptual ||
        !IsFormatOf(SpaceOf(ColorSpaceOf(pFrom->GetHandle())), iSourceFormat) ||
        !IsFormatOf(SpaceOf(ColorSpaceOf(pTo->GetHandle())), iDestinationFormat))
        return nullptr;
    cmsUInt32Number nFlags = 0;
    if (!bOptimize)
        nFlags |= cmsFLAGS_NOOPTIMIZE;
    if (bBlackPointCompensation)
        nFlags |= cmsFLAGS_BLACKPOINTCOMPENSATION;
    CTransformCache::CKey key;
    key.source = pFrom->GetBytes();
    key.destination = pTo->GetBytes();
    key.nInput = g_aPixelTypes[iSourceFormat];
    key.nOutput = g_aPixelTypes[iDestinationFormat];
    key.nIntent = g_aIntents[iIntent];
    key.nFlags = nFlags;
    bool const bKeyed = !key.source.empty() && !key.destination.empty();
    std::shared_ptr<void> pHandle = bKeyed ? CTransformCache::Get().Find(key) : nullptr;
    if (!pHandle) {
        pHandle = SharedHandle(cmsCreateTransformTHR(Context(), pFrom->GetHandle(), key.nInput, pTo->GetHandle(),
                                                     key.nOutput, key.nIntent, nFlags));
        if (!pHandle)
            return nullptr;
        if (bKeyed) {
            CTransformCache::CKey copy = key;
            CTransformCache::Get().Add(std::move(copy), pHandle);
        }
    }
    // Optimised 8-bit CMYK input is a grid that Little CMS interpolates in 16 bits: keep
    // the profiles, from which the grid can be sampled once many pixels have come.
    if (bOptimize && iSourceFormat == eFmtCMYK8 &&
        (iDestinationFormat == eFmtGray8 || iDestinationFormat == eFmtRGB8 || iDestinationFormat == eFmtBGRA8 ||
         iDestinationFormat == eFmtCMYK8)) {
        std::unique_ptr<ClcmsTransform::CSampler> pSampler(new (std::nothrow) ClcmsTransform::CSampler);
        if (pSampler) {
            try {
                pSampler->source = key.source;
                pSampler->destination = key.destination;
            } catch (std::bad_alloc const&) {
                pSampler->source.clear();
            }
            pSampler->nIntent = g_aIntents[iIntent];
            pSampler->nFlags = nFlags;
            pSampler->nOutputs = iDestinationFormat == eFmtGray8 ? 1 : iDestinationFormat == eFmtCMYK8 ? 4 : 3;
            pSampler->iFormat = iDestinationFormat;
            // Little CMS mends the white of its grid except for absolute colorimetry.
            pSampler->bWhiteFix = iIntent != eIntentAbsoluteColorimetric;
            if (!pSampler->source.empty() && !pSampler->destination.empty() &&
                pSampler->source.size() + pSampler->destination.size() <= c_nMaxSamplerBytes)
                return new ClcmsTransform(std::move(pHandle), pSampler.release());
        }
    }
    return new ClcmsTransform(std::move(pHandle), nullptr);
}

} // namespace DOC
