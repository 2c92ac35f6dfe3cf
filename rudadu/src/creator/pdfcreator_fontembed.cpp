// Fonts made from font programs for the text of a new document: the program is read and
// classified once per request, the font dictionary and descriptor are written, and the
// font is either completed at once or registered for FinalizeDocument, which completes
// it after the text that uses it (so a subset holds exactly the glyphs used).
#include <rudadu/creator/pdfcreator.h>
#include <rudadu/creator/pdfcreatorcompoundfont.h>

#include "pdfcreator_fontembed.h"

#include <rudadu/font/pdfcompoundfont.h>
#include <rudadu/font/pdfencoding.h>
#include <rudadu/font/pdffont.h>
#include <rudadu/fontprog/pdffontprogram.h>
#include <rudadu/fontprog/pdffontprogram_opentype.h>
#include <rudadu/font/pdfinstalledfonts.h>
#include <rudadu/fontfile/cff.h>
#include <rudadu/syntax/pdferror.h>
#include <rudadu/tables/pdftables.h>

#include <duzuru/core/ruvcrtl.h>
#include <duzuru/core/ruvhash.h>
#include <duzuru/core/ruvlog.h>
#include <duzuru/core/ruvstream.h>

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

namespace PDF {

namespace EmbeddedFont {

CObjectPtr Name(char const* sz)
{
    return CObjectPtr(new CNameObject(sz));
}

CObjectPtr Integer(long long n)
{
    return CObjectPtr(new CIntegerObject(n));
}

CObjectPtr Real(double d)
{
    return CObjectPtr(new CRealObject(d));
}

// The length is taken with strlen, so sz must not be null; callers pass an empty string for a
// missing name.
CObjectPtr String(char const* sz)
{
    return CObjectPtr(new CStringObject(reinterpret_cast<unsigned char const*>(sz), static_cast<int>(std::strlen(sz))));
}

int Rounded(double d)
{
    // Adding a half before the cut rounds a width to the nearest integer: 499.5 becomes 500 and
    // 499.4 becomes 499.
    d += 0.5;
    // Widths come from outside input: held inside the integer range, NaN as 0.
    if (!(d == d))
        return 0;
    // Both limits are tested before the cast, since converting a double outside the range of int
    // is undefined.
    if (d <= -2147483648.0)
        return INT32_MIN;
    if (d >= 2147483647.0)
        return INT32_MAX;
    return static_cast<int>(d);
}

// A glyph number outside the table gets the width of glyph 0, and a missing table gives 0. Callers
// pass a count of 0 when they have no widths.
double WidthOf(double const* pWidths, int nGlyphs, int nGlyph)
{
    if (!pWidths || nGlyphs <= 0)
        return 0;
    return nGlyph >= 0 && nGlyph < nGlyphs ? pWidths[nGlyph] : pWidths[0];
}

std::string UTF8(unsigned short const* sz)
{
    if (!sz || !*sz)
        return std::string();
    // The first call measures and the second one converts. The cut at the first zero afterwards
    // removes a terminator that n may have counted, which would otherwise end up inside the cache
    // keys built from this text.
    size_t const n = UTF16_to_UTF8(sz, static_cast<size_t>(-1), nullptr, 0);
    if (n == 0)
        return std::string();
    std::string out(n, '\0');
    if (UTF16_to_UTF8(sz, static_cast<size_t>(-1), out.data(), n) == 0)
        return std::string();
    out.resize(std::strlen(out.c_str()));
    return out;
}

} // namespace EmbeddedFont

namespace {

using namespace EmbeddedFont;

constexpr TPDFErrorCode c_errFontProgramUnreadable = 0x8A1A0001u;
// Longer encoding texts name no code-page file.
constexpr size_t kMaxCodePageName = 200;

void ReportUnreadable(CFile* pFile)
{
    RUV::IErrorContext::ReportError(pFile, new CError(c_errFontProgramUnreadable, 0));
}

// A bare name: letters, digits, "-" and "_"; no separators, no dots, nothing empty.
bool IsBareCodePageName(char const* sz)
{
    // The name becomes part of a file path, so refusing separators and dots keeps the file inside
    // CodePageFolder. A name of 200 characters passes and the 201st character refuses it; an empty
    // name fails through n > 0.
    size_t n = 0;
    for (; sz[n]; ++n) {
        char const c = sz[n];
        bool const bOk = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                         c == '_';
        if (!bOk || n >= kMaxCodePageName)
            return false;
    }
    return n > 0;
}

// The program's own glyph name of a Unicode value, null when it has none.
char const* FindProgramName(CUnicodeToGlyphNameMap const& map, uint16_t nUnicode)
{
    CUnicodeToGlyphNameMap::CEntry const key{nUnicode, nullptr};
    // bsearch needs the entries sorted by the same comparison. An empty map is not searched at
    // all.
    void const* p = map.m_nEntries > 0 ? std::bsearch(&key, map.m_pEntries, static_cast<size_t>(map.m_nEntries),
                                                      sizeof(CUnicodeToGlyphNameMap::CEntry),
                                                      CUnicodeToGlyphNameMap::compare_unicode)
                                       : nullptr;
    char const* sz = p ? static_cast<CUnicodeToGlyphNameMap::CEntry const*>(p)->m_szGlyph : nullptr;
    // An empty name counts as none, so that the caller goes on to the glyph list.
    return sz && *sz ? sz : nullptr;
}

// A null name and an empty one count as equal, so a code without a name on either side makes no
// difference.
bool SameName(char const* a, char const* b)
{
    return std::strcmp(a ? a : "", b ? b : "") == 0;
}

} // namespace

// The variable is read anew at each call; unset or empty, it means the current directory.
std::string CCreator::CodePageFolder()
{
    char const* sz = std::getenv("VORLEX_CODEPAGE_DIR");
    return sz && *sz ? std::string(sz) : std::string(".");
}

// The caller must not delete the result, which belongs to pFont. With bOwnsProgram set the program
// goes over as well, so the caller must give up its own hold on it.
CCompoundFont* CCreator::CreateCompoundFont(CFont* pFont, int nCodePage, RUV::IBasicStream<unsigned char>* pStream,
                                            unsigned short const* szName, CFontProgram* pProgram, bool bOwnsProgram)
{
    if (!pFont)
        return nullptr;
    // The compound font attaches itself to the font, which holds it from here on.
    return new CCreatorCompoundFont(pFont, nCodePage, pStream, szName, pProgram, bOwnsProgram);
}

// The names of the code-page file's codes, and the Unicode value of each code given a
// name; false (names untouched) when it cannot be used.
static bool ApplyCodePageFile(char const* szEncoding, CFontProgram* pProgram, int nGlyphs, char const** pNames,
                              std::vector<std::pair<int, uint16_t>>& applied)
{
    FILE* pFile = nullptr;
    if (IsBareCodePageName(szEncoding)) {
        std::string const path = CCreator::CodePageFolder() + "/" + szEncoding + ".txt";
        pFile = std::fopen(path.c_str(), "r");
    }
    if (!pFile) {
        RUV_LOG_WARN("Cannot open codepage file {}.", szEncoding);
        return false;
    }
    uint16_t const* pGIDToUnicode = pProgram->OnGetGIDToUnicodeMap();
    char const* const* pCharset = pProgram->OnGetCharset();
    // The map is built from plain arrays of nGlyphs entries; a program that lacks one of its
    // tables gives zeros or null names there.
    std::vector<unsigned short> unicodes(static_cast<size_t>(nGlyphs), 0);
    std::vector<char const*> charset(static_cast<size_t>(nGlyphs), nullptr);
    for (int i = 0; i < nGlyphs; ++i) {
        unicodes[static_cast<size_t>(i)] = pGIDToUnicode ? pGIDToUnicode[i] : 0;
        charset[static_cast<size_t>(i)] = pCharset ? pCharset[i] : nullptr;
    }
    CUnicodeToGlyphNameMap const map(nGlyphs, unicodes.data(), charset.data());
    char line[1024];
    while (std::fgets(line, sizeof line, pFile)) {
        unsigned nCode = 0, nUnicode = 0;
        // A line such as "0xA4 0x20AC" gives code 164 and value 0x20AC; lines of another form are
        // skipped. The field for the code takes two characters, but "-1" also fits and wraps to a
        // huge unsigned number, so the test against 255 is needed to keep the index inside the 256
        // names.
        if (std::sscanf(line, "0x%02X 0x%04X", &nCode, &nUnicode) != 2 || nCode > 255)
            continue;
        uint16_t const u = static_cast<uint16_t>(nUnicode);
        char const* szFound = FindProgramName(map, u);
        // The names of the program need not be in the glyph list ("uni0E2A"): text finds
        // its codes through the values of the file.
        applied.emplace_back(static_cast<int>(nCode), u);
        // The program's own name comes first, because its glyphs are looked up by it; the standard
        // glyph list is the second choice.
        if (!szFound) {
            int const nStd = g_unicodetoglyphmap.Find(u);
            if (nStd >= 0 && nStd < g_nGlyphs)
                szFound = g_szGlyph[nStd];
        }
        // Neither source can name the value. The code shows .notdef, and its pair is taken back so
        // that text is not encoded to a code without a glyph.
        if (!szFound) {
            pNames[nCode] = ".notdef";
            applied.pop_back();
            continue;
        }
        // A name the glyph list already gives this value stays.
        int const nCurrent = FindGlyph(pNames[nCode]);
        // Keeping such a name also keeps the code out of Differences, which lists the codes whose
        // names differ from WinAnsi.
        if (nCurrent >= 0 && g_iUnicode[nCurrent] == u)
            continue;
        pNames[nCode] = szFound;
    }
    std::fclose(pFile);
    return true;
}

// Runs in stages: look up the request, read and classify the program, find or make the descriptor,
// write the dictionary, create the CFont and cache it, then store the dictionary or register it
// for FinalizeDocument. Two unique_ptrs hold the programs, so each early return frees them; the
// font file or the compound font may take over pProgram near the end. The result is null on
// failure, and the same CFont comes back for the same request.
CFont* CCreator::CreateEmbeddedFont(RUV::IBasicStream<unsigned char>* pStream, unsigned short const* szName,
                                    char const* szEncoding, bool bSubset, bool bEmbed)
{
    if (!RUV::IsObjectAddress(pStream) || !pStream->IsValid() || !szEncoding || !GetFile())
        return nullptr;
    std::unique_ptr<CFontProgram> pProgram;
    std::unique_ptr<CFontProgram> pOpenType;
    try {
        SEmbeddedFont font;
        // Null when no CMap has this name; the request is then for a simple font.
        font.pCMap = GetCMap(szEncoding);

        RUV::CHashMD5 md5;
        unsigned char digest[16] = {};
        // The program is identified by its content, so two streams with the same bytes can share a
        // font or a descriptor.
        if (md5.GetHashSize() != 16 || !md5.Hash(pStream, digest))
            return nullptr;
        // Room for 32 digits and the closing zero. Each snprintf writes its own zero, which the
        // next pair overwrites.
        char hex[33];
        for (int i = 0; i < 16; ++i)
            std::snprintf(hex + 2 * i, 3, "%02X", digest[i]);
        std::string const nameUTF8 = UTF8(szName);
        // Whole keys: a long name must not make requests that differ only in their flags
        // meet in one font.
        std::string const fontKey = std::string(hex) + "-" + (szName ? nameUTF8 : std::string("none")) + "-" +
                                    szEncoding + "-" + (bSubset ? "1" : "0") + "-" + (bEmbed ? "1" : "0");
        // The length includes the closing zero here and in AddEntry below; the two must agree, or
        // a cached font would not be found.
        if (void* p = m_mapFonts.GetEntry(fontKey.c_str(), static_cast<unsigned long>(fontKey.size() + 1)))
            return static_cast<CFont*>(p);

        // Hashing has read the stream, so it must be rewound before the program is parsed.
        pStream->Seek(0);
        pProgram.reset(CFontProgram::Create(pStream, szName ? nameUTF8.c_str() : nullptr, false));
        if (!pProgram) {
            ReportUnreadable(GetFile());
            return nullptr;
        }
        pProgram->OnPrepareInstalledFontForPdf();
        // The OpenType object moves to pOpenType before pProgram takes the converted program.
        // Otherwise reset would delete the object that pOTF and, later, pMetrics point to.
        if (auto* pOTF = dynamic_cast<CFontProgramOpenType*>(pProgram.get())) {
            pOpenType = std::move(pProgram);
            pProgram.reset(pOTF->ConvertToCFForTTF());
            if (!pProgram) {
                ReportUnreadable(GetFile());
                return nullptr;
            }
        }
        // Names, metrics and Unicode values come from the OpenType wrapper when there is one,
        // while glyph widths and the embedded data come from pProgram.
        CFontProgram* const pMetrics = pOpenType ? pOpenType.get() : pProgram.get();
        // A CMap yields CIDs, so a CFF program keyed by glyph names is made CID-keyed first. This
        // must happen before the type, the glyph count and the widths are read below.
        if (font.pCMap && !pProgram->OnIsCID()) {
            if (auto* pCFF = dynamic_cast<CFontProgramType1C*>(pProgram.get()); pCFF && pCFF->m_pCFF) {
                pCFF->m_pCFF->ConvertToCID(nullptr);
                // The caches were filled from the font before it became CID-keyed.
                pCFF->Init();
            }
        }

        font.nType = pProgram->OnGetType();
        font.encoding = szEncoding;
        // Taken before pCMap may be cleared below, so it records whether the request and the
        // program both allow a CID font.
        bool const bCIDRequested = font.pCMap && pProgram->OnIsCID();
        // A program that is not CID-keyed cannot serve a CMap, so the font falls back to a simple
        // one with WinAnsiEncoding, whatever was asked for.
        if (!pProgram->OnIsCID()) {
            font.pCMap = nullptr;
            font.encoding = "WinAnsiEncoding";
        }
        // rfind from position 0 tests the prefix: "Identity-H" and "Identity-V" match,
        // "UniJIS-UCS2-H" does not.
        font.bIdentity = !bCIDRequested || font.encoding.rfind("Identity-", 0) == 0;
        font.nFlags = pProgram->OnGetFlags();
        // The value 4 is the Symbolic flag of a PDF font descriptor.
        font.bSymbolic = (font.nFlags & 4) != 0;
        unsigned short const* szBase = pMetrics->OnGetBaseFont();
        if (!szBase || !*szBase) {
            ReportUnreadable(GetFile());
            return nullptr;
        }
        // The closing zero stays in the vector, so data() serves as a string;
        // CreateCIDFontDictionary counts on it when it drops the last element.
        font.baseFont.assign(szBase, szBase + ruv_wcslen(szBase));
        font.baseFont.push_back(0);

        bool bWrapped = false;
        // Four cases. An embedded font follows the request. A symbolic TrueType font is embedded
        // although that was not asked for, as an Identity-H subset. Another CID font is embedded
        // just for Identity. What remains is a simple font without its program, which for TrueType
        // is also wrapped in a compound font at the end.
        if (bEmbed) {
            font.bCID = bCIDRequested;
            font.bEmbed = true;
            font.bSubset = bSubset;
        } else if (font.bSymbolic && font.nType == 2) {
            font.bCID = true;
            font.encoding = "Identity-H";
            font.pCMap = GetCMap("Identity-H");
            font.bIdentity = true;
            font.bEmbed = true;
            font.bSubset = true;
        } else if (bCIDRequested) {
            font.bCID = true;
            // Identity codes are glyph numbers and mean nothing without the program they count in.
            // Codes of a CMap such as UniJIS-UCS2-H lead to characters of a known collection, so a
            // viewer can use a font of its own; such a font is neither embedded nor subset.
            font.bEmbed = font.bIdentity;
            font.bSubset = font.bIdentity;
        } else {
            font.bCID = false;
            font.bEmbed = false;
            font.bSubset = bSubset;
            bWrapped = font.nType == 2;
        }
        // Plain pointers without ownership; the unique_ptrs above keep the programs alive while
        // the helpers use them.
        font.pProgram = pProgram.get();
        font.pMetrics = pMetrics;

        font.pWidths = pProgram->OnGetWidths();
        font.nGlyphs = std::max(pProgram->OnGetGlyphCount(), 0);
        // The width of glyph 0 serves as DW in a CID font and as MissingWidth in a simple one.
        font.nDefaultWidth = Rounded(WidthOf(font.pWidths, font.pWidths ? font.nGlyphs : 0, 0));

        TObjStmCategory const category = GetObjStmCategory(eKindResource);
        std::vector<char> baseName8(font.baseFont.size() * 4 + 4, '\0');
        ruv_w2a(baseName8.data(), baseName8.size(), font.baseFont.data());
        // The key holds what the descriptor's content depends on: the program, its base name, the
        // kind of embedding and the subset flag. The encoding is absent, so unembedded fonts that
        // differ in encoding alone share a descriptor.
        std::string const descriptorKey = std::string(hex) + "-" + baseName8.data() + "-" +
                                          (font.bEmbed ? (font.bCID ? "emb-cid" : "emb-spl") : "x") + "-" +
                                          (font.bEmbed && font.bSubset ? "1" : "0");
        bool bMadeDescriptor = false;
        if (void* p = m_mapFontDescriptors.GetEntry(descriptorKey.c_str(),
                                                    static_cast<unsigned long>(descriptorKey.size() + 1))) {
            font.pDescriptor = *static_cast<CFontDescriptor*>(p);
        } else {
            font.pDescriptor = GetFile()->CreateObject(0, 0, category);
            if (!RUV::IsObjectAddress(font.pDescriptor.get()))
                return nullptr;
            // Remembers that the descriptor is new, as one found in the map need not be added
            // again.
            bMadeDescriptor = true;
            CObjectPtr const& d = font.pDescriptor;
            d->AddEntry("Type", Name("FontDescriptor"));
            d->AddEntry("FontName", CObjectPtr(new CNameObject(font.baseFont.data())));
            d->AddEntry("FontWeight", Integer(pMetrics->OnGetFontWeight()));
            d->AddEntry("Flags", Integer(font.nFlags));
            RUV::CRect box;
            pMetrics->OnGetFontBBox(box);
            CRect bbox;
            bbox = box;
            d->AddEntry("FontBBox", CObjectPtr(bbox));
            d->AddEntry("ItalicAngle", Real(pMetrics->OnGetItalicAngle()));
            d->AddEntry("Ascent", Real(pMetrics->OnGetAscent()));
            d->AddEntry("Descent", Real(pMetrics->OnGetDescent()));
            // Leading, XHeight and StemH may be left out of a descriptor, and 0 is their default.
            if (double const v = pMetrics->OnGetLeading(); v != 0)
                d->AddEntry("Leading", Real(v));
            d->AddEntry("CapHeight", Real(pMetrics->OnGetCapHeight()));
            if (double const v = pMetrics->OnGetXHeight(); v != 0)
                d->AddEntry("XHeight", Real(v));
            d->AddEntry("StemV", Real(pMetrics->OnGetStemV()));
            if (double const v = pMetrics->OnGetStemH(); v != 0)
                d->AddEntry("StemH", Real(v));
            // CID fonts state their default through DW instead, and a missing entry already means
            // 0.
            if (!font.bCID && font.nDefaultWidth != 0)
                d->AddEntry("MissingWidth", Integer(font.nDefaultWidth));
            if (font.bEmbed) {
                // The font file is a stream, and streams cannot be placed inside object streams,
                // hence no category.
                CObjectPtr const pFontFile = GetFile()->CreateObject(0, 0, eObjStmCategoryNone);
                if (!RUV::IsObjectAddress(pFontFile.get()))
                    return nullptr;
                // An empty stream until the program is written into it.
                pFontFile->Encode(nullptr, nullptr, CObjectPtr());
                // The key must fit the kind of program: FontFile for Type 1, FontFile2 for
                // TrueType and FontFile3 for the rest, CFF among them.
                d->AddEntry(font.nType == 1 ? "FontFile" : font.nType == 2 ? "FontFile2" : "FontFile3", pFontFile);
            }
        }

        CObjectPtr pDictionary;
        std::vector<std::pair<int, uint16_t>> codePageUnicodes;
        // Outlives the local names array, because the names are needed again for the Unicode map
        // once the CFont exists.
        char const* names256[256] = {};
        bool bCodePage = false;
        if (font.bCID) {
            pDictionary = CreateCIDFontDictionary(font);
            if (!RUV::IsObjectAddress(pDictionary.get()))
                return nullptr;
        } else {
            char const* names[256] = {};
            CObjectPtr pEncodingEntry;
            codePageUnicodes.clear();
            // A symbolic font keeps the encoding built into its program: it gets no Encoding
            // entry, and its glyphs are looked up without names.
            if (!font.bSymbolic) {
                pEncodingEntry = Name("WinAnsiEncoding");
                for (int c = 0; c < 256; ++c)
                    names[c] = CEncoding::m_winansi.Decode(c);
                if (font.encoding != "WinAnsiEncoding" &&
                    ApplyCodePageFile(font.encoding.c_str(), pProgram.get(), font.nGlyphs, names, codePageUnicodes)) {
                    bCodePage = true;
                    std::copy(names, names + 256, names256);
                    CObjectPtr const pDifferences(new CArrayObject());
                    // Starting at -2 makes the first differing code open a new run, whichever code
                    // it is. If 65, 66 and 90 differ, the array reads 65, two names, 90, one name.
                    int nLast = -2;
                    for (int c = 32; c < 256; ++c) {
                        if (SameName(names[c], CEncoding::m_winansi.Decode(c)))
                            continue;
                        if (c != nLast + 1)
                            pDifferences->Add(Integer(c));
                        pDifferences->Add(Name(names[c] ? names[c] : ".notdef"));
                        nLast = c;
                    }
                    pEncodingEntry = CObjectPtr(new CDictionaryObject());
                    pEncodingEntry->AddEntry("Type", Name("Encoding"));
                    pEncodingEntry->AddEntry("BaseEncoding", Name("WinAnsiEncoding"));
                    pEncodingEntry->AddEntry("Differences", pDifferences);
                }
            }
            uint16_t* pCodeToGlyph = nullptr;
            // Asks the program for the glyph of each of the 256 codes. The table is then detached
            // from the program, so that it is not freed twice, and released with std::free at the
            // end of the block. Without a table all codes count as glyph 0.
            if (pProgram->OnGetCIDToGIDMap(256, font.bSymbolic, font.bSymbolic ? nullptr : names)) {
                pCodeToGlyph = pProgram->m_pCIDToGIDMap;
                pProgram->m_pCIDToGIDMap = nullptr;
                pProgram->m_nCIDToGIDMap = 0;
            }
            std::unique_ptr<uint16_t, decltype(&std::free)> const codeToGlyph(pCodeToGlyph, &std::free);
            CObjectPtr const pWidths(new CArrayObject());
            int const nWidthGlyphs = font.pWidths ? font.nGlyphs : 0;
            for (int c = 0; c < 256; ++c) {
                int const g = pCodeToGlyph ? pCodeToGlyph[c] : 0;
                // The array has 256 widths, matching FirstChar 0 and LastChar 255 below. A glyph
                // number past the end is replaced by 0 and takes that glyph's width.
                pWidths->Add(Integer(Rounded(WidthOf(font.pWidths, nWidthGlyphs, g < font.nGlyphs ? g : 0))));
            }
            // A simple font can show no glyph beyond those its 256 codes reach, so even without a
            // requested subset these are marked and the program is cut down to them. It can be
            // done at once, since the set does not depend on the text.
            if (font.bEmbed && !font.bSubset) {
                if (unsigned char* pSet = pProgram->GetGIDSet()) {
                    for (int c = 0; c < 256; ++c) {
                        int const g = pCodeToGlyph ? pCodeToGlyph[c] : 0;
                        // The glyph count and the size of the set are separate numbers, so the
                        // index must stay below both.
                        if (g < font.nGlyphs && g < pProgram->m_nGIDSet)
                            pSet[g] = 1;
                    }
                    if (pProgram->OnPrepareSubsetting())
                        pProgram->OnDoSubsetting(font.bSymbolic ? 4 : 2);
                }
            }
            pDictionary = GetFile()->CreateObject(0, 0, category);
            if (!RUV::IsObjectAddress(pDictionary.get()))
                return nullptr;
            pDictionary->AddEntry("Type", Name("Font"));
            pDictionary->AddEntry("Subtype", Name(font.nType == 2 ? "TrueType" : "Type1"));
            pDictionary->AddEntry("BaseFont", CObjectPtr(new CNameObject(font.baseFont.data())));
            pDictionary->AddEntry("FontDescriptor", font.pDescriptor);
            if (!font.bSymbolic)
                pDictionary->AddEntry("Encoding", pEncodingEntry);
            pDictionary->AddEntry("FirstChar", Integer(0));
            pDictionary->AddEntry("LastChar", Integer(255));
            pDictionary->AddEntry("Widths", pWidths);
        }

        CFont* const pFont = CFont::Create(this, pDictionary);
        if (!pFont)
            return nullptr;
        // From here on the font is in the cache, and later failures must leave it usable instead
        // of returning null.
        m_mapFonts.AddEntry(fontKey.c_str(), static_cast<unsigned long>(fontKey.size() + 1), pFont);
        // A descriptor with an embedded program is not shared, because its font file belongs to
        // this one font.
        if (bMadeDescriptor && !font.bEmbed) {
            if (CFontDescriptor* pDescriptor = pFont->GetFontDescriptor())
                m_mapFontDescriptors.AddEntry(descriptorKey.c_str(),
                                              static_cast<unsigned long>(descriptorKey.size() + 1), pDescriptor);
        }
        if (font.bCID) {
            SetUpCIDToUnicode(font, pFont);
        } else if (bCodePage) {
            // The map in memory through which text is encoded: the file's values over
            // the encoding's own.
            if (CToUnicode* const pMap = pFont->CreateToUnicode()) {
                // The encoding's values go in first and the file's pairs after them, so the file
                // has the last word on a code both describe. Codes whose name has no Unicode value
                // are skipped.
                for (int c = 0; c < 256; ++c) {
                    uint16_t const u = GetGlyphUnicode(names256[c]);
                    if (u)
                        pMap->AddUnicode(c, u);
                }
                for (auto const& [nCode, u] : codePageUnicodes)
                    pMap->AddUnicode(nCode, u);
                pMap->Invert();
            }
        }

        // The dictionary is locked rather than stored, since FinalizeDocument still has to
        // complete it.
        auto const registerFont = [&]() {
            m_aFontsToFinalize.push_back(pFont);
            pDictionary->Lock();
        };
        if (font.bEmbed) {
            CFontFile* const pFontFile = pFont->GetFontFile();
            if (pFontFile) {
                // The font file takes over the program. pProgram is null afterwards, so the
                // function does not free it on return.
                pFontFile->SetFontProgram(pProgram.release());
                if (font.bSubset) {
                    registerFont();
                } else {
                    // The font is cached already: a program that cannot be written leaves
                    // it with an empty font file rather than half made.
                    bool bWritten = false;
                    // Caught here and not by the outer handler, which would report the program as
                    // unreadable and return null for a font that is already cached.
                    try {
                        bWritten = pFontFile->EncodeFontProgram(pFont->IsCID() ? 1 : font.bSymbolic ? 4 : 2,
                                                                "FlateDecode");
                    } catch (RUV::CError* pError) {
                        // The memory error is a shared object that must not be deleted; other
                        // errors thrown as pointers belong to whoever catches them.
                        if (pError != RUV::CError::GetMemoryAllocateError())
                            delete pError;
                    }
                    if (!bWritten)
                        RUV_LOG_ERROR("The font program of {} could not be written.", pFont->_GetBaseFont());
                    pDictionary->Store(true);
                }
            } else {
                RUV_LOG_ERROR("The font {} has no font file for its program.", pFont->_GetBaseFont());
            }
        } else if (font.bSubset) {
            registerFont();
        } else {
            pDictionary->Store(true);
        }
        // Reached with bWrapped for simple TrueType fonts whose program is not embedded, so
        // pProgram has not been handed to a font file. The compound font becomes its owner, and
        // the release follows its creation; if null came back, the unique_ptr would still free the
        // program. 1252 is the Windows code page that WinAnsiEncoding follows.
        if (bWrapped && pProgram) {
            if (CreateCompoundFont(pFont, 1252, pStream, szName, pProgram.get(), true))
                pProgram.release();
        }
        return pFont;
    } catch (RUV::CError* pError) {
        if (pError != RUV::CError::GetMemoryAllocateError())
            delete pError;
        ReportUnreadable(GetFile());
    } catch (std::bad_alloc const&) {
        ReportUnreadable(GetFile());
    }
    return nullptr;
}

// Turns an installed font into a stream and leaves the rest to the overload above. Its own key,
// made from the name, lets a repeated request return before the stream is opened and hashed.
CFont* CCreator::CreateEmbeddedFont(CInstalledFont* pInstalled, char const* szEncoding, bool bSubset, bool bEmbed)
{
    if (!pInstalled || !szEncoding)
        return nullptr;
    std::u16string const& name = pInstalled->FontName;
    std::vector<unsigned short> name16(name.begin(), name.end());
    name16.push_back(0);
    std::string const nameUTF8 = UTF8(name16.data());
    // The prefix keeps these keys apart from those of the other overload, which begin with the
    // hexadecimal digest, as both kinds share m_mapFonts.
    std::string const key = "installed-" + nameUTF8 + "-" + szEncoding + "-" + (bSubset ? "1" : "0") + "-" +
                            (bEmbed ? "1" : "0");
    if (void* p = m_mapFonts.GetEntry(key.c_str(), static_cast<unsigned long>(key.size() + 1)))
        return static_cast<CFont*>(p);
    CByteStreamPtr const pStream(pInstalled->GetStream(nullptr));
    if (!pStream.IsValid())
        return nullptr;
    // An empty name is passed as null, so the program is read without a name. The stream version
    // caches the font under its digest key too.
    CFont* const pFont = CreateEmbeddedFont(pStream.get(), name.empty() ? nullptr : name16.data(), szEncoding,
                                            bSubset, bEmbed);
    // A failure is not cached, so the next request tries again.
    if (pFont)
        m_mapFonts.AddEntry(key.c_str(), static_cast<unsigned long>(key.size() + 1), pFont);
    return pFont;
}

} // namespace PDF
