// ICC colour profiles over Little CMS 2: read from a stream, written to a stream, and the
// built-in profiles (sRGB, a generic coated CMYK press profile and grey with gamma 2.2)
// that stand in when no profile file is available.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace RUV {
template <class T>
class IBasicStream;
} // namespace RUV

namespace DOC {

// The colour space of a profile's device side.
enum TColorModel : int32_t {
    eColorModelUnknown = 0,
    eColorModelGray = 1,
    eColorModelRGB = 2,
    eColorModelCMYK = 3,
    eColorModelLab = 4,
};

class ClcmsProfile {
public:
    // Larger streams are not read: no real profile comes near this.
    static constexpr uint64_t kMaxProfileSize = 64u * 1024u * 1024u;

    // Reads the stream from its current position to its end. The profile is invalid
    // when the data is not an ICC profile or is larger than kMaxProfileSize.
    explicit ClcmsProfile(RUV::IBasicStream<unsigned char>* pStream);
    // The bytes of a profile (copied).
    ClcmsProfile(void const* pData, uint64_t nSize);
    ~ClcmsProfile();
    ClcmsProfile(ClcmsProfile const&) = delete;
    ClcmsProfile& operator=(ClcmsProfile const&) = delete;

    bool IsValid() const noexcept { return m_hProfile != nullptr; }

    // Writes the profile: a profile that was read is written exactly as it was read.
    // False for an invalid profile or when the stream does not take every byte.
    bool Save(RUV::IBasicStream<unsigned char>* pOutput) const;
    // The bytes Save writes; empty for an invalid profile.
    std::vector<unsigned char> GetData() const;

    TColorModel GetColorModel() const noexcept;
    // Components of the device side (1, 3 or 4 for the models above; 0 when unknown).
    int GetComponentCount() const noexcept;
    // The profile description in English as UTF-8 text; empty when there is none.
    std::string GetDescription() const;
    // The ICC version as major.minor (2.1, 4.3, ...); 0 for an invalid profile.
    double GetVersion() const noexcept;

    // The Little CMS profile handle (cmsHPROFILE), owned by this object.
    void* GetHandle() const noexcept { return m_hProfile; }

    // New built-in profiles, owned by the caller; ICC version 2.1 so that PDF/A-1 files
    // may embed them.
    static ClcmsProfile* CreatesRGBProfile();
    static ClcmsProfile* CreateCMYKProfile();
    static ClcmsProfile* CreateGrayProfile();

private:
    void Open();

    void* m_hProfile = nullptr;
    std::vector<unsigned char> m_data;
};

} // namespace DOC
