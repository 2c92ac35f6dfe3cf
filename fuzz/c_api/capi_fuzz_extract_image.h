// The text extraction and image document halves of the C API fuzz targets, as functions a
// target calls with its own slices of the input.
//
// FuzzExtractText extracts the text of an opened PDF document with four control bytes:
//   byte 0: options (bits 0-1: none, document order, monospace, the unknown format 7;
//           bit 2: advance width unset; bit 3: line height set; bit 4: a failing stream),
//   byte 1: the advance width and line height in steps of 0.5,
//   byte 2: the first page (0 none, else the value - 1, so that 0 itself is tried),
//   byte 3: the last page (0 none, else the value - 1).
// FuzzImageDocument opens bytes as an image document and asks every page (at most 64) for
// its size and resolution, before and after closing.
// FuzzExtractImageInput is a whole input: an even first byte makes the rest an image file,
// an odd one makes the next four bytes the control bytes and the rest a PDF file.
#pragma once

#include "vorlex_sdk.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace capifuzz {

constexpr int c_nMaxImagePages = 64;

// A memory stream descriptor holding the bytes, positioned at 0.
struct CFuzzMemory {
    TVorlexSys_StreamDescriptor desc{};
    bool ok = false;
    CFuzzMemory(uint8_t const* pData, size_t nSize)
    {
        ok = VorlexSys_MemoryStreamDescriptor_Create(&desc) != 0;
        if (ok && nSize > 0)
            ok = desc.pfWrite(desc.pHandle, pData, nSize) == static_cast<ptrdiff_t>(nSize);
        if (ok)
            desc.pfSeek(desc.pHandle, 0);
    }
    ~CFuzzMemory()
    {
        if (desc.pHandle)
            VorlexSys_MemoryStreamDescriptor_Close(&desc);
    }
    CFuzzMemory(CFuzzMemory const&) = delete;
    CFuzzMemory& operator=(CFuzzMemory const&) = delete;
};

// A descriptor that reads nothing and whose every write fails (a full disk).
inline ptrdiff_t FuzzFailingWrite(void*, void const*, size_t)
{
    return -1;
}
inline ptrdiff_t FuzzEmptyRead(void*, void*, size_t)
{
    return 0;
}
inline int FuzzSeek(void*, int64_t iPos)
{
    return iPos == 0 ? 1 : 0;
}
inline int64_t FuzzZero(void*)
{
    return 0;
}

inline void FuzzExtractText(TVorlexPdf_Document* pDocument, uint8_t const* pControl, size_t nControl)
{
    uint8_t control[4] = {};
    for (size_t i = 0; i < 4 && i < nControl; ++i)
        control[i] = pControl[i];
    TVorlexExtraction_Extractor* const pExtractor = VorlexExtraction_Extractor_New();
    TVorlexExtraction_TextOptions* pOptions = nullptr;
    int const nKind = control[0] & 3;
    if (nKind != 0) {
        pOptions = VorlexExtraction_TextOptions_New();
        int const aFormats[] = {0, eVorlexExtraction_TextExtractionFormat_DocumentOrder,
                                eVorlexExtraction_TextExtractionFormat_Monospace, 7};
        VorlexExtraction_TextOptions_SetExtractionFormat(pOptions, aFormats[nKind]);
        double const dLength = control[1] * 0.5;
        VorlexExtraction_TextOptions_SetAdvanceWidth(pOptions, (control[0] & 4) ? nullptr : &dLength);
        if (control[0] & 8)
            VorlexExtraction_TextOptions_SetLineHeight(pOptions, &dLength);
        // Refused, changing nothing.
        double const dNegative = -1;
        if (VorlexExtraction_TextOptions_SetLineHeight(pOptions, &dNegative) ||
            VorlexExtraction_TextOptions_SetWordSeparationFactor(pOptions, -0.5))
            std::abort();
    }
    int const nFirst = control[2] - 1;
    int const nLast = control[3] - 1;
    bool const bFailing = (control[0] & 16) != 0;
    TVorlexSys_StreamDescriptor failing{};
    failing.pfGetLength = FuzzZero;
    failing.pfSeek = FuzzSeek;
    failing.pfTell = FuzzZero;
    failing.pfRead = FuzzEmptyRead;
    failing.pfWrite = FuzzFailingWrite;
    CFuzzMemory memory(nullptr, 0);
    int const bOk = VorlexExtraction_Extractor_ExtractText(
        pExtractor, pDocument, bFailing ? &failing : &memory.desc, pOptions, control[2] ? &nFirst : nullptr,
        control[3] ? &nLast : nullptr);
    TVorlex_ErrorCode const code = Vorlex_GetLastError();
    // Success clears the last error, failure leaves one.
    if (bOk != (code == eVorlex_Error_Success))
        std::abort();
    // The memory stream takes everything: only the failing stream fails with an I/O error.
    if (!bOk && code == eVorlex_Error_IO && !bFailing)
        std::abort();
    Vorlex_Release(pOptions);
    Vorlex_Release(pExtractor);
}

inline void FuzzImagePage(TVorlexImage_Page* pPage)
{
    TVorlexGeomInt_Size size{};
    TVorlexGeomUnits_Resolution resolution{};
    if (VorlexImage_Page_GetSize(pPage, &size) != (Vorlex_GetLastError() == eVorlex_Error_Success))
        std::abort();
    if (VorlexImage_Page_GetResolution(pPage, &resolution) && !(resolution.dXDpi > 0 && resolution.dYDpi > 0))
        std::abort();
}

inline void FuzzImageDocument(uint8_t const* pData, size_t nSize)
{
    CFuzzMemory input(pData, nSize);
    if (!input.ok)
        return;
    TVorlexImage_Document* const pDocument = VorlexImage_Document_Open(&input.desc);
    if (!pDocument) {
        if (Vorlex_GetLastError() == eVorlex_Error_Success)
            std::abort();
        return;
    }
    TVorlexImage_Page* pKept = nullptr;
    TVorlexImage_PageList* pList = nullptr;
    int const nType = VorlexImage_Document_GetType(pDocument);
    if (nType == eVorlexImage_DocumentType_SinglePageDocument) {
        pKept = VorlexImage_SinglePageDocument_GetPage(reinterpret_cast<TVorlexImage_SinglePageDocument*>(pDocument));
        if (!pKept)
            std::abort();
        FuzzImagePage(pKept);
    } else if (nType == eVorlexImage_DocumentType_MultiPageDocument) {
        pList = VorlexImage_MultiPageDocument_GetPages(reinterpret_cast<TVorlexImage_MultiPageDocument*>(pDocument));
        if (!pList)
            std::abort();
        int const nCount = VorlexImage_PageList_GetCount(pList);
        if (nCount < 0)
            std::abort();
        for (int i = 0; i < nCount && i < c_nMaxImagePages; ++i) {
            TVorlexImage_Page* const pPage = VorlexImage_PageList_Get(pList, i);
            if (!pPage)
                std::abort();
            FuzzImagePage(pPage);
            if (!pKept)
                pKept = pPage;
            else
                Vorlex_Release(pPage);
        }
        if (VorlexImage_PageList_Get(pList, nCount) || Vorlex_GetLastError() != eVorlex_Error_IllegalArgument)
            std::abort();
    } else {
        std::abort();
    }
    TVorlexImage_DocumentList* const pDocuments = VorlexImage_DocumentList_New();
    VorlexImage_DocumentList_Add(pDocuments, pDocument);
    if (!VorlexImage_Document_Close(pDocument))
        std::abort();
    // Closed with their document.
    TVorlexGeomInt_Size size{};
    if (pKept && (VorlexImage_Page_GetSize(pKept, &size) || Vorlex_GetLastError() != eVorlex_Error_IllegalState))
        std::abort();
    if (pList && VorlexImage_PageList_GetCount(pList) != -1)
        std::abort();
    Vorlex_Release(pKept);
    Vorlex_Release(pList);
    Vorlex_Release(pDocuments);
}

inline int FuzzExtractImageInput(uint8_t const* pData, size_t nSize)
{
    if (nSize < 1)
        return 0;
    if ((pData[0] & 1) == 0) {
        FuzzImageDocument(pData + 1, nSize - 1);
        return 0;
    }
    size_t const nControl = nSize - 1 < 4 ? nSize - 1 : 4;
    CFuzzMemory input(pData + 1 + nControl, nSize - 1 - nControl);
    if (!input.ok)
        return 0;
    TVorlexPdf_Document* const pDocument = VorlexPdf_Document_OpenA(&input.desc, nullptr);
    if (!pDocument)
        return 0;
    FuzzExtractText(pDocument, pData + 1, nControl);
    VorlexPdf_Document_Close(pDocument);
    return 0;
}

} // namespace capifuzz
