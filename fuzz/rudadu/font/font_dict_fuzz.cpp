// Font objects over a font dictionary parsed from arbitrary data: creation (kind, cache),
// the base-font names, the symbolic test, the nearest standard font, the encoding, the
// widths, the space widths, the ToUnicode map and the descriptor's metrics.
//
// The first byte chooses whether the dictionary is indirect and whether it holds itself;
// the rest is PostScript whose first dictionary is the font dictionary.
#include <rudadu/document/pdfdoc.h>
#include <rudadu/font/pdfencoding.h>
#include <rudadu/font/pdffont.h>
#include <rudadu/syntax/pdfobject.h>
#include <rudadu/document/pdfvaluetypes.h>
#include <rudadu/fontfile/psparser.h>

#include <duzuru/core/ruvstream.h>

#include "pdffuzz_quiet.h"
#include "psdictcapture.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace {

void Check(bool bCondition)
{
    if (!bCondition)
        std::abort();
}

void Exercise(PDF::CFont* pFont)
{
    char sz[64];
    pFont->GetFontName(sz, sizeof sz);
    pFont->GetFontNameUTF8(sz, sizeof sz);
    pFont->GetFontName(sz, 3);
    Check(pFont->GetBaseFont() != nullptr);
    Check(pFont->_GetBaseFont() != nullptr);
    pFont->IsSymbolic();
    Check(pFont->GetNearestStandardFont() != nullptr);
    pFont->GetType();
    pFont->GetCIDCount();
    // Single-byte encodings name every code; CMap encodings name none.
    if (PDF::CEncoding* pEncoding = pFont->GetEncoding())
        for (int c = 0; c < 256; ++c)
            Check((pEncoding->Decode(c) != nullptr) == (pEncoding->GetEncoding() != nullptr));
    for (int c = 0; c < 256; ++c)
        pFont->GetW0(c);
    pFont->GetSpaceWidth();
    pFont->GetLegacySpaceWidth();
    if (PDF::IToUnicode* pMap = pFont->GetToUnicode()) {
        unsigned short units[12];
        for (int c = 0; c < 256; ++c)
            Check(pMap->GetUnicodes(static_cast<unsigned short>(c), units, 12) <= 12);
    }
    if (PDF::CFontDescriptor* pDescriptor = pFont->GetFontDescriptor()) {
        PDF::CRect box;
        pDescriptor->GetFontBBox(box);
        pDescriptor->GetFlags();
        pDescriptor->GetMissingWidth();
        pDescriptor->GetFontFileType();
        pDescriptor->GetFontProgram(pFont);
    }
    pFont->GetFontProgram();
    pFont->GetCIDSet();
    pFont->GetToGIDMap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size == 0 || size > (1u << 16))
        return 0;
    uint8_t const options = data[0];
    RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> source = new RUV::CMemoryStream(data + 1, size - 1);
    CDictionaryCapture parser(source);
    parser.Parse();
    PDF::CObjectPtr pDictionary = parser.m_pDictionary;
    if (!pDictionary)
        return 0;

    pdffuzz::CQuietHandler handler;
    PDF::CDocument document(&handler);
    if (!document.Create(PDF::CByteStreamPtr(new RUV::CMemoryStream()), PDF::CTextString(), PDF::CTextString(), -1, 0,
                         nullptr, nullptr, PDF::CString(), false))
        return 0;
    PDF::CObjectPtr pFontObject = pDictionary;
    if (options & 1) {
        pFontObject = document.GetFile()->CreateObject(0, 0, PDF::eObjStmCategoryNone);
        for (int i = pDictionary->GetBegin(); i != pDictionary->GetEnd(); i = pDictionary->GetNext(i))
            pFontObject->AddEntry(pDictionary->GetKey(i), pDictionary->GetValue(i));
        // A dictionary that is its own descendant and descriptor.
        if (options & 2) {
            PDF::CObjectPtr pArray(new PDF::CArrayObject());
            pArray->Add(pFontObject);
            pFontObject->AddEntry("DescendantFonts", pArray);
            pFontObject->AddEntry("FontDescriptor", pFontObject);
        }
    }
    PDF::CFont* pFont = PDF::CFont::Create(&document, pFontObject);
    if (pFont) {
        Check(PDF::CFont::Create(&document, pFontObject) == pFont);
        Exercise(pFont);
    }
    if (options & 1)
        pFontObject->DeleteEntry("DescendantFonts");
    if (options & 1)
        pFontObject->DeleteEntry("FontDescriptor");
    document.Close();
    return 0;
}
