#include <libren/renblender.h>

namespace RENDOC {

int SoftLight(int cb, int) noexcept
{
    return cb;
}

void BlendPixel(TPDFBlendMode, int, unsigned char*, unsigned char const*, unsigned char const*) noexcept {}

COpaqueBlender::COpaqueBlender(CSurface& target) noexcept : m_target(target) {}
COpaqueBlender::~COpaqueBlender() = default;
void COpaqueBlender::SetParameters(CBlenderParameters const& params)
{
    m_params = params;
}

std::unique_ptr<CTransparentBlender> CTransparentBlender::Create(CSurface& target, CSurface const* pBackdrop,
                                                                 bool bIsolated, bool bKnockout)
{
    if (!pBackdrop || bIsolated) {
        if (bKnockout)
            return std::make_unique<CIsolatedKnockoutBlender>(target);
        return std::make_unique<CIsolatedNonKnockoutBlender>(target);
    }
    if (bKnockout)
        return std::make_unique<CNonIsolatedKnockoutBlender>(target, *pBackdrop);
    return std::make_unique<CNonIsolatedNonKnockoutBlender>(target, *pBackdrop);
}

CTransparentBlender::CTransparentBlender(CSurface& target, CSurface const* pBackdrop) noexcept
    : COpaqueBlender(target), m_pBackdrop(pBackdrop)
{
}
CTransparentBlender::~CTransparentBlender() = default;
void CTransparentBlender::AddBackdrop() {}
void CTransparentBlender::RemoveBackdrop() {}

CIsolatedNonKnockoutBlender::CIsolatedNonKnockoutBlender(CSurface& target) noexcept : CTransparentBlender(target, nullptr) {}
CIsolatedNonKnockoutBlender::~CIsolatedNonKnockoutBlender() = default;
void CIsolatedNonKnockoutBlender::Blend(CSurface const&) {}

CNonIsolatedNonKnockoutBlender::CNonIsolatedNonKnockoutBlender(CSurface& target, CSurface const& backdrop) noexcept
    : CTransparentBlender(target, &backdrop)
{
}
CNonIsolatedNonKnockoutBlender::~CNonIsolatedNonKnockoutBlender() = default;
void CNonIsolatedNonKnockoutBlender::Blend(CSurface const&) {}

CIsolatedKnockoutBlender::CIsolatedKnockoutBlender(CSurface& target) noexcept : CTransparentBlender(target, nullptr) {}
CIsolatedKnockoutBlender::~CIsolatedKnockoutBlender() = default;
void CIsolatedKnockoutBlender::Blend(CSurface const&) {}

CNonIsolatedKnockoutBlender::CNonIsolatedKnockoutBlender(CSurface& target, CSurface const& backdrop) noexcept
    : CTransparentBlender(target, &backdrop)
{
}
CNonIsolatedKnockoutBlender::~CNonIsolatedKnockoutBlender() = default;
void CNonIsolatedKnockoutBlender::Blend(CSurface const&) {}

} // namespace RENDOC
