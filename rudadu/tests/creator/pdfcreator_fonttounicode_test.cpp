// The ToUnicode CMaps the creator writes: the text byte for byte for the cases that fix
// the grouping of codes, the PDF/A-U rule, the used flags and the names.
#include "pdfcreator_testutil.h"

#include <rudadu/syntax/pdfcompliance.h>

#include <string>
#include <vector>

namespace {

using namespace pdfcreatortest;

// The parts of the CMap that are the same in each expected text; Expected puts the variable lines
// between them.
std::string const kHead = "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n";
std::string const kTail = "endcmap CMapName\ncurrentdict /CMap defineresource pop\nend\nend\n";

// The registry and the CMap name come in separately because the same font name is escaped
// differently in each. psName includes its slash, and blocks must end with a line break because
// the tail follows directly.
std::string Expected(std::string const& registry, std::string const& psName, std::string const& space,
                     std::string const& blocks)
{
    return kHead + "/CIDSystemInfo << /Registry (" + registry + ") /Ordering (UCS) /Supplement 0 >> def\n" +
           "/CMapName " + psName + " def\n/CMapType 2 def\n1 begincodespacerange\n" + space +
           "\nendcodespacerange\n" + blocks + kTail;
}

std::string Text(PDF::CObjectPtr const& pStream)
{
    // An invalid pointer gives an empty string, so a CMap that was not created fails a comparison
    // instead of crashing the test.
    if (!RUV::IsObjectAddress(pStream.get()))
        return std::string();
    // A decoding filter does not know its length: read to the end.
    PDF::CByteStreamPtr const pDecoded = pStream->GetDecodedStream();
    std::string text;
    unsigned char buf[4096];
    while (pDecoded.IsValid()) {
        uint64_t const n = pDecoded->Read(buf, sizeof buf);
        // Zero ends the reading. A count larger than the buffer ends it too, so append cannot read
        // past buf.
        if (n == 0 || n > sizeof buf)
            break;
        text.append(reinterpret_cast<char const*>(buf), static_cast<size_t>(n));
    }
    return text;
}

// One table row: the code count and width passed to the creator, the (code, value) pairs, and the
// code space and range blocks expected back. An empty mapped list stands for the run of 17 codes
// that the test fills in itself.
struct SCase {
    char const* szName;
    int nCount;
    bool bTwoByte;
    std::vector<std::pair<int, unsigned short>> mapped;
    std::string space;
    std::string blocks;
};

TEST(CreatorToUnicode, GroupsCodesIntoRangesAndBlocks)
{
    // Codes and values are treated differently. The step from code FF to 100 starts a new block
    // although the values follow on, while values running from 00F8 to 0108 over codes 10 to 20
    // stay in one range. For two-byte codes the code space ends at the count less one, so 512
    // gives 01FF.
    std::vector<SCase> const cases = {
        {"three codes", 256, false, {{0x41, 0x41}, {0x42, 0x42}, {0x43, 0x43}}, "<00> <FF>",
         "1 beginbfrange\n<41> <43> <0041>\nendbfrange\n"},
        {"block boundary", 512, true, {{0xFE, 0xFE}, {0xFF, 0xFF}, {0x100, 0x100}}, "<0000> <01FF>",
         "1 beginbfrange\n<00FE> <00FF> <00FE>\nendbfrange\n1 beginbfrange\n<0100> <0100> <0100>\nendbfrange\n"},
        {"values cross 256", 256, false, {}, "<00> <FF>", "1 beginbfrange\n<10> <20> <00F8>\nendbfrange\n"},
        {"a run ends where the values stop following", 256, false, {{1, 0x61}, {2, 0x62}, {3, 0x70}}, "<00> <FF>",
         "2 beginbfrange\n<01> <02> <0061>\n<03> <03> <0070>\nendbfrange\n"},
    };
    // Copies each case because the table is const and the empty list is filled in the copy.
    for (SCase c : cases) {
        SCOPED_TRACE(c.szName);
        // Codes 0x10 to 0x20 get the values 0xF8 to 0x108, which pass 0xFF in the middle of the
        // run.
        if (c.mapped.empty())
            for (int j = 0x10; j <= 0x20; ++j)
                c.mapped.push_back({j, static_cast<unsigned short>(0xF8 + j - 0x10)});
        CNewDocument<> doc;
        std::vector<unsigned short> unicodes(static_cast<size_t>(c.nCount), 0);
        for (auto const& [code, u] : c.mapped)
            unicodes[static_cast<size_t>(code)] = u;
        std::vector<unsigned short> const name = U16("F1+Font Name");
        PDF::CObjectPtr const p =
            doc.creator.CreateToUnicode(nullptr, c.nCount, unicodes.data(), c.bTwoByte, false, name.data());
        // The space in the name stays as it is in the registry string but becomes #20 in the CMap
        // name.
        EXPECT_EQ(Text(p), Expected("F1+Font Name", "/F1+Font#20Name", c.space, c.blocks));
    }
}

TEST(CreatorToUnicode, HundredEntriesPerBlock)
{
    CNewDocument<> doc;
    // 150 codes of one block whose values never follow each other: one entry each.
    std::vector<unsigned short> unicodes(256, 0);
    // A CMap block may hold at most 100 entries, so 150 ranges need one block of 100 and one of
    // 50. Each header states its own count.
    std::string first = "100 beginbfrange\n", second = "50 beginbfrange\n";
    char buf[64];
    for (int i = 0; i < 150; ++i) {
        int const code = i;
        // Steps of 7 keep neighbouring values from being consecutive, so no two codes can share a
        // range. The codes end at 0x95, inside one high byte, so only the limit of 100 can cause
        // the split.
        unicodes[static_cast<size_t>(code)] = static_cast<unsigned short>(0x4E00 + 7 * i);
        std::snprintf(buf, sizeof buf, "<%04X> <%04X> <%04X>\n", code, code, 0x4E00 + 7 * i);
        (i < 100 ? first : second) += buf;
    }
    std::vector<unsigned short> const name = U16("N");
    PDF::CObjectPtr const p = doc.creator.CreateToUnicode(nullptr, 256, unicodes.data(), true, false, name.data());
    EXPECT_EQ(Text(p), Expected("N", "/N", "<0000> <00FF>", first + "endbfrange\n" + second + "endbfrange\n"));
}

TEST(CreatorToUnicode, UsedFlagsSplitRunsOnlyWhenHonoured)
{
    CNewDocument<> doc;
    std::vector<unsigned short> unicodes(256, 0);
    for (int j = 0x41; j <= 0x45; ++j)
        unicodes[static_cast<size_t>(j)] = static_cast<unsigned short>(j);
    bool used[256] = {};
    // Code 0x43 has a value but is flagged unused. Honouring the flags must therefore cut the run
    // into 41 to 42 and 44 to 45.
    for (int j = 0x41; j <= 0x45; ++j)
        used[j] = j != 0x43;
    std::vector<unsigned short> const name = U16("U");
    // Of the two booleans after the value table, the first selects two-byte codes and the second
    // says whether the used flags are honoured.
    EXPECT_EQ(Text(doc.creator.CreateToUnicode(used, 256, unicodes.data(), false, true, name.data())),
              Expected("U", "/U", "<00> <FF>", "2 beginbfrange\n<41> <42> <0041>\n<44> <45> <0044>\nendbfrange\n"));
    // Not honoured: the table is not read, so a table that could not be read is fine.
    bool const* const pUnreadable = reinterpret_cast<bool const*>(alignof(bool) * 8);
    EXPECT_EQ(Text(doc.creator.CreateToUnicode(pUnreadable, 256, unicodes.data(), false, false, name.data())),
              Expected("U", "/U", "<00> <FF>", "1 beginbfrange\n<41> <45> <0041>\nendbfrange\n"));
    // Honoured but null: every code counts as used.
    EXPECT_EQ(Text(doc.creator.CreateToUnicode(nullptr, 256, unicodes.data(), false, true, name.data())),
              Expected("U", "/U", "<00> <FF>", "1 beginbfrange\n<41> <45> <0041>\nendbfrange\n"));
}

TEST(CreatorToUnicode, NothingWrittenWhenNothingMaps)
{
    CNewDocument<> doc;
    std::vector<unsigned short> unicodes(256, 0);
    unicodes[7] = 0x41;
    bool used[256] = {};
    std::vector<unsigned short> const name = U16("E");
    // The probe creates an object itself just to learn the current number. The second probe must
    // then get the very next one.
    int const before = doc.creator.GetFile()->CreateObject(0, 0, 9)->GetObjNumber();
    // Code 7 has a value, but the flags are honoured and all false, so nothing is left to map.
    EXPECT_FALSE(doc.creator.CreateToUnicode(used, 256, unicodes.data(), false, true, name.data()).IsValid());
    // With the last value cleared, the remaining calls cover a table of zeros, a null table and a
    // count of 0.
    unicodes[7] = 0;
    EXPECT_FALSE(doc.creator.CreateToUnicode(nullptr, 256, unicodes.data(), false, false, name.data()).IsValid());
    EXPECT_FALSE(doc.creator.CreateToUnicode(nullptr, 256, nullptr, false, false, name.data()).IsValid());
    EXPECT_FALSE(doc.creator.CreateToUnicode(nullptr, 0, unicodes.data(), false, false, name.data()).IsValid());
    // No object was made between the two probes.
    EXPECT_EQ(doc.creator.GetFile()->CreateObject(0, 0, 9)->GetObjNumber(), before + 1);
}

TEST(CreatorToUnicode, PDFAUnicodeLevelMovesNoncharactersToPrivateUse)
{
    // The size 6401 makes 6400 (0x1900) the last code. The private use area from E000 to F8FF has
    // 6400 places, so this code is the first for which E000 plus the code would fall outside.
    std::vector<unsigned short> unicodes(6401, 0);
    unicodes[5] = 0xFEFF;
    unicodes[6400] = 0xFFFE;
    std::vector<unsigned short> const name = U16("A");
    std::string const space = "<0000> <1900>";
    {
        CNewDocument<> doc(ePDFA2u);
        // The replacement depends on the code: 5 gives E005. E000 + 6400 would be F900, past the
        // end of the area, and the expected value wraps to E001 instead.
        EXPECT_EQ(Text(doc.creator.CreateToUnicode(nullptr, 6401, unicodes.data(), true, false, name.data())),
                  Expected("A", "/A", space,
                           "1 beginbfrange\n<0005> <0005> <E005>\nendbfrange\n"
                           "1 beginbfrange\n<1900> <1900> <E001>\nendbfrange\n"));
    }
    {
        // Level B makes no demand on Unicode values, so the same input keeps FEFF and FFFE.
        CNewDocument<> doc(ePDFA2b);
        EXPECT_EQ(Text(doc.creator.CreateToUnicode(nullptr, 6401, unicodes.data(), true, false, name.data())),
                  Expected("A", "/A", space,
                           "1 beginbfrange\n<0005> <0005> <FEFF>\nendbfrange\n"
                           "1 beginbfrange\n<1900> <1900> <FFFE>\nendbfrange\n"));
    }
}

TEST(CreatorToUnicode, NamesAreEscapedInTheRegistryAndTheCMapName)
{
    CNewDocument<> doc;
    std::vector<unsigned short> unicodes(256, 0);
    unicodes[0x20] = 0x20;
    // ")" ends the string and "\" escapes in a literal string; U+00E9 is a PDFDocEncoding
    // byte outside printable ASCII, U+4E00 has none.
    std::vector<unsigned short> name = U16("A) /X (B\\C");
    // Removes the terminating zero so that two more units can follow; a new one is added after
    // them.
    name.pop_back();
    name.push_back(0xE9);
    name.push_back(0x4E00);
    name.push_back(0);
    // The registry uses backslash escapes, with E9 as octal \351, and the CMap name uses # and two
    // hexadecimal digits. The backslash is escaped only in the registry, and U+4E00 becomes a
    // question mark in both.
    EXPECT_EQ(Text(doc.creator.CreateToUnicode(nullptr, 256, unicodes.data(), false, false, name.data())),
              Expected("A\\) /X \\(B\\\\C\\351?", "/A#29#20#2FX#20#28B\\C#E9?", "<00> <FF>",
                       "1 beginbfrange\n<20> <20> <0020>\nendbfrange\n"));
    // At most 127 units of the name are taken.
    std::vector<unsigned short> longName(200, 'n');
    longName.push_back(0);
    std::string const text = Text(doc.creator.CreateToUnicode(nullptr, 256, unicodes.data(), false, false,
                                                              longName.data()));
    // The closing parenthesis here and the " def" below must follow the 127th letter directly, so
    // a longer name would fail as well as a shorter one.
    EXPECT_NE(text.find("/Registry (" + std::string(127, 'n') + ")"), std::string::npos);
    EXPECT_NE(text.find("/CMapName /" + std::string(127, 'n') + " def"), std::string::npos);
}

TEST(CreatorToUnicode, WrittenFileIsCleanAndReadable)
{
    if (!HavePeers())
        GTEST_SKIP() << "qpdf or /usr/bin/python3 missing";
    CNewDocument<> doc;
    std::vector<unsigned short> unicodes(256, 0);
    unicodes[0x41] = 0x41;
    std::vector<unsigned short> const name = U16("Clean");
    PDF::CObjectPtr const p = doc.creator.CreateToUnicode(nullptr, 256, unicodes.data(), false, false, name.data());
    // An assertion that ends the test, because the next line goes through the pointer.
    ASSERT_TRUE(p.IsValid());
    int const n = static_cast<int>(p->GetObjNumber());
    std::string const path = doc.Write("tounicode.pdf");
    ExpectClean(path);
    // Looks at the object in the written file by its number, to see that the stream was compressed
    // there.
    std::string const json = Json(path, n);
    EXPECT_NE(json.find("FlateDecode"), std::string::npos) << json;
}

// Counts beyond what the code space can write are held at its size: 256 one-byte codes,
// 65536 two-byte codes.
TEST(CreatorToUnicode, CountsAreHeldAtTheCodeSpace)
{
    CNewDocument<> doc;
    std::vector<unsigned short> unicodes(70000, 0);
    unicodes[0x41] = 0x41;
    unicodes[300] = 0x42;
    // Code 300 does not fit one byte but fits two, as 012C. Code 66000 is beyond 65535 and fits
    // neither, so its value 0x43 must be absent from both results.
    unicodes[66000] = 0x43;
    std::vector<unsigned short> const name = U16("C");
    EXPECT_EQ(Text(doc.creator.CreateToUnicode(nullptr, 70000, unicodes.data(), false, false, name.data())),
              Expected("C", "/C", "<00> <FF>", "1 beginbfrange\n<41> <41> <0041>\nendbfrange\n"));
    // The code space ends at FFFF rather than at a number derived from 70000, and codes 41 and 12C
    // land in separate blocks because their high bytes differ.
    EXPECT_EQ(Text(doc.creator.CreateToUnicode(nullptr, 70000, unicodes.data(), true, false, name.data())),
              Expected("C", "/C", "<0000> <FFFF>",
                       "1 beginbfrange\n<0041> <0041> <0041>\nendbfrange\n"
                       "1 beginbfrange\n<012C> <012C> <0042>\nendbfrange\n"));
}

} // namespace
