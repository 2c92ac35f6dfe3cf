// The nodes whose lookup is written by hand: the catalog, the page, the document
// information, the annotation base, the form field and the optional-content order.
#include "schema/pdfcontext_impl.h"

namespace CTX {

IContext const* CCatalog::Get(char const*, PDF::CObject*) const
{
    return nullptr;
}

IContext const* CPage::Get(char const* szKey, PDF::CObject* pValue) const
{
    return CPageNode::Get(szKey, pValue);
}

IContext const* CInfo::Get(char const*, PDF::CObject*) const
{
    return nullptr;
}

IContext const* CAnnot::Get(char const*, PDF::CObject*) const
{
    return nullptr;
}

IContext const* CFormField::Get(char const*, PDF::CObject*) const
{
    return nullptr;
}

IContext const* COCGOrder::Get(int, PDF::CObject*) const
{
    return nullptr;
}

} // namespace CTX
