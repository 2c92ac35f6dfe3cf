// Helpers shared by the optimizer tests: fixture folders made by a python script beside
// the tests, the optimizer opened on and saved to files, and a page's content as qpdf
// decodes it.
#pragma once

#include <rudadu/optimize/pdfoptimizer.h>

#include <duzuru/core/ruvstream.h>
#include <duzuru/system/ruvfilestream.h>

#include <vorlex_test_tools.h>

#include <functional>
#include <string>

namespace optimizetest {

// True when the system python imports the modules (a comma-separated list).
inline bool PythonImports(std::string const& modules)
{
    return vorlex_test::RunCommand("/usr/bin/python3 -c 'import " + modules + "; print(1)' 2>/dev/null") == "1\n";
}

// A fresh scratch folder filled by the fixture script; the arguments, if any, go before
// the folder, the tail (a redirection) after it.
inline std::string MakeFixtures(std::string const& prefix, std::string const& script, std::string const& args = "",
                                std::string const& tail = "")
{
    std::string const folder = vorlex_test::NewScratchFolder(prefix);
    vorlex_test::RunCommand("/usr/bin/python3 " + vorlex_test::ShellQuote(vorlex_test::SourceDir() + "/" + script) +
                            " " + (args.empty() ? std::string() : args + " ") + vorlex_test::ShellQuote(folder) +
                            tail);
    return folder;
}

inline bool Open(PDF::COptimizer& optimizer, std::string const& path)
{
    RUV::CObjectPtr<RUV::CFileStream> const pInput(new RUV::CFileStream(path.c_str(), RUV::CFileStream::eRead));
    return optimizer.Open(pInput.get(), PDF::CTextString());
}

inline bool Save(PDF::COptimizer& optimizer, std::string const& path)
{
    PDF::CByteStreamPtr const pOutput(new RUV::CFileStream(path.c_str(), RUV::CFileStream::eWrite));
    return optimizer.SaveAs(pOutput, PDF::CTextString(), PDF::CTextString(), -1, 0, PDF::CString(), PDF::CString());
}

using TConfigure = std::function<void(PDF::COptimizer&)>;

// Opens the input, configures, saves the output and closes; true when SaveAs succeeded.
// The inspection sees the optimizer after SaveAs, before Close clears its maps.
inline bool Run(PDF::COptimizer& optimizer, std::string const& input, std::string const& output,
                TConfigure const& configure, TConfigure const& inspect = nullptr)
{
    if (!Open(optimizer, input))
        return false;
    if (configure)
        configure(optimizer);
    bool const bSaved = Save(optimizer, output);
    if (inspect)
        inspect(optimizer);
    optimizer.Close();
    return bSaved;
}

// The decoded content stream of a page, from qpdf's QDF form.
inline std::string QdfContent(std::string const& path, int nPage)
{
    std::string const qdf = path + ".qdf";
    vorlex_test::RunCommand("qpdf --qdf --object-streams=disable " + vorlex_test::ShellQuote(path) + " " +
                            vorlex_test::ShellQuote(qdf));
    std::string const text = vorlex_test::ReadFile(qdf);
    std::string const mark = "%% Contents for page " + std::to_string(nPage) + "\n";
    size_t const at = text.find(mark);
    if (at == std::string::npos)
        return "<no content>";
    size_t const begin = text.find("stream\n", at);
    size_t const end = text.find("endstream", begin);
    if (begin == std::string::npos || end == std::string::npos)
        return "<no content>";
    return text.substr(begin + 7, end - begin - 7);
}

} // namespace optimizetest
