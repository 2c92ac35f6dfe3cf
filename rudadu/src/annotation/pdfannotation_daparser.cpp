// The default-appearance parser: a content parser over the DA text that remembers the
// last "Tf" and, after the parse, resolves its font from the form's default resources,
// else by the standard-font short names and synonyms, Helvetica when nothing matches.
#include <rudadu/annotation/pdfapgenerator.h>

#include <rudadu/document/pdfdoc.h>
#include <rudadu/font/pdffont.h>
#include <rudadu/syntax/pdfobject.h>
#include <rudadu/tables/pdftables.h>

#include <duzuru/core/ruvcrtl.h>
#include <duzuru/core/ruvstream.h>

#include <cstring>
#include <vector>

namespace PDF {

namespace {

constexpr int c_nHelvetica = 4;

RUV::IBasicStream<unsigned char>* NewTextStream(unsigned char const* pBytes, int nLength)
{
    return new RUV::CMemoryStream(pBytes, nLength > 0 ? static_cast<unsigned long>(nLength) : 0UL);
}

// The row of a resource name of the standard fonts ("Helv", "TiBo", ...), -1 for others.
int RowOfShortName(char const* szName)
{
    for (int i = 0; i < g_nStandardFonts; ++i)
        if (g_StandardFont[i].m_szShortName && std::strcmp(g_StandardFont[i].m_szShortName, szName) == 0)
            return i;
    return -1;
}

// The row a synonym names (binary search over the sorted table, then a pass over all of
// it), -1 when none.
int RowOfSynonym(char const* szName)
{
    size_t const nUnits = ruv_a2w(nullptr, 0, szName);
    if (nUnits == 0)
        return -1;
    std::vector<unsigned short> name(nUnits + 1, 0);
    if (ruv_a2w(name.data(), name.size(), szName) == 0)
        return -1;
    int lo = 0;
    int hi = g_nStandardFontSynonyms - 1;
    while (lo <= hi) {
        int const mid = lo + (hi - lo) / 2;
        int const c = ruv_wcscmp(name.data(), g_StandardFontSynonym[mid].m_szName);
        if (c == 0)
            return g_StandardFontSynonym[mid].m_nFont;
        if (c < 0)
            hi = mid - 1;
        else
            lo = mid + 1;
    }
    for (int i = 0; i < g_nStandardFontSynonyms; ++i)
        if (ruv_wcscmp(name.data(), g_StandardFontSynonym[i].m_szName) == 0)
            return g_StandardFontSynonym[i].m_nFont;
    return -1;
}

} // namespace

CDAParser::CDAParser(CDocument* pDocument, CString const& da)
    : CContentParser(pDocument, NewTextStream(da.GetData(), da.GetLength()), CRect::Null, 0)
{
}

CDAParser::CDAParser(CDocument* pDocument, char const* szDA)
    : CContentParser(pDocument,
                     NewTextStream(reinterpret_cast<unsigned char const*>(szDA),
                                   szDA ? static_cast<int>(std::strlen(szDA)) : 0),
                     CRect::Null, 0)
{
}

CDAParser::~CDAParser() = default;

void CDAParser::OnFont(char const* szName, double dSize)
{
    m_fontName = szName ? szName : "";
    m_GraphicsState.m_dFontSize = dSize;
}

bool CDAParser::Parse()
{
    CObjectPtr pResources;
    if (m_pDocument) {
        CObjectPtr const pCatalog = m_pDocument->GetCatalog();
        CObjectPtr const pForm = pCatalog->IsDictionary() ? pCatalog->GetEntry("AcroForm") : CObjectPtr();
        CObjectPtr const pDR = pForm->IsDictionary() ? pForm->GetEntry("DR") : CObjectPtr();
        if (pDR->IsDictionary())
            pResources = pDR;
    }
    if (!pResources)
        pResources = CObjectPtr(new CDictionaryObject());
    CParserContext context(m_pDocument, pResources);
    // A string the parser stops in (an unknown operator, a stray token) does not parse.
    bool const bParsed = ParseContent(&context, true) && m_nStopCode == 0;
    CGraphicsState& gs = m_GraphicsState;
    if (!bParsed) {
        m_pStandardFont = &g_StandardFont[c_nHelvetica];
        return false;
    }

    CFont* pFont = m_fontName.empty() ? nullptr : context.m_Resources.GetFont(m_pDocument, m_fontName.c_str());
    if (pFont)
        m_pStandardFont = pFont->GetNearestStandardFont();
    if (!m_pStandardFont) {
        int nRow = c_nHelvetica;
        if (!m_fontName.empty()) {
            int n = RowOfShortName(m_fontName.c_str());
            if (n < 0)
                n = RowOfSynonym(m_fontName.c_str());
            if (n >= 0 && n < g_nStandardFonts)
                nRow = n;
        }
        m_pStandardFont = &g_StandardFont[nRow];
    }
    if (!pFont && m_pDocument)
        pFont = m_pDocument->CreateStandardFont(m_pStandardFont->m_szName, "WinAnsiEncoding");
    gs.m_pFont = pFont;
    if (pFont) {
        gs.m_bCIDFont = pFont->IsCID();
        gs.m_dFontScale = pFont->GetScale();
    }
    return true;
}

} // namespace PDF
