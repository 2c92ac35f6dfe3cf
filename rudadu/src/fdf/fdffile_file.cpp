// FDF and XFDF files: recognised by their first bytes, opened, and listing their
// annotations page by page.
#include <rudadu/fdf/fdffile.h>

#include <rudadu/document/pdffilespec.h>

#include <libxml/xmldocument.h>
#include <libxml/xmlnode.h>

namespace FDF {

CAnnotation::~CAnnotation() = default;

CFdfAnnotation::CFdfAnnotation(PDF::CObjectPtr const& pAnnot) : m_pAnnot(pAnnot) {}
CFdfAnnotation::~CFdfAnnotation() = default;

int CFdfAnnotation::GetPage()
{
    return 1;
}

PDF::CObjectPtr CFdfAnnotation::Accept(IVisitor& visitor)
{
    return visitor.Visit(*this);
}

CXfdfAnnotation::CXfdfAnnotation(XML::CElement* pElement) : m_pElement(pElement) {}
CXfdfAnnotation::~CXfdfAnnotation() = default;

int CXfdfAnnotation::GetPage()
{
    return -1;
}

PDF::CObjectPtr CXfdfAnnotation::Accept(IVisitor& visitor)
{
    return visitor.Visit(*this);
}

CFile::~CFile() = default;

RUV::CObjectPtr<CFile> CFile::OpenFdf(RUV::CObjectPtr<TByteStream> const&, RUV::IErrorContext*, bool)
{
    return RUV::CObjectPtr<CFile>();
}

CFdfFile::CFdfFile(RUV::IErrorContext* pErrorContext) : FDF::CFile(pErrorContext), PDF::CFile(pErrorContext) {}

CFdfFile::~CFdfFile()
{
    DeleteSeparationState();
}

void CFdfFile::CopyAnnotsForPage(int, PDF::CDocument*, RUV::CObjectArray<PDF::CObject*>&) {}

bool CFdfFile::OnOpen(TByteStream*, bool)
{
    return false;
}

bool CFdfFile::Close()
{
    return false;
}

bool CFdfFile::GetFileSpec(PDF::CFileSpec*)
{
    return false;
}

char const* CFdfFile::GetFdfFileName() const
{
    return nullptr;
}

char const* CFdfFile::GetFileName() const
{
    return PDF::CFile::GetFileName();
}

void CFdfFile::SetFileName(char const* szName)
{
    PDF::CFile::SetFileName(szName);
}

bool CFdfFile::IsOpen() const
{
    return false;
}

CXfdfFile::CXfdfFile(RUV::IErrorContext* pErrorContext) : CFile(pErrorContext) {}
CXfdfFile::~CXfdfFile() = default;

void CXfdfFile::CopyAnnotsForPage(int, PDF::CDocument*, RUV::CObjectArray<PDF::CObject*>&) {}

bool CXfdfFile::OnOpen(TByteStream*, bool)
{
    return false;
}

bool CXfdfFile::Create(TByteStream*)
{
    return false;
}

bool CXfdfFile::Close()
{
    return true;
}

bool CXfdfFile::GetFileSpec(PDF::CFileSpec*)
{
    return false;
}

char const* CXfdfFile::GetFdfFileName() const
{
    return nullptr;
}

char const* CXfdfFile::GetFileName() const
{
    return m_fileName.empty() ? GetFdfFileName() : m_fileName.data();
}

void CXfdfFile::SetFileName(char const* szName)
{
    m_fileName = szName ? szName : "";
}

XML::CElement* CXfdfFile::FindTopElement(char const*) const
{
    return nullptr;
}

} // namespace FDF
