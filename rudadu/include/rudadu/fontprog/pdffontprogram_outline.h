// Format-neutral glyph outlines that font programs hand out: a path of points with
// per-point kinds and optional stem hints, or a compound of other glyphs placed by
// matrices; the cubic-to-quadratic approximation; walks of compounds that end on
// glyphs containing themselves; and the outlines, drawing test and fingerprints of
// TrueType glyphs over the sfnt table model.
#pragma once

#include <duzuru/core/ruvgraphics.h>

#include <cstdint>
#include <vector>

namespace RUV {
class CHashFunction;
}
namespace TTF {
class CTTF;
}

namespace PDF {

// The outline types of font programs (a base of the program interface, so that they are
// named through it).
class CFontOutlineTypes {
public:
    enum TOutlineType : int32_t {
        eOutlinePath = 0,
        eOutlineCompound = 1,
    };

    // One byte per point; ePointClose marks the last point of a closed contour.
    enum TPointType : uint8_t {
        ePointMove = 0,
        ePointLine = 1,
        ePointQuadratic = 2,
        ePointCubic = 3,
        ePointClose = 0x80,
    };

    enum THintFlags : uint8_t {
        eHintInactive = 0x01,
        eHintHorizontal = 0x04,
        eHintVertical = 0x08,
        eHintGhost21 = 0x10,
        eHintGhost20 = 0x20,
    };

    struct CPoint {
        double x;
        double y;
    };

    struct CHint {
        double position;
        double width;
        uint8_t flags;
    };

    // The vertical and horizontal stem a point lies on, -1 for none.
    struct CHintReference {
        int32_t vertical;
        int32_t horizontal;
    };

    class COutline {
    public:
        COutline(TOutlineType nType, double dShift) noexcept : m_nType(nType), m_dShift(dShift) {}
        virtual ~COutline();
        COutline(COutline const&) = delete;
        COutline& operator=(COutline const&) = delete;

        TOutlineType m_nType;
        // TrueType: the left side bearing minus xMin; 0 for charstring outlines.
        double m_dShift;
    };

    class CPath : public COutline {
    public:
        explicit CPath(double dShift = 0) noexcept : COutline(eOutlinePath, dShift) {}
        ~CPath() override;

        // Room for nPoints points and, when nHints is not 0, nHints hints with one hint
        // reference per point; both counts become 0.
        void Alloc(int32_t nPoints, int32_t nHints);
        // Appends a point while there is room, matching it to the first active hint it
        // lies on.
        void AddPoint(double x, double y, uint8_t nKind);
        // Appends a hint while there is room.
        void AddHint(double dPosition, double dWidth, uint8_t nFlags);

        static void Line(CPoint& out, CPoint const& p0, CPoint const& p1, double t) noexcept;
        // ((A t + B) t + C) t + D and its derivative.
        static void CubicBezier(CPoint& out, CPoint const& d, CPoint const& c, CPoint const& b, CPoint const& a,
                                double t) noexcept;
        static void CubicBezier1st(CPoint& out, CPoint const& d, CPoint const& c, CPoint const& b, CPoint const& a,
                                   double t) noexcept;
        // p0 + t1 (p1 - p0) = q0 + t2 (q1 - q0); false (t1, t2 untouched) for parallel lines.
        static bool IntersectLines(CPoint const& p0, CPoint const& p1, CPoint const& q0, CPoint const& q1, double& t1,
                                   double& t2) noexcept;
        // One cubic segment from p[0] as one to three quadratic pairs or lines, written to
        // pDst[1..r] with their kinds; answers r (at most 6), the index of p[3].
        static int CubicToQuadratic(CPoint const* p, CPoint* pDst, uint8_t* pKinds) noexcept;

        CPoint* m_pPoints = nullptr;
        uint8_t* m_pKinds = nullptr;
        CHint* m_pHints = nullptr;
        CHintReference* m_pHintReferences = nullptr;
        int32_t m_nPoints = 0;
        int32_t m_nHints = 0;
        int32_t m_nPointCapacity = 0;
        int32_t m_nHintCapacity = 0;
    };

    struct CComponent {
        int32_t glyph;
        RUV::CTransformMatrix matrix;
    };

    class CCompound : public COutline {
    public:
        explicit CCompound(double dShift = 0) noexcept : COutline(eOutlineCompound, dShift) {}
        ~CCompound() override;

        // Room for n components; the count becomes 0.
        void Alloc(int32_t n);
        // Appends a component while there is room.
        void Add(int32_t nGlyph, RUV::CTransformMatrix const& matrix);

        CComponent* m_pComponents = nullptr;
        int32_t m_nComponents = 0;
        int32_t m_nCapacity = 0;
    };

    // Where a compound walk finds the outlines of components (owned by the source).
    class COutlineSource {
    public:
        virtual ~COutlineSource();
        virtual COutline* GetGlyphOutline(int32_t nGlyph) = 0;
    };

    // Receives the paths under an outline with the matrix that places each.
    class COutlineSink {
    public:
        virtual ~COutlineSink();
        virtual void OnPath(CPath const& path, RUV::CTransformMatrix const& matrix) = 0;
    };

    // Compounds nest at most this deep in a walk.
    static constexpr int kMaxCompoundDepth = 16;

    // Walks the outline of the glyph down to its paths. A component that is the glyph
    // itself or one of the compounds it lies in (a seac of itself, glyphs that use each
    // other), and compounds nested deeper than kMaxCompoundDepth, are left out: every
    // walk ends. False when something was left out.
    static bool WalkOutline(COutlineSource& source, int32_t nGlyph, COutlineSink& sink);
    // The walk's paths joined into one new path in glyph space, hints dropped; null when
    // there are no points.
    static CPath* FlattenOutline(COutlineSource& source, int32_t nGlyph);
};

// The outlines of TrueType glyphs from the glyf table. The cache holds one slot per glyph
// and owns what it holds; compounds enter it before their components are built.
namespace TrueType {

using COutline = CFontOutlineTypes::COutline;

// The outline of the glyph, or null; nDepth counts composite nesting from 0.
COutline* GetOutline(TTF::CTTF& font, std::vector<COutline*>& cache, int32_t nGlyph, int32_t nDepth);
// Deletes the cached outlines.
void ClearOutlines(std::vector<COutline*>& cache);
// Whether the glyph draws anything.
bool HasGlyphOutline(TTF::CTTF& font, int32_t nGlyph);
// The font-wide data that decide whether glyphs of two fonts can be compared.
void ComputeFingerprint(TTF::CTTF& font, RUV::CHashFunction& hash);
// The glyph's data, its components' fingerprints and, optionally, its metrics.
void ComputeGlyphFingerprint(TTF::CTTF& font, RUV::CHashFunction& hash, int32_t nGlyph, bool bWithMetrics);

// Composites nest at most this deep, whatever maxp says.
constexpr int32_t kMaxComponentDepth = 16;

} // namespace TrueType

} // namespace PDF
