// The installed font collection of the process-wide PDF library object, made by the
// font layer it belongs to.
#include <rudadu/font/pdfinstalledfonts.h>
#include <rudadu/syntax/pdflibrary.h>

namespace PDF {

CInstalledFontCollection* CLibrary::GetInstalledFontCollection()
{
    CInstalledFontCollection* pFonts = m_pInstalledFonts.load(std::memory_order_acquire);
    if (pFonts)
        return pFonts;
    RUV::CMonitor monitor(&GetLibraryLock());
    pFonts = m_pInstalledFonts.load(std::memory_order_acquire);
    if (!pFonts) {
        pFonts = new CInstalledFontCollection();
        m_pInstalledFonts.store(pFonts, std::memory_order_release);
    }
    return pFonts;
}

void CLibrary::ReleaseInstalledFonts()
{
    delete m_pInstalledFonts.exchange(nullptr, std::memory_order_acq_rel);
}

} // namespace PDF
