#include <rudadu/pdfnametree.h>

namespace PDF {

COutputNameTree::~COutputNameTree() = default;

bool COutputNameTree::Load(PDF::CObject* pRoot)
{
    if (!CSemanticObject::Load(pRoot))
        return false;
    m_bModified = false;
    return true;
}

PDF::CObject* COutputNameTree::Store(CDocument*)
{
    m_bModified = false;
    return m_pObject;
}

void COutputNameTree::Clear()
{
    CSemanticObject::Load(nullptr);
    m_bModified = false;
}

} // namespace PDF
