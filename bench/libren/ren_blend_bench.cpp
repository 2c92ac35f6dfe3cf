// Compositing of a whole A4 page at 300 dpi (2480 x 3508 pixels) in each of the sixteen blend
// modes through the isolated group blender (RGB, a source of alpha 200 over an opaque
// backdrop of random colours), beside pixman's PDF blend operators over the same pixels in
// a8r8g8b8. Also the knockout and non-isolated blenders in Normal mode.
#include <libren/renblender.h>
#include <libren/rensurface.h>

#include <rudadu/colour/pdfcolor.h>
#include <rudadu/document/pdfdoc.h>

#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvstream.h>

#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// The pixel buffers, fill loop and strides all follow from these two: 2480 * 3508 = 8,699,840
// pixels, so 43,499,200 bytes per surface at 5 bytes a pixel and 34,799,360 bytes per pixman
// buffer at 4.
constexpr int c_nWidth = 2480;
constexpr int c_nHeight = 3508;

class CQuietHandler : public RUV::CErrorHandler {
protected:
    void OnReport(TPDFErrorCode, va_list) override {}
    void DoReportError(RUV::CContextError*, bool& bKeep) override { bKeep = false; }
};

// A colour space is created from a document, so the first call builds a minimal PDF in memory and
// opens it. Later calls reuse that document, which stays allocated for the whole run.
PDF::CColorSpace const* DeviceRGB()
{
    static CQuietHandler s_handler;
    static PDF::CDocument* s_pDocument = [] {
        static std::string const file = [] {
            std::string out = "%PDF-1.7\n";
            // Byte offset of object 1 for the xref table. The header line is 9 bytes long, so the
            // entry becomes 0000000009; text added before the object must come ahead of this
            // reading.
            size_t const n1 = out.size();
            out += "1 0 obj\n<< /Type /Catalog >>\nendobj\n";
            // Taken before the table is appended, because startxref must give the offset of the
            // word xref: 9 bytes of header plus 36 of object 1 make 45.
            size_t const xref = out.size();
            char line[64];
            out += "xref\n0 2\n0000000000 65535 f \n";
            // An xref entry is exactly 20 bytes, hence the ten padded digits and the space before
            // the newline.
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
    return s_pDocument->CreateColorSpace(1);
}

// The page's pixels: (alpha, shape, r, g, b) for ours, premultiplied a8r8g8b8 for pixman.
struct CPixels {
    CPixels()
    {
        // The fixed seed gives the same pixels in every run, so timings of different runs compare
        // like with like. Each pixel takes two draws, r and then q.
        std::mt19937 rng(2480);
        target.Allocate(RENDOC::CRectI(0, 0, c_nWidth, c_nHeight), DeviceRGB(), 2, 0);
        source.Allocate(RENDOC::CRectI(0, 0, c_nWidth, c_nHeight), DeviceRGB(), 2, 0);
        backdrop.Allocate(RENDOC::CRectI(0, 0, c_nWidth, c_nHeight), DeviceRGB(), 2, 0);
        size_t const n = size_t(c_nWidth) * c_nHeight;
        peerTarget.resize(n);
        peerSource.resize(n);
        for (size_t i = 0; i < n; ++i) {
            // The factor 5 relies on pixels lying alpha, shape, r, g, b with no gap between rows.
            unsigned char* t = target.m_data.data() + 5 * i;
            unsigned char* s = source.m_data.data() + 5 * i;
            unsigned char* b = backdrop.m_data.data() + 5 * i;
            uint32_t const r = rng();
            uint32_t const q = rng();
            t[0] = t[1] = 255;
            t[2] = uint8_t(r);
            t[3] = uint8_t(r >> 8);
            t[4] = uint8_t(r >> 16);
            s[0] = 200;
            s[1] = 255;
            s[2] = uint8_t(q);
            s[3] = uint8_t(q >> 8);
            s[4] = uint8_t(q >> 16);
            b[0] = b[1] = 255;
            // The backdrop is gray, made from the top byte of r, which the target's three colours
            // leave unused.
            b[2] = b[3] = b[4] = uint8_t(r >> 24);
            // With alpha 255 the premultiplied colours equal the plain ones, so they are packed
            // without scaling.
            peerTarget[i] = 0xFF000000u | uint32_t(t[2]) << 16 | uint32_t(t[3]) << 8 | t[4];
            // Scales by alpha 200/255, the 127 rounding to nearest: 128 gives 25727 / 255 = 100,
            // and 255 gives 200. The result never exceeds the alpha, as premultiplied pixels
            // require.
            auto pre = [](unsigned c) { return (c * 200 + 127) / 255; };
            peerSource[i] = 200u << 24 | pre(s[2]) << 16 | pre(s[3]) << 8 | pre(s[4]);
        }
    }
    RENDOC::CSurface target;
    RENDOC::CSurface source;
    RENDOC::CSurface backdrop;
    std::vector<uint32_t> peerTarget;
    std::vector<uint32_t> peerSource;
};

// Built on the first call and shared by the benchmarks, which call it ahead of their timed loops.
// They blend into their own copy of the target, so one mode's result does not become the next
// one's starting page.
CPixels& Pixels()
{
    static CPixels s_pixels;
    return s_pixels;
}

char const* const kNames[16] = {"Normal",     "Multiply",   "Screen",    "Overlay",    "Darken",     "Lighten",
                                "ColorDodge", "ColorBurn",  "HardLight", "SoftLight",  "Difference", "Exclusion",
                                "Hue",        "Saturation", "Color",     "Luminosity"};

// Entry i must be the operator for kNames[i]: the benchmark argument indexes both tables, so
// moving an entry in just one of them would time one mode under another's name.
pixman_op_t const kPixmanOps[16] = {PIXMAN_OP_OVER,        PIXMAN_OP_MULTIPLY,       PIXMAN_OP_SCREEN,
                                    PIXMAN_OP_OVERLAY,     PIXMAN_OP_DARKEN,         PIXMAN_OP_LIGHTEN,
                                    PIXMAN_OP_COLOR_DODGE, PIXMAN_OP_COLOR_BURN,     PIXMAN_OP_HARD_LIGHT,
                                    PIXMAN_OP_SOFT_LIGHT,  PIXMAN_OP_DIFFERENCE,     PIXMAN_OP_EXCLUSION,
                                    PIXMAN_OP_HSL_HUE,     PIXMAN_OP_HSL_SATURATION, PIXMAN_OP_HSL_COLOR,
                                    PIXMAN_OP_HSL_LUMINOSITY};

void Ours(benchmark::State& state)
{
    CPixels& p = Pixels();
    // The copy is not restored between iterations: each blend starts from the result of the one
    // before, as in Pixman.
    RENDOC::CSurface target = p.target;
    auto pBlender = RENDOC::CTransparentBlender::Create(target, nullptr, true, false);
    RENDOC::CBlenderParameters params;
    // The argument, 0 to 15, is cast straight to the enum, so the enum's values must follow the
    // order of kNames.
    params.m_iBlendMode = static_cast<RENDOC::TPDFBlendMode>(state.range(0));
    pBlender->SetParameters(params);
    for (auto _ : state) {
        pBlender->Blend(p.source);
        benchmark::DoNotOptimize(target.m_data.data());
    }
    state.SetLabel(kNames[state.range(0)]);
    state.SetItemsProcessed(state.iterations() * int64_t(c_nWidth) * c_nHeight);
}

void Pixman(benchmark::State& state)
{
    CPixels& p = Pixels();
    std::vector<uint32_t> target = p.peerTarget;
    // The stride is in bytes, 2480 * 4 = 9920. Pixman uses the vector's memory in place and does
    // not free it, so the vector must outlive the image.
    pixman_image_t* pDst = pixman_image_create_bits(PIXMAN_a8r8g8b8, c_nWidth, c_nHeight, target.data(), c_nWidth * 4);
    pixman_image_t* pSrc =
        pixman_image_create_bits(PIXMAN_a8r8g8b8, c_nWidth, c_nHeight, p.peerSource.data(), c_nWidth * 4);
    for (auto _ : state) {
        pixman_image_composite32(kPixmanOps[state.range(0)], pSrc, nullptr, pDst, 0, 0, 0, 0, 0, 0, c_nWidth, c_nHeight);
        benchmark::DoNotOptimize(target.data());
    }
    pixman_image_unref(pSrc);
    pixman_image_unref(pDst);
    state.SetLabel(kNames[state.range(0)]);
    state.SetItemsProcessed(state.iterations() * int64_t(c_nWidth) * c_nHeight);
}

// Normal mode through the other three blenders (the backdrop added once).
void OursGroupKinds(benchmark::State& state)
{
    CPixels& p = Pixels();
    RENDOC::CSurface target = p.target;
    // Argument 0 gives isolated and knockout, 1 neither, 2 knockout alone, in the order of kKinds.
    // The remaining pair, isolated without knockout, is what Ours measures.
    bool const bIsolated = state.range(0) == 0;
    bool const bKnockout = state.range(0) != 1;
    auto pBlender = RENDOC::CTransparentBlender::Create(target, &p.backdrop, bIsolated, bKnockout);
    pBlender->AddBackdrop();
    for (auto _ : state) {
        pBlender->Blend(p.source);
        benchmark::DoNotOptimize(target.m_data.data());
    }
    char const* const kKinds[3] = {"isolated knockout", "non-isolated", "non-isolated knockout"};
    state.SetLabel(kKinds[state.range(0)]);
    state.SetItemsProcessed(state.iterations() * int64_t(c_nWidth) * c_nHeight);
}

} // namespace

// DenseRange includes both ends, so 0 to 15 makes sixteen runs, one per table entry.
BENCHMARK(Ours)->DenseRange(0, 15)->Unit(benchmark::kMillisecond);
BENCHMARK(Pixman)->DenseRange(0, 15)->Unit(benchmark::kMillisecond);
BENCHMARK(OursGroupKinds)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
