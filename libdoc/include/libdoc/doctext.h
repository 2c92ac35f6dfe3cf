// Fonts of the format-neutral document model: the font-wide metrics of a font
// descriptor, the character collection of CID-keyed fonts, glyph-metric tables by ranges,
// and the interfaces of fonts, encodings, ToUnicode maps and Type 3 glyph procedures.
#pragma once

#include <libdoc/doccontent.h>
#include <libdoc/docresource.h>

#include <duzuru/core/ruvarray.h>
#include <duzuru/core/ruvbuffer.h>
#include <duzuru/core/ruvgraphics.h>
#include <duzuru/core/ruvstring.h>

#include <cstdint>

namespace DOC {

// The PDF font-flag bits.
using TFontFlags = uint32_t;
constexpr TFontFlags c_fontFixedPitch = 1u << 0;
constexpr TFontFlags c_fontSerif = 1u << 1;
constexpr TFontFlags c_fontSymbolic = 1u << 2;
constexpr TFontFlags c_fontScript = 1u << 3;
constexpr TFontFlags c_fontNonsymbolic = 1u << 5;
constexpr TFontFlags c_fontItalic = 1u << 6;
constexpr TFontFlags c_fontAllCap = 1u << 16;
constexpr TFontFlags c_fontSmallCap = 1u << 17;
constexpr TFontFlags c_fontForceBold = 1u << 18;

// The entries of a PDF font descriptor.
class CFontMetrics {
public:
    CFontMetrics() = default;
    // Null texts give empty strings.
    CFontMetrics(unsigned short const* szFamily, unsigned short const* szStretch, int32_t iWeight, TFontFlags iFlags,
                 RUV::CRect const& bbox, double dItalicAngle, double dAscent, double dDescent, double dLeading,
                 double dCapHeight, double dXHeight, double dStemV, double dStemH, double dAvgWidth,
                 double dMaxWidth);

    bool operator==(CFontMetrics const& other) const;

    RUV::CBasicString<unsigned short> m_FontFamily;
    RUV::CBasicString<unsigned short> m_FontStretch;
    // 0 or less: not given.
    int32_t m_iFontWeight = 0;
    TFontFlags m_iFlags = 0;
    // All zero: not given.
    RUV::CRect m_FontBBox;
    double m_dItalicAngle = 0.0;
    double m_dAscent = 0.0;
    double m_dDescent = 0.0;
    double m_dLeading = 0.0;
    double m_dCapHeight = 0.0;
    double m_dXHeight = 0.0;
    double m_dStemV = 88.0;
    double m_dStemH = 0.0;
    double m_dAvgWidth = 0.0;
    double m_dMaxWidth = 0.0;
};

// Registry, Ordering and Supplement of a CIDSystemInfo dictionary.
class CCidSystemInfo {
public:
    bool operator==(CCidSystemInfo const& other) const
    {
        return m_Registry == other.m_Registry && m_Ordering == other.m_Ordering &&
               m_iSupplement == other.m_iSupplement;
    }

    RUV::CBasicString<char> m_Registry;
    RUV::CBasicString<char> m_Ordering;
    int32_t m_iSupplement = 0;
};

// The three numbers of one glyph in a W2 array: the vertical displacement and the
// position vector from the horizontal to the vertical origin.
class CVerticalGlyphMetric {
public:
    double m_dW1y = 0.0;
    double m_dVx = 0.0;
    double m_dVy = 0.0;

    // Every component equal; a NaN is never equal.
    bool operator==(CVerticalGlyphMetric const& o) const
    {
        return m_dW1y == o.m_dW1y && m_dVx == o.m_dVx && m_dVy == o.m_dVy;
    }
};

// A default value and ranges over glyph indices, searched in insertion order: the first
// range that covers an index gives its value. Ranges are neither sorted nor merged; the
// decoders that bisect them rely on the font implementation sorting them once filled.
// Instances exist for double and CVerticalGlyphMetric.
template <class T>
class CGlyphMetrics {
public:
    enum TKind : int32_t {
        eConstant = 0, // one value for the run
        eExplicit = 1, // one value per index
    };

    struct CRange {
        int32_t m_iKind;
        uint64_t m_nFirst;
        uint64_t m_nCount;
        T m_Value;      // constant ranges
        T* m_pValues;   // explicit ranges: m_nCount values owned by the entry
    };

    // The default is zero until the filler sets it.
    CGlyphMetrics() : m_Default() {}
    explicit CGlyphMetrics(T const& defaultValue) : m_Default(defaultValue) {}
    CGlyphMetrics(CGlyphMetrics const& other);
    CGlyphMetrics(CGlyphMetrics&& other) noexcept;
    CGlyphMetrics& operator=(CGlyphMetrics const& other);
    CGlyphMetrics& operator=(CGlyphMetrics&& other) noexcept;
    ~CGlyphMetrics();

    // True when the default differs from zero or there is a range.
    explicit operator bool() const;
    // The value of the first range covering the index, else the default.
    T operator[](uint64_t nIndex) const;

    void AddConstantRange(uint64_t nFirst, uint64_t nCount, T const& value);
    // The range keeps its own copy of the values.
    void AddExplicitRange(uint64_t nFirst, uint64_t nCount, T const* pValues);
    // Extends a range that ends at the index where it can, else appends one.
    void Add(uint64_t nIndex, T const& value);

    // Same default and the same ranges in the same order.
    bool operator==(CGlyphMetrics const& other) const;

    T m_Default;
    RUV::CBasicArray<CRange> m_Ranges;

private:
    void FreeRanges() noexcept;
    void CopyRangesFrom(CGlyphMetrics const& other);
};

extern template class CGlyphMetrics<double>;
extern template class CGlyphMetrics<CVerticalGlyphMetric>;

class ICharProc;
class ICmapEncoding;
class IPredefinedSimpleEncoding;
class ISimpleEncoding;
class IToUnicode;

enum TWritingMode : int32_t {
    eWritingHorizontal = 0,
    eWritingVertical = 1,
};

class IFont : public virtual IResource {
public:
    void GetName(RUV::CBasicString<unsigned short>& name) const { OnGetName(name); }
    void GetMetrics(CFontMetrics& metrics) { OnGetMetrics(metrics); }
    // Default width and ranges, by code for simple fonts and by CID for CID-keyed fonts,
    // sorted by first index.
    void GetGlyphWidths(CGlyphMetrics<double>& widths) { OnGetGlyphWidths(widths); }
    RUV::CObjectPtr<IToUnicode> GetToUnicode() { return OnGetToUnicode(); }
    bool IsEmbedded() const { return OnIsEmbedded(); }

protected:
    ~IFont() = default;
    virtual void OnGetName(RUV::CBasicString<unsigned short>& name) const = 0;
    virtual void OnGetMetrics(CFontMetrics& metrics) = 0;
    virtual void OnGetGlyphWidths(CGlyphMetrics<double>& widths) = 0;
    virtual RUV::CObjectPtr<IToUnicode> OnGetToUnicode() = 0;
    virtual bool OnIsEmbedded() const = 0;
};

// A font with a font program.
class IStreamFont : public virtual IFont {
public:
    enum TFormat : int32_t {
        eFormatNone = 0,
        eFormatType1 = 1,
        eFormatTrueType = 2,
        eFormatCFF = 3,
        eFormatOpenTypeTrueType = 4,
        eFormatOpenTypeCFF = 5,
    };

    // The program's bytes, or null.
    RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> GetFontFile() { return OnGetFontFile(); }
    TFormat GetFontFileFormat() const { return OnGetFontFileFormat(); }

protected:
    ~IStreamFont() = default;
    virtual RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> OnGetFontFile() = 0;
    virtual TFormat OnGetFontFileFormat() const = 0;
};

// Single-byte codes.
class ISimpleFont : public virtual IFont {
public:
    // 1 symbolic, 0 not.
    int GetType() const { return OnGetType(); }
    // Null for the font's built-in encoding.
    RUV::CObjectPtr<ISimpleEncoding> GetEncoding() { return OnGetSimpleEncoding(); }

protected:
    ~ISimpleFont() = default;
    virtual int OnGetType() const = 0;
    virtual RUV::CObjectPtr<ISimpleEncoding> OnGetSimpleEncoding() = 0;
};

// CMap-encoded codes to CIDs.
class ICidKeyedFont : public virtual IFont {
public:
    RUV::CObjectPtr<ICmapEncoding> GetEncoding() { return OnGetCmapEncoding(); }
    void GetVerticalGlyphMetrics(CGlyphMetrics<CVerticalGlyphMetric>& metrics) { OnGetVerticalGlyphMetrics(metrics); }
    void GetCidSystemInfo(CCidSystemInfo& info) { OnGetCidSystemInfo(info); }
    // -1 without an explicit map; else the number of CIDs in it, copied into a slice that
    // is not empty (ask with an empty slice first).
    int64_t GetCidToGidMap(RUV::CSlice<unsigned short> map) { return OnGetCidToGidMap(map); }

protected:
    ~ICidKeyedFont() = default;
    virtual RUV::CObjectPtr<ICmapEncoding> OnGetCmapEncoding() = 0;
    virtual void OnGetVerticalGlyphMetrics(CGlyphMetrics<CVerticalGlyphMetric>& metrics) = 0;
    virtual void OnGetCidSystemInfo(CCidSystemInfo& info) = 0;
    virtual int64_t OnGetCidToGidMap(RUV::CSlice<unsigned short> map) = 0;
};

class ISimpleStreamFont : public virtual IStreamFont, public virtual ISimpleFont {
protected:
    ~ISimpleStreamFont() = default;
};

class ICidKeyedStreamFont : public virtual IStreamFont, public virtual ICidKeyedFont {
protected:
    ~ICidKeyedStreamFont() = default;
};

// Glyphs drawn by content procedures.
class IType3Font : public virtual ISimpleFont {
public:
    void GetBoundingBox(RUV::CRect& rect) const { OnGetBoundingBox(rect); }
    // Glyph space to text space.
    RUV::CTransformMatrix GetMatrix() const { return OnGetMatrix(); }
    void AddCharProc(ICharProc* pCharProc) { OnAddCharProc(pCharProc); }
    RUV::CObjectPtr<IExtractor<RUV::CObjectPtr<ICharProc>>> GetCharProcExtractor(RUV::IErrorContext* pContext)
    {
        return OnGetCharProcExtractor(pContext);
    }

protected:
    ~IType3Font() = default;
    virtual void OnGetBoundingBox(RUV::CRect& rect) const = 0;
    virtual RUV::CTransformMatrix OnGetMatrix() const = 0;
    virtual void OnAddCharProc(ICharProc* pCharProc) = 0;
    virtual RUV::CObjectPtr<IExtractor<RUV::CObjectPtr<ICharProc>>> OnGetCharProcExtractor(
        RUV::IErrorContext* pContext) = 0;
};

class ISimpleEncoding : public virtual IResource {
protected:
    ~ISimpleEncoding() = default;
};

class IPredefinedSimpleEncoding : public ISimpleEncoding {
public:
    enum TType : int32_t {
        eMacRomanEncoding = 0,
        eMacExpertEncoding = 1,
        eWinAnsiEncoding = 2,
    };

    TType GetType() const { return OnGetType(); }

protected:
    ~IPredefinedSimpleEncoding() = default;
    virtual TType OnGetType() const = 0;
};

class IDifferenceEncoding : public ISimpleEncoding {
public:
    // Null without base encoding.
    RUV::CObjectPtr<IPredefinedSimpleEncoding> GetBase() { return OnGetBase(); }
    // Fills a table of 256 names, one per code: with a base only the codes whose name
    // differs from the base's, without one all of them.
    void GetDifferences(char const** ppNames) { OnGetDifferences(ppNames); }

protected:
    ~IDifferenceEncoding() = default;
    virtual RUV::CObjectPtr<IPredefinedSimpleEncoding> OnGetBase() = 0;
    virtual void OnGetDifferences(char const** ppNames) = 0;
};

class ICmapEncoding : public virtual IResource {
public:
    // For a standard CMap its predefined name, such as "Identity-H".
    void GetName(RUV::CBasicString<char>& name) { OnGetName(name); }
    void GetCidSystemInfo(CCidSystemInfo& info) { OnGetCidSystemInfo(info); }

protected:
    ~ICmapEncoding() = default;
    virtual void OnGetName(RUV::CBasicString<char>& name) = 0;
    virtual void OnGetCidSystemInfo(CCidSystemInfo& info) = 0;
};

// A predefined CMap, by name.
class IStandardCmapEncoding : public ICmapEncoding {
protected:
    ~IStandardCmapEncoding() = default;
};

// An embedded CMap.
class ICustomCmapEncoding : public ICmapEncoding {
public:
    // The CMap this one uses, or null.
    RUV::CObjectPtr<ICmapEncoding> GetBase() { return OnGetBase(); }
    RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> GetCMap() { return OnGetCMap(); }
    TWritingMode GetWritingMode() { return OnGetWritingMode(); }

protected:
    ~ICustomCmapEncoding() = default;
    virtual RUV::CObjectPtr<ICmapEncoding> OnGetBase() = 0;
    virtual RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> OnGetCMap() = 0;
    virtual TWritingMode OnGetWritingMode() = 0;
};

class IToUnicode : public IResource {
public:
    // The map this one uses, or null.
    RUV::CObjectPtr<IToUnicode> GetBase() { return OnGetBase(); }
    RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> GetCMap() { return OnGetCMap(); }

protected:
    ~IToUnicode() = default;
    virtual RUV::CObjectPtr<IToUnicode> OnGetBase() = 0;
    virtual RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> OnGetCMap() = 0;
};

// One glyph procedure of a Type 3 font.
class ICharProc : public virtual IContentStream, public virtual IResource {
public:
    void GetName(RUV::CBasicString<char>& name) const { OnGetName(name); }
    // The procedure sets its own colours (d0); false for a shape-only glyph (d1).
    bool IsColored() const { return OnIsColored(); }
    // The horizontal advance in glyph space.
    double GetWidth() const { return OnGetWidth(); }
    void GetBoundingBox(RUV::CRect& rect) const { OnGetBoundingBox(rect); }

protected:
    ~ICharProc() = default;
    virtual void OnGetName(RUV::CBasicString<char>& name) const = 0;
    virtual bool OnIsColored() const = 0;
    virtual double OnGetWidth() const = 0;
    virtual void OnGetBoundingBox(RUV::CRect& rect) const = 0;
};

} // namespace DOC
