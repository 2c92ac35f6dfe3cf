// The document extractor against the peers: page labels against pdfminer, outline items
// against pikepdf, images against pdfimages -list, fonts against pdffonts, embedded files
// against pdfdetach -list; and what hostile files must not do (deep and looping outlines,
// label starts of two thousand million, resources that lead back to themselves).
#include <rudadu/extract/pdfextractor.h>

#include <rudadu/colour/pdfcolor.h>
#include <rudadu/document/pdfoutline.h>
#include <rudadu/font/pdffont.h>
#include <rudadu/syntax/pdffile.h>

#include <duzuru/system/ruvfilestream.h>

#include "vorlex_test_records.h"
#include "vorlex_test_tools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using vorlex_test::CLogCapture;
using vorlex_test::RunCommand;
using vorlex_test::ShellQuote;

namespace {

// Runs the Python generator once per process: the lambda initialises a static local, so later
// calls return the same folder. If the script fails, its merged output goes to stderr and the
// result is the empty string, which stands for "no fixtures" and is what the skip checks look for.
std::string const& Fixtures()
{
    static std::string const dir = [] {
        std::string const folder = vorlex_test::NewScratchFolder("extractor-fixtures");
        int status = 0;
        std::string const made = RunCommand(vorlex_test::Python() + " " +
                                                ShellQuote(vorlex_test::SourceDir() + "/pdfextractor_fixtures.py") +
                                                " " + ShellQuote(folder) + " 2>&1",
                                            &status);
        if (status != 0)
            std::fprintf(stderr, "fixtures not made: %s\n", made.c_str());
        return status == 0 ? folder : std::string();
    }();
    return dir;
}

// Call it only after the check for empty Fixtures(); with no folder the result would be "/" plus
// the name, a path in the file system root.
std::string Fixture(std::string const& name)
{
    return Fixtures() + "/" + name;
}

// GTEST_SKIP returns from the function it stands in, so the macro has to be used directly in a
// test body and before the first Fixture() call. In a helper it would leave only the helper. The
// do/while makes it one statement that takes a semicolon.
#define REQUIRE_FIXTURES()                                                                                           \
    do {                                                                                                             \
        if (Fixtures().empty())                                                                                      \
            GTEST_SKIP() << "needs /usr/bin/python3 with pikepdf and reportlab";                                    \
    } while (0)

// Asks the interpreter to import the module and takes the exit status as the answer, once per
// process. It is kept apart from the fixture check because the fixtures can be made without
// pdfminer.
bool HavePdfminer()
{
    static bool const bHave = [] {
        int status = 0;
        RunCommand(vorlex_test::Python() + " -c 'import pdfminer.pdfdocument' 2>/dev/null", &status);
        return status == 0;
    }();
    return bHave;
}

// A document opened from a fixture file.
struct SDocument {
    // Declared before the document, which takes its address: members are built in this order and
    // destroyed in reverse, so the handler is there for the document's whole life.
    vorlex_test::CRecordingHandler handler;
    PDF::CDocument document{&handler};
    // A constructor has no return value, so the result of Open is kept here. Tests assert it
    // before they use the document.
    bool bOpen = false;

    explicit SDocument(std::string const& path)
    {
        PDF::CByteStreamPtr const pStream(new RUV::CFileStream(path.c_str(), RUV::CFileStream::eRead));
        bOpen = document.Open(pStream.get(), PDF::CTextString(), false);
    }
};

// Writes the code to a script file, so that only the paths need shell quoting, and passes the
// document as sys.argv[1]. The script's stderr is merged into the returned text and its exit
// status is not looked at: a Python traceback comes back as output and shows up as a mismatch in
// the caller's comparison.
std::string Python(std::string const& code, std::string const& path)
{
    std::string const script = vorlex_test::NewScratchFolder("extractor-py") + "/q.py";
    vorlex_test::WriteFile(script, "import sys\n" + code + "\n");
    return RunCommand(vorlex_test::Python() + " " + ShellQuote(script) + " " + ShellQuote(path) + " 2>&1");
}

// Splits at newlines. A final newline adds no empty last element and empty text gives an empty
// vector, so the size is the number of lines printed; empty lines in between are kept.
std::vector<std::string> Lines(std::string const& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Page numbers count from 1, so element i holds the label of page i + 1. Each label is converted
// to its own string before the next one is asked for.
std::vector<std::string> Labels(PDF::CExtractor& extractor, int nPages)
{
    std::vector<std::string> labels;
    for (int i = 1; i <= nPages; ++i)
        labels.push_back(vorlex_test::Utf8(extractor.GetPageLabel(i)));
    return labels;
}

// "depth title" lines of our outline walk (depth from 0, as pikepdf's).
std::string OurOutline(PDF::CExtractor& extractor, int nMaxLevel, bool bOpenOnly, int nLimit = 100000)
{
    std::string lines;
    int n = 0;
    // The level belongs to the extractor's walk, not to the item, so it is read before the step to
    // the next item. It counts from 1 while the printed depth counts from 0, hence the
    // subtraction. nLimit ends the loop even if a circular outline kept yielding items.
    for (PDF::COutlineItem* pItem = extractor.GetFirstOutlineItem(); pItem && n < nLimit;
         pItem = extractor.GetNextOutlineItem(nMaxLevel, bOpenOnly), ++n)
        lines += std::to_string(extractor.GetCurrentOutlineLevel() - 1) + " " +
                 vorlex_test::Utf8(pItem->GetTitle().data()) + "\n";
    return lines;
}

// pikepdf's outline as "depth title" lines, down to the level (0: top only), only below
// open items when asked.
std::string PikeOutline(std::string const& path, int nMaxDepth, bool bOpenOnly)
{
    // The depth here counts from 0, so a maximum level of 2 for our walk corresponds to 1.
    // bOpenOnly is pasted in as a Python literal: "not False" makes the condition true for every
    // item, "not True" leaves the decision to is_closed. max_depth is given because pikepdf
    // otherwise reads an outline only to a small default depth.
    return Python("import pikepdf\n"
                  "pdf = pikepdf.open(sys.argv[1])\n"
                  "def walk(items, d):\n"
                  "    for it in items:\n"
                  "        print('%d %s' % (d, it.title))\n"
                  "        if d < " + std::to_string(nMaxDepth) + " and (not " + (bOpenOnly ? "True" : "False") +
                      " or not it.is_closed):\n"
                  "            walk(it.children, d + 1)\n"
                  "with pdf.open_outline(max_depth=2000) as o:\n"
                  "    walk(o.root, 0)\n",
                  path);
}

// pdfimages' colour names for our colour-space kinds.
std::string ColorName(PDF::CColorSpace* pSpace)
{
    // An image without a colour space gets "-", so the word takes its place in the line compared
    // with the column of pdfimages.
    if (!pSpace)
        return "-";
    // Calibrated and device spaces share a name, since the comparison is with a listing that does
    // not tell them apart: the pattern's image has a CalRGB space and is expected as "rgb".
    switch (static_cast<DOC::CColorSpace*>(pSpace)->GetType()) {
    case DOC::CColorSpace::eDeviceGray:
    case DOC::CColorSpace::eCalGray:
        return "gray";
    case DOC::CColorSpace::eDeviceRGB:
    case DOC::CColorSpace::eCalRGB:
        return "rgb";
    case DOC::CColorSpace::eDeviceCMYK:
        return "cmyk";
    case DOC::CColorSpace::eLab:
        return "lab";
    case DOC::CColorSpace::eICCBased:
        return "icc";
    case DOC::CColorSpace::eIndexed:
        return "index";
    case DOC::CColorSpace::eSeparation:
        return "sep";
    case DOC::CColorSpace::eDeviceN:
        return "devn";
    default:
        // A kind not named above yields a word that no expected line contains, so it fails the
        // comparison instead of passing as something else.
        return "?";
    }
}

// Object numbers of named entries, read with pikepdf ("expr" evaluated with pdf bound).
int PikeObjNumber(std::string const& path, std::string const& expr)
{
    // objgen is the pair of object and generation number. If the script fails, its output starts
    // with the traceback and atoi gives 0, which is not the number of an object in use, so the
    // comparison fails.
    std::string const out = Python("import pikepdf\npdf = pikepdf.open(sys.argv[1])\nprint((" + expr + ").objgen[0])\n",
                                   path);
    return std::atoi(out.c_str());
}

// -------------------------------------------------------------------------------------
// Page labels

TEST(DocumentExtractorLabels, EveryStyleWithPrefixesAndStartsAsPdfminerReadsThem)
{
    REQUIRE_FIXTURES();
    std::string const path = Fixture("labels.pdf");
    SDocument doc(path);
    ASSERT_TRUE(doc.bOpen);
    PDF::CExtractor extractor;
    extractor.OnSetDocument(&doc.document);
    std::vector<std::string> const ours = Labels(extractor, 15);
    // The values pin the number formats: XLVIII is 48 and XLIX is 49, MCMXCIV is 1994. Letters
    // repeat after 26: for 28, 27 mod 26 = 1 gives "b" and 27 / 26 + 1 = 2 gives two of them.
    // "Cover" has no number after it, and the Greek capital omega shows that a prefix outside
    // ASCII survives the conversion.
    EXPECT_EQ(ours, (std::vector<std::string>{"i", "ii", "iii", "iv", "A-1", "A-2", "XLVIII", "XLIX", "MCMXCIV", "z",
                                              "aa", "bb", "App-C", "Cover", "\u03a9-7"}));
    // Placed after the comparison with the literal list, so that part is checked even where
    // pdfminer is not installed.
    if (!HavePdfminer())
        GTEST_SKIP() << "needs /usr/bin/python3 with pdfminer (python3-pdfminer)";
    // pdfminer's label generator does not end with the last page, so islice takes just 15. The
    // labels are written as UTF-8 bytes because print would depend on the console's encoding for
    // the omega.
    std::vector<std::string> const peer =
        Lines(Python("import itertools\n"
                     "from pdfminer.pdfparser import PDFParser\n"
                     "from pdfminer.pdfdocument import PDFDocument\n"
                     "doc = PDFDocument(PDFParser(open(sys.argv[1], 'rb')))\n"
                     "for label in itertools.islice(doc.get_page_labels(), 15):\n"
                     "    sys.stdout.buffer.write(label.encode('utf-8') + b'\\n')\n",
                     path));
    // Fatal, because the loop below indexes the peer's lines by our count.
    ASSERT_EQ(peer.size(), ours.size());
    for (size_t i = 0; i < ours.size(); ++i) {
        // pdfminer counts letters as a base-26 number (28 reads "ab"); the letter is
        // repeated here, as viewers show it (28 reads "bb").
        if (i == 11) {
            EXPECT_EQ(peer[i], "ab");
            continue;
        }
        EXPECT_EQ(ours[i], peer[i]) << "page " << i + 1;
    }
}

TEST(DocumentExtractorLabels, ARangeFromTheFirstPageAndADocumentWithoutLabels)
{
    REQUIRE_FIXTURES();
    SDocument roman(Fixture("roman.pdf"));
    ASSERT_TRUE(roman.bOpen);
    PDF::CExtractor extractor;
    extractor.OnSetDocument(&roman.document);
    EXPECT_EQ(Labels(extractor, 10),
              (std::vector<std::string>{"i", "ii", "iii", "iv", "v", "vi", "vii", "viii", "ix", "x"}));
    // Pages outside the document still get a label from the range before them.
    EXPECT_EQ(vorlex_test::Utf8(extractor.GetPageLabel(1994)), "mcmxciv");
    // Before the first range there is none: the empty text, not null.
    ASSERT_NE(extractor.GetPageLabel(0), nullptr);
    EXPECT_EQ(vorlex_test::Utf8(extractor.GetPageLabel(0)), "");
    // The lowest int, written as a subtraction because 2147483648 is not an int literal. The
    // distance from such a page to a range start must not turn into a valid label number.
    EXPECT_EQ(vorlex_test::Utf8(extractor.GetPageLabel(-2147483647 - 1)), "");

    SDocument plain(Fixture("plain.pdf"));
    ASSERT_TRUE(plain.bOpen);
    // The same extractor is bound to another document; the Roman range of the first one must not
    // show through in its labels.
    extractor.OnSetDocument(&plain.document);
    for (int nPage : {1, 2, 3}) {
        unsigned short const* sz = extractor.GetPageLabel(nPage);
        ASSERT_NE(sz, nullptr);
        // The raw text is checked for its terminator, since empty and null mean different things:
        // empty is a page without a label in an open document, null is an extractor with no open
        // document.
        EXPECT_EQ(sz[0], 0);
    }
}

TEST(DocumentExtractorLabels, HugeStartsAreCutAtTheLimitAndReported)
{
    REQUIRE_FIXTURES();
    SDocument doc(Fixture("hostile.pdf"));
    ASSERT_TRUE(doc.bOpen);
    PDF::CExtractor extractor;
    extractor.OnSetDocument(&doc.document);
    // Must exist before the first label is asked for, as the reports counted below are made while
    // the labels are built.
    CLogCapture log({"rudadu"}, RUV::Logging::error);
    // Two million "M" cut at the limit.
    std::string const roman = vorlex_test::Utf8(extractor.GetPageLabel(1));
    // Compared inside EXPECT_TRUE so that a failure prints only the length, not two texts of
    // thousands of characters. The number in front of "M" would be 2,000,000,000 / 1000 =
    // 2,000,000 letters.
    EXPECT_TRUE(roman == std::string(PDF::CExtractor::c_nMaxLabelNumber, 'M')) << roman.size();
    // Value 2,000,000,000: n = 1,999,999,999, n mod 26 = 23 ('x'), 76,923,077 times.
    std::string const letters = vorlex_test::Utf8(extractor.GetPageLabel(2));
    EXPECT_TRUE(letters == std::string(PDF::CExtractor::c_nMaxLabelNumber, 'x')) << letters.substr(0, 8);
    // One report for each of the two labels that were cut.
    EXPECT_EQ(log.Count("has more than 4096 characters"), 2);
    // The same huge value in decimal is ten digits, far below the limit, so it comes out whole.
    EXPECT_EQ(vorlex_test::Utf8(extractor.GetPageLabel(3)), "2000000000");
    // A start below 1 in Roman style leaves the prefix alone.
    EXPECT_EQ(vorlex_test::Utf8(extractor.GetPageLabel(4)), "neg");
    // Still two: neither the decimal label nor the one with only a prefix added a report.
    EXPECT_EQ(log.Count("has more than"), 2);
}

// -------------------------------------------------------------------------------------
// Outline items

TEST(DocumentExtractorOutline, LevelsAndOpenStatesAsPikepdfReadsThem)
{
    REQUIRE_FIXTURES();
    std::string const path = Fixture("outline.pdf");
    SDocument doc(path);
    ASSERT_TRUE(doc.bOpen);
    PDF::CExtractor extractor;
    extractor.OnSetDocument(&doc.document);
    // The expected texts give the tree: A holds A1 and A2, A1 holds A1a and A1b, B holds B1, C is
    // alone. A1 and B are closed, so the open-only walk lists them but leaves out what is below
    // them. Levels count from 1, so a maximum of 1 gives the top items only.
    struct SCase {
        int nMaxLevel;
        bool bOpenOnly;
        char const* szExpected;
    } const cases[] = {
        {100, false, "0 A\n1 A1\n2 A1a\n2 A1b\n1 A2\n0 B\n1 B1\n0 C\n"},
        // Three levels with a maximum of 2: the third-level items never come.
        {2, false, "0 A\n1 A1\n1 A2\n0 B\n1 B1\n0 C\n"},
        {100, true, "0 A\n1 A1\n1 A2\n0 B\n0 C\n"},
        {1, false, "0 A\n0 B\n0 C\n"},
    };
    for (SCase const& c : cases) {
        // The cases share one extractor, so each walk also shows that GetFirstOutlineItem starts
        // afresh after an earlier walk with other limits.
        std::string const ours = OurOutline(extractor, c.nMaxLevel, c.bOpenOnly);
        EXPECT_EQ(ours, c.szExpected) << c.nMaxLevel << " " << c.bOpenOnly;
        EXPECT_EQ(ours, PikeOutline(path, c.nMaxLevel - 1, c.bOpenOnly)) << c.nMaxLevel << " " << c.bOpenOnly;
        // The loop has run to the end of the outline: the level is back at 0, and asking again
        // gives null and does not start over.
        EXPECT_EQ(extractor.GetCurrentOutlineLevel(), 0);
        EXPECT_EQ(extractor.GetNextOutlineItem(c.nMaxLevel, c.bOpenOnly), nullptr);
    }
}

TEST(DocumentExtractorOutline, DeeperThanTwentyLevelsAndAThousandLevelsWithMaximumAThousand)
{
    REQUIRE_FIXTURES();
    {
        std::string const path = Fixture("deep.pdf");
        SDocument doc(path);
        ASSERT_TRUE(doc.bOpen);
        PDF::CExtractor extractor;
        extractor.OnSetDocument(&doc.document);
        std::string const ours = OurOutline(extractor, 1000, false);
        // The fixture has one item on each level, so 30 lines mean that all 30 levels were
        // reached. Checking the count first keeps two equally short lists from passing as equal.
        EXPECT_EQ(Lines(ours).size(), 30u);
        EXPECT_EQ(ours, PikeOutline(path, 1000, false));
    }
    SDocument doc(Fixture("deeper.pdf"));
    ASSERT_TRUE(doc.bOpen);
    PDF::CExtractor extractor;
    extractor.OnSetDocument(&doc.document);
    CLogCapture log({"rudadu"}, RUV::Logging::error);
    std::vector<std::string> const lines = Lines(OurOutline(extractor, 1000, false));
    // The outline layer loads children down to its own depth limit; every level on the
    // way comes in order, and the walk ends.
    ASSERT_GE(lines.size(), 20u);
    EXPECT_LE(lines.size(), 1000u);
    // With one item per level, line i must read depth i and title L(i + 1), for example "0 L1" and
    // then "1 L2". A skipped or repeated level shifts every line after it.
    for (size_t i = 0; i < lines.size(); ++i)
        EXPECT_EQ(lines[i], std::to_string(i) + " L" + std::to_string(i + 1));
    // Levels may be missing only if the log says so; a walk that returned all 1000 has nothing to
    // report.
    if (lines.size() < 1000u) {
        EXPECT_TRUE(log.Contains("deeper than")) << lines.size();
    }
}

TEST(DocumentExtractorOutline, LoopingChainsEnd)
{
    REQUIRE_FIXTURES();
    SDocument doc(Fixture("loop.pdf"));
    ASSERT_TRUE(doc.bOpen);
    PDF::CExtractor extractor;
    extractor.OnSetDocument(&doc.document);
    CLogCapture log({"rudadu"}, RUV::Logging::error);
    // A walk that kept going round would stop after 1000 items and fail the comparison, where an
    // unlimited loop would hang the test run.
    std::string const ours = OurOutline(extractor, 1000, false, 1000);
    EXPECT_EQ(ours, "0 A\n1 A1\n0 B\n");
}

// -------------------------------------------------------------------------------------
// Resources

struct SResources : ::testing::Test {
    // A skip or a fatal failure in SetUp keeps the test body from running, so the tests of this
    // fixture use m_pDoc and the extractor without checking them again.
    void SetUp() override
    {
        if (Fixtures().empty())
            GTEST_SKIP() << "needs /usr/bin/python3 with pikepdf and reportlab";
        m_path = Fixture("resources.pdf");
        m_pDoc = std::make_unique<SDocument>(m_path);
        ASSERT_TRUE(m_pDoc->bOpen);
        m_extractor.OnSetDocument(&m_pDoc->document);
    }

    // "object width height colour bpc" of each listed image.
    std::vector<std::string> Images()
    {
        // Each call begins with GetFirstImageResource and so restarts the walk. The fields stand
        // in the order used for the lines built from pdfimages, so that both sides can be compared
        // as plain strings.
        std::vector<std::string> images;
        for (PDF::CImage* pImage = m_extractor.GetFirstImageResource(); pImage;
             pImage = m_extractor.GetNextImageResource())
            images.push_back(std::to_string((*pImage)->GetObjNumber()) + " " + std::to_string(pImage->GetWidth()) +
                             " " + std::to_string(pImage->GetHeight()) + " " + ColorName(pImage->GetColorSpace()) +
                             " " + std::to_string(pImage->GetBitsPerComponent()));
        return images;
    }

    // Gives "object name" lines. A Type 3 font is written as "[none]", the word pdffonts prints
    // for a font without a name, instead of asking it for a base font.
    std::vector<std::string> Fonts()
    {
        std::vector<std::string> fonts;
        for (PDF::CFont* pFont = m_extractor.GetFirstFontResource(); pFont; pFont = m_extractor.GetNextFontResource())
            fonts.push_back(std::to_string((*pFont)->GetObjNumber()) + " " +
                            (pFont->GetType() == PDF::CFont::eType3 ? "[none]" : pFont->_GetBaseFont()));
        return fonts;
    }

    std::string m_path;
    // Held by pointer so that a test can destroy the document while the extractor lives on. At the
    // end of a test the extractor, declared later, goes first.
    std::unique_ptr<SDocument> m_pDoc;
    PDF::CExtractor m_extractor;
};

TEST_F(SResources, ImagesAsPdfimagesListsThemEachOnceAndThePatternsImage)
{
    if (!vorlex_test::HaveTool("pdfimages"))
        GTEST_SKIP() << "needs pdfimages (poppler-utils)";
    std::set<std::string> peer;
    // Only rows of type "image" are kept, which drops the two header lines as well as masks.
    // pdfimages lists an image for each page that uses it; the set folds those rows into one.
    for (std::string const& line : Lines(RunCommand("pdfimages -list " + ShellQuote(m_path)))) {
        std::istringstream in(line);
        std::string page, num, type, width, height, color, comp, bpc, enc, interp, object;
        in >> page >> num >> type >> width >> height >> color >> comp >> bpc >> enc >> interp >> object;
        if (type == "image")
            peer.insert(object + " " + width + " " + height + " " + color + " " + bpc);
    }
    ASSERT_EQ(peer.size(), 5u);
    // pdfimages does not list the images of tiling patterns; the resource walk does.
    int const nPatternImage = PikeObjNumber(m_path, "pdf.pages[0].Resources.Pattern.P0.Resources.XObject.ImP");
    peer.insert(std::to_string(nPatternImage) + " 8 8 rgb 8");
    std::vector<std::string> const ours = Images();
    // Compared as sets because the two tools walk in different orders. A set would hide a repeated
    // entry, so the size check that follows is what proves that nothing is listed twice.
    EXPECT_EQ(std::set<std::string>(ours.begin(), ours.end()), peer);
    // The image of both pages is listed once.
    EXPECT_EQ(ours.size(), peer.size());
    // Listed again after a restart, the same.
    EXPECT_EQ(Images(), ours);
}

TEST_F(SResources, FontsAsPdffontsListsThemWithoutDescendantsAndWithType3Resources)
{
    if (!vorlex_test::HaveTool("pdffonts"))
        GTEST_SKIP() << "needs pdffonts (poppler-utils)";
    std::set<std::string> peer;
    std::vector<std::string> const lines = Lines(RunCommand("pdffonts " + ShellQuote(m_path)));
    // The first two lines are the column heads and the rule below them.
    for (size_t i = 2; i < lines.size(); ++i) {
        std::istringstream in(lines[i]);
        std::vector<std::string> words;
        for (std::string w; in >> w;)
            words.push_back(w);
        ASSERT_GE(words.size(), 3u);
        // The object number is taken from the end of the row, where it stands before the
        // generation: a type name such as "CID TrueType" contains a space, so positions counted
        // from the left vary from row to row.
        peer.insert(words[words.size() - 2] + " " + words[0]);
    }
    ASSERT_EQ(peer.size(), 5u);
    // pdffonts does not look into a Type 3 font's resources; Courier is named there.
    int const nCourier = PikeObjNumber(m_path, "pdf.pages[0].Resources.Font.T3.Resources.Font.Co");
    peer.insert(std::to_string(nCourier) + " Courier");
    std::vector<std::string> const ours = Fonts();
    EXPECT_EQ(std::set<std::string>(ours.begin(), ours.end()), peer);
    EXPECT_EQ(ours.size(), peer.size());
}

TEST_F(SResources, FormsInTheOrderFirstMetAndTheColourSpacesTheyAndTheImagesUse)
{
    std::vector<int> forms;
    // Forms come as object pointers, and the end of the list is recognised with IsObjectAddress
    // instead of a comparison with null.
    for (PDF::CObjectPtr pForm = m_extractor.GetFirstFormResource(); RUV::IsObjectAddress(pForm.get());
         pForm = m_extractor.GetNextFormResource())
        forms.push_back(pForm->GetObjNumber());
    std::set<int> const expected{PikeObjNumber(m_path, "pdf.pages[0].Resources.XObject.Fm0"),
                                 PikeObjNumber(m_path, "pdf.pages[0].Resources.XObject.FmG")};
    EXPECT_EQ(std::set<int>(forms.begin(), forms.end()), expected);
    EXPECT_EQ(forms.size(), 2u);

    // A multiset, so that a space listed twice stays visible as a second entry.
    std::multiset<std::string> spaces;
    for (PDF::CColorSpace* pSpace = m_extractor.GetFirstColorSpaceResource(); pSpace;
         pSpace = m_extractor.GetNextColorSpaceResource())
        spaces.insert(static_cast<DOC::CColorSpace*>(pSpace)->GetName());
    // The page's Separation (also the shading's), the images' device spaces, Lab and
    // Indexed, and CalRGB of the pattern's image and the transparency group: each once.
    EXPECT_EQ(spaces, (std::multiset<std::string>{"CalRGB", "DeviceCMYK", "DeviceGray", "DeviceRGB", "Indexed", "Lab",
                                                  "Separation"}));
}

TEST_F(SResources, SkippingSeenObjectsAndASecondExtractorGiveTheSameLists)
{
    std::vector<std::string> const images = Images();
    std::vector<std::string> const fonts = Fonts();
    // Two empty lists would be equal, so the comparisons below need something to compare.
    ASSERT_FALSE(images.empty());
    PDF::CExtractor second;
    // Set before the document is bound, so the mode applies from the first walk on. It must change
    // neither which images are listed nor their order, as the vectors are compared directly.
    second.SetSkipSeenObjects(true);
    second.OnSetDocument(&m_pDoc->document);
    std::vector<std::string> again;
    for (PDF::CImage* pImage = second.GetFirstImageResource(); pImage; pImage = second.GetNextImageResource())
        again.push_back(std::to_string((*pImage)->GetObjNumber()) + " " + std::to_string(pImage->GetWidth()) + " " +
                        std::to_string(pImage->GetHeight()) + " " + ColorName(pImage->GetColorSpace()) + " " +
                        std::to_string(pImage->GetBitsPerComponent()));
    EXPECT_EQ(again, images);
    // Bound again to the same document, the first extractor walks anew.
    m_extractor.OnSetDocument(&m_pDoc->document);
    EXPECT_EQ(Fonts(), fonts);
    EXPECT_EQ(Images(), images);
}

TEST_F(SResources, EmbeddedFilesAsPdfdetachListsThem)
{
    if (!vorlex_test::HaveTool("pdfdetach"))
        GTEST_SKIP() << "needs pdfdetach (poppler-utils)";
    std::vector<std::string> peer;
    // A file line such as "1: alpha.txt" has its colon at index 1, so the name starts at index 3.
    // Lines containing "embedded", like the count at the top, are passed over.
    for (std::string const& line : Lines(RunCommand("pdfdetach -list " + ShellQuote(m_path))))
        if (auto const colon = line.find(": "); colon != std::string::npos && line.find("embedded") == std::string::npos)
            peer.push_back(line.substr(colon + 2));
    std::vector<std::string> ours;
    for (PDF::CObjectPtr pSpec = m_extractor.GetFirstEmbeddedFile(); RUV::IsObjectAddress(pSpec.get());
         pSpec = m_extractor.GetNextEmbeddedFile()) {
        // The Unicode name in UF is preferred, and F is read only when there is none.
        PDF::CObjectPtr pName = pSpec->GetEntry("UF");
        if (!RUV::IsObjectAddress(pName.get()))
            pName = pSpec->GetEntry("F");
        ours.push_back(vorlex_test::Utf8(PDF::CTextString(pName->GetStringValue()).GetUnicode()));
    }
    std::sort(peer.begin(), peer.end());
    std::vector<std::string> sorted = ours;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, (std::vector<std::string>{"alpha.txt", "beta.csv", "gamma.bin"}));
    EXPECT_EQ(sorted, peer);
}

TEST_F(SResources, ThePageExtractorGoesThroughTheAnnotations)
{
    std::vector<std::string> subtypes;
    PDF::CPageExtractor page(m_pDoc->document.GetPage(1));
    for (PDF::CAnnotation* pAnnot = page.GetFirstAnnotation(); pAnnot; pAnnot = page.GetNextAnnotation())
        subtypes.emplace_back(pAnnot->GetSubtype());
    EXPECT_EQ(subtypes, (std::vector<std::string>{"FreeText", "FileAttachment"}));
    EXPECT_EQ(page.GetNextAnnotation(), nullptr);
    // After the end was reached, GetFirstAnnotation starts again at the first annotation.
    EXPECT_STREQ(page.GetFirstAnnotation()->GetSubtype(), "FreeText");
    PDF::CPageExtractor second(m_pDoc->document.GetPage(2));
    EXPECT_EQ(second.GetFirstAnnotation(), nullptr);
}

TEST_F(SResources, AfterTheDocumentClosesEveryListIsEmpty)
{
    // Starts a walk before the document closes, so the extractor holds a position and collected
    // resources that the calls below must not hand out.
    ASSERT_NE(m_extractor.GetFirstImageResource(), nullptr);
    ASSERT_TRUE(m_pDoc->document.Close());
    EXPECT_EQ(m_extractor.GetFirstImageResource(), nullptr);
    EXPECT_EQ(m_extractor.GetNextImageResource(), nullptr);
    EXPECT_FALSE(RUV::IsObjectAddress(m_extractor.GetFirstFormResource().get()));
    EXPECT_EQ(m_extractor.GetFirstFontResource(), nullptr);
    EXPECT_EQ(m_extractor.GetNextFontResource(), nullptr);
    EXPECT_EQ(m_extractor.GetFirstColorSpaceResource(), nullptr);
    EXPECT_EQ(m_extractor.GetFirstOutlineItem(), nullptr);
    EXPECT_EQ(m_extractor.GetNextOutlineItem(10, false), nullptr);
    EXPECT_FALSE(RUV::IsObjectAddress(m_extractor.GetFirstEmbeddedFile().get()));
    // Null here, not the empty text that an open document without labels gives.
    EXPECT_EQ(m_extractor.GetPageLabel(1), nullptr);
    // The document going away leaves the extractor unbound, not dangling.
    m_pDoc.reset();
    EXPECT_EQ(m_extractor.GetDocument(), nullptr);
    EXPECT_EQ(m_extractor.GetPageLabel(1), nullptr);
}

// Counts one full walk from the first form, so each call restarts the list.
int CountForms(PDF::CExtractor& extractor)
{
    int n = 0;
    for (PDF::CObjectPtr pForm = extractor.GetFirstFormResource(); RUV::IsObjectAddress(pForm.get());
         pForm = extractor.GetNextFormResource())
        ++n;
    return n;
}

TEST(DocumentExtractorWalk, FormsNestedTooDeepStopAtTheLimitWithAReport)
{
    REQUIRE_FIXTURES();
    SDocument doc(Fixture("nested.pdf"));
    ASSERT_TRUE(doc.bOpen);
    PDF::CExtractor extractor;
    extractor.OnSetDocument(&doc.document);
    CLogCapture log({"rudadu"}, RUV::Logging::error);
    // The page's resources are the first level: forms 1 to 100 are met, the innermost
    // image (below form 150) is not.
    EXPECT_EQ(CountForms(extractor), PDF::CExtractor::c_nMaxResourceDepth);
    EXPECT_EQ(extractor.GetFirstImageResource(), nullptr);
    EXPECT_TRUE(log.Contains("nested deeper than 100 levels"));
}

TEST(DocumentExtractorWalk, FormsPaintedOnManyPathsEndWithinTheBudgetOrOnceEachWhenSkipped)
{
    REQUIRE_FIXTURES();
    SDocument doc(Fixture("fanout.pdf"));
    ASSERT_TRUE(doc.bOpen);
    {
        PDF::CExtractor extractor;
        extractor.OnSetDocument(&doc.document);
        CLogCapture log({"rudadu"}, RUV::Logging::error);
        // 2^40 paths: the walk stops at its budget, having met every form once already.
        EXPECT_EQ(CountForms(extractor), 40);
        EXPECT_TRUE(log.Contains("More than 100000 resources"));
    }
    PDF::CExtractor extractor;
    // With this set, an object already met is not entered a second time, so the work grows with
    // the number of objects instead of the number of paths.
    extractor.SetSkipSeenObjects(true);
    extractor.OnSetDocument(&doc.document);
    CLogCapture log({"rudadu"}, RUV::Logging::error);
    EXPECT_EQ(CountForms(extractor), 40);
    // The walk gets through to the one image, lists it once, and stays within the budget, so no
    // report is made.
    ASSERT_NE(extractor.GetFirstImageResource(), nullptr);
    EXPECT_EQ(extractor.GetNextImageResource(), nullptr);
    EXPECT_FALSE(log.Contains("More than"));
}

// The extractor is never bound to a document here. Every first call has to cope with that state
// and give its end-of-list value, and the outline level is 0 as it is after a finished walk.
TEST(DocumentExtractor, WithoutADocumentEverythingIsNull)
{
    PDF::CExtractor extractor;
    EXPECT_EQ(extractor.GetFirstImageResource(), nullptr);
    EXPECT_EQ(extractor.GetFirstFontResource(), nullptr);
    EXPECT_EQ(extractor.GetFirstColorSpaceResource(), nullptr);
    EXPECT_FALSE(RUV::IsObjectAddress(extractor.GetFirstFormResource().get()));
    EXPECT_EQ(extractor.GetFirstOutlineItem(), nullptr);
    EXPECT_EQ(extractor.GetCurrentOutlineLevel(), 0);
    EXPECT_FALSE(RUV::IsObjectAddress(extractor.GetFirstEmbeddedFile().get()));
    EXPECT_EQ(extractor.GetPageLabel(1), nullptr);
}

} // namespace
