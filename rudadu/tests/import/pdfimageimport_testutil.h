// Helpers of the image importer's tests: the fixtures (pdfimageimport_fixtures.py), the
// check script over the written files (pdfimageimport_check.py) and an importer writing
// a new document into memory.
#pragma once

#include <rudadu/import/pdfimageimport.h>

#include "document/pdfdoc_testutil.h"

#include <duzuru/core/ruvstream.h>

#include <vorlex_test_fixturecache.h>
#include <vorlex_test_records.h>
#include <vorlex_test_tools.h>

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace pdfimageimporttest {


using vorlex_test::RunCommand;
using vorlex_test::ShellQuote;

// The fixtures take seconds to make (exiftool and tiffset per file): made once per build
// tree and version of the script. Without the script's modules and tools the set is
// incomplete and kept for this process only (the tests skip, or see what there is).
inline std::string const& Fixtures()
{
    static std::string const dir = [] {
        std::string const script = vorlex_test::SourceDir() + "/pdfimageimport_fixtures.py";
        vorlex_test::SFixtureSet const set =
            vorlex_test::CachedFixtureSet("imageimport", {script}, [&script](std::string const& folder) {
                RunCommand("/usr/bin/python3 " + ShellQuote(script) + " " + ShellQuote(folder) + " 2>&1");
                bool const bComplete = access((folder + "/orient8.jpg").c_str(), R_OK) == 0 &&
                                       vorlex_test::HaveTool("exiftool") && vorlex_test::HaveTool("tiffset") &&
                                       vorlex_test::HaveTool("convert");
                return bComplete ? std::string() : std::string("incomplete");
            });
        return set.folder;
    }();
    return dir;
}

inline bool HavePeers()
{
    return !vorlex_test::ReadFile(Fixtures() + "/orient8.jpg").empty() && vorlex_test::HaveTool("qpdf") &&
           vorlex_test::HaveTool("pdfimages") && vorlex_test::HaveTool("pdftoppm");
}

#define REQUIRE_PEERS()                                                                                        \
    if (!HavePeers())                                                                                          \
    GTEST_SKIP() << "needs /usr/bin/python3 with Pillow, numpy and pikepdf, ImageMagick, tiffset, exiftool, " \
                    "qpdf and poppler-utils"

inline std::string Fixture(std::string const& name)
{
    return Fixtures() + "/" + name;
}

inline PDF::CByteStreamPtr FileStream(std::string const& path)
{
    std::string const bytes = vorlex_test::ReadFile(path);
    return PDF::CByteStreamPtr(new RUV::CMemoryStream(bytes.data(), static_cast<unsigned long>(bytes.size())));
}

inline std::string Check(std::string const& args)
{
    std::string out =
        RunCommand("/usr/bin/python3 " + ShellQuote(vorlex_test::SourceDir() + "/pdfimageimport_check.py") + " " + args +
                   " 2>&1");
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}

// An importer writing a new document into memory.
struct CImport {
    vorlex_test::CRecordingHandler handler;
    PDF::CImageImport import{&handler};
    PDF::CByteStreamPtr pOutput{new RUV::CMemoryStream()};

    explicit CImport(TPDFCompliance compliance = 0)
    {
        EXPECT_TRUE(import.Create(pOutput, PDF::CTextString(), PDF::CTextString(), -1, 0, nullptr, nullptr, PDF::CString(),
                                  false));
        if (compliance)
            import.SetCompliance(compliance);
    }
    bool Add(std::string const& name, int nFirst = 0, int nLast = 0)
    {
        PDF::CByteStreamPtr const pStream = FileStream(Fixture(name));
        return import.CreatePageFromImage(pStream.get(), nFirst, nLast);
    }
    // Closes and writes the file; its path, checked by qpdf.
    std::string Write(std::string const& name)
    {
        EXPECT_TRUE(import.Close());
        std::string const path = vorlex_test::ScratchPath("imageimport-" + name + ".pdf");
        vorlex_test::WriteFile(path, pdfdoctest::Bytes(pOutput.get()));
        int status = 0;
        std::string const out = RunCommand("qpdf --check " + ShellQuote(path) + " 2>&1", &status);
        EXPECT_EQ(status, 0) << out;
        return path;
    }
};

// The describe lines of the check script: the document, then one per page.
inline std::vector<std::string> Describe(std::string const& path)
{
    std::istringstream lines(Check("describe " + ShellQuote(path)));
    std::vector<std::string> out;
    std::string line;
    while (std::getline(lines, line))
        out.push_back(line);
    return out;
}

inline bool Contains(std::string const& text, std::string const& part)
{
    return text.find(part) != std::string::npos;
}

} // namespace pdfimageimporttest
