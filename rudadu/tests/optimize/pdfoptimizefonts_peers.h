// What the tests of the standard-font, merging and renaming stages share: inputs made by
// a fixture script at test time, the optimizer opened and saved, the fonts of the output
// as pdfoptimizefonts_list.py lists them, and the peers' verdicts on the output
// (qpdf --check, pdftotext, pdftoppm renders compared with ImageMagick).
#pragma once

#include <rudadu/optimize/pdfoptimizer.h>

#include <rudadu/document/pdfdoc.h>
#include <rudadu/font/pdffont.h>

#include <vorlex_test_records.h>
#include <vorlex_test_tools.h>

#include <duzuru/system/ruvfilestream.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace optfonttest {

using vorlex_test::RunCommand;
using vorlex_test::ShellQuote;

inline bool HavePeers()
{
    return vorlex_test::HaveTool("qpdf") && vorlex_test::HaveTool("pdftoppm") && vorlex_test::HaveTool("compare") &&
           vorlex_test::HaveTool("pdftotext") && vorlex_test::HaveTool("pdffonts") &&
           RunCommand("/usr/bin/python3 -c 'import pikepdf, fontTools; print(1)' 2>/dev/null") == "1\n";
}

#define REQUIRE_FONT_PEERS()                                                                                         \
    do {                                                                                                             \
        if (!optfonttest::HavePeers())                                                                               \
            GTEST_SKIP() << "needs qpdf, poppler-utils, ImageMagick compare and python3 with pikepdf and fontTools"; \
    } while (0)

// The folder the script wrote its inputs into (made once per script and program).
inline std::string Fixtures(std::string const& script)
{
    static std::map<std::string, std::string> folders;
    auto const it = folders.find(script);
    if (it != folders.end())
        return it->second;
    std::string const folder = vorlex_test::NewScratchFolder("optfonts-" + script);
    RunCommand("/usr/bin/python3 " + ShellQuote(vorlex_test::SourceDir() + "/" + script) + " " + ShellQuote(folder));
    folders[script] = folder;
    return folder;
}

inline std::string Out(std::string const& name)
{
    return vorlex_test::ScratchPath("optfonts-" + name);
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

// One font of the output as the check script lists it: its fields by name ("n", "sub",
// "base", "enc", "emb", "desc", "file", "w", "fn", "mw", "dfn", "tu", "map", "dw", "cw").
using TFont = std::map<std::string, std::string>;

// The fonts of every page by "p<page>/<resource>".
inline std::map<std::string, TFont> Fonts(std::string const& path)
{
    std::map<std::string, TFont> fonts;
    std::istringstream lines(RunCommand("/usr/bin/python3 " +
                                        ShellQuote(vorlex_test::SourceDir() + "/pdfoptimizefonts_list.py") + " " +
                                        ShellQuote(path)));
    std::string line;
    while (std::getline(lines, line)) {
        size_t const nSpace = line.find(" n=");
        if (nSpace == std::string::npos)
            continue;
        TFont& font = fonts[line.substr(0, nSpace)];
        // Fields are " key=value" up to the next " key=" (values may hold spaces).
        static char const* const keys[] = {"n",  "sub", "base", "enc", "emb", "desc", "file", "w",
                                           "fn", "mw",  "dfn",  "tu",  "map", "dw",   "cw"};
        std::vector<size_t> starts;
        for (char const* szKey : keys)
            starts.push_back(line.find(std::string(" ") + szKey + "=", nSpace));
        for (size_t k = 0; k < starts.size(); ++k) {
            if (starts[k] == std::string::npos)
                continue;
            size_t const nValue = starts[k] + 2 + std::string(keys[k]).size();
            size_t const nEnd = k + 1 < starts.size() && starts[k + 1] != std::string::npos ? starts[k + 1] : line.size();
            font[keys[k]] = line.substr(nValue, nEnd - nValue);
        }
    }
    return fonts;
}

inline std::string Check(std::string const& path)
{
    return RunCommand("qpdf --check " + ShellQuote(path) + " 2>&1");
}

inline bool CheckClean(std::string const& path)
{
    std::string const result = Check(path);
    return result.find("No syntax or stream encoding errors") != std::string::npos &&
           result.find("WARNING") == std::string::npos;
}

inline std::string Text(std::string const& path)
{
    return RunCommand("pdftotext -layout " + ShellQuote(path) + " - 2>/dev/null");
}

// The renders of each page at 150 dpi compared: "AE" (pixels that differ) or "PSNR"
// (dB); one number per page, 1e9 for identical renders under PSNR.
inline std::vector<double> Compare(std::string const& a, std::string const& b, int nPages, char const* szMetric)
{
    std::string const ra = Out("render-a");
    std::string const rb = Out("render-b");
    RunCommand("pdftoppm -r 150 -png " + ShellQuote(a) + " " + ShellQuote(ra));
    RunCommand("pdftoppm -r 150 -png " + ShellQuote(b) + " " + ShellQuote(rb));
    std::vector<double> result;
    for (int i = 1; i <= nPages; ++i) {
        // pdftoppm pads the page number to the width of the page count.
        std::string suffix = std::to_string(i);
        std::string pa = ra + "-" + suffix + ".png";
        std::string pb = rb + "-" + suffix + ".png";
        for (int nWidth = 2; nWidth <= 4 && vorlex_test::ReadFile(pa).empty(); ++nWidth) {
            std::string padded = std::string(static_cast<size_t>(nWidth) - std::min<size_t>(suffix.size(), nWidth), '0') + suffix;
            pa = ra + "-" + padded + ".png";
            pb = rb + "-" + padded + ".png";
        }
        std::string const value = RunCommand("compare -metric " + std::string(szMetric) + " " + ShellQuote(pa) + " " +
                                             ShellQuote(pb) + " null: 2>&1");
        if (value.rfind("inf", 0) == 0)
            result.push_back(1e9);
        else if (value.empty() || (value[0] != '.' && (value[0] < '0' || value[0] > '9')))
            result.push_back(-1);
        else
            result.push_back(std::atof(value.c_str()));
    }
    return result;
}

// The document's font wrapper over the font dictionary of an object number, or null.
inline PDF::CFont* FontOf(PDF::COptimizer& optimizer, int nObjNumber)
{
    for (PDF::CFont* pFont : PDF::CFont::GetDocumentFonts(optimizer.GetInputDocument())) {
        PDF::CObjectPtr const& p = *pFont;
        if (RUV::IsObjectAddress(p.get()) && p->GetObjNumber() == nObjNumber)
            return pFont;
    }
    return nullptr;
}

} // namespace optfonttest
