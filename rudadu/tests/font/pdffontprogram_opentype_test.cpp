// The OpenType program with CFF outlines: the factory (files and collection members),
// metrics from the sfnt tables, widths, outlines of every URW OpenType font and a sample
// of Noto Sans CJK against fontTools, edits on both sides, subsetting and writing back
// (read by fontTools, accepted by ots-sanitize, rendered by mupdf like the source).
#include "vorlex_test_fonts.h"
#include <rudadu/fontfile/cff.h>
#include <rudadu/document/pdfdoc.h>
#include <rudadu/syntax/pdffile.h>
#include <rudadu/font/pdffont.h>
#include <rudadu/syntax/pdfobject.h>
#include <rudadu/syntax/pdfstreamobject.h>
#include <rudadu/fontprog/pdffontprogram.h>
#include <rudadu/fontprog/pdffontprogram_cff.h>
#include <rudadu/fontprog/pdffontprogram_opentype.h>
#include <rudadu/document/pdfvaluetypes.h>

#include <duzuru/core/ruvbufferedstream.h>
#include <duzuru/system/ruvfilestream.h>
#include <duzuru/core/ruvgraphics.h>
#include <duzuru/core/ruvhash.h>
#include <duzuru/core/ruvstream.h>

#include "fontprog/pdffontprogram_testutil.h"
#include "vorlex_test_env.h"
#include "vorlex_test_records.h"
#include "vorlex_test_streams.h"
#include "vorlex_test_tools.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <sstream>
#include <regex>
#include <string>
#include <vector>

namespace {

using fontprogramtest::FedBytes;
using fontprogramtest::HaveFontTools;
using fontprogramtest::OurPoints;

using PDF::CFontProgram;
using PDF::CFontProgramOpenType;
using PDF::CFontProgramType1C;
using Bytes = std::vector<unsigned char>;

// The tests read these system fonts in place and skip when one cannot be read, so a missing
// package shows as a skip. kNimbus is built from kUrw at start-up and must stay below it, because
// globals of one source file are initialised in the order they are written.
std::string const kUrw = "/usr/share/fonts/opentype/urw-base35";
std::string const kNimbus = kUrw + "/NimbusSans-Regular.otf";
std::string const kNoto = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";

// Runs the Python helper and returns what it prints. Errors are merged into the same text, so a
// traceback turns up in the comparison with "" or "ok N" and fails the test with its cause
// visible. The arguments go to the shell as they are, so a caller must quote a path that could
// hold spaces.
std::string Peer(std::string const& args)
{
    return vorlex_test::RunCommand("/usr/bin/python3 " + vorlex_test::SourceDir() +
                                   "/pdffontprogram_opentype_peer.py " + args + " 2>&1");
}

// This has to be a macro: GTEST_SKIP returns from the function it stands in, so in a helper
// function it would leave the helper and let the test run on. The do/while wrapper makes it one
// statement that takes its own semicolon.
#define REQUIRE_FONTTOOLS(font)                                                                              \
    do {                                                                                                     \
        if (!HaveFontTools(font))                                                                            \
            GTEST_SKIP() << "needs /usr/bin/python3 with fontTools and " << font                             \
                         << " (python3-fonttools, fonts-urw-base35, fonts-noto-cjk)";                        \
    } while (0)

Bytes ToBytes(std::string const& s)
{
    return Bytes(s.begin(), s.end());
}

// Puts bytes in memory through the same factory as OpenFile, but keeps the base type, so a test
// can ask with dynamic_cast which program class was chosen. The result is null when the factory
// refuses the data.
std::unique_ptr<CFontProgram> Create(Bytes const& b, char const* szName = nullptr)
{
    RUV::CObjectPtr<RUV::CMemoryStream> pMemory(new RUV::CMemoryStream(b.data(), static_cast<unsigned long>(b.size())));
    return std::unique_ptr<CFontProgram>(CFontProgram::Create(pMemory.get(), szName, true));
}

// Null stands for two cases, no program at all and a program of another class. In the second p
// still owns the object and deletes it on return; release() comes after the successful cast, so
// there is one owner at every moment.
std::unique_ptr<CFontProgramOpenType> OpenFile(std::string const& path, char const* szName = nullptr)
{
    RUV::CObjectPtr<RUV::CFileStream> pFile(new RUV::CFileStream(path.c_str(), RUV::CFileStream::eRead));
    std::unique_ptr<CFontProgram> p(CFontProgram::Create(pFile.get(), szName, true));
    auto* o = dynamic_cast<CFontProgramOpenType*>(p.get());
    if (o)
        p.release();
    return std::unique_ptr<CFontProgramOpenType>(o);
}

// Writes the program to memory and hands back the bytes. A failed OnWrite skips the flush, and the
// bytes returned are then whatever had arrived, so a test that uses them checks pOk first.
Bytes Written(CFontProgram& p, bool* pOk = nullptr)
{
    RUV::CObjectPtr<RUV::CMemoryStream> pMemory(new RUV::CMemoryStream());
    bool bWritten;
    {
        // The inner scope ends the buffered stream before the memory stream is rewound and read;
        // bytes still waiting in the buffer would otherwise be absent from the result.
        RUV::CObjectPtr<RUV::CBufferedOutputStream> pOutput(new RUV::CBufferedOutputStream(pMemory.get(), true));
        bWritten = p.OnWrite(pOutput.get()) && pOutput->Flush();
    }
    if (pOk)
        *pOk = bWritten;
    pMemory->Reset();
    return vorlex_test::ReadAllBytes(pMemory.get());
}

std::string Scratch()
{
    return vorlex_test::NewScratchFolder("otfprogram");
}

void RemoveTree(std::string const& dir)
{
    vorlex_test::RunCommand("rm -rf " + vorlex_test::ShellQuote(dir));
}

// Narrows each 16-bit unit to one char, which is right for the ASCII font names compared here but
// gives no UTF-8 for anything above 0x7F. A null pointer gives an empty string, so a missing name
// fails a comparison instead of crashing.
std::string U8(unsigned short const* s)
{
    std::string r;
    for (; s && *s; ++s)
        r += char(*s);
    return r;
}

// One glyph as fontTools sees it. The key is the glyph name in a name-keyed font and the CID in
// decimal in a CID-keyed one. The points have the same text form as OurPoints gives, and an empty
// list means a glyph without an outline.
struct SGlyph {
    int gid = 0;
    std::string key;
    double width = 0;
    std::vector<std::string> points;
};

// The metrics are known by position: 0 units per em, 1 to 3 ascender, descender and line gap, 4
// the length of OS/2, 5 and 6 cap height and x-height, 7 weight class, 8 macStyle, 10 italic
// angle, 12 and 15 the left and top of the box, 16 whether there are vertical origins. The order
// must match what the Python helper prints.
struct SDump {
    std::vector<double> metrics; // the "M" line
    std::vector<SGlyph> glyphs;
};

// nLimit bounds the glyphs and nStep thins them out: a limit of 65535 with a step of 37 gives
// about 1,770 glyphs, a step of 1 gives each one. nIndex picks the member of a collection and is 0
// for a plain file.
SDump PeerDump(std::string const& font, int nIndex, int nLimit, int nStep)
{
    std::istringstream in(Peer("dump " + vorlex_test::ShellQuote(font) + " " + std::to_string(nIndex) + " " +
                               std::to_string(nLimit) + " " + std::to_string(nStep)));
    SDump dump;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream ls(line);
        // rfind with position 0 is a "starts with" test. Glyph lines begin with a number, so they
        // cannot be taken for the metrics line.
        if (line.rfind("M ", 0) == 0) {
            std::string m;
            ls >> m;
            double v;
            while (ls >> v)
                dump.metrics.push_back(v);
            continue;
        }
        SGlyph g;
        // Any line that is not metrics lands here, error text too, and then leaves number fields
        // at 0. The callers' checks on the number of metrics and glyphs catch such a dump before
        // its contents are used.
        ls >> g.gid >> g.key >> g.width;
        std::string pt;
        while (ls >> pt)
            g.points.push_back(pt);
        dump.glyphs.push_back(g);
    }
    return dump;
}

// The fixed sample of fonts-urw-base35's OpenType programs.
std::vector<std::string> UrwFonts()
{
    return vorlex_test::FontSample(kUrw, ".otf");
}

// ---------------------------------------------------------------------------------------

TEST(FontProgramOpenType, FactoryTakesOpenTypeFilesAndCollectionMembers)
{
    if (access(kNimbus.c_str(), R_OK) != 0 || access(kNoto.c_str(), R_OK) != 0)
        GTEST_SKIP() << "needs fonts-urw-base35 and fonts-noto-cjk";
    auto p = OpenFile(kNimbus);
    ASSERT_TRUE(p);
    EXPECT_TRUE(p->m_bCFF);
    // 3 is the type of the OpenType program; the TrueType program that
    // ConvertsToAPlainCFFProgramWithTheUsedSet makes from the same font answers 2.
    EXPECT_EQ(p->OnGetType(), 3);
    EXPECT_EQ(p->OnGetFontFileType(), 3);
    EXPECT_STREQ(p->OnGetFileNameTemplate(), "fnt%d.otf");
    EXPECT_FALSE(p->OnIsCID());
    EXPECT_EQ(p->OnGetCharOffset(), 0);
    EXPECT_EQ(p->OnGetFirstChar(), 32);
    EXPECT_EQ(p->OnGetLastChar(), 255);
    EXPECT_EQ(p->OnGetLength1(), 0);
    EXPECT_EQ(U8(p->OnGetBaseFont()), "NimbusSans-Regular");

    // Collection members are OTTO: without a name the first, by name any other.
    auto jp = OpenFile(kNoto);
    ASSERT_TRUE(jp);
    EXPECT_EQ(U8(jp->OnGetBaseFont()), "NotoSansCJKjp-Regular");
    EXPECT_TRUE(jp->OnIsCID());
    // 65535 is the largest count the 16-bit numGlyphs field can hold, so this font has no room for
    // one more glyph. DuplicatedGlyphKeepsItsVerticalOrigin subsets it first for that reason.
    EXPECT_EQ(jp->OnGetGlyphCount(), 65535);
    auto kr = OpenFile(kNoto, "NotoSansCJKkr-Regular");
    ASSERT_TRUE(kr);
    EXPECT_EQ(U8(kr->OnGetBaseFont()), "NotoSansCJKkr-Regular");

    // Sniffing: four bytes at the offset.
    Bytes const b = ToBytes(vorlex_test::ReadFile(kNimbus));
    RUV::CObjectPtr<RUV::CMemoryStream> pMemory(new RUV::CMemoryStream(b.data(), static_cast<unsigned long>(b.size())));
    EXPECT_TRUE(CFontProgramOpenType::CanRead(pMemory.get(), 0));
    // Offset 4 is just past the "OTTO" tag, where the table count begins, so the right answer
    // depends on the offset being honoured.
    EXPECT_FALSE(CFontProgramOpenType::CanRead(pMemory.get(), 4));
    // Three bytes agree with the tag as far as they go; a stream that ends inside the tag still
    // has to be refused.
    RUV::CObjectPtr<RUV::CMemoryStream> pShort(new RUV::CMemoryStream("OTT", 3));
    EXPECT_FALSE(CFontProgramOpenType::CanRead(pShort.get(), 0));
}

TEST(FontProgramOpenType, BadDataMakesNoProgram)
{
    if (access(kNimbus.c_str(), R_OK) != 0)
        GTEST_SKIP() << "needs fonts-urw-base35";
    vorlex_test::CLogCapture log({"rudadu", "ttf"});
    // The cuts below hit different stages: 4 bytes keep the tag alone, 12 the sfnt header without
    // its table directory, and half the file leaves a complete directory whose later entries point
    // past the end.
    Bytes const b = ToBytes(vorlex_test::ReadFile(kNimbus));
    // Cut at several places, and with the CFF table's bytes spoiled.
    for (size_t n : {size_t(4), size_t(12), size_t(200), b.size() / 2})
        EXPECT_FALSE(Create(Bytes(b.begin(), b.begin() + long(n)))) << n;
    auto p = OpenFile(kNimbus);
    ASSERT_TRUE(p);
    TTF::CDirectoryEntry const* e = nullptr;
    // Finds where the CFF table lies in the file, from the directory of a program read from the
    // undamaged font. The tag has a trailing space because sfnt tags are four bytes long. The
    // entry belongs to p, so p has to live until the offset has been used.
    for (int i = 0; i < p->m_tt.m_ttf.m_nEntries; ++i)
        if (p->m_tt.m_ttf.m_directory[i].tag == TTF::MakeTag('C', 'F', 'F', ' '))
            e = &p->m_tt.m_ttf.m_directory[i];
    ASSERT_TRUE(e);
    Bytes spoiled = b;
    // The 64 bytes cover the CFF header and what follows it directly. The sfnt header and the
    // directory stay as they were, so the table is still found and the damage is met inside it.
    std::fill(spoiled.begin() + long(e->offset), spoiled.begin() + long(e->offset) + 64, 0xFF);
    EXPECT_FALSE(Create(spoiled));
}

// Every glyph of the URW OpenType sample (every family and the symbol fonts): outlines, hmtx
// widths and descriptor metrics.
TEST(FontProgramOpenType, UrwFontsAgainstFontTools)
{
    REQUIRE_FONTTOOLS(kNimbus);
    std::vector<std::string> const fonts = UrwFonts();
    ASSERT_EQ(fonts.size(), 11u);
    int nGlyphs = 0;
    for (std::string const& font : fonts) {
        SCOPED_TRACE(font);
        auto p = OpenFile(font);
        ASSERT_TRUE(p);
        // 1 << 30 is far above any 16-bit glyph count, so the dump holds the whole font with its
        // glyphs in index order, which the loop below relies on when it indexes by g.
        SDump const peer = PeerDump(font, 0, 1 << 30, 1);
        // This has to be an ASSERT, since the lines below index the list up to 15. A failed Python
        // run also ends here.
        ASSERT_EQ(peer.metrics.size(), 17u);
        double const upem = peer.metrics[0];
        // Scales font units to thousandths of an em and cuts toward zero, not down: -285 at 2048
        // units per em is -139.16 and gives -139, where floor would give -140.
        auto const scaled = [&](double v) { return std::trunc(v * 1000 / upem); };
        EXPECT_EQ(p->GetUnitsPerEm(), upem);
        // A zero ascender or descender in hhea counts as "not given", and the answer then comes
        // from the CFF program.
        EXPECT_EQ(p->OnGetAscent(), peer.metrics[1] ? scaled(peer.metrics[1]) : p->m_cff.OnGetAscent());
        EXPECT_EQ(p->OnGetDescent(), peer.metrics[2] ? scaled(peer.metrics[2]) : p->m_cff.OnGetDescent());
        EXPECT_EQ(p->OnGetLeading(), scaled(peer.metrics[3]));
        // The length of OS/2 decides what may be read from it. Cap height and x-height end at byte
        // 90, so a shorter table gives 0 for both. When the table is 67 bytes or less the weight
        // comes from bit 0 of macStyle: set is 700, clear is 400.
        bool const bLongOS2 = peer.metrics[4] > 67;
        bool const bHeights = peer.metrics[4] >= 90;
        EXPECT_EQ(p->OnGetCapHeight(), bHeights ? scaled(peer.metrics[5]) : 0);
        EXPECT_EQ(p->OnGetXHeight(), bHeights ? scaled(peer.metrics[6]) : 0);
        EXPECT_EQ(p->OnGetFontWeight(), bLongOS2 ? int(peer.metrics[7]) : ((int(peer.metrics[8]) & 1) ? 700 : 400));
        EXPECT_NEAR(p->OnGetItalicAngle(), std::round(peer.metrics[10] * 10) / 10, 1e-9);
        RUV::CRect box;
        ASSERT_TRUE(p->OnGetFontBBox(box));
        // The box is scaled but not cut to whole numbers, unlike the ascent and descent above,
        // hence the comparison with a tolerance.
        EXPECT_NEAR(box.left, peer.metrics[12] * 1000 / upem, 1e-9);
        EXPECT_NEAR(box.top, peer.metrics[15] * 1000 / upem, 1e-9);
        PDF::CTransformMatrix m;
        ASSERT_TRUE(p->OnGetFontMatrix(m));
        EXPECT_DOUBLE_EQ(m.a, 1 / upem);
        EXPECT_EQ(m.b, 0);
        int const n = p->OnGetGlyphCount();
        ASSERT_EQ(int(peer.glyphs.size()), n);
        double const* pWidths = p->OnGetWidths();
        char const* const* pNames = p->OnGetCharset();
        ASSERT_TRUE(pWidths && pNames);
        for (int g = 0; g < n; ++g) {
            SGlyph const& pg = peer.glyphs[size_t(g)];
            // pg.key is a std::string, so this compares the text of the names and not the
            // addresses.
            EXPECT_EQ(pNames[g], pg.key) << g;
            EXPECT_NEAR(pWidths[g], pg.width, 1e-3) << g;
            EXPECT_EQ(OurPoints(*p, g), pg.points) << g << " " << pNames[g];
            // A blank glyph such as the space has a width but no points, and must report that it
            // has no outline.
            EXPECT_EQ(p->OnHasGlyphOutline(g), !pg.points.empty()) << g;
        }
        nGlyphs += n;
        // The built-in encoding comes from the CFF side.
        char const* const* pEncoding = p->OnGetEncoding();
        ASSERT_TRUE(pEncoding);
        EXPECT_STREQ(pEncoding[0], ".notdef");
    }
    // For 11 fonts this asks for more than 5,500 glyphs, so the comparison cannot pass on fonts
    // that were read nearly empty.
    EXPECT_GT(nGlyphs, static_cast<int>(fonts.size()) * 500);
}

// A sample of the 65,535 CID-keyed glyphs of Noto Sans CJK JP.
TEST(FontProgramOpenType, NotoCJKSampleAgainstFontTools)
{
    REQUIRE_FONTTOOLS(kNoto);
    auto p = OpenFile(kNoto);
    ASSERT_TRUE(p);
    SDump const peer = PeerDump(kNoto, 0, 65535, 37);
    ASSERT_GT(peer.glyphs.size(), 1700u);
    EXPECT_TRUE(p->OnIsCID());
    // Glyphs of a CID-keyed font are known by number, so there is neither a list of names nor a
    // built-in encoding, and callers have to expect null for both.
    EXPECT_EQ(p->OnGetCharset(), nullptr);
    EXPECT_EQ(p->OnGetEncoding(), nullptr);
    EXPECT_EQ(peer.metrics[16], 1); // it has vertical origins
    EXPECT_TRUE(p->HasVORG());
    double const* pWidths = p->OnGetWidths();
    uint16_t const* pCIDs = p->OnGetGIDToCIDMap();
    ASSERT_TRUE(pWidths && pCIDs);
    for (SGlyph const& g : peer.glyphs) {
        EXPECT_EQ(std::to_string(pCIDs[g.gid]), g.key) << g.gid;
        EXPECT_NEAR(pWidths[g.gid], g.width, 1e-3) << g.gid;
        EXPECT_EQ(OurPoints(*p, g.gid), g.points) << g.gid;
    }
    // The CID map comes from the CFF side and is held by the OpenType program.
    ASSERT_TRUE(p->OnGetCIDToGIDMap(65536, false, nullptr));
    // The array hangs on the OpenType program and the CFF side's pointer is null, so the two do
    // not both hold the same memory.
    ASSERT_TRUE(p->m_pCIDToGIDMap);
    EXPECT_EQ(p->m_cff.m_pCIDToGIDMap, nullptr);
    EXPECT_EQ(p->m_pCIDToGIDMap[pCIDs[1000]], 1000);
    // The count is the highest CID plus one, not the number of glyphs, because CIDs may have gaps:
    // glyphs with CIDs 0, 1 and 7 give 8.
    EXPECT_EQ(p->OnGetCIDCount(nullptr), *std::max_element(pCIDs, pCIDs + 65535) + 1);
    // Code-page ranges from OS/2.
    uint32_t ranges[2] = {};
    ASSERT_TRUE(p->OnGetCpr(ranges));
    EXPECT_EQ(ranges[0], p->m_tt.m_ttf.m_os2.ulCodePageRange1);
    // Vertical origins do not stop a subset: the preparation adds CID 0's glyph.
    unsigned char* pSet = p->GetGIDSet();
    // The set has one byte per glyph, 1 for a glyph to keep. Just glyph 5 is marked here, so the
    // count of 2 after the preparation means that glyph 0 was added and nothing else.
    ASSERT_TRUE(pSet);
    pSet[5] = 1;
    EXPECT_TRUE(p->OnPrepareSubsetting());
    EXPECT_EQ(pSet[0], 1);
    EXPECT_EQ(std::count(pSet, pSet + p->m_nGIDSet, 1), 2);
    // An installed font gets CID = glyph index.
    EXPECT_TRUE(p->OnPrepareInstalledFontForPdf());
    // The map has to be asked for again, since the preparation gives it new contents and the
    // pointer taken earlier need not be the current one. The last index, 65534, shows that the
    // whole range was filled.
    pCIDs = p->OnGetGIDToCIDMap();
    ASSERT_TRUE(pCIDs);
    EXPECT_EQ(pCIDs[1234], 1234);
    EXPECT_EQ(pCIDs[65534], 65534);
}

// The CFF side reads its glyph programs in the sfnt's "CFF " table; a write puts new
// bytes in that table, and the glyphs read before still draw and write the same.
TEST(FontProgramOpenType, GlyphsOutliveTheRewrittenTable)
{
    REQUIRE_FONTTOOLS(kNimbus);
    auto p = OpenFile(kNimbus);
    ASSERT_TRUE(p);
    TTF::CTable const* pTable = p->m_tt.m_ttf.GetTable(TTF::MakeTag('C', 'F', 'F', ' '));
    ASSERT_TRUE(pTable);
    // Kept for its address alone. After the write it is compared, not read through, as the table
    // may no longer own those bytes.
    uint8_t const* pRead = pTable->m_pData;
    std::vector<std::string> const before = OurPoints(*p, 36);
    bool bOk = false;
    Bytes const first = Written(*p, &bOk);
    ASSERT_TRUE(bOk);
    // Looked up again because the write may have changed the table entry itself.
    pTable = p->m_tt.m_ttf.GetTable(TTF::MakeTag('C', 'F', 'F', ' '));
    ASSERT_TRUE(pTable);
    // The next check depends on this one: had the table kept its old bytes, drawing glyph 36 again
    // would prove nothing about glyphs that were read from bytes since replaced.
    EXPECT_NE(pTable->m_pData, pRead);
    EXPECT_EQ(OurPoints(*p, 36), before);
    // Two writes in a row give the same bytes, so writing leaves no change behind that would show
    // in the next output.
    EXPECT_EQ(Written(*p, &bOk), first);
    EXPECT_TRUE(bOk);
}

TEST(FontProgramOpenType, MetricsFromTheSfntTables)
{
    if (access(kNimbus.c_str(), R_OK) != 0)
        GTEST_SKIP() << "needs fonts-urw-base35";
    auto p = OpenFile(kNimbus);
    ASSERT_TRUE(p);
    // t and d are live parts of p, not copies. The test sets parsed fields directly and the
    // getters work from them at the next call, without a write or a second read.
    TTF::CTTF& t = p->m_tt.m_ttf;
    CFF::CDictionary* d = p->m_cff.Font();
    ASSERT_TRUE(d);
    // At 1000 units per em a font unit equals a thousandth of an em, so the values set below come
    // back without scaling.
    t.m_head.unitsPerEm = 1000;
    t.m_hhea.ascender = 800;
    EXPECT_EQ(p->OnGetAscent(), 800);
    t.m_hhea.ascender = 0;
    EXPECT_EQ(p->OnGetAscent(), p->m_cff.OnGetAscent());
    t.m_hhea.descender = 0;
    EXPECT_EQ(p->OnGetDescent(), p->m_cff.OnGetDescent());
    t.m_hhea.lineGap = 67;
    EXPECT_EQ(p->OnGetLeading(), 67);

    // The matrix follows units per em, whatever the CFF says.
    t.m_head.unitsPerEm = 2048;
    PDF::CTransformMatrix m;
    ASSERT_TRUE(p->OnGetFontMatrix(m));
    EXPECT_DOUBLE_EQ(m.a, 1.0 / 2048);
    EXPECT_DOUBLE_EQ(m.d, 1.0 / 2048);
    t.m_hhea.lineGap = 100;
    EXPECT_EQ(p->OnGetLeading(), 48); // trunc(100 * 1000 / 2048)
    // Zero units per em must not become a divisor. The matrix falls back to 0.001, the leading to
    // 0, and the box to the one in the CFF dictionary.
    t.m_head.unitsPerEm = 0;
    ASSERT_TRUE(p->OnGetFontMatrix(m));
    EXPECT_DOUBLE_EQ(m.a, 0.001);
    EXPECT_EQ(p->OnGetLeading(), 0);
    RUV::CRect box;
    ASSERT_TRUE(p->OnGetFontBBox(box));
    EXPECT_EQ(box.left, d->m_dFontBBox[0]);
    // Put back, because the checks that follow read more scaled metrics.
    t.m_head.unitsPerEm = 1000;

    // Bit 0x20 of macStyle means condensed and 0x40 extended. 0x60 has both set, and condensed
    // wins.
    struct {
        uint16_t macStyle;
        char const* stretch;
    } const stretches[] = {{0, "Normal"}, {0x20, "Condensed"}, {0x40, "Expanded"}, {0x60, "Condensed"}};
    for (auto const& c : stretches) {
        t.m_head.macStyle = c.macStyle;
        EXPECT_STREQ(p->OnGetFontStretch(), c.stretch) << c.macStyle;
    }

    // OS/2 of 78 bytes (version 0) and of 96 (version 3).
    t.m_os2.Clear();
    // The heights and code pages are filled in while the version is still 0, to show that the
    // version decides and not the values: a version 0 table has no such fields, so the heights
    // read 0. The weight class exists in every version and is used.
    t.m_os2.sCapHeight = 700;
    t.m_os2.sxHeight = 500;
    t.m_os2.ulCodePageRange1 = 1;
    t.m_os2.ulCodePageRange2 = 0;
    t.m_os2.usWeightClass = 300;
    t.m_os2.version = 0;
    EXPECT_EQ(p->OnGetCapHeight(), 0);
    EXPECT_EQ(p->OnGetXHeight(), 0);
    EXPECT_EQ(p->OnGetFontWeight(), 300);
    uint32_t ranges[2] = {};
    uint32_t base[2] = {};
    p->OnGetCpr(ranges);
    // The qualified call goes past the TrueType program's own override to the base class, whose
    // answer is what the OpenType program should fall back on.
    p->m_tt.CFontProgram::OnGetCpr(base);
    EXPECT_EQ(ranges[0], base[0]);
    EXPECT_EQ(ranges[1], base[1]);
    t.m_os2.version = 3;
    EXPECT_EQ(p->OnGetCapHeight(), 700);
    EXPECT_EQ(p->OnGetXHeight(), 500);
    ASSERT_TRUE(p->OnGetCpr(ranges));
    EXPECT_EQ(ranges[0], 1u);
    // Both range words are now 0, which is treated like a table without ranges even in version 3,
    // so the base class answers again.
    t.m_os2.ulCodePageRange1 = 0;
    p->OnGetCpr(ranges);
    EXPECT_EQ(ranges[0], base[0]);

    // Italic angle in tenths of a degree.
    struct {
        double degrees;
        double expected;
    } const angles[] = {{-12.5, -12.5}, {-12.34, -12.3}, {0, 0}, {9.96, 10}};
    for (auto const& c : angles) {
        // The post table stores the angle as signed 16.16 fixed point in an unsigned field. -12.5
        // becomes -819200, and the cast through int32_t keeps its bit pattern. On reading, -12.34
        // rounds to -12.3 and 9.96 to 10.
        t.m_post.italicAngle = uint32_t(int32_t(std::lround(c.degrees * 65536)));
        EXPECT_DOUBLE_EQ(p->OnGetItalicAngle(), c.expected) << c.degrees;
    }
}

TEST(FontProgramOpenType, EditsReachBothSides)
{
    if (access(kNimbus.c_str(), R_OK) != 0)
        GTEST_SKIP() << "needs fonts-urw-base35";
    auto p = OpenFile(kNimbus);
    ASSERT_TRUE(p);
    TTF::CTTF& t = p->m_tt.m_ttf;
    CFF::CDictionary* d = p->m_cff.Font();
    ASSERT_TRUE(d);
    t.m_head.unitsPerEm = 1000;
    // The CFF weight is a string number, not text. It is remembered so that the call with 800 can
    // be shown to leave it alone; after 700 it is looked up as "Bold".
    uint16_t const nWeight = d->m_nWeight;

    // 800 is bold for the sfnt only, 700 for both.
    t.m_head.macStyle = 0;
    t.m_os2.Clear();
    t.m_os2.version = 0;
    EXPECT_TRUE(p->OnSetFontWeight(800));
    EXPECT_EQ(d->m_nWeight, nWeight);
    EXPECT_EQ(t.m_head.macStyle & 1, 1);
    // Cleared by hand, so the check after 600 shows that this weight does not set the bold bit. It
    // does not show whether a bit already set would be cleared.
    t.m_head.macStyle = 0;
    EXPECT_TRUE(p->OnSetFontWeight(600));
    EXPECT_EQ(t.m_head.macStyle & 1, 0);
    EXPECT_TRUE(p->OnSetFontWeight(700));
    EXPECT_STREQ(p->m_cff.m_pCFF->GetString(d->m_nWeight), "Bold");
    EXPECT_EQ(t.m_head.macStyle & 1, 1);

    // These are the font descriptor's flag bits: 1 is FixedPitch and 0x40000 (bit 19) is
    // ForceBold. FixedPitch goes to both sides, to the CFF dictionary and to the post table.
    EXPECT_TRUE(p->OnSetFlags(1 | 0x40000));
    EXPECT_TRUE(d->m_bFixedPitch);
    EXPECT_TRUE(d->m_bForceBold);
    EXPECT_EQ(t.m_post.isFixedPitch, 1u);

    EXPECT_TRUE(p->OnSetItalicAngle(-12.5));
    EXPECT_EQ(d->m_dItalicAngle, -12.5);
    EXPECT_EQ(int32_t(t.m_post.italicAngle), int32_t(-12.5 * 65536));

    // The box grows on both sides, clamped to 16 bits in the sfnt.
    t.m_head.xMin = -100, t.m_head.yMin = -200, t.m_head.xMax = 1000, t.m_head.yMax = 900;
    t.m_hhea.ascender = 800, t.m_hhea.descender = -200;
    // The result is the union with the old box: -50 lies inside -100 and changes nothing, -300 and
    // 2000 push the edges out, and 40000 is held at 32767, the limit of the signed 16-bit fields.
    EXPECT_TRUE(p->OnSetFontBBox(PDF::CRect(-50, -300, 2000, 40000)));
    EXPECT_EQ(t.m_head.xMin, -100);
    EXPECT_EQ(t.m_head.yMin, -300);
    EXPECT_EQ(t.m_head.xMax, 2000);
    EXPECT_EQ(t.m_head.yMax, 32767);
    // The setter drops the pointer to the raw bytes of head, which would no longer agree with the
    // edited fields.
    EXPECT_EQ(t.m_head.m_pData, nullptr);
    // The box also pulls the hhea ascender and descender along, under the same 16-bit limit. The
    // CFF box is kept in doubles and takes 40000 as it is.
    EXPECT_EQ(t.m_hhea.ascender, 32767);
    EXPECT_EQ(t.m_hhea.descender, -300);
    EXPECT_EQ(d->m_dFontBBox[3], 40000);

    // Ascent, descent and leading only widen.
    t.m_hhea.ascender = 800;
    // The ascender was put back to 800 just above, as the box had pushed it to 32767. 700 is then
    // inside the present value and is accepted without effect, while 900 raises it.
    EXPECT_TRUE(p->OnSetAscent(700));
    EXPECT_EQ(t.m_hhea.ascender, 800);
    EXPECT_TRUE(p->OnSetAscent(900));
    EXPECT_EQ(t.m_hhea.ascender, 900);
    EXPECT_TRUE(p->OnSetDescent(-400));
    EXPECT_EQ(t.m_hhea.descender, -400);
    // A deeper descent also moves the bottom of the CFF box, so the two sides keep agreeing.
    EXPECT_EQ(d->m_dFontBBox[1], -400);
    t.m_hhea.lineGap = 10;
    EXPECT_TRUE(p->OnSetLeading(5));
    EXPECT_EQ(t.m_hhea.lineGap, 10);
    EXPECT_TRUE(p->OnSetLeading(50));
    EXPECT_EQ(t.m_hhea.lineGap, 50);
    EXPECT_TRUE(p->OnSetStemV(88));
    EXPECT_TRUE(p->OnSetStemH(77));
    EXPECT_EQ(d->m_dStdVW, 88);
    EXPECT_EQ(d->m_dStdHW, 77);
    // The stem widths went into the CFF dictionary, yet the OpenType program's own getter still
    // gives 0: setting and getting are not symmetrical here.
    EXPECT_EQ(p->OnGetStemV(), 0);

    // Renaming reaches the name table and the CFF.
    EXPECT_TRUE(p->OnSetBaseFont(vorlex_test::U(u"ABCDEF+NimbusSans-Regular").c_str()));
    EXPECT_EQ(U8(p->OnGetBaseFont()), "ABCDEF+NimbusSans-Regular");
    EXPECT_EQ(U8(p->m_cff.OnGetBaseFont()), "ABCDEF+NimbusSans-Regular");

    // The encoding is set on the CFF side, its encoding array built and kept current.
    std::vector<char const*> names(256, nullptr);
    // Code 65 is given the name "B" in place of the usual "A", so the check cannot pass on the old
    // encoding. The other codes are null.
    names[65] = "B";
    EXPECT_TRUE(p->OnSetEncoding(names.data()));
    ASSERT_TRUE(p->m_cff.m_pEncoding);
    EXPECT_STREQ(p->OnGetEncoding()[65], "B");

    // Fingerprints: the CFF's first, then the sfnt's.
    FedBytes ours, cff, tt;
    p->OnComputeFingerprint(ours);
    p->m_cff.OnComputeFingerprint(cff);
    p->m_tt.OnComputeFingerprint(tt);
    // The two parts are computed separately and joined in the expected order. Swapping the sides
    // would change the fingerprint of every such font, although the same bytes go in.
    Bytes both = cff.bytes;
    both.insert(both.end(), tt.bytes.begin(), tt.bytes.end());
    EXPECT_EQ(ours.bytes, both);
    FedBytes g1, gc, gt;
    p->OnComputeGlyphFingerprint(g1, 36, true);
    p->m_cff.OnComputeGlyphFingerprint(gc, 36, true);
    p->m_tt.OnComputeGlyphFingerprint(gt, 36, true);
    both = gc.bytes;
    both.insert(both.end(), gt.bytes.begin(), gt.bytes.end());
    EXPECT_EQ(g1.bytes, both);
    // Without this, two empty fingerprints would also agree.
    EXPECT_FALSE(g1.bytes.empty());
}

TEST(FontProgramOpenType, WidthsWhenHmtxCoversFewerGlyphs)
{
    if (access(kNimbus.c_str(), R_OK) != 0)
        GTEST_SKIP() << "needs fonts-urw-base35";
    auto p = OpenFile(kNimbus);
    ASSERT_TRUE(p);
    int const n = p->OnGetGlyphCount();
    // Copies, not pointers: the arrays behind the getters are freed or rebuilt further down.
    std::vector<double> const cff(p->m_cff.OnGetWidths(), p->m_cff.OnGetWidths() + n);
    std::vector<double> const full(p->OnGetWidths(), p->OnGetWidths() + n);
    // Same widths both ways for this font.
    for (int g = 0; g < n; ++g)
        EXPECT_NEAR(full[size_t(g)], cff[size_t(g)], 1e-9) << g;
    p->m_tt.m_ttf.m_hmtx.hMetrics[3].advanceWidth = 1234;
    // The widths are cached. Freeing the array and setting the pointer to null makes the next
    // OnGetWidths compute them from the changed hmtx and maxp fields; leaving the pointer set
    // would leave it dangling.
    std::free(p->m_tt.m_pWidths);
    p->m_tt.m_pWidths = nullptr;
    p->m_tt.m_ttf.m_maxp.numGlyphs = uint16_t(n - 10);
    double const* w = p->OnGetWidths();
    ASSERT_TRUE(w);
    // When the counts differ, the program builds a joined array of its own: glyph 3 shows the 1234
    // from hmtx, and the last ten, which hmtx does not cover, show the CFF widths.
    EXPECT_EQ(w, p->m_pWidths);
    EXPECT_NEAR(w[3], 1234 * 1000.0 / p->GetUnitsPerEm(), 1e-9);
    for (int g = n - 10; g < n; ++g)
        EXPECT_EQ(w[g], cff[size_t(g)]) << g;
    // The Unicode map also has one entry per CFF glyph (the last ones unmapped).
    std::free(p->m_tt.m_pGIDToUnicode);
    p->m_tt.m_pGIDToUnicode = nullptr;
    uint16_t const* u = p->OnGetGIDToUnicodeMap();
    ASSERT_TRUE(u);
    EXPECT_EQ(u, p->m_pGIDToUnicode);
    EXPECT_EQ(u[n - 1], 0);
    int nMapped = 0;
    for (int g = 0; g < n; ++g)
        nMapped += u[g] != 0;
    // A map of zeros would satisfy the checks above, so a fair number of glyphs must really have a
    // character.
    EXPECT_GT(nMapped, 100);
    // No hmtx glyphs: the CFF widths themselves.
    std::free(p->m_pWidths);
    // The joined array is a cache too. Both have to go, or the new glyph count of 0 would not be
    // seen.
    p->m_pWidths = nullptr;
    std::free(p->m_tt.m_pWidths);
    p->m_tt.m_pWidths = nullptr;
    p->m_tt.m_ttf.m_maxp.numGlyphs = 0;
    // Compares addresses: with nothing to join, the CFF side's array is handed out without a copy.
    EXPECT_EQ(p->OnGetWidths(), p->m_cff.m_pWidths);
}

TEST(FontProgramOpenType, DuplicatedGlyphKeepsBothSidesInStep)
{
    if (access(kNimbus.c_str(), R_OK) != 0)
        GTEST_SKIP() << "needs fonts-urw-base35";
    auto p = OpenFile(kNimbus);
    ASSERT_TRUE(p);
    int const n = p->OnGetGlyphCount();
    unsigned char* pSet = p->GetGIDSet();
    // The set and the widths are fetched first on purpose, so that the duplication has existing
    // arrays to extend and not just ones made afterwards with the new size.
    ASSERT_TRUE(pSet);
    ASSERT_TRUE(p->OnGetWidths());
    // 0 is the refusal: here for code 0, and below for glyph n, which is one past the last. Glyph
    // 0 is not a possible copy, so the value is free for this.
    EXPECT_EQ(p->OnDuplicateGlyph(36, 0, nullptr), 0);
    EXPECT_EQ(p->OnDuplicateGlyph(n, 65, nullptr), 0);
    int const g = p->OnDuplicateGlyph(36, 200, nullptr);
    // The copy goes to the end, so the old glyph numbers stay valid.
    ASSERT_EQ(g, n);
    EXPECT_EQ(p->OnGetGlyphCount(), n + 1);
    EXPECT_EQ(p->m_tt.m_ttf.m_maxp.numGlyphs, n + 1);
    EXPECT_EQ(p->m_nGIDSet, n + 1);
    // The marks of the used glyphs live on the OpenType program alone, so there is no second set
    // on the CFF side to fall out of step.
    EXPECT_EQ(p->m_cff.m_pGIDSet, nullptr);
    EXPECT_EQ(p->OnGetEncoding()[200], std::string(p->OnGetCharset()[n]));
    // The copy needs a name of its own, made from the number of its source. The encoding then
    // points code 200 at that name.
    EXPECT_EQ(std::string(p->OnGetCharset()[n]).rfind("g36.dup", 0), 0u);
    EXPECT_EQ(p->OnGetWidths()[n], p->OnGetWidths()[36]);
    EXPECT_EQ(OurPoints(*p, n), OurPoints(*p, 36));
    // It writes and reads back with the extra glyph.
    bool bOk = false;
    Bytes const out = Written(*p, &bOk);
    ASSERT_TRUE(bOk);
    std::unique_ptr<CFontProgram> r = Create(out);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->OnGetGlyphCount(), n + 1);
}

TEST(FontProgramOpenType, ConvertsToAPlainCFFProgramWithTheUsedSet)
{
    if (access(kNimbus.c_str(), R_OK) != 0)
        GTEST_SKIP() << "needs fonts-urw-base35";
    auto p = OpenFile(kNimbus);
    ASSERT_TRUE(p);
    unsigned char* pSet = p->GetGIDSet();
    ASSERT_TRUE(pSet);
    pSet[3] = pSet[40] = 1;
    // The result is a separate program that the caller owns. The set of used glyphs is copied into
    // it, so marks set before the conversion are not lost.
    std::unique_ptr<CFontProgram> c(p->ConvertToCFForTTF());
    ASSERT_TRUE(c);
    ASSERT_TRUE(dynamic_cast<CFontProgramType1C*>(c.get()));
    EXPECT_EQ(c->OnGetGlyphCount(), p->OnGetGlyphCount());
    ASSERT_TRUE(c->m_pGIDSet);
    ASSERT_EQ(c->m_nGIDSet, p->m_nGIDSet);
    EXPECT_TRUE(std::equal(pSet, pSet + p->m_nGIDSet, c->m_pGIDSet));
    EXPECT_EQ(OurPoints(*c, 40), OurPoints(*p, 40));
    // This program is unchanged and still writes as OpenType.
    bool bOk = false;
    Bytes const out = Written(*p, &bOk);
    ASSERT_TRUE(bOk);
    ASSERT_GT(out.size(), 4u);
    EXPECT_EQ(std::string(out.begin(), out.begin() + 4), "OTTO");

    // Written by file name: ".cff" gives the bare CFF, ".ttf" the font rebuilt as TrueType.
    auto written = [&](char const* szName, bool& bOk) {
        RUV::CObjectPtr<RUV::CMemoryStream> pMemory(new RUV::CMemoryStream());
        {
            RUV::CObjectPtr<RUV::CBufferedOutputStream> pOutput(new RUV::CBufferedOutputStream(pMemory.get(), true));
            // Like Written, but with a file name, whose ending chooses the format.
            bOk = p->OnWrite(pOutput.get(), nullptr, szName, false, false) && pOutput->Flush();
        }
        pMemory->Reset();
        return vorlex_test::ReadAllBytes(pMemory.get());
    };
    std::unique_ptr<CFontProgram> bare = Create(written("out.cff", bOk));
    EXPECT_TRUE(bOk);
    ASSERT_TRUE(bare);
    EXPECT_TRUE(dynamic_cast<CFontProgramType1C*>(bare.get()));
    Bytes const ttf = written("out.ttf", bOk);
    EXPECT_TRUE(bOk);
    std::unique_ptr<CFontProgram> tt = Create(ttf);
    ASSERT_TRUE(tt);
    EXPECT_EQ(tt->OnGetType(), 2);
    EXPECT_FALSE(dynamic_cast<CFontProgramOpenType*>(tt.get()));
    EXPECT_EQ(tt->OnGetGlyphCount(), p->OnGetGlyphCount());
    if (vorlex_test::HaveTool("ots-sanitize")) {
        std::string const dir = Scratch();
        vorlex_test::WriteFile(dir + "/out.ttf", std::string(ttf.begin(), ttf.end()));
        // Starts as a failure, so a command that never reports a status is not taken for a
        // success.
        int status = 1;
        std::string const ots =
            vorlex_test::RunCommand("ots-sanitize " + dir + "/out.ttf " + dir + "/ots.ttf 2>&1", &status);
        EXPECT_EQ(status, 0) << ots;
        RemoveTree(dir);
    }
}

// Accented glyphs made of themselves or of each other: outlines, subset marks and writing
// all end.
TEST(FontProgramOpenType, AccentLoopsEnd)
{
    REQUIRE_FONTTOOLS(kNimbus);
    std::string const dir = Scratch();
    std::string const path = dir + "/loop.otf";
    EXPECT_EQ(Peer("seacloop " + path), "");
    auto p = OpenFile(path);
    // Removed before the first ASSERT, which could leave the test and the scratch folder with it.
    RemoveTree(dir);
    ASSERT_TRUE(p);
    char const* const* pNames = p->OnGetCharset();
    ASSERT_TRUE(pNames);
    int const n = p->OnGetGlyphCount();
    ASSERT_EQ(n, 5);
    std::map<std::string, int> byName;
    for (int g = 0; g < n; ++g)
        byName[pNames[g]] = g;
    // FlattenOutline asks this adapter for the outline of each glyph it meets while it resolves a
    // compound one. It borrows the program, which has to outlive it.
    struct SSource : CFontProgram::COutlineSource {
        CFontProgram* p;
        CFontProgram::COutline* GetGlyphOutline(int32_t g) override { return p->OnGetGlyphOutline(g, false); }
    } source;
    source.p = p.get();
    for (char const* name : {"A", "B", "C"}) {
        ASSERT_TRUE(byName.count(name)) << name;
        // The answer does not matter here; the call has to return at all when a glyph refers back
        // to itself.
        p->OnHasGlyphOutline(byName[name]);
        CFontProgram::COutline* pOutline = p->OnGetGlyphOutline(byName[name], false);
        ASSERT_TRUE(pOutline) << name;
        EXPECT_EQ(pOutline->m_nType, CFontProgram::eOutlineCompound) << name;
        // The walk leaves the loops out and ends.
        std::unique_ptr<CFontProgram::CPath> flat(CFontProgram::FlattenOutline(source, byName[name]));
    }
    unsigned char* pSet = p->GetGIDSet();
    ASSERT_TRUE(pSet);
    // Marks B alone. The preparation follows the references between the glyphs and adds C and A,
    // and a loop must not keep it going. D is not referred to and stays out.
    pSet[byName["B"]] = 1;
    ASSERT_TRUE(p->OnPrepareSubsetting());
    EXPECT_EQ(pSet[byName["C"]], 1);
    EXPECT_EQ(pSet[byName["A"]], 1);
    EXPECT_EQ(pSet[byName["D"]], 0);
    ASSERT_TRUE(p->OnDoSubsetting(2));
    // Glyph 0, A, B and C remain of the five.
    EXPECT_EQ(p->OnGetGlyphCount(), 4);
    bool bOk = false;
    Bytes const out = Written(*p, &bOk);
    ASSERT_TRUE(bOk);
    std::unique_ptr<CFontProgram> r = Create(out);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->OnGetGlyphCount(), 4);
}

// The checked read leaves the glyph programs to the moment they are needed: a damaged
// glyph refuses a subset that keeps it and a write of the whole font, not a subset
// without it.
TEST(FontProgramOpenType, DamagedGlyphCountsWhereItIsUsed)
{
    REQUIRE_FONTTOOLS(kNimbus);
    vorlex_test::CLogCapture log({"rudadu", "ttf"});
    std::string const dir = Scratch();
    std::string const path = dir + "/damaged.otf";
    EXPECT_EQ(Peer("damaged " + path), "");
    // Gives the glyph's index by name, or -1 when the name is absent or the font has no names.
    auto const glyph = [](CFontProgram& p, char const* szName) {
        char const* const* pNames = p.OnGetCharset();
        for (int g = 0; pNames && g < p.OnGetGlyphCount(); ++g)
            if (std::strcmp(pNames[g], szName) == 0)
                return g;
        return -1;
    };
    {
        auto p = OpenFile(path);
        ASSERT_TRUE(p);
        // Starts as true, so the check shows that the write itself reported the failure.
        bool bOk = true;
        Written(*p, &bOk);
        EXPECT_FALSE(bOk);
    }
    {
        // Each case opens the file afresh, since the call before it may have altered the program
        // it worked on.
        auto p = OpenFile(path);
        ASSERT_TRUE(p);
        int const n = p->OnGetGlyphCount();
        int const d = glyph(*p, "D");
        ASSERT_GT(d, 0);
        p->GetGIDSet()[d] = 1;
        // Marking the damaged glyph passes; the damage is found in the subsetting step. The glyph
        // count afterwards shows that a refused subset leaves the program whole.
        ASSERT_TRUE(p->OnPrepareSubsetting());
        EXPECT_FALSE(p->OnDoSubsetting(2));
        EXPECT_EQ(p->OnGetGlyphCount(), n);
    }
    auto p = OpenFile(path);
    ASSERT_TRUE(p);
    int const b = glyph(*p, "B");
    ASSERT_GT(b, 0);
    p->GetGIDSet()[b] = 1;
    ASSERT_TRUE(p->OnPrepareSubsetting());
    ASSERT_TRUE(p->OnDoSubsetting(2));
    EXPECT_EQ(glyph(*p, "D"), -1);
    bool bOk = false;
    Bytes const out = Written(*p, &bOk);
    ASSERT_TRUE(bOk);
    std::unique_ptr<CFontProgram> r = Create(out);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->OnGetGlyphCount(), p->OnGetGlyphCount());
    RemoveTree(dir);
}

// A subroutine index that does not stand as a literal before its call (here another
// subroutine leaves it on the stack) cannot be rewritten: all subroutines keep their
// numbers (the unused ones emptied) and the kept glyphs still draw as before.
TEST(FontProgramOpenType, ComputedSubroutineIndicesKeepTheNumbering)
{
    REQUIRE_FONTTOOLS(kNimbus);
    std::string const dir = Scratch();
    std::string const path = dir + "/computed.otf";
    EXPECT_EQ(Peer("computed " + path), "");
    auto p = OpenFile(path);
    ASSERT_TRUE(p);
    // Taken before the subsetting, which works on this very index.
    int const nGlobal = p->m_cff.m_pCFF->m_GlobalSubrs.m_nCount;
    char const* const* pNames = p->OnGetCharset();
    ASSERT_TRUE(pNames);
    for (int g = 0; g < p->OnGetGlyphCount(); ++g)
        if (std::strcmp(pNames[g], "C") == 0 || std::strcmp(pNames[g], "A") == 0)
            p->GetGIDSet()[g] = 1;
    ASSERT_TRUE(p->OnPrepareSubsetting());
    ASSERT_TRUE(p->OnDoSubsetting(2));
    bool bOk = false;
    Bytes const out = Written(*p, &bOk);
    ASSERT_TRUE(bOk);
    std::unique_ptr<CFontProgram> r = Create(out);
    auto* pBack = dynamic_cast<CFontProgramOpenType*>(r.get());
    ASSERT_TRUE(pBack);
    // The count matters as much as the numbers: a Type 2 charstring adds a bias to the subroutine
    // index that depends on the count (107 below 1,240 subroutines), so dropping entries could
    // shift every call.
    EXPECT_EQ(pBack->m_cff.m_pCFF->m_GlobalSubrs.m_nCount, nGlobal);
    std::string const written = dir + "/subset.otf";
    vorlex_test::WriteFile(written, std::string(out.begin(), out.end()));
    // 3 is glyph 0, which the preparation adds, with A and C. The Python helper compares the
    // written subset with the font it came from.
    EXPECT_EQ(Peer("check " + written + " " + path + " 0"), "ok 3\n");
    RemoveTree(dir);
}

// Embedded in a font file stream: the whole sfnt, under subtype OpenType.
TEST(FontProgramOpenType, EmbedsAsOpenTypeFontFile)
{
    if (access(kNimbus.c_str(), R_OK) != 0)
        GTEST_SKIP() << "needs fonts-urw-base35";
    auto p = OpenFile(kNimbus);
    ASSERT_TRUE(p);
    // Declared before the document that points to it, so that it is destroyed after it.
    vorlex_test::CRecordingHandler handler;
    PDF::CDocument document{&handler};
    ASSERT_TRUE(document.Create(PDF::CByteStreamPtr(new RUV::CMemoryStream()), PDF::CTextString(),
                                PDF::CTextString(), -1, 0, nullptr, nullptr, PDF::CString(), false));
    PDF::CObjectPtr const pStream = document.GetFile()->CreateObject(0, 0, PDF::eObjStmCategoryNone);
    ASSERT_TRUE(PDF::CFontFile::EncodeFontProgram(pStream, p.get(), false, "FlateDecode"));
    PDF::CObjectPtr const pSubtype = pStream->GetEntry("Subtype");
    ASSERT_TRUE(pSubtype);
    EXPECT_STREQ(pSubtype->GetName(), "OpenType");
    // The stream was encoded with FlateDecode, so the sfnt has to be read through the decoder
    // before its first four bytes mean anything.
    PDF::CByteStreamPtr const pData = pStream->GetDecodedStream();
    ASSERT_TRUE(pData);
    Bytes const data = vorlex_test::ReadAllBytes(pData.get());
    ASSERT_GT(data.size(), 1000u);
    EXPECT_EQ(std::string(data.begin(), data.begin() + 4), "OTTO");
    std::unique_ptr<CFontProgram> r = Create(data);
    ASSERT_TRUE(dynamic_cast<CFontProgramOpenType*>(r.get()));
    EXPECT_EQ(r->OnGetGlyphCount(), p->OnGetGlyphCount());
}

// Renders the codes from the source font and from ours: mutool's pixels must agree.
// The vertical origins of a font file as `ttx -t VORG` lists them: "default D", then
// "NAME Y" per record; the record count in *pRecords.
std::string TtxVerticalOrigins(std::string const& path, size_t* pRecords)
{
    *pRecords = 0;
    int status = 1;
    std::string const xml = vorlex_test::RunCommand("ttx -q -t VORG -o - " + vorlex_test::ShellQuote(path), &status);
    // The error text is returned in place of the list. It cannot equal the expected list, so the
    // comparison fails and prints the reason.
    if (status != 0)
        return "ttx failed: " + xml;
    std::smatch m;
    std::regex const def("<defaultVertOriginY value=\"(-?[0-9]+)\"/>");
    if (!std::regex_search(xml, m, def))
        return "no VORG: " + xml.substr(0, 500);
    std::string listed = "default " + m[1].str() + "\n";
    // ttx writes the name and the origin as two elements on separate lines, so the pattern allows
    // whitespace between them. An origin may be negative.
    std::regex const rec("<glyphName value=\"([^\"]+)\"/>\\s*<vOrigin value=\"(-?[0-9]+)\"/>");
    // The record counter goes up in the loop header together with the iterator, one for each line
    // added.
    for (auto it = std::sregex_iterator(xml.begin(), xml.end(), rec); it != std::sregex_iterator(); ++it, ++*pRecords)
        listed += (*it)[1].str() + " " + (*it)[2].str() + "\n";
    return listed;
}

// The vertical origins of a written subset equal the source's for the kept glyphs
// (fontTools' answer from the source), default included.
void ExpectVerticalOriginsKept(std::string const& path, std::string const& source, int nIndex = 0)
{
    // An ASSERT in a helper leaves the helper, not the test that called it.
    ASSERT_TRUE(vorlex_test::HaveTool("ttx")) << "needs ttx (python3-fonttools)";
    size_t nRecords = 0;
    std::string const listed = TtxVerticalOrigins(path, &nRecords);
    std::string const expected =
        Peer("vorg " + vorlex_test::ShellQuote(path) + " " + vorlex_test::ShellQuote(source) + " " + std::to_string(nIndex));
    EXPECT_EQ(listed, expected);
    // Not a trivial agreement: some kept glyphs have origins of their own.
    EXPECT_GT(nRecords, 0u);
}

void ExpectSameRendering(std::string const& dir, std::string const& source, std::string const& ours,
                         std::string const& kind, std::string const& base, std::string const& codes)
{
    // A missing tool counts as a failure here and not as a skip, so a run without the renderer
    // does not look like agreement.
    if (!vorlex_test::HaveTool("mutool") || !vorlex_test::HaveTool("compare") || !vorlex_test::HaveTool("pdffonts")) {
        ADD_FAILURE() << "needs mupdf-tools, imagemagick and poppler-utils";
        return;
    }
    std::string const a = dir + "/source.pdf", b = dir + "/subset.pdf";
    // Both PDF files come from the same command with the same codes and name, so the font is the
    // sole difference between them.
    EXPECT_EQ(Peer("pdf " + vorlex_test::ShellQuote(source) + " " + a + " " + kind + " " + base + " " + codes), "");
    EXPECT_EQ(Peer("pdf " + ours + " " + b + " " + kind + " " + base + " " + codes), "");
    vorlex_test::RunCommand("mutool draw -q -r 150 -o " + dir + "/a.png " + a + " 2>&1");
    vorlex_test::RunCommand("mutool draw -q -r 150 -o " + dir + "/b.png " + b + " 2>&1");
    // AE counts the pixels that differ. compare prints it on the error stream, hence the
    // redirection, and may add more after the number, hence the cut at the first space or line
    // end.
    std::string const ae =
        vorlex_test::RunCommand("compare -metric AE " + dir + "/a.png " + dir + "/b.png null: 2>&1");
    EXPECT_EQ(ae.substr(0, ae.find_first_of(" \n")), "0") << ae;
    // The ink is really there.
    std::string const mean =
        vorlex_test::RunCommand("convert " + dir + "/b.png -colorspace Gray -format '%[fx:mean]' info: 2>&1");
    // A white page has a mean of 1, and two blank pages would also agree pixel for pixel.
    EXPECT_LT(std::atof(mean.c_str()), 0.999) << mean;
    std::string const fonts = vorlex_test::RunCommand("pdffonts " + b + " 2>&1");
    std::istringstream in(fonts);
    std::string line;
    // pdffonts prints a line of titles and a line of dashes; the third line read is the first
    // font.
    std::getline(in, line);
    std::getline(in, line);
    std::getline(in, line);
    std::istringstream row(line);
    std::vector<std::string> cols;
    std::string col;
    while (row >> col)
        cols.push_back(col);
    // Keeps n - 5 below from wrapping around, as the index is unsigned.
    ASSERT_GE(cols.size(), 6u) << fonts;
    EXPECT_EQ(cols[0], base) << fonts;
    // name, type words, encoding, emb, sub, uni, object, generation
    size_t const n = cols.size();
    // Counted from the end, because the type can be several words. In "name CID Type 0C (OT)
    // Identity-H yes yes no 5 0" there are 11 columns, and n - 5 is column 6, the first "yes".
    EXPECT_EQ(cols[n - 5], "yes") << fonts; // emb
    EXPECT_EQ(cols[n - 4], "yes") << fonts; // sub
}

TEST(FontProgramOpenType, SubsetOfANameKeyedFontWritesAndRenders)
{
    REQUIRE_FONTTOOLS(kNimbus);
    auto p = OpenFile(kNimbus);
    ASSERT_TRUE(p);
    std::string const text = "Hello, Wörld! 0123 fi";
    char const* const* pNames = p->OnGetCharset();
    ASSERT_TRUE(pNames);
    int const n = p->OnGetGlyphCount();
    unsigned char* pSet = p->GetGIDSet();
    ASSERT_TRUE(pSet);
    std::string codes;
    // The glyphs of the codes through WinAnsi names (the test text is ASCII and ö).
    std::map<int, char const*> const win = {{0xF6, "odieresis"}};
    // The text is in single bytes, so ö is 0xF6. Read as unsigned char it is 246 and can serve as
    // an index; as a signed char it would be negative.
    for (unsigned char c : std::string("Hello, W\xF6rld! 0123")) {
        std::string name;
        if (win.count(c))
            name = win.at(c);
        else
            name = p->OnGetEncoding()[c];
        // Marks the glyph by its name. A letter that occurs twice marks the same glyph again, so
        // the set, not the length of the text, gives the number kept.
        for (int g = 0; g < n; ++g)
            if (name == pNames[g])
                pSet[g] = 1;
        codes += std::to_string(int(c)) + " ";
    }
    (void)text;
    ASSERT_TRUE(p->OnPrepareSubsetting());
    EXPECT_EQ(pSet[0], 1);
    // Counted after the preparation, which adds glyph 0, and before the subsetting, which
    // renumbers the glyphs.
    int const nKept = int(std::count(pSet, pSet + n, 1));
    ASSERT_TRUE(p->OnDoSubsetting(2));
    EXPECT_EQ(p->OnGetGlyphCount(), nKept);
    EXPECT_EQ(p->m_tt.m_ttf.m_maxp.numGlyphs, nKept);
    std::string base = "AAAAAA+NimbusSans-Regular";
    if (unsigned short const* pTag = p->GetPrefix())
        base = U8(pTag) + "+NimbusSans-Regular";
    // The name is set after the subsetting and before the write, since the rendering check expects
    // pdffonts to show this tagged name.
    ASSERT_TRUE(p->OnSetBaseFont(vorlex_test::U16(base.begin(), base.end()).c_str()));
    // As the font file is written for a simple nonsymbolic font.
    EXPECT_TRUE(p->OnUpdateForPdf(2));
    bool bOk = false;
    Bytes const out = Written(*p, &bOk);
    ASSERT_TRUE(bOk);
    std::string const dir = Scratch();
    std::string const path = dir + "/subset.otf";
    vorlex_test::WriteFile(path, std::string(out.begin(), out.end()));
    EXPECT_EQ(Peer("check " + path + " " + kNimbus + " 0"), "ok " + std::to_string(nKept) + "\n");
    if (vorlex_test::HaveTool("ots-sanitize")) {
        int status = 1;
        std::string const ots = vorlex_test::RunCommand("ots-sanitize " + path + " " + dir + "/ots.otf 2>&1", &status);
        EXPECT_EQ(status, 0) << ots;
    } else {
        ADD_FAILURE() << "needs ots-sanitize (opentype-sanitizer)";
    }
    std::unique_ptr<CFontProgram> r = Create(out);
    ASSERT_TRUE(r);
    EXPECT_TRUE(dynamic_cast<CFontProgramOpenType*>(r.get()));
    EXPECT_EQ(r->OnGetGlyphCount(), nKept);
    ExpectSameRendering(dir, kNimbus, path, "simple", base, codes);
    RemoveTree(dir);
}

TEST(FontProgramOpenType, SubsetOfACIDKeyedFontWritesAndRenders)
{
    REQUIRE_FONTTOOLS(kNoto);
    auto p = OpenFile(kNoto);
    ASSERT_TRUE(p);
    uint16_t const* pCIDs = p->OnGetGIDToCIDMap();
    ASSERT_TRUE(pCIDs);
    unsigned char* pSet = p->GetGIDSet();
    ASSERT_TRUE(pSet);
    // The rendered codes are CIDs and not glyph indices, because the subset renumbers the glyphs
    // while the CIDs stay as they were.
    std::string codes;
    // Latin, kana and ideographs.
    for (int g : {34, 35, 70, 1200, 1201, 1300, 2000, 5000, 9000, 14000, 17000, 20000, 30000, 40000, 50000, 60000})
        pSet[g] = 1, codes += std::to_string(pCIDs[g]) + " ";
    // And a thousand more across the font.
    for (int g = 65; g < 65535; g += 65)
        pSet[g] = 1;
    // The program has vertical origins; they follow the kept glyphs.
    ASSERT_TRUE(p->HasVORG());
    EXPECT_TRUE(p->OnPrepareSubsetting());
    EXPECT_EQ(pSet[0], 1);
    // The stride of 65 adds 1,008 glyphs, of which 1300 is also in the short list. With the 16
    // listed ones and glyph 0 that makes 1,024, unless the preparation needs more. The page shows
    // just the 16.
    int const nKept = int(std::count(pSet, pSet + p->m_nGIDSet, 1));
    ASSERT_GT(nKept, 1000);
    ASSERT_TRUE(p->OnDoSubsetting(1));
    EXPECT_EQ(p->OnGetGlyphCount(), nKept);
    EXPECT_EQ(p->m_tt.m_ttf.m_maxp.numGlyphs, nKept);
    std::string const base = U8(p->GetPrefix()) + "+NotoSansCJKjp-Regular";
    // As the font file is written for a descendant of a Type 0 font.
    EXPECT_TRUE(p->OnUpdateForPdf(1));
    // Both tables have to survive the preparation for a Type 0 font, although text in such a font
    // is selected by CID.
    EXPECT_TRUE(p->m_tt.m_ttf.GetTable(TTF::MakeTag('c', 'm', 'a', 'p')));
    EXPECT_TRUE(p->m_tt.m_ttf.GetTable(TTF::MakeTag('n', 'a', 'm', 'e')));
    bool bOk = false;
    Bytes const out = Written(*p, &bOk);
    ASSERT_TRUE(bOk);
    // Subroutines no kept glyph calls and unused Font DICTs go (hb-subset writes about
    // 330,000 bytes for these glyphs).
    EXPECT_LT(out.size(), 400000u);
    std::string const dir = Scratch();
    std::string const path = dir + "/subset.otf";
    vorlex_test::WriteFile(path, std::string(out.begin(), out.end()));
    EXPECT_EQ(Peer("check " + path + " " + kNoto + " 0"), "ok " + std::to_string(nKept) + "\n");
    ExpectVerticalOriginsKept(path, kNoto);
    if (vorlex_test::HaveTool("ots-sanitize")) {
        int status = 1;
        std::string const ots = vorlex_test::RunCommand("ots-sanitize " + path + " " + dir + "/ots.otf 2>&1", &status);
        EXPECT_EQ(status, 0) << ots;
    }
    // The source member on its own, for the reference rendering.
    std::string const source = dir + "/source.otf";
    vorlex_test::RunCommand("/usr/bin/python3 -c \"from fontTools.ttLib import TTFont; TTFont('" + kNoto +
                            "', fontNumber=0).save('" + source + "')\"");
    ExpectSameRendering(dir, source, path, "cid", base, codes);
    RemoveTree(dir);
}

// A subset of a CJK program keeps the vertical origin of its kept glyphs, renumbered, and a
// duplicated glyph takes its source's.
TEST(FontProgramOpenType, DuplicatedGlyphKeepsItsVerticalOrigin)
{
    REQUIRE_FONTTOOLS(kNoto);
    auto p = OpenFile(kNoto);
    ASSERT_TRUE(p);
    TTF::CTable* pVORG = p->m_tt.m_ttf.GetTable(TTF::MakeTag('V', 'O', 'R', 'G'));
    ASSERT_TRUE(pVORG && pVORG->m_pData && pVORG->m_nLength >= 8);
    // Decodes the VORG table: the default origin is at byte 4, the record count at 6, and from 8
    // on come records of four bytes, a glyph index and a signed origin. The lambda takes pVORG by
    // reference, so it follows the pointer when it is fetched again below.
    auto const records = [&] {
        std::vector<std::pair<int, int>> v;
        uint8_t const* d = pVORG->m_pData;
        uint32_t const n = uint32_t(d[6] << 8 | d[7]);
        // Record i ends at byte 12 + 4 * i, so the loop stops before a record that the table does
        // not hold in full, whatever the count says.
        for (uint32_t i = 0; i < n && 12 + 4 * i <= pVORG->m_nLength; ++i)
            v.emplace_back(d[8 + 4 * i] << 8 | d[9 + 4 * i], int16_t(d[10 + 4 * i] << 8 | d[11 + 4 * i]));
        return v;
    };
    std::vector<std::pair<int, int>> const before = records();
    ASSERT_GT(before.size(), 10u);
    int const nDefault = int16_t(pVORG->m_pData[4] << 8 | pVORG->m_pData[5]);
    // A glyph with an origin of its own (not the default) and one without a record.
    auto const own = std::find_if(before.begin(), before.end(), [&](auto const& r) { return r.second != nDefault; });
    ASSERT_NE(own, before.end());
    int const g = own->first, y = own->second;
    // Starts at 1, as glyph 0 is kept anyway and would not make a third glyph.
    int nPlain = 1;
    while (std::any_of(before.begin(), before.end(), [&](auto const& r) { return r.first == nPlain; }))
        ++nPlain;
    // The full program has no room for another glyph: first a subset of glyph 0, the
    // glyph with an origin and one without, in their order.
    unsigned char* pSet = p->GetGIDSet();
    ASSERT_TRUE(pSet);
    pSet[g] = pSet[nPlain] = 1;
    ASSERT_TRUE(p->OnPrepareSubsetting());
    ASSERT_TRUE(p->OnDoSubsetting(1));
    ASSERT_EQ(p->OnGetGlyphCount(), 3);
    // The subset keeps the order of the indices. With nPlain 1 and g 700 the glyphs 0, 1, 700
    // become 0, 1, 2, so gNew is 2; the two new numbers add up to 3 either way.
    int const gNew = nPlain < g ? 2 : 1, nPlainNew = 3 - gNew;
    // Fetched again, because the subset has its own VORG table and the old pointer need not lead
    // to it.
    pVORG = p->m_tt.m_ttf.GetTable(TTF::MakeTag('V', 'O', 'R', 'G'));
    ASSERT_TRUE(pVORG && pVORG->m_pData);
    std::vector<std::pair<int, int>> kept = records();
    // Glyph 0 may have a record of its own, which is not the matter here. nBefore below counts it
    // again, so the growth by one is measured on the whole table.
    kept.erase(std::remove_if(kept.begin(), kept.end(), [](auto const& r) { return r.first == 0; }), kept.end());
    ASSERT_EQ(kept, (std::vector<std::pair<int, int>>{{gNew, y}}));
    EXPECT_EQ(int16_t(pVORG->m_pData[4] << 8 | pVORG->m_pData[5]), nDefault);
    size_t const nBefore = records().size();
    int const nCopy = p->OnDuplicateGlyph(gNew, 2, nullptr);
    ASSERT_EQ(nCopy, 3);
    std::vector<std::pair<int, int>> const after = records();
    ASSERT_EQ(after.size(), nBefore + 1);
    // The new record stands last, which keeps the records sorted by glyph index, since the copy
    // has the highest one.
    EXPECT_EQ(after.back(), std::make_pair(nCopy, y));
    // A glyph on the default origin gets no record for its copy.
    ASSERT_EQ(p->OnDuplicateGlyph(nPlainNew, 3, nullptr), 4);
    EXPECT_EQ(records().size(), after.size());
    ASSERT_TRUE(p->OnUpdateForPdf(1));
    bool bOk = false;
    Bytes const out = Written(*p, &bOk);
    ASSERT_TRUE(bOk);
    std::string const dir = Scratch();
    std::string const path = dir + "/dup.otf";
    vorlex_test::WriteFile(path, std::string(out.begin(), out.end()));
    ASSERT_TRUE(vorlex_test::HaveTool("ttx")) << "needs ttx (python3-fonttools)";
    size_t nRecords = 0;
    std::string const listed = TtxVerticalOrigins(path, &nRecords);
    EXPECT_EQ(listed.rfind("default " + std::to_string(nDefault) + "\n", 0), 0u) << listed;
    // The space and the line end make the search match a whole value: " 88\n" is not found in "
    // 880\n". The line of the default cannot match, because y was chosen to differ from it.
    std::string const value = " " + std::to_string(y) + "\n";
    size_t nValue = 0;
    for (size_t at = listed.find(value); at != std::string::npos; at = listed.find(value, at + 1))
        ++nValue;
    // One record for the glyph and one for its copy, as fontTools reads them from the written
    // file.
    EXPECT_EQ(nValue, 2u) << listed;
    RemoveTree(dir);
}

} // namespace
