// FDF and XFDF files of arbitrary bytes, and the copies made with them. The input is cut
// at the first "\n%%SPLIT%%\n": the part before it is opened as an FDF or XFDF file and
// its annotations listed for every page of a new three-page target document; the part
// after it, when there is one, is a source PDF that is merged with the file by SaveAs,
// then copied by SaveAs without imports, keeping every other annotation of each page. A
// merged copy that is written must open again with the source's page count. Nothing here
// reads a file named by the input: the merged open of the document is not driven.
#include <rudadu/copy/pdfcopy.h>
#include <rudadu/document/pdfdoc.h>
#include <rudadu/fdf/fdffile.h>

#include <duzuru/core/ruvarray.h>
#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvstream.h>

#include "pdffuzz_quiet.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr char c_szSplit[] = "\n%%SPLIT%%\n";
constexpr size_t c_nSplit = sizeof c_szSplit - 1;
constexpr int c_nTargetPages = 3;
constexpr int c_nMaxSourcePages = 16;

// The target of the listing: a new document of a few empty pages.
void ListIntoNewDocument(FDF::CFile* pFile, RUV::IErrorContext* pContext)
{
    PDF::CDocument target(pContext);
    PDF::CByteStreamPtr const pOutput(new RUV::CMemoryStream());
    if (!target.Create(pOutput, PDF::CTextString(), PDF::CTextString(), -1, 0, nullptr, nullptr, PDF::CString(),
                       false))
        return;
    for (int n = 0; n < c_nTargetPages; ++n)
        target.AddPage(target.CreatePage());
    // Page numbers around the target's: 0 and one past the end list nothing.
    for (int n = 0; n <= c_nTargetPages + 1; ++n) {
        RUV::CObjectArray<PDF::CObject*> annots;
        pFile->CopyAnnotsForPage(n, &target, annots);
    }
    (void)target.Close();
}

int PageCount(PDF::CByteStreamPtr const& pStream, RUV::IErrorContext* pContext)
{
    PDF::CDocument document(pContext);
    pStream->Reset();
    int const nPages = document.Open(pStream.get(), PDF::CTextString(), false) ? document.GetPageCount() : -1;
    (void)document.Close();
    return nPages;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size > (1u << 18))
        return 0;
    size_t nCut = size;
    for (size_t i = 0; i + c_nSplit <= size; ++i) {
        if (std::memcmp(data + i, c_szSplit, c_nSplit) == 0) {
            nCut = i;
            break;
        }
    }
    PDF::CByteStreamPtr const pFdfStream(new RUV::CMemoryStream(data, static_cast<unsigned long>(nCut)));
    PDF::CByteStreamPtr pSource;
    if (nCut < size)
        pSource = new RUV::CMemoryStream(data + nCut + c_nSplit, static_cast<unsigned long>(size - nCut - c_nSplit));

    pdffuzz::CQuietHandler handler;
    try {
        RUV::CObjectPtr<FDF::CFile> const pFile = FDF::CFile::OpenFdf(pFdfStream, &handler, false);
        if (RUV::IsObjectAddress(pFile.get()))
            ListIntoNewDocument(pFile.get(), &handler);
        if (!RUV::IsObjectAddress(pSource.get()))
            return 0;

        int const nPages = PageCount(pSource, &handler);
        if (nPages > c_nMaxSourcePages)
            return 0;
        RUV::CObjectArray<FDF::CFile*> files;
        if (RUV::IsObjectAddress(pFile.get()))
            files.Add(pFile.get());
        {
            FDF::CMerger merger(&handler, files);
            pSource->Reset();
            if (merger.Open(pSource.get(), PDF::CTextString())) {
                PDF::CByteStreamPtr const pMerged(new RUV::CMemoryStream());
                FDF::TOriginMap origins;
                bool const bSaved = merger.SaveAs(pMerged, &origins);
                merger.Close();
                if (bSaved && nPages >= 0 && PageCount(pMerged, &handler) != nPages)
                    std::abort();
            }
        }
        {
            PDF::CDocument input(&handler);
            PDF::CDocument output(&handler);
            FDF::CDocumentCopier copier(&input, &output);
            // Every other annotation of each page; page 2 keeps none.
            FDF::TAnnotSelection selection;
            std::vector<RUV::CBasicArray<int>> lists(static_cast<size_t>(c_nMaxSourcePages + 1));
            for (int n = 1; n <= c_nMaxSourcePages; ++n) {
                if (n == 2)
                    continue;
                for (int i = 0; i < 8; i += 2)
                    lists[static_cast<size_t>(n)].push_back(i);
                selection.AddEntry(n, &lists[static_cast<size_t>(n)]);
            }
            copier.SetSelection(&selection);
            pSource->Reset();
            if (copier.Open(pSource.get(), PDF::CTextString())) {
                PDF::CByteStreamPtr const pCopy(new RUV::CMemoryStream());
                (void)copier.SaveAs(pCopy, PDF::CTextString(), PDF::CTextString(), -1, 128, PDF::CString(),
                                    PDF::CString());
                copier.Close();
            }
        }
    } catch (RUV::CError*) {
        // Out of memory: the shared error is never deleted.
    }
    return 0;
}
