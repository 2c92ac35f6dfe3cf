// Copying a whole document into a new one, and the copiers of the long linked
// structures in it.
//
// CDocumentCopierT copies metadata, then every page (with the attributes it inherits,
// its rotation and its beads), then the catalog (outlines last) through an object
// copier base; every engine that transforms a document derives from it and changes
// only its virtual hooks. The tree, list and structure-tree copiers walk outline
// sibling chains, bead rings and the structure tree in loops, rebuilding their links and
// writing each finished item at once, so neither the stack nor the memory follows the
// length of a chain.
#pragma once

#include <rudadu/document/pdfdoc.h>
#include <rudadu/syntax/pdfcopier.h>
#include <rudadu/syntax/pdfobject.h>
#include <rudadu/syntax/pdfstring.h>

#include <duzuru/core/ruvmap.h>
#include <duzuru/core/ruvobject.h>

#include <unordered_set>

namespace RUV {
class IErrorContext;
}

namespace XMP {
class CPacket;
class CSchemaDescriptionPool;
} // namespace XMP

namespace PDF {

class CFile;
// The queue-based object copier (pdfcontexttraversernonrec.h), the base of the document
// copier's second instance.
class CObjectCopierNonRec;

// Outline trees: "First", "Next", "Prev", "Last", "Parent" and "Count" are rebuilt in the
// output. Each sibling chain is walked in a loop; a "Next" leading back into the chain
// (or into a chain above it) is logged and the chain cut there.
class CTreeCopier : public CObjectCopier {
public:
    CTreeCopier(CFile* pInput, CFile* pOutput, TObjStmCategory category);
    ~CTreeCopier() override;

    CObjectPtr OnIndirectObject(CObjectPtr const& pObject) override;
    // The copy of one entry of an item other than its links: OnTraverse of the value.
    // Derived copiers drop or change entries here.
    CObjectPtr OnDictionaryElement(char const* szKey, CObjectPtr const& pValue) override;

protected:
    // An item met too deep for the stack is filled later through the same frame, so it
    // still gets its children and counts.
    void OnDeferred(CObjectPtr const& pSource, CObjectPtr const& pOutput) override;

private:
    void Fill(CObjectPtr const& pSource, CObjectPtr const& pOutput);
    void CopyItem(CObjectPtr const& pSource, CObjectPtr const& pOutput);
    void CopyChildren(CObjectPtr const& pSource, CObjectPtr const& pOutput, CObjectPtr const& pFirst);

    // Whether the indirect object now met is an outline item (the root, or reached through
    // "First" or "Next"); the objects its other entries reach (actions, destinations) are
    // copied as they are, their own "Next" included.
    bool m_bItem = true;
    // Output items whose fill was deferred.
    std::unordered_set<CObject const*> m_deferredItems;
};

// Article threads and their bead rings. A bead's page is mapped to the page copied
// before, never copied itself; the ring is rebuilt in the output.
class CListCopier : protected CObjectCopier {
public:
    enum TMode : int { eModeObject = 0, eModeBead = 1, eModeThread = 2 };

    CListCopier(CFile* pInput, CFile* pOutput, TObjStmCategory category);
    ~CListCopier() override;

    // The copy of the first bead; the whole ring is copied, and a bead copied before is
    // returned as it is. A ring whose "N" chain runs into a loop of later beads ends at
    // the first bead met again (logged), and the output ring is closed there.
    CObjectPtr CopyBeads(CObjectPtr const& pFirstBead);
    // The copy of the thread, its bead ring first.
    CObjectPtr CopyThread(CObjectPtr const& pThread);

    using CObjectCopier::GetStore;
    using CObjectCopier::SetStore;

protected:
    CObjectPtr OnIndirectObject(CObjectPtr const& pObject) override;
    void OnDeferred(CObjectPtr const& pSource, CObjectPtr const& pOutput) override;

private:
    void Fill(CObjectPtr const& pSource, CObjectPtr const& pOutput);
    CObjectPtr CopyDictionary(CObjectPtr const& pSource);

    int m_nMode = eModeObject;
};

// The logical structure tree: an element's children ("K") are copied before its other
// entries, depth first, and every source object is unloaded once copied.
class CStructTreeCopier : protected CObjectCopier {
public:
    enum TMode : int { eModeObject = 0, eModeElement = 1, eModeRoot = 2 };

    CStructTreeCopier(CFile* pInput, CFile* pOutput);
    ~CStructTreeCopier() override;

    // The copy of the structure tree root.
    CObjectPtr OnStructTreeRoot(CObjectPtr const& pRoot);

    using CObjectCopier::GetStore;
    using CObjectCopier::SetStore;

protected:
    CObjectPtr OnDictionaryObject(CObjectPtr const& pObject) override;
    CObjectPtr OnIndirectObject(CObjectPtr const& pObject) override;

private:
    int m_nMode = eModeObject;
};

// A whole document copied into a new one. TCopier is CObjectCopier (indirect objects
// copied depth first as met; instantiated here) or CObjectCopierNonRec.
template <class TCopier> class CDocumentCopierT : public TCopier {
public:
    // Errors go to the context; input and output are the copier's own documents.
    explicit CDocumentCopierT(RUV::IErrorContext* pErrorContext);
    // The caller's documents (not owned, never closed by the destructor); a null one is
    // replaced by the copier's own. Errors go to the input's file.
    CDocumentCopierT(CDocument* pInput, CDocument* pOutput);
    // Takes the other's error context, keep-document-ID and compressed-output flags only:
    // the copy works on documents of its own, rotation 0, not bound.
    CDocumentCopierT(CDocumentCopierT const& other);
    CDocumentCopierT& operator=(CDocumentCopierT const&) = delete;

    // The recursive instance maps each input object once, with the object-stream
    // category rule of the document copier; the queue-based one keeps its base's.
    CObjectPtr OnIndirectObject(CObjectPtr const& pObject) override;

    ~CDocumentCopierT() override;

    // Copies the pages first to last (PrepareCopyPages, then OnCopyPage for each).
    virtual bool CopyPages(int nFirst, int nLast);
    // Unbinds and closes the input document; its result.
    virtual bool Close();
    // Copies one page of the input (its number) to the end of the output page tree.
    virtual bool OnCopyPage(int nPage);
    // Copies the catalog's entries other than the page tree and metadata; outlines last.
    virtual bool OnCopyCatalog();
    // Info and XMP of the input (or the metadata set here) to the output.
    virtual bool OnCopyDocumentMetadata();

    // Opens the input document; clears the binding.
    bool Open(TByteStream* pStream, CTextString const& password);
    // Creates the output on the stream (encrypted when a password is given or the
    // permissions ask for it; -2 takes the input's standard security settings) and
    // copies metadata, pages 1 to n and the catalog, then closes the output, which
    // writes it. False when the input is not open or a step failed.
    bool SaveAs(CByteStreamPtr const& pStream, CTextString const& userPassword, CTextString const& ownerPassword,
                int nPermissions, int nKeyLength, CString const& stringCryptFilter, CString const& streamCryptFilter);
    // Permissions -2: the input's standard security handler's permissions, key length in
    // bits and crypt filter names ("" where it has none); without one, permissions -1.
    bool CopyEncryptionParamsFromInput(int& nPermissions, int& nKeyLength, CString& stringCryptFilter,
                                       CString& streamCryptFilter);
    bool CopyDocumentMetadata();
    bool CopyCatalog();
    // Outlines and named destinations travel with the catalog: these only bind.
    bool CopyOutline();
    bool CopyNamedDestinations();
    // Checks the range (errors reported) and associates every page of it with a new,
    // locked output page before any is copied, so references between pages of the range
    // resolve to the new pages.
    bool PrepareCopyPages(int nFirst, int nLast);

    // XMP that replaces the input's as the source of the output metadata.
    bool SetMetadata(TByteStream* pStream);
    bool SetMetadata(char const* szPath);
    bool DeleteMetadata();
    // Info entries applied to the output metadata last; false for a null key or value.
    bool SetInfoEntry(unsigned short const* szKey, unsigned short const* szValue);
    unsigned short const* GetInfoEntry(unsigned short const* szKey) const;
    // Degrees added to every copied page's rotation.
    void SetRotate(int nDegrees) noexcept { m_nRotate = nDegrees; }
    void SetObjStmAggressive(bool bAggressive);
    void SetKeepDocumentID(bool bKeep) noexcept { m_bKeepDocumentID = bKeep; }
    // With keep, SaveAs writes the output encrypted exactly as the input is (same security
    // handler values, file key and first identifier: same passwords and permissions) and
    // ignores the passwords, permissions and crypt filters it is given; an unencrypted
    // input gives an unencrypted output.
    void SetKeepInputEncryption(bool bKeep) noexcept { m_bKeepInputEncryption = bKeep; }
    void SetCompressedOutput(bool bCompressed) noexcept { m_bCompressedOutput = bCompressed; }

    CFile* GetInputFile() const noexcept { return m_pInput->GetFile(); }
    CFile* GetOutputFile() const noexcept { return m_pOutput->GetFile(); }
    CDocument* GetInputDocument() const noexcept { return m_pInput; }
    CDocument* GetOutputDocument() const noexcept { return m_pOutput; }
    RUV::IErrorContext* GetErrorContext() const noexcept { return m_pErrorContext; }

protected:
    // Binds the object copier to the input and output files once; true when bound.
    bool Bind();
    void Unbind() noexcept { m_bBound = false; }
    XMP::CSchemaDescriptionPool* GetSchemaPool() const noexcept { return m_pSchemaPool.get(); }

    RUV::CStringMap<unsigned short*> m_infoEntries;
    RUV::CObjectPtr<XMP::CPacket> m_pUserMetadata;
    RUV::IErrorContext* m_pErrorContext;
    CDocument m_ownInput;
    CDocument m_ownOutput;
    CDocument* m_pInput;
    CDocument* m_pOutput;
    int m_nRotate = 0;
    bool m_bBound = false;
    bool m_bKeepDocumentID = false;
    bool m_bKeepInputEncryption = false;
    bool m_bCompressedOutput = true;
    RUV::CObjectPtr<XMP::CSchemaDescriptionPool> m_pSchemaPool;

private:
    void ReportError(unsigned nCode, char const* szArgument);
};

extern template class CDocumentCopierT<CObjectCopier>;

} // namespace PDF
