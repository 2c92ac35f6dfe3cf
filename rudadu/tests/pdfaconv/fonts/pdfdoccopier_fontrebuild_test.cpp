// The width repair of copied fonts: widths made anew from the program to embed and
// widths moved to re-encoded codes. Tables over a program of known widths; a real
// TrueType program (DejaVu Sans) whose written widths equal fontTools' advance widths.
#include <rudadu/pdfacopy/pdfdoccopier.h>

#include "pdfaconv/fonts/pdfconvfonts_encoding_testutil.h"
#include "pdfa/pdfvalidator_walk_testutil.h"
#include "vorlex_test_tools.h"

#include <rudadu/pdfa/pdfvalidator.h>

#include <rudadu/font/pdffont.h>
#include <rudadu/fontprog/pdffontprogram.h>

#include <duzuru/core/ruvstream.h>
#include <duzuru/system/ruvfilestream.h>
#include <duzuru/system/ruverrorhandlers.h>

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace PDF;
using vorlex_test::RunCommand;
using vorlex_test::ShellQuote;

namespace {

// Checks how the converter rebuilds copied fonts, first on small tables and then on whole PDF
// files. The width tests fill a font record and a program or font of known widths, call one repair
// method and compare the resulting dictionary as text. The later tests convert generated PDFs and
// compare text, word positions, rendering and validation findings of input and output, or drive
// the converter through open, validate, create and bind before repairing single fonts. Tests that
// need outside tools skip themselves when those are absent. The fixture folder is made once and
// shared between tests.
class CWidthConverter : public CConverter {
public:
    explicit CWidthConverter(RUV::CAPIErrorHandler* pHandler) : CConverter(pHandler) {}
    void GetXmpMmHistoryDetails(RUV::CBasicString<unsigned short>&) override {}
};

// A program of the given glyph widths.
class CWidthProgram : public CFontProgram {
public:
    explicit CWidthProgram(std::vector<double> widths) : m_widths(std::move(widths)) {}
    // Hands out a bare pointer into the vector with no length, so a caller must check a glyph
    // index against OnGetGlyphCount first. The cases with glyph 9 of 4 and glyph 7 of 3 depend on
    // that check.
    double const* OnGetWidths() override { return m_widths.data(); }
    int OnGetGlyphCount() const override { return static_cast<int>(m_widths.size()); }

private:
    std::vector<double> m_widths;
};

// A simple font of the given 256 widths.
class CWidthFont : public CFont {
public:
    // One slot for each one-byte code, all zero, so a case sets just the codes it is about. Zero
    // also has a meaning in the re-encoding test: such a code has no width to move.
    CWidthFont() { m_widths.assign(256, 0.0); }
    IToUnicode* GetToUnicode() override { return nullptr; }
    CToUnicode* CreateToUnicode() override { return nullptr; }
    double OnGetSpaceWidth() override { return 0; }
    double const* GetWidths() override { return m_widths.data(); }
    char const* _GetBaseFont() override { return "WidthFont"; }
    std::vector<double> m_widths;
};

// A record of n codes with a code-to-glyph map (0xFFFF for none) and used marks.
struct SRecord {
    // Points into the two vectors below instead of owning its tables. A copied record would still
    // point at the vectors of the first one, so a record is built in place for each case and
    // passed by address.
    CFontRef ref;
    std::vector<std::uint16_t> map;
    std::vector<unsigned char> used;
    SRecord(int n, bool bMap, bool bUsed)
    {
        // The count is set even when neither table is made; a null map or null marks is itself one
        // of the inputs under test.
        ref.m_nCount = n;
        if (bMap) {
            // Every code starts without a glyph, so a case lists just its mapped codes. The vector
            // must not grow after this, or the pointer taken from data() would dangle.
            map.assign(static_cast<std::size_t>(n), 0xFFFF);
            ref.m_pGIDMap = map.data();
        }
        if (bUsed) {
            used.assign(static_cast<std::size_t>(n), 0);
            ref.m_pUsed = used.data();
        }
    }
    // Members are destroyed in reverse order, so both vectors are gone before ref is. Clearing the
    // pointers here keeps CFontRef's own destruction from meeting memory that belongs to the
    // vectors.
    ~SRecord()
    {
        ref.m_pGIDMap = nullptr;
        ref.m_pUsed = nullptr;
    }
};

// Turns an object into compact text so that a whole width table fits one expected string. Integers
// print plain and reals get a trailing r, so 600 and 600r differ and a change of number type is
// noticed. Arrays recurse: a run of two widths from CID 1 reads [1 [500 500]].
std::string Show(CObjectPtr const& p)
{
    // An absent entry has to be caught before the type queries below dereference it; it then shows
    // as none, which differs from an empty array, shown as [].
    if (!RUV::IsObjectAddress(p.get()))
        return "none";
    std::ostringstream s;
    if (p->IsInteger())
        s << p->GetIntegerValue();
    else if (p->IsReal())
        s << p->GetRealValue() << "r";
    else if (p->IsArray()) {
        s << "[";
        for (int i = 0; i < p->GetSize(); ++i)
            s << (i ? " " : "") << Show(p->GetAt(i));
        s << "]";
    } else
        s << "type:" << p->GetType();
    return s.str();
}

// Joins the three entries that must agree with each other: the array holds LastChar - FirstChar +
// 1 widths. For example, 65 67 [500 0 600] has three widths for codes 65 to 67.
std::string ShowWidths(CObjectPtr const& pFont)
{
    return Show(pFont->GetEntry("FirstChar")) + " " + Show(pFont->GetEntry("LastChar")) + " " +
           Show(pFont->GetEntry("Widths"));
}

} // namespace

// The last argument false selects the simple-font form: FirstChar, LastChar and Widths go to the
// font dictionary and MissingWidth to the descriptor. The range runs from the first to the last
// code that has a glyph, and codes between them without one get 0.
TEST(PdfaWidthRepair, SimpleFontWidthsFromTheProgram)
{
    RUV::CAPIErrorHandler handler;
    CWidthConverter converter(&handler);
    // Glyph 0 250 wide, glyph 1 499.5 (written 500), glyph 2 600, glyph 3 700.
    CWidthProgram program({250, 499.5, 600, 700});

    struct SCase {
        char const* szName;
        std::vector<std::pair<int, int>> codes; // code -> glyph
        char const* szExpected;
    };
    // Two edge cases still give a one-entry array. With no glyph at all the range falls to 255
    // 255. A code whose glyph lies past the program, 70 to glyph 9 of 4, keeps its place in the
    // range but gets width 0, not the 250 of glyph 0.
    std::vector<SCase> const cases = {
        {"codes 65 to 67, 66 without glyph", {{65, 1}, {67, 2}}, "65 67 [500 0 600]"},
        {"code 0 has a glyph", {{0, 3}, {2, 2}}, "0 2 [700 0 600]"},
        {"code 255 has a glyph", {{200, 1}, {255, 2}}, "200 255 [" /* filled below */},
        {"no glyph at all", {}, "255 255 [0]"},
        {"a glyph past the program", {{70, 9}}, "70 70 [0]"},
        {"code 254 only", {{254, 2}}, "254 254 [600]"},
    };
    for (SCase const& c : cases) {
        SCOPED_TRACE(c.szName);
        SRecord record(256, true, false);
        for (auto const& [code, glyph] : c.codes)
            record.map[static_cast<std::size_t>(code)] = static_cast<std::uint16_t>(glyph);
        CObjectPtr const pFont(new CDictionaryObject());
        CObjectPtr const pDescriptor(new CDictionaryObject());
        converter.SetWidthsFromProgram(pFont, CObjectPtr(), pDescriptor, &record.ref, &program, false);
        std::string expected = c.szExpected;
        // This one is too long to spell out: 500 for code 200, 54 zeros for 201 to 254 and 600 for
        // 255, which makes the 56 widths of 255 - 200 + 1.
        if (expected == "200 255 [") {
            expected += "500";
            for (int i = 201; i < 255; ++i)
                expected += " 0";
            expected += " 600]";
        }
        EXPECT_EQ(ShowWidths(pFont), expected);
        // Glyph 0's width is expected in every case, even the one where no code is mapped, so it
        // does not depend on the map.
        EXPECT_EQ(Show(pDescriptor->GetEntry("MissingWidth")), "250");
    }

    // Without a map the copy keeps its widths; an empty descriptor is skipped.
    SRecord bare(256, false, false);
    CObjectPtr const pFont(new CDictionaryObject());
    converter.SetWidthsFromProgram(pFont, CObjectPtr(), CObjectPtr(), &bare.ref, &program, false);
    EXPECT_EQ(ShowWidths(pFont), "none none none");
}

// With the last argument true the widths go to the descendant font instead: DW holds the default
// and W lists runs of consecutive CIDs whose width differs from it. A CID at the default width is
// left out and ends the current run.
TEST(PdfaWidthRepair, CIDFontRunsAgainstTheDefaultWidth)
{
    RUV::CAPIErrorHandler handler;
    CWidthConverter converter(&handler);

    struct SCase {
        char const* szName;
        std::vector<double> glyphs;
        int nInputDW;  // 0: no DW entry
        int nCount;
        bool bMap;
        // One list serves two tables. With a map, the second number is the CID's glyph; with used
        // marks, the CID is marked. In the used case there is no map, so the zeros after 0, 1 and
        // 3 have no effect.
        std::vector<std::pair<int, int>> cids; // cid -> glyph (with a map), used marks
        bool bUsed;
        char const* szDW;
        char const* szW;
    };
    // Traced for the mapped case: CID 0 is 1000 wide, the default, and drops out; 1 and 2 give the
    // run [300 400]; 3 has no glyph and closes it; 4 starts a new run with 300; 5 points to glyph
    // 7 of 3, so it takes glyph 0's 1000 and drops out too.
    std::vector<SCase> const cases = {
        // Glyph 0 1000 wide, no DW: none written, runs against 1000.
        {"no DW, glyph 0 at 1000", {1000, 500, 500, 1000, 600}, 0, 5, false, {}, false, "none", "[1 [500 500] 4 [600]]"},
        {"DW 0 counts as none", {1000, 500}, 0, 2, false, {}, false, "none", "[1 [500]]"},
        // Glyph 0 600 wide: DW 600 written.
        {"glyph 0 at 600", {600, 600, 700}, 0, 3, false, {}, false, "600", "[2 [700]]"},
        {"input DW kept", {1000, 500}, 500, 2, false, {}, false, "500", "[0 [1000]]"},
        // Without a map the limit is the glyph count.
        {"limit is the glyph count", {1000, 400}, 0, 10, false, {}, false, "none", "[1 [400]]"},
        // With a map: 0xFFFF closes a run, glyphs past the program count as glyph 0.
        {"mapped", {1000, 300, 400}, 0, 6, true, {{0, 0}, {1, 1}, {2, 2}, {4, 1}, {5, 7}}, false, "none",
         "[1 [300 400] 4 [300]]"},
        // Used marks: an unused CID closes a run, CID 0 always counts.
        {"used", {300, 300, 300, 300}, 1000, 4, false, {{0, 0}, {1, 0}, {3, 0}}, true, "1000", "[0 [300 300] 3 [300]]"},
        {"only CID 0 used, default width", {1000, 500}, 0, 2, false, {}, true, "none", "none"},
        {"only CID 0 used, other width", {700, 500}, 1000, 2, false, {}, true, "1000", "[0 [700]]"},
    };
    for (SCase const& c : cases) {
        SCOPED_TRACE(c.szName);
        CWidthProgram program(c.glyphs);
        SRecord record(c.nCount, c.bMap, c.bUsed);
        for (auto const& [cid, glyph] : c.cids) {
            if (c.bMap)
                record.map[static_cast<std::size_t>(cid)] = static_cast<std::uint16_t>(glyph);
            if (c.bUsed)
                record.used[static_cast<std::size_t>(cid)] = 1;
        }
        CObjectPtr const pDescendant(new CDictionaryObject());
        if (c.nInputDW)
            pDescendant->AddEntry("DW", CObjectPtr(new CIntegerObject(c.nInputDW)));
        // An empty W is present beforehand so that the expected none means something: when no CID
        // differs from the default, the entry has to be removed. If it were merely left alone,
        // Show would give [].
        pDescendant->AddEntry("W", CObjectPtr(new CArrayObject()));
        converter.SetWidthsFromProgram(CObjectPtr(new CDictionaryObject()), pDescendant, CObjectPtr(), &record.ref,
                                       &program, true);
        EXPECT_EQ(Show(pDescendant->GetEntry("DW")), c.szDW);
        EXPECT_EQ(Show(pDescendant->GetEntry("W")), c.szW);
    }
}

// The re-encoding table is indexed by the old code and holds the new one, or -1 for a dropped
// code. Each nonzero width moves to its new code, FirstChar and LastChar shrink to the codes that
// received one, and gaps are filled with zero. The widths come from the font's own table of
// doubles, hence the r in the expected text.
TEST(PdfaWidthRepair, ReencodedWidthsMoveToTheNewCodes)
{
    RUV::CAPIErrorHandler handler;
    CWidthConverter converter(&handler);

    struct SCase {
        char const* szName;
        std::vector<std::pair<int, int>> moves; // code -> new code
        std::vector<std::pair<int, double>> widths;
        char const* szExpected;
    };
    // In the second case 66 and 67 move to 3 and 5, so the range is 3 to 5 and the untouched code
    // 4 gets 0r. In the first, 66 has width 0, so its new code 2 does not extend the range past 1.
    std::vector<SCase> const cases = {
        // Zero widths are not moved.
        {"65, 66 to 1, 2", {{65, 1}, {66, 2}}, {{65, 600}, {66, 0}}, "1 1 [600r]"},
        {"dropped codes", {{65, -1}, {66, 3}, {67, 5}}, {{65, 600}, {66, 700}, {67, 800}}, "3 5 [700r 0r 800r]"},
        {"nothing to move", {{65, -1}}, {{65, 600}}, "10 20 [1]"},
        // A new code past 255 (code 0 moved to the code count) has no slot: left out,
        // logged once.
        {"past the table", {{0, 256}, {1, 300}, {65, 66}}, {{0, 500}, {1, 400}, {65, 600}}, "66 66 [600r]"},
    };
    for (SCase const& c : cases) {
        SCOPED_TRACE(c.szName);
        CWidthFont font;
        for (auto const& [code, width] : c.widths)
            font.m_widths[static_cast<std::size_t>(code)] = width;
        CFontRef ref;
        ref.m_nCount = 256;
        ref.m_bReencode = true;
        // The table comes from malloc, not from new[], and is handed over to ref; the test does
        // not free it.
        ref.m_pReencoding = static_cast<std::int32_t*>(std::malloc(256 * sizeof(std::int32_t)));
        // malloc leaves the memory undefined, so every code is first marked as dropped. A code
        // missing from the case's moves therefore has no new place.
        for (int i = 0; i < 256; ++i)
            ref.m_pReencoding[i] = -1;
        for (auto const& [code, to] : c.moves)
            ref.m_pReencoding[code] = to;
        CObjectPtr const pFont(new CDictionaryObject());
        // Old values that no move could produce. They must be replaced whenever a width moves, and
        // survive as 10 20 [1] when nothing does.
        pFont->AddEntry("FirstChar", CObjectPtr(new CIntegerObject(10)));
        pFont->AddEntry("LastChar", CObjectPtr(new CIntegerObject(20)));
        CObjectPtr const pOld(new CArrayObject());
        pOld->Add(CObjectPtr(new CIntegerObject(1)));
        pFont->AddEntry("Widths", pOld);
        converter.SetReencodedWidths(pFont, &font, &ref);
        EXPECT_EQ(ShowWidths(pFont), c.szExpected);
    }

    // Without a Widths array, or without the mark, nothing changes.
    CWidthFont font;
    // The calloc'd table sends each code to 0 and code 65 has a width, so there is something to
    // move in both calls below. Just the missing array stops the first and just the cleared flag
    // the second.
    font.m_widths[65] = 600;
    CFontRef ref;
    ref.m_nCount = 256;
    ref.m_bReencode = true;
    ref.m_pReencoding = static_cast<std::int32_t*>(std::calloc(256, sizeof(std::int32_t)));
    CObjectPtr const pFont(new CDictionaryObject());
    converter.SetReencodedWidths(pFont, &font, &ref);
    EXPECT_EQ(ShowWidths(pFont), "none none none");
    ref.m_bReencode = false;
    pFont->AddEntry("Widths", CObjectPtr(new CArrayObject()));
    converter.SetReencodedWidths(pFont, &font, &ref);
    EXPECT_EQ(ShowWidths(pFont), "none none []");
}

// Compares the repair with an independent reader of the same font file: fontTools supplies the
// code-to-glyph map and the advances, and the converter must derive the same widths from the
// program it loads itself.
TEST(PdfaWidthRepair, TrueTypeWidthsEqualFontToolsAdvances)
{
    std::string const fontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    // The import check prints 1 only if both the interpreter and the module are there, so one
    // comparison covers either being absent. An empty read means the font is not installed.
    if (RunCommand("/usr/bin/python3 -c 'import fontTools; print(1)' 2>/dev/null") != "1\n" ||
        vorlex_test::ReadFile(fontPath).empty())
        GTEST_SKIP() << "needs /usr/bin/python3 with fontTools and fonts-dejavu-core";
    // fontTools: code, glyph index and advance in 1/1000 em (rounded half up) of the
    // printable ASCII codes.
    std::string const script =
        "import math,sys\n"
        "from fontTools.ttLib import TTFont\n"
        "f=TTFont(sys.argv[1]); m=f.getBestCmap(); u=f['head'].unitsPerEm\n"
        "for c in range(32,127):\n"
        "  n=m.get(c)\n"
        "  if n: print(c, f.getGlyphID(n), int(math.floor(f['hmtx'][n][0]*1000.0/u+0.5)))\n"
        "print('g0', int(math.floor(f['hmtx'][f.getGlyphName(0)][0]*1000.0/u+0.5)))\n";
    std::string const scriptPath = vorlex_test::ScratchPath("advances.py");
    vorlex_test::WriteFile(scriptPath, script);
    std::string const out = RunCommand("/usr/bin/python3 " + ShellQuote(scriptPath) + " " + ShellQuote(fontPath));
    std::istringstream lines(out);
    std::vector<std::pair<int, int>> codes;
    std::vector<int> advances;
    std::string word;
    int nGlyph0 = -1;
    // Each line holds a code, a glyph index and an advance, except the last, which is g0 and one
    // advance. The first word is therefore read as text and turned into a number only once it is
    // known not to be g0.
    while (lines >> word) {
        if (word == "g0") {
            lines >> nGlyph0;
            break;
        }
        int g = 0, w = 0;
        lines >> g >> w;
        codes.emplace_back(std::stoi(word), g);
        advances.push_back(w);
    }
    // Codes 32 to 126 are 95. The script leaves out a code the font lacks, and the comparison
    // below takes advances[i] to belong to code 32 + i, so a gap has to stop the test here.
    ASSERT_EQ(codes.size(), 95u) << out;

    RUV::CObjectPtr<RUV::CFileStream> const pIn(new RUV::CFileStream(fontPath.c_str(), RUV::CFileStream::eRead));
    // The stream is declared before the program, so it is destroyed after it and stays available
    // for as long as the program may read from it.
    std::unique_ptr<CFontProgram> const pProgram(CFontProgram::Create(pIn.get(), nullptr, true));
    ASSERT_NE(pProgram, nullptr);
    SRecord record(256, true, false);
    for (auto const& [code, glyph] : codes)
        record.map[static_cast<std::size_t>(code)] = static_cast<std::uint16_t>(glyph);
    RUV::CAPIErrorHandler handler;
    CWidthConverter converter(&handler);
    CObjectPtr const pFont(new CDictionaryObject());
    CObjectPtr const pDescriptor(new CDictionaryObject());
    converter.SetWidthsFromProgram(pFont, CObjectPtr(), pDescriptor, &record.ref, pProgram.get(), false);
    EXPECT_EQ(pFont->GetEntry("FirstChar")->GetIntegerValue(), 32);
    EXPECT_EQ(pFont->GetEntry("LastChar")->GetIntegerValue(), 126);
    CObjectPtr const pWidths = pFont->GetEntry("Widths");
    ASSERT_EQ(pWidths->GetSize(), 95);
    // Both sides must round the same way, to whole thousandths with halves going up. An advance of
    // 651 at 2048 units per em, for instance, is 317.87 and becomes 318.
    for (int i = 0; i < 95; ++i)
        EXPECT_EQ(pWidths->GetAt(i)->GetIntegerValue(), advances[static_cast<std::size_t>(i)]) << "code " << 32 + i;
    EXPECT_EQ(pDescriptor->GetEntry("MissingWidth")->GetIntegerValue(), nGlyph0);
}

// ---------------------------------------------------------------------------
// Whole conversions against the peers

namespace {

std::string const& RebuildFixtures()
{
    // The static local runs the script once per test process, on first use, and later callers get
    // the same folder. An empty string means the fixtures could not be made, which callers test
    // before building a path from it.
    static std::string const dir = pdfaconv::RunFixtureScript("pdfdoccopier_fontrebuild_fixtures.py", "pdfa-font-copy");
    return dir;
}

// Converts the file to the target into a scratch file; its path, empty on failure.
std::string ConvertFile(std::string const& input, TPDFCompliance target, std::string const& outName,
                        std::string& log)
{
    return pdfaconv::ConvertLogged(input, target, vorlex_test::ScratchPath(outName), log);
}

// pdffonts' rows as their embedded column ("yes" or "no") after the name.
std::vector<std::string> FontRows(std::string const& path)
{
    return pdfapeer::PdffontsEmbedded(path);
}

// PSNR in dB of two binary PGM files of one size (99 when equal), -1 otherwise.
double PgmPsnr(std::string const& pathA, std::string const& pathB)
{
    return pdfapeer::PnmPsnr(vorlex_test::ReadFile(pathA), vorlex_test::ReadFile(pathB));
}

} // namespace

// Runs each input through each target and checks that the output is valid and that nothing visible
// has moved. pdffonts and pdftotext are required; mutool and pdftoppm only add checks where they
// are installed.
TEST(PdfaFontCopy, ConvertedFontsEmbeddedWithTheInputText)
{
    if (RebuildFixtures().empty() || !vorlex_test::HaveTool("pdffonts") || !vorlex_test::HaveTool("pdftotext"))
        GTEST_SKIP() << "needs /usr/bin/python3 with reportlab, pdffonts and pdftotext";
    for (char const* szName : {"standard", "truetype"}) {
        for (TPDFCompliance target : {ePDFA1b, ePDFA2b, ePDFA2u}) {
            SCOPED_TRACE(std::string(szName) + " " + std::to_string(static_cast<int>(target)));
            std::string const input = RebuildFixtures() + "/" + szName + ".pdf";
            std::string log;
            std::string const out =
                ConvertFile(input, target, std::string(szName) + "-" + std::to_string(target) + ".pdf", log);
            // An ASSERT leaves the whole test, so the remaining inputs and targets do not run.
            // That is wanted here, as everything below reads the output file.
            ASSERT_FALSE(out.empty()) << log;
            std::string const fonts = RunCommand("pdffonts " + ShellQuote(out) + " 2>&1");
            std::vector<std::string> const rows = FontRows(out);
            EXPECT_EQ(rows.size(), FontRows(input).size()) << fonts;
            // A row ends in a space and yes or no, so its last four characters equal " yes" only
            // for an embedded font. The row count compared above ensures that no font was dropped
            // or split.
            for (std::string const& row : rows)
                EXPECT_EQ(row.substr(row.size() - 4), " yes") << fonts;
            EXPECT_EQ(RunCommand("pdftotext " + ShellQuote(out) + " - 2>&1"),
                      RunCommand("pdftotext " + ShellQuote(input) + " - 2>&1"));
            if (vorlex_test::HaveTool("mutool")) {
                EXPECT_EQ(RunCommand("mutool draw -q -F txt -o - " + ShellQuote(out) + " 2>&1"),
                          RunCommand("mutool draw -q -F txt -o - " + ShellQuote(input) + " 2>&1"));
            }
            if (vorlex_test::HaveTool("pdftoppm")) {
                // With -singlefile, pdftoppm adds the extension to the given prefix without a page
                // number, which is why the files are read back as -in.pgm and -out.pgm.
                RunCommand("pdftoppm -r 150 -gray -singlefile " + ShellQuote(input) + " " + ShellQuote(out + "-in"));
                RunCommand("pdftoppm -r 150 -gray -singlefile " + ShellQuote(out) + " " + ShellQuote(out + "-out"));
                // An embedded program renders as poppler renders it; a non-embedded
                // standard font becomes an installed substitute (Liberation) that poppler
                // does not take itself (Nimbus): the same metrics, other glyph shapes.
                double const dPsnr = PgmPsnr(out + "-in.pgm", out + "-out.pgm");
                EXPECT_GE(dPsnr, std::string(szName) == "truetype" ? 35.0 : 20.0);
            }
            // Every word where it was: the widths are the input's.
            {
                auto const boxes = pdfapeer::WordBoxes;
                std::vector<std::string> const before = boxes(input);
                EXPECT_FALSE(before.empty());
                // The boxes are compared exactly, not within a tolerance. A wrong width would
                // shift the words that follow it on a line, even where the extracted text stays
                // equal.
                EXPECT_EQ(boxes(out), before);

            }
            int status = 0;
            // qpdf returns a nonzero status for warnings as well as for errors, so a file it could
            // only read with a warning fails here too.
            std::string const check = RunCommand("qpdf --check " + ShellQuote(out) + " 2>&1", &status);
            EXPECT_EQ(status, 0) << check;
            // The output is validated anew against the same target. The first expectation singles
            // out the font findings so that a font fault is reported as one; the second excludes
            // nothing and so covers those as well.
            pdfaconv::CWholeSetup validation(vorlex_test::ReadFile(out));
            validation.Run(target);
            // No font finding: embedding, cmap, widths, Unicode, CIDSet and CharSet,
            // required keys and values, CMaps.
            EXPECT_EQ(validation.m_validator.Findings({0x00418704u, 0x03418527u, 0x03418531u, 0x00418623u,
                                                       0x00418624u, 0x03418618u, 0x03418619u, 0x0341861Au, 0x0342861Au,
                                                       0x80410604u, 0x80410607u, 0x80410609u, 0x80410703u,
                                                       0x80410705u, 0x83410531u}),
                      std::vector<std::string>{})
                << validation.m_validator.Dump() << fonts << log;
            // Nor any other: the whole output conforms.
            EXPECT_EQ(validation.m_validator.FindingsBut({}), std::vector<std::string>{})
                << validation.m_validator.Dump();
        }
    }
}

// Compares the whole CMap program text, so any change to its layout shows. The CMap maps each
// one-byte code to the CID of the same number.
TEST(PdfaFontCopy, OneByteCMapOfTheType0Form)
{
    pdfaconv::CConv conv("");
    std::string const head = "%!PS-Adobe-3.0 Resource-CMap\n"
                             "%%DocumentNeededResources: ProcSet (CIDInit)\n"
                             "%%IncludeResource: ProcSet (CIDInit)\n";
    std::string const tail = "endcmap\n"
                             "CMapName currentdict /CMap defineresource pop\n"
                             "end\n"
                             "end\n"
                             "%%EndResource\n"
                             "%%EOF\n";
    // The name is passed twice because it is escaped differently in the two places: text stands
    // inside PostScript strings, psName is a name token with its slash. szLast is the highest code
    // in hex, the count less one: 256 codes end at FF, 95 at 5E.
    auto expected = [&](std::string const& text, std::string const& psName, char const* szLast) {
        return head + "%%BeginResource: CMap (" + text + ")\n" + "%%Title: (" + text + " Adobe " + text + " 0)\n" +
               "%%Version: 1\n%%EndComments\n/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
               "/CIDSystemInfo 3 dict dup begin\n  /Registry (Adobe) def\n  /Ordering (" +
               text + ") def\n  /Supplement 0 def\nend def\n/CMapName " + psName +
               " def\n/CMapVersion 1 def\n/CMapType 0 def\n/UIDOffset 0 def\n/XUID [ 1 10 25343] def\n"
               "/WMode 0 def\n1 begincodespacerange\n  <00> <" +
               szLast + ">\nendcodespacerange\n1 begincidrange\n  <00> <" + szLast + "> 0\nendcidrange\n" + tail;
    };
    CObjectPtr const pCMap = conv.converter.CreateOneByteCMap("Helvetica", 256);
    ASSERT_TRUE(RUV::IsObjectAddress(pCMap.get()));
    EXPECT_EQ(pdfaconv::DecodedText(pCMap), expected("Helvetica", "/Helvetica", "FF"));
    EXPECT_TRUE(pCMap->GetEntry("Type")->NameIs("CMap"));
    EXPECT_TRUE(pCMap->GetEntry("CMapName")->NameIs("Helvetica"));
    EXPECT_TRUE(pCMap->GetEntry("Filter")->NameIs("FlateDecode"));
    EXPECT_EQ(std::string(reinterpret_cast<char const*>(
                              pCMap->GetEntry("CIDSystemInfo")->GetEntry("Ordering")->GetStringValue().GetData()),
                          9),
              "Helvetica");

    // A name with parentheses and a backslash stays inside its PostScript strings; the
    // CMapName writes delimiters as #xx (a backslash is a regular character there).
    CObjectPtr const pHostile = conv.converter.CreateOneByteCMap("Bad) def (x\\y", 95);
    ASSERT_TRUE(RUV::IsObjectAddress(pHostile.get()));
    // Inside strings each parenthesis and the backslash get a backslash in front. In the name, the
    // closing parenthesis becomes #29, the space #20 and the opening parenthesis #28, while the
    // backslash stays single.
    EXPECT_EQ(pdfaconv::DecodedText(pHostile), expected("Bad\\) def \\(x\\\\y", "/Bad#29#20def#20#28x\\y", "5E"));

    // More codes than one byte holds: no CMap.
    EXPECT_FALSE(RUV::IsObjectAddress(conv.converter.CreateOneByteCMap("Helvetica", 257).get()));
}

namespace {

// Makes the Bind step callable from the test, which runs the stages of a conversion by hand and
// stops before any page is copied.
class CRenameConverter : public pdfaconv::CFontTestConverter {
public:
    using CFontTestConverter::CFontTestConverter;
    bool BindNow() { return Bind(); }
};

} // namespace

// Repairs single fonts under an empty descriptor record, so no program is available, and checks
// the names, subtypes and flags of the copies. It then turns a simple font into a Type 0 font
// under the same condition.
TEST(PdfaFontCopy, NonEmbeddedNamesAndTheType0FormWithoutProgram)
{
    if (RunCommand("/usr/bin/python3 -c 'import pikepdf, fontTools; print(1)' 2>/dev/null") != "1\n")
        GTEST_SKIP() << "needs /usr/bin/python3 with pikepdf and fontTools";
    std::string const folder = vorlex_test::NewScratchFolder("pdfa-font-rename");
    RunCommand("/usr/bin/python3 " + ShellQuote(vorlex_test::SourceDir() + "/pdfdoccopier_fonts_fixtures.py") + " " +
               ShellQuote(folder));
    std::string const path = folder + "/fonts.pdf";
    pdfaconv::CCaptureHandler handler;
    CRenameConverter converter(&handler);
    // The order from here on matters: the target is set before opening, the input is validated,
    // the output document is created, and only then is the converter bound and asked for font
    // records.
    converter.SetCompliance(ePDFA2b);
    RUV::CObjectPtr<RUV::CFileStream> const pIn(new RUV::CFileStream(path.c_str(), RUV::CFileStream::eRead));
    std::unique_ptr<CValidator> const pValidator(converter.DoOpen(pIn.get(), CTextString()));
    ASSERT_NE(pValidator, nullptr);
    converter.DoValidate(pValidator.get());
    RUV::CObjectPtr<RUV::CMemoryStream> const pOut(new RUV::CMemoryStream());
    converter.GetOutputDocument()->Create(CByteStreamPtr(pOut.get()), CTextString(), CTextString(), -1, 128, nullptr,
                                          nullptr, CString(), true);
    ASSERT_TRUE(converter.BindNow());
    CObjectPtr const pFonts = converter.GetInputDocument()->GetPage(1)->GetEntry("Resources")->GetEntry("Font");

    struct SCase {
        char const* szKey;
        char const* szBaseFont;
        char const* szSubtype;
        char const* szFontName;
        int nFlags;
    };
    // F1: a symbolic TrueType font, Flags 4 becomes 32; F2: an Identity-H Type 0 font
    // named after the standard font nearest to DejaVu Sans (Helvetica: Arial).
    std::vector<SCase> const cases = {
        {"F1", "DejaVuSans", "TrueType", "DejaVuSans", 32},
        {"F2", "Arial-Identity-H", "Type0", "Arial", 32},
    };
    CFontDescRef descRef;
    for (SCase const& c : cases) {
        SCOPED_TRACE(c.szKey);
        CObjectPtr const pDict = pFonts->GetEntry(c.szKey);
        CFont* const pFont = CFont::Create(converter.GetInputDocument(), pDict);
        ASSERT_NE(pFont, nullptr);
        CFontRef* const pRef = converter.CreateFontRef(pFont);
        ASSERT_NE(pRef, nullptr);
        // Sets the mark by hand so that the renaming path runs whatever CreateFontRef decided for
        // this font.
        pRef->m_bRename = true;
        // The record belongs to the converter, which goes on using it, while descRef is local to
        // this test. The old pointer is put back straight after the call, before an ASSERT could
        // leave with the record pointing at a dead object.
        CFontDescRef* const pSaved = pRef->m_pDescRef;
        pRef->m_pDescRef = &descRef;
        CObjectPtr const pCopy = converter.RepairFontCopy(pDict, pFont, pRef, &descRef);
        pRef->m_pDescRef = pSaved;
        ASSERT_TRUE(RUV::IsObjectAddress(pCopy.get()));
        EXPECT_STREQ(pCopy->GetEntry("BaseFont")->GetName(), c.szBaseFont);
        EXPECT_STREQ(pCopy->GetEntry("Subtype")->GetName(), c.szSubtype);
        CObjectPtr pDescriptor = pCopy->GetEntry("FontDescriptor");
        // In a Type 0 font the descriptor hangs on the descendant, so pDescriptor is replaced for
        // the shared checks below. The parent's BaseFont is the descendant's name with the CMap
        // name appended, Arial-Identity-H over Arial.
        if (std::string(c.szKey) == "F2") {
            CObjectPtr const pDescendant = pCopy->GetEntry("DescendantFonts")->GetAt(0);
            EXPECT_STREQ(pDescendant->GetEntry("BaseFont")->GetName(), "Arial");
            EXPECT_STREQ(pDescendant->GetEntry("Subtype")->GetName(), "CIDFontType2");
            // The map leads from CIDs to glyphs of an embedded program; with no program in the
            // copy it would refer to nothing.
            EXPECT_FALSE(RUV::IsObjectAddress(pDescendant->GetEntry("CIDToGIDMap").get()));
            CObjectPtr const pInfo = pDescendant->GetEntry("CIDSystemInfo");
            EXPECT_EQ(std::string(reinterpret_cast<char const*>(pInfo->GetEntry("Registry")->GetStringValue().GetData()),
                                  5),
                      "Adobe");
            EXPECT_EQ(pInfo->GetEntry("Ordering")->GetStringValue().GetLength(), 8);
            EXPECT_EQ(pInfo->GetEntry("Supplement")->GetIntegerValue(), 0);
            pDescriptor = pDescendant->GetEntry("FontDescriptor");
        }
        EXPECT_STREQ(pDescriptor->GetEntry("FontName")->GetName(), c.szFontName);
        EXPECT_EQ(pDescriptor->GetEntry("Flags")->GetIntegerValue(), c.nFlags);
    }

    // F3 (Helvetica, not embedded) as a Type 0 font without a program: a CIDFontType2
    // font over the input's descriptor, DW 600 and runs of the used codes' own widths.
    {
        CObjectPtr const pDict = pFonts->GetEntry("F3");
        CFont* const pFont = CFont::Create(converter.GetInputDocument(), pDict);
        ASSERT_NE(pFont, nullptr);
        CFontRef* const pRef = converter.CreateFontRef(pFont);
        ASSERT_TRUE(pRef && pRef->m_pUsed && pRef->m_nCount == 256);
        // The used marks are narrowed to four codes for one call and restored right after it,
        // ahead of the next ASSERT, because the record stays with the converter.
        std::vector<unsigned char> const saved(pRef->m_pUsed, pRef->m_pUsed + 256);
        std::fill(pRef->m_pUsed, pRef->m_pUsed + 256, 0);
        for (int c : {72, 101, 108, 111})
            pRef->m_pUsed[c] = 1;
        CFontDescRef type0Ref;
        CObjectPtr const pType0 = converter.ConvertFontToType0(pDict, pFont, pRef, &type0Ref);
        std::copy(saved.begin(), saved.end(), pRef->m_pUsed);
        ASSERT_TRUE(RUV::IsObjectAddress(pType0.get()));
        EXPECT_STREQ(pType0->GetEntry("Subtype")->GetName(), "Type0");
        EXPECT_STREQ(pType0->GetEntry("BaseFont")->GetName(), "Helvetica");
        CObjectPtr const pCMap = pType0->GetEntry("Encoding");
        EXPECT_TRUE(pCMap->GetEntry("CMapName")->NameIs("Helvetica"));
        // The code space reaches FF although the highest used code is 111: it follows the record's
        // count of 256, not the marks.
        EXPECT_NE(pdfaconv::DecodedText(pCMap).find("  <00> <FF>\nendcodespacerange"), std::string::npos);
        CObjectPtr const pDescendant = pType0->GetEntry("DescendantFonts")->GetAt(0);
        EXPECT_STREQ(pDescendant->GetEntry("Subtype")->GetName(), "CIDFontType2");
        EXPECT_EQ(pDescendant->GetEntry("DW")->GetIntegerValue(), 600);
        // None of the four codes is adjacent to another and none is 600 wide, so each forms a run
        // of its own. An unmarked code gets no entry and falls back to DW.
        EXPECT_EQ(Show(pDescendant->GetEntry("W")), "[72 [722] 101 [556] 108 [222] 111 [556]]");
        EXPECT_TRUE(RUV::IsObjectAddress(pType0->GetEntry("ToUnicode").get()));
    }
    converter.Close();
}

// Converts a PDF with Type 3 fonts and reads the result through the fixture script's second mode,
// which prints facts about the rebuilt font as key=value lines that are searched as text.
TEST(PdfaFontCopy, Type3FontsRebuiltWithRewrittenProcedures)
{
    if (RebuildFixtures().empty() ||
        RunCommand("/usr/bin/python3 -c 'import pikepdf; print(1)' 2>/dev/null") != "1\n")
        GTEST_SKIP() << "needs /usr/bin/python3 with reportlab and pikepdf";
    std::string const input = RebuildFixtures() + "/type3.pdf";
    for (TPDFCompliance target : {ePDFA1b, ePDFA2b}) {
        SCOPED_TRACE(static_cast<int>(target));
        std::string log;
        std::string const out = ConvertFile(input, target, "type3-" + std::to_string(target) + ".pdf", log);
        ASSERT_FALSE(out.empty()) << log;
        // Error output is merged into the facts, so if the script fails, its message appears in
        // the text of the failing expectations.
        std::string const facts =
            RunCommand("/usr/bin/python3 " + ShellQuote(vorlex_test::SourceDir() + "/pdfdoccopier_fontrebuild_fixtures.py") +
                       " --type3 " + ShellQuote(out) + " 2>&1");
        // Code 32 is used: the range starts there; 39 widths, the space drawn with the
        // new empty .notdef (width 0), A and C 600 wide from their d0, B 700 from its d1.
        EXPECT_NE(facts.find("FirstChar=32\nLastChar=70\n"), std::string::npos) << facts;
        // The leading 0 is code 32 and the loop adds 38 more for 33 to 70. Searching with the
        // closing line break makes a longer list fail as well.
        std::string widths = "Widths=0";
        for (int c = 33; c <= 70; ++c)
            widths += c == 65 || c == 67 ? ",600" : c == 66 ? ",700" : ",0";
        EXPECT_NE(facts.find(widths + "\n"), std::string::npos) << facts;
        EXPECT_NE(facts.find("CharProcs=/.notdef,/A,/B,/C,/space\n"), std::string::npos) << facts;
        EXPECT_NE(facts.find("notdef=b'0 0 d0\\n'"), std::string::npos) << facts;
        EXPECT_NE(facts.find("sharedDistinct=True"), std::string::npos) << facts;
        // The procedures' resources (the graphics state, the device colour substitute)
        // are the font's new Resources.
        std::size_t const nResources = facts.find("Resources=");
        // Has to be an ASSERT: with npos as its start, the substr call below would throw.
        ASSERT_NE(nResources, std::string::npos) << facts;
        // Cuts out just the Resources line, so an /ExtGState printed in another fact cannot
        // satisfy the check.
        EXPECT_NE(facts.substr(nResources, facts.find('\n', nResources) - nResources).find("/ExtGState"),
                  std::string::npos)
            << facts;
        // The text has no closing quote, so only the start of the procedure is fixed: the width
        // operator comes first, then the graphics state taken from the font's Resources.
        EXPECT_NE(facts.find("A=b'600 0 d0\\n/G1 gs"), std::string::npos) << facts;
        EXPECT_NE(facts.find("B=b'700 0 0 0 600 600 d1"), std::string::npos) << facts;
        int status = 0;
        std::string const check = RunCommand("qpdf --check " + ShellQuote(out) + " 2>&1", &status);
        EXPECT_EQ(status, 0) << check;
        if (vorlex_test::HaveTool("pdftoppm")) {
            RunCommand("pdftoppm -r 150 -gray -singlefile " + ShellQuote(input) + " " + ShellQuote(out + "-in"));
            RunCommand("pdftoppm -r 150 -gray -singlefile " + ShellQuote(out) + " " + ShellQuote(out + "-out"));
            EXPECT_GE(PgmPsnr(out + "-in.pgm", out + "-out.pgm"), 35.0);
        }
    }
}
