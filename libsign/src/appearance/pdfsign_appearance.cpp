// Placement of a signature appearance on its page and the layout of its blocks.
#include <libsign/appearance/pdfsign_appearance.h>

#include <duzuru/core/ruverror.h>

#include <algorithm>

namespace PDFSIGN {

namespace {

// Used for an unusable size or position of the appearance; kErrCorrupt is for a page that yields
// no box.
constexpr TPDFErrorCode kErrArgument = 0x80300103u;
constexpr TPDFErrorCode kErrCorrupt = 0x80300110u;

void Fail(RUV::CLastErrorSetter& setter, TPDFErrorCode code, char const* szText)
{
    setter.Set(new RUV::CError(code, "error", {szText}));
}

// The comparison is exact, and ReadBox gives four zeros for an absent entry, so a box written as 0
// 0 0 0 is treated as absent too.
bool IsZero(PDF::CRect const& r) noexcept
{
    return r.left == 0.0 && r.bottom == 0.0 && r.right == 0.0 && r.top == 0.0;
}

// A box read as an inherited page attribute; a missing or malformed one is all zero.
PDF::CRect ReadBox(PDF::CObjectPtr const& pPage, char const* szKey)
{
    PDF::CObjectPtr const pBox = PDF::CPage::GetAttribute(pPage, szKey);
    if (!pBox || !pBox->IsArray())
        return PDF::CRect();
    return PDF::CRect(pBox);
}

} // namespace

// Both boxes may be inherited from a parent page node. When neither is usable the result is false
// and box keeps its former value.
bool GetPageBox(PDF::CObjectPtr const& pPage, PDF::CRect& box)
{
    return CombinePageBoxes(ReadBox(pPage, "CropBox"), ReadBox(pPage, "MediaBox"), box);
}

// Intersects the two boxes, or takes the one that is present. Each edge is clamped into the crop
// box, so the result cannot be inverted as long as the inputs are not: with crop 0 to 100 and
// media 150 to 300 horizontally, x1 and x2 both become 100.
bool CombinePageBoxes(PDF::CRect const& crop, PDF::CRect const& media, PDF::CRect& box)
{
    bool const bNoCrop = IsZero(crop);
    bool const bNoMedia = IsZero(media);
    if (bNoCrop && bNoMedia)
        return false;
    if (bNoCrop) {
        box = media;
        return true;
    }
    if (bNoMedia) {
        box = crop;
        return true;
    }
    // Boxes that do not overlap give a box of zero width or height on the crop box's edge.
    double const x1 = std::min(crop.right, std::max(media.left, crop.left));
    double const y1 = std::min(crop.top, std::max(media.bottom, crop.bottom));
    double const x2 = std::max(crop.left, std::min(media.right, crop.right));
    double const y2 = std::max(crop.bottom, std::min(media.top, crop.top));
    box = PDF::CRect(x1, y1, x2, y2);
    return true;
}

// Brings the angle into 0 to 359, so 450 gives 90 and -90 gives 270. A missing or non-integer
// entry counts as 0. The angle is not rounded to a quarter turn.
int GetPageRotation(PDF::CObjectPtr const& pPage)
{
    PDF::CObjectPtr const pRotate = PDF::CPage::GetAttribute(pPage, "Rotate");
    long long n = pRotate && pRotate->IsInteger() ? pRotate->GetIntegerValue() : 0;
    n %= 360;
    // The remainder of a negative number is negative or zero in C++, hence the correction.
    if (n < 0)
        n += 360;
    return static_cast<int>(n);
}

// --- CAppearance --------------------------------------------------------------------

CAppearance::CAppearance() = default;
CAppearance::~CAppearance() = default;

// The rectangle is in the appearance's own coordinates, with its lower left corner at the origin;
// GetTransform supplies the step to page coordinates.
bool CAppearance::GetRect(PDF::CRect& rect) const
{
    RUV::CLastErrorSetter setter;
    if (m_size.width == 0.0 || m_size.height == 0.0) {
        Fail(setter, kErrArgument, "The appearance has an invalid size.");
        return false;
    }
    rect = PDF::CRect(0.0, 0.0, m_size.width, m_size.height);
    return true;
}

// Builds the matrix from appearance to page coordinates. The margins count from the edges of the
// page as displayed, so the page's rotation decides which box edge each one refers to. The matrix
// argument is written only on success.
bool CAppearance::GetTransform(PDF::CObjectPtr const& pPage, PDF::CTransformMatrix& matrix) const
{
    RUV::CLastErrorSetter setter;
    PDF::CRect box;
    if (!GetPageBox(pPage, box)) {
        Fail(setter, kErrCorrupt, "Unable to get the page's bounding box.");
        return false;
    }
    bool const bNone = !m_top && !m_right && !m_bottom && !m_left;
    double const top = m_top.value_or(0.0);
    double const left = m_left.value_or(0.0);
    // Default placement: 12 points from the right and bottom edges of the displayed page.
    bool const bBottom = bNone || m_bottom.has_value();
    bool const bLeft = !bNone && m_left.has_value();
    double const bottom = bNone ? 12.0 : m_bottom.value_or(0.0);
    double const right = bNone ? 12.0 : m_right.value_or(0.0);
    // Exactly one of top and bottom and exactly one of left and right must be set, unless all four
    // are absent. Setting only left, for instance, fails because the vertical position stays open.
    if (!bNone && (m_top.has_value() == m_bottom.has_value() || m_left.has_value() == m_right.has_value())) {
        Fail(setter, kErrArgument,
             "The appearance specifies an invalid combination of position coordinates (top, right, bottom, left).");
        return false;
    }
    double const W = m_size.width;
    double const H = m_size.height;
    double tx = 0.0;
    double ty = 0.0;
    int const nRotation = GetPageRotation(pPage);
    // Each case finds where the appearance's lower left corner lands, since the rotation turns the
    // appearance about that corner. Example: box 0 0 612 792, rotation 90, size 200 by 100,
    // default placement. tx is 612 - 12 = 600 and ty is 792 - 12 - 200 = 580, so the turned field
    // covers x 500 to 600 and y 580 to 780, 12 points from the right and top box edges, which are
    // displayed as bottom and right.
    switch (nRotation) {
    case 0:
        tx = bLeft ? box.left + left : box.right - right - W;
        ty = bBottom ? box.bottom + bottom : box.top - top - H;
        break;
    case 90:
        tx = bBottom ? box.right - bottom : box.left + top + H;
        ty = bLeft ? box.bottom + left : box.top - right - W;
        break;
    case 180:
        tx = bLeft ? box.right - left : box.left + right + W;
        ty = bBottom ? box.top - bottom : box.bottom + top + H;
        break;
    case 270:
        tx = bBottom ? box.left + bottom : box.right - top - H;
        ty = bLeft ? box.top - left : box.bottom + right + W;
        break;
    default:
        break;
    }
    PDF::CTransformMatrix m = PDF::CTransformMatrix::Identity;
    // The translation has to come before the rotation; in the other order the offsets would be
    // turned as well.
    m.Translate(tx, ty);
    m.Rotate(nRotation);

    PDF::CRect rect;
    if (!GetRect(rect)) {
        setter.Propagate();
        return false;
    }
    // From here on rect is in page coordinates. A field that only partly juts out of the box still
    // passes the test.
    static_cast<RUV::CTransformMatrix const&>(m).Transform(static_cast<RUV::CRect&>(rect));
    // Touching the right or top edge from outside counts as overlapping, the left or bottom not.
    if (!(rect.right > box.left && rect.left <= box.right && rect.top > box.bottom && rect.bottom <= box.top)) {
        Fail(setter, kErrArgument, "Signature form field is positionend outside of the page's bounding box.");
        return false;
    }
    matrix = m;
    return true;
}

// Gives the area covered on the unrotated page, so at 90 or 270 degrees width and height are
// exchanged against the appearance's size.
bool CAppearance::GetBoundingBox(PDF::CObjectPtr const& pPage, PDF::CRect& rect) const
{
    RUV::CLastErrorSetter setter;
    PDF::CTransformMatrix m = PDF::CTransformMatrix::Identity;
    PDF::CRect r;
    if (!GetTransform(pPage, m) || !GetRect(r)) {
        setter.Propagate();
        return false;
    }
    static_cast<RUV::CTransformMatrix const&>(m).Transform(static_cast<RUV::CRect&>(r));
    rect = r;
    return true;
}

// Only ever shrinks a size that is already set; a size of zero or less takes over the field's.
// Width and height are limited separately, so the proportions can change: a size of 80 by 80 in a
// 100 by 50 field at 90 degrees becomes 50 by 80.
bool CAppearance::FitIntoPredefinedField(PDF::CRect const& field, int nRotation)
{
    double w = field.right - field.left;
    double h = field.top - field.bottom;
    if (w < 0)
        w = -w;
    if (h < 0)
        h = -h;
    int n = nRotation % 360;
    if (n < 0)
        n += 360;
    // The field is measured on the unrotated page, the appearance's size as displayed.
    if (n == 90 || n == 270)
        std::swap(w, h);
    if (m_size.width <= 0 || w < m_size.width)
        m_size.width = w;
    if (m_size.height <= 0 || h < m_size.height)
        m_size.height = h;
    return true;
}

// --- CAppearanceBlock ---------------------------------------------------------------

CAppearanceBlock::~CAppearanceBlock() = default;

// Turns the declared values into the final box inside size, keeping 2 points free on each side.
// m_declared stays untouched, so a later call with another size starts afresh.
void CAppearanceBlock::Accommodate(RUV::CSize const& size)
{
    SBlockBox const& d = m_declared;
    double const W = size.width;
    double const H = size.height;
    double const a = d.marginTop.value_or(0.0);
    double const b = d.marginLeft.value_or(0.0);

    double const innerH = H - 4.0;
    double height = d.height ? std::min(*d.height, innerH) : innerH - a;
    double const innerW = W - 4.0;
    double width = d.width ? std::min(*d.width, innerW) : innerW - b;

    // A declared margin counts from the inner area, hence the added 2; without one the block is
    // centred.
    double marginLeft = d.marginLeft ? 2.0 + *d.marginLeft : (W - width) / 2.0;
    double marginTop = d.marginTop ? 2.0 + *d.marginTop : (H - height) / 2.0;
    // Moves the block back when margin and width together exceed the inner area. With W 200, width
    // 190 and left margin 10, the excess is 10 + 190 - 196 = 4, so the margin drops from 12 to 8
    // and the block ends at 198.
    if (b + width - innerW > 0)
        marginLeft -= b + width - innerW;
    if (a + height - innerH > 0)
        marginTop -= a + height - innerH;

    m_box.width = width;
    m_box.height = height;
    m_box.marginLeft = marginLeft;
    m_box.marginTop = marginTop;
    m_box.marginRight = d.marginRight ? *d.marginRight : W - width - marginLeft;
    // GetTransformation takes its vertical offset from this margin, so a declared top margin
    // affects the position only when no bottom margin is declared.
    m_box.marginBottom = d.marginBottom ? *d.marginBottom : H - height - marginTop;
}

// Appends to the matrix passed in: the move to the box's corner, the centring, then the scaling
// left to OnGetScale. It works on the box computed by Accommodate, where an unset value counts as
// 0.
bool CAppearanceBlock::GetTransformation(double dContentWidth, double dContentHeight,
                                         RUV::CTransformMatrix& matrix) const
{
    double const width = m_box.width.value_or(0.0);
    double const height = m_box.height.value_or(0.0);
    matrix.Translate(m_box.marginLeft.value_or(0.0), m_box.marginBottom.value_or(0.0));
    double const sx = width / dContentWidth;
    double const sy = height / dContentHeight;
    // The smaller scale fits the content, and the spare room in the other direction is halved.
    // Content of 200 by 50 in a box of 100 by 50 has scales 0.5 and 1, is drawn 25 high and moves
    // up by 12.5.
    if (sx > sy)
        matrix.Translate((width - dContentWidth * sy) / 2.0, 0.0);
    else
        matrix.Translate(0.0, (height - dContentHeight * sx) / 2.0);
    OnGetScale(dContentWidth, dContentHeight, sx, sy, matrix);
    return true;
}

// For content drawn as a square of side 1, as image XObjects are: the factors are the final width
// and height themselves, not ratios. In the direction that limits the fit, this is the box's full
// extent.
void CAppearanceBlock::ScaleUnitSquare(double dContentWidth, double dContentHeight, double dScaleX, double dScaleY,
                                       RUV::CTransformMatrix& matrix) const
{
    if (dScaleY > dScaleX)
        matrix.Scale(m_box.width.value_or(0.0), dContentHeight * dScaleX);
    else
        matrix.Scale(dContentWidth * dScaleY, m_box.height.value_or(0.0));
}

// --- Blocks -------------------------------------------------------------------------

CAppearanceImage::~CAppearanceImage() = default;
CAppearancePdf::~CAppearancePdf() = default;

void CAppearanceText::OnGetScale(double dContentWidth, double dContentHeight, double dScaleX, double dScaleY,
                                 RUV::CTransformMatrix& matrix) const
{
    ScaleUnitSquare(dContentWidth, dContentHeight, dScaleX, dScaleY, matrix);
}

void CAppearanceImage::OnGetScale(double dContentWidth, double dContentHeight, double dScaleX, double dScaleY,
                                  RUV::CTransformMatrix& matrix) const
{
    ScaleUnitSquare(dContentWidth, dContentHeight, dScaleX, dScaleY, matrix);
}

// The copied page keeps its own units, so it takes the plain ratio, the same in both directions to
// preserve the aspect.
void CAppearancePdf::OnGetScale(double, double, double dScaleX, double dScaleY, RUV::CTransformMatrix& matrix) const
{
    double const s = std::min(dScaleX, dScaleY);
    matrix.Scale(s, s);
}

} // namespace PDFSIGN
