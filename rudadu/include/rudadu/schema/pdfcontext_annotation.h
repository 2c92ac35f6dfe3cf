// Node types of annotations and appearances. Every annotation node derives from CAnnot,
// whose hand-written lookup ends every annotation's lookup; the markup subtypes derive
// from CMarkupAnnot.
#pragma once

#include <rudadu/schema/pdfcontext_resources.h>

namespace CTX {

// CAnnot, CMarkupAnnot, CRectAnnot, CPolyAnnot and CTextMarkupAnnot are bases only: no
// lookup answers them, so they have no instance.

// A file named by a string or by a file spec dictionary (its rule decides which).
using CFileSpecValue = CAltType<CFileSpecString, CFileSpecDict>;
// A destination where a key holds one: a name, a string or an explicit array.
using CDestinationValue = CAltType<CNamedDestinationName, CNamedDestinationString, CDestinationArray>;
// A normal, rollover or down appearance: one stream, or a stream per appearance state.
using CAppearanceValue = CAltType<CAppearanceStream, CAppearanceSubdictionary>;

// The annotation base: no instance, only those of the subtypes its rule yields. Its lookup
// (written by hand) ends every annotation's lookup; NM is volatile when it has the form of
// a generated name.
class CAnnot : public virtual CDict {
public:
    IContext const* Get(char const* szKey, PDF::CObject* pValue) const override;
};
class CAnnotArray : public CArrayImpRep<CAnnot> {};
class CAnnotFlags : public CInteger {};

// Markup annotations. No instance of CMarkupAnnot: it is reached only as the weak parent of
// a pop-up. IRT is a forward link, typed by the annotation rule like any annotation.
class CMarkupAnnot
    : public CDictImp<CAnnot, CField<&sz_Popup, CPopupAnnot>, CField<&sz_RC, CAltType<CRichTextString, CRichTextStream>>,
                      CField<&sz_CreationDate, CVolatile<eVolatileMarkup, CDate>>, CField<&sz_IRT, CAnnot>> {};
class CTextAnnot : public CMarkupAnnot {};
class CFreeTextAnnot : public CDictImp<CMarkupAnnot, CField<&sz_BE, CBorderEffect>, CField<&sz_BS, CBorderStyle>> {};
// A line and an ink annotation have a border style but no border effect.
class CLineAnnot : public CDictImp<CMarkupAnnot, CField<&sz_BS, CBorderStyle>> {};
// Squares and circles (no instance of the shared base).
class CRectAnnot : public CDictImp<CMarkupAnnot, CField<&sz_BS, CBorderStyle>, CField<&sz_BE, CBorderEffect>> {};
class CSquareAnnot : public CRectAnnot {};
class CCircleAnnot : public CRectAnnot {};
// Polygons and polylines (no instance of the shared base); only a polygon has a border
// effect.
class CPolyAnnot : public CDictImp<CMarkupAnnot, CField<&sz_BS, CBorderStyle>> {};
class CPolygonAnnot : public CDictImp<CPolyAnnot, CField<&sz_BE, CBorderEffect>> {};
class CPolyLineAnnot : public CPolyAnnot {};
class CTextMarkupAnnot : public CMarkupAnnot {};
class CHighlightAnnot : public CTextMarkupAnnot {};
class CUnderlineAnnot : public CTextMarkupAnnot {};
class CSquigglyAnnot : public CTextMarkupAnnot {};
class CStrikeOutAnnot : public CTextMarkupAnnot {};
class CCaretAnnot : public CMarkupAnnot {};
class CStampAnnot : public CMarkupAnnot {};
class CInkAnnot : public CDictImp<CMarkupAnnot, CField<&sz_BS, CBorderStyle>> {};
class CSoundAnnot : public CDictImp<CMarkupAnnot, CField<&sz_Sound, CSound>> {};
class CFileAttachmentAnnot : public CDictImp<CMarkupAnnot, CField<&sz_FS, CFileSpecValue>> {};

// The other annotations. The parent of a pop-up is the only back-reference here.
class CPopupAnnot : public CDictImp<CAnnot, CField<&sz_Parent, CWeakRef<CMarkupAnnot>>> {};
// PA is a URI action whatever its S says.
class CLinkAnnot : public CDictImp<CAnnot, CField<&sz_A, CAction>, CField<&sz_Dest, CDestinationValue>,
                                   CField<&sz_PA, CURIAction>> {};
// The icons of a widget stand in MK and, from older writers, in the widget itself; I is a
// form or an array of integers.
class CWidgetAnnot
    : public CDictImp<CAnnot, CField<&sz_MK, CAppearanceCharacteristics>, CField<&sz_A, CAction>,
                      CField<&sz_AA, CAdditionalActions>, CField<&sz_Dest, CDestinationValue>, CField<&sz_BS, CBorderStyle>,
                      CField<&sz_I, CAltType<CForm, CArrayImpRep<CInteger>>>, CField<&sz_RI, CForm>, CField<&sz_IX, CForm>> {};
class CScreenAnnot : public CDictImp<CAnnot, CField<&sz_MK, CAppearanceCharacteristics>, CField<&sz_A, CAction>,
                                     CField<&sz_AA, CAdditionalActions>> {};
// A of a movie annotation is its activation, not an action.
class CMovieAnnot : public CDictImp<CAnnot, CField<&sz_Movie, CMovie>, CField<&sz_A, CMovieActivation>> {};
class CRichMediaAnnot : public CDictImp<CAnnot, CField<&sz_RichMediaContent, CRichMediaContent>> {};
class CWatermarkAnnot : public CDictImp<CAnnot, CField<&sz_FixedPrint, CFixedPrint>> {};
class CPrinterMarkAnnot : public CAnnot {};
class CTrapNetAnnot : public CAnnot {};
class C3DAnnot : public CAnnot {};
class CUnknownAnnot : public CAnnot {};

// Appearances: the stream alternative first, since an indirect stream also passes the
// dictionary test.
class CAppearance : public CDictImp<CDict, CField<&sz_N, CAppearanceValue>, CField<&sz_R, CAppearanceValue>,
                                    CField<&sz_D, CAppearanceValue>> {};
class CAppearanceSubdictionary : public CDictImp<CDict, CFieldAnyName<CAppearanceStream>> {};
// A form XObject of its own type: copiers pass it through the content-stream copy.
class CAppearanceStream : public CForm {};
class CAppearanceCharacteristics
    : public CDictImp<CDict, CField<&sz_I, CForm>, CField<&sz_RI, CForm>, CField<&sz_IX, CForm>> {};

// Borders, rich text, sounds, movies and rich media.
class CBorderStyle : public CDictImp<CDict> {};
class CBorderEffect : public CDictImp<CDict> {};
class CFixedPrint : public CDictImp<CDict> {};
class CRichTextString : public CTextString {};
class CRichTextStream : public CStream {};
class CSound : public CStream {};
class CMovie : public CDictImp<CDict, CField<&sz_F, CFileSpecValue>, CField<&sz_Poster, CAltType<CBoolean, CImage>>> {};
class CMovieActivation : public CDictImp<CDict> {};
// Assets resolve through the rule of CEmbeddedFileSpec (unlike the appearance-stream tree
// of the names dictionary, whose values are typed as written).
class CRichMediaContent : public CDictImp<CDict, CField<&sz_Assets, CNameTree<CEmbeddedFileSpec>>> {};

} // namespace CTX

#define VORLEX_CTX_ANNOTATION_NODES(X)                                                         \
    X(CAnnotArray)                                                                             \
    X(CAnnotFlags)                                                                             \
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
