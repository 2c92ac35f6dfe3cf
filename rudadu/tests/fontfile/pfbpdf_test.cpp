// The Type 1 reader on the programs embedded in real PDF files (FontFile streams, text
// section then binary section, no trailer): every program of a fixed list of LaTeX
// manuals reads with sound glyphs, its sections as long as the stream's Length1 and
// Length2 say, and the glyphs FontForge reads (t1disasm loses its way in some of them).
// The list holds programs whose
// binary section ends in bytes that look like white space, and the manual whose CMR7
// program was once unreadable; VORLEX_PFB_ALL_MANUALS=1 takes every manual of the folder.
#include <rudadu/fontfile/pfb.h>

#include <duzuru/core/ruvbufferedstream.h>
#include <duzuru/system/ruvfilestream.h>

#include "vorlex_test_env.h"
#include "vorlex_test_tools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Manuals of texlive-latex-base-doc.
char const* const c_manuals[] = {"usrguide.pdf", "classes.pdf", "ltxdoc.pdf",  "docstrip.pdf", "fntguide.pdf",
                                 "makeindx.pdf", "slides.pdf",  "cmfonts.pdf", "doc-code.pdf", "encguide.pdf"};
std::string const c_folder = "/usr/share/doc/texlive-doc/latex/base/";

struct SProgram {
    std::string file, pdf, font;
    long long nLength1 = -1, nLength2 = -1;
};

std::vector<SProgram> Programs(std::string const& folder, std::vector<std::string> const& pdfs)
{
    std::string command = "/usr/bin/python3 " +
                          vorlex_test::ShellQuote(vorlex_test::SourceDir() + "/pfb_pdfprograms.py") + " " +
                          vorlex_test::ShellQuote(folder);
    for (auto const& pdf : pdfs)
        command += " " + vorlex_test::ShellQuote(pdf);
    int nStatus = 0;
    vorlex_test::RunCommand(command + " 2>&1", &nStatus);
    std::vector<SProgram> out;
    if (nStatus != 0)
        return out;
    std::istringstream lines(vorlex_test::ReadFile(folder + "/index.tsv"));
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        SProgram p;
        long long nLength3 = 0;
        std::getline(fields, p.file, '\t');
        std::getline(fields, p.pdf, '\t');
        std::getline(fields, p.font, '\t');
        fields >> p.nLength1 >> p.nLength2 >> nLength3;
        if (!p.file.empty())
            out.push_back(p);
    }
    return out;
}

// The glyph names FontForge reads from each program (without .notdef), by file name.
std::map<std::string, std::string> FontForgeGlyphs(std::string const& folder, std::vector<SProgram> const& programs)
{
    std::string command = "cd " + vorlex_test::ShellQuote(folder) + " && timeout 300 fontforge -lang=py -script " +
                          vorlex_test::ShellQuote(vorlex_test::SourceDir() + "/pfb_ffglyphs.py");
    for (SProgram const& p : programs)
        command += " " + vorlex_test::ShellQuote(p.file);
    std::istringstream lines(vorlex_test::RunCommand(command + " 2>/dev/null"));
    std::map<std::string, std::string> out;
    for (std::string line; std::getline(lines, line);) {
        std::size_t const tab = line.find('\t');
        if (tab != std::string::npos)
            out[line.substr(0, tab)] = line.substr(tab + 1);
    }
    return out;
}

// Our glyph names in the same form.
std::string Glyphs(PFB::CPFB const& font)
{
    std::vector<std::string> names;
    for (int32_t g = 0; g < font.m_nGlyphs; ++g)
        if (font.m_pGlyphNames[g] && std::string(font.m_pGlyphNames[g]) != ".notdef")
            names.push_back(font.m_pGlyphNames[g]);
    std::sort(names.begin(), names.end());
    std::string out;
    for (auto const& n : names)
        out += (out.empty() ? "" : " ") + n;
    return out;
}

} // namespace

TEST(PfbPdfPrograms, EmbeddedProgramsOfLatexManualsRead)
{
    std::vector<std::string> pdfs;
    for (char const* sz : c_manuals)
        if (!vorlex_test::ReadFile(c_folder + sz).empty())
            pdfs.push_back(c_folder + sz);
    // VORLEX_PFB_ALL_MANUALS=1 reads every manual of the folder instead, for a sweep
    // outside CI (minutes of FontForge).
    if (std::getenv("VORLEX_PFB_ALL_MANUALS") && std::filesystem::is_directory(c_folder)) {
        pdfs.clear();
        for (auto const& entry : std::filesystem::directory_iterator(c_folder))
            if (entry.path().extension() == ".pdf")
                pdfs.push_back(entry.path().string());
        std::sort(pdfs.begin(), pdfs.end());
    }
    std::string const real = vorlex_test::SharedTestData("real/fouridx.pdf");
    if (!real.empty())
        pdfs.push_back(real);
    if (pdfs.size() < 2 || !vorlex_test::HaveTool("fontforge"))
        GTEST_SKIP() << "needs texlive-latex-base-doc, fontforge-nox and /usr/bin/python3 with pikepdf";
    std::string const folder = vorlex_test::NewScratchFolder("pdf-type1");
    std::vector<SProgram> const programs = Programs(folder, pdfs);
    if (programs.empty())
        GTEST_SKIP() << "no programs written (python3-pikepdf missing?)";
    EXPECT_GT(programs.size(), 200u);
    std::map<std::string, std::string> const peer = FontForgeGlyphs(folder, programs);
    ASSERT_EQ(peer.size(), programs.size());
    bool bCMR7 = real.empty();
    for (SProgram const& p : programs) {
        std::string const path = folder + "/" + p.file;
        PFB::CPFB font;
        RUV::CObjectPtr<RUV::CFileStream> pFile(new RUV::CFileStream(path.c_str(), RUV::CFileStream::eRead));
        RUV::CObjectPtr<RUV::CBufferedInputStream> pIn(new RUV::CBufferedInputStream(pFile.get()));
        std::string const where = p.pdf + " " + p.font;
        ASSERT_TRUE(font.Read(pIn.get(), true)) << where;
        EXPECT_FALSE(font.m_bTruncated) << where;
        EXPECT_FALSE(font.m_bDamagedGlyphs) << where;
        EXPECT_EQ(font.m_nLength1, p.nLength1) << where;
        EXPECT_EQ(font.m_nLength2, p.nLength2) << where;
        EXPECT_EQ(Glyphs(font), peer.at(p.file)) << where;
        bCMR7 = bCMR7 || (p.pdf == "fouridx.pdf" && p.font == "KUTOCU+CMR7");
    }
    EXPECT_TRUE(bCMR7) << "fouridx.pdf's CMR7 program was not among them";
}
