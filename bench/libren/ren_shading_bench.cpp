// Shadings and patterns rendered at 150 dpi on a US Letter page (1275 x 1650 pixels), single
// thread, through the content renderer into an isolated RGB page group, beside `pdftoppm -r
// 150` and `mutool draw -r 150` on the same file (whole processes, their start included; their
// CPU time in the counter cpu_ms):
// a 10,000-triangle free-form mesh, a 2,000-patch tensor-product mesh, a page of hatching
// tiling patterns, a page of axial and radial shadings, and two free-form meshes of Gouraud
// triangles alone: 1,000 triangles each as large as half the page, and 66,666 small ones
// (about 9 by 5 points) tiling it; a plot surface of 10,000 triangles in the form plotting
// packages write (every vertex with its flag, 24-bit coordinates, a 16-bit parameter coloured
// by a stitched colour map, painted through a shading pattern); and two Coons meshes of a
// million patches, 108 KB deflated, one of patches the size of the page and one of
// patches smaller than a pixel.
#include "pdfbench_file.h"
#include "pdfbench_launch.h"

#include <libren/pdfrenderer.h>
#include <libren/rencontentrenderer.h>
#include <libren/renregion.h>
#include <libren/renstate.h>

#include <rudadu/colour/pdfcolor.h>
#include <rudadu/document/pdfdoc.h>
#include <rudadu/document/pdfpage.h>
#include <rudadu/pdfdocinterp/pdfdocgraphicsstate.h>

#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvstream.h>
#include <duzuru/system/ruvfilestream.h>

#include <benchmark/benchmark.h>

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

class CQuietHandler : public RUV::CErrorHandler {
protected:
    void OnReport(TPDFErrorCode, va_list) override {}
    void DoReportError(RUV::CContextError*, bool& bKeep) override { bKeep = false; }
};

std::string Stream(std::string const& entries, std::string const& data)
{
    return "<< " + entries + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

std::string File(std::string const& content, std::string const& resources, std::vector<std::string> const& extra)
{
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources " + resources + " /Contents 4 0 R >>",
        Stream("", content),
    };
    objects.insert(objects.end(), extra.begin(), extra.end());
    return pdfbench::FileOf(objects);
}

void Put16(std::string& s, unsigned v)
{
    s += static_cast<char>(v >> 8);
    s += static_cast<char>(v & 255);
}

void PutPoint(std::string& s, double x, double y)
{
    Put16(s, static_cast<unsigned>(std::clamp(x / 612.0, 0.0, 1.0) * 65535));
    Put16(s, static_cast<unsigned>(std::clamp(y / 792.0, 0.0, 1.0) * 65535));
}

void PutColor(std::string& s, std::mt19937& random)
{
    for (int k = 0; k < 3; ++k)
        s += static_cast<char>(random() & 255);
}

std::string const c_sMeshEntries =
    "/ColorSpace /DeviceRGB /BitsPerCoordinate 16 /BitsPerComponent 8 /BitsPerFlag 8 /Decode [0 612 0 792 0 1 0 1 0 1]";

// 10,000 triangles: a strip of 100 columns by 50 rows of quads, two triangles each.
std::string Triangles()
{
    std::mt19937 random(7);
    std::string data;
    double const w = 612.0 / 100, h = 792.0 / 50;
    for (int j = 0; j < 50; ++j)
        for (int i = 0; i < 100; ++i) {
            double const x = i * w, y = j * h;
            for (auto [px, py] : {std::pair{x, y}, std::pair{x + w, y}, std::pair{x, y + h}}) {
                data += '\0';
                PutPoint(data, px, py);
                PutColor(data, random);
            }
            data += '\1';
            PutPoint(data, x + w, y + h);
            PutColor(data, random);
        }
    return File("/S sh", "<< /Shading << /S 5 0 R >> >>", {Stream("/ShadingType 4 " + c_sMeshEntries, data)});
}

// Triangles each spanning the page: the two halves of the page, cut along one diagonal or the
// other, in turn, every one with colours of its own.
std::string PageTriangles(int nCount)
{
    std::mt19937 random(13);
    std::string data;
    std::pair<double, double> const aCorners[4] = {{0, 0}, {612, 0}, {612, 792}, {0, 792}};
    for (int k = 0; k < nCount; ++k) {
        int const nSkip = k % 4;
        for (int i = 0; i < 4; ++i) {
            if (i == nSkip)
                continue;
            data += '\0';
            PutPoint(data, aCorners[i].first, aCorners[i].second);
            PutColor(data, random);
        }
    }
    return File("/S sh", "<< /Shading << /S 5 0 R >> >>", {Stream("/ShadingType 4 " + c_sMeshEntries, data)});
}

// Small triangles tiling the page: a grid of quads, two triangles each, the second sharing an
// edge with the first (flag 1); the last quad holds one triangle to make the count.
std::string SmallTriangles(int nCount)
{
    std::mt19937 random(17);
    std::string data;
    int const nColumns = 67;
    int const nQuads = (nCount + 1) / 2;
    int const nRows = (nQuads + nColumns - 1) / nColumns;
    double const w = 612.0 / nColumns, h = 792.0 / nRows;
    for (int q = 0, nMade = 0; q < nQuads; ++q) {
        double const x = (q % nColumns) * w, y = (q / nColumns) * h;
        for (auto [px, py] : {std::pair{x, y}, std::pair{x + w, y}, std::pair{x, y + h}}) {
            data += '\0';
            PutPoint(data, px, py);
            PutColor(data, random);
        }
        if (++nMade == nCount)
            break;
        data += '\1';
        PutPoint(data, x + w, y + h);
        PutColor(data, random);
        ++nMade;
    }
    return File("/S sh", "<< /Shading << /S 5 0 R >> >>", {Stream("/ShadingType 4 " + c_sMeshEntries, data)});
}

// 2,000 patches: 50 columns by 40 rows with wavy edges.
std::string Patches()
{
    std::mt19937 random(11);
    std::string data;
    double const w = 612.0 / 50, h = 792.0 / 40;
    for (int j = 0; j < 40; ++j)
        for (int i = 0; i < 50; ++i) {
            double const x = i * w, y = j * h;
            auto P = [&](double u, double v) {
                PutPoint(data, x + u * w + 2 * std::sin(v * 3), y + v * h + 2 * std::cos(u * 3));
            };
            data += '\0';
            // p00 p01 p02 p03 p13 p23 p33 p32 p31 p30 p20 p10, then p11 p12 p22 p21.
            double const aUV[16][2] = {{0, 0}, {0, 1 / 3.}, {0, 2 / 3.}, {0, 1},     {1 / 3., 1}, {2 / 3., 1},
                                       {1, 1}, {1, 2 / 3.}, {1, 1 / 3.}, {1, 0},     {2 / 3., 0}, {1 / 3., 0},
                                       {1 / 3., 1 / 3.},    {1 / 3., 2 / 3.},        {2 / 3., 2 / 3.},
                                       {2 / 3., 1 / 3.}};
            for (auto const& uv : aUV)
                P(uv[0], uv[1]);
            for (int k = 0; k < 4; ++k)
                PutColor(data, random);
        }
    return File("/S sh", "<< /Shading << /S 5 0 R >> >>", {Stream("/ShadingType 7 " + c_sMeshEntries, data)});
}

// The form of a plot surface's mesh: each triangle three vertices of flag 0, 24-bit
// coordinates over [-16384, 16384], a 16-bit parameter over [0, 1000] coloured by a stitched
// map of seven pieces, the mesh placed on the page by its pattern's matrix. A grid of 71 by
// 71 quads over the page, two triangles each (10,082), t a smooth function of the place.
std::string Surface()
{
    std::string data;
    int const n = 71;
    auto Put24 = [&](double v) {
        auto const u = static_cast<uint32_t>(std::clamp((v + 16384.0) / 32768.0, 0.0, 1.0) * 16777215.0);
        data += static_cast<char>(u >> 16);
        data += static_cast<char>((u >> 8) & 255);
        data += static_cast<char>(u & 255);
    };
    auto Vertex = [&](int i, int j) {
        double const x = 612.0 * i / n, y = 792.0 * j / n;
        data += '\0';
        Put24(x);
        Put24(y);
        double const t = 500 + 480 * std::sin(x / 97.0) * std::cos(y / 131.0);
        Put16(data, static_cast<unsigned>(std::clamp(t / 1000.0, 0.0, 1.0) * 65535));
    };
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            Vertex(i, j), Vertex(i + 1, j), Vertex(i, j + 1);
            Vertex(i + 1, j), Vertex(i + 1, j + 1), Vertex(i, j + 1);
        }
    std::string pieces, bounds, encode;
    double const aColours[8][3] = {{0, 0, 0.5}, {0, 0, 1}, {0, 0.5, 1}, {0, 1, 1},
                                   {0.5, 1, 0.5}, {1, 1, 0}, {1, 0.5, 0}, {1, 0, 0}};
    char sz[200];
    for (int k = 0; k < 7; ++k) {
        std::snprintf(sz, sizeof sz, "<< /FunctionType 2 /Domain [0 1000] /C0 [%g %g %g] /C1 [%g %g %g] /N 1 >> ",
                      aColours[k][0], aColours[k][1], aColours[k][2], aColours[k + 1][0], aColours[k + 1][1],
                      aColours[k + 1][2]);
        pieces += sz;
        if (k > 0)
            bounds += std::to_string(1000.0 * k / 7) + " ";
        encode += "0 1000 ";
    }
    std::string const shading =
        Stream("/ShadingType 4 /ColorSpace /DeviceRGB /BitsPerCoordinate 24 /BitsPerComponent 16 /BitsPerFlag 8 "
               "/Decode [-16384 16384 -16384 16384 0 1000] /Function << /FunctionType 3 /Domain [0 1000] /Functions [" +
                   pieces + "] /Bounds [" + bounds + "] /Encode [" + encode + "] >>",
               data);
    return File("/Pattern cs /P scn 0 0 612 792 re f", "<< /Pattern << /P 5 0 R >> >>",
                {"<< /PatternType 2 /Shading 6 0 R /Matrix [1 0 0 1 0 0] >>", shading});
}

// A million Coons patches, each the same, 8-bit coordinates, deflated to 108 KB: the patch
// covers the page (bPage) or lies within one pixel.
std::string Coons(bool bPage)
{
    std::string patch;
    patch += '\0';
    auto Put8 = [&](double v, double dMax) { patch += static_cast<char>(std::clamp(v / dMax, 0.0, 1.0) * 255); };
    double const x0 = bPage ? 0 : 300.1, y0 = bPage ? 0 : 400.1, w = bPage ? 612 : 0.3, h = bPage ? 792 : 0.3;
    double const aUV[12][2] = {{0, 0}, {0, 1 / 3.}, {0, 2 / 3.}, {0, 1}, {1 / 3., 1}, {2 / 3., 1},
                               {1, 1}, {1, 2 / 3.}, {1, 1 / 3.}, {1, 0}, {2 / 3., 0}, {1 / 3., 0}};
    for (auto const& uv : aUV) {
        Put8(x0 + uv[0] * w + (bPage ? 20 * std::sin(uv[1] * 3) : 0), 612);
        Put8(y0 + uv[1] * h, 792);
    }
    for (int k = 0; k < 4; ++k)
        for (int c = 0; c < 3; ++c)
            patch += static_cast<char>((k * 70 + c * 90) & 255);
    std::string raw;
    raw.reserve(patch.size() * 1000000);
    for (int i = 0; i < 1000000; ++i)
        raw += patch;
    uLongf nOut = compressBound(static_cast<uLong>(raw.size()));
    std::string packed(nOut, '\0');
    compress2(reinterpret_cast<Bytef*>(packed.data()), &nOut, reinterpret_cast<Bytef const*>(raw.data()),
              static_cast<uLong>(raw.size()), 9);
    packed.resize(nOut);
    return File("/S sh", "<< /Shading << /S 5 0 R >> >>",
                {Stream("/ShadingType 6 /ColorSpace /DeviceRGB /BitsPerCoordinate 8 /BitsPerComponent 8 "
                        "/BitsPerFlag 8 /Decode [0 612 0 792 0 1 0 1 0 1] /Filter /FlateDecode",
                        packed)});
}

// Hatching: four tiling patterns (lines at 0, 45 and 90 degrees and a cross hatch, one of them
// uncoloured) over twelve shapes.
std::string Hatching()
{
    std::string content;
    char const* const aNames[] = {"/H0 scn", "/H1 scn", "/H2 scn", "0.8 0.1 0.1 /H3 scn"};
    for (int k = 0; k < 12; ++k) {
        int const i = k % 3, j = k / 3;
        content += std::string(k % 4 == 3 ? "/CSP cs " : "/Pattern cs ") + aNames[k % 4] + " " +
                   std::to_string(30 + i * 190) + " " + std::to_string(30 + j * 190) + " 170 170 re f\n";
    }
    auto Pattern = [](int nPaint, char const* szMatrix, char const* szCell) {
        return Stream(std::string("/PatternType 1 /PaintType ") + std::to_string(nPaint) +
                          " /TilingType 1 /BBox [0 0 8 8] /XStep 8 /YStep 8 /Resources << >> /Matrix [" + szMatrix + "]",
                      szCell);
    };
    return File(content,
                "<< /Pattern << /H0 5 0 R /H1 6 0 R /H2 7 0 R /H3 8 0 R >> /ColorSpace << /CSP [/Pattern /DeviceRGB] >> >>",
                {Pattern(1, "1 0 0 1 0 0", "0 0 0.6 RG 1 w 0 4 m 8 4 l S"),
                 Pattern(1, "0.7071 0.7071 -0.7071 0.7071 0 0", "0.1 0.5 0.1 RG 1 w 0 4 m 8 4 l S"),
                 Pattern(1, "0 1 -1 0 0 0", "0 0 0 RG 0.5 w 0 4 m 8 4 l S 4 0 m 4 8 l S"),
                 Pattern(2, "1 0 0 1 0 0", "1 w 0 0 m 8 8 l S 0 8 m 8 0 l S")});
}

std::string Smooth()
{
    std::string const f = "<< /FunctionType 2 /Domain [0 1] /C0 [0.9 0.2 0.1] /C1 [0.1 0.3 0.9] /N 1 >>";
    return File("q 0 0 612 396 re W n /A sh Q q 0 396 612 396 re W n /R sh Q",
                "<< /Shading << /A 5 0 R /R 6 0 R >> >>",
                {"<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 612 396] /Extend [true true] /Function " + f +
                     " >>",
                 "<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [306 594 10 330 600 300] /Extend [true true] "
                 "/Function " +
                     f + " >>"});
}

char const* const c_aNames[] = {"triangles-10000",       "patches-2000",  "hatching",
                                "axial-radial",          "page-triangles-1000",
                                "small-triangles-66666", "surface-10000", "coons-page-1000000",
                                "coons-tiny-1000000"};
int const c_nFixtures = 9;

std::string const& Fixture(int n)
{
    static std::vector<std::string> const s_files = [] {
        std::vector<std::string> files;
        std::string const folder = "/tmp/ren_shading_bench";
        std::system(("mkdir -p " + folder).c_str());
        std::string const aData[] = {Triangles(),          Patches(), Hatching(), Smooth(), PageTriangles(1000),
                                     SmallTriangles(66666), Surface(), Coons(true), Coons(false)};
        for (int i = 0; i < c_nFixtures; ++i) {
            files.push_back(folder + "/" + c_aNames[i] + ".pdf");
            std::ofstream(files.back(), std::ios::binary) << aData[i];
        }
        return files;
    }();
    return s_files[size_t(n)];
}

void Ours(benchmark::State& state)
{
    int const n = static_cast<int>(state.range(0));
    CQuietHandler handler;
    PDF::CDocument document(&handler);
    PDF::CByteStreamPtr pInput(new RUV::CFileStream(Fixture(n).c_str(), RUV::CFileStream::eRead));
    if (!document.Open(pInput.get(), PDF::CTextString(), false)) {
        state.SkipWithError("cannot open the fixture");
        return;
    }
    PDF::CColorSpace const* const pRGB = document.CreateColorSpace(DOC::CColorSpace::eDeviceRGB);
    int const W = 1275, H = 1650;
    for (auto _ : state) {
        RENDOC::CRendererParams params;
        RENDOC::CPDFRenderer renderer(params, &document);
        PDF::CPage page = document.GetPage(1);
        RENDOC::CPDFPageRenderer pageRenderer(&renderer, page);
        RENDOC::CGraphicsState gs;
        gs.m_ctm = RUV::CTransformMatrix(W / 612.0, 0, 0, H / 792.0, 0, 0);
        gs.UpdatePixelRadius();
        gs.m_clip.Allocate(RENDOC::CRectI(0, 0, W, H), RENDOC::eRegionRectangle, 0);
        PDF::CByteStreamPtr const pContent = page.GetContent();
        RENDOC::CGroup group(true, false, &pageRenderer, nullptr, pRGB, page.GetResources(), pContent.get());
        PDFDOC::CGraphicsState const fresh(&document);
        group.RenderContent(&fresh, gs, RENDOC::CRectI(0, 0, W, H));
        benchmark::DoNotOptimize(group.GetSurface().m_data.data());
    }
    state.SetLabel(c_aNames[n]);
}

void Peer(benchmark::State& state, bool bMutool)
{
    int const n = static_cast<int>(state.range(0));
    std::string const& file = Fixture(n);
    std::vector<std::string> args =
        bMutool ? std::vector<std::string>{"mutool", "draw", "-q", "-r", "150", "-o", "/tmp/ren_shading_bench/m.ppm",
                                           file, "1"}
                : std::vector<std::string>{"pdftoppm", "-r", "150", "-singlefile", file, "/tmp/ren_shading_bench/p"};
    double totalCpu = 0;
    for (auto _ : state) {
        double seconds = 0;
        double cpu = 0;
        long rss = 0;
        if (!pdfbench::Spawn(args, &seconds, &rss, &cpu)) {
            state.SkipWithError("peer failed");
            return;
        }
        state.SetIterationTime(seconds);
        state.counters["maxrss_kB"] = double(rss);
        totalCpu += cpu;
    }
    // The child's CPU time (user and system) per run, to set beside ours on a loaded machine.
    state.counters["cpu_ms"] = benchmark::Counter(1000.0 * totalCpu, benchmark::Counter::kAvgIterations);
    state.SetLabel(c_aNames[n]);
}

void Pdftoppm(benchmark::State& state)
{
    Peer(state, false);
}

void Mutool(benchmark::State& state)
{
    Peer(state, true);
}

} // namespace

BENCHMARK(Ours)->DenseRange(0, c_nFixtures - 1)->Unit(benchmark::kMillisecond);
BENCHMARK(Pdftoppm)->DenseRange(0, c_nFixtures - 1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(Mutool)->DenseRange(0, c_nFixtures - 1)->UseManualTime()->Unit(benchmark::kMillisecond);

