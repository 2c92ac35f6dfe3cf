/*
 * Checks a family of hash maps and sets, from CBasicMap, with keys of raw bytes and untyped
 * pointers as values, to typed ones for strings, numbers and counted objects. The CBasicMap tests
 * fix the rules for entry numbers, holes left by deletions, table growth and the storage of keys.
 * The later tests check what the typed maps add: owned string copies, integers kept in pointer
 * bits, case folding and one reference per stored object. Pointers made from small numbers serve
 * as values where no object is needed, and CCounted objects show through their reference count and
 * a shared counter when a map lets go of them.
 */
#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvmap.h>

#include <gtest/gtest.h>

#include "ruvcoll_testutil.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

using namespace RUV;
using ruvcoll_test::CCounted;
using ruvcoll_test::U16;

namespace {

// Makes a value that is compared but never dereferenced. Callers pass 1 or more, because a null
// value is how the map reports an absent key.
void* V(std::uintptr_t n)
{
    return reinterpret_cast<void*>(n);
}

} // namespace

TEST(BasicMap, HashIsTheSignedOneAtATime)
{
    // Expected values from a reference computation with sign-copying shifts;
    // the last two differ from the unsigned variant.
    struct {
        // A std::string carries its length, so the key of 'b' and a zero byte is hashed as two
        // bytes. The bytes 0xff are negative as signed characters, which is where sign copying
        // shows.
        std::string key;
        int hash;
    } const cases[] = {
        {std::string(), 0},
        {"a", -902917054},
        {std::string("b\0", 2), -1022027836},
        {std::string("Content-Type", 13), 1174044340},
        {std::string(7, '\xff'), -1898206733},
    };
    for (auto const& c : cases)
        EXPECT_EQ(CBasicMap::Hash(c.key.data(), c.key.size()), c.hash) << c.key;
}

TEST(BasicMap, NewMapHasNoTables)
{
    CBasicMap map;
    // Lookups and deletions must work before the first addition has created any table. An absent
    // key gives the number -1 and a null value.
    EXPECT_EQ(map.GetIndex("a", 1), -1);
    EXPECT_EQ(map.GetEntry("a", 1), nullptr);
    EXPECT_EQ(map.Delete("a", 1), nullptr);
    EXPECT_EQ(map.GetCount(), 0);
    // Begin equals end, so a loop over an empty map does not run at all.
    EXPECT_EQ(map.GetBegin(), 0);
    EXPECT_EQ(map.GetEnd(), 0);
    EXPECT_EQ(map.GetTableSize(), 0);
}

namespace {

// "+k" adds k (or replaces its value), "*k" inserts k (a present k keeps its value),
// "-k" deletes k, "!k" deletes an absent k.
std::vector<std::string> Added(char const* szPrefix, int n)
{
    // Added("k", 3) gives "+k0", "+k1", "+k2".
    std::vector<std::string> ops;
    for (int i = 0; i < n; ++i)
        ops.push_back(std::string("+") + szPrefix + std::to_string(i));
    return ops;
}

// The same operations with every addition an insertion.
std::vector<std::string> Inserting(std::vector<std::string> ops)
{
    // The list is taken by value, so the caller's copy keeps its "+" operations. Deletions pass
    // through unchanged.
    for (std::string& op : ops)
        if (op[0] == '+')
            op[0] = '*';
    return ops;
}

// Each key is added and deleted again before the next one comes.
std::vector<std::string> Churned(char const* szPrefix, int n)
{
    // At most one key is live at a time, yet n keys use up n entry numbers. This separates growth
    // by records from growth by live entries.
    std::vector<std::string> ops;
    for (int i = 0; i < n; ++i) {
        ops.push_back(std::string("+") + szPrefix + std::to_string(i));
        ops.push_back(std::string("-") + szPrefix + std::to_string(i));
    }
    return ops;
}

// Calls with nested braces must name T, since it cannot be deduced from them.
template <class T>
std::vector<T> Joined(std::initializer_list<std::vector<T>> parts)
{
    std::vector<T> all;
    for (auto const& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// nTo is not included: Range(0, 3) gives 0, 1, 2.
std::vector<int> Range(int nFrom, int nTo)
{
    std::vector<int> numbers;
    for (int i = nFrom; i < nTo; ++i)
        numbers.push_back(i);
    return numbers;
}

// The live keys in iteration order that the added keys of Added() give.
std::vector<std::string> Named(char const* szPrefix, int n)
{
    std::vector<std::string> keys;
    for (int i = 0; i < n; ++i)
        keys.push_back(szPrefix + std::to_string(i));
    return keys;
}

} // namespace

// An entry number is a place in the list of records. A deletion leaves a hole that is not filled
// again, so a key that returns gets a new number at the end.
TEST(BasicMap, EntryNumbersNeverChangeUntilClear)
{
    struct {
        char const* name;
        std::vector<std::string> ops;
        // Results of "*" operations are listed here as well; deletions add none.
        std::vector<int> numbers;  // results of the "+" operations
        // The index has at least two slots per record, deleted ones included. 16 records fit 32
        // slots and the 17th makes it 64; 102 records are too many for 128 slots, which take 64,
        // so the size is 256.
        int tableSize;
        int maxCount;  // most live entries at any time
        // Counts deleted records too: 16 keys added and deleted in turn leave an end of 16 with
        // nothing live.
        int end;
        std::vector<std::string> order;
    } const cases[] = {
        {"new map", {}, {}, 0, 0, 0, {}},
        {"16 keys fit the first table", Added("k", 16), Range(0, 16), 32, 16, 16, Named("k", 16)},
        {"the 17th key doubles the table", Added("k", 17), Range(0, 17), 64, 17, 17, Named("k", 17)},
        {"replacing keeps the place", {"+b", "+a", "+c", "+a"}, {0, 1, 2, 1}, 32, 3, 3, {"b", "a", "c"}},
        {"a deleted key added again comes last", {"+b", "+a", "+c", "-a", "+a"}, {0, 1, 2, 3}, 32, 3, 4,
         {"b", "c", "a"}},
        {"deleting twice", {"+a", "-a", "!a", "+a"}, {0, 1}, 32, 1, 2, {"a"}},
        {"deleting an absent key", {"+a", "!b"}, {0}, 32, 1, 1, {"a"}},
        {"16 keys in turn", Churned("c", 16), Range(0, 16), 32, 1, 16, {}},
        {"17 keys in turn grow the table", Churned("c", 17), Range(0, 17), 64, 1, 17, {}},
        {"live keys keep their numbers through churn and growth",
         Joined<std::string>({{"+keep"}, Churned("c", 100), {"+last", "+keep"}}),
         Joined<int>({Range(0, 102), {0}}), 256, 2, 102, {"keep", "last"}},
        {"inserting a present key keeps its place", {"+b", "*a", "*b", "*a"}, {0, 1, 0, 1}, 32, 2, 2, {"b", "a"}},
        {"an inserted key deleted comes back last", {"*a", "*b", "-a", "*a"}, {0, 1, 2}, 32, 2, 3, {"b", "a"}},
        {"the 17th inserted key doubles the table", Inserting(Added("k", 17)), Range(0, 17), 64, 17, 17,
         Named("k", 17)},
        {"inserted keys keep their numbers through churn and growth",
         Inserting(Joined<std::string>({{"+keep"}, Churned("c", 100), {"+last", "+keep"}})),
         Joined<int>({Range(0, 102), {0}}), 256, 2, 102, {"keep", "last"}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        CBasicMap map;
        std::vector<int> numbers;
        int nMaxCount = 0;
        for (std::string const& op : c.ops) {
            std::string const key = op.substr(1);
            if (op[0] == '+') {
                // The value is one more than the number of additions so far, so it is never null
                // and differs each time. A replaced value can thus be told from the old one.
                numbers.push_back(map.AddEntry(key.data(), key.size(), V(numbers.size() + 1)));
            } else if (op[0] == '*') {
                bool bAdded = false;
                // Looked up before the insertion, as afterwards the key is present in either case.
                // pValue matters only if the key was there already.
                int const nPresent = map.GetIndex(key.data(), key.size());
                void* const pValue = map.GetValue(nPresent);
                numbers.push_back(map.Insert(key.data(), key.size(), V(numbers.size() + 1), bAdded));
                // Insert reports through bAdded whether it made a new entry. For a present key it
                // returns the old number and leaves the value alone.
                EXPECT_EQ(bAdded, nPresent < 0) << op;
                if (!bAdded) {
                    EXPECT_EQ(map.GetValue(numbers.back()), pValue) << op;
                }
            } else {
                // One check for both kinds: "-" expects the removed value, "!" expects null. It
                // works because no stored value is null.
                EXPECT_EQ(map.Delete(key.data(), key.size()) == nullptr, op[0] == '!') << op;
                EXPECT_EQ(map.GetIndex(key.data(), key.size()), -1) << op;
            }
            // Taken after each operation, since the peak may be gone by the end of the list.
            nMaxCount = std::max(nMaxCount, map.GetCount());
        }
        EXPECT_EQ(numbers, c.numbers);
        EXPECT_EQ(map.GetTableSize(), c.tableSize);
        EXPECT_EQ(nMaxCount, c.maxCount);
        EXPECT_EQ(map.GetEnd(), c.end);
        std::vector<std::string> order;
        // GetNext steps over deleted records, while the plain counting loop further down visits
        // them.
        for (int i = map.GetBegin(); i != map.GetEnd(); i = map.GetNext(i)) {
            std::string const key(static_cast<char const*>(map.GetKey(i)), map.GetKeyLength(i));
            // Every live entry is still found under the number it was given.
            EXPECT_EQ(map.GetIndex(key.data(), key.size()), i) << key;
            order.push_back(key);
        }
        EXPECT_EQ(order, c.order);
        EXPECT_EQ(map.GetCount(), static_cast<int>(order.size()));
        // Deleted records stay in place, with a null key and value.
        for (int i = 0; i < map.GetEnd(); ++i)
            EXPECT_EQ(map.GetKey(i) == nullptr, map.GetValue(i) == nullptr) << i;
        // Clear gives up the tables as well, which takes the map back to the state of a new one.
        map.Clear();
        EXPECT_EQ(map.GetTableSize(), 0);
        EXPECT_EQ(map.GetEnd(), 0);
    }
}

TEST(BasicMap, DeleteInsideAProbeChainKeepsLaterKeysFindable)
{
    // Keys that share home slot 0 of the first table.
    std::vector<std::string> chain;
    // Tries k0, k1 and so on until four keys have a hash whose low five bits are 0, which is slot
    // 0 of 32.
    for (int i = 0; chain.size() < 4; ++i) {
        std::string key = "k" + std::to_string(i);
        if ((CBasicMap::Hash(key.data(), key.size()) & 31) == 0)
            chain.push_back(key);
    }
    CBasicMap map;
    // Keys of other home slots first, so that the map is past the size searched
    // without its index.
    for (int i = 0, n = 0; n < 8; ++i) {
        std::string key = "f" + std::to_string(i);
        if ((CBasicMap::Hash(key.data(), key.size()) & 31) != 0) {
            // Values from 100 on cannot be mistaken for the 1 to 4 of the chain.
            map.AddEntry(key.data(), key.size(), V(100 + n));
            ++n;
        }
    }
    for (size_t i = 0; i < chain.size(); ++i)
        map.AddEntry(chain[i].data(), chain[i].size(), V(i + 1));
    // 8 + 4 = 12 records stay below the limit of 16. In a larger table one more bit of the hash
    // would count, and the keys might no longer share a home slot.
    ASSERT_EQ(map.GetTableSize(), 32);
    // The second key of the chain goes. If its slot then looked unused, a search for the third or
    // fourth key would end there and miss it.
    EXPECT_EQ(map.Delete(chain[1].data(), chain[1].size()), V(2));
    EXPECT_EQ(map.GetEntry(chain[0].data(), chain[0].size()), V(1));
    EXPECT_EQ(map.GetEntry(chain[2].data(), chain[2].size()), V(3));
    EXPECT_EQ(map.GetEntry(chain[3].data(), chain[3].size()), V(4));
    EXPECT_EQ(map.GetEntry(chain[1].data(), chain[1].size()), nullptr);
}

TEST(BasicMap, SmallAndLargeMapsFindTheSameEntries)
{
    // Up to eight records a lookup walks them; past that it takes the index. Either way
    // a deleted key is gone, a key that is another's prefix or extension is not it, and
    // an empty key is a key of its own.
    for (int nKeys = 1; nKeys <= 12; ++nKeys) {
        CBasicMap map;
        std::vector<std::string> keys;
        // Key 0 has length zero, key 5 is "Keyx5" and key 7 is "Keyxxx7", so lengths and
        // beginnings vary.
        for (int i = 0; i < nKeys; ++i)
            keys.push_back(i == 0 ? std::string() : "Key" + std::string(static_cast<size_t>(i % 4), 'x') +
                                                        std::to_string(i));
        for (int i = 0; i < nKeys; ++i)
            map.AddEntry(keys[i].data(), keys[i].size(), V(i + 1));
        // Deletes the keys 1, 4, 7 and 10 as far as they exist, the same ones that i % 3 == 1
        // picks out below.
        for (int i = 1; i < nKeys; i += 3)
            EXPECT_EQ(map.Delete(keys[i].data(), keys[i].size()), V(i + 1));
        for (int i = 0; i < nKeys; ++i) {
            bool const bDeleted = i % 3 == 1;
            EXPECT_EQ(map.GetEntry(keys[i].data(), keys[i].size()), bDeleted ? nullptr : V(i + 1))
                << nKeys << " keys, key " << i;
            EXPECT_EQ(map.GetIndex(keys[i].data(), keys[i].size()), bDeleted ? -1 : i) << nKeys << " keys, key " << i;
        }
        // Extends a key by one character. A comparison that stopped at the length of the stored
        // key would wrongly find it.
        std::string const longer = keys.back() + "y";
        EXPECT_EQ(map.GetEntry(longer.data(), longer.size()), nullptr);
        EXPECT_EQ(map.GetEntry("Key", 3), nullptr);
        // The length 5 is ignored when the pointer is null. Key 0 is never among the deleted ones,
        // so its value 1 is still there.
        EXPECT_EQ(map.GetEntry(nullptr, 5), V(1)) << "a null key is the empty key";
    }
}

TEST(BasicMap, KeyCopiesStayInPlaceThroughGrowthDeletionAndCopies)
{
    // Short keys share blocks of the map, long ones have their own; either way a key
    // copy keeps its address and bytes while the map grows its records and index, and
    // starts on an eight-byte boundary so that keys of wider units read in place.
    struct {
        char const* name;
        // 64 and 65 lie on either side of the limit between shared blocks and blocks of their own.
        size_t length;
    } const cases[] = {
        {"empty", 0}, {"one byte", 1}, {"a dictionary key", 5}, {"the longest shared", 64},
        {"the shortest own", 65}, {"long", 300},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        CBasicMap map;
        std::vector<std::string> keys;
        std::vector<void const*> copies;
        for (int i = 0; i < 200; ++i) {
            // Unique keys of the case's length (one byte: the byte values; empty: the
            // first key only).
            std::string key = std::to_string(i) + "/";
            // The length is a minimum, as the number and slash are never cut off. For length 5,
            // key 12 is "12/mm"; for length 0, the keys after the first are simply "1/", "2/" and
            // so on.
            key.resize(std::max(c.length, key.size()), static_cast<char>('a' + i % 26));
            // The bytes 0 to 199 are all different, and the first of them is a zero byte.
            if (c.length == 1)
                key = std::string(1, static_cast<char>(i));
            if (c.length == 0 && i == 0)
                key.clear();
            map.AddEntry(key.data(), key.size(), V(static_cast<std::uintptr_t>(i) + 1));
            keys.push_back(key);
            // The address is noted right after the addition, before later additions make the map
            // grow.
            copies.push_back(map.GetKey(i));
            ASSERT_EQ(reinterpret_cast<std::uintptr_t>(copies.back()) % 8, 0u) << i;
        }
        // Every other key deleted, then added again at the end.
        for (int i = 0; i < 200; i += 2)
            EXPECT_EQ(map.Delete(keys[i].data(), keys[i].size()), V(static_cast<std::uintptr_t>(i) + 1));
        // The holes are not reused: key 0 comes back as number 200 and key 198 as 299.
        for (int i = 0; i < 200; i += 2)
            EXPECT_EQ(map.AddEntry(keys[i].data(), keys[i].size(), V(1000 + i)), 200 + i / 2);
        // The odd keys were never deleted, so their copies must still be at the noted addresses
        // after the growth to 300 records.
        for (int i = 1; i < 200; i += 2) {
            EXPECT_EQ(map.GetKey(i), copies[i]) << i;
            EXPECT_EQ(std::string(static_cast<char const*>(map.GetKey(i)), map.GetKeyLength(i)), keys[i]) << i;
            EXPECT_EQ(map.GetEntry(keys[i].data(), keys[i].size()), V(static_cast<std::uintptr_t>(i) + 1));
        }
        for (int i = 0; i < 200; i += 2)
            EXPECT_EQ(map.GetEntry(keys[i].data(), keys[i].size()), V(1000 + i)) << i;

        // A copy of a map of a few keys grows on its own; the source stays as it was.
        CBasicMap small;
        for (int i = 0; i < 5; ++i)
            small.AddEntry(keys[i].data(), keys[i].size(), V(static_cast<std::uintptr_t>(i) + 1));
        CBasicMap grown(small);
        // 40 records need more than the first table, so the copy has to grow its own index and
        // records. The numbers go on from 5.
        for (int i = 5; i < 40; ++i)
            grown.AddEntry(keys[i].data(), keys[i].size(), V(static_cast<std::uintptr_t>(i) + 1));
        EXPECT_EQ(small.GetCount(), 5);
        EXPECT_EQ(grown.GetCount(), 40);
        for (int i = 0; i < 40; ++i) {
            EXPECT_EQ(grown.GetIndex(keys[i].data(), keys[i].size()), i) << i;
            // The source must not see the keys that were added to its copy.
            EXPECT_EQ(small.GetIndex(keys[i].data(), keys[i].size()), i < 5 ? i : -1) << i;
        }
    }
}

TEST(BasicMap, TableSizesBeyondTheRangeFailAsOutOfMemory)
{
    CBasicMap map;
    // One entry is there to show that a failed resize leaves the map usable.
    map.AddEntry("a", 1, V(1));
    try {
        // Sizes are rounded up to a power of two, and the next one above INT_MAX does not fit an
        // int.
        map.SetTableSize(INT_MAX);
        FAIL() << "no error";
    } catch (CError* pError) {
        // The error is thrown as a pointer and compared by address with the one that
        // GetMemoryAllocateError returns.
        EXPECT_EQ(pError, CError::GetMemoryAllocateError());
    }
    // The size and the entry are as before the failed call.
    EXPECT_EQ(map.GetTableSize(), 32);
    EXPECT_EQ(map.GetEntry("a", 1), V(1));
    // 100 becomes 128, the next power of two.
    map.SetTableSize(100);
    EXPECT_EQ(map.GetTableSize(), 128);
    EXPECT_EQ(map.GetEntry("a", 1), V(1));
}

TEST(BasicMap, ZeroLengthKeyIsDistinct)
{
    CBasicMap map;
    // A key of one zero byte differs from the key of no bytes by its length alone.
    char const zero = 0;
    EXPECT_EQ(map.AddEntry("", 0, V(1)), 0);
    EXPECT_EQ(map.AddEntry(&zero, 1, V(2)), 1);
    EXPECT_EQ(map.GetEntry("", 0), V(1));
    EXPECT_EQ(map.GetEntry(&zero, 1), V(2));
    // A null key marks a deleted record, so the key of length zero needs a real address.
    EXPECT_NE(map.GetKey(0), nullptr);
    EXPECT_EQ(map.GetKeyLength(0), 0u);
    // With length 0 the byte behind the pointer does not count, so "x" names the same key.
    EXPECT_EQ(map.Delete("x", 0), V(1));
    EXPECT_EQ(map.GetIndex("", 0), -1);
    // The shared stand-in of the empty key survives its deletion.
    EXPECT_EQ(map.AddEntry("", 0, V(3)), 2);
    EXPECT_EQ(map.GetEntry("", 0), V(3));
}

TEST(BasicMap, CopyIsExactMoveEmptiesSource)
{
    CBasicMap map;
    for (int i = 0; i < 20; ++i) {
        std::string key = "c" + std::to_string(i);
        map.AddEntry(key.data(), key.size(), V(i + 1));
    }
    // Leaves holes at the numbers 3 and 10, so 18 of the 20 entries are live.
    map.Delete("c3", 2);
    map.Delete("c10", 3);
    CBasicMap copy(map);
    // The copy takes over the holes as well, and an entry number of the source is valid in it.
    EXPECT_EQ(copy.GetEnd(), map.GetEnd());
    EXPECT_EQ(copy.GetCount(), 18);
    EXPECT_EQ(copy.GetTableSize(), map.GetTableSize());
    for (int i = 0; i < map.GetEnd(); ++i) {
        EXPECT_EQ(copy.GetKeyLength(i), map.GetKeyLength(i));
        EXPECT_EQ(copy.GetValue(i), map.GetValue(i));
        EXPECT_EQ(copy.GetKey(i) == nullptr, map.GetKey(i) == nullptr);
        if (map.GetKey(i)) {
            // Each live key has a copy of its own, so the two maps do not depend on each other's
            // memory.
            EXPECT_NE(copy.GetKey(i), map.GetKey(i));
        }
    }
    EXPECT_EQ(copy.GetEntry("c19", 3), V(20));
    // Self-assignment must not clear the target before reading the source, which is the same map.
    copy = copy;
    EXPECT_EQ(copy.GetCount(), 18);

    CBasicMap moved(std::move(copy));
    EXPECT_EQ(moved.GetCount(), 18);
    // The source of a move is a defined empty map here, so it may be asked for its size and count.
    EXPECT_EQ(copy.GetTableSize(), 0);
    EXPECT_EQ(copy.GetCount(), 0);
}

TEST(StringMap, OwnsCopiesAndCopiesCompactly)
{
    CStringMap<char*> map;
    std::string text = "value";
    map.AddEntry("k1", text.c_str());
    // Changing the source text after the addition shows that the map holds its own copy.
    text[0] = 'X';
    EXPECT_STREQ(map["k1"], "value");
    map.AddEntry("k2", "two");
    map.AddEntry("k3", "three");
    // Replaces the value in place, so k1 remains the first entry.
    map.AddEntry("k1", "one");
    EXPECT_STREQ(map.GetEntry("k1"), "one");
    EXPECT_TRUE(map.Delete("k2"));
    EXPECT_FALSE(map.Delete("k2"));

    CStringMap<char*> copy(map);
    EXPECT_EQ(copy.GetCount(), 2);
    // Unlike a copy of CBasicMap, this one leaves out deleted records and numbers the entries
    // anew: the source ends at 3, the copy at 2. Numbers from the source must not be used on the
    // copy.
    EXPECT_EQ(copy.GetEnd(), 2);  // no holes
    EXPECT_STREQ(copy.GetKey(copy.GetBegin()), "k1");
    EXPECT_STREQ(copy.GetValue(copy.GetNext(copy.GetBegin())), "three");
    // The value strings are duplicated too, not shared by the two maps.
    EXPECT_NE(copy["k1"], map["k1"]);

    // A null key is the empty key of length 0, distinct from "", also in a copy.
    map.AddEntry(nullptr, "null");
    CStringMap<char*> copy2(map);
    EXPECT_STREQ(copy2.GetEntry(nullptr), "null");
    EXPECT_EQ(copy2.GetEntry(""), nullptr);

    CStringMap<unsigned short*> wide;
    auto key = U16("Key");
    auto value = U16("Wert");
    wide.AddEntry(key.data(), value.data());
    EXPECT_EQ(std::memcmp(wide[key.data()], value.data(), value.size() * 2), 0);
    // The closing zero belongs to the key: four units of two bytes make 8.
    EXPECT_EQ(wide.GetMap().GetKeyLength(0), 8u);
}

// Integer values live in the pointer bits: an absent key reads 0, negative values come
// back whole, and a move takes every entry.
TEST(PtrMap, IntegerValues)
{
    CPtrMap<char*, long> map;
    // A stored 0 would read the same, so only GetIndex can tell it from an absent key.
    EXPECT_EQ(map.GetEntry("P"), 0);
    map.AddEntry("P", 1);
    map.AddEntry("Custom", 2);
    map.AddEntry("Minus", -7);
    // Adding a present key replaces its value, and the count further down stays at two.
    map.AddEntry("P", 2);
    EXPECT_EQ(map["P"], 2);
    EXPECT_EQ(map.GetEntry("Minus"), -7);
    EXPECT_EQ(map.GetValue(map.GetIndex("Custom")), 2);
    // Delete returns the value it removed, sign included. The second call finds nothing and
    // returns 0.
    EXPECT_EQ(map.Delete("Minus"), -7);
    EXPECT_EQ(map.Delete("Minus"), 0);

    CPtrMap<char*, long> taken;
    taken = std::move(map);
    EXPECT_EQ(taken.GetCount(), 2);
    EXPECT_EQ(map.GetCount(), 0);
    EXPECT_STREQ(taken.GetKey(taken.GetBegin()), "P");
}

TEST(CIPtrMap, KeysDifferingInCaseMeet)
{
    CCIPtrMap<char*, char*> map;
    // Arrays rather than literals, because the map's value type is a pointer to characters that
    // are not const. The map stores these very pointers, so they are compared by address.
    char one[] = "1", two[] = "2";
    map.AddEntry("Content-Type", one);
    // Both spellings fold to the same key, so the second addition replaces the value of entry 0
    // and makes no new entry.
    EXPECT_EQ(map.AddEntry("content-type", two), 0);
    EXPECT_EQ(map.GetCount(), 1);
    EXPECT_EQ(map["CONTENT-TYPE"], two);
    // GetKey follows the spelling of the latest addition, while lookups go by the folded key.
    EXPECT_STREQ(map.GetKey(0), "content-type");
    EXPECT_STREQ(map.GetFoldedKey(0), "content-type");

    // Windows-1252 letters fold too: capital and small E with acute.
    map.AddEntry("caf\xC9", one);
    EXPECT_EQ(map["CAF\xE9"], one);
    // The key still reads as it was added, with the capital letter, although a lookup with the
    // small one finds it.
    EXPECT_STREQ(map.GetKey(1), "caf\xC9");
    EXPECT_EQ(map.Delete("Caf\xE9"), one);
    EXPECT_EQ(map["caf\xC9"], nullptr);
    EXPECT_EQ(map.Delete("caf\xC9"), nullptr);

    // Longer keys than the stack room fold the same way.
    std::string longKey(1000, 'A');
    map.AddEntry(longKey.c_str(), two);
    EXPECT_EQ(map[std::string(1000, 'a').c_str()], two);

    CCIPtrMap<char*, char*> copy(map);
    // Only "content-type" and the long key are left, as the accented key was deleted above.
    EXPECT_EQ(copy.GetCount(), 2);
    EXPECT_EQ(copy["Content-TYPE"], two);
}

TEST(CIPtrMap, Utf16FoldsBySimpleCaseFolding)
{
    int a = 0, b = 0;
    CCIPtrMap<unsigned short*, int*> map;
    // Capital sigma, final sigma and small sigma are one key.
    unsigned short const capital[] = {0x03A3, 'x', 0};
    unsigned short const finalSigma[] = {0x03C2, 'X', 0};
    unsigned short const small[] = {0x03C3, 'x', 0};
    map.AddEntry(capital, &a);
    // The final sigma and the capital X fold to the same units as the stored key.
    EXPECT_EQ(map[finalSigma], &a);
    map.AddEntry(small, &b);
    EXPECT_EQ(map.GetCount(), 1);
    EXPECT_EQ(map[capital], &b);
    // The second addition replaced the spelling along with the value, so the key now starts with
    // the small sigma.
    EXPECT_EQ(map.GetKey(0)[0], 0x03C3);
}

TEST(IObjectMap, OneReferencePerValue)
{
    int nDestroyed = 0;
    auto* pFirst = new CCounted(&nDestroyed, 1);
    // The test holds no reference to this object, so it is gone as soon as the last map or
    // returned pointer lets go of it. hold keeps pFirst alive in the meantime.
    auto* pSecond = new CCounted(&nDestroyed, 2);
    CObjectPtr<CCounted> hold(pFirst);
    {
        CIObjectMap<char*> map;
        map.AddEntry("k", pFirst);
        // One reference for hold and one for the map.
        EXPECT_EQ(pFirst->GetRefCount(), 2);
        map.AddEntry("k", pFirst);  // replacing by itself
        // The count neither grows nor drops when an entry is replaced by the same object.
        // Releasing the old value before taking the new one would destroy an object that only the
        // map holds.
        EXPECT_EQ(pFirst->GetRefCount(), 2);
        map.AddEntry("k", pSecond);
        EXPECT_EQ(pFirst->GetRefCount(), 1);
        EXPECT_EQ(pSecond->GetRefCount(), 1);

        map.AddEntry("j", pFirst);
        CIObjectMap<char*> copy(map);
        // Copying a map takes a further reference to each object; the objects themselves are not
        // copied.
        EXPECT_EQ(pSecond->GetRefCount(), 2);
        copy = copy;
        EXPECT_EQ(pSecond->GetRefCount(), 2);
        copy.Clear();
        EXPECT_EQ(pSecond->GetRefCount(), 1);

        {
            CObjectPtr<IObject> removed = map.Delete("k");
            EXPECT_EQ(nDestroyed, 0);
            // The map's reference has passed to the returned pointer, so the object lives until
            // removed goes out of scope.
            EXPECT_EQ(pSecond->GetRefCount(), 1);
        }
        EXPECT_EQ(nDestroyed, 1);
        EXPECT_EQ(map.Delete("k").get(), nullptr);
        // hold and the entry "j" are left. The copy gave up its reference in Clear().
        EXPECT_EQ(pFirst->GetRefCount(), 2);
    }
    EXPECT_EQ(pFirst->GetRefCount(), 1);
    hold = nullptr;
    EXPECT_EQ(nDestroyed, 2);
}

TEST(IObjectMap, EightBitAndUtf16KeysDiffer)
{
    CIObjectMap<char*> narrow;
    CIObjectMap<unsigned short*> wide;
    auto* p = new CCounted();
    CObjectPtr<CCounted> hold(p);
    narrow.AddEntry("ab", p);
    // No folding in this map: a key that differs only in case is another key.
    EXPECT_EQ(narrow["aB"], nullptr);
    auto key = U16("ab");
    EXPECT_EQ(wide[key.data()], nullptr);
    wide.AddEntry(key.data(), p);
    EXPECT_EQ(wide[key.data()], p);
    // hold, the narrow map and the wide map have one reference each.
    EXPECT_EQ(p->GetRefCount(), 3);
}

TEST(CIObjectMap, FoldedKeyHoldsTheObject)
{
    int nDestroyed = 0;
    {
        CCIObjectMap<char*> map;
        // The new object goes straight into the map, which becomes its only owner.
        map.AddEntry("Section", new CCounted(&nDestroyed));
        EXPECT_NE(map["SECTION"], nullptr);
        // GetKey gives the folded spelling in this map, unlike in CCIPtrMap, which keeps the one
        // that was added.
        EXPECT_STREQ(map.GetKey(0), "section");
        map.AddEntry("SECTION", new CCounted(&nDestroyed));
        // The replaced object had no other owner and is destroyed at once.
        EXPECT_EQ(nDestroyed, 1);
        EXPECT_EQ(map.GetCount(), 1);
    }
    EXPECT_EQ(nDestroyed, 2);
}

TEST(ValueKeyMaps, PointerAndIntegerKeys)
{
    int a = 0, b = 0;
    CValueKeyPtrMap<void const*, int*> byPointer;
    byPointer.AddEntry(&a, &b);
    EXPECT_EQ(byPointer[&a], &b);
    EXPECT_EQ(byPointer[&b], nullptr);
    EXPECT_EQ(byPointer.GetKey(0), &a);
    // The key is the pointer itself, 8 bytes on a 64-bit platform, and not what it points to.
    EXPECT_EQ(byPointer.GetMap().GetKeyLength(0), 8u);

    // Integer values ride in the pointer's place; negative ones come back whole.
    CValueKeyPtrMap<int, long> byInteger;
    byInteger.AddEntry(12, 3L);
    byInteger.AddEntry(13, -5L);
    EXPECT_EQ(byInteger[12], 3L);
    EXPECT_EQ(byInteger[13], -5L);
    EXPECT_EQ(byInteger[14], 0L);
    // A value of 0 alone does not prove that a key is absent; a negative index does.
    EXPECT_LT(byInteger.GetIndex(14), 0);
    EXPECT_EQ(byInteger.Delete(13), -5L);
    EXPECT_EQ(byInteger.GetCount(), 1);

    int nDestroyed = 0;
    {
        CValueKeyObjectMap<int, CCounted> byNumber;
        byNumber.AddEntry(7, new CCounted(&nDestroyed, 70));
        byNumber.AddEntry(-1, new CCounted(&nDestroyed, 10));
        EXPECT_EQ(byNumber[7]->Tag(), 70);
        EXPECT_EQ(byNumber.GetKey(1), -1);
        byNumber.AddEntry(7, new CCounted(&nDestroyed, 71));
        // Adding key 7 again destroys the object with tag 70, the first of the three.
        EXPECT_EQ(nDestroyed, 1);
        CObjectPtr<CCounted> removed = byNumber.Delete(-1);
        ASSERT_NE(removed.get(), nullptr);
        EXPECT_EQ(removed->Tag(), 10);
        // The map has given up its reference and removed is the only owner.
        EXPECT_EQ(removed->GetRefCount(), 1);

        CValueKeyIObjectMap<long> plain;
        plain.AddEntry(5L, removed);
        // The second map shares the object with removed instead of taking it over.
        EXPECT_EQ(removed->GetRefCount(), 2);
    }
    // The replaced object went earlier. At the end of the block go the one with tag 71, held by
    // byNumber, and the one with tag 10, held by plain and removed.
    EXPECT_EQ(nDestroyed, 3);
}

TEST(ObjectSet, MembersByIdentity)
{
    int nDestroyed = 0;
    auto* p = new CCounted(&nDestroyed);
    CObjectPtr<CCounted> hold(p);
    {
        IObjectSet set;
        int const n = set.AddEntry(p);
        // Adding a member again returns its number and takes no further reference.
        EXPECT_EQ(set.AddEntry(p), n);
        EXPECT_EQ(p->GetRefCount(), 2);
        EXPECT_TRUE(set.Contains(p));
        EXPECT_EQ(set.GetAt(n), static_cast<IObject*>(p));

        IObjectSet copy(set);
        EXPECT_EQ(p->GetRefCount(), 3);
        copy = set;
        // The assignment releases what copy held and takes the same object again, so the count
        // stays at 3.
        EXPECT_EQ(p->GetRefCount(), 3);

        EXPECT_TRUE(set.Delete(p));
        EXPECT_FALSE(set.Delete(p));
        // hold and copy are left; the second Delete found nothing and released nothing.
        EXPECT_EQ(p->GetRefCount(), 2);
        // Only the set owns this object, so it is destroyed with the set at the end of the block.
        set.AddEntry(new CCounted(&nDestroyed));
    }
    EXPECT_EQ(nDestroyed, 1);
    EXPECT_EQ(p->GetRefCount(), 1);

    CPtrSet<int*> plain;
    int x = 0;
    EXPECT_FALSE(plain.Delete(&x));
    plain.Add(&x);
    // Null is a member like any other here, so membership cannot be judged by a pointer being
    // null.
    plain.Add(nullptr);
    EXPECT_EQ(plain.GetCount(), 2);
    EXPECT_TRUE(plain.Delete(nullptr));
    EXPECT_FALSE(plain.Delete(nullptr));
    EXPECT_TRUE(plain.Contains(&x));
}
