// A value tree built from the bytes encodes as DER that decodes back to the same DER and
// the same number of nodes, with definite lengths only and nothing left over.
//
// The bytes are a small program: each byte chooses a node kind, the following bytes its
// value; structures open and close.
#include <libsig/asn1/sigasn1.h>
#include <libsig/asn1/sigasn1message.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Does not depend on NDEBUG, so the checks hold in release builds too.
void Check(bool bCondition)
{
    if (!bCondition)
        std::abort();
}

// Reads past the end give 0 instead of failing, so an input of any length, even an empty one,
// describes a complete tree.
class CReader {
public:
    CReader(uint8_t const* p, size_t n) : m_p(p), m_n(n) {}
    bool AtEnd() const { return m_i >= m_n; }
    unsigned Byte() { return m_i < m_n ? m_p[m_i++] : 0; }
    uint32_t Word()
    {
        // The first byte is the highest: 01 02 03 04 gives 0x01020304.
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v = (v << 8) | Byte();
        return v;
    }
    std::vector<unsigned char> Octets(size_t nMax)
    {
        // One byte chooses a length from 0 to nMax; the result is shorter when the input ends
        // first.
        size_t const n = Byte() % (nMax + 1);
        std::vector<unsigned char> v;
        for (size_t i = 0; i < n && !AtEnd(); ++i)
            v.push_back(static_cast<unsigned char>(Byte()));
        return v;
    }

private:
    uint8_t const* m_p;
    size_t m_n;
    size_t m_i = 0;
};

// Universal tags that decode as the string kind they were built as.
int const g_stringTags[] = {12, 18, 19, 20, 22, 23, 24, 26, 30, 7, 8, 9, 13, 25, 27, 28};

// Takes a kind from 0 to 8 and reads from the input only what that kind needs.
RUV::CObjectPtr<SIG::CDataValue> Leaf(CReader& in, unsigned kind)
{
    switch (kind) {
    case 0:
        return new SIG::CNullValue();
    case 1:
        return new SIG::CBooleanValue(in.Byte() & 1);
    case 2:
        // The signed shift spreads the values over all encoded lengths and keeps the sign:
        // 0x80000000 shifted by 31 is -1.
        return new SIG::CIntegerValue(static_cast<int>(in.Word()) >> (in.Byte() % 32));
    case 3: {
        std::vector<unsigned char> const v = in.Octets(200);
        return new SIG::COctetStringValue(v.data(), v.size());
    }
    case 4: {
        std::vector<unsigned char> const v = in.Octets(40);
        return new SIG::CBitStringValue(v.data(), v.size(), static_cast<int>(in.Byte() % 8));
    }
    case 5: {
        int arcs[SIG::CObjectIdentifier::kMaxArcs];
        // Gives 2 to kMaxArcs arcs, so the array is never overrun.
        int const n = 2 + static_cast<int>(in.Byte() % (SIG::CObjectIdentifier::kMaxArcs - 1));
        arcs[0] = static_cast<int>(in.Byte() % 3);
        // The first two arcs are encoded together as 40 * first + second, so the second must stay
        // below 40 unless the first is 2. The limit in that case leaves room to add 80 within an
        // int.
        arcs[1] = arcs[0] < 2 ? static_cast<int>(in.Byte() % 40) : static_cast<int>(in.Word() % 0x7FFFFF00u);
        for (int i = 2; i < n; ++i)
            arcs[i] = static_cast<int>(in.Word() & 0x7FFFFFFF) >> (in.Byte() % 31);
        return new SIG::CObjectIdentifier(arcs, n);
    }
    case 6: {
        std::vector<unsigned char> const v = in.Octets(60);
        int const tag = g_stringTags[in.Byte() % (sizeof g_stringTags / sizeof g_stringTags[0])];
        return new SIG::CStringValue(tag, v.data(), v.size());
    }
    case 7: {
        std::vector<unsigned char> const v = in.Octets(30);
        // Gives 0x40, 0x80 or 0xC0 and never the universal class 0, so the arbitrary tag below
        // cannot be taken for a built-in type.
        int const cls = static_cast<int>(1 + in.Byte() % 3) << 6;
        // Covers both identifier forms, as tags from 31 up need more than one identifier byte.
        int const tag = (in.Byte() & 1) ? static_cast<int>(in.Word() & 0x7FFFFFFF) : static_cast<int>(in.Byte() % 64);
        return new SIG::CStringValue(cls, tag, v.data(), v.size());
    }
    default: {
        // A large integer held as octets, as the certificate serials are.
        std::vector<unsigned char> v = in.Octets(24);
        // Pads to five octets, more than a 32-bit integer holds: an empty value becomes 1, 2, 3,
        // 4, 5.
        while (v.size() < 5)
            v.push_back(static_cast<unsigned char>(v.size() + 1));
        return new SIG::CStringValue(2, v.data(), v.size());
    }
    }
}

// Builds one node and, for a structure, its children by recursion; nodes is shared by all levels
// and counts the whole tree.
RUV::CObjectPtr<SIG::CDataValue> Tree(CReader& in, int depth, int& nodes)
{
    unsigned const op = in.Byte();
    unsigned const kind = op % 13;
    ++nodes;
    // Kinds 0 to 8 are leaves. At depth 48 the structure kinds become leaves too, which bounds the
    // recursion: 9 turns into 0 and 12 into 3.
    if (kind < 9 || depth >= 48)
        return Leaf(in, kind % 9);
    RUV::CObjectPtr<SIG::CDataValue> p;
    if (kind == 9)
        p = new SIG::CSequence();
    else if (kind == 10)
        p = new SIG::CSet();
    else if (kind == 11)
        p = new SIG::CStructValue(static_cast<int>(1 + in.Byte() % 3) << 6, static_cast<int>(in.Byte() % 40));
    else
        p = new SIG::CSet(0x80, static_cast<int>(in.Byte() % 4));
    int const n = static_cast<int>(in.Byte() % 8);
    // The limit is tested before each child and a call adds one node for itself, so the tree stops
    // at 4000 nodes. Stopping at the end of input avoids a tail of null leaves made from zeros.
    for (int i = 0; i < n && !in.AtEnd() && nodes < 4000; ++i)
        p->Add(Tree(in, depth + 1, nodes));
    return p;
}

int CountNodes(SIG::CDataValue* p)
{
    int n = 1;
    for (int i = 0; i < p->GetCount(); ++i)
        n += CountNodes(p->GetAt(i));
    return n;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size > (1u << 16))
        return 0;
    CReader in(data, size);
    int nodes = 0;
    RUV::CObjectPtr<SIG::CDataValue> pTree = Tree(in, 0, nodes);

    SIG::CMessage first;
    Check(first.Encode(pTree));
    SIG::CDERSizeComputer computer;
    // The size pass and the encoder work separately, so their agreement tests both.
    Check(pTree->Visit(&computer) && computer.GetSize() == first.GetSize());

    SIG::CMessage decoder(first.GetData(), first.GetSize());
    RUV::CObjectPtr<SIG::CDataValue> pBack = decoder.Decode();
    Check(pBack != nullptr);
    Check(decoder.IsDefiniteForm());
    Check(static_cast<uint64_t>(decoder.GetReadPosition()) == first.GetSize());
    // Catches a structure read back as a leaf or the reverse, which equal bytes alone would not
    // show.
    Check(CountNodes(pBack) == CountNodes(pTree));

    SIG::CMessage second;
    Check(second.Encode(pBack));
    // The sizes must be known equal before memcmp, which reads first.GetSize() bytes from both
    // buffers.
    Check(second.GetSize() == first.GetSize());
    Check(std::memcmp(second.GetData(), first.GetData(), first.GetSize()) == 0);

    // A given capacity too small fails cleanly and never writes past it.
    if (first.GetSize() > 1) {
        // One byte short is the tightest case; the condition above keeps the capacity at 1 or
        // more.
        SIG::CMessage small(first.GetSize() - 1);
        Check(!small.Encode(pTree));
        Check(small.GetSize() <= first.GetSize() - 1);
    }
    return 0;
}
