// Text fields: "V", "MaxLen" and "Q", general and comb fields.
#include <rudadu/forms/pdfforms.h>

#include <rudadu/document/pdfdoc.h>

namespace PDF {

CTextField::CTextField(CSubForm* pParent, CObjectPtr const& pDict) : CTerminalFormField(pParent, pDict) {}

CTextField::CTextField(CDocument* pOutput, CTextField const& source)
    : CTerminalFormField(pOutput, source), m_value(source.m_value), m_nMaxLen(source.m_nMaxLen),
      m_eQuadding(source.m_eQuadding)
{
}

CTextField::CTextField(CDocument* pDocument) : CTerminalFormField(pDocument) {}

CTextField::~CTextField() = default;

bool CTextField::Load()
{
    return CTerminalFormField::Load();
}

PDF::CObject* CTextField::Commit()
{
    return CTerminalFormField::Commit();
}

bool CTextField::SetText(unsigned short const* szText)
{
    m_value = szText;
    SetModified();
    return true;
}

void CTextField::SetQuadding(CAnnotation::TQuadding eQuadding)
{
    m_eQuadding = eQuadding;
    SetModified();
}

void CTextField::SetMaxLen(int nMaxLen)
{
    m_nMaxLen = nMaxLen;
    SetModified();
}

CGeneralTextField::CGeneralTextField(CSubForm* pParent, CObjectPtr const& pDict) : CTextField(pParent, pDict) {}
CGeneralTextField::CGeneralTextField(CDocument* pOutput, CGeneralTextField const& source) : CTextField(pOutput, source) {}
CGeneralTextField::CGeneralTextField(CDocument* pDocument) : CTextField(pDocument) {}
CGeneralTextField::~CGeneralTextField() = default;

void CGeneralTextField::SetFlag(int nMask)
{
    CTextField::SetFlag(nMask);
}

void CGeneralTextField::ClearFlag(int nMask)
{
    CTextField::ClearFlag(nMask);
}

void CGeneralTextField::SetFlags(int nFlags)
{
    CTextField::SetFlags(nFlags);
}

CCombTextField::CCombTextField(CSubForm* pParent, CObjectPtr const& pDict) : CTextField(pParent, pDict) {}
CCombTextField::CCombTextField(CDocument* pOutput, CCombTextField const& source) : CTextField(pOutput, source) {}
CCombTextField::CCombTextField(CDocument* pDocument, int nMaxLen) : CTextField(pDocument)
{
    if (nMaxLen >= 0)
        m_nMaxLen = nMaxLen;
    m_nFlags |= eFlagComb;
}
CCombTextField::~CCombTextField() = default;

} // namespace PDF
