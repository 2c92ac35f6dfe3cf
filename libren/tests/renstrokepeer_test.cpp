// Strokes against mutool and pdftoppm: the same paths (caps, joins, miter limits, dashes,
// curves, hairlines, a 72x matrix) written as PDF pages, rendered by both peers at 150 dpi
// in gray and by our stroke processor with anti-aliased scan conversion; per path, our
// image is as close to each peer (ImageMagick's PSNR) as the peers are to each other, less
// 1 dB. Zero-length dashes are left out: they are drawn one device pixel long here, where
// both peers draw round dots.
#include <libren/renpolygons.h>
#include <libren/renregion.h>
#include <libren/renscanlineconverter.h>
#include <libren/renstate.h>
#include <libren/renvertexprocessor.h>

#include "vorlex_test_tools.h"

#include "ren_colour_testutil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

using namespace RENDOC;

namespace {

constexpr int kWidthPt = 144;
constexpr int kHeightPt = 108;
constexpr double kScale = 150.0 / 72.0;
constexpr int kWidthPx = 300;
constexpr int kHeightPx = 225;

// One path in both forms: PDF operators and our path with its stroke shape.
struct CCase {
    std::string name;
    std::string graphics; // w J j M d and cm operators before the path
    std::string path;     // m l c h operators
    RUV::CTransformMatrix cm;
    DOC::CStrokeShape shape;
    // How far below the peers' agreement our PSNR against pdftoppm may fall (1 dB unless
    // noted at the case).
    double dPopplerMargin = 1.0;
};

// The path operators read back into a path (m, l, c, h only).
RUV::CPath ParsePath(std::string const& ops)
{
    RUV::CPath path;
    std::istringstream in(ops);
    std::vector<double> args;
    std::string token;
    while (in >> token) {
        if (token == "m") {
            path.MoveTo(args[0], args[1]);
        } else if (token == "l") {
            path.LineTo(args[0], args[1]);
        } else if (token == "c") {
            path.Bezier3To(args[0], args[1], args[2], args[3], args[4], args[5]);
        } else if (token == "h") {
            path.CloseSubPath();
        } else {
            args.push_back(std::stod(token));
            continue;
        }
        args.clear();
    }
    return path;
}

std::string MakePdf(std::string const& content)
{
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(kWidthPt) + " " + std::to_string(kHeightPt) +
            "] /Contents 4 0 R >>",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
    };
    return rentest::MakePdf(objects, "%PDF-1.7\n");
}

// Our rendering as a binary PGM, black paint on white, rows from the top.
std::string Render(CCase const& c)
{
    CGraphicsState state;
    state.ConcatenateTransform(RUV::CTransformMatrix(kScale, 0, 0, kScale, 0, 0));
    state.ConcatenateTransform(c.cm);
    CStrokePathProcessor stroke;
    stroke.SetParameters(state, c.shape, 1.0);
    CPolygons polygons;
    stroke.Process(ParsePath(c.path), polygons);
    CAntialiasScanlineConverter converter;
    converter.SetParameters(ePDFFillNonZero);
    CRegion region;
    converter.Convert(polygons, CRectI(0, 0, kWidthPx, kHeightPx), region);
    std::string pgm = "P5\n" + std::to_string(kWidthPx) + " " + std::to_string(kHeightPx) + "\n255\n";
    for (int row = 0; row < kHeightPx; ++row)
        for (int x = 0; x < kWidthPx; ++x)
            pgm += static_cast<char>(255 - region.GetCoverage(x, kHeightPx - 1 - row));
    return pgm;
}

// ImageMagick's PSNR of two images; 99 for identical ones.
double Psnr(std::string const& a, std::string const& b)
{
    std::string const text =
        vorlex_test::RunCommand("compare -metric PSNR " + vorlex_test::ShellQuote(a) + " " + vorlex_test::ShellQuote(b) +
                                " null: 2>&1");
    if (text.find("inf") != std::string::npos)
        return 99.0;
    return std::atof(text.c_str());
}

DOC::CStrokeShape Shape(double dWidth, int iCap, int iJoin, double dMiter, std::vector<double> dashes = {},
                        double dPhase = 0)
{
    DOC::CStrokeShape shape;
    shape.m_dLineWidth = dWidth;
    shape.m_iLineCap = iCap;
    shape.m_iLineJoin = iJoin;
    shape.m_dMiterLimit = dMiter;
    for (double d : dashes)
        shape.m_DashArray.push_back(d);
    shape.m_dDashPhase = dPhase;
    return shape;
}

std::string Graphics(DOC::CStrokeShape const& s, std::string const& cm = "")
{
    std::ostringstream out;
    out << cm << " " << s.m_dLineWidth << " w " << s.m_iLineCap << " J " << s.m_iLineJoin << " j " << s.m_dMiterLimit
        << " M [";
    for (int i = 0; i < s.m_DashArray.size(); ++i)
        out << s.m_DashArray[i] << " ";
    out << "] " << s.m_dDashPhase << " d";
    return out.str();
}

std::vector<CCase> Cases()
{
    std::vector<CCase> cases;
    auto add = [&](std::string name, DOC::CStrokeShape shape, std::string path, RUV::CTransformMatrix cm = {},
                   std::string cmText = "") {
        cases.push_back({std::move(name), Graphics(shape, cmText), std::move(path), cm, shape, 1.0});
    };
    std::string const zigzag = "20 20 m 50 80 l 80 25 l 110 85 l 125 40 l";
    add("butt caps", Shape(12, 0, 0, 10), "20 30 m 120 30 l 20 60 m 120 80 l");
    add("round caps", Shape(12, 1, 0, 10), "20 30 m 120 30 l 20 60 m 120 80 l");
    // pdftoppm places the long slanted edge of a round-capped line up to a quarter pixel
    // off where mutool and its own butt-capped case put it (36.1 dB against 39.1).
    cases.back().dPopplerMargin = 3.5;
    add("square caps", Shape(12, 2, 0, 10), "20 30 m 120 30 l 20 60 m 120 80 l");
    add("miter joins", Shape(8, 0, 0, 10), zigzag);
    add("round joins", Shape(8, 1, 1, 10), zigzag);
    add("bevel joins", Shape(8, 0, 2, 10), zigzag);
    add("miter limit 1.5", Shape(6, 0, 0, 1.5), "20 20 m 70 90 l 120 20 l 20 50 m 120 55 l 20 60 l");
    add("closed triangle", Shape(5, 0, 0, 10), "30 20 m 120 30 l 60 90 l h");
    add("dashed curve", Shape(3, 0, 0, 10, {6, 3}, 2), "15 20 m 40 120 90 -20 130 80 c");
    add("dashed rectangle", Shape(4, 2, 0, 10, {12, 5}, 3), "25 25 m 115 25 l 115 85 l 25 85 l h");
    add("curves", Shape(4, 1, 1, 10), "10 50 m 30 100 60 0 80 50 c 100 100 130 10 135 90 c");
    add("hairlines", Shape(0, 0, 0, 10), "10 10 m 130 95 l 10 50 m 130 50 l 70 5 m 70 100 l");
    add("72x circle", Shape(0.05, 0, 0, 10),
        "0.6 0 m 0.6 0.3314 0.3314 0.6 0 0.6 c -0.3314 0.6 -0.6 0.3314 -0.6 0 c -0.6 -0.3314 -0.3314 -0.6 0 -0.6 c "
        "0.3314 -0.6 0.6 -0.3314 0.6 0 c h",
        RUV::CTransformMatrix(72, 0, 0, 72, 72, 54), "72 0 0 72 72 54 cm");
    add("72x dashes", Shape(0.04, 1, 1, 10, {0.1, 0.06}),
        "-0.8 -0.5 m 0.8 -0.5 l -0.8 0.5 m 0 0.9 0.4 -0.9 0.8 0.5 c", RUV::CTransformMatrix(72, 0, 0, 72, 72, 54),
        "72 0 0 72 72 54 cm");
    return cases;
}

} // namespace

TEST(RenStrokePeers, AgainstMutoolAndPdftoppm)
{
    for (char const* szTool : {"mutool", "pdftoppm", "compare"})
        if (!vorlex_test::HaveTool(szTool))
            GTEST_SKIP() << szTool << " missing (mupdf-tools, poppler-utils, imagemagick)";
    std::string const folder = vorlex_test::NewScratchFolder("ren-strokes");
    int nCase = 0;
    for (auto const& c : Cases()) {
        std::string const base = folder + "/case" + std::to_string(++nCase);
        vorlex_test::WriteFile(base + ".pdf", MakePdf("q 0 G " + c.graphics + " " + c.path + " S Q"));
        vorlex_test::WriteFile(base + "-ours.pgm", Render(c));
        int nStatus = 0;
        vorlex_test::RunCommand("mutool draw -q -r 150 -A 8 -c gray -o " + vorlex_test::ShellQuote(base + "-mupdf.pgm") +
                                    " " + vorlex_test::ShellQuote(base + ".pdf") + " 2>/dev/null",
                                &nStatus);
        ASSERT_EQ(nStatus, 0) << c.name;
        vorlex_test::RunCommand("pdftoppm -r 150 -gray -singlefile " + vorlex_test::ShellQuote(base + ".pdf") + " " +
                                    vorlex_test::ShellQuote(base + "-poppler") + " 2>/dev/null",
                                &nStatus);
        ASSERT_EQ(nStatus, 0) << c.name;
        double const dPeers = Psnr(base + "-mupdf.pgm", base + "-poppler.pgm");
        double const dMupdf = Psnr(base + "-ours.pgm", base + "-mupdf.pgm");
        double const dPoppler = Psnr(base + "-ours.pgm", base + "-poppler.pgm");
        std::printf("%-18s ours/mutool %6.2f dB  ours/pdftoppm %6.2f dB  mutool/pdftoppm %6.2f dB\n", c.name.c_str(),
                    dMupdf, dPoppler, dPeers);
        EXPECT_GE(dMupdf, dPeers - 1.0) << c.name;
        EXPECT_GE(dPoppler, dPeers - c.dPopplerMargin) << c.name;
    }
}
