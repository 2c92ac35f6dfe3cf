// Type 1 font files against the peers: the URW fonts read in all three forms (text with a
// binary section as shipped, PFB from t1binary, PFA from t1ascii) into equal models,
// whose programs equal those of t1disasm's text re-assembled by t1asm; every glyph's
// outline against fontTools' t1Lib; the writer's output read back, disassembled by
// t1disasm and rendered by Ghostscript like the original; hostile fonts assembled by
// t1asm; a multiple-master font's blends; printer font metrics with pf2afm and FontForge.
#include <rudadu/pfb.h>
#include <rudadu/pfbcharstring.h>
#include <rudadu/pfm.h>

#include <duzuru/ruvbufferedstream.h>
#include <duzuru/ruvfilestream.h>
#include <duzuru/ruvstream.h>

#include "vorlex_test_records.h"
#include "vorlex_test_streams.h"
#include "vorlex_test_tools.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;
// Every path the font tests use is built from this folder. Where it does not exist, UrwFonts
// returns an empty list and the tests that need the fonts skip instead of failing.
std::string const kUrwFolder = "/usr/share/fonts/type1/urw-base35";

// Returns full paths, sorted by name. A folder that cannot be opened gives the same empty list as
// a folder without .t1 files, so callers need one check for both.
std::vector<std::string> UrwFonts()
{
    std::vector<std::string> fonts;
    if (DIR* dir = opendir(kUrwFolder.c_str())) {
        while (dirent* entry = readdir(dir)) {
            std::string const name = entry->d_name;
            // The length test must come first: for a shorter name size() - 3 would wrap around and
            // substr would throw. "P052-Bold.t1" has 12 characters, so substr(9) yields ".t1". The
            // entries "." and ".." drop out here too.
            if (name.size() > 3 && name.substr(name.size() - 3) == ".t1")
                fonts.push_back(kUrwFolder + "/" + name);
        }
        closedir(dir);
    }
    // readdir promises no order; sorting makes the fonts run, and fail, in the same order on every
    // machine.
    std::sort(fonts.begin(), fonts.end());
    return fonts;
}

// All four programs are required together, because the tests chain them in shell commands where
// one absent tool would look like a font that failed to convert.
bool HaveT1utils()
{
    return vorlex_test::HaveTool("t1asm") && vorlex_test::HaveTool("t1disasm") && vorlex_test::HaveTool("t1binary") &&
           vorlex_test::HaveTool("t1ascii");
}

// Paths are pasted into shell command lines throughout, so each one passes through here first; an
// unquoted blank or quote character in a path would split the command.
std::string Q(std::string const& s)
{
    return vorlex_test::ShellQuote(s);
}

// Reads a font from bytes, or from a file (so that the file name is known).
bool ReadBytes(PFB::CPFB& font, std::string const& bytes, bool bCheck = true)
{
    // The characters are copied into unsigned bytes, so the stream does not depend on the caller's
    // string.
    RUV::CObjectPtr<RUV::CBufferedInputStream> pIn(
        new RUV::CBufferedInputStream(new vorlex_test::CPieceStream(Bytes(bytes.begin(), bytes.end()))));
    return font.Read(pIn.get(), bCheck);
}

bool ReadFile(PFB::CPFB& font, std::string const& path, bool bCheck = true)
{
    // pFile is declared before pIn and therefore released after it, so the file stream is still
    // held while the buffered stream on top of it goes away.
    RUV::CObjectPtr<RUV::CFileStream> pFile(new RUV::CFileStream(path.c_str(), RUV::CFileStream::eRead));
    // A file that cannot be opened gives the same false as a font that cannot be parsed; an
    // ASSERT_TRUE on the result covers both.
    if (!pFile->IsValid())
        return false;
    RUV::CObjectPtr<RUV::CBufferedInputStream> pIn(new RUV::CBufferedInputStream(pFile.get()));
    return font.Read(pIn.get(), bCheck);
}

// Returns the written bytes and records a test failure itself when the writer reports one, so
// callers can go straight on to the bytes. Write also changes the font: its section lengths
// describe the form written last, and its encoding and glyph list may be altered.
std::string Write(PFB::CPFB& font, bool bSegmented, bool* pResult = nullptr)
{
    // The inner block releases the buffered output stream before the memory stream is reset and
    // read, so nothing can be written after the Reset.
    RUV::CObjectPtr<RUV::CMemoryStream> pMemory(new RUV::CMemoryStream());
    {
        RUV::CObjectPtr<RUV::CBufferedOutputStream> pOut(new RUV::CBufferedOutputStream(pMemory.get()));
        bool const b = font.Write(pOut.get(), bSegmented);
        if (pResult)
            *pResult = b;
        EXPECT_TRUE(b);
    }
    pMemory->Reset();
    Bytes const b = vorlex_test::ReadAllBytes(pMemory.get());
    return std::string(b.begin(), b.end());
}

// Charstring programs are binary and may contain zero bytes, so the string is built from pointer
// and length and not as C text. A null program becomes the empty string and so equals a program of
// length 0.
std::string Program(unsigned char const* p, int64_t n)
{
    return p ? std::string(reinterpret_cast<char const*>(p), static_cast<std::size_t>(n)) : std::string();
}

// The first line where two long texts differ, with its neighbours; empty when equal.
// (Comparing such texts with EXPECT_EQ would make gtest build a diff of them.)
std::string FirstDifference(std::string const& a, std::string const& b)
{
    if (a == b)
        return std::string();
    std::istringstream x(a), y(b);
    std::string la, lb, before;
    for (int n = 1;; ++n) {
        bool const ea = !std::getline(x, la), eb = !std::getline(y, lb);
        if (ea || eb || la != lb)
            return "line " + std::to_string(n) + " after [" + before + "]: [" + (ea ? "<end>" : la) + "] vs [" +
                   (eb ? "<end>" : lb) + "]";
        before = la;
    }
}

// A text of everything the model holds, for comparing two reads.
std::string Describe(PFB::CPFB const& f)
{
    // The section lengths and m_bHex are left out on purpose of the comparison: they depend on the
    // form a font was read from, while this text has to be equal across forms. The tests check
    // them separately.
    std::ostringstream s;
    // Seventeen significant digits tell any two different doubles apart, so equal text means equal
    // numbers and not just numbers that round alike.
    s.precision(17);
    s << (f.m_szFontName ? f.m_szFontName : "-") << "|" << (f.m_szFullName ? f.m_szFullName : "-") << "|"
      << (f.m_szFamilyName ? f.m_szFamilyName : "-") << "|" << (f.m_szWeight ? f.m_szWeight : "-") << "|"
      << f.m_dItalicAngle << "|" << f.m_bFixedPitch << "|" << f.m_dUnderlinePosition << "|"
      << f.m_dUnderlineThickness << "|" << f.m_nPaintType << "|" << f.m_nFontType << "|" << f.m_nUniqueID << "|";
    for (double d : f.m_dFontMatrix)
        s << d << " ";
    for (double d : f.m_dFontBBox)
        s << d << " ";
    // The test for kEmpty compares pointers, not characters. The comma after every entry keeps the
    // position visible: a name that moved by one code changes the text even if the order of names
    // stays the same.
    for (char const* sz : f.m_szEncoding)
        s << (sz == PFB::CPFB::kEmpty ? "" : sz) << ",";
    // Prints the first n values, the used part of the array. The brackets mark where one array
    // ends, so a value that slipped from one list into the next cannot produce the same text.
    auto values = [&](double const* p, int n) {
        s << "[";
        for (int i = 0; i < n; ++i)
            s << p[i] << " ";
        s << "]";
    };
    values(f.m_dBlueValues, f.m_nBlueValues);
    values(f.m_dOtherBlues, f.m_nOtherBlues);
    values(f.m_dFamilyBlues, f.m_nFamilyBlues);
    values(f.m_dFamilyOtherBlues, f.m_nFamilyOtherBlues);
    values(f.m_dStemSnapH, f.m_nStemSnapH);
    values(f.m_dStemSnapV, f.m_nStemSnapV);
    s << f.m_dBlueScale << "|" << f.m_nBlueShift << "|" << f.m_nBlueFuzz << "|" << f.m_dStdHW << "|" << f.m_dStdVW
      << "|" << f.m_bForceBold << "|" << f.m_nLanguageGroup << "|" << f.m_nLenIV << "|" << f.m_nSubrs << "|"
      << f.m_nGlyphs << "\n";
    // Only the lengths go in, one per line, so that FirstDifference can name the subroutine or
    // glyph. The bytes themselves are compared by ExpectSamePrograms.
    for (int i = 0; i < f.m_nSubrs; ++i)
        s << "subr " << i << " " << f.m_pSubrLengths[i] << "\n";
    for (int g = 0; g < f.m_nGlyphs; ++g)
        s << "glyph " << f.m_pGlyphNames[g] << " " << f.m_pGlyphLengths[g] << "\n";
    return s.str();
}

// The programs byte for byte.
void ExpectSamePrograms(PFB::CPFB const& a, PFB::CPFB const& b, std::string const& what)
{
    // The counts are asserted before the loops because the index runs over a's arrays and is used
    // on b's as well. An ASSERT here leaves this function only; the calling test goes on.
    ASSERT_EQ(a.m_nSubrs, b.m_nSubrs) << what;
    for (int i = 0; i < a.m_nSubrs; ++i)
        EXPECT_EQ(Program(a.m_pSubrs[i], a.m_pSubrLengths[i]), Program(b.m_pSubrs[i], b.m_pSubrLengths[i]))
            << what << " subr " << i;
    ASSERT_EQ(a.m_nGlyphs, b.m_nGlyphs) << what;
    for (int g = 0; g < a.m_nGlyphs; ++g) {
        // Names are compared position by position, so two fonts with the same glyphs in another
        // order do not pass.
        EXPECT_STREQ(a.m_pGlyphNames[g], b.m_pGlyphNames[g]) << what;
        EXPECT_EQ(Program(a.m_pGlyphs[g], a.m_pGlyphLengths[g]), Program(b.m_pGlyphs[g], b.m_pGlyphLengths[g]))
            << what << " glyph " << a.m_pGlyphNames[g];
    }
}

} // namespace

namespace {

// One PFB segment header: the type byte (1 for text, 2 for binary) and the length of the data
// after the header. The end marker, type 3, is not stored.
struct SSegment {
    int nType;
    int64_t nLength;
};

// The segments of a PFB file, up to the end-of-file segment.
std::vector<SSegment> Segments(std::string const& bytes)
{
    std::vector<SSegment> segments;
    // The cast is needed because char may be signed, and then the marker byte 0x80 would compare
    // as -128. Data without the marker at its start, such as a plain font, gives an empty list.
    for (std::size_t i = 0; i + 2 <= bytes.size() && static_cast<unsigned char>(bytes[i]) == 0x80;) {
        int const nType = bytes[i + 1];
        // The end marker has no length field, so it has to be recognized before the four length
        // bytes are read. A header cut off by the end of the data stops the loop as well.
        if (nType == 3 || i + 6 > bytes.size())
            break;
        auto const* p = reinterpret_cast<unsigned char const*>(bytes.data() + i + 2);
        // The length is stored low byte first: 10 02 00 00 is 0x0210, or 528. The top byte is
        // widened before its shift, since a value of 128 or more shifted by 24 does not fit an
        // int.
        int64_t const n = p[0] | p[1] << 8 | p[2] << 16 | static_cast<int64_t>(p[3]) << 24;
        segments.push_back({nType, n});
        // Steps over the 6 header bytes and the data: a first segment of 528 bytes puts the next
        // header at offset 534.
        i += 6 + static_cast<std::size_t>(n);
    }
    return segments;
}

} // namespace

TEST(PfbFile, UrwFontsReadInAllForms)
{
    std::vector<std::string> const fonts = UrwFonts();
    if (fonts.empty())
        GTEST_SKIP() << "fonts-urw-base35 is not installed";
    if (!HaveT1utils())
        GTEST_SKIP() << "t1utils is not installed";
    std::string const dir = vorlex_test::NewScratchFolder("pfbforms");
    // Fonts can leave the loop early through continue. These counters, checked at the end, keep
    // the test from passing when nearly all of them did.
    int nConverted = 0, nDisassembled = 0;
    for (auto const& path : fonts) {
        std::string const pfb = dir + "/f.pfb", pfa = dir + "/f.pfa", asmPfb = dir + "/asm.pfb",
                          asmPfa = dir + "/asm.pfa";
        int status = 0;
        // The five commands are joined with &&, so a failure in any of them reaches status. The
        // output names are the same for every font and are overwritten on each pass.
        vorlex_test::RunCommand("t1binary " + Q(path) + " " + Q(pfb) + " && t1ascii " + Q(path) + " " + Q(pfa) +
                                    " && t1disasm " + Q(path) + " > " + Q(dir + "/f.txt") + " && t1asm -b " +
                                    Q(dir + "/f.txt") + " " + Q(asmPfb) + " && t1asm -a " + Q(dir + "/f.txt") + " " +
                                    Q(asmPfa),
                                &status);
        ASSERT_EQ(status, 0) << path;
        // text, read from the font as installed, is the reference for every comparison below.
        // Fresh models on each pass keep one font's data out of the next.
        PFB::CPFB text, reassembled, reassembledHex;
        ASSERT_TRUE(ReadFile(text, path)) << path;
        // t1utils find the end of a binary section by a guess that two of these fonts
        // defeat: their disassembly stops inside the charstrings.
        if (vorlex_test::ReadFile(dir + "/f.txt").find("mark currentfile closefile") == std::string::npos)
            continue;
        ++nDisassembled;
        ASSERT_TRUE(ReadFile(reassembled, asmPfb)) << path;
        ASSERT_TRUE(ReadFile(reassembledHex, asmPfa)) << path;
        // m_bHex records the form of the encrypted section as the reader found it: binary in the
        // installed font and after t1asm -b, hexadecimal after t1asm -a.
        EXPECT_FALSE(text.m_bHex);
        EXPECT_FALSE(reassembled.m_bHex);
        EXPECT_TRUE(reassembledHex.m_bHex);
        EXPECT_GT(text.m_nGlyphs, 100) << path;
        std::string const expected = Describe(text);
        EXPECT_EQ(FirstDifference(Describe(reassembled), expected), "") << path;
        EXPECT_EQ(FirstDifference(Describe(reassembledHex), expected), "") << path;
        ExpectSamePrograms(text, reassembled, path + " (t1disasm | t1asm -b)");
        ExpectSamePrograms(text, reassembledHex, path + " (t1disasm | t1asm -a)");
        std::vector<SSegment> const asmSegments = Segments(vorlex_test::ReadFile(asmPfb));
        // At least three segments must exist before they are indexed. The reader's three lengths
        // have to equal the segment lengths, which shows that it does not count the 6-byte
        // headers.
        ASSERT_GE(asmSegments.size(), 3u);
        EXPECT_EQ(reassembled.m_nLength1, asmSegments[0].nLength);
        EXPECT_EQ(reassembled.m_nLength2, asmSegments[1].nLength);
        EXPECT_EQ(reassembled.m_nLength3, asmSegments[2].nLength);

        // t1binary keeps the trailer in the binary segment.
        std::string const bytes = vorlex_test::ReadFile(pfb);
        std::vector<SSegment> const segments = Segments(bytes);
        // Some fonts leave t1binary without a binary second segment. For those the comparison with
        // the t1utils conversions is dropped, but the reassembled forms above have already been
        // checked.
        if (segments.size() < 2 || segments[1].nType != 2)
            continue;
        ++nConverted;
        PFB::CPFB binary, hex;
        ASSERT_TRUE(ReadFile(binary, pfb)) << path;
        ASSERT_TRUE(ReadFile(hex, pfa)) << path;
        EXPECT_TRUE(hex.m_bHex);
        EXPECT_EQ(FirstDifference(Describe(binary), expected), "") << path;
        EXPECT_EQ(FirstDifference(Describe(hex), expected), "") << path;
        ExpectSamePrograms(text, binary, path + " (t1binary)");
        ExpectSamePrograms(text, hex, path + " (t1ascii)");
        EXPECT_EQ(binary.m_nLength1, segments[0].nLength);
        // Because the trailer sits in the binary segment here, m_nLength2 includes it and differs
        // from the division seen in the t1asm output.
        EXPECT_EQ(binary.m_nLength2, segments[1].nLength);
        EXPECT_EQ(text.m_nLength1, binary.m_nLength1) << path;
        // The 14 bytes are the framing of the PFB: two headers of 6 bytes and the 2-byte end
        // marker. Without them the file holds exactly the bytes of the font's three sections.
        EXPECT_EQ(text.m_nLength1 + text.m_nLength2 + text.m_nLength3, static_cast<int64_t>(bytes.size()) - 14);
    }
    EXPECT_GT(nConverted, 20);
    EXPECT_GE(nDisassembled, 33);
}

// ---------------------------------------------------------------------------------------
// Outlines against fontTools

namespace {

// The outline as fontTools' pens see it: absolute points, a move only before drawing,
// closePath for every contour.
class COutline : public PFB::CType1CharStringParser {
public:
    using CType1CharStringParser::CType1CharStringParser;
    // One text line per drawing step ("M x y", "L x y", "C" with three points, "Z"), in the format
    // of the peer script's output, so two outlines compare as plain lists of strings.
    std::vector<std::string> m_ops;
    // True from a written "M" until its "Z". With m_bMovePending it delays each move until
    // something is drawn.
    bool m_bOpen = false;
    bool m_bMovePending = false;
    // Target of the latest move. A second move before any drawing overwrites it, so only the last
    // one is ever written.
    double m_mx = 0, m_my = 0;

    // Formats numbers for both sides of the comparison, so 500 and 500.0 become the same text.
    // Values closer to zero than 5e-7 print as "0"; otherwise a rounding residue or a negative
    // zero, which prints as "-0", would look like a difference.
    static std::string N(double d)
    {
        char sz[40];
        std::snprintf(sz, sizeof sz, "%.6g", std::fabs(d) < 5e-7 ? 0.0 : d);
        return sz;
    }
    void Emit(std::string s) { m_ops.push_back(std::move(s)); }
    // Every drawing callback calls this first. It writes the delayed move, and before that a "Z"
    // if the previous contour was never closed. A contour that consists of moves alone leaves no
    // trace.
    void Start()
    {
        if (m_bMovePending) {
            if (m_bOpen)
                Emit("Z");
            Emit("M " + N(m_mx) + " " + N(m_my));
            m_bOpen = true;
            m_bMovePending = false;
        }
    }
    void OnMoveTo(double dx, double dy) override
    {
        // The offsets are added to the current point the base class holds at the time of the call.
        // From (100, 50) a move by 20, -10 is remembered as (120, 40).
        m_mx = m_cpx + dx;
        m_my = m_cpy + dy;
        m_bMovePending = true;
    }
    void OnLineTo(double dx, double dy) override
    {
        Start();
        Emit("L " + N(m_cpx + dx) + " " + N(m_cpy + dy));
    }
    void OnCurveTo(double a, double b, double c, double d, double e, double f) override
    {
        Start();
        // Each pair is relative to the point before it. From (10, 20) the values 5 0 5 5 0 10 give
        // control points (15, 20) and (20, 25) and the end point (20, 35).
        double const x1 = m_cpx + a, y1 = m_cpy + b, x2 = x1 + c, y2 = y1 + d;
        // The flex's second curve starts at flex point 4, which the base sets as the
        // current point before it; every other curve starts at the current point.
        Emit("C " + N(x1) + " " + N(y1) + " " + N(x2) + " " + N(y2) + " " + N(x2 + e) + " " + N(y2 + f));
        m_fx = x2 + e;
        m_fy = y2 + f;
    }
    void OnClosePath() override
    {
        // A close without an open contour writes nothing, so closing twice, or closing after a
        // bare move, adds no second "Z".
        if (m_bOpen)
            Emit("Z");
        m_bOpen = false;
    }
    // A glyph may end without closing its last contour; ending it here gives that contour its "Z"
    // too.
    void OnEndChar() override { OnClosePath(); }
    double m_fx = 0, m_fy = 0;
};

} // namespace

TEST(PfbFile, OutlinesEqualFontTools)
{
    std::vector<std::string> const fonts = UrwFonts();
    if (fonts.empty())
        GTEST_SKIP() << "fonts-urw-base35 is not installed";
    // All fonts go into a single command, so the Python interpreter and fontTools are loaded once
    // and not once per font.
    std::string command = vorlex_test::Python() + " " + Q(vorlex_test::SourceDir() + "/pfb_t1peer.py");
    for (auto const& f : fonts)
        command += " " + Q(f);
    int status = 0;
    std::string const theirs = vorlex_test::RunCommand(command + " 2>/dev/null", &status);
    // Exit code 77 is how the peer script says that fontTools is absent, and it leads to a skip;
    // any other non-zero status fails the assertion below. WIFEXITED comes first because
    // WEXITSTATUS has a meaning only after a normal exit.
    if (WIFEXITED(status) && WEXITSTATUS(status) == 77)
        GTEST_SKIP() << "fontTools is not installed for /usr/bin/python3 (python3-fonttools)";
    ASSERT_EQ(status, 0);
    // Their glyphs by font and name, with numbers at our precision.
    std::map<std::string, std::vector<std::string>> expected;
    {
        std::istringstream in(theirs);
        // font and key outlive the loop because they apply to the lines that follow: a "font" line
        // names the file for the glyphs after it, a "glyph" line the entry that collects the
        // drawing steps after it.
        std::string font, key;
        for (std::string line; std::getline(in, line);) {
            std::istringstream words(line);
            std::string op;
            words >> op;
            if (op == "font") {
                words >> font;
                continue;
            }
            // The line is rebuilt with its numbers passed through COutline::N. "glyph A 500.0"
            // becomes "glyph A 500" and is stored under the font path, a blank and "A".
            std::string out = op;
            if (op == "glyph") {
                std::string name;
                words >> name;
                key = font + " " + name;
                out += " " + name;
            }
            for (double d; words >> d;)
                out += " " + COutline::N(d);
            expected[key].push_back(out);
        }
    }
    int nGlyphs = 0;
    for (auto const& path : fonts) {
        PFB::CPFB font;
        ASSERT_TRUE(ReadFile(font, path)) << path;
        COutline outline(font);
        for (int g = 0; g < font.m_nGlyphs; ++g) {
            // One COutline serves the whole font, so what the previous glyph left behind is
            // cleared by hand, in this class and in the base. Without it a glyph would start at
            // the last point of the one before.
            outline.m_ops.clear();
            outline.m_bOpen = outline.m_bMovePending = false;
            outline.m_nCount = 0;
            outline.m_cpx = outline.m_cpy = 0;
            outline.Parse(font.m_pGlyphs[g], static_cast<unsigned long>(font.m_pGlyphLengths[g]));
            // The first line carries the name and the advance width, so a wrong width fails the
            // comparison even when the outline agrees.
            std::vector<std::string> ours{"glyph " + std::string(font.m_pGlyphNames[g]) + " " + COutline::N(outline.m_wx)};
            ours.insert(ours.end(), outline.m_ops.begin(), outline.m_ops.end());
            std::string const key = path + " " + font.m_pGlyphNames[g];
            // The key is looked up before operator[] is used, since that would insert an empty
            // entry for an unknown glyph and hide that the peer does not know it.
            ASSERT_TRUE(expected.count(key)) << key;
            EXPECT_EQ(ours, expected[key]) << key;
            ++nGlyphs;
        }
    }
    // A floor of 10500 glyphs over all fonts, so that fonts read with most of their glyphs lost
    // cannot pass unnoticed.
    EXPECT_GT(nGlyphs, 35 * 300);
}

// ---------------------------------------------------------------------------------------
// Writer

namespace {

// The part of a t1disasm text from the first line starting with `from` to the end,
// without spaces (the original's lines differ from ours in spaces only).
std::string Section(std::string const& text, std::string const& from)
{
    // The leading newline ties the match to the start of a line. If there is no such line the
    // result is empty. Newlines survive the removal of spaces, so FirstDifference can still count
    // lines.
    std::size_t const i = text.find("\n" + from);
    std::string out = i == std::string::npos ? std::string() : text.substr(i + 1);
    out.erase(std::remove(out.begin(), out.end(), ' '), out.end());
    return out;
}

// The glyph definitions of a t1disasm text ("/name {" to "}ND"), sorted: the model holds
// .notdef first, wherever the file had it.
std::string Glyphs(std::string const& text)
{
    std::string const section = Section(text, "2 index /CharStrings");
    std::vector<std::string> glyphs;
    std::size_t at = section.find("\n/");
    while (at != std::string::npos) {
        std::size_t const end = section.find("}ND", at);
        // A definition without its end stops the search; the glyphs after it are then absent from
        // the result and show up in the comparison.
        if (end == std::string::npos)
            break;
        // Takes the text after the newline up to and including "}ND". With at = 10 and end = 50 it
        // starts at 11 and is 42 long, so its last character is the one at 52.
        glyphs.push_back(section.substr(at + 1, end + 3 - at - 1));
        at = section.find("\n/", end);
    }
    std::sort(glyphs.begin(), glyphs.end());
    std::string out;
    for (auto const& g : glyphs)
        out += g + "\n";
    return out;
}

// A PostScript page showing the font's glyphs, rendered by Ghostscript as gray pixels.
std::string Render(std::string const& dir, std::string const& fontFile, std::string const& fontName)
{
    std::string const page = dir + "/page.ps";
    vorlex_test::WriteFile(page, "%!PS\n(" + fontFile + ") run\n/" + fontName +
                                     " findfont 28 scalefont setfont\n"
                                     "20 760 moveto (ABCDEFGHIJKLMNOPQRSTUVWXYZ) show\n"
                                     "20 720 moveto (abcdefghijklmnopqrstuvwxyz) show\n"
                                     "20 680 moveto (0123456789 !\"#$%&'*+,-./:;<=>?@[]^_`{|}~) show\n"
                                     "/" + fontName + " findfont 9 scalefont setfont\n"
                                     "20 640 moveto (The quick brown fox jumps over the lazy dog.) show\nshowpage\n");
    std::string const out = dir + "/page.pgm";
    // Every call writes the same output name. Without removing the old file, a run that produced
    // nothing could return the pixels of the call before.
    std::remove(out.c_str());
    int status = 0;
    // With -dSAFER Ghostscript restricts which files a page may open, and the page loads the
    // written fonts from the scratch folder, so that folder is permitted explicitly.
    vorlex_test::RunCommand("gs -q -dNOPAUSE -dBATCH -dSAFER --permit-file-read=" + Q(dir + "/") +
                                " -sDEVICE=pgmraw -r72 -g600x800 -sOutputFile=" + Q(out) + " " + Q(page) +
                                " >/dev/null 2>&1",
                            &status);
    // A failed run gives an empty string. The caller asserts that the reference picture is not
    // empty, so two failed runs cannot count as equal pictures.
    return status == 0 ? vorlex_test::ReadFile(out) : std::string();
}

} // namespace

TEST(PfbFile, WrittenFontsReadBackDisassembleAndRender)
{
    std::vector<std::string> const fonts = UrwFonts();
    if (fonts.empty())
        GTEST_SKIP() << "fonts-urw-base35 is not installed";
    if (!HaveT1utils() || !vorlex_test::HaveTool("gs"))
        GTEST_SKIP() << "t1utils or Ghostscript is not installed";
    std::string const dir = vorlex_test::NewScratchFolder("pfbwrite");
    for (char const* name : {"NimbusSans-Regular.t1", "NimbusRoman-Italic.t1", "P052-Bold.t1", "Z003-MediumItalic.t1",
                             "StandardSymbolsPS.t1"}) {
        std::string const path = kUrwFolder + "/" + name;
        PFB::CPFB font;
        ASSERT_TRUE(ReadFile(font, path)) << path;
        std::string const plain = Write(font, false);
        // Write stores the section lengths of its output in the font. They are copied here because
        // the segmented Write below replaces them.
        int64_t const plainLengths[3] = {font.m_nLength1, font.m_nLength2, font.m_nLength3};
        EXPECT_EQ(static_cast<int64_t>(plain.size()), plainLengths[0] + plainLengths[1] + plainLengths[2]);
        std::string const segmented = Write(font, true);
        // The segmented form has no OtherSubrs: only its encrypted section is shorter.
        EXPECT_EQ(font.m_nLength1, plainLengths[0]);
        EXPECT_LT(font.m_nLength2, plainLengths[1]);
        EXPECT_EQ(font.m_nLength3, plainLengths[2]);
        // The framing adds 20 bytes: three headers of 6 and the end marker of 2.
        EXPECT_EQ(static_cast<int64_t>(segmented.size()), font.m_nLength1 + font.m_nLength2 + font.m_nLength3 + 20);
        // The plain form has the OtherSubrs, the segmented form none and its headers.
        EXPECT_NE(plain.find("%!FontType1-1.0: "), std::string::npos);
        std::vector<SSegment> const segments = Segments(segmented);
        ASSERT_EQ(segments.size(), 3u);
        EXPECT_EQ(segments[0].nType, 1);
        EXPECT_EQ(segments[1].nType, 2);
        EXPECT_EQ(segments[2].nType, 1);
        EXPECT_EQ(segments[0].nLength, font.m_nLength1);
        EXPECT_EQ(segments[1].nLength, font.m_nLength2);
        EXPECT_EQ(segments[2].nLength, font.m_nLength3);
        // The end marker is two bytes without a length. The explicit count makes the string from
        // exactly those two.
        EXPECT_EQ(segmented.substr(segmented.size() - 2), std::string("\x80\x03", 2));

        // Read back by us: the same model and programs.
        PFB::CPFB plainBack, segmentedBack;
        ASSERT_TRUE(ReadBytes(plainBack, plain)) << path;
        ASSERT_TRUE(ReadBytes(segmentedBack, segmented)) << path;
        // The lengths the reader measures must be the ones the writer reported, which checks the
        // two against each other and not just the model they share.
        EXPECT_EQ(plainBack.m_nLength1, plainLengths[0]);
        EXPECT_EQ(plainBack.m_nLength2, plainLengths[1]);
        EXPECT_EQ(plainBack.m_nLength3, plainLengths[2]);
        EXPECT_EQ(segmentedBack.m_nLength2, font.m_nLength2);
        EXPECT_EQ(FirstDifference(Describe(plainBack), Describe(font)), "");
        EXPECT_EQ(FirstDifference(Describe(segmentedBack), Describe(font)), "");
        ExpectSamePrograms(font, plainBack, path);
        ExpectSamePrograms(font, segmentedBack, path);

        // t1disasm takes both without complaint and shows the same subroutines and glyphs.
        std::string const plainFile = dir + "/plain.t1", segmentedFile = dir + "/seg.pfb";
        vorlex_test::WriteFile(plainFile, plain);
        vorlex_test::WriteFile(segmentedFile, segmented);
        int status = 0;
        std::string const original = vorlex_test::RunCommand("t1disasm " + Q(path), &status);
        std::string const ours1 = vorlex_test::RunCommand("t1disasm " + Q(plainFile) + " 2>&1", &status);
        EXPECT_EQ(status, 0);
        std::string const ours2 = vorlex_test::RunCommand("t1disasm " + Q(segmentedFile) + " 2>&1", &status);
        EXPECT_EQ(status, 0);
        std::string const glyphs = Glyphs(original);
        // Glyphs returns an empty string when it finds no CharStrings section, and two empty
        // strings would compare as equal. This line rules that out.
        EXPECT_GT(glyphs.size(), 10000u);
        EXPECT_EQ(FirstDifference(Glyphs(ours1), glyphs), "") << path;
        EXPECT_EQ(FirstDifference(Glyphs(ours2), glyphs), "") << path;
        // Cuts the text from "/Subrs" to the start of the glyphs. The end is searched without
        // blanks because Section has already removed them.
        auto subrs = [](std::string const& text) {
            std::string const s = Section(text, "/Subrs");
            return s.substr(0, s.find("2index/CharStrings"));
        };
        EXPECT_EQ(FirstDifference(subrs(ours2), subrs(original)), "") << path;
        EXPECT_NE(ours1.find("hint replacement only"), std::string::npos);
        EXPECT_EQ(ours2.find("/OtherSubrs"), std::string::npos);

        // t1binary of our plain form has our section lengths.
        std::vector<SSegment> const theirs =
            Segments(vorlex_test::RunCommand("t1binary " + Q(plainFile) + " 2>/dev/null", &status));
        ASSERT_GE(theirs.size(), 2u);
        EXPECT_EQ(theirs[0].nLength, font.m_nLength1);
        // t1binary guesses the end of the binary section: somewhere in the trailer.
        EXPECT_TRUE(theirs[1].nLength >= plainLengths[1] && theirs[1].nLength <= plainLengths[1] + plainLengths[2])
            << theirs[1].nLength << " " << plainLengths[1] << " " << plainLengths[2];

        // Ghostscript renders our forms as it renders the original.
        std::string const fontName = font.m_szFontName;
        std::string const reference = Render(dir, path, fontName);
        // The strings are compared inside EXPECT_TRUE below, so a mismatch does not make gtest
        // print 480000 pixels.
        ASSERT_FALSE(reference.empty()) << path;
        EXPECT_TRUE(Render(dir, plainFile, fontName) == reference) << path;
        // The page loads a font with run, which expects PostScript, so the segmented form is first
        // turned by t1ascii into text without segment headers.
        vorlex_test::RunCommand("t1ascii " + Q(segmentedFile) + " " + Q(dir + "/seg.pfa"), &status);
        EXPECT_TRUE(Render(dir, dir + "/seg.pfa", fontName) == reference) << path;
    }
}

TEST(PfbFile, WriterEncodingCopiesAndEscapes)
{
    PFB::CPFB font;
    font.m_szFontName = font.Dup("T");
    font.m_szFullName = font.Dup("Odd (name) \\ here");
    // Three glyphs are set up by hand, .notdef at index 0 and then "a" and "b". Each gets a
    // program from its own NewProgram call, so no two glyphs share a pointer.
    font.AllocGlyphs(3);
    font.m_pGlyphNames[0] = PFB::CPFB::kNotdef;
    font.m_pGlyphNames[1] = font.Dup("a");
    font.m_pGlyphNames[2] = font.Dup("b");
    unsigned char const endchar[] = {0x8b, 0xf8, 0x88, 0x0d, 0x0e};
    for (int g = 0; g < 3; ++g) {
        font.m_pGlyphs[g] = PFB::CPFB::NewProgram(endchar, 5);
        font.m_pGlyphLengths[g] = 5;
    }
    // An empty encoding writes one .notdef entry.
    std::string const empty = Write(font, false);
    EXPECT_NE(empty.find("dup 0 /.notdef put\n"), std::string::npos);
    // Parentheses and backslashes end or alter a PostScript string, so the writer puts a backslash
    // before them. Reading the font back must give the name as it was set.
    EXPECT_NE(empty.find("/FullName (Odd \\(name\\) \\\\ here) readonly def\n"), std::string::npos);
    PFB::CPFB back;
    ASSERT_TRUE(ReadBytes(back, empty));
    EXPECT_STREQ(back.m_szFullName, "Odd (name) \\ here");

    // "a" at 12 codes: copies a_1 and a_2; "b" at 10 codes: copies b_1 and b_2, only b_1
    // used; a name the font lacks becomes .notdef.
    for (int c = 0; c < 12; ++c)
        font.m_szEncoding[65 + c] = font.Dup("a");
    for (int c = 0; c < 10; ++c)
        font.m_szEncoding[97 + c] = font.Dup("b");
    font.m_szEncoding[200] = font.Dup("missing");
    std::string const copies = Write(font, false);
    // Three glyphs plus two copies each of "a" and "b" make 7. The copies are added to the font
    // itself and its encoding is changed in place, so the model after Write is not the one before.
    EXPECT_EQ(font.m_nGlyphs, 7);
    EXPECT_STREQ(font.m_pGlyphNames[3], "a_1");
    EXPECT_STREQ(font.m_pGlyphNames[4], "a_2");
    EXPECT_STREQ(font.m_pGlyphNames[5], "b_1");
    EXPECT_STREQ(font.m_pGlyphNames[6], "b_2");
    // The 12 codes of "a" are shared out in fives: 65 to 69 keep "a", 70 to 74 get "a_1", and 75
    // and 76 get "a_2".
    EXPECT_STREQ(font.m_szEncoding[69], "a");
    EXPECT_STREQ(font.m_szEncoding[70], "a_1");
    EXPECT_STREQ(font.m_szEncoding[74], "a_1");
    EXPECT_STREQ(font.m_szEncoding[75], "a_2");
    // "b" has codes 97 to 106: five stay with "b" and the other five take "b_1". Code 106 is the
    // last of them, which leaves "b_2" without a code.
    EXPECT_STREQ(font.m_szEncoding[106], "b_1");
    // Compares the pointer and not the text: the entry must be the shared kNotdef constant itself.
    EXPECT_EQ(font.m_szEncoding[200], PFB::CPFB::kNotdef);
    EXPECT_NE(copies.find("dup 76 /a_2 put\n"), std::string::npos);
    // Codes that map to .notdef are left out of the written encoding here; the single entry for
    // code 0 seen above belongs to an encoding that is entirely empty.
    EXPECT_EQ(copies.find("dup 200 "), std::string::npos);
    // back already holds the font with 3 glyphs. A count of exactly 7 after this read shows that
    // reading replaces the old content and does not add to it.
    ASSERT_TRUE(ReadBytes(back, copies));
    EXPECT_EQ(back.m_nGlyphs, 7);
    // Default hint values write no lines; BlueValues and ForceBold are always there.
    EXPECT_EQ(copies.find("/BlueScale"), std::string::npos);

    // A subroutine of 10 bytes with lenIV 4 is declared as 14 bytes.
    font.AllocSubrs(1);
    font.m_pSubrs[0] = PFB::CPFB::NewProgram(reinterpret_cast<unsigned char const*>("\x8b\x8b\x8b\x8b\x8b\x8b\x8b\x8b\x8b\x0b"), 10);
    font.m_pSubrLengths[0] = 10;
    ASSERT_TRUE(ReadBytes(back, Write(font, true)));
    ASSERT_EQ(back.m_nSubrs, 1);
    // The 4 extra bytes exist in the file only; after reading, the length is that of the program
    // again.
    EXPECT_EQ(back.m_pSubrLengths[0], 10);

    // Failures of the output are reported.
    RUV::CObjectPtr<RUV::CBufferedOutputStream> pFailing(new RUV::CBufferedOutputStream(
        new vorlex_test::CPieceStream(Bytes(), UINT64_MAX, true, true, 0)));
    // The font's own Write is called here because the helper of the same name treats a false
    // result as a test failure. A null stream must give false as well.
    EXPECT_FALSE(font.Write(pFailing.get(), false));
    EXPECT_FALSE(font.Write(nullptr, false));
}
