// Helpers of the toolbox tests: the fixtures made once per test program, toolbox input
// documents opened from files, outputs created on files, toolbox pages over input pages,
// and the peers that read the results.
#pragma once

#include <rudadu/toolbox/pdftoolbox.h>

#include <rudadu/syntax/pdffile.h>

#include <duzuru/core/ruvstream.h>
#include <duzuru/system/ruvfilestream.h>

#include "vorlex_test_records.h"
#include "vorlex_test_tools.h"

#include <cstdio>
#include <string>

namespace tbxtest {

using vorlex_test::Python;
using vorlex_test::RunCommand;
using vorlex_test::ShellQuote;

inline std::string const& Fixtures();

inline std::string Fixture(std::string const& name)
{
    return Fixtures() + "/" + name;
}

inline bool HaveFixtures()
{
    return !Fixtures().empty() && vorlex_test::ReadFile(Fixture("rotations.pdf")).size() > 0;
}

inline bool HavePeers()
{
    return vorlex_test::HaveTool("qpdf") && vorlex_test::HaveTool("pdftoppm") && vorlex_test::HaveTool("pdfinfo");
}

using TInputPtr = RUV::CObjectPtr<PDF::TBX::CInputDocument>;
using TOutputPtr = RUV::CObjectPtr<PDF::TBX::COutputDocument>;
using TPagePtr = RUV::CObjectPtr<PDF::TBX::CPage>;
using TGroupPtr = RUV::CObjectPtr<PDF::TBX::CGroup>;

inline TInputPtr OpenInput(std::string const& path, RUV::IErrorContext* pHandler = nullptr)
{
    RUV::CObjectPtr<RUV::CErrorContextPlug> const pPlug(new RUV::CErrorContextPlug(pHandler));
    TInputPtr const pInput(new PDF::TBX::CInputDocument(pPlug.get()));
    PDF::CByteStreamPtr const pStream(new RUV::CFileStream(path.c_str(), RUV::CFileStream::eRead));
    if (!pInput->Open(pStream.get(), nullptr, PDF::CTextString(), false, true))
        return TInputPtr();
    return pInput;
}

inline TOutputPtr NewOutput(RUV::IErrorContext* pHandler = nullptr, bool bDefer = false)
{
    RUV::CObjectPtr<RUV::CErrorContextPlug> const pPlug(new RUV::CErrorContextPlug(pHandler));
    return TOutputPtr(new PDF::TBX::COutputDocument(pPlug.get(), bDefer));
}

inline TOutputPtr CreateOutput(std::string const& path, RUV::IErrorContext* pHandler = nullptr, bool bDefer = false)
{
    TOutputPtr const pOutput = NewOutput(pHandler, bDefer);
    PDF::CByteStreamPtr const pStream(new RUV::CFileStream(path.c_str(), RUV::CFileStream::eWrite));
    PDF::CTextString const none;
    if (!pOutput->PDF::CDocument::Create(pStream, none, none, -1, 128, nullptr, nullptr, PDF::CString::Null, false))
        return TOutputPtr();
    return pOutput;
}

// A toolbox page over page n (from 1) of a document, as readers open it.
inline TPagePtr PageOf(PDFDOC::CDocument* pDocument, int n, int nState = PDF::TBX::CContent::eContentClosed)
{
    RUV::CObjectPtr<PDFDOC::CPage> const pPage = pDocument->GetPage(n);
    if (!pPage)
        return TPagePtr();
    RUV::CObjectPtr<PDF::Edit::CContent> const pContent(new PDF::Edit::CContent(pPage.get()));
    return TPagePtr(new PDF::TBX::CPage(pContent.get(), pDocument, nState));
}

// A stream over the bytes of the text.
inline PDF::CByteStreamPtr Text(std::string const& text)
{
    return PDF::CByteStreamPtr(new RUV::CMemoryStream(text.data(), static_cast<unsigned long>(text.size())));
}

// Appends a page made by CreatePage to the page tree.
inline void Append(PDF::TBX::CPage& page)
{
    page.GetPage()->Finalize();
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

// The result of a python snippet run with pikepdf on the file (sys.argv[1], opened as pdf).
inline std::string Pike(std::string const& path, std::string const& code)
{
    std::string const script = vorlex_test::NewScratchFolder("toolbox-pike") + "/q.py";
    vorlex_test::WriteFile(script, "import sys, pikepdf\npdf = pikepdf.open(sys.argv[1])\n" + code + "\n");
    return RunCommand(Python() + " " + ShellQuote(script) + " " + ShellQuote(path) + " 2>&1");
}

// A binary PPM with its RGB bytes.
struct SImage {
    int nWidth = 0;
    int nHeight = 0;
    std::string pixels;

    unsigned char At(int x, int y, int k) const
    {
        return static_cast<unsigned char>(
            pixels[(static_cast<size_t>(y) * static_cast<size_t>(nWidth) + static_cast<size_t>(x)) * 3 + k]);
    }
    bool Painted(int x, int y) const { return At(x, y, 0) < 200 || At(x, y, 1) < 200 || At(x, y, 2) < 200; }
    // Red, black or white by the dominant channels.
    bool Red(int x, int y) const { return At(x, y, 0) > 200 && At(x, y, 1) < 60 && At(x, y, 2) < 60; }
    bool Black(int x, int y) const { return At(x, y, 0) < 60 && At(x, y, 1) < 60 && At(x, y, 2) < 60; }
    bool Empty() const { return nWidth == 0; }
};

// Page n rendered by poppler at 72 dpi, its crop box as a viewer shows it.
inline SImage Render(std::string const& path, int n, std::string const& stem)
{
    RunCommand("pdftoppm -r 72 -cropbox -f " + std::to_string(n) + " -l " + std::to_string(n) + " -singlefile " +
               ShellQuote(path) + " " + ShellQuote(stem) + " 2>&1");
    SImage image;
    std::string const data = vorlex_test::ReadFile(stem + ".ppm");
    int nMax = 0;
    int nRead = 0;
    if (std::sscanf(data.c_str(), "P6 %d %d %d%n", &image.nWidth, &image.nHeight, &nMax, &nRead) != 3 || nMax != 255)
        return SImage();
    image.pixels = data.substr(static_cast<size_t>(nRead) + 1);
    if (image.pixels.size() != static_cast<size_t>(image.nWidth) * static_cast<size_t>(image.nHeight) * 3)
        return SImage();
    return image;
}

// The smallest pixel rectangle holding every painted pixel: left, top, right and bottom
// (exclusive); all -1 when nothing is painted.
struct SPixelBox {
    int left = -1;
    int top = -1;
    int right = -1;
    int bottom = -1;
};

inline SPixelBox PaintedBox(SImage const& image)
{
    SPixelBox box;
    for (int y = 0; y < image.nHeight; ++y)
        for (int x = 0; x < image.nWidth; ++x)
            if (image.Painted(x, y)) {
                if (box.left < 0 || x < box.left)
                    box.left = x;
                if (box.top < 0)
                    box.top = y;
                if (x + 1 > box.right)
                    box.right = x + 1;
                box.bottom = y + 1;
            }
    return box;
}

// A folder of fixtures made by the script beside the tests, once per folder name in a test
// process; empty when the script failed.
inline std::string ScriptFixtures(std::string const& prefix, std::string const& script)
{
    std::string const folder = vorlex_test::NewScratchFolder(prefix);
    int status = 0;
    RunCommand(Python() + " " + ShellQuote(vorlex_test::SourceDir() + "/" + script) + " " + ShellQuote(folder) + " 2>&1",
               &status);
    return status == 0 ? folder : std::string();
}

// The fixtures most toolbox tests share.
inline std::string const& Fixtures()
{
    static std::string const dir = ScriptFixtures("toolbox-fixtures", "pdftoolbox_fixtures.py");
    return dir;
}

// The fixtures of the copy tests.
inline std::string const& CopyFixtures()
{
    static std::string const dir = ScriptFixtures("toolbox-copy-fixtures", "pdftoolbox_copy_fixtures.py");
    return dir;
}

} // namespace tbxtest
