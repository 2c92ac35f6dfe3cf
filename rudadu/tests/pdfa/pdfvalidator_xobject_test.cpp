// The image, XObject, form and group checks of the PDF/A validator on documents made per
// rule by pdfvalidator_xobject_fixtures.py (pikepdf, checked by qpdf): the codes each must
// yield, the object flags the converter reads, the image sizes against pdfimages, and forms
// painted many times validated once per page.
#include "pdfvalidator_walk_testutil.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>

using namespace PDF;
using pdfawalk::CWalkSetup;
using vorlex_test::RunCommand;
using vorlex_test::ShellQuote;

namespace {

// Codes() looks for these and nothing else. A finding with another code does not show in
// RulesOnFixtures, so the code of a new rule has to be added here before a row can expect it.
std::vector<TPDFErrorCode> const c_codes = {0x80410218u, 0x80410604u, 0x80410607u, 0x0041860Cu, 0x00418608u,
                                            0x00418607u, 0x0041862Eu, 0x80410601u, 0x00418609u, 0x83410617u,
                                            0x0041861Du, 0x03418614u, 0x8041031Au, 0x80410603u};

bool HavePikepdf()
{
    return RunCommand("/usr/bin/python3 -c 'import pikepdf; print(1)' 2>/dev/null") == "1\n";
}

// Made once per process, at the first call. The ghostscript test also writes its output into this
// folder.
std::string const& Fixtures()
{
    static std::string const dir = [] {
        std::string const folder = vorlex_test::NewScratchFolder("pdfa-xobject-fixtures");
        RunCommand("/usr/bin/python3 " + ShellQuote(vorlex_test::SourceDir() + "/pdfvalidator_xobject_fixtures.py") +
                   " " + ShellQuote(folder));
        return folder;
    }();
    return dir;
}

// A macro and not a function, because GTEST_SKIP returns from the function it stands in and must
// therefore expand in the test body itself. It ends without a semicolon, which the caller
// supplies, and is meant as a statement of its own at the start of a test.
#define SKIP_WITHOUT_FIXTURES()                                                                                 \
    if (!HavePikepdf() || !vorlex_test::HaveTool("qpdf") ||                                                     \
        vorlex_test::ReadFile("/usr/share/color/icc/sRGB.icc").empty())                                         \
    GTEST_SKIP() << "needs /usr/bin/python3 with pikepdf (python3-pikepdf), qpdf and the sRGB profile of "    \
                    "icc-profiles-free in /usr/share/color/icc"

std::string Bytes(std::string const& file)
{
    return vorlex_test::ReadFile(Fixtures() + "/" + file);
}

// A code with no findings gets no entry, so a document without findings compares equal to an empty
// map. Count adds up repeats, so the 3 expected for img_twice.pdf may be one record repeated or
// several records.
std::map<TPDFErrorCode, int> Codes(pdfawalk::CWalkValidator const& v)
{
    std::map<TPDFErrorCode, int> got;
    for (TPDFErrorCode code : c_codes)
        if (int const n = v.Count(code))
            got[code] = n;
    return got;
}

} // namespace

TEST(PdfValidatorXObject, RulesOnFixtures)
{
    SKIP_WITHOUT_FIXTURES();
    // Several rows come in pairs that hold both sides of a rule: form_nested50.pdf gives nothing
    // and form_nested51.pdf one 0x80410601, and img_bpc16.pdf gives 0x80410607 as PDF/A-1b but
    // nothing as PDF/A-2b. A change to a limit should move only one row of such a pair.
    struct SCase {
        char const* szFile;
        TPDFCompliance compliance;
        std::map<TPDFErrorCode, int> expected;
    } const cases[] = {
        // Image data: only shorter than computed is reported, once per image object.
        {"img_exact.pdf", ePDFA2b, {}},
        {"img_short.pdf", ePDFA2b, {{0x80410218u, 1}}},
        {"img_long.pdf", ePDFA2b, {}},
        {"img_twice.pdf", ePDFA2b, {{0x80410218u, 1}, {0x00418607u, 3}}},
        {"img_twice.pdf", ePDF17, {{0x80410218u, 1}}},
        // Bit depths by part.
        {"img_bpc16.pdf", ePDFA1b, {{0x80410607u, 1}}},
        {"img_bpc16.pdf", ePDFA2b, {}},
        {"img_bpc12.pdf", ePDFA2b, {{0x80410607u, 1}}},
        {"img_bpc12.pdf", ePDFA1b, {{0x80410607u, 1}}},
        // Stencil masks, masks and soft masks in their roles.
        {"stencil_ok.pdf", ePDFA2b, {}},
        {"stencil_colour.pdf", ePDFA2b, {{0x0041860Cu, 1}}},
        {"mask_ok.pdf", ePDFA2b, {}},
        {"mask_not_stencil.pdf", ePDFA2b, {{0x0041860Cu, 1}}},
        {"smask_ok.pdf", ePDFA2b, {}},
        {"smask_ok.pdf", ePDFA1b, {{0x00418607u, 1}}},
        // Its 16 bytes are a gray mask's: short for RGB.
        {"smask_rgb.pdf", ePDFA2b, {{0x80410607u, 1}, {0x80410218u, 1}}},
        {"smask_matte.pdf", ePDFA2b, {{0x80410607u, 2}}},
        // Forbidden keys.
        {"img_alternates_opi.pdf", ePDFA2b, {{0x00418608u, 2}}},
        {"img_alternates_opi.pdf", ePDF17, {}},
        {"img_abbrev.pdf", ePDFA2b, {{0x0041862Eu, 1}}},
        // Forms.
        {"form_ok.pdf", ePDFA2b, {}},
        {"form_ps.pdf", ePDFA2b, {{0x00418608u, 1}}},
        {"form_ps.pdf", ePDF17, {}},
        {"form_subtype2.pdf", ePDFA2b, {{0x00418608u, 1}}},
        {"form_opi_ref.pdf", ePDFA2b, {{0x00418608u, 2}}},
        {"form_nested50.pdf", ePDFA2b, {}},
        {"form_nested51.pdf", ePDFA2b, {{0x80410601u, 1}}},
        // Groups.
        {"group_transparency.pdf", ePDFA1b, {{0x00418609u, 1}}},
        {"group_transparency.pdf", ePDFA2b, {}},
        {"group_lab.pdf", ePDFA2b, {{0x0041861Du, 1}}},
        // XObjects by subtype, BBox or Width.
        // Checked as a form; the form schema wants the Subtype.
        {"xobject_bbox.pdf", ePDFA2b, {{0x80410604u, 1}}},
        {"xobject_unknown.pdf", ePDFA2b, {{0x80410607u, 1}}},
        {"xobject_ps.pdf", ePDFA2b, {{0x80410607u, 1}}},
    };
    for (auto const& c : cases) {
        CWalkSetup setup(Bytes(c.szFile));
        setup.Run(c.compliance);
        EXPECT_EQ(Codes(setup.m_validator), c.expected) << c.szFile << " as 0x" << std::hex << c.compliance << "\n"
                                                        << setup.m_validator.Dump();
    }
}

TEST(PdfValidatorXObject, FindingTextsAndFlags)
{
    SKIP_WITHOUT_FIXTURES();
    {
        CWalkSetup setup(Bytes("img_short.pdf"));
        // Has to come before Run, which opens and validates in one call and leaves no point in
        // between.
        setup.m_validator.SetPrepareToConvert(true);
        setup.Run(ePDFA2b);
        auto const* pRecord = setup.m_validator.Record(0x80410218u);
        // Stops the test when there is no record, since the lines below read through the pointer.
        // The 48 in the message is what 4 by 4 pixels of 3 components at 8 bits take; the stream
        // is ten bytes short of it.
        ASSERT_NE(pRecord, nullptr);
        EXPECT_EQ(vorlex_test::A(pRecord->m_szMessage),
                  "The image's sample stream's computed length 48 is different to the actual length 38.");
        EXPECT_EQ(pRecord->m_nCategory, 1u);
        RUV::CBasicArray<int> flags;
        // Holds one value per object, indexed by object number, which is why the number from the
        // record is range-checked before use. The comparison below masks with 0x0100F100 and wants
        // 0x01009100: bits 0x01000000, 0x8000, 0x1000 and 0x100 set, 0x4000 and 0x2000 clear, and
        // bits outside the mask ignored.
        setup.m_validator.GetObjFlags(flags);
        int const nImage = pRecord->m_nObjNo;
        ASSERT_GT(nImage, 0);
        ASSERT_LT(nImage, flags.size());
        // Data checked, length mark, plain image, checked XObject.
        EXPECT_EQ(flags[nImage] & 0x0100F100, 0x01009100) << std::hex << flags[nImage];
    }
    {
        CWalkSetup setup(Bytes("mask_ok.pdf"));
        setup.Run(ePDFA2b);
        RUV::CBasicArray<int> flags;
        setup.m_validator.GetObjFlags(flags);
        // No record names the objects here, so the flags of all objects are scanned: bit 0x2000
        // marks a stencil mask and 0x1000 a plain image. One of each means that the image and its
        // mask were each marked in one role.
        int nStencil = 0, nPlain = 0;
        for (int i = 0; i < flags.size(); ++i) {
            nStencil += (flags[i] & 0x2000) ? 1 : 0;
            nPlain += (flags[i] & 0x1000) ? 1 : 0;
        }
        EXPECT_EQ(nStencil, 1);
        EXPECT_EQ(nPlain, 1);
    }
    {
        CWalkSetup setup(Bytes("form_nested51.pdf"));
        setup.Run(ePDFA2b);
        auto const* pRecord = setup.m_validator.Record(0x80410601u);
        ASSERT_NE(pRecord, nullptr);
        EXPECT_EQ(pRecord->m_nCategory, 1u);
    }
    {
        CWalkSetup setup(Bytes("xobject_unknown.pdf"));
        setup.Run(ePDFA2b);
        EXPECT_EQ(vorlex_test::A(setup.m_validator.Record(0x80410607u)->m_szMessage),
                  "The value of the key Subtype is  but must be Form or Image.");
    }
}

TEST(PdfValidatorXObject, ImageSizesAgreeWithPdfimages)
{
    SKIP_WITHOUT_FIXTURES();
    if (!vorlex_test::HaveTool("pdfimages"))
        GTEST_SKIP() << "needs pdfimages (poppler-utils)";
    // pdfimages reads the width, height and depth our data-length check computes from.
    for (auto const& [szFile, nBits] : {std::pair{"img_exact.pdf", 8}, std::pair{"img_bpc16.pdf", 16},
                                        std::pair{"img_bpc12.pdf", 12}}) {
        std::string const out = RunCommand("pdfimages -list " + ShellQuote(Fixtures() + "/" + szFile));
        std::istringstream lines(out);
        std::string line;
        // The list opens with a line of column titles and a line of dashes. These two reads drop
        // them, and the third line is the first image.
        std::getline(lines, line);
        std::getline(lines, line);
        ASSERT_TRUE(std::getline(lines, line)) << out;
        std::istringstream fields(line);
        // The columns are taken by position, so the ones not compared must still be read to reach
        // the later ones.
        std::string page, num, type, width, height, color, comp, bpc;
        fields >> page >> num >> type >> width >> height >> color >> comp >> bpc;
        EXPECT_EQ(width, "4") << szFile;
        EXPECT_EQ(height, "4") << szFile;
        EXPECT_EQ(comp, "3") << szFile;
        EXPECT_EQ(bpc, std::to_string(nBits)) << szFile;
        // 4 x 4 x 3 components at that depth is what the fixture holds: no length finding.
        CWalkSetup setup(Bytes(szFile));
        // At 8 bits the samples take 48 bytes and at 16 bits 96. At 12 bits a row is 4 x 3 x 12 =
        // 144 bits, or 18 bytes, and four rows are 72. PDF 1.7 is enough for this check, as
        // img_twice.pdf shows above.
        setup.Run(ePDF17);
        EXPECT_EQ(setup.m_validator.Count(0x80410218u), 0) << szFile;
    }
}

namespace {

// Counts the content parsers made, which tells how often page and form content is really parsed.
// The override calls CValidator's method directly and passes over the one in CWalkValidator, so
// m_rotations stays empty and m_atContent is not run here.
class CCountingValidator : public pdfawalk::CWalkValidator {
public:
    using CWalkValidator::CWalkValidator;
    // Not reset between runs, so a second Validate() adds to the count of the first.
    int m_nParsers = 0;
    CContentParser* OnCreateContentTraverser(TByteStream* pStream, CRect const& rcBox, int nRotation) override
    {
        ++m_nParsers;
        return CValidator::OnCreateContentTraverser(pStream, rcBox, nRotation);
    }
};

} // namespace

TEST(PdfValidatorXObject, FormPaintedManyTimesIsValidatedOnce)
{
    SKIP_WITHOUT_FIXTURES();
    // 30 paintings of a form that paints another 30 times: the page, the outer and the inner
    // form's content are parsed once each, and the image data is decoded once.
    std::string const bytes = Bytes("form_fanout.pdf");
    // Built by hand because CWalkSetup holds a plain CWalkValidator. The order is the same as
    // there: bytes, stream, handler, document, validator, so that the validator is destroyed
    // before the document it points to.
    CByteStreamPtr const pStream = pdfawalk::MemoryOf(bytes);
    vorlex_test::CRecordingHandler handler;
    CDocument document(&handler);
    CCountingValidator validator(&document);
    ASSERT_TRUE(validator.Open(pStream.get(), CTextString(""), ePDFA2b));
    validator.Validate();
    // Parsing at each painting would make 1 + 30 + 30 x 30 = 931 parsers; once per content makes 1
    // + 1 + 1 = 3.
    EXPECT_EQ(validator.m_nParsers, 3);
    EXPECT_EQ(validator.Count(0x80410218u), 1) << validator.Dump();
    EXPECT_FALSE(validator.m_bPageBlank);
    // A second validation finds the same again.
    validator.Validate();
    // Three more parsers: what the first run remembers as validated must not carry over, or the
    // second would skip the forms. The finding still counts once, so the records of the two runs
    // must not add up either.
    EXPECT_EQ(validator.m_nParsers, 6);
    EXPECT_EQ(validator.Count(0x80410218u), 1) << validator.Dump();
}

TEST(PdfValidatorXObject, GhostscriptPdfaOutputHasNoFindingsOfTheseChecks)
{
    SKIP_WITHOUT_FIXTURES();
    if (!vorlex_test::HaveTool("gs"))
        GTEST_SKIP() << "needs ghostscript (gs)";
    std::string const out = Fixtures() + "/gs_a2.pdf";
    // ghostscript limits which files a program may read, so the profile folder is permitted by
    // name. The input files are processed in the order given, so pdfa_def_rgb.ps runs before the
    // pages of gs_source.pdf.
    RunCommand("gs -q -dNOPAUSE -dBATCH -dPDFA=2 -dPDFACompatibilityPolicy=1 -sColorConversionStrategy=RGB"
               " --permit-file-read=/usr/share/color/icc/ -sDEVICE=pdfwrite -sOutputFile=" +
               ShellQuote(out) + " " + ShellQuote(Fixtures() + "/pdfa_def_rgb.ps") + " " +
               ShellQuote(Fixtures() + "/gs_source.pdf") + " >/dev/null 2>&1");
    std::string const bytes = vorlex_test::ReadFile(out);
    // This and the search for an image below keep the test from passing on nothing: without an
    // image in the output the image checks would have nothing to report.
    ASSERT_FALSE(bytes.empty()) << "ghostscript wrote nothing";
    // ghostscript keeps the image.
    EXPECT_NE(RunCommand("pdfimages -list " + ShellQuote(out) + " 2>/dev/null").find("image"), std::string::npos);
    CWalkSetup setup(bytes);
    setup.Run(ePDFA2b);
    EXPECT_EQ(Codes(setup.m_validator), (std::map<TPDFErrorCode, int>{})) << setup.m_validator.Dump();
}

TEST(PdfValidatorXObject, ReferenceTextsFitAnyNumbers)
{
    // Needs no fixtures, as the method is static. The last case is the longest text two ints can
    // give: 11 + 1 + 11 + 2 = 25 characters, 26 with a terminator. The lowest int is written as
    // -2147483647 - 1 because 2147483648 by itself does not fit an int.
    EXPECT_EQ(CValidator::FormatReference(12, 0), "12 0 R");
    EXPECT_EQ(CValidator::FormatReference(2147483647, 65535), "2147483647 65535 R");
    EXPECT_EQ(CValidator::FormatReference(-2147483647 - 1, -2147483647 - 1), "-2147483648 -2147483648 R");
}
