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
std::string const kUrwFolder = "/usr/share/fonts/type1/urw-base35";

std::vector<std::string> UrwFonts()
{
    std::vector<std::string> fonts;
    if (DIR* dir = opendir(kUrwFolder.c_str())) {
        while (dirent* entry = readdir(dir)) {
            std::string const name = entry->d_name;
            if (name.size() > 3 && name.substr(name.size() - 3) == ".t1")
                fonts.push_back(kUrwFolder + "/" + name);
        }
        closedir(dir);
    }
    std::sort(fonts.begin(), fonts.end());
    return fonts;
}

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
    RUV::CObjectPtr<RUV::CBufferedInputStream> pIn(
        new RUV::CBufferedInputStream(new vorlex_test::CPieceStream(Bytes(bytes.begin(), bytes.end()))));
    return font.Read(pIn.get(), bCheck);
}

bool ReadFile(PFB::CPFB& font, std::string const& path, bool bCheck = true)
{
    RUV::CObjectPtr<RUV::CFileStream> pFile(new RUV::CFileStream(path.c_str(), RUV::CFileStream::eRead));
    if (!pFile->IsValid())
        return false;
    RUV::CObjectPtr<RUV::CBufferedInputStream> pIn(new RUV::CBufferedInputStream(pFile.get()));
    return font.Read(pIn.get(), bCheck);
}

std::string Write(PFB::CPFB& font, bool bSegmented, bool* pResult = nullptr)
{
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

std::string Program(unsigned char const* p, int64_t n)
{
    return p ? std::string(reinterpret_cast<char const*>(p), static_cast<std::size_t>(n)) : std::string();
}

// A text of everything the model holds, for comparing two reads.
std::string Describe(PFB::CPFB const& f)
{
    std::ostringstream s;
    s.precision(17);
    s << (f.m_szFontName ? f.m_szFontName : "-") << "|" << (f.m_szFullName ? f.m_szFullName : "-") << "|"
      << (f.m_szFamilyName ? f.m_szFamilyName : "-") << "|" << (f.m_szWeight ? f.m_szWeight : "-") << "|"
      << f.m_dItalicAngle << "|" << f.m_bFixedPitch << "|" << f.m_dUnderlinePosition << "|"
      << f.m_dUnderlineThickness << "|" << f.m_nPaintType << "|" << f.m_nFontType << "|" << f.m_nUniqueID << "|";
    for (double d : f.m_dFontMatrix)
        s << d << " ";
    for (double d : f.m_dFontBBox)
        s << d << " ";
    for (char const* sz : f.m_szEncoding)
        s << (sz == PFB::CPFB::kEmpty ? "" : sz) << ",";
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
    for (int i = 0; i < f.m_nSubrs; ++i)
        s << "subr " << i << " " << f.m_pSubrLengths[i] << "\n";
    for (int g = 0; g < f.m_nGlyphs; ++g)
        s << "glyph " << f.m_pGlyphNames[g] << " " << f.m_pGlyphLengths[g] << "\n";
    return s.str();
}

// The programs byte for byte.
void ExpectSamePrograms(PFB::CPFB const& a, PFB::CPFB const& b, std::string const& what)
{
    ASSERT_EQ(a.m_nSubrs, b.m_nSubrs) << what;
    for (int i = 0; i < a.m_nSubrs; ++i)
        EXPECT_EQ(Program(a.m_pSubrs[i], a.m_pSubrLengths[i]), Program(b.m_pSubrs[i], b.m_pSubrLengths[i]))
            << what << " subr " << i;
    ASSERT_EQ(a.m_nGlyphs, b.m_nGlyphs) << what;
    for (int g = 0; g < a.m_nGlyphs; ++g) {
        EXPECT_STREQ(a.m_pGlyphNames[g], b.m_pGlyphNames[g]) << what;
        EXPECT_EQ(Program(a.m_pGlyphs[g], a.m_pGlyphLengths[g]), Program(b.m_pGlyphs[g], b.m_pGlyphLengths[g]))
            << what << " glyph " << a.m_pGlyphNames[g];
    }
}

} // namespace

namespace {

struct SSegment {
    int nType;
    int64_t nLength;
};

// The segments of a PFB file, up to the end-of-file segment.
std::vector<SSegment> Segments(std::string const& bytes)
{
    std::vector<SSegment> segments;
    for (std::size_t i = 0; i + 2 <= bytes.size() && static_cast<unsigned char>(bytes[i]) == 0x80;) {
        int const nType = bytes[i + 1];
        if (nType == 3 || i + 6 > bytes.size())
            break;
        auto const* p = reinterpret_cast<unsigned char const*>(bytes.data() + i + 2);
        int64_t const n = p[0] | p[1] << 8 | p[2] << 16 | static_cast<int64_t>(p[3]) << 24;
        segments.push_back({nType, n});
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
    int nConverted = 0, nDisassembled = 0;
    for (auto const& path : fonts) {
        std::string const pfb = dir + "/f.pfb", pfa = dir + "/f.pfa", asmPfb = dir + "/asm.pfb",
                          asmPfa = dir + "/asm.pfa";
        int status = 0;
        vorlex_test::RunCommand("t1binary " + Q(path) + " " + Q(pfb) + " && t1ascii " + Q(path) + " " + Q(pfa) +
                                    " && t1disasm " + Q(path) + " > " + Q(dir + "/f.txt") + " && t1asm -b " +
                                    Q(dir + "/f.txt") + " " + Q(asmPfb) + " && t1asm -a " + Q(dir + "/f.txt") + " " +
                                    Q(asmPfa),
                                &status);
        ASSERT_EQ(status, 0) << path;
        PFB::CPFB text, reassembled, reassembledHex;
        ASSERT_TRUE(ReadFile(text, path)) << path;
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
        std::string const expected = Describe(text);
        EXPECT_EQ(Describe(reassembled), expected) << path;
        EXPECT_EQ(Describe(reassembledHex), expected) << path;
        ExpectSamePrograms(text, reassembled, path + " (t1disasm | t1asm -b)");
        ExpectSamePrograms(text, reassembledHex, path + " (t1disasm | t1asm -a)");
        std::vector<SSegment> const asmSegments = Segments(vorlex_test::ReadFile(asmPfb));
        ASSERT_GE(asmSegments.size(), 3u);
        EXPECT_EQ(reassembled.m_nLength1, asmSegments[0].nLength);
        EXPECT_EQ(reassembled.m_nLength2, asmSegments[1].nLength);
        EXPECT_EQ(reassembled.m_nLength3, asmSegments[2].nLength);

        // t1binary keeps the trailer in the binary segment.
        std::string const bytes = vorlex_test::ReadFile(pfb);
        std::vector<SSegment> const segments = Segments(bytes);
        if (segments.size() < 2 || segments[1].nType != 2)
            continue;
        ++nConverted;
        PFB::CPFB binary, hex;
        ASSERT_TRUE(ReadFile(binary, pfb)) << path;
        ASSERT_TRUE(ReadFile(hex, pfa)) << path;
        EXPECT_TRUE(hex.m_bHex);
        EXPECT_EQ(Describe(binary), expected) << path;
        EXPECT_EQ(Describe(hex), expected) << path;
        ExpectSamePrograms(text, binary, path + " (t1binary)");
        ExpectSamePrograms(text, hex, path + " (t1ascii)");
        EXPECT_EQ(binary.m_nLength1, segments[0].nLength);
        EXPECT_EQ(binary.m_nLength2, segments[1].nLength);
        EXPECT_EQ(text.m_nLength1, binary.m_nLength1) << path;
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
    std::vector<std::string> m_ops;
    bool m_bOpen = false;
    bool m_bMovePending = false;
    double m_mx = 0, m_my = 0;

    static std::string N(double d)
    {
        char sz[40];
        std::snprintf(sz, sizeof sz, "%.6g", std::fabs(d) < 5e-7 ? 0.0 : d);
        return sz;
    }
    void Emit(std::string s) { m_ops.push_back(std::move(s)); }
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
        double const x1 = m_cpx + a, y1 = m_cpy + b, x2 = x1 + c, y2 = y1 + d;
        // The flex's second curve starts at flex point 4, which the base sets as the
        // current point before it; every other curve starts at the current point.
        Emit("C " + N(x1) + " " + N(y1) + " " + N(x2) + " " + N(y2) + " " + N(x2 + e) + " " + N(y2 + f));
        m_fx = x2 + e;
        m_fy = y2 + f;
    }
    void OnClosePath() override
    {
        if (m_bOpen)
            Emit("Z");
        m_bOpen = false;
    }
    void OnEndChar() override { OnClosePath(); }
    double m_fx = 0, m_fy = 0;
};

} // namespace

TEST(PfbFile, OutlinesEqualFontTools)
{
    std::vector<std::string> const fonts = UrwFonts();
    if (fonts.empty())
        GTEST_SKIP() << "fonts-urw-base35 is not installed";
    std::string command = vorlex_test::Python() + " " + Q(vorlex_test::SourceDir() + "/pfb_t1peer.py");
    for (auto const& f : fonts)
        command += " " + Q(f);
    int status = 0;
    std::string const theirs = vorlex_test::RunCommand(command + " 2>/dev/null", &status);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 77)
        GTEST_SKIP() << "fontTools is not installed for /usr/bin/python3 (python3-fonttools)";
    ASSERT_EQ(status, 0);
    // Their glyphs by font and name, with numbers at our precision.
    std::map<std::string, std::vector<std::string>> expected;
    {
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
            outline.m_ops.clear();
            outline.m_bOpen = outline.m_bMovePending = false;
            outline.m_nCount = 0;
            outline.m_cpx = outline.m_cpy = 0;
            outline.Parse(font.m_pGlyphs[g], static_cast<unsigned long>(font.m_pGlyphLengths[g]));
            std::vector<std::string> ours{"glyph " + std::string(font.m_pGlyphNames[g]) + " " + COutline::N(outline.m_wx)};
            ours.insert(ours.end(), outline.m_ops.begin(), outline.m_ops.end());
            std::string const key = path + " " + font.m_pGlyphNames[g];
            ASSERT_TRUE(expected.count(key)) << key;
            EXPECT_EQ(ours, expected[key]) << key;
            ++nGlyphs;
        }
    }
    EXPECT_GT(nGlyphs, 35 * 300);
}
