// The simple content copier: every operator written again as soon as it is read, with
// its operands and resource names, through the plain writer. Painting in hidden
// optional content is dropped by the dispatch, which keeps the visibility of marked
// content for this class.
#include <rudadu/content/pdfcontentcopier.h>

#include <rudadu/colour/pdfcolor.h>
#include <rudadu/syntax/pdfcompliance.h>
#include <rudadu/document/pdfdoc.h>
#include <rudadu/syntax/pdfobject.h>

#include <duzuru/core/ruvbufferedstream.h>

#include <algorithm>

namespace PDF {

// Parses a content stream and writes each operator to the output as its callback arrives, in the
// order of the input. Callbacks that change graphics or text state call the base class first,
// because the dispatch reads that state (font, leading, colour spaces, saved states) to decide
// about later operators, and then pass the same operands to m_generator. Path construction and
// painting go to the generator alone, apart from the start of the current subpath, which is kept
// here for drawing that goes on after a close. The generator's buffered output is flushed on
// destruction, so the output is complete only once the copier is gone.
CSimpleContentCopier::CSimpleContentCopier(CDocument* pDocument, RUV::IBasicStream<unsigned char>* pInput,
                                           CRect const& rcPage, int nRotation,
                                           RUV::IBasicStream<unsigned char>* pOutput)
    : CContentParser(pDocument, pInput, rcPage, nRotation), m_generator(pOutput)
{
    // With checks off, Num skips CheckNumberValue, so numbers are copied as read, neither clipped
    // nor reported.
    m_bCheckNumbers = false;
    // Needs both PDF/A and part 1; a null document leaves it false.
    m_bPdfA1Limits = pDocument && pDocument->GetCompliance().IsPDFA() && pDocument->GetCompliance().GetPDFAPart() == 1;
    m_bIgnoreOptionalContent = false;
}

CSimpleContentCopier::~CSimpleContentCopier()
{
    // Bytes still held in the generator's buffer reach the output stream here; without a buffered
    // output there is nothing to do.
    if (RUV::CBufferedOutputStream* pOut = m_generator.GetOutput())
        pOut->Flush();
}

void CSimpleContentCopier::OnSave()
{
    CContentParser::OnSave();
    m_generator.Save();
}

void CSimpleContentCopier::OnRestore()
{
    // An unmatched "Q" is reported by the tracking and written all the same.
    CContentParser::OnRestore();
    m_generator.Restore();
}

void CSimpleContentCopier::OnCTM(CTransformMatrix const& m)
{
    CContentParser::OnCTM(m);
    m_generator.CTM(m);
}

void CSimpleContentCopier::OnLineWidth(double d)
{
    CContentParser::OnLineWidth(d);
    m_generator.LineWidth(d);
}

void CSimpleContentCopier::OnLineCap(int n)
{
    CContentParser::OnLineCap(n);
    m_generator.LineCap(n);
}

void CSimpleContentCopier::OnLineJoin(int n)
{
    CContentParser::OnLineJoin(n);
    m_generator.LineJoin(n);
}

void CSimpleContentCopier::OnMiterLimit(double d)
{
    CContentParser::OnMiterLimit(d);
    m_generator.MiterLimit(d);
}

void CSimpleContentCopier::OnDashPattern(double* pValues, int nCount, double dPhase)
{
    CContentParser::OnDashPattern(pValues, nCount, dPhase);
    // A negative count is written as an empty array, while the base class receives the count
    // unchanged.
    m_generator.DashPattern(pValues, std::max(nCount, 0), dPhase);
}

void CSimpleContentCopier::OnRenderingIntent(char const* szName)
{
    CContentParser::OnRenderingIntent(szName);
    m_generator.RenderingIntent(szName);
}

void CSimpleContentCopier::OnFlatnessTolerance(double d)
{
    CContentParser::OnFlatnessTolerance(d);
    m_generator.FlatnessTolerance(d);
}

void CSimpleContentCopier::OnGraphicsStateParameters(char const* szName)
{
    CContentParser::OnGraphicsStateParameters(szName);
    if (szName)
        m_generator.SetGraphicsStateParameters(szName);
}

// The base call keeps the stroke space in the graphics state, where DoColorComponents looks up how
// many operands a later SC or SCN takes. RG, G and K arrive here too, as a device space followed
// by its colour.
void CSimpleContentCopier::OnStrokeColorSpace(char const* szName)
{
    CContentParser::OnStrokeColorSpace(szName);
    m_generator.StrokeColorSpace(szName);
}

void CSimpleContentCopier::OnFillColorSpace(char const* szName)
{
    CContentParser::OnFillColorSpace(szName);
    m_generator.FillColorSpace(szName);
}

void CSimpleContentCopier::OnStrokeColor(CColor const& color, char const* szPattern)
{
    CContentParser::OnStrokeColor(color, szPattern);
    m_generator.StrokeColor(color, szPattern);
}

void CSimpleContentCopier::OnFillColor(CColor const& color, char const* szPattern)
{
    CContentParser::OnFillColor(color, szPattern);
    m_generator.FillColor(color, szPattern);
}

void CSimpleContentCopier::OnFillWithShading(char const* szName)
{
    m_generator.FillWithShading(szName);
}

// Remembers where the subpath starts, for ReopenClosedSubpath.
void CSimpleContentCopier::OnMove(double x, double y)
{
    m_generator.Move(x, y);
    m_dStartX = x;
    m_dStartY = y;
}

void CSimpleContentCopier::ReopenClosedSubpath()
{
    // After a close the current point is the start of the closed subpath. While the generator
    // still holds the close back, that start is written as a new move: "10 10 m 50 10 l h 50 50 l"
    // gets a move to 10 10 before the last line.
    if (m_generator.IsPathOpen() && m_generator.IsClosePending())
        m_generator.Move(m_dStartX, m_dStartY);
}

void CSimpleContentCopier::OnLine(double x, double y)
{
    ReopenClosedSubpath();
    m_generator.Line(x, y);
}

void CSimpleContentCopier::OnCurve(double x1, double y1, double x2, double y2, double x3, double y3)
{
    ReopenClosedSubpath();
    m_generator.Curve(x1, y1, x2, y2, x3, y3);
}

// A rectangle is a closed subpath that starts at its corner, so a line drawn straight after it
// goes on from x, y.
void CSimpleContentCopier::OnRectangle(double x, double y, double w, double h)
{
    m_generator.Rectangle(x, y, w, h);
    m_dStartX = x;
    m_dStartY = y;
}

void CSimpleContentCopier::OnIntersectClipping()
{
    m_generator.SetClipPath();
}

void CSimpleContentCopier::OnClosePath()
{
    m_generator.CloseSubpath();
}

void CSimpleContentCopier::OnFillMode(bool bEvenOdd)
{
    m_generator.SetFillMode(bEvenOdd);
}

// Sets the rule for the path as well as for the clip. A filling operator that follows calls
// OnFillMode with its own rule before it paints.
void CSimpleContentCopier::OnClipPathFillMode(bool bEvenOdd)
{
    OnFillMode(bEvenOdd);
    m_generator.SetClipPathFillMode(bEvenOdd);
}

void CSimpleContentCopier::OnStroke()
{
    m_generator.StrokePath();
}

void CSimpleContentCopier::OnFill()
{
    m_generator.FillPath();
}

void CSimpleContentCopier::OnStrokeAndFill()
{
    m_generator.StrokeAndFillPath();
}

// Reached for "n", and from DoPaint for a painting operator in hidden content, whose path then
// ends unpainted.
void CSimpleContentCopier::OnEndPath()
{
    m_generator.EndNoPaintPath();
}

void CSimpleContentCopier::OnInlineImage(CObjectPtr const& pImage)
{
    if (!RUV::IsObjectAddress(pImage.get()))
        return;
    m_generator.InlineImage(pImage->GetValueObject(), pImage->GetStream());
}

// The XObject is copied as a reference by name. The base call comes first, and the operator is
// written whatever it finds.
void CSimpleContentCopier::OnInvokeXObject(char const* szName)
{
    CContentParser::OnInvokeXObject(szName);
    // Written also when the XObject's own OC entry hides it.
    if (szName)
        m_generator.InvokeXObject(szName);
}

// Does nothing, since OnInvokeXObject writes the reference to the form and its content is not
// copied into this output.
void CSimpleContentCopier::OnInvokeFormXObject(char const*) {}

void CSimpleContentCopier::OnInvokeImageXObject(char const*)
{
    // An image counts as painting even though its data is not read here.
    m_bNothingPainted = false;
}

// Also called by ImplicitBeginText, so a BT that the input lacks is written out; OnEndText does
// the same for a lacking ET.
void CSimpleContentCopier::OnBeginText()
{
    CContentParser::OnBeginText();
    m_generator.BeginText();
}

void CSimpleContentCopier::OnEndText()
{
    CContentParser::OnEndText();
    m_generator.EndText();
}

void CSimpleContentCopier::OnMoveToNextLine(double tx, double ty)
{
    CContentParser::OnMoveToNextLine(tx, ty);
    m_generator.MoveToNextLine(tx, ty);
}

void CSimpleContentCopier::OnTextMatrix(CTransformMatrix& m)
{
    CContentParser::OnTextMatrix(m);
    // The matrix is passed by reference to the base class first, so what is written is its value
    // after that call.
    m_generator.TextMatrix(m);
}

void CSimpleContentCopier::OnCharacterSpacing(double d)
{
    CContentParser::OnCharacterSpacing(d);
    m_generator.CharacterSpacing(d);
}

void CSimpleContentCopier::OnWordSpacing(double d)
{
    CContentParser::OnWordSpacing(d);
    m_generator.WordSpacing(d);
}

void CSimpleContentCopier::OnHorizontalScaling(double d)
{
    // The dispatch has already divided by 100: "80 Tz" arrives as 0.8.
    CContentParser::OnHorizontalScaling(d);
    m_generator.HorizontalScaling(d);
}

void CSimpleContentCopier::OnTextLeading(double d)
{
    CContentParser::OnTextLeading(d);
    m_generator.TextLeading(d);
}

// The base call must stay: the dispatch shows text only while the graphics state has a font and a
// size other than 0.
void CSimpleContentCopier::OnFont(char const* szName, double dSize)
{
    CContentParser::OnFont(szName, dSize);
    m_generator.Font(szName, dSize);
}

void CSimpleContentCopier::OnTextRenderingMode(int n)
{
    CContentParser::OnTextRenderingMode(n);
    m_generator.TextRenderingMode(n);
}

void CSimpleContentCopier::OnTextRise(double d)
{
    CContentParser::OnTextRise(d);
    m_generator.TextRise(d);
}

// The dispatch calls this only for visible, non-empty strings, so hidden text never gets to the
// generator.
void CSimpleContentCopier::OnShowText(CString const& s)
{
    OnText(s);
    m_generator.ShowText(s);
}

void CSimpleContentCopier::OnShowTextWithAdjustment(CContentOperand* pElements, int nCount)
{
    CContentParser::OnShowTextWithAdjustment(pElements, nCount);
    m_generator.ShowTextWithAdjustment(pElements, nCount);
}

void CSimpleContentCopier::OnGlyphWidth(double wx, double wy)
{
    m_generator.GlyphWidth(wx, wy);
}

void CSimpleContentCopier::OnBoundingBox(double wx, double wy, double llx, double lly, double urx, double ury)
{
    m_generator.BoundingBox(wx, wy, llx, lly, urx, ury);
}

// Called for hidden content too, so that begin and end operators stay paired in the output. For
// BMC pProperties is null and nCount is 0.
void CSimpleContentCopier::OnBeginMarkedContent(char const* szTag, CContentOperand* pProperties, int nCount)
{
    CContentParser::OnBeginMarkedContent(szTag, pProperties, nCount);
    m_generator.BeginMarkedContent(szTag, pProperties, nCount);
}

void CSimpleContentCopier::OnDesignateMarkedContentPoint(char const* szTag, CContentOperand* pProperties, int nCount)
{
    m_generator.DesignateMarkedContentPoint(szTag, pProperties, nCount);
}

void CSimpleContentCopier::OnEndMarkedContent()
{
    CContentParser::OnEndMarkedContent();
    m_generator.EndMarkedContent();
}

} // namespace PDF
