// The optimizer's standard-font replacement: simple fonts that are one of the twelve Latin
// standard fonts (or a common synonym of one) become plain, non-embedded Type 1 font
// dictionaries naming it, shared by every font of the same standard font, encoding and
// differences. The replaced dictionaries are declared duplicates of their replacement.
#include <rudadu/optimize/pdfoptimizer.h>

#include <rudadu/document/pdfdoc.h>
#include <rudadu/font/pdfencoding.h>
#include <rudadu/font/pdffont.h>
#include <rudadu/syntax/pdffile.h>
#include <rudadu/tables/pdftables.h>

#include <duzuru/core/ruvcrtl.h>
#include <duzuru/core/ruvlog.h>
#include <duzuru/core/ruvstring.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace PDF {

namespace {

// Goes through the input document font by font: the base font name picks a row of the standard
// table, the font's text mapping gives a glyph name for each code, and the codes where that name
// departs from WinAnsi or MacRoman become a Differences list. Name, encoding and list form a key
// into m_dictStdFontCache, so fonts with the same key share one new dictionary. A font that fails
// a test on the way stays as it is. A replaced font is only marked, and its dictionary handed to
// m_redundantObjects; the renaming and final stages pass it over by that mark.
bool IsObject(CObjectPtr const& p) noexcept
{
    return RUV::IsObjectAddress(p.get());
}

CObjectPtr Name(char const* sz)
{
    return CObjectPtr(new CNameObject(sz));
}

CObjectPtr Integer(int n)
{
    return CObjectPtr(new CIntegerObject(n));
}

CObjectPtr Real(double d)
{
    return CObjectPtr(new CRealObject(d));
}

// A name of the tables as 8-bit text (the standard names are ASCII).
std::string Narrow(unsigned short const* sz)
{
    std::string text;
    if (!sz)
        return text;
    // The first call only asks for the size, the second fills the buffer, whose terminating zero
    // ends the returned text. If either gives 0, the loop below converts by hand.
    size_t const nBytes = ruv_w2a(nullptr, 0, sz);
    if (nBytes > 0) {
        std::vector<char> buffer(nBytes, 0);
        if (ruv_w2a(buffer.data(), buffer.size(), sz) != 0)
            return buffer.data();
    }
    // ASCII units are kept and others become a question mark, so U+00E9 turns into '?' and the
    // text keeps its length in units.
    for (; *sz; ++sz)
        text.push_back(*sz < 0x80 ? static_cast<char>(*sz) : '?');
    return text;
}

// One entry of a Differences array: a code that starts a run, or a glyph name.
struct CDifference {
    int m_nCode;  // -1 for a name
    // Null for an entry that holds a code. The text is borrowed from the encoding that decoded it
    // and is not freed here.
    char const* m_szName;
};

// The width of a glyph index in a standard font's table, -1 when it has none.
int StandardWidth(CStandardFont const& font, int nGlyph)
{
    for (int i = 0; i < font.m_nMetrics; ++i)
        if (font.m_pMetrics[i].m_nGlyph == nGlyph)
            return font.m_pMetrics[i].m_nWidth;
    // A miss must differ from a real width of 0: the caller skips negative results and records the
    // others.
    return -1;
}

} // namespace

void COptimizer::RemoveStandardFonts()
{
    CFile* const pFile = m_pInput ? m_pInput->GetFile() : nullptr;
    if (!pFile)
        return;
    // The output's level decides, although the new objects are made in the input's file.
    bool const bPdf20 = static_cast<uint32_t>(static_cast<TPDFCompliance>(m_pOutput->GetCompliance())) >= 0x2000;

    for (PDF::CFont* const pFont : PDF::CFont::GetDocumentFonts(m_pInput)) {
        // The replacement is a simple font of at most 256 codes, which cannot stand in for a CID
        // font.
        if (!pFont || pFont->IsCID() || pFont->IsDescendant())
            continue;
        int const nType = pFont->GetType();
        if (nType == PDF::CFont::eType3 || (pFont->m_nMarks & (c_nFontUnembedded | c_nFontEmbedded)) != 0)
            continue;
        // A symbolic TrueType font maps its codes through the program's own cmap, so they cannot
        // be tied to standard glyph names.
        if (nType == PDF::CFont::eTrueType && pFont->IsSymbolic())
            continue;

        // The name without subset tag and without spaces: "Times New Roman" is TimesNewRoman.
        unsigned short const* szBase = pFont->GetBaseFont();
        if (!szBase || !*szBase)
            continue;
        size_t nLength = 0;
        while (szBase[nLength])
            ++nLength;
        // "ABCDEF+Arial" goes on as "Arial". The length test wants at least one character after
        // the plus sign, so a bare "ABCDEF+" is not cut down to an empty name.
        if (nLength > 7 && szBase[6] == '+')
            szBase += 7;
        unsigned short szName[256];
        RUV::CStringTraits<unsigned short>::CopyAllExcept(szName, szBase, 256, ' ');
        int const iStandard = FindStandardFont(szName);
        if (iStandard < 0 || iStandard >= g_nStandardFonts)
            continue;
        CStandardFont const& standard = g_StandardFont[iStandard];
        // Symbol and ZapfDingbats have encodings of their own: never replaced.
        if (!standard.m_szEncoding || std::strcmp(standard.m_szEncoding, "StandardEncoding") != 0)
            continue;

        CObjectPtr const& pDictionary = *pFont;
        CObjectPtr const pEntry = pDictionary->GetEntry("Encoding");
        // An explicit null counts as absent, as PDF treats a null entry like a missing one.
        bool const bHasEntry = IsObject(pEntry) && pEntry->GetType() != CObject::eNull;
        unsigned char const* const pUsed = pFont->GetCIDSet();
        int const nUsed = pFont->GetCIDCount();
        CEncoding* const pEncoding = pFont->GetEncoding();
        IToUnicode* const pToUnicode = pFont->GetToUnicode();
        // Without text for its codes there is no telling which standard glyphs the font shows, so
        // it is kept.
        if (!pToUnicode || !pToUnicode->HasUnicodes())
            continue;

        // A difference encoding is seen through to its base. Its own changes are not copied; they
        // are found again below by comparing each code's text with the base.
        CEncoding const* pOwn = pEncoding;
        if (pOwn && pOwn->NameIs("DifferenceEncoding"))
            pOwn = static_cast<CDifferenceEncoding const*>(pOwn)->GetBaseEncoding();
        // Everything but MacRoman, a missing encoding included, is expressed against WinAnsi. For
        // codes with text the choice only affects how many differences are needed.
        CSimpleEncoding const* const pBase =
            pOwn && pOwn->NameIs("MacRomanEncoding") ? static_cast<CSimpleEncoding const*>(&CEncoding::m_macroman)
                                                      : static_cast<CSimpleEncoding const*>(&CEncoding::m_winansi);

        // The codes whose text names another glyph than the base's.
        std::vector<CDifference> differences;
        bool bSkip = false;
        // With -2 no tested code can seem to continue a run before one is recorded, so the first
        // difference is preceded by its code, even if that is 1.
        int nLast = -2;
        for (int nCode = 1; nCode < 256 && !bSkip; ++nCode) {
            unsigned short units[2] = {0, 0};
            // Room for two units tells a single character from longer text: a glyph mapped to the
            // letters f and i gives more than one unit and matches no single glyph name.
            unsigned long const nUnits = pToUnicode->GetUnicodes(static_cast<unsigned short>(nCode), units, 2);
            if (nUnits == 1 && units[0] != 0) {
                // The name is found by way of PDFDocEncoding: U+0041 encodes to 65, which decodes
                // to "A". A character outside that encoding has no name here, and the whole font
                // is then skipped, even if the code is not shown.
                int const nDocCode = CEncoding::m_pdfdoc.Encode(units[0]);
                char const* const szGlyph = nDocCode >= 0 ? CEncoding::m_pdfdoc.Decode(nDocCode) : nullptr;
                if (!szGlyph || !*szGlyph) {
                    bSkip = true;
                    break;
                }
                char const* const szBaseGlyph = pBase->Decode(nCode);
                // nLast is not moved for a matching code, so the next difference opens a new run.
                if (szBaseGlyph && std::strcmp(szBaseGlyph, szGlyph) == 0)
                    continue;
                // Differences at 65, 66 and 70 become 65 /x /y 70 /z: a code is written only where
                // a run starts, and the names after it count up from there.
                if (nCode != nLast + 1)
                    differences.push_back({nCode, nullptr});
                differences.push_back({-1, szGlyph});
                nLast = nCode;
            } else if (pFont->m_bAllGlyphs || (pUsed && nCode < nUsed && pUsed[nCode])) {
                // A shown code whose text no standard glyph stands for.
                bSkip = true;
            }
        }
        if (bSkip)
            continue;

        // The cache key: the standard font, the encoding and the differences in full (two
        // fonts of one name encoding may map codes to different glyphs).
        std::string const standardName = Narrow(standard.m_szName);
        std::string key;
        bool bKey = true;
        if (!bHasEntry) {
            key = standardName;
        } else if (pEntry->IsName() || differences.empty()) {
            // A dictionary that turns out to change nothing is reduced to the base's name, and so
            // shares the replacement of fonts that name that encoding directly.
            char const* const szEncoding = pEntry->IsName() ? pEntry->GetName() : pBase->GetName();
            key = standardName + "-" + (szEncoding ? szEncoding : "");
        } else if (pEntry->IsReference()) {
            key = standardName + "-" + std::to_string(pEntry->GetObjNumber());
        } else {
            // A direct encoding dictionary has no object number to be known by, so the font gets a
            // replacement of its own that is neither looked up nor stored.
            bKey = false;
        }
        // Helvetica with a WinAnsi name entry and the run above has the key
        // "Helvetica-WinAnsiEncoding|WinAnsiEncoding 65/x/y 70/z". The base belongs in the key
        // because the same differences over MacRoman describe another font.
        if (bKey && !differences.empty()) {
            key += "|";
            key += pBase->GetName();
            for (CDifference const& d : differences) {
                key += d.m_nCode >= 0 ? ' ' : '/';
                key += d.m_nCode >= 0 ? std::to_string(d.m_nCode) : std::string(d.m_szName);
            }
        }

        CObjectPtr pReplacement = bKey ? m_dictStdFontCache->GetEntry(key.c_str()) : CObjectPtr();
        if (!IsObject(pReplacement) || !pReplacement->IsDictionary()) {
            CObjectPtr pEncodingObject;
            if (differences.empty()) {
                pEncodingObject = Name(pBase->GetName());
            } else {
                CObjectPtr const pArray(new CArrayObject());
                for (CDifference const& d : differences)
                    pArray->Add(d.m_nCode >= 0 ? Integer(d.m_nCode) : Name(d.m_szName));
                pEncodingObject = CObjectPtr(new CDictionaryObject());
                pEncodingObject->AddEntry("Type", Name("Encoding"));
                pEncodingObject->AddEntry("BaseEncoding", Name(pBase->GetName()));
                pEncodingObject->AddEntry("Differences", pArray);
            }
            pReplacement = pFile->CreateObject(0, 0, eObjStmCategoryNone);
            if (!IsObject(pReplacement))
                continue;
            pReplacement->SetValueObject(CObjectPtr(new CDictionaryObject()));
            pReplacement->AddEntry("Type", Name("Font"));
            pReplacement->AddEntry("Subtype", Name("Type1"));
            pReplacement->AddEntry("BaseFont", Name(standardName.c_str()));
            // Written even when the old font had no Encoding, since the differences were worked
            // out against pBase and not against the font's built-in encoding.
            pReplacement->AddEntry("Encoding", pEncodingObject);
            // PDF 2.0 has no built-in metrics: widths and a descriptor from the tables.
            if (bPdf20) {
                // Read back from the object just built, so that the widths follow the same mapping
                // from code to glyph, differences included, as the dictionary states.
                std::unique_ptr<CEncoding> const pMade(CEncoding::Create(pEncodingObject, nullptr, false));
                if (pMade) {
                    int aWidths[256] = {};
                    int nFirst = -1;
                    int nLastWidth = -1;
                    for (int nCode = 1; nCode < 256; ++nCode) {
                        int const nGlyph = FindGlyph(pMade->Decode(nCode));
                        int const nWidth = nGlyph > 1 ? StandardWidth(standard, nGlyph) : -1;
                        if (nWidth < 0)
                            continue;
                        aWidths[nCode] = nWidth;
                        if (nFirst < 0)
                            nFirst = nCode;
                        nLastWidth = nCode;
                    }
                    // If no code has a width, the array still gets one entry, a 0 for code 0, so
                    // that FirstChar, LastChar and Widths agree.
                    if (nFirst < 0)
                        nFirst = nLastWidth = 0;
                    CObjectPtr const pWidths(new CArrayObject());
                    // One entry for each code of the range, as Widths requires; gaps keep the 0 of
                    // the initializer. A range of 32 to 126 gives 95 entries.
                    for (int nCode = nFirst; nCode <= nLastWidth; ++nCode)
                        pWidths->Add(Integer(aWidths[nCode]));
                    pReplacement->AddEntry("FirstChar", Integer(nFirst));
                    pReplacement->AddEntry("LastChar", Integer(nLastWidth));
                    pReplacement->AddEntry("Widths", pWidths);
                }
                CObjectPtr const pDescriptor = pFile->CreateObject(0, 0, eObjStmCategoryNone);
                if (IsObject(pDescriptor)) {
                    pDescriptor->SetValueObject(CObjectPtr(new CDictionaryObject()));
                    pDescriptor->AddEntry("Type", Name("FontDescriptor"));
                    pDescriptor->AddEntry("FontName", Name(standardName.c_str()));
                    pDescriptor->AddEntry("FontWeight", Integer(standard.m_nWeight));
                    pDescriptor->AddEntry("Flags", Integer(standard.m_nFlags));
                    CObjectPtr const pBox(new CArrayObject());
                    for (double d : standard.m_dBBox)
                        pBox->Add(Real(d));
                    pDescriptor->AddEntry("FontBBox", pBox);
                    pDescriptor->AddEntry("ItalicAngle", Real(standard.m_dItalicAngle));
                    pDescriptor->AddEntry("Ascent", Real(standard.m_dAscent));
                    pDescriptor->AddEntry("Descent", Real(standard.m_dDescent));
                    pDescriptor->AddEntry("CapHeight", Real(standard.m_dCapHeight));
                    pDescriptor->AddEntry("StemV", Real(standard.m_dStemV));
                    // The width of "space", the first entry of the table.
                    pDescriptor->AddEntry("MissingWidth",
                                          Real(standard.m_nMetrics > 0 ? standard.m_pMetrics[0].m_nWidth : 0));
                    pReplacement->AddEntry("FontDescriptor", pDescriptor);
                }
            }
            if (bKey)
                m_dictStdFontCache->AddEntry(key.c_str(), pReplacement);
        }

        // Duplicates are declared between objects. A font dictionary written directly inside
        // another has no object of its own to redirect, so it is reported and kept.
        if (!pDictionary->IsReference()) {
            std::string const name = Narrow(pFont->GetBaseFont());
            RUV_LOG_ERROR("Cannot replace direct standard font \"{}\".", name);
            continue;
        }
        // Set only once the replacement is certain. RenameFonts and OptimizeFonts skip the font by
        // this mark, and the dropped mark keeps its file out of subsetting, conversion and writing
        // back.
        pFont->m_nMarks |= c_nFontStandard;
        if (CFontFile* const pFontFile = pFont->GetFontFile())
            pFontFile->m_nMarks |= c_nFileDropped;
        m_redundantObjects.SetDuplicateOf(pDictionary, pReplacement);
        // The replacement has no embedded program, which standards such as PDF/A demand.
        m_bComplianceLost = true;
    }
}

} // namespace PDF
