// The typed object schema: what each key of each kind of PDF dictionary and each element
// of each kind of array holds.
//
// A node type is a class without data; its one instance (CUnique<T>::m_instance) is built
// when the library loads and never changes, so any number of threads may look nodes up at
// once and a lookup allocates nothing. A walker keeps the node of every object on its
// path, starting at the node of its first object (CCatalog for a whole document), and asks
// it for the node of each child: a dictionary node by key (CDict::Get), an array node by
// index (CArray::Get), reached from the IContext handle by a dynamic downcast. A null
// answer leaves the subtree untyped. Walkers recognise objects only by the type of the
// node, so the node types and their bases are the schema's interface.
//
// Node types are composed from the templates below:
//   CDictImp<Base, CField<&sz_Key, T>...>   a dictionary: the fields in order, then Base
//   CFieldAnyName<T>                        a field that matches every key
//   CArrayImp<T...>                         positional elements, null past the list
//   CArrayImpRep<T...>                      the list repeated (pairs for two types)
//   CAltType<A, B...>                       the first alternative whose kind the object has
//   CWeakRef<T>, CVolatile<n, T>            T with the weak or the volatile mark
//   CMergeDict<A, B>                        A's lookup, then B's
//   CNameTree<T>, CNumberTree<T>            the trees with values of type T
// Value types with a rule of their own (CSpecializer<T>) are resolved by the rule; any
// other value type answers its instance for an object and CNull for no object.
//
// The node types themselves are declared by family in the headers included at the end.
#pragma once

#include <rudadu/syntax/pdfobject.h>

#include <cstddef>
#include <span>
#include <string_view>
#include <utility>

namespace CTX {

// ---------------------------------------------------------------------------------------
// Interface and base classes.

class CDict;
class CArray;

class IContext {
public:
    virtual ~IContext() = default;
    // The node as a dictionary or an array node, null when it is none: the downcast every
    // walker makes per object, without the run-time type search a cast through the virtual
    // bases costs. A dynamic_cast gives the same answer.
    virtual CDict const* AsDict() const noexcept { return nullptr; }
    virtual CArray const* AsArray() const noexcept { return nullptr; }
};

inline CDict const* AsDict(IContext const* pNode) noexcept
{
    return pNode ? pNode->AsDict() : nullptr;
}

inline CArray const* AsArray(IContext const* pNode) noexcept
{
    return pNode ? pNode->AsArray() : nullptr;
}

class CObject : public virtual IContext {
public:
    // Whether the value belongs to one of the groups of values in the mask that may
    // differ between two copies of one document (TVolatile bits).
    virtual bool IsVolatile(unsigned int nMask) const;
    // Whether the entry links back to an object that a walk reaches by a forward link.
    virtual bool IsWeakReference() const;
};

class CDict : public CObject {
public:
    CDict const* AsDict() const noexcept final { return this; }
    // The node of the value under the key, or null. The value is passed as it stands
    // (an indirect reference unresolved); null when there is none.
    virtual IContext const* Get(char const* szKey, PDF::CObject* pValue) const;
};

class CArray : public CObject {
public:
    CArray const* AsArray() const noexcept final { return this; }
    virtual IContext const* Get(int nIndex, PDF::CObject* pElement) const;
};

// The base of every stream node: a stream is looked up like its dictionary.
class CStmObj : public virtual CDict {};

enum TVolatile : unsigned int {
    eVolatileState = 1,    // modification times, producer, sizes, derived names, passwords
    eVolatileCreation = 2, // creation times, creator, signature values, encrypted permissions
    eVolatileMarkup = 4,   // annotation times and generated annotation names
};

// ---------------------------------------------------------------------------------------
// Scalar nodes.

class CNull : public CObject {};
class CBoolean : public CObject {};
class CReal : public CObject {};
class CInteger : public CReal {};
class CName : public CObject {};
class CString : public CObject {};
class CTextString : public CString {};
class CDate : public CString {};

// A marker of every colour space; the structure comes from a CName or a CArrayImp base.
class CColorSpace : public virtual IContext {};

// Tag types: never nodes, only value types whose rule picks the node.
struct CTypedObject {};      // by the object's own Type or Subtype
struct CStructElemKid {};    // a structure element's kid
struct CStructElemP {};      // a structure element's parent
struct CStructTreeObjRef {}; // an object a structure reference points to

// ---------------------------------------------------------------------------------------
// Instances and rules.

// The one instance of a node type. Defined where the schema is built: other units only
// take its address.
template <class T>
struct CUnique {
    static T const m_instance;
};

// Named node types are built by the schema's sources (declared at the end of
// pdfcontext_nodes.h); composed ones (CWeakRef<CPages>, ...) where a lookup answers them.
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wundefined-var-template"
#endif
template <class T>
inline IContext const* Instance() noexcept
{
    return &CUnique<T>::m_instance;
}
#if defined(__clang__)
#pragma clang diagnostic pop
#endif

inline bool IsPresent(PDF::CObject* p) noexcept
{
    return RUV::IsObjectAddress(p);
}

// The rule that yields the node of an object expected to be of type T. The primary form:
// T's instance for an object, CNull for none. Node types that are chosen from the object
// itself have a specialization (pdfcontext_rules.h).
template <class T>
struct CSpecializer {
    static IContext const* Specialize(PDF::CObject* pObject);
};

// Resolving a value type against an object, for fields, elements and alternatives.
template <class T>
inline IContext const* Resolve(PDF::CObject* pObject)
{
    return CSpecializer<T>::Specialize(pObject);
}

// ---------------------------------------------------------------------------------------
// Combinators.

// One field of a dictionary node: the key constant by address, the value type.
template <auto pKey, class T>
struct CField {
    static constexpr char const* Key() noexcept { return *pKey; }
    // The key compared with the constant character by character, its terminating zero
    // included; the first difference ends it, so a shorter key is read no further than
    // its own end.
    static bool Matches(char const* szKey) noexcept
    {
        constexpr size_t nLength = std::string_view(*pKey).size();
        return [szKey]<size_t... i>(std::index_sequence<i...>) {
            return ((szKey[i] == (*pKey)[i]) && ...);
        }(std::make_index_sequence<nLength + 1>{});
    }
    static IContext const* Resolve(PDF::CObject* pValue) { return CTX::Resolve<T>(pValue); }
    // The field on its own: T for its key, null for any other.
    static IContext const* Get(char const* szKey, PDF::CObject* pValue)
    {
        return Matches(szKey) ? Resolve(pValue) : nullptr;
    }
};

template <class T>
struct CFieldAnyName {
    static bool Matches(char const*) noexcept { return true; }
    static IContext const* Resolve(PDF::CObject* pValue) { return CTX::Resolve<T>(pValue); }
    static IContext const* Get(char const*, PDF::CObject* pValue) { return Resolve(pValue); }
};

// A dictionary node type: the fields in declaration order, then the base's lookup. A field
// that yields null for the object at hand (an alternative that fits no kind) lets a later
// field or the base answer the same key.
template <class Base, class... Fields>
class CDictImp : public virtual Base {
public:
    IContext const* Get(char const* szKey, PDF::CObject* pValue) const override;
};

template <class... Ts>
class CArrayImp : public virtual CArray {
public:
    static constexpr int c_nCount = static_cast<int>(sizeof...(Ts));
    IContext const* Get(int nIndex, PDF::CObject* pElement) const override;
};

// The list repeated: index modulo the count, the remainder taking the index's sign, so a
// negative index answers only where the remainder is 0.
template <class... Ts>
class CArrayImpRep : public CArrayImp<Ts...> {
public:
    IContext const* Get(int nIndex, PDF::CObject* pElement) const override;
};

// Two to four alternatives for one value; never a node. The first alternative whose kind
// test the object passes decides, also when it answers null.
template <class... Alternatives>
struct CAltType {
    static_assert(sizeof...(Alternatives) >= 2 && sizeof...(Alternatives) <= 4);
};

template <class T>
class CWeakRef : public T {
public:
    bool IsWeakReference() const override { return true; }
};

template <TVolatile n, class T>
class CVolatile : public T {
public:
    bool IsVolatile(unsigned int nMask) const override { return (nMask & n) != 0; }
};

template <class A, class B>
class CMergeDict : public A, public B {
public:
    IContext const* Get(char const* szKey, PDF::CObject* pValue) const override;
};

// Key constants of the combinators; the rest are in pdfcontext_keys.h.
inline constexpr char const sz_Kids[] = "Kids";
inline constexpr char const sz_Names[] = "Names";
inline constexpr char const sz_Nums[] = "Nums";
inline constexpr char const sz_Limits[] = "Limits";

// A marker every name-tree node carries, whatever its value type: a walker knows a name
// tree by it.
class CNameTreeNode : public virtual IContext {};

template <class T>
class CNameTree : public CDictImp<CDict, CField<&sz_Kids, CArrayImpRep<CNameTree<T>>>,
                                  CField<&sz_Names, CArrayImpRep<CString, T>>,
                                  CField<&sz_Limits, CArrayImp<CString, CString>>>,
                  public CNameTreeNode {};

template <class T>
class CNumberTree : public CDictImp<CDict, CField<&sz_Kids, CArrayImpRep<CNumberTree<T>>>,
                                    CField<&sz_Nums, CArrayImpRep<CInteger, T>>,
                                    CField<&sz_Limits, CArrayImp<CInteger, CInteger>>> {};

// ---------------------------------------------------------------------------------------
// The registry: every named node type with an instance, for walkers that list them.

struct CNodeEntry {
    char const* m_szName;
    IContext const* m_pNode;
};
std::span<CNodeEntry const> GetNodeTypes();
// The registered name of a node type, "" for a composed or unregistered one.
char const* GetNodeName(IContext const* pNode);

} // namespace CTX

#include <rudadu/schema/pdfcontext_keys.h>
#include <rudadu/schema/pdfcontext_nodes.h>
