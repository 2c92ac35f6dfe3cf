// Reading object streams: the index, objects by index, the cache of loaded streams, and
// hostile streams (absurd N, bad First, streams in streams, Lengths inside the stream).
#include <rudadu/syntax/pdferror.h>
#include <rudadu/syntax/pdffile.h>
#include <rudadu/syntax/pdfobjectstream.h>
#include <rudadu/syntax/pdfparser.h>
#include <rudadu/syntax/pdfxref.h>

#include "pdfread_testutil.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

using namespace PDF;
using namespace pdfreadtest;

namespace {

// Writes a PDF 1.5 file whose cross-reference data is an uncompressed stream.
class CFileBuilder {
public:
    // One row of the cross-reference stream, which Finish writes as 1, 4 and 2 bytes. Type 1 holds
    // a file offset and a generation, type 2 the number of an object stream and an index within
    // it, and type 0 marks a free number.
    struct SEntry {
        int nType;
        long long nField2;
        int nField3;
    };

    void Plain(int n, std::string const& value)
    {
        // The offset is taken before the bytes are appended, so that it points at the object's own
        // number; behind the 15-byte header the first object gets offset 15.
        m_entries[n] = SEntry{1, static_cast<long long>(m_bytes.size()), 0};
        m_bytes += std::to_string(n) + " 0 obj\n" + value + "\nendobj\n";
    }

    // Objects 1 and 2: a catalog and its empty page tree.
    void EmptyDocument()
    {
        Plain(1, "<< /Type /Catalog /Pages 2 0 R >>");
        Plain(2, "<< /Type /Pages /Kids [] /Count 0 >>");
    }

    void Stream(int n, std::string const& dictionary, std::string const& data)
    {
        m_entries[n] = SEntry{1, static_cast<long long>(m_bytes.size()), 0};
        m_bytes += std::to_string(n) + " 0 obj\n<< " + dictionary + " >>\nstream\n" + data + "\nendstream\nendobj\n";
    }

    // An object stream holding the objects; szN and szFirst replace the true values when
    // given ("" leaves the key out).
    void ObjectStream(int n, std::vector<std::pair<int, std::string>> const& objects, char const* szN = nullptr,
                      char const* szFirst = nullptr, std::string const& extra = "")
    {
        // Offsets in the index count from the start of the body, not of the data. For (three) and
        // (four) as objects 3 and 4 the index is "3 0 4 8 ", since (three) and its newline take 8
        // bytes, and First is the length of that index, also 8.
        std::string index;
        std::string body;
        for (size_t i = 0; i < objects.size(); ++i) {
            index += std::to_string(objects[i].first) + " " + std::to_string(body.size()) + " ";
            body += objects[i].second + "\n";
            // This replaces any entry the number had, so the object is found through stream n by
            // its position in the list.
            m_entries[objects[i].first] = SEntry{2, n, static_cast<int>(i)};
        }
        std::string const data = index + body;
        std::string dictionary = "/Type /ObjStm /Length " + std::to_string(data.size()) + " " + extra;
        // A null pointer asks for the true value, an empty string for no key at all. Length is
        // true in both cases.
        std::string const nValue = szN ? szN : std::to_string(objects.size());
        std::string const firstValue = szFirst ? szFirst : std::to_string(index.size());
        if (!nValue.empty())
            dictionary += " /N " + nValue;
        if (!firstValue.empty())
            dictionary += " /First " + firstValue;
        Stream(n, dictionary, data);
    }

    // Call this after the method that writes object n, because Plain, Stream and ObjectStream set
    // entries themselves and would undo an earlier one.
    void SetEntry(int n, SEntry const& entry) { m_entries[n] = entry; }

    std::string Finish(int nRoot)
    {
        int const nXRef = m_entries.empty() ? 1 : m_entries.rbegin()->first + 1;
        long long const nOffset = static_cast<long long>(m_bytes.size());
        // The cross-reference stream is an object too and needs a row of its own, so its entry has
        // to be set before the rows are built.
        m_entries[nXRef] = SEntry{1, nOffset, 0};
        std::string data;
        for (int n = 0; n <= nXRef; ++n) {
            auto const it = m_entries.find(n);
            // Without an Index key the rows must run from 0 to nXRef with no gap, so numbers
            // without an entry become free rows. Object 0 gets generation 65535, as the head of
            // the free list.
            SEntry const entry = it == m_entries.end() ? SEntry{0, 0, n == 0 ? 65535 : 0} : it->second;
            data.push_back(static_cast<char>(entry.nType));
            // Fields are written high byte first: an offset of 300 becomes 00 00 01 2C.
            for (int b = 3; b >= 0; --b)
                data.push_back(static_cast<char>((entry.nField2 >> (8 * b)) & 0xFF));
            data.push_back(static_cast<char>((entry.nField3 >> 8) & 0xFF));
            data.push_back(static_cast<char>(entry.nField3 & 0xFF));
        }
        m_bytes += std::to_string(nXRef) + " 0 obj\n<< /Type /XRef /Size " + std::to_string(nXRef + 1) +
                   " /W [1 4 2] /Root " + std::to_string(nRoot) + " 0 R /Length " + std::to_string(data.size()) +
                   " >>\nstream\n" + data + "\nendstream\nendobj\nstartxref\n" + std::to_string(nOffset) + "\n%%EOF\n";
        return m_bytes;
    }

private:
    std::string m_bytes = "%PDF-1.5\n%\xE2\xE3\xCF\xD3\n";
    std::map<int, SEntry> m_entries;
};

// Copies the viewed bytes, so the result stays valid after the object it came from is released.
std::string Str(CObjectPtr const& p)
{
    return std::string(p->GetStringValue().ToStringView());
}

CObjectStream* StreamOf(CFile& file, int n)
{
    return file.GetObjectStream(n);
}

} // namespace

TEST(PdfObjectStream, ObjectsAreReadByIndex)
{
    CFileBuilder builder;
    // The catalog and the page tree lie in the stream as well, so the root itself can be reached
    // only through stream 10.
    builder.ObjectStream(10, {{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                              {2, "<< /Type /Pages /Kids [] /Count 0 >>"},
                              {3, "(three)"},
                              {4, "[4 (four) /Four]"}});
    CRecordingHandler handler;
    CFile file(&handler);
    ASSERT_TRUE(file.Open(MemoryStream(builder.Finish(1)).get(), false));
    EXPECT_FALSE(file.IsRecovered());
    EXPECT_EQ(file.GetXRefType(), CFile::eXRefStream);
    EXPECT_EQ(Str(file.GetObject(3, 0)), "three");
    EXPECT_TRUE(file.GetObject(4, 0)->GetAt(2)->NameIs("Four"));
    EXPECT_EQ(file.GetObject(4, 0)->GetObjStmCategory(), 0);
    CObjectStream* pStream = StreamOf(file, 10);
    ASSERT_NE(pStream, nullptr);
    EXPECT_TRUE(pStream->IsLoaded());
    EXPECT_EQ(pStream->GetEnd(), 4);
    EXPECT_EQ(pStream->GetEntryObjNumber(3), 4);
    // Indexes start at 0, so index 2 is object 3. The comparison is of pointers: stream and file
    // must hand out the same object, not two equal ones.
    EXPECT_EQ(pStream->GetValue(2).get(), file.GetObject(3, 0).get());
    ASSERT_EQ(file.GetObjectStreams().size(), 1);
    EXPECT_EQ(file.GetObjectStreams()[0], pStream);
    EXPECT_TRUE(handler.m_records.empty());
}

TEST(PdfObjectStream, FaultsOfTheIndex)
{
    // bLoads is what Load returns. Where it is true, the test makes no claim about the objects
    // inside the stream.
    struct SCase {
        char const* szName;
        char const* szN;
        char const* szFirst;
        bool bLoads;
    } const cases[] = {
        {"first 0", "2", "0", false},
        {"first absent", "2", "", true},
        {"N absent", "", nullptr, true},
        {"N negative", "-3", nullptr, false},
        {"N a name", "/X", nullptr, true},
    };
    for (SCase const& c : cases) {
        SCOPED_TRACE(c.szName);
        CFileBuilder builder;
        // The catalog and the page tree are plain objects here, so Open succeeds even where stream
        // 10 cannot be loaded.
        builder.EmptyDocument();
        builder.ObjectStream(10, {{3, "(three)"}, {4, "(four)"}}, c.szN, c.szFirst);
        CRecordingHandler handler;
        CFile file(&handler);
        ASSERT_TRUE(file.Open(MemoryStream(builder.Finish(1)).get(), false));
        CObjectStream* pStream = StreamOf(file, 10);
        ASSERT_NE(pStream, nullptr);
        EXPECT_EQ(pStream->Load(), c.bLoads);
        if (!c.bLoads) {
            EXPECT_FALSE(file.GetObject(3, 0)->IsString());
            EXPECT_TRUE(handler.Has(0x00418309u));
        }
    }
}

TEST(PdfObjectStream, BadEntriesOfTheIndex)
{
    // The second pair has a name for its offset; the index claims a third object it does
    // not have room for.
    CFileBuilder builder;
    builder.EmptyDocument();
    std::string const data = "3 0 4 /X (three)\n(four)\n";
    // The index "3 0 4 /X " is 9 characters long, hence First 9, and (three) begins at offset 0
    // behind it.
    builder.Stream(10, "/Type /ObjStm /N 2 /First 9 /Length " + std::to_string(data.size()), data);
    // Stream sets an entry for object 10 alone, so the objects inside are placed by hand. Object 5
    // asks for index 5 where N is 2; object 6 asks for index 0, which belongs to object 3.
    builder.SetEntry(3, {2, 10, 0});
    builder.SetEntry(4, {2, 10, 1});
    builder.SetEntry(5, {2, 10, 5});
    builder.SetEntry(6, {2, 10, 0});
    CRecordingHandler handler;
    CFile file(&handler);
    ASSERT_TRUE(file.Open(MemoryStream(builder.Finish(1)).get(), false));
    EXPECT_EQ(Str(file.GetObject(3, 0)), "three");
    CObjectStream* pStream = StreamOf(file, 10);
    ASSERT_NE(pStream, nullptr);
    EXPECT_EQ(pStream->GetEntryOffset(1), -1);
    // The invalid position, the index beyond N, and a number the index does not hold.
    for (int n : {4, 5, 6}) {
        SCOPED_TRACE(n);
        // Without the clearing, a record left by the previous object would satisfy Has for this
        // one.
        handler.m_records.clear();
        EXPECT_FALSE(RUV::IsObjectAddress(file.GetObject(n, 0)->GetValueObject().get()));
        ASSERT_TRUE(handler.Has(0x00418309u));
        EXPECT_EQ(handler.m_records.back().Property("Object No."), std::to_string(n));
    }
}

TEST(PdfObjectStream, TenStreamsKeepTheirData)
{
    CFileBuilder builder;
    builder.EmptyDocument();
    // Streams 100 to 110 hold one object each, 3 to 13, so reading object 3 + i loads stream 100 +
    // i.
    for (int i = 0; i < 11; ++i)
        builder.ObjectStream(100 + i, {{3 + i, "(object " + std::to_string(3 + i) + ")"}});
    CFile file(nullptr);
    ASSERT_TRUE(file.Open(MemoryStream(builder.Finish(1)).get(), false));
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(Str(file.GetObject(3 + i, 0)), "object " + std::to_string(3 + i));
    // Asking for a stream neither loads it nor renews its place in the cache: 100 is asked for
    // here and is still the first to go.
    EXPECT_TRUE(StreamOf(file, 100)->IsLoaded());
    EXPECT_EQ(Str(file.GetObject(13, 0)), "object 13");
    // The eleventh stream pushed the first out.
    EXPECT_FALSE(StreamOf(file, 100)->IsLoaded());
    EXPECT_TRUE(StreamOf(file, 101)->IsLoaded());
    EXPECT_TRUE(StreamOf(file, 110)->IsLoaded());
    // Object 3 has to be read again, because its value went with the last reference to it. That
    // brings stream 100 back, and 101, by now the oldest, makes room.
    EXPECT_EQ(Str(file.GetObject(3, 0)), "object 3");
    EXPECT_TRUE(StreamOf(file, 100)->IsLoaded());
    EXPECT_FALSE(StreamOf(file, 101)->IsLoaded());
}

TEST(PdfObjectStream, AnAbsurdCountCostsWhatTheDataHolds)
{
    CFileBuilder builder;
    builder.EmptyDocument();
    // Two billion still fits a signed 32-bit integer, so the count is a valid number, while the
    // index has text for two pairs.
    builder.ObjectStream(10, {{3, "(three)"}, {4, "(four)"}}, "2000000000");
    CFile file(nullptr);
    ASSERT_TRUE(file.Open(MemoryStream(builder.Finish(1)).get(), false));
    EXPECT_EQ(Str(file.GetObject(4, 0)), "four");
    CObjectStream* pStream = StreamOf(file, 10);
    ASSERT_NE(pStream, nullptr);
    EXPECT_LE(pStream->GetEnd(), 10);
}

TEST(PdfObjectStream, StreamsInsideStreamsDoNotRecurse)
{
    // Object stream 10 is said to lie in stream 11 and 11 in 10; stream 12 is said to lie
    // in itself; stream 13's Length is an object inside stream 13.
    CFileBuilder builder;
    builder.EmptyDocument();
    builder.ObjectStream(10, {{3, "(three)"}});
    builder.ObjectStream(11, {{4, "(four)"}});
    builder.ObjectStream(12, {{5, "(five)"}});
    // The index "6 0 7 6 " takes 8 characters, and object 7 lies 6 further on, behind "(six) ".
    // Its value 7 is not the true length either, which is 16: cutting the data at 7 bytes would
    // lose part of the index.
    std::string const data = "6 0 7 6 (six) 7 ";
    builder.Stream(13, "/Type /ObjStm /N 2 /First 8 /Length 7 0 R", data);
    builder.SetEntry(6, {2, 13, 0});
    builder.SetEntry(7, {2, 13, 1});
    // These replace the plain entries that ObjectStream set, so they must come after it. The
    // streams are still among the file's bytes, but no entry gives their offsets any more.
    builder.SetEntry(10, {2, 11, 0});
    builder.SetEntry(11, {2, 10, 0});
    builder.SetEntry(12, {2, 12, 0});
    CRecordingHandler handler;
    CFile file(&handler);
    ASSERT_TRUE(file.Open(MemoryStream(builder.Finish(1)).get(), false));
    EXPECT_FALSE(file.GetObject(3, 0)->IsString());
    EXPECT_FALSE(file.GetObject(4, 0)->IsString());
    EXPECT_TRUE(handler.Has(0x00418309u));
    // The entry that names its own stream is ignored, which leaves stream 12 without one.
    EXPECT_FALSE(file.GetObject(5, 0)->IsString());
    // The Length cannot be read while the stream is: it is found by the keyword instead.
    EXPECT_EQ(Str(file.GetObject(6, 0)), "six");
    EXPECT_EQ(file.GetObject(7, 0)->GetIntegerValue(), 7);
}

TEST(PdfObjectStream, ParsingACompressedObject)
{
    // Straight from the decoded data: a value at a position, without obj framing.
    std::string const data = "1 0 2 6 (one) << /Two 2 >> ";
    CFile file(nullptr);
    CByteStreamPtr const pData = MemoryStream(data);
    RUV::CObjectPtr<RUV::CBufferedInputStream> const pBuffered(new RUV::CBufferedInputStream(pData.get()));
    CParser parser(&file, pBuffered.get());
    // The file is never opened. It lends its table, in which object 2 gets an entry before
    // GetObject asks for the object that the parser is to fill.
    file.GetXRefTable().AddNewEntry(2, 0, 0, 9, 1);
    CObjectPtr const pObject = file.GetObject(2, 0);
    // The position counts from the start of the data: 8 characters of index plus the offset 6 give
    // 14, where the dictionary begins. The parser fills the object it is given and returns that
    // same one.
    EXPECT_EQ(parser.ParseCompressedObject(pObject, 14).get(), pObject.get());
    EXPECT_EQ(static_cast<CIndirectObject*>(pObject.get())->GetLoadedValue()->GetEntry("Two")->GetIntegerValue(), 2);
    EXPECT_FALSE(RUV::IsObjectAddress(parser.ParseCompressedObject(CObjectPtr(), 0).get()));
    // The data is 27 bytes long, so position 100 lies behind its end and no object comes back.
    EXPECT_FALSE(RUV::IsObjectAddress(parser.ParseCompressedObject(pObject, 100).get()));
}
