// The visitor over the PDF object graph. A walk starts with Traverse (or OnTraverse) on
// one object; every object met is dispatched by its kind to one hook, arrays and
// dictionaries visit their elements, indirect objects their value and stream data
// object, and every hook returns an object: by default the object itself. The object
// copier (pdfcopier.h) and the digest computer (pdfobjectdigest.h) derive from it, and so
// do the copying engines of the document layers.
//
// Every walk ends, on any graph:
//   - an indirect object is locked while it is visited, and a reference back to a locked
//     object returns at once, so reference cycles end;
//   - indirect objects met more than c_nDeferDepth levels deep are not followed on the
//     spot but queued, and visited once the walk is back at its start (each at most once
//     per walk), so long chains of objects (outline items, annotation lists) never
//     exhaust the stack; while the queue is worked off, objects whose visit completed in
//     this walk count as visited, as the locks of the unwound referrers would have;
//   - arrays and dictionaries nested more than c_nMaxDepth levels deep are not visited
//     (logged once per walk);
//   - a chain of objects is followed to c_nMaxChainDepth levels from the walk's start,
//     queued parts included; what lies deeper is left out (logged once per walk), so a
//     hostile file of a million objects each referring to the next costs no more than
//     that bound.
#pragma once

#include <rudadu/syntax/pdfobject.h>

namespace PDF {

class CFile;

class CObjectTraverser {
public:
    // Indirect objects deeper than this are visited after the walk returns to its start.
    static constexpr int c_nDeferDepth = 256;
    // Containers deeper than this are not visited.
    static constexpr int c_nMaxDepth = 1000;
    // Indirect objects deeper than this from the walk's start, counted through the queue,
    // are left out.
    static constexpr int c_nMaxChainDepth = 250000;

    CObjectTraverser() = default;
    CObjectTraverser(CObjectTraverser const&) = delete;
    CObjectTraverser& operator=(CObjectTraverser const&) = delete;
    virtual ~CObjectTraverser();

    // A walk from the object; the result of its hook.
    CObjectPtr Traverse(CObjectPtr const& pObject) { return OnTraverse(pObject); }

    // Dispatches by kind (an empty pointer goes to OnNullObject), then, when this was the
    // outermost call, visits what was queued on the way.
    virtual CObjectPtr OnTraverse(CObjectPtr const& pObject);
    virtual CObjectPtr OnNullObject(CObjectPtr const& pObject);
    virtual CObjectPtr OnBooleanObject(CObjectPtr const& pObject);
    virtual CObjectPtr OnIntegerObject(CObjectPtr const& pObject);
    virtual CObjectPtr OnRealObject(CObjectPtr const& pObject);
    virtual CObjectPtr OnStringObject(CObjectPtr const& pObject);
    virtual CObjectPtr OnNameObject(CObjectPtr const& pObject);
    // Visits every entry in the dictionary's order through OnDictionaryElement.
    virtual CObjectPtr OnDictionaryObject(CObjectPtr const& pObject);
    // Visits every element in order through OnArrayElement.
    virtual CObjectPtr OnArrayObject(CObjectPtr const& pObject);
    // Stream data objects.
    virtual CObjectPtr OnStreamObject(CObjectPtr const& pObject);
    // Visits value and stream data object while the object is locked; a locked object is
    // returned at once.
    virtual CObjectPtr OnIndirectObject(CObjectPtr const& pObject);
    virtual CObjectPtr OnArrayElement(int nIndex, CObjectPtr const& pElement);
    virtual CObjectPtr OnDictionaryElement(char const* szKey, CObjectPtr const& pValue);

    // How deep the walk is now (1 inside the outermost OnTraverse).
    int GetDepth() const noexcept { return m_nDepth; }

protected:
    // The walk is deeper than c_nDeferDepth: an indirect object met now is queued.
    bool ShouldDefer() const noexcept { return m_nDepth > c_nDeferDepth; }
    // Containers met now are too deep to visit; logs once per walk.
    bool TooDeep();
    // An indirect object met now lies deeper than c_nMaxChainDepth and is left out: a copier
    // asks before it makes a copy; logs once per walk.
    bool ChainTooDeep();
    // The copy the output file made of the source before, if any (no error is logged when
    // there is none).
    static CObjectPtr CopyMadeBefore(CFile* pOutput, CObjectPtr const& pSource);
    // Queues a pair of objects for OnDeferred; with bOnce, an object queued before in
    // this walk is not queued again.
    void Defer(CObjectPtr const& pFirst, CObjectPtr const& pSecond, bool bOnce);
    // A queued pair, visited when the walk is back at its start. The traverser visits the
    // first object as OnIndirectObject does.
    virtual void OnDeferred(CObjectPtr const& pFirst, CObjectPtr const& pSecond);

    // The plain visit of an indirect object (lock, value, stream data object, unlock).
    CObjectPtr VisitIndirect(CObjectPtr const& pObject);
    // Calls OnDictionaryElement for every entry of the dictionary in its order, with a copy
    // of the key (the hook may change the dictionary the key text lies in); with a copy
    // given, each result is added to it under the key.
    void VisitEntries(CObject* pDictionary, CObject* pCopy);

private:
    void DrainDeferred();

    // The queue of deferred pairs and the objects queued in this walk (made on first use).
    struct SDeferred;

    int m_nDepth = 0;
    // The depth at which the queued object now visited was met.
    int m_nBaseDepth = 0;
    bool m_bDraining = false;
    bool m_bDepthReported = false;
    bool m_bChainReported = false;
    SDeferred* m_pDeferred = nullptr;
};

} // namespace PDF
