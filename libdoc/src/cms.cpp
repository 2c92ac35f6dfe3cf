// The colour-management module: the built-in engine with the device formulas of PDF,
// and the engine over Little CMS with the default profiles.
#include <libdoc/cms.h>
#include <libdoc/lcmsprofile.h>

#include "lcmscontext.h"

#include <duzuru/ruvfilestream.h>
#include <duzuru/ruvlog.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <tuple>
#include <vector>

namespace DOC {

namespace {

// NaN fails both comparisons and comes back unchanged; numbers out of range move to the nearer
// end.
float Clamp01(float f)
{
    return f < 0.0f ? 0.0f : f > 1.0f ? 1.0f : f;
}

// The device conversions of PDF for one colour.
void DeviceConvert(CCMS::TColorSpace from, CCMS::TColorSpace to, float const* pIn, float* pOut)
{
    // The enumerator's value doubles as the component count, here and in both Convert methods, so
    // renumbering TColorSpace would break every stride.
    if (from == to) {
        for (int i = 0; i < static_cast<int>(from); ++i)
            pOut[i] = Clamp01(pIn[i]);
        return;
    }
    float rgb[3];
    switch (from) {
    case CCMS::eGray:
        rgb[0] = rgb[1] = rgb[2] = Clamp01(pIn[0]);
        // Grey goes to black ink alone: grey 0.25 gives 0, 0, 0, 0.75.
        if (to == CCMS::eCMYK) {
            pOut[0] = pOut[1] = pOut[2] = 0.0f;
            pOut[3] = 1.0f - rgb[0];
            return;
        }
        break;
    case CCMS::eRGB:
        for (int i = 0; i < 3; ++i)
            rgb[i] = Clamp01(pIn[i]);
        break;
    case CCMS::eCMYK: {
        float c[4];
        for (int i = 0; i < 4; ++i)
            c[i] = Clamp01(pIn[i]);
        if (to == CCMS::eGray) {
            // The inks are weighed like the RGB primaries and black is added in full. Cyan 0.5
            // with black 0.2 gives 1 - (0.15 + 0.2) = 0.65; the minimum stops heavy ink sums from
            // going below zero.
            pOut[0] = 1.0f - std::min(1.0f, 0.3f * c[0] + 0.59f * c[1] + 0.11f * c[2] + c[3]);
            return;
        }
        // Black is added to each ink, not multiplied: cyan 0.2 with black 0.5 leaves red at 0.3.
        for (int i = 0; i < 3; ++i)
            rgb[i] = 1.0f - std::min(1.0f, c[i] + c[3]);
        break;
    }
    }
    switch (to) {
    case CCMS::eGray:
        pOut[0] = 0.3f * rgb[0] + 0.59f * rgb[1] + 0.11f * rgb[2];
        break;
    case CCMS::eRGB:
        std::memcpy(pOut, rgb, sizeof rgb);
        break;
    case CCMS::eCMYK: {
        // All the grey common to the three inks moves into black. RGB 0.8, 0.4, 0.2 has k = 0.2
        // and gives 0, 0.4, 0.6, 0.2. The clamp below absorbs a tiny negative rounding result.
        float const k = 1.0f - std::max({rgb[0], rgb[1], rgb[2]});
        for (int i = 0; i < 3; ++i)
            pOut[i] = Clamp01(1.0f - rgb[i] - k);
        pOut[3] = k;
        break;
    }
    }
}

// Both Convert methods ask this first, because a value outside these three would be used as a
// component count.
bool IsSpace(CCMS::TColorSpace space)
{
    return space == CCMS::eGray || space == CCMS::eRGB || space == CCMS::eCMYK;
}

// The profile of the file, or the built-in one when the file is missing, unreadable or
// of another colour model.
std::unique_ptr<ClcmsProfile> LoadProfile(std::string const& path, TColorModel model)
{
    if (!path.empty()) {
        // A file that does not open falls through to the built-in profile without a message; the
        // warning below is for a file that opens but holds no usable profile of the wanted model.
        RUV::CObjectPtr<RUV::CFileStream> pFile(new RUV::CFileStream(path.c_str(), RUV::CFileStream::eRead));
        if (pFile->IsValid()) {
            auto pProfile = std::make_unique<ClcmsProfile>(pFile.get());
            if (pProfile->IsValid() && pProfile->GetColorModel() == model)
                return pProfile;
            RUV_LOG_WARN("The colour profile {} is not usable; the built-in profile is used.", path);
        }
    }
    switch (model) {
    case eColorModelRGB:
        return std::unique_ptr<ClcmsProfile>(ClcmsProfile::CreatesRGBProfile());
    case eColorModelCMYK:
        return std::unique_ptr<ClcmsProfile>(ClcmsProfile::CreateCMYKProfile());
    default:
        return std::unique_ptr<ClcmsProfile>(ClcmsProfile::CreateGrayProfile());
    }
}

// Conversions through Little CMS; each transform is made on first use and kept.
class ClcmsCMS : public CCMS {
public:
    ClcmsCMS(char const* szsRGBProfilePath, char const* szCMYKProfilePath) : CCMS(szsRGBProfilePath, szCMYKProfilePath)
    {
    }
    // The handles are deleted in the destructor body, so the profiles they were made from, which
    // are members, are still alive then. A pair that failed is stored as null and skipped.
    ~ClcmsCMS() override
    {
        for (auto& entry : m_transforms) {
            if (entry.second)
                cmsDeleteTransform(entry.second);
        }
    }

    char const* GetEngineName() const override { return "lcms"; }

    bool Convert(TColorSpace from, TColorSpace to, float const* pIn, float* pOut, size_t nCount) override
    {
        // An empty run succeeds even with null pointers, but the spaces have to be valid all the
        // same.
        if (!IsSpace(from) || !IsSpace(to) || (nCount > 0 && (!pIn || !pOut)))
            return false;
        if (nCount == 0)
            return true;
        if (from == to) {
            for (size_t i = 0; i < nCount * static_cast<size_t>(from); ++i)
                pOut[i] = Clamp01(pIn[i]);
            return true;
        }
        // Failure is found before anything is written, so pOut keeps its old contents when false
        // is returned.
        cmsHTRANSFORM hTransform = GetTransform(from, to);
        if (!hTransform)
            return false;
        // Little CMS takes CMYK as percentages in its floating-point formats.
        size_t const nIn = nCount * static_cast<size_t>(from);
        // The input is clamped and scaled in a copy, which leaves the caller's buffer alone and
        // lets pIn and pOut be the same memory.
        std::vector<float> in(nIn);
        float const fInScale = from == eCMYK ? 100.0f : 1.0f;
        for (size_t i = 0; i < nIn; ++i)
            in[i] = Clamp01(pIn[i]) * fInScale;
        // Whole batches keep the count within what one call takes.
        size_t const nChunk = 1u << 20;
        // With 2,500,000 colours the calls take 1,048,576, 1,048,576 and 402,848. The offsets are
        // counted in components, so each side advances by its own space's count.
        for (size_t nDone = 0; nDone < nCount; nDone += nChunk) {
            size_t const n = std::min(nChunk, nCount - nDone);
            cmsDoTransform(hTransform, in.data() + nDone * static_cast<size_t>(from),
                           pOut + nDone * static_cast<size_t>(to), static_cast<cmsUInt32Number>(n));
        }
        // CMYK comes back as percentages too and returns to 0 to 1 here; the clamp follows the
        // scaling because a floating-point transform may overshoot the range.
        float const fOutScale = to == eCMYK ? 0.01f : 1.0f;
        for (size_t i = 0; i < nCount * static_cast<size_t>(to); ++i)
            pOut[i] = Clamp01(pOut[i] * fOutScale);
        return true;
    }

private:
    // Each profile is loaded when a transform first needs it and stays owned by this object. Grey
    // has no path of its own, so it is the built-in profile.
    ClcmsProfile* Profile(TColorSpace space)
    {
        switch (space) {
        case eRGB:
            if (!m_pRGB)
                m_pRGB = LoadProfile(m_sRGBPath, eColorModelRGB);
            return m_pRGB.get();
        case eCMYK:
            if (!m_pCMYK)
                m_pCMYK = LoadProfile(m_CMYKPath, eColorModelCMYK);
            return m_pCMYK.get();
        default:
            if (!m_pGray)
                m_pGray = LoadProfile(std::string(), eColorModelGray);
            return m_pGray.get();
        }
    }

    // Whatever is neither grey nor RGB counts as CMYK here; Convert has already turned other
    // values away.
    static cmsUInt32Number Format(TColorSpace space)
    {
        return space == eGray ? TYPE_GRAY_FLT : space == eRGB ? TYPE_RGB_FLT : TYPE_CMYK_FLT;
    }

    cmsHTRANSFORM GetTransform(TColorSpace from, TColorSpace to)
    {
        // Black point compensation is part of the key, so switching it selects another transform
        // and leaves those already made valid.
        auto const key = std::make_tuple(from, to, m_bBlackPointCompensation);
        auto it = m_transforms.find(key);
        if (it != m_transforms.end())
            return it->second;
        ClcmsProfile* pFrom = Profile(from);
        ClcmsProfile* pTo = Profile(to);
        cmsHTRANSFORM hTransform = nullptr;
        if (pFrom && pFrom->IsValid() && pTo && pTo->IsValid()) {
            cmsUInt32Number const nFlags = m_bBlackPointCompensation ? cmsFLAGS_BLACKPOINTCOMPENSATION : 0;
            hTransform = cmsCreateTransformTHR(LcmsContext(), pFrom->GetHandle(), Format(from), pTo->GetHandle(),
                                               Format(to), INTENT_RELATIVE_COLORIMETRIC, nFlags);
        }
        // A failure is stored as well: later calls for the same pair get null at once and do not
        // try to create the transform again.
        m_transforms.emplace(key, hTransform);
        return hTransform;
    }

    std::unique_ptr<ClcmsProfile> m_pRGB;
    std::unique_ptr<ClcmsProfile> m_pCMYK;
    std::unique_ptr<ClcmsProfile> m_pGray;
    std::map<std::tuple<TColorSpace, TColorSpace, bool>, cmsHTRANSFORM> m_transforms;
};

} // namespace

// A null path becomes an empty one, since a std::string must not be built from null; LoadProfile
// takes empty to mean the built-in profile.
CCMS::CCMS(char const* szsRGBProfilePath, char const* szCMYKProfilePath)
    : m_sRGBPath(szsRGBProfilePath ? szsRGBProfilePath : ""), m_CMYKPath(szCMYKProfilePath ? szCMYKProfilePath : "")
{
}

CCMS::~CCMS() = default;

CCMS* CCMS::Create(char const* szEngine, char const* szsRGBProfilePath, char const* szCMYKProfilePath)
{
    // The name is compared exactly, case included. Null or an empty name selects the built-in
    // engine silently, any other name does so with a warning. The caller owns the result.
    if (szEngine && std::strcmp(szEngine, "lcms") == 0)
        return new ClcmsCMS(szsRGBProfilePath, szCMYKProfilePath);
    if (szEngine && *szEngine)
        RUV_LOG_WARN("Unknown colour-management engine '{}'; the built-in engine is used.", szEngine);
    return new CCMS(szsRGBProfilePath, szCMYKProfilePath);
}

char const* CCMS::GetEngineName() const
{
    return "";
}

bool CCMS::Convert(TColorSpace from, TColorSpace to, float const* pIn, float* pOut, size_t nCount)
{
    if (!IsSpace(from) || !IsSpace(to) || (nCount > 0 && (!pIn || !pOut)))
        return false;
    // Colours are converted one after another straight into pOut. Converting in place therefore
    // needs a destination with no more components than the source: from RGB to CMYK the fourth
    // value written would replace the red of the next colour.
    for (size_t i = 0; i < nCount; ++i)
        DeviceConvert(from, to, pIn + i * static_cast<size_t>(from), pOut + i * static_cast<size_t>(to));
    return true;
}

} // namespace DOC
