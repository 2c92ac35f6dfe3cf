// Helpers of the colour and font schema tests: small PDF objects built in memory, the two
// lookups a walker makes, and tables of lookup cases run one by one.
#pragma once

#include <rudadu/schema/pdfcontext.h>

#include <rudadu/syntax/pdfindirectobject.h>
#include <rudadu/syntax/pdfobject.h>
#include <rudadu/syntax/pdfstreamobject.h>

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace schema_test {

using PDF::CObjectPtr;

inline CObjectPtr Name(char const* sz)
{
    return CObjectPtr(new PDF::CNameObject(sz));
}

inline CObjectPtr Integer(int n)
{
    return CObjectPtr(new PDF::CIntegerObject(n));
}

inline CObjectPtr Real(double d)
{
    return CObjectPtr(new PDF::CRealObject(d));
}

inline CObjectPtr String(char const* sz)
{
    return CObjectPtr(new PDF::CStringObject(PDF::CString(sz)));
}

inline CObjectPtr Boolean(bool b)
{
    return CObjectPtr(new PDF::CBooleanObject(b));
}

inline CObjectPtr Array(std::initializer_list<CObjectPtr> elements = {})
{
    CObjectPtr p(new PDF::CArrayObject());
    for (auto const& element : elements)
        p->Add(element);
    return p;
}

inline CObjectPtr Dict(std::initializer_list<std::pair<char const*, CObjectPtr>> entries = {})
{
    CObjectPtr p(new PDF::CDictionaryObject());
    for (auto const& [szKey, pValue] : entries)
        p->AddEntry(szKey, pValue);
    return p;
}

// An indirect object holding the value, as the parser makes it (no file, never written).
inline CObjectPtr Indirect(CObjectPtr const& pValue, int nObjNumber = 1)
{
    auto* pObject = new PDF::CIndirectObject(nObjNumber, 0, nullptr, -1, 9);
    CObjectPtr p(pObject);
    pObject->SetLoadedValue(pValue);
    return p;
}

// A stream: an indirect object with the dictionary as its value and empty data.
inline CObjectPtr Stream(std::initializer_list<std::pair<char const*, CObjectPtr>> entries = {}, int nObjNumber = 1)
{
    auto* pObject = new PDF::CIndirectObject(nObjNumber, 0, nullptr, -1, 9);
    CObjectPtr p(pObject);
    pObject->SetLoadedValue(Dict(entries));
    pObject->SetLoadedStreamObject(CObjectPtr(new PDF::CStreamObject(nullptr)));
    return p;
}

template <class T>
CTX::IContext const* Node()
{
    return CTX::Instance<T>();
}

// What the rule of T answers for the object.
template <class T>
CTX::IContext const* Rule(CObjectPtr const& p)
{
    return CTX::CSpecializer<T>::Specialize(p.get());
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

inline std::string Describe(CTX::IContext const* pNode)
{
    if (!pNode)
        return "no node";
    std::string const name = CTX::GetNodeName(pNode);
    return name.empty() ? std::string("a composed node") : name;
}

// One lookup: the parent node, a key (or an index when the key is null), the value, and
// the node expected.
struct SLookup {
    char const* m_szWhat;
    CTX::IContext const* m_pParent;
    char const* m_szKey;
    int m_nIndex;
    CObjectPtr m_pValue;
    CTX::IContext const* m_pExpected;
};

inline SLookup ByKey(char const* szWhat, CTX::IContext const* pParent, char const* szKey, CObjectPtr pValue,
                     CTX::IContext const* pExpected)
{
    return SLookup{szWhat, pParent, szKey, 0, std::move(pValue), pExpected};
}

inline SLookup ByIndex(char const* szWhat, CTX::IContext const* pParent, int nIndex, CObjectPtr pValue,
                       CTX::IContext const* pExpected)
{
    return SLookup{szWhat, pParent, nullptr, nIndex, std::move(pValue), pExpected};
}

inline CTX::IContext const* Look(SLookup const& c)
{
    return c.m_szKey ? Key(c.m_pParent, c.m_szKey, c.m_pValue) : Index(c.m_pParent, c.m_nIndex, c.m_pValue);
}

inline void RunLookups(std::vector<SLookup> const& cases)
{
    for (auto const& c : cases) {
        SCOPED_TRACE(c.m_szWhat);
        CTX::IContext const* pAnswer = Look(c);
        EXPECT_EQ(pAnswer, c.m_pExpected) << "answered " << Describe(pAnswer) << ", expected " << Describe(c.m_pExpected);
    }
}

// The node as the CObject it is, for its marks.
inline CTX::CObject const* AsObject(CTX::IContext const* pNode)
{
    return dynamic_cast<CTX::CObject const*>(pNode);
}

} // namespace schema_test
