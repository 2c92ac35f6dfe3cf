/*
 * Checks the bounded FIFO queue and the priority queue with plain values, counted pointers and
 * owning pointers. Both refuse a push once they are full, and popping an empty queue is expected
 * to give zero or null. The ownership tests count references and destructions through CCounted: a
 * refused push must leave the caller's reference alone, a stored item must be released when its
 * queue dies, and Pop must hand the stored reference over.
 */
#include <duzuru/core/ruvqueue.h>

#include <gtest/gtest.h>

#include "ruvcoll_testutil.h"

#include <climits>
#include <memory>
#include <vector>

using namespace RUV;
using ruvcoll_test::CCounted;

TEST(Queue, BoundedFifo)
{
    CQueue<long> q(2);
    EXPECT_TRUE(q.empty());
    EXPECT_EQ(q.Pop(), 0);
    EXPECT_EQ(q.Peek(), 0);
    EXPECT_TRUE(q.Push(1));
    EXPECT_TRUE(q.Push(2));
    EXPECT_FALSE(q.Push(3));
    EXPECT_FALSE(q.PushFront(3));
    EXPECT_EQ(q.size(), 2u);
    EXPECT_EQ(q.Pop(), 1);
    EXPECT_TRUE(q.Push(3));
    std::vector<long> seen;
    for (void const* p = q.GetBegin(); p != q.GetEnd(); p = q.GetNext(p))
        seen.push_back(q.GetItem(p));
    EXPECT_EQ(seen, (std::vector<long>{2, 3}));
    // Lowering the maximum below the current size drops nothing; it only refuses further pushes
    // until there is room.
    q.SetMaxSize(1);
    EXPECT_EQ(q.size(), 2u);
    EXPECT_FALSE(q.Push(4));
    q.Clear();
    EXPECT_TRUE(q.empty());
    EXPECT_EQ(q.Pop(), 0);
    EXPECT_TRUE(q.Push(5));
    EXPECT_EQ(q.Peek(), 5);
}

TEST(Queue, PushFrontOnEmptyIsHeadAndTail)
{
    CQueue<int*> q;
    int a = 0, b = 0;
    EXPECT_TRUE(q.PushFront(&a));
    EXPECT_TRUE(q.Push(&b));
    EXPECT_EQ(q.Pop(), &a);
    EXPECT_EQ(q.Pop(), &b);
    EXPECT_EQ(q.Pop(), nullptr);

    // Typed queues are destroyed correctly through the base.
    std::unique_ptr<CQueue<long>> base(new CQueue<int*>());
    // The pointer queue is deleted through its base while it still holds an item; Push needs the
    // cast because the static type is the queue of long.
    static_cast<CQueue<int*>*>(base.get())->Push(&a);
}

TEST(Queue, CountedReferencesMoveToThePoppedPointer)
{
    int nDestroyed = 0;
    auto* p = new CCounted(&nDestroyed);
    CObjectPtr<CCounted> hold(p);
    {
        CQueue<CObjectPtr<IObject>> q(2);
        EXPECT_TRUE(q.Push(p));
        EXPECT_TRUE(q.PushFront(p));
        EXPECT_FALSE(q.Push(p));
        // One reference is hold's and two are the queue's; the refused third push added none.
        EXPECT_EQ(p->GetRefCount(), 3);
        {
            CObjectPtr<IObject> popped = q.Pop();
            EXPECT_EQ(popped.get(), static_cast<IObject*>(p));
            // Still 3, because popped now holds the reference that the queue gave up.
            EXPECT_EQ(p->GetRefCount(), 3);
        }
        EXPECT_EQ(p->GetRefCount(), 2);
        EXPECT_TRUE(q.Push(new CCounted(&nDestroyed)));
    }
    EXPECT_EQ(p->GetRefCount(), 1);
    EXPECT_EQ(nDestroyed, 1);
}

TEST(Queue, OwnerPointersAreTakenOverOnlyWhenStored)
{
    int nDestroyed = 0;
    {
        CQueue<COwnerPtr<IObject>> q(1);
        auto* pFirst = new CCounted(&nDestroyed);
        // COwnerPtr takes over a reference instead of adding one, so the test creates that
        // reference by hand first.
        pFirst->AddRef();
        COwnerPtr<IObject> first(pFirst);
        EXPECT_TRUE(q.Push(first));
        EXPECT_EQ(first.get(), nullptr);

        auto* pSecond = new CCounted(&nDestroyed);
        pSecond->AddRef();
        COwnerPtr<IObject> second(pSecond);
        EXPECT_FALSE(q.Push(second));
        EXPECT_EQ(second.get(), static_cast<IObject*>(pSecond));
        {
            COwnerPtr<IObject> popped = q.Pop();
            EXPECT_EQ(nDestroyed, 0);
        }
        EXPECT_EQ(nDestroyed, 1);
        EXPECT_TRUE(q.Push(second));
    }
    EXPECT_EQ(nDestroyed, 2);
}

TEST(PriorityQueue, HighestFirstFifoWithinAPriority)
{
    CPriorityQueue<long> q;
    EXPECT_EQ(q.Pop(), 0);
    EXPECT_TRUE(q.Push(100, 0));
    EXPECT_TRUE(q.Push(500, 5));
    EXPECT_TRUE(q.Push(200, 2));
    EXPECT_TRUE(q.Push(501, 5));
    EXPECT_TRUE(q.Push(201, 2));
    EXPECT_EQ(q.size(), 5u);
    EXPECT_EQ(q.size(5), 2u);
    EXPECT_EQ(q.size(3), 0u);
    EXPECT_EQ(q.size(99), 0u);
    EXPECT_EQ(q.size(-1), 0u);
    std::vector<long> peeked, popped;
    while (!q.empty()) {
        peeked.push_back(q.Peek());
        popped.push_back(q.Pop());
    }
    EXPECT_EQ(popped, (std::vector<long>{500, 501, 200, 201, 100}));
    EXPECT_EQ(peeked, popped);
    EXPECT_EQ(q.Pop(), 0);
    EXPECT_EQ(q.Peek(), 0);

    // Priorities have bounds: -1 and INT_MAX are both refused.
    EXPECT_FALSE(q.Push(1, -1));
    EXPECT_FALSE(q.Push(1, INT_MAX));
    q.Push(7, 3);
    q.Clear();
    EXPECT_TRUE(q.empty());
    EXPECT_EQ(q.Pop(), 0);
}

TEST(PriorityQueue, MaximumCountsAllPriorities)
{
    CPriorityQueue<long> q(2);
    EXPECT_TRUE(q.Push(1, 0));
    EXPECT_TRUE(q.Push(2, 9));
    // The limit of 2 is for the total, so a still unused priority is refused as well.
    EXPECT_FALSE(q.Push(3, 4));
    EXPECT_EQ(q.Pop(), 2);
    EXPECT_TRUE(q.Push(3, 4));
    EXPECT_EQ(q.Pop(), 3);
    EXPECT_EQ(q.Pop(), 1);
}

TEST(PriorityQueue, TypedQueuesCountAndOwn)
{
    int nDestroyed = 0;
    auto* p = new CCounted(&nDestroyed, 1);
    CObjectPtr<CCounted> hold(p);
    {
        CPriorityQueue<CObjectPtr<IObject>> q;
        EXPECT_TRUE(q.Push(p, 1));
        EXPECT_TRUE(q.Push(new CCounted(&nDestroyed, 2), 3));
        EXPECT_EQ(p->GetRefCount(), 2);
        CObjectPtr<IObject> top = q.Pop();
        EXPECT_EQ(dynamic_cast<CCounted*>(top.get())->Tag(), 2);
        EXPECT_EQ(q.Peek(), static_cast<IObject*>(p));
        EXPECT_TRUE(q.Push(new CCounted(&nDestroyed, 3), 0));
    }
    // Tag 2 went with top and tag 3 with the queue; p survives through hold.
    EXPECT_EQ(nDestroyed, 2);
    EXPECT_EQ(p->GetRefCount(), 1);

    {
        CPriorityQueue<COwnerPtr<IObject>> q(1);
        auto* pOwned = new CCounted(&nDestroyed, 4);
        pOwned->AddRef();
        COwnerPtr<IObject> owned(pOwned);
        EXPECT_TRUE(q.Push(owned, 2));
        EXPECT_EQ(owned.get(), nullptr);
        auto* pKept = new CCounted(&nDestroyed, 5);
        pKept->AddRef();
        COwnerPtr<IObject> kept(pKept);
        EXPECT_FALSE(q.Push(kept, 2));
        EXPECT_NE(kept.get(), nullptr);
    }
    // Tag 4 died inside the queue and tag 5 with kept, which the full queue had left in place.
    EXPECT_EQ(nDestroyed, 4);
}
