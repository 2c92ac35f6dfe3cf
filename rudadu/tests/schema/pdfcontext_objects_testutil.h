// Objects built in memory for the schema's case tables (names, numbers, strings,
// dictionaries, arrays, direct and indirect streams), and one step of a walk: the node of
// a dictionary entry or of an array element.
#pragma once

#include <rudadu/schema/pdfcontext.h>
#include <rudadu/syntax/pdfindirectobject.h>
#include <rudadu/syntax/pdfobject.h>
#include <rudadu/syntax/pdfstreamobject.h>

#include <duzuru/core/ruvstream.h>

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace schematest {

using PDF::CObjectPtr;

inline CObjectPtr Name(char const* sz)
{
    return CObjectPtr(new PDF::CNameObject(sz));
}

inline CObjectPtr Int(int n)
{
    return CObjectPtr(new PDF::CIntegerObject(n));
}

inline CObjectPtr Real(double d)
{
    return CObjectPtr(new PDF::CRealObject(d));
}

inline CObjectPtr Bool(bool b)
{
    return CObjectPtr(new PDF::CBooleanObject(b));
}

// A byte string (the bytes may hold zeros).
inline CObjectPtr Str(std::string const& bytes)
{
    return CObjectPtr(new PDF::CStringObject(reinterpret_cast<unsigned char const*>(bytes.data()),
                                             static_cast<int>(bytes.size())));
}

using TEntries = std::initializer_list<std::pair<char const*, CObjectPtr>>;

inline CObjectPtr Dict(TEntries entries = {})
{
    CObjectPtr p(new PDF::CDictionaryObject());
    for (auto const& entry : entries)
        p->AddEntry(entry.first, entry.second);
    return p;
}

inline CObjectPtr Array(std::initializer_list<CObjectPtr> elements = {})
{
    CObjectPtr p(new PDF::CArrayObject());
    for (auto const& element : elements)
        p->Add(element);
    return p;
}

// Stream data alone: passes the stream test, not the dictionary test.
inline CObjectPtr DirectStream()
{
    return CObjectPtr(new PDF::CStreamObject(new RUV::CMemoryStream()));
}

// A stream as a parsed document holds it: an indirect object with a dictionary value and
// stream data, which passes both the stream and the dictionary test.
inline CObjectPtr Stream(TEntries entries = {}, int nObjNumber = 1)
{
    auto* pObject = new PDF::CIndirectObject(nObjNumber, 0, nullptr, -1, PDF::eObjStmCategoryNone);
    CObjectPtr p(pObject);
    pObject->SetLoadedValue(Dict(entries));
    pObject->SetLoadedStreamObject(DirectStream());
    return p;
}

template <class T>
CTX::IContext const* Node()
{
    return CTX::Instance<T>();
}

inline CTX::IContext const* Key(CTX::IContext const* pParent, char const* szKey, CObjectPtr const& pValue)
{
    auto const* pDict = dynamic_cast<CTX::CDict const*>(pParent);
    return pDict ? pDict->Get(szKey, pValue.get()) : nullptr;
}

inline CTX::IContext const* Index(CTX::IContext const* pParent, int nIndex, CObjectPtr const& pValue)
{
    auto const* pArray = dynamic_cast<CTX::CArray const*>(pParent);
    return pArray ? pArray->Get(nIndex, pValue.get()) : nullptr;
}

// The name of a node for messages: its registered name, "null", or "(composed)".
inline std::string NodeText(CTX::IContext const* pNode)
{
    if (!pNode)
        return "null";
    std::string const name = CTX::GetNodeName(pNode);
    return name.empty() ? "(composed)" : name;
}

// One lookup of a case table: by key when szKey is set, else by index.
struct CLookupCase {
    char const* m_szWhat;
    CTX::IContext const* m_pParent;
    char const* m_szKey;
    int m_nIndex;
    CObjectPtr m_pValue;
    CTX::IContext const* m_pExpected;
};

inline CLookupCase ByKey(char const* szWhat, CTX::IContext const* pParent, char const* szKey, CObjectPtr pValue,
                         CTX::IContext const* pExpected)
{
    return {szWhat, pParent, szKey, 0, std::move(pValue), pExpected};
}

inline CLookupCase ByIndex(char const* szWhat, CTX::IContext const* pParent, int nIndex, CObjectPtr pValue,
                           CTX::IContext const* pExpected)
{
    return {szWhat, pParent, nullptr, nIndex, std::move(pValue), pExpected};
}

inline CTX::IContext const* Look(CLookupCase const& c)
{
    return c.m_szKey ? Key(c.m_pParent, c.m_szKey, c.m_pValue) : Index(c.m_pParent, c.m_nIndex, c.m_pValue);
}

// One mark of a node: the volatile answer for a mask, or (mask 0) the weak answer.
struct CMarkCase {
    char const* m_szWhat;
    CTX::IContext const* m_pNode;
    unsigned int m_nMask;
    bool m_bExpected;
};

// The node's answer; pObject is the node as a CObject (the caller checks it is one).
inline bool Mark(CTX::CObject const* pObject, CMarkCase const& c)
{
    return c.m_nMask == 0 ? pObject->IsWeakReference() : pObject->IsVolatile(c.m_nMask);
}

inline void ExpectMarks(std::initializer_list<CMarkCase> cases)
{
    for (auto const& c : cases) {
        SCOPED_TRACE(c.m_szWhat);
        auto const* pObject = dynamic_cast<CTX::CObject const*>(c.m_pNode);
        ASSERT_NE(pObject, nullptr);
        EXPECT_EQ(Mark(pObject, c), c.m_bExpected) << (c.m_nMask ? "volatile mask " : "weak ") << c.m_nMask;
    }
}

inline void ExpectLookups(std::vector<CLookupCase> const& cases)
{
    for (auto const& c : cases) {
        SCOPED_TRACE(c.m_szWhat);
        CTX::IContext const* const pNode = Look(c);
        EXPECT_EQ(pNode, c.m_pExpected) << "got " << NodeText(pNode) << ", expected " << NodeText(c.m_pExpected);
    }
}

} // namespace schematest
