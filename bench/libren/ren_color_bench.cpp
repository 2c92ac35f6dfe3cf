// Colour transformation of a whole A4 page at 300 dpi (2480 x 3508 RGB samples) into CMYK
// and gray through RENDOC::CColorTransform: unmanaged (the integer formulas, under a module
// that makes no transforms) and managed (Little CMS through the colour module, optimised);
// beside cmsDoTransform over the same buffer with the same profiles, intent and black-point
// compensation.
#include "pdfbench_file.h"

#include <libren/rencolortransform.h>
#include <libren/renresources.h>

#include <rudadu/colour/pdfcolor.h>
#include <rudadu/document/pdfdoc.h>
#include <rudadu/syntax/pdffile.h>

#include <libdoc/doccms.h>

#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvstream.h>

#include <benchmark/benchmark.h>
#include <lcms2.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int c_nWidth = 2480;
constexpr int c_nHeight = 3508;
// 8,699,840 pixels, not bytes: both transform calls take a pixel count, and the buffers multiply
// it by the bytes per pixel.
constexpr int c_nCount = c_nWidth * c_nHeight;

class CQuietHandler : public RUV::CErrorHandler {
protected:
    void OnReport(TPDFErrorCode, va_list) override {}
    void DoReportError(RUV::CContextError*, bool& bKeep) override { bKeep = false; }
};

// The built-in engine refusing every transform: the integer formulas convert.
class CNoTransformCMS : public DOC::CDefaultCMS {
public:
    CNoTransformCMS() : DOC::CDefaultCMS(nullptr) {}

protected:
    // Returning null for every pair of profiles leaves the colour transform nothing managed to
    // use. Ours then checks through HasColorManagement that this had its effect.
    DOC::CColorTransform* OnCreateTransform(DOC::CColorProfile*, DOC::CColorProfile*, TColorFormat, TColorFormat,
                                            TRenderingIntent, bool, bool) override
    {
        return nullptr;
    }
};

// A document with an ICCBased sRGB space as object 2 (from the module's own sRGB profile).
struct CDocument {
    // Passing null keeps the document's default colour module. The profile's bytes are obtained by
    // saving it to a temporary file and reading that back, since they have to be embedded in the
    // PDF as a stream.
    explicit CDocument(DOC::CCMS* pCMS)
    {
        std::string profile;
        {
            // An unset or empty TMPDIR falls back to /tmp.
            char const* szDir = std::getenv("TMPDIR");
            std::string const path = std::string(szDir && *szDir ? szDir : "/tmp") + "/vorlex-ren-color-bench.icc";
            std::unique_ptr<DOC::ClcmsProfile> p(DOC::ClcmsProfile::CreatesRGBProfile());
            if (p && p->SaveToFile(path.c_str())) {
                std::ifstream in(path, std::ios::binary);
                profile.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            }
        }
        // Objects are numbered from 1 by position: the catalog is 1, the colour space array 2 and
        // the profile stream 3. The reference 3 0 R and the lookup of object 2 in ICC() depend on
        // this order. Length counts the profile's bytes alone, without the newline before
        // endstream.
        std::vector<std::string> objects = {"<< /Type /Catalog >>", "[/ICCBased 3 0 R]",
                                            "<< /N 3 /Length " + std::to_string(profile.size()) + " >>\nstream\n" +
                                                profile + "\nendstream"};
        m_file = pdfbench::FileOf(objects);
        // The module is set before the document is opened and before any colour space is made from
        // it.
        if (pCMS)
            m_document.SetCMS(pCMS);
        PDF::CByteStreamPtr const pInput(new RUV::CMemoryStream(reinterpret_cast<unsigned char const*>(m_file.data()),
                                                                static_cast<unsigned long>(m_file.size())));
        m_document.Open(pInput.get(), PDF::CTextString(), false);
    }
    PDF::CColorSpace* Device(int i) { return m_document.CreateColorSpace(i); }
    PDF::CColorSpace* ICC() { return PDF::CColorSpace::Create(&m_document, m_document.GetFile()->GetObject(2, 0)); }

    // The order of these members matters. The document is constructed last, with the handler's
    // address, and destroyed first, so the handler and the file's bytes outlive it.
    CQuietHandler m_handler;
    std::string m_file;
    PDF::CDocument m_document{&m_handler};
};

// Filled once, on the first call, then shared. Both benchmarks fetch it before their timed loop,
// so the filling is not measured and both sides read identical samples.
std::vector<unsigned char> const& Page()
{
    static std::vector<unsigned char> const s_page = [] {
        std::vector<unsigned char> page(3 * static_cast<size_t>(c_nCount));
        for (int y = 0; y < c_nHeight; ++y)
            for (int x = 0; x < c_nWidth; ++x) {
                unsigned char* p = &page[3 * (static_cast<size_t>(y) * c_nWidth + static_cast<size_t>(x))];
                // The casts keep the low 8 bits, so ramps wrap instead of clamping. Red reaches
                // 255 at x = 2047 and starts again at 0, ending at 309 - 256 = 53. Green only gets
                // to 3507 >> 4 = 219. Blue wraps several times along the diagonal.
                p[0] = static_cast<unsigned char>(x >> 3);
                p[1] = static_cast<unsigned char>(y >> 4);
                p[2] = static_cast<unsigned char>((x * 3 + y * 5) >> 4);
            }
        return page;
    }();
    return s_page;
}

// Source kind: 0 DeviceRGB, 1 ICCBased sRGB; destination 0 gray, 2 CMYK.
void Ours(benchmark::State& state, bool bManaged, int iSource, int iDestination)
{
    // The benchmark library may call this function several times while it settles the iteration
    // count; document, cache and transform are then made anew, outside the timed loop.
    CDocument doc(bManaged ? nullptr : new CNoTransformCMS);
    PDF::CColorSpace* pSource = iSource == 0 ? doc.Device(1) : doc.ICC();
    PDF::CColorSpace* pDestination = doc.Device(iDestination);
    RENDOC::CResources cache;
    RENDOC::CColorTransform const* p = RENDOC::CColorTransform::Create(
        cache, pSource, pDestination, RENDOC::eRenderingIntentRelativeColorimetric, true);
    // Guards the label: a managed run that fell back to the integer formulas, or an unmanaged run
    // that got a managed transform, ends with an error instead of reporting a time under the wrong
    // name.
    if (!p || p->HasColorManagement() != bManaged) {
        state.SkipWithError("no transform of the kind wanted");
        return;
    }
    std::vector<unsigned char> const& page = Page();
    // 1 for gray and 4 for CMYK, so the output takes 8,699,840 or 34,799,360 bytes.
    size_t const d = static_cast<size_t>(pDestination->GetComponentsPerPixel());
    std::vector<unsigned char> out(d * static_cast<size_t>(c_nCount));
    for (auto _ : state) {
        // The destination comes first here, while cmsDoTransform takes the source first. Both
        // convert the whole page in a single call.
        p->Transform(out.data(), page.data(), 0, 0, c_nCount);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * c_nCount);
}

void Peer(benchmark::State& state, int iDestination)
{
    // Null selects the same default module as the managed runs of Ours, so the profiles come from
    // the same place on both sides.
    CDocument doc(nullptr);
    PDF::CColorSpace* pSource = doc.ICC();
    PDF::CColorSpace* pDestination = doc.Device(iDestination);
    // The cast yields null both for a missing profile and for one of another class, so the single
    // test below covers both before the handles are used.
    auto* pFrom = dynamic_cast<DOC::ClcmsProfile*>(pSource->GetColorProfile());
    auto* pTo = dynamic_cast<DOC::ClcmsProfile*>(pDestination->GetColorProfile());
    if (!pFrom || !pTo) {
        state.SkipWithError("no Little CMS profiles");
        return;
    }
    // The output format must agree with the size of the buffer allocated below: one byte a pixel
    // for gray, four for CMYK. No flag turns optimisation off, so Little CMS applies its default
    // one.
    cmsHTRANSFORM h = cmsCreateTransformTHR(static_cast<cmsContext>(DOC::Clcms::GetContext()),
                                            static_cast<cmsHPROFILE>(pFrom->GetHandle()), TYPE_RGB_8,
                                            static_cast<cmsHPROFILE>(pTo->GetHandle()),
                                            iDestination == 0 ? TYPE_GRAY_8 : TYPE_CMYK_8,
                                            INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_BLACKPOINTCOMPENSATION);
    if (!h) {
        state.SkipWithError("cmsCreateTransform failed");
        return;
    }
    std::vector<unsigned char> const& page = Page();
    std::vector<unsigned char> out((iDestination == 0 ? 1 : 4) * static_cast<size_t>(c_nCount));
    for (auto _ : state) {
        cmsDoTransform(h, page.data(), out.data(), c_nCount);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * c_nCount);
    // Only the transform is released here. The profile handles belong to the profile objects they
    // were taken from and are not closed.
    cmsDeleteTransform(h);
}

// The last two arguments are source kind and destination. Unmanaged runs start from DeviceRGB,
// managed ones from the ICCBased space, which Peer uses too, so the managed runs are the ones to
// set against cmsDoTransform.
void BM_UnmanagedRGBToCMYK(benchmark::State& state) { Ours(state, false, 0, 2); }
void BM_UnmanagedRGBToGray(benchmark::State& state) { Ours(state, false, 0, 0); }
void BM_ManagedRGBToCMYK(benchmark::State& state) { Ours(state, true, 1, 2); }
void BM_ManagedRGBToGray(benchmark::State& state) { Ours(state, true, 1, 0); }
void BM_cmsDoTransformRGBToCMYK(benchmark::State& state) { Peer(state, 2); }
void BM_cmsDoTransformRGBToGray(benchmark::State& state) { Peer(state, 0); }

} // namespace

BENCHMARK(BM_UnmanagedRGBToCMYK)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnmanagedRGBToGray)->Unit(benchmark::kMillisecond);
// Registration order is the order of the report, which puts each managed run directly above its
// Little CMS counterpart.
BENCHMARK(BM_ManagedRGBToCMYK)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_cmsDoTransformRGBToCMYK)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ManagedRGBToGray)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_cmsDoTransformRGBToGray)->Unit(benchmark::kMillisecond);
