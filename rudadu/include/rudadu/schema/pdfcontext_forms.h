// Node types of the interactive form and of signatures: the form dictionary, the field
// tree with terminal and signature fields merged with their widgets, signature
// dictionaries with references and build properties, permissions and the document
// security store.
#pragma once

#include <rudadu/schema/pdfcontext_annotation.h>
#include <rudadu/schema/pdfcontext_resources.h>

namespace CTX {

// The interactive form. XFA is one stream or an array of packet names and streams; every
// element of the array is typed as a packet, the names included. NeedAppearances,
// SigFlags, DA and Q have no node.
class CXFA : public CStream {};
class CFormFields : public CArrayImpRep<CFormField> {};
class CAcroForm : public CDictImp<CDict, CField<&sz_Fields, CFormFields>, CField<&sz_CO, CFormFields>,
                                  CField<&sz_DR, CResources>, CField<&sz_XFA, CAltType<CXFA, CArrayImpRep<CXFA>>>> {};

// A form field: its common keys by hand (Parent is typed by this node, not by the rule).
class CFormField : public virtual CDict {
public:
    IContext const* Get(char const* szKey, PDF::CObject* pValue) const override;
};
class CFieldFlags : public CInteger {};
// A terminal field's kids are its widget annotations, not further fields.
class CWidgets : public CArrayImpRep<CWidgetAnnot> {};
class CTerminalFormField : public CDictImp<CFormField, CField<&sz_Kids, CWidgets>> {};
// A field that is one dictionary with its only widget: the field half answers first, CNull
// included, and only a key it does not know goes to the widget half.
class CFormFieldWidgetAnnot : public CMergeDict<CTerminalFormField, CWidgetAnnot> {};
// A signature field keeps the field's Kids (further fields); a V that the signature rule
// does not type falls back to the field's own V.
class CSignatureFormField : public CDictImp<CFormField, CField<&sz_V, CSig>> {};
class CSigFieldWidgetAnnot : public CMergeDict<CSignatureFormField, CWidgetAnnot> {};

// Signature dictionaries: no instance of CSig, only of the three kinds its rule yields,
// which answer alike. What a signing writes (Contents, M, every ByteRange element, the
// application's REx) may differ between two copies: volatile as creation values. Filter,
// SubFilter, Cert, Name, Location, Reason, ContactInfo have no node, nor TransformMethod
// and TransformParams of a reference.
class CSigContents : public CVolatile<eVolatileCreation, CString> {};
class CSigM : public CVolatile<eVolatileCreation, CDate> {};
class CSigByteRange : public CArrayImpRep<CVolatile<eVolatileCreation, CInteger>> {};
// The object a reference covers is typed from its own Type or Subtype.
class CSigRef : public CDictImp<CDict, CField<&sz_Data, CTypedObject>> {};
class CSigPropBuildApp : public CDictImp<CDict, CField<&sz_REx, CVolatile<eVolatileCreation, CTextString>>> {};
class CSigPropBuild : public CDictImp<CDict, CField<&sz_App, CSigPropBuildApp>> {};
class CSig : public CDictImp<CDict, CField<&sz_Reference, CArrayImpRep<CSigRef>>, CField<&sz_Contents, CSigContents>,
                             CField<&sz_M, CSigM>, CField<&sz_Prop_Build, CSigPropBuild>,
                             CField<&sz_ByteRange, CSigByteRange>> {};
class CDocumentSig : public CSig {};
class CDocMDP : public CSig {};
class CUR : public CSig {};

// Permissions name their signatures by key, without the signature rule: DocMDP is always
// the certification signature, UR and UR3 the usage-rights one.
class CPerms : public CDictImp<CDict, CField<&sz_DocMDP, CDocMDP>, CField<&sz_UR, CUR>, CField<&sz_UR3, CUR>> {};
// The document security store: certificates, CRLs and OCSP responses as streams.
class CCert : public CStream {};
class CCRL : public CStream {};
class COCSP : public CStream {};
class CDSS : public CDictImp<CDict, CField<&sz_Certs, CArrayImpRep<CCert>>, CField<&sz_CRLs, CArrayImpRep<CCRL>>,
                             CField<&sz_OCSPs, CArrayImpRep<COCSP>>> {};

} // namespace CTX

#define VORLEX_CTX_FORMS_NODES(X)                                                              \
    X(CXFA)                                                                                    \
    X(CFormFields)                                                                             \
    X(CAcroForm)                                                                               \
    X(CFormField)                                                                              \
    X(CFieldFlags)                                                                             \
    X(CTerminalFormField)                                                                      \
    X(CWidgets)                                                                                \
    X(CFormFieldWidgetAnnot)                                                                   \
    X(CSignatureFormField)                                                                     \
    X(CSigFieldWidgetAnnot)                                                                    \
    X(CDocumentSig)                                                                            \
    X(CDocMDP)                                                                                 \
    X(CUR)                                                                                     \
    X(CSigRef)                                                                                 \
    X(CSigContents)                                                                            \
    X(CSigM)                                                                                   \
    X(CSigByteRange)                                                                           \
    X(CSigPropBuild)                                                                           \
    X(CSigPropBuildApp)                                                                        \
    X(CPerms)                                                                                  \
    X(CDSS)                                                                                    \
    X(CCert)                                                                                   \
    X(CCRL)                                                                                    \
    X(COCSP)
