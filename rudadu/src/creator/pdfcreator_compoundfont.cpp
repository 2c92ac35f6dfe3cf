// The creator's compound font: sub-fonts made on demand over the main font's program,
// simple ones from the code-page tables, Type 0 ones through the embedded-font factory,
// and the simple ones finished and written when the document is.
#include <rudadu/creator/pdfcreatorcompoundfont.h>

#include <rudadu/creator/pdfcreator.h>
#include <rudadu/font/pdfencoding.h>
#include <rudadu/font/pdffont.h>
#include <rudadu/fontprog/pdffontprogram.h>
#include <rudadu/syntax/pdffile.h>
#include <rudadu/tables/pdftables.h>

#include <duzuru/core/ruvlog.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace PDF {

namespace {

constexpr int kCodes = 256;
constexpr int kFirstCode = 32;

// The simple sub-fonts' tables by key; 1252 is the main font's and has none.
uint16_t const* TableOf(int nKey) noexcept
{
    switch (nKey) {
    case 874: return g_iCP874;
    case 1250: return g_iCP1250;
    case 1251: return g_iCP1251;
    case 1253: return g_iCP1253;
    case 1254: return g_iCP1254;
    case 1255: return g_iCP1255;
    case 1256: return g_iCP1256;
    case 1257: return g_iCP1257;
    case -1: return g_iStdSymbolsEncoding;
    default: return nullptr;
    }
}

// The predefined Unicode CMaps of the CJK code pages; null for the other keys.
char const* CMapOf(int nKey) noexcept
{
    switch (nKey) {
    case 932: return "UniJIS-UCS2-H";
    case 936: return "UniGB-UCS2-H";
    case 949: return "UniKS-UCS2-H";
    case 950: return "UniCNS-UCS2-H";
    default: return nullptr;
    }
}

bool IsPDFA1(CCompliance const& compliance) noexcept
{
    return compliance.IsPDFA() && compliance.GetPDFAPart() == 1;
}

bool HasName(char const* sz) noexcept
{
    return sz && *sz && std::strcmp(sz, ".notdef") != 0;
}

} // namespace

CCreatorCompoundFont::CCreatorCompoundFont(CFont* pMainFont, int nKey, RUV::IBasicStream<unsigned char>* pFontFile,
                                           unsigned short const* szName, CFontProgram* pProgram, bool bOwnsProgram)
    : m_pFontFile(pFontFile), m_pMainFont(pMainFont), m_pProgram(pProgram), m_bOwnsProgram(bOwnsProgram)
{
    if (szName) {
        for (unsigned short const* p = szName; *p; ++p)
            m_name.push_back(*p);
        m_name.push_back(0);
    }
    if (m_pMainFont) {
        m_pMainFont->SetCompoundKey(nKey);
        m_fonts[nKey] = m_pMainFont;
        m_pMainFont->SetCompoundFont(this);
        if (CDocument* const pDocument = m_pMainFont->GetDocument())
            m_compliance = pDocument->GetCompliance();
    }
    uint32_t ranges[2] = {0, 0};
    m_nCodePageBits = m_pProgram && m_pProgram->OnGetCpr(ranges) ? ranges[0] : 0xFFFFFFFF;
}

CCreatorCompoundFont::~CCreatorCompoundFont()
{
    if (m_bOwnsProgram)
        delete m_pProgram;
}

CFont* CCreatorCompoundFont::GetFont(int nCodePage)
{
    auto const found = m_fonts.find(nCodePage);
    if (found != m_fonts.end())
        return found->second;
    int nKey = nCodePage;
    uint16_t const* const pTable = TableOf(nKey);
    char const* szCMap = CMapOf(nKey);
    bool bIdentity = false;
    if (!pTable && !szCMap) {
        nKey = 0;
        szCMap = "Identity-H";
        bIdentity = true;
    }
    CCreator* const pCreator = m_pMainFont ? dynamic_cast<CCreator*>(m_pMainFont->GetDocument()) : nullptr;
    if (!pCreator)
        return nullptr;

    CFont* pFont = nullptr;
    if (pTable) {
        pFont = CreateSimpleFont(*pCreator, pTable);
    } else {
        if (!m_pFontFile.IsValid())
            return nullptr;
        if (IsPDFA1(m_compliance) && !bIdentity) {
            nKey = 0;
            szCMap = "Identity-H";
            bIdentity = true;
        }
        // Every other key is served by the one Identity-H font: a second one would show
        // the same glyphs under another name.
        if (nKey != nCodePage) {
            auto const identity = m_fonts.find(nKey);
            if (identity != m_fonts.end())
                return identity->second;
        }
        pFont = CreateType0Font(*pCreator, szCMap, bIdentity);
    }
    if (!pFont)
        return nullptr;
    pFont->SetCompoundKey(nKey);
    pFont->SetCompoundFont(this);
    m_fonts[nKey] = pFont;
    return pFont;
}

CFont* CCreatorCompoundFont::CreateSimpleFont(CCreator& creator, uint16_t const* pTable)
{
    CFile* const pFile = creator.GetFile();
    CObjectPtr const& pMain = *m_pMainFont;
    if (!m_pProgram || !pFile || !RUV::IsObjectAddress(pMain.get()))
        return nullptr;
    char const* names[kCodes];
    for (int c = 0; c < kCodes; ++c)
        names[c] = g_szGlyph[pTable[c] < g_nGlyphs ? pTable[c] : 0];

    // The program answers with the map of the last request: an earlier one is stale.
    std::free(m_pProgram->m_pCIDToGIDMap);
    m_pProgram->m_pCIDToGIDMap = nullptr;
    m_pProgram->m_nCIDToGIDMap = 0;
    double const* const pWidths = m_pProgram->OnGetWidths();
    int const nGlyphs = m_pProgram->OnGetGlyphCount();
    uint16_t* pToGlyph = nullptr;
    if (m_pProgram->OnGetCIDToGIDMap(kCodes, false, names)) {
        pToGlyph = m_pProgram->m_pCIDToGIDMap;
        if (m_pProgram->m_nCIDToGIDMap != 0 && m_pProgram->m_nCIDToGIDMap < kCodes)
            pToGlyph = nullptr;
    }
    uint16_t* const pTaken = m_pProgram->m_pCIDToGIDMap;
    m_pProgram->m_pCIDToGIDMap = nullptr;
    m_pProgram->m_nCIDToGIDMap = 0;

    CObjectPtr const pDifferences(new CArrayObject());
    CObjectPtr const pWidthArray(new CArrayObject());
    int nPrevious = -2;
    for (int c = kFirstCode; c < kCodes; ++c) {
        char const* const szName = names[c];
        if (HasName(szName)) {
            char const* const szWinAnsi = CEncoding::m_winansi.Decode(c);
            if (std::strcmp(szName, HasName(szWinAnsi) ? szWinAnsi : ".notdef") != 0) {
                if (c != nPrevious + 1)
                    pDifferences->Add(CObjectPtr(new CIntegerObject(c)));
                pDifferences->Add(CObjectPtr(new CNameObject(szName)));
                nPrevious = c;
            }
        }
        int const g = pToGlyph ? pToGlyph[c] : 0;
        int nWidth = 0;
        if (g >= 1 && g <= 0xFFFE && pWidths && g < nGlyphs)
            nWidth = static_cast<int>(0.5 + pWidths[g]);
        pWidthArray->Add(CObjectPtr(new CIntegerObject(nWidth)));
    }
    std::free(pTaken);

    CObjectPtr const pEncoding(new CDictionaryObject());
    pEncoding->AddEntry("Type", CObjectPtr(new CNameObject("Encoding")));
    pEncoding->AddEntry("BaseEncoding", CObjectPtr(new CNameObject("WinAnsiEncoding")));
    pEncoding->AddEntry("Differences", pDifferences);

    CObjectPtr const pDictionary = pFile->CreateObject(0, 0, creator.GetObjStmCategory(CDocument::eKindResource));
    if (!RUV::IsObjectAddress(pDictionary.get()))
        return nullptr;
    // The sub-font shares the main font's descriptor, and with it the font file: its
    // kind follows the main font's, which matches that program. Only a main font
    // without a kind falls back to the kind the compliance suggests.
    CObjectPtr const pMainSubtype = pMain->GetEntry("Subtype");
    char const* szSubtype = pMainSubtype->IsName() ? pMainSubtype->GetName() : nullptr;
    if (!szSubtype || (std::strcmp(szSubtype, "TrueType") != 0 && std::strcmp(szSubtype, "Type1") != 0))
        szSubtype = IsPDFA1(m_compliance) ? "Type1" : "TrueType";
    pDictionary->AddEntry("Type", CObjectPtr(new CNameObject("Font")));
    pDictionary->AddEntry("Subtype", CObjectPtr(new CNameObject(szSubtype)));
    pDictionary->AddEntry("BaseFont", pMain->GetEntry("BaseFont"));
    pDictionary->AddEntry("FirstChar", CObjectPtr(new CIntegerObject(kFirstCode)));
    pDictionary->AddEntry("LastChar", CObjectPtr(new CIntegerObject(kCodes - 1)));
    pDictionary->AddEntry("Widths", pWidthArray);
    pDictionary->AddEntry("FontDescriptor", pMain->GetEntry("FontDescriptor"));
    pDictionary->AddEntry("Encoding", pEncoding);

    CFont* const pFont = CFont::Create(&creator, pDictionary);
    // One font file, one program: the glyphs text marks through any sub-font reach the
    // one subset written into the shared font file. The font layer keeps a file per
    // encoding otherwise, each with its own program and glyph set.
    CFontDescriptor* const pDescriptor = pFont ? pFont->GetFontDescriptor() : nullptr;
    if (CFontFile* const pMainFile = pDescriptor ? m_pMainFont->GetFontFile() : nullptr)
        pDescriptor->SetFontFile(pMainFile);
    if (pFont && std::strcmp(szSubtype, "TrueType") == 0 && pFont->GetEncoding()) {
        // A TrueType font's text is found through its cmap, not its glyph names.
        CObjectPtr const pToUnicode = pFile->CreateObject(0, 0, eObjStmCategoryNone);
        CToUnicode* const pMap = pFont->CreateToUnicode();
        bool bWritten = false;
        if (RUV::IsObjectAddress(pToUnicode.get()) && pMap) {
            CByteStreamPtr const pEncoder = pToUnicode->GetEncodeFilter("FlateDecode", CObjectPtr());
            // Releasing the encoder completes the compressed data.
            if (pEncoder.IsValid())
                bWritten = pMap->WriteToUnicode(pEncoder.get(), pFont->GetBaseFont(), nullptr, kCodes, true);
        }
        if (bWritten)
            pDictionary->AddEntry("ToUnicode", pToUnicode);
        else
            RUV_LOG_ERROR("No ToUnicode map for a sub-font of {}.", m_pMainFont->_GetBaseFont());
    }
    // A locked main font is finished with the document; so is the sub-font then.
    if (pMain->IsLocked())
        pDictionary->Lock();
    else
        pDictionary->Store(true);
    return pFont;
}

// Type 0 sub-fonts come from the creator's embedded-font factory: the font file and
// name, the CMap, subset, embedded for Identity-H.
CFont* CCreatorCompoundFont::CreateType0Font(CCreator& creator, char const* szCMap, bool bIdentity)
{
    return creator.CreateEmbeddedFont(FontFile(), FontName(), szCMap, true, bIdentity);
}

bool CCreatorCompoundFont::UnlockAndStore()
{
    CCreator* const pCreator = m_pMainFont ? dynamic_cast<CCreator*>(m_pMainFont->GetDocument()) : nullptr;
    if (!pCreator)
        return true;
    bool bResult = true;
    std::vector<CFont*> unfinished;
    for (auto const& [nKey, pFont] : m_fonts) {
        if (!pFont || pFont->IsCID())
            continue;
        CObjectPtr const& pDictionary = *pFont;
        if (!RUV::IsObjectAddress(pDictionary.get()) || !pDictionary->IsLocked())
            continue;
        if (!pCreator->FinalizeSimpleFont(pFont)) {
            unfinished.push_back(pFont);
            continue;
        }
        pDictionary->Unlock();
        // Text refers to every sub-font: one that cannot be written does not keep the
        // others from the file.
        if (!pDictionary->Store(true)) {
            RUV_LOG_ERROR("The sub-font {} of code page {} could not be written.", pFont->_GetBaseFont(), nKey);
            bResult = false;
        }
    }
    // A sub-font without a code in use may still be named by a page's resources (the
    // text generator selects the main font before it finds where the text goes): it is
    // written as it stands, after the others wrote the shared program.
    for (CFont* const pFont : unfinished) {
        // Reported by the creator already.
        if (!pCreator->StoreUnfinishedFont(pFont))
            bResult = false;
    }
    return bResult;
}

} // namespace PDF
