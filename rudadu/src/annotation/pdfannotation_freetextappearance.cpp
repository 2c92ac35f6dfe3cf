// The appearance of free-text annotations: a box filled with the annotation colour,
// framed by the border in the text colour, with the contents laid out inside, as plain
// text in the font of the default appearance or as rich text. A rotated annotation's
// form is turned into its rectangle by the form's Matrix.
#include <rudadu/annotation/pdfannotationtypes.h>
#include <rudadu/annotation/pdfapgenerator.h>
#include <rudadu/annotation/pdfrichtext.h>
#include <rudadu/document/pdfdoc.h>
#include <rudadu/syntax/pdffile.h>
#include <rudadu/tables/pdftables.h>

#include "annotation/pdfannotation_frame.h"

#include <duzuru/core/ruvlog.h>

#include <cmath>
#include <optional>
#include <utility>

namespace PDF {

namespace {

// The same row as the constant of this name in pdfannotation_freetext.cpp; the two have to stay
// equal.
constexpr int c_nHelvetica = 4;

// The counts that have a device colour space: gray, RGB and CMYK. A colour of another count, such
// as one without components, cannot be painted.
bool HasDeviceCount(CColor const& color) noexcept
{
    return color.m_nCount == 1 || color.m_nCount == 3 || color.m_nCount == 4;
}

// Part 1 of PDF/A forbids transparency, so the opacity has to be left out there.
bool IsPDFA1(CCompliance const& compliance) noexcept
{
    return compliance.IsPDFA() && compliance.GetPDFAPart() == 1;
}

CObjectPtr Real(double d)
{
    return CObjectPtr(new CRealObject(d));
}

} // namespace

// Builds a new form and installs it at the very end. Every early false leaves the present
// appearance alone; a failure while laying out the text is reported too, but the form is installed
// all the same.
bool CFreeTextAnnotation::CreateAppearance(int nKey, char const* szState, bool bForce)
{
    // A rectangle of four zeros has nothing to show: the appearance is removed, and that counts as
    // success.
    if (m_rect.left == 0 && m_rect.bottom == 0 && m_rect.right == 0 && m_rect.top == 0) {
        ClearAppearance(nKey, szState);
        return true;
    }
    CFile* const pFile = m_pDocument ? m_pDocument->GetFile() : nullptr;
    if (!pFile) {
        RUV_LOG_ERROR("The appearance of a free-text annotation needs its document.");
        return false;
    }
    bool const bRich = !m_rc.IsEmpty();
    // A rich text that does not parse keeps the appearance there is.
    if (bRich && !m_pParser->IsParsed() && !m_pParser->Parse(pFile))
        return false;
    // The text colour and the plain text's font and size come from the DA string.
    ParseDA();

    // The inner box, turned for a quarter or three-quarter turn.
    double x1 = m_rect.left, y1 = m_rect.bottom, x2 = m_rect.right, y2 = m_rect.top;
    if (m_rectDiff.left != 0 || m_rectDiff.bottom != 0 || m_rectDiff.right != 0 || m_rectDiff.top != 0) {
        CRect const inner(x1 + m_rectDiff.left, y1 + m_rectDiff.bottom, x2 - m_rectDiff.right, y2 - m_rectDiff.top);
        x1 = inner.left;
        y1 = inner.bottom;
        x2 = inner.right;
        y2 = inner.top;
    }
    double W = x2 - x1;
    double H = y2 - y1;
    // The contents are laid out upright in the form's own space and turned afterwards, so a
    // quarter turn needs the sides swapped. A rectangle of 100 by 50 with differences of 10 left
    // and right and 5 above and below gives 80 by 40, at 90 degrees 40 by 80.
    if (m_nRotate == 90 || m_nRotate == 270)
        std::swap(W, H);
    // A box of no finite size would write numbers no reader takes.
    if (!std::isfinite(W) || !std::isfinite(H) || !std::isfinite(m_rect.right - m_rect.left) ||
        !std::isfinite(m_rect.top - m_rect.bottom)) {
        RUV_LOG_ERROR("The appearance of a free-text annotation needs a finite rectangle.");
        return false;
    }

    CObjectPtr const pForm = pFile->CreateObject(0, 0, eObjStmCategoryNone);
    if (!RUV::IsObjectAddress(pForm.get())) {
        RUV_LOG_ERROR("Failed to create PDF object.");
        return false;
    }
    // The generator gets this dictionary when it is created, and the form gets it after the
    // drawing is done.
    CObjectPtr const pResources(new CDictionaryObject());
    bool bResult = true;
    {
        CByteStreamPtr const pWriter = pForm->GetEncodeFilter("FlateDecode", CObjectPtr());
        if (!pWriter.IsValid()) {
            RUV_LOG_ERROR("Failed to create 'FlateDecode' encode filter.");
            return false;
        }
        // Exactly one of the two is filled, and pGenerator points to it. Both are declared after
        // the writer, so they are destroyed before it and never outlive what they write to.
        std::optional<CRichTextAPGenerator> rich;
        std::optional<CAPGenerator> plain;
        CAPGenerator* pGenerator = nullptr;
        bool const bText = !m_contents.IsEmpty();
        if (bRich) {
            rich.emplace(m_pDocument, pResources, pWriter.get(), m_pParser.get(), bForce);
            pGenerator = &*rich;
        } else {
            plain.emplace(m_pDocument, pResources, pWriter.get(), bForce);
            pGenerator = &*plain;
            if (bText) {
                // Opened before the box is drawn, so the marked content spans the background too.
                // It is closed under the same conditions, plain and non-empty text, which keeps
                // the pair balanced.
                pGenerator->BeginMarkedContent("Tx", nullptr, 0);
                // ParseDA leaves no font when there was neither a string nor a font before.
                if (!m_pFont)
                    m_pFont = &g_StandardFont[c_nHelvetica];
                pGenerator->SetFont(m_pFont, m_contents.GetUnicode(), -1);
                pGenerator->SetFontSize(m_dFontSize);
            }
        }
        CAPGenerator& g = *pGenerator;

        CColor textColor = m_fontColor;
        // A colour that cannot be painted is replaced by one gray component of 1, which is white.
        // The space below is chosen from the replaced colour, so count and space match.
        if (!HasDeviceCount(textColor)) {
            textColor = CColor();
            textColor.m_nCount = 1;
            textColor.m_aComponents[0] = 1.0;
        }
        CColorSpace* const pTextSpace = AnnotDeviceColorSpace(m_pDocument, textColor.m_nCount);

        // Stays false for an annotation colour without a device space; the box then has no
        // background and the page shows through.
        bool bFill = false;
        if (HasDeviceCount(m_color))
            if (CColorSpace* const pSpace = AnnotDeviceColorSpace(m_pDocument, m_color.m_nCount)) {
                g.SetFillColorSpace(pSpace);
                g.SetFillColor(m_color);
                bFill = true;
            }

        double const w = m_pBorder ? m_pBorder->m_dWidth : 0;
        bool const bStroke = w > 0;
        double fx = 0, fy = 0, fw = W, fh = H;
        if (bStroke) {
            g.SetStrokeColorSpace(pTextSpace);
            g.SetStrokeColor(textColor);
            g.LineWidth(w);
            if (m_pBorder->IsDashed())
                g.DashPattern(m_pBorder->m_aDashes, m_pBorder->m_nDashCount, 0);
            // A stroke runs centred on its path, so the path moves in by half the width. With a
            // width of 2 and W = 100 it goes from 1 to 99, and the line covers 0 to 100 without
            // being cut by the BBox.
            fx = fy = w / 2;
            fw = W - w;
            fh = H - w;
        }

        // Either setting is enough, the document's own compliance or the one the file is validated
        // against.
        bool const bPDFA1 = IsPDFA1(m_pDocument->GetCompliance()) || IsPDFA1(pFile->GetValidateCompliance());
        if (!bPDFA1)
            g.FillAlpha(GetOpacity());
        g.Rectangle(fx, fy, fw, fh);
        // The path has to be ended in every case, also when nothing is painted, before text can
        // follow.
        if (bFill && bStroke)
            g.StrokeAndFillPath();
        else if (bFill)
            g.FillPath();
        else if (bStroke)
            g.StrokePath();
        else
            g.EndNoPaintPath();
        // The opacity is meant for the background alone: back at 1, the text that follows is drawn
        // opaque.
        g.FillAlpha(1);

        if (bRich) {
            CRect framed;
            framed = RUV::CRect(fx, fy, fx + fw, fy + fh);
            // A style warning counts as failure in the result, even when the text itself was
            // generated.
            bResult = rich->GenerateRichTextAP(framed) && !m_pParser->IsWarned();
            // A generation that gave up early leaves the stream open.
            if (g.HasStream())
                g.EndStream();
        } else {
            if (bText) {
                g.SetFillColorSpace(pTextSpace);
                g.SetFillColor(textColor);
                CRect box;
                // Keeps the text clear of the frame by the border width plus 2 at the sides and 1
                // above and below. With a width of 1, a box of 100 by 50 leaves 3 to 97 across and
                // 2 to 48 upwards.
                box = RUV::CRect(w + 2, w + 1, W - (w + 2), H - (w + 1));
                bResult = g.LayoutText(box, m_contents.GetUnicode(), true, GetQuadding());
                g.EndMarkedContent();
            }
            g.EndStream();
        }
        // Releasing the generator and the writer completes the compressed data.
    }

    pForm->AddEntry("Type", CObjectPtr(new CNameObject("XObject")));
    pForm->AddEntry("Subtype", CObjectPtr(new CNameObject("Form")));
    pForm->AddEntry("FormType", CObjectPtr(new CIntegerObject(1)));
    pForm->AddEntry("Resources", pResources);
    CObjectPtr const pBox(new CArrayObject());
    // The box starts at the origin; the place on the page comes from the annotation's rectangle.
    for (double const d : {0.0, 0.0, W, H})
        pBox->Add(Real(d));
    pForm->AddEntry("BBox", pBox);
    double const rw = m_rect.right - m_rect.left;
    double const rh = m_rect.top - m_rect.bottom;
    std::optional<CTransformMatrix> matrix;
    // Turns the drawing anticlockwise. For a rectangle of 100 by 50 at 90 degrees the form is 50
    // wide and 100 high, and the turn makes it 100 by 50 again. Without a rotation no matrix is
    // needed.
    switch (m_nRotate) {
    case 90:
        matrix = CTransformMatrix(0, 1, -1, 0, rh, 0);
        break;
    case 180:
        matrix = CTransformMatrix(-1, 0, 0, -1, rw, rh);
        break;
    case 270:
        matrix = CTransformMatrix(0, -1, 1, 0, 0, rw);
        break;
    default:
        break;
    }
    if (matrix)
        pForm->AddEntry("Matrix", static_cast<CObjectPtr>(*matrix));
    else
        pForm->DeleteEntry("Matrix");
    SetAppearance(nKey, szState, pForm);
    return bResult;
}

} // namespace PDF
