// The font dictionary, encoding, CIDSystemInfo and font descriptor rules of the
// converter.
//
// The entry rules are checked as tables on dictionaries made here, copied under their
// kind for each target. A document made by pdfdoccopier_fonts_fixtures.py (pikepdf,
// fontTools) with four fonts in use is converted: pikepdf reads the repaired entries
// back, pdffonts lists the same fonts as embedded as before, pdftotext reads the same
// text, and our validator finds none of the font findings these rules remove.
#include <rudadu/pdfacopy/pdfdoccopier.h>
#include <rudadu/pdfaconv/pdffileconverter.h>

#include "pdfaconv/pdfa_converter_testutil.h"
#include "pdfaconv/pdfa_peer_testutil.h"
#include "pdfaconv/content/pdfconvcontent_testutil.h"
#include "pdfa/pdfvalidator_walk_testutil.h"
#include "vorlex_test_records.h"
#include "vorlex_test_tools.h"

#include <rudadu/document/pdfdoc.h>
#include <rudadu/font/pdffont.h>

#include <duzuru/system/ruverrorhandlers.h>
#include <duzuru/system/ruvfilestream.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

using namespace PDF;
using vorlex_test::RunCommand;
using vorlex_test::ShellQuote;

namespace {

class CRuleConverter : public CConverter {
public:
    explicit CRuleConverter(RUV::CAPIErrorHandler* pHandler) : CConverter(pHandler) {}
    void GetXmpMmHistoryDetails(RUV::CBasicString<unsigned short>&) override {}
    using CConverter::OnConversionEvent;
    void OnConversionEvent(CConversionEvents::CEvent const&) override {}
    CObjectPtr CopyAs(TKind kind, CObjectPtr const& pObject, TPDFCompliance compliance)
    {
        m_compliance = compliance;
        RUV::CValueGuard<TKind> const node(m_pCurrentNode, kind);
        return OnTraverse(pObject);
    }
};

using pdfdoctest::Array;
using pdfdoctest::Dict;
using pdfdoctest::Int;
using pdfdoctest::Name;
using pdfdoctest::Str;

// "none", numbers, "/Name", "(string)" with \xNN for unprintable bytes, "[a,b]",
// "{/K=v,...}" in key order.
std::string Show(CObjectPtr const& p)
{
    if (!RUV::IsObjectAddress(p.get()))
        return "none";
    std::ostringstream s;
    if (p->IsInteger() || p->IsReal())
        s << p->GetRealValue();
    else if (p->IsName())
        s << "/" << p->GetName();
    else if (p->IsString()) {
        CString const& bytes = p->GetStringValue();
        s << "(";
        for (int i = 0; i < bytes.GetLength(); ++i) {
            unsigned char const c = bytes.GetData()[i];
            if (c >= 0x20 && c < 0x7F)
                s << static_cast<char>(c);
            else {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\x%02x", c);
                s << buf;
            }
        }
        s << ")";
    } else if (p->IsArray()) {
        s << "[";
        for (int i = 0; i < p->GetSize(); ++i)
            s << (i ? "," : "") << Show(p->GetAt(i));
        s << "]";
    } else if (p->IsDictionary()) {
        std::map<std::string, std::string> entries;
        for (int i = p->GetBegin(); i != p->GetEnd(); i = p->GetNext(i))
            entries[p->GetKey(i)] = Show(p->GetValue(i));
        s << "{";
        bool bFirst = true;
        for (auto const& [key, value] : entries) {
            s << (bFirst ? "" : ",") << "/" << key << "=" << value;
            bFirst = false;
        }
        s << "}";
    } else
        s << "type:" << p->GetType();
    return s.str();
}

} // namespace

TEST(PdfaFontRules, FontEntriesBySubtype)
{
    struct SCase {
        char const* szSubtype;
        char const* szKey;
        CObjectPtr pValue;
        char const* szExpected; // the copied entry, "none" when dropped
    };
    std::vector<SCase> const cases = {
        {"Type1", "Name", Str("F1"), "none"},
        {"Type3", "Name", Str("F1"), "none"},
        // Name is a name in every font: a string goes from TrueType and Type 0 fonts too.
        {"TrueType", "Name", Str("F1"), "none"},
        {"Type0", "Name", Str("F1"), "none"},
        {"TrueType", "Name", Name("F1"), "/F1"},
        {"Type1", "Name", Name("F1"), "/F1"},
        {"Type1", "ToUnicode", Name("Identity-H"), "none"},
        {"Type1", "ToUnicode", Name("Foo"), "none"},
        {"Type1", "ToUnicode", Dict({}), "none"},
        // Without a font object a TrueType font cannot be told symbolic: Encoding stays.
        {"TrueType", "Encoding", Name("WinAnsiEncoding"), "/WinAnsiEncoding"},
        {"Type1", "Encoding", Name("WinAnsiEncoding"), "/WinAnsiEncoding"},
    };
    RUV::CAPIErrorHandler handler;
    CRuleConverter converter(&handler);
    for (SCase const& c : cases) {
        SCOPED_TRACE(std::string(c.szSubtype) + " " + c.szKey);
        CObjectPtr const pFont = Dict({{"Type", Name("Font")}, {"Subtype", Name(c.szSubtype)}, {c.szKey, c.pValue}});
        CObjectPtr const pCopy = converter.CopyAs(g_aFont, pFont, ePDFA2b);
        ASSERT_TRUE(RUV::IsObjectAddress(pCopy.get()));
        EXPECT_EQ(Show(pCopy->GetEntry(c.szKey)), c.szExpected);
        EXPECT_EQ(Show(pCopy->GetEntry("Subtype")), std::string("/") + c.szSubtype);
    }
}

TEST(PdfaFontRules, Type3FontLosesGlyphProceduresAndResources)
{
    RUV::CAPIErrorHandler handler;
    CRuleConverter converter(&handler);
    CObjectPtr const pFont = Dict({{"Type", Name("Font")},
                                   {"Subtype", Name("Type3")},
                                   {"CharProcs", Dict({})},
                                   {"Resources", Dict({})},
                                   {"FontMatrix", Array({Int(1), Int(0), Int(0), Int(1), Int(0), Int(0)})}});
    CObjectPtr const pCopy = converter.CopyAs(g_aType3Font, pFont, ePDFA1b);
    EXPECT_EQ(Show(pCopy), "{/FontMatrix=[1,0,0,1,0,0],/Subtype=/Type3,/Type=/Font}");
}

TEST(PdfaFontRules, EncodingsRetypedBySubtype)
{
    // A differences encoding under each subtype: simple fonts get the simple-encoding
    // rules, CID fonts and Type 0 fonts keep the dictionary as it is.
    struct SCase {
        char const* szSubtype;
        char const* szExpected;
    };
    std::vector<SCase> const cases = {
        {"Type1", "{/Differences=[65,/B],/Type=/Encoding}"},
        {"MMType1", "{/Differences=[65,/B],/Type=/Encoding}"},
        {"TrueType", "{/Differences=[65,/B],/Type=/Encoding}"},
        {"Type3", "{/Differences=[65,/B],/Type=/Encoding}"},
        {"CIDFontType0", "{/BaseEncoding=/StandardEncoding,/Differences=[65,/B],/Type=/Foo}"},
        {"CIDFontType2", "{/BaseEncoding=/StandardEncoding,/Differences=[65,/B],/Type=/Foo}"},
        {"Type0", "{/BaseEncoding=/StandardEncoding,/Differences=[65,/B],/Type=/Foo}"},
    };
    RUV::CAPIErrorHandler handler;
    CRuleConverter converter(&handler);
    for (SCase const& c : cases) {
        SCOPED_TRACE(c.szSubtype);
        CObjectPtr const pEncoding = Dict({{"Type", Name("Foo")},
                                           {"BaseEncoding", Name("StandardEncoding")},
                                           {"Differences", Array({Int(65), Name("B")})}});
        CObjectPtr const pFont = Dict({{"Subtype", Name(c.szSubtype)}, {"Encoding", pEncoding}});
        CObjectPtr const pCopy = converter.CopyAs(g_aFont, pFont, ePDFA2b);
        EXPECT_EQ(Show(pCopy->GetEntry("Encoding")), c.szExpected);
    }
    // Other base encodings stay.
    CObjectPtr const pFont = Dict(
        {{"Subtype", Name("Type1")}, {"Encoding", Dict({{"BaseEncoding", Name("WinAnsiEncoding")}})}});
    EXPECT_EQ(Show(converter.CopyAs(g_aFont, pFont, ePDFA1b)->GetEntry("Encoding")),
              "{/BaseEncoding=/WinAnsiEncoding}");
}

TEST(PdfaFontRules, CIDSystemInfoStringsPrintable)
{
    struct SCase {
        CObjectPtr pRegistry;
        char const* szExpected;
    };
    std::vector<SCase> const cases = {
        {Str("Adobe"), "(Adobe)"},
        {Str(std::string("A\nB", 3)), "(A?B)"},
        {Str(std::string("Ad\0obe", 6)), "(Ad)"},
        {Str("\xA0x\x7F"), "(?x?)"},
        {Int(7), "()"},
        // UTF-16BE text: PDFDocEncoding of the characters.
        {Str(std::string("\xFE\xFF\x00" "A\x00" "b", 6)), "(Ab)"},
    };
    RUV::CAPIErrorHandler handler;
    CRuleConverter converter(&handler);
    for (SCase const& c : cases) {
        SCOPED_TRACE(c.szExpected);
        CObjectPtr const pInfo = Dict({{"Registry", c.pRegistry}, {"Ordering", c.pRegistry}, {"Supplement", Int(3)}});
        CObjectPtr const pFont = Dict({{"Subtype", Name("CIDFontType0")}, {"CIDSystemInfo", pInfo}});
        CObjectPtr const pCopy = converter.CopyAs(g_aFont, pFont, ePDFA2b)->GetEntry("CIDSystemInfo");
        EXPECT_EQ(Show(pCopy->GetEntry("Registry")), c.szExpected);
        EXPECT_EQ(Show(pCopy->GetEntry("Ordering")), c.szExpected);
        EXPECT_EQ(Show(pCopy->GetEntry("Supplement")), "3");
    }
}

TEST(PdfaFontRules, DescriptorFiltersAndDefaults)
{
    struct SCase {
        char const* szName;
        std::vector<std::pair<char const*, CObjectPtr>> entries;
        TPDFCompliance target;
        char const* szExpected;
    };
    auto complete = [](std::vector<std::pair<char const*, CObjectPtr>> extra) {
        std::vector<std::pair<char const*, CObjectPtr>> entries = {
            {"Type", Name("FontDescriptor")}, {"FontName", Name("Foo")},
            {"Flags", Int(32)},               {"FontBBox", Array({Int(0), Int(-200), Int(1000), Int(900)})},
            {"ItalicAngle", Int(-12)},        {"Ascent", Int(800)},
            {"Descent", Int(-200)},           {"CapHeight", Int(700)},
            {"StemV", Int(80)}};
        for (auto& e : extra) {
            bool bReplaced = false;
            for (auto& f : entries)
                if (std::string(f.first) == e.first) {
                    f.second = e.second;
                    bReplaced = true;
                }
            if (!bReplaced)
                entries.push_back(e);
        }
        return entries;
    };
    std::string const full = "/Ascent=800,/CapHeight=700,/Descent=-200,/Flags=32,/FontBBox=[0,-200,1000,900],"
                             "/FontName=/Foo,/ItalicAngle=-12,/StemV=80,/Type=/FontDescriptor";
    std::vector<SCase> const cases = {
        {"complete", complete({}), ePDFA2b, ""},
        {"CharSet PDF/A-1", complete({{"CharSet", Str("/a/b")}}), ePDFA1b, ",/CharSet=(/a/b)"},
        {"CharSet PDF/A-2", complete({{"CharSet", Str("/a/b")}, {"CIDSet", Dict({})}}), ePDFA2b, ""},
        {"CharSet PDF/A-3", complete({{"CharSet", Str("/a/b")}}), ePDFA3b, ""},
        {"FontFamily string", complete({{"FontFamily", Str("Foo")}}), ePDFA2b, ",/FontFamily=(Foo)"},
        {"FontFamily name", complete({{"FontFamily", Name("Foo")}}), ePDFA2b, ""},
    };
    RUV::CAPIErrorHandler handler;
    CRuleConverter converter(&handler);
    for (SCase const& c : cases) {
        SCOPED_TRACE(c.szName);
        std::string shown = Show(converter.CopyAs(g_aFontDescriptor, Dict(c.entries), c.target));
        // The extra key sorts in among the others: compare as sets of entries.
        std::string expected = "{" + full + c.szExpected + "}";
        auto entriesOf = [](std::string s) {
            std::vector<std::string> parts;
            std::string part;
            int depth = 0;
            for (char ch : s.substr(1, s.size() - 2)) {
                if (ch == '[' || ch == '{')
                    ++depth;
                if (ch == ']' || ch == '}')
                    --depth;
                if (ch == ',' && depth == 0) {
                    parts.push_back(part);
                    part.clear();
                } else
                    part += ch;
            }
            parts.push_back(part);
            std::sort(parts.begin(), parts.end());
            return parts;
        };
        EXPECT_EQ(entriesOf(shown), entriesOf(expected)) << shown;
    }

    // Without a program: the defaults, bad angles and stems replaced, the flags made
    // symbolic when both or neither bit was set, the Type written.
    struct SRepair {
        std::vector<std::pair<char const*, CObjectPtr>> entries;
        char const* szExpected;
    };
    std::vector<SRepair> const repairs = {
        {{{"Flags", Int(36)}},
         "{/Ascent=905,/CapHeight=0,/Descent=-211,/Flags=4,/ItalicAngle=0,/StemV=0,/Type=/FontDescriptor}"},
        {{{"Type", Name("Foo")}, {"Flags", Int(0x40002)}, {"ItalicAngle", Int(-120)}, {"StemV", Int(1200)}},
         "{/Ascent=905,/CapHeight=0,/Descent=-211,/Flags=262150,/ItalicAngle=0,/StemV=0,/Type=/FontDescriptor}"},
        {{{"Flags", Int(32)}, {"ItalicAngle", Int(400)}, {"StemV", Int(-1)}, {"Ascent", Int(700)}},
         "{/Ascent=700,/CapHeight=0,/Descent=-211,/Flags=32,/ItalicAngle=0,/StemV=0,/Type=/FontDescriptor}"},
        {{{"Flags", Int(4)}, {"ItalicAngle", Int(90)}, {"StemV", Int(1000)}},
         "{/Ascent=905,/CapHeight=0,/Descent=-211,/Flags=4,/ItalicAngle=90,/StemV=1000,/Type=/FontDescriptor}"},
        {{}, "{/Ascent=905,/CapHeight=0,/Descent=-211,/Flags=4,/ItalicAngle=0,/StemV=0,/Type=/FontDescriptor}"},
    };
    for (SRepair const& r : repairs) {
        SCOPED_TRACE(r.szExpected);
        EXPECT_EQ(Show(converter.CopyAs(g_aFontDescriptor, Dict(r.entries), ePDFA2b)), r.szExpected);
    }
}

// ---------------------------------------------------------------------------
// A converted document against the peers

namespace {

bool HavePeers()
{
    return RunCommand("/usr/bin/python3 -c 'import pikepdf, fontTools; print(1)' 2>/dev/null") == "1\n" &&
           vorlex_test::HaveTool("pdffonts") && vorlex_test::HaveTool("pdftotext");
}

std::string const& Fixtures()
{
    static std::string const dir = pdfapeer::RunFixtureScript("pdfdoccopier_fonts_fixtures.py", "pdfa-font-rules");
    return dir;
}

std::map<std::string, std::string> PeerFacts(std::string const& path)
{
    return pdfapeer::PeerFacts("pdfdoccopier_fonts_fixtures.py", "--facts", path);
}

// The pdffonts table without its object numbers.
std::string FontTable(std::string const& path)
{
    std::string const out = RunCommand("pdffonts " + ShellQuote(path) + " 2>&1");
    std::istringstream lines(out);
    std::string line, table;
    while (std::getline(lines, line))
        table += line.substr(0, std::min<std::size_t>(line.size(), 80)) + "\n";
    return table;
}

} // namespace

TEST(PdfaFontRules, ConvertedDocumentAgainstPeers)
{
    if (!HavePeers())
        GTEST_SKIP() << "needs /usr/bin/python3 with pikepdf and fontTools, pdffonts and pdftotext";
    std::string const inputPath = Fixtures() + "/fonts.pdf";
    std::string const input = vorlex_test::ReadFile(inputPath);
    ASSERT_FALSE(input.empty());
    std::string const inputText = RunCommand("pdftotext " + ShellQuote(inputPath) + " - 2>&1");
    for (TPDFCompliance target : {ePDFA1b, ePDFA2b}) {
        bool const b1 = target == ePDFA1b;
        SCOPED_TRACE(b1 ? "PDF/A-1b" : "PDF/A-2b");
        pdfconvtest::CCodeHandler handler;
        pdfconvtest::CContentConverter converter(&handler);
        std::string const output = converter.Convert(input, target);
        ASSERT_FALSE(output.empty());
        // The font whose ToUnicode named an Identity CMap carries the mark.
        int nMarked = 0;
        for (CFont* pFont : CFont::GetDocumentFonts(converter.GetInputDocument()))
            if (pFont && (pFont->GetStateFlags() & 0x400) != 0)
                ++nMarked;
        EXPECT_EQ(nMarked, 1);
        converter.Close();

        std::string const path = vorlex_test::ScratchPath(b1 ? "fonts-1b.pdf" : "fonts-2b.pdf");
        vorlex_test::WriteFile(path, output);
        std::map<std::string, std::string> f = PeerFacts(path);
        for (auto const& [key, value] : f)
            EXPECT_NE(key[0], '!') << key;
        // F1: symbolic TrueType, no encoding; no string Name on any font.
        EXPECT_EQ(f["F1/Encoding"], "none");
        EXPECT_EQ(f["F1/Name"], "none");
        EXPECT_EQ(f["F1/ToUnicode"], "none");
        EXPECT_EQ(f["F4/Encoding"], "/WinAnsiEncoding");
        EXPECT_EQ(f["F4/Name"], "none");
        // F2: the embedded TrueType CID font reads glyphs through the identity map.
        EXPECT_EQ(f["F2.CIDToGIDMap"], "/Identity");
        EXPECT_EQ(f["F2/ToUnicode"], "stream");
        EXPECT_EQ(f["F2.CIDSystemInfo"], "{/Ordering=(Iden),/Registry=(A?B),/Supplement=0}");
        EXPECT_EQ(f["F2.FD/FontName"], "/DejaVuSans");
        EXPECT_EQ(f["F2.FD/FontFamily"], "none");
        // Both flag bits: the program's (DejaVu Sans is not symbolic).
        EXPECT_EQ(f["F2.FD/Flags"], "32");
        EXPECT_EQ(f["F2.FD/ItalicAngle"], "0");
        EXPECT_NE(f["F2.FD/StemV"], "1200");
        EXPECT_NE(f["F2.FD/StemV"], "none");
        // Metrics from the program, not the defaults.
        EXPECT_NE(f["F2.FD/Ascent"], "none");
        EXPECT_NE(f["F2.FD/Ascent"], "905");
        EXPECT_NE(f["F2.FD/Descent"], "-211");
        // F3: Type 1, a string Name goes, StandardEncoding as base goes, Type repaired.
        EXPECT_EQ(f["F3/Name"], "none");
        EXPECT_EQ(f["F3/Encoding"], "{/Differences=[65,/B],/Type=/Encoding}");

        // pdffonts: the same fonts, as embedded as before; pdftotext: the same text.
        EXPECT_EQ(FontTable(path), FontTable(inputPath));
        EXPECT_EQ(RunCommand("pdftotext " + ShellQuote(path) + " - 2>&1"), inputText);

        // Our validator: no descriptor-metric, flag, CIDToGIDMap or symbolic-encoding
        // finding is left.
        pdfaconv::CWholeSetup validation(output);
        validation.Run(target);
        // A required key missing (FontName, metrics), a value of the wrong type (a
        // string Name), a wrong or prohibited value (flags, encodings of symbolic
        // TrueType fonts), the widths.
        std::vector<std::string> const findings = validation.m_validator.Findings(
            {0x80410604u, 0x8041060Du, 0x80410603u, 0x80410607u, 0x80410609u, 0x00418607u, 0x00418609u,
             0x03418531u});
        EXPECT_EQ(findings, std::vector<std::string>{}) << validation.m_validator.Dump();
        // Nor anything else but what this page copy leaves to the steps of a real run it
        // skips: the document metadata, and the font preparation (Helvetica embedded,
        // DejaVu Sans's cmap subtables made fit).
        std::vector<std::string> keptOut = pdfaconv::c_noFontPreparation;
        keptOut.push_back(pdfaconv::c_noDocumentMetadata);
        EXPECT_EQ(validation.m_validator.FindingsBut(keptOut), std::vector<std::string>{})
            << validation.m_validator.Dump();
    }
}

// ---------------------------------------------------------------------------
// Whole runs (open, validation, conversion) of fonts the validation flags

namespace {

struct SRun {
    int nResult = -1;
    std::string lastError;
    std::string output;
};

// One run of the file converter on the fixture, as the file converter's callers make it.
SRun ConvertFile(std::string const& name, TPDFCompliance target)
{
    SRun run;
    RUV::CAPIErrorHandler handler;
    CFileConverter converter(&handler);
    converter.SetCompliance(target);
    converter.m_bPostAnalysis = false;
    std::string const input = Fixtures() + "/" + name;
    run.output = vorlex_test::ScratchPath(name + "-out.pdf");
    {
        RUV::CObjectPtr<RUV::CFileStream> const pIn(new RUV::CFileStream(input.c_str(), RUV::CFileStream::eRead));
        CByteStreamPtr pOut(new RUV::CFileStream(run.output.c_str(), RUV::CFileStream::eWrite));
        run.nResult = converter.Convert(pIn.get(), CTextString(), pOut);
    }
    if (unsigned short const* sz = handler.GetLastErrorMessage())
        run.lastError = vorlex_test::Utf8(sz);
    return run;
}

// The x positions mutool gives the glyphs of the text shown at the baseline y.
std::vector<std::string> GlyphXs(std::string const& path, std::string const& y)
{
    std::istringstream lines(RunCommand("mutool trace " + ShellQuote(path) + " 2>/dev/null"));
    std::vector<std::string> xs;
    std::string line;
    while (std::getline(lines, line)) {
        if (line.find("<g ") == std::string::npos || line.find("y=\"" + y + "\"") == std::string::npos)
            continue;
        std::size_t const at = line.find(" x=\"");
        std::size_t const glyph = line.find(" glyph=\"");
        if (at == std::string::npos || glyph == std::string::npos)
            continue;
        std::string const g = line.substr(glyph + 8, line.find('"', glyph + 8) - glyph - 8);
        xs.push_back(g + "@" + line.substr(at + 4, line.find('"', at + 4) - at - 4));
    }
    return xs;
}

} // namespace

// In a whole run the preparation settles the flags of F1 (a TrueType font flagged
// symbolic over DejaVu Sans, with WinAnsiEncoding) from its program: nonsymbolic. The
// encoding follows those flags, so the font keeps the WinAnsiEncoding a nonsymbolic
// TrueType font needs (PDF/A-1 allows no other), and the output conforms.
TEST(PdfaFontRules, TrueTypeEncodingFollowsThePreparedFlags)
{
    if (!HavePeers())
        GTEST_SKIP() << "needs /usr/bin/python3 with pikepdf and fontTools, pdffonts and pdftotext";
    std::string const inputText = RunCommand("pdftotext " + ShellQuote(Fixtures() + "/fonts.pdf") + " - 2>&1");
    for (TPDFCompliance target : {ePDFA1b, ePDFA2b}) {
        SCOPED_TRACE(static_cast<int>(target));
        SRun const run = ConvertFile("fonts.pdf", target);
        ASSERT_EQ(run.nResult, CFileConverter::eConverted) << run.lastError;
        std::map<std::string, std::string> f = PeerFacts(run.output);
        EXPECT_EQ(f["F1.FD/Flags"], "32");
        EXPECT_EQ(f["F1/Encoding"], "/WinAnsiEncoding");
        pdfaconv::CWholeSetup check(vorlex_test::ReadFile(run.output));
        check.Run(target);
        EXPECT_EQ(check.m_validator.FindingsBut({}), std::vector<std::string>{}) << check.m_validator.Dump();
        EXPECT_EQ(RunCommand("pdftotext " + ShellQuote(run.output) + " - 2>&1"), inputText);
    }
}

TEST(PdfaFontRules, InvisibleTextLosesCodesWithoutGlyphNamesFromPdfA2On)
{
    if (!HavePeers() || !vorlex_test::HaveTool("mutool"))
        GTEST_SKIP() << "needs /usr/bin/python3 with pikepdf and fontTools, pdffonts, pdftotext and mutool";
    std::string const input = Fixtures() + "/invisible.pdf";
    // "Hid<01>den" in rendering mode 3: code 1 has no glyph name in WinAnsiEncoding.
    std::vector<std::string> inputGlyphs = GlyphXs(input, "100");
    ASSERT_EQ(inputGlyphs.size(), 7u);
    EXPECT_EQ(inputGlyphs[3].substr(0, 8), ".notdef@");
    for (TPDFCompliance target : {ePDFA1b, ePDFA2b, ePDFA2u, ePDFA3b}) {
        bool const b1 = target == ePDFA1b;
        SCOPED_TRACE(static_cast<int>(target));
        SRun const run = ConvertFile("invisible.pdf", target);
        ASSERT_TRUE(run.nResult == CFileConverter::eConverted || run.nResult == CFileConverter::eConversionErrors)
            << run.nResult << " " << run.lastError;
        pdfaconv::CWholeSetup check(vorlex_test::ReadFile(run.output));
        check.Run(target);
        EXPECT_TRUE(check.m_validator.IsConforming()) << check.m_validator.Dump();
        EXPECT_EQ(check.m_validator.Findings({0x83410532u, 0x83410531u}), std::vector<std::string>{});
        // PDF/A-1 allows unnamed codes in invisible text and keeps them; from PDF/A-2 on
        // the code goes and every other glyph keeps its place.
        std::vector<std::string> expected = inputGlyphs;
        if (!b1)
            expected.erase(expected.begin() + 3);
        EXPECT_EQ(GlyphXs(run.output, "100"), expected);
        // The same text; poppler gives the unnamed code no width where mutool (and the
        // font layer) give it the 278 units the removal keeps, so it may read the kept
        // gap as a space.
        auto text = [](std::string const& path) {
            std::string s = RunCommand("pdftotext " + ShellQuote(path) + " - 2>&1");
            s.erase(std::remove(s.begin(), s.end(), ' '), s.end());
            return s;
        };
        EXPECT_EQ(text(run.output), text(input));
    }
}

TEST(PdfaFontRules, NonEmbeddedCIDFontIsSubstitutedOnlyThroughItsUnicodes)
{
    if (!HavePeers())
        GTEST_SKIP() << "needs /usr/bin/python3 with pikepdf and fontTools, pdffonts and pdftotext";
    for (TPDFCompliance target : {ePDFA1b, ePDFA2b, ePDFA2u}) {
        SCOPED_TRACE(static_cast<int>(target));
        // With a ToUnicode map the installed substitute is embedded and shows A and B.
        // The font gives no widths (each CID advances 1 em): whether pdftotext reads the
        // gap after a narrower glyph as a space depends on the face the installed fonts
        // offer, so spaces do not count.
        SRun const run = ConvertFile("cid_unicode.pdf", target);
        ASSERT_EQ(run.nResult, CFileConverter::eConverted) << run.lastError;
        std::string text = RunCommand("pdftotext " + ShellQuote(run.output) + " - 2>&1");
        text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
        EXPECT_EQ(text, "AB\n\n\f");
        std::string const fonts = RunCommand("pdffonts " + ShellQuote(run.output) + " 2>&1");
        EXPECT_NE(fonts.find("CID TrueType      Identity-H       yes"), std::string::npos) << fonts;
        pdfaconv::CWholeSetup check(vorlex_test::ReadFile(run.output));
        check.Run(target);
        EXPECT_TRUE(check.m_validator.IsConforming()) << check.m_validator.Dump();

        // Without one the CIDs say nothing about the glyphs a substitute would need (an
        // Identity ordering names no character): the run ends with the missing-font
        // error rather than drawing other glyphs.
        vorlex_test::CLogCapture log({"rudadu"}, RUV::Logging::error);
        SRun const refused = ConvertFile("cid_nounicode.pdf", target);
        EXPECT_EQ(refused.nResult, CFileConverter::eAbort);
        EXPECT_EQ(refused.lastError, "Font 'CIDFont' required but missing in font directories.");
        EXPECT_EQ(log.Count("No installed font found for font CIDFont."), 1);
    }
}
