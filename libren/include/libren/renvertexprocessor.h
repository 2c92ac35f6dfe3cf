// The pull-style stream of path vertices through which the renderer flattens, dashes,
// outlines, transforms and collects paths into polygons.
#pragma once

#include <duzuru/core/ruvgraphics.h>

#include <libdoc/docgraphics.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace RENDOC {

// A consumer calls ResetVertexStream once, then GetNextVertex until it answers false. A
// filter over another source resets its own state first and then its source, so one reset
// at the end of a chain restarts the whole chain.
class IVertexSource {
public:
    virtual ~IVertexSource() = default;
    virtual void ResetVertexStream() = 0;
    // False when the stream is exhausted (out is then unspecified).
    virtual bool GetNextVertex(RUV::CVertex& out) = 0;
};

// ---------------------------------------------------------------------------------------
// The vertex pipeline: paths read vertex by vertex, curves flattened, dashes cut, strokes
// outlined, the transformation applied, and the result collected into polygons. Fills and
// clips are transformed and then flattened in device space; strokes are flattened, dashed
// and outlined in user space and then transformed, so a non-uniform transformation gives
// an elliptic pen.

class CGraphicsState;
class CPolygons;

// A filter reads another source, which it does not own.
class CVertexFilter : public IVertexSource {
public:
    void SetSource(IVertexSource* pSource) noexcept { m_pSource = pSource; }

protected:
    IVertexSource* m_pSource = nullptr;
};

// Reads the vertices of a path it does not own.
class CPathVertexSourceAdapter : public IVertexSource {
public:
    CPathVertexSourceAdapter() noexcept = default;
    explicit CPathVertexSourceAdapter(RUV::CPath const& path) noexcept : m_pPath(&path) {}
    void SetSource(RUV::CPath const& path) noexcept
    {
        m_pPath = &path;
        m_iIndex = 0;
    }
    void ResetVertexStream() override { m_iIndex = 0; }
    bool GetNextVertex(RUV::CVertex& out) override;

protected:
    int m_iIndex = 0;
    RUV::CPath const* m_pPath = nullptr;
};

// A path that reads itself: the buffer of flattened or dashed vertices in the filters.
class CPathVertexSource : public CPathVertexSourceAdapter, public RUV::CPath {
public:
    CPathVertexSource() noexcept { m_pPath = this; }
    CPathVertexSource(CPathVertexSource const&) = delete;
    CPathVertexSource& operator=(CPathVertexSource const&) = delete;

    // Appends a vertex; throws std::bad_alloc past the buffer limit, so a hostile path
    // (a curve or dash pattern of billions of pieces) fails like an allocation.
    void Append(RUV::CVertex const& v);
    void Rewind() noexcept { m_iIndex = 0; }
    void Empty() noexcept
    {
        Clear();
        m_iIndex = 0;
    }
    bool HasMore() const noexcept { return m_iIndex < GetCount(); }
    // Sets the closing bit on the last vertex.
    void CloseLast();

    // The most vertices one buffer holds (4,194,304 by default); returns the previous
    // limit. Tests lower it to make the pipeline fail.
    static size_t SetBufferLimit(size_t nVertices) noexcept;
};

// What the filters of one processor share.
class CVertexProcessorParameters {
public:
    // Kept for the caller; no filter reads it.
    double m_dFlatness = 1.0;
    DOC::CStrokeShape m_shape;
    RUV::CTransformMatrix m_matrix;
    double m_dPixelRadius = 1.0;
};

class CVertexTransformer : public CVertexFilter {
public:
    explicit CVertexTransformer(CVertexProcessorParameters const* pParameters) noexcept : m_pParameters(pParameters) {}
    void ResetVertexStream() override;
    bool GetNextVertex(RUV::CVertex& out) override;

private:
    CVertexProcessorParameters const* m_pParameters;
};

// Adaptive midpoint subdivision of one curve into line-tos.
class CBezierConverter : public IVertexSource {
public:
    // The squared distance tolerance (about 0.1 unit) and the deepest level.
    static constexpr double c_dTolerance = 0.009999999999999998;
    static constexpr double c_dCollinear = 1e-15;
    static constexpr int c_nMaxLevel = 32;
    // Subdivision steps the curves of one path may take together: curves of astronomical
    // size, whose pieces never get flat, become their chords once it is spent instead of
    // each running through all 2^33 steps.
    static constexpr int64_t c_nMaxSteps = int64_t(1) << 23;
    // Replaces that budget (c_nMaxSteps by default); returns the previous one. Fuzz targets
    // lower it to keep hostile curves quick.
    static int64_t SetStepLimit(int64_t nSteps) noexcept;

    explicit CBezierConverter(CVertexProcessorParameters const* pParameters) noexcept : m_pParameters(pParameters) {}
    // Empties the buffer and restores the step budget.
    void ResetVertexStream() override
    {
        m_buffer.Empty();
        m_nSteps = 0;
    }
    bool GetNextVertex(RUV::CVertex& out) override { return m_buffer.GetNextVertex(out); }
    bool HasMore() const noexcept { return m_buffer.HasMore(); }
    // The tolerance is scaled by this length (1: absolute, in the chain's units).
    void SetScale(double dScale) noexcept;
    CPathVertexSource const& GetBuffer() const noexcept { return m_buffer; }

protected:
    void LineTo(double x, double y);
    // The line-to the end point (unless the last step reached it) and the closing bit.
    void EndAt(RUV::CVertex const& end);

    CPathVertexSource m_buffer;
    CVertexProcessorParameters const* m_pParameters;
    double m_dTolerance = c_dTolerance;
    int64_t m_nSteps = 0;
};

class CBezier2Converter : public CBezierConverter {
public:
    using CBezierConverter::CBezierConverter;
    // Start, control, end.
    void SetCurve(RUV::CVertex const* pPoints);

private:
    void Bezier(double x1, double y1, double x2, double y2, double x3, double y3, int nLevel);
};

class CBezier3Converter : public CBezierConverter {
public:
    using CBezierConverter::CBezierConverter;
    // Start, two controls, end.
    void SetCurve(RUV::CVertex const* pPoints);

private:
    void Bezier(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4, int nLevel);
};

// Replaces curve segments by their flattened line-tos; a curve that closes its subpath
// hands the closing bit to its last line-to.
class CCurveConverter : public CVertexFilter {
public:
    // bUserSpace: the chain works in user space, so the tolerance is scaled by the pixel
    // radius and curves flatten to about 0.1 device pixel like those of device-space chains.
    explicit CCurveConverter(CVertexProcessorParameters const* pParameters, bool bUserSpace = false) noexcept;
    void ResetVertexStream() override;
    bool GetNextVertex(RUV::CVertex& out) override;

private:
    bool HandOut(RUV::CVertex& out);

    RUV::CVertex m_aPoints[4];
    CBezier2Converter m_bezier2;
    CBezier3Converter m_bezier3;
    CVertexProcessorParameters const* m_pParameters;
    bool m_bUserSpace;
};

// Cuts the dashes of the parameters' pattern out of flattened subpaths.
class CDashConverter : public CVertexFilter {
public:
    explicit CDashConverter(CVertexProcessorParameters const* pParameters) noexcept : m_pParameters(pParameters) {}
    void ResetVertexStream() override;
    bool GetNextVertex(RUV::CVertex& out) override;

    // Whether the last reset switched dashing on.
    bool IsActive() const noexcept { return !m_dashes.empty(); }

private:
    bool HandOutFirst(RUV::CVertex& out);
    void AdvanceIndex() noexcept;
    void JoinFirstDash();

    double m_dX = 0, m_dY = 0;
    double m_dStartX = 0, m_dStartY = 0;
    CPathVertexSource m_buffer;
    CVertexProcessorParameters const* m_pParameters;
    std::vector<double> m_dashes;
    double m_dPhase = 0;
    double m_dRemaining = 0;
    double m_dStartRemaining = 0;
    double m_dSegment = 0;
    double m_dUX = 0, m_dUY = 0;
    int m_iIndex = 0;
    int m_iStartIndex = 0;
    bool m_bDrawing = false;
    bool m_bClosing = false;
    bool m_bContinuous = false;
    bool m_bClosePending = false;
    // The end point of the current segment, and where the subpath's dashes start in the
    // buffer.
    double m_dTargetX = 0, m_dTargetY = 0;
    int m_iSubpathFirst = 0;
};

class IVertexProcessor {
public:
    virtual ~IVertexProcessor() = default;
    // Appends the polygons of the path (callers start from an empty set). Out of memory,
    // also a path past the pipeline's bounds, empties the set and returns normally.
    virtual void Process(RUV::CPath const& path, CPolygons& polygons) = 0;
};

// Fills and clips: path, transformation, flattening in device space, polygons.
class CFillPathProcessor : public IVertexProcessor {
public:
    CFillPathProcessor() noexcept;
    CFillPathProcessor(CFillPathProcessor const&) = delete;
    CFillPathProcessor& operator=(CFillPathProcessor const&) = delete;

    // The state's transformation and pixel radius; bFit: snap single rectangles (fills)
    // or not (clips).
    void SetParameters(CGraphicsState const& state, double dFlatness, bool bFit);
    void SetParameters(RUV::CTransformMatrix const& matrix, double dPixelRadius, double dFlatness, bool bFit);
    void Process(RUV::CPath const& path, CPolygons& polygons) override;

    CVertexProcessorParameters const& GetParameters() const noexcept { return m_parameters; }

private:
    CVertexProcessorParameters m_parameters;
    CPathVertexSourceAdapter m_adapter;
    CCurveConverter m_curves;
    CVertexTransformer m_transformer;
};

// Outlines of strokes: flattened, dashed and outlined in user space, then transformed.
class CStrokeConverter : public CVertexFilter {
public:
    explicit CStrokeConverter(CVertexProcessorParameters const* pParameters) noexcept : m_pParameters(pParameters) {}
    void ResetVertexStream() override;
    bool GetNextVertex(RUV::CVertex& out) override;

    // The pen width of the last reset: max(line width, pixel radius).
    double GetWidth() const noexcept { return m_dWidth; }

private:
    void DrawCap(int iEnd, int iNeighbour);
    void DrawJoin(int iPrevious, int iVertex, int iNext);
    void Close();
    void Emit(double x, double y);
    void FinishOpen();
    void FinishClosed();

    RUV::CVertex m_pending;
    std::vector<RUV::CVertex> m_points;
    std::vector<RUV::CVertex> m_outline;
    CVertexProcessorParameters const* m_pParameters;
    double m_dWidth = 1.0;
    int m_iState = 0;
    int m_iJoin = 0;
    size_t m_nOutput = 0;
    bool m_bPending = false;
    bool m_bFirst = true;
    // The cap and join styles of the last reset; values other than 0, 1, 2 read as 0.
    int m_iCap = 0;
    int m_iLineJoin = 0;
};

class CStrokePathProcessor : public IVertexProcessor {
public:
    CStrokePathProcessor() noexcept;
    CStrokePathProcessor(CStrokePathProcessor const&) = delete;
    CStrokePathProcessor& operator=(CStrokePathProcessor const&) = delete;

    void SetParameters(CGraphicsState const& state, DOC::CStrokeShape const& shape, double dFlatness);
    void SetParameters(RUV::CTransformMatrix const& matrix, double dPixelRadius, DOC::CStrokeShape const& shape,
                       double dFlatness);
    void Process(RUV::CPath const& path, CPolygons& polygons) override;

    CVertexProcessorParameters const& GetParameters() const noexcept { return m_parameters; }

private:
    CVertexProcessorParameters m_parameters;
    CPathVertexSourceAdapter m_adapter;
    CCurveConverter m_curves;
    CDashConverter m_dashes;
    CStrokeConverter m_stroker;
    CVertexTransformer m_transformer;
};

} // namespace RENDOC
