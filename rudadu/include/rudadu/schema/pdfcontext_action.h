// Node types of actions, additional actions and file specs with embedded,
// related and associated files.
#pragma once

#include <rudadu/schema/pdfcontext_annotation.h>
#include <rudadu/schema/pdfcontext_resources.h>

namespace CTX {

// Actions. An action whose S has no node of its own is a CAction; its payload (S, URI, JS,
// flags) is untyped. Next is one action or an array of them, each typed by its S; SD is a
// go-to action's structure destination.
class CAction : public CDictImp<CDict, CField<&sz_T, CTarget>, CField<&sz_F, CFileSpecValue>,
                                CField<&sz_D, CDestinationValue>, CField<&sz_SD, CStructDestinationArray>,
                                CField<&sz_Next, CAltType<CAction, CArrayImpRep<CAction>>>> {};
class CURIAction : public CAction {};
class CGoToEAction : public CAction {};
class CJavaScriptAction : public CAction {};
// T of a hide action names annotations (or fields by name); a T of any other kind falls to
// the target of CAction.
class CHideAction
    : public CDictImp<CAction, CField<&sz_T, CAltType<CAnnot, CTextString, CArrayImpRep<CAltType<CAnnot, CTextString>>>>> {};
// Submit-form and reset-form actions share the level of their field list.
using CFormActionFields = CDictImp<CAction, CField<&sz_Fields, CArrayImpRep<CAltType<CFormField, CTextString>>>>;
class CSubmitFormAction : public CFormActionFields {};
class CResetFormAction : public CFormActionFields {};
class CAdditionalActions : public CDictImp<CDict, CFieldAnyName<CAction>> {};

// File specs. Inside the dictionary F is the file name whatever its kind; the
// rule of CFileSpecDict hands a file spec with embedded files to the rule of
// CEmbeddedFileSpec.
class CFileSpecString : public CString {};
class CFileSpecDict : public CDictImp<CDict, CField<&sz_F, CFileSpecString>, CField<&sz_UF, CTextString>,
                                      CField<&sz_EF, CEF>, CField<&sz_RF, CRF>> {};
class CEmbeddedFileSpec : public CFileSpecDict {};
class CAssociatedFileSpec : public CDictImp<CEmbeddedFileSpec, CField<&sz_AFRelationship, CName>> {};
// Every element of an AF array is an associated file, AFRelationship or not.
class CAssociatedFilesArray : public CArrayImpRep<CAssociatedFileSpec> {};

// Embedded and related files; a related-files array pairs a file name with its stream.
using CRelatedFiles = CArrayImpRep<CString, CEmbeddedFile>;
class CEF : public CDictImp<CDict, CField<&sz_F, CEmbeddedFile>, CField<&sz_UF, CEmbeddedFile>,
                            CField<&sz_DOS, CEmbeddedFile>, CField<&sz_Mac, CEmbeddedFile>, CField<&sz_Unix, CEmbeddedFile>> {};
class CRF : public CDictImp<CDict, CField<&sz_F, CRelatedFiles>, CField<&sz_UF, CRelatedFiles>,
                            CField<&sz_DOS, CRelatedFiles>, CField<&sz_Mac, CRelatedFiles>, CField<&sz_Unix, CRelatedFiles>> {};
class CEmbeddedFile : public CDictImp<CStream, CField<&sz_Params, CEmbeddedFileParams>> {};
// All four parameters change when a file is embedded again: the creation date with the
// creation group, the others with the state group.
class CEmbeddedFileParams
    : public CDictImp<CDict, CField<&sz_ModDate, CVolatile<eVolatileState, CDate>>,
                      CField<&sz_CreationDate, CVolatile<eVolatileCreation, CDate>>,
                      CField<&sz_CheckSum, CVolatile<eVolatileState, CString>>,
                      CField<&sz_Size, CVolatile<eVolatileState, CInteger>>> {};

} // namespace CTX

#define VORLEX_CTX_ACTION_NODES(X)                                                             \
    X(CAction)                                                                                 \
    X(CURIAction)                                                                              \
    X(CGoToEAction)                                                                            \
    X(CJavaScriptAction)                                                                       \
    X(CHideAction)                                                                             \
    X(CSubmitFormAction)                                                                       \
    X(CResetFormAction)                                                                        \
    X(CAdditionalActions)                                                                      \
    X(CFileSpecString)                                                                         \
    X(CFileSpecDict)                                                                           \
    X(CEmbeddedFileSpec)                                                                       \
    X(CAssociatedFileSpec)                                                                     \
    X(CAssociatedFilesArray)                                                                   \
    X(CEF)                                                                                     \
    X(CRF)                                                                                     \
    X(CEmbeddedFile)                                                                           \
    X(CEmbeddedFileParams)
