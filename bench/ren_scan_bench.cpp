// Anti-aliased scan conversion of glyph outlines: RENDOC::CAntialiasScanlineConverter beside
// FreeType's smooth rasterizer (FT_Outline_Render with FT_RASTER_FLAG_AA) on the same
// outlines. 2,000 DejaVuSans glyphs at 24 px, their quadratic pieces flattened to lines once;
// both sides get the same line outlines and a clip (bitmap) of the glyph's pixel box, and
// both clear their coverage each time. The glyph set's coverage checksum is printed as a
// label, so a change of the converter can be checked to leave every region as it was.
#include <libren/renpolygons.h>
#include <libren/renregion.h>
#include <libren/renscanlineconverter.h>

#include <benchmark/benchmark.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Compares two antialiasing rasterizers on one set of glyph outlines. The fixture is built once:
// FreeType loads and scales the glyphs, CFlattener turns their curves into lines, and each result
// is kept both as a FreeType outline and as a RENDOC polygon in that converter's units and axis
// direction. Each benchmark gets the fixture, skips if it carries an error, makes an untimed pass
// for its checksum or difference figures, and then times conversion alone.
constexpr int c_nGlyphs = 2000;
constexpr int c_nPixels = 24;
constexpr char const* c_pFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// One glyph: contours of 26.6 points (y up, box corner at 0, 0), the pixel box.
struct CGlyph {
    std::vector<FT_Vector> points;
    // Index of the last point of each contour, inclusive, in the layout FT_Outline expects: two
    // contours of 5 and 4 points give 4 and 8.
    std::vector<short> ends;
    std::vector<char> tags;
    int width = 0, height = 0;
};

// Receiver for FT_Outline_Decompose, which passes it back through the user pointer to the static
// callbacks. It appends to vectors owned by a CGlyph. The curve callbacks get only control and end
// points, so last holds where the current piece starts.
struct CFlattener {
    std::vector<FT_Vector>* points;
    std::vector<short>* ends;
    FT_Vector last{};

    void Line(FT_Vector const& p)
    {
        points->push_back(p);
        last = p;
    }
    // A contour's end is known only when the next one starts, so Move records the end of the
    // previous contour. The last contour gets no such call, and CFixture adds its end after the
    // decomposition.
    static int Move(FT_Vector const* to, void* user)
    {
        auto* self = static_cast<CFlattener*>(user);
        if (!self->points->empty())
            self->ends->push_back(short(self->points->size() - 1));
        self->Line(*to);
        return 0;
    }
    static int LineTo(FT_Vector const* to, void* user)
    {
        static_cast<CFlattener*>(user)->Line(*to);
        return 0;
    }
    // Segments by the control polygon's size: about a tenth of a pixel of error.
    static int Pieces(double dLen) { return std::clamp(int(std::ceil(std::sqrt(dLen / 64.0 * 2.5))), 1, 32); }
    // Flattens a quadratic curve into equal parameter steps. Lengths are in 1/64 pixel: control
    // legs totalling 640, or 10 pixels, give sqrt(10 * 2.5) = 5 pieces. A zero length still gives
    // one piece, so the end point is always added; the upper limit is 32.
    static int ConicTo(FT_Vector const* c, FT_Vector const* to, void* user)
    {
        auto* self = static_cast<CFlattener*>(user);
        // A copy, because Line overwrites last with each piece while the formula needs the curve's
        // original start.
        FT_Vector const p0 = self->last;
        double const len = std::hypot(c->x - p0.x, c->y - p0.y) + std::hypot(to->x - c->x, to->y - c->y);
        int const n = Pieces(len);
        for (int i = 1; i <= n; ++i) {
            // At i = n, t is exactly 1 and u is 0, so the last piece ends exactly on the given end
            // point and the contour does not drift.
            double const t = double(i) / n, u = 1 - t;
            FT_Vector q;
            q.x = FT_Pos(std::lround(u * u * p0.x + 2 * u * t * c->x + t * t * to->x));
            q.y = FT_Pos(std::lround(u * u * p0.y + 2 * u * t * c->y + t * t * to->y));
            self->Line(q);
        }
        return 0;
    }
    // The same scheme for cubic curves, with three control legs in the length and the cubic
    // Bernstein weights.
    static int CubicTo(FT_Vector const* c1, FT_Vector const* c2, FT_Vector const* to, void* user)
    {
        auto* self = static_cast<CFlattener*>(user);
        FT_Vector const p0 = self->last;
        double const len = std::hypot(c1->x - p0.x, c1->y - p0.y) + std::hypot(c2->x - c1->x, c2->y - c1->y) +
                           std::hypot(to->x - c2->x, to->y - c2->y);
        int const n = Pieces(len);
        for (int i = 1; i <= n; ++i) {
            double const t = double(i) / n, u = 1 - t;
            FT_Vector q;
            q.x = FT_Pos(std::lround(u * u * u * p0.x + 3 * u * u * t * c1->x + 3 * u * t * t * c2->x + t * t * t * to->x));
            q.y = FT_Pos(std::lround(u * u * u * p0.y + 3 * u * u * t * c1->y + 3 * u * t * t * c2->y + t * t * t * to->y));
            self->Line(q);
        }
        return 0;
    }
};

// glyphs[i] and polygons[i] describe the same glyph and must stay in step. A non-empty error means
// the set is unusable, even though some glyphs may already be stored. The library handle stays
// open for the fixture's lifetime because BM_FreeTypeSmooth renders with it.
struct CFixture {
    FT_Library library = nullptr;
    std::vector<CGlyph> glyphs;
    std::vector<RENDOC::CPolygons> polygons;
    std::string error;

    CFixture()
    {
        FT_Face face = nullptr;
        if (FT_Init_FreeType(&library) != 0) {
            error = "FreeType does not start";
            return;
        }
        if (FT_New_Face(library, c_pFont, 0, &face) != 0) {
            error = std::string("no font ") + c_pFont + " (fonts-dejavu-core)";
            return;
        }
        FT_Set_Pixel_Sizes(face, 0, c_nPixels);
        // Zeroed so that shift and delta are 0 and the callbacks receive the coordinates unchanged
        // in 26.6 format.
        FT_Outline_Funcs funcs{};
        funcs.move_to = &CFlattener::Move;
        funcs.line_to = &CFlattener::LineTo;
        funcs.conic_to = &CFlattener::ConicTo;
        funcs.cubic_to = &CFlattener::CubicTo;
        for (FT_Long gi = 0; gi < face->num_glyphs && int(glyphs.size()) < c_nGlyphs; ++gi) {
            // Unhinted outlines keep their scaled shape, and refusing embedded bitmaps makes
            // FreeType deliver outlines where the font has them.
            if (FT_Load_Glyph(face, FT_UInt(gi), FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0)
                continue;
            FT_Outline& o = face->glyph->outline;
            // Blank glyphs such as the space have no contours and are passed over, so the set
            // holds the first 2,000 usable glyphs, not glyph indices 0 to 1999.
            if (face->glyph->format != FT_GLYPH_FORMAT_OUTLINE || o.n_contours == 0 || o.n_points < 3)
                continue;
            CGlyph g;
            CFlattener fl{&g.points, &g.ends};
            if (FT_Outline_Decompose(&o, &funcs, &fl) != 0 || g.points.empty())
                continue;
            g.ends.push_back(short(g.points.size() - 1));
            // Keeps point counts within the range of short, which FT_Outline uses. Ends narrowed
            // before this check do no harm, since an oversized glyph is dropped whole.
            if (g.points.size() > 32000)
                continue;
            FT_Pos xMin = g.points[0].x, xMax = xMin, yMin = g.points[0].y, yMax = yMin;
            for (auto const& p : g.points) {
                xMin = std::min(xMin, p.x);
                xMax = std::max(xMax, p.x);
                yMin = std::min(yMin, p.y);
                yMax = std::max(yMax, p.y);
            }
            // Rounds down to a whole pixel, for negative values too: -10 becomes -64. The shift is
            // a multiple of 64, so each outline keeps its subpixel position. With xMin 70 and xMax
            // 200, x0 is 64 and the width is (136 + 63) >> 6 = 3 pixels.
            FT_Pos const x0 = xMin & ~FT_Pos(63), y0 = yMin & ~FT_Pos(63);
            for (auto& p : g.points) {
                p.x -= x0;
                p.y -= y0;
            }
            g.width = int((xMax - x0 + 63) >> 6);
            g.height = int((yMax - y0 + 63) >> 6);
            if (g.width <= 0 || g.height <= 0)
                continue;
            // After flattening, every point lies on the outline, so FreeType draws only straight
            // lines.
            g.tags.assign(g.points.size(), FT_CURVE_TAG_ON);
            // Ours: 1/256 pixel, y down from the box's top.
            RENDOC::CPolygons poly(false);
            RENDOC::CPolygonWriter w(poly);
            size_t first = 0;
            for (short end : g.ends) {
                for (size_t k = first; k <= size_t(end); ++k) {
                    // Multiplying by 4 turns 1/64 into 1/256 pixel, and subtracting from the
                    // height flips the y axis. In a glyph 2 pixels high, y = 100 becomes (128 -
                    // 100) * 4 = 112.
                    RENDOC::CPointI const q{int32_t(g.points[k].x * 4), int32_t((int64_t(g.height) * 64 - g.points[k].y) * 4)};
                    if (k == first)
                        w.MoveTo(q);
                    else
                        w.LineTo(q);
                }
                w.Close();
                first = size_t(end) + 1;
            }
            glyphs.push_back(std::move(g));
            polygons.push_back(std::move(poly));
        }
        // The stored glyphs own copies of their points, so the face can go now.
        FT_Done_Face(face);
        if (int(glyphs.size()) < c_nGlyphs)
            error = "fewer outline glyphs than asked";
    }
    ~CFixture()
    {
        // The handle is null if FreeType did not start.
        if (library)
            FT_Done_FreeType(library);
    }
};

// Built on the first call, which the benchmarks make before their timed loops, and shared by both.
CFixture& Fixture()
{
    static CFixture s;
    return s;
}

// FNV-1a over every glyph's region: type, rectangle and mask bytes.
uint64_t Checksum(uint64_t h, RENDOC::CRegion const& r)
{
    // Each call continues from the running hash, so the order of glyphs and fields matters; the
    // multiplication wraps modulo 2^64. Integers are hashed as they lie in memory, so sums compare
    // only between machines of the same byte order.
    auto mix = [&h](void const* p, size_t n) {
        auto const* b = static_cast<unsigned char const*>(p);
        for (size_t i = 0; i < n; ++i)
            h = (h ^ b[i]) * 1099511628211ull;
    };
    int32_t const head[5] = {int32_t(r.GetType()), r.GetRect().x0, r.GetRect().y0, r.GetRect().x1, r.GetRect().y1};
    mix(head, sizeof head);
    mix(r.GetMask(), r.GetMaskSize());
    return h;
}

void BM_RenAntialias(benchmark::State& state)
{
    CFixture& f = Fixture();
    if (!f.error.empty()) {
        state.SkipWithError(f.error.c_str());
        return;
    }
    RENDOC::CAntialiasScanlineConverter conv;
    conv.SetParameters(ePDFFillNonZero);
    RENDOC::CRegion region;
    // The FNV-1a 64-bit offset basis. This pass runs outside the timed loop, so hashing costs
    // nothing in the result.
    uint64_t sum = 14695981039346656037ull;
    for (size_t i = 0; i < f.glyphs.size(); ++i) {
        conv.Convert(f.polygons[i], RENDOC::CRectI(0, 0, f.glyphs[i].width, f.glyphs[i].height), region);
        sum = Checksum(sum, region);
    }
    for (auto _ : state) {
        for (size_t i = 0; i < f.glyphs.size(); ++i) {
            // The same region object is reused for all glyphs, so any storage it keeps between
            // conversions favours this loop as it would a caller that reuses it.
            conv.Convert(f.polygons[i], RENDOC::CRectI(0, 0, f.glyphs[i].width, f.glyphs[i].height), region);
            benchmark::DoNotOptimize(region.GetMask());
        }
    }
    // Counts glyphs, so the reported rate is glyphs per second on both sides.
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(f.glyphs.size()));
    char label[64];
    std::snprintf(label, sizeof label, "regions %016llx", static_cast<unsigned long long>(sum));
    state.SetLabel(label);
}
BENCHMARK(BM_RenAntialias)->Unit(benchmark::kMillisecond);

void BM_FreeTypeSmooth(benchmark::State& state)
{
    CFixture& f = Fixture();
    if (!f.error.empty()) {
        state.SkipWithError(f.error.c_str());
        return;
    }
    std::vector<unsigned char> buffer;
    int64_t maxDiff = 0, differing = 0;
    RENDOC::CAntialiasScanlineConverter conv;
    RENDOC::CRegion region;
    // Draws one glyph into the shared buffer and returns FreeType's error code, 0 for success. The
    // buffer only grows, and just the bytes of this glyph's box are cleared. The outline and
    // bitmap structures borrow the glyph's vectors and the buffer, so nothing needs releasing.
    auto render = [&](CGlyph& g) {
        size_t const n = size_t(g.width) * size_t(g.height);
        if (buffer.size() < n)
            buffer.resize(n);
        std::memset(buffer.data(), 0, n);
        FT_Outline o{};
        o.n_contours = short(g.ends.size());
        o.n_points = short(g.points.size());
        o.points = g.points.data();
        o.tags = g.tags.data();
        o.contours = g.ends.data();
        // Without the even-odd flag FreeType fills by the nonzero winding rule.
        o.flags = FT_OUTLINE_NONE;
        FT_Bitmap bm{};
        bm.rows = unsigned(g.height);
        bm.width = unsigned(g.width);
        bm.pitch = g.width; // row 0 the top, as ours
        bm.buffer = buffer.data();
        bm.num_grays = 256;
        bm.pixel_mode = FT_PIXEL_MODE_GRAY;
        FT_Raster_Params params{};
        params.target = &bm;
        params.flags = FT_RASTER_FLAG_AA;
        return FT_Outline_Render(f.library, &o, &params);
    };
    // How far the two lie apart (not judged: FreeType rounds its areas its own way).
    for (size_t i = 0; i < f.glyphs.size(); ++i) {
        CGlyph& g = f.glyphs[i];
        // Every glyph is rendered once here with its result checked, so the timed loop can leave
        // the return value aside.
        if (render(g) != 0) {
            state.SkipWithError("FT_Outline_Render failed");
            return;
        }
        conv.Convert(f.polygons[i], RENDOC::CRectI(0, 0, g.width, g.height), region);
        for (int y = 0; y < g.height; ++y)
            for (int x = 0; x < g.width; ++x) {
                // The pitch equals the width, so this index finds the pixel that GetCoverage
                // names. Values 128 and 130 differ by 2 and are counted as differing; 129 and 130
                // raise only the maximum.
                int64_t const d = std::abs(int(buffer[size_t(y) * size_t(g.width) + size_t(x)]) - int(region.GetCoverage(x, y)));
                maxDiff = std::max(maxDiff, d);
                differing += d > 1;
            }
    }
    for (auto _ : state) {
        for (auto& g : f.glyphs) {
            render(g);
            benchmark::DoNotOptimize(buffer.data());
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(f.glyphs.size()));
    state.counters["max_diff_vs_ours"] = double(maxDiff);
    state.counters["pixels_off_by_more_than_1"] = double(differing);
}
BENCHMARK(BM_FreeTypeSmooth)->Unit(benchmark::kMillisecond);

} // namespace
