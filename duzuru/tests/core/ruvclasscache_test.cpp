// The per-class cast cache against dynamic_cast itself: virtual and repeated bases,
// failing casts, more classes than the cache keeps, and objects of one class at
// different addresses.
#include <duzuru/core/ruvclasscache.h>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace RUV;

namespace {

struct IBase {
    virtual ~IBase() = default;
    int m_nBase = 0;
};

struct IFirst : virtual IBase {
    int m_nFirst = 1;
};

struct ISecond : virtual IBase {
    int m_nSecond = 2;
};

struct IOther {
    virtual ~IOther() = default;
    int m_nOther = 3;
};

// A non-virtual base twice: two IOther parts, each a way to the same whole.
struct CLeft : IOther {
    int m_nLeft = 4;
};

struct CRight : IOther {
    int m_nRight = 5;
};

struct CBoth : IFirst, ISecond, CLeft, CRight {
    int m_nBoth = 6;
};

struct COnlyFirst : IFirst {
    int m_nOnly = 7;
};

template <int K>
struct CNumbered : IFirst {
    int m_nNumber = K;
};

} // namespace

TEST(ClassCastCache, AgreesWithDynamicCastThroughVirtualAndRepeatedBases)
{
    CClassCastCache<ISecond> toSecond;
    CClassCastCache<CRight> toRight;
    CClassCastCache<IFirst> toFirst;
    for (int round = 0; round < 3; ++round) {
        auto const pBoth = std::make_unique<CBoth>();
        auto const pOnly = std::make_unique<COnlyFirst>();
        IBase* const pBase = pBoth.get();
        IFirst* const pFirst = pBoth.get();
        EXPECT_EQ(toSecond.Cast(pBase), dynamic_cast<ISecond*>(pBase));
        EXPECT_EQ(toSecond.Cast(pFirst), dynamic_cast<ISecond*>(pFirst));
        EXPECT_EQ(toSecond.Cast(pBase), static_cast<ISecond*>(pBoth.get()));
        // Each IOther part reaches the one CRight of the whole.
        IOther* const pLeftOther = static_cast<CLeft*>(pBoth.get());
        IOther* const pRightOther = static_cast<CRight*>(pBoth.get());
        ASSERT_NE(static_cast<void*>(pLeftOther), static_cast<void*>(pRightOther));
        EXPECT_EQ(toRight.Cast(pLeftOther), dynamic_cast<CRight*>(pLeftOther));
        EXPECT_EQ(toRight.Cast(pRightOther), dynamic_cast<CRight*>(pRightOther));
        EXPECT_EQ(toRight.Cast(pRightOther), static_cast<CRight*>(pBoth.get()));
        // A cast that fails stays failed, for that class only.
        IBase* const pOnlyBase = pOnly.get();
        EXPECT_EQ(toSecond.Cast(pOnlyBase), nullptr);
        EXPECT_EQ(toFirst.Cast(pOnlyBase), static_cast<IFirst*>(pOnly.get()));
        EXPECT_EQ(toSecond.Cast(pBase), static_cast<ISecond*>(pBoth.get()));
        EXPECT_EQ(toSecond.Cast(static_cast<IBase*>(nullptr)), nullptr);
    }
}

TEST(ClassCastCache, MoreClassesThanItKeeps)
{
    std::vector<std::unique_ptr<IBase>> objects;
    for (int i = 0; i < 4; ++i) {
        objects.emplace_back(new CNumbered<0>());
        objects.emplace_back(new CNumbered<1>());
        objects.emplace_back(new CNumbered<2>());
        objects.emplace_back(new CNumbered<3>());
        objects.emplace_back(new CNumbered<4>());
        objects.emplace_back(new COnlyFirst());
        objects.emplace_back(new CBoth());
    }
    CClassCastCache<IFirst, 2> toFirst;
    CClassCastCache<ISecond, 2> toSecond;
    for (auto const& p : objects) {
        EXPECT_EQ(toFirst.Cast(p.get()), dynamic_cast<IFirst*>(p.get()));
        EXPECT_EQ(toSecond.Cast(p.get()), dynamic_cast<ISecond*>(p.get()));
    }
}
