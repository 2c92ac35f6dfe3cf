// Shadings and tiling patterns in detail: the mesh data reader on the byte examples, the
// axial and radial parameters and table entries, the Gouraud vertex order and weights, tensor
// grids, the table of f(t) = t, and tiling patterns on small pages rendered at 72 dpi (one
// pixel a point): cached and re-interpreted cells, overlapping cells, uncoloured cells in two
// colours, self-referencing and mutually referencing patterns, zero and tiny steps.
#include "ren_page_testfile.h"

#include <libren/renrasterizer.h>
#include <libren/renrasterizer_pattern.h>
#include <libren/renrasterizer_shading.h>
#include <libren/renstreams_shading.h>

#include <rudadu/colour/pdffunction.h>

#include <duzuru/core/ruvstream.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace RENDOC;

namespace {

using rentest::At;
using rentest::CRgb;
using rentest::PagePdf;
using rentest::Stream;

// Each call writes a file of its own, since the static counter goes up before the name is built:
// the first is ren-shading-1.pdf, the next ren-shading-2.pdf. A test can therefore keep several
// documents open, or render two and compare them, without one replacing the other.
std::string WritePdf(std::string const& bytes)
{
    static int s_nFile = 0;
    std::string const path = vorlex_test::ScratchPath("ren-shading-" + std::to_string(++s_nFile) + ".pdf");
    vorlex_test::WriteFile(path, bytes);
    return path;
}

rentest::CImage Render(std::string const& bytes)
{
    return rentest::RenderFile(WritePdf(bytes));
}

// A document whose objects the tests read directly.
class CObjects {
public:
    // The page has no content and empty resources, so the document serves only to hold the extra
    // objects. They are numbered from 5 in the order given: extra[0] is object 5, extra[3] is
    // object 8. The tests count on this both in calls of Object and in references such as 5 0 R
    // inside the PDF text.
    explicit CObjects(std::vector<std::string> const& extra) : m_driver(WritePdf(PagePdf("", "<< >>", extra))) {}
    PDF::CDocument* Document() { return m_driver.GetDocument(); }
    // Generation 0 is passed for every lookup, so an object written with another generation would
    // not be asked for here.
    PDF::CObjectPtr Object(int n) { return Document()->GetFile()->GetObject(n, 0); }
    PDF::CColorSpace const* Space(int i) { return Document()->CreateColorSpace(i); }

    // Public because the test of the overlapping cell takes the driver itself to reach the
    // document and its page.
    rentest::CPageDriver m_driver;
};

// Builds binary data one char at a time, so zero bytes stay in the string where a C string literal
// would end at the first of them. Values from 128 to 255 keep their bit pattern through the cast:
// 0xFF is stored as the byte FF even where char is signed.
std::string Bytes(std::initializer_list<int> values)
{
    std::string s;
    for (int v : values)
        s += static_cast<char>(v);
    return s;
}

// The reader is created over the raw pointer to the decoded data, while pData, filled here for the
// caller, holds the reference to it. The tests declare pData before the reader, so it is destroyed
// after it. The result comes from new and has to be taken over by a CObjectPtr. bFlags says
// whether the mesh type has an edge flag before its vertices, which type 5 has not.
CShadingStream* MakeStream(CObjects& objects, int n, PDF::CColorSpace const* pSpace, bool bFlags,
                           PDF::CByteStreamPtr& pData)
{
    PDF::CObjectPtr const pShading = objects.Object(n);
    pData = pShading->GetDecodedStream();
    return new CShadingStream(pData.get(), pShading, pSpace, bFlags);
}

} // namespace

// ---------------------------------------------------------------------------------------
// The mesh data reader

TEST(RenShadingStream, ByteExamples)
{
    // These become objects 5 to 8, one for each block below. Object 5 holds exactly one vertex:
    // one flag byte, two coordinates of two bytes and three components of one byte, eight bytes in
    // all.
    CObjects objects({Stream("/ShadingType 4 /BitsPerFlag 8 /BitsPerCoordinate 16 /BitsPerComponent 8 "
                             "/Decode [0 100 0 100 0 1 0 1 0 1]",
                             Bytes({0x00, 0xFF, 0xFF, 0x00, 0x00, 0x80, 0x00, 0xFF})),
                      Stream("/ShadingType 4 /BitsPerFlag 8 /BitsPerCoordinate 8 /BitsPerComponent 4 "
                             "/Decode [0 255 0 255 0 15 0 15 0 15]",
                             Bytes({0xAB, 0xC0, 0x07, 0x09})),
                      Stream("/ShadingType 4 /BitsPerFlag 8 /BitsPerCoordinate 12 /BitsPerComponent 12 "
                             "/Decode [0 4095 0 4095 0 4095]",
                             Bytes({0xAB, 0xCD, 0xEF, 0x12, 0x30})),
                      Stream("/ShadingType 4 /BitsPerFlag 8 /BitsPerCoordinate 16 /BitsPerComponent 8 "
                             "/Decode [0 1 0 1 0 1]",
                             Bytes({0x00, 0x12}))});
    PDF::CColorSpace const* const pRGB = objects.Space(DOC::CColorSpace::eDeviceRGB);
    PDF::CColorSpace const* const pGray = objects.Space(DOC::CColorSpace::eDeviceGray);
    {
        PDF::CByteStreamPtr pData;
        RUV::CObjectPtr<CShadingStream> const p(MakeStream(objects, 5, pRGB, true, pData));
        ASSERT_TRUE(p->IsValid());
        // The order of the reads is the order of the data: flag, point, colour. The reader only
        // moves forward, so a call left out or swapped would shift every value after it.
        EXPECT_EQ(p->ReadFlag(), 0);
        RUV::CPoint point;
        EXPECT_EQ(p->ReadPoint(point), 0);
        // The raw value FF FF is scaled over the first Decode pair: 65535 / 65535 * 100 + 0 = 100.
        // The second coordinate is 00 00 and gives the lower bound 0.
        EXPECT_DOUBLE_EQ(point.x, 100);
        EXPECT_DOUBLE_EQ(point.y, 0);
        PDF::CColor color;
        EXPECT_EQ(p->ReadColor(color), 0);
        EXPECT_EQ(color.m_nCount, 3);
        // The byte 80 is 128, and the divisor is 255, the largest 8-bit value, not 256; hence FF
        // below gives exactly 1.
        EXPECT_DOUBLE_EQ(color.m_aComponents[0], 128 / 255.0);
        EXPECT_DOUBLE_EQ(color.m_aComponents[1], 0);
        EXPECT_DOUBLE_EQ(color.m_aComponents[2], 1);
        EXPECT_EQ(p->ReadFlag(), -1) << "end of data";
    }
    {
        // Four-bit components share bytes; the next whole-byte read drops the rest.
        PDF::CByteStreamPtr pData;
        // The bytes are AB C0 07 09. A, B and C are taken as 10, 11 and 12, which leaves the low
        // half of C0 unread. The 8-bit read then starts at 07; had it gone on from the middle of
        // C0 it would have given 0.
        RUV::CObjectPtr<CShadingStream> const p(MakeStream(objects, 6, pRGB, true, pData));
        EXPECT_EQ(p->ReadInteger(4), 10u);
        EXPECT_EQ(p->ReadInteger(4), 11u);
        EXPECT_EQ(p->ReadInteger(4), 12u);
        EXPECT_EQ(p->ReadInteger(8), 7u);
        EXPECT_EQ(p->ReadInteger(8), 9u);
        // Past the last byte ReadInteger answers with c_nEnd, where ReadFlag, ReadPoint and
        // ReadColor answer with -1.
        EXPECT_EQ(p->ReadInteger(8), CShadingStream::c_nEnd);
    }
    {
        // Twelve bits, most significant first across bytes.
        PDF::CByteStreamPtr pData;
        // The bytes AB CD EF 12 30 split into ABC, DEF and 123 with four bits left over. Decode
        // runs from 0 to 4095, the 12-bit maximum, so each raw value comes out unchanged and can
        // be compared directly.
        RUV::CObjectPtr<CShadingStream> const p(MakeStream(objects, 7, pGray, true, pData));
        ASSERT_TRUE(p->IsValid()) << "12-bit coordinates are read";
        RUV::CPoint point;
        // No ReadFlag comes first, even though the reader was made with flags: this data starts
        // with the coordinates, and a flag read would eat the byte AB.
        EXPECT_EQ(p->ReadPoint(point), 0);
        EXPECT_DOUBLE_EQ(point.x, 0xABC);
        EXPECT_DOUBLE_EQ(point.y, 0xDEF);
        PDF::CColor color;
        EXPECT_EQ(p->ReadColor(color), 0);
        EXPECT_DOUBLE_EQ(color.m_aComponents[0], 0x123);
        // Only four bits remain, fewer than the twelve of a component, so the colour fails as a
        // whole instead of being filled up with zeros.
        EXPECT_EQ(p->ReadColor(color), -1);
    }
    {
        // The data ends inside a 16-bit coordinate.
        PDF::CByteStreamPtr pData;
        RUV::CObjectPtr<CShadingStream> const p(MakeStream(objects, 8, pGray, true, pData));
        // The flag takes the first of the two bytes. The 12 that is left is half a coordinate,
        // which makes the point fail below although some data was still there.
        EXPECT_EQ(p->ReadFlag(), 0);
        RUV::CPoint point;
        EXPECT_EQ(p->ReadPoint(point), -1);
    }
}

// With a Function a vertex's colour is the function of its t; a mesh that interpolates t
// asks for t itself, one component over the first Decode pair of the colours.
TEST(RenShadingStream, ParameterOfFunctionMeshes)
{
    // One vertex: flag 0, the point bytes 10 and 20, and a single 16-bit component 8000. The space
    // is RGB, yet there is only one component, because with a Function the stream carries t and
    // the Function makes the three colour values.
    CObjects objects({Stream("/ShadingType 4 /BitsPerFlag 8 /BitsPerCoordinate 8 /BitsPerComponent 16 "
                             "/Decode [0 255 0 255 0.5 2.5] "
                             "/Function << /FunctionType 2 /Domain [0 4] /C0 [0 0 0] /C1 [1 0.5 0.25] /N 1 >>",
                             Bytes({0x00, 0x10, 0x20, 0x80, 0x00}))});
    PDF::CColorSpace const* const pRGB = objects.Space(DOC::CColorSpace::eDeviceRGB);
    // The same bytes are read in both modes, with a new reader each time, since a reader cannot go
    // back to the start of the vertex.
    for (bool bParametric : {false, true}) {
        SCOPED_TRACE(bParametric);
        PDF::CByteStreamPtr pData;
        RUV::CObjectPtr<CShadingStream> const p(MakeStream(objects, 5, pRGB, true, pData));
        ASSERT_TRUE(p->IsValid());
        // The mode is set before the colour is read, because it decides whether ReadColor applies
        // the Function or hands back t. The amount of data taken is the same in both modes, as the
        // last check of the loop shows.
        p->SetParametric(bParametric);
        EXPECT_TRUE(p->IsParametric() == bParametric);
        // The limits of t come from the third Decode pair, [0.5 2.5], and not from the Function's
        // Domain [0 4]. They are the same whether or not the reader is parametric.
        EXPECT_DOUBLE_EQ(p->GetParameterLow(), 0.5);
        EXPECT_DOUBLE_EQ(p->GetParameterHigh(), 2.5);
        EXPECT_EQ(p->ReadFlag(), 0);
        RUV::CPoint point;
        EXPECT_EQ(p->ReadPoint(point), 0);
        PDF::CColor color;
        EXPECT_EQ(p->ReadColor(color), 0);
        // 8000 is 32768, so t = 32768 * 2 / 65535 + 0.5, about 1.50002: the width of the Decode
        // pair is 2 and its lower bound 0.5.
        double const t = 0x8000 * 2.0 / 65535.0 + 0.5;
        if (bParametric) {
            EXPECT_EQ(color.m_nCount, 1);
            EXPECT_DOUBLE_EQ(color.m_aComponents[0], t);
        } else {
            EXPECT_EQ(color.m_nCount, 3);
            // With N = 1 and C0 = 0 the Function is t times C1, here about 0.75. The second
            // component is the one compared because it stays below 1, while the first would come
            // to about 1.5.
            EXPECT_DOUBLE_EQ(color.m_aComponents[1], t * 0.5);
        }
        EXPECT_EQ(p->ReadColor(color), -1);
    }
}

// A 32-bit coordinate of all ones is the largest coordinate, not the end of the data: the
// piece it belongs to is read and painted; only data that runs out ends the mesh.
TEST(RenShadingStream, LargestThirtyTwoBitCoordinateIsAValue)
{
    // As a raw value this is 4294967295, the largest a 32-bit coordinate can hold. It decodes to
    // the upper bound of its pair, so x becomes 20 and y becomes 10.
    std::string const ones = Bytes({0xFF, 0xFF, 0xFF, 0xFF});
    std::string const zeros = Bytes({0, 0, 0, 0});
    // Three vertices of flag 0: (0, 0), (max, 0), (0, max), gray 0 (black).
    std::string const data = Bytes({0}) + zeros + zeros + Bytes({0}) + Bytes({0}) + ones + zeros + Bytes({0}) +
                             Bytes({0}) + zeros + ones + Bytes({0});
    // Each vertex takes ten bytes: one for the flag, four for each coordinate and one for the
    // gray. The three vertices fill the 30 bytes exactly, so the flag read after the third one
    // must report the end.
    std::string const entries = "/ShadingType 4 /ColorSpace /DeviceGray /BitsPerFlag 8 /BitsPerCoordinate 32 "
                                "/BitsPerComponent 8 /Decode [0 20 0 10 0 1]";
    CObjects objects({Stream(entries, data)});
    PDF::CColorSpace const* const pGray = objects.Space(DOC::CColorSpace::eDeviceGray);
    PDF::CByteStreamPtr pData;
    RUV::CObjectPtr<CShadingStream> const p(MakeStream(objects, 5, pGray, true, pData));
    ASSERT_TRUE(p->IsValid());
    RUV::CPoint point;
    PDF::CColor color;
    EXPECT_EQ(p->ReadFlag(), 0);
    EXPECT_EQ(p->ReadPoint(point), 0);
    EXPECT_EQ(p->ReadColor(color), 0);
    EXPECT_EQ(p->ReadFlag(), 0);
    // The return value alone tells a value from the end here. A reader that judged by the raw
    // number would stop at this vertex and lose the whole triangle.
    EXPECT_EQ(p->ReadPoint(point), 0) << "all ones is a coordinate";
    EXPECT_DOUBLE_EQ(point.x, 20);
    EXPECT_DOUBLE_EQ(point.y, 0);
    EXPECT_EQ(p->ReadColor(color), 0);
    EXPECT_EQ(p->ReadFlag(), 0);
    EXPECT_EQ(p->ReadPoint(point), 0);
    EXPECT_DOUBLE_EQ(point.y, 10);
    EXPECT_EQ(p->ReadColor(color), 0);
    EXPECT_EQ(p->ReadFlag(), -1) << "the data ends";
    EXPECT_EQ(p->ReadPoint(point), -1);
    // The triangle over the page's lower left half is painted.
    auto const page = Render(PagePdf("/S sh", "<< /Shading << /S 5 0 R >> >>", {Stream(entries, data)}));
    EXPECT_EQ(At(page, 2, 8), (CRgb{0, 0, 0}));
}

// Validity is decided from the dictionary entries before anything is read, so the three data bytes
// of each stream do not matter. The accepted cases have flags of 8 bits or no flags at all; widths
// of 4 and 40 bits for coordinates and 0 for components are refused.
TEST(RenShadingStream, ValidityAndMaxima)
{
    struct {
        char const* szEntries;
        // When false the reader is made for a mesh without flags, and BitsPerFlag has no say: the
        // width 2 passes in the third case. When true a missing BitsPerFlag makes the reader
        // invalid, as the sixth case shows.
        bool bFlags;
        bool bValid;
    } const aCases[] = {
        {"/BitsPerFlag 8 /BitsPerCoordinate 32 /BitsPerComponent 16", true, true},
        {"/BitsPerFlag 4 /BitsPerCoordinate 16 /BitsPerComponent 8", true, false},
        {"/BitsPerFlag 2 /BitsPerCoordinate 16 /BitsPerComponent 8", false, true},
        {"/BitsPerFlag 8 /BitsPerCoordinate 4 /BitsPerComponent 8", true, false},
        {"/BitsPerFlag 8 /BitsPerCoordinate 16 /BitsPerComponent 0", true, false},
        {"/BitsPerCoordinate 16 /BitsPerComponent 8", true, false},
        {"/BitsPerFlag 8 /BitsPerCoordinate 40 /BitsPerComponent 8", true, false},
    };
    std::vector<std::string> extra;
    // The streams are added in the order of the cases, so case i is object 5 + i.
    for (auto const& c : aCases)
        extra.push_back(Stream(std::string("/ShadingType 4 ") + c.szEntries, "xyz"));
    CObjects objects(extra);
    PDF::CColorSpace const* const pRGB = objects.Space(DOC::CColorSpace::eDeviceRGB);
    for (size_t i = 0; i < std::size(aCases); ++i) {
        SCOPED_TRACE(aCases[i].szEntries);
        PDF::CByteStreamPtr pData;
        RUV::CObjectPtr<CShadingStream> const p(MakeStream(objects, 5 + int(i), pRGB, aCases[i].bFlags, pData));
        EXPECT_EQ(p->IsValid(), aCases[i].bValid);
    }
    PDF::CByteStreamPtr pData;
    RUV::CObjectPtr<CShadingStream> const p(MakeStream(objects, 5, pRGB, true, pData));
    // The maxima follow from the widths of case 0: 32 bits give 2^32 - 1 and 16 bits give 2^16 -
    // 1. Coordinates and components are divided by these when they are scaled into their Decode
    // ranges.
    EXPECT_EQ(p->GetCoordinateMaximum(), 4294967295.0);
    EXPECT_EQ(p->GetComponentMaximum(), 65535.0);
    // This is the object that was valid above with an RGB space, so the missing space alone makes
    // the reader invalid. pData now refers to this reader's data, and p is not read again.
    RUV::CObjectPtr<CShadingStream> const pNone(MakeStream(objects, 5, nullptr, true, pData));
    EXPECT_FALSE(pNone->IsValid()) << "no colour space";
}

// ---------------------------------------------------------------------------------------
// Axial and radial parameters, Gouraud order and weights

TEST(RenShadingRasterizers, AxialAndRadialEntries)
{
    CObjects objects({});
    PDF::CColorSpace const* const pGray = objects.Space(DOC::CColorSpace::eDeviceGray);
    CResources cache;
    // Entry k of the table holds k, so a byte that comes back from GetColor or ColorAt is the
    // index of the entry that was picked.
    std::vector<unsigned char> table(256);
    for (int k = 0; k < 256; ++k)
        table[size_t(k)] = static_cast<unsigned char>(k);
    // The axis runs from (0, 0) to (100, 0). The arguments after it set t from 0 to 1, extend the
    // start and leave the end without extension.
    double const aAxis[4] = {0, 0, 100, 0};
    // Each rasterizer is given a copy filled again from table just before, so the result does not
    // depend on what an earlier constructor left in it.
    std::vector<unsigned char> copy = table;
    CShadingType2Rasterizer axial(cache, pGray, eRenderingIntentRelativeColorimetric, RUV::CTransformMatrix(),
                                  RUV::CRect(), pGray, PDF::CColor(), aAxis, 0, 1, true, false, copy);
    // The point is projected onto the axis: (50 * 100 + 7 * 0) / 100^2 = 0.5. Its distance from
    // the axis, 7, plays no part.
    EXPECT_DOUBLE_EQ(axial.GetParameter(50, 7), 0.5);
    // 0.5 * 255 = 127.5, which rounds up to entry 128.
    EXPECT_EQ(*axial.GetColor(50, 7), 128);
    EXPECT_EQ(*axial.GetColor(-1, 0), 0) << "extend start";
    // At x = 101 the parameter is 1.01. A null pointer is the answer for a point without paint, so
    // callers have to test for it before they read a colour.
    EXPECT_EQ(axial.GetColor(101, 0), nullptr) << "no extend end, no background";
    // Both ends belong to the axis itself. The end is not extended, yet x = 100 still gets the
    // last entry, so the comparison with 1 must not be strict.
    EXPECT_EQ(*axial.GetColor(100, 0), 255) << "s = 1 exactly";
    EXPECT_EQ(*axial.GetColor(0, 0), 0) << "s = 0 exactly";

    // Both points are (3, 4), so the squared length to divide by would be 0. With 1 in its place
    // the parameter is 0 / 1 = 0 for every point, because the direction of the axis is zero as
    // well.
    double const aPoint[4] = {3, 4, 3, 4};
    copy = table;
    CShadingType2Rasterizer point(cache, pGray, eRenderingIntentRelativeColorimetric, RUV::CTransformMatrix(),
                                  RUV::CRect(), pGray, PDF::CColor(), aPoint, 0, 1, false, false, copy);
    EXPECT_DOUBLE_EQ(point.GetParameter(3.5, 4), 0.0) << "equal points: q = 1";

    // The circles share a centre and grow from radius 10 to 20, so the radius at s is 10 + 10s. At
    // a distance of 15 the two roots are s = 0.5, with radius 15, and s = -2.5, with radius -15;
    // only the first one describes a circle.
    double const aCircles[6] = {0, 0, 10, 0, 0, 20};
    copy = table;
    CShadingType3Rasterizer radial(cache, pGray, eRenderingIntentRelativeColorimetric, RUV::CTransformMatrix(),
                                   RUV::CRect(), pGray, PDF::CColor(), aCircles, 0, 1, false, false, copy);
    ASSERT_NE(radial.ColorAt(15, 0), nullptr);
    EXPECT_EQ(*radial.ColorAt(15, 0), 128) << "s = 0.5; the root -2.5 has a negative radius";
    // A distance of 25 needs s = 1.5, which is past the outer circle, and neither end is extended.
    EXPECT_EQ(radial.ColorAt(25, 0), nullptr);

    double const aSame[6] = {0, 0, 10, 0, 0, 10};
    copy = table;
    CShadingType3Rasterizer same(cache, pGray, eRenderingIntentRelativeColorimetric, RUV::CTransformMatrix(),
                                 RUV::CRect(), pGray, PDF::CColor(), aSame, 0, 1, false, false, copy);
    (void)same.ColorAt(5, 0); // a = 0 replaced by 1: no division by zero

    // Coverage goes into both extra bytes; 0 leaves the pixel; 5 components are never written.
    CRegion region;
    // Three pixels in one row, x = 40 to 42, all within the axis, so any difference between them
    // comes from their coverage 0, 128 and 255.
    region.Allocate(CRectI(40, 0, 43, 1), eRegionMask, 0);
    region.GetMask()[0] = 0;
    region.GetMask()[1] = 128;
    region.GetMask()[2] = 255;
    CSurface surface;
    axial.Rasterize(region, surface);
    // One gray component plus two coverage bytes make three bytes a pixel. The coverage pair
    // stands first: pixel 41 has it at offsets 3 and 4, pixel 42 from offset 6, each followed by
    // the gray.
    ASSERT_EQ(surface.m_nComponents, 3u);
    EXPECT_EQ(surface.GetRow(0)[0], 0);
    EXPECT_EQ(surface.GetRow(0)[3], 128);
    EXPECT_EQ(surface.GetRow(0)[4], 128);
    EXPECT_EQ(surface.GetRow(0)[6], 255);
}

TEST(RenShadingRasterizers, GouraudVertexOrderAndEdges)
{
    CObjects objects({});
    PDF::CColorSpace const* const pGray = objects.Space(DOC::CColorSpace::eDeviceGray);
    CResources cache;
    CGouraudRasterizer g(cache, pGray, eRenderingIntentRelativeColorimetric, RUV::CTransformMatrix(), RUV::CRect(),
                         pGray, PDF::CColor());
    CTriangle t;
    // SetTriangle brings the vertices down to whole pixels: (0.2, 0.5) becomes (0, 0), (10.7, 0.5)
    // becomes (10, 0) and (3.0, 7.99) becomes (3, 7). The fraction is dropped, not rounded, or C
    // would be at y = 8.
    double const aPoints[3][2] = {{0.2, 0.5}, {10.7, 0.5}, {3.0, 7.99}};
    double const aGray[3] = {0.0, 1.0, 0.5};
    for (int i = 0; i < 3; ++i) {
        t.m_aVertices[i].m_point = RUV::CPoint(aPoints[i][0], aPoints[i][1]);
        t.m_aVertices[i].m_color.m_nCount = 1;
        t.m_aVertices[i].m_color.m_aComponents[0] = aGray[i];
    }
    g.SetTriangle(t);
    // A and B are on the same row, and here the vertex listed second becomes A. Each colour has to
    // move with its vertex, so A carries gray 1.0 and B gray 0.0.
    EXPECT_EQ(g.m_xA, 10);
    EXPECT_EQ(g.m_yA, 0);
    EXPECT_EQ(g.m_xB, 0);
    EXPECT_EQ(g.m_yB, 0);
    EXPECT_EQ(g.m_xC, 3);
    EXPECT_EQ(g.m_yC, 7);
    // yA = yB: the lower part; at y = 0 the edge AC starts at A (255), BC at B (0).
    EXPECT_EQ(*g.GetColor(10, 0), 255);
    EXPECT_EQ(*g.GetColor(0, 0), 0);
    // The pixel lies left of B at x = 0. The weight stops at the end of the edge, so B's 0 comes
    // back; carried on past the edge the colour would leave the range 0 to 255.
    EXPECT_EQ(*g.GetColor(-5, 0), 0) << "beyond the edge: clamped";
    // This is vertex C with gray 0.5: 127.5 rounds to 128.
    EXPECT_EQ(*g.GetColor(3, 7), 128);

    // An upper-part pixel on the AB edge gives that edge's colour.
    CTriangle u;
    // All three rows differ here: A is (0, 0), B is (10, 10) in the middle and C is (0, 20). Rows
    // above B use the edge AB, which the first triangle with its yA = yB did not reach.
    double const aUpper[3][2] = {{0, 0}, {10, 10}, {0, 20}};
    for (int i = 0; i < 3; ++i) {
        u.m_aVertices[i].m_point = RUV::CPoint(aUpper[i][0], aUpper[i][1]);
        // The grays are those of the first triangle, so A is 0.0, B is 1.0 and C is 0.5.
        u.m_aVertices[i].m_color = t.m_aVertices[i].m_color;
    }
    // The same rasterizer takes a second triangle; everything derived from the first one has to be
    // replaced, or m_yB would still be 0.
    g.SetTriangle(u);
    EXPECT_EQ(g.m_yB, 10);
    unsigned char const e = *g.GetColor(5, 5);
    EXPECT_NEAR(e, 128, 1) << "halfway along AB from 0 to 255";
}

// A colour can be reached in two ways: GetColor works out one pixel by itself, and Rasterize fills
// whole rows. The test takes GetColor as the reference and asks for the same bytes at every
// covered pixel, then asks the same of RasterizeRows against Rasterize. A shortcut in the row code
// must therefore not change even the rounding.
TEST(RenShadingRasterizers, GouraudRowsGiveEveryPixelsColour)
{
    CObjects objects({});
    PDF::CColorSpace const* const pGray = objects.Space(DOC::CColorSpace::eDeviceGray);
    PDF::CColorSpace const* const pRGB = objects.Space(DOC::CColorSpace::eDeviceRGB);
    PDF::CColorSpace const* const pCMYK = objects.Space(DOC::CColorSpace::eDeviceCMYK);
    CResources cache;
    struct SCase {
        char const* szName;
        double aPoints[3][2];
        PDF::CColorSpace const* pSpace;
        // True gives the region a mask with a coverage for each pixel; false gives a plain
        // rectangle, whose pixels all count as covered with 255.
        bool bMask;
    };
    // The shapes vary which edge lies on the left, how wide the rows get and how many rows there
    // are. In the flat case y runs from 5 to 5.5, so all vertices fall into pixel row 5. The wide
    // ones reach past the region, for instance from x = -200 to 400 where the region covers -10 to
    // 330.
    SCase const cases[] = {
        {"right edge left of the left one", {{2, 1}, {30.5, 9}, {4, 40}}, pRGB, true},
        {"left edge left", {{30, 1}, {1.5, 9}, {28, 40}}, pRGB, false},
        {"flat top and bottom rows", {{0, 5}, {40, 5}, {20, 5.5}}, pGray, true},
        {"wider than 255 pixels", {{-200, 0}, {400, 3}, {100, 12}}, pCMYK, true},
        {"one pixel wide", {{7.2, 0}, {7.4, 30}, {7.9, 15}}, pRGB, false},
        {"wide, the right edge left", {{300, 0}, {-40, 20}, {320, 41}}, pRGB, true},
        {"wide, the left edge left", {{-5, 1}, {330, 40}, {40, 38}}, pGray, false},
        {"wide and shallow", {{-10, 3}, {1000, 9}, {-10, 30}}, pRGB, false},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.szName);
        CGouraudRasterizer g(cache, c.pSpace, eRenderingIntentRelativeColorimetric, RUV::CTransformMatrix(),
                             RUV::CRect(), c.pSpace, PDF::CColor());
        CTriangle t;
        int const n = c.pSpace->GetComponentsPerPixel();
        for (int i = 0; i < 3; ++i) {
            t.m_aVertices[i].m_point = RUV::CPoint(c.aPoints[i][0], c.aPoints[i][1]);
            t.m_aVertices[i].m_color.m_nCount = n;
            // The values differ between the vertices within each component and between the
            // components of each vertex. In ninths, vertex 0 has 0, 3, 6, 9, vertex 1 has 7, 0, 3,
            // 6 and vertex 2 has 4, 7, 0, 3. A swapped vertex or component therefore shows up in
            // the result.
            for (int k = 0; k < n; ++k)
                t.m_aVertices[i].m_color.m_aComponents[k] = ((i * 7 + k * 3) % 10) / 9.0;
        }
        g.SetTriangle(t);
        CRegion region;
        // The region is 340 by 44 pixels and starts at negative coordinates, so rows and columns
        // outside the triangle are filled too, and an index that forgot to subtract the region's
        // origin would be found.
        region.Allocate(CRectI(-10, -2, 330, 42), c.bMask ? eRegionMask : eRegionRectangle, 0);
        // Every seventh pixel is uncovered and the others go through many coverages: pixel 1 has
        // 29, pixel 8 has 232, pixel 9 has 261 % 256 = 5.
        if (c.bMask)
            for (uint64_t i = 0; i < region.GetMaskSize(); ++i)
                region.GetMask()[i] = static_cast<unsigned char>(i % 7 == 0 ? 0 : (i * 29) % 256);
        CSurface surface;
        g.Rasterize(region, surface);
        ASSERT_EQ(surface.m_nComponents, uint64_t(n) + 2);
        CRectI const& r = region.GetRect();
        for (int y = r.y0; y < r.y1; ++y)
            for (int x = r.x0; x < r.x1; ++x) {
                // The mask runs row by row from the region's corner: (-10, -2) is index 0 and
                // (-10, -1) is index 340.
                uint64_t const i = uint64_t(y - r.y0) * uint64_t(r.Width()) + uint64_t(x - r.x0);
                unsigned char const m = c.bMask ? region.GetMask()[i] : 255;
                // A pixel is n + 2 bytes, two of coverage and then n of colour, so the colour is
                // compared from p + 2.
                unsigned char const* const p = surface.GetRow(uint64_t(y - r.y0)) + uint64_t(x - r.x0) * (n + 2);
                ASSERT_EQ(p[0], m) << x << "," << y;
                ASSERT_EQ(p[1], m);
                // For an uncovered pixel only the two coverage bytes are checked against a known
                // value; its colour bytes have no reference here.
                if (m == 0)
                    continue;
                unsigned char const* const pColour = g.GetColor(x, y);
                // GetColor has an answer for pixels outside the triangle as well, since it clamps
                // to the edges; within this region a null pointer would be wrong everywhere.
                ASSERT_TRUE(pColour);
                for (int k = 0; k < n; ++k)
                    ASSERT_EQ(p[2 + k], pColour[k]) << x << "," << y << " component " << k;
            }
        // In bands of rows into one surface whose bytes the band before left: the whole
        // layer's rows.
        CSurface band;
        // As wide as the region and five rows high, with the same n + 2 bytes a pixel, so a row of
        // the band has the layout of a row of the full surface.
        band.Allocate(CRectI(0, 0, 340, 5), c.pSpace, 2, 0);
        // Known rubbish in every byte: whatever RasterizeRows does not write itself stays A5 and
        // fails the comparison, including bytes of uncovered pixels.
        std::memset(band.m_data.data(), 0xA5, band.m_data.size());
        // The 44 rows make eight bands of five, starting at y = -2, and a last one from 38 to 42
        // with four rows. The end passed then is 43, so RasterizeRows has to cut it to the region,
        // which the check of m_rect confirms.
        for (int y = r.y0; y < r.y1; y += 5) {
            g.RasterizeRows(region, y, y + 5, band);
            ASSERT_EQ(band.m_rect, CRectI(r.x0, y, r.x1, std::min(y + 5, r.y1)));
            // The band is indexed from its own first row y and the full surface from the region's
            // first row r.y0. Whole rows of m_nStride bytes are compared, coverage and colour
            // together.
            for (int k = y; k < band.m_rect.y1; ++k)
                ASSERT_EQ(0, std::memcmp(band.GetRow(uint64_t(k - y)), surface.GetRow(uint64_t(k - r.y0)),
                                         surface.m_nStride))
                    << "row " << k;
        }
        // The first row asked for is already past the region. The call must leave an empty
        // rectangle, not the one of the previous band, or a caller would paint that band twice.
        g.RasterizeRows(region, r.y1, r.y1 + 5, band);
        EXPECT_TRUE(band.m_rect.IsEmpty());
    }
}

TEST(RenShadingRasterizers, TensorGridAndDegeneratePatches)
{
    CObjects objects({});
    PDF::CColorSpace const* const pGray = objects.Space(DOC::CColorSpace::eDeviceGray);
    CResources cache;
    CTensorProductRasterizer r(cache, pGray, eRenderingIntentRelativeColorimetric, RUV::CTransformMatrix(),
                               RUV::CRect(), pGray, PDF::CColor());
    // The points form a 4 by 4 lattice with i along u and j along v: x goes from 5 to 6 and y from
    // 2 to 32. The patch is thus 1 pixel wide and 30 high.
    CTensorPatch patch{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            patch.m_aPoints[4 * i + j] = RUV::CPoint(5 + i / 3.0, 2 + 30 * j / 3.0);
    // All corners have the same gray, so the colours vary nowhere and the grid can be judged by
    // the patch's size alone.
    for (auto& c : patch.m_aColors) {
        c.m_nCount = 1;
        c.m_aComponents[0] = 0.5;
    }
    r.SetTensorPatch(patch);
    CRegion region;
    region.Allocate(CRectI(0, 0, 40, 40), eRegionRectangle, 0);
    CSurface surface;
    r.Rasterize(region, surface);
    // The grid follows the extent in pixels in each direction, but the single pixel along u still
    // gets 2 steps, not 1. Along v the 30 pixels give 30. Both counts are read after Rasterize has
    // run.
    EXPECT_EQ(r.GetGridU(), 2) << "a patch one pixel wide";
    EXPECT_EQ(r.GetGridV(), 30);

    // The point (7, 7) lies well inside the region, so if nothing is painted it is because the
    // patch has no area, not because it was clipped away.
    for (auto& p : patch.m_aPoints)
        p = RUV::CPoint(7, 7);
    r.SetTensorPatch(patch);
    // A surface of its own, so that no bytes of the first patch can be mistaken for paint of this
    // one.
    CSurface empty;
    r.Rasterize(region, empty);
    bool bPainted = false;
    for (unsigned char b : empty.m_data)
        bPainted = bPainted || b != 0;
    EXPECT_FALSE(bPainted) << "all sixteen points equal";
}

// ---------------------------------------------------------------------------------------
// Shadings through sh and as patterns on pages

TEST(RenShadings, ShIgnoresBackgroundPatternFillsIt)
{
    // The axis covers x = 5 to 15 of a page 20 wide, and there is no Extend, so the pixels on both
    // sides show what happens where the gradient itself gives no colour.
    std::string const shading = "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [5 0 15 0] /Background [0 1 0] "
                                "/Function << /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >> >>";
    auto const sh = Render(PagePdf("/S sh", "<< /Shading << /S 5 0 R >> >>", {shading}));
    EXPECT_EQ(At(sh, 1, 5), (CRgb{255, 255, 255})) << "sh paints no Background";
    // The colour is the pure C0, so the shading is taken at x = 5, where s = 0. At the pixel's
    // centre s would be 0.05 and some blue would be mixed in.
    EXPECT_EQ(At(sh, 5, 5), (CRgb{255, 0, 0}));
    // Object 6 is the shading pattern and refers to the shading in object 5, so both renderings
    // use the same dictionary and differ only in how it is painted.
    auto const pat = Render(PagePdf("/Pattern cs /P scn 0 0 20 10 re f", "<< /Pattern << /P 6 0 R >> >>",
                                    {shading, "<< /PatternType 2 /Shading 5 0 R >>"}));
    EXPECT_EQ(At(pat, 1, 5), (CRgb{0, 255, 0})) << "the pattern fills its Background";
    // ShadingType 8, no ShadingType, and a colour space that cannot be made paint nothing.
    for (char const* szBad : {"<< /ShadingType 8 >>", "<< /ColorSpace /DeviceRGB >>",
                              "<< /ShadingType 2 /ColorSpace /Nonsense /Coords [0 0 20 0] "
                              "/Function << /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >> >>"}) {
        // The middle of the page is looked at, where the axis of the third dictionary, from 0 to
        // 20, would have painted had its colour space been usable. The page itself still renders.
        auto const bad = Render(PagePdf("/S sh", "<< /Shading << /S 5 0 R >> >>", {szBad}));
        EXPECT_EQ(At(bad, 10, 5), (CRgb{255, 255, 255})) << szBad;
    }
}

TEST(RenShadings, TableOfIdentityAndConstantDomain)
{
    // f(t) = t over Domain [0 1] into gray: entry k is k; Domain [0.2 0.2] gives one colour.
    std::string const ramp = "<< /ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 255 0] /Extend [true true] "
                             "/Function << /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >> >>";
    // Both ends of the Domain are 0.2, so t stays at 0.2 along the whole axis and the gray is 0.2
    // * 255 = 51.
    std::string const flat = "<< /ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 255 0] /Domain [0.2 0.2] "
                             "/Function << /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >> >>";
    // The page is 256 pixels wide and the axis 255 long, so pixel x has s = x / 255 and must show
    // gray x. Steps of 17 meet both ends, as 15 * 17 = 255.
    auto const a = Render(PagePdf("/S sh", "<< /Shading << /S 5 0 R >> >>", {ramp}, 256, 2));
    for (int x = 0; x < 256; x += 17)
        EXPECT_EQ(At(a, x, 0).r, x) << x;
    auto const b = Render(PagePdf("/S sh", "<< /Shading << /S 5 0 R >> >>", {flat}, 256, 2));
    EXPECT_EQ(At(b, 0, 0).r, 51);
    EXPECT_EQ(At(b, 200, 0).r, 51);
}

TEST(RenShadings, MeshPiecesCutOffAreDropped)
{
    // Type 4, 8-bit coordinates, gray: a black triangle, then a white one cut off inside its
    // third vertex (whose y would read as the end marker's huge value).
    std::string const full = Bytes({0, 0, 0, 0, 0, 20, 0, 0, 0, 0, 20, 0});
    // Two complete white vertices, (5, 5) and (19, 5), then a flag and the x of a third. Its y and
    // its gray are missing, so the ten bytes end within the piece.
    std::string const cut = Bytes({0, 5, 5, 255, 0, 19, 5, 255, 0, 5});
    // Decode maps 0 to 255 onto itself, so the bytes of a vertex can be read as page coordinates.
    auto Mesh = [](std::string const& data) {
        return Stream("/ShadingType 4 /ColorSpace /DeviceGray /BitsPerFlag 8 /BitsPerCoordinate 8 "
                      "/BitsPerComponent 8 /Decode [0 255 0 255 0 1]",
                      data);
    };
    // The mesh without the tail gives the picture to expect. The white triangle would lie over the
    // black one, so painting it in any form would change bytes in the second picture.
    auto const one = Render(PagePdf("/S sh", "<< /Shading << /S 5 0 R >> >>", {Mesh(full)}));
    auto const two = Render(PagePdf("/S sh", "<< /Shading << /S 5 0 R >> >>", {Mesh(full + cut)}));
    EXPECT_EQ(At(one, 2, 7), (CRgb{0, 0, 0})) << "the complete triangle";
    EXPECT_EQ(one.rgb, two.rgb) << "the piece cut off is not painted";
}

// sh paints an opaque mesh within a rectangular clip straight into the page, each piece over
// what is there; with a BBox (here beyond the page, so it clips nothing) it paints through
// the nested knockout group. Both give the same bytes for overlapping pieces of every mesh
// type, with and without a Function, over a backdrop and within a clip on whole pixels.
TEST(RenShadings, OpaqueMeshesStraightOrThroughTheirGroupAlike)
{
    // Two linear functions meet at t = 0.5: blue to yellow below it, yellow to red above it, each
    // half stretched to 0..1 by Encode. A piece whose t passes 0.5 goes through yellow, which
    // mixing the colours of its vertices would miss; so t has to be interpolated first and the
    // Function applied after.
    std::string const fn = "/Function << /FunctionType 3 /Domain [0 1] /Bounds [0.5] /Encode [0 1 0 1] /Functions ["
                           "<< /FunctionType 2 /Domain [0 1] /C0 [0 0 1] /C1 [1 1 0] /N 1 >> "
                           "<< /FunctionType 2 /Domain [0 1] /C0 [1 1 0] /C1 [1 0 0] /N 1 >>] >>";
    // Gives the colour bytes of one vertex or corner: a single byte for t with a Function, three
    // for RGB without. The count has to agree with the Decode entry chosen below, or all later
    // vertices would be read out of step. For k up to 3 the byte k * 80 is at most 240.
    auto const colour = [](bool bFunction, int k) {
        int const aRgb[4][3] = {{255, 0, 0}, {0, 200, 0}, {0, 0, 255}, {250, 250, 0}};
        return bFunction ? Bytes({k * 80}) : Bytes({aRgb[k % 4][0], aRgb[k % 4][1], aRgb[k % 4][2]});
    };
    // Two triangles that overlap (type 4), a lattice folded over itself (type 5), two
    // patches of which the second overlaps the first (types 6 and 7).
    auto const data = [&](int nType, bool bFunction) {
        std::string d;
        if (nType == 4) {
            // Every vertex has flag 0, so the six make two separate triangles. The last two
            // vertices take the first two colours again through i % 4.
            int const aV[6][2] = {{10, 10}, {200, 20}, {100, 240}, {40, 200}, {250, 230}, {150, 5}};
            for (int i = 0; i < 6; ++i)
                d += Bytes({0, aV[i][0], aV[i][1]}) + colour(bFunction, i % 4);
        } else if (nType == 5) {
            // Two rows of three vertices without flags. The middle vertex of the second row has y
            // = 5, below the 20 of the first row's middle, while its neighbours are at 240; this
            // folds the lattice.
            int const aV[6][2] = {{10, 10}, {128, 20}, {250, 10}, {10, 240}, {128, 5}, {250, 240}};
            for (int i = 0; i < 6; ++i)
                d += Bytes({aV[i][0], aV[i][1]}) + colour(bFunction, i % 4);
        } else {
            // The twelve boundary points go once round the patch, with corners at places 0, 3, 6
            // and 9: (10, 10), (10, 240), (240, 240) and (240, 10).
            int const aB[12][2] = {{10, 10}, {20, 90}, {5, 170}, {10, 240}, {90, 250}, {170, 230},
                                   {240, 240}, {250, 170}, {230, 90}, {240, 10}, {170, 20}, {90, 5}};
            for (int k = 0; k < 2; ++k) {
                d += Bytes({0});
                // The second patch is mirrored and half as wide: x becomes 255 - x / 2, so 10 goes
                // to 250 and 240 to 135. Its boundary points lie between 130 and 253 and cover the
                // right part of the first patch.
                for (auto const& p : aB)
                    d += Bytes({k ? 255 - p[0] / 2 : p[0], p[1]});
                // Type 7 has four interior points after the boundary. They are the same for both
                // patches, so in the second those at x = 80 lie left of its boundary and bend it
                // over itself.
                if (nType == 7)
                    d += Bytes({80, 80, 80, 170, 170, 170, 170, 80});
                // The second patch starts one colour later, so its corners differ from those of
                // the first and the order of painting can be seen in the overlap.
                for (int c = 0; c < 4; ++c)
                    d += colour(bFunction, (c + k) % 4);
            }
        }
        return d;
    };
    for (int nType = 4; nType <= 7; ++nType)
        for (bool bFunction : {false, true}) {
            SCOPED_TRACE(std::to_string(nType) + (bFunction ? " with a Function" : ""));
            // Type 5 needs VerticesPerRow and has no flag entry, the others the reverse. Decode
            // spreads the bytes over the page of 60 by 40, so 255 is the right or upper edge and
            // 128 about x = 30.
            std::string entries = "/ShadingType " + std::to_string(nType) + " /ColorSpace /DeviceRGB " +
                                  "/BitsPerCoordinate 8 /BitsPerComponent 8 " +
                                  (nType == 5 ? "/VerticesPerRow 3 " : "/BitsPerFlag 8 ") +
                                  (bFunction ? "/Decode [0 60 0 40 0 1] " + fn : "/Decode [0 60 0 40 0 1 0 1 0 1]");
            // The backdrop covers the lower 20 units of the page and leaves the rest white, so
            // both are met under the mesh. The clip runs from (4, 3) to (54, 37).
            std::string const content = "0.2 0.5 0.7 rg 0 0 60 20 re f q 4 3 50 34 re W n /S sh Q";
            auto const straight =
                Render(PagePdf(content, "<< /Shading << /S 5 0 R >> >>", {Stream(entries, data(nType, bFunction))},
                               60, 40));
            auto const grouped = Render(PagePdf(content, "<< /Shading << /S 5 0 R >> >>",
                                                {Stream(entries + " /BBox [-100 -100 500 500]", data(nType, bFunction))},
                                                60, 40));
            // The size is settled before the bytes are compared, since two empty pictures would be
            // equal as well.
            ASSERT_EQ(straight.rgb.size(), size_t(60 * 40 * 3));
            EXPECT_EQ(straight.rgb, grouped.rgb);
            EXPECT_NE(At(straight, 30, 20), (CRgb{255, 255, 255})) << "the mesh is painted";
        }
}

// ---------------------------------------------------------------------------------------
// Tiling patterns

namespace {

// nPaint is 1 for a cell with its own colours and 2 for one painted in the colour given with scn.
// The matrix is the identity unless set, so at 72 dpi a unit of the cell is a pixel of the page.
std::string Tiling(int nPaint, char const* szBBox, double xs, double ys, std::string const& content,
                   std::string const& resources = "<< >>", char const* szMatrix = "1 0 0 1 0 0")
{
    // The fixed entries go through this buffer, which snprintf cuts off at its size. The resources
    // and the content can be long and are joined as strings afterwards.
    char entries[512];
    std::snprintf(entries, sizeof entries,
                  "/PatternType 1 /PaintType %d /TilingType 1 /BBox [%s] /XStep %g /YStep %g /Matrix [%s] "
                  "/Resources ",
                  nPaint, szBBox, xs, ys, szMatrix);
    return Stream(entries + resources, content);
}

} // namespace

TEST(RenTilingPatterns, CachedCellWrapsAndIncludesTheEdge)
{
    // A 4 x 4 cell, red on its left half, tiled by 4.
    auto const image = Render(PagePdf("/Pattern cs /P scn 0 0 20 10 re f", "<< /Pattern << /P 5 0 R >> >>",
                                      {Tiling(1, "0 0 4 4", 4, 4, "1 0 0 rg 0 0 2 4 re f")}));
    // The cell repeats five times across the page. Pixels 3 and 4 matter most: the last white
    // column of one cell and the first red one of the next.
    for (int x = 0; x < 20; ++x)
        EXPECT_EQ(At(image, x, 5), (x % 4 < 2 ? CRgb{255, 0, 0} : CRgb{255, 255, 255})) << x;
}

TEST(RenTilingPatterns, UncolouredCellInTwoColours)
{
    // One pattern is painted twice on one page. The colour operands before the name, 0 0 1 and
    // then 1 0 0, belong to the DeviceRGB under the Pattern space. The cell's own rg has to be
    // ignored, and a cell kept from the blue fill must not be used for the red one.
    auto const image = Render(PagePdf(
        "/C cs 0 0 1 /P scn 0 0 10 10 re f 1 0 0 /P scn 10 0 10 10 re f",
        "<< /Pattern << /P 5 0 R >> /ColorSpace << /C [/Pattern /DeviceRGB] >> >>",
        {Tiling(2, "0 0 2 2", 2, 2, "1 0 0 rg 0 0 2 2 re f")}));
    EXPECT_EQ(At(image, 3, 5), (CRgb{0, 0, 255})) << "the colour of the first paint, not the cell's red";
    EXPECT_EQ(At(image, 13, 5), (CRgb{255, 0, 0}));
}

TEST(RenTilingPatterns, OverlappingCellRenderedTwentyFiveTimes)
{
    CObjects objects({Tiling(1, "0 0 20 20", 10, 10, "0 g 0 0 1 1 re f")});
    rentest::CPageDriver& driver = objects.m_driver;
    CRendererParams params;
    CPDFRenderer renderer(params, driver.GetDocument());
    CPDFPageRenderer page(&renderer, driver.GetDocument()->GetPage(1));
    CGraphicsState state;
    // The group is used without a page run, so the test sets up the clip that a page would have:
    // the full 20 by 10 pixels.
    state.m_clip.Allocate(CRectI(0, 0, 20, 10), eRegionRectangle, 0);
    std::string const resources = "<< /Pattern << /P 5 0 R >> >>";
    // The using declarations make the group's constructors and CreateTilingPattern callable from
    // the test.
    class CProbe : public CGroup {
    public:
        using CGroup::CGroup;
        using CGroup::CreateTilingPattern;
    };
    CProbe group(true, false, &page, nullptr, driver.GetDocument()->CreateColorSpace(DOC::CColorSpace::eDeviceRGB),
                 PDF::CObjectPtr(), nullptr);
    // The group has to be prepared before it can create the pattern's rasterizer; this hands it
    // the state with the clip, the matrix and the rendering intent.
    group.PrepareRendering(state, RUV::CRect(), RUV::CTransformMatrix(), PDF::CColor(), nullptr,
                           eRenderingIntentRelativeColorimetric);
    auto const p = group.CreateTilingPattern(objects.Object(5), eRenderingIntentRelativeColorimetric);
    ASSERT_NE(p, nullptr);
    EXPECT_NE(dynamic_cast<CCachedTilingPatternRasterizer*>(p.get()), nullptr);
    // The box is two steps wide and two high. 25 is 5 * 5: the cell itself and two neighbours on
    // each side, in both directions.
    EXPECT_EQ(group.GetLastCellRenderings(), 25);
}

// Shows when a cell is cached: at 1024 by 1024 it still is, one pixel wider it is not. A blend
// mode other than Normal makes a coloured cell be interpreted again for each tile, because it may
// need the backdrop, while an uncoloured cell stays cached. An array that holds only Normal counts
// as Normal; one that also names Multiply does not.
TEST(RenTilingPatterns, StrategyBySizeAndBlendMode)
{
    struct {
        std::string pattern;
        bool bCached;
    } const aCases[] = {
        {Tiling(1, "0 0 1024 1024", 1024, 1024, "0 g 0 0 5 5 re f"), true},
        {Tiling(1, "0 0 1025 1024", 1025, 1024, "0 g 0 0 5 5 re f"), false},
        {Tiling(1, "0 0 4 4", 4, 4, "/M gs 0 g 0 0 2 2 re f", "<< /ExtGState << /M << /BM /Multiply >> >> >>"), false},
        {Tiling(2, "0 0 4 4", 4, 4, "/M gs 0 0 2 2 re f", "<< /ExtGState << /M << /BM /Multiply >> >> >>"), true},
        {Tiling(1, "0 0 4 4", 4, 4, "/M gs 0 g 0 0 2 2 re f", "<< /ExtGState << /M << /BM [/Normal] >> >> >>"), true},
        {Tiling(1, "0 0 4 4", 4, 4, "/M gs 0 g 0 0 2 2 re f",
                "<< /ExtGState << /M << /BM [/Normal /Multiply] >> >> >>"),
         false},
    };
    for (auto const& c : aCases) {
        SCOPED_TRACE(c.pattern);
        // A document for each case, so the pattern is object 5 every time and nothing cached for
        // one case can serve the next.
        CObjects objects({c.pattern});
        CRendererParams params;
        CPDFRenderer renderer(params, objects.Document());
        CPDFPageRenderer page(&renderer, objects.Document()->GetPage(1));
        CGraphicsState state;
        state.m_clip.Allocate(CRectI(0, 0, 20, 10), eRegionRectangle, 0);
        class CProbe : public CGroup {
        public:
            using CGroup::CGroup;
            using CGroup::CreateTilingPattern;
        };
        CProbe group(true, false, &page, nullptr, objects.Document()->CreateColorSpace(DOC::CColorSpace::eDeviceRGB),
                     PDF::CObjectPtr(), nullptr);
        group.PrepareRendering(state, RUV::CRect(), RUV::CTransformMatrix(), PDF::CColor(), nullptr,
                               eRenderingIntentRelativeColorimetric);
        auto const p = group.CreateTilingPattern(objects.Object(5), eRenderingIntentRelativeColorimetric);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(dynamic_cast<CCachedTilingPatternRasterizer*>(p.get()) != nullptr, c.bCached);
        // Checked along with the line above, so the rasterizer has to be exactly one of the two
        // kinds and not merely fail to be the cached one.
        EXPECT_EQ(dynamic_cast<CTilingPatternRasterizer*>(p.get()) != nullptr, !c.bCached);
    }
}

TEST(RenTilingPatterns, SelfReferenceZeroAndTinyStepsEnd)
{
    // The cell paints with its own pattern; two patterns name each other; both end with the
    // solid-colour fallback inside.
    std::string const self = Tiling(1, "0 0 4 4", 4, 4, "/Pattern cs /P scn 0 0 4 4 re f",
                                    "<< /Pattern << /P 5 0 R >> >>");
    // The expected 128 is the gray of the fallback. Reaching it shows that the inner use of the
    // pattern was stopped and still painted something, instead of recursing or leaving the page
    // white.
    auto const a = Render(PagePdf("/Pattern cs /P scn 0 0 20 10 re f", "<< /Pattern << /P 5 0 R >> >>", {self}));
    EXPECT_EQ(At(a, 5, 5), (CRgb{128, 128, 128}));
    std::string const p1 = Tiling(1, "0 0 4 4", 4, 4, "/Pattern cs /Q scn 0 0 4 4 re f",
                                  "<< /Pattern << /Q 6 0 R >> >>");
    // The names cross over: object 5 paints with Q, which is object 6, and object 6 paints with P,
    // which is object 5. Comparing a pattern only with its direct parent would not notice the
    // cycle.
    std::string const p2 = Tiling(1, "0 0 4 4", 4, 4, "/Pattern cs /P scn 0 0 4 4 re f",
                                  "<< /Pattern << /P 5 0 R >> >>");
    auto const b = Render(PagePdf("/Pattern cs /P scn 0 0 20 10 re f", "<< /Pattern << /P 5 0 R >> >>", {p1, p2}));
    EXPECT_EQ(At(b, 5, 5), (CRgb{128, 128, 128}));
    // Re-interpreted cells (Multiply) naming themselves.
    std::string const selfTiled = Tiling(1, "0 0 4 4", 4, 4, "/M gs /Pattern cs /P scn 0 0 4 4 re f",
                                         "<< /Pattern << /P 5 0 R >> /ExtGState << /M << /BM /Multiply >> >> >>");
    // Multiply keeps this cell from being cached, so the guard has to work on the other path too.
    // Over the white page it leaves the gray at 128.
    auto const c = Render(PagePdf("/Pattern cs /P scn 0 0 20 10 re f", "<< /Pattern << /P 5 0 R >> >>", {selfTiled}));
    EXPECT_EQ(At(c, 5, 5), (CRgb{128, 128, 128}));
    // A zero step paints nothing; tiny steps end.
    auto const d = Render(PagePdf("/Pattern cs /P scn 0 0 20 10 re f", "<< /Pattern << /P 5 0 R >> >>",
                                  {Tiling(1, "0 0 4 4", 0, 4, "0 g 0 0 4 4 re f")}));
    // Only XStep is 0 here, and that is enough for the fill to be left out.
    EXPECT_EQ(At(d, 5, 5), (CRgb{255, 255, 255}));
    // At a step of 1e-9 the page's width of 20 would take 2e10 cells in one direction. The
    // rendering has to end without visiting them all and still cover the page in black, since
    // cells of 4 by 4 so close together leave no gap.
    auto const e = Render(PagePdf("/Pattern cs /P scn 0 0 20 10 re f", "<< /Pattern << /P 5 0 R >> >>",
                                  {Tiling(1, "0 0 4 4", 1e-9, 1e-9, "0 g 0 0 4 4 re f")}));
    EXPECT_EQ(At(e, 5, 5), (CRgb{0, 0, 0}));
    // A box of 2000 units is above the size that is cached, so this takes tiny steps to the
    // re-interpreting path. No pixel is checked; the call has only to return.
    auto const f = Render(PagePdf("/Pattern cs /P scn 0 0 20 10 re f", "<< /Pattern << /P 5 0 R >> >>",
                                  {Tiling(1, "0 0 2000 2000", 1e-6, 1e-6, "0 g 0 0 4 4 re f")}));
    (void)f;
}

TEST(RenShadingRasterizers, CoonsInteriorOfTheUnitSquare)
{
    CTensorPatch patch{};
    // The lattice has its points evenly spaced, with i giving x and j giving y, so the twelve
    // boundary points describe the unit square with straight edges.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            patch.m_aPoints[4 * i + j] = RUV::CPoint(i / 3.0, j / 3.0);
    // Index 4 * i + j with i and j both 1 or 2 gives the four interior points. They are set far
    // off first, so the test fails if any of them is left as it was or used as input.
    for (int k : {5, 6, 9, 10})
        patch.m_aPoints[k] = RUV::CPoint(-7, -7);
    SetCoonsInterior(patch);
    // On a square with even edges the interior falls on the even lattice again: index 9 is i = 2,
    // j = 1 and so (2/3, 1/3). The order 5, 6, 10, 9 goes round the inner square.
    struct {
        int k;
        double x, y;
    } const aExpected[] = {{5, 1 / 3.0, 1 / 3.0}, {6, 1 / 3.0, 2 / 3.0}, {10, 2 / 3.0, 2 / 3.0}, {9, 2 / 3.0, 1 / 3.0}};
    for (auto const& e : aExpected) {
        EXPECT_NEAR(patch.m_aPoints[e.k].x, e.x, 1e-12) << e.k;
        EXPECT_NEAR(patch.m_aPoints[e.k].y, e.y, 1e-12) << e.k;
    }
}

TEST(RenShadings, MeshesThatPaintNothing)
{
    // Each paints nothing: a lattice of one vertex per row, flags of 2 bits, an empty stream.
    std::string const lattice = Stream("/ShadingType 5 /ColorSpace /DeviceGray /BitsPerCoordinate 8 "
                                       "/BitsPerComponent 8 /VerticesPerRow 1 /Decode [0 20 0 10 0 1]",
                                       Bytes({0, 0, 0, 255, 0, 0, 0, 255, 255, 0}));
    // Read with flags of 8 bits these bytes would be a black triangle over (0, 0), (20, 0) and (0,
    // 10). The page staying white shows that the width is refused and not taken for 8.
    std::string const flags2 = Stream("/ShadingType 4 /ColorSpace /DeviceGray /BitsPerFlag 2 /BitsPerCoordinate 8 "
                                      "/BitsPerComponent 8 /Decode [0 20 0 10 0 1]",
                                      Bytes({0, 0, 0, 0, 0, 255, 0, 0, 0, 0, 255, 0}));
    std::string const empty = Stream("/ShadingType 6 /ColorSpace /DeviceGray /BitsPerFlag 8 /BitsPerCoordinate 8 "
                                     "/BitsPerComponent 8 /Decode [0 20 0 10 0 1]",
                                     "");
    for (auto const& mesh : {lattice, flags2, empty}) {
        auto const image = Render(PagePdf("/S sh", "<< /Shading << /S 5 0 R >> >>", {mesh}));
        // Every pixel is checked, not just one in the middle, so a stray line or dot from a mesh
        // with no area is found as well.
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 20; ++x)
                ASSERT_EQ(At(image, x, y), (CRgb{255, 255, 255})) << mesh << " at " << x << ", " << y;
    }
    // Two rows of two: two triangles covering the page's square.
    std::string const rows = Stream("/ShadingType 5 /ColorSpace /DeviceGray /BitsPerCoordinate 8 "
                                    "/BitsPerComponent 8 /VerticesPerRow 2 /Decode [0 255 0 255 0 1]",
                                    Bytes({0, 0, 0, 20, 0, 0, 0, 10, 0, 20, 10, 0}));
    auto const image = Render(PagePdf("/S sh", "<< /Shading << /S 5 0 R >> >>", {rows}));
    // This pixel and the next one lie on opposite sides of either diagonal of the page, so both
    // triangles of the lattice cell have to be painted, whichever way it is split.
    EXPECT_EQ(At(image, 3, 3), (CRgb{0, 0, 0}));
    EXPECT_EQ(At(image, 16, 7), (CRgb{0, 0, 0}));
}

TEST(RenShadingStream, ComponentsPastTheEighthTakeTheirSpacesRange)
{
    // Nine colourants; Decode gives eight component ranges of [0 2], the ninth takes [0 1].
    CObjects objects({"[/DeviceN [/a /b /c /d /e /f /g /h /i] /DeviceGray 6 0 R]",
                      Stream("/FunctionType 4 /Domain [0 1 0 1 0 1 0 1 0 1 0 1 0 1 0 1 0 1] /Range [0 1]",
                             "{ pop pop pop pop pop pop pop pop }"),
                      Stream("/ShadingType 4 /BitsPerFlag 8 /BitsPerCoordinate 8 /BitsPerComponent 8 "
                             "/Decode [0 1 0 1 0 2 0 2 0 2 0 2 0 2 0 2 0 2 0 2]",
                             Bytes({0, 0, 0, 255, 255, 255, 255, 255, 255, 255, 255, 255}))});
    // Object 5 is the DeviceN space, object 6 its tint function, which drops eight of its nine
    // inputs, and object 7 the mesh.
    PDF::CColorSpace const* const pSpace = PDF::CColorSpace::Create(objects.Document(), objects.Object(5));
    ASSERT_NE(pSpace, nullptr);
    // Asserted, not expected, because the checks at the end read component 8.
    ASSERT_EQ(pSpace->GetComponentsPerPixel(), 9);
    PDF::CByteStreamPtr pData;
    RUV::CObjectPtr<CShadingStream> const p(MakeStream(objects, 7, pSpace, true, pData));
    ASSERT_TRUE(p->IsValid());
    EXPECT_EQ(p->ReadFlag(), 0);
    RUV::CPoint point;
    EXPECT_EQ(p->ReadPoint(point), 0);
    PDF::CColor color;
    EXPECT_EQ(p->ReadColor(color), 0);
    ASSERT_EQ(color.m_nCount, 9);
    // Each of the nine bytes is 255, so each component shows the top of its range: 2 where Decode
    // has a pair, from index 0 to 7, and 1 at index 8, where the range of the space is used.
    EXPECT_DOUBLE_EQ(color.m_aComponents[0], 2.0);
    EXPECT_DOUBLE_EQ(color.m_aComponents[7], 2.0);
    EXPECT_DOUBLE_EQ(color.m_aComponents[8], 1.0);
}
