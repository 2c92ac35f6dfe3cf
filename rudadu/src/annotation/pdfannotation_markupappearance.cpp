// The appearances of the text markups, drawn from the quadrilaterals, the colour and the
// opacity on a form over the rectangle: a highlight fills each quadrilateral under the
// blend mode Multiply; an underline strokes a line 1.75 line widths inside the bottom
// edge; a strike-out strokes a line at 4/9 of the height; a squiggly fills a band along
// the bottom edge with a tiling pattern of zigzags, one pattern per quadrilateral because
// each carries the turn and offset of its own. The line width is a twelfth of the height.
//
// The numbers are read as they are (an empty list is not filled from the rectangle), in
// whole groups of eight: a trailing group of fewer is passed over, so nothing past the end
// of the list is read.
#include "annotation/pdfannotation_frame.h"

#include <rudadu/annotation/pdfannotationtypes.h>
#include <rudadu/colour/pdfcolor.h>
#include <rudadu/content/pdfcontentgenex.h>
#include <rudadu/creator/pdfcreator.h>
#include <rudadu/document/pdfdoc.h>
#include <rudadu/syntax/pdffile.h>

#include <duzuru/core/ruvlog.h>

#include <cmath>
#include <numbers>

namespace PDF {

namespace {

// The zigzag cell of the squiggly pattern: one V from (0, 1) up to (5, 11) and down to
// (10, 1), round caps and joins.
constexpr char c_szZigzag[] = "q 1 i 1 J 1 j 1 w [] 0 d 0 1 m 5 11 l 10 1 l S Q\n";

// The device space of the colour's kind (1 gray, 3 RGB, 4 CMYK components), the one a
// creator's compliance allows when the document is a creator; null for other counts.
CColorSpace* DeviceSpaceOf(CDocument* pDocument, CColor const& color)
{
    int const nType = color.m_nCount == 1   ? DOC::CColorSpace::eDeviceGray
                      : color.m_nCount == 3 ? DOC::CColorSpace::eDeviceRGB
                      : color.m_nCount == 4 ? DOC::CColorSpace::eDeviceCMYK
                                            : -1;
    if (nType < 0 || !pDocument)
        return nullptr;
    if (auto* const pCreator = dynamic_cast<CCreator*>(pDocument))
        return pCreator->CreateAptDeviceColorSpace(nType);
    return pDocument->CreateColorSpace(nType);
}

// The tiling pattern of one squiggly band; empty when the file makes no object.
CObjectPtr MakeZigzagPattern(CFile* pFile)
{
    CObjectPtr const pPattern = pFile->CreateObject(0, 0, eObjStmCategoryNone);
    if (!RUV::IsObjectAddress(pPattern.get()))
        return CObjectPtr();
    pPattern->AddEntry("BBox", static_cast<CObjectPtr>(CRect(0, 0, 10, 12)));
    pPattern->AddEntry("PaintType", CObjectPtr(new CIntegerObject(2)));
    pPattern->AddEntry("PatternType", CObjectPtr(new CIntegerObject(1)));
    pPattern->AddEntry("TilingType", CObjectPtr(new CIntegerObject(3)));
    pPattern->AddEntry("Resources", CObjectPtr(new CDictionaryObject()));
    pPattern->AddEntry("Type", CObjectPtr(new CNameObject("Pattern")));
    pPattern->AddEntry("XStep", CObjectPtr(new CIntegerObject(10)));
    pPattern->AddEntry("YStep", CObjectPtr(new CIntegerObject(13)));
    CByteStreamPtr const pWriter = AppearanceWriter(pPattern);
    if (!pWriter.IsValid())
        return CObjectPtr();
    pWriter->Write(reinterpret_cast<unsigned char const*>(c_szZigzag), sizeof c_szZigzag - 1);
    // Releasing the writer completes the compressed data.
    return pPattern;
}

} // namespace

bool CTextMarkupAnnotation::CreateAppearance(int nKey, char const* szState, bool bForce)
{
    (void)bForce;
    TPDFAnnotation const type = GetType();
    if (type != eAnnotHighlight && type != eAnnotUnderline && type != eAnnotSquiggly && type != eAnnotStrikeOut)
        return false;
    // A key the appearance dictionary has no slot for would leave the form unused.
    if (nKey < eAnnotAPNormal || nKey > eAnnotAPDown) {
        RUV_LOG_ERROR("Invalid appearance key {:d}.", nKey);
        return false;
    }
    CFile* const pFile = m_pDocument ? m_pDocument->GetFile() : nullptr;
    if (!pFile) {
        RUV_LOG_ERROR("Cannot create an appearance for an annotation without a document.");
        return false;
    }
    double const left = m_rect.left;
    double const bottom = m_rect.bottom;
    double const w = m_rect.right - m_rect.left;
    double const h = m_rect.top - m_rect.bottom;
    CObjectPtr const pForm = m_pDocument->CreateForm(CRect(0, 0, w, h));
    if (!RUV::IsObjectAddress(pForm.get()))
        return false;
    CObjectPtr const pResources(new CDictionaryObject());
    {
        CByteStreamPtr const pWriter = AppearanceWriter(pForm);
        if (!pWriter.IsValid())
            return false;
        CContentGeneratorEx generator(m_pDocument, pResources, pWriter.get());
        generator.m_iPrecision = 6;
        double const dOpacity = GetOpacity();
        if (dOpacity != 1.0) {
            generator.SetGraphicsStateParameter("CA", CObjectPtr(new CRealObject(dOpacity)));
            generator.SetGraphicsStateParameter("ca", CObjectPtr(new CRealObject(dOpacity)));
        }
        RUV::CBasicArray<double> const& a = m_aQuadPoints;
        int const n = a.size();
        CColorSpace* const pSpace = DeviceSpaceOf(m_pDocument, m_color);
        if (type == eAnnotHighlight) {
            if (pSpace) {
                generator.SetFillColorSpace(pSpace);
                generator.SetFillColor(m_color);
                generator.SetGraphicsStateParameter("BM", CObjectPtr(new CNameObject("Multiply")));
                generator.SetGraphicsStateParameter("AIS", CObjectPtr(new CBooleanObject(false)));
                if (n < 8) {
                    generator.Move(0, 0);
                    generator.Line(w, 0);
                    generator.Line(w, h);
                    generator.Line(0, h);
                    generator.CloseSubpath();
                } else {
                    for (int i = 0; i + 8 <= n; i += 8) {
                        double const* const q = a.begin() + i;
                        generator.Move(q[0] - left, q[1] - bottom);
                        generator.Line(q[2] - left, q[3] - bottom);
                        generator.Line(q[6] - left, q[7] - bottom);
                        generator.Line(q[4] - left, q[5] - bottom);
                        generator.CloseSubpath();
                    }
                }
                generator.FillPath();
            }
        } else if (pSpace) {
            for (int i = 0; i + 8 <= n; i += 8) {
                double const x1 = a[i] - left, y1 = a[i + 1] - bottom;
                double const x2 = a[i + 2] - left, y2 = a[i + 3] - bottom;
                double const x3 = a[i + 4] - left, y3 = a[i + 5] - bottom;
                double const x4 = a[i + 6] - left, y4 = a[i + 7] - bottom;
                double const dH = std::hypot(x1 - x3, y1 - y3);
                double const dx = x4 - x3;
                double const dy = y4 - y3;
                double const dL = std::hypot(dx, dy);
                double const lw = dH / 12;
                generator.LineWidth(lw);
                if (type == eAnnotUnderline || type == eAnnotStrikeOut) {
                    generator.SetStrokeColorSpace(DeviceSpaceOf(m_pDocument, m_color));
                    generator.SetStrokeColor(m_color);
                }
                if (type == eAnnotUnderline) {
                    // The inward normal of the bottom edge; an edge running up or leftwards
                    // has it on the left, one running down on the right.
                    double nx = 0, ny = 0;
                    if (dx > 1e-6) {
                        double const theta = std::atan(dy / dx) + std::numbers::pi / 2;
                        nx = std::cos(theta);
                        ny = std::sin(theta);
                    } else if (dy < 0) {
                        nx = 1;
                        ny = 0;
                    } else {
                        nx = -1;
                        ny = 1.2246467991473532e-16;
                    }
                    double const ox = 1.75 * lw * nx;
                    double const oy = 1.75 * lw * ny;
                    generator.Move(x3 + ox, y3 + oy);
                    generator.Line(x4 + ox, y4 + oy);
                    generator.StrokePath();
                } else if (type == eAnnotStrikeOut) {
                    generator.LineWidth(lw);
                    generator.Move((4 * x1 + 5 * x3) / 9, (4 * y1 + 5 * y3) / 9);
                    generator.Line((4 * x2 + 5 * x4) / 9, (4 * y2 + 5 * y4) / 9);
                    generator.StrokePath();
                } else {
                    double const s = 3 * lw / 13;
                    // A band without height paints nothing; its pattern could not be scaled.
                    if (!(s > 0) || !std::isfinite(s))
                        continue;
                    CObjectPtr const pPatternSpace(new CArrayObject());
                    pPatternSpace->Add(CObjectPtr(new CNameObject("Pattern")));
                    pPatternSpace->Add(pSpace->GetObject());
                    // Without its space the band would be filled in plain black.
                    CColorSpace* const pPatternColorSpace = CColorSpace::Create(m_pDocument, pPatternSpace);
                    if (!pPatternColorSpace)
                        break;
                    CObjectPtr const pPattern = MakeZigzagPattern(pFile);
                    if (!RUV::IsObjectAddress(pPattern.get()))
                        break;
                    generator.SetFillColorSpace(pPatternColorSpace);
                    generator.SetFillColor(m_color, pPattern);
                    RUV::CTransformMatrix m;
                    if (dx > 1e-6) {
                        double const t = std::atan(dy / dx);
                        m = RUV::CTransformMatrix(std::cos(t), std::sin(t), -std::sin(t), std::cos(t), x3, y3);
                    } else if (dy < 0) {
                        m = RUV::CTransformMatrix(6.123233995736766e-17, -1, 1, 6.123233995736766e-17, x3, y3);
                    } else {
                        m = RUV::CTransformMatrix(6.123233995736766e-17, 1, -1, 6.123233995736766e-17, x3, y3);
                    }
                    // The scale applies first, then the turn and offset.
                    m.LeftMultiply(RUV::CTransformMatrix(1.75 * s, 0, 0, s, 0, 0));
                    pPattern->AddEntry("Matrix", static_cast<CObjectPtr>(CTransformMatrix(m)));
                    generator.Save();
                    generator.CTM(CTransformMatrix(m));
                    generator.Rectangle(0, 0, (dL / s) / 1.75, 12);
                    generator.FillPath();
                    generator.Restore();
                }
            }
        }
        generator.EndStream();
        // Releasing the writer completes the compressed data.
    }
    pForm->AddEntry("Resources", pResources);
    SetAppearance(nKey, szState, pForm);
    return true;
}

} // namespace PDF
