// The exported functions of PDF documents: open and close, properties and metadata,
// signature fields and revisions, conformance names.
#include "vorlex_c_impl.h"

#include "frame/capi_export_helpers.h"

#include <rudadu/document/pdfmetadata.h>
#include <rudadu/document/pdfpage.h>
#include <rudadu/document/pdfvaluetypes.h>
#include <rudadu/signature/pdfsignaturefield.h>
#include <rudadu/syntax/pdfstandardsecurity.h>

#include <duzuru/core/ruvcrtl.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <type_traits>
#include <vector>


CDocumentLock::CDocumentLock(void* pHandle)
{
    CApiObject* const pObject = HandleObject(pHandle);
    if (!IsValidHandle(pObject))
        return;
    for (RUV::CAPIObject* p = pObject; p; p = p->GetParent())
        if (auto* const pDocument = dynamic_cast<TVorlexPdf_Document*>(p)) {
            m_pMutex = &pDocument->m_mutex;
            m_pMutex->lock();
            return;
        }
}

namespace {

// Copies the rest of the source in pieces of 64 KiB: a revision is written in large
// sequential blocks rather than in the streams' small preferred pieces, which cost a
// call through the caller's descriptor each.
bool CopyInLargeBlocks(PDF::TByteStream* pSource, PDF::TByteStream* pTarget)
{
    constexpr uint64_t c_nBlock = 64 * 1024;
    std::vector<unsigned char> block(c_nBlock);
    for (;;) {
        int64_t const nRead = pSource->Read2(block.data(), c_nBlock);
        if (nRead < 0)
            return false;
        if (nRead == 0)
            return true;
        if (!pTarget->WriteAll(block.data(), static_cast<uint64_t>(nRead)))
            return false;
    }
}

char const g_szStreamNull[] = "Argument stream must not be null.";
char const g_szStreamNotReadable[] = "Argument stream must be a readable stream.";
char const g_szStreamNotSeekable[] = "Argument stream must be a seekable stream.";
char const g_szInvalidDocument[] = "The document object must be valid.";

TVorlexPdf_Document* OpenDescriptor(TVorlexSys_StreamDescriptor const* pStreamDesc, PDF::CTextString const& password)
{
    // The scope outlives the adapter, whose release must not replace the open's outcome.
    RUV::CLastErrorSetter setter;
    CCAPIStreamAdapter* const pAdapter = new CCAPIStreamAdapter(pStreamDesc);
    TCApiByteStreamPtr const pStream(pAdapter);
    TVorlexPdf_Document* const pDocument = __VorlexPdf_Document_Open<TVorlexPdf_Document>(pStream, password);
    // A stream that failed while the file was read is not a shorter file: what recovery made
    // of the bytes before the failure is not the caller's document.
    if (pDocument && pAdapter->HasReadFailed()) {
        VorlexPdf_Document_Close(pDocument);
        SetApiError(setter, eVorlex_Error_IO, "Unable to read the input stream.");
        return nullptr;
    }
    setter.Propagate();
    return pDocument;
}

// The checks of the descriptor, in the order callers are told about them.
bool CheckOpenDescriptor(RUV::CLastErrorSetter& setter, TVorlexSys_StreamDescriptor const* pStreamDesc)
{
    if (!RUV::IsObjectAddress(pStreamDesc)) {
        SetApiError(setter, eVorlex_Error_IllegalArgument, g_szStreamNull);
        return false;
    }
    if (!CCAPIStreamAdapter::HasRead(pStreamDesc)) {
        SetApiError(setter, eVorlex_Error_IllegalArgument, g_szStreamNotReadable);
        return false;
    }
    if (!CCAPIStreamAdapter::HasSeek(pStreamDesc)) {
        SetApiError(setter, eVorlex_Error_IllegalArgument, g_szStreamNotSeekable);
        return false;
    }
    return true;
}

bool CheckDocument(RUV::CLastErrorSetter& setter, TVorlexPdf_Document* pDocument, char const* szMessage)
{
    if (IsValidHandle(pDocument))
        return true;
    SetApiError(setter, eVorlex_Error_IllegalState, szMessage);
    return false;
}

using TMetadataText = int (PDF::CMetadata::*)(unsigned short*, int) const;

size_t GetMetadataTextW(TVorlexPdf_Metadata* pMetadata, TMetadataText get, TVorlex_Char16* pBuffer,
                        size_t nBufferSize)
{
    RUV::CLastErrorSetter setter;
    if (!IsValidHandle(pMetadata)) {
        SetApiError(setter, eVorlex_Error_IllegalState);
        return 0;
    }
    return GuardedCall(setter, size_t(0), [&] {
        // The metadata counts in int; a larger buffer is as good as the largest int.
        int const nSize = nBufferSize > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(nBufferSize);
        int const n = (pMetadata->m_pMetadata.get()->*get)(pBuffer ? pBuffer : nullptr, pBuffer ? nSize : 0);
        return n > 0 ? static_cast<size_t>(n) : size_t(0);
    });
}

size_t GetMetadataTextA(TVorlexPdf_Metadata* pMetadata, TMetadataText get, char* pBuffer, size_t nBufferSize)
{
    RUV::CLastErrorSetter setter;
    if (!IsValidHandle(pMetadata)) {
        SetApiError(setter, eVorlex_Error_IllegalState);
        return 0;
    }
    return GuardedCall(setter, size_t(0), [&] {
        PDF::CMetadata const* pData = pMetadata->m_pMetadata.get();
        int const nLength = (pData->*get)(nullptr, 0);
        if (nLength <= 0)
            return size_t(0);
        std::vector<unsigned short> text(static_cast<size_t>(nLength));
        if ((pData->*get)(text.data(), nLength) <= 0)
            return size_t(0);
        text.back() = 0;
        return GetLocaleTextExact(text.data(), pBuffer, nBufferSize);
    });
}

using TMetadataDate = bool (PDF::CMetadata::*)(PDF::CDate&) const;

int GetMetadataDate(TVorlexPdf_Metadata* pMetadata, TMetadataDate get, TVorlexSys_Date* pDate)
{
    RUV::CLastErrorSetter setter;
    if (!IsValidHandle(pMetadata)) {
        SetApiError(setter, eVorlex_Error_IllegalState);
        return 0;
    }
    return GuardedCall(setter, 0, [&] {
        PDF::CDate date;
        if (!(pMetadata->m_pMetadata.get()->*get)(date))
            return 0;
        if (!date.IsValid()) {
            SetApiError(setter, eVorlex_Error_Corrupt);
            return 0;
        }
        if (pDate)
            *pDate = CApiDate(date);
        return 1;
    });
}

bool EqualsW(TVorlex_Char16 const* a, unsigned short const* b)
{
    for (;; ++a, ++b) {
        if (*a != *b)
            return false;
        if (*a == 0)
            return true;
    }
}

} // namespace

extern "C" {

// ---------------------------------------------------------------------------
// Opening and closing

VORLEX_API TVorlexPdf_Document* VorlexPdf_Document_OpenA(const TVorlexSys_StreamDescriptor* pStreamDesc,
                                                         const char* szPassword)
{
    RUV::CLastErrorSetter setter;
    if (!CheckOpenDescriptor(setter, pStreamDesc))
        return nullptr;
    return GuardedCall(setter, static_cast<TVorlexPdf_Document*>(nullptr), [&] {
        PDF::CTextString const password(szPassword ? szPassword : "");
        TVorlexPdf_Document* const pDocument = OpenDescriptor(pStreamDesc, password);
        setter.Propagate();
        return pDocument;
    });
}

VORLEX_API TVorlexPdf_Document* VorlexPdf_Document_OpenW(const TVorlexSys_StreamDescriptor* pStreamDesc,
                                                         const TVorlex_Char16* szPassword)
{
    RUV::CLastErrorSetter setter;
    if (!CheckOpenDescriptor(setter, pStreamDesc))
        return nullptr;
    return GuardedCall(setter, static_cast<TVorlexPdf_Document*>(nullptr), [&] {
        PDF::CTextString password;
        if (szPassword)
            password = szPassword;
        TVorlexPdf_Document* const pDocument = OpenDescriptor(pStreamDesc, password);
        setter.Propagate();
        return pDocument;
    });
}

VORLEX_API int VorlexPdf_Document_Close(TVorlexPdf_Document* pDocument)
{
    return CloseApiHandle(pDocument) ? 1 : 0;
}

// ---------------------------------------------------------------------------
// Properties

VORLEX_API int VorlexPdf_Document_GetConformance(TVorlexPdf_Document* pDocument, TVorlexPdf_Conformance* pConformance)
{
    CDocumentLock const lock(pDocument);
    RUV::CLastErrorSetter setter;
    if (!CheckDocument(setter, pDocument, g_szInvalidDocument))
        return 0;
    if (!pConformance) {
        SetApiError(setter, eVorlex_Error_IllegalArgument);
        return 0;
    }
    return GuardedCall(setter, 0, [&] {
        TPDFCompliance const compliance = static_cast<PDF::CDocument&>(*pDocument->m_pInputDocument).GetCompliance().GetCompliance();
        *pConformance = static_cast<TVorlexPdf_Conformance>(compliance);
        return compliance != 0 ? 1 : 0;
    });
}

VORLEX_API int VorlexPdf_Document_GetPageCount(TVorlexPdf_Document* pDocument)
{
    CDocumentLock const lock(pDocument);
    RUV::CLastErrorSetter setter;
    if (!CheckDocument(setter, pDocument, g_szInvalidDocument))
        return -1;
    return GuardedCall(setter, -1, [&] {
        PDF::TBX::CInputDocument* const pInput = pDocument->m_pInputDocument.get();
        // A portfolio's own pages only serve as its cover.
        return pInput->IsDummyCollectionCover() ? 0 : pInput->GetPageCount();
    });
}

VORLEX_API int VorlexPdf_Document_GetPermissions(TVorlexPdf_Document* pDocument, TVorlexPdf_Permission* pPermissions)
{
    CDocumentLock const lock(pDocument);
    RUV::CLastErrorSetter setter;
    if (!CheckDocument(setter, pDocument, g_szInvalidDocument))
        return 0;
    if (!pPermissions) {
        SetApiError(setter, eVorlex_Error_IllegalArgument);
        return 0;
    }
    PDF::CFile* const pFile = pDocument->m_pInputDocument->GetFile();
    auto const* pHandler =
        dynamic_cast<PDF::CStandardSecurityHandler const*>(pFile ? pFile->GetHandler() : nullptr);
    if (!pHandler)
        return 0;
    int const nPermissions = pHandler->GetPermissions();
    *pPermissions = nPermissions;
    return nPermissions != -1 ? 1 : 0;
}

VORLEX_API int VorlexPdf_Document_IsLinearized(TVorlexPdf_Document* pDocument)
{
    CDocumentLock const lock(pDocument);
    RUV::CLastErrorSetter setter;
    if (!CheckDocument(setter, pDocument, g_szInvalidDocument))
        return 0;
    PDF::CFile* const pFile = pDocument->m_pInputDocument->GetFile();
    return pFile && pFile->GetLinearizationObject() ? 1 : 0;
}

VORLEX_API TVorlexPdf_DocumentType VorlexPdf_Document_GetType(TVorlexPdf_Document* pDocument)
{
    CDocumentLock const lock(pDocument);
    RUV::CLastErrorSetter setter;
    if (!CheckDocument(setter, pDocument, g_szInvalidDocument))
        return 0;
    return pDocument->GetType();
}

VORLEX_API TVorlexPdf_XfaType VorlexPdf_Document_GetXfa(TVorlexPdf_Document* pDocument)
{
    CDocumentLock const lock(pDocument);
    RUV::CLastErrorSetter setter;
    if (!CheckDocument(setter, pDocument, g_szInvalidDocument))
        return 0;
    return GuardedCall(setter, 0, [&] {
        PDF::CObjectPtr const& pCatalog = pDocument->m_pInputDocument->GetCatalog();
        if (!RUV::IsObjectAddress(pCatalog.get()))
            return int(eVorlexPdf_XfaType_NoXfa);
        PDF::CObjectPtr const pXfa = pCatalog->GetEntry("AcroForm")->GetEntry("XFA");
        if (!pXfa->IsStream() && !pXfa->IsArray())
            return int(eVorlexPdf_XfaType_NoXfa);
        PDF::CObjectPtr const pNeedsRendering = pCatalog->GetEntry("NeedsRendering");
        bool const bNeedsRendering = pNeedsRendering->IsBoolean() && pNeedsRendering->GetBooleanValue();
        return int(bNeedsRendering ? eVorlexPdf_XfaType_XfaNeedsRendering : eVorlexPdf_XfaType_XfaRendered);
    });
}

VORLEX_API TVorlexPdf_Metadata* VorlexPdf_Document_GetMetadata(TVorlexPdf_Document* pDocument)
{
    CDocumentLock const lock(pDocument);
    RUV::CLastErrorSetter setter;
    if (!CheckDocument(setter, pDocument, nullptr))
        return nullptr;
    return GuardedCall(setter, static_cast<TVorlexPdf_Metadata*>(nullptr), [&]() -> TVorlexPdf_Metadata* {
        PDF::CMetadata* const pData = pDocument->m_pInputDocument->GetMetadata();
        if (!pData) {
            SetApiError(setter, eVorlex_Error_Generic);
            return nullptr;
        }
        auto* const pMetadata = new TVorlexPdf_Metadata(pDocument, pData);
        pMetadata->AddRef();
        return pMetadata;
    });
}

// ---------------------------------------------------------------------------
// Metadata

VORLEX_API size_t VorlexPdf_Metadata_GetTitleA(TVorlexPdf_Metadata* pMetadata, char* pBuffer, size_t nBufferSize)
{
    CDocumentLock const lock(pMetadata);
    return GetMetadataTextA(pMetadata, &PDF::CMetadata::GetTitleShown, pBuffer, nBufferSize);
}

VORLEX_API size_t VorlexPdf_Metadata_GetTitleW(TVorlexPdf_Metadata* pMetadata, TVorlex_Char16* pBuffer,
                                               size_t nBufferSize)
{
    CDocumentLock const lock(pMetadata);
    return GetMetadataTextW(pMetadata, &PDF::CMetadata::GetTitleShown, pBuffer, nBufferSize);
}

VORLEX_API size_t VorlexPdf_Metadata_GetAuthorA(TVorlexPdf_Metadata* pMetadata, char* pBuffer, size_t nBufferSize)
{
    CDocumentLock const lock(pMetadata);
    return GetMetadataTextA(pMetadata, &PDF::CMetadata::GetAuthor, pBuffer, nBufferSize);
}

VORLEX_API size_t VorlexPdf_Metadata_GetAuthorW(TVorlexPdf_Metadata* pMetadata, TVorlex_Char16* pBuffer,
                                                size_t nBufferSize)
{
    CDocumentLock const lock(pMetadata);
    return GetMetadataTextW(pMetadata, &PDF::CMetadata::GetAuthor, pBuffer, nBufferSize);
}

VORLEX_API size_t VorlexPdf_Metadata_GetSubjectA(TVorlexPdf_Metadata* pMetadata, char* pBuffer, size_t nBufferSize)
{
    CDocumentLock const lock(pMetadata);
    return GetMetadataTextA(pMetadata, &PDF::CMetadata::GetSubjectShown, pBuffer, nBufferSize);
}

VORLEX_API size_t VorlexPdf_Metadata_GetSubjectW(TVorlexPdf_Metadata* pMetadata, TVorlex_Char16* pBuffer,
                                                 size_t nBufferSize)
{
    CDocumentLock const lock(pMetadata);
    return GetMetadataTextW(pMetadata, &PDF::CMetadata::GetSubjectShown, pBuffer, nBufferSize);
}

VORLEX_API size_t VorlexPdf_Metadata_GetKeywordsA(TVorlexPdf_Metadata* pMetadata, char* pBuffer, size_t nBufferSize)
{
    CDocumentLock const lock(pMetadata);
    return GetMetadataTextA(pMetadata, &PDF::CMetadata::GetKeywords, pBuffer, nBufferSize);
}

VORLEX_API size_t VorlexPdf_Metadata_GetKeywordsW(TVorlexPdf_Metadata* pMetadata, TVorlex_Char16* pBuffer,
                                                  size_t nBufferSize)
{
    CDocumentLock const lock(pMetadata);
    return GetMetadataTextW(pMetadata, &PDF::CMetadata::GetKeywords, pBuffer, nBufferSize);
}

VORLEX_API size_t VorlexPdf_Metadata_GetCreatorA(TVorlexPdf_Metadata* pMetadata, char* pBuffer, size_t nBufferSize)
{
    CDocumentLock const lock(pMetadata);
    return GetMetadataTextA(pMetadata, &PDF::CMetadata::GetCreator, pBuffer, nBufferSize);
}

VORLEX_API size_t VorlexPdf_Metadata_GetCreatorW(TVorlexPdf_Metadata* pMetadata, TVorlex_Char16* pBuffer,
                                                 size_t nBufferSize)
{
    CDocumentLock const lock(pMetadata);
    return GetMetadataTextW(pMetadata, &PDF::CMetadata::GetCreator, pBuffer, nBufferSize);
}

VORLEX_API size_t VorlexPdf_Metadata_GetProducerA(TVorlexPdf_Metadata* pMetadata, char* pBuffer, size_t nBufferSize)
{
    CDocumentLock const lock(pMetadata);
    return GetMetadataTextA(pMetadata, &PDF::CMetadata::GetProducer, pBuffer, nBufferSize);
}

VORLEX_API size_t VorlexPdf_Metadata_GetProducerW(TVorlexPdf_Metadata* pMetadata, TVorlex_Char16* pBuffer,
                                                  size_t nBufferSize)
{
    CDocumentLock const lock(pMetadata);
    return GetMetadataTextW(pMetadata, &PDF::CMetadata::GetProducer, pBuffer, nBufferSize);
}

VORLEX_API int VorlexPdf_Metadata_GetCreationDate(TVorlexPdf_Metadata* pMetadata, TVorlexSys_Date* pDate)
{
    CDocumentLock const lock(pMetadata);
    return GetMetadataDate(pMetadata, &PDF::CMetadata::GetCreationDate, pDate);
}

VORLEX_API int VorlexPdf_Metadata_GetModificationDate(TVorlexPdf_Metadata* pMetadata, TVorlexSys_Date* pDate)
{
    CDocumentLock const lock(pMetadata);
    return GetMetadataDate(pMetadata, &PDF::CMetadata::GetModDate, pDate);
}

// ---------------------------------------------------------------------------
// Conformance names

VORLEX_API TVorlexPdf_Conformance VorlexPdf_Conformance_ParseA(const char* szName)
{
    RUV::CLastErrorSetter setter;
    if (!szName) {
        SetApiError(setter, eVorlex_Error_IllegalArgument);
        return 0;
    }
    for (TConformanceName const& entry : g_aConformances) {
        if (std::strcmp(entry.szName, szName) == 0)
            return entry.iValue;
    }
    SetApiError(setter, eVorlex_Error_IllegalArgument);
    return 0;
}

VORLEX_API TVorlexPdf_Conformance VorlexPdf_Conformance_ParseW(const TVorlex_Char16* szName)
{
    RUV::CLastErrorSetter setter;
    if (!szName) {
        SetApiError(setter, eVorlex_Error_IllegalArgument);
        return 0;
    }
    for (TConformanceName const& entry : g_aConformances) {
        if (EqualsW(szName, entry.wszName))
            return entry.iValue;
    }
    SetApiError(setter, eVorlex_Error_IllegalArgument, "Invalid conformance string.");
    return 0;
}

VORLEX_API const char* VorlexPdf_Conformance_ToStringA(TVorlexPdf_Conformance iConformance)
{
    RUV::CLastErrorSetter setter;
    for (TConformanceName const& entry : g_aConformances) {
        if (entry.iValue == iConformance)
            return entry.szName;
    }
    SetApiError(setter, eVorlex_Error_IllegalArgument, "Invalid conformance value.");
    return nullptr;
}

VORLEX_API const TVorlex_Char16* VorlexPdf_Conformance_ToStringW(TVorlexPdf_Conformance iConformance)
{
    RUV::CLastErrorSetter setter;
    for (TConformanceName const& entry : g_aConformances) {
        if (entry.iValue == iConformance)
            return entry.wszName;
    }
    SetApiError(setter, eVorlex_Error_IllegalArgument, "Invalid conformance value.");
    return nullptr;
}

} // extern "C"

// ---------------------------------------------------------------------------
// Signature fields, signatures and revisions

namespace {

char const g_szInvalidList[] = "The signature field list object must be valid.";
char const g_szInvalidField[] = "The signature field object must be valid.";
char const g_szInvalidSigned[] = "The signed signature field object must be valid.";
char const g_szInvalidSignature[] = "The signature object must be valid.";

using TEngineText = PDF::PDFSIG::TText;

size_t CopyTextW(TEngineText const& text, TVorlex_Char16* pBuffer, size_t nBufferSize)
{
    return GetTextExact(text.data(), reinterpret_cast<unsigned short*>(pBuffer), nBufferSize);
}

size_t CopyTextA(TEngineText const& text, char* pBuffer, size_t nBufferSize)
{
    return GetLocaleTextExact(text.data(), pBuffer, nBufferSize);
}

// A text getter of a handle type: checks the handle, then asks the engine object.
template <class T, class R, class G, class C>
size_t GetFieldText(R* pHandle, char const* szInvalid, G get, C* pBuffer, size_t nBufferSize)
{
    RUV::CLastErrorSetter setter;
    T* const pObject = TypedHandle<T>(pHandle);
    if (!pObject) {
        SetApiError(setter, eVorlex_Error_IllegalState, szInvalid);
        return 0;
    }
    return GuardedCall(setter, size_t(0), [&] {
        TEngineText const text = get(pObject);
        if constexpr (std::is_same_v<C, char>)
            return CopyTextA(text, pBuffer, nBufferSize);
        else
            return CopyTextW(text, pBuffer, nBufferSize);
    });
}

int GetPageNumber(RUV::CLastErrorSetter& setter, TVorlexPdf_SignatureField* pField)
{
    int const nPage = pField->GetField()->GetPageNo(pField->GetDocument()->GetInputDocument());
    if (nPage == 0)
        SetApiError(setter, eVorlex_Error_NotFound, "The signature field is not linked to a page.");
    return nPage;
}

// The signed fields of the list whose signature lies in the revision.
bool IsSigningRevision(TVorlexPdf_SignatureFieldList* pList, int nRevision)
{
    for (int i = 0; i < pList->m_fields.size(); ++i) {
        auto* const pSigned = dynamic_cast<TVorlexPdf_SignedSignatureField*>(pList->m_fields.GetAt(i));
        if (pSigned && pSigned->GetSignature() && pSigned->GetSignature()->GetRevision() == nRevision)
            return true;
    }
    return false;
}

} // namespace

extern "C" {

VORLEX_API TVorlexPdf_SignatureFieldList* VorlexPdf_Document_GetSignatureFields(TVorlexPdf_Document* pDocument)
{
    CDocumentLock const lock(pDocument);
    RUV::CLastErrorSetter setter;
    if (!TypedHandle<TVorlexPdf_Document>(pDocument)) {
        SetApiError(setter, eVorlex_Error_IllegalState, g_szInvalidDocument);
        return nullptr;
    }
    return GuardedCall(setter, static_cast<TVorlexPdf_SignatureFieldList*>(nullptr), [&] {
        RUV::CObjectPtr<TVorlexPdf_SignatureFieldList> const pList = pDocument->GetSignatures();
        pList->AddRef();
        return pList.get();
    });
}

VORLEX_API int VorlexPdf_Document_IsSigned(TVorlexPdf_Document* pDocument)
{
    CDocumentLock const lock(pDocument);
    RUV::CLastErrorSetter setter;
    if (!TypedHandle<TVorlexPdf_Document>(pDocument)) {
        SetApiError(setter, eVorlex_Error_IllegalState, g_szInvalidDocument);
        return 0;
    }
    return GuardedCall(setter, 0, [&] {
        RUV::CObjectPtr<TVorlexPdf_SignatureFieldList> const pList = pDocument->GetSignatures();
        for (int i = 0; i < pList->m_fields.size(); ++i) {
            auto* const pField = dynamic_cast<TVorlexPdf_SignatureField*>(pList->m_fields.GetAt(i));
            if (pField && pField->GetSignatureFieldType() != eVorlexPdf_SignatureFieldType_UnsignedSignatureField)
                return 1;
        }
        return 0;
    });
}

VORLEX_API int VorlexPdf_SignatureFieldList_GetCount(TVorlexPdf_SignatureFieldList* pList)
{
    CDocumentLock const lock(pList);
    RUV::CLastErrorSetter setter;
    if (!TypedHandle<TVorlexPdf_SignatureFieldList>(pList)) {
        SetApiError(setter, eVorlex_Error_IllegalState, g_szInvalidList);
        return 0;
    }
    return pList->m_fields.size();
}

VORLEX_API TVorlexPdf_SignatureField* VorlexPdf_SignatureFieldList_Get(TVorlexPdf_SignatureFieldList* pList, int iIndex)
{
    CDocumentLock const lock(pList);
    RUV::CLastErrorSetter setter;
    if (!TypedHandle<TVorlexPdf_SignatureFieldList>(pList)) {
        SetApiError(setter, eVorlex_Error_IllegalState, g_szInvalidList);
        return nullptr;
    }
    if (iIndex < 0 || iIndex >= pList->m_fields.size()) {
        SetApiError(setter, eVorlex_Error_IllegalArgument);
        return nullptr;
    }
    auto* const pField = dynamic_cast<TVorlexPdf_SignatureField*>(pList->m_fields.GetAt(iIndex));
    if (pField)
        pField->AddRef();
    return pField;
}

VORLEX_API size_t VorlexPdf_SignatureField_GetFieldNameA(TVorlexPdf_SignatureField* pField, char* pBuffer,
                                                         size_t nBufferSize)
{
    CDocumentLock const lock(pField);
    return GetFieldText<TVorlexPdf_SignatureField>(
        pField, g_szInvalidField, [](TVorlexPdf_SignatureField* p) { return p->GetField()->GetFieldName(); },
        pBuffer, nBufferSize);
}

VORLEX_API size_t VorlexPdf_SignatureField_GetFieldNameW(TVorlexPdf_SignatureField* pField, TVorlex_Char16* pBuffer,
                                                         size_t nBufferSize)
{
    CDocumentLock const lock(pField);
    return GetFieldText<TVorlexPdf_SignatureField>(
        pField, g_szInvalidField, [](TVorlexPdf_SignatureField* p) { return p->GetField()->GetFieldName(); },
        pBuffer, nBufferSize);
}

VORLEX_API int VorlexPdf_SignatureField_GetPageNumber(TVorlexPdf_SignatureField* pField)
{
    CDocumentLock const lock(pField);
    RUV::CLastErrorSetter setter;
    if (!TypedHandle<TVorlexPdf_SignatureField>(pField)) {
        SetApiError(setter, eVorlex_Error_IllegalState, g_szInvalidField);
        return 0;
    }
    return GuardedCall(setter, 0, [&] { return GetPageNumber(setter, pField); });
}

VORLEX_API int VorlexPdf_SignatureField_GetBoundingBox(TVorlexPdf_SignatureField* pField,
                                                       TVorlexGeomUnits_Rectangle* pBox)
{
    CDocumentLock const lock(pField);
    RUV::CLastErrorSetter setter;
    if (!TypedHandle<TVorlexPdf_SignatureField>(pField)) {
        SetApiError(setter, eVorlex_Error_IllegalState, g_szInvalidField);
        return 0;
    }
    if (!pBox) {
        SetApiError(setter, eVorlex_Error_IllegalArgument);
        return 0;
    }
    return GuardedCall(setter, 0, [&] {
        int const nPage = GetPageNumber(setter, pField);
        if (nPage == 0)
            return 0;
        PDF::CRect const rect(pField->GetField()->GetWidget()->GetEntry("Rect"));
        // An invisible field has no box; that is no error.
        if (rect.right - rect.left == 0.0 || rect.top - rect.bottom == 0.0)
            return 0;
        PDF::CPage const page = pField->GetDocument()->GetInputDocument()->PDF::CDocument::GetPage(nPage);
        PDF::CRect shown;
        page.ConvertRect(rect, shown, false);
        pBox->dX = shown.left;
        pBox->dY = shown.bottom;
        pBox->dWidth = shown.right - shown.left;
        pBox->dHeight = shown.top - shown.bottom;
        return 1;
    });
}

VORLEX_API TVorlexPdf_SignatureFieldType VorlexPdf_SignatureField_GetType(TVorlexPdf_SignatureField* pField)
{
    CDocumentLock const lock(pField);
    RUV::CLastErrorSetter setter;
    if (!TypedHandle<TVorlexPdf_SignatureField>(pField)) {
        SetApiError(setter, eVorlex_Error_IllegalState, g_szInvalidField);
        return 0;
    }
    return pField->GetSignatureFieldType();
}

VORLEX_API size_t VorlexPdf_SignedSignatureField_GetNameA(TVorlexPdf_SignedSignatureField* pField, char* pBuffer,
                                                          size_t nBufferSize)
{
    CDocumentLock const lock(pField);
    return GetFieldText<TVorlexPdf_SignedSignatureField>(
        pField, g_szInvalidSigned, [](TVorlexPdf_SignedSignatureField* p) { return p->GetSignature()->GetName(); },
        pBuffer, nBufferSize);
}

VORLEX_API size_t VorlexPdf_SignedSignatureField_GetNameW(TVorlexPdf_SignedSignatureField* pField,
                                                          TVorlex_Char16* pBuffer, size_t nBufferSize)
{
    CDocumentLock const lock(pField);
    return GetFieldText<TVorlexPdf_SignedSignatureField>(
        pField, g_szInvalidSigned, [](TVorlexPdf_SignedSignatureField* p) { return p->GetSignature()->GetName(); },
        pBuffer, nBufferSize);
}

VORLEX_API int VorlexPdf_SignedSignatureField_GetDate(TVorlexPdf_SignedSignatureField* pField, TVorlexSys_Date* pDate)
{
    CDocumentLock const lock(pField);
    RUV::CLastErrorSetter setter;
    auto* const pSigned = TypedHandle<TVorlexPdf_SignedSignatureField>(pField);
    if (!pSigned) {
        SetApiError(setter, eVorlex_Error_IllegalState, g_szInvalidSigned);
        return 0;
    }
    if (!pDate) {
        SetApiError(setter, eVorlex_Error_IllegalArgument);
        return 0;
    }
    return GuardedCall(setter, 0, [&] {
        RUV::CDate date;
        if (!pSigned->GetSignature()->GetDate(date))
            return 0;
        *pDate = CApiDate(date);
        return 1;
    });
}

VORLEX_API TVorlexPdf_Revision* VorlexPdf_SignedSignatureField_GetRevision(TVorlexPdf_SignedSignatureField* pField)
{
    CDocumentLock const lock(pField);
    RUV::CLastErrorSetter setter;
    auto* const pSigned = TypedHandle<TVorlexPdf_SignedSignatureField>(pField);
    if (!pSigned) {
        SetApiError(setter, eVorlex_Error_IllegalState, g_szInvalidSigned);
        return nullptr;
    }
    return GuardedCall(setter, static_cast<TVorlexPdf_Revision*>(nullptr), [&]() -> TVorlexPdf_Revision* {
        int const nRevision = pSigned->GetSignature()->GetRevision();
        if (nRevision < 0) {
            SetLowerLayerError(setter, eVorlex_Error_Generic);
            return nullptr;
        }
        auto* const pRevision = new TVorlexPdf_Revision(pSigned->GetDocument(), nRevision);
        pRevision->AddRef();
        return pRevision;
    });
}

VORLEX_API int VorlexPdf_SignedSignatureField_IsFullRevisionCovered(TVorlexPdf_SignedSignatureField* pField)
{
    CDocumentLock const lock(pField);
    RUV::CLastErrorSetter setter;
    auto* const pSigned = TypedHandle<TVorlexPdf_SignedSignatureField>(pField);
    if (!pSigned) {
        SetApiError(setter, eVorlex_Error_IllegalState, "The is full revision covered object must be valid.");
        return 0;
    }
    return GuardedCall(setter, 0, [&] {
        std::optional<bool> const covered = pSigned->GetSignature()->IsFullRevisionCovered();
        if (!covered) {
            SetLowerLayerError(setter, eVorlex_Error_Generic);
            return 0;
        }
        return *covered ? 1 : 0;
    });
}

VORLEX_API TVorlexPdf_SignedSignatureFieldType VorlexPdf_SignedSignatureField_GetType(
    TVorlexPdf_SignedSignatureField* pField)
{
    RUV::CLastErrorSetter setter;
    auto* const pSigned = TypedHandle<TVorlexPdf_SignedSignatureField>(pField);
    if (!pSigned) {
        SetApiError(setter, eVorlex_Error_IllegalState, g_szInvalidSigned);
        return 0;
    }
    return pSigned->GetSignedSignatureFieldType();
}

VORLEX_API size_t VorlexPdf_Signature_GetLocationA(TVorlexPdf_Signature* pSignature, char* pBuffer,
                                                   size_t nBufferSize)
{
    CDocumentLock const lock(pSignature);
    return GetFieldText<TVorlexPdf_Signature>(
        pSignature, g_szInvalidSignature, [](TVorlexPdf_Signature* p) { return p->GetSignature()->GetLocation(); },
        pBuffer, nBufferSize);
}

VORLEX_API size_t VorlexPdf_Signature_GetLocationW(TVorlexPdf_Signature* pSignature, TVorlex_Char16* pBuffer,
                                                   size_t nBufferSize)
{
    CDocumentLock const lock(pSignature);
    return GetFieldText<TVorlexPdf_Signature>(
        pSignature, g_szInvalidSignature, [](TVorlexPdf_Signature* p) { return p->GetSignature()->GetLocation(); },
        pBuffer, nBufferSize);
}

VORLEX_API size_t VorlexPdf_Signature_GetReasonA(TVorlexPdf_Signature* pSignature, char* pBuffer, size_t nBufferSize)
{
    CDocumentLock const lock(pSignature);
    return GetFieldText<TVorlexPdf_Signature>(
        pSignature, g_szInvalidSignature, [](TVorlexPdf_Signature* p) { return p->GetSignature()->GetReason(); },
        pBuffer, nBufferSize);
}

VORLEX_API size_t VorlexPdf_Signature_GetReasonW(TVorlexPdf_Signature* pSignature, TVorlex_Char16* pBuffer,
                                                 size_t nBufferSize)
{
    CDocumentLock const lock(pSignature);
    return GetFieldText<TVorlexPdf_Signature>(
        pSignature, g_szInvalidSignature, [](TVorlexPdf_Signature* p) { return p->GetSignature()->GetReason(); },
        pBuffer, nBufferSize);
}

VORLEX_API size_t VorlexPdf_Signature_GetContactInfoA(TVorlexPdf_Signature* pSignature, char* pBuffer,
                                                      size_t nBufferSize)
{
    CDocumentLock const lock(pSignature);
    return GetFieldText<TVorlexPdf_Signature>(
        pSignature, g_szInvalidSignature,
        [](TVorlexPdf_Signature* p) { return p->GetSignature()->GetContactInfo(); }, pBuffer, nBufferSize);
}

VORLEX_API size_t VorlexPdf_Signature_GetContactInfoW(TVorlexPdf_Signature* pSignature, TVorlex_Char16* pBuffer,
                                                      size_t nBufferSize)
{
    CDocumentLock const lock(pSignature);
    return GetFieldText<TVorlexPdf_Signature>(
        pSignature, g_szInvalidSignature,
        [](TVorlexPdf_Signature* p) { return p->GetSignature()->GetContactInfo(); }, pBuffer, nBufferSize);
}

VORLEX_API TVorlexPdf_SignatureType VorlexPdf_Signature_GetType(TVorlexPdf_Signature* pSignature)
{
    CDocumentLock const lock(pSignature);
    RUV::CLastErrorSetter setter;
    auto* const pTyped = TypedHandle<TVorlexPdf_Signature>(pSignature);
    if (!pTyped) {
        SetApiError(setter, eVorlex_Error_IllegalState, g_szInvalidSignature);
        return 0;
    }
    return pTyped->GetSignatureType();
}

VORLEX_API TVorlexPdf_MdpPermissions VorlexPdf_CertificationSignature_GetPermissions(
    TVorlexPdf_CertificationSignature* pSignature)
{
    RUV::CLastErrorSetter setter;
    auto* const pTyped = TypedHandle<TVorlexPdf_CertificationSignature>(pSignature);
    if (!pTyped) {
        SetApiError(setter, eVorlex_Error_IllegalState, "The certification signature object must be valid.");
        return 0;
    }
    return static_cast<PDF::PDFSIG::CCertificationSignature*>(pTyped->GetField())->GetPermissions();
}

VORLEX_API int VorlexPdf_Revision_Write(TVorlexPdf_Revision* pRevision, const TVorlexSys_StreamDescriptor* pStreamDesc)
{
    CDocumentLock const lock(pRevision);
    RUV::CLastErrorSetter setter;
    if (!IsValidHandle(pRevision)) {
        SetApiError(setter, eVorlex_Error_IllegalState, "The revision object must be valid.");
        return 0;
    }
    if (!RUV::IsObjectAddress(pStreamDesc)) {
        SetApiError(setter, eVorlex_Error_IllegalArgument, g_szStreamNull);
        return 0;
    }
    if (!CCAPIStreamAdapter::HasWrite(pStreamDesc)) {
        SetApiError(setter, eVorlex_Error_IllegalArgument, "Argument stream must be a writeable stream.");
        return 0;
    }
    CCAPIOutputGuard output(pStreamDesc);
    return output.Keep(setter, GuardedCall(setter, 0, [&] {
        TCApiByteStreamPtr const pOutput(new CCAPIStreamAdapter(pStreamDesc));
        if (!pOutput.IsValid()) {
            SetApiError(setter, eVorlex_Error_IllegalState, "The stream object must be valid.");
            return 0;
        }
        TCApiByteStreamPtr const pRevisionStream = pRevision->GetStream();
        if (!pRevisionStream.IsValid()) {
            // The reason GetStream left.
            setter.Propagate();
            return 0;
        }
        if (!pRevisionStream->Reset() || !CopyInLargeBlocks(pRevisionStream.get(), pOutput.get())) {
            SetApiError(setter, eVorlex_Error_IO, "Unable to write revision to stream.");
            return 0;
        }
        return 1;
    }));
}

VORLEX_API int VorlexPdf_Revision_IsLatest(TVorlexPdf_Revision* pRevision)
{
    CDocumentLock const lock(pRevision);
    RUV::CLastErrorSetter setter;
    if (!IsValidHandle(pRevision)) {
        SetApiError(setter, eVorlex_Error_IllegalState, "The revision object must be valid.");
        return 0;
    }
    TVorlexPdf_Document* const pDocument = pRevision->GetDocument();
    PDF::TBX::CInputDocument* const pInput = pDocument ? pDocument->GetInputDocument() : nullptr;
    PDF::CFile* const pFile = pInput ? pInput->GetFile() : nullptr;
    // Bytes appended after the last revision without a trailer are a change of the file
    // that no revision holds: the last revision is then not the file as it is.
    return pFile && pRevision->m_nIndex == pFile->GetRevisionCount() - 1 && !pFile->HasDataAfterLastRevision() ? 1 : 0;
}

VORLEX_API int VorlexPdf_Revision_GetHasNonSigningUpdates(TVorlexPdf_Revision* pRevision)
{
    CDocumentLock const lock(pRevision);
    RUV::CLastErrorSetter setter;
    if (!TypedHandle<TVorlexPdf_Revision>(pRevision)) {
        SetApiError(setter, eVorlex_Error_IllegalState, "The revision object must be valid.");
        return 0;
    }
    return GuardedCall(setter, 0, [&] {
        TVorlexPdf_Document* const pDocument = pRevision->GetDocument();
        PDF::TBX::CInputDocument* const pInput = pDocument ? pDocument->GetInputDocument() : nullptr;
        PDF::CFile* const pFile = pInput ? pInput->GetFile() : nullptr;
        if (!pFile)
            return 0;
        // A later revision counts unless a signature of the list was applied in it; the
        // count of fields says nothing about revisions (unsigned fields, a first
        // signature made by an incremental update).
        RUV::CObjectPtr<TVorlexPdf_SignatureFieldList> const pList = pDocument->GetSignatures();
        for (int i = pRevision->m_nIndex + 1; i < pFile->GetRevisionCount(); ++i)
            if (!IsSigningRevision(pList.get(), i))
                return 1;
        return 0;
    });
}

} // extern "C"

// ---------------------------------------------------------------------------
// Options of produced documents: metadata settings, encryption, output options

namespace {

char const g_szInvalidEncryptionObject[] = "The encryption object must be valid.";
char const g_szInvalidOutputOptions[] = "The output options object must be valid.";
char const g_szOwnerNullOrEmpty[] = "The owner password must not be null or empty.";
char const g_szOwnerSameAsUser[] = "The owner password must not be the same as the user password.";

// Handles are checked for their real class (TypedHandle): a handle of another type counts
// as invalid.

// A password as the exact 8-bit getter gives it (process locale); 0 with code 10 when a
// character has no 8-bit form there (a substituted password would be a wrong one).
size_t GetTextExactA(RUV::CLastErrorSetter& setter, unsigned short const* szText, char* pBuffer, size_t nBufferSize)
{
    size_t const n = ruv_w2a(nullptr, 0, szText);
    if (n == 0) {
        SetApiError(setter, eVorlex_Error_Generic);
        return 0;
    }
    std::vector<char> text(n);
    if (ruv_w2a(text.data(), n, szText) == 0) {
        SetApiError(setter, eVorlex_Error_Generic);
        return 0;
    }
    text.back() = 0;
    return GetTextExact(text.data(), pBuffer, nBufferSize);
}

char const g_szTextNotConverted[] = "The text cannot be converted from the process locale.";

// An 8-bit argument converted to UTF-16 for a scope (null stays null). A text that does
// not convert is refused with code 3: a password or value must never silently become
// the empty one.
class CArgumentText {
public:
    explicit CArgumentText(char const* szText) : m_text(A2WDup(szText)), m_bConverted(!szText || m_text.Get()) {}

    bool Check(RUV::CLastErrorSetter& setter) const
    {
        if (!m_bConverted)
            SetApiError(setter, eVorlex_Error_IllegalArgument, g_szTextNotConverted);
        return m_bConverted;
    }
    unsigned short const* Get() const noexcept { return m_text.Get(); }

private:
    CTextHolder m_text;
    bool m_bConverted;
};

using TSettingsText = std::optional<TCApiText> TVorlexPdf_MetadataSettings::*;

size_t GetSettingsTextW(TVorlexPdf_MetadataSettings* pSettings, TSettingsText member, TVorlex_Char16* pBuffer,
                        size_t nBufferSize)
{
    RUV::CLastErrorSetter setter;
    if (!TypedHandle<TVorlexPdf_MetadataSettings>(pSettings)) {
        SetApiError(setter, eVorlex_Error_IllegalState);
        return 0;
    }
    std::optional<TCApiText> const& text = pSettings->*member;
    return text ? GetTextExact(text->data(), pBuffer, nBufferSize) : 0;
}

size_t GetSettingsTextA(TVorlexPdf_MetadataSettings* pSettings, TSettingsText member, char* pBuffer,
                        size_t nBufferSize)
{
    RUV::CLastErrorSetter setter;
    if (!TypedHandle<TVorlexPdf_MetadataSettings>(pSettings)) {
        SetApiError(setter, eVorlex_Error_IllegalState);
        return 0;
    }
    std::optional<TCApiText> const& text = pSettings->*member;
    if (!text)
        return 0;
    return GuardedCall(setter, size_t(0), [&] { return GetLocaleTextExact(text->data(), pBuffer, nBufferSize); });
}

int SetSettingsTextW(TVorlexPdf_MetadataSettings* pSettings, TSettingsText member, TVorlex_Char16 const* szText)
{
    RUV::CLastErrorSetter setter;
    if (!TypedHandle<TVorlexPdf_MetadataSettings>(pSettings)) {
        SetApiError(setter, eVorlex_Error_IllegalState);
        return 0;
    }
    return GuardedCall(setter, 0, [&] {
        std::optional<TCApiText>& text = pSettings->*member;
        if (!szText)
            text.reset();
        else if (text)
            *text = szText;
        else
            text.emplace(szText);
        return 1;
    });
}

int SetSettingsTextA(TVorlexPdf_MetadataSettings* pSettings, TSettingsText member, char const* szText)
{
    RUV::CLastErrorSetter setter;
    return GuardedCall(setter, 0, [&] {
        CArgumentText const text(szText);
        if (!text.Check(setter))
            return 0;
        int const bResult = SetSettingsTextW(pSettings, member, text.Get());
        setter.Propagate();
        return bResult;
    });
}

using TSettingsDate = std::optional<RUV::CDate> TVorlexPdf_MetadataSettings::*;

int GetSettingsDate(TVorlexPdf_MetadataSettings* pSettings, TSettingsDate member, TVorlexSys_Date* pDate)
{
    RUV::CLastErrorSetter setter;
    if (!TypedHandle<TVorlexPdf_MetadataSettings>(pSettings)) {
        SetApiError(setter, eVorlex_Error_IllegalState);
        return 0;
    }
    if (!pDate) {
        SetApiError(setter, eVorlex_Error_IllegalArgument);
        return 0;
    }
    std::optional<RUV::CDate> const& date = pSettings->*member;
    if (!date)
        return 0;
    *pDate = CApiDate(*date);
    return 1;
}

int SetSettingsDate(TVorlexPdf_MetadataSettings* pSettings, TSettingsDate member, TVorlexSys_Date const* pDate)
{
    RUV::CLastErrorSetter setter;
    if (!TypedHandle<TVorlexPdf_MetadataSettings>(pSettings)) {
        SetApiError(setter, eVorlex_Error_IllegalState);
        return 0;
    }
    std::optional<RUV::CDate>& date = pSettings->*member;
    if (!pDate) {
        date.reset();
        return 1;
    }
    CApiDate const value(*pDate);
    if (!value.GetDate().IsValid()) {
        SetApiError(setter, eVorlex_Error_IllegalArgument);
        return 0;
    }
    date = value.GetDate();
    return 1;
}

bool CheckEncryption(RUV::CLastErrorSetter& setter, TVorlexPdf_Encryption* pEncryption)
{
    if (TypedHandle<TVorlexPdf_Encryption>(pEncryption))
        return true;
    SetApiError(setter, eVorlex_Error_IllegalState, g_szInvalidEncryptionObject);
    return false;
}

// The getters of an encryption object's passwords into the caller's buffer.
size_t GetEncryptionPasswordW(TVorlexPdf_Encryption* pEncryption, TCApiText TVorlexPdf_Encryption::*member,
                              TVorlex_Char16* pBuffer, size_t nBufferSize)
{
    RUV::CLastErrorSetter setter;
    if (!CheckEncryption(setter, pEncryption))
        return 0;
    return GetTextExact((pEncryption->*member).data(), pBuffer, nBufferSize);
}

size_t GetEncryptionPasswordA(TVorlexPdf_Encryption* pEncryption, TCApiText TVorlexPdf_Encryption::*member,
                              char* pBuffer, size_t nBufferSize)
{
    RUV::CLastErrorSetter setter;
    if (!CheckEncryption(setter, pEncryption))
        return 0;
    return GuardedCall(setter, size_t(0),
                       [&] { return GetTextExactA(setter, (pEncryption->*member).data(), pBuffer, nBufferSize); });
}

bool CheckOutputOptions(RUV::CLastErrorSetter& setter, TVorlexPdf_OutputOptions* pOptions)
{
    if (TypedHandle<TVorlexPdf_OutputOptions>(pOptions))
        return true;
    SetApiError(setter, eVorlex_Error_IllegalState, g_szInvalidOutputOptions);
    return false;
}

// The getters of the output options' members: a new reference for the caller.
template <class T>
T* GetOutputOptionsMember(TVorlexPdf_OutputOptions* pOptions, RUV::CObjectPtr<T> TVorlexPdf_OutputOptions::*member)
{
    RUV::CLastErrorSetter setter;
    if (!CheckOutputOptions(setter, pOptions))
        return nullptr;
    T* const pValue = (pOptions->*member).get();
    if (pValue)
        pValue->AddRef();
    return pValue;
}

template <class T>
int SetOutputOptionsMember(TVorlexPdf_OutputOptions* pOptions, RUV::CObjectPtr<T> TVorlexPdf_OutputOptions::*member,
                           T* pValue)
{
    RUV::CLastErrorSetter setter;
    if (!CheckOutputOptions(setter, pOptions))
        return 0;
    if (pValue && !TypedHandle<T>(pValue)) {
        SetApiError(setter, eVorlex_Error_IllegalArgument);
        return 0;
    }
    // The pointer references the new object before it releases the old one.
    pOptions->*member = pValue;
    return 1;
}

} // namespace

extern "C" {

// ---------------------------------------------------------------------------
// Metadata settings

VORLEX_API TVorlexPdf_MetadataSettings* VorlexPdf_MetadataSettings_New(void)
{
    RUV::CLastErrorSetter setter;
    return GuardedCall(setter, static_cast<TVorlexPdf_MetadataSettings*>(nullptr), [&] {
        auto* const pSettings = new TVorlexPdf_MetadataSettings();
        pSettings->AddRef();
        return pSettings;
    });
}

#define VORLEX_SETTINGS_TEXT(NAME, MEMBER)                                                                        \
    VORLEX_API size_t VorlexPdf_MetadataSettings_Get##NAME##A(TVorlexPdf_MetadataSettings* pSettings,           \
                                                             char* pBuffer, size_t nBufferSize)                 \
    {                                                                                                           \
        return GetSettingsTextA(pSettings, &TVorlexPdf_MetadataSettings::MEMBER, pBuffer, nBufferSize);          \
    }                                                                                                           \
    VORLEX_API size_t VorlexPdf_MetadataSettings_Get##NAME##W(TVorlexPdf_MetadataSettings* pSettings,           \
                                                             TVorlex_Char16* pBuffer, size_t nBufferSize)       \
    {                                                                                                           \
        return GetSettingsTextW(pSettings, &TVorlexPdf_MetadataSettings::MEMBER, pBuffer, nBufferSize);          \
    }                                                                                                           \
    VORLEX_API int VorlexPdf_MetadataSettings_Set##NAME##A(TVorlexPdf_MetadataSettings* pSettings,              \
                                                          const char* szText)                                   \
    {                                                                                                           \
        return SetSettingsTextA(pSettings, &TVorlexPdf_MetadataSettings::MEMBER, szText);                        \
    }                                                                                                           \
    VORLEX_API int VorlexPdf_MetadataSettings_Set##NAME##W(TVorlexPdf_MetadataSettings* pSettings,              \
                                                          const TVorlex_Char16* szText)                         \
    {                                                                                                           \
        return SetSettingsTextW(pSettings, &TVorlexPdf_MetadataSettings::MEMBER, szText);                        \
    }

VORLEX_SETTINGS_TEXT(Title, m_title)
VORLEX_SETTINGS_TEXT(Author, m_author)
VORLEX_SETTINGS_TEXT(Subject, m_subject)
VORLEX_SETTINGS_TEXT(Keywords, m_keywords)
VORLEX_SETTINGS_TEXT(Creator, m_creator)
VORLEX_SETTINGS_TEXT(Producer, m_producer)

#undef VORLEX_SETTINGS_TEXT

VORLEX_API int VorlexPdf_MetadataSettings_GetCreationDate(TVorlexPdf_MetadataSettings* pSettings,
                                                         TVorlexSys_Date* pDate)
{
    CDocumentLock const lock(pSettings);
    return GetSettingsDate(pSettings, &TVorlexPdf_MetadataSettings::m_creationDate, pDate);
}

VORLEX_API int VorlexPdf_MetadataSettings_SetCreationDate(TVorlexPdf_MetadataSettings* pSettings,
                                                         const TVorlexSys_Date* pDate)
{
    CDocumentLock const lock(pSettings);
    return SetSettingsDate(pSettings, &TVorlexPdf_MetadataSettings::m_creationDate, pDate);
}

VORLEX_API int VorlexPdf_MetadataSettings_GetModificationDate(TVorlexPdf_MetadataSettings* pSettings,
                                                             TVorlexSys_Date* pDate)
{
    CDocumentLock const lock(pSettings);
    return GetSettingsDate(pSettings, &TVorlexPdf_MetadataSettings::m_modDate, pDate);
}

VORLEX_API int VorlexPdf_MetadataSettings_SetModificationDate(TVorlexPdf_MetadataSettings* pSettings,
                                                             const TVorlexSys_Date* pDate)
{
    CDocumentLock const lock(pSettings);
    return SetSettingsDate(pSettings, &TVorlexPdf_MetadataSettings::m_modDate, pDate);
}

// ---------------------------------------------------------------------------
// Encryption

VORLEX_API TVorlexPdf_Encryption* VorlexPdf_Encryption_NewW(const TVorlex_Char16* szUserPassword,
                                                            const TVorlex_Char16* szOwnerPassword,
                                                            TVorlexPdf_Permission iPermissions)
{
    RUV::CLastErrorSetter setter;
    return GuardedCall(setter, static_cast<TVorlexPdf_Encryption*>(nullptr), [&] {
        auto* const pEncryption = new TVorlexPdf_Encryption(szUserPassword, szOwnerPassword, iPermissions);
        pEncryption->AddRef();
        return pEncryption;
    });
}

VORLEX_API TVorlexPdf_Encryption* VorlexPdf_Encryption_NewA(const char* szUserPassword, const char* szOwnerPassword,
                                                            TVorlexPdf_Permission iPermissions)
{
    RUV::CLastErrorSetter setter;
    return GuardedCall(setter, static_cast<TVorlexPdf_Encryption*>(nullptr), [&] {
        CArgumentText const user(szUserPassword);
        CArgumentText const owner(szOwnerPassword);
        if (!user.Check(setter) || !owner.Check(setter))
            return static_cast<TVorlexPdf_Encryption*>(nullptr);
        TVorlexPdf_Encryption* const pEncryption = VorlexPdf_Encryption_NewW(user.Get(), owner.Get(), iPermissions);
        setter.Propagate();
        return pEncryption;
    });
}

VORLEX_API size_t VorlexPdf_Encryption_GetUserPasswordW(TVorlexPdf_Encryption* pEncryption,
                                                        TVorlex_Char16* pBuffer, size_t nBufferSize)
{
    CDocumentLock const lock(pEncryption);
    return GetEncryptionPasswordW(pEncryption, &TVorlexPdf_Encryption::m_userPassword, pBuffer, nBufferSize);
}

VORLEX_API size_t VorlexPdf_Encryption_GetUserPasswordA(TVorlexPdf_Encryption* pEncryption, char* pBuffer,
                                                        size_t nBufferSize)
{
    CDocumentLock const lock(pEncryption);
    return GetEncryptionPasswordA(pEncryption, &TVorlexPdf_Encryption::m_userPassword, pBuffer, nBufferSize);
}

VORLEX_API size_t VorlexPdf_Encryption_GetOwnerPasswordW(TVorlexPdf_Encryption* pEncryption,
                                                         TVorlex_Char16* pBuffer, size_t nBufferSize)
{
    CDocumentLock const lock(pEncryption);
    return GetEncryptionPasswordW(pEncryption, &TVorlexPdf_Encryption::m_ownerPassword, pBuffer, nBufferSize);
}

VORLEX_API size_t VorlexPdf_Encryption_GetOwnerPasswordA(TVorlexPdf_Encryption* pEncryption, char* pBuffer,
                                                         size_t nBufferSize)
{
    CDocumentLock const lock(pEncryption);
    return GetEncryptionPasswordA(pEncryption, &TVorlexPdf_Encryption::m_ownerPassword, pBuffer, nBufferSize);
}

VORLEX_API int VorlexPdf_Encryption_SetUserPasswordW(TVorlexPdf_Encryption* pEncryption,
                                                     const TVorlex_Char16* szUserPassword)
{
    CDocumentLock const lock(pEncryption);
    RUV::CLastErrorSetter setter;
    if (!CheckEncryption(setter, pEncryption))
        return 0;
    return GuardedCall(setter, 0, [&] {
        pEncryption->m_userPassword = szUserPassword;
        return 1;
    });
}

VORLEX_API int VorlexPdf_Encryption_SetUserPasswordA(TVorlexPdf_Encryption* pEncryption,
                                                     const char* szUserPassword)
{
    CDocumentLock const lock(pEncryption);
    RUV::CLastErrorSetter setter;
    return GuardedCall(setter, 0, [&] {
        CArgumentText const user(szUserPassword);
        if (!user.Check(setter))
            return 0;
        int const bResult = VorlexPdf_Encryption_SetUserPasswordW(pEncryption, user.Get());
        setter.Propagate();
        return bResult;
    });
}

VORLEX_API TVorlexPdf_Permission VorlexPdf_Encryption_GetPermissions(TVorlexPdf_Encryption* pEncryption)
{
    CDocumentLock const lock(pEncryption);
    RUV::CLastErrorSetter setter;
    if (!CheckEncryption(setter, pEncryption))
        return 0;
    return pEncryption->m_nPermissions;
}

VORLEX_API int VorlexPdf_Encryption_SetPermissionsW(TVorlexPdf_Encryption* pEncryption,
                                                    const TVorlex_Char16* szOwnerPassword,
                                                    TVorlexPdf_Permission iPermissions)
{
    CDocumentLock const lock(pEncryption);
    RUV::CLastErrorSetter setter;
    if (!CheckEncryption(setter, pEncryption))
        return 0;
    if (!szOwnerPassword || !*szOwnerPassword) {
        SetApiError(setter, eVorlex_Error_IllegalArgument, g_szOwnerNullOrEmpty);
        return 0;
    }
    if (pEncryption->m_userPassword == szOwnerPassword) {
        SetApiError(setter, eVorlex_Error_IllegalArgument, g_szOwnerSameAsUser);
        return 0;
    }
    return GuardedCall(setter, 0, [&] {
        pEncryption->m_ownerPassword = szOwnerPassword;
        pEncryption->m_nPermissions = iPermissions;
        return 1;
    });
}

VORLEX_API int VorlexPdf_Encryption_SetPermissionsA(TVorlexPdf_Encryption* pEncryption,
                                                    const char* szOwnerPassword, TVorlexPdf_Permission iPermissions)
{
    CDocumentLock const lock(pEncryption);
    RUV::CLastErrorSetter setter;
    return GuardedCall(setter, 0, [&] {
        CArgumentText const owner(szOwnerPassword);
        if (!owner.Check(setter))
            return 0;
        int const bResult = VorlexPdf_Encryption_SetPermissionsW(pEncryption, owner.Get(), iPermissions);
        setter.Propagate();
        return bResult;
    });
}

// ---------------------------------------------------------------------------
// Output options

VORLEX_API TVorlexPdf_OutputOptions* VorlexPdf_OutputOptions_New(void)
{
    RUV::CLastErrorSetter setter;
    return GuardedCall(setter, static_cast<TVorlexPdf_OutputOptions*>(nullptr), [&] {
        auto* const pOptions = new TVorlexPdf_OutputOptions();
        pOptions->AddRef();
        return pOptions;
    });
}

VORLEX_API TVorlexPdf_Encryption* VorlexPdf_OutputOptions_GetEncryption(TVorlexPdf_OutputOptions* pOptions)
{
    CDocumentLock const lock(pOptions);
    return GetOutputOptionsMember(pOptions, &TVorlexPdf_OutputOptions::m_pEncryption);
}

VORLEX_API int VorlexPdf_OutputOptions_SetEncryption(TVorlexPdf_OutputOptions* pOptions,
                                                     TVorlexPdf_Encryption* pEncryption)
{
    CDocumentLock const lock(pOptions);
    return SetOutputOptionsMember(pOptions, &TVorlexPdf_OutputOptions::m_pEncryption, pEncryption);
}

VORLEX_API TVorlexPdf_MetadataSettings* VorlexPdf_OutputOptions_GetMetadataSettings(
    TVorlexPdf_OutputOptions* pOptions)
{
    return GetOutputOptionsMember(pOptions, &TVorlexPdf_OutputOptions::m_pMetadataSettings);
}

VORLEX_API int VorlexPdf_OutputOptions_SetMetadataSettings(TVorlexPdf_OutputOptions* pOptions,
                                                           TVorlexPdf_MetadataSettings* pSettings)
{
    CDocumentLock const lock(pOptions);
    return SetOutputOptionsMember(pOptions, &TVorlexPdf_OutputOptions::m_pMetadataSettings, pSettings);
}

VORLEX_API TVorlexPdf_OutputOptionsType VorlexPdf_OutputOptions_GetType(TVorlexPdf_OutputOptions* pOptions)
{
    CDocumentLock const lock(pOptions);
    RUV::CLastErrorSetter setter;
    if (!CheckOutputOptions(setter, pOptions))
        return 0;
    return pOptions->GetType();
}

} // extern "C"

// ---------------------------------------------------------------------------
// Image documents

namespace {

char const g_szImageInvalidDocument[] = "The document object must be valid.";
char const g_szImageInvalidPageList[] = "The page list object must be valid.";
char const g_szImageInvalidPage[] = "The page object must be valid.";
char const g_szImageInvalidDocumentList[] = "The image document list object must be valid.";
char const g_szImageIndexOutOfBounds[] = "Index out of bounds.";

// Orientations 5 to 8 turn the image by 90 degrees: width and height trade places.
bool IsTurnedQuarter(TPDFOrientation orientation)
{
    return orientation >= 5 && orientation <= 8;
}

// The page selected on its document's codec, or null with the last error set (code 10
// and the handler's last message when the codec refuses the page).
PDF::CCodec* SelectImagePage(RUV::CLastErrorSetter& setter, TVorlexImage_Page* pPage)
{
    TVorlexImage_Document* const pDocument = pPage->GetDocument();
    PDF::CCodec* const pCodec = pDocument->GetCodec();
    if (!pCodec->SetPage(pPage->GetIndex() + 1)) {
        RUV::CAPIErrorHandler* const pHandler = pDocument->GetErrorHandler();
        setter.Set(new CAPIError(eVorlex_Error_Generic, pHandler ? pHandler->GetLastErrorMessage() : nullptr));
        return nullptr;
    }
    return pCodec;
}

} // namespace

extern "C" {

VORLEX_API TVorlexImage_Document* VorlexImage_Document_Open(const TVorlexSys_StreamDescriptor* pStreamDesc)
{
    RUV::CLastErrorSetter setter;
    if (!CheckOpenDescriptor(setter, pStreamDesc))
        return nullptr;
    return GuardedCall(setter, static_cast<TVorlexImage_Document*>(nullptr), [&]() -> TVorlexImage_Document* {
        TVorlexImage_Document* pDocument = nullptr;
        {
            // The adapter of a failed open is released inside this scope, before the
            // open's outcome is stored.
            TCApiByteStreamPtr const pStream(new CCAPIStreamAdapter(pStreamDesc));
            if (!pStream->IsValid()) {
                SetApiError(setter, eVorlex_Error_IllegalState, "The stream object must be valid.");
                return nullptr;
            }
            pDocument = __VorlexImage_Document_Open(pStream);
            setter.Propagate();
        }
        return pDocument;
    });
}

VORLEX_API TVorlexImage_DocumentType VorlexImage_Document_GetType(TVorlexImage_Document* pDocument)
{
    RUV::CLastErrorSetter setter;
    TVorlexImage_Document* const pObject = TypedHandle<TVorlexImage_Document>(pDocument);
    if (!pObject) {
        SetApiError(setter, eVorlex_Error_IllegalState, g_szImageInvalidDocument);
        return 0;
    }
    return pObject->GetType();
}

VORLEX_API int VorlexImage_Document_Close(TVorlexImage_Document* pDocument)
{
    return CloseApiHandle(pDocument) ? 1 : 0;
}

VORLEX_API TVorlexImage_Page* VorlexImage_SinglePageDocument_GetPage(TVorlexImage_SinglePageDocument* pDocument)
{
    RUV::CLastErrorSetter setter;
    TVorlexImage_SinglePageDocument* const pObject = TypedHandle<TVorlexImage_SinglePageDocument>(pDocument);
    if (!pObject) {
        SetApiError(setter, eVorlex_Error_IllegalState, g_szImageInvalidDocument);
        return nullptr;
    }
    return GuardedCall(setter, static_cast<TVorlexImage_Page*>(nullptr), [&] {
        auto* const pPage = new TVorlexImage_Page(pObject, 0);
        pPage->AddRef();
        return pPage;
    });
}

VORLEX_API TVorlexImage_PageList* VorlexImage_MultiPageDocument_GetPages(TVorlexImage_MultiPageDocument* pDocument)
{
    RUV::CLastErrorSetter setter;
    TVorlexImage_MultiPageDocument* const pObject = TypedHandle<TVorlexImage_MultiPageDocument>(pDocument);
    if (!pObject) {
        SetApiError(setter, eVorlex_Error_IllegalState, g_szImageInvalidDocument);
        return nullptr;
    }
    return GuardedCall(setter, static_cast<TVorlexImage_PageList*>(nullptr), [&] {
        auto* const pList = new TVorlexImage_PageList(pObject);
        pList->AddRef();
        return pList;
    });
}

VORLEX_API int VorlexImage_PageList_GetCount(TVorlexImage_PageList* pList)
{
    RUV::CLastErrorSetter setter;
    TVorlexImage_PageList* const pObject = TypedHandle<TVorlexImage_PageList>(pList);
    if (!pObject) {
        SetApiError(setter, eVorlex_Error_IllegalState, g_szImageInvalidPageList);
        return -1;
    }
    return pObject->GetCount();
}

VORLEX_API TVorlexImage_Page* VorlexImage_PageList_Get(TVorlexImage_PageList* pList, int iIndex)
{
    RUV::CLastErrorSetter setter;
    TVorlexImage_PageList* const pObject = TypedHandle<TVorlexImage_PageList>(pList);
    if (!pObject) {
        SetApiError(setter, eVorlex_Error_IllegalState, g_szImageInvalidPageList);
        return nullptr;
    }
    if (iIndex < 0 || iIndex >= pObject->GetCount()) {
        SetApiError(setter, eVorlex_Error_IllegalArgument, g_szImageIndexOutOfBounds);
        return nullptr;
    }
    return GuardedCall(setter, static_cast<TVorlexImage_Page*>(nullptr), [&] {
        // The page belongs to the document, not to the list.
        auto* const pPage = new TVorlexImage_Page(pObject->GetDocument(), iIndex);
        pPage->AddRef();
        return pPage;
    });
}

VORLEX_API int VorlexImage_Page_GetSize(TVorlexImage_Page* pPage, TVorlexGeomInt_Size* pSize)
{
    RUV::CLastErrorSetter setter;
    TVorlexImage_Page* const pObject = TypedHandle<TVorlexImage_Page>(pPage);
    if (!pObject) {
        SetApiError(setter, eVorlex_Error_IllegalState, g_szImageInvalidPage);
        return 0;
    }
    if (!pSize) {
        SetApiError(setter, eVorlex_Error_IllegalArgument);
        return 0;
    }
    return GuardedCall(setter, 0, [&] {
        PDF::CCodec* const pCodec = SelectImagePage(setter, pObject);
        if (!pCodec)
            return 0;
        bool const bTurned = IsTurnedQuarter(pCodec->m_eOrientation);
        pSize->iWidth = bTurned ? pCodec->GetHeight() : pCodec->GetWidth();
        pSize->iHeight = bTurned ? pCodec->GetWidth() : pCodec->GetHeight();
        return 1;
    });
}

VORLEX_API int VorlexImage_Page_GetResolution(TVorlexImage_Page* pPage, TVorlexGeomUnits_Resolution* pResolution)
{
    RUV::CLastErrorSetter setter;
    TVorlexImage_Page* const pObject = TypedHandle<TVorlexImage_Page>(pPage);
    if (!pObject) {
        SetApiError(setter, eVorlex_Error_IllegalState, g_szImageInvalidPage);
        return 0;
    }
    if (!pResolution) {
        SetApiError(setter, eVorlex_Error_IllegalArgument);
        return 0;
    }
    return GuardedCall(setter, 0, [&] {
        PDF::CCodec* const pCodec = SelectImagePage(setter, pObject);
        if (!pCodec)
            return 0;
        double const dX = pCodec->GetXDPI();
        double const dY = pCodec->GetYDPI();
        // A file that states no resolution is no failure.
        if (!(dX > 0 && dY > 0))
            return 0;
        bool const bTurned = IsTurnedQuarter(pCodec->m_eOrientation);
        pResolution->dXDpi = bTurned ? dY : dX;
        pResolution->dYDpi = bTurned ? dX : dY;
        return 1;
    });
}

VORLEX_API TVorlexImage_DocumentList* VorlexImage_DocumentList_New(void)
{
    RUV::CLastErrorSetter setter;
    return GuardedCall(setter, static_cast<TVorlexImage_DocumentList*>(nullptr), [&] {
        auto* const pList = new TVorlexImage_DocumentList();
        pList->AddRef();
        return pList;
    });
}

VORLEX_API int VorlexImage_DocumentList_GetCount(TVorlexImage_DocumentList* pList)
{
    RUV::CLastErrorSetter setter;
    TVorlexImage_DocumentList* const pObject = TypedHandle<TVorlexImage_DocumentList>(pList);
    if (!pObject) {
        SetApiError(setter, eVorlex_Error_IllegalState, g_szImageInvalidDocumentList);
        return 0;
    }
    return pObject->m_documents.size();
}

VORLEX_API TVorlexImage_Document* VorlexImage_DocumentList_Get(TVorlexImage_DocumentList* pList, int iIndex)
{
    RUV::CLastErrorSetter setter;
    TVorlexImage_DocumentList* const pObject = TypedHandle<TVorlexImage_DocumentList>(pList);
    if (!pObject) {
        SetApiError(setter, eVorlex_Error_IllegalState, g_szImageInvalidDocumentList);
        return nullptr;
    }
    if (iIndex < 0 || iIndex >= pObject->m_documents.size()) {
        SetApiError(setter, eVorlex_Error_IllegalArgument, g_szImageIndexOutOfBounds);
        return nullptr;
    }
    RUV::IObject* const pElement = pObject->m_documents[iIndex];
    if (!RUV::IsObjectAddress(pElement))
        return nullptr;
    auto* const pDocument = dynamic_cast<TVorlexImage_Document*>(pElement);
    if (!pDocument)
        return nullptr;
    pDocument->AddRef();
    return pDocument;
}

VORLEX_API int VorlexImage_DocumentList_Add(TVorlexImage_DocumentList* pList, TVorlexImage_Document* pDocument)
{
    RUV::CLastErrorSetter setter;
    TVorlexImage_DocumentList* const pObject = TypedHandle<TVorlexImage_DocumentList>(pList);
    if (!pObject) {
        SetApiError(setter, eVorlex_Error_IllegalState, g_szImageInvalidDocumentList);
        return 0;
    }
    return GuardedCall(setter, 0, [&] {
        // Not checked: a null handle, or one below 4096, is an empty element.
        // A handle of another type stays what it is; Get gives null for it.
        CApiObject* const pElement = RUV::IsObjectAddress(pDocument) ? HandleObject(pDocument) : nullptr;
        pObject->m_documents.Add(pElement);
        return 1;
    });
}

} // extern "C"
