// The schema's combinators: field order and fall-back to the base, CNull for a known key
// without value, positional and repeating arrays, alternatives by kind, weak and volatile
// marks, and the registry.
#include <rudadu/schema/pdfcontext.h>

#include <rudadu/syntax/pdfobject.h>

#include <gtest/gtest.h>

#include <set>
#include <string>

using namespace PDF;

namespace {

// Looks up keys and indexes on the shared schema nodes and compares the returned pointers with the
// instance of the expected type. The small factories build a value, Node supplies the shared
// instance, and Key and Index take one lookup step each, so the result of one step can be the
// parent of the next. A nullptr result means that the value gets no type, or that the parent was
// no dictionary or array node at all. Marked nodes are checked by a cast to their kind and by
// their answers about the marks.
CObjectPtr Name(char const* sz)
{
    return CObjectPtr(new CNameObject(sz));
}

CObjectPtr Integer(int n)
{
    return CObjectPtr(new CIntegerObject(n));
}

CObjectPtr Array()
{
    return CObjectPtr(new CArrayObject());
}

CObjectPtr Dict()
{
    return CObjectPtr(new CDictionaryObject());
}

template <class T>
CTX::IContext const* Node()
{
    return CTX::Instance<T>();
}

// The cast yields null for a null parent and for a node that is no CDict, so a chain of steps ends
// in nullptr instead of a crash. An empty pValue reaches Get as a null pointer.
CTX::IContext const* Key(CTX::IContext const* pParent, char const* szKey, CObjectPtr const& pValue)
{
    auto const* pDict = dynamic_cast<CTX::CDict const*>(pParent);
    return pDict ? pDict->Get(szKey, pValue.get()) : nullptr;
}

// The index is passed on unchecked, so negative and too large ones are answered by the node's own
// Get.
CTX::IContext const* Index(CTX::IContext const* pParent, int nIndex, CObjectPtr const& pValue)
{
    auto const* pArray = dynamic_cast<CTX::CArray const*>(pParent);
    return pArray ? pArray->Get(nIndex, pValue.get()) : nullptr;
}

TEST(SchemaFramework, FieldsInOrderThenBase)
{
    auto const* pPages = Node<CTX::CPages>();
    EXPECT_EQ(Key(pPages, "Type", Name("Pages")), Node<CTX::CName>());
    EXPECT_EQ(Key(pPages, "Count", Integer(3)), Node<CTX::CPageCount>());
    EXPECT_EQ(Key(pPages, "MediaBox", Array()), Node<CTX::CRectangle>()); // from the base
    // nullptr says that neither CPages nor its base types the key; CNull further down says that
    // the key is typed but has no value.
    EXPECT_EQ(Key(pPages, "Rotate", Integer(90)), nullptr);
    EXPECT_EQ(Key(pPages, "type", Name("Pages")), nullptr); // case-sensitive
    EXPECT_EQ(Key(pPages, "Typ", Name("Pages")), nullptr);  // whole keys only
    EXPECT_EQ(Key(pPages, "Types", Name("Pages")), nullptr);
    EXPECT_EQ(Key(pPages, "", Name("Pages")), nullptr);
    // A plain field does not test the kind; a known key without value gives CNull.
    EXPECT_EQ(Key(pPages, "Kids", Name("x")), Node<CTX::CPagesKids>());
    EXPECT_EQ(Key(pPages, "Count", CObjectPtr()), Node<CTX::CNull>());
}

TEST(SchemaFramework, WeakAndVolatileMarks)
{
    auto const* pParent = dynamic_cast<CTX::CObject const*>(Key(Node<CTX::CPages>(), "Parent", Dict()));
    // Stops the test here, since the next lines dereference pParent.
    ASSERT_NE(pParent, nullptr);
    EXPECT_TRUE(pParent->IsWeakReference());
    EXPECT_NE(dynamic_cast<CTX::CPages const*>(pParent), nullptr);
    // The marked node keeps the lookup of CPages, so a walk can go on through it.
    EXPECT_EQ(Key(pParent, "Count", Integer(1)), Node<CTX::CPageCount>());

    auto const* pDate = dynamic_cast<CTX::CObject const*>(
        Key(Node<CTX::CCollectionFolder>(), "CreationDate", CObjectPtr(new CStringObject(CString("D:2020")))));
    ASSERT_NE(pDate, nullptr);
    // The argument is a mask: this date answers to bit 2 alone, not to 1 or 4.
    EXPECT_TRUE(pDate->IsVolatile(2));
    EXPECT_FALSE(pDate->IsVolatile(1));
    EXPECT_FALSE(pDate->IsVolatile(4));
    EXPECT_NE(dynamic_cast<CTX::CDate const*>(pDate), nullptr);
}

TEST(SchemaFramework, PositionalAndRepeatingArrays)
{
    auto const* pDest = Node<CTX::CDestinationArray>();
    EXPECT_EQ(Index(pDest, 0, Dict()), Node<CTX::CPage>());
    EXPECT_EQ(Index(pDest, 1, Name("XYZ")), Node<CTX::CName>());
    // Index 5 is the last typed position and 6 is past the end. The integer gets the CReal node of
    // its position.
    EXPECT_EQ(Index(pDest, 5, Integer(0)), Node<CTX::CReal>());
    EXPECT_EQ(Index(pDest, 6, Integer(0)), nullptr);
    EXPECT_EQ(Index(pDest, -1, Integer(0)), nullptr);
    EXPECT_EQ(Index(pDest, 2, CObjectPtr()), Node<CTX::CNull>());

    // Nums repeats a pair of types: even indexes give CInteger, odd ones CPageLabel. Index 3 is
    // the second of its pair, as 1 is. Unlike the single repeated type below, a negative index
    // gives nullptr.
    auto const* pNums = Key(Node<CTX::CPageLabels>(), "Nums", Array());
    ASSERT_NE(pNums, nullptr);
    EXPECT_EQ(Index(pNums, 0, Integer(0)), Node<CTX::CInteger>());
    EXPECT_EQ(Index(pNums, 2, Integer(4)), Node<CTX::CInteger>());
    EXPECT_EQ(Index(pNums, 1, Dict()), Node<CTX::CPageLabel>());
    EXPECT_EQ(Index(pNums, 3, Dict()), Node<CTX::CPageLabel>());
    EXPECT_EQ(Index(pNums, -1, Dict()), nullptr);

    // One type repeats for every index, negative ones included.
    auto const* pOn = Key(Node<CTX::COCConf>(), "ON", Array());
    EXPECT_EQ(Index(pOn, 37, Dict()), Node<CTX::COCGroup>());
    EXPECT_EQ(Index(pOn, -3, Dict()), Node<CTX::COCGroup>());
}

TEST(SchemaFramework, AlternativesByKind)
{
    auto const* pItem = Node<CTX::COutlineItem>();
    EXPECT_EQ(Key(pItem, "Dest", Name("chap1")), Node<CTX::CNamedDestinationName>());
    EXPECT_EQ(Key(pItem, "Dest", CObjectPtr(new CStringObject(CString("chap1")))), Node<CTX::CNamedDestinationString>());
    EXPECT_EQ(Key(pItem, "Dest", Array()), Node<CTX::CDestinationArray>());
    EXPECT_EQ(Key(pItem, "Dest", Dict()), nullptr);
    // Without a value there is no kind to choose by, so the result is nullptr, not the CNull of a
    // plain field.
    EXPECT_EQ(Key(pItem, "Dest", CObjectPtr()), nullptr);

    auto const* pProps = Node<CTX::COCProperties>();
    EXPECT_EQ(Key(pProps, "OCGs", Dict()), Node<CTX::COCGroup>());
    EXPECT_NE(dynamic_cast<CTX::CArray const*>(Key(pProps, "OCGs", Array())), nullptr);
    EXPECT_EQ(Key(pProps, "OCGs", Name("x")), nullptr);
}

TEST(SchemaFramework, UntypedParentsTypeNothing)
{
    EXPECT_EQ(Key(nullptr, "Type", Name("x")), nullptr);
    EXPECT_EQ(Key(Node<CTX::CName>(), "Type", Name("x")), nullptr);
    EXPECT_EQ(Index(Node<CTX::CPages>(), 0, Dict()), nullptr);
    // CDict itself passes the cast in Key, so this nullptr comes from its Get, while the three
    // above come from the helpers' casts.
    EXPECT_EQ(Key(Node<CTX::CDict>(), "Type", Name("x")), nullptr);
}

TEST(SchemaFramework, RegistryNamesDistinctNodes)
{
    std::set<CTX::IContext const*> nodes;
    std::set<std::string> names;
    for (auto const& entry : CTX::GetNodeTypes()) {
        // insert reports false for a duplicate, so a node or name registered twice fails with its
        // name.
        EXPECT_TRUE(nodes.insert(entry.m_pNode).second) << entry.m_szName;
        EXPECT_TRUE(names.insert(entry.m_szName).second) << entry.m_szName;
        EXPECT_STREQ(CTX::GetNodeName(entry.m_pNode), entry.m_szName);
    }
    EXPECT_GT(nodes.size(), 240u);
    // The fast downcasts answer as the run-time casts do.
    for (auto const& entry : CTX::GetNodeTypes()) {
        EXPECT_EQ(entry.m_pNode->AsDict(), dynamic_cast<CTX::CDict const*>(entry.m_pNode)) << entry.m_szName;
        EXPECT_EQ(entry.m_pNode->AsArray(), dynamic_cast<CTX::CArray const*>(entry.m_pNode)) << entry.m_szName;
    }
    EXPECT_EQ(CTX::AsDict(nullptr), nullptr);
    EXPECT_EQ(CTX::AsArray(nullptr), nullptr);
    // A node composed with a mark is not in the registry; its name is an empty string, not a null
    // pointer.
    EXPECT_STREQ(CTX::GetNodeName(Node<CTX::CWeakRef<CTX::CPages>>()), "");
}

} // namespace
