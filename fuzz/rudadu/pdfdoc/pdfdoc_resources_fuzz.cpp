// A format-neutral document opened from the input bytes: the page extractor walked to its
// end (and again after a reset), every getter of every page (boxes, rotation, resources
// with and without creating, content, knockout, matrix, metadata), the page's resource
// extractor walked to its end and again after a reset with every getter of every resource
// it hands out (colour spaces, shadings with their functions, images and masks with their
// compressions), the document's metadata and identifiers, and the page finalised again.
// The walks must end, the number of pages handed out must not exceed the page count, and
// a walk after a reset must hand out the same resources in the same order.
#include <rudadu/pdfdoc/pdfdocdocument.h>
#include <rudadu/pdfdoc/pdfdocpage.h>

#include <duzuru/core/ruvstream.h>

#include <libdoc/doccontent.h>

#include "pdfdoc/resources/pdfdoc_readall.h"
#include "pdffuzz_quiet.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

// Pages and bytes read per input: enough to walk what a fuzzed file can hold.
constexpr int c_nMaxPages = 2000;
constexpr uint64_t c_nMaxContent = 1 << 20;
// Resources read per page, and the pixels of an image whose samples are decoded.
constexpr int c_nMaxResources = 200;
constexpr int64_t c_nMaxPixels = 1 << 16;
// More resources than a fuzzed file can name: a walk that gets there does not end.
constexpr int c_nRunaway = 1 << 20;

void Drain(RUV::IBasicStream<unsigned char>* pStream)
{
    if (!RUV::IsObjectAddress(pStream))
        return;
    unsigned char buffer[4096];
    uint64_t nTotal = 0;
    for (uint64_t n; nTotal < c_nMaxContent && (n = pStream->Read(buffer, sizeof buffer)) > 0;)
        nTotal += n;
}

void Metadata(DOC::IExtractor<DOC::CMetadataEntry>* pExtractor)
{
    if (!RUV::IsObjectAddress(pExtractor))
        return;
    for (int i = 0; i < 100000; ++i) {
        DOC::CMetadataEntry const entry(pExtractor->GetNext());
        if (entry.m_iType == DOC::CMetadataEntryBase::eNone)
            return;
    }
    std::abort(); // the Info walk did not end
}

// The resources of the walk, every getter of the first ones.
using TResources = std::vector<RUV::CObjectPtr<DOC::IResource>>;

TResources Resources(DOC::IExtractor<RUV::CObjectPtr<DOC::IResource>>& extractor, bool bRead)
{
    TResources seen;
    for (RUV::CObjectPtr<DOC::IResource> p = extractor.GetNext(); p; p = extractor.GetNext()) {
        if (static_cast<int>(seen.size()) >= c_nRunaway)
            std::abort(); // the walk does not end
        if (bRead && static_cast<int>(seen.size()) < c_nMaxResources)
            pdfdoc_readall::ReadAll(p.get(), c_nMaxPixels);
        seen.push_back(p);
    }
    for (int i = 0; i < 2; ++i)
        if (extractor.GetNext())
            std::abort(); // the end must stay the end
    return seen;
}

void PageResources(DOC::IPage& page, pdffuzz::CQuietHandler& handler)
{
    RUV::CObjectPtr<DOC::IExtractor<RUV::CObjectPtr<DOC::IResource>>> const pExtractor =
        page.GetResourceExtractor(&handler);
    if (!pExtractor)
        std::abort(); // a page hands out an extractor
    TResources const first = Resources(*pExtractor, true);
    pExtractor->Reset();
    TResources const second = Resources(*pExtractor, false);
    // Every wrapper comes from the caches, every colour space from the document's own.
    if (second.size() != first.size())
        std::abort(); // a new walk hands out as many resources
    for (size_t i = 0; i < first.size(); ++i)
        if (second[i].get() != first[i].get())
            std::abort(); // and the same ones in the same order
}

void Page(PDFDOC::CDocument& document, DOC::IPage& page, int iVariant, pdffuzz::CQuietHandler& handler)
{
    RUV::CRect box;
    try {
        page.GetMediaBox(box);
    } catch (RUV::CError const&) {
    }
    page.GetCropBox(box);
    page.GetTrimBox(box);
    page.GetBleedBox(box);
    page.GetArtBox(box);
    int const iRotate = page.GetRotate();
    auto* pPage = dynamic_cast<PDFDOC::CPage*>(&page);
    if (!pPage)
        std::abort();
    pPage->GetResources((iVariant & 1) != 0);
    pPage->GetResources((iVariant & 1) == 0);
    Drain(pPage->GetStream().get());
    pPage->IsKnockout();
    pPage->IsColored();
    pPage->GetMatrix();
    page.GetContentExtractor(nullptr);
    PageResources(page, handler);
    Metadata(page.GetMetadataExtractor(nullptr).get());
    page.GetResourceContainer();
    RUV::CBasicString<unsigned short> id;
    static_cast<DOC::IResourceContainer&>(document).GetResourceId(nullptr, id);
    // A page of the tree is not appended again, and its rotation stays as it is.
    page.SetRotate(iRotate);
    int const nBefore = document.GetPageCount();
    try {
        page.Finalize();
    } catch (RUV::CError const&) {
    }
    if (document.GetPageCount() != nBefore)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* pData, size_t nSize)
{
    // Building colour transforms for every input's new document would be most of the time.
    pdfdoc_readall::g_bConvertColours = false;
    pdffuzz::CQuietHandler handler;
    RUV::CObjectPtr<RUV::CMemoryStream> const pStream(new RUV::CMemoryStream(pData, static_cast<unsigned long>(nSize)));
    RUV::CObjectPtr<PDFDOC::CDocument> pDocument;
    try {
        pDocument = PDFDOC::CDocument::Open(pStream.get(), PDF::CTextString(), &handler, (nSize & 1) != 0);
    } catch (RUV::CError const&) {
        return 0;
    }
    if (!pDocument)
        std::abort();
    DOC::IDocument& document = *pDocument;
    Metadata(document.GetMetadataExtractor(nullptr).get());
    RUV::CBasicString<unsigned short> id;
    static_cast<DOC::IResourceContainer&>(*pDocument).GetContainerId(id);
    int const nCount = pDocument->GetPageCount();
    RUV::CObjectPtr<DOC::IExtractor<RUV::CObjectPtr<DOC::IPage>>> const pPages = document.GetPageExtractor(nullptr);
    for (int iPass = 0; iPass < 2; ++iPass) {
        int nPages = 0;
        for (RUV::CObjectPtr<DOC::IPage> pPage = pPages->GetNext(); pPage; pPage = pPages->GetNext()) {
            if (++nPages > nCount)
                std::abort(); // more pages than the tree counts
            if (nPages <= c_nMaxPages)
                Page(*pDocument, *pPage, iPass, handler);
        }
        if (pPages->GetNext())
            std::abort(); // the end must stay the end
        pPages->Reset();
    }
    pDocument->GetPage(0);
    pDocument->GetPage(nCount + 1);
    document.Finalize();
    return 0;
}
