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

#define VORLEX_CTX_EXTERN_INSTANCE(T) extern template CTX::T const CTX::CUnique<CTX::T>::m_instance;
#define VORLEX_CTX_BUILD_INSTANCE(T) template CTX::T const CTX::CUnique<CTX::T>::m_instance;

// The scalar nodes and the plain dictionary, built by pdfcontext.cpp.
#define VORLEX_CTX_FRAMEWORK_NODES(X)                                                          \
    X(CNull)                                                                                   \
    X(CBoolean)                                                                                \
    X(CReal)                                                                                   \
    X(CInteger)                                                                                \
    X(CName)                                                                                   \
    X(CString)                                                                                 \
    X(CTextString)                                                                             \
    X(CDate)                                                                                   \
    X(CDict)

#ifndef VORLEX_CTX_BUILDS_FRAMEWORK
VORLEX_CTX_FRAMEWORK_NODES(VORLEX_CTX_EXTERN_INSTANCE)
#endif
#ifndef VORLEX_CTX_BUILDS_RESOURCES
VORLEX_CTX_RESOURCE_NODES(VORLEX_CTX_EXTERN_INSTANCE)
#endif
#ifndef VORLEX_CTX_BUILDS_COLOUR
VORLEX_CTX_COLOUR_NODES(VORLEX_CTX_EXTERN_INSTANCE)
#endif
#ifndef VORLEX_CTX_BUILDS_FONT
VORLEX_CTX_FONT_NODES(VORLEX_CTX_EXTERN_INSTANCE)
#endif
#ifndef VORLEX_CTX_BUILDS_DOCUMENT
VORLEX_CTX_DOCUMENT_NODES(VORLEX_CTX_EXTERN_INSTANCE)
#endif
#ifndef VORLEX_CTX_BUILDS_ANNOTATION
VORLEX_CTX_ANNOTATION_NODES(VORLEX_CTX_EXTERN_INSTANCE)
#endif
#ifndef VORLEX_CTX_BUILDS_ACTION
VORLEX_CTX_ACTION_NODES(VORLEX_CTX_EXTERN_INSTANCE)
#endif
#ifndef VORLEX_CTX_BUILDS_FORMS
VORLEX_CTX_FORMS_NODES(VORLEX_CTX_EXTERN_INSTANCE)
#endif
#ifndef VORLEX_CTX_BUILDS_STRUCTURE
VORLEX_CTX_STRUCTURE_NODES(VORLEX_CTX_EXTERN_INSTANCE)
#endif
