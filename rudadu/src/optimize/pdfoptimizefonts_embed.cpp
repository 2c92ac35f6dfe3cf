// Font embedding from font files, unembedding, and the extraction of embedded programs.
#include <rudadu/optimize/pdfoptimizer.h>

#include <rudadu/document/pdfdoc.h>
#include <rudadu/font/pdfencoding.h>
#include <rudadu/font/pdffont.h>
#include <rudadu/fontprog/pdffontprogram.h>
#include <rudadu/syntax/pdffile.h>

#include "optimize/pdfoptimizefonts_util.h"

#include <duzuru/core/ruvgraphics.h>
#include <duzuru/system/ruvfilestream.h>

#include <cstdio>
#include <cstring>
#include <memory>

namespace PDF {

using namespace optfonts;

namespace {

// The templates of the extracted programs by font type minus one.
char const* const g_szTemplate[] = {"fnt%d.pfb", "fnt%d.ttf", "fnt%d.cff"};

// Cuts the name to 255 bytes, the same limit that GetFontRequest sets for the keys it is compared
// with. The last byte is forced to zero, so the string ends inside the buffer whatever the call
// wrote.
std::string FontName(PDF::CFont* pFont)
{
    char szName[256] = {};
    pFont->GetFontNameUTF8(szName, sizeof szName);
    szName[sizeof szName - 1] = 0;
    return szName;
}

} // namespace

// Just records the request; the document changes when EmbedFonts runs. A second call for the same
// name replaces the path. A null path is kept as an empty one, which the embedding later turns
// down.
bool COptimizer::EmbedFont(unsigned short const* szName, char const* szPath)
{
    bool bMade = false;
    CFont* const pRequest = GetFontRequest(szName, bMade);
    if (!pRequest)
        return false;
    pRequest->m_strFontFile = szPath ? szPath : "";
    pRequest->m_bEmbed = true;
    m_bEmbedFonts = true;
    return true;
}

bool COptimizer::UnembedFont(unsigned short const* szName)
{
    bool bMade = false;
    CFont* const pRequest = GetFontRequest(szName, bMade);
    if (!pRequest)
        return false;
    // A request that existed before keeps its m_strNewName. The key is found by comparing
    // pointers, since GetFontRequest returns the request without its key.
    if (bMade) {
        for (auto const& entry : m_mapFonts)
            if (entry.second.get() == pRequest)
                pRequest->m_strNewName = entry.first;
    }
    pRequest->m_bUnembed = true;
    m_bUnembedFonts = true;
    return true;
}

// Applies the requests to the fonts that have a font file; others have nothing to remove. The key
// "*" matches every font, while EmbedFonts compares names alone.
void COptimizer::UnembedFonts()
{
    for (PDF::CFont* pFont : PDF::CFont::GetDocumentFonts(m_pInput)) {
        CFontDescriptor* const pDescriptor = pFont->GetFontDescriptor();
        CFontFile* const pFontFile = pDescriptor ? pDescriptor->GetFontFile(pFont) : nullptr;
        if (!pFontFile)
            continue;
        // Taken before the requests are applied, because UnembedFont writes BaseFont and FontName
        // from it.
        std::string const name = FontName(pFont);
        for (auto const& [key, pRequest] : m_mapFonts)
            if (pRequest->m_bUnembed && (key == name || key == "*"))
                UnembedFont(pFont, pFontFile, name.c_str());
    }
}

// Makes the font usable with a substitute found by name. A simple font needs its codes tied to
// glyph names, since the encoding inside the program is lost; without Unicode values that cannot
// be done, and the font is left unchanged with false as the result.
bool COptimizer::UnembedFont(PDF::CFont* pFont, CFontFile* pFontFile, char const* szName)
{
    CObjectPtr const pDictionary = ResolvedObject(*pFont);
    if (pFont->IsCID()) {
        pDictionary->DeleteEntry("CIDToGIDMap");
    } else {
        IToUnicode* const pToUnicode = pFont->GetToUnicode();
        if (!pToUnicode || !pToUnicode->HasUnicodes())
            return false;
        // The glyph names of the used codes by their text, where WinAnsiEncoding has
        // other names.
        unsigned char const* const pUsed = pFont->GetCIDSet();
        int const nCount = pFont->GetCIDCount();
        CObjectPtr const pDifferences(new CArrayObject());
        // Differs from every code minus one, so that the first entry gets its number even at code
        // 1. If the used codes 1, 2 and 5 stand for A, B and C, the array becomes [1 /A /B 5 /C]:
        // a number opens a run, and codes that follow on directly need none.
        int nPrevious = -2;
        for (int c = 1; c < 256 && c < nCount; ++c) {
            if (!pUsed || !pUsed[c])
                continue;
            unsigned short units[2] = {};
            // Takes text of exactly one unit. A ligature spelled out as two letters or a surrogate
            // pair has no single glyph name here, so its code is passed over.
            if (pToUnicode->GetUnicodes(static_cast<unsigned short>(c), units, 2) != 1 || units[0] == 0)
                continue;
            // PDFDocEncoding serves as the table from Unicode to glyph names: U+0041 encodes to
            // 65, and 65 decodes to "A". Characters outside it give a negative code and no entry.
            int const nCode = CEncoding::m_pdfdoc.IToUnicode::Encode(units[0]);
            if (nCode < 0)
                continue;
            char const* const szGlyph = CEncoding::m_pdfdoc.Decode(nCode);
            if (!szGlyph || !*szGlyph)
                continue;
            // A name that WinAnsiEncoding has at the same code is left out. nPrevious stays behind
            // in that case, so the next entry starts a new run with its number.
            char const* const szWinAnsi = CEncoding::m_winansi.Decode(c);
            if (szWinAnsi && std::strcmp(szWinAnsi, szGlyph) == 0)
                continue;
            if (c != nPrevious + 1)
                pDifferences->Add(Int(c));
            pDifferences->Add(Name(szGlyph));
            nPrevious = c;
        }
        CObjectPtr pEncoding;
        if (pDifferences->GetSize() > 0) {
            pEncoding = CObjectPtr(new CDictionaryObject());
            pEncoding->AddEntry("Type", Name("Encoding"));
            pEncoding->AddEntry("BaseEncoding", Name("WinAnsiEncoding"));
            pEncoding->AddEntry("Differences", pDifferences);
        } else {
            pEncoding = Name("WinAnsiEncoding");
        }
        pDictionary->AddEntry("Subtype", Name("Type1"));
        pDictionary->AddEntry("Encoding", pEncoding);
    }
    pDictionary->AddEntry("BaseFont", Name(szName));

    CObjectPtr const pDescriptor = ResolvedObject(*pFont->GetFontDescriptor());
    CObjectPtr const pFlags = pDescriptor->GetEntry("Flags");
    // Clears the symbolic bit (4) and sets the nonsymbolic one (32), so flags of 70 become 98.
    // Without flags the value is 32.
    int const nFlags = Present(pFlags) ? ((pFlags->GetIntegerValue() & ~4) | 32) : 32;
    // CharSet and CIDSet list the glyphs of an embedded subset and would describe nothing once the
    // program is gone.
    for (char const* szKey : {"FontFile", "FontFile2", "FontFile3", "CharSet", "CIDSet"})
        pDescriptor->DeleteEntry(szKey);
    pDescriptor->AddEntry("FontName", Name(szName));
    pDescriptor->AddEntry("Flags", Int(nFlags));

    pFont->m_nMarks |= c_nFontUnembedded;
    pFontFile->m_nMarks |= c_nFileDropped;
    // Standards such as PDF/A require embedded fonts, so a document can no longer be taken to
    // conform.
    m_bComplianceLost = true;
    return true;
}

void COptimizer::EmbedFonts()
{
    for (PDF::CFont* pFont : PDF::CFont::GetDocumentFonts(m_pInput)) {
        // Type 3 fonts draw their glyphs with content streams and have no program to embed. CID
        // fonts are left out because the embedding below writes a simple font.
        if (pFont->GetType() == PDF::CFont::eType3 || pFont->IsDescendant() || pFont->IsCID() ||
            (pFont->m_nMarks & c_nFontStandard) != 0)
            continue;
        std::string const name = FontName(pFont);
        for (auto const& [key, pRequest] : m_mapFonts) {
            if (!pRequest->m_bEmbed || key != name)
                continue;
            if (!EmbedFont(pFont, name.c_str(), pRequest->m_strFontFile))
                break;
        }
    }
}

// Loads the program from szPath, encodes it into a new stream and builds a new descriptor around
// it. Loading and encoding come first, so a path that cannot be read or a program that cannot be
// parsed leaves the font untouched.
bool COptimizer::EmbedFont(PDF::CFont* pFont, char const* szName, char const* szPath)
{
    CFile* const pFile = m_pInput ? m_pInput->GetFile() : nullptr;
    // An empty path would read the standard input.
    if (!pFile || !szPath || !*szPath)
        return false;
    std::unique_ptr<CFontProgram> pProgram;
    {
        RUV::CObjectPtr<RUV::CFileStream> const pInput(new RUV::CFileStream(szPath, RUV::CFileStream::eRead));
        if (!pInput->IsValid())
            return false;
        pProgram.reset(CFontProgram::Create(pInput.get(), nullptr, true));
    }
    if (!pProgram)
        return false;
    unsigned const nProgramFlags = pProgram->OnGetFlags();
    bool const bSymbolic = (nProgramFlags & 4) != 0;
    // Must precede EncodeFontProgram, or the stream would hold the program as it was before the
    // update.
    pProgram->OnUpdateForPdf(bSymbolic ? 4 : 2);

    CObjectPtr const pStream = pFile->CreateObject(0, 0, eObjStmCategoryNone);
    if (!IsObject(pStream) || !CFontFile::EncodeFontProgram(pStream, pProgram.get(), false, "FlateDecode"))
        return false;

    CObjectPtr const pDictionary = ResolvedObject(*pFont);
    // The font's previous program is deleted before the new descriptor replaces the old one.
    // Deleting null does nothing, so a file without a loaded program needs no test.
    if (CFontDescriptor* pOld = pFont->GetFontDescriptor())
        if (CFontFile* pOldFile = pOld->GetFontFile(pFont))
            delete pOldFile->GetFontProgram(true);

    // A nonsymbolic program whose font has no Encoding is flagged symbolic, so that the encoding
    // built into the program applies: flags of 34 become 6. bSymbolic keeps its value, as it
    // describes the program.
    unsigned nFlags = nProgramFlags;
    if (!bSymbolic && !Present(pDictionary->GetEntry("Encoding")))
        nFlags = (nFlags & ~32u) | 4u;

    CObjectPtr const pDescriptor = NewDictionary(pFile);
    if (!IsObject(pDescriptor))
        return false;
    pDescriptor->AddEntry("Type", Name("FontDescriptor"));
    pDescriptor->AddEntry("FontName", Name(szName));
    pDescriptor->AddEntry("FontWeight", Int(pProgram->OnGetFontWeight()));
    pDescriptor->AddEntry("Flags", Int(static_cast<long long>(nFlags)));
    RUV::CRect box;
    pProgram->OnGetFontBBox(box);
    CObjectPtr const pBox(new CArrayObject());
    for (double d : {box.left, box.bottom, box.right, box.top})
        pBox->Add(Real(d));
    pDescriptor->AddEntry("FontBBox", pBox);
    pDescriptor->AddEntry("ItalicAngle", Real(pProgram->OnGetItalicAngle()));
    pDescriptor->AddEntry("Ascent", Real(pProgram->OnGetAscent()));
    pDescriptor->AddEntry("Descent", Real(pProgram->OnGetDescent()));
    // Leading, XHeight and MissingWidth are written only when they are not zero, which is their
    // default in a descriptor.
    if (double const d = pProgram->OnGetLeading(); d != 0)
        pDescriptor->AddEntry("Leading", Real(d));
    pDescriptor->AddEntry("CapHeight", Real(pProgram->OnGetCapHeight()));
    if (double const d = pProgram->OnGetXHeight(); d != 0)
        pDescriptor->AddEntry("XHeight", Real(d));
    pDescriptor->AddEntry("StemV", Real(pProgram->OnGetStemV()));
    pDescriptor->AddEntry("StemH", Real(pProgram->OnGetStemH()));
    if (double const* pWidths = pProgram->OnGetWidths(); pWidths && pProgram->OnGetGlyphCount() > 0 && pWidths[0] != 0)
        pDescriptor->AddEntry("MissingWidth", Real(pWidths[0]));
    int const nType = pProgram->OnGetType();
    // The key follows the program's type, with 3 going to FontFile3. Another type leaves the
    // descriptor without a font file.
    if (nType >= 1 && nType <= 3)
        pDescriptor->AddEntry(nType == 1 ? "FontFile" : nType == 2 ? "FontFile2" : "FontFile3", pStream);

    pDictionary->AddEntry("FontDescriptor", pDescriptor);
    pDictionary->AddEntry("BaseFont", Name(szName));
    pDictionary->AddEntry("Subtype", Name(nType == 2 ? "TrueType" : "Type1"));
    // A symbolic font is shown through the program's own encoding, and an old Encoding entry would
    // get in its way.
    if (bSymbolic)
        pDictionary->DeleteEntry("Encoding");
    // The font finds its new descriptor and font file from the dictionary.
    pFont->ResetFontDescriptor();
    pFont->m_nMarks |= c_nFontEmbedded;
    return true;
}

// Writes the decoded font-file streams to files named by relative paths, so they land in the
// current directory. Fonts without a font file and output files that cannot be opened are skipped,
// and the result is still true.
bool COptimizer::ExtractFonts()
{
    if (!m_pInput || !m_pInput->IsOpen())
        return false;
    // Read before Analyze, because afterwards it could not be told whether this call ran the first
    // analysis.
    bool const bAnalyzed = m_bAnalyzed;
    if (!Analyze())
        return false;
    // A first analysis with m_bExtractFonts has written the programs already.
    if (!bAnalyzed && m_bExtractFonts)
        return true;
    for (PDF::CFont* pFont : PDF::CFont::GetDocumentFonts(m_pInput)) {
        if (pFont->IsDescendant())
            continue;
        CFontDescriptor* const pDescriptor = pFont->GetFontDescriptor();
        CFontFile* const pFontFile = pDescriptor ? pDescriptor->GetFontFile(pFont) : nullptr;
        if (!pFontFile)
            continue;
        int const nType = pFont->GetType();
        // Keeps nType - 1 inside g_szTemplate, which has three entries.
        if (nType < 1 || nType > 3)
            continue;
        CObjectPtr const& pStream = *pFontFile;
        char szFileName[256];
        // The number is that of the stream object: a type 2 font with stream 17 goes to fnt17.ttf.
        // Fonts of one type that share a stream therefore write the same file again.
        std::snprintf(szFileName, sizeof szFileName, g_szTemplate[nType - 1],
                      IsObject(pStream) ? pStream->GetObjNumber() : 0);
        RUV::CObjectPtr<RUV::CFileStream> const pOutput(
            new RUV::CFileStream(szFileName, RUV::CFileStream::eWrite, m_pErrorContext));
        if (!pOutput->IsValid())
            continue;
        if (IsObject(pStream) && pStream->IsStream()) {
            CByteStreamPtr const pData = pStream->GetDecodedStream();
            if (RUV::IsObjectAddress(pData.get()))
                CopyBytes(pData.get(), pOutput.get());
        }
    }
    return true;
}

} // namespace PDF
