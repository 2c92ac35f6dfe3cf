// Writing the Type 1 program as the font file of a PDF font: the PDF font's encoding, a
// usable font box and, on request, glyph names that carry the text.
#include <rudadu/fontprog/pdffontprogram_type1.h>

#include "pdffontprogram_type1_write.h"

#include <rudadu/fontfile/cff.h>
#include <rudadu/fontfile/otf.h>
#include <rudadu/font/pdfencoding.h>
#include <rudadu/font/pdffont.h>
#include <rudadu/fontprog/pdffontprogram_cff.h>
#include <rudadu/fontprog/pdffontprogram_outline_walkers.h>
#include <rudadu/tables/pdftables.h>
#include <rudadu/document/pdfvaluetypes.h>
#include <rudadu/fontfile/pfb.h>
#include <rudadu/fontfile/pfm.h>

#include <duzuru/core/ruvbufferedstream.h>
#include <duzuru/system/ruvfilestream.h>
#include <duzuru/core/ruvgraphics.h>
#include <duzuru/core/ruvlog.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace PDF {

bool GrowEmptyType1BBox(PFB::CPFB& f, RUV::CRect& box)
{
    double const* b = f.m_dFontBBox;
    if (b[0] != b[2] && b[1] != b[3])
        return false;
    box = RUV::CRect(b[0], b[1], b[2], b[3]);
    for (int g = 0; g < f.m_nGlyphs; ++g) {
        if (!f.m_pGlyphs || !f.m_pGlyphs[g] || !f.m_pGlyphLengths || f.m_pGlyphLengths[g] <= 0)
            continue;
        CType1CharstringToBBoxConverter converter(f);
        converter.Parse(f.m_pGlyphs[g], static_cast<unsigned long>(f.m_pGlyphLengths[g]), box);
    }
    return true;
}

void NameType1GlyphsForText(PFB::CPFB& f, CEncoding* pEncoding, char const** pProgramEncoding)
{
    if (!pEncoding)
        return;
    char const* const* pNames = pEncoding->GetEncoding();
    for (int c = 0; c < 256; ++c) {
        char const* szName = pNames ? pNames[c] : nullptr;
        // The list's entry 0 is the empty name: an empty name is no name.
        if (szName && *szName && FindGlyph(szName) >= 0)
            continue;
        unsigned short u[2] = {};
        unsigned long const nUnits = pEncoding->GetUnicodes(static_cast<unsigned short>(c), u, 2);
        char buffer[16];
        std::snprintf(buffer, sizeof buffer, "uni%04X", nUnits == 1 ? unsigned(u[0]) : 0u);
        char const* szNew = f.Dup(buffer);
        char const* szOld = f.m_szEncoding[c];
        for (int g = 0; szOld && *szOld && f.m_pGlyphNames && g < f.m_nGlyphs; ++g)
            if (f.m_pGlyphNames[g] && std::strcmp(f.m_pGlyphNames[g], szOld) == 0)
                f.m_pGlyphNames[g] = szNew;
        f.m_szEncoding[c] = szNew;
        if (pProgramEncoding)
            pProgramEncoding[c] = szNew;
    }
}

bool CFontProgramType1::OnWrite(RUV::CBufferedOutputStream* pOutput, CFont* pFont, char const* szFileName,
                                bool bBinary, bool bExtractable)
{
    PFB::CPFB& f = *m_pFont;
    if (bBinary)
        f.m_szWeight = nullptr;
    auto write = [&] {
        bool const bResult = f.Write(pOutput, bBinary);
        m_nLength1 = f.m_nLength1;
        m_nLength2 = f.m_nLength2;
        m_nLength3 = f.m_nLength3;
        return bResult;
    };
    if (!szFileName)
        return write();
    if (std::strstr(szFileName, ".ttf")) {
        TTF::CTTF ttf;
        return ConvertToTTF(ttf, pFont, bExtractable) && ttf.Write(pOutput);
    }
    if (std::strstr(szFileName, ".otf"))
        return WriteOpenType(pOutput, pFont, bExtractable);

    CEncoding* pEncoding = pFont ? pFont->GetEncoding() : nullptr;
    char const* const* pNames = pEncoding ? pEncoding->GetEncoding() : nullptr;
    if (pFont && !pFont->IsCID() && pNames)
        SetEncoding(pNames);

    RUV::CRect box;
    if (GrowEmptyType1BBox(f, box))
        OnSetFontBBox(CRect(box.left, box.bottom, box.right, box.top));

    if (bExtractable && pEncoding) {
        NameType1GlyphsForText(f, pEncoding, m_pEncoding);
        // The names changed under the glyph-indexed caches.
        std::free(m_pCharset);
        m_pCharset = nullptr;
        std::free(m_pGIDToUnicode);
        m_pGIDToUnicode = nullptr;
    }
    if (!write())
        return false;
    if (!bBinary || !pOutput->IsFile() || !pOutput->GetFileName())
        return true;
    return WriteMetrics(pOutput->GetFileName(), pFont);
}

// An OpenType font around the font converted to CFF. The conversion runs on a CFF program
// over that font set, so that widths, names and the code map follow the CFF glyph order
// (which puts .notdef first).
bool CFontProgramType1::WriteOpenType(RUV::CBufferedOutputStream* pOutput, CFont* pFont, bool bExtractable)
{
    CFontProgramType1C program;
    if (!program.m_pCFF->ConvertFromType1(*m_pFont) || !program.Font()) {
        RUV_LOG_ERROR("Type 1 font could not be converted to CFF.");
        return false;
    }
    // The conversion names the font set by the full name, which may hold spaces; an
    // OpenType font's CFF is named by its PostScript name.
    if (char const* szName = m_pFont->m_szFontName; szName && *szName && program.m_pCFF->m_Names.m_nCount > 0)
        program.m_pCFF->m_Names[0].Assign(reinterpret_cast<unsigned char const*>(szName), std::strlen(szName));
    OTF::COTF otf;
    if (!program.ConvertToOTF(*program.m_pCFF, otf, pFont, bExtractable)) {
        RUV_LOG_ERROR("Type 1 font could not be converted to OpenType.");
        return false;
    }
    return otf.Write(pOutput);
}

// The printer font metrics beside a binary font file: the file name with its extension
// replaced by ".pfm" (appended when there is none).
bool CFontProgramType1::WriteMetrics(char const* szFontFile, CFont* pFont)
{
    std::string path = szFontFile;
    size_t const nDot = path.find_last_of('.');
    size_t const nSlash = path.find_last_of('/');
    if (nDot != std::string::npos && (nSlash == std::string::npos || nDot > nSlash))
        path.erase(nDot);
    path += ".pfm";

    PFM::CPFM pfm;
    pfm.m_nAscent = static_cast<int32_t>(OnGetAscent());
    pfm.m_nInternalLeading = 0;
    pfm.m_nExternalLeading = 0;
    pfm.m_nItalic = static_cast<int32_t>(OnGetItalicAngle());
    pfm.m_nWeight = 400;
    pfm.m_nPitchAndFamily = pfm.m_nItalic != 0 ? 1 : 0;
    pfm.m_nAvgWidth = static_cast<int32_t>(GetAvgWidth());
    pfm.m_nMaxWidth = static_cast<int32_t>(GetMaxWidth());
    pfm.m_nFirstChar = OnGetFirstChar();
    pfm.m_nLastChar = OnGetLastChar();
    pfm.m_nEtmCapHeight = static_cast<int32_t>(OnGetCapHeight());
    pfm.m_nEtmXHeight = static_cast<int32_t>(OnGetXHeight());
    char szName[128] = {};
    unsigned short const* pBase = OnGetBaseFont();
    for (int i = 0; pBase && pBase[i] && i < 127; ++i) {
        int const c = CEncoding::m_pdfdoc.EncodeEx(pBase[i]);
        szName[i] = c > 0 && c < 256 ? static_cast<char>(c) : '?';
    }
    std::snprintf(pfm.m_szFaceName, sizeof pfm.m_szFaceName, "%s", szName);
    std::snprintf(pfm.m_szDriverName, sizeof pfm.m_szDriverName, "%s", szName);
    int const nCount = pFont ? std::clamp(pFont->GetCIDCount(), 0, 256) : 256;
    OnGetCIDToGIDMap(nCount, false, m_pFont->m_szEncoding);
    double const* pWidths = OnGetWidths();
    for (int c = pfm.m_nFirstChar; c <= pfm.m_nLastChar && c < 256; ++c) {
        int g = 0;
        if (m_pCIDToGIDMap && c < m_nCIDToGIDMap && m_pCIDToGIDMap[c] != 0xFFFF)
            g = m_pCIDToGIDMap[c];
        double const w = pWidths && g < OnGetGlyphCount() ? pWidths[g] : 0;
        pfm.m_nWidths[c] = static_cast<int32_t>(w + 0.5);
    }
    RUV::CObjectPtr<RUV::CFileStream> pFile(new RUV::CFileStream(path.c_str(), RUV::CFileStream::eWrite));
    if (!pFile->IsValid())
        return false;
    RUV::CObjectPtr<RUV::CBufferedOutputStream> pOutput(new RUV::CBufferedOutputStream(pFile.get(), true));
    return pfm.Write(pOutput.get()) && pOutput->Flush();
}

} // namespace PDF
