// Placeholder bodies of the editing classes that are not built yet, so that the library
// links. Each section goes when its class's own source file lands.
#include <rudadu/edit/pdfedit.h>

#include <utility>

namespace PDF {
namespace Edit {

// --- text fragments and the text helper cache -----------------------------------------

CTextHelperCache::~CTextHelperCache() = default;
DOC::CToUnicodeDecoder* CTextHelperCache::GetToUnicodeDecoder(DOC::IFont*)
{
    return nullptr;
}
DOC::CWidthsDecoder* CTextHelperCache::GetWidthsDecoder(DOC::IFont*)
{
    return nullptr;
}
DOC::CVerticalMetricsDecoder* CTextHelperCache::GetVerticalMetricsDecoder(DOC::ICidKeyedFont*)
{
    return nullptr;
}
DOC::CFontMetrics* CTextHelperCache::GetFontMetrics(DOC::IFont*)
{
    return nullptr;
}
void CTextHelperCache::Clear() {}

CTextFragment::CTextFragment(CElementStateTerminal* pTerminal, DOC::CTextFragmentParams* pParams,
                             CTextHelperCache* pCache, RUV::IErrorContext* pContext)
    : m_pTerminal(pTerminal), m_pCache(pCache), m_pContext(pContext), m_pParams(pParams)
{
}
CTextFragment::~CTextFragment() = default;
void CTextFragment::Extract() {}
unsigned short const* CTextFragment::GetUnicodeString() const
{
    static unsigned short const empty = 0;
    return &empty;
}
void CTextFragment::GetConcatenatedCTM(RUV::CTransformMatrix& matrix) const
{
    matrix = RUV::CTransformMatrix::Identity;
}
double CTextFragment::CalculateAdjustment(double, bool) const
{
    return 0.0;
}
void CTextFragment::UpdateGlyphs(unsigned long) {}
void CTextFragment::RemoveGlyphAt(int) {}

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

} // namespace Edit
} // namespace PDF
