// Opacity wrapping of appearances, the line endings, and the colour-operator texts of a
// change of colour.
#include "annotation/pdfannotation_frame.h"

#include <rudadu/annotation/pdfannotappearance.h>
#include <rudadu/content/pdfcontentgenex.h>
#include <rudadu/document/pdfvaluetypes.h>
#include <rudadu/syntax/pdffile.h>
#include <rudadu/syntax/pdfserializer.h>

#include <cmath>
#include <cstring>
#include <numbers>

namespace PDF {

// Three services for annotation appearances share this code. MakeAS wraps an existing form in a
// new form that draws it under a graphics state carrying the opacity. drawLineEnding builds a path
// at a line's end and paints it at once through the caller's generator, and LineEndingFromName
// turns a name into the ending to pass to it. AddReplacements fills a map from operator text in
// the old colour to operator text in the new one, going through AddAll, AddReplacement and
// ColorText. The table below is indexed by the enumeration's value, so its order must match
// TLineEnding.
char const* const g_aLineEndingStrings[10] = {"None",    "OpenArrow", "ClosedArrow", "Square",       "Circle",
                                              "Diamond", "Butt",      "ROpenArrow",  "RClosedArrow", "Slash"};

// ---------------------------------------------------------------------------------------
// Opacity wrapping

CObjectPtr MakeAS(CFile* pFile, CObjectPtr& pAppearance, double dOpacity)
{
    // Without a file no wrapper can be created, so the caller gets its own appearance back and the
    // opacity is not applied. Later failures return an empty pointer instead.
    if (!pFile)
        return pAppearance;
    bool const bAppearance = RUV::IsObjectAddress(pAppearance.get());
    CRect const box(bAppearance ? pAppearance->GetEntry("BBox") : CObjectPtr());
    double const w = box.right - box.left;
    double const h = box.top - box.bottom;

    CObjectPtr const pResources(new CDictionaryObject());
    CObjectPtr const pXObjects(new CDictionaryObject());
    if (bAppearance)
        pXObjects->AddEntry("MWFOForm", pAppearance);
    pResources->AddEntry("XObject", pXObjects);

    // Kept out of object streams, as every stream.
    CObjectPtr const pForm = pFile->CreateObject(0, 0, eObjStmCategoryNone);
    if (!RUV::IsObjectAddress(pForm.get()))
        return CObjectPtr();
    {
        CByteStreamPtr const pWriter = AppearanceWriter(pForm);
        if (!pWriter.IsValid())
            return CObjectPtr();
        // As a transparency group the appearance is composited first and then faded as one unit,
        // so overlapping shapes inside it don't show through each other. At opacity 1 that makes
        // no difference and is skipped. The entry goes into the passed appearance itself, which is
        // thereby changed.
        if (dOpacity != 1 && bAppearance) {
            CObjectPtr const pGroup(new CDictionaryObject());
            pGroup->AddEntry("S", CObjectPtr(new CNameObject("Transparency")));
            pAppearance->AddEntry("Group", pGroup);
        }
        // The state has to be set before the form is drawn, or the opacity would not reach it. R0
        // must equal the key added to the ExtGState resources below; sizeof less 1 drops the
        // terminating zero.
        static char const c_szState[] = "/R0 gs\n";
        pWriter->Write(reinterpret_cast<unsigned char const*>(c_szState), sizeof c_szState - 1);
        CObjectPtr const pState(new CDictionaryObject());
        pState->AddEntry("Type", CObjectPtr(new CNameObject("ExtGState")));
        pState->AddEntry("AIS", CObjectPtr(new CBooleanObject(false)));
        // CA governs strokes and ca everything else, including the painting of a group, so both
        // get the same value.
        pState->AddEntry("CA", CObjectPtr(new CRealObject(dOpacity)));
        pState->AddEntry("ca", CObjectPtr(new CRealObject(dOpacity)));
        CObjectPtr const pStates(new CDictionaryObject());
        pStates->AddEntry("R0", pState);
        pResources->AddEntry("ExtGState", pStates);
        // The name must equal the key under which the appearance was put into the XObject
        // resources.
        static char const c_szDraw[] = "/MWFOForm Do\n";
        pWriter->Write(reinterpret_cast<unsigned char const*>(c_szDraw), sizeof c_szDraw - 1);
        // Releasing the writer completes the compressed data.
    }
    pForm->AddEntry("Type", CObjectPtr(new CNameObject("XObject")));
    pForm->AddEntry("Subtype", CObjectPtr(new CNameObject("Form")));
    pForm->AddEntry("FormType", CObjectPtr(new CIntegerObject(1)));
    pForm->AddEntry("Resources", pResources);
    pForm->AddEntry("Matrix", static_cast<CObjectPtr>(CTransformMatrix(1, 0, 0, 1, 0, 0)));
    CObjectPtr const pBox(new CArrayObject());
    for (double const d : {0.0, 0.0, w, h})
        pBox->Add(CObjectPtr(new CRealObject(d)));
    pForm->AddEntry("BBox", pBox);
    return pForm;
}

// ---------------------------------------------------------------------------------------
// Line endings

namespace {

bool IsArrow(CAnnotation::TLineEnding ending) noexcept
{
    return ending == CAnnotation::eLineEndingOpenArrow || ending == CAnnotation::eLineEndingClosedArrow ||
           ending == CAnnotation::eLineEndingROpenArrow || ending == CAnnotation::eLineEndingRClosedArrow;
}

} // namespace

void drawLineEnding(CContentGeneratorEx& generator, RUV::CPoint point, CAnnotation::TLineEnding ending,
                    CColor const& interior, double dWidth, double dAngle, bool bFillOnly)
{
    bool const bInterior = interior.m_nCount > 0;
    if (ending == CAnnotation::eLineEndingNone)
        return;
    if (!bInterior && bFillOnly)
        return;
    // Arrows cannot be filled alone: with bFillOnly nothing of them is drawn, nor is a
    // path the caller left open painted.
    if (bFillOnly && IsArrow(ending))
        return;
    // Set before the path begins, because PDF allows no colour operator between building a path
    // and painting it. The colour is not restored here, so it is still set in the generator when
    // this returns.
    if (bInterior)
        generator.SetFillColor(interior, CObjectPtr());
    double const x = point.x;
    double const y = point.y;
    // Sizes scale with the line width: at width 2, d is 6, giving a square 12 units across, and l
    // is 18, the length of an arrow's arm.
    double const d = 3 * dWidth;
    double const l = 9 * dWidth;
    constexpr double c_dPi = std::numbers::pi;
    // The tip lies one line width from the point in direction a, and both arms run on from it at
    // 30 degrees either side of a, so the arrow opens towards a. With width 1, point (0, 0) and a
    // = 0 the tip is (1, 0) and the arms end near (8.79, 4.5) and (8.79, -4.5).
    auto const arrow = [&](double a, bool bClose) {
        double const tx = x + dWidth * std::cos(a);
        double const ty = y + dWidth * std::sin(a);
        generator.Move(tx + l * std::cos(a + c_dPi / 6), ty + l * std::sin(a + c_dPi / 6));
        generator.Line(tx, ty);
        generator.Line(tx + l * std::cos(a - c_dPi / 6), ty + l * std::sin(a - c_dPi / 6));
        if (bClose)
            generator.CloseSubpath();
    };
    switch (ending) {
    case CAnnotation::eLineEndingSquare:
        generator.Move(x - d, y);
        generator.Rectangle(x - d, y - d, 2 * d, 2 * d);
        break;
    case CAnnotation::eLineEndingCircle:
        generator.Move(x, y);
        generator.Circle(x, y, d);
        break;
    case CAnnotation::eLineEndingDiamond:
        generator.Move(x, y - d);
        generator.Line(x + d, y);
        generator.Line(x, y + d);
        generator.Line(x - d, y);
        generator.CloseSubpath();
        break;
    case CAnnotation::eLineEndingOpenArrow:
        arrow(dAngle, false);
        break;
    case CAnnotation::eLineEndingClosedArrow:
        arrow(dAngle, true);
        break;
    case CAnnotation::eLineEndingROpenArrow:
        // Half a turn mirrors the arrow through the point: in the example above the tip becomes
        // (-1, 0) and the arms end near x = -8.79.
        arrow(dAngle - c_dPi, false);
        break;
    case CAnnotation::eLineEndingRClosedArrow:
        arrow(dAngle - c_dPi, true);
        break;
    case CAnnotation::eLineEndingButt:
        // A bar across the direction dAngle, centred on the point and six line widths long; at
        // angle 0 it runs from y + d down to y - d.
        generator.Move(x - d * std::sin(dAngle), y + d * std::cos(dAngle));
        generator.Line(x + d * std::sin(dAngle), y - d * std::cos(dAngle));
        break;
    case CAnnotation::eLineEndingSlash:
        // Centred on the point too, but 18 line widths long and turned 60 degrees from dAngle.
        generator.Move(x + l * std::cos(dAngle + c_dPi / 3), y + l * std::sin(dAngle + c_dPi / 3));
        generator.Line(x - l * std::cos(dAngle + c_dPi / 3), y - l * std::sin(dAngle + c_dPi / 3));
        break;
    default:
        break;
    }
    // Open arrows are stroked even when an interior colour is set, since filling would close the
    // shape between their arms.
    switch (ending) {
    case CAnnotation::eLineEndingOpenArrow:
    case CAnnotation::eLineEndingROpenArrow:
        generator.StrokePath();
        break;
    case CAnnotation::eLineEndingClosedArrow:
    case CAnnotation::eLineEndingRClosedArrow:
        if (bInterior)
            generator.StrokeAndFillPath();
        else
            generator.StrokePath();
        break;
    default:
        if (bFillOnly)
            generator.FillPath();
        else if (bInterior)
            generator.StrokeAndFillPath();
        else
            generator.StrokePath();
        break;
    }
}

CAnnotation::TLineEnding LineEndingFromName(CName const& name)
{
    std::string_view const text = name.ToStringView();
    // Empty and one-character names can't match the table. Longer ones must match exactly, case
    // included: "Diamond" gives index 5, and an unknown name ends as None.
    if (text.size() <= 1)
        return CAnnotation::eLineEndingNone;
    for (int i = 0; i < 10; ++i)
        if (text == g_aLineEndingStrings[i])
            return static_cast<CAnnotation::TLineEnding>(i);
    return CAnnotation::eLineEndingNone;
}

// ---------------------------------------------------------------------------------------
// Colour replacements

namespace {

// The operands and operator as the serialiser writes them; false for an unsupported count.
bool ColorText(char (&buffer)[256], CColor const& color, char const* szOperator)
{
    // The result serves as map key or value, so the number of operands written follows the
    // colour's own count; a colour with no components yields no text.
    double const* c = color.m_aComponents;
    switch (color.m_nCount) {
    case 1:
        CGenerator::sprintf(buffer, "%f %s", c[0], szOperator);
        return true;
    case 3:
        CGenerator::sprintf(buffer, "%f %f %f %s", c[0], c[1], c[2], szOperator);
        return true;
    case 4:
        CGenerator::sprintf(buffer, "%f %f %f %f %s", c[0], c[1], c[2], c[3], szOperator);
        return true;
    default:
        return false;
    }
}

char const* DeviceOperator(int nCount, bool bStroke) noexcept
{
    // A null result also tells callers that the component count is unsupported, which is how
    // AddAll and AddReplacements test both colours.
    switch (nCount) {
    case 1:
        return bStroke ? "G" : "g";
    case 3:
        return bStroke ? "RG" : "rg";
    case 4:
        return bStroke ? "K" : "k";
    default:
        return nullptr;
    }
}

void AddAll(RUV::CStringMap<char*>& map, CColor const& oldColor, CColor const& newColor)
{
    if (!DeviceOperator(oldColor.m_nCount, false) || !DeviceOperator(newColor.m_nCount, false))
        return;
    // These operators don't depend on the colour model, so the name stays and just the operands
    // change.
    for (char const* szOperator : {"scn", "SCN", "sc", "SC"})
        AddReplacement(map, szOperator, oldColor, szOperator, newColor);
    // Device operators follow the component count, so the name may change too: from RGB to CMYK,
    // RG becomes K and, below, rg becomes k. Stroking maps to stroking and filling to filling.
    AddReplacement(map, DeviceOperator(oldColor.m_nCount, true), oldColor, DeviceOperator(newColor.m_nCount, true),
                   newColor);
    AddReplacement(map, DeviceOperator(oldColor.m_nCount, false), oldColor, DeviceOperator(newColor.m_nCount, false),
                   newColor);
}

} // namespace

void AddReplacement(RUV::CStringMap<char*>& map, char const* szOldOperator, CColor const& oldColor,
                    char const* szNewOperator, CColor const& newColor)
{
    if (!szOldOperator || !szNewOperator)
        return;
    char key[256];
    char value[256];
    // Both texts are built before the map is touched, so an unsupported colour on either side adds
    // no entry.
    if (!ColorText(key, oldColor, szOldOperator) || !ColorText(value, newColor, szNewOperator))
        return;
    map.AddEntry(key, value);
}

void AddReplacements(RUV::CStringMap<char*>& map, CColor const& oldColor, CColor const& newColor)
{
    if (!DeviceOperator(oldColor.m_nCount, false) || !DeviceOperator(newColor.m_nCount, false))
        return;
    AddAll(map, oldColor, newColor);
    double const* c = oldColor.m_aComponents;
    // An RGB colour with three equal components may also be written as gray: for 0.5 0.5 0.5 the
    // single operand 0.5 with g, G and the general operators is mapped as well. The comparison is
    // exact, so nearly equal components don't count. The reverse is not covered: a gray old colour
    // adds no RGB keys.
    if (oldColor.m_nCount == 3 && c[0] == c[1] && c[1] == c[2]) {
        CColor gray;
        gray.m_nCount = 1;
        gray.m_aComponents[0] = c[0];
        AddAll(map, gray, newColor);
    }
}

} // namespace PDF
