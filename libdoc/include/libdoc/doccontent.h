// Documents and content of the format-neutral document model: pull and push streams of
// items, content streams, pages, documents and batches, and the metadata entries they
// carry. A producer offers documents through these interfaces, a consumer pulls pages,
// operators and resources through extractors and pushes them through generators.
//
// Interfaces derive virtually from RUV::IObject; an operation that returns an object
// returns a counted pointer holding one new reference for the caller; a pointer value
// below 4096 counts as null.
#pragma once

#include <duzuru/core/ruvgraphics.h>
#include <duzuru/core/ruvobject.h>
#include <duzuru/core/ruvstring.h>

#include <cstdint>

namespace RUV {
class IErrorContext;
}

namespace DOC {

class COperator;
class CTempOperator;
class CMetadataEntry;
class CTempMetadataEntry;
class IResource;
class IResourceContainer;

// The form in which an extractor hands out and a generator takes its items: operators
// and metadata entries travel as moved values, everything else as it is.
template <class T>
struct TStreamItem {
    using type = T;
};
template <>
struct TStreamItem<COperator> {
    using type = CTempOperator;
};
template <>
struct TStreamItem<CMetadataEntry> {
    using type = CTempMetadataEntry;
};

// A pull stream of items, positioned at the first item when made and after Reset. At the
// end it keeps answering the empty item (an operator of kind 0, a null pointer, an entry
// of type 0).
template <class T>
class IExtractor : public virtual RUV::IObject {
public:
    using TItem = typename TStreamItem<T>::type;

    void Reset() { OnReset(); }
    TItem GetNext() { return OnGetNext(); }

protected:
    ~IExtractor() = default;
    virtual void OnReset() = 0;
    virtual TItem OnGetNext() = 0;
};

// A push stream: the generator owns every item appended from then on. Its output takes
// effect when it is released.
template <class T>
class IGenerator : public virtual RUV::IObject {
public:
    using TItem = typename TStreamItem<T>::type;

    void Append(TItem item) { OnAppend(static_cast<TItem&&>(item)); }

protected:
    ~IGenerator() = default;
    virtual void OnAppend(TItem item) = 0;
};

// One entry of document or page metadata: a key and, for type 1, a text value.
class CMetadataEntryBase {
public:
    enum TType : int32_t {
        eNone = 0, // the end of a sequence
        eText = 1,
    };

    CMetadataEntryBase() noexcept = default;
    // Copies of the key and value (null for none).
    CMetadataEntryBase(char const* szKey, unsigned short const* szValue);
    CMetadataEntryBase(CMetadataEntryBase const&) = delete;
    CMetadataEntryBase& operator=(CMetadataEntryBase const&) = delete;
    // Frees the key and, for type 1, the value.
    ~CMetadataEntryBase();

    char* m_szKey = nullptr;
    int32_t m_iType = eNone;
    unsigned short* m_pValue = nullptr;

protected:
    // Takes the source's fields; the source is left as an entry of type 0.
    void TakeFrom(CMetadataEntryBase& other) noexcept;
};

class CMetadataEntry : public CMetadataEntryBase {
public:
    using CMetadataEntryBase::CMetadataEntryBase;
    CMetadataEntry() noexcept = default;
    CMetadataEntry(CMetadataEntry&& other) noexcept { TakeFrom(other); }
    CMetadataEntry(CTempMetadataEntry&& other) noexcept;
    CMetadataEntry& operator=(CMetadataEntry&& other) noexcept;

    // A separate copy of key and value.
    CMetadataEntry Clone() const;
};

// The moved form of a metadata entry.
class CTempMetadataEntry : public CMetadataEntryBase {
public:
    using CMetadataEntryBase::CMetadataEntryBase;
    CTempMetadataEntry() noexcept = default;
    CTempMetadataEntry(CTempMetadataEntry&& other) noexcept { TakeFrom(other); }
    CTempMetadataEntry(CMetadataEntry&& other) noexcept { TakeFrom(other); }
    CTempMetadataEntry& operator=(CTempMetadataEntry&& other) noexcept;
};

inline CMetadataEntry::CMetadataEntry(CTempMetadataEntry&& other) noexcept
{
    TakeFrom(other);
}

// Anything with content: pages, forms and transparency groups, tiling patterns, glyph
// procedures.
class IContentStream : public virtual RUV::IObject {
public:
    // The resources that the content uses.
    RUV::CObjectPtr<IExtractor<RUV::CObjectPtr<IResource>>> GetResourceExtractor(RUV::IErrorContext* pContext)
    {
        return OnGetResourceExtractor(pContext);
    }
    // The content as operators; errors go to the context.
    RUV::CObjectPtr<IExtractor<COperator>> GetContentExtractor(RUV::IErrorContext* pContext)
    {
        return OnGetContentExtractor(pContext);
    }
    // The factory in which resources for this content are created (defined with the
    // container, in doccontainer.h).
    inline RUV::CObjectPtr<IResourceContainer> GetResourceContainer();
    // Replaces the content with the operators appended to the generator.
    RUV::CObjectPtr<IGenerator<COperator>> GetContentGenerator(RUV::IErrorContext* pContext)
    {
        return OnGetContentGenerator(pContext);
    }

protected:
    ~IContentStream() = default;
    virtual RUV::CObjectPtr<IExtractor<RUV::CObjectPtr<IResource>>> OnGetResourceExtractor(
        RUV::IErrorContext* pContext) = 0;
    virtual RUV::CObjectPtr<IExtractor<COperator>> OnGetContentExtractor(RUV::IErrorContext* pContext) = 0;
    virtual RUV::CObjectPtr<IResourceContainer> OnGetResourceContainer() = 0;
    virtual RUV::CObjectPtr<IGenerator<COperator>> OnGetContentGenerator(RUV::IErrorContext* pContext) = 0;
};

class IPage : public virtual IContentStream {
public:
    bool GetMediaBox(RUV::CRect& rect) const { return OnGetMediaBox(rect); }
    // False when the page has no such box.
    bool GetCropBox(RUV::CRect& rect) const { return OnGetCropBox(rect); }
    bool GetTrimBox(RUV::CRect& rect) const { return OnGetTrimBox(rect); }
    bool GetBleedBox(RUV::CRect& rect) const { return OnGetBleedBox(rect); }
    bool GetArtBox(RUV::CRect& rect) const { return OnGetArtBox(rect); }
    // Degrees.
    int GetRotate() const { return OnGetRotate(); }
    RUV::CObjectPtr<IExtractor<CMetadataEntry>> GetMetadataExtractor(RUV::IErrorContext* pContext)
    {
        return OnGetMetadataExtractor(pContext);
    }
    void SetMediaBox(RUV::CRect const& rect) { OnSetMediaBox(rect); }
    void SetCropBox(RUV::CRect const& rect) { OnSetCropBox(rect); }
    void SetTrimBox(RUV::CRect const& rect) { OnSetTrimBox(rect); }
    void SetBleedBox(RUV::CRect const& rect) { OnSetBleedBox(rect); }
    void SetArtBox(RUV::CRect const& rect) { OnSetArtBox(rect); }
    void SetRotate(int iDegrees) { OnSetRotate(iDegrees); }
    RUV::CObjectPtr<IGenerator<CMetadataEntry>> GetMetadataGenerator(RUV::IErrorContext* pContext)
    {
        return OnGetMetadataGenerator(pContext);
    }
    // The page is complete; writes what is pending.
    void Finalize() { OnFinalize(); }

protected:
    ~IPage() = default;
    virtual bool OnGetMediaBox(RUV::CRect& rect) const = 0;
    virtual bool OnGetCropBox(RUV::CRect& rect) const = 0;
    virtual bool OnGetTrimBox(RUV::CRect& rect) const = 0;
    virtual bool OnGetBleedBox(RUV::CRect& rect) const = 0;
    virtual bool OnGetArtBox(RUV::CRect& rect) const = 0;
    virtual int OnGetRotate() const = 0;
    virtual RUV::CObjectPtr<IExtractor<CMetadataEntry>> OnGetMetadataExtractor(RUV::IErrorContext* pContext) = 0;
    virtual void OnSetMediaBox(RUV::CRect const& rect) = 0;
    virtual void OnSetCropBox(RUV::CRect const& rect) = 0;
    virtual void OnSetTrimBox(RUV::CRect const& rect) = 0;
    virtual void OnSetBleedBox(RUV::CRect const& rect) = 0;
    virtual void OnSetArtBox(RUV::CRect const& rect) = 0;
    virtual void OnSetRotate(int iDegrees) = 0;
    virtual RUV::CObjectPtr<IGenerator<CMetadataEntry>> OnGetMetadataGenerator(RUV::IErrorContext* pContext) = 0;
    virtual void OnFinalize() = 0;
};

class IDocument : public virtual RUV::IObject {
public:
    // The pages in order.
    RUV::CObjectPtr<IExtractor<RUV::CObjectPtr<IPage>>> GetPageExtractor(RUV::IErrorContext* pContext)
    {
        return OnGetPageExtractor(pContext);
    }
    RUV::CObjectPtr<IExtractor<CMetadataEntry>> GetMetadataExtractor(RUV::IErrorContext* pContext)
    {
        return OnGetMetadataExtractor(pContext);
    }
    // Appends an empty page with the media box.
    RUV::CObjectPtr<IPage> AppendNewPage(RUV::CRect const& mediaBox) { return OnAppendNewPage(mediaBox); }
    RUV::CObjectPtr<IGenerator<CMetadataEntry>> GetMetadataGenerator(RUV::IErrorContext* pContext)
    {
        return OnGetMetadataGenerator(pContext);
    }
    void Finalize() { OnFinalize(); }

protected:
    ~IDocument() = default;
    virtual RUV::CObjectPtr<IExtractor<RUV::CObjectPtr<IPage>>> OnGetPageExtractor(RUV::IErrorContext* pContext) = 0;
    virtual RUV::CObjectPtr<IExtractor<CMetadataEntry>> OnGetMetadataExtractor(RUV::IErrorContext* pContext) = 0;
    virtual RUV::CObjectPtr<IPage> OnAppendNewPage(RUV::CRect const& mediaBox) = 0;
    virtual RUV::CObjectPtr<IGenerator<CMetadataEntry>> OnGetMetadataGenerator(RUV::IErrorContext* pContext) = 0;
    virtual void OnFinalize() = 0;
};

// A sequence of documents.
class IBatch : public virtual RUV::IObject {
public:
    // The documents in order; a null document ends the sequence.
    RUV::CObjectPtr<IExtractor<RUV::CObjectPtr<IDocument>>> GetDocumentExtractor(RUV::IErrorContext* pContext)
    {
        return OnGetDocumentExtractor(pContext);
    }
    RUV::CObjectPtr<IDocument> AppendNewDocument() { return OnAppendNewDocument(); }

protected:
    ~IBatch() = default;
    virtual RUV::CObjectPtr<IExtractor<RUV::CObjectPtr<IDocument>>> OnGetDocumentExtractor(
        RUV::IErrorContext* pContext) = 0;
    virtual RUV::CObjectPtr<IDocument> OnAppendNewDocument() = 0;
};

namespace Filter {

template <class T>
class CExtractor;

// Passes on only the operators that Filter accepts; rejected ones are destroyed. The
// source's end (an operator of kind 0) ends this extractor too.
template <>
class CExtractor<COperator> : public RUV::CObject, public IExtractor<COperator> {
public:
    explicit CExtractor(IExtractor<COperator>* pSource);
    ~CExtractor() override;

    using RUV::CObject::AddRef;
    using RUV::CObject::IsValid;
    using RUV::CObject::Release;

protected:
    // Accepts every operator.
    virtual bool Filter(COperator& op);

    bool OnIsValid() const override;
    void OnReset() override;
    CTempOperator OnGetNext() override;

    RUV::CObjectPtr<IExtractor<COperator>> m_pSource;
};

} // namespace Filter

} // namespace DOC
