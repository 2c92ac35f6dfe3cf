// The last error, API error texts, the getter conventions and handle functions.
#include "frame/capi_containers.h"
#include "capi_testutil.h"

#include <duzuru/core/ruvcrtl.h>
#include <duzuru/core/ruvhash.h>

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

using capitest::U;
using capitest::W;

// Asks for the size first and then fetches with exactly that size, which the wide getter must
// accept. The spare element keeps the buffer non-empty when the size is 0, and the last line then
// returns an empty string.
std::u16string LastMessage()
{
    size_t n = Vorlex_GetLastErrorMessageW(nullptr, 0);
    std::vector<unsigned short> buf(n + 1, 0);
    EXPECT_EQ(Vorlex_GetLastErrorMessageW(buf.data(), n), n);
    return std::u16string(buf.begin(), buf.begin() + (n ? n - 1 : 0));
}

TEST(CApiError, SuccessAfterASuccessfulCall)
{
    TVorlex_StringList* pList = Vorlex_StringList_New();
    ASSERT_NE(pList, nullptr);
    // A successful call leaves code 0 with a text of its own. Setting code 0 by hand is another
    // matter: the next test expects "Unknown error" for it.
    EXPECT_EQ(Vorlex_GetLastError(), 0);
    EXPECT_EQ(LastMessage(), U("The operation was completed successfully."));
    Vorlex_Release(pList);
}

TEST(CApiError, DefaultAndOwnTexts)
{
    // A null message selects the default text of the code, while a given message replaces it.
    // Codes without a default text, such as 12345, give "Unknown error".
    struct TCase {
        int code;
        char const* message;
        char const* expected;
    } const cases[] = {
        {4, nullptr, "An error occurred while reading or writing"},
        {4, "Own text", "Own text"},
        {12345, nullptr, "Unknown error"},
        {0, nullptr, "Unknown error"},
        {25, nullptr, "A resource or service is temporarily unavailable."},
        {10, nullptr, "A generic error occurred."},
    };
    for (TCase const& c : cases) {
        std::u16string message = c.message ? U(c.message) : std::u16string();
        Vorlex_SetLastErrorW(c.code, c.message ? W(message) : nullptr);
        EXPECT_EQ(Vorlex_GetLastError(), c.code);
        EXPECT_EQ(LastMessage(), U(c.expected)) << c.code;
        // The same case is run again through the narrow setter, which must lead to the same text.
        Vorlex_SetLastErrorA(c.code, c.message);
        EXPECT_EQ(LastMessage(), U(c.expected)) << c.code;
    }
}

// An API error made from an inner error of code 0 (nothing was reported) never carries
// the text of success: it takes the default text of its own code.
TEST(CApiError, InnerSuccessGivesTheDefaultText)
{
    RUV::CError success(0);
    // The inner error carries a code and two arguments, and its text is built from them: "object"
    // and 7 end up in "at object 7".
    RUV::CError failure(0x80410409u, "object", 7);
    struct TCase {
        RUV::IError* pInner;
        char const* expected;
    } const cases[] = {
        {&success, "The file cannot be processed."},
        {nullptr, "The file cannot be processed."},
        {&failure, "The page tree has a cycle at object 7."},
    };
    for (TCase const& c : cases) {
        // The API error takes its text from the inner error only if that has a code other than 0.
        // A null inner error and one of code 0 both fall back to the text for processing errors.
        CAPIError error(eVorlex_Error_Processing, c.pInner);
        unsigned short szText[256] = {};
        ASSERT_GT(error.FormatMessage(szText, 256), 0u);
        EXPECT_EQ(std::u16string(reinterpret_cast<char16_t const*>(szText)), U(c.expected));
    }
}

// Exact getters: a null buffer asks, the exact size fills, one less gives 0 untouched.
TEST(CApiError, ExactGetterW)
{
    Vorlex_SetLastErrorA(3, "Argument stream must not be null.");
    size_t n = Vorlex_GetLastErrorMessageW(nullptr, 0);
    // The text has 33 characters, and the terminator makes 34.
    ASSERT_EQ(n, 34u);
    struct TCase {
        size_t size;
        size_t result;
        bool written;
    } const cases[] = {{n, n, true}, {n + 5, n, true}, {n - 1, 0, false}, {1, 0, false}, {0, 0, false}};
    for (TCase const& c : cases) {
        // The buffer is larger than the largest size passed, n + 5, so each case stays inside it.
        // The fill value shows whether a refused call touched the first element.
        std::vector<unsigned short> buf(n + 8, 0x7777);
        EXPECT_EQ(Vorlex_GetLastErrorMessageW(buf.data(), c.size), c.result) << c.size;
        if (c.written) {
            EXPECT_EQ(std::u16string(buf.begin(), buf.begin() + n - 1), U("Argument stream must not be null."));
            EXPECT_EQ(buf[n - 1], 0);
        } else {
            EXPECT_EQ(buf[0], 0x7777);
        }
    }
}

// Cut getters: whole characters that fit, no terminator, count never above the size.
TEST(CApiError, CutGetterA)
{
    Vorlex_SetLastErrorA(3, "Argument stream must not be null.");
    size_t n = Vorlex_GetLastErrorMessageA(nullptr, 0);
    ASSERT_EQ(n, 34u);
    struct TCase {
        size_t size;
        size_t result;
        // For n = 34 the comparison includes the terminator, and for 33 it is the whole text
        // without one. A size of 5 gives "Argum".
        size_t compared;
    } const cases[] = {{n, n, n}, {n + 3, n, n}, {n - 1, n - 1, n - 1}, {5, 5, 5}, {0, 0, 0}};
    std::string const text("Argument stream must not be null.");
    for (TCase const& c : cases) {
        std::vector<char> buf(n + 8, '#');
        size_t r = Vorlex_GetLastErrorMessageA(buf.data(), c.size);
        EXPECT_EQ(r, c.result) << c.size;
        EXPECT_LE(r, c.size);
        EXPECT_EQ(std::string(buf.data(), c.compared), std::string(text.c_str(), c.compared)) << c.size;
        // The first element past the given size must keep its fill. The largest size is n + 3 = 37
        // and the buffer has 42, so the index is valid.
        EXPECT_EQ(buf[c.size], '#') << "nothing written past the size";
    }
}

// A message with characters beyond ASCII: the A getter gives every character, those the
// locale cannot represent as '?', and counts bytes; a short buffer takes whole characters.
TEST(CApiError, NonAsciiMessageInTheLocale)
{
    std::u16string const text = u"Gr\u00F6\u00DFe \u20AC \U0001F600.";
    std::vector<unsigned short> wide(text.begin(), text.end());
    wide.push_back(0);
    // The smiley is a surrogate pair in UTF-16 but one character, so the C locale gives one '?'
    // for it, not two. Under UTF-8 the first 8 bytes end after the space and the euro sign needs
    // bytes 9 to 11, so a buffer of 10 takes only 8.
    struct TCase {
        char const* szLocale;
        std::string expected;
        size_t cutSize;   // a buffer of this size
        size_t cutResult; // takes these bytes: under UTF-8 it ends inside the euro sign
    } const cases[] = {{"C", "Gr??e ? ?.", 4, 4},
                       {"C.UTF-8", "Gr\xC3\xB6\xC3\x9F" "e \xE2\x82\xAC \xF0\x9F\x98\x80.", 10, 8}};
    // The name is copied because setlocale returns a pointer to storage that a later call may
    // overwrite. The locale belongs to the whole process, so it is put back at the end for the
    // tests that follow.
    std::string const saved = std::setlocale(LC_ALL, nullptr);
    for (TCase const& c : cases) {
        // A failed setlocale returns null and changes nothing, so a system without this locale
        // skips the case instead of failing.
        if (!std::setlocale(LC_ALL, c.szLocale)) {
            std::printf("locale %s missing, case skipped\n", c.szLocale);
            continue;
        }
        Vorlex_SetLastErrorW(3, wide.data());
        size_t const n = Vorlex_GetLastErrorMessageA(nullptr, 0);
        // The count is in bytes of the current locale, terminator included: 11 under C and 18
        // under UTF-8 for the same message.
        EXPECT_EQ(n, c.expected.size() + 1) << c.szLocale;
        std::vector<char> buf(n + 4, '#');
        EXPECT_EQ(Vorlex_GetLastErrorMessageA(buf.data(), n), n) << c.szLocale;
        EXPECT_EQ(std::string(buf.data()), c.expected) << c.szLocale;
        std::vector<char> cut(n, '#');
        EXPECT_EQ(Vorlex_GetLastErrorMessageA(cut.data(), c.cutSize), c.cutResult) << c.szLocale;
        EXPECT_EQ(std::string(cut.data(), c.cutResult), c.expected.substr(0, c.cutResult)) << c.szLocale;
        // Bytes that cannot hold the next whole character are left as they were and not filled
        // with part of it.
        EXPECT_EQ(cut[c.cutResult], '#') << c.szLocale;
    }
    std::setlocale(LC_ALL, saved.c_str());
}

TEST(CApiError, PerThread)
{
    Vorlex_SetLastErrorA(4, "main");
    int seen = -1;
    std::u16string otherMessage;
    // The new thread must see no error although this one has set 4, and what it sets must not be
    // visible here. Joining before the checks makes it valid to read the variables that the other
    // thread wrote.
    std::thread other([&] {
        seen = Vorlex_GetLastError();
        Vorlex_SetLastErrorA(17, "other");
        otherMessage = LastMessage();
    });
    other.join();
    EXPECT_EQ(seen, 0);
    EXPECT_EQ(otherMessage, U("other"));
    EXPECT_EQ(Vorlex_GetLastError(), 4);
    EXPECT_EQ(LastMessage(), U("main"));
}

TEST(CApiError, MapGenericCode)
{
    // Some inner codes have an API code of their own, and then the fallback does not matter:
    // 0x80300062 gives 4 with either fallback. Others take the fallback: 0x80300023 gives 10 with
    // 10 and 21 with 21.
    struct TCase {
        TPDFErrorCode internal;
        TVorlex_ErrorCode fallback;
        TVorlex_ErrorCode expected;
    } const cases[] = {
        {0x80300062, 10, 4}, {0x80300062, 21, 4},  {0x80300023, 10, 10}, {0x80300023, 21, 21},
        {0x8030001D, 10, 10}, {0x80300020, 10, 24}, {0x83410612, 10, 18}, {0x85410004, 10, 25},
        {0x8030FFFE, 10, 6}, {0x80300111, 21, 17},
    };
    for (TCase const& c : cases)
        EXPECT_EQ(MapGenericCode(c.internal, c.fallback), c.expected) << std::hex << c.internal;
}

// An inner error whose text is longer than the API error keeps.
class CLongError : public RUV::IError {
public:
    CLongError() : RUV::IError(0x80300104) {}
    // Follows the convention for error texts: a null buffer asks for the size, 601 with the
    // terminator, and a short buffer gets a cut text that is still terminated.
    unsigned long FormatMessage(unsigned short* pBuffer, unsigned long nSize) override
    {
        std::u16string text(600, u'x');
        if (!pBuffer)
            return 601;
        unsigned long n = nSize < 601 ? nSize : 601;
        // Without this return a size of 0 would make n - 1 wrap around and write far outside the
        // buffer.
        if (n == 0)
            return 0;
        for (unsigned long i = 0; i + 1 < n; ++i)
            pBuffer[i] = text[i];
        pBuffer[n - 1] = 0;
        return n;
    }
    int GetLevel() const override { return 2; }
    IError* Clone() const override { return new CLongError(); }
};

TEST(CApiError, InnerErrorKeeps511Characters)
{
    CLongError inner;
    // The inner code has a mapping of its own, so the API code is 4 and not the fallback 10.
    CAPIError error(MapGenericCode(inner.GetCode(), 10), &inner);
    EXPECT_EQ(error.GetApiCode(), 4);
    // The 600 characters are cut to 511, and the clone must carry the same cut text. The clone
    // belongs to the caller, who deletes it.
    EXPECT_EQ(ruv_wcslen(error.GetMessage()), 511u);
    CAPIError* pClone = error.Clone();
    EXPECT_EQ(ruv_wcslen(pClone->GetMessage()), 511u);
    delete pClone;
    // The cast gives the null the type of an inner error pointer. Without an inner error the
    // default text of code 5 is used: 27 characters and the terminator make 28.
    CAPIError empty(5, static_cast<RUV::IError*>(nullptr));
    EXPECT_EQ(empty.FormatMessage(nullptr, 0), 28u); // "The item could not be found"
}

TEST(CApiHandles, EqualityAndHash)
{
    TVorlex_StringList* a = Vorlex_StringList_New();
    TVorlex_StringList* b = Vorlex_StringList_New();
    TVorlex_MetadataDictionary* d = Vorlex_MetadataDictionary_New();
    // Set after the objects are made, because a successful creation resets the last error. The
    // handle functions below must leave this 4 in place.
    Vorlex_SetLastErrorA(4, "kept");
    EXPECT_EQ(Vorlex_Equals(a, a), 1);
    EXPECT_EQ(Vorlex_Equals(a, b), 0);
    EXPECT_EQ(Vorlex_Equals(a, d), 0);
    EXPECT_EQ(Vorlex_Equals(d, a), 0);
    EXPECT_EQ(Vorlex_Equals(d, d), 1);
    EXPECT_EQ(Vorlex_Equals(nullptr, a), 0);
    EXPECT_EQ(Vorlex_Equals(a, nullptr), 0);
    // Small values such as 4095 are treated like null: they equal nothing, hash to 0, and taking
    // or dropping a reference on them does nothing.
    EXPECT_EQ(Vorlex_Equals(a, reinterpret_cast<void*>(4095)), 0);
    EXPECT_EQ(Vorlex_GetHashCode(nullptr), 0);
    EXPECT_EQ(Vorlex_GetHashCode(reinterpret_cast<void*>(100)), 0);
    EXPECT_EQ(Vorlex_GetHashCode(a), Vorlex_GetHashCode(a));
    EXPECT_NE(Vorlex_GetHashCode(a), Vorlex_GetHashCode(b));
    // zlib's CRC-32 of the pointer's eight bytes in machine order.
    RUV::CHashCRC32 crc;
    void* p = a;
    // The bytes hashed are those of the pointer variable, not of the object it points to, so the
    // hash follows the object's identity and not its content.
    crc.ContinueHash(&p, sizeof(p));
    EXPECT_EQ(Vorlex_GetHashCode(a), static_cast<int32_t>(crc.GetValue()));
    Vorlex_AddRef(nullptr);
    Vorlex_Release(nullptr);
    Vorlex_AddRef(reinterpret_cast<void*>(1));
    Vorlex_Release(reinterpret_cast<void*>(4095));
    EXPECT_EQ(Vorlex_GetLastError(), 4) << "handle functions leave the last error alone";
    Vorlex_AddRef(a);
    // A new object starts with one reference, so AddRef makes 2 and the first Release brings it
    // back to 1. The Release further down gives up that last one.
    EXPECT_EQ(a->GetRefCount(), 2);
    Vorlex_Release(a);
    EXPECT_EQ(a->GetRefCount(), 1);
    EXPECT_EQ(Vorlex_GetLastError(), 4);
    Vorlex_Release(a);
    Vorlex_Release(b);
    Vorlex_Release(d);
}

} // namespace
