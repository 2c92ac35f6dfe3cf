// Node types of the logical structure: the structure tree root, elements and their kids,
// marked-content and object references, the parent tree, the ID tree and the role map.
#pragma once

#include <rudadu/schema/pdfcontext_resources.h>

namespace CTX {

class CStructTreeRoot : public CDictImp<CDict> {};
class CStructElemParents : public CArrayImpRep<> {};
class CParentTreeNextKey : public CInteger {};
class CRoleMap : public CDictImp<CDict> {};
class CStructElem : public CDictImp<CDict> {};
class CStructElemKids : public CArrayImpRep<> {};
class CMCID : public CInteger {};
class CMCR : public CDictImp<CDict> {};
class COBJR : public CDictImp<CDict> {};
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
    X(CMCID)                                                                                   \
    X(CMCR)                                                                                    \
    X(COBJR)                                                                                   \
    X(CStructParent)                                                                           \
    X(CStructParents)
