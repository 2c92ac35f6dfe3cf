// PDF::CColor is the colour value of the PDF layer: the components of one colour in
// whatever colour space it belongs to, moved between PDF arrays (annotation colours,
// colour operands), packed 32-bit forms and DOC::CColor, whose fields it has in the same
// order. It never clamps its components; packed forms clamp each byte to 0..255. It is a
// value type of the document (outlines and annotations carry colours) below the colour
// spaces.
#pragma once

#include <rudadu/syntax/pdfobject.h>

#include <libdoc/doccolorspace.h>

#include <cstdint>
#include <cstring>

namespace PDF {

class CColor {
public:
    static constexpr int c_nMaxComponents = 32;

    // The empty colour (no colour, count 0, every component 0). Inline, the zeroing is a
    // few vector stores where a call made it a string store.
    CColor() noexcept : m_nCount(0) { std::memset(m_aComponents, 0, sizeof m_aComponents); }
    CColor(DOC::CColor const& color) noexcept;
    // From a PDF array of numbers (any other object gives the empty colour).
    CColor(CObjectPtr const& pObject);
    // Components r, g, b, count 3; the values are kept as they are.
    static CColor CreateRgbColor(double r, double g, double b) noexcept;
    // Whole copies, every component. Written out so that the compiler copies the 256
    // bytes of components with vector moves: as one 264-byte block it made a string
    // move, which content with a colour at every path runs tens of millions of times.
    CColor(CColor const& other) noexcept : m_nCount(other.m_nCount)
    {
        std::memcpy(m_aComponents, other.m_aComponents, sizeof m_aComponents);
    }
    CColor& operator=(CColor const& other) noexcept
    {
        if (this != &other) {
            std::memcpy(m_aComponents, other.m_aComponents, sizeof m_aComponents);
            m_nCount = other.m_nCount;
        }
        return *this;
    }

    CColor& operator=(DOC::CColor const& color) noexcept;
    // Count = the array's size (at most the first 32 elements), each component the
    // element's number (0 for an element that is none); a non-array gives count 0. The
    // components behind the count keep their values.
    CColor& operator=(CObjectPtr const& pObject);
    // A new PDF array of real numbers, one per component; empty for the empty colour.
    operator CObjectPtr() const;
    operator DOC::CColor() const noexcept;

    explicit operator bool() const noexcept { return m_nCount > 0; }
    // Equal counts and, exactly, equal first count components.
    bool operator==(CColor const& other) const noexcept;
    bool operator!=(CColor const& other) const noexcept { return !(*this == other); }

    // Packed RGB is 0x00BBGGRR (0xFFFFFFFF: no colour), packed gray a packed RGB value of
    // three equal bytes, packed CMYK 0xCCMMYYKK. A component becomes the byte
    // 255 x component truncated and clamped to 0..255 (NaN gives 0).
    void SetGray(uint32_t nRGB) noexcept;
    uint32_t GetGray() const noexcept;
    void SetRGB(uint32_t nRGB) noexcept;
    // Count 1: the packed gray; count 3: the packed RGB; any other count: 0.
    uint32_t GetRGB() const noexcept;
    void SetCMYK(int c, int m, int y, int k) noexcept;
    void SetCMYK(uint32_t nCMYK) noexcept;
    // Count 1: black only, the complement of the gray byte; count 4: the packed CMYK;
    // any other count: 0.
    uint32_t GetCMYK() const noexcept;

    double m_aComponents[c_nMaxComponents];
    int32_t m_nCount;
};

} // namespace PDF
