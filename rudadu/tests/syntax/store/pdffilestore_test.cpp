// Creating, storing and flushing: new files with tables and streams, object streams,
// incremental revisions of opened files, encryption for writing, signature placeholders.
#include <rudadu/syntax/pdffile.h>
#include <rudadu/syntax/pdfindirectobject.h>
#include <rudadu/syntax/pdfobject.h>
#include <rudadu/syntax/pdfserializer.h>
#include <rudadu/syntax/pdfsigplaceholder.h>
#include <rudadu/syntax/pdfstandardsecurity.h>
#include <rudadu/syntax/pdfstreamobject.h>
#include <rudadu/syntax/pdfxref.h>

#include <duzuru/system/ruvfilestream.h>
#include <duzuru/core/ruvstream.h>

#include "pdfstore_testutil.h"
#include "vorlex_test_damaged_pdf.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace pdfstoretest;
using PDF::CByteStreamPtr;
using PDF::CFile;
using PDF::CObjectPtr;
using PDF::CString;
using PDF::CXRefTable;

namespace {

// A new file over memory, written to disk by Save.
class CNewFile {
public:
    // The handler is declared before the file, so it exists when the file takes its address and
    // outlives it at the end. The version is set after Create and before anything is stored, early
    // enough for the header, which goes out with the first stored object.
    explicit CNewFile(bool bCompressed, RUV::CMajorMinorVersion version = {1, 4}) : m_file(&m_handler)
    {
        m_pMemory = Memory();
        m_bCreated = m_file.Create(CByteStreamPtr(m_pMemory.get()), CString(), bCompressed);
        m_file.SetVersion(version);
    }

    CFile& File() { return m_file; }
    bool Created() const { return m_bCreated; }
    // What the output holds, with everything stored so far handed to it.
    std::string Bytes()
    {
        m_file.SyncInput();
        return StreamBytes(m_pMemory.get());
    }
    std::string Save(std::string const& name)
    {
        // Stored objects are gathered in large blocks before they reach the output. Without this
        // call the saved copy could lack the latest ones.
        m_file.SyncInput();
        return SaveBytes(m_pMemory.get(), name);
    }
    CRecordingHandler& Handler() { return m_handler; }

private:
    CRecordingHandler m_handler;
    CFile m_file;
    RUV::CObjectPtr<RUV::CMemoryStream> m_pMemory;
    bool m_bCreated = false;
};

int CountOf(std::string const& haystack, std::string const& needle)
{
    int n = 0;
    // The search goes on one character after each hit, so overlapping matches count: "aa" is found
    // twice in "aaa". The markers counted in these tests cannot overlap themselves.
    for (size_t at = haystack.find(needle); at != std::string::npos; at = haystack.find(needle, at + 1))
        ++n;
    return n;
}

// qpdf's view of where object n lies: "uncompressed; offset = ..." or "compressed; stream
// = s, index = i".
std::string XrefOf(std::string const& path, int n, std::string const& password = "", int nGen = 0)
{
    // Error output is merged into the result, so that a failing qpdf shows its message in the
    // "missing: " text that callers print or test for.
    std::string const out = RunCommand("qpdf --show-xref " +
                                       (password.empty() ? std::string() : "--password=" + ShellQuote(password) + " ") +
                                       ShellQuote(path) + " 2>&1");
    std::string const key = std::to_string(n) + "/" + std::to_string(nGen) + ": ";
    // The line break before the key keeps "2/0: " from matching inside "12/0: ". An entry on the
    // very first line has no break before it, so the next line also tests whether the output
    // starts with the key.
    size_t at = out.rfind("\n" + key);
    at = at == std::string::npos ? (out.rfind(key, 0) == 0 ? 0 : std::string::npos) : at + 1;
    if (at == std::string::npos)
        return "missing: " + out.substr(0, 200);
    size_t const start = at + key.size();
    // If the entry is the last line and has no line break, find gives npos. The count is then huge
    // and substr cuts it down to the end of the text.
    return out.substr(start, out.find('\n', start) - start);
}

// The object stream number in "compressed; stream = s, index = i".
std::string StreamOf(std::string const& where)
{
    // Nine is the length of "stream = ". In "compressed; stream = 12, index = 3" the match is at
    // 12 and the comma at 23, so two characters from 21 on are taken: "12". An uncompressed entry
    // gives an empty string, which callers must rule out before they compare two results.
    size_t const at = where.find("stream = ");
    return at == std::string::npos ? std::string() : where.substr(at + 9, where.find(',', at) - at - 9);
}

} // namespace

// --- New files --------------------------------------------------------------------------

TEST(PdfFileStore, NewFileWithClassicTableIsReadByEveryPeer)
{
    CNewFile out(false);
    ASSERT_TRUE(out.Created());
    CDocument const d = MakeDocument(out.File(), 2);
    ASSERT_TRUE(out.File().StoreObject(d.catalog, true));
    ASSERT_TRUE(out.File().StoreObject(d.info, true));
    ASSERT_TRUE(out.File().Flush());

    std::string const bytes = out.Bytes();
    // The 15 bytes are the version line of nine and a comment line of six. The four bytes above
    // 127 in that comment tell other programs that the file is binary. A first revision has no
    // earlier section, which is why /Prev must be absent below.
    EXPECT_EQ(bytes.substr(0, 15), "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
    EXPECT_NE(bytes.find("\nxref\n0 "), std::string::npos);
    EXPECT_EQ(bytes.find("/Prev"), std::string::npos);
    EXPECT_EQ(bytes.substr(bytes.size() - 6), "%%EOF\n");
    std::string const path = out.Save("classic.pdf");
    std::string log;
    EXPECT_EQ(QpdfCheck(path, &log), 0) << log;
    EXPECT_EQ(Status("pdfinfo " + ShellQuote(path)), 0);
    EXPECT_EQ(Status("mutool info " + ShellQuote(path)), 0);
    EXPECT_NE(PageText(path, 2).find("Page 2"), std::string::npos);
    EXPECT_EQ(out.File().GetXRefType(), CFile::eXRefTable);
    EXPECT_EQ(out.File().GetRevisionCount(), 1);
}

TEST(PdfFileStore, NothingStoredWritesNothing)
{
    CNewFile out(true, {1, 7});
    // The header too waits for the first stored object, so a flush without changes leaves an
    // output of zero bytes and not a file that holds just a header.
    EXPECT_TRUE(out.File().Flush());
    EXPECT_TRUE(out.Bytes().empty());
    // A created object without content holds no change either.
    out.File().CreateObject(0, 0, 0);
    EXPECT_TRUE(out.File().Flush());
    EXPECT_TRUE(out.Bytes().empty());
}

TEST(PdfFileStore, CreateObjectWithNumberZeroOnAnEmptyTableGivesOne)
{
    CNewFile out(false);
    // Number 0 asks for the next unused number. Object 0 is the head of the free list in every
    // PDF, so an empty table starts handing out numbers at 1.
    CObjectPtr const first = out.File().CreateObject(0, 0, 9);
    EXPECT_EQ(first->GetObjNumber(), 1);
    EXPECT_EQ(out.File().CreateObject(0, 0, 9)->GetObjNumber(), 2);
    // An existing number with its generation gives the same object.
    EXPECT_EQ(out.File().CreateObject(1, 0, 9).get(), first.get());
}

TEST(PdfFileStore, ChangesThatWereNeverStoredAreWrittenByTheFlush)
{
    CNewFile out(false);
    CDocument const d = MakeDocument(out.File(), 3);
    // Nothing stored explicitly: the flush still writes every change.
    ASSERT_TRUE(out.File().Flush());
    std::string const path = out.Save("unstored.pdf");
    std::string log;
    EXPECT_EQ(QpdfCheck(path, &log), 0) << log;
    EXPECT_NE(PageText(path, 3).find("Page 3"), std::string::npos);
    // And once written, nothing is left to write.
    std::string const before = out.Bytes();
    EXPECT_TRUE(out.File().Flush());
    EXPECT_EQ(out.Bytes(), before);
}

TEST(PdfFileStore, CompressedFilesGetStreamsFromVersion15Only)
{
    // Object streams and cross-reference streams came with PDF 1.5. Asking for compression in a
    // 1.4 file therefore falls back to a classic table, and version 1.7 alone, without the
    // request, does not bring streams either. Both conditions have to hold, as in the second and
    // third case.
    struct {
        int nMinor;
        bool bCompressed;
        bool bObjStm;
    } const cases[] = {{4, true, false}, {5, true, true}, {7, true, true}, {7, false, false}};
    for (auto const& c : cases) {
        SCOPED_TRACE(std::to_string(c.nMinor) + (c.bCompressed ? " compressed" : " plain"));
        CNewFile out(c.bCompressed, {1u, static_cast<uint32_t>(c.nMinor)});
        CDocument const d = MakeDocument(out.File(), 2, 0);
        ASSERT_TRUE(out.File().Flush());
        std::string const bytes = out.Bytes();
        EXPECT_EQ(bytes.find("/ObjStm") != std::string::npos, c.bObjStm);
        EXPECT_EQ(bytes.find("/Type /XRef") != std::string::npos, c.bObjStm);
        EXPECT_EQ(bytes.find("\nxref\n") != std::string::npos, !c.bObjStm);
        std::string const path = out.Save("version.pdf");
        std::string log;
        EXPECT_EQ(QpdfCheck(path, &log), 0) << log;
        EXPECT_EQ(Status("mutool info " + ShellQuote(path)), 0);
        EXPECT_NE(PageText(path, 2).find("Page 2"), std::string::npos);
        std::string const where = XrefOf(path, d.catalog->GetObjNumber());
        // The word is looked for at position 0 only. A plain search would also find it inside
        // "uncompressed" and accept both kinds of entry.
        EXPECT_EQ(where.rfind("compressed", 0) == 0, c.bObjStm) << where;
    }
}

TEST(PdfFileStore, CategoriesShareOneObjectStreamEachAndNineStaysOut)
{
    CNewFile out(true, {1, 6});
    CDocument const d = MakeDocument(out.File(), 1, 0);
    // Objects of one category are gathered in one object stream, so a and b should end up
    // together. Category 9 means an object is kept out of object streams.
    CObjectPtr const a = out.File().CreateObject(0, 0, 3);
    CObjectPtr const b = out.File().CreateObject(0, 0, 3);
    CObjectPtr const c = out.File().CreateObject(0, 0, 9);
    // A generation other than 0 stays out too.
    CObjectPtr const g = out.File().CreateObject(40, 1, 3);
    for (auto const& p : {a, b, c, g})
        p->AddEntry("K", Int(p->GetObjNumber()));
    d.catalog->AddEntry("Extra", Array({a, b, c, g}));
    ASSERT_TRUE(out.File().Flush());
    // The object was made with category 3, but an entry for a compressed object has no room for a
    // generation: it is taken as 0. Generation 1 therefore forces the category to 9, while a keeps
    // its 3.
    EXPECT_EQ(g->GetObjStmCategory(), 9);
    EXPECT_EQ(a->GetObjStmCategory(), 3);
    std::string const path = out.Save("categories.pdf");
    std::string log;
    ASSERT_EQ(QpdfCheck(path, &log), 0) << log;
    std::string const wa = XrefOf(path, a->GetObjNumber());
    std::string const wb = XrefOf(path, b->GetObjNumber());
    std::string const wcat = XrefOf(path, d.catalog->GetObjNumber());
    // This must be an assertion. StreamOf gives an empty string for an uncompressed object, so two
    // objects that both stayed out would otherwise compare as lying in the same stream.
    ASSERT_EQ(wa.rfind("compressed", 0), 0u) << wa;
    ASSERT_EQ(wcat.rfind("compressed", 0), 0u) << wcat;
    // Same category, same stream; another category, another stream.
    EXPECT_EQ(StreamOf(wa), StreamOf(wb));
    EXPECT_NE(StreamOf(wa), StreamOf(wcat));
    EXPECT_EQ(XrefOf(path, c->GetObjNumber()).rfind("uncompressed", 0), 0u);
    EXPECT_EQ(XrefOf(path, 40, "", 1).rfind("uncompressed", 0), 0u);
    // Streams never go into object streams.
    EXPECT_EQ(XrefOf(path, d.contents[0]->GetObjNumber()).rfind("uncompressed", 0), 0u);
}

TEST(PdfFileStore, AnObjectWhoseValueIsAReferenceIsWrittenWithTheValueItStandsFor)
{
    // r stands for a, r2 for r: both are written with a's dictionary, as ordinary objects.
    // s2 stands for a stream and keeps its reference; the circle c1, c2 is written as null.
    for (bool bCompressed : {true, false}) {
        SCOPED_TRACE(bCompressed);
        CNewFile out(bCompressed, {1, 7});
        CDocument const document = MakeDocument(out.File(), 1, 3);
        CFile& f = out.File();
        CObjectPtr const a = f.CreateObject(0, 0, 3);
        a->AddEntry("K", Int(1));
        CObjectPtr const r = f.CreateObject(0, 0, 3);
        r->SetValueObject(a);
        CObjectPtr const r2 = f.CreateObject(0, 0, 3);
        r2->SetValueObject(r);
        CObjectPtr const c1 = f.CreateObject(0, 0, 3);
        CObjectPtr const c2 = f.CreateObject(0, 0, 3);
        c1->SetValueObject(c2);
        c2->SetValueObject(c1);
        // Only r, r2 and c1 are named here. The object a is reached through r, and c2 through c1,
        // so the store has to follow values that are references as well as entries of dictionaries
        // and arrays.
        document.catalog->AddEntry("Chain", Array({r, r2, c1}));
        // Storing r2 with true also stores what it leads to, so r and a have their table entries
        // before any flush. The checks that follow read those entries: a is compressed, and r is
        // an ordinary object because its value was a reference.
        ASSERT_TRUE(r2->Store(true));
        if (bCompressed) {
            EXPECT_EQ(r->GetObjStmCategory(), 9);
            EXPECT_EQ(a->GetObjStmCategory(), 3);
            EXPECT_EQ(f.GetXRefTable().GetEntry(a->GetObjNumber()).m_type, CXRefTable::eCompressed);
        }
        EXPECT_EQ(f.GetXRefTable().GetEntry(r->GetObjNumber()).m_type, CXRefTable::eInUse);
        ASSERT_TRUE(f.Flush());
        std::string const bytes = out.Bytes();
        for (CObjectPtr const& p : {r, r2}) {
            // The search is for the exact text of the object, from its number to endobj, so it
            // proves that a's dictionary was copied in whole. The second search makes sure that
            // the short form, a bare reference to a, was not written.
            EXPECT_NE(bytes.find(std::to_string(p->GetObjNumber()) + " 0 obj\n<<\n/K 1\n>>\nendobj\n"),
                      std::string::npos);
            EXPECT_EQ(bytes.find(std::to_string(p->GetObjNumber()) + " 0 obj\n" + std::to_string(a->GetObjNumber()) +
                                 " 0 R"),
                      std::string::npos);
        }
        // Following c1 leads to c2 and back to c1 without ever reaching a value. The store has to
        // notice the circle and end it with null, or it would not return.
        EXPECT_NE(bytes.find(std::to_string(c1->GetObjNumber()) + " 0 obj\nnull\nendobj\n"), std::string::npos);
        std::string const path = out.Save(bCompressed ? "value-reference-compressed.pdf" : "value-reference.pdf");
        std::string log;
        EXPECT_EQ(QpdfCheck(path, &log), 0) << log;
        EXPECT_NE(Peer("show " + ShellQuote(path) + " " + std::to_string(r2->GetObjNumber())).find("\"/K\": 1"),
                  std::string::npos);
    }

    // A stream cannot be written in another object's place: the reference stays.
    CNewFile out(false, {1, 4});
    MakeDocument(out.File(), 1);
    CObjectPtr const s = out.File().CreateObject(0, 0, 0);
    // A stream has to be an indirect object of its own in a PDF, so s2 cannot take over its
    // content the way r took over a's dictionary.
    s->Encode(new RUV::CMemoryStream("data", 4), "FlateDecode", CObjectPtr());
    CObjectPtr const s2 = out.File().CreateObject(0, 0, 0);
    s2->SetValueObject(s);
    ASSERT_TRUE(s2->Store(true));
    EXPECT_NE(out.Bytes().find(std::to_string(s2->GetObjNumber()) + " 0 obj\n" + std::to_string(s->GetObjNumber()) +
                               " 0 R\nendobj\n"),
              std::string::npos);
}

TEST(PdfFileStore, ObjectStreamsCloseAt15001BytesOfPendingData)
{
    CNewFile out(true, {1, 5});
    CDocument const d = MakeDocument(out.File(), 1, 0);
    // 60 objects of about 1000 bytes each: at least four streams.
    std::vector<CObjectPtr> objects;
    CObjectPtr list(new PDF::CArrayObject());
    for (int i = 0; i < 60; ++i) {
        CObjectPtr p = out.File().CreateObject(0, 0, 0);
        // The letter tells the objects apart when they are read back: object 0 holds a, object 17
        // holds r, and object 59 holds h, since 59 % 26 is 7. A run of 20 such letters is enough
        // to recognise the string.
        p->AddEntry("Data", Str(std::string(1000, static_cast<char>('a' + i % 26))));
        list->Add(p);
        objects.push_back(p);
    }
    d.catalog->AddEntry("List", list);
    // The catalog is stored with its references, so this one call reaches the list and its 60
    // objects. They fill one object stream after another before the flush comes.
    ASSERT_TRUE(out.File().StoreObject(d.catalog, true));
    ASSERT_TRUE(out.File().Flush());
    std::string const path = out.Save("objstm.pdf");
    std::string log;
    ASSERT_EQ(QpdfCheck(path, &log), 0) << log;
    std::string const bytes = out.Bytes();
    // The objects come to a little over 60000 bytes. A stream closes once its pending data passes
    // 15000 bytes, which takes about 15 objects, so four streams are the least. The upper bound
    // leaves room for the document's own objects and a last short stream.
    int const nStreams = CountOf(bytes, "/Type /ObjStm");
    EXPECT_GE(nStreams, 4);
    EXPECT_LE(nStreams, 6);
    // Each stream holds what fits below the limit, plus the object that crossed it.
    std::map<std::string, int> perStream;
    for (auto const& p : objects)
        ++perStream[StreamOf(XrefOf(path, p->GetObjNumber()))];
    // An empty key would stand for objects that did not get into an object stream at all, and the
    // counts below would then say little.
    EXPECT_EQ(perStream.count(std::string()), 0u);
    int nSmall = 0;
    for (auto const& [stream, count] : perStream) {
        // qpdf gives the data after decompression, because the limit applies to the plain data.
        // The repeated letters shrink to almost nothing, so the stored size would show nothing
        // about where a stream was closed.
        std::string const data =
            RunCommand("qpdf --show-object=" + stream + " --filtered-stream-data " + ShellQuote(path) + " 2>/dev/null");
        // Only the stream the end of the revision closed may be short.
        if (data.size() < 15001u)
            ++nSmall;
        // The limit is tested after an object has been added, so the object that crosses it still
        // belongs to the stream. The size may therefore pass 15001 by about one object, and the
        // number of these objects in a stream stays at 16 or below.
        EXPECT_LT(data.size(), 15001u + 1100u + 200u) << stream;
        EXPECT_LE(count, 16) << stream;
    }
    EXPECT_LE(nSmall, 1);
    // Every object reads back.
    for (int i : {0, 17, 59})
        EXPECT_NE(Peer("show " + ShellQuote(path) + " " + std::to_string(objects[i]->GetObjNumber()))
                      .find(std::string(20, static_cast<char>('a' + i % 26))),
                  std::string::npos);
}

TEST(PdfFileStore, ObjectsInAStreamBeingFilledReadBack)
{
    CNewFile out(true, {1, 7});
    CObjectPtr p = out.File().CreateObject(0, 0, 0);
    int const n = p->GetObjNumber();
    p->AddEntry("Answer", Int(42));
    // Parentheses delimit strings in a PDF. A pair inside the text shows that the writer and the
    // parser agree on how to treat them.
    p->AddEntry("Text", Str("kept (in) memory"));
    ASSERT_TRUE(p->Store(true));
    // Written into the pending object stream: clean, value dropped, table says compressed.
    EXPECT_FALSE(p->IsDirty());
    EXPECT_EQ(out.File().GetXRefTable().GetEntry(n).m_type, CXRefTable::eCompressed);
    // The test gives up its own pointer and asks the file by number, so the object is found
    // through the table, whose entry points into an object stream that has not been written yet.
    p = nullptr;
    CObjectPtr const again = out.File().GetObject(n, 0);
    EXPECT_EQ(again->GetEntry("Answer")->GetIntegerValue(), 42);
    EXPECT_EQ(std::string(again->GetEntry("Text")->GetStringValue().ToStringView()), "kept (in) memory");

    // After the flush the object comes from the written object stream.
    CDocument const d = MakeDocument(out.File(), 1, 0);
    d.catalog->AddEntry("Item", again);
    ASSERT_TRUE(out.File().Flush());
    // Unload drops the value read before the flush. The next access has to fetch it again, this
    // time from the finished object stream in the output.
    again->Unload();
    EXPECT_EQ(again->GetEntry("Answer")->GetIntegerValue(), 42);
    std::string const path = out.Save("pending.pdf");
    std::string log;
    EXPECT_EQ(QpdfCheck(path, &log), 0) << log;
}

TEST(PdfFileStore, StoringTheSameObjectTwiceMovesItToTheEndOfItsStream)
{
    CNewFile out(true, {1, 7});
    CObjectPtr a = out.File().CreateObject(0, 0, 0);
    CObjectPtr b = out.File().CreateObject(0, 0, 0);
    CObjectPtr c = out.File().CreateObject(0, 0, 0);
    for (auto const& p : {a, b, c}) {
        p->AddEntry("N", Int(p->GetObjNumber()));
        // Each store appends to the pending stream, in the order a, b, c, which gives them the
        // indexes 0, 1 and 2.
        ASSERT_TRUE(p->Store(false));
    }
    CXRefTable& table = out.File().GetXRefTable();
    EXPECT_EQ(table.GetObjIndex(a->GetObjNumber()), 0);
    EXPECT_EQ(table.GetObjIndex(c->GetObjNumber()), 2);
    a->AddEntry("Changed", PDF::CObjectPtr(new PDF::CBooleanObject(true)));
    // The earlier text of a is taken out of the pending stream and the new text goes to the end.
    // The others move up, so b goes from 1 to 0, c from 2 to 1, and a becomes 2. Table entries of
    // objects that did not change have to be corrected as well, or b and c would be looked for in
    // the wrong place.
    ASSERT_TRUE(a->Store(false));
    EXPECT_EQ(table.GetObjIndex(b->GetObjNumber()), 0);
    EXPECT_EQ(table.GetObjIndex(c->GetObjNumber()), 1);
    EXPECT_EQ(table.GetObjIndex(a->GetObjNumber()), 2);
    EXPECT_EQ(table.GetObjStreamNumber(a->GetObjNumber()), table.GetObjStreamNumber(c->GetObjNumber()));
    EXPECT_TRUE(a->GetEntry("Changed")->GetBooleanValue());

    CDocument const d = MakeDocument(out.File(), 1, 0);
    d.catalog->AddEntry("All", Array({a, b, c}));
    ASSERT_TRUE(out.File().Flush());
    std::string const path = out.Save("moved.pdf");
    std::string log;
    ASSERT_EQ(QpdfCheck(path, &log), 0) << log;
    EXPECT_NE(Peer("show " + ShellQuote(path) + " " + std::to_string(a->GetObjNumber())).find("\"/Changed\": true"),
              std::string::npos);
}

TEST(PdfFileStore, LockedDirtyObjectsWaitForALaterFlush)
{
    CNewFile out(false);
    CDocument const d = MakeDocument(out.File(), 1);
    CObjectPtr const late = out.File().CreateObject(0, 0, 9);
    late->AddEntry("Late", Int(1));
    d.catalog->AddEntry("Late", late);
    late->Lock();
    // A locked object is passed over without an error: the call succeeds and the object stays
    // dirty, which is how a later flush still knows about it.
    EXPECT_TRUE(out.File().StoreObject(late, true));
    EXPECT_TRUE(late->IsDirty());
    ASSERT_TRUE(out.File().Flush());
    EXPECT_TRUE(late->IsDirty());
    late->Unlock();
    // The first flush wrote a reference to an object that was not there yet, which readers take as
    // null. This flush adds the object in a revision of its own, hence two revisions, two end
    // marks and a /Prev entry below.
    ASSERT_TRUE(out.File().Flush());
    EXPECT_FALSE(late->IsDirty());
    EXPECT_EQ(out.File().GetRevisionCount(), 2);
    std::string const path = out.Save("late.pdf");
    std::string log;
    EXPECT_EQ(QpdfCheck(path, &log), 0) << log;
    EXPECT_NE(Peer("show " + ShellQuote(path) + " " + std::to_string(late->GetObjNumber())).find("\"/Late\": 1"),
              std::string::npos);
    // The second revision continues the first.
    std::string const bytes = out.Bytes();
    EXPECT_EQ(CountOf(bytes, "%%EOF"), 2);
    EXPECT_NE(bytes.find("/Prev "), std::string::npos);
}

TEST(PdfFileStore, LongChainsOfReferencesAreStoredWithoutRecursion)
{
    for (bool bCompressed : {false, true}) {
        SCOPED_TRACE(bCompressed ? "compressed" : "plain");
        CNewFile out(bCompressed, {1, 7});
        CDocument const d = MakeDocument(out.File(), 1, 0);
        // An outline-like chain of 30000 items, each naming the next.
        CObjectPtr first = out.File().CreateObject(0, 0, 0);
        CObjectPtr current = first;
        // The pass for i gives the current item the number i and links it with the next one in
        // both directions. The last item is left without a number and gets 30000 after the loop.
        // The Prev links lead back, so the store must also recognise objects it has already met.
        for (int i = 1; i < 30000; ++i) {
            CObjectPtr next = out.File().CreateObject(0, 0, 0);
            current->AddEntry("I", Int(i));
            current->AddEntry("Next", next);
            next->AddEntry("Prev", current);
            current = next;
        }
        current->AddEntry("I", Int(30000));
        d.catalog->AddEntry("Chain", first);
        // Following Next by recursion would go 30000 calls deep and could use up the stack, so the
        // objects have to be queued. That the last item is clean afterwards proves that this one
        // call went through the whole chain.
        ASSERT_TRUE(out.File().StoreObject(d.catalog, true));
        EXPECT_FALSE(current->IsDirty());
        ASSERT_TRUE(out.File().Flush());
        std::string const path = out.Save("chain.pdf");
        std::string log;
        // The message is cut to 500 characters, because a broken chain could give thousands of
        // lines of output.
        EXPECT_EQ(QpdfCheck(path, &log), 0) << log.substr(0, 500);
        EXPECT_NE(Peer("show " + ShellQuote(path) + " " + std::to_string(current->GetObjNumber())).find("\"/I\": 30000"),
                  std::string::npos);
    }
}

// Counts the writes that reach the output.
class CCountingMemory : public RUV::CMemoryStream {
public:
    // Counts calls and not bytes, since the test asks how often the file turns to its output and
    // not how much it writes.
    int m_nWrites = 0;

protected:
    uint64_t OnWrite(unsigned char const* pBuffer, uint64_t nCount) override
    {
        ++m_nWrites;
        return RUV::CMemoryStream::OnWrite(pBuffer, nCount);
    }
};

// Objects stored one by one reach the output in large blocks, and what was stored a
// moment ago, value or stream data, reads back from the file before it is closed.
TEST(PdfFileStore, StoredObjectsLeaveInLargeBlocksAndReadBackAtOnce)
{
    CRecordingHandler handler;
    CFile file(&handler);
    // The test keeps its own typed pointer to the stream it hands over, so that it can read the
    // counter while the file is still open.
    RUV::CObjectPtr<CCountingMemory> const pMemory(new CCountingMemory());
    ASSERT_TRUE(file.Create(CByteStreamPtr(pMemory.get()), CString(), false));
    MakeDocument(file, 1);
    constexpr int kObjects = 3000;
    std::vector<CObjectPtr> objects;
    for (int i = 0; i < kObjects; ++i) {
        CObjectPtr const p = file.CreateObject(0, 0, 9);
        p->AddEntry("N", Int(i));
        ASSERT_TRUE(p->Store(false));
        objects.push_back(p);
    }
    CObjectPtr const stream = file.CreateObject(0, 0, 9);
    stream->Encode(new RUV::CMemoryStream("stream data", 11), "FlateDecode", CObjectPtr());
    ASSERT_TRUE(stream->Store(true));
    // About 30 bytes an object: a block of the output's size takes hundreds of them.
    int const nWrites = pMemory->m_nWrites;
    EXPECT_LT(nWrites, kObjects / 50);
    for (int i : {0, 1234, kObjects - 1}) {
        // Storing dropped the value from memory. Without this check the comparison on the next
        // line could pass on a value that never left memory.
        EXPECT_FALSE(dynamic_cast<PDF::CIndirectObject*>(objects[static_cast<size_t>(i)].get())->IsLoaded());
        EXPECT_EQ(objects[static_cast<size_t>(i)]->GetEntry("N")->GetIntegerValue(), i);
    }
    PDF::CByteStreamPtr const pData = stream->GetDecodedStream();
    ASSERT_TRUE(pData.IsValid());
    unsigned char buffer[32] = {};
    // The buffer is larger than the data on purpose: 11 bytes of a possible 32 show that the
    // decoded stream ends where the text ends.
    EXPECT_EQ(pData->Read(buffer, sizeof buffer), 11u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 11), "stream data");
    ASSERT_TRUE(file.Close());
    EXPECT_TRUE(handler.m_records.empty());
}

TEST(PdfFileStore, StoringWithoutOutputFails)
{
    CFile file(nullptr);
    CObjectPtr const p = file.CreateObject(0, 0, 9);
    // No Create or Open came before, so there is nowhere to write and the store has to fail. The
    // flush still succeeds, because an object without content is no change to be written.
    EXPECT_FALSE(file.StoreObject(p, true));
    EXPECT_TRUE(file.Flush());
}

TEST(PdfFileStore, ObjectsOfAnotherFileAreNotWrittenUnderThisFilesNumbers)
{
    CNewFile out(false);
    CNewFile other(false);
    CDocument const d = MakeDocument(out.File(), 1);
    CObjectPtr const foreign = other.File().CreateObject(0, 0, 9);
    foreign->AddEntry("Foreign", Int(1));
    // Object numbers mean something only within their own file. The foreign object is number 1
    // there, and writing it here under that number could take the place of an object of this file.
    // The call passes it over without an error, leaves it dirty for its owner, and writes nothing.
    ASSERT_TRUE(out.File().StoreObject(foreign, true));
    EXPECT_TRUE(foreign->IsDirty());
    EXPECT_TRUE(out.Bytes().find("/Foreign") == std::string::npos);
}

// --- Opened files: incremental revisions -------------------------------------------------

namespace {

// A correct little file from the bodies of objects 1 to n (classic table).
std::string MakePdf(std::vector<std::string> const& bodies, std::string const& version = "1.4",
                    std::string const& trailerExtra = "")
{
    std::string out = "%PDF-" + version + "\n%\xE2\xE3\xCF\xD3\n";
    std::vector<size_t> offsets;
    // The offsets are noted while the text grows, because the table needs the exact byte where
    // each object begins. The header takes 15 bytes, so object 1 starts at offset 15. Object
    // numbers follow the order of the bodies, beginning with 1.
    for (size_t i = 0; i < bodies.size(); ++i) {
        offsets.push_back(out.size());
        out += std::to_string(i + 1) + " 0 obj\n" + bodies[i] + "\nendobj\n";
    }
    size_t const xref = out.size();
    // The count is one more than the number of bodies because entry 0, the head of the free list
    // with generation 65535, comes first.
    out += "xref\n0 " + std::to_string(bodies.size() + 1) + "\n0000000000 65535 f\r\n";
    for (size_t offset : offsets) {
        char line[32];
        // An entry must be exactly 20 bytes long, since readers find entry n by multiplication.
        // Offset 15 becomes "0000000015 00000 n" and a two-byte line end. With the closing zero
        // this fits into the 32 characters.
        std::snprintf(line, sizeof line, "%010zu 00000 n\r\n", offset);
        out += line;
    }
    // The trailer always names object 1 as the catalog and object 2 as the Info dictionary, so
    // callers have to put those two bodies first. Extra trailer entries need a space at their
    // start.
    out += "trailer\n<< /Size " + std::to_string(bodies.size() + 1) + " /Root 1 0 R /Info 2 0 R" + trailerExtra +
           " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return out;
}

std::string Content(std::string const& text)
{
    // Length counts the text alone. The line break before endstream is not part of the data: "BT
    // /F1 12 Tf 72 720 Td (First page) Tj ET" gives 41.
    return "<< /Length " + std::to_string(text.size()) + " >>\nstream\n" + text + "\nendstream";
}

// A source document: catalog 1, info 2, pages 3, two pages 4 and 5, contents 6 and 7, a
// font 8, and objects 9 to 12 that nothing changes.
std::vector<std::string> SourceBodies()
{
    // The position in this list is the object number, and the references in the texts depend on
    // it, so a new body belongs at the end. Object 12 refers to itself and is named by no other
    // body, and objects 4, 5, 10 and 11 refer to each other in circles or through names.
    return {
        "<< /Type /Catalog /Pages 3 0 R /Names 9 0 R >>",
        "<< /Title (Source) /Producer (hand) >>",
        "<< /Type /Pages /Kids [4 0 R 5 0 R] /Count 2 >>",
        "<< /Type /Page /Parent 3 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 8 0 R >> >> /Contents 6 0 R "
        ">>",
        "<< /Type /Page /Parent 3 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 8 0 R >> >> /Contents 7 0 R "
        "/Annots [10 0 R] >>",
        Content("BT /F1 12 Tf 72 720 Td (First page) Tj ET"),
        Content("BT /F1 12 Tf 72 720 Td (Second page) Tj ET"),
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        "<< /Dests 11 0 R >>",
        "<< /Type /Annot /Subtype /Text /Rect [10 10 30 30] /Contents (note) /P 5 0 R >>",
        "<< /Names [(a) [4 0 R /Fit] (b) [5 0 R /Fit]] >>",
        "[1 2.5 (three) /Four true null << /K [12 0 R] >>]",
    };
}

// The source made by qpdf with the given options (classic tables, or object and
// cross-reference streams).
std::string Fixture(std::string const& name, std::string const& options, std::string const& version = "1.4")
{
    std::string const raw = TempPath(name + "-raw.pdf");
    std::string const path = TempPath(name + ".pdf");
    WriteFile(raw, MakePdf(SourceBodies(), version));
    int status = 0;
    // Any exit status but 0 counts as a failure, warnings included. qpdf writes the objects anew
    // and may give them other numbers than the list above, so tests should ask the opened file for
    // a number where they can.
    std::string const out = RunCommand("qpdf " + options + " " + ShellQuote(raw) + " " + ShellQuote(path) + " 2>&1", &status);
    EXPECT_EQ(status, 0) << out;
    return path;
}

// Opens bytes that lie in memory for an update, with a handler that records the messages. Open is
// a separate step so that a test can assert its result. As in the class for new files, the handler
// is declared first because the file keeps its address, and copies are taken after SyncInput so
// that they hold what was stored last.
class COpenedFile {
public:
    explicit COpenedFile(std::string const& bytes) : m_file(&m_handler), m_pMemory(Memory(bytes)) {}
    bool Open() { return m_file.Open(m_pMemory.get(), true); }
    CFile& File() { return m_file; }
    CRecordingHandler& Handler() { return m_handler; }
    // What the output holds, with everything stored so far handed to it.
    std::string Bytes()
    {
        m_file.SyncInput();
        return StreamBytes(m_pMemory.get());
    }
    std::string Save(std::string const& name)
    {
        m_file.SyncInput();
        return SaveBytes(m_pMemory.get(), name);
    }

private:
    CRecordingHandler m_handler;
    CFile m_file;
    RUV::CObjectPtr<RUV::CMemoryStream> m_pMemory;
};

long long StartXref(std::string const& bytes)
{
    // The last occurrence counts, because each revision adds its own. Ten characters, the word and
    // its line end, are skipped to reach the number. Text without the word gives -1.
    size_t const at = bytes.rfind("startxref");
    return at == std::string::npos ? -1 : std::atoll(bytes.c_str() + at + 10);
}

} // namespace

// A stream stored while the parser's window stays away from the file's end is read back
// with its own Length: the parser knows the file grew (it took the old length for the
// file's end, found the stream too long and searched for its end, reporting its Length
// as wrong). Whether the window is emptied or kept, the data read back is the stream's.
TEST(PdfFileStoreUpdate, StreamsStoredAfterTheParserMovedAwayReadBackWithTheirLength)
{
    std::string padding;
    // Each line has 16 characters, so the loop ends after 2500 of them, at exactly 40000 bytes.
    // That much content keeps the first objects far from the end of the file.
    while (padding.size() < 40000)
        padding += "0 0 m 10 10 l S\n";
    std::vector<std::string> const bodies = {
        "<< /Type /Catalog /Pages 3 0 R >>",
        "<< /Title (Source) >>",
        "<< /Type /Pages /Kids [4 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 3 0 R /MediaBox [0 0 612 792] /Contents 5 0 R >>",
        Content(padding),
    };
    for (bool bNearEnd : {false, true}) {
        SCOPED_TRACE(bNearEnd ? "window at the end" : "window at the start");
        COpenedFile file(MakePdf(bodies));
        ASSERT_TRUE(file.Open());
        CFile& f = file.File();
        // The parser's window: over the first objects, or over the content's end.
        ASSERT_TRUE(f.GetObject(bNearEnd ? 5 : 4, 0)->IsDictionary());
        std::vector<CObjectPtr> streams;
        for (int i = 0; i < 3; ++i) {
            // The three texts have 15, 215 and 415 characters. Different lengths make sure that a
            // length left over from an earlier stream is noticed.
            std::string const data = "stored stream " + std::to_string(i) + std::string(200 * i, '.');
            CObjectPtr const pStream = f.CreateObject(0, 0, 0);
            pStream->AddEntry("Kind", Str("test"));
            {
                // The inner block lets go of the filter before the object is stored, so that no
                // one is still writing into the stream at that moment.
                CByteStreamPtr pData = pStream->GetEncodeFilter(nullptr, CObjectPtr());
                ASSERT_TRUE(pData.IsValid());
                ASSERT_EQ(pData->Write(reinterpret_cast<unsigned char const*>(data.data()), data.size()), data.size());
            }
            ASSERT_TRUE(f.StoreObject(pStream, false));
            // Without this the data might come from memory, and the test would not reach the
            // parser that has to cope with the grown file.
            pStream->Unload();
            streams.push_back(pStream);
            // Read back at once, through the parser, after each store.
            CByteStreamPtr pRead = pStream->GetDecodedStream();
            ASSERT_TRUE(pRead.IsValid());
            EXPECT_EQ(StreamBytes(pRead.get()), data) << i;
        }
        for (TPDFErrorCode code : file.Handler().Codes())
            EXPECT_NE(code, 0x80410306u) << "a Length reported as wrong";
    }
}

TEST(PdfFileStoreUpdate, IncrementalRevisionsKeepTheOriginalAsPrefix)
{
    struct {
        char const* szName;
        char const* szOptions;
        bool bStream;
    } const cases[] = {
        {"table", "--object-streams=disable", false},
        {"objstm", "--object-streams=generate", true},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.szName);
        std::string const source = Fixture(std::string("update-") + c.szName, c.szOptions);
        std::string const original = ReadFile(source);
        ASSERT_FALSE(original.empty());
        COpenedFile file(original);
        ASSERT_TRUE(file.Open());
        // The way of writing follows from the opened file: one with cross-reference streams is
        // continued with streams, one with tables is not. The checks on the new part below rely on
        // it.
        EXPECT_EQ(file.File().GetWriteCompressed(), c.bStream);
        CFile& f = file.File();

        // Change the first page (in an object stream in the second case) and the
        // catalog, add a new object.
        CObjectPtr const page = f.GetObject(CObjectPtr(), "/Pages/Kids[0]");
        ASSERT_TRUE(page->IsDictionary());
        int const nPage = page->GetObjNumber();
        page->AddEntry("Rotate", Int(90));
        CObjectPtr const extra = f.CreateObject(0, 0, 0);
        extra->AddEntry("Added", Str("in the update"));
        f.GetRootObject()->AddEntry("Extra", extra);
        ASSERT_TRUE(f.Flush());

        std::string const updated = file.Bytes();
        ASSERT_GT(updated.size(), original.size());
        // The original bytes must come through untouched, because the old section's offsets still
        // point into them and a signature would cover them.
        EXPECT_EQ(updated.compare(0, original.size(), original), 0);
        // The new revision starts with the separator and points back to the old section.
        EXPECT_EQ(updated[original.size()], '\n');
        std::string const tail = updated.substr(original.size());
        // Since only changed objects are listed in the new section, readers find all others
        // through this offset. It has to be the number that the original gives after its last
        // startxref.
        EXPECT_NE(tail.find("/Prev " + std::to_string(StartXref(original))), std::string::npos);
        EXPECT_EQ(tail.find("/Type /XRef") != std::string::npos, c.bStream);
        std::string const path = file.Save(std::string("updated-") + c.szName + ".pdf");
        std::string log;
        EXPECT_EQ(QpdfCheck(path, &log), 0) << log;
        EXPECT_EQ(Status("pdfinfo " + ShellQuote(path)), 0);
        EXPECT_EQ(Status("mutool info " + ShellQuote(path)), 0);
        // Every object nothing changed reads as before; the changed ones as changed.
        std::string const nCatalog = std::to_string(f.GetRootObject()->GetObjNumber());
        std::string const nInfo = std::to_string(f.GetInfoObject()->GetObjNumber());
        // The numbers after the two paths name the objects that may differ, here the catalog and
        // the page. The added object need not be named, as the source does not have it.
        EXPECT_EQ(Peer("kept " + ShellQuote(source) + " " + ShellQuote(path) + " " + nCatalog + " " + std::to_string(nPage)),
                  "OK\n");
        EXPECT_NE(Peer("show " + ShellQuote(path) + " " + std::to_string(nPage)).find("\"/Rotate\": 90"), std::string::npos);
        EXPECT_NE(Peer("show " + ShellQuote(path) + " " + std::to_string(extra->GetObjNumber())).find("in the update"),
                  std::string::npos);
        EXPECT_NE(PageText(path, 2).find("Second page"), std::string::npos);
        EXPECT_EQ(f.GetRevisionCount(), 2);

        // A second revision continues the first.
        f.GetInfoObject()->AddEntry("Subject", Str("second"));
        ASSERT_TRUE(f.Flush());
        std::string const twice = file.Bytes();
        // The second update is measured against the first one and not against the original: the
        // whole of the earlier output is now the prefix. Only the Info dictionary may differ
        // between the two.
        EXPECT_EQ(twice.compare(0, updated.size(), updated), 0);
        std::string const path2 = file.Save(std::string("updated2-") + c.szName + ".pdf");
        EXPECT_EQ(QpdfCheck(path2, &log), 0) << log;
        EXPECT_EQ(Peer("kept " + ShellQuote(path) + " " + ShellQuote(path2) + " " + nInfo), "OK\n");
        EXPECT_EQ(f.GetRevisionCount(), 3);
        EXPECT_TRUE(f.Close());
    }
}

TEST(PdfFileStoreUpdate, UntouchedObjectsKeepTheirEntries)
{
    // Only the catalog is read and changed: nothing else is loaded, and nothing else may
    // be listed (least of all as free) in the new section.
    for (char const* szOptions : {"--object-streams=disable", "--object-streams=generate"}) {
        SCOPED_TRACE(szOptions);
        std::string const source = Fixture("untouched", szOptions);
        COpenedFile file(ReadFile(source));
        ASSERT_TRUE(file.Open());
        // Asking for the catalog loads this one object. The others stay unread, and a writer that
        // took unread entries for free ones would delete them from the document.
        file.File().GetRootObject()->AddEntry("Touched", Int(1));
        ASSERT_TRUE(file.File().Flush());
        std::string const path = file.Save("untouched-updated.pdf");
        std::string log;
        EXPECT_EQ(QpdfCheck(path, &log), 0) << log;
        EXPECT_EQ(Peer("kept " + ShellQuote(source) + " " + ShellQuote(path) + " " +
                       std::to_string(file.File().GetRootObject()->GetObjNumber())),
                  "OK\n");
        // Only the free head and the catalog (and the new section's own stream) are in
        // the new section.
        std::string const bytes = file.Bytes();
        std::string const tail = bytes.substr(ReadFile(source).size());
        if (tail.find("\nxref\n") != std::string::npos) {
            // The pair 1 1 is a run of one entry that starts at object 1, the catalog. An entry
            // ending in f after it would declare some other object free.
            EXPECT_NE(tail.find("xref\n1 1\n"), std::string::npos) << tail;
            EXPECT_EQ(tail.find(" f\r\n", tail.find("xref\n1 1\n")), std::string::npos) << tail;
        } else {
            // The stream's Index: the catalog's run and the stream's own entry.
            std::string const catalog = std::to_string(file.File().GetRootObject()->GetObjNumber());
            // The catalog has to come first in the Index, as a run of length 1. A longer run would
            // mean that its neighbours were listed too.
            EXPECT_NE(tail.find("/Index [" + catalog + " 1 "), std::string::npos) << tail.substr(0, 400);
        }
    }
}

namespace {

// The pairs (first number, count) of the last cross-reference stream's Index in bytes.
std::vector<int> LastIndex(std::string const& bytes)
{
    std::vector<int> numbers;
    size_t const at = bytes.rfind("/Index [");
    if (at == std::string::npos)
        return numbers;
    // Eight characters are skipped, the length of "/Index [". The text "/Index [1 1 7 2]" gives
    // the numbers 1, 1, 7 and 2.
    char const* p = bytes.c_str() + at + 8;
    while (*p && *p != ']') {
        char* pEnd = nullptr;
        long const n = std::strtol(p, &pEnd, 10);
        // strtol leaves pEnd at p when it finds no number, for instance when a space is left
        // before the bracket. Without this exit the loop would stay in one place for good.
        if (pEnd == p)
            break;
        numbers.push_back(static_cast<int>(n));
        p = pEnd;
    }
    return numbers;
}

bool IndexCovers(std::vector<int> const& index, int n)
{
    // The numbers are taken in pairs of start and count, and the end of a run is not part of it:
    // {1, 1, 7, 2} covers 1, 7 and 8 but not 9. A last number without a partner is passed over.
    for (size_t i = 0; i + 1 < index.size(); i += 2)
        if (n >= index[i] && n < index[i] + index[i + 1])
            return true;
    return false;
}

} // namespace

TEST(PdfFileStoreUpdate, PlaceholdersOfMissingObjectsAreNeverWritten)
{
    // The catalog and the Info dictionary refer to objects the file does not have.
    std::string const original = MakePdf({"<< /Type /Catalog /Pages 3 0 R /Missing 20 0 R >>",
                                          "<< /Title (Source) /Gone 21 0 R >>", "<< /Type /Pages /Kids [] /Count 0 >>"});
    std::string const source = TempPath("missing-source.pdf");
    WriteFile(source, original);
    COpenedFile file(original);
    ASSERT_TRUE(file.Open());
    CFile& f = file.File();
    // Read, they are placeholders that read as null.
    for (CObjectPtr const& pMissing : {f.GetRootObject()->GetEntry("Missing"), f.GetInfoObject()->GetEntry("Gone")}) {
        ASSERT_TRUE(pMissing->IsReference());
        EXPECT_FALSE(RUV::IsObjectAddress(pMissing->GetValueObject().get()));
        EXPECT_FALSE(pMissing->IsDictionary());
        EXPECT_EQ(pMissing->GetSize(), 0);
    }
    // Reading is no change: nothing is written.
    ASSERT_TRUE(f.Flush());
    EXPECT_EQ(file.Bytes(), original);
    // Even when a placeholder is stored by name, the call succeeds and writes nothing. Writing it
    // as null would give the file an object that it never had.
    EXPECT_TRUE(f.StoreObject(f.GetObject(21, 0), true));
    ASSERT_TRUE(f.Flush());
    EXPECT_EQ(file.Bytes(), original);

    // The Info dictionary changes (and still refers to object 21): only it is added.
    f.GetInfoObject()->AddEntry("Subject", Str("changed"));
    ASSERT_TRUE(f.Flush());
    std::string const tail = file.Bytes().substr(original.size());
    // One object in the new part means that the reference to object 21 was followed without
    // writing its target. The table's run 2 1 says the same, and no free entry may be added for
    // the missing numbers.
    EXPECT_EQ(CountOf(tail, " 0 obj"), 1) << tail;
    EXPECT_NE(tail.find("\n2 0 obj"), std::string::npos) << tail;
    EXPECT_NE(tail.find("xref\n2 1\n"), std::string::npos) << tail;
    EXPECT_EQ(tail.find(" f\r\n"), std::string::npos) << tail;
    std::string const path = file.Save("missing-updated.pdf");
    std::string log;
    EXPECT_EQ(QpdfCheck(path, &log), 0) << log;
    EXPECT_EQ(Peer("kept " + ShellQuote(source) + " " + ShellQuote(path) + " 2"), "OK\n");
    EXPECT_EQ(XrefOf(path, 20).rfind("missing", 0), 0u);
    EXPECT_EQ(XrefOf(path, 21).rfind("missing", 0), 0u);
    EXPECT_NE(Peer("show " + ShellQuote(path) + " 2").find("changed"), std::string::npos);
}

TEST(PdfFileStore, ObjectsNeverGivenContentAreNotWrittenInFullOrInUpdates)
{
    // A new compressed file whose catalog refers to an object that never gets content.
    CNewFile out(true, {1, 5});
    ASSERT_TRUE(out.Created());
    MakeDocument(out.File(), 1);
    // The object has a number but no value. The catalog refers to it all the same, which is
    // allowed, since a reference to a missing object reads as null.
    CObjectPtr const pEmpty = out.File().CreateObject(0, 0, 0);
    int const nEmpty = pEmpty->GetObjNumber();
    out.File().GetRootObject()->AddEntry("Empty", pEmpty);
    ASSERT_TRUE(out.File().Flush());
    std::string const written = out.Bytes();
    // This looks for an ordinary object only. The object could also hide in an object stream, so
    // qpdf is asked for its entry below.
    EXPECT_EQ(written.find("\n" + std::to_string(nEmpty) + " 0 obj"), std::string::npos);
    std::string const path = out.Save("never-filled.pdf");
    std::string log;
    EXPECT_EQ(QpdfCheck(path, &log), 0) << log;
    EXPECT_EQ(XrefOf(path, nEmpty).rfind("missing", 0), 0u);

    // Opened for an update, the reference is read (a placeholder) and the Info changes:
    // the section lists the new object stream, its object and the section's own stream.
    COpenedFile file(written);
    ASSERT_TRUE(file.Open());
    CFile& f = file.File();
    EXPECT_FALSE(RUV::IsObjectAddress(f.GetRootObject()->GetEntry("Empty")->GetValueObject().get()));
    f.GetInfoObject()->AddEntry("Subject", Str("changed"));
    ASSERT_TRUE(f.Flush());
    std::string const tail = file.Bytes().substr(written.size());
    // The Info dictionary goes into an object stream and has no "obj" line of its own. The two
    // that are counted belong to that object stream and to the cross-reference stream.
    EXPECT_EQ(CountOf(tail, " 0 obj"), 2) << tail.substr(0, 400);
    std::vector<int> const index = LastIndex(tail);
    ASSERT_FALSE(index.empty()) << tail.substr(0, 400);
    // The unfilled number lies among those in use, so a run drawn across the gap would cover it
    // and claim an entry for it. The Index has to leave it out.
    EXPECT_FALSE(IndexCovers(index, nEmpty));
    EXPECT_TRUE(IndexCovers(index, f.GetInfoObject()->GetObjNumber()));
    std::string const updated = file.Save("never-filled-updated.pdf");
    EXPECT_EQ(QpdfCheck(updated, &log), 0) << log;
    EXPECT_EQ(XrefOf(updated, nEmpty).rfind("missing", 0), 0u);
    EXPECT_NE(Peer("show " + ShellQuote(updated) + " " + std::to_string(f.GetInfoObject()->GetObjNumber())).find("changed"),
              std::string::npos);
}

TEST(PdfFileStoreUpdate, FileStreamsAreUpdatedInPlaceByClose)
{
    std::string const source = Fixture("inplace", "--object-streams=disable");
    std::string const original = ReadFile(source);
    std::string const path = TempPath("inplace-copy.pdf");
    WriteFile(path, original);
    {
        CFile file(nullptr);
        CByteStreamPtr const pStream(new RUV::CFileStream(path.c_str(), RUV::CFileStream::eReadWrite));
        ASSERT_TRUE(file.Open(pStream.get(), true));
        file.GetInfoObject()->AddEntry("Title", Str("Updated on disk"));
        // No flush comes before this. Close itself has to write the change that is still open, and
        // its result tells whether that worked.
        EXPECT_TRUE(file.Close());
    }
    std::string const updated = ReadFile(path);
    EXPECT_EQ(updated.compare(0, original.size(), original), 0);
    std::string log;
    EXPECT_EQ(QpdfCheck(path, &log), 0) << log;
    EXPECT_NE(Peer("show " + ShellQuote(path) + " 2").find("Updated on disk"), std::string::npos);
    // Reading it again with our own reader gives the new value and both revisions.
    CFile again(nullptr);
    CByteStreamPtr const pStream(new RUV::CFileStream(path.c_str(), RUV::CFileStream::eRead));
    ASSERT_TRUE(again.Open(pStream.get(), false));
    EXPECT_EQ(std::string(again.GetInfoObject()->GetEntry("Title")->GetStringValue().ToStringView()),
              "Updated on disk");
    EXPECT_EQ(again.GetRevisionCount(), 2);
    again.Close();
    // Opened for an update that changes nothing (reading is no change): nothing is added.
    {
        CFile unchanged(nullptr);
        CByteStreamPtr const pUpdate(new RUV::CFileStream(path.c_str(), RUV::CFileStream::eReadWrite));
        ASSERT_TRUE(unchanged.Open(pUpdate.get(), true));
        // The path leads through several objects, so much of the document is loaded before the
        // close. Loaded objects must not count as changed, or the bytes on disk would grow.
        EXPECT_TRUE(unchanged.GetObject(CObjectPtr(), "/Pages/Kids[1]/Annots[0]")->IsDictionary());
        EXPECT_TRUE(unchanged.Close());
    }
    EXPECT_EQ(ReadFile(path), updated);
}

TEST(PdfFileStoreUpdate, RaisingTheVersionOfAnOpenedFileSetsTheCatalogVersion)
{
    std::string const source = Fixture("version", "--object-streams=disable --min-version=1.6");
    COpenedFile file(ReadFile(source));
    ASSERT_TRUE(file.Open());
    EXPECT_EQ(file.File().GetVersion(), RUV::CMajorMinorVersion(1, 6));
    // The header belongs to the original bytes and cannot change in an update. A PDF can instead
    // name a later version in its catalog, and readers take that one.
    ASSERT_TRUE(file.File().SetVersion({1, 7}));
    EXPECT_STREQ(file.File().GetRootObject()->GetEntry("Version")->GetName(), "1.7");
    ASSERT_TRUE(file.File().Flush());
    std::string const path = file.Save("version-raised.pdf");
    std::string log;
    EXPECT_EQ(QpdfCheck(path, &log), 0) << log;
    EXPECT_NE(Peer("show " + ShellQuote(path) + " 1").find("\"/Version\": \"/1.7\""), std::string::npos);
    // The header of the original stays.
    EXPECT_EQ(file.Bytes().substr(0, 8), "%PDF-1.6");
    // Lowering only changes the recorded version.
    ASSERT_TRUE(file.File().SetVersion({1, 3}));
    EXPECT_EQ(file.File().GetVersion(), RUV::CMajorMinorVersion(1, 3));
    EXPECT_STREQ(file.File().GetRootObject()->GetEntry("Version")->GetName(), "1.7");
}

TEST(PdfFileStoreUpdate, ReadOnlyFilesWriteNothing)
{
    std::string const source = Fixture("readonly", "--object-streams=disable");
    std::string const original = ReadFile(source);
    RUV::CObjectPtr<RUV::CMemoryStream> const pMemory = Memory(original);
    CFile file(nullptr);
    ASSERT_TRUE(file.Open(pMemory.get(), false));
    file.GetRootObject()->AddEntry("Changed", Int(1));
    // The object can be changed in memory, but storing it is refused because the file was opened
    // without the right to update. Flush and Close still succeed: for such a file they have
    // nothing to do, and the bytes stay as they were.
    EXPECT_FALSE(file.StoreObject(file.GetRootObject(), true));
    EXPECT_TRUE(file.Flush());
    EXPECT_TRUE(file.Close());
    EXPECT_EQ(StreamBytes(pMemory.get()), original);
}

// --- Encryption for writing ---------------------------------------------------------------

TEST(PdfFileStoreEncryption, EncryptedFilesOpenInEveryPeer)
{
    struct {
        char const* szName;
        int nBits;
        char const* szMethod;
        char const* szVersion;
        int nExtensionLevel;
    } const cases[] = {
        {"rc4-128", 128, nullptr, "1.4", 0},
        {"aes-128", 128, "AESV2", "1.6", 0},
        {"aes-256", 256, "AESV3", "1.7", 8},
    };
    for (auto const& c : cases) {
        for (bool bCompressed : {false, true}) {
            std::string const name = std::string(c.szName) + (bCompressed ? "-compressed" : "-plain");
            SCOPED_TRACE(name);
            // The file begins with version 1.3, below what any of the cases needs. The version in
            // the header is therefore proof that securing the file raised it.
            CNewFile out(bCompressed, {1, 3});
            CFile& f = out.File();
            int const nPermissions = PDF::CStandardSecurityHandler::ConvertFlags("pc");
            auto* pHandler = new PDF::CStandardSecurityHandler(&f, PDF::CTextString("user"), PDF::CTextString("owner"),
                                                               nPermissions, c.nBits, c.szMethod, c.szMethod);
            ASSERT_TRUE(pHandler->IsValid());
            // This comes before the document is made. The header is not out yet and can still name
            // the right version, and every string and stream stored later is encrypted. The test
            // hands the handler over and does not delete it.
            ASSERT_TRUE(f.Secure(pHandler));
            EXPECT_EQ(f.GetHandler(), pHandler);
            CDocument const d = MakeDocument(f, 2, 0);
            ASSERT_TRUE(f.Flush());

            std::string const bytes = out.Bytes();
            // The header names the version the encryption needs.
            EXPECT_EQ(bytes.substr(0, 8), std::string("%PDF-") + c.szVersion);
            // Nothing of the plain text is left in the file.
            EXPECT_EQ(bytes.find("Page 1"), std::string::npos);
            EXPECT_EQ(bytes.find("storing tests"), std::string::npos);
            std::string const path = out.Save(name + ".pdf");
            // Both passwords have to lead to the same file key, though they reach it in different
            // ways. The wrong password tried further down shows that the file does not simply open
            // for everyone.
            for (char const* szPassword : {"user", "owner"}) {
                std::string log;
                EXPECT_EQ(QpdfCheck(path, &log, szPassword), 0) << szPassword << "\n" << log;
            }
            EXPECT_EQ(Status("pdfinfo -upw user " + ShellQuote(path)), 0);
            EXPECT_EQ(Status("pdfinfo -opw owner " + ShellQuote(path)), 0);
            EXPECT_EQ(Status("mutool info -p user " + ShellQuote(path)), 0);
            EXPECT_NE(Status("pdfinfo -upw wrong " + ShellQuote(path)), 0);
            EXPECT_NE(PageText(path, 2, "user").find("Page 2"), std::string::npos);
            std::string const info =
                Peer("show " + ShellQuote(path) + " " + std::to_string(d.info->GetObjNumber()) + " user");
            EXPECT_NE(info.find("A test (document)"), std::string::npos) << info;
            std::string const catalog =
                Peer("show " + ShellQuote(path) + " " + std::to_string(d.catalog->GetObjNumber()) + " user");
            if (c.nExtensionLevel) {
                EXPECT_NE(catalog.find("\"/ExtensionLevel\": " + std::to_string(c.nExtensionLevel)), std::string::npos)
                    << catalog;
            }
            // The encryption dictionary is never in an object stream.
            int const nEncrypt = f.GetEncryptDictionary()->GetObjNumber();
            EXPECT_EQ(XrefOf(path, nEncrypt, "user").rfind("uncompressed", 0), 0u);
            // Only the 256-bit case is looked at here. The 128-bit case with version 1.4 cannot
            // have object streams at all, even when compression is asked for.
            if (bCompressed && c.nBits > 128) {
                // Other objects are, but the catalog is readable before authentication.
                EXPECT_EQ(XrefOf(path, d.pages->GetObjNumber(), "user").rfind("compressed", 0), 0u);
                EXPECT_EQ(XrefOf(path, d.catalog->GetObjNumber(), "user").rfind("uncompressed", 0), 0u);
            }

            // Our own reader opens it again.
            RUV::CObjectPtr<RUV::CMemoryStream> const pCopy = Memory(bytes);
            CRecordingHandler readerHandler;
            CFile reader(&readerHandler);
            bool const bOpened = reader.Open(pCopy.get(), false);
            std::string codes;
            // The recorded codes are gathered before the assertion, so that a failed opening names
            // its reasons. A space, eight digits and the closing zero take 10 of the 16
            // characters.
            for (TPDFErrorCode code : readerHandler.Codes()) {
                char sz[16];
                std::snprintf(sz, sizeof sz, " %08X", code);
                codes += sz;
            }
            ASSERT_TRUE(bOpened) << codes;
            ASSERT_TRUE(reader.IsEncrypted());
            // Opening alone is not enough: the title is stored encrypted, so it can be compared
            // only after the password was accepted.
            ASSERT_TRUE(reader.Authenticate(PDF::CTextString("user")));
            EXPECT_EQ(std::string(reader.GetInfoObject()->GetEntry("Title")->GetStringValue().ToStringView()),
                      "A test (document)");
        }
    }
}

TEST(PdfFileStoreEncryption, SecuringAfterTheHeaderRaisesTheCatalogVersion)
{
    CNewFile out(false, {1, 4});
    CFile& f = out.File();
    CDocument const d = MakeDocument(f, 1);
    // The header is written with the first object, before the encryption is known.
    ASSERT_TRUE(f.StoreObject(d.font, false));
    auto* pHandler = new PDF::CStandardSecurityHandler(&f, PDF::CTextString("user"), PDF::CTextString("owner"),
                                                       -4, 128, "AESV2", "AESV2");
    // AES with 128 bits needs version 1.6, but the first bytes are already written. The catalog is
    // still in memory and takes the version instead, so the header stays at 1.4.
    ASSERT_TRUE(f.Secure(pHandler));
    ASSERT_TRUE(f.Flush());
    std::string const bytes = out.Bytes();
    EXPECT_EQ(bytes.substr(0, 8), "%PDF-1.4");
    std::string const path = out.Save("late-secure.pdf");
    std::string log;
    EXPECT_EQ(QpdfCheck(path, &log, "user"), 0) << log;
    EXPECT_NE(Peer("show " + ShellQuote(path) + " " + std::to_string(d.catalog->GetObjNumber()) + " user")
                  .find("\"/Version\": \"/1.6\""),
              std::string::npos);
}

TEST(PdfFileStoreEncryption, IncrementalUpdateOfAnEncryptedFile)
{
    std::string const source = Fixture("encrypted", "--object-streams=generate --encrypt user owner 256 --");
    std::string const original = ReadFile(source);
    COpenedFile file(original);
    ASSERT_TRUE(file.Open());
    // The update has to be encrypted with the key the file already has, as both revisions share
    // one encryption dictionary. Opening with the owner password must give that key too, and the
    // checks below then read the result with the user password.
    ASSERT_TRUE(file.File().Authenticate(PDF::CTextString("owner")));
    file.File().GetInfoObject()->AddEntry("Subject", Str("secret subject"));
    ASSERT_TRUE(file.File().Flush());
    std::string const updated = file.Bytes();
    EXPECT_EQ(updated.compare(0, original.size(), original), 0);
    EXPECT_EQ(updated.find("secret subject"), std::string::npos);
    std::string const path = file.Save("encrypted-updated.pdf");
    std::string log;
    EXPECT_EQ(QpdfCheck(path, &log, "user"), 0) << log;
    EXPECT_NE(Peer("show " + ShellQuote(path) + " " + std::to_string(file.File().GetInfoObject()->GetObjNumber()) + " user")
                  .find("secret subject"),
              std::string::npos);
    EXPECT_EQ(Status("pdfinfo -upw user " + ShellQuote(path)), 0);
}

// --- Signature placeholders ---------------------------------------------------------------

TEST(PdfFileStorePlaceholders, SignatureDictionariesAreWrittenAsOrdinaryObjectsAndPatched)
{
    CNewFile out(true, {1, 7});
    CFile& f = out.File();
    CDocument const d = MakeDocument(f, 1, 0);
    CObjectPtr const contents(new PDF::CContentsObject(-1, 64));
    // The byte range is tied to the contents because its numbers depend on where that placeholder
    // ends up. Both are written first with reserved room and filled in once the length of the file
    // is known.
    CObjectPtr const byteRange(new PDF::CByteRangeObject(contents));
    CObjectPtr const signature = f.CreateObject(0, 0, 0);
    signature->AddEntry("Type", Name("Sig"));
    signature->AddEntry("Filter", Name("Adobe.PPKLite"));
    signature->AddEntry("SubFilter", Name("adbe.pkcs7.detached"));
    signature->AddEntry("ByteRange", byteRange);
    signature->AddEntry("Contents", contents);
    d.catalog->AddEntry("TestSignature", signature);
    // A signature dictionary without placeholders (an earlier, complete signature) stays
    // out of object streams too.
    CObjectPtr const signed_ = f.CreateObject(0, 0, 0);
    signed_->AddEntry("Type", Name("Sig"));
    signed_->AddEntry("Contents", Str("\x30\x80"));
    d.catalog->AddEntry("OldSignature", signed_);
    ASSERT_TRUE(f.Flush());
    // Bytes inside an object stream are compressed together and cannot be overwritten in place.
    // The signature therefore has to be an ordinary object. The catalog, checked two lines down,
    // shows that object streams were in use.
    EXPECT_EQ(f.GetXRefTable().GetEntry(signature->GetObjNumber()).m_type, CXRefTable::eInUse);
    EXPECT_EQ(f.GetXRefTable().GetEntry(signed_->GetObjNumber()).m_type, CXRefTable::eInUse);
    EXPECT_EQ(f.GetXRefTable().GetEntry(d.catalog->GetObjNumber()).m_type, CXRefTable::eCompressed);

    // The byte range is filled in first because a real signature is made over bytes that already
    // contain it. The contents are the part left out of the signed bytes, so they can follow.
    ASSERT_TRUE(f.UpdateByteRange(byteRange));
    auto* pContents = static_cast<PDF::CContentsObject*>(contents.get());
    pContents->GetValue().Copy(reinterpret_cast<unsigned char const*>("\x01\x02\xAB"), 3);
    ASSERT_TRUE(f.UpdateSignature(contents));
    std::string const bytes = out.Bytes();
    // The signed ranges are all that lies before c and all from e on. With c at 1000, 130 bytes
    // reserved and a file of 2000 bytes, the text would be [0 1000 1130 870]: the last number is a
    // length and not an end.
    long long const c = pContents->GetPosition();
    long long const e = c + static_cast<long long>(pContents->GetReservedSize());
    std::string const expected = "[0 " + std::to_string(c) + " " + std::to_string(e) + " " +
                                 std::to_string(static_cast<long long>(bytes.size()) - e) + "]";
    EXPECT_NE(bytes.find(expected), std::string::npos) << expected;
    // The eight characters are the opening bracket, six digits for the three bytes, and the first
    // zero of the padding that fills the rest of the reserved room.
    EXPECT_EQ(bytes.substr(static_cast<size_t>(c), 8), "<0102AB0");
    std::string const path = out.Save("signature.pdf");
    std::string log;
    EXPECT_EQ(QpdfCheck(path, &log), 0) << log;
}

TEST(PdfFileStorePlaceholders, ObjectsHoldingPlaceholdersNeverGoIntoObjectStreams)
{
    // Wherever a placeholder lies in an object's value, and whatever the object's type,
    // the object stays an ordinary object whose bytes can be patched.
    enum TWhere { eTop, eNestedDictionary, eNestedArray };
    for (TWhere where : {eTop, eNestedDictionary, eNestedArray}) {
        SCOPED_TRACE(static_cast<int>(where));
        CNewFile out(true, {1, 7});
        CFile& f = out.File();
        CDocument const d = MakeDocument(f, 1, 0);
        CObjectPtr const contents(new PDF::CContentsObject(-1, 16));
        CObjectPtr const byteRange(new PDF::CByteRangeObject(contents));
        CObjectPtr const holder = f.CreateObject(0, 0, 0);
        holder->AddEntry("FT", Name("Sig"));
        CObjectPtr value(new PDF::CDictionaryObject());
        value->AddEntry("ByteRange", byteRange);
        value->AddEntry("Contents", contents);
        // The same two placeholders are put directly into the object, into a dictionary inside it,
        // or into a dictionary inside an array. The last two cases need a search through the whole
        // value, since the top level shows no sign of them. The holder has no Type entry to go by
        // either.
        if (where == eTop) {
            holder->AddEntry("ByteRange", byteRange);
            holder->AddEntry("Contents", contents);
        } else if (where == eNestedDictionary) {
            holder->AddEntry("V", value);
        } else {
            holder->AddEntry("Values", Array({Int(1), value}));
        }
        d.catalog->AddEntry("Field", holder);
        ASSERT_TRUE(f.Flush());
        EXPECT_EQ(f.GetXRefTable().GetEntry(holder->GetObjNumber()).m_type, CXRefTable::eInUse);
        // The check on another object is the counterpart: it proves that this file does use object
        // streams, so that the holder was left out for its own sake.
        EXPECT_EQ(f.GetXRefTable().GetEntry(d.pages->GetObjNumber()).m_type, CXRefTable::eCompressed);
        ASSERT_TRUE(f.UpdateByteRange(byteRange));
        auto* pContents = static_cast<PDF::CContentsObject*>(contents.get());
        pContents->GetValue().Copy(reinterpret_cast<unsigned char const*>("\xCA\xFE"), 2);
        ASSERT_TRUE(f.UpdateSignature(contents));
        std::string const bytes = out.Bytes();
        EXPECT_EQ(bytes.substr(static_cast<size_t>(pContents->GetPosition()), 5), "<CAFE");
        std::string const path = out.Save("placeholder-holder.pdf");
        std::string log;
        EXPECT_EQ(QpdfCheck(path, &log), 0) << log;
    }
}

TEST(PdfFileStorePlaceholders, AFailedPatchIsReported)
{
    CNewFile out(false, {1, 7});
    CFile& f = out.File();
    CDocument const d = MakeDocument(f, 1);
    // The room is for 4 bytes, so the 5 copied in later are too many by one.
    CObjectPtr const contents(new PDF::CContentsObject(-1, 4));
    CObjectPtr const byteRange(new PDF::CByteRangeObject(contents));
    // Never written: neither can be patched.
    EXPECT_FALSE(f.UpdateByteRange(byteRange));
    EXPECT_FALSE(f.UpdateSignature(contents));
    CObjectPtr const signature = f.CreateObject(0, 0, 9);
    signature->AddEntry("ByteRange", byteRange);
    signature->AddEntry("Contents", contents);
    d.catalog->AddEntry("TestSignature", signature);
    ASSERT_TRUE(f.Flush());
    // The two refused calls above may have left records of their own. They are cleared so that the
    // check below speaks for the oversized contents alone.
    out.Handler().m_records.clear();
    // More bytes than the placeholder holds.
    auto* pContents = static_cast<PDF::CContentsObject*>(contents.get());
    pContents->GetValue().Copy(reinterpret_cast<unsigned char const*>("12345"), 5);
    std::string const before = out.Bytes();
    // The size has to be tested before the first byte is written. A patch cut short or run over
    // its end would damage the object, and the comparison below demands the very same bytes.
    EXPECT_FALSE(f.UpdateSignature(contents));
    EXPECT_FALSE(out.Handler().m_records.empty());
    EXPECT_EQ(out.Bytes(), before);
    // Empty pointers change nothing and succeed.
    EXPECT_TRUE(f.UpdateByteRange(CObjectPtr()));
    EXPECT_TRUE(f.UpdateSignature(CObjectPtr()));
    // Without output nothing can be patched.
    CFile closed(nullptr);
    // The placeholder itself was written and has its place, but in another file. This file object
    // has no output, and that alone must make the call fail.
    EXPECT_FALSE(closed.UpdateByteRange(byteRange));
}

TEST(PdfFileStoreUpdate, HybridFilesAreContinuedWithClassicTables)
{
    std::string const source = TempPath("hybrid.pdf");
    // The peer program writes the file and prints nothing when all went well, so any text here is
    // an error. A hybrid file has a classic table together with a stream that places the objects a
    // table cannot.
    ASSERT_EQ(Peer("hybrid " + ShellQuote(source)), "");
    std::string const original = ReadFile(source);
    COpenedFile file(original);
    ASSERT_TRUE(file.Open());
    EXPECT_EQ(file.File().GetXRefType(), CFile::eXRefHybrid);
    // The Info dictionary lies in the object stream; changed, it is written as an
    // ordinary object, which a table can name.
    CObjectPtr const info = file.File().GetInfoObject();
    ASSERT_EQ(info->GetObjNumber(), 6);
    info->AddEntry("Subject", Str("changed"));
    ASSERT_TRUE(file.File().Flush());
    std::string const updated = file.Bytes();
    EXPECT_EQ(updated.compare(0, original.size(), original), 0);
    std::string const tail = updated.substr(original.size());
    // The run 6 1 shows the Info dictionary in the table, now with an offset of its own. The old
    // copy stays in its object stream, but the newer section is read first and wins.
    EXPECT_NE(tail.find("\nxref\n6 1\n"), std::string::npos) << tail;
    EXPECT_EQ(tail.find("/XRef"), std::string::npos);
    std::string const path = file.Save("hybrid-updated.pdf");
    std::string log;
    EXPECT_EQ(QpdfCheck(path, &log), 0) << log;
    EXPECT_EQ(Peer("kept " + ShellQuote(source) + " " + ShellQuote(path) + " 6"), "OK\n");
    EXPECT_NE(Peer("show " + ShellQuote(path) + " 6").find("changed"), std::string::npos);
    EXPECT_EQ(Status("mutool info " + ShellQuote(path)), 0);
}

namespace {

// A stream of any length that keeps only what was written into it: a file of a few
// bytes followed by gigabytes of zeros costs what its written parts cost.
class CSparseStream : public RUV::CObject, public RUV::IBasicStream<unsigned char> {
public:
    // The content is kept apart from the stream, so several streams can share it while each has
    // its own position. A chunk is filed under its first position, and whatever lies between the
    // chunks reads as zeros.
    struct CData {
        std::map<int64_t, std::string> chunks;
        int64_t nLength = 0;
    };

    explicit CSparseStream(std::shared_ptr<CData> pData) : m_pData(std::move(pData)) {}

    using RUV::CObject::IsValid;

    // Writes bytes at a position (a file made in pieces).
    void Put(int64_t nPosition, std::string const& bytes)
    {
        m_nPosition = nPosition;
        OnWrite(reinterpret_cast<unsigned char const*>(bytes.data()), bytes.size());
    }
    std::string Get(int64_t nPosition, size_t nCount)
    {
        // The text starts at full size as room for the read and is then cut to what was there, so
        // a request past the end gives a shorter text and not one filled with zeros.
        std::string out(nCount, '\0');
        m_nPosition = nPosition;
        out.resize(static_cast<size_t>(OnRead(reinterpret_cast<unsigned char*>(out.data()), nCount)));
        return out;
    }

protected:
    bool OnIsValid() const override { return true; }
    int64_t OnGetLength() const override { return m_pData->nLength; }
    bool OnIsSeekable() const override { return true; }
    bool OnReset() override
    {
        m_nPosition = 0;
        return true;
    }
    bool OnSkip(uint64_t nCount) override
    {
        // The position may go past the end, here as well as in a seek. Reading from there gives 0
        // bytes, and writing makes the stream longer.
        m_nPosition += static_cast<int64_t>(nCount);
        return true;
    }
    int64_t OnTell() const override { return m_nPosition; }
    bool OnSeek(int64_t nPosition) override
    {
        if (nPosition < 0)
            return false;
        m_nPosition = nPosition;
        return true;
    }
    uint64_t OnGetPreferredBufferSize() const override { return 8192; }
    uint64_t OnRead(unsigned char* pBuffer, uint64_t nCount) override
    {
        if (m_nPosition >= m_pData->nLength)
            return 0;
        uint64_t const n = std::min<uint64_t>(nCount, static_cast<uint64_t>(m_pData->nLength - m_nPosition));
        // The gaps are settled first: everything is zero, and the chunks are then laid over it.
        // The result does not depend on whether a part was ever written.
        std::memset(pBuffer, 0, n);
        for (auto const& [nStart, bytes] : m_pData->chunks) {
            int64_t const nEnd = nStart + static_cast<int64_t>(bytes.size());
            // The overlap of chunk and request is copied. With the position at 10, 20 bytes wanted
            // and a chunk from 5 to 15, the overlap runs from 10 to 15: five bytes, taken from
            // offset 5 of the chunk and put at the start of the buffer.
            int64_t const nFrom = std::max(nStart, m_nPosition);
            int64_t const nTo = std::min(nEnd, m_nPosition + static_cast<int64_t>(n));
            if (nFrom < nTo)
                std::memcpy(pBuffer + (nFrom - m_nPosition), bytes.data() + (nFrom - nStart),
                            static_cast<size_t>(nTo - nFrom));
        }
        m_nPosition += static_cast<int64_t>(n);
        return n;
    }
    uint64_t OnWrite(unsigned char const* pBuffer, uint64_t nCount) override
    {
        if (nCount == 0)
            return 0;
        // Appends to a chunk that ends here, else starts one.
        auto it = m_pData->chunks.begin();
        for (; it != m_pData->chunks.end(); ++it)
            if (it->first + static_cast<int64_t>(it->second.size()) == m_nPosition)
                break;
        if (it != m_pData->chunks.end())
            it->second.append(reinterpret_cast<char const*>(pBuffer), static_cast<size_t>(nCount));
        else
            m_pData->chunks[m_nPosition].assign(reinterpret_cast<char const*>(pBuffer), static_cast<size_t>(nCount));
        m_nPosition += static_cast<int64_t>(nCount);
        // The length is the furthest end written so far. One small write at 12 GB is enough to
        // make the stream that long.
        m_pData->nLength = std::max(m_pData->nLength, m_nPosition);
        return nCount;
    }
    bool OnIsFile() const override { return false; }
    char const* OnGetFileName() const override { return nullptr; }
    // The duplicate shares the content and sees later writes, but it starts at position 0 and
    // moves on its own.
    RUV::IBasicStream<unsigned char>* OnDuplicate() override { return new CSparseStream(m_pData); }

private:
    std::shared_ptr<CData> m_pData;
    int64_t m_nPosition = 0;
};

} // namespace

TEST(PdfFileStoreUpdate, SectionsBeyondTenDigitOffsetsAreStreams)
{
    // A file of 12 GB: the document at its start, its classic section at its end (the
    // offsets in it are small), zeros in between.
    std::string const document = MakePdf(SourceBodies());
    // The line break in front keeps the search from stopping at another word that ends in xref.
    // Adding 1 leaves that break with the head, so the section begins with the word xref itself.
    size_t const nXref = document.find("\nxref\n") + 1;
    std::string const head = document.substr(0, nXref);
    std::string const section = document.substr(nXref, document.rfind("startxref") - nXref);
    // This offset has eleven digits. A table entry has room for ten, up to 9999999999, so no entry
    // can place an object that is written behind it.
    int64_t const nFar = 12000000000LL;
    auto pData = std::make_shared<CSparseStream::CData>();
    RUV::CObjectPtr<CSparseStream> const pStream(new CSparseStream(pData));
    pStream->Put(0, head);
    // The old startxref would point to where the table was before. It is cut off above and written
    // anew with the far offset.
    pStream->Put(nFar, section + "startxref\n" + std::to_string(nFar) + "\n%%EOF\n");

    CRecordingHandler handler;
    CFile file(&handler);
    ASSERT_TRUE(file.Open(pStream.get(), true));
    std::string codes;
    for (TPDFErrorCode code : handler.Codes()) {
        char sz[16];
        std::snprintf(sz, sizeof sz, " %08X", code);
        codes += sz;
    }
    ASSERT_EQ(file.GetXRefType(), CFile::eXRefTable) << codes;
    file.GetInfoObject()->AddEntry("Subject", Str("far away"));
    ASSERT_TRUE(file.Flush());
    // The file was opened with a table and changes its kind with this flush, because the new
    // object lies beyond the reach of a table.
    EXPECT_EQ(file.GetXRefType(), CFile::eXRefStream);

    // The new revision: the changed object and a cross-reference stream whose offsets
    // take five bytes.
    int64_t const nEnd = pData->nLength;
    std::string const tail = pStream->Get(nEnd - 2000, 2000);
    EXPECT_NE(tail.find("/Type /XRef"), std::string::npos);
    // Four bytes reach up to 4294967295, so an offset of 12000000000 needs five. The other two
    // fields, one byte each, are the kind of entry and the last field for a generation or an
    // index.
    EXPECT_NE(tail.find("/W [1 5 1]"), std::string::npos) << tail;
    EXPECT_NE(tail.find("/Prev " + std::to_string(nFar)), std::string::npos);
    EXPECT_NE(tail.find("far away"), std::string::npos);
    // Our reader reads the new revision.
    CFile again(nullptr);
    // A second stream over the same content reads what the first one wrote, with a position of its
    // own.
    RUV::CObjectPtr<CSparseStream> const pReader(new CSparseStream(pData));
    ASSERT_TRUE(again.Open(pReader.get(), false));
    EXPECT_EQ(std::string(again.GetInfoObject()->GetEntry("Subject")->GetStringValue().ToStringView()), "far away");
    // The Info dictionary was written again as a whole, so the old title has to be there beside
    // the new subject.
    EXPECT_EQ(std::string(again.GetInfoObject()->GetEntry("Title")->GetStringValue().ToStringView()), "Source");
}

TEST(PdfFileStore, CreatingAgainWritesToTheNewOutputOnly)
{
    CFile file(nullptr);
    RUV::CObjectPtr<RUV::CMemoryStream> const pFirst = Memory();
    RUV::CObjectPtr<RUV::CMemoryStream> const pSecond = Memory();
    ASSERT_TRUE(file.Create(CByteStreamPtr(pFirst.get()), CString(), false));
    CDocument const d1 = MakeDocument(file, 1);
    ASSERT_TRUE(file.Flush());
    // The first output is copied after its flush, and the later comparison with this copy shows
    // whether anything still goes there once the file has a new output.
    std::string const first = StreamBytes(pFirst.get());
    // Created again without closing first.
    ASSERT_TRUE(file.Create(CByteStreamPtr(pSecond.get()), CString(), false));
    CDocument const d2 = MakeDocument(file, 2);
    ASSERT_TRUE(file.Flush());
    EXPECT_EQ(StreamBytes(pFirst.get()), first);
    // What was written is read back from the new output.
    d2.pages->Unload();
    // The first document had one page. A count of 1 here would mean that the value came from the
    // old output or from an object left over from it.
    EXPECT_EQ(d2.pages->GetEntry("Count")->GetIntegerValue(), 2);
    std::string const path = TempPath("second.pdf");
    WriteFile(path, StreamBytes(pSecond.get()));
    std::string log;
    EXPECT_EQ(QpdfCheck(path, &log), 0) << log;
    EXPECT_NE(PageText(path, 2).find("Page 2"), std::string::npos);
}

TEST(PdfFileStoreUpdate, FilesContinuedWithTablesGetNoObjectStreams)
{
    // A file with classic tables, asked to write compressed: a table cannot name objects
    // inside object streams, so none are made.
    std::string const source = Fixture("table-compressed", "--object-streams=disable --min-version=1.5");
    std::string const original = ReadFile(source);
    COpenedFile file(original);
    ASSERT_TRUE(file.Open());
    // The version is 1.5, so it is the table that stands in the way of object streams here and not
    // the version of the file.
    file.File().SetWriteCompressed(true);
    CObjectPtr const added = file.File().CreateObject(0, 0, 0);
    added->AddEntry("New", Int(1));
    file.File().GetRootObject()->AddEntry("Added", added);
    ASSERT_TRUE(file.File().Flush());
    // The object was created with category 0 and would normally go into an object stream. Category
    // 9 after the flush shows that it was moved to the ordinary objects and not lost.
    EXPECT_EQ(added->GetObjStmCategory(), 9);
    std::string const tail = file.Bytes().substr(original.size());
    EXPECT_EQ(tail.find("/ObjStm"), std::string::npos);
    EXPECT_NE(tail.find("\nxref\n"), std::string::npos);
    std::string const path = file.Save("table-compressed-updated.pdf");
    std::string log;
    EXPECT_EQ(QpdfCheck(path, &log), 0) << log;
}

using vorlex_test::TDamage;

// An update of a file that the reader had to repair, or whose last section has no
// revision end (a trailer cut short by a string that never closes has none), lists every object where the reader found it and names no earlier
// section: readers that open it need no repair and never meet the damage.
TEST(PdfFileStoreUpdate, UpdateOfARepairedFileStandsOnItsOwn)
{
    // Two of the cases open without a rebuild. They show that the update has to list everything
    // there as well, and that the flag of the reader alone cannot decide it.
    struct {
        char const* szName;
        TDamage damage;
        bool bRebuilt;
    } const cases[] = {
        {"open-trailer", TDamage::eOpenTrailer, false},
        {"lost-section", TDamage::eLostSection, true},
        {"misplaced-entry", TDamage::eMisplacedEntry, true},
        {"no-revision-end", TDamage::eNoRevisionEnd, false},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.szName);
        std::string const original = vorlex_test::DamagedPdf(c.damage);
        COpenedFile file(original);
        ASSERT_TRUE(file.Open());
        CFile& f = file.File();
        EXPECT_EQ(f.IsOpenedByRebuild(), c.bRebuilt);
        // The content stream is not read: the update must place it all the same.
        CObjectPtr const page = f.GetObject(CObjectPtr(), "/Pages/Kids[0]");
        ASSERT_TRUE(page->IsDictionary());
        page->AddEntry("Rotate", Int(90));
        ASSERT_TRUE(f.Flush());
        // The flag is cleared by the flush, because the file now ends with a section of its own
        // that is complete.
        EXPECT_FALSE(f.IsOpenedByRebuild());

        std::string const updated = file.Bytes();
        ASSERT_GT(updated.size(), original.size());
        EXPECT_EQ(updated.compare(0, original.size(), original), 0);
        std::string const tail = updated.substr(original.size());
        // A link to the earlier section would lead readers back to the damage. Without it the new
        // table must be complete: the run 0 5 is the head of the free list and objects 1 to 4,
        // including those the update did not change.
        EXPECT_EQ(tail.find("/Prev"), std::string::npos) << tail;
        EXPECT_NE(tail.find("xref\n0 5\n"), std::string::npos) << tail;
        std::string const path = file.Save(std::string("repaired-update-") + c.szName + ".pdf");
        std::string log;
        EXPECT_EQ(QpdfCheck(path, &log), 0) << log;

        CRecordingHandler handler;
        CFile again(&handler);
        RUV::CObjectPtr<RUV::CMemoryStream> const pUpdated = Memory(updated);
        ASSERT_TRUE(again.Open(pUpdated.get(), false));
        EXPECT_FALSE(again.IsOpenedByRebuild());
        CObjectPtr const read = again.GetObject(CObjectPtr(), "/Pages/Kids[0]");
        EXPECT_EQ(read->GetEntry("Rotate")->Tell(), 90);
        CObjectPtr const contents = read->GetEntry("Contents");
        ASSERT_TRUE(contents->IsStream());
        // The content stream was never loaded before the update, so its offset comes from the
        // repair. Finding its dictionary with the right length proves that the offset is good, and
        // the next check shows that reading it needed no recovery.
        EXPECT_EQ(contents->GetEntry("Length")->Tell(), 25);
        EXPECT_FALSE(again.IsRecovered());

        // A second revision follows the first as usual.
        f.GetRootObject()->AddEntry("Lang", Str("en"));
        ASSERT_TRUE(f.Flush());
        std::string const second = file.Bytes().substr(updated.size());
        // The first update is sound, so the next one can build on it and list only its changes. It
        // must name the section of the first update and not the damaged one.
        EXPECT_NE(second.find("/Prev " + std::to_string(StartXref(updated))), std::string::npos) << second;
    }
}

// A file in object streams whose section is lost: the scan finds the objects in their
// streams, and the update that lists them all is a cross-reference stream (a table cannot
// place them).
TEST(PdfFileStoreUpdate, RepairedFileInObjectStreamsGetsAStream)
{
    std::string bytes = ReadFile(Fixture("repaired-objstm", "--object-streams=generate"));
    size_t const at = bytes.rfind("startxref\n");
    ASSERT_NE(at, std::string::npos);
    size_t const end = bytes.find('\n', at + 10);
    // The offset after startxref is replaced by 7, which lies within the first line of the file,
    // where no section can begin. Everything else stays whole, so the objects can still be found
    // by a scan. The end of the number is looked up because its length is not known.
    bytes.replace(at + 10, end - (at + 10), "7");
    COpenedFile file(bytes);
    ASSERT_TRUE(file.Open());
    CFile& f = file.File();
    EXPECT_TRUE(f.IsOpenedByRebuild());
    CObjectPtr const page = f.GetObject(CObjectPtr(), "/Pages/Kids[0]");
    ASSERT_TRUE(page->IsDictionary());
    page->AddEntry("Rotate", Int(90));
    // The update must place objects that lie inside object streams and were not written again. A
    // classic table has no kind of entry for that, so the new section has to be a stream even
    // though it lists the whole file.
    ASSERT_TRUE(f.Flush());

    std::string const updated = file.Bytes();
    ASSERT_GT(updated.size(), bytes.size());
    EXPECT_EQ(updated.compare(0, bytes.size(), bytes), 0);
    std::string const tail = updated.substr(bytes.size());
    EXPECT_EQ(tail.find("/Prev"), std::string::npos) << tail;
    EXPECT_NE(tail.find("/Type /XRef"), std::string::npos) << tail;
    std::string const path = file.Save("repaired-objstm-updated.pdf");
    std::string log;
    EXPECT_EQ(QpdfCheck(path, &log), 0) << log;
    EXPECT_NE(PageText(path, 2).find("Second page"), std::string::npos);

    CRecordingHandler handler;
    CFile again(&handler);
    RUV::CObjectPtr<RUV::CMemoryStream> const pUpdated = Memory(updated);
    ASSERT_TRUE(again.Open(pUpdated.get(), false));
    EXPECT_FALSE(again.IsOpenedByRebuild());
    EXPECT_EQ(again.GetObject(CObjectPtr(), "/Pages/Kids[0]")->GetEntry("Rotate")->Tell(), 90);
    // The second page was not changed, so its entry still leads into an object stream of the
    // original. Reading it through the new section shows that stream and index were carried over
    // correctly from the scan.
    EXPECT_TRUE(again.GetObject(CObjectPtr(), "/Pages/Kids[1]")->IsDictionary());
    EXPECT_FALSE(again.IsRecovered());
}
