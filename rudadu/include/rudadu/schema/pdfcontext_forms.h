// Node types of the interactive form and of signatures: the form dictionary, the field
// tree with terminal and signature fields merged with their widgets, signature
// dictionaries with references and build properties, permissions and the document
// security store.
#pragma once

#include <rudadu/schema/pdfcontext_annotation.h>
#include <rudadu/schema/pdfcontext_resources.h>

namespace CTX {

class CXFA : public CStream {};
class CFormFields : public CArrayImpRep<> {};
class CAcroForm : public CDictImp<CDict, CField<&sz_Fields, CFormFields>, CField<&sz_CO, CFormFields>,
                                  CField<&sz_DR, CResources>, CField<&sz_XFA, CAltType<CXFA, CArrayImpRep<CXFA>>>> {};

// A form field: its common keys by hand (Parent is typed by this node, not by the rule).
class CFormField : public virtual CDict {
public:
    IContext const* Get(char const* szKey, PDF::CObject* pValue) const override;
};
class CFieldFlags : public CInteger {};
class CTerminalFormField : public CDictImp<CFormField> {};
class CWidgets : public CArrayImpRep<> {};
class CFormFieldWidgetAnnot : public CMergeDict<CTerminalFormField, CWidgetAnnot> {};
class CSignatureFormField : public CDictImp<CFormField> {};
class CSigFieldWidgetAnnot : public CMergeDict<CSignatureFormField, CWidgetAnnot> {};

// Signature dictionaries: no instance of CSig, only of the three kinds its rule yields.
class CSig : public CDictImp<CDict> {};
class CDocumentSig : public CSig {};
class CDocMDP : public CSig {};
class CUR : public CSig {};
class CSigRef : public CDictImp<CDict> {};
class CSigContents : public CVolatile<eVolatileCreation, CString> {};
class CSigM : public CVolatile<eVolatileCreation, CDate> {};
class CSigByteRange : public CArrayImpRep<> {};
class CSigPropBuild : public CDictImp<CDict> {};
class CSigPropBuildApp : public CDictImp<CDict> {};
class CPerms : public CDictImp<CDict> {};
class CDSS : public CDictImp<CDict> {};
class CCert : public CStream {};
class CCRL : public CStream {};
class COCSP : public CStream {};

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
