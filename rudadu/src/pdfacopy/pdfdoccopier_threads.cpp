// Article threads and beads.
//
// Threads and their bead rings refer to each other in circles (thread F to bead, bead T
// to thread, N and V around the ring), so they are not copied by the general dispatch:
// each thread and bead gets its one output object through the association, filled
// once, and every later request returns it, which closes the rings in the output. A
// ring is walked along N in a loop, each bead written once both its links are set.
#include <rudadu/pdfacopy/pdfdoccopier.h>

#include "pdfa/pdfa_objecttests.h"
#include "pdfacopy/pdfdoccopier_internal.h"

#include <rudadu/syntax/pdffile.h>

#include <duzuru/core/ruvlog.h>

#include <string>

namespace PDF {

namespace {

constexpr TPDFErrorCode c_msgCorrupt = 0x06430305;
// The levels a thread keeps free for its first bead and the bead's entries.
constexpr int c_nThreadMargin = 8;

CObjectPtr ValueOf(CObjectPtr const& p)
{
    return p->IsReference() ? p->GetValueObject() : p;
}

// An entry copied by its own hook (a thread's F, a bead's T, a metadata stream): kept
// when the hook made a copy.
void AddCopy(CObjectPtr const& pDictionary, char const* szKey, CObjectPtr const& pCopy)
{
    if (Present(pCopy))
        pDictionary->AddEntry(szKey, pCopy);
}

} // namespace

// A thread's bead may name another thread, whose first bead names a third: threads and
// beads nest into each other, so they count on the dispatch depth. A thread asks for
// room for its first bead as well (nMargin levels), so that it is made whole or not at
// all: one made at the bound would stay without its beads.
class CThreadDepth {
public:
    CThreadDepth(CConverter* pConverter, int nMargin) : m_pConverter(pConverter)
    {
        m_bTooDeep = pConverter->m_nTraverseDepth + nMargin >= CConverter::c_nMaxTraverseDepth;
        if (m_bTooDeep) {
            if (!pConverter->m_bDepthReported) {
                pConverter->m_bDepthReported = true;
                RUV_LOG_ERROR("Article threads nested deeper than {:d} levels are left out of the output.",
                              CConverter::c_nMaxTraverseDepth);
                pConverter->OnConversionEvent(CConversionEvents::eCorrupt, CConversionEvents::eUnspecified,
                                              c_msgCorrupt, "error", "Article threads nested too deeply were left out.");
            }
            return;
        }
        ++pConverter->m_nTraverseDepth;
    }
    ~CThreadDepth()
    {
        if (!m_bTooDeep)
            --m_pConverter->m_nTraverseDepth;
    }
    CThreadDepth(CThreadDepth const&) = delete;
    CThreadDepth& operator=(CThreadDepth const&) = delete;

    bool TooDeep() const noexcept { return m_bTooDeep; }

private:
    CConverter* m_pConverter;
    bool m_bTooDeep = false;
};

CObjectPtr CConverter::OnThread(CObjectPtr const& pObject)
{
    CFile* const pOutputFile = GetOutputFile();
    if (!Present(pObject) || !pOutputFile || !pObject->GetFile())
        return CObjectPtr();
    // Made before: the one object, whatever the depth now.
    if (pObject->GetObjNumber() > 0) {
        CObjectPtr const pExisting = pOutputFile->GetOutputObject(pObject->GetFile(), pObject->GetObjNumber());
        if (Present(pExisting))
            return pExisting;
    }
    CThreadDepth const depth(this, c_nThreadMargin);
    if (depth.TooDeep())
        return CObjectPtr();
    bool bCreated = false;
    CObjectPtr const pOutput = pOutputFile->CreateOutputObject(pObject->GetFile(), pObject->GetObjNumber(), bCreated,
                                                               pObject->GetObjStmCategory());
    // Met before, or being built further up (its bead asked for it): the one object.
    if (!Present(pOutput) || !bCreated || pOutput->IsLocked())
        return pOutput;
    pOutput->Lock();
    RUV::CValueGuard<TKind> const restore(m_pCurrentNode, m_pCurrentNode);
    // The value is in place before it is filled: a bead walk below may already link to
    // the thread.
    CObjectPtr const pDictionary(new CDictionaryObject());
    pOutput->SetValueObject(pDictionary);
    CObjectPtr const pSource = ValueOf(pObject);
    CObject* const p = pSource.operator->();
    for (CEntryWalk walk(p); walk.Next();) {
        std::string const& key = walk.Key();
        CObjectPtr const& pValue = walk.Value();
        if (key == "F") {
            AddCopy(pDictionary, "F", OnBead(pValue));
            continue;
        }
        // As in every dictionary the rules copy, a metadata stream is converted.
        if (key == "Metadata") {
            AddCopy(pDictionary, "Metadata", OnMetadata(pValue));
            continue;
        }
        m_pCurrentNode = nullptr;
        SetCopiedEntry(pDictionary, key.c_str(), OnTraverse(pValue));
    }
    CObjectPtr const pStream = pObject->GetStreamObject();
    if (Present(pStream)) {
        m_pCurrentNode = nullptr;
        pOutput->SetStreamObject(OnTraverse(pStream));
    }
    pOutput->Unlock();
    if (m_bStore)
        pOutput->Store(true);
    return pOutput;
}

CObjectPtr CConverter::OnBead(CObjectPtr const& pObject)
{
    CFile* const pOutputFile = GetOutputFile();
    if (!Present(pObject) || !pOutputFile)
        return CObjectPtr();
    CThreadDepth const depth(this, 0);
    if (depth.TooDeep())
        return CObjectPtr();
    RUV::CValueGuard<TKind> const restore(m_pCurrentNode, m_pCurrentNode);

    // Each bead made in this walk stays locked (kept out of recursive writes of what
    // refers to it) until its links are set: the first until the walk ends, since the
    // ring may close onto it, every other one until its successor is linked.
    CObjectPtr pFirst;
    CObjectPtr pPrevious;
    auto Release = [&](CObjectPtr const& pBead) {
        pBead->Unlock();
        if (m_bStore)
            pBead->Store(true);
    };
    CObjectPtr pCurrent = pObject;
    while (Present(pCurrent) && pCurrent->GetFile()) {
        bool bCreated = false;
        CObjectPtr const pOutput = pOutputFile->CreateOutputObject(pCurrent->GetFile(), pCurrent->GetObjNumber(),
                                                                   bCreated, pCurrent->GetObjStmCategory());
        if (!Present(pOutput))
            break;
        if (!bCreated) {
            // A bead converted before: the walk's start, or the bead the chain runs into.
            if (!Present(pFirst))
                return pOutput;
            pPrevious->AddEntry("N", pOutput);
            pOutput->AddEntry("V", pPrevious);
            break;
        }
        pOutput->Lock();
        CObjectPtr const pDictionary(new CDictionaryObject());
        pOutput->SetValueObject(pDictionary);
        CObjectPtr const pSource = ValueOf(pCurrent);
        CObject* const p = pSource.operator->();
        for (CEntryWalk walk(p); walk.Next();) {
            std::string const& key = walk.Key();
            CObjectPtr const& pValue = walk.Value();
            if (key == "N" || key == "V")
                continue;
            if (key == "T") {
                AddCopy(pDictionary, "T", OnThread(pValue));
                continue;
            }
            if (key == "Metadata") {
                AddCopy(pDictionary, "Metadata", OnMetadata(pValue));
                continue;
            }
            // The page is the one copied before; a page outside the page tree has none.
            m_pCurrentNode = key == "P" ? g_aPage : nullptr;
            SetCopiedEntry(pDictionary, key.c_str(), OnTraverse(pValue));
        }
        CObjectPtr const pStream = pCurrent->GetStreamObject();
        if (Present(pStream)) {
            m_pCurrentNode = nullptr;
            pOutput->SetStreamObject(OnTraverse(pStream));
        }
        if (Present(pPrevious)) {
            pOutput->AddEntry("V", pPrevious);
            pPrevious->AddEntry("N", pOutput);
            if (pPrevious.get() != pFirst.get())
                Release(pPrevious);
        }
        if (!Present(pFirst))
            pFirst = pOutput;
        pPrevious = pOutput;
        pCurrent = pSource->GetEntry("N");
    }
    if (Present(pPrevious) && pPrevious.get() != pFirst.get())
        Release(pPrevious);
    if (Present(pFirst))
        Release(pFirst);
    return pFirst;
}

} // namespace PDF
