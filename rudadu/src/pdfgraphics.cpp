// The drawing operations of CGraphics: state, painting, images, text, hand-over.
#include <rudadu/pdfgraphics.h>

#include <duzuru/ruvbufferedstream.h>
#include <duzuru/ruvstream.h>

namespace PDF {

CForm* CGraphics::CreateForm(CObjectPtr const&) { return nullptr; }
CStroke* CGraphics::CreateStroke(double, int, int, double, int, double const*, double) { return nullptr; }
CTransparency* CGraphics::CreateTransparency(double, bool, int) { return nullptr; }
CPaint* CGraphics::CreatePaint(CColorSpace*, CColor const&, CTransparency*) { return nullptr; }
CPaint* CGraphics::CreatePaint(double, CTransparency*) { return nullptr; }
CPaint* CGraphics::CreatePaint(double, double, double, CTransparency*) { return nullptr; }
CPaint* CGraphics::CreatePaint(double, double, double, double, CTransparency*) { return nullptr; }
CTilingPatternPaint* CGraphics::CreatePaint(CColor const&, double, double, CForm*) { return nullptr; }
CPath* CGraphics::CreatePath(int) { return nullptr; }
CFont* CGraphics::CreateFont(unsigned short const*) { return nullptr; }
bool CGraphics::Save() { return false; }
bool CGraphics::Restore() { return false; }
bool CGraphics::Transform(CTransformMatrix const&) { return false; }
bool CGraphics::SetRenderingIntent(char const*) { return false; }
bool CGraphics::SetSMask(CObjectPtr const&) { return false; }
bool CGraphics::SetTransferFunction(CObjectPtr const&) { return false; }
bool CGraphics::SetTransferFunction2(CObjectPtr const&) { return false; }
bool CGraphics::SetConversionFunctions(CObjectPtr const&, CObjectPtr const&) { return false; }
bool CGraphics::SetOverprint(bool, bool, bool) { return false; }
bool CGraphics::StrokePath(CPath*, CStroke*, CPaint*, bool) { return false; }
bool CGraphics::FillPath(CPath*, CPaint*, bool) { return false; }
bool CGraphics::StrokeAndFillPath(CPath*, CStroke*, CPaint*, CPaint*, bool) { return false; }
bool CGraphics::ClipPath(CPath*) { return false; }
bool CGraphics::PaintImage(CObjectPtr const&, CPaint*) { return false; }
bool CGraphics::PaintInlineImage(CObjectPtr const&, CPaint*) { return false; }
bool CGraphics::PaintForm(CForm*, CStroke*, CPaint*, CPaint*) { return false; }
bool CGraphics::FillWithShading(CObjectPtr const&) { return false; }
bool CGraphics::ShowText(unsigned short const*, double const*, CFont*, CPaint*) { return false; }
bool CGraphics::ShowText(double, double, unsigned short const*, double const*, CFont*, double, CPaint*, CStroke*,
                         CPaint*)
{
    return false;
}
bool CGraphics::ShowText(CText const*, CFont*, CStroke*, CPaint*, CPaint*, unsigned) { return false; }
bool CGraphics::SetToForm(CForm*) { return false; }
void CGraphics::AddToPage(CPage*) {}
void CGraphics::Write(char const*) {}
void CGraphics::Printf(char const*, ...) {}
void CGraphics::WriteName(char const*, char const*) {}
std::vector<unsigned char> CGraphics::GetContent() { return {}; }

} // namespace PDF
