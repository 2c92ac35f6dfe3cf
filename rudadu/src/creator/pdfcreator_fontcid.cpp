// The CID-keyed branch of the embedded-font factory: a Type 0 font over a CIDFont, with
// the CIDs of a predefined CJK CMap led to the program's glyphs through their Unicode
// values, and the widths that differ from the default listed in W.
#include <rudadu/creator/pdfcreator.h>

#include "pdfcreator_fontembed.h"

#include <rudadu/font/pdfencoding.h>
#include <rudadu/font/pdffont.h>
#include <rudadu/fontprog/pdffontprogram.h>
#include <rudadu/fontprog/pdffontprogram_cff.h>
#include <rudadu/tables/pdftables.h>

#include <duzuru/core/ruvlog.h>
#include <duzuru/core/ruvstream.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace PDF {

namespace {

using namespace EmbeddedFont;

// The character collection's range holding the CID (sorted by CID), or null.
CCodeRange const* FindCIDRange(COrdering const* pOrdering, unsigned nCID)
{
    // A negative count is read as an empty table, so pEnd equals pBegin and the search finds
    // nothing.
    CCodeRange const* pBegin = pOrdering->m_pRanges;
    CCodeRange const* pEnd = pBegin + std::max(pOrdering->m_nRanges, 0);
    // upper_bound gives the first range that starts after the CID, so the range before it is the
    // one candidate. With ranges starting at 1, 100 and 200, CID 150 lands on the third; stepping
    // back gives the one from 100, which counts if its m_nLast is at least 150. CID 0 lands on
    // pBegin and has no range.
    CCodeRange const* p = std::upper_bound(pBegin, pEnd, nCID,
                                           [](unsigned n, CCodeRange const& r) { return n < r.m_nFirst; });
    if (p == pBegin)
        return nullptr;
    --p;
    return nCID <= p->m_nLast ? p : nullptr;
}

// The Unicode value of a CID in the collection, 0 when it has none of 1 to 65535.
unsigned UnicodeOfCID(COrdering const* pOrdering, unsigned nCID)
{
    CCodeRange const* r = FindCIDRange(pOrdering, nCID);
    if (!r)
        return 0;
    // Values rise in step with the CIDs of a range. For a range that starts at CID 34 with value
    // 0x41, CID 36 gives 0x41 + 2 = 0x43.
    unsigned const u = r->m_nValue + (nCID - r->m_nFirst);
    return u >= 1 && u <= 0xFFFF ? u : 0;
}

// Loads the CJK tables before reading them, so a caller needs no set-up of its own. The result
// points into g_cjk and must not be freed; a null name skips the loop and gives null.
COrdering const* FindOrdering(char const* szName)
{
    g_cjk.Load();
    for (int i = 0; szName && i < g_cjk.m_nOrderings; ++i)
        if (g_cjk.m_pOrderings[i].m_szName && std::strcmp(g_cjk.m_pOrderings[i].m_szName, szName) == 0)
            return &g_cjk.m_pOrderings[i];
    return nullptr;
}

// Calls f(CID) for every code of the CMap's one-byte ranges, then of its two-byte ones.
template <class F>
void ForEachCID(CStandardCMap const* pCMap, F const& f)
{
    CCodeRange const* const tables[2] = {pCMap->m_pRanges1, pCMap->m_pRanges2};
    int const counts[2] = {pCMap->m_nRanges1, pCMap->m_nRanges2};
    for (int t = 0; t < 2; ++t) {
        // A table may be null whatever its count says, so the pointer is tested along with the
        // index.
        for (int i = 0; tables[t] && i < counts[t]; ++i) {
            CCodeRange const& r = tables[t][i];
            for (unsigned c = r.m_nFirst; c <= r.m_nLast; ++c)
                f(static_cast<unsigned>(r.m_nValue) + (c - r.m_nFirst));
        }
    }
}

// One more than the highest code, taken from the last range of each table; this relies on the
// ranges being sorted by code. If the last ranges end at 0x7E and 0x9FFF, the result is 0xA000.
// CreateCIDFontDictionary sizes its CID table with it, which is why CIDs are tested against that
// size before they are stored.
unsigned MapLength(CStandardCMap const* pCMap)
{
    unsigned n = 0;
    if (pCMap->m_pRanges1 && pCMap->m_nRanges1 > 0)
        n = std::max(n, static_cast<unsigned>(pCMap->m_pRanges1[pCMap->m_nRanges1 - 1].m_nLast) + 1);
    if (pCMap->m_pRanges2 && pCMap->m_nRanges2 > 0)
        n = std::max(n, static_cast<unsigned>(pCMap->m_pRanges2[pCMap->m_nRanges2 - 1].m_nLast) + 1);
    return n;
}

} // namespace

// Needs font.pCMap, font.pDescriptor and a baseFont that ends in a zero. It works in a fixed
// order: the CID to glyph table, the W array from it, the rekeying of the program, then the
// CIDFont and the Type 0 font around it. W must come before the rekeying, because RekeyCIDProgram
// replaces font.pWidths and font.nGlyphs with ones counted by CID, while the table still holds the
// old glyph numbers. Any object that cannot be made ends the call with null.
CObjectPtr CCreator::CreateCIDFontDictionary(SEmbeddedFont& font)
{
    CStandardCMap const* const pCMap = font.pCMap;
    if (!pCMap || !GetFile())
        return CObjectPtr();
    TObjStmCategory const category = GetObjStmCategory(eKindResource);
    std::string const base8 = UTF8(font.baseFont.data());

    CObjectPtr const pSystemInfo = GetFile()->CreateObject(0, 0, category);
    if (!RUV::IsObjectAddress(pSystemInfo.get()))
        return CObjectPtr();
    pSystemInfo->AddEntry("Registry", String("Adobe"));
    pSystemInfo->AddEntry("Ordering", String(pCMap->m_szOrdering ? pCMap->m_szOrdering : ""));
    pSystemInfo->AddEntry("Supplement", Integer(0));

    // Stays empty for an Identity CMap, where the CID is the glyph number itself. Otherwise it is
    // indexed by CID, and 0 means that the program has no glyph for it.
    std::vector<uint16_t> cidToGlyph;
    if (!font.bIdentity) {
        CCodeRanges ranges, inverse;
        // The ranges come from pMetrics and lead Unicode values to glyphs, but the glyph numbers
        // are used with the widths and data of pProgram, so the two must number their glyphs
        // alike.
        font.pMetrics->OnGetUnicodeRanges(ranges, inverse);
        if (ranges.IsEmpty()) {
            RUV_LOG_ERROR("Unable to get unicode ranges of font {}.", base8);
            return CObjectPtr();
        }
        COrdering const* pOrdering = FindOrdering(pCMap->m_szOrdering);
        if (!pOrdering) {
            RUV_LOG_ERROR("Unable to get Ordering {}.", pCMap->m_szOrdering ? pCMap->m_szOrdering : "");
            return CObjectPtr();
        }
        cidToGlyph.assign(MapLength(pCMap), 0);
        ForEachCID(pCMap, [&](unsigned nCID) {
            if (nCID >= cidToGlyph.size())
                return;
            // Two steps lead to the glyph: CID to Unicode through the collection, then Unicode to
            // glyph through the program's ranges. If CID 36 is 0x43 and a range from 0x20 starts
            // at glyph 3, the glyph is 3 + 0x23 = 38.
            unsigned const u = UnicodeOfCID(pOrdering, nCID);
            if (!u)
                return;
            CCodeRange const* r = ranges.Find(static_cast<unsigned short>(u));
            if (!r)
                return;
            unsigned const g = static_cast<unsigned>(r->m_nValue) + (u - r->m_nFirst);
            if (g > 0 && g <= 0xFFFF)
                cidToGlyph[nCID] = static_cast<uint16_t>(g);
        });
    }

    // W: only runs of a first CID and its widths.
    int const nWidthGlyphs = font.pWidths ? font.nGlyphs : 0;
    CObjectPtr const pW(new CArrayObject());
    int nRunStart = -1;
    CObjectPtr pRun;
    // Ends the open run by writing its first CID and its widths. Calling it with no run open adds
    // nothing, so the loop may call it at each gap.
    auto const close = [&]() {
        if (nRunStart >= 0) {
            pW->Add(Integer(nRunStart));
            pW->Add(pRun);
        }
        nRunStart = -1;
        pRun = CObjectPtr();
    };
    // CIDs have two bytes, so an Identity font lists at most 65536 of them even if its program has
    // more glyphs.
    int const nCIDs = font.bIdentity ? std::min(font.nGlyphs, 65536) : static_cast<int>(cidToGlyph.size());
    for (int nCID = 0; nCID < nCIDs; ++nCID) {
        int nGlyph = nCID;
        if (!font.bIdentity) {
            nGlyph = cidToGlyph[static_cast<size_t>(nCID)];
            // A CID without a glyph must break the run, since the widths of a run belong to
            // consecutive CIDs. Left out of W, it takes the default width.
            if (nGlyph == 0) {
                close();
                continue;
            }
        }
        int const nWidth = Rounded(WidthOf(font.pWidths, nWidthGlyphs, nGlyph));
        // With a default of 1000 and widths of 500, 500, 1000 and 600 for CIDs 5 to 8, W becomes 5
        // [500 500] 8 [600].
        if (nWidth == font.nDefaultWidth) {
            close();
            continue;
        }
        if (nRunStart < 0) {
            nRunStart = nCID;
            pRun = CObjectPtr(new CArrayObject());
        }
        pRun->Add(Integer(nWidth));
    }
    // The last run has no gap after it to close it.
    close();

    bool const bTrueType = font.nType == 2;
    // A CIDFontType0 has no CIDToGIDMap: a viewer finds the glyph of a CID through the
    // program's charset, so the program itself must be keyed by the collection's CIDs.
    if (font.bEmbed && !bTrueType && !font.bIdentity)
        RekeyCIDProgram(font, cidToGlyph);

    CObjectPtr const pCIDFont = GetFile()->CreateObject(0, 0, category);
    if (!RUV::IsObjectAddress(pCIDFont.get()))
        return CObjectPtr();
    pCIDFont->AddEntry("Type", Name("Font"));
    pCIDFont->AddEntry("Subtype", Name(bTrueType ? "CIDFontType2" : "CIDFontType0"));
    pCIDFont->AddEntry("BaseFont", CObjectPtr(new CNameObject(font.baseFont.data())));
    pCIDFont->AddEntry("CIDSystemInfo", pSystemInfo);
    pCIDFont->AddEntry("FontDescriptor", font.pDescriptor);
    pCIDFont->AddEntry("DW", Integer(font.nDefaultWidth));
    pCIDFont->AddEntry("W", pW);
    if (font.bEmbed && bTrueType) {
        if (font.bIdentity) {
            pCIDFont->AddEntry("CIDToGIDMap", Name("Identity"));
        } else {
            // Without the map a viewer takes CIDs for glyph numbers of the embedded program.
            CObjectPtr const pMap = GetFile()->CreateObject(0, 0, eObjStmCategoryNone);
            if (!RUV::IsObjectAddress(pMap.get()))
                return CObjectPtr();
            // Two bytes for each CID, high byte first, as CIDToGIDMap requires. Glyph 0x0123 for
            // CID 5 puts 0x01 at index 10 and 0x23 at index 11.
            std::vector<unsigned char> bytes(cidToGlyph.size() * 2);
            for (size_t i = 0; i < cidToGlyph.size(); ++i) {
                bytes[2 * i] = static_cast<unsigned char>(cidToGlyph[i] >> 8);
                bytes[2 * i + 1] = static_cast<unsigned char>(cidToGlyph[i] & 0xFF);
            }
            {
                // The block ends the encoder's life before pMap is put into the font. A short
                // write gives up the font, because a cut-off map would lead later CIDs to wrong
                // glyphs.
                CByteStreamPtr const pEncoder = pMap->GetEncodeFilter("FlateDecode", CObjectPtr());
                if (!pEncoder.IsValid())
                    return CObjectPtr();
                if (!bytes.empty() && pEncoder->Write(bytes.data(), bytes.size()) != bytes.size())
                    return CObjectPtr();
            }
            pCIDFont->AddEntry("CIDToGIDMap", pMap);
        }
    }

    CObjectPtr pToUnicode;
    // A subset gets no ToUnicode here, as its glyphs are not known before the text is written.
    if (!font.bSubset && font.bIdentity) {
        uint16_t const* pGIDToUnicode = font.pMetrics->OnGetGIDToUnicodeMap();
        // The map belongs to pMetrics and font.nGlyphs counts the glyphs of pProgram, so the
        // smaller count is used.
        int const nMapped = std::min(font.nGlyphs, std::max(font.pMetrics->OnGetGlyphCount(), 0));
        pToUnicode = WriteToUnicodeStream(nullptr, nMapped, pGIDToUnicode, true, font.baseFont.data(), false);
    }

    CObjectPtr const pFont = GetFile()->CreateObject(0, 0, category);
    if (!RUV::IsObjectAddress(pFont.get()))
        return CObjectPtr();
    // Drops the closing zero of baseFont, then adds a hyphen and the CMap's name: "Foo" with
    // "UniJIS-UCS2-H" gives "Foo-UniJIS-UCS2-H". The zero put back at the end lets data() be read
    // as a string.
    std::vector<unsigned short> type0Name(font.baseFont.begin(), font.baseFont.end() - 1);
    type0Name.push_back('-');
    for (char const* p = pCMap->m_szName; p && *p; ++p)
        type0Name.push_back(static_cast<unsigned char>(*p));
    type0Name.push_back(0);
    pFont->AddEntry("Type", Name("Font"));
    pFont->AddEntry("Subtype", Name("Type0"));
    pFont->AddEntry("BaseFont", CObjectPtr(new CNameObject(type0Name.data())));
    pFont->AddEntry("Encoding", Name(pCMap->m_szName ? pCMap->m_szName : "Identity-H"));
    CObjectPtr const pDescendants(new CArrayObject());
    pDescendants->Add(pCIDFont);
    pFont->AddEntry("DescendantFonts", pDescendants);
    if (RUV::IsObjectAddress(pToUnicode.get()))
        pFont->AddEntry("ToUnicode", pToUnicode);
    return pFont;
}

// Changes the CFF program in place so that its glyphs are found by the collection's CIDs. A
// program that is not CID-keyed CFF, or an empty table, leaves everything as it was, and so do
// pWidths and nGlyphs when the rekeying fails.
void CCreator::RekeyCIDProgram(SEmbeddedFont& font, std::vector<uint16_t> const& cidToGlyph)
{
    auto* const pCFF = dynamic_cast<CFontProgramType1C*>(font.pProgram);
    if (!pCFF || !pCFF->OnIsCID() || cidToGlyph.empty())
        return;
    if (!pCFF->RekeyCIDs(cidToGlyph.data(), static_cast<int>(cidToGlyph.size()), font.pCMap->m_szOrdering)) {
        RUV_LOG_ERROR("The glyphs of {} could not be keyed by the CIDs of {}.", UTF8(font.baseFont.data()),
                      font.pCMap->m_szOrdering ? font.pCMap->m_szOrdering : "");
        return;
    }
    // The program's glyph numbers are the collection's CIDs now.
    font.pWidths = pCFF->OnGetWidths();
    font.nGlyphs = std::max(pCFF->OnGetGlyphCount(), 0);
}

// Fills the font's map between codes and Unicode. For Identity the values come from the program,
// since the codes are glyph numbers; otherwise they come from the character collection, so even
// CIDs without a glyph in the program get a value.
void CCreator::SetUpCIDToUnicode(SEmbeddedFont& font, CFont* pFont)
{
    CToUnicode* const pToUnicode = pFont ? pFont->CreateToUnicode() : nullptr;
    if (!pToUnicode)
        return;
    if (font.bIdentity) {
        pToUnicode->SetEncoding(font.pMetrics);
        return;
    }
    COrdering const* pOrdering = font.pCMap ? FindOrdering(font.pCMap->m_szOrdering) : nullptr;
    if (!pOrdering)
        return;
    ForEachCID(font.pCMap, [&](unsigned nCID) {
        if (nCID > 0xFFFF)
            return;
        if (unsigned const u = UnicodeOfCID(pOrdering, nCID))
            pToUnicode->AddUnicode(static_cast<int>(nCID), static_cast<unsigned short>(u));
    });
    // Must follow the last AddUnicode, so that the inverse covers all the pairs.
    pToUnicode->Invert();
}

} // namespace PDF
