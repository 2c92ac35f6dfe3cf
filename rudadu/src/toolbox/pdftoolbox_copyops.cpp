// The copy operations of the toolbox output document: each builds a copier for one call.
#include <rudadu/toolbox/pdftoolbox.h>

#include <rudadu/document/pdfmetadata.h>

namespace PDF {
namespace TBX {

bool COutputDocument::CopyPages(CInputDocument*, int, int, uint32_t, RUV::CObjectArray<PDF::CObject*>&)
{
    return false;
}

CPage* COutputDocument::CopyPage(CPage&, uint32_t)
{
    return nullptr;
}

CGroup* COutputDocument::CopyGroup(CPage&, uint32_t)
{
    return nullptr;
}

bool COutputDocument::AppendPage(CPage&)
{
    return false;
}

RUV::CObjectPtr<PDF::CAnnotation> COutputDocument::CopyAnnotation(CInputDocument*,
                                                                  RUV::CObjectPtr<PDF::CAnnotation> const&)
{
    return RUV::CObjectPtr<PDF::CAnnotation>();
}

RUV::CObjectPtr<PDF::CFormField> COutputDocument::CopyFormField(CInputDocument*,
                                                                RUV::CObjectPtr<PDF::CFormField> const&)
{
    return RUV::CObjectPtr<PDF::CFormField>();
}

RUV::CObjectPtr<PDF::COutlineItem> COutputDocument::CopyOutlineItem(CInputDocument*,
                                                                    RUV::CObjectPtr<PDF::COutlineItem> const&, uint32_t)
{
    return RUV::CObjectPtr<PDF::COutlineItem>();
}

RUV::CObjectPtr<PDF::CEmbeddedFile> COutputDocument::CopyEmbeddedFile(CInputDocument*,
                                                                      RUV::CObjectPtr<PDF::CEmbeddedFile> const&)
{
    return RUV::CObjectPtr<PDF::CEmbeddedFile>();
}

PDF::CObjectPtr COutputDocument::CopyViewerSettings(CInputDocument*)
{
    return PDF::CObjectPtr();
}

PDF::CColorSpace* COutputDocument::CopyColorSpace(CInputDocument*, PDF::CColorSpace*)
{
    return nullptr;
}

RUV::CObjectPtr<PDF::CMetadata> COutputDocument::CopyMetadata(CInputDocument*, PDF::CMetadata*)
{
    return RUV::CObjectPtr<PDF::CMetadata>();
}

RUV::CObjectPtr<PDF::Edit::CElement> COutputDocument::CopyContentElement(CInputDocument*,
                                                                        RUV::CObjectPtr<PDF::Edit::CElement>&)
{
    return RUV::CObjectPtr<PDF::Edit::CElement>();
}

RUV::CObjectPtr<PDF::Edit::CGroupElement>
COutputDocument::CopyGroupElementWithoutContent(CInputDocument*, RUV::CObjectPtr<PDF::Edit::CGroupElement> const&)
{
    return RUV::CObjectPtr<PDF::Edit::CGroupElement>();
}

} // namespace TBX
} // namespace PDF
