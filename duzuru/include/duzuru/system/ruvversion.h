// Version numbers of two parts.
#pragma once

#include <compare>
#include <cstdint>

namespace RUV {

// A version as major and minor number, compared major first; 0.0 means none.
class CMajorMinorVersion {
public:
    uint32_t m_nMajor = 0;
    uint32_t m_nMinor = 0;

    constexpr CMajorMinorVersion() noexcept = default;
    constexpr CMajorMinorVersion(uint32_t nMajor, uint32_t nMinor) noexcept : m_nMajor(nMajor), m_nMinor(nMinor) {}

    constexpr uint32_t GetMajor() const noexcept { return m_nMajor; }
    constexpr uint32_t GetMinor() const noexcept { return m_nMinor; }
    constexpr void Set(uint32_t nMajor, uint32_t nMinor) noexcept
    {
        m_nMajor = nMajor;
        m_nMinor = nMinor;
    }
    // 0.0: no version.
    constexpr bool IsEmpty() const noexcept { return m_nMajor == 0 && m_nMinor == 0; }

    constexpr bool operator==(CMajorMinorVersion const&) const noexcept = default;
    constexpr std::strong_ordering operator<=>(CMajorMinorVersion const& other) const noexcept
    {
        if (m_nMajor != other.m_nMajor)
            return m_nMajor <=> other.m_nMajor;
        return m_nMinor <=> other.m_nMinor;
    }
};

} // namespace RUV
