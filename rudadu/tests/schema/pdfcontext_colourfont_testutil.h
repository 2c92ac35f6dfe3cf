// Helpers of the colour and font schema tests: small PDF objects built in memory, the two
// lookups a walker makes, and tables of lookup cases run one by one.
#pragma once

#include <rudadu/schema/pdfcontext.h>

#include "schema/pdfcontext_objects_testutil.h"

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
using schematest::Array;
using schematest::ByIndex;
using schematest::ByKey;
using schematest::Dict;
using schematest::Index;
using schematest::Key;
using schematest::Look;
using schematest::Name;
using schematest::Node;
using schematest::Real;
using schematest::Stream;
using SLookup = schematest::CLookupCase;

inline CObjectPtr Integer(int n)
{
    return schematest::Int(n);
}

inline CObjectPtr String(char const* sz)
{
    return schematest::Str(sz);
}

inline CObjectPtr Boolean(bool b)
{
    return schematest::Bool(b);
}

// An indirect object holding the value, as the parser makes it (no file, never written).
inline CObjectPtr Indirect(CObjectPtr const& pValue, int nObjNumber = 1)
{
    auto* pObject = new PDF::CIndirectObject(nObjNumber, 0, nullptr, -1, 9);
    CObjectPtr p(pObject);
    pObject->SetLoadedValue(pValue);
    return p;
}

// What the rule of T answers for the object.
template <class T>
CTX::IContext const* Rule(CObjectPtr const& p)
{
    return CTX::CSpecializer<T>::Specialize(p.get());
}

inline std::string Describe(CTX::IContext const* pNode)
{
    return schematest::NodeText(pNode);
}

inline void RunLookups(std::vector<SLookup> const& cases)
{
    schematest::ExpectLookups(cases);
}

// The node as the CObject it is, for its marks.
inline CTX::CObject const* AsObject(CTX::IContext const* pNode)
{
    return dynamic_cast<CTX::CObject const*>(pNode);
}

} // namespace schema_test
