// The colour value of the PDF layer.
#include <rudadu/document/pdfcolorvalue.h>
#include <rudadu/syntax/pdfobject.h>

#include <libdoc/doccolorspace.h>

#include <cstring>

namespace PDF {

namespace {

// 255 x v truncated toward zero, clamped to a byte; NaN gives 0.
uint32_t ToByte(double v)
{
    double const d = 255.0 * v;
    // The test is negated so that NaN, which fails every comparison, leaves here and never reaches
    // the integer cast, where it would be undefined. For example 0.5 gives 127.5 and returns 127.
    if (!(d > 0.0))
        return 0;
    return d >= 255.0 ? 255u : static_cast<uint32_t>(d);
}

} // namespace

CColor::CColor(DOC::CColor const& color) noexcept : m_aComponents{}, m_nCount(0)
{
    *this = color;
}

CColor::CColor(CObjectPtr const& pObject) : m_aComponents{}, m_nCount(0)
{
    *this = pObject;
}

CColor CColor::CreateRgbColor(double r, double g, double b) noexcept
{
    CColor color;
    color.m_aComponents[0] = r;
    color.m_aComponents[1] = g;
    color.m_aComponents[2] = b;
    color.m_nCount = 3;
    return color;
}

CColor& CColor::operator=(DOC::CColor const& color) noexcept
{
    // Copies the whole array, including slots past the count, so both classes must keep arrays of
    // the same size and element type.
    std::memcpy(m_aComponents, color.m_aComponents, sizeof m_aComponents);
    m_nCount = color.m_nCount;
    return *this;
}

CColor& CColor::operator=(CObjectPtr const& pObject)
{
    // Emptied first, so anything but an array leaves a colour with no components rather than the
    // previous one.
    m_nCount = 0;
    if (!pObject->IsArray())
        return *this;
    int nSize = pObject->GetSize();
    // The type has room for 32 components; further elements are not kept.
    if (nSize > c_nMaxComponents)
        nSize = c_nMaxComponents;
    for (int i = 0; i < nSize; ++i) {
        CObjectPtr const pElement = pObject->GetAt(i);
        // An element that is not a number becomes 0 instead of being skipped, so later components
        // keep their positions.
        m_aComponents[i] = pElement->IsNumber() ? pElement->GetRealValue() : 0.0;
    }
    m_nCount = nSize;
    return *this;
}

CColor::operator CObjectPtr() const
{
    CObjectPtr pArray(new CArrayObject());
    // The count may come unchecked from a DOC::CColor, hence the second bound.
    for (int i = 0; i < m_nCount && i < c_nMaxComponents; ++i)
        pArray->Add(CObjectPtr(new CRealObject(m_aComponents[i])));
    return pArray;
}

CColor::operator DOC::CColor() const noexcept
{
    DOC::CColor color;
    std::memcpy(color.m_aComponents, m_aComponents, sizeof m_aComponents);
    color.m_nCount = m_nCount;
    return color;
}

bool CColor::operator==(CColor const& other) const noexcept
{
    if (m_nCount != other.m_nCount)
        return false;
    for (int i = 0; i < m_nCount && i < c_nMaxComponents; ++i) {
        // Only counted components are compared, and exactly; a NaN component makes a colour
        // unequal even to itself.
        if (!(m_aComponents[i] == other.m_aComponents[i]))
            return false;
    }
    return true;
}

void CColor::SetGray(uint32_t nRGB) noexcept
{
    // All bits set stands for no colour and empties the value.
    if (nRGB == 0xFFFFFFFFu) {
        m_nCount = 0;
        return;
    }
    double const r = nRGB & 0xFF, g = (nRGB >> 8) & 0xFF, b = (nRGB >> 16) & 0xFF;
    // Red is the lowest byte: 0x0000FF gives r = 255 and a gray of 0.299.
    m_aComponents[0] = (0.587 * g + 0.299 * r + 0.114 * b) / 255.0;
    m_nCount = 1;
}

uint32_t CColor::GetGray() const noexcept
{
    uint32_t const g = ToByte(m_aComponents[0]);
    return g | (g << 8) | (g << 16);
}

void CColor::SetRGB(uint32_t nRGB) noexcept
{
    if (nRGB == 0xFFFFFFFFu) {
        m_nCount = 0;
        return;
    }
    for (int i = 0; i < 3; ++i)
        m_aComponents[i] = ((nRGB >> (8 * i)) & 0xFF) / 255.0;
    m_nCount = 3;
}

uint32_t CColor::GetRGB() const noexcept
{
    // Gray is widened to three equal bytes, so 0.5 gives 0x7F7F7F. Counts other than 1 and 3
    // return 0, the same value as black.
    if (m_nCount == 1)
        return GetGray();
    if (m_nCount == 3)
        return ToByte(m_aComponents[0]) | (ToByte(m_aComponents[1]) << 8) | (ToByte(m_aComponents[2]) << 16);
    return 0;
}

void CColor::SetCMYK(int c, int m, int y, int k) noexcept
{
    // Nothing is clamped here; out-of-range values are limited only when packed by ToByte.
    m_aComponents[0] = c / 255.0;
    m_aComponents[1] = m / 255.0;
    m_aComponents[2] = y / 255.0;
    m_aComponents[3] = k / 255.0;
    m_nCount = 4;
}

void CColor::SetCMYK(uint32_t nCMYK) noexcept
{
    // The first component sits in the highest byte, the reverse of SetRGB: 0xFF000000 gives 1, 0,
    // 0, 0.
    for (int i = 0; i < 4; ++i)
        m_aComponents[i] = ((nCMYK >> (24 - 8 * i)) & 0xFF) / 255.0;
    m_nCount = 4;
}

uint32_t CColor::GetCMYK() const noexcept
{
    // Gray goes inverted into the lowest byte alone: 0.0 gives 255 and 1.0 gives 0.
    if (m_nCount == 1)
        return 255u - ToByte(m_aComponents[0]);
    if (m_nCount == 4)
        return (ToByte(m_aComponents[0]) << 24) | (ToByte(m_aComponents[1]) << 16) |
               (ToByte(m_aComponents[2]) << 8) | ToByte(m_aComponents[3]);
    return 0;
}

} // namespace PDF
