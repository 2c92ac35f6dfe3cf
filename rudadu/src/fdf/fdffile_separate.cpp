// Separating the annotations of a document's pages into a new FDF file.
#include <rudadu/fdf/fdffile.h>

#include <rudadu/document/pdfpagetree.h>

namespace FDF {

CAnnotCopier::CAnnotCopier(PDF::CFile* pInput, PDF::CFile* pOutput, PDF::TObjStmCategory category)
    : PDF::CObjectCopier(pInput, pOutput, category)
{
}

CAnnotCopier::~CAnnotCopier() = default;

PDF::CObjectPtr CAnnotCopier::CopyAnnot(PDF::CObjectPtr const& pAnnot)
{
    return OnTraverse(pAnnot);
}

PDF::CObjectPtr CAnnotCopier::Traverse(PDF::CObjectPtr const& pObject)
{
    return OnTraverse(pObject);
}

PDF::CObjectPtr CAnnotCopier::OnDictionaryElement(char const* szKey, PDF::CObjectPtr const& pValue)
{
    return PDF::CObjectCopier::OnDictionaryElement(szKey, pValue);
}

bool CFdfFile::Create(TByteStream*)
{
    return false;
}

void CFdfFile::DeleteSeparationState() noexcept
{
    delete m_pSepPageTree;
    m_pSepPageTree = nullptr;
    delete m_pSepCopier;
    m_pSepCopier = nullptr;
    m_pSepAnnots = PDF::CObjectPtr();
    m_pSepDocument = nullptr;
}

bool CFdfFile::StartSeparateAnnotations(PDF::CDocument*, bool)
{
    return false;
}

bool CFdfFile::SeparateAnnotationsFromPage(PDF::CObjectPtr const&, int, RUV::CBasicArray<int> const*)
{
    return false;
}

bool CFdfFile::EndSeparateAnnotations()
{
    return false;
}

bool CFdfFile::SeparateAnnotations(PDF::CFile*, PDF::CDocument*, TAnnotSelection const*)
{
    return false;
}

} // namespace FDF
