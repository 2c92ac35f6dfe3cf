// The embedded- and associated-file checks of the PDF/A validator on documents made by
// pdfvalidator_embedded_fixtures.py (pikepdf's attachments API over ghostscript's PDF/A
// output, and one document per file-specification rule): the codes each must yield by
// part, the file names they carry, the marks for the association check, the nested
// validation of embedded PDF files with its records under the embedded file's name, the
// bound on nesting and on what an embedded file may decode to. pdfdetach -list names the
// files the name-tree walk must reach, qpdf --json the entries the cases stand on.
#include "pdfvalidator_walk_testutil.h"

#include <gtest/gtest.h>

#include <dirent.h>

#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace PDF;
using pdfawalk::Hex;
using pdfawalk::MemoryOf;
using vorlex_test::RunCommand;
using vorlex_test::ShellQuote;

namespace {

constexpr TPDFErrorCode c_errNotPdf = 0x0041860Fu;
constexpr TPDFErrorCode c_errNotPdfA = 0x00418610u;

// The codes of these checks; 0x00418604 counts only in their contexts (a document
// without metadata gives it too).
std::vector<TPDFErrorCode> const c_codes = {0x03418613u, 0x83510103u, 0x83510102u, 0x80410603u, 0x80410604u,
                                            0x80410605u, 0x00418608u, 0x00418604u, 0x80410607u, 0x00410602u,
                                            0x0041060Bu, c_errNotPdf, 0x80410101u, c_errNotPdfA, 0x0041880Bu};

bool HavePikepdf()
{
    return RunCommand("/usr/bin/python3 -c 'import pikepdf; print(1)' 2>/dev/null") == "1\n";
}

std::string const& Fixtures()
{
    static std::string const dir = [] {
        std::string const folder = vorlex_test::NewScratchFolder("pdfa-embedded-fixtures");
        RunCommand("/usr/bin/python3 " + ShellQuote(vorlex_test::SourceDir() + "/pdfvalidator_embedded_fixtures.py") +
                   " " + ShellQuote(folder) + " 2>&1");
        return folder;
    }();
    return dir;
}

#define SKIP_WITHOUT_FIXTURES()                                                                                 \
    if (!HavePikepdf() || !vorlex_test::HaveTool("qpdf") || !vorlex_test::HaveTool("gs") ||                     \
        vorlex_test::ReadFile("/usr/share/color/icc/sRGB.icc").empty())                                         \
    GTEST_SKIP() << "needs /usr/bin/python3 with pikepdf (python3-pikepdf), qpdf, ghostscript (gs) and the "  \
                    "sRGB profile of icc-profiles-free in /usr/share/color/icc"

std::string Bytes(std::string const& file)
{
    std::string const bytes = vorlex_test::ReadFile(Fixtures() + "/" + file);
    EXPECT_FALSE(bytes.empty()) << file;
    return bytes;
}

// The validator with the embedded-file hooks recorded (its nested validators are plain).
class CEmbeddedValidator : public CValidator {
public:
    using CValidator::CValidator;

    struct SNested {
        std::string name;
        TPDFCompliance compliance;
        bool bResult;
    };
    std::vector<std::string> m_streams;
    int m_nStreamCalls = 0;
    std::vector<SNested> m_nested;

    bool OnEmbeddedFileStream(CObjectPtr const& pStream, CTextString const& fileName) override
    {
        // Examined when the hook finds the stream unmarked.
        int const n = pStream->GetObjNumber();
        ++m_nStreamCalls;
        if (!(n > 0 && n < GetObjFlagCount() && (GetObjFlag(n) & eObjFlagEmbeddedStream)))
            m_streams.push_back(vorlex_test::A(fileName.GetUnicode()));
        return CValidator::OnEmbeddedFileStream(pStream, fileName);
    }
    bool OnValidateEmbeddedPdf(RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> const& pData,
                               CTextString const& fileName, TPDFCompliance compliance) override
    {
        bool const bResult = CValidator::OnValidateEmbeddedPdf(pData, fileName, compliance);
        m_nested.push_back({vorlex_test::A(fileName.GetUnicode()), compliance, bResult});
        return bResult;
    }

    std::vector<CErrorRecorder::CError const*> Records() const
    {
        std::vector<CErrorRecorder::CError const*> out;
        for (int i = 0; i < GetObserver().GetCount(); ++i)
            out.push_back(GetObserver().GetError(i));
        std::sort(out.begin(), out.end(), [](auto* a, auto* b) { return a->m_nIndex < b->m_nIndex; });
        return out;
    }
    static std::string File(CErrorRecorder::CError const* p)
    {
        std::string const file = p->m_szFile ? vorlex_test::A(p->m_szFile) : "";
        return file == "(null)" ? "" : file;
    }
    static bool OwnContext(CErrorRecorder::CError const* p)
    {
        std::string const context = p->m_szContextDesc ? vorlex_test::A(p->m_szContextDesc) : "";
        return context.find("file specification") != std::string::npos ||
               context.find("embedded file") != std::string::npos ||
               context.find("collection") != std::string::npos || context.empty() || context == "(null)";
    }
    // Findings of the codes made for the outer document (no "File" of an embedded one).
    std::map<TPDFErrorCode, int> Codes(std::string const& file = "") const
    {
        std::map<TPDFErrorCode, int> got;
        for (auto const* p : Records()) {
            if (File(p) != file || std::find(c_codes.begin(), c_codes.end(), p->m_code) == c_codes.end())
                continue;
            if (p->m_code == 0x00418604u && !OwnContext(p))
                continue;
            got[p->m_code] += p->m_nCount > 0 ? p->m_nCount : 1;
        }
        return got;
    }
    std::vector<std::string> Messages(TPDFErrorCode code) const
    {
        std::vector<std::string> out;
        for (auto const* p : Records())
            if (p->m_code == code)
                out.push_back(vorlex_test::A(p->m_szMessage));
        return out;
    }
    std::string Dump() const
    {
        std::string out;
        for (auto const* p : Records()) {
            char line[96];
            std::snprintf(line, sizeof line, "#%d 0x%08X cat 0x%X obj %d x%d ", p->m_nIndex, p->m_code,
                          p->m_nCategory, p->m_nObjNo, p->m_nCount);
            out += line + vorlex_test::A(p->m_szMessage) + " [" + File(p) + "] {" +
                   (p->m_szContextDesc ? vorlex_test::A(p->m_szContextDesc) : "") + "}\n";
        }
        return out;
    }
};

struct CSetup {
    explicit CSetup(std::string const& bytes) : m_bytes(bytes), m_pStream(MemoryOf(m_bytes)), m_document(&m_handler)
    {
    }
    bool Run(TPDFCompliance compliance, bool bAll = false)
    {
        if (bAll)
            m_validator.GetObserver().SetReportingLevel(3);
        m_bOpened = m_validator.Open(m_pStream.get(), CTextString(""), compliance);
        return m_validator.Validate();
    }

    std::string m_bytes;
    CByteStreamPtr m_pStream;
    vorlex_test::CRecordingHandler m_handler;
    CDocument m_document;
    CEmbeddedValidator m_validator{&m_document};
    bool m_bOpened = false;
};

// The object number of the first file spec of the EmbeddedFiles tree, by qpdf --json.
int FirstFileSpecNumber(std::string const& file)
{
    std::string const json = RunCommand("qpdf --json=1 --json-key=objects " + ShellQuote(Fixtures() + "/" + file));
    std::smatch m;
    std::regex const names("\"/Names\": \\[\\s*\"[^\"]*\",\\s*\"(\\d+) 0 R\"");
    return std::regex_search(json, m, names) ? std::stoi(m[1]) : -1;
}

} // namespace

// ---------------------------------------------------------------------------------------
// The rules of file specifications and embedded file streams, case by case

TEST(PdfValidatorEmbedded, RulesOnFixtures)
{
    SKIP_WITHOUT_FIXTURES();
    struct SCase {
        char const* szFile;
        TPDFCompliance compliance;
        std::map<TPDFErrorCode, int> expected;
        bool bAll = false;
    } const cases[] = {
        // A sound file spec of a text file: PDF/A-2 wants embedded PDF/A files only.
        {"rule_good.pdf", ePDFA2b, {{c_errNotPdf, 1}}},
        {"rule_good.pdf", ePDFA3b, {{0x0041880Bu, 1}}, true},
        {"rule_good.pdf", ePDFA1b, {{0x03418613u, 1}, {0x00418608u, 1}}},
        {"rule_good.pdf", ePDF17, {}, true},
        // File specs as strings are not looked at (nor listed for the association check).
        {"rule_string.pdf", ePDFA2b, {}},
        {"rule_string.pdf", ePDFA3b, {}},
        {"rule_not_dict.pdf", ePDFA2b, {{0x80410603u, 1}}},
        {"rule_direct.pdf", ePDFA2b, {{0x80410605u, 1}, {c_errNotPdf, 1}}},
        {"rule_direct.pdf", ePDF17, {{0x80410605u, 1}}},
        // DOS alone names the file; PDF/A-2 still asks for F and UF.
        {"rule_dos_only.pdf", ePDF17, {}},
        {"rule_dos_only.pdf", ePDFA2b, {{0x00418604u, 2}}},
        {"rule_dos_only.pdf", ePDFA1b, {{0x03418613u, 1}}},
        {"rule_no_name.pdf", ePDF17, {{0x80410604u, 1}}},
        {"rule_no_name.pdf", ePDFA2b, {{0x80410604u, 1}, {0x00418604u, 2}}},
        {"rule_no_type.pdf", ePDF17, {{0x80410604u, 1}}},
        // Every node of the tree under PDF/A-1, every EF; the streams are still checked.
        {"rule_kids.pdf", ePDFA1b, {{0x03418613u, 3}, {0x00418608u, 2}}},
        {"rule_kids.pdf", ePDFA2b, {{c_errNotPdf, 2}}},
        // A key outside the five is information only; its stream is not looked into.
        {"rule_extra_key.pdf", ePDFA2b, {{c_errNotPdf, 1}}},
        {"rule_extra_key.pdf", ePDFA2b, {{c_errNotPdf, 1}, {0x00410602u, 1}}, true},
        {"rule_uf_empty.pdf", ePDFA2b, {{c_errNotPdf, 1}}},
        // RF without EF: EF and each RF key missing from EF; every part examined.
        {"rule_rf.pdf", ePDF17, {{0x80410604u, 3}}},
        {"rule_rf.pdf", ePDFA2b, {{0x80410604u, 3}, {c_errNotPdf, 3}}},
        {"rule_rel_data.pdf", ePDFA3b, {{0x0041880Bu, 1}}},
        {"rule_rel_source.pdf", ePDFA3b, {{0x0041880Bu, 1}}},
        {"rule_rel_second.pdf", ePDFA3b, {{0x0041880Bu, 1}}},
        {"rule_rel_short.pdf", ePDFA3b, {{0x80410607u, 1}, {0x0041880Bu, 1}}},
        {"rule_rel_other.pdf", ePDFA3b, {{0x80410607u, 1}, {0x0041880Bu, 1}}},
        {"rule_rel_other.pdf", ePDFA2b, {{c_errNotPdf, 1}}},
        {"rule_rel_missing.pdf", ePDFA3b, {{0x00418604u, 1}, {0x0041880Bu, 1}}},
        {"rule_params_nomoddate.pdf", ePDFA3b, {{0x00418604u, 1}, {0x0041880Bu, 1}}},
        {"rule_params_baddate.pdf", ePDFA3b, {{0x00418604u, 1}, {0x0041880Bu, 1}}},
        {"rule_params_nomoddate.pdf", ePDFA2b, {{c_errNotPdf, 1}}},
        {"rule_no_params.pdf", ePDFA3b, {{0x0041880Bu, 1}}},
        {"rule_no_params.pdf", ePDFA3b, {{0x0041060Bu, 1}, {0x0041880Bu, 1}}, true},
        {"rule_no_subtype.pdf", ePDFA3b, {{0x00418604u, 1}, {0x0041880Bu, 1}}},
        // MIME type, relationship and parameters are PDF/A-3 rules.
        {"rule_no_subtype.pdf", ePDFA2b, {{c_errNotPdf, 1}}},
        {"rule_rel_missing.pdf", ePDFA2b, {{c_errNotPdf, 1}}},
        {"rule_params_baddate.pdf", ePDFA1b, {{0x03418613u, 1}, {0x00418608u, 1}}},
        {"rule_no_desc.pdf", ePDFA3b, {{0x0041880Bu, 1}}},
        {"rule_no_desc.pdf", ePDFA3b, {{0x0041060Bu, 1}, {0x0041880Bu, 1}}, true},
        // Named by the tree and by the catalog's AF: associated, examined once.
        {"rule_tree_and_af.pdf", ePDFA3b, {}},
        {"rule_tree_and_af.pdf", ePDFA2b, {{c_errNotPdf, 1}, {0x00410602u, 1}}, true},
        // One file spec reached three ways: its findings once.
        {"rule_rel_missing_shared.pdf", ePDFA3b, {{0x00418604u, 1}}},
        {"rule_rel_missing_shared.pdf", ePDFA2b, {{c_errNotPdf, 1}}},
        {"rule_af_not_array.pdf", ePDFA3b, {{0x80410603u, 1}}},
        {"rule_af_not_array.pdf", ePDFA2b, {}},
        {"rule_af_only.pdf", ePDFA3b, {}},
        // A tree whose kids come back: each node once.
        {"rule_tree_loop.pdf", ePDFA1b, {{0x03418613u, 3}, {0x00418608u, 1}}},
        {"rule_tree_loop.pdf", ePDFA2b, {{c_errNotPdf, 1}}},
        // The file specs of a FileAttachment annotation and of a GoToE action.
        {"rule_annot.pdf", ePDFA2b, {{c_errNotPdf, 1}}},
        {"rule_gotoe.pdf", ePDFA2b, {{c_errNotPdf, 1}}},
        {"rule_gotoe.pdf", ePDFA1b, {}},
        {"rule_collection.pdf", ePDFA2b, {}},
    };
    for (auto const& c : cases) {
        CSetup setup(Bytes(c.szFile));
        setup.Run(c.compliance, c.bAll);
        EXPECT_TRUE(setup.m_bOpened) << c.szFile;
        EXPECT_EQ(setup.m_validator.Codes(), c.expected)
            << c.szFile << " as " << Hex(c.compliance) << (c.bAll ? " (all)" : "") << "\n"
            << setup.m_validator.Dump();
    }
}

TEST(PdfValidatorEmbedded, FindingTextsNamesAndCategories)
{
    SKIP_WITHOUT_FIXTURES();
    {
        CSetup setup(Bytes("rule_rel_short.pdf"));
        setup.Run(ePDFA3b);
        auto const messages = setup.m_validator.Messages(0x80410607u);
        ASSERT_EQ(messages.size(), 1u) << setup.m_validator.Dump();
        EXPECT_EQ(messages[0], "The value of the key AFRelationship is ABC_ but must be one of the predefined values "
                               "or a second class name.");
    }
    {
        CSetup setup(Bytes("rule_kids.pdf"));
        setup.Run(ePDFA1b);
        for (auto const* p : setup.m_validator.Records()) {
            if (p->m_code == 0x03418613u) {
                EXPECT_EQ(p->m_nCategory, 128);
                EXPECT_EQ(vorlex_test::A(p->m_szMessage), "The document contains embedded files.");
            }
            if (p->m_code == 0x00418608u) {
                EXPECT_EQ(p->m_nCategory, 0x80000);
                EXPECT_EQ(vorlex_test::A(p->m_szMessage), "The dictionary must not contain the key 'EF'.");
            }
        }
        // The streams are still checked.
        EXPECT_EQ(setup.m_validator.m_streams, (std::vector<std::string>{"a.txt", "b.txt"}));
    }
    {
        // UF present but empty: the made name, with the file spec's number.
        CSetup setup(Bytes("rule_uf_empty.pdf"));
        setup.Run(ePDFA2b);
        int const nSpec = FirstFileSpecNumber("rule_uf_empty.pdf");
        ASSERT_GT(nSpec, 0);
        std::string const name = "embedded file " + std::to_string(nSpec);
        EXPECT_EQ(setup.m_validator.m_streams, std::vector<std::string>{name});
        EXPECT_EQ(setup.m_validator.Messages(c_errNotPdf),
                  std::vector<std::string>{"The embedded file '" + name + "' is not a PDF file."});
        for (auto const* p : setup.m_validator.Records()) {
            if (p->m_code == c_errNotPdf) {
                EXPECT_EQ(p->m_nCategory, 0x80000);
            }
        }
    }
    {
        CSetup setup(Bytes("rule_rf.pdf"));
        setup.Run(ePDFA2b);
        EXPECT_EQ(setup.m_validator.m_streams, (std::vector<std::string>{"part1", "part2", "part1"}));
        std::vector<std::string> missing = setup.m_validator.Messages(0x80410604u);
        std::sort(missing.begin(), missing.end());
        EXPECT_EQ(missing, (std::vector<std::string>{"The key EF is required but missing.",
                                                     "The key F is required but missing.",
                                                     "The key UF is required but missing."}));
    }
    {
        CSetup setup(Bytes("rule_extra_key.pdf"));
        setup.Run(ePDFA2b, true);
        EXPECT_EQ(setup.m_validator.m_streams, std::vector<std::string>{"a.txt"});
        EXPECT_EQ(setup.m_validator.Messages(0x00410602u), std::vector<std::string>{"The key Foo was ignored."});
    }
    {
        CSetup setup(Bytes("rule_direct.pdf"));
        setup.Run(ePDF17);
        EXPECT_EQ(setup.m_validator.Messages(0x80410605u),
                  std::vector<std::string>{"The value of the key file specification dictionary must be an indirect "
                                           "object."});
    }
    {
        CSetup setup(Bytes("rule_not_dict.pdf"));
        setup.Run(ePDFA2b);
        EXPECT_EQ(setup.m_validator.Messages(0x80410603u),
                  std::vector<std::string>{"The value of the key file specification must be of type string or "
                                           "dictionary."});
    }
}

TEST(PdfValidatorEmbedded, MarksForTheAssociationCheck)
{
    SKIP_WITHOUT_FIXTURES();
    struct SCase {
        char const* szFile;
        TPDFCompliance compliance;
        bool bPrepare;
        int nFlags;
    } const cases[] = {
        // Reached through the tree only: embedded outside AF.
        {"rule_good.pdf", ePDFA3b, false, CValidator::eObjFlagEmbeddedFile},
        // Through the tree and AF.
        {"rule_tree_and_af.pdf", ePDFA3b, false,
         CValidator::eObjFlagEmbeddedFile | CValidator::eObjFlagAssociatedFile},
        {"rule_tree_and_af.pdf", ePDFA2b, false, CValidator::eObjFlagEmbeddedFile},
        {"rule_tree_and_af.pdf", ePDFA2b, true, CValidator::eObjFlagEmbeddedFile | CValidator::eObjFlagAssociatedFile},
        // Through AF only.
        {"rule_af_only.pdf", ePDFA3b, false, CValidator::eObjFlagAssociatedFile},
    };
    for (auto const& c : cases) {
        CSetup setup(Bytes(c.szFile));
        setup.m_validator.SetPrepareToConvert(c.bPrepare);
        setup.Run(c.compliance);
        int nSpec = FirstFileSpecNumber(c.szFile);
        if (nSpec < 0) {
            // The AF array's first element.
            std::string const json =
                RunCommand("qpdf --json=1 --json-key=objects " + ShellQuote(Fixtures() + "/" + c.szFile));
            std::smatch m;
            ASSERT_TRUE(std::regex_search(json, m, std::regex("\"/AF\": \\[\\s*\"(\\d+) 0 R\""))) << c.szFile;
            nSpec = std::stoi(m[1]);
        }
        int const nMask = CValidator::eObjFlagEmbeddedFile | CValidator::eObjFlagAssociatedFile;
        EXPECT_EQ(setup.m_validator.GetObjFlag(nSpec) & nMask, c.nFlags) << c.szFile << " " << c.bPrepare;
        // Each stream examined once, however many file specs and EF keys name it, and a
        // file spec met again is not walked again.
        EXPECT_EQ(setup.m_validator.m_streams.size(), 1u) << c.szFile;
        EXPECT_EQ(setup.m_validator.m_nStreamCalls, 1) << c.szFile;
    }
}

TEST(PdfValidatorEmbedded, TreeWalkReachesWhatPdfdetachLists)
{
    SKIP_WITHOUT_FIXTURES();
    if (!vorlex_test::HaveTool("pdfdetach"))
        GTEST_SKIP() << "needs pdfdetach (poppler-utils)";
    for (char const* szFile : {"rule_good.pdf", "rule_kids.pdf", "rule_rf.pdf", "c2_claims.pdf", "chain3.pdf"}) {
        std::string const list = RunCommand("pdfdetach -list " + ShellQuote(Fixtures() + "/" + szFile) + " 2>/dev/null");
        std::set<std::string> listed;
        std::istringstream in(list);
        std::string line;
        while (std::getline(in, line)) {
            std::smatch m;
            if (std::regex_match(line, m, std::regex("\\d+: (.*)")))
                listed.insert(m[1]);
        }
        ASSERT_FALSE(listed.empty()) << szFile << ": " << list;
        CSetup setup(Bytes(szFile));
        setup.Run(ePDFA3b);
        std::set<std::string> const walked(setup.m_validator.m_streams.begin(), setup.m_validator.m_streams.end());
        if (std::string(szFile) == "rule_rf.pdf")
            // pdfdetach lists the file spec by its name; the walk the related files.
            EXPECT_EQ(walked, (std::set<std::string>{"part1", "part2"})) << szFile;
        else
            EXPECT_EQ(walked, listed) << szFile;
    }
}

TEST(PdfValidatorEmbedded, ProfileRules)
{
    SKIP_WITHOUT_FIXTURES();
    struct SCase {
        char const* szProfile;
        char const* szFile;
        std::map<TPDFErrorCode, int> expected;
    } const cases[] = {
        {"[document]\nProhibitEmbeddedFiles=true\n", "rule_good.pdf", {{0x83510103u, 1}}},
        {"[document]\nProhibitEmbeddedFiles=true\n", "rule_rf.pdf", {{0x83510103u, 3}}},
        {"[document]\nEmbeddedFiles=1\nEmbeddedFile1=*.txt\n", "rule_good.pdf", {}},
        {"[document]\nEmbeddedFiles=1\nEmbeddedFile1=*.xml\n", "rule_good.pdf", {{0x83510102u, 1}}},
        {"[document]\nEmbeddedFiles=1\nEmbeddedFile1=part*\n", "rule_rf.pdf", {}},
        {"[document]\nEmbeddedFiles=1\nEmbeddedFile1=part2\n", "rule_rf.pdf", {{0x83510102u, 2}}},
    };
    for (auto const& c : cases) {
        CSetup setup(Bytes(c.szFile));
        ASSERT_TRUE(setup.m_validator.SetProfile(MemoryOf(c.szProfile)));
        setup.Run(ePDF17);
        std::map<TPDFErrorCode, int> got;
        for (auto const& [code, n] : setup.m_validator.Codes())
            if (code == 0x83510103u || code == 0x83510102u)
                got[code] = n;
        EXPECT_EQ(got, c.expected) << c.szProfile << " " << c.szFile << "\n" << setup.m_validator.Dump();
    }
    CSetup setup(Bytes("rule_good.pdf"));
    ASSERT_TRUE(setup.m_validator.SetProfile(MemoryOf("[document]\nProhibitEmbeddedFiles=true\n")));
    setup.Run(ePDF17);
    EXPECT_EQ(setup.m_validator.Messages(0x83510103u),
              std::vector<std::string>{"The file attachment \"a.txt\" is not allowed."});
}

// ---------------------------------------------------------------------------------------
// Embedded PDF files and the nested validation

namespace {

// The records of a PDF validated on its own, as "code message".
std::multiset<std::string> Standalone(std::string const& bytes, TPDFCompliance compliance, bool& bFindingSeen)
{
    CSetup setup(bytes);
    setup.Run(compliance);
    bFindingSeen = setup.m_validator.GetFindingSeen();
    std::multiset<std::string> out;
    for (auto const* p : setup.m_validator.Records())
        out.insert(Hex(p->m_code) + " " + vorlex_test::A(p->m_szMessage));
    return out;
}

std::multiset<std::string> RecordsOf(CEmbeddedValidator const& v, std::string const& file)
{
    std::multiset<std::string> out;
    for (auto const* p : v.Records())
        if (CEmbeddedValidator::File(p) == file)
            out.insert(Hex(p->m_code) + " " + vorlex_test::A(p->m_szMessage));
    return out;
}

} // namespace

TEST(PdfValidatorEmbedded, NestedRecordsJoinTheOuterReport)
{
    SKIP_WITHOUT_FIXTURES();
    CSetup setup(Bytes("c2_nonconforming.pdf"));
    setup.Run(ePDFA2b);
    CEmbeddedValidator const& v = setup.m_validator;
    ASSERT_EQ(v.m_nested.size(), 1u) << v.Dump();
    EXPECT_EQ(v.m_nested[0].name, "inner.pdf");
    EXPECT_EQ(v.m_nested[0].compliance, ePDFA2b) << "claims nothing: validated as PDF/A-2b";
    EXPECT_FALSE(v.m_nested[0].bResult);
    EXPECT_EQ(v.Messages(c_errNotPdfA),
              std::vector<std::string>{"The embedded file 'inner.pdf' must be PDF/A compliant."});

    // The embedded file's findings are those of its own validation, each naming it.
    bool bSeen = false;
    std::multiset<std::string> const alone = Standalone(Bytes("plain.pdf"), ePDFA2b, bSeen);
    EXPECT_TRUE(bSeen);
    std::multiset<std::string> nested = RecordsOf(v, "inner.pdf");
    // The verdict finding of the nested validation is one of its records too.
    EXPECT_EQ(nested, alone) << v.Dump();

    // After the outer records made before the nested validation, in one run, followed
    // by the outer finding that the nested validation failed.
    auto const records = v.Records();
    int nFirst = -1, nLast = -1, nNotPdfA = -1;
    for (auto const* p : records) {
        if (CEmbeddedValidator::File(p) == "inner.pdf") {
            if (nFirst < 0)
                nFirst = p->m_nIndex;
            nLast = p->m_nIndex;
        } else if (p->m_code == c_errNotPdfA) {
            nNotPdfA = p->m_nIndex;
        }
    }
    ASSERT_GE(nFirst, 0);
    EXPECT_EQ(nLast - nFirst + 1, static_cast<int>(nested.size())) << "one run";
    EXPECT_GT(nNotPdfA, nLast);

    // The outer verdict and categories come from the outer findings only.
    std::uint32_t nOuter = 0;
    for (auto const* p : records)
        if (CEmbeddedValidator::File(p).empty() && (p->m_code & 0x80008000u) != 0)
            nOuter |= static_cast<std::uint32_t>(p->m_nCategory);
    EXPECT_EQ(v.GetIssueCategories(), nOuter) << v.Dump();
    EXPECT_NE(nOuter & eIssueEmbeddedFile, 0u);
    EXPECT_FALSE(v.IsConforming()) << "0x00418610 counts";

    // The same container without the failing check of the embedded file conforms when
    // its outer records are clean apart from it.
    bool bOuterClean = true;
    for (auto const* p : records)
        if (CEmbeddedValidator::File(p).empty() && p->m_code != c_errNotPdfA && p->m_code != 0x83410612u &&
            (p->m_code & 0x80008000u) != 0)
            bOuterClean = false;
    bool bGsSeen = false;
    Standalone(Bytes("gs_a2.pdf"), ePDFA2b, bGsSeen);
    EXPECT_EQ(bOuterClean, !bGsSeen) << "the container is ghostscript's output plus the attachment";
}

TEST(PdfValidatorEmbedded, EmbeddedPdfValidatedAsItsClaimOrPdfA2b)
{
    SKIP_WITHOUT_FIXTURES();
    CSetup setup(Bytes("c2_claims.pdf"));
    setup.Run(ePDFA2b);
    std::map<std::string, TPDFCompliance> got;
    for (auto const& n : setup.m_validator.m_nested)
        got[n.name] = n.compliance;
    EXPECT_EQ(got, (std::map<std::string, TPDFCompliance>{{"a1.pdf", ePDFA1b}, {"a3.pdf", ePDFA2b},
                                                           {"none.pdf", ePDFA2b}}));
    // Each with the records of its own validation under that compliance: of the file
    // pdfdetach -saveall writes, and of the fixture it was made from.
    std::string const saved = vorlex_test::NewScratchFolder("pdfa-embedded-saved");
    bool const bDetach = vorlex_test::HaveTool("pdfdetach");
    if (bDetach)
        RunCommand("pdfdetach -saveall -o " + ShellQuote(saved) + " " + ShellQuote(Fixtures() + "/c2_claims.pdf"));
    for (auto const& [name, file, compliance] :
         {std::tuple{"a1.pdf", "claims_a1b.pdf", ePDFA1b}, std::tuple{"a3.pdf", "claims_a3b.pdf", ePDFA2b},
          std::tuple{"none.pdf", "plain.pdf", ePDFA2b}}) {
        bool bSeen = false;
        EXPECT_EQ(RecordsOf(setup.m_validator, name), Standalone(Bytes(file), compliance, bSeen)) << name;
        if (bDetach) {
            std::string const detached = vorlex_test::ReadFile(saved + "/" + name);
            EXPECT_EQ(detached, Bytes(file)) << name;
            EXPECT_EQ(RecordsOf(setup.m_validator, name), Standalone(detached, compliance, bSeen)) << name;
        }
    }

    // ghostscript's PDF/A-2 output embedded: 0x00418610 exactly when it does not pass on
    // its own.
    CSetup conforming(Bytes("c2_conforming.pdf"));
    conforming.Run(ePDFA2b);
    bool bSeen = false;
    std::multiset<std::string> const alone = Standalone(Bytes("gs_a2.pdf"), ePDFA2b, bSeen);
    ASSERT_EQ(conforming.m_validator.m_nested.size(), 1u);
    EXPECT_EQ(conforming.m_validator.m_nested[0].bResult, !bSeen);
    EXPECT_EQ(conforming.m_validator.Codes().count(c_errNotPdfA), bSeen ? 1u : 0u) << conforming.m_validator.Dump();
    EXPECT_EQ(RecordsOf(conforming.m_validator, "inner.pdf"), alone);
}

TEST(PdfValidatorEmbedded, NonPdfAndPartThreeAttachments)
{
    SKIP_WITHOUT_FIXTURES();
    struct SCase {
        char const* szFile;
        TPDFCompliance compliance;
        std::map<TPDFErrorCode, int> expected;
        std::size_t nNested;
    } const cases[] = {
        // An XML attachment is no PDF file: a finding under PDF/A-2 only.
        {"c2_xml.pdf", ePDFA2b, {{c_errNotPdf, 1}}, 0},
        {"c3_xml.pdf", ePDFA3b, {}, 0},
        // Under PDF/A-3 an embedded PDF is opened for its claim, not validated.
        {"c3_pdf.pdf", ePDFA3b, {}, 0},
        {"c2_nonconforming.pdf", ePDFA3b, {{0x00418604u, 1}, {0x0041880Bu, 1}}, 0},
        {"c2_nonconforming.pdf", ePDFA1b, {{0x03418613u, 1}, {0x00418608u, 1}}, 0},
    };
    for (auto const& c : cases) {
        CSetup setup(Bytes(c.szFile));
        setup.Run(c.compliance);
        EXPECT_EQ(setup.m_validator.Codes(), c.expected)
            << c.szFile << " as " << Hex(c.compliance) << "\n"
            << setup.m_validator.Dump();
        EXPECT_EQ(setup.m_validator.m_nested.size(), c.nNested) << c.szFile;
    }
    CSetup xml(Bytes("c2_xml.pdf"));
    xml.Run(ePDFA2b);
    EXPECT_EQ(xml.m_validator.Messages(c_errNotPdf),
              std::vector<std::string>{"The embedded file 'invoice.xml' is not a PDF file."});
}

TEST(PdfValidatorEmbedded, NestedValidationStopsWithTheOuter)
{
    SKIP_WITHOUT_FIXTURES();
    // Stop on error passes to the nested validator: it stops at its first counted
    // finding, its records so far are moved, and the outer one stops on 0x00418610.
    CSetup setup(Bytes("c2_nonconforming.pdf"));
    ASSERT_TRUE(setup.m_validator.Open(setup.m_pStream.get(), CTextString(""), ePDFA2b));
    setup.m_validator.SetStopOnError(true);
    EXPECT_FALSE(setup.m_validator.Validate());
    CEmbeddedValidator const& v = setup.m_validator;
    ASSERT_EQ(v.m_nested.size(), 1u);
    EXPECT_FALSE(v.m_nested[0].bResult);
    std::multiset<std::string> const nested = RecordsOf(v, "inner.pdf");
    bool bSeen = false;
    std::multiset<std::string> const all = Standalone(Bytes("plain.pdf"), ePDFA2b, bSeen);
    EXPECT_FALSE(nested.empty());
    // One finding, then the stop and the verdict.
    EXPECT_EQ(nested.size(), 3u) << v.Dump();
    EXPECT_TRUE(all.count(*nested.begin())) << v.Dump();
    // The nested validation records where it stopped.
    EXPECT_TRUE(std::any_of(nested.begin(), nested.end(), [](std::string const& r) { return r.rfind("0x80410601", 0) == 0; }))
        << v.Dump();
    EXPECT_EQ(v.Messages(c_errNotPdfA).size(), 1u) << v.Dump();
}

TEST(PdfValidatorEmbedded, TwoLevelsDeep)
{
    SKIP_WITHOUT_FIXTURES();
    CSetup setup(Bytes("c2_two_deep.pdf"));
    setup.Run(ePDFA2b);
    CEmbeddedValidator const& v = setup.m_validator;
    ASSERT_EQ(v.m_nested.size(), 1u);
    EXPECT_EQ(v.m_nested[0].name, "middle.pdf");
    EXPECT_FALSE(v.m_nested[0].bResult);
    // The middle document's own report is the nonconforming container's report: its
    // records and those of the PDF it embeds, under their names.
    CSetup middle(Bytes("c2_nonconforming.pdf"));
    middle.Run(ePDFA2b);
    EXPECT_EQ(RecordsOf(v, "middle.pdf"), RecordsOf(middle.m_validator, ""));
    EXPECT_EQ(RecordsOf(v, "inner.pdf"), RecordsOf(middle.m_validator, "inner.pdf"));
    EXPECT_FALSE(RecordsOf(v, "inner.pdf").empty());
    EXPECT_EQ(v.Messages(c_errNotPdfA).size(), 2u) << v.Dump();

    // The levels share the copy limit: with room for the middle file and less than the
    // inner one beyond it, the middle validation refuses the inner file.
    long long const nMiddle = static_cast<long long>(Bytes("c2_nonconforming.pdf").size());
    long long const nInner = static_cast<long long>(Bytes("plain.pdf").size());
    CSetup bounded(Bytes("c2_two_deep.pdf"));
    bounded.m_validator.SetMaxEmbeddedFileSize(nMiddle + nInner / 2);
    bounded.Run(ePDFA2b);
    std::vector<std::string> refused;
    for (auto const* p : bounded.m_validator.Records())
        if (p->m_code == c_errNotPdfA)
            refused.push_back(CEmbeddedValidator::File(p) + ": " + vorlex_test::A(p->m_szMessage));
    EXPECT_EQ(refused, (std::vector<std::string>{"middle.pdf: The embedded file 'inner.pdf' must be PDF/A compliant.",
                                                 ": The embedded file 'middle.pdf' must be PDF/A compliant."}))
        << bounded.m_validator.Dump();
    EXPECT_TRUE(RecordsOf(bounded.m_validator, "inner.pdf").empty());
}

TEST(PdfValidatorEmbedded, NestingEndsAtTheBound)
{
    SKIP_WITHOUT_FIXTURES();
    CSetup setup(Bytes("chain12.pdf"));
    setup.Run(ePDFA2b);
    CEmbeddedValidator const& v = setup.m_validator;
    std::set<std::string> files;
    std::vector<std::string> refused;
    for (auto const* p : v.Records()) {
        files.insert(CEmbeddedValidator::File(p));
        if (p->m_code == c_errNotPdfA)
            refused.push_back(CEmbeddedValidator::File(p) + ": " + vorlex_test::A(p->m_szMessage));
    }
    // Level n is validated by the validator n levels down; the eighth does not open the
    // ninth, and every level above fails with it.
    static_assert(CValidator::c_nMaxEmbeddedDepth == 8);
    std::vector<std::string> expected;
    for (int n = 9; n >= 1; --n)
        expected.push_back((n == 1 ? std::string() : "level" + std::to_string(n - 1) + ".pdf") +
                           ": The embedded file 'level" + std::to_string(n) + ".pdf' must be PDF/A compliant.");
    EXPECT_EQ(refused, expected) << v.Dump();
    for (int n = 9; n <= 12; ++n)
        EXPECT_EQ(files.count("level" + std::to_string(n) + ".pdf"), 0u) << n;
    EXPECT_EQ(files.count("level8.pdf"), 1u);
}

// ---------------------------------------------------------------------------------------
// Data that decodes to far more than it takes in the file

namespace {

long long StatusKb(char const* szKey)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(szKey, 0) == 0)
            return std::atoll(line.c_str() + std::strlen(szKey));
    return -1;
}

int TempCopies()
{
    int n = 0;
    if (DIR* pDir = opendir(vorlex_test::TempDir().c_str())) {
        while (dirent* pEntry = readdir(pDir))
            n += std::strncmp(pEntry->d_name, "qxk", 3) == 0 ? 1 : 0;
        closedir(pDir);
    }
    return n;
}

} // namespace

TEST(PdfValidatorEmbedded, FlateBombIsRefused)
{
    SKIP_WITHOUT_FIXTURES();
    // Two gigabytes of zeros: no PDF header, nothing is copied.
    {
        CSetup setup(Bytes("bomb_zeros.pdf"));
        setup.Run(ePDFA2b);
        EXPECT_EQ(setup.m_validator.Messages(c_errNotPdf),
                  std::vector<std::string>{"The embedded file 'bomb.bin' is not a PDF file."});
        EXPECT_TRUE(setup.m_validator.m_nested.empty());
    }
    // A PDF header, then zeros: the copy in memory stops at the default limit; the peak
    // resident size shows that far less than the decoded size was held.
    {
        std::ofstream("/proc/self/clear_refs") << "5";
        long long const nBefore = StatusKb("VmRSS:");
        CSetup setup(Bytes("bomb_pdf.pdf"));
        setup.m_validator.SetNoTempFiles(true);
        EXPECT_EQ(setup.m_validator.GetMaxEmbeddedFileSize(), 0);
        setup.Run(ePDFA2b);
        long long const nPeak = StatusKb("VmHWM:");
        EXPECT_EQ(setup.m_validator.GetEmbeddedFileSizeLimit(), CValidator::c_nDefaultMaxEmbeddedFileSize);
        EXPECT_EQ(setup.m_validator.Messages(c_errNotPdfA),
                  std::vector<std::string>{"The embedded file 'bomb.bin' must be PDF/A compliant."});
        EXPECT_TRUE(setup.m_validator.m_nested.empty());
        if (nBefore > 0 && nPeak > 0) {
            EXPECT_LT(nPeak - nBefore, 1024LL * 1024) << "kB beyond the start: the copy is bounded";
        }
    }
    // A temporary file, with a limit of one megabyte: it is removed again.
    {
        int const nCopies = TempCopies();
        CSetup setup(Bytes("bomb_pdf.pdf"));
        setup.m_validator.SetMaxEmbeddedFileSize(1 << 20);
        setup.Run(ePDFA2b);
        EXPECT_EQ(setup.m_validator.Messages(c_errNotPdfA).size(), 1u);
        EXPECT_EQ(TempCopies(), nCopies);
    }
    // PDF/A-3 asks nothing of the data: refused without a finding.
    {
        CSetup setup(Bytes("bomb_pdf.pdf"));
        setup.m_validator.SetMaxEmbeddedFileSize(1 << 20);
        setup.Run(ePDFA3b);
        EXPECT_TRUE(setup.m_validator.Messages(c_errNotPdfA).empty());
        EXPECT_TRUE(setup.m_validator.Messages(c_errNotPdf).empty());
    }
}

TEST(PdfValidatorEmbedded, CopyThatCannotBeMade)
{
    SKIP_WITHOUT_FIXTURES();
    // No temporary file can be made: the copy fails, the stream is given up with
    // 0x80410101, and the walk goes on.
    std::string const bytes = Bytes("c2_nonconforming.pdf");
    std::string const saved = vorlex_test::TempDir();
    setenv("PDFTMPDIR", (saved + "/no/such/folder").c_str(), 1);
    CSetup setup(bytes);
    setup.Run(ePDFA2b);
    setenv("PDFTMPDIR", saved.c_str(), 1);
    EXPECT_EQ(setup.m_validator.Messages(0x80410101u), std::vector<std::string>{"The file couldn't be opened."})
        << setup.m_validator.Dump();
    for (auto const* p : setup.m_validator.Records())
        if (p->m_code == 0x80410101u) {
            EXPECT_EQ(p->m_nCategory, 0x80000);
        }
    EXPECT_TRUE(setup.m_validator.m_nested.empty());
    EXPECT_TRUE(setup.m_validator.Messages(c_errNotPdfA).empty());
    // In memory it is made.
    CSetup memory(bytes);
    memory.m_validator.SetNoTempFiles(true);
    setenv("PDFTMPDIR", (saved + "/no/such/folder").c_str(), 1);
    memory.Run(ePDFA2b);
    setenv("PDFTMPDIR", saved.c_str(), 1);
    EXPECT_EQ(memory.m_validator.m_nested.size(), 1u);
}

TEST(PdfValidatorEmbedded, EmbeddedFdfDoesNotOpenWhatItNames)
{
    SKIP_WITHOUT_FIXTURES();
    // An FDF or XFDF file naming a PDF on this machine, with a PDF header in its first
    // bytes: the file it names is neither opened nor validated. The XFDF file is no PDF;
    // the FDF file opens as a (broken) PDF of its own.
    std::string const target = Fixtures() + "/plain.pdf";
    bool bXfdf = false;
    for (std::string const& fdf :
         {"%FDF-1.2\n%PDF-1.7\n1 0 obj\n<< /FDF << /F (" + target + ") /Fields [] >> >>\nendobj\ntrailer\n<< /Root 1 0 R "
          ">>\n%%EOF\n",
          "<?xml version=\"1.0\"?>\n<!-- %PDF-1.7 -->\n<xfdf xmlns=\"http://ns.adobe.com/xfdf/\"><f href=\"" + target +
              "\"/><fields/></xfdf>\n"}) {
        std::string const bytes =
            pdfawalk::Doc("/Names << /EmbeddedFiles << /Names [(x) 4 0 R] >> >>",
                          {"<< /Type /Filespec /F (x.fdf) /UF (x.fdf) /EF << /F 5 0 R >> >>", pdfawalk::Stream("", fdf)});
        CSetup setup(bytes);
        setup.Run(ePDFA2b);
        for (auto const* p : setup.m_validator.Records())
            EXPECT_NE(CEmbeddedValidator::File(p), target) << setup.m_validator.Dump();
        EXPECT_EQ(setup.m_validator.m_nested.empty(), bXfdf) << setup.m_validator.Dump();
        if (bXfdf) {
            EXPECT_EQ(setup.m_validator.Messages(c_errNotPdf),
                      std::vector<std::string>{"The embedded file 'x.fdf' is not a PDF file."})
                << setup.m_validator.Dump();
        }
        bXfdf = true;
    }
}

// ---------------------------------------------------------------------------------------
// Documents made in the test

TEST(PdfValidatorEmbedded, NoDecodedDataAndCollections)
{
    using pdfawalk::Doc;
    using pdfawalk::Stream;
    // An EF entry that is no stream has no data: not a PDF file, under every part.
    {
        std::string const bytes = Doc("/Names << /EmbeddedFiles << /Names [(x) 4 0 R] >> >>",
                                      {"<< /Type /Filespec /F (x.pdf) /UF (x.pdf) /EF << /F 5 0 R >> >>", "<< /A 1 >>"});
        // (Plain PDF versions record errors only.)
        for (TPDFCompliance compliance : {ePDFA1b, ePDFA3b}) {
            CSetup setup(bytes);
            setup.Run(compliance);
            EXPECT_EQ(setup.m_validator.Messages(c_errNotPdf),
                      std::vector<std::string>{"The embedded file 'x.pdf' is not a PDF file."})
                << Hex(compliance) << "\n"
                << setup.m_validator.Dump();
        }
    }
    // An embedded file that is a PDF header and nothing more does not open.
    {
        std::string const bytes =
            Doc("/Names << /EmbeddedFiles << /Names [(x) 4 0 R] >> >>",
                {"<< /Type /Filespec /F (x.pdf) /UF (x.pdf) /EF << /F 5 0 R >> >>", Stream("", "%PDF-1.7\n")});
        CSetup setup(bytes);
        setup.Run(ePDFA2b);
        EXPECT_EQ(setup.m_validator.Messages(c_errNotPdf).size(), 1u) << setup.m_validator.Dump();
        EXPECT_TRUE(setup.m_validator.m_nested.empty());
    }
    // A collection whose schema and sort are not dictionaries: the collection's own
    // table reports their types, and they are looked at no further.
    {
        std::string const bytes = Doc("/Collection << /Type /Collection /Schema 5 /Sort [1] >>");
        CSetup setup(bytes);
        setup.Run(ePDFA2b);
        std::vector<std::string> collection;
        for (auto const* p : setup.m_validator.Records())
            if (p->m_szContextDesc && vorlex_test::A(p->m_szContextDesc) == "collection")
                collection.push_back(Hex(p->m_code) + " " + vorlex_test::A(p->m_szMessage));
        std::sort(collection.begin(), collection.end());
        EXPECT_EQ(collection, (std::vector<std::string>{
                                  "0x8041060D The value of the key Schema must not be of type integer.",
                                  "0x8041060D The value of the key Sort must not be of type array."}))
            << setup.m_validator.Dump();
    }
}

TEST(PdfValidatorEmbedded, NestedValidationOfBytesDirectly)
{
    SKIP_WITHOUT_FIXTURES();
    // The virtual hook on its own: claimed compliance taken for 0, the findings moved,
    // the nested document's file named after the embedded file.
    CSetup setup(Bytes("rule_good.pdf"));
    setup.Run(ePDFA2b);
    int const nBefore = setup.m_validator.GetObserver().GetCount();
    std::string const inner = Bytes("claims_a1b.pdf");
    bool const bResult = setup.m_validator.OnValidateEmbeddedPdf(MemoryOf(inner), CTextString("x.pdf"), 0);
    bool bSeen = false;
    EXPECT_EQ(RecordsOf(setup.m_validator, "x.pdf"), Standalone(inner, ePDFA1b, bSeen));
    EXPECT_EQ(bResult, !bSeen);
    EXPECT_GT(setup.m_validator.GetObserver().GetCount(), nBefore);
    // Bytes that are no PDF: false, nothing recorded under the name.
    EXPECT_FALSE(setup.m_validator.OnValidateEmbeddedPdf(MemoryOf("plain text"), CTextString("y.pdf"), ePDFA2b));
    // With 0 a document claiming no PDF/A part is validated as its PDF version.
    EXPECT_TRUE(setup.m_validator.OnValidateEmbeddedPdf(MemoryOf(Bytes("plain.pdf")), CTextString("z.pdf"), 0));
    // A version that names no compliance: the nested validator reports that none was
    // given, and its record is kept.
    std::string const unknown = pdfdoctest::MakePdf({"<< /Type /Catalog /Pages 2 0 R >>",
                                                     "<< /Type /Pages /Kids [] /Count 0 >>"},
                                                    "1.9", pdfawalk::c_id);
    EXPECT_FALSE(setup.m_validator.OnValidateEmbeddedPdf(MemoryOf(unknown), CTextString("u.pdf"), 0));
    EXPECT_EQ(RecordsOf(setup.m_validator, "u.pdf"),
              (std::multiset<std::string>{"0x83410546 Invalid compliance specified."}));
}
