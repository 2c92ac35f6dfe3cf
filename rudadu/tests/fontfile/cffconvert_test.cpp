// CFF conversions: CFF fonts to Type 1 with printer font metrics judged against cfftot1
// through fontTools' t1Lib and by t1disasm; Type 1 fonts to CFF judged by fontTools;
// name-keyed fonts to CID-keyed form; the dictionary copy and the dump.
#include "vorlex_test_fonts.h"
#include "cff_testutil.h"

#include <rudadu/fontfile/pfm.h>

#include "vorlex_test_records.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <dirent.h>

#include <algorithm>
#include <cstring>

namespace {

using namespace cfftest;

// The result goes into command lines that a shell parses, so a space or another special character
// in a path stays inside one argument.
std::string Q(std::string const& s)
{
    return vorlex_test::ShellQuote(s);
}

// The fixed sample of the font folder (never whatever else is installed there).
std::vector<std::string> Files(std::string const& dir, std::string const& suffix)
{
    // An empty result means the font package is absent, which the tests turn into a skip, not a
    // failure.
    return vorlex_test::FontSample(dir, suffix);
}

// Runs a Python script from the test source folder and returns what it printed. Standard error is
// merged in, so a traceback shows up in the text that a failing check prints. The raw wait status
// is decoded: *pStatus gets the exit code, or -1 when the process did not exit normally, which
// matches neither 0 nor 77.
std::string Peer(std::string const& script, std::string const& args, int* pStatus)
{
    int status = 0;
    std::string out = vorlex_test::RunCommand(vorlex_test::Python() + " " + Q(vorlex_test::SourceDir() + "/" + script) +
                                                  " " + args + " 2>&1",
                                              &status);
    *pStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return out;
}

// Only exit code 77 is read as fontTools being absent. Another failure, -1 included, counts as
// present, so the tests go on and report it instead of skipping.
bool HaveFontTools()
{
    int status = 0;
    Peer("cff_t1peer.py", "none", &status);
    return status != 77;
}

// Writes through a buffer to the file and hands the path back so that a caller can use it directly
// in a command. A failed write is recorded by EXPECT_TRUE, yet the path is still returned.
std::string WritePfb(PFB::CPFB& font, std::string const& path)
{
    RUV::CObjectPtr<RUV::CFileStream> pFile(new RUV::CFileStream(path.c_str(), RUV::CFileStream::eWrite));
    RUV::CObjectPtr<RUV::CBufferedOutputStream> pOut(new RUV::CBufferedOutputStream(pFile.get()));
    EXPECT_TRUE(font.Write(pOut.get(), true));
    // Other programs open this path next, so the buffered bytes have to reach the file before the
    // function returns.
    pOut->Flush();
    return path;
}

// Returns false both for a file that does not open and for one that does not parse; the stream is
// checked before a buffer is put on top of it.
bool ReadPfb(PFB::CPFB& font, std::string const& path)
{
    RUV::CObjectPtr<RUV::CFileStream> pFile(new RUV::CFileStream(path.c_str(), RUV::CFileStream::eRead));
    if (!pFile->IsValid())
        return false;
    RUV::CObjectPtr<RUV::CBufferedInputStream> pIn(new RUV::CBufferedInputStream(pFile.get()));
    return font.Read(pIn.get(), true);
}

// Serializes the whole set in memory first and then stores the bytes. A failed serialization marks
// the test as failed but does not stop it, and whatever bytes came out are still written.
void WriteCff(CFF::CCFF& cff, std::string const& path)
{
    bool bOk = false;
    Bytes const b = Write(cff, &bOk);
    EXPECT_TRUE(bOk);
    vorlex_test::WriteFile(path, std::string(b.begin(), b.end()));
}

} // namespace

// Each OpenType sample takes two routes to Type 1: its extracted CFF table through ConvertToType1,
// and the font itself through cfftot1. The peer script compares both results glyph by glyph, then
// the metrics filled in by the same conversion are checked against the Type 1 font in memory.
TEST(CffConvert, ToType1EqualsCfftot1)
{
    auto const fonts = Files("/usr/share/fonts/opentype/urw-base35", ".otf");
    if (fonts.empty())
        GTEST_SKIP() << "fonts-urw-base35 is not installed";
    if (!HaveFontTools())
        GTEST_SKIP() << "fontTools is not installed for /usr/bin/python3 (python3-fonttools)";
    if (!vorlex_test::HaveTool("cfftot1") || !vorlex_test::HaveTool("t1disasm"))
        GTEST_SKIP() << "lcdf-typetools or t1utils is not installed";
    std::string const dir = vorlex_test::NewScratchFolder("cfft1");
    for (std::size_t i = 0; i < fonts.size(); ++i) {
        std::string const cffPath = dir + "/" + std::to_string(i) + ".cff";
        int status = 0;
        Peer("cff_peer.py", "extract " + Q(fonts[i]) + " " + Q(cffPath), &status);
        ASSERT_EQ(status, 0);
        CFF::CCFF cff;
        ASSERT_TRUE(ReadPath(cff, cffPath)) << fonts[i];
        PFB::CPFB t1;
        PFM::CPFM pfm;
        // The dictionary is reached through the set and not freed here, so it is used only while
        // cff is in scope.
        CFF::CDictionary* d = cff.GetDictionary(0);
        ASSERT_TRUE(d->ConvertToType1(t1, pfm)) << fonts[i];
        std::string const ours = WritePfb(t1, dir + "/" + std::to_string(i) + ".pfb");
        std::string const theirs = dir + "/" + std::to_string(i) + "-cfftot1.pfb";
        // Here status is the raw wait status, not the decoded one that Peer gives. Comparing it
        // with 0 still works, as 0 means a normal exit with code 0.
        vorlex_test::RunCommand("cfftot1 " + Q(fonts[i]) + " " + Q(theirs) + " 2>/dev/null", &status);
        ASSERT_EQ(status, 0);
        std::string const verdict = Peer("cff_t1peer.py", "compare t1 " + Q(ours) + " t1 " + Q(theirs) + " 1", &status);
        EXPECT_EQ(status, 0);
        // The word with its two spaces is 8 characters long, so 9 characters take in the first
        // digit of the count: no differences give " differ 0", while 12 would give " differ 1" and
        // fail.
        EXPECT_EQ(verdict.substr(verdict.find(" differ ")).substr(0, 9), " differ 0") << fonts[i] << "\n" << verdict;
        std::string const disasm = vorlex_test::RunCommand("t1disasm " + Q(ours) + " 2>&1", &status);
        EXPECT_EQ(status, 0) << disasm.substr(0, 200);
        EXPECT_NE(disasm.find("/CharStrings"), std::string::npos);
        // The name, the metrics and the widths of the encoded codes.
        EXPECT_STREQ(pfm.m_szFaceName, reinterpret_cast<char const*>(cff.m_Names[0].m_pData));
        EXPECT_STREQ(t1.m_szFontName, pfm.m_szDriverName);
        // The fourth FontBBox number is the top edge. The cast drops the fraction, so a top of
        // 1105.7 would have to appear as 1105.
        EXPECT_EQ(pfm.m_nAscent, static_cast<int>(d->m_dFontBBox[3]));
        // Counts the codes really compared, so that a font whose codes are all skipped below does
        // not pass without a single check.
        int nChecked = 0;
        for (int c = 33; c < 256; ++c) {
            // Unused codes hold the shared kNotdef pointer, so a pointer comparison finds them.
            // They and names without a glyph both end up negative and are skipped.
            int32_t const g = t1.m_szEncoding[c] == PFB::CPFB::kNotdef ? -1 : t1.FindGlyph(t1.m_szEncoding[c]);
            if (g < 0)
                continue;
            // The width is obtained by running the glyph's program, which leaves the advance in
            // m_wx. A new parser for each glyph keeps state from one out of the next.
            PFB::CType1CharWidthParser w(t1);
            w.Parse(t1.m_pGlyphs[g], static_cast<unsigned long>(t1.m_pGlyphLengths[g]));
            EXPECT_EQ(pfm.m_nWidths[c], static_cast<int>(w.m_wx)) << fonts[i] << " code " << c;
            ++nChecked;
        }
        // StandardSymbolsPS encodes nothing in its CFF data (its cmap does).
        EXPECT_TRUE(nChecked > 0 || fonts[i].find("StandardSymbols") != std::string::npos) << fonts[i];
    }
}

// The opposite direction: a Type 1 font is read, converted to CFF and written, and the script
// compares the written file with the source font itself, so the writer is tested along with the
// conversion.
TEST(CffConvert, FromType1EqualsSource)
{
    auto const fonts = Files("/usr/share/fonts/type1/urw-base35", ".t1");
    if (fonts.empty())
        GTEST_SKIP() << "fonts-urw-base35 is not installed";
    if (!HaveFontTools())
        GTEST_SKIP() << "fontTools is not installed for /usr/bin/python3 (python3-fonttools)";
    std::string const dir = vorlex_test::NewScratchFolder("t1cff");
    for (std::size_t i = 0; i < fonts.size(); ++i) {
        PFB::CPFB t1;
        ASSERT_TRUE(ReadPfb(t1, fonts[i])) << fonts[i];
        CFF::CCFF cff;
        ASSERT_TRUE(cff.ConvertFromType1(t1)) << fonts[i];
        CFF::CDictionary* d = cff.GetDictionary(0);
        // In CFF a glyph as wide as the default leaves its width out, and others store the
        // difference from the nominal width. With both at 600, a width of 600 takes no bytes and
        // 250 is stored as -350.
        EXPECT_EQ(d->m_dDefaultWidthX, 600);
        EXPECT_EQ(d->m_dNominalWidthX, 600);
        // With an empty local subroutine index, no converted glyph may call a local subroutine.
        EXPECT_EQ(d->m_Subrs.m_nCount, 0);
        // The name in the set comes from the Type 1 full name, not from its font name.
        EXPECT_STREQ(reinterpret_cast<char const*>(cff.m_Names[0].m_pData), t1.m_szFullName);
        std::string const path = dir + "/" + std::to_string(i) + ".cff";
        WriteCff(cff, path);
        int status = 0;
        std::string const verdict = Peer("cff_t1peer.py", "compare t1 " + Q(fonts[i]) + " cff " + Q(path) + " 0.01", &status);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(verdict.substr(verdict.find(" differ ")).substr(0, 9), " differ 0") << fonts[i] << "\n" << verdict;
    }
}

// Covers the edges of ConvertFromType1: a font without glyphs is accepted, a missing name keeps
// the one the set already has, and a font with design axes is turned down.
TEST(CffConvert, FromType1Refusals)
{
    PFB::CPFB t1;
    // The two names differ so that the check below can tell which one was taken.
    t1.m_szFontName = t1.Dup("Name");
    t1.m_szFullName = t1.Dup("Full Name");
    t1.AllocGlyphs(0);
    CFF::CCFF named;
    EXPECT_TRUE(named.ConvertFromType1(t1));
    EXPECT_STREQ(reinterpret_cast<char const*>(named.m_Names[0].m_pData), "Full Name");
    PFB::CPFB anonymous;
    CFF::CCFF keep;
    keep.m_Names.Alloc(1);
    // Only 3 bytes are assigned, but the check reads the name as a C string, so a zero has to
    // follow them.
    keep.m_Names[0].Assign(reinterpret_cast<unsigned char const*>("Old"), 3);
    EXPECT_TRUE(keep.ConvertFromType1(anonymous));
    EXPECT_STREQ(reinterpret_cast<char const*>(keep.m_Names[0].m_pData), "Old");
    PFB::CPFB mm;
    // The axis count alone is enough for the refusal; no masters are set up.
    mm.m_nAxes = 2;
    CFF::CCFF refused;
    EXPECT_FALSE(refused.ConvertFromType1(mm));
}

// Converts every second sample to CID-keyed form, writes it and compares it with the source font.
// It then runs the conversion on a set that is CID-keyed already, if a Noto collection is
// installed.
TEST(CffConvert, ToCIDKeyed)
{
    auto const fonts = Files("/usr/share/fonts/opentype/urw-base35", ".otf");
    if (fonts.empty())
        GTEST_SKIP() << "fonts-urw-base35 is not installed";
    if (!HaveFontTools())
        GTEST_SKIP() << "fontTools is not installed for /usr/bin/python3 (python3-fonttools)";
    std::string const dir = vorlex_test::NewScratchFolder("cffcid");
    for (std::size_t i = 0; i < fonts.size(); i += 2) {
        std::string const cffPath = dir + "/" + std::to_string(i) + ".cff";
        int status = 0;
        Peer("cff_peer.py", "extract " + Q(fonts[i]) + " " + Q(cffPath), &status);
        CFF::CCFF cff;
        ASSERT_TRUE(ReadPath(cff, cffPath));
        // Taken before the conversion, which appends to the same string index. The two strings
        // expected on top fit the registry and ordering that the dump shows.
        int const nStrings = cff.m_Strings.m_nCount;
        ASSERT_TRUE(cff.ConvertToCID(nullptr));
        CFF::CDictionary* d = cff.GetDictionary(0);
        EXPECT_TRUE(d->IsCID());
        EXPECT_EQ(d->m_nCIDCount, d->m_CharStrings.m_nCount);
        // All glyphs of a name-keyed font share one set of private values, so a single Font DICT
        // is enough.
        EXPECT_EQ(d->m_nFontDicts, 1);
        EXPECT_EQ(cff.m_Strings.m_nCount, nStrings + 2);
        std::string const out = dir + "/" + std::to_string(i) + "-cid.cff";
        WriteCff(cff, out);
        std::string const dump = Peer("cff_peer.py", "dump " + Q(out) + " 100000", &status);
        EXPECT_NE(dump.find("ros Adobe Identity 1"), std::string::npos) << dump.substr(0, 300);
        // A CID-keyed font holds CIDs in place of glyph names, so the glyphs are paired by index.
        std::string const verdict =
            Peer("cff_t1peer.py", "compare otf " + Q(fonts[i]) + " cff " + Q(out) + " 0 --by-index", &status);
        EXPECT_EQ(verdict.substr(verdict.find(" differ ")).substr(0, 9), " differ 0") << fonts[i] << "\n" << verdict;
    }
    // A CID-keyed set is left alone.
    auto const cjk = Files("/usr/share/fonts/opentype/noto", ".ttc");
    if (!cjk.empty()) {
        int status = 0;
        Peer("cff_peer.py", "extract " + Q(cjk[0]) + " " + Q(dir + "/cjk.cff") + " 0", &status);
        CFF::CCFF cff;
        ASSERT_TRUE(ReadPath(cff, dir + "/cjk.cff", false));
        int const n = cff.m_Strings.m_nCount;
        // The call reports success without doing anything. The string count reveals that, since a
        // real conversion adds two strings.
        EXPECT_TRUE(cff.ConvertToCID(nullptr));
        EXPECT_EQ(cff.m_Strings.m_nCount, n);
    }
}

// A CID-keyed font has no glyph names by which the parts of an accented glyph could be found, so
// the conversion has to replace the accent form of endchar with both outlines. The set is built by
// hand to make each coordinate predictable.
TEST(CffConvert, ToCIDExpandsSeac)
{
    // Glyphs: .notdef, A, acute, Aacute as a seac of the two.
    CFF::CCFF cff;
    auto* d = new CFF::CDictionary(&cff);
    // A fresh set already has the slot for its first font, while the name and top dictionary
    // indexes must be sized to match it.
    cff.m_pFonts[0] = d;
    cff.m_Names.Alloc(1);
    cff.m_Names[0].Assign(reinterpret_cast<unsigned char const*>("S"), 1);
    cff.m_TopDicts.Alloc(1);
    // Bytes from 32 to 246 stand for the value minus 139, so 139 + 50 is the operand 50. Operator
    // 21 is rmoveto, 6 hlineto and 14 endchar. The second program has three operands before
    // rmoveto; the first of them is the width difference.
    std::vector<Bytes> const glyphs = {
        {14},
        {139 + 50, 139, 139, 21, 139 + 100, 6, 14},
        {139 + 10, 139 + 10, 21, 139 + 5, 6, 14}};
    d->m_CharStrings.Alloc(4);
    for (int g = 0; g < 3; ++g)
        d->m_CharStrings[g].Assign(glyphs[g].data(), glyphs[g].size());
    CFF::CData seac;
    {
        CFF::CCharStringGenerator g(seac, false, true);
        // The operands are the accent's offset (100, 20) and the standard codes of base and
        // accent. 194 is beyond the one-byte limit of 107, and the generator picks the longer
        // form.
        for (int v : {100, 20, 65, 194})
            g.PutOpnd(v);
        g.PutOp(14);
        g.Finish();
    }
    d->m_CharStrings[3].Assign(seac.m_pData, seac.m_nLength);
    // calloc zeroes the entries, so glyph 0 is .notdef already. The string numbers 34 and 125 are
    // the standard ones for A and acute, by which codes 65 and 194 lead to glyphs 1 and 2.
    d->m_pCharset = static_cast<uint16_t*>(std::calloc(4, sizeof(uint16_t)));
    d->m_pCharset[1] = 34;
    d->m_pCharset[2] = 125;
    d->m_pCharset[3] = 0;
    cff.PutString("Aacute");
    ASSERT_TRUE(cff.ConvertToCID(nullptr));
    COutline outline(d);
    auto const ops = outline.Draw(3);
    std::string s;
    for (auto const& o : ops)
        s += o + "; ";
    // The base ends at (100, 0). The accent's origin is then set at (100, 20), which leaves an
    // empty contour, and its own move by (10, 10) leads to (110, 30).
    EXPECT_EQ(s, "moveTo 0.00000 0.00000; lineTo 100.00000 0.00000; closePath; moveTo 100.00000 20.00000; "
                 "closePath; moveTo 110.00000 30.00000; lineTo 115.00000 30.00000; closePath; ");
    // The string numbers 34 and 125 are gone: each entry is now a CID equal to the glyph index.
    for (int g = 0; g < 4; ++g)
        EXPECT_EQ(d->m_pCharset[g], g);
    EXPECT_FALSE(d->m_bFontMatrix);
    // Width differences such as the 50 in glyph 1 are counted from the nominal width of the Font
    // DICT, so a changed value there would shift the advances.
    EXPECT_EQ(d->m_pFontDicts[0]->m_dNominalWidthX, d->m_dNominalWidthX);
}

// Keying a CID-keyed set by another collection's CIDs: glyph c becomes a copy of the
// glyph the map gives (a glyph taken twice copied, a CID without one .notdef), the Font
// DICT goes with the glyph, the ROS is the collection's, and the set writes and reads
// back; refusals leave the set as it was.
TEST(CffConvert, RekeyCIDs)
{
    CFF::CCFF cff;
    auto* d = new CFF::CDictionary(&cff);
    cff.m_pFonts[0] = d;
    cff.m_Names.Alloc(1);
    cff.m_Names[0].Assign(reinterpret_cast<unsigned char const*>("S"), 1);
    cff.m_TopDicts.Alloc(1);
    // The programs are 1, 6 and 4 bytes long, so a copy of the wrong glyph already fails the
    // length check.
    std::vector<Bytes> const glyphs = {{14}, {139 + 50, 139, 21, 139 + 100, 6, 14}, {139 + 10, 139 + 10, 21, 14}};
    d->m_CharStrings.Alloc(3);
    for (int g = 0; g < 3; ++g)
        d->m_CharStrings[g].Assign(glyphs[g].data(), glyphs[g].size());
    d->m_pCharset = static_cast<uint16_t*>(std::calloc(3, sizeof(uint16_t)));
    d->m_pCharset[1] = 34;
    d->m_pCharset[2] = 35;
    uint16_t const map[] = {0, 0, 0};
    // Only a CID-keyed set is keyed anew.
    EXPECT_FALSE(cff.RekeyCIDs(map, 3, "Adobe", "Japan1", 0));
    ASSERT_TRUE(cff.ConvertToCID(nullptr));
    // The set has one Font DICT, so index 1 is only a mark on glyph 2 that shows whether the
    // selection moves with the glyph.
    d->m_pFDSelect[2] = 1;
    EXPECT_FALSE(cff.RekeyCIDs(map, 0, "Adobe", "Japan1", 0));
    EXPECT_FALSE(cff.RekeyCIDs(nullptr, 3, "Adobe", "Japan1", 0));
    // CIDs have 16 bits, so a map of 65536 entries is one too long.
    std::vector<uint16_t> const tooMany(0x10000, 0);
    EXPECT_FALSE(cff.RekeyCIDs(tooMany.data(), 0x10000, "Adobe", "Japan1", 0));
    EXPECT_EQ(d->m_CharStrings.m_nCount, 3);

    // CID 1 and 4 take glyph 2, CID 3 glyph 1; CID 2 has none, CID 5 one out of range.
    uint16_t const rekey[] = {0, 2, 0, 1, 2, 7};
    ASSERT_TRUE(cff.RekeyCIDs(rekey, 6, "Adobe", "Japan1", 0));
    ASSERT_EQ(d->m_CharStrings.m_nCount, 6);
    // The glyph expected for each CID: the map above with its out-of-range 7 turned into 0.
    int const source[] = {0, 2, 0, 1, 2, 0};
    for (int c = 0; c < 6; ++c) {
        SCOPED_TRACE(c);
        Bytes const& want = glyphs[static_cast<size_t>(source[c])];
        ASSERT_EQ(d->m_CharStrings[c].m_nLength, want.size());
        EXPECT_EQ(std::memcmp(d->m_CharStrings[c].m_pData, want.data(), want.size()), 0);
        EXPECT_EQ(d->m_pCharset[c], c);
        EXPECT_EQ(d->m_pFDSelect[c], source[c] == 2 ? 1 : 0);
    }
    EXPECT_STREQ(cff.GetString(d->m_nRegistry), "Adobe");
    EXPECT_STREQ(cff.GetString(d->m_nOrdering), "Japan1");
    EXPECT_EQ(d->m_nSupplement, 0);
    EXPECT_EQ(d->m_nCIDCount, 6);

    // CIDs 1 and 4 carry the mark copied from glyph 2. It has to go before writing, because no
    // second Font DICT exists.
    d->m_pFDSelect[1] = d->m_pFDSelect[4] = 0;
    std::string const dir = vorlex_test::NewScratchFolder("cffrekey");
    WriteCff(cff, dir + "/rekeyed.cff");
    CFF::CCFF back;
    ASSERT_TRUE(ReadPath(back, dir + "/rekeyed.cff"));
    CFF::CDictionary* b = back.GetDictionary(0);
    ASSERT_TRUE(b && b->IsCID());
    EXPECT_STREQ(back.GetString(b->m_nOrdering), "Japan1");
    ASSERT_EQ(b->m_CharStrings.m_nCount, 6);
    for (int c = 0; c < 6; ++c)
        EXPECT_EQ(b->m_pCharset[c], c);
}

// Checks which values Set takes over, then dumps a one-glyph font as text and looks for its parts.
TEST(CffConvert, SetAndDump)
{
    CFF::CCFF cff;
    // Both dictionaries refer to the same set, so the string numbers of the source stay valid in
    // the copy.
    CFF::CDictionary src(&cff);
    src.m_nRegistry = cff.PutString("Adobe");
    src.m_nOrdering = cff.PutString("Identity");
    src.m_dBlueScale = 0.05;
    src.m_nBlueValues = 2;
    src.m_dBlueValues[0] = -10;
    src.m_dBlueValues[1] = 0;
    src.m_nXUIDs = 1;
    src.m_Subrs.Alloc(2);
    CFF::CDictionary copy(&cff);
    EXPECT_TRUE(copy.Set(src));
    EXPECT_TRUE(copy.IsCID());
    EXPECT_EQ(copy.m_nFontDicts, 0);
    EXPECT_DOUBLE_EQ(copy.m_dBlueScale, 0.05);
    EXPECT_EQ(copy.m_nBlueValues, 2);
    // The source has one XUID, but the count is not carried over, unlike the blue values and the
    // subroutines.
    EXPECT_EQ(copy.m_nXUIDs, 0);
    EXPECT_EQ(copy.m_Subrs.m_nCount, 2);

    // The dump's default name replaces the characters a file name should not hold.
    std::string const dir = vorlex_test::NewScratchFolder("cffdump");
    CFF::CCFF named;
    auto* d = new CFF::CDictionary(&named);
    named.m_pFonts[0] = d;
    named.m_Names.Alloc(1);
    std::string const name = dir + "/a:b";
    named.m_Names[0].Assign(reinterpret_cast<unsigned char const*>(name.data()), name.size());
    d->m_CharStrings.Alloc(1);
    // The program is a general rmoveto by (10, 0). The dump shows it as hmoveto because the
    // vertical part is zero.
    Bytes const g{139 + 10, 139, 21, 14};
    d->m_CharStrings[0].Assign(g.data(), g.size());
    d->m_pCharset = static_cast<uint16_t*>(std::calloc(1, sizeof(uint16_t)));
    std::string const file = dir + "/dump.txt";
    ASSERT_TRUE(d->DumpDictionary(file.c_str()));
    std::string const text = vorlex_test::ReadFile(file);
    EXPECT_NE(text.find("\nTop Dictionary:\n===============\n"), std::string::npos);
    EXPECT_NE(text.find("hmoveto     10.000\nendchar\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Glyph   0:"), std::string::npos);
    // The folder does not exist, so the output file cannot be created and the call must say so.
    EXPECT_FALSE(d->DumpDictionary((dir + "/missing/x.txt").c_str()));
}
