// Font substitution: the installed font that stands in for a PDF font without an embedded
// program. Names come first (configured replacements, the standard-font synonyms,
// configured aliases, style suffixes, the standard fonts' substitutes), then the code
// pages of a CJK character collection, and last the lowest characteristic penalty.
// Between the last two sits the instance of a built-in multiple-master font shaped like
// the missing font; the library carries no multiple-master data, so that step finds
// nothing and the penalty decides.
#include <rudadu/fontfile/cff.h>
#include <rudadu/font/pdfencoding.h>
#include <rudadu/font/pdffont.h>
#include <rudadu/font/pdfinstalledfonts.h>
#include <rudadu/syntax/pdflibrary.h>
#include <rudadu/tables/pdftables.h>

#include <duzuru/core/ruvbufferedstream.h>
#include <duzuru/core/ruvcrtl.h>
#include <duzuru/system/ruvinifile.h>
#include <duzuru/core/ruvlog.h>
#include <duzuru/core/ruvstream.h>
#include <duzuru/core/ruvthread.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace PDF {

// No multiple-master fonts are carried yet: the instance step falls through until data
// is supplied here.
unsigned char const* g_mm_zx = nullptr;
size_t g_mm_zx_size = 0;
unsigned char const* g_mm_zy = nullptr;
size_t g_mm_zy_size = 0;

namespace {

constexpr size_t kMaxWorkingName = 255;

std::u16string WithoutSpaces(unsigned short const* sz, size_t nMax)
{
    std::u16string text;
    for (; sz && *sz && text.size() < nMax; ++sz) {
        if (*sz != ' ')
            text.push_back(static_cast<char16_t>(*sz));
    }
    return text;
}

unsigned short const* Units(std::u16string const& s)
{
    return reinterpret_cast<unsigned short const*>(s.c_str());
}

bool StartsWith(std::u16string const& s, char16_t const* szPrefix)
{
    return s.rfind(szPrefix, 0) == 0;
}

std::string Utf8(std::u16string const& s)
{
    auto const* p = reinterpret_cast<unsigned short const*>(s.data());
    auto const* const pEnd = p + s.size();
    std::string out;
    while (p < pEnd) {
        unsigned int c = 0;
        p = UTF16_to_UTF32_char(&c, p, pEnd);
        // A lone surrogate shows as the replacement character rather than losing the name.
        if (c == RUV_UTF_INVALID)
            c = 0xFFFD;
        char sz[4];
        out.append(sz, UTF32_to_UTF8_char(sz, sz + sizeof sz, c));
    }
    return out;
}

// The value of a font configuration entry with its spaces removed; false when the
// section or the entry is missing.
bool IniValue(char16_t const* szSection, std::u16string const& key, std::u16string& value)
{
    RUV::CIniFile* pIni = CLibrary::GetInstance()->GetFontsIni();
    if (!pIni)
        return false;
    RUV::CIniFile::CSection const* pSection =
        static_cast<RUV::CIniFile const*>(pIni)->GetSection(reinterpret_cast<unsigned short const*>(szSection));
    unsigned short const* szValue = pSection ? pSection->GetValue(Units(key)) : nullptr;
    if (!szValue)
        return false;
    value = WithoutSpaces(szValue, kMaxWorkingName);
    return true;
}

// The well-known fonts of each script, in the order they are preferred.
struct SCodePageGroup {
    uint32_t nBits;
    char16_t const* names[7];
};

SCodePageGroup const g_codePageGroups[] = {
    {0x400000, {u"Symbol"}},
    {0x800000, {u"ZapfDingbats"}},
    {0x20000,
     {u"MSMincho", u"MSPMincho", u"MSGothic", u"MSPGothic", u"NotoSansCJKjp-Regular", u"NotoSerifCJKjp-Regular"}},
    {0x280000,
     {u"Batang", u"BatangChe", u"ArialUnicodeMS", u"MalgunGothic", u"NotoSansCJKkr-Regular", u"NotoSerifCJKkr-Regular"}},
    {0x40000, {u"SimSun", u"NSimsun", u"NotoSansCJKsc-Regular", u"NotoSerifCJKsc-Regular"}},
    {0x100000,
     {u"MingLiU", u"PMingLiU", u"ArialUnicodeMS", u"MicrosoftJhengHei", u"NotoSansCJKtc-Regular",
      u"NotoSerifCJKtc-Regular"}},
    {0x10000, {u"AngsanaNew", u"AngsanaUPC", u"NotoSansThai-Regular", u"NotoSerifThai-Regular"}},
    {0x9C, {u"Sylfaen"}},
    {0x2C, {u"LucidaSansUnicode"}},
    {0xC, {u"NotoSans-Regular", u"NotoSerif-Regular"}},
};

// Standard-font rows by Italic + 2 Bold + 4 Serif + 8 FixedPitch.
int const g_standardRows[16] = {4, 7, 5, 6, 12, 11, 9, 10, 0, 3, 1, 2, 0, 3, 1, 2};

bool Covers(uint64_t nHave, uint32_t cp1, uint32_t cp2)
{
    uint64_t const nWanted = (uint64_t{cp2} << 32) | cp1;
    return (nHave & nWanted) == nWanted;
}

// An instance of the multiple-master font shaped like the PDF font, or null when the
// data cannot be read, a glyph is missing or the instance cannot be made.
std::unique_ptr<CInstalledFont> MakeInstance(CFont* pFont, CFontCharacteristics const& wanted, bool const* pUsed,
                                             int nCount)
{
    unsigned char const* pData = wanted.Serif ? g_mm_zy : g_mm_zx;
    size_t const nSize = wanted.Serif ? g_mm_zy_size : g_mm_zx_size;
    CEncoding const* pEncoding = pFont->GetEncoding();
    if (!pData || nSize == 0 || !pEncoding)
        return nullptr;
    char const* const* pNames = pEncoding->GetEncoding();
    if (!pNames)
        return nullptr;

    RUV::CObjectPtr<RUV::CMemoryStream> const pMemory(new RUV::CMemoryStream(pData, static_cast<unsigned long>(nSize)));
    RUV::CObjectPtr<RUV::CBufferedInputStream> const pInput(new RUV::CBufferedInputStream(pMemory.get(), false, 8192));
    if (!pInput->IsValid())
        return nullptr;
    CFF::CPFB_MM mm;
    if (!mm.Read(pInput.get(), false) || !mm.IsMultipleMaster() || mm.m_nGlyphs <= 0 || mm.m_nAxes < 2)
        return nullptr;

    double const* pWidths = pFont->GetWidths();
    auto counts = [&](int c) { return !pUsed || (c < nCount && pUsed[c]); };
    auto glyphOf = [&](int c) -> int {
        char const* szName = pNames[c];
        if (!szName || !*szName || std::strcmp(szName, ".notdef") == 0)
            return -2;
        return mm.FindGlyph(szName);
    };

    // Every glyph that shows must exist in the multiple-master font.
    for (int c = 1; pWidths && c < 256; ++c) {
        if (pWidths[c] != 0 && counts(c) && glyphOf(c) == -1)
            return nullptr;
    }
    std::vector<double> widths(static_cast<size_t>(mm.m_nGlyphs), 0.0);
    for (int c = 1; pWidths && c < 256; ++c) {
        if (pWidths[c] == 0)
            continue;
        int const j = glyphOf(c);
        if (j < 0)
            continue;
        double& w = widths[static_cast<size_t>(j)];
        if (w == 0 || !pUsed || counts(c))
            w = pWidths[c];
    }

    double const design[3] = {wanted.Weight * mm.m_dDesignVector[0] / 400, wanted.AvgWidth, wanted.ItalicAngle};
    CFF::CCFF instance;
    if (!mm.CreateInstance(instance, design, widths.data()))
        return nullptr;
    RUV::CObjectPtr<RUV::CMemoryStream> const pOut(new RUV::CMemoryStream());
    {
        RUV::CObjectPtr<RUV::CBufferedOutputStream> const pBuffer(new RUV::CBufferedOutputStream(pOut.get(), false));
        if (!instance.Write(pBuffer.get()) || !pBuffer->Flush())
            return nullptr;
    }
    auto pInstalled = std::make_unique<CInstalledFont>(pOut.get(), true);
    if (pInstalled->Data.empty())
        return nullptr;
    return pInstalled;
}

} // namespace

CInstalledFont* CInstalledFontCollection::LookupName(std::u16string const& name)
{
    return name.empty() ? nullptr : GetFont(Units(name));
}

CInstalledFont* CInstalledFontCollection::GetNearestFont(CFont* pFont, CFontCollection* pCollection, int& nFlags,
                                                         bool const* pUsed, int nCount)
{
    nFlags = 0;
    if (!pFont)
        return nullptr;
    std::u16string name = WithoutSpaces(SkipSubsetTag(pFont->GetBaseFont()), kMaxWorkingName);

    // 1. A configured replacement renames the font.
    std::u16string value;
    if (IniValue(u"Replace", name, value))
        name = value;

    // 2. A standard-font synonym goes by the name Windows knows the font by.
    int const nRow = FindStandardFont(Units(name));
    std::u16string const synonym = nRow >= 0 ? name : std::u16string();
    if (nRow >= 0) {
        name = WithoutSpaces(g_StandardFont[nRow].m_szAlternative, kMaxWorkingName);
        if (CInstalledFont* p = LookupName(name))
            return p;
    }
    // 3. A configured alias; without a synonym this is the first lookup of the name.
    if (IniValue(u"Fonts", name, value)) {
        name = value;
        if (CInstalledFont* p = LookupName(name))
            return p;
    } else if (nRow < 0) {
        if (CInstalledFont* p = LookupName(name))
            return p;
    }

    // 4. Style suffixes, only where the name is all the font says about its glyphs.
    bool const bCID = pFont->IsCID();
    bool const bSymbolic = pFont->IsSymbolic();
    IToUnicode* pToUnicode = pFont->GetToUnicode();
    if (bCID || bSymbolic || !pToUnicode || !pToUnicode->HasUnicodes()) {
        static struct {
            char16_t const* szSuffix;
            int nFlags;
        } const suffixes[] = {{u",BoldItalic", 4 | 8}, {u",Bold", 4}, {u",Italic", 8}};
        for (auto const& s : suffixes) {
            size_t const at = name.find(s.szSuffix);
            if (at == std::u16string::npos)
                continue;
            name.resize(at);
            if (CInstalledFont* p = LookupName(name)) {
                nFlags = 1 | s.nFlags;
                return p;
            }
            break;
        }
    }

    // 5. The standard font's substitutes.
    if (nRow >= 0) {
        if (CInstalledFont* p = GetStandardSubstitute(nRow, Units(synonym)))
            return p;
    }

    // 6. The code pages of a CJK character collection.
    if (CEncoding const* pEncoding = pFont->GetEncoding()) {
        char const* szOrdering = pEncoding->GetOrdering();
        if (szOrdering && std::strcmp(szOrdering, "Identity") != 0) {
            unsigned int codePages[2] = {1, 0};
            if (std::strcmp(szOrdering, "Japan1") == 0)
                codePages[0] |= 1u << 17;
            else if (std::strcmp(szOrdering, "Korea1") == 0)
                codePages[0] |= 1u << 19;
            else if (std::strcmp(szOrdering, "CNS1") == 0)
                codePages[0] |= 1u << 20;
            else if (std::strcmp(szOrdering, "GB1") == 0)
                codePages[0] |= 1u << 18;
            if (CInstalledFont* p = GetFont(codePages)) {
                nFlags = 1;
                return p;
            }
        }
    }

    // 7. What the font looks like.
    CFontCharacteristics wanted;
    wanted.GetFromFont(pFont);

    // 8. An instance of a multiple-master font, kept by the caller's collection.
    if (pCollection && !bCID && !bSymbolic) {
        if (std::unique_ptr<CInstalledFont> pInstance = MakeInstance(pFont, wanted, pUsed, nCount)) {
            nFlags = 2;
            return pCollection->Add(std::move(pInstance));
        }
    }

    // 9. The lowest penalty.
    if (CInstalledFont* p = GetNearestFont(&wanted)) {
        nFlags = 1;
        return p;
    }
    RUV_LOG_ERROR("No substition found for font {}.", Utf8(name));
    return nullptr;
}

CInstalledFont* CInstalledFontCollection::GetFont(unsigned int const* pCodePages)
{
    if (!pCodePages)
        return nullptr;
    uint32_t const cp1 = pCodePages[0];
    uint32_t const cp2 = pCodePages[1];
    Initialize();
    RUV::CReadLock const lock(g_section);
    for (SCodePageGroup const& group : g_codePageGroups) {
        if ((cp1 & group.nBits) == 0)
            continue;
        for (char16_t const* szName : group.names) {
            if (!szName)
                break;
            if (CInstalledFont* p = FindFont(reinterpret_cast<unsigned short const*>(szName)))
                return p;
        }
    }
    if (CInstalledFont* p = FindFont(reinterpret_cast<unsigned short const*>(u"ArialUnicodeMS")))
        return p;
    if (CInstalledFont* p = FindFont(reinterpret_cast<unsigned short const*>(u"Arial"))) {
        if (Covers(p->Characteristics().CodePages, cp1, cp2))
            return p;
    } else if (cp1 == 0 && cp2 == 0) {
        return nullptr;
    }
    for (size_t i = 0, n = GetFontCount(); i < n; ++i) {
        CInstalledFont* p = GetFontAt(i);
        if (p && Covers(p->Characteristics().CodePages, cp1, cp2))
            return p;
    }
    return nullptr;
}

CInstalledFont* CInstalledFontCollection::GetStandardSubstitute(int nRow, unsigned short const* szName,
                                                                unsigned short const** pName)
{
    if (pName)
        *pName = nullptr;
    if (nRow < 0 || nRow >= g_nStandardFonts)
        return nullptr;
    std::u16string const name = WithoutSpaces(szName, kMaxWorkingName);
    bool const bWindows = StartsWith(name, u"Arial") || StartsWith(name, u"CourierNew") ||
                          StartsWith(name, u"TimesNewRoman");
    // Two passes for a Windows name: Liberation's faces, then the others in list order.
    for (int nPass = bWindows ? 0 : 1; nPass < 2; ++nPass) {
        for (unsigned short const* const* pp = g_StandardFontSubstitutions[nRow]; pp && *pp; ++pp) {
            if (bWindows && StartsWith(WithoutSpaces(*pp, kMaxWorkingName), u"Liberation") != (nPass == 0))
                continue;
            if (CInstalledFont* p = GetFont(*pp)) {
                if (pName)
                    *pName = *pp;
                return p;
            }
        }
    }
    return nullptr;
}

CInstalledFont* CInstalledFontCollection::GetNearestStandardFont(int nRow)
{
    if (nRow < 0 || nRow >= g_nStandardFonts)
        return nullptr;
    std::u16string const alternative = WithoutSpaces(g_StandardFont[nRow].m_szAlternative, kMaxWorkingName);
    if (CInstalledFont* p = LookupName(alternative))
        return p;
    return GetStandardSubstitute(nRow, g_StandardFont[nRow].m_szName);
}

CInstalledFont* CInstalledFontCollection::GetNearestStandardFont(CFont* pFont)
{
    if (!pFont || pFont->IsCID())
        return nullptr;
    CFontCharacteristics c;
    c.GetFromFont(pFont);
    int const nIndex = (c.Italic ? 1 : 0) + (c.Bold ? 2 : 0) + (c.Serif ? 4 : 0) + (c.FixedPitch ? 8 : 0);
    return GetNearestStandardFont(g_standardRows[nIndex]);
}

} // namespace PDF
