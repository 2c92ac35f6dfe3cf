// The DER encoder: byte cases, set order, failures, and seeded random trees against
// openssl asn1parse and asn1crypto.
#include "asn1/sigasn1_testutil.h"

#include "vorlex_test_tools.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

using namespace sigtest;
using RUV::CObjectPtr;
using SIG::CDataValue;

namespace {

// The children come in as plain pointers, usually straight from new. Add must take its own
// reference to each, since nothing else here holds one.
CObjectPtr<CDataValue> Seq(std::initializer_list<CDataValue*> children)
{
    CObjectPtr<CDataValue> p = new SIG::CSequence();
    for (CDataValue* c : children)
        p->Add(c);
    return p;
}

// Class 0 and tag 17 give the universal SET, whose first octet is 31. Class 0x80 with tag 0 gives
// an implicitly tagged set that starts with A0. Elements are added in the order given; sorting is
// left to the encoder.
CObjectPtr<CDataValue> SetOf(std::initializer_list<CDataValue*> children, int cls = 0, int tag = 17)
{
    CObjectPtr<CDataValue> p = new SIG::CSet(cls, tag);
    for (CDataValue* c : children)
        p->Add(c);
    return p;
}

// A failed encoding yields empty text, so comparing it with expected octets reports a mismatch.
std::string EncodeHex(CObjectPtr<CDataValue> const& p)
{
    return ToHex(Encode(p));
}

} // namespace

TEST(DerEncoder, Integers)
{
    // The values sit on both sides of the points where the shortest two's complement form grows.
    // 127 fits in 7F, but 128 as a lone 80 would read as -128, so it gets a leading 00. Likewise
    // -128 fits in 80, while -129 needs FF 7F.
    struct {
        int value;
        char const* der;
    } const cases[] = {
        {0, "02 01 00"},          {127, "02 01 7F"},       {128, "02 02 00 80"},
        {-128, "02 01 80"},       {-129, "02 02 FF 7F"},   {32767, "02 02 7F FF"},
        {32768, "02 03 00 80 00"}, {1 << 23, "02 04 00 80 00 00"}, {INT32_MIN, "02 04 80 00 00 00"},
        {-1, "02 01 FF"},         {INT32_MAX, "02 04 7F FF FF FF"},
    };
    for (auto const& c : cases)
        EXPECT_EQ(EncodeHex(new SIG::CIntegerValue(c.value)), Hex(c.der) == Hex(c.der) ? ToHex(Hex(c.der)) : "")
            << c.value;
    // The two-argument form takes the tag first: tag 10 (ENUMERATED) with value 3 uses the same
    // content rule as INTEGER.
    EXPECT_EQ(EncodeHex(new SIG::CIntegerValue(10, 3)), "0A 01 03");
}

TEST(DerEncoder, Leaves)
{
    std::string const big200(200, 'a'), big256(256, 'b'), big70000(70000, 'c');
    // Just the leading octets and the total size are given, so that long values need not be
    // spelled out. 70000 is 0x11170: three length octets behind 83, hence 5 + 70000 octets in
    // total. In 2.999 the first two arcs merge into 2 * 40 + 999 = 1079, which is 8 * 128 + 55 and
    // so becomes 88 37. Tag numbers from 31 up leave the first octet and follow it in groups of
    // seven bits: 128 becomes 81 00.
    struct {
        CObjectPtr<CDataValue> p;
        std::string prefix;
        size_t size;
    } const cases[] = {
        {new SIG::CBooleanValue(true), "01 01 FF", 3},
        {new SIG::CBooleanValue(false), "01 01 00", 3},
        {new SIG::CNullValue(), "05 00", 2},
        {new SIG::CObjectIdentifier("1.2.840.113549"), "06 06 2A 86 48 86 F7 0D", 8},
        {new SIG::CObjectIdentifier("2.5.4.3"), "06 03 55 04 03", 5},
        {new SIG::CObjectIdentifier("2.999"), "06 02 88 37", 4},
        {new SIG::CObjectIdentifier("1.2.2147483647"), "06 06 2A 87 FF FF FF 7F", 8},
        {new SIG::CObjectIdentifier(static_cast<char const*>(nullptr)), "06 00", 2},
        {new SIG::COctetStringValue(big200.data(), 200), "04 81 C8", 203},
        {new SIG::COctetStringValue(big256.data(), 256), "04 82 01 00", 260},
        {new SIG::COctetStringValue(big70000.data(), 70000), "04 83 01 11 70", 70005},
        {new SIG::CStringValue(0x80, 31, "\0", 1), "9F 1F 01 00", 4},
        {new SIG::CStringValue(0x80, 127, "\0", 1), "9F 7F 01 00", 4},
        {new SIG::CStringValue(0x80, 128, "\0", 1), "9F 81 00 01 00", 5},
        {new SIG::CStringValue(0, 0x4000, "", 0), "1F 81 80 00 00", 5},
        {new SIG::CBitStringValue("\xAB", 1, 3), "03 02 03 AB", 4},
        {new SIG::CStringValue(2, "\x01\x02\x03\x04\x05", 5), "02 05 01 02 03 04 05", 7},
        {new SIG::CEncodedValue("\x30\x80\x00\x00", 4), "30 80 00 00", 4}, // copied, even when not DER
    };
    for (auto const& c : cases) {
        Bytes const der = Encode(c.p);
        EXPECT_EQ(der.size(), c.size) << c.prefix;
        std::string const hex = ToHex(der);
        EXPECT_EQ(hex.substr(0, c.prefix.size()), c.prefix);
        // The size pass is a visitor separate from the writing one, so both must arrive at the
        // same count for each kind of value.
        SIG::CDERSizeComputer computer;
        EXPECT_TRUE(c.p->Visit(&computer));
        EXPECT_EQ(computer.GetSize(), c.size) << c.prefix;
    }
}

TEST(DerEncoder, ComputeSize)
{
    // The arguments end with tag number and content length; the result counts tag, length and
    // content octets. Tag 30 with 127 octets takes 1 + 1 + 127 = 129. Tag 31 and length 128 each
    // need one octet more, giving 2 + 2 + 128 = 132. Tag 1 << 28 needs five groups of seven bits
    // after the first octet, and length 0x1000000 four octets after its own first.
    EXPECT_EQ(SIG::CMessage::ComputeSize(0, 4, 0), 2u);
    EXPECT_EQ(SIG::CMessage::ComputeSize(0, 30, 127), 129u);
    EXPECT_EQ(SIG::CMessage::ComputeSize(0, 31, 128), 132u);
    EXPECT_EQ(SIG::CMessage::ComputeSize(0, 1 << 14, 0), 5u);
    EXPECT_EQ(SIG::CMessage::ComputeSize(0, 1 << 28, 0x1000000), 6u + 5u + 0x1000000u);
}

TEST(DerEncoder, Structures)
{
    EXPECT_EQ(EncodeHex(Seq({})), "30 00");
    EXPECT_EQ(EncodeHex(Seq({new SIG::CIntegerValue(5), new SIG::CBooleanValue(true)})), "30 06 02 01 05 01 01 FF");
    EXPECT_EQ(EncodeHex(SetOf({new SIG::CIntegerValue(2), new SIG::CIntegerValue(1)})), "31 06 02 01 01 02 01 02");
    // Implicitly tagged sets are sorted too; a decoded SET keeps its order.
    EXPECT_EQ(EncodeHex(SetOf({new SIG::CIntegerValue(2), new SIG::CIntegerValue(1)}, 0x80, 0)),
              "A0 06 02 01 01 02 01 02");
    EXPECT_EQ(EncodeHex(Decode(Hex("31 06 02 01 02 02 01 01"))), "31 06 02 01 02 02 01 01");
    // The structure adds the constructed bit itself: 0x80 + 0x20 + 3 gives A3.
    CObjectPtr<CDataValue> tagged = new SIG::CStructValue(0x80, 3);
    tagged->Add(new SIG::CNullValue());
    EXPECT_EQ(EncodeHex(tagged), "A3 02 05 00");
    // Nested sets inside sequences inside sets.
    CObjectPtr<CDataValue> tree = SetOf({Seq({SetOf({new SIG::CIntegerValue(9), new SIG::CIntegerValue(3)})}),
                                         new SIG::CNullValue()});
    // Sets are ordered by the encodings of their elements, so the inner set has to be settled
    // before the outer one. The NULL was added last but comes first, because 05 is less than 30.
    EXPECT_EQ(EncodeHex(tree), "31 0C 05 00 30 08 31 06 02 01 03 02 01 09");
}

TEST(DerEncoder, NullChildFailsAndWritesNothing)
{
    CObjectPtr<CDataValue> seq = Seq({new SIG::CIntegerValue(1)});
    seq->Add(nullptr);
    // 64 octets are ample, so the failure can come from nothing but the null child. The size of 0
    // shows that the INTEGER in front of it leaves no octets behind.
    SIG::CMessage message(64);
    EXPECT_FALSE(message.Encode(seq));
    EXPECT_EQ(message.GetSize(), 0u);
    // Here the null child lies one level down, in a sequence that is itself an element of a set.
    SIG::CMessage sized;
    EXPECT_FALSE(sized.Encode(SetOf({new SIG::CIntegerValue(1), seq})));
    EXPECT_EQ(sized.GetSize(), 0u);
    EXPECT_FALSE(sized.Encode(nullptr));

    // An encoder used on its own fails the same way.
    SIG::CMessage direct(64);
    SIG::CDEREncoder encoder(direct);
    EXPECT_FALSE(seq->Visit(&encoder));
    EXPECT_EQ(direct.GetSize(), 0u);
}

TEST(DerEncoder, CapacityOverflow)
{
    CLogCapture log;
    // The value needs five octets, 04 03 61 62 63. Its header fits into three, its content does
    // not.
    SIG::CMessage message(3);
    SetStaleError();
    EXPECT_FALSE(message.Encode(new SIG::COctetStringValue("abc", 3)));
    EXPECT_EQ(LastCode(), 0x80300110u);
    EXPECT_EQ(LastMessage(), "Unable to encode corrupt ASN.1 data.");
    EXPECT_TRUE(log.HasError("AddEncoding(): throw 1, iFlags = 0, id = 4, nSize = 3"));

    // With one octet of room not even the two-octet header fits. Flags 32 and id 16 in the log
    // line name the sequence, and size 2 is that of its content, the NULL.
    SIG::CMessage small(1);
    EXPECT_FALSE(small.Encode(Seq({new SIG::CNullValue()})));
    EXPECT_TRUE(log.HasError("AddEncoding(): throw 0, iFlags = 32, id = 16, nSize = 2"));

    // An encoded value has no header of its own to add, so its three octets are checked as one
    // piece and logged by another function.
    SIG::CMessage encoded(2);
    EXPECT_FALSE(encoded.Encode(new SIG::CEncodedValue("\x04\x01\x00", 3)));
    EXPECT_TRUE(log.HasError("OnEncodedValue(): throw 1, nSize = 3"));

    // The last error still holds the failure from above; a successful encoding has to clear it.
    SIG::CMessage ok(16);
    EXPECT_TRUE(ok.Encode(new SIG::CNullValue()));
    EXPECT_EQ(LastCode(), 0u);
    EXPECT_TRUE(ok.Encode(new SIG::CNullValue())); // appended
    EXPECT_EQ(ToHex(ok.GetData(), ok.GetSize()), "05 00 05 00");
}

TEST(DerEncoder, AddEncodingSetsTheOutcome)
{
    // The first call uses four of the eight octets. The second needs 2 + 8 and finds four left.
    SIG::CMessage message(8);
    SetStaleError();
    EXPECT_TRUE(message.AddEncoding(0x20, 16, "\x05\x00", 2));
    EXPECT_EQ(LastCode(), 0u);
    EXPECT_EQ(ToHex(message.GetData(), message.GetSize()), "30 02 05 00");
    EXPECT_FALSE(message.AddEncoding(0, 4, "abcdefgh", 8));
    EXPECT_EQ(LastCode(), 0x80300110u);
}

TEST(DerEncoder, SetItemOrder)
{
    // A shorter encoding compares as if it were filled up with zero octets. So 04 01 00 equals 04
    // 01 00 00 but is less than 04 01 00 01, and an empty one equals 00.
    struct {
        char const* a;
        char const* b;
        int sign;
    } const cases[] = {
        {"04 01 00", "04 01 00 00", 0},
        {"04 01 00", "04 01 00 01", -1},
        {"04 01 00 01", "04 01 00", 1},
        {"02 01 01", "02 01 02", -1},
        {"", "", 0},
        {"", "00", 0},
        {"", "01", -1},
    };
    for (auto const& c : cases) {
        Bytes const a = Hex(c.a), b = Hex(c.b);
        CObjectPtr<SIG::CEncodedValue> pa = new SIG::CEncodedValue(a.data(), a.size());
        CObjectPtr<SIG::CEncodedValue> pb = new SIG::CEncodedValue(b.data(), b.size());
        int const r = SIG::compare_set_of_items(pa.get(), pb.get());
        // Callers may rely on the sign alone, so the result is reduced to -1, 0 or 1.
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " / " << c.b;
        // The second overload takes pointers to array elements, the form in which a sorting
        // routine hands them over, and must agree with the first.
        SIG::CEncodedValue* items[] = {pa.get(), pb.get()};
        int const q = SIG::compare_set_of_items(&items[0], &items[1]);
        EXPECT_EQ((q > 0) - (q < 0), c.sign);
    }
    EXPECT_EQ(SIG::compare_set_of_items(static_cast<SIG::CEncodedValue*>(nullptr), nullptr), 0);
}

// Deep trees built by hand encode in time proportional to their size.
TEST(DerEncoder, DeepTreeEncodes)
{
    CObjectPtr<CDataValue> root = new SIG::CNullValue();
    // The new sequence takes its reference to the old root before the assignment lets go of it, so
    // the tree grows from the inside out to 2000 levels.
    for (int i = 0; i < 2000; ++i)
        root = Seq({root, new SIG::CIntegerValue(i)});
    Bytes const der = Encode(root);
    ASSERT_FALSE(der.empty());
    SIG::CDERSizeComputer computer;
    EXPECT_TRUE(root->Visit(&computer));
    EXPECT_EQ(computer.GetSize(), der.size());
    // Releasing the tree one level at a time keeps the stack small.
    while (root->GetCount()) {
        // The child must be held here first: assigning to root releases the parent, and with it
        // the parent's reference to the child.
        CObjectPtr<CDataValue> inner = root->GetAt(0);
        root = inner;
    }
}

namespace {

// A random tree of every kind, with sets of several elements.
CObjectPtr<CDataValue> RandomTree(std::mt19937& random, int depth)
{
    // Kinds 8 to 11 are structures. Past depth 5 just the eight leaf kinds remain, which ends the
    // recursion.
    int const kind = static_cast<int>(random() % (depth > 5 ? 8 : 12));
    auto bytes = [&](size_t max) {
        std::string s(random() % (max + 1), '\0');
        for (char& c : s)
            c = static_cast<char>(random());
        return s;
    };
    switch (kind) {
    case 0:
        return new SIG::CNullValue();
    case 1:
        return new SIG::CBooleanValue(random() & 1);
    case 2:
        // The varying shift spreads the magnitudes, so that short encodings turn up as well as
        // long ones.
        return new SIG::CIntegerValue(static_cast<int>(random()) >> (random() % 32));
    case 3: {
        std::string const s = bytes(300);
        return new SIG::COctetStringValue(s.data(), s.size());
    }
    case 4: {
        std::string const s = bytes(40);
        // An empty bit string has no last octet, so its count of unused bits must be 0.
        return new SIG::CBitStringValue(s.data(), s.size(), s.empty() ? 0 : static_cast<int>(random() % 8));
    }
    case 5: {
        // n is between 2 and 19, within the array. The second arc stays below 40, as it must under
        // a first arc of 0 or 1, because the two are packed into one number.
        int arcs[20];
        int const n = 2 + static_cast<int>(random() % 18);
        arcs[0] = static_cast<int>(random() % 3);
        arcs[1] = static_cast<int>(random() % 40);
        // Shifting by at least one keeps the arc within 31 bits and so not negative.
        for (int i = 2; i < n; ++i)
            arcs[i] = static_cast<int>(random() >> (random() % 32 + 1));
        return new SIG::CObjectIdentifier(arcs, n);
    }
    case 6: {
        std::string s = bytes(30);
        // Tag 12 is UTF8String, so the random octets are mapped to letters to be valid text. The
        // cast keeps the remainder from being negative where char is signed.
        for (char& c : s)
            c = static_cast<char>('a' + static_cast<unsigned char>(c) % 26);
        return new SIG::CStringValue(12, s.data(), s.size());
    }
    case 7: {
        std::string const s = bytes(20);
        // Tags 0 to 39 cover both the one-octet form and, from 31 up, the longer one.
        return new SIG::CStringValue(0x80, static_cast<int>(random() % 40), s.data(), s.size());
    }
    default: {
        CObjectPtr<CDataValue> p;
        if (kind == 8)
            p = new SIG::CSequence();
        else if (kind == 9)
            p = new SIG::CSet();
        else if (kind == 10)
            p = new SIG::CStructValue(0x80, static_cast<int>(random() % 5));
        else
            p = new SIG::CSet(0x80, 0);
        int const n = static_cast<int>(random() % 6);
        for (int i = 0; i < n; ++i)
            p->Add(RandomTree(random, depth + 1));
        return p;
    }
    }
}

} // namespace

// Our DER of random trees is what openssl reads and what asn1crypto re-encodes as DER,
// and it decodes back into the same DER.
TEST(DerEncoder, RandomTreesAgainstPeers)
{
    if (!vorlex_test::HaveTool("openssl"))
        GTEST_SKIP() << "openssl is not installed";
    int status = 0;
    vorlex_test::RunCommand(vorlex_test::Python() + " -c 'import asn1crypto' 2>/dev/null", &status);
    bool const bAsn1crypto = status == 0;
    std::string const folder = vorlex_test::NewScratchFolder("der");
    // The fixed seed gives the same trees on each run, so the index in a failure message leads
    // back to its tree.
    std::mt19937 random(84);
    std::string list;
    for (int i = 0; i < 40; ++i) {
        CObjectPtr<CDataValue> root = new SIG::CSequence();
        for (int j = 0; j < 4; ++j)
            root->Add(RandomTree(random, 0));
        Bytes const der = Encode(root);
        ASSERT_FALSE(der.empty());
        // This holds for trees with sets because a decoded set keeps the order it was read in.
        EXPECT_EQ(Encode(Decode(der)), der) << i;
        std::string const path = folder + "/t" + std::to_string(i) + ".der";
        vorlex_test::WriteFile(path, std::string(der.begin(), der.end()));
        // The order of the redirections matters: errors go to the captured output first, then the
        // listing alone is dropped.
        std::string const out =
            vorlex_test::RunCommand("openssl asn1parse -inform DER -in " + path + " 2>&1 >/dev/null", &status);
        EXPECT_EQ(status, 0) << i << ": " << out;
        list += path + "\n";
    }
    // The skip comes this late so that the checks against openssl have already run.
    if (!bAsn1crypto)
        GTEST_SKIP() << "python3-asn1crypto is not installed";
    // asn1crypto's DER of the parsed trees (sets re-sorted by its own rules) equals ours.
    vorlex_test::WriteFile(folder + "/list", list);
    std::string const script = vorlex_test::SourceDir() + "/asn1_peer.py";
    std::string const out = vorlex_test::RunCommand(vorlex_test::Python() + " " + vorlex_test::ShellQuote(script) +
                                                        " redump " + folder + "/list 2>&1",
                                                    &status);
    EXPECT_EQ(status, 0) << out;
    for (int i = 0; i < 40; ++i) {
        std::string const path = folder + "/t" + std::to_string(i) + ".der";
        // The script's result for each tree is read from beside its input, with .peer appended to
        // the name.
        EXPECT_EQ(vorlex_test::ReadFile(path + ".peer"), vorlex_test::ReadFile(path)) << i;
    }
}
