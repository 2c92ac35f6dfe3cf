// The interactive-form checks of the PDF/A validator on small documents: NeedAppearances
// and XFA by part, the Parent rules with their reference texts, Kids cycles that are
// skipped while the walk goes on, a shared subtree walked once, the signed flag, the
// signed-file subsection rule on files signed by pdfsig (pdfvalidator_form_fixtures.py),
// and the profile's XFA rule.
#include "pdfvalidator_walk_testutil.h"

#include <gtest/gtest.h>

#include <string>

using namespace PDF;

namespace {

// The walk validator with the form check of the validator itself (the walk's own records
// only that it was called).
class CFormValidator : public pdfawalk::CWalkValidator {
public:
    using CWalkValidator::CWalkValidator;
    bool OnAcroForm(CObjectPtr const& p) override { return CValidator::OnAcroForm(p); }
    bool OnFormField(CObjectPtr const& pField, CObjectPtr const& pParent) override
    {
        ++m_nFields;
        return CValidator::OnFormField(pField, pParent);
    }
    int m_nFields = 0;
};

struct CWalkSetup {
    explicit CWalkSetup(std::string const& bytes)
        : m_bytes(bytes), m_pStream(pdfawalk::MemoryOf(m_bytes)), m_document(&m_handler)
    {
    }
    void Run(TPDFCompliance compliance)
    {
        ASSERT_TRUE(m_validator.Open(m_pStream.get(), CTextString(""), compliance));
        m_validator.Validate();
    }
    std::string m_bytes;
    CByteStreamPtr m_pStream;
    vorlex_test::CRecordingHandler m_handler;
    CDocument m_document;
    CFormValidator m_validator{&m_document};
};

// The catalog's AcroForm is object 4; the fields follow.
std::string Form(std::string const& form, std::vector<std::string> const& fields)
{
    std::vector<std::string> objects = {form};
    objects.insert(objects.end(), fields.begin(), fields.end());
    return pdfawalk::Doc("/AcroForm 4 0 R", objects);
}

} // namespace

TEST(PdfValidatorForm, FormDictionaryByPart)
{
    struct SCase {
        char const* szForm;
        TPDFCompliance compliance;
        char const* szMessage; // null: none of these
    } const cases[] = {
        {"<< /Fields [] /NeedAppearances true >>", ePDFA1b,
         "The value of the key NeedAppearances is True but must be False."},
        {"<< /Fields [] /NeedAppearances false >>", ePDFA1b, nullptr},
        {"<< /Fields [] /NeedAppearances true >>", ePDF17, nullptr},
        {"<< /Fields [] /XFA (x) >>", ePDFA2b, "The dictionary must not contain the key 'XFA'."},
        {"<< /Fields [] /XFA (x) >>", ePDFA1b, nullptr},
    };
    for (auto const& c : cases) {
        CWalkSetup setup(Form(c.szForm, {}));
        setup.Run(c.compliance);
        bool const bNeed = setup.m_validator.RecordOf("The value of the key NeedAppearances is True but must be False.");
        bool const bXFA = setup.m_validator.RecordOf("The dictionary must not contain the key 'XFA'.");
        std::string const expected = c.szMessage ? c.szMessage : "";
        EXPECT_EQ(bNeed, expected.find("NeedAppearances") != std::string::npos) << c.szForm;
        EXPECT_EQ(bXFA, expected.find("XFA") != std::string::npos) << c.szForm;
    }
}

TEST(PdfValidatorForm, FieldTreeRules)
{
    // 5 top-level with Parent; 6 with kids 7 (Parent names 5), 8 (no Parent), 6 itself
    // (a cycle), 9 (right); 9's kid 10 lists 6 again (a cycle through an ancestor).
    CWalkSetup setup(Form("<< /Fields [5 0 R 6 0 R] >>",
                          {"<< /T (a) /FT /Tx /Parent 6 0 R >>", "<< /T (b) /Kids [7 0 R 8 0 R 6 0 R 9 0 R] >>",
                           "<< /T (c) /FT /Tx /Parent 5 0 R >>", "<< /T (d) /FT /Tx >>",
                           "<< /T (e) /Parent 6 0 R /Kids [10 0 R] >>", "<< /T (f) /Parent 9 0 R /Kids [6 0 R] >>"}));
    setup.Run(ePDFA2b);
    auto& v = setup.m_validator;
    EXPECT_NE(v.RecordOf("The dictionary must not contain the key 'Parent'."), nullptr) << v.Dump();
    EXPECT_NE(v.RecordOf("The value of the key Parent is 5 0 R but must be 6 0 R."), nullptr) << v.Dump();
    EXPECT_NE(v.RecordOf("The key Parent is required but missing."), nullptr) << v.Dump();
    auto const* pCycle = v.RecordOf("The key Kids has a value <cyclic reference> which is prohibited.");
    ASSERT_NE(pCycle, nullptr) << v.Dump();
    EXPECT_EQ(v.Count(0x80410609u), 2);
    EXPECT_FALSE(v.GetSigned());
}

TEST(PdfValidatorForm, SharedSubtreeIsWalkedOnce)
{
    // 20 levels, each node listing the next node twice: every node is checked under each
    // parent that lists it, its kids walked once (not 2^20 times).
    std::vector<std::string> fields;
    int const nLevels = 20;
    for (int i = 0; i < nLevels; ++i) {
        int const nSelf = 5 + i;
        std::string const parent = i == 0 ? "" : " /Parent " + std::to_string(nSelf - 1) + " 0 R";
        std::string const kids = i + 1 < nLevels ? " /Kids [" + std::to_string(nSelf + 1) + " 0 R " +
                                                       std::to_string(nSelf + 1) + " 0 R]"
                                                 : " /FT /Tx";
        fields.push_back("<< /T (n" + std::to_string(i) + ")" + parent + kids + " >>");
    }
    CWalkSetup setup(Form("<< /Fields [5 0 R] >>", fields));
    setup.Run(ePDFA2b);
    auto& v = setup.m_validator;
    EXPECT_EQ(v.m_nFields, 1 + 2 * (nLevels - 1));
    EXPECT_EQ(v.Count(0x80410609u), 0);
}

TEST(PdfValidatorForm, SignedFlagFromSignatureDictionaries)
{
    for (auto const& [szField, bSigned] :
         {std::pair{"<< /T (s) /FT /Sig /V << /Type /Sig /Filter /Adobe.PPKLite >> >>", true},
          std::pair{"<< /T (s) /FT /Sig >>", false}, std::pair{"<< /T (s) /FT /Tx /V << >> >>", false}}) {
        CWalkSetup setup(Form("<< /Fields [5 0 R] >>", {szField}));
        setup.Run(ePDFA2b);
        EXPECT_EQ(setup.m_validator.GetSigned(), bSigned) << szField;
        EXPECT_EQ(setup.m_validator.Count(0x0341860Cu), 0) << szField;
    }
}

namespace {

std::string const& SignedFixtures()
{
    static std::string const dir = [] {
        std::string const folder = vorlex_test::NewScratchFolder("pdfa-form-fixtures");
        vorlex_test::RunCommand("/usr/bin/python3 " +
                                vorlex_test::ShellQuote(vorlex_test::SourceDir() + "/pdfvalidator_form_fixtures.py") +
                                " " + vorlex_test::ShellQuote(folder) + " 2>&1");
        return folder;
    }();
    return dir;
}

// The signatures pdfsig finds signed (it lists empty fields too, without byte ranges).
int PdfsigSigned(std::string const& path)
{
    std::string const out = vorlex_test::RunCommand("pdfsig " + vorlex_test::ShellQuote(path) + " 2>&1");
    int n = 0;
    for (std::size_t at = out.find("Signed Ranges"); at != std::string::npos; at = out.find("Signed Ranges", at + 1))
        ++n;
    return n;
}

} // namespace

TEST(PdfValidatorForm, SignedFileWithSubsectionsInItsFirstTable)
{
    for (char const* szTool : {"pdfsig", "certutil", "pk12util", "openssl", "qpdf"})
        if (!vorlex_test::HaveTool(szTool))
            GTEST_SKIP() << "needs pdfsig (poppler-utils), certutil and pk12util (libnss3-tools), openssl and qpdf";
    // One finding for a signed file whose first table has two subsections, however many
    // signatures and later updates it has; none when only a later section has several,
    // nor for the same file with an empty signature field.
    struct SCase {
        char const* szFile;
        int nSigned;
        int nFindings;
    } const cases[] = {
        {"signed_one.pdf", 1, 0},         {"signed_two.pdf", 1, 1},
        {"signed_two_twice.pdf", 2, 1},   {"signed_two_updated.pdf", 1, 1},
        {"signed_one_updated_two.pdf", 1, 0}, {"unsigned_two.pdf", 0, 0},
    };
    for (auto const& c : cases) {
        std::string const path = SignedFixtures() + "/" + c.szFile;
        std::string const bytes = vorlex_test::ReadFile(path);
        ASSERT_FALSE(bytes.empty()) << c.szFile << " was not made";
        EXPECT_NE(vorlex_test::RunCommand("qpdf --check " + vorlex_test::ShellQuote(path) + " 2>&1")
                      .find("No syntax or stream encoding errors"),
                  std::string::npos)
            << c.szFile;
        EXPECT_EQ(PdfsigSigned(path), c.nSigned) << c.szFile;
        CWalkSetup setup(bytes);
        setup.Run(ePDFA2b);
        auto const& v = setup.m_validator;
        EXPECT_EQ(v.GetSigned(), c.nSigned > 0) << c.szFile;
        EXPECT_EQ(v.Count(0x0341860Cu), c.nFindings) << c.szFile << "\n" << v.Dump();
        if (c.nFindings) {
            auto const* pRecord =
                v.RecordOf("The initial cross-reference table of a signed document contains multiple subsections.");
            ASSERT_NE(pRecord, nullptr) << c.szFile;
            EXPECT_EQ(pRecord->m_nCategory, 1u);
        }
    }
}

TEST(PdfValidatorForm, SignedSubsectionRuleNeedsASignedSignatureField)
{
    // The rule follows the signature fields: a signature dictionary in a field of another
    // type signs nothing, a signed kid of a field counts.
    struct SCase {
        std::vector<std::string> fields;
        int nFindings;
    } const cases[] = {
        {{"<< /T (s) /FT /Sig /V << /Type /Sig /Filter /Adobe.PPKLite >> >>"}, 1},
        {{"<< /T (s) /FT /Sig >>"}, 0},
        {{"<< /T (s) /FT /Tx /V << /Type /Sig >> >>"}, 0},
        {{"<< /T (p) /Kids [6 0 R] >>", "<< /T (k) /Parent 5 0 R /FT /Sig /V << /Type /Sig >> >>"}, 1},
    };
    for (auto const& c : cases) {
        // The writer makes one subsection: the free head entry becomes a subsection of
        // its own.
        std::string pdf = Form("<< /Fields [5 0 R] >>", c.fields);
        std::size_t const at = pdf.find("xref\n0 ");
        std::size_t const end = pdf.find('\n', at + 5);
        int const nCount = std::stoi(pdf.substr(at + 7, end - at - 7));
        pdf.replace(at, end - at, "xref\n0 1");
        pdf.insert(pdf.find('\n', pdf.find("65535 f", at)) + 1, "1 " + std::to_string(nCount - 1) + "\n");
        CWalkSetup setup(pdf);
        setup.Run(ePDFA2b);
        EXPECT_EQ(setup.m_validator.Count(0x0341860Cu), c.nFindings) << c.fields[0] << "\n" << setup.m_validator.Dump();
        // The same document with one subsection.
        CWalkSetup one(Form("<< /Fields [5 0 R] >>", c.fields));
        one.Run(ePDFA2b);
        EXPECT_EQ(one.m_validator.Count(0x0341860Cu), 0) << c.fields[0];
    }
}

TEST(PdfValidatorForm, XfaNeedsRenderingProfileRule)
{
    // A dynamic XFA form needs rendering when the catalog says so and XFA is a stream or
    // an array.
    std::string const dynamic = "/NeedsRendering true /AcroForm 4 0 R";
    std::vector<std::string> const xfa = {"<< /Fields [] /XFA 5 0 R >>", pdfawalk::Stream("", "<xdp:xdp/>")};
    std::vector<std::string> const plain = {"<< /Fields [] >>"};
    struct SCase {
        char const* szStatus; // null: no profile
        bool bDynamic;
        char const* szMessage; // null: no 0x83510104
    } const cases[] = {
        {"false", true, "The file must not contain unrendered XFA fields."},
        {"false", false, nullptr},
        {"true", false, "The file must contain unrendered XFA fields."},
        {"true", true, nullptr},
        {nullptr, true, nullptr},
    };
    for (auto const& c : cases) {
        CWalkSetup setup(pdfawalk::Doc(c.bDynamic ? dynamic : "/AcroForm 4 0 R", c.bDynamic ? xfa : plain));
        if (c.szStatus) {
            ASSERT_TRUE(setup.m_validator.SetProfile(
                pdfawalk::MemoryOf(std::string("[Document]\nXfaNeedsRendering=") + c.szStatus + "\n")));
        }
        setup.Run(ePDF17);
        auto const& v = setup.m_validator;
        if (!c.szMessage) {
            EXPECT_EQ(v.Count(0x83510104u), 0) << (c.szStatus ? c.szStatus : "none") << " " << c.bDynamic;
            continue;
        }
        auto const* pRecord = v.RecordOf(c.szMessage);
        ASSERT_NE(pRecord, nullptr) << c.szStatus << " " << c.bDynamic << "\n" << v.Dump();
        EXPECT_EQ(pRecord->m_nCategory, 0x80000000u);
    }
}
