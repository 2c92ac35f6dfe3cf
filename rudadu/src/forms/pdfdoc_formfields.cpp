// The document's access to its interactive form: the form field root, created on first
// use, the test for form fields and the test for XFA forms still to be rendered. These
// CDocument members live with the forms, which the document area cannot see.
#include <rudadu/forms/pdfforms.h>

#include <rudadu/document/pdfdoc.h>

namespace PDF {

CFormFieldRoot* CDocument::GetFormFields(bool)
{
    return static_cast<CFormFieldRoot*>(m_pFormFields.get());
}

bool CDocument::HasFormFields()
{
    CFormFieldRoot* pRoot = GetFormFields(false);
    return pRoot && pRoot->GetChildren().size() > 0;
}

bool CDocument::GetXFANeedsRendering() const
{
    return false;
}

} // namespace PDF
