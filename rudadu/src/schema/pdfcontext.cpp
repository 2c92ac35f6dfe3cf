// The schema's bases, its scalar nodes and the registry of node types.
#include "schema/pdfcontext_impl.h"

#include <algorithm>
#include <array>

namespace CTX {

bool CObject::IsVolatile(unsigned int) const
{
    return false;
}

bool CObject::IsWeakReference() const
{
    return false;
}

IContext const* CDict::Get(char const*, PDF::CObject*) const
{
    return nullptr;
}

IContext const* CArray::Get(int, PDF::CObject*) const
{
    return nullptr;
}

namespace {

#define VORLEX_CTX_ENTRY(T) CNodeEntry{#T, &CUnique<T>::m_instance},
constexpr CNodeEntry c_aNodes[] = {VORLEX_CTX_FRAMEWORK_NODES(VORLEX_CTX_ENTRY) VORLEX_CTX_ALL_NODES(VORLEX_CTX_ENTRY)};
#undef VORLEX_CTX_ENTRY

} // namespace

std::span<CNodeEntry const> GetNodeTypes()
{
    return c_aNodes;
}

char const* GetNodeName(IContext const* pNode)
{
    auto const it = std::find_if(std::begin(c_aNodes), std::end(c_aNodes),
                                 [pNode](CNodeEntry const& entry) { return entry.m_pNode == pNode; });
    return it == std::end(c_aNodes) ? "" : it->m_szName;
}

} // namespace CTX

VORLEX_CTX_FRAMEWORK_NODES(VORLEX_CTX_BUILD_INSTANCE)
