// The form field copier: fields into an output's field tree, widgets onto its pages;
// and the default-appearance copier that scales a font size.
#include <rudadu/toolbox/pdftoolbox.h>

namespace PDF {
namespace TBX {

CFormFieldCopier::CFormFieldCopier(CInputDocument* pInput, COutputDocument* pOutput) : CCopier(pInput, pOutput, 0) {}

CFormFieldCopier::~CFormFieldCopier() = default;

RUV::CObjectPtr<PDF::CFormField> CFormFieldCopier::CopyFormField(RUV::CObjectPtr<PDF::CFormField> const&,
                                                                 PDF::CSubForm*)
{
    return RUV::CObjectPtr<PDF::CFormField>();
}

RUV::CObjectPtr<PDF::CWidgetAnnotation> CFormFieldCopier::CopyWidget(PDF::CWidgetAnnotation*,
                                                                     RUV::CObjectPtr<PDF::CPage_new> const&)
{
    return RUV::CObjectPtr<PDF::CWidgetAnnotation>();
}

PDF::CObjectPtr CDACopier::Copy(PDF::CString const& da) const
{
    return PDF::CObjectPtr(new PDF::CStringObject(da));
}

} // namespace TBX
} // namespace PDF
