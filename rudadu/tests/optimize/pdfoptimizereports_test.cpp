// The optimizer's image and font reports. Inputs are made by pdfoptimizereports_fixtures.py
// (pikepdf) or are real files of texlive-latex-base-doc; rows are judged by their exact
// bytes and against pdfimages -list and pdffonts.
#include <rudadu/optimize/pdfoptimizer.h>

#include <rudadu/document/pdfdoc.h>

#include <vorlex_test_records.h>
#include <vorlex_test_tools.h>

#include "optimize/optimize_testutil.h"

#include <duzuru/system/ruvfilestream.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace PDF;
using vorlex_test::CRecordingHandler;
using vorlex_test::RunCommand;
using vorlex_test::ShellQuote;
using optimizetest::Open;

namespace {

// This is the exact first line of every image report, newline included. The tests compare bytes
// against it, so any change in the report's column names or spacing must be made here too. The
// column order also fixes the indexes used below: 1 is the object number, 6 the resolution, 8 and
// 9 the two sizes.
char const c_szImageHeader[] = "PageNumber, ObjectNumber, Width, Height, BitsPerComponent, ColorSpace, Resolution, "
                               "Filter, ImageSize, CompressedSize, CompressionRatio, Filename\n";
// The font report has seven columns and no object number, so its rows are compared as a whole text
// or by name rather than looked up with RowOf.
char const c_szFontHeader[] = "FontName, FontType, Encoding, IsCID, IsEmbedded, IsSubsetted, Filename\n";

bool HavePython()
{
    return optimizetest::PythonImports("pikepdf");
}

// GTEST_SKIP returns from the function it stands in, so this has to be a macro used directly in a
// test body; inside a helper it would only leave the helper. The do/while makes it a single
// statement that takes a semicolon.
#define REQUIRE_PYTHON()                                                                                             \
    do {                                                                                                             \
        if (!HavePython())                                                                                           \
            GTEST_SKIP() << "needs python3 with pikepdf";                                                          \
    } while (0)

// The fixture script runs at most once per process, on the first call, because the directory is
// kept in a function-local static. Tests that need it check for pikepdf first.
std::string const& Fixtures()
{
    static std::string const dir = optimizetest::MakeFixtures("optreport-fixtures", "pdfoptimizereports_fixtures.py");
    return dir;
}

std::string In(std::string const& name)
{
    return Fixtures() + "/" + name;
}

// The prefix keeps the names of these scratch files apart from those of other tests that use the
// same scratch location.
std::string Out(std::string const& name)
{
    return vorlex_test::ScratchPath("optreport-" + name);
}

// The object numbers the fixture script wrote, by resource name.
int Number(std::string const& key)
{
    // The file holds pairs of a name and a number separated by white space, and it is read again
    // on each call.
    std::istringstream lines(vorlex_test::ReadFile(In("numbers.txt")));
    std::string name;
    int n = 0;
    while (lines >> name >> n)
        if (name == key)
            return n;
    // ADD_FAILURE does not stop the test, so the caller goes on with -1. No object has that
    // number, so a later RowOf finds nothing and the comparison fails as well.
    ADD_FAILURE() << "no number for " << key;
    return -1;
}

// A final newline does not add an empty last line, so a report of a header and 11 rows gives 12
// entries. Empty text gives an empty vector.
std::vector<std::string> Lines(std::string const& text)
{
    std::vector<std::string> lines;
    std::istringstream stream(text);
    std::string line;
    while (std::getline(stream, line))
        lines.push_back(line);
    return lines;
}

// Splits at each comma followed by a space and keeps empty fields, also at the end: "N/A, N/A, "
// gives "N/A", "N/A" and "". Padding stays in the field, so ",  72, " gives " 72" with its leading
// space. There is no treatment of quotes, so a quoted name holding a comma and a space would be
// split too.
std::vector<std::string> Fields(std::string const& line)
{
    std::vector<std::string> fields;
    size_t nStart = 0;
    for (;;) {
        size_t const n = line.find(", ", nStart);
        fields.push_back(line.substr(nStart, n == std::string::npos ? std::string::npos : n - nStart));
        if (n == std::string::npos)
            break;
        nStart = n + 2;
    }
    return fields;
}

// The report written to a file, "" when the call failed.
std::string ImageReport(std::string const& input)
{
    // Each call uses a fresh optimizer, so no analysis is carried over from one report to the
    // next.
    CRecordingHandler handler;
    COptimizer optimizer(&handler);
    if (!Open(optimizer, input))
        return "";
    std::string const path = Out("images.csv");
    // Removes the report of an earlier call, since all calls share one path; otherwise an old file
    // could pass for the new result. The return value is ignored because the file need not exist.
    std::remove(path.c_str());
    if (!optimizer.ListImages(path.c_str()))
        return "";
    // The file is read while the optimizer still exists, so this relies on ListImages having
    // written everything out by the time it returns.
    return vorlex_test::ReadFile(path);
}

// Works like ImageReport, with its own scratch file, and also gives "" when opening or listing
// fails.
std::string FontReport(std::string const& input)
{
    CRecordingHandler handler;
    COptimizer optimizer(&handler);
    if (!Open(optimizer, input))
        return "";
    std::string const path = Out("fonts.csv");
    std::remove(path.c_str());
    if (!optimizer.ListFonts(path.c_str()))
        return "";
    return vorlex_test::ReadFile(path);
}

// Finds the first row whose second field is the object number, or "" if there is none. The header
// never matches because its second field is a word. Only image reports have the number in that
// place.
std::string RowOf(std::string const& report, int nObj)
{
    for (std::string const& line : Lines(report)) {
        std::vector<std::string> const f = Fields(line);
        if (f.size() >= 2 && f[1] == std::to_string(nObj))
            return line;
    }
    return "";
}

// --- Image report -----------------------------------------------------------------------

TEST(OptimizerReports, ImageRows)
{
    REQUIRE_PYTHON();
    std::string const report = ImageReport(In("images.pdf"));
    // sizeof counts the terminating null, hence the minus one. An empty report gives an empty
    // prefix and fails here instead of throwing.
    ASSERT_EQ(report.substr(0, sizeof c_szImageHeader - 1), c_szImageHeader);
    auto const n = [](char const* szKey) { return std::to_string(Number(szKey)); };

    struct SRow {
        char const* szKey;
        std::string expected;
    };
    // The ratio is the compressed size as a share of the image size: Rgb has 100 x 50 x 3 = 15000
    // bytes and 3000 compressed, so 20.00%. Rows are padded to whole bytes: the 9 bits of a
    // Stencil row take 2 bytes, and two rows make 4. The resolution is at least three characters
    // wide, which explains the second space before 72. A filter without a name leaves an empty
    // place between two colons, as in Hole, and only the image with DCTDecode as its sole filter
    // gets the .jpg name.
    SRow const rows[] = {
        {"Rgb", "1, " + n("Rgb") + ", 100, 50, 8, DeviceRGB,  72, FlateDecode, 15000, 3000, 20.00%, img" + n("Rgb") +
                    ".tif"},
        {"FlateDct", "1, " + n("FlateDct") + ", 8, 8, 8, DeviceGray,  72, FlateDecode:DCTDecode, 64, 12, 18.75%, img" +
                         n("FlateDct") + ".tif"},
        {"Dct", "1, " + n("Dct") + ", 8, 8, 8, DeviceGray,  72, DCTDecode, 64, 4, 6.25%, img" + n("Dct") + ".jpg"},
        // In full, longer than the 39 characters the format was once cut to.
        {"Chain", "1, " + n("Chain") +
                      ", 4, 4, 8, DeviceGray,  72, ASCIIHexDecode:ASCII85Decode:LZWDecode:FlateDecode:RunLengthDecode, "
                      "16, 3, 18.75%, img" +
                      n("Chain") + ".tif"},
        {"Hole", "1, " + n("Hole") + ", 4, 4, 8, DeviceGray,  72, FlateDecode::DCTDecode, 16, 1, 6.25%, img" +
                     n("Hole") + ".tif"},
        {"Stencil", "1, " + n("Stencil") + ", 9, 2, 1, Image mask,  72, , 4, 4, 100.00%, img" + n("Stencil") + ".tif"},
        // 16 x 2000000000 x 4 bits a row, 2000000000 rows: 3.2e19 bytes, beyond 64 bits.
        {"Huge", "1, " + n("Huge") +
                     ", 2000000000, 2000000000, 16, DeviceCMYK, 36000000000, , 32000000000000000000, 1, 0.00%, img" +
                     n("Huge") + ".tif"},
    };
    for (auto const& row : rows)
        EXPECT_EQ(RowOf(report, Number(row.szKey)), row.expected) << row.szKey;

    // 300 samples over one inch one way and two inches the other: the lower resolution.
    std::vector<std::string> const gray = Fields(RowOf(report, Number("Gray")));
    // This must stop the test on a mismatch, because the next checks index into the fields; a
    // missing row would give just one empty field.
    ASSERT_EQ(gray.size(), 12u);
    EXPECT_EQ(gray[6], "150");
    EXPECT_EQ(gray[8], "90000");

    // Masks recorded as masks have no row; the painted images have.
    EXPECT_EQ(RowOf(report, Number("Masked.Mask")), "");
    // An empty string from RowOf means no row, so the mask objects are checked for absence and
    // their owners for presence.
    EXPECT_EQ(RowOf(report, Number("Soft.SMask")), "");
    EXPECT_NE(RowOf(report, Number("Masked")), "");
    EXPECT_NE(RowOf(report, Number("Soft")), "");
}

// With 0 bits per component the image size is 0 while 16 compressed bytes remain, so the ratio is
// a floating-point division by zero.
TEST(OptimizerReports, ImageSizeZeroPrintsTheQuotientAsPrintfDoes)
{
    REQUIRE_PYTHON();
    std::string const report = ImageReport(In("images.pdf"));
    std::string const row = RowOf(report, Number("NoBits"));
    ASSERT_NE(row, "") << report;
    char szRatio[64];
    // The expected text is made by the C library at run time, since the way infinity is printed is
    // the library's choice.
    std::snprintf(szRatio, sizeof szRatio, "%.2f%%", 16.0 / 0.0 * 100);
    EXPECT_EQ(row, "1, " + std::to_string(Number("NoBits")) + ", 4, 4, 0, DeviceGray,  72, , 0, 16, " + szRatio +
                       ", img" + std::to_string(Number("NoBits")) + ".tif");
}

// Compares the whole sequence of object numbers, so a missing, extra or repeated row fails as well
// as a wrong order.
TEST(OptimizerReports, RowsInTheOrderOfFirstPainting)
{
    REQUIRE_PYTHON();
    std::vector<std::string> const lines = Lines(ImageReport(In("images.pdf")));
    std::vector<int> order;
    for (size_t i = 1; i < lines.size(); ++i)
        order.push_back(std::atoi(Fields(lines[i])[1].c_str()));
    std::vector<int> expected;
    for (char const* szKey : {"Rgb", "Gray", "FlateDct", "Dct", "Chain", "Hole", "Stencil", "Masked", "Soft", "NoBits",
                              "Huge"})
        expected.push_back(Number(szKey));
    EXPECT_EQ(order, expected);
}

// Both a null path and an empty one send the report to standard output. The test also shows that
// later reports reuse the records of the first analysis.
TEST(OptimizerReports, StandardOutputAndOneAnalysis)
{
    REQUIRE_PYTHON();
    CRecordingHandler handler;
    COptimizer optimizer(&handler);
    ASSERT_TRUE(Open(optimizer, In("images.pdf")));
    // Each capture has to be ended by GetCapturedStdout before the next one starts, as gtest
    // allows only one at a time.
    testing::internal::CaptureStdout();
    EXPECT_TRUE(optimizer.ListImages(nullptr));
    std::string const first = testing::internal::GetCapturedStdout();
    EXPECT_EQ(first.substr(0, sizeof c_szImageHeader - 1), c_szImageHeader);
    // One header line and the 11 images that the order test lists.
    EXPECT_EQ(Lines(first).size(), 12u);
    EXPECT_TRUE(optimizer.m_bAnalyzed);

    // The analysis does not run again: a record taken away stays away.
    uint32_t const nRgb = static_cast<uint32_t>(Number("Rgb"));
    // Erases a record behind the optimizer's back. A second analysis would bring it back and give
    // 12 lines again; 11 lines show that the map was used as it stood.
    optimizer.m_mapImages.erase(nRgb);
    testing::internal::CaptureStdout();
    EXPECT_TRUE(optimizer.ListImages(""));
    std::string const second = testing::internal::GetCapturedStdout();
    EXPECT_EQ(Lines(second).size(), 11u);
    EXPECT_EQ(RowOf(second, static_cast<int>(nRgb)), "");

    testing::internal::CaptureStdout();
    EXPECT_TRUE(optimizer.ListFonts(""));
    // The fixture has no font to report, and the header is still written.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c_szFontHeader);
    EXPECT_EQ(handler.Dump(), "");
}

TEST(OptimizerReports, FailuresWriteNothing)
{
    // Not open: false, nothing written, nothing reported.
    {
        // This part needs no fixture, so it stands before the skip and runs on machines without
        // pikepdf too.
        CRecordingHandler handler;
        COptimizer optimizer(&handler);
        testing::internal::CaptureStdout();
        EXPECT_FALSE(optimizer.ListImages(nullptr));
        EXPECT_FALSE(optimizer.ListFonts(nullptr));
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        EXPECT_EQ(handler.Dump(), "");
    }
    REQUIRE_PYTHON();
    // A file that cannot be opened: false, nothing reported.
    {
        CRecordingHandler handler;
        COptimizer optimizer(&handler);
        ASSERT_TRUE(Open(optimizer, In("images.pdf")));
        // The document is open here, so the only reason left for the failure is the folder that
        // does not exist.
        EXPECT_FALSE(optimizer.ListImages("/nonexistent-folder/images.csv"));
        EXPECT_FALSE(optimizer.ListFonts("/nonexistent-folder/fonts.csv"));
        EXPECT_EQ(handler.Dump(), "");
    }
    // A failed analysis: false and the file is not even made.
    {
        CRecordingHandler handler;
        COptimizer optimizer(&handler);
        ASSERT_TRUE(Open(optimizer, In("images.pdf")));
        // PDF 2.0 output does not take a PDF 1.x input.
        optimizer.GetOutputDocument()->SetCompliance(TPDFCompliance(0x2000));
        std::string const path = Out("failed.csv");
        // The file must be gone beforehand, or the check below that it was not made would say
        // nothing.
        std::remove(path.c_str());
        EXPECT_FALSE(optimizer.ListImages(path.c_str()));
        // Unlike the two cases above, a failed analysis is reported to the handler, exactly once
        // with this code.
        EXPECT_EQ(handler.Count(0x83410546u), 1);
        EXPECT_FALSE(std::ifstream(path).good());
    }
}

// --- Font report ------------------------------------------------------------------------

TEST(OptimizerReports, FontRows)
{
    REQUIRE_PYTHON();
    std::string const report = FontReport(In("fonts.pdf"));
    // The file name in a row is built from the object number of the embedded font file, not from
    // that of the font.
    std::string const arialFile = std::to_string(Number("F1.file"));
    std::string const cidFile = std::to_string(Number("F2.file"));
    // The full text is compared, so the order and number of rows count. A Type3 font has N/A for
    // both embedding and subsetting, while a font that is not embedded has N/A for subsetting
    // alone. Rows without a font file end in a comma and a space, the empty last field. A font
    // without a name is shown as <unknown>.
    std::string const expected = std::string(c_szFontHeader) +
                                 "\"Arial\", TrueType, WinAnsiEncoding, Non-CID, Embedded, Subsetted, fnt" + arialFile +
                                 ".ttf\n"
                                 "\"LiberationSans\", TrueType, Identity-H, CID, Embedded, Non-subsetted, fnt" +
                                 cidFile +
                                 ".ttf\n"
                                 "\"<unknown>\", Type3, DifferenceEncoding, Non-CID, N/A, N/A, \n"
                                 "\"Helvetica\", Type1, WinAnsiEncoding, Non-CID, Non-embedded, N/A, \n"
                                 "\"<unknown>\", Type1, WinAnsiEncoding, Non-CID, Non-embedded, N/A, \n";
    EXPECT_EQ(report, expected);
}

// --- Against the peers on real files ------------------------------------------------------

// pdfimages' size column in bytes ("4785B", "81.1K", "1.2M").
double PeerBytes(std::string const& text)
{
    // atof stops at the unit letter, so "81.1K" gives 81.1 x 1024 = 83046.4 and "4785B" gives
    // 4785. Text with no known unit counts as bytes.
    double const d = std::atof(text.c_str());
    char const unit = text.empty() ? 'B' : text.back();
    return unit == 'K' ? d * 1024 : unit == 'M' ? d * 1024 * 1024 : unit == 'G' ? d * 1024 * 1024 * 1024 : d;
}

// The tolerance for a size that pdfimages has rounded: half of the last printed digit, plus one
// byte. "81.1K" allows 0.05 x 1024 + 1 = 52.2 bytes, "4785B" allows 1.5.
double PeerPrecision(std::string const& text)
{
    char const unit = text.empty() ? 'B' : text.back();
    double const scale = unit == 'K' ? 1024 : unit == 'M' ? 1024 * 1024 : unit == 'G' ? 1024.0 * 1024 * 1024 : 1;
    return text.find('.') != std::string::npos ? 0.05 * scale + 1 : 0.5 * scale + 1;
}

// pdfimages' colour column of a family name.
std::string PeerColor(std::string const& family)
{
    static std::map<std::string, std::string> const names = {
        {"DeviceGray", "gray"}, {"CalGray", "gray"},   {"DeviceRGB", "rgb"},   {"CalRGB", "rgb"},
        {"DeviceCMYK", "cmyk"}, {"Indexed", "index"},  {"ICCBased", "icc"},    {"Lab", "lab"},
        {"Separation", "sep"},  {"DeviceN", "devn"},   {"Image mask", "-"},
    };
    auto const it = names.find(family);
    // An unlisted family comes back with a question mark in front, so it matches no peer name and
    // the failure message shows which family is lacking.
    return it == names.end() ? "?" + family : it->second;
}

std::vector<std::string> const& RealFiles()
{
    // The list is made once, and files that read as empty, for example because the package is not
    // installed, are left out. Callers copy the list before they add a fixture to it.
    static std::vector<std::string> const files = [] {
        std::vector<std::string> found;
        for (char const* sz : {"/usr/share/doc/texlive-doc/latex/circuit-macros/examples/keyboard.pdf",
                               "/usr/share/doc/texlive-doc/latex/hvfloat/odd1s1c.pdf",
                               "/usr/share/doc/texlive-doc/latex/adigraph/adigraph_documentation.pdf",
                               "/usr/share/doc/texlive-doc/latex/hyperref/slides.pdf",
                               "/usr/share/doc/texlive-doc/latex/hyperref/paper.pdf"})
            if (!vorlex_test::ReadFile(sz).empty())
                found.push_back(sz);
        return found;
    }();
    return files;
}

TEST(OptimizerReports, ImagesAgainstPdfimages)
{
    if (!vorlex_test::HaveTool("pdfimages"))
        GTEST_SKIP() << "needs pdfimages";
    std::vector<std::string> files = RealFiles();
    if (HavePython())
        files.push_back(In("images.pdf"));
    if (files.empty())
        GTEST_SKIP() << "needs texlive-latex-base-doc";
    // Counts the rows really compared, so that the test cannot pass when no row at all was
    // matched.
    int nCompared = 0;
    for (std::string const& file : files) {
        std::string const report = ImageReport(file);
        ASSERT_NE(report, "") << file;
        // The peer's rows of type image by object: first row and lowest resolution.
        struct SPeer {
            std::vector<std::string> f;
            double dLowest;
        };
        std::map<int, SPeer> peers;
        std::vector<std::string> const list = Lines(RunCommand("pdfimages -list " + ShellQuote(file) + " 2>/dev/null"));
        // The first two lines are the column titles and the dashes below them.
        for (size_t i = 2; i < list.size(); ++i) {
            std::istringstream fields(list[i]);
            // Sixteen columns, read by position: 2 is the type, 3 and 4 the size in pixels, 5 the
            // colour, 7 the bits, 10 the object, 12 and 13 the two resolutions and 14 the stored
            // size. Missing fields stay empty.
            std::vector<std::string> f(16);
            for (auto& field : f)
                fields >> field;
            // Masks and soft masks have lines of their own in pdfimages but no row in our report,
            // so they are passed over.
            if (f[2] != "image" && f[2] != "stencil")
                continue;
            int const nObj = std::atoi(f[10].c_str());
            // The smaller of the two directions, then the smallest over all uses of the object
            // below, because pdfimages can list one object several times while our report has a
            // single row for it.
            double const dLow = std::min(std::atof(f[12].c_str()), std::atof(f[13].c_str()));
            auto const it = peers.find(nObj);
            if (it == peers.end())
                peers[nObj] = {f, dLow};
            else
                it->second.dLowest = std::min(it->second.dLowest, dLow);
        }
        std::vector<std::string> const rows = Lines(report);
        for (size_t i = 1; i < rows.size(); ++i) {
            std::vector<std::string> const f = Fields(rows[i]);
            ASSERT_EQ(f.size(), 12u) << rows[i];
            int const nObj = std::atoi(f[1].c_str());
            auto const it = peers.find(nObj);
            if (it == peers.end()) {
                // pdfimages refuses images without BitsPerComponent and of absurd size.
                EXPECT_TRUE(file == In("images.pdf")) << file << ": " << rows[i];
                continue;
            }
            std::vector<std::string> const& p = it->second.f;
            EXPECT_EQ(f[2], p[3]) << file << ": " << rows[i];
            EXPECT_EQ(f[3], p[4]) << file << ": " << rows[i];
            EXPECT_EQ(f[4], p[7]) << file << ": " << rows[i];
            EXPECT_EQ(PeerColor(f[5]), p[5]) << file << ": " << rows[i];
            // pdfimages prints whole numbers, so a difference of up to one is accepted. atof skips
            // the padding in our field.
            EXPECT_NEAR(std::atof(f[6].c_str()), it->second.dLowest, 1.0) << file << ": " << rows[i];
            EXPECT_NEAR(std::atof(f[9].c_str()), PeerBytes(p[14]), PeerPrecision(p[14])) << file << ": " << rows[i];
            ++nCompared;
            // Erasing marks the object as seen. What is left after the loop are images we lack,
            // and a second row for the same object would find no peer. It has to come last, since
            // p refers into the erased entry.
            peers.erase(it);
        }
        // Every image the peer lists has a row.
        for (auto const& [nObj, peer] : peers)
            ADD_FAILURE() << file << ": no row for object " << nObj;
    }
    EXPECT_GT(nCompared, 0);
}

// pdffonts' type column of a row of ours.
std::string PeerFontType(std::string const& type, bool bCID)
{
    // Only the three spellings that differ are changed; others, such as TrueType, are the same in
    // both lists.
    if (!bCID)
        return type == "Type1" ? "Type 1" : type == "Type1C" ? "Type 1C" : type == "Type3" ? "Type 3" : type;
    // pdffonts names CID fonts by the kind of the descendant font, so whatever is neither TrueType
    // nor Type1C counts as CID Type 0.
    return type == "TrueType" ? "CID TrueType" : type == "Type1C" ? "CID Type 0C" : "CID Type 0";
}

TEST(OptimizerReports, FontsAgainstPdffonts)
{
    if (!vorlex_test::HaveTool("pdffonts"))
        GTEST_SKIP() << "needs pdffonts";
    std::vector<std::string> files = RealFiles();
    if (HavePython())
        files.push_back(In("fonts.pdf"));
    if (files.empty())
        GTEST_SKIP() << "needs texlive-latex-base-doc";
    for (std::string const& file : files) {
        std::string const report = FontReport(file);
        ASSERT_NE(report, "") << file;
        // A multiset, because two fonts of a file can give the same key and their number must
        // agree, while the order need not.
        std::multiset<std::string> ours;
        std::vector<std::string> const rows = Lines(report);
        for (size_t i = 1; i < rows.size(); ++i) {
            std::vector<std::string> const f = Fields(rows[i]);
            ASSERT_EQ(f.size(), 7u) << rows[i];
            // Takes off the quotes around the name.
            std::string const name = f[0].substr(1, f[0].size() - 2);
            bool const bType3 = f[1] == "Type3";
            // The key is name, type, embedded and subsetted: the Arial row of the fixture gives
            // "Arial|TrueType|yes|yes". Our report has N/A as the embedding of Type3 fonts, so
            // both sides put a dash there. N/A for subsetting counts as "no".
            ours.insert((name == "<unknown>" ? "[none]" : name) + "|" + PeerFontType(f[1], f[3] == "CID") + "|" +
                        (bType3 ? "-" : f[4] == "Embedded" ? "yes" : "no") + "|" +
                        (f[5] == "Subsetted" ? "yes" : "no"));
        }
        std::multiset<std::string> peers;
        std::vector<std::string> const list = Lines(RunCommand("pdffonts " + ShellQuote(file) + " 2>/dev/null"));
        for (size_t i = 2; i < list.size(); ++i) {
            std::string const& line = list[i];
            std::string name = line.substr(0, line.find(' '));
            // Columns by position: name 37, type 18, encoding 17, then emb and sub.
            std::string type = line.substr(37, 17);
            // The type can hold blanks, as in "CID TrueType", so it is cut out by position and
            // only its padding is removed. If it is all blanks, npos + 1 is 0 and the text becomes
            // empty.
            type.erase(type.find_last_not_of(' ') + 1);
            // pdffonts marks fonts in an OpenType wrapper, "Type 1C (OT)" for instance. Our types
            // have no such mark, so it is dropped.
            if (type.size() > 5 && type.compare(type.size() - 5, 5, " (OT)") == 0)
                type.erase(type.size() - 5);
            std::istringstream rest(line.substr(72));
            std::string emb;
            std::string sub;
            rest >> emb >> sub;
            // A subset name starts with a tag of six letters and a plus sign: "ABCDEF+Arial" has
            // the plus at index 6 and becomes "Arial" once seven characters are erased. The tag,
            // not the column of pdffonts, decides whether the font counts as subsetted.
            bool const bTagged = name.size() > 7 && name[6] == '+';
            if (bTagged)
                name.erase(0, 7);
            peers.insert(name + "|" + type + "|" + (type == "Type 3" ? "-" : emb) + "|" + (bTagged ? "yes" : "no"));
        }
        // On a mismatch the message holds both sets of keys, the file and our full report.
        EXPECT_EQ(ours, peers) << file << "\n" << report;
    }
}

} // namespace
