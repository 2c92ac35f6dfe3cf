// Paths of the format-neutral document model: the geometry that path operators paint,
// read and written vertex by vertex.
#pragma once

#include <libdoc/doccontent.h>
#include <libdoc/docresource.h>

#include <duzuru/core/ruvgraphics.h>

namespace DOC {

// The kind a vertex extractor gives the vertex it returns after the last one.
constexpr unsigned char c_vertexEnd = 4;

// A move-to starts a subpath, a line-to appends a segment, a curve takes the vertex and
// the two that follow it; bit 7 closes the subpath after the vertex.
class IPath : public IResource {
public:
    RUV::CObjectPtr<IExtractor<RUV::CVertex>> GetVertexExtractor(RUV::IErrorContext* pContext)
    {
        return OnGetVertexExtractor(pContext);
    }
    // A new path is filled by appending vertices, then finalized.
    RUV::CObjectPtr<IGenerator<RUV::CVertex>> GetVertexGenerator(RUV::IErrorContext* pContext)
    {
        return OnGetVertexGenerator(pContext);
    }

protected:
    ~IPath() = default;
    virtual RUV::CObjectPtr<IExtractor<RUV::CVertex>> OnGetVertexExtractor(RUV::IErrorContext* pContext) = 0;
    virtual RUV::CObjectPtr<IGenerator<RUV::CVertex>> OnGetVertexGenerator(RUV::IErrorContext* pContext) = 0;
};

} // namespace DOC
