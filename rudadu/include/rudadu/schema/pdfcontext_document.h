// Node types of the document level: the catalog and what it leads to below itself (the
// page tree and the entries of a page, page labels, names and destinations, outlines,
// threads and beads, viewer preferences, mark and web-capture information, output
// intents, metadata, optional-content properties, collections, the maker's private data),
// the document information, the encryption dictionary and an action's target.
#pragma once

#include <rudadu/schema/pdfcontext_colour.h>
#include <rudadu/schema/pdfcontext_font.h>
#include <rudadu/schema/pdfcontext_resources.h>

namespace CTX {

// The document catalog: the start of a document walk. Its lookup is written by hand
// (OpenAction is an action or a destination).
class CCatalog : public virtual CDict {
public:
    IContext const* Get(char const* szKey, PDF::CObject* pValue) const override;
};

// The document information: no instance and no field leads to it (it hangs off the
// trailer); a walker of the trailer may use the lookup. Any string entry is a text string.
class CInfo : public virtual CDict {
public:
    IContext const* Get(char const* szKey, PDF::CObject* pValue) const override;
};

class CMetadata : public CDictImp<CStream, CField<&sz_Type, CName>, CField<&sz_Subtype, CName>> {};
class CDocumentMetadata : public CMetadata {};

// The page tree. CPageNode types what intermediate nodes and pages share; it has no
// instance, only its rule choosing CPages or CPage.
class CPageNode : public CDictImp<CDict, CField<&sz_Parent, CWeakRef<CPages>>, CField<&sz_Resources, CResources>,
                                  CField<&sz_MediaBox, CRectangle>, CField<&sz_CropBox, CRectangle>> {};
class CPagesKids : public CArrayImpRep<CPageNode> {};
class CPageCount : public CInteger {};
class CPages : public CDictImp<CPageNode, CField<&sz_Type, CName>, CField<&sz_Kids, CPagesKids>,
                               CField<&sz_Count, CPageCount>> {};
// A page: its own keys by hand (Contents is a stream or an array, Group by the group
// attributes rule), then those of the page-tree node.
class CPage : public CPageNode {
public:
    IContext const* Get(char const* szKey, PDF::CObject* pValue) const override;
};

class CContent : public CStream {};
class CContents : public CArrayImpRep<CContent> {};
class CThumbnail : public CImage {};
class CTransition : public CDictImp<CDict> {};
class CBoxColorInfo : public CDictImp<CDict> {};
class CSeparation : public CDictImp<CDict, CField<&sz_Pages, CArrayImpRep<CPage>>, CField<&sz_ColorSpace, CColorSpace>> {};
class CPagePiece : public CDictImp<CDict> {};

// Page labels: the root is a distinct node; its kids are the generic number tree.
class CPageLabel : public CDictImp<CDict> {};
class CPageLabels : public CNumberTree<CPageLabel> {};

// Names and destinations. The embedded-files tree resolves its values through the rule
// of CEmbeddedFileSpec, so a value with AFRelationship is a CAssociatedFileSpec (a kind of
// CEmbeddedFileSpec, so a walker testing for that still finds it).
class CDestinationArray : public CArrayImp<CPage, CName, CReal, CReal, CReal, CReal> {};
class CDestinationDict : public CDictImp<CDict, CField<&sz_D, CDestinationArray>> {};
class CNamedDestinationName : public CName {};
class CNamedDestinationString : public CString {};
using CDestinationsNameTree = CNameTree<CAltType<CDestinationArray, CDestinationDict>>;
class CNames : public CDictImp<CDict, CField<&sz_Dests, CDestinationsNameTree>, CField<&sz_AP, CNameTree<CAppearanceStream>>,
                               CField<&sz_Pages, CNameTree<CPage>>, CField<&sz_Templates, CNameTree<CPage>>,
                               CField<&sz_EmbeddedFiles, CNameTree<CEmbeddedFileSpec>>> {};
class CDests : public CDictImp<CDict> {};

// Outlines: First and Next are the forward links, Prev and Last weak.
class COutlineItem
    : public CDictImp<CDict, CField<&sz_Prev, CWeakRef<COutlineItem>>, CField<&sz_Next, COutlineItem>,
                      CField<&sz_First, COutlineItem>, CField<&sz_Last, CWeakRef<COutlineItem>>,
                      CField<&sz_Dest, CAltType<CNamedDestinationName, CNamedDestinationString, CDestinationArray>>,
                      CField<&sz_A, CAction>, CField<&sz_SE, CStructElem>> {};
class COutline : public CDictImp<CDict, CField<&sz_Type, CName>, CField<&sz_First, COutlineItem>,
                                 CField<&sz_Last, CWeakRef<COutlineItem>>, CField<&sz_Count, CInteger>> {};

// Article threads and beads: F and N forward, the thread, previous bead and page weak.
class CThread : public CDictImp<CDict, CField<&sz_F, CBead>> {};
class CBead : public CDictImp<CDict, CField<&sz_T, CWeakRef<CThread>>, CField<&sz_N, CBead>, CField<&sz_V, CWeakRef<CBead>>,
                              CField<&sz_P, CWeakRef<CPage>>> {};

class CViewerPreferences : public CDictImp<CDict> {};
class CMarkInfo : public CDictImp<CDict> {};
class CWebCaptureInfo : public CDictImp<CDict> {};
class COutputIntent : public CDictImp<CDict, CField<&sz_DestOutputProfile, CICCProfile>> {};

// Optional-content properties. OCGs is a group dictionary or an array of groups, typed
// as written (not through the rule of COC). A stream read from a file passes the
// dictionary test too (its value is its dictionary), so OCGs holding one is a COCGroup,
// as the kind tests of alternatives say; only a bare stream object gets no node.
class COCGOrder : public virtual CArray {
public:
    IContext const* Get(int nIndex, PDF::CObject* pElement) const override;
};
class COCConf : public CDictImp<CDict, CField<&sz_Order, COCGOrder>, CField<&sz_ON, CArrayImpRep<COCGroup>>,
                                CField<&sz_OFF, CArrayImpRep<COCGroup>>,
                                CField<&sz_RBGroups, CArrayImpRep<CArrayImpRep<COCGroup>>>,
                                CField<&sz_Locked, CArrayImpRep<COCGroup>>> {};
class CDefaultOCConf : public COCConf {};
class COCProperties : public CDictImp<CDict, CField<&sz_OCGs, CAltType<COCGroup, CArrayImpRep<COCGroup>>>,
                                      CField<&sz_D, CDefaultOCConf>, CField<&sz_Configs, CArrayImpRep<COCConf>>> {};

// Portable collections: Child and Next forward, Parent weak.
class CCollectionField : public CDictImp<CDict> {};
class CCollectionSort : public CDictImp<CDict> {};
class CCollectionSchema : public CDictImp<CDict, CFieldAnyName<CCollectionField>> {};
class CCollectionFolder
    : public CDictImp<CDict, CField<&sz_Parent, CWeakRef<CCollectionFolder>>, CField<&sz_Child, CCollectionFolder>,
                      CField<&sz_Next, CCollectionFolder>, CField<&sz_CreationDate, CVolatile<eVolatileCreation, CDate>>,
                      CField<&sz_ModDate, CVolatile<eVolatileState, CDate>>, CField<&sz_Thumb, CThumbnail>> {};
class CCollection : public CDictImp<CDict, CField<&sz_Schema, CCollectionSchema>, CField<&sz_Sort, CCollectionSort>,
                                    CField<&sz_Folders, CCollectionFolder>> {};

// The maker's private data in the catalog's page-piece dictionary.
class CVLXStamp : public CDictImp<CDict, CField<&sz_X, CForm>, CField<&sz_XObject, CForm>,
                                  CField<&sz_M, CVolatile<eVolatileMarkup, CDate>>> {};
class CVLXPrivate : public CDictImp<CDict, CField<&sz_Stamps, CDictImp<CDict, CFieldAnyName<CVLXStamp>>>,
                                    CField<&sz_Fonts, CDictImp<CDict, CFieldAnyName<CFont>>>> {};
class CVLXPieceInfo : public CDictImp<CDict, CField<&sz_LastModified, CVolatile<eVolatileState, CDate>>,
                                      CField<&sz_Private, CVLXPrivate>> {};
class CCatalogPiece : public CDictImp<CDict, CField<&sz_Vorlex_AG, CVLXPieceInfo>> {};

// Encryption: reached only by the rule of CEncrypt, never from the catalog.
class CEncryptionV : public CInteger {};
class CEncryptionLength : public CInteger {};
class CEncryptionR : public CInteger {};
class CEncryptionP : public CInteger {};
class CEncryptionF : public CName {};
class CEncryptionCF : public CDictImp<CDict> {};
class CEncrypt : public CDictImp<CDict, CField<&sz_V, CEncryptionV>, CField<&sz_Length, CEncryptionLength>,
                                 CField<&sz_CF, CDictImp<CDict, CFieldAnyName<CEncryptionCF>>>,
                                 CField<&sz_StmF, CEncryptionF>, CField<&sz_StrF, CEncryptionF>> {};
class CEncryptStandard
    : public CDictImp<CEncrypt, CField<&sz_R, CEncryptionR>, CField<&sz_O, CVolatile<eVolatileState, CString>>,
                      CField<&sz_U, CVolatile<eVolatileState, CString>>, CField<&sz_OE, CVolatile<eVolatileState, CString>>,
                      CField<&sz_UE, CVolatile<eVolatileState, CString>>, CField<&sz_P, CEncryptionP>,
                      CField<&sz_Perms, CVolatile<eVolatileCreation, CString>>> {};

class CTarget : public CDictImp<CDict> {};

} // namespace CTX

#define VORLEX_CTX_DOCUMENT_NODES(X)                                                           \
    X(CCatalog)                                                                                \
    X(CMetadata)                                                                               \
    X(CDocumentMetadata)                                                                       \
    X(CPages)                                                                                  \
    X(CPagesKids)                                                                              \
    X(CPageCount)                                                                              \
    X(CPage)                                                                                   \
    X(CContent)                                                                                \
    X(CContents)                                                                               \
    X(CThumbnail)                                                                              \
    X(CTransition)                                                                             \
    X(CBoxColorInfo)                                                                           \
    X(CSeparation)                                                                             \
    X(CPagePiece)                                                                              \
    X(CPageLabels)                                                                             \
    X(CPageLabel)                                                                              \
    X(CNames)                                                                                  \
    X(CDests)                                                                                  \
    X(CDestinationArray)                                                                       \
    X(CDestinationDict)                                                                        \
    X(CNamedDestinationName)                                                                   \
    X(CNamedDestinationString)                                                                 \
    X(COutline)                                                                                \
    X(COutlineItem)                                                                            \
    X(CThread)                                                                                 \
    X(CBead)                                                                                   \
    X(CViewerPreferences)                                                                      \
    X(CMarkInfo)                                                                               \
    X(CWebCaptureInfo)                                                                         \
    X(COutputIntent)                                                                           \
    X(COCProperties)                                                                           \
    X(COCConf)                                                                                 \
    X(CDefaultOCConf)                                                                          \
    X(COCGOrder)                                                                               \
    X(CCollection)                                                                             \
    X(CCollectionSchema)                                                                       \
    X(CCollectionField)                                                                        \
    X(CCollectionSort)                                                                         \
    X(CCollectionFolder)                                                                       \
    X(CCatalogPiece)                                                                           \
    X(CVLXPieceInfo)                                                                           \
    X(CVLXPrivate)                                                                             \
    X(CVLXStamp)                                                                               \
    X(CEncrypt)                                                                                \
    X(CEncryptStandard)                                                                        \
    X(CEncryptionV)                                                                            \
    X(CEncryptionLength)                                                                       \
    X(CEncryptionR)                                                                            \
    X(CEncryptionP)                                                                            \
    X(CEncryptionF)                                                                            \
    X(CEncryptionCF)                                                                           \
    X(CTarget)
