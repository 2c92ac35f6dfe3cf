// Bounded first-in-first-out queues of word-sized values in singly linked
// nodes, and bounded priority queues held as one queue per priority, with
// typed layers for plain pointers, counted references and sole ownership.
//
// Values are non-zero: 0 is what Pop and Peek answer when there is nothing.
// Priorities are 0 or greater; a greater number is served first, and values
// of one priority come out in the order they went in. No queue locks.
#pragma once

#include <duzuru/core/ruvarray.h>
#include <duzuru/core/ruvobject.h>

#include <cstddef>
#include <type_traits>

namespace RUV {

template <class T>
class CQueue;

template <>
class CQueue<long> {
public:
    struct CElement {
        CElement(long value, CElement* pNext) noexcept : m_value(value), m_pNext(pNext) {}

        // Nodes come from the heap without the platform's allocation exception.
        static void* operator new(std::size_t nSize);
        static void operator delete(void* p) noexcept;

        long m_value;
        CElement* m_pNext;
    };

    static constexpr unsigned long kUnlimited = static_cast<unsigned long>(-1);

    explicit CQueue(unsigned long nMaxSize = kUnlimited) noexcept;
    CQueue(CQueue const&) = delete;
    CQueue& operator=(CQueue const&) = delete;
    virtual ~CQueue();

    static void* operator new(std::size_t nSize);
    static void operator delete(void* p) noexcept;

    // False (and no change) when the queue holds its maximum.
    bool Push(long value);
    bool PushFront(long value);
    // The head value, removed; 0 when empty.
    long Pop() noexcept;
    long Peek() const noexcept { return m_pHead ? m_pHead->m_value : 0; }
    void Clear() noexcept;
    bool empty() const noexcept { return m_pHead == nullptr; }
    unsigned long size() const noexcept { return m_nCount; }
    // Values already queued stay, also beyond a smaller maximum.
    void SetMaxSize(unsigned long nMaxSize) noexcept { m_nMaxSize = nMaxSize; }
    unsigned long GetMaxSize() const noexcept { return m_nMaxSize; }

    // Iteration by node: for (auto p = q.GetBegin(); p != q.GetEnd(); p = q.GetNext(p)).
    void const* GetBegin() const noexcept { return m_pHead; }
    void const* GetEnd() const noexcept { return nullptr; }
    void const* GetNext(void const* pNode) const noexcept
    {
        return pNode ? static_cast<CElement const*>(pNode)->m_pNext : nullptr;
    }
    // The value of a node; for the end (null) a zeroed scratch value.
    long& GetItem(void const* pNode) const noexcept
    {
        if (!pNode) {
            thread_local long scratch;
            scratch = 0;
            return scratch;
        }
        return const_cast<CElement*>(static_cast<CElement const*>(pNode))->m_value;
    }

private:
    CElement* m_pHead;
    CElement* m_pTail;
    unsigned long m_nMaxSize;
    unsigned long m_nCount;
};

// Queue of plain pointers (T is a pointer type); the objects are untouched.
template <class T>
class CQueue : public CQueue<long> {
    static_assert(std::is_pointer_v<T>, "typed queues hold pointers");

public:
    explicit CQueue(unsigned long nMaxSize = kUnlimited) noexcept : CQueue<long>(nMaxSize) {}
    ~CQueue() override = default;

    bool Push(T p) { return CQueue<long>::Push(ToValue(p)); }
    bool PushFront(T p) { return CQueue<long>::PushFront(ToValue(p)); }
    T Pop() noexcept { return FromValue(CQueue<long>::Pop()); }
    T Peek() const noexcept { return FromValue(CQueue<long>::Peek()); }
    T GetItem(void const* pNode) const noexcept { return FromValue(CQueue<long>::GetItem(pNode)); }

protected:
    static long ToValue(T p) noexcept
    {
        return reinterpret_cast<long>(const_cast<void*>(static_cast<void const*>(p)));
    }
    static T FromValue(long v) noexcept { return static_cast<T>(reinterpret_cast<void*>(v)); }
};

// Queue holding one counted reference per value.
template <>
class CQueue<CObjectPtr<IObject>> : public CQueue<IObject*> {
public:
    explicit CQueue(unsigned long nMaxSize = kUnlimited) noexcept : CQueue<IObject*>(nMaxSize) {}
    ~CQueue() override;

    // A stored object gains one reference.
    bool Push(IObject* pObject);
    bool PushFront(IObject* pObject);
    // The queue's reference passes to the result.
    CObjectPtr<IObject> Pop() noexcept;
    IObject* Peek() const noexcept { return CQueue<IObject*>::Peek(); }
    // Releases every value.
    void Clear() noexcept;
};

// Queue owning its values as COwnerPtr does.
template <>
class CQueue<COwnerPtr<IObject>> : public CQueue<IObject*> {
public:
    explicit CQueue(unsigned long nMaxSize = kUnlimited) noexcept : CQueue<IObject*>(nMaxSize) {}
    ~CQueue() override;

    // On success the queue takes the object over and empties pObject; when
    // the queue is full the caller keeps it.
    bool Push(COwnerPtr<IObject>& pObject);
    bool PushFront(COwnerPtr<IObject>& pObject);
    COwnerPtr<IObject> Pop() noexcept;
    IObject* Peek() const noexcept { return CQueue<IObject*>::Peek(); }
    // Disposes of every value.
    void Clear() noexcept;
};

template <class T>
class CPriorityQueue;

template <>
class CPriorityQueue<long> {
public:
    static constexpr unsigned long kUnlimited = static_cast<unsigned long>(-1);

    explicit CPriorityQueue(unsigned long nMaxSize = kUnlimited) noexcept;
    CPriorityQueue(CPriorityQueue const&) = delete;
    CPriorityQueue& operator=(CPriorityQueue const&) = delete;
    ~CPriorityQueue();

    // False when the count is at the maximum, or for a priority outside
    // 0 to INT_MAX - 1.
    bool Push(long value, int nPriority);
    // The head value of the highest non-empty priority; 0 when empty.
    long Pop() noexcept;
    long Peek() const noexcept;
    unsigned long size() const noexcept { return m_nCount; }
    unsigned long size(int nPriority) const noexcept;
    bool empty() const noexcept { return m_nCount == 0; }
    void SetMaxSize(unsigned long nMaxSize) noexcept { m_nMaxSize = nMaxSize; }
    unsigned long GetMaxSize() const noexcept { return m_nMaxSize; }
    void Clear() noexcept;

private:
    CBasicArray<void*> m_queues;  // slot p: null or the owned queue of priority p
    unsigned long m_nMaxSize;
    unsigned long m_nCount;
};

// Priority queue holding one counted reference per value.
template <>
class CPriorityQueue<CObjectPtr<IObject>> {
public:
    explicit CPriorityQueue(unsigned long nMaxSize = CPriorityQueue<long>::kUnlimited) noexcept : m_queue(nMaxSize) {}
    ~CPriorityQueue() { Clear(); }

    bool Push(IObject* pObject, int nPriority);
    // The queue's reference passes to the result.
    CObjectPtr<IObject> Pop() noexcept;
    IObject* Peek() const noexcept { return reinterpret_cast<IObject*>(m_queue.Peek()); }
    unsigned long size() const noexcept { return m_queue.size(); }
    unsigned long size(int nPriority) const noexcept { return m_queue.size(nPriority); }
    bool empty() const noexcept { return m_queue.empty(); }
    void SetMaxSize(unsigned long nMaxSize) noexcept { m_queue.SetMaxSize(nMaxSize); }
    void Clear() noexcept;

private:
    CPriorityQueue<long> m_queue;
};

// Priority queue owning its values as COwnerPtr does.
template <>
class CPriorityQueue<COwnerPtr<IObject>> {
public:
    explicit CPriorityQueue(unsigned long nMaxSize = CPriorityQueue<long>::kUnlimited) noexcept : m_queue(nMaxSize) {}
    ~CPriorityQueue() { Clear(); }

    // On success empties pObject; otherwise the caller keeps it.
    bool Push(COwnerPtr<IObject>& pObject, int nPriority);
    COwnerPtr<IObject> Pop() noexcept;
    IObject* Peek() const noexcept { return reinterpret_cast<IObject*>(m_queue.Peek()); }
    unsigned long size() const noexcept { return m_queue.size(); }
    unsigned long size(int nPriority) const noexcept { return m_queue.size(nPriority); }
    bool empty() const noexcept { return m_queue.empty(); }
    void SetMaxSize(unsigned long nMaxSize) noexcept { m_queue.SetMaxSize(nMaxSize); }
    void Clear() noexcept;

private:
    CPriorityQueue<long> m_queue;
};

} // namespace RUV
