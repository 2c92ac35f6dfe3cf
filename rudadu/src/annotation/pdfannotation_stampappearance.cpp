// Stamp appearances: placeholders until the appearance code lands in this file.
#include <rudadu/annotation/pdfannotationtypes.h>

namespace PDF {

bool CStampAnnotation::CreateAppearance(int, char const*, bool)
{
    return false;
}

bool CStampAnnotation::CreateStampAppearancePredefined(TAnnotAPKey, TPredefinedName, char const*)
{
    return false;
}

bool CStampAnnotation::CreateStampAppearanceCustom(TAnnotAPKey, unsigned short const*, TStampColor, char const*,
                                                   int)
{
    return false;
}

double CStampAnnotation::GetAspectRatio(CDocument*, unsigned short const*)
{
    return 0.44;
}

void CStampAnnotation::AddPattern(CDocument*, CObjectPtr const&, CRect const&, CColor, CColor, CContentGeneratorEx&)
{
}

void CStampAnnotation::AddExtGState(CDocument*, CObjectPtr const&)
{
}

} // namespace PDF
