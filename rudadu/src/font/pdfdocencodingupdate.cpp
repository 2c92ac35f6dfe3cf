// Corrections of the document's ToUnicode maps from an INI file: one section per font
// name, entries mapping a code (or CID) to one or more Unicode units.
#include <rudadu/document/pdfdoc.h>
#include <rudadu/font/pdfencoding.h>
#include <rudadu/font/pdffont.h>

#include <duzuru/core/ruvcrtl.h>
#include <duzuru/system/ruvinifile.h>
#include <duzuru/core/ruvlog.h>

#include <cstdint>
#include <vector>

namespace PDF {

namespace {

bool IsDigit(unsigned short c)
{
    return c >= '0' && c <= '9';
}

// The value of one hexadecimal digit, or -1. The string's terminator gives -1 too, which ends the
// digit loop in parseInt.
int HexValue(unsigned short c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

// Reads one number after optional blanks and moves pPos on. Decimal with an optional minus,
// hexadecimal with a lower-case 0x, and one quoted unit are understood: 65, 0x41 and 'A' each give
// 65. Text without a number gives 0, just like a written zero, so UpdateEncodings can take 0 as
// the end of a value.
int parseInt(unsigned short const*& pPos)
{
    unsigned short const* p = pPos;
    // The lower bound of 1 keeps the skip from running over the terminator.
    while (*p >= 1 && *p <= 32)
        ++p;
    // Unsigned, so that too many digits wrap around instead of overflowing a signed int, which
    // would be undefined.
    uint32_t nValue = 0;
    if (p[0] == '0' && p[1] == 'x') {
        p += 2;
        for (int d; (d = HexValue(*p)) >= 0; ++p)
            nValue = nValue * 16u + static_cast<uint32_t>(d);
        pPos = p;
        return static_cast<int>(nValue);
    }
    if (p[0] == '\'') {
        // Returning here keeps p[2] from being read beyond the terminator.
        if (p[1] == 0) {
            pPos = p + 1;
            return 0;
        }
        unsigned short const c = p[1];
        pPos = p + 2;
        return p[2] == '\'' ? c : 0;
    }
    bool bNegative = false;
    if (p[0] == '-') {
        bNegative = true;
        ++p;
        if (!IsDigit(*p)) {
            pPos = p;
            return 0;
        }
    }
    for (; IsDigit(*p); ++p)
        nValue = nValue * 10u + static_cast<uint32_t>(*p - '0');
    pPos = p;
    return static_cast<int>(bNegative ? 0u - nValue : nValue);
}

// Looks up each font's section by its name and applies the entries to the font's ToUnicode map. A
// refused entry is logged and makes the result false, but the remaining entries and fonts are
// still handled, so false can come with a partly updated document.
bool CDocument::UpdateEncodings(RUV::IBasicStream<unsigned char>* pStream)
{
    if (!pStream)
        return false;
    RUV::CObjectPtr<RUV::CIniFile> const pIni = new RUV::CIniFile();
    if (!pIni->Load(pStream, RUV::CTextStream::eEncodingDetect))
        return false;
    bool bResult = true;
    // Fonts made while the maps are updated are not visited.
    int const nFonts = m_aFonts.size();
    for (int iFont = 0; iFont < nFonts; ++iFont) {
        CFont* pFont = m_aFonts[iFont];
        // In PDF the ToUnicode entry belongs to the Type 0 font, not to its descendant.
        if (!pFont || pFont->IsDescendant())
            continue;
        char szName[256] = {};
        pFont->GetFontNameUTF8(szName, sizeof szName);
        unsigned short szName16[256] = {};
        if (::UTF8_to_UTF16(szName, static_cast<size_t>(-1), szName16, 256) == 0)
            continue;
        RUV::CIniFile::CSection* pSection = pIni->GetSection(szName16);
        if (!pSection)
            continue;
        int const nCount = pFont->GetCIDCount();
        CToUnicode* pMap = pFont->CreateToUnicode();
        if (!pMap)
            continue;
        auto const& entries = pSection->m_entries;
        for (int i = entries.GetBegin(); i != entries.GetEnd(); i = entries.GetNext(i)) {
            unsigned short const* szKey = entries.GetKey(i);
            unsigned short const* szValue = entries.GetValue(i);
            if (!szKey)
                continue;
            unsigned short const* pKey = szKey;
            int const nCode = parseInt(pKey);
            static unsigned short const kEmpty[] = {0};
            unsigned short const* p = szValue ? szValue : kEmpty;
            std::vector<unsigned short> units;
            bool bInvalid = false;
            int nLast = 0;
            // Collects units while a space follows each number: "0x66 0x69" gives two units, the
            // text of an fi ligature. A trailing space leads to one more parseInt, which returns 0
            // and ends the loop.
            for (;;) {
                int const nUnit = parseInt(p);
                if (nUnit == 0)
                    break;
                nLast = nUnit;
                // Beyond the 16-bit range a value is written as a surrogate pair; what is
                // not a code point at all, and the byte-order mark, are refused.
                if (nUnit < 0 || nUnit > 0x10FFFF || nUnit == 0xFEFF) {
                    bInvalid = true;
                    break;
                }
                if (nUnit > 0xFFFF) {
                    // For example 0x1F600 leaves v = 0xF600, which gives the pair 0xD83D 0xDE00.
                    int const v = nUnit - 0x10000;
                    units.push_back(static_cast<unsigned short>(0xD800 + (v >> 10)));
                    units.push_back(static_cast<unsigned short>(0xDC00 + (v & 0x3FF)));
                } else {
                    units.push_back(static_cast<unsigned short>(nUnit));
                }
                if (*p != ' ')
                    break;
            }
            // A value yielding no unit would map the code to nothing: refused too.
            if (units.empty())
                bInvalid = true;
            // The upper bound is the font's own CID count, taken before the map was created.
            if (bInvalid || nCode < 0 || nCode >= nCount) {
                RUV_LOG_ERROR("Invalid cid {:d} or unicode {:#x} for font {}.", nCode, nLast, szName);
                bResult = false;
                continue;
            }
            unsigned short const nKey = static_cast<unsigned short>(nCode);
            if (units.size() == 1) {
                if (!pMap->AddUnicode(nCode, units[0])) {
                    RUV_LOG_ERROR("Failed to add mapping from cid {} to unicode {:#x} to ToUnicode cmap.", nCode,
                                  units[0]);
                    bResult = false;
                }
            } else if (!pMap->SetUnicode(nKey, units.data(), units.size())) {
                // Replacing the key's text: added beside an earlier one-unit value, the
                // sequence would stay hidden behind it.
                RUV_LOG_ERROR("Failed to add mapping from cid {} to unicodes sequence {:#x} {:#x} ... to ToUnicode "
                              "cmap.",
                              nCode, units[0], units.size() > 1 ? units[1] : 0);
                bResult = false;
            }
        }
        // Runs once per font, after its entries, so that the inversion covers all of them.
        pMap->Invert();
        pFont->SetStateFlags(CFont::kToUnicodeUpdated);
    }
    return bResult;
}

} // namespace PDF
