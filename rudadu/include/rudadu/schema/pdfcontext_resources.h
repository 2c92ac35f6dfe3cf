// Node types of resources, streams and graphics objects: the resource dictionary and its
// categories, streams with filters and decode parameters, XObjects (forms, images, masks,
// groups), graphics states, property lists and optional content, matrices and rectangles.
//
// Two stream nodes live with other families: the tiling pattern stands over CPattern
// (pdfcontext_colour.h), which the copiers' category table tests, so it answers the stream
// keys of CStream after its own; CAppearanceStream derives from CForm without keys of its
// own (pdfcontext_annotation.h), and an appearance entry is one appearance stream or a
// subdictionary of them, the stream tested first.
#pragma once

#include <rudadu/schema/pdfcontext.h>

namespace CTX {

// The two geometric arrays that many rows name.
class CMatrix : public CArrayImp<CReal, CReal, CReal, CReal, CReal, CReal> {};
class CRectangle : public CArrayImp<CReal, CReal, CReal, CReal> {};

// Streams: every stream node stands over CStream, which types the entries that name
// filters, decode parameters and an external file. Length and the other entries have no
// node. A filter or decode-parameter entry of another kind (a number, a string) has none
// either, nor does an F that is neither a string nor a dictionary.
class CFilter : public CName {};
class CFilterArray : public CArrayImpRep<CFilter> {};
class CDecodeParms : public CDictImp<CDict> {};
class CDecodeParmsArray : public CArrayImpRep<CDecodeParms> {};
using CFilterValue = CAltType<CFilter, CFilterArray>;
using CDecodeParmsValue = CAltType<CDecodeParms, CDecodeParmsArray>;
class CStream : public CDictImp<CStmObj, CField<&sz_Filter, CFilterValue>, CField<&sz_DecodeParms, CDecodeParmsValue>,
                                CField<&sz_F, CAltType<CFileSpecString, CFileSpecDict>>,
                                CField<&sz_FFilter, CFilterValue>, CField<&sz_FDecodeParms, CDecodeParmsValue>> {};
class CJBIG2Globals : public CStream {};
class CJBIG2DecodeParms : public CDictImp<CDecodeParms, CField<&sz_JBIG2Globals, CJBIG2Globals>> {};

// Resource dictionaries: one category dictionary per kind of named resource, mapping
// every name to the node of its kind (through the kind's rule, where it has one), and the
// procedure-set array.
class CExtGStateResources : public CDictImp<CDict, CFieldAnyName<CExtGState>> {};
class CColorSpaceResources : public CDictImp<CDict, CFieldAnyName<CColorSpace>> {};
class CPatternResources : public CDictImp<CDict, CFieldAnyName<CPattern>> {};
class CShadingResources : public CDictImp<CDict, CFieldAnyName<CShading>> {};
class CXObjectResources : public CDictImp<CDict, CFieldAnyName<CXObject>> {};
class CFontResources : public CDictImp<CDict, CFieldAnyName<CFont>> {};
class CPropertiesResources : public CDictImp<CDict, CFieldAnyName<CProperties>> {};
class CProcSetName : public CName {};
class CProcSet : public CArrayImpRep<CProcSetName> {};
class CResources
    : public CDictImp<CDict, CField<&sz_ExtGState, CExtGStateResources>, CField<&sz_ColorSpace, CColorSpaceResources>,
                      CField<&sz_Pattern, CPatternResources>, CField<&sz_Shading, CShadingResources>,
                      CField<&sz_XObject, CXObjectResources>, CField<&sz_Font, CFontResources>,
                      CField<&sz_ProcSet, CProcSet>, CField<&sz_Properties, CPropertiesResources>> {};

// Property lists and optional content. OC entries go through the rule of COC, which
// answers a group or a membership dictionary; a group dictionary's entries have no node,
// and of a membership dictionary only OCGs has one (a group or an array of groups, as
// written).
class COC : public CDictImp<CDict> {};
class COCGroup : public CDictImp<CDict> {};
class COCMD : public CDictImp<CDict, CField<&sz_OCGs, CAltType<COCGroup, CArrayImpRep<COCGroup>>>> {};
class CProperties : public CDictImp<CDict, CField<&sz_Metadata, CMetadata>, CField<&sz_AF, CAssociatedFilesArray>> {};

// XObjects: what every XObject shares, over the stream keys. No instance of CXObject or
// CImageBase, only of what the XObject rule yields (forms, groups, images, masks). Name
// is a derived value that may differ between two copies of one document.
class CXObject
    : public CDictImp<CStream, CField<&sz_Metadata, CMetadata>, CField<&sz_OPI, COPI>,
                      CField<&sz_StructParent, CStructParent>, CField<&sz_StructParents, CStructParents>,
                      CField<&sz_Name, CVolatile<eVolatileState, CName>>, CField<&sz_OC, COC>,
                      CField<&sz_AF, CAssociatedFilesArray>> {};
// The entries of an OPI dictionary and of a reference XObject's Ref have no node.
class COPI : public CDictImp<CDict> {};
class CReference : public CDictImp<CDict> {};
// A form declares Metadata before the XObject level does; both answer CMetadata.
class CForm : public CDictImp<CXObject, CField<&sz_BBox, CRectangle>, CField<&sz_Matrix, CMatrix>,
                              CField<&sz_Resources, CResources>, CField<&sz_Ref, CReference>,
                              CField<&sz_Metadata, CMetadata>, CField<&sz_PieceInfo, CPagePiece>> {};
class CImageBase : public CXObject {};
// A stencil mask: only here has ImageMask a node; it has no colour space, mask or alternates.
class CMaskImage : public CDictImp<CImageBase, CField<&sz_ImageMask, CBoolean>> {};
class CSMaskImage : public CDictImp<CImageBase, CField<&sz_ColorSpace, CColorSpace>> {};
class CColorKeyMask : public CArrayImpRep<CInteger> {};
class CAlternate
    : public CDictImp<CDict, CField<&sz_Image, CImage>, CField<&sz_DefaultsForPrinting, CBoolean>, CField<&sz_OC, COC>> {};
// Mask is a stencil-mask stream or a colour-key array; any other value has no node.
class CImage : public CDictImp<CImageBase, CField<&sz_ColorSpace, CColorSpace>,
                               CField<&sz_Mask, CAltType<CMaskImage, CColorKeyMask>>,
                               CField<&sz_Alternates, CArrayImpRep<CAlternate>>, CField<&sz_SMask, CSMaskImage>> {};

// Groups: a form with a Group entry, whose attributes are typed by the group's kind. A
// transparency group answers its own Group first, so the rule of the CGroup level below
// it is never asked. I and K of the attributes have no node.
class CGroupAttrs : public CDictImp<CDict, CField<&sz_S, CName>> {};
class CTransparencyGroupAttrs : public CDictImp<CGroupAttrs, CField<&sz_CS, CColorSpace>> {};
class CGroup : public CDictImp<CForm, CField<&sz_Group, CGroupAttrs>> {};
class CTransparencyGroup : public CDictImp<CGroup, CField<&sz_Group, CTransparencyGroupAttrs>> {};

// Graphics states and soft masks. A transfer function is a name (Identity, Default) or a
// function (dictionary, or stream held as an indirect object); TR and TR2 may also be an
// array of four of them. The other entries (line width, dash, blend mode, alpha ...) and
// S and BC of a soft mask have no node.
using CTransferFunction = CAltType<CName, CFunction>;
using CGenerationFunction = CAltType<CFunction, CName>;
using CTransfer = CAltType<CTransferFunction,
                           CArrayImp<CTransferFunction, CTransferFunction, CTransferFunction, CTransferFunction>>;
class CSMaskDict : public CDictImp<CDict, CField<&sz_G, CXObject>, CField<&sz_TR, CTransferFunction>> {};
class CExtGState
    : public CDictImp<CDict, CField<&sz_Font, CArrayImp<CFont, CReal>>, CField<&sz_BG, CGenerationFunction>,
                      CField<&sz_BG2, CGenerationFunction>, CField<&sz_UCR, CGenerationFunction>,
                      CField<&sz_UCR2, CGenerationFunction>, CField<&sz_TR, CTransfer>, CField<&sz_TR2, CTransfer>,
                      CField<&sz_SMask, CAltType<CSMaskDict, CName>>> {};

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
