// The base of the objects that the C API hands out as handles, the handle over an
// internal stream, and the counter of C API initialisations.
#pragma once

#include <duzuru/core/ruvmap.h>
#include <duzuru/core/ruvstream.h>
#include <duzuru/core/ruvthread.h>

#include <cstdint>

namespace RUV {

// A handle object in a tree of ownership: an object obtained from another one is that
// one's child. The parent holds one reference to each child, closing a parent closes its
// children, and a parent drops, from time to time, the children that nobody but itself
// references any more. One tree is used by one thread at a time; only the time of the
// latest release is shared between threads.
class CAPIObject : public CThreadSafeObject {
public:
    // Registers with the parent when one is given.
    explicit CAPIObject(CAPIObject* pParent = nullptr);
    // Disconnects the children without closing them.
    ~CAPIObject() override;

    CAPIObject(CAPIObject const&) = delete;
    CAPIObject& operator=(CAPIObject const&) = delete;

    // True when the object ends up with that parent (it had it already, was registered
    // now, or the parent is null); false when it has another parent, which it keeps.
    bool SetParent(CAPIObject* pParent);
    CAPIObject* GetParent() const noexcept { return m_pParent; }
    // Closes the children, then this object; disconnects the children and leaves the
    // parent. The result of DoClose. The object may be gone when this returns if the
    // parent held the last reference.
    bool Close();
    // Leaves the parent without closing anything.
    void DisconnectParent();
    // Drops the children that only this object references, when a release has been
    // recorded since the last time (or always with bForce).
    void CleanupChildren(bool bForce);

    IObjectSet const& GetChildren() const noexcept { return m_children; }
    int64_t GetLastCleanupTime() const noexcept { return m_nLastCleanup; }

    // Records now as the time of the latest release of any handle.
    static void ScheduleCleanup();

    // What closing means is each handle class's own business.
    virtual bool DoClose() = 0;
    // Clears every child's parent and empties the children (releasing them).
    virtual void DisconnectChildren();
    // The child's position among the children; a child already there is not added or
    // referenced again. After more than 1024 additions since the last cleanup, each
    // addition first drops released children when a release was recorded since then.
    virtual int DoAddChild(CAPIObject* pChild);
    // Whether the object was a child (it is released then).
    virtual bool DoRemoveChild(CAPIObject* pChild);
    // DoClose of every child; the children stay registered.
    virtual void DoCloseChildren();
    // Closes and drops every child whose only reference is this object's; the count.
    virtual int DoCleanupChildren();
    // Moves the live children to a fresh set once most of the set's records are dead.
    void CompactChildren();

    // Calendar time in seconds of the latest release; 0 until the first.
    static int64_t s_cleanupScheduledTime;
    static CReadWriteSection s_cleanupScheduledSection;

protected:
    // Children added since the last cleanup; wraps after 65535.
    uint16_t m_nAdditions;
    // One reference per child.
    IObjectSet m_children;
    // Not counted: the parent's set keeps this object alive, not the other way round.
    CAPIObject* m_pParent;
    // Calendar time in seconds of the latest cleanup of the children.
    int64_t m_nLastCleanup;

private:
    static int64_t ReadScheduledTime();
    static CAPIObject* AsAPIObject(IObject* pObject) noexcept;
};

// The handle over an internal byte stream.
class CNativeStream : public CAPIObject {
public:
    // Keeps a reference to the stream (which may be null) and registers with the parent.
    CNativeStream(IBasicStream<unsigned char>* pStream, CAPIObject* pParent);
    ~CNativeStream() override;

    IBasicStream<unsigned char>* GetStream() const noexcept { return m_pStream; }

    // Releases the stream and forgets it.
    bool DoClose() override;

private:
    CObjectPtr<IBasicStream<unsigned char>> m_pStream;
};

// Counts the initialisations of the C API: the first Initialize runs OnInitialize, the
// Uninitialize that matches it runs OnUninitialize; nested pairs in between do nothing.
// Both hooks run under the initialiser's lock.
class CCAPIInitializer {
public:
    CCAPIInitializer() noexcept : m_nCount(0) {}
    virtual ~CCAPIInitializer() = default;

    CCAPIInitializer(CCAPIInitializer const&) = delete;
    CCAPIInitializer& operator=(CCAPIInitializer const&) = delete;

    void Initialize();
    void Uninitialize();

    int32_t GetCount() const noexcept { return m_nCount; }

protected:
    virtual void OnInitialize() {}
    virtual void OnUninitialize() {}

private:
    CCriticalSection m_lock;
    int32_t m_nCount;
};

} // namespace RUV
