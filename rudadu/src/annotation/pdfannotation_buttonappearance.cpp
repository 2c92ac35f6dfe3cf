// Placeholder bodies of the button appearances.
#include <rudadu/annotation/pdfwidget.h>

namespace PDF {

CWidgetAnnotation::TDrawOutcome CWidgetAnnotation::DrawButtonAppearance(SAppearanceContext& ctx)
{
    ctx.bResult = false;
    return eDrawAbort;
}

CWidgetAnnotation::TDrawOutcome CWidgetAnnotation::DrawPushButtonAppearance(SAppearanceContext& ctx)
{
    ctx.bResult = false;
    return eDrawAbort;
}

CWidgetAnnotation::TDrawOutcome CWidgetAnnotation::DrawCheckBoxAppearance(SAppearanceContext& ctx)
{
    ctx.bResult = false;
    return eDrawAbort;
}

CWidgetAnnotation::TDrawOutcome CWidgetAnnotation::DrawRadioButtonAppearance(SAppearanceContext& ctx)
{
    ctx.bResult = false;
    return eDrawAbort;
}

} // namespace PDF
