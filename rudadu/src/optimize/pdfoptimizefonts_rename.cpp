// The optimizer's font renaming: the caller's requests to show a font under another name,
// applied to the fonts that carry no program of their own (never embedded, or unembedded
// by the unembedding stage); and the factory of empty font programs by font type.
#include <rudadu/optimize/pdfoptimizer.h>

#include <rudadu/document/pdfdoc.h>
#include <rudadu/font/pdffont.h>
#include <rudadu/fontprog/pdffontprogram.h>
#include <rudadu/fontprog/pdffontprogram_cff.h>
#include <rudadu/fontprog/pdffontprogram_type1.h>

#include <duzuru/core/ruvcrtl.h>

#include <string>

namespace PDF {

namespace {

bool IsObject(CObjectPtr const& p) noexcept
{
    return RUV::IsObjectAddress(p.get());
}

} // namespace

bool COptimizer::RenameFont(unsigned short const* szOldName, unsigned short const* szNewName)
{
    if (!szOldName || !szNewName)
        return false;
    // 255 bytes and the terminating zero, as the old name's record.
    char szUTF8[256];
    if (::UTF16_to_UTF8(szNewName, static_cast<size_t>(-1), szUTF8, sizeof szUTF8) == 0)
        return false;
    bool bMade = false;
    CFont* const pRequest = GetFontRequest(szOldName, bMade);
    if (!pRequest)
        return false;
    pRequest->m_strNewName = szUTF8;
    pRequest->m_bRename = true;
    m_bRenameFonts = true;
    return true;
}

void COptimizer::RenameFonts()
{
    for (PDF::CFont* const pFont : PDF::CFont::GetDocumentFonts(m_pInput)) {
        if (!pFont || pFont->IsDescendant() || (pFont->m_nMarks & c_nFontStandard) != 0)
            continue;
        // Only fonts whose program is not in the file (any more) take another name.
        CFontFile* const pFontFile = pFont->GetFontFile();
        if (pFontFile && (pFontFile->m_nMarks & c_nFileDropped) == 0)
            continue;
        char szName[256];
        szName[0] = 0;
        pFont->GetFontNameUTF8(szName, sizeof szName);
        auto const it = m_mapFonts.find(szName);
        if (it == m_mapFonts.end() || !it->second || !it->second->m_bRename)
            continue;
        // The new name as long as the request took it (up to 255 bytes), never cut.
        std::string const newName = it->second->m_strNewName;
        CObjectPtr const& pDictionary = *pFont;
        if (CFontDescriptor* const pDescriptor = pFont->GetFontDescriptor()) {
            CObjectPtr const& pDescriptorDictionary = *pDescriptor;
            if (IsObject(pDescriptorDictionary))
                pDescriptorDictionary->AddEntry("FontName", CObjectPtr(new CNameObject(newName.c_str())));
        }
        if (pFont->IsCID()) {
            CObjectPtr const pDescendant = pDictionary->GetEntry("DescendantFonts")->GetAt(0);
            if (IsObject(pDescendant) && pDescendant->IsDictionary())
                pDescendant->AddEntry("BaseFont", CObjectPtr(new CNameObject(newName.c_str())));
        }
        pDictionary->AddEntry("BaseFont", CObjectPtr(new CNameObject(newName.c_str())));
        pFont->m_nMarks |= c_nFontRenamed;
    }
}

CFontProgram* COptimizer::CreateFont(int nFontType)
{
    switch (nFontType) {
    case 1:
        return new CFontProgramType1();
    case 2:
        return new CFontProgramTrueType();
    case 4:
        return new CFontProgramType1C();
    default:
        return nullptr;
    }
}

} // namespace PDF
