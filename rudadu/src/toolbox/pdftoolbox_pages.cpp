// Toolbox content and pages: pages seen in their displayed (L) coordinates.
#include <rudadu/toolbox/pdftoolbox.h>

#include <rudadu/document/pdfmetadata.h>
#include <rudadu/document/pdfpageobject.h>

namespace PDF {
namespace TBX {

CContent::CContent(PDF::Edit::CContent* pEditContent, int nContentState, PDFDOC::IContent* pContent)
    : m_nContentState(nContentState), m_pEditContent(pEditContent), m_pContent(pContent)
{
}

CContent::~CContent() = default;

bool CContent::Equals(CPage const*) const { return false; }
bool CContent::Equals(CGroup const*) const { return false; }
bool CContent::CanPaintGroup(CGroup&) { return false; }
void CContent::PaintedGroup(CGroup& group, PDF::CTransformMatrix const&) { group.SetPainted(); }
bool CContent::CanAddContentStream(bool) { return m_nContentState != eContentClosed; }

CPage::CPage(PDF::Edit::CContent* pEditContent, PDFDOC::CDocument* pDocument, int nContentState)
    : CContent(pEditContent, nContentState, nullptr), m_pDocument(pDocument), m_bModified(false)
{
}

CPage::~CPage() = default;

int CPage::PageNo() const { return 0; }
PDF::CObjectPtr CPage::GetPageObject() const { return PDF::CObjectPtr(); }
bool CPage::Equals(CContent const* pOther) const { return pOther && pOther->Equals(this); }
bool CPage::Equals(CPage const*) const { return false; }
void CPage::PaintedGroup(CGroup& group, PDF::CTransformMatrix const&) { group.SetPainted(); }
void CPage::GetLtoRTransform(PDF::CTransformMatrix& matrix) { matrix = PDF::CTransformMatrix::Identity; }
bool CPage::AddContentStream(RUV::IBasicStream<unsigned char>*, bool) { return false; }
PDF::CObjectPtr CPage::CreateResources() { return PDF::CObjectPtr(); }
void CPage::TransformLtoRPreservingNull(PDF::CObjectPtr&, PDF::CObjectPtr&) const {}
void CPage::TransformRtoLPreservingNull(PDF::CPage const&, PDF::CObjectPtr&, PDF::CObjectPtr&) {}
void CPage::GetMediaBox(PDF::CRect& box) const { box = PDF::CRect::Null; }
void CPage::GetCropBox(PDF::CRect& box) const { box = PDF::CRect::Null; }
bool CPage::GetBleedBox(PDF::CRect&) const { return false; }
bool CPage::GetTrimBox(PDF::CRect&) const { return false; }
bool CPage::GetArtBox(PDF::CRect&) const { return false; }
bool CPage::SetMediaBox(PDF::CRect const&) { return false; }
bool CPage::SetCropBox(PDF::CRect const&) { return false; }
int CPage::GetRotate() const { return 0; }
bool CPage::Rotate(int) { return false; }
void CPage::GetGeometry(PDF::CRect& cropBox, int& nRotate) const
{
    cropBox = PDF::CRect::Null;
    nRotate = 0;
}
PDF::CTransformMatrix CPage::LtoR(PDF::CRect const&, int) { return PDF::CTransformMatrix::Identity; }
void CPage::ToL(PDF::CRect const& inR, PDF::CRect& outL) const { outL = inR; }

} // namespace TBX
} // namespace PDF
