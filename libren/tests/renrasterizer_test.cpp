// Rasterizers: the output contract (alpha, shape = coverage, then the colour, never folded
// together), colour conversion into the target, the CMYK convention, the pattern lookup and
// its middle-grey fallback, and the group rasterizer's intersection, coverage product and
// row conversion.
#include <libren/renrasterizer.h>

#include "ren_colour_testutil.h"

#include <rudadu/pdfdocinterp/pdfdocgraphicsstate.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace RENDOC;

namespace {

std::vector<int> Pixel(CSurface const& s, int x, int y)
{
    unsigned char const* p = s.GetRow(uint64_t(y - s.m_rect.y0)) + uint64_t(x - s.m_rect.x0) * s.m_nComponents;
    return std::vector<int>(p, p + s.m_nComponents);
}

DOC::CColor Colour(std::vector<double> const& values)
{
    DOC::CColor c;
    c.m_nCount = static_cast<int32_t>(values.size());
    for (size_t i = 0; i < values.size(); ++i)
        c.m_aComponents[i] = values[i];
    return c;
}

CRegion Rectangle(CRectI const& r)
{
    CRegion region;
    region.Allocate(r, eRegionRectangle, 0);
    return region;
}

CRegion Mask(CRectI const& r, std::vector<unsigned char> const& coverage)
{
    CRegion region;
    region.Allocate(r, eRegionMask, 0);
    std::memcpy(region.GetMask(), coverage.data(), std::min(coverage.size(), region.GetMaskSize()));
    return region;
}

// A pattern rasterizer as the pattern cache would hold one: records its colours.
class CRecordingRasterizer : public CRasterizer {
public:
    using CRasterizer::CRasterizer;
    void Rasterize(CRegion const&, CSurface&) override { ++m_nRasterized; }
    int m_nRasterized = 0;
};

class RasterizerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_doc.IsOpen());
        m_pGray = m_doc.Device(0);
        m_pRGB = m_doc.Device(1);
        m_pCMYK = m_doc.Device(2);
        ASSERT_TRUE(m_pGray && m_pRGB && m_pCMYK);
    }

    // Objects 2 to 11 are fillers; 12 is a coloured tiling pattern, 13 an uncoloured
    // pattern space over DeviceRGB.
    static std::vector<std::string> Objects()
    {
        std::vector<std::string> objects(10, "<< >>");
        objects.push_back("<< /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 1 1] /XStep 1 /YStep 1 >>");
        objects.push_back("[/Pattern /DeviceRGB]");
        return objects;
    }

    rentest::CObjects m_doc{Objects()};
    CResources m_resources;
    CResources m_patterns;
    PDF::CColorSpace* m_pGray = nullptr;
    PDF::CColorSpace* m_pRGB = nullptr;
    PDF::CColorSpace* m_pCMYK = nullptr;
};

} // namespace

// A rectangle region of 4 x 2 on an RGB target: every pixel alpha 255, shape 255, colour.
TEST_F(RasterizerTest, SolidRectangleOnRgb)
{
    CSolidColorRasterizer r(m_resources, m_pRGB, eRenderingIntentRelativeColorimetric);
    r.SetColor(m_pRGB, Colour({1.0, 0.0, 0.5}), eRenderingIntentPerceptual);
    EXPECT_EQ(r.GetRenderingIntent(), eRenderingIntentPerceptual);
    CSurface s;
    r.Rasterize(Rectangle(CRectI(3, 4, 7, 6)), s);
    EXPECT_EQ(s.m_rect, CRectI(3, 4, 7, 6));
    ASSERT_EQ(s.m_nComponents, 5u);
    EXPECT_EQ(s.m_nExtraChannels, 2u);
    EXPECT_EQ(s.m_nSecond, 0u);
    EXPECT_EQ(s.m_pColorSpace, m_pRGB);
    for (int y = 4; y < 6; ++y)
        for (int x = 3; x < 7; ++x)
            EXPECT_EQ(Pixel(s, x, y), (std::vector<int>{255, 255, 255, 0, 128}));
}

// Coverage goes into alpha and shape only; coverage 0 leaves the pixel all 0.
TEST_F(RasterizerTest, SolidMaskCoverageIsNeverFoldedIntoColour)
{
    CSolidColorRasterizer r(m_resources, m_pRGB, eRenderingIntentRelativeColorimetric);
    r.SetColor(m_pRGB, Colour({0.2, 0.4, 0.6}), eRenderingIntentRelativeColorimetric);
    CSurface s;
    r.Rasterize(Mask(CRectI(0, 0, 3, 1), {0, 128, 255}), s);
    EXPECT_EQ(Pixel(s, 0, 0), (std::vector<int>{0, 0, 0, 0, 0}));
    EXPECT_EQ(Pixel(s, 1, 0), (std::vector<int>{128, 128, 51, 102, 153}));
    EXPECT_EQ(Pixel(s, 2, 0), (std::vector<int>{255, 255, 51, 102, 153}));
}

// The colour is converted into the target; CMYK bytes are held complemented.
TEST_F(RasterizerTest, SolidColourConversionTable)
{
    struct CCase {
        char const* szName;
        PDF::CColorSpace const* pSpace;
        std::vector<double> colour;
        PDF::CColorSpace const* pTarget;
        std::vector<int> expected;
    } const cases[] = {
        {"cyan on CMYK", m_pCMYK, {1, 0, 0, 0}, m_pCMYK, {255, 255, 0, 255, 255, 255}},
        {"black on CMYK", m_pCMYK, {0, 0, 0, 1}, m_pCMYK, {255, 255, 255, 255, 255, 0}},
        {"gray on RGB", m_pGray, {0.5}, m_pRGB, {255, 255, 128, 128, 128}},
        {"RGB on gray", m_pRGB, {1, 1, 1}, m_pGray, {255, 255, 255}},
        {"gray on CMYK", m_pGray, {0}, m_pCMYK, {255, 255, 255, 255, 255, 0}},
        {"gray without target", m_pGray, {0.25}, nullptr, {255, 255, 64}},
        {"no colour yet", nullptr, {}, m_pRGB, {255, 255, 0, 0, 0}},
    };
    for (CCase const& c : cases) {
        CSolidColorRasterizer r(m_resources, c.pTarget, eRenderingIntentRelativeColorimetric);
        if (c.pSpace)
            r.SetColor(c.pSpace, Colour(c.colour), eRenderingIntentRelativeColorimetric);
        CSurface s;
        r.Rasterize(Rectangle(CRectI(0, 0, 1, 1)), s);
        EXPECT_EQ(Pixel(s, 0, 0), c.expected) << c.szName;
    }
}

TEST_F(RasterizerTest, EmptyRegionsPaintNothing)
{
    CSolidColorRasterizer r(m_resources, m_pRGB, eRenderingIntentRelativeColorimetric);
    r.SetColor(m_pRGB, Colour({1, 1, 1}), eRenderingIntentRelativeColorimetric);
    CSurface s;
    r.Rasterize(CRegion(), s);
    EXPECT_TRUE(s.m_data.empty());
    EXPECT_TRUE(s.m_rect.IsEmpty());
    CRegion empty;
    empty.Allocate(CRectI(5, 5, 5, 9), eRegionRectangle, 0);
    r.Rasterize(empty, s);
    EXPECT_TRUE(s.m_data.empty());
}

// Pattern paints: the cached rasterizer under "P<number>" is returned and re-coloured; with
// nothing cached a new solid-colour rasterizer paints middle grey; an uncoloured pattern
// paints its colour in the underlying space.
TEST_F(RasterizerTest, CreateFindsPatternsAndFallsBackToMiddleGrey)
{
    PDF::CColorSpace* pPattern = PDF::CColorSpace::Create(m_doc.get(), "Pattern");
    ASSERT_TRUE(pPattern);
    ASSERT_EQ(pPattern->GetType(), DOC::CColorSpace::ePattern);
    PDF::CObjectPtr const pObject = m_doc.Object(12);
    ASSERT_EQ(pObject->GetObjNumber(), 12);
    EXPECT_EQ(CRasterizer::GetPatternKey(pObject), "P12");
    EXPECT_EQ(CRasterizer::GetPatternKey(PDF::CObjectPtr()), "P0");

    PDFDOC::CPaint paint;
    paint.m_pColorSpace = pPattern;
    paint.m_pPattern = pObject;

    // Nothing cached: middle grey in the target, owned by the caller.
    std::unique_ptr<IRasterizer> owned;
    IRasterizer* p = CRasterizer::Create(m_resources, m_patterns, m_pRGB, paint, eRenderingIntentSaturation, owned);
    ASSERT_TRUE(p);
    EXPECT_EQ(p, owned.get());
    auto* pSolid = dynamic_cast<CSolidColorRasterizer*>(p);
    ASSERT_TRUE(pSolid);
    EXPECT_EQ(pSolid->GetColorSpace(), m_pRGB);
    EXPECT_EQ(pSolid->GetColor().m_nCount, 3);
    EXPECT_EQ(pSolid->GetColor().m_aComponents[0], 0.5);
    CSurface s;
    p->Rasterize(Rectangle(CRectI(0, 0, 1, 1)), s);
    EXPECT_EQ(Pixel(s, 0, 0), (std::vector<int>{255, 255, 128, 128, 128}));
    // ... and on a CMYK target, half ink in every component (complemented 128 too: 255 - 127).
    p = CRasterizer::Create(m_resources, m_patterns, m_pCMYK, paint, eRenderingIntentSaturation, owned);
    CSurface c;
    p->Rasterize(Rectangle(CRectI(0, 0, 1, 1)), c);
    EXPECT_EQ(Pixel(c, 0, 0), (std::vector<int>{255, 255, 127, 127, 127, 127}));

    // Something that is no rasterizer under the key: the fallback as well.
    m_patterns.AddResource("P12", new CRegion());
    p = CRasterizer::Create(m_resources, m_patterns, m_pRGB, paint, eRenderingIntentSaturation, owned);
    EXPECT_TRUE(dynamic_cast<CSolidColorRasterizer*>(p));

    // A cached rasterizer: returned, re-coloured, still the cache's.
    auto* pCached = new CRecordingRasterizer(m_resources, m_pRGB, eRenderingIntentRelativeColorimetric);
    m_patterns.AddResource("P12", pCached);
    paint.m_Color = Colour({0.25});
    p = CRasterizer::Create(m_resources, m_patterns, m_pRGB, paint, eRenderingIntentSaturation, owned);
    EXPECT_EQ(p, pCached);
    EXPECT_FALSE(owned);
    // The coloured pattern's SetColor: middle grey, intent kept.
    EXPECT_EQ(pCached->GetColorSpace(), m_pRGB);
    EXPECT_EQ(pCached->GetRenderingIntent(), eRenderingIntentRelativeColorimetric);

    // A key given by the caller (a direct pattern by its resource name).
    auto* pNamed = new CRecordingRasterizer(m_resources, m_pRGB, eRenderingIntentRelativeColorimetric);
    m_patterns.AddResource("P/Pat7", pNamed);
    paint.m_pPattern = PDF::CObjectPtr();
    p = CRasterizer::Create(m_resources, m_patterns, m_pRGB, paint, eRenderingIntentSaturation, owned, "P/Pat7");
    EXPECT_EQ(p, pNamed);

    // An uncoloured pattern: the underlying space takes the colour.
    PDF::CColorSpace* pUncoloured = m_doc.Space(13);
    ASSERT_TRUE(pUncoloured);
    ASSERT_EQ(pUncoloured->GetType(), DOC::CColorSpace::ePattern);
    paint.m_pColorSpace = pUncoloured;
    paint.m_Color = Colour({0.0, 1.0, 0.0});
    p = CRasterizer::Create(m_resources, m_patterns, m_pGray, paint, eRenderingIntentSaturation, owned);
    EXPECT_TRUE(dynamic_cast<CSolidColorRasterizer*>(p));
    CSurface g;
    p->Rasterize(Rectangle(CRectI(0, 0, 1, 1)), g);
    EXPECT_EQ(Pixel(g, 0, 0), (std::vector<int>{255, 255, 150})); // d(150 x 255)

    // A plain paint never looks into the pattern cache.
    PDFDOC::CPaint plain;
    plain.m_pColorSpace = m_pGray;
    plain.m_Color = Colour({1.0});
    p = CRasterizer::Create(m_resources, m_patterns, m_pGray, plain, eRenderingIntentSaturation, owned);
    EXPECT_EQ(p, owned.get());
    CSurface w;
    p->Rasterize(Rectangle(CRectI(0, 0, 1, 1)), w);
    EXPECT_EQ(Pixel(w, 0, 0), (std::vector<int>{255, 255, 255}));
}

TEST_F(RasterizerTest, GroupIntersectionAndCoverage)
{
    CSurface group;
    group.Allocate(CRectI(0, 0, 10, 10), m_pRGB, 2, 0);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) {
            unsigned char* p = group.GetRow(uint64_t(y)) + uint64_t(x) * 5;
            p[0] = static_cast<unsigned char>(x == 9 ? 0 : 200);
            p[1] = 250;
            p[2] = static_cast<unsigned char>(x * 10);
            p[3] = static_cast<unsigned char>(y * 10);
            p[4] = 7;
        }
    CGroupRasterizer r(m_resources, m_pRGB, eRenderingIntentRelativeColorimetric, group);
    // The pixels moved in; the given surface keeps its other fields.
    EXPECT_TRUE(group.m_data.empty());
    EXPECT_EQ(group.m_rect, CRectI(0, 0, 10, 10));
    EXPECT_EQ(r.GetGroupSurface().m_data.size(), 500u);

    CSurface s;
    r.Rasterize(Rectangle(CRectI(5, 5, 20, 20)), s);
    EXPECT_EQ(s.m_rect, CRectI(5, 5, 10, 10));
    EXPECT_EQ(Pixel(s, 6, 7), (std::vector<int>{200, 250, 60, 70, 7}));
    // Group alpha 0 stays unwritten.
    EXPECT_EQ(Pixel(s, 9, 7), (std::vector<int>{0, 0, 0, 0, 0}));

    // Coverage 128: alpha 200 -> 100, shape 250 -> 125; coverage 0 leaves the pixel.
    CSurface m;
    r.Rasterize(Mask(CRectI(2, 3, 5, 4), {128, 0, 255}), m);
    EXPECT_EQ(m.m_rect, CRectI(2, 3, 5, 4));
    EXPECT_EQ(Pixel(m, 2, 3), (std::vector<int>{100, 125, 20, 30, 7}));
    EXPECT_EQ(Pixel(m, 3, 3), (std::vector<int>{0, 0, 0, 0, 0}));
    EXPECT_EQ(Pixel(m, 4, 3), (std::vector<int>{200, 250, 40, 30, 7}));

    // Disjoint and empty regions paint nothing.
    CSurface none;
    r.Rasterize(Rectangle(CRectI(10, 0, 12, 5)), none);
    EXPECT_TRUE(none.m_data.empty());
    r.Rasterize(CRegion(), none);
    EXPECT_TRUE(none.m_data.empty());
}

// A gray group laid into an RGB parent: rows converted, alpha and shape carried and then
// multiplied by the coverage; coverage 0 ends with alpha and shape 0.
TEST_F(RasterizerTest, GroupConvertsRowsIntoTheTarget)
{
    CSurface group;
    group.Allocate(CRectI(0, 0, 3, 1), m_pGray, 2, 0);
    unsigned char const pixels[] = {255, 255, 40, 200, 100, 90, 255, 255, 250};
    std::memcpy(group.m_data.data(), pixels, sizeof pixels);
    CGroupRasterizer r(m_resources, m_pRGB, eRenderingIntentRelativeColorimetric, group);
    CSurface s;
    r.Rasterize(Mask(CRectI(0, 0, 3, 1), {0, 128, 255}), s);
    ASSERT_EQ(s.m_nComponents, 5u);
    EXPECT_EQ(s.m_pColorSpace, m_pRGB);
    EXPECT_EQ(Pixel(s, 0, 0)[0], 0);
    EXPECT_EQ(Pixel(s, 0, 0)[1], 0);
    EXPECT_EQ(Pixel(s, 1, 0), (std::vector<int>{100, 50, 90, 90, 90}));
    EXPECT_EQ(Pixel(s, 2, 0), (std::vector<int>{255, 255, 250, 250, 250}));
    CSurface full;
    r.Rasterize(Rectangle(CRectI(0, 0, 3, 1)), full);
    EXPECT_EQ(Pixel(full, 0, 0), (std::vector<int>{255, 255, 40, 40, 40}));
    EXPECT_EQ(Pixel(full, 1, 0), (std::vector<int>{200, 100, 90, 90, 90}));
}

// A broken group surface (bytes short of its rectangle) lays nothing instead of reading past.
TEST_F(RasterizerTest, GroupWithShortPixelsLaysNothing)
{
    CSurface group;
    group.Allocate(CRectI(0, 0, 4, 4), m_pGray, 2, 0);
    group.m_data.resize(5);
    CGroupRasterizer r(m_resources, m_pGray, eRenderingIntentRelativeColorimetric, group);
    CSurface s;
    r.Rasterize(Rectangle(CRectI(0, 0, 4, 4)), s);
    EXPECT_TRUE(s.m_data.empty());
}

// The last-use layer takes the group's pixels when the group covers the region's rectangle
// and needs no conversion, and holds exactly what the copying layer holds; where it cannot
// (a region inside the group, another target layout) it copies as before.
TEST_F(RasterizerTest, GroupLastUseLaysTheSameBytes)
{
    auto makeGroup = [](PDF::CColorSpace const* pSpace) {
        CSurface group;
        group.Allocate(CRectI(2, 1, 8, 5), pSpace, 2, 0);
        for (size_t i = 0; i < group.m_data.size(); ++i)
            group.m_data[i] = static_cast<unsigned char>((i * 37 + 11) % 256);
        // Some pixels of alpha 0 with colour bytes left in them.
        for (size_t i = 0; i < group.m_data.size(); i += group.m_nComponents * 3)
            group.m_data[i] = 0;
        return group;
    };
    std::vector<unsigned char> coverage(10 * 6);
    for (size_t i = 0; i < coverage.size(); ++i)
        coverage[i] = static_cast<unsigned char>(i % 4 == 0 ? 0 : (i * 53) % 256);
    struct CCase {
        char const* szName;
        PDF::CColorSpace const* pGroup;
        PDF::CColorSpace const* pTarget;
        CRegion region;
        bool bTaken;
    };
    CCase const cases[] = {
        {"rectangle over the group", m_pRGB, m_pRGB, Rectangle(CRectI(0, 0, 10, 6)), true},
        {"rectangle equal to the group", m_pRGB, m_pRGB, Rectangle(CRectI(2, 1, 8, 5)), true},
        {"mask over the group", m_pRGB, m_pRGB, Mask(CRectI(0, 0, 10, 6), coverage), true},
        {"gray mask over the group", m_pGray, m_pGray, Mask(CRectI(0, 0, 10, 6), coverage), true},
        {"rectangle inside the group", m_pRGB, m_pRGB, Rectangle(CRectI(3, 2, 6, 4)), false},
        {"gray group into RGB", m_pGray, m_pRGB, Mask(CRectI(0, 0, 10, 6), coverage), false},
    };
    for (CCase const& c : cases) {
        SCOPED_TRACE(c.szName);
        CSurface a = makeGroup(c.pGroup);
        CSurface b = makeGroup(c.pGroup);
        CGroupRasterizer copying(m_resources, c.pTarget, eRenderingIntentRelativeColorimetric, a);
        CGroupRasterizer last(m_resources, c.pTarget, eRenderingIntentRelativeColorimetric, b);
        last.SetLastUse();
        CSurface expected, laid;
        copying.Rasterize(c.region, expected);
        last.Rasterize(c.region, laid);
        EXPECT_EQ(laid.m_rect, expected.m_rect);
        EXPECT_EQ(laid.m_nComponents, expected.m_nComponents);
        EXPECT_EQ(laid.m_nStride, expected.m_nStride);
        EXPECT_EQ(laid.m_pColorSpace, expected.m_pColorSpace);
        EXPECT_EQ(laid.m_data, expected.m_data);
        EXPECT_EQ(last.GetGroupSurface().m_data.empty(), c.bTaken);
        // Once taken, a further call lays nothing.
        CSurface again;
        last.Rasterize(c.region, again);
        EXPECT_EQ(again.m_data.empty(), c.bTaken);
    }
}
