// The optimizer's content analysis: a content parser that follows paths, clipping and the
// graphics state closely enough to know, for every image XObject painted, which part of
// it is visible and at which resolution it is painted; the results accumulate over the
// whole document in the optimizer's image map. It also points the references inside
// fonts to their representatives among duplicates and records the codes each font shows.
//
// Clipping is approximated by the bounding box of the clipping path, in device space.
// Forms and tiling patterns are analysed by child analyzers; a pattern is locked while
// its content is parsed, so a pattern that selects itself (or a ring of patterns) is
// skipped instead of parsed again without end.
#pragma once

#include <rudadu/content/pdfcontent.h>
#include <rudadu/document/pdfvaluetypes.h>

#include <unordered_set>
#include <vector>

namespace PDF {

class CColorSpace;
class COptimizer;

// The resource context of one content stream with the page it belongs to.
class COptAnalyzerContext : public CParserContext {
public:
    COptAnalyzerContext(CDocument* pDocument, CObjectPtr const& pResources, int nPage)
        : CParserContext(pDocument, pResources), m_iPage(nPage)
    {
    }
    ~COptAnalyzerContext() override;

    // From 1; 0 when not known.
    int32_t m_iPage;
};

class COptContentAnalyzer : public CContentParser {
public:
    // The clip rectangle is in the content's own space (MediaBox, BBox, Rect); ParseContent
    // maps it to device space.
    COptContentAnalyzer(COptimizer* pOptimizer, RUV::IBasicStream<unsigned char>* pStream, CRect const& rcClip,
                        int nRotation);
    ~COptContentAnalyzer() override;

    bool ParseContent(CParserContext* pContext, bool bCompatibility) override;
    CContentParser* OnCreate(CDocument* pDocument, RUV::IBasicStream<unsigned char>* pStream, CRect const& rect,
                             int nRotation) override;
    CParserContext* OnCreateContext(CDocument* pDocument, CObjectPtr const& pResources,
                                    CParserContext const* pParent) override;
    void OnSave() override;
    void OnRestore() override;
    void OnStrokeColorSpace(char const* szName) override;
    void OnFillColorSpace(char const* szName) override;
    void OnStrokeColor(CColor const& color, char const* szPattern) override;
    void OnFillColor(CColor const& color, char const* szPattern) override;
    void OnMove(double x, double y) override;
    void OnLine(double x, double y) override;
    void OnCurve(double x1, double y1, double x2, double y2, double x3, double y3) override;
    void OnRectangle(double x, double y, double w, double h) override;
    void OnIntersectClipping() override;
    void OnStroke() override;
    void OnFill() override;
    void OnStrokeAndFill() override;
    void OnEndPath() override;
    void OnInvokeImageXObject(char const* szName) override;
    void OnFont(char const* szName, double dSize) override;
    void OnText(CString const& s) override;

    // The colour space of a name: device spaces directly, else the "ColorSpace" resource,
    // else the family name itself; null when none (logged).
    CColorSpace* GetColorSpace(CResources& resources, char const* szName);

    // The current clip rectangle in device space.
    CRect const& GetClip() const noexcept { return m_rcPage; }

    // The patterns whose content this analyzer and its parents are parsing, shared down
    // the tree of child analyzers.
    void SetPatternsInProgress(std::unordered_set<CObject const*>* pPatterns) noexcept { m_pPatterns = pPatterns; }

private:
    void Widen(double x, double y);
    void ClosePathBox() noexcept { m_bPathBox = false; }
    void AnalyzePattern(char const* szPattern, CObjectPtr const& pPattern);
    CObjectPtr Resolved(CObjectPtr const& p);

    double m_dMinX = 0;
    double m_dMaxX = 0;
    double m_dMinY = 0;
    double m_dMaxY = 0;
    bool m_bPathBox = false;
    std::vector<CRect> m_aClipStack;
    COptimizer* m_pOptimizer;
    std::unordered_set<CObject const*> m_ownPatterns;
    std::unordered_set<CObject const*>* m_pPatterns = &m_ownPatterns;
    // Patterns already analysed by this analyzer: not parsed again.
    std::unordered_set<CObject const*> m_analysedPatterns;
    // Keeps the analysed patterns alive, so their addresses are not reused.
    std::vector<CObjectPtr> m_aAnalysedPatterns;
};

} // namespace PDF
