// The document extractor over documents of arbitrary bytes. The first two bytes choose the
// outline walk: the maximum level, and the flags (1: open items only, 2: skip XObjects met
// before); the rest is a PDF. Every list is read to its end, twice for the resources (the
// second time from the walk already made), the labels of the pages and of a few numbers
// around them, and the annotations of the first pages; then the document closes and every
// list must be empty.
#include <rudadu/extract/pdfextractor.h>

#include <rudadu/document/pdfoutline.h>
#include <rudadu/font/pdffont.h>
#include <rudadu/syntax/pdffile.h>

#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvstream.h>

#include "pdffuzz_quiet.h"

#include <cstdint>
#include <cstdlib>

namespace {

constexpr size_t c_nHeader = 2;
constexpr int c_nMaxPages = 64;
constexpr int c_nMaxItems = 100000;

void Check(bool bCondition)
{
    if (!bCondition)
        std::abort();
}

void ReadResources(PDF::CExtractor& extractor)
{
    for (PDF::CImage* pImage = extractor.GetFirstImageResource(); pImage; pImage = extractor.GetNextImageResource())
        (void)pImage->GetColorSpace();
    for (PDF::CObjectPtr pForm = extractor.GetFirstFormResource(); RUV::IsObjectAddress(pForm.get());
         pForm = extractor.GetNextFormResource())
        (void)pForm->GetObjNumber();
    for (PDF::CFont* pFont = extractor.GetFirstFontResource(); pFont; pFont = extractor.GetNextFontResource())
        Check(!pFont->IsDescendant());
    for (PDF::CColorSpace* pSpace = extractor.GetFirstColorSpaceResource(); pSpace;
         pSpace = extractor.GetNextColorSpaceResource()) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size < c_nHeader || size > (1u << 18))
        return 0;
    int const nMaxLevel = data[0] * 8;
    bool const bOpenOnly = (data[1] & 1) != 0;
    bool const bSkipSeen = (data[1] & 2) != 0;
    PDF::CByteStreamPtr const pSource(
        new RUV::CMemoryStream(data + c_nHeader, static_cast<unsigned long>(size - c_nHeader)));

    pdffuzz::CQuietHandler handler;
    try {
        PDF::CDocument document(&handler);
        if (!document.Open(pSource.get(), PDF::CTextString(), false))
            return 0;
        PDF::CExtractor extractor;
        extractor.SetSkipSeenObjects(bSkipSeen);
        extractor.OnSetDocument(&document);
        ReadResources(extractor);
        ReadResources(extractor);

        int nItems = 0;
        for (PDF::COutlineItem* pItem = extractor.GetFirstOutlineItem(); pItem && nItems < c_nMaxItems;
             pItem = extractor.GetNextOutlineItem(nMaxLevel, bOpenOnly), ++nItems)
            Check(extractor.GetCurrentOutlineLevel() >= 1 &&
                  (extractor.GetCurrentOutlineLevel() <= nMaxLevel || extractor.GetCurrentOutlineLevel() == 1));
        Check(nItems < c_nMaxItems);

        for (PDF::CObjectPtr pFile = extractor.GetFirstEmbeddedFile(); RUV::IsObjectAddress(pFile.get());
             pFile = extractor.GetNextEmbeddedFile())
            (void)pFile->GetSize();

        int const nPages = document.GetPageCount();
        for (int nPage : {-1, 0, 1, 2, 1000, 2147483647, -2147483647 - 1})
            Check(extractor.GetPageLabel(nPage) != nullptr);
        for (int nPage = 1; nPage <= nPages && nPage <= c_nMaxPages; ++nPage) {
            unsigned short const* szLabel = extractor.GetPageLabel(nPage);
            Check(szLabel != nullptr);
            int nLength = 0;
            while (szLabel[nLength])
                ++nLength;
            (void)nLength;
            PDF::CPageExtractor page(document.GetPage(nPage));
            for (PDF::CAnnotation* pAnnot = page.GetFirstAnnotation(); pAnnot; pAnnot = page.GetNextAnnotation())
                (void)pAnnot->GetSubtype();
        }

        (void)document.Close();
        Check(extractor.GetFirstImageResource() == nullptr);
        Check(extractor.GetFirstFontResource() == nullptr);
        Check(extractor.GetFirstOutlineItem() == nullptr);
        Check(extractor.GetPageLabel(1) == nullptr);
    } catch (RUV::CError*) {
        // Out of memory: the shared error is never deleted.
    }
    return 0;
}
