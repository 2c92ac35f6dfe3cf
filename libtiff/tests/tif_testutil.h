// Helpers of the TIFF library's tests: documents over bytes, whole streams read back, and
// the fixtures that tif_fixtures.py makes once per test program.
#pragma once

#include <libtiff/tifdocument.h>
#include <libtiff/tifpage.h>

#include <duzuru/system/ruverrorhandlers.h>
#include <duzuru/core/ruvstream.h>

#include "vorlex_test_tools.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace tiftest {

using TBytes = std::vector<unsigned char>;
using RUV::CObjectPtr;

inline TBytes ToBytes(std::string const& s)
{
    return TBytes(s.begin(), s.end());
}

inline TBytes ReadBytes(std::string const& path)
{
    return ToBytes(vorlex_test::ReadFile(path));
}

inline void WriteBytes(std::string const& path, TBytes const& bytes)
{
    vorlex_test::WriteFile(path, std::string(bytes.begin(), bytes.end()));
}

inline CObjectPtr<RUV::CMemoryStream> MemoryOf(TBytes const& bytes)
{
    if (bytes.empty())
        return CObjectPtr<RUV::CMemoryStream>(new RUV::CMemoryStream());
    return CObjectPtr<RUV::CMemoryStream>(new RUV::CMemoryStream(bytes.data(), static_cast<unsigned long>(bytes.size())));
}

// Every byte of a stream, read in blocks of its preferred size (or nChunk).
inline TBytes ReadAll(RUV::IBasicStream<unsigned char>* pStream, uint64_t nChunk = 0)
{
    TBytes out;
    if (!pStream)
        return out;
    uint64_t const n = nChunk ? nChunk : std::max<uint64_t>(pStream->GetPreferredBufferSize(), 1);
    TBytes block(static_cast<size_t>(n));
    for (;;) {
        uint64_t const got = pStream->Read(block.data(), n);
        if (got == 0)
            break;
        out.insert(out.end(), block.begin(), block.begin() + static_cast<long>(got));
    }
    return out;
}

// The bytes a memory stream holds.
inline TBytes BytesOf(RUV::CMemoryStream* pStream)
{
    pStream->Reset();
    return ReadAll(pStream, 65536);
}

// A document over bytes, keeping the bytes' stream and an error handler that records.
struct SDoc {
    explicit SDoc(TBytes const& bytes)
        : handler(nullptr, RUV::CTextStream::eEncodingLocale), pStream(MemoryOf(bytes)),
          pDoc(new TIFF::CDocument(pStream.get(), &handler, false))
    {
        handler.SetReportingLevel(RUV::CErrorHandler::eReportWarnings);
    }
    explicit SDoc(std::string const& path) : SDoc(ReadBytes(path)) {}

    RUV::CStreamErrorHandler handler;
    CObjectPtr<RUV::CMemoryStream> pStream;
    CObjectPtr<TIFF::CDocument> pDoc;
};

// The fixtures a script beside the tests makes, once for every test program of the build
// (ctest runs each test in a process of its own): a folder in the build tree named by a hash
// of the script, made under a lock; empty when one of the tools is missing.
inline std::string ScriptFixtureDir(std::string const& scriptName, std::vector<char const*> const& tools)
{
    for (char const* tool : tools)
        if (!vorlex_test::HaveTool(tool))
            return std::string();
    std::string const script = vorlex_test::SourceDir() + "/" + scriptName;
    uint64_t nHash = 14695981039346656037ull;
    for (unsigned char c : vorlex_test::ReadFile(script))
        nHash = (nHash ^ c) * 1099511628211ull;
    char name[32];
    std::snprintf(name, sizeof(name), "%016llx", static_cast<unsigned long long>(nHash));
#ifdef TIF_FIXTURE_CACHE
    std::string const root = TIF_FIXTURE_CACHE;
#else
    std::string const root = vorlex_test::NewScratchFolder("tif-fixtures");
#endif
    std::string const d = root + "/" + name;
    std::string const q = vorlex_test::ShellQuote(d);
    std::string const make = "mkdir -p " + vorlex_test::ShellQuote(root) + " && flock " +
                             vorlex_test::ShellQuote(root + "/lock") + " sh -c " +
                             vorlex_test::ShellQuote("test -f " + q + "/done || { rm -rf " + q + " && mkdir -p " + q +
                                                     " && " + vorlex_test::Python() + " " +
                                                     vorlex_test::ShellQuote(script) + " make " + q + " >" + q +
                                                     "/make.log 2>&1 && touch " + q + "/done; }");
    if (std::system(make.c_str()) != 0) {
        ADD_FAILURE() << scriptName << " failed: " << vorlex_test::ReadFile(d + "/make.log");
        return std::string();
    }
    return d;
}

inline std::string const& FixtureDir()
{
    static std::string const dir = ScriptFixtureDir("tif_fixtures.py", {"tiffcp", "tiff2rgba", "cjpeg", "flock"});
    return dir;
}

#define TIF_REQUIRE_FIXTURES()                                                                                         \
    if (tiftest::FixtureDir().empty())                                                                                 \
    GTEST_SKIP() << "tiffcp, tiff2rgba (libtiff-tools) and cjpeg (libjpeg-turbo-progs) are needed for the fixtures"

// Where a test writes a file: TIF_TEST_KEEP names a folder that keeps them for a look.
inline std::string OutPath(std::string const& name)
{
    char const* keep = std::getenv("TIF_TEST_KEEP");
    return keep ? std::string(keep) + "/" + name : vorlex_test::ScratchPath(name);
}

inline std::string Fixture(std::string const& name)
{
    return FixtureDir() + "/" + name;
}

struct SCase {
    std::string name, path, expected, mode;
};

inline std::vector<SCase> DecodeCases()
{
    std::vector<SCase> cases;
    std::ifstream in(FixtureDir() + "/index");
    SCase c;
    while (in >> c.name >> c.path >> c.expected >> c.mode)
        cases.push_back(c);
    return cases;
}

// Runs a command line and returns standard output and standard error together.
inline std::string Shell(std::string const& command, int* pStatus = nullptr)
{
    return vorlex_test::RunCommand(command + " 2>&1", pStatus);
}

} // namespace tiftest
