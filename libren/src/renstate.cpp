// The renderer's graphics state and its stack.
#include <libren/renstate.h>

#include <algorithm>
#include <cmath>

namespace RENDOC {

void CGraphicsState::ConcatenateTransform(RUV::CTransformMatrix const& m) noexcept
{
    m_ctm.Concatenate(m);
    UpdatePixelRadius();
}

void CGraphicsState::UpdatePixelRadius() noexcept
{
    RUV::CTransformMatrix inverse = m_ctm;
    inverse.Invert(); // a singular matrix stays as it is
    m_dPixelRadius = std::max({std::fabs(inverse.a), std::fabs(inverse.b), std::fabs(inverse.c), std::fabs(inverse.d)});
}

CGraphicsStateStack::CGraphicsStateStack() : m_states(1) {}

void CGraphicsStateStack::Initialize(CGraphicsState const& s)
{
    if (m_states.empty())
        m_states.emplace_back();
    m_states.resize(1);
    m_states.front() = s;
    m_states.front().UpdatePixelRadius();
}

void CGraphicsStateStack::Save()
{
    // Copied first: the vector may move its elements when it grows.
    CGraphicsState copy(m_states.back());
    m_states.push_back(std::move(copy));
}

void CGraphicsStateStack::Restore() noexcept
{
    if (m_states.size() >= 2)
        m_states.pop_back();
}

} // namespace RENDOC
