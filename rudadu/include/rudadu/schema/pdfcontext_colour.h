// Node types of colour spaces, functions, patterns and shadings. Every colour space
// derives from the CColorSpace marker and from CName (device and coloured-pattern spaces)
// or an array node (every array family); every shading from CShading, every function
// from CFunction, both patterns from CPattern.
#pragma once

#include <rudadu/schema/pdfcontext_resources.h>

namespace CTX {

class CDeviceColorSpace : public CColorSpace, public CName {};
class CColoredPatternColorSpace : public CColorSpace, public CName {};
class CABCBasedColorSpace : public CColorSpace, public CArrayImp<> {};
class CICCBasedColorSpace : public CColorSpace, public CArrayImp<> {};
class CIndexedColorSpace : public CColorSpace, public CArrayImp<> {};
class CSeparationColorSpace : public CColorSpace, public CArrayImp<> {};
class CDeviceNColorSpace : public CColorSpace, public CArrayImp<> {};
class CUncoloredPatternColorSpace : public CColorSpace, public CArrayImp<> {};
class CICCProfile : public CDictImp<CStream> {};
class CLookupStream : public CStream {};
class CDeviceNAttrs : public CDictImp<CDict> {};

// Functions: no instance of CFunction, only of the four types its rule yields.
class CFunction : public CDictImp<CDict> {};
class CType0Function : public CMergeDict<CStream, CDictImp<CFunction>> {};
class CType2Function : public CFunction {};
class CType3Function : public CFunction {};
class CType4Function : public CMergeDict<CStream, CFunction> {};

class CPattern : public CStream {};
class CTilingPattern : public CDictImp<CPattern> {};
class CShadingPattern : public CDictImp<CPattern> {};

class CShading : public CDictImp<CDict> {};
class CType1Shading : public CDictImp<CShading> {};
class CType2Shading : public CDictImp<CShading> {};
class CType3Shading : public CDictImp<CShading> {};
class CType4Shading : public CDictImp<CShading> {};
class CType5Shading : public CDictImp<CShading> {};
class CType6Shading : public CDictImp<CShading> {};
class CType7Shading : public CDictImp<CShading> {};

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
