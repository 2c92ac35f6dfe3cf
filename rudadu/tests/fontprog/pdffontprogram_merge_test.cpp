// Merging font programs made from one font: CFF (name-keyed and CID-keyed) and TrueType
// subsets made by pyftsubset are merged, written and judged by ots-sanitize, fontTools
// (outlines and advances against the source font) and mutool (both fonts' texts drawn
// from the merged program look as before); refusals leave the receiver as it was.
#include <rudadu/fontfile/cff.h>
#include <rudadu/fontprog/pdffontprogram.h>
#include <rudadu/fontprog/pdffontprogram_cff.h>
#include <rudadu/fontprog/pdffontprogram_opentype.h>

#include <duzuru/core/ruvbufferedstream.h>
#include <duzuru/core/ruvstream.h>

#include "fontfile/ttf_testutil.h"
#include "vorlex_test_tools.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace ttf_test;
using PDF::CFontProgram;
using PDF::CFontProgramTrueType;
using PDF::CFontProgramType1C;

// System fonts the subsets are cut from: Liberation and DejaVu serve the TrueType tests, Nimbus
// the name-keyed CFF and OpenType ones, Noto the CID-keyed ones. Their paths are fixed, so a
// machine that keeps them elsewhere skips the tests that need them.
std::string const kLiberation = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";
std::string const kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
std::string const kNimbus = "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf";
std::string const kNoto = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";

// True only if the font is readable and every outside program is present. The import is tried with
// /usr/bin/python3 because Peer runs that same interpreter; another python on the path could have
// other modules.
bool HavePeers(std::string const& font)
{
    int status = 0;
    vorlex_test::RunCommand("/usr/bin/python3 -c 'import fontTools' >/dev/null 2>&1", &status);
    return status == 0 && access(font.c_str(), R_OK) == 0 && vorlex_test::HaveTool("ots-sanitize") &&
           vorlex_test::HaveTool("mutool") && vorlex_test::HaveTool("compare");
}

// A macro and not a function, because GTEST_SKIP returns from the function it stands in; inside a
// helper it would leave only the helper and the test would go on. The do/while makes it one
// statement. It belongs at the top of the test body, before any Subset or Peer call.
#define REQUIRE_PEERS(font)                                                                                  \
    do {                                                                                                     \
        if (!HavePeers(font))                                                                                \
            GTEST_SKIP() << "needs /usr/bin/python3 with fontTools, ots-sanitize, mutool, ImageMagick and " \
                         << (font);                                                                          \
    } while (0)

// Runs the helper script and returns all it prints. Error output is joined in, so a Python
// traceback ends up in the string and can be shown when an expectation fails. The args go to the
// shell as they are: paths and texts must already have passed through Q.
std::string Peer(std::string const& args)
{
    return vorlex_test::RunCommand("/usr/bin/python3 " + vorlex_test::SourceDir() + "/pdffontprogram_merge_peer.py " +
                                   args + " 2>&1");
}

std::string Q(std::string const& s)
{
    return vorlex_test::ShellQuote(s);
}

Bytes FileBytes(std::string const& path)
{
    std::string const s = vorlex_test::ReadFile(path);
    return Bytes(s.begin(), s.end());
}

// Loads a program from bytes through the library's own factory, which picks the class from the
// data. Tests check the result for null before using it.
std::unique_ptr<CFontProgram> Create(Bytes const& b)
{
    RUV::CObjectPtr<RUV::CMemoryStream> pMemory(new RUV::CMemoryStream(b.data(), static_cast<unsigned long>(b.size())));
    return std::unique_ptr<CFontProgram>(CFontProgram::Create(pMemory.get(), nullptr, true));
}

// Writes the program and returns the bytes. Tests call it before and after a merge to compare
// states, so the comparison covers whatever the writer puts out, not the fields held in memory.
Bytes Written(CFontProgram& p)
{
    RUV::CObjectPtr<RUV::CMemoryStream> pMemory(new RUV::CMemoryStream());
    {
        // The block ends the life of the buffered stream before the memory stream is read, so no
        // bytes are left waiting in the buffer.
        RUV::CObjectPtr<RUV::CBufferedOutputStream> pOutput(new RUV::CBufferedOutputStream(pMemory.get(), true));
        EXPECT_TRUE(p.OnWrite(pOutput.get()));
    }
    // Back to the start, since writing left the position behind the last byte.
    pMemory->Reset();
    return vorlex_test::ReadAllBytes(pMemory.get());
}

void Save(std::string const& path, Bytes const& b)
{
    vorlex_test::WriteFile(path, std::string(b.begin(), b.end()));
}

// The top dictionary of a bare CFF program, for tests that look at or alter it directly. The cast
// is to a reference, so a program of another class throws std::bad_cast. The result refers into p
// and must not outlive it.
CFF::CDictionary& Top(CFontProgram& p)
{
    return *dynamic_cast<CFontProgramType1C&>(p).Font();
}

// ---------------------------------------------------------------------------------------
// TrueType subsets of one font

class TrueTypeMerge : public ::testing::Test {
protected:
    // Each test gets its own folder, so names such as a.ttf can be used again in every test.
    void SetUp() override { m_dir = vorlex_test::NewScratchFolder("ttmerge"); }
    // Cuts the glyphs for the text out of src and returns the path of the new font. With bRetain
    // the glyphs keep the ids they have in src; otherwise they are renumbered, and one letter can
    // have different ids in two subsets. The OpenType tests further down use it too, with src set
    // to Nimbus.
    std::string Subset(std::string const& name, std::string const& text, bool bRetain = false,
                       std::string const& src = kLiberation)
    {
        std::string const path = m_dir + "/" + name;
        Peer("ttsubset " + Q(src) + " " + Q(path) + " " + Q(text) + (bRetain ? " retain" : ""));
        return path;
    }
    std::string m_dir;
};

TEST_F(TrueTypeMerge, TwoSubsetsDrawAsBefore)
{
    REQUIRE_PEERS(kLiberation);
    // Accented letters are composites whose components land elsewhere in each subset.
    std::string const textA = "Hello World";
    // The escapes are UTF-8 for Å, é, ç and à. The H at the end, like the r and the space, is also
    // in textA: subsets sharing no such glyph are refused, as the next test shows.
    std::string const textB = "Quartz jumps \xC3\x85\xC3\xA9\xC3\xA7\xC3\xA0 H";
    std::string const a = Subset("a.ttf", textA), b = Subset("b.ttf", textB);
    auto pA = Create(FileBytes(a));
    auto pB = Create(FileBytes(b));
    ASSERT_TRUE(pA && pB);
    int const nBefore = pA->OnGetGlyphCount();
    // Marks one glyph as used in the other's set. The call on pA below is made only for its
    // effect: the receiver then has a set before the merge, and the merge has to lengthen it along
    // with the glyph count.
    pB->GetGIDSet()[1] = 1;
    pA->GetGIDSet();
    ASSERT_EQ(pA->OnMerge(pB.get(), 0), CFontProgram::eMergeChanged);
    EXPECT_GT(pA->OnGetGlyphCount(), nBefore);
    EXPECT_EQ(pA->m_nGIDSet, pA->OnGetGlyphCount());
    std::string const merged = m_dir + "/merged.ttf";
    Save(merged, Written(*pA));
    // The script gets the source font to compare outlines with and both subsets. The streamed
    // message is evaluated only when the expectation fails, so the second run of the script costs
    // nothing on success.
    EXPECT_NE(Peer("check-tt " + Q(merged) + " " + Q(kLiberation) + " " + Q(a) + " " + Q(b)).find("ok"),
              std::string::npos)
        << Peer("check-tt " + Q(merged) + " " + Q(kLiberation) + " " + Q(a) + " " + Q(b));
    // AE is the metric of ImageMagick's compare that counts differing pixels, so 0 means the
    // merged program draws both texts like the subsets did.
    EXPECT_NE(Peer("render-tt " + Q(a) + " " + Q(b) + " " + Q(merged) + " " + Q(textA) + " " + Q(textB)).find("AE 0"),
              std::string::npos);

    // The merged program read back holds both: merging either subset again adds nothing.
    auto pM = Create(FileBytes(merged));
    ASSERT_TRUE(pM);
    // Taken from the writer and not from the file, so that both sides of the last comparison are
    // output of the same writer after loading.
    Bytes const before = Written(*pM);
    EXPECT_EQ(pM->OnMerge(pB.get(), 0), CFontProgram::eMergeNothing);
    EXPECT_EQ(pM->OnMerge(Create(FileBytes(a)).get(), 0), CFontProgram::eMergeNothing);
    EXPECT_EQ(Written(*pM), before);
}

TEST_F(TrueTypeMerge, RefusalsLeaveTheReceiverUnchanged)
{
    REQUIRE_PEERS(kLiberation);
    std::string const a = Subset("a.ttf", "Hello World");
    std::string const b = Subset("b.ttf", "Howdy");
    std::string const prep = m_dir + "/prep.ttf";
    Peer("edit-tt " + Q(b) + " " + Q(prep) + " prep");
    // Shares no letter with "Hello World". Both subsets still have .notdef, so this case also
    // shows that .notdef alone does not count as a shared glyph.
    std::string const disjoint = Subset("d.ttf", "xyz");
    std::string const cff = m_dir + "/n.cff";
    Peer("cffsubset " + Q(kNimbus) + " " + Q(cff) + " Hello");
    // One merge into the "Hello World" subset: the file to merge, the flags passed to OnMerge and
    // the result expected. The last row uses the same b as the flag 1 row but succeeds, which
    // shows that the flag causes that refusal and not the font.
    struct SCase {
        char const* name;
        std::string other;
        int flags;
        int want;
    } const cases[] = {
        {"the same subset", a, 0, CFontProgram::eMergeNothing},
        {"prep differs in one byte", prep, 0, CFontProgram::eMergeFailed},
        {"no glyph shared", disjoint, 0, CFontProgram::eMergeFailed},
        // 'H' and 'o' have other glyph ids in the other subset.
        {"indices kept but codes map to other glyphs", b, 1, CFontProgram::eMergeFailed},
        {"a CFF program", cff, 0, CFontProgram::eMergeFailed},
        {"mergeable", b, 0, CFontProgram::eMergeChanged},
    };
    for (auto const& c : cases) {
        // Loaded anew for each case, so a merge that succeeds cannot influence the rows after it.
        auto pA = Create(FileBytes(a));
        auto pO = Create(FileBytes(c.other));
        ASSERT_TRUE(pA && pO) << c.name;
        Bytes const before = Written(*pA);
        EXPECT_EQ(pA->OnMerge(pO.get(), c.flags), c.want) << c.name;
        // Only results other than eMergeChanged promise an untouched receiver; the comparison is
        // byte for byte over the whole written font.
        if (c.want != CFontProgram::eMergeChanged) {
            EXPECT_EQ(Written(*pA), before) << c.name;
        }
    }
    // The two edge arguments: a program merged with itself has nothing to add, and a null other is
    // refused instead of being followed.
    auto pA = Create(FileBytes(a));
    EXPECT_EQ(pA->OnMerge(pA.get(), 0), CFontProgram::eMergeNothing);
    EXPECT_EQ(pA->OnMerge(nullptr, 0), CFontProgram::eMergeFailed);
}

TEST_F(TrueTypeMerge, KeptGlyphIdsStayWithFlagOne)
{
    REQUIRE_PEERS(kLiberation);
    // The words share l and o. Both subsets retain glyph ids, so these letters have the same id in
    // both and flag 1 finds no conflict, unlike in the refusal test above.
    std::string const textA = "Hello", textB = "World";
    std::string const a = Subset("a.ttf", textA, true), b = Subset("b.ttf", textB, true);
    auto pA = Create(FileBytes(a));
    auto pB = Create(FileBytes(b));
    ASSERT_EQ(pA->OnMerge(pB.get(), 1), CFontProgram::eMergeChanged);
    std::string const merged = m_dir + "/merged.ttf";
    Save(merged, Written(*pA));
    // Both fonts address glyphs by index: both keep theirs.
    EXPECT_NE(Peer("check-tt " + Q(merged) + " " + Q(kLiberation) + " " + Q(a)).find("ok"), std::string::npos);
    EXPECT_NE(Peer("check-tt " + Q(merged) + " " + Q(kLiberation) + " " + Q(b)).find("ok"), std::string::npos);
    EXPECT_NE(Peer("render-tt " + Q(a) + " " + Q(b) + " " + Q(merged) + " " + Q(textA) + " " + Q(textB)).find("AE 0"),
              std::string::npos);
}

TEST_F(TrueTypeMerge, LongLocaPastTheShortLimit)
{
    REQUIRE_PEERS(kDejaVu);
    // Two parts of DejaVu Sans, each below 128 KB of glyph data, together above.
    auto text = [](std::vector<std::pair<int, int>> const& ranges) {
        // Joins inclusive code ranges into one UTF-8 string. The codes pass through 16-bit units,
        // so ranges must stay at or below 0xFFFF and outside the surrogates.
        std::u16string u;
        for (auto [first, last] : ranges)
            for (int c = first; c <= last; ++c)
                u += char16_t(c);
        std::vector<unsigned short> v(u.begin(), u.end());
        // Utf8 gets only a pointer, so the text needs a terminating zero.
        v.push_back(0);
        return vorlex_test::Utf8(v.data());
    };
    std::string const latin = text({{0x21, 0x7E}, {0xA1, 0x52F}});
    std::string const rest = text({{0x1E00, 0x1EFF}, {0x2000, 0x23FF}});
    // The A is already within the Latin range and changes nothing here. In b it is the glyph that
    // both parts share, without which the merge would be refused.
    std::string const a = Subset("a.ttf", latin + "A", false, kDejaVu);
    std::string const b = Subset("b.ttf", rest + "A", false, kDejaVu);
    // Makes sure the receiver starts out with short offsets. A short loca stores half the offset
    // in 16 bits, so it reaches 65535 * 2 = 131070 bytes at most; if a were long already, the
    // switch to format 1 checked below would prove nothing.
    EXPECT_NE(Peer("info-tt " + Q(a)).find("locformat 0"), std::string::npos) << Peer("info-tt " + Q(a));
    auto pA = Create(FileBytes(a));
    auto pB = Create(FileBytes(b));
    ASSERT_EQ(pA->OnMerge(pB.get(), 0), CFontProgram::eMergeChanged);
    std::string const merged = m_dir + "/merged.ttf";
    Save(merged, Written(*pA));
    EXPECT_NE(Peer("info-tt " + Q(merged)).find("locformat 1"), std::string::npos) << Peer("info-tt " + Q(merged));
    // On failure only the first 600 characters are shown, since the two parts hold many hundreds
    // of glyphs and the report could be very long.
    std::string const check = Peer("check-tt " + Q(merged) + " " + Q(kDejaVu) + " " + Q(a) + " " + Q(b));
    EXPECT_NE(check.find("ok"), std::string::npos) << check.substr(0, 600);
}

TEST_F(TrueTypeMerge, CompositesFromAFontUnderstatingItsComponents)
{
    REQUIRE_PEERS(kLiberation);
    std::string const a = Subset("a.ttf", "Hello");
    // UTF-8 for Å, É, Ç, Ñ, Ö and Ǻ, letters built from components. The H is the glyph shared with
    // the receiver.
    std::string const b0 = Subset("b0.ttf", "H\xC3\x85\xC3\x89\xC3\x87\xC3\x91\xC3\x96\xC7\xBA");
    std::string const b = m_dir + "/b.ttf";
    // Only the other font is edited; the receiver stays as the subsetter made it.
    Peer("edit-tt " + Q(b0) + " " + Q(b) + " nocomponents");
    auto pA = Create(FileBytes(a));
    auto pB = Create(FileBytes(b));
    ASSERT_TRUE(pA && pB);
    ASSERT_EQ(pA->OnMerge(pB.get(), 0), CFontProgram::eMergeChanged);
    std::string const merged = m_dir + "/merged.ttf";
    Save(merged, Written(*pA));
    std::string const check = Peer("check-tt " + Q(merged) + " " + Q(kLiberation) + " " + Q(a) + " " + Q(b));
    EXPECT_NE(check.find("ok"), std::string::npos) << check;
}

// ---------------------------------------------------------------------------------------
// TrueType glyph equality and renumbering on made fonts

// glyf and long loca with the glyphs' exact lengths (no padding).
void ExactGlyphs(Tables& t, std::vector<Bytes> const& glyphs)
{
    // Writes long offsets, which count single bytes, so glyphs of odd length keep their exact
    // size. Glyph i covers loca[i] up to loca[i + 1]: lengths 10 and 7 give the entries 0, 10 and
    // 17.
    Bytes glyf, loca;
    for (auto const& g : glyphs) {
        P32(loca, static_cast<uint32_t>(glyf.size()));
        glyf.insert(glyf.end(), g.begin(), g.end());
    }
    // One entry more than there are glyphs; without it the last glyph would have no end.
    P32(loca, static_cast<uint32_t>(glyf.size()));
    Table(t, T("glyf")) = glyf;
    Table(t, T("loca")) = loca;
}

// A format 4 (platform 3) or format 0 (platform 1) cmap of single-code segments.
Bytes CMapOf(std::vector<std::pair<uint16_t, uint16_t>> const& map, bool bFormat0)
{
    Bytes sub;
    if (bFormat0) {
        P16(sub, 0);
        // The length of a format 0 subtable never varies: 6 header bytes and 256 glyph ids of one
        // byte.
        P16(sub, 262);
        P16(sub, 0);
        Bytes glyphs(256, 0);
        // Codes must be below 256 here, as they index the array, and glyph ids too, as the cast
        // keeps only the low byte. Codes not in the map stay at 0, which is .notdef.
        for (auto [c, g] : map)
            glyphs[c] = static_cast<unsigned char>(g);
        sub.insert(sub.end(), glyphs.begin(), glyphs.end());
    } else {
        // One segment per code and the closing 0xFFFF segment that format 4 requires.
        uint16_t const n = static_cast<uint16_t>(map.size() + 1);
        P16(sub, 4);
        // 14 header bytes, 2 bytes of padding between the code arrays and four arrays of 2 * n
        // bytes. A map of one code has n = 2 and a length of 32.
        P16(sub, static_cast<uint32_t>(16 + 8 * n));
        P16(sub, 0);
        P16(sub, 2 * n);
        // The three search hints (searchRange, entrySelector, rangeShift) are left at 0, so these
        // fonts suit only readers that do not depend on them.
        P16(sub, 0);
        P16(sub, 0);
        P16(sub, 0);
        // End codes come first. Segments have to be in rising order, so the map must be given
        // sorted by code.
        for (auto [c, g] : map)
            P16(sub, c);
        P16(sub, 0xFFFF);
        // The padding word between the end codes and the start codes.
        P16(sub, 0);
        // Start codes equal to the end codes: each segment covers a single code.
        for (auto [c, g] : map)
            P16(sub, c);
        P16(sub, 0xFFFF);
        // The glyph id is code plus delta modulo 65536. Code 0x41 for glyph 1 stores 1 - 65 =
        // 0xFFC0, and 0x41 + 0xFFC0 wraps round to 1.
        for (auto [c, g] : map)
            P16(sub, static_cast<uint16_t>(g - c));
        // The delta of the closing segment: 0xFFFF + 1 wraps to 0, so that code leads to .notdef.
        P16(sub, 1);
        // A range offset of 0 tells the reader to use the delta alone, so no glyph id array
        // follows.
        for (uint16_t i = 0; i < n; ++i)
            P16(sub, 0);
    }
    Bytes b;
    P16(b, 0);
    P16(b, 1);
    // Platform and encoding: 1/0 (Macintosh Roman) for format 0 and 3/1 (Windows Unicode BMP) for
    // format 4.
    P16(b, bFormat0 ? 1 : 3);
    P16(b, bFormat0 ? 0 : 1);
    // The subtable starts behind the 4-byte table header and the single 8-byte record.
    P32(b, 12);
    b.insert(b.end(), sub.begin(), sub.end());
    return b;
}

// A font of the glyphs (advance nAdvance each) and the code-to-glyph map.
Bytes MadeFont(std::vector<Bytes> const& glyphs, std::vector<std::pair<uint16_t, uint16_t>> const& map,
               bool bFormat0 = false, int nAdvance = 500)
{
    int const n = static_cast<int>(glyphs.size());
    // Starts from a complete base font and replaces the tables that matter to these tests.
    // Replacing them has to come before Assemble, which turns the set of tables into font bytes.
    Tables t = BaseFont(n, true);
    Bytes hmtx;
    // Every glyph gets a full entry of advance and left side bearing, the bearing always 0, so two
    // made fonts differ in metrics only through nAdvance.
    for (int i = 0; i < n; ++i) {
        P16(hmtx, static_cast<uint32_t>(nAdvance));
        P16(hmtx, 0);
    }
    Table(t, T("hmtx")) = hmtx;
    Table(t, T("cmap")) = CMapOf(map, bFormat0);
    ExactGlyphs(t, glyphs);
    return Assemble(t);
}

// Like Create, but typed, so that tests can reach m_ttf. Returns null both when loading fails and
// when the program is of another class.
std::unique_ptr<CFontProgramTrueType> TT(Bytes const& b)
{
    auto p = Create(b);
    auto* q = dynamic_cast<CFontProgramTrueType*>(p.get());
    if (!q)
        return nullptr;
    // Ownership moves only after the cast has succeeded; on the early return p still owns the
    // object and deletes it.
    p.release();
    return std::unique_ptr<CFontProgramTrueType>(q);
}

// A composite glyph with byte arguments (smaller than CompositeGlyph's words).
Bytes ByteComposite(std::vector<int> const& parts)
{
    // A contour count of -1 marks the glyph as composite; the four zeros after it are the bounding
    // box.
    Bytes g;
    P16(g, 0xFFFF);
    for (int i = 0; i < 4; ++i)
        P16(g, 0);
    for (size_t i = 0; i < parts.size(); ++i) {
        // 0x0002 says that the arguments are offsets, and 0x0020, set on all parts but the last,
        // that another part follows. The flag for word arguments is not set, so dx and dy take one
        // byte each. A glyph of two parts has 10 + 2 * 6 = 22 bytes.
        P16(g, 0x0002 | (i + 1 < parts.size() ? 0x0020 : 0));
        P16(g, static_cast<uint16_t>(parts[i]));
        g.push_back(0);
        g.push_back(0);
    }
    return g;
}

TEST(CompareGlyphs, PaddingAndLoops)
{
    Bytes const g = Box(300);
    // Appends the tail to a copy, so g itself stays the reference for every case.
    auto padded = [&](Bytes tail) {
        Bytes b = g;
        b.insert(b.end(), tail.begin(), tail.end());
        return b;
    };
    struct SCase {
        char const* name;
        Bytes other;
        // Up to three zero bytes at the end count as alignment padding, because padding to four
        // bytes never needs more. A fourth zero byte, or a tail byte that is not zero, makes the
        // glyphs differ.
        bool equal;
    } const cases[] = {
        {"same bytes", g, true},
        {"three zero bytes more", padded({0, 0, 0}), true},
        {"four zero bytes more", padded({0, 0, 0, 0}), false},
        {"three bytes more, one not zero", padded({0, 0, 1}), false},
        {"another box", Box(301), false},
    };
    // Glyph 1 is the one compared; glyph 0 is the same in all fonts here.
    auto pA = TT(MadeFont({Box(100), g}, {{0x41, 1}}));
    ASSERT_TRUE(pA);
    for (auto const& c : cases) {
        auto pB = TT(MadeFont({Box(100), c.other}, {{0x41, 1}}));
        ASSERT_TRUE(pB) << c.name;
        uint32_t nA = 0, nB = 0;
        EXPECT_EQ(PDF::CompareGlyphs(1, 1, &pA->m_ttf, &pB->m_ttf, nA, nB, nullptr, true), c.equal) << c.name;
        // Both lengths are reported as stored, padding included, whether or not the glyphs are
        // equal.
        EXPECT_EQ(nA, g.size()) << c.name;
        EXPECT_EQ(nB, c.other.size()) << c.name;
    }
    // Metrics count only when asked for.
    auto pWide = TT(MadeFont({Box(100), g}, {{0x41, 1}}, false, 600));
    ASSERT_TRUE(pWide);
    uint32_t n1 = 0, n2 = 0;
    EXPECT_FALSE(PDF::CompareGlyphs(1, 1, &pA->m_ttf, &pWide->m_ttf, n1, n2, nullptr, true));
    EXPECT_TRUE(PDF::CompareGlyphs(1, 1, &pA->m_ttf, &pWide->m_ttf, n1, n2, nullptr, false));
    // Composites that refer to each other (1 -> 2 -> 1) end; one that names itself is
    // never equal.
    // The reader refuses such fonts; the model is filled without its checks.
    auto loop = [] {
        auto p = std::make_unique<CFontProgramTrueType>();
        EXPECT_TRUE(ReadBytes(p->m_ttf, MadeFont({Box(100), ByteComposite({2}), ByteComposite({1})}, {{0x41, 1}}),
                              nullptr, false));
        return p;
    };
    auto pLoopA = loop(), pLoopB = loop();
    // Collects which glyph of one font matches which of the other; -1 means not matched yet. Four
    // entries are enough for the three glyphs.
    std::vector<int32_t> map(4, -1);
    uint32_t nA = 0, nB = 0;
    EXPECT_TRUE(PDF::CompareGlyphs(1, 1, &pLoopA->m_ttf, &pLoopB->m_ttf, nA, nB, map.data(), false));
    // Component 2 was met on the way through glyph 1 and recorded as a pair, although the caller
    // asked only about glyph 1.
    EXPECT_EQ(map[2], 2);
    CFontProgramTrueType self;
    ASSERT_TRUE(ReadBytes(self.m_ttf, MadeFont({Box(100), ByteComposite({1})}, {{0x41, 1}}), nullptr, false));
    auto* pSelf = &self;
    // The glyph is compared with itself, so the bytes are certainly equal; only the reference to
    // itself can give false.
    EXPECT_FALSE(PDF::CompareGlyphs(1, 1, &pSelf->m_ttf, &pSelf->m_ttf, nA, nB, nullptr, false));
    // The merge of two fonts whose composites loop ends too.
    EXPECT_EQ(pLoopA->OnMerge(pLoopB.get(), 0), CFontProgram::eMergeNothing);
}

TEST(TrueTypeMergeMade, CompositesAreRenumbered)
{
    // Receiver: 'A'. Other: 'B', 'A', 'C' = B + A, 'D' = a glyph no code reaches.
    auto pR = TT(MadeFont({Box(100), Box(200)}, {{0x41, 1}}));
    auto pO = TT(MadeFont({Box(100), Box(150), Box(200), ByteComposite({1, 2}), ByteComposite({5}), Box(170)},
                          {{0x41, 2}, {0x42, 1}, {0x43, 3}, {0x44, 4}}));
    ASSERT_TRUE(pR && pO);
    ASSERT_EQ(pR->OnMerge(pO.get(), 0), CFontProgram::eMergeChanged);
    // Checked on the font read back from the written bytes, so that cmap, loca, glyf and maxp must
    // agree with each other.
    auto pM = TT(Written(*pR));
    ASSERT_TRUE(pM);
    TTF::CTTF& m = pM->m_ttf;
    // The receiver's two glyphs, then B, C, D and D's component. The other's .notdef and A are
    // matched with the receiver's and not added again.
    ASSERT_EQ(m.m_maxp.numGlyphs, 6);
    TTF::CEncodingRecord const& r = m.m_cmap.m_pTables[0];
    EXPECT_EQ(r.Lookup(0x41), 1);
    EXPECT_EQ(r.Lookup(0x42), 2);
    EXPECT_EQ(r.Lookup(0x43), 3);
    EXPECT_EQ(r.Lookup(0x44), 4);
    auto components = [&](uint32_t g) {
        std::vector<int> v;
        // m_glyf holds one glyph at a time: the position is set from loca, OnLoad parses the glyph
        // there and FreeGlyph drops it. The indices must therefore be copied out before FreeGlyph.
        m.m_glyf.m_nPosition = m.m_loca.GetOffset(&m, g);
        m.m_glyf.OnLoad(&m);
        for (int i = 0; i < m.m_glyf.m_nComponents; ++i)
            v.push_back(m.m_glyf.components[i].glyphIndex);
        m.m_glyf.FreeGlyph();
        return v;
    };
    // B went to slot 2 and A is the receiver's 1; D's component follows D.
    EXPECT_EQ(components(3), (std::vector<int>{2, 1}));
    EXPECT_EQ(components(4), (std::vector<int>{5}));
    uint32_t nA = 0, nB = 0;
    // D's component was glyph 5 in the other font as well. The comparison includes metrics, so its
    // advance must have come along with its outline.
    EXPECT_TRUE(PDF::CompareGlyphs(5, 5, &m, &pO->m_ttf, nA, nB, nullptr, true));
}

TEST(TrueTypeMergeMade, FormatZeroFullRefuses)
{
    // 256 glyphs use up every id a format 0 cmap can name, since it stores ids in one byte with
    // 255 as the highest.
    std::vector<Bytes> glyphs(256, Box(100));
    std::vector<std::pair<uint16_t, uint16_t>> map;
    for (uint16_t c = 1; c < 200; ++c)
        map.emplace_back(c, c);
    auto pR = TT(MadeFont(glyphs, map, true));
    // The other's code 250 reaches a glyph the receiver lacks, which would need slot 256.
    std::vector<Bytes> more = glyphs;
    // Slot 250 exists in the receiver too, but holds Box(100); the outline is what makes this
    // glyph new.
    more[250] = Box(333);
    auto other = map;
    other.emplace_back(uint16_t(250), uint16_t(250));
    auto pO = TT(MadeFont(more, other, true));
    ASSERT_TRUE(pR && pO);
    // Confirms that the reader kept the table as format 0; with another format there would be no
    // limit of 256 to run into.
    ASSERT_EQ(pO->m_ttf.m_cmap.m_pTables[0].format, 0);
    Bytes const before = Written(*pR);
    EXPECT_EQ(pR->OnMerge(pO.get(), 0), CFontProgram::eMergeFailed);
    EXPECT_EQ(Written(*pR), before);
}

// ---------------------------------------------------------------------------------------
// CFF

class CffMerge : public ::testing::Test {
protected:
    void SetUp() override { m_dir = vorlex_test::NewScratchFolder("cffmerge"); }
    std::string Subset(std::string const& name, std::string const& text, std::string const& src = kNimbus)
    {
        std::string const path = m_dir + "/" + name;
        Peer("cffsubset " + Q(src) + " " + Q(path) + " " + Q(text));
        return path;
    }
    std::string m_dir;
};

TEST_F(CffMerge, TwoSubsetsDrawAsBefore)
{
    REQUIRE_PEERS(kNimbus);
    // The texts share the r and the space, which is enough for the merge to be allowed.
    std::string const textA = "Hello World", textB = "Quartz jumps";
    std::string const a = Subset("a.cff", textA), b = Subset("b.cff", textB);
    auto pA = Create(FileBytes(a));
    auto pB = Create(FileBytes(b));
    ASSERT_TRUE(pA && pB);
    ASSERT_EQ(pA->OnGetType(), 3);
    int const nA = pA->OnGetGlyphCount();
    ASSERT_EQ(pA->OnMerge(pB.get(), 0), CFontProgram::eMergeChanged);
    EXPECT_GT(pA->OnGetGlyphCount(), nA);
    std::string const merged = m_dir + "/merged.cff";
    Save(merged, Written(*pA));
    std::string const check = Peer("check-cff " + Q(merged) + " " + Q(kNimbus));
    EXPECT_NE(check.find("ok"), std::string::npos) << check;
    EXPECT_NE(Peer("render-cff " + Q(a) + " " + Q(b) + " " + Q(merged) + " " + Q(textA) + " " + Q(textB)).find("AE 0"),
              std::string::npos)
        << Peer("render-cff " + Q(a) + " " + Q(b) + " " + Q(merged) + " " + Q(textA) + " " + Q(textB));
    auto pM = Create(FileBytes(merged));
    ASSERT_TRUE(pM);
    // Here pB is merged a second time, so it also has to come out of the first merge still usable
    // as a source.
    EXPECT_EQ(pM->OnMerge(pB.get(), 0), CFontProgram::eMergeNothing);
}

TEST_F(CffMerge, CasesAndRefusals)
{
    REQUIRE_PEERS(kNimbus);
    std::string const abc = Subset("abc.cff", "abc"), ab = Subset("ab.cff", "ab");
    std::string const emptyB = m_dir + "/empty-b.cff", nudged = m_dir + "/nudged.cff";
    Peer("edit-cff " + Q(abc) + " " + Q(emptyB) + " empty b");
    Peer("edit-cff " + Q(ab) + " " + Q(nudged) + " nudge a");
    // Subsets of an empty text, in which only .notdef is left.
    std::string const xyz = Subset("xyz.cff", "xyz"), none1 = Subset("n1.cff", ""), none2 = Subset("n2.cff", "");
    struct SCase {
        char const* name;
        std::string receiver, other;
        int want;
    } const cases[] = {
        {"an identical copy", abc, abc, CFontProgram::eMergeNothing},
        {"the other's b takes the placeholder slot", emptyB, ab, CFontProgram::eMergeChanged},
        {"a differs by one byte", abc, nudged, CFontProgram::eMergeFailed},
        {"no glyph shared", abc, xyz, CFontProgram::eMergeFailed},
        {"only .notdef in both", none1, none2, CFontProgram::eMergeNothing},
        {"nothing new", abc, ab, CFontProgram::eMergeNothing},
    };
    for (auto const& c : cases) {
        auto pR = Create(FileBytes(c.receiver));
        auto pO = Create(FileBytes(c.other));
        ASSERT_TRUE(pR && pO) << c.name;
        int const n = pR->OnGetGlyphCount();
        Bytes const before = Written(*pR);
        EXPECT_EQ(pR->OnMerge(pO.get(), 0), c.want) << c.name;
        // Holds for the changed case too: the other's b fills the empty slot of the receiver and
        // no glyph is appended.
        EXPECT_EQ(pR->OnGetGlyphCount(), n) << c.name;
        if (c.want != CFontProgram::eMergeChanged) {
            EXPECT_EQ(Written(*pR), before) << c.name;
        }
    }
    // The placeholder slot now holds the other's b.
    auto pR = Create(FileBytes(emptyB));
    auto pO = Create(FileBytes(ab));
    ASSERT_EQ(pR->OnMerge(pO.get(), 0), CFontProgram::eMergeChanged);
    CFF::CDictionary& r = Top(*pR);
    CFF::CDictionary& o = Top(*pO);
    CFF::CCFF& rs = *dynamic_cast<CFontProgramType1C&>(*pR).m_pCFF;
    // Glyph indices of b in the receiver and in the other; -1 means not found. The charset holds
    // string ids, not names. The name b is a CFF standard string, whose id is the same in every
    // font, so the id obtained from the receiver can be looked up in the other's charset as well.
    int kb = -1, jb = -1;
    for (int g = 0; g < r.GetGlyphCount(); ++g)
        if (r.m_pCharset[g] == rs.PutString("b"))
            kb = g;
    for (int g = 0; g < o.GetGlyphCount(); ++g)
        if (o.m_pCharset[g] == rs.PutString("b"))
            jb = g;
    ASSERT_GE(kb, 0);
    ASSERT_GE(jb, 0);
    // An empty slot would have a length of 0 or that of a bare placeholder, so equal lengths show
    // that the outline data has arrived.
    EXPECT_EQ(r.m_CharStrings[kb].m_nLength, o.m_CharStrings[jb].m_nLength);
}

TEST_F(CffMerge, GlyphIndicesKeptWithFlagOne)
{
    REQUIRE_PEERS(kNimbus);
    // Subsets that keep glyph ids: unused slots hold placeholders (endchar).
    std::string const textA = "Hello", textB = "World";
    std::string const a = m_dir + "/a.cff", b = m_dir + "/b.cff";
    Peer("cffsubset " + Q(kNimbus) + " " + Q(a) + " " + Q(textA) + " 0 retain");
    Peer("cffsubset " + Q(kNimbus) + " " + Q(b) + " " + Q(textB) + " 0 retain");
    auto pA = Create(FileBytes(a));
    auto pB = Create(FileBytes(b));
    ASSERT_TRUE(pA && pB);
    int const nA = pA->OnGetGlyphCount(), nB = pB->OnGetGlyphCount();
    ASSERT_EQ(pA->OnMerge(pB.get(), 1), CFontProgram::eMergeChanged);
    // With flag 1 glyphs stay at their own index, so the receiver only grows to the larger of the
    // two counts; appending would give more.
    EXPECT_EQ(pA->OnGetGlyphCount(), std::max(nA, nB));
    CFF::CDictionary& r = Top(*pA);
    CFF::CDictionary& o = Top(*pB);
    // The other's real glyphs sit at their own indices.
    for (int g = 1; g < nB; ++g)
        if (o.m_CharStrings[g].m_nLength > 1) {
            ASSERT_EQ(r.m_CharStrings[g].m_nLength, o.m_CharStrings[g].m_nLength) << g;
        }
    std::string const merged = m_dir + "/merged.cff";
    Save(merged, Written(*pA));
    std::string const render =
        Peer("render-cff " + Q(a) + " " + Q(b) + " " + Q(merged) + " " + Q(textA) + " " + Q(textB));
    EXPECT_NE(render.find("AE 0"), std::string::npos) << render;
}

TEST_F(CffMerge, EncodingsStayConsistentWithFlagEight)
{
    REQUIRE_PEERS(kNimbus);
    std::string const ab = Subset("ab.cff", "ab"), abc = Subset("abc.cff", "abc");
    // Loads a subset and replaces its encoding with just the given codes. m_encoding maps a code
    // to the string id of a glyph name, and 0 stands for .notdef, so all other codes count as
    // unused.
    auto make = [&](std::string const& path, std::vector<std::pair<int, char const*>> const& codes) {
        auto p = Create(FileBytes(path));
        CFF::CDictionary& d = Top(*p);
        CFF::CCFF& cff = *dynamic_cast<CFontProgramType1C&>(*p).m_pCFF;
        std::fill(d.m_encoding, d.m_encoding + 256, uint16_t{0});
        for (auto [c, name] : codes)
            d.m_encoding[c] = cff.PutString(name);
        return p;
    };
    {
        // Code 65 means a in one font and b in the other. No single encoding can serve both, which
        // is what flag 8 checks.
        auto pR = make(ab, {{65, "a"}});
        auto pO = make(abc, {{65, "b"}});
        EXPECT_EQ(pR->OnMerge(pO.get(), 8), CFontProgram::eMergeFailed);
        // Without the flag the codes are not compared.
        EXPECT_EQ(pR->OnMerge(pO.get(), 0), CFontProgram::eMergeChanged);
    }
    {
        // Both fonts have the same glyphs; the code 66 is the only thing to add, and it is enough
        // to report a change.
        auto pR = make(ab, {{65, "a"}});
        auto pO = make(ab, {{65, "a"}, {66, "b"}});
        ASSERT_EQ(pR->OnMerge(pO.get(), 8), CFontProgram::eMergeChanged);
        char const* const* pEnc = pR->OnGetEncoding();
        ASSERT_TRUE(pEnc);
        EXPECT_STREQ(pEnc[65], "a");
        EXPECT_STREQ(pEnc[66], "b");
        // Written and read back, the filled code stays.
        auto pM = Create(Written(*pR));
        ASSERT_TRUE(pM);
        char const* const* pBack = pM->OnGetEncoding();
        ASSERT_TRUE(pBack);
        EXPECT_STREQ(pBack[65], "a");
        EXPECT_STREQ(pBack[66], "b");
    }
}

TEST_F(CffMerge, CidKeyedFontDicts)
{
    REQUIRE_PEERS(kNoto);
    // Latin, kana and ideographs use different Font DICTs of the CJK font.
    std::string const a = m_dir + "/a.cff", b = m_dir + "/b.cff";
    // UTF-8 for あ and 漢, and for い and 字 in the next line. A is the only letter in both texts; the
    // kana and the ideographs differ, so the second font brings new glyphs.
    Peer("cffsubset " + Q(kNoto) + " " + Q(a) + " " + Q("A\xE3\x81\x82\xE6\xBC\xA2") + " 0");
    Peer("cffsubset " + Q(kNoto) + " " + Q(b) + " " + Q("A\xE3\x81\x84\xE5\xAD\x97") + " 0");
    auto pA = Create(FileBytes(a));
    auto pB = Create(FileBytes(b));
    ASSERT_TRUE(pA && pB);
    ASSERT_TRUE(pA->OnIsCID());
    CFF::CDictionary& da = Top(*pA);
    CFF::CDictionary& db = Top(*pB);
    // Both subsets must have the same number of Font DICTs, more than one, because the tests below
    // use one FD index for both fonts.
    ASSERT_EQ(da.m_nFontDicts, db.m_nFontDicts);
    ASSERT_GT(da.m_nFontDicts, 1);
    // The shared 'A' (glyph 1) and its FD.
    int const fdA = da.m_pFDSelect[1];
    ASSERT_EQ(db.m_pFDSelect[1], fdA);
    {
        auto pR = Create(FileBytes(a));
        auto pO = Create(FileBytes(b));
        // Changes the hinting data behind the shared A while its charstring stays the same. The
        // glyph would no longer be drawn from equal data, so the merge must refuse.
        Top(*pO).m_pFontDicts[fdA]->m_dStdVW += 0.02;
        Bytes const before = Written(*pR);
        EXPECT_EQ(pR->OnMerge(pO.get(), 0), CFontProgram::eMergeFailed);
        EXPECT_EQ(Written(*pR), before);
    }
    {
        // The receiver no longer draws with an FD the added glyphs use: it is copied.
        auto pR = Create(FileBytes(a));
        auto pO = Create(FileBytes(b));
        // The reference is used again after the merge, so it relies on OnMerge changing the
        // dictionary in place and not replacing it.
        CFF::CDictionary& r = Top(*pR);
        int fdOnlyOther = -1;
        // Looks for an FD used by the other's glyphs but not by A. If there are several, the last
        // one found is taken.
        for (int g = 1; g < Top(*pO).GetGlyphCount(); ++g)
            if (Top(*pO).m_pFDSelect[g] != fdA)
                fdOnlyOther = Top(*pO).m_pFDSelect[g];
        ASSERT_GE(fdOnlyOther, 0);
        // Empties all receiver glyphs of that FD, so that none of them depends on its data any
        // more.
        for (int g = 1; g < r.GetGlyphCount(); ++g)
            if (r.m_pFDSelect[g] == fdOnlyOther)
                r.m_CharStrings[g].Assign(nullptr, 0);
        // Makes the receiver's FD differ from the other's. Without this, the comparison after the
        // merge would hold even if nothing had been copied; the assertion below confirms the
        // difference.
        r.m_pFontDicts[fdOnlyOther]->m_dStdVW += 5;
        ASSERT_FALSE(PDF::CompareFontDICTdata(*r.m_pFontDicts[fdOnlyOther], *Top(*pO).m_pFontDicts[fdOnlyOther]));
        int const n = r.GetGlyphCount();
        ASSERT_EQ(pR->OnMerge(pO.get(), 0), CFontProgram::eMergeChanged);
        EXPECT_GT(r.GetGlyphCount(), n);
        EXPECT_TRUE(PDF::CompareFontDICTdata(*r.m_pFontDicts[fdOnlyOther], *Top(*pO).m_pFontDicts[fdOnlyOther]));
        std::string const merged = m_dir + "/merged.cff";
        Save(merged, Written(*pR));
        auto pM = Create(FileBytes(merged));
        ASSERT_TRUE(pM);
        EXPECT_EQ(pM->OnGetGlyphCount(), r.GetGlyphCount());
        // Merges a fresh load of b into the program read back from disk, so the added glyphs and
        // their FDs must have survived writing.
        EXPECT_EQ(pM->OnMerge(Create(FileBytes(b)).get(), 0), CFontProgram::eMergeNothing);
    }
}

// ---------------------------------------------------------------------------------------
// OpenType (CFF outlines)

TEST_F(TrueTypeMerge, OpenTypeSubsetsDrawAsBefore)
{
    REQUIRE_PEERS(kNimbus);
    std::string const textA = "Hello World", textB = "Quartz jumps";
    std::string const a = Subset("a.otf", textA, false, kNimbus), b = Subset("b.otf", textB, false, kNimbus);
    auto pA = Create(FileBytes(a));
    auto pB = Create(FileBytes(b));
    // Ensures that both files were taken for OpenType fonts with CFF outlines; otherwise the test
    // would exercise another class's merge.
    ASSERT_TRUE(dynamic_cast<PDF::CFontProgramOpenType*>(pA.get()) && dynamic_cast<PDF::CFontProgramOpenType*>(pB.get()));
    int const n = pA->OnGetGlyphCount();
    // Called for its effect, as in the TrueType test: the set exists before the merge and its
    // length is checked afterwards.
    pA->GetGIDSet();
    ASSERT_EQ(pA->OnMerge(pB.get(), 0), CFontProgram::eMergeChanged);
    EXPECT_GT(pA->OnGetGlyphCount(), n);
    EXPECT_EQ(pA->m_nGIDSet, pA->OnGetGlyphCount());
    std::string const merged = m_dir + "/merged.otf";
    Save(merged, Written(*pA));
    std::string const check = Peer("check-tt " + Q(merged) + " " + Q(kNimbus) + " " + Q(a) + " " + Q(b));
    EXPECT_NE(check.find("ok"), std::string::npos) << check;
    std::string const render =
        Peer("render-otf " + Q(a) + " " + Q(b) + " " + Q(merged) + " " + Q(textA) + " " + Q(textB));
    EXPECT_NE(render.find("AE 0"), std::string::npos) << render;
    auto pM = Create(FileBytes(merged));
    ASSERT_TRUE(pM);
    EXPECT_EQ(pM->OnMerge(pB.get(), 0), CFontProgram::eMergeNothing);
}

TEST_F(TrueTypeMerge, OpenTypeRefusalsLeaveTheReceiverUnchanged)
{
    REQUIRE_PEERS(kNimbus);
    std::string const a = Subset("a.otf", "Hello", false, kNimbus), b = Subset("b.otf", "Howdy", false, kNimbus);
    std::string const vorg = m_dir + "/vorg.otf", extra = m_dir + "/extra.otf";
    Peer("edit-tt " + Q(b) + " " + Q(vorg) + " vorg");
    Peer("edit-tt " + Q(b) + " " + Q(extra) + " extracmap");
    std::string const tt = Subset("t.ttf", "Howdy");
    // cid0 is the subset as cut and cid the same font after the novorg edit, so the two differ
    // only by that edit. Both are opened only where Noto is known to be readable.
    std::string const cid0 = m_dir + "/cid0.otf", cid = m_dir + "/cid.otf";
    Peer("ttsubset " + Q(kNoto) + " " + Q(cid0) + " Howdy");
    Peer("edit-tt " + Q(cid0) + " " + Q(cid) + " novorg");
    struct SCase {
        char const* name;
        std::string other;
        int flags;
        int want;
    } const cases[] = {
        {"a VORG table on one side", vorg, 0, CFontProgram::eMergeFailed},
        // The CFF side alone would merge: the sfnt side refuses first.
        {"cmap record counts differ", extra, 0, CFontProgram::eMergeFailed},
        {"a TrueType program", tt, 0, CFontProgram::eMergeFailed},
        {"the same subset", a, 0, CFontProgram::eMergeNothing},
        {"mergeable", b, 0, CFontProgram::eMergeChanged},
    };
    for (auto const& c : cases) {
        auto pA = Create(FileBytes(a));
        auto pO = Create(FileBytes(c.other));
        ASSERT_TRUE(pA && pO) << c.name;
        int const n = pA->OnGetGlyphCount();
        Bytes const before = Written(*pA);
        EXPECT_EQ(pA->OnMerge(pO.get(), c.flags), c.want) << c.name;
        // The glyph count is compared besides the bytes, so a count changed in memory would show
        // even if the writer did not use it.
        if (c.want != CFontProgram::eMergeChanged) {
            EXPECT_EQ(pA->OnGetGlyphCount(), n) << c.name;
            EXPECT_EQ(Written(*pA), before) << c.name;
        }
    }
    // CID-keyed outlines cannot serve a simple font.
    if (access(kNoto.c_str(), R_OK) == 0) {
        auto pC = Create(FileBytes(cid));
        ASSERT_TRUE(pC);
        // The other is an identical copy, which gives eMergeNothing without flags two lines below,
        // so the refusal comes from flag 2 alone.
        EXPECT_EQ(pC->OnMerge(Create(FileBytes(cid)).get(), 2), CFontProgram::eMergeFailed);
        EXPECT_EQ(pC->OnMerge(Create(FileBytes(cid0)).get(), 0), CFontProgram::eMergeFailed);
        EXPECT_EQ(pC->OnMerge(Create(FileBytes(cid)).get(), 0), CFontProgram::eMergeNothing);
    }
}

TEST_F(TrueTypeMerge, CodesOfSharedGlyphsAreKept)
{
    REQUIRE_PEERS(kNimbus);
    // The other font maps one more code to a glyph both fonts have.
    for (std::string const& src : {kLiberation, kNimbus}) {
        std::string const ext = src == kNimbus ? ".otf" : ".ttf";
        std::string const a = Subset("a" + ext, "Hello", false, src), b0 = Subset("b0" + ext, "Howdy", false, src);
        std::string const b = m_dir + "/b" + ext;
        Peer("edit-tt " + Q(b0) + " " + Q(b) + " alias");
        auto pA = Create(FileBytes(a));
        auto pB = Create(FileBytes(b));
        ASSERT_TRUE(pA && pB) << src;
        ASSERT_EQ(pA->OnMerge(pB.get(), 0), CFontProgram::eMergeChanged) << src;
        auto* pOT = dynamic_cast<PDF::CFontProgramOpenType*>(pA.get());
        // An OpenType program keeps its sfnt tables in the nested m_tt, a TrueType program has
        // them directly. For any other class the reference cast throws and the test fails.
        TTF::CTTF& ttf = pOT ? pOT->m_tt.m_ttf : dynamic_cast<CFontProgramTrueType&>(*pA).m_ttf;
        int nChecked = 0;
        for (int t = 0; t < ttf.m_cmap.numTables; ++t) {
            TTF::CEncodingRecord const& r = ttf.m_cmap.m_pTables[t];
            if (r.format != 4)
                continue;
            // H must be mapped first: if both codes were missing, the next comparison would be 0
            // against 0 and pass.
            EXPECT_NE(r.Lookup('H'), 0) << src;
            EXPECT_EQ(r.Lookup(0xA0), r.Lookup('H')) << src;
            ++nChecked;
        }
        // Without a format 4 table the loop would check nothing, so the test demands at least one.
        EXPECT_GT(nChecked, 0) << src;
    }
}

} // namespace
