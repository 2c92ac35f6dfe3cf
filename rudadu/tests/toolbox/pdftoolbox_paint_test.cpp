// Paints and strokes of the toolbox: device colours made for a document, which paints
// and strokes can colour an annotation, and their transfer onto annotations (colour,
// opacity, interior colour, border width and dashes). Written files are read back with
// pikepdf in the page tests; here the annotation model itself is asked.
#include <rudadu/toolbox/pdftoolbox.h>

#include <rudadu/annotation/pdfannotationtypes.h>
#include <rudadu/colour/pdfcolor.h>
#include <rudadu/document/pdfdoc.h>

#include "document/pdfdoc_testutil.h"

#include <vorlex_test_records.h>

#include <duzuru/core/ruvstream.h>

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

using pdfdoctest::Array;
using pdfdoctest::Dict;
using pdfdoctest::Name;

namespace {

// A new document in memory.
struct SScratch {
    // Declared before the document, which takes its address: members are built in this order and
    // destroyed in reverse, so the handler exists for the document's whole life.
    vorlex_test::CRecordingHandler handler;
    PDF::CDocument document{&handler};
    // A fatal assertion cannot stand in a constructor, so a failed Create is only recorded and the
    // test that owns the scratch runs on.
    SScratch()
    {
        EXPECT_TRUE(document.Create(PDF::CByteStreamPtr(new RUV::CMemoryStream()), PDF::CTextString(),
                                    PDF::CTextString(), -1, 0, nullptr, nullptr, PDF::CString(), false));
    }
};

// Fills the slots from the front and counts as it goes, relying on a new colour starting with
// count 0. Color({0.1, 0.2}) ends with count 2, and an empty list returns the colour as
// constructed. The length is not checked against the array; the longest list used here has five
// values.
DOC::CColor Color(std::initializer_list<double> components)
{
    DOC::CColor color;
    for (double d : components)
        color.m_aComponents[color.m_nCount++] = d;
    return color;
}

// The parameter type turns integer literals such as the 1 in a white point into reals as well.
PDF::CObjectPtr Real(double d) { return PDF::CObjectPtr(new PDF::CRealObject(d)); }

// A paint in the colour space with the components.
PDF::TBX::CPaint PaintIn(PDF::CColorSpace* pSpace, std::initializer_list<double> components)
{
    PDF::TBX::CPaint paint;
    // An address that IsObjectAddress refuses becomes a null colour space, so a failed creation
    // yields a paint without a space instead of a bad pointer. Tests that depend on the space must
    // assert it themselves.
    paint.m_pColorSpace = RUV::IsObjectAddress(pSpace) ? static_cast<DOC::IColorSpace*>(pSpace) : nullptr;
    paint.m_Color = Color(components);
    return paint;
}

// Joins the components with blanks so that one string comparison covers both count and values.
// std::to_string writes six decimals and substr keeps four characters: 0.25 becomes "0.250000",
// then "0.25". That is cutting, not rounding (0.999 gives "0.99"), and leaves two decimals only
// for values from 0 to below 10. A colour without components gives an empty string.
std::string Components(PDF::CColor const& color)
{
    std::string out;
    for (int i = 0; i < color.m_nCount; ++i)
        out += (i ? " " : "") + std::to_string(color.m_aComponents[i]).substr(0, 4);
    return out;
}

} // namespace

TEST(ToolboxPaint, DeviceColorsByComponentCount)
{
    SScratch scratch;
    struct SCase {
        // The list only refers to its values. They live as long as the table because the table is
        // brace-initialised in place; a list copied into a longer-lived record would not keep
        // them.
        std::initializer_list<double> components;
        double dAlpha;
        bool bResult;
        int iType;
        int nCount;
        double dResultAlpha;
    };
    SCase const cases[] = {
        {{0.2, 0.4, 0.6}, 0.5, true, DOC::CColorSpace::eDeviceRGB, 3, 0.5},
        {{0.3}, 1.0, true, DOC::CColorSpace::eDeviceGray, 1, 1.0},
        {{0.1, 0.2, 0.3, 0.4}, 0.25, true, DOC::CColorSpace::eDeviceCMYK, 4, 0.25},
        // No components: fully transparent black, whatever alpha was asked for.
        {{}, 0.8, true, DOC::CColorSpace::eDeviceGray, 1, 0.0},
    };
    for (SCase const& c : cases) {
        // A new paint for each case, so no result can be left over from the case before.
        PDF::TBX::CPaint paint;
        // Fatal, as is the null check after it, because the following lines dereference the colour
        // space.
        ASSERT_EQ(paint.SetDeviceColor(&scratch.document, Color(c.components), c.dAlpha), c.bResult);
        ASSERT_NE(paint.GetColorSpace(), nullptr);
        EXPECT_EQ(int(paint.GetColorSpace()->GetType()), c.iType);
        // Compares addresses: the paint must hold the very object the document hands out for this
        // type, not an equal one of its own.
        EXPECT_EQ(paint.GetColorSpace(), scratch.document.CreateColorSpace(c.iType));
        EXPECT_EQ(paint.m_Color.m_nCount, c.nCount);
        EXPECT_DOUBLE_EQ(paint.m_Transparency.m_dAlpha, c.dResultAlpha);
        EXPECT_TRUE(paint.IsValid());
    }
    PDF::TBX::CPaint empty;
    ASSERT_TRUE(empty.SetDeviceColor(&scratch.document, DOC::CColor(), 0.8));
    // The table checks only count and alpha of the empty case; this shows that its single gray
    // component is really black.
    EXPECT_DOUBLE_EQ(empty.m_Color.m_aComponents[0], 0.0);

    // Two and five components name no device space: nothing changes.
    PDF::TBX::CPaint kept;
    // The starting state differs from every refused call below in component count and alpha (0.75
    // against 0.1), so a partial write before the refusal would show.
    ASSERT_TRUE(kept.SetDeviceColor(&scratch.document, Color({0.5}), 0.75));
    for (auto components : {Color({0.1, 0.2}), Color({0.1, 0.2, 0.3, 0.4, 0.5})}) {
        EXPECT_FALSE(kept.SetDeviceColor(&scratch.document, components, 0.1));
        EXPECT_EQ(int(kept.GetColorSpace()->GetType()), DOC::CColorSpace::eDeviceGray);
        EXPECT_EQ(kept.m_Color.m_nCount, 1);
        EXPECT_DOUBLE_EQ(kept.m_Color.m_aComponents[0], 0.5);
        EXPECT_DOUBLE_EQ(kept.m_Transparency.m_dAlpha, 0.75);
    }
    // A count no colour can have, and no document, are refused the same way.
    DOC::CColor negative;
    negative.m_nCount = -3;
    EXPECT_FALSE(kept.SetDeviceColor(&scratch.document, negative, 0.1));
    // Three components would be accepted with a document, so only the null document can cause this
    // refusal.
    EXPECT_FALSE(kept.SetDeviceColor(nullptr, Color({0.1, 0.2, 0.3}), 0.1));
    EXPECT_EQ(kept.m_Color.m_nCount, 1);
}

TEST(ToolboxPaint, ValidityAndTheFormatNeutralRecord)
{
    SScratch scratch;
    PDF::TBX::CPaint none;
    EXPECT_FALSE(none.IsValid());
    EXPECT_EQ(none.GetColorSpace(), nullptr);
    // An untouched paint is opaque even though it has no colour.
    EXPECT_DOUBLE_EQ(none.m_Transparency.m_dAlpha, 1.0);
    // A colour space without components is no colour yet.
    PDF::TBX::CPaint noComponents = PaintIn(scratch.document.CreateColorSpace(DOC::CColorSpace::eDeviceRGB), {});
    EXPECT_FALSE(noComponents.IsValid());

    // Copied from and handed on as the format-neutral record, references included.
    DOC::CStrokeParams neutral;
    neutral.m_pColorSpace = static_cast<DOC::IColorSpace*>(scratch.document.CreateColorSpace(DOC::CColorSpace::eDeviceCMYK));
    neutral.m_Color = Color({0, 1, 0, 0});
    neutral.m_dLineWidth = 3.5;
    neutral.m_DashArray.push_back(2.0);
    neutral.m_DashArray.push_back(1.0);
    PDF::TBX::CStrokeParams stroke(neutral);
    // Same address: the copy shares the colour space object instead of cloning it.
    EXPECT_EQ(stroke.m_pColorSpace.get(), neutral.m_pColorSpace.get());
    EXPECT_DOUBLE_EQ(stroke.m_dLineWidth, 3.5);
    ASSERT_EQ(stroke.m_DashArray.size(), 2);
    EXPECT_DOUBLE_EQ(stroke.m_DashArray[1], 1.0);
    // Binding to the neutral type needs no explicit conversion, so a toolbox stroke can go
    // wherever the neutral record is expected.
    DOC::CStrokeParams const& back = stroke;
    EXPECT_EQ(back.m_Color.m_nCount, 4);
    // The cast picks the paint part of the stroke; width and dashes play no role in what the new
    // paint receives.
    PDF::TBX::CPaint paint(static_cast<DOC::CPaint const&>(neutral));
    EXPECT_TRUE(paint.IsValid());
    EXPECT_EQ(int(paint.GetColorSpace()->GetType()), DOC::CColorSpace::eDeviceCMYK);
}

TEST(ToolboxPaint, WhichPaintsCanColourAnAnnotation)
{
    SScratch scratch;
    PDF::CDocument* const pDoc = &scratch.document;
    PDF::CColorSpace* const pRGB = pDoc->CreateColorSpace(DOC::CColorSpace::eDeviceRGB);
    PDF::CColorSpace* const pCalGray =
        PDF::CColorSpace::Create(pDoc, Array({Name("CalGray"), Dict({{"WhitePoint", Array({Real(0.95), Real(1), Real(1.09)})}})}));
    PDF::CColorSpace* const pCalRGB =
        PDF::CColorSpace::Create(pDoc, Array({Name("CalRGB"), Dict({{"WhitePoint", Array({Real(0.95), Real(1), Real(1.09)})}})}));
    PDF::CColorSpace* const pLab = pDoc->CreateColorSpace(DOC::CColorSpace::eLab);
    PDF::CColorSpace* const pPattern = pDoc->CreateColorSpace(DOC::CColorSpace::ePattern);
    // The highest index is 0, so the palette has one entry of three bytes. The explicit length 3
    // is needed because a plain C string would end at the first zero byte.
    PDF::CColorSpace* const pIndexed = PDF::CColorSpace::Create(
        pDoc, Array({Name("Indexed"), Name("DeviceRGB"), PDF::CObjectPtr(new PDF::CIntegerObject(0)),
                     pdfdoctest::Str(std::string("\0\0\0", 3))}));
    // PaintIn accepts a null space, and a paint without one is refused. Without these checks the
    // Lab, Pattern and Indexed cases would pass for the wrong reason.
    ASSERT_NE(pCalGray, nullptr);
    ASSERT_NE(pCalRGB, nullptr);
    ASSERT_NE(pLab, nullptr);
    ASSERT_NE(pPattern, nullptr);
    ASSERT_NE(pIndexed, nullptr);
    ASSERT_EQ(int(pCalGray->GetType()), DOC::CColorSpace::eCalGray);

    // No paint at all is acceptable. The cast gives the null pointer a type, which selects the
    // paint overload over the stroke one.
    EXPECT_TRUE(PDF::TBX::IsValidForAnnotation(static_cast<DOC::CPaint*>(nullptr)));
    struct SCase {
        char const* szWhat;
        PDF::TBX::CPaint paint;
        bool bValid;
    };
    PDF::TBX::CPaint blended = PaintIn(pRGB, {1, 0, 0});
    // The colour is the same red that passes in the first case, so the blend mode alone decides
    // the refusal.
    blended.m_Transparency.m_iBlendMode = DOC::eBlendMultiply;
    PDF::TBX::CPaint patternOnly;
    patternOnly.m_Color = Color({1});
    SCase const cases[] = {
        {"rgb", PaintIn(pRGB, {1, 0, 0}), true},
        {"rgb with one component", PaintIn(pRGB, {1}), false},
        {"gray", PaintIn(pDoc->CreateColorSpace(DOC::CColorSpace::eDeviceGray), {0.5}), true},
        {"cmyk", PaintIn(pDoc->CreateColorSpace(DOC::CColorSpace::eDeviceCMYK), {0, 0, 0, 1}), true},
        {"cmyk with three", PaintIn(pDoc->CreateColorSpace(DOC::CColorSpace::eDeviceCMYK), {0, 0, 0}), false},
        {"calgray", PaintIn(pCalGray, {0.5}), true},
        {"calrgb", PaintIn(pCalRGB, {0.1, 0.2, 0.3}), true},
        {"lab", PaintIn(pLab, {50, 0, 0}), false},
        {"pattern space", PaintIn(pPattern, {1}), false},
        {"indexed", PaintIn(pIndexed, {0}), false},
        {"blend mode", blended, false},
        {"no colour space", patternOnly, false},
    };
    for (SCase const& c : cases) {
        // The table is const; the copy provides a modifiable paint whose address can be passed.
        PDF::TBX::CPaint paint = c.paint;
        EXPECT_EQ(PDF::TBX::IsValidForAnnotation(&paint), c.bValid) << c.szWhat;
    }
}

TEST(ToolboxPaint, WhichStrokesCanOutlineAnAnnotation)
{
    SScratch scratch;
    PDF::CColorSpace* const pRGB = scratch.document.CreateColorSpace(DOC::CColorSpace::eDeviceRGB);
    // Each call returns a fresh, acceptable blue stroke. The variants below change one property
    // each, so a refusal points to that property.
    auto stroke = [&] {
        PDF::TBX::CStrokeParams s;
        s.m_pColorSpace = static_cast<DOC::IColorSpace*>(pRGB);
        s.m_Color = Color({0, 0, 1});
        return s;
    };
    EXPECT_TRUE(PDF::TBX::IsValidForAnnotation(static_cast<DOC::CStrokeParams*>(nullptr)));
    PDF::TBX::CStrokeParams plain = stroke();
    EXPECT_TRUE(PDF::TBX::IsValidForAnnotation(&plain));
    // Width and dashes are carried over; dashes do not stop a stroke.
    plain.m_dLineWidth = 7;
    plain.m_DashArray.push_back(3);
    EXPECT_TRUE(PDF::TBX::IsValidForAnnotation(&plain));

    PDF::TBX::CStrokeParams round = stroke();
    round.m_iLineJoin = 1;
    PDF::TBX::CStrokeParams cap = stroke();
    cap.m_iLineCap = 2;
    PDF::TBX::CStrokeParams miter = stroke();
    miter.m_dMiterLimit = 4.0;
    PDF::TBX::CStrokeParams phase = stroke();
    phase.m_dDashPhase = 1.0;
    PDF::TBX::CStrokeParams colourless = stroke();
    colourless.m_pColorSpace = nullptr;
    PDF::TBX::CStrokeParams short1 = stroke();
    // One component in an RGB space: the component rule for paints holds for strokes too.
    short1.m_Color = Color({1});
    for (PDF::TBX::CStrokeParams* p : {&round, &cap, &miter, &phase, &colourless, &short1})
        EXPECT_FALSE(PDF::TBX::IsValidForAnnotation(p));
}

TEST(ToolboxPaint, PaintsOntoAnnotations)
{
    SScratch scratch;
    PDF::CColorSpace* const pRGB = scratch.document.CreateColorSpace(DOC::CColorSpace::eDeviceRGB);

    PDF::CSquareAnnotation square;
    PDF::TBX::CPaint red = PaintIn(pRGB, {1, 0, 0});
    red.m_Transparency.m_dAlpha = 0.6;
    EXPECT_TRUE(red.SetAnnotationPaint(&square));
    EXPECT_EQ(Components(square.GetColor()), "1.00 0.00 0.00");
    // The paint's alpha becomes the opacity of the whole annotation; the colour itself carries
    // none.
    EXPECT_DOUBLE_EQ(square.GetOpacity(), 0.6);

    // Fully transparent: no colour, the opacity stays.
    PDF::TBX::CPaint clear = red;
    clear.m_Transparency.m_dAlpha = 0.0;
    EXPECT_TRUE(clear.SetAnnotationPaint(&square));
    EXPECT_EQ(square.GetColor().m_nCount, 0);
    // Still the 0.6 of the red paint: alpha 0 is expressed by removing the colour, not by opacity
    // 0.
    EXPECT_DOUBLE_EQ(square.GetOpacity(), 0.6);

    // Interior colours of the three kinds that have one; the opacity is not touched.
    PDF::TBX::CPaint gray = PaintIn(scratch.document.CreateColorSpace(DOC::CColorSpace::eDeviceGray), {0.25});
    // Differs from the square's 0.6 and from the circle's initial 1.0, so an interior paint that
    // wrote the opacity would be noticed in both.
    gray.m_Transparency.m_dAlpha = 0.3;
    PDF::CCircleAnnotation circle;
    PDF::CPolygonAnnotation polygon;
    EXPECT_TRUE(gray.SetInteriorAnnotationPaint(&square));
    EXPECT_TRUE(gray.SetInteriorAnnotationPaint(&circle));
    // The cast passes the polygon as its base type, so this call goes through the polybase
    // interface.
    EXPECT_TRUE(gray.SetInteriorAnnotationPaint(static_cast<PDF::CPolybaseAnnotation*>(&polygon)));
    EXPECT_EQ(Components(square.GetInteriorColor()), "0.25");
    EXPECT_EQ(Components(circle.GetInteriorColor()), "0.25");
    EXPECT_EQ(Components(polygon.GetInteriorColor()), "0.25");
    EXPECT_DOUBLE_EQ(square.GetOpacity(), 0.6);
    EXPECT_DOUBLE_EQ(circle.GetOpacity(), 1.0);
    // As with the outline colour, alpha 0 removes an interior colour set earlier, and the call
    // still succeeds.
    gray.m_Transparency.m_dAlpha = 0.0;
    EXPECT_TRUE(gray.SetInteriorAnnotationPaint(&circle));
    EXPECT_EQ(circle.GetInteriorColor().m_nCount, 0);

    // A colour count beyond what a colour holds is cut to it.
    PDF::TBX::CPaint wild = red;
    // Only the count is changed; the check below therefore looks at the resulting count and not at
    // the component values.
    wild.m_Color.m_nCount = 1000;
    EXPECT_TRUE(wild.SetAnnotationPaint(&circle));
    EXPECT_EQ(circle.GetColor().m_nCount, PDF::CColor::c_nMaxComponents);
    // No annotation: nothing to colour.
    EXPECT_FALSE(red.SetAnnotationPaint(nullptr));
    EXPECT_FALSE(red.SetInteriorAnnotationPaint(static_cast<PDF::CSquareAnnotation*>(nullptr)));
}

TEST(ToolboxPaint, StrokesOntoAnnotations)
{
    SScratch scratch;
    // Created before the first stroke is applied, so that a message about a missing border style
    // would be counted.
    vorlex_test::CLogCapture log({"rudadu"}, RUV::Logging::info);
    PDF::TBX::CStrokeParams stroke;
    stroke.m_pColorSpace = static_cast<DOC::IColorSpace*>(scratch.document.CreateColorSpace(DOC::CColorSpace::eDeviceRGB));
    stroke.m_Color = Color({0, 0, 1});
    stroke.m_Transparency.m_dAlpha = 0.8;
    stroke.m_dLineWidth = 2;
    stroke.m_DashArray.push_back(3);
    stroke.m_DashArray.push_back(1);

    PDF::CSquareAnnotation square;
    EXPECT_TRUE(stroke.SetAnnotationStroke(&square));
    EXPECT_EQ(Components(square.GetColor()), "0.00 0.00 1.00");
    EXPECT_DOUBLE_EQ(square.GetOpacity(), 0.8);
    PDF::CBaseAnnotBorder* const pBorder = square.GetBorder();
    // The square was never given a border explicitly, yet one must be there after the stroke;
    // fatal because the next lines read through the pointer.
    ASSERT_NE(pBorder, nullptr);
    EXPECT_DOUBLE_EQ(pBorder->m_dWidth, 2.0);
    ASSERT_EQ(pBorder->m_nDashCount, 2);
    EXPECT_DOUBLE_EQ(pBorder->m_aDashes[0], 3.0);
    EXPECT_DOUBLE_EQ(pBorder->m_aDashes[1], 1.0);
    EXPECT_TRUE(pBorder->IsDashed());
    EXPECT_EQ(log.Count("Annotation has no border style."), 0);

    // A solid stroke makes the border solid again.
    PDF::TBX::CStrokeParams solid = stroke;
    // The copy starts with the dashes 3 and 1. Once emptied, the stroke must remove the dashes
    // already on the border, not merely leave them alone.
    solid.m_DashArray.Clear();
    solid.m_dLineWidth = 4;
    EXPECT_TRUE(solid.SetAnnotationStroke(&square));
    // The border is fetched again, so the check holds even if the stroke put a new border object
    // in place of the one in pBorder.
    EXPECT_DOUBLE_EQ(square.GetBorder()->m_dWidth, 4.0);
    EXPECT_FALSE(square.GetBorder()->IsDashed());

    // Transparent: the colour goes, border and opacity stay.
    PDF::TBX::CStrokeParams clear = stroke;
    clear.m_Transparency.m_dAlpha = 0.0;
    // Neither 2 nor 4, the widths used so far: the border must still read 4 afterwards, which
    // shows that a transparent stroke does not reach it.
    clear.m_dLineWidth = 9;
    EXPECT_TRUE(clear.SetAnnotationStroke(&square));
    EXPECT_EQ(square.GetColor().m_nCount, 0);
    EXPECT_DOUBLE_EQ(square.GetBorder()->m_dWidth, 4.0);
    // The 0.8 comes from the earlier strokes; as with paints, alpha 0 is not written as opacity.
    EXPECT_DOUBLE_EQ(square.GetOpacity(), 0.8);
    EXPECT_FALSE(stroke.SetAnnotationStroke(nullptr));
}
