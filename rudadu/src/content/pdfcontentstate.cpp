// The graphics-state record of content parsing and writing.
#include <rudadu/content/pdfcontentstate.h>

#include <rudadu/colour/pdfcolor.h>
#include <rudadu/document/pdfdoc.h>

#include <cmath>
#include <cstring>
#include <utility>

namespace PDF {

// m_iRenderingIntent is an index into this table, so the order matters: Clear and
// SetRenderingIntent use 1 for RelativeColorimetric.
char const* const CGraphicsState::m_szRI[4] = {"AbsoluteColorimetric", "RelativeColorimetric", "Saturation",
                                               "Perceptual"};
// m_iBlendMode is an index into this table. Normal must stay at 0, the value set by Clear and the
// fallback of both SetBlendMode methods.
char const* const CGraphicsState::m_szBM[16] = {"Normal",     "Multiply",   "Screen",    "Overlay",
                                                "Darken",     "Lighten",    "ColorDodge", "ColorBurn",
                                                "HardLight",  "SoftLight",  "Difference", "Exclusion",
                                                "Hue",        "Saturation", "Color",      "Luminosity"};

namespace {

// Exact, case-sensitive search. Gives -1 for a null name as well as for an unknown one, so callers
// need a single test. nCount must not exceed the size of the table.
int IndexOf(char const* const* table, int nCount, char const* szName)
{
    if (!szName)
        return -1;
    for (int i = 0; i < nCount; ++i)
        if (std::strcmp(table[i], szName) == 0)
            return i;
    return -1;
}

bool SameMatrix(CTransformMatrix const& x, CTransformMatrix const& y)
{
    return !(x != y);
}

} // namespace

// The document is set before Clear runs, because Clear asks it for the default gray colour space.
CGraphicsState::CGraphicsState(CDocument* pDocument) : m_pDocument(pDocument)
{
    Clear();
}

// The copy keeps the source's document, so that clearing a copy finds the same default
// colour space as the original. Member by member: every q copies the state, and building
// the defaults first (two zeroed colours, the dash array) and then assigning over them
// cost as much again.
CGraphicsState::CGraphicsState(CGraphicsState const& other) = default;

// The members release what they count; resetting every field first (as Clear does) is
// wasted on a state about to go, which every Q pops.
CGraphicsState::~CGraphicsState() = default;

// Copies the counted handles here and the rest through CopyValues. The document is left out on
// purpose of neither list: the target keeps its own m_pDocument, unlike a copy-constructed state,
// which takes that of the source.
CGraphicsState& CGraphicsState::operator=(CGraphicsState const& o)
{
    if (this == &o)
        return *this;
    m_strokePattern = o.m_strokePattern;
    m_fillPattern = o.m_fillPattern;
    m_blackGeneration = o.m_blackGeneration;
    m_blackGeneration2 = o.m_blackGeneration2;
    m_undercolorRemoval = o.m_undercolorRemoval;
    m_undercolorRemoval2 = o.m_undercolorRemoval2;
    m_transfer = o.m_transfer;
    m_transfer2 = o.m_transfer2;
    m_halftone = o.m_halftone;
    m_softMask = o.m_softMask;
    CopyValues(o);
    return *this;
}

// For a state about to go (the popped one of a Q): the counted handles change hands
// instead of being counted up and down again.
CGraphicsState& CGraphicsState::operator=(CGraphicsState&& o) noexcept
{
    if (this == &o)
        return *this;
    m_strokePattern = std::move(o.m_strokePattern);
    m_fillPattern = std::move(o.m_fillPattern);
    m_blackGeneration = std::move(o.m_blackGeneration);
    m_blackGeneration2 = std::move(o.m_blackGeneration2);
    m_undercolorRemoval = std::move(o.m_undercolorRemoval);
    m_undercolorRemoval2 = std::move(o.m_undercolorRemoval2);
    m_transfer = std::move(o.m_transfer);
    m_transfer2 = std::move(o.m_transfer2);
    m_halftone = std::move(o.m_halftone);
    m_softMask = std::move(o.m_softMask);
    // The plain values are copied, not moved, so the source keeps them and gives up its handles
    // alone. As in the copy assignment, m_pDocument stays as it was.
    CopyValues(o);
    return *this;
}

// Every field but the counted handles and the document.
void CGraphicsState::CopyValues(CGraphicsState const& o) noexcept
{
    // A new plain field has to be added here by hand, and to operator==, Clear and, where it can
    // be inherited, SetInherited. The defaulted copy constructor picks it up by itself, so
    // forgetting it here would make construction and assignment differ.
    m_ctm = o.m_ctm;
    // The colour spaces, like m_pFont below, are pointers copied without counting: the state does
    // not keep them alive.
    m_pStrokeColorSpace = o.m_pStrokeColorSpace;
    m_pFillColorSpace = o.m_pFillColorSpace;
    m_strokeColor = o.m_strokeColor;
    m_fillColor = o.m_fillColor;
    m_iTextObject = o.m_iTextObject;
    m_dCharSpacing = o.m_dCharSpacing;
    m_dWordSpacing = o.m_dWordSpacing;
    m_dHorizScaling = o.m_dHorizScaling;
    m_dLeading = o.m_dLeading;
    m_dFontSize = o.m_dFontSize;
    m_iRenderingMode = o.m_iRenderingMode;
    m_dRise = o.m_dRise;
    m_bKnockout = o.m_bKnockout;
    m_textMatrix = o.m_textMatrix;
    m_lineMatrix = o.m_lineMatrix;
    m_dLineWidth = o.m_dLineWidth;
    m_iLineCap = o.m_iLineCap;
    m_iLineJoin = o.m_iLineJoin;
    m_dMiterLimit = o.m_dMiterLimit;
    m_iDashCount = o.m_iDashCount;
    // The whole array is copied whatever m_iDashCount says, which also covers the count of -1 set
    // by SetInherited.
    std::memcpy(m_aDash, o.m_aDash, sizeof m_aDash);
    m_dDashPhase = o.m_dDashPhase;
    m_iRenderingIntent = o.m_iRenderingIntent;
    m_bStrokeOverprint = o.m_bStrokeOverprint;
    m_bFillOverprint = o.m_bFillOverprint;
    m_iOverprintMode = o.m_iOverprintMode;
    m_pFont = o.m_pFont;
    m_dFlatness = o.m_dFlatness;
    m_dSmoothness = o.m_dSmoothness;
    m_bStrokeAdjustment = o.m_bStrokeAdjustment;
    m_iBlendMode = o.m_iBlendMode;
    m_dStrokeAlpha = o.m_dStrokeAlpha;
    m_dFillAlpha = o.m_dFillAlpha;
    m_bAlphaIsShape = o.m_bAlphaIsShape;
    m_dFontScale = o.m_dFontScale;
    m_dSpaceWidth = o.m_dSpaceWidth;
    m_dLegacySpaceWidth = o.m_dLegacySpaceWidth;
    m_bCIDFont = o.m_bCIDFont;
    m_bVertical = o.m_bVertical;
    m_bUncolored = o.m_bUncolored;
}

// Compares the states field by field, leaving out the document and m_iTextObject. Handles are
// compared by object identity, so two separate pattern objects with the same content make the
// states differ. The current matrix has a tolerance; the other numbers, apart from the two text
// matrices, must match exactly.
bool CGraphicsState::operator==(CGraphicsState const& o) const
{
    // Walks the six matrix entries starting at a, which relies on them lying next to each other as
    // doubles.
    double const* p = &m_ctm.a;
    double const* q = &o.m_ctm.a;
    // Entries less than 1e-5 apart count as equal: 1.0 matches 1.000001 but not 1.001. Written as
    // a negated "less than", the test also makes a NaN entry count as a difference.
    for (int i = 0; i < 6; ++i)
        if (!(std::fabs(p[i] - q[i]) < 1e-5))
            return false;
    if (!CompareColorSpace(m_pStrokeColorSpace, o.m_pStrokeColorSpace) ||
        !CompareColorSpace(m_pFillColorSpace, o.m_pFillColorSpace))
        return false;
    if (m_strokeColor != o.m_strokeColor || m_fillColor != o.m_fillColor)
        return false;
    if (m_strokePattern.get() != o.m_strokePattern.get() || m_fillPattern.get() != o.m_fillPattern.get())
        return false;
    if (m_dCharSpacing != o.m_dCharSpacing || m_dWordSpacing != o.m_dWordSpacing ||
        m_dHorizScaling != o.m_dHorizScaling || m_dLeading != o.m_dLeading || m_dFontSize != o.m_dFontSize ||
        m_iRenderingMode != o.m_iRenderingMode || m_dRise != o.m_dRise || m_bKnockout != o.m_bKnockout ||
        !SameMatrix(m_textMatrix, o.m_textMatrix) || !SameMatrix(m_lineMatrix, o.m_lineMatrix))
        return false;
    if (m_dLineWidth != o.m_dLineWidth || m_iLineCap != o.m_iLineCap || m_iLineJoin != o.m_iLineJoin ||
        m_dMiterLimit != o.m_dMiterLimit || m_iDashCount != o.m_iDashCount)
        return false;
    // The counts are known to be equal by now, so one bound serves both arrays. With a count of 0
    // or -1 nothing is compared, and leftover array values do not matter.
    for (int i = 0; i < m_iDashCount && i < c_nMaxDash; ++i)
        if (m_aDash[i] != o.m_aDash[i])
            return false;
    if (m_dDashPhase != o.m_dDashPhase)
        return false;
    if (m_iRenderingIntent != o.m_iRenderingIntent || m_bStrokeOverprint != o.m_bStrokeOverprint ||
        m_bFillOverprint != o.m_bFillOverprint || m_iOverprintMode != o.m_iOverprintMode || m_pFont != o.m_pFont ||
        m_blackGeneration.get() != o.m_blackGeneration.get() ||
        m_blackGeneration2.get() != o.m_blackGeneration2.get() ||
        m_undercolorRemoval.get() != o.m_undercolorRemoval.get() ||
        m_undercolorRemoval2.get() != o.m_undercolorRemoval2.get() || m_transfer.get() != o.m_transfer.get() ||
        m_transfer2.get() != o.m_transfer2.get() || m_halftone.get() != o.m_halftone.get())
        return false;
    if (m_dFlatness != o.m_dFlatness || m_dSmoothness != o.m_dSmoothness ||
        m_bStrokeAdjustment != o.m_bStrokeAdjustment || m_iBlendMode != o.m_iBlendMode ||
        m_softMask.get() != o.m_softMask.get() || m_dStrokeAlpha != o.m_dStrokeAlpha ||
        m_dFillAlpha != o.m_dFillAlpha || m_bAlphaIsShape != o.m_bAlphaIsShape)
        return false;
    return m_dFontScale == o.m_dFontScale && m_dSpaceWidth == o.m_dSpaceWidth &&
           m_dLegacySpaceWidth == o.m_dLegacySpaceWidth && m_bCIDFont == o.m_bCIDFont &&
           m_bVertical == o.m_bVertical && m_bUncolored == o.m_bUncolored;
}

// Sets the state that content starts from. Every handle is replaced by an empty one, which
// releases what the state held before.
void CGraphicsState::Clear()
{
    m_ctm = CTransformMatrix::Identity;
    // Without a document both colour space pointers become null, so readers must allow for that;
    // CColorChecker::CheckCurrentColor, for one, returns at once.
    CColorSpace* pGray = m_pDocument ? m_pDocument->GetDefaultDevGrayColorSpace() : nullptr;
    m_pStrokeColorSpace = pGray;
    m_pFillColorSpace = pGray;
    m_strokeColor = CColor();
    // One component of value 0, which is black in the gray space set above.
    m_strokeColor.m_nCount = 1;
    m_fillColor = m_strokeColor;
    m_strokePattern = CObjectPtr();
    m_fillPattern = CObjectPtr();
    m_iTextObject = 0;
    m_dCharSpacing = 0;
    m_dWordSpacing = 0;
    // Kept as a factor, so 1.0 stands for the unscaled width that content writes as 100.
    m_dHorizScaling = 1.0;
    m_dLeading = 0;
    m_dFontSize = 1.0;
    m_iRenderingMode = 0;
    m_dRise = 0;
    m_bKnockout = true;
    m_textMatrix = CTransformMatrix::Identity;
    m_lineMatrix = CTransformMatrix::Identity;
    m_dLineWidth = 1.0;
    m_iLineCap = 0;
    m_iLineJoin = 0;
    m_dMiterLimit = 10.0;
    // No dashes means a solid line; SetInherited uses -1 instead to tell "not set" from "solid".
    m_iDashCount = 0;
    std::memset(m_aDash, 0, sizeof m_aDash);
    m_dDashPhase = 0;
    m_iRenderingIntent = 1;
    m_bStrokeOverprint = false;
    m_bFillOverprint = false;
    m_iOverprintMode = 0;
    m_pFont = nullptr;
    m_blackGeneration = CObjectPtr();
    m_blackGeneration2 = CObjectPtr();
    m_undercolorRemoval = CObjectPtr();
    m_undercolorRemoval2 = CObjectPtr();
    m_transfer = CObjectPtr();
    m_transfer2 = CObjectPtr();
    m_halftone = CObjectPtr();
    m_dFlatness = 1.0;
    m_dSmoothness = 1.0;
    m_bStrokeAdjustment = false;
    m_iBlendMode = 0;
    m_softMask = CObjectPtr();
    m_dStrokeAlpha = 1.0;
    m_dFillAlpha = 1.0;
    m_bAlphaIsShape = false;
    m_dFontScale = 0.001;
    m_dSpaceWidth = 0.2;
    m_dLegacySpaceWidth = 0.2;
    m_bCIDFont = false;
    m_bVertical = false;
    m_bUncolored = false;
}

// Marks fields as not set, mostly with values that a real setting cannot have, such as -1 for a
// line width or cap style. The booleans have no such value and fall back to fixed defaults. The
// matrices, m_iTextObject, the dash array and the font metrics from m_dFontScale on are not
// touched.
void CGraphicsState::SetInherited(bool bKeepTransparency)
{
    m_pStrokeColorSpace = nullptr;
    m_pFillColorSpace = nullptr;
    // No components at all, in contrast to Clear, which leaves one component of 0.
    m_strokeColor.m_nCount = 0;
    m_fillColor.m_nCount = 0;
    m_strokePattern = CObjectPtr();
    m_fillPattern = CObjectPtr();
    // Spacing, leading and rise may be negative in valid content, so -1 could be a real value; a
    // constant of its own marks them instead.
    m_dCharSpacing = c_dInheritedSpacing;
    m_dWordSpacing = c_dInheritedSpacing;
    m_dHorizScaling = c_dInheritedScaling;
    m_dLeading = c_dInheritedSpacing;
    m_dFontSize = 1.0;
    m_iRenderingMode = -1;
    m_dRise = c_dInheritedSpacing;
    m_bKnockout = true;
    m_dLineWidth = -1.0;
    m_iLineCap = -1;
    m_iLineJoin = -1;
    m_dMiterLimit = -1.0;
    m_iDashCount = -1;
    m_dDashPhase = -1.0;
    m_iRenderingIntent = -1;
    m_bStrokeOverprint = false;
    m_bFillOverprint = false;
    m_iOverprintMode = -1;
    m_pFont = nullptr;
    m_blackGeneration = CObjectPtr();
    m_blackGeneration2 = CObjectPtr();
    m_undercolorRemoval = CObjectPtr();
    m_undercolorRemoval2 = CObjectPtr();
    m_transfer = CObjectPtr();
    m_transfer2 = CObjectPtr();
    m_halftone = CObjectPtr();
    m_dFlatness = -1.0;
    m_dSmoothness = -1.0;
    m_bStrokeAdjustment = false;
    // With bKeepTransparency the blend mode, soft mask, both alphas and the alpha-is-shape flag
    // keep their present values.
    if (!bKeepTransparency) {
        m_iBlendMode = -1;
        m_softMask = CObjectPtr();
        m_dStrokeAlpha = -1.0;
        m_dFillAlpha = -1.0;
        m_bAlphaIsShape = false;
    }
}

// The default is set first, so an unknown or null name selects it instead of keeping the previous
// intent. "Saturation" gives 2, "Foo" gives 1.
void CGraphicsState::SetRenderingIntent(char const* szName)
{
    m_iRenderingIntent = 1;
    int const i = IndexOf(m_szRI, 4, szName);
    if (i >= 0)
        m_iRenderingIntent = i;
}

// Reports whether the name was known; the mode is set either way. "Screen" gives 2 and true, "Foo"
// gives 0 and false.
bool CGraphicsState::SetBlendMode(char const* szName)
{
    m_iBlendMode = 0;
    int const i = IndexOf(m_szBM, 16, szName);
    if (i >= 0) {
        m_iBlendMode = i;
        return true;
    }
    // "Compatible" is not in the table because it means the same as Normal: the mode stays 0, yet
    // the name counts as known. Null gives false.
    return szName && std::strcmp(szName, "Compatible") == 0;
}

// Accepts a name or an array of names in order of preference and takes the first one it knows:
// [/Foo /Multiply /Screen] skips Foo and gives 1. There is no result to show that nothing matched;
// the mode is then 0.
void CGraphicsState::SetBlendMode(CObject* pValue)
{
    m_iBlendMode = 0;
    if (!RUV::IsObjectAddress(pValue))
        return;
    if (pValue->IsName()) {
        int const i = IndexOf(m_szBM, 16, pValue->GetName());
        if (i >= 0)
            m_iBlendMode = i;
        return;
    }
    int const n = pValue->GetSize();
    for (int k = 0; k < n; ++k) {
        CObjectPtr const p = pValue->GetAt(k);
        if (!p->IsName())
            continue;
        char const* sz = p->GetName();
        int const i = IndexOf(m_szBM, 16, sz);
        if (i >= 0) {
            m_iBlendMode = i;
            return;
        }
        // Compatible is a match for Normal, so the search must end here. Otherwise [/Compatible
        // /Multiply] would go on and end as Multiply.
        if (sz && std::strcmp(sz, "Compatible") == 0)
            return;
    }
}

} // namespace PDF
