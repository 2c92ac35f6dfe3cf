// Element states (placeholder bodies until the state tree lands).
#include <rudadu/edit/pdfedit.h>

namespace PDF {
namespace Edit {

CElementState::CElementState(CElementState* pParent) : m_pParent(pParent)
{
    if (m_pParent)
        m_pParent->m_Children.push_back(this);
}
CElementState::~CElementState()
{
    if (m_pParent)
        m_pParent->m_Children.Delete(m_pParent->m_Children.Find(this));
}
void CElementState::GetTrace(RUV::CPtrArray<CElementState const*>&) const {}
void CElementState::GetTrace(RUV::CPtrArray<CElementState*>&) {}
void CElementState::SetParent(CElementState*) {}
void CElementState::ComputeConcatenatedCTM(RUV::CTransformMatrix& matrix) const
{
    matrix = RUV::CTransformMatrix::Identity;
}
CElementStateCtm* CElementState::InjectParentStateCtm(RUV::CTransformMatrix const&)
{
    return nullptr;
}
bool CElementState::operator==(CElementStateCtm const&) const
{
    return false;
}
bool CElementState::operator==(CElementStateClipPath const&) const
{
    return false;
}
bool CElementState::operator==(CElementStateClipText const&) const
{
    return false;
}
bool CElementState::IsTerminal() const
{
    return false;
}

CElementStateCtm::CElementStateCtm(CElementState* pParent, RUV::CTransformMatrix const& matrix)
    : CElementState(pParent), m_Matrix(matrix)
{
}
CElementStateCtm::~CElementStateCtm() = default;
bool CElementStateCtm::operator==(CElementState const&) const
{
    return false;
}
bool CElementStateCtm::operator==(CElementStateCtm const&) const
{
    return false;
}
CElementState::TType CElementStateCtm::GetType() const
{
    return eCtm;
}
void CElementStateCtm::Generate(DOC::IGenerator<DOC::COperator>*) const {}
RUV::CObjectPtr<CElementState> CElementStateCtm::CreateCopy(CElementState*, CCopier*) const
{
    return nullptr;
}

CElementStateTerminal::CElementStateTerminal(CElementState* pParent, RUV::CTransformMatrix const& matrix)
    : CElementStateCtm(pParent, matrix)
{
}
CElementStateTerminal::~CElementStateTerminal() = default;
bool CElementStateTerminal::IsTerminal() const
{
    return true;
}
RUV::CObjectPtr<CElementState> CElementStateTerminal::CreateCopy(CElementState*, CCopier*) const
{
    return nullptr;
}
bool CElementStateTerminal::TransformAtTerminal(RUV::CTransformMatrix const&)
{
    return false;
}
bool CElementStateTerminal::SetConcatenatedCtmAtTerminal(RUV::CTransformMatrix const&)
{
    return false;
}
bool CElementStateTerminal::SetConcatenatedCtmBeforeClipping(RUV::CTransformMatrix const&)
{
    return false;
}
bool CElementStateTerminal::TransformBeforeClipping(RUV::CTransformMatrix const&)
{
    return false;
}

CClipPathParams::CClipPathParams(DOC::CPaintPathParams const& params)
    : m_iFillRule(params.m_iClipRule), m_pPath(params.m_pPath)
{
}
CClipPathParams::CClipPathParams(TPDFFillRule iFillRule, RUV::CObjectPtr<DOC::IPath> pPath)
    : m_iFillRule(iFillRule), m_pPath(pPath)
{
}

CClipTextFragment::CClipTextFragment(double dFontSize, double dCharSpacing, double dWordSpacing,
                                     double dHorizontalScaling, double dRise, DOC::CText const& text,
                                     RUV::CTransformMatrix const& matrix, DOC::IFont* pFont)
    : m_Text(text), m_TextMatrix(matrix), m_pFont(pFont), m_dFontSize(dFontSize), m_dCharSpacing(dCharSpacing),
      m_dWordSpacing(dWordSpacing), m_dHorizontalScaling(dHorizontalScaling), m_dRise(dRise)
{
}
CClipTextFragment::CClipTextFragment(DOC::CTextFragmentParams const& params)
    : CClipTextFragment(params.m_dFontSize, params.m_dCharSpacing, params.m_dWordSpacing,
                        params.m_dHorizontalScaling, params.m_dRise, params.m_Text, params.m_Matrix,
                        params.m_pFont.get())
{
}
bool CClipTextFragment::operator==(CClipTextFragment const&) const
{
    return false;
}

CClipTextParams::CClipTextParams(CClipTextParams const&) {}
CClipTextParams& CClipTextParams::operator=(CClipTextParams const&)
{
    return *this;
}
CClipTextParams::CClipTextParams(DOC::CPaintTextParams const&) {}
CClipTextParams::~CClipTextParams()
{
    Clear();
}
void CClipTextParams::Clear() noexcept
{
    for (int i = 0; i < m_Fragments.size(); ++i)
        delete m_Fragments[i];
    m_Fragments.Clear();
}
bool CClipTextParams::operator==(CClipTextParams const&) const
{
    return false;
}

CElementStateClipPath::CElementStateClipPath(CElementState* pParent, DOC::CPaintPathParams const& params)
    : CElementState(pParent), m_Params(params)
{
}
CElementStateClipPath::CElementStateClipPath(CElementState* pParent, TPDFFillRule iFillRule,
                                             RUV::CObjectPtr<DOC::IPath> pPath)
    : CElementState(pParent), m_Params(iFillRule, pPath)
{
}
CElementStateClipPath::CElementStateClipPath(CElementState* pParent, CClipPathParams const& params)
    : CElementState(pParent), m_Params(params)
{
}
CElementStateClipPath::~CElementStateClipPath() = default;
bool CElementStateClipPath::operator==(CElementState const&) const
{
    return false;
}
bool CElementStateClipPath::operator==(CElementStateClipPath const&) const
{
    return false;
}
CElementState::TType CElementStateClipPath::GetType() const
{
    return eClipPath;
}
void CElementStateClipPath::Generate(DOC::IGenerator<DOC::COperator>*) const {}
RUV::CObjectPtr<CElementState> CElementStateClipPath::CreateCopy(CElementState*, CCopier*) const
{
    return nullptr;
}

CElementStateClipText::CElementStateClipText(CElementState* pParent, CClipTextParams const& params)
    : CElementState(pParent), m_Params(params)
{
}
CElementStateClipText::CElementStateClipText(CElementState* pParent, DOC::CPaintTextParams const& params)
    : CElementState(pParent), m_Params(params)
{
}
CElementStateClipText::~CElementStateClipText() = default;
bool CElementStateClipText::operator==(CElementState const&) const
{
    return false;
}
bool CElementStateClipText::operator==(CElementStateClipText const&) const
{
    return false;
}
CElementState::TType CElementStateClipText::GetType() const
{
    return eClipText;
}
void CElementStateClipText::Generate(DOC::IGenerator<DOC::COperator>*) const {}
RUV::CObjectPtr<CElementState> CElementStateClipText::CreateCopy(CElementState*, CCopier*) const
{
    return nullptr;
}

} // namespace Edit
} // namespace PDF
