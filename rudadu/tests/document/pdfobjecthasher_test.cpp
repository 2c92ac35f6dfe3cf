// Content keys of direct objects: equal for equal kinds and values in the same order,
// different wherever a key, a value, a kind, a length or an object number differs.
#include <rudadu/document/pdfdoc.h>
#include <rudadu/syntax/pdfobjecthasher.h>

#include "pdftrees_testutil.h"
#include "vorlex_test_records.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace pdftreetest;
using PDF::CObjectHasher;
using PDF::CObjectPtr;

std::string Hash(CObjectPtr const& p)
{
    CObjectHasher hasher;
    return hasher.Hash(p);
}

TEST(ObjectHasher, EqualAndDifferentObjects)
{
    EXPECT_EQ(Hash(CObjectPtr()), "D41D8CD98F00B204E9800998ECF8427E");
    auto dict = [](char const* k1, CObjectPtr v1, char const* k2, CObjectPtr v2) {
        return Dict({{k1, v1}, {k2, v2}});
    };
    EXPECT_EQ(Hash(dict("A", Int(1), "B", Str("x"))), Hash(dict("A", Int(1), "B", Str("x"))));
    EXPECT_EQ(Hash(Array({Int(1), Int(2)})), Hash(Array({Int(1), Int(2)})));

    // Pairs that must differ: each names what the key must see.
    struct {
        char const* what;
        CObjectPtr a;
        CObjectPtr b;
    } const pairs[] = {
        {"order", Array({Int(1), Int(2)}), Array({Int(2), Int(1)})},
        {"kind", Int(1), CObjectPtr(new PDF::CRealObject(1.0))},
        {"dictionary keys", Dict({{"A", Int(1)}}), Dict({{"B", Int(1)}})},
        {"string parts", Array({Str("a"), Str("b")}), Array({Str("ab")})},
        {"name parts", Array({Name("a"), Name("b")}), Array({Name("ab")})},
        {"key and value bounds", Dict({{"AB", Str("c")}}), Dict({{"A", Str("Bc")}})},
        {"nesting", Array({Array({Int(1)}), Int(2)}), Array({Array({Int(1), Int(2)})})},
        {"null elements", Array({CObjectPtr(), Int(1)}), Array({Int(1), CObjectPtr()})},
        {"empty containers", Array({Array({}), Dict({})}), Array({Dict({}), Array({})})},
        {"booleans", CObjectPtr(new PDF::CBooleanObject(true)), CObjectPtr(new PDF::CBooleanObject(false))},
        {"string and name", Str("Helvetica"), Name("Helvetica")},
        {"empty dictionary and array", Dict({}), Array({})},
    };
    for (auto const& p : pairs)
        EXPECT_NE(Hash(p.a), Hash(p.b)) << p.what;

    // Bytes fed on their own join the object's.
    CObjectHasher salted;
    salted.Add(Int(1));
    salted.Add("salt", 4);
    EXPECT_NE(std::string(salted.GetHash()), Hash(Int(1)));
    std::string const key = Hash(Dict({{"Type", Name("Font")}}));
    ASSERT_EQ(key.size(), 32u);
    EXPECT_EQ(key.find_first_not_of("0123456789ABCDEF"), std::string::npos);
}

TEST(ObjectHasher, IndirectObjectsByNumber)
{
    vorlex_test::CRecordingHandler handler;
    PDF::CDocument document(&handler);
    // Objects 4 and 5 are equal; a dictionary naming one differs from one naming the other.
    ASSERT_TRUE(OpenBytes(document, "indirect.pdf",
                          pdfdoctest::OnePagePdf("", {"<< /Same 1 >>", "<< /Same 1 >>"})));
    CObjectPtr const four = Object(document, 4);
    CObjectPtr const five = Object(document, 5);
    EXPECT_NE(Hash(Dict({{"F", four}})), Hash(Dict({{"F", five}})));
    EXPECT_EQ(Hash(Dict({{"F", four}})), Hash(Dict({{"F", Object(document, 4)}})));
    // The object is not followed: its content does not change the key.
    std::string const before = Hash(Dict({{"F", four}}));
    four->AddEntry("Changed", Int(2));
    EXPECT_EQ(Hash(Dict({{"F", four}})), before);

    // Containers deeper than any walk goes are unique, never equal to another deep one.
    CObjectPtr a = Int(0);
    CObjectPtr b = Int(0);
    for (int i = 0; i < 1100; ++i) {
        a = Array({a});
        b = Array({b});
    }
    EXPECT_NE(Hash(a), Hash(b));
}

} // namespace
