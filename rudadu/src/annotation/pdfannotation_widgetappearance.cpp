// Placeholder bodies of the widget appearance frame and of text and choice fields.
#include <rudadu/annotation/pdfwidget.h>

namespace PDF {

bool CWidgetAnnotation::CreateAppearance(int, char const*, bool)
{
    return false;
}

CWidgetAnnotation::TDrawOutcome CWidgetAnnotation::CheckAppearancePreconditions(SAppearanceContext& ctx)
{
    ctx.bResult = false;
    return eDrawAbort;
}

void CWidgetAnnotation::DrawAppearanceClip(SAppearanceContext&) {}

void CWidgetAnnotation::DrawAppearanceCharacts(SAppearanceContext&) {}

void CWidgetAnnotation::ResolveDefaultAppearance(SAppearanceContext&) {}

CWidgetAnnotation::TDrawOutcome CWidgetAnnotation::DrawTextFieldAppearance(SAppearanceContext& ctx)
{
    ctx.bResult = false;
    return eDrawAbort;
}

CWidgetAnnotation::TDrawOutcome CWidgetAnnotation::DrawComboBoxAppearance(SAppearanceContext& ctx)
{
    ctx.bResult = false;
    return eDrawAbort;
}

CWidgetAnnotation::TDrawOutcome CWidgetAnnotation::DrawListBoxAppearance(SAppearanceContext& ctx)
{
    ctx.bResult = false;
    return eDrawAbort;
}

bool CWidgetAnnotation::FinishAppearance(SAppearanceContext&)
{
    return false;
}

} // namespace PDF
