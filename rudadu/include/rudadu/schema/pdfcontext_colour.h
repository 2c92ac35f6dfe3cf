// Node types of colour spaces, functions, patterns and shadings. Every colour space
// derives from the CColorSpace marker and from CName (device and coloured-pattern spaces)
// or an array node (every array family); every shading from CShading, every function
// from CFunction, both patterns from CPattern.
#pragma once

#include <rudadu/schema/pdfcontext_resources.h>

namespace CTX {

// Colour spaces. A space given by name is a name node and types nothing below it; a space
// given as an array is typed element by element, element 0 being the family name. The
// base and alternate spaces inside go through the colour-space rule again.
class CDeviceColorSpace : public CColorSpace, public CName {};
class CColoredPatternColorSpace : public CColorSpace, public CName {};
// CalGray, CalRGB, CalCMYK, Lab: the parameter dictionary's entries have no node.
class CABCBasedColorSpace : public CColorSpace, public CArrayImp<CName, CDict> {};
class CICCBasedColorSpace : public CColorSpace, public CArrayImp<CName, CICCProfile> {};
// The lookup table is a string or a stream; any other value, a missing one too, has no node.
class CIndexedColorSpace
    : public CColorSpace, public CArrayImp<CName, CColorSpace, CInteger, CAltType<CString, CLookupStream>> {};
class CSeparationColorSpace : public CColorSpace, public CArrayImp<CName, CName, CColorSpace, CFunction> {};
class CDeviceNColorSpace
    : public CColorSpace, public CArrayImp<CName, CArrayImpRep<CName>, CColorSpace, CFunction, CDeviceNAttrs> {};
class CUncoloredPatternColorSpace : public CColorSpace, public CArrayImp<CName, CColorSpace> {};
// N and Range have no node; after its own keys a profile answers the stream keys.
class CICCProfile
    : public CDictImp<CStream, CField<&sz_Metadata, CMetadata>, CField<&sz_Alternate, CColorSpace>> {};
class CLookupStream : public CStream {};
// Every colorant is a Separation space as it stands (not through the colour-space rule);
// Process and the mixing hints have no node.
class CDeviceNAttrs : public CDictImp<CDict, CField<&sz_Subtype, CName>,
                                      CField<&sz_Colorants, CDictImp<CDict, CFieldAnyName<CSeparationColorSpace>>>> {};

// Functions: no instance of CFunction, only of the four types its rule yields. Domain,
// Size, BitsPerSample, Order, C0, C1, N, Functions and Bounds have no node: the
// sub-functions of a stitching function are not typed through it. The stream-based types
// answer the stream keys first, then their function keys.
class CFunction : public CDictImp<CDict, CField<&sz_Range, CArrayImpRep<CReal>>> {};
class CType0Function
    : public CMergeDict<CStream, CDictImp<CFunction, CField<&sz_Encode, CArrayImpRep<CReal>>,
                                          CField<&sz_Decode, CArrayImpRep<CReal>>>> {};
class CType2Function : public CFunction {};
class CType3Function : public CFunction {};
class CType4Function : public CMergeDict<CStream, CFunction> {};

// Patterns. Both kinds stand over CPattern, so the copiers' test for a pattern holds for
// them; a pattern therefore answers the stream keys after its own (a tiling pattern is a
// content stream).
// PaintType, TilingType, XStep, YStep and a shading pattern's Matrix have no node.
class CPattern : public CStream {};
class CTilingPattern : public CDictImp<CPattern, CField<&sz_BBox, CRectangle>, CField<&sz_Resources, CResources>,
                                       CField<&sz_Matrix, CMatrix>> {};
class CShadingPattern : public CDictImp<CPattern, CField<&sz_Shading, CShading>, CField<&sz_ExtGState, CExtGState>> {};

// Shadings: no instance of CShading. The seven types answer alike and are distinct types,
// one per ShadingType; all stand over the plain dictionary, so the stream entries of the
// mesh shadings, Background, BBox, AntiAlias, Coords, Domain, Extend and the bit widths
// have no node.
class CShading : public CDictImp<CDict, CField<&sz_ColorSpace, CColorSpace>> {};
class CType1Shading : public CDictImp<CShading, CField<&sz_Function, CFunction>> {};
class CType2Shading : public CDictImp<CShading, CField<&sz_Function, CFunction>> {};
class CType3Shading : public CDictImp<CShading, CField<&sz_Function, CFunction>> {};
class CType4Shading : public CDictImp<CShading, CField<&sz_Function, CFunction>> {};
class CType5Shading : public CDictImp<CShading, CField<&sz_Function, CFunction>> {};
class CType6Shading : public CDictImp<CShading, CField<&sz_Function, CFunction>> {};
class CType7Shading : public CDictImp<CShading, CField<&sz_Function, CFunction>> {};

} // namespace CTX

#define VORLEX_CTX_COLOUR_NODES(X)                                                             \
    X(CDeviceColorSpace)                                                                       \
    X(CColoredPatternColorSpace)                                                               \
    X(CABCBasedColorSpace)                                                                     \
    X(CICCBasedColorSpace)                                                                     \
    X(CIndexedColorSpace)                                                                      \
    X(CSeparationColorSpace)                                                                   \
    X(CDeviceNColorSpace)                                                                      \
    X(CUncoloredPatternColorSpace)                                                             \
    X(CICCProfile)                                                                             \
    X(CLookupStream)                                                                           \
    X(CDeviceNAttrs)                                                                           \
    X(CType0Function)                                                                          \
    X(CType2Function)                                                                          \
    X(CType3Function)                                                                          \
    X(CType4Function)                                                                          \
    X(CTilingPattern)                                                                          \
    X(CShadingPattern)                                                                         \
    X(CType1Shading)                                                                           \
    X(CType2Shading)                                                                           \
    X(CType3Shading)                                                                           \
    X(CType4Shading)                                                                           \
    X(CType5Shading)                                                                           \
    X(CType6Shading)                                                                           \
    X(CType7Shading)
