// The colour and font rows on real files, walked from the catalog and judged by peers:
// the objects typed as fonts are exactly the font objects that poppler's pdffonts lists,
// of the kind it names; every pattern, shading and function that qpdf finds below a page's
// resources is reached with the node of its type number. Fixtures are made at test time
// (reportlab, PyMuPDF, ghostscript, img2pdf, pikepdf); the LaTeX base documentation is
// walked too when it is installed.
#include "vorlex_test_texlive.h"
#include "schema/pdfcontext_walk_testutil.h"

#include "vorlex_test_tools.h"

#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using schemawalk::CWalkFile;
using schemawalk::CWalkOptions;
using schemawalk::CWalkResult;

bool HavePython()
{
    int status = 0;
    vorlex_test::RunCommand("/usr/bin/python3 -c 'import sys' 2>/dev/null", &status);
    return status == 0;
}

// The fixture folder and the files its script could make (once per program).
struct CFixtures {
    std::string m_dir;
    std::set<std::string> m_files;
    std::string m_log;
};

CFixtures const& Fixtures()
{
    static CFixtures const s_fixtures = [] {
        CFixtures f;
        if (!HavePython())
            return f;
        f.m_dir = vorlex_test::NewScratchFolder("colourfont");
        int status = 0;
        f.m_log = vorlex_test::RunCommand(
            "/usr/bin/python3 " +
                vorlex_test::ShellQuote(vorlex_test::SourceDir() + "/pdfcontext_colourfont_fixtures.py") + " " +
                vorlex_test::ShellQuote(f.m_dir) + " 2>&1",
            &status);
        std::istringstream lines(f.m_log);
        for (std::string line; std::getline(lines, line);)
            if (line.size() > 4 && line.compare(line.size() - 4, 4, ".pdf") == 0)
                f.m_files.insert(line);
        return f;
    }();
    return s_fixtures;
}

// The typed walk of a file; every node that reaches an object enters it, so an object met
// first without a node is still walked below with its typed reach.
CWalkResult WalkFile(CWalkFile& file)
{
    CWalkOptions options;
    options.m_bVisitPerNode = true;
    return file.WalkTyped(options);
}

// pdffonts: object number to the kind poppler names (type1, truetype, type3, cid0, cid2).
std::map<int, std::string> PdffontsKinds(std::string const& path, std::string* pLog)
{
    std::map<int, std::string> kinds;
    std::string const out = vorlex_test::RunCommand("pdffonts " + vorlex_test::ShellQuote(path) + " 2>/dev/null");
    *pLog = out;
    static std::regex const c_row(
        R"( (CID Type 0C \(OT\)|CID Type 0C|CID Type 0|CID TrueType \(OT\)|CID TrueType|Type 1C \(OT\)|Type 1C|Type 1|)"
        R"(Type 3|TrueType \(OT\)|TrueType|unknown) +\S+ +(yes|no) +(yes|no) +(yes|no) +(-?\d+) +(-?\d+)\s*$)");
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        if (!std::regex_search(line, m, c_row))
            continue;
        int const nObj = std::stoi(m[5]);
        if (nObj <= 0)
            continue;
        std::string const type = m[1];
        std::string kind = "unknown";
        if (type.rfind("CID Type 0", 0) == 0)
            kind = "cid0";
        else if (type.rfind("CID TrueType", 0) == 0)
            kind = "cid2";
        else if (type.rfind("Type 1", 0) == 0)
            kind = "type1";
        else if (type.rfind("TrueType", 0) == 0)
            kind = "truetype";
        else if (type == "Type 3")
            kind = "type3";
        kinds[nObj] = kind;
    }
    return kinds;
}

// The node a Type 0 font's first descendant gets, through the font's own lookups.
CTX::IContext const* DescendantNode(CWalkFile& file, int nFont, int* pDescendant)
{
    PDF::CObjectPtr const pFont = file.File().GetObject(nFont, 0);
    PDF::CObjectPtr const pArray = pFont->GetEntry("DescendantFonts");
    CTX::IContext const* pArrayNode =
        schemawalk::LookupKey(CTX::Instance<CTX::CType0Font>(), "DescendantFonts", pArray.get());
    PDF::CObjectPtr const pFirst = pArray->GetAt(0);
    *pDescendant = pFirst->GetObjNumber();
    return schemawalk::LookupIndex(pArrayNode, 0, pFirst.get());
}

// A file opened and walked once for both comparisons.
struct CWalked {
    std::string m_path;
    CWalkFile m_file;
    CWalkResult m_result;
    bool m_bOpen = false;

    explicit CWalked(std::string const& path) : m_path(path)
    {
        m_bOpen = m_file.Open(path);
        if (m_bOpen)
            m_result = WalkFile(m_file);
    }
};

// Ours against pdffonts for one file: the same font objects, each of the kind named.
void CompareFonts(CWalked& walked, bool bExpectFonts)
{
    SCOPED_TRACE(walked.m_path);
    ASSERT_TRUE(walked.m_bOpen);
    std::string log;
    std::map<int, std::string> const peer = PdffontsKinds(walked.m_path, &log);
    if (bExpectFonts) {
        ASSERT_FALSE(peer.empty()) << log;
    }
    CWalkFile& file = walked.m_file;
    CWalkResult const& result = walked.m_result;
    std::set<int> peerObjects;
    for (auto const& entry : peer)
        peerObjects.insert(entry.first);
    EXPECT_EQ(result.ObjectsOf<CTX::CFont>(), peerObjects) << log;
    for (auto const& [nObj, kind] : peer) {
        SCOPED_TRACE("font object " + std::to_string(nObj) + " (" + kind + ")");
        if (kind == "type1") {
            EXPECT_TRUE(result.HasExactly<CTX::CType1Font>(nObj));
        } else if (kind == "truetype") {
            EXPECT_TRUE(result.HasExactly<CTX::CTrueTypeFont>(nObj));
        } else if (kind == "type3") {
            EXPECT_TRUE(result.HasExactly<CTX::CType3Font>(nObj));
        } else if (kind == "cid0" || kind == "cid2") {
            EXPECT_TRUE(result.HasExactly<CTX::CType0Font>(nObj));
            int nDescendant = 0;
            CTX::IContext const* pNode = DescendantNode(file, nObj, &nDescendant);
            bool const bType0 = kind == "cid0";
            EXPECT_EQ(pNode, bType0 ? CTX::Instance<CTX::CCIDFontType0>() : CTX::Instance<CTX::CCIDFontType2>())
                << schemawalk::NodeName(pNode);
            if (nDescendant > 0) {
                EXPECT_TRUE(bType0 ? result.HasExactly<CTX::CCIDFontType0>(nDescendant)
                                   : result.HasExactly<CTX::CCIDFontType2>(nDescendant))
                    << "descendant " << nDescendant;
            }
        } else {
            ADD_FAILURE() << "a font kind the schema does not name";
        }
    }
}

// One line of the qpdf peer: a pattern, shading or function object.
struct CPeerObject {
    std::string m_kind;
    int m_nObj = 0;
    std::string m_type;
    bool m_bReached = false;
    bool m_bOnlyInArray = false;
};

std::vector<CPeerObject> QpdfObjects(std::string const& path, std::string* pLog)
{
    std::vector<CPeerObject> objects;
    int status = 0;
    *pLog = vorlex_test::RunCommand("/usr/bin/python3 " +
                                        vorlex_test::ShellQuote(vorlex_test::SourceDir() + "/pdfcontext_colourfont_peer.py") +
                                        " " + vorlex_test::ShellQuote(path) + " 2>&1",
                                    &status);
    if (status != 0)
        return objects;
    std::istringstream lines(*pLog);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        CPeerObject o;
        int nGen = 0;
        int nReached = 0;
        int nOnly = 0;
        if (words >> o.m_kind >> o.m_nObj >> nGen >> o.m_type >> nReached >> nOnly) {
            o.m_bReached = nReached != 0;
            o.m_bOnlyInArray = nOnly != 0;
            objects.push_back(o);
        }
    }
    return objects;
}

// The type number of the pattern, shading or function node an object was reached with
// ("" when none, "?" when several disagree).
std::string NodeNumber(CWalkResult const& result, int nObj, std::string const& kind)
{
    std::string number;
    auto note = [&](bool bHas, char const* sz) {
        if (!bHas)
            return;
        number = number.empty() || number == sz ? sz : "?";
    };
    if (kind == "pattern") {
        note(result.HasExactly<CTX::CTilingPattern>(nObj), "1");
        note(result.HasExactly<CTX::CShadingPattern>(nObj), "2");
    } else if (kind == "shading") {
        note(result.HasExactly<CTX::CType1Shading>(nObj), "1");
        note(result.HasExactly<CTX::CType2Shading>(nObj), "2");
        note(result.HasExactly<CTX::CType3Shading>(nObj), "3");
        note(result.HasExactly<CTX::CType4Shading>(nObj), "4");
        note(result.HasExactly<CTX::CType5Shading>(nObj), "5");
        note(result.HasExactly<CTX::CType6Shading>(nObj), "6");
        note(result.HasExactly<CTX::CType7Shading>(nObj), "7");
    } else {
        note(result.HasExactly<CTX::CType0Function>(nObj), "0");
        note(result.HasExactly<CTX::CType2Function>(nObj), "2");
        note(result.HasExactly<CTX::CType3Function>(nObj), "3");
        note(result.HasExactly<CTX::CType4Function>(nObj), "4");
    }
    return number;
}

// Ours against qpdf for one file. Every pattern, shading and function below a page's
// resources is reached with the node of its number, except the functions held only in an
// array of functions (a stitching function's parts, per-component functions), which the
// schema does not type one by one. Conversely every object we type as a pattern, shading
// or function has that type number in qpdf's view (a function without FunctionType counts
// as type 0). Returns the number of objects checked.
int CompareGraphicsObjects(CWalked const& walked)
{
    SCOPED_TRACE(walked.m_path);
    EXPECT_TRUE(walked.m_bOpen);
    std::string log;
    std::vector<CPeerObject> const peer = QpdfObjects(walked.m_path, &log);
    CWalkResult const& result = walked.m_result;
    int nChecked = 0;
    std::map<std::pair<std::string, int>, std::string> peerTypes;
    for (auto const& o : peer) {
        peerTypes[{o.m_kind, o.m_nObj}] = o.m_type;
        if (!o.m_bReached || o.m_bOnlyInArray)
            continue;
        SCOPED_TRACE(o.m_kind + " " + std::to_string(o.m_nObj) + " of type " + o.m_type);
        std::string const ours = NodeNumber(result, o.m_nObj, o.m_kind);
        bool const bKnown = o.m_kind == "pattern"   ? (o.m_type == "1" || o.m_type == "2")
                            : o.m_kind == "shading" ? (o.m_type.size() == 1 && o.m_type[0] >= '1' && o.m_type[0] <= '7')
                                                    : (o.m_type == "0" || o.m_type == "2" || o.m_type == "3" || o.m_type == "4");
        EXPECT_EQ(ours, bKnown ? o.m_type : std::string()) << log;
        ++nChecked;
    }
    auto reverse = [&](std::set<int> const& typed, std::string const& kind) {
        for (int nObj : typed) {
            auto const it = peerTypes.find({kind, nObj});
            std::string const ours = NodeNumber(result, nObj, kind);
            if (it == peerTypes.end())
                EXPECT_EQ(kind + " " + ours, std::string("function 0"))
                    << "object " << nObj << " typed as a " << kind << " has no type entry";
            else
                EXPECT_EQ(ours, it->second) << kind << " object " << nObj;
        }
    };
    reverse(result.ObjectsOf<CTX::CPattern>(), "pattern");
    reverse(result.ObjectsOf<CTX::CShading>(), "shading");
    reverse(result.ObjectsOf<CTX::CFunction>(), "function");
    return nChecked;
}

std::string Fixture(char const* szName)
{
    auto const& f = Fixtures();
    return f.m_files.count(szName) ? f.m_dir + "/" + szName : std::string();
}

#define REQUIRE_FIXTURE(var, name, tool)                                                                  \
    std::string const var = Fixture(name);                                                                 \
    if (var.empty())                                                                                       \
    GTEST_SKIP() << name " was not made (" tool " missing?): " << Fixtures().m_log

TEST(SchemaColourFontPeers, FontsAsPdffontsListsThem)
{
    if (!vorlex_test::HaveTool("pdffonts"))
        GTEST_SKIP() << "pdffonts (poppler-utils) is not installed";
    int nFiles = 0;
    for (char const* szName : {"fonts_reportlab.pdf", "fonts_fitz.pdf", "fonts_gs.pdf"}) {
        std::string const path = Fixture(szName);
        if (path.empty())
            continue;
        CWalked walked(path);
        CompareFonts(walked, true);
        ++nFiles;
    }
    if (nFiles == 0)
        GTEST_SKIP() << "no font fixture could be made (reportlab, PyMuPDF, ghostscript): " << Fixtures().m_log;
    // Files without fonts: nothing typed as a font either.
    for (char const* szName : {"shadings_gs.pdf", "images_icc.pdf"}) {
        std::string const path = Fixture(szName);
        if (!path.empty()) {
            CWalked walked(path);
            CompareFonts(walked, false);
        }
    }
}

TEST(SchemaColourFontPeers, PatternsShadingsFunctionsAsQpdfFindsThem)
{
    if (!vorlex_test::HaveTool("qpdf"))
        GTEST_SKIP() << "qpdf is not installed";
    REQUIRE_FIXTURE(shadings, "shadings_gs.pdf", "ghostscript");
    // All seven shading types, both pattern types and every function type that ghostscript
    // writes for them.
    EXPECT_GE(CompareGraphicsObjects(CWalked(shadings)), 20);
    for (char const* szName : {"crafted.pdf", "images_icc.pdf", "fonts_gs.pdf"}) {
        std::string const path = Fixture(szName);
        if (!path.empty())
            CompareGraphicsObjects(CWalked(path));
    }
}

// The crafted file, element by element: the node of every path below the page resources.
TEST(SchemaColourFontPeers, CraftedFileElementByElement)
{
    REQUIRE_FIXTURE(crafted, "crafted.pdf", "pikepdf");
    CWalkFile file;
    ASSERT_TRUE(file.Open(crafted));
    std::map<std::string, CTX::IContext const*> nodes;
    CWalkOptions options;
    options.m_bVisitPerNode = true;
    options.m_bPaths = true;
    options.m_onStep = [&](schemawalk::CStep const& step) {
        std::string const path = *step.m_pPath + (step.m_szKey ? "/" + std::string(step.m_szKey)
                                                               : "[" + std::to_string(step.m_nIndex) + "]");
        nodes.emplace(path, step.m_pNode);
    };
    file.WalkTyped(options);
    std::string const r = "/Pages/Kids[0]/Resources";
    struct SPath {
        std::string m_path;
        char const* m_szNode;
    };
    std::vector<SPath> const cases = {
        {r + "/ColorSpace/CSGray", "CABCBasedColorSpace"},
        {r + "/ColorSpace/CSGray[0]", "CName"},
        {r + "/ColorSpace/CSGray[1]", "CDict"},
        {r + "/ColorSpace/CSGray[1]/WhitePoint", "-"},
        {r + "/ColorSpace/CSLab", "CABCBasedColorSpace"},
        {r + "/ColorSpace/CSICC", "CICCBasedColorSpace"},
        {r + "/ColorSpace/CSICC[1]", "CICCProfile"},
        {r + "/ColorSpace/CSICC[1]/Alternate", "CDeviceColorSpace"},
        {r + "/ColorSpace/CSICC[1]/Metadata", "CMetadata"},
        {r + "/ColorSpace/CSICC[1]/N", "-"},
        {r + "/ColorSpace/CSICC[1]/Length", "-"},
        {r + "/ColorSpace/CSIndexed", "CIndexedColorSpace"},
        {r + "/ColorSpace/CSIndexed[1]", "CDeviceColorSpace"},
        {r + "/ColorSpace/CSIndexed[2]", "CInteger"},
        {r + "/ColorSpace/CSIndexed[3]", "CLookupStream"},
        {r + "/ColorSpace/CSIndexedStr[1]", "CICCBasedColorSpace"},
        {r + "/ColorSpace/CSIndexedStr[3]", "CString"},
        {r + "/ColorSpace/CSSep", "CSeparationColorSpace"},
        {r + "/ColorSpace/CSSep[1]", "CName"},
        {r + "/ColorSpace/CSSep[2]", "CDeviceColorSpace"},
        {r + "/ColorSpace/CSSep[3]", "CType4Function"},
        {r + "/ColorSpace/CSSepSampled[3]", "CType0Function"},
        {r + "/ColorSpace/CSSepUntyped[3]", "CType0Function"},
        {r + "/ColorSpace/CSDevN", "CDeviceNColorSpace"},
        {r + "/ColorSpace/CSDevN[1]", "CTX::CArrayImpRep<CTX::CName>"},
        {r + "/ColorSpace/CSDevN[1][1]", "CName"},
        {r + "/ColorSpace/CSDevN[3]", "CType4Function"},
        {r + "/ColorSpace/CSDevN[3]/Range", "CTX::CArrayImpRep<CTX::CReal>"},
        {r + "/ColorSpace/CSDevN[3]/Domain", "-"},
        {r + "/ColorSpace/CSDevN[4]", "CDeviceNAttrs"},
        {r + "/ColorSpace/CSDevN[4]/Subtype", "CName"},
        {r + "/ColorSpace/CSDevN[4]/Process", "-"},
        {r + "/ColorSpace/CSDevN[4]/Colorants/Spot", "CSeparationColorSpace"},
        {r + "/ColorSpace/CSPat", "CUncoloredPatternColorSpace"},
        {r + "/ColorSpace/CSPat[1]", "CDeviceColorSpace"},
        {r + "/ColorSpace/CSPatAlone", "CColoredPatternColorSpace"},
        {r + "/ColorSpace/CSRGB", "CDeviceColorSpace"},
        {r + "/Shading/Sh1", "CType2Shading"},
        {r + "/Shading/Sh1/ColorSpace", "CSeparationColorSpace"},
        {r + "/Shading/Sh1/Function", "CType3Function"},
        {r + "/Shading/Sh1/Function/Functions", "-"},
        {r + "/Shading/Sh1/Function/Range", "-"}, // absent in the file: never visited
        {r + "/Shading/Sh1/Coords", "-"},
        {r + "/Shading/Sh2", "CType3Shading"},
        // An array of functions goes to the function rule as it stands, which reads no
        // FunctionType in it: a sampled function, whose elements have no node.
        {r + "/Shading/Sh2/Function", "CType0Function"},
        {r + "/Shading/Sh2/Function[0]", "-"},
        {r + "/Pattern/P1", "CTilingPattern"},
        {r + "/Pattern/P1/BBox", "CRectangle"},
        {r + "/Pattern/P1/Matrix", "CMatrix"},
        {r + "/Pattern/P1/Resources", "CResources"},
        {r + "/Pattern/P1/Resources/ColorSpace/CSTile", "CICCBasedColorSpace"},
        {r + "/Pattern/P1/XStep", "-"},
        {r + "/Pattern/P1/Length", "-"},
        {r + "/Pattern/P2", "CShadingPattern"},
        {r + "/Pattern/P2/Shading", "CType4Shading"},
        {r + "/Pattern/P2/Shading/Function", "CType2Function"},
        {r + "/Pattern/P2/Shading/BitsPerCoordinate", "-"},
        {r + "/Pattern/P2/ExtGState", "CExtGState"},
        {r + "/Pattern/P2/Matrix", "-"},
        {r + "/Font/T3", "CType3Font"},
        {r + "/Font/T3/FontBBox", "CFontBBox"},
        {r + "/Font/T3/FontMatrix", "CMatrix"},
        {r + "/Font/T3/CharProcs", "CCharProcs"},
        {r + "/Font/T3/CharProcs/a", "CCharProc"},
        {r + "/Font/T3/Resources", "CResources"},
        {r + "/Font/T3/Resources/Font/G", "CType1Font"},
        {r + "/Font/T3/Resources/Font/G/BaseFont", "CFontName"},
        {r + "/Font/T3/Resources/Font/G/Name", "CTX::CVolatile<(CTX::TVolatile)1, CTX::CName>"},
        {r + "/Font/T3/Encoding", "CDifferenceEncoding"},
        {r + "/Font/T3/Encoding/Differences", "CDifferences"},
        {r + "/Font/T3/Encoding/Differences[0]", "-"},
        {r + "/Font/T3/Widths", "CWidths"},
        {r + "/Font/T3/FirstChar", "-"},
        {r + "/Font/C0", "CType0Font"},
        {r + "/Font/C0/BaseFont", "CFontName"},
        {r + "/Font/C0/Encoding", "CEmbeddedCMap"},
        {r + "/Font/C0/Encoding/CIDSystemInfo", "CCIDSystemInfo"},
        {r + "/Font/C0/Encoding/CMapName", "-"},
        {r + "/Font/C0/DescendantFonts", "CDescendantFonts"},
        {r + "/Font/C0/DescendantFonts[0]", "CCIDFontType0"},
        {r + "/Font/C0/DescendantFonts[0]/CIDSystemInfo", "CCIDSystemInfo"},
        {r + "/Font/C0/DescendantFonts[0]/CIDSystemInfo/Registry", "-"},
        {r + "/Font/C0/DescendantFonts[0]/W", "CCIDWidths"},
        {r + "/Font/C0/DescendantFonts[0]/W[0]", "-"},
        {r + "/Font/C0/DescendantFonts[0]/W[1]", "CCIDWidthsSlice"},
        {r + "/Font/C0/DescendantFonts[0]/W[1][1]", "-"},
        {r + "/Font/C0/DescendantFonts[0]/W[4]", "CReal"},
        {r + "/Font/C0/DescendantFonts[0]/W2", "CCIDWidths"},
        {r + "/Font/C0/DescendantFonts[0]/W2[1]", "CCIDWidthsSlice"},
        {r + "/Font/C0/DescendantFonts[0]/FontDescriptor", "CFontDescriptor"},
        {r + "/Font/C0/DescendantFonts[0]/FontDescriptor/Flags", "CFontDescFlags"},
        {r + "/Font/C0/DescendantFonts[0]/FontDescriptor/FontName", "CFontName"},
        {r + "/Font/C0/DescendantFonts[0]/FontDescriptor/CIDSet", "CCIDSet"},
        {r + "/Font/C0/DescendantFonts[0]/FontDescriptor/Style", "CStyle"},
        {r + "/Font/C0/DescendantFonts[0]/FontDescriptor/Lang", "CName"},
        {r + "/Font/C0/DescendantFonts[0]/FontDescriptor/Ascent", "-"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.m_path);
        auto const it = nodes.find(c.m_path);
        if (it == nodes.end()) {
            // Paths absent from the file are expected to have no node at all.
            EXPECT_STREQ(c.m_szNode, "-") << "the walk did not reach this path";
            continue;
        }
        EXPECT_EQ(schemawalk::NodeName(it->second), c.m_szNode);
    }
    auto const it = nodes.find(r + "/Font/T3/Resources/Font/G/Name");
    ASSERT_NE(it, nodes.end());
    EXPECT_EQ(schemawalk::VolatileClasses(it->second), 1u);
}

// The LaTeX base documentation: fonts as pdffonts lists them, graphics objects as qpdf
// finds them.
TEST(SchemaColourFontPeers, LatexBaseDocumentation)
{
    if (!vorlex_test::HaveTool("pdffonts") || !vorlex_test::HaveTool("qpdf") || !HavePython())
        GTEST_SKIP() << "pdffonts, qpdf or /usr/bin/python3 is missing";
    std::vector<std::string> const files = vorlex_test::LatexBaseManuals();
    VORLEX_REQUIRE_FILES(files);
    int nFonts = 0;
    for (auto const& path : files) {
        CWalked walked(path);
        CompareFonts(walked, false);
        CompareGraphicsObjects(walked);
        nFonts += static_cast<int>(walked.m_result.ObjectsOf<CTX::CFont>().size());
    }
    EXPECT_GT(nFonts, 100);
}

} // namespace
