// Type 1 font files against the peers: the URW fonts read in all three forms (text with a
// binary section as shipped, PFB from t1binary, PFA from t1ascii) into equal models,
// whose programs equal those of t1disasm's text re-assembled by t1asm; every glyph's
// outline against fontTools' t1Lib; the writer's output read back, disassembled by
// t1disasm and rendered by Ghostscript like the original; hostile fonts assembled by
// t1asm; a multiple-master font's blends; printer font metrics with pf2afm and FontForge.
#include "vorlex_test_fonts.h"
#include <rudadu/fontfile/pfb.h>
#include <rudadu/fontfile/pfbcharstring.h>
#include <rudadu/fontfile/pfm.h>

#include <duzuru/core/ruvbufferedstream.h>
#include <duzuru/system/ruvfilestream.h>
#include <duzuru/core/ruvstream.h>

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
std::string const kUrwFolder = "/usr/share/fonts/type1/urw-base35";

// The fixed sample of fonts-urw-base35's Type 1 programs.
std::vector<std::string> UrwFonts()
{
    return vorlex_test::FontSample(kUrwFolder, ".t1");
}

// The four programs come from one package, but each is looked for, since the tests run different
// ones. Callers skip when this is false, so a machine without them reports no failure.
bool HaveT1utils()
{
    return vorlex_test::HaveTool("t1asm") && vorlex_test::HaveTool("t1disasm") && vorlex_test::HaveTool("t1binary") &&
           vorlex_test::HaveTool("t1ascii");
}

std::string Q(std::string const& s)
{
    return vorlex_test::ShellQuote(s);
}

// Reads a font from bytes, or from a file (so that the file name is known).
bool ReadBytes(PFB::CPFB& font, std::string const& bytes, bool bCheck = true)
{
    // The bytes pass through the suite's piece stream and then the buffered reader, so the font
    // sees a stream and not a memory block.
    RUV::CObjectPtr<RUV::CBufferedInputStream> pIn(
        new RUV::CBufferedInputStream(new vorlex_test::CPieceStream(Bytes(bytes.begin(), bytes.end()))));
    // With bCheck a glyph program that calls a missing subroutine makes Read return false, and
    // without it the same font is accepted. HostileFonts below relies on both.
    return font.Read(pIn.get(), bCheck);
}

// Returns false both for a file that does not open and for a font that does not parse, so callers
// print the path with their assertion.
bool ReadFile(PFB::CPFB& font, std::string const& path, bool bCheck = true)
{
    RUV::CObjectPtr<RUV::CFileStream> pFile(new RUV::CFileStream(path.c_str(), RUV::CFileStream::eRead));
    if (!pFile->IsValid())
        return false;
    RUV::CObjectPtr<RUV::CBufferedInputStream> pIn(new RUV::CBufferedInputStream(pFile.get()));
    return font.Read(pIn.get(), bCheck);
}

// Returns the written file as a string. Writing changes the font: m_nLength1 to m_nLength3 are set
// to the sections just written, and the encoding and glyph list can change too (see
// WriterEncodingCopiesAndEscapes). A caller that wants the lengths of two forms must copy the
// first set before the second call.
std::string Write(PFB::CPFB& font, bool bSegmented, bool* pResult = nullptr)
{
    RUV::CObjectPtr<RUV::CMemoryStream> pMemory(new RUV::CMemoryStream());
    {
        // The inner scope lets go of the buffered stream before the memory is read back, so the
        // result is not taken while output may still be waiting in the buffer.
        RUV::CObjectPtr<RUV::CBufferedOutputStream> pOut(new RUV::CBufferedOutputStream(pMemory.get()));
        bool const b = font.Write(pOut.get(), bSegmented);
        if (pResult)
            *pResult = b;
        EXPECT_TRUE(b);
    }
    // After writing, the stream stands at its end and has to go back to the start, or there would
    // be nothing to read.
    pMemory->Reset();
    Bytes const b = vorlex_test::ReadAllBytes(pMemory.get());
    return std::string(b.begin(), b.end());
}

// A null program and an empty one both become the empty string and so compare equal. The length is
// passed on because programs are binary and may hold zero bytes.
std::string Program(unsigned char const* p, int64_t n)
{
    return p ? std::string(reinterpret_cast<char const*>(p), static_cast<std::size_t>(n)) : std::string();
}

// The first line where two long texts differ, with its neighbours; empty when equal.
// (Comparing such texts with EXPECT_EQ would make gtest build a diff of them.)
std::string FirstDifference(std::string const& a, std::string const& b)
{
    // The empty result is what callers test for with EXPECT_EQ(..., ""), so a failure prints one
    // line and not two whole models.
    if (a == b)
        return std::string();
    std::istringstream x(a), y(b);
    std::string la, lb, before;
    for (int n = 1;; ++n) {
        // Both reads must happen in every round, hence two separate flags: if the second were
        // skipped when the first fails, lb would be stale in the message. The loop always ends,
        // since the end of either text returns. Texts that differ only in a final newline give
        // "<end>" on both sides.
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
    // Left out are m_bHex, the section lengths and the multiple-master data. The first two differ
    // between the forms of one font, so with them no two forms would compare equal.
    std::ostringstream s;
    // Seventeen significant digits are enough to tell any two different doubles apart, so equal
    // text means equal values.
    s.precision(17);
    // A null string prints as "-", which keeps a missing entry apart from an empty one and keeps
    // null away from the stream operator.
    s << (f.m_szFontName ? f.m_szFontName : "-") << "|" << (f.m_szFullName ? f.m_szFullName : "-") << "|"
      << (f.m_szFamilyName ? f.m_szFamilyName : "-") << "|" << (f.m_szWeight ? f.m_szWeight : "-") << "|"
      << f.m_dItalicAngle << "|" << f.m_bFixedPitch << "|" << f.m_dUnderlinePosition << "|"
      << f.m_dUnderlineThickness << "|" << f.m_nPaintType << "|" << f.m_nFontType << "|" << f.m_nUniqueID << "|";
    for (double d : f.m_dFontMatrix)
        s << d << " ";
    for (double d : f.m_dFontBBox)
        s << d << " ";
    // kEmpty is a marker compared by address, not by content. Unused codes print as nothing
    // between two commas, so they stay distinct from codes set to .notdef.
    for (char const* sz : f.m_szEncoding)
        s << (sz == PFB::CPFB::kEmpty ? "" : sz) << ",";
    // Prints only the n entries in use. The brackets matter: without them a value that moved from
    // the end of one array to the start of the next would go unnoticed.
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
    // Only the lengths go into the text. The program bytes are compared by ExpectSamePrograms.
    for (int i = 0; i < f.m_nSubrs; ++i)
        s << "subr " << i << " " << f.m_pSubrLengths[i] << "\n";
    for (int g = 0; g < f.m_nGlyphs; ++g)
        s << "glyph " << f.m_pGlyphNames[g] << " " << f.m_pGlyphLengths[g] << "\n";
    return s.str();
}

// The programs byte for byte.
void ExpectSamePrograms(PFB::CPFB const& a, PFB::CPFB const& b, std::string const& what)
{
    // The counts are asserted so that the loops don't index past the end of b's arrays. A failed
    // ASSERT leaves this helper only, and the calling test goes on.
    ASSERT_EQ(a.m_nSubrs, b.m_nSubrs) << what;
    for (int i = 0; i < a.m_nSubrs; ++i)
        EXPECT_EQ(Program(a.m_pSubrs[i], a.m_pSubrLengths[i]), Program(b.m_pSubrs[i], b.m_pSubrLengths[i]))
            << what << " subr " << i;
    ASSERT_EQ(a.m_nGlyphs, b.m_nGlyphs) << what;
    for (int g = 0; g < a.m_nGlyphs; ++g) {
        // Glyphs are matched by index, so both fonts must hold them in the same order and not just
        // the same set.
        EXPECT_STREQ(a.m_pGlyphNames[g], b.m_pGlyphNames[g]) << what;
        EXPECT_EQ(Program(a.m_pGlyphs[g], a.m_pGlyphLengths[g]), Program(b.m_pGlyphs[g], b.m_pGlyphLengths[g]))
            << what << " glyph " << a.m_pGlyphNames[g];
    }
}

} // namespace

namespace {

// One PFB segment header: type 1 is text, 2 is binary. The length counts the data only, without
// the six header bytes.
struct SSegment {
    int nType;
    int64_t nLength;
};

// The segments of a PFB file, up to the end-of-file segment.
std::vector<SSegment> Segments(std::string const& bytes)
{
    std::vector<SSegment> segments;
    // Two bytes suffice to look at a header, because the end-of-file segment is only 0x80 and its
    // type. Data that does not start with 0x80, such as a PFA, gives an empty list.
    for (std::size_t i = 0; i + 2 <= bytes.size() && static_cast<unsigned char>(bytes[i]) == 0x80;) {
        int const nType = bytes[i + 1];
        // Type 3 carries no length. A header cut off before its four length bytes ends the walk
        // too, so p below stays inside the string.
        if (nType == 3 || i + 6 > bytes.size())
            break;
        auto const* p = reinterpret_cast<unsigned char const*>(bytes.data() + i + 2);
        // The length is little-endian: bytes 00 02 00 00 give 2 << 8 = 512. The top byte is
        // widened first, because shifting a value of 0x80 or more left by 24 would not fit a
        // 32-bit int.
        int64_t const n = p[0] | p[1] << 8 | p[2] << 16 | static_cast<int64_t>(p[3]) << 24;
        segments.push_back({nType, n});
        // Steps over the header and its data. A length that reaches past the end is still
        // recorded, and then the loop condition stops the walk.
        i += 6 + static_cast<std::size_t>(n);
    }
    return segments;
}

} // namespace

// The font as shipped is the reference. It is read once, and each converted or re-assembled form
// must give the same description and the same program bytes.
TEST(PfbFile, UrwFontsReadInAllForms)
{
    std::vector<std::string> const fonts = UrwFonts();
    if (fonts.empty())
        GTEST_SKIP() << "fonts-urw-base35 is not installed";
    if (!HaveT1utils())
        GTEST_SKIP() << "t1utils is not installed";
    std::string const dir = vorlex_test::NewScratchFolder("pfbforms");
    // Fonts can leave the loop early through continue. These counters are checked at the end, so
    // that the test cannot pass by skipping nearly everything.
    int nConverted = 0, nDisassembled = 0;
    for (auto const& path : fonts) {
        std::string const pfb = dir + "/f.pfb", pfa = dir + "/f.pfa", asmPfb = dir + "/asm.pfb",
                          asmPfa = dir + "/asm.pfa";
        int status = 0;
        // The commands are chained with &&, so one status covers all five and a later command
        // never works on the output of a failed one. The files are overwritten for each font.
        vorlex_test::RunCommand("t1binary " + Q(path) + " " + Q(pfb) + " && t1ascii " + Q(path) + " " + Q(pfa) +
                                    " && t1disasm " + Q(path) + " > " + Q(dir + "/f.txt") + " && t1asm -b " +
                                    Q(dir + "/f.txt") + " " + Q(asmPfb) + " && t1asm -a " + Q(dir + "/f.txt") + " " +
                                    Q(asmPfa),
                                &status);
        ASSERT_EQ(status, 0) << path;
        PFB::CPFB text, reassembled, reassembledHex;
        ASSERT_TRUE(ReadFile(text, path)) << path;
        // Shipped fonts end at closefile and every glyph program runs.
        EXPECT_FALSE(text.m_bTruncated) << path;
        EXPECT_FALSE(text.m_bDamagedGlyphs) << path;
        // t1utils find the end of a binary section by a guess that two of these fonts
        // defeat: their disassembly stops inside the charstrings.
        if (vorlex_test::ReadFile(dir + "/f.txt").find("mark currentfile closefile") == std::string::npos)
            continue;
        ++nDisassembled;
        ASSERT_TRUE(ReadFile(reassembled, asmPfb)) << path;
        ASSERT_TRUE(ReadFile(reassembledHex, asmPfa)) << path;
        EXPECT_FALSE(text.m_bHex);
        EXPECT_FALSE(reassembled.m_bHex);
        EXPECT_TRUE(reassembledHex.m_bHex);
        EXPECT_GT(text.m_nGlyphs, 100) << path;
        // The re-assembled and the converted forms are all held against this one text, which comes
        // from the shipped file.
        std::string const expected = Describe(text);
        EXPECT_EQ(FirstDifference(Describe(reassembled), expected), "") << path;
        EXPECT_EQ(FirstDifference(Describe(reassembledHex), expected), "") << path;
        ExpectSamePrograms(text, reassembled, path + " (t1disasm | t1asm -b)");
        ExpectSamePrograms(text, reassembledHex, path + " (t1disasm | t1asm -a)");
        // t1asm -b writes text, binary and text again, one segment each here, so the three header
        // lengths can be held directly against the lengths the reader found. The assertion below
        // guards the indexing.
        std::vector<SSegment> const asmSegments = Segments(vorlex_test::ReadFile(asmPfb));
        ASSERT_GE(asmSegments.size(), 3u);
        EXPECT_EQ(reassembled.m_nLength1, asmSegments[0].nLength);
        EXPECT_EQ(reassembled.m_nLength2, asmSegments[1].nLength);
        EXPECT_EQ(reassembled.m_nLength3, asmSegments[2].nLength);

        // t1binary keeps the trailer in the binary segment.
        std::string const bytes = vorlex_test::ReadFile(pfb);
        std::vector<SSegment> const segments = Segments(bytes);
        // Without a binary second segment there is nothing to compare, so the font is passed over
        // and does not count as converted.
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
        // Here the second section is the whole binary segment with the trailer in it, so
        // m_nLength2 of this form is not comparable with that of the shipped file. Only the first
        // lengths and the totals are compared across the two.
        EXPECT_EQ(binary.m_nLength1, segments[0].nLength);
        EXPECT_EQ(binary.m_nLength2, segments[1].nLength);
        EXPECT_EQ(text.m_nLength1, binary.m_nLength1) << path;
        // The shipped form has no headers, so its three sections add up to the PFB's size less 14
        // bytes: two segment headers of 6 and the 2-byte end marker.
        EXPECT_EQ(text.m_nLength1 + text.m_nLength2 + text.m_nLength3, static_cast<int64_t>(bytes.size()) - 14);
    }
    // All but the programs that t1utils' guess stops inside (two of the 35) disassemble.
    int const nFonts = static_cast<int>(fonts.size());
    // For 35 fonts this asks for at least 18 converted (more than 35 / 2 = 17), and the next line
    // for at least 33 disassembled.
    EXPECT_GT(nConverted, nFonts / 2);
    EXPECT_GE(nDisassembled, nFonts - 2);
}

// ---------------------------------------------------------------------------------------
// Outlines against fontTools

namespace {

// The outline as fontTools' pens see it: absolute points, a move only before drawing,
// closePath for every contour.
class COutline : public PFB::CType1CharStringParser {
public:
    using CType1CharStringParser::CType1CharStringParser;
    // The drawing as text, one string per operation: "M x y", "L x y", "C" with three points, "Z".
    // The peer's lines are brought to the same spelling, so two vectors can be compared directly.
    std::vector<std::string> m_ops;
    // True while an "M" has been emitted without its "Z".
    bool m_bOpen = false;
    // A move has been seen but not written yet. It is written when something is drawn, so of
    // several moves in a row only the last one shows, and a move at the end of a glyph shows not
    // at all.
    bool m_bMovePending = false;
    double m_mx = 0, m_my = 0;

    // Six significant digits absorb small rounding differences between the two implementations:
    // 123.4567 becomes "123.457". Values within 5e-7 of zero, negative zero included, become plain
    // 0, or "-0" and "0" would count as different. It is static because the peer's numbers go
    // through it as well.
    static std::string N(double d)
    {
        char sz[40];
        std::snprintf(sz, sizeof sz, "%.6g", std::fabs(d) < 5e-7 ? 0.0 : d);
        return sz;
    }
    void Emit(std::string s) { m_ops.push_back(std::move(s)); }
    // Must run before each line or curve is emitted. It writes the move that was held back, after
    // closing a contour that the program left open. With no move pending it does nothing, so the
    // segments of one contour follow each other.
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
    // The point is made absolute here, at once, while m_cpx and m_cpy still hold the position the
    // deltas refer to. By the time Start writes the move they may have changed.
    void OnMoveTo(double dx, double dy) override
    {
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
        // Each pair of deltas is relative to the point before it. From (100, 0) the deltas 10 20
        // 30 40 50 60 give (110, 20), (140, 60) and (190, 120).
        double const x1 = m_cpx + a, y1 = m_cpy + b, x2 = x1 + c, y2 = y1 + d;
        // The flex's second curve starts at flex point 4, which the base sets as the
        // current point before it; every other curve starts at the current point.
        Emit("C " + N(x1) + " " + N(y1) + " " + N(x2) + " " + N(y2) + " " + N(x2 + e) + " " + N(y2 + f));
        m_fx = x2 + e;
        m_fy = y2 + f;
    }
    // A closepath with nothing drawn emits no "Z". Clearing the flag keeps a second closepath, or
    // the end of the glyph, from adding another.
    void OnClosePath() override
    {
        if (m_bOpen)
            Emit("Z");
        m_bOpen = false;
    }
    // The peer shows every contour closed, so one still open at endchar is closed here.
    void OnEndChar() override { OnClosePath(); }
    double m_fx = 0, m_fy = 0;
};

} // namespace

TEST(PfbFile, OutlinesEqualFontTools)
{
    std::vector<std::string> const fonts = UrwFonts();
    if (fonts.empty())
        GTEST_SKIP() << "fonts-urw-base35 is not installed";
    // All fonts go to the peer script in one command, so Python starts once. Its answer is parsed
    // into a map first and then compared font by font.
    std::string command = vorlex_test::Python() + " " + Q(vorlex_test::SourceDir() + "/pfb_t1peer.py");
    for (auto const& f : fonts)
        command += " " + Q(f);
    int status = 0;
    std::string const theirs = vorlex_test::RunCommand(command + " 2>/dev/null", &status);
    // The status is a wait status and has to be unpacked before the exit code can be read. Code 77
    // is taken to mean that fontTools is missing and skips the test, while any other failure fails
    // it.
    if (WIFEXITED(status) && WEXITSTATUS(status) == 77)
        GTEST_SKIP() << "fontTools is not installed for /usr/bin/python3 (python3-fonttools)";
    ASSERT_EQ(status, 0);
    // Their glyphs by font and name, with numbers at our precision.
    std::map<std::string, std::vector<std::string>> expected;
    {
        // A "font" line sets the font for the glyphs after it, a "glyph" line starts a new key
        // "<path> <name>", and the lines that follow are added to that key. Words are split at
        // white space, so neither a path nor a glyph name may contain any.
        std::istringstream in(theirs);
        std::string font, key;
        for (std::string line; std::getline(in, line);) {
            std::istringstream words(line);
            std::string op;
            words >> op;
            if (op == "font") {
                words >> font;
                continue;
            }
            std::string out = op;
            if (op == "glyph") {
                std::string name;
                words >> name;
                key = font + " " + name;
                out += " " + name;
            }
            // The numbers are re-formatted by N, the function that COutline uses, so that "glyph A
            // 667.0" and "glyph A 667" become the same text. An operation without numbers stays as
            // it is.
            for (double d; words >> d;)
                out += " " + COutline::N(d);
            expected[key].push_back(out);
        }
    }
    int nGlyphs = 0;
    for (auto const& path : fonts) {
        PFB::CPFB font;
        ASSERT_TRUE(ReadFile(font, path)) << path;
        // One parser object serves all glyphs of a font, so whatever a glyph leaves behind has to
        // be cleared before the next.
        COutline outline(font);
        for (int g = 0; g < font.m_nGlyphs; ++g) {
            outline.m_ops.clear();
            outline.m_bOpen = outline.m_bMovePending = false;
            outline.m_nCount = 0;
            // Without this a glyph would start from the last point of the one before, and its
            // whole outline would be shifted.
            outline.m_cpx = outline.m_cpy = 0;
            outline.Parse(font.m_pGlyphs[g], static_cast<unsigned long>(font.m_pGlyphLengths[g]));
            // The first entry mirrors the peer's "glyph name width" line, so the width is compared
            // together with the outline. m_wx is valid only after Parse has run the program.
            std::vector<std::string> ours{"glyph " + std::string(font.m_pGlyphNames[g]) + " " + COutline::N(outline.m_wx)};
            ours.insert(ours.end(), outline.m_ops.begin(), outline.m_ops.end());
            std::string const key = path + " " + font.m_pGlyphNames[g];
            // Checked first because operator[] in the next line would add an empty entry for an
            // unknown key and hide that the peer lacks the glyph.
            ASSERT_TRUE(expected.count(key)) << key;
            EXPECT_EQ(ours, expected[key]) << key;
            ++nGlyphs;
        }
    }
    // An average of more than 150 glyphs per font is asked for, so a reader that finds only a few
    // glyphs cannot pass.
    EXPECT_GT(nGlyphs, static_cast<int>(fonts.size()) * 150);
}

// ---------------------------------------------------------------------------------------
// Writer

namespace {

// The part of a t1disasm text from the first line starting with `from` to the end,
// without spaces (the original's lines differ from ours in spaces only).
std::string Section(std::string const& text, std::string const& from)
{
    // The leading newline ties the match to the start of a line. Text that has no such line gives
    // an empty result, which callers must guard against, since two empty sections compare equal.
    std::size_t const i = text.find("\n" + from);
    std::string out = i == std::string::npos ? std::string() : text.substr(i + 1);
    // The search above still uses the text with its spaces. Whoever searches the result has to
    // leave them out, as in "2index/CharStrings" or "}ND".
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
        // Each definition runs from its slash to the next "}ND". A definition without that end
        // stops the scan and is left out.
        std::size_t const end = section.find("}ND", at);
        if (end == std::string::npos)
            break;
        // Copies from after the newline through "}ND". With at = 10 and end = 50 it takes 42
        // characters from 11 on, the last being the D at 52.
        glyphs.push_back(section.substr(at + 1, end + 3 - at - 1));
        at = section.find("\n/", end);
    }
    // Sorting makes the comparison independent of the order in which the file lists its glyphs.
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
    // The page runs the font file as a PostScript program, which defines the font, and then finds
    // it by name. The file must therefore be one that PostScript can execute: text with a binary
    // section or a PFA, not a PFB with segment headers.
    vorlex_test::WriteFile(page, "%!PS\n(" + fontFile + ") run\n/" + fontName +
                                     " findfont 28 scalefont setfont\n"
                                     "20 760 moveto (ABCDEFGHIJKLMNOPQRSTUVWXYZ) show\n"
                                     "20 720 moveto (abcdefghijklmnopqrstuvwxyz) show\n"
                                     "20 680 moveto (0123456789 !\"#$%&'*+,-./:;<=>?@[]^_`{|}~) show\n"
                                     "/" + fontName + " findfont 9 scalefont setfont\n"
                                     "20 640 moveto (The quick brown fox jumps over the lazy dog.) show\nshowpage\n");
    std::string const out = dir + "/page.pgm";
    // A page left from an earlier call is removed, so that a failed run cannot return the previous
    // picture.
    std::remove(out.c_str());
    int status = 0;
    // At 72 dpi one point is one pixel, and the fixed 600 by 800 page gives pictures of equal size
    // that can be compared byte for byte.
    vorlex_test::RunCommand("gs -q -dNOPAUSE -dBATCH -dSAFER --permit-file-read=" + Q(dir + "/") +
                                " -sDEVICE=pgmraw -r72 -g600x800 -sOutputFile=" + Q(out) + " " + Q(page) +
                                " >/dev/null 2>&1",
                            &status);
    // A failed run gives an empty string. The caller asserts that the reference is not empty, or
    // two failures would count as equal pictures.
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
        // Copied now because the segmented write below sets the same three members again.
        int64_t const plainLengths[3] = {font.m_nLength1, font.m_nLength2, font.m_nLength3};
        // The plain form has no segment headers, so its sections make up the whole file.
        EXPECT_EQ(static_cast<int64_t>(plain.size()), plainLengths[0] + plainLengths[1] + plainLengths[2]);
        std::string const segmented = Write(font, true);
        // The segmented form has no OtherSubrs: only its encrypted section is shorter.
        EXPECT_EQ(font.m_nLength1, plainLengths[0]);
        EXPECT_LT(font.m_nLength2, plainLengths[1]);
        EXPECT_EQ(font.m_nLength3, plainLengths[2]);
        // The segmented form adds 20 bytes: three headers of 6 and the end marker of 2.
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
        // The file has to end with the marker, 0x80 and type 3, which Segments does not report.
        EXPECT_EQ(segmented.substr(segmented.size() - 2), std::string("\x80\x03", 2));

        // Read back by us: the same model and programs.
        PFB::CPFB plainBack, segmentedBack;
        ASSERT_TRUE(ReadBytes(plainBack, plain)) << path;
        ASSERT_TRUE(ReadBytes(segmentedBack, segmented)) << path;
        EXPECT_EQ(plainBack.m_nLength1, plainLengths[0]);
        EXPECT_EQ(plainBack.m_nLength2, plainLengths[1]);
        EXPECT_EQ(plainBack.m_nLength3, plainLengths[2]);
        EXPECT_EQ(segmentedBack.m_nLength2, font.m_nLength2);
        // The model is compared after both writes, so this also shows that writing these fonts
        // leaves nothing in it that reading would not return.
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
        // If Section found no glyphs, all three texts would be empty and equal. This size check
        // rules that out.
        EXPECT_GT(glyphs.size(), 10000u);
        EXPECT_EQ(FirstDifference(Glyphs(ours1), glyphs), "") << path;
        EXPECT_EQ(FirstDifference(Glyphs(ours2), glyphs), "") << path;
        // Takes the lines from /Subrs up to the glyphs. The end is searched without spaces because
        // Section has removed them.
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
        // font.m_nLength1 comes from the segmented write, but it was shown above to equal the
        // plain form's.
        EXPECT_EQ(theirs[0].nLength, font.m_nLength1);
        // t1binary guesses the end of the binary section: somewhere in the trailer.
        EXPECT_TRUE(theirs[1].nLength >= plainLengths[1] && theirs[1].nLength <= plainLengths[1] + plainLengths[2])
            << theirs[1].nLength << " " << plainLengths[1] << " " << plainLengths[2];

        // Ghostscript renders our forms as it renders the original.
        std::string const fontName = font.m_szFontName;
        std::string const reference = Render(dir, path, fontName);
        ASSERT_FALSE(reference.empty()) << path;
        // Compared with == inside EXPECT_TRUE, because EXPECT_EQ would print the pictures on
        // failure, some 480,000 bytes each.
        EXPECT_TRUE(Render(dir, plainFile, fontName) == reference) << path;
        // Segment headers are not PostScript and the page executes the font file, so the segmented
        // form is turned into a PFA first.
        vorlex_test::RunCommand("t1ascii " + Q(segmentedFile) + " " + Q(dir + "/seg.pfa"), &status);
        EXPECT_TRUE(Render(dir, dir + "/seg.pfa", fontName) == reference) << path;
    }
}

// Builds a small font by hand, member by member, and writes it again after each change. The font
// is the same object throughout, so later steps see what earlier writes did to it.
TEST(PfbFile, WriterEncodingCopiesAndEscapes)
{
    PFB::CPFB font;
    font.m_szFontName = font.Dup("T");
    font.m_szFullName = font.Dup("Odd (name) \\ here");
    font.AllocGlyphs(3);
    // Index 0 holds .notdef, set to the shared constant and not to a copy of the name.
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
    EXPECT_NE(empty.find("/FullName (Odd \\(name\\) \\\\ here) readonly def\n"), std::string::npos);
    PFB::CPFB back;
    ASSERT_TRUE(ReadBytes(back, empty));
    EXPECT_STREQ(back.m_szFullName, "Odd (name) \\ here");

    // "a" at 12 codes: copies a_1 and a_2; "b" at 10 codes: copies b_1 and b_2, only b_1
    // used; a name the font lacks becomes .notdef.
    for (int c = 0; c < 12; ++c)
        font.m_szEncoding[65 + c] = font.Dup("a");
    // Ten codes from 97 on need only two names at five codes each: b for 97 to 101 and b_1 for 102
    // to 106. The copy b_2 is made all the same.
    for (int c = 0; c < 10; ++c)
        font.m_szEncoding[97 + c] = font.Dup("b");
    font.m_szEncoding[200] = font.Dup("missing");
    // This call changes the font and not only its output: the copies are added to the glyph list
    // and the encoding is renamed, as the next checks read from the model.
    std::string const copies = Write(font, false);
    // Three glyphs at the start, two copies of a and two of b make seven.
    EXPECT_EQ(font.m_nGlyphs, 7);
    EXPECT_STREQ(font.m_pGlyphNames[3], "a_1");
    EXPECT_STREQ(font.m_pGlyphNames[4], "a_2");
    EXPECT_STREQ(font.m_pGlyphNames[5], "b_1");
    EXPECT_STREQ(font.m_pGlyphNames[6], "b_2");
    EXPECT_STREQ(font.m_szEncoding[69], "a");
    EXPECT_STREQ(font.m_szEncoding[70], "a_1");
    EXPECT_STREQ(font.m_szEncoding[74], "a_1");
    EXPECT_STREQ(font.m_szEncoding[75], "a_2");
    EXPECT_STREQ(font.m_szEncoding[106], "b_1");
    // Compared by address: the writer puts the shared constant in place of the unknown name. No
    // line is written for that code, as checked below.
    EXPECT_EQ(font.m_szEncoding[200], PFB::CPFB::kNotdef);
    EXPECT_NE(copies.find("dup 76 /a_2 put\n"), std::string::npos);
    EXPECT_EQ(copies.find("dup 200 "), std::string::npos);
    // back already holds the earlier font. Reading into it again must replace that model, not add
    // to it.
    ASSERT_TRUE(ReadBytes(back, copies));
    EXPECT_EQ(back.m_nGlyphs, 7);
    // Default hint values write no lines; BlueValues and ForceBold are always there.
    EXPECT_EQ(copies.find("/BlueScale"), std::string::npos);

    // A subroutine of 10 bytes with lenIV 4 is declared as 14 bytes.
    font.AllocSubrs(1);
    font.m_pSubrs[0] = PFB::CPFB::NewProgram(reinterpret_cast<unsigned char const*>("\x8b\x8b\x8b\x8b\x8b\x8b\x8b\x8b\x8b\x0b"), 10);
    font.m_pSubrLengths[0] = 10;
    // Reading takes the four lead bytes off again: 14 - 4 = 10.
    ASSERT_TRUE(ReadBytes(back, Write(font, true)));
    ASSERT_EQ(back.m_nSubrs, 1);
    EXPECT_EQ(back.m_pSubrLengths[0], 10);

    // Values other than the defaults come back as they were.
    font.m_dBlueScale = 0.0437917;
    font.m_nBlueShift = 9;
    font.m_dStdHW = 81.5;
    // This is the number of entries in use, and it has to agree with the array filled below it.
    font.m_nStemSnapV = 2;
    font.m_dStemSnapV[0] = 90.25;
    font.m_dStemSnapV[1] = 101;
    font.m_dItalicAngle = -12.5;
    font.m_nLanguageGroup = 1;
    // With lenIV -1 the programs are stored as they are, without encryption or lead bytes. The
    // length and the bytes must still come back unchanged.
    font.m_nLenIV = -1;
    // This is 1/2048, which a double holds exactly.
    font.m_dFontMatrix[0] = 0.00048828125;
    ASSERT_TRUE(ReadBytes(back, Write(font, false)));
    EXPECT_DOUBLE_EQ(back.m_dBlueScale, 0.0437917);
    EXPECT_EQ(back.m_nBlueShift, 9);
    // 81.5, like 90.25 and -12.5, is exact in binary, so plain equality is right. 0.0437917 is
    // not, and is compared with a tolerance of a few units in the last place.
    EXPECT_EQ(back.m_dStdHW, 81.5);
    EXPECT_EQ(back.m_nStemSnapV, 2);
    EXPECT_EQ(back.m_dStemSnapV[0], 90.25);
    EXPECT_EQ(back.m_dItalicAngle, -12.5);
    EXPECT_EQ(back.m_nLanguageGroup, 1);
    EXPECT_EQ(back.m_nLenIV, -1);
    EXPECT_DOUBLE_EQ(back.m_dFontMatrix[0], 0.00048828125);
    ExpectSamePrograms(font, back, "lenIV -1");

    // Failures of the output are reported.
    RUV::CObjectPtr<RUV::CBufferedOutputStream> pFailing(new RUV::CBufferedOutputStream(
        new vorlex_test::CPieceStream(Bytes(), UINT64_MAX, true, true, 0)));
    // CPFB::Write is called directly because the helper above expects success. A stream that takes
    // no data and a null stream must both give false.
    EXPECT_FALSE(font.Write(pFailing.get(), false));
    EXPECT_FALSE(font.Write(nullptr, false));
}

// ---------------------------------------------------------------------------------------
// Fonts assembled by t1asm

namespace {

// The defaults describe a small font that t1asm accepts. A test replaces or extends only the parts
// it is about.
struct STinyFont {
    std::string fontInfo;  // more FontInfo entries
    std::string font;      // more font dictionary entries
    std::string privateText = "/BlueValues [-10 0 700 710] def\n";
    // These five take the numbers 0 to 4, so the first subroutine a test appends is number 5.
    // Tests call theirs by that number, and another entry here would shift them all.
    std::vector<std::string> subrs = {"3 0 callothersubr pop pop setcurrentpoint return", "0 1 callothersubr return",
                                      "0 2 callothersubr return", "return", "3 1 3 callothersubr pop callsubr return"};
    // .notdef is not listed. Text adds it, which is why it declares one glyph more than this
    // vector holds.
    std::vector<std::pair<std::string, std::string>> glyphs = {{"A", "10 600 hsbw 0 0 rmoveto 500 700 rlineto endchar"}};
};

// t1disasm-style text of a small font.
std::string Text(STinyFont const& f)
{
    // The parts appear in the order the format needs: the open dictionary up to eexec, then
    // Private with its subroutines, then the glyphs, then the trailer. A test's own entries go in
    // just before their dictionary ends.
    std::string t = "%!PS-AdobeFont-1.0: Tiny 001.000\n10 dict begin\n/FontInfo 10 dict dup begin\n"
                    "/FullName (Tiny) readonly def\n/ItalicAngle 0 def\n" +
                    f.fontInfo +
                    "end readonly def\n/FontName /Tiny def\n/Encoding StandardEncoding def\n/PaintType 0 def\n"
                    "/FontType 1 def\n/FontMatrix [0.001 0 0 0.001 0 0] readonly def\n"
                    "/FontBBox {0 -200 1000 900} readonly def\n" +
                    f.font +
                    "currentdict end\ncurrentfile eexec\ndup /Private 12 dict dup begin\n"
                    "/RD {string currentfile exch readstring pop} executeonly def\n"
                    "/ND {noaccess def} executeonly def\n/NP {noaccess put} executeonly def\n" +
                    f.privateText + "/MinFeature {16 16} def\n/password 5839 def\n/Subrs " +
                    std::to_string(f.subrs.size()) + " array\n";
    // The position in the vector is the subroutine's number.
    for (std::size_t i = 0; i < f.subrs.size(); ++i)
        t += "dup " + std::to_string(i) + " {\n\t" + f.subrs[i] + "\n\t} NP\n";
    t += "ND\n2 index /CharStrings " + std::to_string(f.glyphs.size() + 1) +
         " dict dup begin\n/.notdef {\n\t0 250 hsbw\n\tendchar\n\t} ND\n";
    for (auto const& g : f.glyphs)
        t += "/" + g.first + " {\n\t" + g.second + "\n\t} ND\n";
    t += "end\nend\nreadonly put\nnoaccess put\ndup /FontName get exch definefont pop\nmark currentfile closefile\n"
         "cleartomark\n";
    return t;
}

// The font assembled by t1asm with the options (-b, -a, -b -l 512 ...).
std::string Assemble(STinyFont const& f, std::string const& options = "-b")
{
    std::string const dir = vorlex_test::NewScratchFolder("pfbasm");
    vorlex_test::WriteFile(dir + "/font.txt", Text(f));
    int status = 0;
    // No output file is named, so t1asm writes the font to standard output, and the string holds
    // binary data. Its messages are dropped so that they cannot mix with the font.
    std::string const out = vorlex_test::RunCommand("t1asm " + options + " " + Q(dir + "/font.txt") + " 2>/dev/null", &status);
    EXPECT_EQ(status, 0);
    return out;
}

// The result is used as an index without a check, so only names that the test has put into its
// font may be asked for.
int32_t Glyph(PFB::CPFB const& font, char const* szName)
{
    return font.FindGlyph(szName);
}

} // namespace

// Damaged programs may cost their own glyph, but the font still reads. Damaged files must make the
// read return false.
TEST(PfbFile, HostileFonts)
{
    if (!HaveT1utils())
        GTEST_SKIP() << "t1utils is not installed";
    // Has to exist before the font is read, since the message it counts is logged during that
    // read.
    vorlex_test::CLogCapture log({"rudadu"}, RUV::Logging::error);
    STinyFont f;
    f.subrs.push_back("5 callsubr return");                                  // 5 calls itself
    // Four calls to itself at each level: even with the nesting stopped at ten levels this could
    // come to 4^10, about a million calls, so a limit on depth alone is not enough.
    f.subrs.push_back("6 callsubr 6 callsubr 6 callsubr 6 callsubr return"); // 6 runs away
    // A calls the endless subroutine and then draws. C is composed of itself, as 67 is its own
    // code in StandardEncoding, while D and E name each other. F draws a line without operands. In
    // G the first div leaves one operand, too few for the second.
    f.glyphs = {{"A", "10 600 hsbw 5 callsubr 0 0 rmoveto 500 700 rlineto endchar"},
                {"B", "10 600 hsbw 6 callsubr endchar"},
                {"C", "0 0 0 67 67 seac"},
                {"D", "0 0 0 68 69 seac"},
                {"E", "0 0 0 69 68 seac"},
                {"F", "10 600 hsbw rlineto endchar"},
                {"G", "10 600 hsbw 1 2 div div div endchar"}};
    std::string const pfb = Assemble(f);
    PFB::CPFB font;
    // The read succeeds although some programs are bad: those glyphs get length 0 and the others
    // keep theirs. D, which refers to E and back, is kept too.
    ASSERT_TRUE(ReadBytes(font, pfb, true));
    EXPECT_GT(font.m_pGlyphLengths[Glyph(font, "A")], 0);
    EXPECT_EQ(font.m_pGlyphLengths[Glyph(font, "B")], 0); // ran away: emptied
    EXPECT_GT(font.m_pGlyphLengths[Glyph(font, "C")], 0);
    EXPECT_GT(font.m_pGlyphLengths[Glyph(font, "D")], 0);
    EXPECT_EQ(font.m_pGlyphLengths[Glyph(font, "F")], 0); // underflow: emptied
    EXPECT_EQ(font.m_pGlyphLengths[Glyph(font, "G")], 0);
    EXPECT_GT(log.Count("nested deeper than 10"), 0);

    // A missing subroutine in the glyph itself fails the read; inside a subroutine not.
    STinyFont missing;
    // The font has subroutines 0 to 4 only, so 9 does not exist.
    missing.glyphs = {{"A", "10 600 hsbw 9 callsubr endchar"}};
    std::string const bad = Assemble(missing);
    EXPECT_FALSE(ReadBytes(font, bad, true));
    // These are .notdef and A.
    EXPECT_EQ(font.m_nGlyphs, 2); // the model stays filled
    EXPECT_TRUE(ReadBytes(font, bad, false));
    // The new entry is number 5, so the glyph's own call below is valid and the bad one is a level
    // deeper.
    missing.subrs.push_back("9 callsubr return");
    missing.glyphs = {{"A", "10 600 hsbw 5 callsubr endchar"}};
    EXPECT_TRUE(ReadBytes(font, Assemble(missing), true));

    // Truncated files, bad hexadecimal data, no eexec, tiny files: false, nothing worse.
    ASSERT_TRUE(ReadBytes(font, pfb, false));
    // Two 6-byte segment headers stand before the encrypted data, one for the text and one for the
    // binary section, hence 12 plus the text's length.
    std::size_t const encrypted = static_cast<std::size_t>(12 + font.m_nLength1);
    // The cuts fall just inside the encrypted data, in its middle, near its end, in the open text,
    // right after the first header and within it. The list is evaluated before the loop starts,
    // which matters because the reads in the body change font.m_nLength2.
    for (std::size_t n : {encrypted + 10, encrypted + static_cast<std::size_t>(font.m_nLength2) / 2,
                          encrypted + static_cast<std::size_t>(font.m_nLength2) - 30, std::size_t(300),
                          std::size_t(6), std::size_t(3)})
        EXPECT_FALSE(ReadBytes(font, pfb.substr(0, n))) << n;
    std::string const text = Assemble(f, "-a");
    PFB::CPFB hex;
    ASSERT_TRUE(ReadBytes(hex, text));
    EXPECT_TRUE(hex.m_bHex);
    // Five letters and the line end: the offset of the first hexadecimal digit.
    std::size_t const eexec = text.find("eexec") + 6;
    for (std::size_t at : {eexec + 40, eexec + 200, text.size() / 2}) {
        std::string broken = text;
        // Neither a letter beyond F nor a control character is a hexadecimal digit. Each is tried
        // in turn at the same place in a fresh copy.
        broken[at] = 'Z';
        EXPECT_FALSE(ReadBytes(font, broken)) << at;
        broken[at] = '\x01';
        EXPECT_FALSE(ReadBytes(font, broken)) << at;
    }
    // A second capture, so that only the three reads below are counted, each of which has to log
    // the message once.
    vorlex_test::CLogCapture eof({"rudadu"}, RUV::Logging::error);
    EXPECT_FALSE(ReadBytes(font, "%!PS-AdobeFont-1.0: X\n/FontName /X def\n"));
    EXPECT_FALSE(ReadBytes(font, "%!"));
    EXPECT_FALSE(ReadBytes(font, ""));
    EXPECT_EQ(eof.Count("EOF encountered."), 3);

    // 20 BlueValues keep 14; 5 axes read as a single font.
    STinyFont blues;
    // More values than the model keeps must neither fail the read nor run past the array: the
    // first 14 stay and the rest is dropped.
    blues.privateText = "/BlueValues [0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19] def\n";
    ASSERT_TRUE(ReadBytes(font, Assemble(blues)));
    EXPECT_EQ(font.m_nBlueValues, 14);
    STinyFont axes;
    // Five axes are too many for the reader, which then treats the font as an ordinary one. The
    // read itself still succeeds.
    axes.fontInfo = "/BlendAxisTypes [/A /B /C /D /E] def\n/BlendDesignPositions [[0 0 0 0 0] [1 1 1 1 1]] def\n";
    axes.font = "/WeightVector [0.5 0.5] def\n/Blend 1 dict dup begin /Private 1 dict def end def\n";
    ASSERT_TRUE(ReadBytes(font, Assemble(axes)));
    EXPECT_FALSE(font.IsMultipleMaster());
}

TEST(PfbFile, SegmentsSplitAndForms)
{
    if (!HaveT1utils())
        GTEST_SKIP() << "t1utils is not installed";
    STinyFont f;
    // The extra glyphs make the encrypted section long enough to be spread over many segments of
    // 256 bytes.
    for (int i = 0; i < 60; ++i)
        f.glyphs.push_back({"g" + std::to_string(i), "10 600 hsbw 0 0 rmoveto 500 700 rlineto 20 vlineto closepath endchar"});
    PFB::CPFB whole, split, hex;
    ASSERT_TRUE(ReadBytes(whole, Assemble(f, "-b")));
    // A binary section over many segments is read whole.
    std::string const pieces = Assemble(f, "-b -l 256");
    ASSERT_GT(std::count(pieces.begin(), pieces.end(), '\x80'), 6);
    ASSERT_TRUE(ReadBytes(split, pieces));
    ExpectSamePrograms(whole, split, "split");
    // The length counts section data without segment headers, so it does not depend on how the
    // section was split.
    EXPECT_EQ(split.m_nLength2, whole.m_nLength2);
    EXPECT_EQ(split.m_nLength3, whole.m_nLength3);
    // A PFA read from a file named .pfa, and its lower-case twin.
    std::string const dir = vorlex_test::NewScratchFolder("pfbforms");
    std::string text = Assemble(f, "-a");
    vorlex_test::WriteFile(dir + "/font.PFA", text);
    ASSERT_TRUE(ReadFile(hex, dir + "/font.PFA"));
    EXPECT_TRUE(hex.m_bHex);
    ExpectSamePrograms(whole, hex, "pfa");
    std::size_t const start = text.find("eexec") + 6;
    // Only the part after eexec is lowered. In the open text case matters, as /FontName and other
    // keys would no longer be found.
    std::transform(text.begin() + static_cast<std::ptrdiff_t>(start), text.end(), text.begin() + static_cast<std::ptrdiff_t>(start),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    ASSERT_TRUE(ReadBytes(hex, text));
    ExpectSamePrograms(whole, hex, "lower-case pfa");
}

// The font's glyph programs carry values for four masters, and the parser has to blend them with
// the font's weights while it runs a program. The test works out the same blends on its own.
TEST(PfbFile, MultipleMasterBlends)
{
    if (!HaveT1utils())
        GTEST_SKIP() << "t1utils is not installed";
    // Two axes, four masters; glyph B's width and side bearing are blended (othersubr 15,
    // two results), then a line's length (othersubr 14).
    double const w[4] = {0.1, 0.2, 0.3, 0.4};
    STinyFont f;
    f.fontInfo = "/BlendAxisTypes [/Weight /Width] def\n/BlendDesignPositions [[0 0] [1 0] [0 1] [1 1]] def\n"
                 "/BlendDesignMap [[[0 0] [1000 1]] [[0 0] [1000 1]]] def\n";
    f.font = "/WeightVector [0.1 0.2 0.3 0.4] def\n/DesignVector [300 700] def\n"
             "/Blend 3 dict dup begin /FontBBox [[0 0 0 0] [-200 -210 -220 -230] [1000 1010 1020 1030] "
             "[900 910 920 930]] def /Private 2 dict dup begin /BlueValues [[-10 -11 -12 -13] [0 0 0 0]] def end def "
             "end def\n";
    // The first master's value for side bearing, width and line length, each with the differences
    // of the other three masters from it.
    int const v0 = 10, v1 = 500, d0[3] = {20, 30, 40}, d1[3] = {60, 70, 80}, l = 100, dl[3] = {-10, 25, 50};
    // The operands are all first-master values, then three differences for each value in turn,
    // then the operand count and the othersubr's number: 2 + 2 * 3 = 8 for two results, 1 + 3 = 4
    // for one. Each result is fetched with a pop.
    f.glyphs = {{"B", "10 500 20 30 40 60 70 80 8 15 callothersubr pop pop hsbw 0 0 rmoveto "
                      "100 -10 25 50 4 14 callothersubr pop 0 rlineto endchar"}};
    PFB::CPFB font;
    ASSERT_TRUE(ReadBytes(font, Assemble(f)));
    ASSERT_TRUE(font.IsMultipleMaster());
    EXPECT_EQ(font.m_nAxes, 2);
    ASSERT_EQ(font.m_nMasters, 4);
    // The file lists four masters' numbers for each value, while the model holds all values for
    // each master. The second box entry is [-200 -210 -220 -230], so master 1 has -210 there.
    EXPECT_EQ(font.m_pMasters[1].m_dFontBBox[1], -210);
    EXPECT_EQ(font.m_pMasters[3].m_dBlueValues[0], -13);
    // The weighted sum over the masters, where d starts at the second one. For the side bearing it
    // is 0.1 * 10 + 0.2 * 30 + 0.3 * 40 + 0.4 * 50 = 39. The width comes to 565 and the line to
    // 125.5.
    auto blend = [&](double v, int const* d) {
        double sum = w[0] * v;
        for (int j = 1; j < 4; ++j)
            sum += w[j] * (v + d[j - 1]);
        return sum;
    };
    // Keeps the horizontal part of the last line drawn, which is enough as B has a single one.
    struct CLine : PFB::CType1CharStringParser {
        using CType1CharStringParser::CType1CharStringParser;
        double m_dx = 0;
        void OnLineTo(double dx, double) override { m_dx = dx; }
    } parser(font);
    int32_t const g = font.FindGlyph("B");
    ASSERT_GE(g, 0);
    EXPECT_GE(parser.Parse(font.m_pGlyphs[g], static_cast<unsigned long>(font.m_pGlyphLengths[g])), 0);
    EXPECT_NEAR(parser.m_sbx, blend(v0, d0), 1e-9);
    EXPECT_NEAR(parser.m_wx, blend(v1, d1), 1e-9);
    EXPECT_NEAR(parser.m_dx, blend(l, dl), 1e-9);
}

// ---------------------------------------------------------------------------------------
// Printer font metrics against pf2afm and FontForge

namespace {

// Runs the glyph's program with the width parser and drops any fraction. A name the font lacks
// gives -1, which no listed glyph should match.
int Width(PFB::CPFB& font, char const* szName)
{
    int32_t const g = font.FindGlyph(szName);
    if (g < 0)
        return -1;
    PFB::CType1CharWidthParser parser(font);
    parser.Parse(font.m_pGlyphs[g], static_cast<unsigned long>(font.m_pGlyphLengths[g]));
    return static_cast<int>(parser.m_wx);
}

} // namespace

// The two halves are independent, and each runs only if its tool is installed. With neither, the
// test passes after reading the font.
TEST(PfbFile, MetricsWithPf2afmAndFontForge)
{
    std::string const path = kUrwFolder + "/NimbusSans-Regular.t1";
    if (vorlex_test::ReadFile(path).empty())
        GTEST_SKIP() << "fonts-urw-base35 is not installed";
    PFB::CPFB font;
    ASSERT_TRUE(ReadFile(font, path));
    std::string const dir = vorlex_test::NewScratchFolder("pfm");
    if (vorlex_test::HaveTool("pf2afm")) {
        PFM::CPFM pfm;
        std::strcpy(pfm.m_szFaceName, "Nimbus Sans");
        std::strcpy(pfm.m_szDriverName, font.m_szFontName);
        // These numbers are set by hand and then looked for in pf2afm's output, which shows that
        // they went through the PFM file.
        pfm.m_nEtmCapHeight = 729;
        pfm.m_nEtmXHeight = 524;
        pfm.m_nEtmLowerCaseAscent = 729;
        // Stored as a positive distance below the baseline, and it appears in the AFM with a minus
        // sign.
        pfm.m_nEtmLowerCaseDescent = 218;
        pfm.m_nAscent = 729;
        for (int c = 32; c < 256; ++c) {
            char const* sz = font.m_szEncoding[c];
            // Unused codes are told by the address of kEmpty and get width 0.
            pfm.m_nWidths[c] = sz != PFB::CPFB::kEmpty ? Width(font, sz) : 0;
        }
        RUV::CObjectPtr<RUV::CMemoryStream> pMemory(new RUV::CMemoryStream());
        {
            RUV::CObjectPtr<RUV::CBufferedOutputStream> pOut(new RUV::CBufferedOutputStream(pMemory.get()));
            ASSERT_TRUE(pfm.Write(pOut.get()));
        }
        pMemory->Reset();
        Bytes const bytes = vorlex_test::ReadAllBytes(pMemory.get());
        // Both files share a base name and a folder, because pf2afm is given only the PFB and has
        // to find the metrics beside it.
        vorlex_test::WriteFile(dir + "/font.pfm", std::string(bytes.begin(), bytes.end()));
        vorlex_test::WriteFile(dir + "/font.pfb", Write(font, true));
        int status = 0;
        vorlex_test::RunCommand("cd " + Q(dir) + " && pf2afm font.pfb >/dev/null 2>&1", &status);
        std::string const afm = vorlex_test::ReadFile(dir + "/font.afm");
        // The tool is judged by the file it leaves and not by its exit status.
        ASSERT_FALSE(afm.empty()) << "pf2afm wrote nothing";
        EXPECT_NE(afm.find("CapHeight 729"), std::string::npos) << afm.substr(0, 800);
        EXPECT_NE(afm.find("XHeight 524"), std::string::npos);
        EXPECT_NE(afm.find("Ascender 729"), std::string::npos);
        EXPECT_NE(afm.find("Descender -218"), std::string::npos);
        // Our own reading of it.
        PFM::CPFM back;
        RUV::CObjectPtr<RUV::CBufferedInputStream> pIn(new RUV::CBufferedInputStream(new vorlex_test::CPieceStream(bytes)));
        ASSERT_TRUE(back.Read(pIn.get()));
        EXPECT_STREQ(back.m_szDriverName, "NimbusSans-Regular");
        EXPECT_EQ(back.m_nWidths[65], Width(font, "A"));
    }
    if (vorlex_test::HaveTool("fontforge")) {
        int status = 0;
        // The script is in single quotes so that the shell leaves $1 alone, and FontForge replaces
        // it with the font's path. The time limit keeps a hanging FontForge from blocking the
        // tests.
        vorlex_test::RunCommand("cd " + Q(dir) + " && timeout 120 fontforge -lang=ff -c 'Open($1); Generate($2, \"\", 0x2)' " +
                                    Q(path) + " ff.pfb >/dev/null 2>&1",
                                &status);
        PFM::CPFM theirs;
        RUV::CObjectPtr<RUV::CFileStream> pFile(new RUV::CFileStream((dir + "/ff.pfm").c_str(), RUV::CFileStream::eRead));
        ASSERT_TRUE(pFile->IsValid()) << "FontForge wrote no PFM";
        RUV::CObjectPtr<RUV::CBufferedInputStream> pIn(new RUV::CBufferedInputStream(pFile.get()));
        ASSERT_TRUE(theirs.Read(pIn.get()));
        EXPECT_STREQ(theirs.m_szDriverName, "NimbusSans-Regular");
        // The letters compared below must lie in the range that the file covers, or their widths
        // would say nothing.
        ASSERT_LE(theirs.m_nFirstChar, 65);
        ASSERT_GE(theirs.m_nLastChar, 122);
        // Letters and digits sit at the same codes in every Latin encoding.
        for (char const* sz : {"A", "B", "M", "W", "Z", "a", "m", "w", "z", "zero", "one", "eight"}) {
            // A one-letter glyph name is its own code. Digits have spelled-out names and are
            // mapped here, with "eight" as the fallback, so another digit in the list needs its
            // own case.
            int const code = sz[1] ? (std::string(sz) == "zero" ? '0' : std::string(sz) == "one" ? '1' : '8') : sz[0];
            EXPECT_EQ(theirs.m_nWidths[code], Width(font, sz)) << sz;
        }
    }
}
