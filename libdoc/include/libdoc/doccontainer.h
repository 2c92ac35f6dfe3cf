// The resource factory of one document of the format-neutral model. Every create
// operation returns a counted pointer to the new resource, or null when the
// implementation cannot create it; a resource created by one container is used only by
// content of the same container.
#pragma once

#include <libdoc/doccontent.h>
#include <libdoc/docgraphics.h>
#include <libdoc/docpath.h>
#include <libdoc/docresource.h>
#include <libdoc/doctext.h>

namespace DOC {

// Abstract factory built from paired methods: each public create call is a non-virtual inline
// wrapper that hands its arguments unchanged to a protected pure virtual of the same name with an
// On prefix, so an implementation supplies the On methods and callers never name them. Resources
// are built bottom-up, because a finished resource is an argument of the next: functions go into
// shadings and tint transforms, a shading into a shading pattern, a transparency group into a soft
// mask, encodings into fonts. The wrappers check nothing and take no reference on the pointers
// they pass. Virtual inheritance lets an implementation combine this interface with other
// RUV::IObject interfaces over one shared object base.
class IResourceContainer : public virtual RUV::IObject {
public:
    using TStream = RUV::IBasicStream<unsigned char>;
    using TNames = RUV::CSlice<char const* const>;
    using TFunctions = RUV::CObjectArray<IFunction*>;

    // Tells containers apart.
    void GetContainerId(RUV::CBasicString<unsigned short>& id) const { OnGetContainerId(id); }
    // Fills an identifier unique within the container; false for a resource without an
    // identity of its own.
    bool GetResourceId(IResource const* pResource, RUV::CBasicString<unsigned short>& id)
    {
        // Unlike the container's own identifier, this goes through a non-const method, so an
        // implementation may change state while answering, for instance to assign an identifier on
        // the first request. Test the result before using id: this interface does not define what
        // id holds after false.
        return OnGetResourceId(pResource, id);
    }
    // The group supplies the mask's content and must therefore exist first, made by
    // CreateTransparencyGroup of the same container. pTransfer is a function applied to the mask
    // values; iSubtype selects how they are derived from the group.
    RUV::CObjectPtr<ISoftMask> CreateSoftMask(RUV::CTransformMatrix const& matrix, ITransparencyGroup* pGroup,
                                              ISoftMask::TSubtype iSubtype, IFunction* pTransfer)
    {
        return OnCreateSoftMask(matrix, pGroup, iSubtype, pTransfer);
    }
    // The argument is the device type of IDeviceColorSpace, not the wider CColorSpace::TType. The
    // result is also typed as the interface; code that needs the conversions of CColorSpace has to
    // get to that class by its own means, since the two are sibling bases of the device spaces.
    RUV::CObjectPtr<IDeviceColorSpace> CreateDeviceColorSpace(IDeviceColorSpace::TDeviceType iType)
    {
        return OnCreateDeviceColorSpace(iType);
    }
    // pProfile carries the ICC profile data as a byte stream, and pAlternate names a space to fall
    // back on. In PDF the alternate must have as many components as the profile: a four-component
    // CMYK profile goes with a CMYK alternate, not with an RGB one.
    RUV::CObjectPtr<IICCBasedColorSpace> CreateICCBasedColorSpace(TStream* pProfile, IColorSpace* pAlternate)
    {
        return OnCreateICCBasedColorSpace(pProfile, pAlternate);
    }
    // The three CColor arguments are plain number carriers here, not colours of a space. A default
    // CColor has m_nCount 0, so the caller sets the count along with the values: a white point of
    // X, Y, Z has count 3, while the gamma of a gray space is one number and has count 1.
    RUV::CObjectPtr<ICalGrayColorSpace> CreateCalGrayColorSpace(CColor const& white, CColor const& black,
                                                                CColor const& gamma)
    {
        return OnCreateCalGrayColorSpace(white, black, gamma);
    }
    // Gamma has one exponent per component here, so three against the single one of CalGray. The
    // matrix holds nine numbers in the PDF model, mapping the decoded A, B, C to X, Y, Z. Its
    // slice has non-const elements, so a table of const doubles does not fit without a copy,
    // unlike the range of CreateLabColorSpace.
    RUV::CObjectPtr<ICalRGBColorSpace> CreateCalRGBColorSpace(RUV::CSlice<double> matrix, CColor const& white,
                                                              CColor const& black, CColor const& gamma)
    {
        return OnCreateCalRGBColorSpace(matrix, white, black, gamma);
    }
    // There is no gamma or matrix, since L*a*b* has a fixed relation to XYZ once the white point
    // is known. In PDF the range covers a* and b* alone, as minimum and maximum of each, for
    // example -128, 127, -128, 127; L* runs from 0 to 100 and is not listed.
    RUV::CObjectPtr<ILabColorSpace> CreateLabColorSpace(CColor const& white, CColor const& black,
                                                        RUV::CSlice<double const> range)
    {
        return OnCreateLabColorSpace(white, black, range);
    }
    // No entry count is passed: it follows from the table length and the base's component count. A
    // lookup of 48 bytes is 16 colours over an RGB base (48 / 3) but 12 over a CMYK base (48 / 4),
    // so the table and pBase have to be chosen together.
    RUV::CObjectPtr<IIndexedColorSpace> CreateIndexedColorSpace(RUV::CSlice<unsigned char const> lookup,
                                                                IColorSpace* pBase)
    {
        return OnCreateIndexedColorSpace(lookup, pBase);
    }
    // The space has one component, the tint, and pTintTransform turns it into a colour of
    // pAlternate. The function therefore takes one input and gives as many outputs as the
    // alternate has components, four for CMYK.
    RUV::CObjectPtr<ISeparationColorSpace> CreateSeparationColorSpace(char const* szName, IColorSpace* pAlternate,
                                                                      IFunction* pTintTransform)
    {
        return OnCreateSeparationColorSpace(szName, pAlternate, pTintTransform);
    }
    // names has one entry per component, in component order, and the tint transform takes that
    // many inputs: five names over a CMYK alternate need a function of five inputs and four
    // outputs. pProcess and processNames belong together, the names labelling the components of
    // the process space. A CColor holds at most 32 components, which bounds the number of names
    // whose colours can be expressed.
    RUV::CObjectPtr<INChannelColorSpace> CreateNChannelColorSpace(TNames names, IColorSpace* pAlternate,
                                                                  IFunction* pTintTransform, IColorSpace* pProcess,
                                                                  TNames processNames)
    {
        return OnCreateNChannelColorSpace(names, pAlternate, pTintTransform, pProcess, processNames);
    }
    // The path takes no geometry here; whatever it is to hold is added through IPath afterwards.
    RUV::CObjectPtr<IPath> CreatePath() { return OnCreatePath(); }
    // bHasId keeps the image out of the content stream.
    RUV::CObjectPtr<IImage> CreateImage(int iWidth, int iHeight, int iBitsPerComponent, IColorSpace* pColorSpace,
                                        IImageCompression* pCompression, TStream* pEncoded, TStream* pSamples,
                                        CMask* pMask, CColor const* pMatte, bool bHasId)
    {
        // pEncoded and pSamples have the same type and stand side by side, as do the three leading
        // integers, so an exchange compiles without complaint; keep this call in step with the
        // order in the declaration. pMatte is a pointer where other colours are references, which
        // lets a caller pass null for an image without a matte colour.
        return OnCreateImage(iWidth, iHeight, iBitsPerComponent, pColorSpace, pCompression, pEncoded, pSamples, pMask,
                             pMatte, bHasId);
    }
    // A mask has neither a colour space nor a bit depth because a stencil mask has one bit per
    // pixel and takes its colour from the painting state. bInverted swaps which bit value paints.
    // The three flags at the end are adjacent bools, so check their order at the call.
    RUV::CObjectPtr<IImageMask> CreateImageMask(int iWidth, int iHeight, IImageCompression* pCompression,
                                                TStream* pEncoded, TStream* pSamples, bool bInverted, bool bHasId,
                                                bool bInline)
    {
        return OnCreateImageMask(iWidth, iHeight, pCompression, pEncoded, pSamples, bInverted, bHasId, bInline);
    }
    // JPEG data describes its own size and components; what is passed is the choice of colour
    // transform, which the data does not necessarily state.
    RUV::CObjectPtr<IJpegCompression> CreateJpegCompression(IJpegCompression::TTransform iTransform)
    {
        return OnCreateJpegCompression(iTransform);
    }
    // iColors, iBitsPerComponent and iColumns describe the rows a predictor works on, and have to
    // match the data that was encoded. A row takes (colors x bits x columns + 7) / 8 bytes: 3 x 8
    // x 100 gives 300 bytes, and 1 x 1 x 10 gives 2. In PDF bEarlyChange concerns LZW alone, where
    // it decides whether the code length grows one code early.
    RUV::CObjectPtr<IGenericDataCompression> CreateGenericDataCompression(IGenericDataCompression::TType iType,
                                                                          IGenericDataCompression::TPredictor iPredictor,
                                                                          int iColors, int iBitsPerComponent,
                                                                          int iColumns, bool bEarlyChange)
    {
        return OnCreateGenericDataCompression(iType, iPredictor, iColors, iBitsPerComponent, iColumns, bEarlyChange);
    }
    // In the PDF convention the sign of iK selects the scheme: negative for Group 4, zero for
    // one-dimensional Group 3, positive for mixed one- and two-dimensional Group 3. iColumns must
    // equal the encoded row width, or the decoded rows run out of step. The row count is not
    // passed here; the image has its height.
    RUV::CObjectPtr<ICcittFaxCompression> CreateCcittFaxCompression(int iK, ICcittFaxCompression::TFlag iFlags,
                                                                    int iColumns)
    {
        return OnCreateCcittFaxCompression(iK, iFlags, iColumns);
    }
    // pGlobals holds JBIG2 segments that several images can share, kept apart from the data of
    // each image. An image that refers to such segments cannot be decoded without them.
    RUV::CObjectPtr<IJbig2Compression> CreateJbig2Compression(TStream* pGlobals)
    {
        return OnCreateJbig2Compression(pGlobals);
    }
    // Nothing is passed because a JPEG 2000 stream carries its own coding parameters.
    RUV::CObjectPtr<IJpeg2000Compression> CreateJpeg2000Compression() { return OnCreateJpeg2000Compression(); }
    // The box is given in the group's own coordinates, and matrix takes them to those of the
    // content that uses the group. The colour space is the one the group's content is blended in.
    // The result is also the pGroup of CreateSoftMask.
    RUV::CObjectPtr<ITransparencyGroup> CreateTransparencyGroup(RUV::CRect const& bbox,
                                                                RUV::CTransformMatrix const& matrix,
                                                                IColorSpace* pColorSpace,
                                                                ITransparencyGroup::TOption iOptions)
    {
        return OnCreateTransparencyGroup(bbox, matrix, pColorSpace, iOptions);
    }
    // An uncoloured pattern (bColored false) defines shape alone and gets its colour when it is
    // used for painting. The step is independent of the box: a box of 10 x 10 with a step of 12 x
    // 12 leaves gaps of 2 between the tiles, while a step of 8 x 8 makes them overlap by 2.
    RUV::CObjectPtr<ITilingPattern> CreateTilingPattern(bool bColored, ITilingPattern::TType iType,
                                                        RUV::CRect const& bbox, RUV::CTransformMatrix const& matrix,
                                                        RUV::CSize const& step)
    {
        return OnCreateTilingPattern(bColored, iType, bbox, matrix, step);
    }
    // The shading comes first, from one of the three shading methods below; this wraps it with a
    // matrix so that it can be used as a paint. One shading can be wrapped more than once with
    // different matrices.
    RUV::CObjectPtr<IShadingPattern> CreateShadingPattern(IShading* pShading, RUV::CTransformMatrix const& matrix)
    {
        return OnCreateShadingPattern(pShading, matrix);
    }
    // The three bit widths give the layout of the packed vertices in pData, so they must agree
    // with how the stream was written. With 8 flag bits, 16 per coordinate and 8 per component, a
    // vertex in RGB takes 8 + 2 x 16 + 3 x 8 = 64 bits, or 8 bytes. Lattice meshes have no flags
    // in PDF, which leaves iBitsPerFlag without effect for them.
    RUV::CObjectPtr<IMeshShading> CreateMeshShading(IMeshShading::TMeshType iType, IColorSpace* pColorSpace,
                                                    int iBitsPerCoordinate, int iBitsPerComponent, int iBitsPerFlag,
                                                    TStream* pData)
    {
        return OnCreateMeshShading(iType, pColorSpace, iBitsPerCoordinate, iBitsPerComponent, iBitsPerFlag, pData);
    }
    // Colour is a function of position, so pFunction takes two inputs, x and y. The rectangle is
    // their domain rather than an area on the page; matrix maps the domain to the coordinates in
    // which the shading is painted.
    RUV::CObjectPtr<IFunctionBasedShading> CreateFunctionBasedShading(IColorSpace* pColorSpace,
                                                                      RUV::CRect const& domain,
                                                                      RUV::CTransformMatrix const& matrix,
                                                                      IFunction* pFunction)
    {
        return OnCreateFunctionBasedShading(pColorSpace, domain, matrix, pFunction);
    }
    // One method serves gradients between points and between circles; the radii have meaning for
    // circles. Position runs from dDomainStart at start to dDomainEnd at end and is the input of
    // pFunction: with a domain of 2 to 4, a quarter of the way gives 2 + 0.25 x 2 = 2.5. The
    // function's domain has to cover that interval. The extend flags continue the end colours
    // beyond start and end.
    RUV::CObjectPtr<IGradientShading> CreateGradientShading(IGradientShading::TType iType, IColorSpace* pColorSpace,
                                                            IFunction* pFunction, RUV::CPoint const& start,
                                                            RUV::CPoint const& end, double dStartRadius,
                                                            double dEndRadius, double dDomainStart,
                                                            double dDomainEnd, bool bExtendStart, bool bExtendEnd)
    {
        return OnCreateGradientShading(iType, pColorSpace, pFunction, start, end, dStartRadius, dEndRadius,
                                       dDomainStart, dDomainEnd, bExtendStart, bExtendEnd);
    }
    // The name is a string of 16-bit units, unlike the 8-bit names of encodings and glyph
    // procedures. bEmbedded is passed separately from pFontFile, so having a font program at hand
    // and marking the font as embedded are two decisions.
    RUV::CObjectPtr<ISimpleStreamFont> CreateSimpleFont(unsigned short const* szName, CFontMetrics const& metrics,
                                                        ISimpleEncoding* pEncoding, IToUnicode* pToUnicode,
                                                        IStreamFont::TFormat iFormat, TStream* pFontFile,
                                                        CGlyphMetrics<double> const& widths, bool bEmbedded)
    {
        return OnCreateSimpleFont(szName, metrics, pEncoding, pToUnicode, iFormat, pFontFile, widths, bEmbedded);
    }
    // Text in this font is mapped by pEncoding from codes to CIDs, and cidToGid then maps a CID to
    // a glyph index: if entry 5 holds 12, CID 5 draws glyph 12. Widths and vertical metrics go by
    // CID in PDF, not by glyph index. info is a non-const reference, so it needs a named object,
    // and the implementation is free to modify it.
    RUV::CObjectPtr<ICidKeyedStreamFont> CreateCidFont(unsigned short const* szName, CFontMetrics const& metrics,
                                                       ICmapEncoding* pEncoding, IToUnicode* pToUnicode,
                                                       IStreamFont::TFormat iFormat, TStream* pFontFile,
                                                       CGlyphMetrics<double> const& widths,
                                                       CGlyphMetrics<CVerticalGlyphMetric> const& verticalMetrics,
                                                       CCidSystemInfo& info, RUV::CSlice<unsigned short const> cidToGid,
                                                       bool bEmbedded)
    {
        return OnCreateCidFont(szName, metrics, pEncoding, pToUnicode, iFormat, pFontFile, widths, verticalMetrics,
                               info, cidToGid, bEmbedded);
    }
    // There is no font file or format, since the glyphs are content streams made by
    // CreateCharProc. matrix takes glyph units to text units: with a scale of 0.001 a width of 500
    // becomes 0.5. Box and widths are therefore in the glyph units that this matrix defines.
    RUV::CObjectPtr<IType3Font> CreateType3Font(unsigned short const* szName, CFontMetrics const& metrics,
                                                ISimpleEncoding* pEncoding, IToUnicode* pToUnicode,
                                                CGlyphMetrics<double> const& widths, RUV::CRect const& bbox,
                                                RUV::CTransformMatrix const& matrix)
    {
        return OnCreateType3Font(szName, metrics, pEncoding, pToUnicode, widths, bbox, matrix);
    }
    // No font is passed, so this call alone does not attach the glyph to one. In PDF the name is
    // what ties a glyph procedure to a code, through the font's encoding, and has to match there
    // exactly. As with tiling patterns, a glyph that is not coloured takes its colour from the
    // text being painted.
    RUV::CObjectPtr<ICharProc> CreateCharProc(char const* szName, bool bColored, double dWidth,
                                              RUV::CRect const& bbox)
    {
        return OnCreateCharProc(szName, bColored, dWidth, bbox);
    }
    // pCMap maps character codes to Unicode for extraction and search and has no influence on
    // which glyphs are drawn. pBase is a mapping that this one builds on.
    RUV::CObjectPtr<IToUnicode> CreateToUnicode(TStream* pCMap, IToUnicode* pBase)
    {
        return OnCreateToUnicode(pCMap, pBase);
    }
    // The return type matters: CreateDifferenceEncoding accepts just this kind as its base, so
    // differences cannot be stacked on another difference encoding.
    RUV::CObjectPtr<IPredefinedSimpleEncoding> CreatePredefinedSimpleEncoding(IPredefinedSimpleEncoding::TType iType)
    {
        return OnCreatePredefinedSimpleEncoding(iType);
    }
    // 256 names; a null or empty name keeps the base encoding's.
    RUV::CObjectPtr<IDifferenceEncoding> CreateDifferenceEncoding(char const* const* ppNames,
                                                                  IPredefinedSimpleEncoding* pBase)
    {
        // The array travels as a bare pointer with no length, so it must really have 256 entries,
        // indexed by character code. With "Alpha" at index 65 and null at 66, code 65 selects
        // Alpha and code 66 keeps the name of pBase.
        return OnCreateDifferenceEncoding(ppNames, pBase);
    }
    // No writing mode is passed, because a predefined CMap has its own: names ending in H are
    // horizontal and those ending in V vertical, as in Identity-H and Identity-V.
    RUV::CObjectPtr<IStandardCmapEncoding> CreateStandardCmapEncoding(char const* szName, CCidSystemInfo& info)
    {
        return OnCreateStandardCmapEncoding(szName, info);
    }
    // For a CMap supplied as a stream the writing mode is an explicit argument, unlike
    // CreateStandardCmapEncoding. pBase is an encoding whose mappings this one extends, and may
    // itself be a standard or an embedded one since both are CMap encodings.
    RUV::CObjectPtr<ICustomCmapEncoding> CreateEmbeddedCMapEncoding(char const* szName, TStream* pCMap,
                                                                    ICmapEncoding* pBase, TWritingMode iMode,
                                                                    CCidSystemInfo& info)
    {
        return OnCreateEmbeddedCMapEncoding(szName, pCMap, pBase, iMode, info);
    }
    // Bounds come as separate lower and upper slices, not as interleaved pairs: the domain 0 1 0
    // 255 is lower {0, 0} and upper {1, 255}. Domain, size and encode have one entry per input,
    // range and decode one per output. The stream needs the product of the sizes times outputs
    // times bits: sizes {2, 3} with 3 outputs of 8 bits make 18 bytes.
    RUV::CObjectPtr<ISampledFunction> CreateSampledFunction(RUV::CSlice<double> domainLower,
                                                            RUV::CSlice<double> domainUpper,
                                                            RUV::CSlice<double> rangeLower,
                                                            RUV::CSlice<double> rangeUpper, RUV::CSlice<int> size,
                                                            int iBitsPerSample,
                                                            ISampledFunction::TInterpolationOrder iOrder,
                                                            RUV::CSlice<double> encodeLower,
                                                            RUV::CSlice<double> encodeUpper,
                                                            RUV::CSlice<double> decodeLower,
                                                            RUV::CSlice<double> decodeUpper, TStream* pSamples)
    {
        return OnCreateSampledFunction(domainLower, domainUpper, rangeLower, rangeUpper, size, iBitsPerSample, iOrder,
                                       encodeLower, encodeUpper, decodeLower, decodeUpper, pSamples);
    }
    // The function has one input, and output j is c0[j] + x^dExponent x (c1[j] - c0[j]), so c0 and
    // c1 need equal lengths. With c0 0.2, c1 1.0 and exponent 2, x = 0.5 gives 0.2 + 0.25 x 0.8 =
    // 0.4.
    RUV::CObjectPtr<IExponentialFunction> CreateExponentialFunction(RUV::CSlice<double> domainLower,
                                                                    RUV::CSlice<double> domainUpper,
                                                                    RUV::CSlice<double> rangeLower,
                                                                    RUV::CSlice<double> rangeUpper,
                                                                    RUV::CSlice<double> c0, RUV::CSlice<double> c1,
                                                                    double dExponent)
    {
        return OnCreateExponentialFunction(domainLower, domainUpper, rangeLower, rangeUpper, c0, c1, dExponent);
    }
    // k functions need k - 1 ascending bounds inside the domain and k encode pairs. With domain 0
    // to 1, one bound at 0.5 and encode 0 to 1 for both, x = 0.75 falls to the second function,
    // which receives (0.75 - 0.5) / (1 - 0.5) = 0.5. The functions must agree in their number of
    // outputs.
    RUV::CObjectPtr<IStitchingFunction> CreateStitchingFunction(RUV::CSlice<double> domainLower,
                                                                RUV::CSlice<double> domainUpper,
                                                                RUV::CSlice<double> rangeLower,
                                                                RUV::CSlice<double> rangeUpper,
                                                                TFunctions const& functions,
                                                                RUV::CSlice<double> bounds,
                                                                RUV::CSlice<double> encodeLower,
                                                                RUV::CSlice<double> encodeUpper)
    {
        return OnCreateStitchingFunction(domainLower, domainUpper, rangeLower, rangeUpper, functions, bounds,
                                         encodeLower, encodeUpper);
    }
    // The range is needed here, not just a clamp: its length tells how many values the program
    // leaves as outputs, as the domain's length tells how many it receives.
    RUV::CObjectPtr<IPostScriptFunction> CreatePostScriptFunction(RUV::CSlice<double> domainLower,
                                                                  RUV::CSlice<double> domainUpper,
                                                                  RUV::CSlice<double> rangeLower,
                                                                  RUV::CSlice<double> rangeUpper, TStream* pProgram)
    {
        return OnCreatePostScriptFunction(domainLower, domainUpper, rangeLower, rangeUpper, pProgram);
    }
    // One function per output component.
    RUV::CObjectPtr<IArrayFunction> CreateArrayFunction(TFunctions const& functions)
    {
        // Position in the array is the output component, so the order matters: for an RGB shading,
        // three functions with one output each, for red, green and blue. They all receive the same
        // input.
        return OnCreateArrayFunction(functions);
    }
    // The container is complete; pending objects are written.
    void Finalize() { OnFinalize(); }

protected:
    // Protected, so a delete through a pointer to this interface does not compile; the lifetime is
    // governed by the counted pointers.
    ~IResourceContainer() = default;
    virtual void OnGetContainerId(RUV::CBasicString<unsigned short>& id) const = 0;
    // Non-const in the same way as its wrapper; an implementation that numbers resources on demand
    // relies on that.
    virtual bool OnGetResourceId(IResource const* pResource, RUV::CBasicString<unsigned short>& id) = 0;
    // From here on, the pointers an implementation receives are borrowed for the call as far as
    // the wrappers are concerned. One that stores such an object in the new resource has to hold a
    // reference of its own.
    virtual RUV::CObjectPtr<ISoftMask> OnCreateSoftMask(RUV::CTransformMatrix const& matrix,
                                                        ITransparencyGroup* pGroup, ISoftMask::TSubtype iSubtype,
                                                        IFunction* pTransfer) = 0;
    virtual RUV::CObjectPtr<IDeviceColorSpace> OnCreateDeviceColorSpace(IDeviceColorSpace::TDeviceType iType) = 0;
    virtual RUV::CObjectPtr<IICCBasedColorSpace> OnCreateICCBasedColorSpace(TStream* pProfile,
                                                                            IColorSpace* pAlternate) = 0;
    virtual RUV::CObjectPtr<ICalGrayColorSpace> OnCreateCalGrayColorSpace(CColor const& white, CColor const& black,
                                                                          CColor const& gamma) = 0;
    virtual RUV::CObjectPtr<ICalRGBColorSpace> OnCreateCalRGBColorSpace(RUV::CSlice<double> matrix,
                                                                        CColor const& white, CColor const& black,
                                                                        CColor const& gamma) = 0;
    virtual RUV::CObjectPtr<ILabColorSpace> OnCreateLabColorSpace(CColor const& white, CColor const& black,
                                                                  RUV::CSlice<double const> range) = 0;
    virtual RUV::CObjectPtr<IIndexedColorSpace> OnCreateIndexedColorSpace(RUV::CSlice<unsigned char const> lookup,
                                                                          IColorSpace* pBase) = 0;
    virtual RUV::CObjectPtr<ISeparationColorSpace> OnCreateSeparationColorSpace(char const* szName,
                                                                                IColorSpace* pAlternate,
                                                                                IFunction* pTintTransform) = 0;
    virtual RUV::CObjectPtr<INChannelColorSpace> OnCreateNChannelColorSpace(TNames names, IColorSpace* pAlternate,
                                                                            IFunction* pTintTransform,
                                                                            IColorSpace* pProcess,
                                                                            TNames processNames) = 0;
    virtual RUV::CObjectPtr<IPath> OnCreatePath() = 0;
    // Changing the signature of a method in this section means changing its wrapper and every
    // implementation together. Parameters of like type that are merely reordered would still
    // compile and arrive in the wrong places.
    virtual RUV::CObjectPtr<IImage> OnCreateImage(int iWidth, int iHeight, int iBitsPerComponent,
                                                  IColorSpace* pColorSpace, IImageCompression* pCompression,
                                                  TStream* pEncoded, TStream* pSamples, CMask* pMask,
                                                  CColor const* pMatte, bool bHasId) = 0;
    virtual RUV::CObjectPtr<IImageMask> OnCreateImageMask(int iWidth, int iHeight, IImageCompression* pCompression,
                                                          TStream* pEncoded, TStream* pSamples, bool bInverted,
                                                          bool bHasId, bool bInline) = 0;
    virtual RUV::CObjectPtr<IJpegCompression> OnCreateJpegCompression(IJpegCompression::TTransform iTransform) = 0;
    virtual RUV::CObjectPtr<IGenericDataCompression> OnCreateGenericDataCompression(
        IGenericDataCompression::TType iType, IGenericDataCompression::TPredictor iPredictor, int iColors,
        int iBitsPerComponent, int iColumns, bool bEarlyChange) = 0;
    virtual RUV::CObjectPtr<ICcittFaxCompression> OnCreateCcittFaxCompression(int iK,
                                                                              ICcittFaxCompression::TFlag iFlags,
                                                                              int iColumns) = 0;
    virtual RUV::CObjectPtr<IJbig2Compression> OnCreateJbig2Compression(TStream* pGlobals) = 0;
    virtual RUV::CObjectPtr<IJpeg2000Compression> OnCreateJpeg2000Compression() = 0;
    virtual RUV::CObjectPtr<ITransparencyGroup> OnCreateTransparencyGroup(RUV::CRect const& bbox,
                                                                          RUV::CTransformMatrix const& matrix,
                                                                          IColorSpace* pColorSpace,
                                                                          ITransparencyGroup::TOption iOptions) = 0;
    virtual RUV::CObjectPtr<ITilingPattern> OnCreateTilingPattern(bool bColored, ITilingPattern::TType iType,
                                                                  RUV::CRect const& bbox,
                                                                  RUV::CTransformMatrix const& matrix,
                                                                  RUV::CSize const& step) = 0;
    virtual RUV::CObjectPtr<IShadingPattern> OnCreateShadingPattern(IShading* pShading,
                                                                    RUV::CTransformMatrix const& matrix) = 0;
    virtual RUV::CObjectPtr<IMeshShading> OnCreateMeshShading(IMeshShading::TMeshType iType, IColorSpace* pColorSpace,
                                                              int iBitsPerCoordinate, int iBitsPerComponent,
                                                              int iBitsPerFlag, TStream* pData) = 0;
    virtual RUV::CObjectPtr<IFunctionBasedShading> OnCreateFunctionBasedShading(IColorSpace* pColorSpace,
                                                                                RUV::CRect const& domain,
                                                                                RUV::CTransformMatrix const& matrix,
                                                                                IFunction* pFunction) = 0;
    virtual RUV::CObjectPtr<IGradientShading> OnCreateGradientShading(IGradientShading::TType iType,
                                                                      IColorSpace* pColorSpace, IFunction* pFunction,
                                                                      RUV::CPoint const& start, RUV::CPoint const& end,
                                                                      double dStartRadius, double dEndRadius,
                                                                      double dDomainStart, double dDomainEnd,
                                                                      bool bExtendStart, bool bExtendEnd) = 0;
    virtual RUV::CObjectPtr<ISimpleStreamFont> OnCreateSimpleFont(unsigned short const* szName,
                                                                  CFontMetrics const& metrics,
                                                                  ISimpleEncoding* pEncoding, IToUnicode* pToUnicode,
                                                                  IStreamFont::TFormat iFormat, TStream* pFontFile,
                                                                  CGlyphMetrics<double> const& widths,
                                                                  bool bEmbedded) = 0;
    virtual RUV::CObjectPtr<ICidKeyedStreamFont> OnCreateCidFont(
        unsigned short const* szName, CFontMetrics const& metrics, ICmapEncoding* pEncoding, IToUnicode* pToUnicode,
        IStreamFont::TFormat iFormat, TStream* pFontFile, CGlyphMetrics<double> const& widths,
        CGlyphMetrics<CVerticalGlyphMetric> const& verticalMetrics, CCidSystemInfo& info,
        RUV::CSlice<unsigned short const> cidToGid, bool bEmbedded) = 0;
    virtual RUV::CObjectPtr<IType3Font> OnCreateType3Font(unsigned short const* szName, CFontMetrics const& metrics,
                                                          ISimpleEncoding* pEncoding, IToUnicode* pToUnicode,
                                                          CGlyphMetrics<double> const& widths, RUV::CRect const& bbox,
                                                          RUV::CTransformMatrix const& matrix) = 0;
    virtual RUV::CObjectPtr<ICharProc> OnCreateCharProc(char const* szName, bool bColored, double dWidth,
                                                        RUV::CRect const& bbox) = 0;
    virtual RUV::CObjectPtr<IToUnicode> OnCreateToUnicode(TStream* pCMap, IToUnicode* pBase) = 0;
    virtual RUV::CObjectPtr<IPredefinedSimpleEncoding> OnCreatePredefinedSimpleEncoding(
        IPredefinedSimpleEncoding::TType iType) = 0;
    virtual RUV::CObjectPtr<IDifferenceEncoding> OnCreateDifferenceEncoding(char const* const* ppNames,
                                                                            IPredefinedSimpleEncoding* pBase) = 0;
    virtual RUV::CObjectPtr<IStandardCmapEncoding> OnCreateStandardCmapEncoding(char const* szName,
                                                                                CCidSystemInfo& info) = 0;
    virtual RUV::CObjectPtr<ICustomCmapEncoding> OnCreateEmbeddedCMapEncoding(char const* szName, TStream* pCMap,
                                                                              ICmapEncoding* pBase,
                                                                              TWritingMode iMode,
                                                                              CCidSystemInfo& info) = 0;
    // Eight slices of doubles pass through here, none distinguishable by type. Their order is
    // lower before upper, with domain and range ahead of the sample layout and encode and decode
    // after it.
    virtual RUV::CObjectPtr<ISampledFunction> OnCreateSampledFunction(
        RUV::CSlice<double> domainLower, RUV::CSlice<double> domainUpper, RUV::CSlice<double> rangeLower,
        RUV::CSlice<double> rangeUpper, RUV::CSlice<int> size, int iBitsPerSample,
        ISampledFunction::TInterpolationOrder iOrder, RUV::CSlice<double> encodeLower, RUV::CSlice<double> encodeUpper,
        RUV::CSlice<double> decodeLower, RUV::CSlice<double> decodeUpper, TStream* pSamples) = 0;
    virtual RUV::CObjectPtr<IExponentialFunction> OnCreateExponentialFunction(
        RUV::CSlice<double> domainLower, RUV::CSlice<double> domainUpper, RUV::CSlice<double> rangeLower,
        RUV::CSlice<double> rangeUpper, RUV::CSlice<double> c0, RUV::CSlice<double> c1, double dExponent) = 0;
    virtual RUV::CObjectPtr<IStitchingFunction> OnCreateStitchingFunction(
        RUV::CSlice<double> domainLower, RUV::CSlice<double> domainUpper, RUV::CSlice<double> rangeLower,
        RUV::CSlice<double> rangeUpper, TFunctions const& functions, RUV::CSlice<double> bounds,
        RUV::CSlice<double> encodeLower, RUV::CSlice<double> encodeUpper) = 0;
    virtual RUV::CObjectPtr<IPostScriptFunction> OnCreatePostScriptFunction(RUV::CSlice<double> domainLower,
                                                                            RUV::CSlice<double> domainUpper,
                                                                            RUV::CSlice<double> rangeLower,
                                                                            RUV::CSlice<double> rangeUpper,
                                                                            TStream* pProgram) = 0;
    virtual RUV::CObjectPtr<IArrayFunction> OnCreateArrayFunction(TFunctions const& functions) = 0;
    // Returns nothing, so a failure while pending objects are written cannot be reported through a
    // result. A class that also has another base with a virtual void OnFinalize(), as one of
    // CColorSpace's bases does, overrides both with a single function, and that function must then
    // serve both callers.
    virtual void OnFinalize() = 0;
};

// Defined here because the returned pointer type needs IResourceContainer, which is complete from
// this point on, while the content header is included above and cannot include this one in turn.
// Code that calls GetResourceContainer must include this header to have the definition; inline
// allows it to appear in many translation units.
inline RUV::CObjectPtr<IResourceContainer> IContentStream::GetResourceContainer()
{
    return OnGetResourceContainer();
}

} // namespace DOC
