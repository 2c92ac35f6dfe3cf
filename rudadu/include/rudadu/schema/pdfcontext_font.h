// Node types of fonts: the font kinds with their descendants, descriptors, font programs,
// encodings, CMaps, widths and Type 3 glyph procedures.
#pragma once

#include <rudadu/schema/pdfcontext_resources.h>

namespace CTX {

// No instance of CFont, CSimpleFont or CCIDFont, only of what their rules yield.
class CFont : public CDictImp<CDict> {};
class CSimpleFont : public CDictImp<CFont> {};
class CType1Font : public CSimpleFont {};
class CTrueTypeFont : public CSimpleFont {};
class CType3Font : public CDictImp<CSimpleFont> {};
class CType0Font : public CDictImp<CFont> {};
class CDescendantFonts : public CArrayImpRep<> {};
class CCIDFont : public CDictImp<CDict> {};
class CCIDFontType0 : public CCIDFont {};
class CCIDFontType2 : public CCIDFont {};
class CCharProcs : public CDictImp<CDict> {};
class CCharProc : public CDictImp<CDict> {};
class CWidths : public CArrayImp<> {};
class CCIDWidths : public CArrayImpRep<> {};
class CCIDWidthsSlice : public CWidths {};
class CSimpleFontDescriptor : public CDictImp<CDict> {};
class CCIDFontDescriptor : public CDictImp<CDict> {};
class CFontDescriptor : public CDictImp<CMergeDict<CSimpleFontDescriptor, CCIDFontDescriptor>> {};
class CFontDescFlags : public CInteger {};
class CFontName : public CName {};
class CFontBBox : public CRectangle {};
class CCharSet : public CString {};
class CStyle : public CDictImp<CDict> {};
class CFontDictionary : public CDictImp<CDict> {};
class CCIDSet : public CStream {};
class CFontFile : public CDictImp<CStream> {};
class CDifferenceEncoding : public CDictImp<CDict> {};
class CPredefinedEncoding : public CName {};
class CDifferences : public CArrayImp<> {};
class CEmbeddedCMap : public CDictImp<CStream> {};
class CPredefinedCMap : public CName {};
class CUCSCMap : public CStream {};
class CCIDSystemInfo : public CDictImp<CDict> {};
class CCIDToGIDMap : public CStream {};

} // namespace CTX

#define VORLEX_CTX_FONT_NODES(X)                                                               \
    X(CType1Font)                                                                              \
    X(CTrueTypeFont)                                                                           \
    X(CType3Font)                                                                              \
    X(CType0Font)                                                                              \
    X(CDescendantFonts)                                                                        \
    X(CCIDFontType0)                                                                           \
    X(CCIDFontType2)                                                                           \
    X(CCharProcs)                                                                              \
    X(CCharProc)                                                                               \
    X(CWidths)                                                                                 \
    X(CCIDWidths)                                                                              \
    X(CCIDWidthsSlice)                                                                         \
    X(CFontDescriptor)                                                                         \
    X(CSimpleFontDescriptor)                                                                   \
    X(CCIDFontDescriptor)                                                                      \
    X(CFontDescFlags)                                                                          \
    X(CFontName)                                                                               \
    X(CFontBBox)                                                                               \
    X(CCharSet)                                                                                \
    X(CStyle)                                                                                  \
    X(CFontDictionary)                                                                         \
    X(CCIDSet)                                                                                 \
    X(CFontFile)                                                                               \
    X(CDifferenceEncoding)                                                                     \
    X(CPredefinedEncoding)                                                                     \
    X(CDifferences)                                                                            \
    X(CEmbeddedCMap)                                                                           \
    X(CPredefinedCMap)                                                                         \
    X(CUCSCMap)                                                                                \
    X(CCIDSystemInfo)                                                                          \
    X(CCIDToGIDMap)
