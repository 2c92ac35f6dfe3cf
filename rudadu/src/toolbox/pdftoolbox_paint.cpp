// Paint and stroke parameters of the toolbox and their transfer onto annotations.
#include <rudadu/toolbox/pdftoolbox.h>

#include <rudadu/annotation/pdfannotationtypes.h>
#include <rudadu/colour/pdfcolor.h>

namespace PDF {
namespace TBX {

// Placeholder bodies: the paint behaviour lands with its own change.

bool CPaint::IsValid() const { return false; }
PDF::CColorSpace* CPaint::GetColorSpace() const { return nullptr; }
bool CPaint::SetDeviceColor(PDF::CDocument*, DOC::CColor const&, double) { return false; }
bool CPaint::SetAnnotationPaint(PDF::CMarkupAnnotation*) { return true; }
bool CPaint::SetInteriorAnnotationPaint(PDF::CCircleAnnotation*) { return true; }
bool CPaint::SetInteriorAnnotationPaint(PDF::CSquareAnnotation*) { return true; }
bool CPaint::SetInteriorAnnotationPaint(PDF::CPolybaseAnnotation*) { return true; }
bool CStrokeParams::SetAnnotationStroke(PDF::CMarkupAnnotation*) { return true; }
bool IsValidForAnnotation(DOC::CPaint* pPaint) { return pPaint == nullptr; }
bool IsValidForAnnotation(DOC::CStrokeParams* pStroke) { return pStroke == nullptr; }

} // namespace TBX
} // namespace PDF
