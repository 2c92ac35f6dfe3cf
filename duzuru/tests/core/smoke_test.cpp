/*
 * Checks that HOME and PDFTMPDIR are set for the run and that HOME holds a test-specific directory
 * name.
 */
#include <gtest/gtest.h>
#include <cstdlib>
#include <string>

TEST(Environment, HomeAndTempAreFresh)
{
    char const* home = std::getenv("HOME");
    char const* tmp = std::getenv("PDFTMPDIR");
    ASSERT_NE(home, nullptr);
    ASSERT_NE(tmp, nullptr);
    EXPECT_NE(std::string(home).find("vorlex-test-home-"), std::string::npos);
}
