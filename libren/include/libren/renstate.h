// The renderer's device-side graphics state (clip, soft mask, transformation, pixel radius)
// and its stack for q/Q nesting. Colour, line and text parameters stay with the content
// interpreter's own state and reach the renderer with each painting call.
#pragma once

#include <libren/renregion.h>

#include <duzuru/core/ruvgraphics.h>

#include <vector>

namespace RENDOC {

// A value: copies duplicate the coverage bytes of both regions.
class CGraphicsState {
public:
    CGraphicsState() noexcept = default;
    CGraphicsState(CGraphicsState const&) = default;
    CGraphicsState& operator=(CGraphicsState const&) = default;
    CGraphicsState(CGraphicsState&&) noexcept = default;
    CGraphicsState& operator=(CGraphicsState&&) noexcept = default;

    // CTM := m × CTM (m acts first, as the cm operator does); the pixel radius follows.
    void ConcatenateTransform(RUV::CTransformMatrix const& m) noexcept;
    // The largest linear coefficient of the inverted CTM: the user-space size of one device
    // pixel along the worse axis. A singular CTM (|det| <= 1e-15) is used as it is.
    void UpdatePixelRadius() noexcept;

    CRegion m_clip;     // where painting may land, in device pixels
    CRegion m_softMask; // the current soft mask as coverage, or empty
    RUV::CTransformMatrix m_ctm;
    double m_dPixelRadius = 1.0;
    bool m_bUncolored = false; // an uncoloured glyph's shape is being rendered
};

// Never empty: the last element is the current state, modified in place.
class CGraphicsStateStack {
public:
    CGraphicsStateStack();

    // Exactly one state, a copy of s, with its pixel radius recomputed.
    void Initialize(CGraphicsState const& s);
    // Pushes a copy of the current state (q).
    void Save();
    // Pops the current state (Q); the last one stays, so an unbalanced Q does nothing.
    void Restore() noexcept;

    CGraphicsState& GetCurrent() noexcept { return m_states.back(); }
    CGraphicsState const& GetCurrent() const noexcept { return m_states.back(); }
    size_t GetDepth() const noexcept { return m_states.size(); }

private:
    std::vector<CGraphicsState> m_states;
};

} // namespace RENDOC
