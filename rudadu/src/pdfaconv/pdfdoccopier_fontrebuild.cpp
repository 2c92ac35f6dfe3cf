// The font copy's strategies: simple fonts as Type 0 fonts over a one-byte CMap, fonts
// made anew from the program to embed, repaired copies; the widths of repaired copies.
#include <rudadu/pdfacopy/pdfdoccopier.h>

#include "pdfa/pdfa_objecttests.h"
#include "pdfacopy/pdfdoccopier_internal.h"

#include <rudadu/content/pdfcontentstate.h>
#include <rudadu/document/pdfdoc.h>
#include <rudadu/document/pdfpage.h>
#include <rudadu/font/pdfencoding.h>
#include <rudadu/font/pdffont.h>
#include <rudadu/fontprog/pdffontprogram.h>
#include <rudadu/fontprog/pdffontprogram_cff.h>
#include <rudadu/fontprog/pdffontprogram_opentype.h>
#include <rudadu/fontprog/pdffontprogram_type1.h>
#include <rudadu/content/pdfcontent.h>
#include <rudadu/pdfa/pdfcontextdesc.h>
#include <rudadu/pdfacontent/pdfconvcharproccopier.h>
#include <rudadu/pdfafont/pdfconvfonts.h>
#include <rudadu/syntax/pdffile.h>
#include <rudadu/syntax/pdfobject.h>
#include <rudadu/syntax/pdfstring.h>
#include <rudadu/tables/pdftables.h>

#include <duzuru/core/ruvlog.h>
#include <duzuru/core/ruvstream.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace PDF {

namespace {

// The program's widths rounded as written: glyphs past the program take glyph 0's.
class CGlyphWidths {
public:
    // The widths stay in the program's own array, held here as a bare pointer and not freed, so
    // that array must stay valid while this object is in use. A negative glyph count becomes 0,
    // which makes the range test in Of() refuse any glyph number.
    explicit CGlyphWidths(CFontProgram* pProgram)
        : m_pWidths(pProgram->OnGetWidths()), m_nCount(std::max(0, pProgram->OnGetGlyphCount()))
    {
    }
    int Count() const noexcept { return m_nCount; }
    // The width of glyph g, 0 for a glyph the program does not have.
    int Of(int g) const noexcept
    {
        if (!m_pWidths || g < 0 || g >= m_nCount)
            return 0;
        // Adding 0.5 before the cut to an integer rounds to the nearest whole width: 499.6 gives
        // 500 and 499.4 gives 499.
        return static_cast<int>(m_pWidths[g] + 0.5);
    }

private:
    double const* m_pWidths;
    int m_nCount;
};

// Marks a code without a glyph in a code-to-glyph map. SetWidthsFromProgram compares map entries
// with it before using them as glyph numbers, because 65535 would otherwise be looked up as a
// glyph.
constexpr std::uint16_t c_nNoGlyph = 0xFFFF;

// The 8-bit form of a UTF-16 name in PDFDocEncoding ("?" for what it cannot hold), at
// most 255 bytes.
std::string PDFDocName(unsigned short const* szName)
{
    // A null name gives an empty string, not a failure, so callers can pass the result on through
    // c_str() without a test of their own.
    std::string out;
    if (!szName)
        return out;
    CTextString text(szName);
    CString const bytes = text.GetPDFDocEncodedString();
    // Two things end the copy early: 255 bytes written, or a zero byte in the converted text,
    // since callers use the result as a C string.
    for (int i = 0; i < bytes.GetLength() && out.size() < 255; ++i) {
        unsigned char const c = bytes.GetData()[i];
        if (c == 0)
            break;
        out.push_back(static_cast<char>(c));
    }
    return out;
}

// A stream, named directly or through its reference.
bool IsStreamValue(CObjectPtr const& p)
{
    // The presence test comes first, so an absent entry answers false before anything is called on
    // it. RebuildType3Font relies on this for glyph names that CharProcs lacks.
    return Present(p) && (p->IsStream() || Resolved(p)->IsStream());
}

// The ASCII form of a UTF-16 table name.
std::string AsciiName(unsigned short const* sz)
{
    std::string out;
    for (; sz && *sz && out.size() < 255; ++sz)
        out.push_back(*sz < 0x80 ? static_cast<char>(*sz) : '?');
    return out;
}

// The name a font written as non-embedded takes when it has none of its own: the
// TrueType name of its nearest standard font with the standard encoding, else Helvetica's.
std::string StandardTrueTypeName(CFont* pFont)
{
    CStandardFont const* pStandard = pFont->GetNearestStandardFont();
    // The nearest font counts only when its encoding is exactly the standard one. A missing font,
    // a missing encoding name or another encoding leads to the search by short name below, and
    // there the last matching table entry is the one kept.
    if (!pStandard || !pStandard->m_szEncoding || std::strcmp(pStandard->m_szEncoding, g_szStandardEncoding) != 0) {
        pStandard = nullptr;
        for (CStandardFont const& font : g_StandardFont)
            if (font.m_szShortName && std::strcmp(font.m_szShortName, "Helv") == 0)
                pStandard = &font;
    }
    // The literal is the last resort, for a table without a "Helv" entry.
    return pStandard ? AsciiName(pStandard->m_szAlternative) : std::string("Arial");
}

// A program's CFF data or Type 1 data is CID-keyed.
bool IsCIDKeyed(CFontProgram* pProgram)
{
    return pProgram && pProgram->OnIsCID();
}

} // namespace

// Replaces the widths of a repaired copy by those of the program that is embedded. A simple font
// gets FirstChar, LastChar and Widths on pFont and MissingWidth on the descriptor; a CID font gets
// DW and W on the descendant. Codes reach their glyph through the record's map. Without a record
// or a program nothing changes.
void CConverter::SetWidthsFromProgram(CObjectPtr const& pFont, CObjectPtr const& pDescendant,
                                      CObjectPtr const& pDescriptor, CFontRef* pRef, CFontProgram* pProgram,
                                      bool bCID)
{
    if (!pRef || !pProgram)
        return;
    CGlyphWidths const widths(pProgram);
    int const n = std::max(0, static_cast<int>(pRef->m_nCount));
    std::uint16_t const* const pMap = pRef->m_pGIDMap;

    if (!bCID) {
        // Without a code-to-glyph map no code is known to have a glyph: the copy keeps
        // its widths.
        if (!Present(pFont) || !pMap)
            return;
        // The range test must stay in front of the map access: the loops below ask about codes up
        // to 255, while the map is taken to hold n entries.
        auto hasGlyph = [&](int c) { return c < n && pMap[c] != c_nNoGlyph; };
        // If no code has a glyph, this start value stays, and the font gets FirstChar 255,
        // LastChar 255 and a single width of 0.
        int nFirst = 255;
        for (int c = 0; c < 256; ++c)
            if (hasGlyph(c)) {
                nFirst = c;
                break;
            }
        int nLast = nFirst;
        // Code 255 is tested by itself, so the downward search can start at 254. With glyphs at
        // codes 65 and 67, nFirst is 65 and the search stops at 67. With a glyph at 65 alone it
        // finds nothing, and nLast stays 65.
        if (hasGlyph(255) || nFirst >= 255) {
            nLast = 255;
        } else {
            for (int c = 254; c > nFirst; --c)
                if (hasGlyph(c)) {
                    nLast = c;
                    break;
                }
        }
        CObjectPtr const pWidths(new CArrayObject());
        // Codes inside the range that have no glyph still take a slot, with width 0, because a
        // reader finds a width by its offset from FirstChar. For codes 65 and 67 the array has
        // three numbers, the middle one 0.
        for (int c = nFirst; c <= nLast; ++c)
            pWidths->Add(Integer(hasGlyph(c) ? widths.Of(pMap[c]) : 0));
        pFont->AddEntry("FirstChar", Integer(nFirst));
        pFont->AddEntry("LastChar", Integer(nLast));
        pFont->AddEntry("Widths", pWidths);
        // Codes outside FirstChar to LastChar take MissingWidth, so it is given the width of glyph
        // 0, the glyph shown for a missing character.
        if (Present(pDescriptor))
            pDescriptor->AddEntry("MissingWidth", Integer(widths.Of(0)));
        return;
    }

    if (!Present(pDescendant))
        return;
    // A DW other than 0 is kept, and the runs below are measured against it. A DW that reads as 0
    // gives way to the width of glyph 0, which is written out unless it is 1000, the value a PDF
    // reader assumes when DW is absent.
    int nDefault = Resolved(pDescendant->GetEntry("DW"))->GetIntegerValue();
    if (nDefault == 0) {
        nDefault = widths.Of(0);
        if (nDefault != 1000)
            pDescendant->AddEntry("DW", Integer(nDefault));
    }
    // Without a map the code itself is the glyph number, so codes past the program's glyph count
    // are not listed and fall to DW. With a map all n codes are visited, and the lookup below
    // handles glyph numbers that are too high.
    int nLimit = n;
    if (!pMap && nLimit > widths.Count())
        nLimit = widths.Count();
    unsigned char const* const pUsed = pRef->m_pUsed;

    // W is built as pairs of a first code and an array of widths for consecutive codes, leaving
    // out codes whose width equals DW. With DW 1000 and widths 500, 600, 1000, 500 at codes 3 to
    // 6, the result is [3 [500 600] 6 [500]]: code 5 closes the first run and code 6 opens the
    // next.
    CObjectPtr const pW(new CArrayObject());
    int nRunFirst = -1;
    std::vector<int> run;
    // Ends the open run, if there is one, and clears its state. Calling it with no run open does
    // nothing, so the loop can call it at each gap without a test.
    auto close = [&]() {
        if (nRunFirst < 0)
            return;
        CObjectPtr const pRun(new CArrayObject());
        for (int w : run)
            pRun->Add(Integer(w));
        pW->Add(Integer(nRunFirst));
        pW->Add(pRun);
        nRunFirst = -1;
        run.clear();
    };
    for (int c = 0; c < nLimit; ++c) {
        // Code 0 is exempt from the test, so its width is recorded even when the text does not use
        // it. An unused code must end the run: inner widths belong to consecutive codes, and
        // skipping one silently would shift those after it.
        if (pUsed && c != 0 && !pUsed[c]) {
            close();
            continue;
        }
        int const g = pMap ? pMap[c] : c;
        if (g == c_nNoGlyph) {
            close();
            continue;
        }
        // A mapped glyph number past the end of the program takes the width of glyph 0 here, where
        // Of() alone would answer 0.
        int const w = widths.Of(g < widths.Count() ? g : 0);
        if (nRunFirst < 0) {
            if (w != nDefault) {
                nRunFirst = c;
                run.push_back(w);
            }
        } else if (w == nDefault) {
            close();
        } else {
            run.push_back(w);
        }
    }
    // A run that reaches the last code has met no gap to close it, so it is written here.
    close();
    // When DW covers the whole font, the W that came over from the input is removed. Left in place
    // it would override DW with the old widths.
    if (pW->GetSize() > 0)
        pDescendant->AddEntry("W", pW);
    else
        pDescendant->DeleteEntry("W");
}

// Moves the input's widths to new codes: the width of old code i goes to slot m_pReencoding[i]. If
// code 65 with width 722 moves to code 33, slot 33 gets 722. It acts just on a copy that already
// has a Widths array, and it replaces that array, so RepairFontCopy calls it after
// SetWidthsFromProgram.
void CConverter::SetReencodedWidths(CObjectPtr const& pFont, CFont* pInputFont, CFontRef* pRef)
{
    if (!Present(pFont) || !pInputFont || !pRef || !pRef->m_bReencode || !pRef->m_pReencoding)
        return;
    if (!Resolved(pFont->GetEntry("Widths"))->IsArray())
        return;
    double const* const pInputWidths = pInputFont->GetWidths();
    if (!pInputWidths)
        return;
    // Simple fonts have 256 widths; a re-encoding past them (code 0 moved to the code
    // count) has no slot in the table and is left out.
    int const n = std::min(static_cast<int>(pRef->m_nCount), 256);
    double table[256] = {};
    // The bounds start crossed, so they remain crossed if no width was moved. The test after the
    // loop then leaves the copy's Widths as they are.
    int nLow = 255;
    int nHigh = 0;
    bool bReported = false;
    for (int i = 0; i < n; ++i) {
        int const j = pRef->m_pReencoding[i];
        double const v = pInputWidths[i];
        // A negative target or a width of 0 leaves the table and the bounds untouched, so such
        // codes do not stretch the range. If two old codes share a target, the later one sets the
        // width.
        if (j < 0 || v == 0)
            continue;
        if (j >= 256) {
            if (!bReported) {
                RUV_LOG_ERROR("Re-encoded code {:d} of font {} is past the width table.", j,
                              pInputFont->_GetBaseFont());
                bReported = true;
            }
            continue;
        }
        table[j] = v;
        nLow = std::min(nLow, j);
        nHigh = std::max(nHigh, j);
    }
    if (nLow > nHigh)
        return;
    CObjectPtr const pWidths(new CArrayObject());
    // Slots between the bounds that received nothing are written as 0. Widths go out as real
    // numbers here, unrounded, unlike those SetWidthsFromProgram takes from the program.
    for (int c = nLow; c <= nHigh; ++c)
        pWidths->Add(CObjectPtr(new CRealObject(table[c])));
    pFont->AddEntry("FirstChar", Integer(nLow));
    pFont->AddEntry("LastChar", Integer(nHigh));
    pFont->AddEntry("Widths", pWidths);
}

// ---------------------------------------------------------------------------
// ToUnicode rules

bool CConverter::HasUnicodeDemand(CFont* pFont) const
{
    // Either flag is enough, but neither counts below level U. The comparison relies on the levels
    // being declared in rising order.
    return pFont && (pFont->m_nValidationFlags & (0x4 | 0x800)) != 0 &&
           m_compliance.GetConformanceLevel() >= CCompliance::eLevelU;
}

// Decides whether a ToUnicode map is worth writing when none is demanded. It picks the map in
// order of preference: the record's ToUnicode, the record's encoding, then the font's own map.
// With a record, count and used codes come from the record even if the map is the font's, so that
// the codes tested are those of the copy.
bool CConverter::HasMeaningfulMap(CFont* pFont, CFontRef* pRef, CFontProgram* pProgram, bool bSymbolic)
{
    IToUnicode* pMap = nullptr;
    int nCount = 0;
    unsigned char const* pUsed = nullptr;
    if (pRef) {
        pMap = pRef->m_pToUnicode ? static_cast<IToUnicode*>(pRef->m_pToUnicode)
                                  : pRef->m_pEncoding ? static_cast<IToUnicode*>(pRef->m_pEncoding)
                                                      : pFont->GetToUnicode();
        nCount = pRef->m_nCount;
        pUsed = pRef->m_pUsed;
    } else {
        pMap = pFont->GetToUnicode();
        nCount = pFont->GetCIDCount();
        pUsed = reinterpret_cast<unsigned char const*>(pFont->GetCIDSet());
    }
    if (!pMap || nCount <= 0 || !HasMeaningfulUnicodes(pMap, pUsed, nCount))
        return false;
    // A real ToUnicode map is enough. Another kind of map, such as an encoding read as one, counts
    // only for a simple symbolic font whose program is of type 2, the type RepairFontCopy stores
    // as FontFile2. ConvertFontToType0 passes no program and so accepts the first case alone.
    if (dynamic_cast<CToUnicode*>(pMap))
        return true;
    return !pFont->IsCID() && bSymbolic && pProgram && pProgram->OnGetType() == 2;
}

// Takes the record's map when there is a record, since the record may have changed the encoding,
// and otherwise the font's own. The result can be absent, so callers test it before adding the
// entry.
CObjectPtr CConverter::MakeToUnicode(CFont* pFont, CFontRef* pRef)
{
    CToUnicode* const pMap = pRef ? pRef->CreateToUnicode(pFont) : pFont->CreateToUnicode();
    return CreateToUnicode(pRef, pMap, !HasFullEmbeddingMark(pFont), pFont->GetBaseFont());
}

// ---------------------------------------------------------------------------
// Simple fonts as Type 0 fonts

CObjectPtr CConverter::CreateOneByteCMap(char const* szName, int nCount)
{
    // Before the copier is bound its file is not set; the output document's is the same.
    CFile* const pFile = GetOutputFile()     ? GetOutputFile()
                         : GetOutputDocument() ? GetOutputDocument()->GetFile()
                                               : nullptr;
    if (!pFile || nCount < 0 || nCount > 256)
        return CObjectPtr();
    std::string const name = szName ? szName : "";
    // The name goes into PostScript strings: escaped, so a parenthesis in a BaseFont
    // cannot end the string and leak into the CMap program.
    std::string const escaped = EscapePSString(name.c_str(), 200);
    char psName[256] = {};
    // The name is needed in three spellings: escaped for PostScript strings, written as a
    // PostScript name for CMapName, and plain for the dictionary entries further down.
    CName::WritePSName(psName, sizeof psName, name.c_str());
    std::string text;
    char line[256];
    auto add = [&text](std::string const& s) {
        text += s;
        text += '\n';
    };
    add("%!PS-Adobe-3.0 Resource-CMap");
    add("%%DocumentNeededResources: ProcSet (CIDInit)");
    add("%%IncludeResource: ProcSet (CIDInit)");
    add("%%BeginResource: CMap (" + escaped + ")");
    add("%%Title: (" + escaped + " Adobe " + escaped + " 0)");
    add("%%Version: 1");
    add("%%EndComments");
    add("/CIDInit /ProcSet findresource begin");
    add("12 dict begin");
    add("begincmap");
    add("/CIDSystemInfo 3 dict dup begin");
    add("  /Registry (Adobe) def");
    add("  /Ordering (" + escaped + ") def");
    add("  /Supplement 0 def");
    add("end def");
    add(std::string("/CMapName ") + psName + " def");
    add("/CMapVersion 1 def");
    add("/CMapType 0 def");
    add("/UIDOffset 0 def");
    add("/XUID [ 1 10 25343] def");
    add("/WMode 0 def");
    add("1 begincodespacerange");
    // The last code is nCount - 1, so 32 codes give <00> <1F> and 256 give <00> <FF>, the highest
    // value two hex digits hold. A count of 0 still needs a code space and gets <00> <00>.
    std::snprintf(line, sizeof line, "  <%02X> <%02X>", 0, nCount > 0 ? nCount - 1 : 0);
    add(line);
    add("endcodespacerange");
    // With no codes the CID range is left out altogether, as nCount - 1 would be negative and
    // could not be printed as a one-byte code.
    if (nCount > 0) {
        add("1 begincidrange");
        std::snprintf(line, sizeof line, "  <%02X> <%02X> %d", 0, nCount - 1, 0);
        add(line);
        add("endcidrange");
    }
    add("endcmap");
    add("CMapName currentdict /CMap defineresource pop");
    add("end");
    add("end");
    add("%%EndResource");
    add("%%EOF");

    CObjectPtr const pCMap = pFile->CreateObject(0, 0, eObjStmCategoryNone);
    if (!Present(pCMap))
        return CObjectPtr();
    // The dictionary repeats the name and the system info of the CMap program, and the two must
    // agree. ConvertFontToType0 also hands this CIDSystemInfo to the CIDFont it builds itself,
    // which keeps font and CMap in the same character collection.
    pCMap->AddEntry("Type", Name("CMap"));
    pCMap->AddEntry("CMapName", Name(name.c_str()));
    CObjectPtr const pInfo(new CDictionaryObject());
    pInfo->AddEntry("Registry", CObjectPtr(new CStringObject(CString("Adobe"))));
    pInfo->AddEntry("Ordering", CObjectPtr(new CStringObject(CString(name.c_str()))));
    pInfo->AddEntry("Supplement", Integer(0));
    pCMap->AddEntry("CIDSystemInfo", pInfo);
    RUV::CObjectPtr<RUV::CMemoryStream> const pData(
        new RUV::CMemoryStream(reinterpret_cast<unsigned char const*>(text.data()), static_cast<unsigned long>(text.size())));
    if (!pCMap->Encode(pData.get(), "FlateDecode", CObjectPtr()))
        return CObjectPtr();
    return pCMap;
}

// Turns a simple font into a Type 0 font whose CMap maps each byte to the CID of equal value. With
// a program, CreateFont builds the result; without one, a CIDFontType2 is assembled by hand from
// the input's widths and descriptor. pFont, pRef and pDescRef are used without a null test, so the
// caller must supply them.
CObjectPtr CConverter::ConvertFontToType0(CObjectPtr const& pInput, CFont* pFont, CFontRef* pRef,
                                          CFontDescRef* pDescRef)
{
    CFontProgram* const pProgram = pDescRef->m_pProgram;
    // Clamped to 0 to 256, the range CreateOneByteCMap accepts; a larger count would make it
    // return nothing and end the conversion.
    int const n = std::min(256, std::max(0, static_cast<int>(pRef->m_nCount)));
    unsigned short const* szName = pProgram ? pProgram->OnGetBaseFont() : nullptr;
    if (!szName)
        szName = pFont->GetBaseFont();
    std::string const name = PDFDocName(szName);
    CObjectPtr const pCMap = CreateOneByteCMap(name.c_str(), n);
    if (!Present(pCMap))
        return CObjectPtr();
    bool const* const pUsed = reinterpret_cast<bool const*>(pRef->m_pUsed);

    if (pProgram) {
        // A program without a name takes the font's, and this has to come before the program is
        // handed to CreateFontDescriptor and CreateFont.
        if (!pProgram->OnGetBaseFont())
            pProgram->OnSetBaseFont(pFont->GetBaseFont());
        // The descriptor is kept in the program record, so it is made on first use and then shared
        // by later fonts with the same record.
        if (!Present(pDescRef->m_pOutputDescriptor))
            pDescRef->m_pOutputDescriptor = CreateFontDescriptor(!HasFullEmbeddingMark(pFont), true, pRef->m_bSymbolic,
                                                                 n, pUsed, pProgram, pFont);
        CEncoding const* const pEncoding = pRef->m_pEncoding ? pRef->m_pEncoding : pFont->GetEncoding();
        CObjectPtr const pResult = CreateFont(true, pProgram, n, pUsed, pEncoding, pCMap, pDescRef->m_pOutputDescriptor,
                                              pRef->m_pGIDMap, pFont);
        // From level U on a map is attempted regardless of its content; below that, just when the
        // font has a map with meaningful values. No program is passed here, so an encoding read as
        // a map does not count.
        if (Present(pResult) && (m_compliance.GetConformanceLevel() >= CCompliance::eLevelU ||
                                 HasMeaningfulMap(pFont, pRef, nullptr, false))) {
            CObjectPtr const pToUnicode = MakeToUnicode(pFont, pRef);
            if (Present(pToUnicode))
                pResult->AddEntry("ToUnicode", pToUnicode);
        }
        return pResult;
    }

    // No program: a CIDFontType2 font over the input's own descriptor.
    // Before the copier is bound its file is not set; the output document's is the same.
    CFile* const pFile = GetOutputFile()     ? GetOutputFile()
                         : GetOutputDocument() ? GetOutputDocument()->GetFile()
                                               : nullptr;
    if (!pFile)
        return CObjectPtr();
    if (!Present(pDescRef->m_pOutputDescriptor)) {
        // The current node tells the traversal what kind of object it is copying. The guard puts
        // the former node back at the end of this block, before the rest of the font is built.
        RUV::CValueGuard<TKind> const kind(m_pCurrentNode, g_aFontDescriptor);
        pDescRef->m_pOutputDescriptor = OnTraverse(pInput->GetEntry("FontDescriptor"));
    }
    double const* const pWidths = pFont->GetWidths();
    CObjectPtr const pW(new CArrayObject());
    int nRunFirst = -1;
    CObjectPtr pRun;
    // The loop runs one step past the last code: at c == n nothing counts as used, which closes a
    // run still open. Widths of 500, 600 and 700 at codes 0 to 2 give [0 [500] 2 [700]], with code
    // 1 left to DW. Without input widths every code reads as 600 and W stays empty.
    for (int c = 0; c <= n; ++c) {
        bool const bUsed = c < n && (!pRef->m_pUsed || pRef->m_pUsed[c]);
        int const w = bUsed && pWidths ? static_cast<int>(pWidths[c]) : 600;
        if (bUsed && w != 600) {
            if (nRunFirst < 0) {
                nRunFirst = c;
                pRun = CObjectPtr(new CArrayObject());
            }
            pRun->Add(Integer(w));
        } else if (nRunFirst >= 0) {
            pW->Add(Integer(nRunFirst));
            pW->Add(pRun);
            nRunFirst = -1;
        }
    }
    CObjectPtr const pBaseFont = Resolved(pInput->GetEntry("BaseFont"));
    // The input's own BaseFont is preferred, and the converted name steps in when the entry is not
    // a name. The CIDFont and the Type 0 font share this one value.
    CObjectPtr const pBase = pBaseFont->IsName() ? Name(pBaseFont->GetName()) : Name(name.c_str());
    CObjectPtr const pCIDFont = pFile->CreateObject(0, 0, eObjStmCategoryNone);
    if (!Present(pCIDFont))
        return CObjectPtr();
    pCIDFont->AddEntry("Type", Name("Font"));
    pCIDFont->AddEntry("Subtype", Name("CIDFontType2"));
    pCIDFont->AddEntry("BaseFont", pBase);
    pCIDFont->AddEntry("CIDSystemInfo", pCMap->GetEntry("CIDSystemInfo"));
    if (Present(pDescRef->m_pOutputDescriptor))
        pCIDFont->AddEntry("FontDescriptor", pDescRef->m_pOutputDescriptor);
    // This must be the same number the loop above leaves out. If the two differ, codes omitted
    // from W would be shown with the wrong width.
    pCIDFont->AddEntry("DW", Integer(600));
    pCIDFont->AddEntry("W", pW);
    CObjectPtr const pToUnicode = MakeToUnicode(pFont, pRef);
    CObjectPtr const pResult(new CDictionaryObject());
    pResult->AddEntry("Type", Name("Font"));
    pResult->AddEntry("Subtype", Name("Type0"));
    pResult->AddEntry("BaseFont", pBase);
    CObjectPtr const pDescendants(new CArrayObject());
    pDescendants->Add(pCIDFont);
    pResult->AddEntry("DescendantFonts", pDescendants);
    pResult->AddEntry("Encoding", pCMap);
    if (Present(pToUnicode))
        pResult->AddEntry("ToUnicode", pToUnicode);
    return pResult;
}

// ---------------------------------------------------------------------------
// Fonts made anew from the program

CObjectPtr CConverter::RebuildFont(CObjectPtr const& pInput, CFont* pFont, CFontRef* pRef, CFontDescRef* pDescRef)
{
    CFontProgram* const pProgram = pDescRef->m_pProgram;
    bool const bCID = pFont->IsCID();
    std::uint32_t const nFlags = pFont->m_nValidationFlags;
    // PDF/A does not allow an Encoding entry on a symbolic TrueType font. For such fonts the
    // encoding value below stays empty, while the encoding object is still passed to CreateFont.
    bool const bSymbolicTrueType = !bCID && pRef->m_bSymbolic && pProgram->OnGetType() == 2;
    CEncoding const* pEncoding = nullptr;
    CObjectPtr pEncodingValue;
    if (pRef->m_pEncoding) {
        pEncoding = pRef->m_pEncoding;
        if (!bSymbolicTrueType)
            pEncodingValue = CreateEncoding(pEncoding, pFont);
    } else {
        pEncoding = pFont->GetEncoding();
        // For a CID font with this flag the encoding is made anew from the parsed one. Otherwise
        // the input's entry is copied, with the node set to a CMap or a simple encoding to suit
        // the font.
        if (bCID && (nFlags & 0x2) != 0) {
            pEncodingValue = CreateEncoding(pEncoding, pFont);
        } else if (!bSymbolicTrueType) {
            RUV::CValueGuard<TKind> const kind(m_pCurrentNode, bCID ? g_aCMapEncoding : g_aSimpleEncoding);
            pEncodingValue = OnTraverse(pInput->GetEntry("Encoding"));
        }
    }
    bool const* const pUsed = reinterpret_cast<bool const*>(pRef->m_pUsed);
    if (!Present(pDescRef->m_pOutputDescriptor))
        pDescRef->m_pOutputDescriptor = CreateFontDescriptor(!HasFullEmbeddingMark(pFont), bCID, pRef->m_bSymbolic,
                                                             pRef->m_nCount, pUsed, pProgram, pFont);
    CObjectPtr const pResult = CreateFont(bCID, pProgram, pRef->m_nCount, pUsed, pEncoding, pEncodingValue,
                                          pDescRef->m_pOutputDescriptor, pRef->m_pGIDMap, pFont);
    if (!Present(pResult))
        return pResult;

    CObjectPtr const pToUnicode = pInput->GetEntry("ToUnicode");
    bool const bStream = Resolved(pToUnicode)->IsStream();
    bool const bLevelB = m_compliance.GetConformanceLevel() == CCompliance::eLevelB;
    // The input's map is kept only if it is a stream and neither flag forbids it. The 0x800 flag
    // is overlooked at level B, which does not require Unicode values, whereas 0x400 rules the map
    // out at any level. If the map is not kept, a new one is made on demand or when it would carry
    // meaningful values.
    if (bStream && (nFlags & 0x400) == 0 && ((nFlags & 0x800) == 0 || bLevelB)) {
        RUV::CValueGuard<TKind> const kind(m_pCurrentNode, nullptr);
        CObjectPtr const pCopy = OnTraverse(pToUnicode);
        if (Present(pCopy))
            pResult->AddEntry("ToUnicode", pCopy);
    } else if (HasUnicodeDemand(pFont) || HasMeaningfulMap(pFont, pRef, pProgram, pRef->m_bSymbolic)) {
        CObjectPtr const pNew = MakeToUnicode(pFont, pRef);
        if (Present(pNew))
            pResult->AddEntry("ToUnicode", pNew);
    }
    return pResult;
}

// ---------------------------------------------------------------------------
// Type 3 fonts

void CConverter::RebuildType3Font(CObjectPtr const& pInput, CObjectPtr const& pCopy, CFont* pFont, CFontRef* pRef)
{
    CDocument* const pInputDocument = GetInputDocument();
    CDocument* const pOutputDocument = GetOutputDocument();
    CFile* const pFile = pOutputDocument ? pOutputDocument->GetFile() : nullptr;
    CObjectPtr const pDict = Resolved(pInput);
    if (!pFile || !pInputDocument || !Present(pCopy))
        return;
    CEncoding const* const pEncoding = pRef && pRef->m_pEncoding ? pRef->m_pEncoding : pFont->GetEncoding();
    unsigned char const* pUsed = pRef ? pRef->m_pUsed : reinterpret_cast<unsigned char const*>(pFont->GetCIDSet());
    int const nUsedCount = pRef ? static_cast<int>(pRef->m_nCount) : pFont->GetCIDCount();
    // With no codes counted the table is dropped, so used() answers false for any code and the
    // range is not widened.
    if (nUsedCount <= 0)
        pUsed = nullptr;
    auto used = [&](int c) { return pUsed && c >= 0 && c < nUsedCount && pUsed[c] != 0; };

    // 1. The code range, widened to every used code.
    CObjectPtr const pFirst = Resolved(pDict->GetEntry("FirstChar"));
    CObjectPtr const pLast = Resolved(pDict->GetEntry("LastChar"));
    // An entry that is missing or not an integer gives the widest bound, 0 or 255, and other
    // values are clamped to one byte. Used codes then stretch the range: 65 to 70 with codes 32
    // and 80 in use becomes 32 to 80.
    int nFirst = pFirst->IsInteger() ? std::clamp(pFirst->GetIntegerValue(), 0, 255) : 0;
    int nLast = pLast->IsInteger() ? std::clamp(pLast->GetIntegerValue(), 0, 255) : 255;
    for (int c = 0; c < nFirst; ++c)
        if (used(c)) {
            nFirst = c;
            break;
        }
    for (int c = 255; c > nLast; --c)
        if (used(c)) {
            nLast = c;
            break;
        }
    // An input range that runs backwards shrinks to the single code nFirst, so that Widths has at
    // least one entry.
    if (nLast < nFirst)
        nLast = nFirst;
    pCopy->AddEntry("FirstChar", Integer(nFirst));
    pCopy->AddEntry("LastChar", Integer(nLast));

    CObjectPtr const pWidths(new CArrayObject());
    CObjectPtr const pCharProcs(new CDictionaryObject());
    CObjectPtr const pResources(new CDictionaryObject());
    CObjectPtr const pInputProcs = Resolved(pDict->GetEntry("CharProcs"));
    // A Type 3 font may leave out Resources, and its procedures then use those of the page. The
    // page is known only when a current page is set, hence the test on the page number.
    CObjectPtr pInputResources = pDict->GetEntry("Resources");
    if (!Present(pInputResources) && m_iCurrentPage > 0)
        pInputResources = CPage::GetAttribute(pInputDocument->GetPage(m_iCurrentPage), "Resources");

    // The width a procedure's d0 or d1 gives.
    auto widthOf = [&](CObjectPtr const& pProc) {
        CByteStreamPtr const pData = pProc->GetDecodedStream();
        if (!pData.IsValid())
            return 0.0;
        CCharProcParser parser(pInputDocument, pData.get());
        return parser.ParseBBox() ? parser.m_dWidthX : 0.0;
    };
    // Rewrites one procedure into the output stream object.
    auto rewrite = [&](CObjectPtr const& pProc, CObjectPtr const& pTarget) {
        CCharProcContextDescription const context(m_pContext);
        CObjectPtr const pSource = Resolved(pProc);
        CByteStreamPtr pContent = pProc->GetDecodedStream();
        // A procedure that cannot be decoded is treated as empty content, so its output object
        // still becomes a stream.
        if (!pContent.IsValid())
            pContent = CByteStreamPtr(new RUV::CMemoryStream(0, 0));
        CObjectPtr const pOwnResources = Present(pInputResources) ? pInputResources : pSource->GetEntry("Resources");
        CConverterCharProcCopier copier(pInputDocument, pContent.get(), pOutputDocument, this);
        CParserContext source(pInputDocument, pOwnResources);
        CGeneratorContext target(pResources);
        RUV::CValueGuard<CParserContext*> const resources(m_pCurrentResources, &source);
        RUV::CValueGuard<CGeneratorContext*> const owner(m_pCurrentResourceOwner, &target);
        RUV::CValueGuard<CGraphicsState*> const state(m_pGraphicsState, copier.GetCurrentState());
        RUV::CObjectPtr<RUV::CMemoryStream> const pData(new RUV::CMemoryStream(0, 1 << 12));
        copier.CopyContent(&source, &target, pData.get(), false);
        // The stream has just been written to, so it is reset before Encode reads it. An output
        // object that has no value yet first gets an empty dictionary to hold the stream's
        // entries.
        pData->Reset();
        if (!Present(pTarget->GetValueObject()))
            pTarget->SetValueObject(CObjectPtr(new CDictionaryObject()));
        pTarget->Encode(pData.get(), "FlateDecode", CObjectPtr());
    };

    // 3. The .notdef procedure.
    CObjectPtr pNotdef;
    double dNotdefWidth = 0;
    CObjectPtr const pInputNotdef = pInputProcs->GetEntry(".notdef");
    if (!IsStreamValue(pInputNotdef)) {
        pNotdef = pFile->CreateObject(0, 0, eObjStmCategoryNone);
        static char const c_szEmpty[] = "0 0 d0\n";
        RUV::CObjectPtr<RUV::CMemoryStream> const pData(
            new RUV::CMemoryStream(reinterpret_cast<unsigned char const*>(c_szEmpty), 7));
        pNotdef->SetValueObject(CObjectPtr(new CDictionaryObject()));
        pNotdef->Encode(pData.get(), nullptr, CObjectPtr());
    } else {
        bool bCreated = false;
        // The output object is looked up by the input's file and object number, and bCreated tells
        // whether it is new. Only a new one is filled, while the width below is read in both cases
        // because Widths needs it for this font.
        if (pInputNotdef->IsReference())
            pNotdef = pFile->CreateOutputObject(pInputNotdef->GetFile(), pInputNotdef->GetObjNumber(), bCreated,
                                                static_cast<TObjStmCategory>(9));
        else {
            pNotdef = pFile->CreateObject(0, 0, eObjStmCategoryNone);
            bCreated = true;
        }
        if (Present(pNotdef) && bCreated)
            rewrite(pInputNotdef, pNotdef);
        dNotdefWidth = widthOf(pInputNotdef);
    }
    if (Present(pNotdef))
        pCharProcs->AddEntry(".notdef", pNotdef);

    // 6. One procedure per glyph name of the range.
    int const nPart = m_compliance.GetPDFAPart();
    for (int c = nFirst; c <= nLast; ++c) {
        char const* const szName = pEncoding ? pEncoding->Decode(c) : nullptr;
        // A code without a glyph name still adds a width of 0. Widths must have exactly one entry
        // for each code from nFirst to nLast, or later codes would read their neighbour's width.
        if (!szName || !*szName) {
            pWidths->Add(CObjectPtr(new CRealObject(0.0)));
            continue;
        }
        CObjectPtr pProc;
        double dWidth = 0;
        CObjectPtr const pInputProc = pInputProcs->GetEntry(szName);
        if (IsStreamValue(pInputProc)) {
            pProc = pFile->CreateObject(0, 0, eObjStmCategoryNone);
            if (Present(pProc)) {
                dWidth = widthOf(pInputProc);
                rewrite(pInputProc, pProc);
            }
        } else if (used(c)) {
            pProc = pNotdef;
            dWidth = dNotdefWidth;
        }
        if (Present(pProc)) {
            RUV::CBasicString<char> repaired;
            // From part 2 on, a name that Name2UTF8 repairs is stored in its repaired form. The
            // lookup above still uses the name as decoded, since that is how the input's CharProcs
            // are keyed.
            if (nPart >= 2 && Name2UTF8(repaired, szName))
                pCharProcs->AddEntry(repaired.data(), pProc);
            else
                pCharProcs->AddEntry(szName, pProc);
        }
        pWidths->Add(CObjectPtr(new CRealObject(dWidth)));
    }

    pCopy->AddEntry("Resources", pResources);
    pCopy->AddEntry("CharProcs", pCharProcs);
    pCopy->AddEntry("Widths", pWidths);
}

// ---------------------------------------------------------------------------
// Repaired copies

CObjectPtr CConverter::RepairFontCopy(CObjectPtr const& pInput, CFont* pFont, CFontRef* pRef, CFontDescRef* pDescRef)
{
    bool const bType3 = pFont->GetType() == CFont::eType3;
    // Type 3 fonts read as having no flags, which keeps the flag-driven steps below away from
    // them.
    std::uint32_t const nFlags = bType3 ? 0 : pFont->m_nValidationFlags;
    CObjectPtr pCopy;
    {
        RUV::CValueGuard<bool> const fontFlag(m_bFontFlag, true);
        RUV::CValueGuard<TKind> const kind(m_pCurrentNode, bType3 ? g_aType3Font : g_aFont);
        // Storing is off for this one traversal. No guard does this, so the old setting is put
        // back by hand on both ways out, the normal one and the one through an exception.
        bool const bStore = GetStore();
        SetStore(false);
        try {
            pCopy = OnDictionaryObject(Resolved(pInput));
        } catch (...) {
            SetStore(bStore);
            throw;
        }
        SetStore(bStore);
    }
    if (!Present(pCopy) || !pCopy->IsDictionary())
        return pCopy;

    // Key clean-up.
    if (pCopy->GetEntry("Subtype")->NameIs("Type0")) {
        for (char const* szKey : {"FirstChar", "LastChar", "Widths", "FontDescriptor"})
            pCopy->DeleteEntry(szKey);
    } else {
        pCopy->DeleteEntry("DescendantFonts");
    }

    CFontProgram* pProgram = nullptr;
    if (pRef && pDescRef)
        pProgram = pDescRef->m_pProgram;
    else if (CFontDescriptor* const pDescriptor = pFont->GetFontDescriptor())
        pProgram = pDescriptor->GetFontProgram(pFont);

    // The reference and the object it leads to are kept apart: the reference is needed for the
    // store guard and the dirty mark, the object for changing entries.
    CObjectPtr const pDescendantRef = Resolved(pCopy->GetEntry("DescendantFonts"))->GetAt(0);
    CObjectPtr const pDescendant = Resolved(pDescendantRef);
    bool const bHasDescendant = pDescendant->IsDictionary();
    // PDF/A requires this entry for an embedded TrueType CIDFont. Identity is what a reader
    // assumes when it is absent, so the glyphs shown stay the same.
    if (pFont->IsCID() && pFont->GetType() == CFont::eTrueType && pProgram && bHasDescendant &&
        !Present(pDescendant->GetEntry("CIDToGIDMap")))
        pDescendant->AddEntry("CIDToGIDMap", Name("Identity"));
    CObjectPtr const pDescriptorRef =
        bHasDescendant ? pDescendant->GetEntry("FontDescriptor") : pCopy->GetEntry("FontDescriptor");
    CObjectPtr const pDescriptor = Resolved(pDescriptorRef);
    bool const bHasDescriptor = pDescriptor->IsDictionary();
    // Both stay in memory while they are repaired and are written when the copy ends.
    std::unique_ptr<CLockingStoreGuard> pDescendantGuard;
    std::unique_ptr<CLockingStoreGuard> pDescriptorGuard;
    // A direct object is part of its parent and goes out with it, so it needs no guard.
    if (bHasDescendant && pDescendantRef->IsReference())
        pDescendantGuard = std::make_unique<CLockingStoreGuard>(pDescendantRef, true);
    if (bHasDescriptor && pDescriptorRef->IsReference())
        pDescriptorGuard = std::make_unique<CLockingStoreGuard>(pDescriptorRef, true);

    bool bSymbolic = pRef ? pRef->m_bSymbolic : pFont->IsSymbolic();
    // Type 3 fonts have no program: their glyph procedures are rewritten, whatever the
    // records hold (the copy has lost CharProcs and Resources).
    if (bType3) {
        RebuildType3Font(pInput, pCopy, pFont, pRef);
        // The procedures are named after the repaired encoding (a used .notdef code
        // renamed): the font must read that encoding, not the input's.
        if (pRef && pRef->m_pEncoding) {
            // Kept direct: the copy is finished here and an indirect encoding made
            // now was left unwritten, dangling in the output.
            CObjectPtr const pMade = Resolved(CreateEncoding(pRef->m_pEncoding, pFont));
            if (pMade->IsDictionary()) {
                CObjectPtr const pEncoding(new CDictionaryObject());
                for (int i = pMade->GetBegin(); i != pMade->GetEnd(); i = pMade->GetNext(i))
                    pEncoding->AddEntry(pMade->GetKey(i), pMade->GetValue(i));
                pCopy->AddEntry("Encoding", pEncoding);
            } else if (pMade->IsName()) {
                pCopy->AddEntry("Encoding", pMade);
            }
        }
    } else if (pRef && pDescRef) {
        // Subtype correction.
        if ((nFlags & 0x200) != 0 && pProgram) {
            bool const bCIDKeyed = IsCIDKeyed(pProgram);
            CObjectPtr const pSubtype = pCopy->GetEntry("Subtype");
            bool const bType1 = pSubtype->NameIs("Type1");
            bool const bMM = pSubtype->NameIs("MMType1");
            bool const bTrueType = pSubtype->NameIs("TrueType");
            // The rule for CFF outlines: CIDFontType0 under a Type 0 font, Type1 for a simple one.
            // An MMType1 font keeps its subtype with a bare CFF program, but not with an OpenType
            // one. CID-keyed data in a simple font, or a symbolic TrueType font, leaves the
            // subtype alone and just records a message.
            auto cffRule = [&](bool bOTF) {
                if (bHasDescendant) {
                    pDescendant->AddEntry("Subtype", Name("CIDFontType0"));
                } else if (bCIDKeyed) {
                    m_szFontSubtypeLog = bOTF ? "OTF font program in simple font has CIDFont operators."
                                              : "CFF font program in simple font has CIDFont operators.";
                } else if (bTrueType && pFont->IsSymbolic()) {
                    m_szFontSubtypeLog = bOTF ? "Unable to set proper Subtype of simple font with OTF font program."
                                              : "Unable to set proper Subtype of simple font with CFF font program.";
                } else if (!bType1 && !(bMM && !bOTF)) {
                    pCopy->AddEntry("Subtype", Name("Type1"));
                }
            };
            // An OpenType program is subject to the CFF rule only when it reports type 3, the type
            // stored as FontFile3 below. With another type the subtype stays, because the chain
            // ends at this branch.
            if (auto* const pOpenType = dynamic_cast<CFontProgramOpenType*>(pProgram)) {
                if (pOpenType->OnGetType() == 3)
                    cffRule(true);
            } else if (dynamic_cast<CFontProgramTrueType*>(pProgram)) {
                if (!bHasDescendant && !bTrueType)
                    pCopy->AddEntry("Subtype", Name("TrueType"));
            } else if (dynamic_cast<CFontProgramType1C*>(pProgram)) {
                cffRule(false);
            } else if (dynamic_cast<CFontProgramType1*>(pProgram)) {
                if (bHasDescendant) {
                } else if (bCIDKeyed) {
                    m_szFontSubtypeLog = "Type1 font program in simple font has CIDFont operators.";
                } else if (!bType1 && !bMM) {
                    pCopy->AddEntry("Subtype", Name("Type1"));
                }
            }
        }

        // Embedding into the existing font file object.
        if (((nFlags & (0x10 | 0x100 | 0x200)) != 0 || pDescRef->m_pInstalledProgram) && pProgram && bHasDescriptor &&
            !(pDescriptorRef->IsReference() && !pDescriptorRef->IsDirty())) {
            CObjectPtr pFile = pDescriptor->GetEntry("FontFile");
            if (!Present(pFile))
                pFile = pDescriptor->GetEntry("FontFile2");
            if (!Present(pFile))
                pFile = pDescriptor->GetEntry("FontFile3");
            CObjectPtr pTarget;
            if (Present(pFile) && pFile->IsReference()) {
                // The existing file object is reused, so references to it stay valid. Its
                // dictionary is replaced by an empty one, since entries such as the old lengths
                // would not fit the new program.
                pFile->SetValueObject(CObjectPtr(new CDictionaryObject()));
                pTarget = pFile;
            } else if (GetOutputFile()) {
                pTarget = GetOutputFile()->CreateObject(0, 0, eObjStmCategoryNone);
            }
            if (Present(pTarget)) {
                // This changes the program itself, so it must come before the program is encoded
                // into the stream.
                if (pDescRef->m_nUsage != 0)
                    pProgram->OnUpdateForPdf(pDescRef->m_nUsage);
                CFontFile::EncodeFontProgram(pTarget, pProgram, pFont->IsCID(), "FlateDecode");
                int const nType = pProgram->OnGetType();
                char const* const aKeys[3] = {"FontFile", "FontFile2", "FontFile3"};
                // Type 1 goes to FontFile, 2 to FontFile2 and 3 to FontFile3. The other two keys
                // are deleted, so the descriptor names one program. An unknown type leaves all
                // three keys untouched.
                int const iKey = nType == 2 ? 1 : nType == 3 ? 2 : nType == 1 ? 0 : -1;
                if (iKey >= 0) {
                    for (int k = 0; k < 3; ++k)
                        if (k != iKey)
                            pDescriptor->DeleteEntry(aKeys[k]);
                    pDescriptor->AddEntry(aKeys[iKey], pTarget);
                }
                if (bHasDescendant)
                    pDescendantRef->SetDirty(true);
            }
        }

        // Encoding.
        bool bEncodingSet = false;
        // If the record's encoding yields no value, the input's entry is deleted and not kept,
        // because the codes now follow the record's encoding and the old entry would map them
        // differently.
        if (pRef->m_pEncoding) {
            CObjectPtr const pEncoding = CreateEncoding(pRef->m_pEncoding, pFont);
            if (Present(pEncoding))
                pCopy->AddEntry("Encoding", pEncoding);
            else
                pCopy->DeleteEntry("Encoding");
            bEncodingSet = true;
        } else if (pFont->IsCID() && (nFlags & 0x2) != 0) {
            CObjectPtr const pEncoding = CreateEncoding(pFont->GetEncoding(), pFont);
            if (Present(pEncoding)) {
                pCopy->AddEntry("Encoding", pEncoding);
                // The descendant takes over the system info of the new CMap, as PDF expects the
                // two to name the same character collection.
                CObjectPtr const pInfo = Resolved(pEncoding)->GetEntry("CIDSystemInfo");
                if (Present(pInfo) && bHasDescendant)
                    pDescendant->AddEntry("CIDSystemInfo", pInfo);
            }
        } else if (!pFont->IsCID() && (nFlags & 0x2) != 0 && !pProgram) {
            pCopy->AddEntry("Subtype", Name("Type1"));
        }
        (void)bEncodingSet;

        // Widths.
        if ((nFlags & 0x80) != 0 && pProgram)
            SetWidthsFromProgram(pCopy, bHasDescendant ? pDescendant : CObjectPtr(),
                                 bHasDescriptor ? pDescriptor : CObjectPtr(), pRef, pProgram, pFont->IsCID());
        SetReencodedWidths(pCopy, pFont, pRef);

        // CIDSet or CharSet, once per program record.
        if (bHasDescendant && pDescRef->m_bCIDSet && bHasDescriptor) {
            CObjectPtr const pCIDSet =
                CreateCIDSet(pDescRef, pFont, pRef->m_nCount, reinterpret_cast<bool const*>(pRef->m_pUsed));
            if (Present(pCIDSet))
                pDescriptor->AddEntry("CIDSet", pCIDSet);
            pDescRef->m_bCIDSet = false;
        } else if (!bHasDescendant && pDescRef->m_bCharSet) {
            // CharSet is one string of all glyph names in the program, each written as a
            // PostScript name, with empty names and .notdef left out. The flag is cleared even
            // when the program offers no names, so the attempt is made once.
            if (char const* const* const pNames = pProgram ? pProgram->OnGetCharset() : nullptr) {
                std::string charset;
                int const nGlyphs = pProgram->OnGetGlyphCount();
                char buffer[256];
                for (int g = 0; g < nGlyphs; ++g) {
                    char const* const sz = pNames[g];
                    if (!sz || !*sz || std::string(sz) == ".notdef")
                        continue;
                    CName::WritePSName(buffer, sizeof buffer, sz);
                    charset += buffer;
                }
                if (bHasDescriptor)
                    pDescriptor->AddEntry(
                        "CharSet", CObjectPtr(new CStringObject(reinterpret_cast<unsigned char const*>(charset.data()),
                                                                static_cast<int>(charset.size()))));
            }
            pDescRef->m_bCharSet = false;
        }
        bSymbolic = pRef->m_bSymbolic;
    }

    // ToUnicode.
    bool const bLevel2 = m_compliance.GetConformanceLevel() >= CCompliance::eLevelU;
    // A map ruled out by its flags must go before the next test, which adds a new one only when
    // the entry is absent. With 0x800 at level U or above, the same flag also raises the demand,
    // so a replacement is then attempted.
    if (Present(pCopy->GetEntry("ToUnicode")) && ((nFlags & 0x400) != 0 || ((nFlags & 0x800) != 0 && bLevel2)))
        pCopy->DeleteEntry("ToUnicode");
    if (!Present(pCopy->GetEntry("ToUnicode")) &&
        (HasUnicodeDemand(pFont) || HasMeaningfulMap(pFont, pRef, pProgram, bSymbolic))) {
        CObjectPtr const pNew = MakeToUnicode(pFont, pRef);
        if (Present(pNew))
            pCopy->AddEntry("ToUnicode", pNew);
    }

    // Non-embedded names.
    if (pRef && pDescRef && pRef->m_bRename) {
        if (bHasDescriptor) {
            int const nDescriptorFlags = pDescriptor->GetEntry("Flags")->GetIntegerValue();
            // Bit value 4 means symbolic and 32 nonsymbolic, and PDF wants exactly one of them
            // set. Flags of 6 become 34: the 4 is cleared, the 2 is kept and 32 is added. Flags
            // without the 4 are not touched.
            if ((nDescriptorFlags & 4) != 0)
                pDescriptor->AddEntry("Flags", Integer((nDescriptorFlags & ~(4 | 32)) | 32));
        }
        int nKind = pFont->GetType();
        char const* const szBase = pFont->_GetBaseFont();
        std::string name = szBase ? szBase : "";
        // Drops a subset prefix, as in "ABCDEF+Name", which has no place on a font that is not
        // embedded. The length test makes sure that at least one character of the name remains.
        if (name.size() > 7 && name[6] == '+')
            name.erase(0, 7);
        CEncoding* const pEncoding = pFont->IsCID() ? pFont->GetEncoding() : nullptr;
        char const* const szEncoding = pEncoding ? pEncoding->GetName() : nullptr;
        bool const bIdentity =
            szEncoding && (std::strcmp(szEncoding, "Identity-H") == 0 || std::strcmp(szEncoding, "Identity-V") == 0);
        // Clearing the name sends an Identity-encoded font into the same branch as one without a
        // name: both take a standard TrueType name, and nKind follows so that the subtype matches.
        if (bIdentity)
            name.clear();
        if (name.empty()) {
            name = StandardTrueTypeName(pFont);
            nKind = CFont::eTrueType;
        }
        if (bHasDescriptor)
            pDescriptor->AddEntry("FontName", Name(name.c_str()));
        if (bHasDescendant) {
            // The descendant must get its name before the suffix is added, because just the Type 0
            // font carries the suffix. For "Arial" with Identity ordering and horizontal writing,
            // the descendant is "Arial" and the font "Arial-Identity-H".
            pDescendant->AddEntry("BaseFont", Name(name.c_str()));
            char const* const szOrdering = pEncoding && pEncoding->GetOrdering() ? pEncoding->GetOrdering() : "Identity";
            name += std::string("-") + szOrdering + (pEncoding && pEncoding->IsVertical() ? "-V" : "-H");
            if (bIdentity) {
                CObjectPtr const pInfo(new CDictionaryObject());
                pInfo->AddEntry("Registry", CObjectPtr(new CStringObject(CString("Adobe"))));
                pInfo->AddEntry("Ordering", CObjectPtr(new CStringObject(CString(szOrdering))));
                pInfo->AddEntry("Supplement", Integer(0));
                pDescendant->AddEntry("CIDSystemInfo", pInfo);
            }
        }
        pCopy->AddEntry("BaseFont", Name(name.c_str()));
        if (!bHasDescendant) {
            pCopy->AddEntry("Subtype", Name(nKind == CFont::eTrueType ? "TrueType" : "Type1"));
        } else {
            pDescendant->AddEntry("Subtype", Name(nKind == CFont::eTrueType ? "CIDFontType2" : "CIDFontType0"));
            // PDF allows this entry only with an embedded TrueType program, so it is removed,
            // including the Identity that may have been added earlier in this method.
            pDescendant->DeleteEntry("CIDToGIDMap");
        }
    }
    return pCopy;
}

} // namespace PDF
