#include <duzuru/system/ruvcapi.h>

#include <ctime>

namespace RUV {

namespace {

// A parent looks at the clock only after this many additions since its last cleanup.
constexpr uint16_t kAdditionsBeforeCheck = 1024;

int64_t Now() noexcept
{
    return static_cast<int64_t>(std::time(nullptr));
}

} // namespace

int64_t CAPIObject::s_cleanupScheduledTime = 0;
CReadWriteSection CAPIObject::s_cleanupScheduledSection;

CAPIObject::CAPIObject(CAPIObject* pParent) : m_nAdditions(0), m_pParent(nullptr), m_nLastCleanup(0)
{
    SetParent(pParent);
}

CAPIObject::~CAPIObject()
{
    // A registered child is never destroyed (its parent holds a reference), so there is
    // no parent to leave here.
    CAPIObject::DisconnectChildren();
}

CAPIObject* CAPIObject::AsAPIObject(IObject* pObject) noexcept
{
    return IsObjectAddress(pObject) ? dynamic_cast<CAPIObject*>(pObject) : nullptr;
}

int64_t CAPIObject::ReadScheduledTime()
{
    CReadLock lock(s_cleanupScheduledSection);
    return s_cleanupScheduledTime;
}

void CAPIObject::ScheduleCleanup()
{
    int64_t const nNow = Now();
    CWriteLock lock(s_cleanupScheduledSection);
    s_cleanupScheduledTime = nNow;
}

bool CAPIObject::SetParent(CAPIObject* pParent)
{
    if (m_pParent)
        return m_pParent == pParent;
    if (!IsObjectAddress(pParent))
        return true;
    m_pParent = pParent;
    try {
        pParent->DoAddChild(this);
    } catch (...) {
        // Not in the parent's set: the invariant wants no parent pointer then.
        m_pParent = nullptr;
        throw;
    }
    return true;
}

void CAPIObject::DisconnectParent()
{
    if (CAPIObject* pParent = m_pParent) {
        m_pParent = nullptr;
        // May release the last reference to this object.
        pParent->DoRemoveChild(this);
    }
}

bool CAPIObject::Close()
{
    DoCloseChildren();
    bool const bResult = DoClose();
    DisconnectChildren();
    DisconnectParent();
    return bResult;
}

void CAPIObject::CleanupChildren(bool bForce)
{
    if (!bForce && ReadScheduledTime() <= m_nLastCleanup)
        return;
    DoCleanupChildren();
    m_nLastCleanup = Now();
}

void CAPIObject::DisconnectChildren()
{
    for (int i = m_children.GetBegin(); i != m_children.GetEnd(); i = m_children.GetNext(i)) {
        if (CAPIObject* pChild = AsAPIObject(m_children.GetAt(i)))
            pChild->m_pParent = nullptr;
    }
    m_children.Clear();
}

int CAPIObject::DoAddChild(CAPIObject* pChild)
{
    uint16_t const nAdditions = m_nAdditions++;
    if (nAdditions > kAdditionsBeforeCheck && ReadScheduledTime() > m_nLastCleanup) {
        DoCleanupChildren();
        m_nLastCleanup = Now();
    }
    return m_children.AddEntry(pChild);
}

bool CAPIObject::DoRemoveChild(CAPIObject* pChild)
{
    return m_children.Delete(pChild);
}

void CAPIObject::DoCloseChildren()
{
    for (int i = m_children.GetBegin(); i != m_children.GetEnd(); i = m_children.GetNext(i)) {
        if (CAPIObject* pChild = AsAPIObject(m_children.GetAt(i)))
            pChild->DoClose();
    }
}

int CAPIObject::DoCleanupChildren()
{
    int nDropped = 0;
    for (int i = m_children.GetBegin(); i != m_children.GetEnd();) {
        int const nNext = m_children.GetNext(i);
        CAPIObject* pChild = AsAPIObject(m_children.GetAt(i));
        if (pChild && pChild->GetRefCount() == 1) {
            pChild->DoClose();
            pChild->m_pParent = nullptr;
            // Releases the last reference: the child is destroyed here.
            m_children.Delete(pChild);
            ++nDropped;
        }
        i = nNext;
    }
    m_nAdditions = 0;
    CompactChildren();
    return nDropped;
}

// Set entry numbers stay valid until the set is cleared, so records of released children
// pile up in a parent that outlives many of them. Nothing keeps a child's number, so once
// most records are dead the live children move to a fresh set, keeping their order.
void CAPIObject::CompactChildren()
{
    int const nLive = m_children.GetCount();
    if (m_children.GetEnd() <= 2 * nLive + 64)
        return;
    try {
        IObjectSet live;
        for (int i = m_children.GetBegin(); i != m_children.GetEnd(); i = m_children.GetNext(i))
            live.AddEntry(m_children.GetAt(i));
        m_children = std::move(live);
    } catch (...) {
        // Out of memory: the old set stays as it is, only less compact.
    }
}

CNativeStream::CNativeStream(IBasicStream<unsigned char>* pStream, CAPIObject* pParent)
    : CAPIObject(pParent), m_pStream(pStream)
{
}

CNativeStream::~CNativeStream() = default;

bool CNativeStream::DoClose()
{
    m_pStream = nullptr;
    return true;
}

void CCAPIInitializer::Initialize()
{
    CMonitor monitor(&m_lock);
    if (m_nCount++ == 0)
        OnInitialize();
}

void CCAPIInitializer::Uninitialize()
{
    CMonitor monitor(&m_lock);
    if (m_nCount-- == 1)
        OnUninitialize();
}

} // namespace RUV
