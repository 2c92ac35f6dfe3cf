// The Windows names of the standard fonts standing for the Liberation fonts
// (fonts-liberation2 and fonts-urw-base35 are installed), for the tests of one file: the
// program holds the tests of other files, which must not see this font configuration.
#pragma once

#include <vorlex_test_tools.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace annotfonttest {

// Whether the run holds a test of the file.
inline bool RunsTestsOf(char const* szFile)
{
    testing::UnitTest const& unit = *testing::UnitTest::GetInstance();
    for (int i = 0; i < unit.total_test_suite_count(); ++i) {
        testing::TestSuite const& suite = *unit.GetTestSuite(i);
        for (int j = 0; j < suite.total_test_count(); ++j) {
            testing::TestInfo const& test = *suite.GetTestInfo(j);
            if (test.should_run() && std::strcmp(test.file(), szFile) == 0)
                return true;
        }
    }
    return false;
}

class CLiberationAliases : public testing::Environment {
public:
    CLiberationAliases(char const* szFile, char const* szMoreLines) : m_szFile(szFile), m_szMoreLines(szMoreLines) {}
    void SetUp() override
    {
        if (!RunsTestsOf(m_szFile))
            return;
        std::string const dir = vorlex_test::NewScratchFolder("annotation-fonts");
        vorlex_test::WriteFile(dir + "/fonts.ini", std::string("[Replace]\n"
                                                               "Arial=Liberation Sans\n"
                                                               "TimesNewRoman=Liberation Serif\n"
                                                               "Times New Roman=Liberation Serif\n") +
                                                       m_szMoreLines +
                                                       "CourierNew=Liberation Mono\n"
                                                       "Courier New=Liberation Mono\n");
        setenv("PDFFONTDIR", dir.c_str(), 1);
    }

private:
    char const* m_szFile;
    char const* m_szMoreLines;
};

// Registers the aliases (and the further "name=family" lines given) for the tests of the
// file; call at namespace scope with __FILE__.
inline testing::Environment* AddLiberationAliases(char const* szFile, char const* szMoreLines = "")
{
    return testing::AddGlobalTestEnvironment(new CLiberationAliases(szFile, szMoreLines));
}

} // namespace annotfonttest
