// Copying and walking documents with the schema node of every object known.
//
// CContextDocumentCopier is the document copier (pdfcopy.h) that keeps a stack of schema
// nodes (pdfcontext.h): the catalog is copied under CCatalog, a page under CPage, and
// every entry and element under the child node its parent's node gives. On that
// knowledge it chooses the object-stream category of each new output object by kind,
// rebuilds outline trees (loops cut, Last and Count recomputed) and bead rings (walked in
// a loop), removes signatures (three modes, a visible signed widget becoming a stamp),
// drops structure references whose target was not copied, and offers hooks for content
// streams and embedded files to the engines that derive from it.
//
// CContextContentCopier rewrites one content stream through the content copier and
// copies every resource it uses through a CContextDocumentCopier, each with the node of
// its kind; a form it invokes is copied once per document through the document copier's
// OnCopyContentStream, nested forms to a bounded depth.
//
// CContextDocumentTraverser walks a document read-only from its catalog with the same
// stack of nodes.
#pragma once

#include <rudadu/content/pdfcontentcopier.h>
#include <rudadu/copy/pdfcopy.h>
#include <rudadu/schema/pdfcontext.h>
#include <rudadu/syntax/pdfcopier.h>
#include <rudadu/syntax/pdftraverser.h>

#include <duzuru/core/ruvobject.h>

#include <unordered_map>
#include <utility>
#include <vector>

namespace PDF {

class CDocument;
class CTextString;

class CContextDocumentCopier : public CDocumentCopierT<CObjectCopier> {
public:
    // An embedded file met while interception is on: its file spec and input
    // stream, filled at the end of the catalog copy.
    class CEmbeddedFile : public RUV::CObject {
    public:
        CEmbeddedFile(CObjectPtr const& pFileSpec, CObjectPtr const& pStream);
        ~CEmbeddedFile() override;

        CObjectPtr m_pFileSpec;
        CObjectPtr m_pStream;
    };

    enum TSignatureRemoval : int {
        // Signatures are kept.
        eKeepSignatures = 0,
        // Signed signature fields are removed with their widgets.
        eRemoveSignedFields = 1,
        // Signature values are removed; a visible signed widget becomes a stamp with its
        // appearance.
        eRemoveSignatureValues = 2,
    };

    explicit CContextDocumentCopier(RUV::IErrorContext* pErrorContext);
    CContextDocumentCopier(CDocument* pInput, CDocument* pOutput);
    // Takes the other's signature mode, pruning and interception flags (and what the
    // document copier takes); every list starts empty.
    CContextDocumentCopier(CContextDocumentCopier const& other);
    CContextDocumentCopier& operator=(CContextDocumentCopier const&) = delete;
    ~CContextDocumentCopier() override;

    CObjectPtr OnDictionaryObject(CObjectPtr const& pObject) override;
    CObjectPtr OnArrayObject(CObjectPtr const& pObject) override;
    CObjectPtr OnIndirectObject(CObjectPtr const& pObject) override;
    CObjectPtr OnArrayElement(int nIndex, CObjectPtr const& pElement) override;
    CObjectPtr OnDictionaryElement(char const* szKey, CObjectPtr const& pValue) override;
    // Clears the collected embedded files, then closes as the document copier.
    bool Close() override;
    // The page under CPage, its number current for the duration.
    bool OnCopyPage(int nPage) override;
    // The catalog under CCatalog: every entry but Metadata, Type, Perms, DSS and Pages
    // and those the output catalog has already, outlines last, then the intercepted
    // embedded files.
    bool OnCopyCatalog() override;

    // The copy of the object under the node (null: copied as the plain copier would).
    virtual CObjectPtr Traverse(CObjectPtr const& pObject, CTX::IContext const* pContext);
    // The same with the store-on-completion flag set to bStore for the duration.
    virtual CObjectPtr Traverse(CObjectPtr const& pObject, CTX::IContext const* pContext, bool bStore);
    using CObjectTraverser::Traverse;
    // Fills a new output object for the input object under the top node; answers the
    // object that stands for the copy (the output object, or a replacement).
    virtual CObjectPtr OnNewIndirectObject(CObjectPtr const& pInput, CObjectPtr const& pOutput);
    // Copies a content stream: every entry of the input resources into the output
    // resources, then the stream under the node. Engines that rewrite content override
    // it; this one answers false (the content was not rewritten).
    virtual bool OnCopyContentStream(CTX::IContext const* pContext, CObjectPtr const& pInputStream,
                                     CObjectPtr const& pOutputStream, CObjectPtr const& pInputResources,
                                     CObjectPtr const& pOutputResources);
    // With interception on: the decoded input of an embedded file (by its UTF-16 name);
    // an override writes the new content into pOutput and answers true. This one
    // answers false: the file is copied as it stands.
    virtual bool OnCopyEmbeddedFile(unsigned short const* szFileName, TByteStream* pInput, TByteStream* pOutput);
    // A signed signature widget met on a page while signatures are removed; does nothing.
    virtual void OnRemovedSignature(int nPage, bool bVisible, CObjectPtr const& pWidget, CObjectPtr const& pSignature);
    // The description of the signature of a signed widget, for the stamp that replaces
    // it. None here (false): the signer gives it, and the stamp's Subj then says
    // "Visual signature appearance".
    virtual bool GetSignatureDescription(CObjectPtr const& pWidget, CTextString& description);

    // Whether the output object is locked and its content is being filled now.
    bool IsBeingCopied(CObjectPtr const& pObject) const;

    int GetSignatureRemoval() const noexcept { return m_nSignatureRemoval; }
    void SetSignatureRemoval(int nMode) noexcept { m_nSignatureRemoval = nMode; }
    bool GetStructureReferencePruning() const noexcept { return m_bPruneStructureReferences; }
    void SetStructureReferencePruning(bool bPrune) noexcept { m_bPruneStructureReferences = bPrune; }
    // The number of the page being copied, 0 outside OnCopyPage.
    int GetCurrentPage() const noexcept { return m_nCurrentPage; }
    // How many forms the content copiers working for this copier are nested in now: a
    // content copier made for a form's content starts its parser at this depth.
    int GetFormDepth() const noexcept { return m_nFormDepth; }

    // The node of the object being copied; null when untyped or outside a copy.
    CTX::IContext const* GetContext() const noexcept
    {
        return m_contexts.empty() ? nullptr : m_contexts.back();
    }

protected:
    // For engines that copy a page themselves instead of through OnCopyPage here.
    void SetCurrentPage(int nPage) noexcept { m_nCurrentPage = nPage; }
    // The deferred copy of an output object met too deep for the stack, made under the
    // node it was met with.
    void OnDeferred(CObjectPtr const& pSource, CObjectPtr const& pOutput) override;

    // Keeps a node on the stack for a scope, also when an exception passes.
    class CContextScope {
    public:
        CContextScope(CContextDocumentCopier& copier, CTX::IContext const* pContext) : m_stack(copier.m_contexts)
        {
            m_stack.push_back(pContext);
        }
        ~CContextScope() { m_stack.pop_back(); }
        CContextScope(CContextScope const&) = delete;
        CContextScope& operator=(CContextScope const&) = delete;

    private:
        std::vector<CTX::IContext const*>& m_stack;
    };
    friend class CContextScope;
    friend class CContextContentCopier;

    // Embedded file streams are collected and written at the end of OnCopyCatalog through
    // OnCopyEmbeddedFile (a derived engine that rewrites files sets it).
    bool m_bInterceptEmbeddedFiles = false;

private:
    struct SDeferredCopy {
        CObjectPtr pHeld;
        CTX::IContext const* pContext;
        TObjStmCategory category;
    };

    // Steps 2 to 5 of a new output object: lock, category by kind, fill, store.
    CObjectPtr FillNewObject(CObjectPtr const& pInput, CObjectPtr const& pOutput);
    // The category of a new output object under the top node; sets the copier's own
    // category for objects reached from it.
    TObjStmCategory ChooseCategory(CObjectPtr const& pInput);
    CObjectPtr CopyOutline(CObjectPtr const& pInput, CObjectPtr const& pOutput);
    CObjectPtr CopyBeads(CObjectPtr const& pInput, CObjectPtr const& pOutput);
    CObjectPtr CopyStamp(CObjectPtr const& pWidget);
    void CopyEmbeddedFiles();
    // Whether the widget or field is a signed signature field (inherited FT Sig, V a
    // dictionary).
    bool IsSignedSignature(CObjectPtr const& pObject, CObjectPtr* pSignature = nullptr) const;
    // The output object made for an input object, or empty.
    CObjectPtr OutputOf(CObjectPtr const& pInput) const;
    // What the copier needs to know of a node (bits of the source, found once per node).
    unsigned Traits(CTX::IContext const* pNode) const;
    bool Has(CTX::IContext const* pNode, unsigned nTrait) const { return (Traits(pNode) & nTrait) != 0; }

    std::vector<CTX::IContext const*> m_contexts;
    int m_nSignatureRemoval = eRemoveSignatureValues;
    bool m_bPruneStructureReferences = true;
    int m_nCurrentPage = 0;
    int m_nFormDepth = 0;
    CObjectPtr m_pCurrentFileSpec;
    std::vector<RUV::CObjectPtr<CEmbeddedFile>> m_embeddedFiles;
    std::vector<int> m_beingCopied;
    std::unordered_map<CObject const*, SDeferredCopy> m_deferred;
    mutable std::unordered_map<CTX::IContext const*, unsigned> m_traits;
    mutable CTX::IContext const* m_pLastNode = nullptr;
    mutable unsigned m_nLastTraits = 0;
};

class CContextContentCopier : public CContentCopier {
public:
    // The content parser's page rectangle and rotation are passed through; resources
    // are copied through pCopier, whose form depth the parser starts at.
    CContextContentCopier(CDocument* pInputDocument, RUV::IBasicStream<unsigned char>* pContent, CRect const& rcPage,
                          int nRotation, CDocument* pOutputDocument, CContextDocumentCopier* pCopier);
    ~CContextContentCopier() override;

    // Copies the named XObject (a form once per document, through the document copier's
    // OnCopyContentStream) and writes the invocation under the same name.
    void OnInvokeXObject(char const* szName) override;
    void OnGlyphWidth(double wx, double wy) override;
    void OnBoundingBox(double wx, double wy, double llx, double lly, double urx, double ury) override;
    CObjectPtr CopyExtGState(CObjectPtr const& pObject) override;
    CObjectPtr CopyColorSpace(CObjectPtr const& pObject) override;
    CObjectPtr CopyPattern(CObjectPtr const& pObject) override;
    CObjectPtr CopyFont(CObjectPtr const& pObject) override;
    CObjectPtr CopyShading(CObjectPtr const& pObject) override;
    CObjectPtr CopyProperties(CObjectPtr const& pObject) override;

    // Whether a glyph bounding box (d1) was written.
    bool HasBoundingBox() const noexcept { return m_bBoundingBox; }

private:
    CContextDocumentCopier* Copier() const noexcept { return static_cast<CContextDocumentCopier*>(m_pCopier); }

    bool m_bBoundingBox = false;
};

class CContextDocumentTraverser : private CObjectTraverser {
public:
    explicit CContextDocumentTraverser(CDocument* pDocument);
    ~CContextDocumentTraverser() override;

    // Walks the object under the node; the walk's result.
    CObjectPtr Traverse(CObjectPtr const& pObject, CTX::IContext const* pContext);
    // Walks the document from its catalog under CCatalog; true.
    bool TraverseDocument();

    CObjectPtr OnArrayElement(int nIndex, CObjectPtr const& pElement) override;
    CObjectPtr OnDictionaryElement(char const* szKey, CObjectPtr const& pValue) override;

    CDocument* GetDocument() const noexcept { return m_pDocument; }
    // The node of the object visited now; null when untyped.
    CTX::IContext const* GetContext() const noexcept
    {
        return m_contexts.empty() ? nullptr : m_contexts.back();
    }

protected:
    // The walker's hooks, for derived traversers.
    using CObjectTraverser::OnTraverse;
    CObjectPtr OnIndirectObject(CObjectPtr const& pObject) override;
    void OnDeferred(CObjectPtr const& pFirst, CObjectPtr const& pSecond) override;

private:
    std::vector<CTX::IContext const*> m_contexts;
    CDocument* m_pDocument;
    // The node each deferred object was met with (the object held until its visit).
    std::unordered_map<CObject const*, std::pair<CObjectPtr, CTX::IContext const*>> m_deferred;
};

} // namespace PDF
