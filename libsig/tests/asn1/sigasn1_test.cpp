// The value tree: kinds, accessors, object identifier text, dates and structures.
#include "asn1/sigasn1_testutil.h"

#include <duzuru/core/ruvstream.h>
#include <duzuru/core/ruvstring.h>
#include <duzuru/system/ruvdate.h>

#include "vorlex_test_tools.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace sigtest;
using RUV::CObjectPtr;
using SIG::CDataValue;

namespace {

std::string OidText(SIG::CObjectIdentifier& oid)
{
    char sz[1024];
    return oid.GetText(sz, sizeof sz) ? std::string(sz) : std::string("<none>");
}

// Records which visitor operation a node calls and with what.
struct CRecorder : SIG::CDataValueVisitor {
    // Holds the latest call only, since each operation assigns instead of appending.
    std::string call;
    // The comma operator stores the text first and then returns true, which VisitCall expects to
    // get back from Visit.
    bool OnNullValue() override { return call = "null", true; }
    bool OnBooleanValue(bool b) override { return call = std::string("bool ") + (b ? "1" : "0"), true; }
    bool OnIntegerValue(int t, int v) override { return call = "int " + std::to_string(t) + " " + std::to_string(v), true; }
    // The text is class, tag and content octets, so a universal string with tag 12 reads "string 0
    // 12 ..." and a context one with tag 3 "string 128 3 ...".
    bool OnStringValue(int c, int t, void const* p, unsigned long n) override
    {
        call = "string " + std::to_string(c) + " " + std::to_string(t) + " " +
               ToHex(static_cast<unsigned char const*>(p), n);
        return true;
    }
    bool OnBitStringValue(void const* p, unsigned long n) override
    {
        return call = "bits " + ToHex(static_cast<unsigned char const*>(p), n), true;
    }
    bool OnOctetStringValue(void const* p, unsigned long n) override
    {
        return call = "octets " + ToHex(static_cast<unsigned char const*>(p), n), true;
    }
    bool OnObjectIdentifier(int const*, int n) override { return call = "oid " + std::to_string(n), true; }
    bool OnStructValue(int c, int t, SIG::TDataValueArray& a) override
    {
        return call = "struct " + std::to_string(c) + " " + std::to_string(t) + " " + std::to_string(a.size()), true;
    }
    bool OnSequence(SIG::TDataValueArray& a) override { return call = "sequence " + std::to_string(a.size()), true; }
    bool OnSet(int c, int t, SIG::TDataValueArray& a) override
    {
        return call = "set " + std::to_string(c) + " " + std::to_string(t) + " " + std::to_string(a.size()), true;
    }
    bool OnEncodedValue(void const* p, unsigned long n) override
    {
        return call = "encoded " + ToHex(static_cast<unsigned char const*>(p), n), true;
    }
};

std::string VisitCall(CDataValue* p)
{
    CRecorder recorder;
    // The visitor's true has to come back through Visit; a kind that swallowed the result would
    // fail here, not in the comparison of the text.
    EXPECT_TRUE(p->Visit(&recorder));
    return recorder.call;
}

} // namespace

// The class numbers are the high bits of the identifier octet. A context class is 0x80, or 128,
// and structures add the constructed bit 0x20, which gives 160. A universal SET has just that bit,
// 32. Raw encoded octets have no tag of their own and answer -1.
TEST(ValueTree, EveryKindHasItsTagAndVisitorCall)
{
    unsigned char const bytes[] = {1, 2, 3};
    int const arcs[] = {1, 2, 3};
    struct {
        CObjectPtr<CDataValue> p;
        int tag;
        std::string call;
    } const cases[] = {
        {new SIG::CEncodedValue(bytes, 3), -1, "encoded 01 02 03"},
        {new SIG::CNullValue(), 5, "null"},
        {new SIG::CBooleanValue(true), 1, "bool 1"},
        {new SIG::CIntegerValue(7), 2, "int 2 7"},
        {new SIG::CIntegerValue(10, -3), 10, "int 10 -3"},
        {new SIG::CStringValue(12, bytes, 3), 12, "string 0 12 01 02 03"},
        {new SIG::CStringValue(0x80, 3, bytes, 2), 3, "string 128 3 01 02"},
        {new SIG::CBitStringValue(bytes, 3, 4), 3, "bits 04 01 02 03"},
        {new SIG::COctetStringValue(bytes, 3), 4, "octets 01 02 03"},
        {new SIG::CObjectIdentifier(arcs, 3), 6, "oid 3"},
        {new SIG::CStructValue(0x80, 0), 0, "struct 160 0 0"},
        {new SIG::CSequence(), 16, "sequence 0"},
        {new SIG::CSet(), 17, "set 32 17 0"},
        {new SIG::CSet(0x80, 0), 0, "set 160 0 0"},
    };
    for (auto const& c : cases) {
        // The expected call is added to the message because it names the failing row.
        EXPECT_EQ(c.p->GetTag(), c.tag) << c.call;
        EXPECT_EQ(VisitCall(c.p), c.call);
    }
}

// Any accessor may be called on any node: one that does not apply gives zero, null or false.
// CTSPCache::IsValid uses this when it counts the children of whatever node stands where the
// status strings belong.
TEST(ValueTree, NeutralAccessors)
{
    CObjectPtr<CDataValue> p = new SIG::CNullValue();
    RUV::CDate date;
    unsigned short buffer[8];
    EXPECT_EQ(p->GetIntegerValue(), 0);
    EXPECT_EQ(p->GetStringValue(buffer, 8), 0);
    RUV::CBasicString<unsigned short> text;
    EXPECT_FALSE(p->GetStringValue(text));
    EXPECT_FALSE(p->GetDate(date));
    EXPECT_FALSE(p->EqualsOID("1.2"));
    EXPECT_EQ(p->GetSize(), 0u);
    EXPECT_EQ(p->GetData(), nullptr);
    EXPECT_EQ(p->GetAt(0), nullptr);
    EXPECT_EQ(p->GetCount(), 0);
    // A failed search is -1, since 0 is the index of a first child.
    EXPECT_EQ(p->Find(5), -1);
    CObjectPtr<CDataValue> child = new SIG::CNullValue();
    p->Add(child); // ignored
    EXPECT_EQ(p->GetCount(), 0);
}

// Beyond six octets the node keeps none at all, neither the first six nor a pointer, while the
// number it was given stays readable. An eight-octet nonce therefore needs a string node.
TEST(ValueTree, IntegersKeepAtMostSixOctets)
{
    unsigned char const octets[] = {1, 2, 3, 4, 5, 6, 7};
    // The arguments are tag, number and octets. The number 5 does not follow from the octets,
    // which shows that the two are kept separately.
    CObjectPtr<CDataValue> six = new SIG::CIntegerValue(2, 5, octets, 6);
    EXPECT_EQ(six->GetSize(), 6u);
    EXPECT_EQ(std::memcmp(six->GetData(), octets, 6), 0);
    CObjectPtr<CDataValue> seven = new SIG::CIntegerValue(2, 5, octets, 7);
    EXPECT_EQ(seven->GetSize(), 0u);
    EXPECT_EQ(seven->GetData(), nullptr);
    EXPECT_EQ(seven->GetIntegerValue(), 5);
    CObjectPtr<CDataValue> plain = new SIG::CIntegerValue(9);
    // A node made from a number alone has no stored octets, so its size of 0 does not mean that
    // the value is missing.
    EXPECT_EQ(plain->GetSize(), 0u);
    EXPECT_EQ(CObjectPtr<CDataValue>(new SIG::CBooleanValue(true))->GetIntegerValue(), 1);
}

// In DER a BIT STRING starts with the count of unused bits. The accessors leave that octet out and
// give 3 octets, while the visitor gets 4, beginning with 04 for the four low bits of the last F0.
TEST(ValueTree, BitStringHidesItsUnusedBitsOctet)
{
    unsigned char const bits[] = {0x0F, 0xF0, 0xF0};
    CObjectPtr<CDataValue> p = new SIG::CBitStringValue(bits, 3, 4);
    EXPECT_EQ(p->GetSize(), 3u);
    EXPECT_EQ(ToHex(p->GetData(), p->GetSize()), "0F F0 F0");
    EXPECT_EQ(VisitCall(p), "bits 04 0F F0 F0");
}

// Reading a text never fails. Digits end at the first other character, so "2a" counts as 2, and an
// empty part counts as 0. That makes "" one arc of value 0.
TEST(ValueTree, OidFromText)
{
    struct {
        char const* text;
        int count;
        std::string dotted;
    } const cases[] = {
        {"1.2.840.113549", 4, "1.2.840.113549"},
        {"", 1, "0"},
        {"1.2a.3", 3, "1.2.3"},
        {"2.5.4.3", 4, "2.5.4.3"},
        {"1..2", 3, "1.0.2"},
    };
    for (auto const& c : cases) {
        SIG::CObjectIdentifier oid(c.text);
        EXPECT_EQ(oid.GetArcCount(), c.count) << c.text;
        EXPECT_EQ(OidText(oid), c.dotted) << c.text;
    }
    // The cast selects the text constructor. Null gives no arcs, unlike the empty text above.
    SIG::CObjectIdentifier none(static_cast<char const*>(nullptr));
    EXPECT_EQ(none.GetArcCount(), 0);
    EXPECT_EQ(OidText(none), "");
    // With no arcs the needed length is 1, for the terminator alone.
    EXPECT_EQ(none.GetText(nullptr, 0), 1);

    // Builds the arcs 1 to 65, one more than an identifier keeps. The last is dropped without an
    // error, so index 63 holds 64.
    std::string text = "1";
    for (int i = 2; i <= 65; ++i)
        text += "." + std::to_string(i);
    SIG::CObjectIdentifier many(text.c_str());
    EXPECT_EQ(many.GetArcCount(), 64);
    EXPECT_EQ(many.GetArcs()[63], 64);
}

// The text has 14 characters, so the buffer form asks for 15. A buffer of 14 gives 0, not a
// shortened text. The string form reports 14, as its size leaves the terminator out.
TEST(ValueTree, OidTextCountsItsTerminator)
{
    CObjectPtr<CDataValue> p = new SIG::CObjectIdentifier("1.2.840.113549");
    unsigned short buffer[32];
    EXPECT_EQ(p->GetStringValue(nullptr, 0), 15);
    EXPECT_EQ(p->GetStringValue(buffer, 14), 0);
    EXPECT_EQ(p->GetStringValue(buffer, 15), 15);
    EXPECT_EQ(vorlex_test::A(buffer), "1.2.840.113549");
    RUV::CBasicString<unsigned short> text;
    EXPECT_TRUE(p->GetStringValue(text));
    EXPECT_EQ(text.size(), 14u);
    EXPECT_EQ(vorlex_test::A(text.data()), "1.2.840.113549");
}

// The near misses are one digit shorter, one digit longer and one with a trailing blank, so a
// match on a common beginning in either direction would be caught.
TEST(ValueTree, OidEquality)
{
    CObjectPtr<CDataValue> p = new SIG::CObjectIdentifier("1.2.840.113549");
    EXPECT_TRUE(p->EqualsOID("1.2.840.113549"));
    EXPECT_FALSE(p->EqualsOID("1.2.840.11354"));
    EXPECT_FALSE(p->EqualsOID("1.2.840.1135490"));
    EXPECT_FALSE(p->EqualsOID(""));
    EXPECT_FALSE(p->EqualsOID("1.2.840.113549 "));
    // A view running on into a zero octet matches: texts with their terminator.
    EXPECT_TRUE(p->EqualsOID(std::string_view("1.2.840.113549\0xyz", 18)));
}

// Tag 23 is UTCTime, whose two-digit year covers only 1950 to 2049; dates outside that range, or
// with an offset from UTC, become GeneralizedTime, tag 24. The offset is in minutes: 60 is written
// +0100 and -90 is written -0130.
TEST(ValueTree, DatesBecomeUtcOrGeneralizedTime)
{
    struct {
        RUV::CDate date;
        int tag;
        std::string text;
    } const cases[] = {
        {RUV::CDate(2000, 1, 1, 0, 0, 0, -1, 0), 23, "000101000000Z"},
        {RUV::CDate(2049, 12, 31, 23, 59, 59, -1, 0), 23, "491231235959Z"},
        {RUV::CDate(1950, 1, 1, 0, 0, 0, -1, 0), 23, "500101000000Z"},
        {RUV::CDate(2050, 1, 1, 0, 0, 0, -1, 0), 24, "20500101000000+0000"},
        {RUV::CDate(1949, 12, 31, 0, 0, 0, -1, 0), 24, "19491231000000+0000"},
        {RUV::CDate(2024, 5, 6, 7, 8, 9, -1, 60), 24, "20240506070809+0100"},
        {RUV::CDate(2024, 5, 6, 7, 8, 9, -1, -90), 24, "20240506070809-0130"},
    };
    for (auto const& c : cases) {
        CObjectPtr<CDataValue> p = new SIG::CStringValue(c.date);
        EXPECT_EQ(p->GetTag(), c.tag) << c.text;
        EXPECT_EQ(std::string(reinterpret_cast<char const*>(p->GetData()), p->GetSize()), c.text);
        // Reading back proves the century rule from both sides: "50" must return as 1950 and "49"
        // as 2049.
        RUV::CDate back;
        ASSERT_TRUE(p->GetDate(back)) << c.text;
        EXPECT_EQ(back.year, c.date.year);
        EXPECT_EQ(back.second, c.date.second);
        EXPECT_EQ(back.offset, c.date.offset);
    }
}

// All rows have tag 23, including those with a four-digit year, so the form is recognised from the
// digits and not from the tag. Fractions of a second are dropped, and a missing zone reads as
// offset 0.
TEST(ValueTree, ReadingDates)
{
    struct {
        char const* text;
        bool ok;
        int year, month, hour, second, offset;
    } const cases[] = {
        {"500101000000Z", true, 1950, 1, 0, 0, 0},
        {"491231235959Z", true, 2049, 12, 23, 59, 0},
        {"20240101120000Z", true, 2024, 1, 12, 0, 0},
        {"20240101120000.5Z", true, 2024, 1, 12, 0, 0},
        {"240101120000+0200", true, 2024, 1, 12, 0, 120},
        {"20240101120000-0130", true, 2024, 1, 12, 0, -90},
        {"240101120000", true, 2024, 1, 12, 0, 0},
        {"24010112000", false, 0, 0, 0, 0, 0},
        {"2401011200ab", false, 0, 0, 0, 0, 0},
    };
    for (auto const& c : cases) {
        CObjectPtr<CDataValue> p = new SIG::CStringValue(23, c.text, std::strlen(c.text));
        // A date that appears in no row, so that a failed read which wrote even part of its result
        // would show.
        RUV::CDate date(1999, 9, 9, 9, 9, 9, -1, 0);
        EXPECT_EQ(p->GetDate(date), c.ok) << c.text;
        if (!c.ok) {
            EXPECT_EQ(date.year, 1999) << c.text; // left as it was
            continue;
        }
        EXPECT_EQ(date.year, c.year) << c.text;
        EXPECT_EQ(date.month, c.month) << c.text;
        EXPECT_EQ(date.hour, c.hour) << c.text;
        EXPECT_EQ(date.second, c.second) << c.text;
        EXPECT_EQ(date.offset, c.offset) << c.text;
    }
}

// Six octets give four characters, as the last two letters take two octets each; the third is
// U+00FC.
TEST(ValueTree, StringsReadAsUtf8)
{
    CObjectPtr<CDataValue> good = new SIG::CStringValue(12, "Gr\xC3\xBC\xC3\x9F", 6);
    RUV::CBasicString<unsigned short> text;
    EXPECT_TRUE(good->GetStringValue(text));
    ASSERT_EQ(text.size(), 4u);
    EXPECT_EQ(text[2], 0xFC);
    // The buffer form counts and writes a terminating zero, which the content octets lack.
    EXPECT_EQ(good->GetStringValue(nullptr, 0), 5);
    unsigned short exact[5] = {1, 1, 1, 1, 1};
    // One unit too few for the terminator gives 0, where five units are enough.
    EXPECT_EQ(good->GetStringValue(exact, 4), 0);
    EXPECT_EQ(good->GetStringValue(exact, 5), 5);
    EXPECT_EQ(exact[3], 0xDF);
    EXPECT_EQ(exact[4], 0);
    // A zero inside the content ends the text for the buffer form: "ab" and its terminator count
    // 3, and the "c" is never reached.
    CObjectPtr<CDataValue> zero = new SIG::CStringValue(12, "ab\0c", 4);
    EXPECT_EQ(zero->GetStringValue(nullptr, 0), 3);
    EXPECT_EQ(zero->GetStringValue(exact, 3), 3);
    EXPECT_EQ(exact[2], 0);

    // C3 opens a two-octet sequence and 28 cannot continue it. The two forms report this
    // differently: the buffer form returns 0, while the string form returns true with an empty
    // text, so its result alone does not reveal bad input.
    CObjectPtr<CDataValue> bad = new SIG::CStringValue(12, "\xC3\x28", 2);
    unsigned short buffer[8];
    EXPECT_EQ(bad->GetStringValue(buffer, 8), 0);
    EXPECT_TRUE(bad->GetStringValue(text));
    EXPECT_TRUE(text.empty());
}

TEST(ValueTree, StructuresHoldTheirChildren)
{
    CObjectPtr<CDataValue> seq = new SIG::CSequence();
    CObjectPtr<CDataValue> a = new SIG::CIntegerValue(1);
    CObjectPtr<CDataValue> b = new SIG::CStructValue(0x80, 0);
    seq->Add(a);
    // An empty child still takes a slot, so the elements after it keep their positions.
    // CTSPRequest depends on this when it has no nonce.
    seq->Add(nullptr);
    seq->Add(b);
    // One reference is held by the local pointer and one by the sequence.
    EXPECT_EQ(a->GetRefCount(), 2);
    EXPECT_EQ(seq->GetCount(), 3);
    EXPECT_EQ(seq->GetAt(0), a.get());
    EXPECT_EQ(seq->GetAt(1), nullptr);
    EXPECT_EQ(seq->GetAt(3), nullptr);
    EXPECT_EQ(seq->GetAt(-1), nullptr);
    EXPECT_EQ(seq->Find(2), 0);
    // An empty slot is found under -1.
    EXPECT_EQ(seq->Find(-1), 1);
    EXPECT_EQ(seq->Find(0), 2); // the class is not compared
    EXPECT_EQ(seq->Find(5), -1);

    CObjectPtr<CDataValue> c = new SIG::CNullValue();
    // Replacing a child lets go of the old one, whose count falls from 2 to 1, and takes a
    // reference to the new one.
    seq->SetAt(0, c);
    EXPECT_EQ(a->GetRefCount(), 1);
    EXPECT_EQ(c->GetRefCount(), 2);
    seq->SetAt(7, a); // out of range: nothing changes
    EXPECT_EQ(a->GetRefCount(), 1);
    // This was the last reference to the sequence, so its destruction releases the remaining
    // children and leaves just the local pointers.
    seq = nullptr;
    EXPECT_EQ(c->GetRefCount(), 1);
    EXPECT_EQ(b->GetRefCount(), 1);
}

// The octets are taken over as they are and must already be complete encodings: 05 00 is a NULL
// and 01 01 FF is a BOOLEAN true.
TEST(ValueTree, EncodedValueTakesMessagesAndBuffers)
{
    SIG::CMessage message(8);
    message.AddByte(0x05);
    message.AddByte(0x00);
    CObjectPtr<CDataValue> p = new SIG::CEncodedValue(std::move(message));
    EXPECT_EQ(ToHex(p->GetData(), p->GetSize()), "05 00");
    // The moved-from message must be empty with its read position back at the start, not merely
    // unspecified.
    EXPECT_EQ(message.GetSize(), 0u);
    EXPECT_EQ(message.GetReadPosition(), 0);

    RUV::CBuffer<unsigned char, false, 8ul> buffer;
    unsigned char const bytes[] = {0x01, 0x01, 0xFF};
    buffer.append(bytes, 3);
    CObjectPtr<CDataValue> q = new SIG::CEncodedValue(std::move(buffer));
    EXPECT_EQ(ToHex(q->GetData(), q->GetSize()), "01 01 FF");
}

TEST(ValueTree, OctetStringFromStreams)
{
    std::string const text(20000, 'x');
    CObjectPtr<RUV::CMemoryStream> pStream = new RUV::CMemoryStream(text.data(), text.size());
    pStream->Skip(100); // the whole stream is read, from its start
    CObjectPtr<CDataValue> p = new SIG::COctetStringValue(pStream.get());
    EXPECT_EQ(p->GetSize(), text.size());
    // The cast selects the stream constructor. A null stream gives an empty string value, not a
    // failure.
    CObjectPtr<CDataValue> none = new SIG::COctetStringValue(static_cast<RUV::IBasicStream<unsigned char>*>(nullptr));
    EXPECT_EQ(none->GetSize(), 0u);
}
