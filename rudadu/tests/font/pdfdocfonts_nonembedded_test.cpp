// Installed fonts referenced without their programs: the generated ToUnicode maps byte
// for byte, the widths and their runs, the dictionaries written, the shared font cache,
// and written documents read by poppler and qpdf.
#include <rudadu/document/pdfdoc.h>
#include <rudadu/font/pdffont.h>
#include <rudadu/fontprog/pdffontprogram.h>
#include <rudadu/font/pdfinstalledfonts.h>
#include <rudadu/syntax/pdflibrary.h>
#include <rudadu/syntax/pdfobject.h>

#include <duzuru/core/ruvbufferedstream.h>
#include <duzuru/system/ruvfilestream.h>
#include <duzuru/core/ruvstream.h>

#include "document/pdfdoc_testutil.h"
#include "vorlex_test_records.h"
#include "vorlex_test_tools.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace PDF;
using vorlex_test::U;
using vorlex_test::U16;
using vorlex_test::U8;

namespace {

// Returns the generated ToUnicode CMap as text. An empty vector is turned into a null map, which
// stands for a font without any Unicode values, while nGlyphs still sets the code space.
std::string CMap(unsigned short const* szName, std::vector<uint16_t> const& map, int nGlyphs)
{
    RUV::CObjectPtr<RUV::CMemoryStream> const pStream(new RUV::CMemoryStream());
    EXPECT_TRUE(NonEmbeddedFont::WriteToUnicode(pStream.get(), szName, map.empty() ? nullptr : map.data(), nGlyphs));
    return pdfdoctest::Bytes(pStream.get());
}

// The registry and the CMap name come from the same font name but are passed separately, because a
// PDF string and a PDF name escape differently: "(" becomes "\(" in one and "#28" in the other.
// The last argument is the highest glyph number in four hexadecimal digits, so 0x60 glyphs give
// 005F.
std::string Head(std::string const& registry, std::string const& cmapName, std::string const& last)
{
    return "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n/CIDSystemInfo << /Registry (" + registry +
           ") /Ordering (UCS) /Supplement 0 >> def\n/CMapName " + cmapName +
           " def\n/CMapType 2 def\n1 begincodespacerange\n<0000> <" + last + ">\nendcodespacerange\n";
}

std::string const kTail = "endcmap CMapName\ncurrentdict /CMap defineresource pop\nend\nend\n";

// A glyph-to-Unicode map of nGlyphs entries with u(g) for the glyphs first to last.
template <class F>
std::vector<uint16_t> Map(int nGlyphs, int nFirst, int nLast, F u)
{
    // Zero marks a glyph without a Unicode value. Both ends of the filled part are included, so
    // nLast must be below nGlyphs.
    std::vector<uint16_t> map(static_cast<size_t>(nGlyphs), 0);
    for (int g = nFirst; g <= nLast; ++g)
        map[static_cast<size_t>(g)] = static_cast<uint16_t>(u(g));
    return map;
}

// The name is held in UTF-16, as the writer takes it; expected is the whole CMap and not an
// excerpt.
struct SCMapCase {
    char const* szWhat;
    U16 name;
    std::vector<uint16_t> map;
    int nGlyphs;
    std::string expected;
};

TEST(NonEmbeddedFontCMap, ByteExactCases)
{
    // A range may not cross a multiple of 256 on either side. Glyphs 00F0 to 010F are cut at 0100
    // and each glyph block gets its own section. With the offset 0xE8, glyph 0017 maps to 00FF and
    // 0018 to 0100, so that cut falls inside one section holding two ranges. A jump in the values,
    // as from 0043 to 0045, also starts a new range, and zero glyphs still give the code space
    // 0000 to 0000.
    SCMapCase const cases[] = {
        {"one range", U8("LiberationSans"), Map(0x60, 0x41, 0x5A, [](int g) { return g; }), 0x60,
         Head("LiberationSans", "/LiberationSans", "005F") + "1 beginbfrange\n<0041> <005A> <0041>\nendbfrange\n" +
             kTail},
        {"glyph block boundary", U8("F"), Map(0x120, 0xF0, 0x10F, [](int g) { return g + 0x10; }), 0x120,
         Head("F", "/F", "011F") + "1 beginbfrange\n<00F0> <00FF> <0100>\nendbfrange\n" +
             "1 beginbfrange\n<0100> <010F> <0110>\nendbfrange\n" + kTail},
        // The Unicode values cross U+0100 inside one glyph block: cut there as well.
        {"unicode block boundary", U8("F"), Map(0x30, 0x10, 0x20, [](int g) { return g + 0xE8; }), 0x30,
         Head("F", "/F", "002F") + "2 beginbfrange\n<0010> <0017> <00F8>\n<0018> <0020> <0100>\nendbfrange\n" + kTail},
        {"zero ends a range", U8("F"), {0, 0x41, 0x42, 0, 0x43, 0x45, 0x46}, 7,
         Head("F", "/F", "0006") + "3 beginbfrange\n<0001> <0002> <0041>\n<0004> <0004> <0043>\n" +
             "<0005> <0006> <0045>\nendbfrange\n" + kTail},
        {"no ranges", U8("F"), {}, 5, Head("F", "/F", "0004") + kTail},
        {"no glyphs", U8("F"), {}, 0, Head("F", "/F", "0000") + kTail},
        // Outside PDFDocEncoding: "?"; the string's delimiters escaped, the name's too.
        {"registry text", U(u"A(B)\\\u4E2D"), {}, 1, Head("A\\(B\\)\\\\?", "/A#28B#29\\?", "0000") + kTail},
    };
    for (auto const& c : cases)
        EXPECT_EQ(CMap(c.name.c_str(), c.map, c.nGlyphs), c.expected) << c.szWhat;
}

TEST(NonEmbeddedFontCMap, BlocksOfAtMostHundredRanges)
{
    // 150 single-glyph ranges in block 0 and two in block 1.
    std::vector<uint16_t> map(0x200, 0);
    // The values go up in steps of 3, so no two neighbours can join into one range, and the loop
    // gives exactly 150 ranges.
    for (int g = 1; g <= 150; ++g)
        map[static_cast<size_t>(g)] = static_cast<uint16_t>(0x1000 + 3 * g);
    // Glyph 0x101 stays zero, which keeps these two apart although their Unicode values follow
    // each other.
    map[0x100] = 0x41;
    map[0x102] = 0x42;
    std::string const text = CMap(U8("F").c_str(), map, 0x200);
    // Only the lines that open a section are collected; each carries the number of ranges it
    // announces.
    std::vector<std::string> counts;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (line.find("beginbfrange") != std::string::npos)
            counts.push_back(line);
    }
    // The 150 ranges of block 0 are split after 100, the most a bfrange section may hold. The two
    // ranges of block 1 start a section of their own instead of filling up the one with 50.
    EXPECT_EQ(counts, (std::vector<std::string>{"100 beginbfrange", "50 beginbfrange", "2 beginbfrange"}));
    // The cut comes right after glyph 0x64, the hundredth: 0x1000 plus 3 times 100 is 0x112C, and
    // the next glyph has 0x112F.
    EXPECT_NE(text.find("<0064> <0064> <112C>\nendbfrange\n50 beginbfrange\n<0065> <0065> <112F>\n"),
              std::string::npos);
    EXPECT_NE(text.find("2 beginbfrange\n<0100> <0100> <0041>\n<0102> <0102> <0042>\nendbfrange\n"), std::string::npos);
}

// "1 [600 600] 4 [700]"
std::string Runs(CObjectPtr const& pArray)
{
    // Turns a W array into text. A number is the first glyph of a run and the bracketed list after
    // it holds the widths of that glyph and the ones following.
    std::string out;
    for (int i = 0; i < pArray->GetSize(); ++i) {
        CObjectPtr const p = pArray->GetAt(i);
        if (!out.empty())
            out += ' ';
        if (p->IsArray()) {
            out += '[';
            for (int k = 0; k < p->GetSize(); ++k)
                out += (k ? " " : "") + std::to_string(p->GetAt(k)->GetIntegerValue());
            out += ']';
        } else {
            out += std::to_string(p->GetIntegerValue());
        }
    }
    return out;
}

// The widths are indexed by glyph and dMax is handed over separately, as DefaultWidth takes it.
// The runs are in the notation of Runs, and an empty string means that no glyph differs from the
// default.
struct SWidthCase {
    std::vector<double> widths;
    unsigned nFlags;
    double dMax;
    int nDefault;
    std::string runs;
};

TEST(NonEmbeddedFontWidths, DefaultWidthAndRuns)
{
    // Without the fixed-pitch flag the default is the rounded width of glyph 0. In the first row
    // that is 500, so glyphs 0 and 3 are left out and the runs start at 1 and 4. In the third row
    // 499.5 rounds to 500 and disappears, while 500.6 becomes 501. In the fixed-pitch row 600.7 is
    // truncated to 600 for the default but rounded to 601 in the runs, so all three glyphs are
    // listed.
    SWidthCase const cases[] = {
        {{500, 600, 600, 500, 700}, 32, 700, 500, "1 [600 600] 4 [700]"},
        {{500, 600, 600, 500, 700, 600}, 32, 700, 500, "1 [600 600] 4 [700 600]"},
        {{500.4, 500.6, 499.5}, 32, 500.6, 500, "1 [501]"},
        // Fixed pitch: the largest width truncated.
        {{600.7, 600.7, 250}, 33, 600.7, 600, "0 [601 601 250]"},
        {{600, 600}, 1, 600, 600, ""},
        {{}, 32, 0, 0, ""},
        // Widths of a hostile program: held at the ends of the integer range, NaN as 0.
        {{1e300, -1e300, std::nan(""), 0}, 32, 1e300, 2147483647, "1 [-2147483648 0 0]"},
        {{0, 5}, 1, std::nan(""), 0, "1 [5]"},
    };
    for (auto const& c : cases) {
        int const n = static_cast<int>(c.widths.size());
        // The default goes into the next call because the runs leave out the glyphs that have it.
        // DW and W must therefore be computed from the same value, or the omitted glyphs would get
        // a wrong width.
        int const nDefault = NonEmbeddedFont::DefaultWidth(c.nFlags, c.dMax, c.widths.data(), n);
        EXPECT_EQ(nDefault, c.nDefault) << c.runs;
        EXPECT_EQ(Runs(NonEmbeddedFont::WidthRuns(c.widths.data(), n, nDefault)), c.runs);
    }
}

// --- documents over installed fonts ---------------------------------------------------

std::string const kLiberation = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";
// The tests check with Available that a path can be read and skip the test or the case when it
// cannot.
std::string const kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
std::string const kNimbus = "/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.t1";
// This file is a collection, so opening its program also takes the name of a face.
std::string const kNotoCJK = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";

// The collection belongs to the library instance and not to a document, so a folder added by one
// test stays visible to those after it. Tests that need a font to be absent at first use a name
// and a folder of their own.
CInstalledFontCollection* Installed()
{
    return CLibrary::GetInstance()->GetInstalledFontCollection();
}

// The system's fonts are found in the default font directories.
bool Available(std::string const& path)
{
    // Checks that the file can be read, not merely that it exists.
    return access(path.c_str(), R_OK) == 0;
}

// The URW Type 1 files end in ".t1", which the scan does not take for font files: a copy
// named ".pfb" in a folder of its own is added as a custom directory.
// Added at every call (adding a folder again does nothing): a test that re-initialises
// the library gives a new collection without it.
bool InstallNimbus()
{
    if (!Available(kNimbus))
        return false;
    // The copy is made once per process, at the first call that finds the font installed.
    static std::string const folder = [] {
        std::string const made = vorlex_test::NewScratchFolder("urw");
        vorlex_test::WriteFile(made + "/NimbusSans-Regular.pfb", vorlex_test::ReadFile(kNimbus));
        return made;
    }();
    return Installed()->AddCustomFontDirectory(folder.c_str());
}

// An empty result means that the fixture fonts could not be made, and callers skip on it.
std::string FixtureFolder()
{
    static std::string folder;
    // The folder is remembered only after the script has succeeded. After a failure it stays
    // empty, and the next call tries again in a new scratch folder instead of using a half-filled
    // one.
    if (folder.empty() && !vorlex_test::Python().empty()) {
        std::string const candidate = vorlex_test::NewScratchFolder("nonembedded");
        int nStatus = 0;
        vorlex_test::RunCommand("/usr/bin/python3 " +
                                    vorlex_test::ShellQuote(vorlex_test::SourceDir() +
                                                            "/pdfdocfonts_nonembedded_fixtures.py") +
                                    " " + vorlex_test::ShellQuote(candidate),
                                &nStatus);
        if (nStatus == 0)
            folder = candidate;
    }
    return folder;
}

struct CDoc {
    // The handler must come before the document, whose initialiser takes its address.
    vorlex_test::CRecordingHandler handler;
    CDocument document{&handler};
    // With bCompressed the file is written with object streams.
    explicit CDoc(std::string const& path = std::string(), bool bCompressed = false)
    {
        // Without a path the document is written to memory, which is enough for tests that look at
        // the objects. The tests with outside tools pass a path.
        CByteStreamPtr const pOutput =
            path.empty() ? CByteStreamPtr(new RUV::CMemoryStream()) : pdfdoctest::NewFileStream(path);
        EXPECT_TRUE(document.Create(pOutput, CTextString(), CTextString(), -1, 0, nullptr, nullptr, PDF::CString(),
                                    bCompressed));
        if (bCompressed) {
            // Object streams need PDF 1.5.
            document.GetFile()->SetVersion(RUV::CMajorMinorVersion(1, 7));
            document.SetObjStmMapping(true);
        }
    }
    // The number the next new object gets.
    int NextNumber()
    {
        // The call creates an object and so uses up a number itself. Two calls with nothing
        // between them differ by exactly 1, which is why the tests compare with the earlier number
        // plus 1 to show that no object was made.
        CObjectPtr const p = document.GetFile()->CreateObject(0, 0, eObjStmCategoryNone);
        return p->GetObjNumber();
    }
};

// The font converts to its dictionary object, so the tests read the entries of the same object
// that the document writes.
CObjectPtr Dictionary(CFont* pFont)
{
    return static_cast<CObjectPtr const&>(*pFont);
}

// Walks the entries in the order the dictionary keeps them, so a comparison with a list pins the
// order as well as the set of keys.
std::vector<std::string> Keys(CObjectPtr const& p)
{
    std::vector<std::string> keys;
    for (int i = p->GetBegin(); i != p->GetEnd(); i = p->GetNext(i))
        keys.emplace_back(p->GetKey(i));
    return keys;
}

TEST(NonEmbeddedFont, UnknownNameWritesNothingAndIsNotCached)
{
    std::string const folder = FixtureFolder();
    if (folder.empty())
        GTEST_SKIP() << "no /usr/bin/python3 with fontTools for the fixture fonts";
    CDoc doc;
    U16 const name = U8("VorlexShortTest");
    // Not installed yet: nothing made, nothing written, nothing cached.
    int const nBefore = doc.NextNumber();
    EXPECT_EQ(doc.document.CreateNonEmbeddedFont(name.c_str(), "WinAnsiEncoding"), nullptr);
    // The failed request took no object number, so not even an unused dictionary is left in the
    // file.
    EXPECT_EQ(doc.NextNumber(), nBefore + 1);
    EXPECT_EQ(doc.document.CreateNonEmbeddedFont(U8("NoSuchFontAnywhere").c_str(), "Identity-H"), nullptr);
    // A null name and a null encoding are both answered with a null font.
    EXPECT_EQ(doc.document.CreateNonEmbeddedFont(nullptr, "WinAnsiEncoding"), nullptr);
    EXPECT_EQ(doc.document.CreateNonEmbeddedFont(name.c_str(), nullptr), nullptr);
    // From here on the name that was just refused is known, because this folder holds a font with
    // it.
    ASSERT_TRUE(Installed()->AddCustomFontDirectory((folder + "/late").c_str()));
    // The failed request left no entry: this one finds the font now installed.
    CFont* pFont = doc.document.CreateNonEmbeddedFont(name.c_str(), "WinAnsiEncoding");
    ASSERT_NE(pFont, nullptr);
    // Glyph 3 (B) lies past the three widths of the program: glyph 0's width.
    CObjectPtr const pWidths = Dictionary(pFont)->GetEntry("Widths");
    // The codes 32 to 255 make 224 entries, and the width of a code is found at the code minus 32.
    ASSERT_EQ(pWidths->GetSize(), 224);
    EXPECT_EQ(pWidths->GetAt('A' - 32)->GetIntegerValue(), 700);
    // The program states only three widths, so glyph 3 takes the 432 of glyph 0; the same width is
    // expected for the code 0xE9.
    EXPECT_EQ(pWidths->GetAt('B' - 32)->GetIntegerValue(), 432);
    EXPECT_EQ(pWidths->GetAt(0xE9 - 32)->GetIntegerValue(), 432);
}

TEST(NonEmbeddedFont, SimpleTrueTypeDictionaryAndSharedCache)
{
    if (!Available(kLiberation))
        GTEST_SKIP() << "fonts-liberation2 is not installed";
    CDoc doc;
    CFont* pFont = doc.document.CreateNonEmbeddedFont(U8("LiberationSans").c_str(), "WinAnsiEncoding");
    ASSERT_NE(pFont, nullptr);
    CObjectPtr const pDict = Dictionary(pFont);
    // This simple form has no ToUnicode entry: its codes get their meaning from Encoding.
    EXPECT_EQ(Keys(pDict), (std::vector<std::string>{"Type", "Subtype", "BaseFont", "FontDescriptor", "Encoding",
                                                      "FirstChar", "LastChar", "Widths"}));
    EXPECT_STREQ(pDict->GetEntry("Subtype")->GetName(), "TrueType");
    EXPECT_STREQ(pDict->GetEntry("BaseFont")->GetName(), "LiberationSans");
    EXPECT_STREQ(pDict->GetEntry("Encoding")->GetName(), "WinAnsiEncoding");
    EXPECT_EQ(pDict->GetEntry("FirstChar")->GetIntegerValue(), 32);
    EXPECT_EQ(pDict->GetEntry("LastChar")->GetIntegerValue(), 255);
    CObjectPtr const pWidths = pDict->GetEntry("Widths");
    ASSERT_EQ(pWidths->GetSize(), 224);
    // Liberation Sans is metric-compatible with Helvetica.
    EXPECT_EQ(pWidths->GetAt(' ' - 32)->GetIntegerValue(), 278);
    EXPECT_EQ(pWidths->GetAt('A' - 32)->GetIntegerValue(), 667);
    EXPECT_EQ(pWidths->GetAt('m' - 32)->GetIntegerValue(), 833);
    CObjectPtr const pDescriptor = pDict->GetEntry("FontDescriptor");
    std::vector<std::string> keys = Keys(pDescriptor);
    // Leading, XHeight and StemH appear only when not 0; in this order.
    std::vector<std::string> const order = {"Type",    "FontName",  "FontWeight", "Flags",  "FontBBox",
                                            "ItalicAngle", "Ascent", "Descent",   "Leading", "CapHeight",
                                            "XHeight", "StemV",     "StemH",      "MaxWidth", "MissingWidth"};
    // The position moves only forward through the list. A key that is unknown or comes too early
    // runs to the end and fails, while optional keys that are missing are stepped over.
    size_t nAt = 0;
    for (auto const& key : keys) {
        while (nAt < order.size() && order[nAt] != key)
            ++nAt;
        EXPECT_LT(nAt, order.size()) << key << " out of order";
    }
    // These must be present whatever their value; the three left out of this list may be missing.
    for (char const* szRequired : {"Type", "FontName", "FontWeight", "Flags", "FontBBox", "ItalicAngle", "Ascent",
                                   "Descent", "CapHeight", "StemV", "MaxWidth", "MissingWidth"})
        EXPECT_GE(pDescriptor->GetIndex(szRequired), 0) << szRequired;
    // None of the three keys that can carry a font program may appear, since the font is only
    // referenced. GetIndex is negative for a missing key.
    for (char const* szFile : {"FontFile", "FontFile2", "FontFile3"})
        EXPECT_LT(pDescriptor->GetIndex(szFile), 0) << szFile;
    EXPECT_EQ(pDescriptor->GetEntry("FontBBox")->GetSize(), 4);
    // Bit 32 is the Nonsymbolic flag, which goes with a font that uses a standard Latin encoding.
    EXPECT_EQ(pDescriptor->GetEntry("Flags")->GetIntegerValue() & 32, 32);
    EXPECT_EQ(pDescriptor->GetEntry("MissingWidth")->GetIntegerValue(), 750); // .notdef

    // Any letter case, and the standard-font call, find the same font.
    EXPECT_EQ(doc.document.CreateNonEmbeddedFont(U8("liberationsans").c_str(), "WINANSIENCODING"), pFont);
    // Both calls look in one cache, so mixing them for the same name and encoding does not write
    // the font twice.
    EXPECT_EQ(doc.document.CreateStandardFont(U8("LiberationSans").c_str(), "WinAnsiEncoding"), pFont);
    // Another encoding is another font; a named encoding other than the two gets the
    // document's Differences dictionary, shared with the standard fonts.
    CFont* pStandard = doc.document.CreateNonEmbeddedFont(U8("LiberationSans").c_str(), "StandardEncoding");
    ASSERT_NE(pStandard, nullptr);
    EXPECT_NE(pStandard, pFont);
    CObjectPtr const pEncoding = Dictionary(pStandard)->GetEntry("Encoding");
    ASSERT_TRUE(pEncoding->IsDictionary());
    // The base is WinAnsiEncoding although StandardEncoding was asked for; the Differences array
    // carries what deviates from it.
    EXPECT_STREQ(pEncoding->GetEntry("BaseEncoding")->GetName(), "WinAnsiEncoding");
    CFont* pHelvetica = doc.document.CreateStandardFont(U8("Helvetica").c_str(), "StandardEncoding");
    ASSERT_NE(pHelvetica, nullptr);
    // Equal object numbers show that both fonts refer to one indirect object and not to two
    // dictionaries with the same content.
    EXPECT_EQ(Dictionary(pHelvetica)->GetEntry("Encoding")->GetObjNumber(), pEncoding->GetObjNumber());
}

TEST(NonEmbeddedFont, Type0FormOverTrueType)
{
    if (!Available(kDejaVu))
        GTEST_SKIP() << "fonts-dejavu-core is not installed";
    CDoc doc;
    CFont* pFont = doc.document.CreateNonEmbeddedFont(U8("DejaVuSans").c_str(), "Identity-H");
    ASSERT_NE(pFont, nullptr);
    CObjectPtr const pDict = Dictionary(pFont);
    // The Type 0 dictionary holds no widths or descriptor; those belong to the descendant font,
    // checked below.
    EXPECT_EQ(Keys(pDict),
              (std::vector<std::string>{"Type", "Subtype", "BaseFont", "Encoding", "DescendantFonts", "ToUnicode"}));
    EXPECT_STREQ(pDict->GetEntry("Subtype")->GetName(), "Type0");
    // The Type 0 font appends the encoding to its name, while its descendant keeps the plain font
    // name.
    EXPECT_STREQ(pDict->GetEntry("BaseFont")->GetName(), "DejaVuSans-Identity-H");
    EXPECT_STREQ(pDict->GetEntry("Encoding")->GetName(), "Identity-H");
    CObjectPtr const pCID = pDict->GetEntry("DescendantFonts")->GetAt(0);
    EXPECT_EQ(Keys(pCID), (std::vector<std::string>{"Type", "Subtype", "BaseFont", "CIDSystemInfo", "FontDescriptor",
                                                     "DW", "W"}));
    EXPECT_STREQ(pCID->GetEntry("Subtype")->GetName(), "CIDFontType2");
    EXPECT_STREQ(pCID->GetEntry("BaseFont")->GetName(), "DejaVuSans");
    CObjectPtr const pInfo = pCID->GetEntry("CIDSystemInfo");
    EXPECT_EQ(Keys(pInfo), (std::vector<std::string>{"Registry", "Ordering", "Supplement"}));
    EXPECT_EQ(pInfo->GetEntry("Ordering")->GetStringValue(), PDF::CString("Identity"));
    int const nDefault = pCID->GetEntry("DW")->GetIntegerValue();
    // DW and MissingWidth must agree, as both give the width of a glyph that is not listed.
    EXPECT_EQ(nDefault, pCID->GetEntry("FontDescriptor")->GetEntry("MissingWidth")->GetIntegerValue());
    EXPECT_GT(pCID->GetEntry("W")->GetSize(), 0);

    // The font file is read a second time, apart from the document, so the glyph count used for
    // comparison does not come from the dictionary under test.
    std::unique_ptr<CFontProgram> const pProgram(
        CFontProgram::Create(pdfdoctest::ReadStream(kDejaVu).get(), nullptr, true));
    ASSERT_NE(pProgram, nullptr);
    CByteStreamPtr const pDecoded = pDict->GetEntry("ToUnicode")->GetDecodedStream();
    ASSERT_TRUE(pDecoded.IsValid());
    std::string text;
    unsigned char buffer[4096];
    for (uint64_t n; (n = pDecoded->Read(buffer, sizeof buffer)) > 0;)
        text.append(reinterpret_cast<char const*>(buffer), static_cast<size_t>(n));
    char szSpace[64];
    // The code space ends at the last glyph, which is the count minus 1, written with four
    // hexadecimal digits.
    std::snprintf(szSpace, sizeof szSpace, "1 begincodespacerange\n<0000> <%04X>\nendcodespacerange\n",
                  pProgram->OnGetGlyphCount() - 1);
    EXPECT_NE(text.find(szSpace), std::string::npos);
    // The tail must stand at the very end: the last place where it is found plus its length has to
    // be the length of the text.
    EXPECT_EQ(text.rfind(kTail), text.size() - kTail.size());
}

TEST(NonEmbeddedFont, Type1ProgramIsAlwaysSimple)
{
    if (!InstallNimbus())
        GTEST_SKIP() << "fonts-urw-base35 is not installed";
    CDoc doc;
    // Identity-H is asked for on purpose. A Type 1 program has no Type 0 form here, so the request
    // yields a simple font with WinAnsiEncoding, as the checks below show.
    CFont* pFont = doc.document.CreateNonEmbeddedFont(U8("NimbusSans-Regular").c_str(), "Identity-H");
    ASSERT_NE(pFont, nullptr);
    CObjectPtr const pDict = Dictionary(pFont);
    EXPECT_STREQ(pDict->GetEntry("Subtype")->GetName(), "Type1");
    EXPECT_STREQ(pDict->GetEntry("BaseFont")->GetName(), "NimbusSans-Regular");
    EXPECT_STREQ(pDict->GetEntry("Encoding")->GetName(), "WinAnsiEncoding");
    EXPECT_EQ(pDict->GetEntry("FirstChar")->GetIntegerValue(), 32);
    EXPECT_EQ(pDict->GetEntry("LastChar")->GetIntegerValue(), 255);
    EXPECT_EQ(pDict->GetEntry("Widths")->GetSize(), 224);
    // The advance of A is 667, the same as in the Liberation Sans test, since both designs follow
    // the metrics of Helvetica.
    EXPECT_EQ(pDict->GetEntry("Widths")->GetAt('A' - 32)->GetIntegerValue(), 667);
    // Cached under the key of the request.
    EXPECT_EQ(doc.document.CreateStandardFont(U8("NimbusSans-Regular").c_str(), "Identity-H"), pFont);
}

TEST(NonEmbeddedFont, FixedPitchSymbolicAndLongNames)
{
    std::string const folder = FixtureFolder();
    if (folder.empty())
        GTEST_SKIP() << "no /usr/bin/python3 with fontTools for the fixture fonts";
    // The fonts with the special properties sit in a folder of their own, apart from the one that
    // the test with the unknown name adds late.
    ASSERT_TRUE(Installed()->AddCustomFontDirectory((folder + "/main").c_str()));
    CDoc doc;

    // Every advance 1230 / 2048 em = 600.59: DW and MissingWidth 600, MaxWidth 601.
    CFont* pFixed = doc.document.CreateNonEmbeddedFont(U8("VorlexFixedTest").c_str(), "Identity-H");
    ASSERT_NE(pFixed, nullptr);
    CObjectPtr const pCID = Dictionary(pFixed)->GetEntry("DescendantFonts")->GetAt(0);
    EXPECT_EQ(pCID->GetEntry("DW")->GetIntegerValue(), 600);
    // The default is truncated to 600 but the listed widths are rounded to 601. No glyph equals
    // the default, so all four are listed from glyph 0 on.
    EXPECT_EQ(Runs(pCID->GetEntry("W")), "0 [601 601 601 601]");
    CObjectPtr const pDescriptor = pCID->GetEntry("FontDescriptor");
    // Bit 1 is the FixedPitch flag, the one that makes the default come from the largest width.
    EXPECT_EQ(pDescriptor->GetEntry("Flags")->GetIntegerValue() & 1, 1);
    EXPECT_EQ(pDescriptor->GetEntry("MissingWidth")->GetIntegerValue(), 600);
    EXPECT_EQ(pDescriptor->GetEntry("MaxWidth")->GetIntegerValue(), 601);

    // Only a (3,0) cmap: symbolic, no Encoding entry; codes reach the F000 area.
    CFont* pSymbol = doc.document.CreateNonEmbeddedFont(U8("VorlexSymbolTest").c_str(), "WinAnsiEncoding");
    ASSERT_NE(pSymbol, nullptr);
    CObjectPtr const pDict = Dictionary(pSymbol);
    // A symbolic font keeps the encoding built into its program, although the request named
    // WinAnsiEncoding.
    EXPECT_LT(pDict->GetIndex("Encoding"), 0);
    // The mask 36 covers Symbolic (4) and Nonsymbolic (32). Exactly one of them may be set, and
    // here it must be 4.
    EXPECT_EQ(pDict->GetEntry("FontDescriptor")->GetEntry("Flags")->GetIntegerValue() & 36, 4);
    // Code 0x41 is looked up at 0xF041 in the symbol cmap; without that step it would miss the
    // glyph that has the width 700.
    EXPECT_EQ(pDict->GetEntry("Widths")->GetAt('A' - 32)->GetIntegerValue(), 700);
    EXPECT_EQ(pDict->GetEntry("Widths")->GetAt('B' - 32)->GetIntegerValue(), 800);
    EXPECT_EQ(pDict->GetEntry("Widths")->GetAt('C' - 32)->GetIntegerValue(), 500);

    // A name of 250 units fits; with "-Identity-H" it does not: refused before anything
    // is written, and not cached.
    U16 const longName(250, 'L');
    CFont* pLong = doc.document.CreateNonEmbeddedFont(longName.c_str(), "WinAnsiEncoding");
    ASSERT_NE(pLong, nullptr);
    // The name reaches the dictionary uncut, all 250 characters of it.
    EXPECT_EQ(std::string(Dictionary(pLong)->GetEntry("BaseFont")->GetName()), std::string(250, 'L'));
    int const nBefore = doc.NextNumber();
    // The suffix has 11 characters, so the full name would be 261 long.
    EXPECT_EQ(doc.document.CreateNonEmbeddedFont(longName.c_str(), "Identity-H"), nullptr);
    // The length is checked before any object is made, so the refusal uses no object number.
    EXPECT_EQ(doc.NextNumber(), nBefore + 1);
    // No null entry was left under the key: the standard-font call makes a font for it.
    EXPECT_NE(doc.document.CreateStandardFont(longName.c_str(), "Identity-H"), nullptr);
}

// A font file removed after the fonts were loaded: the open error reaches the document's
// file, no font results and nothing is cached.
TEST(NonEmbeddedFont, VanishedFontFileReportsToTheDocument)
{
    std::string const folder = FixtureFolder();
    if (folder.empty())
        GTEST_SKIP() << "no /usr/bin/python3 with fontTools for the fixture fonts";
    // A copy of its own to remove: the fixture folder serves the process (and a repeated
    // run of this test).
    std::string const gone = vorlex_test::NewScratchFolder("gone");
    vorlex_test::WriteFile(gone + "/gone.ttf", vorlex_test::ReadFile(folder + "/gone/gone.ttf"));
    ASSERT_TRUE(Installed()->AddCustomFontDirectory(gone.c_str()));
    // The lookup comes before the removal and proves that the collection knows the font. Otherwise
    // the null results below could simply mean an unknown name.
    ASSERT_NE(Installed()->GetFont(u"VorlexGoneTest"), nullptr);
    ASSERT_EQ(std::remove((gone + "/gone.ttf").c_str()), 0);
    CDoc doc;
    // The count is taken before the request, so the growth checked afterwards comes from the
    // request itself and not from creating the document.
    size_t const nBefore = doc.handler.m_records.size();
    int const nNext = doc.NextNumber();
    EXPECT_EQ(doc.document.CreateNonEmbeddedFont(U8("VorlexGoneTest").c_str(), "WinAnsiEncoding"), nullptr);
    EXPECT_GT(doc.handler.m_records.size(), nBefore) << doc.handler.Dump();
    // The program is opened before any object is made, so a failure leaves no trace in the file.
    EXPECT_EQ(doc.NextNumber(), nNext + 1);
    // A repeated request gives null again and not a font left over from the first attempt.
    EXPECT_EQ(doc.document.CreateNonEmbeddedFont(U8("VorlexGoneTest").c_str(), "WinAnsiEncoding"), nullptr);
}

// --- written documents read by the peers ----------------------------------------------

struct SPeerCase {
    // One document to write, together with what pdffonts should say about it. The encoding asked
    // for and the one expected differ where a Type 1 program is given as a simple font.
    char const* szWhat;
    std::string path;
    char16_t const* szFace; // the face of a collection
    char const* szName;
    char const* szEncoding;
    char16_t const* szText;
    char const* szType;     // pdffonts' type column
    char const* szEncodingColumn;
    // True in the Type 0 TrueType and Noto rows, so that object streams are read by the outside
    // tools as well.
    bool bObjectStreams = false;
};

// A line of pdffonts for the font: type, encoding and embedded columns by the header's
// dashes.
struct SFontsLine {
    // The fields are the first four columns of the output; emb is the text "yes" or "no" as
    // printed.
    std::string name, type, encoding, emb;
};

std::vector<SFontsLine> PdfFonts(std::string const& path)
{
    std::string const out = vorlex_test::RunCommand("pdffonts " + vorlex_test::ShellQuote(path) + " 2>/dev/null");
    std::istringstream lines(out);
    std::string line, dashes;
    // The first line holds the headings and is dropped; the second, made of dashes, gives the
    // columns.
    std::getline(lines, line);
    std::getline(lines, dashes);
    std::vector<std::pair<size_t, size_t>> columns;
    // Each run of dashes yields a start and a width: "---- --" gives 0 with 4 and 5 with 2.
    // Splitting the lines at blanks would not work, because a type such as "CID TrueType" contains
    // one.
    for (size_t i = 0; i < dashes.size();) {
        size_t const e = dashes.find(' ', i);
        size_t const end = e == std::string::npos ? dashes.size() : e;
        columns.emplace_back(i, end - i);
        i = end + 1;
    }
    // Cells are padded on the right, so only trailing blanks are removed.
    auto const trim = [](std::string s) {
        while (!s.empty() && s.back() == ' ')
            s.pop_back();
        return s;
    };
    std::vector<SFontsLine> result;
    while (std::getline(lines, line)) {
        // If pdffonts fails there is no line of dashes and no column; the result is then empty,
        // and the caller notices by the number of fonts.
        if (columns.size() < 4 || line.empty())
            continue;
        auto const column = [&](size_t k) {
            // A line that ends before a column starts gives an empty cell, because substr would
            // throw for a start beyond the end.
            return columns[k].first < line.size() ? trim(line.substr(columns[k].first, columns[k].second)) : "";
        };
        result.push_back({column(0), column(1), column(2), column(3)});
    }
    return result;
}

std::string Utf8(char16_t const* sz)
{
    U16 const text = U(sz);
    return vorlex_test::Utf8(text.c_str());
}

TEST(NonEmbeddedFont, WrittenDocumentsInPopplerAndQpdf)
{
    if (!vorlex_test::HaveTool("pdffonts") || !vorlex_test::HaveTool("pdftotext"))
        GTEST_SKIP() << "poppler-utils is not installed";
    // The simple rows use only characters that one WinAnsi byte can hold. The Identity-H rows for
    // TrueType and Noto go beyond that with Cyrillic, Greek, symbols and Japanese, which can be
    // extracted only through the generated ToUnicode map.
    SPeerCase const cases[] = {
        {"Liberation simple", kLiberation, nullptr, "LiberationSans", "WinAnsiEncoding", u"Hello, World \u00E9\u00FC",
         "TrueType", "WinAnsi"},
        {"Liberation Type 0", kLiberation, nullptr, "LiberationSans", "Identity-H", u"Hello \u0416\u03A9 \u20AC",
         "CID TrueType", "Identity-H", true},
        {"DejaVu simple", kDejaVu, nullptr, "DejaVuSans", "WinAnsiEncoding", u"Quick brown fox \u00C4", "TrueType",
         "WinAnsi"},
        {"DejaVu Type 0", kDejaVu, nullptr, "DejaVuSans", "Identity-H", u"Gr\u00FC\u00DF \u2200x \u2203y",
         "CID TrueType", "Identity-H", true},
        {"URW Type 1", kNimbus, nullptr, "NimbusSans-Regular", "Identity-H", u"Nimbus \u00E9", "Type 1", "WinAnsi"},
        {"Noto CJK simple", kNotoCJK, u"NotoSansCJKjp-Regular", "NotoSansCJKjp-Regular", "WinAnsiEncoding",
         u"Noto CJK", "Type 1", "WinAnsi"},
        {"Noto CJK Type 0", kNotoCJK, u"NotoSansCJKjp-Regular", "NotoSansCJKjp-Regular", "Identity-H",
         u"\u672C\u8A9E\u306E\u30C6\u30B9\u30C8", "CID Type 0", "Identity-H", true},
    };
    // Numbers the output files and shows at the end whether any document was written at all.
    int nWritten = 0;
    for (auto const& c : cases) {
        SCOPED_TRACE(c.szWhat);
        // The Type 1 font must be added to the collection as well as exist, so InstallNimbus is
        // called for that path only.
        if (!Available(c.path) || (c.path == kNimbus && !InstallNimbus())) {
            std::printf("skipped %s: %s is not installed\n", c.szWhat, c.path.c_str());
            continue;
        }
        // A second reading of the program, used to find glyph numbers for the content and to learn
        // whether this build can read the format.
        std::unique_ptr<CFontProgram> pProgram;
        {
            CByteStreamPtr const pData = pdfdoctest::ReadStream(c.path);
            std::string face;
            // Face names are plain ASCII, so narrowing each unit loses nothing. A null face ends
            // the loop at once and leaves the string empty, which becomes a null argument below.
            for (char16_t const* p = c.szFace; p && *p; ++p)
                face += static_cast<char>(*p);
            pProgram.reset(CFontProgram::Create(pData.get(), face.empty() ? nullptr : face.c_str(), true));
        }
        std::string const path =
            vorlex_test::ScratchPath(std::string("nonembedded_") + std::to_string(nWritten) + ".pdf");
        U16 const text = U(c.szText);
        {
            // The document lives in this block only, so it is closed and destroyed before the
            // outside tools read the file.
            CDoc doc(path, c.bObjectStreams);
            CFont* pFont = doc.document.CreateNonEmbeddedFont(U8(c.szName).c_str(), c.szEncoding);
            // The separate reading decides what to expect: if the program cannot be read here, the
            // document must not give a font either.
            if (!pProgram) {
                // The program format is not read by this build: no font, nothing cached.
                EXPECT_EQ(pFont, nullptr);
                std::printf("skipped %s: its program is not read\n", c.szWhat);
                doc.document.Close();
                continue;
            }
            ASSERT_NE(pFont, nullptr);
            pdfdoctest::AddPage(doc.document);
            // The content: codes of a simple font are the WinAnsi bytes; codes of the Type 0
            // font are the glyph ids of the program's cmap.
            std::string show;
            // The form is taken from the dictionary and not from the encoding asked for, since a
            // Type 1 program gives a simple font even for Identity-H.
            bool const bType0 = std::strcmp(Dictionary(pFont)->GetEntry("Subtype")->GetName(), "Type0") == 0;
            if (bType0) {
                // The map function takes wide characters. The texts hold no surrogate pairs, so
                // one unit is one character, and the glyph array runs parallel to this vector.
                std::vector<wchar_t> unicodes(text.begin(), text.end());
                uint16_t const* pGlyphs =
                    pProgram->OnGetCIDToGIDMap(static_cast<int>(unicodes.size()), unicodes.data());
                ASSERT_NE(pGlyphs, nullptr);
                show = "<";
                for (size_t i = 0; i < unicodes.size(); ++i) {
                    char sz[8];
                    // Identity-H reads two bytes per code, so each glyph is written with four
                    // digits: glyph 36 becomes 0024.
                    std::snprintf(sz, sizeof sz, "%04X", pGlyphs[i]);
                    show += sz;
                }
                show += "> Tj";
            } else {
                // The Latin-1 letters are the same codes in WinAnsiEncoding.
                show = "(";
                // Printable ASCII goes in as it is, apart from the parentheses and the backslash,
                // which would end or change the string. Everything else becomes three octal
                // digits, so U+00E9 is written as \351.
                for (unsigned short u : text) {
                    char sz[8];
                    std::snprintf(sz, sizeof sz, "\\%03o", u & 0xFF);
                    show += u >= 0x20 && u < 0x7F && u != '(' && u != ')' && u != '\\' ? std::string(1, char(u)) : sz;
                }
                show += ") Tj";
            }
            std::string const content = "BT /F1 24 Tf 72 700 Td " + show + " ET\n";
            CFile* pFile = doc.document.GetFile();
            CObjectPtr const pContent = pFile->CreateObject(0, 0, eObjStmCategoryNone);
            {
                // The sink has its own block, so it is released, and the content is complete,
                // before the page refers to the object.
                CByteStreamPtr const pSink = pContent->GetEncodeFilter(nullptr, CObjectPtr());
                pSink->WriteAll(reinterpret_cast<unsigned char const*>(content.data()), content.size());
            }
            // AddPage made the only page, so it is the first entry of Kids.
            CObjectPtr const pPage = doc.document.GetCatalog()->GetEntry("Pages")->GetEntry("Kids")->GetAt(0);
            pPage->AddEntry("Contents", pContent);
            CObjectPtr const pFonts(new CDictionaryObject());
            // The key F1 must match the name that the content passes to Tf.
            pFonts->AddEntry("F1", Dictionary(pFont));
            CObjectPtr const pResources(new CDictionaryObject());
            pResources->AddEntry("Font", pFonts);
            pPage->AddEntry("Resources", pResources);
            // The file is complete only after a successful Close, and everything below reads it
            // from disk.
            ASSERT_TRUE(doc.document.Close());
        }
        ++nWritten;
        std::vector<SFontsLine> const fonts = PdfFonts(path);
        // Exactly one line means that the Type 0 font and its descendant are not reported as two
        // fonts, and that no other font is used.
        ASSERT_EQ(fonts.size(), 1u);
        std::string expectedName = c.szName;
        // Only the Type 0 form has the suffix in its name. The Type 1 row asks for Identity-H too
        // but gets a simple font, so it is left out here.
        if (std::strcmp(c.szType, "Type 1") != 0 && std::strcmp(c.szEncoding, "Identity-H") == 0)
            expectedName += "-Identity-H";
        EXPECT_EQ(fonts[0].name, expectedName);
        EXPECT_EQ(fonts[0].type, c.szType);
        EXPECT_EQ(fonts[0].encoding, c.szEncodingColumn);
        // The central property of these fonts, as seen by another reader: the program is not in
        // the file.
        EXPECT_EQ(fonts[0].emb, "no");
        std::string const extracted =
            vorlex_test::RunCommand("pdftotext -q -raw -enc UTF-8 " + vorlex_test::ShellQuote(path) + " - 2>/dev/null");
        // The text has to come back unchanged, which ties together the codes in the content, the
        // encoding and the ToUnicode map. The newline ends the line and the form feed ends the
        // page.
        EXPECT_EQ(extracted, Utf8(c.szText) + "\n\f");
        // qpdf is optional: without it the poppler checks still count for the case.
        if (vorlex_test::HaveTool("qpdf")) {
            int nStatus = 0;
            std::string const check =
                vorlex_test::RunCommand("qpdf --check " + vorlex_test::ShellQuote(path) + " 2>&1", &nStatus);
            EXPECT_EQ(nStatus, 0) << check;
            EXPECT_NE(check.find("No syntax or stream encoding errors found"), std::string::npos) << check;
        }
    }
    // Cases may be skipped one by one, but a run in which all of them were skipped must not pass.
    EXPECT_GT(nWritten, 0);
}

} // namespace
