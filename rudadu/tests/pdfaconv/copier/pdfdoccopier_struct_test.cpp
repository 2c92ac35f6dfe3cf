// Optional content, logical structure, article threads and metadata conversion on
// documents made at test time by pdfdoccopier_struct_fixtures.py (pikepdf): the outputs
// checked by qpdf (--check and --json), pikepdf, pdfinfo's structure listing, pdftoppm
// renders, xmllint and exiftool on the written packets, and our validator; the
// initial-state table and the custom type map directly.
#include "pdfaconv/pdfa_converter_testutil.h"
#include "pdfa/pdfvalidator_walk_testutil.h"

#include <rudadu/pdfacopy/pdfcnvstructtreecopier.h>
#include <rudadu/pdfa/pdfvalidator.h>
#include <rudadu/syntax/pdffile.h>

#include <vorlex_test_records.h>
#include <vorlex_test_tools.h>

#include <duzuru/system/ruvfilestream.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

using namespace PDF;
using namespace pdfaconv;
using vorlex_test::RunCommand;
using vorlex_test::ShellQuote;

namespace {

std::string const& StructFixtures()
{
    static std::string const dir = RunFixtureScript("pdfdoccopier_struct_fixtures.py", "pdfa-struct");
    return dir;
}

#define REQUIRE_PEERS()                                                                                           \
    do {                                                                                                          \
        if (StructFixtures().empty() || !vorlex_test::HaveTool("qpdf"))                                           \
            GTEST_SKIP() << "needs /usr/bin/python3 with pikepdf, and qpdf";                                      \
    } while (0)

std::string Scratch(std::string const& name)
{
    return ScratchFile("pdfa-struct-out", name);
}

// Converts the fixture to the target into a scratch file; its path, empty on failure.
std::string Convert(CTestConverter& converter, std::string const& name, TPDFCompliance target,
                    std::string const& outName)
{
    converter.SetCompliance(target);
    std::string const out = ConvertToFile(converter, StructFixtures() + "/" + name, Scratch(outName));
    converter.Close();
    return out;
}

std::string Joined(std::vector<std::string> const& lines)
{
    std::string out;
    for (auto const& line : lines)
        out += line + "\n";
    return out;
}

int CountMessages(std::vector<std::string> const& messages, std::string const& prefix)
{
    int n = 0;
    for (auto const& m : messages)
        n += m.rfind(prefix, 0) == 0 ? 1 : 0;
    return n;
}

// Our validator's findings on the output of the optional-content, structure and
// metadata families (by category, and the optional-content codes of the generic one),
// then any other finding ("other: ...").
std::vector<std::string> FamilyFindings(std::string const& path, TPDFCompliance target)
{
    pdfaconv::CWholeSetup check(vorlex_test::ReadFile(path));
    check.Run(target);
    std::vector<std::string> out;
    if (!check.m_bOpened)
        out.push_back("not opened");
    for (auto const* p : check.m_validator.Records()) {
        bool const bFamily = (p->m_nCategory & (eIssueMetadata | eIssueStructure | eIssueOptionalContent)) != 0 ||
                             p->m_code == 0x0041861E || p->m_code == 0x0041861F || p->m_code == 0x83510220 ||
                             p->m_code == 0x83510221;
        if (bFamily)
            out.push_back(pdfawalk::Hex(p->m_code) + " " + vorlex_test::A(p->m_szMessage));
    }
    // Any other finding too: the outputs judged here conform as a whole.
    for (std::string const& other : check.m_validator.FindingsBut({}))
        out.push_back("other: " + other);
    return out;
}

// Binary PPM (P6) of pdftoppm: width, height and samples.
struct SPixmap {
    int nWidth = 0;
    int nHeight = 0;
    std::string samples;
};

SPixmap ReadPpm(std::string const& path)
{
    SPixmap map;
    std::string const bytes = vorlex_test::ReadFile(path);
    std::istringstream in(bytes);
    std::string magic;
    int nMax = 0;
    in >> magic >> map.nWidth >> map.nHeight >> nMax;
    in.get();
    if (magic != "P6" || nMax != 255)
        return SPixmap();
    map.samples = bytes.substr(static_cast<std::size_t>(in.tellg()));
    return map;
}

double Psnr(SPixmap const& a, SPixmap const& b)
{
    if (a.nWidth != b.nWidth || a.nHeight != b.nHeight || a.samples.size() != b.samples.size() || a.samples.empty())
        return 0.0;
    return pdfapeer::SamplePsnr(a.samples, b.samples);
}

// Every structure element of the file has one parent: the K arrays (or single kids) that
// list it are those of exactly one element or the root, and its P names that one (qpdf
// --json, read by Python). Prints "ok <elements>" or the offenders.
std::string OneParentPerElement(std::string const& path)
{
    std::string const script = R"(
import json, subprocess, sys
j = json.loads(subprocess.run(['qpdf', '--json=2', '--json-key=qpdf', sys.argv[1]], capture_output=True).stdout)
objs = j['qpdf'][1]
def val(k):
    v = objs.get(k, {})
    return v.get('value', v.get('stream', {}).get('dict'))
elems = {}
for k in objs:
    v = val(k)
    if isinstance(v, dict) and (v.get('/Type') == '/StructElem' or v.get('/Type') == '/StructTreeRoot'):
        elems[k.split(':')[1]] = v
parents = {}
for ref, v in elems.items():
    kids = v.get('/K')
    kids = kids if isinstance(kids, list) else [kids]
    for kid in kids:
        if isinstance(kid, str) and kid.endswith(' R') and kid in elems:
            parents.setdefault(kid, []).append(ref)
bad = []
for ref, v in elems.items():
    if v.get('/Type') != '/StructElem':
        continue
    ps = parents.get(ref, [])
    if len(set(ps)) != 1 or v.get('/P') != ps[0]:
        bad.append('%s P=%s listed by %s' % (ref, v.get('/P'), ps))
print('ok %d' % (len(elems) - 1) if not bad else '\n'.join(bad))
)";
    return RunCommand("/usr/bin/python3 -c " + ShellQuote(script) + " " + ShellQuote(path) + " 2>&1");
}

std::string StructText(std::string const& path)
{
    return RunCommand("pdfinfo -struct-text " + ShellQuote(path) + " 2>/dev/null");
}

// The validation lets the run drop a structure tree it finds faulty (tagging flags other
// than 4 or 5); the fixtures' trees are faulty on purpose, so this converter keeps them,
// as the copier must cope with any tree it is given.
class CKeepStructureConverter : public CTestConverter {
public:
    using CTestConverter::CTestConverter;
    void PrepareEmbeddedFiles() override
    {
        m_bRemoveStructure = false;
        CTestConverter::PrepareEmbeddedFiles();
    }
};

} // namespace

// ---------------------------------------------------------------------------
// Optional content

TEST(PdfaOptionalContent, InitialStateTable)
{
    // BaseState, state asked, the OFF and ON arrays before (g in them or not), and after.
    struct SCase {
        char const* szBase; // null: missing; "1": an integer
        bool bOn;
        bool bInOff;
        bool bInOn;
        char const* szExpect; // "off on" membership after, "-" for a missing array
    };
    SCase const cases[] = {
        {nullptr, true, true, false, "0 -"},    {nullptr, false, false, false, "1 -"},
        {"ON", true, true, false, "0 -"},       {"ON", false, true, false, "1 -"},
        {"OFF", true, false, false, "- 1"},     {"OFF", false, false, true, "- 0"},
        {"OFF", false, false, false, "- -"},    {"Unchanged", true, false, false, "- 1"},
        {"Unchanged", false, false, false, "1 -"}, {"1", false, false, false, "1 -"},
        {"ON", true, false, false, "- -"},
    };
    for (SCase const& c : cases) {
        SCOPED_TRACE(std::string(c.szBase ? c.szBase : "(missing)") + (c.bOn ? " on" : " off"));
        CObjectPtr const pConfig(new CDictionaryObject());
        CObjectPtr const pGroup(new CDictionaryObject());
        CObjectPtr const pOther(new CDictionaryObject());
        if (c.szBase && std::strcmp(c.szBase, "1") == 0)
            pConfig->AddEntry("BaseState", CObjectPtr(new CIntegerObject(1)));
        else if (c.szBase)
            pConfig->AddEntry("BaseState", CObjectPtr(new CNameObject(c.szBase)));
        if (c.bInOff) {
            CObjectPtr const pOff(new CArrayObject());
            pOff->Add(pOther);
            pOff->Add(pGroup);
            pConfig->AddEntry("OFF", pOff);
        }
        if (c.bInOn) {
            CObjectPtr const pOn(new CArrayObject());
            pOn->Add(pGroup);
            pConfig->AddEntry("ON", pOn);
        }
        SetOcgState(pConfig, pGroup, c.bOn);
        // Twice changes nothing more: a group is added once.
        SetOcgState(pConfig, pGroup, c.bOn);
        auto Member = [&](char const* szKey) -> std::string {
            CObjectPtr const pArray = pConfig->GetEntry(szKey);
            if (!pArray->IsArray())
                return "-";
            int n = 0;
            for (int i = 0; i < pArray->GetSize(); ++i)
                n += pArray->GetAt(i).get() == pGroup.get();
            return std::to_string(n);
        };
        EXPECT_EQ(Member("OFF") + " " + Member("ON"), c.szExpect);
    }
}

TEST(PdfaOptionalContent, Part2PropertiesRebuilt)
{
    REQUIRE_PEERS();
    CCaptureHandler handler;
    CTestConverter converter(&handler);
    std::string const out = Convert(converter, "oc2.pdf", ePDFA2b, "oc2-2b.pdf");
    ASSERT_FALSE(out.empty()) << handler.m_printed;
    EXPECT_EQ(QpdfCheck(out), "");
    std::string const facts = Pike(
        "def names(a):\n"
        "    return [names(x) if isinstance(x, pikepdf.Array) else str(x.Name) if isinstance(x, pikepdf.Dictionary)"
        " else str(x) for x in a]\n"
        "o = p.Root.OCProperties\n"
        "d = o.D\n"
        "print(names(o.OCGs))\n"
        "print(str(d.Name), '/AS' in d, names(d.get('/OFF', [])), names(d.get('/ON', [])))\n"
        "print(names(d.Order))\n"
        "print(names(d.Locked))\n"
        "print([str(c.Name) for c in o.Configs])\n"
        "c = o.Configs[0]\n"
        "print('/AS' in c, '/Order' in c, names(c.OFF))\n",
        out);
    // A label is the first element of a nested order only: the string the input puts
    // between groups of the top-level order goes.
    EXPECT_EQ(facts, "['g1', 'g2', 'g3', 'g4']\n"
                     "Default False ['g2'] []\n"
                     "['g1', ['g2'], 'g3', 'g4']\n"
                     "['g1', 'g3', 'g4']\n"
                     "['Alt']\n"
                     "False False ['g1']\n");
    // The rebuilt dictionaries as qpdf reads them: D names itself, Configs has one entry.
    std::string const json = RunCommand("qpdf --json=2 --json-key=qpdf " + ShellQuote(out) + " 2>&1");
    EXPECT_NE(json.find("\"/Name\": \"u:Default\""), std::string::npos);
    // One event for the non-empty AS of D; the empty AS of Alt is removed silently.
    EXPECT_EQ(CountMessages(converter.m_handed, "Changed initial visibility of optional content"), 1);
    EXPECT_EQ(FamilyFindings(out, ePDFA2b), std::vector<std::string>());
}

TEST(PdfaOptionalContent, Part1HiddenLayersSettled)
{
    REQUIRE_PEERS();
    if (!vorlex_test::HaveTool("pdftoppm"))
        GTEST_SKIP() << "needs pdftoppm";
    CCaptureHandler handler;
    CTestConverter converter(&handler);
    std::string const out = Convert(converter, "oc1.pdf", ePDFA1b, "oc1-1b.pdf");
    ASSERT_FALSE(out.empty()) << handler.m_printed;
    EXPECT_EQ(QpdfCheck(out), "");
    EXPECT_EQ(Pike("print('/OCProperties' in p.Root)", out), "False\n");
    // The output draws what the input shows with the layers PDF/A-1 makes visible: B and
    // F shown, H by its View usage; C (locked), E (its partner D shows) and G (its
    // partner F was made visible first) hidden.
    std::string const expected = StructFixtures() + "/oc1_expected.pdf";
    RunCommand("pdftoppm -r 72 " + ShellQuote(expected) + " " + ShellQuote(out + "-exp") + " 2>/dev/null");
    RunCommand("pdftoppm -r 72 " + ShellQuote(out) + " " + ShellQuote(out + "-out") + " 2>/dev/null");
    SPixmap const a = ReadPpm(out + "-exp-1.ppm");
    SPixmap const b = ReadPpm(out + "-out-1.ppm");
    ASSERT_GT(a.nWidth, 0);
    EXPECT_GE(Psnr(a, b), 40.0);
    // The input as it stands renders otherwise (B and F hidden).
    std::string const input = StructFixtures() + "/oc1.pdf";
    RunCommand("pdftoppm -r 72 " + ShellQuote(input) + " " + ShellQuote(out + "-in") + " 2>/dev/null");
    EXPECT_LT(Psnr(ReadPpm(out + "-in-1.ppm"), b), 40.0);
    EXPECT_EQ(FamilyFindings(out, ePDFA1b), std::vector<std::string>());
}

// ---------------------------------------------------------------------------
// Logical structure

TEST(PdfaStructure, CustomTypeMap)
{
    EXPECT_STREQ(MapCustomStructType("Footnote"), "Note");
    EXPECT_STREQ(MapCustomStructType("Divison"), "Div");
    EXPECT_STREQ(MapCustomStructType("Lbody"), "LBody");
    EXPECT_STREQ(MapCustomStructType("Section"), "Sect");
    EXPECT_EQ(MapCustomStructType("Division"), nullptr);
    EXPECT_EQ(MapCustomStructType("footnote"), nullptr);
    EXPECT_EQ(MapCustomStructType(nullptr), nullptr);
    EXPECT_STREQ(g_customStructTypeMap[0].szCustom, "Footnote");
    EXPECT_STREQ(g_customStructTypeMap[14].szStandard, "Sect");
}

TEST(PdfaStructure, TreeCopiedWithOneParentPerElement)
{
    REQUIRE_PEERS();
    CCaptureHandler handler;
    CKeepStructureConverter converter(&handler);
    std::string const out = Convert(converter, "tagged.pdf", ePDFA2b, "tagged-2b.pdf");
    ASSERT_FALSE(out.empty()) << handler.m_printed;
    EXPECT_EQ(QpdfCheck(out), "");
    EXPECT_EQ(OneParentPerElement(out).rfind("ok ", 0), 0u) << OneParentPerElement(out);
    std::string const facts = Pike(
        "r = p.Root.StructTreeRoot\n"
        "d = r.K\n"
        "print(isinstance(d, pikepdf.Dictionary), str(d.Type), d.P.objgen == r.objgen, len(d.K))\n"
        "print([str(k.S) for k in d.K])\n"
        "print([str(k.Type) for k in d.K], any('/Ref' in k for k in d.K))\n"
        "e = d.K[0]\n"
        "print(bytes(e.Alt), e.Metadata.Filter, int(e.K))\n"
        "f = d.K[1]\n"
        "print(int(f.K), [bytes(str(k), 'utf-8') for k in f.keys() if str(k).startswith('/Caf')])\n"
        "sa, sb = d.K[6], d.K[7]\n"
        "print(len(sa.K), sa.K[0].P.objgen == sa.objgen, '/K' in sb)\n"
        "dv = d.K[8]\n"
        "print(dv.is_indirect, str(dv.S), dv.K[0].P.objgen == dv.objgen)\n"
        "ln = d.K[10]\n"
        "print(len(ln.K), str(ln.K[0].Type), ln.K[0].Obj.objgen == p.pages[0].Annots[0].objgen, '/K' in d.K[11])\n"
        "fg = d.K[12]\n"
        "print(isinstance(fg.K, pikepdf.Array), len(fg.K), str(fg.K[0].Type), '/Stm' in fg.K[0])\n"
        "c = d.K[13].K\n"
        "print(len(c), str(c[0].Type), '/Stm' in c[0])\n"
        "pg = p.pages[0]\n"
        "print(int(pg.StructParents), int(pg.Annots[0].StructParent))\n"
        "x = pg.Resources.XObject\n"
        "print('/StructParents' in x.Fm1, '/StructParent' in x.Im1)\n"
        "print(sorted(str(k) for k in p.Root.MarkInfo.keys()), sorted(str(k) for k in r.RoleMap.keys()))\n",
        out);
    EXPECT_EQ(facts, "True /StructElem True 14\n"
                     "['/P', '/Footnote', '/Foo', '/Cyc1', '/Cyc2', '/Mid', '/Sect', '/Sect', '/Div', '/THead', "
                     "'/Link', '/Annot', '/Figure', '/Chain2']\n"
                     "['/StructElem', '/StructElem', '/StructElem', '/StructElem', '/StructElem', '/StructElem', "
                     "'/StructElem', '/StructElem', '/StructElem', '/StructElem', '/StructElem', '/StructElem', "
                     "'/StructElem', '/StructElem'] False\n"
                     "b'Caf\\xe9' /FlateDecode 0\n"
                     "1 [b'/Caf\\xc3\\xa9']\n"
                     "1 True False\n"
                     "True /Div True\n"
                     "1 /OBJR True False\n"
                     "True 1 /MCR True\n"
                     "1 /MCR False\n"
                     "0 1\n"
                     "False False\n"
                     "['/Marked', '/Suspects'] ['/Cyc1', '/Cyc2', '/Mid']\n");
    // Elements are kept apart from the objects the rules create (category 9): they share
    // object streams.
    std::string const numbers = Pike(
        "seen = set()\n"
        "def walk(e):\n"
        "    stack = [e]\n"
        "    while stack:\n"
        "        x = stack.pop()\n"
        "        if not isinstance(x, pikepdf.Dictionary) or x.objgen in seen or str(x.get('/Type')) != '/StructElem':\n"
        "            continue\n"
        "        seen.add(x.objgen)\n"
        "        k = x.get('/K')\n"
        "        stack.extend(k if isinstance(k, pikepdf.Array) else [k])\n"
        "walk(p.Root.StructTreeRoot.K)\n"
        "print(' '.join(str(n) for n, g in sorted(seen)))\n",
        out);
    std::string const xref = RunCommand("qpdf --show-xref " + ShellQuote(out) + " 2>&1");
    std::istringstream list(numbers);
    int nElements = 0;
    for (std::string number; list >> number; ++nElements)
        EXPECT_NE(xref.find(number + "/0: compressed"), std::string::npos) << number << "\n" << xref;
    EXPECT_EQ(nElements, 17) << numbers;
    // pdfinfo lists the input's tree, but for what the rules repair or drop: the direct
    // element is written as an indirect one (poppler skipped it), and the references to
    // what the output lacks (an annotation on no page, an unused form) are gone.
    std::string const in = StructText(StructFixtures() + "/tagged.pdf");
    std::string const text = StructText(out);
    std::string expected = in;
    auto Replace = [&](std::string const& from, std::string const& to) {
        std::size_t const at = expected.find(from);
        ASSERT_NE(at, std::string::npos) << from << "\n" << expected;
        expected.replace(at, from.size(), to);
    };
    Replace("  Sect\n  THead\n", "  Sect\n  Div\n    Span (inline)\n      \"Direct kid\"\n  THead\n");
    Replace("    Object 7 0\n    Object 28 0\n", "    Object 7 0\n");
    Replace("  Annot (inline)\n    Object 28 0\n", "  Annot (inline)\n");
    Replace("  Figure\n    \"\"\n    \"\"\n", "  Figure\n    \"\"\n");
    // The annotation's object number differs in the output.
    std::size_t const at = text.find("    Object ");
    std::size_t const atIn = expected.find("    Object ");
    ASSERT_NE(at, std::string::npos) << text;
    expected.replace(atIn, expected.find('\n', atIn) - atIn, text.substr(at, text.find('\n', at) - at));
    EXPECT_EQ(text, expected);
    EXPECT_EQ(FamilyFindings(out, ePDFA2b), std::vector<std::string>());
}

TEST(PdfaStructure, LevelARoleMapAndMarkInfo)
{
    REQUIRE_PEERS();
    for (TPDFCompliance target : {ePDFA2a, ePDFA1a}) {
        bool const b1 = target == ePDFA1a;
        SCOPED_TRACE(b1 ? "PDF/A-1a" : "PDF/A-2a");
        CCaptureHandler handler;
        CKeepStructureConverter converter(&handler);
        std::string const out = Convert(converter, "tagged.pdf", target, b1 ? "tagged-1a.pdf" : "tagged-2a.pdf");
        ASSERT_FALSE(out.empty()) << handler.m_printed;
        EXPECT_EQ(QpdfCheck(out), "");
        std::string const facts = Pike(
            "r = p.Root.StructTreeRoot\n"
            "m = r.RoleMap\n"
            "print(sorted((str(k), str(v)) for k, v in m.items() if k not in ('/Cyc1', '/Cyc2')))\n"
            "print(sorted([str(m.Cyc1), str(m.Cyc2)]) in (['/Cyc1', '/Span'], ['/Cyc2', '/Span']))\n"
            "print(sorted(str(k) for k in p.Root.MarkInfo.keys()))\n",
            out);
        // The cycle: the type met first gets its own mapping, the other then reaches a
        // standard type through it and stays.
        // For PDF/A-1a the types of PDF 1.5 take their PDF 1.4 fallbacks.
        std::string const annot = b1 ? "('/Annot', '/Span'), " : "";
        std::string const thead = b1 ? ", ('/THead', '/TR')" : "";
        EXPECT_EQ(facts, "[" + annot + "('/Chain2', '/Span'), ('/Foo', '/Span'), ('/Footnote', '/Note'), ('/Mid', '/Chain2')" +
                             thead + "]\nTrue\n" + (b1 ? "['/Marked']\n" : "['/Marked', '/Suspects']\n"));
        EXPECT_EQ(FamilyFindings(out, target), std::vector<std::string>());
    }
}

TEST(PdfaStructure, AcceptedTreeKeptByTheRun)
{
    REQUIRE_PEERS();
    CCaptureHandler handler;
    CTestConverter converter(&handler);
    std::string const out = Convert(converter, "tagged_clean.pdf", ePDFA2a, "tagged_clean-2a.pdf");
    ASSERT_FALSE(out.empty()) << handler.m_printed;
    EXPECT_EQ(QpdfCheck(out), "");
    EXPECT_EQ(OneParentPerElement(out), "ok 3\n");
    // The same tree and texts; the annotation's object number is the output's own.
    auto Unnumbered = [](std::string text) { return std::regex_replace(text, std::regex("Object [0-9]+ 0"), "Object"); };
    EXPECT_EQ(Unnumbered(StructText(out)), Unnumbered(StructText(StructFixtures() + "/tagged_clean.pdf")));
    EXPECT_NE(StructText(out).find("\"Clean text\""), std::string::npos);
    EXPECT_EQ(FamilyFindings(out, ePDFA2a), std::vector<std::string>());
}

TEST(PdfaStructure, DeepChainIsCut)
{
    REQUIRE_PEERS();
    vorlex_test::CLogCapture log({"rudadu"}, RUV::Logging::error);
    CCaptureHandler handler;
    CKeepStructureConverter converter(&handler);
    std::string const out = Convert(converter, "deep.pdf", ePDFA2b, "deep-2b.pdf");
    ASSERT_FALSE(out.empty()) << handler.m_printed;
    EXPECT_EQ(QpdfCheck(out), "");
    EXPECT_EQ(log.Count("Structure elements nested deeper than 1000 levels are left out of the output."), 1);
    EXPECT_EQ(CountMessages(converter.m_handed, "Repaired corrupt document."), 1);
    // The chain is kept to the bound, every element under the one it was copied under.
    std::string const facts = Pike(
        "r = p.Root.StructTreeRoot\n"
        "e, n, ok = r.K, 0, True\n"
        "parent = r\n"
        "while e is not None:\n"
        "    ok = ok and e.P.objgen == parent.objgen and str(e.Type) == '/StructElem'\n"
        "    n += 1\n"
        "    parent, e = e, e.get('/K')\n"
        "print(str(r.Type), ok, 400 < n < 1000)\n",
        out);
    EXPECT_EQ(facts, "/StructTreeRoot True True\n");
}

// ---------------------------------------------------------------------------
// Article threads

TEST(PdfaThreads, RingsAndChainsCopiedOnce)
{
    REQUIRE_PEERS();
    CCaptureHandler handler;
    CTestConverter converter(&handler);
    std::string const out = Convert(converter, "threads.pdf", ePDFA2b, "threads-2b.pdf");
    ASSERT_FALSE(out.empty()) << handler.m_printed;
    EXPECT_EQ(QpdfCheck(out), "");
    std::string const facts = Pike(
        "t = p.Root.Threads\n"
        "print(len(t), t[0].objgen == t[1].objgen, t[0].objgen != t[2].objgen, str(t[0].I.Title), '/Metadata' in t[0])\n"
        "def ring(th):\n"
        "    out, b = [], th.F\n"
        "    while b is not None and b.objgen not in [x.objgen for x in out]:\n"
        "        out.append(b)\n"
        "        b = b.get('/N')\n"
        "    return out, b\n"
        "beads, back = ring(t[0])\n"
        "print(len(beads), back is not None and back.objgen == beads[0].objgen,\n"
        "      all(b.N.V.objgen == b.objgen and b.V.N.objgen == b.objgen for b in beads),\n"
        "      all(b.T.objgen == t[0].objgen for b in beads), [int(b.R[3]) for b in beads])\n"
        "pg = p.pages\n"
        "print(pg[0].B[0].objgen == beads[1].objgen, pg[0].B[1].objgen == beads[0].objgen,\n"
        "      pg[1].B[0].objgen == beads[2].objgen, beads[2].P.objgen == pg[1].objgen)\n"
        "chain, end = ring(t[2])\n"
        "print(len(chain), end is None, '/V' in chain[0], chain[1].V.objgen == chain[0].objgen,\n"
        "      pg[1].B[1].objgen == chain[0].objgen, pg[1].B[2].objgen == chain[1].objgen)\n",
        out);
    EXPECT_EQ(facts, "3 True True Ring False\n"
                     "3 True True True [50, 51, 52]\n"
                     "True True True True\n"
                     "2 True False True True True\n");
    // The thread's metadata passes the metadata conversion, which drops what is no XML.
    EXPECT_EQ(CountMessages(converter.m_handed, "Removed the XMP metadata because it is not a valid XML stream."), 1)
        << Joined(converter.m_handed);
    EXPECT_EQ(FamilyFindings(out, ePDFA2b), std::vector<std::string>());
}

TEST(PdfaThreads, NestedThreadsAreCut)
{
    REQUIRE_PEERS();
    vorlex_test::CLogCapture log({"rudadu"}, RUV::Logging::error);
    CCaptureHandler handler;
    CTestConverter converter(&handler);
    std::string const out = Convert(converter, "threads_deep.pdf", ePDFA2b, "threads_deep-2b.pdf");
    ASSERT_FALSE(out.empty()) << handler.m_printed;
    EXPECT_EQ(QpdfCheck(out), "");
    EXPECT_EQ(log.Count("Article threads nested deeper than 1000 levels are left out of the output."), 1);
    EXPECT_EQ(CountMessages(converter.m_handed, "Repaired corrupt document."), 1);
    // Every thread is listed; the beads that nest too deep lose the thread they name.
    std::string const facts = Pike(
        "t = p.Root.Threads\n"
        "n = sum(1 for x in t if '/T' in x.F)\n"
        "print(len(t), 300 < n < len(t))\n",
        out);
    EXPECT_EQ(facts, "5000 True\n");
}

// ---------------------------------------------------------------------------
// Metadata

TEST(PdfaMetadata, RepairedPacketsWrittenOrDropped)
{
    REQUIRE_PEERS();
    for (TPDFCompliance target : {ePDFA2b, ePDFA1b}) {
        bool const b1 = target == ePDFA1b;
        SCOPED_TRACE(b1 ? "PDF/A-1b" : "PDF/A-2b");
        CCaptureHandler handler;
        CTestConverter converter(&handler);
        std::string const out = Convert(converter, "meta.pdf", target, b1 ? "meta-1b.pdf" : "meta-2b.pdf");
        ASSERT_FALSE(out.empty()) << handler.m_printed;
        EXPECT_EQ(QpdfCheck(out), "");
        std::string const packets = Scratch(b1 ? "meta-1b" : "meta-2b");
        // Type and Subtype first, in this order, on every metadata stream written.
        std::string const bytes = vorlex_test::ReadFile(out);
        auto Count = [&](std::string const& text) {
            int n = 0;
            for (std::size_t at = bytes.find(text); at != std::string::npos; at = bytes.find(text, at + 1))
                ++n;
            return n;
        };
        EXPECT_GE(Count("<<\n/Type /Metadata\n/Subtype /XML\n"), 2);
        EXPECT_EQ(Count("<<\n/Type /Metadata\n/Subtype /XML\n"), Count("/Subtype /XML"));
        std::string const facts = Pike(
            "pg = p.pages\n"
            "m = pg[0].Metadata\n"
            "f = pg[0].Resources.XObject.Fm1.Metadata\n"
            "print(str(m.get('/Filter')), str(f.get('/Filter')))\n"
            "print('/Metadata' in pg[1], '/Metadata' in pg[2], '/Metadata' in pg[3])\n"
            "open(sys.argv[1] + '-page.xmp', 'wb').write(m.read_bytes())\n"
            "open(sys.argv[1] + '-form.xmp', 'wb').write(f.read_bytes())\n",
            out);
        std::string const filter = b1 ? "None" : "/FlateDecode";
        EXPECT_EQ(facts, filter + " " + filter + "\nFalse False " + (b1 ? "True" : "False") + "\n");
        RunCommand("mv " + ShellQuote(out + "-page.xmp") + " " + ShellQuote(packets + "-page.xmp") + " 2>/dev/null");
        RunCommand("mv " + ShellQuote(out + "-form.xmp") + " " + ShellQuote(packets + "-form.xmp") + " 2>/dev/null");
        for (char const* szPacket : {"-page.xmp", "-form.xmp"}) {
            std::string const packet = packets + szPacket;
            if (vorlex_test::HaveTool("xmllint")) {
                int status = 0;
                RunCommand("xmllint --noout " + ShellQuote(packet) + " 2>&1", &status);
                EXPECT_EQ(status, 0) << packet;
            }
            if (vorlex_test::HaveTool("exiftool")) {
                std::string const tags = RunCommand("exiftool -XMP:all -s " + ShellQuote(packet) + " 2>&1");
                EXPECT_NE(tags.find("Title"), std::string::npos) << tags;
            }
        }
        // The packet that is no XML is dropped with a metadata event; for PDF/A-2 the
        // deprecated packet attributes are reported as forbidden.
        // (PDF/A-2 reads the packet strictly and names the XML fault.)
        EXPECT_EQ(CountMessages(converter.m_handed, b1 ? "Removed the XMP metadata because it is invalid and cannot be read."
                                                       : "Removed the XMP metadata because it is not a valid XML stream."),
                  1)
            << Joined(converter.m_handed);
        bool bForbidden = false;
        for (auto const& m : converter.m_handed)
            bForbidden = bForbidden || m.find("is forbidden") != std::string::npos;
        EXPECT_EQ(bForbidden, !b1);
        // The PDF/A-2 validation refuses the extension schema the repair left: that packet
        // is not written (PDF/A-1 reads no extension schemas and keeps it).
        EXPECT_EQ(CountMessages(converter.m_handed,
                                "Removed XMP metadata properties. The value type 'FooType' used in an XMP extension "
                                "schema is undefined."),
                  b1 ? 0 : 1)
            << Joined(converter.m_handed);
        EXPECT_EQ(FamilyFindings(out, target), std::vector<std::string>());
    }
}
