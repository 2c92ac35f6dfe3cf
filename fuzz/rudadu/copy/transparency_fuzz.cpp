// The transparency test over a document opened from arbitrary bytes: every page (up to
// 2,000), then each XObject, font and the resources of the page on their own. Each
// answer must be the same when asked again (nothing survives a call), and no object the
// test examined may stay locked. Whatever the graph of forms and fonts, every call ends.
#include <rudadu/copy/pdftransparency.h>
#include <rudadu/document/pdfdoc.h>
#include <rudadu/document/pdfpage.h>
#include <rudadu/syntax/pdfstring.h>

#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvstream.h>

#include "pdffuzz_input.h"
#include "pdffuzz_quiet.h"

#include <cstdint>
#include <cstdlib>

namespace {

using PDF::CObjectPtr;
using PDF::CPDFATransparencyTest;

void CheckUnlocked(CObjectPtr const& pObject)
{
    pdffuzz::Check(!pObject->IsLocked());
}

void WalkResources(CObjectPtr const& pResources)
{
    bool const bResources = CPDFATransparencyTest::OnResources(pResources);
    pdffuzz::Check(bResources == CPDFATransparencyTest::OnResources(pResources));
    CObjectPtr const pXObjects = pResources->GetEntry("XObject");
    int n = 0;
    for (int i = pXObjects->GetBegin(); i != pXObjects->GetEnd() && n < 64; i = pXObjects->GetNext(i), ++n) {
        CObjectPtr const pXObject = pXObjects->GetValue(i);
        bool const bForm = CPDFATransparencyTest::OnFormXObject(pXObject);
        pdffuzz::Check(bForm == CPDFATransparencyTest::OnFormXObject(pXObject));
        CPDFATransparencyTest::OnImageXObject(pXObject);
        CheckUnlocked(pXObject);
    }
    CObjectPtr const pFonts = pResources->GetEntry("Font");
    n = 0;
    for (int i = pFonts->GetBegin(); i != pFonts->GetEnd() && n < 64; i = pFonts->GetNext(i), ++n) {
        CObjectPtr const pFont = pFonts->GetValue(i);
        bool const bFont = CPDFATransparencyTest::OnFont(pFont);
        pdffuzz::Check(bFont == CPDFATransparencyTest::OnFont(pFont));
        CheckUnlocked(pFont);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    pdffuzz::CQuietHandler handler;
    PDF::CDocument document(&handler);
    PDF::CByteStreamPtr const pInput(size ? new RUV::CMemoryStream(data, static_cast<unsigned long>(size))
                                          : new RUV::CMemoryStream());
    if (!document.Open(pInput.get(), PDF::CTextString(), false))
        return 0;
    int const nCount = document.GetPageCount();
    int const nWalk = nCount < 2000 ? nCount : 2000;
    for (int n = 1; n <= nWalk; ++n) {
        PDF::CPage const page = document.GetPage(n);
        bool const bPage = CPDFATransparencyTest::OnPage(page);
        pdffuzz::Check(bPage == CPDFATransparencyTest::OnPage(page));
        CheckUnlocked(page);
        if (n <= 16)
            WalkResources(PDF::CPage::GetAttribute(page, "Resources"));
    }
    document.Close();
    return 0;
}
