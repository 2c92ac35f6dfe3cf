// Default appearances: the "DA" text and its parsed graphics state, the effective "DA" of
// a field, the root's default "DA" and "DR", and the font size of text fields.
#include <rudadu/forms/pdfforms.h>

#include <rudadu/content/pdfcontentstate.h>
#include <rudadu/document/pdfdoc.h>

namespace PDF {

CDefaultAppearance::CDefaultAppearance(CString const& da, CDocument* pDocument)
    : m_pText(std::make_unique<CString>(da)), m_pDocument(pDocument)
{
}

CDefaultAppearance::~CDefaultAppearance() = default;

void CDefaultAppearance::DAtoGS() {}

void CDefaultAppearance::GStoDA()
{
    if (!m_pText)
        m_pText = std::make_unique<CString>();
}

double CDefaultAppearance::GetFontSize()
{
    return 0;
}

void CDefaultAppearance::SetFontSize(double) {}

CString const& CDefaultAppearance::GetDA()
{
    GStoDA();
    return *m_pText;
}

CString CFormField::GetDA()
{
    if (m_pDA)
        return m_pDA->GetDA();
    if (m_pParent)
        return m_pParent->GetDA();
    return CString();
}

void CFormField::SetDA(CString const& da)
{
    SetDefaultAppearance(std::make_unique<CDefaultAppearance>(da, m_pDocument));
    SetModified();
}

void CFormField::SetDefaultAppearance(std::unique_ptr<CDefaultAppearance> pDA)
{
    m_pDA = std::move(pDA);
}

CString CFormFieldRoot::GetDA()
{
    return CString();
}

CObjectPtr CFormFieldRoot::GetDR()
{
    return CObjectPtr();
}

double CTextField::GetFontSize()
{
    return 0;
}

bool CTextField::SetFontSize(double)
{
    return false;
}

} // namespace PDF
