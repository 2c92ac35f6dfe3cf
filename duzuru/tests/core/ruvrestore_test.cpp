/*
 * Checks that CRestore sets a variable for a scope and puts back the value it found there, when
 * scopes nest and when an exception leaves the scope.
 */
#include <duzuru/core/ruvrestore.h>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

TEST(Restore, ValueHoldsForTheScopeAndComesBack)
{
    std::string value = "outer";
    {
        RUV::CRestore<std::string> const outer(value, "middle");
        EXPECT_EQ(value, "middle");
        {
            // Saves middle, not outer, so leaving this scope uncovers middle again.
            RUV::CRestore<std::string> const inner(value, "inner");
            EXPECT_EQ(value, "inner");
        }
        EXPECT_EQ(value, "middle");
    }
    EXPECT_EQ(value, "outer");
}

TEST(Restore, ValueComesBackWhenAnExceptionPasses)
{
    int value = 1;
    try {
        RUV::CRestore<int> const scoped(value, 2);
        EXPECT_EQ(value, 2);
        throw std::runtime_error("leave");
    } catch (std::runtime_error const&) {
    }
    EXPECT_EQ(value, 1);
}
