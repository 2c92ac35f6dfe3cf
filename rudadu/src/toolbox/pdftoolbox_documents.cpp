// Toolbox input and output documents.
#include <rudadu/toolbox/pdftoolbox.h>

namespace PDF {
namespace TBX {

CInputDocument::CInputDocument(RUV::CErrorContextPlug* pPlug)
    : PDF::CSplMrgInputDocument(pPlug), m_textHelperCache(pPlug)
{
}

CInputDocument::~CInputDocument() = default;

bool CInputDocument::Close() { return PDF::CSplMrgInputDocument::Close(); }

COutputDocument::COutputDocument(RUV::CErrorContextPlug* pPlug, bool bDeferAnnotationStore)
    : PDF::CSplMrgOutputDocument(pPlug), m_bDeferAnnotationStore(bDeferAnnotationStore), m_textHelperCache(pPlug)
{
}

COutputDocument::~COutputDocument() = default;

bool COutputDocument::Close()
{
    m_elementCopiers.clear();
    return PDF::CSplMrgOutputDocument::Close();
}

CPage* COutputDocument::CreatePage(PDF::CRect const&) { return nullptr; }
CGroup* COutputDocument::CreateGroup(PDF::CRect const&, bool, bool) { return nullptr; }
PDF::Edit::CCopier* COutputDocument::GetElementCopier(PDFDOC::CDocument*) { return nullptr; }

} // namespace TBX
} // namespace PDF
