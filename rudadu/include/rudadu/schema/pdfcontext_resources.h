// Node types of resources, streams and graphics objects: the resource dictionary and its
// categories, streams with filters and decode parameters, XObjects (forms, images, masks,
// groups), graphics states, property lists and optional content, matrices and rectangles.
#pragma once

#include <rudadu/schema/pdfcontext.h>

namespace CTX {

class CResources : public CDictImp<CDict> {};
class CExtGStateResources : public CDictImp<CDict> {};
class CColorSpaceResources : public CDictImp<CDict> {};
class CPatternResources : public CDictImp<CDict> {};
class CShadingResources : public CDictImp<CDict> {};
class CXObjectResources : public CDictImp<CDict> {};
class CFontResources : public CDictImp<CDict> {};
class CPropertiesResources : public CDictImp<CDict> {};
class CProcSet : public CArrayImpRep<> {};
class CProcSetName : public CName {};

class CStream : public CDictImp<CStmObj> {};
class CFilter : public CName {};
class CFilterArray : public CArrayImpRep<> {};
class CDecodeParms : public CDictImp<CDict> {};
class CDecodeParmsArray : public CArrayImpRep<> {};
class CJBIG2DecodeParms : public CDictImp<CDecodeParms> {};
class CJBIG2Globals : public CStream {};

// XObjects: no instance of CXObject or CImageBase, only of what their rules yield.
class CXObject : public CDictImp<CStream> {};
class CForm : public CDictImp<CXObject> {};
class CImageBase : public CXObject {};
class CImage : public CDictImp<CImageBase> {};
class CSMaskImage : public CDictImp<CImageBase> {};
class CMaskImage : public CDictImp<CImageBase> {};
class CColorKeyMask : public CArrayImpRep<> {};
class CAlternate : public CDictImp<CDict> {};
class COPI : public CDictImp<CDict> {};
class CReference : public CDictImp<CDict> {};
class CGroupAttrs : public CDictImp<CDict> {};
class CTransparencyGroupAttrs : public CDictImp<CGroupAttrs> {};
class CGroup : public CDictImp<CForm> {};
class CTransparencyGroup : public CDictImp<CGroup> {};

class CExtGState : public CDictImp<CDict> {};
class CSMaskDict : public CDictImp<CDict> {};
class CProperties : public CDictImp<CDict> {};
class COC : public CDictImp<CDict> {};
class COCGroup : public CDictImp<CDict> {};
class COCMD : public CDictImp<CDict> {};
class CMatrix : public CArrayImp<> {};
class CRectangle : public CArrayImp<> {};

} // namespace CTX

#define VORLEX_CTX_RESOURCE_NODES(X)                                                           \
    X(CResources)                                                                              \
    X(CExtGStateResources)                                                                     \
    X(CColorSpaceResources)                                                                    \
    X(CPatternResources)                                                                       \
    X(CShadingResources)                                                                       \
    X(CXObjectResources)                                                                       \
    X(CFontResources)                                                                          \
    X(CPropertiesResources)                                                                    \
    X(CProcSet)                                                                                \
    X(CProcSetName)                                                                            \
    X(CStream)                                                                                 \
    X(CFilter)                                                                                 \
    X(CFilterArray)                                                                            \
    X(CDecodeParms)                                                                            \
    X(CDecodeParmsArray)                                                                       \
    X(CJBIG2DecodeParms)                                                                       \
    X(CJBIG2Globals)                                                                           \
    X(CForm)                                                                                   \
    X(CImage)                                                                                  \
    X(CSMaskImage)                                                                             \
    X(CMaskImage)                                                                              \
    X(CColorKeyMask)                                                                           \
    X(CAlternate)                                                                              \
    X(COPI)                                                                                    \
    X(CReference)                                                                              \
    X(CGroupAttrs)                                                                             \
    X(CTransparencyGroupAttrs)                                                                 \
    X(CGroup)                                                                                  \
    X(CTransparencyGroup)                                                                      \
    X(CExtGState)                                                                              \
    X(CSMaskDict)                                                                              \
    X(CProperties)                                                                             \
    X(COC)                                                                                     \
    X(COCGroup)                                                                                \
    X(COCMD)                                                                                   \
    X(CMatrix)                                                                                 \
    X(CRectangle)
