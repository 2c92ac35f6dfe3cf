// Graphics of the format-neutral document model: images and their compressions,
// patterns, shadings, transparency groups and soft masks, and the graphics operators
// that content travels as. An operator is one complete drawing action with everything
// it is painted with, so a consumer never tracks a graphics state: only save, restore
// and matrix changes remain operators of their own.
#pragma once

#include <libdoc/doccolorspace.h>
#include <libdoc/doccontent.h>
#include <libdoc/docpath.h>
#include <libdoc/docresource.h>
#include <libdoc/doctext.h>

#include <duzuru/core/ruvarray.h>
#include <duzuru/core/ruvgraphics.h>
#include <duzuru/core/ruvmath.h>

#include <cstdint>

namespace DOC {

class CMask;
class IImageCompression;

// ---------------------------------------------------------------------------------------
// Images

class IImageBase : public IResource {
public:
    // The file formats of ExtractImage.
    enum TImageType : int32_t {
        eImageAuto = 0, // JPEG for JPEG-compressed data, else TIFF
        eImageBMP = 1,
        eImageJPEG = 2,
        eImageJPEG2000 = 3,
        eImageJBIG2 = 4,
        eImagePNG = 5,
        eImageGIF = 6,
        eImageTIFF = 7,
    };

    int GetWidth() const { return OnGetWidth(); }
    int GetHeight() const { return OnGetHeight(); }
    bool GetInterpolate() const { return OnGetInterpolate(); }
    RUV::CObjectPtr<IImageCompression> GetCompression() { return OnGetCompression(); }
    // The smaller of the two resolutions in dots per inch when drawn with the matrix.
    double GetResolution(RUV::CTransformMatrix const& matrix) const { return OnGetResolution(matrix); }
    // The decoded samples, row by row.
    RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> GetSamples() { return OnGetSamples(); }
    // The encoded data as stored.
    RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> GetStream() { return OnGetStream(); }
    bool ExtractImage(RUV::IBasicStream<unsigned char>* pOutput, TImageType iType)
    {
        return OnExtractImage(pOutput, iType);
    }

protected:
    ~IImageBase() = default;
    virtual int OnGetWidth() const = 0;
    virtual int OnGetHeight() const = 0;
    virtual bool OnGetInterpolate() const = 0;
    virtual RUV::CObjectPtr<IImageCompression> OnGetCompression() = 0;
    virtual double OnGetResolution(RUV::CTransformMatrix const& matrix) const = 0;
    virtual RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> OnGetSamples() = 0;
    virtual RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> OnGetStream() = 0;
    virtual bool OnExtractImage(RUV::IBasicStream<unsigned char>* pOutput, TImageType iType) = 0;
};

enum TRenderingIntent : int32_t {
    eIntentAbsoluteColorimetric = 0,
    eIntentRelativeColorimetric = 1,
    eIntentSaturation = 2,
    eIntentPerceptual = 3,
};

class IImage : public virtual IImageBase {
public:
    RUV::CObjectPtr<IColorSpace> GetColorSpace() { return OnGetColorSpace(); }
    int GetBitsPerComponent() const { return OnGetBitsPerComponent(); }
    // Owned by the image, or null.
    CMask* GetMask() const { return OnGetMask(); }
    // The matte colour of a soft-mask image.
    bool GetMatte(CColor& color) const { return OnGetMatte(color); }
    bool GetDecode(CColor& lower, CColor& upper) const { return OnGetDecode(lower, upper); }
    void SetDecode(CColor const& lower, CColor const& upper) { OnSetDecode(lower, upper); }
    bool GetIntent(TRenderingIntent& iIntent) { return OnGetIntent(iIntent); }
    void SetIntent(TRenderingIntent iIntent) { OnSetIntent(iIntent); }
    // False for no bytes; the samples stay.
    bool SetSamples(unsigned char const* pBytes, unsigned long nCount) { return OnSetSamples(pBytes, nCount); }
    bool Redact(int iLeft, int iBottom, int iRight, int iTop, RUV::CBasicArray<unsigned char> const& fill)
    {
        return OnRedact(iLeft, iBottom, iRight, iTop, fill);
    }

protected:
    ~IImage() = default;
    virtual RUV::CObjectPtr<IColorSpace> OnGetColorSpace() = 0;
    virtual int OnGetBitsPerComponent() const = 0;
    virtual CMask* OnGetMask() const = 0;
    virtual bool OnGetMatte(CColor& color) const = 0;
    virtual bool OnGetDecode(CColor& lower, CColor& upper) const = 0;
    virtual void OnSetDecode(CColor const& lower, CColor const& upper) = 0;
    virtual bool OnGetIntent(TRenderingIntent& iIntent) = 0;
    virtual void OnSetIntent(TRenderingIntent iIntent) = 0;
    virtual bool OnSetSamples(unsigned char const* pBytes, unsigned long nCount) = 0;
    virtual bool OnRedact(int iLeft, int iBottom, int iRight, int iTop,
                          RUV::CBasicArray<unsigned char> const& fill) = 0;
};

// A stencil mask that paints a colour through its set bits.
class IImageMask : public virtual IImageBase {
public:
    // The decode array [1 0]: set bits are not painted.
    bool IsInverted() const { return OnIsInverted(); }

protected:
    ~IImageMask() = default;
    virtual bool OnIsInverted() const = 0;
};

// The mask of a sampled image.
class CMask : public RUV::CObject {
public:
    enum TKind : int32_t {
        eColorKey = 0, // the limits of each component
        eStencil = 1,  // a mask image
        eSoftMask = 2, // a soft-mask image
    };

    CMask(int32_t iKind) noexcept : m_iKind(iKind) {}
    // A mask image (kinds 1 and 2); the image is referenced.
    CMask(int32_t iKind, IImageBase* pImage);
    ~CMask() override;

    using RUV::CObject::IsValid;

    int32_t m_iKind;
    RUV::CBasicArray<int32_t> m_Lower;
    RUV::CBasicArray<int32_t> m_Upper;
    RUV::CObjectPtr<IImageBase> m_pImage;

protected:
    bool OnIsValid() const override;
};

class IImageCompression : public IResource {
protected:
    ~IImageCompression() = default;
};

class IJpegCompression : public virtual IImageCompression {
public:
    // The ColorTransform value.
    enum TTransform : int32_t {
        eTransformNone = 0,
        eTransformYCC = 1,
    };

    TTransform GetTransform() const { return OnGetTransform(); }

protected:
    ~IJpegCompression() = default;
    virtual TTransform OnGetTransform() const = 0;
};

class IGenericDataCompression : public virtual IImageCompression {
public:
    enum TType : int32_t {
        eFlate = 0,
        eLZW = 1,
    };
    // The Predictor value: 1 none, 2 TIFF, 10 to 15 PNG.
    enum TPredictor : int32_t {
        ePredictorNone = 1,
        ePredictorTIFF = 2,
        ePredictorPNGNone = 10,
        ePredictorPNGSub = 11,
        ePredictorPNGUp = 12,
        ePredictorPNGAverage = 13,
        ePredictorPNGPaeth = 14,
        ePredictorPNGOptimum = 15,
    };

    TType GetType() const { return OnGetType(); }
    TPredictor GetPredictor() const { return OnGetPredictor(); }
    int GetColors() const { return OnGetColors(); }
    int GetBitsPerComponent() const { return OnGetBitsPerComponent(); }
    int GetColumns() const { return OnGetColumns(); }
    bool IsEarlyChange() const { return OnIsEarlyChange(); }

protected:
    ~IGenericDataCompression() = default;
    virtual TType OnGetType() const = 0;
    virtual TPredictor OnGetPredictor() const = 0;
    virtual int OnGetColors() const = 0;
    virtual int OnGetBitsPerComponent() const = 0;
    virtual int OnGetColumns() const = 0;
    virtual bool OnIsEarlyChange() const = 0;
};

class ICcittFaxCompression : public virtual IImageCompression {
public:
    // The Boolean parameters; the PDF default is eEndOfBlock alone.
    enum TFlag : int32_t {
        eEndOfLine = 1,
        eEncodedByteAlign = 2,
        eEndOfBlock = 4,
        eBlackIs1 = 8,
    };

    int GetK() const { return OnGetK(); }
    TFlag GetFlags() const { return OnGetFlags(); }
    int GetColumns() const { return OnGetColumns(); }

protected:
    ~ICcittFaxCompression() = default;
    virtual int OnGetK() const = 0;
    virtual TFlag OnGetFlags() const = 0;
    virtual int OnGetColumns() const = 0;
};

class IJbig2Compression : public virtual IImageCompression {
public:
    // The global segments, or null.
    RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> GetGlobals() { return OnGetGlobals(); }

protected:
    ~IJbig2Compression() = default;
    virtual RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> OnGetGlobals() = 0;
};

class IJpeg2000Compression : public virtual IImageCompression {
protected:
    ~IJpeg2000Compression() = default;
};

// ---------------------------------------------------------------------------------------
// Patterns, shadings, groups, soft masks

class IShading;

class IPattern : public virtual IResource {
public:
    RUV::CTransformMatrix GetMatrix() const { return OnGetMatrix(); }

protected:
    ~IPattern() = default;
    virtual RUV::CTransformMatrix OnGetMatrix() const = 0;
};

// Its cell is content.
class ITilingPattern : public virtual IPattern, public virtual IContentStream {
public:
    enum TType : int32_t {
        eConstantSpacing = 1,
        eNoDistortion = 2,
        eFasterTiling = 3,
    };

    // PaintType 1; false for an uncoloured pattern.
    bool IsColored() const { return OnIsColored(); }
    TType GetTilingType() { return OnGetTilingType(); }
    void GetBoundingBox(RUV::CRect& rect) const { OnGetBoundingBox(rect); }
    void GetStepSize(RUV::CSize& step) const { OnGetStepSize(step); }

protected:
    ~ITilingPattern() = default;
    virtual bool OnIsColored() const = 0;
    virtual TType OnGetTilingType() = 0;
    virtual void OnGetBoundingBox(RUV::CRect& rect) const = 0;
    virtual void OnGetStepSize(RUV::CSize& step) const = 0;
};

class IShadingPattern : public virtual IPattern {
public:
    RUV::CObjectPtr<IShading> GetShading() { return OnGetShading(); }

protected:
    ~IShadingPattern() = default;
    virtual RUV::CObjectPtr<IShading> OnGetShading() = 0;
};

class IShading : public IResource {
public:
    RUV::CObjectPtr<IColorSpace> GetColorSpace() { return OnGetColorSpace(); }
    bool GetBackground(CColor& color) { return OnGetBackground(color); }
    bool GetBoundingBox(RUV::CRect& rect) { return OnGetBoundingBox(rect); }
    bool GetAntiAlias() { return OnGetAntiAlias(); }
    void SetBackground(CColor const& color) { OnSetBackground(color); }
    void SetBoundingBox(RUV::CRect const& rect) { OnSetBoundingBox(rect); }
    void SetAntiAlias(bool bAntiAlias) { OnSetAntiAlias(bAntiAlias); }

protected:
    ~IShading() = default;
    virtual RUV::CObjectPtr<IColorSpace> OnGetColorSpace() = 0;
    virtual bool OnGetBackground(CColor& color) = 0;
    virtual bool OnGetBoundingBox(RUV::CRect& rect) = 0;
    virtual bool OnGetAntiAlias() = 0;
    virtual void OnSetBackground(CColor const& color) = 0;
    virtual void OnSetBoundingBox(RUV::CRect const& rect) = 0;
    virtual void OnSetAntiAlias(bool bAntiAlias) = 0;
};

class IMeshShading : public virtual IShading {
public:
    // The ShadingType of meshes.
    enum TMeshType : int32_t {
        eFreeFormTriangles = 4,
        eLatticeFormTriangles = 5,
        eCoonsPatches = 6,
        eTensorProductPatches = 7,
    };

    TMeshType GetMeshType() { return OnGetMeshType(); }
    int GetBitsPerCoordinate() { return OnGetBitsPerCoordinate(); }
    int GetBitsPerComponent() { return OnGetBitsPerComponent(); }
    int GetBitsPerFlag() { return OnGetBitsPerFlag(); }
    bool GetDecode(RUV::CPoint& lower, RUV::CPoint& upper, CColor& lowerColor, CColor& upperColor) const
    {
        return OnGetDecode(lower, upper, lowerColor, upperColor);
    }
    RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> GetStream() { return OnGetStream(); }
    void SetDecode(RUV::CPoint const& lower, RUV::CPoint const& upper, CColor const& lowerColor,
                   CColor const& upperColor) const
    {
        OnSetDecode(lower, upper, lowerColor, upperColor);
    }

protected:
    ~IMeshShading() = default;
    virtual TMeshType OnGetMeshType() = 0;
    virtual int OnGetBitsPerCoordinate() = 0;
    virtual int OnGetBitsPerComponent() = 0;
    virtual int OnGetBitsPerFlag() = 0;
    virtual bool OnGetDecode(RUV::CPoint& lower, RUV::CPoint& upper, CColor& lowerColor,
                             CColor& upperColor) const = 0;
    virtual RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> OnGetStream() = 0;
    virtual void OnSetDecode(RUV::CPoint const& lower, RUV::CPoint const& upper, CColor const& lowerColor,
                             CColor const& upperColor) const = 0;
};

class IFunctionBasedShading : public virtual IShading {
public:
    void GetDomain(RUV::CRect& domain) { OnGetDomain(domain); }
    RUV::CTransformMatrix GetMatrix() const { return OnGetMatrix(); }
    RUV::CObjectPtr<IFunction> GetFunction() { return OnGetFunction(); }

protected:
    ~IFunctionBasedShading() = default;
    virtual void OnGetDomain(RUV::CRect& domain) = 0;
    virtual RUV::CTransformMatrix OnGetMatrix() const = 0;
    virtual RUV::CObjectPtr<IFunction> OnGetFunction() = 0;
};

class IGradientShading : public virtual IShading {
public:
    enum TType : int32_t {
        eAxial = 2,
        eRadial = 3,
    };

    TType GetType() { return OnGetType(); }
    RUV::CObjectPtr<IFunction> GetFunction() { return OnGetFunction(); }
    // Start and end point (centres for radial).
    void GetCoordinates(RUV::CPoint& start, RUV::CPoint& end) { OnGetCoordinates(start, end); }
    void GetDomain(double& dStart, double& dEnd) { OnGetDomain(dStart, dEnd); }
    void GetExtend(bool& bStart, bool& bEnd) { OnGetExtend(bStart, bEnd); }
    void GetRadii(double& dStart, double& dEnd) { OnGetRadii(dStart, dEnd); }

protected:
    ~IGradientShading() = default;
    virtual TType OnGetType() = 0;
    virtual RUV::CObjectPtr<IFunction> OnGetFunction() = 0;
    virtual void OnGetCoordinates(RUV::CPoint& start, RUV::CPoint& end) = 0;
    virtual void OnGetDomain(double& dStart, double& dEnd) = 0;
    virtual void OnGetExtend(bool& bStart, bool& bEnd) = 0;
    virtual void OnGetRadii(double& dStart, double& dEnd) = 0;
};

// A form or transparency group.
class ITransparencyGroup : public virtual IResource, public virtual IContentStream {
public:
    // Bit 1 isolated (I), bit 2 knockout (K).
    enum TOption : int32_t {
        eNone = 0,
        eIsolated = 1,
        eKnockout = 2,
    };

    void GetBoundingBox(RUV::CRect& rect) const { OnGetBoundingBox(rect); }
    RUV::CTransformMatrix GetMatrix() const { return OnGetMatrix(); }
    TOption GetOptions() const { return OnGetOptions(); }
    // The group colour space, or null.
    RUV::CObjectPtr<IColorSpace> GetColorSpace() { return OnGetColorSpace(); }

protected:
    ~ITransparencyGroup() = default;
    virtual void OnGetBoundingBox(RUV::CRect& rect) const = 0;
    virtual RUV::CTransformMatrix OnGetMatrix() const = 0;
    virtual TOption OnGetOptions() const = 0;
    virtual RUV::CObjectPtr<IColorSpace> OnGetColorSpace() = 0;
};

class ISoftMask : public virtual IResource {
public:
    enum TSubtype : int32_t {
        eAlpha = 0,
        eLuminosity = 1,
    };

    RUV::CTransformMatrix GetMatrix() const { return OnGetMatrix(); }
    // The mask's group (G).
    RUV::CObjectPtr<ITransparencyGroup> GetGroup() { return OnGetGroup(); }
    TSubtype GetSubtype() const { return OnGetSubtype(); }
    // The transfer function (TR), or null.
    RUV::CObjectPtr<IFunction> GetTransferFunction() { return OnGetTransferFunction(); }
    // The backdrop colour (BC).
    bool GetBackdropColor(CColor& color) const { return OnGetBackdropColor(color); }
    void SetBackdropColor(CColor const& color) { OnSetBackdropColor(color); }

protected:
    ~ISoftMask() = default;
    virtual RUV::CTransformMatrix OnGetMatrix() const = 0;
    virtual RUV::CObjectPtr<ITransparencyGroup> OnGetGroup() = 0;
    virtual TSubtype OnGetSubtype() const = 0;
    virtual RUV::CObjectPtr<IFunction> OnGetTransferFunction() = 0;
    virtual bool OnGetBackdropColor(CColor& color) const = 0;
    virtual void OnSetBackdropColor(CColor const& color) = 0;
};

// ---------------------------------------------------------------------------------------
// Operator records

// The PDF blend modes in the order of their names.
enum TBlendMode : int32_t {
    eBlendNormal = 0,
    eBlendMultiply,
    eBlendScreen,
    eBlendOverlay,
    eBlendDarken,
    eBlendLighten,
    eBlendColorDodge,
    eBlendColorBurn,
    eBlendHardLight,
    eBlendSoftLight,
    eBlendDifference,
    eBlendExclusion,
    eBlendHue,
    eBlendSaturation,
    eBlendColor,
    eBlendLuminosity,
};

// Whether constant alpha and soft mask are opacity (0) or shape (1) values.
enum TAlphaSource : int32_t {
    eAlphaIsOpacity = 0,
    eAlphaIsShape = 1,
};

enum TOverprint : int32_t {
    eOverprintOff = 0,
    eOverprintMode0 = 1,       // overprint mode 0
    eOverprintNonzeroMode = 2, // a nonzero overprint mode
};

} // namespace DOC

// Shared with the PDF layer.
enum TPDFFillRule : int32_t {
    ePDFFillNonZero = 0,
    ePDFFillEvenOdd = 1,
};

namespace DOC {

class CTransparency {
public:
    CTransparency() noexcept = default;
    // A mask pointer below 4096 counts as none: null is stored.
    CTransparency(double dAlpha, ISoftMask* pSoftMask, TBlendMode iBlendMode, TAlphaSource iAlphaSource);

    double m_dAlpha = 1.0;
    RUV::CObjectPtr<ISoftMask> m_pSoftMask;
    TBlendMode m_iBlendMode = eBlendNormal;
    TAlphaSource m_iAlphaSource = eAlphaIsOpacity;
};

// How an area is coloured. It takes part in painting when it has a colour space or a
// pattern.
class CPaint {
public:
    bool Paints() const { return RUV::IsObjectAddress(m_pColorSpace.get()) || RUV::IsObjectAddress(m_pPattern.get()); }

    RUV::CObjectPtr<IColorSpace> m_pColorSpace;
    CColor m_Color;
    RUV::CObjectPtr<IPattern> m_pPattern;
    // Negative: the smoothness tolerance is left as it is.
    double m_dSmoothness = -1.0;
    CTransparency m_Transparency;
    TOverprint m_iOverprint = eOverprintOff;

    CPaint() = default;
    CPaint(CPaint const&) = default;
    CPaint& operator=(CPaint const&) = default;
    // Releases the soft mask, the pattern and the colour space in this order.
    ~CPaint()
    {
        m_Transparency.m_pSoftMask = nullptr;
        m_pPattern = nullptr;
        m_pColorSpace = nullptr;
    }
};

class CStrokeShape {
public:
    double m_dLineWidth = 1.0;
    // 0 butt, 1 round, 2 projecting square.
    int32_t m_iLineCap = 0;
    // 0 miter, 1 round, 2 bevel.
    int32_t m_iLineJoin = 0;
    double m_dMiterLimit = 10.0;
    // Empty for a solid line.
    RUV::CBasicArray<double> m_DashArray;
    double m_dDashPhase = 0.0;
    bool m_bStrokeAdjust = false;
};

class CStrokeParams : public CPaint, public CStrokeShape {};

class CFillParams : public CPaint {
public:
    TPDFFillRule m_iFillRule = ePDFFillNonZero;
};

// One function per colour component in colorant order; four equal pointers mean one
// function for all, four nulls the identity.
class CTransferFunction {
public:
    RUV::CObjectPtr<IFunction> m_apFunctions[4];
};

// Everything a path or a text fragment is painted with.
class CPathParams {
public:
    CPathParams() = default;
    // The one blend mode goes into both paints; soft masks, smoothness and transfer
    // functions keep their defaults.
    CPathParams(IColorSpace* pFillColorSpace, CColor const& fillColor, IPattern* pFillPattern, double dFillAlpha,
                TAlphaSource iFillAlphaSource, TOverprint iFillOverprint, TPDFFillRule iFillRule,
                IColorSpace* pStrokeColorSpace, CColor const& strokeColor, IPattern* pStrokePattern,
                double dStrokeAlpha, TAlphaSource iStrokeAlphaSource, TOverprint iStrokeOverprint,
                CStrokeShape const& strokeShape, bool bClip, TPDFFillRule iClipRule, double dFlatness,
                TRenderingIntent iRenderingIntent, TBlendMode iBlendMode);

    CStrokeParams m_Stroke;
    CFillParams m_Fill;
    bool m_bClip = false;
    TPDFFillRule m_iClipRule = ePDFFillNonZero;
    double m_dFlatness = 1.0;
    TRenderingIntent m_iRenderingIntent = eIntentRelativeColorimetric;
    CTransferFunction m_TransferFunction;
};

class CPaintPathParams : public CPathParams {
public:
    explicit CPaintPathParams(IPath* pPath) : m_pPath(pPath) {}
    CPaintPathParams(IPath* pPath, CPathParams const& params) : CPathParams(params), m_pPath(pPath) {}

    RUV::CObjectPtr<IPath> m_pPath;
};

class CPaintImageParams {
public:
    explicit CPaintImageParams(IImage* pImage = nullptr) : m_pImage(pImage) {}

    RUV::CObjectPtr<IImage> m_pImage;
    TOverprint m_iOverprint = eOverprintOff;
    TRenderingIntent m_iRenderingIntent = eIntentRelativeColorimetric;
    CTransparency m_Transparency;
    CTransferFunction m_TransferFunction;
};

class CPaintImageMaskParams {
public:
    explicit CPaintImageMaskParams(IImageMask* pImageMask = nullptr) : m_pImageMask(pImageMask) {}

    RUV::CObjectPtr<IImageMask> m_pImageMask;
    // Painted through the mask; its transparency and overprint apply.
    CPaint m_Paint;
    TRenderingIntent m_iRenderingIntent = eIntentRelativeColorimetric;
    CTransferFunction m_TransferFunction;
};

class CPaintGroupParams {
public:
    explicit CPaintGroupParams(ITransparencyGroup* pGroup = nullptr) : m_pGroup(pGroup) {}

    RUV::CObjectPtr<ITransparencyGroup> m_pGroup;
    TOverprint m_iOverprint = eOverprintOff;
    TRenderingIntent m_iRenderingIntent = eIntentRelativeColorimetric;
    CTransparency m_Transparency;
};

class CPaintShadingParams {
public:
    explicit CPaintShadingParams(IShading* pShading = nullptr) : m_pShading(pShading) {}

    RUV::CObjectPtr<IShading> m_pShading;
    double m_dSmoothness = -1.0;
    TOverprint m_iOverprint = eOverprintOff;
    TRenderingIntent m_iRenderingIntent = eIntentRelativeColorimetric;
    CTransparency m_Transparency;
    CTransferFunction m_TransferFunction;
};

// The strings of one text-showing operation with their position adjustments.
class CText {
public:
    CText() noexcept = default;
    CText(CText const& other);
    CText& operator=(CText const& other);
    ~CText();

    // Appends a copy of the character codes.
    void AddString(unsigned char const* pBytes, uint64_t nLength);
    // A number of a TJ array (thousandths of text space): added to the entry of the
    // strings seen so far, the array being extended with zeros to reach it. A zero adds
    // nothing.
    void AddAdjustment(double dAdjustment);
    // Entry i, 0 beyond the array.
    double GetAdjustment(int nIndex) const { return m_Adjustments[nIndex]; }
    int GetCount() const { return m_Strings.size(); }
    void Clear() noexcept;

    bool operator==(CText const& other) const;

    // Owned blocks, one per string operand.
    RUV::CBasicArray<unsigned char*> m_Strings;
    RUV::CBasicArray<uint64_t> m_Lengths;
    RUV::CBasicArray<double> m_Adjustments;
};

// One run of text shown with one font.
class CTextFragmentParams : public CPathParams {
public:
    CTextFragmentParams(IFont* pFont, double dFontSize) : m_pFont(pFont), m_dFontSize(dFontSize) {}

    CText m_Text;
    // The text matrix at the start of the run.
    RUV::CTransformMatrix m_Matrix;
    RUV::CObjectPtr<IFont> m_pFont;
    double m_dFontSize;
    double m_dCharSpacing = 0.0;
    double m_dWordSpacing = 0.0;
    // A factor.
    double m_dHorizontalScaling = 1.0;
    double m_dRise = 0.0;
};

class CPaintTextParams {
public:
    explicit CPaintTextParams(bool bKnockout) noexcept : m_bKnockout(bKnockout) {}
    CPaintTextParams(CPaintTextParams const& other);
    // Copies the knockout flag and a new copy of each fragment; assigning a record to
    // itself changes nothing.
    CPaintTextParams& operator=(CPaintTextParams const& other);
    ~CPaintTextParams();

    // Takes over the fragment.
    void AddFragment(CTextFragmentParams* pFragment) { m_Fragments.push_back(pFragment); }
    // Destroys fragment i and removes it.
    void DeleteFragment(int nIndex);
    void Clear() noexcept;

    bool m_bKnockout;
    // Owned.
    RUV::CBasicArray<CTextFragmentParams*> m_Fragments;
};

// ---------------------------------------------------------------------------------------
// Operators

// An operator kind, the kind of its parameter record and the record it owns.
class COperatorBase {
public:
    enum TType : int32_t {
        eNone = 0, // the end of a sequence
        eSave = 1,
        eRestore = 2,
        eModifyTransform = 3,
        ePaintPath = 4,
        ePaintImage = 5,
        ePaintImageMask = 6,
        ePaintGroup = 7,
        ePaintShading = 8,
        ePaintText = 9,
    };
    enum TParamsType : int32_t {
        eParamsNone = 0,
        eParamsMatrix = 1,    // RUV::CTransformMatrix
        eParamsPath = 2,      // CPaintPathParams
        eParamsImage = 3,     // CPaintImageParams
        eParamsImageMask = 4, // CPaintImageMaskParams
        eParamsUnused = 5,    // owns nothing
        eParamsGroup = 6,     // CPaintGroupParams
        eParamsShading = 7,   // CPaintShadingParams
        eParamsText = 8,      // CPaintTextParams
    };

    COperatorBase() noexcept = default;
    COperatorBase(int32_t iType, int32_t iParamsType, void* pParams) noexcept
        : m_iType(iType), m_iParamsType(iParamsType), m_pParams(pParams)
    {
    }
    COperatorBase(COperatorBase const&) = delete;
    COperatorBase& operator=(COperatorBase const&) = delete;
    // Frees the record by its parameter kind (0, 5 and unknown kinds free nothing).
    ~COperatorBase() { Free(); }

    // The record as the type its parameter kind names; null for another kind.
    RUV::CTransformMatrix* GetMatrix() const;
    CPaintPathParams* GetPathParams() const;
    CPaintImageParams* GetImageParams() const;
    CPaintImageMaskParams* GetImageMaskParams() const;
    CPaintGroupParams* GetGroupParams() const;
    CPaintShadingParams* GetShadingParams() const;
    CPaintTextParams* GetTextParams() const;

    int32_t m_iType = eNone;
    int32_t m_iParamsType = eParamsNone;
    void* m_pParams = nullptr;

protected:
    void Free() noexcept;
    // Frees this record and takes the source's; the source is left empty.
    void TakeFrom(COperatorBase& other) noexcept;
};

class CTempOperator;

class COperator : public COperatorBase {
public:
    using COperatorBase::COperatorBase;
    COperator() noexcept = default;
    COperator(COperator&& other) noexcept { TakeFrom(other); }
    COperator(CTempOperator&& other) noexcept;
    COperator& operator=(COperator&& other) noexcept
    {
        TakeFrom(other);
        return *this;
    }
    COperator& operator=(CTempOperator&& other) noexcept;

    // Same kind, a new record with the same values: counted references shared, arrays,
    // fragments and text blocks copied. Parameter kinds 0, 5 and unknown ones copy the
    // three fields as they are.
    COperator Clone() const;

    static CTempOperator MakeSave();
    static CTempOperator MakeRestore();
    static CTempOperator MakeTransform(RUV::CTransformMatrix const& matrix);
    // Each takes over the record.
    static CTempOperator Make(CPaintPathParams* pParams);
    static CTempOperator Make(CPaintImageParams* pParams);
    static CTempOperator Make(CPaintImageMaskParams* pParams);
    static CTempOperator Make(CPaintGroupParams* pParams);
    static CTempOperator Make(CPaintShadingParams* pParams);
    static CTempOperator Make(CPaintTextParams* pParams);
};

// The form in which an operator is passed by value: moving it leaves the source as kind
// 0 with parameter kind 0, owning nothing.
class CTempOperator : public COperatorBase {
public:
    using COperatorBase::COperatorBase;
    CTempOperator() noexcept = default;
    CTempOperator(CTempOperator&& other) noexcept { TakeFrom(other); }
    CTempOperator(COperator&& other) noexcept { TakeFrom(other); }
    CTempOperator& operator=(CTempOperator&& other) noexcept
    {
        TakeFrom(other);
        return *this;
    }
};

inline COperator::COperator(CTempOperator&& other) noexcept
{
    TakeFrom(other);
}

inline COperator& COperator::operator=(CTempOperator&& other) noexcept
{
    TakeFrom(other);
    return *this;
}

} // namespace DOC
