// OpenType fonts made from CFF and Type 1 programs: the table model and its values, the
// cmap chosen for the PDF font, the writes that produce them, and the judgement of
// ots-sanitize, fontTools, mutool and pdftotext on the files.
#include <rudadu/fontfile/cff.h>
#include <rudadu/fontfile/otf.h>
#include <rudadu/font/pdfencoding.h>
#include <rudadu/font/pdffont.h>
#include <rudadu/fontprog/pdffontprogram.h>
#include <rudadu/fontprog/pdffontprogram_cff.h>
#include <rudadu/fontprog/pdffontprogram_type1.h>
#include <rudadu/fontfile/pfm.h>

#include <duzuru/core/ruvbufferedstream.h>
#include <duzuru/system/ruvfilestream.h>
#include <duzuru/core/ruvgraphics.h>
#include <duzuru/core/ruvstream.h>

#include "vorlex_test_env.h"
#include "vorlex_test_tools.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <array>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using PDF::CFontProgram;
using PDF::CFontProgramType1C;

// The OpenType and the Type 1 file hold the same face, so the tests expect the same numbers of
// both, such as a width of 667 for A.
std::string const kNimbusOtf = "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf";
std::string const kItalicOtf = "/usr/share/fonts/opentype/urw-base35/NimbusRoman-Italic.otf";
std::string const kNimbusT1 = "/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.t1";

// The arguments go into a shell command as they are, so a caller has to quote text with spaces
// itself. Standard error is merged into the result: a Python traceback then shows up in the string
// that a failing expectation prints.
std::string Peer(std::string const& args)
{
    return vorlex_test::RunCommand("/usr/bin/python3 " + vorlex_test::SourceDir() +
                                   "/pdffontprogram_convert_otf_peer.py " + args + " 2>&1");
}

// Asks the same /usr/bin/python3 that Peer runs, since another interpreter on the path could have
// other modules. The output is thrown away and the exit status alone decides.
bool HaveFontTools()
{
    int status = 0;
    vorlex_test::RunCommand("/usr/bin/python3 -c 'import fontTools' >/dev/null 2>&1", &status);
    return status == 0;
}

// Has to be a macro: GTEST_SKIP returns from the function it stands in, so inside a helper it
// would leave the helper and let the test run on. The do/while makes it one statement that takes a
// semicolon.
#define REQUIRE_PEERS(font)                                                                                    \
    do {                                                                                                       \
        if (!HaveFontTools() || access((font).c_str(), R_OK) != 0)                                             \
            GTEST_SKIP() << "needs /usr/bin/python3 with fontTools and " << (font)                             \
                         << " (python3-fonttools, fonts-urw-base35)";                                          \
    } while (0)

// The bytes decide which program class comes back, so callers that need a certain one test the
// result with dynamic_cast.
std::unique_ptr<CFontProgram> Create(std::string const& b)
{
    RUV::CObjectPtr<RUV::CMemoryStream> pMemory(new RUV::CMemoryStream(b.data(), static_cast<unsigned long>(b.size())));
    return std::unique_ptr<CFontProgram>(CFontProgram::Create(pMemory.get(), nullptr, true));
}

// The bare CFF of an OpenType font, cut by fontTools into the folder.
std::unique_ptr<CFontProgramType1C> BareCFF(std::string const& font, std::string const& path)
{
    // What the script prints is not looked at here. A cut that went wrong shows in the next steps,
    // when the file does not parse as a CFF program and the caller gets null.
    Peer("cut " + font + " " + path);
    std::unique_ptr<CFontProgram> p = Create(vorlex_test::ReadFile(path));
    if (!dynamic_cast<CFontProgramType1C*>(p.get()))
        return nullptr;
    // Ownership is released only after the dynamic_cast above has confirmed the class. On the null
    // path the first pointer still owns the object and deletes it.
    return std::unique_ptr<CFontProgramType1C>(static_cast<CFontProgramType1C*>(p.release()));
}

// Runs a write callback against a file. The result is true only if the file opened, the callback
// returned true and the last buffered bytes went out, so a test can read the path right after a
// true result.
template <class F>
bool WriteToFile(std::string const& path, F&& write)
{
    RUV::CObjectPtr<RUV::CFileStream> pFile(new RUV::CFileStream(path.c_str(), RUV::CFileStream::eWrite));
    if (!pFile->IsValid())
        return false;
    RUV::CObjectPtr<RUV::CBufferedOutputStream> pOutput(new RUV::CBufferedOutputStream(pFile.get(), true));
    bool const b = write(pOutput.get());
    // Flush stands first so that it runs even when the callback failed; with the operands swapped,
    // a false b would skip it and leave bytes in the buffer.
    return pOutput->Flush() && b;
}

// Writes the program through its one-argument OnWrite and returns the result, which serves as the
// reference for the CFF table inside a converted font.
std::string Bytes(CFontProgram& p)
{
    RUV::CObjectPtr<RUV::CMemoryStream> pMemory(new RUV::CMemoryStream(0, 8192));
    {
        // The buffered stream lives in its own scope and is flushed there, so that all bytes have
        // reached the memory stream before its length is taken below.
        RUV::CObjectPtr<RUV::CBufferedOutputStream> pOutput(new RUV::CBufferedOutputStream(pMemory.get(), true));
        EXPECT_TRUE(p.OnWrite(pOutput.get()));
        pOutput->Flush();
    }
    std::string s(static_cast<size_t>(pMemory->GetLength()), '\0');
    // After the write the stream stands at its end; reading has to start again from the first
    // byte.
    pMemory->Reset();
    pMemory->ReadAll(reinterpret_cast<unsigned char*>(s.data()), s.size());
    return s;
}

// The sanitized font goes to /dev/null because only the verdict counts. The optional log receives
// the tool's messages, for the failure text of the expectation.
bool OtsAccepts(std::string const& path, std::string* pLog = nullptr)
{
    // Starts as a failure, so a run that sets no status is not taken for acceptance.
    int status = -1;
    std::string const log = vorlex_test::RunCommand("ots-sanitize " + path + " /dev/null 2>&1", &status);
    if (pLog)
        *pLog = log;
    return status == 0;
}

// Narrows zero-terminated 16-bit text to one char per unit, so that name records compare with
// plain literals. Units from 128 up become '?', and a null pointer gives an empty string.
std::string Ascii(uint16_t const* p)
{
    std::string s;
    for (; p && *p; ++p)
        s += static_cast<char>(*p < 128 ? *p : '?');
    return s;
}

// A simple PDF font in memory over a named base encoding.
struct SimpleFont : PDF::CFont {
    explicit SimpleFont(char const* szBase, bool bSymbolic = false) : encoding(szBase)
    {
        // No differences were added before Finish, so the codes keep the names of the base
        // encoding.
        encoding.Finish();
        // The tests below turn on this flag: without it the cmap is (3,1) with Unicode values,
        // with it (3,0) with codes in the private area.
        m_nSymbolic = bSymbolic ? 1 : 0;
    }
    PDF::CDifferenceEncoding encoding;
    PDF::CEncoding* GetEncoding() override { return &encoding; }
    // Without a ToUnicode map the conversion has only the glyph names of the encoding to go by.
    PDF::IToUnicode* GetToUnicode() override { return nullptr; }
    PDF::CToUnicode* CreateToUnicode() override { return nullptr; }
    double OnGetSpaceWidth() override { return 0; }
    int GetCIDCount() override { return 256; }
};

// Unicode values of codes 0x20..0x7E, from nBase on: 0xF000 puts them in the private area
// of symbol fonts. With bEncodes the values encode back to themselves.
struct PrintableUnicodes : PDF::IToUnicode {
    PrintableUnicodes(unsigned nBase, bool bEncodes) : m_nBase(nBase), m_bEncodes(bEncodes) {}
    // Zero stands for "no value". With base 0xF000 code 0x41 gives 0xF041, with base 0 it gives
    // 0x41, and 0x7F gives 0 in both cases.
    unsigned Value(unsigned c) const { return c >= 0x20 && c <= 0x7E ? m_nBase + c : 0; }
    bool HasUnicodes() const override { return true; }
    unsigned long GetUnicodes(unsigned short nCode, unsigned short* p, unsigned long n) const override
    {
        if (!Value(nCode))
            return 0;
        // The count is returned even when n is 0, so a caller may ask for it without giving a
        // buffer.
        if (n)
            p[0] = static_cast<unsigned short>(Value(nCode));
        return 1;
    }
    bool GetCIDToUnicodeMap(wchar_t* pMap, int nCount) const override
    {
        // Writes each entry up to nCount, zeros included, so nothing the caller left in the array
        // survives.
        for (int c = 0; c < nCount; ++c)
            pMap[c] = static_cast<wchar_t>(Value(unsigned(c)));
        return true;
    }
    void GetUnicodeSubsets(unsigned int*) const override {}
    // Value is asked with the Unicode value in place of a code, which fits base 0, the one base
    // used with m_bEncodes set: there 0x41 encodes to 0x41 and 0x20AC to -1.
    int EncodeEx(unsigned short u) const override { return m_bEncodes && Value(u) ? u : -1; }

    unsigned m_nBase;
    bool m_bEncodes;
};

// A font not flagged symbolic whose map holds only private-area values. It shows that the values
// too, and not just the flag, can lead to a Symbol cmap.
struct ToUnicodeFont : PDF::CFont {
    ToUnicodeFont() { m_nSymbolic = 0; }
    PrintableUnicodes map{0xF000, false};
    PDF::IToUnicode* GetToUnicode() override { return &map; }
    PDF::CToUnicode* CreateToUnicode() override { return nullptr; }
    double OnGetSpaceWidth() override { return 0; }
    int GetCIDCount() override { return 256; }
};

// A program with the metrics the edge cases need; its codes are its glyph indexes.
struct MetricsProgram : CFontProgram {
    // 128 glyphs, of which 1 to 3 carry the edge cases: a width too large for a signed 16-bit
    // number, one that ends in a half, and a negative one. The others are 250, so the maximum has
    // to come from an edge case.
    std::vector<double> widths = Widths();
    static std::vector<double> Widths()
    {
        std::vector<double> w(128, 250);
        w[1] = 40000;
        w[2] = 499.5;
        w[3] = -3;
        return w;
    }
    // The fractions pin down the rounding, which adds 0.5 and then truncates toward zero: -10.4
    // becomes -9.9 and then -9, -200.6 becomes -200, and 700.4 becomes 700.
    RUV::CRect box{-10.4, -200.6, 900, 700.4};
    double ascent = 720;
    double descent = -180;
    // 16-bit units that must end with a zero pushed by the test, because OnGetBaseFont hands out
    // the bare pointer. Left empty, the program has no base font name at all.
    std::vector<unsigned short> name;
    // Follows the width list, so a test that replaces the widths changes the number of glyphs with
    // it.
    int OnGetGlyphCount() const override { return static_cast<int>(widths.size()); }
    double const* OnGetWidths() override { return widths.data(); }
    bool OnGetFontBBox(RUV::CRect& r) override
    {
        r = box;
        return true;
    }
    double OnGetAscent() const override { return ascent; }
    double OnGetDescent() const override { return descent; }
    unsigned short const* OnGetBaseFont() override { return name.empty() ? nullptr : name.data(); }
};

// Searches the charset for a glyph name. A program without a charset, or without the name, gives
// -1 and not 0, so a missing name cannot pass for glyph 0, .notdef.
int GlyphNamed(CFontProgram& p, char const* sz)
{
    char const* const* names = p.OnGetCharset();
    for (int g = 0; names && g < p.OnGetGlyphCount(); ++g)
        if (names[g] && std::strcmp(names[g], sz) == 0)
            return g;
    return -1;
}

// Returns the first line of the peer's report that starts with the key and a space, without its
// newline, or an empty string if there is none.
std::string Line(std::string const& text, std::string const& key)
{
    // The newline in front ties the key to the start of a line, and the space behind it keeps
    // "map" from matching "maxp". The very first line has no newline before it, hence the separate
    // comparison below.
    size_t const n = text.find("\n" + key + " ");
    if (n == std::string::npos)
        return text.compare(0, key.size() + 1, key + " ") == 0 ? text.substr(0, text.find('\n')) : "";
    // n is the position of the newline before the match, so both the search and the copy start at
    // n + 1, and e - n - 1 leaves out the newlines at both ends.
    size_t const e = text.find('\n', n + 1);
    return text.substr(n + 1, e == std::string::npos ? std::string::npos : e - n - 1);
}

} // namespace

// The table model of a conversion, field by field, then the written font before the peers.
TEST(FontProgramConvertOTF, TablesOfANonSymbolicFont)
{
    REQUIRE_PEERS(kNimbusOtf);
    std::string const dir = vorlex_test::NewScratchFolder("otfconv");
    auto p = BareCFF(kNimbusOtf, dir + "/sans.cff");
    ASSERT_TRUE(p);
    // Written before the conversion, to be compared byte for byte with the CFF table further down.
    std::string const cffBytes = Bytes(*p);
    SimpleFont font("WinAnsiEncoding");
    OTF::COTF otf;
    // The program supplies the metrics and the font set the outlines; here both come from one
    // object, while EdgeValues pairs two different ones. The last argument asks for extractable
    // text.
    ASSERT_TRUE(p->ConvertToOTF(*p->m_pCFF, otf, &font, false));

    // The directory in the order the tables were added.
    char const* const kOrder[] = {"head", "hhea", "maxp", "OS/2", "name", "cmap", "post", "CFF ", "hmtx"};
    ASSERT_EQ(otf.m_nEntries, 9);
    for (int i = 0; i < 9; ++i) {
        // A tag packs four characters with the first in the highest byte: 'head' is 0x68656164, so
        // the shift by 24 gives 'h'. The fifth element ends the string for EXPECT_STREQ.
        uint32_t const t = otf.m_directory[i].tag;
        char tag[5] = {char(t >> 24), char(t >> 16), char(t >> 8), char(t), 0};
        EXPECT_STREQ(tag, kOrder[i]) << i;
    }
    RUV::CRect box;
    ASSERT_TRUE(p->OnGetFontBBox(box));
    TTF::CHead const& h = otf.m_head;
    EXPECT_EQ(h.version, 0x00010000u);
    EXPECT_EQ(h.fontRevision, 0x00010000u);
    EXPECT_EQ(h.magicNumber, 0x5F0F3CF5u);
    EXPECT_EQ(h.flags, 0x1003);
    EXPECT_EQ(h.unitsPerEm, 1000);
    // The creation time differs from run to run, so the test can only ask that one of its halves
    // is set.
    EXPECT_GT(h.created[1] | h.created[0], 0u);
    EXPECT_EQ(h.xMin, static_cast<int>(box.left + 0.5));
    EXPECT_EQ(h.lowestRecPPEM, 9);
    EXPECT_EQ(h.fontDirectionHint, 2);
    EXPECT_EQ(h.macStyle, 0);

    int const n = p->OnGetGlyphCount();
    double const* w = p->OnGetWidths();
    int nMax = 0;
    for (int g = 0; g < n; ++g) {
        // An ASSERT, so that a systematic error stops at the first wrong glyph and does not print
        // one failure for each glyph of the font.
        ASSERT_EQ(otf.m_hmtx.hMetrics[g].advanceWidth, static_cast<int>(w[g] + 0.5)) << g;
        EXPECT_EQ(otf.m_hmtx.hMetrics[g].leftSideBearing, 0);
        nMax = std::max(nMax, static_cast<int>(w[g] + 0.5));
    }
    TTF::Chhea const& hh = otf.m_hhea;
    EXPECT_EQ(hh.version, 0x00010000u);
    EXPECT_EQ(hh.lineGap, 100);
    EXPECT_EQ(hh.advanceWidthMax, nMax);
    // One full metric for each glyph, with no shortened run of equal widths at the end of hmtx.
    EXPECT_EQ(hh.numberOfHMetrics, n);
    EXPECT_EQ(hh.caretSlopeRise, 1);
    EXPECT_EQ(hh.caretSlopeRun, 0);
    // The ascender is the larger of the rounded ascent and the rounded box top, so that glyphs are
    // not cut off where the box reaches above the stated ascent.
    EXPECT_EQ(hh.ascender, std::max<int>(static_cast<int>(p->OnGetAscent() + 0.5), static_cast<int>(box.top + 0.5)));
    // Version 0.5, the form for fonts with CFF outlines; apart from the version it holds just the
    // glyph count.
    EXPECT_EQ(otf.m_maxp.version, 0x00005000u);
    EXPECT_EQ(otf.m_maxp.numGlyphs, n);

    // Seven Windows names.
    ASSERT_EQ(otf.m_name.count, 7);
    std::string const base = "NimbusSans-Regular";
    char const* const kNames[] = {"This is a font which is temporarily installed. Do not use!",
                                  base.c_str(),
                                  "Regular",
                                  "PDF:NimbusSans-Regular:001.000",
                                  base.c_str(),
                                  "Version 1.0",
                                  base.c_str()};
    for (int i = 0; i < 7; ++i) {
        TTF::CNameRecord const& r = otf.m_name.m_pRecords[i];
        EXPECT_EQ(r.platformID, 3);
        EXPECT_EQ(r.encodingID, 1);
        // 1033 is the Windows language number for US English.
        EXPECT_EQ(r.languageID, 1033);
        EXPECT_EQ(r.nameID, uint32_t(i));
        EXPECT_EQ(Ascii(r.text), kNames[i]);
    }

    // A (3,1) cmap by the WinAnsi names.
    ASSERT_EQ(otf.m_cmap.numTables, 1);
    TTF::CEncodingRecord const& r = otf.m_cmap.m_pTables[0];
    EXPECT_EQ(r.platformID, 3);
    EXPECT_EQ(r.encodingID, 1);
    EXPECT_EQ(r.format, 4);
    EXPECT_EQ(r.Lookup(0x41), GlyphNamed(*p, "A"));
    EXPECT_EQ(r.Lookup(0x42), GlyphNamed(*p, "B"));
    // WinAnsi has the Euro at code 128, yet it is found under U+20AC. This shows that the cmap is
    // keyed by Unicode value; A and B alone could not, since their codes and values are equal.
    EXPECT_EQ(r.Lookup(0x20AC), GlyphNamed(*p, "Euro"));

    // post from the font DICT, the CFF table the font set as written.
    EXPECT_EQ(otf.m_post.version, 0x00030000u);
    // An underline below the baseline has a negative position, so the field is read as a signed
    // 16-bit number before the comparison.
    EXPECT_EQ(static_cast<int16_t>(otf.m_post.underlinePosition), static_cast<int>(p->Font()->m_dUnderlinePosition));
    // The lengths must agree before memcmp, which would otherwise read past the end of the shorter
    // buffer.
    ASSERT_EQ(otf.m_cff.m_nLength, cffBytes.size());
    EXPECT_EQ(std::memcmp(otf.m_cff.m_pData, cffBytes.data(), cffBytes.size()), 0);
    EXPECT_GT(otf.m_os2.version, 0);

    std::string const path = dir + "/sans.otf";
    ASSERT_TRUE(WriteToFile(path, [&](RUV::CBufferedOutputStream* o) { return otf.Write(o); }));
    std::string log;
    EXPECT_TRUE(OtsAccepts(path, &log)) << log;
    std::string const t = Peer("tables " + path);
    EXPECT_NE(t.find("sfnt OTTO"), std::string::npos) << t;
    // fontTools adds GlyphOrder to its list, though it is no table in the file: ten entries stand
    // for the nine tables. The two spaces after CFF are the tag's own fourth character and the
    // separator.
    EXPECT_EQ(Line(t, "tags"), "tags CFF  GlyphOrder OS/2 cmap head hhea hmtx maxp name post") << t;
    EXPECT_EQ(Line(t, "maxp"), "maxp 0x5000 " + std::to_string(n)) << t;
    // The tail is copied from the line itself, so the comparison covers only the first eleven
    // characters, "cmap 3 1 4 ": platform, encoding and format.
    EXPECT_EQ(Line(t, "cmap"), "cmap 3 1 4 " + Line(t, "cmap").substr(11)) << t;
    EXPECT_EQ(Line(t, "map 0041"), "map 0041 " + std::to_string(GlyphNamed(*p, "A")) + " A 667") << t;
    // Checks the outlines after the round trip through the file: fontTools reads the written font
    // and the bare CFF, and no glyph may differ.
    std::string const same = Peer("same " + path + " " + dir + "/sans.cff");
    EXPECT_NE(same.find("glyphs " + std::to_string(n) + " differ 0"), std::string::npos) << same;
}

// The symbolic flag moves the codes to 0xF000 plus the PDF code, so A at 0x41 is looked up at
// 0xF041, even though the encoding names each of these glyphs.
TEST(FontProgramConvertOTF, SymbolicFontReachesCodesInThePrivateArea)
{
    REQUIRE_PEERS(kNimbusOtf);
    std::string const dir = vorlex_test::NewScratchFolder("otfconv");
    auto p = BareCFF(kNimbusOtf, dir + "/sans.cff");
    ASSERT_TRUE(p);
    SimpleFont font("StandardEncoding", true);
    OTF::COTF otf;
    ASSERT_TRUE(p->ConvertToOTF(*p->m_pCFF, otf, &font, false));
    ASSERT_EQ(otf.m_cmap.numTables, 1);
    TTF::CEncodingRecord const& r = otf.m_cmap.m_pTables[0];
    EXPECT_EQ(r.platformID, 3);
    EXPECT_EQ(r.encodingID, 0);
    EXPECT_EQ(r.Lookup(0xF041), GlyphNamed(*p, "A"));
    EXPECT_EQ(r.Lookup(0xF042), GlyphNamed(*p, "B"));
    // The name records take the encoding of the cmap: 0 for a symbol font, where the non-symbolic
    // font has 1.
    EXPECT_EQ(otf.m_name.m_pRecords[1].encodingID, 0);
    std::string const path = dir + "/sym.otf";
    ASSERT_TRUE(WriteToFile(path, [&](RUV::CBufferedOutputStream* o) { return otf.Write(o); }));
    std::string log;
    EXPECT_TRUE(OtsAccepts(path, &log)) << log;
    std::string const t = Peer("tables " + path);
    EXPECT_EQ(Line(t, "map F041"), "map F041 " + std::to_string(GlyphNamed(*p, "A")) + " A 667") << t;

    // Asked for extractable text, the font has no ToUnicode map to take the text from:
    // the codes stay in the symbol area.
    OTF::COTF text;
    ASSERT_TRUE(p->ConvertToOTF(*p->m_pCFF, text, &font, true));
    EXPECT_EQ(text.m_cmap.m_pTables[0].encodingID, 0);
    EXPECT_EQ(text.m_cmap.m_pTables[0].Lookup(0xF041), GlyphNamed(*p, "A"));
}

namespace {

// A composite font whose ToUnicode map gives the listed CIDs their values.
struct CIDFont : PDF::CFont, PDF::IToUnicode {
    // The font is its own ToUnicode map, so GetToUnicode returns this and the map lives exactly as
    // long as the font.
    CIDFont() { m_nSymbolic = 0; }
    std::vector<std::pair<unsigned, unsigned>> values; // CID, Unicode
    int nCIDs = 0;
    bool IsCID() const override { return true; }
    PDF::IToUnicode* GetToUnicode() override { return this; }
    PDF::CToUnicode* CreateToUnicode() override { return nullptr; }
    double OnGetSpaceWidth() override { return 0; }
    int GetCIDCount() override { return nCIDs; }
    bool HasUnicodes() const override { return true; }
    // Gives nothing, as does EncodeEx below. The values can be had only through
    // GetCIDToUnicodeMap, so the test passes only if the conversion asks for the whole map.
    unsigned long GetUnicodes(unsigned short, unsigned short*, unsigned long) const override { return 0; }
    bool GetCIDToUnicodeMap(wchar_t* pMap, int nCount) const override
    {
        // Unlisted CIDs must read as 0, "no value". Listed CIDs at or above nCount are left out,
        // as they would land behind the caller's array.
        std::fill(pMap, pMap + nCount, 0);
        for (auto const& v : values)
            if (int(v.first) < nCount)
                pMap[v.first] = static_cast<wchar_t>(v.second);
        return true;
    }
    void GetUnicodeSubsets(unsigned int*) const override {}
    int EncodeEx(unsigned short) const override { return -1; }
};

std::string const kNoto = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";

} // namespace

// A CID-keyed font set for a composite font: the glyphs of the CIDs its ToUnicode map
// names reach their values.
TEST(FontProgramConvertOTF, CIDKeyedFontForACompositeFont)
{
    REQUIRE_PEERS(kNoto);
    std::string const dir = vorlex_test::NewScratchFolder("otfconv");
    auto p = BareCFF(kNoto, dir + "/cjk.cff");
    ASSERT_TRUE(p);
    // Without this check a name-keyed font would slip through, and the test would say nothing
    // about CIDs.
    ASSERT_TRUE(p->OnIsCID());
    CIDFont font;
    // Has to exceed the CIDs listed in values, because the map drops those that do not fit its
    // count.
    font.nCIDs = p->OnGetCIDCount(nullptr);
    // The code points are passed in hex and come back as decimal triples of Unicode value, CID and
    // glyph index. In a CID-keyed font the CID and the glyph index need not be equal, so both are
    // asked for.
    std::istringstream in(Peer("cids " + kNoto + " 41,4e00,3042"));
    std::vector<std::array<unsigned, 3>> rows;
    for (unsigned u, cid, gid; in >> u >> cid >> gid;) {
        rows.push_back({u, cid, gid});
        // The font learns only the CID; the glyph index stays in rows as the expected answer. The
        // conversion has to find the way from CID to glyph by itself.
        font.values.push_back({cid, u});
    }
    // With no rows the lookup loop below would pass without checking anything.
    ASSERT_EQ(rows.size(), 3u);
    OTF::COTF otf;
    ASSERT_TRUE(p->ConvertToOTF(*p->m_pCFF, otf, &font, false));
    ASSERT_EQ(otf.m_cmap.numTables, 1);
    EXPECT_EQ(otf.m_cmap.m_pTables[0].encodingID, 1);
    for (auto const& r : rows)
        EXPECT_EQ(otf.m_cmap.m_pTables[0].Lookup(r[0]), r[2]) << r[0];
    std::string const path = dir + "/cjk.otf";
    ASSERT_TRUE(WriteToFile(path, [&](RUV::CBufferedOutputStream* o) { return otf.Write(o); }));
    std::string log;
    EXPECT_TRUE(OtsAccepts(path, &log)) << log;
    std::string const same = Peer("same " + path + " " + dir + "/cjk.cff 3000");
    EXPECT_NE(same.find(" differ 0"), std::string::npos) << same.substr(0, 2000);
}

namespace {

// A symbolic simple font whose ToUnicode map gives codes 0x20..0x7E their ASCII values.
struct SymbolicWithText : SimpleFont {
    SymbolicWithText() : SimpleFont("WinAnsiEncoding", true) {}
    // With base 0 each value equals its code, and EncodeEx leads back from the value to the code.
    PrintableUnicodes map{0, true};
    PDF::IToUnicode* GetToUnicode() override { return &map; }
};

} // namespace

// A symbolic font asked for extractable text takes the values of its ToUnicode map.
TEST(FontProgramConvertOTF, SymbolicFontWithToUnicodeGivesText)
{
    REQUIRE_PEERS(kNimbusOtf);
    std::string const dir = vorlex_test::NewScratchFolder("otfconv");
    auto p = BareCFF(kNimbusOtf, dir + "/sans.cff");
    ASSERT_TRUE(p);
    SymbolicWithText font;
    OTF::COTF plain;
    // The control run: the same program and font without the request for text stay with the Symbol
    // encoding, so the change below comes from the last argument alone.
    ASSERT_TRUE(p->ConvertToOTF(*p->m_pCFF, plain, &font, false));
    EXPECT_EQ(plain.m_cmap.m_pTables[0].encodingID, 0);
    OTF::COTF text;
    ASSERT_TRUE(p->ConvertToOTF(*p->m_pCFF, text, &font, true));
    ASSERT_EQ(text.m_cmap.numTables, 1);
    EXPECT_EQ(text.m_cmap.m_pTables[0].encodingID, 1);
    EXPECT_EQ(text.m_cmap.m_pTables[0].Lookup(0x41), GlyphNamed(*p, "A"));
    EXPECT_EQ(text.m_cmap.m_pTables[0].Lookup(0x7A), GlyphNamed(*p, "z"));
    std::string const path = dir + "/text.otf";
    ASSERT_TRUE(WriteToFile(path, [&](RUV::CBufferedOutputStream* o) { return text.Write(o); }));
    std::string log;
    EXPECT_TRUE(OtsAccepts(path, &log)) << log;
}

// Values the program's metrics decide, on a program with chosen ones.
TEST(FontProgramConvertOTF, EdgeValues)
{
    REQUIRE_PEERS(kItalicOtf);
    std::string const dir = vorlex_test::NewScratchFolder("otfconv");
    // This font supplies the font set and its DICT, while MetricsProgram supplies widths, box and
    // name. The checks below can thus tell which side a value was taken from.
    auto cff = BareCFF(kItalicOtf, dir + "/italic.cff");
    ASSERT_TRUE(cff);
    cff->Font()->m_dItalicAngle = -12.5;
    ToUnicodeFont font;

    MetricsProgram m;
    // With the "PDF:" prefix the unique name would have 604 characters, enough to reach the cut at
    // 511 checked below.
    m.name.assign(600, 'N');
    m.name.push_back(0);
    OTF::COTF otf;
    ASSERT_TRUE(m.ConvertToOTF(*cff->m_pCFF, otf, &font, false));
    EXPECT_EQ(otf.m_hmtx.hMetrics[1].advanceWidth, 0);   // 40000
    EXPECT_EQ(otf.m_hmtx.hMetrics[2].advanceWidth, 500); // 499.5
    EXPECT_EQ(otf.m_hmtx.hMetrics[3].advanceWidth, 0);   // negative
    // The maximum is taken from the widths as written: 40000 has become 0, so the rounded 499.5
    // wins over the 250 of the ordinary glyphs.
    EXPECT_EQ(otf.m_hhea.advanceWidthMax, 500);
    EXPECT_EQ(otf.m_hhea.ascender, 720);
    // The box bottom, rounded to -200, lies below the stated descent of -180 and wins, just as the
    // larger value wins for the ascender.
    EXPECT_EQ(otf.m_hhea.descender, -200);
    EXPECT_EQ(otf.m_head.xMin, -9);
    EXPECT_EQ(otf.m_head.yMin, -200);
    EXPECT_EQ(otf.m_head.xMax, 900);
    // The platform update raises yMax to the ascender.
    EXPECT_EQ(otf.m_head.yMax, 720);
    // A 16.16 fixed-point number whose fraction was dropped toward zero: -12.5 becomes -12. The
    // cast brings back the sign.
    EXPECT_EQ(static_cast<int32_t>(otf.m_post.italicAngle), -12 * 65536);
    TTF::CNameRecord const* pUnique = nullptr;
    for (int i = 0; i < otf.m_name.count; ++i)
        if (otf.m_name.m_pRecords[i].nameID == 3)
            pUnique = &otf.m_name.m_pRecords[i];
    ASSERT_TRUE(pUnique);
    // The length counts bytes, two for each of the 511 UTF-16 units: 1022.
    EXPECT_EQ(pUnique->length, 2 * 511);
    EXPECT_EQ(Ascii(pUnique->text).substr(0, 6), "PDF:NN");
    // Only private-area values: the Symbol encoding.
    EXPECT_EQ(otf.m_cmap.m_pTables[0].encodingID, 0);
    EXPECT_EQ(otf.m_cmap.m_pTables[0].Lookup(0xF021), 0x21);
    // Glyph 0x7F exists, as the program has 128 glyphs, but the map ends at 0x7E. The 0 therefore
    // comes from the missing Unicode value and not from a missing glyph.
    EXPECT_EQ(otf.m_cmap.m_pTables[0].Lookup(0xF07F), 0);

    // A lower ascent gives the box top as ascender.
    MetricsProgram low;
    // Below the box top of 700.4, which rounds to 700. The ascender then equals the box top, and
    // yMax has no reason to be raised.
    low.ascent = 650;
    low.widths = {0, 300, 300};
    OTF::COTF second;
    SimpleFont simple("WinAnsiEncoding");
    ASSERT_TRUE(low.ConvertToOTF(*cff->m_pCFF, second, &simple, false));
    EXPECT_EQ(second.m_hhea.ascender, 700);
    EXPECT_EQ(second.m_head.yMax, 700);
    // No PDF font: the program's codes through the symbol area.
    OTF::COTF third;
    ASSERT_TRUE(low.ConvertToOTF(*cff->m_pCFF, third, nullptr, false));
    EXPECT_EQ(third.m_cmap.m_pTables[0].encodingID, 0);
    // The program's code 1 is its glyph 1, found at 0xF000 + 1.
    EXPECT_EQ(third.m_cmap.m_pTables[0].Lookup(0xF001), 1);
}

// A font set that cannot be written fails the conversion, and the writes that need it
// write nothing.
TEST(FontProgramConvertOTF, FailedCFFWriteFailsTheConversion)
{
    REQUIRE_PEERS(kNimbusOtf);
    std::string const dir = vorlex_test::NewScratchFolder("otfconv");
    auto p = BareCFF(kNimbusOtf, dir + "/sans.cff");
    ASSERT_TRUE(p);
    SimpleFont font("WinAnsiEncoding");
    // A second Top DICT without its font makes the writer refuse.
    CFF::CCFF& cff = *p->m_pCFF;
    // The count is changed in the live font set, which the program's own writes use too. Until it
    // is restored the test uses only EXPECT, since a failing ASSERT would return and leave the
    // raised count in place for the program's destruction.
    int32_t const nCount = cff.m_TopDicts.m_nCount;
    cff.m_TopDicts.m_nCount = 2;
    OTF::COTF otf;
    EXPECT_FALSE(p->ConvertToOTF(cff, otf, &font, false));
    std::string const path = dir + "/broken.otf";
    // Two ways to the same conversion: the first name asks for OpenType by its ending, the second
    // relies on the flag that follows it.
    for (char const* szName : {"fnt1.otf", "fnt1.cff"}) {
        RUV::CObjectPtr<RUV::CMemoryStream> pMemory(new RUV::CMemoryStream(0, 8192));
        RUV::CObjectPtr<RUV::CBufferedOutputStream> pOutput(new RUV::CBufferedOutputStream(pMemory.get(), true));
        EXPECT_FALSE(p->OnWrite(pOutput.get(), &font, szName, true, false)) << szName;
        // Flushed before the length is read, so that bytes still held in the buffer would count
        // against the expected 0.
        pOutput->Flush();
        EXPECT_EQ(pMemory->GetLength(), 0) << szName;
    }
    cff.m_TopDicts.m_nCount = nCount;
}

// The five-argument writes of the CFF program that give OpenType fonts.
TEST(FontProgramConvertOTF, CFFProgramWritesOpenType)
{
    REQUIRE_PEERS(kNimbusOtf);
    std::string const dir = vorlex_test::NewScratchFolder("otfconv");
    auto p = BareCFF(kNimbusOtf, dir + "/sans.cff");
    ASSERT_TRUE(p);
    SimpleFont font("WinAnsiEncoding");
    // An .otf name gives OpenType without the flag, and the flag gives it for another name or for
    // none. Only the .cff name without the flag leaves the bare font set.
    struct Case {
        char const* name;
        bool flag;
        bool otf;
    } const cases[] = {{"fnt1.otf", false, true}, {"fnt1.cff", true, true}, {"fnt1.cff", false, false}, {nullptr, true, true}};
    for (Case const& c : cases) {
        // The neutral ending shows that the name argument, not the path of the stream, picks the
        // format. Each case writes the file anew.
        std::string const path = dir + "/out.bin";
        ASSERT_TRUE(WriteToFile(path, [&](RUV::CBufferedOutputStream* o) {
            return p->OnWrite(o, &font, c.name, c.flag, false);
        })) << (c.name ? c.name : "null");
        std::string const b = vorlex_test::ReadFile(path);
        ASSERT_GE(b.size(), 4u);
        // OTTO is the signature of an OpenType file with CFF outlines; a bare CFF starts with its
        // own header.
        EXPECT_EQ(b.substr(0, 4) == "OTTO", c.otf) << (c.name ? c.name : "null");
        if (c.otf) {
            std::string log;
            EXPECT_TRUE(OtsAccepts(path, &log)) << log;
        }
    }
}

// The OpenType program hands the ".otf" write to its CFF program: a rebuilt font.
TEST(FontProgramConvertOTF, OpenTypeProgramWritesARebuiltFont)
{
    REQUIRE_PEERS(kNimbusOtf);
    std::string const dir = vorlex_test::NewScratchFolder("otfconv");
    // The whole OpenType file this time, not a CFF cut from it, so the program under test is the
    // wrapper around the CFF program.
    std::unique_ptr<CFontProgram> p = Create(vorlex_test::ReadFile(kNimbusOtf));
    ASSERT_TRUE(p);
    SimpleFont font("WinAnsiEncoding");
    std::string const path = dir + "/rebuilt.otf";
    ASSERT_TRUE(WriteToFile(path, [&](RUV::CBufferedOutputStream* o) {
        return p->OnWrite(o, &font, "fnt1.otf", false, false);
    }));
    std::string log;
    EXPECT_TRUE(OtsAccepts(path, &log)) << log;
    std::string const t = Peer("tables " + path);
    // The conversion makes this unique name with its "PDF:" prefix, so finding it shows that the
    // file was rebuilt and not copied through.
    EXPECT_NE(t.find("name 3 1 1033 3 PDF:NimbusSans-Regular:001.000"), std::string::npos) << t;
    EXPECT_EQ(Line(t, "cmap").substr(0, 11), "cmap 3 1 4 ") << t;
}

// The Type 1 program's ".otf" write: outlines equal the Type 1 font's, and the font shows
// the text in a PDF as the URW OpenType font does.
TEST(FontProgramConvertOTF, Type1ProgramWritesOpenTypeThatRenders)
{
    REQUIRE_PEERS(kNimbusT1);
    std::string const dir = vorlex_test::NewScratchFolder("otfconv");
    std::unique_ptr<CFontProgram> p = Create(vorlex_test::ReadFile(kNimbusT1));
    // Makes sure the write below is the one of the Type 1 program, since Create chose the class
    // from the bytes.
    ASSERT_TRUE(dynamic_cast<PDF::CFontProgramType1*>(p.get()));
    SimpleFont font("WinAnsiEncoding");
    std::string const path = dir + "/t1.otf";
    ASSERT_TRUE(WriteToFile(path, [&](RUV::CBufferedOutputStream* o) {
        return p->OnWrite(o, &font, "fnt1.otf", false, false);
    }));
    std::string log;
    EXPECT_TRUE(OtsAccepts(path, &log)) << log;
    std::string const same = Peer("samet1 " + path + " " + kNimbusT1);
    EXPECT_NE(same.find(" differ 0"), std::string::npos) << same;
    // The Type 1 font keeps .notdef last; the OpenType font has it first, and its widths
    // and cmap follow that order.
    std::string const t = Peer("tables " + path);
    // Only the name and the width are compared. The glyph index is cut off because the program at
    // hand counts its glyphs in the Type 1 order.
    EXPECT_EQ(Line(t, "map 0041").substr(Line(t, "map 0041").rfind(" A ")), " A 667") << t;
    EXPECT_EQ(Line(t, "widths").substr(0, 11), "widths 278 ") << t;
    EXPECT_NE(t.find("name 3 1 1033 6 NimbusSans-Regular"), std::string::npos) << t;

    // The checks above need none of these tools and have already run; the skip gives up only the
    // rendering part.
    if (!vorlex_test::HaveTool("mutool") || !vorlex_test::HaveTool("pdftotext") || !vorlex_test::HaveTool("compare"))
        GTEST_SKIP() << "needs mutool (mupdf-tools), pdftotext (poppler-utils) and compare (imagemagick)";
    std::string const text = "Quick brown fox 1234";
    // The CFF program of the URW OpenType font, converted back, against the original.
    auto c = BareCFF(kNimbusOtf, dir + "/sans.cff");
    ASSERT_TRUE(c);
    std::string const ours = dir + "/ours.otf";
    ASSERT_TRUE(WriteToFile(ours, [&](RUV::CBufferedOutputStream* o) { return c->OnWrite(o, &font, "f.otf", false, false); }));
    // The text holds spaces, so it is put in single quotes for the shell.
    Peer("pdf " + ours + " " + dir + "/ours.pdf '" + text + "'");
    Peer("pdf " + kNimbusOtf + " " + dir + "/orig.pdf '" + text + "'");
    Peer("pdf " + path + " " + dir + "/t1.pdf '" + text + "'");
    // All pages are drawn at the same resolution, which the comparison pixel by pixel below
    // depends on.
    for (std::string const name : {"ours", "orig", "t1"})
        vorlex_test::RunCommand("mutool draw -q -r 150 -o " + dir + "/" + name + ".png " + dir + "/" + name +
                                ".pdf 2>&1");
    int status = -1;
    // The AE metric is the number of differing pixels. compare prints it to standard error, hence
    // the redirection; a leading 0 means that both pages look the same.
    std::string const ae = vorlex_test::RunCommand("compare -metric AE " + dir + "/ours.png " + dir + "/orig.png " +
                                                   dir + "/diff.png 2>&1", &status);
    EXPECT_EQ(ae.substr(0, 1), "0") << ae;
    for (std::string const name : {"ours", "t1"}) {
        std::string const got = vorlex_test::RunCommand("pdftotext " + dir + "/" + name + ".pdf - 2>/dev/null");
        EXPECT_NE(got.find(text), std::string::npos) << name << ": " << got;
    }
}

// The CFF program written as Type 1 for a PDF font: its encoding, names for the text, a
// grown box, and the metrics file beside it.
TEST(FontProgramConvertOTF, CFFProgramWritesType1ForAPdfFont)
{
    REQUIRE_PEERS(kNimbusOtf);
    if (!vorlex_test::HaveTool("t1disasm"))
        GTEST_SKIP() << "needs t1disasm (t1utils)";
    std::string const dir = vorlex_test::NewScratchFolder("otfconv");
    auto p = BareCFF(kNimbusOtf, dir + "/sans.cff");
    ASSERT_TRUE(p);
    // Points into the live font DICT. An empty box forces the write to work one out from the
    // glyphs, and the same pointer shows afterwards that the DICT itself was changed.
    double* b = p->Font()->m_dFontBBox;
    b[0] = b[1] = b[2] = b[3] = 0;
    SimpleFont font("WinAnsiEncoding");
    std::string const path = dir + "/out.pfb";
    ASSERT_TRUE(WriteToFile(path, [&](RUV::CBufferedOutputStream* o) {
        return p->OnWrite(o, &font, "fnt1.pfb", true, true);
    }));
    // Most of a Type 1 font is encrypted; t1disasm turns it into text in which the entries can be
    // searched.
    std::string const dis = vorlex_test::RunCommand("t1disasm " + path + " 2>&1");
    EXPECT_NE(dis.find("dup 128 /Euro put"), std::string::npos) << dis.substr(0, 2000);
    EXPECT_NE(dis.find("dup 65 /A put"), std::string::npos) << dis.substr(0, 2000);
    // Code 1 has no name in WinAnsi: a name for its (absent) text.
    EXPECT_NE(dis.find("dup 1 /uni0000 put"), std::string::npos) << dis.substr(0, 2000);
    EXPECT_EQ(dis.find("/FontBBox {0 0 0 0}"), std::string::npos);
    EXPECT_NE(dis.find("/FontBBox"), std::string::npos);
    // Glyphs reach left of the origin and above 700, so a box grown from real outlines has to show
    // both.
    EXPECT_LT(b[0], 0);
    EXPECT_GT(b[3], 700);
    // The Euro sign's charstring kept its glyph.
    EXPECT_NE(dis.find("/Euro "), std::string::npos);

    // The metrics file takes its name from the path of the output stream, out.pfb, and not from
    // the "fnt1.pfb" given to OnWrite.
    std::string const metrics = vorlex_test::ReadFile(dir + "/out.pfm");
    ASSERT_FALSE(metrics.empty());
    RUV::CObjectPtr<RUV::CMemoryStream> pMemory(
        new RUV::CMemoryStream(metrics.data(), static_cast<unsigned long>(metrics.size())));
    RUV::CObjectPtr<RUV::CBufferedInputStream> pInput(new RUV::CBufferedInputStream(pMemory.get()));
    PFM::CPFM pfm;
    ASSERT_TRUE(pfm.Read(pInput.get()));
    // Indexed by character code: 65 is A, with the same 667 that the OpenType tests expect.
    EXPECT_EQ(pfm.m_nWidths[65], 667);
    // And the Type 1 file reads back as a program.
    EXPECT_TRUE(dynamic_cast<PDF::CFontProgramType1*>(Create(vorlex_test::ReadFile(path)).get()));
}
