// Deferred structures: a decoded tree whose structures read their children on first use
// is the same as the tree decoded at once (node kinds, tags, values, counts, encodings,
// dumps, read positions, errors), on byte cases, the fuzz seeds, real messages with
// flipped octets, after changes to the tree, once the message is gone or refilled, and
// when several threads read the same tree.
#include "asn1/sigasn1_testutil.h"
#include "asn1/sigasn1lazy.h"

#include "vorlex_test_env.h"
#include "vorlex_test_streams.h"

#include <libsig/asn1/sigasn1xml.h>

#include <duzuru/core/ruvstream.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace sigtest;
using RUV::CObjectPtr;
using SIG::CDataValue;

namespace {

// Everything a caller can read of a node and its subtree, as text.
std::string Describe(CDataValue* p, int nDepth = 0)
{
    if (!p)
        return "-";
    if (nDepth > 300)
        return "deep";
    std::string out = "t" + std::to_string(p->GetTag()) + "i" + std::to_string(p->GetIntegerValue());
    if (auto* s = RUV::ObjectCast<SIG::CStructValue*>(p)) {
        out += "S" + std::to_string(s->GetClass()) + "f" + std::to_string(p->Find(2)) + "(";
        int const n = p->GetCount();
        EXPECT_EQ(n, s->GetChildren().size());
        for (int i = 0; i < n; ++i)
            out += (i ? "," : "") + Describe(p->GetAt(i), nDepth + 1);
        return out + ")";
    }
    if (auto* v = RUV::ObjectCast<SIG::CIntegerValue*>(p))
        out += "I" + std::to_string(v->GetValue());
    else if (auto* b = RUV::ObjectCast<SIG::CBooleanValue*>(p))
        out += b->GetValue() ? "T" : "F";
    else if (RUV::ObjectCast<SIG::CNullValue*>(p))
        out += "N";
    else if (auto* o = RUV::ObjectCast<SIG::CObjectIdentifier*>(p)) {
        char sz[1024];
        o->GetText(sz, sizeof sz);
        out += std::string("O") + sz + "/" + std::to_string(o->GetArcCount());
    } else if (auto* b = RUV::ObjectCast<SIG::CBitStringValue*>(p))
        out += "B" + std::to_string(b->GetUnusedBits());
    else if (RUV::ObjectCast<SIG::COctetStringValue*>(p))
        out += "Q";
    else if (auto* s = RUV::ObjectCast<SIG::CStringValue*>(p))
        out += "C" + std::to_string(s->GetClass());
    return out + ":" + ToHex(p->GetData(), p->GetSize());
}

std::string Dump(CDataValue* p)
{
    CObjectPtr<RUV::CMemoryStream> pOut = new RUV::CMemoryStream();
    {
        SIG::CToXMLConverter converter(pOut.get());
        p->Visit(&converter);
    }
    pOut->Reset();
    std::vector<unsigned char> const bytes = vorlex_test::ReadAllBytes(pOut.get());
    return std::string(bytes.begin(), bytes.end());
}

// The outcome of one decode and its encodings, read in a fixed order.
struct SOutcome {
    std::string tree;
    std::string dump;
    int position = 0;
    bool definite = true;
    TPDFErrorCode code = 0;
    std::string error;
    bool sized = false;
    uint64_t size = 0;
    bool encoded = false;
    std::string der;       // encoded before anything was read of the tree
    std::string derAfter;  // encoded again after the walk
    std::string following; // further values read from the same message
};

std::string EncodeText(CObjectPtr<CDataValue> const& pValue, bool* pEncoded)
{
    SIG::CMessage message;
    *pEncoded = message.Encode(pValue);
    return *pEncoded ? ToHex(message.GetData(), message.GetSize()) : LastMessage();
}

SOutcome Run(Bytes const& input, bool bAtOnce)
{
    SOutcome o;
    SIG::CMessage message(input.data(), input.size());
    SetStaleError();
    CObjectPtr<CDataValue> pValue = bAtOnce ? SIG::Asn1Detail::DecodeValueAtOnce(message) : message.Decode();
    o.code = LastCode();
    o.error = LastMessage();
    o.position = message.GetReadPosition();
    o.definite = message.IsDefiniteForm();
    if (pValue) {
        SIG::CDERSizeComputer computer;
        o.sized = pValue->Visit(&computer);
        o.size = computer.GetSize();
        o.der = EncodeText(pValue, &o.encoded);
        o.tree = Describe(pValue.get());
        o.dump = Dump(pValue.get());
        bool bAgain = false;
        o.derAfter = EncodeText(pValue, &bAgain);
        EXPECT_EQ(bAgain, o.encoded);
    }
    for (int i = 0; i < 4; ++i) {
        CObjectPtr<CDataValue> pNext = bAtOnce ? SIG::Asn1Detail::DecodeValueAtOnce(message) : message.DecodeValue();
        o.following += std::to_string(message.GetReadPosition()) + "=" + Describe(pNext.get()) + ";";
        if (!pNext)
            break;
    }
    return o;
}

void ExpectSame(Bytes const& input, std::string const& label)
{
    SOutcome const a = Run(input, true);
    SOutcome const d = Run(input, false);
    EXPECT_EQ(d.tree, a.tree) << label;
    EXPECT_EQ(d.dump, a.dump) << label;
    EXPECT_EQ(d.position, a.position) << label;
    EXPECT_EQ(d.definite, a.definite) << label;
    EXPECT_EQ(d.code, a.code) << label;
    EXPECT_EQ(d.error, a.error) << label;
    EXPECT_EQ(d.sized, a.sized) << label;
    EXPECT_EQ(d.size, a.size) << label;
    EXPECT_EQ(d.encoded, a.encoded) << label;
    EXPECT_EQ(d.der, a.der) << label;
    EXPECT_EQ(d.derAfter, a.derAfter) << label;
    EXPECT_EQ(d.following, a.following) << label;
}

Bytes ReadFile(std::string const& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A header of the given tag octet and content length, in the fewest octets.
Bytes Tlv(unsigned char nIdentifier, Bytes const& content)
{
    Bytes out{nIdentifier};
    size_t const n = content.size();
    if (n < 0x80) {
        out.push_back(static_cast<unsigned char>(n));
    } else {
        int nOctets = n > 0xFFFFFF ? 4 : n > 0xFFFF ? 3 : n > 0xFF ? 2 : 1;
        out.push_back(static_cast<unsigned char>(0x80 | nOctets));
        for (int i = nOctets; i-- > 0;)
            out.push_back(static_cast<unsigned char>(n >> (8 * i)));
    }
    out.insert(out.end(), content.begin(), content.end());
    return out;
}

Bytes Nested(int nLevels, Bytes inner)
{
    for (int i = 0; i < nLevels; ++i)
        inner = Tlv(0x30, inner);
    return inner;
}

} // namespace

TEST(DeferredStructures, ByteCasesAgreeWithDecodingAtOnce)
{
    char const* const cases[] = {
        // canonical DER
        "30 03 02 01 05", "30 00", "31 06 02 01 01 02 01 02", "A0 03 02 01 07", "30 06 A1 04 30 02 05 00",
        "30 05 06 03 2A 86 48", "30 03 01 01 FF", "30 03 01 01 00", "30 05 02 03 00 FF FF", "30 04 03 02 07 80",
        "30 0F 17 0D 32 34 30 31 30 31 30 30 30 30 30 30 5A", "30 04 0C 02 41 42", "30 03 0A 01 03",
        "30 06 02 04 80 00 00 00", "30 07 02 05 00 FF FF FF FF", "30 04 BF 1F 01 00", "30 05 BF 81 00 01 00",
        "30 03 9F 20 00", "30 04 04 02 30 00", "30 02 80 00", "30 81 80" /* cut */, "30 03 02 01 05 FF FF",
        "30 03 02 01 05 30 00 31 00",
        // decodes plainly, re-encodes differently
        "30 81 03 02 01 05", "30 82 00 03 02 01 05", "30 03 02 81 01 05", "10 00", "11 03 02 01 01",
        "30 04 02 02 00 05", "30 04 02 02 FF 80", "30 03 01 01 01", "30 03 BF 05 00", "30 04 BF 80 20 00",
        "30 04 06 02 80 01", "30 04 06 02 2A 86", "30 03 22 01 05", "30 02 25 00", "30 02 20 00", "30 03 21 01 FF",
        "30 02 3F 00" /* cut high tag */,
        // does not decode plainly: the decoder stops, cuts, concatenates or fails inside
        "30 02 00 00", "30 02 02 00", "30 02 01 00", "30 03 01 02 FF", "30 02 05 01 00", "30 04 05 02 05 00",
        "30 05 01 02 FF 05 00", "30 02 06 00",
        "30 02 03 00", "30 04 30 03 02 01 05", "30 03 02 05 01", "30 80 02 01 05 00 00", "30 04 24 02 04 00",
        "30 06 23 04 03 02 00 FF", "30 03 04 80 00", "30 02 A0 80", "30 03 85 80 00", "30 02 02 85",
        "30 06 02 84 80 00 00 00", "30 07 BF FF FF FF FF 7F 00", "30 08 06 06 FF FF FF FF FF 7F",
        "30 05 30 03 02 01", "30 01", "30", "00 00", "", "05 00", "02 01 05", "A0 02 30 00 31 00",
    };
    for (char const* c : cases)
        ExpectSame(Hex(c), c);
}

TEST(DeferredStructures, NestingAtAndPastTheBound)
{
    for (int n : {1, 2, 100, 255, 256, 257, 300})
        ExpectSame(Nested(n, Hex("02 01 05")), "nesting " + std::to_string(n));
    for (int n : {255, 256, 257})
        ExpectSame(Nested(n, {}), "empty nesting " + std::to_string(n));
}

TEST(DeferredStructures, ObjectIdentifierArcBound)
{
    for (int nArcs : {2, 63, 64, 65, 200}) {
        Bytes content{0x2A};
        for (int i = 2; i < nArcs; ++i)
            content.push_back(static_cast<unsigned char>(i % 100));
        ExpectSame(Tlv(0x30, Tlv(0x06, content)), "arcs " + std::to_string(nArcs));
    }
}

// Large values are read in place from the message: each of them, past the lending size
// and below, with bad octets near the end.
TEST(DeferredStructures, LargeValuesAgree)
{
    Bytes entries;
    for (int i = 0; i < 3000; ++i) {
        Bytes entry = Tlv(0x02, {static_cast<unsigned char>(0x10 + i % 0x60), static_cast<unsigned char>(i)});
        Bytes const oid = Tlv(0x06, Hex("55 1D 15"));
        entry.insert(entry.end(), oid.begin(), oid.end());
        Bytes const seq = Tlv(0x30, entry);
        entries.insert(entries.end(), seq.begin(), seq.end());
    }
    Bytes const big = Tlv(0x30, Tlv(0x30, entries));
    ASSERT_GT(big.size(), 20000u);
    ExpectSame(big, "large");
    Bytes two = big;
    two.insert(two.end(), big.begin(), big.end());
    ExpectSame(two, "two large values");
    Bytes bad = big;
    bad[bad.size() - 3] = 0x00; // an INTEGER's tag becomes end-of-contents
    ExpectSame(bad, "large with a bad octet");
    Bytes loose = big;
    loose[loose.size() - 4] = 0x01; // a non-minimal integer: decodes, re-encodes otherwise
    ExpectSame(loose, "large non-canonical");
}

// The fuzz seeds and real messages, whole and with octets flipped at seeded places.
TEST(DeferredStructures, SeedsAndFlippedMessagesAgree)
{
    namespace fs = std::filesystem;
    std::vector<Bytes> inputs;
    for (char const* folder : {"fuzz/libsig/corpus/sig_ber_decode", "fuzz/libsig/corpus/sig_der_roundtrip",
                               "fuzz/libsig/corpus/sig_cms_fuzz", "fuzz/libsig/corpus/sig_certificate_fuzz"}) {
        fs::path const dir = fs::path(vorlex_test::SourceRoot()) / folder;
        std::error_code ec;
        for (auto const& entry : fs::directory_iterator(dir, ec))
            if (entry.is_regular_file())
                inputs.push_back(ReadFile(entry.path().string()));
    }
    ASSERT_GE(inputs.size(), 20u) << "the seed corpora are missing";
    // The directory's order is the file system's: sorted, the seeded mutations below meet the
    // same inputs on every machine.
    std::sort(inputs.begin(), inputs.end());
    std::mt19937 random(84);
    int nCases = 0;
    for (Bytes const& input : inputs) {
        ExpectSame(input, "seed of " + std::to_string(input.size()) + " octets");
        if (input.empty())
            continue;
        for (int i = 0; i < 12; ++i) {
            Bytes flipped = input;
            size_t const at = random() % flipped.size();
            flipped[at] = static_cast<unsigned char>(random() % 3 == 0 ? 0x80 : random());
            ExpectSame(flipped, "flipped at " + std::to_string(at));
            ++nCases;
        }
    }
    EXPECT_GT(nCases, 200);
}

// Changes through any accessor reach the encoding; untouched siblings keep their octets.
TEST(DeferredStructures, ChangesAreEncoded)
{
    Bytes const input = Hex("30 0C 30 03 02 01 05 30 05 06 03 2A 86 48");
    struct {
        char const* name;
        void (*change)(CDataValue*);
        char const* der;
    } const cases[] = {
        {"add to a child", [](CDataValue* p) { p->GetAt(0)->Add(new SIG::CNullValue()); },
         "30 0E 30 05 02 01 05 05 00 30 05 06 03 2A 86 48"},
        {"replace a child", [](CDataValue* p) { p->SetAt(1, new SIG::CIntegerValue(7)); },
         "30 08 30 03 02 01 05 02 01 07"},
        {"through the children array",
         [](CDataValue* p) {
             auto* s = RUV::ObjectCast<SIG::CStructValue*>(p->GetAt(1));
             CDataValue* pNew = new SIG::CBooleanValue(true);
             pNew->AddRef(); // the structure releases each element
             s->GetChildren().Add(pNew);
         },
         "30 0F 30 03 02 01 05 30 08 06 03 2A 86 48 01 01 FF"},
        {"add at the top", [](CDataValue* p) { p->Add(new SIG::CNullValue()); },
         "30 0E 30 03 02 01 05 30 05 06 03 2A 86 48 05 00"},
    };
    for (auto const& c : cases) {
        for (bool bAtOnce : {true, false}) {
            SIG::CMessage message(input.data(), input.size());
            CObjectPtr<CDataValue> pValue = bAtOnce ? SIG::Asn1Detail::DecodeValueAtOnce(message) : message.Decode();
            ASSERT_TRUE(pValue);
            c.change(pValue.get());
            EXPECT_EQ(ToHex(Encode(pValue)), c.der) << c.name << (bAtOnce ? " at once" : " deferred");
        }
    }
    // A child taken into a tree of its own encodes from its octets, and as itself.
    SIG::CMessage message(input.data(), input.size());
    CObjectPtr<CDataValue> pValue = message.Decode();
    CObjectPtr<CDataValue> pOuter = new SIG::CSet();
    pOuter->Add(pValue->GetAt(1));
    pOuter->Add(pValue->GetAt(0));
    EXPECT_EQ(ToHex(Encode(pOuter)), "31 0C 30 03 02 01 05 30 05 06 03 2A 86 48");
}

// The tree outlives its message, and does not see later changes to the message's octets.
TEST(DeferredStructures, TreesOutliveAndIgnoreTheirMessage)
{
    Bytes inner;
    for (int i = 0; i < 2000; ++i) {
        Bytes const v = Tlv(0x04, {static_cast<unsigned char>(i), static_cast<unsigned char>(i >> 8)});
        inner.insert(inner.end(), v.begin(), v.end());
    }
    Bytes const input = Tlv(0x30, Tlv(0x30, inner));
    std::string const expected = Describe(Decode(input).get());

    CObjectPtr<CDataValue> pGone;
    {
        SIG::CMessage message(input.data(), input.size());
        pGone = message.Decode();
    }
    EXPECT_EQ(ToHex(Encode(pGone)), ToHex(input));
    EXPECT_EQ(Describe(pGone.get()), expected);

    {
        RUV::CBuffer<unsigned char, false, 8ul> buffer;
        buffer.append(input.data(), input.size());
        SIG::CMessage message(std::move(buffer));
        CObjectPtr<CDataValue> pValue = message.Decode();
        message.GetBuffer().data()[10] ^= 0xFF; // the tree was given a copy first
        message.GetData()[11] ^= 0xFF;
        EXPECT_EQ(Describe(pValue.get()), expected);
        EXPECT_EQ(ToHex(Encode(pValue)), ToHex(input));
    }
    {
        SIG::CMessage message(input.data(), input.size());
        CObjectPtr<CDataValue> pValue = message.Decode();
        CObjectPtr<RUV::CMemoryStream> pStream = new RUV::CMemoryStream();
        unsigned char const other[] = {0x30, 0x00};
        pStream->Write(other, sizeof other);
        ASSERT_TRUE(message.Read(pStream.get()));
        EXPECT_EQ(Describe(pValue.get()), expected);
        EXPECT_EQ(Describe(message.Decode().get()), Describe(Decode(Hex("30 00")).get()));
    }
    {
        // A message taken into an encoded value: the tree keeps its own octets.
        SIG::CMessage message(input.data(), input.size());
        CObjectPtr<CDataValue> pValue = message.Decode();
        CObjectPtr<CDataValue> pEncoded = new SIG::CEncodedValue(std::move(message));
        EXPECT_EQ(Describe(pValue.get()), expected);
        EXPECT_EQ(pEncoded->GetSize(), input.size());
    }
    {
        // Decoded twice from one message, the first tree read after the second decode.
        SIG::CMessage message(input.data(), input.size());
        CObjectPtr<CDataValue> pFirst = message.Decode();
        CObjectPtr<CDataValue> pSecond = message.Decode();
        EXPECT_EQ(Describe(pFirst.get()), expected);
        EXPECT_EQ(Describe(pSecond.get()), expected);
    }
}

// Several threads reading one tree for the first time all see every child.
TEST(DeferredStructures, ConcurrentReaders)
{
    Bytes entries;
    for (int i = 0; i < 500; ++i) {
        Bytes const e = Tlv(0x30, Tlv(0x30, Tlv(0x02, {static_cast<unsigned char>(i & 0x7F)})));
        entries.insert(entries.end(), e.begin(), e.end());
    }
    Bytes const input = Tlv(0x30, entries);
    std::string const expected = Describe(Decode(input).get());
    for (int round = 0; round < 5; ++round) {
        CObjectPtr<CDataValue> pValue = Decode(input);
        std::atomic<int> nSame{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([&] {
                if (Describe(pValue.get()) == expected)
                    ++nSame;
            });
        for (auto& t : threads)
            t.join();
        EXPECT_EQ(nSame.load(), 4);
    }
}

// A structure opened between the size pass and the writing pass (as another reader may)
// is written as the size pass decided.
TEST(DeferredStructures, PassesAgreeWhenOpenedInBetween)
{
    Bytes const input = Hex("30 0C 30 03 02 01 05 30 05 06 03 2A 86 48");
    for (int nOpen = 0; nOpen < 3; ++nOpen) {
        SIG::CMessage message(input.data(), input.size());
        CObjectPtr<CDataValue> pValue = message.Decode();
        if (nOpen == 2)
            pValue->GetCount(); // the top opened before the size pass, its children after
        RUV::CBuffer<uint64_t, false, 1> sizes;
        SIG::CDERSizeComputer computer;
        computer.m_pStructSizes = &sizes;
        ASSERT_TRUE(pValue->Visit(&computer));
        EXPECT_EQ(computer.GetSize(), input.size());
        if (nOpen == 1)
            pValue->GetCount();
        else if (nOpen == 2)
            pValue->GetAt(0)->GetCount();
        SIG::CMessage out(static_cast<unsigned long>(computer.GetSize()));
        SIG::CDEREncoder encoder(out);
        encoder.m_pStructSizes = &sizes;
        ASSERT_TRUE(pValue->Visit(&encoder)) << nOpen;
        EXPECT_EQ(ToHex(out.GetData(), out.GetSize()), ToHex(input)) << nOpen;
    }
}
