// Event callers and their listeners: a caller keeps the listeners registered with it and
// calls them synchronously; each listener knows the callers it is registered with, so
// whichever of the two goes first detaches itself from the other. Neither owns the other.
// No locking: a caller and its listeners are used by one thread at a time.
#pragma once

#include <duzuru/core/ruvarray.h>

namespace RUV {

class CEventCallerBase;

class CEventListenerBase {
public:
    CEventListenerBase() noexcept = default;
    CEventListenerBase(CEventListenerBase const&) = delete;
    CEventListenerBase& operator=(CEventListenerBase const&) = delete;
    // Removes the listener from every caller it is still registered with.
    virtual ~CEventListenerBase();

    int GetCallerCount() const noexcept { return m_callers.size(); }

protected:
    // Told after the listener was added to a caller, and after it was removed from one
    // (also when the caller goes away). The bookkeeping is done before either call.
    virtual void OnAddToCaller(CEventCallerBase* pCaller);
    virtual void OnRemoveFromCaller(CEventCallerBase* pCaller);

private:
    friend class CEventCallerBase;
    CPtrArray<CEventCallerBase*> m_callers;
};

class CEventCallerBase {
public:
    CEventCallerBase() noexcept = default;
    CEventCallerBase(CEventCallerBase const&) = delete;
    CEventCallerBase& operator=(CEventCallerBase const&) = delete;
    // Detaches every listener still registered.
    virtual ~CEventCallerBase();

    int GetListenerCount() const noexcept { return m_listeners.size(); }

protected:
    // True when added; a listener already registered is not added twice.
    bool AddListenerBase(CEventListenerBase* pListener);
    void RemoveListenerBase(CEventListenerBase* pListener);
    CEventListenerBase* GetListenerBase(int i) const noexcept { return m_listeners[i]; }

private:
    friend class CEventListenerBase;
    CPtrArray<CEventListenerBase*> m_listeners;
};

inline CEventListenerBase::~CEventListenerBase()
{
    while (!m_callers.empty()) {
        CEventCallerBase* pCaller = m_callers[m_callers.size() - 1];
        m_callers.Delete(m_callers.size() - 1);
        int const i = pCaller->m_listeners.Find(this);
        if (i < pCaller->m_listeners.size())
            pCaller->m_listeners.Delete(i);
    }
}

inline void CEventListenerBase::OnAddToCaller(CEventCallerBase*) {}

inline void CEventListenerBase::OnRemoveFromCaller(CEventCallerBase*) {}

inline CEventCallerBase::~CEventCallerBase()
{
    while (!m_listeners.empty()) {
        CEventListenerBase* pListener = m_listeners[m_listeners.size() - 1];
        RemoveListenerBase(pListener);
    }
}

inline bool CEventCallerBase::AddListenerBase(CEventListenerBase* pListener)
{
    if (!pListener || m_listeners.Find(pListener) < m_listeners.size())
        return false;
    m_listeners.Add(pListener);
    pListener->m_callers.Add(this);
    pListener->OnAddToCaller(this);
    return true;
}

inline void CEventCallerBase::RemoveListenerBase(CEventListenerBase* pListener)
{
    int const i = m_listeners.Find(pListener);
    if (!pListener || i >= m_listeners.size())
        return;
    m_listeners.Delete(i);
    int const j = pListener->m_callers.Find(this);
    if (j < pListener->m_callers.size())
        pListener->m_callers.Delete(j);
    pListener->OnRemoveFromCaller(this);
}

// The typed forms: L is the listener interface (derived from CEventListener<L>).
template <class L>
class CEventListener : public CEventListenerBase {};

template <class L>
class CEventCaller : public CEventCallerBase {
public:
    bool AddListener(L* pListener) { return AddListenerBase(pListener); }
    void RemoveListener(L* pListener) { RemoveListenerBase(pListener); }
    // Null outside 0 to count - 1.
    L* GetListener(int i) const noexcept { return static_cast<L*>(GetListenerBase(i)); }
};

} // namespace RUV
