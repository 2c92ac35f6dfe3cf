// Anti-aliased scan conversion: RENDOC::CAntialiasScanlineConverter beside FreeType's smooth
// rasterizer (FT_Outline_Render with FT_RASTER_FLAG_AA) on the same line outlines, each with
// a clip (bitmap) of its own pixel box, both clearing their coverage each time.
// - BM_RenAntialias / BM_FreeTypeSmooth: 2,000 DejaVuSans glyphs at 24 px.
// - *Glyphs100k: 100,000 glyphs of six DejaVu faces at 11, 16, 21, 29 and 42 px.
// - *Pages: the filled and stroked paths of 50 pages of pgfmanual.pdf at 150 dpi, read from
//   `mutool trace` (the 50 of pages 1 to 300 with the most paths). Fills go through our fill
//   processor, strokes (width, caps, joins, miter limit, dashes) through our stroke
//   processor; the resulting polygons, rounded to 1/64 pixel, are the outlines of both.
// Glyph curves are flattened once, to about a tenth of a pixel. Each set's coverage checksum
// is printed as a label, so a change of the converter can be checked to leave every region
// as it was; the counters give the peak cell count and cell storage (stored cells and the
// sort's buffer, or a small box's per-pixel sums) of one conversion.
#include <libren/renpolygons.h>
#include <libren/renregion.h>
#include <libren/renscanlineconverter.h>
#include <libren/renstate.h>
#include <libren/renvertexprocessor.h>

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

constexpr int c_nGlyphs = 2000;
constexpr int c_nPixels = 24;
constexpr char const* c_pFontDir = "/usr/share/fonts/truetype/dejavu/";
constexpr char const* c_pFont = "DejaVuSans.ttf";
constexpr int c_nManyGlyphs = 100000;
constexpr int c_aManySizes[] = {11, 16, 21, 29, 42};
constexpr char const* c_apManyFonts[] = {"DejaVuSans.ttf",     "DejaVuSans-Bold.ttf",  "DejaVuSerif.ttf",
                                         "DejaVuSerif-Bold.ttf", "DejaVuSansMono.ttf", "DejaVuSansMono-Bold.ttf"};
constexpr char const* c_pManual = "/usr/share/doc/texlive-doc/generic/pgf/pgfmanual.pdf";
constexpr int c_nTracedPages = 300;
constexpr int c_nPages = 50;
// Path coordinates are in points, so Pages scales them by 150 / 72, about 2.083 pixels per point.
constexpr double c_dDpi = 150.0;

// One outline in both forms: contours of 26.6 points (y up, the clip's bottom left corner at
// 0, 0) and our polygons (1/256 pixel, y down) with the clip in device pixels.
struct COutline {
    std::vector<FT_Vector> points;
    // Index of each contour's last point, inclusive, as FT_Outline wants it: two triangles give 2
    // and 5.
    std::vector<short> ends;
    // One tag per point. Curves are already flattened, so all points are marked as lying on the
    // outline.
    std::vector<char> tags;
    RENDOC::CPolygons polygons{false};
    // Glyph clips start at 0, 0. Clips of page paths keep their position on the page, and so do
    // the polygons, while the FreeType points are relative to the clip; code that compares the two
    // has to add x0 and y0.
    RENDOC::CRectI clip;
    bool bEvenOdd = false;
    int Width() const { return int(clip.Width()); }
    int Height() const { return int(clip.Height()); }
};

// A non-empty error makes both RunOurs and RunFreeType skip the benchmark, whatever outlines were
// collected before it was set.
struct COutlineSet {
    std::vector<COutline> outlines;
    std::string error;
    int nRectangles = 0; // single rectangles (our converter's shortcut)
    int nSkipped = 0;    // outlines FreeType cannot take (more than 32,767 points)
};

// Receives FT_Outline_Decompose's callbacks and writes line points into vectors owned by the
// caller, which must outlive it. The callbacks are static because FreeType takes plain function
// pointers; the object itself arrives as user. FreeType does not pass a segment's starting point,
// so last remembers it.
struct CFlattener {
    std::vector<FT_Vector>* points;
    std::vector<short>* ends;
    FT_Vector last{};

    void Line(FT_Vector const& p)
    {
        points->push_back(p);
        last = p;
    }
    // A contour's end is known when the next one begins, so each move records the end of the
    // contour before it. The last contour gets no such call; AddGlyphs adds its end after
    // decomposing.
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
    static int ConicTo(FT_Vector const* c, FT_Vector const* to, void* user)
    {
        auto* self = static_cast<CFlattener*>(user);
        // A copy and not a reference: Line overwrites last with every point, while the whole curve
        // has to be computed from the original start.
        FT_Vector const p0 = self->last;
        // The length of the control polygon, in 1/64 pixel, is never less than the curve's. With
        // 256, or 4 pixels, Pieces takes the root of 4 * 2.5, about 3.16, and rounds it up to 4
        // segments.
        double const len = std::hypot(c->x - p0.x, c->y - p0.y) + std::hypot(to->x - c->x, to->y - c->y);
        int const n = Pieces(len);
        // Starts at 1 because the start point is already in the list. At i = n, u is 0 and the
        // point is exactly the curve's end, so no gap opens to the next segment.
        for (int i = 1; i <= n; ++i) {
            double const t = double(i) / n, u = 1 - t;
            FT_Vector q;
            q.x = FT_Pos(std::lround(u * u * p0.x + 2 * u * t * c->x + t * t * to->x));
            q.y = FT_Pos(std::lround(u * u * p0.y + 2 * u * t * c->y + t * t * to->y));
            self->Line(q);
        }
        return 0;
    }
    // The same scheme as ConicTo with three control legs and the cubic weights; here too the start
    // point is copied before Line changes it.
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

FT_Library Library()
{
    // One library for the whole process, shared by the glyph loading and the rendering. A failed
    // start is kept as null, which AddGlyphs reports as a font that does not open.
    static FT_Library s_library = [] {
        FT_Library library = nullptr;
        return FT_Init_FreeType(&library) == 0 ? library : nullptr;
    }();
    return s_library;
}

// Appends the outline glyphs of one face at one size, up to nMax in the set; false when the
// font does not open.
bool AddGlyphs(std::string const& font, int nPixels, size_t nMax, COutlineSet& set)
{
    FT_Face face = nullptr;
    if (!Library() || FT_New_Face(Library(), font.c_str(), 0, &face) != 0)
        return false;
    FT_Set_Pixel_Sizes(face, 0, FT_UInt(nPixels));
    FT_Outline_Funcs funcs{};
    funcs.move_to = &CFlattener::Move;
    funcs.line_to = &CFlattener::LineTo;
    funcs.conic_to = &CFlattener::ConicTo;
    funcs.cubic_to = &CFlattener::CubicTo;
    for (FT_Long gi = 0; gi < face->num_glyphs && set.outlines.size() < nMax; ++gi) {
        // Without hinting the outline is the scaled design shape, and NO_BITMAP prevents an
        // embedded bitmap from being loaded in its place. Glyphs that fail to load are passed over
        // and do not count towards nMax.
        if (FT_Load_Glyph(face, FT_UInt(gi), FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0)
            continue;
        FT_Outline& o = face->glyph->outline;
        // Glyphs without contours, such as the space, would give an empty clip and nothing to
        // convert.
        if (face->glyph->format != FT_GLYPH_FORMAT_OUTLINE || o.n_contours == 0 || o.n_points < 3)
            continue;
        COutline g;
        CFlattener fl{&g.points, &g.ends};
        if (FT_Outline_Decompose(&o, &funcs, &fl) != 0 || g.points.empty())
            continue;
        // Adds the end of the last contour, which CFlattener::Move could not record.
        g.ends.push_back(short(g.points.size() - 1));
        // The ends are stored as short and may have wrapped for a very long outline. Such a glyph
        // is dropped here, before its ends are used.
        if (g.points.size() > 32000)
            continue;
        FT_Pos xMin = g.points[0].x, xMax = xMin, yMin = g.points[0].y, yMax = yMin;
        for (auto const& p : g.points) {
            xMin = std::min(xMin, p.x);
            xMax = std::max(xMax, p.x);
            yMin = std::min(yMin, p.y);
            yMax = std::max(yMax, p.y);
        }
        // Clears the low six bits, which rounds down to a whole pixel for negative values too: -10
        // becomes -64. Shifting by whole pixels keeps the glyph's position within the pixel, and
        // so its coverage values.
        FT_Pos const x0 = xMin & ~FT_Pos(63), y0 = yMin & ~FT_Pos(63);
        for (auto& p : g.points) {
            p.x -= x0;
            p.y -= y0;
        }
        // Rounds the far edge up to a whole pixel. With x0 = -64 and xMax = 700 this is (764 + 63)
        // >> 6 = 12 pixels.
        int const width = int((xMax - x0 + 63) >> 6);
        int const height = int((yMax - y0 + 63) >> 6);
        // A box without area, such as an outline whose points all share one whole-pixel x, has no
        // pixels to compare.
        if (width <= 0 || height <= 0)
            continue;
        g.clip = RENDOC::CRectI(0, 0, width, height);
        g.tags.assign(g.points.size(), FT_CURVE_TAG_ON);
        // Ours: 1/256 pixel, y down from the box's top.
        RENDOC::CPolygonWriter w(g.polygons);
        size_t first = 0;
        // The ends are inclusive, so the inner loop runs up to and including end and the next
        // contour starts one point later.
        for (short end : g.ends) {
            for (size_t k = first; k <= size_t(end); ++k) {
                // The factor 4 turns 1/64 into 1/256 pixel, and subtracting from the height turns
                // y downwards. In a box 10 pixels high, y = 0 becomes 640 * 4 = 2560, its bottom
                // edge.
                RENDOC::CPointI const q{int32_t(g.points[k].x * 4),
                                        int32_t((int64_t(height) * 64 - g.points[k].y) * 4)};
                if (k == first)
                    w.MoveTo(q);
                else
                    w.LineTo(q);
            }
            w.Close();
            first = size_t(end) + 1;
        }
        set.outlines.push_back(std::move(g));
    }
    FT_Done_Face(face);
    return true;
}

// The static is filled on the first call, so the two benchmarks of this size work on the very same
// outlines. The call is evaluated before RunOurs or RunFreeType starts, which keeps the loading
// out of the timed loop.
COutlineSet const& Glyphs()
{
    static COutlineSet const s = [] {
        COutlineSet set;
        if (!AddGlyphs(std::string(c_pFontDir) + c_pFont, c_nPixels, c_nGlyphs, set))
            set.error = std::string("no font ") + c_pFontDir + c_pFont + " (fonts-dejavu-core)";
        else if (set.outlines.size() < size_t(c_nGlyphs))
            set.error = "fewer outline glyphs than asked";
        return set;
    }();
    return s;
}

COutlineSet const& ManyGlyphs()
{
    static COutlineSet const s = [] {
        COutlineSet set;
        set.outlines.reserve(c_nManyGlyphs);
        // The limit applies to the whole set, so the faces and sizes are used in this order until
        // it is reached and the last ones may add nothing. AddGlyphs still opens each font first,
        // so a missing one is an error even then.
        for (int nPixels : c_aManySizes)
            for (char const* pFont : c_apManyFonts)
                if (!AddGlyphs(std::string(c_pFontDir) + pFont, nPixels, c_nManyGlyphs, set)) {
                    set.error = std::string("no font ") + c_pFontDir + pFont + " (fonts-dejavu-core)";
                    return set;
                }
        if (set.outlines.size() < size_t(c_nManyGlyphs))
            set.error = "fewer outline glyphs than asked";
        return set;
    }();
    return s;
}

// ---------------------------------------------------------------------------------------
// The paths of `mutool trace`: one element a line, path steps as child elements.

// The value of attribute name in an element's line, or empty.
std::string Attribute(std::string const& line, char const* name)
{
    // The leading space and the closing =" make the match exact: looking for x finds neither
    // x1="3" nor the end of a longer name such as max="3".
    std::string const key = std::string(" ") + name + "=\"";
    size_t const at = line.find(key);
    if (at == std::string::npos)
        return {};
    size_t const from = at + key.size();
    size_t const to = line.find('"', from);
    // A value without its closing quote counts as missing.
    return to == std::string::npos ? std::string() : line.substr(from, to - from);
}

// A missing attribute reads as 0, because strtod yields 0 for an empty string. Callers cannot tell
// it from a real 0.
double Number(std::string const& line, char const* name)
{
    return std::strtod(Attribute(line, name).c_str(), nullptr);
}

// Reads numbers separated by white space and stops at the first text that is not one: "0 0 612
// 792" gives four values, "3,4" gives just 3.
std::vector<double> Numbers(std::string const& text)
{
    std::vector<double> out;
    char const* p = text.c_str();
    for (;;) {
        char* end = nullptr;
        double const d = std::strtod(p, &end);
        // strtod leaves end at p when it read nothing, which covers both the end of the text and
        // stray characters; without this test the loop would not end.
        if (end == p)
            break;
        out.push_back(d);
        p = end;
    }
    return out;
}

// One painted path with its coordinates as traced; ctm still has to be applied. The shape is
// filled in for strokes alone.
struct CTracedPath {
    bool bStroke = false;
    bool bEvenOdd = false;
    RUV::CTransformMatrix ctm;
    DOC::CStrokeShape shape;
    RUV::CPath path;
};

struct CTracedPage {
    double dWidth = 0, dHeight = 0; // the media box, points
    std::vector<CTracedPath> paths;
};

// True when the line's first element is tag.
bool Is(std::string const& line, char const* tag)
{
    // Indentation is skipped. Callers add a space to the tag where a longer element name could
    // start the same way.
    size_t const at = line.find_first_not_of(' ');
    return at != std::string::npos && line.compare(at, std::strlen(tag), tag) == 0;
}

// Reads the trace line by line. A page element opens a page, a fill or stroke element opens a path
// in it, and the path steps that follow go to the open path until its closing element. The result
// is false when the command cannot be started or ends with an error, even if pages were read by
// then.
bool ReadTrace(std::string const& command, std::vector<CTracedPage>& pages)
{
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return false;
    // getline allocates this buffer and enlarges it as needed, so it is reused for all lines and
    // freed once after the loop.
    char* buffer = nullptr;
    size_t capacity = 0;
    // Points into the last page's vector of paths. Adding a path or a page can move those
    // elements, so the pointer is set anew or cleared at both places. Null means no path is open,
    // and path steps are then ignored.
    CTracedPath* pPath = nullptr;
    std::string line;
    while (getline(&buffer, &capacity, pipe) > 0) {
        line.assign(buffer);
        if (Is(line, "<page ")) {
            pages.emplace_back();
            std::vector<double> const box = Numbers(Attribute(line, "mediabox"));
            // Without four numbers the page keeps a size of 0, which gives an empty pixel
            // rectangle in Pages.
            if (box.size() == 4) {
                pages.back().dWidth = box[2] - box[0];
                pages.back().dHeight = box[3] - box[1];
            }
            pPath = nullptr;
        } else if (!pages.empty() && (Is(line, "<fill_path ") || Is(line, "<stroke_path "))) {
            pages.back().paths.emplace_back();
            pPath = &pages.back().paths.back();
            pPath->bStroke = Is(line, "<stroke_path ");
            // Any other winding value, or none, means the non-zero rule.
            pPath->bEvenOdd = Attribute(line, "winding") == "eofill";
            std::vector<double> const m = Numbers(Attribute(line, "transform"));
            if (m.size() == 6)
                pPath->ctm = RUV::CTransformMatrix(m[0], m[1], m[2], m[3], m[4], m[5]);
            if (pPath->bStroke) {
                DOC::CStrokeShape& s = pPath->shape;
                s.m_dLineWidth = Number(line, "linewidth");
                s.m_dMiterLimit = Number(line, "miterlimit");
                s.m_iLineCap = std::atoi(Attribute(line, "linecap").c_str()); // start cap of "start,dash,end"
                s.m_iLineJoin = std::atoi(Attribute(line, "linejoin").c_str());
                for (double d : Numbers(Attribute(line, "dash")))
                    s.m_DashArray.push_back(d);
                s.m_dDashPhase = Number(line, "dash_phase");
            }
        } else if (pPath && Is(line, "<moveto ")) {
            pPath->path.MoveTo(Number(line, "x"), Number(line, "y"));
        } else if (pPath && Is(line, "<lineto ")) {
            pPath->path.LineTo(Number(line, "x"), Number(line, "y"));
        } else if (pPath && Is(line, "<curveto ")) {
            pPath->path.Bezier3To(Number(line, "x1"), Number(line, "y1"), Number(line, "x2"), Number(line, "y2"),
                                  Number(line, "x3"), Number(line, "y3"));
        } else if (pPath && Is(line, "<closepath")) {
            pPath->path.CloseSubPath();
        } else if (Is(line, "</fill_path") || Is(line, "</stroke_path")) {
            pPath = nullptr;
        }
    }
    std::free(buffer);
    // pclose returns the command's exit status, so a trace that breaks off with an error is
    // rejected as a whole.
    return pclose(pipe) == 0;
}

// Polygons as one outline of both forms, points rounded to 1/64 pixel (half up), clipped to
// the page's pixels; false when nothing of it lies on the page or FreeType cannot take it.
bool MakeOutline(RENDOC::CPolygons const& polygons, RENDOC::CRectI const& page, bool bEvenOdd, COutline& out,
                 COutlineSet& set)
{
    std::vector<int32_t> const& counts = polygons.GetCounts();
    std::vector<RENDOC::CPointI> const& points = polygons.GetPoints();
    if (counts.empty())
        return false;
    // FT_Outline counts points and contours in shorts. An outline too large for it is left out for
    // both converters, so that they always work on the same set.
    if (points.size() > 32767 || counts.size() > 32767) {
        ++set.nSkipped;
        return false;
    }
    // Goes from 1/256 to 1/64 pixel by adding half a step and shifting: 5 gives 7 >> 2 = 1, 6
    // gives 2, and -2 gives 0. The box and the points must use the same rounding, or a point could
    // fall outside its own box.
    auto round64 = [](int32_t v) { return int64_t(v + 2) >> 2; };
    int64_t minX = round64(points[0].x), maxX = minX, minY = round64(points[0].y), maxY = minY;
    for (auto const& p : points) {
        minX = std::min(minX, round64(p.x));
        maxX = std::max(maxX, round64(p.x));
        minY = std::min(minY, round64(p.y));
        maxY = std::max(maxY, round64(p.y));
    }
    // The near edges are rounded down and the far edges up to whole pixels: minX = -10 gives -1,
    // maxX = 130 gives 193 >> 6 = 3.
    RENDOC::CRectI box(int32_t(minX >> 6), int32_t(minY >> 6), int32_t((maxX + 63) >> 6), int32_t((maxY + 63) >> 6));
    // Just the clip is cut to the page. The points are kept as they are, so an outline may reach
    // beyond its clip and both converters have to cut it off.
    out.clip.Intersect(box, page);
    if (out.clip.IsEmpty())
        return false;
    out.bEvenOdd = bEvenOdd;
    out.polygons = RENDOC::CPolygons(true);
    RENDOC::CPolygonWriter w(out.polygons);
    size_t first = 0;
    for (int32_t n : counts) {
        for (size_t k = first; k < first + size_t(n); ++k) {
            int64_t const x = round64(points[k].x), y = round64(points[k].y);
            // Moves the points to the clip's bottom left corner and turns y upwards. With y1 = 20,
            // a y of 1216 (19 pixels down the page) becomes 1280 - 1216 = 64, one pixel above the
            // bottom.
            out.points.push_back(
                FT_Vector{FT_Pos(x - int64_t(out.clip.x0) * 64), FT_Pos(int64_t(out.clip.y1) * 64 - y)});
            // Built from the rounded values and not from the original points, so both converters
            // get the same geometry. The polygon stays in page coordinates, unlike the point
            // above.
            RENDOC::CPointI const q{int32_t(x * 4), int32_t(y * 4)};
            if (k == first)
                w.MoveTo(q);
            else
                w.LineTo(q);
        }
        w.Close();
        // Fits a short because the number of points was limited above.
        out.ends.push_back(short(out.points.size() - 1));
        first += size_t(n);
    }
    out.tags.assign(out.points.size(), FT_CURVE_TAG_ON);
    RENDOC::CRectI r;
    // Just counts the outlines that are a single rectangle; the rectangle itself is not used.
    set.nRectangles += out.polygons.GetRectangle(r) ? 1 : 0;
    return true;
}

COutlineSet const& Pages()
{
    static COutlineSet const s = [] {
        COutlineSet set;
        std::vector<CTracedPage> pages;
        std::string const command =
            std::string("mutool trace '") + c_pManual + "' 1-" + std::to_string(c_nTracedPages) + " 2>/dev/null";
        // At least 50 pages are needed, as the selection below cuts the order to exactly that
        // many.
        if (!ReadTrace(command, pages) || pages.size() < size_t(c_nPages)) {
            set.error = std::string("mutool trace of ") + c_pManual + " failed (mupdf-tools, texlive-pictures-doc)";
            return set;
        }
        // The pages with the most paths, in page order.
        std::vector<size_t> order(pages.size());
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        // Sorts indexes so that the pages themselves stay where they are. The stable sort lets the
        // earlier page win among equal path counts, which keeps the selection, and with it the
        // checksum, the same from run to run.
        std::stable_sort(order.begin(), order.end(),
                         [&](size_t a, size_t b) { return pages[a].paths.size() > pages[b].paths.size(); });
        order.resize(c_nPages);
        std::sort(order.begin(), order.end());
        double const scale = c_dDpi / 72.0;
        for (size_t iPage : order) {
            CTracedPage const& page = pages[iPage];
            // Rounded up so that a partly covered last row or column belongs to the page: 612
            // points are exactly 1275 pixels, 595 points give 1239.6 and so 1240.
            RENDOC::CRectI const rect(0, 0, int32_t(std::ceil(page.dWidth * scale)),
                                      int32_t(std::ceil(page.dHeight * scale)));
            for (CTracedPath const& p : page.paths) {
                RENDOC::CGraphicsState state;
                // The order of the two transforms matters, as a scale and a matrix with a
                // translation do not commute.
                state.ConcatenateTransform(RUV::CTransformMatrix(scale, 0, 0, scale, 0, 0));
                state.ConcatenateTransform(p.ctm);
                RENDOC::CPolygons polygons;
                if (p.bStroke) {
                    RENDOC::CStrokePathProcessor stroke;
                    stroke.SetParameters(state, p.shape, 1.0);
                    stroke.Process(p.path, polygons);
                } else {
                    RENDOC::CFillPathProcessor fill;
                    fill.SetParameters(state, 1.0, true);
                    fill.Process(p.path, polygons);
                }
                COutline o;
                // The outline of a stroke can overlap itself, for example where segments join.
                // Even-odd would leave holes there, so strokes go in with the non-zero rule
                // whatever the path says.
                if (MakeOutline(polygons, rect, !p.bStroke && p.bEvenOdd, o, set))
                    set.outlines.push_back(std::move(o));
            }
        }
        if (set.outlines.empty())
            set.error = "no paths on the traced pages";
        return set;
    }();
    return s;
}

// ---------------------------------------------------------------------------------------

// FNV-1a over every glyph's region: type, rectangle and mask bytes.
uint64_t Checksum(uint64_t h, RENDOC::CRegion const& r)
{
    // The hash is handed in and returned, so that one value runs through all the regions of a set.
    // It therefore depends on the order of the outlines as well as on their content.
    auto mix = [&h](void const* p, size_t n) {
        auto const* b = static_cast<unsigned char const*>(p);
        for (size_t i = 0; i < n; ++i)
            h = (h ^ b[i]) * 1099511628211ull;
    };
    // The values are copied into an array of fixed-width integers first, so no padding bytes enter
    // the hash. For a region with a mask size of 0 they are all that is hashed.
    int32_t const head[5] = {int32_t(r.GetType()), r.GetRect().x0, r.GetRect().y0, r.GetRect().x1, r.GetRect().y1};
    mix(head, sizeof head);
    mix(r.GetMask(), r.GetMaskSize());
    return h;
}

// Goes over the set twice: once untimed, for the checksum and the peak figures, then in the
// benchmark loop with the conversion alone. Extra queries belong in the first pass, where they do
// not affect the time.
void RunOurs(benchmark::State& state, COutlineSet const& set)
{
    if (!set.error.empty()) {
        state.SkipWithError(set.error.c_str());
        return;
    }
    // One converter per fill rule, set up once, so the timed loop never has to change parameters.
    // Both, and the region, are reused from outline to outline.
    RENDOC::CAntialiasScanlineConverter nonZero, evenOdd;
    nonZero.SetParameters(ePDFFillNonZero);
    evenOdd.SetParameters(ePDFFillEvenOdd);
    RENDOC::CRegion region;
    uint64_t sum = 14695981039346656037ull;
    size_t peakCells = 0, peakBytes = 0;
    double peakPerRow = 0;
    for (COutline const& o : set.outlines) {
        RENDOC::CAntialiasScanlineConverter& conv = o.bEvenOdd ? evenOdd : nonZero;
        conv.Convert(o.polygons, o.clip, region);
        sum = Checksum(sum, region);
        // The counts belong to the converter's last conversion and must be read before it converts
        // the next outline.
        peakCells = std::max(peakCells, conv.GetLastCellCount());
        peakBytes = std::max(peakBytes, conv.GetLastCellBytes());
        // The height is never 0 here, because AddGlyphs and MakeOutline reject outlines with an
        // empty clip.
        peakPerRow = std::max(peakPerRow, double(conv.GetLastCellCount()) / double(o.Height()));
    }
    for (auto _ : state) {
        for (COutline const& o : set.outlines) {
            (o.bEvenOdd ? evenOdd : nonZero).Convert(o.polygons, o.clip, region);
            // Keeps the compiler from treating the conversion's result as unused.
            benchmark::DoNotOptimize(region.GetMask());
        }
    }
    // An item is one outline, so the reported rate is outlines per second.
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(set.outlines.size()));
    state.counters["outlines"] = double(set.outlines.size());
    state.counters["rectangles"] = double(set.nRectangles);
    state.counters["peak_cells"] = double(peakCells);
    state.counters["peak_cell_bytes"] = double(peakBytes);
    state.counters["peak_cells_per_clip_row"] = peakPerRow;
    char label[64];
    std::snprintf(label, sizeof label, "regions %016llx", static_cast<unsigned long long>(sum));
    state.SetLabel(label);
}

// The render lambda draws one outline with FreeType. It serves an untimed pass, which checks that
// every outline renders and compares it with our converter, and then the timed loop.
void RunFreeType(benchmark::State& state, COutlineSet const& set)
{
    if (!set.error.empty()) {
        state.SkipWithError(set.error.c_str());
        return;
    }
    std::vector<unsigned char> buffer;
    int64_t maxDiff = 0, differing = 0;
    RENDOC::CAntialiasScanlineConverter nonZero, evenOdd;
    nonZero.SetParameters(ePDFFillNonZero);
    evenOdd.SetParameters(ePDFFillEvenOdd);
    RENDOC::CRegion region;
    auto render = [&](COutline const& g) {
        size_t const n = size_t(g.Width()) * size_t(g.Height());
        // The buffer grows to the largest clip and never shrinks. Its unused rest may hold old
        // pixels, but the bitmap set up below covers just the first n bytes.
        if (buffer.size() < n)
            buffer.resize(n);
        // Part of the measured work on purpose, and needed: the buffer still holds the coverage of
        // the outline before.
        std::memset(buffer.data(), 0, n);
        FT_Outline o{};
        o.n_contours = short(g.ends.size());
        o.n_points = short(g.points.size());
        // FT_Outline has non-const pointers, so the casts let it borrow the arrays of the shared
        // set without a copy. Nothing may change them through this outline, as the other
        // benchmarks use the same data.
        o.points = const_cast<FT_Vector*>(g.points.data());
        o.tags = const_cast<char*>(g.tags.data());
        o.contours = const_cast<short*>(g.ends.data());
        o.flags = g.bEvenOdd ? FT_OUTLINE_EVEN_ODD_FILL : FT_OUTLINE_NONE;
        FT_Bitmap bm{};
        bm.rows = unsigned(g.Height());
        bm.width = unsigned(g.Width());
        bm.pitch = g.Width(); // row 0 the top, as ours
        bm.buffer = buffer.data();
        bm.num_grays = 256;
        bm.pixel_mode = FT_PIXEL_MODE_GRAY;
        FT_Raster_Params params{};
        params.target = &bm;
        params.flags = FT_RASTER_FLAG_AA;
        return FT_Outline_Render(Library(), &o, &params);
    };
    // How far the two lie apart (not judged: FreeType rounds its areas its own way, and our
    // single rectangles cover whole pixels).
    for (COutline const& g : set.outlines) {
        // A failure is caught here, which is why the timed loop does not look at the result.
        if (render(g) != 0) {
            state.SkipWithError("FT_Outline_Render failed");
            return;
        }
        (g.bEvenOdd ? evenOdd : nonZero).Convert(g.polygons, g.clip, region);
        for (int y = 0; y < g.Height(); ++y)
            for (int x = 0; x < g.Width(); ++x) {
                // FreeType's bitmap starts at the clip's corner, while GetCoverage takes device
                // pixels, so the clip's origin is added on one side only. The casts to int come
                // before the subtraction, which may be negative.
                int64_t const d = std::abs(int(buffer[size_t(y) * size_t(g.Width()) + size_t(x)]) -
                                           int(region.GetCoverage(g.clip.x0 + x, g.clip.y0 + y)));
                maxDiff = std::max(maxDiff, d);
                // A difference of one level out of 255 is let through: 1 is not counted, 2 is.
                differing += d > 1;
            }
    }
    for (auto _ : state) {
        for (COutline const& g : set.outlines) {
            render(g);
            benchmark::DoNotOptimize(buffer.data());
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(set.outlines.size()));
    state.counters["max_diff_vs_ours"] = double(maxDiff);
    state.counters["pixels_off_by_more_than_1"] = double(differing);
}

// The benchmarks come in pairs that take the same set, so their times can be compared directly.
// Whichever of a pair runs first builds the set.
void BM_RenAntialias(benchmark::State& state)
{
    RunOurs(state, Glyphs());
}
BENCHMARK(BM_RenAntialias)->Unit(benchmark::kMillisecond);

void BM_FreeTypeSmooth(benchmark::State& state)
{
    RunFreeType(state, Glyphs());
}
BENCHMARK(BM_FreeTypeSmooth)->Unit(benchmark::kMillisecond);

void BM_RenAntialiasGlyphs100k(benchmark::State& state)
{
    RunOurs(state, ManyGlyphs());
}
BENCHMARK(BM_RenAntialiasGlyphs100k)->Unit(benchmark::kMillisecond);

void BM_FreeTypeSmoothGlyphs100k(benchmark::State& state)
{
    RunFreeType(state, ManyGlyphs());
}
BENCHMARK(BM_FreeTypeSmoothGlyphs100k)->Unit(benchmark::kMillisecond);

// The first use of Pages runs mutool over 300 pages and builds the outlines, which delays the
// start of this benchmark but is not in its time.
void BM_RenAntialiasPages(benchmark::State& state)
{
    RunOurs(state, Pages());
}
BENCHMARK(BM_RenAntialiasPages)->Unit(benchmark::kMillisecond);

void BM_FreeTypeSmoothPages(benchmark::State& state)
{
    RunFreeType(state, Pages());
}
BENCHMARK(BM_FreeTypeSmoothPages)->Unit(benchmark::kMillisecond);

} // namespace
