// The PDF/A validator's frame: Open, Validate and Close, the object flags, the error
// observer as a case table, the categories, the detail and summary reports, and the file
// structure checks on documents made per rule by pdfvalidator_fixtures.py (pikepdf),
// checked by qpdf, and on ghostscript's PDF/A output.
#include <rudadu/pdfa/pdfvalidator.h>

#include <rudadu/document/pdfdoc.h>
#include <rudadu/pdfa/pdfcontextdesc.h>
#include <rudadu/pdfa/pdfvalprofile.h>
#include <rudadu/syntax/pdferror.h>
#include <rudadu/syntax/pdffile.h>
#include <rudadu/syntax/pdfobject.h>

#include <vorlex_test_records.h>
#include <vorlex_test_tools.h>

#include <duzuru/core/ruvmessages.h>
#include <duzuru/core/ruvstream.h>
#include <duzuru/system/ruverrorhandlers.h>

#include "document/pdfdoc_testutil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

using namespace PDF;
using vorlex_test::CRecordingHandler;
using vorlex_test::RunCommand;
using vorlex_test::ShellQuote;

namespace {

// The top bit 0x80000000 marks an error and bit 0x8000 a warning, the same bits as the recording
// masks tested further down. So 0x83410612 is an error, 0x00418111 a warning that counts under
// PDF/A only, and 0x03428625 a warning of group 0x0342, which never changes the verdict.
constexpr TPDFErrorCode c_errStopped = 0x80410601u;
constexpr TPDFErrorCode c_errNotConforming = 0x83410612u;
constexpr TPDFErrorCode c_errNoCompliance = 0x83410546u;
constexpr TPDFErrorCode c_errHeaderOffset = 0x00418105u;
constexpr TPDFErrorCode c_errHeaderFormat = 0x0041811Bu;
constexpr TPDFErrorCode c_errBinaryComment = 0x00418107u;
constexpr TPDFErrorCode c_errNoID = 0x00418111u;
constexpr TPDFErrorCode c_errObjectCount = 0x00418319u;
constexpr TPDFErrorCode c_errXRefOffset = 0x00418309u;
constexpr TPDFErrorCode c_errNoMarkedContent = 0x03428625u;
constexpr TPDFErrorCode c_errNotAssociated = 0x0041880Bu;

// The codes of the file checks: none of them may appear where the file is sound.
std::vector<TPDFErrorCode> const c_fileCodes = {
    c_errHeaderOffset, c_errHeaderFormat, c_errBinaryComment, c_errNoID, c_errObjectCount, c_errXRefOffset,
    0x83510000u,       0x83510001u,       0x83510002u,        0x83510003u, 0x83510006u,     c_errNoCompliance};

// Goes into the trailer of each file MakeFile builds. Without it a PDF/A run would add c_errNoID
// to the findings, which FindingsCarryTheFileContext brings about by writing a trailer of its own.
std::string const c_id = "/ID [<00112233445566778899AABBCCDDEEFF> <00112233445566778899AABBCCDDEEFF>]";

// A one-page file with an ID; more objects may follow the page (numbered from 4).
std::string MakeFile(std::string const& version = "1.7", std::vector<std::string> const& extra = {},
                     std::string const& catalogExtra = "")
{
    // The position in this list gives the object number: the catalog is 1, the page tree 2 and the
    // page 3. The references inside the strings depend on that order, so a new object must go
    // behind these three.
    std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R " + catalogExtra + " >>",
                                        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>"};
    // The first extra object becomes number 4, the number the tests use in references such as
    // "/Metadata 4 0 R" and in GetObject(4, 0).
    objects.insert(objects.end(), extra.begin(), extra.end());
    return pdfdoctest::MakePdf(objects, version, c_id);
}

// Builds a stream object whose /Length is counted from the data, so "this is not deflated data"
// gets /Length 25. The line break before "endstream" is not counted, and it has to stay: a stream
// without it is a PDF/A finding by itself.
std::string Stream(std::string const& dict, std::string const& data)
{
    return "<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

// An XMP packet claiming the PDF/A part and conformance.
std::string Xmp(int nPart, char const* szConformance)
{
    // Xmp(2, "U") yields part 2 and conformance U, which Open(0) turns into ePDFA2u. The three
    // escaped bytes are the UTF-8 byte order mark that an XMP packet header carries.
    return "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
           "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
           "<rdf:Description rdf:about=\"\" xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\">"
           "<pdfaid:part>" +
           std::to_string(nPart) + "</pdfaid:part><pdfaid:conformance>" + szConformance +
           "</pdfaid:conformance></rdf:Description></rdf:RDF></x:xmpmeta>\n<?xpacket end=\"w\"?>";
}

// Hands the bytes over as pointer and length, so zero bytes inside a PDF do not cut it short.
// Callers keep the string alive beside the stream, as CSetup does with m_bytes.
CByteStreamPtr MemoryOf(std::string const& bytes)
{
    return CByteStreamPtr(
        new RUV::CMemoryStream(reinterpret_cast<unsigned char const*>(bytes.data()), static_cast<unsigned long>(bytes.size())));
}

// A document whose collection option can be read.
class CPeekDocument : public CDocument {
public:
    using CDocument::CDocument;
    // Makes the option that the validator's Open leaves on the document visible, since the base
    // class keeps it out of a test's reach.
    bool GetOpenCollectionDocument() const noexcept { return m_bOpenCollectionDocument; }
};

// The validator with its protected state in reach, the entry hooks recorded, and what a
// test wants done inside the walk.
class CTestValidator : public CValidator {
public:
    using CValidator::CValidator;
    using CValidator::m_bInPage;
    using CValidator::m_bInStructTree;
    using CValidator::m_bNumberLimits;
    using CValidator::m_fileSpecs;
    using CValidator::m_inconsistentColorants;
    using CValidator::m_nIssueCategories;
    using CValidator::m_nPageNo;
    using CValidator::m_nPartUpgradeHint;
    using CValidator::m_nTaggingFlags;
    using CValidator::m_pProfile;

    // Hook names in call order. Each override adds its name before it calls the base, so a hook
    // that throws or answers false is still listed. Tests push marks of their own, such as
    // "after", to see whether a call returned.
    std::vector<std::string> m_calls;
    // Mutable because OnNewValidationError is const and still has to note the code.
    mutable std::vector<TPDFErrorCode> m_newRecords;
    // The hook (by name) that answers false.
    std::string m_falseAt;
    // Runs in OnFile after the file checks, and in OnCatalog in place of the walk.
    std::function<void(CTestValidator&)> m_inFile;
    // Called before the walk. Work put here runs inside Validate, after its reset of the per-run
    // state, so flags set here last until the end steps look at them.
    std::function<void(CTestValidator&)> m_inCatalog;
    // While this is false, OnCatalog answers true without the base class. The page content is then
    // not walked, and a test sees just the findings of the frame and those it reports itself.
    bool m_bWalk = false;
    // Objects loaded after the catalog hook (the unreferenced-object pass).
    bool m_bAfterCatalog = false;
    // Object numbers in load order, repeats included. They are collected once m_bAfterCatalog is
    // set, so loads made by Open or by the earlier hooks are left out.
    std::vector<int> m_passLoads;

    // Runs the real file checks, then the test's own step. The answer depends on m_falseAt alone,
    // so a finding made in the checks can end the run here only by an exception, not by the return
    // value.
    bool OnFile(CFile* pFile) override
    {
        m_calls.push_back("OnFile");
        CValidator::OnFile(pFile);
        // Comes after the base call so that findings a test reports here follow those of the file
        // checks. If it throws, the return below is not reached and the exception passes through
        // Validate's own handling.
        if (m_inFile)
            m_inFile(*this);
        return m_falseAt != "OnFile";
    }
    bool OnEncrypt(CObjectPtr const& p) override
    {
        m_calls.push_back("OnEncrypt");
        // The base call stands on the left of &&, so the real check still runs when the test
        // forces a false answer.
        return CValidator::OnEncrypt(p) && m_falseAt != "OnEncrypt";
    }
    bool OnInfo(CObjectPtr const& p) override
    {
        m_calls.push_back("OnInfo");
        return CValidator::OnInfo(p) && m_falseAt != "OnInfo";
    }
    bool OnCatalog(CObjectPtr const& p) override
    {
        // Notes the call, runs the test's step and then, if asked, the real walk. An exception
        // from the step leaves m_bAfterCatalog false, so m_passLoads stays empty in that case.
        m_calls.push_back("OnCatalog");
        if (m_inCatalog)
            m_inCatalog(*this);
        bool const bResult = m_bWalk ? CValidator::OnCatalog(p) : true;
        // Set after the walk and not before it. Otherwise objects that the walk loads would be
        // taken for loads of the unreferenced-object pass.
        m_bAfterCatalog = true;
        return bResult && m_falseAt != "OnCatalog";
    }
    bool OnValidateEnd() override
    {
        m_calls.push_back("OnValidateEnd");
        return CValidator::OnValidateEnd();
    }
    // Keeps the code alone. The case table counts these entries to prove that a recorded finding
    // is announced exactly once and an unrecorded one not at all.
    void OnNewValidationError(CErrorRecorder::CError const& record) const override
    {
        m_newRecords.push_back(record.m_code);
    }
    void CFileEvent_OnLoadObject(CFile* pFile, int nObjNumber, int nGenNumber) override
    {
        // Tested before the base class handles the event, which then sets the loaded flag on the
        // object.
        if (m_bAfterCatalog)
            m_passLoads.push_back(nObjNumber);
        CValidator::CFileEvent_OnLoadObject(pFile, nObjNumber, nGenNumber);
    }

    // Opens the protected reporting path to the tests. Callers pass an error made with new and do
    // not delete it afterwards.
    void Report(RUV::CContextError* pError) { ReportError(pError); }

    // The records of the observer.
    std::vector<CErrorRecorder::CError const*> Records() const
    {
        // The pointers are borrowed from the observer. Close brings its count to 0, so the result
        // has to be read before Close.
        std::vector<CErrorRecorder::CError const*> out;
        for (int i = 0; i < GetObserver().GetCount(); ++i)
            out.push_back(GetObserver().GetError(i));
        return out;
    }
    // Gives the first record with the code, or null. When a code was recorded twice, as 0x80410604
    // is in the report test, only the earlier record can be examined this way.
    CErrorRecorder::CError const* Record(TPDFErrorCode code) const
    {
        for (auto const* p : Records())
            if (p->m_code == code)
                return p;
        return nullptr;
    }
    bool Has(TPDFErrorCode code) const { return Record(code) != nullptr; }
    std::string Dump() const
    {
        std::string out;
        for (auto const* p : Records()) {
            // Even with eight hex digits in both numbers and an eleven-character object number the
            // line needs 43 bytes with its end mark, so 64 are enough. The message is appended
            // outside the buffer because its length is open.
            char line[64];
            std::snprintf(line, sizeof line, "0x%08X cat 0x%X obj %d ", p->m_code, p->m_nCategory, p->m_nObjNo);
            out += line + vorlex_test::A(p->m_szMessage) + "\n";
        }
        return out;
    }
};

// A document over bytes, its handler and a validator over it.
struct CSetup {
    // Copies the bytes first and builds the stream on the copy, so a caller may pass a temporary
    // string.
    explicit CSetup(std::string const& bytes) : m_bytes(bytes), m_pStream(MemoryOf(m_bytes)), m_document(&m_handler) {}

    bool Open(TPDFCompliance compliance) { return m_validator.Open(m_pStream.get(), CTextString(""), compliance); }
    // Validates even when Open failed. The result is that of Validate alone, and the outcome of
    // Open is kept in m_bOpened.
    bool Run(TPDFCompliance compliance)
    {
        m_bOpened = Open(compliance);
        return m_validator.Validate();
    }

    // The order of these members matters, because they are built from top to bottom and destroyed
    // in reverse. The stream needs the bytes, the document the handler and the validator the
    // document, so the validator goes first at the end while all it refers to still exists.
    std::string m_bytes;
    CByteStreamPtr m_pStream;
    CRecordingHandler m_handler;
    CPeekDocument m_document;
    CTestValidator m_validator{&m_document};
    bool m_bOpened = false;
};

// Writes the full eight digits, so c_errNoID shows as 0x00418111 in a failure text and can be
// searched for in that form.
std::string Hex(TPDFErrorCode code)
{
    char sz[16];
    std::snprintf(sz, sizeof sz, "0x%08X", code);
    return sz;
}

} // namespace

// ---------------------------------------------------------------------------------------
// Object flags and the object-number guard

TEST(PdfValidator, ObjectFlagsGrowOrAndMoveOut)
{
    CSetup setup(MakeFile());
    CTestValidator& v = setup.m_validator;
    // The flag value is 0, yet each call still makes room for its object: numbers 0 to 9 give a
    // count of 10. The table is used here without any open file.
    for (int i = 0; i < 10; ++i)
        v.AddObjFlag(i, 0);
    EXPECT_EQ(v.GetObjFlagCount(), 10);
    // A negative number must neither grow the table nor write in front of it.
    v.AddObjFlag(-1, 0x10);
    EXPECT_EQ(v.GetObjFlagCount(), 10);
    v.AddObjFlag(1000, 0x10);
    // The table grows to the highest number plus one, 1000 + 1, and the gap between 10 and 999 is
    // filled with zeros.
    ASSERT_EQ(v.GetObjFlagCount(), 1001);
    for (int i = 10; i < 1000; ++i)
        ASSERT_EQ(v.GetObjFlag(i), 0) << i;
    EXPECT_EQ(v.GetObjFlag(1000), 0x10);
    // Flags are joined by OR and not replaced: 0x10 and 0x800 give 0x810.
    v.AddObjFlag(1000, 0x800);
    EXPECT_EQ(v.GetObjFlag(1000), 0x810);
    // A hostile number grows nothing.
    v.AddObjFlag(0x7FFFFFF0, 1);
    EXPECT_EQ(v.GetObjFlagCount(), 1001);

    RUV::CBasicArray<int> flags;
    // The target starts with one entry of its own. A size of 1001 and not 1002 afterwards shows
    // that the old content is replaced and not appended to.
    flags.push_back(7);
    v.GetObjFlags(flags);
    EXPECT_EQ(flags.size(), 1001);
    EXPECT_EQ(flags[1000], 0x810);
    EXPECT_EQ(v.GetObjFlagCount(), 0);
    // The first call left the validator's table empty, so a second one empties the target as well.
    // A caller that wants to keep the flags must not fetch them twice into the same array.
    v.GetObjFlags(flags);
    EXPECT_EQ(flags.size(), 0);
}

TEST(PdfValidator, ObjectNumberGuardOnlyForIndirectObjects)
{
    CSetup setup(MakeFile());
    ASSERT_TRUE(setup.Open(ePDF17));
    CTestValidator& v = setup.m_validator;
    // A number that belongs to neither guard, so the last checks can tell a restored 5 from a
    // leftover 2 or 3.
    v.SetObjNo(5);
    {
        CObjectNumberGuard const guard(&v, setup.m_document.GetFile()->GetObject(2, 0));
        EXPECT_EQ(v.GetObjNo(), 2);
        {
            // This 4 is the value of a direct integer and not an object number. The guard has to
            // keep the 2 of the enclosing object, so that a finding in a direct value is reported
            // at the indirect object holding it.
            CObjectNumberGuard const direct(&v, pdfdoctest::Int(4));
            EXPECT_EQ(v.GetObjNo(), 2);
        }
        EXPECT_EQ(v.GetObjNo(), 2);
    }
    EXPECT_EQ(v.GetObjNo(), 5);
    // Restored also when a check throws through it.
    try {
        // The throw below unwinds this guard, whose destructor has to put the 5 back. Without
        // that, findings after a failed check would name object 3.
        CObjectNumberGuard const guard(&v, setup.m_document.GetFile()->GetObject(3, 0));
        throw 1;
    } catch (int) {
    }
    EXPECT_EQ(v.GetObjNo(), 5);
}

// ---------------------------------------------------------------------------------------
// Open

TEST(PdfValidator, OpenTakesClaimedComplianceAndPreparesTheFile)
{
    std::string const xmp = Xmp(2, "U");
    // The metadata stream is the first extra object, hence number 4 in the catalog entry. The
    // header says plain 1.7, so ePDFA2u below can come only from the XMP claim.
    CSetup setup(MakeFile("1.7", {Stream("/Type /Metadata /Subtype /XML", xmp)}, "/Metadata 4 0 R"));
    CTestValidator& v = setup.m_validator;
    // Set before Open on purpose, to show that Open resets it. Tests that need to stop on an error
    // therefore set it after Open.
    v.SetStopOnError(true);
    v.m_bStrictMode = true;
    // A compliance of 0 asks Open to take the one the file claims.
    ASSERT_TRUE(setup.Open(0));
    EXPECT_EQ(v.GetCompliance().GetCompliance(), ePDFA2u);
    EXPECT_FALSE(v.GetStopOnError()) << "Open clears stop on error";
    // Used again after Close, which takes the validator's listener off the file but leaves the
    // document and its file in place.
    CFile* const pFile = setup.m_document.GetFile();
    EXPECT_EQ(pFile->GetValidateCompliance().GetCompliance(), ePDFA2u);
    EXPECT_TRUE(pFile->GetValidationChecks());
    EXPECT_FALSE(setup.m_document.GetOpenCollectionDocument());
    EXPECT_TRUE(v.GetObserver().IsStarted());
    EXPECT_GT(pFile->GetListenerCount(), 0);
    // Objects read while opening are marked loaded.
    EXPECT_NE(v.GetObjFlag(1) & CValidator::eObjFlagLoaded, 0);
    EXPECT_TRUE(v.Close());
    EXPECT_FALSE(v.GetObserver().IsStarted());
    EXPECT_EQ(pFile->GetListenerCount(), 0);
}

TEST(PdfValidator, OpenSetsTheCollectionOptionBelowPdf17Only)
{
    // PDF/A-1 builds on PDF 1.4 and falls on the lower side of the boundary, while parts 2 and 3
    // build on PDF 1.7 and fall on the upper side.
    struct SCase {
        TPDFCompliance compliance;
        bool bCollection;
    } const cases[] = {{ePDF14, true}, {ePDFA1b, true}, {ePDF16, true}, {ePDF17, false}, {ePDFA2b, false},
                       {ePDFA3a, false}};
    for (SCase const& c : cases) {
        // A fresh document per case, since Open changes an option of the document that would carry
        // over into the next case.
        CSetup setup(MakeFile());
        ASSERT_TRUE(setup.Open(c.compliance));
        EXPECT_EQ(setup.m_document.GetOpenCollectionDocument(), c.bCollection) << Hex(c.compliance);
        // A plain version registers no listener.
        EXPECT_EQ(setup.m_document.GetFile()->GetListenerCount() > 0, CCompliance(c.compliance).IsPDFA());
    }
}

TEST(PdfValidator, OpenWithoutClaimReportsInvalidCompliance)
{
    // PDF 1.9 has no compliance value and no XMP claims one.
    CSetup setup(MakeFile("1.9"));
    CTestValidator& v = setup.m_validator;
    EXPECT_FALSE(setup.Open(0));
    // The finding is recorded although Open fails, so a caller can learn the reason without
    // calling Validate.
    CErrorRecorder::CError const* pRecord = v.Record(c_errNoCompliance);
    ASSERT_NE(pRecord, nullptr) << v.Dump();
    EXPECT_EQ(vorlex_test::A(pRecord->m_szMessage), "Invalid compliance specified.");
    EXPECT_EQ(pRecord->m_nCategory, 0) << "made without a category, none is added";
    EXPECT_EQ(v.GetIssueCategories(), 0u);

    // A stream that is no PDF at all: Open fails without the compliance finding.
    CSetup broken("no pdf here");
    // Two failures have to stay apart: a file that cannot be read at all, and a readable one whose
    // compliance is not known.
    EXPECT_FALSE(broken.Open(0));
    EXPECT_FALSE(broken.m_validator.Has(c_errNoCompliance));
}

TEST(PdfValidator, OpenSavesWhatTheFileLayerFound)
{
    // A startxref that points nowhere: the table is rebuilt while opening.
    std::string bytes = MakeFile();
    // Searches from the end to reach the last startxref. All that follows is replaced, so the
    // offset becomes 17, where no cross-reference table begins.
    std::size_t const at = bytes.rfind("startxref\n");
    bytes = bytes.substr(0, at) + "startxref\n17\n%%EOF\n";
    {
        CSetup setup(bytes);
        CTestValidator& v = setup.m_validator;
        // The damage does not make Open fail. It shows only as a finding, already counted before
        // Validate is called.
        ASSERT_TRUE(setup.Open(ePDFA2b));
        EXPECT_TRUE(v.Has(c_errXRefOffset)) << v.Dump();
        EXPECT_FALSE(v.IsConforming());
        EXPECT_NE(v.GetIssueCategories() & eIssueFormat, 0u);
        // True means that the run reached its end, not that the file conforms. The verdict has to
        // be asked for separately with IsConforming.
        EXPECT_TRUE(v.Validate());
        EXPECT_FALSE(v.IsConforming()) << "Validate starts from what Open saved";
        EXPECT_TRUE(v.GetFindingSeen());
        EXPECT_NE(v.GetIssueCategories() & eIssueFormat, 0u);
        // The closing finding is added by the end steps of Validate when an earlier finding
        // spoiled the verdict. Here that earlier finding comes from Open alone.
        EXPECT_TRUE(v.Has(c_errNotConforming));
    }
    {
        // Under a plain version the event is not received.
        CSetup setup(bytes);
        // The code is a warning and no listener is registered for a plain version, so the same
        // damaged bytes leave no record here.
        ASSERT_TRUE(setup.Open(ePDF17));
        EXPECT_FALSE(setup.m_validator.Has(c_errXRefOffset));
    }
}

// ---------------------------------------------------------------------------------------
// Validate

TEST(PdfValidator, ValidateWithoutOpenUsesPdf14)
{
    CRecordingHandler handler;
    CDocument document(&handler);
    std::string const bytes = MakeFile();
    CByteStreamPtr const pStream = MemoryOf(bytes);
    // The document is opened directly and not through the validator, so no compliance has been set
    // when Validate begins.
    ASSERT_TRUE(document.Open(pStream.get(), CTextString(""), false));
    CTestValidator v(&document);
    EXPECT_TRUE(v.GetCompliance().IsEmpty());
    EXPECT_TRUE(v.Validate());
    // An empty compliance is replaced by ePDF14, and the replacement stays readable after the run.
    EXPECT_EQ(v.GetCompliance().GetCompliance(), ePDF14);
    EXPECT_TRUE(v.IsConforming());
    EXPECT_EQ(v.GetObjFlagCount(), 0) << "a plain version sizes no object flags";
    EXPECT_EQ(document.GetFile()->GetListenerCount(), 0);
    EXPECT_TRUE(v.Close());
}

TEST(PdfValidator, EntryHooksInOrderAndAFalseOneEndsWithoutEndSteps)
{
    std::string const all = "OnFile OnEncrypt OnInfo OnCatalog OnValidateEnd";
    // Each row names the hook that answers false and the calls expected up to it. With "OnInfo",
    // for example, the list ends at OnInfo, so neither OnCatalog nor OnValidateEnd may follow.
    struct SCase {
        char const* szFalseAt;
        char const* szCalls;
        bool bResult;
    } const cases[] = {
        {"", "OnFile OnEncrypt OnInfo OnCatalog OnValidateEnd", true},
        {"OnFile", "OnFile", false},
        {"OnEncrypt", "OnFile OnEncrypt", false},
        {"OnInfo", "OnFile OnEncrypt OnInfo", false},
        {"OnCatalog", "OnFile OnEncrypt OnInfo OnCatalog", false},
    };
    for (SCase const& c : cases) {
        CSetup setup(MakeFile());
        CTestValidator& v = setup.m_validator;
        v.m_falseAt = c.szFalseAt;
        ASSERT_TRUE(setup.Open(ePDFA2b));
        // A hook that answers false turns the result of Validate false without recording an
        // exception, and it skips OnValidateEnd.
        EXPECT_EQ(v.Validate(), c.bResult) << c.szFalseAt;
        std::string calls;
        for (auto const& s : v.m_calls)
            calls += (calls.empty() ? "" : " ") + s;
        EXPECT_EQ(calls, c.szCalls);
        // Without the end steps the observer stays started until Close.
        EXPECT_EQ(v.GetObserver().IsStarted(), !c.bResult) << c.szFalseAt;
        // The state "validating" has to end on both ways out, although the observer is still
        // started after a false answer.
        EXPECT_FALSE(v.IsValidating());
        // Makes up for the skipped end steps by stopping the observer, so a caller must call Close
        // after a false result too.
        v.Close();
        EXPECT_FALSE(v.GetObserver().IsStarted());
    }
}

TEST(PdfValidator, UnreferencedObjectsArePassedOverForPdfAOnly)
{
    // Object 4 is referenced by nothing and its Flate data is broken; object 5 is a plain
    // unreferenced dictionary.
    std::string const broken = "this is not deflated data";
    // The extra objects take the numbers 4 and 5. The first declares the Flate filter over plain
    // text, so its data cannot be decoded.
    std::string const bytes =
        MakeFile("1.7", {Stream("/Filter /FlateDecode", broken), "<< /Unused true >>"});
    {
        CSetup setup(bytes);
        CTestValidator& v = setup.m_validator;
        ASSERT_TRUE(setup.Open(ePDFA2b));
        // Ensures that Open did load object 1. Without this, the later check that the pass leaves
        // it out could hold for the wrong reason.
        int const nLoadedAtOpen = v.GetObjFlag(1) & CValidator::eObjFlagLoaded;
        ASSERT_NE(nLoadedAtOpen, 0);
        // The broken stream data does not end the run, and the remaining objects are still
        // visited.
        EXPECT_TRUE(v.Validate());
        // A set, because the question is whether an object was loaded in the pass and not how
        // often.
        std::set<int> const loads(v.m_passLoads.begin(), v.m_passLoads.end());
        EXPECT_TRUE(loads.count(4) && loads.count(5)) << "the pass loads unreferenced objects";
        EXPECT_FALSE(loads.count(1)) << "an object loaded while opening is not visited again";
        for (int n = 1; n <= 5; ++n)
            EXPECT_NE(v.GetObjFlag(n) & CValidator::eObjFlagLoaded, 0) << n;
        // For PDF/A the flags cover the whole cross-reference table, so each object number of the
        // file has its entry.
        EXPECT_EQ(v.GetObjFlagCount(), setup.m_document.GetFile()->GetXRefTable().GetCount());
    }
    {
        CSetup setup(bytes);
        CTestValidator& v = setup.m_validator;
        ASSERT_TRUE(setup.Open(ePDF17));
        EXPECT_TRUE(v.Validate());
        // Under a plain version nothing is loaded after the catalog hook, so object 4 stays unread
        // and its broken data unnoticed.
        EXPECT_TRUE(v.m_passLoads.empty());
    }
}

TEST(PdfValidator, MarkedContentMissingInStrictLevelA)
{
    // Three conditions have to meet: strict mode, conformance level A and a missing tagging bit 4.
    // The value 3 sets bits 1 and 2 and is still reported, while 4 alone suppresses the finding.
    struct SCase {
        TPDFCompliance compliance;
        bool bStrict;
        int nTagging;
        bool bReported;
    } const cases[] = {
        {ePDFA2a, true, 0, true},   {ePDFA1a, true, 3, true},  {ePDFA3a, true, 4, false},
        {ePDFA2a, false, 0, false}, {ePDFA2b, true, 0, false}, {ePDF17, true, 0, false},
    };
    for (SCase const& c : cases) {
        CSetup setup(MakeFile());
        CTestValidator& v = setup.m_validator;
        v.m_bStrictMode = c.bStrict;
        // Set during the run because Validate clears the tagging flags at its start. A value given
        // beforehand would be lost.
        v.m_inCatalog = [&](CTestValidator& t) { t.m_nTaggingFlags |= c.nTagging; };
        ASSERT_TRUE(setup.Open(c.compliance));
        EXPECT_TRUE(v.Validate());
        CErrorRecorder::CError const* pRecord = v.Record(c_errNoMarkedContent);
        EXPECT_EQ(pRecord != nullptr, c.bReported) << Hex(c.compliance) << " " << v.Dump();
        if (pRecord) {
            EXPECT_EQ(pRecord->m_nCategory, static_cast<int>(eIssueStructure));
            // The finding is seen and has a category, but its group 0x0342 keeps the file
            // conforming. A caller that wants such findings must look at GetFindingSeen too.
            EXPECT_TRUE(v.IsConforming()) << "group 0x0342 leaves the verdict";
            EXPECT_TRUE(v.GetFindingSeen());
        }
    }
}

TEST(PdfValidator, FileSpecsOutsideAFUnderPdfA3)
{
    // Object 4 is a file specification that no other object refers to, so the test can decide by
    // itself whether it counts as associated.
    std::string const bytes = MakeFile("1.7", {"<< /Type /Filespec /F (a.txt) /UF (a.txt) >>"});
    struct SCase {
        TPDFCompliance compliance;
        bool bAssociated;
        bool bReported;
    } const cases[] = {{ePDFA3b, false, true}, {ePDFA3u, true, false}, {ePDFA2b, false, false}};
    for (SCase const& c : cases) {
        CSetup setup(bytes);
        CTestValidator& v = setup.m_validator;
        // Does by hand what the skipped walk would leave behind: the entry in the table of file
        // specifications and, if wanted, the flag on its object. The check itself runs later in
        // Validate and compares the two.
        v.m_inCatalog = [&](CTestValidator& t) {
            CObjectPtr const pSpec = setup.m_document.GetFile()->GetObject(4, 0);
            t.m_fileSpecs.AddEntry(pSpec.get());
            if (c.bAssociated)
                t.AddObjFlag(4, CValidator::eObjFlagAssociatedFile);
        };
        ASSERT_TRUE(setup.Open(c.compliance));
        EXPECT_TRUE(v.Validate());
        CErrorRecorder::CError const* pRecord = v.Record(c_errNotAssociated);
        ASSERT_EQ(pRecord != nullptr, c.bReported) << Hex(c.compliance) << v.Dump();
        if (pRecord) {
            // The table's own text with the file's name put in.
            std::string expected = vorlex_test::A(RUV::FindMessageTemplate(c_errNotAssociated));
            // The placeholder %name% is 6 characters long. If the message template lost it, find
            // would give npos and replace would throw, so the test would fail here and not pass
            // with a wrong text.
            expected.replace(expected.find("%name%"), 6, "a.txt");
            EXPECT_EQ(vorlex_test::A(pRecord->m_szMessage), expected);
            // The check runs after the walk, when the current object number no longer points to
            // the specification. The finding must still name object 4.
            EXPECT_EQ(pRecord->m_nObjNo, 4);
            EXPECT_EQ(pRecord->m_nCategory, static_cast<int>(eIssuePdf));
        }
    }
}

TEST(PdfValidator, ExceptionsEndTheWalkAndRunTheEndSteps)
{
    // An error object that is thrown is recorded under its own code. Anything else becomes
    // c_errStopped, even a bare number with the value 0x80410607 that the first row reports as
    // such.
    struct SCase {
        char const* szName;
        std::function<void()> throwIt;
        TPDFErrorCode expected;
    } const cases[] = {
        {"error object", [] { throw new RUV::CError(0x80410607u, "key", "X"); }, 0x80410607u},
        {"other", [] { throw std::runtime_error("boom"); }, c_errStopped},
        {"code", [] { throw TPDFErrorCode(0x80410607u); }, c_errStopped},
        // The shared out-of-memory error is reported as a copy and stays intact.
        {"out of memory", [] { throw const_cast<RUV::CError*>(RUV::CError::GetMemoryAllocateError()); }, 0x80308001u},
    };
    for (SCase const& c : cases) {
        CSetup setup(MakeFile());
        CTestValidator& v = setup.m_validator;
        v.m_inCatalog = [&](CTestValidator& t) {
            // Added out of order and with "Cyan" twice. The end steps sort the names and drop the
            // repeat, which leaves "Black" and "Cyan", so the list also shows whether those steps
            // ran after the throw.
            t.m_inconsistentColorants.Add("Cyan");
            t.m_inconsistentColorants.Add("Black");
            t.m_inconsistentColorants.Add("Cyan");
            // Throws last, so the names are already in the list when the walk breaks off.
            c.throwIt();
        };
        ASSERT_TRUE(setup.Open(ePDFA2b));
        EXPECT_FALSE(v.Validate()) << c.szName;
        EXPECT_TRUE(v.Has(c.expected)) << c.szName << "\n" << v.Dump();
        EXPECT_FALSE(v.IsConforming());
        EXPECT_TRUE(v.Has(c_errNotConforming)) << "the end steps ran";
        // An exception ends differently from a hook that answers false: the end steps run and the
        // observer is stopped without Close.
        EXPECT_FALSE(v.GetObserver().IsStarted());
        EXPECT_FALSE(v.IsValidating());
        // Reads the shared error object after the run. Had the validator freed or changed it, a
        // later out-of-memory report would go wrong.
        EXPECT_EQ(RUV::CError::GetMemoryAllocateError()->GetCode(), 0x80308001u);
        ASSERT_EQ(v.m_inconsistentColorants.size(), 2);
        EXPECT_STREQ(v.m_inconsistentColorants[0], "Black");
        EXPECT_STREQ(v.m_inconsistentColorants[1], "Cyan");
    }
}

// ---------------------------------------------------------------------------------------
// The observer as a case table

TEST(PdfValidatorObserver, CaseTable)
{
    // Each kind has an ordinary code and one of group 0x0342, so a row can change the group
    // without changing the severity. 0x0041860C is a warning by its bit 0x8000, and 0x00410602 has
    // neither severity bit.
    struct SKind {
        char const* szName;
        TPDFErrorCode code;
        TPDFErrorCode code0342;
    } const kinds[] = {
        {"error", 0x80410607u, 0x8342052Eu},
        {"warning", 0x0041860Cu, 0x0342C884u},
        {"information", 0x00410602u, 0x03420100u},
    };
    // Per kind, compliance and group: whether the finding reaches the observer, whether
    // it counts, and the category it then carries.
    struct SRow {
        // An index into kinds. The rows hold the two codes apart through b0342.
        int nKind;
        bool bPDFA;
        bool b0342;
        bool bReaches;
        bool bCounts;
        std::uint32_t nCategory;
    } const rows[] = {
        {0, true, false, true, true, eIssuePdf},        {0, true, true, true, true, eIssueMetadata},
        {0, false, false, true, true, eIssuePdf},       {0, false, true, true, true, eIssueMetadata},
        {1, true, false, true, true, eIssuePdf},        {1, true, true, true, true, eIssueMetadata},
        {1, false, false, false, false, 0},             {1, false, true, false, false, 0},
        {2, true, false, false, false, 0},              {2, true, true, false, false, 0},
        {2, false, false, false, false, 0},             {2, false, true, false, false, 0},
    };
    // Twelve rows, each with and without recording and with and without stopping, give 48 runs.
    // Each starts from a new document, because findings and categories add up inside a validator.
    for (SRow const& row : rows) {
        for (bool const bRecord : {true, false}) {
            for (bool const bStop : {false, true}) {
                SKind const& kind = kinds[row.nKind];
                TPDFErrorCode const code = row.b0342 ? kind.code0342 : kind.code;
                std::string const what = std::string(kind.szName) + (row.bPDFA ? " PDF/A" : " PDF") +
                                         (row.b0342 ? " 0x0342" : "") + (bRecord ? " record" : "") +
                                         (bStop ? " stop" : "");
                CSetup setup(MakeFile());
                CTestValidator& v = setup.m_validator;
                // Without details nothing is recorded, but the finding must still be classified,
                // counted and able to stop the run. The checks below therefore separate "counts"
                // from "is recorded".
                v.SetReportDetails(bRecord);
                v.m_inFile = [&](CTestValidator& t) {
                    t.Report(new RUV::CError(code));
                    // Reached only when Report returns. A finding that stops the run leaves Report
                    // by an exception, so this mark tells the two cases apart.
                    t.m_calls.push_back("after");
                };
                ASSERT_TRUE(setup.Open(row.bPDFA ? ePDFA2b : ePDF17)) << what;
                // Has to follow Open, which clears the setting.
                v.SetStopOnError(bStop);
                // A finding stops the run only if it counts, lies outside group 0x0342 and
                // stopping is on. A PDF/A warning of group 0x0342 is seen and gets its category,
                // yet the run goes on.
                bool const bStops = row.bCounts && !row.b0342 && bStop;
                EXPECT_EQ(v.Validate(), !bStops) << what;
                EXPECT_EQ(v.GetFindingSeen(), row.bCounts) << what;
                // The same exception applies to the verdict: the error 0x8342052E is seen, but the
                // file stays conforming.
                EXPECT_EQ(v.IsConforming(), !(row.bCounts && !row.b0342)) << what;
                EXPECT_EQ(v.GetIssueCategories(), row.nCategory) << what;
                // The stopping finding is classified and recorded before the throw.
                EXPECT_EQ(v.Has(code), bRecord && row.bReaches) << what << "\n" << v.Dump();
                EXPECT_EQ(std::count(v.m_newRecords.begin(), v.m_newRecords.end(), code),
                          bRecord && row.bReaches ? 1 : 0)
                    << what;
                EXPECT_EQ(std::count(v.m_calls.begin(), v.m_calls.end(), "after"), bStops ? 0 : 1) << what;
                // The closing c_errStopped goes through the same recorder, so it is absent when
                // details are off, even though Validate answers false.
                EXPECT_EQ(v.Has(c_errStopped), bStops && bRecord) << what;
                if (bStops && bRecord) {
                    EXPECT_EQ(v.Record(c_errStopped)->m_nCategory, 0) << what;
                }
                if (!bRecord) {
                    EXPECT_EQ(v.GetObserver().GetCount(), 0) << what;
                }
            }
        }
    }
}

TEST(PdfValidatorObserver, DefaultCategoriesFirstMatch)
{
    // The rows cover exceptions inside ranges, where the order of the rules decides. 0x0341851C
    // gives 0x2 although its neighbours 0x0341851B and 0x0341851D give 0x1. Codes such as
    // 0x0A070001 and 0x80410607 end at 0x2.
    struct SCase {
        TPDFErrorCode code;
        std::uint32_t nCategory;
    } const cases[] = {
        {0x00418114u, 0x1},     {0x00418309u, 0x1},     {0x0041810Du, 0x1},     {0x0341851Au, 0x1},
        {0x0341851Bu, 0x1},     {0x0341851Cu, 0x2},     {0x0341851Du, 0x1},     {0x03418526u, 0x1},
        {0x03418533u, 0x1},     {0x0341852Cu, 0x10000}, {0x0341852Fu, 0x10000}, {0x0341853Fu, 0x10000},
        {0x0341852Au, 0x100},   {0x03418616u, 0x80},    {0x0342C884u, 0x10000}, {0x0342C889u, 0x10000},
        {0x80410101u, 0x1},     {0x80410104u, 0x1},     {0x80410108u, 0x1},     {0x8041010Au, 0x1},
        {0x8041010Bu, 0x1},     {0x8041010Cu, 0x2},     {0x8041010Eu, 0x1},     {0x8041010Fu, 0x1},
        {0x80410112u, 0x4},     {0x80410119u, 0x4},     {0x8041011Cu, 0x4},     {0x8041011Du, 0x4},
        {0x80410218u, 0x1},     {0x80410301u, 0x1},     {0x80410304u, 0x1},     {0x80410305u, 0x2},
        {0x80410306u, 0x1},     {0x80410308u, 0x1},     {0x8041080Eu, 0x1},     {0x8341052Bu, 0x10000},
        {0x8341052Eu, 0x10000}, {0x8341053Du, 0x10000}, {0x8341053Eu, 0x10000}, {0x8342052Eu, 0x10000},
        {0x8342053Eu, 0x10000}, {0x0A080001u, 0x10000}, {0x8A090123u, 0x10000}, {0x0A070001u, 0x2},
        {0x80410607u, 0x2},
    };
    for (SCase const& c : cases)
        EXPECT_EQ(static_cast<std::uint32_t>(CValidatorErrorObserver::GetDefaultCategory(c.code)), c.nCategory)
            << Hex(c.code);

    // A category the finding carries is kept; none is added to the three frame codes.
    CSetup setup(MakeFile());
    CTestValidator& v = setup.m_validator;
    // Reports the same code with and without a category, so the two records differ only in where
    // the category comes from: 0x100 was given by the caller, 0x2 is added by the observer.
    v.m_inFile = [](CTestValidator& t) {
        t.Report(CValidatorErrors::Create(0x80410607u, eIssueFont, "key", "A"));
        t.Report(new RUV::CError(0x80410607u, "key", "B"));
        t.Report(new RUV::CError(c_errStopped));
    };
    ASSERT_TRUE(setup.Open(ePDFA2b));
    // The code c_errStopped is only reported here, not caused by a throw, so the run still ends
    // normally.
    EXPECT_TRUE(v.Validate());
    int nFont = 0;
    int nPdf = 0;
    for (auto const* p : v.Records()) {
        nFont += p->m_code == 0x80410607u && p->m_nCategory == 0x100 ? 1 : 0;
        nPdf += p->m_code == 0x80410607u && p->m_nCategory == 0x2 ? 1 : 0;
        if (p->m_code == c_errStopped || p->m_code == c_errNotConforming) {
            EXPECT_EQ(p->m_nCategory, 0);
        }
    }
    EXPECT_EQ(nFont, 1);
    EXPECT_EQ(nPdf, 1);
    // 0x100 from the first finding and 0x2 from the second. The frame codes add nothing to the
    // set.
    EXPECT_EQ(v.GetIssueCategories(), 0x102u);
}

TEST(PdfValidatorObserver, HintRuleTaggingAndGraphicsStateFlags)
{
    // Code 0x00418310 raises a hint of 0 to 3 but leaves 1 alone. Inside the structure tree it
    // turns 2 into 1 and sets tagging bit 2. Code 0x00418314 gives 3 only while number limits
    // apply, and the last three codes set the overflow mark without touching the hint.
    struct SCase {
        int nHintBefore;
        bool bInStructTree;
        bool bNumberLimits;
        TPDFErrorCode code;
        int nHintAfter;
        int nTagging;
        bool bOverflow;
    } const cases[] = {
        {0, false, true, 0x00418310u, 3, 0, false}, {3, false, true, 0x00418310u, 3, 0, false},
        {1, false, true, 0x00418310u, 1, 0, false}, {2, true, true, 0x00418310u, 1, 2, false},
        {0, true, true, 0x00418313u, 0, 2, false},  {0, false, true, 0x00418313u, 0, 0, false},
        {0, false, true, 0x00418314u, 3, 0, false}, {0, false, false, 0x00418314u, 0, 0, false},
        {5, false, true, 0x0041831Fu, 1, 0, false}, {0, false, true, 0x00418318u, 0, 0, true},
        {0, false, true, 0x8041031Du, 0, 0, true},  {0, false, true, 0x80410511u, 0, 0, true},
    };
    for (SCase const& c : cases) {
        CSetup setup(MakeFile());
        CTestValidator& v = setup.m_validator;
        v.m_inFile = [&](CTestValidator& t) {
            // These values are set inside the run and directly before the report, because Validate
            // resets the hint and the observer reads the state at the moment the finding arrives.
            t.m_nPartUpgradeHint = c.nHintBefore;
            t.m_bInStructTree = c.bInStructTree;
            t.m_bNumberLimits = c.bNumberLimits;
            t.Report(new RUV::CError(c.code));
        };
        ASSERT_TRUE(setup.Open(ePDFA1b));
        v.Validate();
        EXPECT_EQ(v.GetPartUpgradeHint(), c.nHintAfter) << Hex(c.code) << " from " << c.nHintBefore;
        EXPECT_EQ(v.GetTaggingFlags(), c.nTagging) << Hex(c.code);
        EXPECT_EQ(v.GetGStateOverflow(), c.bOverflow) << Hex(c.code);
    }
}

TEST(PdfValidatorObserver, StreamDefectsMarkTheObjectUnderPrepareToConvert)
{
    // The marking goes by single codes and not by ranges: 0x80300009 and 0x00418618 leave the
    // object alone while codes next to them mark it. Two further rows show that the setting is
    // required and that object number 0 marks nothing.
    struct SCase {
        TPDFErrorCode code;
        int nObjNo;
        bool bPrepare;
        bool bMarked;
    } const cases[] = {
        {0x80300003u, 4, true, true},  {0x80300002u, 4, true, true},  {0x80300008u, 4, true, true},
        {0x80300009u, 4, true, false}, {0x80300019u, 4, true, true},  {0x8030001Au, 4, true, true},
        {0x8041061Au, 4, true, true},  {0x8041061Bu, 4, true, true},  {0x0A11FFFDu, 4, true, true},
        {0x00418613u, 4, true, true},  {0x00418617u, 4, true, true},  {0x00418618u, 4, true, false},
        {0x00418619u, 4, true, true},  {0x0041861Bu, 4, true, true},  {0x0041862Eu, 4, true, true},
        {0x80300003u, 4, false, false}, {0x80300003u, 0, true, false},
    };
    for (SCase const& c : cases) {
        CSetup setup(MakeFile());
        CTestValidator& v = setup.m_validator;
        v.SetPrepareToConvert(c.bPrepare);
        // The object number travels inside the error. The validator's own current number is not
        // set here, so the mark must follow the number in the finding.
        v.m_inFile = [&](CTestValidator& t) { t.Report(new CError(c.code, c.nObjNo)); };
        ASSERT_TRUE(setup.Open(ePDFA2b));
        v.Validate();
        EXPECT_EQ((v.GetObjFlag(4) & CValidator::eObjFlagDefectiveStream) != 0, c.bMarked) << Hex(c.code);
    }
}

TEST(PdfValidatorObserver, RecordingMaskAndThresholdsPerLevel)
{
    // Level -1 stands for the default, which becomes 2 for PDF/A and 1 for a plain version. The
    // mask decides what is recorded, while the threshold must also let through what counts: under
    // PDF/A at level 1 only errors are recorded, but the threshold stays at 0x8000 so that
    // warnings still reach the verdict.
    struct SCase {
        bool bPDFA;
        int nLevel;
        int nEffective;
        std::uint32_t nMask;
        std::uint32_t nThreshold;
    } const cases[] = {
        {true, -1, 2, 0x80008000u, 0x8000u},   {false, -1, 1, 0x80000000u, 0x80000000u},
        {true, 0, 0, 0u, 0x8000u},             {false, 0, 0, 0u, 0x80000000u},
        {true, 1, 1, 0x80000000u, 0x8000u},    {false, 1, 1, 0x80000000u, 0x80000000u},
        {true, 2, 2, 0x80008000u, 0x8000u},    {false, 2, 2, 0x80008000u, 0x8000u},
        {true, 3, 3, 0xFFFFFFFFu, 0u},         {false, 3, 3, 0xFFFFFFFFu, 0u},
    };
    for (SCase const& c : cases) {
        CRecordingHandler handler;
        // A known level before Start, so that both the change made by Start and the return to it
        // by Stop can be seen in the threshold.
        handler.SetReportingLevel(RUV::CErrorHandler::eReportErrors);
        CDocument document(&handler);
        CTestValidator v(&document);
        // Set without Open, because Start derives the default level and the counting of warnings
        // from it. It must therefore be in place before Start.
        v.GetCompliance() = c.bPDFA ? ePDFA2b : ePDF17;
        CValidatorErrorObserver& observer = v.GetObserver();
        observer.SetReportingLevel(c.nLevel);
        EXPECT_TRUE(observer.Start());
        EXPECT_EQ(observer.GetEffectiveReportingLevel(), c.nEffective);
        EXPECT_EQ(observer.GetRecordingMask(), c.nMask);
        EXPECT_EQ(observer.GetCountWarnings(), c.bPDFA);
        EXPECT_EQ(handler.GetReportingThreshold(), c.nThreshold) << c.bPDFA << " " << c.nLevel;
        EXPECT_EQ(handler.GetObserver(), &observer);
        // A second start keeps the first saved level.
        handler.SetReportingLevel(RUV::CErrorHandler::eReportAll);
        observer.Start();
        // The 1 is eReportErrors from before the first Start. Had the second Start saved again,
        // eReportAll would be kept and Stop would restore the wrong level.
        EXPECT_EQ(observer.GetSavedReportingLevel(), 1);
        observer.Stop();
        EXPECT_EQ(handler.GetReportingThreshold(), 0x80000000u);
        EXPECT_EQ(handler.GetObserver(), nullptr);
    }
    // Each saved level is given back.
    for (auto level : {RUV::CErrorHandler::eReportNothing, RUV::CErrorHandler::eReportErrors,
                       RUV::CErrorHandler::eReportWarnings, RUV::CErrorHandler::eReportAll}) {
        CRecordingHandler handler;
        handler.SetReportingLevel(level);
        // Compared as a threshold value after Stop, which checks what the handler really does and
        // not just the level number that was saved.
        std::uint32_t const nBefore = handler.GetReportingThreshold();
        CDocument document(&handler);
        CTestValidator v(&document);
        v.GetCompliance() = ePDFA1b;
        v.GetObserver().Start();
        EXPECT_EQ(v.GetObserver().GetSavedReportingLevel(), static_cast<int>(level));
        v.GetObserver().Stop();
        EXPECT_EQ(handler.GetReportingThreshold(), nBefore);
    }
}

TEST(PdfValidatorObserver, CategorySummary)
{
    // The summary keeps the lowest 19 bits, 0x7FFFF, and folds two higher ones into them: 0x80000
    // becomes 0x80 and 0x100000 becomes 0x2. Bits without a summary line, such as 0x200000 and the
    // profile bit 0x80000000, drop out, so 0x80000004 gives 0x4.
    struct SCase {
        std::uint32_t nSet;
        std::uint32_t nSummary;
    } const cases[] = {
        {0x80000004u, 0x4u},      {0x80000u, 0x80u},       {0x100000u, 0x2u},   {0x7FFFFu, 0x7FFFFu},
        {0x200000u | 0x1u, 0x1u}, {0xFFFFFFFFu, 0x7FFFFu}, {0x80000u | 0x80u, 0x80u}, {0u, 0u},
    };
    CSetup setup(MakeFile());
    for (SCase const& c : cases) {
        // Written straight into the set. The summary is computed from this field alone, so one
        // validator serves all the cases without a run.
        setup.m_validator.m_nIssueCategories = c.nSet;
        EXPECT_EQ(setup.m_validator.GetCategories(), c.nSummary) << std::hex << c.nSet;
    }
}

TEST(PdfValidatorErrors, MakeAndReadProperties)
{
    // An error that is not reported belongs to the caller, hence the unique_ptr around each one
    // here.
    std::unique_ptr<RUV::CContextError> p1(CValidatorErrors::Create(0x80410607u, eIssueColor));
    EXPECT_EQ(CValidatorErrors::GetIssueCategory(p1.get()), 0x8u);
    EXPECT_EQ(vorlex_test::A(CValidatorErrors::GetContext(p1.get())), "(null)");
    std::unique_ptr<RUV::CContextError> p2(CValidatorErrors::Create(0x80410607u, eIssueFont, "key", "Width"));
    RUV::CErrorProperties const& properties = p2->GetProperties();
    // The one key given and the category make two properties, and the caller's key comes first.
    ASSERT_EQ(properties.GetCount(), 2);
    EXPECT_STREQ(properties.GetName(properties.GetBegin()), "key");
    EXPECT_EQ(CValidatorErrors::GetIssueCategory(p2.get()), 0x100u);
    // Text outside ASCII, passed as UTF-16, to show that a property value comes back without loss.
    vorlex_test::U16 const text = vorlex_test::U(u"Größe");
    std::unique_ptr<RUV::CContextError> p3(CValidatorErrors::Create(0x80410607u, eIssueProfile, "key", text.c_str()));
    EXPECT_EQ(vorlex_test::U16(p3->GetProperties().Get("key")->GetString()), text);
    // The profile category occupies the top bit, so comparisons need an unsigned type. In the
    // records the category is a signed int, which is why tests cast it first.
    EXPECT_EQ(CValidatorErrors::GetIssueCategory(p3.get()), 0x80000000u);
    CValidatorErrors::SetContext(p3.get(), vorlex_test::U(u"page").c_str());
    EXPECT_EQ(vorlex_test::A(CValidatorErrors::GetContext(p3.get())), "page");
    // An error made without a category reads as 0. The observer takes that as the sign to fill in
    // a default one.
    std::unique_ptr<RUV::CContextError> p4(new RUV::CError(0x80410607u));
    EXPECT_EQ(CValidatorErrors::GetIssueCategory(p4.get()), 0u);
}

// ---------------------------------------------------------------------------------------
// Reports

TEST(PdfValidatorReports, DetailAndSummaryByteExact)
{
    CByteStreamPtr const pOutput(new RUV::CMemoryStream());
    // Writes the report as UTF-8 text into the memory stream, so the whole output can be compared
    // as bytes.
    RUV::CStreamErrorHandler handler(pOutput.get(), RUV::CTextStream::eEncodingUTF8);
    handler.SetReportingLevel(RUV::CErrorHandler::eReportAll);
    CDocument document(&handler);
    CTestValidator v(&document);
    v.SetReportDetails(true);
    v.SetReportSummary(true);
    v.m_inFile = [](CTestValidator& t) {
        {
            // The description hangs on the validator's context chain only for the length of this
            // block. The first finding gets "page" as its context and the later ones get none.
            CStaticContextDescription const desc(t.GetChainTop(), "page");
            t.Report(new RUV::CError(0x0041860Cu, "key1", "A", "key2", "B"));
        }
        t.SetObjNo(7);
        // The page number is used only while m_bInPage is set. The next finding therefore shows
        // page 3 and object 7, and those after it show 0 and 0 again although m_nPageNo is still
        // 3.
        t.m_nPageNo = 3;
        t.m_bInPage = true;
        t.Report(CValidatorErrors::Create(0x80410604u, eIssueFont, "key", "Width"));
        t.m_bInPage = false;
        t.SetObjNo(0);
        // Repeats the first warning with the same code, keys, page and object, and the expected
        // text has a single line for both. The two findings with 0x80410604 differ in place and
        // key and keep a line each.
        t.Report(new RUV::CError(0x0041860Cu, "key1", "A", "key2", "B"));
        // Brings in the third category. The closing sentences follow the order of the summary and
        // not that of the reports: external content comes before fonts, although the font finding
        // was reported first.
        t.Report(CValidatorErrors::Create(0x80410604u, eIssueEmbeddedFile, "key", "F"));
    };
    std::string const bytes = MakeFile();
    CByteStreamPtr const pStream = MemoryOf(bytes);
    ASSERT_TRUE(v.Open(pStream.get(), CTextString(""), ePDFA2b));
    EXPECT_TRUE(v.Validate());
    // The record keeps where the finding lies.
    ASSERT_NE(v.Record(0x0041860Cu), nullptr);
    EXPECT_EQ(vorlex_test::A(v.Record(0x0041860Cu)->m_szContextDesc), "page");
    EXPECT_EQ(vorlex_test::A(v.Record(0x80410604u)->m_szContextDesc), "(null)");

    // Moves back to the start, since the handler has left the stream at the end of what it wrote.
    pOutput->Reset();
    std::string out;
    unsigned char buffer[4096];
    // Reads in pieces of up to 4096 bytes until nothing more comes, so the report may grow beyond
    // the buffer.
    for (uint64_t n; (n = pOutput->ReadAll(buffer, sizeof buffer)) > 0;)
        out.append(reinterpret_cast<char*>(buffer), n);
    // A byte order mark in front is dropped, so the comparison holds with or without one.
    if (out.rfind("\xEF\xBB\xBF", 0) == 0)
        out.erase(0, 3);
    std::string const expected =
        "\"(null)\", 0, 0, 0x0041860C, \"The key A is inconsistent with the key B.\", 2\n"
        "\"(null)\", 3, 7, 0x80410604, \"The key Width is required but missing.\", 1\n"
        "\"(null)\", 0, 0, 0x80410604, \"The key F is required but missing.\", 1\n"
        "\"(null)\", 0, 0, 0x83410612, \"The document does not conform to the requested standard.\", 1\n"
        "The document doesn't conform to the PDF reference (missing required entries, wrong value types, "
        "etc.).\n"
        "The document contains references to external content (reference XObjects, file attachments, OPI).\n"
        "The document contains fonts without embedded font programs or encoding information (CMAPs).\n";
    EXPECT_EQ(out, expected);
}

// ---------------------------------------------------------------------------------------
// File structure checks on the fixtures

namespace {

bool HavePikepdf()
{
    // The 1 is printed only after the import succeeded. A missing interpreter or module gives
    // other output, and the test is then skipped and not failed.
    return RunCommand("/usr/bin/python3 -c 'import pikepdf; print(1)' 2>/dev/null") == "1\n";
}

std::string const& Fixtures()
{
    // A static set up by a lambda, so the script runs once per process at the first use. Later
    // tests share the folder, and the ghostscript test writes its own output there as well.
    static std::string const dir = [] {
        std::string const folder = vorlex_test::NewScratchFolder("pdfa-fixtures");
        RunCommand("/usr/bin/python3 " + ShellQuote(vorlex_test::SourceDir() + "/pdfvalidator_fixtures.py") + " " +
                   ShellQuote(folder));
        return folder;
    }();
    return dir;
}

// The file-check codes a validation of the bytes gave, with their categories.
std::map<TPDFErrorCode, int> FileFindings(std::string const& bytes, TPDFCompliance compliance,
                                          std::function<void(CTestValidator&)> const& prepare = {})
{
    CSetup setup(bytes);
    // An empty function counts as false and is passed over. A given one runs before Open, so it
    // must not need an open file.
    if (prepare)
        prepare(setup.m_validator);
    // The results of Open and Validate are not looked at. What counts here is the records, which
    // exist even when one of the two fails.
    setup.Run(compliance);
    // Findings outside c_fileCodes are left out, so remarks about other parts of a document do not
    // disturb a case. A code reported several times appears once, with the category of its last
    // record.
    std::map<TPDFErrorCode, int> found;
    for (auto const* p : setup.m_validator.Records())
        if (std::find(c_fileCodes.begin(), c_fileCodes.end(), p->m_code) != c_fileCodes.end())
            found[p->m_code] = p->m_nCategory;
    return found;
}

std::string Codes(std::map<TPDFErrorCode, int> const& found)
{
    std::string out;
    for (auto const& f : found)
        out += Hex(f.first) + " ";
    return out;
}

} // namespace

TEST(PdfValidatorFile, RulesPerPartOnFixtures)
{
    if (!HavePikepdf() || !vorlex_test::HaveTool("qpdf"))
        GTEST_SKIP() << "needs /usr/bin/python3 with pikepdf (python3-pikepdf) and qpdf";
    // The same file appears under several compliances, because the rules differ by part:
    // hdr_space.pdf breaks the header rule for parts 2 and 3 but not for part 1, and the faulty
    // files give no file finding as plain PDF 1.7. bSound marks the files that qpdf must accept
    // too.
    struct SCase {
        char const* szFile;
        TPDFCompliance compliance;
        std::vector<TPDFErrorCode> codes;
        bool bSound;
    } const cases[] = {
        {"a1b.pdf", ePDFA1b, {}, true},
        {"a2b.pdf", ePDFA2b, {}, true},
        {"a3b.pdf", ePDFA3b, {}, true},
        {"a2u.pdf", ePDFA2u, {}, true},
        {"a2b.pdf", ePDF17, {}, true},
        {"ext5.pdf", ePDFA2b, {}, true},
        {"linearized.pdf", ePDFA2b, {}, true},
        {"hdr_crlf.pdf", ePDFA2b, {}, true},
        {"hdr_space.pdf", ePDFA2b, {c_errHeaderFormat}, false},
        {"hdr_space.pdf", ePDFA3u, {c_errHeaderFormat}, false},
        {"hdr_space.pdf", ePDFA1b, {}, false},
        {"hdr_space_1b.pdf", ePDFA1b, {}, false},
        {"hdr_line2.pdf", ePDFA2b, {c_errHeaderFormat, c_errBinaryComment}, false},
        {"hdr_line2.pdf", ePDFA1b, {c_errBinaryComment}, false},
        {"hdr_20.pdf", ePDFA2b, {c_errHeaderFormat}, false},
        {"junk.pdf", ePDFA2b, {c_errHeaderOffset}, false},
        {"junk.pdf", ePDF17, {}, false},
        {"nobinary.pdf", ePDFA2b, {c_errBinaryComment}, false},
        {"nobinary.pdf", ePDF17, {}, false},
        {"noid.pdf", ePDFA2b, {c_errNoID}, false},
        {"noid.pdf", ePDFA1b, {c_errNoID}, false},
        {"noid.pdf", ePDF17, {}, false},
        {"manyobjs.pdf", ePDFA2b, {c_errObjectCount}, false},
        {"manyobjs.pdf", ePDF17, {}, false},
        {"brokenxref.pdf", ePDFA2b, {c_errXRefOffset}, false},
        {"brokenxref.pdf", ePDF17, {}, false},
    };
    // The expected category per code. The lookup below uses at(), which throws for an unknown
    // code, so a code newly used in the table needs an entry here.
    std::map<TPDFErrorCode, int> const categories = {{c_errHeaderOffset, 0x1}, {c_errHeaderFormat, 0x1},
                                                     {c_errBinaryComment, 0x1}, {c_errNoID, 0x10000},
                                                     {c_errObjectCount, 0x2},   {c_errXRefOffset, 0x1}};
    for (SCase const& c : cases) {
        std::string const path = Fixtures() + "/" + c.szFile;
        std::string const bytes = vorlex_test::ReadFile(path);
        // An empty result means that the script did not write the file. Stopping here avoids
        // judging the validator on empty input.
        ASSERT_FALSE(bytes.empty()) << path;
        if (c.bSound) {
            int nStatus = 0;
            // Judged by the exit status alone, as the output is thrown away. qpdf returns 0 only
            // when it has neither errors nor warnings.
            RunCommand("qpdf --check " + ShellQuote(path) + " >/dev/null 2>&1", &nStatus);
            EXPECT_EQ(nStatus, 0) << "qpdf --check " << c.szFile;
        }
        std::map<TPDFErrorCode, int> const found = FileFindings(bytes, c.compliance);
        std::map<TPDFErrorCode, int> expected;
        for (TPDFErrorCode code : c.codes)
            expected[code] = categories.at(code);
        // Compares whole maps, so an extra finding fails the case just as a missing one does.
        EXPECT_EQ(found, expected) << c.szFile << " as " << Hex(c.compliance) << ": " << Codes(found);
    }
}

TEST(PdfValidatorFile, FindingsCarryTheFileContext)
{
    std::string bytes = MakeFile();
    // Puts a trailer without an ID in place of the old one. "startxref\n" is 10 characters long,
    // so the + 10 picks up the old offset, which is still right because the table stands before
    // the trailer. The size 4 covers the objects 0 to 3.
    bytes = bytes.substr(0, bytes.rfind("trailer")) +
            "trailer\n<< /Size 4 /Root 1 0 R >>\nstartxref\n" + bytes.substr(bytes.rfind("startxref\n") + 10);
    CSetup setup(bytes);
    setup.Run(ePDFA2b);
    CErrorRecorder::CError const* pRecord = setup.m_validator.Record(c_errNoID);
    ASSERT_NE(pRecord, nullptr) << setup.m_validator.Dump();
    EXPECT_EQ(vorlex_test::A(pRecord->m_szContextDesc), "file");
    // The missing ID concerns the file as a whole, so the record has the context "file" and no
    // object number.
    EXPECT_EQ(pRecord->m_nObjNo, 0);
    EXPECT_EQ(pRecord->m_nCategory, 0x10000);
    EXPECT_EQ(vorlex_test::A(pRecord->m_szMessage), "The file trailer dictionary must have an id key.");
    EXPECT_FALSE(setup.m_validator.IsConforming()) << "a warning counts under PDF/A";
}

TEST(PdfValidatorFile, GhostscriptPdfAOutputPassesTheFileChecks)
{
    if (!vorlex_test::HaveTool("gs") || !HavePikepdf())
        GTEST_SKIP() << "needs ghostscript (gs) and /usr/bin/python3 with pikepdf for the page";
    std::string const ps = Fixtures() + "/gs_text.ps";
    ASSERT_FALSE(vorlex_test::ReadFile(ps).empty()) << "the fixture script wrote no page";
    struct SCase {
        int nPart;
        TPDFCompliance claimed;
    } const cases[] = {{1, ePDFA1b}, {2, ePDFA2b}, {3, ePDFA3b}};
    for (SCase const& c : cases) {
        std::string const out = Fixtures() + "/gs_a" + std::to_string(c.nPart) + ".pdf";
        // The exit status of gs is not read. Whether it produced a file is decided by the check
        // for empty bytes further down.
        RunCommand("gs -q -dNOPAUSE -dBATCH -dSAFER -dPDFA=" + std::to_string(c.nPart) +
                   " -dPDFACompatibilityPolicy=1 -sColorConversionStrategy=RGB -sDEVICE=pdfwrite -sOutputFile=" +
                   ShellQuote(out) + " " + ShellQuote(ps) + " >/dev/null 2>&1");
        std::string const bytes = vorlex_test::ReadFile(out);
        ASSERT_FALSE(bytes.empty()) << out;
        CSetup setup(bytes);
        // The compliance must come from the claim ghostscript writes into the file, so this also
        // checks the reading of XMP made by another program.
        ASSERT_TRUE(setup.Open(0));
        EXPECT_EQ(setup.m_validator.GetCompliance().GetCompliance(), c.claimed);
        EXPECT_TRUE(setup.m_validator.Validate());
        // Only the file checks and the two end-step findings must be absent. Other findings are
        // allowed here and do not fail the test.
        for (auto const* p : setup.m_validator.Records()) {
            EXPECT_EQ(std::count(c_fileCodes.begin(), c_fileCodes.end(), p->m_code), 0)
                << "gs PDF/A-" << c.nPart << ": " << Hex(p->m_code);
            EXPECT_NE(p->m_code, c_errNoMarkedContent);
            EXPECT_NE(p->m_code, c_errNotAssociated);
        }
    }
}

// ---------------------------------------------------------------------------------------
// The profile's file rules

namespace {

// Gives a new profile in which just the rules set by the callback are changed, so a case tests one
// rule without side effects from others.
RUV::CObjectPtr<CValProfile> Profile(std::function<void(CValProfile&)> const& fill)
{
    RUV::CObjectPtr<CValProfile> p(new CValProfile());
    fill(*p);
    return p;
}

} // namespace

TEST(PdfValidatorFile, ProfileVersionAndSizeRules)
{
    struct SCase {
        char const* szName;
        std::string bytes;
        std::function<void(CValProfile&)> fill;
        TPDFErrorCode code;
        char const* szMessage;
    };
    std::string const pdf17 = MakeFile("1.7");
    // Extension level 5 on base version 1.7 is treated as version 1.7.5. That is what the limits
    // 1.7.3 and 1.7.5 are compared with.
    std::string const ext5 = MakeFile("1.7", {}, "/Extensions << /ADBE << /BaseVersion /1.7 /ExtensionLevel 5 >> >>");
    std::string const pdf14 = MakeFile("1.4");
    // Exactly 10 MiB, and one byte more (a comment after the end of the file).
    std::string ten = pdf17 + "%";
    // Fills up to exactly 10 * 1024 * 1024 = 10485760 bytes. The one subtracted is for the closing
    // line break, and the % added before makes the filler a comment.
    ten += std::string(10485760 - ten.size() - 1, 'x') + "\n";
    std::string const tenPlus = ten + "\n";
    // A code of 0 means that no profile finding may appear. A limit equal to the file's version or
    // size is still allowed, and a minimum with major number 0 sets no rule even if its minor
    // number is 9. In the messages versions from 1.7 on show three parts, as in 1.7.0, and older
    // ones two.
    std::vector<SCase> const cases = {
        {"max 1.6", pdf17, [](CValProfile& p) { p.m_maxPdfVersion[0] = 1, p.m_maxPdfVersion[1] = 6; }, 0x83510002u,
         "The file's version is 1.7.0 but must be 1.6 or older."},
        {"max 1.7.3", ext5,
         [](CValProfile& p) { p.m_maxPdfVersion[0] = 1, p.m_maxPdfVersion[1] = 7, p.m_maxPdfVersion[2] = 3; },
         0x83510002u, "The file's version is 1.7.5 but must be 1.7.3 or older."},
        {"max 1.7.5", ext5,
         [](CValProfile& p) { p.m_maxPdfVersion[0] = 1, p.m_maxPdfVersion[1] = 7, p.m_maxPdfVersion[2] = 5; }, 0,
         nullptr},
        {"min 1.5", pdf14, [](CValProfile& p) { p.m_minPdfVersion[0] = 1, p.m_minPdfVersion[1] = 5; }, 0x83510003u,
         "The file's version is 1.4 but must be 1.5 or newer."},
        {"min 2.0", pdf17, [](CValProfile& p) { p.m_minPdfVersion[0] = 2; }, 0x83510003u,
         "The file's version is 1.7.0 but must be 2.0.0 or newer."},
        {"min 0 (none)", pdf14, [](CValProfile& p) { p.m_minPdfVersion[1] = 9; }, 0, nullptr},
        {"size1 at limit", ten, [](CValProfile& p) { p.m_nFileSize1 = 10; }, 0, nullptr},
        {"size1 over", tenPlus, [](CValProfile& p) { p.m_nFileSize1 = 10; }, 0x83510000u,
         "The file size exceeds the first limit."},
        {"size2 over", tenPlus, [](CValProfile& p) { p.m_nFileSize2 = 10; }, 0x83510001u,
         "The file size exceeds the critical limit."},
        {"linearization required", pdf17, [](CValProfile& p) { p.m_linearization = eCheckRequired; }, 0x83510006u,
         "The file must be linearized."},
        {"linearization prohibited", pdf17, [](CValProfile& p) { p.m_linearization = eCheckProhibited; }, 0,
         nullptr},
    };
    for (SCase const& c : cases) {
        // Profile rules hold under a plain version as well as under PDF/A, so both must give the
        // same finding.
        for (TPDFCompliance compliance : {ePDF17, ePDFA2b}) {
            CSetup setup(c.bytes);
            CTestValidator& v = setup.m_validator;
            // The profile has to be in place before the run, since the file rules are checked
            // inside OnFile.
            v.m_pProfile = Profile(c.fill);
            setup.Run(compliance);
            // Collects the codes whose upper half is 0x8351. Comparing the whole list below proves
            // that the rule reports once and that no other profile rule answers with it.
            std::vector<TPDFErrorCode> profileCodes;
            for (auto const* p : v.Records())
                if ((p->m_code & 0xFFFF0000u) == 0x83510000u)
                    profileCodes.push_back(p->m_code);
            if (c.code == 0) {
                EXPECT_TRUE(profileCodes.empty()) << c.szName << ": " << v.Dump();
                continue;
            }
            ASSERT_EQ(profileCodes, std::vector<TPDFErrorCode>{c.code}) << c.szName << ": " << v.Dump();
            CErrorRecorder::CError const* pRecord = v.Record(c.code);
            EXPECT_EQ(vorlex_test::A(pRecord->m_szMessage), c.szMessage) << c.szName;
            // Cast because the record holds the category as a signed int and the profile bit is
            // the top one.
            EXPECT_EQ(static_cast<std::uint32_t>(pRecord->m_nCategory), 0x80000000u);
            EXPECT_EQ(vorlex_test::A(pRecord->m_szContextDesc), "file");
            // Profile findings count as errors but are not summarised.
            EXPECT_FALSE(v.IsConforming());
            EXPECT_EQ(v.GetCategories() & 0x80000000u, 0u);
        }
    }
}

TEST(PdfValidatorFile, ProfileLinearizationOnQpdfOutput)
{
    if (!HavePikepdf() || !vorlex_test::HaveTool("qpdf"))
        GTEST_SKIP() << "needs /usr/bin/python3 with pikepdf and qpdf";
    std::string const bytes = vorlex_test::ReadFile(Fixtures() + "/linearized.pdf");
    ASSERT_FALSE(bytes.empty());
    // A required and a prohibited linearization report under the same code 0x83510006. Only the
    // message text tells them apart, so it is checked too.
    struct SCase {
        TCheckStatus status;
        bool bReported;
    } const cases[] = {{eCheckRequired, false}, {eCheckProhibited, true}, {eCheckNone, false}};
    for (SCase const& c : cases) {
        CSetup setup(bytes);
        setup.m_validator.m_pProfile = Profile([&](CValProfile& p) { p.m_linearization = c.status; });
        setup.Run(ePDFA2b);
        CErrorRecorder::CError const* pRecord = setup.m_validator.Record(0x83510006u);
        ASSERT_EQ(pRecord != nullptr, c.bReported) << c.status << setup.m_validator.Dump();
        if (pRecord) {
            EXPECT_EQ(vorlex_test::A(pRecord->m_szMessage), "The file must not be linearized.");
        }
    }
}

TEST(PdfValidator, StopOnErrorInsideAnObjectReadLeavesTheFileUsable)
{
    // Object 4, referenced by nothing, has no end of line before "endstream": a PDF/A
    // finding of the parser while the unreferenced-object pass reads it.
    std::string const bytes = MakeFile("1.7", {"<< /Length 1 >>\nstream\nxendstream"});
    CSetup setup(bytes);
    CTestValidator& v = setup.m_validator;
    ASSERT_TRUE(setup.Open(ePDFA2b));
    // Set after Open, which would clear it. Object 4 is first read in the last pass, so the
    // exception starts deep inside the reading of an object.
    v.SetStopOnError(true);
    EXPECT_FALSE(v.Validate());
    EXPECT_TRUE(v.Has(c_errStopped)) << v.Dump();
    CFile* const pFile = setup.m_document.GetFile();
    // The serial goes back to 0 when the exception leaves the read. If it did not, the file would
    // still think it was loading object 4.
    EXPECT_EQ(pFile->GetLoadSerial(), 0u) << "no read is left under way";
    CObjectPtr const pObject = pFile->GetObject(4, 0);
    // Drops what is held of the object, so that the next access has to read it from the file
    // again. A valid value then shows that the broken-off read did no lasting harm.
    pObject->Unload();
    EXPECT_TRUE(pObject->GetValueObject().IsValid());
}

TEST(PdfValidator, ValidateStartsAgainFromWhatOpenSaved)
{
    CSetup setup(MakeFile("1.7", {"<< /Type /Filespec /F (a.txt) >>"}));
    CTestValidator& v = setup.m_validator;
    // Captured by reference, so the same hook reports findings in the first run and stays silent
    // in the second.
    bool bInject = true;
    v.m_inFile = [&](CTestValidator& t) {
        if (!bInject)
            return;
        // Raises the hint from 0 to 3. The error below it sets the overflow mark, and the last
        // finding brings category 0x100, so each kind of state has something to be reset.
        t.Report(new RUV::CError(0x00418310u));
        t.Report(new RUV::CError(0x80410511u));
        t.Report(CValidatorErrors::Create(0x80410604u, eIssueFont, "key", "W"));
        t.m_nTaggingFlags = 6;
        t.m_inconsistentColorants.Add("Spot");
        // The specification is put in the table by hand as the walk is skipped. Under ePDFA1b it
        // raises no finding, and only the clearing of the table is of interest.
        t.m_fileSpecs.AddEntry(setup.m_document.GetFile()->GetObject(4, 0).get());
    };
    ASSERT_TRUE(setup.Open(ePDFA1b));
    EXPECT_TRUE(v.Validate());
    EXPECT_EQ(v.GetPartUpgradeHint(), 3);
    EXPECT_TRUE(v.GetGStateOverflow());
    EXPECT_FALSE(v.IsConforming());
    // 0x2 as the default of the first two findings, together with 0x100 from the third.
    EXPECT_EQ(v.GetIssueCategories(), 0x102u);
    bInject = false;
    // Validates again without a new Open. The state goes back to what Open had saved, which for
    // this sound file means no findings at all.
    EXPECT_TRUE(v.Validate());
    EXPECT_EQ(v.GetPartUpgradeHint(), 0);
    EXPECT_FALSE(v.GetGStateOverflow());
    EXPECT_EQ(v.GetTaggingFlags(), 0);
    // The verdict is that of the second run alone. The errors of the first are still among the
    // records, so a caller must not derive the verdict from them.
    EXPECT_TRUE(v.IsConforming());
    EXPECT_FALSE(v.GetFindingSeen());
    EXPECT_EQ(v.GetIssueCategories(), 0u);
    EXPECT_EQ(v.m_inconsistentColorants.size(), 0);
    EXPECT_EQ(v.m_fileSpecs.GetCount(), 0);
    // The records of both runs stay until Close.
    EXPECT_TRUE(v.Has(0x80410604u));
    // Close, and not a new Validate, is what empties the records and the object flags. Results
    // have to be read before it.
    EXPECT_TRUE(v.Close());
    EXPECT_EQ(v.GetObserver().GetCount(), 0);
    EXPECT_EQ(v.GetObjFlagCount(), 0);
    EXPECT_EQ(v.m_fileSpecs.GetCount(), 0);
}
