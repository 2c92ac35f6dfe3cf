// String lists and metadata dictionaries through the exported functions.
#include "frame/capi_containers.h"
#include "capi_testutil.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using capitest::U;
using capitest::W;

// The getter's count includes the terminator, so n - 1 characters make the text. A count of 0 must
// not reach that subtraction and gives an empty string. The wide getter is all or nothing, so a
// message of 256 or more characters would also come back empty here.
std::u16string Message()
{
    unsigned short buf[256] = {};
    size_t n = Vorlex_GetLastErrorMessageW(buf, 256);
    return n ? std::u16string(buf, buf + n - 1) : std::u16string();
}

// The two getters treat a short buffer differently: the wide one writes nothing and returns 0, the
// narrow one fills what fits and returns that count without a terminator. A null buffer makes both
// return the size needed.
TEST(CApiStringList, GetterTablesWAndA)
{
    TVorlex_StringList* pList = Vorlex_StringList_New();
    ASSERT_EQ(Vorlex_StringList_AddA(pList, "hello"), 1);
    // "hello" has five characters, and the sixth element is the terminator, which the getters
    // count.
    size_t const n = 6;
    struct TCase {
        size_t size;
        size_t resultW;
        // The third row shows the difference: with room for 5, the wide result is 0 and the narrow
        // result is 5, the letters without the terminator.
        size_t resultA;
    } const cases[] = {{n, n, n}, {n + 1, n, n}, {n - 1, 0, n - 1}, {0, 0, 0}};
    EXPECT_EQ(Vorlex_StringList_GetW(pList, 0, nullptr, 0), n);
    EXPECT_EQ(Vorlex_StringList_GetA(pList, 0, nullptr, 0), n);
    for (TCase const& c : cases) {
        // Two spare elements keep the n + 1 case inside the buffer, and the fill value shows
        // whether a refused call wrote to the first element.
        std::vector<unsigned short> w(n + 2, 0x5555);
        EXPECT_EQ(Vorlex_StringList_GetW(pList, 0, w.data(), c.size), c.resultW) << c.size;
        if (c.resultW)
            EXPECT_EQ(std::u16string(w.begin(), w.begin() + n), std::u16string(U("hello")) + u'\0');
        else
            EXPECT_EQ(w[0], 0x5555);
        std::vector<char> a(n + 2, '#');
        EXPECT_EQ(Vorlex_StringList_GetA(pList, 0, a.data(), c.size), c.resultA) << c.size;
        // The comparison goes by count because a cut result has no terminator. The literal is
        // built with length 6 so that its own zero byte is part of the text, and for size 0 both
        // sides are empty.
        EXPECT_EQ(std::string(a.data(), c.resultA), std::string("hello\0", 6).substr(0, c.resultA));
        // A buffer that is too small is not an error: the last error stays 0, so a caller learns
        // of it from the returned count alone.
        EXPECT_EQ(Vorlex_GetLastError(), 0);
    }
    Vorlex_Release(pList);
}

TEST(CApiStringList, BoundsNullEntriesAndInvalidHandle)
{
    TVorlex_StringList* pList = Vorlex_StringList_New();
    // Null is accepted by both adders but reads back differently. Added through W, the entry has
    // no text and its size is 0; added through A, it is an empty string, whose size is 1 for the
    // terminator.
    EXPECT_EQ(Vorlex_StringList_AddW(pList, nullptr), 1);
    EXPECT_EQ(Vorlex_StringList_AddA(pList, nullptr), 1);
    EXPECT_EQ(Vorlex_StringList_GetCount(pList), 2);
    EXPECT_EQ(Vorlex_StringList_GetW(pList, 0, nullptr, 0), 0u);
    EXPECT_EQ(Vorlex_GetLastError(), 0);
    char a[4] = {'#', '#', '#', '#'};
    EXPECT_EQ(Vorlex_StringList_GetA(pList, 0, a, 4), 0u);
    // The narrow getter returns 0 for the entry without text but still ends the buffer, so the
    // caller can read it as an empty C string.
    EXPECT_EQ(a[0], 0);
    EXPECT_EQ(Vorlex_StringList_GetW(pList, 1, nullptr, 0), 1u);
    // Two entries make 0 and 1 the valid indexes, so these are the nearest values on either side.
    // The result 0 is the same as for an entry without text; only the last error, 3 against 0,
    // tells them apart.
    for (int index : {-1, 2}) {
        EXPECT_EQ(Vorlex_StringList_GetW(pList, index, nullptr, 0), 0u);
        EXPECT_EQ(Vorlex_GetLastError(), 3);
        EXPECT_EQ(Message(), U("Index out of bounds."));
    }
    EXPECT_EQ(Vorlex_StringList_GetCount(nullptr), 0);
    EXPECT_EQ(Vorlex_GetLastError(), 2);
    EXPECT_EQ(Message(), U("The string list object must be valid."));
    // A small non-null value such as 16 is refused as an invalid handle with the same code as
    // null.
    EXPECT_EQ(Vorlex_StringList_AddA(reinterpret_cast<TVorlex_StringList*>(16), "x"), 0);
    EXPECT_EQ(Vorlex_GetLastError(), 2);
    Vorlex_Release(pList);
}

TEST(CApiMetadataDictionary, KeysPositionsAndErrors)
{
    TVorlex_MetadataDictionary* d = Vorlex_MetadataDictionary_New();
    // Begin equals end in an empty dictionary, so the usual walk runs zero times.
    EXPECT_EQ(Vorlex_MetadataDictionary_GetBegin(d), Vorlex_MetadataDictionary_GetEnd(d));
    // Case matters in this key: "Title" is refused with error 3 while "title" is accepted. The
    // refused call leaves no entry behind, as the count of 3 further down confirms.
    EXPECT_EQ(Vorlex_MetadataDictionary_SetW(d, W(U("Title")), W(U("x"))), 0);
    EXPECT_EQ(Vorlex_GetLastError(), 3);
    EXPECT_EQ(Vorlex_MetadataDictionary_SetW(d, W(U("title")), W(U("x"))), 1);
    EXPECT_EQ(Vorlex_MetadataDictionary_SetA(d, "Company", "A"), 1);
    // Setting a key that exists replaces its value and keeps its entry, so Company counts once.
    EXPECT_EQ(Vorlex_MetadataDictionary_SetA(d, "Company", "B"), 1);
    // Set refuses a null value and creates no entry. SetValue on an existing entry does accept
    // null, as shown near the end of this test.
    EXPECT_EQ(Vorlex_MetadataDictionary_SetA(d, "Dept", nullptr), 0);
    EXPECT_EQ(Vorlex_GetLastError(), 3);
    EXPECT_EQ(Vorlex_MetadataDictionary_SetA(d, "Dept", "C"), 1);
    EXPECT_EQ(Vorlex_MetadataDictionary_GetCount(d), 3);
    EXPECT_EQ(Vorlex_MetadataDictionary_GetSize(d), 3);

    // Both lookups return -1, but the last error differs: 3 for "Producer", 5 for a key that is
    // simply not there. A caller that needs the reason has to read the error.
    EXPECT_EQ(Vorlex_MetadataDictionary_GetA(d, "Producer"), -1);
    EXPECT_EQ(Vorlex_GetLastError(), 3);
    EXPECT_EQ(Vorlex_MetadataDictionary_GetA(d, "Never"), -1);
    EXPECT_EQ(Vorlex_GetLastError(), 5);
    EXPECT_EQ(Message(), U("The item could not be found"));
    int company = Vorlex_MetadataDictionary_GetA(d, "Company");
    ASSERT_GE(company, 0);
    char value[8] = {};
    // The size 2 is "B" and its terminator, so the second Set has replaced "A".
    EXPECT_EQ(Vorlex_MetadataDictionary_GetValueA(d, company, value, sizeof(value)), 2u);
    EXPECT_STREQ(value, "B");

    // Walk: every entry once, in slot order.
    std::vector<std::u16string> keys;
    for (int it = Vorlex_MetadataDictionary_GetBegin(d); it != Vorlex_MetadataDictionary_GetEnd(d);
         it = Vorlex_MetadataDictionary_GetNext(d, it)) {
        unsigned short key[32];
        size_t n = Vorlex_MetadataDictionary_GetKeyW(d, it, key, 32);
        // The check must stop the test on 0, because n - 1 below would wrap around to a huge
        // length.
        ASSERT_GT(n, 0u);
        keys.emplace_back(key, key + n - 1);
    }
    EXPECT_EQ(keys, (std::vector<std::u16string>{U("title"), U("Company"), U("Dept")}));

    int dept = Vorlex_MetadataDictionary_GetA(d, "Dept");
    // Positions are stable: removing Company empties its own position, while the one held in dept
    // still names the same entry. The 5 is "Dept" with its terminator.
    EXPECT_EQ(Vorlex_MetadataDictionary_Remove(d, company), 1);
    EXPECT_EQ(Vorlex_MetadataDictionary_GetKeyW(d, company, nullptr, 0), 0u);
    EXPECT_EQ(Vorlex_GetLastError(), 3);
    EXPECT_EQ(Vorlex_MetadataDictionary_GetKeyW(d, dept, nullptr, 0), 5u);
    EXPECT_EQ(Vorlex_MetadataDictionary_GetCount(d), 2);

    // A value removed through SetValue leaves the entry without value.
    EXPECT_EQ(Vorlex_MetadataDictionary_SetValueW(d, dept, nullptr), 1);
    // An entry without a value reports 0 with error 3, unlike a string list entry without text,
    // which reports 0 with no error. The entry itself stays, so its value can be set again by
    // position.
    EXPECT_EQ(Vorlex_MetadataDictionary_GetValueW(d, dept, nullptr, 0), 0u);
    EXPECT_EQ(Vorlex_GetLastError(), 3);
    EXPECT_EQ(Vorlex_MetadataDictionary_SetValueA(d, dept, "D"), 1);
    EXPECT_EQ(Vorlex_MetadataDictionary_GetValueW(d, dept, nullptr, 0), 2u);
    for (int bad : {-1, 99})
        EXPECT_EQ(Vorlex_MetadataDictionary_Remove(d, bad), 0);

    EXPECT_EQ(Vorlex_MetadataDictionary_Clear(d), 1);
    EXPECT_EQ(Vorlex_MetadataDictionary_GetCount(d), 0);
    // A null handle gives -1 here, which cannot be mistaken for an empty dictionary. The string
    // list's count gives 0 in the same case.
    EXPECT_EQ(Vorlex_MetadataDictionary_GetCount(nullptr), -1);
    EXPECT_EQ(Vorlex_GetLastError(), 2);
    Vorlex_Release(d);
}

TEST(CApiStringList, ManyEntriesKeepTheirOrder)
{
    TVorlex_StringList* pList = Vorlex_StringList_New();
    for (int i = 0; i < 1000; ++i) {
        // Each seventh entry has no text, starting with index 0, so a list that dropped such
        // entries would shift the later ones and fail the comparison by index.
        if (i % 7 == 0)
            ASSERT_EQ(Vorlex_StringList_AddW(pList, nullptr), 1);
        else
            ASSERT_EQ(Vorlex_StringList_AddA(pList, ("s" + std::to_string(i)).c_str()), 1);
    }
    EXPECT_EQ(Vorlex_StringList_GetCount(pList), 1000);
    for (int i = 0; i < 1000; ++i) {
        // Only the first element is '#', the rest are zero. The check of a[0] therefore proves
        // that the getter wrote a terminator even though it returned 0.
        char a[16] = {'#'};
        size_t const n = Vorlex_StringList_GetA(pList, i, a, sizeof(a));
        EXPECT_EQ(Vorlex_GetLastError(), 0);
        if (i % 7 == 0) {
            EXPECT_EQ(n, 0u) << i;
            EXPECT_EQ(a[0], 0);
        } else {
            EXPECT_STREQ(a, ("s" + std::to_string(i)).c_str());
        }
    }
    Vorlex_Release(pList);
}

// Returns a visible marker for a position without a key, so a failed walk shows it in the output.
// The test keys are short: "key299" needs 7 of the 32 bytes, so the name is not cut and keeps its
// terminator.
std::string KeyAt(TVorlex_MetadataDictionary* d, int it)
{
    char key[32] = {};
    return Vorlex_MetadataDictionary_GetKeyA(d, it, key, sizeof(key)) ? std::string(key) : std::string("(none)");
}

TEST(CApiMetadataDictionary, LookupsRemovalAndReuse)
{
    TVorlex_MetadataDictionary* d = Vorlex_MetadataDictionary_New();
    int const nKeys = 300;
    auto key = [](int i) { return "key" + std::to_string(i); };
    for (int i = 0; i < nKeys; ++i)
        ASSERT_EQ(Vorlex_MetadataDictionary_SetA(d, key(i).c_str(), ("v" + std::to_string(i)).c_str()), 1);
    // Each key at the position of its first setting; keys compare exactly.
    for (int i = 0; i < nKeys; ++i) {
        // The keys were added in order to an empty dictionary, so key number i sits at position i,
        // and both getters must agree on it.
        EXPECT_EQ(Vorlex_MetadataDictionary_GetA(d, key(i).c_str()), i);
        EXPECT_EQ(Vorlex_MetadataDictionary_GetW(d, W(U(("key" + std::to_string(i)).c_str()))), i);
    }
    EXPECT_EQ(Vorlex_MetadataDictionary_GetA(d, "KEY1"), -1);
    EXPECT_EQ(Vorlex_GetLastError(), 5);

    // Removing every even key leaves the odd ones where they were.
    for (int i = 0; i < nKeys; i += 2)
        ASSERT_EQ(Vorlex_MetadataDictionary_Remove(d, i), 1);
    EXPECT_EQ(Vorlex_MetadataDictionary_GetCount(d), nKeys / 2);
    // The end is a bound on positions and not a count: 150 entries are left, yet the end stays at
    // 300. Code that loops up to the count would miss entries.
    EXPECT_EQ(Vorlex_MetadataDictionary_GetEnd(d), nKeys);
    // A position that was emptied cannot be removed a second time; the call returns 0 with error
    // 3.
    EXPECT_EQ(Vorlex_MetadataDictionary_Remove(d, 0), 0);
    EXPECT_EQ(Vorlex_GetLastError(), 3);
    for (int i = 0; i < nKeys; ++i) {
        int const it = Vorlex_MetadataDictionary_GetA(d, key(i).c_str());
        if (i % 2) {
            EXPECT_EQ(it, i);
            char value[16] = {};
            Vorlex_MetadataDictionary_GetValueA(d, i, value, sizeof(value));
            EXPECT_EQ(std::string(value), "v" + std::to_string(i));
        } else {
            EXPECT_EQ(it, -1);
            EXPECT_EQ(Vorlex_GetLastError(), 5);
            // Looking up a removed key by name gives error 5, but using its old position gives
            // error 3.
            EXPECT_EQ(Vorlex_MetadataDictionary_GetValueA(d, i, nullptr, 0), 0u);
            EXPECT_EQ(Vorlex_GetLastError(), 3);
        }
    }

    // A removed key set again comes last; a key set and removed over and over
    // never disturbs the others.
    ASSERT_EQ(Vorlex_MetadataDictionary_SetA(d, "key0", "again"), 1);
    // The old position 0 is not given out again: key0 now stands at 300, behind the odd keys.
    EXPECT_EQ(Vorlex_MetadataDictionary_GetA(d, "key0"), nKeys);
    for (int round = 0; round < 1000; ++round) {
        ASSERT_EQ(Vorlex_MetadataDictionary_SetA(d, "temp", "t"), 1);
        // The position is looked up afresh in each round, because the test does not rely on which
        // one the key gets.
        int const it = Vorlex_MetadataDictionary_GetA(d, "temp");
        ASSERT_EQ(KeyAt(d, it), "temp");
        ASSERT_EQ(Vorlex_MetadataDictionary_Remove(d, it), 1);
    }
    // The count is 150 odd keys plus key0, 151 in all; the temporary key has left nothing behind.
    EXPECT_EQ(Vorlex_MetadataDictionary_GetCount(d), nKeys / 2 + 1);
    EXPECT_EQ(Vorlex_MetadataDictionary_GetA(d, "key299"), 299);
    std::vector<std::string> walked;
    for (int it = Vorlex_MetadataDictionary_GetBegin(d); it != Vorlex_MetadataDictionary_GetEnd(d);
         it = Vorlex_MetadataDictionary_GetNext(d, it))
        walked.push_back(KeyAt(d, it));
    // The walk must skip the emptied positions, so it gives key1, key3 and so on up to key299,
    // then key0.
    std::vector<std::string> expected;
    for (int i = 1; i < nKeys; i += 2)
        expected.push_back(key(i));
    expected.push_back("key0");
    EXPECT_EQ(walked, expected);
    // GetNext accepts positions outside the range. From -5 it goes to the first occupied position,
    // which is 1 because 0 was emptied, and from far beyond the end it returns the end, so a walk
    // still stops.
    EXPECT_EQ(Vorlex_MetadataDictionary_GetNext(d, -5), 1);
    EXPECT_EQ(Vorlex_MetadataDictionary_GetNext(d, 1 << 30), Vorlex_MetadataDictionary_GetEnd(d));

    // Clearing starts the positions again.
    EXPECT_EQ(Vorlex_MetadataDictionary_Clear(d), 1);
    EXPECT_EQ(Vorlex_MetadataDictionary_GetEnd(d), 0);
    EXPECT_EQ(Vorlex_MetadataDictionary_SetA(d, "key7", "x"), 1);
    EXPECT_EQ(Vorlex_MetadataDictionary_GetA(d, "key7"), 0);
    Vorlex_Release(d);
}

TEST(CApiMetadataDictionary, ExactAndCutGetters)
{
    TVorlex_MetadataDictionary* d = Vorlex_MetadataDictionary_New();
    Vorlex_MetadataDictionary_SetA(d, "Key", "Value");
    int it = Vorlex_MetadataDictionary_GetBegin(d);
    // "Value" needs 6 elements with its terminator. With 5 the wide getter returns 0 and leaves
    // the 9 in place; with 6 it succeeds.
    unsigned short w[6] = {9, 9, 9, 9, 9, 9};
    EXPECT_EQ(Vorlex_MetadataDictionary_GetValueW(d, it, w, 5), 0u);
    EXPECT_EQ(w[0], 9);
    EXPECT_EQ(Vorlex_MetadataDictionary_GetValueW(d, it, w, 6), 6u);
    char a[6] = {'#', '#', '#', '#', '#', '#'};
    EXPECT_EQ(Vorlex_MetadataDictionary_GetValueA(d, it, a, 3), 3u);
    // Three bytes fit and no terminator follows them: the fourth still holds its fill character.
    EXPECT_EQ(std::string(a, 4), "Val#");
    EXPECT_EQ(Vorlex_MetadataDictionary_GetKeyA(d, it, a, 6), 4u);
    EXPECT_STREQ(a, "Key");
    Vorlex_Release(d);
}

TEST(CApiDates, ConversionsAndLengths)
{
    TVorlexSys_Date in = {2024, 5, 17, 10, 20, 30, -1, 2, 30};
    CApiDate date(in);
    // The time zone is kept as one signed number of minutes: 2 hours 30 minutes with sign -1 is
    // -(2 * 60 + 30) = -150.
    EXPECT_EQ(date.GetDate().offset, -150);
    TVorlexSys_Date out = date;
    EXPECT_EQ(out.iYear, 2024);
    EXPECT_EQ(out.iSecond, 30);
    EXPECT_EQ(out.iTZSign, -1);
    EXPECT_EQ(out.iTZHour, 2);
    EXPECT_EQ(out.iTZMinute, 30);
    TVorlexSys_Date utc = {2024, 1, 1, 0, 0, 0, 1, 0, 0};
    TVorlexSys_Date back = CApiDate(utc);
    // A zero offset has no sign of its own and must come back as +1.
    EXPECT_EQ(back.iTZSign, 1);
    EXPECT_EQ(back.iTZHour, 0);
    EXPECT_EQ(back.iTZMinute, 0);

    // An error set beforehand shows that the length functions leave the last error alone; it is
    // still 4 after them.
    Vorlex_SetLastErrorA(4, nullptr);
    // Lengths are held in points, 72 to the inch, and 25.4 mm is one inch.
    EXPECT_DOUBLE_EQ(VorlexGeomUnits_Length_CreateFrom_mm(25.4), 72.0);
    EXPECT_NEAR(VorlexGeomUnits_Length_ConvertTo_mm(72.0), 25.4, 1e-12);
    EXPECT_DOUBLE_EQ(VorlexGeomUnits_Length_CreateFrom_inch(2.0), 144.0);
    EXPECT_DOUBLE_EQ(VorlexGeomUnits_Length_ConvertTo_inch(36.0), 0.5);
    EXPECT_EQ(Vorlex_GetLastError(), 4);

    // The rows are checked by index, so a row inserted or moved in the table would break these
    // expectations.
    EXPECT_EQ(g_aConformances[16].iValue, 0x1713);
    EXPECT_STREQ(g_aConformances[16].szName, "PDF/A-3a");
    EXPECT_EQ(std::u16string(reinterpret_cast<char16_t const*>(g_aConformances[9].wszName)), U("PDF/A-1b"));
}

TEST(CApiSdk, VersionAndProducer)
{
    // Initialising twice is matched by uninitialising twice at the end of the test.
    Vorlex_Initialize();
    Vorlex_Initialize();
    Vorlex_SetLastErrorA(4, nullptr);
    unsigned short w[16];
    EXPECT_EQ(Vorlex_Sdk_GetVersionW(w, 8), 0u);
    EXPECT_EQ(Vorlex_Sdk_GetVersionW(w, 9), 9u);
    EXPECT_EQ(std::u16string(w, w + 8), U("1.14.0.0"));
    char a[16];
    EXPECT_EQ(Vorlex_Sdk_GetVersionA(a, 8), 0u);
    EXPECT_EQ(Vorlex_Sdk_GetVersionA(a, 9), 9u);
    EXPECT_EQ(Vorlex_GetLastError(), 4);

    EXPECT_EQ(Vorlex_Sdk_SetProducerSuffixA("unit"), 1);
    // Unlike the version getters, which left the 4 in place, a successful setter resets the last
    // error.
    EXPECT_EQ(Vorlex_GetLastError(), 0);
    unsigned short p[64];
    size_t n = Vorlex_Sdk_GetProducerFullNameW(p, 64);
    EXPECT_EQ(std::u16string(p, p + n - 1), U("Vorlex SDK unit"));
    // A null suffix takes the earlier one away together with its separating space, so the name is
    // 10 characters plus the terminator, 11.
    EXPECT_EQ(Vorlex_Sdk_SetProducerSuffixW(nullptr), 1);
    char pa[64];
    EXPECT_EQ(Vorlex_Sdk_GetProducerFullNameA(pa, 64), 11u);
    EXPECT_STREQ(pa, "Vorlex SDK");
    EXPECT_EQ(Vorlex_Sdk_GetProducerFullNameA(pa, 3), 3u);
    Vorlex_Uninitialize();
    Vorlex_Uninitialize();
}

} // namespace
