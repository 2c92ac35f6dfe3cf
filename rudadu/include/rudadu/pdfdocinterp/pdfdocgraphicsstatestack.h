// The save/restore stack of the content interpreter, which is itself the current
// graphics state, and the record of the parameters content uses without setting them.
// Consumers read the current state through the getters, which record each read of a
// parameter the content has not set itself; at the end of a parse the record tells what
// the content inherits from whoever draws it (a form, a pattern cell, a glyph, a soft
// mask).
//
// Up to 100 saved states; a slot is made the first time the stack grows that deep and
// reused after, so an extractor that never nests deeply does not pay for 100 states, and
// q and Q at a depth reached before allocate nothing but dash arrays and references.
#pragma once

#include <rudadu/pdfdocinterp/pdfdocgraphicsstate.h>

#include <duzuru/core/ruvgraphics.h>

#include <libdoc/docgraphics.h>

#include <cstdint>
#include <vector>

namespace PDFDOC {

class CGraphicsStateStack : public CGraphicsState {
public:
    static constexpr uint64_t c_nCapacity = 100;

    // Without an initial state the current state is the document's default one.
    CGraphicsStateStack(PDF::CDocument* pDocument, CGraphicsState const* pInitial = nullptr);
    ~CGraphicsStateStack();
    CGraphicsStateStack(CGraphicsStateStack const&) = delete;
    CGraphicsStateStack& operator=(CGraphicsStateStack const&) = delete;

    // False (logged, nothing changed) when all slots are taken.
    bool Save();
    // False (logged, nothing changed) at the initial state, which is never popped.
    bool Restore();
    // Back to the initial state at depth 1; the used record stays.
    bool Reset();
    bool CanRestore() const noexcept { return m_nDepth > 1; }
    uint64_t GetDepth() const noexcept { return m_nDepth; }
    CGraphicsState const& GetInitial() const noexcept { return m_aSlots[0]; }

    // The whole current state; every parameter it has not set counts as used.
    CGraphicsState const& GetCurrent();
    // Records the given bits the current state has not set and answers them.
    uint32_t Use(uint32_t bits);
    uint32_t GetUsedButNotSet() const noexcept { return m_nUsedButNotSet; }
    // The paint of uncoloured content (DeviceGray, gray 0); marks nothing.
    CPaint const& GetUncoloredPaint() const noexcept { return m_UncoloredPaint; }

    CColorParams const& GetColorParams();
    double GetFlatnessTolerance();
    double GetSmoothnessTolerance();
    CPaint const& GetFillPaint();
    double GetFillAlpha();
    bool GetFillOverprint();
    CPaint const& GetStrokePaint();
    DOC::CStrokeShape const& GetStrokeShape();
    CTextParams const& GetTextParams();
    bool GetTextKnockout();
    double GetLeading();
    int32_t GetTextRenderingMode();
    // A font is set and its size is not 0.
    bool IsTextPainted();

private:
    void Mark(uint32_t group) noexcept { m_nUsedButNotSet |= group & ~m_nSet; }

    uint32_t m_nUsedButNotSet = 0;
    // Slot 0 is the initial state; slots past m_nDepth are kept for reuse.
    std::vector<CGraphicsState> m_aSlots;
    uint64_t m_nCapacity = c_nCapacity;
    uint64_t m_nDepth = 0;
    CPaint m_UncoloredPaint;
};

// The interpreter state that q and Q do not save: the text object, the path under
// construction and a pending clip.
class CGraphicsStateExt : public CGraphicsStateStack {
public:
    CGraphicsStateExt(PDF::CDocument* pDocument, CGraphicsState const* pInitial = nullptr);

    bool m_bInText = false;
    RUV::CTransformMatrix m_TextLineMatrix;
    RUV::CTransformMatrix m_TextMatrix;
    bool m_bClipPending = false;
    TPDFFillRule m_iClipRule = ePDFFillNonZero;
    RUV::CPath m_Path;
    double m_dCurrentX = 0;
    double m_dCurrentY = 0;
};

} // namespace PDFDOC
