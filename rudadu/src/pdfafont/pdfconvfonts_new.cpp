// New font and font-descriptor dictionaries of converted fonts: the program subset and
// embedded under a descriptor with its own metrics, and simple, CID and Type 0 font
// dictionaries with widths from the program's glyphs.
#include "pdfafont/pdfconvfonts_internal.h"
#include "pdfacopy/pdfdoccopier_internal.h"

#include <rudadu/font/pdfencoding.h>
#include <rudadu/fontprog/pdffontprogram.h>
#include <rudadu/syntax/pdffile.h>
#include <rudadu/syntax/pdfstring.h>

#include <duzuru/core/ruvgraphics.h>
#include <duzuru/core/ruvstream.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace PDF {

using namespace convfonts;

namespace {

// Symbolic and Nonsymbolic exclude each other in a descriptor's Flags, so CreateFontDescriptor
// clears both before it sets one. CreateFont later reads the Symbolic bit back from the finished
// descriptor.
constexpr int c_nSymbolic = 4;
constexpr int c_nNonsymbolic = 32;
constexpr int c_nForceBold = 0x40000;

using TName = std::basic_string<unsigned short>;

// A null pointer becomes an empty name, which lets the name choice in CreateFontDescriptor test
// with empty() alone.
TName NameOf(unsigned short const* sz)
{
    return sz ? TName(sz) : TName();
}

// A tag is six characters and a plus sign with at least one character after it: "ABCDEF+X" counts,
// "ABCDEF+" does not. Only the plus sign is looked at, not the six characters before it.
bool HasSubsetTag(TName const& name)
{
    return name.size() > 7 && name[6] == '+';
}

bool HasSubsetTag(std::string const& name)
{
    return name.size() > 7 && name[6] == '+';
}

// Adds a half and cuts off the fraction, which suits glyph widths of zero or more: 499.5 gives
// 500, 499.4 gives 499.
int Rounded(double d)
{
    return static_cast<int>(d + 0.5);
}

// Rounds values of either sign, as the vertical metrics need. For -1000 it gives -1000, where
// Rounded would cut -999.5 to -999.
int RoundNearest(double d)
{
    return static_cast<int>(std::lround(d));
}

CObjectPtr StringOf(std::string const& s)
{
    return CObjectPtr(new CStringObject(reinterpret_cast<unsigned char const*>(s.data()), static_cast<int>(s.size())));
}

// A new indirect stream of the bytes, Flate-encoded.
CObjectPtr NewStream(CFile* pFile, std::vector<unsigned char> const& bytes)
{
    CObjectPtr const pStream = pFile->CreateObject(0, 0, eObjStmCategoryNone);
    RUV::CObjectPtr<RUV::CMemoryStream> const pData(
        new RUV::CMemoryStream(bytes.data(), static_cast<unsigned long>(bytes.size())));
    // Encode reads from the stream's position, so that is set to the first byte beforehand.
    pData->Seek(0);
    pStream->Encode(pData.get(), "FlateDecode", CObjectPtr());
    return pStream;
}

} // namespace

// Builds the CIDSet stream in two steps: the used CIDs are gathered as one byte each in marks,
// then packed to one bit each. pUsed is the caller's own list and may be null; the lists kept in
// the font refs are added to it.
CObjectPtr CConverter::CreateCIDSet(CFontDescRef* pDescRef, CFont* pFont, int nCount, bool const* pUsed)
{
    // Every font sharing the program record contributes its used CIDs.
    std::vector<unsigned char> marks(static_cast<std::size_t>(std::max(nCount, 1)), 0);
    auto add = [&marks](int n, unsigned char const* p) {
        if (!p || n <= 0)
            return;
        // Fonts on one record can have different counts, so the marks grow to the longest list
        // instead of cutting it off at nCount.
        if (static_cast<std::size_t>(n) > marks.size())
            marks.resize(static_cast<std::size_t>(n), 0);
        for (int i = 0; i < n; ++i)
            if (p[i])
                marks[static_cast<std::size_t>(i)] = 1;
    };
    for (int i = 0; pUsed && i < nCount; ++i)
        if (pUsed[i])
            marks[static_cast<std::size_t>(i)] = 1;
    // With a record, the input fonts that refer to it are searched; descendants are passed over.
    // Without one, only the font's own ref can add CIDs.
    if (pDescRef) {
        for (CFont* pOther : GetInputFonts()) {
            if (!pOther || pOther->IsDescendant())
                continue;
            CFontRef* const pRef = GetFontRef(pOther);
            if (pRef && pRef->m_pDescRef == pDescRef)
                add(pRef->m_nCount, pRef->m_pUsed);
        }
    } else if (CFontRef* const pRef = GetFontRef(pFont)) {
        add(pRef->m_nCount, pRef->m_pUsed);
    }
    CCIDSetStream set(static_cast<int>(marks.size()), marks.data());
    int const n = set.GetCount();
    // The bit count is rounded up to whole bytes: 11 CIDs take 2 bytes.
    std::vector<unsigned char> bytes(static_cast<std::size_t>((n + 7) / 8), 0);
    for (int i = 0; i < n; ++i)
        if (i == 0 || marks[static_cast<std::size_t>(i)])
            bytes[static_cast<std::size_t>(i / 8)] |= static_cast<unsigned char>(0x80u >> (i % 8));
    return NewStream(GetOutputFile(), bytes);
}

// Subsets the program if asked, settles the font name, embeds the program and then describes it.
// The order matters: subsetting can change glyph indexes and supplies the name's tag, so the file,
// widths and glyph names are taken from the program afterwards. It also replaces the glyph maps in
// the font refs, so a map pointer fetched before the call may be freed by it; fetch the map for
// CreateFont after this returns. The result is null without a program or an output file.
CObjectPtr CConverter::CreateFontDescriptor(bool bSubsetTag, bool bCID, bool bSymbolic, int nCount, bool const* pUsed,
                                            CFontProgram* pProgram, CFont* pFont)
{
    if (!pProgram || !GetOutputDocument() || !GetOutputFile())
        return CObjectPtr();
    CFile* const pFile = GetOutputFile();
    CFontRef* const pRef = pFont ? GetFontRef(pFont) : nullptr;
    CFontDescRef* const pDescRef = pRef ? pRef->m_pDescRef : nullptr;
    int const nKind = pProgram->OnGetType();

    int nFlags = static_cast<int>(pProgram->OnGetFlags());
    // Force-bold is carried over from the input descriptor, because the program's own flags may
    // not report it.
    if (CFontDescriptor* const pInputDescriptor = pFont ? pFont->GetFontDescriptor() : nullptr)
        if (pInputDescriptor->GetFlags() & c_nForceBold)
            nFlags |= c_nForceBold;
    nFlags &= ~(c_nSymbolic | c_nNonsymbolic);
    nFlags |= bSymbolic ? c_nSymbolic : c_nNonsymbolic;

    TName const fontName = NameOf(pFont && HasBaseFontName(pFont) ? pFont->GetBaseFont() : nullptr);
    TName const programName = NameOf(pProgram->OnGetBaseFont());
    TName name;
    // An installed program stands in for the font's own, so the descriptor takes the program's
    // name first. An embedded program keeps the name from the font dictionary. Either way the
    // other name is used when the preferred one is empty.
    if (pDescRef && pDescRef->m_pInstalledProgram)
        name = !programName.empty() ? programName : fontName;
    else
        name = !fontName.empty() ? fontName : programName;

    // A font marked for full embedding goes through the subsetting calls too, with the record's
    // usage value, but it gets a tag only if bSubsetTag is set.
    if (bSubsetTag || (pFont && HasFullEmbeddingMark(pFont))) {
        int const nUsage = pDescRef ? pDescRef->m_nUsage : 0;
        if (pProgram->OnPrepareSubsetting() && pProgram->OnDoSubsetting(nUsage)) {
            if (nKind == 1 || nKind == 3) {
                // Glyph indexes changed: the maps of every font on this record are made anew.
                std::free(pProgram->m_pCIDToGIDMap);
                pProgram->m_pCIDToGIDMap = nullptr;
                for (CFont* pOther : GetInputFonts()) {
                    if (!pOther || pOther->IsDescendant())
                        continue;
                    CFontRef* const pOtherRef = GetFontRef(pOther);
                    if (!pOtherRef || !pDescRef || pOtherRef->m_pDescRef != pDescRef)
                        continue;
                    std::free(pOtherRef->m_pOwnGIDMap);
                    // Both pointers are cleared before the new map is built. m_pGIDMap may point
                    // at the map just freed, and it must stay null if the build fails.
                    pOtherRef->m_pOwnGIDMap = pOtherRef->m_pGIDMap = nullptr;
                    bool bBuilt;
                    // A simple font that stays simple maps its codes through the glyph names of
                    // its encoding, the one in the ref before the font's own. CID fonts, and
                    // simple fonts being turned into Type 0, are mapped without names.
                    if (!pOther->IsCID() && !pOtherRef->m_bToType0) {
                        CEncoding const* const pEncoding =
                            pOtherRef->m_pEncoding ? pOtherRef->m_pEncoding : pOther->GetEncoding();
                        bBuilt = pProgram->OnGetCIDToGIDMap(pOtherRef->m_nCount, pOtherRef->m_bSymbolic,
                                                            pEncoding ? pEncoding->GetEncoding() : nullptr);
                    } else {
                        bBuilt = pProgram->OnGetCIDToGIDMap(pOtherRef->m_nCount, false, nullptr);
                    }
                    if (bBuilt) {
                        // Ownership moves from the program to this font's ref. The program's
                        // pointer is cleared so that the map built for the next font on the record
                        // does not share or release this one.
                        pOtherRef->m_pOwnGIDMap = pOtherRef->m_pGIDMap = pProgram->m_pCIDToGIDMap;
                        pProgram->m_pCIDToGIDMap = nullptr;
                    }
                }
            }
            if (bSubsetTag) {
                if (unsigned short const* const szTag = pProgram->GetPrefix()) {
                    TName const tag(szTag, 6);
                    // An existing tag is exchanged and its plus sign kept: with tag GHIJKL,
                    // "ABCDEF+Sans" becomes "GHIJKL+Sans", and so does plain "Sans". Tags are thus
                    // not stacked.
                    if (HasSubsetTag(name))
                        name.replace(0, 6, tag);
                    else
                        name = tag + static_cast<unsigned short>('+') + name;
                }
            }
        }
    }
    // The limit is applied after tagging, so a long name loses characters at its end and not its
    // tag.
    if (name.size() > 255)
        name.resize(255);
    // This looks at the final name, so a font that came in with a tag counts as a subset even when
    // no new tag was asked for.
    bool const bTagged = HasSubsetTag(name);

    CObjectPtr const pFontFile = pFile->CreateObject(0, 0, eObjStmCategoryNone);
    // The program is updated before it is encoded, or the embedded file would lack the changes.
    pProgram->OnUpdateForPdf(pDescRef ? pDescRef->m_nUsage : 0);
    CFontFile::EncodeFontProgram(pFontFile, pProgram, bCID, "FlateDecode");

    double const* const pWidths = pProgram->OnGetWidths();
    int const nGlyphs = pProgram->OnGetGlyphCount();
    // Glyph 0 supplies MissingWidth for simple fonts. CID fonts leave it out, as their default
    // width is the DW entry that CreateFont writes.
    int const nMissingWidth = bCID || !pWidths || nGlyphs <= 0 ? 0 : Rounded(pWidths[0]);

    CObjectPtr const pDescriptor = pFile->CreateObject(0, 0, eObjStmCategoryNone);
    pDescriptor->AddEntry("Type", Name("FontDescriptor"));
    pDescriptor->AddEntry("FontName", CObjectPtr(new CNameObject(name.c_str())));
    pDescriptor->AddEntry("FontWeight", Integer(pProgram->OnGetFontWeight()));
    pDescriptor->AddEntry("Flags", Integer(nFlags));
    RUV::CRect box;
    pProgram->OnGetFontBBox(box);
    CObjectPtr const pBox(new CArrayObject());
    for (double d : {box.left, box.bottom, box.right, box.top})
        pBox->Add(Real(d));
    pDescriptor->AddEntry("FontBBox", pBox);
    pDescriptor->AddEntry("ItalicAngle", Real(pProgram->OnGetItalicAngle()));
    pDescriptor->AddEntry("Ascent", Real(pProgram->OnGetAscent()));
    pDescriptor->AddEntry("Descent", Real(pProgram->OnGetDescent()));
    // Leading, XHeight and MissingWidth are left out when zero, which is the value a reader
    // assumes for an absent entry.
    if (pProgram->OnGetLeading() != 0)
        pDescriptor->AddEntry("Leading", Real(pProgram->OnGetLeading()));
    pDescriptor->AddEntry("CapHeight", Real(pProgram->OnGetCapHeight()));
    if (pProgram->OnGetXHeight() != 0)
        pDescriptor->AddEntry("XHeight", Real(pProgram->OnGetXHeight()));
    pDescriptor->AddEntry("StemV", Real(pProgram->OnGetStemV()));
    pDescriptor->AddEntry("StemH", Real(pProgram->OnGetStemH()));
    if (nMissingWidth != 0)
        pDescriptor->AddEntry("MissingWidth", Integer(nMissingWidth));
    // CIDSet and CharSet are written only for PDF/A-1, only for a tagged name, and only when the
    // record asks for them. CIDSet further needs a program of kind 2 or 3.
    bool const bPart1 = m_compliance.GetPDFAPart() == 1;
    if (bTagged && bPart1 && pDescRef && pDescRef->m_bCIDSet && (nKind == 2 || nKind == 3))
        pDescriptor->AddEntry("CIDSet", CreateCIDSet(pDescRef, pFont, nCount, pUsed));
    if (bTagged && bPart1 && pDescRef && pDescRef->m_bCharSet) {
        if (char const* const* const pNames = pProgram->OnGetCharset()) {
            std::string charset;
            char sz[260];
            for (int g = 0; g < nGlyphs; ++g) {
                // Glyphs without a name and .notdef are not listed.
                if (!pNames[g] || !*pNames[g] || std::strcmp(pNames[g], ".notdef") == 0)
                    continue;
                CName::WritePSName(sz, sizeof sz, pNames[g]);
                charset += sz;
            }
            pDescriptor->AddEntry("CharSet", StringOf(charset));
        }
    }
    // The key tells a reader the program's format: FontFile2 for TrueType, FontFile3 for kind 3,
    // FontFile for the rest.
    pDescriptor->AddEntry(nKind == 2 ? "FontFile2" : nKind == 3 ? "FontFile3" : "FontFile", pFontFile);
    return pDescriptor;
}

// Builds the font dictionary around a descriptor from CreateFontDescriptor, which must exist
// first. With bCID false the result is a simple font with FirstChar, LastChar and Widths;
// otherwise it is a Type 0 font over a new indirect CIDFont. The returned dictionary itself is a
// direct object. pUsed and pGIDMap, where given, must hold nCount entries.
CObjectPtr CConverter::CreateFont(bool bCID, CFontProgram* pProgram, int nCount, bool const* pUsed,
                                  CEncoding const* pEncoding, CObjectPtr const& pEncodingValue,
                                  CObjectPtr const& pDescriptor, unsigned short const* pGIDMap, CFont* pFont)
{
    if (!pProgram || !Has(pDescriptor) || !GetOutputDocument() || !GetOutputFile())
        return CObjectPtr();
    CFile* const pFile = GetOutputFile();
    int const nKind = pProgram->OnGetType();
    int const nGlyphs = pProgram->OnGetGlyphCount();
    double const* const pWidths = pProgram->OnGetWidths();
    auto width = [pWidths, nGlyphs](int g) { return pWidths && g >= 0 && g < nGlyphs ? Rounded(pWidths[g]) : 0; };
    // Name and symbolic bit are read back from the descriptor, so BaseFont matches FontName, tag
    // included, and the encoding choice agrees with Flags.
    std::string name = pDescriptor->GetEntry("FontName")->GetName() ? pDescriptor->GetEntry("FontName")->GetName() : "";
    if (name.size() > 255)
        name.resize(255);
    bool const bTagged = HasSubsetTag(name);
    bool const bSymbolic = (pDescriptor->GetEntry("Flags")->GetIntegerValue() & c_nSymbolic) != 0;
    auto used = [pUsed, nCount](int c) { return pUsed && c >= 0 && c < nCount && pUsed[c]; };

    if (!bCID) {
        unsigned short const* pMap = pGIDMap;
        int nMap = pGIDMap ? nCount : 0;
        // Without a map from the caller the program builds one for all 256 codes. It remains the
        // program's and is not freed here.
        if (!pMap && pProgram->OnGetCIDToGIDMap(256, bSymbolic, pEncoding ? pEncoding->GetEncoding() : nullptr)) {
            pMap = pProgram->m_pCIDToGIDMap;
            nMap = 256;
        }
        // 0xFFFF stands for "no glyph". Codes past the end of a short map read as that too.
        auto glyph = [pMap, nMap](int c) -> unsigned { return pMap && c < nMap ? pMap[c] : 0xFFFFu; };
        int nFirst = 0;
        int nLast = 255;
        if (pMap) {
            // The range is narrowed to the codes that have glyphs. If only 65 and 90 have one,
            // FirstChar is 65 and LastChar 90. If no code has one, both end at 255 and Widths
            // holds a single entry.
            nFirst = 255;
            for (int c = 0; c < 256; ++c)
                if (glyph(c) != 0xFFFF) {
                    nFirst = c;
                    break;
                }
            if (glyph(255) == 0xFFFF && nFirst < 255) {
                nLast = nFirst;
                for (int c = 254; c > nFirst; --c)
                    if (glyph(c) != 0xFFFF) {
                        nLast = c;
                        break;
                    }
            }
        }
        CObjectPtr const pArray(new CArrayObject());
        double const* const pFontWidths = pFont ? pFont->GetWidths() : nullptr;
        for (int c = nFirst; c <= nLast; ++c) {
            if (!pMap) {
                // Neither caller nor program gave a map: the font's own widths.
                pArray->Add(Integer(pFontWidths ? Rounded(pFontWidths[c]) : 0));
                continue;
            }
            unsigned g = glyph(c);
            // A code the document uses without a glyph is drawn as glyph 0, so it gets that
            // glyph's width. Unused gaps inside the range get 0.
            if (g == 0xFFFF && used(c))
                g = 0;
            pArray->Add(Integer(g == 0xFFFF ? 0 : width(static_cast<int>(g))));
        }
        CObjectPtr const pDict(new CDictionaryObject());
        pDict->AddEntry("Type", Name("Font"));
        pDict->AddEntry("Subtype", Name(nKind == 2 ? "TrueType" : "Type1"));
        pDict->AddEntry("BaseFont", Name(name.c_str()));
        pDict->AddEntry("FontDescriptor", pDescriptor);
        // A symbolic TrueType font gets no Encoding entry; its codes are looked up in the
        // program's own cmap.
        if (Has(pEncodingValue) && !(bSymbolic && nKind == 2))
            pDict->AddEntry("Encoding", pEncodingValue);
        pDict->AddEntry("FirstChar", Integer(nFirst));
        pDict->AddEntry("LastChar", Integer(nLast));
        pDict->AddEntry("Widths", pArray);
        return pDict;
    }

    CObjectPtr pInfo;
    // An embedded CMap brings its own CIDSystemInfo, which is reused so that font and CMap agree.
    // For a CMap given by name, a new one is made with the encoding's ordering, empty if there is
    // none.
    if (Has(pEncodingValue) && !pEncodingValue->IsName() && pEncodingValue->GetEntry("CIDSystemInfo")->IsDictionary()) {
        pInfo = pEncodingValue->GetEntry("CIDSystemInfo");
    } else {
        pInfo = pFile->CreateObject(0, 0, eObjStmCategoryNone);
        pInfo->AddEntry("Registry", StringOf("Adobe"));
        std::string ordering;
        for (char const* p = pEncoding ? pEncoding->GetOrdering() : nullptr; p && *p; ++p)
            ordering += *p;
        pInfo->AddEntry("Ordering", StringOf(ordering));
        pInfo->AddEntry("Supplement", Integer(0));
    }
    unsigned short const* pMap = pGIDMap;
    // Only kind 3 is asked for a map here. For other kinds a missing map means that the CID is the
    // glyph index, which is why nLimit then also stops at the glyph count.
    if (!pMap && nKind == 3 && pProgram->OnGetCIDToGIDMap(nCount, false, nullptr))
        pMap = pProgram->m_pCIDToGIDMap;
    // Glyph 0's width becomes DW, and the W array needs to list only CIDs that differ from it.
    int const nDW = width(0);
    int const nLimit = pMap ? nCount : std::min(nCount, nGlyphs);
    // In a tagged font the unused CIDs carry no metrics. CID 0 is kept regardless.
    auto skipped = [&](int c) { return bTagged && c != 0 && !used(c); };
    auto cidWidth = [&](int c) {
        int const g = pMap ? pMap[c] : c;
        // An entry at or past the glyph count, such as 0xFFFF in a font with fewer glyphs, takes
        // the width of glyph 0.
        return g < nGlyphs ? width(g) : width(0);
    };
    CObjectPtr const pW(new CArrayObject());
    {
        // W is written as a start CID followed by an array of consecutive widths. With DW 1000 and
        // widths 500, 600, 1000, 700 for CIDs 3 to 6, the result is 3 [500 600] 6 [700]: the
        // default width at CID 5 ends the first run.
        int nRunStart = -1;
        CObjectPtr pRun;
        // Without an open run this adds nothing, so it may be called at every skipped CID.
        auto close = [&] {
            if (nRunStart >= 0) {
                pW->Add(Integer(nRunStart));
                pW->Add(pRun);
            }
            nRunStart = -1;
            pRun = CObjectPtr();
        };
        for (int c = 0; c < nLimit; ++c) {
            if (skipped(c)) {
                close();
                continue;
            }
            int const w = cidWidth(c);
            if (nRunStart < 0) {
                if (w != nDW) {
                    nRunStart = c;
                    pRun = CObjectPtr(new CArrayObject());
                    pRun->Add(Integer(w));
                }
            } else if (w == nDW) {
                close();
            } else {
                pRun->Add(Integer(w));
            }
        }
        // A run that reaches the last CID is still open here and would otherwise be lost.
        close();
    }
    CObjectPtr pDW2;
    CObjectPtr const pW2(new CArrayObject());
    if (pEncoding && pEncoding->IsVertical()) {
        // These are the values PDF assumes when DW2 is absent: the origin's height and the
        // vertical advance. They are replaced, and DW2 written, only if the input's first
        // descendant has an array starting with two numbers.
        double dY = 880;
        double dW1 = -1000;
        if (pFont && Has(*pFont)) {
            CObjectPtr const pDescendants = (*pFont)->GetEntry("DescendantFonts");
            CObjectPtr const pInput = pDescendants->IsArray() ? pDescendants->GetAt(0)->GetEntry("DW2") : CObjectPtr();
            if (pInput->IsArray() && pInput->GetSize() >= 2 && pInput->GetAt(0)->IsNumber() &&
                pInput->GetAt(1)->IsNumber()) {
                dY = pInput->GetAt(0)->GetRealValue();
                dW1 = pInput->GetAt(1)->GetRealValue();
                pDW2 = CObjectPtr(new CArrayObject());
                pDW2->Add(Real(dY));
                pDW2->Add(Real(dW1));
            }
        }
        for (int c = 0; c < nLimit && pFont; ++c) {
            if (skipped(c))
                continue;
            CVerticalMetric const* const pMetric = pFont->GetW2(c);
            if (!pMetric)
                continue;
            // The default horizontal origin is half the width. The division is between integers,
            // so a width of 501 gives 250; the tolerance of 1 below absorbs the lost half.
            double const dX = static_cast<double>(cidWidth(c) / 2);
            // A CID is listed only if one of its three values is more than 1 off the default. With
            // width 500 and the defaults above, the metric -1000, 250, 880 needs no entry.
            if (std::fabs(pMetric->m_dW1y - dW1) > 1.0 || std::fabs(pMetric->m_dVx - dX) > 1.0 ||
                std::fabs(pMetric->m_dVy - dY) > 1.0) {
                // Each listed CID gets its own array, in the order W2 requires: advance, origin x,
                // origin y. Neighbours are not joined into runs.
                pW2->Add(Integer(c));
                CObjectPtr const pTriple(new CArrayObject());
                pTriple->Add(Integer(RoundNearest(pMetric->m_dW1y)));
                pTriple->Add(Integer(RoundNearest(pMetric->m_dVx)));
                pTriple->Add(Integer(RoundNearest(pMetric->m_dVy)));
                pW2->Add(pTriple);
            }
        }
    }

    CObjectPtr const pCIDFont = pFile->CreateObject(0, 0, eObjStmCategoryNone);
    pCIDFont->AddEntry("Type", Name("Font"));
    pCIDFont->AddEntry("Subtype", Name(nKind == 2 ? "CIDFontType2" : "CIDFontType0"));
    pCIDFont->AddEntry("BaseFont", Name(name.c_str()));
    pCIDFont->AddEntry("CIDSystemInfo", pInfo);
    pCIDFont->AddEntry("FontDescriptor", pDescriptor);
    pCIDFont->AddEntry("DW", Integer(nDW));
    if (pW->GetSize() > 0)
        pCIDFont->AddEntry("W", pW);
    if (Has(pDW2))
        pCIDFont->AddEntry("DW2", pDW2);
    if (pW2->GetSize() > 0)
        pCIDFont->AddEntry("W2", pW2);
    // A TrueType CIDFont must say how CIDs become glyph indexes. In a tagged font the map ends
    // after the last used CID; if none is used the count is 0 and Identity is written.
    if (nKind == 2) {
        int nMapCount = pMap ? nCount : 0;
        if (pMap && bTagged) {
            int nLastUsed = -1;
            for (int c = 0; c < nCount; ++c)
                if (used(c))
                    nLastUsed = c;
            nMapCount = nLastUsed + 1;
        }
        bool bIdentity = true;
        // The map is dropped for the name Identity when each entry equals its CID, which saves a
        // stream.
        for (int c = 0; c < nMapCount && bIdentity; ++c)
            bIdentity = pMap[c] == c;
        if (nMapCount <= 0 || bIdentity) {
            pCIDFont->AddEntry("CIDToGIDMap", Name("Identity"));
        } else {
            std::vector<unsigned char> bytes(static_cast<std::size_t>(nMapCount) * 2);
            for (int c = 0; c < nMapCount; ++c) {
                // CIDs without a glyph are sent to glyph 0. Indexes are stored as two bytes, high
                // byte first: glyph 300 (0x012C) for CID 5 puts 01 at offset 10 and 2C at offset
                // 11.
                unsigned const g = pMap[c] == 0xFFFF ? 0 : pMap[c];
                bytes[static_cast<std::size_t>(c) * 2] = static_cast<unsigned char>(g >> 8);
                bytes[static_cast<std::size_t>(c) * 2 + 1] = static_cast<unsigned char>(g & 0xFF);
            }
            pCIDFont->AddEntry("CIDToGIDMap", NewStream(pFile, bytes));
        }
    }

    std::string baseFont = name;
    // For kind 1 the Type 0 font's name is the CIDFont's name, a hyphen and the CMap's name:
    // "ABCDEF+Sans" with Identity-H gives "ABCDEF+Sans-Identity-H". The descendant keeps the plain
    // name. "CMAP" fills in when the encoding has no name.
    if (nKind == 1) {
        char const* szCMap = nullptr;
        if (Has(pEncodingValue) && pEncodingValue->IsName())
            szCMap = pEncodingValue->GetName();
        else if (Has(pEncodingValue) && pEncodingValue->GetEntry("CMapName")->IsName())
            szCMap = pEncodingValue->GetEntry("CMapName")->GetName();
        baseFont += "-";
        baseFont += szCMap ? szCMap : "CMAP";
    }
    CObjectPtr const pDict(new CDictionaryObject());
    pDict->AddEntry("Type", Name("Font"));
    pDict->AddEntry("Subtype", Name("Type0"));
    pDict->AddEntry("BaseFont", Name(baseFont.c_str()));
    CObjectPtr const pDescendants(new CArrayObject());
    pDescendants->Add(pCIDFont);
    pDict->AddEntry("DescendantFonts", pDescendants);
    if (Has(pEncodingValue))
        pDict->AddEntry("Encoding", pEncodingValue);
    return pDict;
}

} // namespace PDF
