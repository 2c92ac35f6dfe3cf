// Type 3 glyphs added to font dictionaries of a file of arbitrary bytes: the first byte
// picks the glyph code (with out-of-range codes among them), the rest is the file (read
// with recovery). Every one of the first objects is taken as a font dictionary, whatever
// its FirstChar, LastChar, Widths and Differences hold, and gets two glyphs; the tables
// the creator writes back must stay within the 256 codes.
#include <rudadu/creator/pdfcreator.h>
#include <rudadu/syntax/pdffile.h>

#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvstream.h>

#include "pdffuzz_quiet.h"

#include <cstdint>
#include <cstdlib>

namespace {

unsigned short const c_szName[] = {'g', 'l', 'y', 'p', 'h', 0};
unsigned short const c_szOther[] = {'o', 't', 'h', 'e', 'r', 0};

void Check(PDF::CObjectPtr const& pFont)
{
    PDF::CObjectPtr const pFirst = pFont->GetEntry("FirstChar");
    PDF::CObjectPtr const pLast = pFont->GetEntry("LastChar");
    if (!pFirst->IsInteger() || !pLast->IsInteger())
        return;
    int const nFirst = pFirst->GetIntegerValue();
    int const nLast = pLast->GetIntegerValue();
    if (nFirst < 0 || nLast > 255 || nFirst > nLast || pFont->GetEntry("Widths")->GetSize() != nLast - nFirst + 1)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size < 2 || size > (1u << 18))
        return 0;
    static int const c_aCodes[8] = {0, 65, 255, 256, -1, 1 << 30, 128, 32};
    int const nCode = (data[0] & 8) ? c_aCodes[data[0] & 7] : data[0];
    pdffuzz::CQuietHandler handler;
    try {
        PDF::CCreator creator(&handler);
        PDF::CByteStreamPtr const pInput(new RUV::CMemoryStream(data + 1, static_cast<unsigned long>(size - 1)));
        if (!creator.Open(pInput.get(), PDF::CTextString(), false))
            return 0;
        PDF::CObjectPtr const pGlyph = creator.GetFile()->CreateObject(0, 0, PDF::eObjStmCategoryNone);
        for (int n = 1; n <= 16; ++n) {
            PDF::CObjectPtr const pObject = creator.GetFile()->GetObject(n, 0);
            if (!pObject->IsDictionary())
                continue;
            creator.AddType3Glyph(pObject, nCode, c_szName, pGlyph, 500);
            creator.AddType3Glyph(pObject, (nCode + 1) & 255, c_szOther, pGlyph, 250.5);
            Check(pObject);
        }
        PDF::CObjectPtr const pNew = creator.CreateType3Font(c_szName, PDF::CRect(0, 0, 1000, 1000),
                                                             PDF::CTransformMatrix(0.001, 0, 0, 0.001, 0, 0));
        // A new font has no widths until its first glyph.
        creator.AddType3Glyph(pNew, nCode, c_szName, pGlyph, 1);
        creator.AddType3Glyph(pNew, nCode & 255, c_szOther, pGlyph, 2);
        Check(pNew);
        (void)creator.Close();
    } catch (RUV::CError*) {
        // Out of memory: the shared error is never deleted.
    }
    return 0;
}
