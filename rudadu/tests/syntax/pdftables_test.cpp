// The built-in font tables: every count and example of the glyph list, the named
// encodings and code pages, the standard fonts, the code-page map and the CJK tables;
// cross-checked at test time against fontTools' glyph list, Python's codecs, the
// code-page map re-derived from the codecs and iconv, and poppler-data's CMap and
// collection files. The PDFDocEncoding and WinAnsiEncoding tables of the text strings
// equal these.
#include <rudadu/tables/pdftables.h>

#include <rudadu/syntax/pdfstring.h>

#include "vorlex_test_env.h"
#include "vorlex_test_records.h"
#include "vorlex_test_tools.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

using namespace PDF;

namespace {

// Turns a glyph index, as the encoding tables store it, into a std::string, so that EXPECT_EQ
// compares the text of the name and not the address of a literal. Index 0 gives the empty name of
// an unused code.
std::string Name(uint16_t nGlyph)
{
    return g_szGlyph[nGlyph];
}

// The table must hold 256 entries, one for each single-byte code. An entry of 0 is the index of
// the empty glyph name and marks the code as unused.
int Used(uint16_t const* pTable)
{
    int n = 0;
    for (int i = 0; i < 256; ++i)
        n += pTable[i] != 0;
    return n;
}

// Lets the 16-bit names of the font records be compared with, and ordered as, plain narrow
// strings.
std::string U16(unsigned short const* sz)
{
    return vorlex_test::A(sz);
}

// Runs a peer script; skips the test (through the returned flag) when it exits 77.
std::string Peer(std::string const& command, bool* pSkip)
{
    // A wait status, not an exit code: a script killed by a signal is neither a skip nor a
    // success, and the check below then fails the test.
    int status = 0;
    // The script's messages are dropped so that they do not mix with the test log; only its
    // standard output is handed on for parsing.
    std::string const out = vorlex_test::RunCommand(command + " 2>/dev/null", &status);
    *pSkip = WIFEXITED(status) && WEXITSTATUS(status) == 77;
    // Not fatal, so the output is still returned after a failure. The callers check for themselves
    // that it is not empty or hold the expected number of lines.
    EXPECT_TRUE(*pSkip || status == 0) << command;
    return out;
}

// The path is quoted because the command goes through a shell. Callers append the mode, "
// codepages" or " agl", with its leading space.
std::string PeerScript()
{
    return vorlex_test::Python() + " " + vorlex_test::ShellQuote(vorlex_test::SourceDir() + "/pdftables_peer.py");
}

// The same for the scripts under tools of the source root; options such as " --dump" are appended
// by the caller.
std::string Tool(std::string const& script)
{
    return vorlex_test::Python() + " " + vorlex_test::ShellQuote(vorlex_test::SourceRoot() + "/tools/" + script);
}

} // namespace

TEST(PdfTables, GlyphList)
{
    // Fatal, because the loop and the lookups below index the arrays by this count.
    ASSERT_EQ(g_nGlyphs, 4484);
    // The encodings rely on this place: a zero in a table is at once "unused", the empty name and
    // the Unicode value 0, so that readers need no special case for it.
    EXPECT_STREQ(g_szGlyph[0], "");
    EXPECT_STREQ(g_szGlyph[1], ".notdef");
    std::set<uint16_t> values;
    for (int i = 0; i < g_nGlyphs; ++i) {
        // Strictly ascending in strcmp order also means that no name occurs twice. Capitals sort
        // before small letters, so "Delta" and "delta" are separate entries.
        if (i > 0) {
            EXPECT_LT(std::strcmp(g_szGlyph[i - 1], g_szGlyph[i]), 0) << i;
        }
        // Compares two truth values, so it fails both for a named glyph without a character and
        // for a value given to one of the first two entries.
        EXPECT_EQ(g_iUnicode[i] == 0, i < 2) << g_szGlyph[i];
        // A lookup of each name must come back to its own index, the two first entries included.
        EXPECT_EQ(FindGlyph(g_szGlyph[i]), i);
        values.insert(g_iUnicode[i]);
    }
    // Names share values, as "Ohm" and "Omega" do with 0x2126, so 4484 names give only 3846
    // different values, 0 counted as one. The Unicode-to-glyph map has the same number of entries.
    EXPECT_EQ(values.size(), 3846u);
    struct SCase {
        char const* szName;
        int nUnicode; // -1: not in the list
    };
    // "Delta", "Omega" and "mu" have the values of the increment, ohm and micro signs, while
    // "delta" is the Greek letter. "Delt" and "Deltas" are near misses that must not match by
    // prefix, and "DELTA" must not match by ignoring case.
    SCase const cases[] = {{"Delta", 0x2206},           {"Omega", 0x2126},        {"mu", 0x00B5},
                           {"fraction", 0x2044},        {"hyphen", 0x002D},       {"space", 0x0020},
                           {"periodcentered", 0x00B7},  {"macron", 0x00AF},       {"Scedilla", 0x015E},
                           {"Tcommaaccent", 0x0162},    {"Ohm", 0x2126},          {"increment", 0x2206},
                           {"spacehackarabic", 0x0020}, {"dalethatafpatah", 0x05B2}, {"lamedholamdagesh", 0x05BC},
                           {"Asmall", 0xF761},          {"apple", 0xF8FF},        {"a1", 0x2701},
                           {"a206", 0x2770},            {"uni0041", -1},          {"g123", -1},
                           {"", 0},                     {".notdef", 0},           {"Deltas", -1},
                           {"Delt", -1},                {"delta", 0x03B4},        {"DELTA", -1}};
    for (auto const& c : cases) {
        int const i = FindGlyph(c.szName);
        // Not found and found without a character are different answers: "g123" gives index -1,
        // while "" is found at index 0 with the value 0.
        if (c.nUnicode < 0) {
            EXPECT_EQ(i, -1) << c.szName;
        } else {
            // Fatal, since the next line uses the index; a -1 would read before the array.
            ASSERT_GE(i, 0) << c.szName;
            EXPECT_EQ(g_iUnicode[i], c.nUnicode) << c.szName;
        }
    }
    EXPECT_EQ(FindGlyph(nullptr), -1);
}

TEST(PdfTables, TeXGlyphNames)
{
    // Sorted, unique and none of them a name of the glyph list, whose value it keeps.
    ASSERT_GT(g_nTeXGlyphs, 200);
    for (int i = 0; i < g_nTeXGlyphs; ++i) {
        EXPECT_EQ(FindGlyph(g_TeXGlyphs[i].m_szName), -1) << g_TeXGlyphs[i].m_szName;
        // The text of an entry is held as UTF-16 units, and a first unit of 0 would be a name that
        // stands for nothing.
        EXPECT_NE(g_TeXGlyphs[i].m_nUnits[0], 0) << g_TeXGlyphs[i].m_szName;
        if (i > 0) {
            EXPECT_LT(std::strcmp(g_TeXGlyphs[i - 1].m_szName, g_TeXGlyphs[i].m_szName), 0) << i;
        }
    }
    // The pointer is checked first because the next line reads through it.
    ASSERT_NE(FindTeXGlyph("angbracketleft"), nullptr);
    EXPECT_EQ(FindTeXGlyph("angbracketleft")->m_nUnits[0], 0x27E8);
    EXPECT_EQ(FindTeXGlyph("A"), nullptr);
    EXPECT_EQ(FindTeXGlyph(nullptr), nullptr);
    // Marks that TeX keeps invisible have no character.
    EXPECT_EQ(FindTeXGlyph("capitalcompwordmark"), nullptr);
}

// A name is read as the text it stands for: cut at the first dot, split at the underscores, and
// each component looked up in the lists or decoded from its uni or u form. Components that mean
// nothing add nothing, so "f_nosuchname_i" gives "fi".
TEST(PdfTables, GlyphNameUnicodes)
{
    // The expected text is UTF-16, so a character beyond U+FFFF takes two units: "u1F600" has a
    // length of 2.
    struct SCase {
        char const* szName;
        std::u16string expected;
    };
    // The u form needs more than two digits, so "u41" fails, and "u110000" lies just past the last
    // code point, U+10FFFF. In ".notdef" the cut at the dot leaves an empty name, and so no text.
    SCase const cases[] = {
        {"A", u"A"},
        {"angbracketleft", u"\u27E8"},
        {"Delta", u"\u2206"}, // in both lists: the glyph list's value
        {"SS", u"SS"},         // a TeX name of two letters
        {"Digamma", u"\U0001D7CB"},
        {"uni20AC", u"\u20AC"},
        {"uni20AC0041", u"\u20ACA"},
        {"uni20ac", u"\u20AC"},
        {"uniD800", u""},     // a surrogate is no character
        {"uni20AC004", u""},  // groups of four only
        {"u1F600", u"\U0001F600"},
        {"u41", u""},
        {"u110000", u""},
        {"f_f_i", u"ffi"},
        {"f_nosuchname_i", u"fi"},
        {"a.sc", u"a"},
        {"space.alt", u" "},
        {".notdef", u""},
        {".", u""},
        {"", u""},
        {"nosuchname", u""},
        {"_", u""},
    };
    for (SCase const& c : cases) {
        // Sixteen units are more than the longest text expected here, so that these cases do not
        // run into the limit, which is tested on its own below.
        uint16_t units[16] = {};
        int const n = GetGlyphNameUnicodes(c.szName, units, 16);
        EXPECT_EQ(std::u16string(reinterpret_cast<char16_t const*>(units), static_cast<size_t>(n)), c.expected)
            << c.szName;
    }
    // Room for two units: the third component does not fit, nor half a surrogate pair.
    uint16_t units[2] = {};
    // The result counts the units written, not those the name would need: three letters in a
    // buffer of two give 2.
    EXPECT_EQ(GetGlyphNameUnicodes("f_f_i", units, 2), 2);
    // "A" takes one unit and leaves one free; the pair D83D DE00 needs two and is dropped whole,
    // so the result is 1.
    EXPECT_EQ(GetGlyphNameUnicodes("A_u1F600", units, 2), 1);
    EXPECT_EQ(GetGlyphNameUnicodes(nullptr, units, 2), 0);
    // With no room nothing may be written, although the name is a known one.
    EXPECT_EQ(GetGlyphNameUnicodes("A", units, 0), 0);
    // A component longer than any glyph name names nothing.
    EXPECT_EQ(GetGlyphNameUnicodes((std::string(100, 'a') + "_B").c_str(), units, 2), 1);
}

// One value for names beyond the list: those of TeX's symbol and math fonts, those
// spelling one character, and the sizes of TeX's extensible symbols.
TEST(PdfTables, UnicodeOfNamesBeyondTheList)
{
    // The value is a single 16-bit unit, with 0 for none. So "u1F600" gives 0 here although
    // GetGlyphNameUnicodes reads it as a pair, and "uni00411" fails because five digits are not
    // one group of four.
    struct SCase {
        char const* szName;
        uint16_t nUnicode;
    } const cases[] = {{"negationslash", 0x0338}, {"arrownortheast", 0x2197}, {"similarequal", 0x2243},
                       {"prime", 0x2032},         {"angbracketleft", 0x27E8}, {"uni0041", 0x0041},
                       {"uni20AC", 0x20AC},       {"u1F600", 0},              {"u2192", 0x2192},
                       {"uni20ac", 0x20AC},            {"uniD800", 0},             {"uni00411", 0},
                       {"g123", 0},               {"minus", 0x2212},          {"Delta", 0x2206},
                       {"parenleftBig", 0x0028},  {"summationdisplay", 0x2211}, {"integraltext", 0x222B},
                       {"angbracketleftbigg", 0x27E8}, {"big", 0},            {"", 0}};
    // A size suffix is taken off to find the base name: "parenleftBig" reads as "parenleft", 0x28.
    // The suffix "big" alone leaves no base name and gives 0.
    for (auto const& c : cases)
        EXPECT_EQ(GetGlyphUnicode(c.szName), c.nUnicode) << c.szName;
    EXPECT_EQ(GetGlyphUnicode(nullptr), 0);
}

// The names of TeX's standard fonts read as their characters by the rules every reader
// of glyph names uses (text extraction, the converter's ToUnicode maps, the guesser).
TEST(PdfTables, TeXFontGlyphNamesGiveTheirCharacters)
{
    // The strings hold UTF-16 units, so both a character beyond U+FFFF and a letter with a
    // combining accent have a length of 2.
    struct SCase {
        char const* szName;
        std::u16string expected;
    } const cases[] = {
        // Sizes of extensible math symbols (Computer Modern, Latin Modern, AMS extension).
        {"integraldisplay", u"\u222B"},
        {"integraltext", u"\u222B"},
        {"summationdisplay", u"\u2211"},
        {"parenleftBig", u"("},
        {"radicalbig", u"\u221A"},
        {"bracerightBigg", u"}"},
        {"contintegraldisplay", u"\u222E"},
        {"hatwide", u"\u02C6"},
        {"tildewidest", u"\u02DC"},
        {"angbracketleftbigg", u"\u27E8"},
        {"unionsqtext", u"\u2294"},
        // Pieces of extensible symbols and other math glyphs.
        {"vextendsingle", u"\u2223"},
        {"vextenddouble", u"\u2016"},
        {"bracehtipdownleft", u"\u256D"},
        {"bracehtipupright", u"\u256F"},
        {"arrowtp", u"\u2191"},
        {"radicalbt", u"\u23B7"},
        {"mapsto", u"\u21A6"},
        {"arrowhookleft", u"\u21AA"},
        {"tie", u"\u2040"},
        // Text fonts: the Polish stroke, accents, composed letters, text symbols.
        {"suppress", u"\u0337"},
        {"Acutecomb", u"\u0301"},
        {"aogonekacute", u"\u0105\u0301"},
        {"hyphendbl.alt", u"\u2E40"},
        {"copyleft", u"\U0001F12F"},
        {"perthousandzero", u"0"},
        // PSTricks dots and the LaTeX picture fonts.
        {"Bullet", u"\u2022"},
        {"SolidTriangle", u"\u25B2"},
        {"BoldAdd", u"+"},
        // What is not a character stays none; a size of a composed glyph is none.
        {"cwmcapital", u""},
        {"big", u""},
        {"display", u""},
        {"aogonekacutebig", u""},
        {"gfoo", u""},
    };
    // Each name goes through both readers: the one that writes a text and the one that returns a
    // single value.
    for (auto const& c : cases) {
        uint16_t units[8] = {};
        int const n = GetGlyphNameUnicodes(c.szName, units, 8);
        // The count is raised to at least 0 before it becomes a string length; a negative one
        // would turn into a huge size.
        EXPECT_EQ(std::u16string(reinterpret_cast<char16_t const*>(units), static_cast<size_t>(std::max(n, 0))),
                  c.expected)
            << c.szName;
        // The one-value form agrees wherever the name is one character.
        uint16_t const expected = c.expected.size() == 1 ? static_cast<uint16_t>(c.expected[0]) : 0;
        // A text of two units has no one-value form: "copyleft", U+1F12F, is a surrogate pair and
        // "aogonekacute" a letter with a combining accent, so 0 is expected for both.
        EXPECT_EQ(GetGlyphUnicode(c.szName), expected) << c.szName;
    }
}

// LaTeX's picture fonts and Knuth's manual font name their glyphs by code; only those
// fonts read such names.
TEST(PdfTables, PictureFontGlyphsByFont)
{
    // The same name means different shapes by font: "a0" is 0x2571 in LINE10 and 0x25DF in
    // LCIRCLE10. A subset tag such as "ABCDEF+" does not hide the font. The number must be in
    // range and written without a leading zero, so "a128" and "a01" give nothing, and
    // "a99999999999" must not wrap into a valid code.
    struct SCase {
        char const* szFont;
        char const* szName;
        uint16_t nUnicode;
    } const cases[] = {
        {"LINE10", "a0", 0x2571},          {"ABCDEF+LINE10", "a80", 0x2572}, {"LINEW10", "a9", 0x2571},
        {"LINE10", "a127", 0x2572},        {"LINE10", "a128", 0},            {"LCIRCLE10", "a0", 0x25DF},
        {"LCIRCLE10", "a1", 0x25DC},       {"LCIRCLE10", "a38", 0x25DD},     {"LCIRCLEW10", "a39", 0x25DE},
        {"QWERTY+LCIRCLE10", "a114", 0x25CF}, {"LCIRCLE10", "a96", 0x25CB},  {"LCIRCLE10", "a111", 0},
        {"LCIRCLE10", "a50", 0},           {"LCIRCLE10", "a01", 0},          {"LCIRCLE10", "a", 0},
        {"LCIRCLE10", "b2", 0},            {"LCIRCLE10", "a99999999999", 0}, {"Helvetica", "a114", 0},
        {"CMR10", "a0", 0},                {"", "a0", 0},                    {"TUYUGV+manfnt", "char7e", 0x2621},
        {"manfnt", "char7f", 0x2621},      {"manfnt", "char79", 0},          {"LINE10", "char7f", 0},
    };
    // The names of manfnt are hexadecimal: "char7e" and "char7f" are codes 0x7E and 0x7F. LINE10
    // does not take this form, just as manfnt's neighbour code "char79" has no character.
    for (auto const& c : cases) {
        uint16_t units[2] = {};
        int const n = GetCodeNamedGlyphUnicodes(c.szFont, c.szName, units, 2);
        // A value of 0 in the table stands for no character, so the count must be 0 then; the unit
        // is only compared when one was written.
        EXPECT_EQ(n, c.nUnicode ? 1 : 0) << c.szFont << " " << c.szName;
        if (n == 1) {
            EXPECT_EQ(units[0], c.nUnicode) << c.szFont << " " << c.szName;
        }
    }
    uint16_t unit = 0;
    // A null font, a null name and a buffer without room each give 0 rather than an error.
    EXPECT_EQ(GetCodeNamedGlyphUnicodes(nullptr, "a0", &unit, 1), 0);
    EXPECT_EQ(GetCodeNamedGlyphUnicodes("LINE10", nullptr, &unit, 1), 0);
    EXPECT_EQ(GetCodeNamedGlyphUnicodes("LINE10", "a0", &unit, 0), 0);
}


// A simple font's glyph names as its text reads them: dingbats only in a font of the
// dingbats, picture-font shapes, and names that only number their glyph as the code they
// are encoded at (Latin-1, printable codes only).
TEST(PdfTables, EncodedGlyphNames)
{
    // For a name that only numbers its glyph, the result comes from the code and not from the
    // number: "g12" at code 50 (0x32) is "2", and "cid123" at 0xE9 is U+00E9. The flag decides
    // about names like "a169": U+279E in a dingbats font, otherwise the character of code 169,
    // U+00A9.
    struct SCase {
        char const* szFont;
        bool bDingbats;
        char const* szName;
        unsigned nCode;
        std::u16string expected;
    } const cases[] = {
        {"ABCDEF+CMR10", false, "a86", 86, u"V"},
        {"", false, "a169", 169, u"\u00A9"},
        {"", true, "a169", 169, u"\u279E"},
        {"ZapfDingbats", true, "a1", 65, u"\u2701"},
        {"", false, "a1", 65, u"A"},
        {"", false, "g12", 50, u"2"},
        {"", false, "C65", 0x41, u"A"},
        {"", false, "cid123", 0xE9, u"\u00E9"},
        {"", false, "a7", 7, u""},            // a control code
        {"", false, "a150", 150, u""},        // a C1 control code
        {"", false, "a65", 300, u""},         // no single-byte code
        {"", false, "bar", 50, u"|"},         // listed names keep their value
        {"", false, "A.sc", 50, u"A"},        // suffixes are the glyph-naming rules'
        {"", false, "f_i", 50, u"fi"},
        {"", false, "uni00410042", 50, u"AB"},
        {"", false, "angbracketleft", 50, u"\u27E8"}, // TeX names
        {"", false, "lbag", 50, u"\u27C5"},
        {"", false, "lambdabar", 50, u"\u019B"},
        {"", false, "hugetriangleup", 50, u"\u25B3"},
        {"", false, "rootbot", 50, u"\u23B7"},
        {"", false, "Dzh", 50, u"\u040F"},
        {"", false, "foo", 50, u""},          // neither listed nor a number
        {"", false, "a12b", 50, u""},
        {"", false, "abcdefghi1", 50, u""},   // too long a prefix
        {"", false, "a123456", 50, u""},      // too long a number
        {"", false, "12", 50, u""},           // no prefix
        {"", false, "c2e", 0x2E, u"."},       // hexadecimal forms
        {"", false, "G4E", 0x4E, u"N"},
        {"", false, "cafe", 50, u""},         // hexadecimal letters only: a word
        {"", false, "c123456", 50, u""},      // too long a number either way
        {"LCIRCLE10", false, "a1", 1, u"\u25DC"}, // picture fonts draw shapes
        {"", false, ".notdef", 50, u""},
        {"", false, "", 50, u""},
    };
    // A listed or composed name does not depend on the code, which is why many cases use the
    // unrelated code 50: a "2" in their result would show that the code had been read instead of
    // the name.
    for (auto const& c : cases) {
        uint16_t units[8] = {};
        int const n = GetEncodedGlyphUnicodes(c.szFont, c.bDingbats, c.szName, c.nCode, units, 8);
        // The iterator form of the constructor converts unit by unit, so no cast of the buffer is
        // needed; the count is kept from going below 0 because it moves the end pointer.
        EXPECT_EQ(std::u16string(units, units + std::max(n, 0)), c.expected) << c.szName << " at " << c.nCode;
    }
    uint16_t unit = 0;
    EXPECT_EQ(GetEncodedGlyphUnicodes("", false, nullptr, 65, &unit, 1), 0);
    // Without a font name there is no picture font to recognise, but the name still reads by its
    // code, so one unit is written.
    EXPECT_EQ(GetEncodedGlyphUnicodes(nullptr, false, "a65", 65, &unit, 1), 1);
    EXPECT_EQ(GetEncodedGlyphUnicodes("", false, "a65", 65, &unit, 0), 0);
    // The number is matched as written: "a206" is the last accepted here, "a207" lies past it, and
    // "a01" fails for its leading zero.
    EXPECT_TRUE(IsDingbatName("a1"));
    EXPECT_TRUE(IsDingbatName("a206"));
    EXPECT_FALSE(IsDingbatName("a207"));
    EXPECT_FALSE(IsDingbatName("a01"));
    EXPECT_FALSE(IsDingbatName("a"));
    EXPECT_FALSE(IsDingbatName(nullptr));
    // Dingbat names count by default. With false as the second argument they give 0, and a suffix
    // does not get round this: "a1.alt" is refused as "a1" is.
    EXPECT_EQ(GetGlyphUnicode("a1"), 0x2701);
    EXPECT_EQ(GetGlyphUnicode("a1", false), 0);
    EXPECT_EQ(GetGlyphUnicode("a1.alt", false), 0);
}
TEST(PdfTables, UnicodeToGlyphMap)
{
    // The first use is once-only even when threads race for it.
    std::vector<std::thread> threads;
    // The threads use the global map itself and capture nothing; a second load running at the same
    // time would show as a wrong entry count or order below.
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([] { g_unicodetoglyphmap.Load(); });
    // The map is read only after all threads have ended; a std::thread destroyed while still
    // joinable would also end the whole program.
    for (auto& t : threads)
        t.join();
    CUnicodeToGlyphMap& map = g_unicodetoglyphmap.Load();
    EXPECT_EQ(map.m_nEntries, 3846);
    struct SCase {
        uint16_t nUnicode;
        char const* szName;
    };
    // Where several names share a value, the map gives the one that comes first in the glyph list:
    // 0x2126 gives "Ohm" before "Omega", and 0x00B7 "middot" before "periodcentered". The value 0
    // is found too, at the empty name.
    SCase const cases[] = {{0x0020, "space"}, {0x00A0, "nbspace"}, {0x00B7, "middot"}, {0x2126, "Ohm"},
                           {0x0410, "Acyrillic"}, {0x0000, ""}, {0x2206, "Delta"}};
    for (auto const& c : cases) {
        int const i = map.Find(c.nUnicode);
        ASSERT_GE(i, 0) << c.szName;
        EXPECT_STREQ(g_szGlyph[i], c.szName);
    }
    // No glyph name has this value, and a missing value gives -1, since 0 is a valid index.
    EXPECT_EQ(map.Find(0xE000), -1);
    // Strictly ascending, so each value has just one entry, which is why the count equals that of
    // the different values in the glyph list.
    for (int i = 1; i < map.m_nEntries; ++i)
        EXPECT_LT(map.m_pEntries[i - 1].m_nUnicode, map.m_pEntries[i].m_nUnicode);

    unsigned short const unicodes[] = {0x42, 0x41, 0x42};
    char const* names[] = {"B1", "A", "B2"};
    // Unlike the map of the glyph list, this one keeps every pair it is given and sorts them by
    // value: 0x42, 0x41, 0x42 becomes 0x41, 0x42, 0x42. The order of the two names at 0x42 is left
    // open.
    CUnicodeToGlyphNameMap byName(3, unicodes, names);
    ASSERT_EQ(byName.m_nEntries, 3);
    EXPECT_STREQ(byName.m_pEntries[0].m_szGlyph, "A");
    EXPECT_EQ(byName.m_pEntries[1].m_nUnicode, 0x42);
    EXPECT_EQ(byName.m_pEntries[2].m_nUnicode, 0x42);
    // The error is thrown as a pointer, so the expected type has to be the pointer type; the class
    // itself would not match.
    EXPECT_THROW(CUnicodeToGlyphNameMap(-1, unicodes, names), RUV::CError*);
}

TEST(PdfTables, NamedEncodingsAndCodePages)
{
    struct SCount {
        uint16_t const* pTable;
        int nUsed;
    };
    // The counts fit the lists of unused codes below: 224 codes from 0x20 up less 16 leave 208 for
    // MacRoman, and 256 less 27 leave 229 for PDFDoc. WinAnsi's 224 means that it uses no code
    // below 0x20.
    SCount const counts[] = {{g_iStandardEncoding, 149}, {g_iMacRomanEncoding, 208},  {g_iWinAnsiEncoding, 224},
                             {g_iPDFDocEncoding, 229},    {g_iMacExpertEncoding, 165}, {g_iSymbolEncoding, 189},
                             {g_iZapfDingbatsEncoding, 202}, {g_iStdSymbolsEncoding, 24}};
    for (auto const& c : counts)
        EXPECT_EQ(Used(c.pTable), c.nUsed);
    for (int c = 0x20; c < 0x100; ++c)
        EXPECT_NE(g_iWinAnsiEncoding[c], 0) << c;
    // The font encoding fills these codes with a bullet; the text strings read the same codes as
    // nothing, as TextStringTablesEqualTheEncodings checks.
    for (int c : {0x7F, 0x81, 0x8D, 0x8F, 0x90, 0x9D})
        EXPECT_EQ(Name(g_iWinAnsiEncoding[c]), "bullet");
    // The table holds glyphs, not characters: 0xA0 draws the space and 0xAD the hyphen, so their
    // values through the glyph list are 0x20 and 0x2D.
    EXPECT_EQ(Name(g_iWinAnsiEncoding[0xA0]), "space");
    EXPECT_EQ(Name(g_iWinAnsiEncoding[0xAD]), "hyphen");
    EXPECT_EQ(Name(g_iWinAnsiEncoding[0x27]), "quotesingle");
    EXPECT_EQ(Name(g_iWinAnsiEncoding[0x60]), "grave");
    EXPECT_EQ(Name(g_iMacRomanEncoding[0xCA]), "space");
    EXPECT_EQ(Name(g_iMacRomanEncoding[0xDB]), "currency");
    std::vector<int> unused;
    for (int c = 0x20; c < 0x100; ++c) {
        if (!g_iMacRomanEncoding[c])
            unused.push_back(c);
    }
    EXPECT_EQ(unused, (std::vector<int>{0x7F, 0xAD, 0xB0, 0xB2, 0xB3, 0xB6, 0xB7, 0xB8, 0xB9, 0xBA, 0xBD, 0xC3, 0xC5,
                                        0xC6, 0xD7, 0xF0}));
    unused.clear();
    // This scan starts at 0 because PDFDoc, unlike the other two, also uses codes below 0x20: the
    // accents from 0x18 to 0x1F.
    for (int c = 0; c < 0x100; ++c) {
        if (!g_iPDFDocEncoding[c])
            unused.push_back(c);
    }
    EXPECT_EQ(unused.size(), 27u);
    EXPECT_EQ(unused.back(), 0xAD);
    char const* const accents[] = {"breve", "caron", "circumflex", "dotaccent", "hungarumlaut", "ogonek", "ring", "tilde"};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(Name(g_iPDFDocEncoding[0x18 + i]), accents[i]);
    EXPECT_EQ(Name(g_iPDFDocEncoding[0x80]), "bullet");
    EXPECT_EQ(Name(g_iPDFDocEncoding[0x9E]), "zcaron");
    EXPECT_EQ(Name(g_iPDFDocEncoding[0xA0]), "Euro");
    // The same two codes are the straight quotesingle and the grave in WinAnsi, so the tables
    // cannot stand in for each other even in the ASCII range.
    EXPECT_EQ(Name(g_iStandardEncoding[0x27]), "quoteright");
    EXPECT_EQ(Name(g_iStandardEncoding[0x60]), "quoteleft");
    EXPECT_EQ(Name(g_iSymbolEncoding[0xA0]), "Euro");
    char const* const dingbats[] = {"a89", "a90", "a93", "a94", "a91",  "a92", "a205",
                                    "a85", "a206", "a86", "a87", "a88", "a95", "a96"};
    // Covers 0x80 to 0x8D. The bound must stay equal to the length of the name list above.
    for (int i = 0; i < 14; ++i)
        EXPECT_EQ(Name(g_iZapfDingbatsEncoding[0x80 + i]), dingbats[i]);
    struct SSymbol {
        int nCode;
        char const* szName;
        uint16_t nUnicode;
    };
    SSymbol const symbols[] = {{0x20, "space", 0x20}, {0x22, "H22073", 0x25A1}, {0x2A, "lozenge", 0x25CA},
                               {0x37, "arrowupdn", 0x2195}};
    // Name and value are both checked, because a name such as "H22073" does not show that its
    // character is U+25A1.
    for (auto const& s : symbols) {
        EXPECT_EQ(Name(g_iStdSymbolsEncoding[s.nCode]), s.szName);
        EXPECT_EQ(g_iUnicode[g_iStdSymbolsEncoding[s.nCode]], s.nUnicode);
    }
    EXPECT_EQ(Name(g_iCP1251[0x80]), "Djecyrillic");
    EXPECT_EQ(Name(g_iCP1251[0xC0]), "Acyrillic");
    EXPECT_EQ(Name(g_iCP1251[0x83]), "afii10100");
    // Left unused although the code page defines them: the codec comparison below accepts a gap
    // only where no glyph name has the character.
    EXPECT_EQ(g_iCP1256[0x98], 0);
    EXPECT_EQ(g_iCP1256[0xAA], 0);
    // Control codes have no glyph in the code-page tables. Because 0x7F is among them, the codec
    // comparison passes over that code.
    for (uint16_t const* pTable : {g_iCP874, g_iCP1250, g_iCP1251, g_iCP1253, g_iCP1254, g_iCP1255, g_iCP1256, g_iCP1257}) {
        for (int c = 0; c < 0x20; ++c)
            EXPECT_EQ(pTable[c], 0);
        EXPECT_EQ(pTable[0x7F], 0);
    }
}

TEST(PdfTables, TextStringTablesEqualTheEncodings)
{
    // The counter is an int, since an unsigned char wraps from 255 to 0 and would never reach the
    // bound.
    for (int b = 0; b < 256; ++b) {
        auto const c = static_cast<unsigned char>(b);
        // An unused code needs no special case: its index 0 leads to the Unicode value 0, which
        // the text table must return as well.
        EXPECT_EQ(PDFDocEncoding::ToUnicode(c), g_iUnicode[g_iPDFDocEncoding[b]]) << b;
        // The text strings read the codes the code page leaves unused as nothing, not as
        // the bullet the font encoding shows there.
        bool const bUnusedInCodePage = b == 0x7F || b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D;
        EXPECT_EQ(WinAnsiEncoding::ToUnicode(c), bUnusedInCodePage ? 0 : g_iUnicode[g_iWinAnsiEncoding[b]]) << b;
    }
}

// Works in both directions. Each character a codec defines must be the one in the table or be a
// permitted gap, and then each code the table names must be one the codec defines.
TEST(PdfTables, CodePagesEqualPythonCodecs)
{
    bool bSkip = false;
    std::string const out = Peer(PeerScript() + " codepages", &bSkip);
    ASSERT_FALSE(out.empty());
    // The keys are the codec names the script prints. The at() below throws on any other name, so
    // a table missing here fails the test instead of being passed over.
    std::map<std::string, uint16_t const*> const tables = {
        {"cp874", g_iCP874},   {"cp1250", g_iCP1250}, {"cp1251", g_iCP1251},        {"cp1253", g_iCP1253},
        {"cp1254", g_iCP1254}, {"cp1255", g_iCP1255}, {"cp1256", g_iCP1256},        {"cp1257", g_iCP1257},
        {"mac_roman", g_iMacRomanEncoding}};
    // Collects the codes each codec defines, for the reverse check after the loop.
    std::map<std::string, std::set<int>> decoded;
    std::istringstream lines(out);
    std::string codec;
    int nCode = 0;
    int nUnicode = 0;
    int nLines = 0;
    // A line is a codec name and two hexadecimal numbers. Reading stops without an error at the
    // first line that does not fit, which is why the number of lines is checked afterwards.
    while (lines >> codec >> std::hex >> nCode >> nUnicode >> std::dec) {
        ++nLines;
        uint16_t const* pTable = tables.at(codec);
        // Recorded before any of the exceptions below leaves the loop body; otherwise a listed
        // difference such as 0xDB would fail the reverse check as undefined.
        decoded[codec].insert(nCode);
        if (codec == "mac_roman") {
            // Listed differences: the old currency sign, and codes the font encoding leaves
            // unused (0x7F and the mathematical signs and the Apple logo).
            if (nCode == 0xDB) {
                // The codec has the euro sign here, while the table names "currency".
                EXPECT_EQ(nUnicode, 0x20AC);
                continue;
            }
            if (nCode == 0xCA) {
                EXPECT_EQ(nUnicode, 0x00A0); // the table names the space; the encoding gives U+00A0
                continue;
            }
            // Gaps in MacRoman are accepted without a look at the glyph list, unlike those of the
            // code pages below.
            if (!pTable[nCode])
                continue;
            EXPECT_EQ(g_iUnicode[pTable[nCode]], nUnicode) << codec << " " << nCode;
            continue;
        }
        // The codecs define this control code, but the tables leave it unused.
        if (nCode == 0x7F)
            continue;
        if (!pTable[nCode]) {
            // Unused only when no glyph name has the value.
            EXPECT_EQ(g_unicodetoglyphmap.Find(static_cast<uint16_t>(nUnicode)), -1) << codec << " " << nCode;
            continue;
        }
        // The index leads to a name and the name to its value, and that value must be the codec's
        // character for the code.
        EXPECT_EQ(g_iUnicode[pTable[nCode]], nUnicode) << codec << " " << nCode;
        // The first name with the value.
        EXPECT_EQ(FindGlyph(g_szGlyph[pTable[nCode]]), pTable[nCode]);
        // Tries the glyphs before the one chosen, so that a table must agree with the choice of
        // the Unicode-to-glyph map among names of one value. Fatal, to report one wrong code once.
        for (int i = 0; i < pTable[nCode]; ++i)
            ASSERT_NE(g_iUnicode[i], nUnicode) << codec << " " << nCode;
    }
    // Guards against output that is cut short: nine codecs with up to 224 codes from 0x20 on give
    // about 2000 lines.
    EXPECT_GT(nLines, 1800);
    for (auto const& [name, pTable] : tables) {
        for (int c = 0x20; c < 0x100; ++c) {
            // A codec that printed nothing gets an empty set here, so each code its table names
            // from 0x20 up is reported.
            if (pTable[c] && !decoded[name].count(c))
                ADD_FAILURE() << name << " names code " << c << " that the codec leaves undefined";
        }
    }
}

TEST(PdfTables, GlyphListEqualsFontTools)
{
    bool bSkip = false;
    std::string const out = Peer(PeerScript() + " agl", &bSkip);
    // Only the exit code for a missing module skips. Any other failure has already been reported
    // by Peer and goes on to the count below.
    if (bSkip)
        GTEST_SKIP() << "fontTools is not installed for /usr/bin/python3 (python3-fonttools)";
    std::istringstream lines(out);
    std::string name;
    int nUnicode = 0;
    int nNames = 0;
    while (lines >> name >> std::hex >> nUnicode >> std::dec) {
        int const i = FindGlyph(name.c_str());
        ASSERT_GE(i, 0) << name;
        EXPECT_EQ(g_iUnicode[i], nUnicode) << name;
        ++nNames;
    }
    // The exact count keeps empty or shortened output from passing. The glyph list is larger, with
    // 4484 names, and the names not printed are not compared here.
    EXPECT_EQ(nNames, 4281);
}

// The records are found by index, and other tables use the same index: 0 is Courier, 4 the font of
// "ArialMT", 8 the Symbol font, 13 ZapfDingbats. The synonyms return it and the substitutions are
// rows under it, so a reordering has to be made in all of them.
TEST(PdfTables, StandardFonts)
{
    ASSERT_EQ(g_nStandardFonts, 14);
    ASSERT_EQ(g_nStandardFontSynonyms, 70);
    EXPECT_EQ(U16(g_StandardFont[0].m_szName), "Courier");
    // The same pointer, not just equal contents: the two Courier records share one metrics table.
    EXPECT_EQ(g_StandardFont[0].m_pMetrics, g_StandardFont[1].m_pMetrics);
    // Compared by address, so the record must refer to the shared name constant; another string
    // with the same text would fail.
    EXPECT_EQ(g_StandardFont[8].m_szEncoding, g_szSymbolEncoding);
    EXPECT_EQ(g_StandardFont[13].m_szEncoding, g_szZapfDingbatsEncoding);
    EXPECT_EQ(g_StandardFont[4].m_szEncoding, g_szStandardEncoding);
    EXPECT_EQ(g_StandardFont[8].m_nFlags, 4);
    EXPECT_EQ(g_StandardFont[4].m_nFlags, 32);
    EXPECT_EQ(g_StandardFont[11].m_dItalicAngle, -15); // the AFM says -15.5; the record wins
    EXPECT_EQ(std::string(g_StandardFont[10].m_szShortName), "TiBI");
    EXPECT_EQ(U16(g_StandardFont[6].m_szAlternative), "Arial,BoldItalic");
    EXPECT_EQ(g_StandardFont[13].m_dBBox[0], -1);
    EXPECT_EQ(g_StandardFont[13].m_dBBox[3], 820);
    for (int i = 0; i < 14; ++i) {
        CStandardFont const& f = g_StandardFont[i];
        EXPECT_LE(f.m_dBBox[0], f.m_dBBox[2]);
        EXPECT_LE(f.m_dBBox[1], f.m_dBBox[3]);
        // The two symbol fonts have tables of their own size, and the twelve others have 315
        // glyphs each.
        int const nExpected = i == 8 ? 190 : i == 13 ? 202 : 315;
        EXPECT_EQ(f.m_nMetrics, nExpected) << i;
        if (i != 8 && i != 13) {
            EXPECT_STREQ(g_szGlyph[f.m_pMetrics[f.m_nMetrics - 1].m_nGlyph], "Euro");
        }
    }
    // Courier is a fixed-pitch font, so a single other width is an error in the table.
    for (int i = 0; i < g_nCourier; ++i)
        EXPECT_EQ(g_Courier[i].m_nWidth, 600);
    struct SWidth {
        CStandardFont::CMetric const* pTable;
        int nIndex;
        char const* szName;
        int nWidth;
    };
    SWidth const widths[] = {{g_Courier, 0, "space", 600},      {g_Helvetica, 0, "space", 278},
                             {g_Helvetica, 1, "exclam", 278},    {g_Helvetica, 2, "quotedbl", 355},
                             {g_TimesRoman, 0, "space", 250},    {g_TimesRoman, 1, "exclam", 333},
                             {g_TimesRoman, 2, "quotedbl", 408}, {g_Symbol, 0, "space", 250},
                             {g_Symbol, 1, "exclam", 333},       {g_Symbol, 2, "universal", 713},
                             {g_ZapfDingbats, 0, "space", 278},  {g_ZapfDingbats, 1, "a1", 974},
                             {g_ZapfDingbats, 2, "a2", 961}};
    for (auto const& w : widths) {
        EXPECT_STREQ(g_szGlyph[w.pTable[w.nIndex].m_nGlyph], w.szName);
        EXPECT_EQ(w.pTable[w.nIndex].m_nWidth, w.nWidth);
    }
    // The width is looked up by glyph name. A name the font lacks gives -1, which cannot be taken
    // for a width of 0.
    EXPECT_EQ(g_StandardFont[4].GetWidth("fraction"), 167);
    EXPECT_EQ(g_StandardFont[4].GetWidth("commaaccent"), 250);
    EXPECT_EQ(g_StandardFont[4].GetWidth("a1"), -1);

    // The names are converted before they are compared; comparing the members themselves would
    // order their addresses. Strict order also rules out a synonym listed twice.
    for (int i = 1; i < 70; ++i)
        EXPECT_LT(U16(g_StandardFontSynonym[i - 1].m_szName), U16(g_StandardFontSynonym[i].m_szName));
    // The converted string is a temporary that lives until the call has returned, so the pointer
    // is valid during the lookup and must not be kept.
    auto find = [](char16_t const* sz) { return FindStandardFont(vorlex_test::U(sz).c_str()); };
    EXPECT_EQ(find(u"Arial,BoldItalic"), 6);
    EXPECT_EQ(find(u"ArialMT"), 4);
    EXPECT_EQ(find(u"Times"), -1);
    // The lookup matches the whole name and does not remove a subset tag. The caller does that
    // first with SkipSubsetTag, as the next check shows, where the tagged name gives the index of
    // "ArialMT".
    EXPECT_EQ(find(u"ABCDEF+Arial"), -1);
    EXPECT_EQ(FindStandardFont(SkipSubsetTag(vorlex_test::U(u"ABCDEF+Arial").c_str())), 4);
    EXPECT_EQ(find(u"ZapfDingbats"), 13);
    EXPECT_EQ(find(u"TimesNewRomanPSMT"), 12);

    EXPECT_EQ(U16(g_StandardFontSubstitutions[0][0]), "LiberationMono");
    EXPECT_EQ(U16(g_StandardFontSubstitutions[0][1]), "NimbusMonL-Regu");
    // A row ends at its first null pointer: Courier has two substitutes, and the row of
    // ZapfDingbats is empty from the start.
    EXPECT_EQ(g_StandardFontSubstitutions[0][2], nullptr);
    EXPECT_EQ(U16(g_StandardFontSubstitutions[8][0]), "OpenSymbol");
    EXPECT_EQ(g_StandardFontSubstitutions[13][0], nullptr);

    EXPECT_EQ(g_nCanonicalDecompositions, 1035);
    // The glyph list gives "Omega" the ohm sign 0x2126; its canonical form is the Greek letter
    // 0x03A9.
    EXPECT_EQ(GetCanonicalDecomposition(0x2126), 0x03A9);
    EXPECT_EQ(GetCanonicalDecomposition(0x037E), 0x003B);
}

TEST(PdfTables, CodePageMap)
{
    // The data holds one entry more than the published 13960 (over 34509 characters, not
    // 34508): the converters of the double-byte code pages have one more character.
    EXPECT_EQ(g_nOs2CprMaps, 13961);
    int nCovered = 0;
    // The entries ascend without overlapping, so a character lies in one entry at most. Gaps
    // between them are allowed and stand for characters in none of the sets.
    for (int i = 0; i < g_nOs2CprMaps; ++i) {
        COs2CprMap const& e = g_Os2CprMap[i];
        EXPECT_LE(e.m_nFirst, e.m_nLast);
        if (i > 0) {
            EXPECT_GT(e.m_nFirst, g_Os2CprMap[i - 1].m_nLast);
        }
        EXPECT_EQ(e.m_nBits & (1u << 21), 0u);
        // Both ends belong to an entry: the first one, from 0 to 0x1F, adds 32 characters. Without
        // overlaps the sum is the number of different characters.
        nCovered += e.m_nLast - e.m_nFirst + 1;
    }
    EXPECT_EQ(nCovered, 34509);
    std::printf("code-page map: %d entries over %d characters (published: 13960 over 34508)\n", g_nOs2CprMaps, nCovered);
    // Bits 0 to 8 and bit 16 are the single-byte code pages, and bits 17 to 20 below the
    // double-byte ones. The shift binds tighter than the |, so no parentheses are needed.
    uint32_t const kSingle = 0x1FF | 1u << 16;
    uint32_t const kDouble = 0xFu << 17;
    struct SCase {
        uint16_t nUnicode;
        uint32_t nBits;
    };
    // Bits 22, 23 and 24 are the Symbol, ZapfDingbats and StdSymbols encodings: the space is in
    // all three, the euro sign only in Symbol, where code 0xA0 names it. 0xF020 is in no set and
    // must give 0.
    SCase const cases[] = {{0x0000, kSingle | kDouble},
                           {0x0020, kSingle | kDouble | 1u << 22 | 1u << 23 | 1u << 24},
                           {0x0041, kSingle | kDouble},
                           {0x00E9, 1u << 0 | 1u << 1 | 1u << 4 | 1u << 6 | 1u << 7 | 1u << 8 | 1u << 18},
                           {0x0410, 1u << 2 | 1u << 17 | 1u << 18 | 1u << 19},
                           {0x05D0, 1u << 5},
                           {0x0627, 1u << 6},
                           {0x0E01, 1u << 16},
                           {0x3042, 1u << 17 | 1u << 18 | 1u << 19},
                           {0x4E00, kDouble},
                           {0xAC00, 1u << 19},
                           {0x20AC, 0x1FF | 1u << 16 | 1u << 18 | 1u << 19 | 1u << 20 | 1u << 22},
                           {0xF020, 0}};
    for (auto const& c : cases)
        EXPECT_EQ(GetCodePageBits(c.nUnicode), c.nBits) << std::hex << c.nUnicode;
    EXPECT_EQ(g_Os2CprMap[0].m_nFirst, 0);
    EXPECT_EQ(g_Os2CprMap[0].m_nLast, 0x1F);
}

// Builds the whole map anew from the script's output and the three symbol encodings, then compares
// it character by character with the lookup.
TEST(PdfTables, CodePageMapEqualsCodecsAndIconv)
{
    bool bSkip = false;
    std::string const out = Peer(Tool("codepage_coverage.py"), &bSkip);
    ASSERT_FALSE(out.empty());
    // The symbol sets come from our own encodings through the glyph list.
    std::map<int, uint32_t> expected;
    std::istringstream lines(out);
    int nUnicode = 0;
    uint32_t nBits = 0;
    // The stream stays in hexadecimal after the first read, so both numbers of all lines are read
    // that way.
    while (lines >> std::hex >> nUnicode >> nBits)
        expected[nUnicode] = nBits;
    struct SSet {
        uint16_t const* pTable;
        int nBit;
    };
    for (SSet const& s : {SSet{g_iSymbolEncoding, 22}, SSet{g_iZapfDingbatsEncoding, 23}, SSet{g_iStdSymbolsEncoding, 24}}) {
        for (int c = 0; c < 256; ++c) {
            // The bit is added to those already there; a character known only from a symbol
            // encoding gets a new entry that starts at 0.
            if (s.pTable[c])
                expected[g_iUnicode[s.pTable[c]]] |= 1u << s.nBit;
        }
    }
    int nChecked = 0;
    // Runs over all 16-bit values, so a character the table covers wrongly is found as well as a
    // missing one. The counter is an int because a 16-bit one would wrap at 0xFFFF and never end.
    for (int u = 0; u < 0x10000; ++u) {
        auto const it = expected.find(u);
        uint32_t const nWant = it == expected.end() ? 0 : it->second;
        ASSERT_EQ(GetCodePageBits(static_cast<uint16_t>(u)), nWant) << std::hex << u;
        nChecked += nWant != 0;
    }
    // Equal to the number of characters the entries cover in CodePageMap, so no entry is spent on
    // characters without a bit.
    EXPECT_EQ(nChecked, 34509);
}

// ---------------------------------------------------------------------------------------
// CJK tables

TEST(PdfTables, CMapRecords)
{
    ASSERT_EQ(g_nStandardCMaps, 75);
    // Strict byte order, which also rules out two records of one name.
    for (int i = 1; i < 75; ++i)
        EXPECT_LT(std::strcmp(g_StandardCMap[i - 1].m_szName, g_StandardCMap[i].m_szName), 0);
    // The counts are one-byte and two-byte code ranges, then the one-byte and two-byte notdef
    // ranges.
    struct SCounts {
        char const* szName;
        int n1, n2, nNotdef1, nNotdef2;
    };
    // The published counts; UniCNS-UTF16-H is newer in the data (16781 two-byte ranges
    // where 16740 were published).
    SCounts const counts[] = {{"83pv-RKSJ-H", 6, 216, 1, 0}, {"GBK-EUC-H", 2, 4069, 1, 0},   {"ETHK-B5-H", 1, 1208, 1, 0},
                              {"H", 0, 118, 0, 0},           {"UniJIS-UCS2-H", 0, 8533, 0, 1}, {"UniCNS-UTF16-H", 0, 16781, 0, 1},
                              {"ETenms-B5-H", 1, 0, 0, 0},   {"90ms-RKSJ-V", 0, 78, 0, 0},    {"V", 0, 27, 0, 0}};
    for (auto const& c : counts) {
        CStandardCMap const* p = GetCMap(c.szName);
        ASSERT_NE(p, nullptr) << c.szName;
        EXPECT_EQ(p->m_nRanges1, c.n1) << c.szName;
        EXPECT_EQ(p->m_nRanges2, c.n2) << c.szName;
        EXPECT_EQ(p->m_nNotdef1, c.nNotdef1) << c.szName;
        EXPECT_EQ(p->m_nNotdef2, c.nNotdef2) << c.szName;
    }
    std::printf("UniCNS-UTF16-H: %d two-byte ranges in the data, 16740 published\n", GetCMap("UniCNS-UTF16-H")->m_nRanges2);
    CStandardCMap const* p = GetCMap("90ms-RKSJ-H");
    // The value of a range is the CID of its first code, and the following codes count up: 0x20 is
    // CID 231, so 0x7D is 231 + 93 = 324. The code 0x7E breaks the sequence with 631 and therefore
    // needs its own range.
    ASSERT_EQ(p->m_nRanges1, 3);
    EXPECT_EQ(p->m_pRanges1[0].m_nFirst, 0x20);
    EXPECT_EQ(p->m_pRanges1[0].m_nLast, 0x7D);
    EXPECT_EQ(p->m_pRanges1[0].m_nValue, 231);
    EXPECT_EQ(p->m_pRanges1[1].m_nFirst, 0x7E);
    EXPECT_EQ(p->m_pRanges1[1].m_nValue, 631);
    EXPECT_EQ(p->m_pRanges1[2].m_nFirst, 0xA0);
    EXPECT_EQ(p->m_pRanges1[2].m_nLast, 0xDF);
    EXPECT_EQ(p->m_pRanges1[2].m_nValue, 326);
    EXPECT_EQ(p->m_pNotdef1[0].m_nLast, 0x1F);
    EXPECT_EQ(p->m_pNotdef1[0].m_nValue, 231);
    EXPECT_EQ(GetCMap("UniJIS-UCS2-H")->m_pNotdef2[0].m_nLast, 0x1F);
    EXPECT_EQ(GetCMap("UniJIS-UCS2-H")->m_pNotdef2[0].m_nValue, 1);

    // Both identity maps are ordinary records. This one has a single range over all two-byte codes
    // and needs no base map, although it is vertical.
    CStandardCMap const* pV = GetCMap("Identity-V");
    ASSERT_NE(pV, nullptr);
    EXPECT_TRUE(pV->m_bVertical);
    EXPECT_EQ(pV->m_szBase, nullptr);
    EXPECT_EQ(pV->m_nRanges2, 1);
    EXPECT_EQ(pV->m_pRanges2[0].m_nLast, 0xFFFF);
    EXPECT_FALSE(GetCMap("Identity-H")->m_bVertical);
    // Names are matched with their case, and an unknown or null name gives a null pointer.
    EXPECT_EQ(GetCMap("identity-h"), nullptr);
    EXPECT_EQ(GetCMap(nullptr), nullptr);
    // A map with a base holds only its differences: 90ms-RKSJ-V has 78 ranges of its own, and
    // other codes are to be looked up in the horizontal map it names.
    EXPECT_STREQ(GetCMap("90ms-RKSJ-V")->m_szBase, "90ms-RKSJ-H");
    EXPECT_STREQ(GetCMap("UniJIS-UCS2-HW-H")->m_szBase, "UniJIS-UCS2-H");
    // EXPECT_STREQ takes null pointers and passes when both are null. A vertical map may thus
    // stand alone, so the writing direction cannot be told from the base.
    EXPECT_STREQ(GetCMap("CNS-EUC-V")->m_szBase, nullptr);
    EXPECT_TRUE(GetCMap("CNS-EUC-V")->m_bVertical);
    EXPECT_EQ(g_cjk.m_nCMaps, 75);
    EXPECT_EQ(g_cjk.m_nOrderings, 4);
    for (int i = 0; i < 75; ++i) {
        CStandardCMap const& r = g_StandardCMap[i];
        // The last letter of the name and the flag must agree; "UniJIS-UCS2-HW-H" is horizontal by
        // its final H.
        EXPECT_EQ(r.m_bVertical, r.m_szName[std::strlen(r.m_szName) - 1] == 'V') << r.m_szName;
        // A base is stored by name, so a misspelt one would show only when the lookup fails.
        if (r.m_szBase) {
            EXPECT_NE(GetCMap(r.m_szBase), nullptr) << r.m_szName;
        }
        // Parallel to the array of pointers below: the same index must mean the same kind of range
        // in both.
        int const counts2[] = {r.m_nRanges1, r.m_nRanges2, r.m_nNotdef1, r.m_nNotdef2};
        CCodeRange const* ranges[] = {r.m_pRanges1, r.m_pRanges2, r.m_pNotdef1, r.m_pNotdef2};
        for (int k = 0; k < 4; ++k) {
            // Ascending without overlaps, so a code has one range at most. Starting at 1 passes
            // over empty tables, whose pointer is then not read.
            for (int j = 1; j < counts2[k]; ++j)
                EXPECT_GT(ranges[k][j].m_nFirst, ranges[k][j - 1].m_nLast) << r.m_szName;
        }
    }
}

TEST(PdfTables, Orderings)
{
    ASSERT_EQ(g_nOrderings, 4);
    struct SCase {
        char const* szName;
        int nRanges, nExceptions, nLastCID;
    };
    // The data's counts (newer maps than the published 15903/1695, 13702/6, 16762/1745,
    // 8353/537).
    SCase const cases[] = {{"CNS1", 15892, 1708, 19087}, {"GB1", 13701, 10, 30283}, {"Japan1", 15444, 2372, 23057},
                           {"Korea1", 8354, 536, 18351}};
    for (auto const& c : cases) {
        COrdering const* p = GetOrdering(c.szName);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->m_nRanges, c.nRanges) << c.szName;
        EXPECT_EQ(p->m_nExceptions, c.nExceptions) << c.szName;
        // Eight units hold the longest exception text, a limit the loop below checks against the
        // data.
        unsigned short buffer[8];
        EXPECT_EQ(GetUnicodes(p, 0, buffer, 8), 1u);
        EXPECT_EQ(buffer[0], 0xFFFD);
        // The ranges ascend, so the end of the last one is the highest CID of the table.
        EXPECT_LE(p->m_pRanges[p->m_nRanges - 1].m_nLast, c.nLastCID);
        EXPECT_LE(p->m_pExceptions[p->m_nExceptions - 1].m_nLast, c.nLastCID);
        // Exception ranges over several CIDs keep their first unit.
        for (int i = 0; i < p->m_nExceptions; ++i) {
            CCodeRange const& e = p->m_pExceptions[i];
            // For an exception the value is not a character but an offset into the pool of units,
            // where the text ends at a zero.
            unsigned short const* pUnits = p->m_pPool + e.m_nValue;
            int n = 0;
            while (pUnits[n])
                ++n;
            // Texts of a single unit belong in the plain ranges; the exceptions are for those of
            // two to eight units.
            EXPECT_GE(n, 2);
            EXPECT_LE(n, 8);
            if (e.m_nLast > e.m_nFirst) {
                EXPECT_EQ(n, 2);
                // Later CIDs of the range add their distance to the second unit, so the last sum
                // must still fit into 16 bits.
                EXPECT_LE(pUnits[1] + (e.m_nLast - e.m_nFirst), 0xFFFF);
            }
        }
        std::printf("%s: %d ranges, %d exception ranges\n", c.szName, p->m_nRanges, p->m_nExceptions);
    }
    // The name is the ordering alone, without the registry before it.
    EXPECT_EQ(GetOrdering("Adobe-Japan1"), nullptr);
    EXPECT_EQ(GetOrdering(nullptr), nullptr);
    COrdering const* pIdentity = GetOrdering("Identity");
    // Identity is a record of its own beside the four in the table, so loops over g_Ordering do
    // not meet it.
    ASSERT_EQ(pIdentity, &g_identity);
    unsigned short unit = 0;
    // Has to be in place before the lookup, whose message is counted below.
    vorlex_test::CLogCapture log({"rudadu"}, RUV::Logging::error);
    // Identity says nothing about characters: the result is 0 units and one logged error, not the
    // CID taken as a character.
    EXPECT_EQ(GetUnicodes(pIdentity, 5, &unit, 1), 0u);
    EXPECT_EQ(log.Count("Unicode for CID 5 not found."), 1);
}

TEST(PdfTables, ExceptionLookups)
{
    COrdering const* p = GetOrdering("CNS1");
    // The first exception range over several CIDs: a surrogate pair whose low unit counts up.
    CCodeRange const* pRange = nullptr;
    // The loop ends with the first match, because a set pointer stops it.
    for (int i = 0; i < p->m_nExceptions && !pRange; ++i) {
        if (p->m_pExceptions[i].m_nLast > p->m_pExceptions[i].m_nFirst)
            pRange = p->m_pExceptions + i;
    }
    ASSERT_NE(pRange, nullptr);
    unsigned short first[4] = {};
    unsigned short second[4] = {};
    ASSERT_EQ(GetUnicodes(p, pRange->m_nFirst, first, 4), 2u);
    // One past the first CID is still within the range, since the search took only ranges whose
    // last CID is greater than the first. The sum is an int and is cast back to the CID type.
    ASSERT_EQ(GetUnicodes(p, static_cast<unsigned short>(pRange->m_nFirst + 1), second, 4), 2u);
    EXPECT_GE(first[0], 0xD800);
    EXPECT_LE(first[0], 0xDBFF);
    EXPECT_EQ(second[0], first[0]);
    // The pool holds only the text of the first CID; the second gets the same high unit and a low
    // unit greater by one.
    EXPECT_EQ(second[1], first[1] + 1);

    vorlex_test::CLogCapture log({"rudadu"}, RUV::Logging::error);
    // Capacity 1 for a two-unit text: one unit, logged.
    unsigned short guard[3] = {0x1111, 0x2222, 0x3333};
    // The buffer starts at the middle element, so the values on both sides show a write outside
    // it. The call returns the units copied, not the two it would need.
    EXPECT_EQ(GetException(p->m_pExceptions, p->m_nExceptions, p->m_pPool, pRange->m_nFirst, guard + 1, 1), 1u);
    EXPECT_EQ(guard[1], first[0]);
    EXPECT_EQ(guard[2], 0x3333);
    EXPECT_EQ(log.Count("ToUnicode string overflow for CID"), 1);
    // Capacity 0 writes nothing, not even before the buffer (the offset of a later CID of
    // the range is never added to a unit that was not copied).
    guard[0] = guard[1] = guard[2] = 0x1111;
    EXPECT_EQ(GetException(p->m_pExceptions, p->m_nExceptions, p->m_pPool,
                           static_cast<unsigned short>(pRange->m_nFirst + 1), guard + 1, 0),
              0u);
    EXPECT_EQ(guard[0], 0x1111);
    EXPECT_EQ(guard[1], 0x1111);
    // CID 0 is no exception, so nothing is found here, although GetUnicodes gives U+FFFD for it.
    EXPECT_EQ(GetException(p->m_pExceptions, p->m_nExceptions, p->m_pPool, 0, guard, 3), 0u);
    // An empty table may come with null pointers; the count of 0 keeps them from being read.
    EXPECT_EQ(GetException(nullptr, 0, nullptr, 0, guard, 3), 0u);
}

TEST(PdfTables, CJKTablesEqualPopplerData)
{
    // One collection's directory stands for the whole package, whose CID-to-Unicode files are read
    // further down as well.
    if (access("/usr/share/poppler/cMap/Adobe-Japan1", R_OK) != 0)
        GTEST_SKIP() << "poppler-data is not installed";
    bool bSkip = false;
    std::string const out = Peer(Tool("gen_cjk_tables.py") + " --dump", &bSkip);
    ASSERT_FALSE(out.empty());
    // Our tables in the dump's form.
    std::ostringstream ours;
    for (int i = 0; i < g_nStandardCMaps; ++i) {
        CStandardCMap const& r = g_StandardCMap[i];
        // A missing base is written as "-" so that each line keeps its number of fields. Order,
        // spaces and line ends have to match the script's dump byte for byte.
        ours << "cmap " << r.m_szName << " " << r.m_szOrdering << " " << (r.m_szBase ? r.m_szBase : "-") << " "
             << (r.m_bVertical ? 1 : 0) << "\n";
        // The order of the keys is part of the form: one-byte, two-byte, then the two notdef
        // kinds.
        char const* const keys[] = {"r1", "r2", "n1", "n2"};
        int const counts[] = {r.m_nRanges1, r.m_nRanges2, r.m_nNotdef1, r.m_nNotdef2};
        CCodeRange const* ranges[] = {r.m_pRanges1, r.m_pRanges2, r.m_pNotdef1, r.m_pNotdef2};
        for (int k = 0; k < 4; ++k) {
            for (int j = 0; j < counts[k]; ++j)
                ours << keys[k] << " " << ranges[k][j].m_nFirst << " " << ranges[k][j].m_nLast << " "
                     << ranges[k][j].m_nValue << "\n";
        }
    }
    for (int i = 0; i < g_nOrderings; ++i) {
        COrdering const& o = g_Ordering[i];
        ours << "ordering " << o.m_szName << "\n";
        for (int j = 0; j < o.m_nRanges; ++j)
            ours << "range " << o.m_pRanges[j].m_nFirst << " " << o.m_pRanges[j].m_nLast << " " << o.m_pRanges[j].m_nValue
                 << "\n";
        for (int j = 0; j < o.m_nExceptions; ++j) {
            ours << "exception " << o.m_pExceptions[j].m_nFirst << " " << o.m_pExceptions[j].m_nLast;
            // Writes the units from the offset up to the ending zero, which itself is not printed.
            for (unsigned short const* u = o.m_pPool + o.m_pExceptions[j].m_nValue; *u; ++u)
                ours << " " << *u;
            ours << "\n";
        }
    }
    // Tests the truth of the comparison instead of using EXPECT_EQ, which would print both texts
    // with their tens of thousands of lines on a mismatch.
    EXPECT_TRUE(ours.str() == out) << "the tables differ from poppler-data; rerun tools/gen_cjk_tables.py";

    // Every single value against poppler-data's own CID-to-Unicode files, which are older
    // than its collection maps: they differ in a few CIDs (fullwidth and compatibility
    // forms); the maps win.
    int const kDifferent[] = {15, 124, 67, 44};
    for (int i = 0; i < g_nOrderings; ++i) {
        COrdering const* p = g_Ordering + i;
        std::string const text = vorlex_test::ReadFile(std::string("/usr/share/poppler/cidToUnicode/Adobe-") + p->m_szName);
        ASSERT_FALSE(text.empty()) << p->m_szName;
        std::istringstream lines(text);
        std::string line;
        // The line number is the CID. Starting at -1 and counting before any line is skipped gives
        // the first line CID 0 and keeps later CIDs right after an empty line.
        int nCID = -1;
        int nSame = 0;
        int nDifferent = 0;
        while (std::getline(lines, line)) {
            ++nCID;
            if (line.empty() || nCID == 0 || nCID > 0xFFFF)
                continue;
            unsigned long const nValue = std::stoul(line, nullptr, 16);
            CCodeRange const* pEnd = p->m_pRanges + p->m_nRanges;
            // Finds the first range that begins after the CID; the one before it is the only one
            // that can hold it. This needs the ranges in ascending order.
            CCodeRange const* pRange = std::upper_bound(p->m_pRanges, pEnd, nCID, [](int c, CCodeRange const& r) {
                return c < r.m_nFirst;
            });
            // The order matters: the test for the first range comes before the step back, which
            // would otherwise leave the array. After the step pRange is the candidate the next
            // comparison uses. Values of 0 or beyond 16 bits are passed over, as a plain range
            // cannot hold them.
            if (nValue == 0 || nValue > 0xFFFF || pRange == p->m_pRanges || nCID > (--pRange)->m_nLast)
                continue;
            // A CID's value is that of the range plus its distance from the first CID: in a range
            // from CID 100 with the value 0x3000, CID 103 is 0x3003.
            if (static_cast<unsigned long>(pRange->m_nValue + (nCID - pRange->m_nFirst)) == nValue)
                ++nSame;
            else
                ++nDifferent;
        }
        std::printf("%s: %d single values as in cidToUnicode, %d differ\n", p->m_szName, nSame, nDifferent);
        EXPECT_EQ(nDifferent, kDifferent[i]) << p->m_szName;
        // Without a lower bound, a file that matched hardly any range could pass on the number of
        // differences alone.
        EXPECT_GT(nSame, 15000) << p->m_szName;
    }
}
