/*
 * Checks generated and parsed UUID text against the canonical 36-character uppercase form.
 * Generated values are inspected character by character, then written to a file and judged
 * independently by a Python script. Parsing is covered by a table of accepted and rejected inputs.
 */
#include <duzuru/system/ruvuuid.h>

#include <gtest/gtest.h>

#include "vorlex_test_env.h"

#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

TEST(Uuid, NewUuidsHaveTheCanonicalFormWithVersionAndVariant)
{
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) {
        RUV::CUuid uuid;
        std::string const text = uuid.data();
        ASSERT_EQ(text.size(), 36u) << text;
        for (size_t j = 0; j < text.size(); ++j) {
            if (j == 8 || j == 13 || j == 18 || j == 23)
                EXPECT_EQ(text[j], '-') << text;
            else
                EXPECT_NE(std::string("0123456789ABCDEF").find(text[j]), std::string::npos) << text;
        }
        // Index 14 opens the third group and holds the version; index 19 opens the fourth, where
        // the variant's leading bits 10 allow only 8, 9, A or B.
        EXPECT_EQ(text[14], '4') << text;
        EXPECT_NE(std::string("89AB").find(text[19]), std::string::npos) << text;
        seen.insert(text);
    }
    EXPECT_EQ(seen.size(), 200u);
}

TEST(Uuid, PythonReadsVersion4OfRfc4122)
{
    std::string const input = std::string(std::getenv("PDFTMPDIR") ? std::getenv("PDFTMPDIR") : "/tmp") +
                              "/uuids.txt";
    std::vector<std::string> uuids;
    {
        // The inner scope closes the stream, so the lines are flushed before the script reads the
        // file.
        std::ofstream out(input);
        for (int i = 0; i < 50; ++i) {
            uuids.push_back(RUV::CUuid().data());
            out << uuids.back() << "\n";
        }
    }
    std::string const command =
        "python3 '" + vorlex_test::SourceDir() + "/ruvuuid_oracle.py' < '" + input + "'";
    FILE* pPipe = popen(command.c_str(), "r");
    ASSERT_NE(pPipe, nullptr);
    std::string output;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pPipe))
        output += buffer;
    ASSERT_EQ(pclose(pPipe), 0) << output;

    std::istringstream lines(output);
    std::string version, variant, canonical;
    size_t i = 0;
    while (lines >> version >> variant >> canonical) {
        // Stops surplus output lines from indexing past the vector; the count after the loop
        // catches missing ones.
        ASSERT_LT(i, uuids.size());
        EXPECT_EQ(version, "4");
        EXPECT_EQ(variant, "rfc4122");
        EXPECT_EQ(canonical, uuids[i]);
        ++i;
    }
    EXPECT_EQ(i, uuids.size());
}

TEST(Uuid, FromTextGivesTheCanonicalFormOrNothing)
{
    struct SCase {
        char const* szText;
        char const* szExpected;
    };
    for (SCase const& c : {
             // Braces, letter case and hyphen positions do not matter, but the digit count does:
             // 32 digits are accepted, while 31 or 33 give an empty string.
             SCase{"{6ba7b810-9dad-11d1-80b4-00c04fd430c8}", "6BA7B810-9DAD-11D1-80B4-00C04FD430C8"},
             SCase{"6BA7B8109DAD11D180B400C04FD430C8", "6BA7B810-9DAD-11D1-80B4-00C04FD430C8"},
             SCase{"6b-a7b8109dad11d180b400c04fd430c8", "6BA7B810-9DAD-11D1-80B4-00C04FD430C8"},
             SCase{"6ba7b810-9dad-11d1-80b4-00c04fd430c", ""},
             SCase{"6ba7b810-9dad-11d1-80b4-00c04fd430c8a", ""},
             SCase{"", ""},
             SCase{nullptr, ""},
         }) {
        RUV::CUuid uuid(c.szText);
        // A null pointer must not be streamed as text, hence the substitute.
        EXPECT_STREQ(uuid.data(), c.szExpected) << (c.szText ? c.szText : "(null)");
    }
}

} // namespace
