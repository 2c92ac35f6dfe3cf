// The interpreter's graphics-state record: defaults by mask,
// initial colours per colour-space family, the named setters and their log texts,
// copying of set values, comparison, and parameter names.
#include <rudadu/pdfdocinterp/pdfdocgraphicsstate.h>

#include <rudadu/colour/pdfcolor.h>
#include <rudadu/content/pdfresources.h>

#include "content/pdfcontent_testutil.h"
#include "vorlex_test_records.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

namespace {

using PDFDOC::CGraphicsState;
using pdfcontenttest::CDocFixture;

// A page whose resources name one space of each family the initial colours tell apart.
std::string const c_szSpaces =
    "<< /ColorSpace << /Sep [/Separation /Spot /DeviceCMYK << /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] "
    "/C1 [1 0 0 0] /N 1 >>] /Idx [/Indexed /DeviceRGB 1 <000000FFFFFF>] /DN [/DeviceN [/A /B] /DeviceCMYK "
    "<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [1 0 0 0] /N 1 >>] /PatRGB [/Pattern /DeviceRGB] >> >>";

// The text is copied into a std::string before the local concatenator is destroyed, so the result
// outlives it. Bits without a name add neither text nor a comma.
std::string Names(uint32_t bits)
{
    RUV::CConcatenator<char> names(',');
    PDFDOC::getNames(names, bits);
    return static_cast<char const*>(names.GetString());
}

// Writes the component count, a colon, then the components separated by spaces, so one string
// comparison checks both the count and the values. Four components 0, 0, 0, 1 give "4:0 0 0 1",
// and a colour without components gives "0:".
std::string Color(PDFDOC::CPaint const& paint)
{
    std::string out = std::to_string(paint.m_Color.m_nCount) + ":";
    for (int i = 0; i < paint.m_Color.m_nCount; ++i)
        out += (i ? " " : "") + pdfcontenttest::Fmt(paint.m_Color.m_aComponents[i]);
    return out;
}

TEST(PdfdocGraphicsState, FreshStateForDocument)
{
    CDocFixture fx;
    CGraphicsState gs(&fx.document);
    // Constructing with a document marks all 32 bits as set, including 0x10, for which getNames
    // has no name.
    EXPECT_EQ(gs.GetSetParams(), 0xFFFFFFFFu);
    ASSERT_NE(gs.m_Fill.m_pColorSpace, nullptr);
    EXPECT_EQ(gs.m_Fill.m_pColorSpace->GetType(), DOC::CColorSpace::eDeviceGray);
    // Fill and stroke refer to the same colour space object; this compares pointers, not contents.
    EXPECT_EQ(gs.m_Stroke.m_pColorSpace, gs.m_Fill.m_pColorSpace);
    EXPECT_EQ(Color(gs.m_Fill), "1:0");
    EXPECT_EQ(Color(gs.m_Stroke), "1:0");
    EXPECT_TRUE(gs.m_bTextKnockout);
    EXPECT_EQ(gs.m_dSmoothness, -1.0);
    EXPECT_EQ(gs.m_dFlatness, 1.0);
    EXPECT_EQ(gs.m_ColorParams.m_iRenderingIntent, 1);
    EXPECT_EQ(gs.m_StrokeShape.m_dMiterLimit, 10.0);
    EXPECT_EQ(gs.m_TextParams.m_dHorizontalScaling, 1.0);
    EXPECT_EQ(gs.m_TextParams.m_dFontSize, 0.0);
    EXPECT_EQ(gs.m_TextParams.m_pFont, nullptr);

    // Without a document nothing is marked and there is no colour space. Some members also start
    // from different values than above: flatness 0 instead of 1, smoothness 0 instead of -1, text
    // knockout off instead of on.
    CGraphicsState bare;
    EXPECT_EQ(bare.GetSetParams(), 0u);
    EXPECT_EQ(bare.m_Fill.m_pColorSpace, nullptr);
    EXPECT_EQ(bare.m_Fill.m_Color.m_nCount, 0);
    EXPECT_EQ(bare.m_Fill.m_dAlpha, 1.0);
    EXPECT_EQ(bare.m_StrokeShape.m_dLineWidth, 1.0);
    EXPECT_EQ(bare.m_StrokeShape.m_dMiterLimit, 10.0);
    EXPECT_FALSE(bare.m_bTextKnockout);
    EXPECT_EQ(bare.m_dFlatness, 0.0);
    EXPECT_EQ(bare.m_dSmoothness, 0.0);

    // Initialize by mask sets only those bits and defaults.
    bare.Initialize(&fx.document, CGraphicsState::eStrokeShape);
    // 0x7E000 is the six bits 0x2000 to 0x40000, the stroke shape group from line width to stroke
    // adjust.
    EXPECT_EQ(bare.GetSetParams(), 0x7E000u);
    bare.Initialize(&fx.document, CGraphicsState::eFillPaint);
    EXPECT_EQ(Color(bare.m_Fill), "1:0");
    // The stroke paint belongs to another mask, so initializing the fill leaves its colour space
    // null.
    EXPECT_EQ(bare.m_Stroke.m_pColorSpace, nullptr);
}

TEST(PdfdocGraphicsState, InitialColourPerFamily)
{
    CDocFixture fx(c_szSpaces);
    PDF::CResources resources(fx.page.GetResources());
    CGraphicsState gs(&fx.document);
    // Expected colours are in the format of Color(). Separation and DeviceN start at full tint, 1
    // for each colorant; CMYK starts at black through its fourth component. A Pattern space with
    // an underlying RGB space takes that space's three zeros, while a plain Pattern has no
    // components.
    struct {
        char const* szName;
        char const* szColor;
    } const cases[] = {
        {"Sep", "1:1"}, {"Idx", "1:0"}, {"DN", "2:1 1"}, {"DeviceCMYK", "4:0 0 0 1"},
        {"DeviceRGB", "3:0 0 0"}, {"PatRGB", "3:0 0 0"}, {"Pattern", "0:"},
    };
    for (auto const& c : cases) {
        PDF::CColorSpace* pSpace = resources.GetColorSpace(&fx.document, c.szName);
        // Names that the page resources do not yield are created directly as colour spaces.
        if (!pSpace)
            pSpace = PDF::CColorSpace::Create(&fx.document, c.szName);
        ASSERT_NE(pSpace, nullptr) << c.szName;
        // The constructor marked every bit, so the mask is cleared for each case; otherwise the
        // check for 0x60 could not show what this one call marks.
        gs.m_nSet = 0;
        gs.SetFillColorSpace(pSpace);
        // 0x60 is 0x20 for the fill colour space plus 0x40 for the fill colour: choosing a space
        // also resets the colour, so both count as set.
        EXPECT_EQ(gs.GetSetParams(), 0x60u) << c.szName;
        EXPECT_EQ(Color(gs.m_Fill), c.szColor) << c.szName;
    }
    // A colour before any colour space: no components to fill, the bit set all the same.
    CGraphicsState bare;
    EXPECT_EQ(bare.SetFillColor(nullptr), nullptr);
    EXPECT_EQ(bare.GetSetParams(), 0x40u);
    // The setter returns the component storage for the caller to fill. Its size follows the
    // current colour space, here the single component of the default DeviceGray.
    double* p = gs.SetStrokeColor(nullptr);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(gs.m_Stroke.m_Color.m_nCount, 1);
}

TEST(PdfdocGraphicsState, NamedSettersAndTheirLogTexts)
{
    CDocFixture fx;
    CGraphicsState gs(&fx.document);
    // The capture must exist before the first setter call, because the counts at the end cover the
    // messages of the whole test. Another call with a bad name changes them.
    vorlex_test::CLogCapture log({"rudadu"}, RUV::Logging::error);

    EXPECT_TRUE(gs.SetRenderingIntent("Perceptual"));
    EXPECT_EQ(gs.m_ColorParams.m_iRenderingIntent, 3);
    // A rejected intent is not ignored: the stored 3 is replaced by 1, the same value a fresh
    // document state has.
    EXPECT_FALSE(gs.SetRenderingIntent("Vivid"));
    EXPECT_EQ(gs.m_ColorParams.m_iRenderingIntent, 1);
    EXPECT_FALSE(gs.SetRenderingIntent(nullptr));
    EXPECT_TRUE(gs.SetBlendMode("Luminosity"));
    EXPECT_EQ(gs.m_ColorParams.m_iBlendMode, 15);
    // "Compatible" is accepted and stored as 0, the index that a failed lookup also leaves, so
    // only the return value tells the two apart.
    EXPECT_TRUE(gs.SetBlendMode("Compatible"));
    EXPECT_EQ(gs.m_ColorParams.m_iBlendMode, 0);
    // The cast picks the overload taking a name; a bare nullptr would fit the object overload as
    // well.
    EXPECT_FALSE(gs.SetBlendMode(static_cast<char const*>(nullptr)));

    PDF::CObjectPtr const fooMultiply = pdfdoctest::Array({pdfdoctest::Name("Foo"), pdfdoctest::Name("Multiply")});
    // An array is searched for the first usable name: "Foo" is passed over and "Multiply" gives 1.
    // An array with no usable name fails and resets the mode to 0.
    EXPECT_TRUE(gs.SetBlendMode(fooMultiply.get()));
    EXPECT_EQ(gs.m_ColorParams.m_iBlendMode, 1);
    PDF::CObjectPtr const foo = pdfdoctest::Array({pdfdoctest::Name("Foo")});
    EXPECT_FALSE(gs.SetBlendMode(foo.get()));
    EXPECT_EQ(gs.m_ColorParams.m_iBlendMode, 0);
    // An element that is not a name does not end the search, so "Screen" after the integer is
    // still found.
    PDF::CObjectPtr const mixed = pdfdoctest::Array({pdfdoctest::Int(3), pdfdoctest::Name("Screen")});
    EXPECT_TRUE(gs.SetBlendMode(mixed.get()));
    EXPECT_EQ(gs.m_ColorParams.m_iBlendMode, 2);

    // No object stores Normal without marking the bit; an empty array marks nothing.
    CGraphicsState bare;
    EXPECT_FALSE(bare.SetBlendMode(static_cast<PDF::CObject*>(nullptr)));
    PDF::CObjectPtr const empty = pdfdoctest::Array({});
    EXPECT_FALSE(bare.SetBlendMode(empty.get()));
    EXPECT_EQ(bare.GetSetParams(), 0u);

    gs.SetOverprintMode(1);
    CGraphicsState om;
    // A rejected overprint mode still marks its bit, 0x10000000, as set.
    EXPECT_FALSE(om.SetOverprintMode(2));
    EXPECT_EQ(om.GetSetParams(), 0x10000000u);
    EXPECT_TRUE(gs.SetOverprintMode(1));
    // Unlike the rendering intent, a rejected overprint mode keeps the earlier value, here 1.
    EXPECT_FALSE(gs.SetOverprintMode(2));
    EXPECT_EQ(gs.m_ColorParams.m_iOverprintMode, 1);

    EXPECT_EQ(log.Count("Invalid rendering intent 'Vivid'"), 1);
    EXPECT_EQ(log.Count("Invalid rendering intent '(null)'"), 1);
    EXPECT_EQ(log.Count("Invalid blend mode '(null)'"), 2);
    EXPECT_EQ(log.Count("Invalid blend mode 'Foo'"), 2);
    EXPECT_EQ(log.Count("Invalid overprint mode '2'"), 2);
}

TEST(PdfdocGraphicsState, DashSoftMaskAndTransform)
{
    CDocFixture fx;
    CGraphicsState gs(&fx.document);
    // The arguments are the phase and the element count; the returned pointer is the dash storage,
    // which the caller fills.
    double* p = gs.SetDashPattern(2.0, 3);
    ASSERT_NE(p, nullptr);
    p[0] = 1, p[1] = 2, p[2] = 3;
    EXPECT_EQ(gs.m_StrokeShape.m_DashArray.size(), 3);
    // The count is the largest 64-bit value, for which no storage can be provided. The call
    // returns null and keeps the three old elements, but the phase has already changed to 5, so a
    // failure is not free of effects.
    EXPECT_EQ(gs.SetDashPattern(5.0, ~uint64_t{0}), nullptr);
    EXPECT_EQ(gs.m_StrokeShape.m_DashArray.size(), 3);
    EXPECT_EQ(gs.m_StrokeShape.m_dDashPhase, 5.0);
    gs.SetDashPattern(0.0, 0);
    EXPECT_EQ(gs.m_StrokeShape.m_DashArray.size(), 0);

    // Without a soft mask concatenations do nothing; with one, S := m x S.
    gs.ModifyTransform(RUV::CTransformMatrix(2, 0, 0, 2, 0, 0));
    EXPECT_TRUE(gs.m_ColorParams.m_SoftMaskMatrix.IsIdentity());
    PDF::CObjectPtr const mask = pdfdoctest::Dict({{"S", pdfdoctest::Name("Luminosity")}});
    gs.SetSoftMask(mask.get());
    gs.ModifyTransform(RUV::CTransformMatrix(1, 0, 0, 1, 10, 0));
    // The order of multiplication shows in the offset: scaling by 2 placed before the translation
    // by 10 leaves e at 10, while the reverse product would give 20.
    gs.ModifyTransform(RUV::CTransformMatrix(2, 0, 0, 2, 0, 0));
    RUV::CTransformMatrix const& s = gs.m_ColorParams.m_SoftMaskMatrix;
    EXPECT_EQ(s.a, 2.0);
    EXPECT_EQ(s.e, 10.0);
    // The pointer holds the small number 100, not the address of an object, so the setter must
    // recognise it without reading through it. The old mask is dropped and the matrix gathered
    // above returns to identity.
    gs.SetSoftMask(reinterpret_cast<PDF::CObject*>(uintptr_t{100}));
    EXPECT_FALSE(gs.m_ColorParams.m_pSoftMask);
    EXPECT_TRUE(gs.m_ColorParams.m_SoftMaskMatrix.IsIdentity());
}

TEST(PdfdocGraphicsState, SetCopiesOnlySetValuesAndCompare)
{
    CDocFixture fx;
    CGraphicsState a(&fx.document);
    CGraphicsState b(&fx.document);
    EXPECT_EQ(a.PartialCompare(b, 0xFFFFFFFF), 0u);
    a.SetLineWidth(2.0);
    EXPECT_EQ(a.PartialCompare(b, 0xFFFFFFFF), 0x2000u);
    // The result holds only bits that were asked for, so the differing line width stays hidden
    // under mask 0x1.
    EXPECT_EQ(a.PartialCompare(b, 0x1), 0u);
    // NaN always differs, even from itself.
    a.SetLineWidth(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(a.PartialCompare(a, 0x2000), 0x2000u);
    // Back to the default width, so that 0x2000 does not turn up in the comparisons below.
    a.SetLineWidth(1.0);

    // Patterns and soft masks compare by identity, the dash by length and elements.
    PDF::CObjectPtr const p1 = pdfdoctest::Dict({{"PatternType", pdfdoctest::Int(2)}});
    PDF::CObjectPtr const p2 = pdfdoctest::Dict({{"PatternType", pdfdoctest::Int(2)}});
    a.SetFillColor(p1.get());
    b.SetFillColor(p2.get());
    EXPECT_EQ(a.PartialCompare(b, 0xFFFFFFFF), 0x40u);
    b.SetFillColor(p1.get());
    // Phase and length are equal, so only the element values 3 and 4 can cause the 0x20000
    // difference.
    a.SetDashPattern(0, 1)[0] = 3;
    b.SetDashPattern(0, 1)[0] = 4;
    EXPECT_EQ(a.PartialCompare(b, 0xFFFFFFFF), 0x20000u);

    // Set takes exactly the values whose bits the other state has.
    CGraphicsState partial;
    partial.SetLineWidth(7.0);
    // One call marks two bits, font and font size, even though the font is null.
    partial.SetFont(nullptr, 12.0);
    partial.m_dFlatness = 50;  // not marked: not copied
    CGraphicsState target(&fx.document);
    // Clearing the mask leaves the values in place. After the copy it therefore shows just the
    // transferred bits: 0x2000 for the line width plus 0x1800000 for font and size.
    target.m_nSet = 0;
    target.Set(partial);
    EXPECT_EQ(target.GetSetParams(), 0x1802000u);
    EXPECT_EQ(target.m_StrokeShape.m_dLineWidth, 7.0);
    EXPECT_EQ(target.m_TextParams.m_dFontSize, 12.0);
    EXPECT_EQ(target.m_dFlatness, 1.0);
    // The colour space from the constructor survives, since partial has no bit for it and Set
    // leaves such members alone.
    EXPECT_NE(target.m_Fill.m_pColorSpace, nullptr);
}

TEST(PdfdocGraphicsState, NamesInEmissionOrder)
{
    // Names do not follow bit order: line width has the lowest bit here, 0x2000, yet comes fifth.
    EXPECT_EQ(Names(0x0007E000), "stroke adjust,dash pattern,line cap,line join,line width,miter limit");
    EXPECT_EQ(Names(0xF0000006), "rendering intent,blend mode,overprint mode,alpha source,soft mask,transfer function");
    EXPECT_EQ(Names(0x05B80000), "character spacing,word spacing,horizontal scaling,font size,font,text rise");
    EXPECT_EQ(Names(0x1E0 | 0x1E00), "fill color space,fill color,fill alpha,fill overprint,stroke color space,"
                                     "stroke color,stroke alpha,stroke overprint");
    EXPECT_EQ(Names(0x10), "");
    EXPECT_EQ(Names(0x0A400009), "flatness tolerance,smoothness tolerance,leading,text rendering mode,text knockout");
    RUV::CConcatenator<char> all(',');
    PDFDOC::getNames(all, 0xFFFFFFFF);
    std::string const s = static_cast<char const*>(all.GetString());
    // 30 commas mean 31 names for 32 bits, as 0x10 has none.
    EXPECT_EQ(std::count(s.begin(), s.end(), ','), 30);
    // Every name, byte for byte, in the order of emission.
    EXPECT_EQ(s, "flatness tolerance,rendering intent,blend mode,overprint mode,alpha source,soft mask,"
                 "transfer function,smoothness tolerance,fill color space,fill color,fill alpha,fill overprint,"
                 "stroke color space,stroke color,stroke alpha,stroke overprint,stroke adjust,dash pattern,"
                 "line cap,line join,line width,miter limit,character spacing,word spacing,horizontal scaling,"
                 "leading,font size,font,text rendering mode,text rise,text knockout");
    // Another delimiter, and no bit at all.
    RUV::CConcatenator<char> spaced(' ');
    PDFDOC::getNames(spaced, 0x1E0);
    EXPECT_EQ(std::string(static_cast<char const*>(spaced.GetString())),
              "fill color space fill color fill alpha fill overprint");
    // With nothing appended, GetString must still return a valid empty string, because Names
    // builds a std::string from it.
    EXPECT_EQ(Names(0), "");
}

} // namespace
