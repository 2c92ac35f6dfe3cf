// Font substitution: the stand-in for a font that is not embedded, by name (configured
// replacements and aliases, the standard-font synonyms, style suffixes, the standard
// fonts' substitutes), by the code pages of CJK orderings, as a multiple-master instance
// and by the lowest penalty; compared with fontconfig's fc-match over the folders of the
// package fonts.
//
// The installed fonts are those of the default folders (the packages of
// scripts/install-deps.sh) and of PDFFONTDIR, a scratch folder holding fonts.ini and a
// link to one package font. The multiple-master fonts are made by
// pdffontsubstitution_peer.py with t1asm.
#include <rudadu/document/pdfdoc.h>
#include <rudadu/font/pdffont.h>
#include <rudadu/fontprog/pdffontprogram.h>
#include <rudadu/font/pdfinstalledfonts.h>
#include <rudadu/syntax/pdflibrary.h>
#include <rudadu/syntax/pdfobject.h>
#include <rudadu/tables/pdftables.h>
#include <rudadu/document/pdfvaluetypes.h>

#include <duzuru/system/ruvinifile.h>
#include <duzuru/core/ruvstream.h>
#include <duzuru/core/ruvthread.h>

#include "document/pdfdoc_testutil.h"
#include "vorlex_test_fonts.h"
#include "vorlex_test_records.h"
#include "vorlex_test_tools.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

using namespace PDF;

namespace {

using pdfdoctest::Array;
using pdfdoctest::Dict;
using pdfdoctest::Int;
using pdfdoctest::Name;
using vorlex_test::RunCommand;
using vorlex_test::ShellQuote;

std::string g_fontDir;    // PDFFONTDIR
std::string g_fcConfig;   // FONTCONFIG_FILE for fc-match
std::string g_mmSans;     // the multiple-master fonts, empty when t1asm is missing
std::string g_mmSerif;

std::string Peer()
{
    return vorlex_test::SourceDir() + "/pdffontsubstitution_peer.py";
}

// Whether the run holds a test of this file: the program holds the tests of other files,
// which must not see the fonts set up here.
bool RunsTestsOfThisFile()
{
    testing::UnitTest const& unit = *testing::UnitTest::GetInstance();
    for (int i = 0; i < unit.total_test_suite_count(); ++i) {
        testing::TestSuite const& suite = *unit.GetTestSuite(i);
        for (int j = 0; j < suite.total_test_count(); ++j) {
            testing::TestInfo const& test = *suite.GetTestInfo(j);
            if (test.should_run() && std::strcmp(test.file(), __FILE__) == 0)
                return true;
        }
    }
    return false;
}

// Sets PDFFONTDIR before anything reads the font configuration, for this file's tests.
class CFontEnvironment : public testing::Environment {
public:
    void SetUp() override
    {
        if (!RunsTestsOfThisFile())
            return;
        g_fontDir = vorlex_test::NewScratchFolder("fonts");
        vorlex_test::WriteFile(g_fontDir + "/fonts.ini", "[Replace]\n"
                                                         "Arial=Liberation Sans\n"
                                                         "MSGothic=NotoSansCJKjp-Regular\n"
                                                         "OldFace=Liberation Serif\n"
                                                         "MyHelv=Helvetica-Bold\n"
                                                         "[Fonts]\n"
                                                         "MyAlias=DejaVu Sans\n");
        char const* szLinked = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";
        if (access(szLinked, R_OK) == 0) {
            EXPECT_EQ(symlink(szLinked, (g_fontDir + "/DejaVuSerif.ttf").c_str()), 0);
        }
        setenv("PDFFONTDIR", g_fontDir.c_str(), 1);

        // fontconfig sees the folders of the font packages of scripts/install-deps.sh only:
        // other families would change its choice (with fonts-croscore, Arial is Arimo).
        g_fcConfig = g_fontDir + "/fc.conf";
        EXPECT_TRUE(vorlex_test::WritePackageFontconfig(g_fcConfig, {g_fontDir}, g_fontDir + "/fc-cache"));

        if (vorlex_test::HaveTool("t1asm")) {
            std::string const sans = g_fontDir + "/mm-sans.pfb.data";
            std::string const serif = g_fontDir + "/mm-serif.pfb.data";
            int s1 = -1, s2 = -1;
            RunCommand(vorlex_test::Python() + " " + ShellQuote(Peer()) + " mm " + ShellQuote(sans) + " TestSansMM 470 820",
                       &s1);
            RunCommand(vorlex_test::Python() + " " + ShellQuote(Peer()) + " mm " + ShellQuote(serif) +
                           " TestSerifMM 300 600",
                       &s2);
            if (s1 == 0 && s2 == 0) {
                g_mmSans = vorlex_test::ReadFile(sans);
                g_mmSerif = vorlex_test::ReadFile(serif);
            }
        }
    }
};

testing::Environment* const g_pEnvironment = testing::AddGlobalTestEnvironment(new CFontEnvironment());

struct CNewDocument {
    vorlex_test::CRecordingHandler handler;
    CDocument document{&handler};
    CNewDocument()
    {
        EXPECT_TRUE(document.Create(CByteStreamPtr(new RUV::CMemoryStream()), CTextString(), CTextString(), -1, 0,
                                    nullptr, nullptr, PDF::CString(), false));
    }
};

CInstalledFontCollection* Installed()
{
    return CLibrary::GetInstance()->GetInstalledFontCollection();
}

std::string Utf8(std::u16string const& s)
{
    std::string out;
    for (char16_t c : s)
        out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    return out;
}

std::string NameOf(CInstalledFont const* p)
{
    return p ? Utf8(p->FontName) : std::string("(none)");
}

// A simple Type 1 font without a program: WinAnsiEncoding (so it has Unicode values),
// the descriptor flags given (32 nonsymbolic by default, 4 symbolic).
CObjectPtr SimpleFont(char const* szBase, int nFlags = 32, char const* szEncoding = "WinAnsiEncoding")
{
    CObjectPtr p = Dict({{"Type", Name("Font")}, {"Subtype", Name("Type1")}, {"BaseFont", Name(szBase)}});
    if (szEncoding)
        p->AddEntry("Encoding", Name(szEncoding));
    if (nFlags >= 0)
        p->AddEntry("FontDescriptor", Dict({{"Type", Name("FontDescriptor")}, {"FontName", Name(szBase)},
                                            {"Flags", Int(nFlags)}}));
    return p;
}

// A Type 0 font over a CID font of that ordering.
CObjectPtr Type0Font(char const* szBase, char const* szEncoding, char const* szOrdering)
{
    CObjectPtr const pDescendant =
        Dict({{"Type", Name("Font")}, {"Subtype", Name("CIDFontType0")}, {"BaseFont", Name(szBase)},
              {"CIDSystemInfo", Dict({{"Registry", CObjectPtr(new CStringObject("Adobe"))},
                                      {"Ordering", CObjectPtr(new CStringObject(szOrdering))},
                                      {"Supplement", Int(2)}})},
              {"FontDescriptor", Dict({{"Type", Name("FontDescriptor")}, {"FontName", Name(szBase)},
                                       {"Flags", Int(4)}})}});
    CObjectPtr const pFont = Dict({{"Type", Name("Font")}, {"Subtype", Name("Type0")}, {"BaseFont", Name(szBase)},
                                   {"Encoding", Name(szEncoding)},
                                   {"DescendantFonts", CObjectPtr(new CArrayObject())}});
    pFont->GetEntry("DescendantFonts")->Add(pDescendant);
    return pFont;
}

CInstalledFont* Nearest(CNewDocument& d, CObjectPtr const& pDictionary, int& nFlags,
                        CFontCollection* pCollection = nullptr, bool const* pUsed = nullptr, int nCount = 0)
{
    CFont* pFont = CFont::Create(&d.document, pDictionary);
    EXPECT_TRUE(pFont);
    nFlags = -1;
    return Installed()->GetNearestFont(pFont, pCollection, nFlags, pUsed, nCount);
}

// fc-match's PostScript name for a pattern, over the same folders.
std::string FcMatch(std::string const& pattern)
{
    std::string out = RunCommand("FONTCONFIG_FILE=" + ShellQuote(g_fcConfig) + " fc-match -f '%{postscriptname}' " +
                                 ShellQuote(pattern) + " 2>/dev/null");
    return out;
}

// The fonts the test's expectations rely on; the test skips without them.
bool HavePackageFonts()
{
    return access("/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf", R_OK) == 0 &&
           access("/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc", R_OK) == 0 &&
           access("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", R_OK) == 0 &&
           access("/usr/share/fonts/opentype/urw-base35/NimbusMonoPS-Regular.otf", R_OK) == 0 &&
           // fonts-dejavu-extra: the styled names the cases find
           access("/usr/share/fonts/truetype/dejavu/DejaVuSans-Oblique.ttf", R_OK) == 0 &&
           access("/usr/share/fonts/truetype/dejavu/DejaVuSerif-BoldItalic.ttf", R_OK) == 0;
}

// Whether no installed font carries the Windows names of the standard fonts (Arial, Times
// New Roman, Courier New: ttf-mscorefonts-installer brings them): the cases that find
// their substitutes hold only then.
bool StandardNamesFree()
{
    if (!vorlex_test::HaveTool("fc-list"))
        return true;
    return RunCommand("fc-list : family | tr ',' '\\n' | grep -i -x -e arial -e 'times new roman' -e 'courier new'")
        .empty();
}

struct SCase {
    char const* szBase;  // BaseFont
    int nFlags;          // descriptor flags: 32 nonsymbolic, 4 symbolic
    char const* szFound; // the PostScript name of the substitute
    int nResult;         // the result flags
    char const* szFc;    // the fc-match pattern
    bool bFcAgrees;      // whether fc-match picks the same font
};

void RunCases(std::vector<SCase> const& cases)
{
    CNewDocument d;
    bool const bFc = vorlex_test::HaveTool("fc-match");
    for (SCase const& c : cases) {
        SCOPED_TRACE(c.szBase);
        int nFlags = -1;
        CInstalledFont* p = Nearest(d, SimpleFont(c.szBase, c.nFlags), nFlags);
        EXPECT_EQ(NameOf(p), c.szFound);
        EXPECT_EQ(nFlags, c.nResult);
        if (bFc && c.szFc) {
            std::string const fc = FcMatch(c.szFc);
            // Where fontconfig's rules differ our answer stays pinned above.
            if (c.bFcAgrees) {
                EXPECT_EQ(fc, c.szFound) << "fc-match " << c.szFc;
            } else {
                std::string key = std::string("fc_match_") + c.szFc;
                for (char& ch : key)
                    ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                testing::Test::RecordProperty(key, fc);
            }
        }
    }
}

} // namespace

TEST(FontSubstitution, StandardFonts)
{
    if (!HavePackageFonts())
        GTEST_SKIP() << "the font packages of scripts/install-deps.sh are not installed";
    if (!StandardNamesFree())
        GTEST_SKIP() << "fonts of the standard fonts' Windows names are installed";
    // fontconfig sends the PostScript names to URW's clones; so do the substitute lists
    // for Courier and Symbol, whose Liberation and OpenSymbol faces are of another design
    // (a sans-serif monospace) or other widths. Helvetica and Times take Liberation's
    // faces, of the same widths, first.
    RunCases({
        {"Courier", 32, "NimbusMonoPS-Regular", 0, "Courier", true},
        {"Courier-Bold", 32, "NimbusMonoPS-Bold", 0, "Courier:bold", true},
        {"Courier-BoldOblique", 32, "NimbusMonoPS-BoldItalic", 0, "Courier:bold:oblique", true},
        {"Courier-Oblique", 32, "NimbusMonoPS-Italic", 0, "Courier:oblique", true},
        // Helvetica's Windows name Arial is an alias of LiberationSans (fonts.ini).
        {"Helvetica", 32, "LiberationSans", 0, "Helvetica", false},
        {"Helvetica-Bold", 32, "LiberationSans-Bold", 0, "Helvetica:bold", false},
        {"Helvetica-BoldOblique", 32, "LiberationSans-BoldItalic", 0, "Helvetica:bold:oblique", false},
        {"Helvetica-Oblique", 32, "LiberationSans-Italic", 0, "Helvetica:oblique", false},
        {"Times-Roman", 32, "LiberationSerif", 0, "Times", false},
        {"Times-Bold", 32, "LiberationSerif-Bold", 0, "Times:bold", false},
        {"Times-BoldItalic", 32, "LiberationSerif-BoldItalic", 0, "Times:bold:italic", false},
        {"Times-Italic", 32, "LiberationSerif-Italic", 0, "Times:italic", false},
        {"Symbol", 4, "StandardSymbolsPS", 0, "Symbol", true},
        {"ZapfDingbats", 4, "D050000L", 0, "ZapfDingbats", true},
    });
}

TEST(FontSubstitution, WindowsNames)
{
    if (!HavePackageFonts())
        GTEST_SKIP() << "the font packages of scripts/install-deps.sh are not installed";
    if (!StandardNamesFree())
        GTEST_SKIP() << "fonts of the standard fonts' Windows names are installed";
    RunCases({
        {"Arial", 32, "LiberationSans", 0, "Arial", true},
        {"ABCDEF+Arial,Bold", 32, "LiberationSans-Bold", 0, "Arial:bold", true},
        {"Arial,Italic", 32, "LiberationSans-Italic", 0, "Arial:italic", true},
        {"Arial,BoldItalic", 32, "LiberationSans-BoldItalic", 0, "Arial:bold:italic", true},
        {"Arial-BoldMT", 32, "LiberationSans-Bold", 0, "Arial:bold", true},
        {"Times New Roman", 32, "LiberationSerif", 0, "Times New Roman", true},
        {"TimesNewRoman,Bold", 32, "LiberationSerif-Bold", 0, "Times New Roman:bold", true},
        {"TimesNewRoman,Italic", 32, "LiberationSerif-Italic", 0, "Times New Roman:italic", true},
        {"TimesNewRomanPS-BoldItalicMT", 32, "LiberationSerif-BoldItalic", 0, "Times New Roman:bold:italic", true},
        // Courier New is a synonym of Courier: of its substitutes Liberation's clone of the
        // Windows family comes first, as in fontconfig.
        {"Courier New", 32, "LiberationMono", 0, "Courier New", true},
        {"CourierNewPS-BoldMT", 32, "LiberationMono-Bold", 0, "Courier New:bold", true},
    });
}

TEST(FontSubstitution, ConfiguredNamesAndStyleSuffixes)
{
    if (!HavePackageFonts())
        GTEST_SKIP() << "the font packages of scripts/install-deps.sh are not installed";
    if (!StandardNamesFree())
        GTEST_SKIP() << "fonts of the standard fonts' Windows names are installed";
    RunCases({
        // Replacements rename first: OldFace is Liberation Serif; MyHelv becomes the
        // standard name Helvetica-Bold and goes on by its synonym.
        {"OldFace", 32, "LiberationSerif", 0, nullptr, false},
        {"MyHelv", 32, "LiberationSans-Bold", 0, nullptr, false},
        // An alias of the section Fonts.
        {"My Alias", 32, "DejaVuSans", 0, nullptr, false},
        // A symbolic font loses its style suffix after the full name failed.
        {"ABCDEF+Arial,Bold", 4, "LiberationSans", 5, nullptr, false},
        {"Arial,BoldItalic", 4, "LiberationSans", 13, nullptr, false},
        {"Arial,Italic", 4, "LiberationSans", 9, nullptr, false},
        // The family-with-style names of installed fonts are found before any cut.
        {"DejaVuSerif,BoldItalic", 4, "DejaVuSerif-BoldItalic", 0, nullptr, false},
        // A plain name found directly.
        {"DejaVuSans-Bold", 32, "DejaVuSans-Bold", 0, "DejaVu Sans:bold", true},
    });

    // A CID font named MSGothic,Bold with MSGothic installed (an alias here).
    CNewDocument d;
    int nFlags = -1;
    CInstalledFont* p = Nearest(d, Type0Font("MSGothic,Bold", "UniJIS-UCS2-H", "Japan1"), nFlags);
    EXPECT_EQ(NameOf(p), "NotoSansCJKjp-Regular");
    EXPECT_EQ(nFlags, 5);

    // A nonsymbolic simple font with Unicode values keeps its suffix: no name matches and
    // the penalty decides.
    CObjectPtr const pItalic = SimpleFont("DejaVuSans,Italic", 32);
    p = Nearest(d, pItalic, nFlags);
    ASSERT_TRUE(p);
    EXPECT_EQ(nFlags, 1);
    CFontCharacteristics wanted;
    wanted.GetFromFont(CFont::Create(&d.document, pItalic));
    EXPECT_EQ(p, Installed()->GetNearestFont(&wanted));

    // The configuration is read at each search: an alias added now counts.
    RUV::CIniFile::CSection* pFonts = CLibrary::GetInstance()->GetFontsIni()->GetSection(
        reinterpret_cast<unsigned short const*>(u"Fonts"));
    ASSERT_TRUE(pFonts);
    pFonts->AddEntry(reinterpret_cast<unsigned short const*>(u"Arial,Italic"),
                     reinterpret_cast<unsigned short const*>(u"DejaVu Sans Oblique"));
    p = Nearest(d, SimpleFont("Helvetica-Oblique"), nFlags);
    pFonts->Delete(reinterpret_cast<unsigned short const*>(u"Arial,Italic"));
    EXPECT_EQ(NameOf(p), "DejaVuSans-Oblique");
    EXPECT_EQ(nFlags, 0);
}

TEST(FontSubstitution, CJKOrderings)
{
    if (!HavePackageFonts())
        GTEST_SKIP() << "the font packages of scripts/install-deps.sh are not installed";
    CNewDocument d;
    bool const bFc = vorlex_test::HaveTool("fc-match");
    struct {
        char const* szEncoding;
        char const* szOrdering;
        char const* szFound;
        char const* szFc;
    } const cases[] = {
        {"UniJIS-UCS2-H", "Japan1", "NotoSansCJKjp-Regular", ":lang=ja"},
        {"UniKS-UCS2-H", "Korea1", "NotoSansCJKkr-Regular", ":lang=ko"},
        {"UniGB-UCS2-H", "GB1", "NotoSansCJKsc-Regular", ":lang=zh-cn"},
        {"UniCNS-UCS2-H", "CNS1", "NotoSansCJKtc-Regular", ":lang=zh-tw"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.szOrdering);
        int nFlags = -1;
        CInstalledFont* p = Nearest(d, Type0Font("NoSuchMincho", c.szEncoding, c.szOrdering), nFlags);
        EXPECT_EQ(NameOf(p), c.szFound);
        EXPECT_EQ(nFlags, 1);
        if (bFc) {
            // fontconfig agrees while the Noto CJK faces are its choice; another installed CJK
            // family (IPA fonts rank first in their own configuration) is no fault of ours.
            std::string const fc = FcMatch(c.szFc);
            if (fc.rfind("NotoSansCJK", 0) == 0)
                EXPECT_EQ(fc, c.szFound);
            else
                std::printf("fontconfig prefers %s for %s\n", fc.c_str(), c.szFc);
        }
    }

    // Identity-H has no code pages to go by: the penalty decides, and the font it finds
    // is the lowest-penalty font for the CID font's characteristics.
    int nFlags = -1;
    CObjectPtr const pIdentity = Type0Font("NoSuchGothic", "Identity-H", "Identity");
    CInstalledFont* p = Nearest(d, pIdentity, nFlags);
    EXPECT_EQ(nFlags, 1);
    CFontCharacteristics wanted;
    wanted.GetFromFont(CFont::Create(&d.document, pIdentity));
    EXPECT_EQ(p, Installed()->GetNearestFont(&wanted));
}

TEST(FontSubstitution, CodePageLookup)
{
    if (!HavePackageFonts())
        GTEST_SKIP() << "the font packages of scripts/install-deps.sh are not installed";
    CInstalledFontCollection* pInstalled = Installed();
    struct {
        unsigned int cp1, cp2;
        char const* szFound;
    } const cases[] = {
        {1u | 1u << 17, 0, "NotoSansCJKjp-Regular"},
        {1u << 21, 0, "NotoSansCJKkr-Regular"}, // Johab goes with Korean
        {1u << 18, 0, "NotoSansCJKsc-Regular"},
        {1u << 20, 0, "NotoSansCJKtc-Regular"},
        {1u << 16, 0, "NotoSansThai-Regular"},
        {1u << 2, 0, "NotoSans-Regular"},
        // No named font (Turkish: Sylfaen only): Arial, an alias of LiberationSans, covers
        // it.
        {1u << 4, 0, "LiberationSans"},
        {1u, 0, "LiberationSans"},
        {0, 0, "LiberationSans"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.cp1);
        unsigned int const cp[2] = {c.cp1, c.cp2};
        EXPECT_EQ(NameOf(pInstalled->GetFont(cp)), c.szFound);
    }
    // A reserved bit no font has.
    unsigned int const none[2] = {1u << 12, 0};
    EXPECT_EQ(pInstalled->GetFont(none), nullptr);
    EXPECT_EQ(pInstalled->GetFont(static_cast<unsigned int const*>(nullptr)), nullptr);

    // Without a well-known name, Arial when it covers every bit, else the first font that
    // does (Arabic and Latin 1 here).
    unsigned int const arabic[2] = {1u | 1u << 6, 0};
    CInstalledFont* pExpected = nullptr;
    {
        RUV::CReadLock const lock(g_section);
        CInstalledFont* pArial = pInstalled->FindFont(u"Arial");
        ASSERT_TRUE(pArial);
        if ((pArial->Characteristics().CodePages & 0x41) == 0x41)
            pExpected = pArial;
        for (size_t i = 0; !pExpected && i < pInstalled->GetFontCount(); ++i) {
            if ((pInstalled->GetFontAt(i)->Characteristics().CodePages & 0x41) == 0x41)
                pExpected = pInstalled->GetFontAt(i);
        }
    }
    ASSERT_TRUE(pExpected);
    EXPECT_EQ(pInstalled->GetFont(arabic), pExpected) << NameOf(pExpected);
}

TEST(FontSubstitution, StandardFontRows)
{
    if (!HavePackageFonts())
        GTEST_SKIP() << "the font packages of scripts/install-deps.sh are not installed";
    if (!StandardNamesFree())
        GTEST_SKIP() << "fonts of the standard fonts' Windows names are installed";
    CInstalledFontCollection* pInstalled = Installed();
    EXPECT_EQ(NameOf(pInstalled->GetNearestStandardFont(0)), "NimbusMonoPS-Regular");
    EXPECT_EQ(NameOf(pInstalled->GetNearestStandardFont(4)), "LiberationSans"); // as Arial
    EXPECT_EQ(NameOf(pInstalled->GetNearestStandardFont(12)), "LiberationSerif");
    EXPECT_EQ(NameOf(pInstalled->GetNearestStandardFont(8)), "StandardSymbolsPS");
    EXPECT_EQ(NameOf(pInstalled->GetNearestStandardFont(13)), "D050000L");
    EXPECT_EQ(pInstalled->GetNearestStandardFont(-1), nullptr);
    EXPECT_EQ(pInstalled->GetNearestStandardFont(14), nullptr);

    CNewDocument d;
    struct {
        char const* szBase;
        int nFlags;
        char const* szFound;
    } const cases[] = {
        {"Plain", 32, "LiberationSans"},
        {"Plain-Italic", 32, "LiberationSans-Italic"},
        {"Plain-Bold", 32, "LiberationSans-Bold"},
        {"Plain-BoldItalic", 32, "LiberationSans-BoldItalic"},
        {"Plain", 32 | 2, "LiberationSerif"},
        {"Plain-BoldItalic", 32 | 2, "LiberationSerif-BoldItalic"},
        {"Plain", 32 | 1, "NimbusMonoPS-Regular"},
        // Fixed pitch, bold and italic: Courier-BoldOblique, as CourierNew,BoldItalic,
        // then its substitutes.
        {"Plain-BoldItalic", 32 | 1 | 2, "NimbusMonoPS-BoldItalic"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(std::string(c.szBase) + " " + std::to_string(c.nFlags));
        EXPECT_EQ(NameOf(pInstalled->GetNearestStandardFont(CFont::Create(&d.document, SimpleFont(c.szBase, c.nFlags)))),
                  c.szFound);
    }
    EXPECT_EQ(pInstalled->GetNearestStandardFont(static_cast<CFont*>(nullptr)), nullptr);
    EXPECT_EQ(pInstalled->GetNearestStandardFont(
                  CFont::Create(&d.document, Type0Font("Plain", "UniJIS-UCS2-H", "Japan1"))),
              nullptr);
}

TEST(FontSubstitution, UnknownNames)
{
    if (!HavePackageFonts())
        GTEST_SKIP() << "the font packages of scripts/install-deps.sh are not installed";
    CNewDocument d;
    struct {
        char const* szBase;
        int nFlags;
        int nWeight;
        bool bSerif, bFixed;
    } const cases[] = {
        {"Foo Unknown", 32, 400, false, false},
        {"FooSerif-Bold", 32 | 2, 700, true, false},
        {"FooMono", 32 | 1, 400, false, true},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.szBase);
        int nFlags = -1;
        CObjectPtr const pDictionary = SimpleFont(c.szBase, c.nFlags);
        CInstalledFont* p = Nearest(d, pDictionary, nFlags);
        ASSERT_TRUE(p);
        EXPECT_EQ(nFlags, 1);
        // The first font of the lowest penalty: in the same serif, pitch and weight class.
        CFontCharacteristics wanted;
        wanted.GetFromFont(CFont::Create(&d.document, pDictionary));
        EXPECT_EQ(p, Installed()->GetNearestFont(&wanted));
        EXPECT_EQ(p->Characteristics().Serif, c.bSerif) << NameOf(p);
        EXPECT_EQ(p->Characteristics().FixedPitch, c.bFixed) << NameOf(p);
        EXPECT_EQ(p->Characteristics().Weight, c.nWeight) << NameOf(p);
    }
}

TEST(FontSubstitution, NothingFits)
{
    // Every installed font is more than 1,000,000 off a weight of 100,000.
    CNewDocument d;
    CObjectPtr const p = Dict({{"Type", Name("Font")}, {"Subtype", Name("Type1")}, {"BaseFont", Name("Nowhere Font")},
                               {"Encoding", Name("WinAnsiEncoding")},
                               {"FontDescriptor", Dict({{"Type", Name("FontDescriptor")}, {"Flags", Int(32)},
                                                        {"FontWeight", Int(100000)}})}});
    vorlex_test::CLogCapture log({"rudadu"}, RUV::Logging::error);
    int nFlags = -1;
    EXPECT_EQ(Nearest(d, p, nFlags), nullptr);
    EXPECT_EQ(nFlags, 0);
    EXPECT_EQ(log.Count("No substition found for font NowhereFont."), 1);
    EXPECT_EQ(Installed()->GetNearestFont(static_cast<CFont*>(nullptr), nullptr, nFlags, nullptr, 0), nullptr);

    // The working name keeps at most 255 characters of a longer name.
    std::string const longName(300, 'x');
    CObjectPtr const pLong = Dict({{"Type", Name("Font")}, {"Subtype", Name("Type1")}, {"BaseFont", Name(longName.c_str())},
                                   {"Encoding", Name("WinAnsiEncoding")},
                                   {"FontDescriptor", Dict({{"Type", Name("FontDescriptor")}, {"Flags", Int(32)},
                                                            {"FontWeight", Int(100000)}})}});
    EXPECT_EQ(Nearest(d, pLong, nFlags), nullptr);
    EXPECT_EQ(log.Count("No substition found for font " + std::string(255, 'x') + "."), 1);
}

namespace {

// Installs the multiple-master fonts for one test.
struct CMultipleMasters {
    CMultipleMasters(std::string const& sans, std::string const& serif)
    {
        g_mm_zx = reinterpret_cast<unsigned char const*>(sans.data());
        g_mm_zx_size = sans.size();
        g_mm_zy = reinterpret_cast<unsigned char const*>(serif.data());
        g_mm_zy_size = serif.size();
    }
    ~CMultipleMasters()
    {
        g_mm_zx = g_mm_zy = nullptr;
        g_mm_zx_size = g_mm_zy_size = 0;
    }
    CMultipleMasters(CMultipleMasters const&) = delete;
    CMultipleMasters& operator=(CMultipleMasters const&) = delete;
};

// A simple font using codes 65 to 67 (A, B, C) with the widths given.
CObjectPtr WidthsFont(char const* szBase, int nFlags, std::vector<int> const& widths, int nWeight, int nAvgWidth)
{
    CObjectPtr p = SimpleFont(szBase, -1);
    std::vector<CObjectPtr> w;
    for (int n : widths)
        w.push_back(Int(n));
    p->AddEntry("FirstChar", Int(65));
    p->AddEntry("LastChar", Int(64 + static_cast<int>(widths.size())));
    p->AddEntry("Widths", Array(w));
    p->AddEntry("FontDescriptor", Dict({{"Type", Name("FontDescriptor")}, {"FontName", Name(szBase)},
                                        {"Flags", Int(nFlags)}, {"FontWeight", Int(nWeight)},
                                        {"AvgWidth", Int(nAvgWidth)}, {"ItalicAngle", Int(0)}}));
    return p;
}

// The CFF font name and glyph widths of an instance, from fontTools.
std::vector<std::string> InstanceWidths(CInstalledFont const* p, std::vector<char const*> const& glyphs, int* pStatus)
{
    std::string const path = vorlex_test::ScratchPath("instance.cff");
    vorlex_test::WriteFile(path, std::string(p->Data.begin(), p->Data.end()));
    std::string command = vorlex_test::Python() + " " + ShellQuote(Peer()) + " widths " + ShellQuote(path);
    for (char const* g : glyphs)
        command += std::string(" ") + g;
    std::string const out = RunCommand(command, pStatus);
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t at; (at = out.find('\n', start)) != std::string::npos; start = at + 1)
        lines.push_back(out.substr(start, at - start));
    return lines;
}

} // namespace

TEST(FontSubstitution, MultipleMasterInstance)
{
    if (g_mmSans.empty())
        GTEST_SKIP() << "t1asm (t1utils) is needed for the multiple-master fonts";
    CMultipleMasters const mm(g_mmSans, g_mmSerif);
    CNewDocument d;
    CFontCollection collection;
    int nFlags = -1;

    // A sans-serif font using A and B: an instance of the sans font whose widths are the
    // font's.
    CInstalledFont* p = Nearest(d, WidthsFont("NoSuchSans", 32, {600, 450}, 700, 500), nFlags, &collection);
    ASSERT_TRUE(p);
    EXPECT_EQ(nFlags, 2);
    ASSERT_EQ(collection.GetCount(), 1);
    EXPECT_EQ(collection.GetAt(0), p);
    EXPECT_TRUE(p->IsInstance);
    EXPECT_TRUE(p->Path.empty());
    ASSERT_FALSE(p->Data.empty());
    int nStatus = -1;
    std::vector<std::string> widths = InstanceWidths(p, {"A", "B"}, &nStatus);
    if (WEXITSTATUS(nStatus) != 77) {
        EXPECT_EQ(nStatus, 0);
        EXPECT_EQ(widths, (std::vector<std::string>{"600", "450"}));
    }
    // The instance is named by its design vector: weight 700 x 470 / 400, the width.
    std::string const data(p->Data.begin(), p->Data.end());
    EXPECT_NE(data.find("TestSansMM_822wt_500wd"), std::string::npos);
    // Its users open it from its bytes, as a CFF program.
    {
        RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> const pStream(p->GetStream(nullptr));
        ASSERT_TRUE(pStream);
        std::unique_ptr<CFontProgram> const pProgram(CFontProgram::Create(pStream.get(), nullptr, true));
        ASSERT_TRUE(pProgram);
        EXPECT_EQ(vorlex_test::Utf8(pProgram->OnGetBaseFont()), "TestSansMM_822wt_500wd");
    }

    // A serif font of weight 700 and average width 500: the serif font at 525, 500.
    p = Nearest(d, WidthsFont("NoSuchSerif", 32 | 2, {520}, 700, 500), nFlags, &collection);
    ASSERT_TRUE(p);
    EXPECT_EQ(nFlags, 2);
    EXPECT_EQ(collection.GetCount(), 2);
    std::string const serif(p->Data.begin(), p->Data.end());
    EXPECT_NE(serif.find("TestSerifMM_525wt_500wd"), std::string::npos);

    // C is not in the multiple-master font: no instance unless C is left out by used.
    CObjectPtr const pWithC = WidthsFont("NoSuchSans2", 32, {600, 450, 500}, 400, 500);
    p = Nearest(d, pWithC, nFlags, &collection);
    ASSERT_TRUE(p);
    EXPECT_EQ(nFlags, 1);
    EXPECT_FALSE(p->IsInstance);
    EXPECT_EQ(collection.GetCount(), 2);
    bool used[67] = {};
    used[65] = used[66] = true;
    p = Nearest(d, pWithC, nFlags, &collection, used, 67);
    ASSERT_TRUE(p);
    EXPECT_EQ(nFlags, 2);
    EXPECT_EQ(collection.GetCount(), 3);
    // A counted code past the count (C is code 67, the count 67) does not count either.
    used[66] = false;
    p = Nearest(d, pWithC, nFlags, &collection, used, 67);
    EXPECT_EQ(nFlags, 2);
    widths = InstanceWidths(p, {"A", "B"}, &nStatus);
    if (WEXITSTATUS(nStatus) != 77) {
        // B's width is still taken from the font: unused codes set a width that no used
        // code has set.
        EXPECT_EQ(widths, (std::vector<std::string>{"600", "450"}));
    }

    // Without a collection, for a symbolic font, or without data: the penalty decides.
    CObjectPtr const pPlain = WidthsFont("NoSuchSans3", 32, {600}, 400, 500);
    p = Nearest(d, pPlain, nFlags);
    EXPECT_EQ(nFlags, 1);
    p = Nearest(d, WidthsFont("NoSuchSans4", 4, {600}, 400, 500), nFlags, &collection);
    EXPECT_EQ(nFlags, 1);
    int const nBefore = collection.GetCount();
    {
        std::string const broken = g_mmSans.substr(0, g_mmSans.size() / 3);
        CMultipleMasters const bad(broken, "not a font");
        p = Nearest(d, pPlain, nFlags, &collection);
        EXPECT_TRUE(p);
        EXPECT_EQ(nFlags, 1);
        EXPECT_EQ(collection.GetCount(), nBefore);
    }
}

TEST(FontSubstitution, NoMultipleMasterFontsCarried)
{
    // The library carries no multiple-master fonts: the instance step falls through.
    EXPECT_EQ(g_mm_zx_size, 0u);
    EXPECT_EQ(g_mm_zy_size, 0u);
    CNewDocument d;
    CFontCollection collection;
    int nFlags = -1;
    CInstalledFont* p = Nearest(d, WidthsFont("NoSuchSans", 32, {600}, 400, 500), nFlags, &collection);
    EXPECT_EQ(collection.GetCount(), 0);
    if (p) {
        EXPECT_EQ(nFlags, 1);
    }
}

TEST(FontSubstitution, ConcurrentSearches)
{
    if (!HavePackageFonts())
        GTEST_SKIP() << "the font packages of scripts/install-deps.sh are not installed";
    // Each thread has its own document and fonts; the installed fonts are shared under
    // the read lock.
    char const* const names[] = {"Helvetica-Bold", "Foo Unknown", "Arial,Italic", "TimesNewRoman"};
    std::vector<std::string> expected;
    {
        CNewDocument d;
        for (char const* sz : names) {
            int nFlags = 0;
            expected.push_back(NameOf(Nearest(d, SimpleFont(sz), nFlags)));
        }
    }
    std::vector<std::vector<std::string>> results(4);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < results.size(); ++t) {
        threads.emplace_back([&, t] {
            CNewDocument d;
            std::vector<CFont*> fonts;
            for (char const* sz : names)
                fonts.push_back(CFont::Create(&d.document, SimpleFont(sz)));
            for (int round = 0; round < 50; ++round) {
                for (size_t i = 0; i < fonts.size(); ++i) {
                    int nFlags = 0;
                    std::string const found = NameOf(Installed()->GetNearestFont(fonts[i], nullptr, nFlags, nullptr, 0));
                    if (round == 0)
                        results[t].push_back(found);
                }
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    for (auto const& r : results)
        EXPECT_EQ(r, expected);
}

namespace {

// A simple font without a program whose descriptor gives its flags, weight, slant and
// metrics; no widths, so the descriptor's AvgWidth stands.
CObjectPtr DescribedFont(char const* szBase, int nFlags, int nWeight, int nAvgWidth, int nItalicAngle = 0)
{
    CObjectPtr p = SimpleFont(szBase, -1);
    p->AddEntry("FontDescriptor",
                Dict({{"Type", Name("FontDescriptor")}, {"FontName", Name(szBase)}, {"Flags", Int(nFlags)},
                      {"FontWeight", Int(nWeight)}, {"AvgWidth", Int(nAvgWidth)}, {"ItalicAngle", Int(nItalicAngle)},
                      {"Ascent", Int(750)}, {"Descent", Int(-250)}, {"XHeight", Int(500)}, {"CapHeight", Int(700)}}));
    return p;
}

// Faces made by the peer in a scratch folder from "PSNAME KEY=VALUE..." lines: the exit
// status of the first that fails (77: no fontTools), else 0.
int MakeFaces(std::string const& folder, std::vector<std::string> const& faces)
{
    for (std::string const& spec : faces) {
        std::string const name = spec.substr(0, spec.find(' '));
        int nStatus = -1;
        RunCommand(vorlex_test::Python() + " " + ShellQuote(Peer()) + " face " + ShellQuote(folder + "/" + name + ".ttf") +
                       " " + spec,
                   &nStatus);
        if (nStatus != 0)
            return nStatus;
    }
    return 0;
}

// Links to named package fonts in a scratch folder; false when one is missing.
bool LinkFonts(std::string const& folder, std::vector<std::string> const& fonts)
{
    for (std::string const& path : fonts) {
        if (access(path.c_str(), R_OK) != 0 ||
            symlink(path.c_str(), (folder + path.substr(path.rfind('/'))).c_str()) != 0)
            return false;
    }
    return true;
}

} // namespace

// The kind of face goes before its metrics: a serif request gets a serif face, a fixed-
// pitch request a fixed-pitch face, an italic request an italic face, even where a face of
// the other kind has closer metrics and so the lower penalty.
TEST(FontSubstitution, KindOfFaceBeforeMetrics)
{
    // Family classes: 0x105 old-style serif, 0x801 sans serif, 0 none (PANOSE decides:
    // serif style 2 cove, 11 normal sans; proportion 9 monospaced).
    struct SCase {
        char const* szName;
        std::vector<std::string> faces;
        CObjectPtr pWanted;
        char const* szFound;
        char const* szLowestPenalty; // the face the penalty alone picks
    } const cases[] = {
        {"old-style serif",
         {"MadeSans-Bold class=0x801 weight=700 avg=500", "MadeOldSerif-Bold class=0x105 weight=700 avg=900"},
         DescribedFont("Foo-Bold", 32 | 2, 700, 500), "MadeOldSerif-Bold", "MadeSans-Bold"},
        {"serif by PANOSE",
         {"MadeSans-Bold class=0x801 weight=700 avg=500", "MadePanoseSerif-Bold class=0 serif=2 weight=700 avg=900"},
         DescribedFont("Foo-Bold", 32 | 2, 700, 500), "MadePanoseSerif-Bold", "MadeSans-Bold"},
        // Unclassed faces (as DejaVu's): without PANOSE both would count as sans and the
        // serif face's metrics would win.
        {"sans among unclassed faces",
         {"MadeUnclassedSerif-Bold class=0 serif=2 weight=700 avg=500",
          "MadeUnclassedSans-Bold class=0 serif=11 weight=700 avg=900"},
         DescribedFont("Foo-Bold", 32, 700, 500), "MadeUnclassedSans-Bold", "MadeUnclassedSans-Bold"},
        {"fixed pitch",
         {"MadeProportional-Bold class=0x801 weight=700 avg=600",
          "MadeMono-Bold class=0x801 fixed=1 weight=700 avg=950"},
         DescribedFont("Foo-Bold", 32 | 1, 700, 600), "MadeMono-Bold", "MadeProportional-Bold"},
        {"fixed pitch by PANOSE",
         {"MadeProportional-Bold class=0x801 weight=700 avg=600",
          "MadePanoseMono-Bold class=0x801 proportion=9 weight=700 avg=950"},
         DescribedFont("Foo-Bold", 32 | 1, 700, 600), "MadePanoseMono-Bold", "MadeProportional-Bold"},
        {"italic",
         {"MadeSerif class=0x105 avg=500", "MadeSerif-Italic class=0x105 italic=1 avg=5000"},
         DescribedFont("Foo-Italic", 32 | 2 | 64, 400, 500, -12), "MadeSerif-Italic", "MadeSerif"},
        // Serifs outrank the weight class, and the weight class the slant.
        {"serif before weight",
         {"MadeSans-Bold class=0x801 weight=700 avg=500", "MadeOldSerif class=0x105 weight=400 avg=500"},
         DescribedFont("Foo-Bold", 32 | 2, 700, 500), "MadeOldSerif", "MadeSans-Bold"},
        {"weight before slant",
         {"MadeSerif-Italic class=0x105 italic=1 weight=400 avg=500", "MadeSerif-Bold class=0x105 weight=700 avg=500"},
         DescribedFont("Foo-BoldItalic", 32 | 2 | 64, 700, 500, -12), "MadeSerif-Bold", "MadeSerif-Bold"},
    };
    CNewDocument d;
    int nCase = 0;
    for (SCase const& c : cases) {
        SCOPED_TRACE(c.szName);
        std::string const folder = vorlex_test::NewScratchFolder("kind" + std::to_string(nCase++));
        int const nStatus = MakeFaces(folder, c.faces);
        if (nStatus == 77)
            GTEST_SKIP() << "fontTools (python3-fonttools) is needed to make the faces";
        ASSERT_EQ(nStatus, 0);
        CInstalledFontCollection collection;
        ASSERT_EQ(collection.AddFontDirectory(folder.c_str()), 2);
        CFontCharacteristics wanted;
        wanted.GetFromFont(CFont::Create(&d.document, c.pWanted));
        CInstalledFont const* p = collection.FindNearestFont(&wanted);
        EXPECT_EQ(NameOf(p), c.szFound);
        // The faces are made so that the penalty alone would pick the face named.
        CInstalledFont const* pLowest = collection.GetFontAt(0);
        for (size_t i = 1; i < collection.GetFontCount(); ++i) {
            if (collection.GetFontAt(i)->GetPenalty(&wanted) < pLowest->GetPenalty(&wanted))
                pLowest = collection.GetFontAt(i);
        }
        EXPECT_EQ(NameOf(pLowest), c.szLowestPenalty);
    }
}

// Package faces in a scratch folder, Lato among them (a sans face whose metrics come close
// to many serif faces): serif, sans and fixed-pitch requests of each weight get a face of
// their kind and weight.
TEST(FontSubstitution, PackageFacesOfEachKind)
{
    std::string const folder = vorlex_test::NewScratchFolder("kinds");
    std::vector<std::string> const fonts = {
        "/usr/share/fonts/truetype/lato/Lato-Bold.ttf",
        "/usr/share/fonts/truetype/lato/Lato-Regular.ttf",
        "/usr/share/fonts/truetype/lato/Lato-Italic.ttf",
        "/usr/share/fonts/truetype/liberation2/LiberationSerif-Bold.ttf",
        "/usr/share/fonts/truetype/liberation2/LiberationSerif-Italic.ttf",
        "/usr/share/fonts/truetype/noto/NotoSerif-Bold.ttf",
        "/usr/share/fonts/truetype/noto/NotoSerif-Regular.ttf",
        "/usr/share/fonts/truetype/dejavu/DejaVuSerif-Bold.ttf",
        "/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf",
        "/usr/share/fonts/truetype/liberation2/LiberationMono-Regular.ttf",
    };
    if (!LinkFonts(folder, fonts))
        GTEST_SKIP() << "fonts-lato, fonts-liberation2, fonts-noto-core and fonts-dejavu (scripts/install-deps.sh) "
                        "are needed";
    CInstalledFontCollection collection;
    ASSERT_EQ(collection.AddFontDirectory(folder.c_str()), static_cast<int>(fonts.size()));
    struct {
        char const* szBase;
        int nFlags;
        bool bSerif, bFixed, bItalic;
        int nWeight;
    } const cases[] = {
        {"FooSerif-Bold", 32 | 2, true, false, false, 700},
        {"FooSerif", 32 | 2, true, false, false, 400},
        {"FooSerif-Italic", 32 | 2 | 64, true, false, true, 400},
        {"FooSans-Bold", 32, false, false, false, 700},
        {"FooSans-Italic", 32 | 64, false, false, true, 400},
        {"FooMono-Bold", 32 | 1, false, true, false, 700},
        {"FooMono", 32 | 1, false, true, false, 400},
    };
    CNewDocument d;
    for (auto const& c : cases) {
        SCOPED_TRACE(c.szBase);
        CFontCharacteristics wanted;
        wanted.GetFromFont(CFont::Create(&d.document, SimpleFont(c.szBase, c.nFlags)));
        CInstalledFont const* p = collection.FindNearestFont(&wanted);
        ASSERT_TRUE(p);
        std::string const name = NameOf(p);
        EXPECT_EQ(p->Characteristics().Serif, c.bSerif) << name;
        EXPECT_EQ(p->Characteristics().FixedPitch, c.bFixed) << name;
        EXPECT_EQ(p->Characteristics().Italic, c.bItalic) << name;
        EXPECT_EQ(p->Characteristics().Weight, c.nWeight) << name;
        // Lato has no serifs: it answers sans requests only.
        EXPECT_EQ(name.rfind("Lato", 0) == 0, !c.bSerif && !c.bFixed) << name;
        if (vorlex_test::HaveTool("fc-query")) {
            // fontconfig calls the face monospaced (spacing 100) exactly when it is fixed pitch.
            std::string const fc = RunCommand("fc-query -f '%{spacing}' " + ShellQuote(p->Path) + " 2>/dev/null");
            EXPECT_EQ(fc == "100", c.bFixed) << name << ": " << fc;
        }
    }
}

namespace {

// A PDF font without a program that has the widths of a standard font's letters, digits
// and space (codes 32 to 122, WinAnsiEncoding), under a name no font carries.
CObjectPtr FontWithWidthsOf(int nRow, char const* szBase, int nFlags, int nWeight)
{
    CObjectPtr const pWidths(new CArrayObject());
    static char const* const digits[] = {"zero", "one", "two", "three", "four",
                                         "five", "six", "seven", "eight", "nine"};
    for (int c = 32; c <= 122; ++c) {
        std::string name;
        if (c == 32)
            name = "space";
        else if (c >= '0' && c <= '9')
            name = digits[c - '0'];
        else if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))
            name = std::string(1, static_cast<char>(c));
        int const nWidth = name.empty() ? 0 : g_StandardFont[nRow].GetWidth(name.c_str());
        pWidths->Add(Int(nWidth > 0 ? nWidth : 0));
    }
    return Dict({{"Type", Name("Font")}, {"Subtype", Name("Type1")}, {"BaseFont", Name(szBase)},
                 {"Encoding", Name("WinAnsiEncoding")}, {"FirstChar", Int(32)}, {"LastChar", Int(122)},
                 {"Widths", pWidths},
                 {"FontDescriptor", Dict({{"Type", Name("FontDescriptor")}, {"FontName", Name(szBase)},
                                          {"Flags", Int(nFlags)}, {"FontWeight", Int(nWeight)},
                                          {"ItalicAngle", Int(0)}, {"Ascent", Int(683)}, {"Descent", Int(-217)},
                                          {"CapHeight", Int(676)}, {"XHeight", Int(461)}, {"StemV", Int(139)}})}});
}

std::string const kUrw = "/usr/share/fonts/opentype/urw-base35/";
std::string const kLiberation = "/usr/share/fonts/truetype/liberation2/";
std::string const kDejaVu = "/usr/share/fonts/truetype/dejavu/";

// A fixed set of package fonts (fonts-urw-base35, fonts-liberation2, fonts-dejavu), with
// or without URW's: the answers must not depend on what else a machine has installed.
std::vector<std::string> FixedFontSet(bool bUrw)
{
    std::vector<std::string> fonts;
    if (bUrw) {
        for (char const* sz : {"NimbusMonoPS-Regular", "NimbusMonoPS-Bold", "NimbusMonoPS-Italic",
                               "NimbusMonoPS-BoldItalic", "NimbusRoman-Regular", "NimbusRoman-Bold",
                               "NimbusSans-Regular", "NimbusSans-Bold", "StandardSymbolsPS", "D050000L"})
            fonts.push_back(kUrw + sz + ".otf");
    }
    for (char const* sz : {"LiberationMono-Regular", "LiberationMono-Bold", "LiberationMono-Italic",
                           "LiberationMono-BoldItalic", "LiberationSans-Regular", "LiberationSans-Bold",
                           "LiberationSerif-Regular", "LiberationSerif-Bold", "LiberationSerif-Italic"})
        fonts.push_back(kLiberation + sz + ".ttf");
    for (char const* sz : {"DejaVuSans", "DejaVuSans-Bold", "DejaVuSansMono", "DejaVuSansMono-Bold", "DejaVuSerif",
                           "DejaVuSerif-Bold", "DejaVuSerifCondensed", "DejaVuSerifCondensed-Bold"})
        fonts.push_back(kDejaVu + sz + ".ttf");
    return fonts;
}

} // namespace

// The standard fonts take their metric-compatible clones, URW's first where installed,
// Liberation's without them; a font of another name with Times-Bold's widths takes the
// serif bold face of the closest widths (Liberation Serif Bold or Nimbus Roman Bold, not
// DejaVu Serif Condensed Bold, whose letters are 13% narrower, nor DejaVu Serif Bold).
TEST(FontSubstitution, MetricCompatibleFacesOfAFixedSet)
{
    struct SCase {
        char const* szBase;
        int nFlags;
        char const* szWithUrw;
        char const* szWithoutUrw; // null: any face of the right kind
    };
    SCase const cases[] = {
        {"Courier", 32 | 1, "NimbusMonoPS-Regular", "LiberationMono"},
        {"Courier-Bold", 32 | 1, "NimbusMonoPS-Bold", "LiberationMono-Bold"},
        {"Courier-Oblique", 32 | 1 | 64, "NimbusMonoPS-Italic", "LiberationMono-Italic"},
        {"Courier-BoldOblique", 32 | 1 | 64, "NimbusMonoPS-BoldItalic", "LiberationMono-BoldItalic"},
        {"Symbol", 4, "StandardSymbolsPS", nullptr},
        {"ZapfDingbats", 4, "D050000L", nullptr},
        {"Helvetica", 32, "LiberationSans", "LiberationSans"},
        {"Times-Bold", 32 | 2, "LiberationSerif-Bold", "LiberationSerif-Bold"},
        // The Windows family's names take Liberation's clones of it first.
        {"CourierNew", 32 | 1, "LiberationMono", "LiberationMono"},
        {"CourierNew,BoldItalic", 32 | 1 | 64, "LiberationMono-BoldItalic", "LiberationMono-BoldItalic"},
    };
    for (bool const bUrw : {true, false}) {
        SCOPED_TRACE(bUrw ? "with URW's fonts" : "without URW's fonts");
        std::string const folder = vorlex_test::NewScratchFolder("fixed");
        std::vector<std::string> const fonts = FixedFontSet(bUrw);
        if (!LinkFonts(folder, fonts))
            GTEST_SKIP() << "fonts-urw-base35, fonts-liberation2 and fonts-dejavu (scripts/install-deps.sh) are needed";
        CInstalledFontCollection collection;
        ASSERT_TRUE(collection.UseCustomDirectoriesOnly());
        ASSERT_TRUE(collection.AddCustomFontDirectory(folder.c_str()));
        EXPECT_EQ(collection.GetFontDirectories(), std::vector<std::string>{folder});
        collection.Initialize();
        EXPECT_FALSE(collection.UseCustomDirectoriesOnly());
        // The internal font slot is empty: exactly the fonts linked.
        EXPECT_EQ(collection.GetFontCount(), fonts.size());

        CNewDocument d;
        for (SCase const& c : cases) {
            SCOPED_TRACE(c.szBase);
            int nFlags = -1;
            CFont* pFont = CFont::Create(&d.document, SimpleFont(c.szBase, c.nFlags));
            CInstalledFont* p = collection.GetNearestFont(pFont, nullptr, nFlags, nullptr, 0);
            ASSERT_TRUE(p);
            char const* szWanted = bUrw ? c.szWithUrw : c.szWithoutUrw;
            if (szWanted) {
                EXPECT_EQ(NameOf(p), szWanted);
                EXPECT_EQ(nFlags, 0);
            }
        }

        // Times-Bold's widths under another name: found by likeness, within 2% of the widths.
        for (char const* szBase : {"PlainSerif-Bold", "ABCDEF+PlainSerif,Bold"}) {
            SCOPED_TRACE(szBase);
            CFont* pFont = CFont::Create(&d.document, FontWithWidthsOf(9, szBase, 32 | 2, 700));
            int nFlags = -1;
            CInstalledFont* p = collection.GetNearestFont(pFont, nullptr, nFlags, nullptr, 0);
            ASSERT_TRUE(p);
            EXPECT_EQ(nFlags & CInstalledFontCollection::kSubstituteByLikeness,
                      CInstalledFontCollection::kSubstituteByLikeness);
            std::string const name = NameOf(p);
            EXPECT_TRUE(name == "LiberationSerif-Bold" || name == "NimbusRoman-Bold") << name;
            CFontCharacteristics wanted;
            wanted.GetFromFont(pFont);
            EXPECT_TRUE(wanted.MeasuredWidths);
            EXPECT_LE(CInstalledFontCollection::GetWidthError(*p, wanted), 0.02) << name;
        }
    }
}

// The installed faces' representative widths are measured from their letters as a PDF
// font's are: Liberation Serif Bold has Times-Bold's widths, DejaVu Serif Condensed Bold
// narrower and DejaVu Serif Bold wider ones; fontTools reads the same advance widths.
TEST(FontSubstitution, MeasuredWidthsOfInstalledFaces)
{
    std::string const folder = vorlex_test::NewScratchFolder("widths");
    std::vector<std::string> const fonts = {kLiberation + "LiberationSerif-Bold.ttf",
                                            kDejaVu + "DejaVuSerifCondensed-Bold.ttf", kDejaVu + "DejaVuSerif-Bold.ttf",
                                            kUrw + "NimbusRoman-Bold.otf", kLiberation + "LiberationMono-Regular.ttf"};
    if (!LinkFonts(folder, fonts))
        GTEST_SKIP() << "fonts-urw-base35, fonts-liberation2 and fonts-dejavu (scripts/install-deps.sh) are needed";
    CInstalledFontCollection collection;
    ASSERT_EQ(collection.AddFontDirectory(folder.c_str()), static_cast<int>(fonts.size()));
    CNewDocument d;
    CFontCharacteristics timesBold;
    timesBold.GetFromFont(CFont::Create(&d.document, FontWithWidthsOf(9, "PlainSerif-Bold", 32 | 2, 700)));
    ASSERT_TRUE(timesBold.MeasuredWidths);
    // 26 letters and the space of Times-Bold, weighted.
    double widths[27] = {};
    for (int i = 0; i < 26; ++i)
        widths[i] = g_StandardFont[9].GetWidth(std::string(1, static_cast<char>('a' + i)).c_str());
    widths[26] = g_StandardFont[9].GetWidth("space");
    EXPECT_DOUBLE_EQ(timesBold.AvgWidth, CFontCharacteristics::WeightedWidth(widths));

    bool const bPeer = RunCommand(vorlex_test::Python() + " -c 'import fontTools' 2>&1").empty();
    for (int i = 0; i < static_cast<int>(collection.GetFontCount()); ++i) {
        CInstalledFont const* p = collection.GetFontAt(static_cast<size_t>(i));
        std::string const name = NameOf(p);
        SCOPED_TRACE(name);
        double const dError = CInstalledFontCollection::GetWidthError(*p, timesBold);
        if (name == "LiberationSerif-Bold" || name == "NimbusRoman-Bold") {
            EXPECT_LE(dError, 0.005);
        } else if (name.rfind("DejaVuSerif", 0) == 0) {
            EXPECT_GT(dError, 0.05);
        } else if (name == "LiberationMono") {
            EXPECT_NEAR(p->Characteristics().AvgWidth, 600, 0.5);
        }
        if (bPeer) {
            // The same weighted mean from fontTools' cmap and hmtx.
            std::string const script =
                "import sys\nfrom fontTools.ttLib import TTFont\nf=TTFont(sys.argv[1])\nm=f.getBestCmap()\n"
                "h=f['hmtx'].metrics\nu=f['head'].unitsPerEm\n"
                "w=[64,14,27,35,100,20,14,42,63,3,6,35,20,56,56,17,4,49,56,71,31,10,18,3,18,2,166]\n"
                "cs=[ord('a')+i for i in range(26)]+[32]\ns=t=0\n"
                "for c,k in zip(cs,w):\n g=m.get(c)\n if g and h[g][0]:\n  s+=h[g][0]*1000.0/u*k; t+=k\n"
                "print('%.3f'%(s/t))\n";
            std::string const scriptPath = folder + "/width.py";
            vorlex_test::WriteFile(scriptPath, script);
            std::string const out =
                RunCommand(vorlex_test::Python() + " " + ShellQuote(scriptPath) + " " + ShellQuote(p->Path) + " 2>&1");
            EXPECT_NEAR(std::atof(out.c_str()), p->Characteristics().AvgWidth, 0.5) << out;
        }
    }
}
