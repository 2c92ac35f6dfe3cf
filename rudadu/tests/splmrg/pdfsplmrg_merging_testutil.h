// Helpers of the merging tests (resources, colour spaces, optional content): fixtures made
// by a python script beside the tests, inputs opened from files, outputs created on
// files, and the peers that read the results (pikepdf, qpdf --check, pdftoppm).
#pragma once

#include <rudadu/splmrg/pdfsplmrg.h>

#include <duzuru/system/ruvfilestream.h>

#include "vorlex_test_records.h"
#include "vorlex_test_tools.h"

#include <cstdio>
#include <string>

namespace splmrgmerging {

using vorlex_test::Python;
using vorlex_test::RunCommand;
using vorlex_test::ShellQuote;

using TInputPtr = RUV::CObjectPtr<PDF::CSplMrgInputDocument>;
using TOutputPtr = RUV::CObjectPtr<PDF::CSplMrgOutputDocument>;

// The folder the script filled (once per script and program), empty when it failed.
inline std::string MakeFixtures(std::string const& script)
{
    std::string const folder = vorlex_test::NewScratchFolder("splmrg-fixtures");
    int status = 0;
    std::string const out = RunCommand(
        Python() + " " + ShellQuote(vorlex_test::SourceDir() + "/" + script) + " " + ShellQuote(folder) + " 2>&1",
        &status);
    if (status != 0)
        std::fprintf(stderr, "%s: %s\n", script.c_str(), out.c_str());
    return status == 0 ? folder : std::string();
}

inline TInputPtr OpenInput(std::string const& path)
{
    RUV::CObjectPtr<RUV::CErrorContextPlug> const pPlug(new RUV::CErrorContextPlug(nullptr));
    TInputPtr const pInput(new PDF::CSplMrgInputDocument(pPlug.get()));
    PDF::CByteStreamPtr const pStream(new RUV::CFileStream(path.c_str(), RUV::CFileStream::eRead));
    if (!pInput->Open(pStream.get(), nullptr, PDF::CTextString(), false, true))
        return TInputPtr();
    return pInput;
}

inline TOutputPtr CreateOutput(std::string const& path)
{
    RUV::CObjectPtr<RUV::CErrorContextPlug> const pPlug(new RUV::CErrorContextPlug(nullptr));
    TOutputPtr const pOutput(new PDF::CSplMrgOutputDocument(pPlug.get()));
    PDF::CByteStreamPtr const pStream(new RUV::CFileStream(path.c_str(), RUV::CFileStream::eWrite));
    PDF::CTextString const none;
    if (!pOutput->PDF::CDocument::Create(pStream, none, none, -1, 128, nullptr, nullptr, PDF::CString::Null, false))
        return TOutputPtr();
    return pOutput;
}

// The output of python code run with pikepdf on the file (opened as pdf).
inline std::string Pike(std::string const& path, std::string const& code)
{
    std::string const script = vorlex_test::NewScratchFolder("splmrg-pike") + "/q.py";
    vorlex_test::WriteFile(script, "import sys, pikepdf\npdf = pikepdf.open(sys.argv[1])\n" + code + "\n");
    return RunCommand(Python() + " " + ShellQuote(script) + " " + ShellQuote(path) + " 2>&1");
}

inline bool QpdfClean(std::string const& path, std::string* pOut = nullptr)
{
    int status = 0;
    std::string const out = RunCommand("qpdf --check " + ShellQuote(path) + " 2>&1", &status);
    if (pOut)
        *pOut = out;
    return status == 0;
}

// The page's image at 72 dpi (PPM bytes), empty when it cannot be made.
inline std::string Render(std::string const& pdf, int nPage)
{
    std::string const prefix = vorlex_test::NewScratchFolder("splmrg-ppm") + "/p";
    RunCommand("pdftoppm -r 72 -f " + std::to_string(nPage) + " -l " + std::to_string(nPage) + " -singlefile " +
               ShellQuote(pdf) + " " + ShellQuote(prefix) + " 2>/dev/null");
    return vorlex_test::ReadFile(prefix + ".ppm");
}

// The number of bytes in which two page images differ (-1: different sizes or none).
inline long Differences(std::string const& a, std::string const& b)
{
    if (a.empty() || a.size() != b.size())
        return -1;
    long n = 0;
    for (size_t i = 0; i < a.size(); ++i)
        n += a[i] != b[i] ? 1 : 0;
    return n;
}

inline bool IsSet(PDF::CObjectPtr const& p)
{
    return RUV::IsObjectAddress(p.get());
}

inline bool NameIs(PDF::CObjectPtr const& p, char const* szName)
{
    return IsSet(p) && p->IsName() && p->NameIs(szName);
}

} // namespace splmrgmerging
