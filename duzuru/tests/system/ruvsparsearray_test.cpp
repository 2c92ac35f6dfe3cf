/*
 * Exercises the sparse pointer array, the typed object map, version ordering and flag duplication
 * through their public calls. The array tests cover lookup, replacement and iteration order, first
 * with three scattered keys, then with thousands. The map test follows reference counts as entries
 * are added, replaced, deleted and finally dropped with the map.
 */
#include <duzuru/system/ruvcmdline.h>
#include <duzuru/core/ruvmath.h>
#include <duzuru/core/ruvobjectmap.h>
#include <duzuru/core/ruvsparsearray.h>
#include <duzuru/system/ruvversion.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

TEST(SparsePtrArray, MissingKeysReadNullAndSettingReplaces)
{
    int values[3] = {1, 2, 3};
    RUV::CSparsePtrArray<int*> array;
    EXPECT_EQ(array[7], nullptr);
    array.Set(7, &values[0]);
    array.Set(-5, &values[1]);
    array.Set(2000000000, &values[2]);
    EXPECT_EQ(array[7], &values[0]);
    EXPECT_EQ(array.Get(-5), &values[1]);
    EXPECT_EQ(array[2000000000], &values[2]);
    EXPECT_EQ(array[8], nullptr);

    // The same pointer now sits under 7 and 2000000000; values may repeat, keys do not.
    array.Set(7, &values[2]);
    EXPECT_EQ(array[7], &values[2]);
    EXPECT_EQ(array.GetCount(), 3);

    // First-set order, unchanged by replacing.
    std::string order;
    for (int i = array.GetBegin(); i != array.GetEnd(); i = array.GetNext(i))
        order += std::to_string(array.GetKey(i)) + ",";
    EXPECT_EQ(order, "7,-5,2000000000,");

    EXPECT_EQ(array.Delete(-5), &values[1]);
    EXPECT_EQ(array.Delete(-5), nullptr);
    EXPECT_FALSE(array.Contains(-5));
    array.Clear();
    EXPECT_TRUE(array.IsEmpty());
}

TEST(SparsePtrArray, ManyKeys)
{
    RUV::CSparsePtrArray<std::string*> array;
    std::vector<std::unique_ptr<std::string>> owned;
    for (int i = 0; i < 5000; ++i) {
        // The array holds raw pointers, so the strings must outlive its use. Each has its own heap
        // allocation, which keeps its address when the vector grows.
        owned.push_back(std::make_unique<std::string>(std::to_string(i * 7919)));
        array.Set(i * 7919, owned.back().get());
    }
    for (int i = 0; i < 5000; ++i)
        ASSERT_EQ(*array[i * 7919], std::to_string(i * 7919));
    // Stored keys are multiples of 7919, so 1 lies between two of them and must read as absent.
    EXPECT_EQ(array[1], nullptr);
}

class CNamed : public RUV::CObject {
public:
    explicit CNamed(int n) : m_n(n) {}
    int m_n;
};
class COther : public RUV::CObject {};

TEST(ObjectMap, TypedViewHoldsOneReferencePerValue)
{
    RUV::CObjectPtr<CNamed> pFirst = new CNamed(1);
    RUV::CObjectPtr<CNamed> pSecond = new CNamed(2);
    {
        RUV::CObjectMap<char*, CNamed*> map;
        map.AddEntry("Cyan", pFirst);
        EXPECT_EQ(pFirst->GetRefCount(), 2);
        EXPECT_EQ(map["Cyan"], pFirst.get());
        EXPECT_EQ(map["cyan"], nullptr);

        // Replacing releases the old value.
        map.AddEntry("Cyan", pSecond);
        EXPECT_EQ(pFirst->GetRefCount(), 1);
        EXPECT_EQ(map["Cyan"]->m_n, 2);

        // A value of another class reads as null.
        map.GetObjectMap().AddEntry("Other", new COther);
        EXPECT_EQ(map["Other"], nullptr);
        // The mistyped entry still counts, and the iteration below visits it.
        EXPECT_EQ(map.GetCount(), 2);

        std::string keys;
        for (int i = map.GetBegin(); i != map.GetEnd(); i = map.GetNext(i))
            keys += std::string(map.GetKey(i)) + (map.GetValue(i) ? "+" : "-");
        EXPECT_EQ(keys, "Cyan+Other-");

        RUV::CObjectPtr<CNamed> pRemoved = map.Delete("Cyan");
        EXPECT_EQ(pRemoved.get(), pSecond.get());
        // pSecond and pRemoved hold these two references; a count of 3 would mean the map had kept
        // its own.
        EXPECT_EQ(pSecond->GetRefCount(), 2);
        // Gives the map a reference to release when the block ends, so the final count of 1 covers
        // its destruction.
        map.AddEntry("Magenta", pSecond);
    }
    EXPECT_EQ(pSecond->GetRefCount(), 1);
}

TEST(MajorMinorVersion, ComparesMajorFirst)
{
    using V = RUV::CMajorMinorVersion;
    EXPECT_LT(V(1, 7), V(2, 0));
    EXPECT_LT(V(1, 4), V(1, 7));
    EXPECT_GT(V(2, 0), V(1, 9));
    EXPECT_EQ(V(1, 7), V(1, 7));
    EXPECT_TRUE(V().IsEmpty());
    EXPECT_FALSE(V(0, 1).IsEmpty());
    // Unsigned: a large minor stays large.
    EXPECT_LT(V(1, 1), V(1, 0x80000000u));
}

TEST(CmdFlag, DuplicateKeepsKindAndValue)
{
    RUV::CCmdFlag flag(true);
    // Duplicate is called through the base class, and the cast below then confirms that the copy
    // is still a flag.
    std::unique_ptr<RUV::CCmdOption> pCopy(static_cast<RUV::CCmdOption const&>(flag).Duplicate());
    auto* pFlag = dynamic_cast<RUV::CCmdFlag*>(pCopy.get());
    ASSERT_NE(pFlag, nullptr);
    EXPECT_TRUE(pFlag->GetValue());
    // Changing the original afterwards shows that the copy stores its own value.
    flag.SetValue(false);
    EXPECT_TRUE(pFlag->GetValue());
    EXPECT_EQ(RUV::CSize(2, 3), RUV::CSize(2, 3));
}

} // namespace
