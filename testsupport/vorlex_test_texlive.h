// Real manuals for tests that judge us against peers on files nobody here wrote: a fixed
// sample of Debian's texlive-latex-base-doc (pdfTeX, with and without hyperref's outlines,
// links and named destinations; 1 to 33 pages), named so that a test's inputs do not
// depend on what else is installed. A test over them skips when one is missing.
#pragma once

#include <unistd.h>

#include <string>
#include <vector>

namespace vorlex_test {

inline std::string const c_latexBaseDir = "/usr/share/doc/texlive-doc/latex/base";

inline std::vector<std::string> LatexBaseManuals()
{
    std::vector<std::string> out;
    for (char const* szName : {"ltnews18.pdf", "ltnews01.pdf", "webcomp.pdf", "graphpap.pdf", "alltt.pdf", "ltnews36.pdf",
                               "lamport-manual.pdf", "lppl.pdf", "ltshipout-doc.pdf", "cfgguide.pdf", "usrguide.pdf",
                               "clsguide.pdf"})
        out.push_back(c_latexBaseDir + "/" + szName);
    return out;
}

// The first of the files that cannot be read, else empty.
inline std::string FirstMissing(std::vector<std::string> const& paths)
{
    for (std::string const& path : paths)
        if (access(path.c_str(), R_OK) != 0)
            return path;
    return std::string();
}

// Every nShards-th manual from nShard on, for tests that spread the sample over several ctests.
inline std::vector<std::string> LatexBaseManuals(int nShard, int nShards)
{
    std::vector<std::string> out;
    std::vector<std::string> const all = LatexBaseManuals();
    for (size_t i = static_cast<size_t>(nShard); i < all.size(); i += static_cast<size_t>(nShards))
        out.push_back(all[i]);
    return out;
}

} // namespace vorlex_test

// Skips the test unless every file of the list is there.
#define VORLEX_REQUIRE_FILES(paths)                                                                   \
    do {                                                                                             \
        std::string const vorlexMissing = vorlex_test::FirstMissing(paths);                          \
        if (!vorlexMissing.empty())                                                                  \
            GTEST_SKIP() << "needs " << vorlexMissing << " (texlive-latex-base-doc or the package that has it)"; \
    } while (0)
