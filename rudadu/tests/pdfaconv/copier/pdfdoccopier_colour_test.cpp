// Colour conversion: the profile setters, the output-intent copy, ICC profile streams and
// device colour substitutes, the colour-space preparation and the default colour spaces.
// Documents and profiles come from pdfdoccopier_colour_fixtures.py (pikepdf); the outputs
// are checked with pikepdf, qpdf --json, exiftool and transicc on the written profiles,
// pdftoppm renders against the input's, and our validator.
#include "pdfaconv/pdfa_converter_testutil.h"
#include "pdfa/pdfvalidator_walk_testutil.h"

#include <rudadu/colour/pdfcolor.h>
#include <rudadu/colour/pdffunction.h>
#include <rudadu/document/pdfdoc.h>
#include <rudadu/pdfa/pdfvalidator.h>
#include <rudadu/syntax/pdffile.h>
#include <rudadu/syntax/pdflibrary.h>

#include <vorlex_test_records.h>
#include <vorlex_test_streams.h>
#include <vorlex_test_tools.h>

#include <duzuru/system/ruvfilestream.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace PDF;
using namespace pdfaconv;
using vorlex_test::RunCommand;
using vorlex_test::ShellQuote;

namespace {

// The gray and CMYK paths contain a Ghostscript version folder, so another installed version
// leaves them unreadable. ColourFixtures then returns an empty string and the tests that start
// with REQUIRE_PEERS skip instead of failing. Update both paths together when the installed
// version changes.
std::string const c_sRGB = "/usr/share/color/icc/sRGB.icc";
std::string const c_gray = "/usr/share/ghostscript/10.00.0/iccprofiles/default_gray.icc";
std::string const c_cmyk = "/usr/share/ghostscript/10.00.0/iccprofiles/default_cmyk.icc";
std::string const c_lab = "/usr/share/color/icc/ITULab.icc";

std::string const& ColourFixtures()
{
    // A function-local static runs the lambda once per process, so the tests share one fixture
    // folder. An empty result is kept too: after one failed attempt REQUIRE_PEERS skips all later
    // tests without running the script again.
    static std::string const dir = [] {
        // The profiles are read before the script is started, so one that reads as empty ends here
        // with an empty folder name.
        for (std::string const& f : {c_sRGB, c_gray, c_cmyk, c_lab})
            if (vorlex_test::ReadFile(f).empty())
                return std::string();
        return RunFixtureScript("pdfdoccopier_colour_fixtures.py", "pdfa-colour");
    }();
    return dir;
}

// GTEST_SKIP returns from the function it stands in, so this macro belongs directly in a test
// body; inside a helper or lambda it would leave just that. It comes first in a test because
// Fixture would otherwise build "/name" from an empty folder. pdftoppm and gs are not demanded
// here: the render checks ask for them on their own, so the structural checks still run without
// them.
#define REQUIRE_PEERS()                                                                                             \
    do {                                                                                                            \
        if (ColourFixtures().empty() || !vorlex_test::HaveTool("qpdf") || !vorlex_test::HaveTool("exiftool") ||    \
            !vorlex_test::HaveTool("transicc"))                                                                     \
            GTEST_SKIP() << "needs /usr/bin/python3 with pikepdf, qpdf, exiftool, transicc, the icc-profiles-free " \
                            "and ghostscript profiles";                                                             \
    } while (0)

std::string Fixture(std::string const& name)
{
    return ColourFixtures() + "/" + name;
}

std::string Scratch(std::string const& name)
{
    return ScratchFile("pdfa-colour-out", name);
}

// A converter that runs a probe once the output exists, before or after the colour-space
// preparation.
class CProbeConverter : public CTestConverter {
public:
    using CTestConverter::CTestConverter;
    // The order is the point of this override. m_before can plant profile paths or ask for
    // substitutes while the preparation has not yet run, and m_after sees what it left: colorants,
    // device substitutes and the output intent type. An unset std::function tests false, so a test
    // sets just the hooks it needs.
    void PrepareColorSpaces() override
    {
        if (m_before)
            m_before(*this);
        CTestConverter::PrepareColorSpaces();
        if (m_after)
            m_after(*this);
    }
    // The counter rises with calls made by a probe as well as with the converter's own. A test
    // that calls CopyOutputIntent from m_after must therefore not expect a count of 1.
    void CopyOutputIntent() override
    {
        if (m_beforeIntent)
            m_beforeIntent(*this);
        CTestConverter::CopyOutputIntent();
        ++m_nIntentCalls;
    }
    // The hooks run inside Convert, so their lambdas may capture the test's locals by reference.
    // Convert closes the converter before it returns, so whatever a test wants to know about the
    // converter's documents has to be copied into locals within the hook.
    std::function<void(CProbeConverter&)> m_before, m_after, m_beforeIntent;
    int m_nIntentCalls = 0;
    using CConverter::m_bUseDefaultProfiles;
};

// Converts the fixture; the output path, empty when the run failed.
std::string Convert(CTestConverter& converter, std::string const& input, TPDFCompliance target,
                    std::string const& outName)
{
    // The target is set here again even if a test set it earlier in order to configure profiles;
    // profiles set before that stay in force, as ConfiguredProfilesGiveIccBasedSubstitutes relies
    // on.
    converter.SetCompliance(target);
    std::string const out = ConvertToFile(converter, input, Scratch(outName));
    // Closing comes before any tool reads the output, and it also happens when the conversion
    // failed and the path is empty. The messages in m_handed and in the handler outlive it; the
    // tests count them afterwards.
    converter.Close();
    return out;
}

std::string Py(std::string const& script, std::string const& path, std::string const& extra = std::string())
{
    // The script finds the opened file as p, its path as sys.argv[1] and the optional second path
    // as sys.argv[2]; with an empty extra there is no third argument at all. Error output is
    // merged into the result, so a Python exception appears as text in the failed comparison
    // instead of passing as an empty answer.
    return RunCommand("/usr/bin/python3 -c " +
                      ShellQuote("import pikepdf, sys, json, subprocess\np = pikepdf.open(sys.argv[1])\n" + script) +
                      " " + ShellQuote(path) + (extra.empty() ? "" : " " + ShellQuote(extra)) + " 2>&1");
}

int Count(std::vector<std::string> const& v, std::string const& s)
{
    // Whole messages are compared, not parts of them, so the expected text must carry the final
    // full stop and any quoted file name exactly.
    return static_cast<int>(std::count(v.begin(), v.end(), s));
}

// The profile streams of the output (objects with N and Alternate or of an output intent),
// one line each "N Alternate": through qpdf --json, as it reads the file.
std::string ProfileStreams(std::string const& path)
{
    // An object that is not a stream yields an empty dictionary and drops out. Function
    // dictionaries and streams with a Subtype, such as images and forms, are excluded by name,
    // because N alone does not mark a profile. The rows are sorted so that object numbers do not
    // matter. With no profile the script still prints a line end, so "none" is "\n". A dash stands
    // for a stream without Alternate, as an output intent's profile has it: "4 -".
    return Py("out = subprocess.run(['qpdf', '--json=2', '--json-key=qpdf', sys.argv[1]], capture_output=True)\n"
              "objs = json.loads(out.stdout.decode('utf-8', 'replace'))['qpdf'][1]\n"
              "rows = []\n"
              "for k, v in objs.items():\n"
              "    d = v.get('stream', {}).get('dict', {})\n"
              "    if '/N' in d and d.get('/Filter') == '/FlateDecode' and '/FunctionType' not in d and \\\n"
              "            '/Subtype' not in d:\n"
              "        rows.append('%s %s' % (d['/N'], d.get('/Alternate', '-')))\n"
              "print('\\n'.join(sorted(rows)))\n",
              path);
}

// The JSON of the object an indirect colour space of the output is (a pikepdf expression),
// as qpdf --json writes it.
std::string ColorSpaceJson(std::string const& path, std::string const& expression)
{
    // A direct colour space prints null, so a match also proves that the space is an indirect
    // object. Keys are sorted for a stable comparison, which hides the order in which they were
    // written; tests that care about that order search the bytes of the file.
    return Py("out = subprocess.run(['qpdf', '--json=2', '--json-key=qpdf', sys.argv[1]], capture_output=True)\n"
              "objs = json.loads(out.stdout.decode('utf-8', 'replace'))['qpdf'][1]\n"
              "ref = " +
                  expression +
                  "\n"
              "v = objs['obj:%d %d R' % ref.objgen]['value'] if ref.is_indirect else None\n"
              "print(json.dumps(v, sort_keys=True))\n",
              path);
}

// Writes the profile of an output object path (a pikepdf expression) to a file; its path.
std::string ExtractProfile(std::string const& pdf, std::string const& expression, std::string const& name)
{
    std::string const out = Scratch(name);
    // read_bytes undoes the stream's filter, so the file holds the plain ICC profile that exiftool
    // and transicc expect. What the script prints is dropped and the path is returned in any case,
    // so callers judge the content of the file, not the path.
    Py("open(sys.argv[2], 'wb').write(bytes((" + expression + ").read_bytes()))\n", pdf, out);
    return out;
}

// exiftool's profile class, colour space and version of a profile file.
std::string Exif(std::string const& profile)
{
    // With -s3 exiftool prints bare values, one a line, so an RGB monitor profile of version 4.2
    // gives "Display Device Profile\nRGB\n4.2.0\n".
    return RunCommand("exiftool -s3 -icc_profile:ProfileClass -icc_profile:ColorSpaceData "
                      "-icc_profile:ProfileVersion " +
                      ShellQuote(profile) + " 2>&1");
}

// transicc turns a colour of the profile into Lab: true when it reads the profile.
bool TransiccReads(std::string const& profile, char const* szColour)
{
    // The colour needs one number per channel of the profile: "255 0 0" for RGB, "0.5" for gray,
    // "0 0 0 0" for CMYK. Success means that a Lab result was printed; its values are not
    // compared. *Lab names transicc's built-in Lab profile, not a file.
    std::string const out = RunCommand("echo " + ShellQuote(szColour) + " | transicc -i" + ShellQuote(profile) +
                                       " -o*Lab 2>&1");
    return out.find("L*=") != std::string::npos;
}

// The PSNR of two renders of page 1 at 96 dpi, by pdftoppm or by ghostscript.
double RenderPsnr(std::string const& a, std::string const& b, bool bGhostscript = false)
{
    // The image is written beside the PDF, named after it, so renders of different documents do
    // not collide and the two renderers use different suffixes. pdftoppm adds "-1" for page 1; it
    // pads page numbers to the width of the page count, so a fixture of ten or more pages would
    // produce "-01" and read back as empty here.
    auto render = [bGhostscript](std::string const& path) {
        if (bGhostscript) {
            RunCommand("gs -q -dBATCH -dNOPAUSE -dSAFER -r96 -dFirstPage=1 -dLastPage=1 -sDEVICE=ppmraw -sOutputFile=" +
                       ShellQuote(path + "-gs.ppm") + " " + ShellQuote(path) + " 2>/dev/null");
            return vorlex_test::ReadFile(path + "-gs.ppm");
        }
        RunCommand("pdftoppm -r 96 -f 1 -l 1 " + ShellQuote(path) + " " + ShellQuote(path) + " 2>/dev/null");
        return vorlex_test::ReadFile(path + "-1.ppm");
    };
    std::string const x = render(a), y = render(b);
    // A failed render or pages of different pixel size cannot be compared sample by sample. The
    // result is then -1, which lies below every threshold used in these tests, so the check fails
    // instead of being passed over.
    if (x.empty() || x.size() != y.size())
        return -1;
    return pdfapeer::SamplePsnr(x, y);
}

// The colour-space and output-intent findings of our validator on the file, and any
// other finding (the outputs judged here conform as a whole).
std::string ColourFindings(std::string const& path, TPDFCompliance target, bool bAllColour)
{
    pdfaconv::CWholeSetup check(vorlex_test::ReadFile(path));
    check.Run(target);
    // An output that cannot be opened must not look like one without findings, so it gives a text
    // that differs from the empty string the tests expect.
    if (!check.m_bOpened)
        return "does not open";
    std::string out;
    std::istringstream lines(check.m_validator.Dump());
    std::string line;
    static char const* const s_aszCodes[] = {"0x03418614", "0x83410617", "0x83410517", "0x03418518",
                                             "0x83410528", "0x00418620", "0x83410519", "0x0041862E"};
    while (std::getline(lines, line)) {
        // With bAllColour any line of category 0x8 counts; without it a line counts just when it
        // begins with one of the listed codes. Searching backwards from position 0 is a test for a
        // prefix, so a code quoted later in a message does not match.
        bool bHit = bAllColour && line.find(" cat 0x8 ") != std::string::npos;
        for (char const* sz : s_aszCodes)
            bHit = bHit || line.rfind(sz, 0) == 0;
        if (bHit)
            out += line + "\n";
    }
    // These lines are added whatever bAllColour says. A caller that passes false relaxes the
    // colour category, not the demand that nothing else is reported.
    for (std::string const& other : check.m_validator.FindingsBut({}))
        out += "other: " + other + "\n";
    return out;
}

} // namespace

// ---------------------------------------------------------------------------
// The profile setters

TEST(PdfaColour, ProfileSettersCheckInOrder)
{
    REQUIRE_PEERS();
    // iSlot is the index in the profile table, the same family index the other tests use: 0 gray,
    // 1 RGB, 2 CMYK. It is -1 in the rows where the setter refuses and no slot may change.
    struct SCase {
        std::string path;
        TPDFCompliance target;
        bool bIntent;
        bool bResult;
        TPDFErrorCode code; // 0: nothing reported
        int iSlot;
    };
    // The rows separate the checks. An empty path is refused without a report, while a path that
    // cannot be opened is reported. The Lab file is a real profile, but of a colour space that has
    // no slot. The version 4 profile shows that the target matters: PDF/A-1b refuses it, PDF/A-2b
    // and PDF 1.7 take it.
    SCase const cases[] = {
        {"", ePDFA2b, false, false, 0, -1},
        {"/nonexistent/rgb.icc", ePDFA2b, false, false, 0x80410101u, -1},
        {Fixture("notprofile.icc"), ePDFA2b, true, false, 0x83410517u, -1},
        {Fixture("v4.icc"), ePDFA1b, true, false, 0x03418518u, -1},
        {c_lab, ePDFA2b, false, false, 0x83410517u, -1},
        {Fixture("v4.icc"), ePDFA2b, false, true, 0, 1},
        {Fixture("v4.icc"), ePDF17, true, true, 0, 1},
        {c_gray, ePDFA1b, false, true, 0, 0},
        {c_cmyk, ePDFA1b, true, true, 0, 2},
    };
    for (SCase const& c : cases) {
        SCOPED_TRACE(c.path + " " + std::to_string(c.target));
        CCaptureHandler handler;
        // The version refusal is a warning.
        handler.SetReportingLevel(RUV::CErrorHandler::eReportWarnings);
        CTestConverter converter(&handler);
        converter.SetCompliance(c.target);
        // Slot 1 and the intent mark are preset by hand to values no setter would produce from
        // these paths. A refused call has to leave exactly these, and an accepted RGB profile has
        // to replace the path.
        converter.m_aProfileFiles.SetAt(1, "/kept/rgb.icc");
        converter.m_iOutputIntentProfile = 1;
        bool const bResult = c.bIntent ? converter.SetOutputIntentProfile(c.path.c_str())
                                       : converter.SetColorSpaceProfile(c.path.c_str());
        EXPECT_EQ(bResult, c.bResult);
        if (c.code) {
            ASSERT_EQ(handler.m_errors.size(), 1u);
            EXPECT_EQ(handler.m_errors[0].code, c.code);
        } else {
            EXPECT_TRUE(handler.m_errors.empty());
        }
        if (!c.bResult) {
            // The table stays as it was.
            EXPECT_STREQ(converter.m_aProfileFiles[1], "/kept/rgb.icc");
            EXPECT_EQ(converter.m_aProfileFiles[0], nullptr);
            EXPECT_EQ(converter.m_aProfileFiles[2], nullptr);
            EXPECT_EQ(converter.m_iOutputIntentProfile, 1);
        } else {
            EXPECT_STREQ(converter.m_aProfileFiles[c.iSlot], c.path.c_str());
            // SetOutputIntentProfile moves the mark to the slot of the profile it took, so the
            // CMYK row ends with 2. SetColorSpaceProfile fills its slot and leaves the mark at the
            // preset 1, as the gray row shows.
            EXPECT_EQ(converter.m_iOutputIntentProfile, c.bIntent ? c.iSlot : 1);
        }
    }
    // A CMYK intent profile, then an RGB colour-space profile: the mark stays on CMYK.
    CCaptureHandler handler;
    CTestConverter converter(&handler);
    EXPECT_TRUE(converter.SetOutputIntentProfile(c_cmyk.c_str()));
    EXPECT_TRUE(converter.SetColorSpaceProfile(c_sRGB.c_str()));
    EXPECT_EQ(converter.m_iOutputIntentProfile, 2);
    EXPECT_STREQ(converter.m_aProfileFiles[1], c_sRGB.c_str());
    EXPECT_STREQ(converter.m_aProfileFiles[2], c_cmyk.c_str());
    // The mark goes back to -1, meaning no slot, together with the three paths. A mark left behind
    // would point at an empty slot.
    converter.ResetColorProfiles();
    EXPECT_EQ(converter.m_iOutputIntentProfile, -1);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(converter.m_aProfileFiles[i], nullptr);
}

// ---------------------------------------------------------------------------
// The output-intent copy

TEST(PdfaColour, OutputIntentCopiedByPartAndProfile)
{
    REQUIRE_PEERS();
    struct SCase {
        char const* szFixture;
        TPDFCompliance target;
        // The subtypes of the output's intents and the first one's profile (N, colour
        // space by exiftool) or "-".
        char const* szIntents;
        // The family index the converter has recorded for its output intent: 0 gray, 1 RGB, 2
        // CMYK, -1 when there is none. szIntents is the whole list of intents, so an empty string
        // demands that the output has none at all.
        int iType;
        // A null pointer means that no message is checked for the row.
        char const* szEvent;
    };
    SCase const cases[] = {
        // A version 4 profile is too new for PDF/A-1: the RGB paint gets calibrated
        // substitutes, no intent.
        {"oi_v4.pdf", ePDFA1b, "", -1, "Created calibrated color space substitute for DeviceRGB."},
        {"oi_v4.pdf", ePDFA2b, "/GTS_PDFA1 3", 1, "Copied RGB output intent from input document."},
        // The first intent has no profile: the second is copied.
        {"oi_two.pdf", ePDFA2b, "/GTS_PDFA1 1", 0, "Copied gray output intent from input document."},
        // An intent of another subtype is never copied.
        {"oi_pdfx.pdf", ePDFA2b, "", -1, "Created calibrated color space substitute for DeviceRGB."},
        {"oi_pdfx.pdf", ePDF17, "", -1, nullptr},
        // A Lab profile (of the colour space class) describes no output device: the
        // intent is not copied; DeviceCMYK then makes a CMYK intent, RGB paint gets
        // calibrated substitutes.
        {"oi_lab.pdf", ePDFA2b, "/GTS_PDFA1 4", 2, "Generated generic CMYK output intent."},
        {"oi_lab_rgb.pdf", ePDFA1b, "", -1, "Created calibrated color space substitute for DeviceRGB."},
        {"oi_lab_rgb.pdf", ePDFA2b, "", -1, "Created calibrated color space substitute for DeviceRGB."},
        // Nor does an input profile, in any part.
        {"oi_scnr.pdf", ePDFA1b, "", -1, "Created calibrated color space substitute for DeviceRGB."},
        {"oi_scnr.pdf", ePDFA2b, "", -1, "Created calibrated color space substitute for DeviceRGB."},
        {"oi_cmyk.pdf", ePDFA2b, "/GTS_PDFA1 4", 2, "Copied CMYK output intent from input document."},
        {"oi_cmyk.pdf", ePDFA1b, "/GTS_PDFA1 4", 2, "Copied CMYK output intent from input document."},
    };
    for (SCase const& c : cases) {
        SCOPED_TRACE(std::string(c.szFixture) + " " + std::to_string(c.target));
        CCaptureHandler handler;
        CProbeConverter converter(&handler);
        // -2 is no value a row expects, so the test fails if the hook did not run, even though
        // bSecond would still hold its initial true.
        int iType = -2;
        bool bSecond = true;
        converter.m_after = [&](CProbeConverter& conv) {
            // The type is read after the preparation because it need not come from a copied
            // intent: for oi_lab.pdf nothing is copied, yet the type is 2, from the CMYK intent
            // generated for DeviceCMYK.
            iType = conv.m_iOutputIntentType;
            // A second call finds the recorded space and copies nothing.
            CObjectPtr const pIntents = conv.GetOutputDocument()->GetCatalog()->GetEntry("OutputIntents");
            int const nBefore = pIntents->GetSize();
            conv.CopyOutputIntent();
            bSecond = pIntents->GetSize() == nBefore;
        };
        std::string const out = Convert(converter, Fixture(c.szFixture), c.target,
                                        std::string("oi-") + std::to_string(c.target) + "-" + c.szFixture);
        ASSERT_FALSE(out.empty()) << handler.m_printed;
        EXPECT_EQ(QpdfCheck(out), "");
        EXPECT_EQ(iType, c.iType);
        EXPECT_TRUE(bSecond);
        // Each intent gives its subtype and its profile's component count. An intent without a
        // profile would raise an exception in the script, and the traceback would then fail the
        // comparison.
        std::string const intents = Py("oi = p.Root.get('/OutputIntents', [])\n"
                                       "print(' '.join('%s %s' % (i.S, i.DestOutputProfile.N) for i in oi))\n",
                                       out);
        EXPECT_EQ(intents, std::string(c.szIntents) + "\n");
        if (c.szEvent) {
            // The hook has called CopyOutputIntent a second time by now, so a count of 1 also
            // shows that the repeated call announced nothing.
            EXPECT_EQ(Count(converter.m_handed, c.szEvent), 1) << handler.m_printed;
        }
        // This selects a single row, oi_v4.pdf for PDF/A-2b. Version 4.2.0 in the extracted file
        // shows that the input's own profile arrived, not a generated one, which would report
        // 2.2.0.
        if (c.iType == 1 && c.target == ePDFA2b) {
            std::string const profile = ExtractProfile(out, "p.Root.OutputIntents[0].DestOutputProfile", "oi-v4.icc");
            EXPECT_EQ(Exif(profile), "Display Device Profile\nRGB\n4.2.0\n");
            EXPECT_TRUE(TransiccReads(profile, "255 0 0"));
        }
        // The PDF 1.7 row has no PDF/A part to be validated against.
        if (c.target != ePDF17) {
            EXPECT_EQ(ColourFindings(out, c.target, true), "");
        }
    }
}

TEST(PdfaColour, OutputIntentAppendedToTheOutputArray)
{
    REQUIRE_PEERS();
    CCaptureHandler handler;
    CProbeConverter converter(&handler);
    // The array is planted just before the converter's own copy step, so that step meets an
    // existing OutputIntents entry. Replacing the entry instead of adding to it would lose
    // /GTS_PDFX from the result.
    converter.m_beforeIntent = [](CProbeConverter& conv) {
        // An array the output already has is appended to.
        CObjectPtr const pArray(new CArrayObject());
        CObjectPtr const pOther(new CDictionaryObject());
        pOther->AddEntry("Type", CObjectPtr(new CNameObject("OutputIntent")));
        pOther->AddEntry("S", CObjectPtr(new CNameObject("GTS_PDFX")));
        pArray->Add(pOther);
        conv.GetOutputDocument()->GetCatalog()->AddEntry("OutputIntents", pArray);
    };
    std::string const out = Convert(converter, Fixture("oi_two.pdf"), ePDF17, "oi-append.pdf");
    ASSERT_FALSE(out.empty()) << handler.m_printed;
    EXPECT_EQ(converter.m_nIntentCalls, 1);
    // The order is checked too: the entry that was there first stays first. The planted intent has
    // no DestOutputProfile, which is why the script reads S alone.
    EXPECT_EQ(Py("print([str(i.S) for i in p.Root.OutputIntents])\n", out), "['/GTS_PDFX', '/GTS_PDFA1']\n");
}

// ---------------------------------------------------------------------------
// Profile streams and substitutes

TEST(PdfaColour, SubstitutesWithoutSettings)
{
    REQUIRE_PEERS();
    for (TPDFCompliance target : {ePDFA1b, ePDFA2b, ePDFA3b}) {
        SCOPED_TRACE(target);
        CCaptureHandler handler;
        CTestConverter converter(&handler);
        std::string const out =
            Convert(converter, Fixture("rgb.pdf"), target, "rgb-" + std::to_string(target) + ".pdf");
        ASSERT_FALSE(out.empty()) << handler.m_printed;
        EXPECT_EQ(QpdfCheck(out), "");
        // Exactly one message although several images, a shading and an Indexed base use
        // DeviceRGB: the substitute is made at the first need and reused afterwards.
        EXPECT_EQ(Count(converter.m_handed, "Created calibrated color space substitute for DeviceRGB."), 1);
        EXPECT_EQ(Count(converter.m_handed, "Created calibrated color space substitute for DeviceGray."), 1);
        // The arrays as written, reals in the given order.
        EXPECT_EQ(ColorSpaceJson(out, "p.pages[0].Resources.XObject.Im1.ColorSpace"),
                  "[\"/CalRGB\", {\"/Gamma\": [2.2, 2.2, 2.2], \"/Matrix\": [0.4124, 0.2126, 0.0193, 0.3576, 0.7152, "
                  "0.1192, 0.1805, 0.0722, 0.9505], \"/WhitePoint\": [0.9505, 1, 1.089]}]\n");
        // CalGray takes a single number as Gamma where CalRGB takes an array of three, and it has
        // no Matrix. The white point is the same for both.
        EXPECT_EQ(ColorSpaceJson(out, "p.pages[0].Resources.XObject.Im2.ColorSpace"),
                  "[\"/CalGray\", {\"/Gamma\": 2.2, \"/WhitePoint\": [0.9505, 1, 1.089]}]\n");
        // The bytes of the file: keys in the order WhitePoint, Gamma, Matrix.
        std::string const bytes = vorlex_test::ReadFile(out);
        // The JSON above sorts its keys, so the written order shows just in the bytes. The search
        // also needs the array to stand uncompressed in the file; inside a compressed object
        // stream it would not be found.
        EXPECT_NE(bytes.find("[/CalRGB <<\n/WhitePoint [0.9505 1 1.089]\n/Gamma [2.2 2.2 2.2]\n/Matrix [0.4124 0.2126 "
                             "0.0193 0.3576 0.7152 0.1192 0.1805 0.0722 0.9505]\n>>]"),
                  std::string::npos);
        EXPECT_NE(bytes.find("[/CalGray <<\n/WhitePoint [0.9505 1 1.089]\n/Gamma 2.2\n>>]"), std::string::npos);
        // One substitute per family, shared by the images and the Indexed base.
        EXPECT_EQ(Py("r = p.pages[0].Resources\n"
                     "x = r.XObject\n"
                     "rgb = x.Im1.ColorSpace.objgen\n"
                     "print(x.Im3.ColorSpace[1].objgen == rgb, r.Shading.Sh1.ColorSpace.objgen == rgb,\n"
                     "      r.ColorSpace.CSred[2].objgen == rgb, x.Im2.ColorSpace.objgen != rgb)\n",
                     out),
                  "True True True True\n");
        // Calibrated spaces carry their numbers themselves, so without configured profiles the
        // file needs no ICC stream and gets no output intent here.
        EXPECT_EQ(ProfileStreams(out), "\n");
        EXPECT_EQ(ColourFindings(out, target, true), "");
        if (vorlex_test::HaveTool("pdftoppm") && vorlex_test::HaveTool("gs")) {
            double const dPoppler = RenderPsnr(Fixture("rgb.pdf"), out);
            double const dGhostscript = RenderPsnr(Fixture("rgb.pdf"), out, true);
            // For 8-bit samples 30 dB is a root-mean-square error of about 8 steps of 255 (255 /
            // 10^1.5). That leaves room for the renderers' treatment of calibrated colour, but not
            // for swapped or lost channels.
            EXPECT_GE(dPoppler, 30.0);
            EXPECT_GE(dGhostscript, 30.0);
            RecordProperty("psnr_pdftoppm", std::to_string(dPoppler));
            RecordProperty("psnr_gs", std::to_string(dGhostscript));
            std::printf("render PSNR against the input: pdftoppm %.1f dB, gs %.1f dB\n", dPoppler, dGhostscript);
        }
    }
}

TEST(PdfaColour, ConfiguredProfilesGiveIccBasedSubstitutes)
{
    REQUIRE_PEERS();
    CCaptureHandler handler;
    CTestConverter converter(&handler);
    // The target has to be known before the profiles are set, because the setters judge a
    // profile's version against it. Convert sets the same target once more.
    converter.SetCompliance(ePDFA2b);
    ASSERT_TRUE(converter.SetColorSpaceProfile(c_sRGB.c_str()));
    ASSERT_TRUE(converter.SetColorSpaceProfile(c_gray.c_str()));
    std::string const out = Convert(converter, Fixture("rgb.pdf"), ePDFA2b, "rgb-icc.pdf");
    ASSERT_FALSE(out.empty()) << handler.m_printed;
    EXPECT_EQ(QpdfCheck(out), "");
    // The message names the file without its folder. Together with the count of 0 for the
    // calibrated substitute this shows that a configured profile takes the place of the calibrated
    // array instead of being added to it.
    EXPECT_EQ(Count(converter.m_handed, "Used RGB color profile from 'sRGB.icc'."), 1);
    EXPECT_EQ(Count(converter.m_handed, "Used gray color profile from 'default_gray.icc'."), 1);
    EXPECT_EQ(Count(converter.m_handed, "Created calibrated color space substitute for DeviceRGB."), 0);
    // One profile stream per family, N and Alternate in this order, Flate.
    EXPECT_EQ(ProfileStreams(out), "1 /DeviceGray\n3 /DeviceRGB\n");
    EXPECT_EQ(Py("cs = p.pages[0].Resources.XObject.Im1.ColorSpace\n"
                 "print(str(cs[0]), cs[1].N, cs[1].Alternate, cs[1].Filter)\n",
                 out),
              "/ICCBased 3 /DeviceRGB /FlateDecode\n");
    std::string const bytes = vorlex_test::ReadFile(out);
    EXPECT_NE(bytes.find("<<\n/N 3\n/Alternate /DeviceRGB\n/Filter /FlateDecode\n"), std::string::npos);
    EXPECT_NE(bytes.find("<<\n/N 1\n/Alternate /DeviceGray\n/Filter /FlateDecode\n"), std::string::npos);
    std::string const rgb = ExtractProfile(out, "p.pages[0].Resources.XObject.Im1.ColorSpace[1]", "subst-rgb.icc");
    // The embedded stream, once inflated, is the configured file byte for byte; the profile is
    // neither rewritten nor regenerated.
    EXPECT_EQ(vorlex_test::ReadFile(rgb), vorlex_test::ReadFile(c_sRGB));
    std::string const gray = ExtractProfile(out, "p.pages[0].Resources.XObject.Im2.ColorSpace[1]", "subst-gray.icc");
    EXPECT_EQ(Exif(gray), "Display Device Profile\nGRAY\n2.1.0\n");
    EXPECT_TRUE(TransiccReads(gray, "0.5"));
    EXPECT_EQ(ColourFindings(out, ePDFA2b, true), "");
    if (vorlex_test::HaveTool("pdftoppm")) {
        EXPECT_GE(RenderPsnr(Fixture("rgb.pdf"), out), 30.0);
    }
    if (vorlex_test::HaveTool("gs")) {
        EXPECT_GE(RenderPsnr(Fixture("rgb.pdf"), out, true), 30.0);
    }
}

TEST(PdfaColour, DeviceCmykGetsAnOutputIntentOrAProfile)
{
    REQUIRE_PEERS();
    struct SCase {
        char const* szName;
        bool bDefaults;         // the file converter's library defaults
        char const* szIntent;   // a profile set as output intent
        char const* szEvent;
        char const* szCmykSpace; // what CScmyk becomes
        char const* szStreams;
    };
    // Without an intent, DeviceCMYK is covered by creating one, and the images keep the device
    // name: the single stream "4 -" is the intent's profile. In the last row the intent is already
    // RGB and cannot describe CMYK paint, so the image's space becomes ICCBased and a second
    // stream appears, this one with /DeviceCMYK as Alternate.
    SCase const cases[] = {
        {"plain", false, nullptr, "Generated generic CMYK output intent.", "/DeviceCMYK", "4 -\n"},
        {"defaults", true, nullptr, "Set CMYK output intent profile 'default_cmyk.icc'.", "/DeviceCMYK", "4 -\n"},
        {"rgb intent", false, "sRGB", "Generated generic CMYK color profile.", "/ICCBased 4 /DeviceCMYK",
         "3 -\n4 /DeviceCMYK\n"},
    };
    // The path belongs to the library instance shared by the whole process. It is copied into a
    // string here because the loop replaces it for each row, and it is put back after the last
    // one.
    std::string const saved = CLibrary::GetInstance()->GetCMYKProfilePath();
    for (SCase const& c : cases) {
        SCOPED_TRACE(c.szName);
        CCaptureHandler handler;
        CProbeConverter converter(&handler);
        converter.m_bUseDefaultProfiles = c.bDefaults;
        CLibrary::GetInstance()->SetCMYKProfilePath(c.bDefaults ? c_cmyk.c_str() : "/nonexistent/cmyk.icc");
        // The text in szIntent serves as a flag; the profile that is set is the one at c_sRGB.
        if (c.szIntent) {
            ASSERT_TRUE(converter.SetOutputIntentProfile(c_sRGB.c_str()));
        }
        std::string const out =
            Convert(converter, Fixture("cmyk.pdf"), ePDFA2b, std::string("cmyk-") + c.szName + ".pdf");
        ASSERT_FALSE(out.empty()) << handler.m_printed;
        EXPECT_EQ(QpdfCheck(out), "");
        EXPECT_EQ(Count(converter.m_handed, c.szEvent), 1) << handler.m_printed;
        EXPECT_EQ(Py("cs = p.pages[0].Resources.XObject.Im.ColorSpace\n"
                     "print(cs if isinstance(cs, pikepdf.Name) else '%s %s %s' % (cs[0], cs[1].N, cs[1].Alternate))\n",
                     out),
                  std::string(c.szCmykSpace) + "\n");
        EXPECT_EQ(ProfileStreams(out), c.szStreams);
        if (!c.szIntent) {
            std::string const profile =
                ExtractProfile(out, "p.Root.OutputIntents[0].DestOutputProfile", std::string("i-") + c.szName);
            // The version tells the two sources apart: the library's default file says 2.1.0, the
            // generated profile 2.2.0. Both are output profiles, the class a CMYK intent needs
            // here.
            EXPECT_EQ(Exif(profile), c.bDefaults ? "Output Device Profile\nCMYK\n2.1.0\n"
                                                 : "Output Device Profile\nCMYK\n2.2.0\n");
            EXPECT_TRUE(TransiccReads(profile, "0 0 0 0"));
            if (c.bDefaults) {
                EXPECT_EQ(vorlex_test::ReadFile(profile), vorlex_test::ReadFile(c_cmyk));
            }
        }
        EXPECT_EQ(ColourFindings(out, ePDFA2b, true), "");
    }
    CLibrary::GetInstance()->SetCMYKProfilePath(saved.c_str());
}

TEST(PdfaColour, ProfileSourcesAndOneSubstitutePerFamily)
{
    REQUIRE_PEERS();
    CCaptureHandler handler;
    CProbeConverter converter(&handler);
    // Addresses are kept because identity is what counts: the second round has to return the very
    // objects of the first, not equal copies.
    std::vector<CObject*> first, second;
    std::vector<std::string> eventsBetween;
    converter.m_before = [&](CProbeConverter& conv) {
        // A configured path that does not open, defaults not allowed: generated.
        conv.m_aProfileFiles.SetAt(0, "/nonexistent/gray.icc");
        // Not a profile of the family (a gray profile for RGB): generated too.
        conv.m_aProfileFiles.SetAt(1, c_gray.c_str());
        for (int i = 0; i < 3; ++i)
            first.push_back(conv.CreateSubstituteForDevCS(i).get());
        // The mark is taken between the two rounds, so eventsBetween holds what the second round
        // and the repeated stream request handed out. It must be empty, since a reused object is
        // not announced again.
        std::size_t const n = conv.m_handed.size();
        for (int i = 0; i < 3; ++i)
            second.push_back(conv.CreateSubstituteForDevCS(i).get());
        EXPECT_EQ(conv.CreateICCProfileStream(0).get(), conv.CreateICCProfileStream(0).get());
        eventsBetween.assign(conv.m_handed.begin() + static_cast<long>(n), conv.m_handed.end());
        // The family index runs from 0 to 2. Values on either side give no object instead of
        // reading outside the tables. These calls come after eventsBetween was filled, so they
        // have no influence on it.
        EXPECT_FALSE(RUV::IsObjectAddress(conv.CreateSubstituteForDevCS(3).get()));
        EXPECT_FALSE(RUV::IsObjectAddress(conv.CreateICCProfileStream(-1).get()));
        EXPECT_FALSE(RUV::IsObjectAddress(conv.CreateICCProfileStream(5).get()));
    };
    std::string const out = Convert(converter, Fixture("gray.pdf"), ePDFA2b, "sources.pdf");
    ASSERT_FALSE(out.empty()) << handler.m_printed;
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(RUV::IsObjectAddress(first[i]));
        EXPECT_EQ(first[i], second[i]);
    }
    EXPECT_TRUE(eventsBetween.empty());
    EXPECT_EQ(Count(converter.m_handed, "Generated generic gray color profile."), 1);
    EXPECT_EQ(Count(converter.m_handed, "Generated generic RGB color profile."), 1);
    // CMYK is reported as an output intent and not as a colour profile because the run has no
    // intent when the substitute for index 2 is first requested. Compare the "rgb intent" row of
    // DeviceCmykGetsAnOutputIntentOrAProfile, where the intent is already taken.
    EXPECT_EQ(Count(converter.m_handed, "Generated generic CMYK output intent."), 1);
    EXPECT_EQ(QpdfCheck(out), "");
    // The gray profile stream (the CMYK output intent made first then covers the gray
    // image, which keeps its device name).
    std::string const gray = ExtractProfile(
        out, "[o for o in p.objects if isinstance(o, pikepdf.Stream) and o.get('/Alternate') == '/DeviceGray'][0]",
        "generated-gray.icc");
    // Version 2.2.0 marks the generated profile. default_gray.icc, which the hook put into the RGB
    // slot, reports 2.1.0, so a wrongly embedded configured file would be noticed here.
    EXPECT_EQ(Exif(gray), "Display Device Profile\nGRAY\n2.2.0\n");
    EXPECT_TRUE(TransiccReads(gray, "0.5"));
    EXPECT_EQ(RunCommand("exiftool -s3 -icc_profile:ProfileDescription " + ShellQuote(gray)), "sGray IEC 61966-2.1\n");
    EXPECT_EQ(ColourFindings(out, ePDFA2b, true), "");
}

TEST(PdfaColour, GeneratedProfilesAreValid)
{
    REQUIRE_PEERS();
    struct SCase {
        bool (*pGenerate)(CByteStreamPtr const&);
        char const* szName;
        char const* szExif;
        char const* szDescription;
        char const* szColour;
    };
    // Each row's colour has the channel count of its profile, three, one and four numbers, because
    // transicc reads that many values from its input.
    SCase const cases[] = {
        {GeneratesRGBProfile, "srgb", "Display Device Profile\nRGB\n2.2.0\n", "sRGB IEC61966-2.1\n", "10 20 30"},
        {GenerateGrayProfile, "gray", "Display Device Profile\nGRAY\n2.2.0\n", "sGray IEC 61966-2.1\n", "0.3"},
        {GenerateCMYKProfile, "cmyk", "Output Device Profile\nCMYK\n2.2.0\n", "CMYK built-in profile\n", "0 0 0 1"},
    };
    for (SCase const& c : cases) {
        SCOPED_TRACE(c.szName);
        RUV::CObjectPtr<RUV::CMemoryStream> const pStream(new RUV::CMemoryStream(0, 8192));
        ASSERT_TRUE(c.pGenerate(CByteStreamPtr(pStream.get())));
        // The generator leaves the stream behind the bytes it wrote. Without going back to the
        // start there would be nothing to read.
        pStream->Seek(0);
        std::vector<unsigned char> const bytes = vorlex_test::ReadAllBytes(pStream.get());
        std::string const path = Scratch(std::string("gen-") + c.szName + ".icc");
        vorlex_test::WriteFile(path, std::string(bytes.begin(), bytes.end()));
        EXPECT_EQ(Exif(path), c.szExif);
        EXPECT_EQ(RunCommand("exiftool -s3 -icc_profile:ProfileDescription " + ShellQuote(path)), c.szDescription);
        EXPECT_TRUE(TransiccReads(path, c.szColour));
    }
    // Without a stream to write to, the generator reports failure by its result instead of using
    // the null pointer.
    EXPECT_FALSE(GeneratesRGBProfile(CByteStreamPtr()));
}

// ---------------------------------------------------------------------------
// Colour-space preparation

TEST(PdfaColour, CmykUseTriggersTheSubstituteForEveryPart)
{
    REQUIRE_PEERS();
    for (TPDFCompliance target : {ePDFA1b, ePDFA2b}) {
        SCOPED_TRACE(target);
        CCaptureHandler handler;
        CProbeConverter converter(&handler);
        bool bSubstituteBeforePages = false;
        // -1 differs from both expected counts, so a hook that did not run is noticed. The six
        // colorants expected for PDF/A-2b are those DeviceNColorantsCompletedAndRenamed lists by
        // name.
        int nColorants = -1;
        converter.m_after = [&](CProbeConverter& conv) {
            bSubstituteBeforePages = RUV::IsObjectAddress(conv.m_aDeviceSubstitutes[2]);
            nColorants = conv.GetInputDocument()->GetColorants()->GetSize();
        };
        std::string const out =
            Convert(converter, Fixture("spot.pdf"), target, "spot-cmyk-" + std::to_string(target) + ".pdf");
        ASSERT_FALSE(out.empty()) << handler.m_printed;
        EXPECT_TRUE(bSubstituteBeforePages);
        // PDF/A-1 leaves the colorants as the validation found them (the Separations it met).
        if (target == ePDFA1b) {
            EXPECT_EQ(nColorants, 0);
        }
        else
            EXPECT_EQ(nColorants, 6);
        EXPECT_EQ(QpdfCheck(out), "");
        // spot.pdf is judged by the listed codes and the other findings, not by the whole colour
        // category; ValidatorFindsNoColourProblems makes the same exception for it.
        EXPECT_EQ(ColourFindings(out, target, false), "");
    }
    // DeviceCMYK that no content uses (a resource, an image never drawn) and a document
    // without CMYK make no CMYK intent before the pages.
    for (char const* szFixture : {"unused.pdf", "rgb.pdf"}) {
        SCOPED_TRACE(szFixture);
        CCaptureHandler handler;
        CProbeConverter converter(&handler);
        // Starts as true, the opposite of what is expected, so the check cannot pass unless the
        // hook has run and found slot 2 empty.
        bool bSubstitute = true;
        converter.m_after = [&](CProbeConverter& conv) {
            bSubstitute = RUV::IsObjectAddress(conv.m_aDeviceSubstitutes[2]);
        };
        std::string const out = Convert(converter, Fixture(szFixture), ePDFA2b, std::string("no-cmyk-") + szFixture);
        ASSERT_FALSE(out.empty());
        EXPECT_FALSE(bSubstitute);
        EXPECT_EQ(ColourFindings(out, ePDFA2b, true), "");
    }
}

// The colorant dictionary belongs to the input document and is complete at the end of the
// preparation, so the checks run in the m_after hook, while that document is still open. The names
// and failures are collected in locals and judged after the conversion.
TEST(PdfaColour, DeviceNColorantsCompletedAndRenamed)
{
    REQUIRE_PEERS();
    CCaptureHandler handler;
    CProbeConverter converter(&handler);
    std::vector<std::string> keys;
    // Problems are gathered as text instead of asserted on the spot: an ASSERT inside the lambda
    // would leave just the lambda, and the text names the colorant and the sample at fault.
    std::string failures;
    converter.m_after = [&](CProbeConverter& conv) {
        CDocument* const pInput = conv.GetInputDocument();
        CObjectPtr const pColorants = pInput->GetColorants();
        for (int i = pColorants->GetBegin(); i != pColorants->GetEnd(); i = pColorants->GetNext(i))
            keys.push_back(pColorants->GetKey(i));
        // Every Separation made for a DeviceN colorant holds the 256 samples of the
        // DeviceN's tint transform with that input running 0..1 and the others 0.
        CObjectPtr const pSpaces =
            static_cast<CObjectPtr const&>(pInput->GetPage(1))->GetEntry("Resources")->GetEntry("ColorSpace");
        // nIndex is the position of the colorant among the DeviceN's names, and so the input of
        // the tint transform that has to vary. Spot2 is the second name of N1 and has index 1.
        struct SMade {
            char const* szName;
            char const* szSpace;
            int nIndex;
        };
        for (SMade const& m :
             {SMade{"Spot2", "N1", 1}, SMade{"Spot3", "N2", 1}, SMade{"Wild", "W", 0}, SMade{"NaN", "X", 0}}) {
            CObjectPtr const pSeparation = pColorants->GetEntry(m.szName)->GetValueObject();
            CObjectPtr const pDeviceN = pSpaces->GetEntry(m.szSpace);
            CObjectPtr const pTint = pSeparation->GetAt(3);
            // The space W has DeviceRGB as its alternate and the others DeviceCMYK. That fixes the
            // sizes used below: 256 * 3 = 768 bytes for Wild, 256 * 4 = 1024 for the rest.
            int const n = m.szSpace[0] == 'W' ? 3 : 4;
            std::string const where = std::string(m.szName) + ": ";
            // The tint transform is a stream, and PDF does not allow a stream inside an object
            // stream, so it must not carry a category that would send it there. The Separation
            // array is held to the same value.
            if (pTint->GetObjStmCategory() != eObjStmCategoryNone ||
                pSeparation->GetObjStmCategory() != eObjStmCategoryNone)
                failures += where + "category\n";
            // A sampled function of one input: 256 samples of 8 bits, and a Range with two numbers
            // per output, 8 for CMYK and 6 for RGB. Range and Domain are checked for real numbers,
            // so an integer object of equal value would be reported.
            if (pTint->GetEntry("FunctionType")->GetIntegerValue() != 0 ||
                pTint->GetEntry("Size")->GetAt(0)->GetIntegerValue() != 256 ||
                pTint->GetEntry("BitsPerSample")->GetIntegerValue() != 8 ||
                pTint->GetEntry("Range")->GetSize() != 2 * n ||
                !pTint->GetEntry("Range")->GetAt(1)->IsReal() || !pTint->GetEntry("Domain")->GetAt(0)->IsReal() ||
                !pTint->GetEntry("Filter")->NameIs("FlateDecode"))
                failures += where + "dictionary\n";
            if (!pSeparation->GetAt(2)->NameIs(n == 3 ? "DeviceRGB" : "DeviceCMYK") ||
                !pSeparation->GetAt(1)->NameIs(m.szName))
                failures += where + "array\n";
            CByteStreamPtr const pData = pTint->GetDecodedStream();
            std::vector<unsigned char> const samples = vorlex_test::ReadAllBytes(pData.get());
            // Leaving the iteration here keeps the sample comparison below from indexing past the
            // end of a short table.
            if (samples.size() != static_cast<std::size_t>(256 * n)) {
                failures += where + "size " + std::to_string(samples.size()) + "\n";
                continue;
            }
            std::unique_ptr<CFunction> const pFunction(CFunction::Create(pDeviceN->GetAt(3)));
            if (!pFunction) {
                failures += where + "no function\n";
                continue;
            }
            int const nNames = pDeviceN->GetAt(1)->GetSize();
            for (int t = 0; t < 256; ++t) {
                // The input vector covers the larger of the name count and the function's own
                // input count, so both the write at nIndex and the function's reads stay inside
                // it. The inputs not under test remain 0.
                std::vector<double> in(std::max(nNames, pFunction->GetInputCount()), 0.0), out(32, 0.0);
                in[m.nIndex] = t / 255.0;
                pFunction->DoFunction(in.data(), out.data());
                for (int j = 0; j < n; ++j) {
                    // NaN has to be replaced before the clamp: its comparisons are all false, so
                    // std::clamp would pass it on, and converting it to int is undefined. Adding
                    // 0.5 rounds to the nearest step: 0.5 gives 255 * 0.5 + 0.5 = 128. The samples
                    // lie colour by colour, so component j of step t is at t * n + j.
                    double const v = std::isnan(out[j]) ? 0.0 : std::clamp(out[j], 0.0, 1.0);
                    int const nExpected = static_cast<int>(255.0 * v + 0.5);
                    if (samples[t * n + j] != nExpected) {
                        failures += where + "sample " + std::to_string(t) + "," + std::to_string(j) + "\n";
                        // Setting t to its limit ends the outer loop as the break ends the inner
                        // one, so a colorant reports its first wrong sample and not up to 1024 of
                        // them.
                        t = 256;
                        break;
                    }
                }
            }
        }
        // The wild tint: clamped at both ends, not wrapped.
        CByteStreamPtr const pWild =
            pColorants->GetEntry("Wild")->GetValueObject()->GetAt(3)->GetDecodedStream();
        std::vector<unsigned char> const wild = vorlex_test::ReadAllBytes(pWild.get());
        // A table of another size was already recorded by the loop above, so it is passed over
        // here. Indices 0 to 2 are the colour at tint 0, and 765 to 767 (255 * 3 onwards) the
        // colour at tint 1. The values in the comments are what the function returns before
        // clamping; wrapping would turn 2 or -1 into some other byte.
        if (wild.size() == 768) {
            EXPECT_EQ(wild[0], 0);     // -0.5
            EXPECT_EQ(wild[2], 255);   // 2
            EXPECT_EQ(wild[765], 255); // 1.5
            EXPECT_EQ(wild[766], 0);   // -1
            EXPECT_EQ(wild[767], 128); // 0.5
        }
        // NaN as 0, values beyond 1 as 255.
        CByteStreamPtr const pNaN = pColorants->GetEntry("NaN")->GetValueObject()->GetAt(3)->GetDecodedStream();
        std::vector<unsigned char> const nan = vorlex_test::ReadAllBytes(pNaN.get());
        if (nan.size() == 1024) {
            // Entry 4 * 200 is the first component at input 200 / 255, about 0.78, where the
            // function yields NaN; the next byte is the second component of the same colour. The
            // last check reads that second component at input 0.
            EXPECT_EQ(nan[4 * 200], 0);
            EXPECT_EQ(nan[4 * 200 + 1], 255);
            EXPECT_EQ(nan[0 + 1], 0);
        } else {
            failures += "NaN: size " + std::to_string(nan.size()) + "\n";
        }
    };
    std::string const out = Convert(converter, Fixture("spot.pdf"), ePDFA2b, "spot-2b.pdf");
    ASSERT_FALSE(out.empty()) << handler.m_printed;
    EXPECT_EQ(failures, "");
    // Spot1 keeps its Separation; process names and None get none; the Latin-1 name is
    // renamed and then unified with the Separation of the same UTF-8 name.
    std::vector<std::string> sorted = keys;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, (std::vector<std::string>{"Caf\xc3\xa9", "NaN", "Spot1", "Spot2", "Spot3", "Wild"}));
    // The expected name is UTF-8, where the accented letter takes the two bytes C3 A9. The two
    // spellings become the same key through the renaming, so unifying them has to come after it.
    EXPECT_EQ(Count(converter.m_handed, "Renamed colorant to valid UTF-8 name 'Caf\xc3\xa9'."), 1) << handler.m_printed;
    EXPECT_EQ(Count(converter.m_handed, "Unified multiple incompatible colorants 'Caf\xc3\xa9'."), 1)
        << handler.m_printed;
    EXPECT_EQ(QpdfCheck(out), "");
}

// ---------------------------------------------------------------------------
// Default colour spaces

namespace {

CObjectPtr NameOf(char const* sz)
{
    return CObjectPtr(new CNameObject(sz));
}

CObjectPtr ArrayOf(std::initializer_list<CObjectPtr> items)
{
    CObjectPtr const p(new CArrayObject());
    for (CObjectPtr const& i : items)
        p->Add(i);
    return p;
}

// The keys of out/ColorSpace, sorted and joined.
std::string DefaultKeys(CObjectPtr const& pOut)
{
    // Resources that received no default space give an empty string. That is how "nothing was
    // added" appears in the results, as in "lab: ".
    CObjectPtr pSpaces = pOut->GetEntry("ColorSpace");
    std::vector<std::string> keys;
    for (int i = pSpaces->GetBegin(); i != pSpaces->GetEnd(); i = pSpaces->GetNext(i))
        keys.push_back(pSpaces->GetKey(i));
    std::sort(keys.begin(), keys.end());
    std::string s;
    for (auto const& k : keys)
        s += (s.empty() ? "" : " ") + k;
    return s;
}

} // namespace

// The search for device spaces is called directly on hand-made spaces, without page content. Each
// call leaves a line of its label and the default keys it produced, and the whole list is compared
// at the end, so a new case needs its line at the same place there.
TEST(PdfaColour, DefaultColorSpacesForDeviceSpacesInside)
{
    REQUIRE_PEERS();
    CCaptureHandler handler;
    CProbeConverter converter(&handler);
    std::vector<std::string> results;
    converter.m_before = [&](CProbeConverter& conv) {
        CObjectPtr const pIn(new CDictionaryObject());
        auto check = [&](std::string const& label, CObjectPtr const& pInput, CObjectPtr const& cs) {
            // Each case gets new output resources, because keys left by an earlier case would be
            // reported as found by this one. They are returned for the checks that look at the
            // entry itself.
            CObjectPtr const pOut(new CDictionaryObject());
            conv.OnCopyDefaultCS(pInput, pOut, cs);
            results.push_back(label + ": " + DefaultKeys(pOut));
            return pOut;
        };
        // DeviceRGB: the substitute, once; a second selection changes nothing.
        CObjectPtr const pOut = check("rgb", pIn, NameOf("DeviceRGB"));
        CObjectPtr const pDefault = pOut->GetEntry("ColorSpace")->GetEntry("DefaultRGB");
        CObjectPtr const pRGB(RUV::ObjectCast<CObject*>(conv.m_aDeviceSubstitutes[1]));
        // The object numbers match, so DefaultRGB refers to the shared substitute in slot 1 and is
        // no second copy of it. The ColorSpace dictionary around it is a direct object of the
        // resources.
        EXPECT_EQ(pDefault->GetObjNumber(), pRGB->GetObjNumber());
        EXPECT_FALSE(pOut->GetEntry("ColorSpace")->IsReference());
        conv.OnCopyDefaultCS(pIn, pOut, NameOf("DeviceRGB"));
        EXPECT_EQ(pOut->GetEntry("ColorSpace")->GetSize(), 1);
        // The copy handed in place of the space: the substitute counts as its family.
        CObjectPtr const pCopy(RUV::ObjectCast<CObject*>(conv.m_aDeviceSubstitutes[1]));
        check("copy", pIn, pCopy);
        // Nested spaces.
        CObjectPtr const pTint(new CDictionaryObject());
        check("indexed", pIn, ArrayOf({NameOf("Indexed"), NameOf("DeviceGray"), CObjectPtr(new CIntegerObject(1)),
                                       CObjectPtr(new CStringObject(CString("ab")))}));
        check("pattern", pIn, ArrayOf({NameOf("Pattern"), NameOf("DeviceRGB")}));
        CObjectPtr const pColorants(new CDictionaryObject());
        // The DeviceN's alternate is gray while the Separation describing its colorant has RGB as
        // alternate. Both defaults in the result show that the search goes into the attributes'
        // Colorants and does not stop at the alternate.
        pColorants->AddEntry("Spot", ArrayOf({NameOf("Separation"), NameOf("Spot"), NameOf("DeviceRGB"), pTint}));
        CObjectPtr const pAttributes(new CDictionaryObject());
        pAttributes->AddEntry("Colorants", pColorants);
        check("devicen", pIn, ArrayOf({NameOf("DeviceN"), ArrayOf({NameOf("Spot")}), NameOf("DeviceGray"), pTint,
                                       pAttributes}));
        // Lab is not a device space, and CS0 is a name but none of the device families, so neither
        // adds a default.
        check("lab", pIn, ArrayOf({NameOf("Lab"), CObjectPtr(new CDictionaryObject())}));
        check("other name", pIn, NameOf("CS0"));
        // The input's own default is copied, not the substitute.
        CObjectPtr const pOwn(new CDictionaryObject());
        CObjectPtr const pOwnSpaces(new CDictionaryObject());
        pOwnSpaces->AddEntry("DefaultGray", ArrayOf({NameOf("CalGray"), CObjectPtr(new CDictionaryObject())}));
        pOwn->AddEntry("ColorSpace", pOwnSpaces);
        CObjectPtr const pOwnOut = check("own", pOwn, NameOf("DeviceGray"));
        CObjectPtr const pOwnCopy = pOwnOut->GetEntry("ColorSpace")->GetEntry("DefaultGray");
        EXPECT_TRUE(pOwnCopy->IsArray() && pOwnCopy->GetAt(0)->NameIs("CalGray"));
        // Separation over DeviceCMYK: the CMYK substitute is the name (a CMYK intent is
        // made for it), so nothing is added.
        check("cmyk", pIn, ArrayOf({NameOf("Separation"), NameOf("S"), NameOf("DeviceCMYK"), pTint}));
        // The call changes more than the resources: looking up the CMYK substitute has given the
        // converter a CMYK output intent. Whatever is called after this point in the run works
        // with that intent in place.
        EXPECT_EQ(conv.m_iOutputIntentType, 2);
        // A null space is accepted and adds nothing.
        check("missing", pIn, CObjectPtr());
    };
    std::string const out = Convert(converter, Fixture("gray.pdf"), ePDFA2b, "defaults.pdf");
    ASSERT_FALSE(out.empty()) << handler.m_printed;
    EXPECT_EQ(results, (std::vector<std::string>{"rgb: DefaultRGB", "copy: DefaultRGB", "indexed: DefaultGray",
                                                 "pattern: DefaultRGB", "devicen: DefaultGray DefaultRGB", "lab: ",
                                                 "other name: ", "own: DefaultGray", "cmyk: ", "missing: "}));
}

// An Indexed space whose base refers back to itself, two Separations naming each other and
// a long chain of nested spaces end: each array is entered once, and the depth is bounded.
TEST(PdfaColour, DefaultColorSpaceSearchEndsOnLoops)
{
    REQUIRE_PEERS();
    CCaptureHandler handler;
    CProbeConverter converter(&handler);
    std::vector<std::string> results;
    converter.m_before = [&](CProbeConverter& conv) {
        CFile* const pFile = conv.GetInputFile();
        CObjectPtr const pIn(new CDictionaryObject());
        auto run = [&](std::string const& label, CObjectPtr const& cs) {
            CObjectPtr const pOut(new CDictionaryObject());
            conv.OnCopyDefaultCS(pIn, pOut, cs);
            results.push_back(label + ": " + DefaultKeys(pOut));
        };
        // The object is created before its value because the array has to contain the object
        // itself. The Separation pair below is built the same way, with both objects created
        // first.
        CObjectPtr const pSelf = pFile->CreateObject(0, 0, eObjStmCategoryNone);
        pSelf->SetValueObject(ArrayOf({NameOf("Indexed"), pSelf, CObjectPtr(new CIntegerObject(0)),
                                       CObjectPtr(new CStringObject(CString("a")))}));
        run("self", pSelf);
        CObjectPtr const pA = pFile->CreateObject(0, 0, eObjStmCategoryNone);
        CObjectPtr const pB = pFile->CreateObject(0, 0, eObjStmCategoryNone);
        CObjectPtr const pTint(new CDictionaryObject());
        pA->SetValueObject(ArrayOf({NameOf("Separation"), NameOf("A"), pB, pTint}));
        pB->SetValueObject(ArrayOf({NameOf("Separation"), NameOf("B"), pA, pTint}));
        run("pair", pA);
        // DeviceRGB 20 levels down is found; 100 levels down is past the bound.
        for (int nLevels : {20, 100}) {
            // The chain grows from the inside out: each round wraps the previous space in one more
            // Pattern array. After 20 rounds the name lies under 20 arrays. The two lengths
            // bracket the depth bound without fixing its exact value.
            CObjectPtr pChain = NameOf("DeviceRGB");
            for (int i = 0; i < nLevels; ++i)
                pChain = ArrayOf({NameOf("Pattern"), pChain});
            run("chain " + std::to_string(nLevels), pChain);
        }
        // A DeviceN whose Colorants name DeviceN spaces that name it again: each array once.
        CObjectPtr const pD = pFile->CreateObject(0, 0, eObjStmCategoryNone);
        CObjectPtr const pColorants(new CDictionaryObject());
        // 64 colorants and the alternate all lead back to the same DeviceN. If arrays were entered
        // repeatedly, each level would multiply the work by 65, already 4225 visits after two
        // levels, so a depth bound alone would not end this in useful time.
        for (int i = 0; i < 64; ++i)
            pColorants->AddEntry(("C" + std::to_string(i)).c_str(), pD);
        CObjectPtr const pAttributes(new CDictionaryObject());
        pAttributes->AddEntry("Colorants", pColorants);
        pD->SetValueObject(ArrayOf({NameOf("DeviceN"), ArrayOf({NameOf("C0")}), pD, pTint, pAttributes}));
        run("fan", pD);
        // A DeviceN of 300 colorants: the search stops after its array bound; selecting it
        // again for the same resources searches nothing.
        CObjectPtr const pWide(new CDictionaryObject());
        CObjectPtr const pWideNames(new CArrayObject());
        // Each colorant brings two arrays, its Separation and the Indexed space inside, so 300 of
        // them hold 600 arrays to enter. The expected DefaultGray comes from the DeviceN's own
        // alternate; the DeviceCMYK inside the colorants adds no key.
        for (int i = 0; i < 300; ++i) {
            std::string const name = "W" + std::to_string(i);
            pWideNames->Add(NameOf(name.c_str()));
            pWide->AddEntry(name.c_str(), ArrayOf({NameOf("Separation"), NameOf(name.c_str()),
                                                   ArrayOf({NameOf("Indexed"), NameOf("DeviceCMYK")}), pTint}));
        }
        CObjectPtr const pWideAttributes(new CDictionaryObject());
        pWideAttributes->AddEntry("Colorants", pWide);
        CObjectPtr const pWideSpace =
            ArrayOf({NameOf("DeviceN"), pWideNames, NameOf("DeviceGray"), pTint, pWideAttributes});
        CObjectPtr const pWideOut(new CDictionaryObject());
        // The same three objects are passed each time, like content that keeps selecting one space
        // under the same resources. No time is measured: if each selection searched the arrays
        // anew, it would show in the duration of the test.
        for (int i = 0; i < 10000; ++i)
            conv.OnCopyDefaultCS(pIn, pWideOut, pWideSpace);
        results.push_back("wide: " + DefaultKeys(pWideOut));
        // These objects contain themselves or each other. Replacing their values with a plain
        // number takes the cycles apart before the conversion goes on with the input file they
        // were created in.
        for (CObjectPtr const& p : {pSelf, pA, pB, pD})
            p->SetValueObject(CObjectPtr(new CIntegerObject(0)));
    };
    std::string const out = Convert(converter, Fixture("gray.pdf"), ePDFA2b, "loops.pdf");
    ASSERT_FALSE(out.empty()) << handler.m_printed;
    EXPECT_EQ(results, (std::vector<std::string>{"self: ", "pair: ", "chain 20: DefaultRGB", "chain 100: ", "fan: ",
                                                 "wide: DefaultGray"}));
}

// Every fixture converted to each target, with and without input intents: the validator
// finds nothing of colour spaces and output intents.
TEST(PdfaColour, ValidatorFindsNoColourProblems)
{
    REQUIRE_PEERS();
    for (char const* szFixture : {"rgb.pdf", "gray.pdf", "cmyk.pdf", "spot.pdf", "oi_v4.pdf", "oi_two.pdf",
                                  "oi_pdfx.pdf", "oi_lab.pdf", "oi_cmyk.pdf"})
        for (TPDFCompliance target : {ePDFA1b, ePDFA2b, ePDFA3b}) {
            SCOPED_TRACE(std::string(szFixture) + " " + std::to_string(target));
            CCaptureHandler handler;
            CTestConverter converter(&handler);
            std::string const out =
                Convert(converter, Fixture(szFixture), target, "v-" + std::to_string(target) + "-" + szFixture);
            ASSERT_FALSE(out.empty()) << handler.m_printed;
            EXPECT_EQ(QpdfCheck(out), "");
            // spot.pdf alone is judged without the whole colour category, by the listed codes and
            // the other findings.
            EXPECT_EQ(ColourFindings(out, target, std::string(szFixture) != "spot.pdf"), "");
            // At most one profile stream per family.
            std::istringstream rows(ProfileStreams(out));
            std::string row;
            std::vector<std::string> families;
            while (std::getline(rows, row))
                if (!row.empty())
                    families.push_back(row.substr(0, row.find(' ')));
            // The family is the component count before the blank. Rows "3 -" and "3 /DeviceRGB"
            // would give two families but one unique value, which fails: the intent's profile
            // already covers RGB, so no second stream is due. Sorting comes first because
            // std::unique removes just neighbouring duplicates.
            std::vector<std::string> unique = families;
            std::sort(unique.begin(), unique.end());
            unique.erase(std::unique(unique.begin(), unique.end()), unique.end());
            EXPECT_EQ(unique.size(), families.size()) << ProfileStreams(out);
        }
}

// An ICCBased space whose profile names the space itself as its Alternate: the loop is
// no alternate, so the profile's copy loses it; the colour stays the profile's.
TEST(PdfaColour, SelfAlternateOfAnIccProfileGoes)
{
    REQUIRE_PEERS();
    for (TPDFCompliance target : {ePDFA1b, ePDFA2b, ePDFA3b}) {
        SCOPED_TRACE(std::to_string(target));
        CCaptureHandler handler;
        CTestConverter converter(&handler);
        std::string const out =
            Convert(converter, Fixture("icc_self.pdf"), target, "icc-self-" + std::to_string(target) + ".pdf");
        ASSERT_FALSE(out.empty()) << handler.m_printed;
        EXPECT_EQ(QpdfCheck(out), "");
        // pikepdf: the space is still ICC-based over a profile of three components, which
        // has no Alternate now.
        EXPECT_EQ(Py("cs = p.pages[0].Resources.ColorSpace.CS0\n"
                     "print(cs[0], cs[1].N, '/Alternate' in cs[1])",
                     out),
                  "/ICCBased 3 False\n");
        pdfaconv::CWholeSetup check(vorlex_test::ReadFile(out));
        check.Run(target);
        EXPECT_TRUE(check.m_validator.IsConforming()) << check.m_validator.Dump();
        if (vorlex_test::HaveTool("pdftoppm")) {
            // 40 dB is a root-mean-square error of about 2.5 steps of 255. The profile itself is
            // kept, so the limit is tighter than for the calibrated substitutes.
            EXPECT_GE(RenderPsnr(Fixture("icc_self.pdf"), out), 40.0);
        }
    }
}

// A DeviceN of nine colorants under PDF/A-1 (which allows eight): the content paints in
// its alternate with each colour through the tint transform, also on the stroke side and
// across q/Q; an Indexed space over it gets the alternate as its base and the lookup
// through the tint transform. PDF/A-2 keeps the space.
TEST(PdfaColour, WideDeviceNPaintsInItsAlternateForPdfA1)
{
    REQUIRE_PEERS();
    for (TPDFCompliance target : {ePDFA1b, ePDFA2b}) {
        bool const b1 = target == ePDFA1b;
        SCOPED_TRACE(b1 ? "PDF/A-1b" : "PDF/A-2b");
        CCaptureHandler handler;
        CTestConverter converter(&handler);
        std::string const out =
            Convert(converter, Fixture("devicen9.pdf"), target, b1 ? "devicen9-1b.pdf" : "devicen9-2b.pdf");
        ASSERT_FALSE(out.empty()) << handler.m_printed;
        EXPECT_EQ(QpdfCheck(out), "");
        // pikepdf: the decoded content, one operator a line, and the colour spaces left.
        std::string const content = Py("import re\n"
                                       "pg = p.pages[0]\n"
                                       "print(' '.join(pg.Contents.read_bytes().decode('latin-1').split()))\n"
                                       "cs = pg.Resources.get('/ColorSpace', {})\n"
                                       "print(sorted((str(k), str(cs[k][0]) if isinstance(cs[k], pikepdf.Array) else "
                                       "str(cs[k])) for k in cs.keys()))",
                                       out);
        if (b1) {
            // Line breaks were folded into blanks, so one string covers the whole sequence. The
            // nine-number fill "1 0 0 0 0 0 0 0 0 scn" that PDF/A-2 keeps is "1 0 0 0 k" here; k
            // and K set space and colour at once, so no cs remains for it. The RGB stroke between
            // q and Q is left alone, and after Q the black line needs no new operator, since the
            // restored state already holds the converted colour.
            EXPECT_NE(content.find("1 0 0 0 k 10 10 80 80 re f q 0 0.5 0 0 k 110 10 80 80 re f Q 0 0 0.6 0 k 210 10 "
                                   "80 80 re f 0 0 0 1 K 8 w 20 120 m 280 120 l S q /DevRGBCS CS 0 0 1 SCN 30 140 m "
                                   "270 140 l S Q 30 160 m 270 160 l S /I0 cs 1 scn 10 200 80 80 re f"),
                      std::string::npos)
                << content;
            // The text also contains the list of remaining colour spaces, so this excludes the
            // DeviceN from the page's resources as well as from its content.
            EXPECT_EQ(content.find("DeviceN"), std::string::npos) << content;
            // Entry 0 is no colorant at all, entry 1 the ninth colorant alone: black.
            EXPECT_EQ(Py("i = p.pages[0].Resources.ColorSpace.I0\n"
                         "print(i[1], int(i[2]), bytes(i[3]).hex())",
                         out),
                      "/DeviceCMYK 1 00000000000000ff\n");
        } else {
            EXPECT_NE(content.find("/N0 cs 1 0 0 0 0 0 0 0 0 scn"), std::string::npos) << content;
        }
        pdfaconv::CWholeSetup check(vorlex_test::ReadFile(out));
        check.Run(target);
        EXPECT_TRUE(check.m_validator.IsConforming()) << check.m_validator.Dump();
        if (vorlex_test::HaveTool("pdftoppm")) {
            EXPECT_GE(RenderPsnr(Fixture("devicen9.pdf"), out), 40.0);
        }
    }
}

namespace {

// The samples of the output's images against the input's run through the fixture's tint
// (C, M, Y, K the clipped sums of colorants 0-2, 3-5, 6-7 and 8): one line per image
// "name space depth has-Decode within-one" (within one step of 255 on every sample).
std::string WideImageSamples(std::string const& out, std::string const& in, std::string const& names)
{
    // p is the output and q the input. The names are pasted into a Python tuple, so a single name
    // would need a trailing comma. Rows are padded to whole bytes: three pixels of nine 4-bit
    // samples are 108 bits in 14 bytes, and the first sample sits 108 bits up in the row's number.
    // Decode is applied before the tint, so a pair [1 0] inverts its channel. One step of
    // difference is allowed for rounding; output data of the wrong length gives -1 and prints
    // False.
    return Py("q = pikepdf.open(sys.argv[2])\n"
              "def tint(s):\n"
              "    c = [s[0] + s[1] + s[2], s[3] + s[4] + s[5], s[6] + s[7], s[8]]\n"
              "    return [min(max(v, 0), 1) for v in c]\n"
              "for name in (" +
                  names +
                  "):\n"
              "    src = q.pages[0].Resources.XObject[name]\n"
              "    dst = p.pages[0].Resources.XObject[name]\n"
              "    bits = int(src.BitsPerComponent)\n"
              "    raw = src.read_bytes()\n"
              "    mx = (1 << bits) - 1\n"
              "    dec = [float(x) for x in src.get('/Decode', [0, 1] * 9)]\n"
              "    w, h = int(src.Width), int(src.Height)\n"
              "    stride = (w * 9 * bits + 7) // 8\n"
              "    vals = []\n"
              "    for y in range(h):\n"
              "        row = int.from_bytes(raw[y * stride:(y + 1) * stride], 'big')\n"
              "        for i in range(w * 9):\n"
              "            vals.append((row >> (stride * 8 - (i + 1) * bits)) & mx)\n"
              "    exp = []\n"
              "    for px in range(w * h):\n"
              "        s = [dec[2 * c] + (dec[2 * c + 1] - dec[2 * c]) * vals[px * 9 + c] / mx for c in range(9)]\n"
              "        exp += [round(v * 255) for v in tint(s)]\n"
              "    got = dst.read_bytes()\n"
              "    worst = max(abs(a - b) for a, b in zip(exp, got)) if len(got) == len(exp) else -1\n"
              "    print(name, dst.ColorSpace, int(dst.BitsPerComponent), '/Decode' in dst, 0 <= worst <= 1)\n",
              out, in);
}

} // namespace

// Images in a DeviceN of nine colorants under PDF/A-1: 8 bits with a Decode array (one
// pair turned round) and 16 bits become 8-bit samples of the alternate through the tint
// transform, also where a form and a tiling pattern draw them; an Indexed image over the
// DeviceN keeps its samples with the lookup converted. PDF/A-2 keeps the space.
TEST(PdfaColour, WideDeviceNImagesConvertThroughTheTint)
{
    REQUIRE_PEERS();
    std::string const in = Fixture("devicen9_images.pdf");
    for (TPDFCompliance target : {ePDFA1b, ePDFA2b}) {
        bool const b1 = target == ePDFA1b;
        SCOPED_TRACE(b1 ? "PDF/A-1b" : "PDF/A-2b");
        CCaptureHandler handler;
        CTestConverter converter(&handler);
        std::string const out = Convert(converter, in, target, b1 ? "devicen9-im-1b.pdf" : "devicen9-im-2b.pdf");
        ASSERT_FALSE(out.empty()) << handler.m_printed;
        EXPECT_EQ(QpdfCheck(out), "");
        EXPECT_EQ(ColourFindings(out, target, true), "");
        pdfawalk::CWalkSetup check(vorlex_test::ReadFile(out));
        check.Run(target);
        EXPECT_TRUE(check.m_validator.IsConforming()) << check.m_validator.Dump();
        std::string const list = RunCommand("pdfimages -list " + ShellQuote(out) + " 2>&1");
        if (b1) {
            EXPECT_EQ(WideImageSamples(out, in, "'/Im8', '/Im16'"),
                      "/Im8 /DeviceCMYK 8 False True\n/Im16 /DeviceCMYK 8 False True\n");
            // The highest index is 4, so the lookup holds five CMYK colours of four bytes, 40 hex
            // digits, beginning 00000000 and ff000000. The second line shows that the form refers
            // to the same object as the page: a shared image is converted once and not duplicated.
            EXPECT_EQ(Py("x = p.pages[0].Resources.XObject\n"
                         "i = x.ImI.ColorSpace\n"
                         "print(i[0], i[1], int(i[2]), bytes(i[3]).hex(), int(x.ImI.BitsPerComponent))\n"
                         "print(x.Fm.Resources.XObject.Im.objgen == x.Im8.objgen)\n",
                         out),
                      "/Indexed /DeviceCMYK 4 00000000ff00000000c800000000783c000000ff 8\nTrue\n");
            // Page images: the two converted ones (the first again in the form), the Indexed.
            EXPECT_EQ(list.find("devn"), std::string::npos) << list;
            // The blanks follow the columns of pdfimages: colour, components, bits per component.
            // An Indexed image is listed with one component, its index.
            EXPECT_NE(list.find(" cmyk    4   8 "), std::string::npos) << list;
            EXPECT_NE(list.find(" index   1   8 "), std::string::npos) << list;
        } else {
            EXPECT_NE(list.find(" devn    9  16 "), std::string::npos) << list;
            EXPECT_EQ(Py("print(p.pages[0].Resources.XObject.Im8.ColorSpace[0])\n", out), "/DeviceN\n");
        }
        if (vorlex_test::HaveTool("pdftoppm")) {
            EXPECT_GE(RenderPsnr(in, out), 35.0);
        }
    }
}

// Shadings in a DeviceN of nine colorants under PDF/A-1: axial (drawn by sh and as a
// pattern) and function-based shadings take the alternate with a sampled function of their
// function through the tint transform; a free-form mesh without function gets the colours
// of its vertices converted, its coordinates kept exactly. PDF/A-2 keeps the space.
TEST(PdfaColour, WideDeviceNShadingsPaintInTheAlternate)
{
    REQUIRE_PEERS();
    std::string const in = Fixture("devicen9_shadings.pdf");
    for (TPDFCompliance target : {ePDFA1b, ePDFA2b}) {
        bool const b1 = target == ePDFA1b;
        SCOPED_TRACE(b1 ? "PDF/A-1b" : "PDF/A-2b");
        CCaptureHandler handler;
        CTestConverter converter(&handler);
        std::string const out = Convert(converter, in, target, b1 ? "devicen9-sh-1b.pdf" : "devicen9-sh-2b.pdf");
        ASSERT_FALSE(out.empty()) << handler.m_printed;
        EXPECT_EQ(QpdfCheck(out), "");
        EXPECT_EQ(ColourFindings(out, target, true), "");
        pdfawalk::CWalkSetup check(vorlex_test::ReadFile(out));
        check.Run(target);
        EXPECT_TRUE(check.m_validator.IsConforming()) << check.m_validator.Dump();
        // A mesh vertex takes 14 bytes in the input (flag, two 16-bit coordinates, nine colour
        // bytes) and 13 in the output (flag, two 32-bit coordinates, four colour bytes), hence the
        // two strides. Widening multiplies a coordinate by 65537, which is (2^32 - 1) / (2^16 -
        // 1); under the same Decode range the point then stays exactly where it was, and any other
        // factor would shift it.
        std::string const facts =
            Py("sh = p.pages[0].Resources.Shading\n"
               "def fn(f):\n"
               "    return '%d %s %d' % (int(f.FunctionType), [int(x) for x in f.get('/Size', [])],\n"
               "                         len(f.get('/Range', [])))\n"
               "def cs(c):\n"
               "    return str(c[0]) if isinstance(c, pikepdf.Array) else str(c)\n"
               "print(cs(sh.Ax.ColorSpace), fn(sh.Ax.Function), cs(sh.Fn.ColorSpace), fn(sh.Fn.Function))\n"
               "print(p.pages[0].Resources.Pattern.P1.Shading.objgen == sh.Ax.objgen)\n"
               "m = sh.Mesh\n"
               "print(cs(m.ColorSpace), int(m.BitsPerFlag), int(m.BitsPerCoordinate), int(m.BitsPerComponent),\n"
               "      [float(x) for x in m.Decode])\n"
               "src = pikepdf.open(sys.argv[2])\n"
               "q = src.pages[0].Resources.Shading.Mesh.read_bytes()\n"
               "d = m.read_bytes()\n"
               "rows = []\n"
               "for i in range(len(d) // 13):\n"
               "    r = d[13 * i:13 * i + 13]\n"
               "    s = q[14 * i:14 * i + 14]\n"
               "    same = all(int.from_bytes(r[1 + 4 * j:5 + 4 * j], 'big') ==\n"
               "               int.from_bytes(s[1 + 2 * j:3 + 2 * j], 'big') * 65537 for j in range(2))\n"
               "    rows.append('%d %s %s' % (r[0], same, r[9:13].hex()))\n"
               "print(len(d), ' '.join(rows))\n"
               "c = sh.Coons\n"
               "d = c.read_bytes()\n"
               "print(int(c.BitsPerComponent), int(c.BitsPerCoordinate), len(d), d[0], d[97:].hex())\n",
               out, in);
        if (b1) {
            // Size 256 with a Range of 8 numbers is a function with four outputs; the
            // function-based shading has two inputs and so a grid of 256 by 256. The mesh has 4
            // vertices of 13 bytes, 52 in all. The Coons patch has 1 flag byte, 12 points of 8
            // bytes and 4 corner colours of 4 bytes, 113 in all, so its colours start at byte 97.
            EXPECT_EQ(facts, "/DeviceCMYK 0 [256] 8 /DeviceCMYK 0 [256, 256] 8\nTrue\n"
                             "/DeviceCMYK 8 32 8 [0.0, 300.0, 0.0, 300.0, 0.0, 1.0, 0.0, 1.0, 0.0, 1.0, 0.0, 1.0]\n"
                             "52 0 True c8000000 0 True 00b40000 0 True 0000c800 1 True 000000ff\n"
                             "8 32 113 0 ff00000000aa0000000000ff0000aa00\n");
        } else {
            // The function and mesh details are not compared for PDF/A-2; it is enough that the
            // first space printed is still the DeviceN. The unchanged data is checked directly
            // below.
            EXPECT_EQ(facts.rfind("/DeviceN", 0), 0u) << facts;
            // The mesh data is copied as it is.
            EXPECT_EQ(Py("q = pikepdf.open(sys.argv[2])\n"
                         "for k in ('/Mesh', '/Coons'):\n"
                         "    a = p.pages[0].Resources.Shading[k]\n"
                         "    b = q.pages[0].Resources.Shading[k]\n"
                         "    print(isinstance(a, pikepdf.Stream) and a.read_bytes() == b.read_bytes())\n",
                         out, in),
                      "True\nTrue\n");
        }
        if (vorlex_test::HaveTool("pdftoppm")) {
            EXPECT_GE(RenderPsnr(in, out), 35.0);
        }
    }
}

// Edge cases of the same conversion for PDF/A-1: 1-bit and 4-bit images whose rows end
// inside a byte, a radial shading over an array of nine functions, a lattice mesh and a
// free-form mesh without data (written without data, in the alternate).
TEST(PdfaColour, WideDeviceNEdgeCases)
{
    REQUIRE_PEERS();
    std::string const in = Fixture("devicen9_edges.pdf");
    CCaptureHandler handler;
    CTestConverter converter(&handler);
    std::string const out = Convert(converter, in, ePDFA1b, "devicen9-edges-1b.pdf");
    ASSERT_FALSE(out.empty()) << handler.m_printed;
    EXPECT_EQ(QpdfCheck(out), "");
    pdfawalk::CWalkSetup check(vorlex_test::ReadFile(out));
    check.Run(ePDFA1b);
    EXPECT_TRUE(check.m_validator.IsConforming()) << check.m_validator.Dump();
    // A pixel of nine samples takes 9 bits at depth 1 and 36 bits at depth 4, so pixels cross byte
    // borders and a row need not end on one. Reading on without skipping the padding would shift
    // all the rows that follow.
    EXPECT_EQ(WideImageSamples(out, in, "'/Im4', '/Im1'"),
              "/Im4 /DeviceCMYK 8 False True\n/Im1 /DeviceCMYK 8 False True\n");
    // The nine functions of the radial shading become one function that yields all four
    // components. A lattice mesh has no flags, so a vertex is 8 coordinate bytes and 4 colour
    // bytes: four of them make 48, and each colour starts at offset 8. The mesh without data stays
    // a stream of length 0 but still takes the new space.
    EXPECT_EQ(Py("sh = p.pages[0].Resources.Shading\n"
                 "r = sh.Rad\n"
                 "print(r.ColorSpace, int(r.Function.FunctionType), [int(x) for x in r.Function.Size])\n"
                 "l = sh.Lat\n"
                 "d = l.read_bytes()\n"
                 "print(l.ColorSpace, '/BitsPerFlag' in l, int(l.BitsPerCoordinate), len(d),\n"
                 "      ' '.join(d[12 * i + 8:12 * i + 12].hex() for i in range(4)))\n"
                 "e = sh.Empty\n"
                 "print(e.ColorSpace, len(e.read_bytes()))\n",
                 out),
              "/DeviceCMYK 0 [256]\n"
              "/DeviceCMYK False 32 48 ff000000 00ff0000 0000ff00 000000ff\n"
              "/DeviceCMYK 0\n");
    if (vorlex_test::HaveTool("pdftoppm")) {
        EXPECT_GE(RenderPsnr(in, out), 35.0);
    }
}
