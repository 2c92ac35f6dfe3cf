// Collections listed by member name, and the cmap builder: grouping into delta and array
// segments, format 0 limits, loading formats 0/2/4/6, the 16-bit limits of format 4, the
// CID-to-GID fill; subtables rebuilt from DejaVu Sans judged by fontTools.
#include <rudadu/fontprog/pdffontprogram_cmap.h>
#include <rudadu/fontprog/pdffontprogram_ttc.h>
#include <rudadu/fontfile/ttf.h>

#include <duzuru/core/ruvbufferedstream.h>
#include <duzuru/core/ruvstream.h>

#include "fontfile/ttf_testutil.h"
#include "vorlex_test_env.h"
#include "vorlex_test_records.h"
#include "vorlex_test_tools.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace ttf_test;
using vorlex_test::CLogCapture;

// Checks two builders on bytes made in memory and on fonts written by a Python script. A
// Collection wraps bytes in streams and lists the named members of a font collection. For cmaps,
// code ranges go into a CTTFcmapHelper by Add or Load, Store writes them into an encoding record,
// and the tests read that record back through Lookup or Segments. FillCIDToGIDMap then takes such
// records as its input. Peer runs the script, which answers OK and a line end on success.
std::string const kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Asks for the font as well as the module, so a single check covers what the tests with the script
// need.
bool HaveFontTools()
{
    int status = 0;
    vorlex_test::RunCommand("/usr/bin/python3 -c 'import fontTools' >/dev/null 2>&1", &status);
    return status == 0 && access(kDejaVu.c_str(), R_OK) == 0;
}

#define REQUIRE_FONTTOOLS()                                                                                  \
    do {                                                                                                     \
        if (!HaveFontTools())                                                                                \
            GTEST_SKIP() << "needs /usr/bin/python3 with fontTools and DejaVu Sans (python3-fonttools, "    \
                            "fonts-dejavu-core)";                                                            \
    } while (0)

// The first word of args picks the task and the rest are paths. Errors are merged into the answer,
// so comparing it with OK also shows what went wrong.
std::string Peer(std::string const& args)
{
    return vorlex_test::RunCommand("/usr/bin/python3 " + vorlex_test::SourceDir() + "/pdffontprogram_peer.py " + args +
                                   " 2>&1");
}

// The order of the members matters: they are built from top to bottom, each on the one before, and
// destroyed in reverse, so the streams outlive the collection that reads them.
struct Collection {
    explicit Collection(Bytes const& b)
        : memory(new RUV::CMemoryStream(b.data(), static_cast<unsigned long>(b.size()))),
          input(new RUV::CBufferedInputStream(memory.get(), true)), ttc(input.get())
    {
    }
    RUV::CObjectPtr<RUV::CMemoryStream> memory;
    RUV::CObjectPtr<RUV::CBufferedInputStream> input;
    PDF::CTrueTypeCollection ttc;
};

Bytes FileBytes(std::string const& path)
{
    std::string const s = vorlex_test::ReadFile(path);
    return Bytes(s.begin(), s.end());
}

// ---------------------------------------------------------------------------------------
// Collections

TEST(TrueTypeCollection, PlainFontGivesNoEntries)
{
    Tables t = BaseFont();
    Bytes const b = Assemble(t);
    CLogCapture log({"rudadu"});
    Collection c(b);
    EXPECT_EQ(c.ttc.GetCount(), 0);
    EXPECT_EQ(c.ttc.GetEntry(vorlex_test::U(u"Anything").data()), nullptr);
    // No name asks for the first entry, and here there is none. In a real collection the same call
    // returns entry 0.
    EXPECT_EQ(c.ttc.GetEntry(nullptr), nullptr);
    EXPECT_TRUE(log.Messages().empty());
    // A single font is no error for the collection: nothing is logged, and CanRead is what tells
    // the two kinds apart.
    EXPECT_FALSE(PDF::CTrueTypeCollection::CanRead(c.input.get()));
}

TEST(TrueTypeCollection, MembersByNameIgnoringSpacesNotCase)
{
    REQUIRE_FONTTOOLS();
    std::string const dir = vorlex_test::NewScratchFolder("ttc");
    ASSERT_EQ(Peer("ttc " + dir), "OK\n");
    Bytes const b = FileBytes(dir + "/both.ttc");
    Collection c(b);
    EXPECT_TRUE(PDF::CTrueTypeCollection::CanRead(c.input.get()));
    ASSERT_EQ(c.ttc.GetCount(), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(c.ttc.GetAt(i)->Index, uint64_t(i));
        // The offsets follow the 12 bytes of tag, version and font count, 4 bytes each, so member
        // 1 has its offset at byte 16.
        EXPECT_EQ(c.ttc.GetAt(i)->Offset, int64_t(G32(b, 12 + 4 * size_t(i))));
    }
    EXPECT_EQ(vorlex_test::A(c.ttc.GetAt(0)->Name.data()), "DejaVuSans");
    EXPECT_EQ(vorlex_test::A(c.ttc.GetAt(1)->Name.data()), "DejaVuSans-Bold");
    EXPECT_EQ(c.ttc.GetEntry(nullptr), c.ttc.GetAt(0));
    // Spaces are dropped before comparing: "DejaVu Sans-Bold" becomes "DejaVuSans-Bold", the name
    // of entry 1.
    EXPECT_EQ(c.ttc.GetEntry(vorlex_test::U(u"DejaVu Sans-Bold").data()), c.ttc.GetAt(1));
    // The full name is one of the other names.
    EXPECT_EQ(c.ttc.GetEntry(vorlex_test::U(u"DejaVu Sans Bold").data()), c.ttc.GetAt(1));
    // Opened only now, so that the count below covers just the failed lookup.
    CLogCapture log({"rudadu"});
    EXPECT_EQ(c.ttc.GetEntry(vorlex_test::U(u"dejavusans-bold").data()), nullptr);
    EXPECT_EQ(log.Count("Font dejavusans-bold not found in collection."), 1);

    // A member without a usable name gets no entry, but the others keep their number in the
    // collection: in noname1.ttc the entry at position 0 has Index 1. Code must use Index, not the
    // position, to find the font.
    struct Case {
        char const* file;
        uint64_t index;
        char const* name;
    } const cases[] = {{"noname2.ttc", 0, "DejaVuSans"}, {"noname1.ttc", 1, "DejaVuSans-Bold"}};
    for (Case const& k : cases) {
        Collection m(FileBytes(dir + "/" + k.file));
        ASSERT_EQ(m.ttc.GetCount(), 1) << k.file;
        EXPECT_EQ(m.ttc.GetAt(0)->Index, k.index) << k.file;
        EXPECT_EQ(vorlex_test::A(m.ttc.GetAt(0)->Name.data()), k.name) << k.file;
    }
}

TEST(TrueTypeCollection, HostileCountsEndWithoutEntries)
{
    // A font count of 2^32-1, member offsets past the end and a table count of 0xFFFF.
    Bytes b;
    P32(b, TTF::MakeTag('t', 't', 'c', 'f'));
    P32(b, 0x00010000);
    // Read as a signed 32-bit number this is -1, and read as unsigned it is far more than the 48
    // bytes could list.
    P32(b, 0xFFFFFFFF);
    P32(b, 28);
    P32(b, 0x7FFFFFF0);
    P32(b, 0x00010000);
    P16(b, 0xFFFF);
    P16(b, 0);
    P16(b, 0);
    P16(b, 0);
    P32(b, TTF::MakeTag('n', 'a', 'm', 'e'));
    P32(b, 0);
    P32(b, 0);
    P32(b, 0xFFFFFF00);
    Collection c(b);
    EXPECT_EQ(c.ttc.GetCount(), 0);
    // Truncated headers.
    for (size_t n = 0; n < b.size(); ++n) {
        Collection t(Bytes(b.begin(), b.begin() + long(n)));
        EXPECT_EQ(t.ttc.GetCount(), 0);
    }
}

// ---------------------------------------------------------------------------------------
// cmap builder

struct Seg {
    // With rangeOffset 0 the glyph is code plus delta modulo 65536. Otherwise rangeOffset is a
    // byte distance from its own place in the array to the segment's first glyph number.
    uint16_t start, end, delta, rangeOffset;
};

std::vector<Seg> Segments(TTF::CEncodingRecord const& r)
{
    std::vector<Seg> out;
    // The record stores twice the segment count, as the format does.
    for (int i = 0; i < r.segCountX2 / 2; ++i)
        out.push_back({r.startCode[i], r.endCode[i], r.idDelta[i], r.idRangeOffset[i]});
    return out;
}

bool operator==(Seg const& a, Seg const& b)
{
    return a.start == b.start && a.end == b.end && a.delta == b.delta && a.rangeOffset == b.rangeOffset;
}

// Googletest finds this by the argument's type, so it must stay in the namespace of Seg; without
// it a failed comparison would print raw bytes.
void PrintTo(Seg const& s, std::ostream* os)
{
    *os << "{" << s.start << "-" << s.end << " d" << s.delta << " r" << s.rangeOffset << "}";
}

TEST(TTFcmapHelper, Format4Grouping)
{
    struct Case {
        char const* what;
        std::vector<PDF::CTTFRange> ranges;
        std::vector<Seg> segments;
        std::vector<uint16_t> glyphs;
    };
    // Codes 0x20 to 0x7E map to glyphs from 3 on, added one at a time. The common delta is 3 -
    // 0x20 = -29, stored as 0xFFE3.
    std::vector<PDF::CTTFRange> ascii;
    for (uint16_t c = 0x20; c <= 0x7E; ++c)
        ascii.push_back({c, c, static_cast<uint16_t>(c - 0x20 + 3)});
    // The closing segment 0xFFFF has delta 1, which wraps to glyph 0. An array offset skips the
    // rest of the offset array: segment 0 of 2 needs 2 * 2 = 4 bytes, segment 1 of 3 also 4, and
    // segment 0 of 3 needs 6.
    Case const cases[] = {
        {"single codes reduce to one delta segment", ascii, {{0x20, 0x7E, 0xFFE3, 0}, {0xFFFF, 0xFFFF, 1, 0}}, {}},
        {"short ranges become an array segment",
         {{0x41, 0x41, 10}, {0x42, 0x42, 20}, {0x43, 0x43, 11}},
         {{0x41, 0x43, 0, 4}, {0xFFFF, 0xFFFF, 1, 0}},
         {10, 20, 11}},
        {"a long delta segment ends at a break",
         {{0x30, 0x39, 100}, {0x3A, 0x3A, 7}, {0x3B, 0x3B, 9}},
         {{0x30, 0x39, 100 - 0x30, 0}, {0x3A, 0x3B, 0, 6 - 2}, {0xFFFF, 0xFFFF, 1, 0}},
         {7, 9}},
        {"an array segment ends before a range of more than 4 codes",
         {{1, 1, 5}, {2, 2, 9}, {3, 7, 50}},
         {{1, 2, 0, 6}, {3, 7, 47, 0}, {0xFFFF, 0xFFFF, 1, 0}},
         {5, 9}},
        {"a gap ends a segment; unsorted input; overlaps keep the earlier",
         {{0x60, 0x60, 3}, {0x10, 0x12, 1}, {0x11, 0x11, 77}},
         {{0x10, 0x12, 0xFFF1, 0}, {0x60, 0x60, 0xFFA3, 0}, {0xFFFF, 0xFFFF, 1, 0}},
         {}},
        {"empty", {}, {{0xFFFF, 0xFFFF, 1, 0}}, {}},
    };
    for (Case const& k : cases) {
        PDF::CTTFcmapHelper h;
        for (auto const& r : k.ranges)
            h.Add(r.first, r.last, r.glyph);
        TTF::CEncodingRecord rec;
        ASSERT_TRUE(h.StoreFormat4(&rec)) << k.what;
        EXPECT_EQ(rec.format, 4) << k.what;
        EXPECT_EQ(Segments(rec), k.segments) << k.what;
        // The count is that of the glyph array, so it is zero when delta segments cover
        // everything.
        EXPECT_EQ(rec.count, k.glyphs.size()) << k.what;
        EXPECT_EQ(std::vector<uint16_t>(rec.glyphs, rec.glyphs + rec.count), k.glyphs) << k.what;
        EXPECT_EQ(rec.reservedPad, 0) << k.what;
    }
}

TEST(TTFcmapHelper, Format0Limit)
{
    struct Case {
        uint16_t last;
        bool ok;
    } const cases[] = {{255, true}, {256, true}, {257, false}};
    // A range may end at 256 and still be stored; from 257 on the store is refused.
    for (Case const& k : cases) {
        PDF::CTTFcmapHelper h;
        h.Add(250, k.last, 30);
        TTF::CEncodingRecord rec;
        // A marker that shows whether a refused store has touched the record.
        rec.format = 6;
        EXPECT_EQ(h.StoreFormat0(&rec), k.ok) << k.last;
        if (!k.ok) {
            EXPECT_EQ(rec.format, 6);
            continue;
        }
        EXPECT_EQ(rec.format, 0);
        EXPECT_EQ(rec.glyphs[249], 0);
        EXPECT_EQ(rec.glyphs[250], 30);
        // Glyph numbers rise with the code, so 255 gets 30 + 5 = 35.
        EXPECT_EQ(rec.glyphs[255], 35);
    }
    PDF::CTTFcmapHelper empty;
    TTF::CEncodingRecord rec;
    ASSERT_TRUE(empty.Store(&rec, 0));
    for (int c = 0; c < 256; ++c)
        EXPECT_EQ(rec.glyphs[c], 0);
    // Store writes formats 0 and 4 in these tests and returns false for 6.
    EXPECT_FALSE(empty.Store(&rec, 6));
}

TEST(TTFcmapHelper, LoadFormat0KeepsZeroGlyphs)
{
    TTF::CEncodingRecord f0;
    f0.format = 0;
    f0.AllocGlyphs(256);
    f0.glyphs[0x41] = 5;
    PDF::CTTFcmapHelper h;
    ASSERT_TRUE(h.Load(&f0));
    // Each of the 256 codes counts as a range, also the 255 that map to glyph 0.
    EXPECT_EQ(h.GetCount(), 256);
    TTF::CEncodingRecord out;
    ASSERT_TRUE(h.StoreFormat4(&out));
    // 0 to 0x40 map to glyph 0 explicitly.
    EXPECT_EQ(out.startCode[0], 0);
    EXPECT_EQ(out.Lookup(0x41), 5);
    // Lookup gives 0 for an unmapped code too, so only the start code checked above proves that
    // the zeros were kept.
    EXPECT_EQ(out.Lookup(0x20), 0);
    TTF::CEncodingRecord other;
    other.format = 12;
    EXPECT_FALSE(h.Load(&other));
}

TEST(TTFcmapHelper, ReplaceTakesCodesOut)
{
    PDF::CTTFcmapHelper h;
    h.Add(10, 20, 100);
    h.Add(30, 30, 5);
    // The fourth argument takes the new codes out of the ranges already there. The right part must
    // keep its own glyphs: 16 still maps to 106, not to 100.
    h.Add(15, 15, 7, true);  // inside: splits 10-20
    h.Add(30, 30, 9, true);  // equal: removes
    h.Add(20, 25, 1, true);  // overlap at the end of 16-20
    TTF::CEncodingRecord rec;
    ASSERT_TRUE(h.StoreFormat4(&rec));
    for (int c = 10; c < 15; ++c)
        EXPECT_EQ(rec.Lookup(c), 100 + c - 10) << c;
    EXPECT_EQ(rec.Lookup(15), 7);
    for (int c = 16; c < 20; ++c)
        EXPECT_EQ(rec.Lookup(c), 100 + c - 10) << c;
    EXPECT_EQ(rec.Lookup(20), 1);
    // The new range wins code 20 and counts from there: 25 maps to 1 + 5 = 6.
    EXPECT_EQ(rec.Lookup(25), 6);
    EXPECT_EQ(rec.Lookup(30), 9);
}

TEST(TTFcmapHelper, Format4OffsetsNeverWrap)
{
    // An array segment of 40000 codes, then a short one whose idRangeOffset would pass
    // 0xFFFF: the second is written as delta segments.
    PDF::CTTFcmapHelper h;
    // Neighbouring codes differ by 7919 modulo 60000, never by 1, so no two of them can share a
    // delta. The + 1 keeps glyph 0 out, which Lookup could not tell from an unmapped code.
    auto glyphOf = [](uint32_t c) { return static_cast<uint16_t>((c * 7919u) % 60000u + 1); };
    for (uint32_t c = 0; c < 40000; ++c)
        h.Add(static_cast<uint16_t>(c), static_cast<uint16_t>(c), glyphOf(c));
    for (uint32_t c = 50000; c < 50010; ++c)
        h.Add(static_cast<uint16_t>(c), static_cast<uint16_t>(c), glyphOf(c));
    TTF::CEncodingRecord rec;
    ASSERT_TRUE(h.StoreFormat4(&rec));
    // Goes through all 65536 codes, so an offset that wrapped and hit a wrong glyph would show up,
    // as would a code mapped inside the gap.
    for (uint32_t c = 0; c < 0x10000; ++c) {
        bool const mapped = c < 40000 || (c >= 50000 && c < 50010);
        ASSERT_EQ(rec.Lookup(c), mapped ? glyphOf(c) : 0) << c;
    }
    for (int i = 0; i < rec.segCountX2 / 2; ++i) {
        if (rec.idRangeOffset[i]) {
            // Twice the index is the byte place of the offset itself. Adding the offset must not
            // lead past the offset array (segCountX2 bytes) and the glyph array behind it (2 bytes
            // a glyph).
            EXPECT_LE(uint32_t(i) * 2 + rec.idRangeOffset[i], 2u * rec.count + rec.segCountX2);
        }
    }

    // More segments than segCountX2 can count: false, the record as it was.
    PDF::CTTFcmapHelper many;
    // The 32768 even codes are all separated by gaps, so with the closing segment there are 32769.
    // Doubled that is 65538, more than 16 bits hold.
    for (uint32_t c = 0; c < 0x10000; c += 2)
        many.Add(static_cast<uint16_t>(c), static_cast<uint16_t>(c), 3);
    TTF::CEncodingRecord kept;
    kept.format = 6;
    EXPECT_FALSE(many.StoreFormat4(&kept));
    EXPECT_EQ(kept.format, 6);
    // No array was allocated either: the refusal comes before anything is written.
    EXPECT_EQ(kept.endCode, nullptr);
}

TEST(TTFcmapHelper, Format2PositionsAreBoundsChecked)
{
    TTF::CEncodingRecord r;
    r.format = 2;
    r.subHeaderKeys = static_cast<uint16_t*>(std::calloc(256, 2));
    // Keys are sub-header numbers times 8, so 8 sends the lead byte 0x81 to sub-header 1.
    r.subHeaderKeys[0x81] = 8;
    r.subHeaderCount = 2;
    r.subHeaders = static_cast<TTF::CSubHeader*>(std::calloc(2, sizeof(TTF::CSubHeader)));
    // One-byte codes 0x20-0x21 in entries 0-1; lead 0x81 points far past the array.
    r.subHeaders[0] = {0x20, 2, 0, 2 * 8 - 6};
    // The field sits at byte 14, so 0xFFF0 leads to byte 65534, which is entry 32759 of an array
    // that has two. None of its 200 codes may produce a range.
    r.subHeaders[1] = {0x40, 200, 0, 0xFFF0};
    r.count = 2;
    r.AllocGlyphs(2);
    r.glyphs[0] = 4;
    r.glyphs[1] = 5;
    PDF::CTTFcmapHelper h;
    ASSERT_TRUE(h.Load(&r));
    ASSERT_EQ(h.GetCount(), 2);
    EXPECT_EQ(h.GetRanges()[0].first, 0x20);
    EXPECT_EQ(h.GetRanges()[1].glyph, 5);
    std::free(r.subHeaders);
    // Cleared so that the freed block is not reached again; Load must refuse a format 2 record
    // that has no sub-headers.
    r.subHeaders = nullptr;
    EXPECT_FALSE(h.Load(&r));
}

TEST(TTFcmapHelper, Symbolic)
{
    PDF::CTTFcmapHelper h;
    // With no ranges, nothing speaks against symbolic, so the answer is true.
    EXPECT_TRUE(PDF::AreRangesSymbolic(h));
    h.Add(0xF020, 0xF0FF, 3);
    EXPECT_TRUE(PDF::AreRangesSymbolic(h));
    // A single code past 0xF0FF is enough to make the whole set non-symbolic.
    h.Add(0xF0FF, 0xF100, 3);
    EXPECT_FALSE(PDF::AreRangesSymbolic(h));
}

TEST(FillCIDToGIDMap, SymbolicAndNamed)
{
    // (3,0) format 4 mapping 0x41 to glyph 4 and 0xF041 to glyph 9.
    PDF::CTTFcmapHelper h;
    h.Add(0x41, 0x41, 4);
    h.Add(0xF041, 0xF041, 9);
    h.Add(0xF042, 0xF042, 50);  // not below numGlyphs
    TTF::CEncodingRecord r;
    r.platformID = 3;
    r.encodingID = 0;
    ASSERT_TRUE(h.StoreFormat4(&r));
    // 0xFFFF marks entries that the fill has left alone, as opposed to 0, which is a glyph.
    std::vector<uint16_t> map(256, 0xFFFF);
    EXPECT_FALSE(PDF::FillCIDToGIDMap(256, map.data(), &r, 20, true, nullptr));
    // Codes 0x41 and 0xF041 compete for this entry, and in the symbolic case the plain code wins.
    EXPECT_EQ(map[0x41], 4);
    // Glyph 50 is out of range for a font of 20 glyphs, so the entry is not written.
    EXPECT_EQ(map[0x42], 0xFFFF);
    // Non-symbolic (3,0): a later code overwrites.
    std::vector<char const*> names(256, nullptr);
    names[1] = "A";
    std::fill(map.begin(), map.end(), 0xFFFF);
    EXPECT_FALSE(PDF::FillCIDToGIDMap(256, map.data(), &r, 20, false, names.data()));
    EXPECT_EQ(map[0x41], 9);
    // Without names nothing is filled.
    std::fill(map.begin(), map.end(), 0xFFFF);
    EXPECT_FALSE(PDF::FillCIDToGIDMap(256, map.data(), &r, 20, false, nullptr));
    EXPECT_EQ(map[0x41], 0xFFFF);

    // (3,1): names through their Unicode values; an unknown name is unresolved.
    PDF::CTTFcmapHelper u;
    // Glyphs follow the codes, so "A" gives 7 and "B" gives 8.
    u.Add(0x41, 0x42, 7);
    TTF::CEncodingRecord w;
    ASSERT_TRUE(u.StoreFormat4(&w));
    names[0x41] = "B";
    names[0x42] = ".notdef";
    names[0x43] = "not-a-glyph-name";
    names[0x44] = "C";  // in no segment: stays
    std::fill(map.begin(), map.end(), 0xFFFF);
    // Returns true because the name at 0x43 could not be resolved; the other names are still
    // filled in.
    EXPECT_TRUE(PDF::FillCIDToGIDMap(256, map.data(), &w, 20, false, names.data()));
    EXPECT_EQ(map[1], 7);
    EXPECT_EQ(map[0x41], 8);
    // The name ".notdef" is known without a code and gives glyph 0, so this entry does change.
    EXPECT_EQ(map[0x42], 0);
    EXPECT_EQ(map[0x44], 0xFFFF);

    // (1,0) format 0 through the Macintosh Roman code of the name ("Adieresis" is 0x80).
    TTF::CEncodingRecord m;
    m.platformID = 1;
    m.encodingID = 0;
    m.format = 0;
    m.AllocGlyphs(256);
    m.glyphs[0x80] = 11;
    std::vector<char const*> mac(4, nullptr);
    mac[2] = "Adieresis";
    // The map is indexed by CID and the subtable by character code. Four entries are therefore
    // enough although the code is 0x80.
    std::vector<uint16_t> small(4, 0xFFFF);
    EXPECT_FALSE(PDF::FillCIDToGIDMap(4, small.data(), &m, 20, false, mac.data()));
    EXPECT_EQ(small[2], 11);
}

TEST(TTFcmapHelper, RebuiltSubtablesMapAsFontTools)
{
    REQUIRE_FONTTOOLS();
    std::string const dir = vorlex_test::NewScratchFolder("cmap");
    ASSERT_EQ(Peer("cmaps " + kDejaVu + " " + dir + "/src.ttf"), "OK\n");
    TTF::CTTF font;
    ASSERT_TRUE(ReadBytes(font, FileBytes(dir + "/src.ttf"), nullptr, false));
    ASSERT_EQ(font.m_cmap.numTables, 6);
    for (int i = 0; i < font.m_cmap.numTables; ++i) {
        // The record is source and target at once: Load has to take over the ranges before Store
        // writes into the same record.
        TTF::CEncodingRecord& r = font.m_cmap.m_pTables[i];
        PDF::CTTFcmapHelper h;
        ASSERT_TRUE(h.Load(&r)) << i;
        // The (1,0) format 0 subtable stays in format 0 through the builder.
        int const nFormat = r.format == 0 ? 0 : 4;
        ASSERT_TRUE(h.Store(&r, nFormat)) << i;
    }
    font.m_cmap.Clear();
    bool ok = false;
    Bytes const out = WriteBytes(font, &ok);
    ASSERT_TRUE(ok);
    vorlex_test::WriteFile(dir + "/ours.ttf", std::string(out.begin(), out.end()));
    // Subtables of other formats come back as format 4, so the script has to judge what the codes
    // map to, since the bytes may differ.
    EXPECT_EQ(Peer("cmapcmp " + dir + "/src.ttf " + dir + "/ours.ttf"), "OK\n");
}

} // namespace
