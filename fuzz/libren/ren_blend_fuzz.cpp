// Builds a group surface, a backdrop, source layers and a mask of any layout (no colour
// space, gray, two components, RGB, CMYK; the source sometimes of another layout) at any
// positions from bytes, and composites the sources through every blender kind with any
// blend mode (also unknown ones), constant alpha (also NaN and out of range), mask type and
// outside value, transfer table, overprint mode and alpha-is-shape, between AddBackdrop and
// RemoveBackdrop; a source also goes through the group rasterizer first. Every blend
// function runs on the pixel bytes directly too. Checks that the surfaces keep their sizes
// and that an isolated non-knockout blend never lowers a target alpha.
#include <libren/renblender.h>
#include <libren/renrasterizer.h>
#include <libren/renregion.h>
#include <libren/renresources.h>
#include <libren/rensurface.h>

#include <rudadu/colour/pdfcolor.h>
#include <rudadu/document/pdfdoc.h>

#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvstream.h>

#include <cmath>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

namespace {

void Check(bool b)
{
    if (!b)
        std::abort();
}

class CReader {
public:
    CReader(uint8_t const* data, size_t size) : m_p(data), m_n(size) {}
    uint8_t Byte()
    {
        if (!m_n)
            return 0;
        --m_n;
        return *m_p++;
    }
    uint8_t const* Rest() const { return m_p; }
    size_t RestSize() const { return m_n; }

private:
    uint8_t const* m_p;
    size_t m_n;
};

// Takes every report and keeps none.
class CQuietHandler : public RUV::CErrorHandler {
public:
    CQuietHandler() { SetReportingLevel(eReportAll); }

protected:
    void OnReport(TPDFErrorCode, va_list) override {}
    void DoReportError(RUV::CContextError*, bool& bKeep) override { bKeep = false; }
};

// A document whose device spaces the surfaces use, opened once.
PDF::CDocument* Document()
{
    static CQuietHandler s_handler;
    static PDF::CDocument* s_pDocument = [] {
        static std::string const file = [] {
            std::string out = "%PDF-1.7\n";
            size_t const n1 = out.size();
            out += "1 0 obj\n<< /Type /Catalog >>\nendobj\n";
            size_t const xref = out.size();
            char line[64];
            out += "xref\n0 2\n0000000000 65535 f \n";
            std::snprintf(line, sizeof line, "%010zu 00000 n \n", n1);
            out += line;
            out += "trailer\n<< /Size 2 /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
            return out;
        }();
        auto* pDocument = new PDF::CDocument(&s_handler);
        PDF::CByteStreamPtr const pInput(new RUV::CMemoryStream(
            reinterpret_cast<unsigned char const*>(file.data()), static_cast<unsigned long>(file.size())));
        pDocument->Open(pInput.get(), PDF::CTextString(), false);
        return pDocument;
    }();
    return s_pDocument;
}

struct CLayout {
    PDF::CColorSpace const* pSpace;
    unsigned long nExtras;
};

CLayout Layout(int nKind)
{
    PDF::CDocument* pDocument = Document();
    switch (nKind % 5) {
    case 1:
        return {pDocument->CreateColorSpace(0), 2};
    case 2:
        return {pDocument->CreateColorSpace(1), 2};
    case 3:
        return {pDocument->CreateColorSpace(2), 2};
    case 4:
        // Two colour components: no space of that size, the layout alone.
        return {nullptr, 3};
    }
    return {nullptr, 2};
}

RENDOC::CRectI Rect(CReader& in)
{
    int32_t const x = static_cast<int8_t>(in.Byte()) / 4;
    int32_t const y = static_cast<int8_t>(in.Byte()) / 4;
    int32_t const w = in.Byte() % 24;
    int32_t const h = in.Byte() % 24;
    return RENDOC::CRectI(x, y, x + w, y + h);
}

void Fill(RENDOC::CSurface& s, CReader& in, uint8_t nSeed)
{
    uint8_t const* p = in.Rest();
    size_t const n = in.RestSize();
    for (size_t i = 0; i < s.m_data.size(); ++i)
        s.m_data[i] = n ? static_cast<unsigned char>(p[(i * 7 + nSeed) % n] ^ nSeed) : static_cast<unsigned char>(i);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 24)
        return 0;
    CReader in(data, size);
    int const nTargetKind = in.Byte();
    int const nSourceKind = in.Byte();
    uint8_t const nGroup = in.Byte();
    uint8_t const nOptions = in.Byte();
    RENDOC::CRectI const targetRect = Rect(in);
    RENDOC::CRectI const sourceRect = Rect(in);
    RENDOC::CRectI const backdropRect = Rect(in);
    RENDOC::CRectI const maskRect = Rect(in);
    uint8_t const nMaskOutside = in.Byte();
    uint8_t const nSteps = in.Byte() % 4 + 1;

    CLayout const target = Layout(nTargetKind);
    // Mostly the target's layout; sometimes another, which the blenders must refuse.
    CLayout const source = nSourceKind & 0x80 ? Layout(nSourceKind) : target;

    RENDOC::CSurface group;
    group.Allocate(targetRect, target.pSpace, target.nExtras, 0);
    Fill(group, in, 1);
    if (nGroup & 8)
        std::fill(group.m_data.begin(), group.m_data.end(), 0);
    RENDOC::CSurface backdrop;
    backdrop.Allocate(nGroup & 16 ? targetRect : backdropRect, target.pSpace, target.nExtras, 0);
    Fill(backdrop, in, 2);
    uint64_t const nGroupSize = group.m_data.size();

    RENDOC::CRegion mask;
    switch (nOptions >> 6) {
    case 1:
        mask.Allocate(maskRect, RENDOC::eRegionRectangle, nMaskOutside);
        break;
    case 2: {
        mask.Allocate(maskRect, RENDOC::eRegionMask, nMaskOutside);
        uint8_t const* p = in.Rest();
        size_t const n = in.RestSize();
        for (size_t i = 0; i < mask.GetMaskSize(); ++i)
            mask.GetMask()[i] = n ? p[(i * 3 + 5) % n] : 255;
        break;
    }
    default:
        break;
    }

    std::unique_ptr<RENDOC::CTransparentBlender> pBlender = RENDOC::CTransparentBlender::Create(
        group, nGroup & 4 ? nullptr : &backdrop, (nGroup & 1) != 0, (nGroup & 2) != 0);
    Check(pBlender != nullptr);
    pBlender->AddBackdrop();

    RENDOC::CResources resources;
    for (uint8_t nStep = 0; nStep < nSteps; ++nStep) {
        uint8_t const nMode = in.Byte();
        uint8_t const nAlpha = in.Byte();
        uint8_t const nFlags = in.Byte();
        RENDOC::CBlenderParameters params;
        params.m_iBlendMode = static_cast<RENDOC::TPDFBlendMode>(nMode % 18);
        switch (nFlags & 3) {
        case 0:
            params.m_dAlpha = nAlpha / 255.0;
            break;
        case 1:
            params.m_dAlpha = nAlpha & 1 ? std::numeric_limits<double>::quiet_NaN() : -1.0;
            break;
        case 2:
            params.m_dAlpha = nAlpha & 1 ? 2.0 : std::numeric_limits<double>::infinity();
            break;
        default:
            params.m_dAlpha = 1.0;
            break;
        }
        params.m_bAlphaIsShape = (nFlags & 4) != 0;
        params.m_iOverprintMode = nFlags & 8 ? 1 : (nFlags & 16 ? -7 : 0);
        params.m_bOverprint = (nFlags & 32) != 0;
        if (nFlags & 64)
            for (int i = 0; i < (nFlags & 128 ? 1024 : 300); ++i)
                params.m_transfer.push_back(static_cast<unsigned char>(i * 37 + nMode));
        if (nOptions >> 6)
            params.m_pMask = &mask;
        pBlender->SetParameters(params);

        RENDOC::CSurface layer;
        layer.Allocate(sourceRect, source.pSpace, source.nExtras, 0);
        Fill(layer, in, static_cast<uint8_t>(nStep + 3));
        if (nOptions & 1 && source.nExtras == 2) {
            // Through the group rasterizer into the group's space, clipped by the mask.
            RENDOC::CGroupRasterizer rasterizer(resources, target.pSpace, RENDOC::eRenderingIntentPerceptual, layer);
            RENDOC::CSurface laid;
            RENDOC::CRegion region = mask;
            if (region.GetType() == RENDOC::eRegionEmpty)
                region.Allocate(sourceRect, RENDOC::eRegionRectangle, 0);
            rasterizer.Rasterize(region, laid);
            if (laid.m_data.empty())
                continue;
            layer = laid;
        }

        RENDOC::CSurfaceBytes const before = group.m_data;
        pBlender->Blend(layer);
        Check(group.m_data.size() == nGroupSize);
        bool const bIsolatedNonKnockout = dynamic_cast<RENDOC::CIsolatedNonKnockoutBlender*>(pBlender.get()) != nullptr;
        if (bIsolatedNonKnockout && group.m_nComponents)
            for (size_t i = 0; i < before.size(); i += group.m_nComponents)
                Check(group.m_data[i] >= before[i]);
    }
    pBlender->RemoveBackdrop();
    Check(group.m_data.size() == nGroupSize);

    // Every blend function on pixels of every size.
    uint8_t const* p = in.Rest();
    size_t const n = in.RestSize();
    for (int nPixel = 3; nPixel <= 6 && n >= 12; ++nPixel)
        for (int iMode = 0; iMode < 18; ++iMode) {
            unsigned char out[6] = {};
            RENDOC::BlendPixel(static_cast<RENDOC::TPDFBlendMode>(iMode), nPixel, out, p, p + 6);
            // The pixel may be its own backdrop or source.
            unsigned char copy[6] = {p[0], p[1], p[2], p[3], p[4], p[5]};
            RENDOC::BlendPixel(static_cast<RENDOC::TPDFBlendMode>(iMode), nPixel, copy, copy, p + 6);
        }
    return 0;
}
