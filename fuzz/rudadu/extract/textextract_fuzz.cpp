// Plain-text extraction of a document opened from bytes, in document order and in the
// monospace layout. The first four bytes choose the switches and the page range, the
// position tolerance, the advance width (zero and negative ones included) and the line
// height (unset, zero, negative or tiny); the rest is the PDF file. Page trees, forms,
// patterns and appearances that loop, text far outside the page and pages sharing costly
// content must all end within bounded output and work.
#include <rudadu/document/pdfdoc.h>
#include <rudadu/extract/pdftextextract.h>
#include <rudadu/syntax/pdfstring.h>

#include <duzuru/core/ruvstream.h>
#include <duzuru/core/ruvtextstream.h>

#include "pdffuzz_quiet.h"

#include <cstdint>
#include <optional>

namespace {

constexpr size_t c_nMaxInput = 1 << 20;
// The work of one extraction: small, so that a run stays fast whatever the input.
constexpr int64_t c_nWorkBound = 2'000'000;

// Keeps none of the text: a run may still be preceded by c_nMaxCells spaces.
class CDiscardingSink : public RUV::CMemoryStream {
protected:
    uint64_t OnWrite(unsigned char const*, uint64_t nCount) override { return nCount; }
};

void Extract(PDF::CDocument& document, int nMode, uint8_t const* header)
{
    RUV::CObjectPtr<CDiscardingSink> const pTarget(new CDiscardingSink());
    {
        RUV::CObjectPtr<RUV::CTextOutputStream> const pOut(new RUV::CTextOutputStream(
            pTarget.get(), RUV::CTextStream::eEncodingUTF8, false, RUV::CTextStream::eLineEndingCRLF));
        PDF::CTextExtractTraverser traverser(&document, pOut);
        uint8_t const flags = header[0];
        traverser.SetPageRange((flags >> 4) & 3, (flags & 0x80) ? 3 : 1 << 20);
        traverser.SetMode(nMode);
        traverser.SetRotateToPageOrientation((flags & 1) == 0);
        traverser.SetMapSymbols((flags & 2) != 0);
        traverser.SetGuessUnicode((flags & 4) == 0);
        traverser.SetExpandLigatures((flags & 8) != 0);
        traverser.SetTolerance((header[1] - 16) * 0.5);
        traverser.SetAdvanceWidth((header[2] - 32) * 0.25);
        if (header[3] == 1)
            traverser.SetLineHeight(1e-9);
        else if (header[3] != 0)
            traverser.SetLineHeight((header[3] - 64) * 0.25);
        traverser.SetSpaceFactor(((flags >> 6) & 1) * 0.5 + 0.3);
        traverser.SetWorkLimit(c_nWorkBound);
        traverser.Traverse();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size < 4 || size > c_nMaxInput)
        return 0;
    pdffuzz::CQuietHandler handler;
    PDF::CDocument document(&handler);
    PDF::CByteStreamPtr const pInput(new RUV::CMemoryStream(data + 4, static_cast<unsigned long>(size - 4)));
    if (!document.Open(pInput.get(), PDF::CTextString(""), false))
        return 0;
    Extract(document, 0, data);
    Extract(document, 1, data);
    (void)document.Close();
    return 0;
}
