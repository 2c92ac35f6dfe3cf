// Damaged files: the cross-reference information is rebuilt by scanning the input (fully
// when the table is unusable, object by object when single entries are wrong), and the
// objects read compare with what qpdf reads from the undamaged original.
#include <rudadu/syntax/pdferror.h>
#include <rudadu/syntax/pdffile.h>
#include <rudadu/syntax/pdfparser.h>
#include <rudadu/syntax/pdfxref.h>

#include "pdfread_testutil.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

using namespace PDF;
using namespace pdfreadtest;

namespace {

class PdfRecovery : public CBaseFileSuite {
protected:
    static std::string Damaged(std::string const& kind, std::string const& source)
    {
        std::string const path = s_dir + "/" + kind + ".pdf";
        Fixtures("damage " + kind + " " + ShellQuote(source) + " " + ShellQuote(path));
        return path;
    }
};

class CRecoveryListener : public CFileEventListener {
public:
    int m_nRecovered = 0;
    std::vector<int> m_loads;
    void CFileEvent_RecoveredXRefTable(CFile*) override { ++m_nRecovered; }
    void CFileEvent_OnLoadObject(CFile*, int nObjNumber, int) override { m_loads.push_back(nObjNumber); }
    int Loads(int n) const { return static_cast<int>(std::count(m_loads.begin(), m_loads.end(), n)); }
};

// A file with a classic table over the bodies of objects 1 to n; offsets[i] replaces the
// offset of object i + 1 when it is not negative. An empty body writes no object.
std::string TablePdf(std::vector<std::string> const& bodies, std::vector<long long> const& offsets = {})
{
    std::string out = "%PDF-1.4\n";
    std::vector<size_t> at;
    for (size_t i = 0; i < bodies.size(); ++i) {
        at.push_back(out.size());
        if (!bodies[i].empty())
            out += std::to_string(i + 1) + " 0 obj\n" + bodies[i] + "\nendobj\n";
    }
    size_t const xref = out.size();
    out += "xref\n0 " + std::to_string(bodies.size() + 1) + "\n0000000000 65535 f\r\n";
    for (size_t i = 0; i < at.size(); ++i) {
        long long const offset = i < offsets.size() && offsets[i] >= 0 ? offsets[i] : static_cast<long long>(at[i]);
        char line[32];
        std::snprintf(line, sizeof line, "%010lld 00000 n\r\n", offset);
        out += line;
    }
    out += "trailer\n<< /Size " + std::to_string(bodies.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return out;
}

int PageCount(CFile& file)
{
    return file.GetObject(CObjectPtr(), "/Pages/Count")->GetIntegerValue();
}

// Reads the value of every object of the table; false when one of them fails.
bool ReadEveryObject(CFile& file)
{
    CXRefTable& table = file.GetXRefTable();
    bool bAll = true;
    for (int n = table.GetNextEntryNumber(1); n < table.GetCount(); n = table.GetNextEntryNumber(n + 1)) {
        CXRefTable::CEntry const& entry = table.GetEntry(n);
        if (entry.m_type == CXRefTable::eFree)
            continue;
        CObjectPtr const pObject = file.GetObject(n, entry.m_type == CXRefTable::eInUse ? entry.m_nGeneration : 0);
        if (!RUV::IsObjectAddress(pObject->GetValueObject().get()))
            bAll = false;
        pObject->GetDecodedStream();
        pObject->Unload();
    }
    return bAll;
}

// Ends the test program when a scan runs away instead of letting it hang.
class CWatchdog {
public:
    explicit CWatchdog(unsigned nSeconds) { alarm(nSeconds); }
    ~CWatchdog() { alarm(0); }
    CWatchdog(CWatchdog const&) = delete;
    CWatchdog& operator=(CWatchdog const&) = delete;
};

} // namespace

TEST_F(PdfRecovery, DamagedCopiesReadLikeTheOriginal)
{
    // A full rebuild tells the listeners; a rebuild of single entries that finds nothing
    // to repair does not.
    struct SCase {
        char const* szKind;
        bool bRecovered;
        bool bFullRebuild;
    } const cases[] = {
        {"wrong-startxref", true, true},   {"no-startxref", true, true}, {"missing-xref", true, true},
        {"junk-after-header", true, true}, {"prev-self", true, false},   {"junk-before-header", false, false},
    };
    for (SCase const& c : cases) {
        SCOPED_TRACE(c.szKind);
        std::string const path = Damaged(c.szKind, s_base);
        CRecordingHandler handler;
        CRecoveryListener listener;
        CFile file(&handler);
        file.AddListener(&listener);
        ASSERT_TRUE(file.Open(FileStream(path).get(), false));
        EXPECT_EQ(file.IsRecovered(), c.bRecovered);
        EXPECT_TRUE(file.IsTableValid());
        EXPECT_EQ(listener.m_nRecovered > 0, c.bFullRebuild);
        EXPECT_EQ(PageCount(file), 3);
        EXPECT_EQ(file.GetIdentifier(0).GetLength(), 16);
        if (s_bHaveQpdf) {
            EXPECT_EQ(CompareWithQpdf(file, s_base), "");
        }
    }
}

TEST_F(PdfRecovery, APrevLoopIsReadOnceThenRebuilt)
{
    std::string const path = Damaged("prev-self", s_base);
    CRecordingHandler handler;
    CFile file(&handler);
    ASSERT_TRUE(file.Open(FileStream(path).get(), false));
    EXPECT_TRUE(handler.Has(0x8041010Bu));
    EXPECT_TRUE(file.IsRecovered());
    EXPECT_EQ(file.GetRevisionCount(), 1);
}

TEST_F(PdfRecovery, AWrongOffsetIsRepairedWhenTheObjectIsRead)
{
    std::string const path = Damaged("wrong-offset-7", s_base);
    CRecordingHandler handler;
    CRecoveryListener listener;
    CFile file(&handler);
    file.AddListener(&listener);
    ASSERT_TRUE(file.Open(FileStream(path).get(), false));
    EXPECT_FALSE(file.IsRecovered());
    // Object 7 is read from the place the scan found, once reported.
    CObjectPtr const pObject = file.GetObject(7, 0);
    ASSERT_TRUE(pObject->IsStream());
    EXPECT_TRUE(file.IsRecovered());
    EXPECT_EQ(handler.Count(0x00418309u), 1);
    EXPECT_GE(listener.m_nRecovered, 1);
    EXPECT_NE(ReadAll(pObject->GetDecodedStream().get()).find("Page two"), std::string::npos);
    EXPECT_TRUE(file.GetObject(6, 0)->IsDictionary());
    if (s_bHaveQpdf) {
        EXPECT_EQ(CompareWithQpdf(file, s_base), "");
    }
    EXPECT_EQ(handler.Count(0x00418309u), 1);
}

TEST_F(PdfRecovery, ALaterCopyOfAnObjectWins)
{
    std::string const path = Damaged("duplicate-headers", s_base);
    CFile file(nullptr);
    ASSERT_TRUE(file.Open(FileStream(path).get(), false));
    EXPECT_TRUE(file.IsRecovered());
    CObjectPtr const pFont = file.GetObject(10, 0);
    EXPECT_TRUE(pFont->GetEntry("BaseFont")->NameIs("Times-Roman"));
    EXPECT_TRUE(pFont->GetEntry("Rewritten")->GetBooleanValue());
    EXPECT_EQ(PageCount(file), 3);
}

TEST_F(PdfRecovery, ATruncatedFileKeepsWhatItHas)
{
    std::string const path = Damaged("truncated", s_base);
    CRecordingHandler handler;
    CFile file(&handler);
    // No table and no trailer are left: the catalog is found by its type.
    ASSERT_TRUE(file.Open(FileStream(path).get(), false));
    EXPECT_TRUE(file.IsRecovered());
    EXPECT_EQ(PageCount(file), 3);
    EXPECT_TRUE(file.GetObject(CObjectPtr(), "/Pages/Kids[0]")->IsDictionary());
    ReadEveryObject(file);
}

// A linearized file cut short keeps its catalog and first-page trailer in front but loses
// the page tree written at its end: the catalog gets a tree of the pages that are left, the
// first page (the linearization parameters name it) first, then in the order of the tree
// nodes that are left, else by object number.
TEST_F(PdfRecovery, ALinearizedFileCutShortKeepsItsCatalogAndPageOrder)
{
    std::string const head = "%PDF-1.4\n1 0 obj << /Linearized 1 /O 9 /N 3 /L 9999 >> endobj\n"
                             "trailer << /Root 2 0 R /Size 10 >>\n"
                             "2 0 obj << /Type /Catalog /Pages 5 0 R /PageMode /UseOutlines >> endobj\n"
                             "9 0 obj << /Type /Page /Parent 5 0 R /MediaBox [0 0 100 100] >> endobj\n"
                             "3 0 obj << /Type /Page /Parent 6 0 R /MediaBox [0 0 200 100] >> endobj\n"
                             "4 0 obj << /Type /Page /Parent 6 0 R /MediaBox [0 0 300 100] >> endobj\n";
    struct SCase {
        char const* szName;
        std::string bytes;
        std::vector<int> widths;
    } const cases[] = {
        {"tree lost", head + "5 0 obj << /Type /Pa", {100, 200, 300}},
        {"a node left", head + "6 0 obj << /Type /Pages /Parent 5 0 R /Kids [4 0 R 3 0 R] /Count 2 >> endobj\n5 0 ob",
         {100, 300, 200}},
    };
    for (SCase const& c : cases) {
        SCOPED_TRACE(c.szName);
        CRecordingHandler handler;
        CFile file(&handler);
        ASSERT_TRUE(file.Open(MemoryStream(c.bytes).get(), false));
        EXPECT_TRUE(file.IsRecovered());
        EXPECT_TRUE(file.GetObject(CObjectPtr(), "/PageMode")->NameIs("UseOutlines"));
        ASSERT_EQ(PageCount(file), static_cast<int>(c.widths.size()));
        for (size_t i = 0; i < c.widths.size(); ++i) {
            std::string const kid = "/Pages/Kids[" + std::to_string(i) + "]";
            EXPECT_EQ(file.GetObject(CObjectPtr(), (kid + "/MediaBox[2]").c_str())->GetIntegerValue(), c.widths[i]) << i;
            EXPECT_EQ(file.GetObject(CObjectPtr(), (kid + "/Parent").c_str()).get(), file.GetObject(CObjectPtr(), "/Pages").get());
        }
    }
}

TEST_F(PdfRecovery, AFileWhoseOnlyCrossReferenceWasAStream)
{
    if (!s_bHaveQpdf)
        GTEST_SKIP() << "qpdf is not installed";
    for (char const* szOptions : {"--object-streams=generate", "--object-streams=generate --linearize"}) {
        SCOPED_TRACE(szOptions);
        std::string const original = s_dir + "/objstm-original.pdf";
        RunCommand(std::string("qpdf ") + szOptions + " " + ShellQuote(s_base) + " " + ShellQuote(original));
        std::string const path = Damaged("stream-only-damaged", original);
        CRecordingHandler handler;
        CFile file(&handler);
        ASSERT_TRUE(file.Open(FileStream(path).get(), false));
        EXPECT_TRUE(file.IsRecovered());
        EXPECT_EQ(PageCount(file), 3);
        EXPECT_EQ(file.GetIdentifier(0).GetLength(), 16);
        EXPECT_EQ(CompareWithQpdf(file, original), "");
    }
}

TEST_F(PdfRecovery, AWrongStreamLengthIsFoundByTheKeyword)
{
    std::string const path = Damaged("bad-length", s_base);
    CRecordingHandler handler;
    CFile file(&handler);
    ASSERT_TRUE(file.Open(FileStream(path).get(), false));
    CObjectPtr const pContent = file.GetObject(5, 0);
    std::string const data = ReadAll(pContent->GetDecodedStream().get());
    EXPECT_EQ(data.rfind("BT /F1 24 Tf 72 700 Td (Hello, world) Tj ET\n", 0), 0u);
    EXPECT_TRUE(handler.Has(0x80410306u));
    EXPECT_EQ(pContent->GetEntry("Length")->GetIntegerValue(), static_cast<int>(data.size()));
}

TEST_F(PdfRecovery, EncryptedDamagedFiles)
{
    if (!s_bHaveQpdf)
        GTEST_SKIP() << "qpdf is not installed";
    for (char const* szOptions :
         {"--allow-weak-crypto --encrypt user owner 128 --use-aes=n --", "--encrypt user owner 256 --",
          "--object-streams=generate --encrypt user owner 256 --"}) {
        SCOPED_TRACE(szOptions);
        std::string const original = s_dir + "/encrypted-original.pdf";
        RunCommand(std::string("qpdf ") + szOptions + " " + ShellQuote(s_base) + " " + ShellQuote(original));
        std::string const path = Damaged("wrong-startxref", original);
        CFile file(nullptr);
        ASSERT_TRUE(file.Open(FileStream(path).get(), false));
        EXPECT_TRUE(file.IsRecovered());
        ASSERT_TRUE(file.Authenticate(CTextString("user")));
        EXPECT_EQ(PageCount(file), 3);
        EXPECT_EQ(CompareWithQpdf(file, original, "user"), "");
    }
}

TEST_F(PdfRecovery, ScanRules)
{
    // No cross-reference section, two trailers (the last one's Root wins), two copies of
    // object 5 (the later wins), object headers inside stream data and with numbers out of
    // range.
    std::string const bytes =
        "%PDF-1.4\n"
        "1 0 obj << /Type /Catalog /Pages 2 0 R /Which (first) >> endobj\n"
        "2 0 obj << /Type /Pages /Kids [] /Count 0 >> endobj\n"
        "5 0 obj (old) endobj\n"
        "6 0 obj << /Length 30 >> stream\n7 0 obj (inside a stream) endobj\nendstream endobj\n"
        "trailer << /Root 1 0 R /Size 8 >>\n"
        "3 0 obj << /Type /Catalog /Pages 2 0 R /Which (second) >> endobj\n"
        "5 0 obj (new) endobj\n"
        "9999999 0 obj (highest) endobj\n"
        "10000000 0 obj (too high) endobj\n"
        "garbage ) ] >> 12 obj obj 1 2 3 obj\n"
        "trailer << /Root 3 0 R /Size 8 >>\n";
    CRecordingHandler handler;
    CFile file(&handler);
    ASSERT_TRUE(file.Open(MemoryStream(bytes).get(), false));
    EXPECT_TRUE(file.IsRecovered());
    EXPECT_EQ(std::string(file.GetRootObject()->GetEntry("Which")->GetStringValue().ToStringView()), "second");
    EXPECT_EQ(std::string(file.GetObject(5, 0)->GetStringValue().ToStringView()), "new");
    EXPECT_FALSE(RUV::IsObjectAddress(file.GetObject(7, 0).get()));
    EXPECT_EQ(std::string(file.GetObject(9999999, 0)->GetStringValue().ToStringView()), "highest");
    EXPECT_FALSE(RUV::IsObjectAddress(file.GetObject(10000000, 0).get()));
    EXPECT_EQ(file.GetXRefTable().GetEntry(2).m_type, CXRefTable::eInUse);
    EXPECT_EQ(file.GetXRefTable().GetEntry(3).m_type, CXRefTable::eInUse);
}

TEST_F(PdfRecovery, RebuildsThatFindNoCatalogFail)
{
    struct SCase {
        char const* szName;
        std::string bytes;
        TPDFErrorCode code;
    } const cases[] = {
        {"root beyond the table", "%PDF-1.4\n1 0 obj << /A 1 >> endobj\ntrailer << /Root 40 0 R >>\n", 0x8041010Fu},
        {"no trailer", "%PDF-1.4\n1 0 obj << /A 1 >> endobj\n", 0x8041010Eu},
        {"nothing but garbage", "%PDF-1.4\n\x01\x02 ))) >>> [[[ obj endobj stream", 0x8041010Eu},
    };
    for (SCase const& c : cases) {
        SCOPED_TRACE(c.szName);
        CRecordingHandler handler;
        CFile file(&handler);
        EXPECT_FALSE(file.Open(MemoryStream(c.bytes).get(), false));
        EXPECT_TRUE(handler.Has(c.code)) << std::hex << c.code;
        EXPECT_FALSE(file.IsOpen());
    }
}

TEST_F(PdfRecovery, RecoveringAnObjectTheFileDoesNotHave)
{
    CFile file(nullptr);
    ASSERT_TRUE(file.Open(FileStream(s_base).get(), false));
    EXPECT_FALSE(file.RecoverObject(77));
    EXPECT_TRUE(file.IsRecovered());
    // The scan runs once: a second question is answered from what it found.
    EXPECT_FALSE(file.RecoverObject(78));
    EXPECT_TRUE(file.GetObject(12, 0)->IsDictionary());
}

TEST_F(PdfRecovery, TrailerValuesThatReadObjectsLetTheScanGoOn)
{
    // The identifiers lie in objects, which the scan reads on its way (object 4 has no
    // value, so each question reads it again); the scan goes on after the trailer and
    // finds object 5, instead of starting over from where the object was read.
    std::string const bytes =
        "%PDF-1.4\n"
        "1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
        "2 0 obj << /Type /Pages /Kids [] /Count 0 >> endobj\n"
        "3 0 obj (0123456789abcdef) endobj\n"
        "4 0 obj endobj\n"
        "trailer << /Root 1 0 R /ID [3 0 R 4 0 R] >>\n"
        "5 0 obj (after the trailer) endobj\n";
    CWatchdog const watchdog(60);
    CRecordingHandler handler;
    CFile file(&handler);
    ASSERT_TRUE(file.Open(MemoryStream(bytes).get(), false));
    EXPECT_TRUE(file.IsRecovered());
    EXPECT_EQ(std::string(file.GetIdentifier(0).ToStringView()), "0123456789abcdef");
    EXPECT_EQ(file.GetIdentifier(1).GetLength(), 0);
    EXPECT_EQ(std::string(file.GetObject(5, 0)->GetStringValue().ToStringView()), "after the trailer");
}

TEST_F(PdfRecovery, InputsThatOnceKeptTheScanRunningOpenQuickly)
{
    // Found by fuzzing: trailers whose identifiers name objects earlier in the file, found
    // again and again by a scan that each read sent back.
    std::string const corpus = vorlex_test::SourceRoot() + "/fuzz/rudadu/corpus/pdfopen";
    for (int i = 1; i <= 4; ++i) {
        std::string const path = corpus + "/timeout-scan-trailer-" + std::to_string(i);
        SCOPED_TRACE(path);
        std::string const bytes = ReadFile(path);
        ASSERT_FALSE(bytes.empty());
        CWatchdog const watchdog(60);
        CRecordingHandler handler;
        CFile file(&handler);
        if (file.Open(MemoryStream(bytes).get(), false))
            ReadEveryObject(file);
    }
}

TEST_F(PdfRecovery, AnObjectThatCannotBeReadIsReadAndReportedOnce)
{
    // Object 3's entry points at object 1, and the file has no copy of it; object 4 is
    // null. Asking again answers null at once.
    std::string const bytes = TablePdf({"<< /Type /Catalog /Pages 2 0 R /Broken 3 0 R /Null 4 0 R >>",
                                        "<< /Type /Pages /Kids [] /Count 0 >>", "", "null"},
                                       {-1, -1, 9, -1});
    CRecordingHandler handler;
    CRecoveryListener listener;
    CFile file(&handler);
    file.AddListener(&listener);
    ASSERT_TRUE(file.Open(MemoryStream(bytes).get(), false));
    CObjectPtr const pBroken = file.GetObject(3, 0);
    CObjectPtr const pNull = file.GetObject(4, 0);
    EXPECT_FALSE(pBroken->IsDictionary());
    EXPECT_TRUE(handler.Has(0x80410303u));
    EXPECT_FALSE(pNull->IsDictionary());
    size_t const nReports = handler.m_records.size();
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(pBroken->IsDictionary());
        EXPECT_FALSE(RUV::IsObjectAddress(pBroken->GetEntry("Type").get()));
        EXPECT_FALSE(RUV::IsObjectAddress(pBroken->GetValueObject().get()));
        EXPECT_FALSE(pNull->IsArray());
    }
    EXPECT_EQ(listener.Loads(3), 1);
    EXPECT_EQ(listener.Loads(4), 1);
    EXPECT_EQ(handler.m_records.size(), nReports);
    // Reading it explicitly tries again.
    EXPECT_FALSE(pBroken->Load());
    EXPECT_EQ(listener.Loads(3), 2);
    // So does a file that is checked differently from now on.
    file.SetValidateCompliance(0, true);
    EXPECT_FALSE(pBroken->IsDictionary());
    EXPECT_EQ(listener.Loads(3), 3);
    EXPECT_FALSE(pBroken->IsDictionary());
    EXPECT_EQ(listener.Loads(3), 3);
}
