// Page, catalog, name-tree and outline conversion on documents made at test time by
// pdfdoccopier_pages_fixtures.py (pikepdf): the outputs checked by qpdf (--check and
// --json), pikepdf, mutool's outline listing, pdftoppm renders and our validator; the
// field-hierarchy walks, the optional-content search and the Limits post-step directly.
#include "pdfaconv/pdfa_converter_testutil.h"
#include "pdfa/pdfvalidator_walk_testutil.h"

#include <rudadu/document/pdfdoc.h>
#include <rudadu/pdfa/pdfvalidator.h>
#include <rudadu/syntax/pdffile.h>

#include <vorlex_test_records.h>
#include <vorlex_test_tools.h>

#include <duzuru/system/ruvfilestream.h>

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

using namespace PDF;
using namespace pdfaconv;
using vorlex_test::RunCommand;
using vorlex_test::ShellQuote;

namespace {

std::string const& PageFixtures()
{
    static std::string const dir = RunFixtureScript("pdfdoccopier_pages_fixtures.py", "pdfa-pages");
    return dir;
}

#define REQUIRE_PEERS()                                                                                           \
    do {                                                                                                          \
        if (PageFixtures().empty() || !vorlex_test::HaveTool("qpdf"))                                             \
            GTEST_SKIP() << "needs /usr/bin/python3 with pikepdf, and qpdf";                                      \
    } while (0)

std::string Scratch(std::string const& name)
{
    return ScratchFile("pdfa-pages-out", name);
}

// Converts the fixture to the target into a scratch file; its path, empty on failure.
std::string Convert(CTestConverter& converter, std::string const& name, TPDFCompliance target,
                    std::string const& outName, char const* szProfile = nullptr)
{
    converter.SetCompliance(target);
    if (szProfile)
        converter.SetOutputIntentProfile(szProfile);
    return ConvertToFile(converter, PageFixtures() + "/" + name, Scratch(outName));
}

double PpmPsnr(std::string const& a, std::string const& b)
{
    return pdfapeer::PnmPsnr(a, b);
}

// Our validator on the output finds nothing of what these rules repair: forbidden keys
// (AA, OCProperties and page groups for PDF/A-1), page boxes, a missing MediaBox; and
// the output conforms as a whole.
void ExpectNoRepairedFindings(std::string const& path, TPDFCompliance target)
{
    pdfaconv::CWholeSetup check(vorlex_test::ReadFile(path));
    check.Run(target);
    EXPECT_TRUE(check.m_bOpened) << path;
    for (TPDFErrorCode code : {0x00418608u, 0x00418315u, 0x80410407u, 0x80410403u, 0x80410404u, 0x80410405u})
        EXPECT_EQ(check.m_validator.Count(code), 0) << path << " " << pdfawalk::Hex(code) << "\n"
                                                    << check.m_validator.Dump();
    // Nor anything else: the whole output conforms.
    EXPECT_EQ(check.m_validator.FindingsBut({}), std::vector<std::string>{}) << path;
}

// A converter whose validator finds the second group of OCProperties' OCGs in use, as
// the content walk marks a group that some optional-content entry refers to.
class COcConverter : public CTestConverter {
public:
    using CTestConverter::CTestConverter;
    class CMarkingValidator : public CConverterValidator {
    public:
        CMarkingValidator(CConverter* pConverter, CDocument* pDocument)
            : CConverterValidator(pConverter, pDocument), m_pDocument(pDocument)
        {
        }
        bool OnValidateEnd() override
        {
            CObjectPtr const pGroups =
                m_pDocument->GetFile()->GetRootObject()->GetEntry("OCProperties")->GetEntry("OCGs");
            if (pGroups->IsArray() && pGroups->GetSize() > 1)
                AddObjFlag(pGroups->GetAt(1)->GetObjNumber(), eObjFlagOCGUsed);
            return CValidator::OnValidateEnd();
        }

    private:
        CDocument* m_pDocument;
    };
    CValidator* OnCreateValidator(CDocument* pDocument) override { return new CMarkingValidator(this, pDocument); }
};

int CountMessages(std::vector<std::string> const& messages, std::string const& text)
{
    int n = 0;
    for (auto const& m : messages)
        n += m == text;
    return n;
}

} // namespace

// ---------------------------------------------------------------------------
// Pages

TEST(PdfaPages, BoxesContentAndPageEntries)
{
    REQUIRE_PEERS();
    for (TPDFCompliance target : {ePDFA2b, ePDFA1b}) {
        bool const b1 = target == ePDFA1b;
        SCOPED_TRACE(b1 ? "PDF/A-1b" : "PDF/A-2b");
        CCaptureHandler handler;
        CTestConverter converter(&handler);
        std::string const out = Convert(converter, "pages.pdf", target, b1 ? "pages-1b.pdf" : "pages-2b.pdf");
        ASSERT_FALSE(out.empty()) << handler.m_printed;
        EXPECT_EQ(QpdfCheck(out), "");
        // Inherited boxes and rotation on each page; one Flate content stream per page;
        // resources with only the font the content uses.
        std::string const facts = Pike(
            "for pg in p.pages:\n"
            "    o = pg.obj\n"
            "    c = o.Contents\n"
            "    print(list(o.MediaBox), int(o.Rotate), isinstance(c, pikepdf.Stream), str(c.get('/Filter')),\n"
            "          sorted(o.Resources.get('/Font', {}).keys()), '/AA' in o, '/Annots' in o, '/Group' in o,\n"
            "          '/StructParents' in o)\n"
            "t = p.pages[1].obj.Thumb\n"
            "print(str(t.Subtype), str(t.ColorSpace), '/Private' in t)\n",
            out);
        std::string const group = b1 ? "False" : "True";
        EXPECT_EQ(facts, "[0, 0, 400, 800] 90 True /FlateDecode ['/F1'] "
                         "False False " + group + " False\n"
                         "[0, 0, 400, 800] 90 True /FlateDecode ['/F1'] "
                         "False False False False\n"
                         "[0, 0, 400, 800] 90 True /FlateDecode ['/F1'] "
                         "False False False False\n"
                         "/Image /DeviceRGB False\n");
        // One "Removed additional actions." event for each page with AA.
        std::vector<int> pages;
        for (std::size_t i = 0; i < converter.m_handed.size(); ++i)
            if (converter.m_handed[i] == "Removed additional actions.")
                pages.push_back(converter.m_pages[i]);
        EXPECT_EQ(pages, (std::vector<int>{1, 2}));
        // The content reads as the input's: the two streams joined, the operators kept.
        std::string const content = Pike("print(p.pages[0].Contents.read_bytes().decode())", out);
        EXPECT_NE(content.find("(Page one) Tj"), std::string::npos) << content;
        EXPECT_NE(content.find("re"), std::string::npos) << content;
        if (vorlex_test::HaveTool("pdftoppm")) {
            std::string const in = PageFixtures() + "/pages.pdf";
            RunCommand("pdftoppm -r 36 " + ShellQuote(in) + " " + ShellQuote(out + "-in") + " 2>/dev/null");
            RunCommand("pdftoppm -r 36 " + ShellQuote(out) + " " + ShellQuote(out + "-out") + " 2>/dev/null");
            // Page 3 of the input, whose Annots is no array, does not render in poppler.
            for (int n = 1; n <= 2; ++n) {
                std::string const a = vorlex_test::ReadFile(out + "-in-" + std::to_string(n) + ".ppm");
                std::string const b = vorlex_test::ReadFile(out + "-out-" + std::to_string(n) + ".ppm");
                ASSERT_FALSE(a.empty());
                // The fonts are embedded now (an installed substitute of Helvetica and
                // Times), so the glyphs are the substitute's: close, not identical.
                EXPECT_GE(PpmPsnr(a, b), 35.0) << "page " << n << " renders differently";
            }
        }
        ExpectNoRepairedFindings(out, target);
    }
}

TEST(PdfaPages, MissingMediaBoxIsReportedOncePerPage)
{
    REQUIRE_PEERS();
    CCaptureHandler handler;
    CTestConverter converter(&handler);
    std::string const out = Convert(converter, "nobox.pdf", ePDFA2b, "nobox-2b.pdf");
    ASSERT_FALSE(out.empty()) << handler.m_printed;
    EXPECT_EQ(QpdfCheck(out), "");
    // Reported through the converter's error context, where the run's observer makes it
    // one event of each page.
    std::vector<int> pages;
    for (std::size_t i = 0; i < converter.m_handed.size(); ++i)
        if (converter.m_handed[i].find("The page has a missing or invalid \"MediaBox\" key.") != std::string::npos)
            pages.push_back(converter.m_pages[i]);
    EXPECT_EQ(pages, (std::vector<int>{1, 2}));
    EXPECT_EQ(Pike("print([[float(v) for v in pg.obj.MediaBox] for pg in p.pages])", out),
              "[[0.0, 0.0, 612.0, 792.0], [0.0, 0.0, 612.0, 792.0]]\n");
    ExpectNoRepairedFindings(out, ePDFA2b);
}

// ---------------------------------------------------------------------------
// Catalog

TEST(PdfaCatalog, OptionalContentByTarget)
{
    REQUIRE_PEERS();
    struct SCase {
        char const* szFile;
        TPDFCompliance target;
        bool bKept;
        int nEvents;
    } const cases[] = {
        // PDF/A-1: removed; an event only when a listed group is used (here through AS;
        // the Order array that holds itself is searched once).
        {"oc_used.pdf", ePDFA1b, false, 1},
        {"oc_unused.pdf", ePDFA1b, false, 0},
        {"oc_used.pdf", ePDFA2b, true, 0},
        {"oc_empty.pdf", ePDFA2b, false, 0},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(std::string(c.szFile) + (c.target == ePDFA1b ? " 1b" : " 2b"));
        CCaptureHandler handler;
        COcConverter converter(&handler);
        std::string const out =
            Convert(converter, c.szFile, c.target, std::string(c.target == ePDFA1b ? "1b-" : "2b-") + c.szFile);
        ASSERT_FALSE(out.empty()) << handler.m_printed;
        EXPECT_EQ(QpdfCheck(out), "");
        EXPECT_EQ(Pike("print('/OCProperties' in p.Root)", out), c.bKept ? "True\n" : "False\n");
        EXPECT_EQ(CountMessages(converter.m_handed, "Removed optional content configuration (layers)."), c.nEvents);
        ExpectNoRepairedFindings(out, c.target);
    }
}

TEST(PdfaCatalog, KeyTableIntentsNamesAndFields)
{
    REQUIRE_PEERS();
    for (TPDFCompliance target : {ePDFA2b, ePDFA1b}) {
        bool const b1 = target == ePDFA1b;
        SCOPED_TRACE(b1 ? "PDF/A-1b" : "PDF/A-2b");
        vorlex_test::CLogCapture log({"rudadu"}, RUV::Logging::error);
        CCaptureHandler handler;
        CTestConverter converter(&handler);
        std::string const out = Convert(converter, "catalog.pdf", target, b1 ? "catalog-1b.pdf" : "catalog-2b.pdf",
                                        "/usr/share/color/icc/sRGB.icc");
        ASSERT_FALSE(out.empty()) << handler.m_printed;
        EXPECT_EQ(QpdfCheck(out), "");
        std::string const facts = Pike(
            "r = p.Root\n"
            "print('threads', len(r.Threads), '/OpenAction' in r)\n"
            "print('requirements', '/Requirements' in r, '/NeedsRendering' in r)\n"
            "oi = r.OutputIntents\n"
            "print('intents', [str(i.S) for i in oi], all(i.DestOutputProfile.objgen == oi[0].DestOutputProfile.objgen"
            " for i in oi))\n"
            "n = r.Names\n"
            "print('names', sorted(n.keys()), '/Limits' in n.Dests, [[bytes(x).decode() for x in k.Limits] for k in "
            "n.Dests.Kids])\n"
            "c = r.get('/Collection')\n"
            "print('collection', sorted(c.keys()) if c is not None else None)\n"
            "i = p.trailer.Info\n"
            "print('info', str(i.get('/Trapped')), str(i.get('/Author')), '/Keywords' in i and "
            "isinstance(i.Keywords, pikepdf.Name))\n",
            out);
        std::string const expected =
            std::string("threads 0 False\n") +
            // Requirements is prohibited from PDF/A-2 on, NeedsRendering everywhere.
            (b1 ? "requirements True False\n" : "requirements False False\n") +
            (b1 ? "intents ['/GTS_PDFA1'] True\n" : "intents ['/GTS_PDFA1', '/GTS_PDFX'] True\n") +
            "names ['/Dests'] False [['a', 'c'], ['d', 'd']]\n" +
            "collection None\ninfo /True Someone False\n";
        EXPECT_EQ(facts, expected);
        // The key that is no UTF-8: repaired for PDF/A-2, as it is for PDF/A-1.
        std::string const qdf = RunCommand("qpdf --qdf --object-streams=disable " + ShellQuote(out) + " - 2>&1");
        EXPECT_NE(qdf.find(b1 ? "/Caf#e9 1" : "/Caf#c3#a9 1"), std::string::npos);

        // Fields: the root a, the widget c made a root with what it inherited and its
        // full name, and the root r of two widgets once.
        std::string const fields = Pike(
            "for f in p.Root.AcroForm.Fields:\n"
            "    print(bytes(f.T).decode(), str(f.get('/FT')), bytes(f.V).decode() if '/V' in f else '-', "
            "'/Parent' in f, len(f.get('/Kids', [])))\n",
            out);
        EXPECT_EQ(fields, "a /Tx - False 1\na_b_c /Tx value False 0\nr /Btn - False 2\n");
        EXPECT_EQ(log.Count("Invalid AcroForm form field hierarchy."), 1);
        // qpdf's view agrees: one field entry per widget (r's two, c's one), none twice.
        std::string const json = RunCommand("qpdf --json=2 --json-key=acroform " + ShellQuote(out) + " 2>&1");
        auto count = [&json](std::string const& text) {
            int n = 0;
            for (std::size_t at = json.find(text); at != std::string::npos; at = json.find(text, at + 1))
                ++n;
            return n;
        };
        EXPECT_EQ(count("\"fullname\": \"r\""), 2) << json;
        EXPECT_EQ(count("\"fullname\": \"a_b_c\""), 1) << json;
        // r's buttons have no appearance of any state and none can be made: each gets its
        // one state, Off (r has no value), drawn empty, as a widget must not go without
        // an appearance (viewers draw nothing for them either way).
        std::string const buttons = Pike(
            "for k in p.Root.AcroForm.Fields[2].Kids:\n"
            "    n = k.AP.N\n"
            "    print(str(k.AS), sorted(n.keys()), n.Off.read_bytes().strip() == b'')\n",
            out);
        EXPECT_EQ(buttons, "/Off ['/Off'] True\n/Off ['/Off'] True\n");
        ExpectNoRepairedFindings(out, target);
    }
}

TEST(PdfaCatalog, CollectionKeepsWhatTheTargetAllows)
{
    REQUIRE_PEERS();
    CCaptureHandler handler;
    CTestConverter converter(&handler);
    std::string const out = Convert(converter, "collection.pdf", ePDFA2b, "collection-2b.pdf");
    ASSERT_FALSE(out.empty()) << handler.m_printed;
    EXPECT_EQ(QpdfCheck(out), "");
    EXPECT_EQ(Pike("print(sorted(p.Root.Collection.keys()))", out), "['/Schema', '/Type']\n");
}

// ---------------------------------------------------------------------------
// Outlines

namespace {

// mutool's outline listing: one line per item, its title last.
std::vector<std::string> OutlineTitles(std::string const& path)
{
    std::string const out = RunCommand("mutool show " + ShellQuote(path) + " outline 2>/dev/null");
    std::vector<std::string> titles;
    std::size_t start = 0;
    while (start < out.size()) {
        std::size_t const end = out.find('\n', start);
        std::string const line = out.substr(start, end == std::string::npos ? std::string::npos : end - start);
        std::size_t const quote = line.find('"');
        if (quote != std::string::npos)
            titles.push_back(line.substr(quote));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return titles;
}

} // namespace

TEST(PdfaOutlines, TenThousandSiblingsWithLinksAndCountRebuilt)
{
    REQUIRE_PEERS();
    CCaptureHandler handler;
    CTestConverter converter(&handler);
    std::string const out = Convert(converter, "outline_big.pdf", ePDFA2b, "outline-big-2b.pdf");
    ASSERT_FALSE(out.empty()) << handler.m_printed;
    EXPECT_EQ(QpdfCheck(out), "");
    std::string const facts = Pike(
        "o = p.Root.Outlines\n"
        "items = []\n"
        "it = o.First\n"
        "prev = None\n"
        "ok = True\n"
        "while it is not None:\n"
        "    ok = ok and it.Parent.objgen == o.objgen and (prev is None and '/Prev' not in it or prev is not None and "
        "it.Prev.objgen == prev.objgen)\n"
        "    items.append(bytes(it.Title).decode())\n"
        "    prev = it\n"
        "    it = it.get('/Next')\n"
        "print(int(o.Count), len(items), o.Last.objgen == prev.objgen, ok, items[0], items[-1])\n",
        out);
    EXPECT_EQ(facts, "10000 10000 True True Item 0 Item 9999\n");
    if (vorlex_test::HaveTool("mutool")) {
        std::vector<std::string> const before = OutlineTitles(PageFixtures() + "/outline_big.pdf");
        std::vector<std::string> const after = OutlineTitles(out);
        EXPECT_EQ(after.size(), 10000u);
        EXPECT_TRUE(before == after);
    }
    ExpectNoRepairedFindings(out, ePDFA2b);
}

TEST(PdfaOutlines, LoopsSharedItemsCountsActionsAndStructureElements)
{
    REQUIRE_PEERS();
    vorlex_test::CLogCapture log({"rudadu"}, RUV::Logging::error);
    CCaptureHandler handler;
    CTestConverter converter(&handler);
    std::string const out = Convert(converter, "outline_bad.pdf", ePDFA2b, "outline-bad-2b.pdf");
    ASSERT_FALSE(out.empty()) << handler.m_printed;
    EXPECT_EQ(QpdfCheck(out), "");
    std::string const facts = Pike(
        "def walk(item, depth):\n"
        "    it = item.get('/First')\n"
        "    while it is not None:\n"
        "        print('  ' * depth + bytes(it.Title).decode(), int(it.Count) if '/Count' in it else '-', "
        "'/A' in it, '/Dest' in it, '/SE' in it)\n"
        "        walk(it, depth + 1)\n"
        "        it = it.get('/Next')\n"
        "walk(p.Root.Outlines, 0)\n"
        "print(int(p.Root.Outlines.Count))\n",
        out);
    // The loop ends at L3; Shared stays under C3, the chain of Two stops before it; the
    // closed item counts its three children and the two of C2; the GoTo action comes
    // back as its destination (Dest), and SE goes.
    EXPECT_EQ(facts,
              "Loop 3 False False False\n"
              "  L1 - False False False\n"
              "  L2 - False False False\n"
              "  L3 - False False False\n"
              "Closed -6 False False False\n"
              "  C1 - False False False\n"
              "  C2 2 False False False\n"
              "    C21 - False False False\n"
              "    C22 - False False False\n"
              "  C3 1 False False False\n"
              "    Shared - False False False\n"
              "Two 1 False False False\n"
              "  T1 - False False False\n"
              "GoTo - False True False\n"
              "8\n");
    EXPECT_EQ(log.Count("Loop detected in outline tree for obj"), 1);
    EXPECT_EQ(log.Count("Invalid hierarchy detected in outline tree for obj"), 1);
    if (vorlex_test::HaveTool("mutool")) {
        EXPECT_EQ(OutlineTitles(out).size(), 14u);
    }
    ExpectNoRepairedFindings(out, ePDFA2b);
}

// ---------------------------------------------------------------------------
// The walks and the post-step on their own

namespace {

CObjectPtr Str(char const* sz)
{
    return CObjectPtr(new CStringObject(CString(sz)));
}

CObjectPtr Int(long long n)
{
    return CObjectPtr(new CIntegerObject(n));
}

CObjectPtr ArrayOf(std::initializer_list<CObjectPtr> elements)
{
    CObjectPtr const p(new CArrayObject());
    for (auto const& e : elements)
        p->Add(e);
    return p;
}

class CPostConverter : public CTestConverter {
public:
    using CTestConverter::CTestConverter;
    CObjectPtr Post(TKind kind, CObjectPtr const& pInput, CObjectPtr const& pOutput)
    {
        SDictionaryCopy copy;
        copy.pInput = pInput;
        copy.pOutput = pOutput;
        copy.kind = kind;
        return OnPostNameTree(copy, pOutput);
    }
};

std::string LimitsOf(CObjectPtr const& pNode)
{
    CObjectPtr const pLimits = pNode->GetEntry("Limits");
    if (!pLimits->IsArray())
        return "none";
    std::string s;
    for (int i = 0; i < pLimits->GetSize(); ++i) {
        CObjectPtr const p = pLimits->GetAt(i);
        s += (i ? " " : "") +
             (p->IsString() ? std::string(reinterpret_cast<char const*>(p->GetStringValue().GetData()),
                                          p->GetStringValue().GetLength())
                            : std::to_string(p->GetIntegerValue()));
    }
    return s;
}

} // namespace

TEST(PdfaNameTrees, LimitsFromTheOutputNode)
{
    RUV::CAPIErrorHandler handler;
    CPostConverter converter(&handler);
    auto node = [](char const* szKey, CObjectPtr const& pArray, CObjectPtr const& pLimits) {
        CObjectPtr const p(new CDictionaryObject());
        p->AddEntry(szKey, pArray);
        if (RUV::IsObjectAddress(pLimits.get()))
            p->AddEntry("Limits", pLimits);
        return p;
    };
    auto kid = [](CObjectPtr const& pLimits) {
        CObjectPtr const p(new CDictionaryObject());
        p->AddEntry("Limits", pLimits);
        return p;
    };
    struct SCase {
        char const* szName;
        TKind kind;
        CObjectPtr pNode;
        char const* szLimits;
    } const cases[] = {
        {"leaf", g_aNameTree, node("Names", ArrayOf({Str("a"), Int(1), Str("c"), Int(2)}), ArrayOf({Str("x")})),
         "a c"},
        {"one element", g_aNameTree, node("Names", ArrayOf({Str("a")}), ArrayOf({Str("x"), Str("y")})), "x y"},
        {"keys not strings", g_aNameTree, node("Names", ArrayOf({Int(1), Int(1), Int(2), Int(2)}), CObjectPtr()),
         "none"},
        {"number kids", g_aNumberTree,
         node("Kids", ArrayOf({kid(ArrayOf({Int(1), Int(5)})), kid(ArrayOf({Int(20), Int(40)}))}),
              ArrayOf({Int(0), Int(0), Int(0)})),
         "1 40"},
        {"number leaf", g_aNumberTree, node("Nums", ArrayOf({Int(3), Str("v"), Int(9), Str("w")}), CObjectPtr()),
         "3 9"},
        {"number keys as strings", g_aNumberTree,
         node("Nums", ArrayOf({Str("3"), Int(0), Str("9"), Int(0)}), CObjectPtr()), "none"},
    };
    for (auto const& c : cases) {
        CObjectPtr const pResult = converter.Post(c.kind, c.pNode, c.pNode);
        EXPECT_EQ(LimitsOf(pResult), c.szLimits) << c.szName;
    }
}

TEST(PdfaCatalog, FieldWalksEndOnLoops)
{
    REQUIRE_PEERS();
    // a > b > c, and a loop x > y > x with the widget w below x.
    std::string const pdf = pdfawalk::Doc(
        "", {"<< /T (a) /Kids [5 0 R] >>", "<< /T (b) /Parent 4 0 R /Kids [6 0 R] >>", "<< /T (c) /Parent 5 0 R >>",
             "<< /T (x) /Parent 8 0 R /Kids [9 0 R 8 0 R] >>", "<< /T (y) /Parent 7 0 R /Kids [7 0 R] >>",
             "<< /T (w) /Parent 7 0 R >>", "<< /T (z) /Parent 5 0 R >>"});
    CCaptureHandler handler;
    CDocument document(&handler);
    ASSERT_TRUE(document.Open(pdfawalk::MemoryOf(pdf).get(), CTextString(), false));
    CFile* const pFile = document.GetFile();
    auto object = [pFile](int n) { return pFile->GetObject(n, 0); };
    EXPECT_EQ(GetRootField(object(6))->GetObjNumber(), 4);
    EXPECT_EQ(GetRootField(object(4))->GetObjNumber(), 4);
    // A loop, and a parent whose Kids does not list the field, give no root.
    EXPECT_FALSE(RUV::IsObjectAddress(GetRootField(object(9)).get()));
    EXPECT_FALSE(RUV::IsObjectAddress(GetRootField(object(10)).get()));
    auto name = [&](int n) {
        CTextString text;
        ConstructFieldName(object(n), text);
        static unsigned short const c_szEmpty[] = {0};
        return vorlex_test::Utf8(text.GetUnicode() ? text.GetUnicode() : c_szEmpty);
    };
    EXPECT_EQ(name(6), "a_b_c");
    EXPECT_EQ(name(10), "a_b_z");
    // The loop ends where it closes: y's parent x was met, so y adds nothing.
    EXPECT_EQ(name(9), "x_w");
    // No lock is left behind.
    for (int n : {4, 5, 6, 7, 8, 9, 10})
        EXPECT_FALSE(object(n)->IsLocked()) << n;
}

TEST(PdfaCatalog, OcgSearchIsBoundedAndSearchesEachArrayOnce)
{
    REQUIRE_PEERS();
    // Object 4 is a group the validation found in use; 5 is an Order array that holds
    // itself and then the group.
    std::string const pdf = pdfawalk::Doc("", {"<< /Type /OCG /Name (used) >>", "[5 0 R 4 0 R]"});
    CCaptureHandler handler;
    CTestConverter converter(&handler);
    ASSERT_TRUE(converter.GetInputDocument()->Open(pdfawalk::MemoryOf(pdf).get(), CTextString(), false));
    converter.m_aObjFlags.SetSize(8);
    converter.m_aObjFlags[4] = CValidator::eObjFlagOCGUsed;
    CFile* const pFile = converter.GetInputDocument()->GetFile();
    EXPECT_TRUE(converter.AnyOcgUsed(pFile->GetObject(5, 0)));
    EXPECT_FALSE(converter.AnyOcgUsed(CObjectPtr()));

    // Nested direct arrays: the group five levels down is found; one deeper than the
    // bound is not searched (and the search does not recurse).
    auto nested = [&](int nDepth) {
        CObjectPtr pInner(new CArrayObject());
        pInner->Add(pFile->GetObject(4, 0));
        for (int i = 0; i < nDepth; ++i) {
            CObjectPtr const pOuter(new CArrayObject());
            pOuter->Add(pInner);
            pInner = pOuter;
        }
        return pInner;
    };
    EXPECT_TRUE(converter.AnyOcgUsed(nested(5)));
    EXPECT_FALSE(converter.AnyOcgUsed(nested(CConverter::c_nMaxOcgArrayDepth + 10)));
    EXPECT_FALSE(converter.AnyOcgUsed(nested(100000)));
    converter.GetInputDocument()->Close();
}

// ---------------------------------------------------------------------------
// Page trees the reader has to repair

TEST(PdfaPages, BrokenPageTreesGiveSoundOutputTrees)
{
    REQUIRE_PEERS();
    struct SCase {
        char const* szFile;
        // The text of each output page, as the input page it stands for shows it.
        std::vector<std::string> pages;
        char const* szEvent;
    } const cases[] = {
        {"tree_count.pdf",
         {"One", "Two", "Three"},
         "Repaired corrupt document. The page tree claimed 5 pages and holds 3; the pages it holds were copied."},
        {"tree_shared.pdf",
         {"One", "Two", "One"},
         "Repaired corrupt document. The page tree listed 1 page more than once; each listing became a page of its "
         "own."},
        // The loop comes first: the validation goes on past it, so the fonts of the
        // pages after it are embedded too.
        {"tree_cycle.pdf",
         {"One", "Two", "Three"},
         "Repaired corrupt document. The page tree claimed 4 pages and holds 3; the pages it holds were copied."},
    };
    for (SCase const& c : cases) {
        for (TPDFCompliance target : {ePDFA2b, ePDFA1b}) {
            bool const b1 = target == ePDFA1b;
            SCOPED_TRACE(std::string(c.szFile) + (b1 ? " PDF/A-1b" : " PDF/A-2b"));
            CCaptureHandler handler;
            CTestConverter converter(&handler);
            std::string const out =
                Convert(converter, c.szFile, target, std::string(c.szFile) + (b1 ? "-1b.pdf" : "-2b.pdf"));
            ASSERT_FALSE(out.empty()) << handler.m_printed;
            // qpdf warns about a page listed twice and stops at a loop: the output has
            // neither.
            EXPECT_EQ(QpdfCheck(out), "");
            EXPECT_EQ(RunCommand("qpdf --show-npages " + ShellQuote(out) + " 2>&1"),
                      std::to_string(c.pages.size()) + "\n");
            // Every page its own object, listed once, its Parent the root, the root's
            // Count the number of its pages.
            EXPECT_EQ(Pike("r = p.Root.Pages\n"
                           "ids = [pg.obj.objgen for pg in p.pages]\n"
                           "print(len(set(ids)) == len(ids), int(r.Count) == len(r.Kids) == len(ids),\n"
                           "      all(pg.obj.Parent.objgen == r.objgen for pg in p.pages))\n",
                           out),
                      "True True True\n");
            // Every annotation on one page, its P that page; a page listed twice has
            // annotations of its own, and the link still leads to page 2.
            EXPECT_EQ(Pike("annots = [a for pg in p.pages for a in pg.obj.get('/Annots', [])]\n"
                           "print(len(annots), len(set(a.objgen for a in annots)),\n"
                           "      all(a.P.objgen == pg.obj.objgen for pg in p.pages for a in pg.obj.get('/Annots', [])),\n"
                           "      all(a.Dest[0].objgen == p.pages[1].obj.objgen for a in annots if a.Subtype == '/Link'))\n",
                           out),
                      std::string(c.szFile) == "tree_shared.pdf" ? "4 4 True True\n" : "0 0 True True\n");
            // The repeat of a tagged page is written untagged: no structure element has
            // it as its page.
            if (std::string(c.szFile) == "tree_shared.pdf") {
                EXPECT_EQ(Pike("print([int(pg.obj.StructParents) if '/StructParents' in pg.obj else None for pg in "
                               "p.pages], '/StructTreeRoot' in p.Root)\n",
                               out),
                          "[0, None, None] True\n");
            }
            for (std::size_t n = 1; n <= c.pages.size(); ++n) {
                std::string const text = RunCommand("pdftotext -f " + std::to_string(n) + " -l " + std::to_string(n) +
                                                    " " + ShellQuote(out) + " - 2>/dev/null");
                EXPECT_NE(text.find(c.pages[n - 1]), std::string::npos) << "page " << n << ": " << text;
            }
            EXPECT_EQ(CountMessages(converter.m_handed, c.szEvent), 1);
            // Every font embedded (the emb column of pdffonts).
            EXPECT_EQ(RunCommand("pdffonts " + ShellQuote(out) + " 2>/dev/null | tail -n +3 | cut -c72-74 | grep -c no"),
                      "0\n");
            ExpectNoRepairedFindings(out, target);
            pdfaconv::CWholeSetup check(vorlex_test::ReadFile(out));
            check.Run(target);
            EXPECT_TRUE(check.m_validator.IsConforming()) << check.m_validator.Dump();
        }
    }
    // The pages as the input draws them, in the input's order (poppler reads the input's
    // tree as it stands: page 3 of tree_shared.pdf is its page 1 again).
    if (vorlex_test::HaveTool("pdftoppm")) {
        for (char const* szFile : {"tree_count.pdf", "tree_shared.pdf"}) {
            std::string const in = PageFixtures() + "/" + szFile;
            std::string const out = Scratch(std::string(szFile) + "-2b.pdf");
            RunCommand("pdftoppm -r 36 " + ShellQuote(in) + " " + ShellQuote(out + "-in") + " 2>/dev/null");
            RunCommand("pdftoppm -r 36 " + ShellQuote(out) + " " + ShellQuote(out + "-out") + " 2>/dev/null");
            for (int n = 1; n <= 3; ++n) {
                std::string const a = vorlex_test::ReadFile(out + "-in-" + std::to_string(n) + ".ppm");
                std::string const b = vorlex_test::ReadFile(out + "-out-" + std::to_string(n) + ".ppm");
                ASSERT_FALSE(a.empty()) << szFile << " page " << n;
                EXPECT_GE(PpmPsnr(a, b), 35.0) << szFile << " page " << n << " renders differently";
            }
        }
    }
}

TEST(PdfaPages, TreeWithoutAnyPageEndsWithTheNoPagesError)
{
    REQUIRE_PEERS();
    // The root claims two pages, its Kids hold none: nothing to convert, and no output
    // without pages either.
    CCaptureHandler handler;
    CTestConverter converter(&handler);
    EXPECT_TRUE(Convert(converter, "tree_lost.pdf", ePDFA2b, "tree_lost-2b.pdf").empty());
    EXPECT_TRUE(handler.Has(0x80410408u)) << handler.m_printed;
    EXPECT_NE(handler.m_printed.find("The document contains no pages."), std::string::npos) << handler.m_printed;
}
