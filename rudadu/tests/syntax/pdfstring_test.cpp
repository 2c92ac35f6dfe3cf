// Byte strings, names and text strings: the capacity rule, the shared empty string,
// ordering, name syntax and decoding, and the text-string forms (PDFDocEncoding,
// UTF-16BE/LE and UTF-8 with byte-order mark) with their conversions, appends and
// comparisons; the PDFDocEncoding table is checked against pdfinfo.
#include <rudadu/syntax/pdfstring.h>

#include <duzuru/core/ruvcrtl.h>

#include "pdfcore_testutil.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <random>
#include <sstream>

using namespace PDF;
using namespace pdfcoretest;

namespace {

// Takes the bytes as the stored form of the text. Constructing a CTextString from a char pointer
// would instead convert them from the locale's encoding.
CTextString TS(std::string const& bytes)
{
    return CTextString(Make(bytes));
}

// Prints UTF-16 units as hex up to the first zero unit. A null pointer and an empty text both give
// an empty string, so a test that must tell them apart has to check the pointer itself.
std::string Units(unsigned short const* sz)
{
    std::ostringstream out;
    out << std::hex << std::uppercase;
    for (bool first = true; sz && *sz; ++sz, first = false)
        out << (first ? "" : " ") << *sz;
    return out.str();
}

} // namespace

TEST(PdfString, CapacityFollowsTheRule)
{
    struct SCase {
        int length;
        int capacity;
    };
    // Up to 4096 the capacity is the next power of two, with 2 as the smallest; above that it is
    // the next multiple of 4096. So 5 gives 8, 4097 gives 8192 and 10000 gives 12288.
    SCase const cases[] = {{0, 0}, {1, 2}, {2, 2}, {3, 4}, {5, 8}, {4095, 4096}, {4096, 4096}, {4097, 8192}, {10000, 12288}};
    for (auto const& c : cases) {
        CString s;
        s.Alloc(c.length);
        EXPECT_EQ(s.GetLength(), c.length);
        EXPECT_EQ(s.GetCapacity(), c.capacity) << c.length;
        // The data pointer is null exactly when the length is 0, so callers can't expect a pointer
        // to an empty buffer.
        EXPECT_EQ(s.GetData() == nullptr, c.length == 0);
    }
    // Growth is zero-filled and shrinking reallocates.
    CString s("abc");
    s.Alloc(6);
    EXPECT_EQ(Bytes(s), std::string("abc\0\0\0", 6));
    s.Alloc(1);
    // The length drops from 6 to 1 and the capacity follows the same rule down to 2, so pointers
    // taken before a shrink can't be relied on.
    EXPECT_EQ(s.GetCapacity(), 2);
    EXPECT_EQ(Bytes(s), "a");
    // A negative length counts as 0 and gives up the buffer.
    s.Alloc(-5);
    EXPECT_EQ(s.GetLength(), 0);
    EXPECT_EQ(s.GetData(), nullptr);
}

TEST(PdfString, BytesOperations)
{
    CString a("hello");
    CString b(a);
    EXPECT_TRUE(a == b);
    CString c(std::move(b));
    EXPECT_EQ(Bytes(c), "hello");
    // The moved-from string is read on purpose: it must be a usable empty string with no buffer.
    EXPECT_EQ(b.GetLength(), 0);
    EXPECT_EQ(b.GetData(), nullptr);
    c += " world";
    c += '!';
    c += static_cast<char const*>(nullptr);
    EXPECT_EQ(Bytes(c), "hello world!");
    // The source is the string's own buffer. Doubling 12 characters to 24 needs more room, so the
    // append must not read the old buffer after it has been released.
    c += c;
    EXPECT_EQ(Bytes(c), "hello world!hello world!");
    // The source again lies inside the destination: five bytes from offset 6 are moved to the
    // front of the same string.
    c.Copy(c.GetData() + 6, 5);
    EXPECT_EQ(Bytes(c), "world");
    unsigned char const zeros[] = {0, 'x', 0};
    // Add takes a count, so zero bytes are appended like others. After the five bytes of the word,
    // the three land at indexes 5 to 7.
    c.Add(zeros, 3);
    EXPECT_EQ(c.GetLength(), 8);
    EXPECT_EQ(c[5], 0);
    EXPECT_EQ(c[6], 'x');
    // Reading outside the string, on either side, gives 0.
    EXPECT_EQ(c[-1], 0);
    EXPECT_EQ(c[8], 0);
    c[100] = 'z'; // a stray write lands nowhere
    EXPECT_EQ(c.GetLength(), 8);
    c = static_cast<char const*>(nullptr);
    EXPECT_EQ(c.GetData(), nullptr);
    c = "x";
    c.Clear();
    EXPECT_EQ(c.GetCapacity(), 0);
    EXPECT_TRUE(CString() == CString(static_cast<char const*>(nullptr)));
    EXPECT_FALSE(CString() == CString("a"));
}

TEST(PdfString, TheSharedEmptyStringStaysEmpty)
{
    // One object stands for the empty string wherever a reference has to be returned, so a change
    // to it would show up in unrelated places. Each way of modifying a string is tried on it and
    // must have no effect.
    CString::Null = "changed";
    CString::Null += "more";
    CString::Null += 'c';
    CString::Null.Copy(reinterpret_cast<unsigned char const*>("abc"), 3);
    CString::Null.Add(reinterpret_cast<unsigned char const*>("abc"), 3);
    CString::Null.Alloc(10);
    CString::Null = CString("x");
    CString::Null = CString("y");
    CString other("z");
    // The move is refused as well, and the source keeps its contents instead of losing them to a
    // target that ignores them.
    CString::Null = std::move(other);
    EXPECT_EQ(CString::Null.GetLength(), 0);
    EXPECT_EQ(CString::Null.GetData(), nullptr);
    EXPECT_EQ(Bytes(other), "z");
}

TEST(PdfString, Ordering)
{
    // When one string is the beginning of the other, the shorter one is smaller.
    EXPECT_TRUE(CString("ab") < CString("abc"));
    EXPECT_TRUE(CString("abc") > CString("ab"));
    EXPECT_TRUE(CString() < CString("a"));
    EXPECT_TRUE(CString() <= CString());
    EXPECT_TRUE(CString() >= CString());
    EXPECT_FALSE(CString() < CString());
    // Bytes compare as unsigned values. With a signed char, 0x80 would be negative and sort before
    // 0x7F.
    EXPECT_TRUE(Make("\x80") > Make("\x7F"));
    // The comparison goes on past the zero byte; the difference is in the third byte.
    EXPECT_TRUE(Make(std::string("a\0b", 3)) < Make(std::string("a\0c", 3)));
    // The first differing byte decides before the length does.
    EXPECT_TRUE(CString("b") >= CString("abc"));
}

TEST(PdfName, ComparisonsAndCopies)
{
    CName empty;
    EXPECT_STREQ(empty, "");
    EXPECT_TRUE(CName(static_cast<char const*>(nullptr)) == CName(""));
    CName n("Type");
    EXPECT_TRUE(n == "Type");
    EXPECT_TRUE(n != "type");
    // Against a null pointer, inequality holds while equality and the ordering tests shown here
    // are false, so for null neither less-than nor greater-or-equal is true.
    EXPECT_TRUE(n != static_cast<char const*>(nullptr));
    EXPECT_FALSE(n == static_cast<char const*>(nullptr));
    EXPECT_FALSE(n < static_cast<char const*>(nullptr));
    EXPECT_FALSE(n >= static_cast<char const*>(nullptr));
    EXPECT_TRUE(n < "Z");
    EXPECT_TRUE(n > "A");
    EXPECT_TRUE(n <= "Type");
    EXPECT_EQ(n.ToStringView(), "Type");
    std::string const longName(100, 'q');
    CName big(longName.c_str());
    CName copy(big);
    CName moved(std::move(copy));
    EXPECT_STREQ(moved, longName.c_str());
    // A moved-from name reads as an empty text, not as a null pointer.
    EXPECT_STREQ(copy, "");
    // The new text is the tail of the name's own buffer, its last 10 characters. It has to be
    // taken over before that buffer is released or overwritten.
    moved = moved.c_str() + 90;
    EXPECT_EQ(moved.ToStringView(), std::string(10, 'q'));
    moved.Clear();
    EXPECT_TRUE(moved.IsEmpty());
}

TEST(PdfName, AssignmentFromText)
{
    // Each assignment starts from the given name (inline or on the heap) and sets the
    // text; a text taken from the name's own buffer is the source too.
    std::string const heap(70, 'h');
    struct SCase {
        std::string before;
        char const* sz; // null: the text is the name's own, from nOffset on
        std::size_t nOffset;
        std::string after;
    };
    // The rows cross the two kinds of storage in both directions. The last two start on the heap
    // and read from themselves: offset 70 leaves four characters, offset 1 leaves 73.
    SCase const cases[] = {
        {"", "DeviceRGB", 0, "DeviceRGB"},
        {"DevRGBCS", "DevRGBCS", 0, "DevRGBCS"},
        {"DevRGBCS", "CS0", 0, "CS0"},
        {"CS0", heap.c_str(), 0, heap},
        {heap, "Short", 0, "Short"},
        {"Type", "", 0, ""},
        {"Type", nullptr, 0, "Type"},
        {"Type", nullptr, 2, "pe"},
        {"Type", nullptr, 4, ""},
        {heap + "tail", nullptr, 70, "tail"},
        {heap + "tail", nullptr, 1, std::string(69, 'h') + "tail"},
    };
    for (SCase const& c : cases) {
        CName name(c.before.c_str());
        // The name's own text exists only after construction, so the pointer can't be stored in
        // the table and is formed here.
        char const* const sz = c.sz ? c.sz : name.c_str() + c.nOffset;
        CName& result = (name = sz);
        EXPECT_EQ(&result, &name);
        EXPECT_EQ(name.ToStringView(), c.after) << c.before << " <- " << (c.sz ? c.sz : "(own)");
        EXPECT_EQ(name.IsEmpty(), c.after.empty());
        EXPECT_TRUE(name == c.after.c_str());
        // A later text starts afresh, whatever was there.
        name = "X";
        EXPECT_EQ(name.ToStringView(), "X");
    }
    CName named("Pattern");
    named = static_cast<char const*>(nullptr);
    EXPECT_TRUE(named.IsEmpty());
    EXPECT_STREQ(named, "");
}

TEST(PdfName, WritePSName)
{
    struct SCase {
        std::string name;
        std::string written;
    };
    // After the slash, white space, the number sign, delimiters, control bytes such as 0x01 and
    // bytes from 0x80 up are written as a number sign and two uppercase hex digits. 0x7F goes
    // through as it is.
    SCase const cases[] = {
        {"A B#", "/A#20B#23"},
        {"", "/"},
        {"Type", "/Type"},
        {"a(b)c/d<>[]{}%", "/a#28b#29c#2Fd#3C#3E#5B#5D#7B#7D#25"},
        {"\x01\x7F\x80\xFF", "/#01\x7F#80#FF"},
    };
    for (auto const& c : cases) {
        // Without a buffer the call just measures. The result includes the terminating zero: the
        // first row takes 9 characters and so returns 10.
        unsigned long const nNeeded = CName::WritePSName(nullptr, 0, c.name.c_str());
        EXPECT_EQ(nNeeded, c.written.size() + 1) << c.written;
        std::string buffer(nNeeded, 'x');
        EXPECT_EQ(CName::WritePSName(buffer.data(), nNeeded, c.name.c_str()), nNeeded);
        EXPECT_EQ(std::string(buffer.c_str()), c.written);
    }
    // A smaller buffer gets the whole characters and escapes that fit.
    char small[6];
    // The slash, the A and one escape make five characters, and the zero fills the sixth byte.
    EXPECT_EQ(CName::WritePSName(small, sizeof small, "A B#"), 6u);
    EXPECT_STREQ(small, "/A#20");
    char smaller[5];
    // Five bytes leave room for four characters. The escape would need places three to five, so it
    // is left out whole, and the result counts the two characters written plus the zero. With a
    // buffer the result is therefore not the size needed.
    EXPECT_EQ(CName::WritePSName(smaller, sizeof smaller, "A B#"), 3u);
    EXPECT_STREQ(smaller, "/A");
    // A null name is treated as an empty one: the slash and the zero.
    EXPECT_EQ(CName::WritePSName(nullptr, 0, nullptr), 2u);
}

TEST(PdfName, DecodingToUnicode)
{
    unsigned short out[16];
    // The result tells how the name was decoded: false when it was read as UTF-8, true when the
    // bytes had to be taken another way. 0x80 alone is not valid UTF-8 and is the euro sign in
    // WinAnsiEncoding.
    EXPECT_TRUE(CName::Name2UTF16(out, 16, "\x80"));
    EXPECT_EQ(Units(out), "20AC");
    EXPECT_FALSE(CName::Name2UTF16(out, 16, "Abc"));
    EXPECT_EQ(Text(out), U(u"Abc"));
    // UTF-8 is tried first. These two bytes would also be two WinAnsiEncoding characters, but they
    // form one valid sequence and give the single unit C4.
    EXPECT_FALSE(CName::Name2UTF16(out, 16, "\xC3\x84"));
    EXPECT_EQ(Units(out), "C4");
    EXPECT_FALSE(CName::Name2UTF16(nullptr, 16, "A"));
    // A null name still writes to the output: the text from the call before is replaced by an
    // empty one.
    EXPECT_FALSE(CName::Name2UTF16(out, 16, nullptr));
    EXPECT_EQ(out[0], 0);
    // A byte without a WinAnsiEncoding character falls back to the locale's conversion.
    EXPECT_TRUE(CName::Name2UTF16(out, 16, "A\x81"));
    // What the locale makes of this byte varies, so just the length is bounded.
    EXPECT_LE(Text(out).size(), 2u);
    // Latin-1 bytes that are not UTF-8 decode through WinAnsiEncoding.
    EXPECT_TRUE(CName::Name2UTF16(out, 16, "caf\xE9"));
    EXPECT_EQ(Units(out), "63 61 66 E9");

    char utf8[16];
    EXPECT_TRUE(CName::Name2UTF8(utf8, sizeof utf8, "caf\xE9"));
    EXPECT_STREQ(utf8, "caf\xC3\xA9");
    EXPECT_FALSE(CName::Name2UTF8(utf8, sizeof utf8, "plain"));
    EXPECT_STREQ(utf8, "plain");
    char same[16] = "caf\xE9";
    // Input and output are the same buffer, and the text grows from 4 to 5 bytes. Writing the
    // result while still reading the input would overwrite bytes that have yet to be converted.
    EXPECT_TRUE(CName::Name2UTF8(same, sizeof same, same));
    EXPECT_STREQ(same, "caf\xC3\xA9");
    char valid[16] = "ok";
    EXPECT_FALSE(CName::Name2UTF8(valid, sizeof valid, valid));
    EXPECT_STREQ(valid, "ok");
    EXPECT_FALSE(CName::Name2UTF8(nullptr, 4, "a"));
    char tiny[4];
    // The output is cut to the buffer with room kept for the zero: three characters in four bytes.
    EXPECT_FALSE(CName::Name2UTF8(tiny, sizeof tiny, "abcdef"));
    EXPECT_STREQ(tiny, "abc");
}

TEST(PdfTextString, DecodingTable)
{
    struct SCase {
        std::string bytes;
        std::string units; // "" is the empty text, "null" none
        bool unicode;
    };
    // A mark counts only when it is complete, so FE alone or EF BB is ordinary PDFDocEncoding
    // text. An odd last byte after a UTF-16 mark is dropped. 0x9F has no character and decodes to
    // 0, which ends the text as seen here after the A. A broken UTF-8 sequence makes the entire
    // text empty, even the valid A before it.
    SCase const cases[] = {
        {"", "null", false},
        {"\xFE", "FE", false},
        {"\xFE\xFF", "", true},
        {std::string("\xFE\xFF\x00", 3), "", true},
        {"\xEF\xBB", "EF BB", false},
        {"\x18", "18", false},
        {"\x1F\x20", "1F 20", false},
        {"A\x9F" "B", "41", false},
        {"\x80\xA0\x8D", "2022 20AC 201C", false},
        {std::string("\xFE\xFF\x00\x41\x03\xA9", 6), "41 3A9", true},
        {std::string("\xFF\xFE\x41\x00\xA9\x03", 6), "41 3A9", true},
        {std::string("\xFE\xFF\xD8\x3D\xDE\x00", 6), "D83D DE00", true},
        {"\xEF\xBB\xBF", "", true},
        {"\xEF\xBB\xBF" "A\xCE\xA9", "41 3A9", true},
        {"\xEF\xBB\xBF" "A\xCE", "", true},
    };
    for (auto const& c : cases) {
        CTextString const text = TS(c.bytes);
        SCOPED_TRACE(Hex(c.bytes));
        EXPECT_EQ(text.IsUnicode(), c.unicode);
        unsigned short const* p = text;
        // No bytes at all give a null pointer, while a bare mark gives a pointer to an empty text.
        // Units would print both alike.
        if (c.units == "null") {
            EXPECT_EQ(p, nullptr);
        } else {
            EXPECT_EQ(Units(p), c.units);
        }
        // The conversion is cached: the same pointer until the next change.
        EXPECT_EQ(static_cast<unsigned short const*>(text), p);
    }
}

TEST(PdfTextString, EncodingTable)
{
    struct SCase {
        U16 text;
        std::string bytes;
    };
    // One byte per character is used when each character has an exact PDFDocEncoding byte;
    // otherwise the whole text becomes UTF-16BE with a mark. The row FE FF 61 62 would fit in
    // bytes, but it would then begin with a UTF-16 mark and be read back wrongly, so it is widened
    // too. U+00A0 is widened because byte A0 is the euro sign.
    SCase const cases[] = {
        {U({0xE9}), "\xE9"},
        {U({0x20AC}), "\xA0"},
        {U(u"Abc"), "Abc"},
        {U({0x2022, 0x0141, 0xFB02}), "\x80\x95\x94"},
        {U({0x09}), std::string("\xFE\xFF\x00\x09", 4)},
        {U({0x0A}), std::string("\xFE\xFF\x00\x0A", 4)},
        {U({0x41, 0x03A9}), std::string("\xFE\xFF\x00\x41\x03\xA9", 6)},
        {U({0xFE, 0xFF, 0x61, 0x62}), std::string("\xFE\xFF\x00\xFE\x00\xFF\x00\x61\x00\x62", 10)},
        {U({0xFF, 0xFE}), std::string("\xFE\xFF\x00\xFF\x00\xFE", 6)},
        {U({0xD83D, 0xDE00}), std::string("\xFE\xFF\xD8\x3D\xDE\x00", 6)},
        // The accents PDFDocEncoding puts below 0x20 would read back as control
        // characters: they are stored in the UTF-16 form.
        {U({0x02D8}), std::string("\xFE\xFF\x02\xD8", 4)},
        {U({0x41, 0x02DC}), std::string("\xFE\xFF\x00\x41\x02\xDC", 6)},
        {U({0x00A0}), std::string("\xFE\xFF\x00\xA0", 4)},
        {U(u""), ""},
    };
    for (auto const& c : cases) {
        CTextString text;
        text = c.text.c_str();
        EXPECT_EQ(Hex(Bytes(text)), Hex(c.bytes)) << Units(c.text.c_str());
        // Every encoded text decodes to itself.
        if (!c.text.empty()) {
            EXPECT_EQ(Text(text), c.text);
        }
    }
    CTextString text("x");
    text = static_cast<unsigned short const*>(nullptr);
    EXPECT_EQ(text.GetLength(), 0);
    EXPECT_EQ(text.GetData(), nullptr);
    // Assigning its own UTF-16 form keeps the text.
    CTextString self = TS(std::string("\xFE\xFF\x03\xA9", 4));
    // The source pointer is the cache of the object being assigned, so it has to be read before
    // the change drops that cache.
    self = static_cast<unsigned short const*>(self);
    EXPECT_EQ(Hex(Bytes(self)), "FE FF 03 A9");
}

TEST(PdfTextString, EightBitTextWithByteOrderMark)
{
    CTextString text;
    // The literal is split because a hex escape takes in all the hex digits that follow, and A is
    // one. The UTF-8 input is not kept as it is but stored as UTF-16BE; the last four bytes become
    // the surrogate pair D83D DE00.
    text = "\xEF\xBB\xBF" "A\xCE\xA9\xF0\x9F\x98\x80";
    EXPECT_EQ(Hex(Bytes(text)), "FE FF 00 41 03 A9 D8 3D DE 00");
    text = "plain";
    EXPECT_EQ(Bytes(text), "plain");
    text = static_cast<char const*>(nullptr);
    EXPECT_EQ(text.GetLength(), 0);
}

TEST(PdfTextString, AppendInThePresentForm)
{
    struct SCase {
        std::string start;
        U16 appended;
        std::string result;
    };
    // An append keeps the form of the text as long as the new characters fit. Little-endian and
    // UTF-8 texts stay what they are, while a PDFDocEncoding text turns into UTF-16BE when it
    // must, with its old bytes decoded: 0x80 becomes 2022. Unlike assignment, an append accepts
    // near matches, so U+00A0 becomes a plain space and U+00AD a hyphen instead of forcing the
    // wider form.
    SCase const cases[] = {
        {"A", U({0x03A9}), std::string("\xFE\xFF\x00\x41\x03\xA9", 6)},
        {"A", U({0x00A0}), "A "},
        {"A", U({0x00AD}), "A-"},
        {"A", U({0x02D8}), std::string("\xFE\xFF\x00\x41\x02\xD8", 6)},
        {"", U({0x41}), "A"},
        {"", U({0x3A9}), std::string("\xFE\xFF\x03\xA9", 4)},
        {"\x80", U({0x3A9}), std::string("\xFE\xFF\x20\x22\x03\xA9", 6)},
        {std::string("\xFE\xFF\x00\x41", 4), U({0x42}), std::string("\xFE\xFF\x00\x41\x00\x42", 6)},
        {std::string("\xFF\xFE\x41\x00", 4), U({0x3A9}), std::string("\xFF\xFE\x41\x00\xA9\x03", 6)},
        {"\xEF\xBB\xBF" "A", U({0x3A9}), "\xEF\xBB\xBF" "A\xCE\xA9"},
    };
    for (auto const& c : cases) {
        CTextString text = TS(c.start);
        unsigned short const* pBefore = text; // fills the cache, which the append drops
        (void)pBefore;
        text += c.appended.c_str();
        EXPECT_EQ(Hex(Bytes(text)), Hex(c.result)) << Hex(c.start);
        // The expected text is decoded from fresh bytes, so a cache left over from before the
        // append would show as a difference.
        CTextString expected = TS(c.result);
        EXPECT_EQ(Text(text), Text(expected));
    }
    CTextString text = TS("A");
    text += static_cast<unsigned short const*>(nullptr);
    text += "bc";
    EXPECT_EQ(Bytes(text), "Abc");
    CString::Null.Alloc(0);
}

TEST(PdfTextString, PDFDocEncodedCopy)
{
    struct SCase {
        std::string bytes;
        std::string result;
    };
    // Characters without a byte become question marks, and so does the invalid UTF-8 byte FF in
    // the fourth row. The second row shows that a tab is kept, the euro sign becomes A0 and a
    // no-break space becomes a plain space. Text that is already in bytes comes back unchanged.
    SCase const cases[] = {
        {std::string("\xFE\xFF\x00\x41\x04\x11", 6), "A?"},
        {std::string("\xFE\xFF\x00\x09\x20\xAC\x00\xA0", 8), "\x09\xA0 "},
        {std::string("\xFF\xFE\x41\x00\x11\x04", 6), "A?"},
        {"\xEF\xBB\xBF" "A\xCE\xA9\xE2\x82\xAC\xFF", "A?\xA0?"},
        {"plain \x80", "plain \x80"},
        {"", ""},
    };
    for (auto const& c : cases)
        EXPECT_EQ(Hex(Bytes(TS(c.bytes).GetPDFDocEncodedString())), Hex(c.result)) << Hex(c.bytes);
}

TEST(PdfTextString, Comparisons)
{
    CTextString const empty;
    // A string without bytes equals a null pointer but not a pointer to an empty text: having no
    // text and having an empty one are different things here.
    EXPECT_TRUE(empty == static_cast<unsigned short const*>(nullptr));
    EXPECT_FALSE(empty == U(u"").c_str());
    EXPECT_TRUE(empty == static_cast<char const*>(nullptr));
    EXPECT_FALSE(empty == "");
    CTextString const a = TS("A");
    CTextString const a16 = TS(std::string("\xFE\xFF\x00\x41", 4));
    // The bytes differ, 41 against FE FF 00 41, but the decoded texts are the same.
    EXPECT_TRUE(a == a16);
    EXPECT_TRUE(a16 == a);
    EXPECT_FALSE(a != a16);
    EXPECT_TRUE(a == U(u"A").c_str());
    EXPECT_FALSE(a == static_cast<unsigned short const*>(nullptr));
    EXPECT_TRUE(a16 == "A");
    EXPECT_TRUE(a == "A");
    EXPECT_FALSE(a == "B");
    // Through a CString reference the text-string rules decide.
    CString const& ref = a;
    // Both operands have the static type CString, yet the texts are compared and not the bytes, so
    // the object's real type has to choose the comparison.
    EXPECT_TRUE(ref == static_cast<CString const&>(a16));
    EXPECT_FALSE(ref != static_cast<CString const&>(a16));
    // Two PDFDocEncoded texts compare their bytes.
    EXPECT_FALSE(TS("A") == TS("B"));
    EXPECT_TRUE(TS("") == TS(""));
    EXPECT_FALSE(TS("") == TS("A"));
    // A plain byte string compares byte for byte.
    EXPECT_FALSE(Make("A") == static_cast<CString const&>(a16));
}

TEST(PdfTextString, CopiesAndMovesKeepBytesAndCaches)
{
    CTextString text = TS(std::string("\xFE\xFF\x03\xA9", 4));
    // The conversion is done before copying so that the copies are made from an object whose cache
    // is filled.
    unsigned short const* p = text;
    ASSERT_NE(p, nullptr);
    CTextString copy(text);
    EXPECT_EQ(Units(copy), "3A9");
    CTextString moved(std::move(copy));
    EXPECT_EQ(Units(moved), "3A9");
    // Moving from a text string leaves its bytes and its text in place, unlike moving from a plain
    // CString, which empties it.
    EXPECT_EQ(Hex(Bytes(copy)), "FE FF 03 A9");
    EXPECT_EQ(Units(copy), "3A9");
    CTextString assigned;
    assigned = moved;
    EXPECT_EQ(Units(assigned), "3A9");
    // Assigning a byte string must drop the cached conversion as well; otherwise the old 3A9 would
    // still be returned.
    assigned = Make("B");
    EXPECT_EQ(Units(assigned), "42");
    // Changing the length through the base class operation also invalidates the cache, and no
    // bytes means a null pointer.
    assigned.Alloc(0);
    EXPECT_EQ(static_cast<unsigned short const*>(assigned), nullptr);
}

TEST(PdfTextString, RandomTextsRoundTrip)
{
    // The fixed seed gives the same texts in each run, so a failure can be repeated.
    std::mt19937 random(7);
    for (int round = 0; round < 500; ++round) {
        U16 units;
        int const n = static_cast<int>(random() % 20) + 1;
        for (int i = 0; i < n; ++i) {
            unsigned u;
            switch (random() % 4) {
            case 0:
                // The printable ASCII range, 0x20 to 0x7E.
                u = 0x20 + random() % 0x5F;
                break;
            case 1:
                // The upper Latin-1 range, 0xA1 to 0xFF, which starts above the no-break space.
                u = 0xA1 + random() % 0x5F;
                break;
            case 2:
                // From 0x100 to 0xD7FF, which stops just below the surrogates.
                u = 0x100 + random() % 0xD700;
                break;
            default:
                // A high surrogate is pushed here and its low partner through u below, so
                // surrogates come in valid pairs. One step of the loop then adds two units.
                units.push_back(static_cast<unsigned short>(0xD800 + random() % 0x400));
                u = 0xDC00 + random() % 0x400;
                break;
            }
            if (u != 0xAD)
                units.push_back(static_cast<unsigned short>(u));
        }
        CTextString text;
        text = units.c_str();
        EXPECT_EQ(Text(text), units);
        // A second object built from the stored bytes has no cache from the first, so this tests
        // the bytes themselves.
        CTextString reread = TS(Bytes(text));
        EXPECT_EQ(Text(reread), units);
        EXPECT_TRUE(reread == text);
    }
}

TEST(PdfTextString, LocaleForm)
{
    char const* szOld = std::setlocale(LC_ALL, nullptr);
    // The name has to be copied: the returned pointer refers to storage that a later setlocale
    // call may overwrite.
    std::string const old = szOld ? szOld : "C";
    // A failed setlocale leaves the locale as it was, so the skip needs no restoring.
    if (!std::setlocale(LC_ALL, "C.UTF-8"))
        GTEST_SKIP() << "no C.UTF-8 locale";
    CTextString text = TS(std::string("\xFE\xFF\x00\x41\x03\xA9", 6));
    // The conversion to a char pointer yields the text in the locale's encoding, here UTF-8,
    // whatever form is stored.
    EXPECT_STREQ(static_cast<char const*>(text), "A\xCE\xA9");
    CTextString latin = TS("caf\xE9");
    EXPECT_STREQ(static_cast<char const*>(latin), "caf\xC3\xA9");
    EXPECT_EQ(static_cast<char const*>(CTextString()), nullptr);
    // The constructor goes the other way and reads the bytes in the locale's encoding. Omega has
    // no PDFDocEncoding byte, so it is stored as UTF-16BE.
    CTextString fromLocale("\xCE\xA9");
    EXPECT_EQ(Hex(Bytes(fromLocale)), "FE FF 03 A9");
    EXPECT_TRUE(text == "A\xCE\xA9");
    // The locale belongs to the whole process, so it is put back for the tests that follow.
    std::setlocale(LC_ALL, old.c_str());
}

TEST(PdfTextString, UnconvertibleLocaleTextKeepsItsBytes)
{
    // In the C locale bytes above 0x7F do not convert: each stands for itself.
    char const* szOld = std::setlocale(LC_ALL, nullptr);
    std::string const old = szOld ? szOld : "C";
    std::setlocale(LC_ALL, "C");
    CTextString text("caf\xE9");
    // The byte E9 is stored unchanged, and the text is not cut off at it or emptied.
    EXPECT_EQ(Hex(Bytes(text)), "63 61 66 E9");
    std::setlocale(LC_ALL, old.c_str());
}

TEST(PdfDocEncoding, TableAgreesWithPdfinfo)
{
    if (!HaveTool("pdfinfo"))
        GTEST_SKIP() << "pdfinfo missing";
    std::string const dir = TempDir();
    std::string const path = dir + "/pdfdoc.pdf";
    int status = 0;
    // The helper's output is read below as a list of hex byte values, in the order in which their
    // characters stand in the title.
    std::string const listed = Fixtures("pdfdoc '" + path + "'", &status);
    ASSERT_EQ(status, 0);
    std::string const info = RunCommand("pdfinfo -enc UTF-8 '" + path + "'", &status);
    ASSERT_EQ(status, 0);
    std::string line = info.substr(0, info.find('\n'));
    // Searching backwards from position 0 tests whether the line starts with the label. The next
    // line relies on that when it cuts off its six characters.
    ASSERT_EQ(line.rfind("Title:", 0), 0u);
    line = line.substr(6);
    line = line.substr(line.find_first_not_of(' '));
    // pdfinfo's UTF-8 against our table, byte by byte.
    std::istringstream bytes(listed);
    std::string hex;
    char const* p = line.c_str();
    char const* pEnd = p + line.size();
    int nChecked = 0;
    while (bytes >> hex) {
        unsigned const b = static_cast<unsigned>(std::stoul(hex, nullptr, 16));
        unsigned cp = 0;
        // The call returns the position after the character it read, so the title and the list of
        // bytes advance together. One character too many or too few would shift all later
        // comparisons.
        p = UTF8_to_UTF32_char(&cp, p, pEnd);
        EXPECT_EQ(cp, PDFDocEncoding::ToUnicode(static_cast<unsigned char>(b))) << hex;
        // The opposite direction is checked with the same pair, so the two functions must be
        // inverses for each listed byte.
        EXPECT_EQ(PDFDocEncoding::FromUnicodeExact(static_cast<unsigned short>(cp)), static_cast<int>(b));
        ++nChecked;
    }
    // The loop would pass silently on a short or empty list; the count makes sure that the table
    // was really covered.
    EXPECT_EQ(nChecked, 229);
    // Bytes without a character give 0, and characters without an exact byte give -1, since 0
    // could be mistaken for a byte value.
    EXPECT_EQ(PDFDocEncoding::ToUnicode(0x7F), 0);
    EXPECT_EQ(PDFDocEncoding::ToUnicode(0x9F), 0);
    EXPECT_EQ(PDFDocEncoding::ToUnicode(0xAD), 0);
    EXPECT_EQ(PDFDocEncoding::FromUnicodeExact(0x09), -1);
    // FromUnicode also accepts near matches, a space for U+00A0 and a hyphen for U+00AD, and gives
    // -1 when there is none.
    EXPECT_EQ(PDFDocEncoding::FromUnicode(0xA0), 0x20);
    EXPECT_EQ(PDFDocEncoding::FromUnicode(0xAD), 0x2D);
    EXPECT_EQ(PDFDocEncoding::FromUnicode(0x3A9), -1);
}

TEST(PdfDocEncoding, CanonicalDecompositions)
{
    EXPECT_EQ(GetCanonicalDecomposition(0x0340), 0x0300);
    EXPECT_EQ(GetCanonicalDecomposition(0x037E), 0x003B);
    EXPECT_EQ(GetCanonicalDecomposition(0x2126), 0x03A9);
    // The mapping goes one step: the angstrom sign gives U+00C5, which itself decomposes into a
    // letter and a combining ring.
    EXPECT_EQ(GetCanonicalDecomposition(0x212B), 0x00C5);
    EXPECT_EQ(GetCanonicalDecomposition(0xF900), 0x8C48);
    EXPECT_EQ(GetCanonicalDecomposition(0x2F800), 0x4E3D);
    // Both the argument and the result lie above 0xFFFF, so 16-bit types would not do for either.
    EXPECT_EQ(GetCanonicalDecomposition(0x2FA1D), 0x2A600);
    EXPECT_EQ(GetCanonicalDecomposition(0x0041), 0);
    // Only mappings to a single character are reported. U+00C5 decomposes into two, so it gives 0
    // like a character without any decomposition.
    EXPECT_EQ(GetCanonicalDecomposition(0x00C5), 0);
    EXPECT_EQ(GetCanonicalDecomposition(-1), 0);
}
