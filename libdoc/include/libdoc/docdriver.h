// The document driver: copies a document graph from one implementation of the
// format-neutral interfaces into another - batches, documents, pages, content operator by
// operator, and every resource the operators reach. It reads only through the source's
// interfaces and builds only through the target's factory. Copies of resources that have
// ids are memoised, so a resource shared by several operators, pages or resources is
// created once in the target.
//
// Every copier returns an empty pointer when it fails, after reporting why to the
// driver's error context. A resource whose copy is still under way when it is requested
// again (content that paints itself, directly or through a cycle) is answered with an
// empty copy, and content nested deeper than c_nMaxContentDepth is not copied, so cyclic
// and runaway graphs end.
#pragma once

#include <libdoc/doccontainer.h>

#include <duzuru/core/ruvmap.h>
#include <duzuru/core/ruvstring.h>

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace RUV {
class IErrorContext;
}

namespace DOC {

// The memo of copied resources: the id (UTF-16 text with its terminator) that the bound
// container gives a source resource, to its copy. Each source given to AddEntry is also
// found again by its address, without its id.
class CResourceMap {
public:
    // A source given to AddEntry and its copy, while the map holds that copy under the
    // source's id. The entry holds a reference to the source, so that no other object
    // takes its address while it is a key.
    struct CSourceEntry {
        RUV::CObjectPtr<IResource> m_pSource;
        IResource* m_pCopy = nullptr;
        // The copy as the interface last asked for (m_pKind names it), or null.
        void const* m_pKind = nullptr;
        void* m_pAs = nullptr;
    };

    explicit CResourceMap(IResourceContainer* pContainer = nullptr);
    CResourceMap(CResourceMap const&) = delete;
    CResourceMap& operator=(CResourceMap const&) = delete;

    // The copy stored for the resource, or null; no new reference.
    IResource* operator[](IResource const* pResource);
    void AddEntry(IResource const* pResource, IResource* pCopy);
    RUV::CObjectPtr<IResource> Delete(IResource const* pResource);
    // Removes every entry and binds the map to the container.
    void Clear(IResourceContainer* pContainer);

    IResourceContainer* GetContainer() const { return m_pContainer; }
    int GetCount() const { return m_map.GetCount(); }
    // The copy stored under an id, or null.
    IResource* Find(unsigned short const* szId) const;
    // The entry of a source given to AddEntry, or null; valid until the map changes.
    CSourceEntry* FindSource(IResource const* pResource);

private:
    RUV::CIObjectMap<unsigned short*> m_map;
    // The copy behind each object the map holds, written when it is added: what Find
    // returns without a cast of the map's object to its interface. An object keeps its
    // address while the map holds it, so a stale key names nothing Find can meet.
    std::unordered_map<RUV::IObject const*, IResource*> m_copies;
    // The sources given to AddEntry, found by address: a table of open addressing (a
    // power of two of slots, each the index of an entry or -1), only ever emptied whole.
    // Every lookup of a reference meets it: it stays small and in one piece.
    std::vector<int32_t> m_sourceSlots;
    std::vector<CSourceEntry> m_sources;
    size_t SlotOf(IResource const* pResource) const;
    void ClearSources();
    RUV::CObjectPtr<IResourceContainer> m_pContainer;
};

class CDriver {
public:
    using TResourcePtr = RUV::CObjectPtr<IResource>;

    // Deeper content (groups in groups, patterns, glyph procedures) is not copied.
    static constexpr int c_nMaxContentDepth = 32;
    // Deeper chains of resources referring to resources are not copied.
    static constexpr int c_nMaxResourceDepth = 256;

    // The context (not owned) receives every report; it may be null.
    explicit CDriver(RUV::IErrorContext* pContext);
    CDriver(CDriver const&) = delete;
    CDriver& operator=(CDriver const&) = delete;
    ~CDriver();

    // Empties the memo when the id of either container changed, and binds it to the
    // source container.
    void CheckCache(IResourceContainer* pSource, IResourceContainer* pTarget);
    TResourcePtr GetOrCopyMappedResource(IResource* pResource, IResourceContainer* pSource,
                                         IResourceContainer* pTarget);
    TResourcePtr CopyResource(IResource* pResource, IResourceContainer* pSource, IResourceContainer* pTarget);

    void CopyBatch(IBatch& source, IBatch& target);
    void CopyDocument(IDocument& source, IDocument& target);
    void CopyPages(IExtractor<RUV::CObjectPtr<IPage>>& pages, IDocument& target);
    void CopyPage(IPage& source, IPage& target);
    void CopyContent(IContentStream* pSource, IContentStream* pTarget);

    // The operator to emit: kind 0 drops it.
    CTempOperator CopyOperator(CTempOperator op, IResourceContainer* pSource, IResourceContainer* pTarget);
    CTempOperator CopyPaintPathOperator(CTempOperator op, IResourceContainer* pSource, IResourceContainer* pTarget);
    CTempOperator CopyPaintImageOperator(CTempOperator op, IResourceContainer* pSource, IResourceContainer* pTarget);
    CTempOperator CopyPaintImageMaskOperator(CTempOperator op, IResourceContainer* pSource,
                                             IResourceContainer* pTarget);
    CTempOperator CopyPaintGroupOperator(CTempOperator op, IResourceContainer* pSource, IResourceContainer* pTarget);
    CTempOperator CopyPaintShadingOperator(CTempOperator op, IResourceContainer* pSource,
                                           IResourceContainer* pTarget);
    CTempOperator CopyPaintTextOperator(CTempOperator op, IResourceContainer* pSource, IResourceContainer* pTarget);
    void CopyPaint(CPaint& paint, IResourceContainer* pSource, IResourceContainer* pTarget);
    void CopyTransparency(CTransparency& transparency, IResourceContainer* pSource, IResourceContainer* pTarget);
    void CopyTransferFunction(CTransferFunction& transfer, IResourceContainer* pSource, IResourceContainer* pTarget);

    // Colour spaces, functions, shadings, patterns, soft masks, groups, paths.
    TResourcePtr CopyColorSpace(IColorSpace* p, IResourceContainer* pSource, IResourceContainer* pTarget);
    TResourcePtr CopyDeviceColorSpace(IDeviceColorSpace* p, IResourceContainer* pSource, IResourceContainer* pTarget);
    TResourcePtr CopyCalGrayColorSpace(ICalGrayColorSpace* p, IResourceContainer* pSource,
                                       IResourceContainer* pTarget);
    TResourcePtr CopyCalRGBColorSpace(ICalRGBColorSpace* p, IResourceContainer* pSource, IResourceContainer* pTarget);
    TResourcePtr CopyLabColorSpace(ILabColorSpace* p, IResourceContainer* pSource, IResourceContainer* pTarget);
    TResourcePtr CopyICCBasedColorSpace(IICCBasedColorSpace* p, IResourceContainer* pSource,
                                        IResourceContainer* pTarget);
    TResourcePtr CopyIndexedColorSpace(IIndexedColorSpace* p, IResourceContainer* pSource,
                                       IResourceContainer* pTarget);
    TResourcePtr CopySeparationColorSpace(ISeparationColorSpace* p, IResourceContainer* pSource,
                                          IResourceContainer* pTarget);
    TResourcePtr CopyNChannelColorSpace(INChannelColorSpace* p, IResourceContainer* pSource,
                                        IResourceContainer* pTarget);
    TResourcePtr CopyFunction(IFunction* p, IResourceContainer* pSource, IResourceContainer* pTarget);
    TResourcePtr CopySampledFunction(ISampledFunction* p, IResourceContainer* pSource, IResourceContainer* pTarget);
    TResourcePtr CopyExponentialFunction(IExponentialFunction* p, IResourceContainer* pSource,
                                         IResourceContainer* pTarget);
    TResourcePtr CopyStitchingFunction(IStitchingFunction* p, IResourceContainer* pSource,
                                       IResourceContainer* pTarget);
    TResourcePtr CopyPostScriptFunction(IPostScriptFunction* p, IResourceContainer* pSource,
                                        IResourceContainer* pTarget);
    TResourcePtr CopyArrayFunction(IArrayFunction* p, IResourceContainer* pSource, IResourceContainer* pTarget);
    // The shading copiers let thrown errors pass to their caller.
    TResourcePtr CopyShading(IShading* p, IResourceContainer* pSource, IResourceContainer* pTarget);
    TResourcePtr CopyMeshShading(IMeshShading* p, IResourceContainer* pSource, IResourceContainer* pTarget);
    TResourcePtr CopyFunctionBasedShading(IFunctionBasedShading* p, IResourceContainer* pSource,
                                          IResourceContainer* pTarget);
    TResourcePtr CopyGradientShading(IGradientShading* p, IResourceContainer* pSource, IResourceContainer* pTarget);
    TResourcePtr CopyPattern(IPattern* p, IResourceContainer* pSource, IResourceContainer* pTarget);
    TResourcePtr CopyTilingPattern(ITilingPattern* p, IResourceContainer* pSource, IResourceContainer* pTarget);
    TResourcePtr CopyShadingPattern(IShadingPattern* p, IResourceContainer* pSource, IResourceContainer* pTarget);
    TResourcePtr CopySoftMask(ISoftMask* p, IResourceContainer* pSource, IResourceContainer* pTarget);
    TResourcePtr CopyGroup(ITransparencyGroup* p, IResourceContainer* pSource, IResourceContainer* pTarget);
    TResourcePtr CopyPath(IPath* p, IResourceContainer* pSource, IResourceContainer* pTarget);

    // Fonts, encodings, ToUnicode maps, glyph procedures, images, compressions.
    TResourcePtr CopyFont(IFont* p, IResourceContainer* pSource, IResourceContainer* pTarget);
    TResourcePtr CopyToUnicode(IToUnicode* p, IResourceContainer* pSource, IResourceContainer* pTarget);
    TResourcePtr CopySimpleEncoding(ISimpleEncoding* p, IResourceContainer* pSource, IResourceContainer* pTarget);
    TResourcePtr CopyPredefinedSimpleEncoding(IPredefinedSimpleEncoding* p, IResourceContainer* pSource,
                                              IResourceContainer* pTarget);
    TResourcePtr CopyDifferenceEncoding(IDifferenceEncoding* p, IResourceContainer* pSource,
                                        IResourceContainer* pTarget);
    TResourcePtr CopyCmapEncoding(ICmapEncoding* p, IResourceContainer* pSource, IResourceContainer* pTarget);
    TResourcePtr CopyStandardCmapEncoding(IStandardCmapEncoding* p, IResourceContainer* pSource,
                                          IResourceContainer* pTarget);
    TResourcePtr CopyCustomCmapEncoding(ICustomCmapEncoding* p, IResourceContainer* pSource,
                                        IResourceContainer* pTarget);
    TResourcePtr CopyCharProc(ICharProc* p, IResourceContainer* pSource, IResourceContainer* pTarget);
    TResourcePtr CopyImage(IImage* p, IResourceContainer* pSource, IResourceContainer* pTarget);
    TResourcePtr CopyImageMask(IImageMask* p, IResourceContainer* pSource, IResourceContainer* pTarget);
    TResourcePtr CopyImageCompression(IImageCompression* p, IResourceContainer* pSource, IResourceContainer* pTarget);
    TResourcePtr CopyJpegCompression(IJpegCompression* p, IResourceContainer* pSource, IResourceContainer* pTarget);
    TResourcePtr CopyGenericDataCompression(IGenericDataCompression* p, IResourceContainer* pSource,
                                            IResourceContainer* pTarget);
    TResourcePtr CopyCcittFaxCompression(ICcittFaxCompression* p, IResourceContainer* pSource,
                                         IResourceContainer* pTarget);
    TResourcePtr CopyJbig2Compression(IJbig2Compression* p, IResourceContainer* pSource, IResourceContainer* pTarget);
    TResourcePtr CopyJpeg2000Compression(IJpeg2000Compression* p, IResourceContainer* pSource,
                                         IResourceContainer* pTarget);

    CResourceMap& GetResourceMap() { return m_map; }
    RUV::IErrorContext* GetErrorContext() const { return m_pContext; }

private:
    void ReportFeature(char const* szFeature);
    void CopyMetadata(IExtractor<CMetadataEntry>* pExtractor, IGenerator<CMetadataEntry>* pGenerator);
    // The memo's entry of a source met before in the bound container, or null.
    CResourceMap::CSourceEntry* FindMapped(IResource* pResource, IResourceContainer* pSource);
    // The copy as an object of kind T, else null.
    template <class T>
    RUV::CObjectPtr<T> CopyAs(IResource* pResource, IResourceContainer* pSource, IResourceContainer* pTarget);
    TResourcePtr CopyToUnicodeAt(IToUnicode* p, IResourceContainer* pSource, IResourceContainer* pTarget,
                                 int nDepth);

    RUV::IErrorContext* m_pContext;
    CResourceMap m_map;
    RUV::CBasicString<unsigned short> m_SourceId;
    RUV::CBasicString<unsigned short> m_TargetId;
    // Source resources whose copy is under way (innermost last), and those already
    // reported as re-entered while the current outermost copy runs.
    std::vector<IResource const*> m_InProgress;
    std::unordered_set<IResource const*> m_Reentered;
    // The ToUnicode maps whose base chain is being copied.
    std::unordered_set<IToUnicode const*> m_ToUnicodeChain;
    int m_nContentDepth = 0;
    int m_nResourceDepth = 0;
    bool m_bDepthReported = false;
    bool m_bContentDepthReported = false;
};

} // namespace DOC
