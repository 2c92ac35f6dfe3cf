// Coverage regions: allocation, the three types and their intersections.
#include <libren/renregion.h>

#include <gtest/gtest.h>

#include <vector>

using RENDOC::CRectI;
using RENDOC::CRegion;

namespace {

// A mask region whose bytes are given row by row.
CRegion Mask(CRectI const& r, std::vector<unsigned char> const& bytes)
{
    CRegion g;
    g.Allocate(r, RENDOC::eRegionMask, 0);
    // EXPECT_EQ records a mismatch but doesn't stop the copy below, so callers must pass exactly
    // width times height bytes, such as 4 for the rectangle (2,3)-(4,5).
    EXPECT_EQ(g.GetMaskSize(), bytes.size());
    std::copy(bytes.begin(), bytes.end(), g.GetMask());
    return g;
}

CRegion Rect(CRectI const& r, unsigned char outside = 0)
{
    CRegion g;
    g.Allocate(r, RENDOC::eRegionRectangle, outside);
    return g;
}

// A region without a mask has size 0 and gives an empty vector, which lets the tables write {} for
// it.
std::vector<unsigned char> Bytes(CRegion const& g)
{
    return std::vector<unsigned char>(g.GetMask(), g.GetMask() + g.GetMaskSize());
}

// Restores the mask limit when a test ends.
class CMaskLimit {
public:
    // SetMaskLimit returns the limit it replaces, so one call both sets and saves. The limit is
    // static, shared by all regions: left lowered, it would make later allocations fail.
    explicit CMaskLimit(size_t n) : m_old(CRegion::SetMaskLimit(n)) {}
    ~CMaskLimit() { CRegion::SetMaskLimit(m_old); }

private:
    size_t m_old;
};

} // namespace

TEST(RenRegion, DefaultAndAllocate)
{
    CRegion g;
    EXPECT_EQ(g.GetType(), RENDOC::eRegionEmpty);
    EXPECT_EQ(g.GetRect(), CRectI());
    EXPECT_EQ(g.GetOutsideValue(), 0);
    struct {
        CRectI rect;
        RENDOC::TRegionType type;
        RENDOC::TRegionType want;
        // A rectangle without area, such as (5,5)-(5,9), turns the type empty but is kept as
        // given; asking for the empty type resets it to zeros.
        CRectI wantRect;
        size_t maskBytes;
    } const cases[] = {
        {{0, 0, 4, 3}, RENDOC::eRegionMask, RENDOC::eRegionMask, {0, 0, 4, 3}, 12},
        {{0, 0, 4, 3}, RENDOC::eRegionRectangle, RENDOC::eRegionRectangle, {0, 0, 4, 3}, 0},
        {{5, 5, 5, 9}, RENDOC::eRegionMask, RENDOC::eRegionEmpty, {5, 5, 5, 9}, 0},
        {{5, 5, 5, 9}, RENDOC::eRegionRectangle, RENDOC::eRegionEmpty, {5, 5, 5, 9}, 0},
        {{1, 1, 4, 4}, RENDOC::eRegionEmpty, RENDOC::eRegionEmpty, {0, 0, 0, 0}, 0},
    };
    for (auto const& c : cases) {
        // The same region serves all rows, so each call must also replace what the previous one
        // left, such as the 12 mask bytes of the first row.
        g.Allocate(c.rect, c.type, 7);
        EXPECT_EQ(g.GetType(), c.want);
        EXPECT_EQ(g.GetRect(), c.wantRect);
        EXPECT_EQ(g.GetMaskSize(), c.maskBytes);
        EXPECT_EQ(g.GetOutsideValue(), 7);
        for (size_t i = 0; i < g.GetMaskSize(); ++i)
            EXPECT_EQ(g.GetMask()[i], 0);
    }
    g.Allocate(CRectI(0, 0, 2, 2), RENDOC::eRegionMask, 9);
    g.Clear();
    EXPECT_EQ(g.GetType(), RENDOC::eRegionEmpty);
    EXPECT_EQ(g.GetRect(), CRectI());
    EXPECT_EQ(g.GetOutsideValue(), 0);
    EXPECT_EQ(g.GetMaskSize(), 0u);
}

TEST(RenRegion, Coverage)
{
    CRegion const m = Mask(CRectI(2, 3, 4, 5), {1, 2, 3, 4});
    EXPECT_EQ(m.GetCoverage(2, 3), 1);
    EXPECT_EQ(m.GetCoverage(3, 3), 2);
    // Bytes run row by row from the rectangle's corner: (2,4) is index (4 - 3) * 2 + (2 - 2) = 2,
    // which holds 3.
    EXPECT_EQ(m.GetCoverage(2, 4), 3);
    EXPECT_EQ(m.GetCoverage(3, 4), 4);
    // x1 and y1 are exclusive, so x = 4 is already outside and gives the outside value.
    EXPECT_EQ(m.GetCoverage(4, 4), 0);
    EXPECT_EQ(m.GetCoverage(1, 3), 0);
    CRegion const r = Rect(CRectI(0, 0, 2, 2));
    EXPECT_EQ(r.GetCoverage(1, 1), 255);
    EXPECT_EQ(r.GetCoverage(2, 1), 0);
    // Copies are deep.
    CRegion copy = m;
    copy.GetMask()[0] = 99;
    EXPECT_EQ(m.GetCoverage(2, 3), 1);
}

TEST(RenRegion, IntersectTable)
{
    struct {
        char const* name;
        CRegion a, b;
        RENDOC::TRegionType want;
        CRectI rect;
        // Two masks multiply as a * b / 255, rounded down: 128 * 128 / 255 gives 64, and 1 * 254 /
        // 255 gives 0. Under a rectangle the mask bytes pass unchanged.
        std::vector<unsigned char> bytes;
    } const cases[] = {
        {"two rectangles", Rect({0, 0, 100, 100}), Rect({50, 50, 150, 150}), RENDOC::eRegionRectangle,
         {50, 50, 100, 100}, {}},
        {"touching", Rect({0, 0, 10, 10}), Rect({10, 0, 20, 10}), RENDOC::eRegionEmpty, {}, {}},
        {"empty operand", Rect({0, 0, 10, 10}), CRegion(), RENDOC::eRegionEmpty, {}, {}},
        {"mask in a containing rectangle", Mask({1, 1, 3, 3}, {1, 2, 3, 4}), Rect({0, 0, 10, 10}),
         RENDOC::eRegionMask, {1, 1, 3, 3}, {1, 2, 3, 4}},
        {"rectangle cutting a mask", Rect({2, 0, 10, 10}), Mask({1, 1, 4, 3}, {1, 2, 3, 4, 5, 6}),
         RENDOC::eRegionMask, {2, 1, 4, 3}, {2, 3, 5, 6}},
        {"mask products", Mask({0, 0, 4, 1}, {255, 128, 1, 255}), Mask({0, 0, 4, 1}, {128, 128, 254, 255}),
         RENDOC::eRegionMask, {0, 0, 4, 1}, {128, 64, 0, 255}},
        {"offset masks", Mask({0, 0, 2, 2}, {10, 20, 30, 255}), Mask({1, 1, 3, 3}, {255, 40, 50, 60}),
         RENDOC::eRegionMask, {1, 1, 2, 2}, {255}},
    };
    for (auto const& c : cases) {
        CRegion three;
        three.Intersect(c.a, c.b);
        // The one-operand form overwrites its own region, so it works on a copy; both forms must
        // give the same result.
        CRegion inPlace = c.a;
        inPlace.Intersect(c.b);
        for (CRegion const* g : {&three, &inPlace}) {
            EXPECT_EQ(g->GetType(), c.want) << c.name;
            EXPECT_EQ(g->GetRect(), c.rect) << c.name;
            EXPECT_EQ(Bytes(*g), c.bytes) << c.name;
            EXPECT_EQ(g->GetOutsideValue(), 0) << c.name;
        }
    }
}

TEST(RenRegion, IntersectOutsideValue)
{
    CRegion a = Rect(CRectI(0, 0, 10, 10), 200);
    a.Intersect(Rect(CRectI(0, 0, 5, 5)));
    EXPECT_EQ(a.GetOutsideValue(), 0); // the in-place form always leaves 0
    CRegion out = Rect(CRectI(0, 0, 1, 1), 200);
    // The three-operand form keeps the destination's own outside value, here 200, not the
    // operands' 0.
    out.Intersect(Rect(CRectI(0, 0, 10, 10)), Mask(CRectI(2, 2, 3, 3), {7}));
    EXPECT_EQ(out.GetOutsideValue(), 200);
    EXPECT_EQ(Bytes(out), std::vector<unsigned char>{7});
    // With no common area the result is reset completely, and the 200 goes too.
    out.Intersect(Rect(CRectI(0, 0, 1, 1)), Rect(CRectI(5, 5, 6, 6)));
    EXPECT_EQ(out.GetType(), RENDOC::eRegionEmpty);
    EXPECT_EQ(out.GetOutsideValue(), 0);
    // Self-intersection in place squares the bytes.
    CRegion m = Mask(CRectI(0, 0, 2, 1), {128, 255});
    m.Intersect(m);
    EXPECT_EQ(Bytes(m), (std::vector<unsigned char>{64, 255}));
    // The three-operand form with itself as an operand is still safe.
    CRegion n = Mask(CRectI(0, 0, 2, 1), {128, 255});
    // The destination is also a source and shrinks to one pixel: the 255 must be read from index 1
    // of the old mask before that mask is replaced.
    n.Intersect(n, Rect(CRectI(1, 0, 2, 1)));
    EXPECT_EQ(n.GetRect(), CRectI(1, 0, 2, 1));
    EXPECT_EQ(Bytes(n), std::vector<unsigned char>{255});
}

TEST(RenRegion, OutOfMemoryGivesEmpty)
{
    CRegion const a = Mask(CRectI(0, 0, 8, 8), std::vector<unsigned char>(64, 200));
    CRegion const b = Mask(CRectI(0, 0, 8, 8), std::vector<unsigned char>(64, 100));
    // An 8 by 8 mask needs 64 bytes, one more than this allows. The operands are built first
    // because Allocate would throw under the limit.
    CMaskLimit limit(63);
    CRegion inPlace = a;
    // Unlike Allocate, Intersect reports a failed allocation by leaving the region empty, not by
    // throwing.
    inPlace.Intersect(b);
    EXPECT_EQ(inPlace.GetType(), RENDOC::eRegionEmpty);
    EXPECT_EQ(inPlace.GetMaskSize(), 0u);
    // Starts with an outside value of 50 to show that failure resets it as well.
    CRegion three = Rect(CRectI(0, 0, 1, 1), 50);
    three.Intersect(a, b);
    EXPECT_EQ(three.GetType(), RENDOC::eRegionEmpty);
    EXPECT_EQ(three.GetOutsideValue(), 0);
    // Rectangles need no memory.
    CRegion r = Rect(CRectI(0, 0, 100, 100));
    r.Intersect(Rect(CRectI(50, 50, 200, 200)));
    EXPECT_EQ(r.GetType(), RENDOC::eRegionRectangle);
    // Allocate passes the failure on.
    CRegion g;
    EXPECT_THROW(g.Allocate(CRectI(0, 0, 8, 8), RENDOC::eRegionMask, 0), std::bad_alloc);
    // The default limit refuses a mask of more than 4 GiB without trying.
    CRegion::SetMaskLimit(size_t(1) << 32);
    // 70000 * 70000 is 4,900,000,000, above the limit of 4,294,967,296. The size must be computed
    // in more than 32 bits: wrapped, it would be 605,032,704 and pass the check.
    EXPECT_THROW(g.Allocate(CRectI(0, 0, 70000, 70000), RENDOC::eRegionMask, 0), std::bad_alloc);
}
