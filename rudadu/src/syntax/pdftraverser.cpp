// The object graph visitor.
#include <rudadu/syntax/pdftraverser.h>

#include <rudadu/syntax/pdffile.h>

#include <duzuru/core/ruvlog.h>

#include <deque>
#include <functional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

namespace PDF {

namespace {

// An indirect object by its file and number (no reference is kept, so nothing stays
// loaded for it).
using TIdentity = std::pair<CFile const*, int>;

// The file pointer is part of the key because two files can both have an object 12. Only the
// pointer's address is hashed; the file itself is not read.
struct CIdentityHash {
    size_t operator()(TIdentity const& id) const noexcept
    {
        return std::hash<CFile const*>()(id.first) * 31 + std::hash<int>()(id.second);
    }
};

} // namespace

// Holds what Defer puts aside until DrainDeferred works it off. It is made by the first Defer, so
// walks that defer nothing do not pay for it, and it stays allocated, emptied, for later walks.
struct CObjectTraverser::SDeferred {
    struct SItem {
        CObjectPtr pFirst;
        CObjectPtr pSecond;
        // How deep the walk was where the pair was met, counted from the walk's start.
        int nDepth;
    };
    std::deque<SItem> queue;
    // Compared by address only. Defer also puts each of these objects into held, because an object
    // freed in mid-walk could give its address to another one, which would then be taken for a
    // duplicate.
    std::unordered_set<CObject*> once;
    std::vector<CObjectPtr> held;
    // Once something was deferred: the objects whose visit is complete. A deferred object
    // is visited after its referrers were unlocked; their completed visits stand in for
    // the locks they held, so that back references (Prev, Parent) do not walk the whole
    // graph again from every deferred object.
    bool bActive = false;
    std::unordered_set<TIdentity, CIdentityHash> done;
};

namespace {

// Counts one nested OnTraverse call. The destructor takes the level back on early returns and
// exceptions too, so m_nDepth returns to 0 when the outermost call ends.
class CDepthScope {
public:
    explicit CDepthScope(int& nDepth) noexcept : m_nDepth(nDepth) { ++m_nDepth; }
    ~CDepthScope() { --m_nDepth; }
    CDepthScope(CDepthScope const&) = delete;
    CDepthScope& operator=(CDepthScope const&) = delete;

private:
    int& m_nDepth;
};

// The destructor sets the flag to false, not to its former value, so two scopes on the same flag
// must not be nested.
class CFlagScope {
public:
    explicit CFlagScope(bool& bFlag) noexcept : m_bFlag(bFlag) { m_bFlag = true; }
    ~CFlagScope() { m_bFlag = false; }
    CFlagScope(CFlagScope const&) = delete;
    CFlagScope& operator=(CFlagScope const&) = delete;

private:
    bool& m_bFlag;
};

} // namespace

CObjectTraverser::~CObjectTraverser()
{
    delete m_pDeferred;
}

// Passes the object to the handler for its type and returns the handler's result. The inner block
// ends the depth scope before the check below, so a depth of 0 there means that the outermost call
// is finishing.
CObjectPtr CObjectTraverser::OnTraverse(CObjectPtr const& pObject)
{
    CObjectPtr result;
    {
        CDepthScope const depth(m_nDepth);
        CObject* p = pObject.get();
        if (!RUV::IsObjectAddress(p)) {
            result = OnNullObject(pObject);
        } else {
            switch (p->GetType()) {
            case CObject::eNull:
                result = OnNullObject(pObject);
                break;
            case CObject::eBoolean:
                result = OnBooleanObject(pObject);
                break;
            case CObject::eInteger:
                result = OnIntegerObject(pObject);
                break;
            case CObject::eReal:
                result = OnRealObject(pObject);
                break;
            case CObject::eString:
                result = OnStringObject(pObject);
                break;
            case CObject::eName:
                result = OnNameObject(pObject);
                break;
            case CObject::eArray:
                result = OnArrayObject(pObject);
                break;
            case CObject::eDictionary:
                result = OnDictionaryObject(pObject);
                break;
            case CObject::eStream:
                result = OnStreamObject(pObject);
                break;
            case CObject::eIndirect:
                result = OnIndirectObject(pObject);
                break;
            default:
                result = pObject;
                break;
            }
        }
    }
    // Handlers run by DrainDeferred also start from depth 0 and come back to it. Without the
    // m_bDraining test each of them would begin a drain inside the running one and clear its sets
    // too early.
    if (m_nDepth == 0 && !m_bDraining) {
        if (m_pDeferred && !m_pDeferred->queue.empty())
            DrainDeferred();
        m_bDepthReported = false;
        m_bChainReported = false;
    }
    return result;
}

// Works in the order of deferral. Handlers may defer more while this runs; those pairs join the
// end of the same queue, so the loop ends once nothing new is found.
void CObjectTraverser::DrainDeferred()
{
    CFlagScope const draining(m_bDraining);
    while (!m_pDeferred->queue.empty()) {
        // The pair is moved out and popped before its handler runs, since the handler may push to
        // the queue.
        SDeferred::SItem const item = std::move(m_pDeferred->queue.front());
        m_pDeferred->queue.pop_front();
        // Lets the depth count go on from where the pair was met. A pair deferred at depth 40
        // whose visit goes 10 levels down counts as 50 in ChainTooDeep but as 10 in TooDeep.
        m_nBaseDepth = item.nDepth;
        OnDeferred(item.pFirst, item.pSecond);
    }
    m_nBaseDepth = 0;
    m_pDeferred->once.clear();
    m_pDeferred->held.clear();
    m_pDeferred->done.clear();
    m_pDeferred->bActive = false;
}

// Limits the calls nested at this moment, and so the use of the stack. The message is logged once
// per outermost walk, as OnTraverse resets the flag at its end.
bool CObjectTraverser::TooDeep()
{
    if (m_nDepth <= c_nMaxDepth)
        return false;
    if (!m_bDepthReported) {
        RUV_LOG_ERROR("Objects nested deeper than {:d} levels are not visited.", c_nMaxDepth);
        m_bDepthReported = true;
    }
    return true;
}

// Limits the whole chain from the start of the walk, across deferrals. TooDeep cannot do this,
// because m_nDepth starts again from 0 for each deferred pair.
bool CObjectTraverser::ChainTooDeep()
{
    if (m_nBaseDepth + m_nDepth <= c_nMaxChainDepth)
        return false;
    if (!m_bChainReported) {
        RUV_LOG_ERROR("Objects nested too deeply were left out.");
        m_bChainReported = true;
    }
    return true;
}

// Finds the object that the output file already has for pSource. The result is empty for a direct
// object (number below 1), for one without a file, and when the output does not know that file as
// an input.
CObjectPtr CObjectTraverser::CopyMadeBefore(CFile* pOutput, CObjectPtr const& pSource)
{
    if (!pOutput || !RUV::IsObjectAddress(pSource.get()) || pSource->GetObjNumber() < 1)
        return CObjectPtr();
    CFile const* const pInput = pSource->GetFile();
    if (!pInput || pOutput->GetInputFileNo(pInput) < 0)
        return CObjectPtr();
    return pOutput->GetOutputObject(pInput, pSource->GetObjNumber());
}

// With bOnce a pair is dropped if its first object was already deferred with bOnce in this walk,
// whatever the second object is. Without it, repeated pairs are all queued.
void CObjectTraverser::Defer(CObjectPtr const& pFirst, CObjectPtr const& pSecond, bool bOnce)
{
    if (!m_pDeferred)
        m_pDeferred = new SDeferred();
    m_pDeferred->bActive = true;
    if (bOnce) {
        if (!m_pDeferred->once.insert(pFirst.get()).second)
            return;
        m_pDeferred->held.push_back(pFirst);
    }
    m_pDeferred->queue.push_back(SDeferred::SItem{pFirst, pSecond, m_nBaseDepth + m_nDepth});
}

void CObjectTraverser::OnDeferred(CObjectPtr const& pFirst, CObjectPtr const&)
{
    VisitIndirect(pFirst);
}

CObjectPtr CObjectTraverser::OnNullObject(CObjectPtr const& pObject)
{
    return pObject;
}

CObjectPtr CObjectTraverser::OnBooleanObject(CObjectPtr const& pObject)
{
    return pObject;
}

CObjectPtr CObjectTraverser::OnIntegerObject(CObjectPtr const& pObject)
{
    return pObject;
}

CObjectPtr CObjectTraverser::OnRealObject(CObjectPtr const& pObject)
{
    return pObject;
}

CObjectPtr CObjectTraverser::OnStringObject(CObjectPtr const& pObject)
{
    return pObject;
}

CObjectPtr CObjectTraverser::OnNameObject(CObjectPtr const& pObject)
{
    return pObject;
}

CObjectPtr CObjectTraverser::OnStreamObject(CObjectPtr const& pObject)
{
    return pObject;
}

CObjectPtr CObjectTraverser::OnDictionaryObject(CObjectPtr const& pObject)
{
    if (TooDeep())
        return pObject;
    VisitEntries(pObject.operator->(), nullptr);
    return pObject;
}

// With pCopy the handlers' results are stored there under the same keys; without it they are
// discarded and the walk serves its side effects alone.
void CObjectTraverser::VisitEntries(CObject* p, CObject* pCopy)
{
    int const nEnd = p->GetEnd();
    std::string key;
    for (int i = p->GetBegin(); i != nEnd;) {
        CObjectPtr const pValue = p->GetValue(i);
        char const* szKey = p->GetKey(i);
        key.assign(szKey ? szKey : "");
        if (pCopy)
            pCopy->AddEntry(key.c_str(), OnDictionaryElement(key.c_str(), pValue));
        else
            OnDictionaryElement(key.c_str(), pValue);
        int const nNext = p->GetNext(i);
        // An index that does not advance ends the walk, which could otherwise circle among the
        // same entries without end.
        if (nNext <= i)
            break;
        i = nNext;
    }
}

CObjectPtr CObjectTraverser::OnArrayObject(CObjectPtr const& pObject)
{
    if (TooDeep())
        return pObject;
    CObject* p = pObject.operator->();
    int const nCount = p->GetSize();
    for (int i = 0; i < nCount; ++i)
        OnArrayElement(i, p->GetAt(i));
    return pObject;
}

CObjectPtr CObjectTraverser::OnIndirectObject(CObjectPtr const& pObject)
{
    if (pObject->IsLocked())
        return pObject;
    // Asked only while draining, when m_pDeferred surely exists. In the first walk a second
    // reference to an unlocked object leads to another visit.
    if (m_bDraining && m_pDeferred->done.count(TIdentity(pObject->GetFile(), pObject->GetObjNumber())) != 0)
        return pObject;
    if (ShouldDefer()) {
        // Beyond the chain limit the object is neither visited nor queued, which also stops a
        // chain of deferrals from growing without bound.
        if (!ChainTooDeep())
            Defer(pObject, CObjectPtr(), true);
        return pObject;
    }
    return VisitIndirect(pObject);
}

CObjectPtr CObjectTraverser::VisitIndirect(CObjectPtr const& pObject)
{
    // The lock marks the object as being visited: a reference back to it ends here.
    if (pObject->IsLocked())
        return pObject;
    {
        CObjectLockGuard const lock(pObject, false);
        OnTraverse(pObject->GetValueObject());
        CObjectPtr const pStream = pObject->GetStreamObject();
        if (RUV::IsObjectAddress(pStream.get()))
            OnTraverse(pStream);
    }
    // Recorded after both value and stream were visited, so an object in done needs no further
    // visit. Objects without a number are left out, as they would all share one identity within a
    // file.
    if (m_pDeferred && m_pDeferred->bActive && pObject->GetObjNumber() > 0)
        m_pDeferred->done.insert(TIdentity(pObject->GetFile(), pObject->GetObjNumber()));
    return pObject;
}

CObjectPtr CObjectTraverser::OnArrayElement(int, CObjectPtr const& pElement)
{
    return OnTraverse(pElement);
}

CObjectPtr CObjectTraverser::OnDictionaryElement(char const*, CObjectPtr const& pValue)
{
    return OnTraverse(pValue);
}

} // namespace PDF
