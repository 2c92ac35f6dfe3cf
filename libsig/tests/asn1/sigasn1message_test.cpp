// The BER decoder, the header scanner and the hexadecimal forms of the message.
#include "asn1/sigasn1_testutil.h"

#include "vorlex_test_streams.h"

#include <duzuru/core/ruvstream.h>

#include <gtest/gtest.h>

#include <string>

using namespace sigtest;
using RUV::CObjectPtr;
using SIG::CDataValue;

namespace {

// A short description of a tree: kind letters with tags, values and children.
std::string Describe(CDataValue* p)
{
    // A null pointer becomes "-", so a table row can expect "no value" in the same way as any
    // tree.
    if (!p)
        return "-";
    if (auto* s = RUV::ObjectCast<SIG::CStructValue*>(p)) {
        // The class is printed as raw identifier bits with the constructed bit 0x20 included: 30
        // gives S32:16 and A0 gives S160:0, since 0x80 + 0x20 = 160.
        std::string out = "S" + std::to_string(s->GetClass()) + ":" + std::to_string(p->GetTag()) + "(";
        for (int i = 0; i < p->GetCount(); ++i)
            out += (i ? "," : "") + Describe(p->GetAt(i));
        return out + ")";
    }
    // The tag is printed because ENUMERATED also arrives as an integer value: 0A 01 03 gives
    // I10=3/1. The number after the slash is the count of content octets, so FF FF FF FE reads as
    // -2/4.
    if (auto* v = RUV::ObjectCast<SIG::CIntegerValue*>(p))
        return "I" + std::to_string(p->GetTag()) + "=" + std::to_string(v->GetValue()) + "/" +
               std::to_string(p->GetSize());
    if (auto* b = RUV::ObjectCast<SIG::CBooleanValue*>(p))
        return b->GetValue() ? "true" : "false";
    if (RUV::ObjectCast<SIG::CNullValue*>(p))
        return "null";
    if (auto* o = RUV::ObjectCast<SIG::CObjectIdentifier*>(p)) {
        char sz[1024];
        o->GetText(sz, sizeof sz);
        return std::string("oid ") + sz;
    }
    // GetData leaves out the leading octet that counts unused bits. 03 03 06 6E 5D therefore
    // prints as "bits 6:6E 5D".
    if (auto* b = RUV::ObjectCast<SIG::CBitStringValue*>(p))
        return "bits " + std::to_string(b->GetUnusedBits()) + ":" + ToHex(p->GetData(), p->GetSize());
    if (RUV::ObjectCast<SIG::COctetStringValue*>(p))
        return "octets:" + ToHex(p->GetData(), p->GetSize());
    // Primitive values without a class of their own end up here, and so does an INTEGER too wide
    // for the integer value: 02 05 00 FF FF FF FF keeps its five octets as "str 0:2:...".
    if (auto* s = RUV::ObjectCast<SIG::CStringValue*>(p))
        return "str " + std::to_string(s->GetClass()) + ":" + std::to_string(p->GetTag()) + ":" +
               ToHex(p->GetData(), p->GetSize());
    // No expected tree contains "?", so a value of some other class shows up as a mismatch.
    return "?";
}

} // namespace

TEST(BerDecoder, Cases)
{
    // The first sub-identifier carries two arcs. In 06 02 88 37 it is 8 * 128 + 55 = 1079, and
    // 1079 - 80 = 999 gives 2.999, while 4F is 79 = 40 + 39 and gives 1.39. An INTEGER, BOOLEAN or
    // OBJECT IDENTIFIER without content gives no value, but an empty OCTET STRING is a value with
    // no octets.
    struct {
        char const* input;
        std::string tree;
        int position; // -1: not checked
        // False as soon as one value departs from the definite form, even an inner one. A
        // constructed string clears it too: 24 08 has a definite length, but its content comes in
        // pieces that the decoder joins.
        bool definite;
    } const cases[] = {
        {"30 03 02 01 05", "S32:16(I2=5/1)", 5, true},
        {"02 01 FF", "I2=-1/1", 3, true},
        {"02 04 FF FF FF FE", "I2=-2/4", 6, true},
        {"02 04 7F FF FF FF", "I2=2147483647/4", 6, true},
        {"02 05 00 FF FF FF FF", "str 0:2:00 FF FF FF FF", 7, true},
        {"0A 01 03", "I10=3/1", 3, true},
        {"02 00", "-", 2, true},
        {"01 01 00", "false", 3, true},
        {"01 01 05", "true", 3, true},
        {"01 00", "-", 2, true},
        {"06 03 2A 86 48", "oid 1.2.840", 5, true},
        {"06 01 50", "oid 2.0", 3, true},
        {"06 01 4F", "oid 1.39", 3, true},
        {"06 02 88 37", "oid 2.999", 4, true},
        {"06 00", "-", 2, true},
        {"24 80 04 02 01 02 04 01 03 00 00", "octets:01 02 03", 11, false},
        {"24 08 04 02 01 02 04 02 03 04", "octets:01 02 03 04", 10, false},
        {"23 09 03 02 00 0F 03 03 04 F0 F0", "bits 4:0F F0 F0", 11, false},
        {"03 03 06 6E 5D", "bits 6:6E 5D", 5, true},
        {"03 00", "-", 2, true},
        {"30 80 02 01 01 00 00", "S32:16(I2=1/1)", 7, false},
        {"31 80 05 00 00 00", "S32:17(null)", 6, false},
        {"04 05 01 02", "octets:01 02", 4, true},
        {"04 00", "octets:", 2, true},
        {"04 80 AA", "octets:", 2, false},
        {"03 80 AA", "-", 2, false},
        {"9F 1F 01 00", "str 128:31:00", 4, true},
        {"9F 81 00 01 00", "str 128:128:00", 5, true},
        {"A0 03 02 01 07", "S160:0(I2=7/1)", 5, true},
        {"A1 80 05 00 00 00", "S160:1(null)", 6, false},
        {"0C 02 68 69", "str 0:12:68 69", 4, true},
        {"17 0D 32 34 30 31 30 31 31 32 30 30 30 30 5A", "str 0:23:32 34 30 31 30 31 31 32 30 30 30 30 5A", 15, true},
        {"05 00", "null", 2, true},
        {"05 01 00", "null", 2, true}, // the content is not consumed
        {"30 04 02 01 01 00", "S32:16(I2=1/1)", 6, true}, // the end-of-contents octet ends the children
        {"30 06 02 01 01 02 85 00", "S32:16(I2=1/1)", -1, true},
        {"30 06 02 01 01 02 80 00", "S32:16(I2=1/1)", -1, false},
        {"10 03 02 01 01", "S32:16(I2=1/1)", 5, true}, // SEQUENCE without the constructed bit
        {"30 0A 02 01 01", "S32:16(I2=1/1)", 5, true},  // truncated: no error
        {"02 84 00 00 00 03 01 02 03", "I2=66051/3", 9, true},
        {"02 82 00", "-", 3, true},                     // length octets cut: counted as zero
        {"06 02 2A 86", "oid 1.2", 4, true},            // unfinished sub-identifier dropped
    };
    for (auto const& c : cases) {
        Bytes const input = Hex(c.input);
        SIG::CMessage message(input.data(), input.size());
        // Runs before Decode, so the zero code expected below has to hold because of what Decode
        // does, not because no error was ever set.
        SetStaleError();
        CObjectPtr<CDataValue> p = message.Decode();
        EXPECT_EQ(Describe(p), c.tree) << c.input;
        // The rows with -1 have a child that fails to decode inside a SEQUENCE. They pin the tree
        // and the form, but not where reading stopped.
        if (c.position >= 0) {
            EXPECT_EQ(message.GetReadPosition(), c.position) << c.input;
        }
        EXPECT_EQ(message.IsDefiniteForm(), c.definite) << c.input;
        EXPECT_EQ(LastCode(), 0u) << c.input;
    }
}

// A null result alone does not mean failure. Nothing to read and a lone end-of-contents pair both
// give null with a zero code, so a caller has to look at the error code to tell them from corrupt
// data.
TEST(BerDecoder, EmptyInputAndEndOfContents)
{
    for (char const* input : {"", "00 00"}) {
        Bytes const bytes = Hex(input);
        SIG::CMessage message(bytes.data(), bytes.size());
        SetStaleError();
        EXPECT_EQ(message.Decode(), nullptr);
        EXPECT_EQ(LastCode(), 0u);
    }
}

TEST(BerDecoder, Errors)
{
    // The position shows how far reading got. 04 85 is refused on the count of five length octets,
    // before any is read, so it stays at 2. 04 84 80 00 00 00 is read in full as 2^31, which a
    // signed 32-bit number cannot hold, and the position goes to the end of the input, 8.
    struct {
        char const* input;
        std::string error;
        std::string log;
        int position;
    } const cases[] = {
        {"02 80", "Unable to decode corrupt ASN.1 data. Indefinite form used for primitive type.",
         "DecodeValue(): Indefinite form used for primitive type (tag 2).", 2},
        {"26 80 00 00", "Unable to decode corrupt ASN.1 data. Indefinite form used for primitive type.",
         "(tag 6).", 2},
        {"80 80", "Unable to decode corrupt ASN.1 data. Invalid CMS.", "DecodeValue(): Invalid CMS.", 2},
        {"04 85 00 00 00 00 01", "Unable to decode corrupt ASN.1 data. Length out of range.",
         "DecodeValue(): Length out of range.", 2},
        {"04 84 80 00 00 00 01 02", "Unable to decode corrupt ASN.1 data. Length out of range.",
         "DecodeValue(): Length out of range.", 8},
        {"04 84 FF FF FF FF", "Unable to decode corrupt ASN.1 data. Length out of range.",
         "DecodeValue(): Length out of range.", 6},
    };
    for (auto const& c : cases) {
        // A new capture for each row, made before Decode, so that an entry from an earlier row
        // cannot satisfy the check below.
        CLogCapture log;
        Bytes const input = Hex(c.input);
        SIG::CMessage message(input.data(), input.size());
        EXPECT_EQ(message.Decode(), nullptr) << c.input;
        EXPECT_EQ(LastCode(), 0x80300110u) << c.input;
        EXPECT_EQ(LastMessage(), c.error) << c.input;
        // The log tells apart rows that share one error code. Some rows give only a fragment of
        // the entry, such as "(tag 6).".
        EXPECT_TRUE(log.HasError(c.log)) << c.input;
        EXPECT_EQ(message.GetReadPosition(), c.position) << c.input;
    }
}

// A bad length in a child ends its parent's list but does not fail the parent. The INTEGER read
// before it stays, the error code is zero, and only the log shows that something was dropped.
TEST(BerDecoder, InnerFailureKeepsTheChildrenReadSoFar)
{
    CLogCapture log;
    // The nine content octets are the INTEGER 02 01 01 and six octets starting with 04 85, whose
    // length of five octets is refused.
    Bytes const input = Hex("30 09 02 01 01 04 85 00 00 00 00");
    SIG::CMessage message(input.data(), input.size());
    CObjectPtr<CDataValue> p = message.Decode();
    EXPECT_EQ(Describe(p), "S32:16(I2=1/1)");
    EXPECT_EQ(LastCode(), 0u);
    EXPECT_TRUE(log.HasError("Length out of range."));
}

TEST(BerDecoder, LengthOutOfRangeEndsTheMessage)
{
    // A four-octet length with its top bit set moves to the end: nothing after it decodes.
    Bytes const input = Hex("30 0C 02 01 01 04 84 80 00 00 00 02 01 02");
    // The SEQUENCE holds 3 + 6 + 3 octets: an INTEGER, the OCTET STRING header with length 2^31,
    // and a second INTEGER that would decode on its own.
    SIG::CMessage message(input.data(), input.size());
    CObjectPtr<CDataValue> p = message.Decode();
    EXPECT_EQ(Describe(p), "S32:16(I2=1/1)");
    // The position is 14, the end of the input, so the second INTEGER was passed over and not left
    // for a later call.
    EXPECT_EQ(message.GetReadPosition(), static_cast<int>(input.size()));
}

// DecodeValue carries on from the current position and gives null at the end of the input, whereas
// Decode goes back to the first octet. Mixing the two on one message therefore loses the place.
TEST(BerDecoder, DecodeValueWalksASequenceOfValues)
{
    Bytes const input = Hex("02 01 01 05 00 01 01 FF");
    SIG::CMessage message(input.data(), input.size());
    EXPECT_EQ(Describe(message.DecodeValue()), "I2=1/1");
    EXPECT_EQ(Describe(message.DecodeValue()), "null");
    EXPECT_EQ(Describe(message.DecodeValue()), "true");
    EXPECT_EQ(message.DecodeValue(), nullptr);
    EXPECT_EQ(Describe(message.Decode()), "I2=1/1"); // from the start again
}

// Nesting beyond the bound fails the whole message instead of exhausting the stack.
TEST(BerDecoder, DeepNestingIsRefused)
{
    // Sequences, tagged values, sets and both kinds of constructed string have to count towards
    // the same bound, so each kind is nested on its own.
    for (char const* unit : {"30 80", "A0 80", "24 80", "23 80", "31 80"}) {
        Bytes input;
        Bytes const one = Hex(unit);
        for (int i = 0; i < 10000; ++i)
            input.insert(input.end(), one.begin(), one.end());
        CLogCapture log;
        SIG::CMessage message(input.data(), input.size());
        EXPECT_EQ(message.Decode(), nullptr) << unit;
        EXPECT_EQ(LastCode(), 0x80300110u) << unit;
        EXPECT_EQ(LastMessage(), "Unable to decode corrupt ASN.1 data. Invalid CMS.") << unit;
        // The number 256 is written out here, while other tests use kMaxDepth. A change of the
        // bound has to be carried into this text as well.
        EXPECT_TRUE(log.HasError("Nesting deeper than 256 levels")) << unit;
    }
    // Definite lengths nest the same way.
    Bytes input;
    // Builds from the inside out: each turn puts a SEQUENCE header of four octets around what is
    // there. The first is 30 82 00 00, the next 30 82 00 04 and so on, up to 1,200 octets, which
    // two length octets can hold.
    for (int i = 0; i < 300; ++i) {
        Bytes const inner = input;
        input = {0x30, 0x82, static_cast<unsigned char>(inner.size() >> 8), static_cast<unsigned char>(inner.size())};
        input.insert(input.end(), inner.begin(), inner.end());
    }
    SIG::CMessage message(input.data(), input.size());
    EXPECT_EQ(message.Decode(), nullptr);
    // Unlike a bad length in a child, nesting too deep is not absorbed by the parents: the
    // outermost call fails as well.
    EXPECT_EQ(LastCode(), 0x80300110u);
}

TEST(BerDecoder, NestingUpToTheBoundDecodes)
{
    // The NULL sits inside the deepest allowed SEQUENCE and still decodes, so the bound applies to
    // the constructed levels around it.
    Bytes input;
    for (int i = 0; i < SIG::CMessage::kMaxDepth; ++i)
        input.insert(input.end(), {0x30, 0x80});
    input.insert(input.end(), {0x05, 0x00});
    for (int i = 0; i < SIG::CMessage::kMaxDepth; ++i)
        input.insert(input.end(), {0x00, 0x00});
    SIG::CMessage message(input.data(), input.size());
    CObjectPtr<CDataValue> p = message.Decode();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(LastCode(), 0u);
    int nDepth = 0;
    // Follows the first child down until the NULL, whose tag is 5, ends the loop. The raw pointer
    // is enough because p holds the whole tree.
    for (CDataValue* q = p; q && q->GetTag() == 16; q = q->GetAt(0))
        ++nDepth;
    EXPECT_EQ(nDepth, SIG::CMessage::kMaxDepth);
    EXPECT_EQ(message.GetReadPosition(), static_cast<int>(input.size()));
}

// Sub-identifiers and tag numbers that do not fit 31 bits are corrupt data, not wrapped values.
TEST(BerDecoder, OverlongNumbersAreRefused)
{
    // Each octet adds seven bits. 88 80 80 80 00 is 8 * 2^28 = 2^31 and is refused; 87 FF FF FF 7F
    // is 7 * 2^28 + 2^28 - 1 = 2^31 - 1 and is kept. The same limit holds for tag numbers after 9F
    // or BF.
    struct {
        char const* input;
        std::string tree;
        std::string log;
    } const cases[] = {
        // 2^31 as a sub-identifier: one bit too many
        {"06 06 2A 88 80 80 80 00", "-", "sub-identifier out of range"},
        // 2^31 - 1 still fits
        {"06 06 2A 87 FF FF FF 7F", "oid 1.2.2147483647", ""},
        // a forged 1.2.840 whose arc 840 carries 2^32 on top
        {"06 08 2A 90 80 80 80 80 86 48", "-", "sub-identifier out of range"},
        {"9F 88 80 80 80 00 01 00", "-", "Tag number out of range"},
        {"9F 87 FF FF FF 7F 01 00", "str 128:2147483647:00", ""},
        {"BF 90 80 80 80 80 80 01 00", "-", "Tag number out of range"},
    };
    for (auto const& c : cases) {
        CLogCapture log;
        Bytes const input = Hex(c.input);
        SIG::CMessage message(input.data(), input.size());
        CObjectPtr<CDataValue> p = message.Decode();
        EXPECT_EQ(Describe(p), c.tree) << c.input;
        // An empty log text marks the rows that must decode without an error.
        if (c.log.empty()) {
            EXPECT_EQ(LastCode(), 0u) << c.input;
        } else {
            EXPECT_EQ(LastCode(), 0x80300110u) << c.input;
            EXPECT_EQ(LastMessage(), "Unable to decode corrupt ASN.1 data. Invalid CMS.") << c.input;
            EXPECT_TRUE(log.HasError(c.log)) << c.input;
        }
    }
}

TEST(BerDecoder, HostileInputStaysClean)
{
    // 1,000 arcs: 64 kept.
    Bytes oid = {0x06, 0x82, 0x03, 0xE8, 0x2A};
    // The values run from 1 to 100, below 0x80, so each octet is a complete arc. With 2A in front,
    // the content is 1,000 octets.
    for (int i = 1; i < 1000; ++i)
        oid.push_back(static_cast<unsigned char>(i % 100 + 1));
    oid[2] = static_cast<unsigned char>((oid.size() - 4) >> 8);
    oid[3] = static_cast<unsigned char>(oid.size() - 4);
    CObjectPtr<CDataValue> p = Decode(oid);
    auto* pOid = RUV::ObjectCast<SIG::CObjectIdentifier*>(p.get());
    ASSERT_NE(pOid, nullptr);
    // Arcs beyond the 64th are dropped and the value is still returned, so a long identifier comes
    // back shortened and not as an error.
    EXPECT_EQ(pOid->GetArcCount(), 64);

    // A 4 GB length on a few octets; lengths past the end.
    for (char const* input : {"04 84 FF FF FF F0 01 02", "30 84 7F FF FF FF 02 01 01", "30 7F 04 7E 01",
                              "24 80 04 84 7F FF FF FF 01"}) {
        Bytes const bytes = Hex(input);
        SIG::CMessage message(bytes.data(), bytes.size());
        // The result is ignored on purpose: these inputs may or may not give a value, but the
        // position must not pass the end of the input.
        message.Decode();
        EXPECT_LE(message.GetReadPosition(), static_cast<int>(bytes.size())) << input;
    }
}

TEST(Scanner, Headers)
{
    // The scanner reports the class and the constructed bit separately, so A0 gives 0x80 and 0x20,
    // where the decoded tree has 160. A length beyond the input is cut to what is left: 04 84 FF
    // FF FF FF 00 gives 1. An indefinite length is -1.
    struct {
        char const* input;
        bool ok;
        int cls, constructed;
        unsigned tag;
        int64_t length;
        int content; // offset
    } const cases[] = {
        {"", false, 0, 0, 0, 0, 0},
        {"30 03 02 01 05", true, 0, 0x20, 16, 3, 2},
        {"30 80 05 00 00 00", true, 0, 0x20, 16, -1, 2},
        {"A0 82 01 00", true, 0x80, 0x20, 0, 0, 4},        // cut to what is left
        {"04 81 02 AA BB CC", true, 0, 0, 4, 2, 3},
        {"9F 1F 01 00", true, 0x80, 0, 31, 1, 3},
        {"9F 81", true, 0x80, 0, 128, 0, 2},             // ends inside the tag
        {"30", true, 0, 0x20, 16, 0, 1},                  // no length octet
        {"04 88 FF FF FF FF FF FF FF FF", true, 0, 0, 4, -1, 10}, // all ones: indefinite
        {"04 84 FF FF FF FF 00", true, 0, 0, 4, 1, 6},
    };
    for (auto const& c : cases) {
        Bytes const input = Hex(c.input);
        SIG::CScanner scanner;
        EXPECT_EQ(scanner.Scan(input.empty() ? nullptr : input.data(), input.size()), c.ok) << c.input;
        // After a failed scan the fields are not checked, so nothing may be assumed about them.
        if (!c.ok)
            continue;
        EXPECT_EQ(scanner.m_nClass, c.cls) << c.input;
        EXPECT_EQ(scanner.m_nConstructed, c.constructed) << c.input;
        EXPECT_EQ(scanner.m_nTag, c.tag) << c.input;
        EXPECT_EQ(scanner.m_nLength, c.length) << c.input;
        EXPECT_EQ(scanner.m_pContent - input.data(), c.content) << c.input;
    }
}

TEST(Scanner, SkipValue)
{
    // The third row traced: the inner SEQUENCE at 2 closes at offsets 6 and 7, the A0 value opens
    // at 8 and closes at 10 and 11, and the outer pair at 12 and 13 gives 14. The trailing FF is
    // not touched.
    struct {
        char const* input;
        int end; // offset of the result
    } const cases[] = {
        {"30 80 04 01 AA 00 00 FF", 7},
        {"30 03 01 01 FF 05 00", 5},
        {"30 80 30 80 05 00 00 00 A0 80 00 00 00 00 FF", 14},
        {"30 80 24 80 04 01 AA 00 00 00 00 FF", 11},
        {"30 80 04 01 AA", 5}, // ends first
        {"04 05 01", 3},
    };
    for (auto const& c : cases) {
        Bytes const input = Hex(c.input);
        SIG::CScanner scanner;
        unsigned char const* p = scanner.SkipValue(input.data(), input.size());
        ASSERT_NE(p, nullptr) << c.input;
        EXPECT_EQ(p - input.data(), c.end) << c.input;
    }
    SIG::CScanner scanner;
    // Null stands for empty input here and for nesting too deep in the next test, so callers have
    // to check before they subtract pointers.
    EXPECT_EQ(scanner.SkipValue(nullptr, 0), nullptr);
}

TEST(Scanner, DeepIndefiniteNestingGivesNull)
{
    Bytes input;
    for (int i = 0; i < 10000; ++i)
        input.insert(input.end(), {0x30, 0x80});
    SIG::CScanner scanner;
    EXPECT_EQ(scanner.SkipValue(input.data(), input.size()), nullptr);

    // The same scanner is used again after its failure, so the depth it counted must not carry
    // over. Its bound is the decoder's kMaxDepth.
    Bytes ok;
    for (int i = 0; i < SIG::CMessage::kMaxDepth; ++i)
        ok.insert(ok.end(), {0x30, 0x80});
    for (int i = 0; i < SIG::CMessage::kMaxDepth; ++i)
        ok.insert(ok.end(), {0x00, 0x00});
    EXPECT_EQ(scanner.SkipValue(ok.data(), ok.size()), ok.data() + ok.size());
}

TEST(Message, HexText)
{
    // Characters are taken in pairs, and an odd last one is dropped. In "0a 1b" the second pair is
    // the blank and '1': 32 * 16 + 1 = 513, which leaves 01 in eight bits, and the 'b' has no
    // partner.
    struct {
        char const* text;
        std::string octets;
        unsigned long capacity;
        bool ok;
    } const cases[] = {
        {"0a1B", "0A 1B", 8, true},
        {"0a1", "0A", 8, true},
        {"0a 1b", "0A 01", 8, true},   // the blank counts with its own code: ' ' * 16 + 'a'... cut to 8 bits
        {"FFFFFF", "FF FF", 2, false}, // more octets than the capacity
    };
    for (auto const& c : cases) {
        SIG::CMessage message(c.capacity);
        CObjectPtr<RUV::CMemoryStream> pStream = new RUV::CMemoryStream(c.text, std::strlen(c.text));
        // When the capacity runs out, ReadHex returns false but the octets that fitted stay in the
        // message, as the next check shows.
        EXPECT_EQ(message.ReadHex(pStream.get()), c.ok) << c.text;
        EXPECT_EQ(ToHex(message.GetData(), message.GetSize()), c.octets) << c.text;
    }
}

TEST(Message, WriteHexAndRead)
{
    Bytes const input = Hex("30 03 02 01 05");
    SIG::CMessage message(input.data(), input.size());
    CObjectPtr<RUV::CMemoryStream> pOut = new RUV::CMemoryStream();
    EXPECT_TRUE(message.WriteHex(pOut.get()));
    // The stream stands at its end after writing, so it has to go back to the start before it is
    // read.
    pOut->Reset();
    std::vector<unsigned char> text = vorlex_test::ReadAllBytes(pOut.get());
    EXPECT_EQ(std::string(text.begin(), text.end()), "3003020105");
    EXPECT_FALSE(message.WriteHex(nullptr));

    CObjectPtr<RUV::CMemoryStream> pIn = new RUV::CMemoryStream(input.data(), input.size());
    // Read has to take the whole stream and not just what follows the current position: two octets
    // are skipped here, yet all five are expected below.
    pIn->Skip(2);
    SIG::CMessage read;
    SetStaleError();
    EXPECT_TRUE(read.Read(pIn.get()));
    EXPECT_EQ(LastCode(), 0u);
    EXPECT_EQ(read.GetSize(), input.size());
    EXPECT_EQ(Describe(read.Decode()), "S32:16(I2=5/1)");
    EXPECT_FALSE(read.Read(nullptr));
}
