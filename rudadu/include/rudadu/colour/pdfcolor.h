// Colour spaces of the PDF layer (the colour value PDF::CColor is in pdfcolorvalue.h).
//
// PDF::CColorSpace is the base of every PDF colour space: it binds one colour-space object
// of a document (a name such as /DeviceRGB or an array such as [/ICCBased 12 0 R]) to the
// conversions of DOC::CColorSpace through the document's colour-management module. The
// factory CColorSpace::Create picks the kind and shares one instance per document for
// equal definitions, under the canonical key GetHash. A colour space made for a document
// is held by the document until it closes, so the plain pointers the factory returns, and
// those with which one space keeps its base, alternate or colorant spaces, need no
// reference of their own. One thread uses a document's colour spaces at a time (row
// conversions write scratch buffers of the shared instance).
#pragma once

#include <rudadu/document/pdfcolorvalue.h>
#include <rudadu/syntax/pdfobject.h>
#include <rudadu/document/pdfsemanticobject.h>
#include <rudadu/syntax/pdfstring.h>

#include <libdoc/doccolorspace.h>

#include <duzuru/core/ruvobjectmap.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace PDF {

class CDocument;
class CFunction;
class CSeparationColorSpace;

// The scratch row of a colour space's row conversions: reallocated only when a row needs
// another size.
class CRowBuffer {
public:
    CRowBuffer() noexcept = default;
    ~CRowBuffer() { delete[] m_pData; }
    CRowBuffer(CRowBuffer const&) = delete;
    CRowBuffer& operator=(CRowBuffer const&) = delete;

    // Room for nSize bytes; null for 0.
    unsigned char* Get(size_t nSize);
    unsigned char const* GetData() const noexcept { return m_pData; }
    size_t GetSize() const noexcept { return m_nSize; }

private:
    unsigned char* m_pData = nullptr;
    size_t m_nSize = 0;
};

// The converted pixels of a tint space by their input bytes, kept across rows: images
// repeat colours, and the tint transform and the alternate's conversion cost far more
// than a look-up. A row's inputs found nowhere are gathered, each distinct one once, and
// converted in one batch by the caller's conversion; a pixel's result never depends on
// the others of its batch, so the output is that of converting the whole row.
class CTintCache {
public:
    // Converts a batch of nCount gathered inputs into their outputs; false on failure.
    using TConvert = bool (*)(void const* pContext, unsigned char const* pSource, unsigned char* pDestination,
                              int nCount);
    // The largest input and output pixels cached.
    static constexpr int c_nMaxInput = 8;
    static constexpr int c_nMaxOutput = 8;

    CTintCache() = default;
    CTintCache(CTintCache const&) = delete;
    CTintCache& operator=(CTintCache const&) = delete;

    // Whether pixels of these sizes are cached.
    static bool Fits(int nInput, int nOutput) noexcept
    {
        return nInput >= 1 && nInput <= c_nMaxInput && nOutput >= 1 && nOutput <= c_nMaxOutput;
    }
    // nCount pixels of nInput bytes into pixels of nOutput bytes (sizes that fit). nTarget
    // names what the outputs are (format and settings): results cached for another target
    // are dropped first. The destination may be the source.
    bool Convert(unsigned char const* pSource, int nInput, unsigned char* pDestination, int nOutput, int nCount,
                 int nTarget, TConvert pConvert, void const* pContext);

private:
    struct CSlot {
        uint64_t nKey = 0;
        // The row that last used the slot (0: empty), and while that row runs, the batch
        // index of a pending input, or -1 when the slot holds a result.
        uint32_t nRow = 0;
        int32_t nPending = -1;
        unsigned char aOutput[c_nMaxOutput] = {};
    };
    std::vector<CSlot> m_slots;
    // Per pixel of the row: the batch index (0 and up) or the slot (-1 - slot).
    std::vector<int32_t> m_refs;
    // Per batch entry: its slot, or -1 when it has none.
    std::vector<int32_t> m_batchSlots;
    std::vector<unsigned char> m_batchIn;
    std::vector<unsigned char> m_batchOut;
    uint32_t m_nRow = 0;
    // Rows of colours that hardly repeat gain nothing from the look-ups: after a few such
    // rows in turn, the next rows convert directly, then the cache is tried again.
    int m_nPoorRows = 0;
    int m_nDirectRows = 0;
    int m_nTarget = -1;
    int m_nInput = 0;
    int m_nOutput = 0;
};

// The base of the PDF colour spaces. Where DOC::CColorSpace and the DOC colour-space
// interfaces give operations of one name, the classes below name the one they mean.
class CColorSpace : public CPtrSemanticObject, public virtual DOC::CColorSpace {
public:
    // The device spaces by name (DeviceGray or G, DeviceRGB or RGB, DeviceCMYK or CMYK)
    // and the bare Pattern space; null for any other name. Resource names are looked up
    // by CResources::GetColorSpace.
    static PDF::CColorSpace* Create(CDocument* pDocument, char const* szName);
    // The space the object describes, made once per document for an indirect object and
    // for each equal direct definition; null when it describes none (or without
    // document). [/DeviceRGB /X] and bare ICC streams are accepted and reported once with
    // 0x83410617 "The color space is invalid."; a base or alternate that leads back to a
    // space under construction reads as none.
    static PDF::CColorSpace* Create(CDocument* pDocument, CObjectPtr const& pObject);
    // Writes the zero-terminated key of a colour-space object (a name, an indirect
    // object, an array) into the buffer; false when the object has no key or the key
    // does not fit (the buffer's content is then of no use). Indirect elements are not
    // opened: they contribute their object numbers.
    static bool GetHash(CObjectPtr const& pColorSpace, char* pBuffer, unsigned long nSize);

    // A new array [/Separation /name process tint] whose tint is a new type 2 function
    // object of this space's document (kept out of object streams) giving the colorant
    // as component nIndex of the process space; empty when the process space cannot be
    // made or has no such component.
    CObjectPtr CreateProcessColorant(CName const& name, int nIndex, CObjectPtr const& pProcess);

    CColorSpace(CDocument* pDocument, CObjectPtr const& pObject);
    ~CColorSpace() override;

    virtual PDF::CColorSpace* GetAlternate() const = 0;
    virtual PDF::CColorSpace* GetBase() const = 0;
    // Writes an indirect colour-space object not yet written to the file.
    virtual void Finalize();

    // The colour-space object (a name object for the device spaces; may be empty).
    CObjectPtr const& GetObject() const noexcept { return *this; }
    CDocument* GetDocument() const noexcept { return m_pDocument; }
    // The document closes: the space forgets it and unlinks the objects that link to it
    // (a space the caller keeps longer no longer reaches into the document).
    void DetachDocument();

    using DOC::CColorSpace::IsValid;

    // Set by the PDF/A validator once it has checked this (shared) instance.
    bool m_bChecked = false;

protected:
    // A colour space is a valid object whatever its definition.
    bool OnIsValid() const override;
    DOC::CColorSpace* OnGetAlternate() const override;
    DOC::CColorSpace* OnGetBase() const override;
    void OnFinalize() override;
    // The document's module.
    static DOC::CCMS* ModuleOf(CDocument* pDocument);
    // Whether an element names the colour-space object itself (one object, or references
    // to one object number of one file). Longer cycles are cut by the factory.
    static bool IsSameObject(CObjectPtr const& pElement, CObjectPtr const& pObject);

    CDocument* m_pDocument;

private:
    // Makes the indirect object link to this space (its user data) and remembers it, so
    // that every link is undone when the space goes or its document closes.
    void Link(CObjectPtr const& pObject);
    void Unlink();

    std::vector<CObjectPtr> m_aLinks;
};

// Equal families; device spaces of one family are equal whatever their instances,
// pattern spaces compare their underlying spaces, every other kind only itself.
bool CompareColorSpace(PDF::CColorSpace const* pA, PDF::CColorSpace const* pB);

// ---------------------------------------------------------------------------------------
// Device spaces: one instance of each per document (CDocument::CreateColorSpace).

class CDeviceGrayColorSpace : public PDF::CColorSpace, public DOC::CDeviceGrayColorSpace {
public:
    explicit CDeviceGrayColorSpace(CDocument* pDocument);
    PDF::CColorSpace* GetAlternate() const override { return nullptr; }
    PDF::CColorSpace* GetBase() const override { return nullptr; }
};

class CDeviceRGBColorSpace : public PDF::CColorSpace, public DOC::CDeviceRGBColorSpace {
public:
    explicit CDeviceRGBColorSpace(CDocument* pDocument);
    PDF::CColorSpace* GetAlternate() const override { return nullptr; }
    PDF::CColorSpace* GetBase() const override { return nullptr; }
};

class CDeviceCMYKColorSpace : public PDF::CColorSpace, public DOC::CDeviceCMYKColorSpace {
public:
    explicit CDeviceCMYKColorSpace(CDocument* pDocument);
    PDF::CColorSpace* GetAlternate() const override { return nullptr; }
    PDF::CColorSpace* GetBase() const override { return nullptr; }
};

// ---------------------------------------------------------------------------------------
// CIE-based spaces without embedded profile: the parameters read once, a profile made
// from them by the module.

class CCalGrayColorSpace : public PDF::CColorSpace, public DOC::ICalGrayColorSpace {
public:
    CCalGrayColorSpace(CDocument* pDocument, CObjectPtr const& pObject);
    PDF::CColorSpace* GetAlternate() const override { return nullptr; }
    PDF::CColorSpace* GetBase() const override { return nullptr; }

    using DOC::CColorSpace::GetWhitePoint;
    using DOC::CColorSpace::GetBlackPoint;
    using DOC::CColorSpace::GetGamma;

    double m_aWhitePoint[3];
    double m_aBlackPoint[3];
    double m_dGamma;

protected:
    TType OnGetType() const override;
    char const* OnGetName() const override;
    int OnGetComponentsPerPixel() const override;
    char const* OnGetColorantName(int nIndex) const override;
    bool OnDecode(unsigned char const* pPixel, DOC::CColor& color) const override;
    bool OnIsMonochrome() const override;
    bool OnIsColor() const override;
    void OnGetWhitePoint(DOC::CColor& color) const override;
    void OnGetBlackPoint(DOC::CColor& color) const override;
    void OnGetGamma(DOC::CColor& color) const override;
};

class CCalRGBColorSpace : public PDF::CColorSpace, public DOC::ICalRGBColorSpace {
public:
    CCalRGBColorSpace(CDocument* pDocument, CObjectPtr const& pObject);
    PDF::CColorSpace* GetAlternate() const override { return nullptr; }
    PDF::CColorSpace* GetBase() const override { return nullptr; }

    using DOC::CColorSpace::GetWhitePoint;
    using DOC::CColorSpace::GetBlackPoint;
    using DOC::CColorSpace::GetGamma;
    using DOC::CColorSpace::GetMatrix;

    double m_aWhitePoint[3];
    double m_aBlackPoint[3];
    double m_aGamma[3];
    // XA YA ZA XB YB ZB XC YC ZC, as the PDF array.
    double m_aMatrix[9];

protected:
    TType OnGetType() const override;
    char const* OnGetName() const override;
    int OnGetComponentsPerPixel() const override;
    char const* OnGetColorantName(int nIndex) const override;
    bool OnDecode(unsigned char const* pPixel, DOC::CColor& color) const override;
    bool OnIsMonochrome() const override;
    bool OnIsColor() const override;
    void OnGetWhitePoint(DOC::CColor& color) const override;
    void OnGetBlackPoint(DOC::CColor& color) const override;
    void OnGetGamma(DOC::CColor& color) const override;
    void OnGetMatrix(RUV::CSlice<double>& matrix) const override;
};

// Lab values reach the profile in its byte encoding (L x 255 / 100, a + 128, b + 128),
// whatever the space's a and b ranges, so colours and samples of any Range convert alike.
class CLabColorSpace : public PDF::CColorSpace, public DOC::ILabColorSpace {
public:
    CLabColorSpace(CDocument* pDocument, CObjectPtr const& pObject);
    ~CLabColorSpace() override;
    PDF::CColorSpace* GetAlternate() const override { return nullptr; }
    PDF::CColorSpace* GetBase() const override { return nullptr; }

    using DOC::CColorSpace::GetWhitePoint;
    using DOC::CColorSpace::GetBlackPoint;
    using DOC::CColorSpace::GetRange;

    double m_aWhitePoint[3];
    double m_aBlackPoint[3];

protected:
    TType OnGetType() const override;
    char const* OnGetName() const override;
    int OnGetComponentsPerPixel() const override;
    char const* OnGetColorantName(int nIndex) const override;
    bool OnDecode(unsigned char const* pPixel, DOC::CColor& color) const override;
    bool OnIsMonochrome() const override;
    bool OnIsColor() const override;
    void OnGetWhitePoint(DOC::CColor& color) const override;
    void OnGetBlackPoint(DOC::CColor& color) const override;
    RUV::CSlice<double const> OnGetRange() const override;
    bool OnColorToRGB(DOC::CColor const& color, double* pRGB) const override;
    bool OnColorToCMYK(DOC::CColor const& color, double* pCMYK) const override;
    bool OnColorToGray(DOC::CColor const& color, double& dGray) const override;
    bool OnColorToXYZ(unsigned char const* pSource, unsigned short* pDestination, int nCount) const override;
    bool OnRowToRGB(unsigned char const* pSource, unsigned char* pDestination, int nCount,
                    DOC::CCMS::TColorFormat iFormat) const override;
    bool OnRowToCMYK(unsigned char const* pSource, unsigned char* pDestination, int nCount) const override;
    bool OnRowToGray(unsigned char const* pSource, unsigned char* pDestination, int nCount) const override;

private:
    // The samples in the profile's encoding: the row itself when the ranges are that
    // encoding's, else a copy in the row buffer.
    unsigned char const* Encode(unsigned char const* pSource, int nCount) const;
    // One colour as a pixel of the profile's encoding.
    void EncodeColor(DOC::CColor const& color, unsigned char* pPixel) const;

public:
    mutable CRowBuffer m_rowBuffer;
};

// ---------------------------------------------------------------------------------------
// [/ICCBased stream]: the embedded profile, or the alternate where the profile is
// missing or unusable.

class CICCBasedColorSpace : public PDF::CColorSpace, public DOC::IICCBasedColorSpace {
public:
    CICCBasedColorSpace(CDocument* pDocument, CObjectPtr const& pObject);
    ~CICCBasedColorSpace() override;
    CICCBasedColorSpace(CICCBasedColorSpace const&) = delete;
    CICCBasedColorSpace& operator=(CICCBasedColorSpace const&) = delete;
    PDF::CColorSpace* GetAlternate() const override { return m_pAlternate; }
    PDF::CColorSpace* GetBase() const override { return nullptr; }
    // Makes it the alternate and writes it as the stream's Alternate entry; a null
    // alternate is refused.
    void SetAlternate(PDF::CColorSpace* pAlternate);

    using DOC::CColorSpace::GetRange;

    // N, the number of components (0 when unknown).
    int32_t m_iComponents = 0;
    PDF::CColorSpace* m_pAlternate = nullptr;

    // Transforms of embedded profiles built so far in the process: they are built on the
    // first conversion and shared by the spaces of one colour module whose profile bytes
    // and target agree (a hook for tests and benchmarks).
    static int64_t GetProfileTransformsBuilt() noexcept;
    // The profile with its shared transforms (defined beside the space).
    class CSharedProfile;

protected:
    TType OnGetType() const override;
    char const* OnGetName() const override;
    int OnGetComponentsPerPixel() const override;
    char const* OnGetColorantName(int nIndex) const override;
    DOC::CColorProfile* OnGetColorProfile() const override;
    RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> OnGetProfile() const override;
    RUV::CObjectPtr<DOC::IColorSpace> OnGetAlternateSpace() const override;
    bool OnDecode(unsigned char const* pPixel, DOC::CColor& color) const override;
    bool OnIsMonochrome() const override;
    bool OnIsColor() const override;
    RUV::CSlice<double const> OnGetRange() const override;
    bool OnColorToRGB(DOC::CColor const& color, double* pRGB) const override;
    bool OnColorToCMYK(DOC::CColor const& color, double* pCMYK) const override;
    bool OnRowToCMYK(unsigned char const* pSource, unsigned char* pDestination, int nCount) const override;
    bool OnColorToGray(DOC::CColor const& color, double& dGray) const override;
    bool OnRowToRGB(unsigned char const* pSource, unsigned char* pDestination, int nCount,
                    DOC::CCMS::TColorFormat iFormat) const override;
    bool OnRowToGray(unsigned char const* pSource, unsigned char* pDestination, int nCount) const override;

private:
    // The transform of the base to the format, made on first need from the profile or,
    // failing that, from the alternate's profile; false when there is none.
    bool EnsureTransform(DOC::CCMS::TColorFormat iFormat) const;

    // The profile, shared with every space of the module whose profile has the same
    // bytes; m_pProfile points into it.
    std::shared_ptr<CSharedProfile> m_pShared;
    // The formats whose m_aTransforms slot holds a shared transform, not one of ours.
    mutable unsigned m_nSharedSlots = 0;
};

// ---------------------------------------------------------------------------------------
// [/Indexed base hival lookup] and [/Pattern underlying].

class CIndexedColorSpace : public PDF::CColorSpace, public DOC::IIndexedColorSpace {
public:
    CIndexedColorSpace(CDocument* pDocument, CObjectPtr const& pObject);
    ~CIndexedColorSpace() override;
    PDF::CColorSpace* GetAlternate() const override { return nullptr; }
    PDF::CColorSpace* GetBase() const override { return m_pBase; }
    // Replaces the base (the table is kept as it is) and element 1 of the array.
    void SetBase(PDF::CColorSpace* pBase);

    using DOC::CColorSpace::GetLookup;

    PDF::CColorSpace* m_pBase = nullptr;
    // The highest index, at most 255; negative: no entries, conversions fail.
    int32_t m_iHival = 0;
    // (hival + 1) x base components bytes (zeroed where the lookup gives none).
    unsigned char* m_pLookup = nullptr;
    // What GetLookup reports: the table's size, 0 when the lookup was missing.
    uint64_t m_nLookup = 0;
    // The base components the table was built for; a base of another count set later
    // converts nothing.
    int32_t m_nEntrySize = 0;

protected:
    TType OnGetType() const override;
    char const* OnGetName() const override;
    int OnGetComponentsPerPixel() const override;
    char const* OnGetColorantName(int nIndex) const override;
    bool OnDecode(unsigned char const* pPixel, DOC::CColor& color) const override;
    bool OnIsMonochrome() const override;
    bool OnIsColor() const override;
    RUV::CSlice<unsigned char const> OnGetLookup() override;
    RUV::CObjectPtr<DOC::IColorSpace> OnGetBaseSpace() const override;
    bool OnColorToAlternate(unsigned char const* pSource, unsigned char* pDestination, int nCount) const override;
    bool OnColorToRGB(DOC::CColor const& color, double* pRGB) const override;
    bool OnRowToRGB(unsigned char const* pSource, unsigned char* pDestination, int nCount,
                    DOC::CCMS::TColorFormat iFormat) const override;
    bool OnColorToCMYK(DOC::CColor const& color, double* pCMYK) const override;
    bool OnRowToCMYK(unsigned char const* pSource, unsigned char* pDestination, int nCount) const override;
    bool OnColorToGray(DOC::CColor const& color, double& dGray) const override;
    bool OnRowToGray(unsigned char const* pSource, unsigned char* pDestination, int nCount) const override;

private:
    // The entry of an index (clamped to hival), n bytes; null without entries.
    unsigned char const* Entry(int nIndex) const noexcept;
    // Decodes the entry of a colour's index into a colour of the base.
    bool EntryColor(DOC::CColor const& color, DOC::CColor& base) const;
    // Expands a row of indices into base samples in the row buffer; null without entries.
    unsigned char const* Expand(unsigned char const* pSource, int nCount) const;
    int Components() const;

public:
    mutable CRowBuffer m_rowBuffer;
};

class CPatternColorSpace : public PDF::CColorSpace {
public:
    CPatternColorSpace(CDocument* pDocument, CObjectPtr const& pObject);
    PDF::CColorSpace* GetAlternate() const override { return nullptr; }
    PDF::CColorSpace* GetBase() const override { return m_pBase; }

    PDF::CColorSpace* m_pBase = nullptr;

protected:
    TType OnGetType() const override;
    char const* OnGetName() const override;
    int OnGetComponentsPerPixel() const override;
    char const* OnGetColorantName(int nIndex) const override;
    bool OnIsMonochrome() const override;
    bool OnIsColor() const override;
    bool OnColorToRGB(DOC::CColor const& color, double* pRGB) const override;
    bool OnColorToCMYK(DOC::CColor const& color, double* pCMYK) const override;
    bool OnColorToGray(DOC::CColor const& color, double& dGray) const override;
    bool OnRowToRGB(unsigned char const* pSource, unsigned char* pDestination, int nCount,
                    DOC::CCMS::TColorFormat iFormat) const override;
    bool OnRowToCMYK(unsigned char const* pSource, unsigned char* pDestination, int nCount) const override;
    bool OnRowToGray(unsigned char const* pSource, unsigned char* pDestination, int nCount) const override;
};

// ---------------------------------------------------------------------------------------
// Tint spaces: [/Separation name alternate tint] and [/DeviceN names alternate tint
// attributes]. A tint transform whose outputs do not fill the alternate's components
// converts no rows.

class CSeparationColorSpace : public PDF::CColorSpace, public DOC::ISeparationColorSpace {
public:
    CSeparationColorSpace(CDocument* pDocument, CObjectPtr const& pObject);
    ~CSeparationColorSpace() override;
    PDF::CColorSpace* GetAlternate() const override { return m_pAlternate; }
    PDF::CColorSpace* GetBase() const override { return nullptr; }

    using DOC::CColorSpace::GetName;
    using DOC::ISeparationColorSpace::GetName;

    CName m_Name;
    PDF::CColorSpace* m_pAlternate = nullptr;
    CFunction* m_pTintFunction = nullptr;
    RUV::CObjectPtr<DOC::IFunction> m_pTintTransform;
    mutable CRowBuffer m_rowBuffer;
    mutable CTintCache m_tintCache;

protected:
    TType OnGetType() const override;
    char const* OnGetName() const override;
    int OnGetComponentsPerPixel() const override;
    char const* OnGetColorantName(int nIndex) const override;
    bool OnDecode(unsigned char const* pPixel, DOC::CColor& color) const override;
    bool OnIsMonochrome() const override;
    bool OnIsColor() const override;
    void OnGetSeparationName(RUV::CBasicString<char>& name) const override;
    RUV::CObjectPtr<DOC::IColorSpace> OnGetAlternateSpace() const override;
    RUV::CObjectPtr<DOC::IFunction> OnGetTintTransform() override;
    bool OnColorToAlternate(unsigned char const* pSource, unsigned char* pDestination, int nCount) const override;
    bool OnColorToRGB(DOC::CColor const& color, double* pRGB) const override;
    bool OnColorToCMYK(DOC::CColor const& color, double* pCMYK) const override;
    bool OnRowToCMYK(unsigned char const* pSource, unsigned char* pDestination, int nCount) const override;
    bool OnColorToGray(DOC::CColor const& color, double& dGray) const override;
    bool OnRowToGray(unsigned char const* pSource, unsigned char* pDestination, int nCount) const override;
    bool OnRowToRGB(unsigned char const* pSource, unsigned char* pDestination, int nCount,
                    DOC::CCMS::TColorFormat iFormat) const override;
    bool OnColorToXYZ(unsigned char const* pSource, unsigned short* pDestination, int nCount) const override;
};

// The spot colorants of a DeviceN or NChannel space, by name.
using CSpotColorantMap = RUV::CObjectMap<char*, CSeparationColorSpace*>;

class CSpotColorantExtractor : public DOC::IExtractor<RUV::CObjectPtr<DOC::ISeparationColorSpace>>,
                               public RUV::CObject {
public:
    // The map must outlive the extractor.
    explicit CSpotColorantExtractor(CSpotColorantMap& map);
    ~CSpotColorantExtractor() override;

protected:
    bool OnIsValid() const override;
    void OnReset() override;
    RUV::CObjectPtr<DOC::ISeparationColorSpace> OnGetNext() override;

    CSpotColorantMap* m_pMap;
    int32_t m_iPos;
};

// What DeviceN and NChannel spaces share: the colorant names, the alternate space, the
// tint transform and the spot colorants, with the answers that read only those.
class CColorantsColorSpace : public PDF::CColorSpace, public DOC::INChannelColorSpace {
public:
    PDF::CColorSpace* GetAlternate() const override { return m_pAlternate; }
    PDF::CColorSpace* GetBase() const override { return nullptr; }

    using DOC::CColorSpace::GetColorantName;

    int32_t m_iComponents = 1;
    std::vector<CName> m_aNames;
    PDF::CColorSpace* m_pAlternate = nullptr;
    RUV::CObjectPtr<DOC::IFunction> m_pTintTransform;
    CSpotColorantMap m_SpotColorants;
    mutable CRowBuffer m_rowBuffer;

protected:
    // The virtual base is made by the most derived class.
    CColorantsColorSpace(CDocument* pDocument, CObjectPtr const& pObject);

    int OnGetComponentsPerPixel() const override;
    char const* OnGetColorantName(int nIndex) const override;
    bool OnDecode(unsigned char const* pPixel, DOC::CColor& color) const override;
    bool OnIsMonochrome() const override;
    bool OnIsColor() const override;
    RUV::CObjectPtr<DOC::IColorSpace> OnGetAlternateSpace() const override;
    RUV::CObjectPtr<DOC::IFunction> OnGetTintTransform() override;
    RUV::CObjectPtr<DOC::IExtractor<RUV::CObjectPtr<DOC::ISeparationColorSpace>>> OnGetSpotColorantExtractor() override;
};

class CDeviceNColorSpace : public CColorantsColorSpace {
public:
    CDeviceNColorSpace(CDocument* pDocument, CObjectPtr const& pObject);
    ~CDeviceNColorSpace() override;

    CFunction* m_pTintFunction = nullptr;
    mutable CTintCache m_tintCache;

protected:
    TType OnGetType() const override;
    char const* OnGetName() const override;
    RUV::CObjectPtr<DOC::IColorSpace> OnGetProcessColorSpace() override;
    char const* OnGetProcessColorantName(int nIndex) override;
    void OnAddSpotColorant(DOC::ISeparationColorSpace* pColorant) override;
    bool OnColorToAlternate(unsigned char const* pSource, unsigned char* pDestination, int nCount) const override;
    bool OnColorToRGB(DOC::CColor const& color, double* pRGB) const override;
    bool OnColorToCMYK(DOC::CColor const& color, double* pCMYK) const override;
    bool OnRowToCMYK(unsigned char const* pSource, unsigned char* pDestination, int nCount) const override;
    bool OnColorToGray(DOC::CColor const& color, double& dGray) const override;
    bool OnRowToGray(unsigned char const* pSource, unsigned char* pDestination, int nCount) const override;
    bool OnRowToRGB(unsigned char const* pSource, unsigned char* pDestination, int nCount,
                    DOC::CCMS::TColorFormat iFormat) const override;
};

// A DeviceN space of Subtype NChannel: each colorant has a colour space of its own
// (process colorants a Separation made from Process, spot colorants their Colorants
// entry), and the colorants are mixed in CMYK or in XYZ; the tint transform is never run.
class CNChannelColorSpace : public CColorantsColorSpace {
public:
    CNChannelColorSpace(CDocument* pDocument, CObjectPtr const& pObject);
    ~CNChannelColorSpace() override;

    bool m_bCMYKMixing = false;
    // The object was an array (without one the space converts nothing).
    bool m_bArray = false;
    // Empty when the object was no array.
    std::vector<PDF::CColorSpace*> m_aColorantSpaces;
    mutable PDF::CColorSpace* m_pDeviceCMYK = nullptr;
    PDF::CColorSpace* m_pProcessColorSpace = nullptr;
    DOC::CColorTransform* m_pXYZTransform = nullptr;

protected:
    TType OnGetType() const override;
    char const* OnGetName() const override;
    RUV::CObjectPtr<DOC::IColorSpace> OnGetProcessColorSpace() override;
    char const* OnGetProcessColorantName(int nIndex) override;
    void OnAddSpotColorant(DOC::ISeparationColorSpace* pColorant) override;
    bool OnColorToAlternate(unsigned char const* pSource, unsigned char* pDestination, int nCount) const override;
    bool OnColorToRGB(DOC::CColor const& color, double* pRGB) const override;
    bool OnColorToCMYK(DOC::CColor const& color, double* pCMYK) const override;
    bool OnRowToCMYK(unsigned char const* pSource, unsigned char* pDestination, int nCount) const override;
    bool OnColorToGray(DOC::CColor const& color, double& dGray) const override;
    bool OnRowToGray(unsigned char const* pSource, unsigned char* pDestination, int nCount) const override;
    bool OnRowToRGB(unsigned char const* pSource, unsigned char* pDestination, int nCount,
                    DOC::CCMS::TColorFormat iFormat) const override;

private:
    PDF::CColorSpace* DeviceCMYK() const;
};

} // namespace PDF
