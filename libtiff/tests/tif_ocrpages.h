// The scanned pages of the recognition tests, written by tif_ocrpages.py once per build.
#pragma once

#include "tif_testutil.h"

#include <string>

namespace tiftest {

// Empty when Pillow or tiffset is missing.
inline std::string const& OcrPagesDir()
{
    static std::string const dir = [] {
        int status = 0;
        vorlex_test::RunCommand(vorlex_test::Python() + " -c 'import PIL' 2>/dev/null", &status);
        if (status != 0)
            return std::string();
        return ScriptFixtureDir("tif_ocrpages.py", {"tiffset", "flock"});
    }();
    return dir;
}

inline std::string OcrPage(std::string const& name)
{
    return OcrPagesDir() + "/" + name;
}

} // namespace tiftest

#define OCR_REQUIRE_PAGES()                                                                                            \
    if (tiftest::OcrPagesDir().empty())                                                                                \
    GTEST_SKIP() << "python3 with Pillow (python3-pil) and tiffset (libtiff-tools) are needed for the pages"
