// Glyph-metric tables and font metrics.
#include <libdoc/doctext.h>

#include <gtest/gtest.h>

#include <map>
#include <random>

namespace {

using DOC::CGlyphMetrics;
using DOC::CVerticalGlyphMetric;

TEST(GlyphMetrics, TruthAndLookup)
{
    CGlyphMetrics<double> empty(0.0);
    // A table counts as false when it has no ranges and its default is zero. A NaN default is not
    // equal to zero, so the next table is true even without ranges.
    EXPECT_FALSE(static_cast<bool>(empty));
    CGlyphMetrics<double> nan(std::nan(""));
    EXPECT_TRUE(static_cast<bool>(nan));

    CGlyphMetrics<double> widths(0.0);
    // The arguments are first index, count and value, so this covers 3 to 6. Index 7 is the first
    // one past the end and gets the default, as does 2.
    widths.AddConstantRange(3, 4, 500);
    EXPECT_TRUE(static_cast<bool>(widths));
    EXPECT_EQ(widths[5], 500);
    EXPECT_EQ(widths[7], 0);
    EXPECT_EQ(widths[2], 0);

    double const values[] = {250, 260};
    CGlyphMetrics<double> explicitRange(1000.0);
    // The second argument is the length of the array: 3 and 4 take its two values, and 5 falls
    // back to the default of 1000.
    explicitRange.AddExplicitRange(3, 2, values);
    EXPECT_EQ(explicitRange[3], 250);
    EXPECT_EQ(explicitRange[4], 260);
    EXPECT_EQ(explicitRange[5], 1000);

    CGlyphMetrics<CVerticalGlyphMetric> vertical(CVerticalGlyphMetric{0, 0, 880});
    // One nonzero field in the default is enough to make the table true.
    EXPECT_TRUE(static_cast<bool>(vertical));
    EXPECT_FALSE(static_cast<bool>(CGlyphMetrics<CVerticalGlyphMetric>()));
}

TEST(GlyphMetrics, FirstRangeWins)
{
    CGlyphMetrics<double> widths(0.0);
    widths.AddConstantRange(10, 10, 1);
    // The ranges are 10 to 19 and 5 to 14, and they overlap from 10 to 14. Index 12 takes its
    // value from the range added first, 7 is only in the second, 15 only in the first, and 4 is in
    // neither.
    widths.AddConstantRange(5, 10, 2);
    EXPECT_EQ(widths[12], 1);
    EXPECT_EQ(widths[7], 2);
    EXPECT_EQ(widths[15], 1);
    EXPECT_EQ(widths[4], 0);
}

TEST(GlyphMetrics, AddSteps)
{
    CGlyphMetrics<double> a(0.0);
    a.Add(10, 7);
    a.Add(11, 7);
    a.Add(12, 7);
    // Equal values at consecutive indices grow one constant range instead of adding new ones.
    ASSERT_EQ(a.m_Ranges.size(), 1);
    EXPECT_EQ(a.m_Ranges[0].m_iKind, CGlyphMetrics<double>::eConstant);
    EXPECT_EQ(a.m_Ranges[0].m_nFirst, 10u);
    EXPECT_EQ(a.m_Ranges[0].m_nCount, 3u);

    CGlyphMetrics<double> b(0.0);
    b.Add(10, 1);
    // A constant range with a single entry turns into an explicit one when a different value
    // follows directly, so 1 and 2 share one range. The next Add then lengthens that explicit
    // range.
    b.Add(11, 2);
    ASSERT_EQ(b.m_Ranges.size(), 1);
    EXPECT_EQ(b.m_Ranges[0].m_iKind, CGlyphMetrics<double>::eExplicit);
    EXPECT_EQ(b.m_Ranges[0].m_nCount, 2u);
    b.Add(12, 3);
    ASSERT_EQ(b.m_Ranges.size(), 1);
    EXPECT_EQ(b.m_Ranges[0].m_nCount, 3u);
    EXPECT_EQ(b[12], 3);

    // A constant range of two that ends at the index and differs: a new range.
    CGlyphMetrics<double> c(0.0);
    c.AddConstantRange(5, 2, 9);
    c.Add(7, 4);
    ASSERT_EQ(c.m_Ranges.size(), 2);
    EXPECT_EQ(c.m_Ranges[1].m_nFirst, 7u);
    EXPECT_EQ(c[6], 9);
    EXPECT_EQ(c[7], 4);

    // NaN never equals: a NaN after a NaN does not extend a constant range of two.
    CGlyphMetrics<double> d(0.0);
    d.AddConstantRange(0, 2, std::nan(""));
    d.Add(2, std::nan(""));
    EXPECT_EQ(d.m_Ranges.size(), 2);
}

TEST(GlyphMetrics, CopiesAreDeep)
{
    double const values[] = {1, 2, 3};
    CGlyphMetrics<double> a(5.0);
    a.AddExplicitRange(0, 3, values);
    a.AddConstantRange(10, 2, 8);
    CGlyphMetrics<double> b(a);
    ASSERT_EQ(b.m_Ranges.size(), 2);
    // Each table has its own value array, so destroying or extending one cannot affect the other.
    EXPECT_NE(b.m_Ranges[0].m_pValues, a.m_Ranges[0].m_pValues);
    EXPECT_TRUE(a == b);
    b.Add(3, 4);
    // Index 3 was added to the copy only, so the original still answers with its default of 5.
    EXPECT_EQ(a[3], 5);
    EXPECT_EQ(b[3], 4);

    CGlyphMetrics<double> c;
    c = a;
    EXPECT_TRUE(c == a);
    c = c; // self-assignment keeps the table
    EXPECT_TRUE(c == a);

    CGlyphMetrics<double> d(std::move(c));
    EXPECT_TRUE(d == a);
    EXPECT_EQ(c.m_Ranges.size(), 0);
    CGlyphMetrics<double> e(1.0);
    // The target already has a range of its own, so the move assignment has to replace existing
    // contents and not just fill an empty table.
    e.AddExplicitRange(0, 3, values);
    e = std::move(d);
    EXPECT_TRUE(e == a);
}

// Random Add and range sequences over indices not yet covered against a plain map from
// index to value (Add may extend an earlier range, so overlaps are judged by list order,
// not by time; FirstRangeWins covers those).
TEST(GlyphMetrics, AgainstPlainMap)
{
    // The fixed seed gives the same sequence on each run, so a failing round can be repeated.
    std::mt19937 engine(7);
    for (int round = 0; round < 200; ++round) {
        CGlyphMetrics<double> table(0.0);
        std::map<uint64_t, double> model;
        for (int step = 0; step < 60; ++step) {
            uint64_t const first = engine() % 80;
            // Only the values 0 to 3 occur, so equal neighbours are frequent and Add gets to
            // extend constant ranges as well as explicit ones. A stored 0 also equals the default.
            double const value = engine() % 4;
            auto const isFree = [&](uint64_t n) {
                for (uint64_t i = 0; i < n; ++i)
                    if (model.count(first + i))
                        return false;
                return true;
            };
            uint32_t const kind = engine() % 3;
            // The counts 1, 5 and 4 must match what the cases below add for each kind. A step
            // whose indices are partly taken is skipped, so a round may add fewer than 60 entries.
            if (!isFree(kind == 0 ? 1 : kind == 1 ? 5 : 4))
                continue;
            switch (kind) {
            case 0:
                table.Add(first, value);
                model.emplace(first, value);
                break;
            case 1: {
                uint64_t const count = 5;
                table.AddConstantRange(first, count, value);
                for (uint64_t i = 0; i < count; ++i)
                    model.emplace(first + i, value);
                break;
            }
            default: {
                double values[4];
                for (double& v : values)
                    v = engine() % 4;
                table.AddExplicitRange(first, 4, values);
                for (uint64_t i = 0; i < 4; ++i)
                    model.emplace(first + i, values[i]);
                break;
            }
            }
        }
        CGlyphMetrics<double> copy(table);
        // The highest index that can be covered is 79 + 4 = 83, so going up to 99 also checks the
        // default beyond the last range.
        for (uint64_t i = 0; i < 100; ++i) {
            auto it = model.find(i);
            double const expected = it == model.end() ? 0.0 : it->second;
            ASSERT_EQ(table[i], expected) << "round " << round << " index " << i;
            ASSERT_EQ(copy[i], expected);
        }
    }
}

TEST(FontMetrics, Defaults)
{
    DOC::CFontMetrics m;
    // The stem width starts at 88, unlike the other numeric fields checked here, which start at 0.
    EXPECT_EQ(m.m_dStemV, 88.0);
    EXPECT_EQ(m.m_iFontWeight, 0);
    EXPECT_EQ(m.m_iFlags, 0u);
    EXPECT_TRUE(m.m_FontFamily.empty());
    EXPECT_TRUE(m.m_FontBBox == RUV::CRect());
    EXPECT_EQ(m.m_dAscent, 0.0);
    EXPECT_EQ(m.m_dMaxWidth, 0.0);

    DOC::CFontMetrics n(nullptr, nullptr, 700, DOC::c_fontSerif, RUV::CRect(1, 2, 3, 4), -12, 800, -200, 10, 700,
                        500, 90, 80, 450, 1200);
    // Null passed for the leading pointer arguments leaves the family name empty.
    EXPECT_TRUE(n.m_FontFamily.empty());
    EXPECT_EQ(n.m_iFontWeight, 700);
    EXPECT_EQ(n.m_dItalicAngle, -12);
    EXPECT_EQ(n.m_dMaxWidth, 1200);
    EXPECT_FALSE(n == m);
}

} // namespace
