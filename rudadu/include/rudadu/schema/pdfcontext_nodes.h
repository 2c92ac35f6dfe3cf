// Every node type of the schema, by family. The rows name one another freely: a field's
// value type needs only a declaration, a base its full row, so the families stand in the
// order of their bases (resources, colour, font, document, annotation, action, forms,
// structure). Each family header ends with the list of its node types that have an
// instance; the schema's sources build those instances, and the registry lists them.
#pragma once

#include <rudadu/schema/pdfcontext.h>

namespace CTX {

// resources, streams and graphics objects
class CResources;
class CExtGStateResources;
class CColorSpaceResources;
class CPatternResources;
class CShadingResources;
class CXObjectResources;
class CFontResources;
class CPropertiesResources;
class CProcSet;
class CProcSetName;
class CStream;
class CFilter;
class CFilterArray;
class CDecodeParms;
class CDecodeParmsArray;
class CJBIG2DecodeParms;
class CJBIG2Globals;
class CXObject;
class CForm;
class CImageBase;
class CImage;
class CSMaskImage;
class CMaskImage;
class CColorKeyMask;
class CAlternate;
class COPI;
class CReference;
class CGroupAttrs;
class CTransparencyGroupAttrs;
class CGroup;
class CTransparencyGroup;
class CExtGState;
class CSMaskDict;
class CProperties;
class COC;
class COCGroup;
class COCMD;
class CMatrix;
class CRectangle;
// colour spaces, functions, patterns and shadings
class CDeviceColorSpace;
class CColoredPatternColorSpace;
class CABCBasedColorSpace;
class CICCBasedColorSpace;
class CIndexedColorSpace;
class CSeparationColorSpace;
class CDeviceNColorSpace;
class CUncoloredPatternColorSpace;
class CICCProfile;
class CLookupStream;
class CDeviceNAttrs;
class CFunction;
class CType0Function;
class CType2Function;
class CType3Function;
class CType4Function;
class CPattern;
class CTilingPattern;
class CShadingPattern;
class CShading;
class CType1Shading;
class CType2Shading;
class CType3Shading;
class CType4Shading;
class CType5Shading;
class CType6Shading;
class CType7Shading;
// fonts
class CFont;
class CSimpleFont;
class CType1Font;
class CTrueTypeFont;
class CType3Font;
class CType0Font;
class CDescendantFonts;
class CCIDFont;
class CCIDFontType0;
class CCIDFontType2;
class CCharProcs;
class CCharProc;
class CWidths;
class CCIDWidths;
class CCIDWidthsSlice;
class CFontDescriptor;
class CSimpleFontDescriptor;
class CCIDFontDescriptor;
class CFontDescFlags;
class CFontName;
class CFontBBox;
class CCharSet;
class CStyle;
class CFontDictionary;
class CCIDSet;
class CFontFile;
class CDifferenceEncoding;
class CPredefinedEncoding;
class CDifferences;
class CEmbeddedCMap;
class CPredefinedCMap;
class CUCSCMap;
class CCIDSystemInfo;
class CCIDToGIDMap;
// document level
class CCatalog;
class CInfo;
class CMetadata;
class CDocumentMetadata;
class CPageNode;
class CPages;
class CPagesKids;
class CPageCount;
class CPage;
class CContent;
class CContents;
class CThumbnail;
class CTransition;
class CBoxColorInfo;
class CSeparation;
class CPagePiece;
class CPageLabels;
class CPageLabel;
class CNames;
class CDests;
class CDestinationArray;
class CDestinationDict;
class CNamedDestinationName;
class CNamedDestinationString;
class COutline;
class COutlineItem;
class CThread;
class CBead;
class CViewerPreferences;
class CMarkInfo;
class CWebCaptureInfo;
class COutputIntent;
class COCProperties;
class COCConf;
class CDefaultOCConf;
class COCGOrder;
class CCollection;
class CCollectionSchema;
class CCollectionField;
class CCollectionSort;
class CCollectionFolder;
class CCatalogPiece;
class CVLXPieceInfo;
class CVLXPrivate;
class CVLXStamp;
class CEncrypt;
class CEncryptStandard;
class CEncryptionV;
class CEncryptionLength;
class CEncryptionR;
class CEncryptionP;
class CEncryptionF;
class CEncryptionCF;
class CTarget;
// annotations and appearances
class CAnnot;
class CAnnotArray;
class CAnnotFlags;
class CMarkupAnnot;
class CTextAnnot;
class CFreeTextAnnot;
class CLineAnnot;
class CRectAnnot;
class CSquareAnnot;
class CCircleAnnot;
class CPolyAnnot;
class CPolygonAnnot;
class CPolyLineAnnot;
class CTextMarkupAnnot;
class CHighlightAnnot;
class CUnderlineAnnot;
class CSquigglyAnnot;
class CStrikeOutAnnot;
class CCaretAnnot;
class CStampAnnot;
class CInkAnnot;
class CSoundAnnot;
class CFileAttachmentAnnot;
class CPopupAnnot;
class CLinkAnnot;
class CWidgetAnnot;
class CScreenAnnot;
class CMovieAnnot;
class CRichMediaAnnot;
class CWatermarkAnnot;
class CPrinterMarkAnnot;
class CTrapNetAnnot;
class C3DAnnot;
class CUnknownAnnot;
class CAppearance;
class CAppearanceSubdictionary;
class CAppearanceStream;
class CAppearanceCharacteristics;
class CBorderStyle;
class CBorderEffect;
class CFixedPrint;
class CRichTextString;
class CRichTextStream;
class CSound;
class CMovie;
class CMovieActivation;
class CRichMediaContent;
// actions and file specs
class CAction;
class CURIAction;
class CGoToEAction;
class CJavaScriptAction;
class CHideAction;
class CSubmitFormAction;
class CResetFormAction;
class CAdditionalActions;
class CFileSpecString;
class CFileSpecDict;
class CEmbeddedFileSpec;
class CAssociatedFileSpec;
class CAssociatedFilesArray;
class CEF;
class CRF;
class CEmbeddedFile;
class CEmbeddedFileParams;
// interactive forms and signatures
class CAcroForm;
class CXFA;
class CFormFields;
class CFormField;
class CFieldFlags;
class CTerminalFormField;
class CWidgets;
class CFormFieldWidgetAnnot;
class CSignatureFormField;
class CSigFieldWidgetAnnot;
class CSig;
class CDocumentSig;
class CDocMDP;
class CUR;
class CSigRef;
class CSigContents;
class CSigM;
class CSigByteRange;
class CSigPropBuild;
class CSigPropBuildApp;
class CPerms;
class CDSS;
class CCert;
class CCRL;
class COCSP;
// logical structure
class CStructTreeRoot;
class CStructElemParents;
class CParentTreeNextKey;
class CRoleMap;
class CStructElem;
class CStructDestinationArray;
class CStructElemKids;
class CMCID;
class CMCR;
class COBJR;
class CStructParent;
class CStructParents;

} // namespace CTX

#include <rudadu/schema/pdfcontext_rules.h>

#include <rudadu/schema/pdfcontext_resources.h>
#include <rudadu/schema/pdfcontext_colour.h>
#include <rudadu/schema/pdfcontext_font.h>
#include <rudadu/schema/pdfcontext_document.h>
#include <rudadu/schema/pdfcontext_annotation.h>
#include <rudadu/schema/pdfcontext_action.h>
#include <rudadu/schema/pdfcontext_forms.h>
#include <rudadu/schema/pdfcontext_structure.h>

// Every family's node types with an instance.
#define VORLEX_CTX_ALL_NODES(X)                                                                \
    VORLEX_CTX_RESOURCE_NODES(X)                                                               \
    VORLEX_CTX_COLOUR_NODES(X)                                                                 \
    VORLEX_CTX_FONT_NODES(X)                                                                   \
    VORLEX_CTX_DOCUMENT_NODES(X)                                                               \
    VORLEX_CTX_ANNOTATION_NODES(X)                                                             \
    VORLEX_CTX_ACTION_NODES(X)                                                                 \
    VORLEX_CTX_FORMS_NODES(X)                                                                  \
    VORLEX_CTX_STRUCTURE_NODES(X)

// The scalar nodes and the plain dictionary.
#define VORLEX_CTX_FRAMEWORK_NODES(X)                                                          \
    X(CNull)                                                                                   \
    X(CBoolean)                                                                                \
    X(CReal)                                                                                   \
    X(CInteger)                                                                                \
    X(CName)                                                                                   \
    X(CString)                                                                                 \
    X(CTextString)                                                                             \
    X(CDate)                                                                                   \
    X(CDict)

// Every instance of a named node type is built by exactly one of the schema's sources.
#define VORLEX_CTX_EXTERN_INSTANCE(T) extern template CTX::T const CTX::CUnique<CTX::T>::m_instance;
VORLEX_CTX_FRAMEWORK_NODES(VORLEX_CTX_EXTERN_INSTANCE)
VORLEX_CTX_ALL_NODES(VORLEX_CTX_EXTERN_INSTANCE)
