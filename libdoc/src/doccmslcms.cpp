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

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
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

ClcmsTransform::ClcmsTransform(void* hTransform) noexcept : m_hTransform(hTransform) {}

ClcmsTransform::~ClcmsTransform()
{
    if (m_hTransform)
        cmsDeleteTransform(m_hTransform);
}

bool ClcmsTransform::OnIsValid() const
{
    return m_hTransform != nullptr;
}

bool ClcmsTransform::OnTransformColor(unsigned char const* pSource, unsigned char* pDestination, int nCount)
{
    if (!m_hTransform || !pSource || !pDestination || nCount < 0)
        return false;
    if (nCount == 0)
        return true;
    cmsDoTransform(m_hTransform, pSource, pDestination, static_cast<cmsUInt32Number>(nCount));
    cmsUInt32Number const format = cmsGetTransformOutputFormat(m_hTransform);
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
    GetContext();
    // Whether a file opens is no error of the caller's.
    RUV::CLastErrorSetter keepLastError;
    keepLastError.Propagate();
    char const* const paths[2] = {szRGBProfilePath, szCMYKProfilePath};
    RUV::CBasicString<char>* const targets[2] = {&m_strRGBProfilePath, &m_strCMYKProfilePath};
    for (int i = 0; i < 2; ++i) {
        if (!paths[i] || !*paths[i])
            continue;
        RUV::CObjectPtr<RUV::CFileStream> pFile(new RUV::CFileStream(paths[i], RUV::CFileStream::eRead));
        if (pFile->IsValid())
            *targets[i] = paths[i];
    }
    m_pGrayProfile = ClcmsProfile::CreateGrayProfile();
    m_pRGBProfile = m_strRGBProfilePath.empty() ? ClcmsProfile::CreatesRGBProfile() : ReadConfigured(m_strRGBProfilePath);
    m_pCMYKProfile =
        m_strCMYKProfilePath.empty() ? ClcmsProfile::CreateCMYKProfile() : ReadConfigured(m_strCMYKProfilePath);
    // A configured profile of another colour space would convert into the wrong space.
    if (m_pRGBProfile && m_pRGBProfile->GetColorSpace() != eCSRGB) {
        delete m_pRGBProfile;
        m_pRGBProfile = nullptr;
    }
    if (m_pCMYKProfile && m_pCMYKProfile->GetColorSpace() != eCSCMYK) {
        delete m_pCMYKProfile;
        m_pCMYKProfile = nullptr;
    }
    m_pXYZProfile = ClcmsProfile::CreateXYZProfile();
}

Clcms::~Clcms() = default;

CColorProfile* Clcms::ReadConfigured(RUV::CBasicString<char> const& path)
{
    RUV::CObjectPtr<RUV::CFileStream> pFile(new RUV::CFileStream(path, RUV::CFileStream::eRead));
    return OnCreateProfile(pFile.get());
}

bool Clcms::OnIsValid() const
{
    return m_pRGBProfile && m_pCMYKProfile;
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
    cmsCIEXYZ const* pD50 = cmsD50_XYZ();
    double const scale[3] = {pD50->X / pWhitePoint[0], pD50->Y / pWhitePoint[1], pD50->Z / pWhitePoint[2]};
    cmsCIEXYZ primaries[3];
    for (int i = 0; i < 3; ++i) {
        primaries[i].X = scale[0] * pMatrix[3 * i];
        primaries[i].Y = scale[1] * pMatrix[3 * i + 1];
        primaries[i].Z = scale[2] * pMatrix[3 * i + 2];
        if (!Finite(&primaries[i].X, 3, 30000.0))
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
    cmsHTRANSFORM h = cmsCreateTransformTHR(Context(), pFrom->GetHandle(), g_aPixelTypes[iSourceFormat],
                                            pTo->GetHandle(), g_aPixelTypes[iDestinationFormat], g_aIntents[iIntent],
                                            nFlags);
    return h ? new ClcmsTransform(h) : nullptr;
}

} // namespace DOC
