#include <libren/renrasterizer.h>

#include <rudadu/colour/pdfcolor.h>
#include <rudadu/pdfdoc/pdfdocgraphicsstate.h>

namespace RENDOC {

CRasterizer::CRasterizer(CResources& resources, PDF::CColorSpace const* pTarget, TPDFRenderingIntent iIntent) noexcept
    : m_pTarget(pTarget), m_iIntent(iIntent), m_resources(resources)
{
}

CRasterizer::~CRasterizer() = default;

IRasterizer* CRasterizer::Create(CResources& resources, CResources&, PDF::CColorSpace const* pTarget,
                                 PDFDOC::CPaint const& paint, TPDFRenderingIntent iIntent,
                                 std::unique_ptr<IRasterizer>& owned, std::string_view)
{
    owned = std::make_unique<CSolidColorRasterizer>(resources, pTarget, iIntent);
    owned->SetColor(paint.m_pColorSpace, paint.m_Color, iIntent);
    return owned.get();
}

std::string CRasterizer::GetPatternKey(PDF::CObjectPtr const&)
{
    return "P0";
}

void CRasterizer::SetColor(PDF::CColorSpace const* pSpace, DOC::CColor const& color, TPDFRenderingIntent iIntent)
{
    m_pColorSpace = pSpace;
    m_color = color;
    m_iIntent = iIntent;
}

CSolidColorRasterizer::CSolidColorRasterizer(CResources& resources, PDF::CColorSpace const* pTarget,
                                             TPDFRenderingIntent iIntent) noexcept
    : CRasterizer(resources, pTarget, iIntent)
{
}

CSolidColorRasterizer::~CSolidColorRasterizer() = default;

void CSolidColorRasterizer::Rasterize(CRegion const&, CSurface&) {}

CGroupRasterizer::CGroupRasterizer(CResources& resources, PDF::CColorSpace const* pTarget,
                                   TPDFRenderingIntent iIntent, CSurface& group)
    : CRasterizer(resources, pTarget, iIntent)
{
    m_group = std::move(group);
}

CGroupRasterizer::~CGroupRasterizer() = default;

void CGroupRasterizer::Rasterize(CRegion const&, CSurface&) {}

} // namespace RENDOC
