// Node types of fonts: the font kinds with their descendants, descriptors, font programs,
// encodings, CMaps, widths and Type 3 glyph procedures.
#pragma once

#include <rudadu/schema/pdfcontext_resources.h>

namespace CTX {

// Font dictionaries. No instance of CFont, CSimpleFont or CCIDFont, only of what their
// rules yield. The simple fonts stand over CFont through CSimpleFont, the Type 0 font over
// CFont directly; a CID font is no CFont (it declares its own BaseFont, and its ToUnicode
// and Name have no node), so a test for a font does not accept a descendant.
class CFont : public CDictImp<CDict, CField<&sz_BaseFont, CFontName>, CField<&sz_ToUnicode, CUCSCMap>,
                              CField<&sz_Name, CVolatile<eVolatileState, CName>>> {};
// Encoding: a dictionary (an indirect stream passes too) is a differences encoding, a name
// a predefined one; any other value, a missing one too, has no node.
class CSimpleFont : public CDictImp<CFont, CField<&sz_Encoding, CAltType<CDifferenceEncoding, CPredefinedEncoding>>,
                                    CField<&sz_Widths, CWidths>, CField<&sz_FontDescriptor, CFontDescriptor>> {};
class CType1Font : public CSimpleFont {};
class CTrueTypeFont : public CSimpleFont {};
// The Type 3 keys come before the simple-font keys.
class CType3Font : public CDictImp<CSimpleFont, CField<&sz_FontBBox, CFontBBox>, CField<&sz_FontMatrix, CMatrix>,
                                   CField<&sz_CharProcs, CCharProcs>, CField<&sz_Resources, CResources>> {};
// Encoding: a stream is an embedded CMap, a name a predefined one; a dictionary, any other
// value and a missing one have no node.
class CType0Font : public CDictImp<CFont, CField<&sz_Encoding, CAltType<CEmbeddedCMap, CPredefinedCMap>>,
                                   CField<&sz_DescendantFonts, CDescendantFonts>> {};
class CDescendantFonts : public CArrayImpRep<CCIDFont> {};
class CCIDFont : public CDictImp<CDict, CField<&sz_BaseFont, CFontName>, CField<&sz_CIDSystemInfo, CCIDSystemInfo>,
                                 CField<&sz_FontDescriptor, CFontDescriptor>, CField<&sz_W, CCIDWidths>,
                                 CField<&sz_W2, CCIDWidths>, CField<&sz_CIDToGIDMap, CCIDToGIDMap>> {};
class CCIDFontType0 : public CCIDFont {};
class CCIDFontType2 : public CCIDFont {};

// Type 3 glyph procedures: a procedure is a plain dictionary node, none of its entries
// (stream entries included) typed; the copiers recognise it by its type as content.
class CCharProcs : public CDictImp<CDict, CFieldAnyName<CCharProc>> {};
class CCharProc : public CDictImp<CDict> {};

// Glyph widths. The elements of Widths and of a slice have no node. In W and W2 an element
// is a real-number object (an integer does not count, and has no node) or a slice.
class CWidths : public CArrayImp<> {};
class CCIDWidths : public CArrayImpRep<CAltType<CReal, CCIDWidthsSlice>> {};
class CCIDWidthsSlice : public CWidths {};

// Font descriptors: one node for simple fonts and CID fonts, its own keys, then the
// simple-font half (CharSet), then the CID half. No instance of either half.
class CSimpleFontDescriptor : public CDictImp<CDict, CField<&sz_CharSet, CCharSet>> {};
class CCIDFontDescriptor : public CDictImp<CDict, CField<&sz_Style, CStyle>, CField<&sz_Lang, CName>,
                                           CField<&sz_FD, CFontDictionary>, CField<&sz_CIDSet, CCIDSet>> {};
class CFontDescriptor
    : public CDictImp<CMergeDict<CSimpleFontDescriptor, CCIDFontDescriptor>, CField<&sz_Flags, CFontDescFlags>,
                      CField<&sz_FontName, CFontName>, CField<&sz_FontBBox, CFontBBox>,
                      CField<&sz_FontFile, CFontFile>, CField<&sz_FontFile2, CFontFile>,
                      CField<&sz_FontFile3, CFontFile>> {};
class CFontDescFlags : public CInteger {};
class CFontName : public CName {};
class CFontBBox : public CRectangle {};
class CCharSet : public CString {};
class CStyle : public CDictImp<CDict> {};
class CFontDictionary : public CDictImp<CDict> {};
class CCIDSet : public CStream {};

// Font programs: the three font-file keys share this node; Length3 has no node, the
// lengths of the clear and encrypted parts may differ between two copies of a document.
class CFontFile : public CDictImp<CStream, CField<&sz_Metadata, CMetadata>,
                                  CField<&sz_Length1, CVolatile<eVolatileState, CInteger>>,
                                  CField<&sz_Length2, CVolatile<eVolatileState, CInteger>>> {};

// Encodings of simple fonts; the codes and glyph names of Differences have no node.
class CDifferenceEncoding : public CDictImp<CDict, CField<&sz_BaseEncoding, CPredefinedEncoding>,
                                            CField<&sz_Differences, CDifferences>> {};
class CPredefinedEncoding : public CName {};
class CDifferences : public CArrayImp<> {};

// CMaps and CID data; the entries of a CID system info dictionary have no node.
class CEmbeddedCMap : public CDictImp<CStream, CField<&sz_CIDSystemInfo, CCIDSystemInfo>> {};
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
