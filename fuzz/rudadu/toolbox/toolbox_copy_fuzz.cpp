// Toolbox copies out of documents of arbitrary bytes. The first eight bytes steer: the copy
// option bits (three bytes, little endian), the placement matrix (scale, quarter turns and
// the offsets as signed bytes), and the PDF/A part of the second output (0 to 3); the rest
// is a PDF opened as toolbox input. Its pages are copied as a range and one by one, copied
// as groups and placed on new pages with the matrix; its annotations, fields, outline
// items, viewer settings and embedded files are copied into a plain and a PDF/A output.
// The plain output is written to memory and must open again with the pages appended.
#include <rudadu/toolbox/pdftoolbox.h>

#include <rudadu/document/pdfannotation.h>
#include <rudadu/document/pdfpageobject.h>
#include <rudadu/syntax/pdffile.h>

#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvstream.h>

#include "pdffuzz_quiet.h"

#include <cstdint>
#include <cstdlib>

namespace {

// An input of exactly this length is accepted and gives an empty source document.
constexpr size_t c_nHeader = 8;
// Documents with more pages than this are closed unused; of the rest, at most the first
// c_nMaxCopied pages are copied, which bounds the time of one run.
constexpr int c_nMaxPages = 16;
constexpr int c_nMaxCopied = 4;
constexpr int c_nMaxFields = 32;

using TPagePtr = RUV::CObjectPtr<PDF::TBX::CPage>;
using TGroupPtr = RUV::CObjectPtr<PDF::TBX::CGroup>;
using TInputPtr = RUV::CObjectPtr<PDF::TBX::CInputDocument>;
using TOutputPtr = RUV::CObjectPtr<PDF::TBX::COutputDocument>;

// Aborting is not an exception, so the catch blocks of the entry point cannot swallow a failed
// check.
void Check(bool bCondition)
{
    if (!bCondition)
        std::abort();
}

// Page numbers start at 1. The document's page is wrapped in an edit content, and that in a
// toolbox page whose content counts as closed. The result is null if the document has no such
// page.
TPagePtr InputPage(PDFDOC::CDocument* pDocument, int n)
{
    RUV::CObjectPtr<PDFDOC::CPage> const pPage = pDocument->GetPage(n);
    if (!pPage)
        return TPagePtr();
    RUV::CObjectPtr<PDF::Edit::CContent> const pContent(new PDF::Edit::CContent(pPage.get()));
    return TPagePtr(new PDF::TBX::CPage(pContent.get(), pDocument, PDF::TBX::CContent::eContentClosed));
}

// Returns null if the document cannot be created. The caller keeps its own pointer to pWritten,
// since that is where the finished file is read back from; the handler must outlive the output,
// whose error plug is built on its address.
TOutputPtr NewOutput(pdffuzz::CQuietHandler& handler, PDF::CByteStreamPtr const& pWritten, bool bDefer)
{
    RUV::CObjectPtr<RUV::CErrorContextPlug> const pPlug(new RUV::CErrorContextPlug(&handler));
    TOutputPtr const pOutput(new PDF::TBX::COutputDocument(pPlug.get(), bDefer));
    // The call is qualified to reach the base document's Create.
    if (!pOutput->PDF::CDocument::Create(pWritten, PDF::CTextString(), PDF::CTextString(), -1, 128, nullptr, nullptr,
                                         PDF::CString::Null, false))
        return TOutputPtr();
    return pOutput;
}

// Fields, embedded files, the first outline item and the viewer settings.
void CopyDocumentParts(PDF::TBX::CInputDocument& input, PDF::TBX::COutputDocument& output)
{
    // The field tree is asked for with false and may be null, in which case there are no fields to
    // copy. The loop covers the root's direct children.
    if (PDF::CFormFieldRoot* const pRoot = input.GetFormFields(false)) {
        RUV::CObjectArray<PDF::CFormField*> const& fields = pRoot->GetChildren();
        for (int i = 0; i < static_cast<int>(fields.size()) && i < c_nMaxFields; ++i) {
            RUV::CObjectPtr<PDF::CFormField> const pCopy =
                output.CopyFormField(&input, RUV::CObjectPtr<PDF::CFormField>(fields[i]));
            // A copy that already has a parent is placed in the output's tree and must not be
            // added a second time. One without a parent goes under the root with the identifier of
            // its source field.
            if (pCopy && pCopy->GetParent() == nullptr && output.GetFormFields(false))
                output.GetFormFields(false)->AddChild(fields[i]->GetIdentifier(), pCopy.get());
        }
    }
    {
        // One copier does both variants, so the second call runs on whatever state the first left.
        // The scope ends it before the outline and settings are copied.
        PDF::TBX::CCopier copier(&input, &output, 0);
        copier.CopyEmbeddedFiles(false);
        copier.CopyEmbeddedFiles(true);
    }
    // Both tests are needed before element 0 is taken: there may be no outline, or one without
    // items.
    PDF::COutline* const pOutlines = input.GetOutlines();
    if (pOutlines && !pOutlines->GetChildren().empty())
        (void)output.CopyOutlineItem(&input, RUV::CObjectPtr<PDF::COutlineItem>(pOutlines->GetChildren()[0]), 0x0021);
    // The result has to be a dictionary whatever the input holds as its settings.
    PDF::CObjectPtr const pSettings = output.CopyViewerSettings(&input);
    Check(pSettings->IsDictionary());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size < c_nHeader || size > (1u << 18))
        return 0;
    // Just the low two bits of the third byte count, so there are 18 option bits. The bytes 0x21,
    // 0x00, 0x07 give 0x30021.
    uint32_t const nOptions = uint32_t(data[0]) | uint32_t(data[1]) << 8 | uint32_t(data[2] & 0x03) << 16;
    // 64 means full size and 255 almost four times; 0 gives a matrix that cannot be inverted.
    double const dScale = data[3] == 0 ? 0.0 : data[3] / 64.0;
    int const nTurns = data[4] & 0x03;
    double const dX = static_cast<int8_t>(data[5]);
    double const dY = static_cast<int8_t>(data[6]);
    // Bits 0-1 of this byte are the part; bit 2 is passed to the plain output as bDefer.
    int const nPart = data[7] & 0x03;
    PDF::CByteStreamPtr const pSource(
        new RUV::CMemoryStream(data + c_nHeader, static_cast<unsigned long>(size - c_nHeader)));

    // Declared outside the try block, so it is still there while the plugs and documents using it
    // are destroyed, also when an exception unwinds them.
    pdffuzz::CQuietHandler handler;
    try {
        RUV::CObjectPtr<RUV::CErrorContextPlug> const pInputPlug(new RUV::CErrorContextPlug(&handler));
        TInputPtr const pInput(new PDF::TBX::CInputDocument(pInputPlug.get()));
        if (!pInput->Open(pSource.get(), nullptr, PDF::CTextString(), false, true))
            return 0;
        int const nPages = pInput->GetPageCount();
        if (nPages > c_nMaxPages) {
            pInput->Close();
            return 0;
        }
        // May be 0; then no page is copied but the document parts still are.
        int const nCopied = nPages < c_nMaxCopied ? nPages : c_nMaxCopied;

        PDF::CByteStreamPtr const pWritten(new RUV::CMemoryStream());
        TOutputPtr const pOutput = NewOutput(handler, pWritten, (data[7] & 0x04) != 0);
        if (!pOutput) {
            pInput->Close();
            return 0;
        }
        // Counts each page the plain output accepted. The reopened file is compared with it, so
        // any new append to pOutput must be counted as well.
        int nAppended = 0;
        RUV::CObjectArray<PDF::CObject*> pages;
        // Success has to deliver every page asked for. A failed call may leave some pages in the
        // array, never more than asked for, and those are appended all the same.
        if (nCopied > 0 && pOutput->CopyPages(pInput.get(), 1, nCopied, nOptions, pages))
            Check(static_cast<int>(pages.size()) == nCopied);
        Check(static_cast<int>(pages.size()) <= nCopied);
        for (int i = 0; i < static_cast<int>(pages.size()); ++i)
            if (pOutput->PDF::CDocument::AddPage(PDF::CPage(PDF::CObjectPtr(pages[i]))))
                ++nAppended;

        // The scale and offsets are set first, then the quarter turns are applied to that matrix.
        PDF::CTransformMatrix matrix(dScale, 0, 0, dScale, dX, dY);
        matrix.Rotate(90 * nTurns);
        for (int n = 1; n <= nCopied; ++n) {
            TPagePtr const pPage = InputPage(pInput.get(), n);
            if (!pPage)
                continue;
            TPagePtr const pCopy(pOutput->CopyPage(*pPage, nOptions));
            if (pCopy) {
                // The length, 16, is that of the text without its terminator. This adds a small
                // black square after the copied content.
                pCopy->AddContentStream(RUV::CObjectPtr<RUV::IBasicStream<unsigned char>>(
                                            new RUV::CMemoryStream("0 g 0 0 5 5 re f", 16))
                                            .get(),
                                        false);
                if (pOutput->AppendPage(*pCopy))
                    ++nAppended;
                // The same page must not go in twice, whether or not the first append succeeded.
                Check(!pOutput->AppendPage(*pCopy));
            }
            // The same input page is copied again, this time as a group. Its box is read to
            // exercise the call; the value is not used.
            TGroupPtr const pGroup(pOutput->CopyGroup(*pPage, nOptions));
            if (pGroup) {
                PDF::CRect box;
                pGroup->GetBBox(box);
                TPagePtr const pSheet(pOutput->CreatePage(PDF::CRect(0, 0, 300, 300)));
                if (pSheet) {
                    // A group that may not be painted leaves the sheet blank, but the sheet is
                    // still appended and counted.
                    if (pSheet->CanPaintGroup(*pGroup))
                        pSheet->PaintedGroup(*pGroup, matrix);
                    if (pOutput->AppendPage(*pSheet))
                        ++nAppended;
                }
            }
            // The first annotation of the page, in its L system.
            if (PDF::CPage_new* const pSemantic = pInput->GetPageNew(pInput->PDF::CDocument::GetPage(n)))
                if (pSemantic->GetAnnotCount() > 0)
                    (void)pOutput->CopyAnnotation(pInput.get(),
                                                  RUV::CObjectPtr<PDF::CAnnotation>(pSemantic->GetAnnot(0)));
        }
        CopyDocumentParts(*pInput, *pOutput);

        // The same parts into a PDF/A output (or a second plain one).
        {
            // This output has its own memory stream, which is not opened again. The input stays
            // open and is copied from a second time.
            PDF::CByteStreamPtr const pOther(new RUV::CMemoryStream());
            TOutputPtr const pPdfa = NewOutput(handler, pOther, false);
            if (pPdfa) {
                static TPDFCompliance const c_aParts[] = {0, ePDFA1b, ePDFA2b, ePDFA3b};
                // Part 0 sets no compliance and so never uses the first table entry. The
                // compliance is set before anything is copied, so that it applies to all the
                // parts.
                if (nPart > 0)
                    pPdfa->PDF::CDocument::SetCompliance(c_aParts[nPart]);
                CopyDocumentParts(*pInput, *pPdfa);
                TPagePtr const pBlank(pPdfa->CreatePage(PDF::CRect(0, 0, 100, 100)));
                if (pBlank)
                    pPdfa->AppendPage(*pBlank);
                // The result is ignored: arbitrary parts need not make a valid PDF/A file.
                pPdfa->Close();
            }
        }

        // The input stays open until the output that copied from it has been closed.
        bool const bClosed = pOutput->Close();
        pInput->Close();
        // A refused close or an output without pages leaves nothing to verify.
        if (bClosed && nAppended > 0) {
            RUV::CObjectPtr<RUV::CErrorContextPlug> const pAgainPlug(new RUV::CErrorContextPlug(&handler));
            TInputPtr const pAgain(new PDF::TBX::CInputDocument(pAgainPlug.get()));
            // Writing left the stream at its end; the reader has to begin at the start.
            pWritten->Reset();
            Check(pAgain->Open(pWritten.get(), nullptr, PDF::CTextString(), false, true));
            // Each input page can add up to three pages: from the range, by itself and as a group
            // on a sheet. Two copied pages give at most 6, four at most 12.
            Check(pAgain->GetPageCount() == nAppended);
            pAgain->Close();
        }
    } catch (RUV::CError const&) {
    } catch (RUV::CContextError const&) {
    }
    return 0;
}
