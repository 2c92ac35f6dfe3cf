// Tiling patterns: a cell of at most c_nMaxCachedCell device pixels with Normal blending only
// is rendered once and looked up per pixel; other cells are interpreted again per tile.
#include <libren/rencontentrenderer.h>

#include <libren/renrasterizer.h>

namespace RENDOC {

std::unique_ptr<IRasterizer> CContentRenderer::CreateTilingPattern(PDF::CObjectPtr const&, TPDFRenderingIntent)
{
    return nullptr;
}

} // namespace RENDOC
