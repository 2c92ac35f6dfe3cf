// Error objects: message formatting from templates and properties, the property kinds,
// system errors, clones and the joining constructors.
#include "core/ruverror_testutil.h"

#include <duzuru/system/ruverrorhandling.h>
#include <duzuru/core/ruvstring.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

namespace {

using errtest::A;
using errtest::Message;
using errtest::U;
using RUV::CError;
using RUV::CErrorProperties;
using RUV::CErrorProperty;

// One row of the formatting table: the code picks the message template, fill puts properties on a
// fresh error, and expected is the exact text that must come out.
struct SFormatCase {
    char const* what;
    TPDFErrorCode code;
    // A std::function rather than a plain function pointer, because the pointer row needs a
    // capturing lambda. It gets the error's own property set by reference, so what it adds is what
    // the formatter reads.
    std::function<void(CErrorProperties&)> fill;
    // Also used for the length check through strlen, so it must hold one byte per UTF-16 unit of
    // the result: "w\xE9" is two bytes for two units.
    char const* expected;
};

TEST(ErrorFormat, TemplatesWithProperties)
{
    // Static, so that the lambda of the UTF-16 row can use it without a capture.
    static unsigned short const s_szWide[] = {'w', 0xE9, 0};
    int nObject = 0;
    char szPointer[32];
    // A pointer property is expected as 16 upper-case hexadecimal digits with leading zeros;
    // address 0x7ffc12345678 would read 00007FFC12345678.
    std::snprintf(szPointer, sizeof(szPointer), "%016llX",
                  static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(&nObject)));

    SFormatCase const cases[] = {
        {"string property", 0x80410604, [](CErrorProperties& p) { p.Add("key", "Type"); },
         "The key Type is required but missing."},
        {"missing property stays", 0x80410604, [](CErrorProperties&) {}, "The key %key% is required but missing."},
        {"integers and a trailing percent", 0x0A188011,
         [](CErrorProperties& p) {
             // The percent sign behind the value of dp has no partner to close a placeholder, so
             // it stays in the text and gives "50%".
             p.Add("n1", 10);
             p.Add("n2", 20);
             p.Add("dn", 10);
             p.Add("dp", 50);
         },
         "Different file size: 10 <-> 20 (10 bytes, 50%)."},
        {"name with blank and full stop", 0x82410A06, [](CErrorProperties& p) { p.Add(CError::g_szPageNo, 3); },
         "The page no. 3 must not be blank."},
        {"closing percent opens the next placeholder", 0x80410603,
         [](CErrorProperties& p) { p.Add(" must be of type ", "X"); }, "The value of the key %keyXtype%."},
        {"twenty-character name is never a placeholder", 0x8041031C,
         [](CErrorProperties& p) {
             // This name has exactly 20 characters and would fit between the percent behind "n"
             // and the one before "nmax". Because it is not accepted, the percent before "nmax" is
             // still free to open a placeholder and the 9 gets in.
             p.Add(" exceeds maximum of ", "X");
             p.Add("nmax", 9);
         },
         "Number of colorants %n% exceeds maximum of 9."},
        {"placeholder used twice", 0x80300101, [](CErrorProperties& p) { p.Add("error", "e"); }, "e"},
        {"true", 0x80300101, [](CErrorProperties& p) { p.Add("error", true); }, "true"},
        {"false", 0x80300101, [](CErrorProperties& p) { p.Add("error", false); }, "false"},
        {"negative integer", 0x80300101, [](CErrorProperties& p) { p.Add("error", -5); }, "-5"},
        {"64-bit integer", 0x80300101, [](CErrorProperties& p) { p.Add("error", -9000000000LL); }, "-9000000000"},
        {"real", 0x80300101, [](CErrorProperties& p) { p.Add("error", 2.5); }, "2.5"},
        {"real with twelve digits", 0x80300101, [](CErrorProperties& p) { p.Add("error", 1.0 / 3.0); },
         "0.333333333333"},
        {"8-bit null text", 0x80300101, [](CErrorProperties& p) { p.Add("error", static_cast<char const*>(nullptr)); },
         "(null)"},
        {"UTF-16 text", 0x80300101, [](CErrorProperties& p) { p.Add("error", s_szWide); }, "w\xE9"},
        {"pointer", 0x80300101, [&](CErrorProperties& p) { p.Add("error", static_cast<void*>(&nObject)); },
         szPointer},
    };
    for (SFormatCase const& c : cases) {
        SCOPED_TRACE(c.what);
        // A new error for each row: an earlier value of the same name would win over the row's own
        // value.
        CError error(c.code);
        c.fill(error.GetProperties());
        unsigned short buffer[512];
        unsigned long const n = error.FormatMessage(buffer, 512);
        EXPECT_EQ(A(buffer), c.expected);
        // The returned length counts the terminating zero, so "e" gives 2.
        EXPECT_EQ(n, std::strlen(c.expected) + 1);
        // With a null buffer the call answers how much room is needed. That is an upper bound and
        // may exceed the real length, so the check is not for equality.
        EXPECT_GE(error.FormatMessage(nullptr, 0), n);
    }
}

// An 8-bit value the process locale cannot read (no setlocale: the C locale) keeps its
// characters: UTF-8 read as such, other bytes as Latin-1.
TEST(ErrorFormat, EightBitValuesBeyondTheLocaleAreKept)
{
    // The bytes C3 A9 are valid UTF-8 and become the single unit 00E9. A lone E9 followed by "s"
    // is not valid UTF-8, so it is taken as Latin-1 and ends as the same 00E9.
    struct SCase {
        char const* szValue;
        std::u16string expected;
    } const cases[] = {
        {"Outl\xC3\xA9s", u"Outl\u00E9s"},
        {"Outl\xE9s", u"Outl\u00E9s"},
        {"\xE6\x97\xA5\xE6\x9C\xAC", u"\u65E5\u672C"},
        {"plain", u"plain"},
    };
    for (SCase const& c : cases) {
        CError error(0x80300101);
        error.GetProperties().Add("error", c.szValue);
        unsigned short buffer[64];
        error.FormatMessage(buffer, 64);
        EXPECT_EQ(std::u16string(reinterpret_cast<char16_t const*>(buffer)), c.expected) << c.szValue;
    }
}

// The used mark tells a handler which properties the message already shows; the remaining ones can
// then be printed as separate details.
TEST(ErrorFormat, FormattingMarksOnlyUsedProperties)
{
    CError error(0x80410604, "key", "Type", CError::g_szFile, "/tmp/a.pdf");
    CErrorProperties& properties = error.GetProperties();
    ASSERT_EQ(properties.GetCount(), 2);
    // Adding a property does not mark it; the mark must come from the formatting below.
    EXPECT_FALSE(properties.Get("key")->IsUsed());
    EXPECT_EQ(Message(error), "The key Type is required but missing.");
    EXPECT_TRUE(properties.Get("key")->IsUsed());
    // The template has no placeholder for the file name, so formatting leaves this property
    // unmarked.
    EXPECT_FALSE(properties.Get("File")->IsUsed());
}

// The rule lets a context close to the failure set a value that outer contexts cannot overwrite
// later.
TEST(ErrorFormat, FirstValueOfANameWins)
{
    CError error(0x80410604);
    error.GetProperties().Add("key", "First");
    error.GetProperties().Add("key", "Second");
    // The kind of the value makes no difference: an integer under a name that is taken is dropped
    // as well.
    error.GetProperties().Add("key", 7);
    EXPECT_EQ(error.GetProperties().GetCount(), 1);
    EXPECT_EQ(Message(error), "The key First is required but missing.");
}

TEST(ErrorFormat, CutToTheBufferSize)
{
    CError error(0x80410604, "key", "Type");
    unsigned short buffer[16];
    // A known pattern in the whole buffer makes a write behind the allowed size visible.
    std::memset(buffer, 0xAB, sizeof(buffer));
    // Ten units hold nine characters and the terminating zero, and the return value is the ten
    // units written, not the length of the full message.
    EXPECT_EQ(error.FormatMessage(buffer, 10), 10u);
    EXPECT_EQ(A(buffer), "The key T");
    // The first unit behind the limit must still hold the fill pattern.
    EXPECT_EQ(buffer[10], 0xABAB);
    // A cut property text still counts as used.
    CError cut(0x80300101, "error", "abcdefghijklmnop");
    EXPECT_EQ(cut.FormatMessage(buffer, 4), 4u);
    EXPECT_EQ(A(buffer), "abc");
    EXPECT_TRUE(cut.GetProperties().Get("error")->IsUsed());
}

// A size estimate that takes the property text once would be too small here: the value of 40
// characters appears four times, which makes 160 characters for the values alone.
TEST(ErrorFormat, NullBufferGivesEnoughRoom)
{
    // "%3d %3d %3d ..." reads as the placeholder "3d " four times: more than the
    // template and the property text once.
    std::string const value(40, 'v');
    CError error(0x8A040058, "3d ", value.c_str());
    std::string const message = Message(error);
    EXPECT_EQ(message, "Error in DCT stream:         " + value + "3d " + value + "3d " + value + "3d " + value +
                           "3d.");
    // The size from the null-buffer call must cover the full message and its terminating zero.
    EXPECT_GE(error.FormatMessage(nullptr, 0), message.size() + 1);
}

TEST(ErrorFormat, CodeWithoutRowFormatsToNothingAndLogs)
{
    errtest::CLogCapture log;
    CError error(0x80410100, "key", "Type");
    // Preset with a character, to show that a failed call writes nothing, not even a terminating
    // zero.
    unsigned short buffer[8] = {'x', 0};
    EXPECT_EQ(error.FormatMessage(buffer, 8), 0u);
    EXPECT_EQ(buffer[0], 'x');
    EXPECT_EQ(error.FormatMessage(nullptr, 0), 0u);
    // One entry for each of the two FormatMessage calls, so the size query logs the missing row
    // too.
    ASSERT_EQ(log.Entries().size(), 2u);
    EXPECT_EQ(log.Entries()[0].message, "Message 0X80410100 not found.");
    EXPECT_EQ(log.Entries()[0].level, RUV::Logging::info);
    EXPECT_EQ(CError::GetTemplate(0x80410100), nullptr);
    // System error numbers have no row in the table either; CErrnoError gets its text from the C
    // library instead.
    EXPECT_EQ(CError::GetTemplate(2), nullptr);
}

// The warning code 0x00418604 differs from the error code 0x80410604 in two bits: the top bit is
// clear and 0x8000 is set. With neither bit set, as in 0x00300030 or 0, the level is 0.
TEST(ErrorFormat, LevelsFollowTheCodeBits)
{
    EXPECT_EQ(CError(0x80410604).GetLevel(), 2);
    EXPECT_EQ(CError(0x00418604).GetLevel(), 1);
    EXPECT_EQ(CError(0x00300030).GetLevel(), 0);
    EXPECT_EQ(CError(0).GetLevel(), 0);
    // The temporary unique_ptr lives to the end of the full expression, so the error is still
    // there while its message is compared.
    EXPECT_EQ(Message(*std::unique_ptr<CError>(new CError(0))), "The operation was completed successfully.");
}

TEST(ErrnoError, TextOfTheCLibrary)
{
    RUV::CErrnoError error(2);
    error.GetProperties().Add(CError::g_szFile, "/no/such/file");
    char szExpected[256];
    // The GNU form of strerror_r returns the text and may leave the buffer unused, so the returned
    // pointer has to be read, not szExpected.
    char const* szText = strerror_r(2, szExpected, sizeof(szExpected));
    EXPECT_EQ(Message(error), szText);
    EXPECT_EQ(error.GetLevel(), 2);
    EXPECT_EQ(error.GetCode(), 2u);
    EXPECT_GE(error.FormatMessage(nullptr, 0), std::strlen(szText) + 1);
    // The system text has no placeholders, so the file name stays unused and remains available as
    // a detail.
    EXPECT_FALSE(error.GetProperties().Get("File")->IsUsed());

    unsigned short buffer[6];
    // The cut works as for template messages: six units take five characters and the terminating
    // zero.
    EXPECT_EQ(error.FormatMessage(buffer, 6), 6u);
    EXPECT_EQ(A(buffer), std::string(szText, 5));

    // Clone returns the derived type here, so a copy made from a system error is still one.
    std::unique_ptr<RUV::CErrnoError> pClone(error.Clone());
    EXPECT_EQ(pClone->GetCode(), 2u);
    EXPECT_EQ(pClone->GetProperties().GetCount(), 1);
}

// The original is deleted before the clone is read, so a clone that shared property storage with
// it would read freed memory.
TEST(ErrorObject, CloneIsIndependent)
{
    auto* pError = new CError(0x80410604, "key", "Type", "n", 5);
    pError->GetProperties().Add("flag", true);
    // Formatting first marks "key" as used in the original, which gives the later check on the
    // clone its meaning.
    ASSERT_EQ(Message(*pError), "The key Type is required but missing.");
    std::unique_ptr<CError> pClone(pError->Clone());
    delete pError;
    EXPECT_EQ(pClone->GetCode(), 0x80410604u);
    CErrorProperties const& properties = pClone->GetProperties();
    ASSERT_EQ(properties.GetCount(), 3);
    // Order, names and values survive; the string kind starts unused again.
    int i = properties.GetBegin();
    EXPECT_STREQ(properties.GetName(i), "key");
    EXPECT_FALSE(properties.GetProperty(i)->IsUsed());
    i = properties.GetNext(i);
    EXPECT_STREQ(properties.GetName(i), "n");
    EXPECT_EQ(properties.GetProperty(i)->GetInteger(), 5);
    i = properties.GetNext(i);
    EXPECT_STREQ(properties.GetName(i), "flag");
    EXPECT_EQ(properties.GetProperty(i)->GetInteger(), 1);
    EXPECT_EQ(Message(*pClone), "The key Type is required but missing.");
}

// Each kind of property can be read as an int, also where the value does not fit.
TEST(ErrorProperty, IntegerViews)
{
    // The value is cut to its low 32 bits: 0x100000005 leaves 5.
    EXPECT_EQ(RUV::CIntErrorProperty(0x100000005LL).GetInteger(), 5);
    // The fraction is cut towards zero, so -2.7 gives -2 and not -3.
    EXPECT_EQ(RUV::CRealErrorProperty(-2.7).GetInteger(), -2);
    // A real value outside the int range gives INT_MIN.
    EXPECT_EQ(RUV::CRealErrorProperty(1e30).GetInteger(), INT_MIN);
    EXPECT_EQ(RUV::CBoolErrorProperty(true).GetInteger(), 1);
    EXPECT_EQ(RUV::CStrErrorProperty(nullptr).GetInteger(), 0);
    EXPECT_EQ(A(RUV::CStrErrorProperty(nullptr).GetString()), "(null)");
}

TEST(ErrorProperties, ReplaceAndRemoveThroughTheSet)
{
    int nChild = 0;
    CErrorProperties properties;
    properties.Add("ChildPtr", static_cast<void*>(&nChild));
    properties.Add("XPath", "a");
    // The checked cast proves which kind of property Add chose for a void pointer.
    auto* pPointer = dynamic_cast<RUV::CPtrErrorProperty*>(properties.Get("ChildPtr"));
    ASSERT_NE(pPointer, nullptr);
    EXPECT_EQ(pPointer->GetValue(), &nChild);
    // SetProperty replaces the value under an existing name and keeps its place in the order,
    // while Add and AddProperty leave the first value standing.
    properties.SetProperty("ChildPtr", new RUV::CPtrErrorProperty(nullptr));
    EXPECT_EQ(static_cast<RUV::CPtrErrorProperty*>(properties.Get("ChildPtr"))->GetValue(), nullptr);
    EXPECT_STREQ(properties.GetName(properties.GetBegin()), "ChildPtr");
    EXPECT_TRUE(properties.Remove("ChildPtr"));
    // The second removal finds nothing and reports it by its result.
    EXPECT_FALSE(properties.Remove("ChildPtr"));
    EXPECT_EQ(properties.GetCount(), 1);
    // The name is taken, so the set refuses the new property and "a" stays.
    EXPECT_FALSE(properties.AddProperty("XPath", new RUV::CBoolErrorProperty(true)));
    EXPECT_EQ(A(properties.Get("XPath")->GetString()), "a");
}

TEST(ErrorConstructors, PairsAndJoinedParts)
{
    std::basic_string<unsigned short> const wide = U(u"Wide");
    RUV::CBasicString<unsigned short> text(wide.c_str(), RUV::CBasicString<unsigned short>::npos);
    EXPECT_EQ(Message(*std::make_unique<CError>(0x80300101, "error", text)), "Wide");
    // A pointer to writable text must be taken as text, not printed as an address.
    EXPECT_EQ(Message(*std::make_unique<CError>(0x80300101, "error", const_cast<unsigned short*>(wide.c_str()))),
              "Wide");
    EXPECT_EQ(Message(*std::make_unique<CError>(0x0A188010, "l1", "a", "l2", "b")), "Different linearization: a <-> b.");
    // Pairs are matched by name, so "dp" may come first although the template uses it last. "dn"
    // is not given and its placeholder stays.
    EXPECT_EQ(Message(*std::make_unique<CError>(0x0A188011, "dp", "x", "n1", 1, "n2", 2)),
              "Different file size: 1 <-> 2 (%dn% bytes, x%).");

    // A null part adds nothing when parts are joined, unlike a null property value, which reads
    // "(null)".
    CError joined8(0x80300101, "error", {"ab", static_cast<char const*>(nullptr), "cd"});
    EXPECT_EQ(Message(joined8), "abcd");
    std::basic_string<unsigned short> const a = U(u"ab"), b = U(u"cd");
    CError joined16(0x80300101, "error", {a.c_str(), b.c_str()});
    EXPECT_EQ(Message(joined16), "abcd");
}

TEST(ErrorConstructors, InnerErrorMessageFollowsTheParts)
{
    CError inner(0x80410101);
    // The parts are joined without a separator; one blank then comes before the message of the
    // inner error.
    CError outer(0x80300101, "error", {"Cannot read", ":"}, &inner);
    EXPECT_EQ(Message(outer), "Cannot read: The file couldn't be opened.");

    std::basic_string<unsigned short> const part = U(u"Done");
    // An inner error of code 0 counts as none: neither its success text nor the blank is added.
    CError success(0);
    CError noInner(0x80300101, "error", {part.c_str()}, &success);
    EXPECT_EQ(Message(noInner), "Done");

    errtest::CLogCapture log;
    // This inner error has a failure code but no text, so the blank is added and nothing follows
    // it.
    CError withoutText(0x80410100);
    CError blank(0x80300101, "error", {"Lost"}, &withoutText);
    EXPECT_EQ(Message(blank), "Lost ");
}

// The error is one shared object, so callers compare and read it but must not delete it.
TEST(ErrorObject, SharedOutOfMemoryError)
{
    CError const* pError = CError::GetMemoryAllocateError();
    EXPECT_EQ(pError, CError::GetMemoryAllocateError());
    EXPECT_EQ(pError->GetCode(), 0x80308001u);
    EXPECT_EQ(pError->GetProperties().GetCount(), 0);
    // A clone is formatted, because the unique_ptr deletes what it holds and the shared object
    // must stay.
    EXPECT_EQ(Message(*std::unique_ptr<CError>(pError->Clone())), "Memory allocation error.");
}

} // namespace
