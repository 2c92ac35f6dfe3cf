// The node types whose node is chosen from the object itself: each has a rule of its own,
// CSpecializer<T>::Specialize, which reads a few entries of the object and answers the
// concrete node (or null when the object fits none of the rule's cases). Wherever such a
// type stands as a value type, the rule answers.
//
// Also here: the kind tests by which an alternative (CAltType) is chosen.
#pragma once

#include <rudadu/schema/pdfcontext.h>

#include <type_traits>

namespace CTX {

#define VORLEX_CTX_RULE(T)                                                                     \
    template <>                                                                                \
    struct CSpecializer<T> {                                                                   \
        static IContext const* Specialize(PDF::CObject* pObject);                              \
    };

VORLEX_CTX_RULE(CPageNode)
VORLEX_CTX_RULE(CImage)
VORLEX_CTX_RULE(CColorSpace)
VORLEX_CTX_RULE(CFont)
VORLEX_CTX_RULE(CSimpleFont)
VORLEX_CTX_RULE(CCIDFont)
VORLEX_CTX_RULE(CFileSpecDict)
VORLEX_CTX_RULE(CEmbeddedFileSpec)
VORLEX_CTX_RULE(CAnnot)
VORLEX_CTX_RULE(CWidgetAnnot)
VORLEX_CTX_RULE(CFormField)
VORLEX_CTX_RULE(CTerminalFormField)
VORLEX_CTX_RULE(CAction)
VORLEX_CTX_RULE(CXObject)
VORLEX_CTX_RULE(CForm)
VORLEX_CTX_RULE(CGroup)
VORLEX_CTX_RULE(CGroupAttrs)
VORLEX_CTX_RULE(CPattern)
VORLEX_CTX_RULE(CShading)
VORLEX_CTX_RULE(CFunction)
VORLEX_CTX_RULE(CDecodeParms)
VORLEX_CTX_RULE(CProperties)
VORLEX_CTX_RULE(COC)
VORLEX_CTX_RULE(CEncrypt)
VORLEX_CTX_RULE(CSig)
VORLEX_CTX_RULE(CStructElemKid)
VORLEX_CTX_RULE(CStructElemP)
VORLEX_CTX_RULE(CTypedObject)
VORLEX_CTX_RULE(CStructTreeObjRef)

#undef VORLEX_CTX_RULE

// The primary rule: the type's instance for an object, CNull for none.
template <class T>
inline IContext const* CSpecializer<T>::Specialize(PDF::CObject* pObject)
{
    return IsPresent(pObject) ? Instance<T>() : Instance<CNull>();
}

// Kind tests of alternatives, by the node type's structural base. An indirect object
// answers for its value, so an indirect stream also passes the dictionary test: stream
// alternatives stand before dictionary ones.
template <class T>
struct CKindTest {
    static bool Passes(PDF::CObject* p)
    {
        if constexpr (std::is_base_of_v<CStmObj, T>)
            return p->IsStream();
        else if constexpr (std::is_base_of_v<CDict, T>)
            return p->IsDictionary();
        else if constexpr (std::is_base_of_v<CArray, T>)
            return p->IsArray();
        else if constexpr (std::is_base_of_v<CName, T>)
            return p->IsName();
        else if constexpr (std::is_base_of_v<CString, T>)
            return p->IsString();
        else if constexpr (std::is_base_of_v<CInteger, T>)
            return p->IsInteger();
        else if constexpr (std::is_base_of_v<CReal, T>)
            return p->IsReal(); // an integer does not pass
        else if constexpr (std::is_base_of_v<CBoolean, T>)
            return p->IsBoolean();
        else
            static_assert(std::is_same_v<T, void>, "no kind test for this value type");
    }
};

template <>
struct CKindTest<CColorSpace> {
    static bool Passes(PDF::CObject* p) { return p->IsName() || p->IsArray(); }
};
template <>
struct CKindTest<CStructElemKid> {
    static bool Passes(PDF::CObject* p) { return p->IsDictionary() || p->IsInteger(); }
};
template <>
struct CKindTest<CStructElemP> {
    static bool Passes(PDF::CObject* p) { return p->IsDictionary(); }
};
template <>
struct CKindTest<CTypedObject> {
    static bool Passes(PDF::CObject* p) { return p->IsDictionary(); }
};
template <>
struct CKindTest<CStructTreeObjRef> {
    static bool Passes(PDF::CObject* p) { return p->IsDictionary(); }
};
// A nested alternative passes the test of any of its own alternatives.
template <class... As>
struct CKindTest<CAltType<As...>> {
    static bool Passes(PDF::CObject* p) { return (CKindTest<As>::Passes(p) || ...); }
};

// Alternatives: no object answers null; otherwise the first alternative whose kind test
// the object passes is resolved, and its answer, null included, is the answer.
template <class... As>
struct CSpecializer<CAltType<As...>> {
    static IContext const* Specialize(PDF::CObject* pObject)
    {
        if (!IsPresent(pObject))
            return nullptr;
        IContext const* pNode = nullptr;
        (void)((CKindTest<As>::Passes(pObject) && ((pNode = Resolve<As>(pObject)), true)) || ...);
        return pNode;
    }
};

} // namespace CTX
