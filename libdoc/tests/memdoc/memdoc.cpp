// The in-memory document implementation and the structural comparer.
#include "memdoc.h"

#include <libdoc/docdriver.h>

#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvstream.h>

#include <algorithm>
#include <cstring>
#include <set>

namespace MemDoc {

namespace {

// OpName indexes this table with an operation number, so the entries must stand in the same order
// as the eOp constants. A surplus name does not compile, but a missing one does and leaves a null
// pointer at the end, so add the constant and its name together.
char const* const g_aOpNames[eOpCount] = {
    "CreateSoftMask", "CreateDeviceColorSpace", "CreateICCBasedColorSpace", "CreateCalGrayColorSpace",
    "CreateCalRGBColorSpace", "CreateLabColorSpace", "CreateIndexedColorSpace", "CreateSeparationColorSpace",
    "CreateNChannelColorSpace", "CreatePath", "CreateImage", "CreateImageMask", "CreateJpegCompression",
    "CreateGenericDataCompression", "CreateCcittFaxCompression", "CreateJbig2Compression",
    "CreateJpeg2000Compression", "CreateTransparencyGroup", "CreateTilingPattern", "CreateShadingPattern",
    "CreateMeshShading", "CreateFunctionBasedShading", "CreateGradientShading", "CreateSimpleFont", "CreateCidFont",
    "CreateType3Font", "CreateCharProc", "CreateToUnicode", "CreatePredefinedSimpleEncoding",
    "CreateDifferenceEncoding", "CreateStandardCmapEncoding", "CreateEmbeddedCMapEncoding", "CreateSampledFunction",
    "CreateExponentialFunction", "CreateStitchingFunction", "CreatePostScriptFunction", "CreateArrayFunction",
};

// Filters a pointer received from a caller before it is stored or used: an address that
// RUV::IsObjectAddress refuses becomes null. A null argument gives null whichever way the test
// goes, so optional arguments can be passed straight through.
template <class T>
T* Valid(T* p)
{
    return RUV::IsObjectAddress(p) ? p : nullptr;
}

// Casts to an unrelated class or interface of the same object, for instance from IContentStream to
// CContentHolder, which a static cast could not do. The address is tested first because
// dynamic_cast reads type information from the object itself. The answer is null when the object
// is of another type.
template <class T, class U>
T* As(U* p)
{
    return RUV::IsObjectAddress(p) ? dynamic_cast<T*>(p) : nullptr;
}

using TStreamPtr = RUV::CObjectPtr<RUV::IBasicStream<unsigned char>>;

// A stream held by a resource is kept as its bytes and handed out as a new stream each
// time, so that readers never share a position.
struct CBytes {
    // Keeps "no stream" apart from "a stream of zero bytes": both leave m_Bytes empty, but Get
    // returns a null pointer for the first and an empty stream for the second.
    bool m_bPresent = false;
    std::string m_Bytes;

    // Reads the whole source now, so later changes to the caller's stream do not reach the
    // resource and no reference to it is kept. ReadStream rewinds the source before and after, so
    // one stream can be passed to several resources in turn.
    void Set(RUV::IBasicStream<unsigned char>* p)
    {
        m_bPresent = Valid(p) != nullptr;
        m_Bytes = m_bPresent ? ReadStream(p) : std::string();
    }
    TStreamPtr Get() const { return m_bPresent ? MakeStream(m_Bytes) : TStreamPtr(); }
};

std::vector<double> ToVector(RUV::CSlice<double const> s)
{
    return std::vector<double>(s.begin(), s.end());
}

// Copies as far as the slice reaches; answers the count.
template <class T>
int CopyOut(std::vector<T> const& values, RUV::CSlice<T> out)
{
    // The smaller of the two sizes bounds the copy. Five values and a slice of three copy three;
    // two values and a slice of three copy two and leave the third element as the caller had it.
    uint64_t const n = std::min<uint64_t>(values.size(), out.size());
    for (uint64_t i = 0; i < n; ++i)
        out[i] = values[i];
    // This is the number of values held, not the number copied. A caller can therefore pass an
    // empty slice to learn the size and call again with enough room.
    return static_cast<int>(values.size());
}

// ---------------------------------------------------------------------------------------
// Extractors and generators

template <class T>
struct TItemTraits {
    using TItem = T;
    // A default-made value marks the end of a list. For lists of object pointers that is the null
    // pointer, so a null entry in the middle would look like the end to a reader; this is why the
    // code that fills such lists drops nulls.
    static TItem End() { return T(); }
    static TItem Copy(T const& t) { return t; }
};
// A vertex has no null value, so the end is told by the command c_vertexEnd; the coordinates of
// that vertex carry no meaning.
template <>
struct TItemTraits<RUV::CVertex> {
    using TItem = RUV::CVertex;
    static TItem End() { return RUV::CVertex(0, 0, c_vertexEnd); }
    static TItem Copy(RUV::CVertex const& v) { return v; }
};
// Operators are stored as COperator but travel as CTempOperator. Each read hands out a clone, so
// the reader can keep or consume what it receives while the stored list stays as it was.
template <>
struct TItemTraits<COperator> {
    using TItem = CTempOperator;
    static TItem End() { return CTempOperator(); }
    static TItem Copy(COperator const& op) { return CTempOperator(op.Clone()); }
};
// Metadata entries follow the same scheme as operators: stored as one type, handed out as a cloned
// temporary of another, with an empty temporary as the end mark.
template <>
struct TItemTraits<CMetadataEntry> {
    using TItem = CTempMetadataEntry;
    static TItem End() { return CTempMetadataEntry(); }
    static TItem Copy(CMetadataEntry const& e) { return CTempMetadataEntry(e.Clone()); }
};

// Walks a vector through the IExtractor interface. m_pItems points either into another object,
// which m_pOwner then keeps alive, or at m_Own when the list was put together just for this
// extractor. Reading code need not know which of the two it has.
template <class T>
class CListExtractor : public RUV::CObject, public IExtractor<T> {
public:
    using TItem = typename TItemTraits<T>::TItem;

    // Over the owner's items, which stay unchanged while the extractor lives.
    CListExtractor(RUV::IObject* pOwner, std::vector<T> const* pItems) : m_pOwner(pOwner), m_pItems(pItems) {}
    // Over its own items.
    explicit CListExtractor(std::vector<T>&& items) : m_Own(static_cast<std::vector<T>&&>(items)), m_pItems(&m_Own)
    {
    }

    using RUV::CObject::AddRef;
    using RUV::CObject::IsValid;
    using RUV::CObject::Release;

protected:
    bool OnIsValid() const override { return true; }
    // Goes back to the first item, so one extractor can be read several times. For a list that
    // belongs to the owner, the second pass reads the owner's list again and not a saved copy.
    void OnReset() override { m_nNext = 0; }
    TItem OnGetNext() override
    {
        // The index stops at the size of the list, so calls after the last item keep answering the
        // end mark until a reset.
        if (m_nNext < m_pItems->size())
            return TItemTraits<T>::Copy((*m_pItems)[m_nNext++]);
        return TItemTraits<T>::End();
    }

private:
    // Holds the owner for as long as m_pItems points into it. Without this reference a reader that
    // outlives the page or resource would walk a destroyed vector. It stays empty when the
    // extractor has its own items.
    RUV::CObjectPtr<RUV::IObject> m_pOwner;
    std::vector<T> m_Own;
    std::vector<T> const* m_pItems;
    size_t m_nNext = 0;
};

// Appends to the owner's items, or (bReplace) replaces them when released.
template <class T>
class CListGenerator : public RUV::CObject, public IGenerator<T> {
public:
    using TItem = typename TItemTraits<T>::TItem;

    // With bReplace the new items gather in m_Pending and the owner's list keeps its old state;
    // without it m_Pending stays unused. pItems must be a member of pOwner, or of something pOwner
    // keeps alive, as only pOwner is referenced here.
    CListGenerator(RUV::IObject* pOwner, std::vector<T>* pItems, bool bReplace)
        : m_pOwner(pOwner), m_pItems(pItems), m_bReplace(bReplace)
    {
    }
    // This is the moment a replacement takes effect, so a writer must let go of its last reference
    // before anyone reads the new content. A generator released without a single append leaves the
    // list empty, and of two open generators the one released last decides. m_pOwner is still held
    // while this body runs, so the target vector exists.
    ~CListGenerator() override
    {
        if (m_bReplace)
            *m_pItems = static_cast<std::vector<T>&&>(m_Pending);
    }

    using RUV::CObject::AddRef;
    using RUV::CObject::IsValid;
    using RUV::CObject::Release;

protected:
    bool OnIsValid() const override { return true; }
    void OnAppend(TItem item) override
    {
        // Keeping new items aside lets code read the old operators through an extractor while it
        // writes their successors. In append mode the item is in the owner's list at once.
        if (m_bReplace)
            m_Pending.emplace_back(static_cast<TItem&&>(item));
        else
            m_pItems->emplace_back(static_cast<TItem&&>(item));
    }

private:
    RUV::CObjectPtr<RUV::IObject> m_pOwner;
    std::vector<T>* m_pItems;
    std::vector<T> m_Pending;
    bool m_bReplace;
};

// The resources that operators name directly.
std::vector<RUV::CObjectPtr<IResource>> CollectResources(std::vector<COperator> const& ops)
{
    // The result is in order of first use, which makes it the same on each call for the same
    // operators.
    std::vector<RUV::CObjectPtr<IResource>> result;
    // Remembers addresses already taken. They are compared as IResource pointers, so one object
    // reached through different interfaces, say once as a pattern and once as a path, is judged by
    // a common base.
    std::set<IResource const*> seen;
    // Drops null and refused pointers and repeats. Insert answers false in its second part for an
    // address already in the set, so a color space used for both fill and stroke is listed once.
    auto add = [&](IResource* p) {
        if (Valid(p) && seen.insert(p).second)
            result.emplace_back(p);
    };
    // Takes what the paint itself refers to and goes no deeper: a shading behind a pattern or the
    // group behind a soft mask is not listed, and a caller who needs those must ask the listed
    // resource.
    auto addPaint = [&](CPaint const& paint) {
        add(paint.m_pColorSpace);
        add(paint.m_pPattern);
        add(paint.m_Transparency.m_pSoftMask);
    };
    // Each operator is handled by the first parameter block it has; one with none of these blocks
    // adds nothing. A path filled and stroked in the same gray, without patterns or masks, gives
    // two entries: the color space, then the path.
    for (COperator const& op : ops) {
        if (auto* p = op.GetPathParams()) {
            addPaint(p->m_Fill);
            addPaint(p->m_Stroke);
            add(p->m_pPath);
        } else if (auto* p = op.GetImageParams()) {
            add(p->m_pImage);
        } else if (auto* p = op.GetImageMaskParams()) {
            add(p->m_pImageMask);
            addPaint(p->m_Paint);
        } else if (auto* p = op.GetGroupParams()) {
            add(p->m_pGroup);
        } else if (auto* p = op.GetShadingParams()) {
            add(p->m_pShading);
        } else if (auto* p = op.GetTextParams()) {
            // A text operator has no font or paint of its own here. Each fragment brings its fill,
            // its stroke and its font, so all fragments must be visited.
            for (CTextFragmentParams const* f : p->m_Fragments) {
                addPaint(f->m_Fill);
                addPaint(f->m_Stroke);
                add(f->m_pFont);
            }
        }
    }
    return result;
}

// ---------------------------------------------------------------------------------------
// Resources

class CContentHolder {
public:
    // This base is not a template, so GetContent and the container's destructor can find the
    // content of a group, a tiling pattern or a char proc with one cast, without knowing the
    // interface. The virtual destructor also makes the class polymorphic, which dynamic_cast
    // needs.
    virtual ~CContentHolder() = default;
    CMemContent m_Content;
};

template <class I>
class TRes : public RUV::CObject, public I, public CMemResourceBase {
public:
    using RUV::CObject::AddRef;
    using RUV::CObject::IsValid;
    using RUV::CObject::Release;

protected:
    bool OnIsValid() const override { return true; }
    // Finalizing writes and locks nothing; it is counted so that a caller can check how often it
    // took place. The resource can still be read and changed afterwards.
    void OnFinalize() override { ++m_nFinalized; }
    bool OnIsInline() const override { return m_bInline; }
};

// A resource with content of its own.
template <class I>
class TContentRes : public TRes<I>, public CContentHolder {
protected:
    // The list is worked out from the operators at the time of the call and handed to the
    // extractor as its own. Content written later shows up in a new extractor, not in this one.
    RUV::CObjectPtr<IExtractor<RUV::CObjectPtr<IResource>>> OnGetResourceExtractor(RUV::IErrorContext*) override
    {
        return RUV::CObjectPtr<IExtractor<RUV::CObjectPtr<IResource>>>(
            new CListExtractor<RUV::CObjectPtr<IResource>>(CollectResources(m_Content.m_Operators)));
    }
    // Reads the stored operators in place, so no content generator of this resource should be
    // released while the extractor is in use: the release swaps the list under the reader.
    RUV::CObjectPtr<IExtractor<COperator>> OnGetContentExtractor(RUV::IErrorContext*) override
    {
        return RUV::CObjectPtr<IExtractor<COperator>>(
            new CListExtractor<COperator>(static_cast<IResource*>(this), &m_Content.m_Operators));
    }
    RUV::CObjectPtr<IResourceContainer> OnGetResourceContainer() override
    {
        return RUV::CObjectPtr<IResourceContainer>(this->m_pOwner);
    }
    // Writing through this generator replaces the earlier content when the generator is released.
    // The counter goes up on the request itself, whether or not anything is appended.
    RUV::CObjectPtr<IGenerator<COperator>> OnGetContentGenerator(RUV::IErrorContext*) override
    {
        ++m_Content.m_nGenerators;
        return RUV::CObjectPtr<IGenerator<COperator>>(
            new CListGenerator<COperator>(static_cast<IResource*>(this), &m_Content.m_Operators, true));
    }
};

// Gives 1 for gray and 4 for CMYK; the remaining device type falls to the default and gives 3.
int DeviceComponents(IDeviceColorSpace::TDeviceType iType)
{
    switch (iType) {
    case IDeviceColorSpace::eDeviceGray:
        return 1;
    case IDeviceColorSpace::eDeviceCMYK:
        return 4;
    default:
        return 3;
    }
}

class CDeviceCS : public TRes<IDeviceColorSpace> {
public:
    TDeviceType m_iType = eDeviceGray;

protected:
    int OnGetComponentsPerPixel() const override { return DeviceComponents(m_iType); }
    TDeviceType OnGetDeviceType() const override { return m_iType; }
};

// Shares the white and black points among the gray, RGB and Lab spaces. The points are handed back
// as they were given, with no color calculation behind them.
template <class I>
class TCalibrated : public TRes<I> {
public:
    CColor m_White, m_Black;

protected:
    void OnGetWhitePoint(CColor& c) const override { c = m_White; }
    void OnGetBlackPoint(CColor& c) const override { c = m_Black; }
};

class CCalGrayCS : public TCalibrated<ICalGrayColorSpace> {
public:
    CColor m_Gamma;

protected:
    int OnGetComponentsPerPixel() const override { return 1; }
    void OnGetGamma(CColor& c) const override { c = m_Gamma; }
};

class CCalRGBCS : public TCalibrated<ICalRGBColorSpace> {
public:
    CColor m_Gamma;
    // Starts as nine zeros and not as an identity matrix. If the create call brings fewer than
    // nine numbers, the rest stay zero.
    double m_aMatrix[9] = {};

protected:
    int OnGetComponentsPerPixel() const override { return 3; }
    void OnGetGamma(CColor& c) const override { c = m_Gamma; }
    void OnGetMatrix(RUV::CSlice<double>& m) const override
    {
        // Both limits are needed: the matrix ends after nine entries and the caller's slice may be
        // shorter. A slice of six receives the first six numbers.
        for (uint64_t i = 0; i < 9 && i < m.size(); ++i)
            m[i] = m_aMatrix[i];
    }
};

class CLabCS : public TCalibrated<ILabColorSpace> {
public:
    std::vector<double> m_Range;

protected:
    int OnGetComponentsPerPixel() const override { return 3; }
    RUV::CSlice<double const> OnGetRange() const override
    {
        // The slice looks into m_Range without copying, so it must not be used after this resource
        // is gone. The lookup table of CIndexedCS is handed out in the same way.
        return RUV::CSlice<double const>(m_Range.data(), m_Range.size());
    }
};

class CICCCS : public TRes<IICCBasedColorSpace> {
public:
    CBytes m_Profile;
    RUV::CObjectPtr<IColorSpace> m_pAlternate;

protected:
    // The profile bytes are not examined. The count comes from the alternate space, so a CMYK
    // alternate gives 4, and without an alternate the answer is 3.
    int OnGetComponentsPerPixel() const override { return m_pAlternate ? m_pAlternate->GetComponentsPerPixel() : 3; }
    TStreamPtr OnGetProfile() const override { return m_Profile.Get(); }
    RUV::CObjectPtr<IColorSpace> OnGetAlternateSpace() const override { return m_pAlternate; }
};

class CIndexedCS : public TRes<IIndexedColorSpace> {
public:
    std::vector<unsigned char> m_Lookup;
    RUV::CObjectPtr<IColorSpace> m_pBase;

protected:
    // A pixel is a single index into the lookup table, so the count is 1 however many components
    // the base space has.
    int OnGetComponentsPerPixel() const override { return 1; }
    RUV::CObjectPtr<IColorSpace> OnGetBaseSpace() const override { return m_pBase; }
    RUV::CSlice<unsigned char const> OnGetLookup() override
    {
        return RUV::CSlice<unsigned char const>(m_Lookup.data(), m_Lookup.size());
    }
};

class CSeparationCS : public TRes<ISeparationColorSpace> {
public:
    std::string m_Name;
    RUV::CObjectPtr<IColorSpace> m_pAlternate;
    RUV::CObjectPtr<IFunction> m_pTint;

protected:
    int OnGetComponentsPerPixel() const override { return 1; }
    RUV::CObjectPtr<IColorSpace> OnGetAlternateSpace() const override { return m_pAlternate; }
    RUV::CObjectPtr<IFunction> OnGetTintTransform() override { return m_pTint; }
    void OnGetSeparationName(RUV::CBasicString<char>& name) const override { name = m_Name.c_str(); }
};

// Null entries of a name list are kept as absent.
using TNameList = std::vector<std::optional<std::string>>;

TNameList ToNames(RUV::CSlice<char const* const> names)
{
    TNameList result;
    // An absent name keeps its place so that positions still match the caller's numbering. The
    // names "A", null, "B" become three entries, and index 2 still finds "B".
    for (char const* sz : names)
        result.push_back(sz ? std::optional<std::string>(sz) : std::nullopt);
    return result;
}

// Answers null both for an index outside the list and for an entry that was absent, so a null
// result alone does not mark the end of the list. The returned text belongs to the list and is
// valid as long as the list is unchanged.
char const* NameAt(TNameList const& names, int i)
{
    if (i < 0 || static_cast<size_t>(i) >= names.size() || !names[i])
        return nullptr;
    return names[i]->c_str();
}

class CNChannelCS : public TRes<INChannelColorSpace> {
public:
    TNameList m_Names;
    RUV::CObjectPtr<IColorSpace> m_pAlternate;
    RUV::CObjectPtr<IFunction> m_pTint;
    RUV::CObjectPtr<IColorSpace> m_pProcess;
    TNameList m_ProcessNames;
    std::vector<RUV::CObjectPtr<ISeparationColorSpace>> m_Spots;

protected:
    // Counts the entries of the name list, absent ones included, because each entry stands for one
    // component.
    int OnGetComponentsPerPixel() const override { return static_cast<int>(m_Names.size()); }
    RUV::CObjectPtr<IColorSpace> OnGetAlternateSpace() const override { return m_pAlternate; }
    RUV::CObjectPtr<IFunction> OnGetTintTransform() override { return m_pTint; }
    char const* OnGetColorantName(int i) const override { return NameAt(m_Names, i); }
    RUV::CObjectPtr<IExtractor<RUV::CObjectPtr<ISeparationColorSpace>>> OnGetSpotColorantExtractor() override
    {
        // The extractor receives a copy, so spot colorants added while somebody is reading do not
        // disturb that reader.
        std::vector<RUV::CObjectPtr<ISeparationColorSpace>> spots = m_Spots;
        return RUV::CObjectPtr<IExtractor<RUV::CObjectPtr<ISeparationColorSpace>>>(
            new CListExtractor<RUV::CObjectPtr<ISeparationColorSpace>>(std::move(spots)));
    }
    RUV::CObjectPtr<IColorSpace> OnGetProcessColorSpace() override { return m_pProcess; }
    char const* OnGetProcessColorantName(int i) override { return NameAt(m_ProcessNames, i); }
    void OnAddSpotColorant(ISeparationColorSpace* p) override
    {
        // Null is refused here because a null pointer in the list would end the extractor early.
        if (Valid(p))
            m_Spots.emplace_back(p);
    }
};

class CPathRes : public TRes<IPath> {
public:
    std::vector<RUV::CVertex> m_Vertices;

protected:
    RUV::CObjectPtr<IExtractor<RUV::CVertex>> OnGetVertexExtractor(RUV::IErrorContext*) override
    {
        return RUV::CObjectPtr<IExtractor<RUV::CVertex>>(
            new CListExtractor<RUV::CVertex>(static_cast<IResource*>(this), &m_Vertices));
    }
    RUV::CObjectPtr<IGenerator<RUV::CVertex>> OnGetVertexGenerator(RUV::IErrorContext*) override
    {
        // The last argument selects direct appending: vertices are in the path at once, and a
        // second generator continues the path instead of starting it over. This differs from
        // content generators, which replace.
        return RUV::CObjectPtr<IGenerator<RUV::CVertex>>(
            new CListGenerator<RUV::CVertex>(static_cast<IResource*>(this), &m_Vertices, false));
    }
};

// Carries what images and image masks have in common. The encoded bytes and the samples are two
// separate stores filled from two separate arguments; neither is computed from the other, so each
// may be missing on its own.
template <class I>
class TImageBase : public TRes<I> {
public:
    int m_iWidth = 0, m_iHeight = 0;
    RUV::CObjectPtr<IImageCompression> m_pCompression;
    CBytes m_Encoded, m_Samples;
    // Records what the creator asked for. Whether the resource really has an identity is told by
    // m_nId, which also depends on the container's policy.
    bool m_bHasId = false;

protected:
    int OnGetWidth() const override { return m_iWidth; }
    int OnGetHeight() const override { return m_iHeight; }
    bool OnGetInterpolate() const override { return false; }
    RUV::CObjectPtr<IImageCompression> OnGetCompression() override { return m_pCompression; }
    // The answer is a fixed 72 and does not depend on the matrix or the image size.
    double OnGetResolution(RUV::CTransformMatrix const&) const override { return 72.0; }
    TStreamPtr OnGetSamples() override { return m_Samples.Get(); }
    TStreamPtr OnGetStream() override { return m_Encoded.Get(); }
    // Image export is declined without touching the stream, so a caller has to work with
    // OnGetStream or OnGetSamples instead.
    bool OnExtractImage(RUV::IBasicStream<unsigned char>*, IImageBase::TImageType) override { return false; }
};

class CImageRes : public TImageBase<IImage> {
public:
    int m_iBits = 8;
    RUV::CObjectPtr<IColorSpace> m_pColorSpace;
    RUV::CObjectPtr<CMask> m_pMask;
    std::optional<CColor> m_Matte;
    std::optional<std::pair<CColor, CColor>> m_Decode;
    std::optional<TRenderingIntent> m_Intent;

protected:
    RUV::CObjectPtr<IColorSpace> OnGetColorSpace() override { return m_pColorSpace; }
    int OnGetBitsPerComponent() const override { return m_iBits; }
    // Hands out a plain pointer while the image keeps the reference, so a caller that needs the
    // mask for longer than the image must take its own.
    CMask* OnGetMask() const override { return m_pMask; }
    // Leaves c untouched when there is no matte, so the caller must look at the result before
    // using the color. OnGetDecode and OnGetIntent keep the same rule.
    bool OnGetMatte(CColor& c) const override
    {
        if (m_Matte)
            c = *m_Matte;
        return m_Matte.has_value();
    }
    bool OnGetDecode(CColor& lower, CColor& upper) const override
    {
        if (!m_Decode)
            return false;
        lower = m_Decode->first;
        upper = m_Decode->second;
        return true;
    }
    void OnSetDecode(CColor const& lower, CColor const& upper) override { m_Decode.emplace(lower, upper); }
    bool OnGetIntent(TRenderingIntent& i) override
    {
        if (m_Intent)
            i = *m_Intent;
        return m_Intent.has_value();
    }
    void OnSetIntent(TRenderingIntent i) override { m_Intent = i; }
    // Copies n bytes, so the caller may free its buffer afterwards. A null pointer or a length of
    // zero is refused and the samples already held stay in place.
    bool OnSetSamples(unsigned char const* p, unsigned long n) override
    {
        if (!p || !n)
            return false;
        m_Samples.m_bPresent = true;
        m_Samples.m_Bytes.assign(reinterpret_cast<char const*>(p), n);
        return true;
    }
    // Redaction is declined for whatever area is given, and the samples stay as they are.
    bool OnRedact(int, int, int, int, RUV::CBasicArray<unsigned char> const&) override { return false; }
};

class CImageMaskRes : public TImageBase<IImageMask> {
public:
    bool m_bInverted = false;

protected:
    bool OnIsInverted() const override { return m_bInverted; }
};

class CJpegRes : public TRes<IJpegCompression> {
public:
    TTransform m_iTransform = eTransformNone;

protected:
    TTransform OnGetTransform() const override { return m_iTransform; }
};

// The compression classes hold parameters only; no data is coded or decoded here. The initial
// values below matter little to resources made by the container, since its create method sets
// every one of them.
class CGenericRes : public TRes<IGenericDataCompression> {
public:
    TType m_iType = eFlate;
    TPredictor m_iPredictor = ePredictorNone;
    int m_iColors = 1, m_iBits = 8, m_iColumns = 1;
    bool m_bEarlyChange = true;

protected:
    TType OnGetType() const override { return m_iType; }
    TPredictor OnGetPredictor() const override { return m_iPredictor; }
    int OnGetColors() const override { return m_iColors; }
    int OnGetBitsPerComponent() const override { return m_iBits; }
    int OnGetColumns() const override { return m_iColumns; }
    bool OnIsEarlyChange() const override { return m_bEarlyChange; }
};

class CCcittRes : public TRes<ICcittFaxCompression> {
public:
    int m_iK = 0, m_iColumns = 1728;
    TFlag m_iFlags = eEndOfBlock;

protected:
    int OnGetK() const override { return m_iK; }
    TFlag OnGetFlags() const override { return m_iFlags; }
    int OnGetColumns() const override { return m_iColumns; }
};

class CJbig2Res : public TRes<IJbig2Compression> {
public:
    CBytes m_Globals;

protected:
    TStreamPtr OnGetGlobals() override { return m_Globals.Get(); }
};

// This compression has no parameters to keep, so the type of the object is all the information it
// gives.
class CJpxRes : public TRes<IJpeg2000Compression> {};

class CGroupRes : public TContentRes<ITransparencyGroup> {
public:
    RUV::CRect m_BBox;
    RUV::CTransformMatrix m_Matrix;
    RUV::CObjectPtr<IColorSpace> m_pColorSpace;
    TOption m_iOptions = eNone;

protected:
    void OnGetBoundingBox(RUV::CRect& r) const override { r = m_BBox; }
    RUV::CTransformMatrix OnGetMatrix() const override { return m_Matrix; }
    TOption OnGetOptions() const override { return m_iOptions; }
    RUV::CObjectPtr<IColorSpace> OnGetColorSpace() override { return m_pColorSpace; }
};

class CTilingRes : public TContentRes<ITilingPattern> {
public:
    bool m_bColored = true;
    TType m_iType = eConstantSpacing;
    RUV::CRect m_BBox;
    RUV::CTransformMatrix m_Matrix;
    RUV::CSize m_Step;

protected:
    RUV::CTransformMatrix OnGetMatrix() const override { return m_Matrix; }
    bool OnIsColored() const override { return m_bColored; }
    TType OnGetTilingType() override { return m_iType; }
    void OnGetBoundingBox(RUV::CRect& r) const override { r = m_BBox; }
    void OnGetStepSize(RUV::CSize& s) const override { s = m_Step; }
};

class CShadingPatternRes : public TRes<IShadingPattern> {
public:
    RUV::CObjectPtr<IShading> m_pShading;
    RUV::CTransformMatrix m_Matrix;

protected:
    RUV::CTransformMatrix OnGetMatrix() const override { return m_Matrix; }
    RUV::CObjectPtr<IShading> OnGetShading() override { return m_pShading; }
};

// Holds the parts that the shading types share. Background, bounding box and anti-aliasing are not
// arguments of the create methods; they are added through the setters afterwards, and until then
// the first two report that they are absent.
template <class I>
class TShading : public TRes<I> {
public:
    RUV::CObjectPtr<IColorSpace> m_pColorSpace;
    std::optional<CColor> m_Background;
    std::optional<RUV::CRect> m_BBox;
    bool m_bAntiAlias = false;

protected:
    RUV::CObjectPtr<IColorSpace> OnGetColorSpace() override { return m_pColorSpace; }
    bool OnGetBackground(CColor& c) override
    {
        if (m_Background)
            c = *m_Background;
        return m_Background.has_value();
    }
    bool OnGetBoundingBox(RUV::CRect& r) override
    {
        if (m_BBox)
            r = *m_BBox;
        return m_BBox.has_value();
    }
    bool OnGetAntiAlias() override { return m_bAntiAlias; }
    void OnSetBackground(CColor const& c) override { m_Background = c; }
    void OnSetBoundingBox(RUV::CRect const& r) override { m_BBox = r; }
    void OnSetAntiAlias(bool b) override { m_bAntiAlias = b; }
};

class CMeshRes : public TShading<IMeshShading> {
public:
    TMeshType m_iType = eFreeFormTriangles;
    int m_iBitsCoord = 8, m_iBitsComp = 8, m_iBitsFlag = 8;
    CBytes m_Data;
    struct CDecode {
        RUV::CPoint lower, upper;
        CColor lowerColor, upperColor;
    };
    // Mutable because the interface declares OnSetDecode as const although it stores a value.
    // Until that call OnGetDecode answers false and leaves its four outputs alone.
    mutable std::optional<CDecode> m_Decode;

protected:
    TMeshType OnGetMeshType() override { return m_iType; }
    int OnGetBitsPerCoordinate() override { return m_iBitsCoord; }
    int OnGetBitsPerComponent() override { return m_iBitsComp; }
    int OnGetBitsPerFlag() override { return m_iBitsFlag; }
    bool OnGetDecode(RUV::CPoint& lo, RUV::CPoint& hi, CColor& clo, CColor& chi) const override
    {
        if (!m_Decode)
            return false;
        lo = m_Decode->lower;
        hi = m_Decode->upper;
        clo = m_Decode->lowerColor;
        chi = m_Decode->upperColor;
        return true;
    }
    TStreamPtr OnGetStream() override { return m_Data.Get(); }
    void OnSetDecode(RUV::CPoint const& lo, RUV::CPoint const& hi, CColor const& clo,
                     CColor const& chi) const override
    {
        m_Decode = CDecode{lo, hi, clo, chi};
    }
};

class CFunctionShadingRes : public TShading<IFunctionBasedShading> {
public:
    RUV::CRect m_Domain;
    RUV::CTransformMatrix m_Matrix;
    RUV::CObjectPtr<IFunction> m_pFunction;

protected:
    void OnGetDomain(RUV::CRect& r) override { r = m_Domain; }
    RUV::CTransformMatrix OnGetMatrix() const override { return m_Matrix; }
    RUV::CObjectPtr<IFunction> OnGetFunction() override { return m_pFunction; }
};

// Serves the different gradient types with one set of fields. Radii are stored and reported
// whatever the type is, so a reader must check OnGetType to know whether they apply.
class CGradientRes : public TShading<IGradientShading> {
public:
    TType m_iType = eAxial;
    RUV::CObjectPtr<IFunction> m_pFunction;
    RUV::CPoint m_Start, m_End;
    double m_dR0 = 0, m_dR1 = 0, m_dD0 = 0, m_dD1 = 1;
    bool m_bE0 = false, m_bE1 = false;

protected:
    TType OnGetType() override { return m_iType; }
    RUV::CObjectPtr<IFunction> OnGetFunction() override { return m_pFunction; }
    void OnGetCoordinates(RUV::CPoint& a, RUV::CPoint& b) override
    {
        a = m_Start;
        b = m_End;
    }
    void OnGetDomain(double& a, double& b) override
    {
        a = m_dD0;
        b = m_dD1;
    }
    void OnGetExtend(bool& a, bool& b) override
    {
        a = m_bE0;
        b = m_bE1;
    }
    void OnGetRadii(double& a, double& b) override
    {
        a = m_dR0;
        b = m_dR1;
    }
};

// Refers to a group whose content may in turn paint with this very mask. The two then keep each
// other alive, and the container's destructor drops m_pGroup to end that.
class CSoftMaskRes : public TRes<ISoftMask> {
public:
    RUV::CTransformMatrix m_Matrix;
    RUV::CObjectPtr<ITransparencyGroup> m_pGroup;
    TSubtype m_iSubtype = eAlpha;
    RUV::CObjectPtr<IFunction> m_pTransfer;
    std::optional<CColor> m_Backdrop;

protected:
    RUV::CTransformMatrix OnGetMatrix() const override { return m_Matrix; }
    RUV::CObjectPtr<ITransparencyGroup> OnGetGroup() override { return m_pGroup; }
    TSubtype OnGetSubtype() const override { return m_iSubtype; }
    RUV::CObjectPtr<IFunction> OnGetTransferFunction() override { return m_pTransfer; }
    bool OnGetBackdropColor(CColor& c) const override
    {
        if (m_Backdrop)
            c = *m_Backdrop;
        return m_Backdrop.has_value();
    }
    void OnSetBackdropColor(CColor const& c) override { m_Backdrop = c; }
};

// Common part of the simple, CID and Type 3 fonts. Metrics and widths are stored and returned
// whole; nothing is read out of the font file.
template <class I>
class TFont : public TRes<I> {
public:
    std::u16string m_Name;
    CFontMetrics m_Metrics;
    CGlyphMetrics<double> m_Widths;
    RUV::CObjectPtr<IToUnicode> m_pToUnicode;
    bool m_bEmbedded = false;

protected:
    void OnGetName(RUV::CBasicString<unsigned short>& name) const override
    {
        // char16_t and unsigned short are both 16 bits wide on the platforms in use, so the text
        // is passed without conversion. The length goes with it, so the name does not depend on a
        // terminating zero.
        name.Set(reinterpret_cast<unsigned short const*>(m_Name.data()), m_Name.size());
    }
    void OnGetMetrics(CFontMetrics& m) override { m = m_Metrics; }
    void OnGetGlyphWidths(CGlyphMetrics<double>& w) override { w = m_Widths; }
    RUV::CObjectPtr<IToUnicode> OnGetToUnicode() override { return m_pToUnicode; }
    bool OnIsEmbedded() const override { return m_bEmbedded; }
};

class CSimpleFontRes : public TFont<ISimpleStreamFont> {
public:
    RUV::CObjectPtr<ISimpleEncoding> m_pEncoding;
    TFormat m_iFormat = eFormatNone;
    CBytes m_File;

protected:
    TStreamPtr OnGetFontFile() override { return m_File.Get(); }
    TFormat OnGetFontFileFormat() const override { return m_iFormat; }
    // Derived from the metrics at each call and not stored: 1 if the symbolic flag is set,
    // otherwise 0.
    int OnGetType() const override { return (m_Metrics.m_iFlags & c_fontSymbolic) ? 1 : 0; }
    RUV::CObjectPtr<ISimpleEncoding> OnGetSimpleEncoding() override { return m_pEncoding; }
};

class CCidFontRes : public TFont<ICidKeyedStreamFont> {
public:
    RUV::CObjectPtr<ICmapEncoding> m_pEncoding;
    TFormat m_iFormat = eFormatNone;
    CBytes m_File;
    CGlyphMetrics<CVerticalGlyphMetric> m_Vertical;
    CCidSystemInfo m_Info;
    // An unset value means that the font has no map. OnCreateCidFont fills it when it receives at
    // least one entry, so an empty map and no map are the same thing for fonts it makes.
    std::optional<std::vector<unsigned short>> m_CidToGid;

protected:
    TStreamPtr OnGetFontFile() override { return m_File.Get(); }
    TFormat OnGetFontFileFormat() const override { return m_iFormat; }
    RUV::CObjectPtr<ICmapEncoding> OnGetCmapEncoding() override { return m_pEncoding; }
    void OnGetVerticalGlyphMetrics(CGlyphMetrics<CVerticalGlyphMetric>& m) override { m = m_Vertical; }
    void OnGetCidSystemInfo(CCidSystemInfo& info) override { info = m_Info; }
    // Answers -1 without a map, otherwise the number of entries held, however many were copied.
    // With 300 entries, an empty slice answers 300 and copies nothing; a slice of 100 receives the
    // first 100 and still answers 300.
    int64_t OnGetCidToGidMap(RUV::CSlice<unsigned short> map) override
    {
        if (!m_CidToGid)
            return -1;
        if (!map.empty())
            CopyOut(*m_CidToGid, map);
        return static_cast<int64_t>(m_CidToGid->size());
    }
};

class CType3FontRes : public TFont<IType3Font> {
public:
    RUV::CObjectPtr<ISimpleEncoding> m_pEncoding;
    RUV::CRect m_BBox;
    RUV::CTransformMatrix m_Matrix;
    std::vector<RUV::CObjectPtr<ICharProc>> m_Procs;

protected:
    int OnGetType() const override { return 0; }
    RUV::CObjectPtr<ISimpleEncoding> OnGetSimpleEncoding() override { return m_pEncoding; }
    void OnGetBoundingBox(RUV::CRect& r) const override { r = m_BBox; }
    RUV::CTransformMatrix OnGetMatrix() const override { return m_Matrix; }
    // Char procs arrive after the font exists, because the create method does not take them. Null
    // is dropped, as it would end the extractor's list.
    void OnAddCharProc(ICharProc* p) override
    {
        if (Valid(p))
            m_Procs.emplace_back(p);
    }
    // Reads m_Procs in place and not from a copy, so do not add char procs while such an extractor
    // is being read.
    RUV::CObjectPtr<IExtractor<RUV::CObjectPtr<ICharProc>>> OnGetCharProcExtractor(RUV::IErrorContext*) override
    {
        return RUV::CObjectPtr<IExtractor<RUV::CObjectPtr<ICharProc>>>(
            new CListExtractor<RUV::CObjectPtr<ICharProc>>(static_cast<IResource*>(this), &m_Procs));
    }
};

class CCharProcRes : public TContentRes<ICharProc> {
public:
    std::string m_Name;
    bool m_bColored = false;
    double m_dWidth = 0;
    RUV::CRect m_BBox;

protected:
    void OnGetName(RUV::CBasicString<char>& name) const override { name = m_Name.c_str(); }
    bool OnIsColored() const override { return m_bColored; }
    double OnGetWidth() const override { return m_dWidth; }
    void OnGetBoundingBox(RUV::CRect& r) const override { r = m_BBox; }
};

// m_pBase can be set again after creation through SetToUnicodeBase, so two maps can name each
// other as base. Code that follows the chain cannot rely on reaching a null.
class CToUnicodeRes : public TRes<IToUnicode> {
public:
    CBytes m_CMap;
    RUV::CObjectPtr<IToUnicode> m_pBase;

protected:
    RUV::CObjectPtr<IToUnicode> OnGetBase() override { return m_pBase; }
    TStreamPtr OnGetCMap() override { return m_CMap.Get(); }
};

class CPredefinedEncodingRes : public TRes<IPredefinedSimpleEncoding> {
public:
    TType m_iType = eWinAnsiEncoding;

protected:
    TType OnGetType() const override { return m_iType; }
};

class CDifferenceEncodingRes : public TRes<IDifferenceEncoding> {
public:
    RUV::CObjectPtr<IPredefinedSimpleEncoding> m_pBase;
    // One slot for each one-byte character code. An unset slot means that the code is left to the
    // base encoding.
    std::optional<std::string> m_aNames[256];

protected:
    RUV::CObjectPtr<IPredefinedSimpleEncoding> OnGetBase() override { return m_pBase; }
    // The caller must supply an array of 256 pointers and set it up beforehand: slots without a
    // difference are skipped and keep what was in them. The names written belong to this object
    // and must not be freed or used after it is gone.
    void OnGetDifferences(char const** pp) override
    {
        for (int i = 0; i < 256; ++i)
            if (m_aNames[i])
                pp[i] = m_aNames[i]->c_str();
    }
};

class CStandardCmapRes : public TRes<IStandardCmapEncoding> {
public:
    std::string m_Name;
    CCidSystemInfo m_Info;

protected:
    void OnGetName(RUV::CBasicString<char>& name) override { name = m_Name.c_str(); }
    void OnGetCidSystemInfo(CCidSystemInfo& info) override { info = m_Info; }
};

class CCustomCmapRes : public TRes<ICustomCmapEncoding> {
public:
    std::string m_Name;
    CCidSystemInfo m_Info;
    CBytes m_CMap;
    RUV::CObjectPtr<ICmapEncoding> m_pBase;
    TWritingMode m_iMode = eWritingHorizontal;

protected:
    void OnGetName(RUV::CBasicString<char>& name) override { name = m_Name.c_str(); }
    void OnGetCidSystemInfo(CCidSystemInfo& info) override { info = m_Info; }
    RUV::CObjectPtr<ICmapEncoding> OnGetBase() override { return m_pBase; }
    TStreamPtr OnGetCMap() override { return m_CMap.Get(); }
    TWritingMode OnGetWritingMode() override { return m_iMode; }
};

// Gives each function type its domain and range. Lower and upper limits are kept in separate
// lists, and entry i of one belongs to entry i of the other.
template <class I>
class TFunction : public TRes<I> {
public:
    std::vector<double> m_DomainLower, m_DomainUpper, m_RangeLower, m_RangeUpper;

    // Copies the four slices. An empty range is allowed and is later reported as a count of 0.
    void SetBounds(RUV::CSlice<double> dl, RUV::CSlice<double> du, RUV::CSlice<double> rl, RUV::CSlice<double> ru)
    {
        m_DomainLower = ToVector(dl);
        m_DomainUpper = ToVector(du);
        m_RangeLower = ToVector(rl);
        m_RangeUpper = ToVector(ru);
    }

protected:
    // Answers the number of lower limits, which is the number of inputs. A caller can first pass
    // empty slices to learn it: for a function with two inputs the first call answers 2, the
    // second fills two slices of that size.
    int OnGetDomain(RUV::CSlice<double> lo, RUV::CSlice<double> hi) override
    {
        CopyOut(m_DomainLower, lo);
        CopyOut(m_DomainUpper, hi);
        return static_cast<int>(m_DomainLower.size());
    }
    int OnGetRange(RUV::CSlice<double> lo, RUV::CSlice<double> hi) override
    {
        CopyOut(m_RangeLower, lo);
        CopyOut(m_RangeUpper, hi);
        return static_cast<int>(m_RangeLower.size());
    }
};

class CSampledRes : public TFunction<ISampledFunction> {
public:
    std::vector<int> m_Size;
    int m_iBits = 8;
    TInterpolationOrder m_iOrder = eLinear;
    std::vector<double> m_EncodeLower, m_EncodeUpper, m_DecodeLower, m_DecodeUpper;
    CBytes m_Samples;

protected:
    // Gives no count back, in contrast to OnGetDomain, so the caller has to size the slice
    // beforehand from the number of inputs. A slice that is too short receives the leading sizes
    // without any notice.
    void OnGetSize(RUV::CSlice<int> s) override { CopyOut(m_Size, s); }
    int OnGetBitsPerSample() override { return m_iBits; }
    TInterpolationOrder OnGetOrder() override { return m_iOrder; }
    void OnGetEncode(RUV::CSlice<double> lo, RUV::CSlice<double> hi) override
    {
        CopyOut(m_EncodeLower, lo);
        CopyOut(m_EncodeUpper, hi);
    }
    void OnGetDecode(RUV::CSlice<double> lo, RUV::CSlice<double> hi) override
    {
        CopyOut(m_DecodeLower, lo);
        CopyOut(m_DecodeUpper, hi);
    }
    TStreamPtr OnGetSamples() override { return m_Samples.Get(); }
};

class CExponentialRes : public TFunction<IExponentialFunction> {
public:
    std::vector<double> m_C0, m_C1;
    double m_dN = 1;

protected:
    void OnGetCoefficients(RUV::CSlice<double> c0, RUV::CSlice<double> c1) override
    {
        CopyOut(m_C0, c0);
        CopyOut(m_C1, c1);
    }
    double OnGetExponent() override { return m_dN; }
};

// Appends to the array and does not clear it, so entries already there stay in front of the
// functions added here.
void CopyFunctions(std::vector<RUV::CObjectPtr<IFunction>> const& from, RUV::CObjectArray<IFunction*>& to)
{
    for (auto const& p : from)
        to.Add(static_cast<IResource*>(p.get()));
}

// Keeps the order and the count of the array. The bounds and encode values of a stitching function
// go by position, so leaving out an entry would attach them to the wrong function.
std::vector<RUV::CObjectPtr<IFunction>> FromArray(RUV::CObjectArray<IFunction*> const& a)
{
    std::vector<RUV::CObjectPtr<IFunction>> result;
    for (int i = 0; i < a.size(); ++i)
        result.emplace_back(a[i]);
    return result;
}

class CStitchingRes : public TFunction<IStitchingFunction> {
public:
    std::vector<RUV::CObjectPtr<IFunction>> m_Functions;
    std::vector<double> m_Bounds, m_EncodeLower, m_EncodeUpper;

protected:
    void OnGetFunctions(RUV::CObjectArray<IFunction*>& a) override { CopyFunctions(m_Functions, a); }
    void OnGetBounds(RUV::CSlice<double> b) override { CopyOut(m_Bounds, b); }
    void OnGetEncode(RUV::CSlice<double> lo, RUV::CSlice<double> hi) override
    {
        CopyOut(m_EncodeLower, lo);
        CopyOut(m_EncodeUpper, hi);
    }
};

class CPostScriptRes : public TFunction<IPostScriptFunction> {
public:
    CBytes m_Program;

protected:
    TStreamPtr OnGetStream() override { return m_Program.Get(); }
};

// Combines several functions. Its create method takes no limits, so the inherited OnGetDomain and
// OnGetRange answer 0 here, and a reader has to ask the member functions for theirs.
class CArrayRes : public TFunction<IArrayFunction> {
public:
    std::vector<RUV::CObjectPtr<IFunction>> m_Functions;

protected:
    void OnGetFunctions(RUV::CObjectArray<IFunction*>& a) override { CopyFunctions(m_Functions, a); }
};

} // namespace

// Both ends of the range are checked, so numbers that are no operation, such as the -1 that Fail
// uses for any operation, give "?" and do not read outside the table.
char const* OpName(int iOp)
{
    return iOp >= 0 && iOp < eOpCount ? g_aOpNames[iOp] : "?";
}

TStreamPtr MakeStream(std::string const& bytes)
{
    // The size is passed along with the data, so zero bytes within binary content do not cut the
    // stream short.
    return TStreamPtr(new RUV::CBufferStream(bytes.data(), bytes.size()));
}

// Collects the whole stream and leaves it rewound. The position the caller had is lost, so do not
// use this on a stream that is half read and still needed at that point.
std::string ReadStream(RUV::IBasicStream<unsigned char>* pStream)
{
    std::string result;
    // A refused pointer and a stream that cannot be rewound both give an empty string, the same as
    // an empty stream; a caller who must tell them apart has to test beforehand, as CBytes::Set
    // does for the pointer.
    if (!Valid(pStream) || !pStream->Reset())
        return result;
    unsigned char buffer[4096];
    for (;;) {
        // Only a read of zero bytes ends the loop, so a short read in the middle does no harm. A
        // stream of 10000 bytes that fills each request gives 4096, 4096 and 1808, then 0.
        uint64_t const n = pStream->Read(buffer, sizeof buffer);
        if (!n)
            break;
        result.append(reinterpret_cast<char const*>(buffer), n);
    }
    pStream->Reset();
    return result;
}

// Copies 16-bit units one by one up to the terminating zero, so surrogate pairs pass through
// unchanged. A null pointer gives an empty string.
std::u16string ToU16Text(unsigned short const* sz)
{
    std::u16string s;
    for (; sz && *sz; ++sz)
        s += static_cast<char16_t>(*sz);
    return s;
}

// Gives direct access to the stored operators and counters, past the extractors and generators, so
// changes made this way take effect at once and are not counted as a generator. Pages and content
// resources are found by separate casts; a stream of another implementation gives null. The
// pointer is valid while the stream lives.
CMemContent* GetContent(IContentStream* pStream)
{
    if (auto* pPage = As<CMemPage>(pStream))
        return &pPage->m_Content;
    if (auto* pHolder = As<CContentHolder>(pStream))
        return &pHolder->m_Content;
    return nullptr;
}

// Sets or replaces the base of an existing map, which makes loops between maps possible; creation
// alone can refer only to maps that already exist. A map of another implementation is left alone.
void SetToUnicodeBase(IToUnicode* pMap, IToUnicode* pBase)
{
    if (auto* p = As<CToUnicodeRes>(pMap))
        p->m_pBase = pBase;
}

// ---------------------------------------------------------------------------------------
// Container

namespace {

// Shared by the containers of the whole process and not set back, so containers made one after
// another get different identities, such as c1 and c2.
uint64_t g_nNextContainer = 1;

// Puts a letter in front of the decimal digits: u'r' and 12 give r12. The digits are plain ASCII,
// so widening each char is enough.
std::u16string NumberText(char16_t cPrefix, uint64_t n)
{
    std::u16string s(1, cPrefix);
    std::string digits = std::to_string(n);
    for (char c : digits)
        s += static_cast<char16_t>(c);
    return s;
}

} // namespace

CMemContainer::CMemContainer(TIdPolicy iPolicy) : m_iPolicy(iPolicy)
{
    m_Id = NumberText(u'c', g_nNextContainer++);
}

// Content may paint the resource that holds it and maps may use each other: what the
// container made lets go of its references first, so that such cycles are freed too.
CMemContainer::~CMemContainer()
{
    // First pass: cut the links that can form a loop. m_Resources still holds a reference to each
    // resource meanwhile, so none of the listed objects disappears during the walk.
    for (auto const& p : m_Resources) {
        if (auto* pHolder = As<CContentHolder>(p.get())) {
            // The operators move to a local list and are destroyed at the end of this block, after
            // the content's own list has been cleared. Whatever their release sets off finds an
            // empty list and not one that is half destroyed.
            std::vector<COperator> operators = std::move(pHolder->m_Content.m_Operators);
            pHolder->m_Content.m_Operators.clear();
        }
        if (auto* pMap = As<CToUnicodeRes>(p.get()))
            pMap->m_pBase = nullptr;
        // A char proc may show text in the font it belongs to, which would make the font hold
        // itself through the char proc.
        if (auto* pFont = As<CType3FontRes>(p.get()))
            pFont->m_Procs.clear();
        if (auto* pMask = As<CSoftMaskRes>(p.get()))
            pMask->m_pGroup = nullptr;
    }
    // Second pass: the container's references go when this local list is destroyed, with
    // m_Resources already empty and the other members still in place. Resources that someone else
    // still holds live on, but with the links above removed.
    std::vector<RUV::CObjectPtr<IResource>> resources = std::move(m_Resources);
    m_Resources.clear();
}

void CMemContainer::OnGetContainerId(RUV::CBasicString<unsigned short>& id) const
{
    id.Set(reinterpret_cast<unsigned short const*>(m_Id.data()), m_Id.size());
}

// Gives an identity such as r7 for a resource that this container made and numbered. For a foreign
// resource, one from another container or one without a number it answers false and leaves id
// alone. Each request is counted, refused ones too.
bool CMemContainer::OnGetResourceId(IResource const* pResource, RUV::CBasicString<unsigned short>& id)
{
    ++m_nIdRequests;
    auto const* p = RUV::IsObjectAddress(pResource) ? dynamic_cast<CMemResourceBase const*>(pResource) : nullptr;
    // Number zero stands for no identity. The owner must be compared because each container
    // numbers its own resources, so the same number can occur in two of them.
    if (!p || p->m_pOwner != this || !p->m_nId)
        return false;
    std::u16string const text = NumberText(u'r', p->m_nId);
    id.Set(reinterpret_cast<unsigned short const*>(text.data()), text.size());
    return true;
}

// Counts each create call and decides whether it is the one chosen to fail. Being called before
// anything is allocated, a failure leaves no object behind and uses up no resource number.
bool CMemContainer::Fail(int iOp)
{
    ++m_anCalls[iOp];
    ++m_nTotalCalls;
    // The counters have already been raised, so m_nFailCall counts from 1. With m_iFailOp set to
    // eOpPath and m_nFailCall to 3, the third path fails and the ones before and after succeed;
    // with m_iFailOp at -1, the third create call of whatever kind fails.
    bool const bFail = (m_iFailOp == iOp && m_anCalls[iOp] == m_nFailCall) ||
                       (m_iFailOp == -1 && m_nTotalCalls == m_nFailCall);
    // In this mode the failure leaves as an exception, thrown as a pointer, so it must be caught
    // as a pointer. In the other modes the caller gets true and returns a null resource.
    if (bFail && m_iFailMode == eFailThrow)
        throw new RUV::CError(0x8030FFFF);
    return bFail;
}

// Last step of each create method: records the owner, gives a number if the policy asks for one
// and adds the object to m_Resources. That list holds a reference, so a resource lives at least as
// long as the container even if the caller drops it at once.
template <class T, class C>
RUV::CObjectPtr<T> CMemContainer::Made(C* p, bool bId)
{
    RUV::CObjectPtr<T> result(static_cast<T*>(p));
    p->m_pOwner = this;
    // Under eIdsForAll each resource is numbered; under eIdsLikePdf only those for which the
    // create method passes true; otherwise m_nId is left as it was. Unnumbered resources use up no
    // number, so a path between two color spaces leaves no gap.
    if (m_iPolicy == eIdsForAll || (m_iPolicy == eIdsLikePdf && bId))
        p->m_nId = m_nNextId++;
    m_Resources.emplace_back(static_cast<IResource*>(p));
    return result;
}

// Opens each create method: returns null if this call is to fail, otherwise declares p with the
// new object. It expands to several statements, so use it once per function, at the top level of
// the body and not under an if. Until Made is called, p is a bare pointer that no one else holds.
#define MEM_CREATE(op, type)                                                                                   \
    if (Fail(op))                                                                                              \
        return {};                                                                                             \
    auto* p = new type;

// Shows the pattern of the create methods: MEM_CREATE, copy the arguments, then Made. References
// pass through Valid, so a refused pointer is stored as null and the call still succeeds. The
// backdrop color is not an argument and is set later on the mask.
RUV::CObjectPtr<ISoftMask> CMemContainer::OnCreateSoftMask(RUV::CTransformMatrix const& matrix,
                                                           ITransparencyGroup* pGroup, ISoftMask::TSubtype iSubtype,
                                                           IFunction* pTransfer)
{
    MEM_CREATE(eOpSoftMask, CSoftMaskRes)
    p->m_Matrix = matrix;
    p->m_pGroup = Valid(pGroup);
    p->m_iSubtype = iSubtype;
    p->m_pTransfer = Valid(pTransfer);
    return Made<ISoftMask>(p, true);
}

RUV::CObjectPtr<IDeviceColorSpace> CMemContainer::OnCreateDeviceColorSpace(IDeviceColorSpace::TDeviceType iType)
{
    MEM_CREATE(eOpDeviceColorSpace, CDeviceCS)
    p->m_iType = iType;
    return Made<IDeviceColorSpace>(p, true);
}

RUV::CObjectPtr<IICCBasedColorSpace> CMemContainer::OnCreateICCBasedColorSpace(TStream* pProfile,
                                                                               IColorSpace* pAlternate)
{
    MEM_CREATE(eOpICCBasedColorSpace, CICCCS)
    p->m_Profile.Set(pProfile);
    p->m_pAlternate = Valid(pAlternate);
    return Made<IICCBasedColorSpace>(p, true);
}

RUV::CObjectPtr<ICalGrayColorSpace> CMemContainer::OnCreateCalGrayColorSpace(CColor const& white, CColor const& black,
                                                                             CColor const& gamma)
{
    MEM_CREATE(eOpCalGrayColorSpace, CCalGrayCS)
    p->m_White = white;
    p->m_Black = black;
    p->m_Gamma = gamma;
    return Made<ICalGrayColorSpace>(p, true);
}

RUV::CObjectPtr<ICalRGBColorSpace> CMemContainer::OnCreateCalRGBColorSpace(RUV::CSlice<double> matrix,
                                                                           CColor const& white, CColor const& black,
                                                                           CColor const& gamma)
{
    // A matrix with fewer than nine numbers is accepted and the missing ones stay zero; numbers
    // after the ninth are ignored.
    MEM_CREATE(eOpCalRGBColorSpace, CCalRGBCS)
    for (uint64_t i = 0; i < 9 && i < matrix.size(); ++i)
        p->m_aMatrix[i] = matrix[i];
    p->m_White = white;
    p->m_Black = black;
    p->m_Gamma = gamma;
    return Made<ICalRGBColorSpace>(p, true);
}

RUV::CObjectPtr<ILabColorSpace> CMemContainer::OnCreateLabColorSpace(CColor const& white, CColor const& black,
                                                                     RUV::CSlice<double const> range)
{
    MEM_CREATE(eOpLabColorSpace, CLabCS)
    p->m_White = white;
    p->m_Black = black;
    p->m_Range = ToVector(range);
    return Made<ILabColorSpace>(p, true);
}

RUV::CObjectPtr<IIndexedColorSpace> CMemContainer::OnCreateIndexedColorSpace(RUV::CSlice<unsigned char const> lookup,
                                                                             IColorSpace* pBase)
{
    MEM_CREATE(eOpIndexedColorSpace, CIndexedCS)
    p->m_Lookup.assign(lookup.begin(), lookup.end());
    p->m_pBase = Valid(pBase);
    return Made<IIndexedColorSpace>(p, true);
}

RUV::CObjectPtr<ISeparationColorSpace> CMemContainer::OnCreateSeparationColorSpace(char const* szName,
                                                                                   IColorSpace* pAlternate,
                                                                                   IFunction* pTintTransform)
{
    // A null name is stored as an empty text, because a std::string must not be made from a null
    // pointer. The other create methods that take a char name do the same.
    MEM_CREATE(eOpSeparationColorSpace, CSeparationCS)
    p->m_Name = szName ? szName : "";
    p->m_pAlternate = Valid(pAlternate);
    p->m_pTint = Valid(pTintTransform);
    return Made<ISeparationColorSpace>(p, true);
}

RUV::CObjectPtr<INChannelColorSpace> CMemContainer::OnCreateNChannelColorSpace(TNames names, IColorSpace* pAlternate,
                                                                               IFunction* pTintTransform,
                                                                               IColorSpace* pProcess,
                                                                               TNames processNames)
{
    MEM_CREATE(eOpNChannelColorSpace, CNChannelCS)
    p->m_Names = ToNames(names);
    p->m_pAlternate = Valid(pAlternate);
    p->m_pTint = Valid(pTintTransform);
    p->m_pProcess = Valid(pProcess);
    p->m_ProcessNames = ToNames(processNames);
    return Made<INChannelColorSpace>(p, true);
}

// The path starts without vertices; they come through its generator. Passing false leaves it
// without an identity under eIdsLikePdf, as a path is written within the content that paints it.
RUV::CObjectPtr<IPath> CMemContainer::OnCreatePath()
{
    MEM_CREATE(eOpPath, CPathRes)
    return Made<IPath>(p, false);
}

// Stores the encoded stream and the samples side by side, each read in full here. The decode range
// and the rendering intent are not arguments; they stay absent until their setters are called.
RUV::CObjectPtr<IImage> CMemContainer::OnCreateImage(int iWidth, int iHeight, int iBitsPerComponent,
                                                     IColorSpace* pColorSpace, IImageCompression* pCompression,
                                                     TStream* pEncoded, TStream* pSamples, CMask* pMask,
                                                     CColor const* pMatte, bool bHasId)
{
    MEM_CREATE(eOpImage, CImageRes)
    p->m_iWidth = iWidth;
    p->m_iHeight = iHeight;
    p->m_iBits = iBitsPerComponent;
    p->m_pColorSpace = Valid(pColorSpace);
    p->m_pCompression = Valid(pCompression);
    p->m_Encoded.Set(pEncoded);
    p->m_Samples.Set(pSamples);
    p->m_pMask = Valid(pMask);
    if (pMatte)
        p->m_Matte = *pMatte;
    p->m_bHasId = bHasId;
    // Made must come before the inline mark is set, since it gives out the number the mark depends
    // on. With bHasId false, the image is inline under eIdsLikePdf but has a number and is not
    // inline under eIdsForAll.
    RUV::CObjectPtr<IImage> result = Made<IImage>(p, bHasId);
    // An image lives in the content exactly when it has no identity of its own.
    p->m_bInline = !p->m_nId;
    return result;
}

RUV::CObjectPtr<IImageMask> CMemContainer::OnCreateImageMask(int iWidth, int iHeight, IImageCompression* pCompression,
                                                             TStream* pEncoded, TStream* pSamples, bool bInverted,
                                                             bool bHasId, bool bInline)
{
    MEM_CREATE(eOpImageMask, CImageMaskRes)
    p->m_iWidth = iWidth;
    p->m_iHeight = iHeight;
    p->m_pCompression = Valid(pCompression);
    p->m_Encoded.Set(pEncoded);
    p->m_Samples.Set(pSamples);
    p->m_bInverted = bInverted;
    p->m_bHasId = bHasId;
    // Taken from the caller as given, whereas OnCreateImage derives it from the identity. A mask
    // without an identity is therefore not inline by that fact alone.
    p->m_bInline = bInline;
    return Made<IImageMask>(p, bHasId && !bInline);
}

RUV::CObjectPtr<IJpegCompression> CMemContainer::OnCreateJpegCompression(IJpegCompression::TTransform iTransform)
{
    MEM_CREATE(eOpJpegCompression, CJpegRes)
    p->m_iTransform = iTransform;
    return Made<IJpegCompression>(p, false);
}

RUV::CObjectPtr<IGenericDataCompression> CMemContainer::OnCreateGenericDataCompression(
    IGenericDataCompression::TType iType, IGenericDataCompression::TPredictor iPredictor, int iColors,
    int iBitsPerComponent, int iColumns, bool bEarlyChange)
{
    MEM_CREATE(eOpGenericDataCompression, CGenericRes)
    p->m_iType = iType;
    p->m_iPredictor = iPredictor;
    p->m_iColors = iColors;
    p->m_iBits = iBitsPerComponent;
    p->m_iColumns = iColumns;
    p->m_bEarlyChange = bEarlyChange;
    return Made<IGenericDataCompression>(p, false);
}

RUV::CObjectPtr<ICcittFaxCompression> CMemContainer::OnCreateCcittFaxCompression(int iK,
                                                                                 ICcittFaxCompression::TFlag iFlags,
                                                                                 int iColumns)
{
    MEM_CREATE(eOpCcittFaxCompression, CCcittRes)
    p->m_iK = iK;
    p->m_iFlags = iFlags;
    p->m_iColumns = iColumns;
    return Made<ICcittFaxCompression>(p, false);
}

// Differs from the other compressions in passing true to Made: the globals are a stream that
// several images can share, so it can be numbered under eIdsLikePdf.
RUV::CObjectPtr<IJbig2Compression> CMemContainer::OnCreateJbig2Compression(TStream* pGlobals)
{
    MEM_CREATE(eOpJbig2Compression, CJbig2Res)
    p->m_Globals.Set(pGlobals);
    return Made<IJbig2Compression>(p, true);
}

RUV::CObjectPtr<IJpeg2000Compression> CMemContainer::OnCreateJpeg2000Compression()
{
    MEM_CREATE(eOpJpeg2000Compression, CJpxRes)
    return Made<IJpeg2000Compression>(p, false);
}

// The group starts empty and is filled through its content generator. Its content is given this
// container, as is done for tiling patterns, char procs and pages, so resources for it come from
// the same place.
RUV::CObjectPtr<ITransparencyGroup> CMemContainer::OnCreateTransparencyGroup(RUV::CRect const& bbox,
                                                                             RUV::CTransformMatrix const& matrix,
                                                                             IColorSpace* pColorSpace,
                                                                             ITransparencyGroup::TOption iOptions)
{
    MEM_CREATE(eOpTransparencyGroup, CGroupRes)
    p->m_BBox = bbox;
    p->m_Matrix = matrix;
    p->m_pColorSpace = Valid(pColorSpace);
    p->m_iOptions = iOptions;
    p->m_Content.m_pContainer = this;
    return Made<ITransparencyGroup>(p, true);
}

RUV::CObjectPtr<ITilingPattern> CMemContainer::OnCreateTilingPattern(bool bColored, ITilingPattern::TType iType,
                                                                     RUV::CRect const& bbox,
                                                                     RUV::CTransformMatrix const& matrix,
                                                                     RUV::CSize const& step)
{
    MEM_CREATE(eOpTilingPattern, CTilingRes)
    p->m_bColored = bColored;
    p->m_iType = iType;
    p->m_BBox = bbox;
    p->m_Matrix = matrix;
    p->m_Step = step;
    p->m_Content.m_pContainer = this;
    return Made<ITilingPattern>(p, true);
}

RUV::CObjectPtr<IShadingPattern> CMemContainer::OnCreateShadingPattern(IShading* pShading,
                                                                       RUV::CTransformMatrix const& matrix)
{
    MEM_CREATE(eOpShadingPattern, CShadingPatternRes)
    p->m_pShading = Valid(pShading);
    p->m_Matrix = matrix;
    return Made<IShadingPattern>(p, true);
}

// Background, bounding box, anti-aliasing and the decode range are not arguments; the caller adds
// them through the setters of the returned shading.
RUV::CObjectPtr<IMeshShading> CMemContainer::OnCreateMeshShading(IMeshShading::TMeshType iType,
                                                                 IColorSpace* pColorSpace, int iBitsPerCoordinate,
                                                                 int iBitsPerComponent, int iBitsPerFlag,
                                                                 TStream* pData)
{
    MEM_CREATE(eOpMeshShading, CMeshRes)
    p->m_iType = iType;
    p->m_pColorSpace = Valid(pColorSpace);
    p->m_iBitsCoord = iBitsPerCoordinate;
    p->m_iBitsComp = iBitsPerComponent;
    p->m_iBitsFlag = iBitsPerFlag;
    p->m_Data.Set(pData);
    return Made<IMeshShading>(p, true);
}

RUV::CObjectPtr<IFunctionBasedShading> CMemContainer::OnCreateFunctionBasedShading(
    IColorSpace* pColorSpace, RUV::CRect const& domain, RUV::CTransformMatrix const& matrix, IFunction* pFunction)
{
    MEM_CREATE(eOpFunctionBasedShading, CFunctionShadingRes)
    p->m_pColorSpace = Valid(pColorSpace);
    p->m_Domain = domain;
    p->m_Matrix = matrix;
    p->m_pFunction = Valid(pFunction);
    return Made<IFunctionBasedShading>(p, true);
}

RUV::CObjectPtr<IGradientShading> CMemContainer::OnCreateGradientShading(
    IGradientShading::TType iType, IColorSpace* pColorSpace, IFunction* pFunction, RUV::CPoint const& start,
    RUV::CPoint const& end, double dStartRadius, double dEndRadius, double dDomainStart, double dDomainEnd,
    bool bExtendStart, bool bExtendEnd)
{
    MEM_CREATE(eOpGradientShading, CGradientRes)
    p->m_iType = iType;
    p->m_pColorSpace = Valid(pColorSpace);
    p->m_pFunction = Valid(pFunction);
    p->m_Start = start;
    p->m_End = end;
    p->m_dR0 = dStartRadius;
    p->m_dR1 = dEndRadius;
    p->m_dD0 = dDomainStart;
    p->m_dD1 = dDomainEnd;
    p->m_bE0 = bExtendStart;
    p->m_bE1 = bExtendEnd;
    return Made<IGradientShading>(p, true);
}

namespace {

// Reads up to the terminating zero and takes null as an empty name, so fonts without a name can be
// created.
std::u16string ToU16(unsigned short const* sz)
{
    std::u16string s;
    for (; sz && *sz; ++sz)
        s += static_cast<char16_t>(*sz);
    return s;
}

} // namespace

RUV::CObjectPtr<ISimpleStreamFont> CMemContainer::OnCreateSimpleFont(unsigned short const* szName,
                                                                     CFontMetrics const& metrics,
                                                                     ISimpleEncoding* pEncoding,
                                                                     IToUnicode* pToUnicode,
                                                                     IStreamFont::TFormat iFormat, TStream* pFontFile,
                                                                     CGlyphMetrics<double> const& widths,
                                                                     bool bEmbedded)
{
    MEM_CREATE(eOpSimpleFont, CSimpleFontRes)
    p->m_Name = ToU16(szName);
    p->m_Metrics = metrics;
    p->m_pEncoding = Valid(pEncoding);
    p->m_pToUnicode = Valid(pToUnicode);
    p->m_iFormat = iFormat;
    p->m_File.Set(pFontFile);
    p->m_Widths = widths;
    p->m_bEmbedded = bEmbedded;
    return Made<ISimpleStreamFont>(p, true);
}

// Combines the horizontal widths with vertical metrics and an optional map from CIDs to glyphs.
// The metrics, widths and system info are copied, so the caller may change or reuse its structures
// afterwards.
RUV::CObjectPtr<ICidKeyedStreamFont> CMemContainer::OnCreateCidFont(
    unsigned short const* szName, CFontMetrics const& metrics, ICmapEncoding* pEncoding, IToUnicode* pToUnicode,
    IStreamFont::TFormat iFormat, TStream* pFontFile, CGlyphMetrics<double> const& widths,
    CGlyphMetrics<CVerticalGlyphMetric> const& verticalMetrics, CCidSystemInfo& info,
    RUV::CSlice<unsigned short const> cidToGid, bool bEmbedded)
{
    MEM_CREATE(eOpCidFont, CCidFontRes)
    p->m_Name = ToU16(szName);
    p->m_Metrics = metrics;
    p->m_pEncoding = Valid(pEncoding);
    p->m_pToUnicode = Valid(pToUnicode);
    p->m_iFormat = iFormat;
    p->m_File.Set(pFontFile);
    p->m_Widths = widths;
    p->m_Vertical = verticalMetrics;
    p->m_Info = info;
    // An empty slice leaves the map unset, and OnGetCidToGidMap then answers -1 instead of 0.
    if (!cidToGid.empty())
        p->m_CidToGid.emplace(cidToGid.begin(), cidToGid.end());
    p->m_bEmbedded = bEmbedded;
    return Made<ICidKeyedStreamFont>(p, true);
}

// Char procs are created on their own and added with OnAddCharProc, so a new font has none. This
// order lets a char proc's content refer to the font.
RUV::CObjectPtr<IType3Font> CMemContainer::OnCreateType3Font(unsigned short const* szName,
                                                             CFontMetrics const& metrics, ISimpleEncoding* pEncoding,
                                                             IToUnicode* pToUnicode,
                                                             CGlyphMetrics<double> const& widths,
                                                             RUV::CRect const& bbox,
                                                             RUV::CTransformMatrix const& matrix)
{
    MEM_CREATE(eOpType3Font, CType3FontRes)
    p->m_Name = ToU16(szName);
    p->m_Metrics = metrics;
    p->m_pEncoding = Valid(pEncoding);
    p->m_pToUnicode = Valid(pToUnicode);
    p->m_Widths = widths;
    p->m_BBox = bbox;
    p->m_Matrix = matrix;
    return Made<IType3Font>(p, true);
}

RUV::CObjectPtr<ICharProc> CMemContainer::OnCreateCharProc(char const* szName, bool bColored, double dWidth,
                                                           RUV::CRect const& bbox)
{
    MEM_CREATE(eOpCharProc, CCharProcRes)
    p->m_Name = szName ? szName : "";
    p->m_bColored = bColored;
    p->m_dWidth = dWidth;
    p->m_BBox = bbox;
    p->m_Content.m_pContainer = this;
    return Made<ICharProc>(p, true);
}

// Copies the CMap bytes. The base given here must already exist; to make maps refer to each other,
// create both and then use SetToUnicodeBase.
RUV::CObjectPtr<IToUnicode> CMemContainer::OnCreateToUnicode(TStream* pCMap, IToUnicode* pBase)
{
    MEM_CREATE(eOpToUnicode, CToUnicodeRes)
    p->m_CMap.Set(pCMap);
    p->m_pBase = Valid(pBase);
    return Made<IToUnicode>(p, false);
}

RUV::CObjectPtr<IPredefinedSimpleEncoding> CMemContainer::OnCreatePredefinedSimpleEncoding(
    IPredefinedSimpleEncoding::TType iType)
{
    MEM_CREATE(eOpPredefinedSimpleEncoding, CPredefinedEncodingRes)
    p->m_iType = iType;
    return Made<IPredefinedSimpleEncoding>(p, false);
}

RUV::CObjectPtr<IDifferenceEncoding> CMemContainer::OnCreateDifferenceEncoding(char const* const* ppNames,
                                                                               IPredefinedSimpleEncoding* pBase)
{
    MEM_CREATE(eOpDifferenceEncoding, CDifferenceEncodingRes)
    p->m_pBase = Valid(pBase);
    // A null array means no differences; otherwise it must have 256 entries. Null and empty names
    // both leave the slot unset, so OnGetDifferences later skips those codes.
    for (int i = 0; ppNames && i < 256; ++i)
        if (ppNames[i] && *ppNames[i])
            p->m_aNames[i] = ppNames[i];
    return Made<IDifferenceEncoding>(p, false);
}

RUV::CObjectPtr<IStandardCmapEncoding> CMemContainer::OnCreateStandardCmapEncoding(char const* szName,
                                                                                   CCidSystemInfo& info)
{
    MEM_CREATE(eOpStandardCmapEncoding, CStandardCmapRes)
    p->m_Name = szName ? szName : "";
    p->m_Info = info;
    return Made<IStandardCmapEncoding>(p, false);
}

RUV::CObjectPtr<ICustomCmapEncoding> CMemContainer::OnCreateEmbeddedCMapEncoding(char const* szName, TStream* pCMap,
                                                                                 ICmapEncoding* pBase,
                                                                                 TWritingMode iMode,
                                                                                 CCidSystemInfo& info)
{
    MEM_CREATE(eOpEmbeddedCMapEncoding, CCustomCmapRes)
    p->m_Name = szName ? szName : "";
    p->m_CMap.Set(pCMap);
    p->m_pBase = Valid(pBase);
    p->m_iMode = iMode;
    p->m_Info = info;
    return Made<ICustomCmapEncoding>(p, false);
}

// Copies the limits, the sizes and the sample bytes as given and does not check them against each
// other. Whether the number of samples suits the sizes and the bit depth is up to the caller.
RUV::CObjectPtr<ISampledFunction> CMemContainer::OnCreateSampledFunction(
    RUV::CSlice<double> domainLower, RUV::CSlice<double> domainUpper, RUV::CSlice<double> rangeLower,
    RUV::CSlice<double> rangeUpper, RUV::CSlice<int> size, int iBitsPerSample,
    ISampledFunction::TInterpolationOrder iOrder, RUV::CSlice<double> encodeLower, RUV::CSlice<double> encodeUpper,
    RUV::CSlice<double> decodeLower, RUV::CSlice<double> decodeUpper, TStream* pSamples)
{
    MEM_CREATE(eOpSampledFunction, CSampledRes)
    p->SetBounds(domainLower, domainUpper, rangeLower, rangeUpper);
    p->m_Size.assign(size.begin(), size.end());
    p->m_iBits = iBitsPerSample;
    p->m_iOrder = iOrder;
    p->m_EncodeLower = ToVector(encodeLower);
    p->m_EncodeUpper = ToVector(encodeUpper);
    p->m_DecodeLower = ToVector(decodeLower);
    p->m_DecodeUpper = ToVector(decodeUpper);
    p->m_Samples.Set(pSamples);
    return Made<ISampledFunction>(p, true);
}

RUV::CObjectPtr<IExponentialFunction> CMemContainer::OnCreateExponentialFunction(
    RUV::CSlice<double> domainLower, RUV::CSlice<double> domainUpper, RUV::CSlice<double> rangeLower,
    RUV::CSlice<double> rangeUpper, RUV::CSlice<double> c0, RUV::CSlice<double> c1, double dExponent)
{
    MEM_CREATE(eOpExponentialFunction, CExponentialRes)
    p->SetBounds(domainLower, domainUpper, rangeLower, rangeUpper);
    p->m_C0 = ToVector(c0);
    p->m_C1 = ToVector(c1);
    p->m_dN = dExponent;
    return Made<IExponentialFunction>(p, true);
}

// Limits, bounds and encode values are stored without comparing their counts with the number of
// functions, so a mismatch is kept and shown as it was given.
RUV::CObjectPtr<IStitchingFunction> CMemContainer::OnCreateStitchingFunction(
    RUV::CSlice<double> domainLower, RUV::CSlice<double> domainUpper, RUV::CSlice<double> rangeLower,
    RUV::CSlice<double> rangeUpper, TFunctions const& functions, RUV::CSlice<double> bounds,
    RUV::CSlice<double> encodeLower, RUV::CSlice<double> encodeUpper)
{
    MEM_CREATE(eOpStitchingFunction, CStitchingRes)
    p->SetBounds(domainLower, domainUpper, rangeLower, rangeUpper);
    p->m_Functions = FromArray(functions);
    p->m_Bounds = ToVector(bounds);
    p->m_EncodeLower = ToVector(encodeLower);
    p->m_EncodeUpper = ToVector(encodeUpper);
    return Made<IStitchingFunction>(p, true);
}

RUV::CObjectPtr<IPostScriptFunction> CMemContainer::OnCreatePostScriptFunction(RUV::CSlice<double> domainLower,
                                                                               RUV::CSlice<double> domainUpper,
                                                                               RUV::CSlice<double> rangeLower,
                                                                               RUV::CSlice<double> rangeUpper,
                                                                               TStream* pProgram)
{
    MEM_CREATE(eOpPostScriptFunction, CPostScriptRes)
    p->SetBounds(domainLower, domainUpper, rangeLower, rangeUpper);
    p->m_Program.Set(pProgram);
    return Made<IPostScriptFunction>(p, true);
}

RUV::CObjectPtr<IArrayFunction> CMemContainer::OnCreateArrayFunction(TFunctions const& functions)
{
    MEM_CREATE(eOpArrayFunction, CArrayRes)
    p->m_Functions = FromArray(functions);
    return Made<IArrayFunction>(p, true);
}

// ---------------------------------------------------------------------------------------
// Pages, documents, batches

CMemPage::CMemPage(CMemContainer* pContainer) : m_pContainer(pContainer)
{
    // The content refers to the same container as the page, so resources created for either end up
    // in one list and one numbering.
    m_Content.m_pContainer = pContainer;
}

CMemPage::~CMemPage() = default;

RUV::CObjectPtr<IExtractor<RUV::CObjectPtr<IResource>>> CMemPage::OnGetResourceExtractor(RUV::IErrorContext*)
{
    return RUV::CObjectPtr<IExtractor<RUV::CObjectPtr<IResource>>>(
        new CListExtractor<RUV::CObjectPtr<IResource>>(CollectResources(m_Content.m_Operators)));
}

RUV::CObjectPtr<IExtractor<COperator>> CMemPage::OnGetContentExtractor(RUV::IErrorContext*)
{
    // A switch that makes the page decline to show its operators; the caller then gets a null
    // pointer and must be ready for it. The resource extractor and the content generator still
    // work.
    if (m_bNoContentExtractor)
        return {};
    return RUV::CObjectPtr<IExtractor<COperator>>(
        new CListExtractor<COperator>(static_cast<IPage*>(this), &m_Content.m_Operators));
}

RUV::CObjectPtr<IResourceContainer> CMemPage::OnGetResourceContainer()
{
    return RUV::CObjectPtr<IResourceContainer>(m_pContainer.get());
}

// Requesting a generator means rewriting the page: when it is released its items take the place of
// the old operators. To add to a page, the old operators must be copied into the generator first.
RUV::CObjectPtr<IGenerator<COperator>> CMemPage::OnGetContentGenerator(RUV::IErrorContext*)
{
    ++m_Content.m_nGenerators;
    return RUV::CObjectPtr<IGenerator<COperator>>(
        new CListGenerator<COperator>(static_cast<IPage*>(this), &m_Content.m_Operators, true));
}

namespace {

// Leaves rect alone when the box is absent, so the page does not put another box in its place;
// choosing a fallback is up to the caller.
bool Box(std::optional<RUV::CRect> const& box, RUV::CRect& rect)
{
    if (box)
        rect = *box;
    return box.has_value();
}

} // namespace

bool CMemPage::OnGetMediaBox(RUV::CRect& rect) const
{
    return Box(m_MediaBox, rect);
}
bool CMemPage::OnGetCropBox(RUV::CRect& rect) const
{
    return Box(m_CropBox, rect);
}
bool CMemPage::OnGetTrimBox(RUV::CRect& rect) const
{
    return Box(m_TrimBox, rect);
}
bool CMemPage::OnGetBleedBox(RUV::CRect& rect) const
{
    return Box(m_BleedBox, rect);
}
bool CMemPage::OnGetArtBox(RUV::CRect& rect) const
{
    return Box(m_ArtBox, rect);
}

RUV::CObjectPtr<IExtractor<CMetadataEntry>> CMemPage::OnGetMetadataExtractor(RUV::IErrorContext*)
{
    return RUV::CObjectPtr<IExtractor<CMetadataEntry>>(
        new CListExtractor<CMetadataEntry>(static_cast<IPage*>(this), &m_Metadata));
}

// Metadata is appended directly, unlike page content, so entries from several generators add up
// and nothing is removed. An entry given twice is kept twice.
RUV::CObjectPtr<IGenerator<CMetadataEntry>> CMemPage::OnGetMetadataGenerator(RUV::IErrorContext*)
{
    return RUV::CObjectPtr<IGenerator<CMetadataEntry>>(
        new CListGenerator<CMetadataEntry>(static_cast<IPage*>(this), &m_Metadata, false));
}

// Creates one container per document, and OnAppendNewPage hands it to each page. A resource made
// for one page can therefore be used on the others under the same identity.
CMemDocument::CMemDocument(TIdPolicy iPolicy) : m_pContainer(new CMemContainer(iPolicy)) {}

CMemDocument::~CMemDocument() = default;

RUV::CObjectPtr<IExtractor<RUV::CObjectPtr<IPage>>> CMemDocument::OnGetPageExtractor(RUV::IErrorContext*)
{
    // The pages are stored as CMemPage but handed out as IPage, so a new list is built. It holds
    // references of its own, and pages appended later do not appear in an extractor already in
    // use.
    std::vector<RUV::CObjectPtr<IPage>> pages;
    for (auto const& p : m_Pages)
        pages.emplace_back(p.get());
    return RUV::CObjectPtr<IExtractor<RUV::CObjectPtr<IPage>>>(
        new CListExtractor<RUV::CObjectPtr<IPage>>(std::move(pages)));
}

RUV::CObjectPtr<IExtractor<CMetadataEntry>> CMemDocument::OnGetMetadataExtractor(RUV::IErrorContext*)
{
    return RUV::CObjectPtr<IExtractor<CMetadataEntry>>(
        new CListExtractor<CMetadataEntry>(static_cast<IDocument*>(this), &m_Metadata));
}

// Sets the media box alone; the other boxes stay absent. The document keeps a reference to the
// page and returns the same object, so whatever the caller writes to it belongs to the document at
// once.
RUV::CObjectPtr<IPage> CMemDocument::OnAppendNewPage(RUV::CRect const& mediaBox)
{
    RUV::CObjectPtr<CMemPage> pPage(new CMemPage(m_pContainer));
    pPage->m_MediaBox = mediaBox;
    m_Pages.push_back(pPage);
    return RUV::CObjectPtr<IPage>(pPage.get());
}

RUV::CObjectPtr<IGenerator<CMetadataEntry>> CMemDocument::OnGetMetadataGenerator(RUV::IErrorContext*)
{
    return RUV::CObjectPtr<IGenerator<CMetadataEntry>>(
        new CListGenerator<CMetadataEntry>(static_cast<IDocument*>(this), &m_Metadata, false));
}

// Works like the page extractor of a document: it lists the documents present at the time of the
// call and keeps them alive while it is read.
RUV::CObjectPtr<IExtractor<RUV::CObjectPtr<IDocument>>> CMemBatch::OnGetDocumentExtractor(RUV::IErrorContext*)
{
    std::vector<RUV::CObjectPtr<IDocument>> documents;
    for (auto const& p : m_Documents)
        documents.emplace_back(p.get());
    return RUV::CObjectPtr<IExtractor<RUV::CObjectPtr<IDocument>>>(
        new CListExtractor<RUV::CObjectPtr<IDocument>>(std::move(documents)));
}

// Each document gets its own container with the batch's policy. Resource numbers can therefore
// repeat from one document to the next, and only the container identity together with the resource
// identity tells two resources apart.
RUV::CObjectPtr<IDocument> CMemBatch::OnAppendNewDocument()
{
    RUV::CObjectPtr<CMemDocument> pDocument(new CMemDocument(m_iPolicy));
    m_Documents.push_back(pDocument);
    return RUV::CObjectPtr<IDocument>(pDocument.get());
}

} // namespace MemDoc
