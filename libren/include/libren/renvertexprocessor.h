// The pull-style stream of path vertices through which the renderer flattens, dashes,
// outlines, transforms and collects paths into polygons.
#pragma once

#include <duzuru/core/ruvgraphics.h>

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

} // namespace RENDOC
