// Walking and copying object graphs without recursion along references.
//
// The object traverser and copier (pdftraverser.h, pdfcopier.h) follow a reference on the
// spot. The queue-based family answers a reference at once (the traverser with the
// object, the copier with its output object, made empty and locked) and queues the
// object; the outermost OnTraverse works the queue off, last in first out, each object
// once. Recursion then follows only the nesting of direct objects inside one object, so a
// reference chain or a page tree of any length is walked in bounded stack.
//
// CContextDocumentCopierNonRec is the document copier on the queue-based copier that
// carries the schema node of each reference with it in its queue, so every object is
// copied knowing its node, like the recursive schema-guided copier.
#pragma once

#include <rudadu/copy/pdfcopy.h>
#include <rudadu/schema/pdfcontext.h>
#include <rudadu/syntax/pdfcopier.h>
#include <rudadu/syntax/pdftraverser.h>

#include <duzuru/core/ruvbitstring.h>

#include <unordered_set>
#include <utility>
#include <vector>

namespace PDF {

class CFile;

// Object numbers of one input file. Numbers below a bound are bits; the rare larger ones
// (a hostile file may number an object 2,000,000,000) go to a set, so the memory follows
// the objects met rather than their numbers.
class CObjectNumberSet {
public:
    bool Contains(int nNumber) const;
    void Insert(int nNumber);

private:
    static constexpr int c_nBitLimit = 1 << 24;
    RUV::CBitString m_bits;
    std::unordered_set<int> m_large;
};

class CObjectTraverserNonRec : public CObjectTraverser {
public:
    CObjectTraverserNonRec() = default;
    ~CObjectTraverserNonRec() override;

    // Dispatches by kind, a reference to OnQueueIndirectObject; the outermost call then
    // works the queue off.
    CObjectPtr OnTraverse(CObjectPtr const& pObject) override;
    // Visits a queued object: its value, then its stream data object; returns it.
    CObjectPtr OnIndirectObject(CObjectPtr const& pObject) override;
    // A reference met: queued (repeats are dropped when taken off); returns the object.
    virtual CObjectPtr OnQueueIndirectObject(CObjectPtr const& pObject);
    // Takes objects off the queue, last first, and visits each not visited yet.
    virtual void OnProcessQueue();

protected:
    bool IsProcessing() const noexcept { return m_bProcessing; }
    bool IsVisited(CObject* pObject) const { return m_visited.Contains(pObject->GetObjNumber()); }
    void MarkVisited(CObject* pObject) { m_visited.Insert(pObject->GetObjNumber()); }
    void Push(CObjectPtr const& pObject) { m_queue.push_back(pObject); }
    // The last queued object, taken off; false when the queue is empty.
    bool Pop(CObjectPtr& pObject);

private:
    bool m_bProcessing = false;
    CObjectNumberSet m_visited;
    // The queued objects are held, so an input object stays loaded until it is visited.
    std::vector<CObjectPtr> m_queue;
};

class CObjectCopierNonRec : public CObjectTraverserNonRec {
public:
    // Input and output file (not owned, either may be null): associated with each other
    // when both are given. New output objects take the category (eObjStmCategoryNone:
    // each its source's).
    CObjectCopierNonRec(CFile* pInput, CFile* pOutput, TObjStmCategory category = eObjStmCategoryNone);
    ~CObjectCopierNonRec() override;

    // Sets both files and associates them when both are given; the queue and the visited
    // objects stay (a copier serves one input file). False when a file is missing.
    bool Init(CFile* pInput, CFile* pOutput);

    CFile* GetInputFile() const noexcept { return m_pInputFile; }
    CFile* GetOutputFile() const noexcept { return m_pOutputFile; }
    TObjStmCategory GetCategory() const noexcept { return m_category; }
    void SetCategory(TObjStmCategory category) noexcept { m_category = category; }
    bool GetStore() const noexcept { return m_bStore; }
    void SetStore(bool bStore) noexcept { m_bStore = bStore; }

    CObjectPtr OnDictionaryObject(CObjectPtr const& pObject) override;
    CObjectPtr OnArrayObject(CObjectPtr const& pObject) override;
    // Fills the output object of a queued source with the copies of its value and stream
    // data object; empty (logged) when the mapping is gone.
    CObjectPtr OnIndirectObject(CObjectPtr const& pObject) override;
    // The output object of the source, made empty and locked (and the source queued) on
    // the first meeting.
    CObjectPtr OnQueueIndirectObject(CObjectPtr const& pObject) override;
    // Copies the queued sources, last first; each finished output object is unlocked and,
    // with the store flag, written.
    void OnProcessQueue() override;

protected:
    // The output object of a source, made when missing; bCreated tells which.
    CObjectPtr MapOutput(CObjectPtr const& pSource, bool& bCreated);
    // The end of one copy: unlocks the output object and writes it with the store flag.
    void Finish(CObjectPtr const& pOutput);

    bool m_bStore = true;
    CFile* m_pInputFile = nullptr;
    CFile* m_pOutputFile = nullptr;
    TObjStmCategory m_category;
};

extern template class CDocumentCopierT<CObjectCopierNonRec>;

// The schema-guided document copier on the queue-based copier: every entry and element
// is copied under its child node, and a reference is queued with the node it was met
// with. An object first met without a node takes the first node it is met with later,
// while it waits; objects with a node are copied before those without.
class CContextDocumentCopierNonRec : public CDocumentCopierT<CObjectCopierNonRec> {
public:
    explicit CContextDocumentCopierNonRec(RUV::IErrorContext* pErrorContext);
    CContextDocumentCopierNonRec(CDocument* pInput, CDocument* pOutput);
    ~CContextDocumentCopierNonRec() override;

    CObjectPtr OnArrayElement(int nIndex, CObjectPtr const& pElement) override;
    CObjectPtr OnDictionaryElement(char const* szKey, CObjectPtr const& pValue) override;
    CObjectPtr OnQueueIndirectObject(CObjectPtr const& pObject) override;
    void OnProcessQueue() override;
    // Pages are copied under the page node, the catalog under the catalog node.
    bool OnCopyPage(int nPage) override;
    bool OnCopyCatalog() override;

    // The copy of the object under the node (null: untyped).
    virtual CObjectPtr Traverse(CObjectPtr const& pObject, CTX::IContext const* pContext);
    using CObjectTraverser::Traverse;

protected:
    // The node of the object being copied; null when untyped or outside a copy.
    CTX::IContext const* GetContext() const noexcept
    {
        return m_contexts.empty() ? nullptr : m_contexts.back();
    }

private:
    // Keeps the node on the stack for the life of a copy, also when it throws.
    class CContextScope;

    std::vector<CTX::IContext const*> m_contexts;
    std::vector<std::pair<CObjectPtr, CTX::IContext const*>> m_contextQueue;
    CObjectNumberSet m_contextQueued;
    CObjectNumberSet m_plainQueued;
};

} // namespace PDF
