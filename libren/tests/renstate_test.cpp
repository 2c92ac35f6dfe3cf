// The renderer's graphics state, its stack and the resource cache.
#include <libren/renresources.h>
#include <libren/renstate.h>

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using RENDOC::CGraphicsState;
using RENDOC::CGraphicsStateStack;
using RENDOC::CRectI;
using RENDOC::CRegion;
using RENDOC::CResources;

namespace {

// Counts its destructions.
class CCounted : public RENDOC::IResource {
public:
    explicit CCounted(int& nDestroyed) : m_nDestroyed(nDestroyed) {}
    ~CCounted() override { ++m_nDestroyed; }

private:
    // A reference, so the counter has to outlive each object that is destroyed through it.
    int& m_nDestroyed;
};

// Builds a 2 x 2 mask with every byte set to the value. The 3 given to Allocate is the outside
// value, which the stack test reads back after a restore.
CRegion MaskOf(unsigned char value)
{
    CRegion g;
    g.Allocate(CRectI(0, 0, 2, 2), RENDOC::eRegionMask, 3);
    std::fill(g.GetMask(), g.GetMask() + g.GetMaskSize(), value);
    return g;
}

} // namespace

TEST(RenGraphicsState, Default)
{
    CGraphicsState const s;
    EXPECT_TRUE(s.m_ctm == RUV::CTransformMatrix::Identity);
    EXPECT_EQ(s.m_dPixelRadius, 1.0);
    EXPECT_EQ(s.m_clip.GetType(), RENDOC::eRegionEmpty);
    EXPECT_EQ(s.m_softMask.GetType(), RENDOC::eRegionEmpty);
    EXPECT_FALSE(s.m_bUncolored);
}

// The expected radii are the largest absolute coefficient divided by the absolute determinant: for
// scale 2 by 4 that is 4 / 8 = 0.5. Where the determinant is zero or tiny the largest coefficient
// itself is expected, so the last row gives 6 and the all-zero matrix 0.
TEST(RenGraphicsState, PixelRadius)
{
    struct {
        char const* name;
        RUV::CTransformMatrix ctm;
        double radius;
    } const cases[] = {
        {"identity", {1, 0, 0, 1, 0, 0}, 1.0},
        {"scale 2 by 4", {2, 0, 0, 4, 100, 200}, 0.5},
        {"rotation by 90 with scale 2", {0, 2, -2, 0, 0, 0}, 0.5},
        {"150 dpi", {150.0 / 72, 0, 0, -150.0 / 72, 0, 1000}, 72.0 / 150},
        {"singular, all zero", {0, 0, 0, 0, 5, 5}, 0.0},
        {"determinant below the threshold", {1e-9, 0, 0, 1e-9, 0, 0}, 1e-9},
        {"singular with a large coefficient", {3, 6, 1, 2, 0, 0}, 6.0},
    };
    for (auto const& c : cases) {
        CGraphicsState s;
        s.m_ctm = c.ctm;
        s.UpdatePixelRadius();
        // The tolerance is absolute up to a radius of 1 and relative above it, tight enough to
        // tell 1e-9 from 0.
        EXPECT_NEAR(s.m_dPixelRadius, c.radius, 1e-15 * std::max(1.0, c.radius)) << c.name;
    }
}

TEST(RenGraphicsState, ConcatenateActsFirst)
{
    CGraphicsState s;
    s.m_ctm = RUV::CTransformMatrix(2, 0, 0, 2, 10, 0);
    s.ConcatenateTransform(RUV::CTransformMatrix(1, 0, 0, 1, 5, 0)); // translate, then the old CTM
    // A point x goes to x + 5 first and then to 2(x + 5) + 10 = 2x + 20; the other order would
    // leave an offset of 15.
    EXPECT_TRUE(s.m_ctm == RUV::CTransformMatrix(2, 0, 0, 2, 20, 0));
    // ConcatenateTransform refreshes the radius itself: 2 / 4 here, then 8 / 64 after the second
    // scaling.
    EXPECT_EQ(s.m_dPixelRadius, 0.5);
    s.ConcatenateTransform(RUV::CTransformMatrix(4, 0, 0, 4, 0, 0));
    EXPECT_EQ(s.m_dPixelRadius, 0.125);
}

TEST(RenGraphicsStateStack, SaveRestoreInitialize)
{
    CGraphicsStateStack stack;
    EXPECT_EQ(stack.GetDepth(), 1u);
    stack.Restore(); // the initial state stays
    EXPECT_EQ(stack.GetDepth(), 1u);

    stack.GetCurrent().m_clip = MaskOf(100);
    stack.GetCurrent().m_softMask = MaskOf(50);
    stack.GetCurrent().m_ctm = RUV::CTransformMatrix(2, 0, 0, 2, 0, 0);
    // Assigning the matrix directly does not touch the radius, so it is updated by hand; the 0.5
    // expected after the later restore depends on it.
    stack.GetCurrent().UpdatePixelRadius();
    stack.Restore();
    // Restoring at depth 1 also keeps the changes made to that state, rather than resetting it to
    // the defaults.
    EXPECT_EQ(stack.GetCurrent().m_clip.GetCoverage(0, 0), 100);

    stack.Save();
    EXPECT_EQ(stack.GetDepth(), 2u);
    // The copy is deep: changing it leaves the saved state alone.
    stack.GetCurrent().m_clip.GetMask()[0] = 1;
    stack.GetCurrent().m_softMask.Clear();
    stack.GetCurrent().ConcatenateTransform(RUV::CTransformMatrix(10, 0, 0, 10, 0, 0));
    stack.GetCurrent().m_bUncolored = true;
    stack.Restore();
    CGraphicsState const& back = stack.GetCurrent();
    EXPECT_EQ(back.m_clip.GetCoverage(0, 0), 100);
    EXPECT_EQ(back.m_softMask.GetCoverage(1, 1), 50);
    EXPECT_EQ(back.m_softMask.GetOutsideValue(), 3);
    EXPECT_EQ(back.m_dPixelRadius, 0.5);
    EXPECT_FALSE(back.m_bUncolored);

    for (int i = 0; i < 4; ++i)
        stack.Save();
    EXPECT_EQ(stack.GetDepth(), 5u);
    CGraphicsState given;
    given.m_clip = MaskOf(7);
    given.m_ctm = RUV::CTransformMatrix(4, 0, 0, 8, 1, 1);
    given.m_dPixelRadius = 99; // recomputed
    // Initialize drops all five levels and starts again from a single one.
    stack.Initialize(given);
    EXPECT_EQ(stack.GetDepth(), 1u);
    EXPECT_EQ(stack.GetCurrent().m_clip.GetCoverage(1, 0), 7);
    EXPECT_TRUE(stack.GetCurrent().m_ctm == given.m_ctm);
    // 8 / 32 from the given matrix, not the 99 set above.
    EXPECT_EQ(stack.GetCurrent().m_dPixelRadius, 0.25);
    // The caller's mask is still intact, so Initialize copied the state instead of taking it over.
    EXPECT_EQ(given.m_clip.GetCoverage(1, 0), 7);
}

TEST(RenResources, OwnsReplacesAndClears)
{
    // Declared outside the inner block so that it is still alive when the cache's destructor runs.
    int nDestroyed = 0;
    {
        CResources cache;
        EXPECT_EQ(cache.GetResource("absent"), nullptr);
        EXPECT_EQ(cache.GetCount(), 0u); // lookups make no entry
        // The cache owns what it is given; the test never deletes these pointers.
        auto* a = new CCounted(nDestroyed);
        cache.AddResource("P12", a);
        EXPECT_EQ(cache.GetResource("P12"), a);
        CResources const& constCache = cache;
        EXPECT_EQ(constCache.GetResource("P12"), a);
        auto* b = new CCounted(nDestroyed);
        cache.AddResource("P12", b); // the old one goes, once
        EXPECT_EQ(nDestroyed, 1);
        EXPECT_EQ(cache.GetResource("P12"), b);
        cache.AddResource("P12", nullptr);
        EXPECT_EQ(nDestroyed, 2);
        EXPECT_EQ(cache.GetResource("P12"), nullptr);
        // The null entry still counts, so a null lookup does not prove that the key is absent.
        EXPECT_EQ(cache.GetCount(), 1u);
        // Keys are bytes: an embedded zero is part of the key.
        cache.AddResource(std::string("a\0b", 3), new CCounted(nDestroyed));
        EXPECT_EQ(cache.GetResource("a"), nullptr);
        EXPECT_NE(cache.GetResource(std::string("a\0b", 3)), nullptr);
        cache.AddResource("x", new CCounted(nDestroyed));
        cache.Clear();
        // The two P12 objects went earlier; Clear adds the one under the three-byte key and x. The
        // null entry adds nothing.
        EXPECT_EQ(nDestroyed, 4);
        EXPECT_EQ(cache.GetCount(), 0u);
        cache.AddResource("y", new CCounted(nDestroyed));
    }
    EXPECT_EQ(nDestroyed, 5); // the destructor clears
}

TEST(RenResources, RegionsAreResources)
{
    CResources cache;
    auto* g = new CRegion(MaskOf(9));
    cache.AddResource("clip", g);
    // Lookups return the base type, so the cast also checks that the stored object is a region.
    auto const* stored = dynamic_cast<CRegion const*>(cache.GetResource("clip"));
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->GetCoverage(0, 0), 9);
}
