// Placement of signature appearances: the six position combinations on pages of every
// rotation, the page box (crop box clipped to the media box), the check order of the
// placement errors with their texts and codes, fitting into an existing field, and the
// layout of blocks, laid out again from what was declared for a second signature.
#include <libsign/appearance/pdfsign_appearance.h>

#include <rudadu/syntax/pdfobject.h>

#include <duzuru/core/ruverror.h>

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

namespace {

using PDFSIGN::CAppearance;
using PDFSIGN::CAppearanceImage;
using PDFSIGN::CAppearancePdf;
using PDFSIGN::CAppearanceText;

PDF::CObjectPtr Page(PDF::CRect const& media, std::optional<PDF::CRect> crop = std::nullopt,
                     std::optional<int> rotate = std::nullopt)
{
    PDF::CObjectPtr const pPage(new PDF::CDictionaryObject());
    if (!(media == PDF::CRect()))
        pPage->AddEntry("MediaBox", media);
    if (crop)
        pPage->AddEntry("CropBox", *crop);
    if (rotate)
        pPage->AddEntry("Rotate", PDF::CObjectPtr(new PDF::CIntegerObject(*rotate)));
    return pPage;
}

PDF::CRect const kLetter(0, 0, 612, 792);

struct SPosition {
    std::optional<double> top = std::nullopt;
    std::optional<double> right = std::nullopt;
    std::optional<double> bottom = std::nullopt;
    std::optional<double> left = std::nullopt;
};

RUV::CObjectPtr<CAppearance> MakeAppearance(double w, double h, SPosition const& pos)
{
    RUV::CObjectPtr<CAppearance> p(new CAppearance());
    p->SetSize(RUV::CSize(w, h));
    p->SetTop(pos.top);
    p->SetRight(pos.right);
    p->SetBottom(pos.bottom);
    p->SetLeft(pos.left);
    return p;
}

std::string LastMessage()
{
    char const* sz = RUV::IError::GetLastErrorMessage();
    return sz ? sz : "";
}

TPDFErrorCode LastCode()
{
    RUV::IError* p = RUV::IError::s_lastError;
    return p ? p->GetCode() : 0;
}

void ExpectRect(PDF::CRect const& r, double x1, double y1, double x2, double y2, std::string const& what)
{
    EXPECT_NEAR(r.left, x1, 1e-9) << what;
    EXPECT_NEAR(r.bottom, y1, 1e-9) << what;
    EXPECT_NEAR(r.right, x2, 1e-9) << what;
    EXPECT_NEAR(r.top, y2, 1e-9) << what;
}

constexpr char kCombination[] =
    "The appearance specifies an invalid combination of position coordinates (top, right, bottom, left).";
constexpr char kOutside[] = "Signature form field is positionend outside of the page's bounding box.";
constexpr char kSize[] = "The appearance has an invalid size.";
constexpr char kNoBox[] = "Unable to get the page's bounding box.";

} // namespace

TEST(AppearancePlacement, DefaultIsBottomRight)
{
    auto const p = MakeAppearance(200, 50, {});
    PDF::CRect r;
    ASSERT_TRUE(p->GetBoundingBox(Page(kLetter), r)) << LastMessage();
    ExpectRect(r, 400, 12, 600, 62, "default");
    EXPECT_EQ(LastCode(), 0u);
}

// The six ways to give one of top/bottom and one of left/right, with the defaults, on
// every rotation: the widget keeps its distances from the displayed page's edges.
TEST(AppearancePlacement, PositionsOnRotatedPages)
{
    struct SCase {
        int rotate;
        SPosition pos;
        double x1, y1, x2, y2;
    };
    // 100 x 40 appearance on 0 0 612 792.
    SCase const cases[] = {
        {0, {.bottom = 10, .left = 20}, 20, 10, 120, 50},
        {0, {.top = 10, .left = 20}, 20, 742, 120, 782},
        {0, {.right = 10, .bottom = 20}, 502, 20, 602, 60},
        {0, {.top = 10, .right = 20}, 492, 742, 592, 782},
        // Displayed page is 792 wide and 612 high; left counts along page y.
        {90, {.top = 20, .left = 10}, 20, 10, 60, 110},
        {90, {.bottom = 20, .left = 10}, 552, 10, 592, 110},
        {90, {.right = 10, .bottom = 20}, 552, 682, 592, 782},
        {90, {.top = 20, .right = 10}, 20, 682, 60, 782},
        {180, {.bottom = 10, .left = 20}, 492, 742, 592, 782},
        {180, {.top = 10, .right = 20}, 20, 10, 120, 50},
        {270, {.bottom = 20, .left = 10}, 20, 682, 60, 782},
        {270, {.top = 20, .right = 10}, 552, 10, 592, 110},
        // -90 is 270 and 450 is 90.
        {-90, {.bottom = 20, .left = 10}, 20, 682, 60, 782},
        {450, {.top = 20, .left = 10}, 20, 10, 60, 110},
        // Default placement on a page turned by 90: 12 from the displayed right and bottom.
        {90, {}, 560, 680, 600, 780},
    };
    for (auto const& c : cases) {
        std::string const what = "rotate " + std::to_string(c.rotate) + " at " + std::to_string(c.x1);
        auto const p = MakeAppearance(100, 40, c.pos);
        PDF::CRect r;
        ASSERT_TRUE(p->GetBoundingBox(Page(kLetter, std::nullopt, c.rotate), r)) << what << " " << LastMessage();
        ExpectRect(r, c.x1, c.y1, c.x2, c.y2, what);
    }
}

TEST(AppearancePlacement, TransformMatricesPerRotation)
{
    struct SCase {
        int rotate;
        double a, b, c, d;
    };
    SCase const cases[] = {{0, 1, 0, 0, 1}, {90, 0, 1, -1, 0}, {180, -1, 0, 0, -1}, {270, 0, -1, 1, 0}};
    for (auto const& c : cases) {
        auto const p = MakeAppearance(100, 40, {.top = 20, .left = 10});
        PDF::CTransformMatrix m;
        ASSERT_TRUE(p->GetTransform(Page(kLetter, std::nullopt, c.rotate), m)) << LastMessage();
        EXPECT_NEAR(m.a, c.a, 1e-12) << c.rotate;
        EXPECT_NEAR(m.b, c.b, 1e-12) << c.rotate;
        EXPECT_NEAR(m.c, c.c, 1e-12) << c.rotate;
        EXPECT_NEAR(m.d, c.d, 1e-12) << c.rotate;
    }
    // Rotation 90 with left 10, top 20: origin (X1 + top + H, Y1 + left).
    auto const p = MakeAppearance(100, 40, {.top = 20, .left = 10});
    PDF::CTransformMatrix m;
    ASSERT_TRUE(p->GetTransform(Page(kLetter, std::nullopt, 90), m));
    EXPECT_NEAR(m.e, 60, 1e-12);
    EXPECT_NEAR(m.f, 10, 1e-12);
}

// Any other rotation places the appearance at the page's origin, turned about it.
TEST(AppearancePlacement, OddRotationTurnsAboutOrigin)
{
    auto const p = MakeAppearance(100, 40, {.top = 20, .left = 10});
    PDF::CTransformMatrix m;
    ASSERT_TRUE(p->GetTransform(Page(kLetter, std::nullopt, 45), m)) << LastMessage();
    double const h = std::sqrt(0.5);
    EXPECT_NEAR(m.a, h, 1e-12);
    EXPECT_NEAR(m.b, h, 1e-12);
    EXPECT_NEAR(m.c, -h, 1e-12);
    EXPECT_NEAR(m.d, h, 1e-12);
    EXPECT_EQ(m.e, 0.0);
    EXPECT_EQ(m.f, 0.0);
    PDF::CRect r;
    ASSERT_TRUE(p->GetBoundingBox(Page(kLetter, std::nullopt, 45), r));
    ExpectRect(r, -40 * h, 0, 100 * h, 140 * h, "45");
}

TEST(AppearancePlacement, PageBox)
{
    struct SCase {
        PDF::CRect media;
        std::optional<PDF::CRect> crop;
        bool ok;
        double x1, y1, x2, y2;
    };
    SCase const cases[] = {
        {kLetter, std::nullopt, true, 0, 0, 612, 792},
        {PDF::CRect(), PDF::CRect(10, 20, 300, 400), true, 10, 20, 300, 400},
        {kLetter, PDF::CRect(-50, 100, 500, 900), true, 0, 100, 500, 792},
        // Not overlapping: a zero-width box on the crop box's edge.
        {kLetter, PDF::CRect(700, 0, 800, 100), true, 700, 0, 700, 100},
        {PDF::CRect(), std::nullopt, false, 0, 0, 0, 0},
        {PDF::CRect(), PDF::CRect(), false, 0, 0, 0, 0},
    };
    for (auto const& c : cases) {
        PDF::CRect box;
        bool const ok = PDFSIGN::GetPageBox(Page(c.media, c.crop), box);
        EXPECT_EQ(ok, c.ok);
        if (ok)
            ExpectRect(box, c.x1, c.y1, c.x2, c.y2, "page box");
    }
    // Inherited from the parent of the page.
    PDF::CObjectPtr const pParent(new PDF::CDictionaryObject());
    pParent->AddEntry("MediaBox", PDF::CRect(0, 0, 100, 200));
    PDF::CObjectPtr const pPage(new PDF::CDictionaryObject());
    pPage->AddEntry("Parent", pParent);
    PDF::CRect box;
    ASSERT_TRUE(PDFSIGN::GetPageBox(pPage, box));
    ExpectRect(box, 0, 0, 100, 200, "inherited");
}

// Only a widget reaching from x <= 700 to x > 700 meets the zero-width box at 700.
TEST(AppearancePlacement, OverlapWithClippedBox)
{
    auto const page = Page(kLetter, PDF::CRect(700, 0, 800, 100));
    struct SCase {
        double left;
        bool ok;
    };
    // Width 50, placed from the crop box's left edge (700): left edge at 700 + left.
    SCase const cases[] = {{-60, false}, {-50, false}, {-49, true}, {0, true}, {1, false}};
    for (auto const& c : cases) {
        auto const p = MakeAppearance(50, 20, {.bottom = 10, .left = c.left});
        PDF::CRect r;
        EXPECT_EQ(p->GetBoundingBox(page, r), c.ok) << c.left;
        if (!c.ok) {
            EXPECT_EQ(LastMessage(), kOutside);
            EXPECT_EQ(LastCode(), 0x80300103u);
        }
    }
}

TEST(AppearancePlacement, OutsideAndEdges)
{
    struct SCase {
        SPosition pos;
        bool ok;
    };
    // 100 x 40 on 0 0 612 792.
    SCase const cases[] = {
        {{.bottom = 10, .left = -100}, false}, // right edge on X1: not overlapping
        {{.bottom = 10, .left = -99}, true},
        {{.bottom = 10, .left = 612}, true}, // left edge on X2: accepted
        {{.bottom = 10, .left = 613}, false},
        {{.bottom = -40, .left = 10}, false}, // top on Y1
        {{.bottom = 792, .left = 10}, true},  // bottom on Y2
        {{.bottom = 793, .left = 10}, false},
    };
    for (auto const& c : cases) {
        auto const p = MakeAppearance(100, 40, c.pos);
        PDF::CRect r(1, 2, 3, 4);
        EXPECT_EQ(p->GetBoundingBox(Page(kLetter), r), c.ok) << *c.pos.left << " " << *c.pos.bottom;
        if (!c.ok) {
            EXPECT_EQ(LastMessage(), kOutside);
            ExpectRect(r, 1, 2, 3, 4, "unchanged on failure");
        }
    }
}

// The checks run in the order page box, combination, size, overlap.
TEST(AppearancePlacement, ErrorOrderAndTexts)
{
    struct SCase {
        double w, h;
        SPosition pos;
        bool noBox;
        TPDFErrorCode code;
        char const* text;
    };
    SCase const cases[] = {
        {0, 0, {.top = 1, .bottom = 1, .left = 1}, true, 0x80300110u, kNoBox},
        {0, 0, {.top = 1, .bottom = 1, .left = 1}, false, 0x80300103u, kCombination},
        {100, 40, {.left = 10}, false, 0x80300103u, kCombination},
        {100, 40, {.top = 1, .right = 1, .left = 1}, false, 0x80300103u, kCombination},
        {100, 40, {.top = 1}, false, 0x80300103u, kCombination},
        {0, 40, {.bottom = 1, .left = 1}, false, 0x80300103u, kSize},
        {100, 0, {}, false, 0x80300103u, kSize},
        {100, 40, {.bottom = 1, .left = -1000}, false, 0x80300103u, kOutside},
    };
    for (auto const& c : cases) {
        auto const p = MakeAppearance(c.w, c.h, c.pos);
        PDF::CRect r;
        EXPECT_FALSE(p->GetBoundingBox(c.noBox ? Page(PDF::CRect()) : Page(kLetter), r)) << c.text;
        EXPECT_EQ(LastMessage(), c.text);
        EXPECT_EQ(LastCode(), c.code) << c.text;
        PDF::CTransformMatrix m(2, 0, 0, 2, 5, 5);
        EXPECT_FALSE(p->GetTransform(c.noBox ? Page(PDF::CRect()) : Page(kLetter), m));
        EXPECT_EQ(m.a, 2.0) << "matrix unchanged on failure";
        EXPECT_EQ(LastMessage(), c.text);
    }
}

TEST(AppearancePlacement, GetRect)
{
    auto const p = MakeAppearance(-30, 20, {});
    PDF::CRect r;
    ASSERT_TRUE(p->GetRect(r));
    ExpectRect(r, -30, 0, 0, 20, "negative width normalised");
    EXPECT_TRUE(MakeAppearance(10, 10, {})->HasRect());
    EXPECT_FALSE(MakeAppearance(-10, 10, {})->HasRect());
    EXPECT_FALSE(MakeAppearance(0, 0, {})->GetRect(r));
    EXPECT_EQ(LastMessage(), kSize);
}

TEST(AppearancePlacement, FitIntoPredefinedField)
{
    struct SCase {
        double w, h;
        int rotate;
        double ew, eh;
    };
    PDF::CRect const field(50, 50, 150, 80); // 100 x 30
    SCase const cases[] = {
        {0, 0, 90, 30, 100},  {200, 300, 90, 30, 100}, {20, 50, 90, 20, 50},  {0, 0, 270, 30, 100},
        {0, 0, 0, 100, 30},   {200, 10, 0, 100, 10},   {0, 0, 180, 100, 30},  {-5, 40, -90, 30, 40},
    };
    for (auto const& c : cases) {
        auto const p = MakeAppearance(c.w, c.h, {});
        EXPECT_TRUE(p->FitIntoPredefinedField(field, c.rotate));
        EXPECT_EQ(p->GetSize().width, c.ew) << c.w << "x" << c.h << " @" << c.rotate;
        EXPECT_EQ(p->GetSize().height, c.eh) << c.w << "x" << c.h << " @" << c.rotate;
    }
}

TEST(AppearanceLayout, Accommodate)
{
    struct SCase {
        std::optional<double> width, height, top, left;
        double ew, eh, eleft, etop, eright, ebottom;
    };
    SCase const cases[] = {
        {{}, {}, {}, {}, 196, 56, 2, 2, 2, 2},
        {100, {}, {}, {}, 100, 56, 50, 2, 50, 2},
        {190, {}, {}, 10, 190, 56, 8, 2, 2, 2},
        {500, 500, {}, {}, 196, 56, 2, 2, 2, 2},
        {50, 20, 5, 5, 50, 20, 7, 7, 143, 33},
        {{}, {}, 10, 30, 166, 46, 32, 12, 2, 2},
    };
    for (auto const& c : cases) {
        RUV::CObjectPtr<CAppearance> const pApp(new CAppearance());
        RUV::CObjectPtr<CAppearanceImage> const pBlock(new CAppearanceImage(pApp.get()));
        pBlock->SetWidth(c.width);
        pBlock->SetHeight(c.height);
        pBlock->SetMarginTop(c.top);
        pBlock->SetMarginLeft(c.left);
        pBlock->Accommodate(RUV::CSize(200, 60));
        auto const& b = pBlock->GetBox();
        ASSERT_TRUE(b.width && b.height && b.marginLeft && b.marginTop && b.marginRight && b.marginBottom);
        EXPECT_NEAR(*b.width, c.ew, 1e-12);
        EXPECT_NEAR(*b.height, c.eh, 1e-12);
        EXPECT_NEAR(*b.marginLeft, c.eleft, 1e-12);
        EXPECT_NEAR(*b.marginTop, c.etop, 1e-12);
        EXPECT_NEAR(*b.marginRight, c.eright, 1e-12);
        EXPECT_NEAR(*b.marginBottom, c.ebottom, 1e-12);
    }
}

// One appearance signs several documents in a row: each layout starts from the declared
// values, so the second signature is laid out exactly as the first, and a different
// size gives the layout of a fresh appearance of that size.
TEST(AppearanceLayout, AccommodateAgainUsesDeclaredValues)
{
    RUV::CObjectPtr<CAppearance> const pApp(new CAppearance());
    RUV::CObjectPtr<CAppearanceText> const pBlock(new CAppearanceText(pApp.get()));
    pBlock->SetWidth(190);
    pBlock->SetMarginLeft(10);
    for (int round = 0; round < 3; ++round) {
        pBlock->Accommodate(RUV::CSize(200, 60));
        EXPECT_EQ(*pBlock->GetBox().marginLeft, 8.0) << round;
        EXPECT_EQ(*pBlock->GetBox().width, 190.0) << round;
        EXPECT_EQ(*pBlock->GetBox().height, 56.0) << round;
    }
    EXPECT_FALSE(pBlock->GetDeclared().height.has_value());
    EXPECT_FALSE(pBlock->GetDeclared().marginTop.has_value());
    // A smaller field for the next document: as if laid out for the first time.
    pBlock->Accommodate(RUV::CSize(100, 30));
    RUV::CObjectPtr<CAppearanceText> const pFresh(new CAppearanceText(pApp.get()));
    pFresh->SetWidth(190);
    pFresh->SetMarginLeft(10);
    pFresh->Accommodate(RUV::CSize(100, 30));
    EXPECT_EQ(*pBlock->GetBox().width, *pFresh->GetBox().width);
    EXPECT_EQ(*pBlock->GetBox().marginLeft, *pFresh->GetBox().marginLeft);
    EXPECT_EQ(*pBlock->GetBox().height, *pFresh->GetBox().height);
    EXPECT_EQ(*pBlock->GetBox().marginBottom, *pFresh->GetBox().marginBottom);
    EXPECT_EQ(*pBlock->GetBox().width, 96.0);
    EXPECT_EQ(*pBlock->GetBox().height, 26.0);
    // Back to the first size: the first layout again.
    pBlock->Accommodate(RUV::CSize(200, 60));
    EXPECT_EQ(*pBlock->GetBox().marginLeft, 8.0);
    EXPECT_EQ(*pBlock->GetBox().width, 190.0);
}

TEST(AppearanceLayout, GetTransformation)
{
    RUV::CObjectPtr<CAppearance> const pApp(new CAppearance());
    // A 100 x 50 image into the 196 x 56 box: s = 1.12, 112 x 56, centred at x offset 42.
    RUV::CObjectPtr<CAppearanceImage> const pImage(new CAppearanceImage(pApp.get()));
    pImage->Accommodate(RUV::CSize(200, 60));
    RUV::CTransformMatrix m;
    EXPECT_TRUE(pImage->GetTransformation(100, 50, m));
    EXPECT_NEAR(m.a, 112, 1e-9);
    EXPECT_NEAR(m.d, 56, 1e-9);
    EXPECT_NEAR(m.e, 2 + 42, 1e-9);
    EXPECT_NEAR(m.f, 2, 1e-9);
    // A tall page into the same box: scaled to the height, centred horizontally.
    RUV::CObjectPtr<CAppearancePdf> const pPdf(new CAppearancePdf(pApp.get()));
    pPdf->Accommodate(RUV::CSize(200, 60));
    RUV::CTransformMatrix mp;
    EXPECT_TRUE(pPdf->GetTransformation(595, 842, mp));
    double const s = 56.0 / 842.0;
    EXPECT_NEAR(mp.a, s, 1e-12);
    EXPECT_NEAR(mp.d, s, 1e-12);
    EXPECT_NEAR(mp.e, 2 + (196 - 595 * s) / 2, 1e-9);
    EXPECT_NEAR(mp.f, 2, 1e-9);
    // A wide image: full width, centred vertically.
    RUV::CTransformMatrix mw;
    EXPECT_TRUE(pImage->GetTransformation(1000, 10, mw));
    EXPECT_NEAR(mw.a, 196, 1e-9);
    EXPECT_NEAR(mw.d, 1.96, 1e-9);
    EXPECT_NEAR(mw.e, 2, 1e-9);
    EXPECT_NEAR(mw.f, 2 + (56 - 1.96) / 2, 1e-9);
}
