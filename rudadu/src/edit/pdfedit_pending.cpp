// Placeholder bodies of the editing classes that are not built yet, so that the library
// links. Each section goes when its class's own source file lands.
#include <rudadu/edit/pdfedit.h>

#include <utility>

namespace PDF {
namespace Edit {


// --- content extractor and document extractor ---------------------------------------------

CContentExtractor::CContentExtractor(DOC::IContentStream* pContent, TUngrouping iUngrouping,
                                     CTextHelperCache* pCache, RUV::IErrorContext* pContext, CElementState* pRoot)
    : m_pContent(pContent), m_pCache(pCache), m_pContext(pContext), m_pRoot(pRoot), m_iUngrouping(iUngrouping)
{
}
CContentExtractor::CContentExtractor(DOC::IContentStream* pContent, TUngrouping iUngrouping,
                                     CTextHelperCache* pCache, RUV::IErrorContext* pContext, CElementState* pRoot,
                                     RUV::CIObjectArray const& groupChain)
    : m_pContent(pContent), m_pCache(pCache), m_pContext(pContext), m_pRoot(pRoot), m_iUngrouping(iUngrouping),
      m_GroupChain(groupChain)
{
}
CContentExtractor::~CContentExtractor() = default;
void CContentExtractor::OnReset() {}
RUV::CObjectPtr<CElement> CContentExtractor::OnGetNext()
{
    return nullptr;
}
void CContentExtractor::PushState(CElementState*) {}

CExtractor::CExtractor(bool bFlag, RUV::IErrorContext* pContext)
    : m_pContext(pContext), m_TextHelperCache(pContext), m_bFlag(bFlag)
{
}
CExtractor::~CExtractor() = default;
void CExtractor::SetDocument(DOC::IDocument* pDocument)
{
    m_pDocument = pDocument;
}
void CExtractor::OnReset() {}
RUV::CObjectPtr<CContent> CExtractor::OnGetNext()
{
    return nullptr;
}

// --- editable content, editor and editor page ---------------------------------------------

CContent::CContent(DOC::IContentStream* pContent) : m_pContent(pContent) {}
CContent::~CContent() = default;
bool CContent::SetGenerator(DOC::IGenerator<DOC::COperator>*)
{
    return false;
}
bool CContent::End(bool)
{
    return false;
}
void CContent::OnAppend(RUV::CObjectPtr<CElement>) {}

CEditorPage::CEditorPage(RUV::CObjectPtr<DOC::IPage>, CContentExtractor::TUngrouping, RUV::IErrorContext* pContext)
    : m_TextHelperCache(pContext), m_pContext(pContext)
{
}
CEditorPage::~CEditorPage() = default;
void CEditorPage::LoadElements() {}
int CEditorPage::GetSize()
{
    return 0;
}
RUV::CObjectPtr<CElement> CEditorPage::GetElement(int)
{
    return nullptr;
}
RUV::CIObjectArray& CEditorPage::GetElements()
{
    return m_Elements;
}
bool CEditorPage::StoreElements()
{
    return false;
}

RUV::CObjectPtr<CEditorPage> CEditor::GetPage(int)
{
    return nullptr;
}
RUV::CObjectPtr<CEditorPage> CEditor::GetPage(PDF::CPage const&)
{
    return nullptr;
}

// --- element copier ------------------------------------------------------------------------

CCopier::CCopier(RUV::IErrorContext* pContext, DOC::IResourceContainer* pSource, DOC::IResourceContainer* pTarget)
    : m_Driver(pContext), m_pSource(pSource), m_pTarget(pTarget), m_TextHelperCache(pContext), m_pContext(pContext)
{
}
CCopier::~CCopier() = default;
RUV::CObjectPtr<CElement> CCopier::CopyElement(RUV::CObjectPtr<CElement> const&)
{
    return nullptr;
}
RUV::CObjectPtr<CGroupElement> CCopier::CopyGroupElementWithoutContent(RUV::CObjectPtr<CGroupElement> const&)
{
    return nullptr;
}
RUV::CObjectPtr<DOC::IFont> CCopier::CopyFont(RUV::CObjectPtr<DOC::IFont> const&)
{
    return nullptr;
}
RUV::CObjectPtr<DOC::IPath> CCopier::CopyPath(RUV::CObjectPtr<DOC::IPath> const&)
{
    return nullptr;
}
RUV::CObjectPtr<CElementStateTerminal> CCopier::CopyState(RUV::CObjectPtr<CElement> const&, DOC::IResourceContainer*,
                                                          DOC::IResourceContainer*)
{
    return nullptr;
}

} // namespace Edit
} // namespace PDF
