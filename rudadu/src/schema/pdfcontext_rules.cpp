// The rules that choose a node from the object itself.
#include "schema/pdfcontext_impl.h"

namespace CTX {

#define VORLEX_CTX_RULE_STUB(T)                                                                \
    IContext const* CSpecializer<T>::Specialize(PDF::CObject*) { return nullptr; }

VORLEX_CTX_RULE_STUB(CPageNode)
VORLEX_CTX_RULE_STUB(CImage)
VORLEX_CTX_RULE_STUB(CColorSpace)
VORLEX_CTX_RULE_STUB(CFont)
VORLEX_CTX_RULE_STUB(CSimpleFont)
VORLEX_CTX_RULE_STUB(CCIDFont)
VORLEX_CTX_RULE_STUB(CFileSpecDict)
VORLEX_CTX_RULE_STUB(CEmbeddedFileSpec)
VORLEX_CTX_RULE_STUB(CAnnot)
VORLEX_CTX_RULE_STUB(CWidgetAnnot)
VORLEX_CTX_RULE_STUB(CFormField)
VORLEX_CTX_RULE_STUB(CTerminalFormField)
VORLEX_CTX_RULE_STUB(CAction)
VORLEX_CTX_RULE_STUB(CXObject)
VORLEX_CTX_RULE_STUB(CForm)
VORLEX_CTX_RULE_STUB(CGroup)
VORLEX_CTX_RULE_STUB(CGroupAttrs)
VORLEX_CTX_RULE_STUB(CPattern)
VORLEX_CTX_RULE_STUB(CShading)
VORLEX_CTX_RULE_STUB(CFunction)
VORLEX_CTX_RULE_STUB(CDecodeParms)
VORLEX_CTX_RULE_STUB(CProperties)
VORLEX_CTX_RULE_STUB(COC)
VORLEX_CTX_RULE_STUB(CEncrypt)
VORLEX_CTX_RULE_STUB(CSig)
VORLEX_CTX_RULE_STUB(CStructElemKid)
VORLEX_CTX_RULE_STUB(CStructElemP)
VORLEX_CTX_RULE_STUB(CTypedObject)
VORLEX_CTX_RULE_STUB(CStructTreeObjRef)

} // namespace CTX
