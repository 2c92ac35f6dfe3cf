// Document assembly through the C API from arbitrary bytes. A header of 16 bytes steers:
//   byte 0: bit 0 page copy options given, bits 1-4 their four switches (outline items,
//           associated files, logical structure, optimize resources), bit 5 document copy
//           options given, bit 6 the second append takes no options, bit 7 a conformance;
//   byte 1: links, annotations, form fields, unsigned signatures (two bits each, 0 to 3);
//   byte 2: signed signatures, named destinations, field conflicts (two bits each), and
//           bits 6-7 the page rotation (3 becomes 7, a value that adds nothing);
//   byte 3: bits 0-3 the four document copy switches, bit 4 encryption, bit 5 metadata
//           settings, bit 6 close without assembling, bit 7 close the inputs before
//           assembling;
//   byte 4: the conformance (an index into the known values, 0 none);
//   bytes 5-8: first and last page of each append (0 none, else the value - 1);
//   bytes 9-10: the length of the first document (little endian); the second is the rest;
//   bytes 11-14: the control bytes of the text extraction of the assembled document;
//   byte 15: an even value also opens the second document's bytes as an image document.
// Both documents are appended (the first twice when the second does not open); the
// assembled output must open with the page count of what was appended, and its text is
// extracted.
#include "vorlex_sdk.h"

#include "capi_fuzz_extract_image.h"

#include <cstdint>
#include <cstdlib>

namespace {

constexpr size_t c_nHeader = 16;
constexpr int c_nMaxPages = 64;

TVorlexPdf_Conformance const g_aConformances[] = {
    0,
    eVorlexPdf_Conformance_Pdf13,
    eVorlexPdf_Conformance_Pdf14,
    eVorlexPdf_Conformance_Pdf17,
    eVorlexPdf_Conformance_Pdf20,
    eVorlexPdf_Conformance_PdfA1B,
    eVorlexPdf_Conformance_PdfA1A,
    eVorlexPdf_Conformance_PdfA2B,
    eVorlexPdf_Conformance_PdfA2U,
    eVorlexPdf_Conformance_PdfA2A,
    eVorlexPdf_Conformance_PdfA3B,
    eVorlexPdf_Conformance_PdfA3U,
    eVorlexPdf_Conformance_PdfA3A,
    0x1234,
};

void Check(bool bCondition)
{
    if (!bCondition)
        std::abort();
}

TVorlexDocumentAssembly_PageCopyOptions* PageOptions(uint8_t const* h)
{
    if ((h[0] & 1) == 0)
        return nullptr;
    TVorlexDocumentAssembly_PageCopyOptions* const p = VorlexDocumentAssembly_PageCopyOptions_New();
    VorlexDocumentAssembly_PageCopyOptions_SetCopyOutlineItems(p, h[0] & 0x02);
    VorlexDocumentAssembly_PageCopyOptions_SetCopyAssociatedFiles(p, h[0] & 0x04);
    VorlexDocumentAssembly_PageCopyOptions_SetCopyLogicalStructure(p, h[0] & 0x08);
    VorlexDocumentAssembly_PageCopyOptions_SetOptimizeResources(p, h[0] & 0x10);
    VorlexDocumentAssembly_PageCopyOptions_SetLinks(p, h[1] & 3);
    VorlexDocumentAssembly_PageCopyOptions_SetAnnotations(p, (h[1] >> 2) & 3);
    VorlexDocumentAssembly_PageCopyOptions_SetFormFields(p, (h[1] >> 4) & 3);
    VorlexDocumentAssembly_PageCopyOptions_SetUnsignedSignatures(p, (h[1] >> 6) & 3);
    VorlexDocumentAssembly_PageCopyOptions_SetSignedSignatures(p, h[2] & 3);
    VorlexDocumentAssembly_PageCopyOptions_SetNamedDestinations(p, (h[2] >> 2) & 3);
    VorlexDocumentAssembly_PageCopyOptions_SetFormFieldConflictResolution(p, (h[2] >> 4) & 3);
    int const iRotation = (h[2] >> 6) & 3;
    VorlexDocumentAssembly_PageCopyOptions_SetPageRotation(p, iRotation == 3 ? 7 : iRotation);
    return p;
}

TVorlexDocumentAssembly_DocumentCopyOptions* DocumentOptions(uint8_t const* h)
{
    if ((h[0] & 0x20) == 0)
        return nullptr;
    TVorlexDocumentAssembly_DocumentCopyOptions* const p = VorlexDocumentAssembly_DocumentCopyOptions_New();
    VorlexDocumentAssembly_DocumentCopyOptions_SetCopyMetadata(p, h[3] & 1);
    VorlexDocumentAssembly_DocumentCopyOptions_SetCopyOutputIntent(p, h[3] & 2);
    VorlexDocumentAssembly_DocumentCopyOptions_SetCopyViewerSettings(p, h[3] & 4);
    VorlexDocumentAssembly_DocumentCopyOptions_SetCopyEmbeddedFiles(p, h[3] & 8);
    return p;
}

TVorlexPdf_OutputOptions* OutputOptions(uint8_t const* h)
{
    if ((h[3] & 0x30) == 0)
        return nullptr;
    TVorlexPdf_OutputOptions* const p = VorlexPdf_OutputOptions_New();
    if (h[3] & 0x10) {
        TVorlexPdf_Encryption* const pEncryption =
            VorlexPdf_Encryption_NewA("user", (h[4] & 0x80) ? "owner" : nullptr, (h[4] & 0x40) ? 4 : 3900);
        VorlexPdf_OutputOptions_SetEncryption(p, pEncryption);
        Vorlex_Release(pEncryption);
    }
    if (h[3] & 0x20) {
        TVorlexPdf_MetadataSettings* const pSettings = VorlexPdf_MetadataSettings_New();
        VorlexPdf_MetadataSettings_SetTitleA(pSettings, "Assembled");
        VorlexPdf_MetadataSettings_SetProducerA(pSettings, "");
        VorlexPdf_OutputOptions_SetMetadataSettings(p, pSettings);
        Vorlex_Release(pSettings);
    }
    return p;
}

struct TPage {
    int value;
    int const* p;
    explicit TPage(uint8_t b) : value(b == 0 ? 0 : b - 1), p(b == 0 ? nullptr : &value) {}
};

// The pages an append of the range adds, or 0 when it must be refused for its range.
int RangePages(int nCount, TPage const& first, TPage const& last)
{
    if (first.p && (first.value < 1 || first.value > nCount))
        return 0;
    if (last.p && (last.value < 1 || last.value > nCount))
        return 0;
    int const a = first.p ? first.value : 1;
    int const b = last.p ? last.value : nCount;
    return b >= a ? b - a + 1 : 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size < c_nHeader || size > (1u << 18))
        return 0;
    uint8_t const* const h = data;
    size_t const nRest = size - c_nHeader;
    size_t nFirst = static_cast<size_t>(h[9]) | static_cast<size_t>(h[10]) << 8;
    if (nFirst > nRest)
        nFirst = nRest;
    uint8_t const* const pFirst = data + c_nHeader;
    uint8_t const* const pSecond = pFirst + nFirst;
    size_t const nSecond = nRest - nFirst;

    capifuzz::CFuzzMemory firstBytes(pFirst, nFirst);
    capifuzz::CFuzzMemory secondBytes(pSecond, nSecond);
    if (!firstBytes.ok || !secondBytes.ok)
        return 0;
    TVorlexPdf_Document* pOne = VorlexPdf_Document_OpenA(&firstBytes.desc, nullptr);
    TVorlexPdf_Document* pTwo = VorlexPdf_Document_OpenA(&secondBytes.desc, nullptr);
    if ((h[15] & 1) == 0 && !pTwo)
        capifuzz::FuzzImageDocument(pSecond, nSecond);
    if (!pOne || VorlexPdf_Document_GetPageCount(pOne) > c_nMaxPages ||
        (pTwo && VorlexPdf_Document_GetPageCount(pTwo) > c_nMaxPages)) {
        if (pOne)
            VorlexPdf_Document_Close(pOne);
        if (pTwo)
            VorlexPdf_Document_Close(pTwo);
        return 0;
    }

    TVorlexDocumentAssembly_PageCopyOptions* const pPageOptions = PageOptions(h);
    TVorlexDocumentAssembly_DocumentCopyOptions* const pDocumentOptions = DocumentOptions(h);
    TVorlexPdf_OutputOptions* const pOutputOptions = OutputOptions(h);
    TVorlexPdf_Conformance const iConformance =
        g_aConformances[h[4] % (sizeof(g_aConformances) / sizeof(g_aConformances[0]))];
    bool const bConformance = (h[0] & 0x80) != 0;

    capifuzz::CFuzzMemory output(nullptr, 0);
    TVorlexDocumentAssembly_DocumentAssembler* const pAssembler = VorlexDocumentAssembly_DocumentAssembler_New(
        &output.desc, pOutputOptions, bConformance ? &iConformance : nullptr);
    if (pAssembler) {
        int nAppended = 0;
        bool bAny = false;
        // A copy that fails half-way leaves what it had added in the output.
        bool bPartial = false;
        TVorlexPdf_Document* const aInputs[2] = {pOne, pTwo ? pTwo : pOne};
        for (int i = 0; i < 2; ++i) {
            TPage const first(h[5 + 2 * i]), last(h[6 + 2 * i]);
            bool const bOptions = i == 0 || (h[0] & 0x40) == 0;
            int const nExpected = RangePages(VorlexPdf_Document_GetPageCount(aInputs[i]), first, last);
            int const bOk = VorlexDocumentAssembly_DocumentAssembler_Append(
                pAssembler, aInputs[i], first.p, last.p, bOptions ? pDocumentOptions : nullptr,
                bOptions ? pPageOptions : nullptr);
            // A range the document does not have is always refused.
            if (nExpected == 0)
                Check(!bOk);
            if (bOk) {
                nAppended += nExpected;
                bAny = true;
            } else if (Vorlex_GetLastError() == eVorlex_Error_Processing) {
                bPartial = true;
            }
        }
        if (h[3] & 0x80) {
            if (pTwo)
                VorlexPdf_Document_Close(pTwo);
            VorlexPdf_Document_Close(pOne);
            pOne = pTwo = nullptr;
        }
        if ((h[3] & 0x40) == 0) {
            TVorlexPdf_Document* const pResult = VorlexDocumentAssembly_DocumentAssembler_Assemble(pAssembler);
            if (pResult) {
                Check(bAny || bPartial);
                Check(bPartial || VorlexPdf_Document_GetPageCount(pResult) == nAppended);
                capifuzz::FuzzExtractText(pResult, h + 11, 4);
                VorlexPdf_Document_Close(pResult);
            }
            // Refused as assembled before the (possibly closed) inputs are looked at.
            Check(VorlexDocumentAssembly_DocumentAssembler_Append(pAssembler, nullptr, nullptr, nullptr, nullptr,
                                                                  nullptr) == 0);
            Check(Vorlex_GetLastError() == eVorlex_Error_IllegalState);
        }
        VorlexDocumentAssembly_DocumentAssembler_Close(pAssembler);
    }

    if (pOutputOptions)
        Vorlex_Release(pOutputOptions);
    if (pDocumentOptions)
        Vorlex_Release(pDocumentOptions);
    if (pPageOptions)
        Vorlex_Release(pPageOptions);
    if (pTwo)
        VorlexPdf_Document_Close(pTwo);
    if (pOne)
        VorlexPdf_Document_Close(pOne);
    return 0;
}
