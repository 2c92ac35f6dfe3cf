// The bodies of the schema's combinators and the definition of the node instances, for
// the schema's own sources only. Each source builds the instances of one family and
// names the others' as built elsewhere, so a node's lookup is compiled once.
#pragma once

#include <rudadu/schema/pdfcontext.h>

namespace CTX {

template <class T>
T const CUnique<T>::m_instance{};

template <class Base, class... Fields>
IContext const* CDictImp<Base, Fields...>::Get(char const* szKey, PDF::CObject* pValue) const
{
    IContext const* pNode = nullptr;
    (void)((Fields::Matches(szKey) && (pNode = Fields::Resolve(pValue)) != nullptr) || ...);
    return pNode ? pNode : Base::Get(szKey, pValue);
}

template <class... Ts>
IContext const* CArrayImp<Ts...>::Get(int nIndex, PDF::CObject* pElement) const
{
    if constexpr (sizeof...(Ts) == 0) {
        (void)nIndex;
        (void)pElement;
        return nullptr;
    } else {
        using TResolver = IContext const* (*)(PDF::CObject*);
        static constexpr TResolver c_aResolvers[] = {&Resolve<Ts>...};
        if (nIndex < 0 || nIndex >= c_nCount)
            return nullptr;
        return c_aResolvers[nIndex](pElement);
    }
}

template <class... Ts>
IContext const* CArrayImpRep<Ts...>::Get(int nIndex, PDF::CObject* pElement) const
{
    if constexpr (sizeof...(Ts) == 0)
        return nullptr;
    else
        return CArrayImp<Ts...>::Get(nIndex % CArrayImp<Ts...>::c_nCount, pElement);
}

template <class A, class B>
IContext const* CMergeDict<A, B>::Get(char const* szKey, PDF::CObject* pValue) const
{
    if (IContext const* pNode = A::Get(szKey, pValue))
        return pNode;
    return B::Get(szKey, pValue);
}

} // namespace CTX

// A family's source builds its instances (explicit instantiation after the declaration
// in pdfcontext_nodes.h); every other source refers to them.
#define VORLEX_CTX_BUILD_INSTANCE(T) template CTX::T const CTX::CUnique<CTX::T>::m_instance;
