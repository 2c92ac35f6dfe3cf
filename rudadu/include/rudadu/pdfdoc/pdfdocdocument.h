// A PDF document seen through the format-neutral interfaces: DOC::IDocument (pages,
// metadata) and DOC::IResourceContainer (the factory of new resources). It is at the same
// time a document under construction (PDF::CCreator), so everything a format-neutral
// producer asks for is written into its file, and it holds the wrapper caches through
// which the objects of its file are seen as format-neutral resources (CResources).
//
// The document is held through counted pointers; pages, extractors, generators and
// wrappers it hands out keep a plain pointer to it, so it must outlive them. Its reports
// go to the error-context plug given at construction, into which owners plug their own
// context around calls. One thread uses a document and what it hands out at a time.
#pragma once

#include <rudadu/pdfdoc/pdfdocresources.h>

#include <rudadu/content/pdfresources.h>
#include <rudadu/creator/pdfcreator.h>
#include <rudadu/syntax/pdfstring.h>

#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvobject.h>
#include <duzuru/core/ruvstream.h>
#include <duzuru/core/ruvstring.h>
#include <duzuru/system/ruvuuid.h>

#include <libdoc/doccontainer.h>
#include <libdoc/doccontent.h>

#include <vector>

namespace PDFDOC {

class CPage;

// Holds the document's plug from before the creator is built until after it is gone: the
// creator and its file report through the plug up to the end of their destruction.
class CErrorContextPlugHolder {
protected:
    explicit CErrorContextPlugHolder(RUV::CErrorContextPlug* pPlug);
    ~CErrorContextPlugHolder();

    RUV::CObjectPtr<RUV::CErrorContextPlug> m_pPlug;
};

class CDocument : private CErrorContextPlugHolder,
                  public PDF::CCreator,
                  public CResources,
                  public RUV::CObject,
                  public DOC::IDocument,
                  public DOC::IResourceContainer {
public:
    using TStream = RUV::IBasicStream<unsigned char>;
    // The PDF document's empty forms and the resources' form wrappers, both by their name.
    using PDF::CDocument::CreateForm;
    using CResources::CreateForm;

    // Reports go to the plug (a reference is taken; null makes a plug of its own).
    explicit CDocument(RUV::CErrorContextPlug* pPlug);
    // Releases the glyph-procedure resources, the container id, then the cached
    // wrappers, then the creator, then the plug.
    ~CDocument() override;

    using RUV::CObject::AddRef;
    using RUV::CObject::IsValid;
    using RUV::CObject::Release;

    // Opens the stream read-only; bOpenCollectionDocument opens a portfolio's initial
    // document in place of its cover. Throws a RUV::CError with the context's last error
    // code (0 without a context) when the file cannot be opened.
    static RUV::CObjectPtr<CDocument> Open(TStream* pStream, PDF::CTextString const& password,
                                           RUV::IErrorContext* pContext, bool bOpenCollectionDocument);
    // The same with an FDF or XFDF stream (may be null) merged in.
    static RUV::CObjectPtr<CDocument> OpenPdfAndFdf(TStream* pPdf, TStream* pFdf, PDF::CTextString const& password,
                                                    RUV::IErrorContext* pContext, bool bOpenCollectionDocument);
    // A new empty, unencrypted document written to the stream; empty when the output
    // cannot be started (the cause went to the context).
    static RUV::CObjectPtr<CDocument> Create(RUV::CObjectPtr<TStream> const& pOutput, RUV::IErrorContext* pContext);

    // Page n (from 1) as a new page object on every call; empty outside 1 to the count.
    RUV::CObjectPtr<CPage> GetPage(int nPage);
    // With a new reference.
    RUV::CObjectPtr<RUV::CErrorContextPlug> GetErrorContextPlug() const;

    // The resource dictionary all glyph procedures the document creates share; over no
    // dictionary until EnsureCharProcResources.
    PDF::CResources& GetCharProcResources() noexcept { return m_CharProcResources; }
    // Makes the shared dictionary when there is none yet (a new indirect object with an
    // empty dictionary, locked in memory until Finalize stores it); false without a file.
    bool EnsureCharProcResources();

    // Both interfaces end here.
    void Finalize() { OnFinalize(); }

    // Matte placeholders that never got a value are written as null first: the images
    // that refer to them are written already, and an object that is never written would
    // leave the reference dangling.
    bool Flush() override;
    bool Close() override;
    // --- What the font factories write besides the font dictionaries ------------------
    // The value by which a Type 0 font or an embedded CMap refers to a CMap encoding: a
    // new name for a predefined CMap, the stream of an embedded one of this file; empty
    // for null, for another kind or for a stream of another file (logged).
    using CResources::CreateCmapEncoding;
    PDF::CObjectPtr CreateCmapEncoding(DOC::ICmapEncoding* pEncoding);
    // The width entries of a simple or Type 3 font: MissingWidth (the default) in the
    // descriptor, then Widths, FirstChar and LastChar in the font from the table's one
    // explicit range, which must end at code 255 at the latest. Other tables are logged
    // and refused (false); the descriptor keeps its MissingWidth. Either object may be
    // null: its entries are then left out.
    static bool SetSimpleFontWidths(DOC::CGlyphMetrics<double> const& widths, PDF::CObjectPtr const& pFont,
                                    PDF::CObjectPtr const& pDescriptor);
    // DW and W (always), DW2 unless the vertical default is [880 -1000], W2 when the
    // vertical table has ranges, into a CIDFont dictionary (may be null); one PDF range
    // per table range, in the table's order. Always true.
    static bool SetCidGlyphMetrics(PDF::CObjectPtr const& pFont, DOC::CGlyphMetrics<double> const& widths,
                                   DOC::CGlyphMetrics<DOC::CVerticalGlyphMetric> const& verticalMetrics);

    // --- Font creation -----------------------------------------------------------------
    // Each call writes new objects (nothing is cached) and hands back a wrapper over the
    // PDF font read from them. The encodings and ToUnicode maps must be wrappers of this
    // layer; the program stream is read only when embedded. Throws RUV::CError 0x8030FFFF
    // when the written dictionary gives no PDF font of its kind or the program cannot be
    // read; what was written before stays in the file unreferenced.
    // The descriptor of the metrics, named as given (a null name is the empty name).
    PDF::CObjectPtr CreateFontDescriptor(unsigned short const* szName, DOC::CFontMetrics const& metrics);
    // Type1 or TrueType (formats 2 and 4) with FontFile, FontFile2 or FontFile3 by
    // format; empty when the widths are refused.
    RUV::CObjectPtr<DOC::ISimpleStreamFont> CreateSimpleFont(unsigned short const* szName,
                                                             DOC::CFontMetrics const& metrics,
                                                             DOC::ISimpleEncoding* pEncoding,
                                                             DOC::IToUnicode* pToUnicode,
                                                             DOC::IStreamFont::TFormat iFormat, TStream* pFontFile,
                                                             DOC::CGlyphMetrics<double> const& widths, bool bEmbedded);
    // A Type 0 font over one CIDFontType0 or CIDFontType2 (formats 2 and 4) descendant;
    // CIDToGIDMap only for an embedded CIDFontType2.
    RUV::CObjectPtr<DOC::ICidKeyedStreamFont> CreateCidFont(
        unsigned short const* szName, DOC::CFontMetrics const& metrics, DOC::ICmapEncoding* pEncoding,
        DOC::IToUnicode* pToUnicode, DOC::IStreamFont::TFormat iFormat, TStream* pFontFile,
        DOC::CGlyphMetrics<double> const& widths,
        DOC::CGlyphMetrics<DOC::CVerticalGlyphMetric> const& verticalMetrics, DOC::CCidSystemInfo& info,
        RUV::CSlice<unsigned short const> cidToGid, bool bEmbedded);
    // Without CharProcs (glyph procedures are added to the wrapper); its Resources are the
    // glyph-procedure resources; empty when the widths are refused.
    using CResources::CreateType3Font;
    using PDF::CCreator::CreateType3Font;
    RUV::CObjectPtr<DOC::IType3Font> CreateType3Font(unsigned short const* szName, DOC::CFontMetrics const& metrics,
                                                     DOC::ISimpleEncoding* pEncoding, DOC::IToUnicode* pToUnicode,
                                                     DOC::CGlyphMetrics<double> const& widths, RUV::CRect const& bbox,
                                                     RUV::CTransformMatrix const& matrix);
    PDF::CObjectPtr CreateCidSystemInfo(DOC::CCidSystemInfo& info);
    // The name Identity for an empty map, else a new stream of two bytes per CID, high
    // byte first.
    PDF::CObjectPtr CreateCidToGidMap(RUV::CSlice<unsigned short const> map);

protected:
    // Slots in this order.
    bool OnIsValid() const override;
    RUV::CObjectPtr<DOC::IExtractor<RUV::CObjectPtr<DOC::IPage>>> OnGetPageExtractor(
        RUV::IErrorContext* pContext) override;
    RUV::CObjectPtr<DOC::IPage> OnAppendNewPage(RUV::CRect const& mediaBox) override;
    RUV::CObjectPtr<DOC::IExtractor<DOC::CMetadataEntry>> OnGetMetadataExtractor(
        RUV::IErrorContext* pContext) override;
    RUV::CObjectPtr<DOC::IGenerator<DOC::CMetadataEntry>> OnGetMetadataGenerator(
        RUV::IErrorContext* pContext) override;
    void OnFinalize() override;
    bool OnGetResourceId(DOC::IResource const* pResource, RUV::CBasicString<unsigned short>& id) override;
    void OnGetContainerId(RUV::CBasicString<unsigned short>& id) const override;
    RUV::CObjectPtr<DOC::ISoftMask> OnCreateSoftMask(RUV::CTransformMatrix const& matrix,
                                                     DOC::ITransparencyGroup* pGroup,
                                                     DOC::ISoftMask::TSubtype iSubtype,
                                                     DOC::IFunction* pTransfer) override;
    RUV::CObjectPtr<DOC::IDeviceColorSpace> OnCreateDeviceColorSpace(
        DOC::IDeviceColorSpace::TDeviceType iType) override;
    RUV::CObjectPtr<DOC::IICCBasedColorSpace> OnCreateICCBasedColorSpace(TStream* pProfile,
                                                                         DOC::IColorSpace* pAlternate) override;
    RUV::CObjectPtr<DOC::ICalGrayColorSpace> OnCreateCalGrayColorSpace(DOC::CColor const& white,
                                                                       DOC::CColor const& black,
                                                                       DOC::CColor const& gamma) override;
    RUV::CObjectPtr<DOC::ICalRGBColorSpace> OnCreateCalRGBColorSpace(RUV::CSlice<double> matrix,
                                                                     DOC::CColor const& white,
                                                                     DOC::CColor const& black,
                                                                     DOC::CColor const& gamma) override;
    RUV::CObjectPtr<DOC::ILabColorSpace> OnCreateLabColorSpace(DOC::CColor const& white, DOC::CColor const& black,
                                                               RUV::CSlice<double const> range) override;
    RUV::CObjectPtr<DOC::IIndexedColorSpace> OnCreateIndexedColorSpace(RUV::CSlice<unsigned char const> lookup,
                                                                       DOC::IColorSpace* pBase) override;
    RUV::CObjectPtr<DOC::ISeparationColorSpace> OnCreateSeparationColorSpace(char const* szName,
                                                                             DOC::IColorSpace* pAlternate,
                                                                             DOC::IFunction* pTintTransform) override;
    RUV::CObjectPtr<DOC::INChannelColorSpace> OnCreateNChannelColorSpace(TNames names, DOC::IColorSpace* pAlternate,
                                                                         DOC::IFunction* pTintTransform,
                                                                         DOC::IColorSpace* pProcess,
                                                                         TNames processNames) override;
    RUV::CObjectPtr<DOC::IPath> OnCreatePath() override;
    RUV::CObjectPtr<DOC::IImage> OnCreateImage(int iWidth, int iHeight, int iBitsPerComponent,
                                               DOC::IColorSpace* pColorSpace, DOC::IImageCompression* pCompression,
                                               TStream* pEncoded, TStream* pSamples, DOC::CMask* pMask,
                                               DOC::CColor const* pMatte, bool bHasId) override;
    RUV::CObjectPtr<DOC::IImageMask> OnCreateImageMask(int iWidth, int iHeight, DOC::IImageCompression* pCompression,
                                                       TStream* pEncoded, TStream* pSamples, bool bInverted,
                                                       bool bHasId, bool bInline) override;
    RUV::CObjectPtr<DOC::IJpegCompression> OnCreateJpegCompression(
        DOC::IJpegCompression::TTransform iTransform) override;
    RUV::CObjectPtr<DOC::IGenericDataCompression> OnCreateGenericDataCompression(
        DOC::IGenericDataCompression::TType iType, DOC::IGenericDataCompression::TPredictor iPredictor, int iColors,
        int iBitsPerComponent, int iColumns, bool bEarlyChange) override;
    RUV::CObjectPtr<DOC::ICcittFaxCompression> OnCreateCcittFaxCompression(int iK,
                                                                           DOC::ICcittFaxCompression::TFlag iFlags,
                                                                           int iColumns) override;
    RUV::CObjectPtr<DOC::IJbig2Compression> OnCreateJbig2Compression(TStream* pGlobals) override;
    RUV::CObjectPtr<DOC::IJpeg2000Compression> OnCreateJpeg2000Compression() override;
    RUV::CObjectPtr<DOC::ITransparencyGroup> OnCreateTransparencyGroup(
        RUV::CRect const& bbox, RUV::CTransformMatrix const& matrix, DOC::IColorSpace* pColorSpace,
        DOC::ITransparencyGroup::TOption iOptions) override;
    RUV::CObjectPtr<DOC::ITilingPattern> OnCreateTilingPattern(bool bColored, DOC::ITilingPattern::TType iType,
                                                               RUV::CRect const& bbox,
                                                               RUV::CTransformMatrix const& matrix,
                                                               RUV::CSize const& step) override;
    RUV::CObjectPtr<DOC::IShadingPattern> OnCreateShadingPattern(DOC::IShading* pShading,
                                                                 RUV::CTransformMatrix const& matrix) override;
    RUV::CObjectPtr<DOC::IMeshShading> OnCreateMeshShading(DOC::IMeshShading::TMeshType iType,
                                                           DOC::IColorSpace* pColorSpace, int iBitsPerCoordinate,
                                                           int iBitsPerComponent, int iBitsPerFlag,
                                                           TStream* pData) override;
    RUV::CObjectPtr<DOC::IFunctionBasedShading> OnCreateFunctionBasedShading(DOC::IColorSpace* pColorSpace,
                                                                             RUV::CRect const& domain,
                                                                             RUV::CTransformMatrix const& matrix,
                                                                             DOC::IFunction* pFunction) override;
    RUV::CObjectPtr<DOC::IGradientShading> OnCreateGradientShading(
        DOC::IGradientShading::TType iType, DOC::IColorSpace* pColorSpace, DOC::IFunction* pFunction,
        RUV::CPoint const& start, RUV::CPoint const& end, double dStartRadius, double dEndRadius,
        double dDomainStart, double dDomainEnd, bool bExtendStart, bool bExtendEnd) override;
    RUV::CObjectPtr<DOC::IToUnicode> OnCreateToUnicode(TStream* pCMap, DOC::IToUnicode* pBase) override;
    RUV::CObjectPtr<DOC::IPredefinedSimpleEncoding> OnCreatePredefinedSimpleEncoding(
        DOC::IPredefinedSimpleEncoding::TType iType) override;
    RUV::CObjectPtr<DOC::IDifferenceEncoding> OnCreateDifferenceEncoding(
        char const* const* ppNames, DOC::IPredefinedSimpleEncoding* pBase) override;
    RUV::CObjectPtr<DOC::IStandardCmapEncoding> OnCreateStandardCmapEncoding(char const* szName,
                                                                             DOC::CCidSystemInfo& info) override;
    RUV::CObjectPtr<DOC::ICustomCmapEncoding> OnCreateEmbeddedCMapEncoding(char const* szName, TStream* pCMap,
                                                                           DOC::ICmapEncoding* pBase,
                                                                           DOC::TWritingMode iMode,
                                                                           DOC::CCidSystemInfo& info) override;
    RUV::CObjectPtr<DOC::ISimpleStreamFont> OnCreateSimpleFont(unsigned short const* szName,
                                                               DOC::CFontMetrics const& metrics,
                                                               DOC::ISimpleEncoding* pEncoding,
                                                               DOC::IToUnicode* pToUnicode,
                                                               DOC::IStreamFont::TFormat iFormat, TStream* pFontFile,
                                                               DOC::CGlyphMetrics<double> const& widths,
                                                               bool bEmbedded) override;
    RUV::CObjectPtr<DOC::ICidKeyedStreamFont> OnCreateCidFont(
        unsigned short const* szName, DOC::CFontMetrics const& metrics, DOC::ICmapEncoding* pEncoding,
        DOC::IToUnicode* pToUnicode, DOC::IStreamFont::TFormat iFormat, TStream* pFontFile,
        DOC::CGlyphMetrics<double> const& widths,
        DOC::CGlyphMetrics<DOC::CVerticalGlyphMetric> const& verticalMetrics, DOC::CCidSystemInfo& info,
        RUV::CSlice<unsigned short const> cidToGid, bool bEmbedded) override;
    RUV::CObjectPtr<DOC::IType3Font> OnCreateType3Font(unsigned short const* szName, DOC::CFontMetrics const& metrics,
                                                       DOC::ISimpleEncoding* pEncoding, DOC::IToUnicode* pToUnicode,
                                                       DOC::CGlyphMetrics<double> const& widths,
                                                       RUV::CRect const& bbox,
                                                       RUV::CTransformMatrix const& matrix) override;
    RUV::CObjectPtr<DOC::ICharProc> OnCreateCharProc(char const* szName, bool bColored, double dWidth,
                                                     RUV::CRect const& bbox) override;
    RUV::CObjectPtr<DOC::ISampledFunction> OnCreateSampledFunction(
        RUV::CSlice<double> domainLower, RUV::CSlice<double> domainUpper, RUV::CSlice<double> rangeLower,
        RUV::CSlice<double> rangeUpper, RUV::CSlice<int> size, int iBitsPerSample,
        DOC::ISampledFunction::TInterpolationOrder iOrder, RUV::CSlice<double> encodeLower,
        RUV::CSlice<double> encodeUpper, RUV::CSlice<double> decodeLower, RUV::CSlice<double> decodeUpper,
        TStream* pSamples) override;
    RUV::CObjectPtr<DOC::IExponentialFunction> OnCreateExponentialFunction(
        RUV::CSlice<double> domainLower, RUV::CSlice<double> domainUpper, RUV::CSlice<double> rangeLower,
        RUV::CSlice<double> rangeUpper, RUV::CSlice<double> c0, RUV::CSlice<double> c1, double dExponent) override;
    RUV::CObjectPtr<DOC::IStitchingFunction> OnCreateStitchingFunction(
        RUV::CSlice<double> domainLower, RUV::CSlice<double> domainUpper, RUV::CSlice<double> rangeLower,
        RUV::CSlice<double> rangeUpper, TFunctions const& functions, RUV::CSlice<double> bounds,
        RUV::CSlice<double> encodeLower, RUV::CSlice<double> encodeUpper) override;
    RUV::CObjectPtr<DOC::IPostScriptFunction> OnCreatePostScriptFunction(RUV::CSlice<double> domainLower,
                                                                         RUV::CSlice<double> domainUpper,
                                                                         RUV::CSlice<double> rangeLower,
                                                                         RUV::CSlice<double> rangeUpper,
                                                                         TStream* pProgram) override;
    RUV::CObjectPtr<DOC::IArrayFunction> OnCreateArrayFunction(TFunctions const& functions) override;

    // Fields in this order (the plug is held by the first base).
    RUV::CUuid m_ContainerId;
    // Shared by every glyph procedure the document creates.
    PDF::CResources m_CharProcResources;

private:
    // Writes every Matte placeholder still waiting for a value as the null object.
    void StoreOpenMattes();

    // The Matte placeholders of the gray image XObjects made here, locked until the
    // image becomes a soft mask with a matte colour (CImage::AsSMask).
    std::vector<PDF::CObjectPtr> m_OpenMattes;
};

} // namespace PDFDOC
