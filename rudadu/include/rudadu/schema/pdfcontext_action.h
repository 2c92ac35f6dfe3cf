// Node types of actions, additional actions and file specifications with embedded,
// related and associated files.
#pragma once

#include <rudadu/schema/pdfcontext_resources.h>

namespace CTX {

class CAction : public CDictImp<CDict> {};
class CURIAction : public CAction {};
class CGoToEAction : public CAction {};
class CJavaScriptAction : public CAction {};
class CHideAction : public CDictImp<CAction> {};
class CSubmitFormAction : public CDictImp<CAction> {};
class CResetFormAction : public CDictImp<CAction> {};
class CAdditionalActions : public CDictImp<CDict> {};

class CFileSpecString : public CString {};
class CFileSpecDict : public CDictImp<CDict> {};
class CEmbeddedFileSpec : public CFileSpecDict {};
class CAssociatedFileSpec : public CDictImp<CEmbeddedFileSpec> {};
class CAssociatedFilesArray : public CArrayImpRep<> {};
class CEF : public CDictImp<CDict> {};
class CRF : public CDictImp<CDict> {};
class CEmbeddedFile : public CDictImp<CStream> {};
class CEmbeddedFileParams : public CDictImp<CDict> {};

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
