// The graphics-state record of the content interpreter: defaults, setters, copying of set
// values, comparison and the names of parameter bits.
#include <rudadu/pdfdocinterp/pdfdocgraphicsstate.h>

#include <rudadu/colour/pdfcolor.h>
#include <rudadu/document/pdfdoc.h>

#include "pdfdocinterp/pdfdoclog.h"

#include <cmath>
#include <cstring>

namespace PDFDOC {

namespace {

// A dash array longer than any real one; content can ask for up to the operand cap.
constexpr uint64_t c_nMaxDashElements = 1u << 16;

// The array position is the value stored in m_iRenderingIntent, so reordering the names changes
// what every stored number means. The default of 1 that Initialize and SetRenderingIntent use is
// "RelativeColorimetric".
char const* const c_aszIntents[4] = {"AbsoluteColorimetric", "RelativeColorimetric", "Saturation", "Perceptual"};

// As with the intents, the position is the stored value: "Multiply" is kept as 1 and "Luminosity"
// as 15. "Normal" must stay first, because 0 is written elsewhere as the default.
char const* const c_aszBlendModes[16] = {"Normal",     "Multiply",   "Screen",     "Overlay",
                                         "Darken",     "Lighten",    "ColorDodge", "ColorBurn",
                                         "HardLight",  "SoftLight",  "Difference", "Exclusion",
                                         "Hue",        "Saturation", "Color",      "Luminosity"};

// One row ties a single parameter bit to its printable name; getNames walks the rows and tests
// each bit on its own.
struct SParamName {
    uint32_t nBit;
    char const* szName;
};

// In emission order.
SParamName const c_aNames[] = {
    {0x00000001, "flatness tolerance"},
    {0x00000002, "rendering intent"},
    {0x00000004, "blend mode"},
    {0x10000000, "overprint mode"},
    {0x20000000, "alpha source"},
    {0x40000000, "soft mask"},
    {0x80000000, "transfer function"},
    {0x00000008, "smoothness tolerance"},
    {0x00000020, "fill color space"},
    {0x00000040, "fill color"},
    {0x00000080, "fill alpha"},
    {0x00000100, "fill overprint"},
    {0x00000200, "stroke color space"},
    {0x00000400, "stroke color"},
    {0x00000800, "stroke alpha"},
    {0x00001000, "stroke overprint"},
    {0x00040000, "stroke adjust"},
    {0x00020000, "dash pattern"},
    {0x00004000, "line cap"},
    {0x00008000, "line join"},
    {0x00002000, "line width"},
    {0x00010000, "miter limit"},
    {0x00080000, "character spacing"},
    {0x00100000, "word spacing"},
    {0x00200000, "horizontal scaling"},
    {0x00400000, "leading"},
    {0x01000000, "font size"},
    {0x00800000, "font"},
    {0x02000000, "text rendering mode"},
    {0x04000000, "text rise"},
    {0x08000000, "text knockout"},
};

// A NaN differs from everything, itself included, so a state holding one compares as changed even
// against its own copy. Signed zeros count as equal.
bool Differs(double a, double b) noexcept
{
    return a != b || std::isnan(a) || std::isnan(b);
}

bool Differs(RUV::CTransformMatrix const& a, RUV::CTransformMatrix const& b) noexcept
{
    return Differs(a.a, b.a) || Differs(a.b, b.b) || Differs(a.c, b.c) || Differs(a.d, b.d) || Differs(a.e, b.e) ||
           Differs(a.f, b.f);
}

// Compares only the component values and the pattern, the latter by address. Colour space, alpha
// and overprint are left out because PartialCompare reports them under bits of their own.
bool ColorDiffers(CPaint const& a, CPaint const& b) noexcept
{
    if (a.m_Color.m_nCount != b.m_Color.m_nCount || a.m_pPattern.get() != b.m_pPattern.get())
        return true;
    // The count is clamped to the component limit before it becomes a byte length, so a negative
    // or oversized count can't stretch the comparison past that limit. With 3 components, 24 bytes
    // are compared when a double takes 8.
    int const n = std::min(std::max(a.m_Color.m_nCount, 0), DOC::CColor::c_nMaxComponents);
    // This is a bitwise comparison, unlike Differs: 0.0 and -0.0 count as different here, while
    // two NaNs with the same bits count as equal.
    return std::memcmp(a.m_Color.m_aComponents, b.m_Color.m_aComponents, sizeof(double) * static_cast<size_t>(n)) != 0;
}

// Gives 0 for an address that is no object, and otherwise forces the space's own answer into 0 to
// c_nMaxComponents. Callers use the result as a loop bound over m_aComponents without checking it
// again.
int ComponentCount(PDF::CColorSpace* pSpace)
{
    if (!RUV::IsObjectAddress(pSpace))
        return 0;
    int const n = pSpace->GetComponentsPerPixel();
    return std::min(std::max(n, 0), DOC::CColor::c_nMaxComponents);
}

// Shared by the fill and stroke colour setters. It stores the pattern and the component count but
// no component values: the caller writes those through the returned pointer, and until then the
// old numbers remain.
double* SetColor(CPaint& paint, PDF::CObject* pPattern)
{
    // Without a colour space there is no component count, so the paint is left untouched and null
    // tells the caller to write nothing.
    if (!RUV::IsObjectAddress(paint.m_pColorSpace))
        return nullptr;
    paint.m_pPattern = pPattern;
    paint.m_Color.m_nCount = ComponentCount(paint.m_pColorSpace);
    return paint.m_Color.m_aComponents;
}

} // namespace

// The result differs from an initialized state: the rendering intent is 0 rather than 1, and
// horizontal scaling is 0 rather than 1.0. Callers that need the usual defaults must run
// Initialize or use the constructor that takes a document.
CGraphicsState::CGraphicsState()
{
    // Without a document every field but the paint and stroke-shape defaults is zero.
    m_ColorParams.m_iRenderingIntent = 0;
    m_TextParams.m_dHorizontalScaling = 0;
}

CGraphicsState::CGraphicsState(PDF::CDocument* pDocument) : CGraphicsState()
{
    Initialize(pDocument, eAll);
}

// Copying takes the whole record, including m_nSet and the fields whose bits are clear. Set is the
// selective counterpart that transfers only what the source has set.
CGraphicsState::CGraphicsState(CGraphicsState const& other) = default;

CGraphicsState& CGraphicsState::operator=(CGraphicsState const& other) = default;

CGraphicsState::~CGraphicsState() = default;

// Gives each parameter named in mask its default value and leaves the others alone. The bits are
// also added to m_nSet, so a defaulted parameter counts as set from then on, both for Set and for
// the stack's used-but-not-set record.
void CGraphicsState::Initialize(PDF::CDocument* pDocument, uint32_t mask)
{
    m_nSet |= mask;
    if (mask & eFlatnessTolerance)
        m_dFlatness = 1.0;
    if (mask & eRenderingIntent)
        m_ColorParams.m_iRenderingIntent = 1;
    if (mask & eBlendMode)
        m_ColorParams.m_iBlendMode = 0;
    // The default of -1.0 lies outside the 0 to 1 range that PDF gives this parameter, so it is
    // distinguishable from any valid smoothness.
    if (mask & eSmoothnessTolerance)
        m_dSmoothness = -1.0;
    if (mask & eOverprintMode)
        m_ColorParams.m_iOverprintMode = 0;
    if (mask & eAlphaIsShape)
        m_ColorParams.m_bAlphaIsShape = false;
    if (mask & eSoftMask) {
        m_ColorParams.m_pSoftMask = nullptr;
        m_ColorParams.m_SoftMaskMatrix = RUV::CTransformMatrix();
    }
    if (mask & eTransferFunction)
        for (auto& p : m_ColorParams.m_apTransferFunctions)
            p = nullptr;
    // One gray space serves both fill and stroke, and it is requested only if mask names at least
    // one of the two colour spaces. If pDocument is no object the spaces become null, and the
    // colours derived from them below get zero components.
    PDF::CColorSpace* const pGray =
        (mask & (eFillColorSpace | eStrokeColorSpace)) && RUV::IsObjectAddress(pDocument)
            ? pDocument->CreateColorSpace(DOC::CColorSpace::eDeviceGray)
            : nullptr;
    if (mask & eFillColorSpace)
        m_Fill.m_pColorSpace = pGray;
    // This has to follow the colour space assignment, since the default colour depends on
    // m_pColorSpace. If mask names the colour but not the space, the default is worked out for the
    // space already in place.
    if (mask & eFillColor)
        GetDefaultColor(m_Fill.m_pColorSpace, m_Fill.m_Color, m_Fill.m_pPattern);
    if (mask & eFillAlpha)
        m_Fill.m_dAlpha = 1.0;
    if (mask & eFillOverprint)
        m_Fill.m_bOverprint = false;
    if (mask & eStrokeColorSpace)
        m_Stroke.m_pColorSpace = pGray;
    // The stroke side has the same order dependency as the fill: space first, then the colour
    // derived from it.
    if (mask & eStrokeColor)
        GetDefaultColor(m_Stroke.m_pColorSpace, m_Stroke.m_Color, m_Stroke.m_pPattern);
    if (mask & eStrokeAlpha)
        m_Stroke.m_dAlpha = 1.0;
    if (mask & eStrokeOverprint)
        m_Stroke.m_bOverprint = false;
    if (mask & eLineWidth)
        m_StrokeShape.m_dLineWidth = 1.0;
    if (mask & eLineCap)
        m_StrokeShape.m_iLineCap = 0;
    if (mask & eLineJoin)
        m_StrokeShape.m_iLineJoin = 0;
    if (mask & eMiterLimit)
        m_StrokeShape.m_dMiterLimit = 10.0;
    // An empty array with phase 0 means a solid line, so both parts are reset together.
    if (mask & eDashPattern) {
        m_StrokeShape.m_DashArray.Clear();
        m_StrokeShape.m_dDashPhase = 0.0;
    }
    if (mask & eStrokeAdjust)
        m_StrokeShape.m_bStrokeAdjust = false;
    if (mask & eCharacterSpacing)
        m_TextParams.m_dCharacterSpacing = 0;
    if (mask & eWordSpacing)
        m_TextParams.m_dWordSpacing = 0;
    if (mask & eHorizontalScaling)
        m_TextParams.m_dHorizontalScaling = 1.0;
    if (mask & eLeading)
        m_dLeading = 0;
    if (mask & eFont)
        m_TextParams.m_pFont = nullptr;
    if (mask & eFontSize)
        m_TextParams.m_dFontSize = 0;
    if (mask & eTextRenderingMode)
        m_iTextRenderingMode = 0;
    if (mask & eTextRise)
        m_TextParams.m_dTextRise = 0;
    if (mask & eTextKnockout)
        m_bTextKnockout = true;
}

// Writes the initial colour of a space into color and always clears pattern. The fill and stroke
// colour space setters, Initialize and the stack's constructor all rely on it to keep the
// component count in step with the space.
void CGraphicsState::GetDefaultColor(PDF::CColorSpace* pColorSpace, DOC::CColor& color, PDF::CObjectPtr& pattern)
{
    pattern = nullptr;
    // A Pattern space takes the initial colour of its base; a chain of bases is finite
    // for spaces the document made, but a cap keeps a malformed one from looping.
    for (int nDepth = 0; nDepth < 16 && RUV::IsObjectAddress(pColorSpace) &&
                         pColorSpace->GetType() == DOC::CColorSpace::ePattern;
         ++nDepth)
        pColorSpace = pColorSpace->GetBase();
    // Reached with a null space, a Pattern space that has no base, or a chain still on Pattern
    // after 16 steps. There is no colour to give, so the count is 0 and the old component values
    // are left behind unused.
    if (!RUV::IsObjectAddress(pColorSpace) || pColorSpace->GetType() == DOC::CColorSpace::ePattern) {
        color.m_nCount = 0;
        return;
    }
    int const n = ComponentCount(pColorSpace);
    switch (pColorSpace->GetType()) {
    // The fourth component is black, so four components give 0, 0, 0, 1, which is solid black. All
    // zeros would mean no ink, that is, white.
    case DOC::CColorSpace::eDeviceCMYK:
        color.m_nCount = n;
        for (int i = 0; i < n; ++i)
            color.m_aComponents[i] = i == 3 ? 1.0 : 0.0;
        break;
    // An indexed colour is a single table index whatever the base space has, so the count is fixed
    // at 1 and the first table entry is chosen.
    case DOC::CColorSpace::eIndexed:
        color.m_nCount = 1;
        color.m_aComponents[0] = 0;
        break;
    // These spaces hold tints, where 1.0 is full colorant. A DeviceN space with three colorants
    // therefore starts at 1, 1, 1.
    case DOC::CColorSpace::eSeparation:
    case DOC::CColorSpace::eDeviceN:
        color.m_nCount = n;
        for (int i = 0; i < n; ++i)
            color.m_aComponents[i] = 1.0;
        break;
    // For gray and RGB spaces zero is black, so DeviceRGB starts at 0, 0, 0.
    default:
        color.m_nCount = n;
        for (int i = 0; i < n; ++i)
            color.m_aComponents[i] = 0;
        break;
    }
}

void CGraphicsState::SetFlatnessTolerance(double d)
{
    m_nSet |= eFlatnessTolerance;
    m_dFlatness = d;
}

void CGraphicsState::SetSmoothnessTolerance(double d)
{
    m_nSet |= eSmoothnessTolerance;
    m_dSmoothness = d;
}

// Matches the name exactly, including case. The default is stored and the bit set before the
// search, so a null or unknown name still leaves a defined intent of 1 that counts as set; only
// the return value and the log tell of the failure.
bool CGraphicsState::SetRenderingIntent(char const* szName)
{
    m_nSet |= eRenderingIntent;
    m_ColorParams.m_iRenderingIntent = 1;
    if (!szName) {
        PDFDOC_LOG_ERROR("Invalid rendering intent '(null)'");
        return false;
    }
    for (int i = 0; i < 4; ++i)
        if (std::strcmp(szName, c_aszIntents[i]) == 0) {
            m_ColorParams.m_iRenderingIntent = i;
            return true;
        }
    PDFDOC_LOG_ERROR("Invalid rendering intent '{}'", szName);
    return false;
}

// Starts from 0, the "Normal" mode, and replaces it on an exact match, so "Screen" stores 2. A
// null or unknown name is logged and returns false with "Normal" in place.
bool CGraphicsState::SetBlendMode(char const* szName)
{
    m_nSet |= eBlendMode;
    m_ColorParams.m_iBlendMode = 0;
    if (!szName) {
        PDFDOC_LOG_ERROR("Invalid blend mode '(null)'");
        return false;
    }
    for (int i = 0; i < 16; ++i)
        if (std::strcmp(szName, c_aszBlendModes[i]) == 0) {
            m_ColorParams.m_iBlendMode = i;
            return true;
        }
    // "Compatible" is a PDF synonym for "Normal". It has no row in the table; the 0 stored above
    // is already right, so accepting the name is enough.
    if (std::strcmp(szName, "Compatible") == 0)
        return true;
    PDFDOC_LOG_ERROR("Invalid blend mode '{}'", szName);
    return false;
}

// Accepts a name or an array of names, as PDF allows for a blend mode, and hands each candidate to
// the string overload. Any other kind of object is treated as an array of length 0 and yields
// false.
bool CGraphicsState::SetBlendMode(PDF::CObject* pValue)
{
    m_ColorParams.m_iBlendMode = 0;
    if (!RUV::IsObjectAddress(pValue) || pValue->GetType() == PDF::CObject::eNull)
        return false;
    if (pValue->IsName())
        return SetBlendMode(pValue->GetName());
    int const n = pValue->IsArray() ? pValue->GetSize() : 0;
    // The first recognised name wins and ends the search. For an array of "Foo", "Multiply",
    // "Screen", the first is logged and fails, the second stores 1, and the third is never looked
    // at.
    for (int i = 0; i < n; ++i) {
        PDF::CObjectPtr const pElement = pValue->GetAt(i);
        // An element that is missing or not a name is passed on as a null string, which the string
        // overload logs and refuses, so the loop goes on to the next element.
        if (SetBlendMode(pElement && pElement->IsName() ? pElement->GetName() : nullptr))
            return true;
    }
    return false;
}

// A value other than 0 or 1 is refused and the earlier mode stays, in contrast to the intent and
// blend mode setters, which fall back to a default. The bit is set in either case.
bool CGraphicsState::SetOverprintMode(int32_t iMode)
{
    m_nSet |= eOverprintMode;
    if (iMode != 0 && iMode != 1) {
        PDFDOC_LOG_ERROR("Invalid overprint mode '{:d}'", iMode);
        return false;
    }
    m_ColorParams.m_iOverprintMode = iMode;
    return true;
}

void CGraphicsState::SetAlphaIsShape(bool b)
{
    m_nSet |= eAlphaIsShape;
    m_ColorParams.m_bAlphaIsShape = b;
}

void CGraphicsState::SetSoftMask(PDF::CObject* pSoftMask)
{
    m_nSet |= eSoftMask;
    // Addresses below 4096 are the none markers of callers, not objects.
    if (RUV::IsObjectAddress(pSoftMask))
        m_ColorParams.m_pSoftMask = pSoftMask;
    else
        m_ColorParams.m_pSoftMask = nullptr;
    // The matrix belongs to the mask just stored, so transforms gathered for an earlier mask must
    // not carry over. ModifyTransform builds it up again from here.
    m_ColorParams.m_SoftMaskMatrix = RUV::CTransformMatrix();
}

// The four slots are replaced together under one bit, so a caller that wants to change one
// function must pass the other three again.
void CGraphicsState::SetTransferFunctions(PDF::CObject* p0, PDF::CObject* p1, PDF::CObject* p2, PDF::CObject* p3)
{
    m_nSet |= eTransferFunction;
    m_ColorParams.m_apTransferFunctions[0] = p0;
    m_ColorParams.m_apTransferFunctions[1] = p1;
    m_ColorParams.m_apTransferFunctions[2] = p2;
    m_ColorParams.m_apTransferFunctions[3] = p3;
}

// Choosing a space also replaces the colour with that space's default, hence the two bits. A
// colour set beforehand is lost, so callers must set the space first and the colour after it.
void CGraphicsState::SetFillColorSpace(PDF::CColorSpace* pColorSpace)
{
    m_nSet |= eFillColorSpace | eFillColor;
    m_Fill.m_pColorSpace = pColorSpace;
    GetDefaultColor(pColorSpace, m_Fill.m_Color, m_Fill.m_pPattern);
}

// Returns the component array inside this object for the caller to fill, with m_nCount already set
// from the current fill space. The result is null if that space is no object; the bit is set even
// then.
double* CGraphicsState::SetFillColor(PDF::CObject* pPattern)
{
    m_nSet |= eFillColor;
    return SetColor(m_Fill, pPattern);
}

void CGraphicsState::SetFillAlpha(double d)
{
    m_nSet |= eFillAlpha;
    m_Fill.m_dAlpha = d;
}

void CGraphicsState::SetFillOverprint(bool b)
{
    m_nSet |= eFillOverprint;
    m_Fill.m_bOverprint = b;
}

// Follows the same rule as the fill side: the stroke colour is reset to the new space's default,
// so the order must be space, then colour.
void CGraphicsState::SetStrokeColorSpace(PDF::CColorSpace* pColorSpace)
{
    m_nSet |= eStrokeColorSpace | eStrokeColor;
    m_Stroke.m_pColorSpace = pColorSpace;
    GetDefaultColor(pColorSpace, m_Stroke.m_Color, m_Stroke.m_pPattern);
}

double* CGraphicsState::SetStrokeColor(PDF::CObject* pPattern)
{
    m_nSet |= eStrokeColor;
    return SetColor(m_Stroke, pPattern);
}

void CGraphicsState::SetStrokeAlpha(double d)
{
    m_nSet |= eStrokeAlpha;
    m_Stroke.m_dAlpha = d;
}

void CGraphicsState::SetStrokeOverprint(bool b)
{
    m_nSet |= eStrokeOverprint;
    m_Stroke.m_bOverprint = b;
}

void CGraphicsState::SetLineWidth(double d)
{
    m_nSet |= eLineWidth;
    m_StrokeShape.m_dLineWidth = d;
}

void CGraphicsState::SetLineCap(int32_t iCap)
{
    m_nSet |= eLineCap;
    m_StrokeShape.m_iLineCap = iCap;
}

void CGraphicsState::SetLineJoin(int32_t iJoin)
{
    m_nSet |= eLineJoin;
    m_StrokeShape.m_iLineJoin = iJoin;
}

void CGraphicsState::SetMiterLimit(double d)
{
    m_nSet |= eMiterLimit;
    m_StrokeShape.m_dMiterLimit = d;
}

// Stores the phase, sizes the dash array and returns its start for the caller to write the
// lengths. The array may be shorter than nCount, so the caller must not write more than 65536
// elements: a request for 100000 gets 65536.
double* CGraphicsState::SetDashPattern(double dPhase, uint64_t nCount)
{
    m_nSet |= eDashPattern;
    m_StrokeShape.m_dDashPhase = dPhase;
    // The largest 64-bit value is a special count: only the phase changes, the existing dash array
    // is kept, and there is nothing for the caller to fill.
    if (nCount == ~uint64_t{0})
        return nullptr;
    // Limiting the count before the cast matters, because a large 64-bit count would not survive
    // conversion to int.
    m_StrokeShape.m_DashArray.SetSize(static_cast<int>(std::min(nCount, c_nMaxDashElements)));
    return m_StrokeShape.m_DashArray.begin();
}

void CGraphicsState::SetStrokeAdjust(bool b)
{
    m_nSet |= eStrokeAdjust;
    m_StrokeShape.m_bStrokeAdjust = b;
}

void CGraphicsState::SetCharacterSpacing(double d)
{
    m_nSet |= eCharacterSpacing;
    m_TextParams.m_dCharacterSpacing = d;
}

void CGraphicsState::SetWordSpacing(double d)
{
    m_nSet |= eWordSpacing;
    m_TextParams.m_dWordSpacing = d;
}

// The value is a factor, not a percentage: the default written by Initialize is 1.0.
void CGraphicsState::SetHorizontalScaling(double d)
{
    m_nSet |= eHorizontalScaling;
    m_TextParams.m_dHorizontalScaling = d;
}

void CGraphicsState::SetLeading(double d)
{
    m_nSet |= eLeading;
    m_dLeading = d;
}

void CGraphicsState::SetTextRise(double d)
{
    m_nSet |= eTextRise;
    m_TextParams.m_dTextRise = d;
}

// Font and size have separate bits but are set as a pair, so one call always marks both.
void CGraphicsState::SetFont(PDF::CFont* pFont, double dSize)
{
    m_nSet |= eFont | eFontSize;
    m_TextParams.m_pFont = pFont;
    m_TextParams.m_dFontSize = dSize;
}

void CGraphicsState::SetTextRenderingMode(int32_t iMode)
{
    m_nSet |= eTextRenderingMode;
    m_iTextRenderingMode = iMode;
}

void CGraphicsState::SetTextKnockout(bool b)
{
    m_nSet |= eTextKnockout;
    m_bTextKnockout = b;
}

// Overlays other on this state: only parameters whose bits are set in other are copied, and m_nSet
// becomes the union. If other has set just a line width of 5 and this state has line cap 1, the
// result has width 5, cap 1 and both bits.
void CGraphicsState::Set(CGraphicsState const& other)
{
    if (&other == this)
        return;
    uint32_t const bits = other.m_nSet;
    m_nSet |= bits;
    CColorParams const& oc = other.m_ColorParams;
    if (bits & eFlatnessTolerance)
        m_dFlatness = other.m_dFlatness;
    if (bits & eRenderingIntent)
        m_ColorParams.m_iRenderingIntent = oc.m_iRenderingIntent;
    if (bits & eBlendMode)
        m_ColorParams.m_iBlendMode = oc.m_iBlendMode;
    if (bits & eOverprintMode)
        m_ColorParams.m_iOverprintMode = oc.m_iOverprintMode;
    if (bits & eAlphaIsShape)
        m_ColorParams.m_bAlphaIsShape = oc.m_bAlphaIsShape;
    if (bits & eSoftMask) {
        m_ColorParams.m_pSoftMask = oc.m_pSoftMask;
        m_ColorParams.m_SoftMaskMatrix = oc.m_SoftMaskMatrix;
    }
    if (bits & eTransferFunction)
        for (int i = 0; i < 4; ++i)
            m_ColorParams.m_apTransferFunctions[i] = oc.m_apTransferFunctions[i];
    if (bits & eSmoothnessTolerance)
        m_dSmoothness = other.m_dSmoothness;
    if (bits & eFillColorSpace)
        m_Fill.m_pColorSpace = other.m_Fill.m_pColorSpace;
    // Components and pattern share one bit and must travel together. Since the colour space
    // setters also mark the colour, a space chosen through them brings its matching colour along.
    if (bits & eFillColor) {
        m_Fill.m_Color = other.m_Fill.m_Color;
        m_Fill.m_pPattern = other.m_Fill.m_pPattern;
    }
    if (bits & eFillAlpha)
        m_Fill.m_dAlpha = other.m_Fill.m_dAlpha;
    if (bits & eFillOverprint)
        m_Fill.m_bOverprint = other.m_Fill.m_bOverprint;
    if (bits & eStrokeColorSpace)
        m_Stroke.m_pColorSpace = other.m_Stroke.m_pColorSpace;
    if (bits & eStrokeColor) {
        m_Stroke.m_Color = other.m_Stroke.m_Color;
        m_Stroke.m_pPattern = other.m_Stroke.m_pPattern;
    }
    if (bits & eStrokeAlpha)
        m_Stroke.m_dAlpha = other.m_Stroke.m_dAlpha;
    if (bits & eStrokeOverprint)
        m_Stroke.m_bOverprint = other.m_Stroke.m_bOverprint;
    DOC::CStrokeShape const& os = other.m_StrokeShape;
    if (bits & eLineWidth)
        m_StrokeShape.m_dLineWidth = os.m_dLineWidth;
    if (bits & eLineCap)
        m_StrokeShape.m_iLineCap = os.m_iLineCap;
    if (bits & eLineJoin)
        m_StrokeShape.m_iLineJoin = os.m_iLineJoin;
    if (bits & eMiterLimit)
        m_StrokeShape.m_dMiterLimit = os.m_dMiterLimit;
    if (bits & eDashPattern) {
        m_StrokeShape.m_DashArray = os.m_DashArray;
        m_StrokeShape.m_dDashPhase = os.m_dDashPhase;
    }
    if (bits & eStrokeAdjust)
        m_StrokeShape.m_bStrokeAdjust = os.m_bStrokeAdjust;
    CTextParams const& ot = other.m_TextParams;
    if (bits & eCharacterSpacing)
        m_TextParams.m_dCharacterSpacing = ot.m_dCharacterSpacing;
    if (bits & eWordSpacing)
        m_TextParams.m_dWordSpacing = ot.m_dWordSpacing;
    if (bits & eHorizontalScaling)
        m_TextParams.m_dHorizontalScaling = ot.m_dHorizontalScaling;
    if (bits & eLeading)
        m_dLeading = other.m_dLeading;
    if (bits & eFont)
        m_TextParams.m_pFont = ot.m_pFont;
    if (bits & eFontSize)
        m_TextParams.m_dFontSize = ot.m_dFontSize;
    if (bits & eTextRenderingMode)
        m_iTextRenderingMode = other.m_iTextRenderingMode;
    if (bits & eTextRise)
        m_TextParams.m_dTextRise = ot.m_dTextRise;
    if (bits & eTextKnockout)
        m_bTextKnockout = other.m_bTextKnockout;
}

// Only a state that holds a soft mask gathers the transform. Without one the matrix stays as it
// is, and SetSoftMask starts it afresh anyway.
void CGraphicsState::ModifyTransform(RUV::CTransformMatrix const& m)
{
    if (m_ColorParams.m_pSoftMask)
        m_ColorParams.m_SoftMaskMatrix.Concatenate(m);
}

// Returns the bits from mask whose values differ between the two states. What either state has
// marked as set plays no part. With line width and line cap in mask, widths 1 and 2 and equal
// caps, only the line width bit comes back.
uint32_t CGraphicsState::PartialCompare(CGraphicsState const& other, uint32_t mask) const
{
    uint32_t n = 0;
    CColorParams const& a = m_ColorParams;
    CColorParams const& b = other.m_ColorParams;
    auto check = [&](uint32_t bit, bool bDiffers) {
        if ((mask & bit) && bDiffers)
            n |= bit;
    };
    check(eFlatnessTolerance, Differs(m_dFlatness, other.m_dFlatness));
    check(eRenderingIntent, a.m_iRenderingIntent != b.m_iRenderingIntent);
    check(eBlendMode, a.m_iBlendMode != b.m_iBlendMode);
    check(eOverprintMode, a.m_iOverprintMode != b.m_iOverprintMode);
    check(eAlphaIsShape, a.m_bAlphaIsShape != b.m_bAlphaIsShape);
    // Masks are compared by address, so two separate objects with equal content count as
    // different. The same mask under another matrix is also a difference.
    check(eSoftMask, a.m_pSoftMask.get() != b.m_pSoftMask.get() || Differs(a.m_SoftMaskMatrix, b.m_SoftMaskMatrix));
    bool bTransfer = false;
    for (int i = 0; i < 4; ++i)
        bTransfer = bTransfer || a.m_apTransferFunctions[i].get() != b.m_apTransferFunctions[i].get();
    check(eTransferFunction, bTransfer);
    check(eSmoothnessTolerance, Differs(m_dSmoothness, other.m_dSmoothness));
    check(eFillColorSpace, m_Fill.m_pColorSpace != other.m_Fill.m_pColorSpace);
    check(eFillColor, ColorDiffers(m_Fill, other.m_Fill));
    check(eFillAlpha, Differs(m_Fill.m_dAlpha, other.m_Fill.m_dAlpha));
    check(eFillOverprint, m_Fill.m_bOverprint != other.m_Fill.m_bOverprint);
    check(eStrokeColorSpace, m_Stroke.m_pColorSpace != other.m_Stroke.m_pColorSpace);
    check(eStrokeColor, ColorDiffers(m_Stroke, other.m_Stroke));
    check(eStrokeAlpha, Differs(m_Stroke.m_dAlpha, other.m_Stroke.m_dAlpha));
    check(eStrokeOverprint, m_Stroke.m_bOverprint != other.m_Stroke.m_bOverprint);
    DOC::CStrokeShape const& s = m_StrokeShape;
    DOC::CStrokeShape const& t = other.m_StrokeShape;
    check(eLineWidth, Differs(s.m_dLineWidth, t.m_dLineWidth));
    check(eLineCap, s.m_iLineCap != t.m_iLineCap);
    check(eLineJoin, s.m_iLineJoin != t.m_iLineJoin);
    check(eMiterLimit, Differs(s.m_dMiterLimit, t.m_dMiterLimit));
    // The sizes are compared first, so the loop below can index both arrays with one bound. It is
    // skipped or stopped as soon as a difference is known.
    bool bDash = Differs(s.m_dDashPhase, t.m_dDashPhase) || s.m_DashArray.size() != t.m_DashArray.size();
    for (int i = 0; !bDash && i < s.m_DashArray.size(); ++i)
        bDash = Differs(s.m_DashArray[i], t.m_DashArray[i]);
    check(eDashPattern, bDash);
    check(eStrokeAdjust, s.m_bStrokeAdjust != t.m_bStrokeAdjust);
    CTextParams const& x = m_TextParams;
    CTextParams const& y = other.m_TextParams;
    check(eCharacterSpacing, Differs(x.m_dCharacterSpacing, y.m_dCharacterSpacing));
    check(eWordSpacing, Differs(x.m_dWordSpacing, y.m_dWordSpacing));
    check(eHorizontalScaling, Differs(x.m_dHorizontalScaling, y.m_dHorizontalScaling));
    check(eLeading, Differs(m_dLeading, other.m_dLeading));
    check(eFont, x.m_pFont != y.m_pFont);
    check(eFontSize, Differs(x.m_dFontSize, y.m_dFontSize));
    check(eTextRenderingMode, m_iTextRenderingMode != other.m_iTextRenderingMode);
    check(eTextRise, Differs(x.m_dTextRise, y.m_dTextRise));
    check(eTextKnockout, m_bTextKnockout != other.m_bTextKnockout);
    return n;
}

// Names come out in table order, not in bit order: 0x00800000 and 0x01000000 together give "font
// size" and then "font". A bit without a row, such as 0x00000010, adds nothing.
void getNames(RUV::CConcatenator<char>& names, uint32_t bits)
{
    for (SParamName const& entry : c_aNames)
        if (bits & entry.nBit)
            names.AddToken(entry.szName);
}

} // namespace PDFDOC
