// A complete in-memory implementation of the format-neutral document interfaces: the
// peer the driver copies to and from in the tests, the fuzz target and the benchmark.
// Documents and pages keep their operators in vectors; resources get ids from a counter
// of their container (or none, by kind, as a PDF implementation chooses); the container
// counts every factory call and can be told to answer null or throw at any one of them.
#pragma once

#include <libdoc/doccontainer.h>

#include <duzuru/core/ruverror.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace MemDoc {

using namespace DOC;

// The factory operations of the container, in their order.
enum TOp : int {
    // The values start at 0 and have no gaps, because each one also serves as an index into the
    // container's m_anCalls. The special values -1 and -2 that m_iFailOp can hold lie below them
    // and so match no operation.
    eOpSoftMask,
    eOpDeviceColorSpace,
    eOpICCBasedColorSpace,
    eOpCalGrayColorSpace,
    eOpCalRGBColorSpace,
    eOpLabColorSpace,
    eOpIndexedColorSpace,
    eOpSeparationColorSpace,
    eOpNChannelColorSpace,
    eOpPath,
    eOpImage,
    eOpImageMask,
    eOpJpegCompression,
    eOpGenericDataCompression,
    eOpCcittFaxCompression,
    eOpJbig2Compression,
    eOpJpeg2000Compression,
    eOpTransparencyGroup,
    eOpTilingPattern,
    eOpShadingPattern,
    eOpMeshShading,
    eOpFunctionBasedShading,
    eOpGradientShading,
    eOpSimpleFont,
    eOpCidFont,
    eOpType3Font,
    eOpCharProc,
    eOpToUnicode,
    eOpPredefinedSimpleEncoding,
    eOpDifferenceEncoding,
    eOpStandardCmapEncoding,
    eOpEmbeddedCMapEncoding,
    eOpSampledFunction,
    eOpExponentialFunction,
    eOpStitchingFunction,
    eOpPostScriptFunction,
    eOpArrayFunction,
    // Not an operation but the number of them, which sizes m_anCalls. A new operation has to go
    // above this line, or its counter would lie past the end of the array.
    eOpCount
};

// Takes a plain int, as FailAt and GetCallCount do, so a loop from 0 to eOpCount - 1 can pass its
// counter without a cast.
char const* OpName(int iOp);

// Which resources get an id.
enum TIdPolicy : int {
    // As the PDF implementation: none for inline images, simple and CMap encodings,
    // ToUnicode maps, paths and compressions other than JBIG2.
    eIdsLikePdf,
    eIdsForAll,
    eIdsForNone,
};

// The two ways an armed factory call can fail. A null answer exercises the null checks of the
// calling code; a throw exercises its unwinding, where references held at that moment have to be
// given back.
enum TFailMode : int {
    eFailNull,
    eFailThrow,
};

// Declared ahead because the classes below keep plain pointers to a container before its
// definition is reached.
class CMemContainer;
class CMemContent;

// What every in-memory resource carries besides its interface.
class CMemResourceBase {
public:
    // The virtual destructor makes this base polymorphic. That is what a dynamic_cast between it
    // and one of the resource interfaces needs, since the two are unrelated types that meet in the
    // concrete resource.
    virtual ~CMemResourceBase() = default;

    CMemContainer* m_pOwner = nullptr; // not counted: the container outlives what it made
    uint64_t m_nId = 0;                // 0: no id
    // A count and not a flag, so that a test can tell a resource finalized twice from one
    // finalized once.
    int m_nFinalized = 0;
    bool m_bInline = false;
};

// A byte stream over a copy of the bytes.
RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> MakeStream(std::string const& bytes);
// The bytes of a stream from its start (empty for none).
std::string ReadStream(RUV::IBasicStream<unsigned char>* pStream);

// Operators kept by content: pages, groups, tiling patterns, glyph procedures.
class CMemContent {
public:
    // Held by value in the order they were appended, which is also the order of painting.
    // Reordering them would change the page, as save, restore and transform act on what follows.
    std::vector<COperator> m_Operators;
    // A plain pointer that takes no reference. Whatever holds the content has to see that the
    // container stays alive; CMemPage does so with a counted pointer of its own beside it.
    CMemContainer* m_pContainer = nullptr;
    int m_nGenerators = 0;
};

// Joins the reference counting of RUV::CObject with the factory interface. A caller uses the
// public Create calls of the interface, which arrive here as the protected OnCreate overrides. The
// pointers and slices in their arguments belong to the caller, so what a resource needs later has
// to be copied or referenced before the call returns.
class CMemContainer : public RUV::CObject, public IResourceContainer {
public:
    explicit CMemContainer(TIdPolicy iPolicy = eIdsLikePdf);
    ~CMemContainer() override;

    using RUV::CObject::AddRef;
    using RUV::CObject::IsValid;
    using RUV::CObject::Release;

    // The nth call (1-based) of the operation answers null or throws; iOp -1: the nth
    // call of any operation.
    void FailAt(int iOp, int nCall, TFailMode iMode)
    {
        // Holds one armed failure at a time: a second FailAt replaces the first. The call counters
        // are left as they are, so arming late does not start the count afresh.
        m_iFailOp = iOp;
        m_nFailCall = nCall;
        m_iFailMode = iMode;
    }
    // Indexes the array directly, so iOp has to be from 0 to eOpCount - 1. The -1 that FailAt
    // takes for any operation does not work here; GetTotalCalls answers that question.
    int GetCallCount(int iOp) const { return m_anCalls[iOp]; }
    int GetTotalCalls() const { return m_nTotalCalls; }
    int GetFinalizeCount() const { return m_nFinalized; }
    // Every resource made, in order, with one reference each.
    std::vector<RUV::CObjectPtr<IResource>> const& GetResources() const { return m_Resources; }
    // Gives ids from now on by the policy.
    void SetIdPolicy(TIdPolicy iPolicy) { m_iPolicy = iPolicy; }
    // Whether ids are requested (GetResourceId calls).
    int GetIdRequests() const { return m_nIdRequests; }

    // Public, so a test can set it directly. It is kept as char16_t text, while OnGetContainerId
    // fills a string of unsigned short, the type the interfaces use for UTF-16.
    std::u16string m_Id;

protected:
    // The container never reports itself invalid, so the failures a test sees from it come from
    // FailAt and not from its validity.
    bool OnIsValid() const override { return true; }
    void OnGetContainerId(RUV::CBasicString<unsigned short>& id) const override;
    // Not const, unlike the call for the container's id, which leaves it free to count the request
    // in m_nIdRequests.
    bool OnGetResourceId(IResource const* pResource, RUV::CBasicString<unsigned short>& id) override;
    // pTransfer may be null: the graph builder passes a function for about 40 masks in 100. The
    // group can still be empty at this point, because its content may be written after the mask
    // exists.
    RUV::CObjectPtr<ISoftMask> OnCreateSoftMask(RUV::CTransformMatrix const& matrix, ITransparencyGroup* pGroup,
                                                ISoftMask::TSubtype iSubtype, IFunction* pTransfer) override;
    RUV::CObjectPtr<IDeviceColorSpace> OnCreateDeviceColorSpace(IDeviceColorSpace::TDeviceType iType) override;
    // pAlternate is optional; the graph builder leaves it null about three times in ten.
    RUV::CObjectPtr<IICCBasedColorSpace> OnCreateICCBasedColorSpace(TStream* pProfile,
                                                                    IColorSpace* pAlternate) override;
    RUV::CObjectPtr<ICalGrayColorSpace> OnCreateCalGrayColorSpace(CColor const& white, CColor const& black,
                                                                  CColor const& gamma) override;
    // The slice views an array of the caller and owns nothing. The graph builder passes nine
    // doubles from a local array that is gone when its case ends, so the values have to be copied
    // here.
    RUV::CObjectPtr<ICalRGBColorSpace> OnCreateCalRGBColorSpace(RUV::CSlice<double> matrix, CColor const& white,
                                                                CColor const& black, CColor const& gamma) override;
    // range holds lower and upper limits in pairs for the two colour axes, as in {-100, 100, -50,
    // 50}.
    RUV::CObjectPtr<ILabColorSpace> OnCreateLabColorSpace(CColor const& white, CColor const& black,
                                                          RUV::CSlice<double const> range) override;
    RUV::CObjectPtr<IIndexedColorSpace> OnCreateIndexedColorSpace(RUV::CSlice<unsigned char const> lookup,
                                                                  IColorSpace* pBase) override;
    // szName is borrowed for the call: the graph builder passes the text of a local string.
    RUV::CObjectPtr<ISeparationColorSpace> OnCreateSeparationColorSpace(char const* szName, IColorSpace* pAlternate,
                                                                        IFunction* pTintTransform) override;
    // pProcess and processNames go together: either a space with one name for each of its
    // components, such as four names for CMYK, or null with an empty list.
    RUV::CObjectPtr<INChannelColorSpace> OnCreateNChannelColorSpace(TNames names, IColorSpace* pAlternate,
                                                                    IFunction* pTintTransform, IColorSpace* pProcess,
                                                                    TNames processNames) override;
    // Takes no geometry. The path starts empty, gets its vertices through its vertex generator and
    // is then finalized.
    RUV::CObjectPtr<IPath> OnCreatePath() override;
    // pEncoded and pSamples are independent and either or both can be null. pMatte is null too
    // unless the mask is a soft mask with a matte colour, and it points to a colour of the caller.
    RUV::CObjectPtr<IImage> OnCreateImage(int iWidth, int iHeight, int iBitsPerComponent, IColorSpace* pColorSpace,
                                          IImageCompression* pCompression, TStream* pEncoded, TStream* pSamples,
                                          CMask* pMask, CColor const* pMatte, bool bHasId) override;
    // A mask has no colour space or bit depth, since a stencil takes its colour from the paint of
    // the operator. The graph builder makes a mask inline exactly when it has no id.
    RUV::CObjectPtr<IImageMask> OnCreateImageMask(int iWidth, int iHeight, IImageCompression* pCompression,
                                                  TStream* pEncoded, TStream* pSamples, bool bInverted, bool bHasId,
                                                  bool bInline) override;
    RUV::CObjectPtr<IJpegCompression> OnCreateJpegCompression(IJpegCompression::TTransform iTransform) override;
    // The last numbers describe a row to the predictor: 3 colours of 8 bits in 16 columns make 3 *
    // 8 * 16 / 8 = 48 bytes.
    RUV::CObjectPtr<IGenericDataCompression> OnCreateGenericDataCompression(
        IGenericDataCompression::TType iType, IGenericDataCompression::TPredictor iPredictor, int iColors,
        int iBitsPerComponent, int iColumns, bool bEarlyChange) override;
    RUV::CObjectPtr<ICcittFaxCompression> OnCreateCcittFaxCompression(int iK, ICcittFaxCompression::TFlag iFlags,
                                                                      int iColumns) override;
    // pGlobals may be null, for an image whose stream needs no shared segments.
    RUV::CObjectPtr<IJbig2Compression> OnCreateJbig2Compression(TStream* pGlobals) override;
    RUV::CObjectPtr<IJpeg2000Compression> OnCreateJpeg2000Compression() override;
    // Makes the group without content. Its operators are appended afterwards through its content
    // generator, which is what lets a group be referred to from inside itself.
    RUV::CObjectPtr<ITransparencyGroup> OnCreateTransparencyGroup(RUV::CRect const& bbox,
                                                                  RUV::CTransformMatrix const& matrix,
                                                                  IColorSpace* pColorSpace,
                                                                  ITransparencyGroup::TOption iOptions) override;
    // As with a group, the content comes later through the generator, so the pattern exists before
    // the operators that might use it.
    RUV::CObjectPtr<ITilingPattern> OnCreateTilingPattern(bool bColored, ITilingPattern::TType iType,
                                                          RUV::CRect const& bbox, RUV::CTransformMatrix const& matrix,
                                                          RUV::CSize const& step) override;
    RUV::CObjectPtr<IShadingPattern> OnCreateShadingPattern(IShading* pShading,
                                                            RUV::CTransformMatrix const& matrix) override;
    // The decode ranges are not parameters here; they are set on the finished shading with
    // SetDecode.
    RUV::CObjectPtr<IMeshShading> OnCreateMeshShading(IMeshShading::TMeshType iType, IColorSpace* pColorSpace,
                                                      int iBitsPerCoordinate, int iBitsPerComponent, int iBitsPerFlag,
                                                      TStream* pData) override;
    RUV::CObjectPtr<IFunctionBasedShading> OnCreateFunctionBasedShading(IColorSpace* pColorSpace,
                                                                        RUV::CRect const& domain,
                                                                        RUV::CTransformMatrix const& matrix,
                                                                        IFunction* pFunction) override;
    // Serves axial and radial gradients alike. The two radii are passed for both kinds, though an
    // axial gradient is defined by its two points alone.
    RUV::CObjectPtr<IGradientShading> OnCreateGradientShading(IGradientShading::TType iType, IColorSpace* pColorSpace,
                                                              IFunction* pFunction, RUV::CPoint const& start,
                                                              RUV::CPoint const& end, double dStartRadius,
                                                              double dEndRadius, double dDomainStart,
                                                              double dDomainEnd, bool bExtendStart,
                                                              bool bExtendEnd) override;
    // A font that is not embedded comes from the graph builder with three arguments in step:
    // eFormatNone, a null pFontFile and bEmbedded false.
    RUV::CObjectPtr<ISimpleStreamFont> OnCreateSimpleFont(unsigned short const* szName, CFontMetrics const& metrics,
                                                          ISimpleEncoding* pEncoding, IToUnicode* pToUnicode,
                                                          IStreamFont::TFormat iFormat, TStream* pFontFile,
                                                          CGlyphMetrics<double> const& widths,
                                                          bool bEmbedded) override;
    // cidToGid may be empty, which is the usual case for fonts other than TrueType. The vertical
    // metrics are passed whatever the writing mode.
    RUV::CObjectPtr<ICidKeyedStreamFont> OnCreateCidFont(unsigned short const* szName, CFontMetrics const& metrics,
                                                         ICmapEncoding* pEncoding, IToUnicode* pToUnicode,
                                                         IStreamFont::TFormat iFormat, TStream* pFontFile,
                                                         CGlyphMetrics<double> const& widths,
                                                         CGlyphMetrics<CVerticalGlyphMetric> const& verticalMetrics,
                                                         CCidSystemInfo& info,
                                                         RUV::CSlice<unsigned short const> cidToGid,
                                                         bool bEmbedded) override;
    // There is no font file: the glyphs are content streams, made by OnCreateCharProc and added to
    // the finished font one by one.
    RUV::CObjectPtr<IType3Font> OnCreateType3Font(unsigned short const* szName, CFontMetrics const& metrics,
                                                  ISimpleEncoding* pEncoding, IToUnicode* pToUnicode,
                                                  CGlyphMetrics<double> const& widths, RUV::CRect const& bbox,
                                                  RUV::CTransformMatrix const& matrix) override;
    // Makes a glyph procedure that belongs to no font yet. The caller fills its content and then
    // hands it to the font with AddCharProc.
    RUV::CObjectPtr<ICharProc> OnCreateCharProc(char const* szName, bool bColored, double dWidth,
                                                RUV::CRect const& bbox) override;
    // pBase may be null or another map, so maps form chains. SetToUnicodeBase can relink a base
    // afterwards, which is the way to close a loop.
    RUV::CObjectPtr<IToUnicode> OnCreateToUnicode(TStream* pCMap, IToUnicode* pBase) override;
    RUV::CObjectPtr<IPredefinedSimpleEncoding> OnCreatePredefinedSimpleEncoding(
        IPredefinedSimpleEncoding::TType iType) override;
    // The table of names comes without a length. The graph builder passes 256 entries, one for
    // each code of a simple font, most of them null.
    RUV::CObjectPtr<IDifferenceEncoding> OnCreateDifferenceEncoding(char const* const* ppNames,
                                                                    IPredefinedSimpleEncoding* pBase) override;
    RUV::CObjectPtr<IStandardCmapEncoding> OnCreateStandardCmapEncoding(char const* szName,
                                                                        CCidSystemInfo& info) override;
    RUV::CObjectPtr<ICustomCmapEncoding> OnCreateEmbeddedCMapEncoding(char const* szName, TStream* pCMap,
                                                                      ICmapEncoding* pBase, TWritingMode iMode,
                                                                      CCidSystemInfo& info) override;
    // The domain slices and size have one entry for each input, and the range and decode slices
    // one for each output.
    RUV::CObjectPtr<ISampledFunction> OnCreateSampledFunction(
        RUV::CSlice<double> domainLower, RUV::CSlice<double> domainUpper, RUV::CSlice<double> rangeLower,
        RUV::CSlice<double> rangeUpper, RUV::CSlice<int> size, int iBitsPerSample,
        ISampledFunction::TInterpolationOrder iOrder, RUV::CSlice<double> encodeLower, RUV::CSlice<double> encodeUpper,
        RUV::CSlice<double> decodeLower, RUV::CSlice<double> decodeUpper, TStream* pSamples) override;
    RUV::CObjectPtr<IExponentialFunction> OnCreateExponentialFunction(RUV::CSlice<double> domainLower,
                                                                      RUV::CSlice<double> domainUpper,
                                                                      RUV::CSlice<double> rangeLower,
                                                                      RUV::CSlice<double> rangeUpper,
                                                                      RUV::CSlice<double> c0, RUV::CSlice<double> c1,
                                                                      double dExponent) override;
    // For k functions there are k - 1 bounds and k pairs of encode values. Three functions over 0
    // to 1, for example, are split at 1/3 and 2/3.
    RUV::CObjectPtr<IStitchingFunction> OnCreateStitchingFunction(
        RUV::CSlice<double> domainLower, RUV::CSlice<double> domainUpper, RUV::CSlice<double> rangeLower,
        RUV::CSlice<double> rangeUpper, TFunctions const& functions, RUV::CSlice<double> bounds,
        RUV::CSlice<double> encodeLower, RUV::CSlice<double> encodeUpper) override;
    RUV::CObjectPtr<IPostScriptFunction> OnCreatePostScriptFunction(RUV::CSlice<double> domainLower,
                                                                    RUV::CSlice<double> domainUpper,
                                                                    RUV::CSlice<double> rangeLower,
                                                                    RUV::CSlice<double> rangeUpper,
                                                                    TStream* pProgram) override;
    // Has no domain or range of its own: the functions in the list bring theirs.
    RUV::CObjectPtr<IArrayFunction> OnCreateArrayFunction(TFunctions const& functions) override;
    void OnFinalize() override { ++m_nFinalized; }

private:
    // Counts the call; true when it is to answer null (throws for the thrown failure).
    bool Fail(int iOp);
    // Registers a new resource: owner, id by the policy, the container's list.
    template <class T, class C>
    RUV::CObjectPtr<T> Made(C* p, bool bId);

    TIdPolicy m_iPolicy;
    // Starts at 1 because 0 in CMemResourceBase::m_nId stands for no id.
    uint64_t m_nNextId = 1;
    int m_anCalls[eOpCount] = {};
    // Kept beside the counts by operation because a failure armed with iOp -1 is measured over the
    // calls of all operations together.
    int m_nTotalCalls = 0;
    // Matches neither an operation nor the -1 for any of them, so a new container fails no call
    // until FailAt is used.
    int m_iFailOp = -2;
    int m_nFailCall = 0;
    TFailMode m_iFailMode = eFailNull;
    int m_nFinalized = 0;
    int m_nIdRequests = 0;
    // Holds a reference to what it lists, so a resource lives at least as long as the container
    // unless the list is changed. The plain m_pOwner pointer in the resources relies on the
    // container being there.
    std::vector<RUV::CObjectPtr<IResource>> m_Resources;
};

// A page with public state: tests read and change the members directly, while the driver goes
// through the IPage calls below. What was set is stored as given, without checks or rounding.
class CMemPage : public RUV::CObject, public IPage {
public:
    explicit CMemPage(CMemContainer* pContainer);
    ~CMemPage() override;

    using RUV::CObject::AddRef;
    using RUV::CObject::IsValid;
    using RUV::CObject::Release;

    CMemContent m_Content;
    // Counted, so the container stays alive as long as the page does, even when the document has
    // been released. The plain pointer in m_Content can rely on this.
    RUV::CObjectPtr<CMemContainer> m_pContainer;
    // An empty optional is a page without that box, which differs from a box that happens to be an
    // empty rectangle.
    std::optional<RUV::CRect> m_MediaBox, m_CropBox, m_TrimBox, m_BleedBox, m_ArtBox;
    int m_iRotate = 0;
    // A plain list and not a map: the order of the entries is kept, and the same key can stand in
    // it twice.
    std::vector<CMetadataEntry> m_Metadata;
    int m_nFinalized = 0;
    // Extractors of the page answer null.
    bool m_bNoContentExtractor = false;

protected:
    bool OnIsValid() const override { return true; }
    RUV::CObjectPtr<IExtractor<RUV::CObjectPtr<IResource>>> OnGetResourceExtractor(
        RUV::IErrorContext* pContext) override;
    RUV::CObjectPtr<IExtractor<COperator>> OnGetContentExtractor(RUV::IErrorContext* pContext) override;
    RUV::CObjectPtr<IResourceContainer> OnGetResourceContainer() override;
    RUV::CObjectPtr<IGenerator<COperator>> OnGetContentGenerator(RUV::IErrorContext* pContext) override;
    bool OnGetMediaBox(RUV::CRect& rect) const override;
    bool OnGetCropBox(RUV::CRect& rect) const override;
    bool OnGetTrimBox(RUV::CRect& rect) const override;
    bool OnGetBleedBox(RUV::CRect& rect) const override;
    bool OnGetArtBox(RUV::CRect& rect) const override;
    int OnGetRotate() const override { return m_iRotate; }
    RUV::CObjectPtr<IExtractor<CMetadataEntry>> OnGetMetadataExtractor(RUV::IErrorContext* pContext) override;
    // The setters can give a box or replace it but not take it away. A page without a media box is
    // made by resetting the optional member, as the graph builder does.
    void OnSetMediaBox(RUV::CRect const& rect) override { m_MediaBox = rect; }
    void OnSetCropBox(RUV::CRect const& rect) override { m_CropBox = rect; }
    void OnSetTrimBox(RUV::CRect const& rect) override { m_TrimBox = rect; }
    void OnSetBleedBox(RUV::CRect const& rect) override { m_BleedBox = rect; }
    void OnSetArtBox(RUV::CRect const& rect) override { m_ArtBox = rect; }
    // Stored as passed: 450 stays 450 and is not reduced to 90.
    void OnSetRotate(int iDegrees) override { m_iRotate = iDegrees; }
    RUV::CObjectPtr<IGenerator<CMetadataEntry>> OnGetMetadataGenerator(RUV::IErrorContext* pContext) override;
    void OnFinalize() override { ++m_nFinalized; }
};

// Ties the pages to one container, from which the graph builder makes the resources of the whole
// document. Resources can therefore be shared between its pages, but not with another document.
class CMemDocument : public RUV::CObject, public IDocument {
public:
    explicit CMemDocument(TIdPolicy iPolicy = eIdsLikePdf);
    ~CMemDocument() override;

    using RUV::CObject::AddRef;
    using RUV::CObject::IsValid;
    using RUV::CObject::Release;

    RUV::CObjectPtr<CMemContainer> m_pContainer;
    // Kept as CMemPage and not as IPage, so a test reaches the members without a cast. The index
    // is the page order, from 0.
    std::vector<RUV::CObjectPtr<CMemPage>> m_Pages;
    std::vector<CMetadataEntry> m_Metadata;
    int m_nFinalized = 0;

protected:
    bool OnIsValid() const override { return true; }
    RUV::CObjectPtr<IExtractor<RUV::CObjectPtr<IPage>>> OnGetPageExtractor(RUV::IErrorContext* pContext) override;
    RUV::CObjectPtr<IExtractor<CMetadataEntry>> OnGetMetadataExtractor(RUV::IErrorContext* pContext) override;
    // The page answered has to be a CMemPage, because the graph builder casts it back with a
    // static_cast that checks nothing.
    RUV::CObjectPtr<IPage> OnAppendNewPage(RUV::CRect const& mediaBox) override;
    RUV::CObjectPtr<IGenerator<CMetadataEntry>> OnGetMetadataGenerator(RUV::IErrorContext* pContext) override;
    void OnFinalize() override { ++m_nFinalized; }
};

// The top of the tree of batch, documents and pages. Documents are held as CMemDocument for direct
// access by tests.
class CMemBatch : public RUV::CObject, public IBatch {
public:
    explicit CMemBatch(TIdPolicy iPolicy = eIdsLikePdf) : m_iPolicy(iPolicy) {}

    using RUV::CObject::AddRef;
    using RUV::CObject::IsValid;
    using RUV::CObject::Release;

    // Kept because the documents are made later, on request, and a CMemDocument takes its policy
    // when it is constructed.
    TIdPolicy m_iPolicy;
    std::vector<RUV::CObjectPtr<CMemDocument>> m_Documents;

protected:
    bool OnIsValid() const override { return true; }
    RUV::CObjectPtr<IExtractor<RUV::CObjectPtr<IDocument>>> OnGetDocumentExtractor(
        RUV::IErrorContext* pContext) override;
    // The document answered has to be a CMemDocument: BuildBatch casts it back without a check.
    RUV::CObjectPtr<IDocument> OnAppendNewDocument() override;
};

// A UTF-16 text as a string (empty for null).
std::u16string ToU16Text(unsigned short const* sz);

// The content of a content stream made here (page, group, tiling pattern, glyph
// procedure), or null.
CMemContent* GetContent(IContentStream* pStream);
// Replaces the base of a ToUnicode map made here (to build chains and loops).
void SetToUnicodeBase(IToUnicode* pMap, IToUnicode* pBase);

// Compares two graphs through the interfaces, resource for resource and operator for
// operator; resources met again are taken as equal to what they were paired with first,
// so cyclic graphs compare too.
class CComparer {
public:
    bool Batches(IBatch& a, IBatch& b);
    bool Documents(IDocument& a, IDocument& b);
    bool Pages(IPage& a, IPage& b);
    bool Content(IContentStream* a, IContentStream* b);
    // Takes pointers where the calls for batches, documents and pages take references, because a
    // resource such as an alternate colour space or a soft mask may be missing on either side.
    bool Resources(IResource* a, IResource* b);

    // The first difference found, as a path.
    std::string m_Difference;
    // Every pair of resources compared, in the order met.
    std::vector<std::pair<IResource const*, IResource const*>> m_Pairs;

private:
    bool Fail(std::string const& what);
    bool Operators(COperator const& a, COperator const& b);
    bool Paint(CPaint const& a, CPaint const& b);
    bool Transparency(CTransparency const& a, CTransparency const& b);
    bool Transfer(CTransferFunction const& a, CTransferFunction const& b);
    bool PathParams(CPathParams const& a, CPathParams const& b);
    bool Resource(IResource* a, IResource* b);
    bool Metadata(IExtractor<CMetadataEntry>* a, IExtractor<CMetadataEntry>* b);

    // Keeps plain addresses without a reference, as m_Pairs does. Both graphs have to stay alive
    // while the comparer is in use, or a new resource at a reused address could pass for one
    // already compared.
    std::set<std::pair<IResource const*, IResource const*>> m_Done;
    // The steps that lead to the place now being compared, from which the path in m_Difference can
    // be put together.
    std::vector<std::string> m_Path;
};

} // namespace MemDoc
