// The optimizer's duplicate removal, copy driver and content analysis. Inputs are made by
// pdfoptimizer_fixtures.py (pikepdf); outputs are judged by qpdf --check, pikepdf's object
// count, pdftoppm renders compared with ImageMagick, and pdfimages -list for the analysis.
#include <rudadu/optimize/pdfoptimizer.h>

#include <rudadu/document/pdfdoc.h>
#include <rudadu/syntax/pdffile.h>

#include <vorlex_test_records.h>
#include <vorlex_test_tools.h>

#include "optimize/optimize_testutil.h"

#include <duzuru/core/ruvstream.h>
#include <duzuru/system/ruvfilestream.h>

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace PDF;
using vorlex_test::CRecordingHandler;
using vorlex_test::RunCommand;
using vorlex_test::ShellQuote;
using optimizetest::Open;
using optimizetest::Save;

namespace {

// Like the page tests' check, with pdfimages added for the content analysis. The unnamed namespace
// lets both files use the same helper names without a clash.
bool HavePeers()
{
    return vorlex_test::HaveTool("qpdf") && vorlex_test::HaveTool("pdftoppm") && vorlex_test::HaveTool("compare") &&
           vorlex_test::HaveTool("pdfimages") &&
           optimizetest::PythonImports("pikepdf");
}

// A macro for the sake of GTEST_SKIP, which has to return from the test itself.
#define REQUIRE_PEERS()                                                                                              \
    do {                                                                                                             \
        if (!HavePeers())                                                                                            \
            GTEST_SKIP() << "needs qpdf, pdftoppm, pdfimages, ImageMagick compare and python3 with pikepdf";       \
    } while (0)

// Made once per process on first use and shared by the tests here, which write their results
// through Out and leave the fixtures unchanged. It needs pikepdf, so REQUIRE_PEERS comes first.
std::string const& Fixtures()
{
    static std::string const dir = optimizetest::MakeFixtures("optimizer-fixtures", "pdfoptimizer_fixtures.py");
    return dir;
}

std::string In(std::string const& name)
{
    return Fixtures() + "/" + name;
}

std::string Out(std::string const& name)
{
    return vorlex_test::ScratchPath("optimizer-" + name);
}

// RepeatedObjectsWrittenOnce uses the difference between two of these counts, so objects present
// in both outputs cancel out. Text that is not a number yields 0 through atoi.
int ObjectCount(std::string const& path)
{
    return std::atoi(RunCommand("/usr/bin/python3 -c " +
                                ShellQuote("import pikepdf,sys; print(len(pikepdf.open(sys.argv[1]).objects))") +
                                " " + ShellQuote(path))
                         .c_str());
}

// Pixels that differ between the 72-dpi renders of every page of both files.
std::string RenderDifference(std::string const& a, std::string const& b, int nPages)
{
    // Without -singlefile pdftoppm writes one image per page and appends the page number to the
    // given name. All pages are rendered in one run and compared one by one below.
    std::string const ra = Out("ra");
    std::string const rb = Out("rb");
    RunCommand("pdftoppm -r 72 -png " + ShellQuote(a) + " " + ShellQuote(ra));
    RunCommand("pdftoppm -r 72 -png " + ShellQuote(b) + " " + ShellQuote(rb));
    std::string result;
    for (int i = 1; i <= nPages; ++i) {
        // pdftoppm pads page numbers to the width of the document's page count, so this suffix
        // fits documents of up to nine pages; with ten or more the first file would end in
        // "-01.png".
        std::string const suffix = "-" + std::to_string(i) + ".png";
        // Each page adds its count of differing pixels and a semicolon, so three identical pages
        // give "0;0;0;" and a failure shows which page differs.
        result += RunCommand("compare -metric AE " + ShellQuote(ra + suffix) + " " + ShellQuote(rb + suffix) +
                             " null: 2>&1") +
                  ";";
    }
    return result;
}

// Returns the full text, not a yes or no, so a failed expectation can print what qpdf complained
// about.
std::string Check(std::string const& path)
{
    return RunCommand("qpdf --check " + ShellQuote(path) + " 2>&1");
}

// The lowest x-ppi and y-ppi of each image object in pdfimages -list (masks, soft masks
// and inline images left out).
std::map<int, std::pair<double, double>> LowestResolutions(std::string const& list)
{
    std::istringstream lines(list);
    std::string line;
    std::map<int, std::pair<double, double>> lowest;
    int nLine = 0;
    while (std::getline(lines, line)) {
        // The first two lines are the column titles and the dashes under them. An inline image has
        // "[inline]" in place of its object and generation numbers, so its later columns would be
        // read one place off.
        if (++nLine <= 2 || line.find("[inline]") != std::string::npos)
            continue;
        std::istringstream fields(line);
        // Fourteen columns are enough to reach the resolutions. Counted from 0, column 2 is the
        // type, 10 the object number, 12 the x-ppi and 13 the y-ppi.
        std::string f[14];
        for (auto& field : f)
            fields >> field;
        if (f[2] != "image")
            continue;
        int const nObj = std::atoi(f[10].c_str());
        double const x = std::atof(f[12].c_str());
        double const y = std::atof(f[13].c_str());
        // An object is listed again for each painting. The two minima are kept apart, so the pair
        // may come from different paintings: 300 x 150 and 150 x 300 give 150 x 150.
        auto const it = lowest.find(nObj);
        if (it == lowest.end())
            lowest[nObj] = {x, y};
        else
            it->second = {std::min(it->second.first, x), std::min(it->second.second, y)};
    }
    return lowest;
}

// --- Equality ---------------------------------------------------------------------------

CObjectPtr Real(double d)
{
    // The builders here and below make objects that belong to no file, which lets the comparison
    // be tested without opening a document.
    return CObjectPtr(new CRealObject(d));
}

CObjectPtr Int(int n)
{
    return CObjectPtr(new CIntegerObject(n));
}

CObjectPtr NameObject(char const* sz)
{
    return CObjectPtr(new CNameObject(sz));
}

CObjectPtr Dict(std::initializer_list<std::pair<char const*, CObjectPtr>> entries)
{
    CObjectPtr const p(new CDictionaryObject());
    for (auto const& entry : entries)
        p->AddEntry(entry.first, entry.second);
    return p;
}

// The two number rows with a gap of 0.00001 fix the shape of the tolerance: beside 1 the gap is
// ignored, beside 0 it counts, so a plain absolute limit could not satisfy both. An integer and a
// real may be equal, as 0 and 0.0 are. Name is ignored for images, even when one side lacks it,
// but it decides between optional content groups, where it is the layer's visible label.
TEST(OptimizerDuplicates, CompareRules)
{
    // No handler and no input: Compare has to work on the two objects alone.
    COptimizer optimizer(nullptr);
    CRedundantObjectOptimizer& table = optimizer.m_redundantObjects;
    struct {
        char const* szCase;
        CObjectPtr a;
        CObjectPtr b;
        bool bEqual;
    } const cases[] = {
        {"1.00001 and 1", Real(1.00001), Int(1), true},
        {"0 and 0.0", Int(0), Real(0.0), true},
        {"0 and 0.00001", Int(0), Real(0.00001), false},
        {"1 and 1.001", Int(1), Real(1.001), false},
        {"names", NameObject("A"), NameObject("A"), true},
        {"name and integer", NameObject("A"), Int(1), false},
        {"empty and empty", CObjectPtr(), CObjectPtr(), true},
        {"integer and empty", Int(1), CObjectPtr(), false},
        {"images by Name",
         Dict({{"Subtype", NameObject("Image")}, {"Name", NameObject("Im1")}}),
         Dict({{"Subtype", NameObject("Image")}, {"Name", NameObject("Im2")}}), true},
        {"Name only on one side",
         Dict({{"Subtype", NameObject("Image")}, {"Name", NameObject("Im1")}}),
         Dict({{"Subtype", NameObject("Image")}}), true},
        {"OCGs by Name", Dict({{"Type", NameObject("OCG")}, {"Name", NameObject("one")}}),
         Dict({{"Type", NameObject("OCG")}, {"Name", NameObject("two")}}), false},
        {"a key more", Dict({{"A", Int(1)}}), Dict({{"A", Int(1)}, {"B", Int(2)}}), false},
    };
    for (auto const& c : cases)
        EXPECT_EQ(table.Compare(c.a, c.b), c.bEqual) << c.szCase;
}

TEST(OptimizerDuplicates, RedirectionOnAnEmptyTable)
{
    COptimizer optimizer(nullptr);
    CRedundantObjectOptimizer& table = optimizer.m_redundantObjects;
    CObjectPtr const direct = Int(5);
    // An object without a number has no row in the table, so it comes back as the same pointer.
    EXPECT_EQ(table.GetObject(direct).get(), direct.get());
    table.Alloc(10);
    EXPECT_EQ(table.GetCount(), 10u);
    // Alloc grows the table and never shrinks it: asking for 4 after 10 leaves 10 rows.
    table.Alloc(4);
    EXPECT_EQ(table.GetCount(), 10u);
    // A fresh row knows its own number, has -1 for "no object recorded" and a digest with all bits
    // set.
    EXPECT_EQ(table.GetEntry(3)->nKey, 3);
    EXPECT_EQ(table.GetEntry(3)->nObjNumber, -1);
    EXPECT_EQ(table.GetEntry(3)->nDigest, 0xFFFFFFFFu);
    // Object 0 heads the free list in a PDF and has no usable row, and the count itself is already
    // past the end. With 10 rows the valid numbers are 1 to 9.
    EXPECT_EQ(table.GetEntry(0), nullptr);
    EXPECT_EQ(table.GetEntry(10), nullptr);
    table.Clear();
    EXPECT_EQ(table.GetCount(), 0u);
}

TEST(OptimizerDuplicates, RepeatedObjectsWrittenOnce)
{
    REQUIRE_PEERS();
    std::string const input = In("dups.pdf");
    std::string const plain = Out("dups-plain.pdf");
    std::string const output = Out("dups.pdf");
    {
        // The first save, without duplicate removal, is the baseline for the object count. The
        // block ends its handler and optimizer before the second run opens the same input.
        CRecordingHandler handler;
        COptimizer optimizer(&handler);
        ASSERT_TRUE(Open(optimizer, input));
        ASSERT_TRUE(Save(optimizer, plain)) << handler.Dump();
        optimizer.Close();
    }
    CRecordingHandler handler;
    COptimizer optimizer(&handler);
    ASSERT_TRUE(Open(optimizer, input));
    optimizer.m_bRemoveDuplicates = true;
    ASSERT_TRUE(Save(optimizer, output)) << handler.Dump();

    // The table and the input's objects are looked at before Close, while the input is still open.
    CRedundantObjectOptimizer& table = optimizer.m_redundantObjects;
    // Per page: image, font, colour space, plain form, self-referencing form, near-equal
    // form, OC form. The first four of pages 2 and 3 are duplicates; the other three never.
    CFile* const pFile = optimizer.GetInputFile();
    // Counting starts at 1 because row 0 is not an object.
    int nDuplicates = 0;
    for (uint64_t i = 1; i < table.GetCount(); ++i)
        if (table.IsDuplicate(pFile->GetObject(static_cast<int>(i), 0)))
            ++nDuplicates;
    // Four kinds repeated on pages 2 and 3 make 4 x 2 = 8. Page 1's objects stand for the groups
    // and are not counted as duplicates themselves.
    EXPECT_EQ(nDuplicates, 8);
    optimizer.Close();

    EXPECT_NE(Check(output).find("No syntax or stream encoding errors"), std::string::npos) << Check(output);
    // Each duplicate must also be missing from the output, not just marked in the table: eight
    // marks, eight objects fewer than in the plain copy.
    EXPECT_EQ(ObjectCount(plain) - ObjectCount(output), 8);
    EXPECT_EQ(RenderDifference(input, output, 3), "0;0;0;");
    // One image object for all three pages.
    std::string const list = RunCommand("pdfimages -list " + ShellQuote(output));
    std::istringstream lines(list);
    std::string line;
    std::set<std::string> ids;
    int nLine = 0;
    // Skips the two heading lines and collects the object numbers in a set, so three paintings of
    // one object leave a single element.
    while (std::getline(lines, line))
        if (++nLine > 2) {
            std::istringstream fields(line);
            std::string f[12];
            for (auto& field : f)
                fields >> field;
            ids.insert(f[10]);
        }
    EXPECT_EQ(ids.size(), 1u) << list;
}

// Drives the table by hand, without Save, to check how groups are linked. Objects 3, 4 and 5 serve
// as plain numbers here; what they contain does not matter.
TEST(OptimizerDuplicates, SetDuplicateOfAndRemoveEntry)
{
    REQUIRE_PEERS();
    CRecordingHandler handler;
    COptimizer optimizer(&handler);
    ASSERT_TRUE(Open(optimizer, In("dups.pdf")));
    CRedundantObjectOptimizer& table = optimizer.m_redundantObjects;
    CFile* const pFile = optimizer.GetInputFile();
    // The rows must exist before a duplicate can be recorded, and the size comes from the input's
    // cross-reference table so that its object numbers have a place.
    table.Alloc(static_cast<uint64_t>(pFile->GetXRefTable().GetCount()));
    CObjectPtr const a = pFile->GetObject(3, 0);
    CObjectPtr const b = pFile->GetObject(4, 0);
    CObjectPtr const c = pFile->GetObject(5, 0);
    table.SetDuplicateOf(b, a);
    table.SetDuplicateOf(c, b); // b is a member of a's group: nothing changes
    EXPECT_EQ(table.GetRepresentative(4), 3);
    // The refused call leaves object 5 without a representative. Groups are one level deep: a
    // member cannot stand for another object, so GetObject never has to follow more than one step.
    EXPECT_EQ(table.GetRepresentative(5), -1);
    table.SetDuplicateOf(c, a);
    EXPECT_EQ(table.GetObject(c)->GetObjNumber(), 3);
    EXPECT_EQ(table.GetObject(b)->GetObjNumber(), 3);
    // a's own row keeps its state: it was never reached, so removing it does nothing.
    table.RemoveEntry(3);
    EXPECT_EQ(table.GetRepresentative(4), 3);
    // The chain is a, c, b; b leaves it and stands for itself.
    EXPECT_EQ(table.GetEntry(3)->nUser, 5);
    // Taking out the last member must also mend the link before it: object 5 pointed to 4 and now
    // ends the chain with -1. Object 4 becomes its own representative, so GetObject returns it
    // unchanged, while 5 still leads to 3.
    table.RemoveEntry(4);
    EXPECT_EQ(table.GetRepresentative(4), 4);
    EXPECT_EQ(table.GetEntry(4)->nUser, -1);
    EXPECT_EQ(table.GetEntry(5)->nUser, -1);
    EXPECT_EQ(table.GetObject(c)->GetObjNumber(), 3);
    EXPECT_EQ(table.GetObject(b)->GetObjNumber(), 4);
}

// --- Copy driver ------------------------------------------------------------------------

TEST(OptimizerDriver, AnalyzeWithoutInputIsAnInvalidOperation)
{
    CRecordingHandler handler;
    COptimizer optimizer(&handler);
    EXPECT_FALSE(optimizer.Analyze());
    // The failure must show in the return value and as exactly one report, so a caller that
    // watches only the handler learns of it too.
    EXPECT_EQ(handler.Count(0x80300051u), 1);
}

TEST(OptimizerDriver, RemovedEntries)
{
    REQUIRE_PEERS();
    // Builds a blank page whose resource dictionary holds four odd keys. In a plain copy CREOdata
    // and HDAGx go while CREAtor and StructParents stay, so sharing the first letters with a
    // removed key is not enough to be dropped.
    std::string const input = Out("keys-in.pdf");
    RunCommand("/usr/bin/python3 -c " +
               ShellQuote("import pikepdf,sys\n"
                          "p=pikepdf.new(); p.add_blank_page()\n"
                          "pg=p.pages[0].obj; pg.Resources=pikepdf.Dictionary(CREOdata=1,HDAGx=pikepdf.Name.Y,CREAtor=3,StructParents=0)\n"
                          "p.save(sys.argv[1])") +
               " " + ShellQuote(input));
    // With the structure removed the content is rewritten: the page gets only the
    // resources its content uses.
    struct {
        int32_t iFlags;
        char const* szExpected;
    } const cases[] = {{0, "False False True True"}, {0x008, "False False False False"}};
    // Each case opens the input afresh with a new optimizer, so no state of the first run reaches
    // the second.
    for (auto const& c : cases) {
        CRecordingHandler handler;
        COptimizer optimizer(&handler);
        ASSERT_TRUE(Open(optimizer, input));
        optimizer.m_iRemoveFlags = c.iFlags;
        std::string const output = Out("keys.pdf");
        ASSERT_TRUE(Save(optimizer, output)) << handler.Dump();
        optimizer.Close();
        std::string const keys = RunCommand(
            "/usr/bin/python3 -c " +
            ShellQuote("import pikepdf,sys\nd=pikepdf.open(sys.argv[1])\npg=d.pages[0].obj.Resources\n"
                       "print(*['/'+k in pg for k in ('CREOdata','HDAGx','CREAtor','StructParents')])") +
            " " + ShellQuote(output));
        // The answers follow the order of the names in the script. The page is blank and uses no
        // resources, so with 0x008 none of the four keys is left, CREAtor included.
        EXPECT_EQ(keys, std::string(c.szExpected) + "\n") << c.iFlags;
    }
}

// One row of ConformanceSettled. Both the claim in the written file and the optimizer's own state
// after Save are checked, since settling the conformance may change the compression mask the
// caller had set.
struct SConformanceCase {
    char const* szCase;
    char const* szInput;     // gs -dPDFA=n or the creator
    int32_t iRemoveFlags;
    bool bKeepCompliance;
    int32_t iCntCompr;
    char const* szClaim;     // pdfaid part and conformance in the output, "" for none
    bool bLost;
    int32_t iCntComprAfter;
};

// The output name depends on part and level alone, so two cases with the same input write the same
// file again, and the PostScript source is shared by all. Ghostscript writes the file first, then
// pikepdf changes it in place.
std::string MakePdfA(int nPart, char const* szLevel)
{
    std::string const path = Out(std::string("pdfa") + std::to_string(nPart) + szLevel + ".pdf");
    std::string const ps = Out("pdfa.ps");
    vorlex_test::WriteFile(ps, "%!PS\n/Helvetica findfont 20 scalefont setfont 72 720 moveto (PDF/A) show showpage\n");
    RunCommand("gs -q -dBATCH -dNOPAUSE -dNOSAFER -sDEVICE=pdfwrite -dPDFA=" + std::to_string(nPart) +
               " -dPDFACompatibilityPolicy=1 -sColorConversionStrategy=RGB -sOutputFile=" + ShellQuote(path) + " " +
               ShellQuote(ps) + " 2>/dev/null");
    // Ghostscript writes level b; the XMP claim is set to the level asked.
    RunCommand("/usr/bin/python3 -c " +
               ShellQuote("import pikepdf,sys\np=pikepdf.open(sys.argv[1],allow_overwriting_input=True)\n"
                          "with p.open_metadata(set_pikepdf_as_editor=False) as m:\n"
                          "  m['pdfaid:part']=sys.argv[2]; m['pdfaid:conformance']=sys.argv[3].upper()\n"
                          "icc=p.make_stream(open('/usr/share/color/icc/sRGB.icc','rb').read(),N=3)\n"
                          "p.Root.OutputIntents=pikepdf.Array([pikepdf.Dictionary(Type=pikepdf.Name.OutputIntent,"
                          "S=pikepdf.Name.GTS_PDFA1,OutputConditionIdentifier=pikepdf.String('sRGB'),"
                          "DestOutputProfile=icc)])\n"
                          "p.save(sys.argv[1])") +
               " " + ShellQuote(path) + " " + std::to_string(nPart) + " " + szLevel);
    return path;
}

// Joins part and level, such as "2u", with the level in lower case because MakePdfA stores it in
// upper case. A file without a claim gives an empty line, and the newline stays, so callers add
// one to the text they expect.
std::string Claim(std::string const& path)
{
    return RunCommand("/usr/bin/python3 -c " +
                      ShellQuote("import pikepdf,sys\nm=pikepdf.open(sys.argv[1]).open_metadata()\n"
                                 "print(str(m.get('pdfaid:part',''))+str(m.get('pdfaid:conformance','')).lower())") +
                      " " + ShellQuote(path));
}

// The rows show how a wish that conflicts with the claim is settled. When the claim is kept, the
// wish gives way: PDF/A-1 does not allow JPEG 2000, so 0x506 loses the bit 0x100 and becomes
// 0x406, and 0x104 becomes 0x004. Removing the structure lowers 3a to 3u, because level a needs
// the tags. When the claim is not kept, the same removal ends it and m_bComplianceLost is set.
TEST(OptimizerDriver, ConformanceSettled)
{
    REQUIRE_PEERS();
    if (!vorlex_test::HaveTool("gs"))
        GTEST_SKIP() << "needs ghostscript";
    SConformanceCase const cases[] = {
        {"2u, remove intents, not kept", "2u", 0x400, false, 0, "", true, 0},
        {"2u, remove intents, kept", "2u", 0x400, true, 0, "2u", false, 0},
        {"1b, kept, JPEG 2000 to DCT", "1b", 0, true, 0x506, "1b", false, 0x406},
        {"1b, kept, JPEG 2000 and Flate only", "1b", 0, true, 0x104, "1b", false, 0x004},
        {"1b, not kept", "1b", 0, false, 0, "", true, 0},
        {"3a, remove structure, kept", "3a", 0x008, true, 0, "3u", false, 0},
        {"3a, remove structure, not kept", "3a", 0x008, false, 0, "", true, 0},
        {"3a, nothing removed", "3a", 0, false, 0, "3a", false, 0},
    };
    for (auto const& c : cases) {
        // "2u" is split into the part, '2' - '0' = 2, and the rest of the string, "u". The part
        // must therefore be a single digit.
        std::string const input = MakePdfA(c.szInput[0] - '0', c.szInput + 1);
        // Checking the input's claim first keeps a failed Ghostscript or pikepdf run from being
        // taken for a fault of the optimizer.
        ASSERT_EQ(Claim(input), std::string(c.szInput) + "\n") << c.szCase;
        CRecordingHandler handler;
        COptimizer optimizer(&handler);
        ASSERT_TRUE(Open(optimizer, input)) << c.szCase;
        optimizer.m_iRemoveFlags = c.iRemoveFlags;
        optimizer.m_bKeepCompliance = c.bKeepCompliance;
        optimizer.m_iCntCompr = c.iCntCompr;
        std::string const output = Out("conformance.pdf");
        ASSERT_TRUE(Save(optimizer, output)) << c.szCase << handler.Dump();
        // These members are read back after Save because it is during the save that they are
        // settled.
        EXPECT_EQ(optimizer.m_bComplianceLost, c.bLost) << c.szCase;
        EXPECT_EQ(optimizer.m_iCntCompr, c.iCntComprAfter) << c.szCase;
        optimizer.Close();
        EXPECT_EQ(Claim(output), std::string(c.szClaim) + "\n") << c.szCase;
        // A file that gave up its claim is expected to be written as PDF 1.7. The version is not
        // checked for the rows that keep a claim.
        if (c.bLost) {
            std::string const version = RunCommand("pdfinfo " + ShellQuote(output) + " | grep 'PDF version'");
            EXPECT_NE(version.find("1.7"), std::string::npos) << c.szCase << version;
        }
    }
}

// --- Content analysis -------------------------------------------------------------------

TEST(OptimizerAnalysis, VisiblePartsResolutionsAndMasks)
{
    REQUIRE_PEERS();
    CRecordingHandler handler;
    COptimizer optimizer(&handler);
    ASSERT_TRUE(Open(optimizer, In("analysis.pdf")));
    // Patterns are analysed for the font stages only.
    optimizer.m_bSubsetFonts = true;
    ASSERT_TRUE(optimizer.Analyze()) << handler.Dump();

    // pdfimages names the same objects with the lowest resolution of each.
    std::string const list = RunCommand("pdfimages -list " + ShellQuote(In("analysis.pdf")));
    std::map<int, std::pair<double, double>> const lowest = LowestResolutions(list);
    // The tolerance of 1 is needed because pdfimages prints whole numbers, while the optimizer
    // keeps fractions. The null check has to be an ASSERT, since the pointer is used right after
    // it.
    for (auto const& [nObj, res] : lowest) {
        COptimizer::CImageInfo const* const pInfo = optimizer.FindImage(static_cast<uint32_t>(nObj));
        ASSERT_NE(pInfo, nullptr) << nObj << "\n" << list;
        EXPECT_NEAR(pInfo->m_dResX, res.first, 1.0) << nObj;
        EXPECT_NEAR(pInfo->m_dResY, res.second, 1.0) << nObj;
    }

    CFile* const pFile = optimizer.GetInputFile();
    // Turns a resource name of page 1 into an object number, which is what FindImage takes. Tests
    // can so name the images as the page content does.
    auto const objectOf = [&](char const* szName) {
        CObjectPtr const pResources = optimizer.GetInputDocument()->GetPage(1).GetAttribute("Resources");
        return pResources->GetEntry("XObject")->GetEntry(szName)->GetObjNumber();
    };
    (void)pFile;
    COptimizer::CImageInfo const* const pBig = optimizer.FindImage(objectOf("Big"));
    ASSERT_NE(pBig, nullptr);
    // Whole once, its left half once: the whole; lowest of 300 and 150 dpi.
    EXPECT_EQ(pBig->m_iMinX, 0);
    // The ranges are in samples and end one past the last one, so 0 to 300 covers an image 300
    // samples wide. The union of the two paintings is recorded, not the last one.
    EXPECT_EQ(pBig->m_iMaxX, 300);
    EXPECT_EQ(pBig->m_iMinY, 0);
    EXPECT_EQ(pBig->m_iMaxY, 300);
    // The lower resolution wins because it belongs to the largest painting, the one that needs the
    // most samples: 300 samples over one inch give 300 dpi, over two inches 150.
    EXPECT_NEAR(pBig->m_dResX, 150, 0.01);
    EXPECT_FALSE(pBig->m_bKeep);
    EXPECT_EQ(pBig->m_iPage, 1);

    // The stencil mask is recorded at the painting's resolution scaled by its size.
    CObjectPtr const pStencilOwner = pFile->GetObject(objectOf("St"), 0);
    COptimizer::CImageInfo const* const pStencil =
        optimizer.FindImage(pStencilOwner->GetEntry("Mask")->GetObjNumber());
    ASSERT_NE(pStencil, nullptr);
    EXPECT_EQ(pStencil->m_iType, COptimizer::CImageInfo::eStencilMask);
    EXPECT_NEAR(pStencil->m_dResX, 144, 0.01);
    EXPECT_EQ(pStencil->m_iMaxX, 64);
    // A soft mask without Matte is recorded, one with Matte is not; colour keys neither.
    CObjectPtr const pSoftOwner = pFile->GetObject(objectOf("Sm"), 0);
    COptimizer::CImageInfo const* const pSoft = optimizer.FindImage(pSoftOwner->GetEntry("SMask")->GetObjNumber());
    ASSERT_NE(pSoft, nullptr);
    EXPECT_EQ(pSoft->m_iType, COptimizer::CImageInfo::eSoftMask);
    EXPECT_NEAR(pSoft->m_dResX, 36, 0.01);
    CObjectPtr const pMatteOwner = pFile->GetObject(objectOf("Mt"), 0);
    // FindImage returns null for an object that the analysis did not record, so null is the
    // expected answer here.
    EXPECT_EQ(optimizer.FindImage(pMatteOwner->GetEntry("SMask")->GetObjNumber()), nullptr);
    COptimizer::CImageInfo const* const pMatteImage = optimizer.FindImage(objectOf("Mt"));
    ASSERT_NE(pMatteImage, nullptr);
    // The clip made inside q ... Q does not reach it.
    EXPECT_EQ(pMatteImage->m_iMaxX - pMatteImage->m_iMinX, 30);

    // The image inside the tiling pattern is kept; the self-selecting pattern and the
    // ring of two ended (each pattern is parsed while it is not in progress already).
    CObjectPtr const pPattern = optimizer.GetInputDocument()->GetPage(1).GetAttribute("Resources")->GetEntry(
        "Pattern")->GetEntry("Pt");
    COptimizer::CImageInfo const* const pInPattern =
        optimizer.FindImage(pPattern->GetEntry("Resources")->GetEntry("XObject")->GetEntry("P")->GetObjNumber());
    ASSERT_NE(pInPattern, nullptr);
    // Big above has m_bKeep false, so the flag tells an image used by a pattern from one painted
    // on the page alone.
    EXPECT_TRUE(pInPattern->m_bKeep);
    // Big, matted image, soft-masked image and its mask, colour-keyed, stencilled and its
    // mask, pattern image: no inline image, no matted soft mask.
    EXPECT_EQ(optimizer.m_mapImages.size(), 8u);
    // Name goes from recorded images.
    EXPECT_FALSE(RUV::IsObjectAddress(pFile->GetObject(objectOf("Big"), 0)->GetEntry("Name").get()));
}

TEST(OptimizerAnalysis, ClippedToTheLeftHalf)
{
    REQUIRE_PEERS();
    std::string const input = Out("half.pdf");
    // The content paints one image of 100 x 50 samples twice at 100 x 100 points. The first
    // painting is clipped to the left 50 points; Q lifts that clip, and the second is shifted by
    // -50 in both directions, partly off the page.
    RunCommand("/usr/bin/python3 -c " +
               ShellQuote("import pikepdf,sys,zlib\nfrom pikepdf import Name,Array,Dictionary,Stream\n"
                          "p=pikepdf.new()\n"
                          "i=p.make_indirect(Stream(p,zlib.compress(bytes(100*50)),Type=Name.XObject,Subtype=Name.Image,"
                          "Width=100,Height=50,ColorSpace=Name.DeviceGray,BitsPerComponent=8,Filter=Name.FlateDecode))\n"
                          "c=b'q 0 0 50 100 re W n 100 0 0 100 0 0 cm /I Do Q q 100 0 0 100 -50 -50 cm /I Do Q'\n"
                          "p.pages.append(pikepdf.Page(Dictionary(Type=Name.Page,MediaBox=Array([0,0,200,200]),"
                          "Resources=Dictionary(XObject=Dictionary(I=i)),Contents=p.make_stream(c))))\n"
                          "p.save(sys.argv[1])") +
               " " + ShellQuote(input));
    CRecordingHandler handler;
    COptimizer optimizer(&handler);
    ASSERT_TRUE(Open(optimizer, input));
    ASSERT_TRUE(optimizer.Analyze());
    // Two paintings of the same object share one record, so the map has a single entry.
    ASSERT_EQ(optimizer.m_mapImages.size(), 1u);
    COptimizer::CImageInfo const& info = *optimizer.m_mapImages.begin()->second;
    // Left half of the first painting; the second one shows its upper right quarter
    // on the page (the rest lies off the MediaBox clip).
    EXPECT_EQ(info.m_iMinX, 0);
    EXPECT_EQ(info.m_iMaxX, 100);
    EXPECT_EQ(info.m_iMinY, 0);
    EXPECT_EQ(info.m_iMaxY, 50);
    // Resolution is samples times 72 over points: 100 x 72 / 100 = 72 across and 50 x 72 / 100 =
    // 36 down. Clipping does not enter into it.
    EXPECT_NEAR(info.m_dResX, 72, 0.01);
    EXPECT_NEAR(info.m_dResY, 36, 0.01);
}

TEST(OptimizerAnalysis, PageWithoutMediaBox)
{
    REQUIRE_PEERS();
    CRecordingHandler handler;
    COptimizer optimizer(&handler);
    ASSERT_TRUE(Open(optimizer, In("nomediabox.pdf")));
    ASSERT_TRUE(optimizer.Analyze());
    ASSERT_EQ(optimizer.m_mapImages.size(), 1u);
    COptimizer::CImageInfo const& info = *optimizer.m_mapImages.begin()->second;
    // Painted over twice the 612 x 792 default box, centred: the middle half is visible.
    EXPECT_EQ(info.m_iMinX, 153);
    EXPECT_EQ(info.m_iMaxX, 459);
}

} // namespace

namespace {

// Real files: the same image objects as pdfimages lists, at the lowest resolution it
// gives for each within 1 dpi.
TEST(OptimizerAnalysis, RealFilesAgainstPdfimages)
{
    REQUIRE_PEERS();
    // Files that are not installed are passed over in the loop, so the list may name more than a
    // machine has.
    std::vector<std::string> files = {
        "/usr/share/doc/texlive-doc/latex/hyperref/slides.pdf",
        "/usr/share/doc/texlive-doc/latex/hyperref/paper.pdf",
        "/usr/share/doc/texlive-doc/generic/pgf/pgfmanual.pdf",
    };
    // A scan: a 200-dpi bilevel page and a 150-dpi gray page through tiff2pdf.
    if (vorlex_test::HaveTool("tiff2pdf") && vorlex_test::HaveTool("convert")) {
        // Both pages are 8.5 x 11 inches, 1700 / 200 and 1275 / 150, so their images differ in
        // resolution and not in painted size.
        std::string const tif = Out("scan.tif");
        std::string const scan = Out("scan.pdf");
        RunCommand("convert -size 1700x2200 -density 200 -units PixelsPerInch pattern:checkerboard -monochrome "
                   "-compress Group4 " + ShellQuote(Out("scan1.tif")) + " 2>/dev/null");
        RunCommand("convert -size 1275x1650 -density 150 -units PixelsPerInch gradient: -depth 8 -compress lzw " +
                   ShellQuote(Out("scan2.tif")) + " 2>/dev/null");
        // tiffcp joins the two images into one two-page TIFF, and tiff2pdf runs only if that
        // worked. If no PDF comes out, the loop finds nothing to read and goes on.
        RunCommand("tiffcp " + ShellQuote(Out("scan1.tif")) + " " + ShellQuote(Out("scan2.tif")) + " " +
                   ShellQuote(tif) + " && tiff2pdf -o " + ShellQuote(scan) + " " + ShellQuote(tif));
        files.push_back(scan);
    }
    int nFiles = 0;
    for (std::string const& file : files) {
        char const* const szFile = file.c_str();
        if (vorlex_test::ReadFile(szFile).empty())
            continue;
        ++nFiles;
        CRecordingHandler handler;
        COptimizer optimizer(&handler);
        ASSERT_TRUE(Open(optimizer, szFile)) << szFile;
        ASSERT_TRUE(optimizer.Analyze()) << szFile;
        std::string const list = RunCommand("pdfimages -list " + ShellQuote(szFile) + " 2>/dev/null");
        std::map<int, std::pair<double, double>> const lowest = LowestResolutions(list);
        EXPECT_FALSE(lowest.empty()) << szFile;
        size_t nImages = 0;
        // Masks are counted out here because LowestResolutions leaves them out as well. With equal
        // numbers, and each listed object found below, the two sets of images are the same.
        for (auto const& entry : optimizer.m_mapImages)
            if (entry.second->m_iType == COptimizer::CImageInfo::eImage)
                ++nImages;
        EXPECT_EQ(nImages, lowest.size()) << szFile;
        for (auto const& [nObj, res] : lowest) {
            COptimizer::CImageInfo const* const pInfo = optimizer.FindImage(static_cast<uint32_t>(nObj));
            ASSERT_NE(pInfo, nullptr) << szFile << " " << nObj;
            EXPECT_NEAR(pInfo->m_dResX, res.first, 1.0) << szFile << " " << nObj;
            EXPECT_NEAR(pInfo->m_dResY, res.second, 1.0) << szFile << " " << nObj;
        }
        optimizer.Close();
    }
    // The test is skipped only when no file at all could be read; a single one is enough for it to
    // count.
    if (nFiles == 0)
        GTEST_SKIP() << "needs texlive-latex-base-doc and the pgf manual";
}

} // namespace

namespace {

// Flattening annotations makes the appearances that are missing, in the input; without a
// flatten bit or a font stage nothing is made.
TEST(OptimizerDriver, MissingAppearancesMade)
{
    REQUIRE_PEERS();
    // The input is one visible red square annotation without an AP entry, so there is no
    // appearance to draw until one is made.
    std::string const input = Out("annots.pdf");
    RunCommand("/usr/bin/python3 -c " +
               ShellQuote("import pikepdf,sys\nfrom pikepdf import Name,Array,Dictionary\n"
                          "p=pikepdf.new(); p.add_blank_page()\n"
                          "a=p.make_indirect(Dictionary(Type=Name.Annot,Subtype=Name.Square,"
                          "Rect=Array([100,100,200,200]),C=Array([1,0,0]),F=4))\n"
                          "p.pages[0].obj.Annots=Array([a])\n"
                          "p.save(sys.argv[1])") +
               " " + ShellQuote(input));
    struct {
        int32_t iFlags;
        bool bMade;
    } const cases[] = {{0, false}, {0x200, true}};
    for (auto const& c : cases) {
        CRecordingHandler handler;
        COptimizer optimizer(&handler);
        ASSERT_TRUE(Open(optimizer, input));
        optimizer.m_iRemoveFlags = c.iFlags;
        // Analyze is called on its own so that the input document can be looked at before Save;
        // the same optimizer then writes the output.
        ASSERT_TRUE(optimizer.Analyze()) << handler.Dump();
        CObjectPtr const pAnnot =
            optimizer.GetInputDocument()->GetPage(1).GetAttribute("Annots")->GetAt(0);
        // In the first case the annotation has no AP, so the chained calls must still give an
        // object that answers IsStream with false.
        EXPECT_EQ(pAnnot->GetEntry("AP")->GetEntry("N")->IsStream(), c.bMade) << c.iFlags;
        // The copy keeps the annotation without an appearance, or draws the made one
        // into the page as a form.
        std::string const output = Out("annots-out.pdf");
        ASSERT_TRUE(Save(optimizer, output)) << handler.Dump();
        optimizer.Close();
        std::string const ap = RunCommand(
            "/usr/bin/python3 -c " +
            ShellQuote("import pikepdf,sys\nd=pikepdf.open(sys.argv[1])\npg=d.pages[0].obj\n"
                       "print('/Annots' in pg and '/AP' in pg.Annots[0], '/XObject' in pg.get('/Resources',{}))") +
            " " + ShellQuote(output));
        // The first value is False in both cases for different reasons: without flags the
        // annotation is there but has no AP, with 0x200 the page has no annotation left. The
        // second value separates them, since only the flattened page has a form among its
        // resources.
        EXPECT_EQ(ap, c.bMade ? "False True\n" : "False False\n") << c.iFlags;
    }
}

} // namespace
