// The PDF document handle, its metadata handle, the open template and the shared close
// body of the C API.
#include "vorlex_c_impl.h"

#include "frame/capi_guard.h"
#include "sign/vorlex_sign_c_handles.h"

#include <rudadu/document/pdfdoc.h>
#include <rudadu/document/pdfmetadata.h>
#include <rudadu/document/pdfvaluetypes.h>
#include <rudadu/image/pdfcodec.h>
#include <rudadu/image/pdfcodectiff.h>
#include <rudadu/signature/pdfsignaturefield.h>
#include <rudadu/syntax/pdffile.h>
#include <rudadu/syntax/pdfstandardsecurity.h>

#include <duzuru/core/ruvbufferedstream.h>
#include <duzuru/core/ruvcompoundstream.h>
#include <duzuru/core/ruvcrtl.h>
#include <duzuru/core/ruvhash.h>
#include <duzuru/core/ruvlog.h>
#include <duzuru/core/ruvmessages.h>

#include <cstring>
#include <memory>
#include <string>

// ---------------------------------------------------------------------------
// The document's error handler

CDocumentErrorHandler::CDocumentErrorHandler() : m_lastSevereCode(0), m_pLastSevere(nullptr), m_szSevereMessage{}
{
    // Warnings are recorded as well as errors.
    SetReportingLevel(eReportWarnings);
}

// The clone kept in m_pLastSevere belongs to the handler, so it is freed here.
CDocumentErrorHandler::~CDocumentErrorHandler()
{
    delete m_pLastSevere;
}

// Errors and warnings both arrive here. Only a report of error level replaces the kept copy and
// m_lastSevereCode, while the base class handles each report whatever its level. So an error
// followed by a warning still leaves the error's code and text behind.
void CDocumentErrorHandler::OnReportError(RUV::CContextError* pError)
{
    if (pError && RUV::GetEffectiveCodeLevel(pError->GetCode()) == RUV::eErrorLevelError) {
        // The report is cloned because the caller's object may not outlive this call. The clone is
        // made before the old one is deleted, so a throwing Clone leaves the former state whole.
        RUV::IError* pCopy = pError->Clone();
        delete m_pLastSevere;
        m_pLastSevere = pCopy;
        m_lastSevereCode = pError->GetCode();
    }
    RUV::CAPIErrorHandler::OnReportError(pError);
}

// Tries the kept error's own formatted text first and falls back to the message table entry for
// its code. The result points into a member buffer: it is overwritten by the next call and dies
// with the handler, so callers turn it into their own string or error object at once.
unsigned short const* CDocumentErrorHandler::GetLastErrorSeverityMessage()
{
    // Clearing the whole buffer keeps text of an earlier call from showing through when a lookup
    // fails.
    std::memset(m_szSevereMessage, 0, sizeof(m_szSevereMessage));
    if (m_pLastSevere && m_pLastSevere->FormatMessage(m_szSevereMessage, 512) != 0 && m_szSevereMessage[0] != 0) {
        // Index 511 is the last of the 512 characters offered to the formatter, so a text that
        // fills the buffer still ends.
        m_szSevereMessage[511] = 0;
        return m_szSevereMessage;
    }
    // No error is no message (the text of code 0 is the text of success), and a
    // template whose placeholders stay unfilled is none either.
    if (m_lastSevereCode == 0 || !GetMessage(m_lastSevereCode, m_szSevereMessage, 512) || m_szSevereMessage[0] == 0)
        return nullptr;
    m_szSevereMessage[511] = 0;
    // Table text is a raw template here, with no arguments to fill it. A text holding "%d" or "%s"
    // is therefore dropped, and the caller gets null and uses the default text of its code.
    for (unsigned short const* p = m_szSevereMessage; *p; ++p) {
        if (*p == '%')
            return nullptr;
    }
    return m_szSevereMessage;
}

// ---------------------------------------------------------------------------
// Documents

namespace {

std::string ToLocal(unsigned short const* szText)
{
    return LocaleText(szText);
}

// The open's own table: the codes that tell a caller what to do about a failed open.
TVorlex_ErrorCode MapOpenFailure(TPDFErrorCode code)
{
    switch (code) {
    case 0x80410101u: // the file couldn't be opened
    case 0x80410104u: // no file header
    case 0x8041010Eu: // no usable trailer
        return eVorlex_Error_Corrupt;
    case 0x80410112u: // wrong password
        return eVorlex_Error_Password;
    case 0x8041011Bu: // an inconsistent standard security handler
        return eVorlex_Error_Corrupt;
    case 0x80410118u: // proprietary security handler
    case 0x80410119u: // security algorithm not implemented
    case 0x8041011Du: // unknown filter of a wrapper's payload
        return eVorlex_Error_UnsupportedFeature;
    // Code 0, which MakeOpenFailureError passes when nothing was reported, ends here too.
    default:
        return eVorlex_Error_Generic;
    }
}

// The closing full stop matters: the open cuts off exactly one character when it appends a cause.
char const g_szNoPages[] = "The document is corrupt and has no pages.";
char const g_szInvalidStream[] = "The stream object must be valid.";

} // namespace

TVorlexPdf_Document::TVorlexPdf_Document(TCApiByteStreamPtr const& pStream) : m_pInputStream(pStream) {}

// A handle released without an explicit close is closed here, while its members still exist.
TVorlexPdf_Document::~TVorlexPdf_Document()
{
    DoClose();
}

// DoClose drops m_pInputDocument, so a closed document is invalid from then on.
bool TVorlexPdf_Document::OnIsValid() const
{
    return m_pInputDocument.IsValid() && m_pInputDocument->IsOpen();
}

// Runs from an explicit close and again from the destructor. Each step leaves its member null, so
// a second run finds nothing to do and returns true. A failed close is reported, but the rest is
// still released.
bool TVorlexPdf_Document::DoClose()
{
    RUV::CLastErrorSetter setter;
    // The cached list goes first, since its field handles refer to objects loaded from the input
    // document.
    m_pSignatureFields = nullptr;
    bool bFailed = false;
    if (m_pInputDocument && m_pInputDocument->IsOpen()) {
        if (!m_pInputDocument->Close()) {
            bFailed = true;
            // The handler's text goes into the error here, right after the failed Close, before
            // releasing the document can report anything further.
            setter.Set(new CAPIError(eVorlex_Error_IO, m_errorHandler.GetLastErrorMessage()));
        }
    }
    // Released while the plug is still connected, so errors reported during the release still
    // reach the handler.
    m_pInputDocument = nullptr;
    if (m_pPlug) {
        // Whatever still holds parts of the document no longer reaches this handler.
        m_pPlug->Plug(nullptr);
        m_pPlug = nullptr;
    }
    // The handler is a member of this object and outlives the plug, so its last code and text can
    // still be read after the disconnect.
    if (bFailed) {
        unsigned int const nCode = m_errorHandler.GetLastCode();
        std::string const message = ToLocal(m_errorHandler.GetLastErrorMessage());
        RUV_LOG_ERROR("Error {:#08X} closing document: {}", nCode, message);
    }
    // The stream goes last because the input document was opened on it.
    m_pInputStream = nullptr;
    return !bFailed;
}

// Gives out a second stream object on the same input, so a reader does not work on the one the
// open document uses. A closed document yields an empty pointer, which callers must test.
TCApiByteStreamPtr TVorlexPdf_Document::GetInputStreamDuplicate() const
{
    if (!m_pInputStream)
        return TCApiByteStreamPtr();
    // A duplicate comes with no reference; the pointer takes the first.
    return TCApiByteStreamPtr(m_pInputStream->Duplicate());
}

namespace {

// The permission bits of the standard security handler, as a revision 2 file means them
// too: there "annotations" covers filling in forms and "modify" covers assembling.
struct SRights {
    // All rights start as granted, which is the answer for an owner or an unencrypted file.
    // RightsOf overwrites them only for restricted documents.
    bool bModify = true;
    bool bCopy = true;
    bool bAnnotate = true;
    bool bFillForms = true;
    bool bAssemble = true;
};

// Turns the permission value of the security handler into single flags. DeniedUse decides from
// these flags alone.
SRights RightsOf(TVorlexPdf_Document const& document)
{
    SRights rights;
    if (IsOpenedAsOwner(document))
        return rights;
    // The input document and its file cannot be null here: IsOpenedAsOwner returns true when
    // either is missing, and that case has already returned.
    auto const* const pHandler =
        dynamic_cast<PDF::CStandardSecurityHandler const*>(document.GetInputDocument()->GetFile()->GetHandler());
    // An encrypted file without a standard handler was not opened at all; nothing is
    // granted that cannot be read.
    int const nP = pHandler ? pHandler->GetP() : 0;
    // Revision 2 has no separate bits for forms and assembling, so those rights are taken from the
    // wider ones. With the Annotate bit set and the FillForms bit clear, revision 2 gives
    // bFillForms true and revision 3 gives false.
    bool const bRevision2 = pHandler && pHandler->GetR() <= 2;
    rights.bModify = (nP & eVorlexPdf_Permission_Modify) != 0;
    rights.bCopy = (nP & eVorlexPdf_Permission_Copy) != 0;
    rights.bAnnotate = (nP & eVorlexPdf_Permission_Annotate) != 0;
    rights.bFillForms = bRevision2 ? rights.bAnnotate : (nP & eVorlexPdf_Permission_FillForms) != 0;
    rights.bAssemble = bRevision2 ? rights.bModify : (nP & eVorlexPdf_Permission_Assemble) != 0;
    return rights;
}

} // namespace

// Means "no restrictions apply" rather than "an owner password was typed": a missing input
// document and an unencrypted file also give true. An encrypted file gives true only if its
// standard handler accepted the owner password; with another kind of handler the answer is false.
bool IsOpenedAsOwner(TVorlexPdf_Document const& document)
{
    PDF::TBX::CInputDocument* const pInput = document.GetInputDocument();
    PDF::CFile* const pFile = pInput ? pInput->GetFile() : nullptr;
    if (!pFile || !pFile->IsEncrypted())
        return true;
    auto const* const pHandler = dynamic_cast<PDF::CStandardSecurityHandler const*>(pFile->GetHandler());
    return pHandler && pHandler->IsOwnerAuthenticated();
}

// Returns null when the use is allowed, otherwise a static text that gives the reason and must not
// be freed.
char const* DeniedUse(TVorlexPdf_Document const& document, TDocumentUse use)
{
    if (IsOpenedAsOwner(document))
        return nullptr;
    SRights const rights = RightsOf(document);
    char const* szMessage = nullptr;
    switch (use) {
    // Either right is enough for signing. A file that allows annotations but not form filling
    // passes.
    case TDocumentUse::eSign:
        if (!rights.bFillForms && !rights.bAnnotate)
            szMessage = "The document was opened without the owner password and its permissions allow neither "
                        "filling in form fields and signing nor modifying annotations.";
        break;
    // Either right is enough here as well: with Modify granted and Assemble refused, the result is
    // null and the use goes ahead.
    case TDocumentUse::eAssemble:
        if (!rights.bAssemble && !rights.bModify)
            szMessage = "The document was opened without the owner password and its permissions allow neither "
                        "assembling the document nor modifying its contents.";
        break;
    case TDocumentUse::eModify:
        if (!rights.bModify)
            szMessage = "The document was opened without the owner password and its permissions do not allow "
                        "modifying its contents.";
        break;
    case TDocumentUse::eCopyText:
        if (!rights.bCopy)
            szMessage = "The document was opened without the owner password and its permissions do not allow "
                        "copying its text.";
        break;
    }
    return szMessage;
}

// True only for a document opened under restrictions, when the caller supplies no encryption and
// the output format permits it. An unencrypted input gives false because it counts as opened by
// its owner, and so does an input opened with the owner password.
bool KeepsEncryption(TVorlexPdf_Document const& document, bool bEncryptionGiven, bool bFormatForbidsEncryption)
{
    return !bEncryptionGiven && !bFormatForbidsEncryption && !IsOpenedAsOwner(document);
}

// Builds a new error object for a failed open; the open passes it on to its last-error setter. The
// handler must still be alive, since the texts lie in its buffers.
CAPIError* MakeOpenFailureError(CDocumentErrorHandler& handler)
{
    // The error that made the open fail decides, not a warning reported after it.
    TPDFErrorCode code = handler.GetLastErrorSeverityCode();
    unsigned short const* szMessage = nullptr;
    // Three stages: the last real error, then whatever was reported last (a warning, for
    // instance), then code 0 with a null text. Code and text are taken from the same stage so that
    // they describe the same event.
    if (code != 0) {
        szMessage = handler.GetLastErrorSeverityMessage();
    } else if ((code = handler.GetLastCode()) != 0) {
        szMessage = handler.GetLastErrorMessage();
    }
    // Nothing reported: the code's default text, not the text of success.
    return new CAPIError(MapOpenFailure(code), szMessage);
}

namespace {

// Declared without a general body on purpose of use: just the specializations below exist, so
// opening with another handle type does not build.
template <class T>
T* NewDocumentHandle(TCApiByteStreamPtr const& pStream);

template <>
TVorlexPdf_Document* NewDocumentHandle<TVorlexPdf_Document>(TCApiByteStreamPtr const& pStream)
{
    return new TVorlexPdf_Document(pStream);
}

// The signing actions' prepared documents open through the same template.
template <>
TVorlexSign_PreparedDocument* NewDocumentHandle<TVorlexSign_PreparedDocument>(TCApiByteStreamPtr const& pStream)
{
    return new TVorlexSign_PreparedDocument(pStream);
}

} // namespace

// Opens the stream as a handle of type T and returns it with one reference owned by the caller,
// which CloseApiHandle gives back. On failure the result is null and the last error tells why. The
// stream is checked first, then the file is opened, then a document without pages is refused.
template <class T>
T* __VorlexPdf_Document_Open(TCApiByteStreamPtr const& pStream, PDF::CTextString const& password)
{
    // Declared before the handle so that the open's outcome is stored after a failed
    // handle's destruction (which closes it and sets a last error of its own).
    RUV::CLastErrorSetter setter;
    return GuardedCall(setter, static_cast<T*>(nullptr), [&]() -> T* {
        if (!pStream.IsValid()) {
            SetApiError(setter, eVorlex_Error_IllegalState, g_szInvalidStream);
            return nullptr;
        }
        // The smart pointer owns the handle from here on, so each early return below destroys it
        // and thereby closes what was opened.
        RUV::CObjectPtr<T> pHandle(NewDocumentHandle<T>(pStream));
        pHandle->m_password = password;
        // The input document gets the plug and not the handler itself. That lets DoClose cut the
        // connection even if something else still holds the plug.
        pHandle->m_pPlug = new RUV::CErrorContextPlug(&pHandle->m_errorHandler);
        pHandle->m_pInputDocument = new PDF::TBX::CInputDocument(pHandle->m_pPlug.get());
        // The error is built before the return, because the handler it reads from is part of the
        // handle that the return destroys.
        if (!pHandle->m_pInputDocument->Open(pStream.get(), nullptr, password, false, true)) {
            setter.Set(MakeOpenFailureError(pHandle->m_errorHandler));
            return nullptr;
        }
        // Open can succeed on a damaged file that yields no pages. Such a file is reported as
        // corrupt rather than handed out as an empty document.
        if (pHandle->m_pInputDocument->GetPageCount() == 0) {
            // The last error met on the way names why nothing could be read (an object
            // stream refused, a damaged table).
            unsigned short const* const szCause = pHandle->m_errorHandler.GetLastErrorSeverityMessage();
            std::string const cause = szCause && szCause[0] ? ToLocal(szCause) : std::string();
            // sizeof counts 42 bytes: 41 characters and the terminator. Taking off 2 leaves 40
            // characters and drops the full stop, so the result reads "The document is corrupt and
            // has no pages: " plus the cause. Without a cause the sentence stays whole.
            std::string const message =
                cause.empty() ? std::string(g_szNoPages) : std::string(g_szNoPages, sizeof(g_szNoPages) - 2) + ": " + cause;
            SetApiError(setter, eVorlex_Error_Corrupt, message.c_str());
            return nullptr;
        }
        // This reference is the caller's. The smart pointer drops its own when the lambda ends,
        // and without this one the returned handle would already be destroyed.
        pHandle->AddRef();
        return pHandle.get();
    });
}

// The template body lives in this source file, so other sources can link only to the types
// instantiated here.
template TVorlexPdf_Document* __VorlexPdf_Document_Open<TVorlexPdf_Document>(TCApiByteStreamPtr const&,
                                                                             PDF::CTextString const&);
template TVorlexSign_PreparedDocument* __VorlexPdf_Document_Open<TVorlexSign_PreparedDocument>(
    TCApiByteStreamPtr const&, PDF::CTextString const&);

// Shared body of the C close functions: checks the address, closes the object, takes over the
// close's error and gives back the caller's reference. The handle is used up even when the close
// reports failure, so a caller must not close it a second time.
bool CloseApiHandle(CApiObject* pHandle)
{
    RUV::CLastErrorSetter setter;
    // Tested before the pointer is used in any way. On failure nothing is closed or released.
    if (!RUV::IsObjectAddress(pHandle)) {
        SetApiError(setter, eVorlex_Error_IllegalArgument);
        return false;
    }
    return GuardedCall(setter, false, [&] {
        // A parent holding the last reference could free the handle inside Close.
        RUV::CObjectPtr<CApiObject> const pKeep(pHandle);
        // A close that reports nothing succeeded: the error of an earlier call must not
        // stand as its outcome.
        RUV::IError::s_lastError.Replace(new RUV::CError(0));
        // The return value and the last error are carried separately: bClosed becomes the result,
        // and the error object is picked up just below.
        bool const bClosed = pHandle->Close();
        // The close's own outcome is the function's outcome.
        RUV::IError* pCloseError = RUV::IError::s_lastError.Take();
        // The setter stores the taken error again when the function ends, after the release and
        // the cleanup, so errors set by those steps do not replace the outcome of the close.
        setter.Set(pCloseError);
        // Gives back the reference that the open handed out. pKeep still holds another, so the
        // object lives at least until the lambda ends.
        pHandle->Release();
        RUV::CAPIObject::ScheduleCleanup();
        return bClosed;
    });
}

// ---------------------------------------------------------------------------
// Metadata

TVorlexPdf_Metadata::TVorlexPdf_Metadata(TVorlexPdf_Document* pDocument, PDF::CMetadata* pMetadata)
    : CApiObject(pDocument), m_pMetadata(pMetadata)
{
}

// The metadata reference is dropped before the children are cut off from this parent.
TVorlexPdf_Metadata::~TVorlexPdf_Metadata()
{
    m_pMetadata = nullptr;
    DisconnectChildren();
}

// Dropping the reference is the whole close: OnIsValid tests this pointer, and there is nothing
// that could fail.
bool TVorlexPdf_Metadata::DoClose()
{
    m_pMetadata = nullptr;
    return true;
}

// Two handles are equal when they share the same metadata object; contents are not compared. A
// closed handle holds null and equals nothing, not even another closed one.
bool TVorlexPdf_Metadata::OnEquals(TVorlexPdf_Metadata* pOther)
{
    return pOther && m_pMetadata && pOther->m_pMetadata.get() == m_pMetadata.get();
}

bool TVorlexPdf_Metadata::OnIsValid() const
{
    return m_pMetadata.get() != nullptr;
}

// ---------------------------------------------------------------------------
// Signature field lists and revisions

TVorlexPdf_SignatureFieldList::TVorlexPdf_SignatureFieldList(TVorlexPdf_Document* pDocument) : CApiObject(pDocument)
{
}

TVorlexPdf_SignatureFieldList::~TVorlexPdf_SignatureFieldList()
{
    m_fields.Clear();
    DisconnectChildren();
}

// Lets go of the list's own references to the field handles.
bool TVorlexPdf_SignatureFieldList::DoClose()
{
    m_fields.Clear();
    return true;
}

// The cast relies on the constructor, which accepts nothing but a document as parent. The result
// can be null, so callers test it.
TVorlexPdf_Document* TVorlexPdf_SignatureFieldList::GetDocument() const noexcept
{
    return static_cast<TVorlexPdf_Document*>(GetParent());
}

// Validity follows the document and not the entries, since an empty list is the normal answer for
// a document without signature fields.
bool TVorlexPdf_SignatureFieldList::OnIsValid() const
{
    TVorlexPdf_Document* const pDocument = GetDocument();
    return pDocument && pDocument->IsValid();
}

TVorlexPdf_Revision::TVorlexPdf_Revision(TVorlexPdf_Document* pDocument, int32_t nIndex)
    : CApiObject(pDocument), m_nIndex(nIndex)
{
}

TVorlexPdf_Revision::~TVorlexPdf_Revision()
{
    DisconnectChildren();
}

// Index -1 marks the closed state. It takes part in the hash and in the comparison, so a closed
// handle no longer matches an open one for the same revision.
bool TVorlexPdf_Revision::DoClose()
{
    m_nIndex = -1;
    return true;
}

TVorlexPdf_Document* TVorlexPdf_Revision::GetDocument() const noexcept
{
    return static_cast<TVorlexPdf_Document*>(GetParent());
}

// Hashes the address of the document handle, not the file's contents. The value therefore has a
// meaning only within the running process and must not be stored.
int32_t TVorlexPdf_Revision::GetHashCode()
{
    TVorlexPdf_Document* const pDocument = GetDocument();
    RUV::CHashCRC32 crc;
    crc.BeginHash();
    crc.ContinueHash(&pDocument, sizeof(pDocument));
    crc.ContinueHash(&m_nIndex, sizeof(m_nIndex));
    return static_cast<int32_t>(crc.GetValue());
}

// The index is compared first because it is cheap. Without a document on both sides there is
// nothing to relate the index to, and the answer is false.
bool TVorlexPdf_Revision::OnEquals(TVorlexPdf_Revision* pOther)
{
    if (!pOther || pOther->m_nIndex != m_nIndex)
        return false;
    TVorlexPdf_Document* const pDocument = GetDocument();
    TVorlexPdf_Document* const pOtherDocument = pOther->GetDocument();
    return pDocument && pOtherDocument && pDocument->Equals(pOtherDocument);
}

// PDF updates are appended to the file, so an older revision is simply its first bytes. With a
// revision end of 5000 in a file of 12000 bytes, the result is a stream over bytes 0 to 4999. A
// closed document or an unknown revision gives an empty pointer and an illegal-state error.
TCApiByteStreamPtr TVorlexPdf_Revision::GetStream()
{
    RUV::CLastErrorSetter setter;
    TVorlexPdf_Document* const pDocument = GetDocument();
    // The view is laid over a duplicate, which keeps the stream of the open document out of the
    // reader's hands.
    TCApiByteStreamPtr const pInput = pDocument ? pDocument->GetInputStreamDuplicate() : TCApiByteStreamPtr();
    if (!pInput.IsValid()) {
        SetApiError(setter, eVorlex_Error_IllegalState, "Unable to read data of input document.");
        return TCApiByteStreamPtr();
    }
    // pDocument needs no further test: without a document pInput would be empty and the method
    // would have returned.
    PDF::TBX::CInputDocument* const pInputDocument = pDocument->GetInputDocument();
    PDF::CFile* const pFile = pInputDocument ? pInputDocument->GetFile() : nullptr;
    long long const* pEnd = pFile ? pFile->GetRevision(m_nIndex) : nullptr;
    // A null end means the file has no such revision. An end beyond the stream's length is
    // refused, while an end equal to it is fine and covers the whole file.
    if (!pEnd || pInput->GetLength() < *pEnd) {
        SetApiError(setter, eVorlex_Error_IllegalState, "Unable to retrieve document revision data.");
        return TCApiByteStreamPtr();
    }
    return TCApiByteStreamPtr(new RUV::CEmbeddedStream(pInput.get(), 0, *pEnd));
}

// ---------------------------------------------------------------------------
// Signature fields

TVorlexPdf_SignatureField::TVorlexPdf_SignatureField(TVorlexPdf_Document* pDocument,
                                                     PDF::PDFSIG::CSignatureField* pField)
    : CApiObject(pDocument), m_pField(pField)
{
}

TVorlexPdf_SignatureField::~TVorlexPdf_SignatureField()
{
    m_pField = nullptr;
    DisconnectChildren();
}

// After this the handle is invalid and GetHashCode works on a null address.
bool TVorlexPdf_SignatureField::DoClose()
{
    m_pField = nullptr;
    return true;
}

// Built from the field's address, the same thing OnEquals compares, so equal open handles have
// equal hashes.
int32_t TVorlexPdf_SignatureField::GetHashCode()
{
    return HashAddress(m_pField.get());
}

// The call is turned round: the other object's type selects the implementation and the type of
// this selects the overload. The handle test comes first because pOther is about to be called.
bool TVorlexPdf_SignatureField::Equals(CApiObject* pOther)
{
    return IsValidHandle(pOther) && pOther->OnEquals(this);
}

// Two handles are equal when they wrap the same field object. Closed handles hold null and compare
// as unequal.
bool TVorlexPdf_SignatureField::OnEquals(TVorlexPdf_SignatureField* pOther)
{
    return pOther && m_pField && pOther->m_pField.get() == m_pField.get();
}

TVorlexPdf_Document* TVorlexPdf_SignatureField::GetDocument() const noexcept
{
    return static_cast<TVorlexPdf_Document*>(GetParent());
}

// Needs both an open document and a field: closing either one makes the handle invalid.
bool TVorlexPdf_SignatureField::OnIsValid() const
{
    TVorlexPdf_Document* const pDocument = GetDocument();
    return pDocument && pDocument->IsValid() && m_pField.get() != nullptr;
}

TVorlexPdf_UnsignedSignatureField::TVorlexPdf_UnsignedSignatureField(TVorlexPdf_Document* pDocument,
                                                                     PDF::PDFSIG::CSignatureField* pField)
    : TVorlexPdf_SignatureField(pDocument, pField)
{
}

TVorlexPdf_UnsignedSignatureField::~TVorlexPdf_UnsignedSignatureField() = default;

TVorlexPdf_SignedSignatureField::TVorlexPdf_SignedSignatureField(TVorlexPdf_Document* pDocument,
                                                                 PDF::PDFSIG::CSignedSignatureField* pField)
    : TVorlexPdf_SignatureField(pDocument, pField)
{
}

TVorlexPdf_SignedSignatureField::~TVorlexPdf_SignedSignatureField() = default;

// The cast is unchecked and rests on the constructors of this class and its subclasses, which take
// only signed fields. On a closed handle the result is null.
PDF::PDFSIG::CSignedSignatureField* TVorlexPdf_SignedSignatureField::GetSignature() const noexcept
{
    return static_cast<PDF::PDFSIG::CSignedSignatureField*>(m_pField.get());
}

TVorlexPdf_Signature::TVorlexPdf_Signature(TVorlexPdf_Document* pDocument, PDF::PDFSIG::CSignature* pSignature)
    : TVorlexPdf_SignedSignatureField(pDocument, pSignature)
{
}

TVorlexPdf_Signature::~TVorlexPdf_Signature() = default;

// Narrows the result of the base class version. This holds because the constructor accepts only a
// CSignature; the time stamp handle derives from the base directly and does not get this version.
PDF::PDFSIG::CSignature* TVorlexPdf_Signature::GetSignature() const noexcept
{
    return static_cast<PDF::PDFSIG::CSignature*>(m_pField.get());
}

TVorlexPdf_DocumentSignature::TVorlexPdf_DocumentSignature(TVorlexPdf_Document* pDocument,
                                                           PDF::PDFSIG::CDocumentSignature* pSignature)
    : TVorlexPdf_Signature(pDocument, pSignature)
{
}

TVorlexPdf_DocumentSignature::~TVorlexPdf_DocumentSignature() = default;

TVorlexPdf_CertificationSignature::TVorlexPdf_CertificationSignature(
    TVorlexPdf_Document* pDocument, PDF::PDFSIG::CCertificationSignature* pSignature)
    : TVorlexPdf_Signature(pDocument, pSignature)
{
}

TVorlexPdf_CertificationSignature::~TVorlexPdf_CertificationSignature() = default;

TVorlexPdf_DocumentTimeStamp::TVorlexPdf_DocumentTimeStamp(TVorlexPdf_Document* pDocument,
                                                           PDF::PDFSIG::CDocumentTimeStamp* pTimeStamp)
    : TVorlexPdf_SignedSignatureField(pDocument, pTimeStamp)
{
}

TVorlexPdf_DocumentTimeStamp::~TVorlexPdf_DocumentTimeStamp() = default;

// Loads the signature fields on the first call and caches the list until DoClose drops it, so
// repeated calls return the same list and the same handles. A document without such fields gives
// an empty list, not null.
RUV::CObjectPtr<TVorlexPdf_SignatureFieldList> TVorlexPdf_Document::GetSignatures()
{
    if (m_pSignatureFields)
        return m_pSignatureFields;
    RUV::CObjectPtr<TVorlexPdf_SignatureFieldList> const pList(new TVorlexPdf_SignatureFieldList(this));
    m_pSignatureFields = pList;
    PDF::PDFSIG::TSignatureFieldArray const loaded =
        PDF::PDFSIG::CSignatureField::LoadSignatures(m_pInputDocument.get());
    // Handles are added in the order of the loaded array, so an index means the same field in
    // both.
    for (int i = 0; i < loaded.size(); ++i) {
        PDF::PDFSIG::CSignatureField* const pField = loaded[i];
        TVorlexPdf_SignatureField* pHandle;
        // The field's run-time type chooses the handle class. The unsigned handle is the last
        // resort for whatever matches none of the three tests.
        if (auto* const pApproval = dynamic_cast<PDF::PDFSIG::CDocumentSignature*>(pField))
            pHandle = new TVorlexPdf_DocumentSignature(this, pApproval);
        else if (auto* const pCertification = dynamic_cast<PDF::PDFSIG::CCertificationSignature*>(pField))
            pHandle = new TVorlexPdf_CertificationSignature(this, pCertification);
        else if (auto* const pTimeStamp = dynamic_cast<PDF::PDFSIG::CDocumentTimeStamp*>(pField))
            pHandle = new TVorlexPdf_DocumentTimeStamp(this, pTimeStamp);
        else
            pHandle = new TVorlexPdf_UnsignedSignatureField(this, pField);
        pList->m_fields.Add(pHandle);
    }
    return pList;
}

// ---------------------------------------------------------------------------
// Options of produced documents

namespace {

char const g_szInvalidEncryption[] = "The encryption object must be valid.";
char const g_szPdfAEncryption[] = "Encryption not allowed for PDF/A output.";
char const g_szPermissionsWithoutOwner[] = "Permissions cannot be set without the owner password.";
char const g_szOwnerEqualsUser[] = "The owner password must not be the same as the user password.";

// Standard security handler passwords are 32 bytes at most before AES-256 allows more.
constexpr int c_nShortPasswordBytes = 32;

void ApplyText(RUV::CObjectPtr<PDF::CMetadata> const& pMetadata, std::optional<TCApiText> const& text,
               void (PDF::CMetadata::*set)(unsigned short const*, PDF::CMetadata::TSetOption))
{
    // The empty text is a value of its own: its data is "" and never null.
    if (text)
        (pMetadata.get()->*set)(text->data(), PDF::CMetadata::eSetDefault);
}

void ApplyDate(RUV::CObjectPtr<PDF::CMetadata> const& pMetadata, std::optional<RUV::CDate> const& date,
               void (PDF::CMetadata::*set)(PDF::CDate const*, PDF::CMetadata::TSetOption))
{
    // An absent date leaves the value in the metadata as it is.
    if (!date)
        return;
    PDF::CDate const value(*date);
    (pMetadata.get()->*set)(&value, PDF::CMetadata::eSetDefault);
}

} // namespace

TVorlexPdf_MetadataSettings::~TVorlexPdf_MetadataSettings() = default;

// Writes just the values that were given; those left unset keep what the metadata already holds.
// Without metadata the call does nothing.
void TVorlexPdf_MetadataSettings::Apply(RUV::CObjectPtr<PDF::CMetadata> const& pMetadata) const
{
    if (!pMetadata)
        return;
    ApplyText(pMetadata, m_author, &PDF::CMetadata::SetAuthor);
    ApplyText(pMetadata, m_subject, &PDF::CMetadata::SetSubject);
    ApplyText(pMetadata, m_title, &PDF::CMetadata::SetTitle);
    ApplyText(pMetadata, m_producer, &PDF::CMetadata::SetProducer);
    ApplyText(pMetadata, m_creator, &PDF::CMetadata::SetCreator);
    ApplyText(pMetadata, m_keywords, &PDF::CMetadata::SetKeywords);
    ApplyDate(pMetadata, m_creationDate, &PDF::CMetadata::SetCreationDate);
    ApplyDate(pMetadata, m_modDate, &PDF::CMetadata::SetModDate);
}

// Nothing is checked here. Combinations that cannot work are refused later, when one of the Apply
// forms runs.
TVorlexPdf_Encryption::TVorlexPdf_Encryption(unsigned short const* szUserPassword,
                                             unsigned short const* szOwnerPassword, int32_t nPermissions)
    : m_nPermissions(nPermissions), m_userPassword(szUserPassword), m_ownerPassword(szOwnerPassword)
{
}

TVorlexPdf_Encryption::~TVorlexPdf_Encryption() = default;

// Covers the same three values as OnEquals. The passwords are hashed one after the other without a
// separator, so owner "ab" with user "c" gives the same hash as owner "a" with user "bc"; OnEquals
// still tells them apart.
int32_t TVorlexPdf_Encryption::GetHashCode()
{
    RUV::CHashCRC32 crc;
    crc.BeginHash();
    crc.ContinueHash(&m_nPermissions, sizeof(m_nPermissions));
    // The size counts 16-bit units and the hash wants bytes: "abc" is 3 units and 6 bytes.
    crc.ContinueHash(m_ownerPassword.data(), static_cast<unsigned long>(m_ownerPassword.size() * 2));
    crc.ContinueHash(m_userPassword.data(), static_cast<unsigned long>(m_userPassword.size() * 2));
    return static_cast<int32_t>(crc.GetValue());
}

// Compares by value, so separate objects with the same passwords and permissions are equal. pOther
// must not be null.
bool TVorlexPdf_Encryption::OnEquals(TVorlexPdf_Encryption* pOther)
{
    return pOther->m_nPermissions == m_nPermissions && pOther->m_ownerPassword == m_ownerPassword &&
        pOther->m_userPassword == m_userPassword;
}

namespace {

// Steps shared by both forms of Apply: the results, then the checks of the passwords.
// Whether the passwords need PDF 1.7 (Unicode or long ones) goes to bNeedsPdf17.
bool FillAndCheck(TVorlexPdf_Encryption const& encryption, RUV::CLastErrorSetter& setter,
                  PDF::CTextString& userPassword, PDF::CTextString& ownerPassword, int32_t& nPermissions,
                  bool& bNeedsPdf17)
{
    // The results are written before the checks, so after a return of false they may hold values
    // that must not be used.
    userPassword = encryption.m_userPassword.data();
    ownerPassword = encryption.m_ownerPassword.data();
    nPermissions = encryption.m_nPermissions;
    // Without an owner password nothing would protect the restrictions. An empty owner password is
    // therefore accepted only together with eVorlexPdf_Permission_All.
    if (encryption.m_nPermissions != eVorlexPdf_Permission_All && encryption.m_ownerPassword.empty()) {
        SetApiError(setter, eVorlex_Error_IllegalArgument, g_szPermissionsWithoutOwner);
        return false;
    }
    // Equal passwords would make each user an owner. Two empty passwords do not count as equal
    // here and pass.
    if (!encryption.m_userPassword.empty() && encryption.m_userPassword == encryption.m_ownerPassword) {
        SetApiError(setter, eVorlex_Error_IllegalArgument, g_szOwnerEqualsUser);
        return false;
    }
    // The limit itself still fits: a password of length 32 does not set the flag, one of 33 does.
    // A Unicode password sets it at any length.
    bNeedsPdf17 = userPassword.IsUnicode() || ownerPassword.IsUnicode() ||
        userPassword.GetLength() > c_nShortPasswordBytes || ownerPassword.GetLength() > c_nShortPasswordBytes;
    return true;
}

} // namespace

// Encrypts with AES-256 or not at all. On success the passwords, permissions and crypt filter are
// filled in and the document's version may have been raised; nKeyLength is left as the caller set
// it.
bool TVorlexPdf_Encryption::Apply(PDF::CDocument* pDocument, bool bAllowPdfA, PDF::CTextString& userPassword,
                                  PDF::CTextString& ownerPassword, int32_t& nPermissions, int32_t& /*nKeyLength*/,
                                  char const*& szCryptFilter)
{
    RUV::CLastErrorSetter setter;
    if (!IsValidHandle(this) || !pDocument) {
        SetApiError(setter, eVorlex_Error_IllegalState, g_szInvalidEncryption);
        return false;
    }
    return GuardedCall(setter, false, [&] {
        // Refused before any result is written or the document is changed, since PDF/A forbids
        // encryption.
        if (!bAllowPdfA && pDocument->GetCompliance().IsPDFA()) {
            SetApiError(setter, eVorlex_Error_IllegalArgument, g_szPdfAEncryption);
            return false;
        }
        bool bNeedsPdf17 = false;
        if (!FillAndCheck(*this, setter, userPassword, ownerPassword, nPermissions, bNeedsPdf17))
            return false;
        if (bNeedsPdf17)
            pDocument->MergeCompliance(ePDF17);
        // RC4 and AES-128 are not written into a new document: anything below PDF 1.7
        // (a PDF/A-1 output's 1.4 too) is raised so that AES-256 applies.
        if (pDocument->GetCompliance().GetCompliance() < ePDF17)
            pDocument->MergeCompliance(ePDF17);
        // AESV3 is PDF's name for AES-256 encryption. The pointer refers to a literal, so the
        // caller must not free it.
        szCryptFilter = "AESV3";
        return true;
    });
}

// Works like the document form, but raises the version in the caller's compliance value because no
// document is at hand. This form makes no PDF/A test.
bool TVorlexPdf_Encryption::Apply(PDF::CCompliance& compliance, PDF::CTextString& userPassword,
                                  PDF::CTextString& ownerPassword, int32_t& nPermissions, int32_t& /*nKeyLength*/,
                                  char const*& szCryptFilter)
{
    RUV::CLastErrorSetter setter;
    if (!IsValidHandle(this)) {
        SetApiError(setter, eVorlex_Error_IllegalState, g_szInvalidEncryption);
        return false;
    }
    return GuardedCall(setter, false, [&] {
        bool bNeedsPdf17 = false;
        if (!FillAndCheck(*this, setter, userPassword, ownerPassword, nPermissions, bNeedsPdf17))
            return false;
        if (bNeedsPdf17)
            compliance.MergeCompliance(PDF::CCompliance(ePDF17));
        // As in the document form: never below PDF 1.7, never RC4 or AES-128.
        if (compliance.GetCompliance() < ePDF17)
            compliance.MergeCompliance(PDF::CCompliance(ePDF17));
        szCryptFilter = "AESV3";
        return true;
    });
}

// Releases through DoClose, so an explicit close and plain destruction take the same path.
TVorlexPdf_OutputOptions::~TVorlexPdf_OutputOptions()
{
    DoClose();
}

bool TVorlexPdf_OutputOptions::DoClose()
{
    m_pEncryption = nullptr;
    m_pMetadataSettings = nullptr;
    return true;
}

// Combines the hashes of the two parts in a fixed order. A missing part counts as the hash of the
// null address, so options without encryption still have a stable value.
int32_t TVorlexPdf_OutputOptions::GetHashCode()
{
    int32_t const aHashes[2] = {m_pEncryption ? m_pEncryption->GetHashCode() : HashAddress(nullptr),
                                m_pMetadataSettings ? m_pMetadataSettings->GetHashCode() : HashAddress(nullptr)};
    RUV::CHashCRC32 crc;
    crc.BeginHash();
    crc.ContinueHash(aHashes, sizeof(aHashes));
    return static_cast<int32_t>(crc.GetValue());
}

// The encryption is compared by value, the metadata settings by identity. Options with separate
// but equal encryption objects can match, while separate settings objects with the same texts do
// not.
bool TVorlexPdf_OutputOptions::OnEquals(TVorlexPdf_OutputOptions* pOther)
{
    TVorlexPdf_Encryption* const pA = m_pEncryption.get();
    TVorlexPdf_Encryption* const pB = pOther->m_pEncryption.get();
    // True when exactly one side has encryption. After this test pB is set whenever pA is, so the
    // comparison below gets no null.
    if (!pA != !pB)
        return false;
    if (pA && !pA->Equals(pB))
        return false;
    return m_pMetadataSettings.get() == pOther->m_pMetadataSettings.get();
}

// ---------------------------------------------------------------------------
// Image documents

namespace {

char const g_szImageInvalidStream[] = "The stream object must be valid.";
char const g_szImageUnknownFormat[] = "The document has a not recognized image format.";
char const g_szImageCorrupt[] = "The image is corrupt.";
// "Improper call to JPEG library in state %d."
constexpr TPDFErrorCode c_nJpegBadState = 0x8A040015u;

// The CRC-32 of the values' bytes, one after the other.
template <class... T>
int32_t HashValues(T const&... values)
{
    // The values enter in argument order, so callers must keep that order the same for hashes they
    // want to compare.
    RUV::CHashCRC32 crc;
    crc.BeginHash();
    (crc.ContinueHash(&values, sizeof(values)), ...);
    return static_cast<int32_t>(crc.GetValue());
}

} // namespace

// Takes over the codec and the error handler, which are raw pointers deleted by DoClose and the
// destructor. The stream is shared by reference.
TVorlexImage_Document::TVorlexImage_Document(PDF::CCodec* pCodec, TCApiByteStreamPtr const& pStream,
                                             RUV::CAPIErrorHandler* pHandler)
    : m_pCodec(pCodec), m_pInputStream(pStream), m_pErrorContext(new RUV::CErrorContextPlug(pHandler)),
      m_pErrorHandler(pHandler)
{
}

// The order matters: DoClose frees the codec, which reports to the handler, then the plug is
// disconnected, and only then is the handler deleted. Deleting it earlier would leave the codec or
// the plug with a dangling pointer.
TVorlexImage_Document::~TVorlexImage_Document()
{
    DoClose();
    DisconnectChildren();
    // The plug is reference counted and may be held elsewhere. Plugging in null keeps such holders
    // from reaching the handler deleted below.
    if (m_pErrorContext) {
        m_pErrorContext->Plug(nullptr);
        m_pErrorContext = nullptr;
    }
    delete m_pErrorHandler;
    m_pErrorHandler = nullptr;
}

bool TVorlexImage_Document::DoClose()
{
    // Closing an image document cannot fail; it leaves no error behind.
    RUV::CLastErrorSetter setter;
    // Both an explicit close and the destructor come through here; the null pointer keeps the
    // codec from being deleted twice.
    if (m_pCodec) {
        m_pCodec->Close();
        delete m_pCodec;
        m_pCodec = nullptr;
    }
    // Released after the codec, which was opened on this stream.
    m_pInputStream = nullptr;
    return true;
}

// Returns a separate stream on the same image data, or an empty pointer once the document is
// closed.
TCApiByteStreamPtr TVorlexImage_Document::GetInStrDuplicate() const
{
    if (!m_pInputStream)
        return TCApiByteStreamPtr();
    // A duplicate comes with no reference; the pointer takes the first.
    TCApiByteStreamPtr pDuplicate(m_pInputStream->Duplicate());
    // The stored stream is the buffering wrapper made by the open. If a filter cannot duplicate
    // itself, the stream beneath it is duplicated instead, and the result then lacks the buffer.
    if (!pDuplicate)
        if (auto* const pFilter = dynamic_cast<RUV::CFilter*>(m_pInputStream.get()))
            pDuplicate = pFilter->GetSource()->Duplicate();
    return pDuplicate;
}

// Needs both parts. DoClose clears the two of them.
bool TVorlexImage_Document::OnIsValid() const
{
    return m_pInputStream.IsValid() && m_pCodec != nullptr;
}

TVorlexImage_Page::TVorlexImage_Page(TVorlexImage_Document* pDocument, int32_t nIndex)
    : CApiObject(pDocument), m_nIndex(nIndex)
{
}

TVorlexImage_Page::~TVorlexImage_Page()
{
    DisconnectChildren();
}

TVorlexImage_Document* TVorlexImage_Page::GetDocument() const noexcept
{
    return static_cast<TVorlexImage_Document*>(GetParent());
}

// Mixes the document's hash with the index, so equal pages of one document agree and its other
// pages normally differ. A page without a document uses 0 for the document's part.
int32_t TVorlexImage_Page::GetHashCode()
{
    TVorlexImage_Document* const pDocument = GetDocument();
    int32_t const nDocument = pDocument ? pDocument->GetHashCode() : 0;
    return HashValues(nDocument, m_nIndex);
}

// Pages are equal when they have the same index in equal documents; the image contents are not
// looked at.
bool TVorlexImage_Page::OnEquals(TVorlexImage_Page* pOther)
{
    if (!pOther || pOther->m_nIndex != m_nIndex)
        return false;
    TVorlexImage_Document* const pDocument = GetDocument();
    TVorlexImage_Document* const pOtherDocument = pOther->GetDocument();
    return pDocument && pOtherDocument && pDocument->Equals(pOtherDocument);
}

// A page lives as long as its document. The index is not compared with the page count here.
bool TVorlexImage_Page::OnIsValid() const
{
    TVorlexImage_Document* const pDocument = GetDocument();
    return pDocument && pDocument->IsValid();
}

// Takes the multi-page type as parent, which is what makes the cast in GetDocument hold.
TVorlexImage_PageList::TVorlexImage_PageList(TVorlexImage_MultiPageDocument* pDocument) : CApiObject(pDocument) {}

TVorlexImage_PageList::~TVorlexImage_PageList()
{
    DisconnectChildren();
}

TVorlexImage_MultiPageDocument* TVorlexImage_PageList::GetDocument() const noexcept
{
    return static_cast<TVorlexImage_MultiPageDocument*>(GetParent());
}

// Asks the codec on each call and stores nothing. Without a document or a codec the count is 0 and
// no error is set.
int32_t TVorlexImage_PageList::GetCount() const
{
    TVorlexImage_MultiPageDocument* const pDocument = GetDocument();
    PDF::CCodec* const pCodec = pDocument ? pDocument->GetCodec() : nullptr;
    return pCodec ? pCodec->GetPageCount() : 0;
}

// A list has no identity of its own, so its hash is derived from the document's hash alone, in
// line with OnEquals.
int32_t TVorlexImage_PageList::GetHashCode()
{
    TVorlexImage_MultiPageDocument* const pDocument = GetDocument();
    int32_t const nDocument = pDocument ? pDocument->GetHashCode() : 0;
    return HashValues(nDocument);
}

// Separate list handles of the same document are equal, since both stand for the same pages.
bool TVorlexImage_PageList::OnEquals(TVorlexImage_PageList* pOther)
{
    if (!pOther)
        return false;
    TVorlexImage_MultiPageDocument* const pDocument = GetDocument();
    TVorlexImage_MultiPageDocument* const pOtherDocument = pOther->GetDocument();
    return pDocument && pOtherDocument && pDocument->Equals(pOtherDocument);
}

bool TVorlexImage_PageList::OnIsValid() const
{
    TVorlexImage_MultiPageDocument* const pDocument = GetDocument();
    return pDocument && pDocument->IsValid();
}

TVorlexImage_DocumentList::~TVorlexImage_DocumentList()
{
    m_documents.Clear();
    DisconnectChildren();
}

// Drops the list's references to its documents; it does not close them itself.
bool TVorlexImage_DocumentList::DoClose()
{
    m_documents.Clear();
    return true;
}

// Wraps the stream in a buffer, lets the library pick a codec for it, opens the codec and hands
// everything to a new document handle. The caller owns one reference to the result. Until the
// handover at the end, local smart pointers own the codec and handler, so each failure frees them.
TVorlexImage_Document* __VorlexImage_Document_Open(TCApiByteStreamPtr const& pStream)
{
    RUV::CLastErrorSetter setter;
    return GuardedCall(setter, static_cast<TVorlexImage_Document*>(nullptr), [&]() -> TVorlexImage_Document* {
        if (!pStream.IsValid()) {
            SetApiError(setter, eVorlex_Error_IllegalState, g_szImageInvalidStream);
            return nullptr;
        }
        // The codec reads through this 8192-byte buffer, and the document later keeps the same
        // object as its input stream.
        RUV::CObjectPtr<RUV::CBufferedInputStream> const pBuffered(
            new RUV::CBufferedInputStream(pStream.get(), false, 8192));
        // The handler outlives the codec that reports to it: declared first, freed last.
        std::unique_ptr<RUV::CAPIErrorHandler> pHandler(new RUV::CAPIErrorHandler());
        // Warnings as well as errors reach it.
        pHandler->SetReportingLevel(RUV::CErrorHandler::eReportWarnings);
        // No codec means that the format was not recognized, a different error from a known format
        // whose data cannot be opened.
        std::unique_ptr<PDF::CCodec> pCodec(PDF::CCodec::CreateCodec(pHandler.get(), pBuffered.get()));
        if (!pCodec) {
            SetApiError(setter, eVorlex_Error_UnknownFormat, g_szImageUnknownFormat);
            return nullptr;
        }
        // A file that states no resolution reports none rather than the codec's default.
        pCodec->m_dDefaultResolution = -1;
        if (!pCodec->Open(pBuffered.get())) {
            // The codec's own report names the cause (a limit, a field); only without one
            // the generic text stands, and for the JPEG library's complaint of being called
            // in the wrong state, which tells of the decoder, not of the file.
            unsigned short const* const szCause =
                pHandler->GetLastCode() == c_nJpegBadState ? nullptr : pHandler->GetLastErrorMessage();
            if (szCause && szCause[0])
                setter.Set(new CAPIError(eVorlex_Error_Corrupt, szCause));
            else
                SetApiError(setter, eVorlex_Error_Corrupt, g_szImageCorrupt);
            return nullptr;
        }
        // The codec type decides, not the page count: a TIFF file with a single page also gets the
        // multi-page handle.
        bool const bMultiPage = dynamic_cast<PDF::CCodecTIFF*>(pCodec.get()) != nullptr;
        TCApiByteStreamPtr const pInput(pBuffered.get());
        RUV::CObjectPtr<TVorlexImage_Document> pDocument;
        if (bMultiPage)
            pDocument = new TVorlexImage_MultiPageDocument(pCodec.get(), pInput, pHandler.get());
        else
            pDocument = new TVorlexImage_SinglePageDocument(pCodec.get(), pInput, pHandler.get());
        // Ownership has passed to the document, so the local pointers must let go or both objects
        // would be deleted twice. They let go only after construction, so an exception thrown
        // before this point still frees them.
        pCodec.release();
        pHandler.release();
        // The caller's reference; the local pointer drops its own when the lambda returns.
        pDocument->AddRef();
        return pDocument.get();
    });
}
