// Font embedding from font files, unembedding, and the extraction of embedded programs.
#include <rudadu/optimize/pdfoptimizer.h>

#include <rudadu/document/pdfdoc.h>
#include <rudadu/font/pdffont.h>
#include <rudadu/font/pdffontprogram.h>
#include <rudadu/syntax/pdffile.h>

namespace PDF {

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
    if (bMade) {
        for (auto const& entry : m_mapFonts)
            if (entry.second.get() == pRequest)
                pRequest->m_strNewName = entry.first;
    }
    pRequest->m_bUnembed = true;
    m_bUnembedFonts = true;
    return true;
}

void COptimizer::UnembedFonts() {}

void COptimizer::EmbedFonts() {}

bool COptimizer::UnembedFont(PDF::CFont* /*pFont*/, CFontFile* /*pFontFile*/, char const* /*szName*/)
{
    return false;
}

bool COptimizer::EmbedFont(PDF::CFont* /*pFont*/, char const* /*szName*/, char const* /*szPath*/)
{
    return false;
}

bool COptimizer::ExtractFonts()
{
    return Analyze();
}

} // namespace PDF
