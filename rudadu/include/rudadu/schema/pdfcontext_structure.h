// Node types of the logical structure: the structure tree root, elements and their kids,
// marked-content and object references, the parent tree, the ID tree and the role map.
#pragma once

#include <rudadu/schema/pdfcontext_resources.h>

namespace CTX {

// The only weak entry is an element's P, back to its parent element or the root;
// Pg, Stm, StmOwn and Obj lead out of the tree and are plain.

// The root. K is one element or an array of them; the parent tree maps a StructParent to
// its element and a StructParents to the array of elements of each marked-content
// identifier. Any other kind of K or parent-tree value has no node (not CNull). ClassMap
// and the entries of the role map have no node.
class CStructElemParents : public CArrayImpRep<CStructElem> {};
class CParentTreeNextKey : public CInteger {};
class CRoleMap : public CDictImp<CDict> {};
class CStructTreeRoot
    : public CDictImp<CDict, CField<&sz_Type, CName>, CField<&sz_K, CAltType<CStructElem, CArrayImpRep<CStructElem>>>,
                      CField<&sz_IDTree, CNameTree<CStructElem>>,
                      CField<&sz_ParentTree, CNumberTree<CAltType<CStructElem, CStructElemParents>>>,
                      CField<&sz_ParentTreeNextKey, CParentTreeNextKey>, CField<&sz_RoleMap, CRoleMap>> {};

// An element. P goes to the parent rule (weak element or weak root); a kid is chosen by the
// kid rule, and a K that rule rejects is not retried as an array. S, ID, Lang, ActualText,
// Title and the like have no node.
class CStructElemKids : public CArrayImpRep<CStructElemKid> {};
class CStructElem
    : public CDictImp<CDict, CField<&sz_P, CStructElemP>, CField<&sz_Pg, CPage>, CField<&sz_Ref, CArrayImpRep<CStructElem>>,
                      CField<&sz_K, CAltType<CStructElemKid, CStructElemKids>>, CField<&sz_AF, CAssociatedFilesArray>,
                      CField<&sz_Metadata, CMetadata>> {};

// A structure destination (SD of a go-to action): the element, then the destination's
// kind and coordinates as in a page destination. Typed, so that the element it reaches
// first is copied as one.
class CStructDestinationArray : public CArrayImp<CStructElem, CName, CReal, CReal, CReal, CReal> {};

// Kids other than elements: a marked-content identifier given directly, a marked-content
// reference (its stream by the form rule, its owner by its own Type) and an object
// reference. MCID and Type have no node.
class CMCID : public CInteger {};
class CMCR : public CDictImp<CDict, CField<&sz_Pg, CPage>, CField<&sz_Stm, CForm>, CField<&sz_StmOwn, CStructTreeObjRef>> {};
class COBJR : public CDictImp<CDict, CField<&sz_Pg, CPage>, CField<&sz_Obj, CStructTreeObjRef>> {};

// The StructParent and StructParents values carry the volatile mark themselves.
class CStructParent : public CVolatile<eVolatileState, CInteger> {};
class CStructParents : public CVolatile<eVolatileState, CInteger> {};

} // namespace CTX

#define VORLEX_CTX_STRUCTURE_NODES(X)                                                          \
    X(CStructTreeRoot)                                                                         \
    X(CStructElemParents)                                                                      \
    X(CParentTreeNextKey)                                                                      \
    X(CRoleMap)                                                                                \
    X(CStructElem)                                                                             \
    X(CStructElemKids)                                                                         \
    X(CStructDestinationArray)                                                                 \
    X(CMCID)                                                                                   \
    X(CMCR)                                                                                    \
    X(COBJR)                                                                                   \
    X(CStructParent)                                                                           \
    X(CStructParents)
