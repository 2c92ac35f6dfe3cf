// Type 3 fonts built glyph by glyph: the caller draws each glyph into a content stream,
// the creator files it under its code and name and keeps the encoding's Differences,
// the Widths and the code range in step with the glyphs added so far.
#include <rudadu/creator/pdfcreator.h>

#include <duzuru/core/ruvcrtl.h>
#include <duzuru/core/ruvlog.h>

#include <cstdint>

namespace PDF {

namespace {

constexpr int kCodes = 256;

bool IsCode(int64_t nCode) noexcept
{
    return nCode >= 0 && nCode < kCodes;
}

// The glyph name as UTF-8, cut at 127 bytes without splitting a character.
bool GlyphName(unsigned short const* szName, char (&szUTF8)[128])
{
    szUTF8[0] = 0;
    if (!szName || !*szName)
        return false;
    unsigned short const* p = szName;
    char* pOut = szUTF8;
    char* const pEnd = szUTF8 + 127;
    while (*p) {
        unsigned int cp = *p++;
        if (cp >= 0xD800 && cp < 0xDC00 && *p >= 0xDC00 && *p < 0xE000)
            cp = 0x10000 + ((cp - 0xD800) << 10) + (*p++ - 0xDC00);
        char buffer[4];
        char* const pNext = ::UTF32_to_UTF8_char(buffer, buffer + sizeof buffer, cp);
        if (!pNext || pNext == buffer)
            continue;
        if (pNext - buffer > pEnd - pOut)
            break;
        for (char const* q = buffer; q < pNext; ++q)
            *pOut++ = *q;
    }
    *pOut = 0;
    return pOut != szUTF8;
}

} // namespace

CObjectPtr CCreator::CreateType3Font(unsigned short const* szName, CRect const& box, CTransformMatrix const& matrix)
{
    if (!GetFile())
        return CObjectPtr();
    CObjectPtr const pFont = GetFile()->CreateObject(0, 0, GetObjStmCategory(eKindResource));
    if (!RUV::IsObjectAddress(pFont.get()))
        return CObjectPtr();
    char szBaseFont[128];
    GlyphName(szName, szBaseFont);
    pFont->AddEntry("Type", CObjectPtr(new CNameObject("Font")));
    pFont->AddEntry("Subtype", CObjectPtr(new CNameObject("Type3")));
    pFont->AddEntry("BaseFont", CObjectPtr(new CNameObject(szBaseFont)));
    pFont->AddEntry("FontBBox", static_cast<CObjectPtr>(box));
    pFont->AddEntry("FontMatrix", static_cast<CObjectPtr>(matrix));
    pFont->AddEntry("CharProcs", CObjectPtr(new CDictionaryObject()));
    CObjectPtr const pEncoding(new CDictionaryObject());
    pEncoding->AddEntry("Type", CObjectPtr(new CNameObject("Encoding")));
    pEncoding->AddEntry("Differences", CObjectPtr(new CArrayObject()));
    pFont->AddEntry("Encoding", pEncoding);
    pFont->AddEntry("FirstChar", CObjectPtr(new CIntegerObject(0)));
    pFont->AddEntry("LastChar", CObjectPtr(new CIntegerObject(kCodes - 1)));
    pFont->AddEntry("Widths", CObjectPtr(new CArrayObject()));
    return pFont;
}

void CCreator::AddType3Glyph(CObjectPtr const& pFont, int nCode, unsigned short const* szName,
                             CObjectPtr const& pGlyph, double dWidth)
{
    // A code beyond the 256 slots would write outside the tables below.
    if (!IsCode(nCode)) {
        RUV_LOG_ERROR("Type 3 glyph code {} is not a single byte: glyph not added.", nCode);
        return;
    }
    char szGlyph[128];
    if (!RUV::IsObjectAddress(pFont.get()) || !GlyphName(szName, szGlyph)) {
        RUV_LOG_ERROR("Type 3 glyph {} has no font or no name: glyph not added.", nCode);
        return;
    }

    CObjectPtr pCharProcs = pFont->GetEntry("CharProcs");
    if (!pCharProcs->IsDictionary()) {
        pCharProcs = CObjectPtr(new CDictionaryObject());
        pFont->AddEntry("CharProcs", pCharProcs);
    }
    pCharProcs->AddEntry(szGlyph, pGlyph);

    // The names by code; a Differences array from elsewhere may hold any integers.
    CObjectPtr pEncoding = pFont->GetEntry("Encoding");
    if (!pEncoding->IsDictionary()) {
        pEncoding = CObjectPtr(new CDictionaryObject());
        pEncoding->AddEntry("Type", CObjectPtr(new CNameObject("Encoding")));
        pFont->AddEntry("Encoding", pEncoding);
    }
    CObjectPtr pDifferences = pEncoding->GetEntry("Differences");
    if (!pDifferences->IsArray()) {
        pDifferences = CObjectPtr(new CArrayObject());
        pEncoding->AddEntry("Differences", pDifferences);
    }
    CObjectPtr aNames[kCodes];
    int64_t nCurrent = 0;
    int const nDifferences = pDifferences->GetSize();
    for (int i = 0; i < nDifferences; ++i) {
        CObjectPtr const pElement = pDifferences->GetAt(i);
        if (pElement->IsInteger()) {
            nCurrent = pElement->Tell();
        } else if (pElement->IsName()) {
            // A name below 0 has no slot but still takes its place in the run; above
            // 255 nothing follows that could be stored.
            if (nCurrent >= kCodes)
                continue;
            if (IsCode(nCurrent))
                aNames[nCurrent] = pElement;
            ++nCurrent;
        }
    }
    aNames[nCode] = CObjectPtr(new CNameObject(szGlyph));
    pDifferences->SetSize(0);
    for (int c = 0; c < kCodes; ++c) {
        if (!RUV::IsObjectAddress(aNames[c].get()))
            continue;
        if (c == 0 || !RUV::IsObjectAddress(aNames[c - 1].get()))
            pDifferences->Add(CObjectPtr(new CIntegerObject(c)));
        pDifferences->Add(aNames[c]);
    }

    // The widths by code; slots of a range reaching outside 0 to 255 are passed over.
    CObjectPtr const pFirst = pFont->GetEntry("FirstChar");
    CObjectPtr const pLast = pFont->GetEntry("LastChar");
    int64_t const nFirst = pFirst->IsInteger() ? pFirst->Tell() : 0;
    int64_t const nLast = pLast->IsInteger() ? pLast->Tell() : kCodes - 1;
    CObjectPtr aWidths[kCodes];
    CObjectPtr const pWidths = pFont->GetEntry("Widths");
    int const nWidths = pWidths->IsArray() ? pWidths->GetSize() : 0;
    for (int64_t i = 0; i < nWidths && i <= nLast - nFirst; ++i) {
        if (IsCode(nFirst + i))
            aWidths[nFirst + i] = pWidths->GetAt(static_cast<int>(i));
    }
    aWidths[nCode] = CObjectPtr(new CRealObject(dWidth));

    // The range is only ever widened, and stays within the 256 codes.
    int const nNewFirst = static_cast<int>(nFirst < nCode ? (nFirst < 0 ? 0 : nFirst) : nCode);
    int const nNewLast = static_cast<int>(nLast > nCode ? (nLast >= kCodes ? kCodes - 1 : nLast) : nCode);
    CObjectPtr const pNewWidths(new CArrayObject());
    for (int c = nNewFirst; c <= nNewLast; ++c)
        pNewWidths->Add(RUV::IsObjectAddress(aWidths[c].get()) ? aWidths[c] : CObjectPtr(new CRealObject(0.0)));
    pFont->AddEntry("Widths", pNewWidths);
    pFont->AddEntry("FirstChar", CObjectPtr(new CIntegerObject(nNewFirst)));
    pFont->AddEntry("LastChar", CObjectPtr(new CIntegerObject(nNewLast)));
}

} // namespace PDF
