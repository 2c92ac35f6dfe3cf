// Copies of a document with the annotations of FDF and XFDF files imported page by page.
#include <rudadu/fdf/fdffile.h>

namespace FDF {

CMerger::CMerger(RUV::IErrorContext* pErrorContext, RUV::CObjectArray<CFile*> const& files)
    : CDocumentCopierT(pErrorContext), m_files(files)
{
}

CMerger::CMerger(PDF::CDocument* pInput, PDF::CDocument* pOutput, RUV::CObjectArray<CFile*> const& files)
    : CDocumentCopierT(pInput, pOutput), m_files(files)
{
}

CMerger::~CMerger()
{
    for (int i = 0; i < m_files.size(); ++i) {
        if (CFile* const pFile = m_files[i])
            pFile->Close();
    }
}

bool CMerger::SaveAs(PDF::CByteStreamPtr const& pStream, TOriginMap* pOrigins)
{
    m_pOrigins = pOrigins;
    return CDocumentCopierT::SaveAs(pStream, PDF::CTextString(), PDF::CTextString(), -1, 128, PDF::CString(),
                                    PDF::CString());
}

bool CMerger::OnCopyPage(int nPage)
{
    return CDocumentCopierT::OnCopyPage(nPage);
}

CDocumentCopier::CDocumentCopier(PDF::CDocument* pInput, PDF::CDocument* pOutput)
    : CDocumentCopierT(pInput, pOutput)
{
}

CDocumentCopier::~CDocumentCopier() = default;

bool CDocumentCopier::OnCopyPage(int nPage)
{
    return CDocumentCopierT::OnCopyPage(nPage);
}

} // namespace FDF
