// Annotation flattening: the appearances of the annotations that the flatten bits select
// become form XObjects drawn into the copied page's content.
#include <rudadu/splmrg/pdfsplmrg.h>

namespace PDF {

CContentChecker::~CContentChecker() = default;
void CContentChecker::OnGraphicsStateParameters(char const*) {}
void CContentChecker::OnStrokeColorSpace(char const*) {}
void CContentChecker::OnFillColorSpace(char const*) {}
void CContentChecker::OnStrokeColor(CColor const&, char const*) {}
void CContentChecker::OnFillColor(CColor const&, char const*) {}
void CContentChecker::OnFillWithShading(char const*) {}
void CContentChecker::OnInvokeXObject(char const*) { m_bNothingPainted = false; }
void CContentChecker::OnText(CString const&) {}
void CContentChecker::OnBeginMarkedContent(char const*, CContentOperand*, int) {}
void CContentChecker::OnEndMarkedContent() {}
int CContentChecker::GetNextOperator() { return CContentParser::GetNextOperator(); }

uint32_t GetFlattenBit(CObjectPtr const&) { return 0; }
bool GetNeedAppearances(CDocument*) { return false; }
bool NeedsNewAppearance(CAnnotation const&, CObjectPtr const&, bool) { return false; }

CObjectPtr CSplMrgCopier::FlattenAnnotation(CPage, int, CTransformMatrix&)
{
    return CObjectPtr();
}

} // namespace PDF
