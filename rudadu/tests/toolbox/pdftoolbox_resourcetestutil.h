// Helpers of the toolbox resource and text tests: a fresh HOME and PDFTMPDIR, the
// fixtures of pdftoolbox_resources_peers.py made once, the renamed fonts joined to the
// installed fonts, and pages that show a toolbox text fragment by fragment.
#pragma once

#include "pdftoolbox_testutil.h"

#include <rudadu/toolbox/pdftoolbox_text.h>

#include <rudadu/content/pdfcontentgenex.h>
#include <rudadu/font/pdffont.h>
#include <rudadu/font/pdfinstalledfonts.h>
#include <rudadu/syntax/pdflibrary.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace tbxres {

using vorlex_test::RunCommand;
using vorlex_test::ShellQuote;

inline std::string const c_szLiberation = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";

inline std::string Peers()
{
    return vorlex_test::SourceDir() + "/pdftoolbox_resources_peers.py";
}

// HOME and PDFTMPDIR point at fresh folders (the font cache is written below HOME).
inline void FreshHome()
{
    static bool const bDone = [] {
        setenv("HOME", vorlex_test::NewScratchFolder("toolbox-res-home").c_str(), 1);
        setenv("PDFTMPDIR", vorlex_test::NewScratchFolder("toolbox-res-tmp").c_str(), 1);
        return true;
    }();
    (void)bDone;
}

// The fixtures of one command of the peer script, made once; empty when it failed.
inline std::string Made(std::string const& command)
{
    FreshHome();
    std::string const folder = vorlex_test::NewScratchFolder("toolbox-res-" + command);
    int status = 0;
    std::string const out =
        RunCommand(vorlex_test::Python() + " " + ShellQuote(Peers()) + " " + command + " " + ShellQuote(folder) + " 2>&1",
                   &status);
    return status == 0 ? folder : std::string();
}

inline std::string const& ImageFolder()
{
    static std::string const folder = Made("images");
    return folder;
}

// The renamed Arial fonts, added to the installed fonts once; false when they could not be
// made.
inline bool HaveArial()
{
    static bool const bHave = [] {
        std::string const folder = Made("fonts");
        if (folder.empty())
            return false;
        return PDF::CLibrary::GetInstance()->GetInstalledFontCollection()->AddCustomFontDirectory(folder.c_str());
    }();
    return bHave;
}

inline PDF::CByteStreamPtr OpenFile(std::string const& path)
{
    return PDF::CByteStreamPtr(new RUV::CFileStream(path.c_str(), RUV::CFileStream::eRead));
}

// Shows every fragment with text in one text object on a new page of the output (612 x
// 792) and appends the page: each positioned fragment starts at its position, the others
// where the text before them ended. Word spacing goes into the widths of the spaces.
inline bool ShowText(PDF::TBX::COutputDocument& output, PDF::TBX::CText& text)
{
    tbxtest::TPagePtr const pPage(output.CreatePage(PDF::CRect(0, 0, 612, 792)));
    if (!pPage)
        return false;
    PDF::CObjectPtr const pResources = pPage->CreateResources();
    RUV::CObjectPtr<RUV::CMemoryStream> const pStream(new RUV::CMemoryStream());
    bool bShown = true;
    {
        PDF::CContentGeneratorEx gen(&output, pResources, pStream.get());
        gen.BeginText();
        for (int i = 0; i < text.GetCount(); ++i) {
            PDF::TBX::CTextFragment const& fragment = *text.GetAt(i);
            if (fragment.m_text.empty())
                continue;
            auto const& s = fragment.m_state;
            gen.SetFont(s.m_pFont);
            gen.CharacterSpacing(s.m_dCharSpacing);
            gen.WordSpacing(0);
            gen.HorizontalScaling(s.m_dHorizontalScaling);
            gen.SetFontSize(s.m_dFontSize);
            gen.TextRise(s.m_dRise);
            if (s.m_bPositioned)
                gen.SetTextPosition(s.m_position.x, s.m_position.y);
            int const n = static_cast<int>(fragment.m_text.size());
            std::vector<double> widths;
            gen.GetWidthsEx(fragment.m_text.data(), n, true, widths);
            for (int k = 0; k < n && k < static_cast<int>(widths.size()); ++k)
                if (fragment.m_text[k] == 0x20)
                    widths[static_cast<size_t>(k)] += s.m_dWordSpacing;
            if (!gen.ShowTextEx(fragment.m_text.data(), widths.size() == static_cast<size_t>(n) ? widths.data() : nullptr,
                                n, true))
                bShown = false;
        }
        gen.EndText();
        gen.EndStream();
    }
    pStream->Seek(0);
    if (!pPage->AddContentStream(pStream.get(), false))
        return false;
    tbxtest::Append(*pPage);
    return bShown;
}

// The words of pdftotext -bbox on page 1: text, xMin, yMin, xMax, yMax (points, from the
// top).
struct SWord {
    std::string text;
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

inline std::vector<SWord> Words(std::string const& path)
{
    std::string const html =
        RunCommand("pdftotext -bbox -f 1 -l 1 " + ShellQuote(path) + " - 2>/dev/null");
    std::vector<SWord> words;
    size_t pos = 0;
    while ((pos = html.find("<word ", pos)) != std::string::npos) {
        SWord w;
        size_t const close = html.find('>', pos);
        size_t const end = html.find("</word>", close);
        if (close == std::string::npos || end == std::string::npos)
            break;
        std::string const attrs = html.substr(pos, close - pos);
        auto value = [&](char const* szName) {
            size_t const a = attrs.find(std::string(szName) + "=\"");
            return a == std::string::npos ? 0.0 : std::atof(attrs.c_str() + a + std::strlen(szName) + 2);
        };
        w.x0 = value("xMin");
        w.y0 = value("yMin");
        w.x1 = value("xMax");
        w.y1 = value("yMax");
        w.text = html.substr(close + 1, end - close - 1);
        words.push_back(w);
        pos = end;
    }
    return words;
}

} // namespace tbxres
