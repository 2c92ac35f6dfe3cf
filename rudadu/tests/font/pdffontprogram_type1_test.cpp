// The Type 1 program over the URW Type 1 fonts: widths, names, encoding and box against
// fontTools' t1Lib, outlines against its pen, and the derived metrics, setters, glyph
// maps, duplication and subsetting on fonts changed at test time.
#include "vorlex_test_fonts.h"
#include <rudadu/font/pdfencoding.h>
#include <rudadu/font/pdffont.h>
#include <rudadu/fontprog/pdffontprogram_outline.h>
#include <rudadu/fontprog/pdffontprogram_type1.h>
#include <rudadu/fontfile/pfb.h>
#include <rudadu/fontfile/pfbcharstring.h>
#include <rudadu/fontfile/pfm.h>

#include <duzuru/core/ruvbufferedstream.h>
#include <duzuru/system/ruvfilestream.h>
#include <duzuru/core/ruvgraphics.h>
#include <duzuru/core/ruvhash.h>
#include <duzuru/core/ruvstream.h>

#include "vorlex_test_tools.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using O = PDF::CFontOutlineTypes;
using Bytes = std::vector<unsigned char>;

// The fixed sample of fonts-urw-base35's Type 1 programs.
std::vector<std::string> UrwFonts()
{
    return vorlex_test::FontSample("/usr/share/fonts/type1/urw-base35", ".t1");
}

// The import's exit status is the whole answer. Output is discarded, so a missing interpreter and
// a missing module both simply give false and the caller skips.
bool HaveFontTools()
{
    int status = 0;
    vorlex_test::RunCommand("/usr/bin/python3 -c 'import fontTools' >/dev/null 2>&1", &status);
    return status == 0;
}

// Yields null when the data is not accepted as a font, which BadData relies on. This function's
// own stream reference ends on return, while the program lives on with the caller.
std::unique_ptr<PDF::CFontProgram> Create(std::string const& data)
{
    RUV::CObjectPtr<RUV::CMemoryStream> mem(
        new RUV::CMemoryStream(reinterpret_cast<unsigned char const*>(data.data()), static_cast<unsigned long>(data.size())));
    return std::unique_ptr<PDF::CFontProgram>(PDF::CFontProgram::Create(mem.get(), nullptr, true));
}

// Null stands for a file that did not load as well as for a font of another kind, and most tests
// take it as the sign to skip. The type is checked before release(), so a program of the wrong
// kind is still freed by p.
std::unique_ptr<PDF::CFontProgramType1> Type1(std::string const& path)
{
    std::unique_ptr<PDF::CFontProgram> p = Create(vorlex_test::ReadFile(path));
    if (!dynamic_cast<PDF::CFontProgramType1*>(p.get()))
        return nullptr;
    return std::unique_ptr<PDF::CFontProgramType1>(static_cast<PDF::CFontProgramType1*>(p.release()));
}

// Lets FlattenOutline ask the program for further glyphs by index, which it needs when an outline
// is built from other glyphs. The program is borrowed and must outlive the source.
struct ProgramSource : O::COutlineSource {
    PDF::CFontProgram* p;
    explicit ProgramSource(PDF::CFontProgram* q) : p(q) {}
    O::COutline* GetGlyphOutline(int32_t g) override { return p->OnGetGlyphOutline(g, false); }
};

// A null path adds nothing, so the caller's glyph line then stands alone. With 17 significant
// digits a double survives the trip through text exactly, so the dump itself adds no rounding
// error to the comparison.
void DumpPath(std::string& dump, O::CPath const* p)
{
    char buf[128];
    for (int i = 0; p && i < p->m_nPoints; ++i) {
        std::snprintf(buf, sizeof buf, "%d %.17g %.17g\n", p->m_pKinds[i], p->m_pPoints[i].x, p->m_pPoints[i].y);
        dump += buf;
    }
}

std::string const kSans = "/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.t1";

} // namespace

TEST(FontProgramType1, UrwFontsAsT1Lib)
{
    std::vector<std::string> const fonts = UrwFonts();
    if (fonts.empty())
        GTEST_SKIP() << "needs fonts-urw-base35";
    if (!HaveFontTools())
        GTEST_SKIP() << "needs /usr/bin/python3 with fontTools (python3-fonttools)";
    std::string const dir = vorlex_test::NewScratchFolder("t1program");
    std::string outlineArgs;
    // The expected answers, one per font in sample order. Its size before each push also numbers
    // the dump files: 0.txt, 1.txt and so on.
    std::vector<std::string> verdicts;
    for (std::string const& path : fonts) {
        auto p = Type1(path);
        ASSERT_TRUE(p) << path;
        EXPECT_EQ(p->OnGetType(), 1);
        EXPECT_FALSE(p->OnIsCID());
        std::string const theirs =
            vorlex_test::RunCommand("/usr/bin/python3 " + vorlex_test::SourceDir() + "/pdffontprogram_type1_peer.py " + path);
        std::istringstream in(theirs);
        int nGlyph = 0;
        double const* pWidths = p->OnGetWidths();
        char const* const* pNames = p->OnGetCharset();
        char const* const* pEncoding = p->OnGetEncoding();
        ASSERT_TRUE(pWidths && pNames && pEncoding);
        // Codes the peer does not mention stay empty strings, which is what .notdef is turned into
        // below before comparing.
        std::vector<std::string> encoding(256);
        for (std::string line; std::getline(in, line);) {
            std::istringstream words(line);
            std::string op;
            words >> op;
            if (op == "bbox") {
                double b[4];
                words >> b[0] >> b[1] >> b[2] >> b[3];
                RUV::CRect r;
                // The call returns false here and still fills r, so the return value must not be
                // read as a missing box.
                EXPECT_FALSE(p->OnGetFontBBox(r));
                EXPECT_EQ(r.left, b[0]);
                EXPECT_EQ(r.bottom, b[1]);
                EXPECT_EQ(r.right, b[2]);
                EXPECT_EQ(r.top, b[3]);
            } else if (op == "encoding") {
                int c;
                words >> c;
                words >> encoding[size_t(c)];
            } else if (op == "glyph") {
                std::string name;
                double w;
                words >> name >> w;
                // Their CharStrings order is not the file's: match by name.
                int const g = p->Font().FindGlyph(name.c_str());
                ASSERT_GE(g, 0) << path << " " << name;
                EXPECT_STREQ(pNames[g], name.c_str()) << path;
                EXPECT_NEAR(pWidths[g], w, 1e-3) << path << " " << name;
                ++nGlyph;
            }
        }
        // Each peer name was found in the program above; equal counts then show that the program
        // has no glyphs beyond the peer's.
        EXPECT_EQ(nGlyph, p->OnGetGlyphCount()) << path;
        for (int c = 0; c < 256; ++c) {
            std::string const ours = std::strcmp(pEncoding[c], ".notdef") == 0 ? "" : pEncoding[c];
            EXPECT_EQ(ours, encoding[size_t(c)]) << path << " code " << c;
        }
        // Outlines through the program, flattened, against the pen.
        ProgramSource source(p.get());
        std::string dump;
        for (int g = 0; g < p->OnGetGlyphCount(); ++g) {
            // The name line is written before flattening, so a glyph without any points still
            // appears in the dump.
            dump += std::string("g ") + pNames[g] + "\n";
            std::unique_ptr<O::CPath> flat(O::FlattenOutline(source, g));
            DumpPath(dump, flat.get());
        }
        std::string const file = dir + "/" + std::to_string(verdicts.size()) + ".txt";
        vorlex_test::WriteFile(file, dump);
        // Paths are only collected here. The outline peer runs once after the loop with every font
        // and dump as argument pairs, and answers one line per font in the same order.
        outlineArgs += " " + path + " " + file;
        verdicts.push_back("OK " + std::to_string(p->OnGetGlyphCount()));
    }
    // Error output is merged into the answer, so a Python traceback shows up in the failure
    // message instead of being lost.
    std::string const output = vorlex_test::RunCommand("/usr/bin/python3 " + vorlex_test::SourceDir() +
                                                       "/../fontprog/pdffontprogram_peer.py t1outlines" + outlineArgs + " 2>&1");
    std::istringstream in(output);
    std::string line;
    for (size_t i = 0; i < fonts.size(); ++i) {
        ASSERT_TRUE(std::getline(in, line)) << output;
        EXPECT_EQ(line, verdicts[i]) << fonts[i];
    }
}

TEST(FontProgramType1, DerivedMetricsAndSetters)
{
    auto p = Type1(kSans);
    if (!p)
        GTEST_SKIP() << "needs fonts-urw-base35";
    // A live reference into the program: the fields written below are the ones the getters derive
    // their results from, without reloading the font.
    PFB::CPFB& f = p->Font();
    // Blue values come in pairs of bottom and top edge. With all three pairs the ascent is 700,
    // the bottom of the capital zone, although the box top is set to 650.
    double const blues[] = {-15, 0, 700, 715, 500, 510};
    std::copy(blues, blues + 6, f.m_dBlueValues);
    f.m_nBlueValues = 6;
    f.m_dFontBBox[3] = 650;
    EXPECT_EQ(p->OnGetAscent(), 700);
    // Only the baseline pair (-15, 0) is left, which gives no ascent, so the box top of 650 is
    // used instead.
    f.m_nBlueValues = 2;
    EXPECT_EQ(p->OnGetAscent(), 650);
    f.m_dOtherBlues[0] = -250;
    f.m_dOtherBlues[1] = -240;
    f.m_nOtherBlues = 2;
    f.m_dFontBBox[1] = -200;
    // The other blues win over the box here: -250 is reported, not the box bottom of -200.
    EXPECT_EQ(p->OnGetDescent(), -250);
    f.m_dItalicAngle = -12;
    f.m_bFixedPitch = true;
    f.m_bForceBold = false;
    // 97 is 1 + 32 + 64 in PDF font descriptor flags: fixed pitch, nonsymbolic, and italic because
    // of the slant of -12.
    EXPECT_EQ(p->OnGetFlags(), 97u);
    // Setting 0 succeeds but clears nothing, since these bits are derived from the font's fields.
    // Setting 0x40000, the force bold bit, adds to them, and the getter then reports both.
    EXPECT_TRUE(p->OnSetFlags(0));
    EXPECT_EQ(p->OnGetFlags(), 97u);
    EXPECT_TRUE(p->OnSetFlags(0x40000));
    EXPECT_EQ(p->OnGetFlags(), 97u | 0x40000u);

    int const nWeight = p->OnGetFontWeight();
    // The setter returns true in both cases but 600 leaves the weight as it was, while 700 takes
    // effect. A true result therefore does not prove a change.
    EXPECT_TRUE(p->OnSetFontWeight(600));
    EXPECT_EQ(p->OnGetFontWeight(), nWeight);
    EXPECT_TRUE(p->OnSetFontWeight(700));
    EXPECT_EQ(p->OnGetFontWeight(), 700);

    // Remembered to show that setting the horizontal stem leaves the vertical one alone.
    double const dStemV = p->OnGetStemV();
    EXPECT_TRUE(p->OnSetStemH(80));
    EXPECT_EQ(p->OnGetStemH(), 80);
    EXPECT_EQ(p->OnGetStemV(), dStemV);

    // The ascent setter can raise the box top but not lower it: 10 is below 650 and is ignored,
    // 2000 is above and replaces it. Both calls return true.
    EXPECT_TRUE(p->OnSetAscent(10));
    EXPECT_EQ(f.m_dFontBBox[3], 650);
    EXPECT_TRUE(p->OnSetAscent(2000));
    EXPECT_EQ(f.m_dFontBBox[3], 2000);

    // The program keeps its name in 8-bit characters, so 0x263A becomes a question mark. The loss
    // is permanent: reading the name back as 16-bit text gives the question mark too, with the
    // terminator at index 4.
    unsigned short const name[] = {'M', 'y', 0x263A, 'F', 0};
    EXPECT_TRUE(p->OnSetBaseFont(name));
    EXPECT_STREQ(f.m_szFontName, "My?F");
    unsigned short const* pBase = p->OnGetBaseFont();
    ASSERT_TRUE(pBase);
    EXPECT_EQ(pBase[0], 'M');
    EXPECT_EQ(pBase[2], '?');
    EXPECT_EQ(pBase[4], 0);
}

TEST(FontProgramType1, FirstAndLastChar)
{
    auto p = Type1(kSans);
    if (!p)
        GTEST_SKIP() << "needs fonts-urw-base35";
    // StandardEncoding: space to germandbls.
    EXPECT_EQ(p->OnGetFirstChar(), 32);
    EXPECT_EQ(p->OnGetLastChar(), 251);
    std::vector<char const*> names(256, nullptr);
    EXPECT_TRUE(p->OnSetEncoding(names.data()));
    // With no names at all, first is 255 and last is 0. First being greater than last marks the
    // empty encoding, and a loop from first to last runs zero times.
    EXPECT_EQ(p->OnGetFirstChar(), 255);
    EXPECT_EQ(p->OnGetLastChar(), 0);
    // A single name at the highest code gives 255 for both, which keeps this case apart from the
    // empty one, where last is 0.
    names[255] = "A";
    EXPECT_TRUE(p->OnSetEncoding(names.data()));
    EXPECT_EQ(p->OnGetFirstChar(), 255);
    EXPECT_EQ(p->OnGetLastChar(), 255);
}

TEST(FontProgramType1, MapsDuplicationAndSubsetting)
{
    auto p = Type1(kSans);
    if (!p)
        GTEST_SKIP() << "needs fonts-urw-base35";
    PFB::CPFB& f = p->Font();
    int const n = p->OnGetGlyphCount();
    // These indices hold while glyphs are only appended. Subsetting renumbers the glyphs, so
    // Aacute is looked up again by name after it.
    int const gA = f.FindGlyph("A"), gAacute = f.FindGlyph("Aacute"), gAcute = f.FindGlyph("acute");
    ASSERT_GE(gA, 0);
    ASSERT_GE(gAacute, 0);
    ASSERT_GE(gAcute, 0);

    std::vector<char const*> names(256, nullptr);
    names[65] = "A";
    names[66] = ".notdef";
    names[67] = "nosuchglyph";
    ASSERT_TRUE(p->OnGetCIDToGIDMap(256, false, names.data()));
    EXPECT_EQ(p->m_pCIDToGIDMap[65], gA);
    // .notdef maps to glyph 0, a real glyph, while an unknown name and a null entry both map to
    // 0xFFFF. Code that uses the map must tell 0 from 0xFFFF.
    EXPECT_EQ(p->m_pCIDToGIDMap[66], 0);
    EXPECT_EQ(p->m_pCIDToGIDMap[67], 0xFFFF);
    EXPECT_EQ(p->m_pCIDToGIDMap[68], 0xFFFF);

    uint16_t const* pUnicode = p->OnGetGIDToUnicodeMap();
    ASSERT_TRUE(pUnicode);
    EXPECT_EQ(pUnicode[gA], 0x41);
    EXPECT_EQ(pUnicode[gAacute], 0xC1);

    // Duplication: bad arguments do nothing; the copy draws like the original.
    EXPECT_EQ(p->OnDuplicateGlyph(gA, 256, "A.dup"), 0);
    // Glyph indices run from 0 to n - 1, so n is one too many, just as 256 is one past the last
    // code. The 0 returned cannot be confused with success, because a new glyph gets index n.
    EXPECT_EQ(p->OnDuplicateGlyph(n, 200, "A.dup"), 0);
    EXPECT_EQ(p->OnDuplicateGlyph(gA, 200, nullptr), 0);
    double const* pWidths = p->OnGetWidths();
    // Kept as a value, since duplication grows the glyph count and the widths are fetched anew
    // afterwards.
    double const dWidthA = pWidths[gA];
    // Fetched before duplicating on purpose: the same pointer is read again afterwards, so the
    // array has to be updated in place.
    char const* const* pEncoding = p->OnGetEncoding();
    ASSERT_TRUE(pEncoding);
    // The copy is appended, so its index is the old glyph count and existing indices stay valid.
    EXPECT_EQ(p->OnDuplicateGlyph(gA, 200, "A.dup"), n);
    EXPECT_EQ(p->OnGetGlyphCount(), n + 1);
    EXPECT_STREQ(f.m_szEncoding[200], "A.dup");
    // The encoding array built before is refreshed at that code.
    EXPECT_STREQ(pEncoding[200], "A.dup");
    EXPECT_EQ(p->OnGetWidths()[n], dWidthA);
    O::COutline* a = p->OnGetGlyphOutline(gA, false);
    O::COutline* d = p->OnGetGlyphOutline(n, false);
    ASSERT_TRUE(a && d);
    // The casts require both outlines to be plain paths, which holds for A; a compound outline, as
    // Aacute becomes below, must not be cast this way.
    ASSERT_EQ(static_cast<O::CPath*>(a)->m_nPoints, static_cast<O::CPath*>(d)->m_nPoints);
    EXPECT_EQ(p->OnGetGlyphOutline(n + 1, false), nullptr);

    // Fingerprints of equal glyphs are equal.
    RUV::CHashMD5 h1, h2;
    h1.BeginHash();
    h2.BeginHash();
    // The two glyphs differ in index, name and code, so equal digests show that none of these
    // enters the fingerprint.
    p->OnComputeGlyphFingerprint(h1, gA, false);
    p->OnComputeGlyphFingerprint(h2, n, false);
    unsigned char d1[16], d2[16];
    h1.EndHash(d1);
    h2.EndHash(d2);
    EXPECT_EQ(std::memcmp(d1, d2, 16), 0);

    // Subsetting with every glyph used removes nothing.
    unsigned char* pSet = p->GetGIDSet();
    ASSERT_TRUE(pSet);
    std::fill(pSet, pSet + p->OnGetGlyphCount(), 1);
    EXPECT_TRUE(p->OnPrepareSubsetting());
    // False means that no glyph was removed, not that an error occurred.
    EXPECT_FALSE(p->OnDoSubsetting(2));
    EXPECT_EQ(p->OnGetGlyphCount(), n + 1);

    // Only Aacute used, made a seac of A (65) and acute (194): the seac brings in A and
    // acute, and .notdef stays.
    {
        // The seac operands are the accent's side bearing, its x and y offset, then the base and
        // accent codes in StandardEncoding. The generator dies with this block, so the glyph needs
        // a buffer of its own, allocated to match the delete[], and its length must be replaced
        // along with it.
        PFB::CType1CharStringGenerator gen;
        gen.SBW(0, 0, 667, 0);
        gen.Seac(0, 200, 200, 65, 194);
        delete[] f.m_pGlyphs[gAacute];
        f.m_pGlyphs[gAacute] = PFB::CPFB::NewProgram(gen.GetData(), gen.GetLength());
        f.m_pGlyphLengths[gAacute] = gen.GetLength();
    }
    std::fill(pSet, pSet + p->OnGetGlyphCount(), 0);
    pSet[gAacute] = 1;
    // Preparation has to come before the subsetting itself: it marks the glyphs that a used seac
    // refers to. Without it A and acute would still be unmarked when glyphs are dropped.
    EXPECT_TRUE(p->OnPrepareSubsetting());
    EXPECT_TRUE(pSet[gA]);
    EXPECT_TRUE(pSet[gAcute]);
    EXPECT_TRUE(p->OnDoSubsetting(2));
    // Aacute, its two parts and .notdef make four; the duplicate A.dup is unmarked and goes as
    // well.
    ASSERT_EQ(p->OnGetGlyphCount(), 4);
    std::vector<std::string> kept;
    for (int g = 0; g < 4; ++g)
        kept.push_back(p->OnGetCharset()[g]);
    // Both lists are in sorted order, so the test does not depend on where the kept glyphs end up.
    std::vector<std::string> want = {".notdef", "A", "Aacute", "acute"};
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(kept, want);
    int const gNew = f.FindGlyph("Aacute");
    O::COutline* c = p->OnGetGlyphOutline(gNew, false);
    ASSERT_TRUE(c);
    // A seac is handed out as a compound outline, not as merged points; flattening is what
    // resolves its parts.
    EXPECT_EQ(c->m_nType, O::eOutlineCompound);
}

TEST(FontProgramType1, BadData)
{
    // The binary cases give explicit lengths because a literal with a zero byte would otherwise be
    // cut short there. The third ends inside its PFB segment header; the fourth announces a
    // segment of 0x7FFFFFFF bytes but supplies two.
    struct Case {
        std::string data;
    } const cases[] = {{"%!"}, {"%!PS-AdobeFont-1.0: X\n/FontName /X def\n"}, {std::string("\x80\x01\x05\x00", 4)},
                       {std::string("\x80\x01\xff\xff\xff\x7f", 6) + "%!"}};
    for (Case const& c : cases)
        EXPECT_FALSE(Create(c.data)) << c.data.size();
    // A program that never loaded a font must answer with neutral values: no glyphs, no outline,
    // and the same 255 and 0 pair as an empty encoding.
    PDF::CFontProgramType1 empty;
    EXPECT_EQ(empty.OnGetGlyphCount(), 0);
    EXPECT_EQ(empty.OnGetGlyphOutline(0, false), nullptr);
    EXPECT_FALSE(empty.OnHasGlyphOutline(0));
    EXPECT_EQ(empty.OnGetFirstChar(), 255);
    EXPECT_EQ(empty.OnGetLastChar(), 0);
    EXPECT_EQ(empty.OnDuplicateGlyph(0, 1, "a"), 0);
    EXPECT_FALSE(empty.OnPrepareSubsetting());
}

TEST(FontProgramType1, WritesForPdfWithAGrownBox)
{
    auto p = Type1(kSans);
    if (!p)
        GTEST_SKIP() << "needs fonts-urw-base35";
    PFB::CPFB& f = p->Font();
    RUV::CRect original;
    p->OnGetFontBBox(original);
    // An all-zero box makes the writer work out a new one from the glyphs. The font's own box was
    // saved first, as the limit to compare with.
    std::fill(f.m_dFontBBox, f.m_dFontBBox + 4, 0.0);
    RUV::CObjectPtr<RUV::CMemoryStream> pMemory(new RUV::CMemoryStream());
    {
        // The inner scope ends the buffered stream before the memory behind it is read.
        RUV::CObjectPtr<RUV::CBufferedOutputStream> pOutput(new RUV::CBufferedOutputStream(pMemory.get(), true));
        ASSERT_TRUE(p->OnWrite(pOutput.get(), nullptr, "fnt1.pfb", true, false));
    }
    // Writing alters the program in memory, not just the output: with these flags the weight
    // string is gone afterwards.
    EXPECT_EQ(f.m_szWeight, nullptr);
    EXPECT_GT(p->m_nLength1, 0);
    EXPECT_GT(p->m_nLength2, 0);
    RUV::CRect grown;
    p->OnGetFontBBox(grown);
    // The charstrings' points and control points: inside the font's own box, and not empty.
    EXPECT_LT(grown.left, grown.right);
    EXPECT_LT(grown.bottom, grown.top);
    EXPECT_GE(grown.left, original.left - 1);
    EXPECT_LE(grown.top, original.top + 1);

    pMemory->Reset();
    std::string bytes(static_cast<size_t>(pMemory->GetLength()), '\0');
    ASSERT_EQ(pMemory->ReadAll(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size()), bytes.size());
    auto q = Create(bytes);
    auto* back = dynamic_cast<PDF::CFontProgramType1*>(q.get());
    ASSERT_TRUE(back);
    // Must hold before the loop, which indexes both width arrays with the same g.
    ASSERT_EQ(back->OnGetGlyphCount(), p->OnGetGlyphCount());
    for (int g = 0; g < p->OnGetGlyphCount(); ++g)
        EXPECT_EQ(back->OnGetWidths()[g], p->OnGetWidths()[g]) << g;
    RUV::CRect readBack;
    back->OnGetFontBBox(readBack);
    EXPECT_NEAR(readBack.top, grown.top, 1);

    // t1utils reads what was written.
    if (!vorlex_test::HaveTool("t1disasm"))
        GTEST_SKIP() << "needs t1disasm (t1utils)";
    std::string const dir = vorlex_test::NewScratchFolder("t1write");
    vorlex_test::WriteFile(dir + "/out.pfb", bytes);
    int status = 0;
    std::string const text = vorlex_test::RunCommand("t1disasm " + dir + "/out.pfb 2>&1", &status);
    EXPECT_EQ(status, 0) << text;
    // In a Type 1 font CharStrings lies in the encrypted part, so finding it in the text shows
    // that this part was decrypted properly. The next check looks for subroutine 0.
    EXPECT_NE(text.find("/CharStrings"), std::string::npos);
    EXPECT_NE(text.find("dup 0 {"), std::string::npos) << text.substr(0, 400);

    // A TrueType conversion without a stream to take it fails.
    EXPECT_FALSE(p->OnWrite(nullptr, nullptr, "fnt1.ttf", false, false));
}

TEST(FontProgramType1, MergesSubsetsOfOneFont)
{
    auto a = Type1(kSans);
    auto b = Type1(kSans);
    if (!a || !b)
        GTEST_SKIP() << "needs fonts-urw-base35";
    int const n = a->OnGetGlyphCount();
    // Itself, and an equal copy: nothing to add.
    EXPECT_EQ(a->OnMerge(a.get(), 0), PDF::CFontProgram::eMergeNothing);
    EXPECT_EQ(a->OnMerge(b.get(), 0), PDF::CFontProgram::eMergeNothing);

    // Two subsets: A and B in one, B and C in the other.
    int const gA = a->Font().FindGlyph("A"), gB = a->Font().FindGlyph("B"), gC = a->Font().FindGlyph("C");
    unsigned char* pA = a->GetGIDSet();
    // Glyphs left unmarked are dropped, leaving .notdef, A and B. Preparation is not called here,
    // so the marks set by hand are the whole selection.
    pA[0] = pA[gA] = pA[gB] = 1;
    ASSERT_TRUE(a->OnDoSubsetting(2));
    unsigned char* pB = b->GetGIDSet();
    // Indices found in a are valid for b because both were loaded from the same file and b has not
    // been subset yet.
    pB[0] = pB[gB] = pB[gC] = 1;
    ASSERT_TRUE(b->OnDoSubsetting(2));
    std::vector<char const*> names(256, nullptr);
    // a gets code 66 alone, b gets 66 and 67. When a later has C at code 67, it can only have come
    // from the merge.
    names[66] = "B";
    EXPECT_TRUE(a->OnSetEncoding(names.data()));
    names[67] = "C";
    EXPECT_TRUE(b->OnSetEncoding(names.data()));
    ASSERT_EQ(a->OnGetGlyphCount(), 3);
    // Called so that the name array exists before the merge; the read of index 3 below then shows
    // that it follows the added glyph.
    a->OnGetCharset();
    EXPECT_EQ(a->OnMerge(b.get(), 8), PDF::CFontProgram::eMergeChanged);
    // .notdef and B are shared and not added twice, so 3 glyphs become 4 with C at the end. C also
    // arrives marked as used, so a later subsetting keeps it.
    ASSERT_EQ(a->OnGetGlyphCount(), 4);
    EXPECT_STREQ(a->OnGetCharset()[3], "C");
    EXPECT_STREQ(a->Font().m_szEncoding[67], "C");
    EXPECT_TRUE(a->GetGIDSet()[3]);
    EXPECT_LT(a->OnGetGlyphCount(), n);

    // A different charstring for a shared name stops the merge; endchar alone does not.
    auto c = Type1(kSans);
    PFB::CPFB& fc = c->Font();
    int const gBc = fc.FindGlyph("B");
    // 14 is the Type 1 endchar operator: a complete charstring of one byte that draws nothing.
    unsigned char const endchar[] = {14};
    delete[] fc.m_pGlyphs[gBc];
    fc.m_pGlyphs[gBc] = PFB::CPFB::NewProgram(endchar, 1);
    fc.m_pGlyphLengths[gBc] = 1;
    EXPECT_EQ(a->OnMerge(c.get(), 0), PDF::CFontProgram::eMergeFailed);
    int const nBefore = a->OnGetGlyphCount();
    // Direction matters: merging c into a failed, while merging a into c finds nothing to add. The
    // source a keeps its glyph count.
    EXPECT_EQ(c->OnMerge(a.get(), 0), PDF::CFontProgram::eMergeNothing);
    EXPECT_EQ(a->OnGetGlyphCount(), nBefore);

    // A different font matrix: not mergeable.
    auto d = Type1(kSans);
    // d comes from the same file, so the matrix is the sole difference; identical charstrings
    // would be drawn at another scale under it.
    d->Font().m_dFontMatrix[0] = 0.002;
    EXPECT_EQ(a->OnMerge(d.get(), 0), PDF::CFontProgram::eMergeFailed);
    EXPECT_EQ(a->OnMerge(nullptr, 0), PDF::CFontProgram::eMergeFailed);
}

TEST(FontProgramType1, SeacLoopsEnd)
{
    auto p = Type1(kSans);
    if (!p)
        GTEST_SKIP() << "needs fonts-urw-base35";
    PFB::CPFB& f = p->Font();
    int const gA = f.FindGlyph("A"), gAcute = f.FindGlyph("acute");
    ASSERT_GE(gA, 0);
    ASSERT_GE(gAcute, 0);
    // A is a seac of itself and acute; acute a seac of A and itself.
    for (int g : {gA, gAcute}) {
        PFB::CType1CharStringGenerator gen;
        gen.SBW(0, 0, 500, 0);
        // Codes 65 and 194 are A and acute in StandardEncoding, so this one charstring, stored in
        // both glyphs, makes each refer to itself and to the other.
        gen.Seac(0, 10, 10, 65, 194);
        delete[] f.m_pGlyphs[g];
        f.m_pGlyphs[g] = PFB::CPFB::NewProgram(gen.GetData(), gen.GetLength());
        f.m_pGlyphLengths[g] = gen.GetLength();
    }
    ProgramSource source(p.get());
    for (int g : {gA, gAcute}) {
        // No particular shape is expected. Returning at all is the check, as following the
        // references without a stop would never end.
        std::unique_ptr<O::CPath> flat(O::FlattenOutline(source, g));
        (void)flat;
    }
    unsigned char* pSet = p->GetGIDSet();
    // Only A is marked; acute has to be reached through the loop, which preparation must also
    // leave in finite time.
    pSet[gA] = 1;
    EXPECT_TRUE(p->OnPrepareSubsetting());
    EXPECT_TRUE(pSet[gAcute]);
}

TEST(FontProgramType1, BinaryFileGetsPrinterMetrics)
{
    auto p = Type1(kSans);
    if (!p)
        GTEST_SKIP() << "needs fonts-urw-base35";
    std::string const dir = vorlex_test::NewScratchFolder("t1pfm");
    std::string const font = dir + "/font.pfb";
    {
        // A real file is needed here: the test reads font.pfm next to font.pfb though it never
        // names it to the writer. Both streams are released at the end of the block, before the
        // files are read.
        RUV::CObjectPtr<RUV::CFileStream> pFile(new RUV::CFileStream(font.c_str(), RUV::CFileStream::eWrite));
        ASSERT_TRUE(pFile->IsValid());
        RUV::CObjectPtr<RUV::CBufferedOutputStream> pOutput(new RUV::CBufferedOutputStream(pFile.get(), true));
        ASSERT_TRUE(p->OnWrite(pOutput.get(), nullptr, "fnt1.pfb", true, false));
    }
    std::string const metrics = vorlex_test::ReadFile(dir + "/font.pfm");
    ASSERT_FALSE(metrics.empty());
    RUV::CObjectPtr<RUV::CMemoryStream> pMemory(new RUV::CMemoryStream(
        reinterpret_cast<unsigned char const*>(metrics.data()), static_cast<unsigned long>(metrics.size())));
    RUV::CObjectPtr<RUV::CBufferedInputStream> pInput(new RUV::CBufferedInputStream(pMemory.get()));
    PFM::CPFM pfm;
    ASSERT_TRUE(pfm.Read(pInput.get()));
    EXPECT_EQ(pfm.m_nFirstChar, 32);
    EXPECT_EQ(pfm.m_nLastChar, 251);
    // Widths are indexed by character code, not by distance from the first character: entry 65 is
    // A and entry 32 is the space.
    EXPECT_EQ(pfm.m_nWidths[65], 667);
    EXPECT_EQ(pfm.m_nWidths[32], 278);
    EXPECT_EQ(pfm.m_nWeight, 400);
    EXPECT_STREQ(pfm.m_szDriverName, "NimbusSans-Regular");
    // The font file itself reads back.
    EXPECT_TRUE(Create(vorlex_test::ReadFile(font)));
}

namespace {

// A simple font in memory with the standard encoding.
struct StandardFont : PDF::CFont {
    StandardFont()
    {
        // Replaces the standard name A at code 65 with one that is not in the glyph list. Together
        // with the null ToUnicode below, this leaves code 65 without a Unicode value.
        encoding.AddCode(65, "Afoo");
        encoding.Finish();
    }
    PDF::CDifferenceEncoding encoding{"StandardEncoding"};
    PDF::CEncoding* GetEncoding() override { return &encoding; }
    PDF::IToUnicode* GetToUnicode() override { return nullptr; }
    PDF::CToUnicode* CreateToUnicode() override { return nullptr; }
    double OnGetSpaceWidth() override { return 0; }
};

} // namespace

TEST(FontProgramType1, WritesThePdfFontEncodingAndNamesForText)
{
    auto p = Type1(kSans);
    if (!p)
        GTEST_SKIP() << "needs fonts-urw-base35";
    auto pFont = std::make_unique<StandardFont>();
    int const gA = p->Font().FindGlyph("A");
    // The glyph gets the name the PDF font uses for code 65, so that the code still leads to it.
    // The string comes from the program's own Dup, not from a literal, as the writer will replace
    // this name.
    p->Font().m_pGlyphNames[gA] = p->Font().Dup("Afoo");
    RUV::CObjectPtr<RUV::CMemoryStream> pMemory(new RUV::CMemoryStream());
    {
        RUV::CObjectPtr<RUV::CBufferedOutputStream> pOutput(new RUV::CBufferedOutputStream(pMemory.get(), true));
        ASSERT_TRUE(p->OnWrite(pOutput.get(), pFont.get(), "fnt1.pfb", false, true));
    }
    PFB::CPFB& f = p->Font();
    // The PDF font's encoding became the program's; codes without a name there got a
    // uni name of their (absent) Unicode value.
    EXPECT_STREQ(f.m_szEncoding[66], "B");
    EXPECT_STREQ(f.m_szEncoding[251], "germandbls");
    // Codes without a name (0) and code 65, whose name is not in the glyph list, take
    // uni names of their Unicode values (none: 0); the glyph of code 65 is renamed. The
    // writer keeps the many equal names apart.
    EXPECT_EQ(std::string(f.m_szEncoding[0]).substr(0, 7), "uni0000");
    // Only the seven characters of uni0000 are compared, since the writer may add to a name to
    // keep it unique.
    EXPECT_EQ(std::string(f.m_szEncoding[65]).substr(0, 7), "uni0000");
    EXPECT_EQ(std::string(f.m_pGlyphNames[gA]).substr(0, 7), "uni0000");
    EXPECT_EQ(f.FindGlyph("Afoo"), -1);
    // Encoding and glyph names have to change together: whatever code 65 is called now must still
    // find a glyph, while the old name finds none.
    EXPECT_GE(f.FindGlyph(f.m_szEncoding[65]), 0);
    // With these flags the weight string survives, unlike in the write with a grown box.
    EXPECT_NE(f.m_szWeight, nullptr);
}
