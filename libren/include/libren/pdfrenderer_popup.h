// Two companions of the page renderer that change how annotations look: open pop-ups drawn
// as note windows through the page group's content renderer, and form-field widgets whose
// appearance content is rewritten to show a highlight colour.
#pragma once

#include <rudadu/content/pdfcontent.h>
#include <rudadu/content/pdfcontentcopier.h>
#include <rudadu/document/pdfcolorvalue.h>
#include <rudadu/document/pdfvaluetypes.h>
#include <rudadu/pdfdocinterp/pdfdocgraphicsstate.h>
#include <rudadu/syntax/pdfstring.h>

#include <duzuru/core/ruvgraphics.h>

#include <cstdint>
#include <vector>

namespace PDF {
class CDocument;
class CMarkupAnnotation;
class CPopupAnnotation;
} // namespace PDF

namespace RENDOC {

class CContentRenderer;

// Draws open pop-ups as note windows: a title bar in the parent's colour with the subject,
// the author and date, a white body with the text, a frame and a line to the parent,
// counter-rotated about the window's top-left corner so that it stays upright.
class CPopupRenderer {
public:
    static unsigned short const s_szTimesBold[];
    static unsigned short const s_szTimesRoman[];

    // Rotations other than 0, 90, 180 and 270 count as 0.
    CPopupRenderer(PDF::CDocument* pDocument, int iRotation, CContentRenderer& renderer);

    // Every pop-up of the list, in order.
    static void Render(PDF::CDocument* pDocument, int iRotation, CContentRenderer& renderer,
                       std::vector<PDF::CPopupAnnotation const*> const& popups);
    void Render(PDF::CPopupAnnotation const& popup);

    void RenderBackground(RUV::CPath const& path, PDFDOC::CPaint const& paint);
    void RenderPath(RUV::CPath const& path, PDFDOC::CPaint const& paint, double dLineWidth);
    void RenderText(PDF::CTextString const& text, double x, double y, PDF::CColor const& color,
                    unsigned short const* szFont);

    // The turn about (x, y) that keeps the window upright (the identity for rotation 0).
    PDF::CTransformMatrix Rotation(double x, double y) const;
    // The line from the window (its rectangle from (a, b), width c, height d, turned by m)
    // to the nearest sides of the parent's rectangle.
    static RUV::CPath Connection(PDF::CMarkupAnnotation const& parent, PDF::CTransformMatrix const& m, double a,
                                 double b, double c, double d);
    // Of the pairs (a, x0), (a, x1), (b, x0), (b, x1) the nearest, the earliest on ties.
    static void MinDist(double& dFrom, double& dTo, double a, double b, double x0, double x1);

private:
    PDF::CDocument* m_pDocument;
    CContentRenderer& m_renderer;
    int32_t m_iRotation;
};

// Notes whether an appearance fills or strokes anything, and which path it fills first.
class CHighlightDetector : public PDF::CContentParser {
public:
    CHighlightDetector(PDF::CDocument* pDocument, RUV::IBasicStream<unsigned char>* pStream, PDF::CRect const& rect,
                       int iFlags);
    ~CHighlightDetector() override;

    void OnStroke() override;
    void OnFill() override;
    void OnStrokeAndFill() override;
    void OnMove(double x, double y) override;
    void OnLine(double x, double y) override;
    void OnCurve(double x1, double y1, double x2, double y2, double x3, double y3) override;
    void OnRectangle(double x, double y, double w, double h) override;
    void OnEndPath() override;

    bool m_bFilled = false;
    bool m_bStroked = false;
    // The number of the path (counted from 0 in content order) that is filled first; -1
    // when none is.
    int64_t m_nFirstFilledPath = -1;

private:
    void PathStart();
    void PathEnd() noexcept { m_bPathOpen = false; }

    bool m_bPathOpen = false;
    int64_t m_nPaths = 0;
};

// Copies a widget's appearance content with its first fill in the highlight colour; an
// appearance that fills nothing gets a rectangle of the colour under its content.
class CHighlighter : public PDF::CSimpleContentCopier {
public:
    CHighlighter(PDF::CDocument* pDocument, RUV::IBasicStream<unsigned char>* pInput, PDF::CRect const& rect,
                 int iFlags, PDF::CObjectPtr& pResources, RUV::IBasicStream<unsigned char>* pOutput,
                 PDF::CColor& color);
    ~CHighlighter() override;

    void OnStroke() override;
    void OnFill() override;
    void OnStrokeAndFill() override;
    void OnMove(double x, double y) override;
    void OnLine(double x, double y) override;
    void OnCurve(double x1, double y1, double x2, double y2, double x3, double y3) override;
    void OnRectangle(double x, double y, double w, double h) override;
    void OnEndPath() override;

    CHighlightDetector const& GetDetector() const noexcept { return m_detector; }

private:
    // At the start of the path that is filled first, the highlight colour is set inside a
    // saved state, restored after its painting.
    void PathStart();
    void PathEnd();
    void SetHighlightColour();

    CHighlightDetector m_detector;
    PDF::CColor m_color;
    bool m_bPathOpen = false;
    bool m_bInHighlight = false;
    int64_t m_nPaths = 0;
};

} // namespace RENDOC
