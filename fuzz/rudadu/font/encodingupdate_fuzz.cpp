// Encoding-update INI files on arbitrary bytes: the number reader over the bytes taken
// as UTF-16, then the bytes as an update file for a document with a simple font (with
// and without ToUnicode) and an Identity-H font.
#include <rudadu/document/pdfdoc.h>
#include <rudadu/font/pdfencoding.h>
#include <rudadu/font/pdffont.h>
#include <rudadu/syntax/pdfobject.h>
#include <rudadu/document/pdfvaluetypes.h>

#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvstream.h>

#include "pdffuzz_quiet.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

// Wraps the new object at once, so no caller handles a bare pointer.
PDF::CObjectPtr Name(char const* sz)
{
    return PDF::CObjectPtr(new PDF::CNameObject(sz));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* pData, size_t nSize)
{
    if (nSize > (1u << 16))
        return 0;
    // The reader always moves forward and stops at the terminator.
    std::vector<unsigned short> units(nSize / 2 + 1, 0);
    // Little-endian pairs; an odd last byte is dropped. Five bytes make three units, two filled
    // and the last left 0 as the terminator.
    for (size_t i = 0; i + 1 < nSize; i += 2)
        units[i / 2] = static_cast<unsigned short>(pData[i] | (pData[i + 1] << 8));
    unsigned short const* p = units.data();
    // Points at the terminator itself, not past it, so the reader may stop on it but must not step
    // over it.
    unsigned short const* const pEnd = units.data() + units.size() - 1;
    while (p < pEnd) {
        unsigned short const* const pBefore = p;
        PDF::parseInt(p);
        if (p < pBefore || p > pEnd)
            std::abort();
        // The reader stays put where no number starts. Stepping over that unit keeps the loop
        // moving to its end.
        if (p == pBefore)
            ++p;
    }

    pdffuzz::CQuietHandler handler;
    PDF::CDocument document(&handler);
    // The document lives wholly in memory, so a run leaves no file behind.
    if (!document.Create(PDF::CByteStreamPtr(new RUV::CMemoryStream()), PDF::CTextString(), PDF::CTextString(), -1, 0,
                         nullptr, nullptr, PDF::CString(), false))
        return 0;
    for (char const* szBase : {"Helvetica", "ABCDEF+Courier"}) {
        PDF::CObjectPtr const pFont = document.GetFile()->CreateObject(0, 0, PDF::eObjStmCategoryNone);
        pFont->AddEntry("Type", Name("Font"));
        pFont->AddEntry("Subtype", Name("Type1"));
        pFont->AddEntry("BaseFont", Name(szBase));
        pFont->AddEntry("Encoding", Name("WinAnsiEncoding"));
        // The entries must be in place before this call. The result can be dropped because the
        // document remembers the font: a second Create for the same object returns the same
        // pointer, which font_dict_fuzz.cpp checks.
        PDF::CFont::Create(&document, pFont);
    }
    PDF::CObjectPtr const pDesc = document.GetFile()->CreateObject(0, 0, PDF::eObjStmCategoryNone);
    pDesc->AddEntry("Type", Name("Font"));
    pDesc->AddEntry("Subtype", Name("CIDFontType2"));
    pDesc->AddEntry("BaseFont", Name("Arial"));
    PDF::CObjectPtr const pType0 = document.GetFile()->CreateObject(0, 0, PDF::eObjStmCategoryNone);
    pType0->AddEntry("Type", Name("Font"));
    pType0->AddEntry("Subtype", Name("Type0"));
    pType0->AddEntry("BaseFont", Name("Arial"));
    pType0->AddEntry("Encoding", Name("Identity-H"));
    // DescendantFonts has to be an array even for a single descendant.
    PDF::CObjectPtr const pArray(new PDF::CArrayObject());
    pArray->Add(pDesc);
    pType0->AddEntry("DescendantFonts", pArray);
    PDF::CFont::Create(&document, pType0);

    // The update file is the whole input as raw bytes, including an odd last byte that the number
    // reader above did not see.
    PDF::CByteStreamPtr const pStream(new RUV::CMemoryStream(pData, static_cast<unsigned long>(nSize)));
    // Runs last because it works on the fonts created above. Arbitrary bytes are seldom a valid
    // update file, so the outcome is not checked; the call only has to return.
    document.UpdateEncodings(pStream.get());
    return 0;
}
