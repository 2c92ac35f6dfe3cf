// Node types of annotations and appearances. Every annotation node derives from CAnnot,
// whose hand-written lookup ends every annotation's lookup; the markup subtypes derive
// from CMarkupAnnot.
#pragma once

#include <rudadu/schema/pdfcontext_resources.h>

namespace CTX {

// The annotation base: no instance, only those of the subtypes its rule yields. NM is
// volatile when it has the form of a generated name.
class CAnnot : public virtual CDict {
public:
    IContext const* Get(char const* szKey, PDF::CObject* pValue) const override;
};
class CAnnotArray : public CArrayImpRep<> {};
class CAnnotFlags : public CInteger {};

class CMarkupAnnot : public CDictImp<CAnnot> {};
class CTextAnnot : public CMarkupAnnot {};
class CFreeTextAnnot : public CDictImp<CMarkupAnnot> {};
class CLineAnnot : public CDictImp<CMarkupAnnot> {};
class CRectAnnot : public CDictImp<CMarkupAnnot> {};
class CSquareAnnot : public CRectAnnot {};
class CCircleAnnot : public CRectAnnot {};
class CPolyAnnot : public CDictImp<CMarkupAnnot> {};
class CPolygonAnnot : public CDictImp<CPolyAnnot> {};
class CPolyLineAnnot : public CPolyAnnot {};
class CTextMarkupAnnot : public CMarkupAnnot {};
class CHighlightAnnot : public CTextMarkupAnnot {};
class CUnderlineAnnot : public CTextMarkupAnnot {};
class CSquigglyAnnot : public CTextMarkupAnnot {};
class CStrikeOutAnnot : public CTextMarkupAnnot {};
class CCaretAnnot : public CMarkupAnnot {};
class CStampAnnot : public CMarkupAnnot {};
class CInkAnnot : public CDictImp<CMarkupAnnot> {};
class CSoundAnnot : public CDictImp<CMarkupAnnot> {};
class CFileAttachmentAnnot : public CDictImp<CMarkupAnnot> {};
class CPopupAnnot : public CDictImp<CAnnot> {};
class CLinkAnnot : public CDictImp<CAnnot> {};
class CWidgetAnnot : public CDictImp<CAnnot> {};
class CScreenAnnot : public CDictImp<CAnnot> {};
class CMovieAnnot : public CDictImp<CAnnot> {};
class CRichMediaAnnot : public CDictImp<CAnnot> {};
class CWatermarkAnnot : public CDictImp<CAnnot> {};
class CPrinterMarkAnnot : public CAnnot {};
class CTrapNetAnnot : public CAnnot {};
class C3DAnnot : public CAnnot {};
class CUnknownAnnot : public CAnnot {};

class CAppearance : public CDictImp<CDict> {};
class CAppearanceSubdictionary : public CDictImp<CDict> {};
class CAppearanceStream : public CForm {};
class CAppearanceCharacteristics : public CDictImp<CDict> {};
class CBorderStyle : public CDictImp<CDict> {};
class CBorderEffect : public CDictImp<CDict> {};
class CFixedPrint : public CDictImp<CDict> {};
class CRichTextString : public CTextString {};
class CRichTextStream : public CStream {};
class CSound : public CStream {};
class CMovie : public CDictImp<CDict> {};
class CMovieActivation : public CDictImp<CDict> {};
class CRichMediaContent : public CDictImp<CDict> {};

} // namespace CTX

#define VORLEX_CTX_ANNOTATION_NODES(X)                                                         \
    X(CAnnotArray)                                                                             \
    X(CAnnotFlags)                                                                             \
    X(CMarkupAnnot)                                                                            \
    X(CTextAnnot)                                                                              \
    X(CFreeTextAnnot)                                                                          \
    X(CLineAnnot)                                                                              \
    X(CSquareAnnot)                                                                            \
    X(CCircleAnnot)                                                                            \
    X(CPolygonAnnot)                                                                           \
    X(CPolyLineAnnot)                                                                          \
    X(CHighlightAnnot)                                                                         \
    X(CUnderlineAnnot)                                                                         \
    X(CSquigglyAnnot)                                                                          \
    X(CStrikeOutAnnot)                                                                         \
    X(CCaretAnnot)                                                                             \
    X(CStampAnnot)                                                                             \
    X(CInkAnnot)                                                                               \
    X(CSoundAnnot)                                                                             \
    X(CFileAttachmentAnnot)                                                                    \
    X(CPopupAnnot)                                                                             \
    X(CLinkAnnot)                                                                              \
    X(CWidgetAnnot)                                                                            \
    X(CScreenAnnot)                                                                            \
    X(CMovieAnnot)                                                                             \
    X(CRichMediaAnnot)                                                                         \
    X(CWatermarkAnnot)                                                                         \
    X(CPrinterMarkAnnot)                                                                       \
    X(CTrapNetAnnot)                                                                           \
    X(C3DAnnot)                                                                                \
    X(CUnknownAnnot)                                                                           \
    X(CAppearance)                                                                             \
    X(CAppearanceSubdictionary)                                                                \
    X(CAppearanceStream)                                                                       \
    X(CAppearanceCharacteristics)                                                              \
    X(CBorderStyle)                                                                            \
    X(CBorderEffect)                                                                           \
    X(CFixedPrint)                                                                             \
    X(CRichTextString)                                                                         \
    X(CRichTextStream)                                                                         \
    X(CSound)                                                                                  \
    X(CMovie)                                                                                  \
    X(CMovieActivation)                                                                        \
    X(CRichMediaContent)
