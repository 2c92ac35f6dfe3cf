// The optimizer's font requests and the font preparation: the first font stage, which
// brings the fonts the analysis made into one state before the other stages change them.
#include <rudadu/optimize/pdfoptimizer.h>

#include <rudadu/document/pdfdoc.h>
#include <rudadu/font/pdffont.h>
#include <rudadu/font/pdffontprogram.h>
#include <rudadu/syntax/pdffile.h>

#include <duzuru/core/ruvcrtl.h>

namespace PDF {

COptimizer::CFont::~CFont() = default;

COptimizer::CFont* COptimizer::GetFontRequest(unsigned short const* szName, bool& bMade)
{
    bMade = false;
    if (!szName)
        return nullptr;
    // 255 bytes and the terminating zero.
    char szUTF8[256];
    if (::UTF16_to_UTF8(szName, static_cast<size_t>(-1), szUTF8, sizeof szUTF8) == 0)
        return nullptr;
    std::string const key(szUTF8);
    auto it = m_mapFonts.find(key);
    if (it == m_mapFonts.end()) {
        it = m_mapFonts.emplace(key, std::make_unique<CFont>()).first;
        bMade = true;
    }
    return it->second.get();
}

CObjectPtr COptimizer::ResolvedObject(CObjectPtr const& pObject)
{
    return m_redundantObjects.GetObject(pObject);
}

bool COptimizer::PrepareFonts()
{
    return true;
}

void COptimizer::MarkUsedGlyphs(PDF::CFont* /*pFont*/, CFontProgram* /*pProgram*/) {}

bool COptimizer::ConvertOpenTypeCID(PDF::CFont* /*pFont*/, CFontFile* /*pFontFile*/)
{
    return false;
}

bool COptimizer::ConvertOpenTypeSimple(PDF::CFont* /*pFont*/, CFontFile* /*pFontFile*/)
{
    return false;
}

} // namespace PDF
