// The sfnt model on fonts assembled byte by byte: the table buffer, the directory, the
// typed tables, cmap and glyf, the checks and repairs, reading (with collections),
// writing, OpenType with CFF outlines and the Windows update.
#include <rudadu/fontfile/otf.h>
#include <rudadu/fontfile/ttf.h>

#include <duzuru/core/ruvarray.h>
#include <duzuru/core/ruvstring.h>

#include "ttf_testutil.h"
#include "vorlex_test_records.h"
#include "vorlex_test_tools.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

using namespace ttf_test;
using vorlex_test::CLogCapture;

constexpr uint32_t kHead = T("head");

std::string Text(uint16_t const* p)
{
    return vorlex_test::A(p);
}

// ---------------------------------------------------------------------------------------
// Table buffer and directory

TEST(TtfTable, ReadPastTheEndLogsOnceAndYieldsZeros)
{
    CLogCapture log({"rudadu"});
    TTF::CTable t;
    t.Alloc(3);
    t.m_pData[0] = 0x12;
    t.m_pData[1] = 0x34;
    t.m_pData[2] = 0x56;
    EXPECT_EQ(t.GetUShort(), 0x1234);
    // The second read takes 0x56 as its high byte and finds no low byte, which counts as 0. The
    // position then becomes 0xFFFFFFFF, which marks the table as read past its end: later reads
    // give 0 without another log line.
    EXPECT_EQ(t.GetUShort(), 0x5600);
    EXPECT_EQ(t.m_nPosition, 0xFFFFFFFFu);
    EXPECT_EQ(t.GetULong(), 0u);
    EXPECT_EQ(log.Count("GetByte() beyond table length"), 1);
}

TEST(TtfTable, WritePastTheLengthLogsEachTime)
{
    CLogCapture log({"rudadu"});
    TTF::CTable t;
    t.Alloc(4);
    t.m_nPosition = 3;
    // The high byte is stored first: 0xAB goes into the last byte, while 0xCD has no place and is
    // dropped. Unlike a read, a refused write leaves the position at the table's end, so the next
    // one is logged again.
    t.PutUShort(0xABCD);
    EXPECT_EQ(t.m_pData[3], 0xAB);
    EXPECT_EQ(t.m_nPosition, 4u);
    EXPECT_EQ(log.Count("PutByte() beyond table length"), 1);
    t.PutByte(1);
    EXPECT_EQ(log.Count("PutByte() beyond table length"), 2);
}

TEST(TtfTable, AllocKeepsBytesAndZeroesPadding)
{
    TTF::CTable t;
    t.Alloc(5);
    std::memset(t.m_pData, 0xFF, 5);
    // Growing from 5 to 7 bytes keeps the five old ones and clears bytes 5 to 7. The last of these
    // lies beyond the length but within the storage, which is rounded up to whole 32-bit words, so
    // a checksum by words can run over it.
    t.Alloc(7);
    EXPECT_EQ(t.m_nLength, 7u);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(t.m_pData[i], 0xFF);
    for (int i = 5; i < 8; ++i)
        EXPECT_EQ(t.m_pData[i], 0);
    // Shrinking must leave zeros behind the fifth byte too. The sum is taken modulo 2^32:
    // 0xFFFFFFFF + 0xFF000000 gives 0xFEFFFFFF.
    t.Alloc(5);
    // 5 bytes: two words, the second padded with zeros.
    EXPECT_EQ(TTF::CTTF::CalcTableChecksum(&t), 0xFFFFFFFFu + 0xFF000000u);
    t.Alloc(0);
    EXPECT_EQ(t.m_pData, nullptr);
}

// Shared bytes outlive the table and never change: a resize (to any size), a write and
// a clear give the table bytes of its own.
TEST(TtfTable, SharedDataStaysAsItWas)
{
    TTF::CTable t;
    EXPECT_FALSE(t.ShareData());
    t.Alloc(6);
    std::memcpy(t.m_pData, "abcdef", 6);
    std::shared_ptr<uint8_t const> const shared = t.ShareData();
    ASSERT_TRUE(shared);
    // Sharing copies nothing: table and caller look at the same bytes, and a second call returns
    // the same pointer. The copy is made at the first change, so the write below moves the table
    // to new bytes and leaves abcdef to the holder.
    EXPECT_EQ(shared.get(), t.m_pData);
    EXPECT_EQ(t.ShareData(), shared);
    t.m_nPosition = 0;
    t.PutByte('X');
    EXPECT_NE(shared.get(), t.m_pData);
    EXPECT_EQ(std::memcmp(shared.get(), "abcdef", 6), 0);
    EXPECT_EQ(std::memcmp(t.m_pData, "Xbcdef", 6), 0);
    std::shared_ptr<uint8_t const> const again = t.ShareData();
    t.Alloc(6);
    // Even a resize to the same length separates the table from the shared bytes. Code may write
    // through m_pData after Alloc, without a call that could still make the copy.
    EXPECT_NE(again.get(), t.m_pData);
    EXPECT_EQ(std::memcmp(t.m_pData, "Xbcdef", 6), 0);
    for (int i = 6; i < 8; ++i)
        EXPECT_EQ(t.m_pData[i], 0);
    std::shared_ptr<uint8_t const> last = t.ShareData();
    {
        // The inner table is destroyed while last still holds its bytes, so they have to belong to
        // the shared pointer and not to the table alone.
        TTF::CTable u;
        u.Alloc(3);
        std::memcpy(u.m_pData, "xyz", 3);
        last = u.ShareData();
    }
    EXPECT_EQ(std::memcmp(last.get(), "xyz", 3), 0);
    t.Clear();
    EXPECT_EQ(t.m_pData, nullptr);
    EXPECT_EQ(std::memcmp(again.get(), "Xbcdef", 6), 0);
}

TEST(TtfDirectory, AddRemoveAndReplace)
{
    TTF::CTTF font;
    TTF::CTable a, b, c, d;
    font.AddTable(T("aaaa"), &a);
    font.AddTable(T("bbbb"), &b);
    font.AddTable(T("cccc"), &c);
    // Removing an entry closes the gap and keeps the order of the rest. A tag that isn't listed
    // leaves the directory as it was.
    font.RemoveTable(T("bbbb"));
    ASSERT_EQ(font.m_nEntries, 2);
    EXPECT_EQ(font.m_directory[0].tag, T("aaaa"));
    EXPECT_EQ(font.m_directory[1].tag, T("cccc"));
    font.RemoveTable(T("zzzz"));
    EXPECT_EQ(font.m_nEntries, 2);
    d.Alloc(8);
    // Adding a tag that is already listed replaces the table in its entry and takes over the new
    // table's length.
    font.AddTable(T("aaaa"), &d);
    EXPECT_EQ(font.GetTable(T("aaaa")), &d);
    EXPECT_EQ(font.m_directory[0].length, 8u);
    EXPECT_EQ(font.GetTable(T("bbbb")), nullptr);
    // A full directory refuses a new tag.
    for (int i = 0; font.m_nEntries < TTF::CTTF::kDirectorySize; ++i)
        EXPECT_TRUE(font.AddTable(TTF::MakeTag('x', 'x', 'x', static_cast<char>('A' + i)), &a));
    EXPECT_FALSE(font.AddTable(T("full"), &a));
    font.m_nEntries = 0; // the tables are on the stack
}

// m_szGlyph is in strcmp order from 0 to 257, with Euro behind the ordered part at 258. The other
// two arrays hold indexes into it: m_iGlyph is indexed by the Macintosh glyph order, where 3 is
// space and 257 dcroat, and m_iMacOSEncoding by character code, with a control code such as 0x10
// leading to .notdef.
TEST(TtfDirectory, GlyphNameTables)
{
    EXPECT_STREQ(TTF::CTTF::m_szGlyph[0], ".notdef");
    EXPECT_STREQ(TTF::CTTF::m_szGlyph[258], "Euro");
    EXPECT_STREQ(TTF::CTTF::m_szGlyph[TTF::CTTF::m_iGlyph[3]], "space");
    EXPECT_STREQ(TTF::CTTF::m_szGlyph[TTF::CTTF::m_iGlyph[257]], "dcroat");
    EXPECT_STREQ(TTF::CTTF::m_szGlyph[TTF::CTTF::m_iMacOSEncoding[0x41]], "A");
    EXPECT_STREQ(TTF::CTTF::m_szGlyph[TTF::CTTF::m_iMacOSEncoding[0xDB]], "Euro");
    EXPECT_STREQ(TTF::CTTF::m_szGlyph[TTF::CTTF::m_iMacOSEncoding[0x10]], ".notdef");
    for (int i = 1; i < 258; ++i)
        EXPECT_LT(std::strcmp(TTF::CTTF::m_szGlyph[i - 1], TTF::CTTF::m_szGlyph[i]), 0);
}

// ---------------------------------------------------------------------------------------
// Typed tables

TEST(TtfTables, MaxpVersionRepair)
{
    struct Case {
        uint32_t version;
        uint32_t size;
        uint32_t expected;
    } const cases[] = {{0x00020000, 32, 0x00010000}, {0x00000000, 6, 0x00005000}};
    // An unknown version is replaced by one that suits the table's size: 32 bytes hold the full
    // set of limits and become 1.0, 6 bytes hold just the glyph count and become 0.5, written
    // 0x00005000. maxPoints is 0 in the short form, which has no such field.
    for (auto const& c : cases) {
        CLogCapture log({"rudadu"});
        TTF::CTTF font;
        Bytes b = Maxp(7, 33);
        b.resize(c.size);
        b[0] = static_cast<unsigned char>(c.version >> 24);
        b[1] = static_cast<unsigned char>(c.version >> 16);
        font.m_maxp.Alloc(c.size);
        std::memcpy(font.m_maxp.m_pData, b.data(), c.size);
        EXPECT_TRUE(font.m_maxp.OnLoad(&font));
        EXPECT_EQ(font.m_maxp.version, c.expected);
        EXPECT_EQ(font.m_maxp.numGlyphs, 7);
        EXPECT_EQ(font.m_maxp.maxPoints, c.size == 32 ? 33 : 0);
        EXPECT_TRUE(font.m_bModified);
        EXPECT_EQ(log.Count("Invalid maxp version"), 1);
    }
}

// Puts a table into the state it has after reading: first the raw bytes, then the fields decoded
// from them. OnLoad takes the font because some tables depend on others, as hmtx does on the
// counts in maxp and hhea, so those have to be set before the call. The check for empty input
// keeps a null source away from memcpy.
void LoadInto(TTF::CTable& t, TTF::CTTF* pFont, Bytes const& b)
{
    t.Alloc(static_cast<uint32_t>(b.size()));
    if (!b.empty())
        std::memcpy(t.m_pData, b.data(), b.size());
    t.OnLoad(pFont);
}

TEST(TtfTables, OS2BySize)
{
    TTF::CTTF font;
    // A 68-byte table ends before the typographic metrics, which therefore read as 0.
    LoadInto(font.m_os2, &font, OS2(0, 68));
    EXPECT_EQ(font.m_os2.usLastCharIndex, 0x7A);
    EXPECT_EQ(font.m_os2.sTypoAscender, 0);
    // The raw bytes are dropped so that OnStore builds the table from its fields. The size then
    // follows from the version: what was read from 68 bytes comes out with the 78 of version 0.
    font.m_os2.Alloc(0);
    font.m_os2.OnStore(&font);
    EXPECT_EQ(font.m_os2.m_nLength, 78u);
    // Version 5 keeps its optical size range.
    Bytes v5 = OS2(5, 100);
    // The last four bytes hold two 16-bit numbers, 80 and 160. They must return unchanged with the
    // other 96 bytes when the table is stored from its fields.
    v5[96] = 0;
    v5[97] = 80;
    v5[98] = 0;
    v5[99] = 160;
    LoadInto(font.m_os2, &font, v5);
    EXPECT_EQ(font.m_os2.usLowerOpticalPointSize, 80);
    font.m_os2.Alloc(0);
    font.m_os2.OnStore(&font);
    ASSERT_EQ(font.m_os2.m_nLength, 100u);
    EXPECT_EQ(Bytes(font.m_os2.m_pData, font.m_os2.m_pData + 100), v5);
    for (auto [version, size] : {std::pair{1, 86u}, {2, 96u}, {4, 96u}}) {
        font.m_os2.version = static_cast<uint16_t>(version);
        font.m_os2.Alloc(0);
        font.m_os2.OnStore(&font);
        EXPECT_EQ(font.m_os2.m_nLength, size);
    }
}

TEST(TtfTables, HmtxCompletion)
{
    TTF::CTTF font;
    font.m_maxp.numGlyphs = 5;
    // One full pair serves five glyphs: its advance of 600 counts for all of them, and the four
    // numbers behind it are bearings alone, 21 to 24. Glyph 3 therefore gets 20 + 3 = 23.
    font.m_hhea.numberOfHMetrics = 1;
    Bytes b;
    P16(b, 600);
    P16(b, 10);
    for (int i = 1; i < 5; ++i)
        P16(b, static_cast<uint32_t>(20 + i));
    LoadInto(font.m_hmtx, &font, b);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(font.m_hmtx.hMetrics[i].advanceWidth, 600);
    EXPECT_EQ(font.m_hmtx.hMetrics[3].leftSideBearing, 23);
    // Data that ends early repeats the last pair.
    LoadInto(font.m_hmtx, &font, Bytes(b.begin(), b.begin() + 6));
    // Six bytes hold the pair and a single bearing, 21 for glyph 1, which glyphs 2 to 4 take over.
    EXPECT_EQ(font.m_hmtx.hMetrics[4].leftSideBearing, 21);
    font.m_hmtx.Alloc(0);
    font.m_hmtx.OnStore(&font);
    // Four bytes for the pair and two for each of the other four glyphs make 12.
    EXPECT_EQ(font.m_hmtx.m_nLength, 12u);
}

// Turns the version 3 header into version 2 through its second byte, then appends the glyph count,
// an index per glyph and the names, each with its length in front. Indexes below 258 stand for the
// standard Macintosh names; 258 is the first appended name, 259 the second.
Bytes Post2(std::vector<uint16_t> const& indexes, std::vector<std::string> const& names)
{
    Bytes b = Post3();
    b[1] = 2;
    P16(b, static_cast<uint32_t>(indexes.size()));
    for (auto i : indexes)
        P16(b, i);
    for (auto const& n : names) {
        b.push_back(static_cast<unsigned char>(n.size()));
        b.insert(b.end(), n.begin(), n.end());
    }
    return b;
}

TEST(TtfTables, PostNames)
{
    TTF::CTTF font;
    font.m_maxp.numGlyphs = 6;
    // 2.5: offset -2 for glyph 5 gives index 3, "space".
    Bytes b = Post3();
    // The changed bytes make the version 0x00025000. Its signed bytes are added to the glyph's own
    // number, so a 0 gives a glyph the standard name at its own index.
    b[1] = 2;
    b[2] = 0x50;
    P16(b, 6);
    for (int i = 0; i < 6; ++i)
        b.push_back(i == 5 ? 0xFE : 0);
    LoadInto(font.m_post, &font, b);
    EXPECT_EQ(font.m_post.glyphNameIndex[5], 3);
    EXPECT_STREQ(font.m_post.GetName(&font, 5), "space");
    // 2.0 whose strings run out early.
    LoadInto(font.m_post, &font, Post2({0, 258, 259, 260}, {"alpha"}));
    // Index 258 finds alpha, while 259 and 260 have no string and leave their glyphs without a
    // name. Glyph 9 lies beyond the four listed and also gives null, so callers must be ready for
    // null.
    EXPECT_STREQ(font.m_post.GetName(&font, 1), "alpha");
    EXPECT_EQ(font.m_post.GetName(&font, 2), nullptr);
    EXPECT_EQ(font.m_post.GetName(&font, 9), nullptr);
    // A null name before a later one is written as an empty string: indexes stay.
    LoadInto(font.m_post, &font, Post2({0, 258, 259, 260}, {"alpha", "", "gamma"}));
    EXPECT_STREQ(font.m_post.GetName(&font, 3), "gamma");
    // The table is rebuilt from its fields. If the empty second name were left out, gamma would
    // move to index 259, and index 260 of glyph 3 would find nothing.
    font.m_post.Alloc(0);
    font.m_post.OnStore(&font);
    font.m_post.OnLoad(&font);
    EXPECT_STREQ(font.m_post.GetName(&font, 3), "gamma");
    EXPECT_EQ(font.m_post.GetName(&font, 2), nullptr);
}

TEST(TtfTables, PostSetName)
{
    TTF::CTTF font;
    font.m_maxp.numGlyphs = 5;
    LoadInto(font.m_post, &font, Post3());
    // In version 1 the names follow from the glyph number, so giving glyph 3 its standard name
    // space changes nothing. Another name needs an explicit list, which makes the table version 2.
    // The other glyphs keep their names, as exclam on glyph 4 shows.
    font.m_post.version = 0x00010000;
    font.m_post.SetName(&font, 3, "space");
    EXPECT_EQ(font.m_post.version, 0x00010000u);
    font.m_post.SetName(&font, 3, "blank");
    EXPECT_EQ(font.m_post.version, 0x00020000u);
    EXPECT_STREQ(font.m_post.GetName(&font, 3), "blank");
    EXPECT_STREQ(font.m_post.GetName(&font, 4), "exclam");
    // Glyph 8 lies beyond the five listed, so the list grows to nine entries and the new ones in
    // between are filled with .notdef.
    font.m_post.SetName(&font, 8, "A");
    EXPECT_EQ(font.m_post.numGlyphs, 9);
    EXPECT_STREQ(font.m_post.GetName(&font, 7), ".notdef");
    EXPECT_STREQ(font.m_post.GetName(&font, 8), "A");
    font.m_post.SetName(&font, 1, "blank");
    // A name already in the list is reused: both glyphs point at one string.
    EXPECT_EQ(font.m_post.glyphNameIndex[1], font.m_post.glyphNameIndex[3]);
}

TEST(TtfTables, NameRecords)
{
    CLogCapture log({"rudadu"});
    TTF::CTTF font;
    Bytes b = Name({{3, 1, 0x409, 1, "Fam"}, {7, 1, 0, 2, "Odd"}, {3, 1, 0x409, 4, "Full"}});
    // The third record's offset points at the end of the table.
    size_t const nRecord3 = 6 + 24;
    uint32_t const nLength = static_cast<uint32_t>(b.size()) - G16(b, 4);
    // Records have 12 bytes behind a 6-byte header, so the third starts at 30 and its string
    // offset at 40. The offset counts from the string storage, not from the start of the table, so
    // the table's size in this field leads past the end.
    b[nRecord3 + 10] = static_cast<unsigned char>((b.size() - 0) >> 8);
    b[nRecord3 + 11] = static_cast<unsigned char>(b.size());
    (void)nLength;
    LoadInto(font.m_name, &font, b);
    ASSERT_EQ(font.m_name.count, 2);
    EXPECT_EQ(log.Count("Name record offset points outside of name table."), 1);
    EXPECT_EQ(font.m_name.m_pRecords[1].platformID, 2); // normalised
    EXPECT_EQ(Text(font.m_name.GetName(1, 3)), "Fam");
    // AddName grows the record array.
    for (int i = 0; i < 20; ++i)
        font.m_name.AddName(TTF::MakePlatformEncoding(3, 1), static_cast<TTF::NameId>(100 + i), vorlex_test::U8("x").c_str());
    font.m_name.AddName(TTF::MakePlatformEncoding(1, 0), 5, vorlex_test::U(u"\u00e9t\u00e9").c_str());
    // Two loaded records, twenty Windows names and one Macintosh name make 23. The Macintosh name
    // was added last and stands at index 22.
    ASSERT_EQ(font.m_name.count, 23);
    TTF::CNameRecord const& mac = font.m_name.m_pRecords[22];
    // Text for platform 1 is stored with one byte per character, so the three letters take 3
    // bytes, not 6.
    EXPECT_EQ(mac.length, 3);
    EXPECT_EQ(mac.text[0], 0x8E); // é in Mac OS Roman
    // AddName has no argument for the language; a Windows name gets 1033, which is 0x409.
    EXPECT_EQ(font.m_name.m_pRecords[21].languageID, 1033);
    // Storing and loading again must keep the number and the order of the records, so the
    // Macintosh name is still the last one.
    font.m_name.Alloc(0);
    font.m_name.OnStore(&font);
    font.m_name.OnLoad(&font);
    EXPECT_EQ(font.m_name.count, 23);
    EXPECT_EQ(font.m_name.m_pRecords[22].text[0], 0x8E);
}

TEST(TtfTables, GetFontNames)
{
    struct Case {
        std::string style;
        std::string fontName;
    } const cases[] = {{"Bold", "Fam,Bold"}, {"Regular", "Fam"}};
    // The font name joins family and style with a comma, but the style Regular is left out. The
    // full name, name ID 4, is collected apart in names and doesn't enter the font name.
    for (auto const& c : cases) {
        TTF::CTTF font;
        LoadInto(font.m_name, &font, Name({{3, 1, 0x409, 1, "Fam"}, {3, 1, 0x409, 2, c.style}, {3, 1, 0x409, 4, "Fam X"}}));
        RUV::CBasicString<unsigned short> family, subfamily, fontName;
        RUV::CStringArray<unsigned short*> names;
        EXPECT_TRUE(font.m_name.GetFontNames(family, subfamily, fontName, names));
        EXPECT_EQ(Text(fontName.data()), c.fontName);
        EXPECT_EQ(Text(family.data()), "Fam");
        ASSERT_EQ(names.size(), 1);
        EXPECT_EQ(Text(names[0]), "Fam X");
    }
}

// ---------------------------------------------------------------------------------------
// cmap and glyf

TEST(TtfCMap, Format4LoadAndStore)
{
    CLogCapture log({"rudadu"});
    TTF::CTTF font;
    // One segment that does not end at 0xFFFF gains the closing segment.
    Bytes b;
    // The header and one record take 12 bytes, so the subtable starts there, and its twelve 16-bit
    // fields give the length 24. The segment runs from 0x41 to 0x5A with the delta -0x40 modulo
    // 65536, so 0x41 maps to 1 and 0x5A to 0x1A, which is 26.
    P16(b, 0);
    P16(b, 1);
    P16(b, 3);
    P16(b, 1);
    P32(b, 12);
    P16(b, 4);
    P16(b, 24);
    P16(b, 0);
    P16(b, 2);
    P16(b, 2);
    P16(b, 0);
    P16(b, 0);
    P16(b, 0x5A);
    P16(b, 0);
    P16(b, 0x41);
    P16(b, static_cast<uint16_t>(-0x40));
    P16(b, 0);
    LoadInto(font.m_cmap, &font, b);
    ASSERT_EQ(font.m_cmap.numTables, 1);
    TTF::CEncodingRecord& r = font.m_cmap.m_pTables[0];
    EXPECT_EQ(r.segCountX2, 4);
    EXPECT_EQ(r.Lookup(0x41), 1);
    EXPECT_EQ(r.Lookup(0x5A), 26);
    EXPECT_EQ(r.Lookup(0x5B), 0);
    // 11 segments: searchRange 16, entrySelector 3, rangeShift 6.
    r.AllocSegments(11);
    // The largest power of two within 11 is 8: twice 8 is the range 16, 8 is 2 to the third, and
    // the doubled segment count 22 less 16 leaves 6.
    for (int i = 0; i < 11; ++i) {
        r.startCode[i] = static_cast<uint16_t>(0x20 + 2 * i);
        r.endCode[i] = static_cast<uint16_t>(i == 10 ? 0xFFFF : 0x20 + 2 * i);
        r.idDelta[i] = 1;
    }
    r.segCountX2 = 22;
    font.m_cmap.Alloc(0);
    font.m_cmap.OnStore(&font);
    EXPECT_EQ(r.searchRange, 16);
    EXPECT_EQ(r.entrySelector, 3);
    EXPECT_EQ(r.rangeShift, 6);
    // A second record whose offset is the table length - 2 is dropped.
    Bytes two = b;
    two[3] = 2;
    Bytes rec;
    P16(rec, 3);
    P16(rec, 10);
    P32(rec, static_cast<uint32_t>(b.size() + 8 - 2));
    two.insert(two.begin() + 12, rec.begin(), rec.end());
    // The inserted record's 8 bytes push the first subtable from 12 to 20, so the first record's
    // offset has to move with it. The table is now 44 bytes long and the second record's offset is
    // 42, which leaves 2 bytes there.
    two[11] = 20;
    LoadInto(font.m_cmap, &font, two);
    EXPECT_EQ(font.m_cmap.numTables, 1);
    EXPECT_EQ(log.Count("Encoding offset points outside of cmap table."), 1);
}

TEST(TtfCMap, GetGlyphWithGlyphArray)
{
    TTF::CEncodingRecord r;
    r.format = 4;
    r.AllocSegments(2);
    r.segCountX2 = 4;
    r.startCode[0] = 0x30;
    r.endCode[0] = 0x32;
    r.idDelta[0] = 5;
    // The offset counts bytes from this slot of idRangeOffset. Its own 2 bytes and the 2 of the
    // second segment's slot lie before the glyph array, hence 4.
    r.idRangeOffset[0] = 4; // the glyph array's first entry
    r.startCode[1] = r.endCode[1] = 0xFFFF;
    r.idDelta[1] = 1;
    r.count = 3;
    r.AllocGlyphs(3);
    r.glyphs[0] = 7;
    r.glyphs[1] = 0;
    r.glyphs[2] = 9;
    // idDelta is added to what the array holds: 7 + 5 = 12 and 9 + 5 = 14. An array entry of 0
    // means no glyph and stays 0. The closing segment has no array, so its code and delta, 0xFFFF
    // + 1, wrap to 0.
    EXPECT_EQ(r.GetGlyph(0, 0x30), 12);
    EXPECT_EQ(r.GetGlyph(0, 0x31), 0);
    EXPECT_EQ(r.GetGlyph(0, 0x32), 14);
    EXPECT_EQ(r.GetGlyph(0, 0x40), 0); // beyond the array
    EXPECT_EQ(r.GetGlyph(1, 0xFFFF), 0);
}

TEST(TtfCMap, Format0OverflowAndOtherFormatsCarried)
{
    CLogCapture log({"rudadu"});
    TTF::CTTF font;
    // (1,0) format 0 and (3,10) format 12 mapping U+1F600 to glyph 3.
    Bytes f12;
    P16(f12, 12);
    P16(f12, 0);
    P32(f12, 28);
    P32(f12, 0);
    P32(f12, 1);
    P32(f12, 0x1F600);
    P32(f12, 0x1F600);
    P32(f12, 3);
    Bytes b;
    // Two records behind a 4-byte header put the first subtable at 20. Format 0 has 6 header bytes
    // and 256 glyph bytes, 262 together, so the format 12 subtable begins at 282.
    P16(b, 0);
    P16(b, 2);
    P16(b, 1);
    P16(b, 0);
    P32(b, 20);
    P16(b, 3);
    P16(b, 10);
    P32(b, 20 + 262);
    P16(b, 0);
    P16(b, 262);
    P16(b, 0);
    for (int i = 0; i < 256; ++i)
        b.push_back(static_cast<unsigned char>(i == 0x41 ? 5 : 0));
    b.insert(b.end(), f12.begin(), f12.end());
    LoadInto(font.m_cmap, &font, b);
    ASSERT_EQ(font.m_cmap.numTables, 2);
    EXPECT_EQ(font.m_cmap.m_pTables[1].format, 12);
    // Format 0 stores a glyph number in one byte. 300 doesn't fit, so it is logged with its code,
    // 0x42 or 66, and the low byte is written: 300 - 256 = 44.
    font.m_cmap.m_pTables[0].glyphs[0x42] = 300;
    font.m_cmap.Alloc(0);
    font.m_cmap.OnStore(&font);
    EXPECT_EQ(log.Count("Byte overflow in format 0 cmap (CID 66, GID 300)."), 1);
    Bytes out(font.m_cmap.m_pData, font.m_cmap.m_pData + font.m_cmap.m_nLength);
    EXPECT_EQ(out[20 + 6 + 0x42], 44);
    // The format 12 subtable keeps its bytes.
    ASSERT_EQ(out.size(), 20u + 262 + 28);
    EXPECT_EQ(Bytes(out.begin() + 282, out.end()), f12);
    // A format 4 subtable above 65535 bytes is never written truncated.
    TTF::CEncodingRecord& r = font.m_cmap.m_pTables[0];
    r.Clear();
    r.format = 4;
    r.AllocSegments(1);
    r.segCountX2 = 2;
    r.startCode[0] = r.endCode[0] = 0xFFFF;
    // 40000 glyph entries take 80000 bytes, more than the 16-bit length of format 4 can state. The
    // subtable is left out together with its record, so reading back finds the format 12 subtable
    // alone.
    r.count = 40000;
    r.AllocGlyphs(40000);
    font.m_cmap.Alloc(0);
    font.m_cmap.OnStore(&font);
    EXPECT_EQ(log.Count("does not fit its length field"), 1);
    font.m_cmap.OnLoad(&font);
    ASSERT_EQ(font.m_cmap.numTables, 1);
    EXPECT_EQ(font.m_cmap.m_pTables[0].format, 12);
}

TEST(TtfGlyf, CompositeFlags)
{
    TTF::CTTF font;
    TTF::CGlyf& g = font.m_glyf;
    // The scale is a 2.14 fixed-point number: 0x4000 is 1 and 0x2000 is one half, so one round
    // needs no transformation and the other does.
    for (int16_t xx : {int16_t(0x4000), int16_t(0x2000)}) {
        g.Alloc(0);
        g.FreeGlyph();
        g.numberOfContours = -1;
        g.components = static_cast<TTF::CComponent*>(std::malloc(sizeof(TTF::CComponent)));
        g.components[0] = {0, 3, xx, 0, 0, 0x4000, 10, -20};
        g.m_nComponents = 1;
        g.m_nPosition = 0;
        EXPECT_TRUE(g.OnStore(&font));
        uint16_t const f = static_cast<uint16_t>(g.m_pData[10] << 8 | g.m_pData[11]);
        // The mask covers the flags for a single scale, 0x0008, and for a full matrix, 0x0080. At
        // scale 1 neither is set and no transformation is stored; for one half the matrix form is
        // written.
        EXPECT_EQ(f & 0x0088, xx == 0x4000 ? 0 : 0x0080);
        // The 10-byte header, 4 bytes for flags and glyph index and 4 for two 16-bit offsets make
        // 18, padded to 20. The matrix adds 8, which makes 26, padded to 28.
        EXPECT_EQ(g.m_nLength, xx == 0x4000 ? 20u : 28u);
        font.m_maxp.maxContours = 10;
        // OnStore and OnLoad of glyf work on the one glyph at m_nPosition, so the position has to
        // be set back before the glyph just written is read again.
        g.m_nPosition = 0;
        ASSERT_TRUE(g.OnLoad(&font));
        ASSERT_EQ(g.m_nComponents, 1);
        EXPECT_EQ(g.components[0].xx, xx);
        EXPECT_EQ(g.components[0].dy, -20);
    }
}

TEST(TtfGlyf, SimpleGlyphRoundTripAndLongFlagRuns)
{
    TTF::CTTF font;
    font.m_maxp.maxContours = 4;
    TTF::CGlyf& g = font.m_glyf;
    // 300 points with equal flags: the run is split at 256.
    std::vector<std::pair<int, int>> points;
    points.emplace_back(0, 0);
    // Each point lies one unit to the right of the one before, so 299 flags in a row are equal.
    // The repeat count is a single byte, so one run covers at most the flag itself and 255
    // repeats.
    for (int i = 1; i < 300; ++i)
        points.emplace_back(i, 0);
    Bytes b = SimpleGlyph(points);
    LoadInto(g, &font, Bytes());
    g.Alloc(static_cast<uint32_t>(b.size()));
    std::memcpy(g.m_pData, b.data(), b.size());
    g.m_nPosition = 0;
    ASSERT_TRUE(g.OnLoad(&font));
    ASSERT_EQ(g.GetPointCount(), 300);
    TTF::CGlyf copy;
    copy.Copy(g);
    // Copy takes the outline over and leaves the source empty, so g has no contours after it.
    EXPECT_EQ(g.numberOfContours, 0);
    copy.m_nPosition = 0;
    EXPECT_TRUE(copy.OnStore(&font));
    // The first point at (0, 0) has both "same" bits and no coordinate bytes.
    EXPECT_EQ(copy.m_pData[12], 0);
    EXPECT_EQ(copy.m_pData[13], 0);
    // With one contour the instruction length fills bytes 12 and 13, and the first flag stands at
    // 14. 0x31 is the on-curve bit with the two same bits, 0x10 and 0x20.
    EXPECT_EQ(copy.m_pData[14] & 0x31, 0x31);
    copy.m_nPosition = 0;
    ASSERT_TRUE(copy.OnLoad(&font));
    ASSERT_EQ(copy.GetPointCount(), 300);
    for (int i = 0; i < 300; ++i)
        ASSERT_EQ(copy.x[i], i);
    // A glyph written past the data grows the table to its padded end.
    TTF::CGlyf h;
    h.Copy(copy);
    // Writing starts at 40 although this table has no data yet. OnStore allocates what it needs up
    // to a multiple of 4, which lets glyphs be written one behind another.
    h.m_nPosition = 40;
    EXPECT_TRUE(h.OnStore(&font));
    EXPECT_EQ(h.m_nLength % 4, 0u);
    EXPECT_GT(h.m_nLength, 40u);
}

TEST(TtfGlyf, BadGlyphs)
{
    struct Case {
        char const* name;
        Bytes bytes;
        char const* message;
    };
    Bytes repeat = Box(100);
    // A glyph with one contour has 10 header bytes, 2 for the end point and 2 for the instruction
    // length, so its flags start at 14. 0x09 is on-curve plus repeat; with the count 9 it would
    // cover ten points where the glyph has four.
    repeat[14] = 0x09; // first flag repeats 9 times: past the 4 points
    repeat[15] = 9;
    Bytes ends = SimpleGlyph({{0, 0}, {1, 1}});
    // The contour count becomes 2 and the inserted end points are 1 and 0. End points must rise
    // from contour to contour, so the second one is refused.
    ends[0] = 0;
    ends[1] = 2;
    ends.insert(ends.begin() + 10, {0, 1, 0, 0}); // endPts 1, 0
    Bytes negative = Box(100);
    // 0xFFFE is -2. A composite glyph has the count -1, and -2 has no meaning.
    negative[0] = 0xFF;
    negative[1] = 0xFE;
    Case const cases[] = {{"repeat", repeat, "Invalid repeat count"},
                          {"ends", ends, "Invalid end points."},
                          {"negative", negative, "Invalid numberOfContours."}};
    for (auto const& c : cases) {
        CLogCapture log({"rudadu"});
        TTF::CTTF font;
        font.m_maxp.maxContours = 4;
        LoadInto(font.m_glyf, &font, Bytes());
        font.m_glyf.Alloc(static_cast<uint32_t>(c.bytes.size()));
        std::memcpy(font.m_glyf.m_pData, c.bytes.data(), c.bytes.size());
        font.m_glyf.m_nPosition = 0;
        EXPECT_FALSE(font.m_glyf.OnLoad(&font)) << c.name;
        // A refused glyph is left without contours, so the caller doesn't find a half-read outline
        // in the object.
        EXPECT_EQ(font.m_glyf.numberOfContours, 0) << c.name;
        EXPECT_TRUE(log.Contains(c.message)) << c.name;
    }
}

TEST(TtfLoca, OffsetsBothFormats)
{
    TTF::CTTF font;
    Bytes s;
    for (uint32_t v : {0u, 10u, 20u})
        P16(s, v);
    LoadInto(font.m_loca, &font, s);
    // In the short format an entry is half the offset, so 10 stands for 20. A glyph's length is
    // the distance to the next entry: 40 - 20 = 20 for glyph 1.
    EXPECT_EQ(font.m_loca.GetOffset(&font, 1), 20u);
    EXPECT_EQ(font.m_loca.GetLength(&font, 1), 20u);
    EXPECT_EQ(font.m_loca.GetOffset(&font, 9), 40u); // past the end: the last entry
    font.m_head.indexToLocFormat = 1;
    // Entries of the long format have 4 bytes, so position 4 is the entry of glyph 1. The offset
    // goes in undivided; an odd one such as 0x12345 couldn't be halved.
    font.m_loca.Alloc(8);
    font.m_loca.m_nPosition = 4;
    font.m_loca.PutOffset(&font, 0x12345);
    EXPECT_EQ(font.m_loca.GetOffset(&font, 1), 0x12345u);
}

// ---------------------------------------------------------------------------------------
// Checks and repairs

TEST(TtfCheck, MetricCounts)
{
    {
        Tables t = BaseFont(6);
        // hhea claims nine full metrics for six glyphs. The count is lowered to six and the raw
        // hhea is emptied. The writer prefers raw bytes, so the old count would otherwise return
        // in the written file.
        Table(t, T("hhea")) = Hhea(9);
        TTF::CTTF font;
        EXPECT_TRUE(ReadBytes(font, Assemble(t)));
        EXPECT_EQ(font.m_hhea.numberOfHMetrics, 6);
        EXPECT_TRUE(font.m_bModified);
        EXPECT_EQ(font.m_hhea.m_nLength, 0u);
    }
    // Six glyphs with three full metrics need 4 * 3 + 2 * 3 = 18 bytes. Eight bytes more are cut
    // off. 14 bytes lack two bearings, and the raw table is emptied so that it gets rebuilt. 10
    // bytes don't even hold the three full metrics, and reading fails.
    struct Case {
        uint32_t length;
        bool ok;
        char const* message;
        uint32_t after;
    } const cases[] = {{4 * 3 + 2 * 3 + 8, true, nullptr, 18}, {4 * 3 + 2, true, "hmtx table too short.", 0},
                       {10, false, "hmtx table missing.", 10}};
    for (auto const& c : cases) {
        CLogCapture log({"rudadu"});
        Tables t = BaseFont(6);
        Table(t, T("hhea")) = Hhea(3);
        Bytes h = Hmtx(6, 3);
        h.resize(c.length, 0);
        Table(t, T("hmtx")) = h;
        TTF::CTTF font;
        EXPECT_EQ(ReadBytes(font, Assemble(t)), c.ok);
        EXPECT_EQ(font.m_hmtx.m_nLength, c.after);
        if (c.message) {
            EXPECT_TRUE(log.Contains(c.message));
        }
    }
}

TEST(TtfCheck, CMapOrderAndBadSegments)
{
    CLogCapture log({"rudadu"});
    Tables t = BaseFont(6);
    // Platform 3 comes before platform 1 here. Reading sorts the records, which changes the table,
    // so its raw bytes are emptied and the font is marked as modified.
    Table(t, T("cmap")) = CMap4({{3, 1}, {1, 0}}, 0x41, 5);
    TTF::CTTF font;
    ASSERT_TRUE(ReadBytes(font, Assemble(t)));
    ASSERT_EQ(font.m_cmap.numTables, 2);
    EXPECT_EQ(font.m_cmap.m_pTables[0].platformID, 1);
    EXPECT_EQ(font.m_cmap.m_pTables[1].platformID, 3);
    EXPECT_TRUE(font.m_bModified);
    EXPECT_EQ(font.m_cmap.m_nLength, 0u);
    // A subtable whose first segment ends before it starts is dropped.
    Bytes c = CMap4({{1, 0}, {3, 1}}, 0x41, 5);
    // Two records put the first subtable at 20. With two segments it has 16 + 2 * 8 = 32 bytes, so
    // the second starts at 52. endCode[0] stands 14 bytes into a subtable; 0x0010 there is below
    // the start code 0x41.
    size_t const nSecond = 20 + 32;
    c[nSecond + 14] = 0x00; // endCode[0] = 0x0010
    c[nSecond + 15] = 0x10;
    Table(t, T("cmap")) = c;
    ASSERT_TRUE(ReadBytes(font, Assemble(t)));
    EXPECT_EQ(font.m_cmap.numTables, 1);
    EXPECT_EQ(log.Count("invalid startCount and endCount in format 4 cmap."), 1);
}

TEST(TtfCheck, DescendingLocaIsRebuilt)
{
    CLogCapture log({"rudadu"});
    Tables t = BaseFont(8, true);
    // Swap glyphs 6 and 7 in glyf, with loca pointing at their new places.
    std::vector<Bytes> glyphs;
    // The right edge of a box identifies its glyph: 100 for glyph 0, 170 for glyph 7. The last
    // loop reads it back to see that each glyph kept its own outline when the tables were rebuilt.
    for (int i = 0; i < 8; ++i)
        glyphs.push_back(Box(100 + 10 * i));
    Bytes glyf, loca;
    std::vector<uint32_t> offsets(9);
    // Glyph 7 is placed before glyph 6, so offset 7 is below offset 6, and the length of glyph 6,
    // taken as the difference of the two, would be negative.
    for (int i : {0, 1, 2, 3, 4, 5, 7, 6}) {
        offsets[size_t(i)] = static_cast<uint32_t>(glyf.size());
        glyf.insert(glyf.end(), glyphs[size_t(i)].begin(), glyphs[size_t(i)].end());
    }
    offsets[8] = static_cast<uint32_t>(glyf.size());
    for (uint32_t o : offsets)
        P32(loca, o);
    Table(t, T("glyf")) = glyf;
    Table(t, T("loca")) = loca;
    TTF::CTTF font;
    ASSERT_TRUE(ReadBytes(font, Assemble(t)));
    EXPECT_EQ(log.Count("loca table not in ascending order."), 1);
    for (uint32_t i = 0; i < 8; ++i) {
        ASSERT_LE(font.m_loca.GetOffset(&font, i), font.m_loca.GetOffset(&font, i + 1));
        font.m_glyf.m_nPosition = font.m_loca.GetOffset(&font, i);
        ASSERT_TRUE(font.m_glyf.OnLoad(&font));
        EXPECT_EQ(font.m_glyf.xMax, 100 + 10 * int(i));
    }
}

TEST(TtfCheck, ShortLocaSwitchesToLongWhenGlyfGrows)
{
    // Glyph 0 runs to 0x1FFF0: a rebuilt glyf above 0x1FFFF needs the long format.
    Tables t = BaseFont(3);
    Bytes glyf = Box(100);
    Bytes pad(0x1FFF0 - glyf.size(), 0);
    glyf.insert(glyf.end(), pad.begin(), pad.end());
    Bytes g1 = Box(110), g2 = Box(120);
    uint32_t const o1 = static_cast<uint32_t>(glyf.size());
    glyf.insert(glyf.end(), g1.begin(), g1.end());
    uint32_t const o2 = static_cast<uint32_t>(glyf.size());
    glyf.insert(glyf.end(), g2.begin(), g2.end());
    Bytes loca;
    for (uint32_t o : {0u, o1, o2, static_cast<uint32_t>(glyf.size())})
        P32(loca, o);
    Table(t, T("head")) = Head(120, 700, 1);
    Table(t, T("glyf")) = glyf;
    Table(t, T("loca")) = loca;
    // Glyph 0's bytes run up to glyph 1: loca is consistent, nothing is rebuilt.
    TTF::CTTF font;
    ASSERT_TRUE(ReadBytes(font, Assemble(t)));
    // The length is unchanged: glyf keeps its bytes although glyph 0 is mostly padding.
    EXPECT_EQ(font.m_glyf.m_nLength, glyf.size());
    // Short format: 3800 glyphs of 34 bytes at 2-byte steps fit below 0x1FFFE, but the
    // rebuilt glyf pads each to 36 bytes and passes 0x1FFFF. A glyph without contours
    // that has data makes loca inconsistent and so rebuilds it.
    int const n = 3801;
    // 3801 glyphs of 34 bytes take 129234 bytes, below 0x1FFFE, which is 131070. In the rebuilt
    // glyf 3800 of them take 36 bytes each, 136800 together, more than short offsets can reach.
    Tables s = BaseFont(n);
    Bytes sg, sl;
    for (int i = 0; i < n; ++i) {
        P16(sl, static_cast<uint32_t>(sg.size() / 2));
        Bytes b = Box(100);
        if (i == 1)
            b[0] = b[1] = 0;
        sg.insert(sg.end(), b.begin(), b.end());
    }
    P16(sl, static_cast<uint32_t>(sg.size() / 2));
    ASSERT_LE(sg.size(), 0x1FFFEu);
    Table(s, T("glyf")) = sg;
    Table(s, T("loca")) = sl;
    Table(s, T("head")) = Head(100, 700, 0);
    TTF::CTTF big;
    ASSERT_TRUE(ReadBytes(big, Assemble(s)));
    EXPECT_EQ(big.m_head.indexToLocFormat, 1);
    EXPECT_EQ(big.m_loca.m_nLength, 4u * (n + 1));
    // Glyph 1 has no contours and takes no space in the rebuilt glyf, so glyph 3 follows two
    // glyphs of 36 bytes and starts at 72.
    EXPECT_EQ(big.m_loca.GetOffset(&big, 3), 36u * 2);
    EXPECT_EQ(big.m_glyf.m_nLength, 36u * (n - 1));
    Bytes out = WriteBytes(big);
    TTF::CTTF again;
    ASSERT_TRUE(ReadBytes(again, out));
    EXPECT_EQ(again.m_head.indexToLocFormat, 1);
}

TEST(TtfCheck, GlyphLimitsAndBox)
{
    CLogCapture log({"rudadu"});
    Tables t = BaseFont(4);
    // The boxes have four points, but maxp allows three. The first glyph raises the limit to 4, so
    // the later ones pass and a single line is logged.
    Table(t, T("maxp")) = Maxp(4, 3);
    Table(t, T("head")) = Head(static_cast<int16_t>(40000 - 65536), 700, 0);
    TTF::CTTF font;
    ASSERT_TRUE(ReadBytes(font, Assemble(t)));
    EXPECT_EQ(log.Count("Number of points > maxPoints."), 1);
    EXPECT_EQ(font.m_maxp.maxPoints, 4);
    EXPECT_EQ(font.m_maxp.m_nLength, 0u);
    // 40000 reads as a negative xMax: smaller than the glyphs' 130.
    EXPECT_EQ(font.m_head.xMax, 130);
    // Too few contours in maxp: the limit is raised, no glyph is lost.
    Table(t, T("maxp")) = Maxp(4, 64, 0);
    ASSERT_TRUE(ReadBytes(font, Assemble(t)));
    EXPECT_EQ(log.Count("Number of contours > maxContours."), 1);
    EXPECT_EQ(log.Count("Unable to load glyph"), 0);
    EXPECT_EQ(font.m_maxp.maxContours, 1);
    Table(t, T("maxp")) = Maxp(4, 3);
    // Without repair the outlines are not looked at.
    TTF::CTTF plain;
    // The last argument switches the repairs off, so maxPoints keeps the file's value of 3.
    ASSERT_TRUE(ReadBytes(plain, Assemble(t), nullptr, false));
    EXPECT_EQ(plain.m_maxp.maxPoints, 3);
}

TEST(TtfCheck, CompositeRecursionAndDepth)
{
    struct Case {
        char const* name;
        int nChain;
        bool self;
        char const* message;
    } const cases[] = {{"self", 0, true, "Infinite recursion of composite glyphs."},
                       {"chain", 3000, false, "Composite glyphs nested deeper"}};
    // In the first case glyph 2 has itself as a component. In the second, glyphs 2 to 3001 each
    // use the next one and the last uses glyph 1: there is no circle, but the nesting is 3000
    // levels deep and a depth limit stops it. Either case makes the whole read fail.
    for (auto const& c : cases) {
        CLogCapture log({"rudadu"});
        int const n = c.self ? 4 : c.nChain + 2;
        Tables t = BaseFont(4);
        std::vector<Bytes> glyphs{Box(100), Box(110)};
        if (c.self) {
            glyphs.push_back(CompositeGlyph({{2, 0, 0}}));
            glyphs.push_back(CompositeGlyph({{1, 5, 0}}));
        } else {
            for (int i = 2; i < n; ++i)
                glyphs.push_back(CompositeGlyph({{i + 1 < n ? i + 1 : 1, 1, 0}}));
        }
        SetGlyphs(t, glyphs, true);
        Table(t, T("head")) = Head(110, 700, 1);
        // maxp, hhea and hmtx follow the new number of glyphs, so that their own checks don't
        // interfere with what is tested here.
        Table(t, T("maxp")) = Maxp(static_cast<uint16_t>(n));
        Table(t, T("hhea")) = Hhea(static_cast<uint16_t>(n));
        Table(t, T("hmtx")) = Hmtx(n, n);
        TTF::CTTF font;
        EXPECT_FALSE(ReadBytes(font, Assemble(t))) << c.name;
        EXPECT_TRUE(log.Contains(c.message)) << c.name;
        EXPECT_TRUE(log.Contains("Invalid composite glyph")) << c.name;
    }
    // A valid composite raises the component limits.
    CLogCapture log({"rudadu"});
    Tables t = BaseFont(4);
    // Five components that all use glyph 1 at different offsets are valid. The limit in maxp is
    // lower and is raised to 5, in the same way as the limits for points and contours.
    SetGlyphs(t, {Box(100), Box(110), CompositeGlyph({{1, 0, 0}, {1, 50, 0}, {1, 90, 0}, {1, 9, 9}, {1, 8, 8}}), Box(130)},
              false);
    TTF::CTTF font;
    ASSERT_TRUE(ReadBytes(font, Assemble(t)));
    EXPECT_EQ(font.m_maxp.maxComponentElements, 5);
    EXPECT_TRUE(log.Contains("Number of components > maxComponentElements."));
}

// ---------------------------------------------------------------------------------------
// Reader

TEST(TtfRead, DirectoryRules)
{
    CLogCapture log({"rudadu"});
    Tables t = BaseFont(4);
    // COLR isn't taken over, so it is gone from the written file too. The empty hdmx keeps a
    // directory entry whose table pointer is null, and code that walks m_directory has to allow
    // for such entries.
    t.emplace_back(T("COLR"), Bytes(8, 1));
    t.emplace_back(T("hdmx"), Bytes());
    Bytes file = Assemble(t);
    // A record whose length reaches the file size is dropped.
    t.emplace_back(T("kern"), Bytes(4, 0));
    Bytes withKern = Assemble(t);
    // A directory record has 16 bytes behind the 12-byte header. kern was added last, so its
    // record is the last one, with the table length in bytes 12 to 15.
    size_t const nKern = 12 + 16 * (t.size() - 1);
    withKern[nKern + 12] = static_cast<unsigned char>(withKern.size() >> 24);
    withKern[nKern + 13] = static_cast<unsigned char>(withKern.size() >> 16);
    withKern[nKern + 14] = static_cast<unsigned char>(withKern.size() >> 8);
    withKern[nKern + 15] = static_cast<unsigned char>(withKern.size());
    TTF::CTTF font;
    ASSERT_TRUE(ReadBytes(font, withKern));
    EXPECT_EQ(font.GetTable(T("COLR")), nullptr);
    EXPECT_EQ(font.GetTable(T("kern")), nullptr);
    bool bHdmx = false;
    for (int i = 0; i < font.m_nEntries; ++i)
        if (font.m_directory[i].tag == T("hdmx")) {
            bHdmx = true;
            EXPECT_EQ(font.m_directory[i].table, nullptr);
        }
    EXPECT_TRUE(bHdmx);
    // The adjustment is cleared on reading, in the field and in the raw bytes, because the
    // checksum of head is defined with 0 in this place.
    EXPECT_EQ(font.m_head.checkSumAdjustment, 0u);
    EXPECT_EQ(font.m_head.m_pData[8] | font.m_head.m_pData[11], 0);
    EXPECT_EQ(log.Count("Offset table contains invalid entries."), 0);
    EXPECT_EQ(log.Count("Reading TrueType font \"Test Sans\"..."), 1);
    Bytes out = WriteBytes(font);
    for (auto const& r : Directory(out))
        EXPECT_NE(r.tag, T("COLR"));
    // Wrong search fields are reported, reading goes on.
    Bytes bad = file;
    // Byte 7 is the low byte of searchRange. The field follows from the number of tables, so a
    // wrong value costs a log line and not the font.
    bad[7] = 0x70;
    EXPECT_TRUE(ReadBytes(font, bad));
    EXPECT_EQ(log.Count("Offset table contains invalid entries."), 1);
    // Reading again forgets the first font's tables.
    Tables small = BaseFont(3);
    Drop(small, T("OS/2"));
    ASSERT_TRUE(ReadBytes(font, Assemble(small)));
    EXPECT_EQ(font.GetTable(T("OS/2")), nullptr);
    EXPECT_EQ(font.m_os2.m_nLength, 0u);
    EXPECT_FALSE(ReadBytes(font, Bytes{'w', 'O', 'F', 'F', 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(TtfRead, UnreadableTableAndZeroLengthGlyf)
{
    CLogCapture log({"rudadu"});
    Tables t = BaseFont(3);
    t.emplace_back(T("gasp"), Bytes(8, 1));
    Bytes file = Assemble(t);
    size_t const nGasp = 12 + 16 * (t.size() - 1);
    // The offset field starts at byte 8 of the record. The small length gets the record through
    // the directory's size check, and the failure comes later, when the data is read. The font
    // stays usable without the table and is marked as modified.
    file[nGasp + 8] = 0x7F; // offset far away, length small
    TTF::CTTF font;
    ASSERT_TRUE(ReadBytes(font, file));
    EXPECT_TRUE(log.Contains("TTF: Unable to read data of table 0x67617370"));
    EXPECT_TRUE(font.m_bModified);
    // A font whose glyf has length 0 still gets the glyf member in its directory.
    Tables z = BaseFont(1);
    SetGlyphs(z, {Bytes()}, false);
    TTF::CTTF empty;
    // The result isn't checked, because this case is about the directory entry alone.
    ReadBytes(empty, Assemble(z));
    EXPECT_EQ(empty.GetTable(T("glyf")), &empty.m_glyf);
}

TEST(TtfRead, TooManyRecordsRefused)
{
    CLogCapture log({"rudadu"});
    Tables t = BaseFont(3);
    // These records push the count over 50, and reading stops before an entry is made. Ten fewer
    // bring the file within the limit, and the remaining 35 kern records share one entry.
    for (int i = 0; i < 45; ++i)
        t.emplace_back(T("kern"), Bytes(4, 0));
    TTF::CTTF font;
    EXPECT_FALSE(ReadBytes(font, Assemble(t)));
    EXPECT_TRUE(log.Contains("More than 50 tables"));
    EXPECT_EQ(font.m_nEntries, 0);
    // Up to 50 records read; a repeated tag is kept once.
    t.resize(t.size() - 10);
    EXPECT_TRUE(ReadBytes(font, Assemble(t)));
    int nKern = 0;
    for (int i = 0; i < font.m_nEntries; ++i)
        nKern += font.m_directory[i].tag == T("kern");
    EXPECT_EQ(nKern, 1);
}

// Joins complete fonts into one collection. The header takes 12 bytes and a 4-byte offset per
// font, by the real number of fonts, while nCount can put a different count into the header to
// test how the reader checks it.
Bytes Collection(std::vector<Bytes> const& fonts, int64_t nCount = -1)
{
    Bytes out;
    P32(out, 0x74746366);
    P32(out, 0x00010000);
    P32(out, nCount >= 0 ? static_cast<uint32_t>(nCount) : static_cast<uint32_t>(fonts.size()));
    uint32_t nOffset = 12 + 4 * static_cast<uint32_t>(fonts.size());
    std::vector<uint32_t> offsets;
    for (auto const& f : fonts) {
        offsets.push_back(nOffset);
        nOffset += static_cast<uint32_t>(f.size());
    }
    for (uint32_t o : offsets)
        P32(out, o);
    for (size_t k = 0; k < fonts.size(); ++k) {
        Bytes f = fonts[k];
        // Table offsets are from the start of the collection.
        uint32_t const n = G16(f, 4);
        for (uint32_t i = 0; i < n; ++i) {
            // The offset field is at byte 8 of a record. Each font was assembled as a file of its
            // own, so its place in the collection is added to the value.
            size_t const p = 12 + 16 * i + 8;
            uint32_t const v = G32(f, p) + offsets[k];
            f[p] = static_cast<unsigned char>(v >> 24);
            f[p + 1] = static_cast<unsigned char>(v >> 16);
            f[p + 2] = static_cast<unsigned char>(v >> 8);
            f[p + 3] = static_cast<unsigned char>(v);
        }
        out.insert(out.end(), f.begin(), f.end());
    }
    return out;
}

TEST(TtfRead, CollectionMembersByName)
{
    Tables a = BaseFont(3);
    Tables b = BaseFont(5);
    Table(b, T("name")) = Name({{3, 1, 0x409, 1, "Other Serif"}, {3, 1, 0x409, 2, "Regular"}});
    Bytes const ttc = Collection({Assemble(a), Assemble(b)});
    struct Case {
        char16_t const* name;
        int glyphs;
        bool message;
    } const cases[] = {{nullptr, 3, false}, {u"OtherSerif", 5, false}, {u"Other Serif", 5, false},
                       {u"TestSans-Bold", 3, false}, {u"Missing", 3, true}};
    // The glyph count tells which member was read, 3 or 5. Without a name it is the first one, and
    // Other Serif is found with or without its space. An unknown name falls back to the first font
    // with a log line, so reading still succeeds.
    for (auto const& c : cases) {
        CLogCapture log({"rudadu"});
        TTF::CTTF font;
        vorlex_test::U16 name = c.name ? vorlex_test::U(c.name) : vorlex_test::U16();
        ASSERT_TRUE(ReadBytes(font, ttc, c.name ? name.c_str() : nullptr));
        EXPECT_EQ(font.m_maxp.numGlyphs, c.glyphs);
        EXPECT_EQ(log.Contains("Font \"Missing\" not found in collection."), c.message);
    }
    // A font count that the file cannot hold is refused.
    TTF::CTTF font;
    // 0x40000000 offsets of 4 bytes would take 2^32 bytes. In 32-bit arithmetic that product is 0,
    // so a check done in 32 bits would let the count through.
    EXPECT_FALSE(ReadBytes(font, Collection({Assemble(a)}, 0x40000000)));
    EXPECT_FALSE(ReadBytes(font, Collection({Assemble(a)}, 0)));
}

// ---------------------------------------------------------------------------------------
// Writer

TEST(TtfWrite, SearchFieldsPaddingAndChecksum)
{
    struct Case {
        int tables;
        uint16_t searchRange, entrySelector, rangeShift;
    } const cases[] = {{11, 128, 3, 48}, {16, 256, 4, 0}, {1, 16, 0, 0}};
    for (auto const& c : cases) {
        TTF::CTTF font;
        std::vector<TTF::CTable> tables(static_cast<size_t>(c.tables));
        for (int i = 0; i < c.tables; ++i) {
            // The lengths rise from 5, so different amounts of padding occur. The tags are added
            // in falling order, which leaves the sorting to the writer.
            tables[size_t(i)].Alloc(static_cast<uint32_t>(5 + i));
            std::memset(tables[size_t(i)].m_pData, 0xA0 + i, 5 + size_t(i));
            font.AddTable(TTF::MakeTag('t', 'b', static_cast<char>('z' - i), ' '), &tables[size_t(i)]);
        }
        font.AddTable(kHead, &font.m_head);
        font.m_head.magicNumber = 0x5F0F3CF5;
        Bytes out = WriteBytes(font);
        EXPECT_EQ(G16(out, 4), uint32_t(c.tables + 1));
        TTF::CTTF check;
        // The adjustment in head is chosen so that the 32-bit words of the whole file, header,
        // directory and padding included, sum to this constant.
        EXPECT_EQ(FileSum(out), 0xB1B0AFBAu);
        auto const dir = Directory(out);
        for (size_t i = 1; i < dir.size(); ++i)
            EXPECT_LT(dir[i - 1].tag, dir[i].tag);
        EXPECT_EQ(dir[0].offset % 4, 0u);
        // head sorts before the tb tags and comes first. The next table starts at its length
        // rounded up to a multiple of 4, with no further gap.
        EXPECT_EQ(dir[1].offset - dir[0].offset, (dir[0].length + 3) & ~3u);
        // A 5-byte table is followed by 3 zeros that its checksum covers.
        for (auto const& r : dir)
            if (r.length == 5) {
                EXPECT_EQ(out[r.offset + 5] | out[r.offset + 6] | out[r.offset + 7], 0);
                // Five bytes of 0xA0 and three zeros form the words 0xA0A0A0A0 and 0xA0000000.
                EXPECT_EQ(r.checkSum, 0xA0A0A0A0u + 0xA0000000u);
            }
        (void)c.searchRange;
        // tables was declared after font and is destroyed before it, so the directory is cleared
        // first and font's destructor finds no pointers into the vector.
        for (auto& e : font.m_directory)
            e.table = nullptr;
        font.m_nEntries = 0;
    }
    TTF::CTTF font;
    std::vector<TTF::CTable> tables(11);
    for (int i = 0; i < 10; ++i) {
        tables[size_t(i)].Alloc(4);
        font.AddTable(TTF::MakeTag('t', 'a', static_cast<char>('a' + i), ' '), &tables[size_t(i)]);
    }
    font.AddTable(kHead, &font.m_head);
    Bytes out = WriteBytes(font);
    // Ten tables and head make 11 entries of 16 bytes. The largest power of two within 11 is 8: 8
    // * 16 = 128, 8 is 2 to the third, and 11 * 16 - 128 = 48.
    EXPECT_EQ(G16(out, 6), 128u);
    EXPECT_EQ(G16(out, 8), 3u);
    EXPECT_EQ(G16(out, 10), 48u);
    font.m_nEntries = 0;
}

TEST(TtfWrite, RawDataWinsUntilEmptied)
{
    Tables t = BaseFont(4);
    TTF::CTTF font;
    ASSERT_TRUE(ReadBytes(font, Assemble(t)));
    // A changed field isn't written while its table still has raw bytes, so hhea comes back with
    // 800. After Alloc(0) below the fields are encoded and 999 gets through. Code that edits such
    // a table has to empty it in the same way.
    font.m_hhea.ascender = 999;
    font.m_head.unitsPerEm = 2048; // head is always re-encoded
    Bytes out = WriteBytes(font);
    TTF::CTTF again;
    ASSERT_TRUE(ReadBytes(again, out));
    EXPECT_EQ(again.m_hhea.ascender, 800);
    EXPECT_EQ(again.m_head.unitsPerEm, 2048);
    font.m_hhea.Alloc(0);
    out = WriteBytes(font);
    ASSERT_TRUE(ReadBytes(again, out));
    EXPECT_EQ(again.m_hhea.ascender, 999);
    EXPECT_EQ(FileSum(out), 0xB1B0AFBAu);
    // Upper-case tags sort first; a vhea without long metrics is written empty.
    font.AddTable(T("vhea"), &font.m_vhea);
    font.m_vhea.numOfLongVerMetrics = 0;
    out = WriteBytes(font);
    auto const dir = Directory(out);
    EXPECT_EQ(dir[0].tag, T("OS/2"));
    EXPECT_EQ(dir[1].tag, T("cmap"));
    bool bVhea = false;
    for (auto const& r : dir)
        if (r.tag == T("vhea")) {
            bVhea = true;
            EXPECT_EQ(r.length, 0u);
        }
    EXPECT_TRUE(bVhea);
}

// A sink that takes nothing.
class CRefusingStream : public RUV::CObject, public RUV::IBasicStream<unsigned char> {
public:
    using CObject::IsValid;

protected:
    bool OnIsValid() const override { return true; }
    int64_t OnGetLength() const override { return 0; }
    bool OnIsSeekable() const override { return true; }
    bool OnReset() override { return true; }
    bool OnSkip(uint64_t) override { return false; }
    int64_t OnTell() const override { return 0; }
    bool OnSeek(int64_t) override { return true; }
    uint64_t OnGetPreferredBufferSize() const override { return 8192; }
    uint64_t OnRead(unsigned char*, uint64_t) override { return 0; }
    // The stream reports 0 bytes taken and throws nothing, so the return value is the one sign of
    // failure.
    uint64_t OnWrite(unsigned char const*, uint64_t) override { return 0; }
    bool OnIsFile() const override { return false; }
    char const* OnGetFileName() const override { return nullptr; }
};

TEST(TtfWrite, FailingStreamReportsFailure)
{
    Tables t = BaseFont(4);
    TTF::CTTF font;
    ASSERT_TRUE(ReadBytes(font, Assemble(t)));
    RUV::CObjectPtr<CRefusingStream> pSink(new CRefusingStream());
    RUV::CObjectPtr<RUV::CBufferedOutputStream> pOutput(new RUV::CBufferedOutputStream(pSink.get(), true));
    // The output goes through a buffer, so a refusal can come to light as late as the flush. Write
    // has to include that in its result. A null stream counts as a failure as well.
    EXPECT_FALSE(font.Write(pOutput.get()));
    EXPECT_FALSE(font.Write(nullptr));
}

// ---------------------------------------------------------------------------------------
// OpenType

TEST(Otf, CFFOutlines)
{
    OTF::COTF otf;
    otf.m_cff.Alloc(4);
    std::memcpy(otf.m_cff.m_pData, "\x01\x00\x04\x01", 4);
    otf.AddTable(T("CFF "), &otf.m_cff);
    // COTF writes the signature 0x4F54544F, the letters OTTO. The writer doesn't insist on a head
    // table, so a file with one table is possible.
    Bytes out = WriteBytes(otf);
    EXPECT_EQ(G32(out, 0), 0x4F54544Fu);
    EXPECT_EQ(G16(out, 4), 1u);
    // Read back: 'CFF ' lands in the member, VORG in a generic table.
    Tables t = BaseFont(3);
    Drop(t, T("glyf"));
    Drop(t, T("loca"));
    t.emplace_back(T("CFF "), Bytes{1, 0, 4, 1});
    t.emplace_back(T("VORG"), Bytes{0, 1, 0, 0, 3, 0x20, 0, 0});
    Bytes file = Assemble(t, 0x4F54544F);
    OTF::COTF read;
    ASSERT_TRUE(ReadBytes(read, file));
    EXPECT_EQ(read.GetTable(T("CFF ")), &read.m_cff);
    EXPECT_NE(read.GetTable(T("VORG")), nullptr);
    // The entry for VORG isn't the member m_vorg but a table of its own, so the bytes have to be
    // fetched through GetTable.
    EXPECT_NE(read.GetTable(T("VORG")), &read.m_vorg);
    // Into a plain model the CFF data is a generic table, written as TrueType.
    TTF::CTTF plain;
    // The plain model accepts the same file although it has no glyf. The signature it writes,
    // 0x00010000, goes by the model class and not by the kind of outlines.
    ASSERT_TRUE(ReadBytes(plain, file));
    EXPECT_NE(plain.GetTable(T("CFF ")), nullptr);
    EXPECT_EQ(G32(WriteBytes(plain), 0), 0x00010000u);
    // Without 'CFF ' (CFF2 outlines are not kept) the font is refused.
    CLogCapture log({"rudadu"});
    Drop(t, T("CFF "));
    t.emplace_back(T("CFF2"), Bytes{2, 0, 5, 0});
    OTF::COTF cff2;
    EXPECT_FALSE(ReadBytes(cff2, Assemble(t, 0x4F54544F)));
    EXPECT_TRUE(log.Contains("OpenType font without CFF outlines."));
}

// ---------------------------------------------------------------------------------------
// Windows update

TEST(TtfWindows, CMapFromNothing)
{
    struct Case {
        bool privateUse;
        uint16_t first;
    } const cases[] = {{true, 0xE000}, {false, 0xF000}};
    for (auto const& c : cases) {
        Tables t = BaseFont(300 > 0 ? 3 : 3);
        Drop(t, T("cmap"));
        Drop(t, T("OS/2"));
        t.emplace_back(T("GSUB"), Bytes(8, 0));
        t.emplace_back(T("DSIG"), Bytes(8, 0));
        TTF::CTTF font;
        ASSERT_TRUE(ReadBytes(font, Assemble(t)));
        // The file has three glyphs. The count is raised in the model afterwards, so the new cmap
        // has to cover 300 codes. They start at 0xE000 or 0xF000, depending on the first argument,
        // and code first + n leads to glyph n.
        font.m_maxp.numGlyphs = 300;
        EXPECT_TRUE(font.UpdateForWindows(c.privateUse, false));
        ASSERT_EQ(font.m_cmap.numTables, 1);
        TTF::CEncodingRecord const& r = font.m_cmap.m_pTables[0];
        EXPECT_EQ(r.platformID, 3);
        EXPECT_EQ(r.encodingID, 0);
        EXPECT_EQ(r.Lookup(c.first), 0);
        EXPECT_EQ(r.Lookup(c.first + 299u), 299);
        EXPECT_EQ(r.Lookup(c.first + 300u), 0);
        EXPECT_EQ(font.GetTable(T("GSUB")), nullptr);
        // A digital signature wouldn't match the changed font any more; the update removes it
        // together with GSUB.
        EXPECT_EQ(font.GetTable(T("DSIG")), nullptr);
        // The made OS/2.
        EXPECT_EQ(std::string(reinterpret_cast<char const*>(font.m_os2.achVendID), 4), "vrlx");
        EXPECT_EQ(font.m_os2.usWeightClass, 400);
        EXPECT_EQ(font.m_os2.yStrikeoutPosition, 224);
        EXPECT_EQ(font.m_post.version, 0x00030000u);
        // The count goes back to the three glyphs that the outlines and metrics really have, and
        // the raw maxp is emptied so that this number is written.
        font.m_maxp.numGlyphs = 3;
        font.m_maxp.Alloc(0);
        Bytes out = WriteBytes(font);
        EXPECT_EQ(FileSum(out), 0xB1B0AFBAu);
    }
}

TEST(TtfWindows, SymbolAndMacSubtables)
{
    // A symbol font whose (3,0) maps 0xF041 to glyph 1.
    Tables t = BaseFont(4);
    Table(t, T("cmap")) = CMap4({{3, 0}}, 0xF041, 3);
    TTF::CTTF font;
    ASSERT_TRUE(ReadBytes(font, Assemble(t)));
    // With true as the second argument the subtable gets plain codes beside the shifted ones: 0x41
    // and 0xF041 both lead to glyph 1.
    font.UpdateForWindows(false, true);
    ASSERT_EQ(font.m_cmap.numTables, 1);
    EXPECT_EQ(font.m_cmap.m_pTables[0].Lookup(0x41), 1);
    EXPECT_EQ(font.m_cmap.m_pTables[0].Lookup(0xF041), 1);
    EXPECT_EQ(font.m_cmap.m_pTables[0].Lookup(0xF043), 3);
    // Bit 31 of the code page range stands for the symbol character set. The break character is
    // the space moved into the 0xF000 range.
    EXPECT_TRUE(font.m_os2.ulCodePageRange1 & 0x80000000u);
    EXPECT_EQ(font.m_os2.usBreakChar, 0xF020);
    // Only a (1,0) format 6 subtable mapping 0x41 to glyph 3, with Macintosh names.
    Bytes c;
    P16(c, 0);
    P16(c, 1);
    P16(c, 1);
    P16(c, 0);
    P32(c, 12);
    // Format 6 lists the glyphs of consecutive codes: the first code is 0x41 and the two entries
    // are the glyphs 3 and 2, 14 bytes in all.
    P16(c, 6);
    P16(c, 14);
    P16(c, 0);
    P16(c, 0x41);
    P16(c, 2);
    P16(c, 3);
    P16(c, 2);
    Table(t, T("cmap")) = c;
    Table(t, T("name")) = Name({{1, 0, 0, 1, "Caf\x8e"}, {1, 0, 0, 2, "Regular"}});
    ASSERT_TRUE(ReadBytes(font, Assemble(t)));
    font.UpdateForWindows(false, false);
    ASSERT_EQ(font.m_cmap.numTables, 1);
    TTF::CEncodingRecord const& r = font.m_cmap.m_pTables[0];
    EXPECT_EQ(r.encodingID, 1);
    EXPECT_EQ(r.Lookup(0x41), 3);
    EXPECT_EQ(r.Lookup(0x42), 2);
    EXPECT_EQ(r.startCode[0], 0x41);
    // The glyph numbers fall while the codes rise, so each of the two codes needs a delta of its
    // own. The first is 3 - 65 = -62, stored modulo 65536 as 0xFFC2.
    EXPECT_EQ(r.idDelta[0], static_cast<uint16_t>(3 - 0x41));
    // The names moved to platform 3 as UTF-16 with doubled lengths.
    ASSERT_EQ(font.m_name.count, 2);
    EXPECT_EQ(font.m_name.m_pRecords[0].platformID, 3);
    // Four Macintosh bytes become four 16-bit units, which take 8 bytes. The last letter changes
    // from 0x8E to U+00E9.
    EXPECT_EQ(font.m_name.m_pRecords[0].length, 8);
    EXPECT_EQ(font.m_name.m_pRecords[0].text[3], 0xE9);
    Bytes out = WriteBytes(font);
    TTF::CTTF again;
    ASSERT_TRUE(ReadBytes(again, out));
    EXPECT_EQ(again.m_name.m_pRecords[0].text[3], 0xE9);
    EXPECT_EQ(again.m_os2.version, 3);
}

TEST(TtfWindows, OverlappingMacNames)
{
    // Mac codes 0x41 ("A") and 0xCB ("Agrave") differ; 0xCA (nonbreakingspace) and 0x20
    // (space) do not share a value either, but 0xDB (Euro) and the currency sign do not
    // appear. Two codes of one value: 0x20 and 0xCA map U+0020 and U+00A0; use glyph
    // lists where the same value occurs twice through format 0 with a repeated code.
    Tables t = BaseFont(4);
    Bytes c;
    P16(c, 0);
    P16(c, 1);
    P16(c, 1);
    P16(c, 0);
    P32(c, 12);
    P16(c, 0);
    P16(c, 262);
    P16(c, 0);
    // Code 0x41 leads to glyph 1 and 0x42 to glyph 2; the other 254 codes have no glyph and must
    // not turn up in the new subtable.
    for (int i = 0; i < 256; ++i)
        c.push_back(i == 0x41 ? 1 : i == 0x42 ? 2 : 0);
    Table(t, T("cmap")) = c;
    TTF::CTTF font;
    ASSERT_TRUE(ReadBytes(font, Assemble(t)));
    font.UpdateForWindows(false, false);
    TTF::CEncodingRecord const& r = font.m_cmap.m_pTables[0];
    EXPECT_EQ(r.Lookup(0x41), 1);
    EXPECT_EQ(r.Lookup(0x42), 2);
    // Both codes have the same delta, 1 - 0x41 = 2 - 0x42, so one segment holds them. segCountX2
    // is twice the number of segments, 4 for two.
    EXPECT_EQ(r.segCountX2, 4); // one merged range and the closing segment
}

} // namespace

namespace {

TEST(TtfCheck, FontBoxStartsAtTheFirstOutline)
{
    // Every glyph lies right of and above the origin: head's positive xMin and yMin stay.
    Tables t = BaseFont(3);
    // The smallest x of the three outlines is 20 and the smallest y is 30. A box that began at the
    // origin and not at the first outline would give 0 for both.
    SetGlyphs(t, {SimpleGlyph({{20, 30}, {120, 30}, {120, 700}}), SimpleGlyph({{25, 40}, {130, 40}, {130, 600}}),
                  SimpleGlyph({{30, 35}, {90, 35}, {90, 500}})},
              false);
    Bytes head = Head(130, 700, 0);
    // Bytes 37 and 39 are the low bytes of xMin and yMin. With these values head agrees with the
    // outlines and needs no repair, so it keeps its raw bytes, as the length check shows.
    head[37] = 20;
    head[39] = 30;
    Table(t, T("head")) = head;
    TTF::CTTF font;
    ASSERT_TRUE(ReadBytes(font, Assemble(t)));
    EXPECT_EQ(font.m_head.xMin, 20);
    EXPECT_EQ(font.m_head.yMin, 30);
    EXPECT_NE(font.m_head.m_nLength, 0u);
    // A head box smaller than the outlines is widened to them.
    head[41] = 100;
    Table(t, T("head")) = head;
    ASSERT_TRUE(ReadBytes(font, Assemble(t)));
    // The file now says 100, but the second outline reaches 130. The edges that were right, such
    // as xMin, stay as they are.
    EXPECT_EQ(font.m_head.xMax, 130);
    EXPECT_EQ(font.m_head.xMin, 20);
}

} // namespace

namespace {

TEST(TtfWindows, UnicodeSubtableAndShortOS2)
{
    // Only a (0,3) subtable: it becomes the Windows text subtable. A 68-byte OS/2 takes
    // its vertical metrics from hhea and head; head's box grows to hhea's extent.
    Tables t = BaseFont(4);
    // The codes 0x41 to 0x43 lead to glyphs 1 to 3. The first and last character index in OS/2 are
    // expected to follow from this range.
    Table(t, T("cmap")) = CMap4({{0, 3}}, 0x41, 3);
    Table(t, T("OS/2")) = OS2(0, 68);
    Table(t, T("head")) = Head(130, 600, 0);
    Table(t, T("name")) = Name({{0, 3, 0, 1, "Uni"}, {3, 0, 0x409, 2, "Regular"}});
    TTF::CTTF font;
    // Without repair the yMax of 600 reaches the update as it stands in the file, and it is the
    // update that widens the box to the 800 and -200 of hhea.
    ASSERT_TRUE(ReadBytes(font, Assemble(t), nullptr, false));
    EXPECT_TRUE(font.UpdateForWindows(false, false));
    ASSERT_EQ(font.m_cmap.numTables, 1);
    EXPECT_EQ(font.m_cmap.m_pTables[0].platformID, 3);
    EXPECT_EQ(font.m_cmap.m_pTables[0].encodingID, 1);
    EXPECT_EQ(font.m_cmap.m_pTables[0].Lookup(0x42), 2);
    // Only (3,0) records: platform 0 records move to platform 3 with the cmap's encoding.
    for (int i = 0; i < font.m_name.count; ++i) {
        EXPECT_EQ(font.m_name.m_pRecords[i].platformID, 3);
        EXPECT_EQ(font.m_name.m_pRecords[i].encodingID, 1);
    }
    EXPECT_EQ(font.m_head.yMax, 800);
    EXPECT_EQ(font.m_head.yMin, -200);
    TTF::COS_2 const& o = font.m_os2;
    EXPECT_EQ(o.version, 3);
    EXPECT_EQ(o.sTypoAscender, 800);
    EXPECT_EQ(o.sTypoDescender, -200);
    EXPECT_EQ(o.sTypoLineGap, 90);
    EXPECT_EQ(o.usWinAscent, 800);
    // usWinDescent is a distance below the baseline and therefore positive, while sTypoDescender
    // keeps its sign.
    EXPECT_EQ(o.usWinDescent, 200);
    EXPECT_EQ(o.sxHeight, 533);
    EXPECT_EQ(o.usBreakChar, 0x20);
    EXPECT_EQ(o.usFirstCharIndex, 0x41);
    EXPECT_EQ(o.usLastCharIndex, 0x43);
    EXPECT_EQ(o.ulCodePageRange1 & 1u, 1u); // Latin letters: code page 1252
    Bytes out = WriteBytes(font);
    TTF::CTTF again;
    ASSERT_TRUE(ReadBytes(again, out));
    // The update makes OS/2 version 3, so the 68 bytes of the file grow to 96. A post without
    // names is its 32-byte header alone.
    EXPECT_EQ(again.m_os2.m_nLength, 96u);
    EXPECT_EQ(again.m_post.m_nLength, 32u);
    EXPECT_EQ(FileSum(out), 0xB1B0AFBAu);
}

// A post table listed in the directory whose data lies past the file keeps version 0
// when read; it is written as version 3.0 (no glyph names), which readers accept, and
// the rest of the program as it was.
TEST(TtfWrite, UnreadablePostWrittenAsVersion3)
{
    CLogCapture log({"rudadu"});
    Tables t = BaseFont(3);
    // Assemble lists the tables in the order of t, so the record of post starts 16 * iPost bytes
    // behind the 12-byte header, with its offset field at byte 8.
    size_t iPost = 0;
    for (size_t i = 0; i < t.size(); ++i)
        if (t[i].first == T("post"))
            iPost = i;
    Bytes file = Assemble(t);
    file[12 + 16 * iPost + 8] = 0x7F; // offset far away
    TTF::CTTF font;
    ASSERT_TRUE(ReadBytes(font, file));
    EXPECT_EQ(font.m_post.version, 0u);
    Bytes const out = WriteBytes(font);
    TTF::CTTF again;
    ASSERT_TRUE(ReadBytes(again, out));
    EXPECT_EQ(again.m_post.m_nLength, 32u);
    EXPECT_EQ(again.m_post.version, 0x00030000u);
    EXPECT_EQ(again.m_maxp.numGlyphs, 3);
    // The entry in the directory survived the failed read, so the new file has a post again and it
    // is read into the member.
    EXPECT_EQ(again.GetTable(T("post")), &again.m_post);
}

} // namespace
