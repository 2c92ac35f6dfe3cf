// Installed fonts referenced by a document without their programs: the descriptor and
// widths come from the program, the text's Unicode values from a generated ToUnicode map.
#include <rudadu/document/pdfdoc.h>

#include "pdfcmaptext.h"

#include <rudadu/font/pdfencoding.h>
#include <rudadu/font/pdffont.h>
#include <rudadu/fontprog/pdffontprogram.h>
#include <rudadu/font/pdfinstalledfonts.h>
#include <rudadu/syntax/pdflibrary.h>
#include <rudadu/syntax/pdfstring.h>
#include <rudadu/document/pdfvaluetypes.h>

#include <duzuru/core/ruvbufferedstream.h>
#include <duzuru/core/ruvcrtl.h>
#include <duzuru/core/ruvgraphics.h>
#include <duzuru/core/ruvstream.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace PDF {

namespace {

// The longest base font name, and the longest Type 0 BaseFont built from it, in UTF-16
// units.
constexpr size_t kMaxName = 255;
// Entry 9 of the object-stream categories: CIDSystemInfo and ToUnicode objects.
constexpr int kKindCIDData = 9;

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

CObjectPtr String(char const* sz)
{
    return CObjectPtr(new CStringObject(reinterpret_cast<unsigned char const*>(sz), static_cast<int>(std::strlen(sz))));
}

// A width rounded the way the font dictionaries carry it. A program's widths are outside
// input: values beyond the integer range are held at its ends, and no number gives 0.
int Truncated(double d)
{
    // Only a NaN differs from itself.
    if (!(d == d))
        return 0;
    // Converting a double outside the range of int is undefined in C++, so both ends are tested
    // before the cast.
    constexpr double kLow = -2147483648.0;
    constexpr double kHigh = 2147483647.0;
    return d <= kLow ? INT32_MIN : d >= kHigh ? INT32_MAX : static_cast<int>(d);
}

// Adds a half and cuts off the fraction: 556.4 gives 556 and 556.5 gives 557. The limits of
// Truncated apply here as well.
int Rounded(double d)
{
    return Truncated(d + 0.5);
}

double WidthOf(double const* pWidths, int nGlyphs, int nGlyph)
{
    if (!pWidths || nGlyphs <= 0)
        return 0;
    // A glyph the widths do not cover takes glyph 0's width, as an unmapped code does.
    return nGlyph >= 0 && nGlyph < nGlyphs ? pWidths[nGlyph] : pWidths[0];
}

// A run of consecutive glyph ids with consecutive Unicode values: glyph g in the run stands for
// nUnicode + (g - nFirst).
struct SRange {
    uint16_t nFirst;
    uint16_t nLast;
    uint16_t nUnicode;
};

// The face to pick from a collection file: the installed font's own name; none for any
// other file.
std::string FaceName(RUV::IBasicStream<unsigned char>* pStream, CInstalledFont const& font)
{
    // A TrueType collection starts with the tag "ttcf". The stream is set back to its start
    // whatever the outcome, since the font program is read from it next.
    unsigned char tag[4] = {};
    bool const bCollection = pStream->Seek(0) && pStream->ReadAll(tag, 4) == 4 && std::memcmp(tag, "ttcf", 4) == 0;
    pStream->Seek(0);
    if (!bCollection)
        return std::string();
    std::string name;
    // The face name is passed on as plain chars, so units beyond ASCII become '?'.
    for (char16_t c : font.FontName)
        name += c < 0x80 ? static_cast<char>(c) : '?';
    return name;
}

} // namespace

namespace NonEmbeddedFont {

// The width written as DW and MissingWidth. With the lowest flag bit set it is the program's
// maximum width, cut off rather than rounded; otherwise it is the rounded width of glyph 0.
int DefaultWidth(unsigned nFlags, double dMaxWidth, double const* pWidths, int nGlyphs)
{
    if (nFlags & 1)
        return Truncated(dMaxWidth);
    return Rounded(WidthOf(pWidths, nGlyphs, 0));
}

// Builds the W array of a CID font: a start glyph followed by an array of widths for each run of
// glyphs that differ from nDefault. With default 500, the widths 500 600 700 500 300 give 1 [600
// 700] 4 [300]. Glyphs left out take DW, so nDefault must be the value written there.
CObjectPtr WidthRuns(double const* pWidths, int nGlyphs, int nDefault)
{
    CObjectPtr const pW(new CArrayObject());
    int nStart = -1;
    CObjectPtr pRun;
    // Does nothing when no run is open, so it can be called for each default-width glyph and once
    // more at the end.
    auto const close = [&]() {
        if (nStart >= 0) {
            pW->Add(Integer(nStart));
            pW->Add(pRun);
            nStart = -1;
            pRun = CObjectPtr();
        }
    };
    for (int g = 0; g < nGlyphs; ++g) {
        int const w = Rounded(WidthOf(pWidths, nGlyphs, g));
        if (w == nDefault) {
            close();
            continue;
        }
        if (nStart < 0) {
            nStart = g;
            pRun = CObjectPtr(new CArrayObject());
        }
        pRun->Add(Integer(w));
    }
    // Writes out a run that reaches the last glyph.
    close();
    return pW;
}

// Writes a complete ToUnicode CMap from glyph ids to Unicode values in two passes: the glyphs are
// first gathered into ranges, then the ranges are written in groups. Both are needed because the
// number of ranges stands in front of each group. A null map yields a CMap without ranges. The
// result is false for an unusable stream or a failed write.
bool WriteToUnicode(RUV::IBasicStream<unsigned char>* pStream, unsigned short const* szBaseFont,
                    uint16_t const* pGIDToUnicode, int nGlyphs)
{
    if (!RUV::IsObjectAddress(pStream))
        return false;
    // Glyph ids are stored and written as 16-bit values, so 65536 is the most that can be covered.
    nGlyphs = std::clamp(nGlyphs, 0, 65536);

    // One record per glyph at most, collected up front.
    std::vector<SRange> ranges;
    ranges.reserve(static_cast<size_t>(nGlyphs));
    // True while the last range ends at the glyph just before g, so a range that passes the test
    // below can be extended without checking for a gap.
    bool bOpen = false;
    for (int g = 0; pGIDToUnicode && g < nGlyphs; ++g) {
        int const u = pGIDToUnicode[g];
        // A zero means the glyph has no Unicode value. It gets no range and ends the current one.
        if (u == 0) {
            bOpen = false;
            continue;
        }
        // Glyphs 3, 4 and 5 with the values 0x41, 0x42 and 0x43 become the one range 3 to 5 from
        // 0x41. Glyph 256 starts a new range even when its value continues the sequence.
        if (bOpen) {
            SRange& r = ranges.back();
            // A range stays inside one block of 256 glyph ids and of 256 Unicode values:
            // a bfrange may only vary the last byte.
            if ((g >> 8) == (r.nFirst >> 8) && (u >> 8) == (r.nUnicode >> 8) && u - g == r.nUnicode - r.nFirst) {
                r.nLast = static_cast<uint16_t>(g);
                continue;
            }
        }
        ranges.push_back({static_cast<uint16_t>(g), static_cast<uint16_t>(g), static_cast<uint16_t>(u)});
        bOpen = true;
    }

    CMapText::CLineWriter w(pStream);
    CMapText::WritePrologue(w, CMapText::Registry(szBaseFont));
    w.Line("1 begincodespacerange");
    char sz[64];
    std::snprintf(sz, sizeof sz, "<%04X> <%04X>", 0, std::max(nGlyphs - 1, 0));
    w.Line(sz);
    w.Line("endcodespacerange");
    // A group holds at most 100 ranges, the limit of the CMap format for one beginbfrange, and its
    // glyph ids share their high byte. If 250 ranges lie in one block, they are written as groups
    // of 100, 100 and 50.
    for (size_t i = 0; i < ranges.size();) {
        size_t j = i + 1;
        while (j < ranges.size() && j - i < 100 && (ranges[j].nFirst >> 8) == (ranges[i].nFirst >> 8))
            ++j;
        std::snprintf(sz, sizeof sz, "%d beginbfrange", static_cast<int>(j - i));
        w.Line(sz);
        for (; i < j; ++i) {
            std::snprintf(sz, sizeof sz, "<%04X> <%04X> <%04X>", ranges[i].nFirst, ranges[i].nLast, ranges[i].nUnicode);
            w.Line(sz);
        }
        w.Line("endbfrange");
    }
    CMapText::WriteEpilogue(w);
    return w.Finish();
}

} // namespace NonEmbeddedFont

// Makes a font that refers to an installed one by name. Identity-H gives a Type 0 font with a
// descendant CID font and a ToUnicode map; other encodings, and programs of type 1, give a simple
// font with 224 widths. Null means a missing name or encoding, a font that is not installed, a
// program that cannot be read, a refused name or an object that could not be created.
CFont* CDocument::CreateNonEmbeddedFont(unsigned short const* szName, char const* szEncoding)
{
    if (!szName || !szEncoding)
        return nullptr;
    std::vector<unsigned short> const key = FontKey(szName, szEncoding);
    if (m_mapFontsByName.GetIndex(key.data()) >= 0)
        return m_mapFontsByName[key.data()];
    if (!m_pFile)
        return nullptr;

    // The lookup holds the collection's read lock; installed fonts live as long as it.
    CInstalledFont const* pInstalled = CLibrary::GetInstance()->GetInstalledFontCollection()->GetFont(szName);
    if (!pInstalled)
        return nullptr;
    CByteStreamPtr const pData(pInstalled->GetStream(m_pFile));
    if (!pData.IsValid())
        return nullptr;
    std::string const face = FaceName(pData.get(), *pInstalled);
    // Declared after pData, so on each way out the program is destroyed before the stream it was
    // created from.
    std::unique_ptr<CFontProgram> pProgram;
    // Errors are thrown as pointers and the handler has to delete them. The memory allocation
    // error is recognised by its address and is not deleted.
    try {
        pProgram.reset(CFontProgram::Create(pData.get(), face.empty() ? nullptr : face.c_str(), false));
    } catch (RUV::CError* pError) {
        // The reader logged it; no font results.
        if (pError != RUV::CError::GetMemoryAllocateError())
            delete pError;
        return nullptr;
    }
    if (!pProgram)
        return nullptr;

    int const nType = pProgram->OnGetType();
    // Programs of type 1 never become Type 0 fonts: whatever encoding was asked for, they are
    // written with WinAnsiEncoding. The cache key still holds the requested name, so the same
    // request finds the font again.
    bool const bType0 = nType != 1 && std::strcmp(szEncoding, "Identity-H") == 0;
    char const* const szUsedEncoding = nType == 1 ? "WinAnsiEncoding" : szEncoding;

    // The names are checked before anything is written, so a refusal leaves no objects.
    unsigned short const* szBase = pProgram->OnGetBaseFont();
    if (!szBase)
        return nullptr;
    // Copied, because the name is used with a suffix and without one.
    std::vector<unsigned short> baseName(szBase, szBase + ruv_wcslen(szBase));
    if (baseName.size() > kMaxName)
        return nullptr;
    std::vector<unsigned short> type0Name = baseName;
    // A Type 0 font's BaseFont carries the encoding as a suffix. "-Identity-H" takes 11 units, so
    // here the base name itself may have at most 244.
    if (bType0) {
        type0Name.push_back('-');
        for (char const* p = szUsedEncoding; *p; ++p)
            type0Name.push_back(static_cast<unsigned char>(*p));
        if (type0Name.size() > kMaxName)
            return nullptr;
    }
    // The terminators are added after the length checks and do not count towards the limit.
    baseName.push_back(0);
    type0Name.push_back(0);

    unsigned const nFlags = pProgram->OnGetFlags();
    double const dMaxWidth = pProgram->GetMaxWidth();
    double const* pWidths = pProgram->OnGetWidths();
    // Without widths the count is 0, which makes WidthOf return 0 and WidthRuns return an empty
    // array.
    int const nGlyphs = pWidths ? std::max(pProgram->OnGetGlyphCount(), 0) : 0;
    int const nDefault = NonEmbeddedFont::DefaultWidth(nFlags, dMaxWidth, pWidths, nGlyphs);

    TObjStmCategory const category = m_aObjStmCategory[eKindResource];
    TObjStmCategory const cidCategory = m_aObjStmCategory[kKindCIDData];

    CObjectPtr const pDescriptor = m_pFile->CreateObject(0, 0, category);
    if (!RUV::IsObjectAddress(pDescriptor.get()))
        return nullptr;
    pDescriptor->AddEntry("Type", Name("FontDescriptor"));
    pDescriptor->AddEntry("FontName", CObjectPtr(new CNameObject(baseName.data())));
    pDescriptor->AddEntry("FontWeight", Integer(pProgram->OnGetFontWeight()));
    pDescriptor->AddEntry("Flags", Integer(nFlags));
    RUV::CRect box;
    pProgram->OnGetFontBBox(box);
    CRect bbox;
    bbox = box;
    pDescriptor->AddEntry("FontBBox", CObjectPtr(bbox));
    pDescriptor->AddEntry("ItalicAngle", Real(pProgram->OnGetItalicAngle()));
    pDescriptor->AddEntry("Ascent", Real(pProgram->OnGetAscent()));
    pDescriptor->AddEntry("Descent", Real(pProgram->OnGetDescent()));
    // Leading, and XHeight and StemH below, default to 0 in PDF, so a zero is left out.
    if (double const d = pProgram->OnGetLeading(); d != 0)
        pDescriptor->AddEntry("Leading", Real(d));
    pDescriptor->AddEntry("CapHeight", Real(pProgram->OnGetCapHeight()));
    if (double const d = pProgram->OnGetXHeight(); d != 0)
        pDescriptor->AddEntry("XHeight", Real(d));
    pDescriptor->AddEntry("StemV", Real(pProgram->OnGetStemV()));
    if (double const d = pProgram->OnGetStemH(); d != 0)
        pDescriptor->AddEntry("StemH", Real(d));
    pDescriptor->AddEntry("MaxWidth", Integer(Rounded(dMaxWidth)));
    pDescriptor->AddEntry("MissingWidth", Integer(nDefault));

    uint16_t const* pGIDToUnicode = pProgram->OnGetGIDToUnicodeMap();
    // Counted separately from nGlyphs, so a program without widths still gets its Unicode values
    // written.
    int const nMapGlyphs = std::max(pProgram->OnGetGlyphCount(), 0);

    CObjectPtr pFont;
    if (bType0) {
        // The four objects are created before entries are added, because they refer to one
        // another: the Type 0 font to the CID font and the CMap, the CID font to the system info.
        CObjectPtr const pSystemInfo = m_pFile->CreateObject(0, 0, cidCategory);
        CObjectPtr const pCIDFont = m_pFile->CreateObject(0, 0, category);
        CObjectPtr const pCMap = m_pFile->CreateObject(0, 0, cidCategory);
        pFont = m_pFile->CreateObject(0, 0, category);
        if (!RUV::IsObjectAddress(pSystemInfo.get()) || !RUV::IsObjectAddress(pCIDFont.get()) ||
            !RUV::IsObjectAddress(pCMap.get()) || !RUV::IsObjectAddress(pFont.get()))
            return nullptr;
        pSystemInfo->AddEntry("Registry", String("Adobe"));
        pSystemInfo->AddEntry("Ordering", String("Identity"));
        pSystemInfo->AddEntry("Supplement", Integer(0));

        pCIDFont->AddEntry("Type", Name("Font"));
        pCIDFont->AddEntry("Subtype", Name(nType == 2 ? "CIDFontType2" : "CIDFontType0"));
        pCIDFont->AddEntry("BaseFont", CObjectPtr(new CNameObject(baseName.data())));
        pCIDFont->AddEntry("CIDSystemInfo", pSystemInfo);
        pCIDFont->AddEntry("FontDescriptor", pDescriptor);
        pCIDFont->AddEntry("DW", Integer(nDefault));
        pCIDFont->AddEntry("W", NonEmbeddedFont::WidthRuns(pWidths, nGlyphs, nDefault));

        {
            // The CMap text is compressed on its way into pCMap. With Identity-H the two-byte code
            // is the CID, which here is the glyph id, so a map indexed by glyph id also serves as
            // the map by code.
            CByteStreamPtr const pEncoder = pCMap->GetEncodeFilter("FlateDecode", CObjectPtr());
            if (!pEncoder.IsValid())
                return nullptr;
            // Releasing the encoder completes the compressed data.
            NonEmbeddedFont::WriteToUnicode(pEncoder.get(), baseName.data(), pGIDToUnicode, nMapGlyphs);
        }

        pFont->AddEntry("Type", Name("Font"));
        pFont->AddEntry("Subtype", Name("Type0"));
        pFont->AddEntry("BaseFont", CObjectPtr(new CNameObject(type0Name.data())));
        pFont->AddEntry("Encoding", Name(szUsedEncoding));
        CObjectPtr const pDescendants(new CArrayObject());
        pDescendants->Add(pCIDFont);
        pFont->AddEntry("DescendantFonts", pDescendants);
        pFont->AddEntry("ToUnicode", pCMap);
    } else {
        // A font flagged nonsymbolic gets an Encoding entry, and its glyph names help to find the
        // glyphs. Otherwise pNames stays null and the entry is left out.
        bool const bNonsymbolic = (nFlags & 32) != 0;
        bool const bSymbolic = (nFlags & 4) != 0;
        CObjectPtr pEncodingEntry;
        char const* const* pNames = nullptr;
        std::unique_ptr<CEncoding> pEncoding;
        if (bNonsymbolic) {
            pEncoding.reset(CEncoding::Create(szUsedEncoding, false));
            if (pEncoding)
                pNames = pEncoding->GetEncoding();
            if (std::strcmp(szUsedEncoding, "WinAnsiEncoding") == 0 ||
                std::strcmp(szUsedEncoding, "MacRomanEncoding") == 0)
                pEncodingEntry = Name(szUsedEncoding);
            else
                pEncodingEntry = GetEncodingDictionary(szUsedEncoding);
        }
        // The map is taken over from the program: its pointer and count are cleared there, and
        // this function frees the array once the widths have been read.
        uint16_t* pCodeToGlyph = nullptr;
        if (pProgram->OnGetCIDToGIDMap(256, bSymbolic, pNames)) {
            pCodeToGlyph = pProgram->m_pCIDToGIDMap;
            pProgram->m_pCIDToGIDMap = nullptr;
            pProgram->m_nCIDToGIDMap = 0;
        }
        // The map was asked for 256 codes.
        int const nCodes = pCodeToGlyph ? 256 : 0;
        // pNames points into this encoding, so it may go only after OnGetCIDToGIDMap has used the
        // names.
        pEncoding.reset();

        CObjectPtr const pWidthArray(new CArrayObject());
        // One width for each code from 32 to 255, matching FirstChar and LastChar below. Codes
        // without a glyph, marked 0xFFFF, take the width of glyph 0, and so do all of them when
        // there is no map.
        for (int nCode = 32; nCode <= 255; ++nCode) {
            int const nGlyph = nCode < nCodes ? pCodeToGlyph[nCode] : 0xFFFF;
            pWidthArray->Add(Integer(Rounded(WidthOf(pWidths, nGlyphs, nGlyph == 0xFFFF ? 0 : nGlyph))));
        }
        std::free(pCodeToGlyph);

        pFont = m_pFile->CreateObject(0, 0, category);
        if (!RUV::IsObjectAddress(pFont.get()))
            return nullptr;
        pFont->AddEntry("Type", Name("Font"));
        pFont->AddEntry("Subtype", Name(nType == 2 ? "TrueType" : "Type1"));
        pFont->AddEntry("BaseFont", CObjectPtr(new CNameObject(baseName.data())));
        pFont->AddEntry("FontDescriptor", pDescriptor);
        // Left out when the font is not flagged nonsymbolic or the encoding dictionary could not
        // be made.
        if (RUV::IsObjectAddress(pEncodingEntry.get()))
            pFont->AddEntry("Encoding", pEncodingEntry);
        pFont->AddEntry("FirstChar", Integer(32));
        pFont->AddEntry("LastChar", Integer(255));
        pFont->AddEntry("Widths", pWidthArray);
    }
    // The widths and the Unicode map obtained from the program must not be used from here on; what
    // the font needs has already been copied into its objects.
    pProgram.reset();

    CFont* pResult = CFont::Create(this, pFont);
    // Only a font that was really made is registered, so after a failure the next call starts
    // afresh.
    if (pResult)
        m_mapFontsByName.AddEntry(key.data(), pResult);
    return pResult;
}

} // namespace PDF
