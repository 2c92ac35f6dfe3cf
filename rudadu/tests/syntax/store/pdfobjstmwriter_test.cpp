// Writing object streams: the index, the limit of pending data, reading pending objects.
#include <rudadu/syntax/pdffile.h>
#include <rudadu/syntax/pdfindirectobject.h>
#include <rudadu/syntax/pdfobject.h>
#include <rudadu/syntax/pdfobjstmwriter.h>
#include <rudadu/syntax/pdfxref.h>

#include "pdfstore_testutil.h"

#include <gtest/gtest.h>

#include <string>

using namespace pdfstoretest;
using PDF::CByteStreamPtr;
using PDF::CFile;
using PDF::CObjectPtr;
using PDF::CObjectStreamWriter;
using PDF::CString;
using PDF::CXRefTable;

namespace {

// Gives each test an empty file kept in memory, with a version that allows object streams. A test
// makes a stream object in it, puts a CObjectStreamWriter on that object, feeds it small
// dictionaries from Make, and then compares the writer, the cross-reference table and the stream's
// decoded text with one another.
struct CFixture {
    CFile file{nullptr};
    RUV::CObjectPtr<RUV::CMemoryStream> pMemory = Memory();
    CFixture()
    {
        file.Create(CByteStreamPtr(pMemory.get()), CString(), true);
        file.SetVersion({1, 7});
    }
    CObjectPtr Make(std::string const& text)
    {
        CObjectPtr p = file.CreateObject(0, 0, 0);
        p->AddEntry("T", Str(text));
        return p;
    }
    // Gives an empty string when the stream cannot be decoded, so that a failure shows as a text
    // mismatch instead of a crash.
    std::string Decoded(CObjectPtr const& stream)
    {
        CByteStreamPtr const data = stream->GetDecodedStream();
        return data.IsValid() ? StreamBytes(data.get()) : std::string();
    }
};

} // namespace

TEST(PdfObjectStreamWriter, WritesTheIndexAndTheObjects)
{
    CFixture f;
    CObjectPtr const stream = f.file.CreateObject(0, 0, 9);
    CObjectStreamWriter writer(stream);
    // The writer holds the lock from its construction until the closing flush, after which the
    // stream is found unlocked.
    EXPECT_TRUE(stream->IsLocked());
    EXPECT_FALSE(writer.HasPendingData());
    EXPECT_EQ(writer.GetOutputIndex(), -1);
    // Nothing pending: nothing to write.
    EXPECT_TRUE(writer.Flush(false));
    EXPECT_FALSE(writer.IsWritten());

    CObjectPtr const a = f.Make("a");
    CObjectPtr const b = f.Make("bb");
    ASSERT_TRUE(writer.StoreObject(a));
    ASSERT_TRUE(writer.StoreObject(b));
    EXPECT_EQ(writer.GetCount(), 2);
    // The output index is that of the object stored last, so it trails the count by one and is -1
    // before the first.
    EXPECT_EQ(writer.GetOutputIndex(), 1);
    EXPECT_EQ(writer.GetEntryObjNumber(0), a->GetObjNumber());
    EXPECT_EQ(writer.GetEntryOffset(0), 0);
    CXRefTable& table = f.file.GetXRefTable();
    // The table learns the place of an object as soon as it is stored, before anything is flushed.
    EXPECT_EQ(table.GetObjStreamNumber(b->GetObjNumber()), stream->GetObjNumber());
    EXPECT_EQ(table.GetObjIndex(b->GetObjNumber()), 1);
    EXPECT_FALSE(a->IsDirty());

    // Read back while pending; wrong index or number gives nothing.
    a->Unload();
    CObjectPtr const loaded = writer.LoadObject(a, 0);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(std::string(a->GetEntry("T")->GetStringValue().ToStringView()), "a");
    // Index 1 belongs to b, whose number does not match; 2 equals the count and -1 lies below the
    // range.
    EXPECT_FALSE(writer.LoadObject(a, 1));
    EXPECT_FALSE(writer.LoadObject(a, 2));
    EXPECT_FALSE(writer.LoadObject(a, -1));

    // Offsets count from the end of the index. The text of a takes 13 bytes with its line ends, so
    // b starts at 13.
    long long const nSecond = writer.GetEntryOffset(1);
    ASSERT_TRUE(writer.Flush(true));
    EXPECT_TRUE(writer.IsWritten());
    EXPECT_FALSE(stream->IsLocked());
    EXPECT_FALSE(stream->IsDirty());
    EXPECT_STREQ(stream->GetEntry("Type")->GetName(), "ObjStm");
    EXPECT_EQ(stream->GetEntry("N")->GetIntegerValue(), 2);
    // Number and offset alternate. If a and b were objects 2 and 3, this would be "2 0 3 13" and a
    // newline: 9 bytes, which is then also the value of First.
    std::string const index = std::to_string(a->GetObjNumber()) + " 0 " + std::to_string(b->GetObjNumber()) + " " +
                              std::to_string(nSecond) + "\n";
    EXPECT_EQ(stream->GetEntry("First")->GetIntegerValue(), static_cast<int>(index.size()));
    EXPECT_EQ(f.Decoded(stream), index + "<<\n/T (a)\n>>\n<<\n/T (bb)\n>>\n");
    EXPECT_STREQ(stream->GetEntry("Filter")->GetName(), "FlateDecode");
    // Nothing more goes in.
    EXPECT_FALSE(writer.StoreObject(f.Make("late")));
}

TEST(PdfObjectStreamWriter, ClosesWhenThePendingDataReachesTheLimit)
{
    CFixture f;
    CObjectPtr const stream = f.file.CreateObject(0, 0, 9);
    CObjectStreamWriter writer(stream);
    std::string const text(990, 'x');
    ASSERT_TRUE(writer.StoreObject(f.Make(text)));
    // With a single object stored, the pending length is the size of one object; the others have
    // the same text length and so the same size.
    long long const nEach = writer.GetPendingLength();
    ASSERT_GT(nEach, 990);
    // The object that makes the pending data reach 15001 bytes closes the stream.
    long long const nObjects = (CObjectStreamWriter::c_nFlushSize + nEach - 1) / nEach;
    // One object is already in, and the closing one is kept back. At 1002 bytes each and a limit
    // of 15001, nObjects is 15, so the loop adds 13 and leaves 14 objects with 14028 bytes
    // pending.
    for (long long i = 1; i < nObjects - 1; ++i) {
        ASSERT_TRUE(writer.StoreObject(f.Make(text)));
        ASSERT_FALSE(writer.IsWritten()) << i;
    }
    EXPECT_LT(writer.GetPendingLength(), CObjectStreamWriter::c_nFlushSize);
    CObjectPtr const last = f.Make(text);
    // Storing this object writes and closes the stream by itself; the test never calls Flush.
    ASSERT_TRUE(writer.StoreObject(last));
    EXPECT_TRUE(writer.IsWritten());
    EXPECT_FALSE(writer.HasPendingData());
    EXPECT_EQ(stream->GetEntry("N")->GetIntegerValue(), static_cast<int>(nObjects));
    // The written stream serves its objects.
    last->Unload();
    EXPECT_EQ(last->GetEntry("T")->GetStringValue().GetLength(), 990);
}
