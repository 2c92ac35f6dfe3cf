// The page, glyph-procedure and vertex extractors, the vertex generator and the path.
#include <rudadu/pdfdoc/pdfdocextractors.h>

#include <rudadu/pdfdoc/pdfdoccharproc.h>
#include <rudadu/pdfdoc/pdfdocdocument.h>
#include <rudadu/pdfdoc/pdfdocpage.h>

#include "pdfdocinterp/pdfdoclog.h"

namespace PDFDOC {

CPageExtractor::~CPageExtractor() = default;

RUV::CObjectPtr<DOC::IPage> CPageExtractor::OnGetNext()
{
    if (!m_pDocument) {
        ++m_nCounter;
        return RUV::CObjectPtr<DOC::IPage>();
    }
    int const nCount = m_pDocument->GetPageCount();
    // A number of the tree that yields no page dictionary is passed over: an empty answer
    // in the middle would end the walk there and lose every later page.
    while (m_nCounter < nCount) {
        ++m_nCounter;
        if (RUV::CObjectPtr<CPage> pPage = m_pDocument->GetPage(m_nCounter))
            return RUV::CObjectPtr<DOC::IPage>(pPage.get());
        PDFDOC_LOG_ERROR("Page {:d} has no page dictionary; it is passed over.", m_nCounter);
    }
    // Past the end the counter keeps growing, and every call answers the end.
    if (m_nCounter < INT32_MAX)
        ++m_nCounter;
    return RUV::CObjectPtr<DOC::IPage>();
}

CCharProcExtractor::~CCharProcExtractor() = default;

RUV::CObjectPtr<DOC::ICharProc> CCharProcExtractor::OnGetNext()
{
    if (!m_pCharProcs)
        return RUV::CObjectPtr<DOC::ICharProc>();
    // A slot that holds no glyph procedure is passed over, so that the empty answer
    // always means the end.
    while (m_nPosition < m_pCharProcs->size()) {
        int const nAt = m_nPosition++;
        if (CCharProc* pCharProc = m_pCharProcs->GetAt(nAt))
            return RUV::CObjectPtr<DOC::ICharProc>(pCharProc);
        PDFDOC_LOG_ERROR("Glyph procedure {:d} of the font is missing; it is passed over.", nAt);
    }
    return RUV::CObjectPtr<DOC::ICharProc>();
}

CPath::~CPath() = default;

RUV::CObjectPtr<DOC::IExtractor<RUV::CVertex>> CPath::OnGetVertexExtractor(RUV::IErrorContext*)
{
    return RUV::CObjectPtr<DOC::IExtractor<RUV::CVertex>>(new CVertexExtractor(&m_Path));
}

RUV::CObjectPtr<DOC::IGenerator<RUV::CVertex>> CPath::OnGetVertexGenerator(RUV::IErrorContext*)
{
    return RUV::CObjectPtr<DOC::IGenerator<RUV::CVertex>>(new CVertexGenerator(&m_Path));
}

CVertexExtractor::~CVertexExtractor() = default;

RUV::CVertex CVertexExtractor::OnGetNext()
{
    if (!m_pPath || m_nPosition >= m_pPath->GetCount())
        return RUV::CVertex(0, 0, DOC::c_vertexEnd);
    RUV::CVertex vertex;
    m_pPath->GetAt(m_nPosition++, vertex);
    return vertex;
}

CVertexGenerator::~CVertexGenerator() = default;

void CVertexGenerator::OnAppend(RUV::CVertex vertex)
{
    if (m_pPath)
        m_pPath->Add(vertex);
}

} // namespace PDFDOC
