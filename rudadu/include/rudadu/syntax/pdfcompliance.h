// Compliance values: a plain PDF version or a PDF/A part with its conformance level.
#pragma once

#include <duzuru/system/ruvversion.h>

#include <cstdint>

namespace RUV {
template <class T>
class CBasicString;
}

// The compliance code: 0xMm00 for PDF M.m, the PDF/A codes below, 0 for unknown or none.
typedef std::uint32_t TPDFCompliance;

constexpr TPDFCompliance ePDFUnk = 0x0000;
constexpr TPDFCompliance ePDF10 = 0x1000;
constexpr TPDFCompliance ePDF11 = 0x1100;
constexpr TPDFCompliance ePDF12 = 0x1200;
constexpr TPDFCompliance ePDF13 = 0x1300;
constexpr TPDFCompliance ePDF14 = 0x1400;
constexpr TPDFCompliance ePDF15 = 0x1500;
constexpr TPDFCompliance ePDF16 = 0x1600;
constexpr TPDFCompliance ePDF17 = 0x1700;
constexpr TPDFCompliance ePDF20 = 0x2000;
constexpr TPDFCompliance ePDFA1b = 0x1401;
constexpr TPDFCompliance ePDFA1a = 0x1402;
constexpr TPDFCompliance ePDFA2b = 0x1701;
constexpr TPDFCompliance ePDFA2u = 0x1702;
constexpr TPDFCompliance ePDFA2a = 0x1703;
constexpr TPDFCompliance ePDFA3b = 0x1711;
constexpr TPDFCompliance ePDFA3u = 0x1712;
constexpr TPDFCompliance ePDFA3a = 0x1713;

namespace PDF {

class CCompliance {
public:
    enum TPDFAConfLevel : int {
        eLevelNone = 0,
        eLevelB = 1, // basic
        eLevelU = 2, // Unicode
        eLevelA = 3, // accessible
    };

    CCompliance() noexcept = default;
    // Derives PDF/A flag, part and level from the code.
    CCompliance(TPDFCompliance compliance) noexcept { *this = compliance; }
    // The plain code of the version (1.0 to 1.7, 2.0; anything else 0), not PDF/A.
    CCompliance(RUV::CMajorMinorVersion const& version) noexcept { *this = version; }
    // A PDF/A code from part and level; the empty value for a combination without one.
    CCompliance(int nPart, TPDFAConfLevel level) noexcept { SetCompliance(nPart, level); }

    CCompliance& operator=(TPDFCompliance compliance) noexcept;
    CCompliance& operator=(RUV::CMajorMinorVersion const& version) noexcept;
    void SetCompliance(int nPart, TPDFAConfLevel level) noexcept;

    TPDFCompliance GetCompliance() const noexcept { return m_compliance; }
    operator TPDFCompliance() const noexcept { return m_compliance; }
    bool IsPDFA() const noexcept { return m_bPDFA; }
    int GetPDFAPart() const noexcept { return m_nPart; }
    TPDFAConfLevel GetConformanceLevel() const noexcept { return m_level; }
    bool IsEmpty() const noexcept { return m_compliance == 0; }

    // The PDF version the value implies: 1.4 for PDF/A-1, 1.7 for PDF/A-2 and PDF/A-3,
    // the code's own version for plain codes, 0.0 for unknown codes.
    RUV::CMajorMinorVersion GetVersion() const noexcept;
    // Raises the value to at least the plain code of the version (PDF/A dropped).
    void SetMinimalVersion(RUV::CMajorMinorVersion const& version) noexcept;
    // Whether content made for the other value may go into a document of this value.
    bool CanMergeWith(CCompliance const& other) const noexcept;
    // True when either is empty or both imply the same major version.
    bool IsCompatibleWith(CCompliance const& other) const noexcept;
    // An empty value takes the other; different versions give the plain higher version;
    // equal versions give the higher PDF/A part with the lower level when both are PDF/A,
    // else the plain version.
    void MergeCompliance(CCompliance const& other) noexcept;

    // The display name ("PDF 1.7", "PDF/A-2u"), replacing the text or appended to it; an
    // unknown code leaves the text untouched.
    void GetDisplayName(RUV::CBasicString<char>& text, bool bAppend) const;
    void GetDisplayName(RUV::CBasicString<unsigned short>& text, bool bAppend) const;

    // Short names ("pdf1.7", "pdfa-2u") to codes and back; an unknown name gives 0 and an
    // unknown code "unk". Names compare exactly (case matters).
    static TPDFCompliance ConvertCompliance(char const* szName) noexcept;
    static TPDFCompliance ConvertCompliance(unsigned short const* szName) noexcept;
    static char const* ConvertCompliance(TPDFCompliance compliance) noexcept;
    static unsigned short const* ConvertComplianceW(TPDFCompliance compliance) noexcept;

    bool operator==(CCompliance const& other) const noexcept { return m_compliance == other.m_compliance; }

private:
    TPDFCompliance m_compliance = 0;
    bool m_bPDFA = false;
    int m_nPart = 0;
    TPDFAConfLevel m_level = eLevelNone;
};

} // namespace PDF
