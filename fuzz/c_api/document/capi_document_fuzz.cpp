// PDF documents through the C API from arbitrary bytes. The first byte gives the length
// (modulo 33) of the password that follows it; the rest is the file, written into a
// memory stream descriptor and opened with that password. An opened document answers
// every property and metadata getter, lists its signature fields with all their getters,
// writes the revision of each signed field into a memory descriptor (which must then
// hold a prefix of the file), and is closed; the getters are also called after closing.
#include "vorlex_sdk.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Bounds the loop over the signature fields: of a list of 40, only indexes 0 to 31 reach Field.
constexpr int c_nMaxFields = 32;

// Owns one memory stream descriptor. The destructor closes it only if creation succeeded, so
// callers test ok before they use the function pointers in desc.
struct TMemory {
    TVorlexSys_StreamDescriptor desc{};
    bool ok = false;
    TMemory() { ok = VorlexSys_MemoryStreamDescriptor_Create(&desc) != 0; }
    ~TMemory()
    {
        if (ok)
            VorlexSys_MemoryStreamDescriptor_Close(&desc);
    }
    // Reads the whole stream from its start, wherever the last write left the position. An empty
    // stream, a failed seek and a failed read all give an empty string.
    std::string Bytes()
    {
        std::string bytes;
        int64_t const n = desc.pfGetLength(desc.pHandle);
        if (n <= 0 || !desc.pfSeek(desc.pHandle, 0))
            return bytes;
        bytes.resize(static_cast<size_t>(n));
        ptrdiff_t const k = desc.pfRead(desc.pHandle, bytes.data(), bytes.size());
        // Cuts the buffer to what was read: 10 of 16 bytes leave 10. The sign is tested before the
        // cast because -1 would become a huge size_t.
        bytes.resize(k > 0 ? static_cast<size_t>(k) : 0);
        return bytes;
    }
};

void Texts(TVorlexPdf_Metadata* pMetadata)
{
    using TA = size_t (*)(TVorlexPdf_Metadata*, char*, size_t);
    using TW = size_t (*)(TVorlexPdf_Metadata*, TVorlex_Char16*, size_t);
    TA const aA[] = {VorlexPdf_Metadata_GetTitleA,    VorlexPdf_Metadata_GetAuthorA,  VorlexPdf_Metadata_GetSubjectA,
                     VorlexPdf_Metadata_GetKeywordsA, VorlexPdf_Metadata_GetCreatorA, VorlexPdf_Metadata_GetProducerA};
    TW const aW[] = {VorlexPdf_Metadata_GetTitleW,    VorlexPdf_Metadata_GetAuthorW,  VorlexPdf_Metadata_GetSubjectW,
                     VorlexPdf_Metadata_GetKeywordsW, VorlexPdf_Metadata_GetCreatorW, VorlexPdf_Metadata_GetProducerW};
    char a[64];
    TVorlex_Char16 w[64];
    // Each getter gets a size query without a buffer, then a 64-byte buffer, then a one-byte
    // buffer; the results are not compared.
    for (TA get : aA) {
        get(pMetadata, nullptr, 0);
        get(pMetadata, a, sizeof a);
        get(pMetadata, a, 1);
    }
    for (TW get : aW) {
        size_t const n = get(pMetadata, nullptr, 0);
        size_t const k = get(pMetadata, w, 64);
        // Zero is accepted so that a text too long for w can be refused; any other result must
        // equal the size query. With n = 100, k = 0 passes and k = 64 aborts.
        if (k != 0 && k != n)
            std::abort();
        // k counts the terminator, so the last unit written must be zero. Testing k > 64 first
        // keeps the index inside w, and k > 0 keeps k - 1 from wrapping.
        if (k > 64 || (k > 0 && w[k - 1] != 0))
            std::abort();
    }
    TVorlexSys_Date date;
    VorlexPdf_Metadata_GetCreationDate(pMetadata, &date);
    VorlexPdf_Metadata_GetModificationDate(pMetadata, &date);
    VorlexPdf_Metadata_GetCreationDate(pMetadata, nullptr);
}

// Borrows pField; the caller releases it. This runs on open and on closed documents, so the plain
// getters' results are ignored.
void Field(TVorlexPdf_SignatureField* pField, std::string const& file)
{
    char a[64];
    TVorlex_Char16 w[64];
    VorlexPdf_SignatureField_GetFieldNameA(pField, a, sizeof a);
    VorlexPdf_SignatureField_GetFieldNameW(pField, w, 64);
    VorlexPdf_SignatureField_GetPageNumber(pField);
    TVorlexGeomUnits_Rectangle box;
    VorlexPdf_SignatureField_GetBoundingBox(pField, &box);
    VorlexPdf_SignatureField_GetBoundingBox(pField, nullptr);
    int const nType = VorlexPdf_SignatureField_GetType(pField);
    // Relies on the signed types being numbered above UnsignedSignatureField; the casts below are
    // reached only for those.
    if (nType <= eVorlexPdf_SignatureFieldType_UnsignedSignatureField)
        return;
    // The cast is another view of the same handle and adds no reference, so pSigned is not
    // released.
    auto* const pSigned = reinterpret_cast<TVorlexPdf_SignedSignatureField*>(pField);
    VorlexPdf_SignedSignatureField_GetNameA(pSigned, a, sizeof a);
    VorlexPdf_SignedSignatureField_GetNameW(pSigned, w, 64);
    TVorlexSys_Date date;
    VorlexPdf_SignedSignatureField_GetDate(pSigned, &date);
    VorlexPdf_SignedSignatureField_IsFullRevisionCovered(pSigned);
    VorlexPdf_SignedSignatureField_GetType(pSigned);
    if (TVorlexPdf_Revision* const pRevision = VorlexPdf_SignedSignatureField_GetRevision(pSigned)) {
        VorlexPdf_Revision_IsLatest(pRevision);
        VorlexPdf_Revision_GetHasNonSigningUpdates(pRevision);
        TMemory out;
        if (out.ok && VorlexPdf_Revision_Write(pRevision, &out.desc)) {
            std::string const bytes = out.Bytes();
            // For a file of 1000 bytes, a revision of 600 must equal its first 600. A failed write
            // skips this check, and empty output passes it.
            if (bytes.size() > file.size() || file.compare(0, bytes.size(), bytes) != 0)
                std::abort();
        }
        Vorlex_Release(pRevision);
    }
    // Time stamps stop here; only the other signed types go on to the location, reason and contact
    // getters.
    if (nType == eVorlexPdf_SignatureFieldType_DocumentTimeStamp)
        return;
    auto* const pSignature = reinterpret_cast<TVorlexPdf_Signature*>(pField);
    VorlexPdf_Signature_GetLocationA(pSignature, a, sizeof a);
    VorlexPdf_Signature_GetLocationW(pSignature, w, 64);
    VorlexPdf_Signature_GetReasonA(pSignature, a, sizeof a);
    VorlexPdf_Signature_GetReasonW(pSignature, w, 64);
    VorlexPdf_Signature_GetContactInfoA(pSignature, a, sizeof a);
    VorlexPdf_Signature_GetContactInfoW(pSignature, w, 64);
    VorlexPdf_Signature_GetType(pSignature);
    if (nType == eVorlexPdf_SignatureFieldType_CertificationSignature)
        VorlexPdf_CertificationSignature_GetPermissions(reinterpret_cast<TVorlexPdf_CertificationSignature*>(pField));
}

void Properties(TVorlexPdf_Document* pDocument)
{
    TVorlexPdf_Conformance conformance = 0;
    if (VorlexPdf_Document_GetConformance(pDocument, &conformance)) {
        VorlexPdf_Conformance_ToStringA(conformance);
        VorlexPdf_Conformance_ToStringW(conformance);
    }
    VorlexPdf_Document_GetPageCount(pDocument);
    TVorlexPdf_Permission permissions = 0;
    // The mask leaves only bits outside the defined permissions, so a single unknown bit aborts,
    // while no permissions at all passes.
    if (VorlexPdf_Document_GetPermissions(pDocument, &permissions) && (permissions & ~eVorlexPdf_Permission_All))
        std::abort();
    VorlexPdf_Document_IsLinearized(pDocument);
    VorlexPdf_Document_GetType(pDocument);
    VorlexPdf_Document_GetXfa(pDocument);
    if (TVorlexPdf_Metadata* const pMetadata = VorlexPdf_Document_GetMetadata(pDocument)) {
        Texts(pMetadata);
        Vorlex_Release(pMetadata);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* pData, size_t nSize)
{
    if (nSize < 1)
        return 0;
    // Limits the password to the bytes present: a first byte of 40 asks for 7, but an input of 5
    // bytes has only 4 left, and the file is then empty. The size check above keeps nSize - 1 from
    // wrapping.
    size_t const nPassword = std::min<size_t>(pData[0] % 33, nSize - 1);
    std::string const password(reinterpret_cast<char const*>(pData + 1), nPassword);
    std::string const file(reinterpret_cast<char const*>(pData + 1 + nPassword), nSize - 1 - nPassword);

    // Declared before the document is opened, so the descriptor is closed only after the document
    // and the kept handles are finished with.
    TMemory input;
    if (!input.ok)
        return 0;
    if (!file.empty() && input.desc.pfWrite(input.desc.pHandle, file.data(), file.size()) !=
                             static_cast<ptrdiff_t>(file.size()))
        return 0;
    // Writing leaves the position at the end, so the stream is rewound before opening.
    input.desc.pfSeek(input.desc.pHandle, 0);

    // c_str() ends at the first zero byte, so a password holding one is passed shortened, though
    // its full length was skipped to find the file.
    TVorlexPdf_Document* const pDocument = VorlexPdf_Document_OpenA(&input.desc, password.c_str());
    if (!pDocument) {
        // Refusing the file is a normal result, but it must leave an error code behind.
        if (Vorlex_GetLastError() == eVorlex_Error_Success)
            std::abort();
        return 0;
    }
    Properties(pDocument);
    // A second metadata reference, apart from the one Properties releases, held across the close
    // for the check below.
    TVorlexPdf_Metadata* const pKept = VorlexPdf_Document_GetMetadata(pDocument);
    TVorlexPdf_SignatureFieldList* const pList = VorlexPdf_Document_GetSignatureFields(pDocument);
    // Takes over the reference to the first field listed; later fields are released as soon as
    // they are visited.
    TVorlexPdf_SignatureField* pKeptField = nullptr;
    if (pList) {
        int const nCount = VorlexPdf_SignatureFieldList_GetCount(pList);
        for (int i = 0; i < nCount && i < c_nMaxFields; ++i) {
            TVorlexPdf_SignatureField* const pField = VorlexPdf_SignatureFieldList_Get(pList, i);
            if (!pField)
                std::abort();
            Field(pField, file);
            if (!pKeptField)
                pKeptField = pField;
            else
                Vorlex_Release(pField);
        }
        // Asks for the index one past the end; the result is ignored.
        VorlexPdf_SignatureFieldList_Get(pList, nCount);
        VorlexPdf_Document_IsSigned(pDocument);
    }
    if (!VorlexPdf_Document_Close(pDocument))
        Vorlex_GetLastError();

    // Closed with their document: every getter must refuse them.
    if (pKept) {
        // The getter runs before Vorlex_GetLastError because || evaluates left to right, so the
        // error code read belongs to this call.
        if (VorlexPdf_Metadata_GetTitleA(pKept, nullptr, 0) != 0 || Vorlex_GetLastError() != eVorlex_Error_IllegalState)
            std::abort();
        Vorlex_Release(pKept);
    }
    if (pKeptField) {
        Field(pKeptField, file);
        Vorlex_Release(pKeptField);
    }
    if (pList) {
        // The list must report zero after the close, even if it held fields before.
        if (VorlexPdf_SignatureFieldList_GetCount(pList) != 0)
            std::abort();
        Vorlex_Release(pList);
    }
    return 0;
}
