// The document's access to its interactive form: the form field root, created on first
// use, the test for form fields and the test for XFA forms still to be rendered. These
// CDocument members live with the forms, which the document area cannot see.
#include <rudadu/forms/pdfforms.h>

#include <rudadu/document/pdfdoc.h>
#include <rudadu/syntax/pdffile.h>

#include <duzuru/core/ruvlog.h>

namespace PDF {

CFormFieldRoot* CDocument::GetFormFields(bool bCreate)
{
    if (!RUV::IsObjectAddress(m_catalog.get()))
        return nullptr;
    if (m_pFormFields)
        return static_cast<CFormFieldRoot*>(m_pFormFields.get());
    if (m_catalog->GetIndex("AcroForm") < 0) {
        if (!bCreate || !m_pFile)
            return nullptr;
        CObjectPtr const pForm = m_pFile->CreateObject(0, 0, m_aObjStmCategory[eKindAcroForm]);
        if (!RUV::IsObjectAddress(pForm.get()))
            return nullptr;
        pForm->AddEntry("Fields", CObjectPtr(new CArrayObject()));
        m_catalog->AddEntry("AcroForm", pForm);
    }
    RUV::CObjectPtr<CFormFieldRoot> const pRoot(new CFormFieldRoot(this));
    m_pFormFields = pRoot.get();
    if (!pRoot->Load()) {
        RUV_LOG_ERROR("Failed to load form fields.");
        m_pFormFields = nullptr;
        return nullptr;
    }
    return pRoot.get();
}

bool CDocument::HasFormFields()
{
    CFormFieldRoot* const pRoot = GetFormFields(false);
    return pRoot && pRoot->GetChildren().size() > 0;
}

bool CDocument::GetXFANeedsRendering() const
{
    if (!RUV::IsObjectAddress(m_catalog.get()))
        return false;
    CObjectPtr const pNeeds = m_catalog->GetEntry("NeedsRendering");
    if (!pNeeds->IsBoolean() || !pNeeds->GetBooleanValue())
        return false;
    CObjectPtr const pXFA = m_catalog->GetEntry("AcroForm")->GetEntry("XFA");
    return pXFA->IsStream() || pXFA->IsArray();
}

} // namespace PDF
