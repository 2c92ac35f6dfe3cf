// CGraphics over a page, a form or only a document, and the hand-over at destruction.
#include <rudadu/pdfgraphics.h>

#include <duzuru/ruvbufferedstream.h>
#include <duzuru/ruvstream.h>

namespace PDF {

CGraphics::CGraphics(CDocument* pDocument) : m_pDocument(pDocument) {}
CGraphics::CGraphics(CPage* pPage, CDocument* pDocument) : m_pPage(pPage), m_pDocument(pDocument) {}
CGraphics::CGraphics(CForm* pForm, CDocument* pDocument) : m_pForm(pForm), m_pDocument(pDocument) {}
CGraphics::~CGraphics() = default;

} // namespace PDF
