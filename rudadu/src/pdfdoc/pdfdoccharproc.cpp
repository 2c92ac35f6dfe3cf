// The frame of a Type 3 glyph procedure wrapper.
#include <rudadu/pdfdoc/pdfdoccharproc.h>

#include <rudadu/pdfdoc/pdfdocdocument.h>

#include "pdfdoclog.h"

namespace PDFDOC {

CCharProc::CCharProc(char const* szName, PDF::CObjectPtr const& pGlyph, PDF::CResources* pResources,
                     CDocument* pDocument, bool bColored, double dWidth, RUV::CRect const& box)
    : m_sName(szName ? szName : ""),
      m_pGlyph(pGlyph),
      m_pResources(pResources),
      m_pDocument(pDocument),
      m_bColored(bColored),
      m_dWidth(dWidth),
      m_Box(box),
      m_InitialState(pDocument ? CGraphicsState(static_cast<PDF::CDocument*>(pDocument)) : CGraphicsState())
{
}

CCharProc::~CCharProc() = default;

bool CCharProc::OnIsValid() const
{
    return RUV::CObject::OnIsValid();
}

PDF::CResources& CCharProc::GetResources(bool)
{
    return m_pResources ? *m_pResources : m_NoResources;
}

bool CCharProc::SetContent(RUV::IBasicStream<unsigned char>* pStream)
{
    if (!RUV::IsObjectAddress(m_pGlyph.get()))
        return true;
    m_pGlyph->Encode(pStream, "FlateDecode", PDF::CObjectPtr::Null);
    // The finished glyph can be written and its data let go.
    if (m_pGlyph->IsLocked())
        m_pGlyph->Unlock();
    m_pGlyph->Store(true);
    return true;
}

RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> CCharProc::GetStream()
{
    if (!RUV::IsObjectAddress(m_pGlyph.get()))
        return RUV::CObjectPtr<RUV::IBasicStream<unsigned char>>();
    return m_pGlyph->GetDecodedStream();
}

TParams CCharProc::GetContextDependency() const
{
    if (!m_bDependencyKnown)
        PDFDOC_LOG_INFO("Context dependency of char proc ({:d} 0 obj) is requested but not yet determined. Using "
                        "conservative approximation.",
                        RUV::IsObjectAddress(m_pGlyph.get()) ? m_pGlyph->GetObjNumber() : 0);
    return m_Dependency;
}

void CCharProc::SetContextDependency(TParams params)
{
    m_Dependency = params;
    m_bDependencyKnown = true;
}

void CCharProc::OnGetName(RUV::CBasicString<char>& name) const
{
    name = m_sName.c_str();
}

RUV::CObjectPtr<DOC::IResourceContainer> CCharProc::OnGetResourceContainer()
{
    if (!m_pDocument)
        return RUV::CObjectPtr<DOC::IResourceContainer>();
    return RUV::CObjectPtr<DOC::IResourceContainer>(static_cast<DOC::IResourceContainer*>(m_pDocument));
}

} // namespace PDFDOC
