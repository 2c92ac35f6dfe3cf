// The content and colour checks of the PDF/A validator on documents made per rule by
// pdfcontentvalidator_fixtures.py (pikepdf, checked by qpdf): the codes each must yield,
// the properties and object flags of the findings, the operators the content walker
// visits against pikepdf's content parser, and ghostscript's PDF/A output, which these
// checks must accept.
#include <rudadu/pdfa/pdfcontentvalidator.h>

#include <rudadu/colour/pdfcolor.h>
#include <rudadu/content/pdfresources.h>
#include <rudadu/document/pdfdoc.h>
#include <rudadu/font/pdffont.h>
#include <rudadu/pdfa/pdfvalidator.h>
#include <rudadu/pdfa/pdfvalprofile.h>
#include <rudadu/syntax/pdferror.h>
#include <rudadu/syntax/pdffile.h>
#include <rudadu/syntax/pdfscanner.h>

#include "document/pdfdoc_testutil.h"

#include <vorlex_test_records.h>
#include <vorlex_test_tools.h>

#include <duzuru/core/ruvstream.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

using namespace PDF;
using vorlex_test::CRecordingHandler;
using vorlex_test::RunCommand;
using vorlex_test::ShellQuote;

namespace {

// Every code of the content and colour checks: none may appear where a case does not
// name it.
std::vector<TPDFErrorCode> const c_codes = {
    0x00418607u, 0x00418608u, 0x00418611u, 0x00418622u, 0x03428607u, 0x8041031Du, 0x8041050Au, 0x8041050Fu,
    0x80410603u, 0x80410604u, 0x80410607u, 0x80410609u, 0x80410701u, 0x8041080Eu, 0x83410531u, 0x83410532u,
    0x83420502u, 0x83410617u, 0x0041862Eu, 0x03418614u, 0x8041031Au, 0x80300040u, 0x0041860Eu, 0x00418612u,
    0x8041031Cu, 0x8041031Bu, 0x83410517u, 0x03418518u, 0x83410528u, 0x00418620u, 0x83410519u};

std::string Hex(TPDFErrorCode code)
{
    char sz[16];
    std::snprintf(sz, sizeof sz, "0x%08X", code);
    return sz;
}

CByteStreamPtr MemoryOf(std::string const& bytes)
{
    return CByteStreamPtr(new RUV::CMemoryStream(reinterpret_cast<unsigned char const*>(bytes.data()),
                                                 static_cast<unsigned long>(bytes.size())));
}

// The content walker that writes down the operators of the content it parses itself.
class CRecordingContentValidator : public CContentValidator {
public:
    CRecordingContentValidator(CValidator* pValidator, TByteStream* pStream, CRect const& rcBox, int nRotation,
                               std::vector<std::string>* pOperators)
        : CContentValidator(pValidator, pStream, rcBox, nRotation), m_pOperators(pOperators)
    {
    }
    int OnOperator(CScanner::TToken token) override
    {
        if (m_pOperators) {
            char const* const sz = CScanner::GetOperatorName(token);
            m_pOperators->push_back(sz ? sz : "?");
        }
        return CContentValidator::OnOperator(token);
    }

private:
    std::vector<std::string>* m_pOperators;
};

class CTestValidator : public CValidator {
public:
    using CValidator::CValidator;
    using CValidator::m_inconsistentColorants;
    using CValidator::m_nPartUpgradeHint;
    using CValidator::m_pProfile;

    // The operators of the first content stream parsed (the page's).
    std::vector<std::string> m_operators;
    int m_nParsers = 0;

    CContentParser* OnCreateContentTraverser(TByteStream* pStream, CRect const& rcBox, int nRotation) override
    {
        return new CRecordingContentValidator(this, pStream, rcBox, nRotation, m_nParsers++ == 0 ? &m_operators : nullptr);
    }

    std::vector<CErrorRecorder::CError const*> Records() const
    {
        std::vector<CErrorRecorder::CError const*> out;
        for (int i = 0; i < GetObserver().GetCount(); ++i)
            out.push_back(GetObserver().GetError(i));
        return out;
    }
    // Findings of the code, each recorded finding with its count.
    int Count(TPDFErrorCode code) const
    {
        int n = 0;
        for (auto const* p : Records())
            if (p->m_code == code)
                n += p->m_nCount > 0 ? p->m_nCount : 1;
        return n;
    }
    CErrorRecorder::CError const* Record(TPDFErrorCode code) const
    {
        for (auto const* p : Records())
            if (p->m_code == code)
                return p;
        return nullptr;
    }
    std::string Dump() const
    {
        std::string out;
        for (auto const* p : Records()) {
            char line[64];
            std::snprintf(line, sizeof line, "0x%08X x%d cat 0x%X obj %d ", p->m_code, p->m_nCount, p->m_nCategory,
                          p->m_nObjNo);
            out += line + vorlex_test::A(p->m_szMessage) + "\n";
        }
        return out;
    }
};

struct CSetup {
    explicit CSetup(std::string const& bytes) : m_bytes(bytes), m_pStream(MemoryOf(m_bytes)), m_document(&m_handler) {}
    bool Run(TPDFCompliance compliance, std::function<void(CTestValidator&)> const& prepare = {})
    {
        if (prepare)
            prepare(m_validator);
        m_bOpened = m_validator.Open(m_pStream.get(), CTextString(""), compliance);
        return m_validator.Validate();
    }

    std::string m_bytes;
    CByteStreamPtr m_pStream;
    CRecordingHandler m_handler;
    CDocument m_document;
    CTestValidator m_validator{&m_document};
    bool m_bOpened = false;
};

bool HavePikepdf()
{
    return RunCommand("/usr/bin/python3 -c 'import pikepdf; print(1)' 2>/dev/null") == "1\n";
}

bool HaveProfiles()
{
    return !vorlex_test::ReadFile("/usr/share/color/icc/sRGB.icc").empty() &&
           !vorlex_test::ReadFile("/usr/share/color/icc/ghostscript/default_cmyk.icc").empty() &&
           !vorlex_test::ReadFile("/usr/share/color/icc/ITULab.icc").empty();
}

std::string const& Fixtures()
{
    static std::string const dir = [] {
        std::string const folder = vorlex_test::NewScratchFolder("pdfa-content-fixtures");
        RunCommand("/usr/bin/python3 " + ShellQuote(vorlex_test::SourceDir() + "/pdfcontentvalidator_fixtures.py") +
                   " " + ShellQuote(folder));
        return folder;
    }();
    return dir;
}

#define SKIP_WITHOUT_FIXTURES()                                                                                 \
    if (!HavePikepdf() || !HaveProfiles() || !vorlex_test::HaveTool("qpdf"))                                    \
    GTEST_SKIP() << "needs /usr/bin/python3 with pikepdf (python3-pikepdf), qpdf and the ICC profiles of "   \
                    "icc-profiles-free and ghostscript in /usr/share/color/icc"

std::string Bytes(char const* szFile)
{
    return vorlex_test::ReadFile(Fixtures() + "/" + szFile);
}

} // namespace

// ---------------------------------------------------------------------------------------
// The codes per fixture

TEST(PdfContentValidator, RulesOnFixtures)
{
    SKIP_WITHOUT_FIXTURES();
    struct SCase {
        char const* szFile;
        TPDFCompliance compliance;
        std::map<TPDFErrorCode, int> expected;
        bool bStrict = false;
    } const cases[] = {
        // Device spaces against the output intent: each kind once; gray always passes.
        {"rgb_on_cmyk.pdf", ePDFA1b, {{0x03418614u, 1}}},
        {"rgb_on_cmyk.pdf", ePDF17, {}},
        {"rgb_default.pdf", ePDFA1b, {}},
        {"rgb_default_inherited.pdf", ePDFA1b, {}},
        {"no_intent.pdf", ePDFA2b, {{0x03418614u, 3}}},
        {"cie_spaces.pdf", ePDFA2b, {}},
        {"pattern_rgb.pdf", ePDFA1b, {{0x03418614u, 1}}},
        // q nesting: the 29th level once, deeper levels the same crossing.
        {"q28.pdf", ePDFA2b, {}},
        {"q29.pdf", ePDFA2b, {{0x8041031Du, 1}}},
        {"q30.pdf", ePDFA2b, {{0x8041031Du, 1}}},
        // Strict mode: an open q at the end, not an open BT.
        {"open_q.pdf", ePDFA2b, {}},
        {"open_q.pdf", ePDFA2b, {{0x83420502u, 1}}, true},
        {"open_bt.pdf", ePDFA2b, {}, true},
        // A form drawing itself, an unknown XObject; a form borrowing the page's resources.
        {"self_form.pdf", ePDFA2b, {{0x8041080Eu, 1}, {0x8041050Fu, 1}}},
        {"form_borrows.pdf", ePDFA2b, {{0x00418622u, 1}}},
        {"form_borrows.pdf", ePDFA1b, {}},
        {"intent.pdf", ePDFA2b, {{0x80410607u, 1}}},
        {"intent.pdf", ePDF17, {}},
        {"inline_interpolate.pdf", ePDFA1b, {{0x00418607u, 1}}},
        {"inline_20_nol.pdf", ePDF20, {{0x80410604u, 1}}},
        {"inline_20_l.pdf", ePDF20, {{0x80410607u, 1}}},
        {"contents_array.pdf", ePDFA2b, {}},
        // ICC profiles and output intents.
        {"icc_v4.pdf", ePDFA1b, {{0x03418518u, 1}}},
        {"icc_v4.pdf", ePDFA2b, {}},
        {"icc_n.pdf", ePDFA2b, {{0x80410607u, 1}}},
        // An input profile serves the colour space, not the output intent, in every part.
        {"icc_scnr.pdf", ePDFA1b, {{0x83410528u, 1}}},
        {"icc_scnr.pdf", ePDFA2b, {{0x83410528u, 1}}},
        // ITULab is of class "spac", which an output intent may not have.
        {"intent_lab.pdf", ePDFA1b, {{0x83410517u, 2}, {0x03418614u, 1}, {0x83410528u, 1}}},
        {"intent_lab.pdf", ePDFA2b, {{0x83410517u, 2}, {0x03418614u, 1}, {0x83410528u, 1}}},
        {"intent_two.pdf", ePDFA2b, {{0x00418620u, 1}, {0x83410519u, 1}}},
        {"intent_two.pdf", ePDFA1b, {{0x00418620u, 1}, {0x83410519u, 1}}},
        // The intent named, besides the device colour it leaves without one.
        {"intent_noprofile.pdf", ePDFA1b, {{0x80410604u, 1}, {0x03418614u, 1}}},
        {"intent_noprofile.pdf", ePDFA2b, {{0x80410604u, 1}, {0x03418614u, 1}}},
        {"intent_header_long.pdf", ePDFA1b, {{0x80410607u, 1}, {0x83410517u, 1}, {0x03418614u, 1}}},
        {"intent_header_long.pdf", ePDFA2b, {{0x80410607u, 1}, {0x83410517u, 1}, {0x03418614u, 1}}},
        {"intent_header_short.pdf", ePDFA2b, {{0x80410607u, 1}, {0x83410517u, 1}, {0x03418614u, 1}}},
        {"intent_class_xxxx.pdf", ePDFA1b, {{0x83410528u, 1}, {0x83410517u, 2}, {0x03418614u, 1}}},
        {"intent_padded.pdf", ePDFA1b, {}},
        {"intent_padded.pdf", ePDFA2b, {}},
        {"intent_shared.pdf", ePDFA2b, {}},
        {"intent_custom.pdf", ePDFA2b, {{0x80410604u, 1}}},
        {"icc_alternate_self.pdf", ePDFA2b, {{0x80410609u, 1}}},
        // Alternates naming each other: each checked, the walk ends.
        {"icc_alternate_cycle.pdf", ePDFA2b, {}},
        {"icc_alternate_cycle.pdf", ePDF17, {}},
        // Separation, DeviceN, Indexed.
        {"separation_clash.pdf", ePDFA2b, {{0x00418612u, 1}}},
        {"separation_clash.pdf", ePDFA1b, {}},
        {"devicen9.pdf", ePDFA1b, {{0x8041031Cu, 1}}},
        {"devicen9.pdf", ePDFA2b, {}},
        // The colour layer makes no DeviceN space of more than 32 colorants: the parser
        // reports the space unknown (0x8041050C) and there is nothing to check.
        {"devicen40.pdf", ePDFA2b, {}},
        {"devicen33.pdf", ePDFA2b, {}},
        {"indexed_short.pdf", ePDFA2b, {}},
        {"overprint.pdf", ePDFA2b, {{0x00418611u, 1}}},
        {"overprint.pdf", ePDFA1b, {}},
        {"image_abbreviation.pdf", ePDFA2b, {{0x0041862Eu, 1}}},
        // A two-byte code cut short: b x 256 is looked up (CID 0, no glyph from PDF/A-2 on).
        // The font pass adds what visible use of its program-less CIDFontType2 costs: the
        // CIDToGIDMap and, with an Identity ordering, the Identity-H encoding.
        {"composite_identity.pdf", ePDFA2b, {{0x8041050Au, 1}, {0x83410531u, 1}, {0x80410604u, 1}, {0x80410609u, 1}}},
        {"composite_identity.pdf", ePDFA1b, {{0x8041050Au, 1}, {0x80410609u, 1}}},
        // The one-byte lookup fails on the last byte: 0x8000 is a code of the CMap.
        {"composite_mixed.pdf", ePDFA2b, {{0x8041050Au, 1}, {0x80410604u, 1}}},
        // A simple font without program: a code without glyph name, but not invisible
        // text under PDF/A-1.
        {"simple_unnamed.pdf", ePDFA2b, {{0x83410532u, 1}}},
        {"simple_unnamed.pdf", ePDFA1b, {{0x83410532u, 1}}},
        {"simple_unnamed_tr3.pdf", ePDFA1b, {}},
        {"simple_unnamed_tr3.pdf", ePDFA2b, {{0x83410532u, 1}}},
        // Type 3 glyphs: d1 paints no colour of its own; d0 does.
        {"type3_d1.pdf", ePDFA1b, {}},
        {"type3_d0.pdf", ePDFA1b, {{0x03418614u, 1}}},
        // A procedure taking no resources is parsed once, one taking the page's at every
        // use (each parse crosses the q limit once); under PDF/A-2 the borrowed resource
        // is reported at each use too. A font with its own resources: once.
        {"type3_once.pdf", ePDFA2b, {{0x8041031Du, 1}}},
        {"type3_every.pdf", ePDFA1b, {{0x8041031Du, 2}}},
        {"type3_every.pdf", ePDFA2b, {{0x8041031Du, 2}, {0x00418622u, 2}}},
        {"type3_own.pdf", ePDFA2b, {{0x8041031Du, 1}}},
        // A device colour-space name is no named resource.
        {"type3_device.pdf", ePDFA2b, {{0x8041031Du, 1}}},
    };
    for (SCase const& c : cases) {
        std::string const bytes = Bytes(c.szFile);
        ASSERT_FALSE(bytes.empty()) << c.szFile;
        EXPECT_EQ(RunCommand("qpdf --check " + ShellQuote(Fixtures() + "/" + c.szFile) + " >/dev/null 2>&1; echo $?"),
                  "0\n")
            << c.szFile;
        CSetup setup(bytes);
        setup.Run(c.compliance, [&](CTestValidator& v) { v.m_bStrictMode = c.bStrict; });
        ASSERT_TRUE(setup.m_bOpened) << c.szFile;
        for (TPDFErrorCode code : c_codes) {
            auto const it = c.expected.find(code);
            EXPECT_EQ(setup.m_validator.Count(code), it == c.expected.end() ? 0 : it->second)
                << c.szFile << " " << Hex(c.compliance) << " " << Hex(code) << "\n"
                << setup.m_validator.Dump();
        }
    }
}

// Shown text marks its font's use for the font pass after the walk: a font without a
// program shown visibly must be embedded, shown invisibly (Tr 3) it need not be, and its
// shown codes are recorded.
// Colour spaces set again and again (pictures set one at every path) are checked as the
// first time: a form binding the page's name to another space has that space checked, a
// form without resources of its own has each use of the page's names reported, and an
// unknown name is reported at every use.
TEST(PdfContentValidator, ColourSpacesSetAgainAreCheckedInTheirOwnStream)
{
    auto stream = [](std::string const& data, std::string const& extra) {
        return "<< /Length " + std::to_string(data.size()) + " " + extra + " >>\nstream\n" + data + "\nendstream";
    };
    std::string const calGray = "[/CalGray << /WhitePoint [0.9505 1 1.089] >>]";
    std::string const form = "/Type /XObject /Subtype /Form /BBox [0 0 10 10]";
    struct {
        char const* name;
        std::string content;
        std::string formContent;
        std::string formResources; // empty: none of its own
        std::map<TPDFErrorCode, int> counts;
    } const cases[] = {
        {"page only",
         "/CS0 cs 0.5 sc 0 0 1 1 re f /CS0 cs 1 sc 0 0 2 2 re f",
         "",
         "",
         {{0x03418614u, 0}, {0x00418622u, 0}}},
        {"form binds the name to DeviceCMYK",
         "/CS0 cs 0.5 sc 0 0 1 1 re f /CS0 cs 1 sc 0 0 2 2 re f /Fm Do /CS0 cs 0.2 sc 0 0 3 3 re f",
         "/CS0 cs 0 0 0 1 sc 0 0 1 1 re f /CS0 cs 0 0 0 0.5 sc 0 0 2 2 re f",
         "/Resources << /ColorSpace << /CS0 /DeviceCMYK >> >>",
         {{0x03418614u, 1}, {0x00418622u, 0}}},
        {"form without resources",
         "/CS0 cs 0.5 sc 0 0 1 1 re f /Fm Do /CS0 cs 1 sc 0 0 2 2 re f",
         "/CS0 cs 0.5 sc 0 0 1 1 re f /CS0 cs 1 sc 0 0 2 2 re f /CS0 CS 1 SC 0 0 m 1 1 l S",
         "",
         {{0x03418614u, 0}, {0x00418622u, 3}}},
        {"unknown name",
         "/CS0 cs 0.5 sc /Nope cs 0 0 1 1 re f /Nope cs 0 0 2 2 re f /Nope CS 0 0 m 1 1 l S",
         "",
         "",
         {{0x8041050Cu, 3}}},
    };
    for (auto const& c : cases) {
        std::vector<std::string> objects = {
            "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 20 20] /Contents 4 0 R "
            "/Resources << /ColorSpace << /CS0 " +
                calGray + " >> /XObject << /Fm 5 0 R >> >> >>",
            stream(c.content, "")};
        objects.push_back(stream(c.formContent, form + (c.formResources.empty() ? "" : " " + c.formResources)));
        CSetup setup(pdfdoctest::MakePdf(objects));
        setup.Run(ePDFA2b);
        ASSERT_TRUE(setup.m_bOpened) << c.name;
        for (auto const& [code, n] : c.counts)
            EXPECT_EQ(setup.m_validator.Count(code), n)
                << c.name << " " << Hex(code) << "\n"
                << setup.m_validator.Dump();
    }
}

TEST(PdfContentValidator, ShownTextFeedsTheFontPass)
{
    SKIP_WITHOUT_FIXTURES();
    constexpr TPDFErrorCode c_errMustBeEmbedded = 0x00418704u;
    for (auto const& [szFile, nExpected] : {std::pair{"simple_unnamed.pdf", 1}, std::pair{"simple_unnamed_tr3.pdf", 0}}) {
        CSetup setup(Bytes(szFile));
        setup.Run(ePDFA2b);
        ASSERT_TRUE(setup.m_bOpened) << szFile;
        EXPECT_EQ(setup.m_validator.Count(c_errMustBeEmbedded), nExpected) << szFile << "\n" << setup.m_validator.Dump();
        CValidator::CFontPropsMap props;
        setup.m_validator.GetFontProps(props);
        ASSERT_EQ(props.GetCount(), 1) << szFile;
        CValidator::CFontProps const* pProps = nullptr;
        for (int i = props.GetBegin(); i != props.GetEnd(); i = props.GetNext(i))
            if (props.GetValue(i))
                pProps = props.GetValue(i);
        ASSERT_NE(pProps, nullptr);
        // "(A\x01B) Tj": the codes 65, 1 and 66, nothing else.
        for (int c = 0; c < 256; ++c)
            EXPECT_EQ(pProps->IsMarked(c), c == 65 || c == 1 || c == 66) << szFile << " code " << c;
    }
}

// A font of the form's default resources, checked when preparing to convert, is marked
// referenced (the converter keeps such fonts).
TEST(PdfContentValidator, DefaultResourceFontsAreMarkedReferenced)
{
    std::string const body = "%PDF-1.7\n"
                             "1 0 obj << /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [] /DR << /Font << /F1 4 0 R >> >> >> >> endobj\n"
                             "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
                             "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >> endobj\n"
                             "4 0 obj << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> endobj\n"
                             "trailer << /Root 1 0 R /Size 5 >>\n%%EOF\n";
    for (bool bPrepare : {false, true}) {
        CSetup setup(body);
        setup.Run(ePDFA2b, [&](CTestValidator& v) { v.SetPrepareToConvert(bPrepare); });
        ASSERT_TRUE(setup.m_bOpened);
        int nReferenced = 0;
        for (CFont* pFont : CFont::GetDocumentFonts(&setup.m_document))
            nReferenced += RUV::IsObjectAddress(pFont) && pFont->m_bReferenced ? 1 : 0;
        EXPECT_EQ(nReferenced, bPrepare ? 1 : 0);
    }
}

// ---------------------------------------------------------------------------------------
// Properties, categories and object flags

TEST(PdfContentValidator, FindingProperties)
{
    SKIP_WITHOUT_FIXTURES();
    auto const text = [](CErrorRecorder::CError const* p) { return p ? vorlex_test::A(p->m_szMessage) : "(none)"; };
    {
        CSetup setup(Bytes("rgb_on_cmyk.pdf"));
        setup.Run(ePDFA1b);
        auto const* p = setup.m_validator.Record(0x03418614u);
        ASSERT_NE(p, nullptr) << setup.m_validator.Dump();
        EXPECT_EQ(text(p), "A device-specific color space (DeviceRGB) without an appropriate output intent is used.");
        EXPECT_EQ(p->m_nCategory, static_cast<int>(eIssueColor));
    }
    {
        // N 3 over a CMYK profile: the stream's flags are 0x20 plus the 4 components.
        CSetup setup(Bytes("icc_n.pdf"));
        setup.Run(ePDFA2b);
        auto const* p = setup.m_validator.Record(0x80410607u);
        ASSERT_NE(p, nullptr) << setup.m_validator.Dump();
        EXPECT_EQ(text(p), "The value of the key N is 3 but must be 4.");
        bool bFlagged = false;
        for (int n = 0; n < setup.m_validator.GetObjFlagCount(); ++n)
            if ((setup.m_validator.GetObjFlag(n) & CValidator::eObjFlagICCMask) == 0x24)
                bFlagged = true;
        EXPECT_TRUE(bFlagged);
    }
    for (TPDFCompliance const compliance : {ePDFA1b, ePDFA2b}) {
        CSetup setup(Bytes("icc_scnr.pdf"));
        setup.Run(compliance);
        EXPECT_EQ(text(setup.m_validator.Record(0x83410528u)),
                  "The embedded ICC profile's device class 'scnr' is not supported.");
    }
    {
        CSetup setup(Bytes("icc_alternate_self.pdf"));
        setup.Run(ePDFA2b);
        std::string const message = text(setup.m_validator.Record(0x80410609u));
        EXPECT_NE(message.find("The key Alternate has a value "), std::string::npos) << message;
        EXPECT_NE(message.find(" 0 R which is prohibited."), std::string::npos) << message;
    }
    {
        CSetup setup(Bytes("devicen9.pdf"));
        setup.Run(ePDFA1b);
        EXPECT_EQ(text(setup.m_validator.Record(0x8041031Cu)), "Number of colorants 9 exceeds maximum of 8.");
        EXPECT_EQ(setup.m_validator.GetPartUpgradeHint(), 3);
    }
    {
        CSetup setup(Bytes("separation_clash.pdf"));
        setup.Run(ePDFA2b);
        EXPECT_EQ(text(setup.m_validator.Record(0x00418612u)),
                  "All 'Spot' colorants must have the same tint transform and alternate space.");
        ASSERT_EQ(setup.m_validator.GetInconsistentColorants().size(), 1);
        EXPECT_STREQ(setup.m_validator.GetInconsistentColorants()[0], "Spot");
    }
    {
        CSetup setup(Bytes("inline_20_l.pdf"));
        setup.Run(ePDF20);
        EXPECT_EQ(text(setup.m_validator.Record(0x80410607u)), "The value of the key L is 3 but must be 4.");
    }
    {
        CSetup setup(Bytes("self_form.pdf"));
        setup.Run(ePDFA2b);
        EXPECT_EQ(text(setup.m_validator.Record(0x8041080Eu)), "The form xobject Fm0 contains itself.");
        EXPECT_EQ(text(setup.m_validator.Record(0x8041050Fu)), "The name Nope of a xobject resource is unknown.");
    }
}

TEST(PdfContentValidator, IndexedLookupLengthUnderTheProfileSwitch)
{
    SKIP_WITHOUT_FIXTURES();
    for (bool bSwitch : {false, true}) {
        CSetup setup(Bytes("indexed_short.pdf"));
        setup.Run(ePDFA2b, [&](CTestValidator& v) {
            v.m_pProfile = RUV::CObjectPtr<CValProfile>(new CValProfile());
            v.m_pProfile->m_bIndexedColorSpaceSize = bSwitch;
        });
        auto const* p = setup.m_validator.Record(0x8041031Au);
        if (!bSwitch) {
            EXPECT_EQ(p, nullptr);
            continue;
        }
        ASSERT_NE(p, nullptr) << setup.m_validator.Dump();
        EXPECT_EQ(vorlex_test::A(p->m_szMessage), "The lookup table array has 765 but must have 768 elements.");
    }
}

TEST(PdfContentValidator, ColouredGlyphUnderProhibitColor)
{
    SKIP_WITHOUT_FIXTURES();
    struct SCase {
        char const* szFile;
        int nCount;
    } const cases[] = {{"type3_d0.pdf", 1}, {"type3_d1.pdf", 0}};
    for (SCase const& c : cases) {
        CSetup setup(Bytes(c.szFile));
        setup.Run(ePDFA1b, [](CTestValidator& v) {
            v.m_pProfile = RUV::CObjectPtr<CValProfile>(new CValProfile());
            v.m_pProfile->m_bProhibitColor = true;
        });
        EXPECT_EQ(setup.m_validator.Count(0x83510210u), c.nCount) << c.szFile << "\n" << setup.m_validator.Dump();
    }
}

TEST(PdfContentValidator, ScannedImagesByPageCoverage)
{
    SKIP_WITHOUT_FIXTURES();
    struct SCase {
        char const* szFile;
        int nScanMin;
        int nImageMax;
    } const cases[] = {{"scan_60x60.pdf", 1, 0}, {"scan_60x40.pdf", 0, 0}};
    for (SCase const& c : cases) {
        CSetup setup(Bytes(c.szFile));
        setup.Run(ePDFA2b, [](CTestValidator& v) {
            v.m_pProfile = RUV::CObjectPtr<CValProfile>(new CValProfile());
            v.m_pProfile->m_dScanMinDPI = 100;
        });
        EXPECT_EQ(setup.m_validator.Count(0x83510201u), c.nScanMin) << c.szFile << "\n" << setup.m_validator.Dump();
        EXPECT_EQ(setup.m_validator.Count(0x83510205u), c.nImageMax) << c.szFile;
    }
    // The image's own resolution rule applies to both.
    for (char const* szFile : {"scan_60x60.pdf", "scan_60x40.pdf"}) {
        CSetup setup(Bytes(szFile));
        setup.Run(ePDFA2b, [](CTestValidator& v) {
            v.m_pProfile = RUV::CObjectPtr<CValProfile>(new CValProfile());
            v.m_pProfile->m_dImageMinDPI = 100;
        });
        auto const* p = setup.m_validator.Record(0x83510205u);
        ASSERT_NE(p, nullptr) << szFile << "\n" << setup.m_validator.Dump();
        EXPECT_EQ(p->m_nCategory, static_cast<int>(0x80000000u));
    }
}

// ---------------------------------------------------------------------------------------
// ICC-based CMYK through defaults, bases and a loop

TEST(PdfContentValidator, IsICCBasedCmykUsedEndsOnADefaultLoop)
{
    SKIP_WITHOUT_FIXTURES();
    CSetup setup(Bytes("overprint.pdf"));
    ASSERT_TRUE(setup.m_validator.Open(setup.m_pStream.get(), CTextString(""), ePDFA2b));
    CDocument* const pDocument = &setup.m_document;
    CObjectPtr const pPage = pDocument->GetFile()->GetRootObject()->GetEntry("Pages")->GetEntry("Kids")->GetAt(0);
    CObjectPtr const pResources = pPage->GetEntry("Resources");
    CObjectPtr const pSpaces = pResources->GetEntry("ColorSpace");
    CObjectPtr const pICC = pSpaces->GetEntry("C0");
    CResources resources(pResources);
    CColorSpace* const pCmyk = pDocument->CreateColorSpace(2);
    ASSERT_NE(pCmyk, nullptr);
    CColorSpace* const pIccSpace = CColorSpace::Create(pDocument, pICC);
    ASSERT_NE(pIccSpace, nullptr);
    EXPECT_TRUE(IsICCBasedCmykUsed(pIccSpace, pDocument, resources));
    // No DefaultCMYK: false.
    EXPECT_FALSE(IsICCBasedCmykUsed(pCmyk, pDocument, resources));
    // DefaultCMYK over the ICC space: true.
    pSpaces->AddEntry("DefaultCMYK", pICC);
    CResources withDefault(pResources);
    EXPECT_TRUE(IsICCBasedCmykUsed(pCmyk, pDocument, withDefault));
    // A DefaultCMYK that is DeviceCMYK itself ends, answering false.
    pSpaces->DeleteEntry("DefaultCMYK");
    pSpaces->AddEntry("DefaultCMYK", CObjectPtr(new CNameObject("DeviceCMYK")));
    CResources loop(pResources);
    EXPECT_FALSE(IsICCBasedCmykUsed(pCmyk, pDocument, loop));
    EXPECT_FALSE(IsICCBasedCmykUsed(nullptr, pDocument, loop));
}

// ---------------------------------------------------------------------------------------
// The operator walk against pikepdf's content parser

namespace {

std::vector<std::string> PikepdfOperators(std::string const& path)
{
    std::string const script =
        "import pikepdf,sys\n"
        "p=pikepdf.open(sys.argv[1])\n"
        "print(' '.join('BI' if str(op)=='INLINE IMAGE' else str(op) for _,op in "
        "pikepdf.parse_content_stream(p.pages[0])))\n";
    std::string const out =
        RunCommand("/usr/bin/python3 -c " + ShellQuote(script) + " " + ShellQuote(path) + " 2>/dev/null");
    std::istringstream in(out);
    std::vector<std::string> ops;
    for (std::string op; in >> op;)
        ops.push_back(op);
    return ops;
}

std::string Join(std::vector<std::string> const& v)
{
    std::string out;
    for (auto const& s : v)
        out += s + " ";
    return out;
}

std::string GhostscriptOutput(int nPart, char const* szKind)
{
    std::string const out = Fixtures() + "/gs_a" + std::to_string(nPart) + "_" + szKind + ".pdf";
    if (vorlex_test::ReadFile(out).empty()) {
        std::string const strategy = std::string(szKind) == "rgb" ? "RGB" : "CMYK";
        RunCommand("gs -q -dNOPAUSE -dBATCH -dPDFA=" + std::to_string(nPart) +
                   " -dPDFACompatibilityPolicy=1 -sColorConversionStrategy=" + strategy +
                   " --permit-file-read=/usr/share/color/icc/ --permit-file-read=/usr/share/color/icc/ghostscript/"
                   " -sDEVICE=pdfwrite -sOutputFile=" +
                   ShellQuote(out) + " " + ShellQuote(Fixtures() + "/pdfa_def_" + szKind + ".ps") + " " +
                   ShellQuote(Fixtures() + "/gs_page.ps") + " >/dev/null 2>&1");
    }
    return out;
}

} // namespace

TEST(PdfContentValidator, OperatorWalkMatchesPikepdf)
{
    SKIP_WITHOUT_FIXTURES();
    std::vector<std::string> files = {"rgb_on_cmyk.pdf", "q30.pdf",           "open_bt.pdf",     "self_form.pdf",
                                      "intent.pdf",      "inline_interpolate.pdf", "overprint.pdf", "pattern_rgb.pdf",
                                      "devicen9.pdf",    "image_abbreviation.pdf"};
    if (vorlex_test::HaveTool("gs"))
        for (int nPart : {1, 2, 3})
            for (char const* szKind : {"rgb", "cmyk"})
                files.push_back(GhostscriptOutput(nPart, szKind).substr(Fixtures().size() + 1));
    for (std::string const& file : files) {
        std::string const path = Fixtures() + "/" + file;
        std::vector<std::string> const expected = PikepdfOperators(path);
        ASSERT_FALSE(expected.empty()) << file;
        CSetup setup(vorlex_test::ReadFile(path));
        setup.Run(ePDFA2b);
        EXPECT_EQ(Join(setup.m_validator.m_operators), Join(expected)) << file;
    }
}

// ---------------------------------------------------------------------------------------
// Ghostscript's PDF/A output: no finding of these checks

TEST(PdfContentValidator, GhostscriptPdfAOutputIsAccepted)
{
    SKIP_WITHOUT_FIXTURES();
    if (!vorlex_test::HaveTool("gs"))
        GTEST_SKIP() << "needs ghostscript (gs)";
    struct SCase {
        int nPart;
        TPDFCompliance compliance;
    } const cases[] = {{1, ePDFA1b}, {2, ePDFA2b}, {3, ePDFA3b}};
    for (SCase const& c : cases) {
        for (char const* szKind : {"rgb", "cmyk"}) {
            std::string const bytes = vorlex_test::ReadFile(GhostscriptOutput(c.nPart, szKind));
            ASSERT_FALSE(bytes.empty()) << "gs PDF/A-" << c.nPart << " " << szKind;
            CSetup setup(bytes);
            EXPECT_TRUE(setup.Run(c.compliance));
            for (TPDFErrorCode code : c_codes)
                EXPECT_EQ(setup.m_validator.Count(code), 0)
                    << "gs PDF/A-" << c.nPart << " " << szKind << " " << Hex(code) << "\n"
                    << setup.m_validator.Dump();
        }
    }
}
