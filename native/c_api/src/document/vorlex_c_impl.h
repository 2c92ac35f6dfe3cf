// The handle classes of PDF documents at the C API: the document with its error handler
// and input stream, its metadata, its signature fields and their list, and revisions;
// the open template that every operation producing a PDF returns its output through;
// and the close body shared by the closable handles.
#pragma once

#include "frame/capi.h"

#include <rudadu/syntax/pdfstring.h>
#include <rudadu/toolbox/pdftoolbox.h>

#include <duzuru/core/ruvarray.h>
#include <duzuru/core/ruvobject.h>
#include <duzuru/core/ruvstring.h>
#include <duzuru/system/ruverrorhandlers.h>

#include <cstdint>
#include <mutex>
#include <optional>

namespace PDF {
class CMetadata;
namespace PDFSIG {
class CSignatureField;
class CSignedSignatureField;
class CSignature;
class CDocumentSignature;
class CCertificationSignature;
class CDocumentTimeStamp;
} // namespace PDFSIG
} // namespace PDF

using TCApiByteStreamPtr = RUV::CObjectPtr<RUV::IBasicStream<unsigned char>>;

// ---------------------------------------------------------------------------
// The document's error handler

// Records warnings as well as errors (threshold 0x8000), and besides the last report of
// any severity also the last report of error severity: a failed open is judged by the
// error that made it fail, not by a warning that came after it.
class CDocumentErrorHandler : public RUV::CAPIErrorHandler {
public:
    CDocumentErrorHandler();
    ~CDocumentErrorHandler() override;

    // The code of the last report of error severity; 0 when there was none.
    TPDFErrorCode GetLastErrorSeverityCode() const noexcept { return m_lastSevereCode; }
    // Its message; null when there was none or it has no text. Valid until the next
    // call or report.
    unsigned short const* GetLastErrorSeverityMessage();

protected:
    void OnReportError(RUV::CContextError* pError) override;

private:
    TPDFErrorCode m_lastSevereCode;
    RUV::IError* m_pLastSevere;
    unsigned short m_szSevereMessage[512];
};

// ---------------------------------------------------------------------------
// Documents

struct TVorlexPdf_Document : public CApiObject {
    // No parent, threshold 0x8000, empty password, no input document, no list.
    explicit TVorlexPdf_Document(TCApiByteStreamPtr const& pStream);
    ~TVorlexPdf_Document() override;

    using CApiObject::OnEquals;
    bool DoClose() override;
    int32_t GetHashCode() override { return HashAddress(this); }
    bool Equals(CApiObject* pOther) override { return IsValidHandle(pOther) && pOther->OnEquals(this); }
    bool OnEquals(TVorlexPdf_Document* pOther) override { return pOther == this; }
    // 0 for an opened document, 1 for a document prepared for signing.
    virtual int GetType() { return 0; }

    // The document's signature field list, built on first use and kept until close.
    RUV::CObjectPtr<TVorlexPdf_SignatureFieldList> GetSignatures();
    // A duplicate of the input stream for reading the document again; empty when none.
    TCApiByteStreamPtr GetInputStreamDuplicate() const;
    // The same under the name the conversion actions use.
    TCApiByteStreamPtr GetInStrDuplicate() const { return GetInputStreamDuplicate(); }

    PDF::TBX::CInputDocument* GetInputDocument() const noexcept { return m_pInputDocument.get(); }
    CDocumentErrorHandler& GetErrorHandler() noexcept { return m_errorHandler; }
    PDF::CTextString const& GetPassword() const noexcept { return m_password; }

protected:
    bool OnIsValid() const override;

public:
    RUV::CObjectPtr<PDF::TBX::CInputDocument> m_pInputDocument;
    CDocumentErrorHandler m_errorHandler;
    PDF::CTextString m_password;
    TCApiByteStreamPtr m_pInputStream;
    RUV::CObjectPtr<TVorlexPdf_SignatureFieldList> m_pSignatureFields;
    // The context the input document reports through: the document does not hold it,
    // so the handle keeps it for as long as the document may report, and unplugs it
    // from the handler when the document is released.
    RUV::CObjectPtr<RUV::CErrorContextPlug> m_pPlug;
    // Held by every call on the document or on a handle made from it (CDocumentLock).
    std::recursive_mutex m_mutex;
};

// Calls on one document and on the handles made from it run one at a time: the engine's
// document, its error handler and the caller's input stream are not safe to share between
// threads. Calls on different documents run in parallel. The lock is that of the document
// the handle is, or belongs to through its parents; none for other handles.
class CDocumentLock {
public:
    explicit CDocumentLock(void* pHandle);
    ~CDocumentLock()
    {
        if (m_pMutex)
            m_pMutex->unlock();
    }
    CDocumentLock(CDocumentLock const&) = delete;
    CDocumentLock& operator=(CDocumentLock const&) = delete;

private:
    std::recursive_mutex* m_pMutex = nullptr;
};

// The document prepared by the signing API: the same members, type 1. Its body comes
// with the signing API, as does the open template's instance for it.
struct TVorlexSign_PreparedDocument;

// Opens the stream with the password as a new handle (one reference for the caller) or
// gives null; leaves the outcome as the thread's last error. T is TVorlexPdf_Document or
// TVorlexSign_PreparedDocument.
template <class T>
T* __VorlexPdf_Document_Open(TCApiByteStreamPtr const& pStream, PDF::CTextString const& password);

// The error of a failed open, from what the document reported to its handler: the code by
// the open's table, the message of the report (the code's default text without one).
CAPIError* MakeOpenFailureError(CDocumentErrorHandler& handler);

// The body of the Close functions of closable handles: a null handle fails with code 3;
// otherwise the handle and its children are closed, the close's last error stays and the
// caller's reference is released. The result of the close.
bool CloseApiHandle(CApiObject* pHandle);

// ---------------------------------------------------------------------------
// Metadata

struct TVorlexPdf_Metadata : public CApiObject {
    TVorlexPdf_Metadata(TVorlexPdf_Document* pDocument, PDF::CMetadata* pMetadata);
    ~TVorlexPdf_Metadata() override;

    using CApiObject::OnEquals;
    bool DoClose() override;
    int32_t GetHashCode() override { return HashAddress(m_pMetadata.get()); }
    bool Equals(CApiObject* pOther) override { return IsValidHandle(pOther) && pOther->OnEquals(this); }
    bool OnEquals(TVorlexPdf_Metadata* pOther) override;

protected:
    bool OnIsValid() const override;

public:
    RUV::CObjectPtr<PDF::CMetadata> m_pMetadata;
};

// ---------------------------------------------------------------------------
// Signature fields, their list and revisions

struct TVorlexPdf_SignatureField : public CApiObject {
    TVorlexPdf_SignatureField(TVorlexPdf_Document* pDocument, PDF::PDFSIG::CSignatureField* pField);
    ~TVorlexPdf_SignatureField() override;

    using CApiObject::OnEquals;
    bool DoClose() override;
    int32_t GetHashCode() override;
    bool Equals(CApiObject* pOther) override;
    bool OnEquals(TVorlexPdf_SignatureField* pOther) override;
    virtual int GetSignatureFieldType() = 0;

    TVorlexPdf_Document* GetDocument() const noexcept;
    PDF::PDFSIG::CSignatureField* GetField() const noexcept { return m_pField.get(); }

protected:
    bool OnIsValid() const override;

public:
    RUV::CObjectPtr<PDF::PDFSIG::CSignatureField> m_pField;
};

struct TVorlexPdf_UnsignedSignatureField : public TVorlexPdf_SignatureField {
    TVorlexPdf_UnsignedSignatureField(TVorlexPdf_Document* pDocument, PDF::PDFSIG::CSignatureField* pField);
    ~TVorlexPdf_UnsignedSignatureField() override;
    int GetSignatureFieldType() override { return 1; }
};

struct TVorlexPdf_SignedSignatureField : public TVorlexPdf_SignatureField {
    TVorlexPdf_SignedSignatureField(TVorlexPdf_Document* pDocument, PDF::PDFSIG::CSignedSignatureField* pField);
    ~TVorlexPdf_SignedSignatureField() override;
    virtual int GetSignedSignatureFieldType() = 0;

    PDF::PDFSIG::CSignedSignatureField* GetSignature() const noexcept;
};

struct TVorlexPdf_Signature : public TVorlexPdf_SignedSignatureField {
    TVorlexPdf_Signature(TVorlexPdf_Document* pDocument, PDF::PDFSIG::CSignature* pSignature);
    ~TVorlexPdf_Signature() override;
    virtual int GetSignatureType() = 0;

    PDF::PDFSIG::CSignature* GetSignature() const noexcept;
};

struct TVorlexPdf_DocumentSignature : public TVorlexPdf_Signature {
    TVorlexPdf_DocumentSignature(TVorlexPdf_Document* pDocument, PDF::PDFSIG::CDocumentSignature* pSignature);
    ~TVorlexPdf_DocumentSignature() override;
    int GetSignatureFieldType() override { return 4; }
    int GetSignedSignatureFieldType() override { return 2; }
    int GetSignatureType() override { return 1; }
};

struct TVorlexPdf_CertificationSignature : public TVorlexPdf_Signature {
    TVorlexPdf_CertificationSignature(TVorlexPdf_Document* pDocument, PDF::PDFSIG::CCertificationSignature* pSignature);
    ~TVorlexPdf_CertificationSignature() override;
    int GetSignatureFieldType() override { return 5; }
    int GetSignedSignatureFieldType() override { return 3; }
    int GetSignatureType() override { return 2; }
};

struct TVorlexPdf_DocumentTimeStamp : public TVorlexPdf_SignedSignatureField {
    TVorlexPdf_DocumentTimeStamp(TVorlexPdf_Document* pDocument, PDF::PDFSIG::CDocumentTimeStamp* pTimeStamp);
    ~TVorlexPdf_DocumentTimeStamp() override;
    int GetSignatureFieldType() override { return 6; }
    int GetSignedSignatureFieldType() override { return 4; }
};

struct TVorlexPdf_SignatureFieldList : public CApiObject {
    explicit TVorlexPdf_SignatureFieldList(TVorlexPdf_Document* pDocument);
    ~TVorlexPdf_SignatureFieldList() override;

    using CApiObject::OnEquals;
    bool DoClose() override;
    int32_t GetHashCode() override { return HashAddress(this); }
    bool Equals(CApiObject* pOther) override { return IsValidHandle(pOther) && pOther->OnEquals(this); }
    bool OnEquals(TVorlexPdf_SignatureFieldList* pOther) override { return pOther == this; }

    TVorlexPdf_Document* GetDocument() const noexcept;

protected:
    bool OnIsValid() const override;

public:
    // The field handles, one reference each.
    RUV::CIObjectArray m_fields;
};

struct TVorlexPdf_Revision : public CApiObject {
    TVorlexPdf_Revision(TVorlexPdf_Document* pDocument, int32_t nIndex);
    ~TVorlexPdf_Revision() override;

    using CApiObject::OnEquals;
    bool DoClose() override;
    int32_t GetHashCode() override;
    bool Equals(CApiObject* pOther) override { return IsValidHandle(pOther) && pOther->OnEquals(this); }
    bool OnEquals(TVorlexPdf_Revision* pOther) override;

    TVorlexPdf_Document* GetDocument() const noexcept;
    // The file's bytes from its start to the end of this revision; empty with the last
    // error set when the input cannot be read or the revision is unknown.
    TCApiByteStreamPtr GetStream();

protected:
    bool OnIsValid() const override { return m_nIndex >= 0; }

public:
    // The revision's position in the file (0 the first); -1 after close.
    int32_t m_nIndex;
};

// ---------------------------------------------------------------------------
// Options of produced documents

namespace PDF {
class CDocument;
class CCompliance;
} // namespace PDF

using TCApiText = RUV::CBasicString<unsigned short>;

// Document information that a producing engine writes over the output's own. Every
// member is optional; only the set ones reach the output.
struct TVorlexPdf_MetadataSettings : public CApiObject {
    TVorlexPdf_MetadataSettings() = default;
    ~TVorlexPdf_MetadataSettings() override;

    using CApiObject::OnEquals;
    bool DoClose() override { return true; }
    int32_t GetHashCode() override { return HashAddress(this); }
    bool Equals(CApiObject* pOther) override { return IsValidHandle(pOther) && pOther->OnEquals(this); }
    bool OnEquals(TVorlexPdf_MetadataSettings* pOther) override { return pOther == this; }

    // Writes the set members into the metadata in the order author, subject, title,
    // producer, creator, keywords, creation date, modification date; unset members leave
    // the metadata's entries as they are.
    void Apply(RUV::CObjectPtr<PDF::CMetadata> const& pMetadata) const;

protected:
    bool OnIsValid() const override { return true; }

public:
    std::optional<TCApiText> m_author;
    std::optional<TCApiText> m_subject;
    std::optional<TCApiText> m_title;
    std::optional<TCApiText> m_producer;
    std::optional<TCApiText> m_creator;
    std::optional<TCApiText> m_keywords;
    std::optional<RUV::CDate> m_creationDate;
    std::optional<RUV::CDate> m_modDate;
};

// Passwords and permissions of the standard security handler for a produced document.
// A password is never unset: null is stored as the empty text.
struct TVorlexPdf_Encryption : public CApiObject {
    TVorlexPdf_Encryption(unsigned short const* szUserPassword, unsigned short const* szOwnerPassword,
                          int32_t nPermissions);
    ~TVorlexPdf_Encryption() override;

    using CApiObject::OnEquals;
    bool DoClose() override { return true; }
    // CRC-32 over the permissions, the owner password's units, the user password's units.
    int32_t GetHashCode() override;
    bool Equals(CApiObject* pOther) override { return IsValidHandle(pOther) && pOther->OnEquals(this); }
    bool OnEquals(TVorlexPdf_Encryption* pOther) override;

    // The settings for writing pDocument: checks them, may raise the document's version,
    // and fills the passwords, the permissions and the crypt filter name. PDF/A output is
    // refused unless bAllowPdfA. nKeyLength is left as the caller set it. The crypt filter
    // is always "AESV3": a document that asks for encryption is raised to PDF 1.7 rather
    // than written with RC4 or AES-128. Sets the thread's last error (cleared on success).
    bool Apply(PDF::CDocument* pDocument, bool bAllowPdfA, PDF::CTextString& userPassword,
               PDF::CTextString& ownerPassword, int32_t& nPermissions, int32_t& nKeyLength,
               char const*& szCryptFilter);
    // The same for an output that is going to have the given compliance (raised in place);
    // no PDF/A test.
    bool Apply(PDF::CCompliance& compliance, PDF::CTextString& userPassword, PDF::CTextString& ownerPassword,
               int32_t& nPermissions, int32_t& nKeyLength, char const*& szCryptFilter);

protected:
    bool OnIsValid() const override { return true; }

public:
    int32_t m_nPermissions;
    TCApiText m_userPassword;
    TCApiText m_ownerPassword;
};

// The options of a produced document: an optional encryption and optional metadata
// settings, each held with one reference and shared with the caller.
struct TVorlexPdf_OutputOptions : public CApiObject {
    TVorlexPdf_OutputOptions() = default;
    ~TVorlexPdf_OutputOptions() override;

    using CApiObject::OnEquals;
    // Releases both members.
    bool DoClose() override;
    // CRC-32 over the encryption's and the metadata settings' hash codes (an empty
    // member counts as the CRC-32 of 8 zero bytes).
    int32_t GetHashCode() override;
    bool Equals(CApiObject* pOther) override { return IsValidHandle(pOther) && pOther->OnEquals(this); }
    bool OnEquals(TVorlexPdf_OutputOptions* pOther) override;
    // 0 for these options, 1 for the signing output options.
    virtual int GetType() { return 0; }

    TVorlexPdf_Encryption* GetEncryption() const noexcept { return m_pEncryption.get(); }
    TVorlexPdf_MetadataSettings* GetMetadataSettings() const noexcept { return m_pMetadataSettings.get(); }

protected:
    bool OnIsValid() const override { return true; }

public:
    RUV::CObjectPtr<TVorlexPdf_Encryption> m_pEncryption;
    RUV::CObjectPtr<TVorlexPdf_MetadataSettings> m_pMetadataSettings;
};

// The output options of the signing operations: type 1, with the signature-removal and
// add-validation-information values (1 and 1 initially). Equal to sign output options
// only. Bodies in vorlex_sign_c_handles.cpp.
struct TVorlexSign_OutputOptions : public TVorlexPdf_OutputOptions {
    TVorlexSign_OutputOptions() = default;
    // Closes the handle first.
    ~TVorlexSign_OutputOptions() override;
    int GetType() override { return 1; }

    using TVorlexPdf_OutputOptions::OnEquals;
    // CRC-32 of the base's hash code, the removal value and the validation value.
    int32_t GetHashCode() override;
    bool Equals(CApiObject* pOther) override;
    bool OnEquals(TVorlexPdf_OutputOptions* pOther) override;

    int32_t m_nRemoveSignatures = 1;
    int32_t m_nAddValidationInformation = 1;
};

// ---------------------------------------------------------------------------
// Image documents

namespace PDF {
class CCodec;
}

// An opened image file: the codec reading it, the buffered stream it reads, and the
// handler behind the codec's error context. Valid while stream and codec are there.
struct TVorlexImage_Document : public CApiObject {
    // Takes the codec and the handler (both freed by this object).
    TVorlexImage_Document(PDF::CCodec* pCodec, TCApiByteStreamPtr const& pStream, RUV::CAPIErrorHandler* pHandler);
    ~TVorlexImage_Document() override;

    using CApiObject::OnEquals;
    // Frees the codec and releases the stream; true.
    bool DoClose() override;
    int32_t GetHashCode() override { return HashAddress(this); }
    bool Equals(CApiObject* pOther) override { return IsValidHandle(pOther) && pOther->OnEquals(this); }
    bool OnEquals(TVorlexImage_Document* pOther) override { return pOther == this; }
    // 1 single page, 2 multi-page.
    virtual int GetType() = 0;

    PDF::CCodec* GetCodec() const noexcept { return m_pCodec; }
    RUV::CAPIErrorHandler* GetErrorHandler() const noexcept { return m_pErrorHandler; }
    // A duplicate of the input stream that reads the same bytes from the start,
    // independently of the document; empty when there is none. The buffer the codec
    // reads through is not shared: its source is duplicated.
    TCApiByteStreamPtr GetInStrDuplicate() const;

protected:
    bool OnIsValid() const override;

public:
    PDF::CCodec* m_pCodec;
    TCApiByteStreamPtr m_pInputStream;
    RUV::CObjectPtr<RUV::CErrorContextPlug> m_pErrorContext;
    RUV::CAPIErrorHandler* m_pErrorHandler;
};

struct TVorlexImage_SinglePageDocument : public TVorlexImage_Document {
    using TVorlexImage_Document::TVorlexImage_Document;
    int GetType() override { return 1; }
};

struct TVorlexImage_MultiPageDocument : public TVorlexImage_Document {
    using TVorlexImage_Document::TVorlexImage_Document;
    int GetType() override { return 2; }
};

// A page of a document, by its index from 0; a child of the document.
struct TVorlexImage_Page : public CApiObject {
    TVorlexImage_Page(TVorlexImage_Document* pDocument, int32_t nIndex);
    ~TVorlexImage_Page() override;

    using CApiObject::OnEquals;
    bool DoClose() override { return true; }
    int32_t GetHashCode() override;
    bool Equals(CApiObject* pOther) override { return IsValidHandle(pOther) && pOther->OnEquals(this); }
    bool OnEquals(TVorlexImage_Page* pOther) override;

    TVorlexImage_Document* GetDocument() const noexcept;
    int32_t GetIndex() const noexcept { return m_nIndex; }

protected:
    bool OnIsValid() const override;

public:
    int32_t m_nIndex;
};

// The pages of a multi-page document; a child of the document.
struct TVorlexImage_PageList : public CApiObject {
    explicit TVorlexImage_PageList(TVorlexImage_MultiPageDocument* pDocument);
    ~TVorlexImage_PageList() override;

    using CApiObject::OnEquals;
    bool DoClose() override { return true; }
    int32_t GetHashCode() override;
    bool Equals(CApiObject* pOther) override { return IsValidHandle(pOther) && pOther->OnEquals(this); }
    bool OnEquals(TVorlexImage_PageList* pOther) override;

    TVorlexImage_MultiPageDocument* GetDocument() const noexcept;
    // The pages the codec found; 0 without codec.
    int32_t GetCount() const;

protected:
    bool OnIsValid() const override;
};

// A caller-filled list of image documents, one reference per element.
struct TVorlexImage_DocumentList : public CApiObject {
    TVorlexImage_DocumentList() = default;
    ~TVorlexImage_DocumentList() override;

    using CApiObject::OnEquals;
    bool DoClose() override;
    int32_t GetHashCode() override { return HashAddress(this); }
    bool Equals(CApiObject* pOther) override { return IsValidHandle(pOther) && pOther->OnEquals(this); }
    bool OnEquals(TVorlexImage_DocumentList* pOther) override { return pOther == this; }

protected:
    bool OnIsValid() const override { return true; }

public:
    RUV::CIObjectArray m_documents;
};

// Opens the stream as an image document (one reference for the caller) or gives null;
// leaves the outcome as the thread's last error. The stream is read through a buffer of
// its own; the caller keeps its reference.
TVorlexImage_Document* __VorlexImage_Document_Open(TCApiByteStreamPtr const& pStream);
