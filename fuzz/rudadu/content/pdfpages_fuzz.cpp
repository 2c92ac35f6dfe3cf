// Opening a document over arbitrary bytes and walking every page: the count, each page
// by number and back by object, its inherited attributes, boxes, rotation and
// conversions, its resources looked up through the resource view, its content read, its
// annotations and the transparency test, then the document traverser over the whole
// document. The first byte chooses edits too (moving, deleting and inserting pages, then
// flushing into memory). Whatever the tree, everything ends.
#include <rudadu/document/pdfdoc.h>
#include <rudadu/document/pdfdoctraverser.h>
#include <rudadu/document/pdfpage.h>
#include <rudadu/document/pdfpagetree.h>
#include <rudadu/content/pdfresources.h>
#include <rudadu/syntax/pdfstring.h>

#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvstream.h>

#include "pdffuzz_quiet.h"

#include <cstdint>
#include <cstdlib>

namespace {

class CCountingTraverser : public PDF::CDocumentTraverser {
public:
    int m_nResources = 0;

protected:
    bool OnResource(char const*, char const*, PDF::CObjectPtr const&) override
    {
        ++m_nResources;
        return true;
    }
};

void WalkPage(PDF::CDocument& document, int nPage)
{
    PDF::CPage page = document.GetPage(nPage);
    PDF::CRect box;
    page.GetMediaBox(box);
    page.GetCropBox(box);
    page.GetBleedBox(box);
    page.GetTrimBox(box);
    page.GetArtBox(box);
    PDF::CRect shown;
    page.ConvertRect(box, shown, false);
    page.ConvertRect(shown, box, true);
    PDF::CVector point;
    page.ConvertPoint(PDF::CVector(1, 2), point, false);
    page.GetRotate();
    page.GetAttribute("Resources");
    PDF::CResources resources(page.GetResources());
    PDF::CObjectPtr const pFonts = resources->GetEntry("Font");
    for (int i = pFonts->GetBegin(); i != pFonts->GetEnd(); i = pFonts->GetNext(i))
        resources.GetResource("Font", pFonts->GetKey(i));
    resources.GetXObject(&document, "Im0");
    PDF::CByteStreamPtr const pContent = page.GetContent();
    if (RUV::IsObjectAddress(pContent.get())) {
        unsigned char buffer[4096];
        for (int n = 0; n < 16 && pContent->Read2(buffer, sizeof buffer) > 0; ++n) {
        }
    }
    page.GetAnnotCount();
    page.HasTransparency();
    document.GetPage(page);
    page.Unload();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size < 1 || size > (1u << 20))
        return 0;
    unsigned const nSelector = data[0];
    ++data;
    --size;
    pdffuzz::CQuietHandler handler;
    PDF::CDocument document(&handler);
    PDF::CByteStreamPtr const pInput(size ? new RUV::CMemoryStream(data, static_cast<unsigned long>(size))
                                          : new RUV::CMemoryStream());
    if (!document.Open(pInput.get(), PDF::CTextString(), (nSelector & 1) != 0))
        return 0;
    int const nCount = document.GetPageCount();
    int const nWalk = nCount < 2000 ? nCount : 2000;
    for (int n = 1; n <= nWalk; ++n)
        WalkPage(document, n);
    if (nCount > 0) {
        document.GetPageTree()->GetPage(document.GetPageTree()->GetPage(nCount));
        document.GetPageTree()->GetPage(PDF::CObjectPtr(document.GetCatalog()));
    }
    CCountingTraverser traverser;
    traverser.OnSetDocument(&document);
    traverser.Traverse();

    // The walk may have repaired the tree: the count is read again.
    if (int const nCurrent = document.GetPageCount(); (nSelector & 1) != 0 && nCurrent > 0) {
        document.MovePage(1 + (nSelector >> 1) % nCurrent, nCurrent);
        document.DeletePage(1 + (nSelector >> 4) % nCurrent);
        PDF::CPage const created = document.CreatePage();
        document.InsertPage(created, 1);
        for (int n = 1; n <= document.GetPageCount() && n <= nWalk; ++n)
            document.GetPage(n);
        document.Flush();
    }
    document.Close();
    return 0;
}
