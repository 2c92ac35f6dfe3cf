// ICC profiles over Little CMS 2 and the built-in profiles.
#include <libdoc/lcmsprofile.h>

#include "lcmscontext.h"

#include <duzuru/ruvlog.h>
#include <duzuru/ruvstream.h>

#include <algorithm>
#include <cstring>
#include <mutex>

namespace DOC {

namespace {

// Runs inside the Little CMS call that failed, on that caller's thread. It only logs: the failing
// call still returns its own error value, which the code below has to test. Little CMS may give no
// text, hence the empty string.
void LogLcmsError(cmsContext, cmsUInt32Number nCode, char const* szText)
{
    RUV_LOG_WARN("Little CMS error {:d}: {}", nCode, szText ? szText : "");
}

char const g_szCopyright[] = "No copyright, use freely.";

// ---------------------------------------------------------------------------
// Building the built-in profiles

// Closes a profile handle at the end of a scope.
struct TProfileCloser {
    // May be null. Handles are put in here before they are tested, so the destructor skips a null
    // one.
    cmsHPROFILE h;
    ~TProfileCloser()
    {
        if (h)
            cmsCloseProfile(h);
    }
};

// Little CMS holds tag text as a multi-language object. cmsWriteTag stores a duplicate of what it
// is given, so the object is freed here whether or not the write worked.
bool WriteText(cmsHPROFILE h, cmsTagSignature tag, char const* szText)
{
    cmsMLU* pMlu = cmsMLUalloc(LcmsContext(), 1);
    if (!pMlu)
        return false;
    bool const bOk = cmsMLUsetASCII(pMlu, "en", "US", szText) && cmsWriteTag(h, tag, pMlu);
    cmsMLUfree(pMlu);
    return bOk;
}

// Asks for the size with a null buffer first, then writes into a buffer of that size. An empty
// vector is the only sign of failure, and a null handle gives the same.
std::vector<unsigned char> Serialise(cmsHPROFILE h)
{
    std::vector<unsigned char> data;
    cmsUInt32Number nSize = 0;
    if (!h || !cmsSaveProfileToMem(h, nullptr, &nSize) || nSize == 0)
        return data;
    data.resize(nSize);
    // nSize goes in as the capacity of the buffer. A failed write may leave part of a profile
    // behind, so the whole buffer is dropped.
    if (!cmsSaveProfileToMem(h, data.data(), &nSize))
        data.clear();
    else
        data.resize(nSize);
    return data;
}

// Version 2.1 with our own description and copyright, then the bytes.
std::vector<unsigned char> FinishBuiltIn(cmsHPROFILE h, char const* szDescription)
{
    // Ownership of h passes to this function, which closes it on each path out; a caller must not
    // close it again. Null is accepted, so a builder can hand over the result of a create call
    // untested.
    TProfileCloser closer{h};
    if (!h)
        return {};
    cmsSetProfileVersion(h, 2.1);
    if (!WriteText(h, cmsSigProfileDescriptionTag, szDescription) || !WriteText(h, cmsSigCopyrightTag, g_szCopyright))
        return {};
    return Serialise(h);
}

std::vector<unsigned char> BuildsRGB()
{
    return FinishBuiltIn(cmsCreate_sRGBProfileTHR(LcmsContext()), "sRGB IEC61966-2.1");
}

std::vector<unsigned char> BuildGray()
{
    cmsToneCurve* pGamma = cmsBuildGamma(LcmsContext(), 2.2);
    if (!pGamma)
        return {};
    cmsHPROFILE h = cmsCreateGrayProfileTHR(LcmsContext(), cmsD50_xyY(), pGamma);
    // The profile holds its own copy of the curve by now, so the curve can go even when h is null.
    cmsFreeToneCurve(pGamma);
    return FinishBuiltIn(h, "Gray Gamma 2.2");
}

// The generic CMYK press profile: CMYK is related to sRGB by the device conversions of
// PDF (R = 1 - min(1, C + K) and so on; black generated fully from the grey component,
// which is removed from the other inks), so that the profile and the built-in engine
// agree. The tables are sampled through
// Little CMS's own sRGB and Lab conversions and stored as version 2 lookup tables, whose
// Lab values use the version 2 encoding.
struct TCmykCargo {
    // Both transforms belong to BuildCMYK, whose closer deletes them. The samplers only borrow
    // them through the void pointer that Little CMS passes along.
    cmsHTRANSFORM hRGBToLab = nullptr;
    cmsHTRANSFORM hLabToRGB = nullptr;
};

double Clamp01(double d)
{
    return d < 0.0 ? 0.0 : d > 1.0 ? 1.0 : d;
}

cmsInt32Number SampleCmykToLab(cmsUInt16Number const In[], cmsUInt16Number Out[], void* pCargo)
{
    auto const* pConv = static_cast<TCmykCargo const*>(pCargo);
    double const k = In[3] / 65535.0;
    double rgb[3];
    for (int i = 0; i < 3; ++i)
        rgb[i] = 1.0 - std::min(1.0, In[i] / 65535.0 + k);
    cmsCIELab lab{};
    cmsDoTransform(pConv->hRGBToLab, rgb, &lab, 1);
    // Keeps the values inside what the version 2 encoding can hold before they become 16-bit
    // numbers; there L 100 is 0xFF00 and a or b of 0 is 0x8000.
    lab.L = std::clamp(lab.L, 0.0, 100.0);
    lab.a = std::clamp(lab.a, -128.0, 127.0);
    lab.b = std::clamp(lab.b, -128.0, 127.0);
    cmsFloat2LabEncodedV2(Out, &lab);
    return TRUE;
}

// The reverse of SampleCmykToLab. Example: RGB 0.2, 0.5, 0.7 gives k = 1 - 0.7 = 0.3, then C 0.5,
// M 0.2, Y 0. The brightest channel gets no ink of its own.
cmsInt32Number SampleLabToCmyk(cmsUInt16Number const In[], cmsUInt16Number Out[], void* pCargo)
{
    auto const* pConv = static_cast<TCmykCargo const*>(pCargo);
    cmsCIELab lab{};
    cmsLabEncoded2FloatV2(&lab, In);
    double rgb[3] = {0, 0, 0};
    cmsDoTransform(pConv->hLabToRGB, &lab, rgb, 1);
    // Outside the sRGB gamut the values are extended as they are and clamped only at the
    // end: the table then stays smooth across the gamut's edge and interpolates well
    // just inside it.
    double const k = 1.0 - std::max({rgb[0], rgb[1], rgb[2]});
    // Only the stored K is clamped; the loop goes on with the raw k. For RGB 1.2, 0.5, 0.5 k is
    // -0.2, so K is stored as 0 while M and Y become 1 - 0.5 + 0.2 = 0.7.
    double cmyk[4] = {0, 0, 0, Clamp01(k)};
    for (int i = 0; i < 3; ++i)
        cmyk[i] = Clamp01(1.0 - rgb[i] - k);
    for (int i = 0; i < 4; ++i)
        Out[i] = static_cast<cmsUInt16Number>(cmyk[i] * 65535.0 + 0.5);
    return TRUE;
}

// Makes a pipeline of one lookup table with nGrid nodes per input: 9 nodes for 4 inks are 6561
// entries, 33 for Lab 35937. Without a sampler the table stays all zero. The caller owns the
// result; null means that a step failed.
cmsPipeline* SampledPipeline(cmsUInt32Number nGrid, cmsUInt32Number nIn, cmsUInt32Number nOut, cmsSAMPLER16 pfSampler,
                             void* pCargo)
{
    cmsContext ctx = LcmsContext();
    cmsPipeline* pLut = cmsPipelineAlloc(ctx, nIn, nOut);
    cmsStage* pClut = cmsStageAllocCLut16bit(ctx, nGrid, nIn, nOut, nullptr);
    // The insertion comes last because it hands the stage to the pipeline. If anything before it
    // fails the two are still separate, so each is freed on its own below.
    if (pLut && pClut && (!pfSampler || cmsStageSampleCLut16bit(pClut, pfSampler, pCargo, 0)) &&
        cmsPipelineInsertStage(pLut, cmsAT_END, pClut))
        return pLut;
    if (pClut)
        cmsStageFree(pClut);
    if (pLut)
        cmsPipelineFree(pLut);
    return nullptr;
}

// Frees pLut in both outcomes, since cmsWriteTag keeps a copy. A null pLut counts as a failed
// write, so the result of SampledPipeline can be passed straight in.
bool WritePipeline(cmsHPROFILE h, cmsTagSignature tag, cmsPipeline* pLut)
{
    if (!pLut)
        return false;
    bool const bOk = cmsWriteTag(h, tag, pLut);
    cmsPipelineFree(pLut);
    return bOk;
}

std::vector<unsigned char> BuildCMYK()
{
    cmsContext ctx = LcmsContext();
    cmsHPROFILE hsRGB = cmsCreate_sRGBProfileTHR(ctx);
    cmsHPROFILE hLab = cmsCreateLab4ProfileTHR(ctx, nullptr);
    TProfileCloser closeRGB{hsRGB};
    TProfileCloser closeLab{hLab};
    if (!hsRGB || !hLab)
        return {};
    cmsUInt32Number const nFlags = cmsFLAGS_NOCACHE | cmsFLAGS_NOOPTIMIZE;
    TCmykCargo cargo;
    cargo.hRGBToLab =
        cmsCreateTransformTHR(ctx, hsRGB, TYPE_RGB_DBL, hLab, TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC, nFlags);
    cargo.hLabToRGB =
        cmsCreateTransformTHR(ctx, hLab, TYPE_Lab_DBL, hsRGB, TYPE_RGB_DBL, INTENT_RELATIVE_COLORIMETRIC, nFlags);
    // Declared after the two profile closers and therefore destroyed before them: the transforms
    // go first, then the profiles they were made from. It also covers the case where only one of
    // the two was made.
    struct TTransformCloser {
        TCmykCargo& c;
        ~TTransformCloser()
        {
            if (c.hRGBToLab)
                cmsDeleteTransform(c.hRGBToLab);
            if (c.hLabToRGB)
                cmsDeleteTransform(c.hLabToRGB);
        }
    } closeTransforms{cargo};
    if (!cargo.hRGBToLab || !cargo.hLabToRGB)
        return {};

    // An empty profile whose header and tags are all filled in by hand below. No closer guards h:
    // it is closed in the failure branch or given to FinishBuiltIn.
    cmsHPROFILE h = cmsCreateProfilePlaceholder(ctx);
    if (!h)
        return {};
    cmsSetProfileVersion(h, 2.1);
    cmsSetDeviceClass(h, cmsSigOutputClass);
    cmsSetColorSpace(h, cmsSigCmykData);
    cmsSetPCS(h, cmsSigLabData);
    cmsSetHeaderRenderingIntent(h, INTENT_PERCEPTUAL);
    // The chain stops at the first failure, and a table is sampled only when the write before it
    // worked, so no pipeline is left without an owner. The links let the other intents use the
    // same two tables instead of storing copies.
    bool bOk = cmsWriteTag(h, cmsSigMediaWhitePointTag, const_cast<cmsCIEXYZ*>(cmsD50_XYZ())) &&
               WritePipeline(h, cmsSigAToB0Tag, SampledPipeline(9, 4, 3, SampleCmykToLab, &cargo)) &&
               WritePipeline(h, cmsSigBToA0Tag, SampledPipeline(33, 3, 4, SampleLabToCmyk, &cargo)) &&
               // Every colour counts as printable: the tables clamp what lies outside.
               WritePipeline(h, cmsSigGamutTag, SampledPipeline(2, 3, 1, nullptr, nullptr)) &&
               cmsLinkTag(h, cmsSigAToB1Tag, cmsSigAToB0Tag) && cmsLinkTag(h, cmsSigAToB2Tag, cmsSigAToB0Tag) &&
               cmsLinkTag(h, cmsSigBToA1Tag, cmsSigBToA0Tag) && cmsLinkTag(h, cmsSigBToA2Tag, cmsSigBToA0Tag);
    if (!bOk) {
        cmsCloseProfile(h);
        return {};
    }
    return FinishBuiltIn(h, "Generic CMYK coated (device conversion)");
}

// The bytes of each built-in profile, made once.
std::vector<unsigned char> const& BuiltIn(int nWhich)
{
    // nWhich is 0 for sRGB, 1 for CMYK and 2 for gray, and is not checked. A build that fails
    // still uses up its flag: it is logged once, not tried again, and later calls get the empty
    // vector.
    static std::once_flag s_once[3];
    static std::vector<unsigned char> s_data[3];
    std::call_once(s_once[nWhich], [nWhich] {
        s_data[nWhich] = nWhich == 0 ? BuildsRGB() : nWhich == 1 ? BuildCMYK() : BuildGray();
        if (s_data[nWhich].empty())
            RUV_LOG_ERROR("The built-in colour profile {:d} could not be made.", nWhich);
    });
    return s_data[nWhich];
}

ClcmsProfile* NewBuiltIn(int nWhich)
{
    std::vector<unsigned char> const& data = BuiltIn(nWhich);
    // The caller owns the object. If the build failed the size is 0 and the constructor leaves the
    // profile without a handle, so the result is an unopened profile, not null.
    return new ClcmsProfile(data.data(), data.size());
}

// Appends one code point in one to four bytes. U+00E9 gives 0xC0 | 3 and 0x80 | 0x29, that is C3
// A9. Values from 0x110000 up add nothing.
void AppendUtf8(std::string& out, uint32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x110000) {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

} // namespace

cmsContext LcmsContext()
{
    // The initialiser of a static local runs once even when several threads arrive together, and
    // the handler is set within it, so no caller sees the context without its handler. A failed
    // creation stays null, which Open() tests for.
    static cmsContext const s_context = [] {
        cmsContext ctx = cmsCreateContext(nullptr, nullptr);
        if (ctx)
            cmsSetLogErrorHandlerTHR(ctx, LogLcmsError);
        return ctx;
    }();
    return s_context;
}

// ---------------------------------------------------------------------------
// ClcmsProfile

ClcmsProfile::ClcmsProfile(RUV::IBasicStream<unsigned char>* pStream)
{
    if (!RUV::IsObjectAddress(pStream))
        return;
    unsigned char buffer[16384];
    for (;;) {
        // A negative count is a read error and discards what was collected; zero is the end of the
        // data. Short reads are fine, as the loop simply asks again.
        int64_t const n = pStream->Read2(buffer, sizeof buffer);
        if (n < 0) {
            m_data.clear();
            return;
        }
        if (n == 0)
            break;
        // Tested before the chunk is added, so m_data never grows past the limit, however long the
        // stream is.
        if (m_data.size() + static_cast<uint64_t>(n) > kMaxProfileSize) {
            RUV_LOG_WARN("Colour profile larger than {:d} bytes refused.", kMaxProfileSize);
            m_data.clear();
            return;
        }
        m_data.insert(m_data.end(), buffer, buffer + n);
    }
    Open();
}

ClcmsProfile::ClcmsProfile(void const* pData, uint64_t nSize)
{
    if (!pData || nSize == 0 || nSize > kMaxProfileSize)
        return;
    auto const* p = static_cast<unsigned char const*>(pData);
    m_data.assign(p, p + nSize);
    Open();
}

ClcmsProfile::~ClcmsProfile()
{
    if (m_hProfile)
        cmsCloseProfile(m_hProfile);
}

// Leaves one of two states: an open handle together with the bytes it came from, or no handle and
// no bytes. The smallest size accepted, 132, is the header plus the four-byte tag count.
void ClcmsProfile::Open()
{
    // An ICC header alone is 128 bytes.
    if (m_data.size() < 132 || !LcmsContext()) {
        m_data.clear();
        return;
    }
    m_hProfile = cmsOpenProfileFromMemTHR(LcmsContext(), m_data.data(), static_cast<cmsUInt32Number>(m_data.size()));
    if (!m_hProfile)
        m_data.clear();
}

std::vector<unsigned char> ClcmsProfile::GetData() const
{
    if (!m_hProfile)
        return {};
    // Gives back the bytes exactly as they came in; writing the profile out again could change
    // them.
    if (!m_data.empty())
        return m_data;
    return Serialise(m_hProfile);
}

bool ClcmsProfile::Save(RUV::IBasicStream<unsigned char>* pOutput) const
{
    if (!m_hProfile || !RUV::IsObjectAddress(pOutput))
        return false;
    std::vector<unsigned char> const data = GetData();
    return !data.empty() && pOutput->WriteAll(data.data(), data.size());
}

TColorModel ClcmsProfile::GetColorModel() const noexcept
{
    if (!m_hProfile)
        return eColorModelUnknown;
    switch (cmsGetColorSpace(m_hProfile)) {
    case cmsSigGrayData:
        return eColorModelGray;
    case cmsSigRgbData:
        return eColorModelRGB;
    case cmsSigCmykData:
        return eColorModelCMYK;
    case cmsSigLabData:
        return eColorModelLab;
    default:
        return eColorModelUnknown;
    }
}

int ClcmsProfile::GetComponentCount() const noexcept
{
    switch (GetColorModel()) {
    case eColorModelGray:
        return 1;
    case eColorModelRGB:
    case eColorModelLab:
        return 3;
    case eColorModelCMYK:
        return 4;
    default:
        return 0;
    }
}

// Asks for the size in bytes first, then fetches the text. The vector has one element more than
// needed and Little CMS is not told of it, so the loop below finds a terminating zero in any case.
std::string ClcmsProfile::GetDescription() const
{
    std::string out;
    if (!m_hProfile)
        return out;
    cmsUInt32Number const nBytes = cmsGetProfileInfo(m_hProfile, cmsInfoDescription, "en", "US", nullptr, 0);
    if (nBytes < sizeof(wchar_t))
        return out;
    std::vector<wchar_t> text(nBytes / sizeof(wchar_t) + 1, 0);
    cmsGetProfileInfo(m_hProfile, cmsInfoDescription, "en", "US", text.data(),
                      static_cast<cmsUInt32Number>((text.size() - 1) * sizeof(wchar_t)));
    for (wchar_t const* p = text.data(); *p; ++p)
        AppendUtf8(out, static_cast<uint32_t>(*p));
    return out;
}

double ClcmsProfile::GetVersion() const noexcept
{
    return m_hProfile ? cmsGetProfileVersion(m_hProfile) : 0.0;
}

ClcmsProfile* ClcmsProfile::CreatesRGBProfile()
{
    return NewBuiltIn(0);
}

ClcmsProfile* ClcmsProfile::CreateCMYKProfile()
{
    return NewBuiltIn(1);
}

ClcmsProfile* ClcmsProfile::CreateGrayProfile()
{
    return NewBuiltIn(2);
}

} // namespace DOC
