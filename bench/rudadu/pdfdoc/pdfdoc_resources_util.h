// What the resource-extractor benchmark and its whole-process check share: a document
// opened from a file, every page from the page extractor, every resource of every page
// from its resource extractor, every getter of every resource read (streams and samples
// to their end), and the counts that show one wrapper per object.
#pragma once

#include <rudadu/pdfdoc/pdfdocdocument.h>

#include <duzuru/core/ruverror.h>
#include <duzuru/system/ruvfilestream.h>

#include <libdoc/doccontent.h>

#include "pdfdoc/resources/pdfdoc_readall.h"

#include <cstdint>
#include <unordered_set>

namespace pdfdocbench {

struct SResourceCounts {
    long long nPages = 0;
    // Resources handed out, by kind.
    long long nColorSpaces = 0;
    long long nShadings = 0;
    long long nImages = 0;
    long long nImageMasks = 0;
    long long nOther = 0;
    // Distinct shading and image wrappers handed out, and distinct colour spaces.
    long long nDistinct = 0;
    long long nDistinctColorSpaces = 0;
    // Wrappers the document's caches hold at the end (with functions and soft masks).
    long long nCached = 0;
};

// Walks the file; false when it does not open. bReadAll reads every getter of every
// resource handed out.
inline bool WalkResources(RUV::IErrorContext* pContext, char const* szPath, bool bReadAll, SResourceCounts& counts)
{
    RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> const pInput(
        new RUV::CFileStream(szPath, RUV::CFileStream::eRead));
    RUV::CObjectPtr<PDFDOC::CDocument> pDocument;
    try {
        pDocument = PDFDOC::CDocument::Open(pInput.get(), PDF::CTextString(), pContext, false);
    } catch (RUV::CError const&) {
        return false;
    }
    if (!pDocument)
        return false;
    std::unordered_set<DOC::IResource*> distinct, spaces;
    DOC::IDocument& document = *pDocument;
    RUV::CObjectPtr<DOC::IExtractor<RUV::CObjectPtr<DOC::IPage>>> const pPages = document.GetPageExtractor(pContext);
    for (RUV::CObjectPtr<DOC::IPage> pPage = pPages->GetNext(); pPage; pPage = pPages->GetNext()) {
        ++counts.nPages;
        RUV::CObjectPtr<DOC::IExtractor<RUV::CObjectPtr<DOC::IResource>>> const pResources =
            pPage->GetResourceExtractor(pContext);
        for (RUV::CObjectPtr<DOC::IResource> p = pResources->GetNext(); p; p = pResources->GetNext()) {
            if (dynamic_cast<DOC::IColorSpace*>(p.get())) {
                ++counts.nColorSpaces;
                spaces.insert(p.get());
            } else {
                if (dynamic_cast<DOC::IShading*>(p.get()))
                    ++counts.nShadings;
                else if (dynamic_cast<DOC::IImageMask*>(p.get()))
                    ++counts.nImageMasks;
                else if (dynamic_cast<DOC::IImage*>(p.get()))
                    ++counts.nImages;
                else
                    ++counts.nOther;
                distinct.insert(p.get());
            }
            if (bReadAll)
                pdfdoc_readall::ReadAll(p.get());
        }
    }
    counts.nDistinct = static_cast<long long>(distinct.size());
    counts.nDistinctColorSpaces = static_cast<long long>(spaces.size());
    counts.nCached = pDocument->GetWrapperCount();
    return true;
}

} // namespace pdfdocbench
