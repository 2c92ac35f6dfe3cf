#include <duzuru/core/ruvarray.h>

#include <gtest/gtest.h>

#include "ruvcoll_testutil.h"

#include <cmath>
#include <string>
#include <vector>

using namespace RUV;
using ruvcoll_test::CCounted;
using ruvcoll_test::COther;
using ruvcoll_test::U16;

namespace {

template <class T>
std::vector<T> Elements(CBasicArray<T> const& a)
{
    return std::vector<T>(a.begin(), a.end());
}

// Heap capacity in bytes of an array, read through the storage rule: the
// array is inline while its data lies inside the object.
template <class T>
bool IsInline(CBasicArray<T> const& a)
{
    auto const* pObject = reinterpret_cast<unsigned char const*>(&a);
    auto const* pData = reinterpret_cast<unsigned char const*>(a.begin());
    return pData >= pObject && pData < pObject + sizeof(a);
}

} // namespace

TEST(BasicArray, OutOfRangeReadsZero)
{
    CBasicArray<int> ints;
    ints.push_back(5);
    CBasicArray<int> const& constInts = ints;
    EXPECT_EQ(constInts[-1], 0);
    EXPECT_EQ(constInts[1], 0);
    EXPECT_EQ(&constInts[7], &CBasicArray<int>::null);
    // A stray write through the mutable form does not reach later reads.
    ints[3] = 42;
    EXPECT_EQ(ints[3], 0);
    EXPECT_EQ(constInts[3], 0);

    CBasicArray<void*> pointers;
    EXPECT_EQ(pointers[0], nullptr);
    EXPECT_EQ(pointers[-5], nullptr);
}

TEST(BasicArray, FindReturnsTheCountWhenAbsent)
{
    CBasicArray<int> a;
    EXPECT_EQ(a.Find(1), 0);
    for (int i = 0; i < 5; ++i)
        a.push_back(i * 10);
    EXPECT_EQ(a.Find(30), 3);
    EXPECT_EQ(a.Find(31), 5);

    CBasicArray<double> d;
    d.push_back(NAN);
    d.push_back(0.0);
    EXPECT_EQ(d.Find(NAN), 2);
    EXPECT_EQ(d.Find(-0.0), 1);
}

TEST(BasicArray, CapacityFollowsTheCount)
{
    CBasicArray<int> a;
    a.push_back(1);
    a.push_back(2);
    EXPECT_TRUE(IsInline(a));
    a.push_back(3);
    EXPECT_FALSE(IsInline(a));
    a.Delete(0);
    EXPECT_TRUE(IsInline(a));
    EXPECT_EQ(Elements(a), (std::vector<int>{2, 3}));

    a.Delete(-1);
    a.Delete(2);
    EXPECT_EQ(Elements(a), (std::vector<int>{2, 3}));

    a.Insert(1);
    a.Insert(3);
    a.Insert(9);  // beyond the count: ignored
    EXPECT_EQ(Elements(a), (std::vector<int>{2, 0, 3, 0}));
    a.Clear();
    EXPECT_EQ(a.size(), 0);
    EXPECT_TRUE(IsInline(a));

    CBasicArray<long long> sized;
    sized.SetSize(3);
    EXPECT_EQ(Elements(sized), (std::vector<long long>{0, 0, 0}));
    sized[0] = 9;
    sized.SetSize(1);
    EXPECT_EQ(Elements(sized), (std::vector<long long>{9}));
    sized.SetSize(-4);
    EXPECT_EQ(sized.size(), 0);
}

TEST(BasicArray, AppendingStartsTheHeapWithRoomForFour)
{
    // Three doubles, the size of a path vertex: the first heap block takes four.
    struct SElement {
        double a, b, c;
    };
    CBasicArray<SElement> a;
    a.push_back(SElement{1, 2, 3});
    EXPECT_FALSE(IsInline(a));
    SElement const* pFirst = a.begin();
    for (int i = 1; i < 4; ++i)
        a.push_back(SElement{double(i), 0, 0});
    EXPECT_EQ(a.begin(), pFirst);
    EXPECT_EQ(a.size(), 4);
    EXPECT_EQ(a[3].a, 3.0);
    // Beyond the block the growth doubles as before, and a clear gives the block back.
    for (int i = 4; i < 40; ++i)
        a.push_back(SElement{double(i), 0, 0});
    EXPECT_EQ(a[39].a, 39.0);
    a.Clear();
    EXPECT_TRUE(IsInline(a));
}

TEST(BasicArray, SortUsesTheElementComparison)
{
    CBasicArray<unsigned long> u;
    u.push_back(0);
    u.push_back(4294967296ul);
    u.push_back(2147483648ul);
    u.Sort();
    EXPECT_EQ(Elements(u), (std::vector<unsigned long>{0, 2147483648ul, 4294967296ul}));

    CBasicArray<long long> s;
    s.push_back(1);
    s.push_back(-1);
    s.Sort();
    EXPECT_EQ(Elements(s), (std::vector<long long>{-1, 1}));

    CBasicArray<int> descending;
    for (int v : {3, 1, 2})
        descending.push_back(v);
    descending.Sort([](void const* a, void const* b) { return *static_cast<int const*>(b) - *static_cast<int const*>(a); });
    EXPECT_EQ(Elements(descending), (std::vector<int>{3, 2, 1}));

    int x[2];
    CBasicArray<void*> p;
    p.push_back(&x[1]);
    p.push_back(&x[0]);
    p.Sort();
    EXPECT_EQ(p[0], &x[0]);
}

TEST(BasicArray, CopyAndMove)
{
    CBasicArray<int> a;
    for (int i = 0; i < 10; ++i)
        a.push_back(i);
    CBasicArray<int> b(a);
    b[0] = 100;
    EXPECT_EQ(a[0], 0);
    EXPECT_EQ(b.size(), 10);
    CBasicArray<int> c(std::move(b));
    EXPECT_EQ(c[0], 100);
    EXPECT_EQ(b.size(), 0);
    a.push_back(a[9]);
    EXPECT_EQ(a[10], 9);
}

TEST(IObjectArray, ReferencesOnAddSetAtAndDelete)
{
    int nDestroyed = 0;
    {
        CIObjectArray a;
        a.Add(new CCounted(&nDestroyed));
        EXPECT_EQ(a[0]->IsValid(), true);
        auto* p = dynamic_cast<CCounted*>(a[0]);
        EXPECT_EQ(p->GetRefCount(), 1);

        a.SetAt(0, p);  // by itself
        EXPECT_EQ(p->GetRefCount(), 1);
        EXPECT_EQ(nDestroyed, 0);

        a.Add(p);
        a.Add(nullptr);
        EXPECT_EQ(p->GetRefCount(), 2);
        a.SetAt(1, new CCounted(&nDestroyed));
        EXPECT_EQ(p->GetRefCount(), 1);
        a.SetAt(5, p);  // out of range: nothing
        EXPECT_EQ(p->GetRefCount(), 1);

        CIObjectArray copy(a);
        EXPECT_EQ(p->GetRefCount(), 2);
        copy = copy;
        EXPECT_EQ(p->GetRefCount(), 2);
        copy = CIObjectArray();
        EXPECT_EQ(p->GetRefCount(), 1);

        a.Delete(-1);
        a.Delete(3);
        EXPECT_EQ(a.size(), 3);
        a.Delete(1);
        EXPECT_EQ(nDestroyed, 1);

        a.SetSize(4);
        EXPECT_EQ(a.size(), 4);
        EXPECT_EQ(a[3], nullptr);
        a.Insert(0);
        EXPECT_EQ(a[1], static_cast<IObject*>(p));
        EXPECT_EQ(a.Find(p), 1);
        a.SetSize(0);
        EXPECT_EQ(nDestroyed, 2);
        a.Add(new CCounted(&nDestroyed));
    }
    EXPECT_EQ(nDestroyed, 3);
}

TEST(ObjectArray, TypedAccessTestsTheClass)
{
    CObjectArray<CCounted*> a;
    a.Add(new CCounted(nullptr, 7));
    a.Add(new COther());
    a.Add(nullptr);
    ASSERT_NE(a[0], nullptr);
    EXPECT_EQ(a[0]->Tag(), 7);
    EXPECT_EQ(a[1], nullptr);
    EXPECT_EQ(a[2], nullptr);
    EXPECT_EQ(a[3], nullptr);
    EXPECT_NE(a.CIObjectArray::GetAt(1), nullptr);
}

TEST(StringArray, FindSortAndNullElements)
{
    CStringArray<char*> a;
    EXPECT_EQ(a.Add(nullptr), nullptr);
    for (char const* s : {"abd", "abc", "abc"})
        a.Add(s);
    EXPECT_EQ(a.Find("abc"), 2);
    EXPECT_EQ(a.Find("x"), 4);
    EXPECT_EQ(a.Find(nullptr), 4);
    a.Delete(0);
    EXPECT_EQ(a.Find("abc"), 1);

    CStringArray<char*> s;
    for (char const* t : {"b", "B", "a", "ab"})
        s.Add(t);
    s.Add(nullptr);
    s.Sort();
    ASSERT_EQ(s.size(), 5);
    EXPECT_EQ(s[0], nullptr);
    std::vector<std::string> sorted;
    for (int i = 1; i < s.size(); ++i)
        sorted.emplace_back(s[i]);
    EXPECT_EQ(sorted, (std::vector<std::string>{"B", "a", "ab", "b"}));
    EXPECT_EQ(s[9], nullptr);
    EXPECT_EQ(s[-1], nullptr);
}

TEST(StringArray, SizeCopiesAndIndependence)
{
    CStringArray<char*> a;
    for (char const* t : {"one", "two", "three"})
        a.Add(t);
    CStringArray<char*> copy(a);
    copy.SetAt(0, "uno");
    EXPECT_STREQ(a[0], "one");
    EXPECT_STREQ(copy[0], "uno");
    EXPECT_NE(copy[1], a[1]);
    copy.SetAt(7, "none");
    EXPECT_EQ(copy.size(), 3);

    a.SetSize(1);
    EXPECT_EQ(a.size(), 1);
    a.SetSize(3);
    EXPECT_STREQ(a[0], "one");
    EXPECT_EQ(a[1], nullptr);
    EXPECT_EQ(a[2], nullptr);
    a.Insert(0);
    EXPECT_EQ(a[0], nullptr);
    EXPECT_STREQ(a[1], "one");
    a = copy;
    EXPECT_STREQ(a[2], "three");
    a = a;
    EXPECT_STREQ(a[2], "three");
    a.Clear();
    EXPECT_EQ(a.size(), 0);
}

TEST(StringArray, Utf16ComparesByUnsignedUnits)
{
    CStringArray<unsigned short*> a;
    unsigned short const high[] = {0xE000, 0};
    unsigned short const surrogate[] = {0xD83D, 0xDE00, 0};
    auto b = U16("b");
    a.Add(high);
    a.Add(surrogate);
    a.Add(b.data());
    a.Sort();
    EXPECT_EQ(a[0][0], 'b');
    EXPECT_EQ(a[1][0], 0xD83D);
    EXPECT_EQ(a[2][0], 0xE000);
    EXPECT_EQ(a.Find(surrogate), 1);
    EXPECT_NE(a[1], surrogate);
}
