// The cross-reference table (sparse blocks, the null entry, entry kinds, object creation,
// moving and deleting, clearing) and the reading of cross-reference streams from bytes
// made by python3's zlib, including hostile widths, sizes and indexes, and a stream
// written by qpdf compared with `qpdf --show-xref`.
#include <rudadu/syntax/pdferror.h>
#include <rudadu/syntax/pdffile.h>
#include <rudadu/syntax/pdfindirectobject.h>
#include <rudadu/syntax/pdfxref.h>

#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvstream.h>

#include "pdfcore_testutil.h"
#include "vorlex_test_env.h"

#include <gtest/gtest.h>

#include <chrono>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

using namespace PDF;
using namespace pdfcoretest;

namespace {

// Setting bKeep to true in DoReportError leaves the error object with this handler, which deletes
// it in its destructor. Pointers in m_errors are therefore valid only while the handler lives. The
// tests declare the handler before the CFile that is given its address, so it is destroyed after
// that file.
class CRecordingHandler : public RUV::CErrorHandler {
public:
    // The default level lets the generation mismatch through to DoReportError, while eReportErrors
    // holds it back; GenerationMismatchIsReportedAndTolerated depends on both.
    explicit CRecordingHandler(TReportingLevel level = eReportAll) { SetReportingLevel(level); }
    std::vector<RUV::CContextError*> m_errors;
    ~CRecordingHandler() override
    {
        for (auto* p : m_errors)
            delete p;
    }

protected:
    void OnReport(TPDFErrorCode, va_list) override {}
    void DoReportError(RUV::CContextError* pError, bool& bKeep) override
    {
        m_errors.push_back(pError);
        bKeep = true;
    }
};

// Returns -12345 for a missing property so that it can't be mistaken for a real 0, which is the
// expected value of "n1" below.
int IntProperty(RUV::CContextError* pError, char const* szName)
{
    RUV::CErrorProperty* p = pError->GetProperties().Get(szName);
    return p ? p->GetInteger() : -12345;
}

CObjectPtr Int(long long n)
{
    return CObjectPtr(new CIntegerObject(n));
}

CObjectPtr Array(std::initializer_list<long long> values)
{
    CObjectPtr p(new CArrayObject);
    for (long long v : values)
        p->Add(Int(v));
    return p;
}

// Takes two hex digits per byte, so "1f00" gives the two bytes 0x1F and 0x00. A last digit without
// a partner is dropped by the i + 1 bound, and std::stoi throws if a pair doesn't start with a hex
// digit.
std::string FromHex(std::string const& hex)
{
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

// The zlib form of the bytes, made by python3 (with PNG "Up" rows when columns > 0).
std::string Deflate(std::string const& bytes, int nColumns = 0)
{
    // The counter gives each call its own pair of files (in1 and in1.z, in2 and in2.z) in the one
    // directory shared by the calls of the run, so no call overwrites another's data.
    static int s_nCall = 0;
    static std::string const s_dir = TempDir();
    std::string const source = s_dir + "/in" + std::to_string(++s_nCall);
    std::string const target = source + ".z";
    FILE* f = std::fopen(source.c_str(), "wb");
    EXPECT_NE(f, nullptr);
    if (!f)
        return std::string();
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    int status = 0;
    // The column count is passed on only when positive; without it the script gets just the two
    // paths and compresses the bytes without predictor rows.
    Fixtures("deflate '" + source + "' '" + target + "'" + (nColumns > 0 ? " " + std::to_string(nColumns) : ""),
             &status);
    EXPECT_EQ(status, 0);
    return ReadFile(target);
}

// Collects the dictionary and raw data of a stream before MakeStream wraps them. The member
// initializer gives each new SStream a dictionary of its own, and Set returns the object so that
// calls can be chained. The data must already be in the form that the Filter entry names.
struct SStream {
    CObjectPtr pDictionary{new CDictionaryObject};
    std::string data;

    SStream& Set(char const* szKey, CObjectPtr const& p)
    {
        pDictionary->AddEntry(szKey, p);
        return *this;
    }
};

// A cross-reference stream object: a special object of the file with the dictionary and
// the data.
CObjectPtr MakeStream(CFile* pFile, SStream const& s)
{
    // The raw pointer is kept because the two setters below are called on CIndirectObject, while
    // pObject holds the reference that keeps the object alive.
    auto* p = new CIndirectObject(CIndirectObject::eSpecialTrailer, pFile, 0);
    CObjectPtr pObject(p);
    // Value and data are handed over as already loaded, so the reader finds them in memory
    // although the CFile has no bytes behind it.
    p->SetLoadedValue(s.pDictionary);
    p->SetLoadedStreamObject(CObjectPtr(new CBytesData(s.data)));
    return pObject;
}

// Entry rows of widths 1, 2 and 1.
std::string Row(int type, int field2, int field3)
{
    // The middle field is written high byte first: Row(1, 0x1234, 0) gives 01 12 34 00, read back
    // as offset 4660. field2 must fit in 16 bits and field3 in 8, since higher bits are cut off.
    std::string r;
    r.push_back(static_cast<char>(type));
    r.push_back(static_cast<char>(field2 >> 8));
    r.push_back(static_cast<char>(field2 & 0xFF));
    r.push_back(static_cast<char>(field3));
    return r;
}

std::string Describe(CXRefTable& table, int n)
{
    // The meaning of the last two numbers depends on the type. For type 1 they are offset and
    // generation; for type 2 the object stream number and the index in it, so "2:5:1" is index 1
    // of stream 5; for a free entry made by AddFreeEntry(10, 3, 11) they are 11 and 3.
    CXRefTable::CEntry const& e = table.GetEntry(n);
    std::ostringstream out;
    out << static_cast<int>(e.m_type) << ":" << e.m_nOffset << ":" << e.m_nGeneration;
    return out.str();
}

} // namespace

TEST(PdfXRefTable, SparseBlocksAndTheNullEntry)
{
    CFile file(nullptr);
    CXRefTable& table = file.GetXRefTable();
    table.AddFreeEntry(0, 65535, 0);
    // The last two arguments are the object stream number and the index in it; -1 for both marks
    // an object that lies at a file offset, here 1234.
    table.AddNewEntry(300, 0, 1234, -1, -1);
    // Numbers 0 and 300 fall into different blocks, and the count is the highest number plus one,
    // not the number of entries added.
    EXPECT_EQ(table.GetBlockCount(), 2);
    EXPECT_EQ(table.GetCount(), 301);
    EXPECT_TRUE(table.HasFreeListHead());
    EXPECT_EQ(Describe(table, 299), "0:0:0");
    CObjectPtr p = table.GetEntry(300, 0);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->Tell(), 1234);
    EXPECT_EQ(p->GetObjStmCategory(), 9);
    // The table keeps the object it made, so a second request returns the same one and not a copy.
    EXPECT_EQ(p.get(), table.GetEntry(300, 0).get());
    // A number never written and a free entry both give a null object.
    EXPECT_FALSE(table.GetEntry(299, 0));
    EXPECT_FALSE(table.GetEntry(0, 0));

    // Reading entries that do not exist allocates nothing, and what is written into the
    // null entry is lost.
    for (int n : {-1, 600, 5000, 100000000, 2147483647}) {
        // Numbers outside the table share a writable null entry. Each pass writes a type and 77
        // into it and the next pass expects zeros again, so the entry has to be reset whenever it
        // is handed out; the check after the loop covers the last write.
        CXRefTable::CEntry& e = table.GetEntry(n);
        EXPECT_EQ(e.m_type, 0);
        EXPECT_EQ(e.m_nOffset, 0);
        e.m_type = CXRefTable::eInUse;
        e.m_nOffset = 77;
        EXPECT_FALSE(table.GetEntry(n, 0));
    }
    EXPECT_EQ(table.GetEntry(-1).m_nOffset, 0);
    EXPECT_EQ(table.CreateEntry(-5).m_type, 0);
    EXPECT_EQ(table.GetBlockCount(), 2);
    EXPECT_EQ(table.GetCount(), 301);
    // A number inside a held block is returned unchanged, even if its entry was never written.
    // Past the last block the result is the count, 301, which is less than the 512 asked for, so a
    // walk must stop by comparing with GetCount().
    EXPECT_EQ(table.GetNextEntryNumber(1), 1);
    EXPECT_EQ(table.GetNextEntryNumber(256), 256);
    EXPECT_EQ(table.GetNextEntryNumber(512), table.GetCount());
}

TEST(PdfXRefTable, HugeObjectNumbersStaySparse)
{
    CFile file(nullptr);
    CXRefTable& table = file.GetXRefTable();
    // Accepting a huge size neither creates blocks nor raises the count: after the two additions
    // below there are two blocks, and the count comes from object 2000000000.
    EXPECT_TRUE(table.SetSize(2147483647));
    table.AddNewEntry(2000000000, 0, 10, -1, -1);
    table.AddNewEntry(3, 0, 20, -1, -1);
    EXPECT_EQ(table.GetBlockCount(), 2);
    EXPECT_EQ(table.GetCount(), 2000000001);
    EXPECT_TRUE(table.GetEntry(2000000000, 0));
    // A walk visits what the table holds, not its count.
    int nVisited = 0;
    // Stepping with n + 1 through GetNextEntryNumber jumps over the gap between the two blocks;
    // counting up by one would take two billion steps.
    for (int n = table.GetNextEntryNumber(0); n < table.GetCount(); n = table.GetNextEntryNumber(n + 1))
        ++nVisited;
    // The block of 3 and the one entry of the last block below the count.
    EXPECT_EQ(nVisited, CXRefTable::c_nBlockSize + 1);
    // A number above the limit is dropped, which shows in the unchanged count.
    table.AddNewEntry(CXRefTable::c_nMaxObjNumber + 1, 0, 10, -1, -1);
    EXPECT_EQ(table.GetCount(), 2000000001);
    // A new object after the highest number, and none beyond the range.
    table.AddNewEntry(CXRefTable::c_nMaxObjNumber, 0, 10, -1, -1);
    EXPECT_EQ(table.GetCount(), CXRefTable::c_nMaxObjNumber + 1);
    CRecordingHandler handler;
    CFile limited(&handler);
    limited.GetXRefTable().AddNewEntry(CXRefTable::c_nMaxObjNumber, 0, 10, -1, -1);
    // Object number 0 asks for the next number, which is the count. With the highest number taken
    // the count is already out of range, so the result is null and exactly one error is reported.
    EXPECT_FALSE(limited.CreateObject(0, 0, 9));
    ASSERT_EQ(handler.m_errors.size(), 1u);
    EXPECT_EQ(handler.m_errors[0]->GetCode(), 0x8041010Bu);
}

TEST(PdfXRefTable, EntryKinds)
{
    CFile file(nullptr);
    CXRefTable& table = file.GetXRefTable();
    // Object 7 can't be stored in object stream 7, because loading it would need itself first. The
    // entry is refused and the count stays 0.
    table.AddNewEntry(7, 0, 0, 7, 0);
    EXPECT_EQ(Describe(table, 7), "0:0:0");
    EXPECT_EQ(table.GetCount(), 0);
    table.AddNewEntry(7, 0, 0, 4, 2);
    EXPECT_EQ(Describe(table, 7), "2:4:2");
    EXPECT_EQ(table.GetObjStreamNumber(7), 4);
    EXPECT_EQ(table.GetObjIndex(7), 2);
    // Both getters answer -1 for a number that isn't in an object stream, including a negative
    // one.
    EXPECT_EQ(table.GetObjStreamNumber(8), -1);
    EXPECT_EQ(table.GetObjIndex(-3), -1);
    EXPECT_TRUE(table.UpdateObjectIndex(7, 5));
    EXPECT_EQ(table.GetObjIndex(7), 5);
    EXPECT_FALSE(table.UpdateObjectIndex(8, 5));
    CObjectPtr p = table.GetEntry(7, 0);
    ASSERT_TRUE(p);
    // An object in an object stream has no file position and generation 0, although the
    // m_nGeneration field of its entry is in use for the index.
    EXPECT_EQ(p->GetObjStmCategory(), 0);
    EXPECT_EQ(p->Tell(), 0);
    EXPECT_EQ(p->GetGenNumber(), 0);
    table.AddNewEntry(9, 0, 0, 0, 3);
    EXPECT_FALSE(table.UpdateObjectIndex(9, 1));
    table.AddFreeEntry(10, 3, 11);
    EXPECT_EQ(Describe(table, 10), "0:11:3");
    // The generation matches here, so the null result comes from the entry being free.
    EXPECT_FALSE(table.GetEntry(10, 3));
    // Entry 10 is free, but only a free entry 0 can be the head of the list, and none was added.
    EXPECT_FALSE(table.HasFreeListHead());

    // Deleting frees the entry and gives up the table's reference.
    EXPECT_EQ(p->GetRefCount(), 2);
    table.DeleteEntry(7);
    EXPECT_EQ(Describe(table, 7), "0:65535:0");
    EXPECT_EQ(p->GetRefCount(), 1);
    // Deleting a negative number or one beyond the table must be tolerated.
    table.DeleteEntry(-1);
    table.DeleteEntry(1000);
}

TEST(PdfXRefTable, GenerationMismatchIsReportedAndTolerated)
{
    CRecordingHandler handler;
    CFile file(&handler);
    file.GetXRefTable().AddNewEntry(5, 0, 50, -1, -1);
    // The entry has generation 0 and the caller asks for 1. The object is returned with its own
    // generation, and the report carries the found value as n1 and the requested one as n2.
    CObjectPtr p = file.GetObject(5, 1);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->GetGenNumber(), 0);
    ASSERT_EQ(handler.m_errors.size(), 1u);
    EXPECT_EQ(handler.m_errors[0]->GetCode(), 0x00410116u);
    EXPECT_EQ(IntProperty(handler.m_errors[0], "n1"), 0);
    EXPECT_EQ(IntProperty(handler.m_errors[0], "n2"), 1);
    unsigned short text[256];
    handler.m_errors[0]->FormatMessage(text, 256);
    std::string message;
    // The message comes as 16-bit units ended by a zero. Narrowing each unit to a char loses
    // nothing here because the expected text is plain ASCII.
    for (unsigned short const* s = text; *s; ++s)
        message.push_back(static_cast<char>(*s));
    EXPECT_EQ(message, "The generation number 0 of the object doesn't match with the generation number 1 of the "
                       "object's reference.");
    // Only reported when every class of report is wanted.
    CRecordingHandler errorsOnly(RUV::CErrorHandler::eReportErrors);
    CFile other(&errorsOnly);
    other.GetXRefTable().AddNewEntry(5, 0, 50, -1, -1);
    EXPECT_TRUE(other.GetObject(5, 2));
    EXPECT_TRUE(errorsOnly.m_errors.empty());
}

TEST(PdfXRefTable, NewEntriesMoveLoadedObjects)
{
    CFile file(nullptr);
    CXRefTable& table = file.GetXRefTable();
    table.AddNewEntry(4, 0, 40, -1, -1);
    CObjectPtr p = table.GetEntry(4, 0);
    auto* pIndirect = static_cast<CIndirectObject*>(p.get());
    pIndirect->SetLoadedValue(CObjectPtr(new CDictionaryObject));
    // The same position again means the loaded value still matches the file, so it is kept.
    table.AddNewEntry(4, 0, 40, -1, -1);
    EXPECT_TRUE(pIndirect->IsLoaded());
    // A new offset makes the loaded value stale. It is dropped, while the object itself stays the
    // same, so p, taken earlier, reports the new position 44.
    table.AddNewEntry(4, 0, 44, -1, -1);
    EXPECT_FALSE(pIndirect->IsLoaded());
    EXPECT_EQ(p->Tell(), 44);
    pIndirect->SetLoadedValue(CObjectPtr(new CDictionaryObject));
    // Moving into object stream 12 also drops the value and sets the position to 0.
    table.AddNewEntry(4, 0, 0, 12, 0);
    EXPECT_FALSE(pIndirect->IsLoaded());
    EXPECT_EQ(p->Tell(), 0);
    // Changes not yet written stay.
    pIndirect->SetLoadedValue(CObjectPtr(new CDictionaryObject));
    // Adding an entry through the indirect object marks it dirty. Its value now exists only in
    // memory, so dropping it on the move to 48 would lose the change.
    p->AddEntry("Changed", Int(1));
    table.AddNewEntry(4, 0, 48, -1, -1);
    EXPECT_TRUE(p->IsDirty());
    EXPECT_TRUE(pIndirect->IsLoaded());
    // A locked object keeps its value and takes the new position.
    table.AddNewEntry(6, 0, 60, -1, -1);
    CObjectPtr q = table.GetEntry(6, 0);
    auto* pLocked = static_cast<CIndirectObject*>(q.get());
    pLocked->SetLoadedValue(CObjectPtr(new CDictionaryObject));
    q->Lock();
    table.AddNewEntry(6, 0, 66, -1, -1);
    EXPECT_TRUE(pLocked->IsLoaded());
    EXPECT_EQ(q->Tell(), 66);
    q->Unlock();
}

TEST(PdfXRefTable, ObjectCreationNumbers)
{
    CFile file(nullptr);
    // With number 0 the file picks the next number. On an empty table that is 1, since 0 belongs
    // to the head of the free list.
    CObjectPtr a = file.CreateObject(0, 0, 9);
    EXPECT_EQ(a->GetObjNumber(), 1);
    CObjectPtr b = file.CreateObject(0, 0, 9);
    EXPECT_EQ(b->GetObjNumber(), 2);
    file.GetXRefTable().AddFreeEntry(3, 0, 0);
    // Free entry 9 raises the count to 10, and the next new object takes that number.
    file.GetXRefTable().AddFreeEntry(9, 1, 0);
    // Free numbers are never reused.
    EXPECT_EQ(file.CreateObject(0, 0, 9)->GetObjNumber(), 10);
    CObjectPtr c = file.CreateObject(20, 0, 4);
    EXPECT_EQ(c->GetObjNumber(), 20);
    EXPECT_EQ(c->GetObjStmCategory(), 4);
    // Number 20 is in use by now, so the existing object comes back instead of a second one,
    // whatever the other arguments say.
    EXPECT_EQ(file.CreateObject(20, 0, 9).get(), c.get());
    EXPECT_EQ(file.GetXRefTable().GetCount(), 21);
}

TEST(PdfXRefTable, ClearReleasesEverything)
{
    // The count of live objects is taken before the file exists, so what is left after Clear can
    // be compared with it exactly.
    int32_t const nBefore = g_iObjCount.load();
    CFile file(nullptr);
    CXRefTable& table = file.GetXRefTable();
    for (int n = 1; n <= 1000; ++n)
        table.AddNewEntry(n, 0, n * 10, -1, -1);
    for (int n = 1; n <= 1000; ++n) {
        CObjectPtr p = table.GetEntry(n, 0);
        static_cast<CIndirectObject*>(p.get())->SetLoadedValue(CObjectPtr(new CDictionaryObject));
        // A lock keeps a value loaded when an entry moves, so locking here shows that Clear
        // releases locked objects too.
        p->Lock();
    }
    // An outside holder keeps its object, which only loses its value.
    CObjectPtr kept = table.GetEntry(500, 0);
    table.Clear();
    EXPECT_EQ(table.GetCount(), 0);
    EXPECT_EQ(table.GetBlockCount(), 0);
    EXPECT_FALSE(table.HasFreeListHead());
    // Of the 1000 indirect objects and their 1000 dictionaries only the indirect object held by
    // kept remains, without its dictionary.
    EXPECT_EQ(g_iObjCount.load(), nBefore + 1);
    EXPECT_FALSE(static_cast<CIndirectObject*>(kept.get())->IsLoaded());
    kept = nullptr;
    EXPECT_EQ(g_iObjCount.load(), nBefore);
}

TEST(PdfXRefStream, EntriesFromBytes)
{
    struct SCase {
        char const* name;
        std::initializer_list<long long> widths;
        std::initializer_list<long long> index; // empty: no Index
        long long size;
        std::string data;
        bool result;
        std::vector<std::pair<int, std::string>> expected;
        bool compress;
    };
    std::string const rows = Row(0, 0, 255) + Row(1, 0x1234, 0) + Row(2, 5, 1);
    // Index holds pairs of first number and count, so {10, 2, 20, 1} sends the three rows to 10,
    // 11 and 20; a single element makes no pair and writes nothing. A type width of 0 means type
    // 1: the bytes 00 10 00 read as "1:16:0". In "wide fields" the eight bytes 00 00 00 01 00 00
    // 00 00 are 4294967296, which needs a 64-bit offset. Byte strings with embedded zeros need the
    // explicit length.
    SCase const cases[] = {
        {"plain", {1, 2, 1}, {}, 3, rows, true, {{0, "0:0:255"}, {1, "1:4660:0"}, {2, "2:5:1"}}, false},
        {"flate", {1, 2, 1}, {}, 3, rows, true, {{0, "0:0:255"}, {1, "1:4660:0"}, {2, "2:5:1"}}, true},
        {"type defaults to in use", {0, 2, 1}, {}, 2, std::string("\x00\x10\x00\x00\x20\x03", 6), true,
         {{0, "1:16:0"}, {1, "1:32:3"}}, false},
        {"subsections", {1, 2, 1}, {10, 2, 20, 1}, 30, rows, true,
         {{9, "0:0:0"}, {10, "0:0:255"}, {11, "1:4660:0"}, {12, "0:0:0"}, {20, "2:5:1"}}, false},
        {"index with one element", {1, 2, 1}, {10}, 30, rows, true, {{0, "0:0:0"}, {10, "0:0:0"}}, false},
        {"ends after an entry", {1, 2, 1}, {}, 3, rows.substr(0, 6), true, {{0, "0:0:255"}, {1, "0:0:0"}}, false},
        {"ends inside the first entry", {1, 2, 1}, {}, 3, rows.substr(0, 3), false, {{0, "0:0:0"}}, false},
        {"unknown type skipped", {1, 2, 1}, {}, 3, Row(3, 1, 1) + Row(1, 7, 0) + Row(1, 8, 0), true,
         {{0, "0:0:0"}, {1, "1:7:0"}, {2, "1:8:0"}}, false},
        {"own object stream skipped", {1, 2, 1}, {}, 2, Row(1, 9, 0) + Row(2, 1, 0), true, {{1, "0:0:0"}}, false},
        {"zero widths", {0, 0, 0}, {}, 2000000000, "", false, {{0, "0:0:0"}}, false},
        {"no widths", {}, {}, 1000, rows, false, {{0, "0:0:0"}}, false},
        {"width beyond 64 bits", {1, 9, 1}, {}, 3, rows, false, {{0, "0:0:0"}}, false},
        {"negative width", {1, -2, 1}, {}, 3, rows, false, {{0, "0:0:0"}}, false},
        {"no size", {1, 2, 1}, {}, 0, rows, false, {{0, "0:0:0"}}, false},
        {"negative size", {1, 2, 1}, {}, -4, rows, false, {{0, "0:0:0"}}, false},
        {"absurd size", {1, 2, 1}, {}, 2000000000, rows, true, {{2, "2:5:1"}, {3, "0:0:0"}}, false},
        {"absurd index", {1, 2, 1}, {0, 2000000000, 1000000000, 2000000000}, 4, rows, true, {{2, "2:5:1"}}, false},
        {"index at the end of the range", {1, 2, 1}, {2147483645, 100}, 4, rows, true,
         {{2147483645, "0:0:255"}, {2147483646, "1:4660:0"}}, false},
        {"negative index start", {1, 2, 1}, {-5, 3}, 4, rows, false, {{0, "0:0:0"}}, false},
        {"wide fields", {1, 8, 2}, {}, 1, std::string("\x01\x00\x00\x00\x01\x00\x00\x00\x00\x00\x07", 11), true,
         {{0, "1:4294967296:7"}}, false},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        CFile file(nullptr);
        SStream s;
        // A size of 0 leaves the Size key out, just as empty lists leave out W and Index, so these
        // cases test missing keys and not zero values.
        if (c.size != 0)
            s.Set("Size", Int(c.size));
        if (c.widths.size())
            s.Set("W", Array(c.widths));
        if (c.index.size())
            s.Set("Index", Array(c.index));
        s.data = c.data;
        if (c.compress) {
            s.data = Deflate(c.data);
            s.Set("Filter", CObjectPtr(new CNameObject("FlateDecode")));
        }
        // The clock starts after Deflate, so the external script isn't timed. The bound catches a
        // reader that loops over the claimed two billion entries instead of stopping where the
        // data ends.
        auto const start = std::chrono::steady_clock::now();
        CXRefStream stream(MakeStream(&file, s));
        EXPECT_EQ(stream.LoadXRefTable(file.GetXRefTable()), c.result);
        EXPECT_LT(std::chrono::steady_clock::now() - start, vorlex_test::kRunawayBound);
        for (auto const& e : c.expected)
            EXPECT_EQ(Describe(file.GetXRefTable(), e.first), e.second) << e.first;
        // Claimed sizes and indexes must not create blocks; only rows really present in the data
        // may.
        EXPECT_LE(file.GetXRefTable().GetBlockCount(), 2);
    }
}

TEST(PdfXRefStream, ListsTheEntriesItWrites)
{
    // Free entries of zeros read like entries never written, so the reader says which it
    // wrote: runs that skip what it left alone (an unknown type, an object named as its own
    // object stream) and that cost one run however many free entries they hold.
    struct SCase {
        char const* name;
        std::initializer_list<long long> widths;
        std::initializer_list<long long> index;
        long long size;
        std::string data;
        // Pairs of first number and count. In the first case the rows go to 10, 11, 12, 20, 21 and
        // 22; 20 has the unknown type 3 and 22 names itself as its stream, which leaves {10, 3}
        // and {21, 1}. In the last case the second row is cut after two bytes, so only number 0 is
        // listed.
        std::vector<std::pair<int, int>> runs;
    } const cases[] = {
        {"subsections with skipped entries", {1, 2, 1}, {10, 3, 20, 3}, 30,
         Row(0, 0, 0) + Row(0, 0, 0) + Row(1, 300, 0) + Row(3, 1, 1) + Row(2, 5, 0) + Row(2, 22, 1),
         {{10, 3}, {21, 1}}},
        {"free entries of zeros", {1, 0, 0}, {}, 100000, std::string(100000, '\0'), {{0, 100000}}},
        {"ends inside an entry", {1, 2, 1}, {}, 3, Row(1, 9, 0) + Row(1, 10, 0).substr(0, 2), {{0, 1}}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        CFile file(nullptr);
        SStream s;
        s.Set("Size", Int(c.size)).Set("W", Array(c.widths));
        if (c.index.size())
            s.Set("Index", Array(c.index));
        s.data = c.data;
        std::vector<CXRefStream::SRun> listed;
        // The second argument is optional; when given, it receives the runs in the order in which
        // they were read.
        EXPECT_TRUE(CXRefStream(MakeStream(&file, s)).LoadXRefTable(file.GetXRefTable(), &listed));
        std::vector<std::pair<int, int>> runs;
        for (CXRefStream::SRun const& run : listed)
            runs.emplace_back(run.nFirst, run.nCount);
        EXPECT_EQ(runs, c.runs);
    }
}

TEST(PdfXRefStream, PredictorRows)
{
    CFile file(nullptr);
    std::string rows;
    // The offsets go up to 49 * 300 = 14700, so both bytes of the middle field change between rows
    // and an error in undoing the predictor would show.
    for (int n = 0; n < 50; ++n)
        rows += Row(n == 0 ? 0 : 1, n * 300, n == 0 ? 255 : 0);
    SStream s;
    s.Set("Size", Int(50)).Set("W", Array({1, 2, 1})).Set("Filter", CObjectPtr(new CNameObject("FlateDecode")));
    CObjectPtr pParms(new CDictionaryObject);
    // Predictor 12 is the PNG "Up" form, where each row holds differences from the row above and
    // starts with a tag byte. Columns must equal the entry width 1 + 2 + 1 = 4 and the 4 given to
    // Deflate below, or the rows are split in the wrong places.
    pParms->AddEntry("Predictor", Int(12));
    pParms->AddEntry("Columns", Int(4));
    s.Set("DecodeParms", pParms);
    s.data = Deflate(rows, 4);
    CXRefStream stream(MakeStream(&file, s));
    ASSERT_TRUE(stream.LoadXRefTable(file.GetXRefTable()));
    EXPECT_TRUE(file.GetXRefTable().HasFreeListHead());
    for (int n = 1; n < 50; ++n)
        EXPECT_EQ(Describe(file.GetXRefTable(), n), "1:" + std::to_string(n * 300) + ":0");
}

TEST(PdfXRefStream, DataThatCannotBeDecoded)
{
    CFile file(nullptr);
    SStream s;
    s.Set("Size", Int(3)).Set("W", Array({1, 2, 1})).Set("Filter", CObjectPtr(new CNameObject("LZWDecode")));
    // Read without decoding, these four bytes would be a valid entry, so a true result would show
    // that the filter had been ignored.
    s.data = Row(1, 1, 0);
    EXPECT_FALSE(CXRefStream(MakeStream(&file, s)).LoadXRefTable(file.GetXRefTable()));
    // Without stream data.
    CObjectPtr pDict(new CDictionaryObject);
    pDict->AddEntry("Size", Int(3));
    pDict->AddEntry("W", Array({1, 2, 1}));
    EXPECT_FALSE(CXRefStream(pDict).LoadXRefTable(file.GetXRefTable()));
    EXPECT_FALSE(CXRefStream(CObjectPtr()).LoadXRefTable(file.GetXRefTable()));
    // The three failed attempts share this table, and none of them may leave an entry behind.
    EXPECT_TRUE(file.GetXRefTable().IsEmpty());
}

TEST(PdfXRefStream, RunsOfEmptyFreeEntriesCostNoMemory)
{
    // Megabytes of zeros (a few kilobytes compressed) describe free entries that read
    // exactly like entries never made.
    constexpr int kEntries = 4000000;
    CFile file(nullptr);
    SStream s;
    // With widths 1, 0, 0 an entry is a single type byte, so four million zero bytes are four
    // million free entries.
    s.Set("Size", Int(kEntries)).Set("W", Array({1, 0, 0})).Set("Filter", CObjectPtr(new CNameObject("FlateDecode")));
    s.data = Deflate(std::string(kEntries, '\0'));
    EXPECT_LT(s.data.size(), 10000u);
    ASSERT_TRUE(CXRefStream(MakeStream(&file, s)).LoadXRefTable(file.GetXRefTable()));
    // The count still rises to cover the entries although no block was made for them.
    EXPECT_EQ(file.GetXRefTable().GetCount(), kEntries);
    EXPECT_EQ(file.GetXRefTable().GetBlockCount(), 0);
}

TEST(PdfXRefStream, AgreesWithQpdf)
{
    if (!HaveTool("qpdf"))
        GTEST_SKIP() << "qpdf missing";
    std::string const dir = TempDir();
    int status = 0;
    std::string const out = Fixtures("objstm-xref '" + dir + "' 300", &status);
    ASSERT_EQ(status, 0) << out;
    std::istringstream lines(out);
    std::string line;
    SStream s;
    std::vector<std::string> expected;
    // Used when the script prints no PREDICTOR line; a predictor of 1 means none, so DecodeParms
    // is then left out.
    int nPredictor = 1, nColumns = 1;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string tag;
        words >> tag;
        if (tag == "W") {
            long long a, b, c;
            words >> a >> b >> c;
            s.Set("W", Array({a, b, c}));
        } else if (tag == "INDEX") {
            std::vector<long long> values;
            std::string v;
            while (words >> v)
                if (v != "-")
                    values.push_back(std::stoll(v));
            if (!values.empty()) {
                CObjectPtr p(new CArrayObject);
                for (long long x : values)
                    p->Add(Int(x));
                s.Set("Index", p);
            }
        } else if (tag == "SIZE") {
            long long n;
            words >> n;
            s.Set("Size", Int(n));
        } else if (tag == "PREDICTOR") {
            words >> nPredictor >> nColumns;
        } else if (tag == "DATA") {
            std::string hex;
            words >> hex;
            s.data = FromHex(hex);
        } else if (tag == "XREF") {
            // Cuts off the tag and its space, five characters, and keeps the rest exactly as
            // printed for the comparison with our own lines.
            expected.push_back(line.substr(5));
        }
    }
    s.Set("Filter", CObjectPtr(new CNameObject("FlateDecode")));
    if (nPredictor > 1) {
        CObjectPtr pParms(new CDictionaryObject);
        pParms->AddEntry("Predictor", Int(nPredictor));
        pParms->AddEntry("Columns", Int(nColumns));
        s.Set("DecodeParms", pParms);
    }
    // Makes sure the script really delivered entries; two empty lists would otherwise compare as
    // equal.
    ASSERT_GT(expected.size(), 300u);
    CFile file(nullptr);
    ASSERT_TRUE(CXRefStream(MakeStream(&file, s)).LoadXRefTable(file.GetXRefTable()));
    CXRefTable& table = file.GetXRefTable();
    std::vector<std::string> ours;
    for (int n = 1; n < table.GetCount(); ++n) {
        CXRefTable::CEntry const& e = table.GetEntry(n);
        std::ostringstream text;
        if (e.m_type == CXRefTable::eInUse)
            text << n << "/" << e.m_nGeneration << ": uncompressed; offset = " << e.m_nOffset;
        else if (e.m_type == CXRefTable::eCompressed)
            text << n << "/0: compressed; stream = " << e.m_nOffset << ", index = " << e.m_nGeneration;
        else
            continue;
        ours.push_back(text.str());
    }
    // The lists are compared in order, so the expected lines must come sorted by object number, as
    // the loop above produces them.
    EXPECT_EQ(ours, expected);
    EXPECT_TRUE(table.HasFreeListHead());
}
