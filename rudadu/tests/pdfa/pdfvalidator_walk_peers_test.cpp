// The catalog, metadata and page-tree checks judged with peers: pikepdf-made fixtures per
// rule (pdfvalidator_walk_fixtures.py) with the codes each must give, qpdf --check on
// them, exiftool and xmllint on their packets against our parse, and ghostscript's
// PDF/A output, which these checks must accept.
#include "pdfvalidator_walk_testutil.h"

#include <rudadu/document/pdfxmpenvironment.h>

#include <libxmp/xmppacket.h>

#include <gtest/gtest.h>

#include <map>

using namespace PDF;
using namespace pdfawalk;
using vorlex_test::RunCommand;
using vorlex_test::ShellQuote;

namespace {

// The codes of these checks and of the PDF/A identification they run.
std::vector<TPDFErrorCode> const c_walkCodes = {
    0x00418608u, 0x00418604u, 0x00418607u, 0x00418110u, 0x0341852Fu, 0x80410403u, 0x80410404u,
    0x80410405u, 0x80410408u, 0x80410409u, 0x00418315u, 0x0041861Cu, 0x0041861Du, 0x8341052Bu, 0x8341052Eu,
    0x8342052Eu, 0x8341053Du, 0x8341053Eu, 0x8342053Eu};

// The script prints 1 only when the import succeeds, and its error text is dropped, so a missing
// interpreter or module gives an empty string and the comparison fails. The interpreter is named
// by its full path because Fixtures() runs the same one.
bool HavePeers()
{
    return RunCommand("/usr/bin/python3 -c 'import pikepdf; print(1)' 2>/dev/null") == "1\n" &&
           vorlex_test::HaveTool("qpdf");
}

// The lambda initialises a function-local static, so the script runs once per process, at the
// first call, and the tests here share one folder. Later tests add their own files to it: the
// extracted .xmp packets and ghostscript's output.
std::string const& Fixtures()
{
    static std::string const dir = [] {
        std::string const folder = vorlex_test::NewScratchFolder("pdfa-walk-fixtures");
        RunCommand("/usr/bin/python3 " + ShellQuote(vorlex_test::SourceDir() + "/pdfvalidator_walk_fixtures.py") +
                   " " + ShellQuote(folder));
        return folder;
    }();
    return dir;
}

std::multiset<TPDFErrorCode> WalkFindings(CWalkValidator const& v)
{
    std::multiset<TPDFErrorCode> out;
    for (auto const* p : v.Records())
        if (std::find(c_walkCodes.begin(), c_walkCodes.end(), p->m_code) != c_walkCodes.end())
            for (int i = 0; i < (p->m_nCount > 0 ? p->m_nCount : 1); ++i)
                out.insert(p->m_code);
    return out;
}

// Used for failure messages only. The multiset iterates by value, so the codes appear in ascending
// order and not in the order they were found; Dump() beside it shows the records themselves.
std::string Codes(std::multiset<TPDFErrorCode> const& codes)
{
    std::string out;
    for (TPDFErrorCode code : codes)
        out += Hex(code) + " ";
    return out;
}

} // namespace

TEST(PdfValidatorWalkPeers, FixturesGiveTheirCodes)
{
    if (!HavePeers())
        GTEST_SKIP() << "needs /usr/bin/python3 with pikepdf (python3-pikepdf) and qpdf";
    // bBroken marks documents whose page tree is wrong on purpose and which are not put to qpdf.
    // bResult is the return value of Validate(), which is true in these rows even where codes are
    // expected: a finding does not make the run fail. Files listed under two levels show that a
    // rule depends on the level, as cat_js_aa.pdf gives two findings as PDF/A-2b and none as PDF
    // 1.7.
    struct SCase {
        char const* szFile;
        TPDFCompliance compliance;
        std::multiset<TPDFErrorCode> codes;
        bool bBroken;
        bool bResult;
    } const cases[] = {
        {"base.pdf", ePDFA2b, {}, false, true},
        {"base.pdf", ePDF17, {}, false, true},
        {"cat_js_aa.pdf", ePDFA2b, {0x00418608u, 0x00418608u}, false, true},
        {"cat_js_aa.pdf", ePDF17, {}, false, true},
        {"cat_nometa.pdf", ePDFA2b, {0x00418604u}, false, true},
        {"cat_nometa.pdf", ePDF17, {}, false, true},
        {"cat_perms.pdf", ePDFA2b, {0x00418608u, 0x00418608u}, false, true}, // Other, DigestMethod
        {"cat_perms.pdf", ePDFA1b, {0x8341052Eu}, false, true}, // the part of 2b
        {"cat_needsrender.pdf", ePDFA2b, {0x00418608u, 0x00418608u}, false, true},
        {"xmp_utf16.pdf", ePDFA2b, {0x0341852Fu}, false, true},
        {"xmp_2u_b.pdf", ePDFA2u, {0x8341052Eu}, false, true},
        {"xmp_2u_b.pdf", ePDFA2b, {}, false, true},
        {"xmp_part1.pdf", ePDFA2b, {0x8341052Eu}, false, true},
        {"tree_count.pdf", ePDFA2b, {0x80410404u}, true, true},
        {"tree_parent.pdf", ePDFA2b, {0x80410405u}, true, true},
        {"tree_shared.pdf", ePDFA2b, {0x80410405u, 0x80410404u}, true, true},
        // The kid that closes the loop is passed over and the walk goes on; the node
        // and the root hold fewer pages than they count. The cycle is named by the walk
        // and by the document's page tree, which cuts it at the same node.
        {"tree_cycle.pdf", ePDFA2b, {0x80410409u, 0x80410409u, 0x80410404u, 0x80410404u}, true, true},
        {"tree_empty.pdf", ePDFA2b, {0x80410408u}, true, true},
        {"tree_inherit.pdf", ePDFA2b, {}, false, true},
        {"box_small.pdf", ePDFA2b, {0x00418315u}, false, true},
        {"box_small.pdf", ePDFA1b, {0x8341052Eu}, false, true},
    };
    for (SCase const& c : cases) {
        std::string const path = Fixtures() + "/" + c.szFile;
        std::string const bytes = vorlex_test::ReadFile(path);
        ASSERT_FALSE(bytes.empty()) << path;
        // qpdf exits with 0 only when it has neither errors nor warnings. That shows the fixture
        // to be sound PDF, so the codes expected for it come from the rule under test and not from
        // damaged syntax.
        if (!c.bBroken) {
            int nStatus = 0;
            RunCommand("qpdf --check " + ShellQuote(path) + " >/dev/null 2>&1", &nStatus);
            EXPECT_EQ(nStatus, 0) << "qpdf --check " << c.szFile;
        }
        // A new document and validator for each row, so that no record of one case is counted in
        // the next.
        CWalkSetup setup(bytes);
        EXPECT_EQ(setup.Run(c.compliance), c.bResult) << c.szFile;
        std::multiset<TPDFErrorCode> const found = WalkFindings(setup.m_validator);
        EXPECT_EQ(found, c.codes) << c.szFile << " as " << Hex(c.compliance) << ": " << Codes(found) << "\n"
                                  << setup.m_validator.Dump();
    }
}

TEST(PdfValidatorWalkPeers, InheritedRotationReachesTheContent)
{
    if (!HavePeers())
        GTEST_SKIP() << "needs /usr/bin/python3 with pikepdf (python3-pikepdf) and qpdf";
    CWalkSetup setup(vorlex_test::ReadFile(Fixtures() + "/tree_inherit.pdf"));
    EXPECT_TRUE(setup.Run(ePDFA2b));
    // OnCreateContentTraverser in CWalkValidator appends the rotation it is given, one entry per
    // content parser. Two entries of 270 with two pages counted mean that the rotation reached the
    // content of both.
    EXPECT_EQ(setup.m_validator.m_rotations, (std::vector<int>{270, 270}));
    EXPECT_EQ(setup.m_validator.m_nPages, 2);
}

// No verdict per file is written down here. The test asks only that both sides agree, so a packet
// xmllint rejects must be refused by our parser too.
TEST(PdfValidatorWalkPeers, PacketsParseWhereXmllintFindsThemWellFormed)
{
    if (!HavePeers() || !vorlex_test::HaveTool("exiftool") || !vorlex_test::HaveTool("xmllint"))
        GTEST_SKIP() << "needs pikepdf, qpdf, exiftool (libimage-exiftool-perl) and xmllint (libxml2-utils)";
    int nChecked = 0;
    for (char const* szFile : {"base.pdf", "cat_js_aa.pdf", "xmp_utf16.pdf", "xmp_2u_b.pdf", "xmp_part1.pdf",
                               "xmp_broken.pdf", "tree_inherit.pdf"}) {
        std::string const path = Fixtures() + "/" + szFile;
        std::string const packet = Fixtures() + "/" + szFile + ".xmp";
        RunCommand("exiftool -q -xmp -b " + ShellQuote(path) + " > " + ShellQuote(packet) + " 2>/dev/null");
        int nStatus = 0;
        RunCommand("xmllint --noout " + ShellQuote(packet) + " >/dev/null 2>&1", &nStatus);
        // The shell creates the packet file even when exiftool extracts nothing, so an empty file
        // has to count as not well formed whatever status xmllint gives.
        bool const bWellFormed = nStatus == 0 && !vorlex_test::ReadFile(packet).empty();

        // Our parse of the catalog's packet, as the metadata check reads it.
        CWalkSetup setup(vorlex_test::ReadFile(path));
        // Only Open is needed: it gives the document its file and root object, which the next
        // lines read, and no check is run.
        ASSERT_TRUE(setup.Open(ePDFA2b)) << szFile;
        CObjectPtr const pMetadata = setup.m_document.GetFile()->GetRootObject()->GetEntry("Metadata");
        CByteStreamPtr const pStream = pMetadata->GetDecodedStream();
        ASSERT_TRUE(pStream.get()) << szFile;
        CXMPEnvironment* const pEnvironment = setup.m_document.GetXMPEnvironment();
        RUV::CObjectPtr<XMP::CPacket> const pPacket =
            pEnvironment->ParsePacket(pStream.get(), RUV::CByteEncoding(), XMP::eConformancePDFA2, true, nullptr);
        // A packet object alone is not enough; it must also hold metadata to count as parsed.
        bool const bParsed = pPacket.get() && pPacket->GetMetadata();
        EXPECT_EQ(bParsed, bWellFormed) << szFile;
        ++nChecked;
    }
    // Equals the number of names in the list above, so a name added there needs this number
    // raised.
    EXPECT_EQ(nChecked, 7);
}

TEST(PdfValidatorWalkPeers, GhostscriptPdfAOutputGivesNoneOfTheseFindings)
{
    if (!vorlex_test::HaveTool("gs") || !HavePeers())
        GTEST_SKIP() << "needs ghostscript (gs) and /usr/bin/python3 with pikepdf for the pages";
    // What ghostscript writes and these checks still report (none so far).
    std::map<std::string, std::multiset<TPDFErrorCode>> const c_explained = {};
    // Both pages are written for parts 1 to 3 in RGB, and for part 2 in CMYK as well.
    struct SCase {
        char const* szPage;
        int nPart;
        char const* szStrategy;
    } const cases[] = {
        {"gs_vector.ps", 1, "RGB"}, {"gs_vector.ps", 2, "RGB"}, {"gs_vector.ps", 3, "RGB"},
        {"gs_image.ps", 1, "RGB"},  {"gs_image.ps", 2, "RGB"},  {"gs_image.ps", 3, "RGB"},
        {"gs_vector.ps", 2, "CMYK"}, {"gs_image.ps", 2, "CMYK"},
    };
    for (SCase const& c : cases) {
        // Serves as the output file's stem and as the key into c_explained, so an entry there must
        // be spelled like gs_vector.ps-2-CMYK.
        std::string const name = std::string(c.szPage) + "-" + std::to_string(c.nPart) + "-" + c.szStrategy;
        std::string const out = Fixtures() + "/" + name + ".pdf";
        // Compatibility policy 1 makes ghostscript leave out what PDF/A does not allow instead of
        // giving up conformance. Its messages are discarded, so the output file read next is the
        // evidence that it ran.
        RunCommand("gs -q -dNOPAUSE -dBATCH -dSAFER -dPDFA=" + std::to_string(c.nPart) +
                   " -dPDFACompatibilityPolicy=1 -sColorConversionStrategy=" + c.szStrategy +
                   " -sDEVICE=pdfwrite -sOutputFile=" + ShellQuote(out) + " " +
                   ShellQuote(Fixtures() + "/" + c.szPage) + " >/dev/null 2>&1");
        std::string const bytes = vorlex_test::ReadFile(out);
        ASSERT_FALSE(bytes.empty()) << name;
        CWalkSetup setup(bytes);
        // The level passed is 0 and not one that follows from nPart, so the row's part reaches the
        // validator only through the file.
        ASSERT_TRUE(setup.Open(0)) << name;
        EXPECT_TRUE(setup.m_validator.Validate()) << name;
        // A run that reached no page would have no page findings either, so the empty result below
        // means something only with at least one page visited.
        EXPECT_GE(setup.m_validator.m_nPages, 1) << name;
        std::multiset<TPDFErrorCode> const found = WalkFindings(setup.m_validator);
        auto const it = c_explained.find(name);
        EXPECT_EQ(found, it == c_explained.end() ? std::multiset<TPDFErrorCode>() : it->second)
            << name << ": " << Codes(found) << "\n"
            << setup.m_validator.Dump();
    }
}
