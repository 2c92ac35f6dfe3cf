// Helpers of the split-and-merge tests: the fixtures made once per test program, input
// documents opened from files, outputs created on files, a merge of page ranges, and
// the peers that read the results.
#pragma once

#include <rudadu/splmrg/pdfsplmrg.h>

#include <rudadu/syntax/pdffile.h>

#include <duzuru/core/ruvstream.h>
#include <duzuru/system/ruvfilestream.h>

#include "vorlex_test_records.h"
#include "vorlex_test_tools.h"

#include <string>
#include <utility>
#include <vector>

namespace splmrgtest {

using vorlex_test::Python;
using vorlex_test::RunCommand;
using vorlex_test::ShellQuote;

inline std::string const& Fixtures()
{
    static std::string const dir = [] {
        std::string const folder = vorlex_test::NewScratchFolder("splmrg-fixtures");
        int status = 0;
        RunCommand(Python() + " " + ShellQuote(vorlex_test::SourceDir() + "/pdfsplmrg_fixtures.py") + " " +
                       ShellQuote(folder) + " 2>&1",
                   &status);
        return status == 0 ? folder : std::string();
    }();
    return dir;
}

inline std::string Fixture(std::string const& name)
{
    return Fixtures() + "/" + name;
}

inline bool HaveFixtures()
{
    return !Fixtures().empty() && vorlex_test::ReadFile(Fixture("a.pdf")).size() > 0;
}

inline bool HavePeers()
{
    return vorlex_test::HaveTool("qpdf") && vorlex_test::HaveTool("pdftoppm") && vorlex_test::HaveTool("pdfinfo") &&
           vorlex_test::HaveTool("pdfunite");
}

using TInputPtr = RUV::CObjectPtr<PDF::CSplMrgInputDocument>;
using TOutputPtr = RUV::CObjectPtr<PDF::CSplMrgOutputDocument>;

// Errors of a document go to the handler through the document's plug.
inline TInputPtr NewInput(RUV::IErrorContext* pHandler = nullptr)
{
    RUV::CObjectPtr<RUV::CErrorContextPlug> const pPlug(new RUV::CErrorContextPlug(pHandler));
    return TInputPtr(new PDF::CSplMrgInputDocument(pPlug.get()));
}

inline TOutputPtr NewOutput(RUV::IErrorContext* pHandler = nullptr)
{
    RUV::CObjectPtr<RUV::CErrorContextPlug> const pPlug(new RUV::CErrorContextPlug(pHandler));
    return TOutputPtr(new PDF::CSplMrgOutputDocument(pPlug.get()));
}

inline PDF::CByteStreamPtr ReadStream(std::string const& path)
{
    return PDF::CByteStreamPtr(new RUV::CFileStream(path.c_str(), RUV::CFileStream::eRead));
}

// An input opened from the file (the stream stays with the document's file).
inline TInputPtr OpenInput(std::string const& path, RUV::IErrorContext* pHandler = nullptr, bool bAllowXFA = true)
{
    TInputPtr const pInput = NewInput(pHandler);
    PDF::CByteStreamPtr const pStream = ReadStream(path);
    if (!pInput->Open(pStream.get(), nullptr, PDF::CTextString(), false, bAllowXFA))
        return TInputPtr();
    return pInput;
}

inline bool CreateOn(PDF::CSplMrgOutputDocument* pOutput, PDF::CByteStreamPtr const& pStream)
{
    PDF::CTextString const none;
    return pOutput->PDF::CDocument::Create(pStream, none, none, -1, 128, nullptr, nullptr, PDF::CString::Null,
                                           false);
}

inline TOutputPtr CreateOutput(std::string const& path, RUV::IErrorContext* pHandler = nullptr)
{
    TOutputPtr const pOutput = NewOutput(pHandler);
    PDF::CByteStreamPtr const pStream(new RUV::CFileStream(path.c_str(), RUV::CFileStream::eWrite));
    if (!CreateOn(pOutput.get(), pStream))
        return TOutputPtr();
    return pOutput;
}

struct SRange {
    std::string file;
    int nFirst;
    int nLast;
};

// Opens each input once (by file name), copies the ranges in order into a new output on
// the path and closes the output, then the inputs. False when a step failed.
inline bool Merge(std::string const& output, std::vector<SRange> const& ranges, int nOptions = 0x0003,
                  RUV::IErrorContext* pHandler = nullptr)
{
    TOutputPtr const pOutput = CreateOutput(output, pHandler);
    if (!pOutput)
        return false;
    std::vector<std::pair<std::string, TInputPtr>> inputs;
    bool bResult = true;
    for (SRange const& range : ranges) {
        TInputPtr pInput;
        for (auto const& input : inputs)
            if (input.first == range.file)
                pInput = input.second;
        if (!pInput) {
            pInput = OpenInput(range.file, pHandler);
            if (!pInput)
                return false;
            inputs.emplace_back(range.file, pInput);
        }
        PDF::CSplMrgCopier copier(pInput.get(), pOutput.get(), nOptions);
        bResult = copier.CopyPages(range.nFirst, range.nLast) && bResult;
    }
    bResult = pOutput->Close() && bResult;
    for (auto& input : inputs)
        input.second->Close();
    return bResult;
}

// pdfinfo's page lines: "Page    n size: w x h pts" and "Page    n rot:  r".
inline std::vector<std::string> PageSizesAndRotations(std::string const& path)
{
    std::string const out = RunCommand("pdfinfo -f 1 -l 1000 " + ShellQuote(path) + " 2>/dev/null");
    std::vector<std::string> lines;
    size_t nStart = 0;
    while (nStart < out.size()) {
        size_t const nEnd = out.find('\n', nStart);
        std::string const line = out.substr(nStart, nEnd == std::string::npos ? std::string::npos : nEnd - nStart);
        if (line.rfind("Page ", 0) == 0 && (line.find(" size:") != std::string::npos || line.find(" rot:") != std::string::npos))
            lines.push_back(line);
        if (nEnd == std::string::npos)
            break;
        nStart = nEnd + 1;
    }
    return lines;
}

inline int PageCount(std::string const& path)
{
    std::string const out = RunCommand("qpdf --show-npages " + ShellQuote(path) + " 2>/dev/null");
    return out.empty() ? -1 : std::atoi(out.c_str());
}

// qpdf --check: exit status 0 (no errors, no warnings).
inline bool QpdfClean(std::string const& path, std::string* pOutput = nullptr)
{
    int status = 0;
    std::string const out = RunCommand("qpdf --check " + ShellQuote(path) + " 2>&1", &status);
    if (pOutput)
        *pOutput = out;
    return status == 0;
}

// The result of a python snippet run with pikepdf on the file (sys.argv[1]).
inline std::string Pike(std::string const& path, std::string const& code)
{
    std::string const script = vorlex_test::NewScratchFolder("splmrg-pike") + "/q.py";
    vorlex_test::WriteFile(script, "import sys, pikepdf\npdf = pikepdf.open(sys.argv[1])\n" + code + "\n");
    return RunCommand(Python() + " " + ShellQuote(script) + " " + ShellQuote(path) + " 2>&1");
}

} // namespace splmrgtest
