// The font program base (factory, used-glyph set and subset tag, width statistics,
// code-page ranges, merge dispatch) and the TrueType program: metrics and maps against
// fontTools, the cmap choice, subsets against pyftsubset and hb-subset with OTS as judge,
// glyph duplication, preparation for PDF and width fitting.
#include <rudadu/font/pdfencoding.h>
#include <rudadu/font/pdffont.h>
#include <rudadu/fontprog/pdffontprogram.h>
#include <rudadu/fontprog/pdffontprogram_type1.h>
#include <rudadu/fontprog/pdffontprogram_cmap.h>
#include <rudadu/tables/pdftables.h>
#include <rudadu/document/pdfvaluetypes.h>

#include <duzuru/core/ruvbufferedstream.h>
#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvgraphics.h>
#include <duzuru/core/ruvhash.h>
#include <duzuru/core/ruvstream.h>

#include "fontprog/pdffontprogram_testutil.h"
#include "fontfile/ttf_testutil.h"
#include "vorlex_test_records.h"
#include "vorlex_test_tools.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace ttf_test;
using vorlex_test::CLogCapture;
using PDF::CFontProgram;
using PDF::CFontProgramTrueType;

// The paths follow the Debian and Ubuntu font packages. On a system that keeps its fonts
// elsewhere, the tests that depend on them skip instead of failing.
std::string const kFonts = "/usr/share/fonts/truetype/";
std::string const kDejaVu = kFonts + "dejavu/DejaVuSans.ttf";

// Two things must hold: the import has to succeed, which shows in the exit status, and DejaVu Sans
// has to be readable, because the guarded tests read it directly or have the peer script work with
// it.
bool HaveFontTools()
{
    int status = 0;
    vorlex_test::RunCommand("/usr/bin/python3 -c 'import fontTools' >/dev/null 2>&1", &status);
    return status == 0 && access(kDejaVu.c_str(), R_OK) == 0;
}

// This is a macro because GTEST_SKIP returns from the function it stands in, so it has to expand
// inside the test body; wrapped in a helper function it would end only the helper. The do/while
// makes it one statement that takes a semicolon.
#define REQUIRE_FONTTOOLS()                                                                                  \
    do {                                                                                                     \
        if (!HaveFontTools())                                                                                \
            GTEST_SKIP() << "needs /usr/bin/python3 with fontTools and DejaVu Sans (python3-fonttools, "    \
                            "fonts-dejavu-core)";                                                            \
    } while (0)

// Runs one command of the Python peer script and returns what it prints. Standard error is folded
// in, so a traceback turns up in the failed comparison with "OK". The arguments go to a shell as
// they are: a caller whose argument has spaces must quote it, as the "pdf" call does with its
// text.
std::string Peer(std::string const& args)
{
    return vorlex_test::RunCommand("/usr/bin/python3 " + vorlex_test::SourceDir() + "/pdffontprogram_truetype_peer.py " +
                                   args + " 2>&1");
}

Bytes FileBytes(std::string const& path)
{
    std::string const s = vorlex_test::ReadFile(path);
    return Bytes(s.begin(), s.end());
}

// A program made by the factory from bytes (null when it made none).
std::unique_ptr<CFontProgram> Create(Bytes const& b, char const* szName = nullptr, bool bNoThrow = true)
{
    // The local pointer holds the stream only until return, while the program handed out lives on.
    // With bNoThrow true a failure comes back as null and a log message, which the factory tests
    // count.
    RUV::CObjectPtr<RUV::CMemoryStream> pMemory(new RUV::CMemoryStream(b.data(), static_cast<unsigned long>(b.size())));
    return std::unique_ptr<CFontProgram>(CFontProgram::Create(pMemory.get(), szName, bNoThrow));
}

// Narrows the factory's result to the TrueType class so that tests can reach m_ttf. Null means
// either that nothing was made or that the program is of another class; in the second case p still
// owns the object and frees it.
std::unique_ptr<CFontProgramTrueType> TrueType(Bytes const& b, char const* szName = nullptr)
{
    std::unique_ptr<CFontProgram> p = Create(b, szName);
    auto* pTT = dynamic_cast<CFontProgramTrueType*>(p.get());
    if (!pTT)
        return nullptr;
    // Ownership passes by hand because the cast gives a plain pointer. Without the release both
    // smart pointers would delete the same object.
    p.release();
    return std::unique_ptr<CFontProgramTrueType>(pTT);
}

// Serialises the program and returns the bytes. A failed write is reported by a non-fatal check,
// so the bytes still come back and a caller that parses them may fail a second time.
Bytes Written(CFontProgramTrueType& p)
{
    RUV::CObjectPtr<RUV::CMemoryStream> pMemory(new RUV::CMemoryStream());
    {
        // The inner scope ends the buffered stream before the memory stream is read. Reading while
        // it still lived could miss bytes waiting in its buffer.
        RUV::CObjectPtr<RUV::CBufferedOutputStream> pOutput(new RUV::CBufferedOutputStream(pMemory.get(), true));
        EXPECT_TRUE(p.OnWrite(pOutput.get()));
    }
    // Writing left the position at the end of the data, so it goes back to the start before
    // everything is read.
    pMemory->Reset();
    return vorlex_test::ReadAllBytes(pMemory.get());
}

// Converts a 16-bit string for comparison. Null becomes "(null)", so a missing name or tag gives a
// readable mismatch instead of a crash while building a std::string.
std::string Text(unsigned short const* p)
{
    return p ? vorlex_test::A(p) : std::string("(null)");
}

// ---------------------------------------------------------------------------------------
// Factory

TEST(FontProgramCreate, SniffsTheFormatAndLogs)
{
    // The lambda runs at once and returns a pointer to its font object; the object is static so
    // that it outlives the call. Passing the assembled tables through the reader and the writer
    // gives the cases a font in the library's own output form.
    Bytes const font = WriteBytes(*[] {
        static TTF::CTTF f;
        ReadBytes(f, Assemble(BaseFont()));
        return &f;
    }());
    // Only the four-byte version tag changes, from 0x00010000 to 'true'. The table directory and
    // the tables stay as they are, so both spellings must load alike.
    Bytes trueTag = font;
    trueTag[0] = 't', trueTag[1] = 'r', trueTag[2] = 'u', trueTag[3] = 'e';
    // Twelve bytes are exactly the sfnt header: the version tag and the table count are there, but
    // no directory entry follows. The sniffer accepts this and the reader then fails, which is why
    // the case expects "invalid" and not "unknown type".
    Bytes broken(font.begin(), font.begin() + 12);
    struct SCase {
        char const* name;
        Bytes bytes;
        bool made;
        char const* log;
    } const cases[] = {
        {"TrueType", font, true, nullptr},
        {"true", trueTag, true, nullptr},
        {"OpenType with CFF outlines, cut short", Bytes{'O', 'T', 'T', 'O', 0, 0, 0, 0}, false,
         "Font program is invalid and could not be read."},
        {"PostScript that is no Type 1 font", Bytes{'%', '!', 'P', 'S'}, false, "Font program is invalid and could not be read."},
        {"empty", Bytes{}, false, "Font program is of unknown type."},
        {"garbage", Bytes{1, 2, 3, 4, 5, 6, 7, 8}, false, "Font program is of unknown type."},
        {"TrueType header only", broken, false, "Font program is invalid and could not be read."},
    };
    for (auto const& c : cases) {
        // A fresh capture for each case, so the count of one covers only that case's message.
        // "Unknown type" means no sniffer took the bytes; "invalid" means one did and reading
        // failed afterwards.
        CLogCapture log({"rudadu"});
        std::unique_ptr<CFontProgram> p = Create(c.bytes);
        EXPECT_EQ(p != nullptr, c.made) << c.name;
        if (c.log) {
            EXPECT_EQ(log.Count(c.log), 1) << c.name;
        }
        if (p) {
            EXPECT_EQ(p->OnGetType(), 2) << c.name;
            EXPECT_EQ(p->OnGetFontFileType(), 2) << c.name;
            EXPECT_STREQ(p->OnGetFileNameTemplate(), "fnt%d.ttf");
        }
    }
}

TEST(FontProgramCreate, Sniffers)
{
    // The last refused CFF cases sit close to the accepted header 1, 0, 4, 2: one changes only the
    // header size, from 4 to 9, and the other lacks the fourth byte. The empty input checks that a
    // short read counts as a refusal.
    struct SCase {
        Bytes bytes;
        bool trueType, type1, cff;
    } const cases[] = {
        {{0, 1, 0, 0}, true, false, false},      {{'t', 'r', 'u', 'e'}, true, false, false},
        {{'t', 't', 'c', 'f'}, true, false, false}, {{0x80, 0x01, 0, 0}, false, true, false},
        {{'%', '!', 'P', 'S'}, false, true, false}, {{1, 0, 4, 2}, false, false, true},
        {{1, 0, 9, 2}, false, false, false},    {{1, 0, 4}, false, false, false},
        {{}, false, false, false},
    };
    for (auto const& c : cases) {
        // The three sniffers share one stream with no reset between them. Each must therefore look
        // at the start of the data whatever the one before it read; a sniffer that left the
        // position moved would make the next one judge the wrong bytes.
        RUV::CObjectPtr<RUV::CMemoryStream> pMemory(
            new RUV::CMemoryStream(c.bytes.data(), static_cast<unsigned long>(c.bytes.size())));
        EXPECT_EQ(CFontProgramTrueType::CanRead(pMemory.get(), 0), c.trueType) << c.bytes.size();
        EXPECT_EQ(PDF::CFontProgramType1::CanRead(pMemory.get()), c.type1) << c.bytes.size();
        EXPECT_EQ(PDF::CFontProgramType1C::CanRead(pMemory.get()), c.cff) << c.bytes.size();
    }
    EXPECT_FALSE(CFontProgramTrueType::CanRead(nullptr, 0));
}

TEST(FontProgramCreate, CollectionMemberByName)
{
    REQUIRE_FONTTOOLS();
    std::string const dir = vorlex_test::NewScratchFolder("ttprog");
    std::string const path = dir + "/pair.ttc";
    // The regular face goes in first and the bold one second, so the null name in the cases shows
    // that the first member is the default. The shell string is in double quotes, hence the single
    // quotes inside the Python code.
    vorlex_test::RunCommand("/usr/bin/python3 -c \"from fontTools.ttLib import TTFont, TTCollection; c = TTCollection(); "
                            "c.fonts = [TTFont('" + kDejaVu + "'), TTFont('" + kFonts +
                            "dejavu/DejaVuSans-Bold.ttf')]; c.save('" + path + "')\"");
    Bytes const b = FileBytes(path);
    // The exit status of the Python command is not looked at, so an empty file is the sign that
    // the collection could not be built.
    ASSERT_FALSE(b.empty());
    // A member is found by its PostScript name, "DejaVuSans-Bold", and also by its full name with
    // spaces, "DejaVu Sans Bold". Either way OnGetBaseFont answers with the PostScript name.
    struct SCase {
        char const* name;
        char const* want;
    } const cases[] = {{"DejaVuSans-Bold", "DejaVuSans-Bold"}, {"DejaVu Sans Bold", "DejaVuSans-Bold"},
                       {nullptr, "DejaVuSans"}, {"DejaVuSans", "DejaVuSans"}};
    for (auto const& c : cases) {
        auto p = TrueType(b, c.name);
        ASSERT_TRUE(p) << (c.name ? c.name : "null");
        EXPECT_EQ(Text(p->OnGetBaseFont()), c.want) << (c.name ? c.name : "null");
    }
}

// ---------------------------------------------------------------------------------------
// Used-glyph set and subset tag

class CCountProgram : public CFontProgram {
public:
    explicit CCountProgram(int n) : m_n(n) {}
    int OnGetGlyphCount() const override { return m_n; }
    // Null stands for a program without widths, the state that the average width has to cope with
    // for the empty program below.
    double const* OnGetWidths() override { return m_widths.empty() ? nullptr : m_widths.data(); }
    // Fills only the map from Unicode to glyphs and leaves the inverse untouched. The code-page
    // calculation in OnGetCpr works from these ranges.
    void OnGetUnicodeRanges(PDF::CCodeRanges& ranges, PDF::CCodeRanges&) override
    {
        for (auto const& r : m_ranges)
            ranges.Add(r.m_nFirst, r.m_nLast, r.m_nValue, false);
    }
    // Returns whatever result the test has set, so the handling around the hook in OnMerge can be
    // checked without a real merge.
    int OnDoMerge(CFontProgram*, int) override { return m_nMerge; }
    int m_n;
    int m_nMerge = 0;
    std::vector<double> m_widths;
    std::vector<PDF::CCodeRange> m_ranges;
};

TEST(FontProgramPrefix, Vectors)
{
    // The tags fit this scheme: the used flags form 24-bit words, first glyph in the highest bit,
    // the words are XORed and the result is written in base 26 with A as 0. Glyph 23 of 24 gives
    // 1, so AAAAAB. Glyph 0 gives 2^23 = 8388608, whose digits 0, 18, 9, 7, 4, 20 spell ASJHEU.
    // Glyphs 0 and 24 set the same bit in two words and cancel to AAAAAA.
    struct SCase {
        int glyphs;
        std::vector<int> used;
        char const* tag;
    } const cases[] = {{48, {}, "AAAAAA"},    {24, {23}, "AAAAAB"},     {25, {24}, "AAAAAB"},
                       {24, {0}, "ASJHEU"},   {48, {0, 24}, "AAAAAA"}};
    for (auto const& c : cases) {
        CCountProgram p(c.glyphs);
        // Before GetGIDSet has been called there is no set, and so no tag. Once the set exists,
        // even an empty one yields a tag, as the first case shows.
        EXPECT_EQ(p.GetPrefix(), nullptr);
        unsigned char* pSet = p.GetGIDSet();
        ASSERT_TRUE(pSet);
        for (int g : c.used)
            pSet[g] = 1;
        EXPECT_EQ(Text(p.GetPrefix()), c.tag) << c.glyphs;
    }
    // With no glyphs there is nothing to allocate, so both calls give null. A caller must check
    // the set before it writes flags into it.
    CCountProgram none(0);
    EXPECT_EQ(none.GetGIDSet(), nullptr);
    EXPECT_EQ(none.GetPrefix(), nullptr);
    // The tag is counted up in place like an odometer with the last letter fastest: both Z wrap to
    // A and the carry turns the A before them into B. The array needs the closing zero as its
    // seventh element.
    unsigned short tag[7] = {'A', 'A', 'A', 'A', 'Z', 'Z', 0};
    CFontProgram::NextPrefix(tag);
    EXPECT_EQ(Text(tag), "AAABAA");
}

TEST(FontProgramBase, WidthsCodePagesAndMerge)
{
    CCountProgram p(3);
    p.m_widths = {0, 500, 1000};
    // The glyph of width 0 counts too: (0 + 500 + 1000) / 3 = 500, while leaving it out would give
    // 750.
    EXPECT_DOUBLE_EQ(p.GetAvgWidth(), 500);
    EXPECT_DOUBLE_EQ(p.GetMaxWidth(), 1000);
    CCountProgram neg(2);
    neg.m_widths = {-5, -1};
    // The search for the maximum starts at 0, so a font with only negative widths reports 0 and
    // not -1.
    EXPECT_DOUBLE_EQ(neg.GetMaxWidth(), 0);
    CCountProgram empty(0);
    EXPECT_DOUBLE_EQ(empty.GetAvgWidth(), 0);

    // Filled with 9 beforehand, so the zeros below prove that OnGetCpr clears both words itself
    // even when the font has no ranges.
    uint32_t cpr[2] = {9, 9};
    EXPECT_TRUE(empty.OnGetCpr(cpr));
    EXPECT_EQ(cpr[0], 0u);
    EXPECT_EQ(cpr[1], 0u);
    CCountProgram a(2);
    a.m_ranges.push_back({0x41, 0x41, 1});
    EXPECT_TRUE(a.OnGetCpr(cpr));
    EXPECT_EQ(cpr[0], PDF::GetCodePageBits(0x41));
    EXPECT_EQ(cpr[1], 0u);

    // A merge that added glyphs drops the glyph-indexed maps; one with nothing to add
    // keeps them.
    for (int nResult : {2, 1}) {
        CCountProgram m(2);
        m.m_nMerge = nResult;
        // The array becomes the program's property. It is a stand-alone allocation because the
        // merge with result 1 has to free it and set the pointer to null.
        m.m_pWidths = static_cast<double*>(std::calloc(2, sizeof(double)));
        // OnMerge hands back the result of OnDoMerge unchanged. Here 1 means glyphs were added,
        // after which arrays sized by the old glyph count no longer fit, and 2 means there was
        // nothing to add.
        EXPECT_EQ(m.OnMerge(&a, 0), nResult);
        EXPECT_EQ(m.m_pWidths != nullptr, nResult == 2);
    }
}

// ---------------------------------------------------------------------------------------
// Metrics, names and maps against fontTools

std::string OurMetrics(CFontProgramTrueType& p)
{
    // Builds the text the peer script compares with its own reading of the font, one keyword and
    // its values per line. Keywords, order and number formats have to agree with that script, so a
    // change here needs the same change there.
    std::ostringstream out;
    RUV::CRect box;
    p.OnGetFontBBox(box);
    out << "upem " << p.m_ttf.m_head.unitsPerEm << "\n";
    out << "bbox " << box.left << " " << box.bottom << " " << box.right << " " << box.top << "\n";
    out << "ascent " << p.OnGetAscent() << "\ndescent " << p.OnGetDescent() << "\nleading " << p.OnGetLeading() << "\n";
    out << "capheight " << p.OnGetCapHeight() << "\nxheight " << p.OnGetXHeight() << "\n";
    out << "weight " << p.OnGetFontWeight() << "\n";
    // A fixed number of decimals keeps floating-point noise out of the comparison; the width sum
    // below is printed the same way with six.
    char szItalic[32];
    std::snprintf(szItalic, sizeof szItalic, "%.1f", p.OnGetItalicAngle());
    out << "italic " << szItalic << "\n";
    out << "glyphs " << p.OnGetGlyphCount() << "\n";
    uint32_t cpr[2] = {};
    p.OnGetCpr(cpr);
    out << "cpr " << cpr[0] << " " << cpr[1] << "\n";
    // One sum stands for the whole width array, which keeps the text short and still catches a
    // single wrong width.
    double dSum = 0;
    double const* pWidths = p.OnGetWidths();
    for (int i = 0; i < p.OnGetGlyphCount(); ++i)
        dSum += pWidths[i];
    char szSum[64];
    std::snprintf(szSum, sizeof szSum, "%.6f", dSum);
    out << "widthsum " << szSum << "\n";
    int const k = p.FindCMap(TTF::MakePlatformEncoding(3, 1));
    // A font without a (3,1) subtable simply has no such line.
    if (k >= 0) {
        out << "cmap31 ";
        bool bFirst = true;
        TTF::CEncodingRecord const& r = p.m_ttf.m_cmap.m_pTables[k];
        for (uint32_t c = 0; c <= 0xFFFF; ++c) {
            // Glyph 0 means that the code is not mapped, so it is left out. The whole 16-bit range
            // is tried through Lookup, which also exercises the gaps between segments.
            uint16_t const g = r.Lookup(c);
            if (!g)
                continue;
            char sz[32];
            std::snprintf(sz, sizeof sz, "%s%X:%d", bFirst ? "" : ",", c, g);
            out << sz;
            bFirst = false;
        }
        out << "\n";
    }
    // Versions 1 and 2 of the post table define glyph names. For a font without them OnGetCharset
    // derives names from the cmap, and those have no counterpart in the font to be compared with.
    if (p.m_ttf.m_post.version == 0x00020000 || p.m_ttf.m_post.version == 0x00010000) {
        char const* const* pNames = p.OnGetCharset();
        out << "names ";
        for (int i = 0; pNames && i < p.OnGetGlyphCount(); ++i)
            out << (i ? "," : "") << pNames[i];
        out << "\n";
    }
    return out.str();
}

TEST(FontProgramTrueType, MetricsNamesAndCmapMatchFontTools)
{
    REQUIRE_FONTTOOLS();
    std::string const dir = vorlex_test::NewScratchFolder("ttprog");
    for (std::string font : {"dejavu/DejaVuSans.ttf", "dejavu/DejaVuSerif-BoldItalic.ttf", "dejavu/DejaVuSansMono.ttf",
                             "liberation2/LiberationSans-Regular.ttf", "liberation2/LiberationSerif-Italic.ttf",
                             "liberation2/LiberationMono-Bold.ttf"}) {
        std::string const path = kFonts + font;
        // A missing font is passed over. The guard at the top has made sure of DejaVu Sans, so at
        // least one font is compared.
        if (access(path.c_str(), R_OK) != 0)
            continue;
        auto p = TrueType(FileBytes(path));
        ASSERT_TRUE(p) << font;
        vorlex_test::WriteFile(dir + "/ours.txt", OurMetrics(*p));
        EXPECT_EQ(Peer("metrics " + path + " " + dir + "/ours.txt"), "OK\n") << font;
    }
}

TEST(FontProgramTrueType, EncodingChoiceAndFlags)
{
    REQUIRE_FONTTOOLS();
    std::string const dir = vorlex_test::NewScratchFolder("ttprog");
    // Each kind is asked twice, as a nonsymbolic and as a symbolic font. Only "symbol" has both a
    // (3,1) and a (3,0) subtable, and only there do the answers differ; the other kinds give their
    // one usable subtable both times.
    struct SCase {
        char const* kind;
        int nonsymbolic[3]; // platform, encoding, format after the choice
        int symbolic[3];
        unsigned flags; // Symbolic 4 / Nonsymbolic 32
    } const cases[] = {
        {"format2", {3, 1, 4}, {3, 1, 4}, 32}, {"mac", {1, 0, 0}, {1, 0, 0}, 32},
        {"unicode", {0, 3, 4}, {0, 3, 4}, 32}, {"symbol", {3, 1, 4}, {3, 0, 4}, 32},
        {"format6", {3, 1, 6}, {3, 1, 6}, 32},
    };
    for (auto const& c : cases) {
        std::string const path = dir + "/" + c.kind + ".ttf";
        Peer(std::string("make ") + c.kind + " " + path);
        auto p = TrueType(FileBytes(path));
        ASSERT_TRUE(p) << c.kind;
        CLogCapture log({"rudadu"});
        // Read before the first choice, because GetEncodingIndex replaces a format 2 subtable by a
        // format 4 one and the old mapping could not be asked afterwards.
        uint16_t const nBefore = p->m_ttf.m_cmap.m_pTables[0].Lookup('A');
        for (int s = 0; s < 2; ++s) {
            int const i = p->GetEncodingIndex(s == 1);
            ASSERT_GE(i, 0) << c.kind;
            // The reference is taken only after the choice, since choosing may convert the
            // subtable.
            TTF::CEncodingRecord const& r = p->m_ttf.m_cmap.m_pTables[i];
            int const* want = s ? c.symbolic : c.nonsymbolic;
            EXPECT_EQ(r.platformID, want[0]) << c.kind << s;
            EXPECT_EQ(r.encodingID, want[1]) << c.kind << s;
            EXPECT_EQ(r.format, want[2]) << c.kind << s;
        }
        // One message for two choices: the first call converts and the second finds the format 4
        // subtable already there.
        EXPECT_EQ(log.Count("Converted cmap platform 3 / encoding 1 format 2 to format 4."),
                  std::string(c.kind) == "format2" ? 1 : 0);
        // The mask 36 is 4 + 32, so the comparison also proves that exactly one of the two bits is
        // set. The font with both subtables counts as nonsymbolic.
        EXPECT_EQ(p->OnGetFlags() & 36u, c.flags) << c.kind;
        // The converted subtable maps what the format 2 one did.
        if (std::string(c.kind) == "format2") {
            int const i = p->GetEncodingIndex(false);
            EXPECT_NE(nBefore, 0);
            EXPECT_EQ(p->m_ttf.m_cmap.m_pTables[i].Lookup('A'), nBefore);
        }
    }
}

TEST(FontProgramTrueType, GlyphNamesByPostVersion)
{
    REQUIRE_FONTTOOLS();
    std::string const dir = vorlex_test::NewScratchFolder("ttprog");
    for (char const* kind : {"post1", "post25", "post3"}) {
        std::string const path = dir + "/" + kind + ".ttf";
        Peer(std::string("make ") + kind + " " + path);
        auto p = TrueType(FileBytes(path));
        ASSERT_TRUE(p) << kind;
        char const* const* pNames = p->OnGetCharset();
        ASSERT_TRUE(pNames);
        std::string const k = kind;
        if (k == "post3") {
            // Names from the (3,1) cmap only: 'A' is named by the glyph list.
            int const g = p->m_ttf.m_cmap.m_pTables[p->GetEncodingIndex(false)].Lookup('A');
            EXPECT_STREQ(pNames[g], "A");
            EXPECT_STREQ(pNames[0], ".notdef");
        } else {
            // The standard Macintosh order for the first glyphs.
            EXPECT_STREQ(pNames[3], "space");
            EXPECT_STREQ(pNames[36], "A");
            EXPECT_STREQ(pNames[257], "dcroat");
        }
        // The map from glyphs to Unicode has to work whatever the post version, including version
        // 3, where no names are stored.
        uint16_t const* pUnicode = p->OnGetGIDToUnicodeMap();
        ASSERT_TRUE(pUnicode);
        int const gA = p->m_ttf.m_cmap.m_pTables[p->GetEncodingIndex(false)].Lookup('A');
        EXPECT_EQ(pUnicode[gA], 'A');
    }
}

TEST(FontProgramTrueType, MapsOfASmallFont)
{
    auto p = TrueType(Assemble(BaseFont(6)));
    ASSERT_TRUE(p);
    // 'A' to 'E' are glyphs 1 to 5: one delta run and its inverse.
    PDF::CCodeRanges ranges, inverse;
    // A range maps its first key to m_nValue and counts on from there: 0x45 gives 1 + (0x45 -
    // 0x41) = 5. In the inverse the keys are glyphs and the value is a Unicode number, so glyph 5
    // leads back to 0x45.
    p->OnGetUnicodeRanges(ranges, inverse);
    ASSERT_EQ(ranges.GetCount(), 1u);
    EXPECT_EQ(ranges[0].m_nFirst, 0x41);
    EXPECT_EQ(ranges[0].m_nLast, 0x45);
    EXPECT_EQ(ranges[0].m_nValue, 1);
    ASSERT_EQ(inverse.GetCount(), 1u);
    EXPECT_EQ(inverse[0].m_nFirst, 1);
    EXPECT_EQ(inverse[0].m_nLast, 5);
    EXPECT_EQ(inverse[0].m_nValue, 0x41);
    // The built-in encoding names the codes the cmap reaches.
    char const* const* pEncoding = p->OnGetEncoding();
    ASSERT_TRUE(pEncoding);
    EXPECT_STREQ(pEncoding[0x41], "A");
    // By Unicode: a value the font lacks stays unmapped.
    wchar_t const values[] = {0x41, 0x45, 0x46, 0x4E00};
    uint16_t const* pMap = p->OnGetCIDToGIDMap(4, values);
    ASSERT_TRUE(pMap);
    EXPECT_EQ(pMap[0], 1);
    EXPECT_EQ(pMap[1], 5);
    EXPECT_EQ(pMap[2], 0xFFFF);
    EXPECT_EQ(pMap[3], 0xFFFF);
    // By name for a simple font.
    char const* names[256] = {};
    names[1] = "C";
    names[2] = ".notdef";
    names[3] = "nosuchglyph";
    ASSERT_TRUE(p->OnGetCIDToGIDMap(256, false, names));
    EXPECT_EQ(p->m_pCIDToGIDMap[1], 3);
    EXPECT_EQ(p->m_pCIDToGIDMap[2], 0);
    EXPECT_EQ(p->m_pCIDToGIDMap[3], 0xFFFF);
    // With a name array the font is treated as a simple font, which has 256 codes. Without one the
    // count is the number of glyphs.
    EXPECT_EQ(p->OnGetCIDCount(names), 256);
    EXPECT_EQ(p->OnGetCIDCount(nullptr), 6);
    // Widths are advance * 1000 / upem, unrounded.
    EXPECT_DOUBLE_EQ(p->OnGetWidths()[2], 520);
}

// ---------------------------------------------------------------------------------------
// Subsetting

TEST(FontProgramTrueType, SubsetsMatchPeersAndPassOts)
{
    REQUIRE_FONTTOOLS();
    if (!vorlex_test::HaveTool("pyftsubset") || !vorlex_test::HaveTool("ots-sanitize"))
        GTEST_SKIP() << "needs pyftsubset and ots-sanitize (fonttools, opentype-sanitizer)";
    std::string const dir = vorlex_test::NewScratchFolder("ttprog");
    for (std::string font : {"dejavu/DejaVuSans.ttf", "liberation2/LiberationSans-Regular.ttf"}) {
        std::string const path = kFonts + font;
        if (access(path.c_str(), R_OK) != 0)
            continue;
        auto p = TrueType(FileBytes(path));
        ASSERT_TRUE(p);
        int const n = p->OnGetGlyphCount();
        std::vector<int> used;
        // Takes each seventh glyph of the lower half only. That leaves gaps between the kept
        // glyphs as well as a long unused tail.
        for (int g = 3; g < n / 2; g += 7)
            used.push_back(g);
        unsigned char* pSet = p->GetGIDSet();
        for (int g : used)
            pSet[g] = 1;
        // The order matters: preparation extends the set by the components of kept composites, and
        // subsetting then drops what is not in the set. Without the first step a composite would
        // refer to emptied glyphs.
        ASSERT_TRUE(p->OnPrepareSubsetting());
        ASSERT_TRUE(p->OnDoSubsetting(2));
        // A glyf table short enough for 16-bit loca entries gets them.
        EXPECT_EQ(p->m_ttf.m_head.indexToLocFormat, p->m_ttf.m_glyf.m_nLength <= 0x1FFFE ? 0 : 1) << font;
        // The layout tables still name the removed glyphs: embedding drops them.
        ASSERT_TRUE(p->OnUpdateForPdf(2));
        // Collected after the preparation, so the list given to the peers already holds the added
        // components. Both bounds are needed because the glyph count may have shrunk while the set
        // kept its size.
        std::string gids;
        for (int g = 0; g < p->m_nGIDSet && g < p->OnGetGlyphCount(); ++g)
            if (pSet[g])
                gids += (gids.empty() ? "" : ",") + std::to_string(g);
        Bytes const out = Written(*p);
        vorlex_test::WriteFile(dir + "/ours.ttf", std::string(out.begin(), out.end()));
        std::string const verdict = Peer("subset " + path + " " + dir + "/ours.ttf " + gids);
        // Every peer present judged: pyftsubset, and hb-subset when installed.
        EXPECT_EQ(verdict, std::string("OK ") + (vorlex_test::HaveTool("hb-subset") ? "2" : "1") + "\n")
            << font << ": " << verdict;
        // No cmap code reaches a removed glyph.
        for (int i = 0; i < p->m_ttf.m_cmap.numTables; ++i) {
            TTF::CEncodingRecord const& r = p->m_ttf.m_cmap.m_pTables[i];
            for (uint32_t c = 0; c <= 0xFFFF; c += 1) {
                uint16_t const g = r.Lookup(c);
                // Glyph 0 is allowed as "unmapped". The bound is tested before pSet is indexed, so
                // a wrong glyph number fails the assertion and does not read past the set.
                ASSERT_TRUE(g == 0 || (g < p->m_nGIDSet && pSet[g])) << font << " code " << c;
            }
        }
    }
}

// The subset embedded as a FontFile2 stream: pdffonts sees an embedded subset, pdftotext
// the text, and mutool draws the page exactly as with the whole font.
TEST(FontProgramTrueType, EmbeddedSubsetRendersLikeTheFullFont)
{
    REQUIRE_FONTTOOLS();
    for (char const* szTool : {"pdffonts", "pdftotext", "mutool", "compare"})
        if (!vorlex_test::HaveTool(szTool))
            GTEST_SKIP() << "needs " << szTool << " (poppler-utils, mupdf-tools, imagemagick)";
    std::string const dir = vorlex_test::NewScratchFolder("ttprog");
    std::string const text = "Hello World";
    for (bool bSymbolic : {false, true}) {
        auto p = TrueType(FileBytes(kDejaVu));
        ASSERT_TRUE(p);
        int const k = p->FindCMap(TTF::MakePlatformEncoding(3, 1));
        ASSERT_GE(k, 0);
        unsigned char* pSet = p->GetGIDSet();
        for (char c : text)
            pSet[p->m_ttf.m_cmap.m_pTables[k].Lookup(static_cast<unsigned char>(c))] = 1;
        ASSERT_TRUE(p->OnPrepareSubsetting());
        // Subsetting and the update below are given the same mode, 2 for a nonsymbolic and 4 for a
        // symbolic font, so that both treat the cmap alike.
        ASSERT_TRUE(p->OnDoSubsetting(bSymbolic ? 4 : 2));
        if (bSymbolic) {
            // Must come before the update: it turns the (3,1) subtable into a (3,0) one in the
            // symbol area, the subtable a symbolic font is shown through.
            ASSERT_TRUE(p->SetSymbolic(true));
        }
        ASSERT_TRUE(p->OnUpdateForPdf(bSymbolic ? 4 : 2));
        Bytes const out = Written(*p);
        vorlex_test::WriteFile(dir + "/sub.ttf", std::string(out.begin(), out.end()));
        // The text contains a space and therefore goes to the shell in single quotes. The peer
        // also gets the full font, for the page the subset is compared with.
        std::string const verdict = Peer("pdf " + kDejaVu + " " + dir + "/sub.ttf " + dir + " " +
                                         (bSymbolic ? "symbolic" : "nonsymbolic") + " '" + text + "'");
        EXPECT_EQ(verdict, "OK\n") << (bSymbolic ? "symbolic" : "nonsymbolic");
    }
}

// A chain of composites as deep as the font allows marks every link without recursion.
TEST(FontProgramTrueType, ComponentChainUsesAWorklist)
{
    int const n = 20000;
    // Long loca entries are needed here: nearly 20,000 composites of at least 16 bytes come to
    // more than 300,000 bytes, beyond the 131,070 that short entries reach.
    Tables t = BaseFont(n, true);
    std::vector<Bytes> glyphs;
    glyphs.push_back(Box(100));
    glyphs.push_back(Box(110));
    for (int i = 2; i < n; ++i)
        glyphs.push_back(CompositeGlyph({{i - 1, 0, 0}}));
    SetGlyphs(t, glyphs, true);
    auto p = TrueType(Assemble(t));
    ASSERT_TRUE(p);
    unsigned char* pSet = p->GetGIDSet();
    // Only the end of the chain is marked. The links lead down to glyph 1 and not to glyph 0, so
    // the full count below also shows that the preparation marks glyph 0 by itself.
    pSet[n - 1] = 1;
    ASSERT_TRUE(p->OnPrepareSubsetting());
    int nMarked = 0;
    for (int g = 0; g < n; ++g)
        nMarked += pSet[g];
    EXPECT_EQ(nMarked, n);
    // A composite whose component refers back to it ends too.
    // The reader refuses such a font, so the loop is made after reading.
    Tables loop = BaseFont(4);
    SetGlyphs(loop, {Box(100), CompositeGlyph({{2, 0, 0}}), CompositeGlyph({{3, 0, 0}}), Box(130)}, false);
    auto q = TrueType(Assemble(loop));
    ASSERT_TRUE(q);
    uint32_t const nTwo = q->m_ttf.m_loca.GetOffset(&q->m_ttf, 2);
    // Points the component of glyph 2 at glyph 1 instead of glyph 3. A composite starts with a
    // 10-byte header and 2 bytes of flags, so bytes 12 and 13 hold the component's glyph number
    // and 13 is its low byte. The result is the loop 1, 2, 1.
    q->m_ttf.m_glyf.m_pData[nTwo + 13] = 1;
    q->GetGIDSet()[1] = 1;
    q->OnPrepareSubsetting();
    // Glyph 2 was reached and the walk ended. Glyph 3 stays unmarked, which confirms that the
    // patched reference was the one followed.
    EXPECT_EQ(q->m_pGIDSet[2], 1);
    EXPECT_EQ(q->m_pGIDSet[3], 0);
}

TEST(FontProgramTrueType, KeepingModeEmptiesUnusedGlyphsAndDistrustsLoca)
{
    auto p = TrueType(Assemble(BaseFont(10)));
    ASSERT_TRUE(p);
    unsigned char* pSet = p->GetGIDSet();
    pSet[5] = 1;
    ASSERT_TRUE(p->OnPrepareSubsetting());
    // A loca entry that goes backwards: glyph 5 would have a negative length.
    TTF::CTTF& f = p->m_ttf;
    // Taken before subsetting, to show that glyph 5 did not begin at offset 0 and that the equal
    // offsets found later are the work of the subsetting.
    uint32_t const nFive = f.m_loca.GetOffset(&f, 5);
    // Short entries take two bytes each, and entry 6 is the end of glyph 5. With 0 there the glyph
    // ends before it starts, and a length computed without a check would wrap to a huge unsigned
    // number.
    f.m_loca.m_pData[6 * 2] = 0;
    f.m_loca.m_pData[6 * 2 + 1] = 0;
    ASSERT_TRUE(p->OnDoSubsetting(0));
    // Mode 0 keeps glyph numbers, so glyph 5 remains 5. Only the glyphs after the last used one
    // are cut off, leaving 0 to 5.
    EXPECT_EQ(f.m_maxp.numGlyphs, 6);
    // The number of full horizontal metrics may not exceed the glyph count, so it has to shrink
    // along with it.
    EXPECT_LE(f.m_hhea.numberOfHMetrics, 6);
    // Equal start offsets for glyphs 1 to 5 mean that glyphs 1 to 4 have length zero.
    for (uint32_t g = 1; g <= 5; ++g)
        EXPECT_EQ(f.m_loca.GetOffset(&f, g), f.m_loca.GetOffset(&f, 1)) << g;
    EXPECT_GT(nFive, 0u);
    // Glyph 0 kept its outline; the cmap maps nothing to the emptied glyphs 1 to 4.
    EXPECT_GT(f.m_loca.GetOffset(&f, 1), 0u);
    int const k = p->FindCMap(TTF::MakePlatformEncoding(3, 1));
    ASSERT_GE(k, 0);
    for (uint32_t c = 0x41; c < 0x50; ++c) {
        uint16_t const g = f.m_cmap.m_pTables[k].Lookup(c);
        EXPECT_TRUE(g == 0 || g == 5) << c;
    }
    Bytes const out = Written(*p);
    TTF::CTTF back;
    EXPECT_TRUE(ReadBytes(back, out));
}

TEST(FontProgramTrueType, PostNamesRenumbered)
{
    auto p = TrueType(Assemble(BaseFont(6)));
    ASSERT_TRUE(p);
    TTF::CPost& post = p->m_ttf.m_post;
    post.version = 0x00020000;
    // Indices from 258 on refer to the font's own names, less 258: 300 is name 42, 260 is name 2
    // and 265 is name 7. Index 36 lies in the standard set and needs no stored string.
    post.numGlyphs = 6;
    post.glyphNameIndex = static_cast<uint16_t*>(std::calloc(6, sizeof(uint16_t)));
    post.m_nNames = 50;
    post.m_pNames = static_cast<char**>(std::calloc(51, sizeof(char*)));
    // The strings are allocated one by one because the table owns them, and subsetting has to
    // release those it drops.
    post.m_pNames[42] = strdup("second");
    post.m_pNames[2] = strdup("first");
    post.m_pNames[7] = strdup("dropped");
    post.glyphNameIndex[1] = 300;
    post.glyphNameIndex[2] = 260;
    post.glyphNameIndex[3] = 265;
    post.glyphNameIndex[4] = 36;
    post.Alloc(32);
    unsigned char* pSet = p->GetGIDSet();
    pSet[1] = pSet[2] = pSet[4] = 1;
    ASSERT_TRUE(p->OnDoSubsetting(0));
    // The kept names are packed in glyph order, not in their old order: glyph 1 had name 42 and
    // now has 258, glyph 2 had name 2 and now has 259. Unused glyph 3 falls back to index 0, and
    // the standard index 36 is unchanged.
    EXPECT_EQ(post.glyphNameIndex[1], 258);
    EXPECT_EQ(post.glyphNameIndex[2], 259);
    EXPECT_EQ(post.glyphNameIndex[3], 0);
    EXPECT_EQ(post.glyphNameIndex[4], 36);
    ASSERT_EQ(post.m_nNames, 2);
    EXPECT_STREQ(post.m_pNames[0], "second");
    EXPECT_STREQ(post.m_pNames[1], "first");
    // Glyph 4 is the last one used, so five entries remain.
    EXPECT_EQ(post.numGlyphs, 5);
}

// ---------------------------------------------------------------------------------------
// Duplication

TEST(FontProgramTrueType, DuplicateGlyph)
{
    auto p = TrueType(Assemble(BaseFont(20)));
    ASSERT_TRUE(p);
    TTF::CTTF& f = p->m_ttf;
    // Asking for the widths now makes the program build its width array for 20 glyphs. The later
    // read of entry 20 shows that a duplicate does not leave that array at its old length.
    double const dWidth = p->OnGetWidths()[5];
    // Code 0 without a name gives nothing to map the copy to. The answer is 0 and no glyph is
    // added; a successful call returns the new glyph's number, which is the old count.
    EXPECT_EQ(p->OnDuplicateGlyph(5, 0, nullptr), 0);
    EXPECT_EQ(f.m_maxp.numGlyphs, 20);
    EXPECT_EQ(p->OnDuplicateGlyph(5, 0x41, nullptr), 20);
    EXPECT_EQ(f.m_maxp.numGlyphs, 21);
    EXPECT_EQ(f.m_loca.GetLength(&f, 20), f.m_loca.GetLength(&f, 5));
    EXPECT_EQ(0, std::memcmp(f.m_glyf.m_pData + f.m_loca.GetOffset(&f, 20), f.m_glyf.m_pData + f.m_loca.GetOffset(&f, 5),
                             f.m_loca.GetLength(&f, 5)));
    EXPECT_DOUBLE_EQ(p->OnGetWidths()[20], dWidth);
    EXPECT_EQ(f.m_hmtx.hMetrics[20].advanceWidth, f.m_hmtx.hMetrics[5].advanceWidth);
    int const k = p->FindCMap(TTF::MakePlatformEncoding(3, 1));
    ASSERT_GE(k, 0);
    // The code now leads to the copy instead of glyph 1, while its neighbour still finds glyph 2.
    // Changing one code inside a run must not shift the rest of the run.
    EXPECT_EQ(f.m_cmap.m_pTables[k].Lookup(0x41), 20);
    EXPECT_EQ(f.m_cmap.m_pTables[k].Lookup(0x42), 2);
    // With a name: the name's Unicode value.
    EXPECT_EQ(p->OnDuplicateGlyph(3, 0x99, "Z"), 21);
    EXPECT_EQ(f.m_cmap.m_pTables[k].Lookup('Z'), 21);
    Bytes const out = Written(*p);
    TTF::CTTF back;
    EXPECT_TRUE(ReadBytes(back, out));
    EXPECT_EQ(back.m_maxp.numGlyphs, 22);
}

TEST(FontProgramTrueType, DuplicateSwitchesToLongLocaAndRefusesAtTheLimit)
{
    // A short-loca font whose glyf grows past what 16-bit entries reach.
    Tables t = BaseFont(3, false);
    // The steps through the coordinates are large and change direction, so the points pack badly
    // and the glyph is over 4,000 bytes. A few dozen copies are then enough to pass the limit.
    std::vector<std::pair<int, int>> points;
    for (int i = 0; i < 2000; ++i)
        points.push_back({(i * 37) % 1000, (i * 91) % 700});
    SetGlyphs(t, {Box(100), SimpleGlyph(points), Box(120)}, false);
    Table(t, T("maxp")) = Maxp(3, 2048, 8);
    auto p = TrueType(Assemble(t));
    ASSERT_TRUE(p);
    TTF::CTTF& f = p->m_ttf;
    ASSERT_EQ(f.m_head.indexToLocFormat, 0);
    uint32_t const nGlyph = f.m_loca.GetLength(&f, 1);
    ASSERT_GT(nGlyph, 4000u);
    int nCopies = 0;
    // 0x20000 lies just past 0x1FFFE, the last offset a short entry can hold. The bound of 100
    // ends the loop should the table stop growing.
    while (f.m_glyf.m_nLength <= 0x20000 && nCopies < 100) {
        // The codes repeat after 40 copies, with a later copy taking a code over from an earlier
        // one. The returned numbers go on counting from 3, the original glyph count.
        EXPECT_EQ(p->OnDuplicateGlyph(1, 0x30 + nCopies % 40, nullptr), 3 + nCopies);
        ++nCopies;
    }
    EXPECT_EQ(f.m_head.indexToLocFormat, 1);
    uint16_t const nLast = f.m_maxp.numGlyphs - 1;
    // The first and the last copy's data are compared after the switch, which shows that the old
    // offsets were converted and the new ones are not halved.
    EXPECT_EQ(f.m_loca.GetLength(&f, nLast), nGlyph);
    EXPECT_EQ(0, std::memcmp(f.m_glyf.m_pData + f.m_loca.GetOffset(&f, nLast), f.m_glyf.m_pData + f.m_loca.GetOffset(&f, 1),
                             nGlyph));
    Bytes const out = Written(*p);
    TTF::CTTF back;
    ASSERT_TRUE(ReadBytes(back, out));
    EXPECT_EQ(back.m_head.indexToLocFormat, 1);

    // At 65,535 glyphs nothing more is appended.
    f.m_maxp.numGlyphs = 0xFFFF;
    CLogCapture log({"rudadu"});
    EXPECT_EQ(p->OnDuplicateGlyph(1, 0x41, nullptr), 0);
    EXPECT_EQ(f.m_maxp.numGlyphs, 0xFFFF);
    // Puts the true count back, so that the program is destroyed with a count that matches its
    // tables.
    f.m_maxp.numGlyphs = nLast + 1;
}

// ---------------------------------------------------------------------------------------
// Preparation for PDF and width fitting

TEST(FontProgramTrueType, UpdateForPdf)
{
    REQUIRE_FONTTOOLS();
    std::string const dir = vorlex_test::NewScratchFolder("ttprog");
    // 1: no cmap, no name, no layout tables.
    {
        auto p = TrueType(FileBytes(kDejaVu));
        ASSERT_TRUE(p);
        // Makes sure the font has a layout table to begin with; otherwise the null checks below
        // would prove nothing about the removal.
        ASSERT_TRUE(p->m_ttf.GetTable(T("GSUB")) || p->m_ttf.GetTable(T("kern")));
        // Bit 4 of head.flags says that instructions may alter the advance widths. It is set by
        // hand here so that the check can see mode 1 clear it.
        p->m_ttf.m_head.flags |= 0x10;
        EXPECT_TRUE(p->OnUpdateForPdf(1));
        for (uint32_t tag : {T("cmap"), T("name"), T("kern"), T("GSUB"), T("GPOS"), T("GDEF")})
            EXPECT_EQ(p->m_ttf.GetTable(tag), nullptr);
        EXPECT_EQ(p->m_ttf.m_head.flags & 0x10, 0);
        Bytes const out = Written(*p);
        EXPECT_GT(out.size(), 1000u);
    }
    // 4: the (3,0) subtable moves into the symbol area with its glyphs.
    {
        std::string const path = dir + "/low.ttf";
        // Makes a font whose only subtable is (3,0) with the plain codes 0x20 to 0xFF, so there is
        // something to be moved into the symbol area.
        vorlex_test::RunCommand("/usr/bin/python3 -c \"from fontTools.ttLib import TTFont; "
                                "from fontTools.ttLib.tables._c_m_a_p import CmapSubtable; f = TTFont('" +
                                kDejaVu + "'); b = f.getBestCmap(); t = CmapSubtable.newSubtable(4); "
                                "t.platformID, t.platEncID, t.language = 3, 0, 0; "
                                "t.cmap = {c: b[c] for c in range(0x20, 0x100) if c in b}; f['cmap'].tables = [t]; "
                                "f.save('" + path + "')\"");
        auto p = TrueType(FileBytes(path));
        ASSERT_TRUE(p);
        uint16_t const gA = p->m_ttf.m_cmap.m_pTables[0].Lookup(0x41);
        ASSERT_NE(gA, 0);
        EXPECT_TRUE(p->OnUpdateForPdf(4));
        ASSERT_EQ(p->m_ttf.m_cmap.numTables, 1);
        TTF::CEncodingRecord const& r = p->m_ttf.m_cmap.m_pTables[0];
        // The move adds 0xF000 to the codes, 0x41 becoming 0xF041. Format 4 computes glyphs from
        // code plus delta, so the deltas have to go down by the same amount or the glyph would
        // change; the plain code must stop working.
        EXPECT_EQ(r.Lookup(0xF041), gA);
        EXPECT_EQ(r.Lookup(0x41), 0);
        EXPECT_EQ(r.startCode[0] & 0xFF00, 0xF000);
    }
    // 2: only (3,1), only Windows English names 1 to 6.
    {
        auto p = TrueType(FileBytes(kDejaVu));
        ASSERT_TRUE(p);
        // Mode 2 leaves a single (3,1) subtable. In the name table, platform 3 with language 1033
        // (0x0409) is Windows with US English, and names above 6 go.
        EXPECT_TRUE(p->OnUpdateForPdf(2));
        ASSERT_EQ(p->m_ttf.m_cmap.numTables, 1);
        EXPECT_EQ(p->m_ttf.m_cmap.m_pTables[0].platformID, 3);
        EXPECT_EQ(p->m_ttf.m_cmap.m_pTables[0].encodingID, 1);
        ASSERT_GT(p->m_ttf.m_name.count, 0);
        for (int i = 0; i < p->m_ttf.m_name.count; ++i) {
            TTF::CNameRecord const& n = p->m_ttf.m_name.m_pRecords[i];
            EXPECT_EQ(n.platformID, 3);
            EXPECT_EQ(n.languageID, 1033);
            EXPECT_GE(n.nameID, 1u);
            EXPECT_LE(n.nameID, 6u);
        }
        Bytes const out = Written(*p);
        vorlex_test::WriteFile(dir + "/pdf2.ttf", std::string(out.begin(), out.end()));
        int status = 1;
        if (vorlex_test::HaveTool("ots-sanitize"))
            vorlex_test::RunCommand("ots-sanitize " + dir + "/pdf2.ttf " + dir + "/ots.ttf >/dev/null 2>&1", &status);
        EXPECT_EQ(status, 0);
    }
}

TEST(FontProgramTrueType, SetSymbolic)
{
    auto p = TrueType(Assemble(BaseFont(6)));
    ASSERT_TRUE(p);
    EXPECT_TRUE(p->SetSymbolic(true));
    TTF::CEncodingRecord const& r = p->m_ttf.m_cmap.m_pTables[0];
    EXPECT_EQ(r.platformID, 3);
    EXPECT_EQ(r.encodingID, 0);
    // The letter moves from 0x41 to 0xF041 with its glyph unchanged. The break character in the
    // OS/2 table is a code as well and has to move with the cmap, from 0x20 to 0xF020.
    EXPECT_EQ(r.Lookup(0xF041), 1);
    EXPECT_EQ(r.Lookup(0x41), 0);
    EXPECT_EQ(p->m_ttf.m_os2.usBreakChar, 0xF020);
    CLogCapture log({"rudadu"});
    // The way back is not made, yet the call still returns true. The log message is the only sign
    // a caller gets.
    EXPECT_TRUE(p->SetSymbolic(false));
    EXPECT_EQ(log.Count("Unable to convert to non-symbolic font."), 1);
}

TEST(FontProgramTrueType, TaylorScalesAndClamps)
{
    Tables t = BaseFont(4);
    auto p = TrueType(Assemble(t));
    ASSERT_TRUE(p);
    TTF::CTTF& f = p->m_ttf;
    EXPECT_FALSE(p->Taylor(nullptr, nullptr, nullptr, 0, nullptr));
    // Glyph 1 ('A', advance 510 of 1000) to 1020: factor 2; glyph 2 ('B') to a width
    // that would wrap 16-bit values.
    double widths[256] = {};
    widths[0x41] = 1020;
    // As a 16-bit value 10,000,000 would wrap to 38528, a plausible but wrong width. The advance
    // has to stop at 65535 and the signed coordinates at 32767.
    widths[0x42] = 1e7;
    char const* names[256] = {};
    names[0x41] = "A";
    names[0x42] = "B";
    // Measured before the widths are fitted, since that rewrites the outlines. The glyf table
    // holds one decoded glyph at a time: set the position, load, read the field, then free it.
    int16_t const xMax1 = [&] {
        f.m_glyf.m_nPosition = f.m_loca.GetOffset(&f, 1);
        f.m_glyf.OnLoad(&f);
        int16_t v = f.m_glyf.xMax;
        f.m_glyf.FreeGlyph();
        return v;
    }();
    vorlex_test::U16 const name = vorlex_test::U(u"Renamed");
    ASSERT_TRUE(p->Taylor(name.data(), names, widths, 0, nullptr));
    EXPECT_EQ(f.m_hmtx.hMetrics[1].advanceWidth, 1020);
    EXPECT_EQ(f.m_hmtx.hMetrics[2].advanceWidth, 65535);
    // The offset is looked up again because fitting may have moved the glyph within the table. The
    // box must grow by the same factor as the advance, 1020 / 510 = 2.
    f.m_glyf.m_nPosition = f.m_loca.GetOffset(&f, 1);
    f.m_glyf.OnLoad(&f);
    EXPECT_EQ(f.m_glyf.xMax, 2 * xMax1);
    f.m_glyf.m_nPosition = f.m_loca.GetOffset(&f, 2);
    f.m_glyf.OnLoad(&f);
    EXPECT_EQ(f.m_glyf.xMax, 32767);
    f.m_glyf.FreeGlyph();
    EXPECT_EQ(Text(p->OnGetBaseFont()), "Renamed");
    Bytes const out = Written(*p);
    TTF::CTTF back;
    EXPECT_TRUE(ReadBytes(back, out));
}

TEST(FontProgramTrueType, MetricsWritten)
{
    auto p = TrueType(Assemble(BaseFont(4)));
    ASSERT_TRUE(p);
    TTF::CTTF& f = p->m_ttf;
    int16_t const yMax = f.m_head.yMax;
    // This small box is accepted with true but leaves the header unchanged, so the return value
    // does not say whether the box was taken over.
    EXPECT_TRUE(p->OnSetFontBBox(PDF::CRect(0, 0, 100, 100)));
    EXPECT_EQ(f.m_head.yMax, yMax);
    // The left edge is limited to -32767 while the other sides are stored as given. The vertical
    // limits also go to the hhea table, the bottom as descender and the top as ascender.
    EXPECT_TRUE(p->OnSetFontBBox(PDF::CRect(-100000, -250, 100, 900)));
    EXPECT_EQ(f.m_head.xMin, -32767);
    EXPECT_EQ(f.m_head.yMin, -250);
    EXPECT_EQ(f.m_head.yMax, 900);
    EXPECT_EQ(f.m_hhea.descender, -250);
    EXPECT_EQ(f.m_hhea.ascender, 900);
    // The post table stores the angle in 16.16 fixed point. -12.5 is exactly -819200 / 65536, so
    // the exact comparison is justified.
    EXPECT_TRUE(p->OnSetItalicAngle(-12.5));
    EXPECT_DOUBLE_EQ(p->OnGetItalicAngle(), -12.5);
}

// ---------------------------------------------------------------------------------------
// Extractable encodings

// A font with a ToUnicode map and a code-to-glyph map of the test's choice and no
// program.
class CExtractFont : public PDF::CFont {
public:
    // m_map is given the address of m_encoding, so m_encoding has to be declared first: members
    // are constructed in the order of declaration, not in that of this list.
    explicit CExtractFont(bool bCID) : m_bCID(bCID), m_encoding(nullptr), m_map(&m_encoding)
    {
        m_encoding.Finish();
        std::fill(std::begin(m_gid), std::end(m_gid), 0);
    }
    bool IsCID() const override { return m_bCID; }
    PDF::CEncoding* GetEncoding() override { return &m_encoding; }
    PDF::IToUnicode* GetToUnicode() override { return m_bMap ? &m_map : nullptr; }
    // Switches on the map that is a member here and returns its address. It belongs to the font,
    // so the caller must not delete it.
    PDF::CToUnicode* CreateToUnicode() override
    {
        m_bMap = true;
        return &m_map;
    }
    // Null tells the code under test that a CID font has no 256-entry map from codes to glyphs.
    uint16_t* GetToGIDMap() override { return m_bCID ? nullptr : m_gid; }
    void SetSymbolic(bool b) { m_nSymbolic = b ? 1 : 0; }
    double OnGetSpaceWidth() override { return 0; }

    bool m_bCID;
    bool m_bMap = true;
    PDF::CDifferenceEncoding m_encoding;
    PDF::CToUnicode m_map;
    uint16_t m_gid[256];
};

TEST(FontProgramExtractable, SimpleFontPairsExcludedValuesAndPrivateUse)
{
    // The first two cases swap the glyph numbers to show that their order plays no part: code 65
    // keeps the capital and code 97 gets the small letter. The third gives both codes the same
    // glyph.
    struct SCase {
        int gA, gB; // glyphs of codes 65 and 97, both mapped to U+0041
    } const cases[] = {{10, 20}, {20, 10}, {10, 10}};
    for (auto const& c : cases) {
        CExtractFont font(false);
        font.m_map.AddUnicode(65, 'A');
        font.m_map.AddUnicode(97, 'A');
        font.m_map.AddUnicode(9, 9);
        font.m_map.AddUnicode(66, 'B');
        // Inverts the map once all pairs are in; a pair added later would be absent from the
        // inverse.
        font.m_map.Invert();
        font.m_gid[65] = static_cast<uint16_t>(c.gA);
        font.m_gid[97] = static_cast<uint16_t>(c.gB);
        font.m_gid[9] = 5;
        font.m_gid[66] = 7;
        // Starts as zeros, so that a code which gets nothing, such as 70, can be told from one
        // that was given a value.
        std::vector<wchar_t> out(256, 0);
        PDF::MakeEncodingExtractable(&font.m_encoding, &font, out.data(), 256);
        EXPECT_EQ(out[65], L'A');
        EXPECT_EQ(out[66], L'B');
        // Equal glyphs share the value; different ones are told apart by case.
        EXPECT_EQ(out[97], c.gA == c.gB ? L'A' : L'a') << c.gA << " " << c.gB;
        // A control character takes a private-use value from U+E000 + code on.
        EXPECT_EQ(out[9], 0xE009);
        // A code without a value or glyph gets nothing.
        EXPECT_EQ(out[70], 0);
        // The font's map says the same.
        unsigned short u = 0;
        EXPECT_EQ(font.m_map.GetUnicodes(9, &u, 1), 1u);
        EXPECT_EQ(u, 0xE009);
    }
}

TEST(FontProgramExtractable, CidFontWithoutMapTakesTheFallbackTable)
{
    // With 20000 CIDs the usable values map to themselves, 8239 being 0x202F. The others take
    // private-use values in turn: CIDs 1 to 31 get U+E000 to U+E01E, and 127 is next with U+E01F.
    // With 500 CIDs even the usable values do: each CID from 1 on gets U+E000 + CID - 1, so 32
    // gets U+E01F.
    struct SCase {
        int count;
        std::vector<std::pair<int, int>> expect; // CID, Unicode
    } const cases[] = {{20000, {{32, 0x20}, {126, 0x7E}, {127, 0xE01F}, {1, 0xE000}, {160, 0xA0}, {8239, 0x202F}}},
                       {500, {{1, 0xE000}, {32, 0xE01F}, {499, 0xE000 + 498}}}};
    for (auto const& c : cases) {
        CExtractFont font(true);
        font.m_bMap = false;
        std::vector<wchar_t> out(static_cast<size_t>(c.count), 0);
        PDF::MakeCmapEncodingExtractable(&font.m_encoding, &font, out.data(), c.count);
        for (auto [cid, u] : c.expect)
            EXPECT_EQ(static_cast<int>(out[size_t(cid)]), u) << c.count << " CID " << cid;
    }
}

// Writing for a PDF font: the cmap follows the font's kind; the extractable path writes a
// copy with a Unicode cmap and leaves the program as it was.
TEST(FontProgramTrueType, WriteForPdfFonts)
{
    auto const written = [](CFontProgramTrueType& p, PDF::CFont& font, bool bExtractable) {
        RUV::CObjectPtr<RUV::CMemoryStream> pMemory(new RUV::CMemoryStream());
        {
            RUV::CObjectPtr<RUV::CBufferedOutputStream> pOutput(new RUV::CBufferedOutputStream(pMemory.get(), true));
            EXPECT_TRUE(p.OnWrite(pOutput.get(), &font, nullptr, true, bExtractable));
        }
        pMemory->Reset();
        return vorlex_test::ReadAllBytes(pMemory.get());
    };
    struct SCase {
        char const* name;
        bool cid, symbolic, extractable;
    } const cases[] = {{"symbolic", false, true, false},
                       {"CID", true, false, false},
                       {"extractable", false, false, true}};
    for (auto const& c : cases) {
        auto p = TrueType(Assemble(BaseFont(6)));
        ASSERT_TRUE(p);
        CExtractFont font(c.cid);
        font.SetSymbolic(c.symbolic);
        // Code 0x30 stands for 'A' in the PDF font but shows glyph 4, whereas the program's own
        // cmap sends 'A' to glyph 1. The two answers tell the extractable copy from the untouched
        // original.
        font.m_map.AddUnicode(0x30, 'A');
        font.m_map.Invert();
        font.m_gid[0x30] = 4;
        Bytes const out = written(*p, font, c.extractable);
        TTF::CTTF back;
        ASSERT_TRUE(ReadBytes(back, out)) << c.name;
        std::string const k = c.name;
        if (k == "symbolic") {
            ASSERT_EQ(back.m_cmap.numTables, 1);
            TTF::CEncodingRecord const& r = back.m_cmap.m_pTables[0];
            EXPECT_EQ(r.platformID, 3);
            EXPECT_EQ(r.encodingID, 0);
            // The Windows update adds the one-byte codes beside the symbol area.
            EXPECT_EQ(r.startCode[r.segCountX2 / 2 - 2], 0xF000);
            EXPECT_EQ(r.endCode[r.segCountX2 / 2 - 2], 0xF0FF);
            EXPECT_EQ(r.Lookup(0xF041), 1);
        } else if (k == "CID") {
            // The font's own subtables are gone; what is left is the private-use subtable
            // the Windows update gives every font without one.
            for (int i = 0; i < back.m_cmap.numTables; ++i) {
                EXPECT_EQ(back.m_cmap.m_pTables[i].encodingID, 0);
                EXPECT_EQ(back.m_cmap.m_pTables[i].Lookup('A'), 0);
            }
        } else {
            // The copy maps U+0041 to the glyph of code 0x30; the program keeps its cmap.
            ASSERT_GE(back.m_cmap.numTables, 1);
            EXPECT_EQ(back.m_cmap.m_pTables[0].Lookup('A'), 4);
            EXPECT_EQ(p->m_ttf.m_cmap.m_pTables[0].Lookup('A'), 1);
        }
    }
}

} // namespace


namespace {

using fontprogramtest::FedBytes;

TEST(FontProgramTrueType, OutlinesAndFingerprintsThroughTheProgram)
{
    if (access(kDejaVu.c_str(), R_OK) != 0)
        GTEST_SKIP() << "needs DejaVu Sans (fonts-dejavu-core)";
    auto p = TrueType(FileBytes(kDejaVu));
    ASSERT_TRUE(p);
    // The calls go through the base class, so it is the virtual interface that gets tested and not
    // the TrueType methods directly.
    CFontProgram& program = *p;
    int const a = p->m_ttf.m_cmap.m_pTables[p->FindCMap(TTF::MakePlatformEncoding(3, 1))].Lookup('a');
    ASSERT_GT(a, 0);
    // The interface answers what the glyf outline code answers, from one cache.
    CFontProgram::COutline* pOutline = program.OnGetGlyphOutline(a, false);
    ASSERT_TRUE(pOutline);
    EXPECT_EQ(pOutline->m_nType, CFontProgram::eOutlinePath);
    // Comparing the pointers, not the contents, shows that both routes give the same cached
    // object.
    EXPECT_EQ(pOutline, p->GetOutline(a, 0));
    EXPECT_TRUE(program.OnHasGlyphOutline(a));
    // The space is a glyph without an outline, and -1 is outside the font. Both are ordinary
    // answers of "none", so a caller has to check for null.
    EXPECT_FALSE(program.OnHasGlyphOutline(p->m_ttf.m_cmap.m_pTables[0].Lookup(' ')));
    EXPECT_FALSE(program.OnGetGlyphOutline(-1, false));
    // Compares the bytes fed to the fingerprint, not a digest, so a mismatch shows what differs.
    FedBytes font, glyph;
    program.OnComputeFingerprint(font);
    program.OnComputeGlyphFingerprint(glyph, a, true);
    FedBytes expectFont, expectGlyph;
    PDF::TrueType::ComputeFingerprint(p->m_ttf, expectFont);
    PDF::TrueType::ComputeGlyphFingerprint(p->m_ttf, expectGlyph, a, true);
    EXPECT_FALSE(font.bytes.empty());
    EXPECT_EQ(font.bytes, expectFont.bytes);
    EXPECT_FALSE(glyph.bytes.empty());
    EXPECT_EQ(glyph.bytes, expectGlyph.bytes);
    // Subsetting keeps glyph numbers here but empties glyphs: outlines are made again.
    int const b = p->m_ttf.m_cmap.m_pTables[p->FindCMap(TTF::MakePlatformEncoding(3, 1))].Lookup('b');
    ASSERT_GT(b, 0);
    // Puts the outline of 'b' into the cache before its glyph is emptied. If subsetting left the
    // cache alone, the last check would still get the old outline. Pointers obtained earlier, such
    // as pOutline, are not used after this.
    ASSERT_TRUE(program.OnGetGlyphOutline(b, false));
    program.GetGIDSet()[a] = 1;
    ASSERT_TRUE(program.OnPrepareSubsetting());
    ASSERT_TRUE(program.OnDoSubsetting(2));
    ASSERT_TRUE(program.OnGetGlyphOutline(a, false));
    EXPECT_FALSE(program.OnGetGlyphOutline(b, false));
}

} // namespace

namespace {

// Glyphs 0 and 1 are boxes; glyph k (2 to 21) uses glyph k - 1 four times, so glyph 21
// stands for 4^20 = 2^40 boxes in a font of a few hundred bytes.
Bytes FanOutFont(int nLevels = 20, int nUses = 4)
{
    int const n = nLevels + 2;
    Tables t = BaseFont(n);
    std::vector<Bytes> glyphs{Box(100), Box(110)};
    for (int k = 2; k < n; ++k) {
        std::vector<std::tuple<int, int, int>> parts;
        // Shifts each use by one more unit, so the components of a glyph differ only in their
        // offset.
        for (int u = 0; u < nUses; ++u)
            parts.emplace_back(k - 1, u, 0);
        glyphs.push_back(CompositeGlyph(parts));
    }
    SetGlyphs(t, glyphs, false);
    return Assemble(t);
}

} // namespace

// The reader counts what composites expand to in 64 bits and refuses a font past 2^20
// points (or contours); at the bound the font still reads. fontTools' font of the same
// shape (the fuzz seed) is refused too.
TEST(FontProgramTrueType, CompositeFanOutRefused)
{
    struct SCase {
        char const* name;
        Bytes bytes;
        bool read;
    };
    // A box has 4 points. Nine levels make 4^9 * 4 = 2^20 points, exactly the bound and still
    // allowed; ten make 2^22. Twenty levels make 2^42 points, which a 32-bit count would wrap to 0
    // and let through, so this case depends on the 64-bit count.
    std::vector<SCase> cases{{"2^40 boxes", FanOutFont(20), false},
                             {"2^20 points", FanOutFont(9), true},
                             {"2^22 points", FanOutFont(10), false}};
    // Only the additional case needs Python; the three built here run without it.
    if (HaveFontTools()) {
        std::string const dir = vorlex_test::NewScratchFolder("fanout");
        std::string const path = dir + "/fanout.ttf";
        vorlex_test::RunCommand("/usr/bin/python3 " + vorlex_test::SourceDir() +
                                "/../../../fuzz/rudadu/font/make_fanout_seeds.py " + path);
        cases.push_back({"fontTools", FileBytes(path), false});
        ASSERT_FALSE(cases.back().bytes.empty());
    }
    for (SCase const& c : cases) {
        CLogCapture log({"rudadu"});
        auto p = Create(c.bytes);
        EXPECT_EQ(p != nullptr, c.read) << c.name;
        if (c.read) {
            // Nine levels plus the two plain boxes.
            EXPECT_EQ(p->OnGetGlyphCount(), 11) << c.name;
            continue;
        }
        EXPECT_EQ(log.Count("Font program is invalid and could not be read."), 1) << c.name;
        EXPECT_EQ(log.Count("expands to more than 1048576 points or contours."), 1) << c.name;
        // The reader without the program class refuses it too.
        TTF::CTTF ttf;
        EXPECT_FALSE(ReadBytes(ttf, c.bytes)) << c.name;
    }
}

// The factory takes simple glyphs from their headers; subsetting decodes the kept ones.
// A kept glyph that does not decode takes glyph 0's outline (as the reader's full check
// gives it); a broken glyph that is not kept costs nothing and logs nothing.
TEST(FontProgramTrueType, SubsettingChecksTheKeptGlyphs)
{
    // The glyph starts as one contour of two points. The contour count becomes 2, and two end
    // points are put in after the 10-byte header. They fall from 1 to 0 where end points have to
    // rise, so the header still reads and the outline does not decode.
    Bytes broken = SimpleGlyph({{0, 0}, {1, 1}});
    broken[0] = 0;
    broken[1] = 2;
    broken.insert(broken.begin() + 10, {0, 1, 0, 0}); // end points 1, 0
    Tables t = BaseFont(6);
    SetGlyphs(t, {Box(100), Box(110), broken, Box(130), CompositeGlyph({{1, 0, 0}, {3, 5, 0}}), Box(150)}, false);
    Bytes const font = Assemble(t);
    // The full check replaces glyph 2 by glyph 0 on reading.
    TTF::CTTF full;
    {
        CLogCapture log({"rudadu"});
        ASSERT_TRUE(ReadBytes(full, font));
        EXPECT_EQ(log.Count("Unable to load glyph 2."), 1);
    }
    struct SCase {
        char const* name;
        std::vector<int> kept;
        int logged;
    };
    // Each case lists the glyphs to keep and how often the message about glyph 2 may appear. In
    // the second case glyph 4 is a composite of 1 and 3, so the broken glyph is not needed even
    // indirectly.
    SCase const cases[] = {{"broken kept", {2}, 1}, {"broken left", {4, 5}, 0}};
    for (SCase const& c : cases) {
        CLogCapture log({"rudadu"});
        auto p = TrueType(font);
        ASSERT_TRUE(p) << c.name;
        // No message yet: the factory has read the broken glyph's header only. The flag checked
        // next records that the outlines are still to be decoded.
        EXPECT_EQ(log.Count("Unable to load glyph"), 0) << c.name;
        EXPECT_TRUE(p->m_ttf.m_bOutlinesUnchecked) << c.name;
        // Metrics come from the headers as before.
        EXPECT_EQ(p->m_ttf.m_maxp.maxPoints, full.m_maxp.maxPoints) << c.name;
        EXPECT_EQ(p->m_ttf.m_maxp.maxCompositePoints, full.m_maxp.maxCompositePoints) << c.name;
        EXPECT_EQ(p->m_ttf.m_head.xMax, full.m_head.xMax) << c.name;
        unsigned char* pSet = p->GetGIDSet();
        for (int g : c.kept)
            pSet[g] = 1;
        ASSERT_TRUE(p->OnPrepareSubsetting());
        // Mode 0 keeps the glyph numbers, so the font read back can be asked with the same
        // indices.
        ASSERT_TRUE(p->OnDoSubsetting(0));
        EXPECT_EQ(log.Count("Unable to load glyph 2."), c.logged) << c.name;
        TTF::CTTF back;
        ASSERT_TRUE(ReadBytes(back, Written(*p))) << c.name;
        for (int g : c.kept) {
            uint32_t const nLength = back.m_loca.GetLength(&back, uint32_t(g));
            EXPECT_GT(nLength, 0u) << c.name << " glyph " << g;
            if (g == 2) {
                // The length of glyph 0 shows that its outline was put in place of the broken one.
                EXPECT_EQ(nLength, back.m_loca.GetLength(&back, 0)) << c.name;
            }
        }
        // Components of the kept composite came along.
        if (c.kept[0] == 4) {
            EXPECT_GT(back.m_loca.GetLength(&back, 1), 0u);
            EXPECT_GT(back.m_loca.GetLength(&back, 3), 0u);
            // Glyph 2 lies between kept glyphs and so keeps its number, but it is written with
            // length zero.
            EXPECT_EQ(back.m_loca.GetLength(&back, 2), 0u);
        }
    }
}

// Reading real fonts with every outline decoded and with the headers only repairs the
// same and writes the same bytes.
TEST(FontProgramTrueType, HeaderCheckMatchesTheFullCheck)
{
    std::vector<std::string> const fonts{kDejaVu, kFonts + "liberation2/LiberationSans-Regular.ttf",
                                         kFonts + "noto/NotoSansSignWriting-Regular.ttf"};
    int nRead = 0;
    for (std::string const& path : fonts) {
        if (access(path.c_str(), R_OK) != 0)
            continue;
        Bytes const b = FileBytes(path);
        TTF::CTTF full, light;
        // Has to be set before reading, as the reader decides then whether to decode each outline
        // or to stop at the headers.
        light.m_bCheckOutlines = false;
        ASSERT_TRUE(ReadBytes(full, b)) << path;
        ASSERT_TRUE(ReadBytes(light, b)) << path;
        EXPECT_FALSE(full.m_bOutlinesUnchecked);
        EXPECT_TRUE(light.m_bOutlinesUnchecked);
        EXPECT_EQ(full.m_maxp.maxPoints, light.m_maxp.maxPoints) << path;
        EXPECT_EQ(full.m_maxp.maxContours, light.m_maxp.maxContours) << path;
        EXPECT_EQ(full.m_maxp.maxSizeOfInstructions, light.m_maxp.maxSizeOfInstructions) << path;
        EXPECT_EQ(full.m_maxp.maxCompositePoints, light.m_maxp.maxCompositePoints) << path;
        EXPECT_EQ(full.m_head.xMin, light.m_head.xMin) << path;
        EXPECT_EQ(full.m_head.yMax, light.m_head.yMax) << path;
        // Comparing inside EXPECT_TRUE keeps a failure from printing two whole fonts. Equal bytes
        // cover the repairs that the single fields above do not name.
        EXPECT_TRUE(WriteBytes(full) == WriteBytes(light)) << path;
        ++nRead;
    }
    // The test skips only if none of the fonts could be read; one is enough for a result.
    if (nRead == 0)
        GTEST_SKIP() << "needs DejaVu Sans, Liberation Sans or Noto Sans SignWriting (fonts-dejavu-core, "
                        "fonts-liberation2, fonts-noto-extra)";
}
