// Embedded files: a file spec dictionary (/Type /Filespec) with the embedded
// file stream its /EF names (/Type /EmbeddedFile with its /Params). The same object
// serves for files attached to the document, files of file-attachment annotations,
// associated files (/AF of the catalog or a page) and electronic-invoice attachments.
//
// A CEmbeddedFile is a semantic object: loaded from a file spec, changed by its
// setters, and written back by Store. Two flags decide what Store writes: the modified
// flag (any field changed) and the data-changed flag (the embedded file stream or its
// /Params must be written again). A loaded file keeps its own embedded file stream: a
// change of its description or dates rewrites the stream's dictionary only, and the
// data, with its filters, stays as it is until a new stream is set.
#pragma once

#include <rudadu/syntax/pdfobject.h>
#include <rudadu/document/pdfsemanticobject.h>
#include <rudadu/syntax/pdfstring.h>
#include <rudadu/document/pdfvaluetypes.h>

#include <duzuru/core/ruvobject.h>
#include <duzuru/core/ruvstring.h>

namespace RUV {
class IErrorContext;
}

namespace PDF {

class CDocument;

class CEmbeddedFile : public CSemanticObject {
public:
    using TText = RUV::CBasicString<unsigned short>;

    CEmbeddedFile();
    ~CEmbeddedFile() override;

    // A new embedded file of the stream with the file name (else the last component of
    // the stream's own file name), the associate (-1 none, 0 the document, n page n),
    // the relationship, the MIME type and the description (null or empty: not given)
    // and the modification date (the current local time when missing or invalid). Empty
    // for a missing or invalid stream.
    static RUV::CObjectPtr<CEmbeddedFile> Create(CByteStreamPtr const& pStream, RUV::IErrorContext* pErrorContext,
                                                 unsigned short const* szFileName, int nAssociate,
                                                 unsigned short const* szAFRelationship,
                                                 unsigned short const* szMimeType, unsigned short const* szDesc,
                                                 CDate const* pModDate);
    // The same over a path or URL; without a date, the last-write time of a local file.
    static RUV::CObjectPtr<CEmbeddedFile> Create(char const* szPath, RUV::IErrorContext* pErrorContext,
                                                 unsigned short const* szFileName, int nAssociate,
                                                 unsigned short const* szAFRelationship,
                                                 unsigned short const* szMimeType, unsigned short const* szDesc,
                                                 CDate const* pModDate);

    using CSemanticObject::Load;
    // The file spec (stored, or made in the document's file) or null.
    PDF::CObject* Store(CDocument* pDocument) override;
    // Loads from a file spec of the document; false without a usable name.
    virtual bool Load(PDF::CObject* pObject, CDocument* pDocument);
    // The embedded file stream (written when its data or /Params changed), or null.
    virtual PDF::CObject* StoreEmbeddedFile(CDocument* pDocument);

    // Writes the data into a new file of the folder named by the safe leaf of the file
    // name (CFileSpec::GetSafeLeafName); the path written goes to pPath. False, and
    // nothing written, when the name has no safe leaf, a file or link of that name
    // exists already, or the data cannot be read or written.
    bool SaveToFolder(char const* szFolder, RUV::CBasicString<char>* pPath = nullptr);

    // One field of the portfolio entry (/CI); "Desc", "ModDate" and "CreationDate" set
    // the file's own fields.
    void AddCIField(unsigned short const* szName, CObjectPtr const& pValue);

    // Getters.
    TByteStream* GetStream() const noexcept { return m_pStream.get(); }
    TText const& GetFileName() const noexcept { return m_fileName; }
    CDate const& GetModDate() const noexcept { return m_modDate; }
    CDate const& GetCreationDate() const noexcept { return m_creationDate; }
    long long GetSize() const noexcept { return m_nSize; }
    CString const& GetCheckSum() const noexcept { return m_checkSum; }
    TText const& GetDesc() const noexcept { return m_desc; }
    int GetAssociate() const noexcept { return m_nAssociate; }
    char const* GetAFRelationship() const noexcept { return m_afRelationship; }
    char const* GetMimeType() const noexcept { return m_mimeType; }
    CString const& GetIdentifier() const noexcept { return m_identifier; }
    bool GetUsedInAnnot() const noexcept { return m_bUsedInAnnot; }
    CObjectPtr GetObject() const { return CObjectPtr(m_pObject); }
    CObjectPtr const& GetCollectionItem() const noexcept { return m_pCollectionItem; }
    bool IsDataChanged() const noexcept { return m_bDataChanged; }

    // Setters (an equal value changes nothing, except where noted).
    // Always acts: size unknown, checksum cleared.
    void SetStream(TByteStream* pStream);
    void SetFileName(unsigned short const* szFileName);
    void SetDesc(unsigned short const* szDesc);
    // Always act.
    void SetModDate(CDate const& date);
    void SetCreationDate(CDate const& date);
    void SetAssociate(int nAssociate);
    void SetAFRelationship(char const* szRelationship);
    void SetMimeType(char const* szMimeType);
    void SetCheckSum(CString const& checkSum);
    void SetIdentifier(CString const& identifier);
    void SetUsedInAnnot(bool bUsed) noexcept { m_bUsedInAnnot = bUsed; }

protected:
    bool OnIsValid() const override { return true; }

private:
    CByteStreamPtr m_pStream;
    TText m_fileName;
    CDate m_modDate;
    CDate m_creationDate;
    long long m_nSize = -1;
    CString m_checkSum;
    TText m_desc;
    int m_nAssociate = -1;
    CName m_afRelationship;
    CName m_mimeType;
    CObjectPtr m_pCollectionItem;
    CString m_identifier;
    CObjectPtr m_pEmbeddedFileStream;
    bool m_bUsedInAnnot = false;
    bool m_bDataChanged = true;
    // The data of m_pStream is not yet the embedded file stream's own.
    bool m_bStreamReplaced = true;
};

using CEmbeddedFilePtr = RUV::CObjectPtr<CEmbeddedFile>;

} // namespace PDF
