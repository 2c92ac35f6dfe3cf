// Helpers of the destination and outline tests: their fixtures made once per test
// program, inputs opened from files, outputs created on files, merges of page ranges with
// option bits, and the peers that read the results.
#pragma once

#include <rudadu/splmrg/pdfsplmrg.h>

#include <rudadu/syntax/pdffile.h>

#include <duzuru/core/ruvstream.h>
#include <duzuru/system/ruvfilestream.h>

#include "vorlex_test_records.h"
#include "vorlex_test_tools.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace desttest {

using vorlex_test::Python;
using vorlex_test::RunCommand;
using vorlex_test::ShellQuote;

// The generator script runs on the first call, and its outcome is kept for the whole program, a
// failure too: that is remembered as an empty string and makes the tests skip. As the function is
// inline, the source files that include it share one folder.
inline std::string const& Fixtures()
{
    static std::string const dir = [] {
        std::string const folder = vorlex_test::NewScratchFolder("splmrg-dests");
        int status = 0;
        RunCommand(Python() + " " + ShellQuote(vorlex_test::SourceDir() + "/pdfsplmrg_dests_fixtures.py") + " " +
                       ShellQuote(folder) + " 2>&1",
                   &status);
        return status == 0 ? folder : std::string();
    }();
    return dir;
}

// After a failed generation the folder is empty and this gives a path such as "/links.pdf", so
// HaveFixtures has to be asked first.
inline std::string Fixture(std::string const& name)
{
    return Fixtures() + "/" + name;
}

// The folder is tested before the file is read, for the reason above. Reading links.pdf also
// catches a generator that ended with status 0 but left no usable file.
inline bool HaveFixtures()
{
    return !Fixtures().empty() && vorlex_test::ReadFile(Fixture("links.pdf")).size() > 0;
}

// qpdf makes the reference copies and checks the results, pdfinfo lists the named destinations,
// and pdftoppm renders the pages.
inline bool HavePeers()
{
    return vorlex_test::HaveTool("qpdf") && vorlex_test::HaveTool("pdfinfo") && vorlex_test::HaveTool("pdftoppm");
}

using TInputPtr = RUV::CObjectPtr<PDF::CSplMrgInputDocument>;
using TOutputPtr = RUV::CObjectPtr<PDF::CSplMrgOutputDocument>;

// Returns an empty pointer if the file does not open as a PDF, so callers test the result before
// using it. Errors go to pHandler through the plug; without a handler the plug wraps a null
// pointer.
inline TInputPtr OpenInput(std::string const& path, RUV::IErrorContext* pHandler = nullptr)
{
    RUV::CObjectPtr<RUV::CErrorContextPlug> const pPlug(new RUV::CErrorContextPlug(pHandler));
    TInputPtr const pInput(new PDF::CSplMrgInputDocument(pPlug.get()));
    PDF::CByteStreamPtr const pStream(new RUV::CFileStream(path.c_str(), RUV::CFileStream::eRead));
    if (!pInput->Open(pStream.get(), nullptr, PDF::CTextString(), false, true))
        return TInputPtr();
    return pInput;
}

// Like OpenInput, this reports failure by an empty pointer. The document writes to the file
// stream, so the result can be read by other tools once Close has succeeded.
inline TOutputPtr CreateOutput(std::string const& path, RUV::IErrorContext* pHandler = nullptr)
{
    RUV::CObjectPtr<RUV::CErrorContextPlug> const pPlug(new RUV::CErrorContextPlug(pHandler));
    TOutputPtr const pOutput(new PDF::CSplMrgOutputDocument(pPlug.get()));
    PDF::CByteStreamPtr const pStream(new RUV::CFileStream(path.c_str(), RUV::CFileStream::eWrite));
    PDF::CTextString const none;
    if (!pOutput->PDF::CDocument::Create(pStream, none, none, -1, 128, nullptr, nullptr, PDF::CString::Null, false))
        return TOutputPtr();
    return pOutput;
}

// Pages count from 1 and nLast is included: {file, 1, 6} is six pages. The same file may appear in
// several ranges, and ranges may overlap.
struct SRange {
    std::string file;
    int nFirst;
    int nLast;
};

// Opens each input once, copies the ranges in order with the options into a new output,
// runs the hook (if any) before closing, and closes the output, then the inputs.
inline bool Merge(std::string const& output, std::vector<SRange> const& ranges, int nOptions,
                  RUV::IErrorContext* pHandler = nullptr,
                  std::function<void(PDF::CSplMrgOutputDocument*)> const& beforeClose = {})
{
    TOutputPtr const pOutput = CreateOutput(output, pHandler);
    if (!pOutput)
        return false;
    // Opened inputs are looked up by path text, so that two ranges of one file share a document
    // and with it the destinations still waiting from the earlier range.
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
        // A new copier for each range, gone before the next range starts and before the output is
        // closed.
        PDF::CSplMrgCopier copier(pInput.get(), pOutput.get(), nOptions);
        // The call stands left of &&, so that the remaining ranges are still copied after one has
        // failed; with the operands swapped a failure would skip them.
        bResult = copier.CopyPages(range.nFirst, range.nLast) && bResult;
    }
    if (beforeClose)
        beforeClose(pOutput.get());
    bResult = pOutput->Close() && bResult;
    // Closing an input first would remove the destinations that still wait for its pages, as the
    // test with the input closed first shows, so the output has to be done by now.
    for (auto& input : inputs)
        input.second->Close();
    return bResult;
}

// qpdf --check: exit status 0 (no errors, no warnings).
inline bool QpdfClean(std::string const& path, std::string* pOutput = nullptr)
{
    int status = 0;
    std::string const out = RunCommand("qpdf --check " + ShellQuote(path) + " 2>&1", &status);
    // The text is handed out on success as well, so a caller can put it in its failure message
    // without looking at the result.
    if (pOutput)
        *pOutput = out;
    return status == 0;
}

// The result of a python snippet run with pikepdf on the file (sys.argv[1]); "pos" maps a
// page object to its page number from 1, "arr" prints a destination with page numbers.
inline std::string Pike(std::string const& path, std::string const& code)
{
    std::string const script = vorlex_test::NewScratchFolder("splmrg-dests-pike") + "/q.py";
    // The helper pos gives 0 for a page that is not in the page tree, so a link to a stray page
    // copy shows as "p0". A destination given by name prints in parentheses, and num prints 100
    // and 100.0 alike.
    vorlex_test::WriteFile(script, "import sys, pikepdf\n"
                                   "pdf = pikepdf.open(sys.argv[1])\n"
                                   "def pos(o):\n"
                                   "    for i, p in enumerate(pdf.pages):\n"
                                   "        if p.obj.objgen == o.objgen:\n"
                                   "            return i + 1\n"
                                   "    return 0\n"
                                   "def num(v):\n"
                                   "    f = float(v)\n"
                                   "    return ('%g' % f)\n"
                                   "def arr(d):\n"
                                   "    if isinstance(d, pikepdf.String):\n"
                                   "        return '(' + str(d) + ')'\n"
                                   "    if not isinstance(d, pikepdf.Array):\n"
                                   "        return repr(d)\n"
                                   "    out = []\n"
                                   "    for i, e in enumerate(d):\n"
                                   "        if i == 0 and isinstance(e, pikepdf.Dictionary):\n"
                                   "            out.append('p%d' % pos(e))\n"
                                   "        elif isinstance(e, pikepdf.Name):\n"
                                   "            out.append(str(e))\n"
                                   "        elif e is None:\n"
                                   "            out.append('null')\n"
                                   "        else:\n"
                                   "            out.append(num(e))\n"
                                   "    return '[' + ' '.join(out) + ']'\n" +
                                       code + "\n");
    // Error output is merged into the result: a snippet that raises an exception returns its
    // traceback, which then appears in the failed comparison.
    return RunCommand(Python() + " " + ShellQuote(script) + " " + ShellQuote(path) + " 2>&1");
}

// The outline as "depth title" lines read back with pikepdf.
inline std::string Outline(std::string const& path)
{
    // Depth starts at 0 for the top level, so an item A with a child B gives "0 A" and then "1 B".
    return Pike(path, "with pdf.open_outline() as o:\n"
                      "    def walk(items, d):\n"
                      "        for it in items:\n"
                      "            print('%d %s' % (d, it.title))\n"
                      "            walk(it.children, d + 1)\n"
                      "    walk(o.root, 0)\n");
}

// The ppm bytes of page n at 72 dpi.
inline std::string Render(std::string const& path, int nPage)
{
    // The folder is new for each call, so the wildcard below finds the one page just rendered. The
    // wildcard is needed because pdftoppm pads the page number in the file name according to the
    // length of the document.
    std::string const folder = vorlex_test::NewScratchFolder("splmrg-dests-ppm");
    RunCommand("pdftoppm -r 72 -f " + std::to_string(nPage) + " -l " + std::to_string(nPage) + " " +
               ShellQuote(path) + " " + ShellQuote(folder + "/p") + " 2>/dev/null");
    return RunCommand("cat " + ShellQuote(folder) + "/p*.ppm");
}

} // namespace desttest
