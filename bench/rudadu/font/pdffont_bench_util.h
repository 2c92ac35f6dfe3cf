// What the font benchmark and its command-line check read of a document's fonts, so that
// both measure the same work.
#pragma once

#include <rudadu/document/pdfdoc.h>
#include <rudadu/document/pdfpage.h>
#include <rudadu/font/pdfencoding.h>
#include <rudadu/font/pdffont.h>
#include <rudadu/fontprog/pdffontprogram.h>

namespace pdfbench {

// Every font of the page's resources: widths and ToUnicode lookups of codes 32 to 126,
// with the glyph counts of the programs when bPrograms, added to dSum; the fonts read.
inline long long ReadPageFonts(PDF::CDocument& document, int nPage, bool bPrograms, double& dSum)
{
    long long nFonts = 0;
    unsigned short units[12];
    PDF::CObjectPtr const pFonts = document.GetPage(nPage)->GetEntry("Resources")->GetEntry("Font");
    for (int i = pFonts->GetBegin(); i != pFonts->GetEnd(); i = pFonts->GetNext(i)) {
        PDF::CFont* pFont = PDF::CFont::Create(&document, pFonts->GetValue(i));
        if (!pFont)
            continue;
        ++nFonts;
        double const* pWidths = pFont->GetWidths();
        PDF::IToUnicode* pMap = pFont->GetToUnicode();
        for (int c = 32; c < 127; ++c) {
            dSum += pWidths[c];
            dSum += static_cast<double>(pMap->GetUnicodes(static_cast<unsigned short>(c), units, 12));
        }
        if (bPrograms) {
            PDF::CFontProgram* pProgram = pFont->GetFontProgram();
            dSum += pProgram ? pProgram->OnGetGlyphCount() : -1000000;
        }
    }
    return nFonts;
}

} // namespace pdfbench
