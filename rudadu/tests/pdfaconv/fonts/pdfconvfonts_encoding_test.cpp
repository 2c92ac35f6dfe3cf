// Encodings of converted fonts: the CMap resource text (template, codespace merging,
// blocks, pieces, the escaping of names and CIDSystemInfo texts) read back by our CMap
// parser and by mutool, the Encoding values CreateEncoding writes, and the re-encoding
// of fonts whose encoding must be rewritten, on documents made by
// pdfconvfonts_encoding_fixtures.py.
#include "pdfaconv/fonts/pdfconvfonts_encoding_testutil.h"

#include <rudadu/font/pdfencoding.h>
#include <rudadu/font/pdffont.h>
#include <rudadu/fontprog/pdffontprogram.h>
#include <rudadu/pdfafont/pdfconvfonts.h>
#include <rudadu/pdfa/pdfvalidator.h>
#include <rudadu/tables/pdftables.h>

#include <vorlex_test_tools.h>

#include <duzuru/core/ruvstream.h>
#include <duzuru/system/ruvfilestream.h>

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

using namespace PDF;
using namespace pdfaconv;
using vorlex_test::RunCommand;
using vorlex_test::ShellQuote;

namespace {

// Each entry is the first code, the last code and the CID of the first code, and later codes count
// up from it: {0x8140, 0x8142, 633} gives 0x8141 the CID 634. Entries are added in the order in
// which the test lists them.
CCodeRanges Ranges(std::vector<CCodeRange> const& list)
{
    CCodeRanges out;
    for (CCodeRange const& r : list)
        out.Add(r.m_nFirst, r.m_nLast, r.m_nValue, false);
    return out;
}

// The line feeds are dropped, so the sizes measured on these lines do not count them, and the line
// feed that ends the text adds no empty last line.
std::vector<std::string> Lines(std::string const& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

// The code-to-CID table of every one- and two-byte code, for comparison.
void ExpectSameTable(CEncoding const& expected, CEncoding const& actual)
{
    // Going through the whole code space also compares the gaps between ranges and the notdef
    // ranges, not just the mapped codes. An ASSERT here leaves this helper at the first
    // difference, but the calling test goes on with its next statement.
    for (int c = 0; c < 256; ++c)
        ASSERT_EQ(expected.GetCID1(static_cast<unsigned short>(c)), actual.GetCID1(static_cast<unsigned short>(c)))
            << "one-byte code " << c;
    for (int c = 0; c < 65536; ++c)
        ASSERT_EQ(expected.GetCID2(static_cast<unsigned short>(c)), actual.GetCID2(static_cast<unsigned short>(c)))
            << "two-byte code " << c;
}

} // namespace

// ---------------------------------------------------------------------------
// The CMap text

TEST(PdfaConvFontsEncoding, TemplateLinesAreWrittenAsTheyStand)
{
    // The range stops at 0x7E, yet the codespace expected below is <00> <FF>: without two-byte
    // codes the one-byte codespace is written whole instead of being fitted to the ranges.
    CCodeRanges const one = Ranges({{0x20, 0x7E, 1}});
    SCMapProgram cmap;
    cmap.szName = "VorlexTest-H";
    cmap.szOrdering = "Japan1";
    cmap.nSupplement = 2;
    // The object number comes back as the last number of the XUID array, here [ 99 10 17].
    cmap.nObjNumber = 17;
    cmap.pCID1 = &one;
    std::string const text = FormatCMapProgram(cmap);
    std::string const expected = "%!PS-Adobe-3.0 Resource-CMap\n"
                                 "%%DocumentNeededResources: ProcSet (CIDInit)\n"
                                 "%%IncludeResource: ProcSet (CIDInit)\n"
                                 "%%BeginResource: CMap (VorlexTest-H)\n"
                                 "%%Title: (VorlexTest-H Adobe Japan1 2)\n"
                                 "%%Version: 1.000000\n"
                                 "%%EndComments\n"
                                 "/CIDInit /ProcSet findresource begin\n"
                                 "12 dict begin\n"
                                 "begincmap\n"
                                 "/CIDSystemInfo 3 dict dup begin\n"
                                 "  /Registry (Adobe) def\n"
                                 "  /Ordering (Japan1) def\n"
                                 "  /Supplement 2 def\n"
                                 "end def\n"
                                 "/CMapName /VorlexTest-H def\n"
                                 "/CMapVersion 1.000000 def\n"
                                 "/CMapType 1 def\n"
                                 "/XUID [ 99 10 17] def\n"
                                 "/WMode 0 def\n"
                                 "1 begincodespacerange\n"
                                 "  <00> <FF>\n"
                                 "endcodespacerange\n"
                                 "1 begincidrange\n"
                                 "  <20> <7E> 1\n"
                                 "endcidrange\n"
                                 "endcmap\n"
                                 "CMapName currentdict /CMap defineresource pop\n"
                                 "end\n"
                                 "end\n"
                                 "%%EndResource\n"
                                 "%%EOF\n";
    // The whole text is compared, so a changed space, a missing line or a different order of the
    // definitions fails here, even where a CMap parser would read the same table.
    EXPECT_EQ(text, expected);

    // A predefined base is named; a vertical CMap says so.
    cmap.szUseCMap = "90ms-RKSJ-H";
    // The program from above is reused, so just the base and the writing mode differ. The search
    // string below includes the neighbouring lines, because it also fixes the place of the usecmap
    // line between CMapVersion and CMapType.
    cmap.bVertical = true;
    std::string const based = FormatCMapProgram(cmap);
    EXPECT_NE(based.find("/CMapVersion 1.000000 def\n/90ms-RKSJ-H usecmap\n/CMapType 1 def\n"), std::string::npos);
    EXPECT_NE(based.find("/WMode 1 def\n"), std::string::npos);
}

TEST(PdfaConvFontsEncoding, CodespaceBlocksAndPieces)
{
    // One set of one-byte and two-byte ranges, with the pieces of text that the written CMap must
    // contain. The pieces include line ends and block counts, so a block that is split or counted
    // differently is not found.
    struct SCase {
        char const* szWhat;
        std::vector<CCodeRange> one;
        std::vector<CCodeRange> two;
        std::vector<char const*> wanted;
    };
    // The CIDs go up by two while the codes go up by one (code 0 has CID 1, code 1 has CID 3), so
    // no two neighbours continue one another and the 250 entries stay 250 lines. They need blocks
    // of 100, 100 and 50, which start at codes 0x00, 0x64 and 0xC8 with CIDs 1, 201 and 401.
    std::vector<CCodeRange> many;
    for (int i = 0; i < 250; ++i)
        many.push_back(
            {static_cast<std::uint16_t>(i), static_cast<std::uint16_t>(i), static_cast<std::uint16_t>(2 * i + 1)});
    // With one-byte codes present, the two-byte codespace is built from the first bytes in use,
    // each with second bytes 00 to FF: 8140-9FFC becomes <8100> <9FFF>. A CID range is cut where
    // its first byte changes and the CID moves on by the codes already written: 8140-81FF holds
    // 192 codes, so <8200> starts at 1 + 192 = 193, and <8300> at 193 + 256 = 449.
    std::vector<SCase> const cases = {
        {"two-byte only", {}, {{0x8140, 0x817E, 633}}, {"1 begincodespacerange\n  <0000> <FFFF>\nendcodespacerange\n"}},
        {"merged codespace",
         {{0x00, 0x7F, 1}, {0xA0, 0xDF, 200}},
         {{0x8140, 0x9FFC, 633}, {0xE040, 0xFCFC, 7000}},
         {"4 begincodespacerange\n  <00> <7F>\n  <A0> <DF>\n  <8100> <9FFF>\n  <E000> <FCFF>\nendcodespacerange\n"}},
        {"pieces at first-byte boundaries",
         {},
         {{0x8140, 0x837E, 1}},
         {"3 begincidrange\n  <8140> <81FF> 1\n  <8200> <82FF> 193\n  <8300> <837E> 449\nendcidrange\n"}},
        {"blocks of 100",
         many,
         {},
         {"100 begincidrange\n  <00> <00> 1\n", "endcidrange\n100 begincidrange\n  <64> <64> 201\n",
          "endcidrange\n50 begincidrange\n  <C8> <C8> 401\n"}},
    };
    for (SCase const& c : cases) {
        CCodeRanges const one = Ranges(c.one);
        CCodeRanges const two = Ranges(c.two);
        SCMapProgram cmap;
        cmap.szName = "T";
        cmap.pCID1 = &one;
        cmap.pCID2 = &two;
        std::string const text = FormatCMapProgram(cmap);
        for (char const* sz : c.wanted)
            EXPECT_NE(text.find(sz), std::string::npos) << c.szWhat << ":\n" << text;
        // Every block stays within 100 lines.
        for (std::string const& line : Lines(text))
            if (line.find("begincidrange") != std::string::npos) {
                // The count stands at the start of the line, and stoi stops at the space behind
                // it, so "100 begincidrange" gives 100. A line without a leading number would
                // throw and fail the test.
                EXPECT_LE(std::stoi(line), 100) << c.szWhat;
            }
    }

    // A range over 256 first bytes is one block of its own, cut every 100 lines.
    CCodeRanges const wide = Ranges({{0x0000, 0xFFFF, 0}});
    CCodeRanges const small = Ranges({{0x0010, 0x0011, 5}});
    SCMapProgram cmap;
    cmap.pCID2 = &wide;
    std::string const text = FormatCMapProgram(cmap);
    EXPECT_NE(text.find("100 begincidrange\n  <0000> <00FF> 0\n"), std::string::npos);
    // One piece for each of the 256 first bytes makes 256 lines, written as blocks of 100, 100 and
    // 56.
    EXPECT_NE(text.find("endcidrange\n56 begincidrange\n"), std::string::npos);
    std::unique_ptr<CEmbeddedCMapEncoding> const pParsed = Parse(text);
    ASSERT_NE(pParsed, nullptr);
    // The range starts at code 0 with CID 0, so a code and its CID are equal. A piece that started
    // with a wrong CID would shift its whole row: 0x1234 lies in the piece that must start at
    // <1200> with 4608.
    EXPECT_EQ(pParsed->GetCID2(0xFFFF), 0xFFFF);
    EXPECT_EQ(pParsed->GetCID2(0x1234), 0x1234);
    (void)small;
}

TEST(PdfaConvFontsEncoding, WrittenCMapsReadBackToTheSameTable)
{
    // Ranges of one and two bytes with notdef ranges, in several shapes.
    std::mt19937 random(118);
    // The generator has a fixed seed, so a failing round comes back with the same ranges on the
    // next run.
    for (int round = 0; round < 6; ++round) {
        CCodeRanges one;
        CCodeRanges two;
        CCodeRanges notdef1;
        CCodeRanges notdef2;
        int nCode = 0;
        // Ranges of 1 to 12 codes are followed by gaps of 0 to 4 codes. A gap of 0 puts two ranges
        // side by side with unrelated CIDs, which must not run into each other when written.
        while (nCode < 0x80) {
            int const nLength = 1 + static_cast<int>(random() % 12);
            // The last code is capped at 0x7F, which keeps the one-byte CID ranges clear of the
            // notdef range that starts at 0xA0.
            int const nLast = std::min(0x7F, nCode + nLength - 1);
            one.Add(static_cast<std::uint16_t>(nCode), static_cast<std::uint16_t>(nLast),
                    static_cast<std::uint16_t>(random() % 9000), false);
            nCode = nLast + 1 + static_cast<int>(random() % 5);
        }
        nCode = 0x8140;
        while (nCode < 0xEFFF) {
            // Odd rounds take up to 700 codes, so that ranges run over several first bytes and
            // have to be cut into pieces. Even rounds stay at 90 or fewer and give many short
            // ranges, which fill more than one block.
            int const nLength = 1 + static_cast<int>(random() % (round % 2 ? 700 : 90));
            // The cap at 0xEFFF leaves 0xF040 and above to the notdef ranges. The highest CID
            // possible is 19999 + 699 = 20698, so the 16-bit values cannot wrap within a range.
            int const nLast = std::min(0xEFFF, nCode + nLength - 1);
            two.Add(static_cast<std::uint16_t>(nCode), static_cast<std::uint16_t>(nLast),
                    static_cast<std::uint16_t>(random() % 20000), false);
            nCode = nLast + 1 + static_cast<int>(random() % 300);
        }
        // The codes of a notdef range share one CID instead of counting up, so 0xA0 and 0xDF both
        // stand for CID 1 here. The two-byte ranges use 2 and 3, so that a mix-up between them
        // shows.
        notdef1.Add(0xA0, 0xDF, 1, false);
        notdef2.Add(0xF040, 0xF0FC, 2, false);
        notdef2.Add(0xF140, 0xF1FC, 3, false);
        // The model takes the same ranges straight from memory and never passes through the text,
        // so a difference from the parsed CMap comes from the writing or the reading of it.
        CEmbeddedCMapEncoding const model(one.GetData(), static_cast<int>(one.GetCount()), two.GetData(),
                                          static_cast<int>(two.GetCount()), notdef1.GetData(),
                                          static_cast<int>(notdef1.GetCount()), notdef2.GetData(),
                                          static_cast<int>(notdef2.GetCount()), "Round", false, "Japan1");
        SCMapProgram cmap;
        cmap.szName = "Round";
        cmap.szOrdering = "Japan1";
        cmap.pCID1 = &one;
        cmap.pCID2 = &two;
        cmap.pNotdef1 = &notdef1;
        cmap.pNotdef2 = &notdef2;
        std::string const text = FormatCMapProgram(cmap);
        // Parse returns null when the text cannot be read, so the result is checked before the
        // tables are compared.
        std::unique_ptr<CEmbeddedCMapEncoding> const pParsed = Parse(text);
        ASSERT_NE(pParsed, nullptr);
        ExpectSameTable(model, *pParsed);
        EXPECT_STREQ(pParsed->GetName(), "Round");
    }
}

TEST(PdfaConvFontsEncoding, MutoolReadsTheWrittenCMapAsWeDo)
{
    REQUIRE_ENCODING_FIXTURES();
    if (!vorlex_test::HaveTool("mutool"))
        GTEST_SKIP() << "needs mutool";
    // One- and two-byte codes over merged codespace ranges and pieces; CIDs are glyphs
    // of DejaVu Sans through an Identity CIDToGIDMap.
    CCodeRanges const one = Ranges({{0x20, 0x40, 3}, {0x41, 0x5A, 36}, {0xA0, 0xBF, 100}});
    // The first range covers three first bytes and so is written in pieces. The lead bytes 0x81 to
    // 0x83 and 0x90 lie outside the one-byte ranges, so a reader can tell from the first byte how
    // long a code is.
    CCodeRanges const two = Ranges({{0x8140, 0x837E, 300}, {0x9000, 0x9005, 1200}});
    SCMapProgram cmap;
    // Unbalanced parentheses and backslashes go into the name and the system info here, so that a
    // second reader also has to get past their escapes to reach the ranges.
    cmap.szName = "Vorlex(Test)\\H";
    cmap.szRegistry = "Ado(be";
    cmap.szOrdering = "Iden)tity\\";
    cmap.pCID1 = &one;
    cmap.pCID2 = &two;
    std::string const text = FormatCMapProgram(cmap);
    std::string const folder = vorlex_test::NewScratchFolder("pdfa-cmap-mutool");
    // The stream is a temporary that is closed at the end of this statement, so the file is
    // complete before the script opens it.
    std::ofstream(folder + "/t.cmap", std::ios::binary) << text;
    // The codes sit at range ends and on both sides of a cut: 0x81FF is the last code of one piece
    // and 0x8200 the first of the next, and their CIDs must follow on, 491 and 492.
    std::vector<unsigned> const codes = {0x20, 0x41, 0x5A, 0xA5, 0x8140, 0x81FF, 0x8200, 0x837E, 0x9003};
    std::string hex;
    char sz[8];
    for (unsigned c : codes) {
        // The number of digits carries the length of the code: two for a one-byte code and four
        // for a two-byte code. The digits are joined without separators, so the codespace ranges
        // decide how the string is split.
        std::snprintf(sz, sizeof sz, c < 256 ? "%02X" : "%04X", c);
        hex += sz;
    }
    int status = 0;
    // The script first builds a PDF around the CMap that shows these codes. The glyph numbers are
    // then read from that PDF, so the first call must have succeeded before the second one means
    // anything.
    RunCommand("/usr/bin/python3 " + ShellQuote(Script()) + " cmapdoc " + ShellQuote(folder + "/t.cmap") + " " + hex +
                   " " + ShellQuote(folder + "/t.pdf"),
               &status);
    ASSERT_EQ(status, 0);
    std::string const gids =
        RunCommand("/usr/bin/python3 " + ShellQuote(Script()) + " tracegids " + ShellQuote(folder + "/t.pdf"), &status);
    ASSERT_EQ(status, 0);
    std::unique_ptr<CEmbeddedCMapEncoding> const pParsed = Parse(text);
    ASSERT_NE(pParsed, nullptr);
    EXPECT_STREQ(pParsed->GetRegistry(), "Ado(be");
    EXPECT_STREQ(pParsed->GetOrderingText(), "Iden)tity\\");
    // The Identity map makes the glyph number equal to the CID, so the CIDs of our parser can be
    // compared with the traced glyphs, one to a line.
    std::string expected;
    for (unsigned c : codes)
        expected += std::to_string(c < 256 ? pParsed->GetCID1(static_cast<unsigned short>(c))
                                           : pParsed->GetCID2(static_cast<unsigned short>(c))) +
                    "\n";
    EXPECT_EQ(gids, expected);
    // The numbers are also fixed here, since two readers could agree on a CMap that was written
    // wrong. For 0x837E the CID is 300 + (0x837E - 0x8140) = 300 + 574 = 874.
    EXPECT_EQ(expected, "3\n36\n61\n105\n300\n491\n492\n874\n1203\n");
}

// The names, registry and ordering reach the PostScript strings escaped, so that a
// parenthesis or backslash cannot end them early and be read as CMap program.
TEST(PdfaConvFontsEncoding, StringsAreEscapedAndLinesNeverCutAnEscape)
{
    // The second argument limits the escaped text, not the input. "ab(" needs four bytes once
    // escaped, so with a limit of 3 the parenthesis is dropped whole. An octal escape takes four
    // bytes, so "ab" and \001 need six and do not fit into 5.
    EXPECT_EQ(EscapePSString("Ad(o)be\\", 100), "Ad\\(o\\)be\\\\");
    EXPECT_EQ(EscapePSString("a\nb\xE9", 100), "a\\012b\\351");
    EXPECT_EQ(EscapePSString("ab(", 3), "ab");
    EXPECT_EQ(EscapePSString("ab\x01", 5), "ab");

    CCodeRanges const one = Ranges({{0x41, 0x43, 7}});
    // Written without escapes, this text would close its string, define another ordering and
    // supplement, and map 0x41 to CID 999. The checks after parsing look for exactly these values:
    // CID 7, supplement 0 and the real ordering.
    std::string hostile =
        "X) def /Ordering (Evil) def /Supplement 99 def end def 1 begincidrange <41> <41> 999 endcidrange (";
    std::string longName(400, '(');
    // The other two texts are about the cut. 400 parentheses escape to 800 bytes in steps of two,
    // and the backslash with 300 bytes of 0xFF to 2 + 1200 bytes in steps of two and then four, so
    // a cut at a fixed byte count could land inside an escape.
    for (std::string const& registry : {hostile, longName, std::string("\\") + std::string(300, '\xFF')}) {
        SCMapProgram cmap;
        cmap.szName = registry.c_str();
        cmap.szRegistry = registry.c_str();
        cmap.szOrdering = "Ord)\\er";
        cmap.pCID1 = &one;
        std::string const text = FormatCMapProgram(cmap);
        for (std::string const& line : Lines(text)) {
            // The CMapName line holds a PostScript name of at most 255 bytes.
            EXPECT_LE(line.size(), line.rfind("/CMapName ", 0) == 0 ? 255u + 14u : 255u);
            // Registry and ordering lines always end their string and definition.
            if (line.rfind("  /Registry (", 0) == 0 || line.rfind("  /Ordering (", 0) == 0) {
                // The closing parenthesis must survive the cut, or the string would run on into
                // the following lines. The prefix matched above is longer than five characters, so
                // the substr start cannot go below zero.
                EXPECT_EQ(line.substr(line.size() - 5), ") def") << line;
            }
            // No line ends inside an escape: a backslash run is even or ends in digits.
            std::size_t nSlashes = 0;
            // The count runs backwards from the end of the line. Pairs are escaped backslashes,
            // while an odd one left over would join the line feed to the string as an escape.
            for (std::size_t i = line.size(); i > 0 && line[i - 1] == '\\'; --i)
                ++nSlashes;
            EXPECT_EQ(nSlashes % 2, 0u) << line;
        }
        std::unique_ptr<CEmbeddedCMapEncoding> const pParsed = Parse(text);
        ASSERT_NE(pParsed, nullptr);
        EXPECT_EQ(pParsed->GetCID1(0x41), 7);
        EXPECT_EQ(pParsed->GetSupplement(), 0);
        EXPECT_STREQ(pParsed->GetOrderingText(), "Ord)\\er");
        // Just this text is short enough to be written whole. The two long ones are cut to fit the
        // line, so they cannot read back equal to their input.
        if (registry == hostile) {
            EXPECT_EQ(pParsed->GetRegistry(), hostile);
        }
    }
}

// ---------------------------------------------------------------------------
// Encoding values

TEST(PdfaConvFontsEncoding, DifferencesAndNames)
{
    CConv conv("");
    CConverter& converter = conv.converter;
    {
        // WinAnsiEncoding already has A at 65, so the listed code is no difference and the plain
        // name is enough. As in the blocks below, Finish comes after the last AddCode and before
        // the encoding is used.
        CDifferenceEncoding same("WinAnsiEncoding");
        same.AddCode(65, "A");
        same.Finish();
        CObjectPtr const p = converter.CreateEncoding(&same, nullptr);
        EXPECT_TRUE(p->IsName() && p->NameIs("WinAnsiEncoding"));
    }
    {
        // StandardEncoding is not among the names that PDF allows for BaseEncoding, so no such
        // name may be written. Codes 65 and 66 follow each other and share one number: 65, alpha,
        // beta makes three entries.
        CDifferenceEncoding standard("StandardEncoding");
        standard.AddCode(65, "alpha");
        standard.AddCode(66, "beta");
        standard.Finish();
        CObjectPtr const p = converter.CreateEncoding(&standard, nullptr);
        ASSERT_TRUE(p->IsDictionary());
        EXPECT_TRUE(p->GetEntry("Type")->NameIs("Encoding"));
        EXPECT_FALSE(RUV::IsObjectAddress(p->GetEntry("BaseEncoding").get()) && p->GetEntry("BaseEncoding")->IsName());
        CObjectPtr const pDiff = p->GetEntry("Differences");
        ASSERT_EQ(pDiff->GetSize(), 3);
        EXPECT_EQ(pDiff->GetAt(0)->GetIntegerValue(), 65);
        EXPECT_TRUE(pDiff->GetAt(1)->NameIs("alpha"));
        EXPECT_TRUE(pDiff->GetAt(2)->NameIs("beta"));
    }
    {
        // An encoding without a base writes the names it lists. 32 and 33 form one run and 65
        // starts a new one with its own number, which gives five entries: 32, space, exclam, 65,
        // A.
        CDifferenceEncoding none(nullptr);
        none.AddCode(32, "space");
        none.AddCode(33, "exclam");
        none.AddCode(65, "A");
        none.AddCode(66, "");
        none.Finish();
        CObjectPtr const p = converter.CreateEncoding(&none, nullptr);
        ASSERT_TRUE(p->IsDictionary());
        CObjectPtr const pDiff = p->GetEntry("Differences");
        ASSERT_EQ(pDiff->GetSize(), 5);
        EXPECT_EQ(pDiff->GetAt(0)->GetIntegerValue(), 32);
        EXPECT_TRUE(pDiff->GetAt(2)->NameIs("exclam"));
        EXPECT_EQ(pDiff->GetAt(3)->GetIntegerValue(), 65);
        EXPECT_TRUE(pDiff->GetAt(4)->NameIs("A"));
    }
    {
        // MacRomanEncoding is a permitted base and has another glyph at 128, so here the result is
        // a dictionary that keeps the base name.
        CDifferenceEncoding mac("MacRomanEncoding");
        mac.AddCode(128, "Euro");
        mac.Finish();
        CObjectPtr const p = converter.CreateEncoding(&mac, nullptr);
        ASSERT_TRUE(p->IsDictionary());
        EXPECT_TRUE(p->GetEntry("BaseEncoding")->NameIs("MacRomanEncoding"));
    }
    // The test owns the encoding made here and passes a plain pointer on. A predefined CMap comes
    // out as its name, with no stream written for it.
    std::unique_ptr<CEncoding> const pIdentity(CEncoding::Create("Identity-H", true));
    ASSERT_NE(pIdentity, nullptr);
    EXPECT_TRUE(converter.CreateEncoding(pIdentity.get(), nullptr)->NameIs("Identity-H"));
    EXPECT_TRUE(converter.CreateEncoding(&CEncoding::m_winansi, nullptr)->NameIs("WinAnsiEncoding"));
    // Without an encoding there is no object to write, which the caller sees as a pointer that is
    // not an object address.
    EXPECT_FALSE(RUV::IsObjectAddress(converter.CreateEncoding(nullptr, nullptr).get()));
}

TEST(PdfaConvFontsEncoding, CMapStreamsWithBasesAndTheDescendantsSystemInfo)
{
    REQUIRE_ENCODING_FIXTURES();
    CConv conv("cidjp.pdf");
    CFont* const pPlain = conv.Font("F1");
    CFont* const pHostile = conv.Font("F2");
    ASSERT_TRUE(pPlain && pHostile);
    CCodeRanges const two = Ranges({{0x8140, 0x8142, 633}});
    // The encoding itself says Japan1, while the font passed along with it below has another
    // registry and ordering. This shows which of the two reaches the output.
    CEmbeddedCMapEncoding const vertical(nullptr, 0, two.GetData(), 1, nullptr, 0, nullptr, 0, "Vorlex-V", true,
                                         "Japan1");
    CObjectPtr const pStream = conv.converter.CreateEncoding(&vertical, pHostile);
    ASSERT_TRUE(pStream->IsStream() || pStream->IsDictionary());
    std::vector<std::string> keys;
    // The keys are collected in the order in which the dictionary gives them, because the order of
    // the first four is checked as well. Further keys may follow them.
    for (int i = pStream->GetBegin(); i != pStream->GetEnd(); i = pStream->GetNext(i))
        keys.push_back(pStream->GetKey(i));
    ASSERT_GE(keys.size(), 4u);
    EXPECT_EQ(keys[0], "Type");
    EXPECT_EQ(keys[1], "CMapName");
    EXPECT_EQ(keys[2], "CIDSystemInfo");
    EXPECT_EQ(keys[3], "WMode");
    EXPECT_EQ(pStream->GetEntry("WMode")->GetIntegerValue(), 1);
    CObjectPtr const pInfo = pStream->GetEntry("CIDSystemInfo");
    // The dictionary holds the registry and ordering of the font's descendant as they are. The
    // escaped forms belong to the PostScript text of the stream and are checked there.
    EXPECT_EQ(std::string(pInfo->GetEntry("Registry")->GetStringValue().ToStringView()), "Ad(o)be\\");
    EXPECT_EQ(std::string(pInfo->GetEntry("Ordering")->GetStringValue().ToStringView()), "Jap)an1");
    std::string const text = DecodedText(pStream);
    EXPECT_NE(text.find("  /Registry (Ad\\(o\\)be\\\\) def\n"), std::string::npos) << text;
    EXPECT_NE(text.find("  /Ordering (Jap\\)an1) def\n"), std::string::npos);
    // The number in the XUID array is the object number of the CMap stream itself, so the object
    // must have its number before the text is formatted.
    EXPECT_NE(text.find("/XUID [ 99 10 " + std::to_string(pStream->GetObjNumber()) + "] def\n"), std::string::npos);
    EXPECT_NE(text.find("/WMode 1 def\n"), std::string::npos);
    std::unique_ptr<CEmbeddedCMapEncoding> const pParsed = Parse(text);
    ASSERT_NE(pParsed, nullptr);
    EXPECT_STREQ(pParsed->GetRegistry(), "Ad(o)be\\");
    EXPECT_EQ(pParsed->GetCID2(0x8141), 634);

    // A base that is a predefined CMap is a name and a "usecmap" line.
    auto pOnPredefined =
        Parse(std::string("/CIDInit /ProcSet findresource begin 12 dict begin begincmap "
                          "/90ms-RKSJ-H usecmap endcmap CMapName currentdict /CMap defineresource pop end end"));
    ASSERT_NE(pOnPredefined, nullptr);
    ASSERT_NE(pOnPredefined->GetBase(), nullptr);
    CObjectPtr const pOver = conv.converter.CreateEncoding(pOnPredefined.get(), pPlain);
    EXPECT_TRUE(pOver->GetEntry("UseCMap")->NameIs("90ms-RKSJ-H"));
    EXPECT_NE(DecodedText(pOver).find("/90ms-RKSJ-H usecmap\n"), std::string::npos);
    // A horizontal CMap leaves WMode out of the dictionary, but the program text still states it
    // as 0.
    EXPECT_FALSE(pOver->GetEntry("WMode")->IsInteger());
    EXPECT_NE(DecodedText(pOver).find("/WMode 0 def\n"), std::string::npos);

    // PDF/A lets an embedded CMap use predefined CMaps only: an embedded base is written
    // into the CMap that uses it, whose own ranges win where both map a code.
    CFile* const pFile = conv.converter.GetOutputFile();
    // Makes a CMap stream object in the output file from plain text. The memory stream is set back
    // to its start before Encode reads from it.
    auto stream = [pFile](std::string const& data) {
        CObjectPtr const p = pFile->CreateObject(0, 0, eObjStmCategoryNone);
        RUV::CObjectPtr<RUV::CMemoryStream> const pData(
            new RUV::CMemoryStream(data.data(), static_cast<unsigned long>(data.size())));
        pData->Seek(0);
        p->Encode(pData.get(), nullptr, CObjectPtr());
        return p;
    };
    CObjectPtr const pBaseStream =
        stream("/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /Base def "
               "1 begincodespacerange <00> <FF> endcodespacerange 2 begincidrange <41> <42> 5 <61> <63> 20 "
               "endcidrange endcmap CMapName currentdict /CMap defineresource pop end end");
    pBaseStream->AddEntry("CMapName", CObjectPtr(new CNameObject("Base")));
    CObjectPtr const pTopStream =
        stream("/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /Top def "
               "1 begincodespacerange <00> <FF> endcodespacerange 1 begincidrange <61> <62> 9 "
               "endcidrange endcmap CMapName currentdict /CMap defineresource pop end end");
    pTopStream->AddEntry("CMapName", CObjectPtr(new CNameObject("Top")));
    // The base hangs on the UseCMap entry of the stream dictionary, not on a usecmap line in the
    // text, so the encoding has to be built from the stream object to find it.
    pTopStream->AddEntry("UseCMap", pBaseStream);
    CEmbeddedCMapEncoding const top(pTopStream);
    ASSERT_NE(top.GetBase(), nullptr);
    CObjectPtr const pTop = conv.converter.CreateEncoding(&top, pPlain);
    EXPECT_FALSE(pTop->GetEntry("UseCMap")->IsStream());
    EXPECT_FALSE(pTop->GetEntry("UseCMap")->IsName());
    EXPECT_EQ(DecodedText(pTop).find("usecmap"), std::string::npos);
    // Reading the written text back shows that it stands alone: the parsed CMap has no base, so
    // the CIDs below come from its own ranges.
    std::unique_ptr<CEmbeddedCMapEncoding> const pFlat = Parse(DecodedText(pTop));
    ASSERT_NE(pFlat, nullptr);
    EXPECT_EQ(pFlat->GetBase(), nullptr);
    // The base maps 0x61-0x63 to 20-22 and the top CMap maps 0x61-0x62 to 9-10. So 0x61 and 0x62
    // take the CIDs of the top, 0x63 keeps 22 from the base, and 0x41 and 0x42, which the top does
    // not map, keep 5 and 6.
    for (auto const& [nCode, nCID] : {std::pair{0x41, 5}, {0x42, 6}, {0x61, 9}, {0x62, 10}, {0x63, 22}})
        EXPECT_EQ(pFlat->GetCID1(nCode), nCID) << std::hex << nCode;
}

// ---------------------------------------------------------------------------
// Re-encoding

TEST(PdfaConvFontsEncoding, SymbolicTrueTypeTakesTheBuiltInCodes)
{
    REQUIRE_ENCODING_FIXTURES();
    CConv conv("symbol.pdf");
    CFont* const pGood = conv.Font("F1");
    CFont* const pSpace = conv.Font("F2");
    ASSERT_TRUE(pGood && pSpace);
    for (CFont* pFont : {pGood, pSpace})
        pFont->m_nValidationFlags |= 0x2;
    // The flags set by hand above must be in place before the merge, and the merge comes before
    // the decision. The font references read below hold the result of these steps.
    conv.converter.MergeFontFlags();
    conv.converter.DecideFonts();
    CFontRef* const pRef = conv.converter.GetFontRef(pGood);
    ASSERT_NE(pRef, nullptr);
    ASSERT_TRUE(pRef->m_bSymbolic);
    ASSERT_TRUE(pRef->m_bReencode) << "to Type 0: " << pRef->m_bToType0;
    EXPECT_EQ(pRef->m_nCount, 256);
    // The table is indexed by the old code and gives the new one: text that showed 65 will show
    // 0x61, while the space stays at 32.
    EXPECT_EQ(pRef->m_pReencoding[32], 32);
    EXPECT_EQ(pRef->m_pReencoding[65], 0x61);
    EXPECT_EQ(pRef->m_pReencoding[66], 0x62);
    ASSERT_NE(pRef->m_pEncoding, nullptr);
    EXPECT_STREQ(pRef->m_pEncoding->GetName(), "SymbolEncoding");
    // The used marks follow the new codes. 0x61 is marked because old code 65 moved there, and 65
    // itself is no longer marked.
    EXPECT_TRUE(pRef->m_pUsed[0x61] && pRef->m_pUsed[0x62] && pRef->m_pUsed[32]);
    EXPECT_FALSE(pRef->m_pUsed[65]);
    EXPECT_TRUE(pGood->m_nValidationFlags & 0x80);

    // The second font ends the other way: it becomes a Type 0 font, so it gets neither a table of
    // new codes nor a simple encoding.
    CFontRef* const pOther = conv.converter.GetFontRef(pSpace);
    ASSERT_NE(pOther, nullptr);
    EXPECT_TRUE(pOther->m_bToType0);
    EXPECT_FALSE(pOther->m_bReencode);
    EXPECT_EQ(pOther->m_pEncoding, nullptr);
}

TEST(PdfaConvFontsEncoding, PdfA1TrueTypeTakesWinAnsiThenMacRoman)
{
    REQUIRE_ENCODING_FIXTURES();
    CConv conv("simple1.pdf", ePDFA1b);
    CFont* const pWin = conv.Font("F1");
    CFont* const pMac = conv.Font("F2");
    ASSERT_TRUE(pWin && pMac);
    for (CFont* pFont : {pWin, pMac})
        pFont->m_nValidationFlags |= 0x2 | 0x4;
    conv.converter.MergeFontFlags();
    conv.converter.DecideFonts();
    // The expected encoding of one font and the new codes for its old codes 1 and 2.
    struct SCase {
        CFont* pFont;
        char const* szEncoding;
        int nA;
        int nB;
    };
    // In MacRomanEncoding 0xDE is the fi ligature, which WinAnsiEncoding does not have, so the
    // second font needs the other encoding. The first font's glyphs fit WinAnsiEncoding at 65 and
    // 66.
    for (SCase const& c : {SCase{pWin, "WinAnsiEncoding", 65, 66}, SCase{pMac, "MacRomanEncoding", 65, 0xDE}}) {
        CFontRef* const pRef = conv.converter.GetFontRef(c.pFont);
        ASSERT_NE(pRef, nullptr);
        ASSERT_NE(pRef->m_pEncoding, nullptr) << c.szEncoding << " symbolic " << pRef->m_bSymbolic << " type0 "
                                              << pRef->m_bToType0 << " encoding "
                                              << (c.pFont->GetEncoding() ? c.pFont->GetEncoding()->GetName() : "-");
        EXPECT_STREQ(pRef->m_pEncoding->GetName(), c.szEncoding);
        ASSERT_TRUE(pRef->m_bReencode);
        EXPECT_EQ(pRef->m_pReencoding[1], c.nA);
        EXPECT_EQ(pRef->m_pReencoding[2], c.nB);
        // The decision takes back the flag 0x4 that was set by hand above, and the used marks have
        // moved to the new codes.
        EXPECT_FALSE(c.pFont->m_nValidationFlags & 0x4);
        EXPECT_TRUE(pRef->m_pUsed[c.nA] && pRef->m_pUsed[c.nB]);
    }
}

TEST(PdfaConvFontsEncoding, PdfA2Type1StandardEncodingGetsDifferencesOverMacRoman)
{
    REQUIRE_ENCODING_FIXTURES();
    CConv conv("simple1.pdf", ePDFA2b);
    CFont* const pFont = conv.Font("F3");
    ASSERT_NE(pFont, nullptr);
    pFont->m_nValidationFlags |= 0x2;
    conv.converter.MergeFontFlags();
    conv.converter.DecideFonts();
    CFontRef* const pRef = conv.converter.GetFontRef(pFont);
    ASSERT_NE(pRef, nullptr);
    // The cast gives null both for a missing encoding and for one of another type, so the
    // assertion covers the two cases.
    auto const* const pDiff = dynamic_cast<CDifferenceEncoding const*>(pRef->m_pEncoding);
    ASSERT_NE(pDiff, nullptr);
    ASSERT_NE(pDiff->GetBaseEncoding(), nullptr);
    EXPECT_STREQ(pDiff->GetBaseEncoding()->GetName(), "MacRomanEncoding");
    // The used codes, quoteright included (MacRoman's 0x27 is quotesingle), are listed.
    EXPECT_TRUE(pDiff->IsListed('H') && pDiff->IsListed('i') && pDiff->IsListed('\''));
    EXPECT_STREQ(pDiff->Decode('\''), "quoteright");
    CObjectPtr const pValue = conv.converter.CreateEncoding(pDiff, pFont);
    ASSERT_TRUE(pValue->IsDictionary());
    CObjectPtr const pArray = pValue->GetEntry("Differences");
    // Three codes are listed, but H and i have the same names in MacRomanEncoding and are left
    // out. What remains is the number 39 and its name, two entries.
    ASSERT_EQ(pArray->GetSize(), 2);
    EXPECT_EQ(pArray->GetAt(0)->GetIntegerValue(), 39);
    EXPECT_TRUE(pArray->GetAt(1)->NameIs("quoteright"));
}

TEST(PdfaConvFontsEncoding, PredefinedCMapBecomesAnEmbeddedCMapOfTheUsedRanges)
{
    REQUIRE_ENCODING_FIXTURES();
    CConv conv("cidjp.pdf");
    CFont* const pFont = conv.Font("F1");
    ASSERT_NE(pFont, nullptr);
    // The font is not embedded: the re-encoding alone, without the program decision.
    pFont->m_nValidationFlags = 0x2;
    // ReencodeFont works on the font reference, so the reference is created first. The test calls
    // the two steps itself instead of going through DecideFonts.
    CFontRef* const pRef = conv.converter.CreateFontRef(pFont);
    conv.converter.ReencodeFont(pFont);
    auto const* const pCMap = dynamic_cast<CEmbeddedCMapEncoding const*>(pRef->m_pEncoding);
    ASSERT_NE(pCMap, nullptr);
    EXPECT_STREQ(pCMap->GetName(), "VorlexMincho");
    EXPECT_STREQ(pCMap->GetOrderingText(), "Japan1");
    // The font still gives its original encoding after the re-encoding, which makes it the
    // reference for the CIDs below.
    CEncoding* const pOriginal = pFont->GetEncoding();
    // The three shown codes keep their CIDs; each kept range holds a used CID.
    EXPECT_EQ(pCMap->GetCID1(0x41), pOriginal->GetCID1(0x41));
    EXPECT_EQ(pCMap->GetCID2(0x82A0), pOriginal->GetCID2(0x82A0));
    EXPECT_EQ(pCMap->GetCID2(0x889F), pOriginal->GetCID2(0x889F));
    // Walks the CIDs a range stands for, from its value on: a range of three codes with value 633
    // covers 633 to 635. The index is compared with m_nCount before the mark is read. An empty
    // list passes, so the CID checks above are what show that the ranges exist.
    auto holdsUsed = [pRef](CCodeRanges const& list) {
        for (std::size_t i = 0; i < list.GetCount(); ++i) {
            bool bUsed = false;
            for (unsigned c = list[i].m_nValue; c <= unsigned(list[i].m_nValue + list[i].m_nLast - list[i].m_nFirst);
                 ++c)
                bUsed = bUsed || (int(c) < pRef->m_nCount && pRef->m_pUsed[c]);
            if (!bUsed)
                return false;
        }
        return true;
    };
    EXPECT_TRUE(holdsUsed(pCMap->GetCIDRanges(1)));
    EXPECT_TRUE(holdsUsed(pCMap->GetCIDRanges(2)));
    // Three codes are shown, so keeping just the ranges that hold them leaves at most three, and
    // fewer when two codes share a range.
    EXPECT_LE(pCMap->GetCIDRanges(1).GetCount() + pCMap->GetCIDRanges(2).GetCount(), 3u);
    // Written and read back, the CMap gives the same CIDs as the predefined one.
    CObjectPtr const pStream = conv.converter.CreateEncoding(pCMap, pFont);
    std::unique_ptr<CEmbeddedCMapEncoding> const pParsed = Parse(DecodedText(pStream));
    ASSERT_NE(pParsed, nullptr);
    EXPECT_EQ(pParsed->GetCID1(0x41), pOriginal->GetCID1(0x41));
    EXPECT_EQ(pParsed->GetCID2(0x82A0), pOriginal->GetCID2(0x82A0));
    EXPECT_EQ(pParsed->GetCID2(0x889F), pOriginal->GetCID2(0x889F));
    EXPECT_EQ(std::string(pStream->GetEntry("CIDSystemInfo")->GetEntry("Ordering")->GetStringValue().ToStringView()),
              "Japan1");
}
