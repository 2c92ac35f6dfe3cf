// Finishing a CID-keyed font once the text that uses it is written: the subset name, W
// rebuilt for the glyphs in use, the ToUnicode stream, the subset program and CIDSet for
// PDF/A-1.
#include "pdfcreator_fontfinish.h"

#include <rudadu/creator/pdfcreator.h>
#include <rudadu/font/pdfencoding.h>
#include <rudadu/font/pdffont.h>
#include <rudadu/fontprog/pdffontprogram.h>
#include <rudadu/syntax/pdffile.h>

#include <duzuru/core/ruvlog.h>

#include <algorithm>
#include <vector>

namespace PDF {

namespace {

// The W array of the used entries: runs of widths other than the default, each closed by
// an unused entry or one of the default width.
CObjectPtr RebuiltWidths(unsigned char const* pUsed, int nSize, double const* pWidths, CFont* pFont, long long nDefault,
                         bool& bAnyUsed)
{
    CObjectPtr const pW(new CArrayObject());
    CObjectPtr pRun;
    int nRunStart = 0;
    auto close = [&] {
        if (RUV::IsObjectAddress(pRun.get())) {
            pW->Add(CObjectPtr(new CIntegerObject(nRunStart)));
            pW->Add(pRun);
        }
        pRun = CObjectPtr();
    };
    bAnyUsed = false;
    for (int i = 0; i < nSize; ++i) {
        if (!pUsed[i]) {
            close();
            continue;
        }
        bAnyUsed = true;
        long long const nWidth = fontfinish::RoundedWidth(pWidths ? pWidths[i] : pFont->GetW0(i));
        if (nWidth == nDefault) {
            close();
            continue;
        }
        if (!RUV::IsObjectAddress(pRun.get())) {
            pRun = CObjectPtr(new CArrayObject());
            nRunStart = i;
        }
        pRun->Add(CObjectPtr(new CIntegerObject(nWidth)));
    }
    close();
    return pW;
}

// Whether the CIDFont's CIDs are glyph numbers: no CIDToGIDMap stream. (The font's map
// in memory is not asked: it is made once, and CIDSet needs the one after subsetting.)
bool IdentityGlyphMap(CObjectPtr const& pCIDFont)
{
    CObjectPtr const pMap = pCIDFont->GetEntry("CIDToGIDMap");
    return !pMap->IsStream();
}

} // namespace

bool CCreator::FinalizeCIDFont(CFont* pFont)
{
    if (!pFont)
        return false;
    CFontDescriptor* const pDescriptor = pFont->GetFontDescriptor();
    CFontFile* const pFontFile = pFont->GetFontFile();
    // Subsetting and renaming change the program.
    CFontProgram* const pProgram = pDescriptor ? pDescriptor->GetOwnFontProgram(pFont) : nullptr;
    CObjectPtr const& pDictionary = *pFont;
    CObjectPtr const pDescriptorDictionary = pDescriptor ? CObjectPtr(*pDescriptor) : CObjectPtr();
    if (!RUV::IsObjectAddress(pDictionary.get()))
        return false;
    CObjectPtr const pDescendants = pDictionary->GetEntry("DescendantFonts");
    CObjectPtr const pCIDFont = pDescendants->IsArray() ? pDescendants->GetAt(0) : CObjectPtr();
    if (!RUV::IsObjectAddress(pCIDFont.get()) || !pCIDFont->IsDictionary())
        return false;

    unsigned char* pUsed = nullptr;
    int nSize = 0;
    if (pProgram) {
        pUsed = pProgram->GetGIDSet();
        nSize = std::min(pProgram->OnGetGlyphCount(), pProgram->m_nGIDSet);
    } else {
        nSize = pFont->GetCIDCount();
        pUsed = nSize > 0 ? pFont->GetCIDSet() : nullptr;
    }
    if (!pUsed || nSize <= 0)
        return false;

    if (m_bKeepSpaceGlyph) {
        CEncoding* const pEncoding = pFont->GetEncoding();
        int nSpace = pEncoding ? pEncoding->EncodeEx(0x20) : -1;
        // An identity CMap knows no characters: the font's ToUnicode map, through which
        // the text was encoded, gives the space's code then.
        if (nSpace < 0) {
            IToUnicode* const pToUnicode = pFont->GetToUnicode();
            nSpace = pToUnicode ? pToUnicode->EncodeEx(0x20) : -1;
        }
        if (nSpace >= 0 && nSpace < nSize && pFont->GetW0(nSpace) != 0)
            pUsed[nSpace] = 1;
    }

    fontfinish::CFontName name;
    double const* pWidths = nullptr;
    auto const shared = pProgram ? m_finishedPrograms.find(pProgram) : m_finishedPrograms.end();
    if (shared != m_finishedPrograms.end()) {
        // Another font over the same program named it: this one takes that name.
        name.utf16 = shared->second.name;
        name.utf8 = shared->second.nameUTF8;
        fontfinish::ApplyName(name, nullptr, CObjectPtr(), pCIDFont, nullptr);
        fontfinish::ApplyName(name, nullptr, CObjectPtr(), pDictionary, "-Identity-H");
        pWidths = pProgram->OnGetWidths();
    } else if (pProgram) {
        pProgram->OnPrepareSubsetting();
        name = fontfinish::SubsetName(pProgram, pDescriptorDictionary);
        // The Type 0 name always carries the horizontal identity CMap's suffix.
        fontfinish::ApplyName(name, pProgram, pDescriptorDictionary, pCIDFont, nullptr);
        fontfinish::ApplyName(name, nullptr, CObjectPtr(), pDictionary, "-Identity-H");
        m_finishedPrograms[pProgram] = SFinishedProgram{name.utf16, name.utf8, false};
        pWidths = pProgram->OnGetWidths();
    } else {
        unsigned short const* szBase = pFont->GetBaseFont();
        for (; szBase && *szBase; ++szBase)
            name.utf16.push_back(*szBase);
        name.utf16.push_back(0);
        // The font's widths are its GetW0, read entry by entry.
    }

    CObjectPtr const pDW = pCIDFont->GetEntry("DW");
    long long const nDefault = pDW->IsNumber() ? static_cast<long long>(pDW->GetIntegerValue()) : 0;
    bool bAnyUsed = false;
    CObjectPtr const pW = RebuiltWidths(pUsed, nSize, pWidths, pFont, nDefault, bAnyUsed);
    if (!bAnyUsed)
        return false;
    pCIDFont->AddEntry("W", pW);

    if (pProgram) {
        std::unique_ptr<bool[]> const used = fontfinish::UsedFlags(pUsed, nSize);
        // The map by glyph is the map by code only where codes are glyphs: an identity
        // CMap over glyph-numbered CIDs. Other codes (the Unicode values of the UCS2
        // CMaps) take the font's own map below.
        CEncoding* const pEncoding = pFont->GetEncoding();
        bool const bCodesAreGlyphs = pEncoding && pEncoding->IsIdentity() && IdentityGlyphMap(pCIDFont);
        CObjectPtr pToUnicode = bCodesAreGlyphs ? CreateToUnicode(used.get(), nSize, pProgram->OnGetGIDToUnicodeMap(),
                                                                  true, true, name.Units())
                                                : CObjectPtr();
        IToUnicode* const pCurrent = pFont->GetToUnicode();
        if (!RUV::IsObjectAddress(pToUnicode.get()) && pCurrent && pCurrent->HasUnicodes()) {
            CToUnicode* const pMap = pFont->CreateToUnicode();
            if (pMap && pMap->WriteToUnicode(nullptr, nullptr, nullptr, 0, true)) {
                pToUnicode = GetFile()->CreateObject(0, 0, eObjStmCategoryNone);
                bool bWritten = false;
                if (RUV::IsObjectAddress(pToUnicode.get())) {
                    CCompliance const& compliance = GetCompliance();
                    bool const bLevelU =
                        compliance.IsPDFA() && compliance.GetConformanceLevel() == CCompliance::eLevelU;
                    CByteStreamPtr pFilter = pToUnicode->GetEncodeFilter("FlateDecode", CObjectPtr());
                    if (RUV::IsObjectAddress(pFilter.get()))
                        bWritten = pMap->WriteToUnicode(pFilter.get(), name.Units(), used.get(), nSize, !bLevelU);
                    pFilter = nullptr;
                }
                if (!bWritten)
                    pToUnicode = CObjectPtr();
            }
        }
        if (RUV::IsObjectAddress(pToUnicode.get()))
            pDictionary->AddEntry("ToUnicode", pToUnicode);

        SFinishedProgram& finished = m_finishedPrograms[pProgram];
        int const nMode = pFont->IsCID() ? 1 : pFont->IsSymbolic() ? 4 : 2;
        if (!finished.bWritten) {
            finished.bWritten = true;
            pProgram->OnDoSubsetting(nMode);
            if (pFontFile && !pFontFile->EncodeFontProgram(nMode, "FlateDecode"))
                RUV_LOG_ERROR("The font program of {} could not be written.", name.utf8);
        }

        CCompliance const& compliance = GetCompliance();
        if (compliance.IsPDFA() && compliance.GetPDFAPart() == 1 && RUV::IsObjectAddress(pDescriptorDictionary.get())) {
            int const nCIDs = std::max(pProgram->OnGetCIDCount(nullptr), 0);
            std::vector<unsigned char> bits(static_cast<size_t>(nCIDs + 7) / 8, 0);
            uint16_t const* const pToGID = pFont->GetToGIDMap();
            // The map covers the font's CIDs, which may be fewer than the program's.
            int const nMapped = pToGID ? std::min(nCIDs, pFont->GetCIDCount()) : std::min(nCIDs, nSize);
            for (int c = 0; c < nMapped; ++c) {
                if (!pToGID || pToGID[c] < nSize)
                    bits[static_cast<size_t>(c / 8)] |= static_cast<unsigned char>(0x80u >> (c % 8));
            }
            CObjectPtr const pCIDSet = GetFile()->CreateObject(0, 0, eObjStmCategoryNone);
            if (RUV::IsObjectAddress(pCIDSet.get())) {
                CByteStreamPtr pFilter = pCIDSet->GetEncodeFilter("FlateDecode", CObjectPtr());
                if (RUV::IsObjectAddress(pFilter.get()) && !bits.empty())
                    pFilter->Write(bits.data(), bits.size());
                pFilter = nullptr;
                pDescriptorDictionary->AddEntry("CIDSet", pCIDSet);
            }
        }
    }
    return true;
}

} // namespace PDF
