// Font metrics and glyph-metric tables by ranges.
#include <libdoc/doctext.h>

#include <cstring>

namespace DOC {

namespace {

bool IsZero(double v)
{
    // A NaN counts as different from zero.
    return v == 0.0;
}

bool IsZero(CVerticalGlyphMetric const& v)
{
    return v.m_dW1y == 0.0 && v.m_dVx == 0.0 && v.m_dVy == 0.0;
}

template <class T>
T* AllocateValues(uint64_t nCount)
{
    return static_cast<T*>(RUV::BufferDetail::HeapAllocate(RUV::BufferDetail::BytesFor(nCount ? nCount : 1, sizeof(T))));
}

} // namespace

CFontMetrics::CFontMetrics(unsigned short const* szFamily, unsigned short const* szStretch, int32_t iWeight,
                           TFontFlags iFlags, RUV::CRect const& bbox, double dItalicAngle, double dAscent,
                           double dDescent, double dLeading, double dCapHeight, double dXHeight, double dStemV,
                           double dStemH, double dAvgWidth, double dMaxWidth)
    : m_FontFamily(szFamily), m_FontStretch(szStretch), m_iFontWeight(iWeight), m_iFlags(iFlags), m_FontBBox(bbox),
      m_dItalicAngle(dItalicAngle), m_dAscent(dAscent), m_dDescent(dDescent), m_dLeading(dLeading),
      m_dCapHeight(dCapHeight), m_dXHeight(dXHeight), m_dStemV(dStemV), m_dStemH(dStemH), m_dAvgWidth(dAvgWidth),
      m_dMaxWidth(dMaxWidth)
{
}

bool CFontMetrics::operator==(CFontMetrics const& o) const
{
    return m_FontFamily == o.m_FontFamily && m_FontStretch == o.m_FontStretch && m_iFontWeight == o.m_iFontWeight &&
           m_iFlags == o.m_iFlags && m_FontBBox == o.m_FontBBox && m_dItalicAngle == o.m_dItalicAngle &&
           m_dAscent == o.m_dAscent && m_dDescent == o.m_dDescent && m_dLeading == o.m_dLeading &&
           m_dCapHeight == o.m_dCapHeight && m_dXHeight == o.m_dXHeight && m_dStemV == o.m_dStemV &&
           m_dStemH == o.m_dStemH && m_dAvgWidth == o.m_dAvgWidth && m_dMaxWidth == o.m_dMaxWidth;
}

// ---------------------------------------------------------------------------------------
// CGlyphMetrics

template <class T>
CGlyphMetrics<T>::CGlyphMetrics(CGlyphMetrics const& other) : m_Default(other.m_Default)
{
    CopyRangesFrom(other);
}

template <class T>
CGlyphMetrics<T>::CGlyphMetrics(CGlyphMetrics&& other) noexcept
    : m_Default(other.m_Default), m_Ranges(static_cast<RUV::CBasicArray<CRange>&&>(other.m_Ranges))
{
    other.m_Ranges.Clear();
}

template <class T>
CGlyphMetrics<T>& CGlyphMetrics<T>::operator=(CGlyphMetrics const& other)
{
    if (this != &other) {
        FreeRanges();
        m_Default = other.m_Default;
        CopyRangesFrom(other);
    }
    return *this;
}

template <class T>
CGlyphMetrics<T>& CGlyphMetrics<T>::operator=(CGlyphMetrics&& other) noexcept
{
    if (this != &other) {
        FreeRanges();
        m_Default = other.m_Default;
        m_Ranges = static_cast<RUV::CBasicArray<CRange>&&>(other.m_Ranges);
        other.m_Ranges.Clear();
    }
    return *this;
}

template <class T>
CGlyphMetrics<T>::~CGlyphMetrics()
{
    FreeRanges();
}

template <class T>
void CGlyphMetrics<T>::FreeRanges() noexcept
{
    for (CRange& range : m_Ranges) {
        if (range.m_iKind == eExplicit)
            RUV::BufferDetail::HeapFree(range.m_pValues);
    }
    m_Ranges.Clear();
}

template <class T>
void CGlyphMetrics<T>::CopyRangesFrom(CGlyphMetrics const& other)
{
    for (CRange const& range : other.m_Ranges) {
        if (range.m_iKind == eConstant)
            AddConstantRange(range.m_nFirst, range.m_nCount, range.m_Value);
        else if (range.m_iKind == eExplicit)
            AddExplicitRange(range.m_nFirst, range.m_nCount, range.m_pValues);
    }
}

template <class T>
CGlyphMetrics<T>::operator bool() const
{
    return !IsZero(m_Default) || !m_Ranges.empty();
}

template <class T>
T CGlyphMetrics<T>::operator[](uint64_t nIndex) const
{
    for (CRange const& range : m_Ranges) {
        if (nIndex >= range.m_nFirst && nIndex - range.m_nFirst < range.m_nCount) {
            if (range.m_iKind == eExplicit)
                return range.m_pValues[nIndex - range.m_nFirst];
            return range.m_Value;
        }
    }
    return m_Default;
}

template <class T>
void CGlyphMetrics<T>::AddConstantRange(uint64_t nFirst, uint64_t nCount, T const& value)
{
    CRange range{};
    range.m_iKind = eConstant;
    range.m_nFirst = nFirst;
    range.m_nCount = nCount;
    range.m_Value = value;
    m_Ranges.push_back(range);
}

template <class T>
void CGlyphMetrics<T>::AddExplicitRange(uint64_t nFirst, uint64_t nCount, T const* pValues)
{
    CRange range{};
    range.m_iKind = eExplicit;
    range.m_nFirst = nFirst;
    range.m_nCount = nCount;
    range.m_pValues = AllocateValues<T>(nCount);
    if (nCount)
        std::memcpy(static_cast<void*>(range.m_pValues), pValues, nCount * sizeof(T));
    try {
        m_Ranges.push_back(range);
    } catch (...) {
        RUV::BufferDetail::HeapFree(range.m_pValues);
        throw;
    }
}

template <class T>
void CGlyphMetrics<T>::Add(uint64_t nIndex, T const& value)
{
    for (CRange& range : m_Ranges) {
        if (range.m_nFirst + range.m_nCount != nIndex)
            continue;
        if (range.m_iKind == eExplicit) {
            uint64_t const nBytes = RUV::BufferDetail::BytesFor(range.m_nCount + 1, sizeof(T));
            range.m_pValues = static_cast<T*>(RUV::BufferDetail::HeapReallocate(range.m_pValues, nBytes));
            range.m_pValues[range.m_nCount] = value;
            ++range.m_nCount;
            return;
        }
        if (range.m_iKind == eConstant) {
            if (range.m_Value == value) {
                ++range.m_nCount;
                return;
            }
            if (range.m_nCount == 1) {
                T* pValues = AllocateValues<T>(2);
                pValues[0] = range.m_Value;
                pValues[1] = value;
                range.m_iKind = eExplicit;
                range.m_pValues = pValues;
                range.m_nCount = 2;
                return;
            }
        }
        break;
    }
    AddConstantRange(nIndex, 1, value);
}

template <class T>
bool CGlyphMetrics<T>::operator==(CGlyphMetrics const& other) const
{
    if (!(m_Default == other.m_Default) || m_Ranges.size() != other.m_Ranges.size())
        return false;
    for (int i = 0; i < m_Ranges.size(); ++i) {
        CRange const& a = m_Ranges[i];
        CRange const& b = other.m_Ranges[i];
        if (a.m_iKind != b.m_iKind || a.m_nFirst != b.m_nFirst || a.m_nCount != b.m_nCount)
            return false;
        if (a.m_iKind == eConstant && !(a.m_Value == b.m_Value))
            return false;
        if (a.m_iKind == eExplicit) {
            for (uint64_t j = 0; j < a.m_nCount; ++j)
                if (!(a.m_pValues[j] == b.m_pValues[j]))
                    return false;
        }
    }
    return true;
}

template class CGlyphMetrics<double>;
template class CGlyphMetrics<CVerticalGlyphMetric>;

} // namespace DOC
