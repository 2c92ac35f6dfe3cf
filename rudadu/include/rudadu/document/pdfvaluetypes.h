// Small values read from and written to PDF objects: rectangles (four-number arrays),
// points and vectors, affine matrices (six-number arrays, and the matrix of a page
// rotation), dates (PDF date strings) and page selections parsed from text. Plain
// values: copied by value, not counted.
#pragma once

#include <rudadu/syntax/pdfobject.h>
#include <rudadu/syntax/pdfstring.h>

#include <duzuru/core/ruvbuffer.h>
#include <duzuru/system/ruvdate.h>
#include <duzuru/core/ruvgraphics.h>

namespace PDF {

class CDocument;

class CPoint : public RUV::CPoint {
public:
    constexpr CPoint() noexcept = default;
    constexpr CPoint(double dX, double dY) noexcept : RUV::CPoint(dX, dY) {}
    constexpr CPoint(RUV::CPoint const& point) noexcept : RUV::CPoint(point) {}
};

class CVector : public RUV::CPoint {
public:
    constexpr CVector() noexcept = default;
    constexpr CVector(double dX, double dY) noexcept : RUV::CPoint(dX, dY) {}
};

// x1 (left), y1 (bottom), x2 (right), y2 (top).
class CRect : public RUV::CRect {
public:
    // All four coordinates 0.
    static CRect const Null;

    constexpr CRect() noexcept = default;
    // Stored normalised.
    CRect(double dX1, double dY1, double dX2, double dY2) noexcept;
    CRect(CObjectPtr const& pArray) noexcept { *this = pArray; }

    // Element i of the array gives coordinate i (numbers only; anything else, and a
    // missing element, 0); the length is not checked. Normalised.
    CRect& operator=(CObjectPtr const& pArray) noexcept;
    // The coordinates as they are, not normalised.
    CRect& operator=(RUV::CRect const& rect) noexcept;

    // A new direct array of four reals.
    operator CObjectPtr() const;
};

class CTransformMatrix : public RUV::CTransformMatrix {
public:
    static CTransformMatrix const Identity;

    constexpr CTransformMatrix() noexcept = default;
    constexpr CTransformMatrix(double dA, double dB, double dC, double dD, double dE, double dF) noexcept
        : RUV::CTransformMatrix(dA, dB, dC, dD, dE, dF)
    {
    }
    constexpr CTransformMatrix(RUV::CTransformMatrix const& matrix) noexcept : RUV::CTransformMatrix(matrix) {}
    // Maps the box's space onto the space of the box turned by the angle (reduced to 0
    // to 359; multiples of 90 only, other angles give the identity). Only the box's
    // upper-right corner enters.
    CTransformMatrix(int nDegrees, CRect const& box) noexcept : RUV::CTransformMatrix(nDegrees, box) {}
    CTransformMatrix(CObjectPtr const& pArray) noexcept { *this = pArray; }

    // An array of exactly six elements gives a to f (a missing element gives 1 for a and
    // d, 0 for the others); anything else the identity.
    CTransformMatrix& operator=(CObjectPtr const& pArray) noexcept;

    // A new direct array of six reals.
    operator CObjectPtr() const;

    void Transform(CPoint& point) const noexcept { RUV::CTransformMatrix::Transform(point); }
};

// A date read from and written to a PDF date string ("D:YYYYMMDDHHmmSS+HH'mm").
class CDate : public RUV::CDate {
public:
    // The invalid date.
    constexpr CDate() noexcept = default;
    constexpr CDate(RUV::CDate const& date) noexcept : RUV::CDate(date) {}
    CDate(CString const& text) noexcept { *this = text; }
    CDate(CObjectPtr const& pObject) noexcept { *this = pObject; }

    // The first 39 bytes of the text (up to a zero byte) read as a PDF date; the invalid
    // date when they are none.
    CDate& operator=(CString const& text) noexcept;
    // A string object read as above; any other object gives the invalid date.
    CDate& operator=(CObjectPtr const& pObject) noexcept;
    CDate& operator=(RUV::CDate const& date) noexcept
    {
        RUV::CDate::operator=(date);
        return *this;
    }

    // The PDF date string: the parts down to the finest one present, no milliseconds,
    // the offset when it is marked.
    operator CString() const;
    // A new direct string object holding that text.
    operator CObjectPtr() const;
};

// A selection of page numbers (from 1): ranges, and the words first, last, even, odd,
// not_first, not_last and all.
class CPageSet {
public:
    enum TWord : int {
        eFirst = 1,
        eLast = 2,
        eEven = 4,
        eOdd = 8,
        eNotFirst = 16,
        eNotLast = 32,
    };

    struct SRange {
        int nFirst;
        int nLast;
    };

    CPageSet() noexcept = default;

    // Comma-separated tokens, each a page, a range "n-m" (m >= n) or words; false at the
    // first invalid token, keeping what was read before it. Null gives false.
    bool ParseSet(char const* szText);
    bool ParseSet(unsigned short const* szText);
    // Appends the range as given.
    void AddRange(int nFirst, int nLast);
    // The document gives the page count for "last" and "not_last".
    bool IsInSet(int nPage, CDocument* pDocument) const;

    int GetRangeCount() const noexcept { return m_nRanges; }
    SRange const& GetRange(int i) const noexcept { return m_ranges[i]; }
    int GetWords() const noexcept { return m_nWords; }

private:
    template <class C>
    bool Parse(C const* szText);

    RUV::CBuffer<SRange, false, 1> m_ranges;
    int m_nRanges = 0;
    int m_nWords = 0;
};

} // namespace PDF
