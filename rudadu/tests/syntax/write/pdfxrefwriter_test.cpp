// The frame of a revision: header, separator, the classic table and the stream form of the
// cross-reference section, the trailer, and whole files checked by qpdf.
#include <rudadu/syntax/pdffile.h>
#include <rudadu/syntax/pdfindirectobject.h>
#include <rudadu/syntax/pdfobject.h>
#include <rudadu/syntax/pdfserializer.h>
#include <rudadu/syntax/pdfstandardsecurity.h>
#include <rudadu/syntax/pdfxref.h>

#include <gtest/gtest.h>

#include "pdfwrite_testutil.h"

#include <string>
#include <vector>

using PDF::CGenerator;
using PDF::CObjectPtr;
using pdfwritetest::CCapture;
using pdfwritetest::CTestFile;
using pdfwritetest::Int;
using pdfwritetest::Name;
using pdfwritetest::Str;

namespace {

// Nine bytes of version line and six of marker, 15 in all, so the first object of a new file can
// start at offset 15 at the earliest. The four bytes above 127 make tools treat the file as
// binary.
std::string const kHeader14 = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";

// The arguments go to the shell as they are, so callers put quotes around each path themselves.
// The exit status is optional: the helpers below leave it out and judge by the printed text alone.
std::string Peer(std::string const& arguments, int* pStatus = nullptr)
{
    return pdfwritetest::RunCommand("python3 '" + vorlex_test::SourceDir() + "/pdfwrite_peer.py' " + arguments, pStatus);
}

// Two lower-case digits for each byte, high half first, so the bytes 00 FF give "00ff". This is
// the form that follows "b:" in the expected JSON.
std::string Hex(PDF::CString const& s)
{
    static char const digits[] = "0123456789abcdef";
    std::string out;
    for (int i = 0; i < s.GetLength(); ++i) {
        out.push_back(digits[s.GetData()[i] >> 4]);
        out.push_back(digits[s.GetData()[i] & 15]);
    }
    return out;
}

CObjectPtr Dict()
{
    return CObjectPtr(new PDF::CDictionaryObject());
}

// Keeps the order of the items. A null pointer is added like the others and is expected to come
// out as the PDF null, as the last item of /Nested /A shows.
CObjectPtr Array(std::vector<CObjectPtr> const& items)
{
    CObjectPtr a(new PDF::CArrayObject());
    for (auto const& item : items)
        a->Add(item);
    return a;
}

// The section as written from nFrom on.
std::string XrefText(CTestFile& file, int64_t nRevisionStart, bool* pbOk = nullptr)
{
    // The size is taken before writing, so the result holds only the new section and not the bytes
    // of an earlier revision.
    size_t nBefore = file.Bytes().size();
    // A revision start of 0 asks for the complete table. A larger value asks for an update, in
    // which objects lying below that offset count as unchanged.
    bool bOk = file.Gen().GenerateXref(file.Gen().GetLength(), file.GetXRefTable(), nRevisionStart);
    if (pbOk)
        *pbOk = bOk;
    return file.Bytes().substr(nBefore);
}

// Objects 1 to 6 of a one-page document (7 is an unreferenced extra), values only.
struct CDocument {
    CObjectPtr catalog, pages, page, contents, font, info, extra;
};

CDocument MakeDocument(CTestFile& file, std::string const& text)
{
    // All seven objects exist before any is filled, because they refer to each other in both
    // directions: the pages node lists the page and the page names its parent. The order of
    // creation gives the numbers 1 to 7, which ExpectedObjects relies on; an object created in the
    // file beforehand shifts them all.
    CDocument d;
    d.catalog = file.CreateObject(0, 0, PDF::eObjStmCategoryNone);
    d.pages = file.CreateObject(0, 0, PDF::eObjStmCategoryNone);
    d.page = file.CreateObject(0, 0, PDF::eObjStmCategoryNone);
    d.contents = file.CreateObject(0, 0, PDF::eObjStmCategoryNone);
    d.font = file.CreateObject(0, 0, PDF::eObjStmCategoryNone);
    d.info = file.CreateObject(0, 0, PDF::eObjStmCategoryNone);
    d.extra = file.CreateObject(0, 0, PDF::eObjStmCategoryNone);
    d.catalog->AddEntry("Type", Name("Catalog"));
    // An object created by the file is written as a reference where it is used as a value, here "2
    // 0 R". The plain dictionaries and arrays made by Dict and Array are written in place.
    d.catalog->AddEntry("Pages", d.pages);
    d.pages->AddEntry("Type", Name("Pages"));
    d.pages->AddEntry("Kids", Array({d.page}));
    d.pages->AddEntry("Count", Int(1));
    d.page->AddEntry("Type", Name("Page"));
    d.page->AddEntry("Parent", d.pages);
    d.page->AddEntry("MediaBox", Array({Int(0), Int(0), Int(612), Int(792)}));
    CObjectPtr fonts = Dict();
    fonts->AddEntry("F1", d.font);
    CObjectPtr resources = Dict();
    resources->AddEntry("Font", fonts);
    d.page->AddEntry("Resources", resources);
    d.page->AddEntry("Contents", d.contents);
    // The text lands unescaped inside a literal PDF string, so callers must not pass backslashes
    // or unbalanced parentheses.
    std::string content = "BT /F1 24 Tf 72 700 Td (" + text + ") Tj ET\n";
    RUV::CObjectPtr<RUV::CMemoryStream> data(new RUV::CMemoryStream(content.data(), content.size()));
    d.contents->Encode(data.get(), "FlateDecode", CObjectPtr());
    d.font->AddEntry("Type", Name("Font"));
    d.font->AddEntry("Subtype", Name("Type1"));
    d.font->AddEntry("BaseFont", Name("Helvetica"));
    d.info->AddEntry("Title", Str("Serializer test"));
    // A space, a number sign and a parenthesis cannot stand bare in a PDF name. The writer has to
    // escape them, and the peer must read back "/A B#(".
    d.info->AddEntry("Odd", Name("A B#("));
    // The expected text has twelve decimals, 0.333333333333.
    d.info->AddEntry("Third", CObjectPtr(new PDF::CRealObject(1.0 / 3)));
    d.info->AddEntry("Neg", CObjectPtr(new PDF::CRealObject(-2.5)));
    // PDF numbers have no exponent form, so 1e15 here and 1e-20 below must be written out in plain
    // digits, and the small one must not shrink to 0.
    d.info->AddEntry("Big", CObjectPtr(new PDF::CRealObject(1e15)));
    d.info->AddEntry("Tiny", CObjectPtr(new PDF::CRealObject(1e-20)));
    // The length is given because the leading zero byte would otherwise end the string at once. It
    // must come back as "b:00ff".
    d.info->AddEntry("Bin", Str(std::string("\x00\xFF", 2)));
    CObjectPtr nested = Dict();
    nested->AddEntry("A", Array({Int(1), Str("x"), Name("N"), CObjectPtr(new PDF::CBooleanObject(true)), CObjectPtr()}));
    d.info->AddEntry("Nested", nested);
    d.extra->AddEntry("Unused", CObjectPtr(new PDF::CBooleanObject(false)));
    return d;
}

// Stores the document and returns the trailer dictionary of a new file.
CObjectPtr StoreDocument(CTestFile& file, CDocument const& d)
{
    // The pages, page, contents and font are not stored by name: they are reached through the
    // catalog. The info dictionary and the extra object are not reachable from it and need their
    // own calls. EXPECT is used because ASSERT cannot appear in a function that returns a value.
    EXPECT_TRUE(file.StoreObject(d.catalog, true));
    EXPECT_TRUE(file.StoreObject(d.info, true));
    EXPECT_TRUE(file.StoreObject(d.extra, true));
    CObjectPtr trailer = Dict();
    // By now the table also holds object 8, the indirect length of the content stream. For a plain
    // document the entries 0 to 8 therefore give a size of 9.
    trailer->AddEntry("Size", Int(file.GetXRefTable().GetCount()));
    trailer->AddEntry("Root", d.catalog);
    trailer->AddEntry("Info", d.info);
    trailer->AddEntry("ID", Array({CObjectPtr(new PDF::CStringObject(file.GetIdentifier(0))),
                                   CObjectPtr(new PDF::CStringObject(file.GetIdentifier(1)))}));
    return trailer;
}

// Values as they look when read back, with "u:" before text strings and "b:" before binary ones.
// Valid only when the document's objects were the first created in the file. Object 8, the stream
// length, is not listed; the peer accepts expectations that name only some of the objects.
std::string ExpectedObjects()
{
    return R"({
 "obj:1 0 R": {"value": {"/Type": "/Catalog", "/Pages": "2 0 R"}},
 "obj:2 0 R": {"value": {"/Type": "/Pages", "/Kids": ["3 0 R"], "/Count": 1}},
 "obj:3 0 R": {"value": {"/Type": "/Page", "/Parent": "2 0 R", "/MediaBox": [0, 0, 612, 792],
               "/Resources": {"/Font": {"/F1": "5 0 R"}}, "/Contents": "4 0 R"}},
 "obj:4 0 R": {"stream": {"dict": {"/Filter": "/FlateDecode", "/Length": "8 0 R"}}},
 "obj:5 0 R": {"value": {"/Type": "/Font", "/Subtype": "/Type1", "/BaseFont": "/Helvetica"}},
 "obj:6 0 R": {"value": {"/Title": "u:Serializer test", "/Odd": "/A B#(", "/Third": 0.333333333333,
               "/Neg": -2.5, "/Big": 1000000000000000, "/Tiny": 1e-20, "/Bin": "b:00ff",
               "/Nested": {"/A": [1, "u:x", "/N", true, null]}}},
 "obj:7 0 R": {"value": {"/Unused": false}}
})";
}

// Gives "OK\n" when all listed objects match. Callers compare the whole output, so a mismatch
// shows the peer's text in the failure message.
std::string CheckJson(std::string const& path, std::string const& expected, std::string const& password = "")
{
    std::string expectedPath = pdfwritetest::WriteTempFile("expected.json", expected);
    return Peer("json '" + path + "' '" + expectedPath + "'" + (password.empty() ? "" : " '" + password + "'"));
}

bool QpdfCheck(std::string const& path, std::string const& options = "")
{
    // Error output is merged in so that warnings can be searched for and shown.
    int status = 0;
    std::string out = pdfwritetest::RunCommand("qpdf --check " + options + " '" + path + "' 2>&1", &status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("No syntax or stream encoding errors found"), std::string::npos) << out;
    // A file that qpdf can only read by repairing it gets a warning, so a wrong offset is caught
    // here even if the content could be recovered.
    EXPECT_EQ(out.find("WARNING"), std::string::npos) << out;
    return status == 0;
}

class PdfWholeFile : public testing::Test {
protected:
    void SetUp() override
    {
        // Skipping in SetUp keeps the test body from running at all, so the tests of this fixture
        // need no check of their own for these two tools.
        if (!pdfwritetest::HaveTool("qpdf") || !pdfwritetest::HaveTool("python3"))
            GTEST_SKIP() << "qpdf and python3 are needed";
    }
};

} // namespace

// --- Header, separator, trailer --------------------------------------------------------

TEST(PdfXrefWriterFrame, HeaderCarriesTheVersionAndTheBinaryMarker)
{
    CTestFile file;
    ASSERT_TRUE(file.Begin({1, 7}));
    file.Gen().GenerateHeader();
    EXPECT_EQ(file.Bytes(), "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n");
    // A generator of a bare capture, for which no version was set, falls back to 1.4.
    CCapture capture;
    capture.Gen().GenerateHeader();
    EXPECT_EQ(capture.Text(), kHeader14);
}

TEST(PdfXrefWriterFrame, HeaderIsRaisedToWhatTheEncryptionNeeds)
{
    CTestFile file;
    ASSERT_TRUE(file.Begin({1, 4}));
    // The handler has to be attached before the header is written, since the version is settled
    // there. AESV2 encryption came with PDF 1.6, so the requested 1.4 is too low.
    file.AttachHandler(new PDF::CStandardSecurityHandler(&file, PDF::CTextString("u"), PDF::CTextString(""), -4, 128,
                                                         "AESV2", "AESV2"));
    file.Gen().GenerateHeader();
    EXPECT_EQ(file.Bytes(), "%PDF-1.6\n%\xE2\xE3\xCF\xD3\n");
    // The file's own version is raised too, not just the printed text.
    EXPECT_EQ(file.GetVersion(), RUV::CMajorMinorVersion(1, 6));
}

TEST(PdfXrefWriterFrame, SeparatorGoesToTheEnd)
{
    CTestFile file;
    ASSERT_TRUE(file.Begin({1, 4}, "%PDF-1.4\nold revision\n%%EOF"));
    // Moves the write position into the old revision. A separator written at the current position
    // would overwrite the "F" of "%PDF" instead of extending the file.
    file.Gen().GetOutput()->Seek(3);
    file.Gen().GenerateRevSep();
    EXPECT_EQ(file.Bytes(), "%PDF-1.4\nold revision\n%%EOF\n");
}

TEST(PdfXrefWriterFrame, Trailer)
{
    {
        CCapture capture;
        CObjectPtr trailer = Dict();
        trailer->AddEntry("Size", Int(6));
        // Written as the reference "1 0 R", although no file stands behind the object.
        trailer->AddEntry("Root", CObjectPtr(new PDF::CIndirectObject(1, 0, nullptr, 0, 9)));
        capture.Gen().GenerateTrailer(trailer, 1234);
        EXPECT_EQ(capture.Text(), "trailer\n<<\n/Size 6\n/Root 1 0 R\n>>\nstartxref\n1234\n%%EOF\n");
    }
    {
        CCapture capture;
        // With no dictionary and offset 0 only the end marker remains.
        capture.Gen().GenerateTrailer(CObjectPtr(), 0);
        EXPECT_EQ(capture.Text(), "%%EOF\n");
    }
    {
        CCapture capture;
        // A null dictionary with an offset is what follows a cross-reference stream, whose own
        // dictionary carries the trailer keys. The offset needs more than 32 bits.
        capture.Gen().GenerateTrailer(CObjectPtr(), 5000000000LL);
        EXPECT_EQ(capture.Text(), "startxref\n5000000000\n%%EOF\n");
    }
}

// --- Classic tables --------------------------------------------------------------------

TEST(PdfXrefWriterTable, NewFileWithoutFreeObjects)
{
    CTestFile file;
    ASSERT_TRUE(file.Begin());
    // Seek only sets the position recorded in each object. Nothing is written at these offsets;
    // the table is built from the recorded positions.
    long long const offsets[] = {15, 100, 200};
    for (long long offset : offsets)
        file.CreateObject(0, 0, PDF::eObjStmCategoryNone)->Seek(offset);
    bool bOk = false;
    std::string text = XrefText(file, 0, &bOk);
    EXPECT_TRUE(bOk);
    // Entry 0 heads the free list: it links to itself because nothing is free, and its generation
    // is 65535. With objects 1 to 3 this makes four entries.
    EXPECT_EQ(text, "xref\n0 4\n0000000000 65535 f\r\n0000000015 00000 n\r\n0000000100 00000 n\r\n"
                    "0000000200 00000 n\r\n");
    // Every entry is 20 bytes ending in CR LF.
    std::string entries = text.substr(text.find("0 4\n") + 4);
    // Four entries of 20 bytes. Readers find an entry by multiplying its index by 20, so the
    // length must be exact.
    ASSERT_EQ(entries.size(), 80u);
    for (size_t i = 0; i < entries.size(); i += 20)
        EXPECT_EQ(entries.substr(i + 18, 2), "\r\n");
}

TEST(PdfXrefWriterTable, DeletedObjectsThreadTheFreeList)
{
    CTestFile file;
    ASSERT_TRUE(file.Begin());
    for (int i = 0; i < 4; ++i)
        file.CreateObject(0, 0, PDF::eObjStmCategoryNone)->Seek(100 * (i + 1));
    // The free entries form a chain in the offset column: entry 0 names 2, entry 2 names 4, and
    // entry 4 ends the chain with 0. Objects 1 and 3 keep their offsets 100 and 300.
    file.GetXRefTable().DeleteEntry(2);
    file.GetXRefTable().DeleteEntry(4);
    EXPECT_EQ(XrefText(file, 0), "xref\n0 5\n0000000002 65535 f\r\n0000000100 00000 n\r\n0000000004 00000 f\r\n"
                                 "0000000300 00000 n\r\n0000000000 00000 f\r\n");
}

TEST(PdfXrefWriterTable, OffsetsBeyondTenDigitsAndCompressedObjectsAreRefused)
{
    {
        CTestFile file;
        ASSERT_TRUE(file.Begin());
        // Eleven digits, one more than the column holds; 9999999999 would be the last offset that
        // fits. The -1 values say that the object does not lie in an object stream.
        file.GetXRefTable().AddNewEntry(1, 0, 10000000000LL, -1, -1);
        // Starts as true so that only the call itself can turn it false.
        bool bOk = true;
        XrefText(file, 0, &bOk);
        EXPECT_FALSE(bOk);
    }
    {
        CTestFile file;
        ASSERT_TRUE(file.Begin());
        file.GetXRefTable().AddNewEntry(1, 0, 100, -1, -1);
        // Object 2 lies in object stream 1 at index 0. A classic entry can only be free or give an
        // offset, so there is no way to express this.
        file.GetXRefTable().AddNewEntry(2, 0, 0, 1, 0);
        bool bOk = true;
        XrefText(file, 0, &bOk);
        EXPECT_FALSE(bOk);
    }
}

namespace {

// A table as the reader leaves it for a file of 10 entries whose objects lie at 10, 20,
// ... 90, the earlier revision ending at 1000.
void ReadTable(PDF::CXRefTable& table, bool bLoadAll)
{
    // The head of an empty free list, as in a freshly written table.
    table.AddFreeEntry(0, 65535, 0);
    for (int n = 1; n < 10; ++n)
        table.AddNewEntry(n, 0, 10 * n, -1, -1);
    // GetEntry is called for its effect on the table, not for its result: it makes the indirect
    // objects exist.
    if (bLoadAll)
        for (int n = 1; n < 10; ++n)
            table.GetEntry(n, 0);
}

} // namespace

TEST(PdfXrefWriterTable, UpdateListsOnlyWhatChanged)
{
    // With every object loaded, and with objects that were never loaded (no indirect
    // object exists for them): either way they are unchanged, never free.
    for (bool bLoadAll : {true, false}) {
        CTestFile file;
        // The earlier revision is just 1000 spaces. Its objects have positions but no bodies,
        // which is enough as long as a test looks only at offsets.
        ASSERT_TRUE(file.Begin({1, 4}, std::string(1000, ' ')));
        ReadTable(file.GetXRefTable(), bLoadAll);
        // An offset at or beyond the revision start marks an object as rewritten. Objects 3 and 4
        // are neighbours and share one subsection, "3 2". Entry 0 is absent because the free list
        // did not change.
        file.GetObject(3, 0)->Seek(1100);
        file.GetObject(4, 0)->Seek(1200);
        EXPECT_EQ(XrefText(file, 1000), "xref\n3 2\n0000001100 00000 n\r\n0000001200 00000 n\r\n") << bLoadAll;
    }
}

TEST(PdfXrefWriterTable, UpdateThatFreesAnObject)
{
    CTestFile file;
    ASSERT_TRUE(file.Begin({1, 4}, std::string(1000, ' ')));
    ReadTable(file.GetXRefTable(), false);
    // Freeing 7 changes two entries: its own and entry 0, which must now name 7 as the first free
    // number. With the rewritten 9 that gives three separate subsections.
    file.GetXRefTable().DeleteEntry(7);
    file.GetObject(9, 0)->Seek(1300);
    EXPECT_EQ(XrefText(file, 1000),
              "xref\n0 1\n0000000007 65535 f\r\n7 1\n0000000000 00000 f\r\n9 1\n0000001300 00000 n\r\n");
}

TEST(PdfXrefWriterTable, ChangedButUnwrittenObjectKeepsItsEarlierEntry)
{
    CTestFile file;
    ASSERT_TRUE(file.Begin({1, 4}, std::string(1000, ' ')));
    ReadTable(file.GetXRefTable(), false);
    // Changed, but locked, so it is not written in this revision.
    CObjectPtr changed = file.GetObject(5, 0);
    changed->SetValueObject(Dict());
    changed->Lock();
    ASSERT_TRUE(file.Gen().StoreObjects(file.GetXRefTable(), 1000));
    // A position of -1 means not written in this revision. It must not reach the table as an
    // offset, nor make the object look free.
    EXPECT_EQ(changed->Tell(), -1);
    CObjectPtr fresh = file.CreateObject(0, 0, PDF::eObjStmCategoryNone);
    fresh->Seek(1500);
    // The table held 0 to 9, so the new object is number 10. It is the only entry listed, and
    // object 5 stays with the section of the earlier revision.
    EXPECT_EQ(XrefText(file, 1000), "xref\n10 1\n0000001500 00000 n\r\n");
    changed->Unlock();
}

TEST(PdfXrefWriterTable, StoreObjectsWritesTheChangedUnlockedObjectsOfAnUpdate)
{
    CTestFile file;
    ASSERT_TRUE(file.Begin({1, 4}, std::string(1000, ' ')));
    ReadTable(file.GetXRefTable(), false);
    // Two changed objects, of which only the unlocked one may be written. A lock means that the
    // object is still in use, so its value may not be final.
    CObjectPtr a = file.GetObject(2, 0);
    a->SetValueObject(Dict());
    a->AddEntry("X", Int(1));
    CObjectPtr b = file.GetObject(3, 0);
    b->SetValueObject(Dict());
    b->Lock();
    // A new file writes at store time: nothing to do in full mode.
    EXPECT_TRUE(file.Gen().StoreObjects(file.GetXRefTable(), 0));
    EXPECT_EQ(file.m_nStored, 0);
    EXPECT_TRUE(file.Gen().StoreObjects(file.GetXRefTable(), 1000));
    EXPECT_EQ(file.m_nStored, 1);
    // The old revision ends at 1000 and the separator takes one byte.
    EXPECT_EQ(a->Tell(), 1001); // after the separator
    EXPECT_EQ(file.Bytes().substr(1000), "\n2 0 obj\n<<\n/X 1\n>>\nendobj\n");
    // With b unlocked the last call certainly has an object to store, so the failure of that store
    // must come back as false.
    b->Unlock();
    file.m_bFailStore = true;
    EXPECT_FALSE(file.Gen().StoreObjects(file.GetXRefTable(), 1000));
}

// --- Cross-reference streams -----------------------------------------------------------

namespace {

// The peer's decoded view of the stream, and the length reported by the generator, which is -1 if
// it failed.
struct CXrefStm {
    std::string json;
    int64_t nLength = -1;
};

// Writes a full or incremental cross-reference stream after what the file holds and
// decodes it with the peer.
CXrefStm WriteXrefStm(CTestFile& file, int64_t nRevisionStart, CObjectPtr trailer = CObjectPtr())
{
    CXrefStm result;
    if (!trailer)
        trailer = Dict();
    // Must come before the offset is taken, because it writes what precedes the section, such as
    // the header of a new file. A header that is already there is not repeated.
    file.StartRevision();
    int64_t nOffset = file.Gen().GetLength();
    result.nLength = file.Gen().GenerateXrefStm(nOffset, file.GetXRefTable(), nRevisionStart, trailer);
    // The trailer keys are in the stream's dictionary, so only the offset and the end marker
    // follow.
    file.Gen().GenerateTrailer(CObjectPtr(), nOffset);
    std::string path = pdfwritetest::WriteTempFile("xrefstm.pdf", file.Bytes());
    result.json = Peer("xrefstm '" + path + "'");
    return result;
}

} // namespace

TEST(PdfXrefWriterStream, WidthsFollowTheLargestValueOfEachColumn)
{
    // The three columns are the entry type, then an offset, object stream number or next free
    // number, and last a generation or an index within an object stream.
    if (!pdfwritetest::HaveTool("python3"))
        GTEST_SKIP() << "python3 is needed";
    {
        // At offset 70000: three bytes for the offsets, one for generations 0; the head of
        // the free list takes the largest generation one byte holds.
        CTestFile file;
        ASSERT_TRUE(file.Begin());
        file.StartRevision();
        // The header takes 15 bytes, so 69985 filler bytes put the stream at exactly 70000. That
        // is above 65535 and needs a third byte. Percent signs turn the filler into a comment.
        file.Gen().WriteRaw(std::string(70000 - kHeader14.size(), '%').c_str());
        CXrefStm x = WriteXrefStm(file, 0);
        EXPECT_NE(x.json.find("\"W\": [1, 3, 1]"), std::string::npos) << x.json;
        // Entry 0 and the stream itself, which becomes object 1 and lists its own offset.
        EXPECT_NE(x.json.find("\"Index\": [0, 2]"), std::string::npos) << x.json;
        // Rows of 1 + 3 + 1 bytes, each written as its difference from the one above.
        EXPECT_NE(x.json.find("\"Predictor\": 12, \"Columns\": 5"), std::string::npos) << x.json;
        EXPECT_NE(x.json.find("\"entries\": [[0, 0, 255], [1, 70000, 0]]"), std::string::npos) << x.json;
        EXPECT_GT(x.nLength, 0);
    }
    {
        // An object beyond 4 GiB: five bytes.
        CTestFile file;
        ASSERT_TRUE(file.Begin());
        // Only the table claims this offset; no file of that size is written. Four bytes end at
        // 4294967295, so 5000000000 needs five.
        file.GetXRefTable().AddNewEntry(1, 0, 5000000000LL, -1, -1);
        CXrefStm x = WriteXrefStm(file, 0);
        EXPECT_NE(x.json.find("\"W\": [1, 5, 1]"), std::string::npos) << x.json;
        EXPECT_NE(x.json.find("[1, 5000000000, 0]"), std::string::npos) << x.json;
    }
    {
        // 70000 objects of generation 0 at offset 100, the stream near the start: one byte
        // for each column, whatever the count of entries.
        CTestFile file;
        ASSERT_TRUE(file.Begin());
        // Fills the numbers 1 to 69999. The stream becomes 70000, which makes 70001 entries with
        // entry 0. The count itself does not appear in any column.
        for (int n = 1; n < 70000; ++n)
            file.GetXRefTable().AddNewEntry(n, 0, 100, -1, -1);
        CXrefStm x = WriteXrefStm(file, 0);
        EXPECT_NE(x.json.find("\"W\": [1, 1, 1]"), std::string::npos) << x.json.substr(0, 200);
        EXPECT_NE(x.json.find("\"Index\": [0, 70001]"), std::string::npos) << x.json.substr(0, 200);
        EXPECT_NE(x.json.find("\"entries\": [[0, 0, 255], [1, 100, 0], [1, 100, 0]"), std::string::npos)
            << x.json.substr(0, 200);
        // 210,003 bytes of rows that repeat each other: nearly nothing once predicted.
        EXPECT_LT(x.nLength, 2000);
    }
    {
        // An index of 300 in an object stream: two bytes for the third column, where the
        // head of the free list keeps 65535; offsets below 256 take one.
        CTestFile file;
        ASSERT_TRUE(file.Begin());
        PDF::CXRefTable& table = file.GetXRefTable();
        // Added out of order on purpose of the check below: the rows still come out by number,
        // with object 1 first. Object 1 is at index 300 of object stream 2, and 300 does not fit
        // one byte.
        table.AddNewEntry(2, 0, 100, -1, -1);
        table.AddNewEntry(1, 0, 0, 2, 300);
        CXrefStm x = WriteXrefStm(file, 0);
        EXPECT_NE(x.json.find("\"W\": [1, 1, 2]"), std::string::npos) << x.json;
        EXPECT_NE(x.json.find("\"entries\": [[0, 0, 65535], [2, 2, 300], [1, 100, 0]"), std::string::npos)
            << x.json;
    }
}

TEST(PdfXrefWriterStream, ObjectStreamNumbersAndFreeLinksWidenTheSecondColumn)
{
    if (!pdfwritetest::HaveTool("python3"))
        GTEST_SKIP() << "python3 is needed";
    // A small file whose offsets fit two bytes, with an object stream numbered 70000 and
    // free numbers above 65535: both must fit the second column.
    CTestFile file;
    ASSERT_TRUE(file.Begin());
    PDF::CXRefTable& table = file.GetXRefTable();
    table.AddNewEntry(70000, 0, 500, -1, -1);
    // Going by offsets alone, the largest being 500, two bytes would do. The stream number 70000
    // and the free number 69000 are both above 65535 and force a third.
    table.AddNewEntry(1, 0, 0, 70000, 3);
    for (int n = 2; n < 70000; ++n)
        table.AddNewEntry(n, 0, 200, -1, -1);
    table.DeleteEntry(69000);
    CXrefStm x = WriteXrefStm(file, 0);
    EXPECT_NE(x.json.find("\"W\": [1, 3, 1]"), std::string::npos) << x.json.substr(0, 200);
    // Entry 0 names 69000, entry 1 is compressed in 70000 at index 3, 69000 is free.
    EXPECT_NE(x.json.find("\"entries\": [[0, 69000, 255], [2, 70000, 3], [1, 200, 0]"), std::string::npos)
        << x.json.substr(0, 300);
    // The only free object ends the chain, so its row is all zeros between two ordinary
    // neighbours.
    EXPECT_NE(x.json.find("[1, 200, 0], [0, 0, 0], [1, 200, 0]"), std::string::npos);
}

TEST(PdfXrefWriterStream, UpdateWritesRunsOfChangedEntriesOnly)
{
    if (!pdfwritetest::HaveTool("python3"))
        GTEST_SKIP() << "python3 is needed";
    CTestFile file;
    ASSERT_TRUE(file.Begin({1, 5}, std::string(1000, ' ')));
    PDF::CXRefTable& table = file.GetXRefTable();
    ReadTable(table, false);
    // Objects 2 and 3 lie compressed in object stream 1, which is unchanged.
    table.AddNewEntry(2, 0, 0, 1, 0);
    // Compressed entries have no offset of their own. Whether they changed depends on the object
    // stream holding them, here object 1 at offset 10, below the revision start.
    table.AddNewEntry(3, 0, 0, 1, 1);
    file.GetObject(4, 0)->Seek(1100);
    file.GetObject(5, 0)->Seek(1200);
    table.DeleteEntry(8);
    CXrefStm x = WriteXrefStm(file, 1000);
    // Entry 0, then 4 and 5, then 8 (free), then the stream itself (10).
    EXPECT_NE(x.json.find("\"Index\": [0, 1, 4, 2, 8, 1, 10, 1]"), std::string::npos) << x.json;
    // Five rows for the four pairs of the index, since the pair 4, 2 covers two objects. The
    // offset of the stream's own row is left open.
    EXPECT_NE(x.json.find("\"entries\": [[0, 8, 255], [1, 1100, 0], [1, 1200, 0], [0, 0, 0], [1, "),
              std::string::npos)
        << x.json;
}

TEST(PdfXrefWriterStream, FailedStoreGivesMinusOne)
{
    CTestFile file;
    ASSERT_TRUE(file.Begin());
    // The cross-reference stream is stored like other objects, so a failing store must surface
    // here as -1 instead of a length.
    file.m_bFailStore = true;
    EXPECT_EQ(file.Gen().GenerateXrefStm(file.Gen().GetLength(), file.GetXRefTable(), 0, Dict()), -1);
}

// --- Whole files -----------------------------------------------------------------------

TEST_F(PdfWholeFile, NewFileWithClassicTable)
{
    CTestFile file;
    ASSERT_TRUE(file.Begin());
    CDocument d = MakeDocument(file, "Hello, world");
    CObjectPtr trailer = StoreDocument(file, d);
    // Taken before the table is written, since startxref has to point at the word "xref" and not
    // behind it.
    int64_t nXref = file.Gen().GetLength();
    ASSERT_TRUE(file.Gen().GenerateXref(nXref, file.GetXRefTable(), 0));
    file.Gen().GenerateTrailer(trailer, nXref);
    std::string bytes = file.Bytes();
    EXPECT_EQ(bytes.substr(0, kHeader14.size()), kHeader14);
    std::string path = pdfwritetest::WriteTempFile("classic.pdf", bytes);
    QpdfCheck(path);
    std::string expected = ExpectedObjects();
    // The trailer is inserted before the last closing brace of the JSON. It is built here because
    // it contains the file's two identifiers.
    expected.insert(expected.rfind('}'), ", \"trailer\": {\"value\": {\"/Size\": 9, \"/Root\": \"1 0 R\", \"/Info\": "
                                         "\"6 0 R\", \"/ID\": [\"b:" +
                                             Hex(file.GetIdentifier(0)) + "\", \"b:" + Hex(file.GetIdentifier(1)) +
                                             "\"]}}");
    EXPECT_EQ(CheckJson(path, expected), "OK\n");
    if (pdfwritetest::HaveTool("pdftotext")) {
        EXPECT_NE(pdfwritetest::RunCommand("pdftotext -q '" + path + "' -").find("Hello, world"), std::string::npos);
    }
}

TEST_F(PdfWholeFile, NewFileWithCrossReferenceStream)
{
    CTestFile file;
    ASSERT_TRUE(file.Begin({1, 5}));
    CDocument d = MakeDocument(file, "Streamed");
    CObjectPtr trailer = StoreDocument(file, d);
    // The document uses the numbers 0 to 8, so the stream becomes object 9 and the index covers
    // ten entries. The file is longer than 255 bytes but below 65536, hence two bytes for offsets.
    CXrefStm x = WriteXrefStm(file, 0, trailer);
    ASSERT_GT(x.nLength, 0);
    EXPECT_NE(x.json.find("\"number\": 9"), std::string::npos) << x.json;
    EXPECT_NE(x.json.find("\"W\": [1, 2, 1], \"Index\": [0, 10]"), std::string::npos) << x.json;
    std::string path = pdfwritetest::WriteTempFile("xrefstm.pdf", file.Bytes());
    QpdfCheck(path);
    EXPECT_EQ(CheckJson(path, ExpectedObjects()), "OK\n");
    if (pdfwritetest::HaveTool("pdfinfo")) {
        // Poppler reads the narrow columns too.
        std::string const info = pdfwritetest::RunCommand("pdfinfo '" + path + "' 2>&1");
        EXPECT_NE(info.find("Pages:"), std::string::npos) << info;
        EXPECT_EQ(info.find("Error"), std::string::npos) << info;
    }
    // The stream dictionary carries the trailer's keys.
    std::string show = pdfwritetest::RunCommand("qpdf --show-object=trailer '" + path + "' 2>&1");
    EXPECT_NE(show.find("/Root 1 0 R"), std::string::npos) << show;
    EXPECT_NE(show.find("/Info 6 0 R"), std::string::npos) << show;
    // Every entry agrees with qpdf's view of the offsets.
    std::string xref = pdfwritetest::RunCommand("qpdf --show-xref '" + path + "' 2>&1");
    // Compares the position each object remembers with the one qpdf decodes from the stream.
    // Object 8 is the stream length, the others are those of MakeDocument.
    for (int n = 1; n <= 8; ++n) {
        std::string line = std::to_string(n) + "/0: uncompressed; offset = " +
                           std::to_string(file.GetObject(n, 0)->Tell());
        EXPECT_NE(xref.find(line), std::string::npos) << line << "\n" << xref;
    }
}

TEST_F(PdfWholeFile, IncrementalUpdatesKeepObjectsThatWereNeverLoaded)
{
    for (bool bStream : {false, true}) {
        // Revision 1, complete.
        CTestFile first;
        ASSERT_TRUE(first.Begin({1, 5}));
        CDocument d = MakeDocument(first, "Revision one");
        CObjectPtr trailer = StoreDocument(first, d);
        int64_t nXref1 = first.Gen().GetLength();
        if (bStream) {
            ASSERT_GT(first.Gen().GenerateXrefStm(nXref1, first.GetXRefTable(), 0, trailer), 0);
            first.Gen().GenerateTrailer(CObjectPtr(), nXref1);
        } else {
            ASSERT_TRUE(first.Gen().GenerateXref(nXref1, first.GetXRefTable(), 0));
            first.Gen().GenerateTrailer(trailer, nXref1);
        }
        std::string revision1 = first.Bytes();
        // Counted after the section is written: 9 with a classic table, but 10 with a stream,
        // which itself takes number 9. The object added in revision 2 is therefore 9 or 10, and
        // the checks below ask it for its number.
        int const nCount1 = first.GetXRefTable().GetCount();

        // Revision 2 over the same bytes, with the table a reader makes: entries only,
        // no object loaded.
        CTestFile second;
        ASSERT_TRUE(second.Begin({1, 5}, revision1));
        PDF::CXRefTable& table = second.GetXRefTable();
        table.AddFreeEntry(0, 65535, 0);
        for (int n = 1; n < nCount1; ++n)
            table.AddNewEntry(n, 0, first.GetObject(n, 0)->Tell(), -1, -1);
        CObjectPtr info = second.GetObject(6, 0);
        CObjectPtr newInfo = Dict();
        newInfo->AddEntry("Title", Str("Changed"));
        // Created before 7 is deleted, so the freed number cannot be given to the new object.
        CObjectPtr added = second.CreateObject(0, 0, PDF::eObjStmCategoryNone);
        added->AddEntry("Note", Str("added in revision 2"));
        newInfo->AddEntry("Extra", added);
        // Replaces the whole value, so /Odd, /Third and the other old keys of the info dictionary
        // are gone after the update.
        info->SetValueObject(newInfo);
        table.DeleteEntry(7);
        int64_t const nStart = static_cast<int64_t>(revision1.size());
        // Writes the changed info and the added object behind the old bytes. Everything below
        // nStart belongs to revision 1.
        ASSERT_TRUE(second.Gen().StoreObjects(table, nStart));
        CObjectPtr trailer2 = Dict();
        trailer2->AddEntry("Size", Int(table.GetCount()));
        // Links to the first section. Readers look there for entries the update does not list,
        // which is how the untouched pages and fonts are still found.
        trailer2->AddEntry("Prev", Int(nXref1));
        trailer2->AddEntry("Root", second.GetObject(1, 0));
        trailer2->AddEntry("Info", info);
        // The first identifier stays that of the original file and only the second changes with
        // the revision.
        trailer2->AddEntry("ID", Array({CObjectPtr(new PDF::CStringObject(first.GetIdentifier(0))),
                                        CObjectPtr(new PDF::CStringObject(second.GetIdentifier(1)))}));
        int64_t nXref2 = second.Gen().GetLength();
        if (bStream) {
            ASSERT_GT(second.Gen().GenerateXrefStm(nXref2, table, nStart, trailer2), 0);
            second.Gen().GenerateTrailer(CObjectPtr(), nXref2);
        } else {
            // The section includes the trailer, so it is cut off from the earlier bytes and only
            // its beginning is compared.
            std::string before = second.Bytes();
            ASSERT_TRUE(second.Gen().GenerateXref(nXref2, table, nStart));
            second.Gen().GenerateTrailer(trailer2, nXref2);
            std::string section = second.Bytes().substr(before.size());
            // Entry 0, the changed 6, the freed 7, the new 10; nothing for 1 to 5, 8, 9.
            std::string expectedSection = "xref\n0 1\n0000000007 65535 f\r\n6 1\n" +
                                          std::string(10 - std::to_string(info->Tell()).size(), '0') +
                                          std::to_string(info->Tell()) + " 00000 n\r\n7 1\n0000000000 00000 f\r\n" +
                                          std::to_string(added->GetObjNumber()) + " 1\n";
            // The offset of info is padded to ten digits: an offset of 1234 gets six zeros. The
            // comparison stops after the header of the last subsection, before the added object's
            // offset.
            EXPECT_EQ(section.substr(0, expectedSection.size()), expectedSection) << section;
        }
        std::string bytes = second.Bytes();
        // An update may only append. A single changed byte in the old part would break the offsets
        // or content of revision 1.
        EXPECT_EQ(bytes.substr(0, revision1.size()), revision1);
        std::string path = pdfwritetest::WriteTempFile(bStream ? "update-stream.pdf" : "update.pdf", bytes);
        QpdfCheck(path);
        // The page tree consists of objects that revision 2 never loaded, so a count of 1 shows
        // that their entries survived.
        EXPECT_EQ(pdfwritetest::RunCommand("qpdf --show-npages '" + path + "'"), "1\n");
        std::string const added_ = std::to_string(added->GetObjNumber());
        std::string expected = R"({
 "obj:1 0 R": {"value": {"/Type": "/Catalog", "/Pages": "2 0 R"}},
 "obj:5 0 R": {"value": {"/Type": "/Font", "/Subtype": "/Type1", "/BaseFont": "/Helvetica"}},
 "obj:6 0 R": {"value": {"/Title": "u:Changed", "/Extra": ")" + added_ + R"( 0 R"}},
 "obj:)" + added_ + R"( 0 R": {"value": {"/Note": "u:added in revision 2"}}
})";
        EXPECT_EQ(CheckJson(path, expected), "OK\n") << bStream;
        // The old body of object 7 is still in the file. The free entry has to hide it.
        std::string show = pdfwritetest::RunCommand("qpdf --show-object=7 '" + path + "' 2>&1");
        EXPECT_EQ(show.find("Unused"), std::string::npos) << show;
    }
}

TEST_F(PdfWholeFile, EncryptedFile)
{
    CTestFile file;
    ASSERT_TRUE(file.Begin({1, 6}));
    auto* pHandler = new PDF::CStandardSecurityHandler(&file, PDF::CTextString("user"), PDF::CTextString("owner"), -4,
                                                       128, "AESV2", "AESV2");
    ASSERT_TRUE(pHandler->IsValid());
    // Created first, so it becomes object 1 and the document's numbers all move up by one. It is
    // stored before the handler is attached because a reader needs its strings unencrypted to work
    // out the key.
    CObjectPtr encrypt = pHandler->CreateObject(&file);
    ASSERT_TRUE(file.StoreObject(encrypt, true));
    // From here on, strings and streams are encrypted as they are stored, so this must precede
    // StoreDocument.
    file.AttachHandler(pHandler);
    CDocument d = MakeDocument(file, "Secret text");
    CObjectPtr trailer = StoreDocument(file, d);
    trailer->AddEntry("Encrypt", encrypt);
    // The section and the trailer stay in the clear without the caller detaching the
    // handler.
    int64_t nXref = file.Gen().GetLength();
    ASSERT_TRUE(file.Gen().GenerateXref(nXref, file.GetXRefTable(), 0));
    file.Gen().GenerateTrailer(trailer, nXref);
    std::string bytes = file.Bytes();
    // The title is a plain string in the other tests. Finding it here would mean that strings were
    // written unencrypted.
    EXPECT_EQ(bytes.find("Serializer test"), std::string::npos);
    std::string path = pdfwritetest::WriteTempFile("encrypted.pdf", bytes);
    // The check opens the file with the user password and the comparison below uses the owner
    // password, so both have to lead to the key.
    QpdfCheck(path, "--password=user");
    // The info dictionary is object 7 here instead of 6, because the encryption dictionary took
    // number 1.
    std::string expected = R"({
 "obj:7 0 R": {"value": {"/Title": "u:Serializer test", "/Odd": "/A B#(", "/Third": 0.333333333333,
               "/Neg": -2.5, "/Big": 1000000000000000, "/Tiny": 1e-20, "/Bin": "b:00ff",
               "/Nested": {"/A": [1, "u:x", "/N", true, null]}}}
})";
    EXPECT_EQ(CheckJson(path, expected, "owner"), "OK\n");
    if (pdfwritetest::HaveTool("pdftotext")) {
        EXPECT_NE(pdfwritetest::RunCommand("pdftotext -q -upw user '" + path + "' -").find("Secret text"),
                  std::string::npos);
    }
}
