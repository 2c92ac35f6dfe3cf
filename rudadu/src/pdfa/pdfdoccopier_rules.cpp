// The dictionary rule frame and the indirect-object rules. Placeholder bodies: the
// copier's own copy until the rules are filled in.
#include <rudadu/pdfa/pdfdoccopier.h>

namespace PDF {

CObjectPtr CConverter::OnDictionaryObject(CObjectPtr const& pObject)
{
    return CObjectCopier::OnDictionaryObject(pObject);
}

CObjectPtr CConverter::OnIndirectObject(CObjectPtr const& pObject)
{
    return CDocumentCopierT<CObjectCopier>::OnIndirectObject(pObject);
}

void SetWidgetsParent(CObjectPtr const&, CObjectPtr const&) {}

} // namespace PDF
