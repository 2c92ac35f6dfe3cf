// Test entry point: every test program runs with its own empty HOME and PDFTMPDIR,
// so no test sees or leaves state in the real user's folders.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

std::string MakeTempDir(char const* tag)
{
    char const* base = std::getenv("TMPDIR");
    std::string templ = std::string(base && *base ? base : "/tmp") + "/vorlex-test-" + tag + "-XXXXXX";
    if (!mkdtemp(templ.data()))
        std::abort();
    return templ;
}

} // namespace

int main(int argc, char** argv)
{
    std::string home = MakeTempDir("home");
    std::string tmp = MakeTempDir("tmp");
    setenv("HOME", home.c_str(), 1);
    setenv("PDFTMPDIR", tmp.c_str(), 1);

    testing::InitGoogleTest(&argc, argv);
    int rc = RUN_ALL_TESTS();

    std::error_code ec;
    std::filesystem::remove_all(home, ec);
    std::filesystem::remove_all(tmp, ec);
    return rc;
}
