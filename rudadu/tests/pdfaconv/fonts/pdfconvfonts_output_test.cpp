// Whole conversions of the font preparation documents (pdfconvfonts_fixtures.py):
// each is opened, validated and converted, and the output is read by the peers.
// pdffonts lists every font embedded (or not, where the text is invisible) with the
// subset flag decided; ttx shows the (3,0) or (3,1) format 4 subtable of a rebuilt
// cmap; pdftotext reads the input's text where no font was removed or substituted;
// our validator finds no font finding.
#include "pdfaconv/pdfa_converter_testutil.h"
#include "pdfa/pdfvalidator_walk_testutil.h"
#include "vorlex_test_tools.h"

#include <rudadu/pdfacopy/pdfdoccopier.h>
#include <rudadu/pdfa/pdfvalidator.h>

#include <duzuru/system/ruvfilestream.h>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

using namespace PDF;
using vorlex_test::RunCommand;
using vorlex_test::ShellQuote;

namespace {

std::string const& OutputFixtures()
{
    static std::string const dir = pdfaconv::RunFixtureScript("pdfconvfonts_fixtures.py", "pdfa-convfonts-output");
    return dir;
}

// Converts the file into a scratch file; its path, empty when the conversion failed.
std::string ConvertWhole(std::string const& input, TPDFCompliance target, std::string const& outName,
                         std::string& log)
{
    return pdfaconv::ConvertLogged(input, target, vorlex_test::ScratchPath(outName), log, true);
}

// pdffonts' rows as "emb sub" ("yes"/"no"), one per font.
std::vector<std::string> EmbeddedColumns(std::string const& path)
{
    std::vector<std::string> rows;
    for (std::vector<std::string> const& tokens : pdfapeer::PdffontsRows(path)) {
        // ... emb sub uni object-number generation
        if (tokens.size() >= 7)
            rows.push_back(tokens[tokens.size() - 5] + " " + tokens[tokens.size() - 4]);
    }
    return rows;
}

// The Windows cmap subtables ttx shows for every FontFile2 program of the output, as
// "platform,encoding,format" items.
std::string WindowsCmaps(std::string const& path)
{
    std::string const script =
        "import sys, subprocess, pikepdf, re\n"
        "pdf = pikepdf.open(sys.argv[1])\n"
        "out = []\n"
        "for i, o in enumerate(pdf.objects):\n"
        "    if isinstance(o, pikepdf.Dictionary) and o.get('/Type') == '/FontDescriptor' and '/FontFile2' in o:\n"
        "        p = sys.argv[2] + '-%d.ttf' % i\n"
        "        open(p, 'wb').write(o.FontFile2.read_bytes())\n"
        "        x = subprocess.run(['ttx', '-q', '-t', 'cmap', '-o', '-', p], capture_output=True, text=True).stdout\n"
        "        for m in re.finditer(r'<cmap_format_(\\d+) platformID=\"(\\d+)\" platEncID=\"(\\d+)\"', x):\n"
        "            if m.group(2) == '3':\n"
        "                out.append('%s,%s,%s' % (m.group(2), m.group(3), m.group(1)))\n"
        "print(' '.join(out))\n";
    std::string const scriptPath = vorlex_test::ScratchPath("convfonts-output-cmaps.py");
    vorlex_test::WriteFile(scriptPath, script);
    return RunCommand("/usr/bin/python3 " + ShellQuote(scriptPath) + " " + ShellQuote(path) + " " +
                      ShellQuote(path) + " 2>&1");
}

struct SCase {
    char const* szFile;
    TPDFCompliance target;
    bool bConverts;                 // false: the conversion stops with an error
    std::vector<std::string> fonts; // pdffonts "emb sub" per row, in its order
    bool bSameText;                 // no font removed or substituted
    bool bCmap;                     // a rebuilt cmap: a Windows format 4 subtable
    char const* szSkip;             // a case failing for a known fault, and what fails
};

// gtest shows the case by its file and target.
void PrintTo(SCase const& c, std::ostream* pOut)
{
    *pOut << c.szFile << (c.target == ePDFA1b ? " 1b" : " 2b");
}

std::string CaseName(testing::TestParamInfo<SCase> const& info)
{
    std::string name = info.param.szFile;
    name = name.substr(0, name.find('.')) + (info.param.target == ePDFA1b ? "_1b" : "_2b");
    return name;
}

class PdfaConvFontsOutput : public testing::TestWithParam<SCase> {};

std::vector<std::string> const c_one = {"yes yes"};

// Every font the output keeps is embedded as a subset (subsetting is on): the keys'
// F4 without widths goes with its text, the standard and non-embedded fonts take
// installed programs (Liberation), the invisible text keeps a program too.
std::vector<SCase> const c_cases = {
    {"keys.pdf", ePDFA2b, true, {"yes yes", "yes yes", "yes yes", "yes yes"}, false, false, nullptr},
    {"shared.pdf", ePDFA2b, true, {"yes yes", "yes yes", "yes yes", "yes yes"}, false, false, nullptr},
    // The used code named .notdef takes a name of its own in PDF/A-2: pdftotext reads it.
    {"type3.pdf", ePDFA2b, true, {"yes no"}, false, false, nullptr},
    {"type3.pdf", ePDFA1b, true, {"yes no"}, true, false, nullptr},
    {"cmap2.pdf", ePDFA2b, true, c_one, true, true, nullptr},
    {"cmap1.pdf", ePDFA2b, true, c_one, true, true, nullptr},
    {"invisible.pdf", ePDFA2b, true, c_one, true, false, nullptr},
    {"visible.pdf", ePDFA2b, true, c_one, true, false, nullptr},
    {"arial.pdf", ePDFA2b, true, c_one, false, false, nullptr},
    {"nonames.pdf", ePDFA2b, false, {}, false, false, nullptr},
    {"cid.pdf", ePDFA2b, true, {"yes yes", "yes yes"}, true, false, nullptr},
    {"subst.pdf", ePDFA2b, true, c_one, false, false, nullptr},
    {"subst0.pdf", ePDFA2b, false, {}, false, false, nullptr},
    {"full.pdf", ePDFA2b, true, {"yes yes", "yes yes", "yes yes"}, true, false, nullptr},
    {"full.pdf", ePDFA1b, true, {"yes yes", "yes yes", "yes yes"}, true, false, nullptr},
};

} // namespace

TEST_P(PdfaConvFontsOutput, WholeConversionAgainstThePeers)
{
    if (OutputFixtures().empty() || !vorlex_test::HaveTool("pdffonts") || !vorlex_test::HaveTool("pdftotext"))
        GTEST_SKIP() << "needs /usr/bin/python3 with pikepdf and fontTools, DejaVu Sans, pdffonts and pdftotext";
    SCase const& c = GetParam();
    if (c.szSkip)
        GTEST_SKIP() << c.szSkip;
    std::string const input = OutputFixtures() + "/" + c.szFile;
    std::string log;
    std::string const out =
        ConvertWhole(input, c.target, std::string("out-") + std::to_string(c.target) + "-" + c.szFile, log);
    if (!c.bConverts) {
        EXPECT_TRUE(out.empty()) << log;
        return;
    }
    ASSERT_FALSE(out.empty()) << log;
    std::string const table = RunCommand("pdffonts " + ShellQuote(out) + " 2>&1");
    EXPECT_EQ(EmbeddedColumns(out), c.fonts) << table << log;
    if (c.bSameText) {
        EXPECT_EQ(RunCommand("pdftotext " + ShellQuote(out) + " - 2>&1"),
                  RunCommand("pdftotext " + ShellQuote(input) + " - 2>&1"));
    }
    if (c.bCmap && vorlex_test::HaveTool("ttx")) {
        std::string const cmaps = WindowsCmaps(out);
        EXPECT_TRUE(cmaps.find("3,0,4") != std::string::npos || cmaps.find("3,1,4") != std::string::npos) << cmaps;
    }
    pdfaconv::CWholeSetup validation(vorlex_test::ReadFile(out));
    validation.Run(c.target);
    // No font finding: embedding, cmap, widths, Unicode, CIDSet and CharSet, required
    // keys and values, CMaps, missing glyphs.
    EXPECT_EQ(validation.m_validator.Findings({0x00418704u, 0x03418527u, 0x03418531u, 0x00418623u, 0x00418624u,
                                               0x03418618u, 0x03418619u, 0x0341861Au, 0x0342861Au, 0x80410604u, 0x80410607u,
                                               0x80410609u, 0x80410703u, 0x80410705u, 0x83410531u}),
              std::vector<std::string>{})
        << validation.m_validator.Dump() << table << log;
    // Nor any other: the whole output conforms.
    EXPECT_EQ(validation.m_validator.FindingsBut({}), std::vector<std::string>{}) << validation.m_validator.Dump();
}

INSTANTIATE_TEST_SUITE_P(Fixtures, PdfaConvFontsOutput, testing::ValuesIn(c_cases), CaseName);
