// The fixtures of the sharing, optional-content and output-intent tests, made once per
// test program by pdfsplmrg_share_fixtures.py.
#pragma once

#include "pdfsplmrg_testutil.h"

#include <string>

namespace splmrgtest {

inline std::string const& ShareFixtures()
{
    static std::string const dir = [] {
        std::string const folder = vorlex_test::NewScratchFolder("splmrg-share");
        int status = 0;
        RunCommand(Python() + " " + ShellQuote(vorlex_test::SourceDir() + "/pdfsplmrg_share_fixtures.py") + " " +
                       ShellQuote(folder) + " 2>&1",
                   &status);
        return status == 0 ? folder : std::string();
    }();
    return dir;
}

inline std::string Share(std::string const& name)
{
    return ShareFixtures() + "/" + name;
}

inline bool HaveShareFixtures()
{
    return !ShareFixtures().empty() && !vorlex_test::ReadFile(Share("share1.pdf")).empty();
}

} // namespace splmrgtest
