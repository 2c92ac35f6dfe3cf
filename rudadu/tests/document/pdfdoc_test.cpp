// The document's lifecycle: construction values, opening (passwords, updates, refusals,
// encrypted payloads), creating plain and encrypted documents read back by qpdf, poppler
// and mupdf, ending, flushing (also when writing fails), closing with listeners, and
// walks of hostile object graphs that must end.
#include <rudadu/document/pdfdoc.h>
#include <rudadu/syntax/pdfindirectobject.h>
#include <rudadu/document/pdfmetadata.h>
#include <rudadu/document/pdfpagetree.h>
#include <rudadu/syntax/pdfsecurityhandler.h>
#include <rudadu/syntax/pdfstandardsecurity.h>
#include <rudadu/document/pdfvaluetypes.h>

#include "pdfdoc_testutil.h"
#include "vorlex_test_records.h"
#include "vorlex_test_tools.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using namespace pdfdoctest;
using PDF::CByteStreamPtr;
using PDF::CDocument;
using PDF::CObjectPtr;
using PDF::CTextString;
using vorlex_test::CRecordingHandler;

// The folder is made at the first call and kept in a static variable, so all tests of one run
// share it. File names must therefore differ between tests, or one overwrites the other's file.
std::string Scratch(std::string const& name)
{
    static std::string const dir = vorlex_test::NewScratchFolder("pdfdoc");
    return dir + "/" + name;
}

// The three tools are needed together by the tests that compare readers; a test that needs qpdf
// alone asks for it directly.
bool HavePeers()
{
    return vorlex_test::HaveTool("qpdf") && vorlex_test::HaveTool("pdfinfo") && vorlex_test::HaveTool("mutool");
}

// Creates a one-page document at the path; the Create arguments after the stream.
bool CreateFile(std::string const& path, CRecordingHandler& handler, char const* szUser, char const* szOwner,
                int nPermissions, int nBits, char const* szMethod, bool bCompressed = false,
                TPDFCompliance compliance = 0)
{
    CDocument document(&handler);
    // Zero leaves the compliance unset. Any other value has to be in place before Create, which
    // chooses the version by it and refuses encryption for PDF/A.
    if (compliance)
        document.SetCompliance(compliance);
    // The same method goes to strings and streams; a pair that differs is covered by the test of
    // invalid parameters.
    if (!document.Create(NewFileStream(path), CTextString(szUser), CTextString(szOwner), nPermissions, nBits,
                         szMethod, szMethod, PDF::CString(), bCompressed))
        return false;
    AddPage(document);
    // The file is written here, so the result tells whether the document reached the disk and not
    // just whether it was built.
    return document.Close();
}

// --- Construction ------------------------------------------------------------------------

TEST(Document, FreshDocumentIsClosedAndFlushesNothing)
{
    CRecordingHandler handler;
    CDocument document(&handler);
    EXPECT_FALSE(document.IsOpen());
    EXPECT_EQ(document.GetPageCount(), 0);
    EXPECT_FALSE(document.IsEncrypted());
    EXPECT_FALSE(document.IsModified());
    EXPECT_TRUE(document.GetUpdateMetadata());
    EXPECT_FALSE(document.IsComplianceDetermined());
    // With nothing modified, Flush has no work and reports success. Close on the same document
    // reports failure, so the two results must not be confused.
    EXPECT_TRUE(document.Flush());
    // Closing a closed document is its file's close, which has nothing to write.
    EXPECT_FALSE(document.Close());
    // Without the mapping, kinds 1, 7 and 8 keep their number and the other seven become 9. With
    // it on, each kind gives its own number, and switching it off has to restore exactly this
    // table.
    int const expected[10] = {9, 1, 9, 9, 9, 9, 9, 7, 8, 9};
    for (int k = 0; k < 10; ++k)
        EXPECT_EQ(document.GetObjStmCategory(k), expected[k]) << k;
    document.SetObjStmMapping(true);
    for (int k = 0; k < 10; ++k)
        EXPECT_EQ(document.GetObjStmCategory(k), k) << k;
    document.SetObjStmMapping(false);
    for (int k = 0; k < 10; ++k)
        EXPECT_EQ(document.GetObjStmCategory(k), expected[k]) << k;
}

TEST(Document, SemanticObjectMap)
{
    CRecordingHandler handler;
    CDocument document(&handler);
    // The test holds its own reference, so the object outlives its removal from the map and the
    // pointers compared below stay valid.
    RUV::CObjectPtr<PDF::CSemanticObject> const pObject(new PDF::CSemanticObject());
    EXPECT_EQ(document.GetSemanticObject(7), nullptr);
    // Object number 0 is accepted but not stored: setting and removing it both report success,
    // while the lookup finds nothing. For other numbers a second removal fails, as shown for 7.
    EXPECT_TRUE(document.SetObjectMapping(0, pObject.get()));
    EXPECT_EQ(document.GetSemanticObject(0), nullptr);
    EXPECT_TRUE(document.SetObjectMapping(7, pObject.get()));
    EXPECT_EQ(document.GetSemanticObject(7), pObject.get());
    EXPECT_EQ(document.GetSemanticObject(8), nullptr);
    EXPECT_TRUE(document.RemoveObjectMapping(0));
    EXPECT_TRUE(document.RemoveObjectMapping(7));
    EXPECT_FALSE(document.RemoveObjectMapping(7));
    EXPECT_EQ(document.GetSemanticObject(7), nullptr);
}

// --- Creating ----------------------------------------------------------------------------

TEST(Document, CreateBeginsWithLockedCatalogAndPageTreeRoot)
{
    CRecordingHandler handler;
    CDocument document(&handler);
    CByteStreamPtr const pOutput(new RUV::CMemoryStream());
    // Empty passwords, permissions of -1 and 0 key bits ask for a plain document. The last
    // argument chooses the cross-reference stream, which is off here.
    ASSERT_TRUE(document.Create(pOutput, CTextString(), CTextString(), -1, 0, nullptr, nullptr, PDF::CString(), false));
    EXPECT_TRUE(document.IsOpen());
    EXPECT_TRUE(document.IsModified());
    EXPECT_TRUE(document.IsComplianceDetermined());
    EXPECT_FALSE(document.IsEncrypted());
    // Create has already built the catalog and an empty page tree. Both are locked and have
    // category 9, because no object-stream mapping is set.
    CObjectPtr const& pCatalog = document.GetCatalog();
    EXPECT_TRUE(pCatalog->IsLocked());
    EXPECT_TRUE(pCatalog->GetEntry("Type")->NameIs("Catalog"));
    EXPECT_EQ(pCatalog->GetObjStmCategory(), 9);
    CObjectPtr const pRoot = pCatalog->GetEntry("Pages");
    EXPECT_TRUE(pRoot->IsLocked());
    EXPECT_TRUE(pRoot->GetEntry("Type")->NameIs("Pages"));
    EXPECT_EQ(pRoot->GetEntry("Kids")->GetSize(), 0);
    EXPECT_EQ(pRoot->GetEntry("Count")->GetIntegerValue(), 0);
    EXPECT_EQ(pRoot->GetObjStmCategory(), 9);
    // The document and its file must share one catalog object; a copy would let changes made
    // through one be missing from the other.
    EXPECT_EQ(document.GetFile()->GetRootObject().get(), pCatalog.get());
    EXPECT_EQ(document.GetPageCount(), 0);
    EXPECT_EQ(document.GetFile()->GetDocument(), &document);
    EXPECT_TRUE(document.GetColorants()->IsDictionary());

    // With object streams the page-tree root gets its kind's category.
    CDocument second(&handler);
    // The mapping has to be on before Create makes the page-tree root. The root then gets category
    // 2, while the catalog stays at 9.
    second.SetObjStmMapping(true);
    ASSERT_TRUE(second.Create(CByteStreamPtr(new RUV::CMemoryStream()), CTextString(), CTextString(), -1, 0,
                              nullptr, nullptr, PDF::CString(), true));
    EXPECT_EQ(second.GetCatalog()->GetEntry("Pages")->GetObjStmCategory(), 2);
    EXPECT_EQ(second.GetCatalog()->GetObjStmCategory(), 9);
}

TEST(Document, CreatedPlainDocumentReadsInPeers)
{
    if (!HavePeers())
        GTEST_SKIP() << "qpdf, pdfinfo or mutool missing";
    // Both forms of cross-reference data are written, and the same expectations hold for each.
    for (bool bCompressed : {false, true}) {
        std::string const path = Scratch(bCompressed ? "plain-xrefstm.pdf" : "plain.pdf");
        CRecordingHandler handler;
        ASSERT_TRUE(CreateFile(path, handler, "", "", -1, 0, nullptr, bCompressed)) << handler.Dump();
        std::string out;
        EXPECT_EQ(Status("qpdf --check " + ShellQuote(path), &out), 0) << out;
        EXPECT_EQ(Status("pdfinfo " + ShellQuote(path), &out), 0) << out;
        EXPECT_EQ(Field(out, "Pages"), "1") << out;
        EXPECT_EQ(Field(out, "Encrypted"), "no") << out;
        EXPECT_EQ(Status("mutool info -p '' " + ShellQuote(path), &out), 0) << out;

        // Catalog and trailer as qpdf sees them.
        std::string const json = Scratch("plain.json");
        RunCommand("qpdf --json=2 " + ShellQuote(path) + " > " + ShellQuote(json));
        // The raw output of jq drops the quotes around strings but ends in a line feed, which the
        // expected texts include.
        auto const Query = [&json](std::string const& filter) {
            return RunCommand("jq -r " + ShellQuote(filter) + " " + ShellQuote(json));
        };
        EXPECT_EQ(Query(".qpdf[1].trailer.value[\"/Root\"]"), "1 0 R\n");
        EXPECT_EQ(Query(".qpdf[1][\"obj:1 0 R\"].value[\"/Type\"]"), "/Catalog\n");
        // The reference comes back as, for example, "2 0 R" and a line feed. The last character is
        // cut off before the text is used to build the key "obj:2 0 R".
        std::string const pages = Query(".qpdf[1][\"obj:1 0 R\"].value[\"/Pages\"]");
        EXPECT_EQ(Query(".qpdf[1][\"obj:" + pages.substr(0, pages.size() - 1) + "\"].value[\"/Count\"]"), "1\n");
        EXPECT_EQ(Query(".qpdf[1].trailer.value[\"/ID\"] | length"), "2\n");
        std::string const info = Query(".qpdf[1].trailer.value | has(\"/Info\")");
        EXPECT_EQ(info, "true\n");
    }
}

// One kind of encryption as Create takes it, next to what qpdf should report for the written file.
struct SEncryption {
    char const* szName;
    int nBits;
    // Null passes no method name to Create, as the 40-bit row does.
    char const* szMethod;
    char const* szR;            // qpdf's R
    // Null skips the comparison, which is the case for both RC4 rows.
    char const* szStreamMethod; // qpdf's stream encryption method
};

SEncryption const c_aEncryptions[] = {
    {"rc4-40", 40, nullptr, "2", nullptr},
    {"rc4-128", 128, "V2", "3", nullptr},
    {"aes-128", 128, "AESV2", "4", "AESv2"},
    {"aes-256", 256, "AESV3", "6", "AESv3"},
};

TEST(Document, CreatedEncryptedDocumentOpensInPeersWithBothPasswords)
{
    if (!HavePeers())
        GTEST_SKIP() << "qpdf, pdfinfo or mutool missing";
    // Each file is written once and then opened by three independent readers with either password,
    // so a key that works just for our own code would be noticed.
    for (SEncryption const& e : c_aEncryptions) {
        std::string const path = Scratch(std::string("created-") + e.szName + ".pdf");
        CRecordingHandler handler;
        ASSERT_TRUE(CreateFile(path, handler, "user", "owner", -1, e.nBits, e.szMethod)) << e.szName << handler.Dump();
        for (char const* szPassword : {"user", "owner"}) {
            std::string out;
            EXPECT_EQ(Status("qpdf --check --password=" + std::string(szPassword) + " " + ShellQuote(path), &out), 0)
                << e.szName << out;
            // pdfinfo has separate options for the two passwords, and the first letter picks one:
            // "user" gives -upw, "owner" gives -opw.
            EXPECT_EQ(Status(std::string("pdfinfo ") + (szPassword[0] == 'u' ? "-upw " : "-opw ") + szPassword + " " +
                                 ShellQuote(path),
                             &out),
                      0)
                << e.szName << out;
            // Only the first three characters are compared, because pdfinfo adds details after the
            // "yes".
            EXPECT_EQ(Field(out, "Encrypted").substr(0, 3), "yes") << out;
            EXPECT_EQ(Status("mutool info -p " + std::string(szPassword) + " " + ShellQuote(path), &out), 0)
                << e.szName << out;
            // The message is searched for besides the exit status, so a failed login shows even if
            // mutool ends normally.
            EXPECT_EQ(out.find("cannot authenticate"), std::string::npos) << out;
        }
        std::string const show = RunCommand("qpdf --show-encryption --password=user " + ShellQuote(path));
        EXPECT_EQ(Field(show, "R"), e.szR) << show;
        if (e.szStreamMethod) {
            EXPECT_EQ(Field(show, "stream encryption method"), e.szStreamMethod) << show;
        }
        // No permissions given with a password: 3900, everything allowed.
        EXPECT_EQ(Field(show, "P"), std::to_string(static_cast<int>(~0xF3Fu | 0xF3Cu))) << show;
        // Turns the status into a yes or no, as any failure will do. Without this, a file that
        // opens with whatever password is given would pass the checks above.
        EXPECT_EQ(Status("qpdf --password=wrong --check " + ShellQuote(path)) != 0, true);
    }
}

TEST(Document, CreatePermissionsRules)
{
    if (!vorlex_test::HaveTool("qpdf"))
        GTEST_SKIP() << "qpdf missing";
    struct SCase {
        char const* szUser;
        char const* szOwner;
        int nPermissions;
        bool bEncrypted;
        // P as a signed 32-bit number, the form in which qpdf prints it.
        int nP; // 0 when not encrypted
    };
    // The reserved bits, ~0xF3F, are set in each expected value, which gives -3904 when nothing is
    // allowed. Adding 4 gives -3900, and adding all of 0xF3C gives -4. Negative permissions count
    // as not given: without a password they leave the file plain, and with one they allow
    // everything. Zero is a given value, so it encrypts and allows nothing.
    SCase const cases[] = {
        {"", "", -1, false, 0},
        {"", "", -2, false, 0},
        {"", "owner", -2, true, static_cast<int>(~0xF3Fu | 0xF3Cu)},
        {"user", "", -1, true, static_cast<int>(~0xF3Fu | 0xF3Cu)},
        // Permissions given encrypt also without passwords.
        {"", "", 4, true, static_cast<int>(~0xF3Fu | 4u)},
        {"", "owner", 0, true, static_cast<int>(~0xF3Fu)},
    };
    int i = 0;
    for (SCase const& c : cases) {
        std::string const path = Scratch("permissions-" + std::to_string(i++) + ".pdf");
        CRecordingHandler handler;
        ASSERT_TRUE(CreateFile(path, handler, c.szUser, c.szOwner, c.nPermissions, 128, "AESV2")) << handler.Dump();
        std::string const show =
            RunCommand("qpdf --show-encryption --password=" + std::string(c.szOwner) + " " + ShellQuote(path));
        // A plain file has no P to compare, so the row ends after the message has been found.
        if (!c.bEncrypted) {
            EXPECT_NE(show.find("File is not encrypted"), std::string::npos) << show;
            continue;
        }
        EXPECT_EQ(Field(show, "P"), std::to_string(c.nP)) << i << show;
        std::string out;
        // The user password must open the file too; for the rows without one this is the empty
        // password.
        EXPECT_EQ(Status("qpdf --check --password=" + std::string(c.szUser) + " " + ShellQuote(path), &out), 0) << out;
    }
}

TEST(Document, CreateRefusesEncryptionForPDFAAndInvalidParameters)
{
    {
        CRecordingHandler handler;
        CDocument document(&handler);
        // PDF/A forbids encryption, so the compliance is set first and Create has to refuse the
        // user password. The error must be recorded, and not one byte may have reached the output.
        document.SetCompliance(ePDFA2b);
        CByteStreamPtr const pOutput(new RUV::CMemoryStream());
        EXPECT_FALSE(document.Create(pOutput, CTextString("user"), CTextString(), -1, 128, "AESV2", "AESV2",
                                     PDF::CString(), false));
        EXPECT_TRUE(handler.Has(0x0341860Du)) << handler.Dump();
        EXPECT_FALSE(document.IsOpen());
        EXPECT_EQ(pOutput->GetLength(), 0);
    }
    // Encryption parameters that do not fit together: a key length, the method for strings and the
    // method for streams.
    struct SBad {
        int nBits;
        char const* szStrings;
        char const* szStreams;
    };
    // The first two rows have a key length out of range, 200 and 8 bits. The third has a good
    // length but different methods for strings and streams. All three give the same error code.
    for (SBad const& bad : {SBad{200, "V2", "V2"}, SBad{8, nullptr, nullptr}, SBad{128, "AESV2", "AESV3"}}) {
        CRecordingHandler handler;
        CDocument document(&handler);
        CByteStreamPtr const pOutput(new RUV::CMemoryStream());
        EXPECT_FALSE(document.Create(pOutput, CTextString("user"), CTextString("owner"), -1, bad.nBits, bad.szStrings,
                                     bad.szStreams, PDF::CString(), false));
        EXPECT_TRUE(handler.Has(0x8041011Cu)) << bad.nBits << handler.Dump();
        EXPECT_FALSE(document.IsOpen()) << "no catalog is made";
        EXPECT_EQ(document.GetPageTree(), nullptr);
        // The result does not matter here; the point is that closing after a refused Create still
        // writes nothing.
        document.Close();
        EXPECT_EQ(pOutput->GetLength(), 0);
    }
}

// --- Ending and flushing -------------------------------------------------------------------

TEST(Document, FlushTwiceWritesOnce)
{
    CRecordingHandler handler;
    CDocument document(&handler);
    CByteStreamPtr const pOutput(new RUV::CMemoryStream());
    ASSERT_TRUE(document.Create(pOutput, CTextString(), CTextString(), -1, 0, nullptr, nullptr, PDF::CString(), false));
    AddPage(document);
    // The first flush writes the whole file and clears the modified flag. That cleared flag is
    // what lets the second flush and the close succeed without adding a byte.
    EXPECT_TRUE(document.Flush());
    EXPECT_FALSE(document.IsModified());
    // Taken after the first flush, this length is the measure for both later calls.
    int64_t const nLength = pOutput->GetLength();
    EXPECT_GT(nLength, 0);
    EXPECT_TRUE(document.Flush());
    EXPECT_EQ(pOutput->GetLength(), nLength);
    EXPECT_TRUE(document.Close());
    EXPECT_EQ(pOutput->GetLength(), nLength);
    std::string const bytes = Bytes(pOutput.get());
    EXPECT_EQ(bytes.compare(0, 8, "%PDF-1.4"), 0);
    // The marker has five characters and one line-end byte follows it, so its last occurrence
    // starts six bytes before the end.
    EXPECT_EQ(bytes.rfind("%%EOF"), bytes.size() - 6);
}

TEST(Document, FailedFlushKeepsTheDocumentModified)
{
    CRecordingHandler handler;
    CDocument document(&handler);
    // The test keeps a typed pointer to the stream it hands over. It needs it to switch the
    // failure on and off and to read the bytes after the document is closed.
    RUV::CObjectPtr<CFailingStream> const pOutput(new CFailingStream());
    ASSERT_TRUE(document.Create(CByteStreamPtr(pOutput.get()), CTextString(), CTextString(), -1, 0, nullptr, nullptr,
                                PDF::CString(), false));
    AddPage(document);
    // Switched on after Create and AddPage, so the failure falls into Flush and not into the
    // setup.
    pOutput->m_bFail = true;
    EXPECT_FALSE(document.Flush());
    EXPECT_TRUE(document.IsModified()) << "a retry must write again";
    pOutput->m_bFail = false;
    // The retry goes to the same stream that took the failed attempt. The check by qpdf below
    // shows that the bytes then in it form a readable file.
    EXPECT_TRUE(document.Flush());
    EXPECT_FALSE(document.IsModified());
    EXPECT_TRUE(document.Close());
    std::string const bytes = Bytes(pOutput.get());
    ASSERT_GT(bytes.size(), 0u);
    if (vorlex_test::HaveTool("qpdf")) {
        std::string const path = Scratch("retried.pdf");
        vorlex_test::WriteFile(path, bytes);
        std::string out;
        EXPECT_EQ(Status("qpdf --check " + ShellQuote(path), &out), 0) << out;
    }
}

TEST(Document, EndDocumentRemovesEmptyAcroFormAndWritesXmpForPDFA)
{
    CRecordingHandler handler;
    CDocument document(&handler);
    document.SetCompliance(ePDFA2b);
    CByteStreamPtr const pOutput(new RUV::CMemoryStream());
    ASSERT_TRUE(document.Create(pOutput, CTextString(), CTextString(), -1, 0, nullptr, nullptr, PDF::CString(), false));
    // The version follows from the compliance: PDF/A-2b gives 1.7, while a document without one
    // begins with 1.4.
    EXPECT_EQ(document.GetFile()->GetVersion(), RUV::CMajorMinorVersion(1, 7));
    document.GetCatalog()->AddEntry("AcroForm", CObjectPtr(new PDF::CDictionaryObject()));
    AddPage(document);
    // Called directly and not through Close, so that the catalog can be examined while the
    // document is still open.
    ASSERT_TRUE(document.EndDocument());
    // A negative index means that the key is absent.
    EXPECT_LT(document.GetCatalog()->GetIndex("AcroForm"), 0);
    CObjectPtr const pMetadata = document.GetCatalog()->GetEntry("Metadata");
    EXPECT_TRUE(pMetadata->IsStream());
    EXPECT_TRUE(pMetadata->GetEntry("Type")->NameIs("Metadata"));
    EXPECT_TRUE(pMetadata->GetEntry("Subtype")->NameIs("XML"));
    EXPECT_TRUE(document.GetFile()->GetInfoObject()->IsDictionary());
    EXPECT_TRUE(document.Close());
    if (vorlex_test::HaveTool("qpdf")) {
        std::string const path = Scratch("pdfa-xmp.pdf");
        vorlex_test::WriteFile(path, Bytes(pOutput.get()));
        std::string out;
        EXPECT_EQ(Status("qpdf --check " + ShellQuote(path), &out), 0) << out;
        EXPECT_NE(RunCommand("qpdf --show-xref " + ShellQuote(path)).size(), 0u);
        // The packet header is found in the raw bytes, so the metadata stream is stored without
        // compression.
        EXPECT_NE(Bytes(pOutput.get()).find("<?xpacket begin="), std::string::npos);
    }

    // A plain PDF 1.x document keeps no XMP and a non-empty AcroForm. (One whose
    // compliance names no version gets XMP when its dates are completed.)
    CDocument plain(&handler);
    plain.SetCompliance(ePDF17);
    ASSERT_TRUE(plain.Create(CByteStreamPtr(new RUV::CMemoryStream()), CTextString(), CTextString(), -1, 0, nullptr,
                             nullptr, PDF::CString(), false));
    // An entry is enough to keep the form: its Fields array is empty, but the dictionary itself is
    // not.
    CObjectPtr const pForm(new PDF::CDictionaryObject());
    pForm->AddEntry("Fields", CObjectPtr(new PDF::CArrayObject()));
    plain.GetCatalog()->AddEntry("AcroForm", pForm);
    ASSERT_TRUE(plain.EndDocument());
    EXPECT_GE(plain.GetCatalog()->GetIndex("AcroForm"), 0);
    EXPECT_LT(plain.GetCatalog()->GetIndex("Metadata"), 0);
}

// --- Closing -------------------------------------------------------------------------------

class CListener : public PDF::CDocumentEventListener {
public:
    // The log is held by reference, so that several listeners can share one and their order shows.
    // It must outlive them.
    CListener(std::vector<std::string>& log, std::string name) : m_log(log), m_name(std::move(name)) {}
    // Notes whether the document still counts as open during the call. "open" in the log proves
    // that listeners are told before anything is released.
    void CDocumentEvent_OnClose(CDocument* pDocument) override
    {
        m_log.push_back(m_name + (pDocument->IsOpen() ? " open" : " closed"));
    }

private:
    std::vector<std::string>& m_log;
    std::string m_name;
};

TEST(Document, CloseTellsEveryListenerOnceInOrderBeforeReleasing)
{
    CRecordingHandler handler;
    // The log and the listeners are declared outside the block, so they are still there when the
    // document is destroyed and can be examined afterwards.
    std::vector<std::string> log;
    CListener first(log, "first");
    CListener second(log, "second");
    {
        CDocument document(&handler);
        ASSERT_TRUE(document.Create(CByteStreamPtr(new RUV::CMemoryStream()), CTextString(), CTextString(), -1, 0,
                                    nullptr, nullptr, PDF::CString(), false));
        document.AddListener(&first);
        document.AddListener(&second);
        // The first listener is added again. It must neither be called twice nor move behind the
        // second one.
        document.AddListener(&first);
        EXPECT_TRUE(document.Close());
        EXPECT_FALSE(document.IsOpen());
        // A second close must not call the listeners again; its result is of no interest.
        document.Close();
    }
    EXPECT_EQ(log, (std::vector<std::string>{"first open", "second open"}));
    // The count is read after the document is gone. Zero means that no registration is left
    // pointing at it.
    EXPECT_EQ(first.GetCallerCount(), 0);
}

// --- Opening -------------------------------------------------------------------------------

TEST(Document, OpenReadsCatalogAndPageCount)
{
    std::string const path = Scratch("one-page.pdf");
    vorlex_test::WriteFile(path, OnePagePdf());
    CRecordingHandler handler;
    CDocument document(&handler);
    ASSERT_TRUE(document.Open(ReadStream(path).get(), CTextString(), false)) << handler.Dump();
    EXPECT_TRUE(document.IsOpen());
    EXPECT_FALSE(document.IsModified());
    // Opening for reading leaves the compliance undetermined; opening for an update determines it,
    // as the test of incremental updates shows.
    EXPECT_FALSE(document.IsComplianceDetermined());
    EXPECT_TRUE(document.GetCatalog()->GetEntry("Type")->NameIs("Catalog"));
    EXPECT_EQ(document.GetPageCount(), 1);
    EXPECT_FALSE(document.IsEncrypted());
    // Nothing has changed, so there is nothing to write and the flush succeeds on a document
    // opened for reading.
    EXPECT_TRUE(document.Flush());
    EXPECT_TRUE(document.Close());
    EXPECT_FALSE(document.IsOpen());
    // Open again with the same object.
    ASSERT_TRUE(document.Open(ReadStream(path).get(), CTextString(), false));
    // A closed document can be used again, and the page count must come from the second opening.
    EXPECT_EQ(document.GetPageCount(), 1);
}

TEST(Document, InputThatIsNoPdfIsRefused)
{
    // An FDF file has the same object syntax and a proper trailer, so it is the header that has to
    // give it away.
    std::string const fdf = "%FDF-1.2\n1 0 obj\n<< /FDF << /F (one-page.pdf) >> >>\nendobj\ntrailer\n<< /Root 1 0 R >>\n"
                            "%%EOF\n";
    // Plain text, FDF and empty input. The last has no header to look at and must be refused like
    // the others.
    for (std::string const& bytes : {std::string("hello, world"), fdf, std::string()}) {
        CRecordingHandler handler;
        CDocument document(&handler);
        CByteStreamPtr const pInput(new RUV::CMemoryStream(bytes.data(), static_cast<unsigned long>(bytes.size())));
        EXPECT_FALSE(document.Open(pInput.get(), CTextString(), false));
        EXPECT_FALSE(document.IsOpen());
        EXPECT_FALSE(handler.m_records.empty()) << "the file reports why";
        EXPECT_FALSE(document.IsModified());
    }
}

TEST(Document, DocumentOverCallersFileNeverClosesIt)
{
    std::string const path = Scratch("callers.pdf");
    vorlex_test::WriteFile(path, OnePagePdf());
    CRecordingHandler handler;
    // The file belongs to the test and is declared outside the block, so it outlives the document
    // built over it.
    PDF::CFile file(&handler);
    ASSERT_TRUE(file.Open(ReadStream(path).get(), false));
    {
        CDocument document(&file);
        EXPECT_TRUE(document.IsOpen());
        EXPECT_EQ(document.GetFile(), &file);
        EXPECT_EQ(file.GetDocument(), &document);
        EXPECT_EQ(document.GetPageCount(), 1);
        // Closing succeeds for the document but leaves the file open, because the document did not
        // open it.
        EXPECT_TRUE(document.Close());
        EXPECT_TRUE(file.IsOpen());
    }
    EXPECT_TRUE(file.IsOpen());
    // The destroyed document must have taken itself out of the file, or the file would keep a
    // dangling pointer. The root object still being readable shows that the file works on.
    EXPECT_EQ(file.GetDocument(), nullptr);
    EXPECT_TRUE(file.GetRootObject()->IsDictionary());

    // A document over a file that was not opened is not open either.
    PDF::CFile closed(&handler);
    CDocument none(&closed);
    EXPECT_FALSE(none.IsOpen());
}

// Encrypted fixtures made by qpdf: our authentication and permissions against qpdf's.
TEST(Document, OpensQpdfEncryptedFilesLikeQpdf)
{
    if (!vorlex_test::HaveTool("qpdf"))
        GTEST_SKIP() << "qpdf missing";
    std::string const plain = Scratch("plain-input.pdf");
    // The title is there to be decrypted: reading it back as plain text shows that the file key is
    // right, beyond the password being accepted.
    vorlex_test::WriteFile(plain, OnePagePdf("", {}, "1.4", "/Info << /Title (Fixture) >>"));
    struct SFixture {
        char const* szName;
        char const* szArguments;
    };
    SFixture const fixtures[] = {
        {"rc4-40", "40 --print=n --modify=n"},
        {"rc4-128", "128 --use-aes=n"},
        {"aes-128", "128 --use-aes=y"},
        {"aes-256", "256"},
        {"aes-256-restricted", "256 --print=none --modify=none --extract=n --annotate=n"},
        {"aes-128-restricted", "128 --use-aes=y --print=low --assemble=n --form=n"},
    };
    for (SFixture const& f : fixtures) {
        std::string const path = Scratch(std::string("qpdf-") + f.szName + ".pdf");
        std::string out;
        // The weak-crypto flag lets qpdf write the RC4 rows. User and owner passwords differ, so
        // each can be tried by itself.
        ASSERT_EQ(Status("qpdf --allow-weak-crypto --encrypt userpw ownerpw " + std::string(f.szArguments) + " -- " + ShellQuote(plain) +
                             " " + ShellQuote(path),
                         &out),
                  0)
            << out;
        for (char const* szPassword : {"userpw", "ownerpw"}) {
            std::string const show =
                RunCommand("qpdf --show-encryption --password=" + std::string(szPassword) + " " + ShellQuote(path));
            CRecordingHandler handler;
            CDocument document(&handler);
            ASSERT_TRUE(document.Open(ReadStream(path).get(), CTextString(szPassword), false))
                << f.szName << handler.Dump();
            EXPECT_TRUE(document.IsEncrypted());
            EXPECT_EQ(document.GetPageCount(), 1);
            // The cast gives access to R and P, and it fails with null if another kind of security
            // handler was chosen.
            auto const* pHandler = dynamic_cast<PDF::CStandardSecurityHandler*>(document.GetFile()->GetHandler());
            ASSERT_NE(pHandler, nullptr);
            EXPECT_EQ(std::to_string(pHandler->GetR()), Field(show, "R")) << f.szName;
            EXPECT_EQ(std::to_string(pHandler->GetP()), Field(show, "P")) << f.szName;
            // The mask 0xF3C keeps the permission bits and drops the reserved ones. A P of -4 thus
            // gives 3900.
            EXPECT_EQ(pHandler->GetPermissions(), pHandler->GetP() & 0xF3C);
            // The permission lines qpdf derives from P.
            struct SBit {
                // The bit tested in our permissions, paired with the line of qpdf's report that it
                // must agree with.
                int nBit;
                char const* szLine;
            };
            for (SBit const& bit : {SBit{16, "extract for any purpose"}, SBit{32, "modify annotations"},
                                    SBit{1024, "modify document assembly"}}) {
                // Revision 2 has no assembly bit of its own (modifying rules it).
                if (bit.nBit == 1024 && pHandler->GetR() == 2)
                    continue;
                // For the row with --assemble=n, bit 1024 is clear, so qpdf's line has to read
                // "not allowed".
                bool const bAllowed = (pHandler->GetPermissions() & bit.nBit) != 0;
                EXPECT_EQ(Field(show, bit.szLine), bAllowed ? "allowed" : "not allowed") << f.szName << bit.szLine;
            }
            EXPECT_EQ(document.GetFile()->GetInfoObject()->GetEntry("Title")->GetStringValue(),
                      PDF::CString("Fixture"))
                << f.szName;
        }
        CRecordingHandler handler;
        CDocument document(&handler);
        // A password that is neither of the two must fail with the authentication error and leave
        // the document closed.
        EXPECT_FALSE(document.Open(ReadStream(path).get(), CTextString("wrong"), false));
        EXPECT_TRUE(handler.Has(0x80410112u)) << handler.Dump();
        EXPECT_FALSE(document.IsOpen());
    }
}

TEST(Document, IncrementalUpdateKeepsThePrefix)
{
    if (!vorlex_test::HaveTool("qpdf"))
        GTEST_SKIP() << "qpdf missing";
    std::string const source = Scratch("update-source.pdf");
    vorlex_test::WriteFile(source, OnePagePdf("", {}, "1.4", "/Info << /Title (Before) >>"));
    std::string const path = Scratch("update.pdf");
    std::string out;
    // The source goes through qpdf first, so the update is made to a file that another program has
    // laid out.
    ASSERT_EQ(Status("qpdf " + ShellQuote(source) + " " + ShellQuote(path), &out), 0) << out;
    // Read before the document opens the file for writing; later this is the reference for the
    // part that must not change.
    std::string const original = vorlex_test::ReadFile(path);
    {
        CRecordingHandler handler;
        CDocument document(&handler);
        CByteStreamPtr const pStream = ReadWriteStream(path);
        // The last argument asks for an update, which is why the stream has to allow both reading
        // and writing.
        ASSERT_TRUE(document.Open(pStream.get(), CTextString(), true)) << handler.Dump();
        EXPECT_TRUE(document.IsComplianceDetermined()) << "an update determines the compliance for the page tree";
        CObjectPtr const pPage = document.GetCatalog()->GetEntry("Pages")->GetEntry("Kids")->GetAt(0);
        PDF::CRect const box(0, 0, 300, 400);
        pPage->AddEntry("MediaBox", static_cast<CObjectPtr>(box));
        // Flush writes nothing for an unmodified document, so the mark is set before it.
        document.SetModified();
        ASSERT_TRUE(document.Flush()) << handler.Dump();
        EXPECT_TRUE(document.Close());
    }
    std::string const updated = vorlex_test::ReadFile(path);
    ASSERT_GT(updated.size(), original.size());
    vorlex_test::WriteFile(Scratch("update-original.pdf"), original);
    // Compares just as many bytes as the original had. An update may add at the end but not touch
    // what was there.
    EXPECT_EQ(Status("cmp -n " + std::to_string(original.size()) + " " + ShellQuote(path) + " " +
                     ShellQuote(Scratch("update-original.pdf"))),
              0);
    EXPECT_EQ(Status("qpdf --check " + ShellQuote(path), &out), 0) << out;
    // The old page object is still in the file with its old box. Finding the new box here shows
    // that qpdf follows the appended cross-reference data to the newer version.
    std::string const mediabox = RunCommand("qpdf --json=2 " + ShellQuote(path) +
                                            " | jq -c '.qpdf[1][\"obj:3 0 R\"].value[\"/MediaBox\"]'");
    EXPECT_NE(mediabox.find("[0,0,300,400]"), std::string::npos) << mediabox;
    EXPECT_EQ(Field(RunCommand("pdfinfo " + ShellQuote(path)), "Title"), "Before");
}

TEST(Document, UnencryptedWrapperOpensItsPayload)
{
    if (!vorlex_test::HaveTool("qpdf"))
        GTEST_SKIP() << "qpdf missing";
    std::string const inner = Scratch("payload-plain.pdf");
    vorlex_test::WriteFile(inner, OnePagePdf("", {}, "1.7", "/Info << /Title (Payload) >>"));
    std::string const encrypted = Scratch("payload.pdf");
    // User and owner password are the same, so "pw" opens the payload in either role.
    ASSERT_EQ(Status("qpdf --encrypt pw pw 256 -- " + ShellQuote(inner) + " " + ShellQuote(encrypted)), 0);
    std::string const payload = vorlex_test::ReadFile(encrypted);
    // The two extra objects become numbers 4 and 5, and the references depend on that order: AF in
    // the catalog names 5, the file specification, whose EF entry names 4, the embedded data.
    auto const Wrapper = [](std::string const& data, bool bOpenCollection) {
        (void)bOpenCollection;
        return OnePagePdf("/Collection << /View /H >> /AF [5 0 R]",
                          {"<< /Length " + std::to_string(data.size()) + " /Type /EmbeddedFile >>\nstream\n" + data +
                               "\nendstream",
                           "<< /Type /Filespec /F (payload.pdf) /AFRelationship /EncryptedPayload /EF << /F 4 0 R >> >>"},
                          "1.7");
    };
    std::string const path = Scratch("wrapper.pdf");
    vorlex_test::WriteFile(path, Wrapper(payload, true));
    // With either setting the wrapper must give way to its payload, so the expectations are the
    // same in both rounds.
    for (bool bOpenCollection : {true, false}) {
        CRecordingHandler handler;
        CDocument document(&handler);
        document.SetOpenCollectionDocument(bOpenCollection);
        ASSERT_TRUE(document.Open(ReadStream(path).get(), CTextString("pw"), false)) << handler.Dump();
        // The wrapper itself is not encrypted, so a true result can come only from the payload.
        // The password given to Open was therefore used for the inner file.
        EXPECT_TRUE(document.IsEncrypted()) << "the payload is the document now";
        EXPECT_FALSE(document.IsDummyCollectionCover());
        EXPECT_EQ(document.GetFile()->GetInfoObject()->GetEntry("Title")->GetStringValue(), PDF::CString("Payload"));
        // Kept for comparing addresses only; after Close it must not be followed.
        PDF::CFile* pPayload = document.GetFile();
        EXPECT_TRUE(document.Close());
        // Closing also ends the replacement: the document has a different file again, and the
        // payload's encryption no longer shows.
        EXPECT_NE(document.GetFile(), pPayload);
        EXPECT_FALSE(document.IsEncrypted());
    }
    // A payload that does not open closes the document with the wrapper's error.
    std::string const broken = Scratch("wrapper-broken.pdf");
    // The wrapper around this text is still well formed, so the failure comes from opening the
    // payload and is reported under its own code.
    vorlex_test::WriteFile(broken, Wrapper("not a pdf at all", true));
    CRecordingHandler handler;
    CDocument document(&handler);
    EXPECT_FALSE(document.Open(ReadStream(broken).get(), CTextString("pw"), false));
    EXPECT_TRUE(handler.Has(0x8041011Du)) << handler.Dump();
    EXPECT_FALSE(document.IsOpen());
    // A wrong payload password closes it too.
    CRecordingHandler wrong;
    CDocument second(&wrong);
    // The wrapper needs no password, yet a wrong one for the payload must not leave the wrapper
    // open in its place.
    EXPECT_FALSE(second.Open(ReadStream(path).get(), CTextString("nope"), false));
    EXPECT_FALSE(second.IsOpen());
}

TEST(Document, CollectionWithVisibleViewIsACover)
{
    std::string const path = Scratch("collection.pdf");
    vorlex_test::WriteFile(path, OnePagePdf("/Collection << /View /D >>"));
    CRecordingHandler handler;
    CDocument document(&handler);
    ASSERT_TRUE(document.Open(ReadStream(path).get(), CTextString(), false));
    // The view is D here, not H as in the wrapper above, and there is no encrypted payload. The
    // document stays itself and is marked as a cover until it is closed.
    EXPECT_TRUE(document.IsDummyCollectionCover());
    EXPECT_TRUE(document.Close());
    EXPECT_FALSE(document.IsDummyCollectionCover());
}

// --- Hostile graphs ------------------------------------------------------------------------

TEST(Document, CyclicPageTreeAndCatalogEndInUpdates)
{
    // Kids that lead back to the root, a Pages entry naming the catalog itself, and a
    // root whose Kids contain itself.
    std::vector<std::string> const files = {
        MakePdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [2 0 R 3 0 R] /Count 1 >>",
                 "<< /Type /Pages /Kids [2 0 R] /Parent 2 0 R /Count 1 >>"}),
        MakePdf({"<< /Type /Catalog /Pages 1 0 R >>"}),
        MakePdf({"<< /Type /Catalog /Pages 2 0 R /Metadata 1 0 R /StructTreeRoot 1 0 R >>",
                 "<< /Type /Pages /Kids 2 0 R /Count 2 0 R >>"}),
    };
    int i = 0;
    for (std::string const& bytes : files) {
        // Each graph gets its own file, because the update writes back into it.
        std::string const path = Scratch("cyclic-" + std::to_string(i++) + ".pdf");
        vorlex_test::WriteFile(path, bytes);
        CRecordingHandler handler;
        CDocument document(&handler);
        CByteStreamPtr const pStream = ReadWriteStream(path);
        // Opening for an update also determines the compliance, so walking the page tree is
        // already part of this step. It must end and succeed for each graph.
        ASSERT_TRUE(document.Open(pStream.get(), CTextString(), true)) << handler.Dump();
        document.GetCompliance();
        CObjectPtr const pRoot = document.GetCatalog()->GetEntry("Pages");
        // Every node changed, so the store walks all of them.
        pRoot->AddEntry("Changed", CObjectPtr(new PDF::CBooleanObject(true)));
        // In the first file this is object 3, whose Kids lead back to the root. A walk without a
        // record of visited nodes would go round between the two.
        pRoot->GetEntry("Kids")->GetAt(1)->AddEntry("Changed", CObjectPtr(new PDF::CBooleanObject(true)));
        document.GetCatalog()->AddEntry("Changed", CObjectPtr(new PDF::CBooleanObject(true)));
        pRoot->Lock();
        document.SetModified();
        // Reaching this result at all is half of the test: a walk that follows the cycles would
        // hang or exhaust the stack instead of failing an expectation.
        EXPECT_TRUE(document.Flush()) << handler.Dump();
        EXPECT_TRUE(document.Close());
    }
}

} // namespace
