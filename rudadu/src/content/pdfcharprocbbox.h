// Measuring Type 3 glyph procedures: a content parser that records the area the
// painting operators of one procedure cover, in the procedure's user space.
#pragma once

#include <rudadu/content/pdfcontent.h>

#include <duzuru/core/ruvgraphics.h>

namespace PDF {

class CCharProcBBoxComputer : public CContentParser {
public:
    CCharProcBBoxComputer(CDocument* pDocument, RUV::IBasicStream<unsigned char>* pStream);
    ~CCharProcBBoxComputer() override;

    CContentParser* OnCreate(CDocument* pDocument, RUV::IBasicStream<unsigned char>* pStream, CRect const& rect,
                             int nRotation) override;
    // Adds the current path's box to the box, widened by half the line width for a
    // stroke, under the CTM; a box without area adds nothing.
    void AddPath(bool bStroke);

    // The union of what was painted; it starts at the origin and only grows.
    double m_dX1 = 0;
    double m_dY1 = 0;
    double m_dX2 = 0;
    double m_dY2 = 0;

protected:
    void OnMove(double x, double y) override;
    void OnLine(double x, double y) override;
    void OnCurve(double x1, double y1, double x2, double y2, double x3, double y3) override;
    void OnRectangle(double x, double y, double w, double h) override;
    void OnClosePath() override;
    void OnStroke() override;
    void OnFill() override;
    void OnStrokeAndFill() override;
    void OnEndPath() override;
    void OnInlineImage(CObjectPtr const& pImage) override;
    void OnInvokeFormXObject(char const* szName) override;
    void OnInvokeImageXObject(char const* szName) override;
    void OnText(CString const& s) override;

private:
    // Adds a rectangle of user space as the current path would be added.
    void AddRect(double x1, double y1, double x2, double y2, bool bStroke);

    RUV::CPath m_path;
};

} // namespace PDF
