// Guessed code-to-Unicode maps for fonts without a usable ToUnicode map.
#include <rudadu/font/pdfencoding.h>
#include <rudadu/font/pdffont.h>
#include <rudadu/fontprog/pdffontprogram.h>
#include <rudadu/fontprog/pdffontprogram_cff.h>
#include <rudadu/fontprog/pdffontprogram_type1.h>
#include <rudadu/font/pdfinstalledfonts.h>
#include <rudadu/syntax/pdflibrary.h>
#include <rudadu/tables/pdftables.h>

#include <duzuru/core/ruvbufferedstream.h>

#include <duzuru/core/ruvhash.h>
#include <duzuru/core/ruvstring.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace PDF {

namespace {

// Guesses Unicode values for the codes that a font's own map leaves without one. Create picks the
// sources by the kind of font: glyph names for simple fonts, an installed font of the same name,
// and last private use values for codes still open. The guesses gather as ranges in the CToUnicode
// base class, and Create calls Invert after the last of them is added. Lookups ask the font's own
// map first and turn to the guesses where it has no answer.
bool IsPrefix(char c)
{
    return c == 'G' || c == 'g' || c == 'C' || c == 'c' || c == '.';
}

// Gives the digit's value in either case, or -1, which the callers take as the end of the number.
int Hex(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// True for a prefix character followed by hexadecimal digits alone, such as "G41" or "c1f".
bool IsNumbered(char const* sz)
{
    if (!IsPrefix(sz[0]))
        return false;
    for (char const* p = sz + 1; *p; ++p)
        if (Hex(*p) < 0)
            return false;
    return true;
}

// Skips the first character untested, so it is meant for names that passed IsNumbered and are not
// empty.
bool IsDecimalNumbered(char const* sz)
{
    for (char const* p = sz + 1; *p; ++p)
        if (*p < '0' || *p > '9')
            return false;
    return true;
}

// The number after the prefix character; false when a character does not parse. The
// text may end in "." and "_" (copies of a name get such a tail).
bool ReadNumber(char const* sz, bool bDecimal, long& nValue)
{
    nValue = 0;
    char const* p = sz + 1;
    for (; *p; ++p) {
        int const d = Hex(*p);
        if (d < 0)
            break;
        // In decimal names a stray hexadecimal letter still reads as a hexadecimal digit.
        nValue = nValue * (bDecimal && d < 10 ? 10 : 16) + d;
        if (nValue > 0xFFFF)
            nValue = 0x10000; // stays "above 255" without overflowing
    }
    if (!*p)
        return true;
    return std::strcmp(p, "._") == 0 || std::strcmp(p, ".") == 0 || std::strcmp(p, "_") == 0;
}

// "uniXXXX" (prefix in any case): the value, else -1.
long ReadUni(char const* sz)
{
    // The length is tested first, so that the fixed indexes below stay inside the name. "uni0041"
    // gives 65. Four zeros give 0, which is not the same as the -1 for a name of another form.
    if (std::strlen(sz) != 7)
        return -1;
    if ((sz[0] | 0x20) != 'u' || (sz[1] | 0x20) != 'n' || (sz[2] | 0x20) != 'i')
        return -1;
    long n = 0;
    for (int i = 3; i < 7; ++i) {
        int const d = Hex(sz[i]);
        if (d < 0)
            return -1;
        n = n * 16 + d;
    }
    return n;
}

// Whether font data can hold a program of the embedded program's kind (2 TrueType, 3
// CFF, 1 Type 1): sfnt data for TrueType, CFF or OpenType data for CFF.
bool IsDataOfKind(RUV::IBasicStream<unsigned char>* pData, int nType)
{
    RUV::CObjectPtr<RUV::CBufferedInputStream> const pInput(new RUV::CBufferedInputStream(pData, true, 8192));
    unsigned char tag[4] = {};
    if (!pInput->IsValid() || !pInput->Reset() || pInput->ReadAll(tag, 4) != 4)
        return false;
    uint32_t const nTag = uint32_t{tag[0]} << 24 | uint32_t{tag[1]} << 16 | uint32_t{tag[2]} << 8 | tag[3];
    // A collection's members may hold either outlines; the program made from it decides.
    bool const bCollection = nTag == 0x74746366;
    bool const bOpenType = nTag == 0x4F54544F || bCollection;
    bool const bTrueType = nTag == 0x00010000 || nTag == 0x74727565 || bCollection;
    switch (nType) {
    case 2:
        // OpenType data are let through for TrueType too. The type of the finished program is
        // compared again in AddGuessesFromInstalledFont.
        return bTrueType || bOpenType;
    case 3:
        return bOpenType || CFontProgramType1C::CanRead(pInput.get());
    case 1:
        return CFontProgramType1::CanRead(pInput.get());
    default:
        return false;
    }
}

// Gives the value when the code stands for exactly one UTF-16 unit, else -1, so that part of a
// longer text is not mistaken for the character.
int SingleUnicode(CEncoding const* pEncoding, int nCode)
{
    unsigned short units[4];
    unsigned long const n = pEncoding->GetUnicodes(static_cast<unsigned short>(nCode), units, 4);
    return n == 1 ? units[0] : -1;
}

} // namespace

// Writes the SHA-1 of a glyph's fingerprint as 40 hexadecimal digits, so that glyphs of two
// programs can be compared as strings. A byte A3 becomes "a3". Without a program the hash of no
// data results, the same for every index.
void GetGlyphHash(RUV::CBasicString<unsigned short>& text, CFontProgram* pProgram, int nGlyph)
{
    RUV::CHashSHA1 hash;
    hash.BeginHash();
    if (pProgram)
        pProgram->OnComputeGlyphFingerprint(hash, nGlyph, false);
    unsigned char digest[20];
    hash.EndHash(digest);
    static char const kDigits[] = "0123456789abcdef";
    unsigned short units[41];
    for (int i = 0; i < 20; ++i) {
        units[2 * i] = static_cast<unsigned char>(kDigits[digest[i] >> 4]);
        units[2 * i + 1] = static_cast<unsigned char>(kDigits[digest[i] & 15]);
    }
    units[40] = 0;
    text = RUV::CBasicString<unsigned short>(units, 40);
}

// Returns a new object that the caller has to delete, or null when the font is missing, has no
// encoding, or no guess could be made.
CToUnicodeGuesser* CToUnicodeGuesser::Create(CFont* pFont, bool bInstalledFont, bool bMatchHash, bool bGlyphNames,
                                             bool bFillUnmapped)
{
    if (!pFont)
        return nullptr;
    CEncoding* pEncoding = pFont->GetEncoding();
    if (!pEncoding)
        return nullptr;
    auto* pGuesser = new CToUnicodeGuesser(pFont->GetToUnicode(), pEncoding);
    // Looks at the ranges anew at each call, as it is asked both between the sources and at the
    // end.
    auto const hasRanges = [pGuesser] { return !pGuesser->m_Ranges.IsEmpty() || !pGuesser->m_StringRanges.IsEmpty(); };
    if (pFont->IsCID()) {
        char const* szOrdering = pEncoding->GetOrdering();
        // Guesses are made just for Identity codes with the Identity ordering. With a named
        // character collection the CIDs have known meanings, and a guess could contradict them.
        if (pEncoding->IsIdentity() && szOrdering && std::strcmp(szOrdering, "Identity") == 0) {
            if (bInstalledFont)
                AddGuessesFromInstalledFont(pGuesser, pFont, bMatchHash);
            if (bFillUnmapped)
                AddPuaGuesses(pGuesser);
        }
    } else {
        // A font that is not TrueType counts as not symbolic here, which lets the name guesses
        // fall back on the standard encoding.
        bool const bSymbolic = pFont->GetType() == CFont::eTrueType ? pFont->IsSymbolic() : false;
        bool bDone = false;
        if (bGlyphNames) {
            char szFont[256];
            szFont[0] = 0;
            pFont->GetFontNameUTF8(szFont, sizeof szFont);
            bool const bDingbats = IsDingbatsFont(pFont);
            if (auto* pDiff = dynamic_cast<CDifferenceEncoding*>(pEncoding))
                AddGuessesFromEncoding(pGuesser, pDiff, bSymbolic, szFont, bDingbats);
            else if (auto* pIntrinsic = dynamic_cast<CIntrinsicEncoding*>(pEncoding))
                AddGuessesFromEncoding(pGuesser, pIntrinsic, bSymbolic, szFont, bDingbats);
        }
        // The installed font is a second choice for simple fonts: it is used when the names gave
        // nothing, and then for symbolic TrueType fonts alone.
        if (bInstalledFont && hasRanges()) {
            bDone = !bFillUnmapped;
        } else if (bInstalledFont && pFont->GetType() == CFont::eTrueType && bSymbolic) {
            AddGuessesFromInstalledFont(pGuesser, pFont, bMatchHash);
        }
        if (!bDone && bFillUnmapped)
            AddSymbolicGuesses(pGuesser);
    }
    if (hasRanges()) {
        // Sources such as FillGaps add ranges after their own call of Invert, so it has to run
        // once more on the complete set.
        pGuesser->Invert();
        return pGuesser;
    }
    delete pGuesser;
    return nullptr;
}

// Works in three passes: it finds the named codes without a value, learns from all their names
// together how they are to be read, and then guesses each code. Returns false when there is no
// encoding to read, and true even if no code needed a guess.
bool CToUnicodeGuesser::AddGuessesFromEncoding(CToUnicodeGuesser* pGuesser, CSimpleEncoding* pEncoding,
                                               bool bSymbolic, char const* szFontName, bool bDingbats)
{
    if (!pGuesser || !pEncoding)
        return false;
    char const* const* names = pEncoding->GetEncoding();
    if (!names)
        return false;
    CEncoding const* pBase = nullptr;
    if (auto* pDiff = dynamic_cast<CDifferenceEncoding*>(pEncoding))
        pBase = pDiff->GetBaseEncoding();
    IToUnicode const* pOwn = pGuesser->m_pOwn;

    bool open[256] = {};
    bool bAny = false;
    for (int k = 0; k < 256; ++k) {
        char const* n = names[k];
        if (!n || !*n || std::strcmp(n, ".notdef") == 0)
            continue;
        unsigned short units[4];
        // A code that the font's own map can translate is left out, both as a target and as
        // evidence for the naming style.
        if (pOwn && pOwn->GetUnicodes(static_cast<unsigned short>(k), units, 4) > 0)
            continue;
        open[k] = bAny = true;
    }
    if (!bAny)
        return true;

    // -2 means no name seen yet and -1 that lengths differ. Lengths 2, 2 leave 2; lengths 2, 3
    // leave -1, and no later name can change that.
    long nLength = -2;
    bool bNumbered = false;
    bool bDecimal = true;
    for (int k = 0; k < 256; ++k) {
        if (!open[k])
            continue;
        long const len = static_cast<long>(std::strlen(names[k]));
        nLength = nLength == -2 ? len : (nLength == len ? nLength : -1);
        if (IsNumbered(names[k])) {
            bNumbered = true;
            // One name with a letter digit makes the whole font hexadecimal. Next to "G4A", the
            // name "G65" is read as 0x65 and not as 65.
            if (!IsDecimalNumbered(names[k]))
                bDecimal = false;
        }
    }
    bool const bTwo = nLength == 2;

    for (int k = 0; k < 256; ++k) {
        if (!open[k])
            continue;
        char const* n = names[k];
        long u = 0;
        bool bNeedsMore = false;
        // The steps below stand in this order because eBase can lead on to eList or eAdd, and
        // eList to the final addition.
        enum { eBase, eList, eAdd } next = eList;
        bool bHandled = false;
        // A code of the base encoding, not a character: it must not become one.
        bool bCodeOnly = false;
        if (bNumbered && IsPrefix(n[0])) {
            long nNumber = 0;
            if (ReadNumber(n, bDecimal, nNumber)) {
                bHandled = true;
                if (nNumber > 255) {
                    u = 0;
                    bNeedsMore = true;
                } else {
                    // The number is taken as a Windows character code, so "G65" in a decimal font
                    // gives 65, the letter A. Codes without a single character there, and numbers
                    // above 255, leave the value open.
                    int const w = SingleUnicode(&CEncoding::m_winansi, static_cast<int>(nNumber));
                    u = w > 0 ? w : 0;
                    bNeedsMore = u == 0;
                }
            }
        } else if (long const v = ReadUni(n); v >= 0) {
            bHandled = true;
            u = v;
            bNeedsMore = u == 0;
        }
        if (bHandled) {
            // A value read from the name still goes through the glyph list unless all names have
            // two characters. It stays if neither the list nor the other name readers know the
            // name.
            next = pBase && bNeedsMore ? eBase : (bTwo && !bNeedsMore ? eAdd : eList);
        } else {
            bNeedsMore = !bTwo;
            if (pBase) {
                u = pBase->Encode(n);
                if (u > 0 && bTwo) {
                    pGuesser->AddUnicode(k, static_cast<unsigned short>(u));
                    continue;
                }
                next = u > 0 ? eList : eBase;
                bCodeOnly = u > 0;
            } else {
                u = 0;
                next = eList;
            }
        }
        if (next == eBase) {
            // The base encoding's own character at this code is the starting value. A code with no
            // character or several there gives none.
            int const b = SingleUnicode(pBase, k);
            if (b >= 0) {
                u = b;
                next = u > 0 && bTwo ? eAdd : eList;
            } else {
                u = 0;
                next = eList;
            }
        }
        if (next == eList) {
            int const i = FindGlyph(n);
            // Dingbat names are short and can turn up in other fonts with another meaning, so the
            // list's value for them counts in a dingbats font alone.
            if (i >= 0 && (bDingbats || !IsDingbatName(n))) {
                u = g_iUnicode[i];
            } else {
                // A name nobody knows keeps no code of the base as its value (a TeX math
                // font's own code read as Latin-1 text).
                if (bCodeOnly)
                    u = 0;
                // Names of TeX fonts, "u" forms and names joined with underscores; the
                // shapes of the TeX picture fonts; names that number their glyphs stand
                // for their code (those of a numbered font are read above).
                uint16_t units[8];
                // The result is the number of units: 0 for an unknown name, 1 for a character,
                // more for a text such as a ligature.
                int m = GetGlyphNameUnicodes(n, units, 8, bDingbats);
                if (m == 0 && !bHandled)
                    m = GetEncodedGlyphUnicodes(szFontName, bDingbats, n, static_cast<unsigned>(k), units, 8);
                if (m == 1) {
                    u = units[0];
                } else if (m == 0 && !bHandled && IsCodeName(n)) {
                    // A control code: no character, and no base's value either.
                    u = 0;
                } else if (m > 1) {
                    // A text of several units cannot go through AddUnicode, so it is stored as a
                    // string range of one code, and the code is finished.
                    pGuesser->AddUnicodeRange(static_cast<unsigned short>(k), static_cast<unsigned short>(k), units,
                                              static_cast<unsigned long>(m));
                    continue;
                }
            }
        }
        if (u > 0 && u <= 0xFFFF) {
            pGuesser->AddUnicode(k, static_cast<unsigned short>(u));
        } else if (!bSymbolic) {
            // The last resort for fonts that are not symbolic is the standard encoding's character
            // at the same code, so that code 65 reads as A. In a symbolic font this would invent a
            // letter for a picture.
            uint16_t const s = g_iUnicode[g_iStandardEncoding[k]];
            if (s > 0)
                pGuesser->AddUnicode(k, s);
        }
    }
    return true;
}

// Borrows the Unicode values of an installed font of the same name, matched by glyph shape or by
// glyph index. Every false return leaves the guesser without new entries.
bool CToUnicodeGuesser::AddGuessesFromInstalledFont(CToUnicodeGuesser* pGuesser, CFont* pFont, bool bMatchHash)
{
    if (!pGuesser || !pFont)
        return false;
    // The installed font of the same name, the subset tag dropped.
    unsigned short const* szName = pFont->GetBaseFont();
    if (!szName)
        return false;
    size_t nLength = 0;
    while (szName[nLength])
        ++nLength;
    // A subset tag is six letters and a plus sign, as in "ABCDEF+Name". The length test makes sure
    // that some name is left after it.
    if (nLength > 7 && szName[6] == '+')
        szName += 7;
    CInstalledFontCollection* pCollection = CLibrary::GetInstance()->GetInstalledFontCollection();
    CInstalledFont const* pInstalled = pCollection ? pCollection->GetFont(szName) : nullptr;
    if (!pInstalled)
        return false;
    RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> const pData(pInstalled->GetStream(nullptr));
    if (!pData || !pData->IsValid())
        return false;

    CFontProgram* const pEmbedded = pFont->GetFontProgram();
    if (pEmbedded) {
        if (!IsDataOfKind(pData.get(), pEmbedded->OnGetType()))
            return false;
    } else {
        // Without an embedded program there are no shapes to compare, and the hash branch below
        // uses pEmbedded without a test.
        bMatchHash = false;
    }
    // The face of a collection file is chosen by the record's name.
    std::string face;
    for (char16_t c : pInstalled->FontName)
        face += c < 0x80 ? static_cast<char>(c) : '?';
    // The look at the data's kind has moved the stream, and the program has to be read from the
    // start.
    if (!pData->Reset())
        return false;
    std::unique_ptr<CFontProgram> const pProgram(CFontProgram::Create(pData.get(), face.empty() ? nullptr : face.c_str(), true));
    // The data's first bytes do not settle the kind for a collection or OpenType data, so the
    // finished programs are compared. Glyph indexes and shapes are matched between programs of one
    // kind.
    if (!pProgram || (pEmbedded && pProgram->OnGetType() != pEmbedded->OnGetType()))
        return false;
    int const nGlyphs = pProgram->OnGetGlyphCount();
    uint16_t const* pUnicodes = pProgram->OnGetGIDToUnicodeMap();
    if (!pUnicodes || nGlyphs <= 0)
        return false;
    int const nCodes = pFont->GetCIDCount();
    if (nCodes <= 0)
        return false;
    // 0 marks a code without a value, both here and in the installed program's map.
    std::vector<unsigned short> result(static_cast<size_t>(nCodes), 0);

    if (bMatchHash) {
        // Glyphs drawn alike in both programs get the installed glyph's value; of two
        // installed glyphs alike the lower index wins.
        std::unordered_map<std::u16string, unsigned short> byHash;
        RUV::CBasicString<unsigned short> hash;
        for (int g = 0; g < nGlyphs; ++g) {
            // A glyph without a value is left out, so that it does not take the place of a later
            // one that looks the same and has one.
            if (pUnicodes[g] == 0)
                continue;
            GetGlyphHash(hash, pProgram.get(), g);
            byHash.emplace(std::u16string(reinterpret_cast<char16_t const*>(static_cast<unsigned short const*>(hash))),
                           pUnicodes[g]);
        }
        uint16_t const* pToGID = pFont->GetToGIDMap();
        int const nEmbeddedGlyphs = pEmbedded->OnGetGlyphCount();
        for (int c = 0; c < nCodes; ++c) {
            int const nGlyph = pToGID ? pToGID[c] : c;
            // This also drops the 0xFFFF that CCIDFont::OnUpdateCIDCount writes for CIDs it has no
            // glyph for.
            if (nGlyph >= nEmbeddedGlyphs)
                continue;
            GetGlyphHash(hash, pEmbedded, nGlyph);
            auto const it =
                byHash.find(std::u16string(reinterpret_cast<char16_t const*>(static_cast<unsigned short const*>(hash))));
            if (it != byHash.end())
                result[static_cast<size_t>(c)] = it->second;
        }
    } else {
        uint16_t const* pMap = nullptr;
        if (pFont->IsCID() && pFont->GetType() == CFont::eTrueType) {
            // The font's own glyph indexes are used on the installed program as they stand. In the
            // other cases the installed program works out the map, from the glyph names if the
            // font is a simple one.
            pMap = pFont->GetToGIDMap();
        } else {
            char const* const* pNames = nullptr;
            if (!pFont->IsCID()) {
                if (CEncoding* pEncoding = pFont->GetEncoding())
                    pNames = pEncoding->GetEncoding();
            }
            if (pProgram->OnGetCIDToGIDMap(nCodes, pFont->IsSymbolic(), pNames))
                pMap = pProgram->m_pCIDToGIDMap;
        }
        if (pMap) {
            for (int c = 0; c < nCodes; ++c) {
                int const nGlyph = pMap[c];
                if (nGlyph < nGlyphs && pUnicodes[nGlyph] != 0)
                    result[static_cast<size_t>(c)] = pUnicodes[nGlyph];
            }
        } else {
            // Without a map the code is the glyph index, limited to the shorter of the two ranges.
            for (int c = 0; c < std::min(nGlyphs, nCodes); ++c)
                result[static_cast<size_t>(c)] = pUnicodes[c];
        }
    }
    // A map of zeros alone would be no guess, and storing it could make the font look as if it had
    // one.
    if (std::all_of(result.begin(), result.end(), [](unsigned short u) { return u == 0; }))
        return false;
    pGuesser->SetCIDToUnicodeMap(result.data(), nCodes);
    return true;
}

// Gives each free code from 0 to nLast the value nBase plus the code. With codes 65 to 90 taken,
// nLast 255 and base 0xF000, the gaps are 0 to 64 from 0xF000 and 91 to 255 from 0xF05B.
void CToUnicodeGuesser::FillGaps(int nLast, unsigned short nBase)
{
    Invert();
    // The gaps are gathered first and added afterwards, because adding to m_Ranges during the walk
    // would change the very list being read.
    std::vector<CCodeRange> gaps;
    int nNext = 0;
    for (std::size_t i = 0; i < m_Ranges.GetCount() && nNext <= nLast; ++i) {
        CCodeRange const& r = m_Ranges[i];
        if (r.m_nFirst > nNext)
            gaps.push_back({static_cast<uint16_t>(nNext), static_cast<uint16_t>(std::min<int>(r.m_nFirst - 1, nLast)),
                            static_cast<uint16_t>(nBase + nNext)});
        // The maximum keeps nNext from stepping back when a range ends inside an earlier, longer
        // one.
        nNext = std::max<int>(nNext, r.m_nLast + 1);
    }
    if (nNext <= nLast)
        gaps.push_back({static_cast<uint16_t>(nNext), static_cast<uint16_t>(nLast), static_cast<uint16_t>(nBase + nNext)});
    for (auto const& g : gaps)
        m_Ranges.Add(g.m_nFirst, g.m_nLast, g.m_nValue, false);
}

bool CToUnicodeGuesser::AddPuaGuesses(CToUnicodeGuesser* pGuesser)
{
    // 6400 codes fill the private use area exactly: 0xE000 + 6399 is 0xF8FF. Higher codes get no
    // filler.
    if (pGuesser)
        pGuesser->FillGaps(6399, 0xE000);
    return true;
}

bool CToUnicodeGuesser::AddSymbolicGuesses(CToUnicodeGuesser* pGuesser)
{
    // Symbolic TrueType fonts by custom place their 256 codes at 0xF000 to 0xF0FF, and the filler
    // follows that.
    if (pGuesser)
        pGuesser->FillGaps(255, 0xF000);
    return true;
}

// Filler from FillGaps does not count as knowledge of the text. It is recognised by its value, the
// code plus 0xE000 or 0xF000, so both numbers have to match those used in AddPuaGuesses and
// AddSymbolicGuesses.
bool CToUnicodeGuesser::HasUnicodes() const
{
    if (m_pOwn && m_pOwn->HasUnicodes())
        return true;
    if (!m_StringRanges.IsEmpty())
        return true;
    for (std::size_t i = 0; i < m_Ranges.GetCount(); ++i) {
        CCodeRange const& r = m_Ranges[i];
        if (r.m_nValue != static_cast<uint16_t>(r.m_nFirst + 0xE000) &&
            r.m_nValue != static_cast<uint16_t>(r.m_nFirst + 0xF000))
            return true;
    }
    return false;
}

unsigned long CToUnicodeGuesser::GetUnicodes(unsigned short nKey, unsigned short* pBuffer,
                                             unsigned long nCapacity) const
{
    if (m_pOwn) {
        unsigned long const n = m_pOwn->GetUnicodes(nKey, pBuffer, nCapacity);
        if (n > 0)
            return n;
    }
    return CToUnicode::GetUnicodes(nKey, pBuffer, nCapacity);
}

bool CToUnicodeGuesser::GetCIDToUnicodeMap(wchar_t* pMap, int nCount) const
{
    if (m_pOwn && m_pOwn->GetCIDToUnicodeMap(pMap, nCount)) {
        if (pMap && nCount > 0) {
            // The guesses go into an array of their own and are copied where the font's map left
            // 0. Writing them straight into pMap could replace values the font gives.
            std::vector<wchar_t> guesses(static_cast<std::size_t>(nCount), 0);
            if (CToUnicode::GetCIDToUnicodeMap(guesses.data(), nCount))
                for (int i = 0; i < nCount; ++i)
                    if (pMap[i] == 0)
                        pMap[i] = guesses[static_cast<std::size_t>(i)];
        }
        return true;
    }
    return CToUnicode::GetCIDToUnicodeMap(pMap, nCount);
}

void CToUnicodeGuesser::GetUnicodeSubsets(unsigned int* pBits) const
{
    if (!pBits)
        return;
    // The four words are combined bit by bit, so a subset counts if either map covers it. What
    // pBits held before is overwritten.
    unsigned int own[4] = {}, guessed[4] = {};
    if (m_pOwn)
        m_pOwn->GetUnicodeSubsets(own);
    CToUnicode::GetUnicodeSubsets(guessed);
    for (int i = 0; i < 4; ++i)
        pBits[i] = own[i] | guessed[i];
}

int CToUnicodeGuesser::EncodeEx(unsigned short nUnicode) const
{
    if (m_pOwn) {
        int const n = m_pOwn->EncodeEx(nUnicode);
        // The test is for -1 and not for 0, since 0 is a code the font may really use.
        if (n != -1)
            return n;
    }
    return CToUnicode::EncodeEx(nUnicode);
}

} // namespace PDF
