// The document's standard Type 1 fonts.
#include <rudadu/document/pdfdoc.h>

#include <rudadu/font/pdfencoding.h>
#include <rudadu/font/pdffont.h>
#include <rudadu/tables/pdftables.h>
#include <rudadu/document/pdfvaluetypes.h>

#include <duzuru/core/ruvcrtl.h>

#include <cstring>
#include <memory>
#include <vector>

namespace PDF {

namespace {

CObjectPtr Name(char const* sz)
{
    return CObjectPtr(new CNameObject(sz));
}

CObjectPtr Real(double d)
{
    return CObjectPtr(new CRealObject(d));
}

CObjectPtr Integer(int n)
{
    return CObjectPtr(new CIntegerObject(n));
}

// The record of a name among the standard-font synonyms (case-sensitive), or -1.
int SynonymOf(unsigned short const* szName)
{
    // A binary search: it relies on the synonym table being in ascending ruv_wcscmp order. An
    // entry out of order could make names unfindable without any error.
    int nLow = 0;
    int nHigh = g_nStandardFontSynonyms - 1;
    while (nLow <= nHigh) {
        int const nMid = (nLow + nHigh) / 2;
        int const c = ruv_wcscmp(g_StandardFontSynonym[nMid].m_szName, szName);
        if (c == 0)
            return g_StandardFontSynonym[nMid].m_nFont;
        if (c < 0)
            nLow = nMid + 1;
        else
            nHigh = nMid - 1;
    }
    return -1;
}

} // namespace

// Builds the zero-terminated key of m_mapFontsByName: Helvetica with WinAnsiEncoding gives
// "Helvetica-WinAnsiEncoding", and a null encoding leaves "Helvetica-". CreateNonEmbeddedFont uses
// the same keys in the same map, so a change here affects both lookups.
std::vector<unsigned short> CDocument::FontKey(unsigned short const* szName, char const* szEncoding)
{
    std::vector<unsigned short> key;
    if (szName)
        key.assign(szName, szName + ruv_wcslen(szName));
    key.push_back('-');
    if (szEncoding)
        for (char const* p = szEncoding; *p; ++p)
            key.push_back(static_cast<unsigned char>(*p));
    key.push_back(0);
    return key;
}

// Describes an encoding as its differences from WinAnsiEncoding. The dictionary is made on first
// use and kept in m_mapEncodings, so fonts with the same encoding name share one object. The
// result is empty without a name or a file.
CObjectPtr CDocument::GetEncodingDictionary(char const* szEncoding)
{
    if (!szEncoding || !m_pFile)
        return CObjectPtr();
    TObjStmCategory const category = m_aObjStmCategory[eKindResource];
    CObjectPtr pDictionary(dynamic_cast<CObject*>(m_mapEncodings.GetEntry(szEncoding)));
    if (!RUV::IsObjectAddress(pDictionary.get())) {
        std::unique_ptr<CEncoding> pEncoding(CEncoding::Create(szEncoding, false));
        CObjectPtr const pDifferences(new CArrayObject());
        // Not 0, so that a difference at code 1 is still preceded by its number.
        int nPrevious = -2;
        for (int nCode = 1; nCode <= 255; ++nCode) {
            char const* szGlyph = pEncoding->Decode(nCode);
            if (!szGlyph || !*szGlyph || std::strcmp(szGlyph, ".notdef") == 0)
                continue;
            // A glyph that agrees with WinAnsiEncoding needs no entry, since BaseEncoding below
            // supplies it.
            char const* szWinAnsi = CEncoding::m_winansi.Decode(nCode);
            if (szWinAnsi && std::strcmp(szWinAnsi, szGlyph) == 0)
                continue;
            // A number is written just where a run of consecutive codes begins. Differences at
            // 128, 129 and 131 become 128 /a /b 131 /c, as a reader counts up by one for each
            // name.
            if (nPrevious != nCode - 1)
                pDifferences->Add(Integer(nCode));
            pDifferences->Add(Name(szGlyph));
            nPrevious = nCode;
        }
        pDictionary = m_pFile->CreateObject(0, 0, category);
        if (RUV::IsObjectAddress(pDictionary.get())) {
            pDictionary->AddEntry("Type", Name("Encoding"));
            pDictionary->AddEntry("Differences", pDifferences);
            pDictionary->AddEntry("BaseEncoding", Name("WinAnsiEncoding"));
            m_mapEncodings.AddEntry(szEncoding, pDictionary.get());
        }
    }
    return pDictionary;
}

// Returns the font already registered for this name and encoding, or writes a new Type 1 font
// dictionary. Under some compliance settings a name found among the synonyms also gets its widths
// and a descriptor from the g_StandardFont table. A null name is treated as an empty one, and a
// null encoding leaves out the Encoding entry.
CFont* CDocument::CreateStandardFont(unsigned short const* szName, char const* szEncoding)
{
    static unsigned short const kEmpty[] = {0};
    if (!szName)
        szName = kEmpty;
    std::vector<unsigned short> const key = FontKey(szName, szEncoding);
    if (m_mapFontsByName.GetIndex(key.data()) >= 0)
        return m_mapFontsByName[key.data()];
    if (!m_pFile)
        return nullptr;

    TObjStmCategory const category = m_aObjStmCategory[eKindResource];
    CObjectPtr const pFont = m_pFile->CreateObject(0, 0, category);
    if (!RUV::IsObjectAddress(pFont.get()))
        return nullptr;
    pFont->AddEntry("Type", Name("Font"));
    pFont->AddEntry("Subtype", Name("Type1"));
    pFont->AddEntry("BaseFont", CObjectPtr(new CNameObject(szName)));

    if (szEncoding) {
        // These two names are predefined in PDF and can be written as they are; another encoding
        // has to be spelled out as a dictionary.
        if (std::strcmp(szEncoding, "WinAnsiEncoding") == 0 || std::strcmp(szEncoding, "MacRomanEncoding") == 0) {
            pFont->AddEntry("Encoding", Name(szEncoding));
        } else {
            CObjectPtr const pDictionary = GetEncodingDictionary(szEncoding);
            if (RUV::IsObjectAddress(pDictionary.get()))
                pFont->AddEntry("Encoding", pDictionary);
        }
    }

    // The font object is created before the widths are written because the code below reads the
    // encoding and the widths back from it.
    CFont* pResult = CFont::Create(this, pFont);

    // GetCompliance is read just below, so the level has to be determined first.
    if (!m_bComplianceDetermined)
        DetermineCompliance();
    int const nStandard = *szName && pResult && m_compliance.GetCompliance() > 0x1FFF ? SynonymOf(szName) : -1;
    if (nStandard >= 0) {
        CStandardFont const& r = g_StandardFont[nStandard];
        CEncoding* pEncoding = pResult->GetEncoding();
        double const* pWidths = pResult->GetWidths();
        int const nCount = pResult->GetCIDCount();
        int nFirst = 0;
        int nLast = 0;
        bool bAny = false;
        // Finds the first and last code that have a glyph name. Staying below both nCount and 256
        // also bounds the indexes later used on pWidths. With no named code both ends remain 0 and
        // Widths gets a single element.
        for (int nCode = 1; pEncoding && nCode < nCount && nCode < 256; ++nCode) {
            char const* szGlyph = pEncoding->Decode(nCode);
            if (!szGlyph || !*szGlyph)
                continue;
            if (!bAny)
                nFirst = nCode;
            nLast = nCode;
            bAny = true;
        }
        pFont->AddEntry("FirstChar", Integer(nFirst));
        pFont->AddEntry("LastChar", Integer(nLast));
        CObjectPtr const pArray(new CArrayObject());
        // Codes without a glyph inside the span are written too, because Widths needs LastChar -
        // FirstChar + 1 elements: 32 to 126 makes 95.
        for (int nCode = nFirst; nCode <= nLast; ++nCode)
            pArray->Add(Real(pWidths ? pWidths[nCode] : 0));
        pFont->AddEntry("Widths", pArray);
        CObjectPtr const pDescriptor = m_pFile->CreateObject(0, 0, category);
        if (RUV::IsObjectAddress(pDescriptor.get())) {
            pDescriptor->AddEntry("Type", Name("FontDescriptor"));
            pDescriptor->AddEntry("FontName", CObjectPtr(new CNameObject(szName)));
            pDescriptor->AddEntry("FontWeight", Integer(r.m_nWeight));
            pDescriptor->AddEntry("Flags", Integer(r.m_nFlags));
            pDescriptor->AddEntry("FontBBox", CObjectPtr(CRect(r.m_dBBox[0], r.m_dBBox[1], r.m_dBBox[2], r.m_dBBox[3])));
            pDescriptor->AddEntry("ItalicAngle", Real(r.m_dItalicAngle));
            pDescriptor->AddEntry("Ascent", Real(r.m_dAscent));
            pDescriptor->AddEntry("Descent", Real(r.m_dDescent));
            pDescriptor->AddEntry("CapHeight", Real(r.m_dCapHeight));
            pDescriptor->AddEntry("StemV", Real(r.m_dStemV));
            pDescriptor->AddEntry("MissingWidth", Real(pWidths ? pWidths[0] : 0));
            pFont->AddEntry("FontDescriptor", pDescriptor);
        }
    }
    m_mapFontsByName.AddEntry(key.data(), pResult);
    return pResult;
}

CFont* CDocument::GetDefaultFont()
{
    // Kept after the first success; while it is null, each call tries again.
    if (!m_pDefaultFont) {
        static unsigned short const kHelvetica[] = {'H', 'e', 'l', 'v', 'e', 't', 'i', 'c', 'a', 0};
        m_pDefaultFont = CreateStandardFont(kHelvetica, "WinAnsiEncoding");
    }
    return m_pDefaultFont;
}

} // namespace PDF
