// A document opened for update from the input bytes (after four bytes of choices): each of
// its first pages loaded through the editor in the three ungrouping modes, glyphs removed
// from its text and elements moved (at the terminal or before their clips) as the choices
// say, the elements stored back as the page's content; then the file is written, reopened
// and every stored page read again. Every step must end without a crash or a run-away;
// what a step refuses it reports or logs.
#include <rudadu/edit/pdfedit.h>

#include <rudadu/pdfdoc/pdfdocdocument.h>
#include <rudadu/pdfdoc/pdfdocpage.h>

#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvstream.h>

#include "pdffuzz_input.h"
#include "pdffuzz_quiet.h"

#include <cstdint>
#include <string>

namespace {

constexpr int c_nMaxPages = 4;
// Elements edited per page and mode; the rest are stored as they are.
constexpr int c_nMaxEdits = 64;

using Extractor = PDF::Edit::CContentExtractor;

RUV::CTransformMatrix MatrixOf(unsigned nChoice)
{
    switch (nChoice % 6) {
    case 0:
        return RUV::CTransformMatrix(1, 0, 0, 1, 5, -3);
    case 1:
        return RUV::CTransformMatrix(2, 0, 0, 0.5, 0, 0);
    case 2:
        return RUV::CTransformMatrix(0, 1, -1, 0, 10, 10);
    case 3:
        return RUV::CTransformMatrix(0, 0, 0, 0, 0, 0); // singular: refused
    case 4:
        return RUV::CTransformMatrix(1e9, 0, 0, 1e-9, 0, 0);
    default:
        return RUV::CTransformMatrix(1, 0.25, -0.25, 1, -7, 7);
    }
}

// Removes glyphs of the element's fragments and moves it as the choice says.
void Edit(PDF::Edit::CElement& element, unsigned nChoice)
{
    if (auto* pText = dynamic_cast<PDF::Edit::CTextElement*>(&element)) {
        if (nChoice & 1) {
            for (int f = 0; f < pText->GetFragmentCount(); ++f) {
                PDF::Edit::CTextFragment* pFragment = pText->GetFragment(f);
                if (!pFragment)
                    continue;
                int const nGlyphs = static_cast<int>(pFragment->GetGlyphs().size());
                if (nGlyphs > 0)
                    pFragment->RemoveGlyphAt(static_cast<int>((nChoice >> 4) % static_cast<unsigned>(nGlyphs)));
            }
        }
        if ((nChoice & 6) == 6 && pText->GetFragmentCount() > 1)
            pText->Delete(0);
    }
    RUV::CTransformMatrix const m = MatrixOf(nChoice >> 8);
    switch ((nChoice >> 2) & 3) {
    case 1:
        element.Transform(m, PDF::Edit::CElement::eScopeElement);
        break;
    case 2:
        element.Transform(m, PDF::Edit::CElement::eScopeElementAndClipping);
        break;
    case 3: {
        RUV::CTransformMatrix ctm = element.GetConcatenatedCTM();
        ctm.Concatenate(m);
        element.SetConcatenatedCTM(ctm, (nChoice & 0x40) ? PDF::Edit::CElement::eScopeElementAndClipping
                                                          : PDF::Edit::CElement::eScopeElement);
        break;
    }
    default:
        break;
    }
    element.GetBoundingBox();
}

void EditPage(PDF::Edit::CEditor& editor, int nPage, unsigned nChoices)
{
    RUV::CObjectPtr<PDF::Edit::CEditorPage> const pPage = editor.GetPage(nPage);
    if (!pPage)
        return;
    int const nCount = pPage->GetSize();
    for (int i = 0; i < nCount && i < c_nMaxEdits; ++i) {
        RUV::CObjectPtr<PDF::Edit::CElement> const pElement = pPage->GetElement(i);
        pdffuzz::Check(static_cast<bool>(pElement));
        Edit(*pElement, nChoices + static_cast<unsigned>(i) * 0x9E37u);
    }
    if (nCount > 2 && (nChoices & 0x80))
        pPage->GetElements().Delete(nCount / 2);
    pPage->Store();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* pData, size_t nSize)
{
    if (nSize < 4)
        return 0;
    unsigned const nChoices = pData[0] | pData[1] << 8 | pData[2] << 16 | static_cast<unsigned>(pData[3]) << 24;
    pdffuzz::CQuietHandler handler;
    RUV::CObjectPtr<RUV::CMemoryStream> const pStream(
        new RUV::CMemoryStream(pData + 4, static_cast<unsigned long>(nSize - 4)));
    RUV::CObjectPtr<PDFDOC::CDocument> pDocument(new PDFDOC::CDocument(nullptr));
    try {
        PDF::CDocument& document = *pDocument;
        if (!document.Open(pStream.get(), PDF::CTextString(), true))
            return 0;
        int const nPages = pDocument->GetPageCount();
        for (int n = 1; n <= nPages && n <= c_nMaxPages; ++n)
            for (auto iMode : {Extractor::eUngroupNone, Extractor::eUngroupForms, Extractor::eUngroupAll}) {
                PDF::Edit::CEditor editor(pDocument.get(), iMode, &handler);
                EditPage(editor, n, nChoices >> (4 * iMode));
            }
        pDocument->Close();
    } catch (RUV::CError const&) {
    } catch (RUV::CError* pError) {
        pdffuzz::Forget(pError);
    }
    pDocument = nullptr;

    // The file as written, read again.
    std::string bytes(static_cast<size_t>(pStream->GetLength()), '\0');
    pStream->Seek(0);
    if (!bytes.empty())
        pStream->ReadAll(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size());
    RUV::CObjectPtr<RUV::CMemoryStream> const pInput(
        new RUV::CMemoryStream(bytes.data(), static_cast<unsigned long>(bytes.size())));
    try {
        RUV::CObjectPtr<PDFDOC::CDocument> const pReopened =
            PDFDOC::CDocument::Open(pInput.get(), PDF::CTextString(), &handler, false);
        if (!pReopened)
            return 0;
        PDF::Edit::CEditor editor(pReopened.get(), Extractor::eUngroupAll, &handler);
        for (int n = 1; n <= pReopened->GetPageCount() && n <= c_nMaxPages; ++n)
            editor.GetPage(n)->GetSize();
    } catch (RUV::CError const&) {
    } catch (RUV::CError* pError) {
        pdffuzz::Forget(pError);
    }
    return 0;
}
