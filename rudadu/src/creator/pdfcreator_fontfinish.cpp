// Finishing a simple font once the text that uses it is written: the subset name, the
// widths and Differences narrowed to the codes in use, the subset program, CharSet for
// PDF/A-1 and the ToUnicode stream.
#include "pdfcreator_fontfinish.h"

#include <rudadu/creator/pdfcreator.h>
#include <rudadu/font/pdfencoding.h>
#include <rudadu/font/pdffont.h>
#include <rudadu/fontprog/pdffontprogram.h>
#include <rudadu/syntax/pdffile.h>

#include <duzuru/core/ruvcrtl.h>
#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvlog.h>

#include <cstdlib>
#include <cstring>

namespace PDF {
namespace fontfinish {

// Works from the descriptor's FontName and the tag held by the program, so both callers run
// OnPrepareSubsetting first. The result holds at least its terminating zero: a CFontName whose
// utf16 is empty has not been through here, which StoreUnfinishedFont relies on.
CFontName SubsetName(CFontProgram* pProgram, CObjectPtr const& pDescriptor)
{
    CFontName name;
    char const* szFontName = RUV::IsObjectAddress(pDescriptor.get()) ? pDescriptor->GetEntry("FontName")->GetName()
                                                                      : nullptr;
    if (!szFontName)
        szFontName = "";
    size_t const nBytes = std::strlen(szFontName);
    // One unit per byte plus the terminator is enough: UTF-8 needs at least as many bytes as
    // UTF-16 needs units, for instance four bytes for a surrogate pair of two units.
    std::vector<unsigned short> font(nBytes + 1, 0);
    // The bytes are tried as UTF-8 first, then through ruv_a2w. If both return 0 the buffer
    // becomes a lone terminator, so that the copy loop below adds nothing.
    if (nBytes > 0 && UTF8_to_UTF16(szFontName, nBytes + 1, font.data(), font.size()) == 0 &&
        ruv_a2w(font.data(), font.size(), szFontName) == 0)
        font.assign(1, 0);
    unsigned short const* pTag = pProgram ? pProgram->GetPrefix() : nullptr;
    // An empty tag counts as none, so that the name does not begin with a bare "+".
    if (pTag && *pTag) {
        for (unsigned short const* p = pTag; *p; ++p)
            name.utf16.push_back(*p);
        name.utf16.push_back('+');
    }
    for (unsigned short const* p = font.data(); *p; ++p)
        name.utf16.push_back(*p);
    if (name.utf16.size() > kMaxNameUnits) {
        // For a name of 300 units the cut falls after index 255. If that unit is 0xD83D, the first
        // half of a pair, 255 units are kept instead of 256.
        size_t nKeep = kMaxNameUnits;
        // A high surrogate without its partner would make the name unconvertible.
        if (name.utf16[nKeep - 1] >= 0xD800 && name.utf16[nKeep - 1] < 0xDC00)
            --nKeep;
        name.utf16.resize(nKeep);
    }
    // The terminator comes after the cut, so the vector can hold kMaxNameUnits + 1 entries.
    name.utf16.push_back(0);
    // The first call, without a buffer, gives the size and the second converts. If either returns
    // 0, utf8 stays empty while utf16 is still filled.
    size_t const nUTF8 = UTF16_to_UTF8(name.utf16.data(), name.utf16.size(), nullptr, 0);
    if (nUTF8 > 0) {
        std::vector<char> bytes(nUTF8, 0);
        if (UTF16_to_UTF8(name.utf16.data(), name.utf16.size(), bytes.data(), bytes.size()) > 0)
            name.utf8 = bytes.data();
    }
    return name;
}

// Each target is optional and skipped when null. A font over an already named program passes its
// dictionary alone; a CID-keyed font takes two calls, one for the CIDFont and one for the Type 0
// dictionary, where "ABCDEF+Foo" with its suffix becomes "ABCDEF+Foo-Identity-H".
void ApplyName(CFontName const& name, CFontProgram* pProgram, CObjectPtr const& pDescriptor,
               CObjectPtr const& pFontDictionary, char const* szBaseFontSuffix)
{
    if (pProgram)
        pProgram->OnSetBaseFont(name.Units());
    if (RUV::IsObjectAddress(pDescriptor.get()))
        pDescriptor->AddEntry("FontName", CObjectPtr(new CNameObject(name.utf8.c_str())));
    if (RUV::IsObjectAddress(pFontDictionary.get())) {
        std::string const base = name.utf8 + (szBaseFontSuffix ? szBaseFontSuffix : "");
        pFontDictionary->AddEntry("BaseFont", CObjectPtr(new CNameObject(base.c_str())));
    }
}

// The result is a null pointer for a null set or a count of zero or less; otherwise any nonzero
// byte becomes true. The caller owns the array and must keep it alive while the raw pointer from
// get() is in use.
std::unique_ptr<bool[]> UsedFlags(unsigned char const* pSet, int nCount)
{
    if (!pSet || nCount <= 0)
        return nullptr;
    std::unique_ptr<bool[]> flags(new bool[static_cast<size_t>(nCount)]);
    for (int i = 0; i < nCount; ++i)
        flags[i] = pSet[i] != 0;
    return flags;
}

std::vector<uint16_t> CodeToGlyphMap(CFontProgram* pProgram, int nCodes, bool bSymbolic, char const* const* pNames)
{
    std::vector<uint16_t> map;
    if (!pProgram || nCodes <= 0)
        return map;
    if (pProgram->OnGetCIDToGIDMap(nCodes, bSymbolic, pNames) && pProgram->m_pCIDToGIDMap) {
        // A map length of zero or less is read as nCodes entries; a longer map is cut to nCodes.
        int const n = pProgram->m_nCIDToGIDMap > 0 ? std::min(pProgram->m_nCIDToGIDMap, nCodes) : nCodes;
        // Codes past the end of the program's map keep 0xFFFF. With 256 codes and a map of 200
        // entries, codes 200 to 255 stay unmapped.
        map.assign(static_cast<size_t>(nCodes), 0xFFFF);
        std::memcpy(map.data(), pProgram->m_pCIDToGIDMap, static_cast<size_t>(n) * sizeof(uint16_t));
    }
    // The map is the caller's to take: the program keeps no pointer to it.
    std::free(pProgram->m_pCIDToGIDMap);
    // Cleared together with the length, so that the program is not left pointing at freed memory.
    pProgram->m_pCIDToGIDMap = nullptr;
    pProgram->m_nCIDToGIDMap = 0;
    return map;
}

} // namespace fontfinish

namespace {

// The Differences of the used codes: names of unused codes go, and a run restarts with
// its code wherever an unused code or a number broke it.
CObjectPtr PrunedDifferences(CObjectPtr const& pDifferences, unsigned char const* pUsed, int nCodes)
{
    // With codes 65, 67 and 70 in use, [65 /A /B /C 70 /F] becomes [65 /A 67 /C 70 /F]: B is
    // dropped, and since the last code written is then 65 and not 66, C gets its own number.
    CObjectPtr const pPruned(new CArrayObject());
    long long nCurrent = 0;
    // No code that reaches the comparison below is 0, so -1 makes the first name kept write its
    // code.
    long long nLastWritten = -1;
    int const nSize = pDifferences->GetSize();
    for (int i = 0; i < nSize; ++i) {
        CObjectPtr const pItem = pDifferences->GetAt(i);
        if (pItem->IsInteger()) {
            // The number is not copied at once. It is written only if a used name follows and does
            // not continue the last run, so [65 /A 66 /B] shrinks to [65 /A /B].
            nCurrent = pItem->GetIntegerValue();
            continue;
        }
        if (!pItem->IsName())
            continue;
        // A name before any code names nothing: it is dropped.
        if (nCurrent <= 0)
            continue;
        // The bound protects pUsed: Differences come from the dictionary and may name codes the
        // font does not have.
        if (nCurrent < nCodes && pUsed[nCurrent]) {
            if (nLastWritten != nCurrent - 1)
                pPruned->Add(CObjectPtr(new CIntegerObject(nCurrent)));
            pPruned->Add(CObjectPtr(new CNameObject(pItem->GetName())));
            nLastWritten = nCurrent;
        }
        // Advances past unused names too, since each name takes up one code whether it is kept or
        // not.
        ++nCurrent;
    }
    return pPruned;
}

} // namespace

// The order matters: the space is marked before the program is prepared and subset, and the name
// is settled before the ToUnicode writer needs it. False means there was nothing to finish; a
// failed program write is logged and a failed ToUnicode stream dropped, and the result is still
// true.
bool CCreator::FinalizeSimpleFont(CFont* pFont)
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
    int const nCodes = pFont->GetCIDCount();
    unsigned char* const pUsed = nCodes > 0 ? pFont->GetCIDSet() : nullptr;
    CEncoding* const pEncoding = pFont->GetEncoding();
    char const* const* const pNames = pEncoding ? pEncoding->GetEncoding() : nullptr;
    if (!pUsed)
        return false;

    // The space stays in the subset so that text extracted later keeps its word breaks.
    if (m_bKeepSpaceGlyph && pEncoding) {
        int const nSpace = pEncoding->EncodeEx(0x20);
        // A space of zero width is not added, and one already in use needs no further marking
        // here.
        if (nSpace >= 0 && nSpace < nCodes && !pUsed[nSpace] && pFont->GetW0(nSpace) != 0) {
            pUsed[nSpace] = 1;
            // Marking the code keeps its width and its name; the subset goes by glyphs, so the
            // glyph has to be marked as well.
            unsigned char* const pGlyphs = pProgram ? pProgram->GetGIDSet() : nullptr;
            if (pGlyphs) {
                std::vector<uint16_t> const map =
                    fontfinish::CodeToGlyphMap(pProgram, nCodes, pFont->IsSymbolic(), pNames);
                // Without a map the code itself is taken as the glyph number.
                int const nGlyph = map.empty() ? nSpace : map[static_cast<size_t>(nSpace)];
                // Both bounds are needed, as the glyph set may be shorter than the glyph count. An
                // unmapped space, 0xFFFF, fails the first test for any count up to 65535.
                if (nGlyph < pProgram->OnGetGlyphCount() && nGlyph < pProgram->m_nGIDSet)
                    pGlyphs[nGlyph] = 1;
            }
        }
    }

    fontfinish::CFontName name;
    auto const shared = pProgram ? m_finishedPrograms.find(pProgram) : m_finishedPrograms.end();
    if (shared != m_finishedPrograms.end()) {
        // Another font over the same program named it: this one takes that name.
        name.utf16 = shared->second.name;
        name.utf8 = shared->second.nameUTF8;
        // The program and the descriptor received the name when the first font was finished, so
        // only this font's dictionary is changed.
        fontfinish::ApplyName(name, nullptr, CObjectPtr(), pDictionary, nullptr);
    } else if (pProgram) {
        pProgram->OnPrepareSubsetting();
        name = fontfinish::SubsetName(pProgram, pDescriptorDictionary);
        fontfinish::ApplyName(name, pProgram, pDescriptorDictionary, pDictionary, nullptr);
        // Recorded with bWritten false: should this font return early for lack of used codes, a
        // later font over the program can still write it.
        m_finishedPrograms[pProgram] = SFinishedProgram{name.utf16, name.utf8, false};
    } else {
        // Without a program the dictionary keeps its BaseFont, and the name is built just for the
        // ToUnicode writer.
        unsigned short const* szBase = pFont->GetBaseFont();
        for (; szBase && *szBase; ++szBase)
            name.utf16.push_back(*szBase);
        name.utf16.push_back(0);
    }

    // Codes of a simple font are single bytes, and the search starts at 1, so code 0 does not
    // count as use. With codes 32, 65 and 90 in use, FirstChar is 32, LastChar 90 and Widths has
    // 59 entries.
    int const nTop = std::min(nCodes - 1, 255);
    int nFirst = 1;
    while (nFirst <= nTop && !pUsed[nFirst])
        ++nFirst;
    if (nFirst > nTop)
        return false;
    int nLast = nTop;
    while (nLast > nFirst && !pUsed[nLast])
        --nLast;

    double const* const pWidths = pFont->GetWidths();
    CObjectPtr const pWidthArray(new CArrayObject());
    // Unused codes inside the range get their widths too, because Widths is read by position: the
    // entry for code c is at c - FirstChar.
    for (int c = nFirst; c <= nLast; ++c)
        pWidthArray->Add(CObjectPtr(new CIntegerObject(fontfinish::RoundedWidth(pWidths ? pWidths[c] : pFont->GetW0(c)))));
    pDictionary->AddEntry("Widths", pWidthArray);
    pDictionary->AddEntry("FirstChar", CObjectPtr(new CIntegerObject(nFirst)));
    pDictionary->AddEntry("LastChar", CObjectPtr(new CIntegerObject(nLast)));

    CObjectPtr const pEncodingEntry = pDictionary->GetEntry("Encoding");
    if (pEncodingEntry->IsDictionary()) {
        CObjectPtr const pDifferences = pEncodingEntry->GetEntry("Differences");
        if (pDifferences->IsArray()) {
            CObjectPtr const pPruned = PrunedDifferences(pDifferences, pUsed, nCodes);
            if (pPruned->GetSize() > 0) {
                pEncodingEntry->AddEntry("Differences", pPruned);
            } else {
                // With no name left to override, the encoding dictionary gives way to the plain
                // name of its base, such as WinAnsiEncoding.
                CObjectPtr const pBase = pEncodingEntry->GetEntry("BaseEncoding");
                // Without a base encoding the font's own encoding is what remains.
                if (pBase->IsName())
                    pDictionary->AddEntry("Encoding", CObjectPtr(new CNameObject(pBase->GetName())));
                else
                    pDictionary->DeleteEntry("Encoding");
            }
        }
    }

    // Both branches above leave an entry for the program, so this lookup finds it and does not
    // insert a new one.
    SFinishedProgram* const pFinished = pProgram ? &m_finishedPrograms[pProgram] : nullptr;
    if (pProgram && !pFinished->bWritten) {
        // Written once: the glyphs of every font over the program were marked by now.
        pFinished->bWritten = true;
        // The CID test comes first, so a symbolic CID font gets 1 and not 4. Subsetting and
        // encoding must be given the same value.
        int const nMode = pFont->IsCID() ? 1 : pFont->IsSymbolic() ? 4 : 2;
        pProgram->OnDoSubsetting(nMode);
        if (pFontFile && !pFontFile->EncodeFontProgram(nMode, "FlateDecode"))
            RUV_LOG_ERROR("The font program of {} could not be written.", name.utf8);
        CCompliance const& compliance = GetCompliance();
        // The glyph names go into one string, each behind a slash: .notdef, A and space give
        // "/A/space".
        if (compliance.IsPDFA() && compliance.GetPDFAPart() == 1 && pProgram->OnGetType() != 2 &&
            RUV::IsObjectAddress(pDescriptorDictionary.get())) {
            std::string charset;
            char const* const* const pCharset = pProgram->OnGetCharset();
            int const nGlyphs = pProgram->OnGetGlyphCount();
            for (int g = 0; pCharset && g < nGlyphs; ++g) {
                char const* const szGlyph = pCharset[g];
                if (szGlyph && *szGlyph && std::strcmp(szGlyph, ".notdef") != 0) {
                    charset += '/';
                    charset += szGlyph;
                }
            }
            CString text;
            text.Copy(reinterpret_cast<unsigned char const*>(charset.data()), charset.size());
            pDescriptorDictionary->AddEntry("CharSet", CObjectPtr(new CStringObject(text)));
        }
    }

    CObjectPtr const pToUnicodeEntry = pDictionary->GetEntry("ToUnicode");
    bool const bHasToUnicode = RUV::IsObjectAddress(pToUnicodeEntry.get()) && pToUnicodeEntry->GetType() != CObject::eNull;
    if ((pProgram && pFont->IsSymbolic()) || bHasToUnicode) {
        // An existing stream is rewritten in place if it is an indirect object; anything else is
        // replaced by a new object.
        CObjectPtr pStream = pToUnicodeEntry->IsStream() && pToUnicodeEntry->IsReference() ? pToUnicodeEntry : CObjectPtr();
        if (!RUV::IsObjectAddress(pStream.get()))
            pStream = GetFile()->CreateObject(0, 0, eObjStmCategoryNone);
        bool bWritten = false;
        CToUnicode* const pMap = pFont->CreateToUnicode();
        std::unique_ptr<bool[]> const used = fontfinish::UsedFlags(pUsed, nCodes);
        if (pMap && RUV::IsObjectAddress(pStream.get())) {
            CByteStreamPtr pFilter = pStream->GetEncodeFilter("FlateDecode", CObjectPtr());
            if (RUV::IsObjectAddress(pFilter.get()))
                bWritten = pMap->WriteToUnicode(pFilter.get(), name.Units(), used.get(), nCodes, false);
            pFilter = nullptr;
        }
        // On failure the entry is removed, so that the font does not refer to a missing or
        // half-written map.
        if (bWritten)
            pDictionary->AddEntry("ToUnicode", pStream);
        else
            pDictionary->DeleteEntry("ToUnicode");
    }
    return true;
}

// Serves simple and CID-keyed fonts alike. It writes the program if no other font has done so and
// stores the dictionary, leaving widths, Differences and ToUnicode as they are. The result tells
// whether the dictionary was stored; trouble with the program is just logged.
bool CCreator::StoreUnfinishedFont(CFont* pFont)
{
    if (!pFont)
        return false;
    CObjectPtr const& pDictionary = *pFont;
    if (!RUV::IsObjectAddress(pDictionary.get()))
        return false;
    CFontDescriptor* const pDescriptor = pFont->GetFontDescriptor();
    CFontFile* const pFontFile = pFont->GetFontFile();
    // Subsetting and renaming change the program.
    CFontProgram* const pProgram = pDescriptor ? pDescriptor->GetOwnFontProgram(pFont) : nullptr;
    if (pProgram && pFontFile) {
        // Inserts an entry with an empty name if no font over this program was finished before;
        // the test below reads that as not yet named.
        SFinishedProgram& finished = m_finishedPrograms[pProgram];
        if (!finished.bWritten) {
            // Set before the attempt, so a program that fails is not tried again for the next font
            // that shares it.
            finished.bWritten = true;
            int const nMode = pFont->IsCID() ? 1 : pFont->IsSymbolic() ? 4 : 2;
            // The subset of the glyphs marked so far (.notdef at least), under a subset
            // name like any other: a program that was never named, or named without a
            // tag because no text marked a glyph in it, is named here.
            bool bWritten = false;
            try {
                // Read before GetGIDSet is called in the next condition, so that it tells whether
                // the program had a set until then.
                bool const bNoGlyphSet = !pProgram->m_pGIDSet;
                if ((finished.name.empty() || bNoGlyphSet) && pProgram->GetGIDSet()) {
                    CObjectPtr const pDescriptorDictionary = CObjectPtr(*pDescriptor);
                    pProgram->OnPrepareSubsetting();
                    fontfinish::CFontName const name = fontfinish::SubsetName(pProgram, pDescriptorDictionary);
                    if (pFont->IsCID()) {
                        CObjectPtr const pDescendants = pDictionary->GetEntry("DescendantFonts");
                        CObjectPtr const pCIDFont = pDescendants->IsArray() ? pDescendants->GetAt(0) : CObjectPtr();
                        fontfinish::ApplyName(name, pProgram, pDescriptorDictionary,
                                              pCIDFont->IsDictionary() ? pCIDFont : CObjectPtr(), nullptr);
                        fontfinish::ApplyName(name, nullptr, CObjectPtr(), pDictionary, "-Identity-H");
                    } else {
                        fontfinish::ApplyName(name, pProgram, pDescriptorDictionary, pDictionary, nullptr);
                    }
                    // Kept so that a font finished later over the same program takes this name.
                    finished.name = name.utf16;
                    finished.nameUTF8 = name.utf8;
                }
                // The name is still empty here only if GetGIDSet gave nothing. With no glyphs to
                // choose by, the program is then encoded without subsetting.
                if (!finished.name.empty())
                    pProgram->OnDoSubsetting(nMode);
                bWritten = pFontFile->EncodeFontProgram(nMode, "FlateDecode");
            } catch (RUV::CError* pError) {
                // The memory error is a shared object and must not be deleted; other errors belong
                // to the handler. After either one the dictionary is still stored below.
                if (pError != RUV::CError::GetMemoryAllocateError())
                    delete pError;
            }
            if (!bWritten)
                RUV_LOG_ERROR("The font program of {} could not be written.", pFont->_GetBaseFont());
        }
    }
    if (pDictionary->IsLocked())
        pDictionary->Unlock();
    if (!pDictionary->Store(true)) {
        RUV_LOG_ERROR("The font {} could not be written.", pFont->_GetBaseFont());
        return false;
    }
    return true;
}

} // namespace PDF
