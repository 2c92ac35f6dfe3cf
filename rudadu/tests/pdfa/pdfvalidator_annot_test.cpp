// The annotation and action checks of the PDF/A validator on documents made per rule by
// pdfvalidator_annot_fixtures.py (pikepdf, checked by qpdf): the codes each must yield by
// part, the categories of the subtype findings, the signed flag, a Next loop that ends,
// and the flags and appearance keys qpdf --json reads from the fixtures.
#include "pdfvalidator_walk_testutil.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

using namespace PDF;
using pdfawalk::CWalkSetup;
using vorlex_test::RunCommand;
using vorlex_test::ShellQuote;

namespace {

// 0x00418604 is left out: the fixtures have no metadata, which gives it too.
std::vector<TPDFErrorCode> const c_codes = {0x00418609u, 0x00418607u, 0x00418608u, 0x03418615u, 0x80410604u,
                                            0x0041860Cu, 0x03418614u, 0x00418621u, 0x03418516u, 0x03428609u};

bool HavePikepdf()
{
    return RunCommand("/usr/bin/python3 -c 'import pikepdf; print(1)' 2>/dev/null") == "1\n";
}

std::string const& Fixtures()
{
    static std::string const dir = [] {
        std::string const folder = vorlex_test::NewScratchFolder("pdfa-annot-fixtures");
        RunCommand("/usr/bin/python3 " + ShellQuote(vorlex_test::SourceDir() + "/pdfvalidator_annot_fixtures.py") +
                   " " + ShellQuote(folder));
        return folder;
    }();
    return dir;
}

#define SKIP_WITHOUT_FIXTURES()                                                                                 \
    if (!HavePikepdf() || !vorlex_test::HaveTool("qpdf") ||                                                     \
        vorlex_test::ReadFile("/usr/share/color/icc/sRGB.icc").empty())                                         \
    GTEST_SKIP() << "needs /usr/bin/python3 with pikepdf (python3-pikepdf), qpdf and the sRGB profile of "    \
                    "icc-profiles-free in /usr/share/color/icc"

std::string Bytes(std::string const& file)
{
    return vorlex_test::ReadFile(Fixtures() + "/" + file);
}

} // namespace

TEST(PdfValidatorAnnot, RulesOnFixtures)
{
    SKIP_WITHOUT_FIXTURES();
    struct SCase {
        char const* szFile;
        TPDFCompliance compliance;
        std::map<TPDFErrorCode, int> expected;
        bool bFlagsMissing = false;
    } const cases[] = {
        {"text_ok.pdf", ePDFA1b, {}},
        {"text_ok.pdf", ePDFA2b, {}},
        {"text_noflags.pdf", ePDFA2b, {}, true},
        {"text_hidden.pdf", ePDFA2b, {{0x00418607u, 3}}},
        {"text_noprint.pdf", ePDFA2b, {{0x00418607u, 1}}},
        {"text_toggle.pdf", ePDFA2b, {{0x00418607u, 1}}},
        {"text_toggle.pdf", ePDFA1b, {}},
        {"text_ca.pdf", ePDFA1b, {{0x00418607u, 1}}},
        {"text_ca.pdf", ePDFA2b, {}},
        // C against an RGB output intent passes.
        {"text_colour.pdf", ePDFA1b, {}},
        {"text_ap_dr.pdf", ePDFA2b, {{0x00418608u, 2}}},
        {"text_noap.pdf", ePDFA2b, {{0x03418615u, 1}}},
        {"text_noap.pdf", ePDFA1b, {}},
        {"text_noap_point.pdf", ePDFA2b, {}},
        {"link_noap.pdf", ePDFA2b, {}},
        {"popup_noflags.pdf", ePDFA2b, {}},
        {"popup_noflags.pdf", ePDFA1b, {}, true},
        {"polygon.pdf", ePDFA1b, {{0x00418609u, 1}}},
        {"polygon.pdf", ePDFA2b, {}},
        {"movie.pdf", ePDFA2b, {{0x00418609u, 1}}},
        {"screen.pdf", ePDFA2b, {{0x00418609u, 1}}},
        {"fileattachment.pdf", ePDFA1b, {{0x00418609u, 1}}},
        {"link_dest_and_action.pdf", ePDFA2b, {{0x0041860Cu, 1}}},
        {"link_javascript.pdf", ePDFA2b, {{0x00418609u, 1}}},
        {"link_javascript.pdf", ePDF17, {}},
        {"link_named.pdf", ePDFA2b, {{0x00418607u, 1}}},
        {"link_named_ok.pdf", ePDFA2b, {}},
        {"link_trans.pdf", ePDFA1b, {}},
        {"link_trans.pdf", ePDFA2b, {{0x00418609u, 1}}},
        {"link_goto_nod.pdf", ePDFA2b, {{0x80410604u, 1}}},
        // Launch and Hide, each once: the chain ends where it comes back.
        {"link_next_loop.pdf", ePDFA2b, {{0x00418609u, 2}}},
        {"widgets.pdf", ePDFA2b, {}},
        {"button_nostates.pdf", ePDFA2b, {{0x00418621u, 1}}},
    };
    for (auto const& c : cases) {
        CWalkSetup setup(Bytes(c.szFile));
        setup.Run(c.compliance);
        std::map<TPDFErrorCode, int> got;
        for (TPDFErrorCode code : c_codes)
            if (int const n = setup.m_validator.Count(code))
                got[code] = n;
        EXPECT_EQ(got, c.expected) << c.szFile << " as 0x" << std::hex << c.compliance << "\n"
                                   << setup.m_validator.Dump();
        EXPECT_EQ(setup.m_validator.RecordOf("The key F is required but missing.") != nullptr, c.bFlagsMissing)
            << c.szFile;
    }
}

TEST(PdfValidatorAnnot, CategoriesSignedFlagAndQpdfJson)
{
    SKIP_WITHOUT_FIXTURES();
    for (auto const& [szFile, nCategory] : {std::pair{"movie.pdf", 0x1000u}, std::pair{"screen.pdf", 0x800u}}) {
        CWalkSetup setup(Bytes(szFile));
        setup.Run(ePDFA2b);
        auto const* pRecord = setup.m_validator.Record(0x00418609u);
        ASSERT_NE(pRecord, nullptr) << szFile;
        EXPECT_EQ(pRecord->m_nCategory, nCategory) << szFile;
    }
    {
        CWalkSetup setup(Bytes("fileattachment.pdf"));
        setup.Run(ePDFA1b);
        EXPECT_EQ(setup.m_validator.Record(0x00418609u)->m_nCategory, 0x80u);
    }
    {
        CWalkSetup setup(Bytes("widgets.pdf"));
        setup.Run(ePDFA2b);
        EXPECT_TRUE(setup.m_validator.GetSigned());
        CWalkSetup plain(Bytes("button_nostates.pdf"));
        plain.Run(ePDFA2b);
        EXPECT_FALSE(plain.m_validator.GetSigned());
    }
    {
        CWalkSetup setup(Bytes("text_hidden.pdf"));
        setup.Run(ePDFA2b);
        EXPECT_NE(setup.m_validator.RecordOf("The value of the key F is 'Hidden' but must be 'Not Hidden'."), nullptr)
            << setup.m_validator.Dump();
    }
    // qpdf reads the flags and appearance keys the cases stand on.
    std::string const json = RunCommand("qpdf --json " + ShellQuote(Fixtures() + "/text_ap_dr.pdf"));
    EXPECT_NE(json.find("\"/D\""), std::string::npos);
    EXPECT_NE(json.find("\"/R\""), std::string::npos);
    std::string const flags = RunCommand("qpdf --json " + ShellQuote(Fixtures() + "/text_hidden.pdf"));
    EXPECT_NE(flags.find("\"/F\": 39"), std::string::npos);
}
