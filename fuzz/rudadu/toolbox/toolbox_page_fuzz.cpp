// Toolbox pages over documents of arbitrary bytes. The first eight bytes steer: a rotation
// in degrees (signed 32-bit, little endian) added to pages, a flag byte, the annotation
// kind and two bytes of crop box offset; the rest is a PDF opened as toolbox input. Each
// input page is seen in L with its boxes, rotation, coordinates and content read; input
// pages must refuse appends that need the check or the save stream. For the first pages
// an output page is made with the input's geometry, turned by the rotation, given the
// input page's content (checked and balanced before more is appended), a group and an
// annotation; the output is written to memory and must open again with those pages.
#include <rudadu/toolbox/pdftoolbox.h>

#include <rudadu/document/pdfannotation.h>
#include <rudadu/document/pdfpage.h>
#include <rudadu/syntax/pdffile.h>

#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvstream.h>

#include "pdffuzz_quiet.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

constexpr size_t c_nHeader = 8;
constexpr int c_nMaxPages = 16;
constexpr int c_nMaxOutputPages = 4;
constexpr uint64_t c_nMaxContent = 1u << 16;

using PDF::TBX::CContent;
using TPagePtr = RUV::CObjectPtr<PDF::TBX::CPage>;

char const* const c_aszKinds[] = {"Square", "Circle", "Text", "Link", "FreeText", "Ink", "Highlight", "Widget"};

PDF::CByteStreamPtr Text(std::string const& text)
{
    return PDF::CByteStreamPtr(new RUV::CMemoryStream(text.data(), static_cast<unsigned long>(text.size())));
}

// At most c_nMaxContent bytes of the page's decoded content.
std::string ContentOf(PDF::CPage& page)
{
    std::string text;
    PDF::CByteStreamPtr const pContent = page.GetContent();
    unsigned char buffer[4096];
    while (RUV::IsObjectAddress(pContent.get()) && text.size() < c_nMaxContent) {
        uint64_t const n = pContent->Read(buffer, sizeof(buffer));
        if (n == 0)
            break;
        text.append(reinterpret_cast<char const*>(buffer), static_cast<size_t>(n));
    }
    return text;
}

TPagePtr InputPage(PDFDOC::CDocument* pDocument, int n, int nState)
{
    RUV::CObjectPtr<PDFDOC::CPage> const pPage = pDocument->GetPage(n);
    if (!pPage)
        return TPagePtr();
    RUV::CObjectPtr<PDF::Edit::CContent> const pContent(new PDF::Edit::CContent(pPage.get()));
    return TPagePtr(new PDF::TBX::CPage(pContent.get(), pDocument, nState));
}

void Check(bool bCondition)
{
    if (!bCondition)
        std::abort();
}

// Reads the page in L the way callers do.
void ReadPage(PDF::TBX::CPage& page)
{
    int const nRotate = page.GetRotate();
    Check(nRotate >= 0 && nRotate < 360);
    PDF::CRect box;
    page.GetCropBox(box);
    Check(box.left == 0 && box.bottom == 0);
    try {
        page.GetMediaBox(box);
    } catch (RUV::CError const&) {
    }
    page.GetBleedBox(box);
    page.GetTrimBox(box);
    page.GetArtBox(box);
    PDF::CTransformMatrix matrix;
    page.GetLtoRTransform(matrix);
    PDF::CObjectPtr pX(new PDF::CRealObject(10));
    PDF::CObjectPtr pY;
    page.TransformLtoRPreservingNull(pX, pY);
    PDF::TBX::CPage::TransformRtoLPreservingNull(page.GetPage()->AsPdfPage(), pX, pY);
    Check(!RUV::IsObjectAddress(pY.get()) || nRotate % 90 != 0);
    (void)page.PageNo();
    (void)page.CanAddContentStream(false);
    (void)page.Equals(static_cast<CContent const*>(&page));

    // Annotations, metadata and destinations of whatever the page holds.
    int const nAnnotations = page.GetAnnotationCount();
    Check(nAnnotations >= 0);
    (void)page.GetAnnotation(0);
    Check(!RUV::IsObjectAddress(page.GetAnnotation(nAnnotations).get()));
    (void)page.GetMetadata();
    double const dLeft = 5, dZoom = 2;
    Check(page.CreateXYZDestination(&dLeft, nullptr, &dZoom)->GetSize() == 5);
    (void)page.CreateFitRDestination(RUV::CRect(0, 0, 10, 10));
    (void)page.CreateFitHDestination(true);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size < c_nHeader || size > (1u << 18))
        return 0;
    int32_t const nRotate =
        static_cast<int32_t>(uint32_t(data[0]) | uint32_t(data[1]) << 8 | uint32_t(data[2]) << 16 | uint32_t(data[3]) << 24);
    uint8_t const nFlags = data[4];
    char const* const szKind = c_aszKinds[data[5] % (sizeof(c_aszKinds) / sizeof(c_aszKinds[0]))];
    double const dOffset = static_cast<int8_t>(data[6]);
    double const dGrow = static_cast<int8_t>(data[7]);
    PDF::CByteStreamPtr const pSource(
        new RUV::CMemoryStream(data + c_nHeader, static_cast<unsigned long>(size - c_nHeader)));

    pdffuzz::CQuietHandler handler;
    try {
        RUV::CObjectPtr<RUV::CErrorContextPlug> const pInputPlug(new RUV::CErrorContextPlug(&handler));
        RUV::CObjectPtr<PDF::TBX::CInputDocument> const pInput(new PDF::TBX::CInputDocument(pInputPlug.get()));
        if (!pInput->Open(pSource.get(), nullptr, PDF::CTextString(), false, true))
            return 0;
        int const nPages = pInput->GetPageCount();
        if (nPages > c_nMaxPages) {
            pInput->Close();
            return 0;
        }

        RUV::CObjectPtr<RUV::CErrorContextPlug> const pPlug(new RUV::CErrorContextPlug(&handler));
        RUV::CObjectPtr<PDF::TBX::COutputDocument> const pOutput(
            new PDF::TBX::COutputDocument(pPlug.get(), (nFlags & 0x01) != 0));
        PDF::CByteStreamPtr const pWritten(new RUV::CMemoryStream());
        if (!pOutput->PDF::CDocument::Create(pWritten, PDF::CTextString(), PDF::CTextString(), -1, 128, nullptr,
                                             nullptr, PDF::CString::Null, false)) {
            pInput->Close();
            return 0;
        }

        int nAppended = 0;
        for (int n = 1; n <= nPages; ++n) {
            TPagePtr const pPage = InputPage(pInput.get(), n, CContent::eContentClosed);
            if (!pPage)
                continue;
            ReadPage(*pPage);
            std::string const content = ContentOf(pPage->GetPage()->AsPdfPage());
            // An input page takes nothing that needs the check or the save stream.
            TPagePtr const pPending = InputPage(pInput.get(), n, CContent::eContentUnchecked);
            PDF::CObjectPtr const pContents = pPending->GetPageObject()->GetEntry("Contents");
            if (pContents->IsStream() || pContents->IsArray())
                Check(!pPending->AddContentStream(Text("0 g").get(), false));
            if (nFlags & 0x02)
                pPage->Rotate(nRotate);

            if (nAppended >= c_nMaxOutputPages)
                continue;
            PDF::CRect media;
            try {
                pPage->GetMediaBox(media);
            } catch (RUV::CError const&) {
                continue;
            }
            TPagePtr const pOut(pOutput->CreatePage(media));
            if (!pOut)
                continue;
            pOut->Rotate(nRotate);
            PDF::CRect crop;
            pPage->GetCropBox(crop);
            crop.left += dOffset;
            crop.right += dGrow;
            pOut->SetCropBox(crop);
            pOut->AddContentStream(Text(content).get(), nFlags & 0x04);
            pOut->SetContentState(pOut->GetContentState() | CContent::eContentUnchecked);
            pOut->AddContentStream(Text("0 0 1 rg 0 0 10 10 re f").get(), false);
            ReadPage(*pOut);

            RUV::CObjectPtr<PDF::TBX::CGroup> const pGroup(
                pOutput->CreateGroup(crop, (nFlags & 0x08) != 0, (nFlags & 0x10) != 0));
            if (pGroup) {
                if (pGroup->CanAddContentStream(false))
                    pGroup->AddContentStream(Text(content).get(), false);
                if (pOut->CanPaintGroup(*pGroup))
                    pOut->PaintedGroup(*pGroup, PDF::CTransformMatrix::Identity);
            }
            RUV::CObjectPtr<PDF::CAnnotation> const pAnnotation(PDF::CAnnotation::Create(szKind));
            if (pAnnotation) {
                pAnnotation->SetRect(PDF::CRect(10, 10, 10 + dGrow, 40));
                pOut->AddAnnotation(pAnnotation.get(), nullptr);
            }
            pOut->GetPage()->Finalize();
            ++nAppended;
        }
        bool const bClosed = pOutput->Close();
        pInput->Close();

        if (bClosed) {
            RUV::CObjectPtr<RUV::CErrorContextPlug> const pAgainPlug(new RUV::CErrorContextPlug(&handler));
            RUV::CObjectPtr<PDF::TBX::CInputDocument> const pAgain(new PDF::TBX::CInputDocument(pAgainPlug.get()));
            pWritten->Reset();
            Check(pAgain->Open(pWritten.get(), nullptr, PDF::CTextString(), false, true));
            Check(pAgain->GetPageCount() == nAppended);
            pAgain->Close();
        }
    } catch (RUV::CError const&) {
    } catch (RUV::CContextError const&) {
    }
    return 0;
}
