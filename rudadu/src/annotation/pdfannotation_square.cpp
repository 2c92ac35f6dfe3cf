// Squares and circles: their interior colour, rectangle differences and the circle's
// border effect, and the normal appearance both draw: a rectangle or an ellipse inside the
// rectangle less the differences and half the border width, the circle's outline made of
// bumps along the ellipse when its border effect is cloudy.
#include "annotation/pdfannotation_frame.h"

#include <rudadu/annotation/pdfannotappearance.h>
#include <rudadu/annotation/pdfannotationtypes.h>
#include <rudadu/colour/pdfcolor.h>
#include <rudadu/content/pdfcontentgenex.h>
#include <rudadu/creator/pdfcreator.h>
#include <rudadu/document/pdfdoc.h>
#include <rudadu/syntax/pdffile.h>

#include <duzuru/core/ruvlog.h>
#include <duzuru/core/ruvmath.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

namespace PDF {

namespace {

// The arc-length steps of one bump place the bumps by bisection, 50 evaluations of the
// elliptic integral each. A box of any size would ask for any number of them (a
// rectangle of 1e30 points for about 1e29); beyond this many the lobes are only made
// larger, the outline looks no different.
constexpr int c_nMaxCloudBumps = 4096;
constexpr int c_nBisectionSteps = 50;
// 4 (sqrt 2 - 1) / 3: the quarter ellipse as one cubic curve.
constexpr double c_dKappa = 0.5522847498307936;
// Where the control points of a bump's two halves sit along the chord and the normal.
constexpr double c_dBumpControl = 0.35;

// What the shape's appearance is drawn from.
struct SShape {
    CDocument* pDocument = nullptr;
    CRect rect;
    CRect distance;
    CBaseAnnotBorder const* pBorder = nullptr;
    CColor color;
    CColor interior;
    double dOpacity = 1;
    bool bEllipse = false;
    // Greater than 0 for a cloudy outline.
    double dCloudIntensity = 0;
};

// The device colour space of the kind (DeviceGray, DeviceRGB, DeviceCMYK); a creator
// gives the one that suits its PDF/A output intent.
CColorSpace* DeviceSpace(CDocument* pDocument, int nType)
{
    if (auto* pCreator = dynamic_cast<CCreator*>(pDocument))
        return pCreator->CreateAptDeviceColorSpace(nType);
    return pDocument->CreateColorSpace(nType);
}

CColorSpace* StrokeSpace(CDocument* pDocument, CColor const& color)
{
    switch (color.m_nCount) {
    case 1:
        return DeviceSpace(pDocument, DOC::CColorSpace::eDeviceGray);
    case 3:
        return DeviceSpace(pDocument, DOC::CColorSpace::eDeviceRGB);
    case 4:
        return DeviceSpace(pDocument, DOC::CColorSpace::eDeviceCMYK);
    default:
        return nullptr;
    }
}

// Any interior colour is filled: one of 2 or more than 4 components in DeviceGray, from
// its first component.
CColorSpace* FillSpace(CDocument* pDocument, CColor const& color)
{
    if (color.m_nCount <= 0)
        return nullptr;
    if (color.m_nCount == 3)
        return DeviceSpace(pDocument, DOC::CColorSpace::eDeviceRGB);
    if (color.m_nCount == 4)
        return DeviceSpace(pDocument, DOC::CColorSpace::eDeviceCMYK);
    return DeviceSpace(pDocument, DOC::CColorSpace::eDeviceGray);
}

void Ellipse(CContentGeneratorEx& generator, double l, double b, double r, double t)
{
    double const rx = (r - l) / 2;
    double const ry = (t - b) / 2;
    double const cx = l + rx;
    double const cy = b + ry;
    double const kx = c_dKappa * rx;
    double const ky = c_dKappa * ry;
    // Counter-clockwise from the left end.
    generator.Move(l, cy);
    generator.Curve(l, cy - ky, cx - kx, b, cx, b);
    generator.Curve(cx + kx, b, r, cy - ky, r, cy);
    generator.Curve(r, cy + ky, cx + kx, t, cx, t);
    generator.Curve(cx - kx, t, l, cy + ky, l, cy);
}

// Bumps of the length 8 x intensity, spaced evenly by arc length along the ellipse and
// meeting in inward cusps. False, with nothing written, when the ellipse has no positive
// finite perimeter (both semi-axes 0, or the box turned inside out by the border).
bool CloudyEllipse(CContentGeneratorEx& generator, double l, double b, double r, double t, double dIntensity)
{
    double const rx = (r - l) / 2;
    double const ry = (t - b) / 2;
    double const cx = l + rx;
    double const cy = b + ry;
    bool const bWide = r - l > t - b;
    double const a = bWide ? rx : ry;
    double const e = std::sqrt(1 - ((bWide ? ry : rx) * (bWide ? ry : rx)) / (a * a));
    double const perimeter = 4 * a * RUV::Math::CEllipse::ellint_2(e, std::numbers::pi / 2);
    if (!(perimeter > 0) || !std::isfinite(perimeter))
        return false;
    double const s = 8 * dIntensity;
    double const bumps = std::round(perimeter / s);
    int n = 3;
    if (bumps > c_nMaxCloudBumps)
        n = c_nMaxCloudBumps;
    else if (bumps > 3)
        n = static_cast<int>(bumps);
    double const d = perimeter / n;

    constexpr double c_dTwoPi = 2 * std::numbers::pi;
    double const start = bWide ? std::numbers::pi / 2 : 0;
    double const end = bWide ? 7.853981633974483 : c_dTwoPi;
    double px = bWide ? cx : r;
    double py = bWide ? t : cy;
    generator.Move(px, py);
    for (int i = 1; i <= n; ++i) {
        double theta = end;
        if (i < n) {
            double const target = i * d;
            double lo = 0;
            double hi = c_dTwoPi;
            for (int k = 0; k < c_nBisectionSteps; ++k) {
                double const mid = (lo + hi) / 2;
                if (a * RUV::Math::CEllipse::ellint_2(e, mid) < target)
                    lo = mid;
                else
                    hi = mid;
            }
            theta = start + (lo + hi) / 2;
        }
        theta = std::fmod(theta, c_dTwoPi);
        double const qx = cx + rx * std::cos(theta);
        double const qy = cy + ry * std::sin(theta);
        double const dx = qx - px;
        double const dy = qy - py;
        // The tip: the chord's midpoint moved by half the chord to the left of the way.
        double const tx = px + dx / 2 - dy / 2;
        double const ty = py + dy / 2 + dx / 2;
        double const ux = tx + c_dBumpControl * dy;
        double const uy = ty - c_dBumpControl * dx;
        generator.Curve(px + c_dBumpControl * dx, py + c_dBumpControl * dy, ux, uy, tx, ty);
        generator.Curve(ux, uy, qx - c_dBumpControl * dx, qy - c_dBumpControl * dy, qx, qy);
        px = qx;
        py = qy;
    }
    return true;
}

// The appearance, an empty pointer with bEmpty set when nothing is stroked or filled;
// empty without bEmpty when the form cannot be made.
CObjectPtr DrawShape(SShape const& shape, bool& bEmpty)
{
    bEmpty = false;
    double const dWidth = shape.pBorder ? shape.pBorder->m_dWidth : 0;
    int const nStroke = shape.color.m_nCount;
    bool const bMayStroke = (nStroke == 1 || nStroke == 3 || nStroke == 4) && dWidth > 0;
    if (!bMayStroke && shape.interior.m_nCount <= 0) {
        bEmpty = true;
        return CObjectPtr();
    }
    CDocument* const pDocument = shape.pDocument;
    if (!pDocument) {
        RUV_LOG_ERROR("Annotation appearance: the annotation belongs to no document.");
        return CObjectPtr();
    }
    CColorSpace* const pStrokeSpace = bMayStroke ? StrokeSpace(pDocument, shape.color) : nullptr;
    CColorSpace* const pFillSpace = FillSpace(pDocument, shape.interior);
    bool const bStroke = pStrokeSpace != nullptr;
    bool const bFill = pFillSpace != nullptr;
    if (!bStroke && !bFill) {
        bEmpty = true;
        return CObjectPtr();
    }
    CFile* const pFile = pDocument->GetFile();
    CRect const& rect = shape.rect;
    RUV::CRect box(0, 0, rect.right - rect.left, rect.top - rect.bottom);
    CRect formBox;
    formBox = box;
    CObjectPtr pForm = pDocument->CreateForm(formBox);
    if (!RUV::IsObjectAddress(pForm.get()) || !pFile) {
        RUV_LOG_ERROR("Failed to create PDF object.");
        return CObjectPtr();
    }
    CObjectPtr const pResources(new CDictionaryObject());
    {
        CByteStreamPtr const pWriter = AppearanceWriter(pForm);
        if (!pWriter.IsValid()) {
            RUV_LOG_ERROR("Failed to create 'FlateDecode' encode filter.");
            return CObjectPtr();
        }
        CContentGeneratorEx generator(pDocument, pResources, pWriter.get());
        generator.m_iPrecision = 6;
        if (bStroke) {
            generator.SetStrokeColorSpace(pStrokeSpace);
            generator.SetStrokeColor(shape.color);
            generator.LineWidth(dWidth);
            if (shape.pBorder->IsDashed())
                generator.DashPattern(shape.pBorder->m_aDashes, shape.pBorder->m_nDashCount, 0);
        }
        if (bFill) {
            generator.SetFillColorSpace(pFillSpace);
            generator.SetFillColor(shape.interior);
        }

        // The drawing box in form space, the rectangle's lower-left corner the origin.
        double l = rect.left;
        double b = rect.bottom;
        double r = rect.right;
        double t = rect.top;
        CRect const& rd = shape.distance;
        if (rd.left != 0 || rd.bottom != 0 || rd.right != 0 || rd.top != 0) {
            l += rd.left;
            b += rd.bottom;
            r -= rd.right;
            t -= rd.top;
        }
        // Inset also when nothing is stroked, so that the fill is where a border would
        // leave it.
        double const h = dWidth / 2;
        l = l + h - rect.left;
        b = b + h - rect.bottom;
        r = r - h - rect.left;
        t = t - h - rect.bottom;

        if (!shape.bEllipse) {
            generator.Move(l, b);
            generator.Rectangle(l, b, r - l, t - b);
        } else {
            bool bDrawn = false;
            if (shape.dCloudIntensity > 0) {
                generator.LineJoin(1);
                bDrawn = CloudyEllipse(generator, l, b, r, t, shape.dCloudIntensity);
            }
            if (!bDrawn)
                Ellipse(generator, l, b, r, t);
            // Written as the path's own close, whatever paints it.
            generator.Operator("h");
        }
        if (bStroke && bFill)
            generator.StrokeAndFillPath();
        else if (bStroke)
            generator.StrokePath();
        else
            generator.FillPath();
        generator.EndStream();
        // Releasing the writer completes the compressed data.
    }
    pForm->AddEntry("Resources", pResources);
    if (shape.dOpacity != 1)
        pForm = MakeAS(pFile, pForm, shape.dOpacity);
    return pForm;
}

using TStates = std::vector<std::pair<std::string, TAnnotAPDict>>;

// The key's slot made empty as an empty appearance stream would be set: with a state the
// direct appearances go and the state's slot is emptied (the state kept), without one
// every state goes with the direct slot.
void SetEmptyAppearance(TAnnotAPDict& direct, TStates& states, int nKey, char const* szState)
{
    if (nKey < eAnnotAPNormal || nKey > eAnnotAPDown)
        return;
    if (!szState) {
        states.clear();
        direct.m_apStreams[nKey] = CObjectPtr();
        return;
    }
    direct = TAnnotAPDict();
    for (auto& entry : states)
        if (entry.first == szState) {
            entry.second.m_apStreams[nKey] = CObjectPtr();
            return;
        }
    states.emplace_back(szState, TAnnotAPDict());
}

// "IC" as an array of its numbers, "RD" element by element as they are (0 for what is
// missing or no number).
void LoadShapeEntries(CObjectPtr const& pDictionary, CColor& interior, CRect& distance)
{
    interior = CColor(pDictionary->GetEntry("IC"));
    CObjectPtr const pDistance = pDictionary->GetEntry("RD");
    double values[4] = {0, 0, 0, 0};
    for (int i = 0; i < 4; ++i) {
        CObjectPtr const pValue = pDistance->IsArray() ? pDistance->GetAt(i) : CObjectPtr();
        values[i] = pValue->IsNumber() ? pValue->GetRealValue() : 0;
    }
    distance = RUV::CRect(values[0], values[1], values[2], values[3]);
}

void StoreShapeEntries(PDF::CObject* pDictionary, CDocument* pDocument, CColor const& interior, CRect const& distance)
{
    pDictionary->DeleteEntry("IC");
    CCompliance const* const pCompliance = pDocument ? &pDocument->GetCompliance() : nullptr;
    bool const bPDFA1 = pCompliance && pCompliance->IsPDFA() && pCompliance->GetPDFAPart() == 1;
    // PDF/A-1 knows no interior colours; the appearance still shows it.
    if (interior.m_nCount > 0 && !bPDFA1)
        pDictionary->AddEntry("IC", static_cast<CObjectPtr>(interior));
    pDictionary->DeleteEntry("RD");
    if (distance.left != 0 || distance.bottom != 0 || distance.right != 0 || distance.top != 0) {
        CObjectPtr const pArray(new CArrayObject());
        for (double const d : {distance.left, distance.bottom, distance.right, distance.top})
            pArray->Add(CObjectPtr(new CRealObject(d)));
        pDictionary->AddEntry("RD", pArray);
    }
}

// Each value at least 0; false when that is what is held already.
bool DistanceOf(CRect const& given, CRect const& held, CRect& out)
{
    if (given.left == held.left && given.bottom == held.bottom && given.right == held.right && given.top == held.top)
        return false;
    auto const positive = [](double d) { return d > 0 ? d : 0.0; };
    out = RUV::CRect(positive(given.left), positive(given.bottom), positive(given.right), positive(given.top));
    return true;
}

bool SameRect(CRect const& a, CRect const& b)
{
    return a.left == b.left && a.bottom == b.bottom && a.right == b.right && a.top == b.top;
}

} // namespace

// ---------------------------------------------------------------------------------------
// Squares

CSquareAnnotation::CSquareAnnotation() : CMarkupAnnotation("Square") {}

CSquareAnnotation::~CSquareAnnotation() = default;

bool CSquareAnnotation::Load(PDF::CObject* pObject, CPage_new* pPage)
{
    m_color = CColor::CreateRgbColor(0, 0, 0);
    if (!CMarkupAnnotation::Load(pObject, pPage))
        return false;
    LoadShapeEntries(CObjectPtr(RUV::IsObjectAddress(m_pObject) ? m_pObject : nullptr), m_interiorColor,
                     m_rectDistance);
    m_bModified = false;
    return true;
}

PDF::CObject* CSquareAnnotation::Store(CDocument* pDocument)
{
    if (RUV::IsObjectAddress(m_pObject) && !m_bModified)
        return m_pObject;
    PDF::CObject* const pDictionary = CMarkupAnnotation::Store(pDocument);
    if (!RUV::IsObjectAddress(pDictionary))
        return nullptr;
    StoreShapeEntries(pDictionary, m_pDocument, m_interiorColor, m_rectDistance);
    m_bModified = false;
    return pDictionary;
}

bool CSquareAnnotation::Resize(CRect const& rect)
{
    if (SameRect(rect, m_rect))
        return true;
    m_rect = CRect(rect.left, rect.bottom, rect.right, rect.top);
    MarkChanged();
    return CreateAppearance(eAnnotAPNormal, nullptr, true);
}

bool CSquareAnnotation::CreateAppearance(int nKey, char const* szState, bool /*bForce*/)
{
    SShape shape;
    shape.pDocument = m_pDocument;
    shape.rect = m_rect;
    shape.distance = m_rectDistance;
    shape.pBorder = m_pBorder.get();
    shape.color = m_color;
    shape.interior = m_interiorColor;
    shape.dOpacity = GetOpacity();
    bool bEmpty = false;
    CObjectPtr const pForm = DrawShape(shape, bEmpty);
    if (bEmpty) {
        SetEmptyAppearance(m_direct, m_states, nKey, szState);
        m_bModified = true;
        return true;
    }
    if (!RUV::IsObjectAddress(pForm.get()))
        return false;
    SetAppearance(nKey, szState, pForm);
    return true;
}

void CSquareAnnotation::SetInteriorColor(CColor const& color)
{
    if (color == m_interiorColor)
        return;
    m_interiorColor = color;
    MarkChanged();
}

void CSquareAnnotation::SetInteriorColorTransparent()
{
    if (m_interiorColor.m_nCount <= 0)
        return;
    m_interiorColor = CColor();
    MarkChanged();
}

void CSquareAnnotation::SetRectangleDistance(CRect const& distance)
{
    if (DistanceOf(distance, m_rectDistance, m_rectDistance))
        MarkChanged();
}

// ---------------------------------------------------------------------------------------
// Circles

CCircleAnnotation::CCircleAnnotation() : CMarkupAnnotation("Circle") {}

CCircleAnnotation::~CCircleAnnotation() = default;

bool CCircleAnnotation::Load(PDF::CObject* pObject, CPage_new* pPage)
{
    m_color = CColor::CreateRgbColor(0, 0, 0);
    if (!CMarkupAnnotation::Load(pObject, pPage))
        return false;
    CObjectPtr const pDictionary(RUV::IsObjectAddress(m_pObject) ? m_pObject : nullptr);
    LoadShapeEntries(pDictionary, m_interiorColor, m_rectDistance);
    CObjectPtr const pEffect = pDictionary->GetEntry("BE");
    if (RUV::IsObjectAddress(pEffect.get())) {
        m_borderEffect = CAnnotBorderEffect(CAnnotBorderEffect::eNone, 0);
        if (!m_borderEffect->Load(pEffect)) {
            RUV_LOG_ERROR("Annotation {:d}: the border effect cannot be read.", pDictionary->GetObjNumber());
            return false;
        }
    } else {
        m_borderEffect.reset();
    }
    m_bModified = false;
    return true;
}

PDF::CObject* CCircleAnnotation::Store(CDocument* pDocument)
{
    if (RUV::IsObjectAddress(m_pObject) && !m_bModified)
        return m_pObject;
    PDF::CObject* const pDictionary = CMarkupAnnotation::Store(pDocument);
    if (!RUV::IsObjectAddress(pDictionary))
        return nullptr;
    StoreShapeEntries(pDictionary, m_pDocument, m_interiorColor, m_rectDistance);
    if (m_borderEffect)
        pDictionary->AddEntry("BE", m_borderEffect->Store());
    else
        pDictionary->DeleteEntry("BE");
    m_bModified = false;
    return pDictionary;
}

bool CCircleAnnotation::Resize(CRect const& rect)
{
    if (SameRect(rect, m_rect))
        return true;
    m_rect = CRect(rect.left, rect.bottom, rect.right, rect.top);
    MarkChanged();
    return CreateAppearance(eAnnotAPNormal, nullptr, true);
}

bool CCircleAnnotation::CreateAppearance(int nKey, char const* szState, bool /*bForce*/)
{
    SShape shape;
    shape.pDocument = m_pDocument;
    shape.rect = m_rect;
    shape.distance = m_rectDistance;
    shape.pBorder = m_pBorder.get();
    shape.color = m_color;
    shape.interior = m_interiorColor;
    shape.dOpacity = GetOpacity();
    shape.bEllipse = true;
    if (m_borderEffect && m_borderEffect->m_effect == CAnnotBorderEffect::eCloudy && m_borderEffect->m_dIntensity > 0)
        shape.dCloudIntensity = m_borderEffect->m_dIntensity;
    bool bEmpty = false;
    CObjectPtr const pForm = DrawShape(shape, bEmpty);
    if (bEmpty) {
        SetEmptyAppearance(m_direct, m_states, nKey, szState);
        m_bModified = true;
        return true;
    }
    if (!RUV::IsObjectAddress(pForm.get()))
        return false;
    SetAppearance(nKey, szState, pForm);
    return true;
}

void CCircleAnnotation::SetInteriorColor(CColor const& color)
{
    if (color == m_interiorColor)
        return;
    m_interiorColor = color;
    MarkChanged();
}

void CCircleAnnotation::SetInteriorColorTransparent()
{
    if (m_interiorColor.m_nCount <= 0)
        return;
    m_interiorColor = CColor();
    MarkChanged();
}

void CCircleAnnotation::SetRectangleDistance(CRect const& distance)
{
    if (DistanceOf(distance, m_rectDistance, m_rectDistance))
        MarkChanged();
}

void CCircleAnnotation::SetBorderEffect(std::optional<CAnnotBorderEffect> const& effect)
{
    if (effect.has_value() == m_borderEffect.has_value() && (!effect || *effect == *m_borderEffect))
        return;
    m_borderEffect = effect;
    MarkChanged();
}

} // namespace PDF
