// A document opened from the input bytes: the elements of its pages (read with the
// ungrouping mode the input's length picks) copied with one copier into a new PDF
// document and written into its pages with an editable content; every group element also
// copied without content and filled with copies of the group's own elements. The new
// document is finished, closed, reopened and its pages read again. Every step must end;
// a copy that fails is null, never a crash.
#include <rudadu/edit/pdfedit.h>
#include <rudadu/pdfdoc/pdfdocdocument.h>
#include <rudadu/pdfdoc/pdfdocpage.h>

#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvlogger.h>
#include <duzuru/core/ruvstream.h>

#include "pdffuzz_quiet.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using PDF::Edit::CCopier;
using PDF::Edit::CContent;
using PDF::Edit::CContentExtractor;
using PDF::Edit::CElement;
using PDF::Edit::CGroupElement;
using PDF::Edit::CTextHelperCache;

constexpr int c_nMaxPages = 8;
// Elements read per input over all contents: pages are finite, but groups multiply them.
constexpr int c_nMaxElements = 3000;

using TElements = std::vector<RUV::CObjectPtr<CElement>>;

TElements Read(DOC::IContentStream* pContent, CContentExtractor::TUngrouping iMode, CTextHelperCache* pCache,
               RUV::IErrorContext* pContext, int& nBudget)
{
    TElements elements;
    if (!RUV::IsObjectAddress(pContent))
        return elements;
    RUV::CObjectPtr<CContentExtractor> const pExtractor(
        new CContentExtractor(pContent, iMode, pCache, pContext, nullptr));
    pExtractor->Reset();
    while (nBudget > 0) {
        RUV::CObjectPtr<CElement> pElement = pExtractor->GetNext();
        if (!pElement)
            break;
        --nBudget;
        elements.push_back(pElement);
    }
    return elements;
}

void Write(DOC::IContentStream* pStream, TElements const& elements, RUV::IErrorContext* pContext)
{
    RUV::CObjectPtr<CContent> const pContent(new CContent(pStream));
    RUV::CObjectPtr<DOC::IGenerator<DOC::COperator>> const pGenerator = pStream->GetContentGenerator(pContext);
    if (!pContent->SetGenerator(pGenerator.get()))
        return;
    for (auto const& p : elements)
        pContent->Append(p);
    if (!pContent->End(true))
        std::abort(); // a content with a generator always ends
}

// The copies of the elements; group elements a second time without content, filled with
// copies of their own elements.
TElements Copy(CCopier& copier, TElements const& elements, CTextHelperCache* pCache, RUV::IErrorContext* pContext,
               int& nBudget)
{
    TElements copies;
    for (auto const& p : elements) {
        if (RUV::CObjectPtr<CElement> pCopy = copier.CopyElement(p)) {
            if (pCopy->GetType() != p->GetType())
                std::abort();
            copies.push_back(pCopy);
        }
        if (p->GetType() != CElement::eGroup)
            continue;
        RUV::CObjectPtr<CGroupElement> const pGroup(dynamic_cast<CGroupElement*>(p.get()));
        RUV::CObjectPtr<CGroupElement> const pEmpty = copier.CopyGroupElementWithoutContent(pGroup);
        if (!pEmpty)
            continue;
        DOC::CPaintGroupParams const* pParams = pEmpty->GetOperator().GetGroupParams();
        if (!pParams || !pParams->m_pGroup)
            std::abort(); // a group copy stands over a new group
        DOC::ITransparencyGroup* pSource = pGroup->GetOperator().GetGroupParams()->m_pGroup.get();
        TElements inner;
        for (auto const& q : Read(pSource, CContentExtractor::eUngroupNone, pCache, pContext, nBudget))
            if (RUV::CObjectPtr<CElement> pCopy = copier.CopyElement(q))
                inner.push_back(pCopy);
        Write(pParams->m_pGroup.get(), inner, pContext);
        pParams->m_pGroup->Finalize();
        copies.push_back(RUV::CObjectPtr<CElement>(pEmpty.get()));
    }
    return copies;
}

std::string CopyDocument(PDFDOC::CDocument* pSource, CContentExtractor::TUngrouping iMode,
                         RUV::IErrorContext* pContext)
{
    RUV::CObjectPtr<RUV::CMemoryStream> const pOutput(new RUV::CMemoryStream());
    bool bClosed = false;
    {
        RUV::CObjectPtr<PDFDOC::CDocument> const pTarget =
            PDFDOC::CDocument::Create(RUV::CObjectPtr<RUV::IBasicStream<unsigned char>>(pOutput.get()), pContext);
        if (!pTarget)
            return {};
        // The cache outlives the elements and their copies.
        CTextHelperCache cache(pContext);
        {
            CCopier copier(pContext, pSource, pTarget.get());
            int nBudget = c_nMaxElements;
            int const nCount = pSource->GetPageCount();
            for (int i = 1; i <= nCount && i <= c_nMaxPages && nBudget > 0; ++i) {
                RUV::CObjectPtr<PDFDOC::CPage> const pPage = pSource->GetPage(i);
                if (!pPage)
                    continue;
                TElements const elements = Read(pPage.get(), iMode, &cache, pContext, nBudget);
                TElements const copies = Copy(copier, elements, &cache, pContext, nBudget);
                RUV::CObjectPtr<DOC::IPage> const pNew = pTarget->AppendNewPage(RUV::CRect(0, 0, 200, 200));
                if (!pNew)
                    continue;
                Write(pNew.get(), copies, pContext);
                pNew->Finalize();
            }
        }
        pTarget->Finalize();
        bClosed = pTarget->Close();
        cache.Clear();
    }
    std::string bytes;
    if (!bClosed || !pOutput->Reset())
        return bytes;
    unsigned char buffer[4096];
    for (;;) {
        uint64_t const n = pOutput->Read(buffer, sizeof buffer);
        if (n == 0)
            break;
        bytes.append(reinterpret_cast<char const*>(buffer), n);
    }
    return bytes;
}

void ReadBack(std::string const& bytes, RUV::IErrorContext* pContext)
{
    RUV::CObjectPtr<RUV::CMemoryStream> const pStream(
        new RUV::CMemoryStream(bytes.data(), static_cast<unsigned long>(bytes.size())));
    RUV::CObjectPtr<PDFDOC::CDocument> const pDocument =
        PDFDOC::CDocument::Open(pStream.get(), PDF::CTextString(), pContext, false);
    if (!pDocument)
        std::abort(); // what the library wrote it can open
    CTextHelperCache cache(pContext);
    int nBudget = c_nMaxElements;
    for (int i = 1; i <= pDocument->GetPageCount() && nBudget > 0; ++i) {
        RUV::CObjectPtr<PDFDOC::CPage> const pPage = pDocument->GetPage(i);
        if (pPage)
            Read(pPage.get(), CContentExtractor::eUngroupAll, &cache, pContext, nBudget);
    }
    cache.Clear();
}

void Drop(RUV::CContextError* pError)
{
    if (pError != RUV::CError::GetMemoryAllocateError())
        delete pError;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The copier's log lines are what hostile input causes: kept quiet.
    RUV::Logging::CLogger::GetInstance().SetLogLevel("rudadu", RUV::Logging::off);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* pData, size_t nSize)
{
    pdffuzz::CQuietHandler handler;
    RUV::CObjectPtr<RUV::CMemoryStream> const pStream(new RUV::CMemoryStream(pData, static_cast<unsigned long>(nSize)));
    std::string bytes;
    try {
        RUV::CObjectPtr<PDFDOC::CDocument> const pDocument =
            PDFDOC::CDocument::Open(pStream.get(), PDF::CTextString(), &handler, false);
        if (!pDocument)
            return 0;
        auto const iMode = static_cast<CContentExtractor::TUngrouping>(nSize % 3);
        bytes = CopyDocument(pDocument.get(), iMode, &handler);
    } catch (RUV::CContextError const&) {
        return 0;
    } catch (RUV::CContextError* pError) {
        Drop(pError);
        return 0;
    }
    if (bytes.empty())
        return 0;
    try {
        ReadBack(bytes, &handler);
    } catch (RUV::CContextError const&) {
    } catch (RUV::CContextError* pError) {
        Drop(pError);
    }
    return 0;
}
