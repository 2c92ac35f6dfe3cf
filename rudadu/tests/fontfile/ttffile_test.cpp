// Real fonts against the peers: every font of Liberation, DejaVu and Noto (and members of
// the Noto CJK collection chosen by name) read with repair and written; fontTools opens
// the output with its checksum checks, the OpenType Sanitizer accepts it, each table
// equals the original's (bytes, or fontTools' dump where it was re-encoded), the typed
// fields equal fontTools' reading; fonts broken by fontTools are repaired; the Windows
// update of Liberation fonts without their Windows cmap. Judged by ttf_peer.py.
#include "vorlex_test_fonts.h"
#include <rudadu/fontfile/otf.h>
#include <rudadu/fontfile/ttf.h>

#include "ttf_testutil.h"
#include "vorlex_test_env.h"
#include "vorlex_test_records.h"
#include "vorlex_test_tools.h"

#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace ttf_test;

// Tries the import with the same interpreter path that Peer uses, since another Python on the path
// might have other packages. The sanitizer is looked for only if the import worked.
bool HavePeers()
{
    int status = 0;
    vorlex_test::RunCommand("/usr/bin/python3 -c 'import fontTools' >/dev/null 2>&1", &status);
    return status == 0 && vorlex_test::HaveTool("ots-sanitize");
}

// This has to be a macro: GTEST_SKIP returns from the function it stands in, so inside a helper it
// would leave only the helper and the test would go on. The do/while makes it a single statement
// that takes a semicolon.
#define REQUIRE_PEERS()                                                                                           \
    do {                                                                                                          \
        if (!HavePeers())                                                                                         \
            GTEST_SKIP() << "needs /usr/bin/python3 with fontTools and ots-sanitize (packages python3-fonttools, " \
                            "opentype-sanitizer)";                                                                \
    } while (0)

// The fixed sample of the font folder (never whatever else is installed there).
std::vector<std::string> Fonts(std::string const& folder, std::string const& extension)
{
    return vorlex_test::FontSample(folder, extension);
}

// The string is only a carrier for raw bytes; the iterator pair copies its full length, zero bytes
// included.
Bytes Load(std::string const& path)
{
    std::string const s = vorlex_test::ReadFile(path);
    return Bytes(s.begin(), s.end());
}

void Save(std::string const& path, Bytes const& b)
{
    vorlex_test::WriteFile(path, std::string(b.begin(), b.end()));
}

// Error output is merged into the result, so a Python traceback becomes part of the text that the
// tests compare and print. The exit status is not looked at, which is why callers must check the
// text. Paths within args must already be quoted by the caller.
std::string Peer(std::string const& args)
{
    return vorlex_test::RunCommand("/usr/bin/python3 " + vorlex_test::ShellQuote(vorlex_test::SourceDir() + "/ttf_peer.py") +
                                   " " + args + " 2>&1");
}

// ---------------------------------------------------------------------------------------
// The typed fields as JSON, for the peer to compare with fontTools' reading.

class CJson {
public:
    // Sets m_bKey so that the value written next gets no comma in front. The key itself is not
    // escaped, so it must be a plain literal.
    void Key(char const* k)
    {
        Sep();
        m_s += '"';
        m_s += k;
        m_s += "\":";
        m_bKey = true;
    }
    void Num(int64_t v)
    {
        Sep();
        m_s += std::to_string(v);
    }
    // Only quotes and backslashes are escaped. Text that may hold other bytes, such as name
    // strings and the vendor ID, is passed through Hex first.
    void Str(std::string const& v)
    {
        Sep();
        m_s += '"';
        for (char c : v) {
            if (c == '"' || c == '\\')
                m_s += '\\';
            m_s += c;
        }
        m_s += '"';
    }
    void Null()
    {
        Sep();
        m_s += "null";
    }
    // Takes '{' or '[' and starts an empty container, whose first item gets no comma. The caller
    // must end it with the matching Close; nesting is not checked.
    void Open(char c)
    {
        Sep();
        m_s += c;
        m_bFirst = true;
    }
    // Writes no comma, so an empty container comes out as []. Clearing m_bFirst is enough to
    // return to the outer level without a stack, because the container just closed is itself an
    // item there.
    void Close(char c)
    {
        m_s += c;
        m_bFirst = false;
    }
    std::string const& Text() const { return m_s; }

private:
    // Runs before each key, value and opening bracket and decides whether a comma is due.
    // Open('{'), Key a, Num 1, Key b, Num 2 gives {"a":1,"b":2}: the first key finds m_bFirst set,
    // each number uses up m_bKey, and only the second key writes a comma.
    void Sep()
    {
        if (m_bKey) {
            m_bKey = false;
            return;
        }
        if (!m_bFirst)
            m_s += ',';
        m_bFirst = false;
    }
    std::string m_s;
    bool m_bFirst = true;
    bool m_bKey = false;
};

std::string Hex(Bytes const& b)
{
    static char const* const kDigits = "0123456789abcdef";
    std::string s;
    // The loop variable is unsigned, so the shift yields an index from 0 to 15 even for bytes
    // above 0x7F.
    for (unsigned char c : b) {
        s += kDigits[c >> 4];
        s += kDigits[c & 15];
    }
    return s;
}

// Builds one JSON object with an entry per table. The font is not const because the glyph part
// loads one outline after the other into the font's own m_glyf.
std::string Dump(TTF::CTTF& font, bool bGlyphs)
{
    CJson j;
    j.Open('{');
    TTF::CHead const& h = font.m_head;
    j.Key("head");
    j.Open('{');
    auto kv = [&](char const* k, int64_t v) {
        j.Key(k);
        j.Num(v);
    };
    kv("fontRevision", h.fontRevision);
    kv("magicNumber", h.magicNumber);
    kv("flags", h.flags);
    kv("unitsPerEm", h.unitsPerEm);
    // The date is held as two 32-bit halves, the high one first. The high half is widened before
    // the shift, because shifting a 32-bit value by 32 is undefined; the halves 1 and 0 give
    // 4294967296.
    kv("created", int64_t(uint64_t(h.created[0]) << 32 | h.created[1]));
    kv("modified", int64_t(uint64_t(h.modified[0]) << 32 | h.modified[1]));
    kv("xMin", h.xMin);
    kv("yMin", h.yMin);
    kv("xMax", h.xMax);
    kv("yMax", h.yMax);
    kv("macStyle", h.macStyle);
    kv("lowestRecPPEM", h.lowestRecPPEM);
    kv("fontDirectionHint", h.fontDirectionHint);
    kv("indexToLocFormat", h.indexToLocFormat);
    kv("glyphDataFormat", h.glyphDataFormat);
    j.Close('}');
    TTF::Chhea const& hh = font.m_hhea;
    j.Key("hhea");
    j.Open('{');
    kv("ascender", hh.ascender);
    kv("descender", hh.descender);
    kv("lineGap", hh.lineGap);
    kv("advanceWidthMax", hh.advanceWidthMax);
    kv("minLeftSideBearing", hh.minLeftSideBearing);
    kv("minRightSideBearing", hh.minRightSideBearing);
    kv("xMaxExtent", hh.xMaxExtent);
    kv("caretSlopeRise", hh.caretSlopeRise);
    kv("caretSlopeRun", hh.caretSlopeRun);
    kv("caretOffset", hh.caretOffset);
    kv("metricDataFormat", hh.metricDataFormat);
    kv("numberOfHMetrics", hh.numberOfHMetrics);
    j.Close('}');
    TTF::Cmaxp const& m = font.m_maxp;
    j.Key("maxp");
    j.Open('{');
    kv("version", m.version);
    kv("numGlyphs", m.numGlyphs);
    // A maxp table of version 0.5, as used with CFF outlines, ends after numGlyphs, so the limits
    // are dumped only for version 1.0.
    if (m.version == 0x00010000) {
        kv("maxPoints", m.maxPoints);
        kv("maxContours", m.maxContours);
        kv("maxCompositePoints", m.maxCompositePoints);
        kv("maxCompositeContours", m.maxCompositeContours);
        kv("maxZones", m.maxZones);
        kv("maxTwilightPoints", m.maxTwilightPoints);
        kv("maxStorage", m.maxStorage);
        kv("maxFunctionDefs", m.maxFunctionDefs);
        kv("maxInstructionDefs", m.maxInstructionDefs);
        kv("maxStackElements", m.maxStackElements);
        kv("maxSizeOfInstructions", m.maxSizeOfInstructions);
        kv("maxComponentElements", m.maxComponentElements);
        kv("maxComponentDepth", m.maxComponentDepth);
    }
    j.Close('}');
    TTF::COS_2 const& o = font.m_os2;
    j.Key("OS/2");
    // A length of zero is taken as a font without the table and is written as null, which differs
    // from a table full of zeros.
    if (o.m_nLength == 0) {
        j.Null();
    } else {
        j.Open('{');
        kv("version", o.version);
        kv("xAvgCharWidth", o.xAvgCharWidth);
        kv("usWeightClass", o.usWeightClass);
        kv("usWidthClass", o.usWidthClass);
        kv("fsType", o.fsType);
        kv("ySubscriptXSize", o.ySubscriptXSize);
        kv("ySubscriptYOffset", o.ySubscriptYOffset);
        kv("ySuperscriptYOffset", o.ySuperscriptYOffset);
        kv("yStrikeoutSize", o.yStrikeoutSize);
        kv("yStrikeoutPosition", o.yStrikeoutPosition);
        kv("sFamilyClass", o.sFamilyClass);
        j.Key("panose");
        j.Open('[');
        for (auto b : o.panose)
            j.Num(b);
        j.Close(']');
        kv("ulUnicodeRange1", o.ulUnicodeRange1);
        kv("ulUnicodeRange4", o.ulUnicodeRange4);
        j.Key("achVendID");
        // The four vendor bytes need not be printable or terminated, so exactly four are taken and
        // dumped as hex.
        j.Str(Hex(Bytes(o.achVendID, o.achVendID + 4)));
        kv("fsSelection", o.fsSelection);
        kv("usFirstCharIndex", o.usFirstCharIndex);
        kv("usLastCharIndex", o.usLastCharIndex);
        kv("sTypoAscender", o.sTypoAscender);
        kv("sTypoDescender", o.sTypoDescender);
        kv("sTypoLineGap", o.sTypoLineGap);
        kv("usWinAscent", o.usWinAscent);
        kv("usWinDescent", o.usWinDescent);
        // Later versions append fields, and each group is dumped only if the version includes it.
        // Version 3 gives the code page and height groups but not the optical sizes; otherwise the
        // dump would hold keys that the table does not have.
        if (o.version >= 1) {
            kv("ulCodePageRange1", o.ulCodePageRange1);
            kv("ulCodePageRange2", o.ulCodePageRange2);
        }
        if (o.version >= 2) {
            kv("sxHeight", o.sxHeight);
            kv("sCapHeight", o.sCapHeight);
            kv("usDefaultChar", o.usDefaultChar);
            kv("usBreakChar", o.usBreakChar);
            kv("usMaxContext", o.usMaxContext);
        }
        if (o.version >= 5) {
            kv("usLowerOpticalPointSize", o.usLowerOpticalPointSize);
            kv("usUpperOpticalPointSize", o.usUpperOpticalPointSize);
        }
        j.Close('}');
    }
    j.Key("hmtx");
    j.Open('[');
    // Covers the long metrics as pairs of advance and bearing; bearings stored without an advance
    // are not part of the dump.
    for (int32_t i = 0; i < font.m_hmtx.m_nMetrics; ++i) {
        j.Open('[');
        j.Num(font.m_hmtx.hMetrics[i].advanceWidth);
        j.Num(font.m_hmtx.hMetrics[i].leftSideBearing);
        j.Close(']');
    }
    j.Close(']');
    j.Key("post");
    j.Open('[');
    for (uint32_t i = 0; i < font.m_maxp.numGlyphs; ++i) {
        // A glyph without a name is written as null and not left out, so the position in the array
        // remains the glyph index.
        char const* sz = font.m_post.GetName(&font, static_cast<uint16_t>(i));
        if (sz)
            j.Str(sz);
        else
            j.Null();
    }
    j.Close(']');
    j.Key("name");
    j.Open('[');
    for (int i = 0; i < font.m_name.count; ++i) {
        TTF::CNameRecord const& r = font.m_name.m_pRecords[i];
        j.Open('[');
        j.Num(r.platformID);
        j.Num(r.encodingID);
        j.Num(r.languageID);
        j.Num(r.nameID);
        Bytes text;
        // The length counts bytes, while text holds one character per element on all platforms.
        // Platform 1 has one byte per character and the others two, so "Bold" with length 8 on
        // platform 3 has four characters and is dumped as 0042006f006c0064.
        uint32_t const n = r.platformID == 1 ? r.length : r.length / 2u;
        for (uint32_t k = 0; k < n; ++k) {
            if (r.platformID == 1) {
                text.push_back(static_cast<unsigned char>(r.text[k]));
            } else {
                text.push_back(static_cast<unsigned char>(r.text[k] >> 8));
                text.push_back(static_cast<unsigned char>(r.text[k]));
            }
        }
        j.Str(Hex(text));
        j.Close(']');
    }
    j.Close(']');
    j.Key("cmap");
    j.Open('[');
    for (int i = 0; i < font.m_cmap.numTables; ++i) {
        TTF::CEncodingRecord const& r = font.m_cmap.m_pTables[i];
        // Restricts the comparison to these four formats, whose codes fit the 16-bit range walked
        // below. Subtables in other formats are left out of the dump.
        if (r.format != 0 && r.format != 2 && r.format != 4 && r.format != 6)
            continue;
        j.Open('[');
        j.Num(r.platformID);
        j.Num(r.encodingID);
        j.Num(r.format);
        j.Open('[');
        // Asks for each 16-bit code through Lookup, so the mapping is compared and not its
        // encoding. Glyph 0 means unmapped and is skipped. The counter needs more than 16 bits, or
        // it would wrap before reaching 0x10000 and never end.
        for (uint32_t c = 0; c < 0x10000; ++c)
            if (uint16_t const g = r.Lookup(c)) {
                j.Open('[');
                j.Num(c);
                j.Num(g);
                j.Close(']');
            }
        j.Close(']');
        j.Close(']');
    }
    j.Close(']');
    // Fonts without a glyf table, such as those with CFF outlines, get no such key.
    if (bGlyphs && font.GetTable(T("glyf"))) {
        j.Key("glyf");
        j.Open('[');
        for (uint32_t i = 0; i < font.m_maxp.numGlyphs; ++i) {
            TTF::CGlyf& g = font.m_glyf;
            // The same object serves for all glyphs, so it is emptied first; otherwise an empty
            // glyph would show the outline before it.
            g.FreeGlyph();
            // A glyph of length zero has no data to parse and is dumped from the emptied state.
            // For the others the position must be set before OnLoad.
            if (font.m_loca.GetLength(&font, i) != 0) {
                g.m_nPosition = font.m_loca.GetOffset(&font, i);
                g.OnLoad(&font);
            }
            j.Open('[');
            j.Num(g.numberOfContours);
            int32_t const nPoints = g.GetPointCount();
            j.Open('[');
            // A composite glyph has a contour count of -1, which is raised to 0 here so that its
            // list of end points is empty.
            for (int k = 0; k < std::max<int>(g.numberOfContours, 0); ++k)
                j.Num(g.endPtsOfContours[k]);
            j.Close(']');
            // Three arrays of equal length follow: the on-curve bit, the x values and the y
            // values. The other flag bits depend on how the outline was packed and are masked off.
            for (int pass = 0; pass < 3; ++pass) {
                j.Open('[');
                for (int32_t k = 0; k < nPoints; ++k)
                    j.Num(pass == 0 ? (g.flags[k] & 1) : pass == 1 ? g.x[k] : g.y[k]);
                j.Close(']');
            }
            j.Open('[');
            for (int32_t k = 0; k < g.m_nComponents; ++k) {
                TTF::CComponent const& c = g.components[k];
                j.Open('[');
                j.Num(c.glyphIndex);
                j.Num(c.dx);
                j.Num(c.dy);
                // Of the component flags only 0x0200, which makes the composite use this
                // component's metrics, is dumped. The rest, such as the word-argument bit, may
                // change with the encoding.
                j.Num(c.flags & 0x0200);
                j.Close(']');
            }
            j.Close(']');
            j.Close(']');
        }
        // Leaves no glyph loaded, since CheckFonts goes on to write the same font object.
        font.m_glyf.FreeGlyph();
        j.Close(']');
    }
    j.Close('}');
    return j.Text();
}

// One line of the peer's list. A member of -1 stands for a font file that is no collection, and a
// dump of "-" for a font without a JSON dump.
struct CJob {
    std::string original;
    int member;
    std::string written;
    std::string dump;
};

// Reads, repairs and writes each font; then the peer judges every output.
void CheckFonts(std::vector<std::string> const& fonts, std::string const& scratch, size_t nDumps)
{
    std::vector<CJob> jobs;
    for (size_t i = 0; i < fonts.size(); ++i) {
        Bytes const data = Load(fonts[i]);
        // The tag OTTO at the start marks CFF outlines, which need the COTF class. The size is
        // tested first because G32 does not check it.
        bool const bOTTO = data.size() >= 4 && G32(data, 0) == 0x4F54544F;
        std::unique_ptr<TTF::CTTF> font(bOTTO ? new OTF::COTF : new TTF::CTTF);
        // A failed ASSERT returns from this helper and not from the test that called it, so the
        // remaining fonts and the peer run are skipped.
        ASSERT_TRUE(ReadBytes(*font, data)) << fonts[i];
        // Shipped fonts are sound: nothing was read around.
        EXPECT_FALSE(font->m_bDamaged) << fonts[i];
        // Files are named by index, because fonts from several folders share one scratch folder.
        // The extension is .ttf for CFF fonts as well.
        CJob job{fonts[i], -1, scratch + "/" + std::to_string(i) + ".ttf", "-"};
        // Only the first nDumps fonts are dumped, as a dump walks the outlines and 65536 codes for
        // each listed cmap subtable. It is taken before writing and so shows the font as it was
        // read.
        if (i < nDumps) {
            job.dump = scratch + "/" + std::to_string(i) + ".json";
            vorlex_test::WriteFile(job.dump, Dump(*font, true));
        }
        bool bOk = false;
        // The output is saved before the result is asserted, so a failed write leaves its file in
        // the scratch folder.
        Save(job.written, WriteBytes(*font, &bOk));
        ASSERT_TRUE(bOk) << fonts[i];
        jobs.push_back(job);
    }
    std::string list;
    // One font per line with tab-separated fields: original, member, written file, dump. Paths
    // must therefore hold no tabs or line breaks.
    for (auto const& j : jobs)
        list += j.original + "\t" + std::to_string(j.member) + "\t" + j.written + "\t" + j.dump + "\n";
    vorlex_test::WriteFile(scratch + "/list.txt", list);
    std::string const result = Peer("check " + vorlex_test::ShellQuote(scratch + "/list.txt"));
    std::istringstream lines(result);
    int nOk = 0;
    for (std::string line; std::getline(lines, line);) {
        // rfind with position 0 is a test for the prefix. Any other line, including a Python
        // traceback, becomes a failure of its own.
        if (line.rfind("OK ", 0) == 0)
            ++nOk;
        else
            ADD_FAILURE() << line;
    }
    // The count catches a peer that stops early without printing an error, which the loop above
    // would not notice. The output shown is cut to 2000 characters.
    EXPECT_EQ(nOk, static_cast<int>(jobs.size())) << result.substr(0, 2000);
}

TEST(TtfFonts, LiberationAndDejaVu)
{
    REQUIRE_PEERS();
    std::vector<std::string> fonts = Fonts("/usr/share/fonts/truetype/liberation2", ".ttf");
    auto const dejavu = Fonts("/usr/share/fonts/truetype/dejavu", ".ttf");
    fonts.insert(fonts.end(), dejavu.begin(), dejavu.end());
    // The test is skipped only if both folders give nothing; one of the two families is enough to
    // run it, and all fonts found are dumped.
    if (fonts.empty())
        GTEST_SKIP() << "needs fonts-liberation2 and fonts-dejavu-core";
    CheckFonts(fonts, vorlex_test::NewScratchFolder("ttf-libdejavu"), fonts.size());
}

TEST(TtfFonts, NotoCore)
{
    REQUIRE_PEERS();
    std::vector<std::string> const fonts = Fonts("/usr/share/fonts/truetype/noto", ".ttf");
    if (fonts.empty())
        GTEST_SKIP() << "needs fonts-noto-core";
    // All fonts are written and checked, but only the first six also get the field-by-field dump.
    CheckFonts(fonts, vorlex_test::NewScratchFolder("ttf-noto"), 6);
}

TEST(TtfFonts, NotoCJKMembersByName)
{
    REQUIRE_PEERS();
    std::string const ttc = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";
    if (access(ttc.c_str(), R_OK) != 0)
        GTEST_SKIP() << "needs fonts-noto-cjk";
    std::string const scratch = vorlex_test::NewScratchFolder("ttf-cjk");
    Bytes const data = Load(ttc);
    std::string list;
    // Pairs the requested name with the family the opened font must have. Two requests use the
    // family name and one the PostScript name, so both ways of naming a member are covered.
    struct Case {
        char16_t const* request;
        std::string family;
    } const cases[] = {{u"Noto Sans CJK KR", "Noto Sans CJK KR"}, {u"NotoSansCJKtc-Regular", "Noto Sans CJK TC"},
                       {u"Noto Sans Mono CJK JP", "Noto Sans Mono CJK JP"}};
    for (auto const& c : cases) {
        // A new capture for each case, so that a message logged for one request cannot count for
        // another.
        vorlex_test::CLogCapture log({"rudadu"});
        OTF::COTF font;
        ASSERT_TRUE(ReadBytes(font, data, vorlex_test::U(c.request).c_str()));
        // A successful Read alone does not prove that the name was matched. The log must not
        // report a missing member, and the family read back below must be the expected one.
        EXPECT_FALSE(log.Contains("not found in collection"));
        uint16_t const* family = font.m_name.GetName(1, 3);
        ASSERT_NE(family, nullptr);
        EXPECT_EQ(vorlex_test::A(family), c.family);
        // The last two letters of the family plus the current length of the list keep the names
        // apart: the first file is KR0.otf.
        std::string const path = scratch + "/" + c.family.substr(c.family.size() - 2) + std::to_string(list.size()) + ".otf";
        bool bOk = false;
        Bytes const out = WriteBytes(font, &bOk);
        ASSERT_TRUE(bOk);
        // The output must be a plain CFF font with the tag OTTO and no longer a collection.
        EXPECT_EQ(G32(out, 0), 0x4F54544Fu);
        Save(path, out);
        // The member index: the position of the family among the collection's fonts.
        // The member's index among the collection's fonts, for the peer.
        int nMember = -1;
        {
            // fontTools finds the index by family name, independently of the code under test. The
            // peer needs it to compare the output with the right member of the .ttc file.
            std::string const all = vorlex_test::RunCommand(
                "/usr/bin/python3 -c " +
                vorlex_test::ShellQuote("from fontTools.ttLib import TTCollection\n"
                                        "c = TTCollection('" + ttc + "', lazy=True)\n"
                                        "print([f['name'].getDebugName(1) for f in c.fonts].index('" + c.family + "'))"));
            nMember = std::atoi(all.c_str());
        }
        list += ttc + "\t" + std::to_string(nMember) + "\t" + path + "\t-\n";
    }
    vorlex_test::WriteFile(scratch + "/list.txt", list);
    std::string const result = Peer("check " + vorlex_test::ShellQuote(scratch + "/list.txt"));
    std::istringstream lines(result);
    int nOk = 0;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("OK ", 0) == 0)
            ++nOk;
        else
            ADD_FAILURE() << line;
    }
    EXPECT_EQ(nOk, 3) << result;
}

TEST(TtfFonts, RepairsOfBrokenFonts)
{
    REQUIRE_PEERS();
    std::string const src = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";
    if (access(src.c_str(), R_OK) != 0)
        GTEST_SKIP() << "needs fonts-liberation2";
    std::string const scratch = vorlex_test::NewScratchFolder("ttf-broken");
    // The peer writes one broken copy per case into the scratch folder. Its output is kept so that
    // the loop can check that the case was made and show the text if it was not.
    std::string const made = Peer("break " + vorlex_test::ShellQuote(src) + " " + vorlex_test::ShellQuote(scratch));
    // damaged: the reader read around data it could not take as it stands; tidying
    // counts, boxes and record order is no damage.
    struct Case {
        // ok is the expected result of Read, and a null message means that no particular log text
        // is required. For a case that must fail, damaged is not looked at.
        char const* name;
        bool ok;
        char const* message;
        bool damaged;
    } const cases[] = {
        {"hmetrics", true, nullptr, true},
        {"shorthmtx", true, "hmtx table too short.", true},
        {"cmaporder", true, nullptr, false},
        {"descloca", true, "loca table not in ascending order.", true},
        {"maxpoints", true, "Number of points > maxPoints.", false},
        {"bbox", true, nullptr, false},
        {"selfcomposite", false, "Infinite recursion of composite glyphs.", false},
    };
    std::string list;
    for (auto const& c : cases) {
        ASSERT_NE(made.find(c.name), std::string::npos) << made;
        std::string const path = scratch + "/" + c.name + ".ttf";
        vorlex_test::CLogCapture log({"rudadu"});
        TTF::CTTF font;
        EXPECT_EQ(ReadBytes(font, Load(path)), c.ok) << c.name;
        if (c.message) {
            EXPECT_TRUE(log.Contains(c.message)) << c.name;
        }
        // A font that was refused has nothing to write, so the checks of the output and the final
        // sum do not apply to it.
        if (!c.ok)
            continue;
        EXPECT_EQ(font.m_bDamaged, c.damaged) << c.name;
        // The repaired fonts must be marked as modified; bbox is exempt and is checked through its
        // restored value below.
        EXPECT_TRUE(font.m_bModified || std::string(c.name) == "bbox") << c.name;
        std::string const out = scratch + "/" + c.name + "-fixed.ttf";
        Save(out, WriteBytes(font));
        list += out + " ";
        // ots accepts the repaired output.
        int status = 0;
        // The sanitizer's own output goes to /dev/null; only its exit status decides, and its
        // messages are shown if it fails.
        std::string const ots = vorlex_test::RunCommand("ots-sanitize " + vorlex_test::ShellQuote(out) + " /dev/null 2>&1", &status);
        EXPECT_EQ(status, 0) << c.name << ": " << ots;
        // The corrected box must agree with the intact source font, which is read again for this
        // comparison.
        if (std::string(c.name) == "bbox") {
            TTF::CTTF original;
            ASSERT_TRUE(ReadBytes(original, Load(src)));
            EXPECT_EQ(font.m_head.xMax, original.m_head.xMax);
        }
        if (std::string(c.name) == "cmaporder") {
            // Compares neighbours with "not greater", because several encoding records may share a
            // platform.
            for (int i = 1; i < font.m_cmap.numTables; ++i)
                EXPECT_LE(font.m_cmap.m_pTables[i - 1].platformID, font.m_cmap.m_pTables[i].platformID);
        }
        if (std::string(c.name) == "hmetrics") {
            // The repaired count has to cover all glyphs with long metrics.
            EXPECT_EQ(font.m_hhea.numberOfHMetrics, font.m_maxp.numGlyphs);
        }
    }
    // Checks all repaired files in a single call. The comparison is exact, so any additional
    // warning from Python also fails it.
    EXPECT_EQ(Peer("sum " + list), "OK\n");
}

TEST(TtfFonts, WindowsUpdateOfLiberation)
{
    REQUIRE_PEERS();
    for (std::string const name : {"LiberationSans-Regular", "LiberationSerif-Bold"}) {
        std::string const src = "/usr/share/fonts/truetype/liberation2/" + name + ".ttf";
        // The skip leaves the whole test, so the second font is not tried if the first is missing.
        if (access(src.c_str(), R_OK) != 0)
            GTEST_SKIP() << "needs fonts-liberation2";
        std::string const scratch = vorlex_test::NewScratchFolder("ttf-windows");
        // The output is not checked here; if the stripped files were not made, loading them below
        // fails and shows it.
        Peer("strip " + vorlex_test::ShellQuote(src) + " " + vorlex_test::ShellQuote(scratch));
        // The kind is used three times: as the name of the stripped file, as the symbol argument
        // of UpdateForWindows and as the peer's expectation, so the three must stay in step.
        for (std::string const kind : {"text", "symbol"}) {
            TTF::CTTF font;
            ASSERT_TRUE(ReadBytes(font, Load(scratch + "/" + kind + ".ttf"))) << kind;
            EXPECT_TRUE(font.UpdateForWindows(false, kind == "symbol"));
            std::string const out = scratch + "/" + kind + "-win.ttf";
            Save(out, WriteBytes(font));
            std::string const result = Peer("windows " + vorlex_test::ShellQuote(out) + " " + kind);
            EXPECT_EQ(result, "OK\n") << name << " " << kind;
        }
    }
}

} // namespace
