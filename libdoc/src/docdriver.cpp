// The document driver: the memo of copied resources, the walk over batches, documents,
// pages and content, the rewriting of operators, and the copiers of every resource kind.
#include <libdoc/docdriver.h>

#include <duzuru/core/ruvclasscache.h>
#include <duzuru/core/ruverror.h>

#include <algorithm>
#include <typeinfo>
#include <vector>

namespace DOC {

namespace {

// Error code of each report that ReportFeature makes.
constexpr TPDFErrorCode c_codeNotImplemented = 0x80300050;
// Arrays that a source reports larger than this are not copied.
constexpr int64_t c_nMaxArrayLength = int64_t(1) << 24;
// Longer chains of ToUnicode maps using each other are cut.
constexpr int c_nMaxToUnicodeDepth = 32;

template <class T>
T* Valid(T* p)
{
    // Turns pointers that are not usable object addresses into null, so that the code below needs
    // a plain null test only.
    return RUV::IsObjectAddress(p) ? p : nullptr;
}

// The failing and succeeding casts through the interfaces' virtual bases were a large
// part of copying each path: the answer is kept per class.
template <class T, class U>
T* As(U* p)
{
    // The address is checked before the cache sees the pointer, because finding out the class of
    // an object means reading the object.
    if (!RUV::IsObjectAddress(p))
        return nullptr;
    // There is one cache per thread and interface, so no locking is needed and the answers for
    // different interfaces do not mix.
    thread_local RUV::CClassCastCache<T> t_cache;
    return t_cache.Cast(p);
}

// Values that a source announces by a count; an impossible count is the out-of-memory
// failure that the copier's guard reports.
template <class T>
std::vector<T> MakeArray(int64_t nCount)
{
    // The count is checked before it is converted to size_t, where -1 would become an enormous
    // length. The upper bound of 16777216 elements keeps a damaged count from claiming memory.
    if (nCount < 0 || nCount > c_nMaxArrayLength)
        RUV::ThrowMemoryAllocateError();
    return std::vector<T>(static_cast<size_t>(nCount));
}

// A view onto the vector without ownership. The vector must outlive the slice and must not grow
// while the slice is in use.
template <class T>
RUV::CSlice<T> SliceOf(std::vector<T>& values)
{
    return RUV::CSlice<T>(values.data(), values.size());
}

// Marks a resource as being copied for the life of the guard. The guards nest, so the
// resources under way form a stack no deeper than the resource depth bound: a vector
// searched from its end costs no allocation per copied resource, where a hash set made
// and freed a node for every path of every page.
class CInProgress {
public:
    CInProgress(std::vector<IResource const*>& stack, IResource const* p) : m_stack(stack) { m_stack.push_back(p); }
    // Removes the last element without looking at it. That is right only because guards are
    // destroyed in the opposite order of their creation, also when an exception unwinds the stack.
    ~CInProgress() { m_stack.pop_back(); }
    CInProgress(CInProgress const&) = delete;
    CInProgress& operator=(CInProgress const&) = delete;

private:
    std::vector<IResource const*>& m_stack;
};

// Marks a ToUnicode map as part of the base chain being copied.
class CInChain {
public:
    // The destructor erases the map whoever put it in, so a map may be entered only while it is
    // not in the set yet. CopyToUnicodeAt sees to that by testing a base before it descends.
    CInChain(std::unordered_set<IToUnicode const*>& set, IToUnicode const* p) : m_set(set), m_p(p) { m_set.insert(p); }
    ~CInChain() { m_set.erase(m_p); }
    CInChain(CInChain const&) = delete;
    CInChain& operator=(CInChain const&) = delete;

private:
    std::unordered_set<IToUnicode const*>& m_set;
    IToUnicode const* m_p;
};

// Counts one level of nesting for the life of the guard, so that the count is also restored on
// early returns and exceptions.
class CDepth {
public:
    explicit CDepth(int& n) : m_n(n) { ++m_n; }
    ~CDepth() { --m_n; }
    CDepth(CDepth const&) = delete;
    CDepth& operator=(CDepth const&) = delete;

private:
    int& m_n;
};

} // namespace

// ---------------------------------------------------------------------------------------
// CResourceMap

CResourceMap::CResourceMap(IResourceContainer* pContainer) : m_pContainer(Valid(pContainer)) {}

// Finds the copy of a source resource through its id in the bound container. Null means no
// container, no id, or no copy made so far.
IResource* CResourceMap::operator[](IResource const* pResource)
{
    RUV::CBasicString<unsigned short> id;
    if (!m_pContainer || !m_pContainer->GetResourceId(pResource, id))
        return nullptr;
    return Find(id.data());
}

IResource* CResourceMap::Find(unsigned short const* szId) const
{
    RUV::IObject* const pObject = m_map.GetEntry(szId);
    if (!RUV::IsObjectAddress(pObject))
        return nullptr;
    // The map stores plain objects. m_copies remembers the resource pointer for each one, which
    // saves the cast; the cast remains as the way out for an object not listed there.
    auto const it = m_copies.find(pObject);
    return it != m_copies.end() ? it->second : As<IResource>(pObject);
}

// The table size must be a power of two, since size - 1 serves as the bit mask, and it must not be
// 0. The address is shifted by 3 because its lowest bits hardly differ between objects.
size_t CResourceMap::SlotOf(IResource const* pResource) const
{
    // Fibonacci hashing of the address; the slot of the entry, or the empty one where it
    // would go. The table is never more than half full.
    size_t const nMask = m_sourceSlots.size() - 1;
    size_t i = static_cast<size_t>((reinterpret_cast<uintptr_t>(pResource) >> 3) * 0x9E3779B97F4A7C15ull >> 32) & nMask;
    // Linear probing: a slot taken by another source sends the search to the next one, wrapping
    // round at the end. The loop ends because at least half of the slots are empty.
    while (m_sourceSlots[i] >= 0 && m_sources[static_cast<size_t>(m_sourceSlots[i])].m_pSource.get() != pResource)
        i = (i + 1) & nMask;
    return i;
}

// Looks a source up by its address alone, without asking for an id. The returned pointer leads
// into the vector and is good only until the next entry is added or the sources are cleared.
CResourceMap::CSourceEntry* CResourceMap::FindSource(IResource const* pResource)
{
    // Before the first entry there is no slot table, and SlotOf would compute its mask from a size
    // of 0.
    if (m_sources.empty())
        return nullptr;
    int32_t const n = m_sourceSlots[SlotOf(pResource)];
    return n >= 0 ? &m_sources[static_cast<size_t>(n)] : nullptr;
}

// The slots hold indexes into m_sources, so both are emptied together. The copies filed under
// their ids are not affected.
void CResourceMap::ClearSources()
{
    m_sources.clear();
    m_sourceSlots.clear();
}

// Files a copy in three places: under the resource id, under the copy's object address for Find,
// and under the source's address for FindSource. A resource without an id is not filed at all.
// Since the address serves as a key, a source must stay alive as long as its entry does.
void CResourceMap::AddEntry(IResource const* pResource, IResource* pCopy)
{
    RUV::CBasicString<unsigned short> id;
    if (!m_pContainer || !RUV::IsObjectAddress(pCopy) || !m_pContainer->GetResourceId(pResource, id))
        return;
    // A copy replaced under its id is released: the sources met before may name it.
    if (RUV::IObject* pOld = m_map.GetEntry(id.data()); pOld && pOld != static_cast<RUV::IObject*>(pCopy))
        ClearSources();
    m_map.AddEntry(id.data(), pCopy);
    m_copies[static_cast<RUV::IObject const*>(pCopy)] = pCopy;
    // The source is known already, so only its copy is replaced. Building the entry anew also
    // drops the interface pointer that CopyAs cached for the old copy.
    if (CSourceEntry* pEntry = FindSource(pResource)) {
        *pEntry = CSourceEntry{pEntry->m_pSource, pCopy};
        return;
    }
    // Grows the table before it would be more than half full. It starts with 64 slots; the 33rd
    // source gives (32 + 1) * 2 = 66 > 64 and doubles it to 128.
    if ((m_sources.size() + 1) * 2 > m_sourceSlots.size()) {
        m_sourceSlots.assign(std::max<size_t>(64, m_sourceSlots.size() * 2), -1);
        // The mask has changed with the size, so each source gets a new slot. The entries
        // themselves stay where they are in the vector.
        for (size_t n = 0; n < m_sources.size(); ++n)
            m_sourceSlots[SlotOf(m_sources[n].m_pSource.get())] = static_cast<int32_t>(n);
    }
    // The entry is appended first and the slot then gets its index. SlotOf finds the empty slot in
    // this order too, as it compares only the entries that slots refer to.
    m_sources.push_back(CSourceEntry{const_cast<IResource*>(pResource), pCopy});
    m_sourceSlots[SlotOf(pResource)] = static_cast<int32_t>(m_sources.size() - 1);
}

// Takes the copy for a resource out of the memo and hands it to the caller. pRemoved holds the
// object meanwhile, so it can still be cast after it has left the map.
RUV::CObjectPtr<IResource> CResourceMap::Delete(IResource const* pResource)
{
    RUV::CObjectPtr<IResource> pResult;
    RUV::CBasicString<unsigned short> id;
    if (!m_pContainer || !m_pContainer->GetResourceId(pResource, id))
        return pResult;
    RUV::CObjectPtr<RUV::IObject> pRemoved = m_map.Delete(id.data());
    m_copies.erase(pRemoved.get());
    // All sources are forgotten, not just one. Emptying a single slot would break the probe
    // sequences that run through it, and other sources may name the same copy.
    if (pRemoved)
        ClearSources();
    if (IResource* pCopy = As<IResource>(pRemoved.get()))
        pResult = pCopy;
    return pResult;
}

// Forgets all copies and binds the memo to another container, or to none when the pointer is null.
void CResourceMap::Clear(IResourceContainer* pContainer)
{
    // The new container is held before anything is released, since it may be the one the memo is
    // bound to already and must survive the clearing.
    RUV::CObjectPtr<IResourceContainer> pNew(Valid(pContainer));
    m_map.Clear();
    m_copies.clear();
    ClearSources();
    m_pContainer = pNew;
}

// ---------------------------------------------------------------------------------------
// Frame

CDriver::CDriver(RUV::IErrorContext* pContext) : m_pContext(pContext) {}

CDriver::~CDriver() = default;

// Reports a construct that the driver cannot copy. The report does not stop the copying: the
// callers go on with an empty result or leave a part out.
void CDriver::ReportFeature(char const* szFeature)
{
    RUV::IErrorContext::ReportError(m_pContext, new RUV::CError(c_codeNotImplemented, "feature", szFeature));
}

namespace {

// Reports a clone of a caught error; the thrown object is deleted unless it is the shared
// out-of-memory error.
void ReportCaught(RUV::IErrorContext* pContext, RUV::CContextError* pError)
{
    // When cloning itself fails, pClone stays null and the error goes unreported instead of
    // leaving the handler as a new exception.
    RUV::IError* pClone = nullptr;
    try {
        pClone = pError->Clone();
    } catch (RUV::CContextError*) {
    }
    if (pError != RUV::CError::GetMemoryAllocateError())
        delete pError;
    // Only a context error can be handed to the error context. Any other clone, or null, is
    // deleted here, as nobody else would own it.
    if (auto* pContextError = dynamic_cast<RUV::CContextError*>(pClone))
        RUV::IErrorContext::ReportError(pContext, pContextError);
    else
        delete pClone;
}

} // namespace

// The body of a copier that catches: errors are reported and give an empty result.
#define DOC_COPY_GUARDED(...)                                                                                  \
    try {                                                                                                      \
        __VA_ARGS__                                                                                            \
    } catch (RUV::CContextError * pError) {                                                                   \
        ReportCaught(m_pContext, pError);                                                                      \
        return TResourcePtr();                                                                                 \
    }

// Decides whether the memo may still be used for this pair of containers. Copies belong to one
// target and are filed under the ids of one source, so a change of either container id empties the
// memo. Content calls this before it copies anything, and nested content with its own container
// can therefore rebind the memo in the middle of an outer copy.
void CDriver::CheckCache(IResourceContainer* pSource, IResourceContainer* pTarget)
{
    pSource = Valid(pSource);
    pTarget = Valid(pTarget);
    RUV::CBasicString<unsigned short> id;
    if (pSource)
        pSource->GetContainerId(id);
    if (id != m_SourceId) {
        m_map.Clear(pSource);
        m_SourceId = id;
    }
    // The same string is used for the target, so it is emptied first; without a target it would
    // otherwise still hold the source id.
    id.Clear();
    if (pTarget)
        pTarget->GetContainerId(id);
    if (id != m_TargetId) {
        m_map.Clear(pSource);
        m_TargetId = id;
    }
    // Containers without ids still get a bound (empty) memo.
    if (!m_map.GetContainer() && pSource)
        m_map.Clear(pSource);
}

namespace {

// The interface a resource is copied as, tested in this order.
enum TFamily : int {
    eColorSpaceFamily,
    ePathFamily,
    eImageFamily,
    eImageMaskFamily,
    eImageCompressionFamily,
    eGroupFamily,
    eSoftMaskFamily,
    ePatternFamily,
    eShadingFamily,
    eFontFamily,
    eToUnicodeFamily,
    eSimpleEncodingFamily,
    eCmapEncodingFamily,
    eFunctionFamily,
    eCharProcFamily,
    eUnknownFamily,
};

// The first interface that matches decides, so the order of the tests matters for a class that
// implements more than one of them. A new family needs a test here, a value in TFamily and a case
// in CopyResource.
TFamily TestFamily(IResource* p)
{
    if (dynamic_cast<IColorSpace*>(p))
        return eColorSpaceFamily;
    if (dynamic_cast<IPath*>(p))
        return ePathFamily;
    if (dynamic_cast<IImage*>(p))
        return eImageFamily;
    if (dynamic_cast<IImageMask*>(p))
        return eImageMaskFamily;
    if (dynamic_cast<IImageCompression*>(p))
        return eImageCompressionFamily;
    if (dynamic_cast<ITransparencyGroup*>(p))
        return eGroupFamily;
    if (dynamic_cast<ISoftMask*>(p))
        return eSoftMaskFamily;
    if (dynamic_cast<IPattern*>(p))
        return ePatternFamily;
    if (dynamic_cast<IShading*>(p))
        return eShadingFamily;
    if (dynamic_cast<IFont*>(p))
        return eFontFamily;
    if (dynamic_cast<IToUnicode*>(p))
        return eToUnicodeFamily;
    if (dynamic_cast<ISimpleEncoding*>(p))
        return eSimpleEncodingFamily;
    if (dynamic_cast<ICmapEncoding*>(p))
        return eCmapEncodingFamily;
    if (dynamic_cast<IFunction*>(p))
        return eFunctionFamily;
    if (dynamic_cast<ICharProc*>(p))
        return eCharProcFamily;
    return eUnknownFamily;
}

// The family depends on the resource's class alone, and the failing tests through the
// interfaces' virtual bases were the dearest part of copying a path (every
// path-painting operator copies one): the last few classes seen keep their answer.
TFamily FamilyOf(IResource* p)
{
    // The cache belongs to one thread and is asked with the resource; TestFamily runs only when
    // the class has no remembered answer.
    thread_local RUV::CClassAnswerCache<TFamily> t_cache;
    return t_cache.Get(p, TestFamily);
}

} // namespace

// Looks for an existing copy in two steps, first by the address of the source and then by its id,
// and copies the resource only when both fail. The id matters when a source hands out several
// objects for one resource: they then share a single copy. Failed copies are not filed, so such a
// resource is tried again at its next use.
CDriver::TResourcePtr CDriver::GetOrCopyMappedResource(IResource* pResource, IResourceContainer* pSource,
                                                       IResourceContainer* pTarget)
{
    pResource = Valid(pResource);
    if (CResourceMap::CSourceEntry* pEntry = FindMapped(pResource, pSource))
        return TResourcePtr(pEntry->m_pCopy);
    RUV::CBasicString<unsigned short> id;
    bool const bHasId = pResource && Valid(pSource) && pSource->GetResourceId(pResource, id);
    // The ids are those of the container the memo is bound to; a memo bound elsewhere is
    // neither asked nor filled.
    bool const bMemo = bHasId && m_map.GetContainer() == pSource;
    if (bMemo) {
        if (IResource* pCopy = m_map.Find(id.data()))
            return TResourcePtr(pCopy);
    }
    TResourcePtr pCopy = CopyResource(pResource, pSource, pTarget);
    // The binding is tested a second time because copying may have gone through nested content
    // whose CheckCache bound the memo to another container. An id of pSource would then be filed
    // among the ids of the wrong container.
    if (bMemo && pCopy && m_map.GetContainer() == pSource)
        m_map.AddEntry(pResource, pCopy);
    return pCopy;
}

// Makes a new copy without asking the memo. It guards against cycles and deep nesting, then hands
// the resource to the copier of its family. Resources inside the resource come back here through
// CopyAs, so the guards see the whole path from the outermost resource. An empty result means that
// nothing could be copied.
CDriver::TResourcePtr CDriver::CopyResource(IResource* pResource, IResourceContainer* pSource,
                                            IResourceContainer* pTarget)
{
    pResource = Valid(pResource);
    // Null is reported like an unknown type. Callers therefore test optional resources before
    // asking for a copy, so that a merely absent one causes no report.
    if (!pResource) {
        ReportFeature("unknown resource type");
        return TResourcePtr();
    }
    // Nothing can be created without a target.
    if (!Valid(pTarget))
        return TResourcePtr();
    // A resource whose copy is under way, reached again through its own content.
    if (std::find(m_InProgress.rbegin(), m_InProgress.rend(), pResource) != m_InProgress.rend()) {
        // The insertion succeeds only the first time, so a resource that refers to itself many
        // times is reported once per outermost copy.
        if (m_Reentered.insert(pResource).second)
            ReportFeature("resource that refers to itself");
        return TResourcePtr();
    }
    if (m_nResourceDepth >= c_nMaxResourceDepth) {
        if (!m_bDepthReported) {
            m_bDepthReported = true;
            ReportFeature("resources nested too deeply");
        }
        return TResourcePtr();
    }
    TResourcePtr pCopy;
    {
        // Both guards live in this inner block, so that the resource is off the stack again when
        // the test for an empty stack follows below.
        CInProgress inProgress(m_InProgress, pResource);
        CDepth depth(m_nResourceDepth);
        switch (FamilyOf(pResource)) {
        case eColorSpaceFamily:
            pCopy = CopyColorSpace(As<IColorSpace>(pResource), pSource, pTarget);
            break;
        case ePathFamily:
            pCopy = CopyPath(As<IPath>(pResource), pSource, pTarget);
            break;
        case eImageFamily:
            pCopy = CopyImage(As<IImage>(pResource), pSource, pTarget);
            break;
        case eImageMaskFamily:
            pCopy = CopyImageMask(As<IImageMask>(pResource), pSource, pTarget);
            break;
        case eImageCompressionFamily:
            pCopy = CopyImageCompression(As<IImageCompression>(pResource), pSource, pTarget);
            break;
        case eGroupFamily:
            pCopy = CopyGroup(As<ITransparencyGroup>(pResource), pSource, pTarget);
            break;
        case eSoftMaskFamily:
            pCopy = CopySoftMask(As<ISoftMask>(pResource), pSource, pTarget);
            break;
        case ePatternFamily:
            pCopy = CopyPattern(As<IPattern>(pResource), pSource, pTarget);
            break;
        case eShadingFamily:
            pCopy = CopyShading(As<IShading>(pResource), pSource, pTarget);
            break;
        case eFontFamily:
            pCopy = CopyFont(As<IFont>(pResource), pSource, pTarget);
            break;
        case eToUnicodeFamily:
            pCopy = CopyToUnicode(As<IToUnicode>(pResource), pSource, pTarget);
            break;
        case eSimpleEncodingFamily:
            pCopy = CopySimpleEncoding(As<ISimpleEncoding>(pResource), pSource, pTarget);
            break;
        case eCmapEncodingFamily:
            pCopy = CopyCmapEncoding(As<ICmapEncoding>(pResource), pSource, pTarget);
            break;
        case eFunctionFamily:
            pCopy = CopyFunction(As<IFunction>(pResource), pSource, pTarget);
            break;
        case eCharProcFamily:
            pCopy = CopyCharProc(As<ICharProc>(pResource), pSource, pTarget);
            break;
        default:
            ReportFeature("unknown resource type");
            break;
        }
    }
    // The outermost copy is finished: the next one may report the same cycles or the nesting depth
    // again.
    if (m_InProgress.empty()) {
        m_Reentered.clear();
        m_bDepthReported = false;
    }
    return pCopy;
}

namespace {

// Tells the interfaces apart in the memo's entries.
template <class T>
constexpr char c_kind = 0;

} // namespace

// The quick way to a known source. It returns null when the memo is bound to another container, as
// the copies in it were then made for different ids.
CResourceMap::CSourceEntry* CDriver::FindMapped(IResource* pResource, IResourceContainer* pSource)
{
    // The memo answers for the container it is bound to only.
    if (!pResource || !pSource || m_map.GetContainer() != pSource)
        return nullptr;
    return m_map.FindSource(pResource);
}

// Returns the copy of a resource as the wanted interface, from the memo or newly made. The result
// is empty when the resource could not be copied, and also when the copy does not implement T, so
// callers check just once.
template <class T>
RUV::CObjectPtr<T> CDriver::CopyAs(IResource* pResource, IResourceContainer* pSource, IResourceContainer* pTarget)
{
    // A source met before: its copy without the id, the memo's lookup or a cast (each
    // source is mostly asked for as one interface).
    if (CResourceMap::CSourceEntry* pEntry = FindMapped(Valid(pResource), pSource)) {
        // The address of c_kind<T> differs for each interface and so serves as its tag. m_pAs
        // holds a pointer of exactly that interface and may be read back only as the same one; for
        // another interface the cast is done again and the remembered answer replaced. A failed
        // cast is remembered too, as null.
        if (pEntry->m_pKind != &c_kind<T>) {
            pEntry->m_pAs = As<T>(pEntry->m_pCopy);
            pEntry->m_pKind = &c_kind<T>;
        }
        return RUV::CObjectPtr<T>(static_cast<T*>(pEntry->m_pAs));
    }
    TResourcePtr pCopy = GetOrCopyMappedResource(pResource, pSource, pTarget);
    return RUV::CObjectPtr<T>(As<T>(pCopy.get()));
}

// ---------------------------------------------------------------------------------------
// Batches, documents, pages, content

void CDriver::CopyMetadata(IExtractor<CMetadataEntry>* pExtractor, IGenerator<CMetadataEntry>* pGenerator)
{
    if (!Valid(pExtractor) || !Valid(pGenerator))
        return;
    for (;;) {
        CTempMetadataEntry entry = pExtractor->GetNext();
        // The sequence ends with an entry of type eNone, which is not passed on.
        if (entry.m_iType == CMetadataEntry::eNone)
            break;
        pGenerator->Append(static_cast<CTempMetadataEntry&&>(entry));
    }
}

// Copies the documents one after another into new documents of the target. The first missing
// document ends the batch; a document that the target does not create is skipped.
void CDriver::CopyBatch(IBatch& source, IBatch& target)
{
    RUV::CObjectPtr<IExtractor<RUV::CObjectPtr<IDocument>>> pDocuments = source.GetDocumentExtractor(m_pContext);
    if (!Valid(pDocuments.get()))
        return;
    for (;;) {
        RUV::CObjectPtr<IDocument> pDocument = pDocuments->GetNext();
        if (!Valid(pDocument.get()))
            break;
        RUV::CObjectPtr<IDocument> pNew = target.AppendNewDocument();
        if (Valid(pNew.get()))
            CopyDocument(*pDocument, *pNew);
    }
}

// Pages come first, then the metadata, and the target is finalized last, when nothing more will be
// added to it.
void CDriver::CopyDocument(IDocument& source, IDocument& target)
{
    RUV::CObjectPtr<IExtractor<RUV::CObjectPtr<IPage>>> pPages = source.GetPageExtractor(m_pContext);
    if (Valid(pPages.get()))
        CopyPages(*pPages, target);
    RUV::CObjectPtr<IExtractor<CMetadataEntry>> pMetadata = source.GetMetadataExtractor(m_pContext);
    if (Valid(pMetadata.get())) {
        RUV::CObjectPtr<IGenerator<CMetadataEntry>> pGenerator = target.GetMetadataGenerator(m_pContext);
        CopyMetadata(pMetadata, pGenerator);
    }
    target.Finalize();
}

// Copies the pages in the order of the source. The media box is needed to create a page at all, so
// it is read here and not with the other boxes in CopyPage; it stays empty if the source does not
// set it.
void CDriver::CopyPages(IExtractor<RUV::CObjectPtr<IPage>>& pages, IDocument& target)
{
    for (;;) {
        RUV::CObjectPtr<IPage> pPage = pages.GetNext();
        if (!Valid(pPage.get()))
            break;
        RUV::CRect mediaBox(0, 0, 0, 0);
        pPage->GetMediaBox(mediaBox);
        RUV::CObjectPtr<IPage> pNew = target.AppendNewPage(mediaBox);
        if (Valid(pNew.get()))
            CopyPage(*pPage, *pNew);
    }
}

// Copies all of a page except its media box. Each optional box is set only when the source reports
// one, so that an absent box stays absent in the target and is not written as an explicit value.
void CDriver::CopyPage(IPage& source, IPage& target)
{
    RUV::CRect box;
    if (source.GetCropBox(box))
        target.SetCropBox(box);
    if (source.GetTrimBox(box))
        target.SetTrimBox(box);
    if (source.GetBleedBox(box))
        target.SetBleedBox(box);
    if (source.GetArtBox(box))
        target.SetArtBox(box);
    target.SetRotate(source.GetRotate());
    // The page acts as a content stream here, through the same route as patterns, groups and glyph
    // procedures.
    CopyContent(&source, &target);
    RUV::CObjectPtr<IExtractor<CMetadataEntry>> pMetadata = source.GetMetadataExtractor(m_pContext);
    if (Valid(pMetadata.get())) {
        RUV::CObjectPtr<IGenerator<CMetadataEntry>> pGenerator = target.GetMetadataGenerator(m_pContext);
        CopyMetadata(pMetadata, pGenerator);
    }
    target.Finalize();
}

// Copies one content stream operator by operator. Pages call it directly; tiling patterns,
// transparency groups and glyph procedures call it from their copiers, which operators of an outer
// stream may have started. A missing stream on either side is ignored.
void CDriver::CopyContent(IContentStream* pSource, IContentStream* pTarget)
{
    if (!Valid(pSource) || !Valid(pTarget))
        return;
    // Content inside content inside content...: a bound on the nesting, whatever the
    // graph, so that the stack cannot run out.
    if (m_nContentDepth >= c_nMaxContentDepth) {
        if (!m_bContentDepthReported) {
            m_bContentDepthReported = true;
            ReportFeature("content nested too deeply");
        }
        return;
    }
    // The outermost content begins: a report of too deep nesting may be given again for it.
    if (m_nContentDepth == 0)
        m_bContentDepthReported = false;
    CDepth depth(m_nContentDepth);
    RUV::CObjectPtr<IResourceContainer> pSourceContainer = pSource->GetResourceContainer();
    RUV::CObjectPtr<IResourceContainer> pTargetContainer = pTarget->GetResourceContainer();
    // Must come before the first operator, because the operators look their resources up in the
    // memo and would otherwise find copies made for another pair of containers.
    CheckCache(pSourceContainer, pTargetContainer);
    RUV::CObjectPtr<IGenerator<COperator>> pGenerator = pTarget->GetContentGenerator(m_pContext);
    RUV::CObjectPtr<IExtractor<COperator>> pExtractor = pSource->GetContentExtractor(m_pContext);
    if (Valid(pExtractor.get())) {
        // The source may have been read before, so it is set back to its first operator.
        pExtractor->Reset();
        for (;;) {
            CTempOperator op = pExtractor->GetNext();
            if (op.m_iType == COperator::eNone)
                break;
            CTempOperator result = CopyOperator(static_cast<CTempOperator&&>(op), pSourceContainer, pTargetContainer);
            // Operators that the rewriting has dropped come back as eNone and are not appended;
            // they do not end the stream. Without a generator the loop still runs and copies the
            // resources.
            if (result.m_iType != COperator::eNone && Valid(pGenerator.get()))
                pGenerator->Append(static_cast<CTempOperator&&>(result));
        }
    }
    // Reading and writing end here, while both containers are still held. The callers finalize the
    // target after this.
    pExtractor = nullptr;
    pGenerator = nullptr;
}

// ---------------------------------------------------------------------------------------
// Operators

CTempOperator CDriver::CopyOperator(CTempOperator op, IResourceContainer* pSource, IResourceContainer* pTarget)
{
    switch (op.m_iType) {
    case COperator::ePaintPath:
        return CopyPaintPathOperator(static_cast<CTempOperator&&>(op), pSource, pTarget);
    case COperator::ePaintImage:
        return CopyPaintImageOperator(static_cast<CTempOperator&&>(op), pSource, pTarget);
    case COperator::ePaintImageMask:
        return CopyPaintImageMaskOperator(static_cast<CTempOperator&&>(op), pSource, pTarget);
    case COperator::ePaintGroup:
        return CopyPaintGroupOperator(static_cast<CTempOperator&&>(op), pSource, pTarget);
    case COperator::ePaintShading:
        return CopyPaintShadingOperator(static_cast<CTempOperator&&>(op), pSource, pTarget);
    case COperator::ePaintText:
        return CopyPaintTextOperator(static_cast<CTempOperator&&>(op), pSource, pTarget);
    default:
        return op;
    }
}

// A painting operator without the record its kind needs names nothing that could be
// copied: it is dropped.
CTempOperator CDriver::CopyPaintPathOperator(CTempOperator op, IResourceContainer* pSource,
                                             IResourceContainer* pTarget)
{
    CPaintPathParams* p = op.GetPathParams();
    if (!p)
        return CTempOperator();
    // Fill, stroke and transfer functions are rewritten inside the record; the path itself then
    // goes through the same memo as every other resource.
    CopyPaint(p->m_Fill, pSource, pTarget);
    CopyPaint(p->m_Stroke, pSource, pTarget);
    CopyTransferFunction(p->m_TransferFunction, pSource, pTarget);
    p->m_pPath = CopyAs<IPath>(p->m_pPath, pSource, pTarget);
    return op;
}

CTempOperator CDriver::CopyPaintImageOperator(CTempOperator op, IResourceContainer* pSource,
                                              IResourceContainer* pTarget)
{
    CPaintImageParams* p = op.GetImageParams();
    if (!p)
        return CTempOperator();
    p->m_pImage = CopyAs<IImage>(p->m_pImage, pSource, pTarget);
    // An image operator without an image has nothing to paint. It is dropped before its
    // transparency is copied, which could otherwise bring an unused soft mask into the target.
    if (!p->m_pImage)
        return CTempOperator();
    CopyTransparency(p->m_Transparency, pSource, pTarget);
    CopyTransferFunction(p->m_TransferFunction, pSource, pTarget);
    return op;
}

CTempOperator CDriver::CopyPaintImageMaskOperator(CTempOperator op, IResourceContainer* pSource,
                                                  IResourceContainer* pTarget)
{
    CPaintImageMaskParams* p = op.GetImageMaskParams();
    if (!p)
        return CTempOperator();
    p->m_pImageMask = CopyAs<IImageMask>(p->m_pImageMask, pSource, pTarget);
    CopyPaint(p->m_Paint, pSource, pTarget);
    // A stencil needs both its shape and something to paint with, so the operator is dropped when
    // either has been lost.
    if (!p->m_pImageMask || !p->m_Paint.Paints())
        return CTempOperator();
    CopyTransferFunction(p->m_TransferFunction, pSource, pTarget);
    return op;
}

CTempOperator CDriver::CopyPaintGroupOperator(CTempOperator op, IResourceContainer* pSource,
                                              IResourceContainer* pTarget)
{
    CPaintGroupParams* p = op.GetGroupParams();
    if (!p)
        return CTempOperator();
    p->m_pGroup = CopyAs<ITransparencyGroup>(p->m_pGroup, pSource, pTarget);
    CopyTransparency(p->m_Transparency, pSource, pTarget);
    // Without its group the operator is dropped, whatever came of its transparency.
    if (!p->m_pGroup)
        return CTempOperator();
    return op;
}

CTempOperator CDriver::CopyPaintShadingOperator(CTempOperator op, IResourceContainer* pSource,
                                                IResourceContainer* pTarget)
{
    CPaintShadingParams* p = op.GetShadingParams();
    if (!p)
        return CTempOperator();
    p->m_pShading = CopyAs<IShading>(p->m_pShading, pSource, pTarget);
    // As with images, a shading that could not be copied takes the whole operator with it.
    if (!p->m_pShading)
        return CTempOperator();
    CopyTransparency(p->m_Transparency, pSource, pTarget);
    CopyTransferFunction(p->m_TransferFunction, pSource, pTarget);
    return op;
}

// Rewrites each fragment of a text operator by itself, since each has its own paints, transfer
// functions and font. A lost font costs only the fragments that use it.
CTempOperator CDriver::CopyPaintTextOperator(CTempOperator op, IResourceContainer* pSource,
                                             IResourceContainer* pTarget)
{
    CPaintTextParams* p = op.GetTextParams();
    if (!p)
        return CTempOperator();
    for (int i = 0; i < p->m_Fragments.size(); ++i) {
        CTextFragmentParams* pFragment = p->m_Fragments[i];
        CopyPaint(pFragment->m_Fill, pSource, pTarget);
        CopyPaint(pFragment->m_Stroke, pSource, pTarget);
        CopyTransferFunction(pFragment->m_TransferFunction, pSource, pTarget);
        pFragment->m_pFont = CopyAs<IFont>(pFragment->m_pFont, pSource, pTarget);
        if (!pFragment->m_pFont) {
            // Deleting moves the following fragments down by one, so the index steps back to meet
            // the next one. Of three fragments, deleting number 1 sets i to 0, and the loop then
            // goes on with 1, which was number 2 before.
            p->DeleteFragment(i);
            --i;
        }
    }
    return op;
}

// Replaces the colour space, pattern and soft mask of a paint. A paint can have a colour space
// alone, a pattern alone, or both together, as an uncoloured tiling pattern takes its colour from
// a colour space. With neither, nothing is changed.
void CDriver::CopyPaint(CPaint& paint, IResourceContainer* pSource, IResourceContainer* pTarget)
{
    if (Valid(paint.m_pColorSpace.get())) {
        paint.m_pColorSpace = CopyAs<IColorSpace>(paint.m_pColorSpace, pSource, pTarget);
        // Without its colour space the colour means nothing, so the pattern is dropped as well,
        // and the transparency is not copied for a paint that is lost.
        if (!paint.m_pColorSpace) {
            paint.m_pPattern = nullptr;
            return;
        }
        // A plain colour: only the transparency is left to copy, and the pattern steps below do
        // not apply.
        if (!Valid(paint.m_pPattern.get())) {
            CopyTransparency(paint.m_Transparency, pSource, pTarget);
            return;
        }
    }
    if (!Valid(paint.m_pPattern.get()))
        return;
    paint.m_pPattern = CopyAs<IPattern>(paint.m_pPattern, pSource, pTarget);
    // A soft mask can contain a whole group, so it is copied only for a paint that still has an
    // effect.
    if (paint.Paints())
        CopyTransparency(paint.m_Transparency, pSource, pTarget);
}

// Only the soft mask refers to a resource; the other settings stay as they are. If the mask cannot
// be copied, the pointer becomes null.
void CDriver::CopyTransparency(CTransparency& transparency, IResourceContainer* pSource, IResourceContainer* pTarget)
{
    if (Valid(transparency.m_pSoftMask.get()))
        transparency.m_pSoftMask = CopyAs<ISoftMask>(transparency.m_pSoftMask, pSource, pTarget);
}

void CDriver::CopyTransferFunction(CTransferFunction& transfer, IResourceContainer* pSource,
                                   IResourceContainer* pTarget)
{
    // The loop takes references, so each assignment changes the operator's own array. Empty places
    // are skipped, because asking for a copy of null would report an unknown resource.
    for (RUV::CObjectPtr<IFunction>& pFunction : transfer.m_apFunctions) {
        if (Valid(pFunction.get()))
            pFunction = CopyAs<IFunction>(pFunction, pSource, pTarget);
    }
}

// ---------------------------------------------------------------------------------------
// Colour spaces

CDriver::TResourcePtr CDriver::CopyColorSpace(IColorSpace* p, IResourceContainer* pSource, IResourceContainer* pTarget)
{
    if (auto* q = As<IDeviceColorSpace>(p))
        return CopyDeviceColorSpace(q, pSource, pTarget);
    if (auto* q = As<ICalGrayColorSpace>(p))
        return CopyCalGrayColorSpace(q, pSource, pTarget);
    if (auto* q = As<ICalRGBColorSpace>(p))
        return CopyCalRGBColorSpace(q, pSource, pTarget);
    if (auto* q = As<ILabColorSpace>(p))
        return CopyLabColorSpace(q, pSource, pTarget);
    if (auto* q = As<IICCBasedColorSpace>(p))
        return CopyICCBasedColorSpace(q, pSource, pTarget);
    if (auto* q = As<IIndexedColorSpace>(p))
        return CopyIndexedColorSpace(q, pSource, pTarget);
    if (auto* q = As<ISeparationColorSpace>(p))
        return CopySeparationColorSpace(q, pSource, pTarget);
    if (auto* q = As<INChannelColorSpace>(p))
        return CopyNChannelColorSpace(q, pSource, pTarget);
    ReportFeature("unknown color space type");
    return TResourcePtr();
}

namespace {

// Finalises a new resource and hands it out as a resource.
template <class T>
CDriver::TResourcePtr Finished(RUV::CObjectPtr<T> const& p)
{
    if (!Valid(p.get()))
        return CDriver::TResourcePtr();
    p->Finalize();
    return CDriver::TResourcePtr(static_cast<IResource*>(p.get()));
}

} // namespace

CDriver::TResourcePtr CDriver::CopyDeviceColorSpace(IDeviceColorSpace* p, IResourceContainer*,
                                                    IResourceContainer* pTarget)
{
    // The guard macro turns context errors into a report and an empty result. Its body may hold
    // commas because the macro is variadic, and it uses m_pContext, so it works only in members of
    // the driver. Exceptions of other types pass through.
    DOC_COPY_GUARDED({ return Finished(pTarget->CreateDeviceColorSpace(p->GetDeviceType())); })
}

CDriver::TResourcePtr CDriver::CopyCalGrayColorSpace(ICalGrayColorSpace* p, IResourceContainer*,
                                                     IResourceContainer* pTarget)
{
    DOC_COPY_GUARDED({
        CColor white, black, gamma;
        p->GetWhitePoint(white);
        p->GetBlackPoint(black);
        p->GetGamma(gamma);
        return Finished(pTarget->CreateCalGrayColorSpace(white, black, gamma));
    })
}

// Reads the calibration into locals and creates the space anew. The matrix is written through a
// slice over aMatrix, which starts as nine zeros, and a second slice over the same memory hands it
// on.
CDriver::TResourcePtr CDriver::CopyCalRGBColorSpace(ICalRGBColorSpace* p, IResourceContainer*,
                                                    IResourceContainer* pTarget)
{
    DOC_COPY_GUARDED({
        CColor white, black, gamma;
        p->GetWhitePoint(white);
        p->GetBlackPoint(black);
        p->GetGamma(gamma);
        double aMatrix[9] = {};
        RUV::CSlice<double> matrix(aMatrix, 9);
        p->GetMatrix(matrix);
        return Finished(pTarget->CreateCalRGBColorSpace(RUV::CSlice<double>(aMatrix, 9), white, black, gamma));
    })
}

// Unlike the calibrated gray and RGB spaces, this one has a component range instead of a gamma,
// and the range is passed on as the source reports it.
CDriver::TResourcePtr CDriver::CopyLabColorSpace(ILabColorSpace* p, IResourceContainer*, IResourceContainer* pTarget)
{
    DOC_COPY_GUARDED({
        CColor white, black;
        p->GetWhitePoint(white);
        p->GetBlackPoint(black);
        RUV::CSlice<double const> range = p->GetRange();
        return Finished(pTarget->CreateLabColorSpace(white, black, range));
    })
}

// The profile stream is handed to the target as it is. The alternate space is optional: it is
// tested first, so that its absence causes no report, and the space is still created when the
// alternate cannot be copied.
CDriver::TResourcePtr CDriver::CopyICCBasedColorSpace(IICCBasedColorSpace* p, IResourceContainer* pSource,
                                                      IResourceContainer* pTarget)
{
    DOC_COPY_GUARDED({
        RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> pProfile = p->GetProfile();
        RUV::CObjectPtr<IColorSpace> pAlternate = p->GetAlternate();
        RUV::CObjectPtr<IColorSpace> pAlternateCopy;
        if (Valid(pAlternate.get()))
            pAlternateCopy = CopyAs<IColorSpace>(pAlternate, pSource, pTarget);
        return Finished(pTarget->CreateICCBasedColorSpace(pProfile, pAlternateCopy));
    })
}

// The base space gives the lookup bytes their meaning, so there is no indexed space without a copy
// of it. The table itself is passed on unchanged.
CDriver::TResourcePtr CDriver::CopyIndexedColorSpace(IIndexedColorSpace* p, IResourceContainer* pSource,
                                                     IResourceContainer* pTarget)
{
    DOC_COPY_GUARDED({
        RUV::CObjectPtr<IColorSpace> pBase = CopyAs<IColorSpace>(p->GetBase(), pSource, pTarget);
        if (!pBase)
            return TResourcePtr();
        RUV::CSlice<unsigned char const> lookup = p->GetLookup();
        return Finished(pTarget->CreateIndexedColorSpace(lookup, pBase));
    })
}

// Both the alternate space and the tint transform are needed to show the colorant where it is not
// available as an ink. If either cannot be copied, the space is not created, and the tint
// transform is not even tried after a failed alternate.
CDriver::TResourcePtr CDriver::CopySeparationColorSpace(ISeparationColorSpace* p, IResourceContainer* pSource,
                                                        IResourceContainer* pTarget)
{
    DOC_COPY_GUARDED({
        RUV::CBasicString<char> name;
        p->GetName(name);
        RUV::CObjectPtr<IColorSpace> pAlternate = CopyAs<IColorSpace>(p->GetAlternate(), pSource, pTarget);
        if (!pAlternate)
            return TResourcePtr();
        RUV::CObjectPtr<IFunction> pTint = CopyAs<IFunction>(p->GetTintTransform(), pSource, pTarget);
        if (!pTint)
            return TResourcePtr();
        return Finished(pTarget->CreateSeparationColorSpace(name.data(), pAlternate, pTint));
    })
}

// Copies a space with several named colorants. Alternate space and tint transform are required,
// whereas the process space and the spot colorants are optional. The target takes the names as
// arrays of C strings, so the strings are held in one vector and their addresses in a second one.
CDriver::TResourcePtr CDriver::CopyNChannelColorSpace(INChannelColorSpace* p, IResourceContainer* pSource,
                                                      IResourceContainer* pTarget)
{
    DOC_COPY_GUARDED({
        int const n = p->GetComponentsPerPixel();
        std::vector<RUV::CBasicString<char>> names = MakeArray<RUV::CBasicString<char>>(n);
        std::vector<char const*> nameTexts = MakeArray<char const*>(n);
        for (int i = 0; i < n; ++i) {
            if (char const* sz = p->GetColorantName(i)) {
                // The vector of strings already has its full size and is not extended afterwards,
                // so the address taken on the next line stays good until the space is created. A
                // colorant without a name keeps a null pointer.
                names[i] = sz;
                nameTexts[i] = names[i].data();
            }
        }
        RUV::CObjectPtr<IColorSpace> pAlternate = CopyAs<IColorSpace>(p->GetAlternate(), pSource, pTarget);
        if (!pAlternate)
            return TResourcePtr();
        RUV::CObjectPtr<IFunction> pTint = CopyAs<IFunction>(p->GetTintTransform(), pSource, pTarget);
        if (!pTint)
            return TResourcePtr();
        RUV::CObjectPtr<IColorSpace> pProcess = p->GetProcessColorSpace();
        RUV::CObjectPtr<IColorSpace> pProcessCopy;
        std::vector<RUV::CBasicString<char>> processNames;
        std::vector<char const*> processTexts;
        if (Valid(pProcess.get())) {
            // The names of the process colorants are counted by the source space, not by the copy,
            // since they are asked from the source as well.
            pProcessCopy = CopyAs<IColorSpace>(pProcess, pSource, pTarget);
            int const c = pProcess->GetComponentsPerPixel();
            processNames = MakeArray<RUV::CBasicString<char>>(c);
            processTexts = MakeArray<char const*>(c);
            for (int i = 0; i < c; ++i) {
                if (char const* sz = p->GetProcessColorantName(i)) {
                    processNames[i] = sz;
                    processTexts[i] = processNames[i].data();
                }
            }
        }
        RUV::CObjectPtr<INChannelColorSpace> pNew = pTarget->CreateNChannelColorSpace(
            RUV::CSlice<char const* const>(nameTexts.data(), nameTexts.size()), pAlternate, pTint, pProcessCopy,
            RUV::CSlice<char const* const>(processTexts.data(), processTexts.size()));
        if (!Valid(pNew.get()))
            return TResourcePtr();
        RUV::CObjectPtr<IExtractor<RUV::CObjectPtr<ISeparationColorSpace>>> pSpots = p->GetSpotColorantExtractor();
        if (Valid(pSpots.get())) {
            // Spot colorants are added after creation but before the space is finalized. One that
            // cannot be copied is left out without giving up the whole space.
            for (;;) {
                RUV::CObjectPtr<ISeparationColorSpace> pSpot = pSpots->GetNext();
                if (!Valid(pSpot.get()))
                    break;
                RUV::CObjectPtr<ISeparationColorSpace> pSpotCopy =
                    CopyAs<ISeparationColorSpace>(pSpot, pSource, pTarget);
                if (pSpotCopy)
                    pNew->AddSpotColorant(pSpotCopy);
            }
        }
        return Finished(pNew);
    })
}

// ---------------------------------------------------------------------------------------
// Functions

namespace {

// The lower and upper bounds of a function's inputs or outputs.
struct CBounds {
    std::vector<double> lower;
    std::vector<double> upper;

    RUV::CSlice<double> Lower() { return SliceOf(lower); }
    RUV::CSlice<double> Upper() { return SliceOf(upper); }
};

// Both vectors get the same length, one pair for each input or output. An impossible count ends in
// the out-of-memory error thrown by MakeArray.
CBounds MakeBounds(int64_t n)
{
    CBounds b;
    b.lower = MakeArray<double>(n);
    b.upper = MakeArray<double>(n);
    return b;
}

// Asks twice: the call with empty slices only returns the number of inputs, and the second call
// fills the arrays made to that size. A function with two inputs gives two lower and two upper
// bounds.
CBounds ReadDomain(IFunction* p)
{
    CBounds b = MakeBounds(p->GetDomain(RUV::CSlice<double>(), RUV::CSlice<double>()));
    p->GetDomain(b.Lower(), b.Upper());
    return b;
}

// The same two calls for the outputs; the size found here also sets the length of other arrays
// that have one pair per output.
CBounds ReadRange(IFunction* p)
{
    CBounds b = MakeBounds(p->GetRange(RUV::CSlice<double>(), RUV::CSlice<double>()));
    p->GetRange(b.Lower(), b.Upper());
    return b;
}

} // namespace

// Picks the copier by the kind of function. Stitching and array functions contain further
// functions, which come back here through CopyAs, so a function that contains itself is stopped by
// the guard in CopyResource.
CDriver::TResourcePtr CDriver::CopyFunction(IFunction* p, IResourceContainer* pSource, IResourceContainer* pTarget)
{
    if (auto* q = As<ISampledFunction>(p))
        return CopySampledFunction(q, pSource, pTarget);
    if (auto* q = As<IExponentialFunction>(p))
        return CopyExponentialFunction(q, pSource, pTarget);
    if (auto* q = As<IStitchingFunction>(p))
        return CopyStitchingFunction(q, pSource, pTarget);
    if (auto* q = As<IPostScriptFunction>(p))
        return CopyPostScriptFunction(q, pSource, pTarget);
    if (auto* q = As<IArrayFunction>(p))
        return CopyArrayFunction(q, pSource, pTarget);
    ReportFeature("unknown function type");
    return TResourcePtr();
}

// Sample counts and encoding go with the inputs, decoding with the outputs. With two inputs and
// three outputs there are two sizes, two encode pairs and three decode pairs. The sample stream is
// handed on as it is.
CDriver::TResourcePtr CDriver::CopySampledFunction(ISampledFunction* p, IResourceContainer*,
                                                   IResourceContainer* pTarget)
{
    DOC_COPY_GUARDED({
        CBounds domain = ReadDomain(p);
        CBounds range = ReadRange(p);
        std::vector<int> size = MakeArray<int>(domain.lower.size());
        p->GetSize(SliceOf(size));
        int const iBits = p->GetBitsPerSample();
        ISampledFunction::TInterpolationOrder const iOrder = p->GetOrder();
        CBounds encode = MakeBounds(domain.lower.size());
        p->GetEncode(encode.Lower(), encode.Upper());
        CBounds decode = MakeBounds(range.lower.size());
        p->GetDecode(decode.Lower(), decode.Upper());
        RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> pSamples = p->GetSamples();
        return Finished(pTarget->CreateSampledFunction(domain.Lower(), domain.Upper(), range.Lower(), range.Upper(),
                                                       SliceOf(size), iBits, iOrder, encode.Lower(), encode.Upper(),
                                                       decode.Lower(), decode.Upper(), pSamples));
    })
}

CDriver::TResourcePtr CDriver::CopyExponentialFunction(IExponentialFunction* p, IResourceContainer*,
                                                       IResourceContainer* pTarget)
{
    DOC_COPY_GUARDED({
        CBounds domain = ReadDomain(p);
        CBounds range = ReadRange(p);
        CBounds coefficients = MakeBounds(range.lower.size());
        p->GetCoefficients(coefficients.Lower(), coefficients.Upper());
        double const dExponent = p->GetExponent();
        return Finished(pTarget->CreateExponentialFunction(domain.Lower(), domain.Upper(), range.Lower(),
                                                           range.Upper(), coefficients.Lower(), coefficients.Upper(),
                                                           dExponent));
    })
}

// Copies a function made of k functions side by side. They meet at k - 1 bounds, and each has its
// own encode pair: three functions have two bounds and three pairs.
CDriver::TResourcePtr CDriver::CopyStitchingFunction(IStitchingFunction* p, IResourceContainer* pSource,
                                                     IResourceContainer* pTarget)
{
    DOC_COPY_GUARDED({
        CBounds domain = ReadDomain(p);
        CBounds range = ReadRange(p);
        RUV::CObjectArray<IFunction*> functions;
        p->GetFunctions(functions);
        int const k = functions.size();
        // Without sub-functions there are no bounds either (not k - 1 = -1 of them).
        std::vector<double> bounds = MakeArray<double>(k > 0 ? k - 1 : 0);
        p->GetBounds(SliceOf(bounds));
        CBounds encode = MakeBounds(k);
        p->GetEncode(encode.Lower(), encode.Upper());
        RUV::CObjectArray<IFunction*> copies;
        for (int i = 0; i < k; ++i) {
            RUV::CObjectPtr<IFunction> pCopy = CopyAs<IFunction>(functions[i], pSource, pTarget);
            // Bounds and encode pairs belong to the functions by position, so leaving one out
            // would shift the rest. One failure therefore gives up the whole function.
            if (!pCopy)
                return TResourcePtr();
            copies.Add(static_cast<IResource*>(pCopy.get()));
        }
        return Finished(pTarget->CreateStitchingFunction(domain.Lower(), domain.Upper(), range.Lower(),
                                                         range.Upper(), copies, SliceOf(bounds), encode.Lower(),
                                                         encode.Upper()));
    })
}

// The program is handed over as a stream. It is set back to the start first, because it may have
// been read before.
CDriver::TResourcePtr CDriver::CopyPostScriptFunction(IPostScriptFunction* p, IResourceContainer*,
                                                      IResourceContainer* pTarget)
{
    DOC_COPY_GUARDED({
        CBounds domain = ReadDomain(p);
        CBounds range = ReadRange(p);
        RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> pProgram = p->GetStream();
        if (Valid(pProgram.get()))
            pProgram->Reset();
        return Finished(
            pTarget->CreatePostScriptFunction(domain.Lower(), domain.Upper(), range.Lower(), range.Upper(), pProgram));
    })
}

// Copies a list of functions in their order. As in the stitching function, a single failure gives
// up the whole list.
CDriver::TResourcePtr CDriver::CopyArrayFunction(IArrayFunction* p, IResourceContainer* pSource,
                                                 IResourceContainer* pTarget)
{
    DOC_COPY_GUARDED({
        RUV::CObjectArray<IFunction*> functions;
        p->GetFunctions(functions);
        RUV::CObjectArray<IFunction*> copies;
        for (int i = 0; i < functions.size(); ++i) {
            RUV::CObjectPtr<IFunction> pCopy = CopyAs<IFunction>(functions[i], pSource, pTarget);
            if (!pCopy)
                return TResourcePtr();
            copies.Add(static_cast<IResource*>(pCopy.get()));
        }
        return Finished(pTarget->CreateArrayFunction(copies));
    })
}

// ---------------------------------------------------------------------------------------
// Shadings (errors pass to the caller)

CDriver::TResourcePtr CDriver::CopyShading(IShading* p, IResourceContainer* pSource, IResourceContainer* pTarget)
{
    if (auto* q = As<IMeshShading>(p))
        return CopyMeshShading(q, pSource, pTarget);
    if (auto* q = As<IFunctionBasedShading>(p))
        return CopyFunctionBasedShading(q, pSource, pTarget);
    if (auto* q = As<IGradientShading>(p))
        return CopyGradientShading(q, pSource, pTarget);
    ReportFeature("shading other than mesh shading");
    return TResourcePtr();
}

namespace {

// The steps every shading copy ends with.
template <class T>
void CopyShadingCommon(IShading* p, T* pNew)
{
    RUV::CRect bbox;
    if (p->GetBoundingBox(bbox))
        pNew->SetBoundingBox(bbox);
    CColor background;
    if (p->GetBackground(background))
        pNew->SetBackground(background);
    pNew->SetAntiAlias(p->GetAntiAlias());
}

} // namespace

// The mesh data is not decoded: the stream is handed on together with the bit widths needed to
// read it, so these values must be carried over unchanged.
CDriver::TResourcePtr CDriver::CopyMeshShading(IMeshShading* p, IResourceContainer* pSource,
                                               IResourceContainer* pTarget)
{
    IMeshShading::TMeshType const iType = p->GetMeshType();
    RUV::CObjectPtr<IColorSpace> pColorSpace = CopyAs<IColorSpace>(p->GetColorSpace(), pSource, pTarget);
    int const iBitsPerCoordinate = p->GetBitsPerCoordinate();
    int const iBitsPerComponent = p->GetBitsPerComponent();
    int const iBitsPerFlag = p->GetBitsPerFlag();
    RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> pStream = p->GetStream();
    RUV::CObjectPtr<IMeshShading> pNew = pTarget->CreateMeshShading(iType, pColorSpace, iBitsPerCoordinate,
                                                                    iBitsPerComponent, iBitsPerFlag, pStream);
    if (!Valid(pNew.get()))
        return TResourcePtr();
    CopyShadingCommon(p, pNew.get());
    RUV::CPoint lower, upper;
    CColor lowerColor, upperColor;
    // The decode limits map the packed coordinates and components of the stream to real values.
    // They are passed on only if the source has them, and before the shading is finalized.
    if (p->GetDecode(lower, upper, lowerColor, upperColor))
        pNew->SetDecode(lower, upper, lowerColor, upperColor);
    return Finished(pNew);
}

// Creates the shading from the copied colour space and function together with the domain and
// matrix, which are plain values. The domain starts as an empty rectangle in case the source does
// not fill it.
CDriver::TResourcePtr CDriver::CopyFunctionBasedShading(IFunctionBasedShading* p, IResourceContainer* pSource,
                                                        IResourceContainer* pTarget)
{
    RUV::CObjectPtr<IColorSpace> pColorSpace = CopyAs<IColorSpace>(p->GetColorSpace(), pSource, pTarget);
    RUV::CRect domain(0, 0, 0, 0);
    p->GetDomain(domain);
    RUV::CTransformMatrix const matrix = p->GetMatrix();
    RUV::CObjectPtr<IFunction> pFunction = CopyAs<IFunction>(p->GetFunction(), pSource, pTarget);
    RUV::CObjectPtr<IFunctionBasedShading> pNew =
        pTarget->CreateFunctionBasedShading(pColorSpace, domain, matrix, pFunction);
    if (!Valid(pNew.get()))
        return TResourcePtr();
    CopyShadingCommon(p, pNew.get());
    return Finished(pNew);
}

// Copies a gradient between two points or circles. A missing colour space ends the copy at once,
// whereas the function is passed on even when it is empty.
CDriver::TResourcePtr CDriver::CopyGradientShading(IGradientShading* p, IResourceContainer* pSource,
                                                   IResourceContainer* pTarget)
{
    IGradientShading::TType const iType = p->GetType();
    RUV::CObjectPtr<IColorSpace> pColorSpace = CopyAs<IColorSpace>(p->GetColorSpace(), pSource, pTarget);
    if (!pColorSpace)
        return TResourcePtr();
    RUV::CObjectPtr<IFunction> pFunction = CopyAs<IFunction>(p->GetFunction(), pSource, pTarget);
    RUV::CPoint start(0, 0), end(0, 0);
    p->GetCoordinates(start, end);
    // All outputs start at 0 or false, so the target gets defined values even if a getter leaves
    // them alone.
    double dStartRadius = 0, dEndRadius = 0, dDomainStart = 0, dDomainEnd = 0;
    p->GetRadii(dStartRadius, dEndRadius);
    p->GetDomain(dDomainStart, dDomainEnd);
    bool bExtendStart = false, bExtendEnd = false;
    p->GetExtend(bExtendStart, bExtendEnd);
    RUV::CObjectPtr<IGradientShading> pNew =
        pTarget->CreateGradientShading(iType, pColorSpace, pFunction, start, end, dStartRadius, dEndRadius,
                                       dDomainStart, dDomainEnd, bExtendStart, bExtendEnd);
    if (!Valid(pNew.get()))
        return TResourcePtr();
    CopyShadingCommon(p, pNew.get());
    return Finished(pNew);
}

// ---------------------------------------------------------------------------------------
// Patterns, soft masks, groups, paths

CDriver::TResourcePtr CDriver::CopyPattern(IPattern* p, IResourceContainer* pSource, IResourceContainer* pTarget)
{
    if (auto* q = As<ITilingPattern>(p))
        return CopyTilingPattern(q, pSource, pTarget);
    if (auto* q = As<IShadingPattern>(p))
        return CopyShadingPattern(q, pSource, pTarget);
    ReportFeature("unknown pattern type");
    return TResourcePtr();
}

// The new pattern is created from its geometry first, as CopyContent needs a target to write into.
// Its content is then copied operator by operator, with its own resources, and only after that is
// the pattern finalized. If the content paints with this same pattern, CopyResource finds it in
// progress and breaks the cycle.
CDriver::TResourcePtr CDriver::CopyTilingPattern(ITilingPattern* p, IResourceContainer*, IResourceContainer* pTarget)
{
    DOC_COPY_GUARDED({
        bool const bColored = p->IsColored();
        ITilingPattern::TType const iType = p->GetTilingType();
        RUV::CRect bbox(0, 0, 0, 0);
        p->GetBoundingBox(bbox);
        RUV::CTransformMatrix const matrix = p->GetMatrix();
        RUV::CSize step(0, 0);
        p->GetStepSize(step);
        RUV::CObjectPtr<ITilingPattern> pNew = pTarget->CreateTilingPattern(bColored, iType, bbox, matrix, step);
        if (!Valid(pNew.get()))
            return TResourcePtr();
        CopyContent(p, pNew);
        return Finished(pNew);
    })
}

// The pattern is only a shading with a matrix, so without a copy of the shading there is nothing
// to create.
CDriver::TResourcePtr CDriver::CopyShadingPattern(IShadingPattern* p, IResourceContainer* pSource,
                                                  IResourceContainer* pTarget)
{
    DOC_COPY_GUARDED({
        RUV::CObjectPtr<IShading> pShading = CopyAs<IShading>(p->GetShading(), pSource, pTarget);
        if (!pShading)
            return TResourcePtr();
        return Finished(pTarget->CreateShadingPattern(pShading, p->GetMatrix()));
    })
}

// Group and transfer function are tested before they are copied, so their absence causes no
// report. If one of them is present but cannot be copied, the mask is still requested with null in
// its place.
CDriver::TResourcePtr CDriver::CopySoftMask(ISoftMask* p, IResourceContainer* pSource, IResourceContainer* pTarget)
{
    DOC_COPY_GUARDED({
        RUV::CTransformMatrix const matrix = p->GetMatrix();
        RUV::CObjectPtr<ITransparencyGroup> pGroup = p->GetGroup();
        RUV::CObjectPtr<ITransparencyGroup> pGroupCopy;
        if (Valid(pGroup.get()))
            pGroupCopy = CopyAs<ITransparencyGroup>(pGroup, pSource, pTarget);
        ISoftMask::TSubtype const iSubtype = p->GetSubtype();
        RUV::CObjectPtr<IFunction> pTransfer = p->GetTransferFunction();
        RUV::CObjectPtr<IFunction> pTransferCopy;
        if (Valid(pTransfer.get()))
            pTransferCopy = CopyAs<IFunction>(pTransfer, pSource, pTarget);
        RUV::CObjectPtr<ISoftMask> pNew = pTarget->CreateSoftMask(matrix, pGroupCopy, iSubtype, pTransferCopy);
        if (!Valid(pNew.get()))
            return TResourcePtr();
        if (iSubtype == ISoftMask::eLuminosity) {
            CColor backdrop;
            if (p->GetBackdropColor(backdrop))
                pNew->SetBackdropColor(backdrop);
        }
        return Finished(pNew);
    })
}

// Works like a tiling pattern: create the group, copy its content into it, then finalize it. The
// colour space is optional and stays null when the source has none.
CDriver::TResourcePtr CDriver::CopyGroup(ITransparencyGroup* p, IResourceContainer* pSource,
                                         IResourceContainer* pTarget)
{
    DOC_COPY_GUARDED({
        RUV::CRect bbox(0, 0, 0, 0);
        p->GetBoundingBox(bbox);
        RUV::CTransformMatrix const matrix = p->GetMatrix();
        RUV::CObjectPtr<IColorSpace> pColorSpace = p->GetColorSpace();
        RUV::CObjectPtr<IColorSpace> pColorSpaceCopy;
        if (Valid(pColorSpace.get()))
            pColorSpaceCopy = CopyAs<IColorSpace>(pColorSpace, pSource, pTarget);
        ITransparencyGroup::TOption const iOptions = p->GetOptions();
        RUV::CObjectPtr<ITransparencyGroup> pNew =
            pTarget->CreateTransparencyGroup(bbox, matrix, pColorSpaceCopy, iOptions);
        if (!Valid(pNew.get()))
            return TResourcePtr();
        CopyContent(p, pNew);
        return Finished(pNew);
    })
}

// Transfers the path vertex by vertex. Paths have no inner resources, so the source container is
// not needed.
CDriver::TResourcePtr CDriver::CopyPath(IPath* p, IResourceContainer*, IResourceContainer* pTarget)
{
    DOC_COPY_GUARDED({
        RUV::CObjectPtr<IPath> pNew = pTarget->CreatePath();
        if (!Valid(pNew.get()))
            return TResourcePtr();
        RUV::CObjectPtr<IGenerator<RUV::CVertex>> pGenerator = pNew->GetVertexGenerator(m_pContext);
        RUV::CObjectPtr<IExtractor<RUV::CVertex>> pExtractor = p->GetVertexExtractor(m_pContext);
        if (Valid(pExtractor.get())) {
            for (;;) {
                RUV::CVertex vertex = pExtractor->GetNext();
                // Only the low four bits tell the kind of a vertex, so an end vertex is recognized
                // whatever its higher bits hold. It ends the loop and is not appended itself.
                if ((vertex.kind & 0x0F) == c_vertexEnd)
                    break;
                if (Valid(pGenerator.get()))
                    pGenerator->Append(vertex);
            }
        }
        pExtractor = nullptr;
        pNew->Finalize();
        pGenerator = nullptr;
        return TResourcePtr(static_cast<IResource*>(pNew.get()));
    })
}

// ---------------------------------------------------------------------------------------
// Fonts

CDriver::TResourcePtr CDriver::CopyFont(IFont* p, IResourceContainer* pSource, IResourceContainer* pTarget)
{
    DOC_COPY_GUARDED({
        RUV::CBasicString<unsigned short> name;
        p->GetName(name);
        RUV::CObjectPtr<IToUnicode> pToUnicode = p->GetToUnicode();
        RUV::CObjectPtr<IToUnicode> pToUnicodeCopy;
        if (Valid(pToUnicode.get()))
            pToUnicodeCopy = CopyAs<IToUnicode>(pToUnicode, pSource, pTarget);
        CFontMetrics metrics;
        p->GetMetrics(metrics);
        CGlyphMetrics<double> widths;
        p->GetGlyphWidths(widths);

        if (auto* q = As<IType3Font>(p)) {
            RUV::CObjectPtr<ISimpleEncoding> pEncoding = q->GetEncoding();
            RUV::CObjectPtr<ISimpleEncoding> pEncodingCopy;
            // A font without an encoding is legitimate and goes on with null; only a failed copy
            // ends here.
            if (Valid(pEncoding.get())) {
                pEncodingCopy = CopyAs<ISimpleEncoding>(pEncoding, pSource, pTarget);
                if (!pEncodingCopy)
                    return TResourcePtr();
            }
            RUV::CRect bbox(0, 0, 0, 0);
            q->GetBoundingBox(bbox);
            RUV::CTransformMatrix const matrix = q->GetMatrix();
            RUV::CObjectPtr<IType3Font> pNew =
                pTarget->CreateType3Font(name.data(), metrics, pEncodingCopy, pToUnicodeCopy, widths, bbox, matrix);
            if (!Valid(pNew.get()))
                return TResourcePtr();
            RUV::CObjectPtr<IExtractor<RUV::CObjectPtr<ICharProc>>> pProcs = q->GetCharProcExtractor(m_pContext);
            if (Valid(pProcs.get())) {
                for (;;) {
                    RUV::CObjectPtr<ICharProc> pProc = pProcs->GetNext();
                    if (!Valid(pProc.get()))
                        break;
                    // Each glyph procedure has content of its own, and copying it may rebind the
                    // memo. A procedure that cannot be copied is left out, and the font keeps the
                    // others.
                    RUV::CObjectPtr<ICharProc> pProcCopy = CopyAs<ICharProc>(pProc, pSource, pTarget);
                    if (pProcCopy)
                        pNew->AddCharProc(pProcCopy);
                }
            }
            pTarget->Finalize();
            return Finished(pNew);
        }
        if (auto* q = As<ISimpleStreamFont>(p)) {
            RUV::CObjectPtr<ISimpleEncoding> pEncoding = q->GetEncoding();
            RUV::CObjectPtr<ISimpleEncoding> pEncodingCopy;
            // The same rule as for Type 3 fonts: no encoding is accepted, a lost one is not.
            if (Valid(pEncoding.get())) {
                pEncodingCopy = CopyAs<ISimpleEncoding>(pEncoding, pSource, pTarget);
                if (!pEncodingCopy)
                    return TResourcePtr();
            }
            bool const bEmbedded = q->IsEmbedded();
            // The font program is not parsed here; the stream goes to the target together with its
            // format and the embedding flag.
            RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> pFontFile = q->GetFontFile();
            IStreamFont::TFormat const iFormat = q->GetFontFileFormat();
            return Finished(pTarget->CreateSimpleFont(name.data(), metrics, pEncodingCopy, pToUnicodeCopy, iFormat,
                                                      pFontFile, widths, bEmbedded));
        }
        if (auto* q = As<ICidKeyedStreamFont>(p)) {
            RUV::CObjectPtr<ICmapEncoding> pEncoding = q->GetEncoding();
            RUV::CObjectPtr<ICmapEncoding> pEncodingCopy;
            // CID-keyed fonts use a CMap as their encoding, under the same rule as the simple
            // encodings.
            if (Valid(pEncoding.get())) {
                pEncodingCopy = CopyAs<ICmapEncoding>(pEncoding, pSource, pTarget);
                if (!pEncodingCopy)
                    return TResourcePtr();
            }
            CCidSystemInfo info;
            q->GetCidSystemInfo(info);
            std::vector<unsigned short> cidToGid;
            // Only TrueType font files are asked for a table from CIDs to glyph indexes. For other
            // formats the table stays empty.
            if (q->GetFontFileFormat() == IStreamFont::eFormatTrueType) {
                int64_t const nCount = q->GetCidToGidMap(RUV::CSlice<unsigned short>());
                // The call with an empty slice returns the number of entries, or -1 for a font
                // without a table. That value has to be sorted out before MakeArray, which treats
                // a negative count as an error and would cost the whole font.
                if (nCount != -1) {
                    cidToGid = MakeArray<unsigned short>(nCount);
                    if (!cidToGid.empty())
                        q->GetCidToGidMap(SliceOf(cidToGid));
                }
            }
            CGlyphMetrics<CVerticalGlyphMetric> vertical;
            q->GetVerticalGlyphMetrics(vertical);
            bool const bEmbedded = q->IsEmbedded();
            RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> pFontFile = q->GetFontFile();
            IStreamFont::TFormat const iFormat = q->GetFontFileFormat();
            return Finished(pTarget->CreateCidFont(
                name.data(), metrics, pEncodingCopy, pToUnicodeCopy, iFormat, pFontFile, widths, vertical, info,
                RUV::CSlice<unsigned short const>(cidToGid.data(), cidToGid.size()), bEmbedded));
        }
        ReportFeature("unknown font type");
        return TResourcePtr();
    })
}

// Starts the chain of base maps at depth 0. Further maps on the chain are handled by the recursion
// below and do not come back through here.
CDriver::TResourcePtr CDriver::CopyToUnicode(IToUnicode* p, IResourceContainer* pSource, IResourceContainer* pTarget)
{
    return CopyToUnicodeAt(p, pSource, pTarget, 0);
}

// The base is copied anew, outside the memo; a chain that comes back to a map already
// on it, or that runs too long, is cut there with one report.
CDriver::TResourcePtr CDriver::CopyToUnicodeAt(IToUnicode* p, IResourceContainer* pSource,
                                               IResourceContainer* pTarget, int nDepth)
{
    DOC_COPY_GUARDED({
        RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> pCMap = p->GetCMap();
        RUV::CObjectPtr<IToUnicode> pBase = p->GetBase();
        RUV::CObjectPtr<IToUnicode> pBaseCopy;
        if (Valid(pBase.get())) {
            // The map is marked before its base is tested, so a map that names itself as base is
            // found too. For A based on B based on A, the copy of B finds A in the set and is
            // created without a base, and A then gets that B.
            CInChain inChain(m_ToUnicodeChain, p);
            if (m_ToUnicodeChain.count(pBase.get())) {
                ReportFeature("ToUnicode map that uses itself");
            } else if (nDepth + 1 >= c_nMaxToUnicodeDepth) {
                // With the limit of 32, the maps at depths 0 to 31 are copied, and the one at
                // depth 31 gets no base.
                ReportFeature("ToUnicode maps nested too deeply");
            } else {
                // The recursion does not pass through CopyResource, so its guard against cycles
                // does not see these maps. That is why the chain keeps its own set and depth.
                TResourcePtr pCopy = CopyToUnicodeAt(pBase, pSource, pTarget, nDepth + 1);
                pBaseCopy = As<IToUnicode>(pCopy.get());
            }
        }
        return Finished(pTarget->CreateToUnicode(pCMap, pBaseCopy));
    })
}

// A predefined encoding is fully described by its type, whereas a difference encoding lists its
// deviations from a base.
CDriver::TResourcePtr CDriver::CopySimpleEncoding(ISimpleEncoding* p, IResourceContainer* pSource,
                                                  IResourceContainer* pTarget)
{
    if (auto* q = As<IPredefinedSimpleEncoding>(p))
        return CopyPredefinedSimpleEncoding(q, pSource, pTarget);
    if (auto* q = As<IDifferenceEncoding>(p))
        return CopyDifferenceEncoding(q, pSource, pTarget);
    ReportFeature("unknown simple encoding type");
    return TResourcePtr();
}

CDriver::TResourcePtr CDriver::CopyPredefinedSimpleEncoding(IPredefinedSimpleEncoding* p, IResourceContainer*,
                                                            IResourceContainer* pTarget)
{
    DOC_COPY_GUARDED({ return Finished(pTarget->CreatePredefinedSimpleEncoding(p->GetType())); })
}

// The table has one glyph name for each of the 256 character codes and starts with null pointers,
// so codes that the source does not fill stay null. The optional base goes through the memo, and
// fonts with the same base can share its copy.
CDriver::TResourcePtr CDriver::CopyDifferenceEncoding(IDifferenceEncoding* p, IResourceContainer* pSource,
                                                      IResourceContainer* pTarget)
{
    DOC_COPY_GUARDED({
        RUV::CObjectPtr<IPredefinedSimpleEncoding> pBase = p->GetBase();
        RUV::CObjectPtr<IPredefinedSimpleEncoding> pBaseCopy;
        if (Valid(pBase.get()))
            pBaseCopy = CopyAs<IPredefinedSimpleEncoding>(pBase, pSource, pTarget);
        char const* apNames[256] = {};
        p->GetDifferences(apNames);
        return Finished(pTarget->CreateDifferenceEncoding(apNames, pBaseCopy));
    })
}

// A standard CMap is known by name and needs no data, so it is tested first; a custom one brings
// its stream along.
CDriver::TResourcePtr CDriver::CopyCmapEncoding(ICmapEncoding* p, IResourceContainer* pSource,
                                                IResourceContainer* pTarget)
{
    if (auto* q = As<IStandardCmapEncoding>(p))
        return CopyStandardCmapEncoding(q, pSource, pTarget);
    if (auto* q = As<ICustomCmapEncoding>(p))
        return CopyCustomCmapEncoding(q, pSource, pTarget);
    ReportFeature("unknown CMap encoding type");
    return TResourcePtr();
}

CDriver::TResourcePtr CDriver::CopyStandardCmapEncoding(IStandardCmapEncoding* p, IResourceContainer*,
                                                        IResourceContainer* pTarget)
{
    DOC_COPY_GUARDED({
        RUV::CBasicString<char> name;
        p->GetName(name);
        CCidSystemInfo info;
        p->GetCidSystemInfo(info);
        return Finished(pTarget->CreateStandardCmapEncoding(name.data(), info));
    })
}

// A custom CMap can build on another one. Unlike the bases of ToUnicode maps, this base goes
// through CopyAs, so it can be shared and the general guards against cycles and depth apply.
CDriver::TResourcePtr CDriver::CopyCustomCmapEncoding(ICustomCmapEncoding* p, IResourceContainer* pSource,
                                                      IResourceContainer* pTarget)
{
    DOC_COPY_GUARDED({
        RUV::CBasicString<char> name;
        p->GetName(name);
        RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> pCMap = p->GetCMap();
        RUV::CObjectPtr<ICmapEncoding> pBase = p->GetBase();
        RUV::CObjectPtr<ICmapEncoding> pBaseCopy;
        if (Valid(pBase.get()))
            pBaseCopy = CopyAs<ICmapEncoding>(pBase, pSource, pTarget);
        TWritingMode const iMode = p->GetWritingMode();
        CCidSystemInfo info;
        p->GetCidSystemInfo(info);
        return Finished(pTarget->CreateEmbeddedCMapEncoding(name.data(), pCMap, pBaseCopy, iMode, info));
    })
}

// Copies the drawing of one glyph: the object is created from name, width and box, then its
// content is copied and it is finalized. The box is asked only of uncoloured glyphs, as PDF has
// them declare one with the d1 operator; coloured ones get an empty rectangle.
CDriver::TResourcePtr CDriver::CopyCharProc(ICharProc* p, IResourceContainer*, IResourceContainer* pTarget)
{
    DOC_COPY_GUARDED({
        RUV::CBasicString<char> name;
        p->GetName(name);
        bool const bColored = p->IsColored();
        RUV::CRect bbox(0, 0, 0, 0);
        if (!bColored)
            p->GetBoundingBox(bbox);
        double const dWidth = p->GetWidth();
        RUV::CObjectPtr<ICharProc> pNew = pTarget->CreateCharProc(name.data(), bColored, dWidth, bbox);
        if (!Valid(pNew.get()))
            return TResourcePtr();
        CopyContent(p, pNew);
        return Finished(pNew);
    })
}

// ---------------------------------------------------------------------------------------
// Images and compressions

CDriver::TResourcePtr CDriver::CopyImage(IImage* p, IResourceContainer* pSource, IResourceContainer* pTarget)
{
    DOC_COPY_GUARDED({
        RUV::CObjectPtr<IColorSpace> pColorSpace = p->GetColorSpace();
        RUV::CObjectPtr<IColorSpace> pColorSpaceCopy;
        if (Valid(pColorSpace.get()))
            pColorSpaceCopy = CopyAs<IColorSpace>(pColorSpace, pSource, pTarget);
        RUV::CObjectPtr<CMask> pMask;
        if (CMask* pSourceMask = Valid(p->GetMask())) {
            // A colour key mask holds only numbers, the lower and upper limit per component, and
            // so gets a new object without any resource.
            if (pSourceMask->m_iKind == CMask::eColorKey) {
                pMask = new CMask(CMask::eColorKey);
                // Lower and upper limits are used in pairs, so the shorter list decides and
                // surplus values are left out: four lower and three upper limits give three pairs.
                int const n = std::min(pSourceMask->m_Lower.size(), pSourceMask->m_Upper.size());
                for (int i = 0; i < n; ++i) {
                    pMask->m_Lower.push_back(pSourceMask->m_Lower[i]);
                    pMask->m_Upper.push_back(pSourceMask->m_Upper[i]);
                }
            } else if (pSourceMask->m_iKind == CMask::eStencil || pSourceMask->m_iKind == CMask::eSoftMask) {
                // The mask is an image itself and is copied like any other resource, with the memo
                // and the guards. It is asked for as IImageBase, whatever family CopyResource
                // finds for it. Masks of other kinds leave pMask null.
                RUV::CObjectPtr<IImageBase> pImage = CopyAs<IImageBase>(pSourceMask->m_pImage, pSource, pTarget);
                pMask = new CMask(pSourceMask->m_iKind, pImage);
            }
        }
        CColor matte;
        CColor const* pMatte = nullptr;
        if (pMask && pMask->m_iKind == CMask::eSoftMask && p->GetMatte(matte))
            pMatte = &matte;
        RUV::CObjectPtr<IImageCompression> pCompression = p->GetCompression();
        RUV::CObjectPtr<IImageCompression> pCompressionCopy;
        if (Valid(pCompression.get()))
            pCompressionCopy = CopyAs<IImageCompression>(pCompression, pSource, pTarget);
        RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> pStream = p->GetStream();
        RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> pSamples = p->GetSamples();
        RUV::CBasicString<unsigned short> id;
        bool const bHasId = Valid(pSource) && pSource->GetResourceId(p, id);
        int const iBitsPerComponent = p->GetBitsPerComponent();
        int const iHeight = p->GetHeight();
        int const iWidth = p->GetWidth();
        RUV::CObjectPtr<IImage> pNew = pTarget->CreateImage(iWidth, iHeight, iBitsPerComponent, pColorSpaceCopy,
                                                            pCompressionCopy, pStream, pSamples, pMask, pMatte, bHasId);
        if (!Valid(pNew.get()))
            return TResourcePtr();
        CColor lower, upper;
        if (p->GetDecode(lower, upper))
            pNew->SetDecode(lower, upper);
        TRenderingIntent iIntent = eIntentRelativeColorimetric;
        if (p->GetIntent(iIntent))
            pNew->SetIntent(iIntent);
        return Finished(pNew);
    })
}

// A mask has no colour space and no mask of its own; only its compression is a resource to be
// copied. The inversion flag has to travel with the samples, as it decides which sample value
// paints. The target is also told whether the source had an id and whether the mask was inline.
CDriver::TResourcePtr CDriver::CopyImageMask(IImageMask* p, IResourceContainer* pSource, IResourceContainer* pTarget)
{
    DOC_COPY_GUARDED({
        bool const bInverted = p->IsInverted();
        RUV::CObjectPtr<IImageCompression> pCompression = p->GetCompression();
        RUV::CObjectPtr<IImageCompression> pCompressionCopy;
        if (Valid(pCompression.get()))
            pCompressionCopy = CopyAs<IImageCompression>(pCompression, pSource, pTarget);
        RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> pStream = p->GetStream();
        RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> pSamples = p->GetSamples();
        bool const bInline = p->IsInline();
        RUV::CBasicString<unsigned short> id;
        bool const bHasId = Valid(pSource) && pSource->GetResourceId(p, id);
        int const iHeight = p->GetHeight();
        int const iWidth = p->GetWidth();
        return Finished(pTarget->CreateImageMask(iWidth, iHeight, pCompressionCopy, pStream, pSamples, bInverted,
                                                 bHasId, bInline));
    })
}

// Picks the copier by the kind of compression. Only the parameters are copied here; the compressed
// data travels with the stream of the image.
CDriver::TResourcePtr CDriver::CopyImageCompression(IImageCompression* p, IResourceContainer* pSource,
                                                    IResourceContainer* pTarget)
{
    if (auto* q = As<IJpegCompression>(p))
        return CopyJpegCompression(q, pSource, pTarget);
    if (auto* q = As<IGenericDataCompression>(p))
        return CopyGenericDataCompression(q, pSource, pTarget);
    if (auto* q = As<ICcittFaxCompression>(p))
        return CopyCcittFaxCompression(q, pSource, pTarget);
    if (auto* q = As<IJbig2Compression>(p))
        return CopyJbig2Compression(q, pSource, pTarget);
    if (auto* q = As<IJpeg2000Compression>(p))
        return CopyJpeg2000Compression(q, pSource, pTarget);
    ReportFeature("unknown image compression type");
    return TResourcePtr();
}

CDriver::TResourcePtr CDriver::CopyJpegCompression(IJpegCompression* p, IResourceContainer*,
                                                   IResourceContainer* pTarget)
{
    DOC_COPY_GUARDED({ return Finished(pTarget->CreateJpegCompression(p->GetTransform())); })
}

// The predictor, colours, bits and columns describe how the data was prepared before compression.
// They must reach the target unchanged, since the data is not encoded anew and could not be
// decoded with other values.
CDriver::TResourcePtr CDriver::CopyGenericDataCompression(IGenericDataCompression* p, IResourceContainer*,
                                                          IResourceContainer* pTarget)
{
    DOC_COPY_GUARDED({
        IGenericDataCompression::TType const iType = p->GetType();
        IGenericDataCompression::TPredictor const iPredictor = p->GetPredictor();
        int const iColors = p->GetColors();
        int const iBits = p->GetBitsPerComponent();
        int const iColumns = p->GetColumns();
        bool const bEarlyChange = p->IsEarlyChange();
        return Finished(
            pTarget->CreateGenericDataCompression(iType, iPredictor, iColors, iBits, iColumns, bEarlyChange));
    })
}

// The K parameter selects the coding scheme of the fax data and the columns give its line width,
// so both have to match the stream that is passed on with the image.
CDriver::TResourcePtr CDriver::CopyCcittFaxCompression(ICcittFaxCompression* p, IResourceContainer*,
                                                       IResourceContainer* pTarget)
{
    DOC_COPY_GUARDED({
        int const iK = p->GetK();
        ICcittFaxCompression::TFlag const iFlags = p->GetFlags();
        int const iColumns = p->GetColumns();
        return Finished(pTarget->CreateCcittFaxCompression(iK, iFlags, iColumns));
    })
}

// JBIG2 images may share segments that are stored outside their own stream; these globals are
// passed on as the source supplies them.
CDriver::TResourcePtr CDriver::CopyJbig2Compression(IJbig2Compression* p, IResourceContainer*,
                                                    IResourceContainer* pTarget)
{
    DOC_COPY_GUARDED({ return Finished(pTarget->CreateJbig2Compression(p->GetGlobals())); })
}

// JPEG 2000 data describes itself, so there are no parameters to read and the source object is not
// even named.
CDriver::TResourcePtr CDriver::CopyJpeg2000Compression(IJpeg2000Compression*, IResourceContainer*,
                                                       IResourceContainer* pTarget)
{
    DOC_COPY_GUARDED({ return Finished(pTarget->CreateJpeg2000Compression()); })
}

} // namespace DOC
