// The resources of one PDF resource dictionary (of a page, form, tiling pattern or glyph
// procedure) handed out one by one as format-neutral resources, for a consumer that
// copies content and wants to know what the content may use.
//
// Four categories are delivered: colour spaces (a Pattern space by its base), shadings,
// fonts other than Type 3 fonts, and image XObjects (images and image masks). Everything
// else is passed over, most of it with a logged "TODO: …" or "Resource extractor:
// Skipped {}" that marks what the walk does not cover; the keys of ExtGState dictionaries
// are visited for the same messages and never yield anything. Every wrapper comes from the
// document's caches, so an object met twice yields the same wrapper.
//
// An entry whose wrapper cannot be made (a shading, font or image the factories refuse)
// is reported to the error context and passed over, so that the empty answer always
// means the end. The extractor holds plain pointers to the document and its caches,
// which must outlive it, and a reference on the dictionary it walks, which it never
// changes.
#pragma once

#include <rudadu/content/pdfresources.h>
#include <rudadu/syntax/pdfobject.h>

#include <duzuru/core/ruvobject.h>

#include <libdoc/doccontent.h>

#include <cstdint>

namespace RUV {
class IErrorContext;
}

namespace PDF {
class CFont;
}

namespace PDFDOC {

class CDocument;
class CResources;

class CResourceExtractor : public RUV::CObject, public DOC::IExtractor<RUV::CObjectPtr<DOC::IResource>> {
public:
    // pResources: the resource dictionary (a reference is taken; may be empty, which
    // yields nothing). Without a document or caches nothing can be wrapped, and the walk
    // ends at once.
    CResourceExtractor(CDocument* pDocument, CResources* pCache, PDF::CObject* pResources,
                       RUV::IErrorContext* pContext);
    ~CResourceExtractor() override;
    CResourceExtractor(CResourceExtractor const&) = delete;
    CResourceExtractor& operator=(CResourceExtractor const&) = delete;

    using RUV::CObject::AddRef;
    using RUV::CObject::IsValid;
    using RUV::CObject::Release;

protected:
    // Starts again with the first category.
    void OnReset() override;
    // The next resource; empty at the end, and on every call after it.
    RUV::CObjectPtr<DOC::IResource> OnGetNext() override;

private:
    // What one entry of a category yields (empty: nothing, go on).
    RUV::CObjectPtr<DOC::IResource> Entry(char const* szCategory, char const* szName, PDF::CObjectPtr const& pValue);
    RUV::CObjectPtr<DOC::IResource> ColorSpace(char const* szName);
    RUV::CObjectPtr<DOC::IResource> Shading(char const* szName);
    RUV::CObjectPtr<DOC::IResource> XObject(char const* szName);
    RUV::CObjectPtr<DOC::IResource> Font(char const* szName);
    // The cache's font wrapper as a resource; defined with the font wrappers.
    RUV::CObjectPtr<DOC::IResource> CreateFontResource(PDF::CFont* pFont);
    // Logs what the walk does not cover of one ExtGState key.
    static void GraphicsStateKey(char const* szKey);
    // Reports an entry of a delivered category that yields no wrapper.
    void ReportPassedOver(char const* szCategory, char const* szName);

    // Fields in this order.
    CDocument* m_pDocument;
    CResources* m_pCache;
    PDF::CResources m_Resources;
    int32_t m_nCategory = -1;
    PDF::CObjectPtr m_pCategory;
    int32_t m_nEntry = -1;
    PDF::CObjectPtr m_pGraphicsState;
    int32_t m_nGraphicsState = -1;
    RUV::IErrorContext* m_pContext;
};

} // namespace PDFDOC
